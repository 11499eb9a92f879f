#ifndef EXOSIP2_EX_EVENT_H
#define EXOSIP2_EX_EVENT_H
/* Events the worker thread queues for the caller. The caller takes them with
 * eXosip_event_wait and owns each one until eXosip_event_free. */
#include <sys/time.h> /* osip2 headers use time_t and struct timeval without including them */
#include <time.h>

#include <osipparser2/osip_message.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum eXosip_event_type {
  /* registrations */
  EXOSIP_REGISTRATION_NEW,        /* unused: no registrar side */
  EXOSIP_REGISTRATION_SUCCESS,    /* 2xx to our REGISTER */
  EXOSIP_REGISTRATION_FAILURE,    /* failure answer or time-out */
  EXOSIP_REGISTRATION_REFRESHED,  /* unused */
  EXOSIP_REGISTRATION_TERMINATED, /* unused */

  /* INVITE dialogs */
  EXOSIP_CALL_INVITE,         /* new incoming call */
  EXOSIP_CALL_REINVITE,       /* new INVITE within a call */
  EXOSIP_CALL_NOANSWER,       /* our INVITE got no answer */
  EXOSIP_CALL_PROCEEDING,     /* 100 Trying (or 1xx without tag) */
  EXOSIP_CALL_RINGING,        /* 180 and other 1xx */
  EXOSIP_CALL_ANSWERED,       /* 2xx */
  EXOSIP_CALL_REDIRECTED,     /* 3xx */
  EXOSIP_CALL_REQUESTFAILURE, /* 4xx */
  EXOSIP_CALL_SERVERFAILURE,  /* 5xx */
  EXOSIP_CALL_GLOBALFAILURE,  /* 6xx */
  EXOSIP_CALL_ACK,            /* ACK to our 2xx */
  EXOSIP_CALL_CANCELLED,      /* the peer cancelled the call */
  EXOSIP_CALL_TIMEOUT,        /* no ACK to our 2xx */

  /* requests within an INVITE dialog */
  EXOSIP_CALL_MESSAGE_NEW,
  EXOSIP_CALL_MESSAGE_PROCEEDING,
  EXOSIP_CALL_MESSAGE_ANSWERED,
  EXOSIP_CALL_MESSAGE_REDIRECTED,
  EXOSIP_CALL_MESSAGE_REQUESTFAILURE,
  EXOSIP_CALL_MESSAGE_SERVERFAILURE,
  EXOSIP_CALL_MESSAGE_GLOBALFAILURE,

  EXOSIP_CALL_CLOSED,   /* BYE received */
  EXOSIP_CALL_RELEASED, /* the call's records are gone */

  /* requests outside any dialog (MESSAGE, OPTIONS, unknown methods) */
  EXOSIP_MESSAGE_NEW,
  EXOSIP_MESSAGE_PROCEEDING,
  EXOSIP_MESSAGE_ANSWERED,
  EXOSIP_MESSAGE_REDIRECTED,
  EXOSIP_MESSAGE_REQUESTFAILURE, /* 4xx, or no answer at all (response NULL) */
  EXOSIP_MESSAGE_SERVERFAILURE,
  EXOSIP_MESSAGE_GLOBALFAILURE,

  /* outgoing subscriptions */
  EXOSIP_SUBSCRIPTION_UPDATE,
  EXOSIP_SUBSCRIPTION_CLOSED,
  EXOSIP_SUBSCRIPTION_NOANSWER,
  EXOSIP_SUBSCRIPTION_PROCEEDING,
  EXOSIP_SUBSCRIPTION_ANSWERED,
  EXOSIP_SUBSCRIPTION_REDIRECTED,
  EXOSIP_SUBSCRIPTION_REQUESTFAILURE,
  EXOSIP_SUBSCRIPTION_SERVERFAILURE,
  EXOSIP_SUBSCRIPTION_GLOBALFAILURE,
  EXOSIP_SUBSCRIPTION_NOTIFY,
  EXOSIP_SUBSCRIPTION_RELEASED,

  /* incoming subscriptions */
  EXOSIP_IN_SUBSCRIPTION_NEW,
  EXOSIP_IN_SUBSCRIPTION_RELEASED,

  /* answers to our NOTIFYs */
  EXOSIP_NOTIFICATION_NOANSWER,
  EXOSIP_NOTIFICATION_PROCEEDING,
  EXOSIP_NOTIFICATION_ANSWERED,
  EXOSIP_NOTIFICATION_REDIRECTED,
  EXOSIP_NOTIFICATION_REQUESTFAILURE,
  EXOSIP_NOTIFICATION_SERVERFAILURE,
  EXOSIP_NOTIFICATION_GLOBALFAILURE,

  EXOSIP_EVENT_COUNT
} eXosip_event_type_t;

/* Identifiers are positive; 0 or -1 means none. request, response and ack are copies owned by
 * the event. */
typedef struct eXosip_event {
  eXosip_event_type_t type;
  char textinfo[256];
  void *external_reference;

  osip_message_t *request;
  osip_message_t *response;
  osip_message_t *ack;

  int tid; /* transaction */
  int did; /* dialog */
  int rid; /* registration */
  int cid; /* call */
  int sid; /* outgoing subscription */
  int nid; /* incoming subscription */

  int ss_status; /* Subscription-State of a NOTIFY (EXOSIP_SUBCRSTATE_*) */
  int ss_reason; /* its reason (DEACTIVATED ... NORESOURCE) */
} eXosip_event_t;

/* Next event, waiting at most tv_s seconds and tv_ms ms; with 0, 0 it never blocks. NULL when
 * none is queued. */
eXosip_event_t *eXosip_event_wait(int tv_s, int tv_ms);
/* Same as eXosip_event_wait(0, 0). */
eXosip_event_t *eXosip_event_get(void);
void eXosip_event_free(eXosip_event_t *je);

/* What the stack does for an event when asked: answers a 401/407 with the credentials of the
 * authentication list (on a copy of the request with the next CSeq), follows a 3xx of a call,
 * retries a 422 with the larger Session-Expires. 0 when it sent something, else negative. A
 * registration's 423 is retried by the stack without being asked. Called holding the lock. */
int eXosip_default_action(eXosip_event_t *je);
/* Retries that are due, such as a PUBLISH refused with 412. Called holding the lock. */
void eXosip_automatic_action(void);
/* Refreshes registrations, subscriptions and publications that are due. Holding the lock. */
void eXosip_automatic_refresh(void);

#ifdef __cplusplus
}
#endif

#endif
