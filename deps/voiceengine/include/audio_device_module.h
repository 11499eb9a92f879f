#pragma once
// The audio device module: one sound device (an AudioDeviceGeneric) with the buffer that joins
// it to the engine. VoEBase::Init makes one with the process's device factory, or takes the
// host's.
#include <cstdint>
#include <memory>

namespace webrtc {

class AudioDeviceGeneric;
class AudioDeviceBuffer;

constexpr int kAdmMaxDeviceNameSize = 128;
constexpr int kAdmMaxGuidSize = 128;

class AudioDeviceModule {
 public:
  enum AudioLayer { kPlatformDefaultAudio = 0, kDummyAudio = 1 };
  enum WindowsDeviceType { kDefaultCommunicationDevice = -1, kDefaultDevice = -2 };
  enum BufferType { kFixedBufferSize = 0, kAdaptiveBufferSize = 1 };

  // Takes the device and attaches the module's buffer to it.
  explicit AudioDeviceModule(std::unique_ptr<AudioDeviceGeneric> device);
  ~AudioDeviceModule();
  AudioDeviceModule(const AudioDeviceModule&) = delete;
  AudioDeviceModule& operator=(const AudioDeviceModule&) = delete;

  AudioDeviceGeneric& device() { return *device_; }
  AudioDeviceBuffer& buffer() { return *buffer_; }

 private:
  std::unique_ptr<AudioDeviceBuffer> buffer_;
  std::unique_ptr<AudioDeviceGeneric> device_;
};

// Makes the sound device of a new engine (id: the engine's instance id). Hosts with a real
// device register theirs before VoEBase::Init; without one the engine uses a real-time virtual
// device that captures silence and discards its playout.
using AudioDeviceFactory = std::unique_ptr<AudioDeviceGeneric> (*)(int32_t id);
void SetAudioDeviceFactory(AudioDeviceFactory factory);
std::unique_ptr<AudioDeviceGeneric> CreatePlatformAudioDevice(int32_t id);

}  // namespace webrtc
