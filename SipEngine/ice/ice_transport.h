#pragma once
// The per-call ICE transport: gathering through STUN or TURN, the ICE data of the SDP in the
// system's own session attributes, negotiation, and the call's media carried over the ICE
// components behind a 2-byte stream tag. For a call:
//   ice_transport_new, ice_transport_set_hooks, ice_transport_create_instance (gathering starts);
//   ice_transport_init_session (controlling for outgoing calls);
//   ice_transport_encode_sdp into our SDP, ice_transport_decode_sdp from the peer's;
//   ice_transport_start_negotiation; ice_transport_send and the receive hook carry the media;
//   ice_transport_stop_session, ice_transport_destroy.
// All of it runs on the caller's thread (the core's) but for ice_transport_send, which any media
// thread may call; both hooks run on the transport's worker thread.
#include <osipparser2/sdp_message.h>

#include <cstddef>

struct ice_session;

enum IceStateKind {
  IceStateGathered = 1,
  IceStateNegotiated = 4,
  IceStateFailed = 5,
};

using IceReceiveHook = int (*)(void* user_datum, unsigned component, const unsigned char* packet, int length);
using IceStateHook = void (*)(void* user_datum, int kind);
using IceLogWriter = void (*)(int level, const char* text, int length);

constexpr int kIceAddressTextSize = 56;

// Once per process; the library's log lines go to the writer when one is given.
int ice_transport_global_init(IceLogWriter writer = nullptr);
void ice_transport_global_shutdown();

// Servers are "host" or "host:port" (3478 by default), or none. The host candidates take the
// local address when one is given, else the machine's own. None when the transport cannot be
// made (no worker thread).
ice_session* ice_transport_new(unsigned components, int max_host_cands, const char* stun_server,
                               const char* turn_server, bool turn_over_tcp, const char* turn_user,
                               const char* turn_password, const char* local_address = nullptr);
int ice_transport_set_hooks(ice_session* ice, IceReceiveHook receive, IceStateHook state, void* user_datum);
// 0; -1 an instance exists; -2 the library refused it.
int ice_transport_create_instance(ice_session* ice);
// How long a session waits for gathering to end.
constexpr int kIceGatheringWaitMs = 10000;
// 1 while the instance is still gathering its candidates; 0 once gathering ended, or without one.
int ice_transport_gathering(ice_session* ice);
// Waits up to wait_ms for gathering to end first: a caller that waited on its own passes 0.
// 0; -1 no instance; -2 a session exists; -3 gathering failed or did not end in time;
// -4 the library refused the session.
int ice_transport_init_session(ice_session* ice, bool controlling, int wait_ms = kIceGatheringWaitMs);
// 0, or the library's error status negated.
int ice_transport_encode_sdp(ice_session* ice, sdp_message_t* sdp, int level);
// 0; -1 no instance, no "u", or unchanged credentials; -2 malformed ICE data.
int ice_transport_decode_sdp(sdp_message_t* sdp, ice_session* ice, int level);
// 0; -1 no instance; -2 no session; -3 no remote candidates; -4 the library refused the start
// or the restart.
int ice_transport_start_negotiation(ice_session* ice);
int ice_transport_is_running(ice_session* ice);
int ice_transport_is_complete(ice_session* ice);
// 0; -1 negotiation not complete; -2 no selected pair. Address texts of kIceAddressTextSize.
int ice_transport_get_selected_pair(ice_session* ice, unsigned component, char* local_address,
                                    int* local_port, char* remote_address, int* remote_port);
// Queues a copy of the packet (tag included) for the send thread; 0.
int ice_transport_send(ice_session* ice, unsigned component, const void* packet, size_t length);
// 0; -1 no instance; -2 no session.
int ice_transport_stop_session(ice_session* ice);
void ice_transport_destroy(ice_session* ice);
const char* ice_transport_nat_type_name(int nat_type);

// The stream tag in front of every media packet carried over ICE, low byte first.
enum IceStreamTag {
  IceTagAudioRtp = 1,
  IceTagAudioRtcp = 2,
  IceTagVideoRtp = 3,
  IceTagVideoRtcp = 4,
  IceTagDataRtp = 5,
  IceTagDataRtcp = 6,
};
constexpr int kIceStreamTagSize = 2;
// The tag of a received packet; 0 when it is too short to carry one and a byte.
int ice_stream_tag_read(const unsigned char* packet, int length);
void ice_stream_tag_write(int tag, unsigned char* packet);
