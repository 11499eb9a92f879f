#pragma once
// The app's only door to the call engine. One process-wide object makes and configures the one
// engine, pumps it every 0.1 s on the main run loop, owns the observer the engine reports to, and
// holds, weakly, the two delegates through which the screen in a call hears the events. Screens
// ask for the engine each time they use it and never keep it. Main thread only.
//
//   SipEngineManager::instance().Init();        // at start-up, then
//   SipEngineManager::instance().LoadConfig();
//   SipEngineManager::instance().getSipEngine()->SipRegisterWithPort(...);
//
// Settings: "engine.localAddress", for loopback tests and the demo only (the engine then uses that
// one address; as shipped it is empty and the engine follows the phone's network by itself), and
// "engine.reachabilityProbeAddress" (the address whose reachability is watched).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "SipEngine/api/SipEngine.h"
#include "app/bridge/SipEngineUIDelegates.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/reachability.h"

class SipEventObserver;

class SipEngineManager {
 public:
  // How the bridge makes its engine; tests put a recording double in its place.
  struct EngineFactory {
    std::function<SipEngine*()> create;
    std::function<void(SipEngine*&)> destroy;
    std::function<int(SipEngine*, const char*)> useLocalAddress;
  };
  static EngineFactory realEngine();

  static SipEngineManager& instance();
  ~SipEngineManager();
  SipEngineManager(const SipEngineManager&) = delete;
  SipEngineManager& operator=(const SipEngineManager&) = delete;

  // Makes and configures the engine once; later calls change nothing but connectivity.
  void Init();
  // Selects UDP on a random port once, until ForceReloadConfig.
  void LoadConfig();
  SipEngine* getSipEngine() const { return theSipEngine; }
  // The pump: one engine iteration, once the engine exists.
  void handleTimer();

  std::shared_ptr<SipEngineUICallDelegate> callDelegate() const { return callDelegate_.lock(); }
  void setCallDelegate(std::weak_ptr<SipEngineUICallDelegate> delegate) { callDelegate_ = std::move(delegate); }
  std::shared_ptr<SipEngineUIRegistrationDelegate> registrationDelegate() const { return registrationDelegate_.lock(); }
  void setRegistrationDelegate(std::weak_ptr<SipEngineUIRegistrationDelegate> delegate) {
    registrationDelegate_ = std::move(delegate);
  }

  // The incoming-call notification, 1 s ahead: type 0 audio, 1 video; the content is not used.
  static void doScheduleNotification(const std::string& callerId, int type, const std::string& content);
  void setProxyReachability();

  // Offered; nothing in the app calls them.
  void Terminate();
  void ForceReloadConfig();
  void RefreshSipRegister();
  void enterBackgroundMode();
  void becomeActive();
  bool NetworkIsReachable() const { return false; }
  void SetLoudspeakerStatus(bool on);
  void TerminateCall();
  void MuteMic(bool muted);
  void updateCall(bool video);
  void startVideoChannel(int channel);
  void swapCamera(int camera);
  void stopVideoChannel();
  void setOrientation(int) {}

  int connectivity() const { return connectivity_; }
  // Tests: the next Init makes its engine this way (Terminate first to replace one).
  void setEngineFactory(EngineFactory factory) { factory_ = std::move(factory); }

 private:
  SipEngineManager();
  void configureEngine();

  std::optional<platform::net::Reachability> proxyReachability;
  platform::RunLoop::TimerId mIterateTimer = 0;
  std::weak_ptr<SipEngineUICallDelegate> callDelegate_;
  std::weak_ptr<SipEngineUIRegistrationDelegate> registrationDelegate_;
  std::unique_ptr<SipEventObserver> theEventObserver;
  SipEngine* theSipEngine = nullptr;
  bool first_run_ = false;
  int connectivity_ = 0;
  EngineFactory factory_;
};
