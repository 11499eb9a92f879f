// The app demo's check: one whole use of the softphone through its page in headless Chromium, as a
// person would. Log in with the demo account, dial the echo number; once the call is connected,
// speech played into the app's microphone must come back through the echo; hang up, and the call
// is among the recent calls with the seconds it lasted. The sound is the private PulseAudio server that
// testing/demo/app.sh starts (PULSE_SERVER): the app hears the monitor of its sink "microphone"
// and plays into its sink "speaker".
//
//   DEMO_PASSWORD=... demo_app_check --page URL --number NUMBER --echo-number NUMBER --work DIR
//
// Prints each step as it passes and keeps a screenshot of the phone after it in DIR (with the
// speech and what came back); exits 0 when all passed, 1 at the first that did not, 2 on bad usage.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "testing/support/browser.h"
#include "testing/support/peer_process.h"
#include "testing/support/sox_measure.h"
#include "testing/support/speech_wav.h"

namespace {

using testing_support::Browser;
using testing_support::wait_until;

constexpr double kEchoDelayS = 1.0;  // the echo host's
constexpr double kQuietDb = -60;     // a silent line, and what comes back of it
constexpr double kHeardDb = -35;     // the echo of speech

struct Options {
  std::string page, number, password, echo_number, work;
};

bool parse(int argc, char** argv, Options* options) {
  std::map<std::string, std::string*> named = {{"--page", &options->page},
                                               {"--number", &options->number},
                                               {"--echo-number", &options->echo_number},
                                               {"--work", &options->work}};
  for (int i = 1; i + 1 < argc; i += 2) {
    const auto found = named.find(argv[i]);
    if (found == named.end()) return false;
    *found->second = argv[i + 1];
  }
  const char* password = std::getenv("DEMO_PASSWORD");
  options->password = password ? password : "";
  for (const auto& [name, value] : named)
    if (value->empty()) return false;
  return argc % 2 == 1 && !options->password.empty();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class Check {
 public:
  explicit Check(const Options& options) : options_(options) {}

  int run() {
    std::filesystem::create_directories(options_.work);
    return step("the page shows the login screen", [&] { return open_page(); }) &&
                   step("logs in as " + options_.number, [&] { return log_in(); }) &&
                   step("dials " + options_.echo_number + " and the call connects", [&] { return dial(); }) &&
                   step("speech into the microphone comes back through the echo", [&] { return hear_echo(); }) &&
                   step("hangs up", [&] { return hang_up(); }) &&
                   step("the call is among the recent calls", [&] { return in_recent_calls(); })
               ? 0
               : 1;
  }

 private:
  bool step(const std::string& what, const std::function<bool()>& action) {
    const bool passed = action();
    const std::string screenshot = options_.work + "/" + std::to_string(++steps_) + (passed ? ".png" : "-failed.png");
    const auto phone = browser_.find_css("#phone", 1);
    if (phone) browser_.screenshot(*phone, screenshot);
    if (passed) {
      std::printf("check: %s\n", what.c_str());
    } else {
      std::printf("check: FAILED: %s%s\n%s\n", what.c_str(), detail_.c_str(),
                  phone ? ("the phone's screen: " + screenshot).c_str() : browser_.log().c_str());
    }
    std::fflush(stdout);
    return passed;
  }

  bool open_page() { return browser_.start() && browser_.open(options_.page) && browser_.find_text("登录", 20); }

  // The saved account record fills in the number; a person types the password.
  bool log_in() {
    return browser_.find_text(options_.number).has_value() && browser_.tap_field("请输入密码") &&
           browser_.type(options_.password) && browser_.tap_text("登录") && browser_.find_text("j10", 20).has_value();
  }

  // The dial pad's keys show their images' names: j1 to j9 the digits, j11 "0", j10 call.
  bool dial() {
    for (char digit : options_.echo_number)
      if (!browser_.tap_text(digit == '0' ? "j11" : std::string("j") + digit)) return false;
    return browser_.tap_text("j10") && browser_.find_text("通话中…", 30).has_value();
  }

  // A quiet second first, then the speech; the echo host plays it back a second later.
  bool hear_echo() {
    const std::string speech = options_.work + "/speech.wav", heard = options_.work + "/heard.wav";
    const double spoken = testing_support::make_speech_wav(speech, "one two three four five", 0);
    if (spoken <= 0) return fail(": espeak-ng made no speech");
    testing_support::PeerProcess recorder;
    const auto start = std::chrono::steady_clock::now();
    if (!recorder.start({"parec", "-d", "speaker.monitor", "--rate=16000", "--channels=1", "--format=s16le",
                         "--file-format=wav", heard},
                        options_.work + "/parec.log"))
      return fail(": parec did not start");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double played_at = seconds_since(start);
    if (testing_support::run_to_completion({"paplay", "-d", "microphone", speech}, options_.work + "/paplay.log",
                                           20000) != 0)
      return fail(": paplay did not play the speech");
    std::this_thread::sleep_for(std::chrono::duration<double>(kEchoDelayS + 1.0));
    recorder.stop();
    const testing_support::Measure before = testing_support::MeasureWav(heard, 0.2, played_at - 0.4);
    const testing_support::Measure echoed =
        testing_support::MeasureWav(heard, played_at + kEchoDelayS + 0.2, spoken - 0.4);
    detail_ = ": heard " + std::to_string(echoed.rms_db) + " dB of the echo, " + std::to_string(before.rms_db) +
              " dB before the speech\n" + echoed.sox_output;
    std::printf("check: heard the echo at %.1f dB, %.1f dB before the speech\n", echoed.rms_db, before.rms_db);
    return before.rms_db < kQuietDb && echoed.rms_db > kHeardDb;
  }

  // The in-call screen closes itself half a second after the call ended.
  bool hang_up() {
    return browser_.tap_text("结束通话") && wait_until([&] { return !browser_.find_text("结束通话", 0); }, 10);
  }

  // The row of the typed number, with the duration of a call whose sound ran.
  bool in_recent_calls() {
    std::string duration;
    const bool listed = wait_until(
        [&] {
          duration = shown_duration();
          return !duration.empty() && duration != "0秒";
        },
        5);
    detail_ = ": a row of " + options_.echo_number + " with \"直拨 键盘拨号\" and a duration; shown: \"" + duration +
              "\"";
    return listed && browser_.find_text(options_.echo_number).has_value() &&
           browser_.find_text("直拨 键盘拨号").has_value();
  }

  // The first text on the page that is a call's duration ("7秒", "1分15秒"); "" when none.
  std::string shown_duration() {
    const auto text = browser_.run_script(R"(
      for (const e of document.querySelectorAll('body *'))
        if (/^(\d+分)?\d+秒$/.test(e.textContent.trim()) && e.children.length === 0 && e.checkVisibility())
          return e.textContent.trim();
      return '';)");
    return text.is_string() ? text.get<std::string>() : "";
  }

  bool fail(const std::string& detail) {
    detail_ = detail;
    return false;
  }

  const Options& options_;
  Browser browser_;
  int steps_ = 0;
  std::string detail_;  // said with a failed step
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, &options)) {
    std::fprintf(stderr, "usage: DEMO_PASSWORD=... %s --page URL --number NUMBER --echo-number NUMBER --work DIR\n",
                 argv[0]);
    return 2;
  }
  return Check(options).run();
}
