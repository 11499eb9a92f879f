// VoEFile: raw recordings of the microphone and of a channel's playout, and WAV conversion.
#include "deps/voiceengine/include/voe_file.h"
#include "deps/voiceengine/src/voice_engine_impl.h"

namespace webrtc {
namespace voe {
namespace {

// Starts and stops recorders and reports file errors as engine errors. The microphone recorder
// belongs to the shared audio paths, and running it can by itself keep the capture device on, so
// both microphone calls end in UpdateDevice. A playout recorder belongs to its channel and has no
// say in whether the device runs.
class VoEFileImpl : public VoEFile, public InterfaceRef {
 public:
  explicit VoEFileImpl(EngineCore& core) : core_(core) {}
  int Release() override { return ReleaseRef(); }

  int StartRecordingMicrophone(const char* fileNameUTF8, CodecInst* compression, int maxSizeBytes) override {
    const int check = CheckArguments(fileNameUTF8, compression);
    if (check != 0) return core_.Fail(check);
    if (!core_.paths().mic_recorder().Start(fileNameUTF8, maxSizeBytes)) return core_.Fail(VE_BAD_FILE);
    // Must follow Start, since UpdateDevice asks the recorder whether it is recording; this opens
    // capture even when no channel is sending.
    core_.UpdateDevice();
    return 0;
  }
  int StopRecordingMicrophone() override {
    core_.paths().mic_recorder().Stop();
    core_.UpdateDevice();
    return 0;
  }
  int StartRecordingPlayout(int channel, const char* fileNameUTF8, CodecInst* compression, int maxSizeBytes) override {
    const int check = CheckArguments(fileNameUTF8, compression);
    if (check != 0) return core_.Fail(check);
    return core_.WithChannel(channel, [&](Channel& c) {
      // The lambda returns the bare code and leaves the reporting to WithChannel, unlike the
      // microphone path, which calls Fail itself.
      return c.playout_recorder().Start(fileNameUTF8, maxSizeBytes) ? 0 : VE_BAD_FILE;
    });
  }
  int StopRecordingPlayout(int channel) override {
    return core_.WithChannel(channel, [](Channel& c) {
      c.playout_recorder().Stop();
      return 0;
    });
  }
  int ConvertPCMToWAV(const char* fileNameInUTF8, const char* fileNameOutUTF8) override {
    // Building a std::string from a null pointer is undefined, so nulls are turned away before
    // Convert makes its list.
    if (!fileNameInUTF8 || !fileNameOutUTF8) return core_.Fail(VE_BAD_FILE);
    return Convert({fileNameInUTF8}, fileNameOutUTF8);
  }
  int ConvertPCMToWAV(const char* fileNameIn1UTF8, const char* fileNameIn2UTF8, const char* fileNameOutUTF8) override {
    if (!fileNameIn1UTF8 || !fileNameIn2UTF8 || !fileNameOutUTF8) return core_.Fail(VE_BAD_FILE);
    return Convert({fileNameIn1UTF8, fileNameIn2UTF8}, fileNameOutUTF8);
  }

 private:
  static int CheckArguments(const char* path, const CodecInst* compression) {
    // The path is tested first, so an empty path together with a compression codec yields
    // VE_BAD_FILE.
    if (!path || !*path) return VE_BAD_FILE;
    return compression ? VE_FUNC_NOT_SUPPORTED : 0;
  }
  int Convert(const std::vector<std::string>& inputs, const char* output) {
    int error = 0;
    return ConvertPcmFilesToWav(inputs, output, error) == 0 ? 0 : core_.Fail(error);
  }

  EngineCore& core_;
};

}  // namespace
}  // namespace voe

VoEFile* VoEFile::GetInterface(VoiceEngine* voiceEngine) {
  return voe::AcquireInterface<voe::VoEFileImpl>(voiceEngine, voe::kFileSlot);
}

}  // namespace webrtc
