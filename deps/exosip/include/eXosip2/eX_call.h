#ifndef EXOSIP2_EX_CALL_H
#define EXOSIP2_EX_CALL_H
/* INVITE dialogs. A call (cid) holds one or more dialogs (did); every answer is built on the
 * transaction (tid) of the request it answers. All calls hold the stack lock.
 *
 * Events of a call we place: PROCEEDING (100), RINGING (other 1xx), ANSWERED (2xx, which the
 * caller ACKs), or REDIRECTED / REQUESTFAILURE / SERVERFAILURE / GLOBALFAILURE / NOANSWER;
 * after a terminate before the final answer none of these follow (a crossing 2xx is ACKed and
 * ended with a BYE by the stack). Events of a call we receive: INVITE, ACK (of our 2xx; no ACK
 * within 32 s: TIMEOUT, and the stack sends BYE), CANCELLED (the stack answered 487 and 200).
 * Within a dialog: REINVITE and MESSAGE_NEW wait for the caller's answer; CLOSED is a BYE the
 * stack answered 200; MESSAGE_ANSWERED ... MESSAGE_GLOBALFAILURE answer our requests.
 * RELEASED comes last, once no transaction or dialog of the call is left. */
#include <stddef.h>
#include <sys/time.h> /* osip2 headers use time_t and struct timeval without including them */
#include <time.h>

#include <osipparser2/osip_message.h>

#ifdef __cplusplus
extern "C" {
#endif

int eXosip_call_build_initial_invite(osip_message_t **invite, const char *to, const char *from,
                                     const char *route, const char *subject);
/* Sends the INVITE (taken over); returns the call id (> 0) or a negative error. */
int eXosip_call_send_initial_invite(osip_message_t *invite);

int eXosip_call_set_reference(int id, void *reference);
void *eXosip_call_get_reference(int cid);

/* Answers to an incoming INVITE, re-INVITE or in-dialog request: 1xx with or without SDP, 2xx
 * retransmitted until the ACK, 3xx-6xx. send_answer with NULL builds a plain one. */
int eXosip_call_build_answer(int tid, int status, osip_message_t **answer);
int eXosip_call_send_answer(int tid, int status, osip_message_t *answer);

int eXosip_call_build_ack(int did, osip_message_t **ack);
int eXosip_call_send_ack(int did, osip_message_t *ack);

/* Requests within dialog did: re-INVITE, MESSAGE, OPTIONS, INFO, REFER, NOTIFY, UPDATE... */
int eXosip_call_build_request(int did, const char *method, osip_message_t **request);
int eXosip_call_build_info(int did, osip_message_t **request);
int eXosip_call_build_options(int did, osip_message_t **request);
int eXosip_call_build_update(int did, osip_message_t **request);
int eXosip_call_build_refer(int did, const char *refer_to, osip_message_t **request);
/* NOTIFY of the implicit subscription of a REFER; subscription_status is EXOSIP_SUBCRSTATE_*. */
int eXosip_call_build_notify(int did, int subscription_status, osip_message_t **request);
/* Sends request (taken over); returns its transaction id (> 0) or a negative error. */
int eXosip_call_send_request(int did, osip_message_t *request);

/* Ends the call: CANCEL before a final answer, BYE after it, 603 to an incoming call not yet
 * answered. did may be 0 (all dialogs of cid). */
int eXosip_call_terminate(int cid, int did);

/* Requests of ours in calls (INVITE, re-INVITE, BYE, CANCEL...) still waiting for their final
 * answer. A host that ends the stack right after hanging up waits until none is left, or the
 * BYE's retransmissions end with the process. */
int eXosip_call_count_pending_requests(void);

/* The cid of the call a Replaces header value names, or a negative error. */
int eXosip_call_find_by_replaces(char *replaces_str);
/* The Refer-To of the REFER received on dialog did. */
int eXosip_call_get_referto(int did, char *refer_to, size_t refer_to_len);

#ifdef __cplusplus
}
#endif

#endif
