#include "SipEngine/media/record_file_converter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "deps/voiceengine/include/voe_base.h"
#include "deps/voiceengine/include/voe_file.h"

namespace {

constexpr long long kWavHeaderBytes = 44;
constexpr long long kFrameBytes = 320;  // 10 ms of 16-bit mono at 16 kHz

long long file_size(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// What the voice engine reports can miss a short write when the file is closed: the size on disk
// is the proof that every frame arrived.
bool wav_is_whole(const std::string& wav, long long first_raw_bytes, long long second_raw_bytes) {
  const long long frames = std::min(first_raw_bytes, second_raw_bytes) / kFrameBytes;
  return file_size(wav) == kWavHeaderBytes + frames * kFrameBytes;
}

// One conversion with a voice engine of its own: only its file interface is used, nothing is
// started, so it is cheap and shares no state with the call's engine.
int mix_into_wav(const std::string& first, const std::string& second, const std::string& wav, int* voice_error) {
  webrtc::VoiceEngine* engine = webrtc::VoiceEngine::Create();
  if (!engine) return -1;
  webrtc::VoEBase* base = webrtc::VoEBase::GetInterface(engine);
  webrtc::VoEFile* file = webrtc::VoEFile::GetInterface(engine);
  int result = -1;
  if (base && file) {
    result = file->ConvertPCMToWAV(first.c_str(), second.c_str(), wav.c_str());
    if (result != 0) *voice_error = base->LastError();
  }
  if (file) file->Release();
  if (base) base->Release();
  webrtc::VoiceEngine::Delete(engine);
  return result;
}

}  // namespace

RecordConversion convert_record_file(const char* base_path) {
  RecordConversion conversion;
  conversion.result = -1;
  if (!base_path || !*base_path || std::strlen(base_path) > kRecordBasePathMax) return conversion;
  const std::string wav = base_path;
  const std::string first = wav + "_in";
  const std::string second = wav + "_out";
  if (mix_into_wav(first, second, wav, &conversion.voice_error) != 0) return conversion;
  if (!wav_is_whole(wav, file_size(first), file_size(second))) return conversion;
  std::remove(first.c_str());
  std::remove(second.c_str());
  conversion.result = 0;
  return conversion;
}
