/*
 * Presents the wallet choices and turns the chosen one into a JSON result text. The text reaches
 * the app by one of two ways, picked in deliver from a setting: straight to the handler, or inside
 * a URL opened into the app. resultText and resultFromText are the two ends of that format and
 * have to agree on its member names.
 */
#include "platform/payments/wallet_payment.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "platform/foundation/application.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/url.h"
#include "platform/payments/payment_screen.h"

namespace platform::payments {
namespace {

struct Outcome {
  const char* choice;
  int statusCode;
  const char* memo;
};

// The one table behind the buttons, their order, the status codes and the memos; a new row adds a
// button.
constexpr Outcome kOutcomes[] = {
    {"success", WalletPayment::kPaid, "支付成功"},
    {"fail", WalletPayment::kFailed, "支付失败"},
    {"cancel", WalletPayment::kCancelled, "用户中途取消"},
};

// An integer within an int's range; none for anything else.
std::optional<int> intValue(const nlohmann::json& value) {
  using Limits = std::numeric_limits<int>;
  // Unsigned values are tested first because is_number_integer is true for them too, and one above
  // the int64 range would change in that conversion. 3000000000 exceeds 2147483647 and gives none,
  // as does 1.0, a floating-point value.
  if (value.is_number_unsigned()) {
    const auto number = value.get<uint64_t>();
    if (number <= static_cast<uint64_t>(Limits::max())) return static_cast<int>(number);
  } else if (value.is_number_integer()) {
    const auto number = value.get<int64_t>();
    if (number >= Limits::min() && number <= Limits::max()) return static_cast<int>(number);
  }
  return std::nullopt;
}

bool walletAppInstalled() { return Settings::shared().get("payments.walletAppInstalled") == "1"; }

void deliver(const std::string& scheme, const std::string& text, const WalletPayment::ResultHandler& handler) {
  if (!walletAppInstalled()) {
    if (handler) handler(text);
    return;
  }
  // The wallet app returns into ours later, as another app does, by opening our scheme.
  const std::string url = scheme + "://safepay/?" + percent_encoded(text);
  // The encoding keeps "#", "&" and quotes in the JSON from being read as parts of the URL. On
  // this path the handler is not called; the result arrives through handle_open_url on a later
  // turn of the main loop.
  RunLoop::main().post([url] { Application::shared().handle_open_url(url); });
}

}  // namespace

void WalletPayment::payOrder(const std::string& order, const std::string& scheme, ResultHandler handler) {
  ui::ViewController* over = topmostScreen();
  // Nothing is presented in this case, and the handler is not called.
  if (!over) {
    log_warning("wallet payment: no screen to present over");
    return;
  }
  std::vector<std::string> choices;
  for (const Outcome& outcome : kOutcomes) choices.push_back(outcome.choice);
  auto screen = std::make_shared<PaymentScreen>(
      "钱包支付", std::vector<std::string>{"订单：" + order}, choices,
      [order, scheme, handler](const std::string& choice) {
        for (const Outcome& outcome : kOutcomes)
          if (choice == outcome.choice) deliver(scheme, resultText(outcome.statusCode, order), handler);
      });
  over->present(screen, true);
}

std::string WalletPayment::resultText(int statusCode, const std::string& order) {
  std::string memo;
  for (const Outcome& outcome : kOutcomes)
    if (outcome.statusCode == statusCode) memo = outcome.memo;
  // An order that is not valid UTF-8 would make dump throw; with replace the bad bytes become
  // U+FFFD. A status code outside the table leaves the memo empty.
  return nlohmann::json{{"status", statusCode}, {"memo", memo}, {"order", order}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<WalletResult> WalletPayment::resultFromText(const std::string& text) {
  // With exceptions turned off, malformed text gives a discarded value, which the object test
  // below turns away.
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_object()) return std::nullopt;
  const auto status = document.find("status");
  const std::optional<int> code = status == document.end() ? std::nullopt : intValue(*status);
  if (!code) return std::nullopt;
  WalletResult result;
  result.statusCode = *code;
  // Only the status is required; a memo or order that is missing or not a string stays empty.
  if (auto memo = document.find("memo"); memo != document.end() && memo->is_string()) result.memo = *memo;
  if (auto order = document.find("order"); order != document.end() && order->is_string()) result.order = *order;
  return result;
}

}  // namespace platform::payments
