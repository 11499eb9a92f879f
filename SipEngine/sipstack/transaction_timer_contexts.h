#pragma once
// Our timer contexts of libosip2's four transaction kinds. libosip2 calls these by name when it
// creates, runs and frees a transaction; the definitions in the executable take the place of the
// library's own (see CMakeLists.txt), so unanswered requests and lost ACKs end after 10 s rather
// than 32 s. The state machines using the timers stay libosip2's.
//
// Lengths in ms, for unreliable (UDP) / reliable (TCP, TLS, SCTP) transports:
//   ICT  A 500/500 (started), B 10000 (started), D 10000/0
//   IST  G 500/inactive, H 10000, I 5000/0
//   NICT E 500/500, F 10000 (started), K 5000/0
//   NIST J 10000/0
#include <time.h>  // osip2/osip_time.h needs time_t first

#include <osip2/osip.h>

namespace sipstack {

inline constexpr int kTimerT1 = 500;
inline constexpr int kTransactionTimeout = 10000;  // B, F, H and J
inline constexpr int kTimerT4 = 5000;

}  // namespace sipstack

extern "C" {

int __osip_ict_init(osip_ict_t** ict, osip_t* osip, osip_message_t* invite);
int __osip_ict_free(osip_ict_t* ict);
int __osip_ist_init(osip_ist_t** ist, osip_t* osip, osip_message_t* invite);
int __osip_ist_free(osip_ist_t* ist);
int __osip_nict_init(osip_nict_t** nict, osip_t* osip, osip_message_t* request);
int __osip_nict_free(osip_nict_t* nict);
int __osip_nist_init(osip_nist_t** nist, osip_t* osip, osip_message_t* request);
int __osip_nist_free(osip_nist_t* nist);

osip_event_t* __osip_ict_need_timer_a_event(osip_ict_t* ict, state_t state, int transactionid);
osip_event_t* __osip_ict_need_timer_b_event(osip_ict_t* ict, state_t state, int transactionid);
osip_event_t* __osip_ict_need_timer_d_event(osip_ict_t* ict, state_t state, int transactionid);
osip_event_t* __osip_ist_need_timer_g_event(osip_ist_t* ist, state_t state, int transactionid);
osip_event_t* __osip_ist_need_timer_h_event(osip_ist_t* ist, state_t state, int transactionid);
osip_event_t* __osip_ist_need_timer_i_event(osip_ist_t* ist, state_t state, int transactionid);
osip_event_t* __osip_nict_need_timer_e_event(osip_nict_t* nict, state_t state, int transactionid);
osip_event_t* __osip_nict_need_timer_f_event(osip_nict_t* nict, state_t state, int transactionid);
osip_event_t* __osip_nict_need_timer_k_event(osip_nict_t* nict, state_t state, int transactionid);
osip_event_t* __osip_nist_need_timer_j_event(osip_nist_t* nist, state_t state, int transactionid);

// Exported by libosip2 but declared only in its private headers.
osip_event_t* __osip_transaction_need_timer_x_event(void* xixt, struct timeval* timer, int cond_state,
                                                    int transactionid, int TIMER_VAL);

}  // extern "C"
