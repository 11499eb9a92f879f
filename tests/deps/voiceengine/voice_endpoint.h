#pragma once
// One voice engine with a virtual sound device and one channel, and a loopback transport that
// carries packets between two of them with optional loss, reordering and delay.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "deps/voiceengine/include/audio_device_module.h"
#include "deps/voiceengine/include/virtual_audio_device.h"
#include "deps/voiceengine/include/voe_audio_processing.h"
#include "deps/voiceengine/include/voe_base.h"
#include "deps/voiceengine/include/voe_codec.h"
#include "deps/voiceengine/include/voe_dtmf.h"
#include "deps/voiceengine/include/voe_encryption.h"
#include "deps/voiceengine/include/voe_errors.h"
#include "deps/voiceengine/include/voe_file.h"
#include "deps/voiceengine/include/voe_hardware.h"
#include "deps/voiceengine/include/voe_network.h"
#include "deps/voiceengine/include/voe_rtp_rtcp.h"
#include "deps/voiceengine/include/voe_volume_control.h"

namespace voice_test {

class VoiceEndpoint {
 public:
  explicit VoiceEndpoint(webrtc::VirtualAudioDeviceConfig config);
  ~VoiceEndpoint();
  VoiceEndpoint(const VoiceEndpoint&) = delete;
  VoiceEndpoint& operator=(const VoiceEndpoint&) = delete;

  // Sets the send codec by name (and packet size, 0: the list's).
  bool UseCodec(const std::string& name, int pacsize = 0);
  void StartAll();
  void StopAll();

  webrtc::VirtualAudioDevice* device;
  webrtc::AudioDeviceModule adm;
  webrtc::VoiceEngine* engine;
  webrtc::VoEBase* base;
  webrtc::VoECodec* codec;
  webrtc::VoENetwork* network;
  webrtc::VoERTP_RTCP* rtp;
  webrtc::VoEDtmf* dtmf;
  webrtc::VoEEncryption* encryption;
  webrtc::VoEFile* file;
  webrtc::VoEVolumeControl* volume;
  webrtc::VoEAudioProcessing* processing;
  webrtc::VoEHardware* hardware;
  int channel = -1;
};

struct Impairments {
  double loss = 0;
  double reorder = 0;  // share of packets held back behind the next one
  int64_t delay_ms = 0;
  uint32_t seed = 1;
};

class LoopbackTransport : public webrtc::Transport {
 public:
  LoopbackTransport(VoiceEndpoint& to, Impairments impairments = {});
  int SendPacket(int channel, const void* data, int len) override;
  int SendRTCPPacket(int channel, const void* data, int len) override;
  // Delivers the packets whose time has come (on the process clock).
  void Pump();
  std::vector<std::vector<uint8_t>> SentRtp();
  std::vector<std::vector<uint8_t>> SentRtcp();

 private:
  struct Queued {
    int64_t due_ms;
    bool rtcp;
    std::vector<uint8_t> bytes;
  };
  void Enqueue(bool rtcp, const void* data, int len);
  void Deliver(const Queued& packet);

  VoiceEndpoint& to_;
  Impairments impairments_;
  std::mutex mutex_;  // guards everything below
  std::mt19937 random_;
  std::deque<Queued> queue_;
  std::unique_ptr<Queued> held_;
  std::vector<std::vector<uint8_t>> sent_rtp_;
  std::vector<std::vector<uint8_t>> sent_rtcp_;
};

// Advances the virtual clock and both devices by steps of 10 ms, pumping both transports. Every
// virtual second it pauses briefly (unless told not to) so the engines' report threads see the
// clock move.
void StepBoth(VoiceEndpoint& a, VoiceEndpoint& b, LoopbackTransport* to_b, LoopbackTransport* to_a, int steps,
              bool pause_for_reports = true);

// Two endpoints joined by loopback transports, on the virtual clock.
struct VirtualCall {
  VirtualCall(webrtc::VirtualAudioDeviceConfig a_config, webrtc::VirtualAudioDeviceConfig b_config,
              Impairments a_to_b = {}, Impairments b_to_a = {});
  ~VirtualCall();
  void Step(int steps, bool pause_for_reports = true) { StepBoth(a, b, &to_b, &to_a, steps, pause_for_reports); }
  VoiceEndpoint a, b;
  LoopbackTransport to_b, to_a;
};

}  // namespace voice_test
