// A data-only call of the facade's core reporting its path: over ICE, negotiated with a peer
// transport on 127.0.0.1, with the ICE transport let go afterwards; through the relay, from the
// negotiated data stream; and nothing, with the ICE transport kept, when a component has no pair.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/SipEngine/api/facade_call.h"

namespace {

class DataCallTest : public FacadeCall {
 protected:
  // No audio or video channel, the data channel made: a data-only call.
  void SetUp() override {
    FacadeCall::SetUp();
    make_call(MediaData);
    ProviderChannel* data = call_get_channel(call_, MediaData);
    data->ops->create(data);
    ASSERT_TRUE(call_is_data_only(call_));
  }

  std::string data_call_report() const { return observer_.sequence({"data_call"}); }
};

TEST_F(DataCallTest, IcePathReportsBothPairsAndLetsTheTransportGo) {
  negotiate_ice(2);
  IcePair rtp, rtcp;
  ASSERT_TRUE(call_get_ice_pair(call_, 1, &rtp));
  ASSERT_TRUE(call_get_ice_pair(call_, 2, &rtcp));
  EXPECT_NE(rtp.local_port, rtcp.local_port);
  core_->callbacks.media_streams_connected(core_, MediaConnectIcePair);
  char expected[256];
  std::snprintf(expected, sizeof expected, "data_call 0 127.0.0.1 %d %d 127.0.0.1 %d %d", rtp.local_port,
                rtcp.local_port, rtp.remote_port, rtcp.remote_port);
  EXPECT_EQ(data_call_report(), expected);
  EXPECT_EQ(call_->ice_link, nullptr);
  EXPECT_EQ(call_get_channel(call_, MediaData)->ice_link, nullptr);
  EXPECT_FALSE(observer_.saw("media_connected 1"));
}

TEST_F(DataCallTest, IcePathWithoutASecondPairReportsNothingAndKeepsTheTransport) {
  negotiate_ice(1);
  core_->callbacks.media_streams_connected(core_, MediaConnectIcePair);
  EXPECT_EQ(data_call_report(), "");
  ASSERT_NE(call_->ice_link, nullptr);
  EXPECT_TRUE(call_ice_complete(call_));
}

TEST_F(DataCallTest, RelayPathReportsEachPortAfterItsRtcpPort) {
  core_->callbacks.media_streams_connected(core_, MediaConnectRelay);
  EXPECT_EQ(data_call_report(), "") << "nothing negotiated";
  MediaDescription* media = media_description_new();
  std::snprintf(media->addr, sizeof media->addr, "127.0.0.2");
  media->nstreams = 1;
  media->streams[0].proto = MEDIA_PROTO_RTP_AVP;
  media->streams[0].type = STREAM_DATA;
  media->streams[0].port = 9000;
  call_->negotiated_media = media;
  core_->callbacks.media_streams_connected(core_, MediaConnectRelay);
  int local_rtcp = 0, local_rtp = 0;
  char remote[64] = {};
  int remote_rtcp = 0, remote_rtp = 0;
  ASSERT_EQ(std::sscanf(data_call_report().c_str(), "data_call 1 %*s %d %d %63s %d %d", &local_rtcp, &local_rtp,
                        remote, &remote_rtcp, &remote_rtp),
            5)
      << data_call_report();
  EXPECT_EQ(local_rtcp, local_rtp + 1);
  EXPECT_GE(local_rtp, static_cast<int>(call_->ports[2]) + 1024);
  EXPECT_STREQ(remote, "127.0.0.2");
  EXPECT_EQ(remote_rtcp, 9001);
  EXPECT_EQ(remote_rtp, 9000);
}

}  // namespace
