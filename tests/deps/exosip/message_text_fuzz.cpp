// Any message libosip2 parses, and the answer the stack builds to it, is printed by the stack
// exactly as libosip2 prints it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "exosip_internal.h"
#include "fuzz_support.h"
#include "print_check.h"

namespace {

void expect_same_text(osip_message_t* sip) {
  const exosip_test::PrintCheck check = exosip_test::print_both(sip);
  if (check.ours == check.libosip2) return;
  fprintf(stderr, "ours:\n%s\nlibosip2:\n%s\n", check.ours.c_str(), check.libosip2.c_str());
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  exosip_fuzz::silence_traces();
  parser_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  osip_message_t* sip = nullptr;
  osip_message_init(&sip);
  if (osip_message_parse(sip, reinterpret_cast<const char*>(data), size) == 0) {
    osip_message_t* answer = nullptr;
    if (MSG_IS_REQUEST(sip) && exosip::answer_build(&answer, sip, 200) == OSIP_SUCCESS) {
      osip_message_set_allow(answer, "INVITE, ACK, OPTIONS");
      osip_message_set_accept(answer, "application/sdp");
      expect_same_text(answer);
      osip_message_free(answer);
    }
    expect_same_text(sip);
  }
  osip_message_free(sip);
  return 0;
}
