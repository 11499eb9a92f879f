// REGISTER at the signalling layer: sending, refreshing and removing a registration, the
// answers that fail it, and contact fixing when the registrar saw another public address.
#include <cstring>
#include <string>

#include <eXosip2/eXosip.h>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/sal.h"
#include "SipEngine/sal/sal_events.h"
#include "SipEngine/sal/sal_received_address.h"
#include "SipEngine/sal/sal_register.h"

namespace {

constexpr int STATUS_FORBIDDEN = 403;
constexpr int STATUS_MASQUERADE = 606;

// Finds the op of a stack registration id, or null. Only ops that sal_register put on the
// context's list, and that sal_register_release has not taken off, can be found.
SalOp* registration_op(SalContext* context, int rid) {
  for (bctbx_list_t* it = context->registrations; it; it = it->next) {
    SalOp* op = static_cast<SalOp*>(it->data);
    if (op->rid == rid) return op;
  }
  return nullptr;
}

// Hosts are compared as exact text, so two spellings of one address differ. A contact without a
// transport parameter counts as UDP, and a contact that does not parse never matches.
bool same_host_port_transport(const char* contact_text, const ReceivedAddress& seen) {
  SalAddress* contact = sal_address_new(contact_text);
  if (!contact) return false;
  const char* host = sal_address_get_domain(contact);
  bool same = host && std::strcmp(host, seen.host) == 0 && sal_address_get_port(contact) == seen.port;
  if (same) {
    osip_uri_param_t* transport = nullptr;
    osip_uri_uparam_get_byname(contact->url, const_cast<char*>("transport"), &transport);
    const int contact_transport =
        transport && transport->gvalue ? sal_transport_from_name(transport->gvalue) : SalTransportUDP;
    same = contact_transport == seen.transport;
  }
  sal_address_destroy(contact);
  return same;
}

// The caller frees the text with osip_free; it stays null when the contact cannot be written out.
char* contact_text(osip_contact_t* contact) {
  char* text = nullptr;
  osip_contact_to_str(contact, &text);
  return text;
}

// 1 when one of the answer's contacts, else 2 when the request's first contact, is the address
// the registrar saw; 0 when none is.
int matching_contact(osip_message_t* request, osip_message_t* answer, const ReceivedAddress& seen) {
  osip_contact_t* contact = nullptr;
  for (int i = 0; osip_message_get_contact(answer, i, &contact) >= 0; ++i) {
    char* text = contact_text(contact);
    const bool same = text && same_host_port_transport(text, seen);
    osip_free(text);
    if (same) return 1;
  }
  if (osip_message_get_contact(request, 0, &contact) < 0) return 0;
  char* text = contact_text(contact);
  const bool same = text && same_host_port_transport(text, seen);
  osip_free(text);
  return same ? 2 : 0;
}

// Appends old as the last Contact with expires=0: the registrar drops that binding in the same
// request.
void add_expired_contact(osip_message_t* reg, osip_contact_t* old) {
  osip_generic_param_t* expires = nullptr;
  osip_contact_param_get_byname(old, const_cast<char*>("expires"), &expires);
  if (expires) {
    osip_free(expires->gvalue);
    expires->gvalue = osip_strdup("0");
  } else {
    osip_contact_param_add(old, osip_strdup("expires"), osip_strdup("0"));
  }
  osip_list_add(&reg->contacts, old, -1);
  osip_message_force_update(reg);
}

// Keeps only the first contact and adds an expired copy of it.
void add_expired_copy_of_first_contact(osip_message_t* reg) {
  osip_contact_t* first = nullptr;
  osip_message_get_contact(reg, 0, &first);
  for (int pos = 1; !osip_list_eol(&reg->contacts, pos);) {
    osip_contact_t* extra = static_cast<osip_contact_t*>(osip_list_get(&reg->contacts, pos));
    osip_list_remove(&reg->contacts, pos);
    osip_contact_free(extra);
  }
  osip_contact_t* old = nullptr;
  if (osip_contact_clone(first, &old) == 0) add_expired_contact(reg, old);
}

void add_expired_contact_text(osip_message_t* reg, const char* text) {
  osip_contact_t* old = nullptr;
  if (osip_contact_init(&old) != 0) return;
  if (osip_contact_parse(old, text) != 0) {
    osip_contact_free(old);
    engine_warning("Could not parse the old contact %s", text);
    return;
  }
  add_expired_contact(reg, old);
}

// Puts the seen address into the first contact and, with masquerade_via, into the top Via too. The
// message owns these strings, so each old one is freed and replaced by a heap copy that
// osip_message_free can release later.
void rewrite_first_contact(osip_message_t* reg, osip_contact_t* first, const ReceivedAddress& seen,
                           bool masquerade_via) {
  osip_free(first->url->host);
  first->url->host = osip_strdup(seen.host);
  osip_free(first->url->port);
  first->url->port = osip_strdup(std::to_string(seen.port).c_str());
  if (masquerade_via) {
    osip_via_t* via = nullptr;
    if (osip_message_get_via(reg, 0, &via) >= 0 && via) {
      osip_free(via->host);
      via->host = osip_strdup(seen.host);
      osip_free(via->port);
      via->port = osip_strdup(std::to_string(seen.port).c_str());
    }
  }
  // UDP is the default of a SIP address, so just the other transports need naming.
  if (seen.transport != SalTransportUDP) {
    osip_uri_param_t* param = nullptr;
    osip_uri_uparam_get_byname(first->url, const_cast<char*>("transport"), &param);
    const char* name = sal_transport_name(seen.transport);
    if (param) {
      osip_free(param->gvalue);
      param->gvalue = osip_strdup(name);
    } else {
      osip_uri_uparam_add(first->url, osip_strdup("transport"), osip_strdup(name));
    }
  }
}

// Builds and sends the REGISTER with the corrected contact under the lock; 1 when sent.
int resend_with_fixed_contact(SalOp* op, osip_message_t* answer) {
  const bool drop_old = op->context->drop_old_contact;
  eXosip_lock();
  osip_message_t* reg = nullptr;
  // Reuses the lifetime last passed to sal_register, which that method keeps in op->expires.
  if (eXosip_register_build_register(op->rid, op->expires, &reg) < 0 || !reg) {
    eXosip_unlock();
    engine_warning("Fail to create a contact updated register.");
    return 0;
  }
  ReceivedAddress seen;
  osip_contact_t* first = nullptr;
  const bool has_contact = osip_message_get_contact(reg, 0, &first) >= 0 && first && first->url;
  // From here on the built message belongs to this function until it is sent, so this exit must
  // free it as well as unlock.
  if (extract_received_rport(answer, &seen) < 0 || !has_contact) {
    if (!has_contact) engine_warning("fix_message_contact(): no contact to update");
    osip_message_free(reg);
    eXosip_unlock();
    engine_warning("Fail to send updated register.");
    return 0;
  }
  // Must run before the rewrite: the copy has to carry the old address. Cloned afterwards, it
  // would ask the registrar to drop the very binding this request adds.
  if (drop_old) add_expired_copy_of_first_contact(reg);
  rewrite_first_contact(reg, first, seen, op->masquerade_via);
  eXosip_register_send_register(op->rid, reg);
  eXosip_unlock();
  engine_message("Resending new register with updated contact");
  // Brings op->contact in line with what was sent. sal_register_refresh puts op->contact into its
  // requests, so without this the next refresh would go back to the old address.
  sal_op_update_contact(op, answer);
  return 1;
}

}  // namespace

int sal_register(SalOp* op, const char* proxy, const char* from, int expires) {
  return sal_register_replacing(op, proxy, from, expires, nullptr);
}

int sal_register_replacing(SalOp* op, const char* proxy, const char* from, int expires, const char* old_contact) {
  sal_op_set_route(op, proxy);
  osip_message_t* reg = nullptr;
  const bool first = op->rid < 0;
  eXosip_lock();
  if (first) {
    const int rid = eXosip_register_build_initial_register(from, proxy, op->contact, expires, &reg);
    if (rid > 0) op->rid = rid;
    if (reg && old_contact) add_expired_contact_text(reg, old_contact);
  } else {
    eXosip_register_build_register(op->rid, expires, &reg);
  }
  const int sent = reg ? eXosip_register_send_register(op->rid, reg) : -1;
  // A first REGISTER that did not leave leaves no registration behind to wait for its answer.
  if (sent < 0 && first && op->rid > 0) {
    eXosip_register_remove(op->rid);
    op->rid = -1;
  }
  eXosip_unlock();
  op->expires = expires;
  if (sent < 0) {
    engine_error("Could not send REGISTER to %s", proxy ? proxy : "");
    return -1;
  }
  if (first) op->context->registrations = bctbx_list_append(op->context->registrations, op);
  return 0;
}

// Does nothing for an op without a registration. Resetting rid to -1 makes the next sal_register
// build an initial REGISTER, and leaving the list means late failure events for the old rid no
// longer reach this op.
void sal_register_release(SalOp* op) {
  if (op->rid < 0) return;
  eXosip_lock();
  eXosip_register_remove(op->rid);
  eXosip_unlock();
  op->context->registrations = bctbx_list_remove(op->context->registrations, op);
  op->rid = -1;
}

// Returns -1 when there is no registration to refresh, -2 when the stack cannot build the request,
// and 0 once the request has been handed over. op->expires is not changed.
int sal_register_refresh(SalOp* op, int expires) {
  if (op->rid < 0) {
    engine_error("Unexistant registration context, not possible to refresh.");
    return -1;
  }
  eXosip_lock();
  osip_message_t* reg = nullptr;
  if (eXosip_register_build_register(op->rid, expires, &reg) < 0 || !reg) {
    eXosip_unlock();
    return -2;
  }
  // Replaces whatever contacts the stack put in with the op's current one. Index 0 is taken out
  // again and again until the list is empty; without an op contact the stack's contacts are left
  // as built.
  if (op->contact) {
    osip_contact_t* contact = nullptr;
    while (osip_message_get_contact(reg, 0, &contact) >= 0 && contact) {
      osip_list_remove(&reg->contacts, 0);
      osip_contact_free(contact);
    }
    osip_message_set_contact(reg, op->contact);
  }
  eXosip_register_send_register(op->rid, reg);
  eXosip_unlock();
  return 0;
}

// Sends a REGISTER with a lifetime of 0, which asks the registrar to drop the binding. The op
// keeps its rid and its place in the list; sal_register_release is what clears them. Returns 0
// even when nothing could be built.
int sal_unregister(SalOp* op) {
  eXosip_lock();
  osip_message_t* reg = nullptr;
  if (op->rid >= 0 && eXosip_register_build_register(op->rid, 0, &reg) >= 0 && reg)
    eXosip_register_send_register(op->rid, reg);
  else
    engine_warning("Could not build unREGISTER !");
  eXosip_unlock();
  return 0;
}

// Returns 1 when a corrected REGISTER is on its way and 0 when the answer should be handled as it
// stands. It needs fix_contact set in the context and an answer whose Via shows an address.
int fix_message_contact(SalOp* op, osip_message_t* request, osip_message_t* answer) {
  ReceivedAddress seen;
  if (!op->context->fix_contact || !answer || extract_received_rport(answer, &seen) < 0) return 0;
  switch (matching_contact(request, answer, seen)) {
    case 1:
      engine_message("Register response has up to date contact, doing nothing.");
      return 0;
    // The last request already carried the address the registrar saw, so sending it again would
    // bring the same answer and could loop without end.
    case 2:
      engine_warning("Register response does not have up to date contact, but last request had."
                     "Stupid registrar detected, giving up.");
      return 0;
    default:
      engine_message("Contact do not match, resending register.");
      return resend_with_fixed_contact(op, answer);
  }
}

// Reports a failed registration to the core, unless the failure leads to another attempt: a
// challenge goes to authentication, and a contact that could be corrected is sent again, both
// without a registration_failed callback.
void sal_registration_process_failure(SalContext* context, eXosip_event* event) {
  SalOp* op = registration_op(context, event->rid);
  if (!op) {
    engine_warning("Registration failure for an unknown registration %i", event->rid);
    return;
  }
  if (!event->response) {
    context->callbacks.registration_failed(op, SalErrorNoResponse, SalReasonUnknown, nullptr, 0);
    return;
  }
  const int status = osip_message_get_status_code(event->response);
  // Set before fix_message_contact because the resend reads it to decide whether the Via is
  // rewritten too. The flag is not cleared here, so later resends of this op do the same.
  if (status == STATUS_MASQUERADE) op->masquerade_via = true;
  if (status == 401 || status == 407) {
    sal_process_authentication(context, event);
    return;
  }
  if (fix_message_contact(op, event->request, event->response)) return;
  const char* phrase = osip_message_get_reason_phrase(event->response);
  if (status == STATUS_FORBIDDEN)
    context->callbacks.registration_failed(op, SalErrorFailure, SalReasonForbidden, phrase, status);
  else
    context->callbacks.registration_failed(op, SalErrorUnknown, SalReasonUnknown, phrase, status);
}
