#include "app/changePassVC.h"

#include "app/LoginVC.h"
#include "app/SavedAccountRecord.h"
#include "app/account_values.h"
#include "app/configAPI.h"
#include "app/screenInput.h"
#include "app/screenLook.h"
#include "app/serverRequest.h"
#include "platform/uikit/navigation_controller.h"

void changePassVC::view_did_load() {
  keyNav::view_did_load();
  setNavTitle("修改登录密码");
  layOut();
  screenLook::styleButton(*sendBut, "butbg2", sendBut->title_color());
}

// The screen's layout: where its elements sit and what they say.
void changePassVC::layOut() {
  auto addField = [this](double y, const char* placeholder) {
    auto field = ui::make<ui::TextField>(ui::Rect{20, y, 280, 36});
    field->placeholder = placeholder;
    field->secure = true;
    field->clears_on_begin_editing = true;
    field->delegate = this;
    view().add_subview(field);
    return field;
  };
  pass1 = addField(84, "请输入原密码");
  pass2 = addField(130, "请输入新密码");
  pass3 = addField(176, "请再次输入新密码");
  sendBut = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{20, 234, 280, 40});
  sendBut->set_title("确认修改");
  screenInput::connect(*sendBut, ui::ControlEvent::TouchUpInside, *this, &changePassVC::sendButClick);
  view().add_subview(sendBut);
}

// The current password is not compared with gPassword here: the server judges it.
void changePassVC::sendButClick() {
  if (pass1->text.empty()) {
    serverRequest::showAlert("请输入原密码，否则无法继续！");
    return;
  }
  if (const char* fault = screenInput::newPasswordFault(pass2->text, pass3->text)) {
    serverRequest::showAlert(fault);
    return;
  }
  configAPI api;
  const std::string& endpoint = gServerMode == 1 ? api.api_servletModifyPswd : api.api_ModifyPswd;
  const std::string text = api.requestSenderWithURL(endpoint, {"action", "zhanghao", "jiumima", "xinmima"},
                                                    {"modpswd", gUserName, pass1->text, pass2->text}, 1);
  auto screen = std::static_pointer_cast<changePassVC>(shared_from_this());
  serverRequest::send(
      text, [screen](const ServerReply& reply) { screen->changed(reply); }, serverRequest::showNoConnectionAlert);
}

void changePassVC::changed(const ServerReply& reply) {
  if (reply.ok()) {
    gPassword = pass2->text;
    SavedAccountRecord::setPassword(gPassword);  // only while a record is saved
    if (auto login = LoginVC::sharedManager()) login->passEdit->text = gPassword;
    if (ui::NavigationController* nav = navigation_controller()) nav->pop_to_root(true);
  }
  serverRequest::showAlert(reply.replystr());
}

bool changePassVC::should_change_characters(ui::TextField& field, ui::TextRange, const std::string& replacement) {
  return screenInput::accepts(field, replacement, screenInput::kPasswordLimit, screenInput::Characters::Any);
}
