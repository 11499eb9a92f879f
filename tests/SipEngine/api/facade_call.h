#pragma once
// A call of the facade's own core, made current as a placed call would be, without a SIP peer;
// its ICE link, when it has one, negotiates with a peer transport on 127.0.0.1 through SDP handed
// over directly.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "SipEngine/api/SipEngine.h"
#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/call_operations.h"
#include "SipEngine/core/network_utils.h"
#include "SipEngine/core/sip_address.h"
#include "SipEngine/core/sip_call.h"
#include "tests/SipEngine/api/event_recorder.h"
#include "tests/SipEngine/ice/ice_peer.h"

class FacadeCall : public ::testing::Test {
 protected:
  static constexpr int kWaitMs = 15000;

  void SetUp() override {
    route_probe_set_addresses("127.0.0.1", "::1");
    engine_ = CreateSipEngine();
    engine_->RegisterStateObserver(&observer_);
    before_init();
    ASSERT_EQ(engine_->Init(), 0);
    core_ = static_cast<SipEngineImpl*>(engine_)->core();
  }
  // What a test registers with the engine before Init.
  virtual void before_init() {}

  // The peer's transport goes before the core, whose end frees every transport of the process.
  void TearDown() override {
    peer_.reset();
    if (call_) {
      core_->current_call = nullptr;
      core_->calls = bctbx_list_remove(core_->calls, call_);
      call_unref(call_);
    }
    DeleteSipEngine(engine_);
  }

  // An outgoing call with those media, listed and current; its channels are not made yet.
  void make_call(unsigned media_flags, const std::string& callee = "sip:1002@127.0.0.1") {
    CallParams params = create_default_call_parameters(core_);
    params.media_flags = media_flags;
    call_ = call_new_outgoing(core_, sip_address_new("sip:1001@127.0.0.1"), sip_address_new(callee.c_str()), &params);
    ASSERT_EQ(core_add_call(core_, call_), 0);
    core_->current_call = call_;
  }

  // The call's ICE link of that many components, negotiated with the peer, the call controlling.
  void negotiate_ice(int components) {
    peer_ = std::make_unique<ice_testing::IcePeer>();
    ASSERT_EQ(call_create_ice(core_, call_, components), 0);
    // As the core does, the session waits for the call's candidates.
    for (int waited = 0; ice_transport_gathering(call_->ice_link->transport); waited += 10) {
      ASSERT_LT(waited, kWaitMs) << "no candidates";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(call_init_ice_session(call_, true), 0);
    ASSERT_TRUE(peer_->wait_state(IceStateGathered, kWaitMs));
    ASSERT_EQ(ice_transport_init_session(peer_->ice(), false), 0);
    ice_session* ours = call_->ice_link->transport;
    ice_testing::SdpMessage offer = ice_testing::make_sdp("");
    ice_transport_encode_sdp(ours, offer.get(), -1);
    ice_testing::SdpMessage answer = peer_->offer();
    ASSERT_EQ(ice_transport_decode_sdp(offer.get(), peer_->ice(), -1), 0);
    ASSERT_EQ(ice_transport_decode_sdp(answer.get(), ours, -1), 0);
    ASSERT_EQ(ice_transport_start_negotiation(peer_->ice()), 0);
    ASSERT_EQ(call_start_ice(call_), 0);
    for (int waited = 0; !call_ice_complete(call_); waited += 10) {
      ASSERT_LT(waited, kWaitMs) << "no ICE pair";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  SipEngine* engine_ = nullptr;
  CallCore* core_ = nullptr;
  SipCall* call_ = nullptr;  // none once the call has ended
  EventRecorder observer_;
  std::unique_ptr<ice_testing::IcePeer> peer_;
};
