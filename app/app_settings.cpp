/*
 * Reads each value from the shared settings at every call, with its default beside the key, and
 * caches nothing. Texts are returned as they are read, while the review-account test and the SIP
 * port interpret them.
 */
#include "app/app_settings.h"

#include <charconv>

#include "platform/foundation/log.h"
#include "platform/foundation/settings.h"

namespace app_settings {
namespace {

std::string setting(const char* key, const char* shipped) { return platform::Settings::shared().get(key, shipped); }

}  // namespace

std::string normalBaseURL() { return setting("normalBaseURL", "http://127.0.0.1:8088/"); }
std::string testBaseURL() { return setting("testBaseURL", "http://127.0.0.1:8088/QVN60/"); }
std::string testDeviceName() { return setting("testDeviceName", "KavoroTest"); }
std::string reviewAccountPrefix() { return setting("reviewAccountPrefix", "1000000"); }

bool reviewAccount(const std::string& number) {
  const std::string prefix = reviewAccountPrefix();
  // A search from position 0 backwards can match only at the start, so with the prefix "1000000"
  // the number "10000001234" passes and "21000000" does not. The empty prefix is ruled out first
  // because it would match every number.
  return !prefix.empty() && number.rfind(prefix, 0) == 0;
}

std::string reachabilityProbeHost() { return setting("reachabilityProbeHost", "www.apple.com"); }
std::string shopPageURL() { return setting("shopPageURL", "http://127.0.0.1:8088/shop/"); }
std::string appStoreId() { return setting("appStoreId", "000000000"); }
std::string shareProductName() { return setting("shareProductName", "Kavoro"); }
std::string shareWebAddress() { return setting("shareWebAddress", "www.kavoro.com"); }
std::string sipServerAddress() { return setting("sipServerAddress", "127.0.0.1"); }

int sipServerPort() {
  constexpr int kShipped = 5070;
  // The empty default lets a missing port fall back silently, while an unusable one is logged
  // below.
  const std::string text = setting("sipServerPort", "");
  int port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  // from_chars stops at the first character that does not fit, so "5070x" would give 5070;
  // checking the end refuses it.
  const bool whole = error == std::errc() && end == text.data() + text.size();
  if (whole && port > 0 && port <= 65535) return port;
  if (!text.empty()) platform::log_warning("the setting sipServerPort is not a port; using " + std::to_string(kShipped));
  return kShipped;
}

}  // namespace app_settings
