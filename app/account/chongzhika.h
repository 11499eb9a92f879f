#pragma once
// The payment channels for the amount chosen on the amount list: a bank card and the wallet
// service, each paid through its payment package after the account server has issued what the
// package needs, and the recharge cards of the three carriers and of the service (guanfangVC).
// A paid bank card or wallet payment returns to the amount list and refreshes the balance.
//
// The amount list pushes it, then sets the amount: jine is read 0.1 s after the view loads.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/keyNav.h"
#include "platform/payments/bank_card_payment.h"
#include "platform/uikit/table_view.h"

class configAPI;

class chongzhika : public keyNav,
                   public ui::TableViewDataSource,
                   public ui::TableViewDelegate,
                   public platform::payments::BankCardPaymentDelegate {
 public:
  // The URL scheme the wallet service returns into the app by.
  static constexpr const char* kWalletScheme = "AlipaySdkKavoro";

  // The amount in whole yuan.
  void setJine(int yuan) { jine_ = yuan; }
  int jine() const { return jine_; }

  void view_did_load() override;
  // The header (account and amount) and the footer (the card warning) of the list.
  void loadTips();

  int number_of_rows(ui::TableView&, int) override;
  std::shared_ptr<ui::TableViewCell> cell_for_row(ui::TableView& table, ui::IndexPath index) override;
  double height_for_row(ui::TableView&, ui::IndexPath) override;
  void did_select_row(ui::TableView& table, ui::IndexPath index) override;

  // The bank-card flow: a transaction number from the account server, then the package.
  void yinglian();
  // The bank-card package's result: "success", "fail" or "cancel".
  void bankCardPaymentResult(const std::string& result) override;
  // The wallet flow: a signed order from the account server, then the package.
  void zhifubao();
  // The wallet package's result text, when the payment finished inside the app.
  void paymentResult(const std::string& resultText);

  std::shared_ptr<ui::TableView> tableView;

 private:
  std::shared_ptr<chongzhika> self();
  // Sends the request; on a reply whose "result" begins with "ok" hands "replystr" to `start`,
  // else shows "replystr".
  void requestPayment(std::string configAPI::*endpoint, const std::vector<std::string>& keys,
                      const std::vector<std::string>& values, std::function<void(const std::string&)> start);
  // The card screen of a card row, for the type and face value.
  void openCardScreen(int type, int faceValue);

  int jine_ = 0;
};
