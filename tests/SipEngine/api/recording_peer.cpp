// recording_peer: one engine of a recorded two-engine call, run as its own process (the SIP
// layer is process-wide). Its microphone plays a tone file; it answers the first call or places
// one, optionally records it, hangs up after the given talk time and, when it recorded, waits
// for the conversion before it exits. One line per event on stdout, log lines as "log <level>
// <text>".
//
//   recording_peer --sip-port 5062 --tone tone.wav [--call sip:1002@127.0.0.1:5064]
//       [--record <folder> [--order 1] [--stop-recording]] [--talk-ms 3000] [--terminate]
#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "SipEngine/api/SipEngine.h"
#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/api/SipEngineStateObserverAdapter.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/network_utils.h"
#include "deps/voiceengine/include/audio_device_module.h"
#include "deps/voiceengine/include/virtual_audio_device.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kIterateInterval = std::chrono::milliseconds(20);
constexpr auto kRunLimit = std::chrono::seconds(40);

struct Options {
  int sip_port = 0;
  std::string tone;
  std::string call;
  std::string record;
  int order = 0;
  bool stop_recording = false;
  bool terminate = false;  // end the engine, not the call, after the talk time
  int talk_ms = -1;  // -1: the other side hangs up
};

std::string tone_file;

std::unique_ptr<webrtc::AudioDeviceGeneric> tone_device(int32_t) {
  webrtc::VirtualAudioDeviceConfig config;
  config.capture_wav = tone_file;
  config.loop_capture = true;
  config.real_time = true;
  return std::make_unique<webrtc::VirtualAudioDevice>(config);
}

std::mutex print_mutex;  // log lines come from several threads

void print(const std::string& line) {
  std::lock_guard<std::mutex> guard(print_mutex);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool raw_files_left(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  bool left = false;
  while (dirent* entry = readdir(dir))
    if (ends_with(entry->d_name, "_in") || ends_with(entry->d_name, "_out")) left = true;
  closedir(dir);
  return left;
}

class Peer : public SipEngineStateObserverAdapter {
 public:
  Peer(SipEngine* engine, const Options& options) : engine_(engine), options_(options) {}

  // false when the flow did not complete in time.
  bool run() {
    if (!options_.call.empty()) engine_->MakeCallToUri(options_.call.c_str(), 0);
    const auto deadline = Clock::now() + kRunLimit;
    while (!finished()) {
      if (Clock::now() > deadline) return false;
      engine_->Iterate();
      step();
      std::this_thread::sleep_for(kIterateInterval);
    }
    return true;
  }

  void OnNewCall(int direction, const char* peer, int) override {
    print("new_call " + std::to_string(direction) + " " + (peer ? peer : ""));
    if (direction == 1) answer_due_ = true;
  }
  void OnCallStreamsRunning(int) override {
    print("streams_running");
    if (!running_since_) running_since_ = std::make_unique<Clock::time_point>(Clock::now());
  }
  void OnCallEnded() override {
    print("ended");
    ended_ = true;
  }
  void OnCallFailed(int code) override {
    print("call_failed " + std::to_string(code));
    ended_ = true;
  }
  void OnCallReport(CallReport* report) override {
    print(std::string("report record_file=") + report->record_file);
  }
  void OnLog(int level, const char* text) override {
    std::string line = text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    print("log " + std::to_string(level) + " " + line);
    std::lock_guard<std::mutex> guard(log_mutex_);
    if (line.rfind("Convert record file ", 0) == 0) conversion_started_ = true;
    if (line.rfind("Convert record file ", 0) == 0 && line.find(" failed ") != std::string::npos) conversion_failed_ = true;
  }

 private:
  void step() {
    if (answer_due_) {
      answer_due_ = false;
      engine_->AnswerCall(0);
    }
    if (!running_since_ || ended_) return;
    if (!options_.record.empty() && !record_started_) {
      record_started_ = true;
      const int started = engine_->StartRecording(options_.record.c_str(), options_.order);
      // A second start changes nothing: the first recording goes on.
      const int again = engine_->StartRecording((options_.record + "/again").c_str(), 1 - options_.order);
      print("start_recording " + std::to_string(started) + " again " + std::to_string(again) + " recording " +
            std::to_string(engine_->IsRecording()));
    }
    const auto talked = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *running_since_);
    if (options_.talk_ms < 0 || talked.count() < options_.talk_ms || hung_up_) return;
    hung_up_ = true;
    if (options_.stop_recording) {
      const int stopped = engine_->StopRecording(0, 0, 0);
      const int again = engine_->StopRecording(0, 0, 0);
      print("stop_recording " + std::to_string(stopped) + " again " + std::to_string(again) + " recording " +
            std::to_string(engine_->IsRecording()));
    }
    if (options_.terminate) {
      // The conversion this starts must not need the media engine that goes with it.
      print("terminate " + std::to_string(engine_->Terminate()));
      ended_ = true;
      return;
    }
    engine_->TerminateCall();
  }

  bool finished() {
    if (!ended_) return false;
    if (!record_started_) return true;
    std::lock_guard<std::mutex> guard(log_mutex_);
    return conversion_started_ && (conversion_failed_ || !raw_files_left(options_.record));
  }

  SipEngine* engine_;
  const Options options_;
  bool answer_due_ = false;
  std::unique_ptr<Clock::time_point> running_since_;
  bool record_started_ = false;
  bool hung_up_ = false;
  bool ended_ = false;
  std::mutex log_mutex_;  // the conversion logs from its own thread
  bool conversion_started_ = false;
  bool conversion_failed_ = false;
};

bool parse(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--stop-recording" || name == "--terminate") {
      (name == "--terminate" ? options->terminate : options->stop_recording) = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (name == "--sip-port") options->sip_port = std::atoi(value.c_str());
    else if (name == "--tone") options->tone = value;
    else if (name == "--call") options->call = value;
    else if (name == "--record") options->record = value;
    else if (name == "--order") options->order = std::atoi(value.c_str());
    else if (name == "--talk-ms") options->talk_ms = std::atoi(value.c_str());
    else return false;
  }
  return options->sip_port > 0 && !options->tone.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, &options)) {
    std::fprintf(stderr, "usage: %s --sip-port N --tone WAV [--call URI] [--record DIR [--order N] "
                 "[--stop-recording]] [--talk-ms N] [--terminate]\n", argv[0]);
    return 2;
  }
  // Contact, Via and the offered media address are loopback.
  route_probe_set_addresses("127.0.0.1", "::1");
  tone_file = options.tone;
  webrtc::SetAudioDeviceFactory(tone_device);
  SipEngine* engine = CreateSipEngine();
  Peer peer(engine, options);
  engine->RegisterStateObserver(&peer);
  engine->EnableLog(1);
  int result = 1;
  if (engine->Init() == 0) {
    SipTransports ports;
    ports.udp = options.sip_port;
    core_set_sip_transports(static_cast<SipEngineImpl*>(engine)->core(), &ports);
    engine->SetNetworkReachable(1);
    result = peer.run() ? 0 : 1;
  }
  print(result == 0 ? "done" : "timed out");
  engine->Terminate();
  DeleteSipEngine(engine);
  return result;
}
