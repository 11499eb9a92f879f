/*
 * Joins two media engines in one process through in-memory wires and drives them on a virtual
 * clock, so seconds of audio pass quickly and in a set order. A device factory hands each engine a
 * stepped sound device as it initialises. What an engine sends is recorded and queued on the other
 * side's wire, and each step advances the clock, moves both devices and then delivers the queues.
 * Device factory and clock are process-wide, so only one pair can exist at a time.
 */
#include "tests/SipEngine/media/media_pair.h"

#include <unistd.h>

#include <memory>

#include "deps/voiceengine/include/audio_device_module.h"
#include "platform/foundation/clock.h"
#include "tests/deps/voiceengine/audio_analysis.h"

namespace media_test {
namespace {

constexpr int kRate = 16000;
constexpr int kStepMs = 10;
constexpr int kStepsPerSecond = 100;

std::mutex devices_mutex;  // guards the two lists: engines make their devices on Init
std::vector<webrtc::VirtualAudioDeviceConfig> pending_configs;
// Not owned: the engine holds the device, so a pointer here is good only while that engine keeps
// it.
std::vector<webrtc::VirtualAudioDevice*> made_devices;

// Configurations are given out in order of creation, the first engine to initialise taking the
// first; further devices get a default one. Real time is forced off so that sound moves only with
// Step.
std::unique_ptr<webrtc::AudioDeviceGeneric> make_device(int32_t) {
  std::lock_guard lock(devices_mutex);
  webrtc::VirtualAudioDeviceConfig config;
  if (made_devices.size() < pending_configs.size()) config = pending_configs[made_devices.size()];
  config.real_time = false;
  auto device = std::make_unique<webrtc::VirtualAudioDevice>(config);
  made_devices.push_back(device.get());
  return device;
}

int enqueue(void* context, const void* packet, int length, bool rtcp) {
  auto* wire = static_cast<Wire*>(context);
  const auto* bytes = static_cast<const uint8_t*>(packet);
  std::lock_guard lock(wire->mutex);
  (rtcp ? wire->rtcp : wire->rtp).emplace_back(bytes, bytes + length);
  // Loss comes after recording, so SentRtp also counts dropped packets. The sender still gets 0,
  // as on a real network, and RTCP is never dropped.
  if (!rtcp && wire->loss > 0 && std::uniform_real_distribution<double>(0, 1)(wire->random) < wire->loss) return 0;
  wire->pending.emplace_back(rtcp, Bytes(bytes, bytes + length));
  return 0;
}

int send_rtp(void* context, const void* packet, int length) { return enqueue(context, packet, length, false); }
int send_rtcp(void* context, const void* packet, int length) { return enqueue(context, packet, length, true); }

}  // namespace

void UseSteppedDevices(std::vector<webrtc::VirtualAudioDeviceConfig> configs) {
  std::lock_guard lock(devices_mutex);
  pending_configs = std::move(configs);
  made_devices.clear();
  webrtc::SetAudioDeviceFactory(make_device);
}

webrtc::VirtualAudioDevice* SteppedDevice(size_t index) {
  std::lock_guard lock(devices_mutex);
  return index < made_devices.size() ? made_devices[index] : nullptr;
}

std::vector<Bytes> Wire::SentRtp() {
  std::lock_guard lock(mutex);
  return rtp;
}

// The queue is swapped out and the lock released before delivery, so an engine that sends while
// receiving can enqueue. Packets queued meanwhile wait for the next call.
void Wire::Deliver() {
  std::vector<std::pair<bool, Bytes>> packets;
  {
    std::lock_guard lock(mutex);
    packets.swap(pending);
  }
  for (const auto& [is_rtcp, packet] : packets) {
    const int length = static_cast<int>(packet.size());
    if (is_rtcp) {
      to->ReceivedRTCPPacket(channel, packet.data(), length);
    } else {
      to->ReceivedRTPPacket(channel, packet.data(), length);
    }
  }
}

MediaPair::MediaPair(const webrtc::VirtualAudioDeviceConfig& a_config,
                     const webrtc::VirtualAudioDeviceConfig& b_config) {
  // Clock and factory must be in place before Init, and a goes first to get device 0. A failure
  // shows only through initialised().
  platform::clock_use_virtual();
  UseSteppedDevices({a_config, b_config});
  initialised_ = a.Init() == 0 && b.Init() == 0;
}

MediaPair::~MediaPair() {
  a.Terminate();
  b.Terminate();
  webrtc::SetAudioDeviceFactory(nullptr);
  platform::clock_use_real();
}

// Channels come first because each wire needs its target's number; to_b carries what a sends.
// Results are summed, so with failures of -1 only 0 means success.
int MediaPair::Connect(int payload_type, int telephone_event) {
  channel_a = a.CreateAudioChannel();
  channel_b = b.CreateAudioChannel();
  to_b.to = &b;
  to_b.channel = channel_b;
  to_a.to = &a;
  to_a.channel = channel_a;
  a.SetExternalTransport(channel_a, send_rtp, send_rtcp, &to_b);
  b.SetExternalTransport(channel_b, send_rtp, send_rtcp, &to_a);
  int result = a.SetAudioConnectInfo(channel_a, 0, "127.0.0.1", 0, payload_type, true);
  result += b.SetAudioConnectInfo(channel_b, 0, "127.0.0.1", 0, payload_type, true);
  result += a.SetTelephoneEventPayloadType(channel_a, telephone_event, telephone_event);
  result += b.SetTelephoneEventPayloadType(channel_b, telephone_event, telephone_event);
  return result + a.StartAudioChannel(channel_a) + b.StartAudioChannel(channel_b);
}

void MediaPair::Step(int steps, bool pause_for_reports) {
  for (int i = 0; i < steps; ++i) {
    platform::clock_advance_ms(kStepMs);
    if (auto* device = SteppedDevice(0)) device->Step();
    if (auto* device = SteppedDevice(1)) device->Step();
    to_b.Deliver();
    to_a.Deliver();
    // Pauses 20 ms of real time per virtual second, giving the engines' own threads a chance to
    // run. The count carries over between calls, so two calls of 50 steps make one pause.
    if (++steps_ % kStepsPerSecond == 0 && pause_for_reports) usleep(20 * 1000);
  }
}

std::string WriteToneWav(const std::string& path, double frequency, double seconds) {
  voice_test::WriteWav(path, voice_test::Tone(frequency, 8000, seconds, kRate), kRate);
  return path;
}

}  // namespace media_test
