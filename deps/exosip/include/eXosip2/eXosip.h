#ifndef EXOSIP2_EXOSIP_H
#define EXOSIP2_EXOSIP_H
/* SIP user-agent layer over libosip2: set-up, events, registrations, out-of-dialog requests,
 * calls, subscriptions, publications. Functions return 0 (or an identifier > 0) on success and
 * a negative libosip2 error code (OSIP_BADPARAMETER, OSIP_NOTFOUND, ...) on failure. */
#include <eXosip2/eX_setup.h>
#include <eXosip2/eX_event.h>
#include <eXosip2/eX_register.h>
#include <eXosip2/eX_message.h>
#include <eXosip2/eX_call.h>
#include <eXosip2/eX_subscribe.h>
#include <eXosip2/eX_publish.h>

#endif
