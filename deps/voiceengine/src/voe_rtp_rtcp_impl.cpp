// VoERTP_RTCP: RTCP on or off, RED, statistics.
#include "deps/voiceengine/include/voe_rtp_rtcp.h"
#include "deps/voiceengine/src/voice_engine_impl.h"

namespace webrtc {
namespace voe {
namespace {

// Holds no RTP state of its own: each call runs a lambda on the channel through WithChannel and
// returns its result, so settings and figures stay with the Channel.
class VoERTP_RTCPImpl : public VoERTP_RTCP, public InterfaceRef {
 public:
  explicit VoERTP_RTCPImpl(EngineCore& core) : core_(core) {}
  int Release() override { return ReleaseRef(); }

  int SetRTCPStatus(int channel, bool enable) override {
    const int result = core_.WithChannel(channel, [&](Channel& c) { c.SetRtcp(enable); return 0; });
    // The process thread sleeps without a time limit while no channel reports, so enabling RTCP
    // must wake it or the first report would wait for some unrelated wake-up. Waking it after a
    // disable or a failed lookup costs just one extra pass.
    core_.WakeProcessThread();
    return result;
  }
  int GetRTCPStatus(int channel, bool& enabled) override {
    return core_.WithChannel(channel, [&](Channel& c) { enabled = c.rtcp(); return 0; });
  }
  int SetFECStatus(int channel, bool enable, int redPayloadtype) override {
    // SetRed's own result is passed through, so a rejected payload type reaches the caller.
    return core_.WithChannel(channel, [&](Channel& c) { return c.send_stream().SetRed(enable, redPayloadtype); });
  }
  int GetFECStatus(int channel, bool& enabled, int& redPayloadtype) override {
    return core_.WithChannel(channel, [&](Channel& c) {
      c.send_stream().GetRed(enabled, redPayloadtype);
      return 0;
    });
  }
  int GetRTCPStatistics(int channel, CallStatistics& stats) override {
    return core_.WithChannel(channel, [&](Channel& c) { c.GetStatistics(stats); return 0; });
  }
  int GetLocalSSRC(int channel, unsigned int& ssrc) override {
    return core_.WithChannel(channel, [&](Channel& c) { ssrc = c.send_stream().ssrc(); return 0; });
  }

 private:
  EngineCore& core_;
};

}  // namespace
}  // namespace voe

VoERTP_RTCP* VoERTP_RTCP::GetInterface(VoiceEngine* voiceEngine) {
  return voe::AcquireInterface<voe::VoERTP_RTCPImpl>(voiceEngine, voe::kRtpRtcpSlot);
}

}  // namespace webrtc
