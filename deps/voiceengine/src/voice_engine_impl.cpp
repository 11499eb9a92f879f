/*
 * Owns the engine's lifetime, its channels, the audio device and the thread that sends RTCP
 * reports. Init connects the device buffer to the audio paths, and UpdateDevice then starts or
 * stops each device direction according to what the channels need. Channels live in a map under
 * channels_mutex_, while the audio paths and the process thread work from shared snapshots of it.
 * api_mutex_ covers the device and initialisation, and process_mutex_ covers the process thread's
 * flags.
 */
#include "deps/voiceengine/src/voice_engine_impl.h"

#include <pthread.h>

#include <chrono>
#include <system_error>

#include "deps/voiceengine/include/audio_device_buffer.h"
#include "deps/voiceengine/include/audio_device_generic.h"
#include "deps/voiceengine/include/voe_errors.h"
#include "deps/voiceengine/src/trace.h"
#include "platform/foundation/clock.h"

namespace webrtc {

VoiceEngine* VoiceEngine::Create() { return new voe::VoiceEngineImpl(); }

// Refuses while a sub-interface is held, since those refer to the engine's core. The caller's
// pointer is cleared only on success, so a refused call can be repeated after the releases.
bool VoiceEngine::Delete(VoiceEngine*& voiceEngine) {
  if (!voiceEngine) return false;
  auto* engine = static_cast<voe::VoiceEngineImpl*>(voiceEngine);
  if (engine->AnyInterfaceHeld()) {
    voe::TraceLine(kTraceError, -1, "VoiceEngine::Delete refused: sub-interfaces are still held");
    return false;
  }
  delete engine;
  voiceEngine = nullptr;
  return true;
}

namespace voe {

VoiceEngineImpl::~VoiceEngineImpl() { core_.Terminate(); }

bool VoiceEngineImpl::AnyInterfaceHeld() {
  std::lock_guard lock(interfaces_mutex_);
  // Null entries are skipped, and an interface whose count has dropped to zero does not block
  // deletion.
  for (const auto& entry : interfaces_)
    if (entry && entry->refs() > 0) return true;
  return false;
}

// The audio paths get a function rather than a list, so each call yields the channels current at
// that moment.
EngineCore::EngineCore() : paths_([this] { return Channels(); }) {}

EngineCore::~EngineCore() { Terminate(); }

// Returns -1 so that callers can record the code and leave in one statement. It takes none of the
// core's mutexes itself, so Init and CreateChannel can call it while holding theirs.
int EngineCore::Fail(int code) {
  last_error_ = code;
  TraceLine(kTraceError, -1, "error %d", code);
  return -1;
}

void EngineCore::SetObserver(VoiceEngineObserver* observer) {
  std::lock_guard lock(api_mutex_);
  observer_ = observer;
}

int EngineCore::Init(AudioDeviceModule* external_adm) {
  std::lock_guard lock(api_mutex_);
  if (initialized_) return 0;
  if (external_adm) {
    // An external module is only borrowed: owned_adm_ stays empty, so the resets below and in
    // Terminate do not destroy it.
    adm_ = external_adm;
  } else {
    auto device = CreatePlatformAudioDevice(0);
    if (!device) return Fail(VE_AUDIO_DEVICE_MODULE_ERROR);
    owned_adm_ = std::make_unique<AudioDeviceModule>(std::move(device));
    adm_ = owned_adm_.get();
  }
  adm_->buffer().RegisterAudioCallback(&paths_);
  if (adm_->device().Init() != 0) {
    adm_->buffer().RegisterAudioCallback(nullptr);
    owned_adm_.reset();
    adm_ = nullptr;
    return Fail(VE_AUDIO_DEVICE_MODULE_ERROR);
  }
  {
    std::lock_guard process_lock(process_mutex_);
    // A previous Terminate left this true; without the reset a new process thread would exit at
    // once.
    process_stop_ = false;
  }
  try {
    process_thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "voe_process");
      RunProcessThread();
    });
  } catch (const std::system_error&) {
    // std::thread throws when no thread can be created. The device and callback are undone in
    // reverse order, leaving Init free to be called again.
    adm_->device().Terminate();
    adm_->buffer().RegisterAudioCallback(nullptr);
    owned_adm_.reset();
    adm_ = nullptr;
    return Fail(VE_NOT_INITED);
  }
  initialized_ = true;
  TraceLine(kTraceStateInfo, -1, "voice engine initialised");
  return 0;
}

int EngineCore::Terminate() {
  std::map<int, std::shared_ptr<Channel>> channels;
  {
    std::lock_guard lock(channels_mutex_);
    // Emptied under the lock but shut down outside it, because Shutdown stops a socket thread and
    // should not hold up others asking for channels. This happens even before Init; a repeated
    // call finds no channels and returns 0 below.
    channels.swap(channels_);
    RebuildChannelListLocked();
  }
  for (auto& [id, channel] : channels) channel->Shutdown();
  channels.clear();
  std::lock_guard lock(api_mutex_);
  if (!initialized_) return 0;
  // Joined before adm_ is dropped. RunProcessThread does not take api_mutex_, so waiting for it
  // under that lock does not block its loop.
  StopProcessThread();
  AudioDeviceGeneric& device = adm_->device();
  if (device.Playing()) device.StopPlayout();
  if (device.Recording()) device.StopRecording();
  device.Terminate();
  adm_->buffer().RegisterAudioCallback(nullptr);
  owned_adm_.reset();
  adm_ = nullptr;
  paths_.mic_recorder().Stop();
  initialized_ = false;
  return 0;
}

int EngineCore::CreateChannel() {
  if (!initialized_) return Fail(VE_NOT_INITED);
  std::lock_guard lock(channels_mutex_);
  if (static_cast<int>(channels_.size()) >= kMaxChannels) return Fail(VE_MAX_CHANNELS_REACHED);
  while (channels_.count(next_id_)) next_id_ = (next_id_ + 1) % 1000;
  const int id = next_id_;
  // Moves on even if the channel is soon deleted, so an id is not reused at once: after 4 is
  // created and deleted the next is 5, and 999 wraps to 0. Ids still in use are skipped above.
  next_id_ = (next_id_ + 1) % 1000;
  channels_[id] = std::make_shared<Channel>(id);
  RebuildChannelListLocked();
  return id;
}

int EngineCore::DeleteChannel(int id) {
  std::shared_ptr<Channel> channel;
  {
    std::lock_guard lock(channels_mutex_);
    auto it = channels_.find(id);
    if (it == channels_.end()) return Fail(VE_CHANNEL_NOT_VALID);
    channel = it->second;
    channels_.erase(it);
    RebuildChannelListLocked();
  }
  channel->Shutdown();
  // The channel has left the list by now, so if it was the last one playing or sending, that
  // device direction stops.
  UpdateDevice();
  return 0;
}

std::shared_ptr<Channel> EngineCore::GetChannel(int id) {
  std::lock_guard lock(channels_mutex_);
  auto it = channels_.find(id);
  return it == channels_.end() ? nullptr : it->second;
}

// Call with channels_mutex_ held after every change to channels_. It builds a new list instead of
// editing the old one, so a thread iterating an earlier snapshot is undisturbed and its channels
// stay alive.
void EngineCore::RebuildChannelListLocked() {
  auto list = std::make_shared<ChannelList>();
  list->reserve(channels_.size());
  for (const auto& [id, channel] : channels_) list->push_back(channel);
  channel_list_ = std::move(list);
}

std::shared_ptr<const ChannelList> EngineCore::Channels() {
  std::lock_guard lock(channels_mutex_);
  return channel_list_;
}

// Call after a change in what plays, sends or records. It compares the need with the device's
// state, so repeated calls change nothing. A start failure is reported through last_error_ and the
// observer, not a return value.
void EngineCore::UpdateDevice() {
  WakeProcessThread();  // a channel may have started or stopped reporting
  // A microphone recording keeps capture running even when no channel sends.
  bool need_playout = false, need_recording = paths_.mic_recorder().recording();
  const auto channels = Channels();  // held for the loop: the list may be replaced meanwhile
  for (const auto& channel : *channels) {
    need_playout = need_playout || channel->playing();
    need_recording = need_recording || channel->sending();
  }
  std::lock_guard lock(api_mutex_);
  if (!initialized_) return;
  AudioDeviceGeneric& device = adm_->device();
  bool failed = false;
  // StartPlayout is skipped when InitPlayout fails, and a playout failure still lets recording be
  // tried below.
  if (need_playout && !device.Playing()) failed |= device.InitPlayout() != 0 || device.StartPlayout() != 0;
  if (!need_playout && device.Playing()) device.StopPlayout();
  if (need_recording && !device.Recording()) failed |= device.InitRecording() != 0 || device.StartRecording() != 0;
  if (!need_recording && device.Recording()) device.StopRecording();
  if (failed) {
    last_error_ = VE_AUDIO_DEVICE_MODULE_ERROR;
    TraceLine(kTraceError, -1, "the audio device did not start");
    if (observer_) observer_->CallbackOnError(-1, VE_AUDIO_DEVICE_MODULE_ERROR);
  }
}

void EngineCore::RunProcessThread() {
  // Sleeps until the next report is due, and for good while no channel reports: the switches
  // that start reports (WakeProcessThread) wake it. A virtual clock may jump at any time, so on
  // it the thread looks in every kVirtualClockLookMs while reports run.
  constexpr int64_t kShortestWaitMs = 10, kVirtualClockLookMs = 10;
  std::unique_lock lock(process_mutex_);
  while (!process_stop_) {
    // Cleared before the channels are examined, so a wake-up during the pass sets it again and the
    // wait below returns at once instead of losing it.
    process_work_ = false;
    lock.unlock();
    const int64_t now = platform::clock_now_ms();
    int64_t next = -1;
    const auto channels = Channels();
    for (const auto& channel : *channels) {
      const int64_t due = channel->ProcessRtcp(now);
      // Keeps the earliest due time; -1 means no channel reports. Due times of 5200 and 5050 give
      // 5050.
      if (due >= 0) next = next < 0 ? due : std::min(next, due);
    }
    lock.lock();
    const auto woken = [this] { return process_stop_ || process_work_; };
    if (next < 0) {
      process_wake_.wait(lock, woken);
    } else {
      // The floor prevents a busy loop when a report is due now or overdue: at now 5000, a due
      // time of 5003 waits 10 ms and 5050 waits 50 ms.
      const int64_t wait_ms =
          platform::clock_is_virtual() ? kVirtualClockLookMs : std::max(kShortestWaitMs, next - now);
      process_wake_.wait_for(lock, std::chrono::milliseconds(wait_ms), woken);
    }
  }
}

void EngineCore::WakeProcessThread() {
  {
    std::lock_guard lock(process_mutex_);
    process_work_ = true;
  }
  process_wake_.notify_all();
}

void EngineCore::StopProcessThread() {
  {
    std::lock_guard lock(process_mutex_);
    process_stop_ = true;
  }
  process_wake_.notify_all();
  // Joinable is false if no thread was started or it was already joined, so a repeated stop does
  // nothing here.
  if (process_thread_.joinable()) process_thread_.join();
}

}  // namespace voe
}  // namespace webrtc
