#pragma once
// The call engine's voice-media interface over the voice engine. Calling sequence:
//   MediaEngine* media = CreateMediaEngine();
//   media->Init();                                   // the voice engine and its sound device
//   int ch = media->CreateAudioChannel();            // per call, driven by the audio DataProvider
//   media->SetAudioConnectInfo(ch, ...); media->StartAudioChannel(ch);
//   ... media->StopAudioChannel(ch); media->DeleteAudioChannel(ch);
//   media->Terminate(); DeleteMediaEngine(media);
// Results are the voice engine's (0 or -1) unless an operation says otherwise. No video channel
// ever exists: the video operations are placeholders that do nothing.
#include "deps/voiceengine/include/common_types.h"

namespace me {

// Receiver of RTCP APP messages.
class ViERTCPObserver {
 public:
  virtual void OnApplicationDataReceived(int channel, unsigned char subtype, unsigned int name, const char* data,
                                         unsigned short length) = 0;

 protected:
  virtual ~ViERTCPObserver() = default;
};

}  // namespace me

// Sends one packet of an externally carried channel: (context, packet, length).
using MediaSendFunction = int (*)(void* context, const void* packet, int length);

class MediaEngine {
 public:
  virtual int Init() = 0;
  virtual bool IsInitialized() = 0;
  virtual int Terminate() = 0;

  // Audio channels
  virtual int CreateAudioChannel() = 0;
  virtual int SetAudioConnectInfo(int channel, int local_port, const char* remote_address, int remote_port,
                                  int payload_type, bool external) = 0;
  // The address the RTP and RTCP sockets of channels connected later bind to; none or empty:
  // every address.
  virtual int SetLocalAddress(const char* address) = 0;
  virtual int StartAudioChannel(int channel) = 0;
  virtual int StopAudioChannel(int channel) = 0;
  virtual int DeleteAudioChannel(int channel) = 0;
  virtual int SetAudioSRTP(int channel, int crypto_suite, const char* local_key, const char* remote_key) = 0;

  // Processing, codecs, devices, volumes
  virtual int SetEcStatus(bool enable, webrtc::EcModes mode) = 0;
  virtual int SetAgcStatus(bool enable, webrtc::AgcModes mode) = 0;
  virtual int SetNsStatus(bool enable, webrtc::NsModes mode) = 0;
  virtual int GetNumOfCodecs() = 0;
  virtual int GetCodec(int index, webrtc::CodecInst& codec) = 0;
  virtual int SetSpeakerVolume(unsigned int volume) = 0;
  virtual int SetMicVolume(unsigned int volume) = 0;
  virtual int GetNumOfPlayoutDevices() = 0;
  virtual int GetNumOfRecordingDevices() = 0;
  virtual int GetRecordingDeviceName(int index, char name[128], char id[128]) = 0;
  virtual int GetPlayoutDeviceName(int index, char name[128], char id[128]) = 0;
  virtual int GetPlayoutDeviceStatus(int value) = 0;
  virtual int GetRecordingDeviceStatus(int value) = 0;
  virtual int SetPlayoutDevice(int index) = 0;
  virtual int SetRecordingDevice(int index) = 0;
  virtual int SetInputMute(int channel, bool mute) = 0;
  virtual int SetOutputMute(int channel, bool mute) = 0;
  // Channels connected while this is on get the RTP payload scrambler.
  virtual int SetEncryptionStatus(bool on) = 0;

  // Recording of a channel: raw microphone and playout files, then one WAV file
  virtual int StartRecording(int channel, const char* base_path) = 0;
  virtual int StopRecording(int channel) = 0;
  virtual int ConvertRecordFile(const char* base_path) = 0;

  // Packets of externally carried channels, FEC, statistics, levels, DTMF
  virtual int ReceivedRTPPacket(int channel, const void* packet, int length) = 0;
  virtual int ReceivedRTCPPacket(int channel, const void* packet, int length) = 0;
  virtual int SetFECStatus(int channel, bool on) = 0;
  virtual int GetRTCPStatistics(int channel, webrtc::CallStatistics& statistics) = 0;
  virtual int GetSpeakerVolume() = 0;
  virtual int GetMicVolume() = 0;
  virtual int GetSpeechInputLevel() = 0;  // 0-9
  virtual int GetSpeechOutputLevel(int channel) = 0;
  virtual int SendDtmf(int channel, int event, bool out_of_band, bool play_locally) = 0;
  // The telephone-event numbers the call negotiated (0-127), set before the channel starts: events
  // leave under send_type and are read under receive_type. -1 for a call that negotiated none: its
  // peer could not read them, so SendDtmf sends none out of band (-1) and nothing is read as one.
  virtual int SetTelephoneEventPayloadType(int channel, int send_type, int receive_type) = 0;
  // The next telephone event (0-255) that began on the channel, oldest first; -1 when none waits.
  virtual int TakeReceivedTelephoneEvent(int channel) = 0;
  virtual int SetExternalTransport(int channel, MediaSendFunction rtp, MediaSendFunction rtcp, void* context) = 0;
  virtual int DeRegisterExternalTransport(int channel) = 0;
  virtual int SetOnHoldStatus(int channel, bool on, webrtc::OnHoldModes mode) = 0;
  virtual int GetOnHoldStatus(int channel, bool& on, webrtc::OnHoldModes& mode) = 0;
  virtual int SetLoudspeakerStatus(bool on) = 0;

  // Video placeholders: no video channel exists, so none of these has an effect.
  virtual int GetNumOfCaptureDevices() = 0;  // 0
  virtual int GetCaptureDeviceName(int index, char* name, int name_length, char* id, int id_length) = 0;
  virtual int SetVideoCaptureParam(int width, int height) = 0;
  virtual int SetCaptureDevice(int index) = 0;
  virtual int SetVideoSendBitrate(int kbps) = 0;
  virtual int SetVideoCaptureSize(int width, int height) = 0;
  virtual int HoldVideoChannel(int channel) = 0;
  virtual int UnholdVideoChannel(int channel) = 0;
  virtual int StartVideoRender(int a, int b, int c) = 0;
  virtual int UpdateVideoRender(int a, int b, int c) = 0;  // 0
  virtual int StopVideoRender() = 0;
  virtual int StartVideoCapture(int a, int b, int c) = 0;
  virtual int UpdateVideoCapture(int a, int b, int c) = 0;
  virtual int StopVideoCapture() = 0;
  virtual int CreateVideoChannel() = 0;
  virtual int SetVideoConnectInfo(int channel, int local_port, const char* remote_address, int remote_port,
                                  int payload_type, bool external) = 0;
  virtual int StartVideoChannel(int channel) = 0;
  virtual int StopVideoChannel(int channel) = 0;
  virtual int DeleteVideoChannel(int channel) = 0;
  virtual int SetVideoSRTP(int channel, int crypto_suite, const char* local_key, const char* remote_key) = 0;  // 0
  virtual int SetVideoOption(int option) = 0;                                                                 // 0
  virtual int SetVideoChannelOption(int option) = 0;
  virtual int SetVideoExternalTransport(int channel, MediaSendFunction rtp, MediaSendFunction rtcp,
                                        void* context) = 0;
  virtual int GetVideoReceiveStatistics(int a, int b) = 0;
  virtual int GetVideoSendStatistics(int a, int b) = 0;
  virtual int StartVideoSend(int channel) = 0;
  virtual int StopVideoSend(int channel) = 0;
  virtual int ReceivedVideoRTPPacket(int channel, const void* packet, int length) = 0;
  virtual int ReceivedVideoRTCPPacket(int channel, const void* packet, int length) = 0;
  virtual int SetVideoMTU(int mtu) = 0;
  virtual int StartLocalVideo(int a, int b, int size_index, int d) = 0;
  virtual int StopLocalVideo() = 0;
  virtual int StartRemoteVideo(int a, int b, int c) = 0;
  virtual int StopRemoteVideo() = 0;
  virtual int SetVideoParam(int value) = 0;

  // RTCP APP messages: nothing is kept and nothing is sent in this build.
  virtual int RegisterRTCPObserver(me::ViERTCPObserver* observer) = 0;  // 0
  virtual int SendRtcpApp(int channel, unsigned char subtype, unsigned int name, const char* data,
                          unsigned short length) = 0;  // -1

  virtual ~MediaEngine() = default;
};

MediaEngine* CreateMediaEngine();
// 0 when the pointer is null; otherwise deletes the engine, clears the pointer and returns 1.
int DeleteMediaEngine(MediaEngine*& engine);

// Sampling frequency of the last chosen send codec (16000 at start); the sound device reads it
// when it starts.
int media_audio_sample_rate();
