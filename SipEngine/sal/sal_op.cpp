// Operations of the signalling layer: their life and their plain fields.
#include <cstdio>
#include <initializer_list>

#include <eXosip2/eXosip.h>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/sal.h"
#include "SipEngine/sal/sal_op_media.h"
#include "SipEngine/sal/sal_pump.h"

namespace {

// Frees the old text before copying the new one, so value must not point into the field's current
// text. A null value just clears the field, which is how sal_op_dispose empties them.
void replace_text(char** field, const char* value) {
  osip_free(*field);
  *field = value ? osip_strdup(value) : nullptr;
}

// Clears the pointer after freeing it, so a second call on the same op does not free the id twice.
void free_call_id(SalOp* op) {
  if (op->call_id) osip_call_id_free(op->call_id);
  op->call_id = nullptr;
}

// A disposed op must not stay behind in any list of the context, whatever its identifiers say.
void leave_every_list(SalOp* op) {
  SalContext* context = op->context;
  // Walks the addresses of the list heads, because removing the first element changes the head
  // stored in the context.
  for (bctbx_list_t** list : {&context->calls, &context->registrations, &context->out_subscriptions,
                              &context->in_subscriptions, &context->pending_auths,
                              &context->other_requests})
    if (bctbx_list_find(*list, op)) *list = bctbx_list_remove(*list, op);  // bctoolbox warns on a miss
}

}  // namespace

SalOp* sal_op_create(SalContext* context) {
  auto* op = new SalOp();
  op->context = context;
  return op;
}

// Null is accepted. The helpers still read and clear fields of the op, so the delete comes last;
// leaving the lists before it keeps later lookups from reaching a dead op.
void sal_op_dispose(SalOp* op) {
  if (!op) return;
  if (op->sdp_answer) sdp_message_free(op->sdp_answer);
  sal_op_release_parked_event(op);
  if (op->cid != -1) engine_message("Cleaning cid %i", op->cid);
  leave_every_list(op);
  free_call_id(op);
  for (char** text : {&op->replaces, &op->referred_by, &op->route, &op->contact, &op->from, &op->to,
                      &op->origin, &op->remote_user_agent})
    replace_text(text, nullptr);
  sal_op_release_media(op);
  delete op;
}

void sal_op_set_route(SalOp* op, const char* route) { replace_text(&op->route, route); }
void sal_op_set_contact(SalOp* op, const char* contact) { replace_text(&op->contact, contact); }
void sal_op_set_from(SalOp* op, const char* from) { replace_text(&op->from, from); }
void sal_op_set_to(SalOp* op, const char* to) { replace_text(&op->to, to); }
void sal_op_set_origin(SalOp* op, const char* origin) { replace_text(&op->origin, origin); }

void sal_op_set_remote_user_agent(SalOp* op, const char* user_agent) {
  replace_text(&op->remote_user_agent, user_agent);
}

// Stored as given: sal_op_dispose does not free what it points to.
void sal_op_set_user_pointer(SalOp* op, void* pointer) { op->user_pointer = pointer; }

// The texts returned by the getters below belong to the op and may be null; the next setter of the
// same field, or sal_op_dispose, frees them.
SalContext* sal_op_get_context(const SalOp* op) { return op->context; }
const char* sal_op_get_route(const SalOp* op) { return op->route; }
const char* sal_op_get_proxy(const SalOp* op) { return op->route; }
const char* sal_op_get_contact(const SalOp* op) { return op->contact; }
const char* sal_op_get_from(const SalOp* op) { return op->from; }
const char* sal_op_get_to(const SalOp* op) { return op->to; }
const char* sal_op_get_origin(const SalOp* op) { return op->origin; }
const char* sal_op_get_remote_user_agent(const SalOp* op) { return op->remote_user_agent; }
void* sal_op_get_user_pointer(const SalOp* op) { return op->user_pointer; }
MediaDescription* sal_op_get_remote_media(const SalOp* op) { return op->remote_media; }
bool sal_op_get_auto_answer_asked(const SalOp* op) { return op->auto_answer_asked; }

void sal_op_set_sdp_hooks(SalOp* op, SalSdpHooks hooks) {
  // New hooks start with the flag cleared, so a mark left by earlier hooks does not count for
  // them.
  op->sdp_hooks = hooks;
  op->answer_hook_applied = false;
}

void sal_op_set_delivery_report(SalOp* op, bool enabled) { op->delivery_report = enabled; }

// An id too long for the buffer is cut and still ends in a NUL; null stores an empty string.
void sal_op_set_message_id(SalOp* op, const char* id) {
  std::snprintf(op->message_id, sizeof op->message_id, "%s", id ? id : "");
}

// Both ops end up with their own copies, so each frees its own. A field that is null in the source
// is cleared in the target. The two must be different ops, since replace_text frees before it
// copies.
void sal_op_copy_transfer_data(const SalOp* from, SalOp* to) {
  replace_text(&to->replaces, from->replaces);
  replace_text(&to->referred_by, from->referred_by);
}
