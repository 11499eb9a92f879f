// Any reply text of the account server: read without fault, "result" and "replystr" as text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/serverRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ServerReply reply = ServerReply::from_text(200, std::string(reinterpret_cast<const char*>(data), size));
  volatile bool ok = reply.ok();
  volatile size_t length = reply.replystr().size() + reply.member_text("tongzhiIfShow").size();
  (void)ok;
  (void)length;
  return 0;
}
