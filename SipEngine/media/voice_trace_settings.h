#pragma once
// The voice engine's trace settings of the process: the facade's Init copies them from the engine
// object, MediaEngine::Init hands them to the voice engine.
#include <cstdint>

struct VoiceTraceSettings {
  int filter = 0;
  void* callback = nullptr;  // a webrtc::TraceCallback
  char file[256] = {};
  uint8_t file_set = 0;
};

VoiceTraceSettings& voice_trace_settings();
