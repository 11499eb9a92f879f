/*
 * Builds a voice-processing unit for two-way mono 16-bit audio through property calls, and pulls a
 * cycle's capture out of it when an input callback passes its arguments on to RenderCapture.
 */
#include "tests/platform/audio/test_unit.h"

namespace audio_test {

// One frame per packet and 2 bytes for each, as a single 16-bit channel needs.
AudioStreamBasicDescription Mono16BitFormat(double rate) {
  return {rate, kAudioFormatLinearPCM, kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked, 2, 1, 2, 1, 16, 0};
}

AudioUnit MakeTestUnit(double rate, AURenderCallbackStruct input, AURenderCallbackStruct render) {
  const AudioComponentDescription description{kAudioUnitType_Output, kAudioUnitSubType_VoiceProcessingIO,
                                              kAudioUnitManufacturer_Apple, 0, 0};
  AudioUnit unit = nullptr;
  if (AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &description), &unit) != noErr) return nullptr;
  const auto format = Mono16BitFormat(rate);
  const uint32_t on = 1;
  // Bus 1 is capture and bus 0 playout. The side that faces the app is the output scope for
  // capture and the input scope for playout, so the two formats go there.
  AudioUnitSetProperty(unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, &on, sizeof on);
  AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 1, &format, sizeof format);
  AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format, sizeof format);
  AudioUnitSetProperty(unit, kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global, 1, &input, sizeof input);
  AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &render, sizeof render);
  return unit;
}

// On failure out is left as it was; on success it grows by exactly frames samples.
OSStatus RenderCapture(AudioUnit unit, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, uint32_t bus,
                       uint32_t frames, std::vector<int16_t>& out) {
  std::vector<int16_t> samples(frames);
  AudioBufferList list{1, {{1, frames * 2, samples.data()}}};
  const OSStatus status = AudioUnitRender(unit, flags, time, bus, frames, &list);
  if (status == noErr) out.insert(out.end(), samples.begin(), samples.end());
  return status;
}

}  // namespace audio_test
