// Telephone events end to end, and the local DTMF tone in the playout.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/foundation/clock.h"
#include "testing/support/peer_process.h"
#include "tests/deps/voiceengine/audio_analysis.h"
#include "tests/deps/voiceengine/voice_endpoint.h"

namespace voice_test {
namespace {

// Times in milliseconds are turned into sample positions with this rate, 16 samples to the
// millisecond.
constexpr int kRate = 16000;

// Records out-of-band events as pairs of event number and end flag, in order of arrival. The lock
// covers both the callback and the reader, and events() returns a copy, so a test can compare it
// while the call is still running.
class EventLog : public webrtc::VoETelephoneEventObserver {
 public:
  void OnReceivedTelephoneEventInband(int, int, bool) override {}
  void OnReceivedTelephoneEventOutOfBand(int, int event, bool end) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(event, end);
  }
  std::vector<std::pair<int, bool>> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<int, bool>> events_;
};

class VoiceDtmfTest : public testing::Test {
 protected:
  // VirtualCall leaves the process on the virtual clock, so real time is restored here.
  void TearDown() override { platform::clock_use_real(); }
  testing_support::TempDir dir_{"voiceengine-dtmf"};
};

TEST_F(VoiceDtmfTest, EveryKeyArrivesOnceWithItsEnd) {
  VirtualCall call({}, {});
  EventLog log;
  // The log is declared after the call and registered before either end starts, so no event can be
  // missed.
  ASSERT_EQ(0, call.b.dtmf->RegisterTelephoneEventDetection(call.b.channel, webrtc::kOutOfBand, log));
  call.a.StartAll();
  call.b.StartAll();
  call.Step(10);
  std::vector<std::pair<int, bool>> expected;
  // Covers the 16 DTMF events. Each lasts 160 ms and gets 300 ms of steps, so one is over before
  // the next is sent. The end is sent three times on the wire, yet the observer must see it once.
  for (int event = 0; event <= 15; ++event) {
    ASSERT_EQ(0, call.a.dtmf->SendTelephoneEvent(call.a.channel, event, true, 160, 10));
    call.Step(30);
    expected.emplace_back(event, false);
    expected.emplace_back(event, true);
  }
  EXPECT_EQ(expected, log.events());
}

TEST_F(VoiceDtmfTest, EventPacketsFollowRfc4733) {
  VirtualCall call({}, {});
  call.a.StartAll();
  call.b.StartAll();
  call.Step(10);
  ASSERT_EQ(0, call.a.dtmf->SendTelephoneEvent(call.a.channel, 11, true, 160, 10));
  call.Step(40);
  std::vector<std::vector<uint8_t>> events;
  for (const auto& p : call.to_b.SentRtp())
    if ((p[1] & 0x7f) == 106) events.push_back(p);
  // 160 ms at one packet per 20 ms gives eight packets, the eighth with the end flag, and two
  // repeats of that one make ten.
  ASSERT_EQ(10u, events.size());
  EXPECT_TRUE(events.front()[1] & 0x80) << "marker on the first packet";
  uint16_t previous = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    const auto& p = events[i];
    ASSERT_EQ(16u, p.size());
    // Bytes 4 to 7 are the timestamp, which stays at the start of the event; progress shows only
    // in the duration field.
    EXPECT_EQ(0, memcmp(&p[4], &events.front()[4], 4)) << "one timestamp for the whole event";
    EXPECT_EQ(11, p[12]);
    // The second payload byte holds the end flag in its top bit and the volume in its low six
    // bits.
    EXPECT_EQ(10, p[13] & 0x3f);
    // The duration is sent high byte first: bytes 5 and 0 give 5 * 256 = 1280.
    const uint16_t duration = static_cast<uint16_t>(p[14] << 8 | p[15]);
    const bool end = p[13] & 0x80;
    EXPECT_EQ(i >= 7, end) << i;
    // Packets 0 to 7 must each report a longer duration than the one before. Packets 8 and 9
    // repeat what packet 7 said.
    if (i <= 7) {
      EXPECT_GT(duration, previous);
    } else {
      EXPECT_EQ(previous, duration) << "end packets repeat the final duration";
    }
    previous = duration;
  }
  // 160 ms at 8 timestamp units per millisecond is 1280.
  EXPECT_EQ(1280, previous);
}

// Builds the codec entry that SetRecPayloadType expects. A payload type of -1 means that the
// channel should no longer recognise events.
webrtc::CodecInst telephone_event(int payload_type) {
  webrtc::CodecInst codec{};
  snprintf(codec.plname, sizeof codec.plname, "telephone-event");
  codec.plfreq = 8000;
  codec.channels = 1;
  codec.pltype = payload_type;
  return codec;
}

// Finds events by packet size, not by number, so it also sees those sent under an unexpected
// payload type. Audio packets of the default codec are far larger, at 12 + 160 bytes.
std::vector<int> payload_types_of_events(const std::vector<std::vector<uint8_t>>& packets) {
  std::vector<int> types;
  for (const auto& p : packets)
    if (p.size() == 16) types.push_back(p[1] & 0x7f);  // an RFC 4733 packet: header and 4 bytes
  return types;
}

// A call that negotiated telephone-event as 101: events leave as 101 and are read as 101, and a
// packet under the engine's own number is no event any more.
TEST_F(VoiceDtmfTest, EventsTravelUnderTheNegotiatedNumber) {
  VirtualCall call({}, {});
  EventLog log;
  // The sending and receiving numbers are separate settings and must agree across the two ends.
  // The receiving one has to be set before StartAll, as it is refused once the channel receives.
  ASSERT_EQ(0, call.a.dtmf->SetSendTelephoneEventPayloadType(call.a.channel, 101));
  ASSERT_EQ(0, call.b.codec->SetRecPayloadType(call.b.channel, telephone_event(101)));
  ASSERT_EQ(0, call.b.dtmf->RegisterTelephoneEventDetection(call.b.channel, webrtc::kOutOfBand, log));
  call.a.StartAll();
  call.b.StartAll();
  call.Step(10);
  ASSERT_EQ(0, call.a.dtmf->SendTelephoneEvent(call.a.channel, 7, true, 160, 10));
  call.Step(30);
  EXPECT_EQ(std::vector<int>(10, 101), payload_types_of_events(call.to_b.SentRtp()));
  EXPECT_EQ((std::vector<std::pair<int, bool>>{{7, false}, {7, true}}), log.events());

  // The sending number may change during the call. The listener still expects 101, so the second
  // event goes out in full but is not reported.
  ASSERT_EQ(0, call.a.dtmf->SetSendTelephoneEventPayloadType(call.a.channel, 106));
  ASSERT_EQ(0, call.a.dtmf->SendTelephoneEvent(call.a.channel, 3, true, 160, 10));
  call.Step(30);
  // SentRtp returns everything since the start of the call, so the ten packets under 101 are in
  // this list as well. That is why only those under 106 are counted.
  const std::vector<int> types = payload_types_of_events(call.to_b.SentRtp());
  EXPECT_EQ(10, std::count(types.begin(), types.end(), 106));
  EXPECT_EQ(2u, log.events().size()) << "106 is not this call's event number";
}

TEST_F(VoiceDtmfTest, NegotiatedNumbersAreCheckedAndSetBeforeReceiving) {
  VirtualCall call({}, {});
  // A payload type has seven bits, so 127 is the highest and 128 is refused for sending and
  // receiving alike.
  EXPECT_EQ(-1, call.a.dtmf->SetSendTelephoneEventPayloadType(call.a.channel, 128));
  EXPECT_EQ(webrtc::VE_INVALID_ARGUMENT, call.a.base->LastError());
  EXPECT_EQ(-1, call.a.codec->SetRecPayloadType(call.a.channel, telephone_event(128)));
  // A valid number does not help a codec name that the engine does not list.
  webrtc::CodecInst unknown = telephone_event(101);
  snprintf(unknown.plname, sizeof unknown.plname, "opus");
  EXPECT_EQ(-1, call.a.codec->SetRecPayloadType(call.a.channel, unknown));
  EXPECT_EQ(webrtc::VE_INVALID_ARGUMENT, call.a.base->LastError());
  EXPECT_EQ(-1, call.a.codec->SetRecPayloadType(call.a.channel + 1000, telephone_event(101)));
  // -1 is the one value outside 0 to 127 that is accepted here, as it removes the number.
  EXPECT_EQ(0, call.a.codec->SetRecPayloadType(call.a.channel, telephone_event(-1)));
  call.a.StartAll();
  EXPECT_EQ(-1, call.a.codec->SetRecPayloadType(call.a.channel, telephone_event(101))) << "while receiving";
  EXPECT_EQ(webrtc::VE_INVALID_OPERATION, call.a.base->LastError());
}

// Without a number for it, an event packet is nobody's: it reaches no observer.
TEST_F(VoiceDtmfTest, DroppedEventCodecReadsNoEvents) {
  VirtualCall call({}, {});
  EventLog log;
  ASSERT_EQ(0, call.b.codec->SetRecPayloadType(call.b.channel, telephone_event(-1)));
  ASSERT_EQ(0, call.b.dtmf->RegisterTelephoneEventDetection(call.b.channel, webrtc::kOutOfBand, log));
  call.a.StartAll();
  call.b.StartAll();
  call.Step(10);
  ASSERT_EQ(0, call.a.dtmf->SendTelephoneEvent(call.a.channel, 7, true, 160, 10));
  call.Step(30);
  // The sender knows nothing of the listener's setting and still sends all ten packets under the
  // default 106.
  EXPECT_EQ(std::vector<int>(10, 106), payload_types_of_events(call.to_b.SentRtp()));
  EXPECT_TRUE(log.events().empty());
}

TEST_F(VoiceDtmfTest, EventRangesOutOfAndInBand) {
  VirtualCall call({}, {});
  call.a.StartAll();
  // Out-of-band events may go up to 255, but an in-band event must be one of the 16 tones, 0 to
  // 15. A length of 50 ms is too short even for a valid event.
  EXPECT_EQ(0, call.a.dtmf->SendTelephoneEvent(call.a.channel, 255, true, 160, 10));
  EXPECT_EQ(-1, call.a.dtmf->SendTelephoneEvent(call.a.channel, 16, false, 160, 10));
  EXPECT_EQ(webrtc::VE_DTMF_OUTOF_RANGE, call.a.base->LastError());
  EXPECT_EQ(-1, call.a.dtmf->SendTelephoneEvent(call.a.channel, 1, true, 50, 10));
  EXPECT_EQ(-1, call.a.dtmf->PlayDtmfTone(16, 160, 10));
  // Sending a telephone event needs a channel that is sending, so the call that was valid before
  // now fails.
  call.a.base->StopSend(call.a.channel);
  EXPECT_EQ(-1, call.a.dtmf->SendTelephoneEvent(call.a.channel, 1, true, 160, 10)) << "not sending";
}

TEST_F(VoiceDtmfTest, InBandEventIsHeardAtTheFarEnd) {
  webrtc::VirtualAudioDeviceConfig listener;
  listener.render_wav = dir_.file("far.wav");
  {
    VirtualCall call({}, listener);
    call.a.StartAll();
    call.b.StartAll();
    call.Step(20);
    ASSERT_EQ(0, call.a.dtmf->SendTelephoneEvent(call.a.channel, 1, false, 300, 6));
    call.Step(50);
  }
  // The event is requested at 200 ms and lasts 300 ms. The slice from 280 to 480 ms leaves 80 ms
  // for the path to the far end and stays within the tone.
  const auto tone = Slice(ReadWav(dir_.file("far.wav")), 280 * kRate / 1000, 200 * kRate / 1000);
  // Key 1 is the sum of 697 Hz and 1209 Hz, so the two shares are added.
  EXPECT_GT(ToneShare(tone, kRate, 697) + ToneShare(tone, kRate, 1209), 0.8);
}

TEST_F(VoiceDtmfTest, PlayDtmfToneIsMixedIntoLocalPlayout) {
  webrtc::VirtualAudioDeviceConfig config;
  config.render_wav = dir_.file("local.wav");
  {
    VirtualCall call(config, {});
    call.a.StartAll();
    call.Step(10);
    // Requested at 100 ms for 200 ms, so the tone should fill the playout from about 100 to 300
    // ms. The slices below keep 10 ms away from its start and 20 ms from its end when looking for
    // silence.
    ASSERT_EQ(0, call.a.dtmf->PlayDtmfTone(5, 200, 10));
    call.Step(30);
  }
  const auto rendered = ReadWav(dir_.file("local.wav"));
  const auto tone = Slice(rendered, 110 * kRate / 1000, 180 * kRate / 1000);
  // Key 5 is the sum of 770 Hz and 1336 Hz.
  EXPECT_GT(ToneShare(tone, kRate, 770) + ToneShare(tone, kRate, 1336), 0.95);
  // A sine at 0 dBm0 peaks 3.14 dB below full scale and its RMS is 3.01 dB lower still. At -10
  // dBm0 that is -16.15 dB, and two equal sines add 3.01 dB, which gives -13.14.
  EXPECT_NEAR(RmsDbfs(tone), -13.14, 1.0) << "two sines at -10 dBm0 each";
  EXPECT_EQ(0u, LongestSilence(Slice(rendered, 110 * kRate / 1000, 190 * kRate / 1000)));
  EXPECT_LT(RmsDbfs(Slice(rendered, 320 * kRate / 1000, 50 * kRate / 1000)), -90) << "silent after 200 ms";
}

}  // namespace
}  // namespace voice_test
