/*
 * Implements one voice-processing unit as a layer between a client's callbacks and the current
 * sound hardware. Property calls fill in the unit's settings, initializing condenses them into one
 * hardware format and registers the unit as the hardware's client, and starting lets the hardware
 * drive OnInput and OnRender cycle by cycle. Capture is pulled: OnInput announces frames, and the
 * client fetches them with AudioUnitRender before its callback returns. Playout is written
 * straight into the hardware's buffer, padded with silence and scaled by the music volume. The
 * state mutex orders start, stop and teardown, while the cycle path runs without it.
 */
#include "platform/audio/audio_unit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/audio/audio_hardware.h"
#include "platform/audio/audio_session.h"
#include "platform/audio/music_player.h"

struct OpaqueAudioComponent {
  AudioComponentDescription description;
};

namespace {

// The one component there is. Its address serves as the handle, so it must stay a single object
// for the life of the process.
OpaqueAudioComponent g_voice_processing_io{
    {kAudioUnitType_Output, kAudioUnitSubType_VoiceProcessingIO, kAudioUnitManufacturer_Apple, 0, 0}};

constexpr AudioUnitElement kOutputElement = 0;  // speaker
constexpr AudioUnitElement kInputElement = 1;   // microphone

template <typename T>
OSStatus Take(const void* data, uint32_t size, T& out) {
  // The size must match exactly; on a mismatch the setting keeps its former value.
  if (!data || size != sizeof(T)) return kAudio_ParamError;
  memcpy(&out, data, sizeof(T));
  return noErr;
}

template <typename T>
OSStatus Give(const T& value, void* data, uint32_t* size) {
  // A larger buffer than needed is accepted, and the size written back tells the caller how much
  // of it was filled.
  if (!data || !size || *size < sizeof(T)) return kAudio_ParamError;
  memcpy(data, &value, sizeof(T));
  *size = sizeof(T);
  return noErr;
}

// OnRender and AudioUnitRender count two bytes per frame and treat the data as int16_t, so a
// format that passes here must keep that arithmetic true.
bool IsMono16BitPcm(const AudioStreamBasicDescription& format) {
  return format.mFormatID == kAudioFormatLinearPCM && (format.mFormatFlags & kAudioFormatFlagIsSignedInteger) &&
         format.mChannelsPerFrame == 1 && format.mBitsPerChannel == 16 && format.mBytesPerFrame == 2 &&
         format.mSampleRate >= 8000;
}

}  // namespace

// Configuration is written by the owner before AudioUnitInitialize; the hardware's cycle thread
// only reads it once started.
struct OpaqueAudioComponentInstance final : platform::audio::AudioHardwareClient {
  uint32_t enable_input = 0;  // the microphone is off until asked for, as on the platform
  uint32_t enable_output = 1;
  AudioStreamBasicDescription formats[2]{};  // per element: the side the client sees
  uint32_t should_allocate_buffer = 1;
  AURenderCallbackStruct render_callback{};
  AURenderCallbackStruct input_callback{};
  uint32_t agc = 1;
  uint32_t render_quality = 127;

  std::mutex state_mutex;  // guards the members below against start, stop and teardown from other threads
  bool initialized = false;
  // True only while initialized is true as well, so hardware can be used without a further check
  // when this is set.
  bool running = false;
  // Held from a successful initialize until uninitialize, and null otherwise.
  std::shared_ptr<platform::audio::AudioHardware> hardware;
  std::string failure_reason;

  void OnInput(const AudioTimeStamp& time, uint32_t frames) override {
    if (!input_callback.inputProc) return;
    AudioUnitRenderActionFlags flags = 0;
    // The null buffer list tells the client that no samples come with the call; it passes its own
    // buffer to AudioUnitRender to get them.
    input_callback.inputProc(input_callback.inputProcRefCon, &flags, &time, kInputElement, frames, nullptr);
  }

  // Fills the whole buffer whatever the client does, since the hardware plays all of it. With 160
  // frames the client is offered 320 bytes; if it reports 200, those 100 samples are scaled and
  // the last 120 bytes become silence.
  void OnRender(const AudioTimeStamp& time, int16_t* out, uint32_t frames) override {
    const uint32_t bytes = frames * sizeof(int16_t);
    uint32_t filled = 0;
    if (render_callback.inputProc) {
      AudioBufferList list{1, {{1, bytes, out}}};
      AudioUnitRenderActionFlags flags = 0;
      const OSStatus status = render_callback.inputProc(render_callback.inputProcRefCon, &flags, &time,
                                                        kOutputElement, frames, &list);
      const bool silent = status != noErr || (flags & kAudioUnitRenderAction_OutputIsSilence);
      // An error or the silence flag discards what the client wrote. The minimum keeps a reported
      // size above the offered one from making the subtraction below wrap around.
      filled = silent ? 0 : std::min(bytes, list.mBuffers[0].mDataByteSize);
    }
    memset(reinterpret_cast<uint8_t*>(out) + filled, 0, bytes - filled);
    ScaleByMusicVolume(out, filled / sizeof(int16_t));
  }

  static void ScaleByMusicVolume(int16_t* samples, uint32_t count) {
    const float volume = platform::audio::MusicPlayer::application().volume();
    // At full volume the samples pass unchanged. Below it each one is rounded to the nearest
    // integer: at 0.5, 1001 becomes 501. Volume never exceeds 1, so the result always fits in 16
    // bits.
    if (volume >= 1.0f) return;
    for (uint32_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(std::lround(samples[i] * volume));
  }

  // The hardware runs both directions at one rate, and the playout format decides it when output
  // is enabled. Output is on by default, so a client that sets just the microphone's format must
  // also disable output, or the rate is 0 and initializing fails.
  int SampleRate() const {
    const auto& format = enable_output ? formats[kOutputElement] : formats[kInputElement];
    return static_cast<int>(std::lround(format.mSampleRate));
  }
};

AudioComponent AudioComponentFindNext(AudioComponent inComponent, const AudioComponentDescription* inDesc) {
  // A non-null component means the caller is continuing a search; with a single component there is
  // nothing after it, so the null result ends the caller's loop.
  if (inComponent || !inDesc) return nullptr;
  const auto& mine = g_voice_processing_io.description;
  const bool match = inDesc->componentType == mine.componentType && inDesc->componentSubType == mine.componentSubType &&
                     inDesc->componentManufacturer == mine.componentManufacturer;
  return match ? &g_voice_processing_io : nullptr;
}

OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance* outInstance) {
  // The caller owns the new unit and gives it back through AudioComponentInstanceDispose.
  if (inComponent != &g_voice_processing_io || !outInstance) return kAudio_ParamError;
  *outInstance = new OpaqueAudioComponentInstance();
  return noErr;
}

OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance) {
  if (!inInstance) return kAudio_ParamError;
  // The hardware holds a reference to the unit as its client, so it has to be closed before the
  // unit is deleted.
  AudioUnitUninitialize(inInstance);
  delete inInstance;
  return noErr;
}

// One voice unit has one set of each property per element, so the scope adds nothing.
OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope, AudioUnitElement inElement,
                              const void* inData, uint32_t inDataSize) {
  // The element indexes formats, which has two entries, so anything above 1 is turned away here.
  if (!inUnit || inElement > kInputElement) return kAudio_ParamError;
  switch (inID) {
    case kAudioOutputUnitProperty_EnableIO:
      return Take(inData, inDataSize, inElement == kInputElement ? inUnit->enable_input : inUnit->enable_output);
    case kAudioUnitProperty_StreamFormat: {
      // Read into a local first, so that a rejected format leaves the stored one in place.
      AudioStreamBasicDescription format{};
      if (OSStatus status = Take(inData, inDataSize, format); status != noErr) return status;
      if (!IsMono16BitPcm(format)) return kAudioUnitErr_InvalidPropertyValue;
      inUnit->formats[inElement] = format;
      return noErr;
    }
    case kAudioUnitProperty_ShouldAllocateBuffer:
      return Take(inData, inDataSize, inUnit->should_allocate_buffer);
    case kAudioUnitProperty_SetRenderCallback:
      return Take(inData, inDataSize, inUnit->render_callback);
    case kAudioOutputUnitProperty_SetInputCallback:
      return Take(inData, inDataSize, inUnit->input_callback);
    case kAUVoiceIOProperty_VoiceProcessingEnableAGC:
      return Take(inData, inDataSize, inUnit->agc);
    case kAudioUnitProperty_RenderQuality:
      return Take(inData, inDataSize, inUnit->render_quality);
    default:
      return kAudioUnitErr_InvalidProperty;
  }
}

OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope, AudioUnitElement inElement,
                              void* outData, uint32_t* ioDataSize) {
  if (!inUnit || inElement > kInputElement) return kAudio_ParamError;
  switch (inID) {
    case kAudioOutputUnitProperty_EnableIO:
      return Give(inElement == kInputElement ? inUnit->enable_input : inUnit->enable_output, outData, ioDataSize);
    case kAudioUnitProperty_StreamFormat:
      return Give(inUnit->formats[inElement], outData, ioDataSize);
    case kAudioUnitProperty_ShouldAllocateBuffer:
      return Give(inUnit->should_allocate_buffer, outData, ioDataSize);
    case kAUVoiceIOProperty_VoiceProcessingEnableAGC:
      return Give(inUnit->agc, outData, ioDataSize);
    case kAudioUnitProperty_RenderQuality:
      return Give(inUnit->render_quality, outData, ioDataSize);
    case kAudioUnitProperty_Latency:
      // The literal is a double, so the caller must offer room for eight bytes.
      return Give(0.0, outData, ioDataSize);  // the unit adds nothing to the hardware's latency
    default:
      return kAudioUnitErr_InvalidProperty;
  }
}

OSStatus AudioUnitInitialize(AudioUnit inUnit) {
  if (!inUnit) return kAudio_ParamError;
  std::lock_guard lock(inUnit->state_mutex);
  // Initializing twice is harmless, but settings changed in between reach the hardware only after
  // an uninitialize.
  if (inUnit->initialized) return noErr;
  auto hardware = platform::audio::CurrentAudioHardware();
  const platform::audio::AudioHardwareFormat format{inUnit->SampleRate(), inUnit->enable_input != 0,
                                                    inUnit->enable_output != 0};
  // Formats start out zeroed, so a rate of 0 means that the element SampleRate looked at was never
  // given one.
  if (format.sample_rate <= 0) {
    inUnit->failure_reason = "no stream format was set";
    return kAudioUnitErr_InvalidPropertyValue;
  }
  if (hardware->Open(format, *inUnit) != 0) {
    inUnit->failure_reason = hardware->failure_reason();
    return kAudioHardwareUnavailableError;
  }
  // Stored only after Open succeeds, so a failed attempt leaves the unit uninitialized and the
  // call can be repeated.
  inUnit->hardware = std::move(hardware);
  inUnit->initialized = true;
  inUnit->failure_reason.clear();
  return noErr;
}

OSStatus AudioUnitUninitialize(AudioUnit inUnit) {
  if (!inUnit) return kAudio_ParamError;
  std::lock_guard lock(inUnit->state_mutex);
  if (!inUnit->initialized) return noErr;
  // Cycles are stopped before the hardware is closed. The mutex is held meanwhile, which is why
  // the cycle callbacks must not take it: stopping may have to wait for one to finish.
  if (inUnit->running) inUnit->hardware->Stop();
  inUnit->running = false;
  inUnit->hardware->Close();
  inUnit->hardware.reset();
  inUnit->initialized = false;
  return noErr;
}

OSStatus AudioOutputUnitStart(AudioUnit ci) {
  if (!ci) return kAudio_ParamError;
  std::lock_guard lock(ci->state_mutex);
  if (!ci->initialized) return kAudioUnitErr_Uninitialized;
  if (ci->running) return noErr;
  // Checked at each start and not at initialize, so a unit may be set up before the session
  // becomes active.
  if (!platform::audio::AudioSessionIsActive()) {
    ci->failure_reason = "the audio session is not active";
    return kAudioSessionNotActiveError;
  }
  float duration = 0;
  uint32_t size = sizeof duration;
  AudioSessionGetProperty(kAudioSessionProperty_CurrentHardwareIOBufferDuration, &size, &duration);
  // Turns the session's buffer duration into frames per cycle: 0.02 s at 16000 Hz gives 320. The
  // lower bound of 1 matters because hardware that cuts capture into cycles of 0 frames would loop
  // without end.
  const auto frames = static_cast<uint32_t>(std::max(1L, std::lround(duration * ci->SampleRate())));
  if (ci->hardware->Start(frames) != 0) {
    ci->failure_reason = ci->hardware->failure_reason();
    return kAudioHardwareUnavailableError;
  }
  ci->running = true;
  ci->failure_reason.clear();
  return noErr;
}

OSStatus AudioOutputUnitStop(AudioUnit ci) {
  if (!ci) return kAudio_ParamError;
  std::lock_guard lock(ci->state_mutex);
  // The hardware stays open, so the unit can be started again without initializing.
  if (ci->running) ci->hardware->Stop();
  ci->running = false;
  return noErr;
}

OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags*, const AudioTimeStamp* inTimeStamp,
                         uint32_t inOutputBusNumber, uint32_t inNumberFrames, AudioBufferList* ioData) {
  if (!inUnit || !inTimeStamp || !ioData || ioData->mNumberBuffers < 1) return kAudio_ParamError;
  if (inOutputBusNumber != kInputElement || !inUnit->enable_input) return kAudioUnitErr_NoConnection;
  AudioBuffer& buffer = ioData->mBuffers[0];
  const uint32_t bytes = inNumberFrames * sizeof(int16_t);
  // On entry mDataByteSize is the room the client offers: 320 frames need 640 bytes. On success it
  // is set to the bytes actually delivered.
  if (!buffer.mData || buffer.mDataByteSize < bytes) return kAudio_ParamError;
  // Only called from the input callback, so the hardware is held open by the running cycle.
  if (inUnit->hardware->ReadInput(*inTimeStamp, static_cast<int16_t*>(buffer.mData), inNumberFrames) != 0)
    return kAudioUnitErr_CannotDoInCurrentContext;
  buffer.mDataByteSize = bytes;
  return noErr;
}

namespace platform::audio {

std::string AudioUnitFailureReason(AudioUnit unit) {
  if (!unit) return {};
  std::lock_guard lock(unit->state_mutex);
  return unit->failure_reason;
}

}  // namespace platform::audio
