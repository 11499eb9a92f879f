// Reply bodies of any bytes under any declared charset decode without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/http_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\n');
  const std::string content_type = split == std::string::npos ? "" : input.substr(0, split);
  platform::net::HttpResponse response;
  response.headers = {{"Content-Type", content_type}};
  response.body = split == std::string::npos ? input : input.substr(split + 1);
  (void)response.text();
  return 0;
}
