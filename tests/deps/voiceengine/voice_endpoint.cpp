/*
 * Builds a two-party call inside one process for the tests. Each endpoint wraps an engine with a
 * virtual sound device and one channel, and a loopback transport carries one end's packets to the
 * other, with optional delay, loss and reordering. Sent packets wait in a queue until a pump finds
 * them due, so a test drives everything by stepping: the clock moves 10 ms, both devices run, then
 * the queues are delivered. Transports refer to the endpoint they deliver to, which must outlive
 * them.
 */
#include "tests/deps/voiceengine/voice_endpoint.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/foundation/clock.h"

namespace voice_test {

// adm takes ownership of the device, while the raw pointer is kept so that tests can step it. Each
// interface fetched here holds a reference that the destructor has to give back.
VoiceEndpoint::VoiceEndpoint(webrtc::VirtualAudioDeviceConfig config)
    : device(new webrtc::VirtualAudioDevice(std::move(config))),
      adm(std::unique_ptr<webrtc::AudioDeviceGeneric>(device)),
      engine(webrtc::VoiceEngine::Create()),
      base(webrtc::VoEBase::GetInterface(engine)),
      codec(webrtc::VoECodec::GetInterface(engine)),
      network(webrtc::VoENetwork::GetInterface(engine)),
      rtp(webrtc::VoERTP_RTCP::GetInterface(engine)),
      dtmf(webrtc::VoEDtmf::GetInterface(engine)),
      encryption(webrtc::VoEEncryption::GetInterface(engine)),
      file(webrtc::VoEFile::GetInterface(engine)),
      volume(webrtc::VoEVolumeControl::GetInterface(engine)),
      processing(webrtc::VoEAudioProcessing::GetInterface(engine)),
      hardware(webrtc::VoEHardware::GetInterface(engine)) {
  // If Init fails no channel is created and channel keeps its initial value.
  if (base->Init(&adm) == 0) channel = base->CreateChannel();
}

// Terminate comes first, while the interfaces are still held. Every reference must be released
// before Delete, which refuses an engine that still has one out.
VoiceEndpoint::~VoiceEndpoint() {
  base->Terminate();
  codec->Release();
  network->Release();
  rtp->Release();
  dtmf->Release();
  encryption->Release();
  file->Release();
  volume->Release();
  processing->Release();
  hardware->Release();
  base->Release();
  webrtc::VoiceEngine::Delete(engine);
}

// Looks the name up in the engine's list, with exact case, and sets the first match as send codec.
// A pacsize of 0 or less keeps the listed packet size. Returns false if the name is absent or the
// engine refuses the codec.
bool VoiceEndpoint::UseCodec(const std::string& name, int pacsize) {
  for (int i = 0; i < codec->NumOfCodecs(); ++i) {
    webrtc::CodecInst inst{};
    codec->GetCodec(i, inst);
    if (name != inst.plname) continue;
    if (pacsize > 0) inst.pacsize = pacsize;
    return codec->SetSendCodec(channel, inst) == 0;
  }
  return false;
}

void VoiceEndpoint::StartAll() {
  base->StartReceive(channel);
  base->StartPlayout(channel);
  base->StartSend(channel);
}

// Stops in the reverse order of StartAll, so sending ends first.
void VoiceEndpoint::StopAll() {
  base->StopSend(channel);
  base->StopPlayout(channel);
  base->StopReceive(channel);
}

// The generator is seeded from the impairments, so a given seed repeats the same sequence of
// draws.
LoopbackTransport::LoopbackTransport(VoiceEndpoint& to, Impairments impairments)
    : to_(to), impairments_(impairments), random_(impairments.seed) {}

// Records the packet before any impairment, so SentRtp also lists packets that are then lost, and
// the sender is told of success either way. The lock is released before Enqueue, which takes the
// same non-recursive mutex.
int LoopbackTransport::SendPacket(int, const void* data, int len) {
  {
    std::lock_guard lock(mutex_);
    sent_rtp_.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + len);
  }
  Enqueue(false, data, len);
  return len;
}

int LoopbackTransport::SendRTCPPacket(int, const void* data, int len) {
  {
    std::lock_guard lock(mutex_);
    sent_rtcp_.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + len);
  }
  Enqueue(true, data, len);
  return len;
}

// Loss and reordering apply to RTP only; RTCP is just delayed. At most one packet is held back at
// a time, and it goes out behind the next RTP packet that is not lost: with 1 held, 2 arrives and
// the queue gets 2, 1.
void LoopbackTransport::Enqueue(bool rtcp, const void* data, int len) {
  Queued packet{platform::clock_now_ms() + impairments_.delay_ms, rtcp,
                std::vector<uint8_t>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + len)};
  std::lock_guard lock(mutex_);
  std::uniform_real_distribution<double> chance(0, 1);
  if (!rtcp && chance(random_) < impairments_.loss) return;
  if (!rtcp && !held_ && chance(random_) < impairments_.reorder) {
    held_ = std::make_unique<Queued>(std::move(packet));
    return;
  }
  queue_.push_back(std::move(packet));
  if (!rtcp && held_) {
    // The held packet takes the due time of the one it now follows. Its own is earlier, and Pump
    // looks only at the front, so due times must not fall along the queue.
    held_->due_ms = queue_.back().due_ms;
    queue_.push_back(std::move(*held_));
    held_.reset();
  }
}

// Takes one due packet at a time and delivers it without the lock, so the engine can send through
// this transport while it handles the packet.
void LoopbackTransport::Pump() {
  for (;;) {
    Queued packet;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty() || queue_.front().due_ms > platform::clock_now_ms()) return;
      packet = std::move(queue_.front());
      queue_.pop_front();
    }
    Deliver(packet);
  }
}

void LoopbackTransport::Deliver(const Queued& packet) {
  const auto size = static_cast<unsigned int>(packet.bytes.size());
  if (packet.rtcp) {
    to_.network->ReceivedRTCPPacket(to_.channel, packet.bytes.data(), size);
  } else {
    to_.network->ReceivedRTPPacket(to_.channel, packet.bytes.data(), size);
  }
}

std::vector<std::vector<uint8_t>> LoopbackTransport::SentRtp() {
  std::lock_guard lock(mutex_);
  return sent_rtp_;
}

std::vector<std::vector<uint8_t>> LoopbackTransport::SentRtcp() {
  std::lock_guard lock(mutex_);
  return sent_rtcp_;
}

// The clock moves first, so the devices and the due times see the new time, and a packet without
// delay arrives in the step that sent it. With pause_for_reports, every 100 steps, one virtual
// second, also wait 15 ms of real time.
void StepBoth(VoiceEndpoint& a, VoiceEndpoint& b, LoopbackTransport* to_b, LoopbackTransport* to_a, int steps,
              bool pause_for_reports) {
  for (int i = 0; i < steps; ++i) {
    platform::clock_advance_ms(10);
    a.device->Step();
    b.device->Step();
    if (to_b) to_b->Pump();
    if (to_a) to_a->Pump();
    if (pause_for_reports && i % 100 == 99) std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
}

// The endpoints are created before the transports that refer to them. The clock is left virtual
// after the call ends, so the test has to restore it.
VirtualCall::VirtualCall(webrtc::VirtualAudioDeviceConfig a_config, webrtc::VirtualAudioDeviceConfig b_config,
                         Impairments a_to_b, Impairments b_to_a)
    : a(std::move(a_config)), b(std::move(b_config)), to_b(b, a_to_b), to_a(a, b_to_a) {
  platform::clock_use_virtual();
  a.network->RegisterExternalTransport(a.channel, to_b);
  b.network->RegisterExternalTransport(b.channel, to_a);
}

// Both ends stop here, while the transports registered with them still exist; members are
// destroyed only after this body.
VirtualCall::~VirtualCall() {
  a.StopAll();
  b.StopAll();
}

}  // namespace voice_test
