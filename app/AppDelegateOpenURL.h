#pragma once
// The application delegate's open-URL handling: the wallet payment service returns into the app
// by opening a URL of the app's scheme. Only a URL whose host is exactly "safepay" (letter case
// counts) is read: its query, percent-decoded as UTF-8, goes to the wallet package's result
// reader. The status is read and used for nothing more than the log, since the balance is not
// refreshed on this path; every other URL is ignored. Every URL is answered true.
//
// The start-up registers it with the platform once, before the window is shown:
//   AppDelegateOpenURL::install();   // platform::Application::handle_open_url reaches it
#include <optional>
#include <string>

#include "platform/foundation/url.h"
#include "platform/payments/wallet_payment.h"

class AppDelegateOpenURL {
 public:
  static void install();

  static bool application_handleOpenURL(const std::string& url);
  static void parse_application(const std::string& url);
  static void handleOpenURL(const std::string& url);
  // The result the URL's query holds; none when it holds none that the reader can read.
  static std::optional<platform::payments::WalletResult> resultFromURL(const platform::Url& url);

  static constexpr const char* kWalletHost = "safepay";
};
