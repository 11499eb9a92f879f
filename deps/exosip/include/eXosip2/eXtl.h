#ifndef EXOSIP2_EXTL_H
#define EXOSIP2_EXTL_H
/* The transport table of the stack and the hooks a framing layer fills.
 *
 * The stack moves SIP over UDP through eXtl_udp. Its worker thread calls tl_set_fdset and
 * tl_read_message each turn of its select loop, tl_send_message for every message a
 * transaction sends and tl_keepalive at the keep-alive interval. A framing layer (datagram
 * scrambling) replaces read, send and keep-alive with eXtl_udp_set_datagram_ops and builds its
 * versions on the udp_tl_* pieces below, so the stack's own steps around each datagram stay. */
#include <stddef.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h> /* osip2 headers use time_t and struct timeval without including them */
#include <time.h>

#include <osip2/osip.h>
#include <osipparser2/osip_message.h>

#ifdef __cplusplus
extern "C" {
#endif

struct eXtl_protocol {
  int enabled;
  int proto_port;      /* configured port; the bound one after listening on port 0 */
  char proto_name[10]; /* "UDP" */
  char proto_ifs[20];  /* listening address text */
  int proto_num;       /* IPPROTO_UDP */
  int proto_family;    /* AF_INET or AF_INET6 */
  int proto_secure;
  int proto_reliable;

  int (*tl_init)(void);
  int (*tl_free)(void);
  int (*tl_open)(void);
  int (*tl_set_fdset)(fd_set *osip_fdset, int *fd_max);
  int (*tl_read_message)(fd_set *osip_fdset);
  int (*tl_send_message)(osip_transaction_t *tr, osip_message_t *sip, char *host, int port,
                         int out_socket);
  int (*tl_keepalive)(void);
  int (*tl_set_socket)(int socket);
  int (*tl_masquerade_contact)(const char *ip, int port);
  int (*tl_get_masquerade_contact)(char *ip, int ip_size, char *port, int port_size);
};

/* The plain UDP transport. */
extern struct eXtl_protocol eXtl_udp;

int udp_tl_init(void);
int udp_tl_free(void);
int udp_tl_open(void);
int udp_tl_set_fdset(fd_set *osip_fdset, int *fd_max);
int udp_tl_read_message(fd_set *osip_fdset);
int udp_tl_send_message(osip_transaction_t *tr, osip_message_t *sip, char *host, int port,
                        int out_socket);
int udp_tl_keepalive(void);
int udp_tl_set_socket(int socket);
int udp_tl_masquerade_contact(const char *ip, int port);
int udp_tl_get_masquerade_contact(char *ip, int ip_size, char *port, int port_size);

/* Replaces the read, send and keep-alive operations of eXtl_udp; NULL restores the plain one.
 * The choice stays through eXosip_quit and eXosip_init. Takes the stack lock, so it may be
 * called while the worker runs. */
typedef int (*eXtl_read_message_fn)(fd_set *osip_fdset);
typedef int (*eXtl_send_message_fn)(osip_transaction_t *tr, osip_message_t *sip, char *host,
                                    int port, int out_socket);
typedef int (*eXtl_keepalive_fn)(void);
void eXtl_udp_set_datagram_ops(eXtl_read_message_fn read_message, eXtl_send_message_fn send_message,
                               eXtl_keepalive_fn keepalive);

/* Pieces a replacement read, send or keep-alive builds on (worker thread or stack lock). */

/* The transport's socket, or -1. */
int udp_tl_get_socket(void);
/* After a failed read: closes the socket and binds a fresh one on the same address and port,
 * under the same descriptor number. 0, or -1 (no socket then) when it cannot be bound. */
int udp_tl_reopen(void);
/* The stack's steps before a datagram leaves: destination from the transaction, the Route or
 * the request URI when none is given; Contact rewritten with the public address; the
 * destination resolved (a request to a name without port: its NAPTR and SRV servers, the
 * current one of them) and stored in the transaction; a REGISTER's registrar remembered for
 * keep-alives. Fills dest with the address to send to; 0, a negative error, or
 * UDP_TL_RESOLVING while the name is looked up: send nothing and return 0, the stack sends the
 * transaction's request again once the name resolves. */
#define UDP_TL_RESOLVING 1
int udp_tl_prepare_destination(osip_transaction_t *tr, osip_message_t *sip, const char *host,
                               int port, struct sockaddr_storage *dest, socklen_t *dest_len);
/* The stack's steps after the datagram, given whether sendto sent it whole: a failed send moves
 * the name on to its next server and gives 1 (the next retransmission goes there), or gives -1
 * when there is none; a REGISTER sent while its transaction, begun 11 or 12 s ago, has no answer
 * yet moves on the same way and gives 1; otherwise 0. The send operation returns this. */
int udp_tl_after_send(osip_transaction_t *tr, osip_message_t *sip, const char *host, int port,
                      int sent);
/* The text of a message to send, as osip_message_to_str gives it (same results; *dest is freed
 * with osip_free), without libosip2's cost for the plain messages most sends are. */
int udp_tl_message_to_str(osip_message_t *sip, char **dest, size_t *length);
/* Logs a datagram's text as sent ("Message sent: (to dest=%s:%i)\n%s\n") while that trace
 * level is on, with the digest response of every Authorization and Proxy-Authorization masked. */
void udp_tl_trace_sent(const char *host, int port, const char *text);
/* Calls visit for every registrar address remembered for keep-alives. Returns 0 without
 * visiting while the keep-alive option is off, -1 without a socket, else the count visited. */
typedef void (*udp_tl_keepalive_visit_fn)(int socket, const struct sockaddr *addr,
                                          socklen_t addr_len, void *user);
int udp_tl_for_each_keepalive_target(udp_tl_keepalive_visit_fn visit, void *user);
/* With EXOSIP_OPT_UDP_LEARN_PORT on: the rport of the answer's top Via becomes the public port,
 * and received/rport the account information of the From host. */
void udp_tl_learn_port_from_via(osip_message_t *sip);

/* Hands one received datagram's SIP text to the stack: parse, Via received/rport from the real
 * source, transaction match or create, events. Malformed text is logged and dropped. */
int _eXosip_handle_incoming_message(char *buf, size_t length, int socket, char *host, int port);

/* Hooks on Call-IDs. Plain function pointers, NULL when unused; set before eXosip_listen_addr
 * or at any time (stored atomically). */
/* Called with every request built within a dialog, right after its Call-ID is set. */
typedef void (*eXosip_dialog_request_hook_fn)(osip_message_t *request);
/* Called with every received message right after it parses (before any matching). */
typedef void (*eXosip_incoming_message_hook_fn)(osip_message_t *message);
void eXosip_set_dialog_request_hook(eXosip_dialog_request_hook_fn hook);
void eXosip_set_incoming_message_hook(eXosip_incoming_message_hook_fn hook);

#ifdef __cplusplus
}
#endif

#endif
