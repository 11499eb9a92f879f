#ifndef EXOSIP2_EX_SUBSCRIBE_H
#define EXOSIP2_EX_SUBSCRIBE_H
/* Subscriptions we send (sid) and those we receive (nid), each with its dialog (did). The stack
 * refreshes outgoing subscriptions before they expire (eXosip_automatic_refresh). All calls
 * hold the stack lock.
 *
 * Ours: ANSWERED (first 2xx), UPDATE (2xx of a refresh), NOTIFY (answered 200 by the stack;
 * ss_status and ss_reason from its Subscription-State), CLOSED (expired unrefreshed, or 481 to
 * a refresh), and the failures. Theirs: IN_SUBSCRIPTION_NEW for a new SUBSCRIBE and for each
 * one within it (an un-SUBSCRIBE is answered 200 and notified terminated by the stack), and
 * IN_SUBSCRIPTION_RELEASED when it expires or the subscriber is gone. */
#include <sys/time.h> /* osip2 headers use time_t and struct timeval without including them */
#include <time.h>

#include <osipparser2/osip_message.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Subscription-State values of a NOTIFY */
#define EXOSIP_SUBCRSTATE_UNKNOWN 0
#define EXOSIP_SUBCRSTATE_PENDING 1
#define EXOSIP_SUBCRSTATE_ACTIVE 2
#define EXOSIP_SUBCRSTATE_TERMINATED 3

/* reasons of a terminated subscription */
#define DEACTIVATED 0
#define PROBATION 1
#define REJECTED 2
#define TIMEOUT 3
#define GIVEUP 4
#define NORESOURCE 5

int eXosip_subscribe_build_initial_request(osip_message_t **subscribe, const char *to,
                                           const char *from, const char *route, const char *event,
                                           int expires);
/* Sends the SUBSCRIBE (taken over); returns the subscription id (> 0) or a negative error. */
int eXosip_subscribe_send_initial_request(osip_message_t *subscribe);
int eXosip_subscribe_build_refresh_request(int did, osip_message_t **sub);
int eXosip_subscribe_send_refresh_request(int did, osip_message_t *sub);
int eXosip_subscribe_remove(int did);

int eXosip_insubscription_build_answer(int tid, int status, osip_message_t **answer);
int eXosip_insubscription_send_answer(int tid, int status, osip_message_t *answer);
int eXosip_insubscription_build_notify(int did, int subscription_status, int subscription_reason,
                                       osip_message_t **request);
int eXosip_insubscription_build_request(int did, const char *method, osip_message_t **request);
int eXosip_insubscription_send_request(int did, osip_message_t *request);
int eXosip_insubscription_remove(int did);

#ifdef __cplusplus
}
#endif

#endif
