#include "app/account/sendMemo.h"

#include "app/account_values.h"
#include "app/configAPI.h"
#include "app/screenLook.h"
#include "app/serverRequest.h"
#include "platform/foundation/bundle.h"
#include "platform/uikit/navigation_controller.h"

namespace {

constexpr size_t kMinimumLength = 10;
constexpr size_t kLengthLimit = 140;  // the most is one less

}  // namespace

void sendMemo::view_did_load() {
  keyNav::view_did_load();
  setNavTitle("意见反馈");
  memo = ui::make<ui::TextView>(ui::Rect{10, 10, 300, 100});
  memo->delegate = this;
  memo->background = ui::Color::clear();
  memo->border_width = 0.6;
  memo->border_color = ui::Color{2.0 / 3, 2.0 / 3, 2.0 / 3, 1};  // light grey
  memo->corner_radius = 5;
  if (!screenLook::iOS7OrLater()) memo->content_inset_top = 5;
  view().add_subview(memo);

  sendBut = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{(view().frame.width - 96) / 2, 120, 96, 39});
  sendBut->set_title("提 交");
  for (auto state : {ui::ControlState::Normal, ui::ControlState::Highlighted})
    sendBut->set_title_color(ui::Color::rgb(50, 79, 133), state);
  sendBut->set_background_image(ui::Image::named("butbg2"));
  sendBut->set_background_image(ui::Image::named("butbg4"), ui::ControlState::Highlighted);
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  sendBut->add_target(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto screen = std::static_pointer_cast<sendMemo>(weak.lock())) screen->sendButClick();
  });
  view().add_subview(sendBut);
}

// The replaced range is not deducted: typing over a selection counts the whole message.
bool sendMemo::should_change_text(ui::TextView& view, ui::TextRange, const std::string& replacement) {
  if (replacement.empty()) return true;
  if (replacement == "\n") {
    view.resign_first_responder();
    return false;
  }
  return ui::utf16_length(view.text) + ui::utf16_length(replacement) < kLengthLimit;
}

// The message stays in the view whatever the answer, for another attempt.
void sendMemo::sendButClick() {
  if (ui::utf16_length(memo->text) < kMinimumLength) {
    serverRequest::showAlert("提意见至少要10个字符以上哦！");
    return;
  }
  const std::string content = memo->text + "    我的IOS版本是" + platform::device_current().system_version;
  configAPI api;
  const std::string text =
      api.requestSenderWithURL(api.api_m_ios_FeedBack, {"action", "zhanghao", "mima", "fb_content"},
                               {"feedback", gUserName, gPassword, content}, 1);
  auto self = std::static_pointer_cast<sendMemo>(shared_from_this());
  serverRequest::send(
      text,
      [self](const ServerReply& reply) {
        // As the review account's tab root the screen is the root already and stays.
        if (reply.ok())
          if (ui::NavigationController* nav = self->navigation_controller()) nav->pop_to_root(true);
        serverRequest::showAlert(reply.replystr());
      },
      serverRequest::showNoConnectionAlert);
}
