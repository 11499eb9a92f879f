// The media engine's video half: no video channel is ever made, so each operation only answers
// with its fixed result.
#include "SipEngine/media/MediaEngineImpl.h"

// Zero devices keeps a caller that loops up to this count from asking for a name.
int MediaEngineImpl::GetNumOfCaptureDevices() { return 0; }
// Writes neither buffer, so the caller must not read name or id after the -1.
int MediaEngineImpl::GetCaptureDeviceName(int, char*, int, char*, int) { return -1; }
int MediaEngineImpl::SetVideoCaptureParam(int, int) { return -1; }
int MediaEngineImpl::SetCaptureDevice(int) { return -1; }
int MediaEngineImpl::SetVideoSendBitrate(int) { return -1; }
int MediaEngineImpl::SetVideoCaptureSize(int, int) { return -1; }
int MediaEngineImpl::HoldVideoChannel(int) { return -1; }
int MediaEngineImpl::UnholdVideoChannel(int) { return -1; }
int MediaEngineImpl::StartVideoRender(int, int, int) { return -1; }
// Answers 0 although StartVideoRender answers -1, so 0 here does not mean that anything is being
// rendered.
int MediaEngineImpl::UpdateVideoRender(int, int, int) { return 0; }
int MediaEngineImpl::StopVideoRender() { return -1; }
int MediaEngineImpl::StartVideoCapture(int, int, int) { return -1; }
int MediaEngineImpl::UpdateVideoCapture(int, int, int) { return -1; }
int MediaEngineImpl::StopVideoCapture() { return -1; }
// Gives no usable channel number; the operations below that take one ignore it.
int MediaEngineImpl::CreateVideoChannel() { return -1; }
int MediaEngineImpl::SetVideoConnectInfo(int, int, const char*, int, int, bool) { return -1; }
int MediaEngineImpl::StartVideoChannel(int) { return -1; }
int MediaEngineImpl::StopVideoChannel(int) { return -1; }
int MediaEngineImpl::DeleteVideoChannel(int) { return -1; }
// Answers 0 without reading the suite or the keys. With no video channel there is no stream for
// them to apply to, so the result says nothing about encryption.
int MediaEngineImpl::SetVideoSRTP(int, int, const char*, const char*) { return 0; }
int MediaEngineImpl::SetVideoOption(int) { return 0; }
int MediaEngineImpl::SetVideoChannelOption(int) { return -1; }
// Keeps neither the functions nor the context, so no video packet will ever come through them.
int MediaEngineImpl::SetVideoExternalTransport(int, MediaSendFunction, MediaSendFunction, void*) { return -1; }
int MediaEngineImpl::GetVideoReceiveStatistics(int, int) { return -1; }
int MediaEngineImpl::GetVideoSendStatistics(int, int) { return -1; }
int MediaEngineImpl::StartVideoSend(int) { return -1; }
int MediaEngineImpl::StopVideoSend(int) { return -1; }
// The packet is dropped unread, and the buffer stays the caller's.
int MediaEngineImpl::ReceivedVideoRTPPacket(int, const void*, int) { return -1; }
int MediaEngineImpl::ReceivedVideoRTCPPacket(int, const void*, int) { return -1; }
int MediaEngineImpl::SetVideoMTU(int) { return -1; }
int MediaEngineImpl::StartLocalVideo(int, int, int, int) { return -1; }
int MediaEngineImpl::StopLocalVideo() { return -1; }
int MediaEngineImpl::StartRemoteVideo(int, int, int) { return -1; }
int MediaEngineImpl::StopRemoteVideo() { return -1; }
int MediaEngineImpl::SetVideoParam(int) { return -1; }
