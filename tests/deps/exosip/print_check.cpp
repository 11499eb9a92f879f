/*
 * Prints one message with the stack's printer and then with libosip2's, and returns both texts for
 * comparison.
 */
#include "print_check.h"

#include "exosip_internal.h"

namespace exosip_test {
namespace {

// Copies the text and frees the library's buffer. A failure becomes a readable text with its code,
// so it shows up in the comparison.
std::string take(char* text, size_t length, int err) {
  if (err != 0 || text == nullptr) return "<error " + std::to_string(err) + ">";
  std::string result(text, length);
  osip_free(text);
  return result;
}

}  // namespace

PrintCheck print_both(osip_message_t* sip) {
  PrintCheck check;
  std::string scratch;
  check.plain = exosip::message_print_plain(sip, &scratch);
  char* text = nullptr;
  size_t length = 0;
  int err = udp_tl_message_to_str(sip, &text, &length);
  check.ours = take(text, length, err);
  // The first buffer is already freed here; resetting the pointer keeps a failed second call from
  // handing it on.
  text = nullptr;
  err = osip_message_to_str(sip, &text, &length);
  check.libosip2 = take(text, length, err);
  return check;
}

}  // namespace exosip_test
