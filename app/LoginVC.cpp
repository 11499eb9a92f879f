#include "app/LoginVC.h"

#include <thread>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "app/HandleSQLite.h"
#include "app/RegVC.h"
#include "app/SavedAccountRecord.h"
#include "app/account_values.h"
#include "app/app_settings.h"
#include "app/configAPI.h"
#include "app/keyNav.h"
#include "app/rePassVC.h"
#include "app/screenInput.h"
#include "app/screenLook.h"
#include "app/serverRequest.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/window.h"

LoginVC::Screens LoginVC::screens = {
    .mainViewController = {},
    .regVC =
        [](RegHandOver hand_over) {
          auto screen = std::make_shared<RegVC>();
          screen->callback = std::move(hand_over);
          return screen;
        },
    .rePassVC = [] { return std::make_shared<rePassVC>(); },
};

namespace {

std::weak_ptr<LoginVC>& last_loaded() {
  static std::weak_ptr<LoginVC> screen;
  return screen;
}

bool same_ignoring_case(const std::string& a, const std::string& b) {
  return icu::UnicodeString::fromUTF8(a).caseCompare(icu::UnicodeString::fromUTF8(b), U_FOLD_CASE_DEFAULT) == 0;
}

std::string without_blanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

using screenInput::kNumberLength;
using screenInput::kPasswordLimit;

}  // namespace

std::shared_ptr<LoginVC> LoginVC::sharedManager() { return last_loaded().lock(); }

std::shared_ptr<LoginVC> LoginVC::self() { return std::static_pointer_cast<LoginVC>(shared_from_this()); }

void LoginVC::view_did_load() {
  layOut();
  startContactsImport();
  gFirstCaptchaRequest = true;
  chooseServerMode();
  last_loaded() = self();
  background = screenLook::addBackground(view());
  styleButtons();
  loadSavedRecord();
  if (gTouchuan.empty()) gTouchuan = gServerMode == 1 ? "1" : "0";
  coverWithSplash();
}

// The screen's layout: where its elements sit and what they say.
void LoginVC::layOut() {
  userEdit = ui::make<ui::TextField>(ui::Rect{40, 200, 240, 36});
  userEdit->placeholder = "请输入手机号码";
  passEdit = ui::make<ui::TextField>(ui::Rect{40, 246, 240, 36});
  passEdit->placeholder = "请输入密码";
  passEdit->secure = true;
  for (const auto& field : {userEdit, passEdit}) {
    field->clears_on_begin_editing = true;
    field->return_key = ui::ReturnKey::Done;
    field->delegate = this;
    view().add_subview(field);
  }
  rememberPass = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{40, 292, 120, 24});
  rememberPass->set_title("记住密码");
  rememberPass->set_image(ui::Image::named("check_yes"));
  rememberPass->tag = 1;
  findPass = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{180, 292, 100, 24});
  findPass->set_title("忘记密码？");
  loginButton = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{40, 330, 110, 40});
  loginButton->set_title("登录");
  regAccount = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{170, 330, 110, 40});
  regAccount->set_title("注册");
  regAccount->set_title_color(ui::Color::white());
  addButton(rememberPass, &LoginVC::rememberPassClick);
  addButton(findPass, &LoginVC::findPassClick);
  addButton(loginButton, &LoginVC::loginButtonClick);
  addButton(regAccount, &LoginVC::regAccountClick);
}

void LoginVC::addButton(const std::shared_ptr<ui::Button>& button, void (LoginVC::*action)()) {
  screenInput::connect(*button, ui::ControlEvent::TouchUpInside, *this, action);
  view().add_subview(button);
}

void LoginVC::startContactsImport() {
  auto finished = std::make_shared<std::promise<void>>();
  contacts_import_ = finished->get_future().share();
  std::thread([finished] {
    getSqlite();
    finished->set_value();
  }).detach();
}

void LoginVC::getSqlite() {
  HandleSQLite contacts;
  if (contacts.isKong()) contacts.addNO();
}

// Once the test device has chosen the test server, it stays chosen for the process.
void LoginVC::chooseServerMode() {
  if (same_ignoring_case(platform::device_current().name, app_settings::testDeviceName())) gServerMode = 1;
  gBaseURL = gServerMode == 1 ? app_settings::testBaseURL() : app_settings::normalBaseURL();
  gDefCall = gServerMode == 1 ? 2 : 3;
}

void LoginVC::styleButtons() {
  const ui::Color highlighted = regAccount->title_color();
  screenLook::styleButton(*regAccount, "butbg1", highlighted);
  screenLook::styleButton(*loginButton, "butbg2", highlighted);
}

void LoginVC::loadSavedRecord() {
  const nlohmann::json record = SavedAccountRecord::load();
  if (record.is_object()) {
    using R = SavedAccountRecord;
    if (std::string name = R::text(record, "userName"); !name.empty()) gUserName = name;
    if (std::string password = R::password(); ui::utf16_length(password) > 3) gPassword = password;
    if (std::string yue = R::text(record, "yue"); ui::utf16_length(yue) > 1) gYue = yue;
    gTouchuan = R::text(record, "touchuan");
    gQuhao = R::text(record, "quhao");
    gSound = R::flag(record, "sound");
    gDefCall = R::integer(record, "defCall");
    const bool remembered = R::flag(record, "jizhu");
    passEdit->text = remembered ? gPassword : "";
    if (remembered && ui::utf16_length(gPassword) > 5) {
      // The remembered login: straight to the main interface, then only the announcement.
      auto screen = self();
      platform::RunLoop::main().perform_after(0.01, [screen] { screen->appRun(false); });
      platform::RunLoop::main().perform_after(0.5, [screen] { screen->loadGongGao(); });
    }
  }
  userEdit->text = gUserName;
}

void LoginVC::coverWithSplash() {
  zhezhao = ui::make<ui::ImageView>(ui::Rect{0, 0, view().frame.width, view().frame.height});
  zhezhao->image = ui::Image::named(screenLook::tallScreen() ? "Default-568h@2x" : "Default@2x");
  view().add_subview(zhezhao);
  auto screen = self();
  platform::RunLoop::main().perform_after(0.5, [screen] { screen->removeZhezhao(); });
}

void LoginVC::removeZhezhao() {
  std::shared_ptr<ui::ImageView> cover = zhezhao;
  if (!cover) return;
  auto screen = self();
  ui::animate(
      0.5, [cover] { cover->alpha = 0; },
      [screen, cover](bool) {
        cover->remove_from_superview();
        if (screen->zhezhao == cover) screen->zhezhao.reset();
      });
}

void LoginVC::touches_ended() { keyNav::view_floor(view(), 1); }

bool LoginVC::should_return(ui::TextField& field) {
  field.resign_first_responder();
  return true;
}

bool LoginVC::should_change_characters(ui::TextField& field, ui::TextRange, const std::string& replacement) {
  using screenInput::Characters;
  if (&field == userEdit.get()) return screenInput::accepts(field, replacement, kNumberLength, Characters::Digits);
  if (&field == passEdit.get()) return screenInput::accepts(field, replacement, kPasswordLimit, Characters::Any);
  field.clears_on_begin_editing = false;
  return true;
}

void LoginVC::rememberPassClick() {
  const bool was_on = rememberPass->tag != 0;
  rememberPass->set_image(ui::Image::named(was_on ? "check_no" : "check_yes"));
  rememberPass->tag = was_on ? 0 : 1;
}

void LoginVC::sendLogin(const std::string& number, const std::string& password, bool by_hand,
                        std::function<void(const ServerReply&)> on_reply) {
  configAPI api;
  const std::string& endpoint = gServerMode == 1 ? api.api_servletLoginCheck : api.api_LoginCheck;
  const std::string text = api.requestSenderWithURL(endpoint, {"action", "zhanghao", "mima"}, {"login", number, password}, 1);
  serverRequest::send(text, std::move(on_reply), by_hand ? serverRequest::showNoConnectionAlert : serverRequest::FailureHandler(),
                      by_hand);
}

void LoginVC::loginButtonClick() {
  view().end_editing();
  userEdit->text = without_blanks(userEdit->text);
  if (ui::utf16_length(userEdit->text) != kNumberLength) {
    serverRequest::showAlert("请输入正确的手机号码！");
    return;
  }
  if (passEdit->text.empty()) {
    serverRequest::showAlert("请输入密码！");
    return;
  }
  auto screen = self();
  sendLogin(userEdit->text, passEdit->text, true, [screen](const ServerReply& reply) { screen->loginReplied(reply); });
}

void LoginVC::loginReplied(const ServerReply& reply) {
  if (reply.ok()) {
    gUserName = userEdit->text;
    gPassword = passEdit->text;
    gYue = reply.replystr();
    saveUser();
    appRun(true);
  } else {
    serverRequest::showAlert(reply.replystr());
  }
  showAnnouncement(reply);
}

void LoginVC::showAnnouncement(const ServerReply& reply) {
  if (reply.member_text("tongzhiIfShow") != "1") return;
  ui::AlertView::make("系统公告", reply.member_text("tongzhiContent"), nullptr, "知道了")->show();
}

// The remembered login does not check the password: the first request that carries it does.
void LoginVC::loadGongGao() {
  if (gPassword.empty() || gUserName.empty()) return;
  sendLogin(userEdit->text, passEdit->text, false, showAnnouncement);
}

void LoginVC::saveUser() {
  nlohmann::json record = {{"userName", gUserName},
                           {"jizhu", rememberPass->tag == 1},
                           {"touchuan", gServerMode == 1 ? "1" : "0"},
                           {"sound", true},
                           {"defCall", gDefCall}};
  if (!gYue.empty()) record["yue"] = gYue;
  SavedAccountRecord::save(record, gPassword);
}

void LoginVC::appRun(bool animated) {
  std::shared_ptr<ui::ViewController> main = screens.mainViewController ? screens.mainViewController() : nullptr;
  if (!main) {
    platform::log_warning("no main interface to open after the login");
    return;
  }
  if (gServerMode == 1) {
    main->modal_transition = ui::ModalTransition::FlipHorizontal;
    present(main, animated);
  } else {
    auto keep = self();  // the window lets go of this screen
    ui::key_window().set_root_view_controller(main);
  }
}

void LoginVC::regAccountClick() {
  view().end_editing();
  if (!screens.regVC) return;
  std::weak_ptr<LoginVC> weak = self();
  present(screens.regVC([weak](const std::string& number, const std::string& password) {
            if (auto screen = weak.lock()) screen->registered(number, password);
          }),
          true);
}

void LoginVC::registered(const std::string& number, const std::string& password) {
  userEdit->text = number;
  passEdit->text = password;
  gUserName = number;
  gPassword = password;
  gYue = "￥0.50";
  saveUser();
  appRun(false);
}

void LoginVC::findPassClick() {
  if (screens.rePassVC) present(screens.rePassVC(), true);
}
