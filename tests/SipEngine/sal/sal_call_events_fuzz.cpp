// Arbitrary datagrams through what the call half of the signalling layer reads of a request or an
// answer: a new INVITE (origin, From, To, Call-Info, Replaces, SDP), a re-INVITE, a REFER, and an
// answer to our INVITE (contact update, Reason, SDP, the offer/answer step).
#include <cstdint>
#include <cstdlib>
#include <string>

#include <eXosip2/eXosip.h>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/media_description.h"
#include "SipEngine/sal/sal.h"
#include "SipEngine/sal/sal_events.h"

namespace {

constexpr int kCallId = 1;

void ignore_op(SalOp*) {}
void ignore_op_sdp(SalOp*, sdp_message_t*) {}
// The new call is refused at once, as the core does when it cannot take it.
void refuse_call(SalOp* op, sdp_message_t*) { sal_op_dispose(op); }
void ignore_failure(SalOp*, SalError, SalReason, const char*, int) {}
void ignore_transfer(SalContext*, SalOp*, const char*) {}

SalContext* fuzz_context() {
  static SalContext* context = [] {
    engine_log_set_level_mask(0);
    SalContext* made = sal_context_new();
    SalCallbacks callbacks{};
    callbacks.call_received = refuse_call;
    callbacks.reinvite_received = ignore_op_sdp;
    callbacks.call_ringing = ignore_op;
    callbacks.call_accepted = ignore_op;
    callbacks.call_failed = ignore_failure;
    callbacks.transfer_requested = ignore_transfer;
    sal_context_set_callbacks(made, &callbacks);
    return made;
  }();
  return context;
}

// The op of an existing call, with a local description so that answers run the offer/answer step.
SalOp* existing_call(SalContext* context) {
  SalOp* op = sal_op_create(context);
  op->cid = kCallId;
  context->calls = bctbx_list_append(context->calls, op);
  MediaDescription* local = media_description_new();
  local->nstreams = 1;
  local->streams[0].proto = MEDIA_PROTO_RTP_AVP;
  local->streams[0].port = 4000;
  sal_op_set_local_media(op, local);
  media_description_unref(local);
  sal_op_set_contact(op, "sip:me@127.0.0.1:5060");
  return op;
}

eXosip_event_t* event_of(const std::string& text, eXosip_event_type_t type, int cid) {
  auto* event = static_cast<eXosip_event_t*>(std::calloc(1, sizeof(eXosip_event_t)));
  event->type = type;
  event->cid = cid;
  osip_message_t* message = nullptr;
  osip_message_init(&message);
  if (osip_message_parse(message, text.c_str(), text.size()) != 0) {
    osip_message_free(message);
    return event;
  }
  if (MSG_IS_REQUEST(message))
    event->request = message;
  else
    event->response = message;
  return event;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SalContext* context = fuzz_context();
  const std::string text(reinterpret_cast<const char*>(data), size);
  eXosip_event_t* event = event_of(text, EXOSIP_CALL_INVITE, 2);
  // As in the pump: a challenge parked in the op stays the pump's to free.
  context->dispatching = event;
  if (event->request) {
    sal_call_process_new(context, event);
    SalOp* op = existing_call(context);
    event->cid = kCallId;
    sal_call_process_reinvite(context, event);
    sal_process_refer(context, op, event);
    sal_op_dispose(op);
  } else if (event->response) {
    SalOp* op = existing_call(context);
    event->cid = kCallId;
    sal_call_process_ringing(context, event);
    sal_call_process_accepted(context, event);
    sal_call_process_failure(context, event);
    sal_op_dispose(op);
  }
  context->dispatching = nullptr;
  eXosip_event_free(event);
  return 0;
}
