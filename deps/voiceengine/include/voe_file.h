#pragma once
// Raw recording of the microphone and of a channel's playout (16-bit, 16 kHz, mono, no
// header), and their conversion to WAV.
#include "deps/voiceengine/include/common_types.h"

namespace webrtc {

class VoiceEngine;

class VoEFile {
 public:
  static VoEFile* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  // compression must be null: the raw format above. maxSizeBytes -1: no limit.
  virtual int StartRecordingMicrophone(const char* fileNameUTF8, CodecInst* compression = nullptr,
                                       int maxSizeBytes = -1) = 0;
  virtual int StopRecordingMicrophone() = 0;
  virtual int StartRecordingPlayout(int channel, const char* fileNameUTF8, CodecInst* compression = nullptr,
                                    int maxSizeBytes = -1) = 0;
  virtual int StopRecordingPlayout(int channel) = 0;
  // Raw file to WAV file (16-bit, 16 kHz, mono).
  virtual int ConvertPCMToWAV(const char* fileNameInUTF8, const char* fileNameOutUTF8) = 0;
  // Two raw files mixed (summed and clamped) into one WAV file, as long as the shorter in whole
  // 10 ms frames. -1 with VE_BAD_FILE when a file cannot be opened.
  virtual int ConvertPCMToWAV(const char* fileNameIn1UTF8, const char* fileNameIn2UTF8,
                              const char* fileNameOutUTF8) = 0;

 protected:
  VoEFile() = default;
  virtual ~VoEFile() = default;
};

}  // namespace webrtc
