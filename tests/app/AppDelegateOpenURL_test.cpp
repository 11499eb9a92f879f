// The wallet service's return into the app: only the host "safepay", exactly, is read.
#include "app/AppDelegateOpenURL.h"

#include <gtest/gtest.h>

#include "platform/foundation/application.h"
#include "platform/foundation/log.h"
#include "platform/foundation/url.h"

namespace {

using platform::payments::WalletPayment;

// The result text is percent-encoded as a whole and becomes the query, while the host goes in as
// given, so its letter case stays as the caller wrote it.
std::string returnUrl(const std::string& host, int status) {
  return "AlipaySdkKavoro://" + host + "/?" + platform::percent_encoded(WalletPayment::resultText(status, "order"));
}

TEST(AppDelegateOpenURL, ReadsTheWalletReturnOnlyFromSafepay) {
  std::vector<std::string> lines;
  platform::log_set_sink([&](platform::LogLevel, const std::string& line) { lines.push_back(line); });
  AppDelegateOpenURL::install();
  struct Case {
    std::string url;
    std::vector<std::string> logged;
  };
  const std::string read = "wallet payment returned with status 6001";
  // Only the first case logs a line. The fifth has no "//", so "safepay" is a path there and not a
  // host. "%E4%BD" decodes to the first two bytes of a three-byte UTF-8 character, so its text is
  // cut short.
  const Case cases[] = {
      {returnUrl("safepay", 6001), {read}},
      {returnUrl("SafePay", 6001), {}},
      {returnUrl("SAFEPAY", 6001), {}},
      {returnUrl("safepay.example", 6001), {}},
      {"AlipaySdkKavoro:safepay?" + platform::percent_encoded(WalletPayment::resultText(6001, "")), {}},
      {"AlipaySdkKavoro://safepay/?%7Bnot%20a%20result", {}},
      {"AlipaySdkKavoro://safepay/?%E4%BD", {}},
      {"AlipaySdkKavoro://safepay/", {}},
      {"not a url", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    lines.clear();
    EXPECT_TRUE(platform::Application::shared().handle_open_url(c.url)) << "every URL is answered true";
    EXPECT_EQ(lines, c.logged);
  }
  // The handler and the sink outlive the test unless they are reset. The sink holds a reference to
  // the local lines, so it has to go before this function returns.
  platform::Application::shared().set_open_url_handler({});
  platform::log_set_sink({});
}

TEST(AppDelegateOpenURL, TheResultComesFromThePercentDecodedQuery) {
  const auto url = platform::parse_url(returnUrl("safepay", 9000));
  ASSERT_TRUE(url);
  const auto result = AppDelegateOpenURL::resultFromURL(*url);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->statusCode, 9000);
  EXPECT_EQ(result->order, "order");
}

}  // namespace
