#pragma once
// What both kinds of in-call tests need: the account values of a logged-in user, user defaults
// and the bundle's resources of their own, the virtual sound hardware, and the in-call screen
// opened over a screen that counts its appearances, as the dial pad opens it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/account_values.h"
#include "app/bridge/SipEngineManager.h"
#include "app/callPhoneVC.h"
#include "platform/audio/music_player.h"
#include "platform/audio/system_sound.h"
#include "platform/audio/virtual_audio_hardware.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/window.h"
#include "testing/support/peer_process.h"

// The dial pad's place: it hears when the in-call screen covers and uncovers it.
class OpenerScreen : public ui::ViewController {
 public:
  void view_will_appear(bool) override { ++appeared; }
  void view_will_disappear(bool) override { ++disappeared; }
  int appeared = 0;
  int disappeared = 0;
};

class CallScreenHarness {
 public:
  // The account that logs in, and the SIP server the screen registers with.
  void set_up(const std::string& user, const std::string& password, const std::string& server, int port) {
    ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    platform::UserDefaults::reset_standard();
    platform::Settings& settings = platform::Settings::shared();
    settings.set("bundle.resourcePath", std::string(SOFTPHONE_SOURCE_DIR) + "/app/resources");
    settings.set("sipServerAddress", server);
    settings.set("sipServerPort", std::to_string(port));
    gUserName = user;
    gPassword = password;
    gTouchuan = "0";
    gServerMode = 0;
    gSound = true;
    gRecentsChanged = false;
    gCallViewShown = false;
    platform::audio::ResetPlayedSystemSounds();
    platform::audio::MusicPlayer::application().set_volume(0.8f);
    ui::reset_screen_for_testing();
    opener = std::make_shared<OpenerScreen>();
    ui::key_window().set_root_view_controller(opener);
    opener->appeared = 0;
  }
  void tear_down() {
    screen.reset();
    ui::reset_screen_for_testing();
    platform::audio::MusicPlayer::application().set_volume(1.0f);
    for (const char* key : {"bundle.resourcePath", "sipServerAddress", "sipServerPort"})
      platform::Settings::shared().remove(key);
    platform::UserDefaults::reset_standard();
    ::unsetenv("XDG_CONFIG_HOME");
  }

  // As the dial pad does it: a new screen, presented, made both delegates.
  std::shared_ptr<callPhoneVC> open(const std::string& tel, const std::string& telname, bool created_entry) {
    screen = std::make_shared<callPhoneVC>();
    screen->tel = tel;
    screen->telname = telname;
    screen->createdRecentCallEntry = created_entry;
    opener->present(screen, true);
    SipEngineManager::instance().setCallDelegate(screen);
    SipEngineManager::instance().setRegistrationDelegate(screen);
    return screen;
  }
  bool shown() const { return screen && opener->presented() == screen.get(); }
  // Taps the shown view with this text (a button's title); false when none can be tapped.
  bool tap_text(const std::string& text) {
    ui::View* found = screen ? ui::find_text(screen->view(), text) : nullptr;
    return found && ui::tap(*found);
  }
  ui::Button* button_titled(const std::string& title) {
    return screen ? dynamic_cast<ui::Button*>(ui::find_text(screen->view(), title)) : nullptr;
  }

  testing_support::TempDir dir{"in-call"};
  std::shared_ptr<OpenerScreen> opener;
  std::shared_ptr<callPhoneVC> screen;
};
