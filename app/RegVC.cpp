#include "app/RegVC.h"

#include "app/account_values.h"
#include "app/configAPI.h"
#include "app/keyNav.h"
#include "app/screenInput.h"
#include "app/screenLook.h"
#include "app/serverRequest.h"

namespace {

using screenInput::kNumberLength;
using screenInput::kPasswordLimit;

constexpr size_t kCodeLength = 6;
constexpr int kCountdownSeconds = 30;
constexpr const char* kAskForCode = "点此获取短信";

std::shared_ptr<ui::TextField> makeField(const ui::Rect& frame, const char* placeholder, bool secure) {
  auto field = ui::make<ui::TextField>(frame);
  field->placeholder = placeholder;
  field->secure = secure;
  field->clears_on_begin_editing = true;
  field->return_key = ui::ReturnKey::Done;
  return field;
}

}  // namespace

std::shared_ptr<RegVC> RegVC::self() { return std::static_pointer_cast<RegVC>(shared_from_this()); }

void RegVC::view_did_load() {
  layOut();
  background = screenLook::addBackground(view());
  screenLook::styleButton(*getBut, "butbg1", getBut->title_color());
  screenLook::styleButton(*sendBut, "butbg2", getBut->title_color());
  backButton = screenLook::addBackButton(view());
  screenInput::connect(*backButton, ui::ControlEvent::TouchUpInside, *this, &RegVC::leftBtnTapped);
}

// The screen's layout: where its elements sit and what they say.
void RegVC::layOut() {
  telEdit = makeField({40, 120, 240, 36}, "请输入手机号码", false);
  codeEdit = makeField({40, 166, 130, 36}, "短信验证码", false);
  passEdit = makeField({40, 212, 240, 36}, "请输入密码", true);
  pass2Edit = makeField({40, 258, 240, 36}, "请再次输入密码", true);
  for (const auto& field : {telEdit, codeEdit, passEdit, pass2Edit}) {
    field->delegate = this;
    view().add_subview(field);
  }
  getBut = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{180, 166, 100, 36});
  getBut->set_title(kAskForCode);
  getBut->font_size = 13;
  sendBut = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{40, 314, 240, 40});
  sendBut->set_title("注册");
  screenInput::connect(*getBut, ui::ControlEvent::TouchUpInside, *this, &RegVC::getButClick);
  screenInput::connect(*sendBut, ui::ControlEvent::TouchUpInside, *this, &RegVC::sendButClick);
  view().add_subview(getBut);
  view().add_subview(sendBut);
}

void RegVC::getButClick() {
  if (getBut->tag == kBusyTag) return;
  if (ui::utf16_length(telEdit->text) != kNumberLength) {
    serverRequest::showAlert("请先输入正确的手机号码！", "号码有误");
    return;
  }
  getBut->tag = kBusyTag;
  // The first request since a login screen loaded is a different action of the service.
  const bool first = gFirstCaptchaRequest;
  configAPI api;
  const std::string& endpoint = gServerMode == 1 ? api.api_servletGetCaptcha : api.api_GetSMSVerCode;
  const std::string text = api.requestSenderWithURL(endpoint, {"action", "zhanghao", "fangshi"},
                                                    {first ? "sdvercode" : "smsvercode", telEdit->text, first ? "19" : "10"}, 1);
  auto screen = self();
  serverRequest::send(
      text, [screen](const ServerReply& reply) { screen->codeReplied(reply); }, [screen] { screen->codeRequestFailed(); });
}

void RegVC::codeReplied(const ServerReply& reply) {
  getBut->tag = 0;
  if (reply.ok()) {
    gFirstCaptchaRequest = false;
    icount = kCountdownSeconds;
    auto screen = self();  // the countdown keeps the screen until it ends
    timer1 = platform::RunLoop::main().add_timer(1.0, true, [screen] { screen->TimerEvent(); });
    getBut->tag = kBusyTag;
  }
  serverRequest::showAlert(reply.replystr());
}

void RegVC::codeRequestFailed() {
  getBut->tag = 0;
  serverRequest::showNoConnectionAlert();
}

void RegVC::TimerEvent() {
  getBut->set_title(std::to_string(icount) + "秒");
  if (icount <= 1) {
    getBut->set_title(kAskForCode);
    platform::RunLoop::main().cancel(timer1);
    timer1 = 0;
    getBut->tag = 0;
  }
  --icount;
}

void RegVC::sendButClick() {
  view().end_editing();
  if (ui::utf16_length(telEdit->text) != kNumberLength) {
    serverRequest::showAlert("请输入正确的手机号码！");
    return;
  }
  if (const char* fault = screenInput::newPasswordFault(passEdit->text, pass2Edit->text)) {
    serverRequest::showAlert(fault);
    return;
  }
  configAPI api;
  const std::string& endpoint = gServerMode == 1 ? api.api_servletReg : api.api_Register;
  const std::string text = api.requestSenderWithURL(endpoint, {"action", "zhanghao", "mima", "yanzhengma"},
                                                    {"reg", telEdit->text, pass2Edit->text, codeEdit->text}, 1);
  auto screen = self();
  serverRequest::send(
      text, [screen](const ServerReply& reply) { screen->registerReplied(reply); }, serverRequest::showNoConnectionAlert);
}

// The server's message shows after the hand-over, over the main interface the login screen opens.
void RegVC::registerReplied(const ServerReply& reply) {
  if (reply.ok()) {
    dismiss(false);
    if (callback) callback(telEdit->text, passEdit->text);
  }
  serverRequest::showAlert(reply.replystr());
}

void RegVC::leftBtnTapped() { dismiss(true); }

void RegVC::touches_ended() { keyNav::view_floor(view(), 1); }

bool RegVC::should_return(ui::TextField& field) {
  field.resign_first_responder();
  return true;
}

bool RegVC::should_change_characters(ui::TextField& field, ui::TextRange, const std::string& replacement) {
  using screenInput::Characters;
  if (&field == telEdit.get()) return screenInput::accepts(field, replacement, kNumberLength, Characters::Digits);
  if (&field == codeEdit.get()) return screenInput::accepts(field, replacement, kCodeLength, Characters::Digits);
  return screenInput::accepts(field, replacement, kPasswordLimit, Characters::Any);
}
