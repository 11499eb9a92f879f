// VoEHardware: device choice is fixed in this build (VE_FUNC_NOT_SUPPORTED); the loudspeaker
// route reaches the device.
#include "deps/voiceengine/include/audio_device_generic.h"
#include "deps/voiceengine/include/voe_hardware.h"
#include "deps/voiceengine/src/voice_engine_impl.h"

namespace webrtc {
namespace voe {
namespace {

// Answers device enumeration and selection with an error and leaves their output arguments
// unwritten, so callers must look at the result before using them. The loudspeaker calls are the
// ones that reach the AudioDeviceGeneric behind the core's audio device module.
class VoEHardwareImpl : public VoEHardware, public InterfaceRef {
 public:
  explicit VoEHardwareImpl(EngineCore& core) : core_(core) {}
  int Release() override { return ReleaseRef(); }

  int GetNumOfPlayoutDevices(int&) override { return NotSupported(); }
  int GetNumOfRecordingDevices(int&) override { return NotSupported(); }
  int GetRecordingDeviceName(int, char*, char*) override { return NotSupported(); }
  int GetPlayoutDeviceName(int, char*, char*) override { return NotSupported(); }
  int GetPlayoutDeviceStatus(bool&) override { return NotSupported(); }
  int GetRecordingDeviceStatus(bool&) override { return NotSupported(); }
  int SetPlayoutDevice(int) override { return NotSupported(); }
  int SetRecordingDevice(int, StereoChannel) override { return NotSupported(); }

  int SetLoudspeakerStatus(bool enable) override {
    // This test has to come first: the core's module pointer is null after Terminate or a failed
    // Init, and the next line dereferences it.
    if (!core_.initialized()) return core_.Fail(VE_NOT_INITED);
    // The device's own error value is dropped; any nonzero answer becomes
    // VE_AUDIO_DEVICE_MODULE_ERROR.
    return core_.adm()->device().SetLoudspeakerStatus(enable) == 0 ? 0 : core_.Fail(VE_AUDIO_DEVICE_MODULE_ERROR);
  }
  int GetLoudspeakerStatus(bool& enabled) override {
    if (!core_.initialized()) return core_.Fail(VE_NOT_INITED);
    return core_.adm()->device().GetLoudspeakerStatus(enabled) == 0 ? 0 : core_.Fail(VE_AUDIO_DEVICE_MODULE_ERROR);
  }

 private:
  int NotSupported() { return core_.Fail(VE_FUNC_NOT_SUPPORTED); }
  EngineCore& core_;
};

}  // namespace
}  // namespace voe

VoEHardware* VoEHardware::GetInterface(VoiceEngine* voiceEngine) {
  return voe::AcquireInterface<voe::VoEHardwareImpl>(voiceEngine, voe::kHardwareSlot);
}

}  // namespace webrtc
