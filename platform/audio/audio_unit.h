#pragma once
// The voice-processing I/O unit: capture (element 1) and playout (element 0) over the process's
// sound hardware, with the input and render callbacks of the platform audio toolkit.
//
//   AudioComponent c = AudioComponentFindNext(nullptr, &description);
//   AudioComponentInstanceNew(c, &unit);
//   AudioUnitSetProperty(unit, ...);   // enable I/O, formats, callbacks
//   AudioUnitInitialize(unit);         // opens the hardware
//   AudioOutputUnitStart(unit);        // cycles run: input callback, then render callback
//   AudioOutputUnitStop(unit); AudioUnitUninitialize(unit); AudioComponentInstanceDispose(unit);
#include <cstdint>
#include <string>

#include "platform/audio/audio_types.h"

struct OpaqueAudioComponent;
struct OpaqueAudioComponentInstance;
using AudioComponent = OpaqueAudioComponent*;
using AudioComponentInstance = OpaqueAudioComponentInstance*;
using AudioUnit = AudioComponentInstance;
using AudioUnitPropertyID = uint32_t;
using AudioUnitScope = uint32_t;
using AudioUnitElement = uint32_t;

struct AudioComponentDescription {
  uint32_t componentType;
  uint32_t componentSubType;
  uint32_t componentManufacturer;
  uint32_t componentFlags;
  uint32_t componentFlagsMask;
};

constexpr uint32_t kAudioUnitType_Output = FourCharCode("auou");
constexpr uint32_t kAudioUnitSubType_VoiceProcessingIO = FourCharCode("vpio");
constexpr uint32_t kAudioUnitManufacturer_Apple = FourCharCode("appl");

constexpr AudioUnitScope kAudioUnitScope_Global = 0;
constexpr AudioUnitScope kAudioUnitScope_Input = 1;
constexpr AudioUnitScope kAudioUnitScope_Output = 2;

constexpr AudioUnitPropertyID kAudioUnitProperty_StreamFormat = 8;             // AudioStreamBasicDescription
constexpr AudioUnitPropertyID kAudioUnitProperty_Latency = 12;                 // double, seconds
constexpr AudioUnitPropertyID kAudioUnitProperty_SetRenderCallback = 23;       // AURenderCallbackStruct
constexpr AudioUnitPropertyID kAudioUnitProperty_RenderQuality = 26;           // uint32_t, 0..127
constexpr AudioUnitPropertyID kAudioUnitProperty_ShouldAllocateBuffer = 51;    // uint32_t
constexpr AudioUnitPropertyID kAudioOutputUnitProperty_EnableIO = 2003;        // uint32_t
constexpr AudioUnitPropertyID kAudioOutputUnitProperty_SetInputCallback = 2005;  // AURenderCallbackStruct
constexpr AudioUnitPropertyID kAUVoiceIOProperty_VoiceProcessingEnableAGC = 2101;  // uint32_t

AudioComponent AudioComponentFindNext(AudioComponent inComponent, const AudioComponentDescription* inDesc);
OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance* outInstance);
OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance);

OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void* inData, uint32_t inDataSize);
OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData, uint32_t* ioDataSize);
OSStatus AudioUnitInitialize(AudioUnit inUnit);
OSStatus AudioUnitUninitialize(AudioUnit inUnit);
OSStatus AudioOutputUnitStart(AudioUnit ci);
OSStatus AudioOutputUnitStop(AudioUnit ci);

// Inside the input callback: copies the captured frames of element 1 into ioData.
OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, uint32_t inOutputBusNumber, uint32_t inNumberFrames,
                         AudioBufferList* ioData);

namespace platform::audio {
// Why the unit's last Initialize or Start failed, from the hardware; empty when nothing failed.
std::string AudioUnitFailureReason(AudioUnit unit);
}  // namespace platform::audio
