#include "app/callPhoneVC.h"

#include <cstdio>

#include "app/HandleSQLite.h"
#include "app/account_values.h"
#include "app/app_settings.h"
#include "app/bridge/SipEngineManager.h"
#include "app/keyNav.h"
#include "app/keyTone.h"
#include "app/recentCalls.h"
#include "platform/audio/music_player.h"
#include "platform/audio/system_sound.h"
#include "platform/foundation/application.h"

namespace {

constexpr double kPanelWidth = 220;
constexpr double kPanelHeight = 200;
constexpr double kKeyHeight = 50;
const char* const kKeyTitles[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"};

SipEngine* engine() { return SipEngineManager::instance().getSipEngine(); }

std::string texted(const char* format, int value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Characters, not bytes, of a UTF-8 text.
size_t characters(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

std::string durationText(int seconds) {
  if (seconds < 60) return texted("%d秒", seconds);
  return texted("%d分", seconds / 60) + texted("%d秒", seconds % 60);
}

void addSeparator(ui::View& keypad, ui::Rect frame) {
  auto line = ui::make<ui::View>(frame);
  line->background = ui::Color::black(0.3);
  line->user_interaction_enabled = false;
  keypad.add_subview(line);
}

}  // namespace

std::shared_ptr<callPhoneVC> callPhoneVC::openOver(ui::ViewController& opener, const std::string& tel,
                                                   const std::string& telname, bool createdRecentCallEntry) {
  auto call = std::make_shared<callPhoneVC>();
  call->tel = tel;
  call->telname = telname;
  call->createdRecentCallEntry = createdRecentCallEntry;
  opener.present(call, true);
  SipEngineManager::instance().setCallDelegate(call);
  SipEngineManager::instance().setRegistrationDelegate(call);
  return call;
}

callPhoneVC::~callPhoneVC() { stopCallTimer(); }

// The nib: name, picture and status line at the top, the end-call button at the bottom.
void callPhoneVC::load_view() {
  ViewController::load_view();
  const double height = ui::main_screen_bounds().height;
  namelabel = ui::make<ui::Label>(ui::Rect{20, 50, 280, 36});
  namelabel->font_size = 26;
  tipslabel = ui::make<ui::Label>(ui::Rect{20, 92, 280, 24});
  tipslabel->font_size = 15;
  xianimg = ui::make<ui::ImageView>(ui::Rect{20, 126, 280, 2});
  xianimg->image = ui::Image::named("xian");
  exitBut = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{0, height - 90, 320, 44});
  exitBut->set_title("结束通话");
  exitBut->set_image(ui::Image::named("guaduan"));
  exitBut->add_target(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { exitClick(); });
  for (const auto& label : {namelabel, tipslabel}) {
    label->text_color = ui::Color::white();
    label->alignment = ui::TextAlignment::Center;
    view().add_subview(label);
  }
  view().add_subview(xianimg);
  view().add_subview(exitBut);
}

void callPhoneVC::view_did_load() {
  gCallViewShown = true;
  platform::Application& app = platform::Application::shared();
  app.set_idle_timer_disabled(true);
  app.set_proximity_monitoring_enabled(true);
  view().background = ui::Color::rgb(70, 153, 228);
  spk_on_ = false;
  in_recording_ = false;
  timerStr_ = "0秒";
  const double width = view().frame.width;
  for (ui::View* wide : {static_cast<ui::View*>(namelabel.get()), static_cast<ui::View*>(xianimg.get()),
                         static_cast<ui::View*>(tipslabel.get())}) {
    wide->frame.x = 0;
    wide->frame.width = width;
  }
  exitBut->frame.x = 20;
  exitBut->frame.width = width - 40;
  exitBut->background = ui::Color::rgb(255, 0, 0);
  exitBut->clips_to_bounds = true;
  exitBut->corner_radius = 5;
  yingliang = platform::audio::MusicPlayer::application().volume();
  afterDelay(0.1, &callPhoneVC::doUpperUI);
  afterDelay(0.5, &callPhoneVC::doRegister);
}

// A step that waits on the run loop does not keep the screen alive: once it is gone, nothing runs.
void callPhoneVC::afterDelay(double seconds, void (callPhoneVC::*step)()) {
  std::weak_ptr<ViewController> weak = weak_from_this();
  platform::RunLoop::main().perform_after(seconds, [weak, step] {
    if (auto self = std::dynamic_pointer_cast<callPhoneVC>(weak.lock())) (self.get()->*step)();
  });
}

void callPhoneVC::doUpperUI() {
  namelabel->text = telname == "键盘拨号" ? tel : telname;
  const double width = view().frame.width;
  panel_ = ui::make<ui::View>(ui::Rect{(width - 230) / 2, xianimg->frame.y + xianimg->frame.height + 40,
                                       kPanelWidth, kPanelHeight});
  panel_->background = ui::Color::clear();
  panel_->corner_radius = 10;
  panel_->border_width = 2;
  panel_->border_color = ui::Color::white();
  panel_->alpha = 0.6;
  const bool passThrough = gTouchuan == "1";
  panel_->add_subview(panelButton(1, passThrough ? "显号" : "不显号", passThrough ? "call1d" : "call1"));
  panel_->add_subview(panelButton(2, "键盘", "call2"));
  panel_->add_subview(panelButton(3, "静音", "call3"));
  panel_->add_subview(panelButton(4, "免提", "call4"));
  view().add_subview(panel_);
}

std::shared_ptr<ui::Button> callPhoneVC::panelButton(int tag, const std::string& title, const std::string& image) {
  static const ui::Point kPlaces[] = {{34, 20}, {122, 20}, {34, 110}, {122, 110}};
  const ui::Point at = kPlaces[tag - 1];
  auto button = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{at.x, at.y, 60, 60});
  button->tag = tag;
  button->font_size = 12;
  // The title goes under the image: 80 down, and back by the image's width beside which it sits.
  button->title_edge_insets = {80, -60, 0, 0};
  button->set_title(title);
  button->set_image(ui::Image::named(image));
  button->add_target(ui::ControlEvent::TouchUpInside,
                     [this](ui::Control& control) { butClick(static_cast<ui::Button&>(control)); });
  return button;
}

void callPhoneVC::butClick(ui::Button& button) {
  switch (button.tag) {
    case 2:
      createView();
      break;
    case 3:
      muted_ = !muted_;
      setToggle(button, muted_);
      // What the user hears, not the microphone.
      platform::audio::MusicPlayer::application().set_volume(muted_ ? 0.0f : yingliang);
      break;
    case 4:
      spk_on_ = !spk_on_;
      setToggle(button, spk_on_);
      if (SipEngine* sip = engine()) sip->SetLoudspeakerStatus(spk_on_ ? 1 : 0);
      button.set_title(spk_on_ ? "听筒" : "免提");
      break;
    default:  // the caller-ID button shows the setting and changes nothing
      break;
  }
}

void callPhoneVC::setToggle(ui::Button& button, bool on) {
  button.set_image(ui::Image::named(texted(on ? "call%dd" : "call%d", button.tag)));
}

void callPhoneVC::doRegister() {
  SipEngine* sip = engine();
  if (closing_ || !sip) return;
  if (sip->IsSipRegistered()) {
    // The cleared registration brings the screen back here.
    sip->SipUnregister();
    return;
  }
  // The registration and the call's SIP and RTP traffic are scrambled.
  sip->SetAccountEncryption(1);
  sip->SipRegisterWithPort(gUserName.c_str(), gPassword.c_str(), "", app_settings::sipServerAddress().c_str(),
                           app_settings::sipServerPort());
}

void callPhoneVC::OnRegistrationState(int state, int errorCode) {
  // Every refresh of the registration reports again: once the call is under way it is not this
  // screen's business, and the status line shows the call.
  if (callStarted_) return;
  switch (state) {
    case RegistrationProgress:
      tipslabel->text = "正在发起请求…";
      break;
    case RegistrationOk:
      doDialOrAnswer();
      tipslabel->text = "发起请求成功，正在拨号…";
      break;
    case RegistrationCleared:
      afterDelay(0.5, &callPhoneVC::doRegister);
      tipslabel->text = "";
      break;
    case RegistrationFailed:
      tipslabel->text = texted("请求失败，错误代码 %d", errorCode);
      break;
    default:
      tipslabel->text = "";
      break;
  }
}

void callPhoneVC::doDialOrAnswer() {
  SipEngine* sip = engine();
  if (closing_ || !sip) return;
  if (sip->IsIncomingCall()) {
    callStarted_ = true;
    sip->AnswerCall(0);
    return;
  }
  if (characters(tel) <= 4) return;
  callStarted_ = true;
  sip->MakeCallWithUserData(numberToDial().c_str(), 0, 0);
}

// The caller-ID prefix by server mode and pass-through.
std::string callPhoneVC::numberToDial() const {
  const bool passThrough = gTouchuan == "1";
  if (gServerMode == 1) return (passThrough ? "50" : "30") + tel;
  return passThrough ? "90" + tel : tel;
}

void callPhoneVC::OnSipEngineState(int) {}
void callPhoneVC::OnNewCall(int, const std::string&, bool) {}
void callPhoneVC::OnCallProcessing() { tipslabel->text = "正在连接被叫…"; }
void callPhoneVC::OnCallRinging() { tipslabel->text = "正在响铃…"; }
void callPhoneVC::OnCallMediaStreamsConnected(int) { tipslabel->text = "对方正在响铃…"; }
void callPhoneVC::OnCallConnected() {}
void callPhoneVC::OnCallPaused() { tipslabel->text = "呼叫保持"; }
void callPhoneVC::OnCallResume() { tipslabel->text = "呼叫恢复"; }
void callPhoneVC::onCallPausedByRemote() { tipslabel->text = "呼叫被保持"; }
void callPhoneVC::onCallResumeByRemote() { tipslabel->text = "呼叫被恢复"; }
void callPhoneVC::OnNetworkQuality(int, const char*) {}
void callPhoneVC::OnCallReport(CallReport*) {}

// A second start (after a hold) counts from 1 again, and its timer replaces the first.
void callPhoneVC::OnCallStreamsRunning(bool) {
  tipslabel->text = "通话中…";
  vibrate();
  stopCallTimer();
  icount = 1;
  std::weak_ptr<ViewController> weak = weak_from_this();
  timer1 = platform::RunLoop::main().add_timer(1.0, true, [weak] {
    if (auto self = std::dynamic_pointer_cast<callPhoneVC>(weak.lock())) self->TimerEvent();
  });
}

void callPhoneVC::TimerEvent() {
  timerStr_ = durationText(icount);
  tipslabel->text = timerStr_;
  ++icount;
}

void callPhoneVC::stopCallTimer() {
  platform::RunLoop::main().cancel(timer1);
  timer1 = 0;
}

void callPhoneVC::vibrate() { AudioServicesPlaySystemSound(kSystemSoundID_Vibrate); }

void callPhoneVC::OnCallEnded() {
  vibrate();
  tipslabel->text = "通话结束";
  in_recording_ = false;
  stopCallTimer();
  closing();
}

void callPhoneVC::OnCallFailed(int) {
  in_recording_ = false;
  stopCallTimer();
  closing();
}

void callPhoneVC::exitClick() {
  if (SipEngine* sip = engine()) sip->TerminateCall();
  closing();
}

// Once: a hang-up that meets the engine's end event closes the screen one time. The wait lets
// the status text and the last events through; the screen keeps itself alive through it, since
// the dismissal drops the presenter's hold while this may run inside its own delegate call.
void callPhoneVC::closing() {
  if (!gCallViewShown) return;
  gCallViewShown = false;
  closing_ = true;
  std::shared_ptr<ViewController> keepAlive = shared_from_this();
  platform::RunLoop::main().run_for(0.5);
  dismiss(true);
}

void callPhoneVC::view_will_disappear(bool) {
  gCallViewShown = false;
  closing_ = true;
  platform::Application& app = platform::Application::shared();
  app.set_idle_timer_disabled(false);
  app.set_proximity_monitoring_enabled(false);
  if (SipEngine* sip = engine(); sip && sip->IsSipRegistered()) sip->SipUnregister();
  SipEngineManager& bridge = SipEngineManager::instance();
  bridge.setCallDelegate({});
  bridge.setRegistrationDelegate({});
  stopCallTimer();
  leaveSoundAsFound();
  if (createdRecentCallEntry && recentCalls::setNewestDuration(gUserName, timerStr_)) gRecentsChanged = true;
}

// The playback volume and the loudspeaker are the process's: a call that ends muted or loud would
// leave the next call silent (its screen reads the volume at load) or loud behind a button that
// says it is off.
void callPhoneVC::leaveSoundAsFound() {
  if (muted_) platform::audio::MusicPlayer::application().set_volume(yingliang);
  muted_ = false;
  if (spk_on_)
    if (SipEngine* sip = engine()) sip->SetLoudspeakerStatus(0);
  spk_on_ = false;
}

void callPhoneVC::createView() {
  clickCenter = ui::make<ui::View>(panel_->frame);
  clickCenter->corner_radius = panel_->corner_radius;
  clickCenter->border_width = panel_->border_width;
  clickCenter->border_color = panel_->border_color;
  clickCenter->clips_to_bounds = true;
  const double keyWidth = kPanelWidth / 3;
  for (int tag = 1; tag <= 12; ++tag) clickCenter->add_subview(keypadKey(tag, keyWidth));
  for (int column = 1; column < 3; ++column) addSeparator(*clickCenter, {column * keyWidth, 0, 0.5, kPanelHeight});
  for (int row = 1; row < 4; ++row) addSeparator(*clickCenter, {0, row * kKeyHeight, kPanelWidth, 0.5});
  panel_->hidden = true;
  view().add_subview(clickCenter);

  exitBut->hidden = true;
  keypadBar_ = ui::make<ui::View>(exitBut->frame);
  const double half = exitBut->frame.width / 2 - 10;
  auto end = barButton(" 结束通话", ui::Color::rgb(255, 0, 0), 0, half);
  end->set_image(ui::Image::named("guaduan"));
  end->add_target(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { exitClick(); });
  auto close = barButton("关闭键盘", ui::Color::rgb(0, 255, 0), exitBut->frame.width - half, half);
  close->add_target(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { hideClick(); });
  keypadBar_->add_subview(end);
  keypadBar_->add_subview(close);
  view().add_subview(keypadBar_);
}

std::shared_ptr<ui::Button> callPhoneVC::keypadKey(int tag, double width) {
  const int index = tag - 1;
  auto key = ui::make<ui::Button>(ui::Button::Type::Custom,
                                  ui::Rect{(index % 3) * width, (index / 3) * kKeyHeight, width, kKeyHeight});
  key->tag = tag;
  key->font_size = 22;
  key->set_title(kKeyTitles[index]);
  key->set_title_color(ui::Color::white());
  key->set_background_image(keyNav::createImageWithColor(ui::Color::rgb(42, 52, 64)));
  key->set_background_image(keyNav::createImageWithColor(ui::Color::rgb(0, 0, 255)), ui::ControlState::Highlighted);
  key->add_target(ui::ControlEvent::TouchUpInside,
                  [this](ui::Control& control) { btnClick(static_cast<ui::Button&>(control)); });
  return key;
}

std::shared_ptr<ui::Button> callPhoneVC::barButton(const std::string& title, ui::Color color, double x,
                                                   double width) {
  auto button = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{x, 0, width, exitBut->frame.height});
  button->set_title(title);
  button->background = color;
  button->corner_radius = 5;
  button->clips_to_bounds = true;
  return button;
}

void callPhoneVC::btnClick(ui::Button& key) {
  if (key.tag < 1 || key.tag > 12) return;
  if (gSound) sound();
  if (SipEngine* sip = engine()) sip->SendDtmf(kKeyTitles[key.tag - 1][0]);
}

void callPhoneVC::hideClick() {
  if (clickCenter) clickCenter->remove_from_superview();
  if (keypadBar_) keypadBar_->remove_from_superview();
  clickCenter.reset();
  keypadBar_.reset();
  panel_->hidden = false;
  exitBut->hidden = false;
}

// The one key-tone player of the process, the dial pad's too.
void callPhoneVC::sound() { keyTone::play(); }

void callPhoneVC::SwitchSpeaker() {
  spk_on_ = !spk_on_;
  if (SipEngine* sip = engine()) sip->SetLoudspeakerStatus(spk_on_ ? 1 : 0);
}

void callPhoneVC::DtmfTest() {
  if (SipEngine* sip = engine()) sip->SendDtmf('1');
}

void callPhoneVC::NetQualityTest() {
  if (SipEngine* sip = engine()) sip->NetworkQualityTest();
}

void callPhoneVC::Recording() {
  SipEngine* sip = engine();
  if (!sip) return;
  if (!in_recording_)
    sip->StartRecording(HandleSQLite::databasePath().c_str(), 0);
  else
    sip->StopRecording(0, 0, 0);
  in_recording_ = !in_recording_;
}
