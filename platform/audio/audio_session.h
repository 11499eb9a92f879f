#pragma once
// The process's one audio session: category, route override, preferred hardware sample rate and
// I/O buffer duration, and interruptions. The session stands in front of the process's sound
// hardware (audio_hardware.h): it answers the hardware's latencies and hands it the route.
//
//   AudioSessionInitialize(nullptr, nullptr, listener, data);
//   AudioSessionSetActive(true);
//   AudioSessionSetProperty(kAudioSessionProperty_AudioCategory, sizeof category, &category);
#include <cstdint>

#include "platform/audio/audio_types.h"

using AudioSessionPropertyID = uint32_t;
using AudioSessionInterruptionListener = void (*)(void* inClientData, uint32_t inInterruptionState);

enum : uint32_t {
  kAudioSessionEndInterruption = 0,
  kAudioSessionBeginInterruption = 1,
};

// uint32_t values
constexpr AudioSessionPropertyID kAudioSessionProperty_AudioCategory = FourCharCode("acat");
constexpr AudioSessionPropertyID kAudioSessionProperty_OverrideAudioRoute = FourCharCode("ovrd");
// double (seconds are float)
constexpr AudioSessionPropertyID kAudioSessionProperty_PreferredHardwareSampleRate = FourCharCode("hwsr");
constexpr AudioSessionPropertyID kAudioSessionProperty_CurrentHardwareSampleRate = FourCharCode("chsr");
// float, seconds
constexpr AudioSessionPropertyID kAudioSessionProperty_PreferredHardwareIOBufferDuration = FourCharCode("iobd");
constexpr AudioSessionPropertyID kAudioSessionProperty_CurrentHardwareIOBufferDuration = FourCharCode("chbd");
constexpr AudioSessionPropertyID kAudioSessionProperty_CurrentHardwareInputLatency = FourCharCode("cilt");
constexpr AudioSessionPropertyID kAudioSessionProperty_CurrentHardwareOutputLatency = FourCharCode("colt");

constexpr uint32_t kAudioSessionCategory_SoloAmbientSound = FourCharCode("solo");
constexpr uint32_t kAudioSessionCategory_PlayAndRecord = FourCharCode("plar");
constexpr uint32_t kAudioSessionOverrideAudioRoute_None = 0;
constexpr uint32_t kAudioSessionOverrideAudioRoute_Speaker = FourCharCode("spkr");

// The run loop arguments are accepted for the familiar shape and ignored: the listener runs on the
// thread that reports the interruption. Initialising again replaces the listener.
OSStatus AudioSessionInitialize(void* inRunLoop, void* inRunLoopMode, AudioSessionInterruptionListener inListener,
                                void* inClientData);
OSStatus AudioSessionSetActive(bool active);
OSStatus AudioSessionSetProperty(AudioSessionPropertyID inID, uint32_t inDataSize, const void* inData);
OSStatus AudioSessionGetProperty(AudioSessionPropertyID inID, uint32_t* ioDataSize, void* outData);

namespace platform::audio {

// Drops the listener if it still belongs to this client, so no interruption reaches a client
// that is gone.
void AudioSessionRemoveInterruptionListener(void* clientData);

// Reports an interruption (another call took the sound, or it gave it back) to the listener, on
// the calling thread. A begun interruption deactivates the session until it ends.
void AudioSessionPostInterruption(uint32_t state);

bool AudioSessionIsActive();

// Back to the state of a fresh process (tests).
void AudioSessionReset();

}  // namespace platform::audio
