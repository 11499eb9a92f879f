#pragma once
// Internal records of the SIP user-agent layer, shared by its files. Everything here is used
// by the worker thread and by callers holding the stack lock (Stack::mutex) unless a member
// says otherwise.
#include <atomic>
#include <cstdint>
#include <cstring>  // libosip2's MSG_IS_* macros use strcmp
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <osip2/osip_dialog.h>

#include <eXosip2/eXosip.h>
#include <eXosip2/eXtl.h>

namespace exosip {

// Largest SIP datagram the stack accepts; anything longer is logged and dropped.
constexpr size_t kMaxDatagram = 8192;
// Bounds that keep a flood of requests from growing memory without end.
constexpr size_t kMaxQueuedEvents = 4096;
constexpr size_t kMaxTransactions = 16384;
constexpr size_t kMaxAccountInfos = 64;

// A level that is off costs this check only, not the call with its arguments.
#define EXOSIP_TRACE(level, ...)                                                     \
  do {                                                                               \
    if (osip_is_trace_level_activate(level)) {                                       \
      osip_trace(__FILE__, __LINE__, (level), nullptr, __VA_ARGS__);                 \
    }                                                                                \
  } while (0)

int64_t now_ms();  // monotonic

// ---- what a transaction belongs to (kept in its reserved1/reserved2 slots) ----
enum class Owner : intptr_t {
  none = 0,
  registration,  // id: rid
  message,       // out-of-dialog request (MESSAGE, OPTIONS, unknown); id unused
  call,          // id: cid (INVITE dialogs)
  subscription,  // id: sid
  insubscription,// id: nid
  publication,   // id: publication index
  notification,  // NOTIFY of an incoming subscription; id: nid
};
void transaction_set_owner(osip_transaction_t* tr, Owner owner, int id);
Owner transaction_owner(const osip_transaction_t* tr);
int transaction_owner_id(const osip_transaction_t* tr);

// ---- registrations ----
struct Registration {
  int rid = 0;
  std::string from;                         // address of record, as given
  std::string proxy;                        // registrar URI, as given
  int expires = 0;                          // last asked for
  osip_message_t* last_request = nullptr;   // last REGISTER sent, owned
  int pending_tid = 0;                      // transaction still running, 0 when none
  int64_t refresh_at_ms = 0;                // 0: no refresh scheduled
  int min_expires_retry = 0;                // Min-Expires of a 423 to retry with, 0 none
  int challenge_retries = 0;                // automatic resends (401/407, 423) since a success
  sockaddr_storage registrar{};             // keep-alive target, learned when sent
  socklen_t registrar_len = 0;
};
Registration* registration_find(int rid);
void registration_on_answer(osip_transaction_t* tr, osip_message_t* answer);
void registration_on_timeout(osip_transaction_t* tr);
void registrations_run_due();   // refreshes and 423 retries, after the transaction pass
void registrations_free_all();
int64_t registrations_next_due_ms();
void registration_remember_registrar(osip_transaction_t* tr, const sockaddr_storage& dest,
                                     socklen_t len);
int registration_send(Registration* reg, osip_message_t* request);
// A Contact with its own expires=0 in a REGISTER that registers: it removes an old binding
// at the registrar while the others are bound.
bool contact_removes_binding(const osip_message_t* request, const osip_contact_t* contact);

// ---- the stack ----
struct Stack {
  std::recursive_mutex mutex;  // the stack lock
  osip_t* osip = nullptr;
  bool initialised = false;

  std::thread worker;
  std::atomic<bool> worker_stop{false};
  int wake_pipe[2] = {-1, -1};
  std::atomic<bool> wake_pending{false};  // a wake-up byte is written and the worker has not passed since

  std::vector<osip_transaction_t*> finished;  // ended by libosip2, freed after its pass
  std::vector<osip_transaction_t*> marked;    // with queued events, run in the next pass
  bool full_pass_needed = false;              // events queued where only libosip2's walk finds them
  int64_t next_timer_ms = 0;                  // earliest libosip2 timer, 0 when to be computed
  std::vector<std::unique_ptr<Registration>> registrations;
  int next_rid = 1;
  int64_t next_keepalive_ms = 0;
  std::string user_agent = "softphone-exosip/1.0";
  eXosip_tls_ctx_t tls_ctx{};
  bool tls_ctx_set = false;

};
Stack& stack();
void stack_wake_worker();  // from any thread, after queuing work under the lock

// Options are read by the worker without the lock.
struct Options {
  std::atomic<int> keep_alive_ms{0};
  std::atomic<int> learn_port{0};
  std::atomic<int> use_rport{1};
  std::atomic<int> dont_send_101{0};
  std::atomic<int> dscp{26};
  std::atomic<int> ipv6{0};
  std::mutex accounts_mutex;  // guards accounts
  std::vector<eXosip_account_info> accounts;
};
Options& options();
void options_reset();  // the defaults, for a fresh stack
// The learned public address for a proxy host, false when none.
bool account_info_for(const char* proxy_host, std::string* ip, int* port);

void worker_start();
void worker_stop();
void worker_run_pass();  // one pass of timers and transactions (worker thread, under the lock)

// ---- transactions ----
osip_transaction_t* transaction_find(int tid);
// Creates a client transaction for request (taken over) and queues it to be sent. Returns the
// transaction id or a negative error (request freed).
int transaction_start_client(osip_message_t* request, Owner owner, int id);
// Hands answer (taken over) to server transaction tid.
int transaction_send_answer(int tid, osip_message_t* answer);
void transactions_install_callbacks(osip_t* osip);
// libosip2's transaction lists: a new transaction at the head, ended ones removed in one walk.
int transaction_list_init(osip_transaction_t** tr, osip_fsm_type_t type, osip_message_t* request);
void transaction_list_free(std::vector<osip_transaction_t*>& finished);
// Queues evt on tr and marks tr for the next pass.
void transaction_queue_event(osip_transaction_t* tr, osip_event_t* evt);
// Runs the queued events of the transactions marked since the last call, and brings
// Stack::next_timer_ms forward to any timer they started.
void transactions_execute_marked();
// When the earliest running timer of tr expires, in now_ms() terms; 0 when none runs.
int64_t transaction_next_timer_ms(const osip_transaction_t* tr);
// Server transaction for an incoming request (indexed, its event queued); nullptr on failure.
osip_transaction_t* transaction_create_server(osip_event_t* evt, int socket);

// The index of transactions by branch.
struct TransactionMatch {
  osip_transaction_t* tr;  // nullptr: no transaction has this branch
  bool indexed;            // false: the message has no RFC 3261 branch; ask libosip2
};
void transaction_index_add(osip_transaction_t* tr, const osip_message_t* request, bool server_side);
void transaction_index_remove(const osip_transaction_t* tr);
bool transaction_index_has_branch(const osip_transaction_t* tr);  // found by branch, not by libosip2
void transaction_index_clear();
TransactionMatch transaction_index_find(const osip_message_t* msg);
// Finds the transaction of an incoming message and queues evt on it; false when none.
bool transaction_match_incoming(osip_event_t* evt);
void transactions_free_finished();
void transactions_free_all();
size_t transactions_count();

// ---- events ----
eXosip_event_t* event_new(eXosip_event_type_t type, osip_transaction_t* tr);
// The event takes the transaction's request as received. A transaction found by its branch
// keeps its first answer ready in place of the request; one libosip2 matches keeps
// request_copy_for_answers of it. A whole copy is made when either fails.
eXosip_event_t* event_taking_request(eXosip_event_type_t type, osip_transaction_t* tr);
// The answers of an out-of-dialog server transaction: the kept answer for its first, then
// copies of the request or of the last answer sent. Freed with the transaction.
void server_answer_keep(osip_transaction_t* tr, osip_message_t* answer);
int server_answer_build(osip_transaction_t* tr, int status, osip_message_t** answer);
void server_answer_free(osip_transaction_t* tr);
eXosip_event_t* event_for_answer(eXosip_event_type_t type, osip_transaction_t* tr,
                                 osip_message_t* answer);
// Queues the event; false (and the event freed) when the queue is full.
bool event_queue_push(eXosip_event_t* event);
size_t event_queue_size();
void event_queue_clear();
// Event type of an answer of this status to an out-of-dialog request.
eXosip_event_type_t message_event_for_status(int status);

// ---- incoming ----
void incoming_fix_via(osip_message_t* request, const char* host, int port);
void incoming_new_request(osip_transaction_t* tr, osip_message_t* request);
// Stateless answer to a request that gets no transaction (bad or unknown dialog, overload).
void incoming_answer_statelessly(osip_message_t* request, int status, const char* host, int port);

// ---- building messages ----
// The tag parameter of a From or To header, or none.
osip_generic_param_t* header_tag(osip_from_t* header);
std::string random_token(size_t length);  // letters and digits
// request_uri NULL: the URI of to.
int request_build(osip_message_t** out, const char* method, const char* request_uri, const char* to,
                  const char* from, const char* route);
int request_add_local_contact(osip_message_t* request);
int request_add_via(osip_message_t* request);  // our Via with a fresh branch
bool request_method_is_token(const char* method);
// A request within dialog (RFC 3261 12.2.1.1): CSeq + 1 (an ACK keeps the INVITE's), remote
// target and route set; the dialog-request hook sees it once its Call-ID is set.
int _eXosip_build_request_within_dialog(osip_message_t** dest, const char* method, osip_dialog_t* dialog);
int answer_build(osip_message_t** out, const osip_message_t* request, int status);
// Status code, reason and, but for a 100, a To tag when the answer has none yet.
void answer_set_status(osip_message_t* answer, int status);
// Start line, Request-URI, Record-Route and the headers answer_build copies: all a server
// transaction needs of its request once the request itself went to the caller.
int request_copy_for_answers(const osip_message_t* request, osip_message_t** out);
// Copy of request for a new transaction: CSeq + 1, a new top Via (current address, fresh
// branch), no credentials.
int request_copy_for_retry(const osip_message_t* request, osip_message_t** out);
void request_refresh_via(osip_message_t* request);
int local_contact_host(char* buffer, size_t size);
int local_port();

// The text osip_message_to_str gives for sip, printed here when sip is made of plain parts;
// false (text unspecified) when only libosip2 can print it.
bool message_print_plain(const osip_message_t* sip, std::string* text);

// ---- authentication ----
// Adds Authorization / Proxy-Authorization answering every challenge of answer to request,
// with credentials from the authentication list. 0 when at least one was added.
// With saved, its credentials are used in place of the list.
struct SavedCredentials;
int auth_answer_challenge(osip_message_t* request, const osip_message_t* answer,
                          const SavedCredentials* saved = nullptr);
std::shared_ptr<SavedCredentials> auth_save_credentials();
void auth_clear_all();

// ---- hooks ----
void hooks_call_dialog_request(osip_message_t* request);
void hooks_call_incoming_message(osip_message_t* message);

// ---- parts the INVITE dialogs, subscriptions and publications fill ----
// Each returns 0 when it took the request (and its transaction), else a negative error.
int call_on_new_invite(osip_transaction_t* tr, osip_message_t* invite);
int call_on_request_in_dialog(osip_transaction_t* tr, osip_message_t* request);
int call_on_ack(osip_message_t* ack, const char* host, int port);
int call_on_cancel(osip_transaction_t* tr, osip_message_t* cancel);
int call_on_stray_answer(osip_message_t* answer);
int subscription_on_new_request(osip_transaction_t* tr, osip_message_t* request);
// Going down: every incoming call still without a final answer gets 503.
void calls_refuse_unanswered();
void calls_free_all();
void subscriptions_free_all();
void publications_free_all();
void dialogs_run_due();
// The transactions they own: INVITE client callbacks, answers and time-outs of their
// non-INVITE client transactions, their events' default actions, their next timer.
void dialogs_install_callbacks(osip_t* osip);
void dialogs_on_client_answer(osip_transaction_t* tr, osip_message_t* answer);
void dialogs_on_client_failure(osip_transaction_t* tr);
bool dialogs_owns_event(const eXosip_event_t* je);
int dialogs_default_action(eXosip_event_t* je);
int64_t dialogs_next_due_ms();  // 0 when nothing is due

}  // namespace exosip
