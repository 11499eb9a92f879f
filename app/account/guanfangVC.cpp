#include "app/account/guanfangVC.h"

#include "app/SavedAccountRecord.h"
#include "app/account/cardRechargeReply.h"
#include "app/account_values.h"
#include "app/configAPI.h"
#include "app/screenInput.h"
#include "app/screenLook.h"
#include "app/serverRequest.h"
#include "platform/uikit/navigation_controller.h"

namespace {

constexpr size_t kNumberLimit = 20;
constexpr size_t kPasswordLimit = 16;

constexpr const char* kWarning =
    "特别提示：\n　　使用充值卡充值时，请务必看清楚充值卡上的信息，严格按照充值卡内容认真填写！"
    "若因您填写的充值卡相应信息错误而造成的损失，我们不为此承担责任。";

std::shared_ptr<ui::TextField> addField(ui::View& view, double y, const std::string& placeholder,
                                        ui::TextFieldDelegate* delegate) {
  auto field = ui::make<ui::TextField>(ui::Rect{20, y, 280, 36});
  field->placeholder = placeholder;
  field->clears_on_begin_editing = true;
  field->delegate = delegate;
  view.add_subview(field);
  return field;
}

}  // namespace

void guanfangVC::view_did_load() {
  keyNav::view_did_load();
  navigation_item().set_title("使用充值卡充值");
  layOut();
  screenLook::styleButton(*sendBut, "butbg2", sendBut->title_color());
  label1->frame.x = 0;
  label1->frame.width = view().frame.width;
  label1->text = "您将为当前账户" + gUserName + "充值";
  label2->frame = ui::Rect{4, sendBut->frame.y + 30, view().frame.width, label2->frame.height};
  label2->text = kWarning;
}

// The screen's layout: where its elements sit and what they say.
void guanfangVC::layOut() {
  label1 = ui::make<ui::Label>(ui::Rect{20, 10, 280, 30});
  label1->font_size = 15;
  view().add_subview(label1);
  edit1 = addField(view(), 56, "请输入充值卡号", this);
  edit2 = addField(view(), 102, "请输入充值卡密码", this);
  sendBut = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{20, 150, 280, 30});
  sendBut->set_title("确认充值");
  sendBut->set_title_color(ui::Color::white());
  screenInput::connect(*sendBut, ui::ControlEvent::TouchUpInside, *this, &guanfangVC::sendButClick);
  view().add_subview(sendBut);
  label2 = ui::make<ui::Label>(ui::Rect{20, 190, 280, 100});
  label2->font_size = 13;
  label2->number_of_lines = 0;
  label2->text_color = ui::Color{0.5, 0.5, 0.5, 1};
  view().add_subview(label2);
}

bool guanfangVC::should_change_characters(ui::TextField& field, ui::TextRange, const std::string& replacement) {
  using screenInput::Characters;
  if (&field == edit1.get()) return screenInput::accepts(field, replacement, kNumberLimit, Characters::Digits);
  return screenInput::accepts(field, replacement, kPasswordLimit, Characters::Any);
}

void guanfangVC::sendButClick() {
  view_floor(view(), 1);
  if (edit1->text.empty()) {
    serverRequest::showAlert("请输入正确的充值卡号！");
    return;
  }
  if (edit2->text.empty()) {
    serverRequest::showAlert("请输入密码！");
    return;
  }
  // Mode 1 sends the account password and the card's under "cmima"; mode 0 sends the card's
  // password under "mima" and not the account's.
  configAPI api;
  const std::string type = std::to_string(isType_), faceValue = std::to_string(mianzhi_);
  const std::string text =
      gServerMode == 1
          ? api.requestSenderWithURL(api.api_servletCardRecharge,
                                     {"action", "zhanghao", "mima", "kahao", "cmima", "kaleixing", "mianzhi"},
                                     {"mchongzhi", gUserName, gPassword, edit1->text, edit2->text, type, faceValue}, 1)
          : api.requestSenderWithURL(api.api_IOSClientRechargeCard,
                                     {"action", "zhanghao", "kahao", "mima", "kaleixing", "mianzhi"},
                                     {"mchongzhi", gUserName, edit1->text, edit2->text, type, faceValue}, 1);
  auto screen = std::static_pointer_cast<guanfangVC>(shared_from_this());
  serverRequest::send(text, [screen](const ServerReply& reply) { screen->replied(reply); },
                      serverRequest::showNoConnectionAlert);
}

void guanfangVC::replied(const ServerReply& reply) {
  const std::string replystr = reply.replystr();
  if (reply.ok()) {
    const auto balance = cardRechargeReply::balanceText(replystr);
    if (balance && cardRechargeReply::isPositive(*balance)) {
      gYue = "￥" + *balance;
      SavedAccountRecord::setValue("yue", gYue);
    }
    // From the channel screen back to the amount list; as a tab root the screen stays.
    ui::NavigationController* nav = navigation_controller();
    if (nav && nav->view_controllers().size() > 1) nav->pop_to_root(true);
  }
  serverRequest::showAlert(replystr, " 充值结果");
}
