#pragma once
// Builds the voice-processing unit as a test host would: both directions, mono 16-bit at one
// rate, with the given input and render callbacks; and reads a cycle's capture inside the input
// callback.
#include <vector>

#include "platform/audio/audio_unit.h"

namespace audio_test {

AudioStreamBasicDescription Mono16BitFormat(double rate);
// Not yet initialised.
AudioUnit MakeTestUnit(double rate, AURenderCallbackStruct input, AURenderCallbackStruct render);
// AudioUnitRender of `frames` captured samples, appended to `out`.
OSStatus RenderCapture(AudioUnit unit, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, uint32_t bus,
                       uint32_t frames, std::vector<int16_t>& out);

}  // namespace audio_test
