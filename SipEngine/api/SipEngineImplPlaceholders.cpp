// Operations whose work lands with later parts of the engine (media, video, recording, chat and
// friends). Until then each reports that it is not available:
// -1, or none, false or 0 for queries. Nothing here claims work it did not do.
#include "SipEngine/api/SipEngineImpl.h"

int SipEngineImpl::GetCallStatistics(CallStatistics*) { return -1; }

int SipEngineImpl::SetVideoCaptureParam(int, int) { return -1; }
int SipEngineImpl::GetNumOfCaptureDevices() { return 0; }
int SipEngineImpl::GetCaptureDeviceName(int, char*, int, char*, int) { return -1; }
int SipEngineImpl::SetCaptureDevice(int) { return -1; }
int SipEngineImpl::SwapCamera(int) { return -1; }
int SipEngineImpl::StartVideoChannel(int, int, int) { return -1; }
int SipEngineImpl::UpdateVideoChannel(int, int, int) { return -1; }
int SipEngineImpl::StopVideoChannel() { return -1; }

int SipEngineImpl::MuteMic(int) { return -1; }
int SipEngineImpl::MuteSpeaker(int) { return -1; }
int SipEngineImpl::SetMTU(int) { return -1; }

int SipEngineImpl::SetLoudspeakerStatus(int) { return -1; }
int SipEngineImpl::SetVideoOption(int) { return -1; }
int SipEngineImpl::SetVideoChannelOption(int) { return -1; }


int SipEngineImpl::StartRecording(const char*, int) { return -1; }
bool SipEngineImpl::IsRecording() { return false; }
int SipEngineImpl::StopRecording(int, int, int) { return -1; }

int SipEngineImpl::SetMicVolume(int) { return -1; }
int SipEngineImpl::SetSpeakerVolume(int) { return -1; }
int SipEngineImpl::GetMicVolume() { return -1; }
int SipEngineImpl::GetSpeakerVolume() { return -1; }
int SipEngineImpl::GetSpeechInputLevel() { return -1; }
int SipEngineImpl::GetSpeechOutputLevel(int, int, int) { return -1; }
int SipEngineImpl::GetNumOfPlayoutDevices() { return -1; }
int SipEngineImpl::GetPlayoutDeviceName(int, char*, char*) { return -1; }
int SipEngineImpl::GetNumOfRecordingDevices() { return -1; }
int SipEngineImpl::GetRecordingDeviceName(int, char*, char*) { return -1; }
int SipEngineImpl::GetRecordingDeviceStatus(int) { return -1; }
int SipEngineImpl::GetPlayoutDeviceStatus(int) { return -1; }
int SipEngineImpl::SetRecordingDevice(int) { return -1; }
int SipEngineImpl::SetPlayoutDevice(int) { return -1; }
int SipEngineImpl::SetEchoCancellation(int) { return -1; }
int SipEngineImpl::SetAutoGainControl(int) { return -1; }
int SipEngineImpl::SetNoiseSuppression(int, int) { return -1; }
int SipEngineImpl::SetAudioFEC(int) { return -1; }

int SipEngineImpl::StartLocalVideo(int, int, int, int) { return -1; }
int SipEngineImpl::StopLocalVideo() { return -1; }
int SipEngineImpl::StartRemoteVideo(int, int, int) { return -1; }
int SipEngineImpl::StopRemoteVideo() { return -1; }
int SipEngineImpl::SetVideoParam(int) { return -1; }

int SipEngineImpl::SendData(int, const unsigned char*, int) { return -1; }
int SipEngineImpl::GetVideoStatistics(int, int, int) { return -1; }
int SipEngineImpl::SendRtcpApp(int, int, int) { return -1; }
