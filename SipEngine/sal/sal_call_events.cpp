// Stack events of INVITE dialogs: a new call, re-INVITEs, the answers to our INVITE, ACKs,
// failures and REFERs; and the offer/answer step that joins the two descriptions.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <eXosip2/eXosip.h>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/media_description.h"
#include "SipEngine/sal/offer_answer.h"
#include "SipEngine/sal/sal.h"
#include "SipEngine/sal/sal_call_sdp.h"
#include "SipEngine/sal/sal_events.h"
#include "SipEngine/sal/sal_received_address.h"
#include "SipEngine/sal/sdp_media.h"

namespace {

constexpr int kOriginLength = 63;

void drop_media(MediaDescription** media) {
  if (*media) media_description_unref(*media);
  *media = nullptr;
}

void replace_text(char** field, const char* value) {
  osip_free(*field);
  *field = value ? osip_strdup(value) : nullptr;
}

// Returns the first header of that name, or null if it is missing or empty. The pointer belongs to
// the message and is valid only as long as the message is.
char* header_text(osip_message_t* message, const char* name) {
  osip_header_t* header = nullptr;
  osip_message_header_get_byname(message, name, 0, &header);
  return header && header->hvalue && header->hvalue[0] ? header->hvalue : nullptr;
}

void take_user_agent(SalOp* op, osip_message_t* message) {
  // The first value seen is kept, so later messages of the call do not change it.
  if (op->remote_user_agent || !message) return;
  if (const char* agent = header_text(message, "user-agent")) sal_op_set_remote_user_agent(op, agent);
}

// Builds the URI of the place the INVITE came from. The address and port seen on receipt are
// preferred, because behind a NAT the Via header shows a private one; the Via is the fallback,
// with port 5060 if it names none.
void set_origin(SalOp* op, osip_message_t* invite) {
  ReceivedAddress seen;
  char host[sizeof seen.host];
  int port = 5060, transport = SalTransportUDP;
  if (extract_received_rport(invite, &seen) == 0) {
    std::snprintf(host, sizeof host, "%s", seen.host);
    port = seen.port;
    transport = seen.transport;
  } else {
    osip_via_t* via = nullptr;
    osip_message_get_via(invite, 0, &via);
    std::snprintf(host, sizeof host, "%s", via && via->host ? via->host : "");
    if (via && via->port && via->port[0]) port = std::atoi(via->port);
  }
  char origin[160];
  // UDP is the default transport of a SIP URI and is left out, giving "sip:host:5062"; TCP or TLS
  // is added as a transport parameter.
  if (transport == SalTransportUDP)
    std::snprintf(origin, sizeof origin, "sip:%s:%i", host, port);
  else
    std::snprintf(origin, sizeof origin, "sip:%s:%i;transport=%s", host, port, sal_transport_name(transport));
  // Limits the origin to 63 characters; the index lies inside the 160-byte buffer, and a shorter
  // text already ended earlier.
  origin[kOriginLength] = '\0';
  sal_op_set_origin(op, origin);
}

void take_from_and_to(SalOp* op, osip_message_t* invite) {
  char* text = nullptr;
  if (osip_from_to_str(osip_message_get_from(invite), &text) == 0) sal_op_set_from(op, text);
  osip_free(text);
  // Reset after the free, so that a failed conversion of the To header cannot lead to the From
  // text being freed twice.
  text = nullptr;
  if (osip_to_to_str(osip_message_get_to(invite), &text) == 0) sal_op_set_to(op, text);
  osip_free(text);
}

// True when the first Call-Info header contains "answer-after=", whatever value follows.
// sal_call_invite writes the same marker.
bool asks_auto_answer(osip_message_t* invite) {
  osip_call_info_t* info = nullptr;
  if (osip_message_get_call_info(invite, 0, &info) < 0 || !info) return false;
  char* text = nullptr;
  osip_call_info_to_str(info, &text);
  bool asked = text && std::strstr(text, "answer-after=");
  osip_free(text);
  return asked;
}

// The request's SDP becomes the remote description; without SDP our side will offer.
sdp_message_t* take_offer(SalOp* op, osip_message_t* request) {
  // The caller owns the returned SDP and frees it after its callback. It is null for a request
  // without SDP, and in that case op->remote_media is left as it was.
  sdp_message_t* sdp = sal_sdp_of(request);
  op->offering = sdp == nullptr;
  if (sdp) {
    drop_media(&op->remote_media);
    op->remote_media = sal_media_from_sdp(sdp);
  }
  return sdp;
}

// An answer's SDP replaces the remote description; an answer without SDP changes nothing.
void take_answer_sdp(SalOp* op, osip_message_t* answer) {
  sdp_message_t* sdp = sal_sdp_of(answer);
  if (!sdp) return;
  drop_media(&op->remote_media);
  op->remote_media = sal_media_from_sdp(sdp);
  if (op->sdp_hooks.decode) op->sdp_hooks.decode(op, sdp);
  sdp_message_free(sdp);
  // Without local media the remote description is only stored; there is nothing to match it
  // against yet.
  if (op->local_media) sal_op_offer_answer(op);
}

SalOp* find_call(SalContext* context, const eXosip_event* event) { return sal_op_find_for_event(context, event); }

// An answer arrived for a call whose op is already gone, so the stack's call is ended as well;
// otherwise it would go on without an owner.
void terminate_orphan(const eXosip_event* event) {
  engine_warning("This call has been canceled.");
  eXosip_lock();
  eXosip_call_terminate(event->cid, event->did);
  eXosip_unlock();
}

// Proceeding and ringing share the dialog and contact update.
SalOp* take_provisional(SalContext* context, const eXosip_event* event) {
  SalOp* op = find_call(context, event);
  if (!op) {
    terminate_orphan(event);
    return nullptr;
  }
  // A 100 Trying creates no dialog and has no positive did, so a dialog id that is already known
  // must not be overwritten.
  if (event->did > 0) op->did = event->did;
  op->tid = event->tid;
  if (event->response) sal_op_update_contact(op, event->response);
  return op;
}

// The answer text "phrase" or "phrase reason-header"; heap copy.
char* failure_details(osip_message_t* answer) {
  const char* phrase = answer && answer->reason_phrase ? answer->reason_phrase : "";
  const char* reason = answer ? header_text(answer, "reason") : nullptr;
  // The 2 covers the space and the terminating zero; the 1 covers the zero alone. "Busy Here" with
  // "SIP;cause=200" needs 9 + 13 + 2 = 24 bytes.
  size_t size = std::strlen(phrase) + (reason ? std::strlen(reason) + 2 : 1);
  auto* text = static_cast<char*>(osip_malloc(size));
  if (reason)
    std::snprintf(text, size, "%s %s", phrase, reason);
  else
    std::snprintf(text, size, "%s", phrase);
  return text;
}

struct FailureMapping {
  SalError error;
  SalReason reason;
};

// Translates a final status into the error and reason given to call_failed. Status 0 stands for a
// failure without any answer. Codes not listed count as a failure of unknown reason.
FailureMapping map_failure(int status) {
  switch (status) {
    case 0: return {SalErrorNoResponse, SalReasonUnknown};
    case 400: return {SalErrorUnknown, SalReasonUnknown};
    case 404: return {SalErrorFailure, SalReasonNotFound};
    case 415: return {SalErrorFailure, SalReasonMedia};
    // Both codes are reported as busy, so the two can be told apart only by the status passed
    // along with them.
    case 480:
    case 486: return {SalErrorFailure, SalReasonBusy};
    case 487: return {SalErrorUnknown, SalReasonUnknown};
    case 600: return {SalErrorFailure, SalReasonDoNotDisturb};
    case 603: return {SalErrorFailure, SalReasonDeclined};
    default: return {SalErrorFailure, SalReasonUnknown};
  }
}

void copy_crypto(StreamDescription& to, const StreamDescription& from) {
  to.crypto[0] = from.crypto[0];
}

// The result carries the peer's addresses and limits; our stored SDP answer keeps our own.
void take_remote_transport(MediaDescription* result, const MediaDescription* remote) {
  std::snprintf(result->addr, sizeof result->addr, "%s", remote->addr);
  result->bandwidth = remote->bandwidth;
  // The loop ends at the shorter list, so streams that the peer did not describe keep their
  // values.
  for (int i = 0; i < result->nstreams && i < remote->nstreams; ++i) {
    StreamDescription& stream = result->streams[i];
    const StreamDescription& theirs = remote->streams[i];
    // Port 0 marks a refused stream. It must stay 0, so the peer's port is not copied over it.
    if (stream.port > 0) {
      std::snprintf(stream.addr, sizeof stream.addr, "%s", theirs.addr);
      stream.port = theirs.port;
      stream.bandwidth = theirs.bandwidth;
      stream.ptime = theirs.ptime;
    }
    if (stream.proto == MEDIA_PROTO_RTP_SAVP) copy_crypto(stream, theirs);
  }
}

}  // namespace

// Joins local and remote media into op->result_media, which is rebuilt each time. If we offered,
// the peer's answer is checked against our offer; otherwise our answer is made and stored as SDP
// for a later message. With one side missing it returns -1 and the result stays empty.
int sal_op_offer_answer(SalOp* op) {
  engine_message("Doing SDP offer/answer process");
  drop_media(&op->result_media);
  op->result_media = media_description_new();
  if (!op->result_media || !op->local_media || !op->remote_media) return -1;
  if (op->offering) return process_answer(op->local_media, op->remote_media, op->result_media);
  make_answer(op->local_media, op->remote_media, op->result_media, op->context->one_matching_codec);
  if (op->sdp_answer) sdp_message_free(op->sdp_answer);
  op->sdp_answer = sdp_from_media_description(op->result_media);
  // The new answer has not been through the encode hook, so attach_answer has to run it again.
  op->answer_hook_applied = false;
  // This must come after the SDP is generated. If our port is 7078 and the peer's 9000, the SDP
  // answer says 7078 and the result then says 9000, the port to send to. In the other order we
  // would announce the peer's own address back to it.
  take_remote_transport(op->result_media, op->remote_media);
  return 0;
}

// Creates the op for an incoming INVITE and fills it from the request before anyone hears of it.
// The offer is stored but not matched here, as the op is new and has no answer yet.
void sal_call_process_new(SalContext* context, eXosip_event* event) {
  osip_message_t* invite = event->request;
  if (!invite) return;
  SalOp* op = sal_op_create(context);
  set_origin(op, invite);
  take_user_agent(op, invite);
  if (const char* replaces = header_text(invite, "replaces")) replace_text(&op->replaces, replaces);
  sdp_message_t* sdp = take_offer(op, invite);
  take_from_and_to(op, invite);
  op->auto_answer_asked = asks_auto_answer(invite);
  if (op->auto_answer_asked) engine_message("The caller asked to automatically answer the call(Emergency?)\n");
  osip_header_t* supported = nullptr;
  osip_message_get_supported(invite, 0, &supported);
  op->supports_timer = supported && supported->hvalue && std::strstr(supported->hvalue, "timer");
  op->tid = event->tid;
  op->cid = event->cid;
  op->did = event->did;
  // The op is listed with its ids before the callback, since the callback may answer or decline at
  // once and both rely on them.
  context->calls = bctbx_list_append(context->calls, op);
  // The SDP is null for an INVITE without an offer. It is freed right after the callback, which
  // must not keep the pointer, and the op is not touched again here.
  context->callbacks.call_received(op, sdp);
  if (sdp) sdp_message_free(sdp);
}

void sal_call_process_reinvite(SalContext* context, eXosip_event* event) {
  SalOp* op = find_call(context, event);
  if (!op) {
    engine_warning("Reinvite for non-existing operation !");
    return;
  }
  // Stays set until the ACK, where it tells sal_call_process_ack that this is a changed session
  // and not a new call.
  op->reinvite_pending = true;
  op->tid = event->tid;
  // The old descriptions go first, because take_offer leaves the remote one alone when the
  // re-INVITE has no SDP, and the previous session would then look current.
  drop_media(&op->remote_media);
  drop_media(&op->result_media);
  sdp_message_t* sdp = take_offer(op, event->request);
  context->callbacks.reinvite_received(op, sdp);
  if (sdp) sdp_message_free(sdp);
}

// A 100 just updates the ids and contact of the op; no callback is made.
void sal_call_process_proceeding(SalContext* context, eXosip_event* event) { take_provisional(context, event); }

void sal_call_process_ringing(SalContext* context, eXosip_event* event) {
  SalOp* op = take_provisional(context, event);
  if (!op) return;
  take_user_agent(op, event->response);
  // A 180 or 183 may carry SDP. Matching it before the callback lets the listener see from
  // op->result_media whether there is early media.
  take_answer_sdp(op, event->response);
  context->callbacks.call_ringing(op);
}

void sal_call_process_accepted(SalContext* context, eXosip_event* event) {
  SalOp* op = find_call(context, event);
  if (!op) {
    engine_error("A closed call is accepted ?");
    return;
  }
  // The final answer decides the dialog. It may differ from the one a provisional answer set up,
  // for instance when a proxy forked the INVITE.
  op->did = event->did;
  take_user_agent(op, event->response);
  // This must precede the ACK: if our INVITE had no SDP, the peer's offer is matched here and
  // produces the answer that the ACK has to carry.
  take_answer_sdp(op, event->response);
  osip_message_t* ack = nullptr;
  eXosip_lock();
  if (eXosip_call_build_ack(event->did, &ack) == 0 && ack) {
    if (op->contact) sal_replace_contact(ack, op->contact);
    if (op->sdp_answer) {
      sal_attach_sdp(ack, op->sdp_answer);
      sdp_message_free(op->sdp_answer);
      // Cleared so that a repeated 200 or a later ACK does not send the old answer again.
      op->sdp_answer = nullptr;
    }
    eXosip_call_send_ack(event->did, ack);
  }
  eXosip_unlock();
  context->callbacks.call_accepted(op);
}

void sal_call_process_ack(SalContext* context, eXosip_event* event) {
  SalOp* op = find_call(context, event);
  if (!op) {
    engine_warning("ack for non-existing call !");
    return;
  }
  // An ACK carries SDP when our 200 made the offer, that is, when the INVITE or re-INVITE came
  // without one.
  sdp_message_t* sdp = event->ack ? sal_sdp_of(event->ack) : nullptr;
  if (sdp) {
    drop_media(&op->remote_media);
    op->remote_media = sal_media_from_sdp(sdp);
    sal_op_offer_answer(op);
  }
  if (op->reinvite_pending) {
    // For a re-INVITE without an offer the callback ran once with null SDP; now that the peer's
    // answer is matched, it runs again with the real one. An ACK without SDP just clears the flag.
    if (sdp) context->callbacks.reinvite_received(op, sdp);
    op->reinvite_pending = false;
  } else {
    context->callbacks.ack_received(op);
  }
  if (sdp) sdp_message_free(sdp);
}

// Sorts the failures of an INVITE: those that can be retried are dealt with here, and the rest are
// mapped and passed to call_failed.
void sal_call_process_failure(SalContext* context, eXosip_event* event) {
  SalOp* op = find_call(context, event);
  if (!op) {
    engine_warning("Call failure reported for a closed call, ignored.");
    return;
  }
  const int status = event->response ? event->response->status_code : 0;
  // A challenge is not the end of the call. The event is parked and the request repeated once
  // credentials are supplied.
  if (status == 401 || status == 407) {
    sal_process_authentication(context, event);
    return;
  }
  // The peer found our session interval too small; the stack's default action handles the retry,
  // so the call is not reported as failed.
  if (status == 422) {
    eXosip_lock();
    eXosip_default_action(event);
    eXosip_unlock();
    return;
  }
  const FailureMapping mapping = map_failure(status);
  // Null when no answer came at all. The text is freed after the callback, so a listener has to
  // copy it.
  char* details = event->response ? failure_details(event->response) : nullptr;
  context->callbacks.call_failed(op, mapping.error, mapping.reason, details, status);
  osip_free(details);
}

// Passes a transfer request on and accepts it with 202. The op may be null for a REFER outside a
// call, in which case the callback receives null too.
void sal_process_refer(SalContext* context, SalOp* op, eXosip_event* event) {
  osip_message_t* refer = event->request;
  osip_header_t* refer_to = nullptr;
  if (refer) osip_message_header_get_byname(refer, "refer-to", 0, &refer_to);
  if (!refer_to || !refer_to->hvalue) {
    engine_warning("cannot do anything with the refer without destination\n");
    return;
  }
  SalAddress* target = sal_address_new(refer_to->hvalue);
  if (target) {
    if (op) {
      osip_uri_param_t* replaces = nullptr;
      if (target->url) osip_uri_uparam_get_byname(target->url, const_cast<char*>("Replaces"), &replaces);
      if (replaces && replaces->gvalue && replaces->gvalue[0]) {
        engine_message("Found replaces in Refer-To");
        // The value has to be copied before the URI parameters are freed below, since it is part
        // of them. The new call to the target can then send it as its Replaces header.
        replace_text(&op->replaces, replaces->gvalue);
      }
      if (const char* referred_by = header_text(refer, "referred-by")) replace_text(&op->referred_by, referred_by);
    }
    // Without its parameters the target is a plain address to call, and Replaces does not appear
    // in it a second time.
    if (target->url) osip_uri_param_freelist(&target->url->url_params);
    char* text = sal_address_as_string(target);
    context->callbacks.transfer_requested(context, op, text);
    osip_free(text);
    sal_address_destroy(target);
  }
  // A REFER outside any dialog (from the loopback) is answered on its own transaction.
  eXosip_lock();
  osip_message_t* answer = nullptr;
  // An answer inside a dialog goes through the call functions, and one outside through the message
  // functions, because the stack keeps the two kinds of transaction apart. An op or a positive did
  // marks the first case.
  if (op || event->did > 0) {
    if (eXosip_call_build_answer(event->tid, 202, &answer) == 0 && answer)
      eXosip_call_send_answer(event->tid, 202, answer);
  } else if (eXosip_message_build_answer(event->tid, 202, &answer) == 0 && answer) {
    eXosip_message_send_answer(event->tid, 202, answer);
  }
  eXosip_unlock();
}
