// A small host of the engine: brings it up listening for SIP on 127.0.0.1's UDP port, iterates
// it every 0.1 s for a while (answering whatever probes come), then shuts it down.
//   engine_probe PORT SECONDS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "SipEngine/api/SipEngine.h"
#include "SipEngine/api/SipEngineStateObserverAdapter.h"
#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/network_utils.h"

namespace {

const char* state_name(int state) {
  switch (state) {
    case SipEngineInitialising: return "initialising";
    case SipEngineReady: return "ready";
    case SipEngineFailed: return "failed";
    case SipEngineTerminated: return "terminated";
    default: return "?";
  }
}

class PrintingObserver : public SipEngineStateObserverAdapter {
 public:
  void OnSipEngineState(int state) override { std::printf("engine state: %s\n", state_name(state)); }
  void OnLog(int level, const char* text) override {
    // The signalling lines tell the story; debug lines would drown it.
    if (level >= 2 && (std::strstr(text, "sip event") || std::strstr(text, "Network state") ||
                       std::strstr(text, "other_request")))
      std::printf("  log: %s%s", text, text[0] && text[std::strlen(text) - 1] == '\n' ? "" : "\n");
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PORT SECONDS\n", argv[0]);
    return 2;
  }
  int port = std::atoi(argv[1]);
  int seconds = std::atoi(argv[2]);
  // Contacts and Via carry the loopback address: nothing of the demo leaves this machine.
  route_probe_set_addresses("127.0.0.1", "::1");
  PrintingObserver observer;
  SipEngine* engine = CreateSipEngine();
  engine->RegisterStateObserver(&observer);
  engine->EnableLog(1);
  if (engine->Init() != 0) return 1;
  engine->SetUserAgent("Kavoro", "iOS");
  SipTransports ports;
  ports.udp = port;
  core_set_sip_transports(static_cast<SipEngineImpl*>(engine)->core(), &ports);
  // On loopback the route probe finds no network: bring it up by hand.
  engine->SetNetworkReachable(1);
  std::printf("listening on udp port %d for %d s\n", port, seconds);
  std::fflush(stdout);
  for (int tick = 0; tick < seconds * 10; ++tick) {
    engine->Iterate();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  engine->Terminate();
  DeleteSipEngine(engine);
  return 0;
}
