#pragma once
// The send half of a channel: the send codec, RTP numbering, RED and telephone events. Takes
// 10 ms frames at the mix rate and turns them into whole RTP packets.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "deps/voiceengine/src/audio_codec.h"
#include "deps/voiceengine/src/dtmf_tone.h"
#include "platform/audio/resampler.h"

namespace webrtc::voe {

using Packet = std::vector<uint8_t>;

struct SenderFigures {
  uint32_t ssrc = 0;
  uint32_t packets = 0;
  uint32_t octets = 0;  // payload octets, as in a sender report
  uint64_t bytes = 0;   // whole packets
  uint32_t rtp_timestamp_now = 0;
  bool sent_since_report = false;
};

class SendStream {
 public:
  SendStream();

  // 0 or a VE_ error code.
  int SetCodec(const CodecInst& codec);
  CodecInst codec() const;
  int SetRed(bool enable, int payload_type);
  void GetRed(bool& enabled, int& payload_type) const;
  // Out of band: RFC 4733 packets in place of audio; in band: the tone mixed into the audio.
  int QueueEvent(int event, bool out_of_band, int length_ms, int attenuation_db);
  // The RTP payload type of out-of-band events; 0 or a VE_ error code.
  int SetEventPayloadType(int payload_type);
  // The next packet after a (re)start carries the marker bit.
  void Restart();

  // samples (10 ms) at rate.
  void OnFrame(const int16_t* frame, size_t samples, int rate, bool muted, int64_t now_ms, std::vector<Packet>& packets);

  SenderFigures Figures(int64_t now_ms, bool start_report);
  uint32_t ssrc() const;

 private:
  struct PendingEvent {
    int event;
    int length_ms;
    int attenuation_db;
  };

  void EmitPacket(std::vector<Packet>& packets);
  bool EmitEventPacket(std::vector<Packet>& packets);
  Packet MakePacket(uint8_t payload_type, bool marker, uint32_t timestamp, const uint8_t* payload, size_t size);
  uint32_t PacketTimestampSpan() const;

  mutable std::mutex mutex_;  // guards everything: the device thread sends, the API configures
  const CodecSpec* spec_;
  CodecInst codec_;
  std::unique_ptr<AudioEncoder> encoder_;
  platform::audio::Resampler resampler_;
  std::vector<int16_t> pending_;  // at the codec's rate
  uint32_t ssrc_;
  uint16_t sequence_;
  uint32_t timestamp_;  // of the next audio packet
  bool marker_ = true;
  bool red_ = false;
  uint8_t red_type_ = 127;
  Packet previous_payload_;
  uint32_t previous_timestamp_ = 0;
  uint8_t event_type_;
  std::vector<PendingEvent> events_;
  bool event_running_ = false;
  uint32_t event_timestamp_ = 0;
  uint32_t event_duration_ = 0;
  uint32_t event_target_ = 0;
  int end_packets_left_ = 0;
  DtmfTone inband_;
  uint32_t packets_ = 0;
  uint32_t octets_ = 0;
  uint64_t bytes_ = 0;
  bool sent_since_report_ = false;
  int64_t last_frame_ms_ = 0;
  uint32_t last_frame_timestamp_ = 0;
};

}  // namespace webrtc::voe
