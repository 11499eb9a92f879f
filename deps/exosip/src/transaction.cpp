// Transactions: lookup by id, owners, starting client transactions, answering server ones,
// and libosip2's callbacks turned into the layer's handling and events.
#include <algorithm>
#include <initializer_list>

#include "exosip_internal.h"

namespace exosip {
namespace {

// Gives the four transaction lists numbers from 0 to 3, so that counting and freeing can loop over
// them; the default branch serves index 3.
osip_list_t* transaction_lists(osip_t* osip, int index) {
  switch (index) {
    case 0: return &osip->osip_ict_transactions;
    case 1: return &osip->osip_ist_transactions;
    case 2: return &osip->osip_nict_transactions;
    default: return &osip->osip_nist_transactions;
  }
}

int send_through_transport(osip_transaction_t* tr, osip_message_t* sip, char* host, int port,
                           int out_socket) {
  return eXtl_udp.tl_send_message(tr, sip, host, port, out_socket);
}

// Answers received again were reported the first time, so they stop here. Owners other than
// registrations and messages, subscriptions among them, go on to the dialog layer.
void on_client_answer(int type, osip_transaction_t* tr, osip_message_t* answer) {
  if (type == OSIP_NICT_STATUS_2XX_RECEIVED_AGAIN || type == OSIP_NICT_STATUS_3456XX_RECEIVED_AGAIN) {
    return;
  }
  switch (transaction_owner(tr)) {
    case Owner::registration: registration_on_answer(tr, answer); return;
    case Owner::message:
      event_queue_push(event_for_answer(message_event_for_status(answer->status_code), tr, answer));
      return;
    default: dialogs_on_client_answer(tr, answer); return;
  }
}

// Shared by timeouts and transport errors, which therefore look the same to the owner. A message
// without an answer gives a REQUESTFAILURE event that has no response.
void on_client_failure(osip_transaction_t* tr) {
  switch (transaction_owner(tr)) {
    case Owner::registration: registration_on_timeout(tr); return;
    case Owner::message:
      event_queue_push(event_new(EXOSIP_MESSAGE_REQUESTFAILURE, tr));
      return;
    default: dialogs_on_client_failure(tr); return;
  }
}

void on_nict_timeout(int, osip_transaction_t* tr, osip_message_t*) {
  EXOSIP_TRACE(OSIP_INFO1, "eXosip: transaction %i timed out\n", tr->transactionid);
  on_client_failure(tr);
}

void on_server_request(int, osip_transaction_t* tr, osip_message_t* request) {
  incoming_new_request(tr, request);
}

// Only noted here: libosip2 is still executing the transaction when it calls this, and
// transactions_execute_marked reads its queue again afterwards. transactions_free_finished does
// the freeing.
void on_kill(int, osip_transaction_t* tr) { stack().finished.push_back(tr); }

void on_transport_error(int type, osip_transaction_t* tr, int error) {
  EXOSIP_TRACE(OSIP_WARNING, "eXosip: transport error %i on transaction %i\n", error,
               tr->transactionid);
  // Errors on server transactions are only traced, as no request of ours is waiting for a result.
  if (type == OSIP_NICT_TRANSPORT_ERROR || type == OSIP_ICT_TRANSPORT_ERROR) on_client_failure(tr);
}

}  // namespace

// The owner and its id are stored as integers in the two reserved pointers of the transaction;
// nothing is allocated and they never point anywhere.
void transaction_set_owner(osip_transaction_t* tr, Owner owner, int id) {
  osip_transaction_set_reserved1(tr, reinterpret_cast<void*>(static_cast<intptr_t>(owner)));
  osip_transaction_set_reserved2(tr, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
}

Owner transaction_owner(const osip_transaction_t* tr) {
  return static_cast<Owner>(reinterpret_cast<intptr_t>(tr->reserved1));
}

int transaction_owner_id(const osip_transaction_t* tr) {
  return static_cast<int>(reinterpret_cast<intptr_t>(tr->reserved2));
}

namespace {

// Works out the time left on libosip2's clock and adds it to now_ms, so the two clocks need not
// share an origin. Returns 0 if every timer is stopped.
int64_t earliest_ms(std::initializer_list<const timeval*> timers) {
  timeval now{};
  osip_gettimeofday(&now, nullptr);
  int64_t earliest = 0;
  for (const timeval* timer : timers) {
    if (timer->tv_sec == -1) continue;
    // The microsecond part may be negative: from 10.9 s to 12.4 s is 2 * 1000 - 500 = 1500 ms.
    const int64_t in_ms = int64_t(timer->tv_sec - now.tv_sec) * 1000 + (timer->tv_usec - now.tv_usec) / 1000;
    // An overdue timer counts as 1 ms, because 0 stands for "none found yet".
    if (earliest == 0 || in_ms < earliest) earliest = std::max<int64_t>(in_ms, 1);
  }
  return earliest == 0 ? 0 : now_ms() + earliest;
}

}  // namespace

// libosip2 keeps the instant each timer expires (tv_sec -1 while it is stopped).
int64_t transaction_next_timer_ms(const osip_transaction_t* tr) {
  // A transaction has the context of its own kind only, so the first one found decides which
  // timers count.
  if (const osip_ict_t* ict = tr->ict_context) {
    return earliest_ms({&ict->timer_a_start, &ict->timer_b_start, &ict->timer_d_start});
  }
  if (const osip_nict_t* nict = tr->nict_context) {
    return earliest_ms({&nict->timer_e_start, &nict->timer_f_start, &nict->timer_k_start});
  }
  if (const osip_ist_t* ist = tr->ist_context) {
    return earliest_ms({&ist->timer_g_start, &ist->timer_h_start, &ist->timer_i_start});
  }
  if (const osip_nist_t* nist = tr->nist_context) return earliest_ms({&nist->timer_j_start});
  return 0;
}

// Includes completed transactions that libosip2 keeps until their last timer, so these also count
// towards kMaxTransactions.
size_t transactions_count() {
  osip_t* osip = stack().osip;
  if (osip == nullptr) return 0;
  size_t count = 0;
  for (int index = 0; index < 4; ++index) count += size_t(osip_list_size(transaction_lists(osip, index)));
  return count;
}

// Takes over the request: it is freed on each failure here, and after a successful start it
// belongs to the transaction. Returns the positive transaction id or a negative error, and only
// queues the sending.
int transaction_start_client(osip_message_t* request, Owner owner, int id) {
  Stack& s = stack();
  if (request == nullptr) return OSIP_BADPARAMETER;
  if (!s.initialised || udp_tl_get_socket() < 0 || transactions_count() >= kMaxTransactions) {
    osip_message_free(request);
    return OSIP_WRONG_STATE;
  }
  osip_transaction_t* tr = nullptr;
  const osip_fsm_type_t kind = MSG_IS_INVITE(request) ? ICT : NICT;
  int err = transaction_list_init(&tr, kind, request);
  if (err != OSIP_SUCCESS) {
    osip_message_free(request);
    return err;
  }
  // Set before the request is queued, because the callbacks find whom to tell through the owner.
  transaction_set_owner(tr, owner, id);
  osip_transaction_set_out_socket(tr, udp_tl_get_socket());
  transaction_index_add(tr, request, false);
  transaction_queue_event(tr, osip_new_outgoing_sipmessage(request));
  stack_wake_worker();
  return tr->transactionid;
}

// Takes over the answer even when it fails. OSIP_NOTFOUND means that the transaction is gone,
// OSIP_WRONG_STATE that it exists but can no longer be answered or that no answer was given.
int transaction_send_answer(int tid, osip_message_t* answer) {
  osip_transaction_t* tr = transaction_find(tid);
  // PRE states: answered from within the callback that reports the request.
  const bool answerable = tr != nullptr && (tr->state == NIST_PRE_TRYING || tr->state == NIST_TRYING ||
                                            tr->state == NIST_PROCEEDING || tr->state == IST_PRE_PROCEEDING ||
                                            tr->state == IST_PROCEEDING);
  if (answer == nullptr || !answerable) {
    osip_message_free(answer);
    return tr == nullptr ? OSIP_NOTFOUND : OSIP_WRONG_STATE;
  }
  transaction_queue_event(tr, osip_new_outgoing_sipmessage(answer));
  stack_wake_worker();
  return OSIP_SUCCESS;
}

// Marking goes with queueing: transactions_execute_marked visits only marked transactions. One
// marked twice does no harm, as the second visit finds its queue empty.
void transaction_queue_event(osip_transaction_t* tr, osip_event_t* evt) {
  evt->transactionid = tr->transactionid;
  osip_transaction_add_event(tr, evt);
  stack().marked.push_back(tr);
}

void transactions_execute_marked() {
  Stack& s = stack();
  // Callbacks run here may mark more transactions; they are run in the same call.
  for (size_t i = 0; i < s.marked.size(); ++i) {
    osip_transaction_t* tr = s.marked[i];
    while (auto* evt = static_cast<osip_event_t*>(osip_fifo_tryget(tr->transactionff))) {
      osip_transaction_execute(tr, evt);
    }
    // A timer it started may be due before the ones the worker knows of.
    const int64_t due = transaction_next_timer_ms(tr);
    if (due > 0 && s.next_timer_ms > due) s.next_timer_ms = due;
  }
  s.marked.clear();
}

// On success the event belongs to the transaction's queue; on nullptr it stays with the caller. An
// ACK opens no transaction, since it is never answered.
osip_transaction_t* transaction_create_server(osip_event_t* evt, int socket) {
  if (evt->sip == nullptr || MSG_IS_ACK(evt->sip)) return nullptr;
  osip_transaction_t* tr = nullptr;
  if (transaction_list_init(&tr, MSG_IS_INVITE(evt->sip) ? IST : NIST, evt->sip) != OSIP_SUCCESS) return nullptr;
  osip_transaction_set_in_socket(tr, socket);
  osip_transaction_set_out_socket(tr, socket);
  transaction_index_add(tr, evt->sip, true);
  transaction_queue_event(tr, evt);
  return tr;
}

// True means that the event was handed to a transaction; on false the caller still has it.
bool transaction_match_incoming(osip_event_t* evt) {
  Stack& s = stack();
  const TransactionMatch match = transaction_index_find(evt->sip);
  if (match.tr != nullptr) {
    transaction_queue_event(match.tr, evt);
    return true;
  }
  // The message had a usable key and the index knows no such transaction, so libosip2's walk
  // through its lists is spared.
  if (match.indexed) return false;
  if (osip_find_transaction_and_add_event(s.osip, evt) != 0) return false;
  // libosip2 queued the event itself without marking the transaction, so a pass over the marked
  // ones would miss it.
  s.full_pass_needed = true;
  return true;
}

void transactions_install_callbacks(osip_t* osip) {
  osip_set_cb_send_message(osip, send_through_transport);
  // This loop and the one for requests rely on libosip2 numbering these callback types
  // consecutively.
  for (int type = OSIP_NICT_STATUS_1XX_RECEIVED; type <= OSIP_NICT_STATUS_3456XX_RECEIVED_AGAIN; ++type) {
    osip_set_message_callback(osip, type, on_client_answer);
  }
  osip_set_message_callback(osip, OSIP_NICT_STATUS_TIMEOUT, on_nict_timeout);
  for (int type = OSIP_NIST_REGISTER_RECEIVED; type <= OSIP_NIST_UNKNOWN_REQUEST_RECEIVED; ++type) {
    osip_set_message_callback(osip, type, on_server_request);
  }
  osip_set_message_callback(osip, OSIP_IST_INVITE_RECEIVED, on_server_request);
  dialogs_install_callbacks(osip);
  for (int type = 0; type < OSIP_KILL_CALLBACK_COUNT; ++type) {
    osip_set_kill_transaction_callback(osip, type, on_kill);
  }
  for (int type = 0; type < OSIP_TRANSPORT_ERROR_CALLBACK_COUNT; ++type) {
    osip_set_transport_error_callback(osip, type, on_transport_error);
  }
}

// Must run outside transaction execution. Whatever refers to a transaction is released first,
// while its id can still be read; transaction_list_free then unlinks and frees them and empties
// the list.
void transactions_free_finished() {
  Stack& s = stack();
  for (osip_transaction_t* tr : s.finished) {
    for (auto& reg : s.registrations) {
      // A registration must not keep waiting on the id of a transaction that no longer exists.
      if (reg->pending_tid == tr->transactionid) reg->pending_tid = 0;
    }
    transaction_index_remove(tr);
    server_answer_free(tr);
  }
  transaction_list_free(s.finished);
}

void transactions_free_all() {
  Stack& s = stack();
  s.finished.clear();  // still listed below
  // These vectors and the index hold bare pointers, so they are emptied before the transactions
  // behind them are freed.
  s.marked.clear();
  transaction_index_clear();
  if (s.osip == nullptr) return;
  for (int index = 0; index < 4; ++index) {
    osip_list_t* list = transaction_lists(s.osip, index);
    // Always takes the head: osip_transaction_free removes the transaction from its list, which is
    // what ends the loop.
    while (!osip_list_eol(list, 0)) {
      auto* tr = static_cast<osip_transaction_t*>(osip_list_get(list, 0));
      server_answer_free(tr);
      osip_transaction_free(tr);
    }
  }
}

}  // namespace exosip
