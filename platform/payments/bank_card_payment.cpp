/*
 * Shows a PaymentScreen offering the three results and passes the chosen one to the delegate
 * unchanged.
 */
#include "platform/payments/bank_card_payment.h"

#include "platform/payments/payment_screen.h"

namespace platform::payments {

void BankCardPayment::start(const std::string& transactionNumber, const std::string& mode,
                            ui::ViewController& presenting, std::weak_ptr<BankCardPaymentDelegate> delegate) {
  auto screen = std::make_shared<PaymentScreen>(
      "银行卡支付", std::vector<std::string>{"交易流水号：" + transactionNumber, "模式：" + mode},
      std::vector<std::string>{kSuccess, kFail, kCancel}, [delegate](const std::string& result) {
        // The shared pointer from lock() keeps the delegate alive until its method returns.
        if (auto listener = delegate.lock()) listener->bankCardPaymentResult(result);
      });
  presenting.present(screen, true);
}

}  // namespace platform::payments
