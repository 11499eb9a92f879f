// The wallet service's return URL is outside input: any app can open the app's scheme.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/AppDelegateOpenURL.h"
#include "platform/foundation/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    platform::log_set_sink([](platform::LogLevel, const std::string&) {});
    return true;
  }();
  (void)quiet;
  const std::string url(reinterpret_cast<const char*>(data), size);
  AppDelegateOpenURL::handleOpenURL(url);
  if (auto parts = platform::parse_url(url)) AppDelegateOpenURL::resultFromURL(*parts);
  return 0;
}
