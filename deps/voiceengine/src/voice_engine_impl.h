#pragma once
// The engine object behind VoiceEngine: the state every sub-interface shares (EngineCore) and
// the reference-counted sub-interface objects.
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "deps/voiceengine/include/audio_device_module.h"
#include "deps/voiceengine/include/voe_base.h"
#include "deps/voiceengine/include/voe_errors.h"
#include "deps/voiceengine/src/audio_paths.h"
#include "deps/voiceengine/src/channel.h"

namespace webrtc::voe {

class EngineCore {
 public:
  EngineCore();
  ~EngineCore();

  // Records the error and returns -1; Result passes 0 through.
  int Fail(int code);
  int Result(int code) { return code == 0 ? 0 : Fail(code); }
  int last_error() const { return last_error_; }

  int Init(AudioDeviceModule* external_adm);
  int Terminate();
  bool initialized() const { return initialized_; }
  void SetObserver(VoiceEngineObserver* observer);

  int CreateChannel();
  int DeleteChannel(int id);
  std::shared_ptr<Channel> GetChannel(int id);
  // The current channels; the list is shared and rebuilt only when channels come and go.
  std::shared_ptr<const ChannelList> Channels();
  // Runs f on the channel and reports its VE_ code; -1 with VE_CHANNEL_NOT_VALID when none.
  template <class F>
  int WithChannel(int id, F&& f) {
    auto channel = GetChannel(id);
    if (!channel) return Fail(VE_CHANNEL_NOT_VALID);
    return Result(f(*channel));
  }

  // Starts or stops device playout and recording to match what channels and recorders need.
  void UpdateDevice();
  // A channel's reports may have started: the process thread looks again.
  void WakeProcessThread();
  AudioPaths& paths() { return paths_; }
  AudioDeviceModule* adm() { return adm_; }

  static constexpr int kMaxChannels = 32;

 private:
  void RunProcessThread();
  void StopProcessThread();

  std::atomic<int> last_error_{0};
  std::mutex api_mutex_;  // serialises Init, Terminate and device control; never taken by audio threads
  std::atomic<bool> initialized_{false};
  VoiceEngineObserver* observer_ = nullptr;
  std::unique_ptr<AudioDeviceModule> owned_adm_;
  AudioDeviceModule* adm_ = nullptr;

  void RebuildChannelListLocked();

  std::mutex channels_mutex_;  // guards channels_, channel_list_ and next_id_; held only briefly
  std::map<int, std::shared_ptr<Channel>> channels_;
  std::shared_ptr<const ChannelList> channel_list_ = std::make_shared<const ChannelList>();
  int next_id_ = 0;

  AudioPaths paths_;

  std::mutex process_mutex_;  // guards process_stop_ and process_work_ for the condition variable
  std::condition_variable process_wake_;
  bool process_stop_ = false;
  bool process_work_ = false;  // woken since the thread's last pass began
  std::thread process_thread_;
};

class InterfaceRef {
 public:
  virtual ~InterfaceRef() = default;
  void AddRef() { ++refs_; }
  int ReleaseRef() {
    int current = refs_.load();
    while (current > 0 && !refs_.compare_exchange_weak(current, current - 1)) {
    }
    return current > 0 ? current - 1 : -1;
  }
  int refs() const { return refs_; }

 private:
  std::atomic<int> refs_{0};
};

enum InterfaceSlot {
  kBaseSlot,
  kCodecSlot,
  kNetworkSlot,
  kRtpRtcpSlot,
  kAudioProcessingSlot,
  kHardwareSlot,
  kVolumeControlSlot,
  kDtmfSlot,
  kEncryptionSlot,
  kFileSlot,
  kExternalMediaSlot,
  kNetEqStatsSlot,
  kVideoSyncSlot,
  kInterfaceCount
};

class VoiceEngineImpl : public VoiceEngine {
 public:
  ~VoiceEngineImpl() override;
  EngineCore& core() { return core_; }
  bool AnyInterfaceHeld();

  template <class Impl>
  Impl* Acquire(InterfaceSlot slot) {
    std::lock_guard lock(interfaces_mutex_);
    auto& entry = interfaces_[slot];
    if (!entry) entry = std::make_unique<Impl>(core_);
    entry->AddRef();
    return static_cast<Impl*>(entry.get());
  }

 private:
  EngineCore core_;
  std::mutex interfaces_mutex_;  // guards interfaces_
  std::unique_ptr<InterfaceRef> interfaces_[kInterfaceCount];
};

template <class Impl>
Impl* AcquireInterface(VoiceEngine* engine, InterfaceSlot slot) {
  return engine ? static_cast<VoiceEngineImpl*>(engine)->Acquire<Impl>(slot) : nullptr;
}

}  // namespace webrtc::voe
