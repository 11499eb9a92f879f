// The app program for people on Linux: the window with the login screen as its root, shown on
// a local web page (platform/presenter) whose address it prints at start. Settings come from
// the file named by SOFTPHONE_SETTINGS, else the shipped values. Calls sound through the
// desktop's sound server, or, where none answers, a virtual card that hears silence and plays
// nowhere. It runs until SIGINT or SIGTERM.
//
//   softphone [--open-url URL]
//
// With --open-url the app starts as when another app opens a URL of its scheme into it (the
// wallet payment service's return): the URL goes to the app's open-URL handler once it is up.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/AppDelegateOpenURL.h"
#include "app/LoginVC.h"
#include "app/account_values.h"
#include "platform/audio/audio_hardware.h"
#include "platform/audio/pulse_audio_hardware.h"
#include "platform/audio/virtual_audio_hardware.h"
#include "platform/foundation/application.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/run_loop.h"
#include "platform/presenter/presenter.h"
#include "platform/uikit/window.h"

namespace {

std::atomic<bool> stopping{false};

void stop(int) { stopping = true; }

void choose_sound_hardware() {
  if (platform::audio::PulseAudioServerAnswers()) return;
  platform::audio::VirtualAudioHardwareConfig silent;
  silent.real_time = true;
  platform::audio::UseAudioHardware(std::make_shared<platform::audio::VirtualAudioHardware>(silent));
  std::printf("softphone: no sound server answers; calls carry silence\n");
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

  choose_sound_hardware();
  gAppVersion = platform::bundle_main().version;
  AppDelegateOpenURL::install();
  ui::key_window().background = ui::Color::white();
  auto login = std::make_shared<LoginVC>();
  ui::key_window().set_root_view_controller(login);

  platform::presenter::Presenter presenter;
  if (!presenter.start()) {
    std::fprintf(stderr, "softphone: no local port for the page\n");
    return 1;
  }
  std::printf("softphone: open %s in a browser\n", presenter.address().c_str());
  std::fflush(stdout);
  if (open_url) platform::Application::shared().handle_open_url(*open_url);

  while (!stopping) platform::RunLoop::main().run_until([] { return stopping.load(); }, 3600);
  presenter.stop();
  // The contacts import may still be writing the database.
  login->contactsImport().wait();
  return 0;
}
