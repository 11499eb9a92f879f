/*
 * Creates the call engine, configures it and drives it from the main run loop. Init makes the
 * engine and its observer and starts a repeating timer, whose ticks let the engine work;
 * LoadConfig then picks the transport. Events come back through the observer, which looks up the
 * weakly held delegates here. Terminate takes engine, timer and observer down, after which Init
 * can build them anew.
 */
#include "app/bridge/SipEngineManager.h"

#include <csignal>
#include <thread>

#include "SipEngine/api/SipEngineLocalAddress.h"
#include "SipEngine/api/SipEngineSoundDevice.h"
#include "app/bridge/SipEventObserver.h"
#include "platform/foundation/application.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/settings.h"

namespace {

constexpr double kPumpInterval = 0.1;
constexpr const char* kAudioCodecs = "G729,iLBC,GSM,PCMU,PCMA,G722,telephone-event";
constexpr int kAudioOnly = 1;
constexpr int kFullVolume = 255;
// With the 100 ms sleep in each round, about 4 s of waiting at most.
constexpr int kBackgroundRegisterRounds = 40;
constexpr double kKeepAliveTimeout = 600;

std::string setting(const char* key, const char* fallback = "") {
  return platform::Settings::shared().get(key, fallback);
}

// The bundle has no string table: every text is its own key.
std::string localized(const std::string& key) { return key; }

// The format's "%@" filled with the value.
std::string filled(const std::string& format, const std::string& value) {
  // Only the first "%@" is filled; a format without one comes back unchanged.
  const size_t at = format.find("%@");
  if (at == std::string::npos) return format;
  std::string text = format.substr(0, at);
  text += value;
  text += format.substr(at + 2);
  return text;
}

}  // namespace

SipEngineManager::EngineFactory SipEngineManager::realEngine() {
  return {CreateSipEngine, [](SipEngine*& engine) { DeleteSipEngine(engine); }, SipEngineUseLocalAddress};
}

SipEngineManager& SipEngineManager::instance() {
  // Made at the first call and kept until the process ends, which keeps valid the reference that
  // the observer's posted tasks hold.
  static SipEngineManager manager;
  return manager;
}

SipEngineManager::SipEngineManager() : factory_(realEngine()) {}

// Defined here, where SipEventObserver is a complete type: the header only declares it, and the
// unique_ptr needs the whole type to delete it.
SipEngineManager::~SipEngineManager() = default;

void SipEngineManager::Init() {
  connectivity_ = 2;
  // A write to a socket the peer closed must not end the app.
  std::signal(SIGPIPE, SIG_IGN);
  if (theSipEngine) return;
  SipEngineUsePhoneSoundDevice();
  theSipEngine = factory_.create();
  // Must exist before configureEngine, which hands its address to the engine.
  if (!theEventObserver) theEventObserver = std::make_unique<SipEventObserver>(*this);
  configureEngine();
  first_run_ = true;
  // Delegates set before the engine is made are dropped here, so a screen has to register after
  // this.
  callDelegate_.reset();
  registrationDelegate_.reset();
}

void SipEngineManager::configureEngine() {
  SipEngine* engine = theSipEngine;
  // Registered before the engine's own Init, so that events from then on have somewhere to go.
  engine->RegisterStateObserver(theEventObserver.get());
  engine->EnableLog(1);
  engine->Init();
  engine->SetAudioCodecs(kAudioCodecs);
  setProxyReachability();
  // The id is kept for Terminate to cancel. Each tick goes through handleTimer, which looks at the
  // current engine pointer.
  mIterateTimer = platform::RunLoop::main().add_timer(kPumpInterval, true, [this] { handleTimer(); });
  engine->SetDefaultMediaFlags(kAudioOnly);
  engine->SetEchoCancellation(0);
  engine->SetAutoGainControl(0);
  engine->SetNoiseSuppression(0, 2);
  engine->EnableSrtp(0);
  engine->SetAudioFEC(0);
  engine->SetSpeakerVolume(kFullVolume);
  engine->SetMicVolume(kFullVolume);
  engine->SetDtmfMode(DtmfSipInfo);
  engine->SetUserAgent("Kavoro", "iOS");
  // Only loopback tests and the demo pin the address; otherwise the engine keeps checking it.
  const std::string local = setting("engine.localAddress");
  if (!local.empty()) factory_.useLocalAddress(engine, local.c_str());
}

void SipEngineManager::LoadConfig() {
  if (!first_run_) return;
  theSipEngine->SetSipTransport(SipTransportUdp);
  theSipEngine->SetLoudspeakerStatus(0);
  first_run_ = false;
}

void SipEngineManager::handleTimer() {
  if (theSipEngine) theSipEngine->Iterate();
}

void SipEngineManager::doScheduleNotification(const std::string& callerId, int type, const std::string&) {
  platform::Application& app = platform::Application::shared();
  // Whatever is still scheduled goes first, so only the latest call has a notification.
  if (!app.scheduled_local_notifications().empty()) app.cancel_all_local_notifications();
  platform::LocalNotification notification;
  notification.fire_wall_seconds = platform::clock_wall_seconds() + 1;
  if (type == 1) {
    notification.alert_body = filled(localized("Incoming Video Call %@"), callerId);
    notification.alert_action = localized("Answer");
  } else if (type == 0) {
    // The inner call leaves "Incoming Call %@" and the outer one puts the caller in: "1001" gives
    // "Incoming Call 1001".
    notification.alert_body = filled(filled("%@ %@", localized("Incoming Call")), callerId);
    notification.alert_action = localized("Answer");
  }
  notification.has_action = true;
  notification.user_info = {{"type", std::to_string(type)}, {"from", callerId}};
  app.schedule_local_notification(std::move(notification));
}

// Watched only: nothing reacts to its changes.
void SipEngineManager::setProxyReachability() {
  // Assigning replaces the former watch, so a repeated call starts a fresh one.
  proxyReachability = platform::net::Reachability::for_host(setting("engine.reachabilityProbeAddress", "8.8.8.8"));
}

void SipEngineManager::Terminate() {
  // The pump stops before the engine is taken down.
  platform::RunLoop::main().cancel(mIterateTimer);
  mIterateTimer = 0;
  if (theSipEngine) {
    theSipEngine->Terminate();
    // The engine was given the observer's plain address, so it must let go of it before the
    // observer is deleted. Coming after the engine's Terminate, this still lets events raised by
    // that call through.
    theSipEngine->DeRegisterStateObserver();
    theEventObserver.reset();
    factory_.destroy(theSipEngine);
    // The null is what the other methods test and what lets Init make a new engine.
    theSipEngine = nullptr;
  }
  proxyReachability.reset();
}

// Needs an engine: with first_run_ set, LoadConfig uses the pointer without a check.
void SipEngineManager::ForceReloadConfig() {
  first_run_ = true;
  LoadConfig();
}

void SipEngineManager::RefreshSipRegister() {
  if (theSipEngine) theSipEngine->RefreshSipRegister();
}

// The keep-alive test connection to a private address is left out: it told the service nothing.
void SipEngineManager::enterBackgroundMode() {
  if (!theSipEngine) return;
  theSipEngine->RefreshSipRegister();
  // The loop holds the main thread, so the pump's timer cannot tick; the engine is iterated by
  // hand until it is registered or the rounds run out.
  for (int round = 0; round < kBackgroundRegisterRounds && !theSipEngine->IsSipRegistered(); ++round) {
    theSipEngine->Iterate();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  platform::Application::shared().set_keep_alive_timeout(kKeepAliveTimeout, [this] {
    // Checked again because the handler runs later, when Terminate may have removed the engine.
    if (!theSipEngine) return;
    theSipEngine->RefreshSipRegister();
    theSipEngine->Iterate();
  });
  if (connectivity_ == 2) setProxyReachability();
}

void SipEngineManager::becomeActive() {
  // With no watch, as after Terminate, none is started; one that reports no network is replaced.
  if (proxyReachability && proxyReachability->current_status() == platform::net::NetworkStatus::NotReachable)
    setProxyReachability();
  RefreshSipRegister();
}

void SipEngineManager::SetLoudspeakerStatus(bool on) {
  // The engine takes its flags as 1 or 0. Without an engine the call does nothing, and the same
  // holds for the methods below.
  if (theSipEngine) theSipEngine->SetLoudspeakerStatus(on ? 1 : 0);
}

void SipEngineManager::TerminateCall() {
  if (theSipEngine) theSipEngine->TerminateCall();
}

void SipEngineManager::MuteMic(bool muted) {
  if (theSipEngine) theSipEngine->MuteMic(muted ? 1 : 0);
}

void SipEngineManager::updateCall(bool video) {
  if (theSipEngine) theSipEngine->UpdateCall(video ? 1 : 0);
}

void SipEngineManager::startVideoChannel(int channel) {
  if (theSipEngine) theSipEngine->StartVideoChannel(channel, 0, 0);
}

void SipEngineManager::swapCamera(int camera) {
  if (theSipEngine) theSipEngine->SwapCamera(camera);
}

void SipEngineManager::stopVideoChannel() {
  if (theSipEngine) theSipEngine->StopVideoChannel();
}
