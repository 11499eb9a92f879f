// VoEBase: life cycle, channels, the channel's own sockets, start and stop, hold.
#include <cstdio>

#include "deps/voiceengine/include/voe_base.h"
#include "deps/voiceengine/src/voice_engine_impl.h"

namespace webrtc {
namespace voe {
namespace {

// Turns the host's life cycle and channel calls into calls on the shared EngineCore, and holds no
// state of its own beyond that reference. Calls about one channel run as a lambda under
// WithChannel. Starts and stops go through Switch, which afterwards lets the core compare the
// sound device with what the channels now need.
class VoEBaseImpl : public VoEBase, public InterfaceRef {
 public:
  explicit VoEBaseImpl(EngineCore& core) : core_(core) {}
  int Release() override { return ReleaseRef(); }

  int RegisterVoiceEngineObserver(VoiceEngineObserver& observer) override {
    // Only the address is kept, so the observer must outlive its registration. SetObserver takes
    // the same lock that UpdateDevice holds while calling back, so once deregistration returns, no
    // such callback is still running.
    core_.SetObserver(&observer);
    return 0;
  }
  int DeRegisterVoiceEngineObserver() override {
    core_.SetObserver(nullptr);
    return 0;
  }
  int Init(AudioDeviceModule* external_adm) override { return core_.Init(external_adm); }
  int Terminate() override { return core_.Terminate(); }
  int MaxNumOfChannels() override { return EngineCore::kMaxChannels; }
  int CreateChannel() override { return core_.CreateChannel(); }
  int DeleteChannel(int channel) override { return core_.DeleteChannel(channel); }

  int SetLocalReceiver(int channel, int port, int RTCPport, const char* ipAddr, const char* multiCastAddr) override {
    // Null and "" both mean no multicast and pass; a non-empty address is refused before the
    // channel is looked up.
    if (multiCastAddr && *multiCastAddr) return core_.Fail(VE_FUNC_NOT_SUPPORTED);
    return core_.WithChannel(channel, [&](Channel& c) { return c.SetLocalReceiver(port, RTCPport, ipAddr); });
  }
  int GetLocalReceiver(int channel, int& port, int& RTCPport, char ipAddr[64]) override {
    return core_.WithChannel(channel, [&](Channel& c) { return c.GetLocalReceiver(port, RTCPport, ipAddr); });
  }
  int SetSendDestination(int channel, int port, const char* ipAddr, int sourcePort, int RTCPport) override {
    return core_.WithChannel(channel,
                             [&](Channel& c) { return c.SetSendDestination(port, ipAddr, sourcePort, RTCPport); });
  }

  int StartReceive(int channel) override { return Switch(channel, [](Channel& c) { c.SetReceiving(true); return 0; }); }
  int StopReceive(int channel) override { return Switch(channel, [](Channel& c) { c.SetReceiving(false); return 0; }); }
  int StartPlayout(int channel) override { return Switch(channel, [](Channel& c) { c.SetPlaying(true); return 0; }); }
  int StopPlayout(int channel) override { return Switch(channel, [](Channel& c) { c.SetPlaying(false); return 0; }); }
  int StartSend(int channel) override { return Switch(channel, [](Channel& c) { return c.SetSending(true); }); }
  int StopSend(int channel) override { return Switch(channel, [](Channel& c) { return c.SetSending(false); }); }

  int SetOnHoldStatus(int channel, bool enable, OnHoldModes mode) override {
    // The mode is checked even when enable is false, so switching hold off also needs a mode in
    // range.
    if (mode < kHoldSendAndPlay || mode > kHoldPlayOnly) return core_.Fail(VE_INVALID_ARGUMENT);
    return core_.WithChannel(channel, [&](Channel& c) { c.SetHold(enable, mode); return 0; });
  }
  int GetOnHoldStatus(int channel, bool& enabled, OnHoldModes& mode) override {
    return core_.WithChannel(channel, [&](Channel& c) { c.GetHold(enabled, mode); return 0; });
  }

  int GetVersion(char version[1024]) override {
    // The array parameter is really a pointer, so null is possible and the size is not enforced:
    // the caller must supply 1024 bytes. snprintf terminates the text.
    if (!version) return core_.Fail(VE_INVALID_ARGUMENT);
    snprintf(version, 1024, "VoiceEngine 4.1 interfaces (softphone voiceengine)");
    return 0;
  }
  int LastError() override { return core_.last_error(); }

 private:
  // A start or stop that may change what the sound device must do.
  template <class F>
  int Switch(int channel, F&& f) {
    // The channel must change first, because UpdateDevice reads playing() and sending() afresh. A
    // failed change skips the device. Receive switches come through here too, but UpdateDevice
    // does not look at receiving, so by themselves they give it no reason to start or stop
    // anything.
    const int result = core_.WithChannel(channel, f);
    if (result == 0) core_.UpdateDevice();
    return result;
  }

  EngineCore& core_;
};

}  // namespace
}  // namespace voe

VoEBase* VoEBase::GetInterface(VoiceEngine* voiceEngine) {
  return voe::AcquireInterface<voe::VoEBaseImpl>(voiceEngine, voe::kBaseSlot);
}

}  // namespace webrtc
