// Impaired networks, RTCP figures, the encryption hook and malformed packets.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>

#include "platform/foundation/clock.h"
#include "testing/support/peer_process.h"
#include "tests/deps/voiceengine/audio_analysis.h"
#include "tests/deps/voiceengine/voice_endpoint.h"

namespace voice_test {
namespace {

// Runs two voice endpoints against each other on the virtual clock and checks what gets through a
// loopback that loses, reorders or delays packets, then hands malformed packets straight to one
// endpoint. The fixture writes a 1000 Hz tone that endpoint a captures as its microphone; endpoint
// b renders what it hears to a file, and several tests measure how much of that file is the tone.
// RTCP, redundancy and encryption are set up before the endpoints start, Step then moves time on
// in units of 10 ms, and statistics are read while the call still exists.
constexpr int kRate = 16000;

class VoiceNetworkTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(WriteWav(dir_.file("tone.wav"), Tone(1000, 10000, 12, kRate), kRate)); }
  // A VirtualCall runs on the virtual clock, so real time is put back here for whatever runs next
  // in the process. gtest calls this even after a failed ASSERT has ended the test body early.
  void TearDown() override { platform::clock_use_real(); }
  webrtc::VirtualAudioDeviceConfig Talker() {
    webrtc::VirtualAudioDeviceConfig config;
    config.capture_wav = dir_.file("tone.wav");
    return config;
  }
  webrtc::VirtualAudioDeviceConfig Listener() {
    webrtc::VirtualAudioDeviceConfig config;
    config.render_wav = dir_.file("render.wav");
    return config;
  }
  testing_support::TempDir dir_{"voiceengine-network"};
};

TEST_F(VoiceNetworkTest, LossAndReorderingNeverStallPlayoutAndShowInStatistics) {
  webrtc::CallStatistics stats{};
  {
    // One packet in ten is lost and one in ten held back, with no delay and a fixed seed of 7. The
    // inner scope destroys both endpoints before render.wav is read, while stats lives outside it
    // to be checked afterwards.
    VirtualCall call(Talker(), Listener(), Impairments{0.1, 0.1, 0, 7});
    call.a.StartAll();
    call.b.StartAll();
    call.Step(1000);
    ASSERT_EQ(0, call.b.rtp->GetRTCPStatistics(call.b.channel, stats));
  }
  // 1000 steps are 10 s, or about 500 packets of 20 ms, so a tenth lost is near 50. The bounds
  // leave room for the random draw and for packets still held back at the end.
  EXPECT_GT(stats.cumulativeLost, 25u);
  EXPECT_LT(stats.cumulativeLost, 90u);
  // The fraction is in 256ths: 10% is about 26, and 10 is about 4%.
  EXPECT_GT(stats.fractionLost, 10);
  EXPECT_GT(stats.jitterSamples, 0u);
  EXPECT_GT(stats.packetsReceived, 400);
  // Skips the first half second, where playout is still starting, and keeps the next 9 s.
  const auto rendered = Slice(ReadWav(dir_.file("render.wav")), kRate / 2, 9 * kRate);
  // 160 samples at 16 kHz are 10 ms, so a silent gap may last no longer than one step.
  EXPECT_LE(LongestSilence(rendered), 160u);
  EXPECT_GT(ToneShare(rendered, kRate, 1000), 0.7);
}

uint8_t FractionLostInReport(const std::vector<uint8_t>& rtcp) {
  // SR or RR with one report block: the fraction is the block's fifth byte.
  const size_t block = rtcp[1] == 200 ? 28 : 8;
  // A report block is 24 bytes and its fraction follows the 4-byte SSRC. A report that is too
  // short, or has no block or several, gives 0, which fails the caller's lower bound instead of
  // reading past the end.
  return rtcp.size() >= block + 24 && (rtcp[0] & 0x1f) == 1 ? rtcp[block + 4] : 0;
}

TEST_F(VoiceNetworkTest, RtcpGivesRoundTripAndLossWithinAFewReports) {
  // The 30 ms delay each way makes the 60 ms round trip. Only the direction towards b loses
  // packets, so the loss shows up in the reports that b sends back.
  VirtualCall call(Talker(), Listener(), Impairments{0.1, 0, 30, 3}, Impairments{0, 0, 30, 4});
  for (auto* end : {&call.a, &call.b}) ASSERT_EQ(0, end->rtp->SetRTCPStatus(end->channel, true));
  call.a.StartAll();
  // StartAll is not used for b: it must receive and play without sending, or its reports would be
  // sender reports instead of the receiver reports expected below.
  call.b.base->StartReceive(call.b.channel);
  call.b.base->StartPlayout(call.b.channel);
  call.Step(2500);
  webrtc::CallStatistics stats{};
  ASSERT_EQ(0, call.a.rtp->GetRTCPStatistics(call.a.channel, stats));
  // At least the 60 ms the network adds; more when a report thread runs late on the stepped clock
  // (the exact arithmetic is checked on its own in the RTCP unit test).
  EXPECT_GE(stats.rttMs, 55);
  EXPECT_LT(stats.rttMs, 500);
  // to_a carries what b sends, so these are the listener's reports; to_b holds the talker's.
  const auto reports = call.to_a.SentRtcp();
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(201, reports.back()[1]) << "the listener sends nothing, so it reports as a receiver";
  EXPECT_GT(FractionLostInReport(reports.back()), 10);
  EXPECT_EQ(200, call.to_b.SentRtcp().back()[1]);
}

TEST_F(VoiceNetworkTest, FecSendsEachFrameAgainInTheNextPacket) {
  VirtualCall call(Talker(), Listener(), Impairments{0.2, 0, 0, 9});
  ASSERT_EQ(0, call.a.rtp->SetFECStatus(call.a.channel, true));
  bool on = false;
  int red_type = 0;
  call.a.rtp->GetFECStatus(call.a.channel, on, red_type);
  EXPECT_TRUE(on);
  EXPECT_EQ(127, red_type);
  call.a.StartAll();
  call.b.StartAll();
  call.Step(300);
  const auto packets = call.to_b.SentRtp();
  ASSERT_GT(packets.size(), 100u);
  EXPECT_EQ(127 | 0x80, packets[0][1]);
  // With no earlier frame to carry, the RED payload is a one-byte header and 160 bytes of PCMU.
  // Later packets have a 4-byte header for the copy, one byte for the primary, and both frames.
  EXPECT_EQ(12u + 1 + 160, packets[0].size()) << "nothing to repeat yet";
  for (size_t i = 1; i < packets.size(); ++i) {
    // Comparing neighbours relies on SentRtp listing packets as sent, dropped ones included; a gap
    // would pair a copy with the wrong frame.
    const auto& p = packets[i];
    ASSERT_EQ(12u + 5 + 2 * 160, p.size());
    EXPECT_EQ(0x80, p[12]) << "a redundant PCMU block";
    // The 24 bits after the block type are a 14-bit timestamp offset and a 10-bit length: 160
    // samples back, 160 bytes long.
    EXPECT_EQ((160u << 10 | 160u), static_cast<uint32_t>(p[13] << 16 | p[14] << 8 | p[15]));
    EXPECT_EQ(0, p[16]) << "then the primary PCMU block";
    // The first packet's only frame starts at byte 13. In later packets the primary comes after
    // the copy, at 12 + 5 + 160 = 177.
    const size_t previous_primary = i == 1 ? 12 + 1 : 12 + 5 + 160;
    EXPECT_EQ(0, memcmp(&packets[i - 1][previous_primary], &p[17], 160)) << "the previous packet's frame again";
  }
  // A fifth of the packets lost: the copies (and concealment for the rest) keep the tone going.
  const auto rendered = Slice(ReadWav(dir_.file("render.wav")), kRate / 2, 2 * kRate);
  EXPECT_GT(ToneShare(rendered, kRate, 1000), 0.95);
}

// Adds two bytes in front of every packet and checks them on the way in.
class PrefixEncryption : public webrtc::Encryption {
 public:
  // All four hooks share Wrap and Unwrap and differ just in the counter they raise, which tells
  // the test which path a packet took.
  void encrypt(int, unsigned char* in, unsigned char* out, int bytes_in, int* bytes_out) override {
    Wrap(in, out, bytes_in, bytes_out, rtp_out);
  }
  void decrypt(int, unsigned char* in, unsigned char* out, int bytes_in, int* bytes_out) override {
    Unwrap(in, out, bytes_in, bytes_out, rtp_in);
  }
  void encrypt_rtcp(int, unsigned char* in, unsigned char* out, int bytes_in, int* bytes_out) override {
    Wrap(in, out, bytes_in, bytes_out, rtcp_out);
  }
  void decrypt_rtcp(int, unsigned char* in, unsigned char* out, int bytes_in, int* bytes_out) override {
    Unwrap(in, out, bytes_in, bytes_out, rtcp_in);
  }
  // Atomic because the engines' report threads may send RTCP while the test thread steps the
  // audio.
  std::atomic<int> rtp_out{0}, rtp_in{0}, rtcp_out{0}, rtcp_in{0};

 private:
  // out needs room for n + 2 bytes and must not overlap in, since memcpy does the shifting.
  static void Wrap(unsigned char* in, unsigned char* out, int n, int* bytes_out, std::atomic<int>& count) {
    out[0] = 0xAB;
    out[1] = 0xCD;
    memcpy(out + 2, in, static_cast<size_t>(n));
    *bytes_out = n + 2;
    ++count;
  }
  static void Unwrap(unsigned char* in, unsigned char* out, int n, int* bytes_out, std::atomic<int>& count) {
    // The length is checked first so that the two prefix bytes can be read. A rejected packet
    // gives length 0 and is not counted, so the incoming counters stand for intact prefixes.
    if (n < 2 || in[0] != 0xAB || in[1] != 0xCD) {
      *bytes_out = 0;
      return;
    }
    memcpy(out, in + 2, static_cast<size_t>(n - 2));
    *bytes_out = n - 2;
    ++count;
  }
};

TEST_F(VoiceNetworkTest, EncryptionHookWrapsAndUnwrapsRtpAndRtcp) {
  // Declared outside the call's scope so that the hooks outlive the engines they are registered
  // with, and their counters can be read afterwards.
  PrefixEncryption a_hook, b_hook;
  {
    VirtualCall call(Talker(), Listener(), Impairments{0, 0, 20, 1}, Impairments{0, 0, 20, 2});
    ASSERT_EQ(0, call.a.encryption->RegisterExternalEncryption(call.a.channel, a_hook));
    ASSERT_EQ(0, call.b.encryption->RegisterExternalEncryption(call.b.channel, b_hook));
    for (auto* end : {&call.a, &call.b}) {
      end->rtp->SetRTCPStatus(end->channel, true);
      end->StartAll();
    }
    call.Step(1200);
    const auto packets = call.to_b.SentRtp();
    ASSERT_FALSE(packets.empty());
    // The hook gets the whole packet, RTP header included: the prefix comes first and the header's
    // 0x80 moves to byte 2.
    EXPECT_EQ(2u + 12 + 160, packets.front().size());
    EXPECT_EQ(0xAB, packets.front()[0]);
    EXPECT_EQ(0x80, packets.front()[2]);
    webrtc::CallStatistics stats{};
    call.a.rtp->GetRTCPStatistics(call.a.channel, stats);
    EXPECT_GT(stats.rttMs, 20) << "RTCP went through both hooks";
  }
  // 1200 steps are 12 s, about 600 packets of 20 ms, so 500 leaves some slack.
  EXPECT_GT(a_hook.rtp_out, 500);
  EXPECT_GT(b_hook.rtp_in, 500);
  EXPECT_GT(a_hook.rtcp_in, 0);
  EXPECT_GT(b_hook.rtcp_in, 0);
  EXPECT_GT(ToneShare(Slice(ReadWav(dir_.file("render.wav")), kRate, kRate), kRate, 1000), 0.9);
}

std::vector<uint8_t> GoodRtp() {
  // Version 2, payload type 0, sequence number 1, timestamp 160, and 160 bytes of 0xff, which is
  // silence in PCMU. The malformed cases below are mostly small edits of this packet.
  std::vector<uint8_t> p(12 + 160, 0xff);
  const uint8_t header[12] = {0x80, 0, 0, 1, 0, 0, 0, 160, 1, 2, 3, 4};
  memcpy(p.data(), header, sizeof header);
  return p;
}

TEST_F(VoiceNetworkTest, MalformedPacketsAreDropped) {
  VirtualCall call(Talker(), Listener());
  // Endpoint a is not started, so the packets b counts are just those handed to it here.
  call.b.StartAll();
  auto good = GoodRtp();
  // Each entry breaks one length or version rule. For example, 0x8f announces 15 CSRCs, so the
  // header would need 12 + 60 = 72 bytes where 20 are given.
  std::vector<std::vector<uint8_t>> bad_rtp = {
      {0x80},
      std::vector<uint8_t>(good.begin(), good.begin() + 11),
      [&] { auto p = good; p[0] = 0x40; return p; }(),                       // version 1
      [&] { auto p = good; p.resize(20); p[0] = 0x8f; return p; }(),          // CSRCs past the end
      [&] { auto p = good; p[0] = 0x90; p[14] = 0xff; p[15] = 0xff; return p; }(),  // extension too long
      [&] { auto p = good; p[0] = 0xa0; p.back() = 0xff; return p; }(),      // padding too long
      [&] { auto p = good; p[0] = 0xa0; p.back() = 0; return p; }(),         // zero padding count
  };
  std::mt19937 random(5);
  for (int i = 0; i < 50; ++i) {
    // Lengths run from 0 to 199, so an empty datagram can occur too; the fixed seed repeats the
    // same noise on each run.
    std::vector<uint8_t> noise(random() % 200);
    for (auto& byte : noise) byte = static_cast<uint8_t>(random());
    if (!noise.empty()) noise[0] &= 0x3f;  // never version 2
    bad_rtp.push_back(noise);
  }
  for (const auto& p : bad_rtp) {
    EXPECT_EQ(-1, call.b.network->ReceivedRTPPacket(call.b.channel, p.data(), static_cast<unsigned>(p.size())));
  }
  // The RTCP length field counts 32-bit words less one: 1 means 8 bytes, and 9 means 40 where the
  // datagram has 8.
  std::vector<std::vector<uint8_t>> bad_rtcp = {
      {0x80, 200},
      {0x80, 201, 0, 0},                                          // length says 4 bytes, RR needs 8
      {0x81, 201, 0, 1, 0, 0, 0, 1},                              // one block announced, none there
      {0x80, 201, 0, 9, 0, 0, 0, 1},                              // longer than the datagram
      {0x40, 201, 0, 1, 0, 0, 0, 1},                              // version 1
      {0x80, 202, 0, 1, 0, 0, 0, 1},                              // compound must start with SR or RR
      {0x80, 201, 0, 1, 0, 0, 0, 1, 0x80, 202, 0, 7, 0, 0, 0, 1},  // second part past the end
  };
  for (const auto& p : bad_rtcp) {
    EXPECT_EQ(-1, call.b.network->ReceivedRTCPPacket(call.b.channel, p.data(), static_cast<unsigned>(p.size())));
  }
  webrtc::CallStatistics stats{};
  call.b.rtp->GetRTCPStatistics(call.b.channel, stats);
  // Read before the good packet goes in, to show that rejected packets leave the count alone; the
  // good one then brings it to exactly 1.
  EXPECT_EQ(0, stats.packetsReceived);
  EXPECT_EQ(0, call.b.network->ReceivedRTPPacket(call.b.channel, good.data(), static_cast<unsigned>(good.size())));
  const std::vector<uint8_t> rr = {0x80, 201, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(0, call.b.network->ReceivedRTCPPacket(call.b.channel, rr.data(), static_cast<unsigned>(rr.size())));
  call.b.rtp->GetRTCPStatistics(call.b.channel, stats);
  EXPECT_EQ(1, stats.packetsReceived);
  // Plays another 100 ms, so that playout also runs after the bad input.
  call.Step(10);
}

}  // namespace
}  // namespace voice_test
