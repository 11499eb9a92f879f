#pragma once
// The process-wide audio sample rate: the media engine sets it from the send codec, the audio
// device reads it when it builds its unit.
namespace webrtc {

constexpr int kDefaultSharedAudioSampleRate = 16000;

int SharedAudioSampleRate();
void SetSharedAudioSampleRate(int hz);

}  // namespace webrtc
