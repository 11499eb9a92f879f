#pragma once
// Our UDP transport in the SIP stack: every SIP datagram read, sent and kept alive through
// eXtl_udp goes through the scrambling of the process-wide settings (plain, account or key mode),
// and the two Call-ID hooks keep the account-mode RTP mask on the current dialog's Call-ID.
//
//   sipstack_transport_install();       once per process; stays through eXosip_quit/eXosip_init
//   eXosip_init();
//   eXosip_listen_addr(IPPROTO_UDP, ...);
//   ...
//   eXosip_quit();
#include <sys/select.h>

#include <eXosip2/eXtl.h>

// Puts the scrambling read, send and keep-alive into eXtl_udp and sets the Call-ID hooks.
// Returns 0.
int sipstack_transport_install();

// The transport's socket, or -1 when none is open (the signalling layer hands it to the facade).
int sipstack_transport_socket();

// The three operations themselves, as eXtl_udp calls them on the stack's worker thread.
int scrambled_udp_read_message(fd_set* osip_fdset);
int scrambled_udp_send_message(osip_transaction_t* tr, osip_message_t* sip, char* host, int port,
                               int out_socket);
int scrambled_udp_keepalive();

// The Call-ID hooks: the first character of the Call-ID becomes the RTP XOR byte.
void sipstack_on_dialog_request(osip_message_t* request);
void sipstack_on_incoming_message(osip_message_t* message);
