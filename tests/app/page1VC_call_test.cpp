// Direct calls from the dial pad over the app's own engine, to a second engine (sipcall) through
// the scrambling relay (the service's server) and kamailio on 127.0.0.1: a call from the contacts
// tab and a redial from the recent calls, each answered and hung up, each call's duration written
// into the entry that call made and shown when the dial pad comes back; and a call from the "更多"
// tab to the service's voice test, which writes none. The app's clock is stepped along with real
// time while the peers work.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/CustomCell.h"
#include "app/account/page4VC.h"
#include "app/bridge/SipEngineManager.h"
#include "app/callPhoneVC.h"
#include "app/recentCalls.h"
#include "dial_fixture.h"
#include "platform/audio/audio_session.h"
#include "testing/support/kamailio.h"
#include "testing/support/scramble_relay.h"
#include "testing/support/sipcall_process.h"

namespace {

using app_test::kNumber;
using app_test::kPassword;
using nlohmann::json;

constexpr const char* kCallee = "13800001111";
constexpr const char* kCalleePassword = "pw138111";
constexpr const char* kVoiceTest = "80002";  // the service's voice-test line
constexpr const char* kVoiceTestPassword = "pw80002";

class DialPadCallTest : public app_test::DialFixture {
 protected:
  void SetUp() override {
    DialFixture::SetUp();
    testing_support::KamailioOptions registrar;
    registrar.users = {{kNumber, kPassword}, {kCallee, kCalleePassword}, {kVoiceTest, kVoiceTestPassword}};
    ASSERT_TRUE(kamailio_.start(registrar)) << kamailio_.log();
    const std::string accounts = std::string(kNumber) + ":" + kPassword + "," + kCallee + ":" + kCalleePassword + "," +
                                 kVoiceTest + ":" + kVoiceTestPassword;
    ASSERT_TRUE(relay_.start(kamailio_.port(), {"account", accounts, ""})) << relay_.log();
    // The engine on the virtual sound hardware, running at the pace of real time.
    platform::audio::AudioSessionReset();
    platform::audio::VirtualAudioHardwareConfig sound;
    sound.real_time = true;
    hardware = std::make_shared<platform::audio::VirtualAudioHardware>(sound);
    platform::audio::UseAudioHardware(hardware);
    auto& settings = platform::Settings::shared();
    settings.set("engine.localAddress", "127.0.0.1");
    settings.set("engine.reachabilityProbeAddress", "127.0.0.1");
    settings.set("sipServerAddress", "127.0.0.1");
    settings.set("sipServerPort", std::to_string(relay_.port()));
    SipEngineManager::instance().Init();
    SipEngineManager::instance().LoadConfig();
    gDefCall = 1;
  }
  void TearDown() override {
    SipEngineManager::instance().Terminate();
    for (const char* key : {"engine.localAddress", "engine.reachabilityProbeAddress", "sipServerAddress", "sipServerPort"})
      platform::Settings::shared().remove(key);
    callee_.stop();
    DialFixture::TearDown();
  }

  // sipcall registers as the callee (or another user) and answers the next call.
  void start_callee(const char* user = kCallee, const char* password = kCalleePassword) {
    callee_.stop();
    ASSERT_GT(callee_.start("callee", password,
                            {"--server", relay_.address(), "--user", user, "--answer", "--scramble", "account"}),
              0);
    ASSERT_TRUE(callee_.wait_line("registration 2 200", 8000)) << callee_.log() << relay_.log();
  }
  // The app's loop and clock go on with real time, in 20 ms steps, until done or the time-out.
  static bool live_until(const std::function<bool()>& done, double timeout_s = 15) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      step(0.02);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // The in-call screen, over the dial pad or over the tab that opened it.
  callPhoneVC* in_call() const {
    if (auto* call = dynamic_cast<callPhoneVC*>(dial->presented())) return call;
    return tabs && tabs->view_controllers().size() > 3 ? dynamic_cast<callPhoneVC*>(tab_root(3)->presented()) : nullptr;
  }
  // The call is answered, runs two seconds and is ended by the user; the duration it showed.
  std::string talk_and_hang_up() {
    callPhoneVC* call = in_call();
    EXPECT_NE(call, nullptr);
    if (!call) return {};
    EXPECT_TRUE(live_until([&] { return call->tipslabel->text == "2秒"; })) << call->tipslabel->text << logs();
    const std::string duration = call->timerStr();
    ui::View* end = ui::find_text(call->view(), "结束通话");
    EXPECT_TRUE(end && ui::tap(*end));
    EXPECT_TRUE(live_until([&] { return in_call() == nullptr; }));
    EXPECT_EQ(callee_.wait(10000), 0) << callee_.log();
    return duration;
  }
  std::string logs() const { return callee_.log() + relay_.log(); }
  // The duration a row of the recent calls shows.
  std::string shown_duration(int row) const {
    auto cell = std::dynamic_pointer_cast<CustomCell>(dial->tableView->cell_at({0, row}));
    return cell ? cell->miaoLabel->text : "-";
  }

  testing_support::Kamailio kamailio_;
  testing_support::ScrambleRelayProcess relay_;
  testing_support::SipcallProcess callee_;
};

TEST_F(DialPadCallTest, EachDirectCallWritesItsDurationIntoTheEntryItMade) {
  import_contacts("BEGIN:VCARD\nN:李;四\nTEL:138-0000-1111\nEND:VCARD\n");
  start_callee();
  open_shell();
  tabs->set_selected_index(1);
  ASSERT_TRUE(contacts->tableView->select_row({0, 0}));
  EXPECT_EQ(tabs->selected_index(), 0);
  ASSERT_NE(in_call(), nullptr);
  EXPECT_EQ(in_call()->tel, kCallee);
  EXPECT_EQ(in_call()->telname, "李四");
  const std::string first = talk_and_hang_up();
  EXPECT_TRUE(callee_.has_line("new_call 1 " + std::string(kNumber) + " 0")) << callee_.log();
  json list = recentCalls::load(kNumber);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["fangshi"], "直拨");
  EXPECT_EQ(list[0]["timerStr"], first);
  EXPECT_NE(first, "0秒");
  EXPECT_EQ(shown_duration(0), first);

  // Called again from the list: a new entry, and this call's duration goes into it alone.
  start_callee();
  ASSERT_TRUE(dial->tableView->select_row({0, 0}));
  ASSERT_NE(in_call(), nullptr);
  EXPECT_EQ(in_call()->telname, "李四");
  const std::string second = talk_and_hang_up();
  list = recentCalls::load(kNumber);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["timerStr"], second);
  EXPECT_EQ(list[1]["timerStr"], first);
  // The dial pad came back and shows the durations written behind it.
  EXPECT_EQ(shown_duration(0), second);
  EXPECT_EQ(shown_duration(1), first);
}

// Called directly whatever the default call mode, the voice test connects; its end writes no entry
// and no duration into the newest one, another call's.
TEST_F(DialPadCallTest, TheVoiceTestFromTheMoreTabIsCalledDirectlyAndLeavesTheRecentCallsAlone) {
  const json recent = {{{"fangshi", "直拨"}, {"tel", kCallee}, {"name", "李四"}, {"timerStr", "5秒"}}};
  recentCalls::store(kNumber, recent);
  gDefCall = 0;  // call-back
  start_callee(kVoiceTest, kVoiceTestPassword);
  open_shell();
  tabs->set_selected_index(3);
  auto more = std::dynamic_pointer_cast<page4VC>(tab_root(3));
  ASSERT_TRUE(more);
  ASSERT_TRUE(more->tableView->select_row({1, 9}));
  ASSERT_NE(in_call(), nullptr);
  EXPECT_EQ(in_call()->tel, kVoiceTest);
  EXPECT_NE(talk_and_hang_up(), "0秒");
  EXPECT_TRUE(callee_.has_line("new_call 1 " + std::string(kNumber) + " 0")) << callee_.log();
  EXPECT_EQ(recentCalls::load(kNumber), recent);
  EXPECT_EQ(shown_duration(0), "5秒");
}

}  // namespace
