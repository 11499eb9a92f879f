// The engine's pieces on their own: RED payloads, receive statistics, RTCP round trip, RED
// recovery in the receive stream, the G.729 slot's framing and the DTMF tone across rates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "deps/voiceengine/src/audio_codec.h"
#include "deps/voiceengine/src/dtmf_tone.h"
#include "deps/voiceengine/src/receive_statistics.h"
#include "deps/voiceengine/src/receive_stream.h"
#include "deps/voiceengine/src/red_payload.h"
#include "deps/voiceengine/src/rtcp_session.h"
#include "deps/voiceengine/src/rtp_header.h"
#include "tests/deps/voiceengine/audio_analysis.h"
#include "tests/deps/voiceengine/g729_test_glue.h"

namespace webrtc::voe {
namespace {

// Checks the engine's parts one at a time, without devices, threads or a running clock: times are
// passed in as plain numbers, so results can be worked out by hand. The receive stream tests build
// packets with L16Packet or RawPacket, which fill the caller's buffer and return a parsed header;
// OnPacket takes that header, and GetFrame then pulls the audio in 10 ms frames. The buffer is
// refilled for each packet, so these tests also rely on the stream not needing the old bytes once
// OnPacket has returned.
TEST(RedPayloadTest, RoundTripAndMalformed) {
  const std::vector<uint8_t> previous = {1, 2, 3};
  const uint8_t primary[] = {9, 8, 7, 6};
  uint8_t out[64];
  const size_t size = WriteRedPayload(0, &previous, 160, primary, sizeof primary, out, sizeof out);
  // A 4-byte header for the copy, one byte for the primary, then 3 and 4 bytes of data. The copy
  // comes first, so it is blocks[0] after parsing.
  ASSERT_EQ(5u + 3 + 4, size);
  std::vector<RedBlock> blocks;
  ASSERT_TRUE(ParseRedPayload(out, size, blocks));
  ASSERT_EQ(2u, blocks.size());
  EXPECT_EQ(160u, blocks[0].timestamp_offset);
  EXPECT_EQ(0, memcmp(blocks[0].data, previous.data(), 3));
  EXPECT_EQ(4u, blocks[1].size);
  EXPECT_EQ(0, memcmp(blocks[1].data, primary, 4));
  // The first block's header alone takes 4 bytes.
  EXPECT_FALSE(ParseRedPayload(out, 3, blocks)) << "header cut";
  // Byte 3 holds the low 8 bits of the 10-bit block length, so the length goes from 3 to 255 in a
  // 12-byte payload.
  out[3] = 0xff;  // redundant block longer than the payload
  EXPECT_FALSE(ParseRedPayload(out, size, blocks));
  EXPECT_FALSE(ParseRedPayload(out, 0, blocks));
  // The payload needs 12 bytes; with room for 8 the writer reports 0 instead of a cut payload.
  EXPECT_EQ(0u, WriteRedPayload(0, &previous, 160, primary, sizeof primary, out, 8)) << "no room";
}

TEST(ReceiveStatisticsTest, WrapLossAndDuplicates) {
  ReceiveStatistics stats;
  uint16_t seq = 65530;
  for (int i = 0; i < 20; ++i, ++seq) {
    // The loop still advances seq on continue, which is what leaves the gap: i = 6 is sequence
    // number 0, so 1 and 2 are missing.
    if (i == 7 || i == 8) continue;  // two lost, across the wrap
    stats.OnPacket(seq, static_cast<uint32_t>(i * 160), static_cast<uint32_t>(i * 160), 172);
  }
  stats.OnPacket(static_cast<uint16_t>(seq - 1), 19 * 160, 19 * 160, 172);  // a duplicate
  const ReportBlockFigures f = stats.TakeReport();
  // The last number is 13 after one wrap, so the extended maximum is 65536 + 13 = 65549.
  EXPECT_EQ((1u << 16) + static_cast<uint16_t>(seq - 1), f.extended_max);
  // Expected is 65549 - 65530 + 1 = 20. Received is 18 plus the duplicate, 19, which leaves 1
  // lost.
  EXPECT_EQ(1u, f.cumulative_lost) << "the duplicate makes up for one";
  // Timestamp and arrival time grow by the same 160 per packet, so the transit time does not vary,
  // even over the gap.
  EXPECT_EQ(0u, f.jitter) << "arrivals exactly on time";
  EXPECT_EQ(19u, stats.packets());
}

TEST(RtcpSessionTest, RoundTripFromLastSenderReport) {
  RtcpSession sender, receiver;
  SenderFigures ours;
  ours.ssrc = 0x1111;
  uint8_t sr[256];
  // The sender report leaves at 10000 and arrives at 10040, so the way out takes 40 ms.
  const size_t sr_size = sender.BuildReport(ours, true, nullptr, 0, 10000, sr, sizeof sr);
  ASSERT_TRUE(receiver.OnPacket(sr, sr_size, 0x2222, 10040));
  SenderFigures theirs;
  theirs.ssrc = 0x2222;
  ReportBlockFigures block;
  block.fraction_lost = 26;
  uint8_t rr[256];
  // The answer leaves 50 ms after the sender report came in, and the block carries that wait so
  // the sender can take it off.
  const size_t rr_size = receiver.BuildReport(theirs, false, &block, 0x1111, 10090, rr, sizeof rr);
  EXPECT_EQ(201, rr[1]);
  ASSERT_TRUE(sender.OnPacket(rr, rr_size, 0x1111, 10130));
  // 10130 - 10000 - 50 = 80 ms. The tolerance covers rounding, as RTCP carries these times in
  // units of 1/65536 s.
  EXPECT_NEAR(sender.rtt_ms(), 80, 1);
  // Byte 8 starts the block's SSRC, after the 4-byte header and the reporter's own SSRC. The
  // packet stays well formed and is accepted, but if its block were used the round trip would come
  // out near 9950 ms.
  rr[8] = 0x99;  // a block about someone else changes nothing
  ASSERT_TRUE(sender.OnPacket(rr, rr_size, 0x1111, 20000));
  EXPECT_NEAR(sender.rtt_ms(), 80, 1);
}

// Builds 10 ms of 16 kHz audio in which each sample has the same value, so one sample heard later
// tells which packet it came from. With red set, previous fills a copy dated 160 samples earlier.
// The returned header is what leads to the payload, so storage must stay unchanged until the
// packet has been handed over.
RtpHeader L16Packet(uint16_t seq, uint32_t ts, std::vector<uint8_t>& storage, int16_t value, bool red,
                    int16_t previous) {
  std::vector<uint8_t> primary(320);
  for (size_t i = 0; i < 160; ++i) WriteU16(&primary[2 * i], static_cast<uint16_t>(value));
  storage.assign(kMaxPacketSize, 0);
  std::vector<uint8_t> redundant(320);
  for (size_t i = 0; i < 160; ++i) WriteU16(&redundant[2 * i], static_cast<uint16_t>(previous));
  size_t payload = primary.size();
  if (red) {
    payload = WriteRedPayload(94, &redundant, 160, primary.data(), primary.size(), storage.data() + 12,
                              storage.size() - 12);
  } else {
    memcpy(storage.data() + 12, primary.data(), primary.size());
  }
  WriteRtpHeader(storage.data(), red ? 127 : 94, false, seq, ts, 42);
  RtpHeader header;
  // The buffer is kMaxPacketSize long, so the parser gets the real packet length instead of the
  // buffer's.
  EXPECT_TRUE(ParseRtpHeader(storage.data(), 12 + payload, header));
  return header;
}

TEST(ReceiveStreamTest, RedundantCopyStandsInForALostPacket) {
  ReceiveStream stream;
  std::vector<TelephoneEventNotice> events;
  std::vector<uint8_t> storage;
  // 10 ms L16 packets: 500, (lost: 1000), then 1500 carrying 1000 as its redundant copy.
  stream.OnPacket(L16Packet(1, 0, storage, 500, false, 0), storage.size(), 0, events);
  // The copy's timestamp is 320 - 160 = 160, exactly the place of the lost packet 2.
  stream.OnPacket(L16Packet(3, 320, storage, 1500, true, 1000), storage.size(), 20, events);
  int16_t frame[160];
  std::vector<int16_t> heard;
  for (int i = 0; i < 3; ++i) {
    stream.GetFrame(frame, 160, 16000);
    // The middle sample keeps clear of any smoothing at the frame's edges.
    heard.push_back(frame[80]);
  }
  EXPECT_EQ((std::vector<int16_t>{500, 1000, 1500}), heard);
}

// Wraps the given payload bytes in a plain 12-byte RTP header and sizes storage to fit exactly, so
// storage.size() is the packet length afterwards.
RtpHeader RawPacket(uint8_t type, uint16_t seq, uint32_t ts, uint32_t ssrc, std::vector<uint8_t> payload,
                    std::vector<uint8_t>& storage) {
  storage.assign(12 + payload.size(), 0);
  WriteRtpHeader(storage.data(), type, false, seq, ts, ssrc);
  std::copy(payload.begin(), payload.end(), storage.begin() + 12);
  RtpHeader header;
  EXPECT_TRUE(ParseRtpHeader(storage.data(), storage.size(), header));
  return header;
}

TEST(ReceiveStreamTest, ComfortNoiseAtTheSignalledLevelUntilSpeechReturns) {
  ReceiveStream stream;
  std::vector<TelephoneEventNotice> events;
  std::vector<uint8_t> storage;
  // 160 bytes of PCMU are 20 ms, which the first two frames play out; measuring starts at the
  // third.
  stream.OnPacket(RawPacket(0, 1, 0, 9, std::vector<uint8_t>(160, 0xff), storage), storage.size(), 0, events);
  stream.OnPacket(RawPacket(13, 2, 160, 9, {40}, storage), storage.size(), 20, events);  // -40 dBov
  int16_t frame[160];
  std::vector<int16_t> noise;
  for (int i = 0; i < 12; ++i) {
    stream.GetFrame(frame, 160, 16000);
    if (i >= 2) noise.insert(noise.end(), frame, frame + 160);
  }
  double energy = 0;
  for (int16_t v : noise) energy += static_cast<double>(v) * v;
  // Mean power against a full scale of 32768, in dB. A level of -40 is an RMS value of about 328.
  EXPECT_NEAR(10 * std::log10(energy / static_cast<double>(noise.size()) / (32768.0 * 32768.0)), -40, 1.5)
      << "noise goes on past the packet's own span";
}

TEST(ReceiveStreamTest, EventsWithLostEndsAndNewSourcesReset) {
  ReceiveStream stream;
  std::vector<TelephoneEventNotice> events;
  std::vector<uint8_t> storage;
  // The payload is the event, a byte with the end bit and volume, and a 16-bit duration: {3, 10,
  // 1, 64} is event 3, not ended, at 320 samples. Packets of one event share its timestamp.
  stream.OnPacket(RawPacket(106, 1, 1000, 5, {3, 10, 0, 160}, storage), storage.size(), 0, events);
  stream.OnPacket(RawPacket(106, 2, 1000, 5, {3, 10, 1, 64}, storage), storage.size(), 20, events);
  // The new timestamp 3000 shows that event 3 is over, so its end is reported before event 4
  // starts. 0x8a is the end bit with volume 10, so this one packet brings both the start and the
  // end of event 4.
  stream.OnPacket(RawPacket(106, 3, 3000, 5, {4, 0x8a, 0, 160}, storage), storage.size(), 40, events);
  // A repeated end packet with the same timestamp adds no notice, but it still counts as a
  // received packet.
  stream.OnPacket(RawPacket(106, 4, 3000, 5, {4, 0x8a, 0, 160}, storage), storage.size(), 60, events);
  ASSERT_EQ(4u, events.size());
  EXPECT_TRUE(events[0].event == 3 && !events[0].end);
  EXPECT_TRUE(events[1].event == 3 && events[1].end) << "its end packets were lost";
  EXPECT_TRUE(events[2].event == 4 && !events[2].end);
  EXPECT_TRUE(events[3].event == 4 && events[3].end) << "reported once for three end packets";
  EXPECT_EQ(4u, stream.packets());
  // A different SSRC and a far-off sequence number: without a reset the count would be 5, and the
  // jump could pass for heavy loss.
  stream.OnPacket(RawPacket(0, 9000, 0, 6, std::vector<uint8_t>(160, 0xff), storage), storage.size(), 80, events);
  EXPECT_EQ(6u, stream.remote_ssrc());
  EXPECT_EQ(1u, stream.packets()) << "a new source starts its statistics afresh";
}

TEST(G729SlotTest, FramesOfTenBytesAndSilenceDescriptions) {
  // Registered first, because the encoder and decoder created below depend on it.
  voice_test::RegisterTestG729();
  const CodecSpec* spec = FindCodecByPayloadType(18);
  auto encoder = CreateEncoder(*spec);
  auto decoder = CreateDecoder(*spec);
  ASSERT_TRUE(encoder && decoder);
  std::vector<int16_t> audio(160, 0);
  uint8_t payload[64];
  // 160 samples are two frames of 80, at 10 bytes each.
  EXPECT_EQ(20, encoder->Encode(audio.data(), audio.size(), payload, sizeof payload));
  EXPECT_EQ(-1, encoder->Encode(audio.data(), 100, payload, sizeof payload)) << "not whole frames";
  std::vector<int16_t> out;
  decoder->Decode(payload, 22, out);
  // 22 bytes are 10 + 10 + 2, and the short last part also stands for 80 samples: 3 * 80 = 240.
  EXPECT_EQ(240u, out.size()) << "two frames and a 2-byte silence description";
  EXPECT_EQ(240u, decoder->SamplesInPayload(22));
  out.clear();
  decoder->Conceal(160, out);
  EXPECT_EQ(160u, out.size());
}

TEST(DtmfToneTest, KeepsItsLengthAndPitchWhenTheAudioChangesRate) {
  DtmfTone tone;
  // Digit 5 is the pair 770 and 1336 Hz, so the checks below add the shares of both.
  ASSERT_TRUE(tone.Start(5, 200, 10, 16000));
  std::vector<int16_t> wide(1600, 0), narrow(800, 0);
  tone.AddTo(wide.data(), wide.size(), 16000);  // the first 100 ms at 16 kHz
  // 800 samples at 8 kHz are the remaining 100 ms. If the tone kept its remainder as 1600 samples
  // from the old rate, it would still be active here, and at the wrong pitch if its phase steps
  // were kept too.
  tone.AddTo(narrow.data(), narrow.size(), 8000);  // the rest and beyond at 8 kHz
  EXPECT_GT(voice_test::ToneShare(wide, 16000, 770) + voice_test::ToneShare(wide, 16000, 1336), 0.95);
  const auto rest = voice_test::Slice(narrow, 0, 800);
  EXPECT_GT(voice_test::ToneShare(rest, 8000, 770) + voice_test::ToneShare(rest, 8000, 1336), 0.95);
  EXPECT_FALSE(tone.active()) << "200 ms in all";
  std::vector<int16_t> after(80, 0);
  tone.AddTo(after.data(), after.size(), 8000);
  // A finished tone adds nothing, so the zeroed buffer stays silent for all 80 samples.
  EXPECT_EQ(80u, voice_test::LongestSilence(after));
}

}  // namespace
}  // namespace webrtc::voe
