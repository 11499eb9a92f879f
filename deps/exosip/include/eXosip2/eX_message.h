#ifndef EXOSIP2_EX_MESSAGE_H
#define EXOSIP2_EX_MESSAGE_H
/* Requests outside any dialog: MESSAGE, OPTIONS, and answers to incoming ones. Incoming
 * requests outside a dialog arrive as EXOSIP_MESSAGE_NEW and wait for the caller's answer (tid
 * of the event). Answers to ours arrive as EXOSIP_MESSAGE_PROCEEDING ... _GLOBALFAILURE; a
 * request without answer ends in EXOSIP_MESSAGE_REQUESTFAILURE with no response. All calls
 * hold the stack lock. */
#include <sys/time.h> /* osip2 headers use time_t and struct timeval without including them */
#include <time.h>

#include <osipparser2/osip_message.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Builds a request of any method; route may be NULL or a URI (the "lr" parameter is added). */
int eXosip_message_build_request(osip_message_t **message, const char *method, const char *to,
                                 const char *from, const char *route);
/* Sends message (taken over); returns the transaction id (> 0) or a negative error. */
int eXosip_message_send_request(osip_message_t *message);
/* Answer of status to incoming transaction tid, for the caller to add to. */
int eXosip_message_build_answer(int tid, int status, osip_message_t **answer);
/* Sends answer (taken over); NULL builds a plain one of status. */
int eXosip_message_send_answer(int tid, int status, osip_message_t *answer);

int eXosip_options_build_request(osip_message_t **options, const char *to, const char *from,
                                 const char *route);
int eXosip_options_send_request(osip_message_t *options);
int eXosip_options_build_answer(int tid, int status, osip_message_t **answer);
int eXosip_options_send_answer(int tid, int status, osip_message_t *answer);

#ifdef __cplusplus
}
#endif

#endif
