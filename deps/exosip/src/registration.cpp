// Registrations: building and sending REGISTERs, their answers, refresh before expiry,
// removal with expires 0 and the 423 retry.
#include <algorithm>
#include <cstring>

#include "exosip_internal.h"

namespace exosip {
namespace {

// Keeps one entry per address and registrar and drives its REGISTERs. An application builds a
// request here and hands it back for sending; registration_send starts the client transaction and
// keeps a copy as last_request, from which later requests are derived. Answers come back through
// registration_on_answer, which sets either a refresh time or a raised interval, and
// registrations_run_due turns these into new requests. The entries live in the shared stack state,
// and the code takes no lock itself, so its callers must hold the stack lock.
constexpr int kMaxIntervalRetries = 3;

// Gives -1 when there is no Expires header, so that callers can tell a missing value from 0, which
// asks for removal.
int header_expires(const osip_message_t* msg) {
  osip_header_t* expires = nullptr;
  osip_message_get_expires(msg, 0, &expires);
  return (expires && expires->hvalue) ? osip_atoi(expires->hvalue) : -1;
}

// Replaces the value in the existing header instead of adding a second one. Contacts that carry no
// expires parameter are left without one, since the header then applies to them.
void set_expires(osip_message_t* msg, int expires) {
  osip_header_t* header = nullptr;
  const std::string value = std::to_string(expires);
  if (osip_message_get_expires(msg, 0, &header) >= 0 && header != nullptr) {
    osip_free(header->hvalue);
    header->hvalue = osip_strdup(value.c_str());
  } else {
    osip_message_set_expires(msg, value.c_str());
  }
  // A Contact's own expires parameter would override the header.
  osip_contact_t* contact = nullptr;
  for (int pos = 0; osip_message_get_contact(msg, pos, &contact) >= 0 && contact; ++pos) {
    osip_generic_param_t* param = nullptr;
    osip_contact_param_get_byname(contact, const_cast<char*>("expires"), &param);
    if (param != nullptr) {
      osip_free(param->gvalue);
      param->gvalue = osip_strdup(value.c_str());
    }
  }
  // oSIP keeps the serialised text of a message; without this call the old text could be sent in
  // spite of the changed fields.
  osip_message_force_update(msg);
}

// Null and empty count as the same text, so a URI without a user matches one with an empty user.
// Case is ignored.
bool same_text(const char* a, const char* b) {
  return (a == nullptr || a[0] == '\0') ? (b == nullptr || b[0] == '\0') : (b != nullptr && osip_strcasecmp(a, b) == 0);
}

// A missing port counts as 5060, so a Contact without a port matches the same host written with
// :5060. URI parameters are not compared.
bool same_binding(const osip_uri_t* a, const osip_uri_t* b) {
  return same_text(a->username, b->username) && same_text(a->host, b->host) &&
         osip_atoi(a->port ? a->port : "5060") == osip_atoi(b->port ? b->port : "5060");
}

// The interval the registrar granted: our Contact's expires parameter, else the Expires header.
int granted_expires(const Registration& reg, const osip_message_t* answer) {
  osip_contact_t* ours = nullptr;
  osip_message_get_contact(reg.last_request, 0, &ours);
  osip_contact_t* contact = nullptr;
  // A registrar lists every binding of the address, including those of other devices, so only the
  // Contact that matches the one we sent may decide. With expires=120 on ours and an Expires
  // header of 3600, the result is 120.
  for (int pos = 0; ours && ours->url && osip_message_get_contact(answer, pos, &contact) >= 0 && contact; ++pos) {
    if (contact->url == nullptr || !same_binding(contact->url, ours->url)) continue;
    osip_generic_param_t* param = nullptr;
    osip_contact_param_get_byname(contact, const_cast<char*>("expires"), &param);
    if (param && param->gvalue) return osip_atoi(param->gvalue);
  }
  const int header = header_expires(answer);
  // With neither value in the answer, the interval we asked for is taken as granted.
  return header >= 0 ? header : reg.expires;
}

// Refresh well before expiry: a minute early for long intervals, half-way for short ones.
int64_t refresh_delay_ms(int granted) {
  // Granted 3600 gives a margin of 60 and a refresh after 3540 s; granted 90 gives a margin of 45
  // and a refresh after 45 s. For 1 the margin is 0 and the delay 1 s, the least this returns.
  const int margin = std::min(60, granted / 2);
  return int64_t(std::max(1, granted - margin)) * 1000;
}

// True only while a final answer is still awaited. A transaction that has completed or is gone no
// longer blocks the next REGISTER.
bool transaction_running(int tid) {
  osip_transaction_t* tr = transaction_find(tid);
  return tr != nullptr && (tr->state == NICT_PRE_TRYING || tr->state == NICT_TRYING ||
                           tr->state == NICT_PROCEEDING);
}

// Once the registrar took a REGISTER that also removed old bindings (Contacts of their own with
// expires=0), the REGISTERs built after it leave them out: a refresh would bind them again.
void forget_removed_contacts(osip_message_t* request) {
  for (int pos = 0; !osip_list_eol(&request->contacts, pos);) {
    auto* contact = static_cast<osip_contact_t*>(osip_list_get(&request->contacts, pos));
    if (!contact_removes_binding(request, contact)) {
      ++pos;
      continue;
    }
    osip_list_remove(&request->contacts, pos);
    osip_contact_free(contact);
  }
  osip_message_force_update(request);
}

void on_interval_too_brief(Registration* reg, osip_transaction_t* tr, osip_message_t* answer) {
  osip_header_t* min = nullptr;
  osip_message_header_get_byname(answer, "min-expires", 0, &min);
  const int wanted = (min && min->hvalue) ? osip_atoi(min->hvalue) : -1;
  // Only a larger interval is worth another try. After asking for 300 and being told 600, the
  // entry waits for registrations_run_due to send 600; a second 423 that again names 600 is
  // reported as a failure. The retry count ends a series of ever larger demands, and a success
  // sets it back to 0.
  if (wanted > reg->expires && reg->challenge_retries < kMaxIntervalRetries) {
    ++reg->challenge_retries;
    reg->min_expires_retry = wanted;
    return;
  }
  event_queue_push(event_for_answer(EXOSIP_REGISTRATION_FAILURE, tr, answer));
}

// The Contact of a REGISTER: the caller's, or ours built from the local address.
int set_contact(osip_message_t* msg, const char* contact) {
  // Existing Contacts go first, so that the REGISTER names a single source for its binding.
  osip_list_special_free(&msg->contacts, (void (*)(void*))osip_contact_free);
  const int err = (contact && contact[0]) ? osip_message_set_contact(msg, contact) : request_add_local_contact(msg);
  return err == OSIP_SUCCESS ? OSIP_SUCCESS : OSIP_SYNTAXERROR;
}

// A first REGISTER for an address already registered at this registrar continues its Call-ID
// and CSeq (RFC 3261 10.2.4) under a new rid; the old registration is forgotten, so an owner of
// its rid hears nothing more.
int continue_call_id(osip_message_t* msg, const Registration& old) {
  osip_message_t* previous = nullptr;
  // The copy already has its CSeq raised by one: if the old registration last used 24, the new
  // request continues with 25.
  if (request_copy_for_retry(old.last_request, &previous) != OSIP_SUCCESS) return OSIP_NOMEM;
  osip_call_id_free(msg->call_id);
  msg->call_id = previous->call_id;
  // Call-ID and CSeq are moved, not cloned. The pointers must be cleared here, or
  // osip_message_free would free what msg now owns.
  previous->call_id = nullptr;
  osip_cseq_free(msg->cseq);
  msg->cseq = previous->cseq;
  previous->cseq = nullptr;
  osip_message_free(previous);
  osip_message_force_update(msg);
  return OSIP_SUCCESS;
}

// Returns the list's own element, so that eXosip_register_remove can erase it. The pointer must
// not be kept across a change to the list.
std::unique_ptr<Registration>* find_slot(int rid) {
  for (auto& reg : stack().registrations) {
    if (reg->rid == rid) return &reg;
  }
  return nullptr;
}

}  // namespace

bool contact_removes_binding(const osip_message_t* request, const osip_contact_t* contact) {
  if (!MSG_IS_REGISTER(request) || header_expires(request) == 0) return false;
  osip_generic_param_t* param = nullptr;
  osip_contact_param_get_byname(const_cast<osip_contact_t*>(contact), const_cast<char*>("expires"), &param);
  return param && param->gvalue && osip_atoi(param->gvalue) == 0;
}

Registration* registration_find(int rid) {
  auto* slot = find_slot(rid);
  return slot ? slot->get() : nullptr;
}

// Takes over the request in every case. While an earlier REGISTER still awaits its final answer
// the new one is refused and freed, so CSeq numbers go out one after another.
int registration_send(Registration* reg, osip_message_t* request) {
  if (reg->pending_tid != 0 && transaction_running(reg->pending_tid)) {
    osip_message_free(request);
    return OSIP_WRONG_STATE;
  }
  const int expires = header_expires(request);
  // The stored interval follows what is sent. After a removal it is 0, and
  // eXosip_register_send_register without a message then sends 0 again.
  if (expires >= 0) reg->expires = expires;
  // The transaction takes the request, so the copy is made before the start. It replaces
  // last_request only once the start has succeeded; a failed start leaves the entry and its CSeq
  // as they were.
  osip_message_t* copy = nullptr;
  if (osip_message_clone(request, &copy) != 0) {
    osip_message_free(request);
    return OSIP_NOMEM;
  }
  const int tid = transaction_start_client(request, Owner::registration, reg->rid);
  if (tid < 0) {
    osip_message_free(copy);
    return tid;
  }
  if (reg->last_request != nullptr) osip_message_free(reg->last_request);
  reg->last_request = copy;
  reg->pending_tid = tid;
  // Any planned refresh or retry is replaced by this request; its answer sets the next one.
  reg->refresh_at_ms = 0;
  reg->min_expires_retry = 0;
  return OSIP_SUCCESS;
}

void registration_on_answer(osip_transaction_t* tr, osip_message_t* answer) {
  Registration* reg = registration_find(transaction_owner_id(tr));
  const int status = answer->status_code;
  if (reg == nullptr || status < 200) return;
  if (status >= 300) {
    if (status == 423) {
      on_interval_too_brief(reg, tr, answer);
      return;
    }
    event_queue_push(event_for_answer(EXOSIP_REGISTRATION_FAILURE, tr, answer));
    return;
  }
  reg->challenge_retries = 0;
  const int asked = tr->orig_request ? header_expires(tr->orig_request) : reg->expires;
  if (reg->last_request != nullptr) forget_removed_contacts(reg->last_request);
  const int granted = granted_expires(*reg, answer);
  reg->refresh_at_ms = (asked != 0 && granted > 0) ? now_ms() + refresh_delay_ms(granted) : 0;
  event_queue_push(event_for_answer(EXOSIP_REGISTRATION_SUCCESS, tr, answer));
}

// No answer came, so the failure event carries none. No new attempt is planned here.
void registration_on_timeout(osip_transaction_t* tr) {
  if (registration_find(transaction_owner_id(tr)) == nullptr) return;
  event_queue_push(event_new(EXOSIP_REGISTRATION_FAILURE, tr));
}

void registrations_run_due() {
  const int64_t now = now_ms();
  for (auto& reg : stack().registrations) {
    const bool retry = reg->min_expires_retry > 0;
    const bool refresh = reg->refresh_at_ms > 0 && now >= reg->refresh_at_ms;
    if (!retry && !refresh) continue;
    osip_message_t* request = nullptr;
    const int expires = retry ? reg->min_expires_retry : reg->expires;
    // A build that fails, for instance while a REGISTER is still running, leaves both marks set,
    // and the next pass tries again.
    if (eXosip_register_build_register(reg->rid, expires, &request) != 0) continue;
    // Cleared before sending, so that a failed send is not repeated on every pass.
    reg->refresh_at_ms = 0;
    reg->min_expires_retry = 0;
    registration_send(reg.get(), request);
  }
}

// Gives the earliest due time, on the clock of now_ms, or 0 when nothing is planned. A waiting 423
// retry is due at once.
int64_t registrations_next_due_ms() {
  int64_t next = 0;
  for (const auto& reg : stack().registrations) {
    if (reg->min_expires_retry > 0) return now_ms();
    if (reg->refresh_at_ms > 0 && (next == 0 || reg->refresh_at_ms < next)) next = reg->refresh_at_ms;
  }
  return next;
}

// Keeps the address a REGISTER was sent to; transactions of other owners are ignored.
void registration_remember_registrar(osip_transaction_t* tr, const sockaddr_storage& dest, socklen_t len) {
  if (transaction_owner(tr) != Owner::registration) return;
  Registration* reg = registration_find(transaction_owner_id(tr));
  if (reg == nullptr) return;
  reg->registrar = dest;
  reg->registrar_len = len;
}

void registrations_free_all() {
  for (auto& reg : stack().registrations) {
    // last_request is a raw pointer, so it has to be freed before the entries go.
    if (reg->last_request != nullptr) osip_message_free(reg->last_request);
  }
  stack().registrations.clear();
}

}  // namespace exosip

using namespace exosip;

extern "C" {

// Returns the new rid, or an error code. The message belongs to the caller, who passes it to
// eXosip_register_send_register. The address serves as both To and From, and proxy becomes the
// Request-URI.
int eXosip_register_build_initial_register(const char* from, const char* proxy, const char* contact,
                                           int expires, osip_message_t** reg) {
  if (reg == nullptr) return OSIP_BADPARAMETER;
  *reg = nullptr;
  if (from == nullptr || proxy == nullptr || expires < 0) return OSIP_BADPARAMETER;
  Stack& s = stack();
  if (!s.initialised) return OSIP_WRONG_STATE;
  osip_message_t* msg = nullptr;
  int err = request_build(&msg, "REGISTER", proxy, from, from, nullptr);
  if (err == OSIP_SUCCESS) err = set_contact(msg, contact);
  // Compared as exact text: the same address written with and without angle brackets makes two
  // registrations.
  auto known = std::find_if(s.registrations.begin(), s.registrations.end(),
                            [&](const auto& reg) { return reg->from == from && reg->proxy == proxy; });
  if (err == OSIP_SUCCESS && known != s.registrations.end()) {
    err = continue_call_id(msg, **known);
    // Must follow continue_call_id, which reads the old last_request. The removal also makes the
    // iterator invalid.
    if (err == OSIP_SUCCESS) eXosip_register_remove((*known)->rid);
  }
  if (err != OSIP_SUCCESS) {
    osip_message_free(msg);
    return err;
  }
  set_expires(msg, expires);
  auto registration = std::make_unique<Registration>();
  registration->rid = s.next_rid++;
  registration->from = from;
  registration->proxy = proxy;
  registration->expires = expires;
  // Until the first REGISTER is sent, the next CSeq follows the one built here.
  if (osip_message_clone(msg, &registration->last_request) != 0) {
    osip_message_free(msg);
    return OSIP_NOMEM;
  }
  const int rid = registration->rid;
  s.registrations.push_back(std::move(registration));
  *reg = msg;
  return rid;
}

int eXosip_register_build_register(int rid, int expires, osip_message_t** reg) {
  if (reg == nullptr) return OSIP_BADPARAMETER;
  *reg = nullptr;
  Registration* registration = registration_find(rid);
  if (registration == nullptr || expires < 0) return OSIP_NOTFOUND;
  if (registration->pending_tid != 0 && transaction_running(registration->pending_tid)) return OSIP_WRONG_STATE;
  osip_message_t* msg = nullptr;
  int err = request_copy_for_retry(registration->last_request, &msg);
  if (err != OSIP_SUCCESS) return err;
  set_expires(msg, expires);
  *reg = msg;
  return OSIP_SUCCESS;
}

// A message passed in is consumed even when the rid is unknown. Without one, a REGISTER with the
// stored interval is built.
int eXosip_register_send_register(int rid, osip_message_t* reg) {
  Registration* registration = registration_find(rid);
  if (registration == nullptr) {
    osip_message_free(reg);
    return OSIP_NOTFOUND;
  }
  if (reg == nullptr) {
    int err = eXosip_register_build_register(rid, registration->expires, &reg);
    if (err != OSIP_SUCCESS) return err;
  }
  return registration_send(registration, reg);
}

// Forgets the entry locally and sends nothing. To end the binding at the registrar, a REGISTER
// with expires 0 has to go out first.
int eXosip_register_remove(int rid) {
  auto* slot = find_slot(rid);
  if (slot == nullptr) return OSIP_NOTFOUND;
  if ((*slot)->last_request != nullptr) osip_message_free((*slot)->last_request);
  auto& list = stack().registrations;
  list.erase(std::find(list.begin(), list.end(), *slot));
  return OSIP_SUCCESS;
}

}  // extern "C"
