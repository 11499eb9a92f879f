#pragma once
// Two media engines in one process, each with a virtual sound device stepped by hand on the
// virtual clock, their channels joined by send functions that hand each packet to the other
// engine (with optional loss) and keep a copy of what went on the wire.
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "SipEngine/media/MediaEngineImpl.h"
#include "deps/voiceengine/include/virtual_audio_device.h"

namespace media_test {

using Bytes = std::vector<uint8_t>;

constexpr int kRtpHeader = 12;  // no CSRC, no extension

// The payload type of an RTP packet, -1 for a runt.
inline int PayloadType(const Bytes& packet) { return packet.size() > 1 ? packet[1] & 0x7f : -1; }

// The next engines' devices get these configurations, in the order the engines start.
void UseSteppedDevices(std::vector<webrtc::VirtualAudioDeviceConfig> configs);
webrtc::VirtualAudioDevice* SteppedDevice(size_t index);

// One direction of the wire: what was sent, and the engine and channel it reaches. Packets wait
// for the next step to be delivered: handing them over inside the sender's callback would take
// the two engines' locks in opposite orders.
struct Wire {
  MediaEngine* to = nullptr;
  int channel = -1;
  double loss = 0;
  std::mt19937 random{7};
  std::mutex mutex;  // guards everything below
  std::vector<Bytes> rtp;
  std::vector<Bytes> rtcp;
  std::vector<std::pair<bool, Bytes>> pending;  // rtcp flag, packet

  std::vector<Bytes> SentRtp();
  void Deliver();
};

class MediaPair {
 public:
  MediaPair(const webrtc::VirtualAudioDeviceConfig& a, const webrtc::VirtualAudioDeviceConfig& b);
  ~MediaPair();
  MediaPair(const MediaPair&) = delete;
  MediaPair& operator=(const MediaPair&) = delete;

  bool initialised() const { return initialised_; }
  // Channels on both engines sending the codec of that payload type, with telephone events under
  // that number (-1: the call negotiated none); the results' sum.
  int Connect(int payload_type, int telephone_event = 106);
  // 10 ms per step on the virtual clock; every virtual second a short real pause (unless told
  // not to) lets the engines' report threads run.
  void Step(int steps, bool pause_for_reports = true);

  MediaEngineImpl a, b;
  int channel_a = -1, channel_b = -1;
  Wire to_b, to_a;

 private:
  bool initialised_ = false;
  int steps_ = 0;
};

std::string WriteToneWav(const std::string& path, double frequency, double seconds);

}  // namespace media_test
