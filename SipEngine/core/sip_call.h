#pragma once
// SipCall: one call of the core, incoming or outgoing, with its parameters, ports, media channels
// over the DataProviders and its state. call_set_state is the one way a call changes state; it
// also completes the log and frees the call when it ends.
#include <atomic>
#include <cstdint>
#include <mutex>

#include <ortp/payloadtype.h>
#include <ortp/rtpprofile.h>

#include "SipEngine/core/call_log.h"
#include "SipEngine/core/data_provider.h"
#include "SipEngine/core/network_utils.h"
#include "SipEngine/sal/media_description.h"
#include "SipEngine/sal/sal.h"

struct CallCore;
struct SipCall;

enum CallState {
  CallIdle = 0,
  CallIncomingReceived = 1,
  CallOutgoingInit = 2,
  CallOutgoingProgress = 3,
  CallOutgoingRinging = 4,
  CallOutgoingEarlyMedia = 5,
  CallConnected = 6,
  CallStreamsRunning = 7,
  CallRecording = 8,
  CallPausing = 9,
  CallPaused = 10,
  CallResuming = 11,
  CallResumedByRemote = 12,
  CallRefered = 13,
  CallError = 14,
  CallEnd = 15,
  CallPausedByRemote = 16,
  CallUpdatedByRemote = 17,
  CallIncomingEarlyMedia = 18,
  CallUpdated = 19,
  CallIceSucceeded = 20,  // written by the ICE thread, settled by core_iterate
  CallIceFailed = 21,
};

const char* call_state_name(int state);

struct CallParams {
  SipCall* referring_call = nullptr;
  int bandwidth = 0;  // kbit/s, 0 or less: none
  unsigned media_flags = MediaAudio;
  uint8_t ice = 0;
  uint8_t turn = 0;
  uint8_t real_early_media = 1;
  uint8_t srtp = 0;
  uint8_t video = 0;
  uint8_t auto_answer_request = 0;
};

struct CurrentParams {
  uint8_t video = 0;
  uint8_t srtp = 0;
};

struct ice_session;

enum IceOutcome { IceOutcomeNone = 0, IceOutcomeSucceeded = 1, IceOutcomeFailed = 2 };

struct IceLink {
  ice_session* transport = nullptr;  // guarded by mutex: media threads send through it
  std::mutex mutex;
  // Held by the worker while it hands a received packet to a channel, and by the core's thread
  // while it makes or deletes the channels' voice channels.
  std::mutex receive_mutex;
  std::atomic<uint8_t> ready{0};
  // A negotiation's result that came while the call was not yet running its streams; iterate
  // settles it once the call is in CallStreamsRunning.
  std::atomic<int> outcome{IceOutcomeNone};
  SipCall* call = nullptr;
};

using IceSendHook = int (*)(IceLink* link, int tag, const unsigned char* packet, int length);

struct ProviderChannel {
  int channel_id = -1;
  int kind = MediaAudio;
  DataProvider* ops = nullptr;
  IceLink* ice_link = nullptr;
  uint8_t remote_fec = 0;
  IceSendHook send_hook = nullptr;
  int telephone_event_send = -1;     // the negotiated stream's telephone-event numbers, set before
  int telephone_event_receive = -1;  // connect info; -1 when it has none
};

constexpr int kCallStreamKinds = 3;  // audio, video, data
constexpr int kLocalAddressSize = 64;

struct SipCall {
  CallCore* core = nullptr;
  MediaDescription* local_media = nullptr;
  MediaDescription* negotiated_media = nullptr;
  int direction = CallOutgoing;
  RtpProfile* profiles[kCallStreamKinds] = {};
  CallLog* log = nullptr;
  SalOp* op = nullptr;
  SalOp* ping_op = nullptr;
  char local_address[kLocalAddressSize] = {};
  int64_t start_time = 0;        // s
  int64_t media_start_time = 0;  // s
  int64_t connection_time = 0;   // s, 0 = never connected
  // The ICE thread moves 7 to 20 or 21 with a compare-and-swap; every other write is ours.
  std::atomic<int> state{CallIdle};
  unsigned reason = 0;  // 3 = declined
  int refcount = 1;
  int user_datum = 0;
  unsigned ports[kCallStreamKinds] = {};  // audio, video, data
  UdpPortPairHold audio_port_hold;        // ports[0] and its RTCP port until the audio channel binds
  char* refer_to = nullptr;
  int upload_bandwidth_at_setup = 0;
  uint8_t refer_pending = 0;
  uint8_t media_pending = 0;
  uint8_t all_muted = 0;
  uint8_t ringback = 0;
  IceLink* ice_link = nullptr;
  // An ICE call waits, without blocking, for its candidates before its session is made (and its
  // INVITE leaves, or it rings) until this time (ms); 0 when it does not wait.
  int64_t ice_wait_until_ms = 0;
  sdp_message_t* ice_offer = nullptr;  // a waiting incoming call's offer, read once its session is made
  unsigned state_arg = 0;
  uint8_t recording = 0;
  CallParams params;
  CurrentParams current_params;
  ProviderChannel* channels[kCallStreamKinds] = {};
  uint8_t remote_fec = 0;
};

// ---- Life --------------------------------------------------------------------------------------

CallParams create_default_call_parameters(CallCore* core);
// The addresses are owned by the call's log from here on.
SipCall* call_new_outgoing(CallCore* core, SIPAddress* from, SIPAddress* to, const CallParams* params);
SipCall* call_new_incoming(CallCore* core, SIPAddress* from, SIPAddress* to, SalOp* op, bool ice);
void call_ref(SipCall* call);
void call_unref(SipCall* call);
void call_set_state(SipCall* call, int state, const char* message);
// The ICE thread's result: 7 becomes 20 (success) or 21; any other state stays. True when moved.
bool call_set_ice_result(SipCall* call, bool succeeded);
// The call's local description, made anew (session numbers carried on when it had one).
void call_make_local_media(SipCall* call);

// ---- Media -----------------------------------------------------------------------------------

void call_update_media(CallCore* core, SipCall* call, MediaDescription* media);
void call_init_media_streams(SipCall* call);
void call_start_media_streams(SipCall* call, bool all_muted, bool ringback);
void call_stop_media_streams(SipCall* call);
void call_release_media_streams(SipCall* call);
void call_hold_media_streams(SipCall* call, bool hold);

// ---- ICE: the call's link to its ICE transport; a failed step leaves the call with plain RTP --

int call_create_ice(CallCore* core, SipCall* call, int components);
// True when the call's transport is still gathering: the call then waits for its candidates, up to
// kIceGatheringWaitMs from now, and core_iterate goes on with it once they are in.
bool call_wait_for_ice_candidates(SipCall* call);
bool call_waits_for_ice_candidates(const SipCall* call);
// True once gathering ended or the wait's bound passed; the call then waits no more.
bool call_ice_candidates_settled(SipCall* call);
// The session is made once the call waited for its candidates: gathering still running means
// the bound passed, a failure.
int call_init_ice_session(SipCall* call, bool controlling);
int call_start_ice(SipCall* call);
int call_stop_ice(SipCall* call);
int call_destroy_ice(SipCall* call);
void call_stop_and_destroy_ice(SipCall* call);
// The channels of a call whose negotiation completed, started over ICE (core's thread).
void call_start_ice_channels(SipCall* call);
// A result the ICE thread recorded while the call was not yet running its streams, moved into
// the state now that it is (20 or 21); false when there was none.
bool call_take_ice_outcome(SipCall* call);
bool call_ice_running_or_complete(SipCall* call);
bool call_ice_complete(SipCall* call);

// The two ends of a component's selected ICE pair, once the negotiation completed.
constexpr int kIcePairAddressSize = 56;
struct IcePair {
  char local_address[kIcePairAddressSize];
  int local_port;
  char remote_address[kIcePairAddressSize];
  int remote_port;
};
// False without an ICE link, a completed negotiation or a pair for that component.
bool call_get_ice_pair(const SipCall* call, unsigned component, IcePair* pair);

// ---- Accessors ---------------------------------------------------------------------------------

int call_get_state(const SipCall* call);
int call_get_direction(const SipCall* call);
CallLog* call_get_log(const SipCall* call);
const SIPAddress* call_get_remote_address(const SipCall* call);
char* call_get_remote_address_as_string(const SipCall* call);  // osip_free
void call_set_user_datum(SipCall* call, int datum);
const CallParams* call_get_params(const SipCall* call);
const CurrentParams* call_get_current_params(SipCall* call);  // none without a peer description
int call_get_audio_channel_id(const SipCall* call);
int call_get_video_channel_id(const SipCall* call);
ProviderChannel* call_get_channel(const SipCall* call, int kind);
int call_get_duration(const SipCall* call);
bool call_is_data_only(const SipCall* call);
bool call_get_auto_answer_requested(const SipCall* call);
bool call_get_recording(const SipCall* call);
void call_set_recording(SipCall* call, bool recording);

// Separate parameter records for the facade.
CallParams* call_params_copy(const CallParams* params);
void call_params_destroy(CallParams* params);
unsigned call_params_get_media_flags(const CallParams* params);
void call_params_set_media_flags(CallParams* params, unsigned flags);  // the video byte follows bit 2
bool call_params_get_video(const CallParams* params);

// Where the data channel's packets go without ICE, for the facade's data-call report.
struct DataRelayInfo {
  char local_address[kLocalAddressSize];
  int local_port;
  char remote_address[MEDIA_ADDR_SIZE];
  int remote_port;
};
// 0 with the four values, or -1 when the call has no negotiated plain data stream.
int call_get_data_relay_info(const SipCall* call, DataRelayInfo* info);
