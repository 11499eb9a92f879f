#pragma once
// MediaEngine over the voice engine: one voice-engine channel per call, plain RTP on the voice
// engine's own sockets or packets through MyTransport on ICE calls, MyEncryption on channels
// connected while scrambling is on.
#include <memory>
#include <set>

#include "SipEngine/media/MediaEngine.h"
#include "SipEngine/media/MyEncryption.h"
#include "SipEngine/media/MyTransport.h"
#include "SipEngine/media/telephone_event_queue.h"
#include "deps/voiceengine/include/voe_base.h"
#include "deps/voiceengine/include/voe_network.h"
#include "deps/voiceengine/include/voe_rtp_rtcp.h"

namespace webrtc {
// Held below only as pointers, so declarations are enough here. A source file that calls one of
// them includes its voe_ header, as the recording code does with voe_file.h.
class VoECodec;
class VoEExternalMedia;
class VoEVolumeControl;
class VoEEncryption;
class VoEHardware;
class VoEVideoSync;
class VoEFile;
class VoEAudioProcessing;
class VoEDtmf;
class VoENetEqStats;
}  // namespace webrtc

// Never registered with the voice engine.
class ConnectionObserver : public webrtc::VoEConnectionObserver {
 public:
  void OnPeriodicDeadOrAlive(int, bool) override {}
};

class MediaEngineImpl : public MediaEngine, public webrtc::VoiceEngineObserver, public webrtc::VoERTPObserver {
 public:
  MediaEngineImpl() = default;
  ~MediaEngineImpl() override;
  // A copy would share the raw interface pointers, and the voice engine holds a reference to
  // received_events_ while detection is registered, so the object must stay at one address.
  // Deleting the copy operations rules out moves too.
  MediaEngineImpl(const MediaEngineImpl&) = delete;
  MediaEngineImpl& operator=(const MediaEngineImpl&) = delete;

  int Init() override;
  bool IsInitialized() override;
  int Terminate() override;
  // The voice engine driven here: none before Init and after Terminate.
  webrtc::VoiceEngine* voice_engine() const { return voice_engine_; }

  int CreateAudioChannel() override;
  int SetAudioConnectInfo(int channel, int local_port, const char* remote_address, int remote_port,
                          int payload_type, bool external) override;
  int SetLocalAddress(const char* address) override;
  int StartAudioChannel(int channel) override;
  int StopAudioChannel(int channel) override;
  int DeleteAudioChannel(int channel) override;
  int SetAudioSRTP(int channel, int crypto_suite, const char* local_key, const char* remote_key) override;

  int SetEcStatus(bool enable, webrtc::EcModes mode) override;
  int SetAgcStatus(bool enable, webrtc::AgcModes mode) override;
  int SetNsStatus(bool enable, webrtc::NsModes mode) override;
  int GetNumOfCodecs() override;
  int GetCodec(int index, webrtc::CodecInst& codec) override;
  int SetSpeakerVolume(unsigned int volume) override;
  int SetMicVolume(unsigned int volume) override;
  int GetNumOfPlayoutDevices() override;
  int GetNumOfRecordingDevices() override;
  int GetRecordingDeviceName(int index, char name[128], char id[128]) override;
  int GetPlayoutDeviceName(int index, char name[128], char id[128]) override;
  int GetPlayoutDeviceStatus(int value) override;
  int GetRecordingDeviceStatus(int value) override;
  int SetPlayoutDevice(int index) override;
  int SetRecordingDevice(int index) override;
  int SetInputMute(int channel, bool mute) override;
  int SetOutputMute(int channel, bool mute) override;
  int SetEncryptionStatus(bool on) override;

  // The microphone recording takes no channel number, so it belongs to the whole engine, while the
  // playout recording belongs to the channel. The result returned is that of the playout
  // recording.
  int StartRecording(int channel, const char* base_path) override;
  // Stops the engine-wide microphone recording whatever channel is given, then that channel's
  // playout recording.
  int StopRecording(int channel) override;
  // Belongs after StopRecording with the same base path, since it reads the raw files and then
  // deletes them. Base "c1.wav" is mixed from "c1.wav_in" and "c1.wav_out".
  int ConvertRecordFile(const char* base_path) override;

  int ReceivedRTPPacket(int channel, const void* packet, int length) override;
  int ReceivedRTCPPacket(int channel, const void* packet, int length) override;
  int SetFECStatus(int channel, bool on) override;
  int GetRTCPStatistics(int channel, webrtc::CallStatistics& statistics) override;
  int GetSpeakerVolume() override;
  int GetMicVolume() override;
  int GetSpeechInputLevel() override;
  int GetSpeechOutputLevel(int channel) override;
  // The local tone comes first and does not depend on the sending. After a send type of -1 on
  // channel 3, an out-of-band digit there can still be heard locally but returns -1, while an
  // in-band one goes on to the voice engine.
  int SendDtmf(int channel, int event, bool out_of_band, bool play_locally) override;
  // Types above 127 are refused before anything changes, and a negative one means none. The
  // receive side is set first, and the send side is set even if that failed; -1 comes back if
  // either fails. With send 101 and receive -1, digits go out under 101 and detection is
  // deregistered.
  int SetTelephoneEventPayloadType(int channel, int send_type, int receive_type) override;
  // Reads only received_events_, so unlike the other DTMF methods it does not look at
  // voice_engine_.
  int TakeReceivedTelephoneEvent(int channel) override;
  int SetExternalTransport(int channel, MediaSendFunction rtp, MediaSendFunction rtcp, void* context) override;
  int DeRegisterExternalTransport(int channel) override;
  int SetOnHoldStatus(int channel, bool on, webrtc::OnHoldModes mode) override;
  int GetOnHoldStatus(int channel, bool& on, webrtc::OnHoldModes& mode) override;
  int SetLoudspeakerStatus(bool on) override;

  // None of the video overrides from here to SetVideoParam reads a member or an argument, so they
  // answer the same before Init and after Terminate.
  int GetNumOfCaptureDevices() override;
  int GetCaptureDeviceName(int index, char* name, int name_length, char* id, int id_length) override;
  int SetVideoCaptureParam(int width, int height) override;
  int SetCaptureDevice(int index) override;
  int SetVideoSendBitrate(int kbps) override;
  int SetVideoCaptureSize(int width, int height) override;
  int HoldVideoChannel(int channel) override;
  int UnholdVideoChannel(int channel) override;
  int StartVideoRender(int a, int b, int c) override;
  int UpdateVideoRender(int a, int b, int c) override;
  int StopVideoRender() override;
  int StartVideoCapture(int a, int b, int c) override;
  int UpdateVideoCapture(int a, int b, int c) override;
  int StopVideoCapture() override;
  int CreateVideoChannel() override;
  int SetVideoConnectInfo(int channel, int local_port, const char* remote_address, int remote_port,
                          int payload_type, bool external) override;
  int StartVideoChannel(int channel) override;
  int StopVideoChannel(int channel) override;
  int DeleteVideoChannel(int channel) override;
  int SetVideoSRTP(int channel, int crypto_suite, const char* local_key, const char* remote_key) override;
  int SetVideoOption(int option) override;
  int SetVideoChannelOption(int option) override;
  int SetVideoExternalTransport(int channel, MediaSendFunction rtp, MediaSendFunction rtcp,
                                void* context) override;
  int GetVideoReceiveStatistics(int a, int b) override;
  int GetVideoSendStatistics(int a, int b) override;
  int StartVideoSend(int channel) override;
  int StopVideoSend(int channel) override;
  int ReceivedVideoRTPPacket(int channel, const void* packet, int length) override;
  int ReceivedVideoRTCPPacket(int channel, const void* packet, int length) override;
  int SetVideoMTU(int mtu) override;
  int StartLocalVideo(int a, int b, int size_index, int d) override;
  int StopLocalVideo() override;
  int StartRemoteVideo(int a, int b, int c) override;
  int StopRemoteVideo() override;
  int SetVideoParam(int value) override;

  int RegisterRTCPObserver(me::ViERTCPObserver* observer) override;
  int SendRtcpApp(int channel, unsigned char subtype, unsigned int name, const char* data,
                  unsigned short length) override;

  void CallbackOnError(int, int) override {}
  void OnIncomingCSRCChanged(int, unsigned int, bool) override {}
  void OnIncomingSSRCChanged(int, unsigned int) override {}

 private:
  void TakeInterfaces();
  void ReleaseInterfaces();
  void ChooseSendCodec(int channel, int payload_type);
  // Finds "telephone-event" in the engine's codec list, ignoring case, and sets that entry on the
  // channel with receive_type as its number. Detection is switched on or off only after that
  // succeeded, so an error up to there leaves it as it was.
  int SetReceivedTelephoneEventType(int channel, int receive_type);

  webrtc::VoiceEngine* voice_engine_ = nullptr;
  webrtc::VoECodec* codec_ = nullptr;
  webrtc::VoEExternalMedia* external_media_ = nullptr;
  webrtc::VoEVolumeControl* volume_control_ = nullptr;
  webrtc::VoEEncryption* encryption_ = nullptr;
  webrtc::VoEHardware* hardware_ = nullptr;
  webrtc::VoEVideoSync* video_sync_ = nullptr;
  webrtc::VoENetwork* network_ = nullptr;
  webrtc::VoEFile* file_ = nullptr;
  webrtc::VoEAudioProcessing* audio_processing_ = nullptr;
  webrtc::VoEBase* base_ = nullptr;
  webrtc::VoERTP_RTCP* rtp_rtcp_ = nullptr;
  webrtc::VoEDtmf* dtmf_ = nullptr;
  webrtc::VoENetEqStats* neteq_stats_ = nullptr;
  std::unique_ptr<MyTransport> transport_;
  std::unique_ptr<ConnectionObserver> connection_observer_;
  std::unique_ptr<MyEncryption> encryption_object_;
  bool scrambling_on_ = false;
  char local_address_[64] = {};  // empty: every address
  TelephoneEventQueue received_events_;  // outlives the channels that report to it
  // Filled by a negative send type and cleared by a valid one. A channel that is not listed may
  // send out-of-band digits.
  std::set<int> channels_without_events_;
};
