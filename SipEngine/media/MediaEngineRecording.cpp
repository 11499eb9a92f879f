// A channel's recording: the microphone to "<base>_in", the channel's playout to "<base>_out",
// then both mixed into the WAV file "<base>".
#include <cstdio>
#include <string>

#include "SipEngine/media/MediaEngineImpl.h"
#include "deps/voiceengine/include/voe_file.h"

int MediaEngineImpl::StartRecording(int channel, const char* base_path) {
  if (!voice_engine_ || !base_path) return -1;
  const std::string base = base_path;
  file_->StartRecordingMicrophone((base + "_in").c_str(), nullptr, -1);
  return file_->StartRecordingPlayout(channel, (base + "_out").c_str(), nullptr, -1);
}

int MediaEngineImpl::StopRecording(int channel) {
  if (!voice_engine_) return -1;
  file_->StopRecordingMicrophone();
  return file_->StopRecordingPlayout(channel);
}

int MediaEngineImpl::ConvertRecordFile(const char* base_path) {
  if (!voice_engine_ || !base_path) return -1;
  const std::string base = base_path;
  const std::string in = base + "_in";
  const std::string out = base + "_out";
  file_->ConvertPCMToWAV(in.c_str(), out.c_str(), base_path);
  std::remove(in.c_str());
  std::remove(out.c_str());
  return 0;
}
