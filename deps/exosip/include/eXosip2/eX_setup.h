#ifndef EXOSIP2_EX_SETUP_H
#define EXOSIP2_EX_SETUP_H
/* Life cycle of the SIP user-agent layer: one process-wide stack.
 *
 *   eXosip_init();                      fresh stack, no socket, no worker
 *   eXosip_set_option(...);             any time
 *   eXosip_listen_addr(IPPROTO_UDP, "0.0.0.0", port, AF_INET, 0);   socket + worker thread
 *   ... eXosip_lock(); build/send/answer; eXosip_unlock(); eXosip_event_wait(0, 0) ...
 *   eXosip_quit();                      worker stopped, socket closed, every record freed
 *
 * Every call that builds, sends or answers a message, or that reads or changes calls, dialogs,
 * registrations, subscriptions, publications or transactions, is made holding the stack lock.
 * The event queue, the option setters and the authentication list need no lock. */
#include <stddef.h>
#include <sys/time.h> /* osip2 headers use time_t and struct timeval without including them */
#include <time.h>

#include <osip2/osip.h>
#include <osipparser2/osip_message.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A fresh stack; an error when one is already up. */
int eXosip_init(void);
/* Stops the worker, answers 503 to every incoming call still without a final answer, closes
 * the socket, drops every transaction, registration and queued event. Called without holding
 * the stack lock. */
void eXosip_quit(void);

/* The stack's one lock, shared by the worker thread and callers. Recursive. */
int eXosip_lock(void);
int eXosip_unlock(void);

/* Options; values are read through the pointer given (int unless said otherwise). */
#define EXOSIP_OPT_UDP_KEEP_ALIVE 1    /* int, ms between keep-alives to registrars; <= 0 off */
#define EXOSIP_OPT_UDP_LEARN_PORT 2    /* int, 1: learn the public port from rport in answers */
#define EXOSIP_OPT_USE_RPORT 7         /* int, 1: put an empty rport in the Via of requests */
#define EXOSIP_OPT_ADD_ACCOUNT_INFO 9  /* struct eXosip_account_info */
#define EXOSIP_OPT_DONT_SEND_101 11    /* int, 1: no 101 Dialog Establishment to an INVITE */
#define EXOSIP_OPT_SET_DSCP 13         /* int, DSCP of the SIP socket (default 26) */

/* Public address the registrar reports for one proxy (learned from received/rport). */
struct eXosip_account_info {
  char proxy[1024];
  char nat_ip[256];
  int nat_port;
};

int eXosip_set_option(int opt, const void *value);

/* Opens the listening transport and starts the worker thread. transport is IPPROTO_UDP (17);
 * stream transports are refused. family is AF_INET (2) or AF_INET6. Port 0 picks a free one. */
int eXosip_listen_addr(int transport, const char *addr, int port, int family, int secure);
void eXosip_enable_ipv6(int ipv6_enable);
void eXosip_set_user_agent(const char *user_agent);
/* Local address of the route towards the probe address (no packet is sent); 0 or a negative
 * error. The probe addresses are settings (any routable public pair serves); tests point them
 * at loopback so that Via and Contact carry 127.0.0.1. A null argument keeps that family's. */
int eXosip_guess_localip(int family, char *address, int size);
void eXosip_set_route_probe(const char *ipv4, const char *ipv6);
/* Copies the probe address of family into out (always terminated). */
void eXosip_get_route_probe(int family, char *out, int size);
/* Name servers asked for the SIP servers of a host name (NAPTR, SRV, addresses), as
 * "address:port" items separated by commas; NULL or "" returns to the system's. Process-wide,
 * kept through eXosip_quit; tests point it at a responder of their own on 127.0.0.1. A setting
 * that does not parse fails every look-up (the system's servers are not asked then). Returns 0. */
int eXosip_set_name_servers(const char *servers);
/* Socket of the transport for protocol (IPPROTO_UDP), or -1. */
int eXosip_get_socket(int protocol);

/* TLS settings are kept for a TLS transport; this build has none, so none comes up. */
typedef struct eXosip_tls_credentials_s {
  char priv_key[1024];
  char priv_key_pw[1024];
  char cert[1024];
} eXosip_tls_credentials_t;

typedef struct eXosip_tls_ctx_s {
  char random_file[1024];
  char dh_param[1024];
  char root_ca_cert[1024];
  eXosip_tls_credentials_t client;
  eXosip_tls_credentials_t server;
} eXosip_tls_ctx_t;

#define TLS_OK 0
#define TLS_ERR_NO_ROOT_CA -1
#define TLS_ERR_NO_PW -2
#define TLS_ERR_MISSING_AUTH_PART -3
#define TLS_ERR_NO_PARAM -4
int eXosip_set_tls_ctx(eXosip_tls_ctx_t *ctx);

/* Credentials used by eXosip_default_action to answer 401 and 407. ha1 may be NULL (the
 * password is used) or a precomputed MD5(user:realm:password) in hex; realm NULL or "" matches
 * any realm. The list is copied; passwords never reach a trace line. */
int eXosip_add_authentication_info(const char *username, const char *userid, const char *passwd,
                                   const char *ha1, const char *realm);
int eXosip_remove_authentication_info(const char *username, const char *realm);
int eXosip_clear_authentication_info(void);

/* The stack's traces go through libosip2's trace function (osip_trace_initialize_func). */

#ifdef __cplusplus
}
#endif

#endif
