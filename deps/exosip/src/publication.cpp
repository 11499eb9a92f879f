// PUBLISH (RFC 3903): the SIP-ETag kept per target, refreshes without body before expiry, and
// publishing afresh (full body, no SIP-If-Match) after a 412. Answers reach the caller as
// EXOSIP_MESSAGE_* events; those of the stack's own refreshes only when they fail.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "publication.h"

namespace exosip {
namespace {

// Limits the retries after 401, 407 and 423. A success or a new eXosip_publish sets the count back
// to 0.
constexpr int kMaxRetries = 5;

// Owns full and last, so copying is ruled out: two copies would free the same messages.
struct Publication {
  Publication() = default;
  Publication(const Publication&) = delete;
  Publication& operator=(const Publication&) = delete;
  ~Publication() {
    osip_message_free(full);
    osip_message_free(last);
  }

  int id = 0;
  std::string target;
  // Empty until the server gives one, and again after a 412 or forget.
  std::string etag;
  osip_message_t* full = nullptr;  // the last PUBLISH with a body
  osip_message_t* last = nullptr;  // the last PUBLISH sent
  // What the last PUBLISH asked for; after a success, what the server granted.
  int expires = 0;
  // Zero means that no refresh is planned.
  int64_t refresh_at_ms = 0;
  // The latest transaction started; publications_run_due sends nothing while it is pending.
  int pending_tid = 0;
  int quiet_tid = 0;  // a refresh of the stack's own: only its failures are reported
  // Set by a 412 and cleared when publications_run_due publishes the full body again.
  bool republish = false;
  int retries = 0;
};

// Starts at 1; the id travels as the transaction's owner id and leads answers back to the entry.
int next_publication_id = 1;

std::vector<std::unique_ptr<Publication>>& publications() {
  static std::vector<std::unique_ptr<Publication>> list;
  return list;
}

Publication* find_by_id(int id) {
  for (auto& pub : publications()) {
    if (pub->id == id) return pub.get();
  }
  return nullptr;
}

// Serves publication_default_action, whose event names no publication. The Call-ID of the last
// PUBLISH sent is compared.
Publication* find_by_call_id(const osip_message_t* request) {
  for (auto& pub : publications()) {
    if (same_call_id(pub->last, request)) return pub.get();
  }
  return nullptr;
}

// Each PUBLISH goes through here, so pending_tid, quiet_tid and expires describe the same request.
// If the start fails, these three stay unchanged and the negative code is returned.
int send(Publication& pub, osip_message_t* request, bool reported) {
  // Only a request with a body renews full, so refreshes, which have none, leave the last complete
  // document for publish_afresh. It is cloned before the transaction takes the request.
  if (!osip_list_eol(&request->bodies, 0)) {
    osip_message_free(pub.full);
    osip_message_clone(request, &pub.full);
  }
  const int tid = transaction_start_keeping_copy(request, Owner::publication, pub.id, &pub.last);
  if (tid < 0) return tid;
  pub.expires = expires_of(pub.last, 3600);
  pub.pending_tid = tid;
  pub.quiet_tid = reported ? 0 : tid;
  return tid;
}

// A new PUBLISH from the last one: next CSeq, fresh branch, no credentials.
osip_message_t* next_publish(Publication& pub, const osip_message_t* model) {
  // The CSeq continues from the last PUBLISH sent, even when the model is older. If the full one
  // had CSeq 1 and two refreshes took 2 and 3, publishing afresh uses 4.
  osip_message_t* next = nullptr;
  if (request_copy_for_retry(model, &next) != OSIP_SUCCESS) return nullptr;
  cseq_set_number(next, cseq_number(pub.last) + 1);
  return next;
}

// Extends the server's entry without sending the document: the body goes, and SIP-If-Match names
// the entry. It asks for the duration last granted, and a success is not reported.
void refresh(Publication& pub) {
  osip_message_t* next = next_publish(pub, pub.last);
  if (next == nullptr) return;
  body_remove(next);
  header_replace(next, "SIP-If-Match", pub.etag.c_str());
  header_replace(next, "Expires", std::to_string(pub.expires).c_str());
  send(pub, next, false);
}

// Does nothing if no PUBLISH with a body was ever sent. SIP-If-Match is removed because the full
// request may carry a tag the server no longer knows.
void publish_afresh(Publication& pub) {
  if (pub.full == nullptr) return;
  osip_message_t* next = next_publish(pub, pub.full);
  if (next == nullptr) return;
  header_remove(next, "SIP-If-Match");
  send(pub, next, true);
}

// Keeps the entry and its messages. The next eXosip_publish to the same target goes out without
// SIP-If-Match and is a first publication for the server.
void forget(Publication& pub) {
  pub.etag.clear();
  pub.refresh_at_ms = 0;
}

// An answer without SIP-ETag leaves the old tag, and one without Expires counts as granting what
// was asked. Asking 3600 and getting 1800 plans the refresh from 1800, and that refresh asks for
// 1800.
void on_success(Publication& pub, osip_message_t* answer) {
  pub.retries = 0;
  const std::string etag = header_value(answer, "SIP-ETag");
  if (!etag.empty()) pub.etag = etag;
  const int granted = expires_of(answer, pub.expires);
  // Zero on either side ends the publication: the caller asked for its removal, or the server
  // grants no time.
  if (pub.expires == 0 || granted == 0) {
    forget(pub);  // removed
    return;
  }
  pub.expires = granted;
  pub.refresh_at_ms = now_ms() + refresh_delay_ms(granted);
}

// Used for the stack's own refreshes. The retry is sent as unreported too, so a success stays
// quiet. False lets the challenge be reported instead.
bool retried_with_credentials(Publication& pub, osip_message_t* answer) {
  if (pub.retries >= kMaxRetries) return false;
  osip_message_t* retry = request_with_credentials(nullptr, pub.last, answer);
  if (retry == nullptr) return false;
  ++pub.retries;
  return send(pub, retry, false) > 0;
}

// Without an answer there is no status to choose from, so a time-out is reported as a request
// failure.
void report(osip_transaction_t* tr, osip_message_t* answer) {
  const eXosip_event_type_t type =
      answer ? message_event_for_status(answer->status_code) : EXOSIP_MESSAGE_REQUESTFAILURE;
  event_queue_push(event_for_answer(type, tr, answer));
}

}  // namespace

// Failures are reported even for quiet refreshes, unless a retry with credentials has started. An
// answer whose publication is gone is still reported.
void publication_on_answer(osip_transaction_t* tr, osip_message_t* answer) {
  Publication* pub = find_by_id(transaction_owner_id(tr));
  if (pub == nullptr) {
    report(tr, answer);
    return;
  }
  const bool quiet = tr->transactionid == pub->quiet_tid;
  const int status = answer ? answer->status_code : 0;
  if (answer == nullptr || status >= 300) {
    if (status == 412) {
      // RFC 3903 6: the server lost our entity; publish it again in full.
      pub->etag.clear();
      // Only marked here; publications_run_due sends it once this transaction is no longer
      // pending.
      pub->republish = true;
    } else if (quiet && (status == 401 || status == 407) && retried_with_credentials(*pub, answer)) {
      // A retry is under way, so the caller hears only of its outcome if that fails.
      return;
    } else if (status != 401 && status != 407 && status != 423) {
      // After 401, 407 or 423 the tag is kept, because publication_default_action can still repeat
      // the request. Other failures and time-outs stop the refreshes.
      forget(*pub);
    }
    report(tr, answer);
    return;
  }
  // A provisional answer changes nothing in the publication.
  if (status >= 200) on_success(*pub, answer);
  if (!quiet) report(tr, answer);
}

// Acts on a failure that was reported: a 412 leads to publishing afresh, and 401, 407 or 423 to a
// repeat adjusted to the answer. Other statuses, or too many retries, give OSIP_UNDEFINED_ERROR.
int publication_default_action(eXosip_event_t* je) {
  Publication* pub = find_by_call_id(je->request);
  if (pub == nullptr || je->response == nullptr) return OSIP_NOTFOUND;
  const int status = je->response->status_code;
  if (status == 412) {
    pub->republish = true;
    publications_run_due();
    return OSIP_SUCCESS;
  }
  if ((status != 401 && status != 407 && status != 423) || pub->retries >= kMaxRetries) return OSIP_UNDEFINED_ERROR;
  osip_message_t* retry = next_publish(*pub, pub->last);
  if (retry == nullptr) return OSIP_NOMEM;
  const int err = request_adjust_to_answer(retry, je->response);
  if (err != OSIP_SUCCESS) {
    osip_message_free(retry);
    return err;
  }
  ++pub->retries;
  // Reported, because the caller asked for this attempt.
  const int tid = send(*pub, retry, true);
  return tid > 0 ? OSIP_SUCCESS : tid;
}

// Sends at most one PUBLISH for each publication in a pass, and none while the last one is
// pending, so requests for one entry do not overtake each other.
void publications_run_due() {
  const int64_t now = now_ms();
  for (auto& each : publications()) {
    Publication& pub = *each;
    if (client_transaction_pending(pub.pending_tid)) continue;
    // Comes before the refresh, which would name an entry the server has lost.
    if (pub.republish) {
      pub.republish = false;
      publish_afresh(pub);
    } else if (pub.refresh_at_ms > 0 && now >= pub.refresh_at_ms) {
      // Cleared first, so later passes do not repeat the refresh; on_success plans the next one.
      pub.refresh_at_ms = 0;
      refresh(pub);
    }
  }
}

// The earliest planned refresh, or 0 when there is none.
int64_t publications_next_due_ms() {
  int64_t due = 0;
  for (auto& pub : publications()) {
    if (pub->refresh_at_ms > 0 && (due == 0 || pub->refresh_at_ms < due)) due = pub->refresh_at_ms;
  }
  return due;
}

void publications_free_all() { publications().clear(); }

}  // namespace exosip

using namespace exosip;

extern "C" {

int eXosip_build_publish(osip_message_t** message, const char* to, const char* from, const char* route,
                         const char* event, const char* expires, const char* ctype, const char* body) {
  if (message == nullptr) return OSIP_BADPARAMETER;
  *message = nullptr;
  if (!stack().initialised) return OSIP_WRONG_STATE;
  // A line break in event or ctype would end the header early. expires must be digits only: "3600"
  // passes, "" and "1h" do not. A body needs a content type.
  if (event == nullptr || event[0] == '\0' || strpbrk(event, "\r\n") != nullptr || expires == nullptr ||
      expires[0] == '\0' || !std::all_of(expires, expires + strlen(expires), [](char c) { return isdigit((unsigned char)c); }) ||
      (body != nullptr && (ctype == nullptr || strpbrk(ctype, "\r\n") != nullptr))) {
    return OSIP_BADPARAMETER;
  }
  int err = request_build(message, "PUBLISH", nullptr, to, from, route);
  if (err != OSIP_SUCCESS) return err;
  osip_message_set_header(*message, "Event", event);
  osip_message_set_expires(*message, expires);
  if (body != nullptr) {
    osip_message_set_body(*message, body, strlen(body));
    osip_message_set_content_type(*message, ctype);
  }
  return OSIP_SUCCESS;
}

// Takes the message over and frees it when an argument is refused. The target is compared as exact
// text, so two spellings of one address make two publications.
int eXosip_publish(osip_message_t* message, const char* to) {
  if (message == nullptr || to == nullptr || !MSG_IS_PUBLISH(message)) {
    osip_message_free(message);
    return OSIP_BADPARAMETER;
  }
  Publication* pub = nullptr;
  for (auto& each : publications()) {
    if (each->target == to) pub = each.get();
  }
  if (pub == nullptr) {
    publications().push_back(std::make_unique<Publication>());
    pub = publications().back().get();
    pub->id = next_publication_id++;
    pub->target = to;
  }
  // With a tag known, this PUBLISH changes the server's entry; without one it creates a new entry.
  if (!pub->etag.empty()) header_replace(message, "SIP-If-Match", pub->etag.c_str());
  // A request from the caller starts with the full number of retries.
  pub->retries = 0;
  const int tid = send(*pub, message, true);
  return tid > 0 ? OSIP_SUCCESS : tid;
}

}  // extern "C"
