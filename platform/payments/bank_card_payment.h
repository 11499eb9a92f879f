#pragma once
// The bank-card payment package, as a layer of our own that charges nothing and sends nothing:
// started with the transaction number the account server issued and the mode, it presents its
// screen over the presenting screen; the result a person or a test chooses there, "success",
// "fail" or "cancel", goes to the delegate once the screen has gone. Main thread only.
//
//   BankCardPayment::start(tn, "00", screen, delegate);   // later: delegate->bankCardPaymentResult("success")
#include <memory>
#include <string>

#include "platform/uikit/view_controller.h"

namespace platform::payments {

class BankCardPaymentDelegate {
 public:
  virtual ~BankCardPaymentDelegate() = default;
  virtual void bankCardPaymentResult(const std::string& result) = 0;
};

class BankCardPayment {
 public:
  static constexpr const char* kSuccess = "success";
  static constexpr const char* kFail = "fail";
  static constexpr const char* kCancel = "cancel";

  // The delegate is held weakly: one gone by the time of the result hears nothing. Nothing is
  // presented while the presenting screen already presents another.
  static void start(const std::string& transactionNumber, const std::string& mode, ui::ViewController& presenting,
                    std::weak_ptr<BankCardPaymentDelegate> delegate);
};

}  // namespace platform::payments
