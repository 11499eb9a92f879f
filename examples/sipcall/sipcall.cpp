// sipcall: a command-line host of the engine. It registers an account, calls a number or answers
// the first incoming call, sends DTMF, holds, resumes and hangs up at the given times, prints one
// line per engine event, plays a WAV file as the microphone and records what is heard when asked,
// and exits 0 when the flow it was asked for completed.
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
#include "call_flow.h"
#include "sipcall_options.h"
#include "wav_sound_device.h"

namespace {

constexpr auto kIterateInterval = std::chrono::milliseconds(100);  // as the app pumps the engine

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
  core_set_sip_transports(static_cast<SipEngineImpl*>(engine)->core(), &ports);
}

void use_scrambling(SipEngine* engine, const SipcallOptions& options) {
  if (options.scramble == "account") engine->SetAccountEncryption(1);
  if (options.scramble == "key") {
    engine->SetEncryption(1, 1);
    engine->SetEncryptionKey(options.key.c_str(), static_cast<int>(options.key.size()));
  }
}

int run(SipEngine* engine, CallFlow* flow, SipcallOptions* options) {
  if (engine->Init() != 0) return 1;
  engine->SetUserAgent("Kavoro", "iOS");
  engine->SetDtmfMode(DtmfSipInfo);
  prefer_codec(engine, options->codec);
  use_sip_port(engine, options->sip_port);
  if (SipEngineUseLocalAddress(engine, options->local.c_str()) != 0) {
    std::printf("failed: local address %s refused\n", options->local.c_str());
    return 1;
  }
  use_scrambling(engine, *options);
  const int registered = engine->SipRegister(options->user.c_str(), options->password.c_str(), "", options->server.c_str());
  options->password.assign(options->password.size(), '\0');
  if (registered != 0) {
    std::printf("failed: register refused code %d\n", registered);
    return 1;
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
  return flow->result();
}

}  // namespace

int main(int argc, char** argv) {
  SipcallOptions options;
  if (!sipcall_parse_options(argc, argv, &options)) {
    sipcall_usage(argv[0]);
    return 2;
  }
  sipcall_use_wav_device(options.play_wav, options.record_wav);
  SipEngine* engine = CreateSipEngine();
  CallFlow flow(engine, options);
  engine->RegisterStateObserver(&flow);
  engine->EnableLog(options.verbose ? 1 : 0);
  const int result = run(engine, &flow, &options);
  engine->Terminate();
  DeleteSipEngine(engine);
  return result;
}
