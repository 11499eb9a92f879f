/*
 * Carries audio and RTCP between the device threads and the network for one channel. Going out,
 * OnCapturedFrame has send_ turn a frame into packets, and SendPacket encrypts each one and hands
 * it to the host transport or to our sockets. Coming in, socket datagrams and host calls reach
 * DeliverRtp or ReceivedRtcp, which decrypt and feed receive_ and rtcp_; GetPlayoutFrame later
 * pulls audio from receive_. Atomic flags switch these paths without a lock, while separate
 * mutexes guard the transport, the encryption hook and the observer. A transport or a send
 * destination has to be set before SetSending succeeds.
 */
#include "deps/voiceengine/src/channel.h"

#include <algorithm>

#include "deps/voiceengine/include/voe_errors.h"
#include "platform/foundation/clock.h"

namespace webrtc::voe {

Channel::Channel(int id) : id_(id) {}

// Shutdown has to run before the members are destroyed: the encryption and observer members are
// declared after sockets_, so they would go first, while the socket thread could still be using
// them.
Channel::~Channel() { Shutdown(); }

void Channel::Shutdown() {
  // Raised first, so that the audio, packet and report paths turn back at their own checks while
  // the sockets are taken down.
  shut_down_ = true;
  std::unique_ptr<UdpSocketPair> sockets;
  {
    // Only the pointer moves under the lock; the join happens after it is released, so no sender
    // waits for it. A second call finds both members null.
    std::lock_guard lock(transport_mutex_);
    sockets = std::move(sockets_);
    transport_ = nullptr;
  }
  sockets.reset();  // joins the socket thread
  playout_recorder_.Stop();
}

void Channel::SetReceiving(bool on) {
  // The reset precedes the flag because DeliverRtp drops packets until receiving_ is true.
  // Switching on twice leaves the running stream alone.
  if (on && !receiving_) receive_.Reset();
  receiving_ = on;
}

int Channel::SetSending(bool on) {
  // Only the change from off to on needs a route and restarts send_. The flag is set last, so
  // captured frames are turned away until the restart is done.
  if (on && !sending_) {
    std::lock_guard lock(transport_mutex_);
    if (!transport_) {
      if (!sockets_ || !sockets_->has_destination()) return VE_SOCKETS_NOT_INITED;
    }
    send_.Restart();
  }
  sending_ = on;
  return 0;
}

void Channel::SetHold(bool enable, OnHoldModes mode) {
  // Mode before flag: an audio thread that sees hold_ turn true then reads the new mode, not the
  // previous one.
  hold_mode_ = mode;
  hold_ = enable;
}

void Channel::GetHold(bool& enabled, OnHoldModes& mode) const {
  enabled = hold_;
  mode = static_cast<OnHoldModes>(hold_mode_.load());
}

// The caller holds transport_mutex_. The callback captures this and runs on the socket thread, so
// the sockets must not outlive the channel.
void Channel::EnsureSockets() {
  if (sockets_) return;
  sockets_ = std::make_unique<UdpSocketPair>(
      [this](bool rtcp, const uint8_t* data, size_t size) { OnDatagram(rtcp, data, size); });
}

int Channel::SetLocalReceiver(int port, int rtcp_port, const char* ip) {
  // The limit leaves room for the default RTCP port, which is the next one up: 5004 gives 5005,
  // and 65534 gives 65535.
  if (port < 0 || port > 65534) return VE_INVALID_PORT_NUMBER;
  std::lock_guard lock(transport_mutex_);
  if (transport_) return VE_EXTERNAL_TRANSPORT_ENABLED;
  EnsureSockets();
  return sockets_->Open(ip, port, rtcp_port == kVoEDefault ? port + 1 : rtcp_port);
}

int Channel::GetLocalReceiver(int& port, int& rtcp_port, char ip[64]) {
  std::lock_guard lock(transport_mutex_);
  if (!sockets_ || !sockets_->is_open()) return VE_SOCKETS_NOT_INITED;
  sockets_->LocalPorts(port, rtcp_port, ip);
  return 0;
}

int Channel::SetSendDestination(int port, const char* ip, int source_port, int rtcp_port) {
  if (port <= 0 || port > 65534) return VE_INVALID_PORT_NUMBER;
  std::lock_guard lock(transport_mutex_);
  if (transport_) return VE_EXTERNAL_TRANSPORT_ENABLED;
  EnsureSockets();
  const int err = sockets_->SetDestination(ip, port, rtcp_port == kVoEDefault ? port + 1 : rtcp_port);
  if (err != 0) return err;
  source_port_ = source_port;
  // Sending needs sockets even before SetLocalReceiver; they are bound on the source port (or
  // any) and rebound when the local receiver is set.
  if (!sockets_->is_open()) {
    // With kVoEDefault both ports are 0 and the system picks them; a source port of 5000 binds
    // 5000 for RTP and 5001 for RTCP.
    const int src = source_port == kVoEDefault ? 0 : source_port;
    return sockets_->Open(nullptr, src, src == 0 ? 0 : src + 1);
  }
  return 0;
}

int Channel::RegisterExternalTransport(Transport* transport) {
  // Declared outside the locked block, so that the old sockets are destroyed at return, after the
  // lock is released.
  std::unique_ptr<UdpSocketPair> sockets;
  {
    std::lock_guard lock(transport_mutex_);
    if (transport_) return VE_INVALID_OPERATION;
    transport_ = transport;
    sockets = std::move(sockets_);  // the host carries the packets now: close our sockets
  }
  return 0;
}

// Sockets given up in RegisterExternalTransport do not come back here. Until SetLocalReceiver or
// SetSendDestination makes new ones, SendPacket drops its packets, even with sending_ still on.
int Channel::DeRegisterExternalTransport() {
  std::lock_guard lock(transport_mutex_);
  transport_ = nullptr;
  return 0;
}

// ApplyEncryption holds this mutex while the hook runs, so the call waits for a running hook; once
// it returns, the former hook is no longer called.
void Channel::SetEncryption(Encryption* encryption) {
  std::lock_guard lock(encryption_mutex_);
  encryption_ = encryption;
  encrypting_ = encryption != nullptr;
}

void Channel::SetEventObserver(VoETelephoneEventObserver* observer) {
  std::lock_guard lock(observer_mutex_);
  event_observer_ = observer;
}

int Channel::ReceivedRtp(const void* data, unsigned int length, bool from_host) {
  if (!data || length == 0 || length > kMaxPacketSize) return VE_INVALID_ARGUMENT;
  // The host may deliver only while its transport is registered. The lock is released again before
  // the packet is handled.
  if (from_host) {
    std::lock_guard lock(transport_mutex_);
    if (!transport_) return VE_INVALID_OPERATION;
  }
  return DeliverRtp(static_cast<const uint8_t*>(data), length) ? 0 : VE_INVALID_ARGUMENT;
}

bool Channel::DeliverRtp(const uint8_t* data, size_t size) {
  // A packet for a channel that is not receiving counts as handled, so the host gets 0 rather than
  // an error.
  if (!receiving_ || shut_down_) return true;
  uint8_t plain[Encryption::kMaxEncryptedPacketSize];
  // With a hook set, data and size now refer to plain, which therefore has to stay in scope until
  // receive_ has taken the packet.
  if (!ApplyEncryption(Hook::kDecryptRtp, data, size, plain)) return false;
  RtpHeader header;
  if (!ParseRtpHeader(data, size, header)) return false;
  std::vector<TelephoneEventNotice> events;
  receive_.OnPacket(header, size, platform::clock_now_ms(), events);
  if (events.empty()) return true;
  // Events are reported after OnPacket has returned, on the thread that delivered the packet. The
  // observer must not call SetEventObserver from here, as the mutex is not recursive.
  std::lock_guard lock(observer_mutex_);
  if (!event_observer_) return true;
  for (const auto& e : events) event_observer_->OnReceivedTelephoneEventOutOfBand(id_, e.event, e.end);
  return true;
}

int Channel::ReceivedRtcp(const void* data, unsigned int length, bool from_host) {
  if (!data || length == 0 || length > kMaxPacketSize) return VE_INVALID_ARGUMENT;
  if (from_host) {
    std::lock_guard lock(transport_mutex_);
    if (!transport_) return VE_INVALID_OPERATION;
  }
  if (!receiving_ || shut_down_) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  size_t size = length;
  uint8_t plain[Encryption::kMaxEncryptedPacketSize];
  if (!ApplyEncryption(Hook::kDecryptRtcp, bytes, size, plain)) return VE_INVALID_ARGUMENT;
  return rtcp_.OnPacket(bytes, size, send_.ssrc(), platform::clock_now_ms()) ? 0 : VE_INVALID_ARGUMENT;
}

void Channel::OnDatagram(bool rtcp, const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxPacketSize) return;
  if (rtcp) {
    ReceivedRtcp(data, static_cast<unsigned int>(size), false);
  } else {
    DeliverRtp(data, size);
  }
}

void Channel::SendPacket(const uint8_t* data, size_t size, bool rtcp) {
  uint8_t scrambled[Encryption::kMaxEncryptedPacketSize];
  // Encryption is finished before transport_mutex_ is taken, so the two locks are not nested.
  if (!ApplyEncryption(rtcp ? Hook::kEncryptRtcp : Hook::kEncryptRtp, data, size, scrambled)) return;
  std::lock_guard lock(transport_mutex_);
  // The host's functions run under transport_mutex_: they must not register or deregister a
  // transport, or hand in a packet, on this same thread.
  if (transport_) {
    if (rtcp) {
      transport_->SendRTCPPacket(id_, data, static_cast<int>(size));
    } else {
      transport_->SendPacket(id_, data, static_cast<int>(size));
    }
  } else if (sockets_ && sockets_->is_open()) {
    if (rtcp) {
      sockets_->SendRtcp(data, size);
    } else {
      sockets_->SendRtp(data, size);
    }
  }
}

bool Channel::ApplyEncryption(Hook hook, const uint8_t*& data, size_t& size, uint8_t* buffer) {
  if (!encrypting_) return true;
  std::lock_guard lock(encryption_mutex_);
  // Tested again under the lock, since the hook may have been removed after encrypting_ was read.
  if (!encryption_) return true;
  // The hook takes a writable input: hand it a copy, never the caller's packet.
  uint8_t in[Encryption::kMaxEncryptedPacketSize];
  std::copy(data, data + size, in);
  // Stays 0 if the hook reports no size; the range check below then fails and the caller drops the
  // packet.
  int out = 0;
  const int in_size = static_cast<int>(size);
  switch (hook) {
    case Hook::kEncryptRtp: encryption_->encrypt(id_, in, buffer, in_size, &out); break;
    case Hook::kDecryptRtp: encryption_->decrypt(id_, in, buffer, in_size, &out); break;
    case Hook::kEncryptRtcp: encryption_->encrypt_rtcp(id_, in, buffer, in_size, &out); break;
    case Hook::kDecryptRtcp: encryption_->decrypt_rtcp(id_, in, buffer, in_size, &out); break;
  }
  if (out <= 0 || out > Encryption::kMaxEncryptedPacketSize) return false;
  data = buffer;
  size = static_cast<size_t>(out);
  return true;
}

void Channel::OnCapturedFrame(const int16_t* frame, size_t samples, int rate, bool mic_muted) {
  if (!sending_ || shut_down_) return;
  // On hold, kHoldPlayOnly still sends but plays silence, kHoldSendOnly sends nothing but still
  // plays, and kHoldSendAndPlay stops both.
  if (hold_ && hold_mode_ != kHoldPlayOnly) return;
  std::vector<Packet> packets;
  send_.OnFrame(frame, samples, rate, mic_muted || input_mute_, platform::clock_now_ms(), packets);
  for (const auto& packet : packets) SendPacket(packet.data(), packet.size(), false);
}

bool Channel::GetPlayoutFrame(int16_t* frame, size_t samples, int rate) {
  if (!playing_ || shut_down_) return false;
  // Audio is pulled even on hold and overwritten with silence further down, so the level meter and
  // the recording get the silence too.
  receive_.GetFrame(frame, samples, rate);
  rx_ns_.ProcessCapture(frame, samples, rate, 0);
  if (hold_ && hold_mode_ != kHoldSendOnly) std::fill(frame, frame + samples, 0);
  output_level_.Update(frame, samples);
  playout_recorder_.Write(frame, samples, rate);
  return true;
}

int64_t Channel::ProcessRtcp(int64_t now_ms) {
  if (!rtcp_on_ || shut_down_ || (!sending_ && !receiving_)) return -1;
  // The later of the two times is returned, so the caller is never given a moment already past.
  if (!rtcp_.ReportDue(now_ms)) return std::max(now_ms, rtcp_.next_report_ms());
  const SenderFigures sender = send_.Figures(now_ms, true);
  const bool has_remote = receive_.HasRemote();
  ReportBlockFigures block;
  if (has_remote) block = receive_.TakeReport();
  uint8_t report[256];
  const size_t size = rtcp_.BuildReport(sender, sender.sent_since_report, has_remote ? &block : nullptr,
                                        receive_.remote_ssrc(), now_ms, report, sizeof report);
  if (size > 0) SendPacket(report, size, true);
  return rtcp_.next_report_ms();
}

void Channel::GetStatistics(CallStatistics& stats) {
  const ReportBlockFigures f = receive_.PeekReport();
  const SenderFigures sender = send_.Figures(platform::clock_now_ms(), false);
  stats.fractionLost = f.fraction_lost;
  stats.cumulativeLost = f.cumulative_lost;
  stats.extendedMax = f.extended_max;
  stats.jitterSamples = f.jitter;
  stats.rttMs = rtcp_.rtt_ms();
  stats.bytesSent = static_cast<int>(sender.bytes);
  stats.packetsSent = static_cast<int>(sender.packets);
  stats.bytesReceived = static_cast<int>(receive_.bytes());
  stats.packetsReceived = static_cast<int>(receive_.packets());
}

int Channel::SetRecPayloadType(const CodecInst& codec) {
  const CodecSpec* spec = FindCodec(codec);
  if (!spec) return VE_INVALID_ARGUMENT;
  if (receiving_ || playing_) return VE_INVALID_OPERATION;
  return receive_.SetPayloadType(*spec, codec.pltype);
}

int Channel::SendTelephoneEvent(int event, bool out_of_band, int length_ms, int attenuation_db) {
  if (!sending_) return VE_INVALID_OPERATION;
  return send_.QueueEvent(event, out_of_band, length_ms, attenuation_db);
}

}  // namespace webrtc::voe
