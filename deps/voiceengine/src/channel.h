#pragma once
// One voice channel: its send and receive streams, RTCP, its sockets or the host's transport,
// the encryption hook, hold, mute, playout recording and received-signal noise suppression.
// Methods return 0 or a VE_ error code.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "deps/voiceengine/include/voe_dtmf.h"
#include "deps/voiceengine/src/audio_processor.h"
#include "deps/voiceengine/src/level_meter.h"
#include "deps/voiceengine/src/pcm_file.h"
#include "deps/voiceengine/src/receive_stream.h"
#include "deps/voiceengine/src/rtcp_session.h"
#include "deps/voiceengine/src/send_stream.h"
#include "deps/voiceengine/src/udp_socket_pair.h"

namespace webrtc::voe {

class Channel {
 public:
  explicit Channel(int id);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  int id() const { return id_; }

  void SetReceiving(bool on);
  void SetPlaying(bool on) { playing_ = on; }
  int SetSending(bool on);
  bool receiving() const { return receiving_; }
  bool playing() const { return playing_; }
  bool sending() const { return sending_; }
  void SetHold(bool enable, OnHoldModes mode);
  void GetHold(bool& enabled, OnHoldModes& mode) const;

  int SetLocalReceiver(int port, int rtcp_port, const char* ip);
  int GetLocalReceiver(int& port, int& rtcp_port, char ip[64]);
  int SetSendDestination(int port, const char* ip, int source_port, int rtcp_port);
  int RegisterExternalTransport(Transport* transport);
  int DeRegisterExternalTransport();
  int ReceivedRtp(const void* data, unsigned int length, bool from_host);
  int ReceivedRtcp(const void* data, unsigned int length, bool from_host);
  void SetEncryption(Encryption* encryption);

  SendStream& send_stream() { return send_; }
  // Renumbers (or with -1 drops) a codec of the list for receiving; only while neither receiving
  // nor playing, so that no packet is read under the old numbers half way.
  int SetRecPayloadType(const CodecInst& codec);
  void SetRtcp(bool on) { rtcp_on_ = on; }
  bool rtcp() const { return rtcp_on_; }
  void GetStatistics(CallStatistics& stats);
  int SendTelephoneEvent(int event, bool out_of_band, int length_ms, int attenuation_db);
  void SetEventObserver(VoETelephoneEventObserver* observer);

  void SetInputMute(bool on) { input_mute_ = on; }
  bool input_mute() const { return input_mute_; }
  int SetRxNs(bool enable, int mode) { return rx_ns_.SetNs(enable, mode); }
  void GetRxNs(bool& enabled, int& mode) const { rx_ns_.GetNs(enabled, mode); }
  unsigned int output_level() const { return output_level_.level(); }
  PcmFileRecorder& playout_recorder() { return playout_recorder_; }

  // Device thread: one 10 ms frame of processed microphone audio, samples at rate.
  void OnCapturedFrame(const int16_t* frame, size_t samples, int rate, bool mic_muted);
  // Device thread: fills 10 ms (samples at rate); false when the channel plays nothing.
  bool GetPlayoutFrame(int16_t* frame, size_t samples, int rate);
  // Module thread: sends an RTCP report when one is due. Returns when to look again (the next
  // report's time, or now when it is not yet scheduled); -1 while the channel reports nothing.
  int64_t ProcessRtcp(int64_t now_ms);

  // Stops the socket thread; the channel sends and receives nothing afterwards.
  void Shutdown();

 private:
  void OnDatagram(bool rtcp, const uint8_t* data, size_t size);
  // False for a packet that is not RTP (it is dropped).
  bool DeliverRtp(const uint8_t* data, size_t size);
  void SendPacket(const uint8_t* data, size_t size, bool rtcp);
  enum class Hook { kEncryptRtp, kDecryptRtp, kEncryptRtcp, kDecryptRtcp };
  // Runs the encryption hook, when one is set: data and size then describe its output in buffer
  // (kMaxEncryptedPacketSize bytes). False when the hook gave nothing usable.
  bool ApplyEncryption(Hook hook, const uint8_t*& data, size_t& size, uint8_t* buffer);
  void EnsureSockets();

  const int id_;
  std::atomic<bool> receiving_{false};
  std::atomic<bool> playing_{false};
  std::atomic<bool> sending_{false};
  std::atomic<bool> hold_{false};
  std::atomic<int> hold_mode_{kHoldSendAndPlay};
  std::atomic<bool> input_mute_{false};
  std::atomic<bool> rtcp_on_{false};
  std::atomic<bool> shut_down_{false};

  SendStream send_;
  ReceiveStream receive_;
  RtcpSession rtcp_;
  AudioProcessor rx_ns_;
  LevelMeter output_level_;
  PcmFileRecorder playout_recorder_;

  std::mutex transport_mutex_;  // guards the sockets and the host transport; held while sending
  std::unique_ptr<UdpSocketPair> sockets_;
  Transport* transport_ = nullptr;
  int source_port_ = -1;
  std::mutex encryption_mutex_;  // guards encryption_; held while it runs
  Encryption* encryption_ = nullptr;
  std::atomic<bool> encrypting_{false};  // encryption_ is set: packets skip the lock while it is not
  std::mutex observer_mutex_;  // guards event_observer_; held while it is called
  VoETelephoneEventObserver* event_observer_ = nullptr;
};

}  // namespace webrtc::voe
