#include "app/account/chongzhika.h"

#include <array>

#include "app/account/guanfangVC.h"
#include "app/account/moreMenu.h"
#include "app/account/settingsTable.h"
#include "app/account_values.h"
#include "app/configAPI.h"
#include "app/page1VC.h"
#include "app/screenLook.h"
#include "app/serverRequest.h"
#include "platform/foundation/run_loop.h"
#include "platform/payments/wallet_payment.h"
#include "platform/uikit/navigation_controller.h"

namespace {

using platform::payments::BankCardPayment;
using platform::payments::WalletPayment;

struct Channel {
  const char* text;
  int cardType;  // 0: paid through a payment package
};

// Row n shows the icon "recharge_icon<n>".
constexpr std::array<Channel, 6> kChannels = {{
    {"银行卡（含信用卡）", 0},
    {"支付宝安全支付", 0},
    {"中国移动充值卡", 1},
    {"中国联通充值卡", 2},
    {"中国电信充值卡", 3},
    {"官方充值卡", 4},
}};
constexpr int kBankCardRow = 0;
constexpr int kWalletRow = 1;
// The service's own cards carry their value; the carriers' cards are taken at the chosen amount.
constexpr int kServiceCardType = 4;

constexpr const char* kHeaderFormat = "\n　　你将为当前帐户%s充值%d元，请从以下列表中选择充值方式";
constexpr const char* kFooterText =
    "特别提示：\n　　使用充值卡充值时，请务必看清楚充值卡上的面额，严格按照充值卡面额认真填写！"
    "若因您填写的充值卡相应信息错误而造成的损失，我们不为此承担责任。";

// A grey 14-point label as wide as the table, as high as its lines.
std::shared_ptr<ui::Label> tipLabel(const std::string& text, int lines, double width) {
  auto label = ui::make<ui::Label>(ui::Rect{0, 0, width, 50});
  label->font_size = 14;
  label->text_color = ui::Color{0.5, 0.5, 0.5, 1};
  label->background = ui::Color::clear();
  label->number_of_lines = lines;
  label->text = text;
  label->frame.height = lines * label->font_size * 1.2;
  return label;
}

std::string headerText(const std::string& account, int yuan) {
  std::string text = kHeaderFormat;
  text.replace(text.find("%s"), 2, account);
  text.replace(text.find("%d"), 2, std::to_string(yuan));
  return text;
}

}  // namespace

std::shared_ptr<chongzhika> chongzhika::self() { return std::static_pointer_cast<chongzhika>(shared_from_this()); }

void chongzhika::view_did_load() {
  keyNav::view_did_load();
  navigation_item().set_title("充值方式");
  view().background = settingsTable::screenBackground();
  tableView = settingsTable::addTable(view(), settingsTable::frameIn(view()), *this, *this);
  // Until the texts come, an empty footer holds the place.
  const double footer_height = screenLook::iOS7OrLater() ? 50 : 80;
  tableView->set_footer_view(ui::make<ui::View>(ui::Rect{0, 0, tableView->frame.width, footer_height}));
  auto screen = self();
  platform::RunLoop::main().perform_after(0.1, [screen] { screen->loadTips(); });
}

void chongzhika::loadTips() {
  const double width = tableView->frame.width;
  tableView->set_header_view(tipLabel(headerText(gUserName, jine_), 3, width));
  tableView->set_footer_view(tipLabel(kFooterText, 5, width));
}

int chongzhika::number_of_rows(ui::TableView&, int) { return static_cast<int>(kChannels.size()); }

std::shared_ptr<ui::TableViewCell> chongzhika::cell_for_row(ui::TableView&, ui::IndexPath index) {
  return settingsTable::makeDisclosureCell(kChannels.at(index.row).text, "recharge_icon" + std::to_string(index.row));
}

double chongzhika::height_for_row(ui::TableView&, ui::IndexPath) { return settingsTable::kRowHeight; }

void chongzhika::did_select_row(ui::TableView& table, ui::IndexPath index) {
  table.deselect_row(index, true);
  if (index.row == kBankCardRow) {
    yinglian();
  } else if (index.row == kWalletRow) {
    zhifubao();
  } else {
    const int type = kChannels.at(index.row).cardType;
    openCardScreen(type, type == kServiceCardType ? 0 : jine_);
  }
}

void chongzhika::openCardScreen(int type, int faceValue) {
  auto cards = std::make_shared<guanfangVC>();
  cards->setIsType(type);
  cards->setMianzhi(faceValue);
  moreMenu::pushScreen(*this, cards);
}

void chongzhika::requestPayment(std::string configAPI::*endpoint, const std::vector<std::string>& keys,
                                const std::vector<std::string>& values, std::function<void(const std::string&)> start) {
  configAPI api;
  const std::string text = api.requestSenderWithURL(api.*endpoint, keys, values, 1);
  serverRequest::send(
      text,
      [start = std::move(start)](const ServerReply& reply) {
        if (reply.ok())
          start(reply.replystr());
        else
          serverRequest::showAlert(reply.replystr());
      },
      serverRequest::showNoConnectionAlert);
}

// Each start holds the screen, so a reply finds it even once it has left the stack.
void chongzhika::yinglian() {
  auto screen = self();
  requestPayment(&configAPI::api_gettn, {"action", "zhanghao", "chongzhijine"},
                 {"chongzhi", gUserName, std::to_string(jine_ * 100)}, [screen](const std::string& transactionNumber) {
                   BankCardPayment::start(transactionNumber, "00", *screen, screen);
                 });
}

void chongzhika::bankCardPaymentResult(const std::string& result) {
  if (ui::NavigationController* nav = navigation_controller()) nav->pop_to_root(true);
  if (result == BankCardPayment::kSuccess) page1VC::getYueQuery();
}

void chongzhika::zhifubao() {
  auto screen = self();
  requestPayment(&configAPI::api_sign2, {"action", "benji", "jine"}, {"getsign", gUserName, std::to_string(jine_)},
                 [screen](const std::string& order) {
                   WalletPayment::payOrder(order, kWalletScheme, std::weak_ptr<chongzhika>(screen),
                                           &chongzhika::paymentResult);
                 });
}

void chongzhika::paymentResult(const std::string& resultText) {
  const auto result = WalletPayment::resultFromText(resultText);
  if (!result || result->statusCode != WalletPayment::kPaid) return;
  if (ui::NavigationController* nav = navigation_controller()) nav->pop_to_root(true);
  page1VC::getYueQuery();
  serverRequest::showAlert("充值成功，正在自动刷新余额！");
}
