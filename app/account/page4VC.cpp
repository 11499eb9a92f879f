#include "app/account/page4VC.h"

#include <functional>

#include "app/SavedAccountRecord.h"
#include "app/account/accountLogout.h"
#include "app/account/balanceQuery.h"
#include "app/account/callRecordVC.h"
#include "app/account/defCallVC.h"
#include "app/account/jiaofeiVC.h"
#include "app/account/moreMenu.h"
#include "app/account/quhaoVC.h"
#include "app/account/sendMemo.h"
#include "app/account/setSoundVC.h"
#include "app/account/settingsTable.h"
#include "app/account/touchuanVC.h"
#include "app/account/webVC.h"
#include "app/account_values.h"
#include "app/app_settings.h"
#include "app/callPhoneVC.h"
#include "app/changePassVC.h"
#include "app/screenInput.h"
#include "app/screenLook.h"
#include "app/serverRequest.h"
#include "app/versionNumber.h"
#include "platform/foundation/application.h"
#include "platform/foundation/run_loop.h"

namespace {

constexpr const char* kStoreAddress = "itms-apps://itunes.apple.com";
constexpr int kCallModeAfterLogout = 3;  // ask each time
// How long a call to one of the service's own lines turns the caller ID off.
constexpr double kCallerIdOffSeconds = 3.0;

template <class Screen>
void pushNew(page4VC& tab) {
  moreMenu::pushScreen(tab, std::make_shared<Screen>());
}

void openStorePage(const std::string& path) { platform::Application::shared().open_url(kStoreAddress + path); }

// A newer served version opens the app's store page; anything else, a reply that is no JSON
// object or has no "versionName" too, counts as no newer version.
void versionReplied(const ServerReply& reply) {
  if (versionNumber(reply.member_text("versionName")) > versionNumber(gAppVersion))
    openStorePage("/app/id" + app_settings::appStoreId());
  else
    serverRequest::showAlert("已经是最新版本！");
}

}  // namespace

std::string page4VC::shareText() {
  return "我正在使用" + app_settings::shareProductName() + "网络电话，音质超好，资费便宜，" + app_settings::shareWebAddress();
}

void page4VC::view_did_load() {
  keyNav::view_did_load();
  view().background = ui::Color::rgb(246, 246, 246);
  tableView = settingsTable::addTable(view(), ui::Rect{0, 0, 320, ui::main_screen_bounds().height - 20}, *this, *this);
  tableView->set_footer_view(ui::make<ui::View>(ui::Rect{0, 0, 320, screenLook::iOS7OrLater() ? 50.0 : 80.0}));
}

struct page4VC::MenuRow {
  const char* title;
  std::function<void(page4VC&)> choose;
};

const std::vector<std::vector<page4VC::MenuRow>>& page4VC::menu() {
  static const std::vector<std::vector<MenuRow>> sections = {
      {
          {"修改登录密码", pushNew<changePassVC>},
          {"呼叫方式", pushNew<defCallVC>},
          {"去电显号", pushNew<touchuanVC>},
          {"本地区号", pushNew<quhaoVC>},
          {"按键音", pushNew<setSoundVC>},
      },
      {
          {"查询余额", [](page4VC& tab) { tab.getYue(); }},
          {"缴费记录", pushNew<jiaofeiVC>},
          {"通话记录", pushNew<callRecordVC>},
          {"资费说明", [](page4VC& tab) { tab.openWebPage("资费说明", "m/ratedesc.jsp"); }},
          {"常见问题及帮助", [](page4VC& tab) { tab.openWebPage("常见问题及帮助", "m/FAQ.jsp"); }},
          {"推荐给好友", [](page4VC& tab) { tab.sendSMS(page4VC::shareText(), {}); }},
          {"有奖意见反馈", pushNew<sendMemo>},
          {"喜欢，给个好评吧",
           [](page4VC&) {
             openStorePage("/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=" +
                           app_settings::appStoreId());
           }},
          {"检查新版本", [](page4VC& tab) { tab.updateipa(); }},
          {"拨打语音测试80002", [](page4VC& tab) { tab.serviceCall("80002"); }},
          {"拨打客服热线80001", [](page4VC& tab) { tab.serviceCall("80001"); }},
      },
  };
  return sections;
}

int page4VC::number_of_rows(ui::TableView&, int section) {
  const auto& sections = menu();
  return section < static_cast<int>(sections.size()) ? static_cast<int>(sections[static_cast<size_t>(section)].size()) : 1;
}

std::shared_ptr<ui::TableViewCell> page4VC::cell_for_row(ui::TableView&, ui::IndexPath index) {
  if (index.section >= static_cast<int>(menu().size())) return exitCell();
  const MenuRow& row = menu().at(static_cast<size_t>(index.section)).at(static_cast<size_t>(index.row));
  auto cell = settingsTable::makeCell(row.title, "setico");
  cell->accessory = ui::CellAccessory::DisclosureIndicator;
  return cell;
}

// The row is only the frame of the logout button, which takes every tap on it.
std::shared_ptr<ui::TableViewCell> page4VC::exitCell() {
  auto cell = settingsTable::makeCell("", "");
  cell->background = ui::Color::clear();
  exitButton = moreMenu::logoutButton("注销当前账户", ui::Rect{10, 0, screenLook::iOS7OrLater() ? 300.0 : 280.0, 44});
  exitButton->corner_radius = 5;
  screenInput::connect(*exitButton, ui::ControlEvent::TouchUpInside, *this, &page4VC::exitClick);
  cell->add_subview(exitButton);
  return cell;
}

void page4VC::did_select_row(ui::TableView& table, ui::IndexPath index) {
  table.deselect_row(index, true);
  if (index.section >= static_cast<int>(menu().size())) return;
  menu().at(static_cast<size_t>(index.section)).at(static_cast<size_t>(index.row)).choose(*this);
}

void page4VC::getYue() { balanceQuery::send(&configAPI::api_BalanceQuery); }

// The document is the normal server's in either server mode.
void page4VC::updateipa() {
  serverRequest::get(app_settings::normalBaseURL() + "ios/isoversion.json", versionReplied,
                     serverRequest::showNoConnectionAlert);
}

void page4VC::openWebPage(const std::string& title, const std::string& path) {
  auto page = std::make_shared<webVC>();
  page->hides_bottom_bar_when_pushed = true;
  page->setNavTitle(title);
  page->setUrlStr(path);
  moreMenu::pushScreen(*this, page);
}

void page4VC::sendSMS(const std::string& body, const std::vector<std::string>& recipients) {
  if (!ui::MessageComposeViewController::can_send_text()) return;
  auto composer = std::make_shared<ui::MessageComposeViewController>();
  composer->body = body;
  composer->recipients = recipients;
  composer->compose_delegate = this;
  present(composer, true);
}

void page4VC::message_compose_did_finish(ui::MessageComposeViewController& composer, ui::MessageComposeResult) {
  composer.dismiss(true);
}

// The call writes no recent-calls entry: the screen is opened without one.
void page4VC::serviceCall(const std::string& number) {
  gTouchuan = std::string("0");
  auto self = std::static_pointer_cast<page4VC>(shared_from_this());
  platform::RunLoop::main().perform_after(kCallerIdOffSeconds, [self] { self->reloadTouchuan(); });
  callPhoneVC::openOver(*this, number, number, false);
}

void page4VC::reloadTouchuan() {
  const nlohmann::json record = SavedAccountRecord::load();
  if (record.is_object()) gTouchuan = SavedAccountRecord::text(record, "touchuan");
}

void page4VC::exitClick() {
  accountLogout::forget(kCallModeAfterLogout);
  accountLogout::showNewLoginScreen();
}
