#pragma once
// System sounds by number, as the platform audio toolkit plays them. The desktop has no vibrator:
// every sound asked for is recorded, and the record is what the app and its tests can read.
#include <cstdint>
#include <vector>

using SystemSoundID = uint32_t;
constexpr SystemSoundID kSystemSoundID_Vibrate = 4095;

void AudioServicesPlaySystemSound(SystemSoundID inSystemSoundID);

namespace platform::audio {

// Every sound asked for since the start or the last reset, in order.
std::vector<SystemSoundID> PlayedSystemSounds();
void ResetPlayedSystemSounds();

}  // namespace platform::audio
