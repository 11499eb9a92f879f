// sipcall: a command-line host of the engine. It registers an account, calls a number or answers
// incoming calls, sends DTMF, holds, resumes and hangs up at the given times, prints one line per
// engine event, plays a WAV file as the microphone and records what is heard when asked (or
// echoes what is heard), and exits 0 when the flow it was asked for completed (the usage text
// lists the other statuses).
//
//   SIPCALL_PASSWORD=... sipcall --server 127.0.0.1:5070 --user 1001 --call 1002 --dtmf 12#
//       --hold-after 1 --resume-after 2 --hangup-after 3 --play tone.wav --record heard.wav
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "SipEngine/api/SipEngine.h"
#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/api/SipEngineLocalAddress.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/call_operations.h"
#include "SipEngine/core/network_utils.h"
#include "call_flow.h"
#include "echo_sound_device.h"
#include "sipcall_options.h"
#include "wav_sound_device.h"

namespace {

constexpr auto kIterateInterval = std::chrono::milliseconds(100);  // as the app pumps the engine
// The BYE of the last call may still be on its way: its retransmissions end with the engine.
constexpr auto kByeAnswerWait = std::chrono::seconds(4);

CallCore* core_of(SipEngine* engine) { return static_cast<SipEngineImpl*>(engine)->core(); }

// The preferred codec first, then every other codec in the engine's order.
void prefer_codec(SipEngine* engine, const std::string& preferred) {
  if (preferred.empty()) return;
  std::string names = preferred;
  CodecDescription codec{};
  for (int i = 0; engine->GetAudioCodec(i, codec, 0) == 0; ++i)
    if (preferred != codec.name) names += std::string(",") + codec.name;
  engine->SetAudioCodecs(names.c_str());
}

void use_sip_port(SipEngine* engine, int port) {
  if (port == 0) {
    engine->SetSipTransport(SipTransportUdp);
    return;
  }
  SipTransports ports;
  ports.udp = port;
  core_set_sip_transports(core_of(engine), &ports);
}

// Pinned: the engine keeps to the address asked for (route probe, Contact and Via, the SIP and RTP
// sockets). Otherwise the core's own check finds the address and follows it when the network
// changes.
bool use_local_address(SipEngine* engine, const SipcallOptions& options) {
  return options.local.empty() || SipEngineUseLocalAddress(engine, options.local.c_str()) == 0;
}

void use_scrambling(SipEngine* engine, const SipcallOptions& options) {
  if (options.scramble == "account") engine->SetAccountEncryption(1);
  if (options.scramble == "key") {
    engine->SetEncryption(1, 1);
    engine->SetEncryptionKey(options.key.c_str(), static_cast<int>(options.key.size()));
  }
}

void use_ice(SipEngine* engine, const SipcallOptions& options) {
  if (!options.ice) return;
  engine->EnableIce(1, options.turn.empty() ? 0 : 1);
  if (!options.stun.empty()) engine->SetStunServer(options.stun.c_str());
  if (!options.turn.empty())
    engine->SetTurnServer(options.turn_user.c_str(), options.turn_password.c_str(), options.turn.c_str(), 0);
}

void wait_for_bye_answer(SipEngine* engine) {
  const auto deadline = std::chrono::steady_clock::now() + kByeAnswerWait;
  while (core_calls_closing(core_of(engine)) && std::chrono::steady_clock::now() < deadline) {
    engine->Iterate();
    std::this_thread::sleep_for(kIterateInterval);
  }
}

int run(SipEngine* engine, CallFlow* flow, SipcallOptions* options) {
  if (engine->Init() != 0) return kExitFailed;
  engine->SetUserAgent("Kavoro", "iOS");
  engine->SetDtmfMode(DtmfSipInfo);
  prefer_codec(engine, options->codec);
  use_sip_port(engine, options->sip_port);
  if (!use_local_address(engine, *options)) {
    std::printf("failed: local address %s refused\n", options->local.c_str());
    return kExitUsage;
  }
  use_scrambling(engine, *options);
  use_ice(engine, *options);
  const int registered = engine->SipRegister(options->user.c_str(), options->password.c_str(), "", options->server.c_str());
  options->password.assign(options->password.size(), '\0');
  if (registered != 0) {
    std::printf("failed: could not register: the account was refused (code %d)\n", registered);
    return kExitNotRegistered;
  }
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(options->timeout_s);
  while (!flow->finished()) {
    engine->Iterate();
    const auto now = std::chrono::steady_clock::now();
    flow->tick(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
    if (now > deadline) flow->time_out();
    std::this_thread::sleep_for(kIterateInterval);
  }
  wait_for_bye_answer(engine);
  return flow->result();
}

}  // namespace

int main(int argc, char** argv) {
  SipcallOptions options;
  if (!sipcall_parse_options(argc, argv, &options)) {
    sipcall_usage(argv[0]);
    return kExitUsage;
  }
  if (!options.route_probe.empty()) route_probe_set_addresses(options.route_probe.c_str(), nullptr);
  if (options.echo) sipcall_use_echo_device();
  else sipcall_use_wav_device(options.play_wav, options.record_wav);
  SipEngine* engine = CreateSipEngine();
  CallFlow flow(engine, options);
  engine->RegisterStateObserver(&flow);
  engine->EnableLog(options.verbose ? 1 : 0);
  const int result = run(engine, &flow, &options);
  engine->Terminate();
  DeleteSipEngine(engine);
  return result;
}
