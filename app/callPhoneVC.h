#pragma once
// The screen of a direct call. An opener opens it with openOver: a new one for the number and the
// name, presented and made both delegates of the engine bridge; the dial pad also says that it
// has just written the call's recent-calls entry (`createdRecentCallEntry`). The screen then
// registers the account, dials with the caller-ID prefix once registered (or answers an incoming
// call), shows each call state and the call's seconds, offers mute, loudspeaker and a DTMF keypad,
// and closes itself when the call ends or fails. When it goes, it unregisters, detaches itself
// from the bridge, switches mute and loudspeaker off and writes the call's duration into the
// entry its call created. Main thread.
//
// Settings: the SIP server's "sipServerAddress" and "sipServerPort" (app_settings.h).
#include <memory>
#include <string>

#include "app/bridge/SipEngineUIDelegates.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/button.h"
#include "platform/uikit/view_controller.h"

class callPhoneVC : public ui::ViewController,
                    public SipEngineUICallDelegate,
                    public SipEngineUIRegistrationDelegate {
 public:
  // Set by the opener: the number to call and the name to show ("键盘拨号": typed on the keypad).
  std::string tel;
  std::string telname;
  // Set by the opener when it wrote a recent-calls entry for this very call just before opening
  // the screen (every call of the dial pad); the duration then goes into that entry. A screen
  // opened without one (a service line of the more tab) writes no duration anywhere.
  bool createdRecentCallEntry = false;

  // A new screen for the call, presented over the opener, both delegates of the engine bridge.
  static std::shared_ptr<callPhoneVC> openOver(ui::ViewController& opener, const std::string& tel,
                                               const std::string& telname, bool createdRecentCallEntry);

  // The nib's outlets.
  std::shared_ptr<ui::Label> tipslabel;  // the status line
  std::shared_ptr<ui::Label> namelabel;
  std::shared_ptr<ui::ImageView> xianimg;
  std::shared_ptr<ui::Button> exitBut;

  // The call's duration text: "0秒" until the call's media run.
  const std::string& timerStr() const { return timerStr_; }

  // No call timer outlives the screen.
  ~callPhoneVC() override;

  void load_view() override;
  void view_did_load() override;
  void view_will_disappear(bool animated) override;

  void OnSipEngineState(int state) override;
  void OnRegistrationState(int state, int errorCode) override;
  void OnNewCall(int direction, const std::string& peerCallerID, bool video) override;
  void OnCallProcessing() override;
  void OnCallRinging() override;
  void OnCallStreamsRunning(bool video) override;
  void OnCallMediaStreamsConnected(int mode) override;
  void OnCallConnected() override;
  void OnCallPaused() override;
  void OnCallResume() override;
  void onCallPausedByRemote() override;
  void onCallResumeByRemote() override;
  void OnCallEnded() override;
  void OnCallFailed(int code) override;
  void OnNetworkQuality(int roundTripMs, const char* balance) override;
  void OnCallReport(CallReport* report) override;

  // The panel's four buttons, by tag: 1 caller ID (does nothing), 2 keypad, 3 mute, 4 loudspeaker.
  void butClick(ui::Button& button);
  // A key of the DTMF keypad, by tag: 1 to 9, 10 "*", 11 "0", 12 "#".
  void btnClick(ui::Button& key);
  void exitClick();
  void hideClick();

  // Offered; nothing calls them.
  void SwitchSpeaker();
  void DtmfTest();
  void NetQualityTest();
  void Recording();

 private:
  void doUpperUI();
  void doRegister();
  void doDialOrAnswer();
  std::string numberToDial() const;
  void createView();
  void TimerEvent();
  void stopCallTimer();
  void leaveSoundAsFound();
  void closing();
  void sound();
  void vibrate();
  void setToggle(ui::Button& button, bool on);
  void afterDelay(double seconds, void (callPhoneVC::*step)());
  std::shared_ptr<ui::Button> panelButton(int tag, const std::string& title, const std::string& image);
  std::shared_ptr<ui::Button> keypadKey(int tag, double width);
  std::shared_ptr<ui::Button> barButton(const std::string& title, ui::Color color, double x, double width);

  bool spk_on_ = false;
  bool in_recording_ = false;
  bool muted_ = false;
  std::string timerStr_ = "0秒";
  platform::RunLoop::TimerId timer1 = 0;
  int icount = 0;
  float yingliang = 1.0f;
  std::shared_ptr<ui::View> panel_;
  std::shared_ptr<ui::View> clickCenter;  // the DTMF keypad while it is shown
  std::shared_ptr<ui::View> keypadBar_;
  // The call is dialled or answered: later registration events leave it and the status line alone.
  bool callStarted_ = false;
  // The user or the engine ended the screen: nothing registers or dials any more.
  bool closing_ = false;
};
