#pragma once
// The wallet payment package, as a layer of our own that charges nothing and sends nothing:
// given the signed order text the account server wrote and the app's URL scheme, it presents its
// screen over what the key window shows; the result a person or a test chooses there ("success",
// "fail" or "cancel") comes back as a result text, which resultFromText reads. The text reaches
// the app in one of two ways, as with the real service:
// - paid inside the app: the target's selector is called with it;
// - paid in the separate wallet app (the setting "payments.walletAppInstalled" is "1"): the wallet
//   app opens "<scheme>://safepay/?<the text, percent-encoded>" into the app, through
//   platform::Application's open-URL handler, and the target hears nothing.
// Main thread only.
//
//   WalletPayment::payOrder(order, "AlipaySdkKavoro", weak_screen, &Screen::paymentResult);
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::payments {

struct WalletResult {
  int statusCode = 0;  // 9000 paid; 4000 failed; 6001 cancelled by the user
  std::string memo;    // the service's words for it
  std::string order;   // the order text it answers
};

class WalletPayment {
 public:
  static constexpr int kPaid = 9000;
  static constexpr int kFailed = 4000;
  static constexpr int kCancelled = 6001;

  using ResultHandler = std::function<void(const std::string& resultText)>;

  // The target is held weakly: one gone by the time of the result hears nothing.
  template <class Target>
  static void payOrder(const std::string& order, const std::string& scheme, std::weak_ptr<Target> target,
                       void (Target::*selector)(const std::string&)) {
    payOrder(order, scheme, [target, selector](const std::string& text) {
      if (auto listener = target.lock()) (listener.get()->*selector)(text);
    });
  }
  static void payOrder(const std::string& order, const std::string& scheme, ResultHandler handler);

  // The result parser: none for a text that is not a result this package writes.
  static std::optional<WalletResult> resultFromText(const std::string& text);
  // The result text for the status, as the package writes it.
  static std::string resultText(int statusCode, const std::string& order);
};

}  // namespace platform::payments
