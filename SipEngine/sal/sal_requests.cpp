// Requests the pump answers itself: in a dialog (INFO, NOTIFY, OPTIONS, MESSAGE, REFER) and outside
// any (MESSAGE, OPTIONS, WAKEUP, REFER, UPDATE, anything else).
#include <cstdio>
#include <cstring>
#include <strings.h>

#include <eXosip2/eXosip.h>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/sal.h"
#include "SipEngine/sal/sal_events.h"
#include "SipEngine/sal/sal_pump.h"

namespace {

// Goes into the Allow header of the answers to OPTIONS.
constexpr const char* kAllow = "INVITE, ACK, BYE, CANCEL, OPTIONS, MESSAGE, SUBSCRIBE, NOTIFY, INFO";

enum class Scope { InDialog, OutOfDialog };

// Builds and sends an answer to the event's transaction under the stack lock.
void answer(Scope scope, const eXosip_event* event, int status, bool with_capabilities = false) {
  eXosip_lock();
  osip_message_t* message = nullptr;
  int built = scope == Scope::InDialog ? eXosip_call_build_answer(event->tid, status, &message)
                                       : eXosip_message_build_answer(event->tid, status, &message);
  // When the stack cannot build the answer, nothing is sent and the caller is not told.
  if (built == 0 && message) {
    if (with_capabilities) {
      osip_message_set_allow(message, kAllow);
      osip_message_set_accept(message, "application/sdp");
    }
    if (scope == Scope::InDialog)
      eXosip_call_send_answer(event->tid, status, message);
    else
      eXosip_message_send_answer(event->tid, status, message);
  }
  eXosip_unlock();
}

bool is_loopback_host(const char* host) {
  return host && (std::strcmp(host, "127.0.0.1") == 0 || std::strcmp(host, "::1") == 0);
}

// The top Via names the loopback and the stack saw it come from there as well.
bool from_local_loopback(osip_message_t* request) {
  osip_via_t* via = nullptr;
  if (osip_message_get_via(request, 0, &via) != 0 || !via || !is_loopback_host(via->host)) return false;
  osip_generic_param_t* received = nullptr;
  osip_via_param_get_byname(via, const_cast<char*>("received"), &received);
  // No received parameter leaves the Via's host as the sole evidence. A parameter that is present
  // but has no value counts as not loopback.
  return !received || is_loopback_host(received->gvalue);
}

// The caller frees the text with osip_free; it is null when the request has no From.
char* from_text(osip_message_t* request) {
  char* text = nullptr;
  if (osip_message_get_from(request)) osip_from_to_str(osip_message_get_from(request), &text);
  return text;
}

// Gives the first body's text, or null. It points into the request, so it must not be freed or
// kept after the event is.
const char* body_of(osip_message_t* request) {
  osip_body_t* body = nullptr;
  osip_message_get_body(request, 0, &body);
  return body ? body->body : nullptr;
}

// "Signal=5" or "signal = #": the one non-blank character after the keyword and '='.
void process_dtmf_relay(SalContext* context, SalOp* op, const eXosip_event* event) {
  const char* body = body_of(event->request);
  if (!body) return;
  const char* keyword = std::strstr(body, "Signal");
  // strstr minds case, so both spellings are searched for; they are equally long, which lets the
  // scan below skip either with one length.
  if (!keyword) keyword = std::strstr(body, "signal");
  if (!keyword) {
    engine_warning("Could not extract the dtmf name from the SIP INFO.");
  } else {
    char digit[2] = {};
    // Blanks in the format match any run of white space, even none, and %1s takes one character,
    // which fits digit with its NUL. "Signal= 5" followed by a Duration line gives '5'.
    if (std::sscanf(keyword + std::strlen("signal"), " = %1s", digit) == 1) {
      engine_message("Receiving dtmf %s via SIP INFO.", digit);
      context->callbacks.info_dtmf_received(op, digit[0]);
    }
  }
  // The request is accepted even when no digit could be read from it.
  answer(Scope::InDialog, event, 200);
}

void process_media_control(SalContext* context, SalOp* op, const eXosip_event* event) {
  if (!op) {
    engine_warning("media control xml received without operation context!");
    return;
  }
  const char* body = body_of(event->request);
  // The callback is optional. Without one, a picture request is answered 501 like any other media
  // control body.
  if (body && std::strstr(body, "picture_fast_update") && context->callbacks.picture_update_requested) {
    engine_message("Receiving VFU request !");
    context->callbacks.picture_update_requested(op);
    answer(Scope::InDialog, event, 200);
    return;
  }
  answer(Scope::InDialog, event, 501);
}

// Chooses by the subtype of the Content-Type, ignoring case; the main type is not looked at. An
// INFO without a content type is accepted with 200 and its body ignored, while an unknown subtype
// gets 501.
void process_info(SalContext* context, SalOp* op, const eXosip_event* event) {
  osip_content_type_t* type = osip_message_get_content_type(event->request);
  if (!type || !type->subtype) {
    answer(Scope::InDialog, event, 200);
  } else if (strcasecmp(type->subtype, "media_control+xml") == 0) {
    process_media_control(context, op, event);
  } else if (strcasecmp(type->subtype, "dtmf-relay") == 0) {
    if (!op)
      engine_warning("media dtmf relay received without operation context!");
    else
      process_dtmf_relay(context, op, event);
  } else {
    engine_message("Unhandled SIP INFO.");
    answer(Scope::InDialog, event, 501);
  }
}

void process_notify(SalContext* context, SalOp* op, const eXosip_event* event) {
  engine_message("Receiving NOTIFY request !");
  osip_header_t* header = nullptr;
  osip_message_header_get_byname(event->request, "event", 0, &header);
  // Without an Event header the callback is skipped, yet the NOTIFY is still answered 200. The
  // From text is released straight after the callback, so the callback must copy it to keep it.
  if (header && header->hvalue) {
    char* from = from_text(event->request);
    context->callbacks.notify_received(op, from, header->hvalue);
    osip_free(from);
  }
  answer(Scope::InDialog, event, 200);
}

// Tests the start alone and minds case, so "REFER" also accepts a longer name beginning with it.
bool method_starts_with(const char* method, const char* prefix) {
  return std::strncmp(method, prefix, std::strlen(prefix)) == 0;
}

// Logs the whole request, then refuses it with 501. osip_message_to_str allocates the text, which
// is freed here.
void process_unsupported(const eXosip_event* event) {
  char* text = nullptr;
  size_t length = 0;
  osip_message_to_str(event->request, &text, &length);
  engine_message("Unsupported request received:\n%s", text ? text : "");
  osip_free(text);
  answer(Scope::OutOfDialog, event, 501);
}

}  // namespace

// Handles a request that arrived inside a call's dialog. The op is looked up once here and passed
// on, and the helpers for INFO check it for null where they need it.
void sal_process_in_dialog_request(SalContext* context, eXosip_event* event) {
  osip_message_t* request = event->request;
  if (!request) {
    engine_warning("call_message_new: No request ?");
    return;
  }
  if (!MSG_IS_REQUEST(request) || !request->sip_method) return;
  SalOp* op = sal_op_find_for_event(context, event);
  const char* method = request->sip_method;
  if (std::strcmp(method, "INFO") == 0) {
    process_info(context, op, event);
  } else if (std::strcmp(method, "MESSAGE") == 0) {
    // The text is passed on before the 200 goes out.
    sal_process_text(context, event);
    answer(Scope::InDialog, event, 200);
  } else if (std::strcmp(method, "REFER") == 0) {
    engine_message("Receiving REFER request !");
    // No answer is sent from here; the request is left to sal_process_refer.
    sal_process_refer(context, op, event);
  } else if (std::strcmp(method, "NOTIFY") == 0) {
    process_notify(context, op, event);
  } else if (std::strcmp(method, "OPTIONS") == 0) {
    answer(Scope::InDialog, event, 200, true);
  }
}

// Handles a request that belongs to no dialog, so answers are built with the message calls of the
// stack and no op is looked up. The order of the tests matters: whatever none of them takes ends
// in a 501.
void sal_process_out_of_dialog_request(SalContext* context, eXosip_event* event) {
  osip_message_t* request = event->request;
  if (!request || !request->sip_method) return;
  const char* method = request->sip_method;
  if (std::strcmp(method, "MESSAGE") == 0) {
    sal_process_text(context, event);
    answer(Scope::OutOfDialog, event, 200);
  } else if (std::strcmp(method, "OPTIONS") == 0) {
    // The capability headers make this answer tell the peer which methods and body type are
    // accepted.
    answer(Scope::OutOfDialog, event, 200, true);
  } else if (std::strcmp(method, "WAKEUP") == 0 && from_local_loopback(request)) {
    answer(Scope::OutOfDialog, event, 200);
    engine_message("Receiving WAKEUP request !");
    context->callbacks.wakeup_received(context, "WAKEUP");
  } else if (method_starts_with(method, "REFER")) {
    engine_message("Receiving REFER request !");
    // A REFER outside a dialog can steer this engine without any call to tie it to, so it is taken
    // from the local machine alone. One from elsewhere is logged and gets no answer from here.
    if (from_local_loopback(request))
      sal_process_refer(context, nullptr, event);
    else
      engine_warning("Ignored REFER not coming from this local loopback interface.");
  } else if (method_starts_with(method, "UPDATE")) {
    engine_message("Processing incoming UPDATE");
    answer(Scope::OutOfDialog, event, 200);
  } else {
    process_unsupported(event);
  }
}
