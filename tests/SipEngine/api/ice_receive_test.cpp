// What an ICE call receives, through its transport's receive hook as the worker thread hands the
// packets over: each packet goes to the channel its tag names, whatever component brought it;
// and a call hung up while the peer's RTP keeps arriving, whose voice channel goes on the core's
// thread while packets are handed to it. The app's observer takes its time over the call's end,
// as a screen may, so packets keep coming after the channel's deletion and before the ICE
// transport's: under ThreadSanitizer this shows whether a received packet can still reach a
// channel that is being deleted.
//
// The packets enter at the hook rather than through libnice: the sanitizer's suppressions for
// libnice (whose own threads it cannot follow) would hide any report on a path through it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "SipEngine/api/ExternalDataTransport.h"

#include "SipEngine/ice/ice_session.h"
#include "SipEngine/media/MediaEngine.h"
#include "tests/SipEngine/api/facade_call.h"

namespace {

using namespace std::chrono_literals;

// A packet of that tag and text as the transport hands it to the hook.
int hand_over(ice_session* ice, unsigned component, int tag, const std::string& text) {
  std::string packet(kIceStreamTagSize, '\0');
  ice_stream_tag_write(tag, reinterpret_cast<unsigned char*>(packet.data()));
  packet += text;
  return ice->receive_hook(ice->user_datum, component, reinterpret_cast<const unsigned char*>(packet.data()),
                           static_cast<int>(packet.size()));
}

class DataReceived : public ExternalDataTransport {
 public:
  void OnConnected(int) override {}
  void OnDisconnected(int) override {}
  void OnDataReceived(int channel, const unsigned char* packet, int length) override {
    texts.push_back(std::to_string(channel) + " " + std::string(reinterpret_cast<const char*>(packet), length));
  }
  std::vector<std::string> texts;
};

class IceReceiveRouting : public FacadeCall {
 protected:
  void before_init() override { engine_->RegisterExternalDataTransport(&data_); }
  DataReceived data_;
};

TEST_F(IceReceiveRouting, PacketsGoByTheirTagWhicheverComponentBringsThem) {
  make_call(MediaAudio | MediaData);
  ProviderChannel* data = call_get_channel(call_, MediaData);
  data->ops->create(data);
  ASSERT_EQ(call_create_ice(core_, call_, 2), 0);
  ice_session* ice = call_->ice_link->transport;
  EXPECT_EQ(hand_over(ice, 2, IceTagDataRtp, "too early"), 0) << "dropped before the negotiation completed";
  call_destroy_ice(call_);  // negotiate_ice makes the link anew
  negotiate_ice(2);
  for (int waited = 0; !call_->ice_link->ready; waited += 10) {
    ASSERT_LT(waited, kWaitMs);
    std::this_thread::sleep_for(10ms);
  }
  ice = call_->ice_link->transport;
  struct Case {
    unsigned component;
    int tag;
    int result;
  };
  for (const Case& c : {Case{1, IceTagDataRtp, 0}, Case{2, IceTagDataRtcp, 0}, Case{2, IceTagDataRtp, 0},
                        Case{1, 7, -1}, Case{2, 0, -1}, Case{1, 0x0105, -1}}) {
    SCOPED_TRACE("tag " + std::to_string(c.tag) + " on component " + std::to_string(c.component));
    EXPECT_EQ(hand_over(ice, c.component, c.tag, "tag " + std::to_string(c.tag)), c.result);
  }
  EXPECT_EQ(data_.texts, (std::vector<std::string>{"1 tag 5", "1 tag 6", "1 tag 5"}));
}

// The peer's RTP stream: tagged packets, one every 200 µs, until stopped.
class PeerRtp {
 public:
  void start(ice_session* ice) {
    thread_ = std::thread([this, ice] {
      std::vector<unsigned char> packet(kIceStreamTagSize + 12 + 160, 0);
      ice_stream_tag_write(IceTagAudioRtp, packet.data());
      unsigned char* rtp = packet.data() + kIceStreamTagSize;
      rtp[0] = 0x80;  // version 2, payload type 0
      rtp[11] = 0x42;
      for (uint16_t sequence = 0; running_; ++sequence) {
        rtp[2] = static_cast<unsigned char>(sequence >> 8);
        rtp[3] = static_cast<unsigned char>(sequence);
        const uint32_t timestamp = sequence * 160u;
        for (int i = 0; i < 4; ++i) rtp[4 + i] = static_cast<unsigned char>(timestamp >> (24 - 8 * i));
        ice->receive_hook(ice->user_datum, 1, packet.data(), static_cast<int>(packet.size()));
        std::this_thread::sleep_for(200us);
      }
    });
  }
  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  ~PeerRtp() { stop(); }

 private:
  std::atomic<bool> running_{true};
  std::thread thread_;
};

// Busy with the call's end for a while on the core's thread; the stream stops before the call
// and its transport go, as the worker would with the transport.
class SlowObserver : public EventRecorder {
 public:
  PeerRtp* rtp = nullptr;
  void OnCallEnded() override {
    EventRecorder::OnCallEnded();
    std::this_thread::sleep_for(50ms);
    if (rtp) rtp->stop();
  }
};

class IceHangUp : public FacadeCall {
 protected:
  void SetUp() override {
    FacadeCall::SetUp();
    slow_observer_.rtp = &rtp_;
    engine_->RegisterStateObserver(&slow_observer_);
  }
  int received_packets(int channel) {
    webrtc::CallStatistics statistics{};
    static_cast<SipEngineImpl*>(engine_)->media_engine()->GetRTCPStatistics(channel, statistics);
    return statistics.packetsReceived;
  }

  PeerRtp rtp_;
  SlowObserver slow_observer_;
};

TEST_F(IceHangUp, VoiceChannelGoesWhileRtpArrives) {
  make_call(MediaAudio);
  negotiate_ice(2);
  for (int waited = 0; !call_->ice_link->ready; waited += 10) {
    ASSERT_LT(waited, kWaitMs);
    std::this_thread::sleep_for(10ms);
  }
  // Our own description stands for the peer's: the audio channel is made and runs over ICE.
  call_update_media(core_, call_, call_->local_media);
  const int channel = call_get_audio_channel_id(call_);
  ASSERT_GE(channel, 0);
  rtp_.start(call_->ice_link->transport);
  for (int waited = 0; received_packets(channel) < 50; waited += 10) {
    ASSERT_LT(waited, kWaitMs) << "no RTP reached the voice channel";
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(terminate_call(core_, call_), 0);
  call_ = nullptr;
  EXPECT_TRUE(slow_observer_.saw("ended"));
  EXPECT_EQ(engine_->Iterate(), 0);
}

}  // namespace
