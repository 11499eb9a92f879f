#include "app/rePassVC.h"

#include "app/account_values.h"
#include "app/configAPI.h"
#include "app/keyNav.h"
#include "app/screenInput.h"
#include "app/screenLook.h"
#include "app/serverRequest.h"

using screenInput::kNumberLength;

void rePassVC::view_did_load() {
  layOut();
  background = screenLook::addBackground(view());
  screenLook::styleButton(*sendBut, "butbg2", sendBut->title_color());
  backButton = screenLook::addBackButton(view());
  screenInput::connect(*backButton, ui::ControlEvent::TouchUpInside, *this, &rePassVC::leftBtnTapped);
}

// The screen's layout: where its elements sit and what they say.
void rePassVC::layOut() {
  auto hint = ui::make<ui::Label>(ui::Rect{40, 120, 240, 40});
  hint->text = "请输入注册时的手机号码，密码将以短信发送到该号码";
  hint->number_of_lines = 2;
  hint->font_size = 14;
  view().add_subview(hint);
  telEdit = ui::make<ui::TextField>(ui::Rect{40, 170, 240, 36});
  telEdit->placeholder = "请输入手机号码";
  telEdit->clears_on_begin_editing = true;
  telEdit->delegate = this;
  view().add_subview(telEdit);
  sendBut = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{40, 226, 240, 40});
  sendBut->set_title("找回密码");
  screenInput::connect(*sendBut, ui::ControlEvent::TouchUpInside, *this, &rePassVC::sendButClick);
  view().add_subview(sendBut);
}

void rePassVC::sendButClick() {
  if (telEdit->is_first_responder()) telEdit->resign_first_responder();
  if (ui::utf16_length(telEdit->text) != kNumberLength) {
    serverRequest::showAlert("请输入正确的手机号码！");
    return;
  }
  configAPI api;
  const std::string& endpoint = gServerMode == 1 ? api.api_servletRetrievePswd : api.api_RetrievePSWD;
  const std::string text = api.requestSenderWithURL(endpoint, {"action", "zhanghao"}, {"getpswd", telEdit->text}, 1);
  // Whatever the result, the server's answer is all there is to show; the screen stays open.
  serverRequest::send(
      text, [](const ServerReply& reply) { serverRequest::showAlert(reply.replystr()); },
      serverRequest::showNoConnectionAlert);
}

void rePassVC::leftBtnTapped() { dismiss(true); }

void rePassVC::touches_ended() { keyNav::view_floor(view(), 1); }

bool rePassVC::should_change_characters(ui::TextField& field, ui::TextRange, const std::string& replacement) {
  if (&field != telEdit.get()) {
    field.clears_on_begin_editing = false;
    return true;
  }
  return screenInput::accepts(field, replacement, kNumberLength, screenInput::Characters::Digits);
}
