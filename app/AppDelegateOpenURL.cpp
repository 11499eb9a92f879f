#include "app/AppDelegateOpenURL.h"

#include "platform/foundation/application.h"
#include "platform/foundation/log.h"

void AppDelegateOpenURL::install() { platform::Application::shared().set_open_url_handler(application_handleOpenURL); }

bool AppDelegateOpenURL::application_handleOpenURL(const std::string& url) {
  parse_application(url);
  return true;
}

void AppDelegateOpenURL::parse_application(const std::string& url) { handleOpenURL(url); }

void AppDelegateOpenURL::handleOpenURL(const std::string& url) {
  const std::optional<platform::Url> parts = platform::parse_url(url);
  if (!parts || parts->host != kWalletHost) return;
  if (const auto result = resultFromURL(*parts))
    platform::log(platform::LogLevel::Info, "wallet payment returned with status " + std::to_string(result->statusCode));
}

std::optional<platform::payments::WalletResult> AppDelegateOpenURL::resultFromURL(const platform::Url& url) {
  const std::optional<std::string> text = platform::percent_decoded_utf8(url.query);
  if (!text) return std::nullopt;
  return platform::payments::WalletPayment::resultFromText(*text);
}
