// The app program for people on Linux: the app's start-up (AppDelegate: the login screen as the
// window's root, then the engine), shown on a local web page (platform/presenter) whose address
// it prints first. Settings come from the file named by SOFTPHONE_SETTINGS, else the shipped
// values. Calls sound through the desktop's sound server, or, where none answers, a virtual card
// that hears silence and plays nowhere. It runs until SIGINT or SIGTERM, or until the start-up
// ends it on a system too old. The bundle's resources (pictures, the key tone) lie in the folder
// "resources" beside the program, unless the settings name another ("bundle.resourcePath").
//
//   softphone [--open-url URL]
//
// With --open-url the app starts as when another app opens a URL of its scheme into it (the
// wallet payment service's return): the URL goes to the app's open-URL handler once it is up.
// The page also offers the date-range call list, which no menu of the app opens.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/AppDelegate.h"
#include "app/account/selDateVC.h"
#include "app/bridge/SipEngineManager.h"
#include "app/mainViewController.h"
#include "platform/audio/audio_hardware.h"
#include "platform/audio/pulse_audio_hardware.h"
#include "platform/audio/virtual_audio_hardware.h"
#include "platform/foundation/application.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/presenter/presenter.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/window.h"

namespace {

std::atomic<bool> stopping{false};
int exit_status = 0;

void stop(int) { stopping = true; }

// Before the start-up makes the engine, whose calls take the hardware chosen here.
void choose_sound_hardware() {
  if (platform::audio::PulseAudioServerAnswers()) return;
  platform::audio::VirtualAudioHardwareConfig silent;
  silent.real_time = true;
  platform::audio::UseAudioHardware(std::make_shared<platform::audio::VirtualAudioHardware>(silent));
  std::printf("softphone: no sound server answers; calls carry silence\n");
}

void find_bundle_resources() {
  platform::Settings& settings = platform::Settings::shared();
  if (!settings.get("bundle.resourcePath").empty()) return;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) settings.set("bundle.resourcePath", (program.parent_path() / "resources").string());
}

// Over the tab in front, while the main interface is on the screen (logged in).
void open_date_range_list() {
  const auto tabs = mainViewController::sharedManager();
  const ui::ViewController* root = ui::key_window().root_view_controller();
  if (!tabs || !root || (root != tabs.get() && root->presented() != tabs.get())) return;
  if (auto* nav = dynamic_cast<ui::NavigationController*>(tabs->selected())) selDateVC::openOn(*nav);
}

// The URL of "--open-url URL"; none without options. False for anything else.
bool read_options(int argc, char** argv, std::optional<std::string>& open_url) {
  if (argc == 1) return true;
  if (argc == 3 && std::string(argv[1]) == "--open-url") {
    open_url = argv[2];
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> open_url;
  if (!read_options(argc, argv, open_url)) {
    std::fprintf(stderr, "usage: softphone [--open-url URL]\n");
    return 2;
  }
  std::signal(SIGINT, stop);
  std::signal(SIGTERM, stop);
  std::signal(SIGPIPE, SIG_IGN);
  find_bundle_resources();
  choose_sound_hardware();

  platform::presenter::Presenter presenter;
  presenter.add_shortcut("按日期查询通话", open_date_range_list);
  if (!presenter.start()) {
    std::fprintf(stderr, "softphone: no local port for the page\n");
    return 1;
  }
  std::printf("softphone: open %s in a browser\n", presenter.address().c_str());
  std::fflush(stdout);

  AppDelegate delegate([](int status) {
    exit_status = status;
    stopping = true;
  });
  delegate.application_didFinishLaunchingWithOptions();
  if (open_url && !stopping) platform::Application::shared().handle_open_url(*open_url);

  while (!stopping) platform::RunLoop::main().run_until([] { return stopping.load(); }, 3600);
  presenter.stop();
  // The engine lives as long as the app; its SIP stack's worker ends with it, before the exit.
  SipEngineManager::instance().Terminate();
  // A contacts import may still be writing the database: the first login screen's, or the one a
  // logout brought.
  for (const auto& login : {delegate.loginVC, LoginVC::sharedManager()})
    if (login) login->contactsImport().wait();
  return exit_status;
}
