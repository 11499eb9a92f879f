// One engine of a two-engine call test, in its own process (the SIP layer is process-wide): the
// facade with its real media, a virtual sound device playing a WAV file as the microphone and
// recording what is heard, an account at a registrar on 127.0.0.1, and either a call to place or
// a call to answer. The facade's account and call operations are not built yet, so this host
// drives the call core under the facade for those.
//
//   media_call_host --registrar 127.0.0.1:PORT --user U (--call NUMBER | --answer)
//                   --capture IN.wav --render OUT.wav [--codec NAME] [--scramble plain|account|key]
//                   [--talk S] [--hold-at S --resume-at S] [--dtmf-info DIGIT] [--fec]
//                   [--ice [--turn HOST:PORT --turn-user U]] [--data]
// The password comes from MEDIA_HOST_PASSWORD, the key text of key mode from MEDIA_HOST_KEY, the
// TURN password from MEDIA_HOST_TURN_PASSWORD. With --data the calls carry the data stream only.
// Prints, each after "host: ", "registered", "streams", "codec <name>", "mask <byte>", "held",
// "resumed", "dtmf sent", "fec <result>", "dtmf <n>", "media connected <mode>" (the streams'
// path: 1 ICE, 0 plain RTP), "remote fec <0|1>" (whether the audio channel runs with the peer's
// FEC), "ice pair L:P R:P" (component 1's pair), "data connect <mode> <the six values>" (a data
// call's path), "ended"; exits 0 when the call ended as asked, 1 otherwise.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <eXosip2/eXtl.h>

#include "SipEngine/api/SipEngine.h"
#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/api/SipEngineStateObserverAdapter.h"
#include "SipEngine/core/auth_info.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/call_operations.h"
#include "SipEngine/core/network_utils.h"
#include "SipEngine/core/proxy_config.h"
#include "SipEngine/core/sip_call.h"
#include "SipEngine/ice/ice_transport.h"
#include "SipEngine/media/MediaEngine.h"
#include "SipEngine/sal/engine_log.h"
#include "SipEngine/scrambling/scrambling_settings.h"
#include "SipEngine/sipstack/udp_transport.h"
#include "deps/voiceengine/include/audio_device_module.h"
#include "deps/voiceengine/include/virtual_audio_device.h"
#include "platform/foundation/clock.h"
#include "testing/support/ports.h"

namespace {

constexpr int kTickMs = 10;
constexpr int kRegisterLimitMs = 8000;
constexpr int kCallLimitMs = 30000;

// Our lines stand apart from the engine's log lines in the same output.
void say(const std::string& line) {
  std::printf("host: %s\n", line.c_str());
  std::fflush(stdout);
}

struct Options {
  std::map<std::string, std::string> values;
  bool has(const std::string& name) const { return values.count(name) > 0; }
  std::string get(const std::string& name, const std::string& fallback = "") const {
    auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
  }
  double seconds(const std::string& name, double fallback) const {
    return has(name) ? std::atof(get(name).c_str()) : fallback;
  }
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (name.rfind("--", 0) != 0) continue;
    const bool has_value = i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0;
    options.values[name.substr(2)] = has_value ? argv[++i] : "1";
  }
  return options;
}

webrtc::VirtualAudioDeviceConfig device_config;

std::unique_ptr<webrtc::AudioDeviceGeneric> make_device(int32_t) {
  return std::make_unique<webrtc::VirtualAudioDevice>(device_config);
}

class PrintingObserver : public SipEngineStateObserverAdapter {
 public:
  void OnDtmfReceived(int dtmf) override { say("dtmf " + std::to_string(dtmf)); }
  // The streams' path, with the audio channel's FEC and component 1's ICE pair when there is one.
  void OnCallMediaStreamsConnected(int mode) override {
    say("media connected " + std::to_string(mode));
    SipCall* call = core ? core_get_current_call(core) : nullptr;
    ProviderChannel* audio = call ? call->channels[0] : nullptr;
    if (audio) say("remote fec " + std::to_string(audio->remote_fec));
    IcePair pair;
    if (call && call_get_ice_pair(call, 1, &pair))
      say("ice pair " + std::string(pair.local_address) + ":" + std::to_string(pair.local_port) + " " +
          pair.remote_address + ":" + std::to_string(pair.remote_port));
  }
  void OnDataCallConnectInfo(int mode, const char* local_address, int local_port1, int local_port2,
                             const char* remote_address, int remote_port1, int remote_port2) override {
    say("data connect " + std::to_string(mode) + " " + local_address + " " + std::to_string(local_port1) + " " +
        std::to_string(local_port2) + " " + remote_address + " " + std::to_string(remote_port1) + " " +
        std::to_string(remote_port2));
  }
  CallCore* core = nullptr;
};

// Account mode scrambles SIP and RTP with the account's credentials; key mode with the key text.
void apply_scrambling(const Options& options, MediaEngine* media, const std::string& password) {
  const std::string mode = options.get("scramble", "plain");
  if (mode == "account") {
    set_account_encryption_credentials(options.get("user").c_str(), password.c_str());
    set_account_encryption(1);
  } else if (mode == "key") {
    const char* key = std::getenv("MEDIA_HOST_KEY");
    set_encryption_key(key, key ? static_cast<int>(std::string(key).size()) : 0);
    set_sip_key_encryption(1);
    set_rtp_key_encryption(1);
  }
  media->SetEncryptionStatus(mode != "plain");
}

void apply_ice(const Options& options, CallCore* core) {
  if (!options.has("ice")) return;
  core_set_ice_enabled(core, true);
  if (!options.has("turn")) return;
  const char* password = std::getenv("MEDIA_HOST_TURN_PASSWORD");
  core_set_turn_enabled(core, true);
  core_set_turn_server(core, options.get("turn").c_str());
  core_set_turn_username(core, options.get("turn-user").c_str());
  core_set_turn_password(core, password ? password : "");
}

bool add_account(CallCore* core, const Options& options, const std::string& password) {
  AuthInfo* info = auth_info_new(options.get("user").c_str(), nullptr, password.c_str(), nullptr, nullptr);
  core_add_auth_info(core, info);
  auth_info_destroy(info);
  ProxyConfig* account = proxy_config_new();
  proxy_config_set_identity(account, ("sip:" + options.get("user") + "@127.0.0.1").c_str());
  proxy_config_set_server(account, ("sip:" + options.get("registrar")).c_str());
  proxy_config_set_expires(account, 1800);
  proxy_config_enable_register(account, true);
  if (core_add_proxy_config(core, account) < 0) {
    proxy_config_destroy(account);
    return false;
  }
  core_set_default_proxy(core, account);
  return true;
}

// The first payload of the negotiated audio stream, as "codec <name>", and the RTP mask that
// account mode uses, as "mask <byte>".
void say_codec(SipCall* call) {
  say("mask " + std::to_string(scrambling::rtp_xor_byte()));
  const MediaDescription* media = call ? call->negotiated_media : nullptr;
  const StreamDescription* audio = media ? media_description_find_stream(media, MEDIA_PROTO_RTP_AVP, STREAM_AUDIO) : nullptr;
  const auto* payload = audio && audio->payloads ? static_cast<const PayloadType*>(audio->payloads->data) : nullptr;
  say(std::string("codec ") + (payload && payload->mime_type ? payload->mime_type : "none"));
}

class Host {
 public:
  Host(SipEngine* engine, const Options& options)
      : engine_(engine), core_(static_cast<SipEngineImpl*>(engine)->core()), options_(options) {}

  bool Iterate(const std::function<bool()>& done, int limit_ms) {
    for (int waited = 0; waited < limit_ms; waited += kTickMs) {
      engine_->Iterate();
      if (done()) return true;
      usleep(kTickMs * 1000);
    }
    return false;
  }
  int State() {
    SipCall* call = core_get_current_call(core_);
    return call ? call_get_state(call) : CallEnd;
  }
  // What the audio channel has carried so far, for the test's failure messages.
  void SayStatistics() {
    SipCall* call = core_get_current_call(core_);
    const int channel = call ? call_get_audio_channel_id(call) : -1;
    webrtc::CallStatistics statistics{};
    auto* media = static_cast<SipEngineImpl*>(engine_)->media_engine();
    if (channel < 0 || media->GetRTCPStatistics(channel, statistics) != 0) return;
    say("statistics sent " + std::to_string(statistics.packetsSent) + " received " +
        std::to_string(statistics.packetsReceived));
  }
  // The caller's timeline, in seconds from the streams' start.
  bool RunCaller() {
    if (!core_invite(core_, ("sip:" + options_.get("call") + "@" + options_.get("registrar")).c_str())) return false;
    if (!Iterate([&] { return State() == CallStreamsRunning; }, kCallLimitMs)) return false;
    say("streams");
    say_codec(core_get_current_call(core_));
    const int64_t start = platform::clock_now_ms();
    auto at = [&](double seconds) {
      return Iterate([&] { return platform::clock_now_ms() - start >= seconds * 1000; }, kCallLimitMs);
    };
    if (options_.has("dtmf-info")) {
      at(1);
      core_->use_sip_info = 1;
      send_dtmf(core_, options_.get("dtmf-info")[0]);
      say("dtmf sent");
    }
    if (options_.has("fec")) say("fec " + std::to_string(engine_->SetAudioFEC(1)));
    if (options_.has("hold-at")) {
      at(options_.seconds("hold-at", 0));
      if (pause_call(core_, core_get_current_call(core_)) == 0) say("held");
      at(options_.seconds("resume-at", 0));
      if (resume_call(core_, core_get_current_call(core_)) == 0) say("resumed");
    }
    at(options_.seconds("talk", 4));
    SayStatistics();
    terminate_call(core_, core_get_current_call(core_));
    Iterate([&] { return State() == CallEnd; }, 2000);
    return true;
  }
  bool RunCallee() {
    const bool answered = Iterate(
        [&] {
          SipCall* call = core_get_current_call(core_);
          if (call && call_get_state(call) == CallIncomingReceived) accept_call(core_, call, nullptr);
          return call && call_get_state(call) == CallStreamsRunning;
        },
        kCallLimitMs);
    if (!answered) return false;
    say("streams");
    say_codec(core_get_current_call(core_));
    const int64_t start = platform::clock_now_ms();
    bool reported = false;
    return Iterate(
        [&] {
          if (!reported && platform::clock_now_ms() - start >= 2000 && State() == CallStreamsRunning) {
            SayStatistics();
            reported = true;
          }
          return State() == CallEnd;
        },
        kCallLimitMs);
  }

 private:
  SipEngine* engine_;
  CallCore* core_;
  const Options& options_;
};

int run(const Options& options) {
  const char* password = std::getenv("MEDIA_HOST_PASSWORD");
  if (!password || !options.has("registrar") || !options.has("user")) return 2;
  device_config.capture_wav = options.get("capture");
  device_config.loop_capture = true;
  device_config.render_wav = options.get("render");
  device_config.real_time = true;
  webrtc::SetAudioDeviceFactory(make_device);
  route_probe_set_addresses("127.0.0.1", "::1");
  sipstack_transport_install();
  if (std::getenv("MEDIA_HOST_LOG")) engine_log_set_level_mask(31);

  PrintingObserver observer;
  SipEngine* engine = CreateSipEngine();
  engine->RegisterStateObserver(&observer);
  if (engine->Init() != 0) return 1;
  CallCore* core = static_cast<SipEngineImpl*>(engine)->core();
  observer.core = core;
  if (options.has("data")) core_set_default_media_flags(core, MediaData);
  SipTransports ports;
  ports.udp = testing_support::free_udp_port();
  core_set_sip_transports(core, &ports);
  core_set_network_reachable(core, true);
  // Via and Contact name loopback, not the interface that routes outwards, so answers and calls
  // come back through the relay as well.
  eXtl_udp.tl_masquerade_contact("127.0.0.1", ports.udp);
  if (options.has("codec")) engine->SetAudioCodecs(options.get("codec").c_str());
  apply_scrambling(options, static_cast<SipEngineImpl*>(engine)->media_engine(), password);
  apply_ice(options, core);

  Host host(engine, options);
  bool ok = add_account(core, options, password) &&
            host.Iterate([&] { return proxy_config_is_registered(core->default_account); }, kRegisterLimitMs);
  if (ok) say("registered");
  if (ok) ok = options.has("call") ? host.RunCaller() : host.RunCallee();
  if (ok) say("ended");
  engine->Iterate();
  DeleteSipEngine(engine);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return run(parse(argc, argv)); }
