#ifndef EXOSIP2_EX_PUBLISH_H
#define EXOSIP2_EX_PUBLISH_H
/* PUBLISH with its SIP-ETag: the stack keeps the tag per target, refreshes before expiry and
 * publishes afresh after a 412 (eXosip_automatic_action). All calls hold the stack lock.
 * Answers arrive as EXOSIP_MESSAGE_* events; those of the stack's own refreshes only when they
 * fail. */
#include <sys/time.h> /* osip2 headers use time_t and struct timeval without including them */
#include <time.h>

#include <osipparser2/osip_message.h>

#ifdef __cplusplus
extern "C" {
#endif

/* expires is decimal text; ctype and body may be NULL (a refresh without body). */
int eXosip_build_publish(osip_message_t **message, const char *to, const char *from,
                         const char *route, const char *event, const char *expires,
                         const char *ctype, const char *body);
/* Sends message (taken over) for the publication of to; returns 0 or a negative error. */
int eXosip_publish(osip_message_t *message, const char *to);

#ifdef __cplusplus
}
#endif

#endif
