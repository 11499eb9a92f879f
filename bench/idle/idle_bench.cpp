// What a registered phone costs while it waits for a call, and during one: an engine registered
// at kamailio on 127.0.0.1, pumped every 0.1 s as the app pumps it, first with no call, then in
// a call with a sipcall that answers. Prints CPU and wake-ups per thread and the process's PSS.
// Aim (printed, never asserted): idle under 1 ms of CPU per second and under 15 wake-ups per
// second beyond the pump's 10.
//
//   idle_bench [--seconds N] [--device phone|engine]
// phone: the phone's sound device over a silent real-time virtual sound card (as the app runs);
// engine: the voice engine's own device, as sipcall without --play runs.
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <eXosip2/eXtl.h>

#include "SipEngine/api/SipEngine.h"
#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/audio/audio_device_iphone.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/network_utils.h"
#include "platform/audio/audio_hardware.h"
#include "platform/audio/virtual_audio_hardware.h"
#include "testing/support/kamailio.h"
#include "testing/support/ports.h"
#include "tests/SipEngine/api/event_recorder.h"
#include "testing/support/sipcall_process.h"
#include "thread_figures.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPumpInterval = std::chrono::milliseconds(100);
constexpr double kPumpWakeupsPerSecond = 10;

struct Options {
  int seconds = 20;
  bool phone_device = true;
};

bool parse(int argc, char** argv, Options* options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--seconds") {
      options->seconds = std::atoi(value.c_str());
    } else if (name == "--device" && (value == "phone" || value == "engine")) {
      options->phone_device = value == "phone";
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && options->seconds > 0;
}

class PumpedEngine {
 public:
  PumpedEngine() : engine_(CreateSipEngine()) {
    engine_->RegisterStateObserver(&observer_);
  }
  ~PumpedEngine() {
    engine_->Terminate();
    DeleteSipEngine(engine_);
  }

  bool start() {
    if (engine_->Init() != 0) return false;
    engine_->SetAudioCodecs("G729,iLBC,GSM,PCMU,PCMA,G722,telephone-event");
    engine_->SetDtmfMode(DtmfSipInfo);
    SipTransports ports;
    ports.udp = testing_support::free_udp_port();
    core_set_sip_transports(static_cast<SipEngineImpl*>(engine_)->core(), &ports);
    engine_->SetNetworkReachable(1);
    eXtl_udp.tl_masquerade_contact("127.0.0.1", ports.udp);
    return true;
  }
  SipEngine* operator->() { return engine_; }

  // Pumps every 0.1 s until the event is seen or the time is up.
  bool pump_until(const std::string& event, int timeout_s) {
    const auto end = Clock::now() + std::chrono::seconds(timeout_s);
    while (Clock::now() < end) {
      pump_once();
      if (observer_.saw(event)) return true;
    }
    return false;
  }
  void pump_for(double seconds) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) pump_once();
  }
  const EventRecorder& observer() const { return observer_; }

 private:
  void pump_once() {
    engine_->Iterate();
    next_ = std::max(next_ + kPumpInterval, Clock::now() - kPumpInterval);
    std::this_thread::sleep_until(next_);
  }

  SipEngine* engine_;
  EventRecorder observer_;
  Clock::time_point next_ = Clock::now();
};

// Runs `seconds` of pumping and prints what every thread cost meanwhile.
void measure(PumpedEngine& engine, const char* title, int seconds) {
  engine.pump_for(1);  // let start-up work settle
  const auto before = idle_bench::sample_threads();
  const uint64_t cpu_before = idle_bench::process_cpu_ns();
  const auto start = Clock::now();
  engine.pump_for(seconds);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const uint64_t cpu = idle_bench::process_cpu_ns() - cpu_before;
  idle_bench::print_period(title, before, idle_bench::sample_threads(), cpu, elapsed, kPumpWakeupsPerSecond);
}

int run(const Options& options) {
  testing_support::Kamailio kamailio;
  if (!kamailio.start()) {
    std::fprintf(stderr, "kamailio did not start:\n%s\n", kamailio.log().c_str());
    return 1;
  }
  testing_support::SipcallProcess callee;
  if (callee.start("callee", "pw1002", {"--server", kamailio.address(), "--user", "1002", "--answer"}) < 0 ||
      !callee.wait_line("registration 2 200", 8000)) {
    std::fprintf(stderr, "the callee did not register:\n%s\n", callee.log().c_str());
    return 1;
  }
  PumpedEngine engine;
  if (!engine.start() ||
      engine->SipRegisterWithPort("1001", "pw1001", "", "127.0.0.1", kamailio.port()) != 0 ||
      !engine.pump_until("registration 2 200", 10)) {
    std::fprintf(stderr, "the engine did not register: %s\n", engine.observer().sequence({"registration"}).c_str());
    return 1;
  }
  std::printf("device: %s\n", options.phone_device ? "the phone's, on a silent real-time virtual sound card"
                                                   : "the voice engine's own");
  measure(engine, "registered, no call", options.seconds);
  if (engine->MakeCall("1002", 0) != 0 || !engine.pump_until("streams_running 0", 10)) {
    std::fprintf(stderr, "the call did not connect:\n%s\n", callee.log().c_str());
    return 1;
  }
  measure(engine, "in a call", options.seconds);
  engine->TerminateCall();
  engine.pump_until("ended", 5);
  std::printf("\naim: registered with no call, under 1 ms of CPU per second and under 15 wake-ups per second "
              "beyond the pump's %.0f\n", kPumpWakeupsPerSecond);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, &options)) {
    std::fprintf(stderr, "usage: %s [--seconds N] [--device phone|engine]\n", argv[0]);
    return 2;
  }
  pthread_setname_np(pthread_self(), "pump");
  route_probe_set_addresses("127.0.0.1", "::1");
  if (options.phone_device) {
    platform::audio::VirtualAudioHardwareConfig card;
    card.real_time = true;
    platform::audio::UseAudioHardware(std::make_shared<platform::audio::VirtualAudioHardware>(card));
    webrtc::UseAudioDeviceIPhone();
  }
  const int result = run(options);
  platform::audio::UseAudioHardware(nullptr);
  return result;
}
