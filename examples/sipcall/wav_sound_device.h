#pragma once
// sipcall's sound device: without hardware, the microphone plays a WAV file (looped, so that a
// short file lasts the call) and what is heard goes to a WAV file.
#include <string>

// Installs the device for engines created after this call; with both paths empty the engine
// keeps its own silent device.
void sipcall_use_wav_device(const std::string& play_wav, const std::string& record_wav);
