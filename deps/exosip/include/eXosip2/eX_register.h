#ifndef EXOSIP2_EX_REGISTER_H
#define EXOSIP2_EX_REGISTER_H
/* Registrations: one per address of record, identified by rid. The stack refreshes a
 * registration before it expires, answers 401/407 through eXosip_default_action and retries a
 * 423 with the registrar's Min-Expires. All calls hold the stack lock. */
#include <sys/time.h> /* osip2 headers use time_t and struct timeval without including them */
#include <time.h>

#include <osipparser2/osip_message.h>

#ifdef __cplusplus
extern "C" {
#endif

/* First REGISTER of a new registration; returns its rid (> 0) or a negative error. contact may
 * be NULL (the stack builds one from the local address). */
int eXosip_register_build_initial_register(const char *from, const char *proxy, const char *contact,
                                           int expires, osip_message_t **reg);
/* Next REGISTER of registration rid (CSeq + 1, same Call-ID); expires 0 removes the binding. */
int eXosip_register_build_register(int rid, int expires, osip_message_t **reg);
/* Sends reg (taken over by the stack, also on failure); NULL builds one with the last expires. */
int eXosip_register_send_register(int rid, osip_message_t *reg);
/* Forgets registration rid (no message is sent). */
int eXosip_register_remove(int rid);

#ifdef __cplusplus
}
#endif

#endif
