#pragma once
// The end of a call recording: the raw files "<base>_in" (microphone) and "<base>_out" (the
// channel's playout) mixed into the WAV file "<base>". The converter makes its own voice-engine
// file modules, so a conversion thread needs nothing of the media engine that recorded the call,
// which may be gone by the time it runs.

// Longest base path: its raw files' names ("_in", "_out" added) must fit the 2048-byte fields.
constexpr unsigned kRecordBasePathMax = 2047 - 4;

struct RecordConversion {
  int result = 0;       // 0: the WAV file is whole and the raw files are deleted; -1 otherwise
  int voice_error = 0;  // the voice engine's error code when its conversion failed, else 0
};

// The raw files are deleted only once the WAV file holds every whole frame of the shorter one;
// a failed conversion keeps both, so nothing recorded is lost.
RecordConversion convert_record_file(const char* base_path);
