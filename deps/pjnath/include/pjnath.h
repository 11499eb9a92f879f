#pragma once
// The pjnath calls the per-call ICE transport uses: the ICE stream transport with STUN and TURN
// gathering, over libnice. Calling sequence:
//   pj_ice_strans_cfg_default, fill the config (its timer heap and I/O queue, servers, limits);
//   pj_ice_strans_create: gathering starts, on_ice_complete(PJ_ICE_STRANS_OP_INIT) ends it;
//   pj_ice_strans_init_ice (role, credentials), enumerate the local candidates for the peer;
//   pj_ice_strans_start_ice with the peer's credentials and candidates: the checks run and
//   on_ice_complete(PJ_ICE_STRANS_OP_NEGOTIATION) gives the result;
//   pj_ice_strans_sendto and on_rx_data carry the data; pj_ice_strans_stop_ice ends a session,
//   pj_ice_strans_destroy the transport.
// Every libnice call runs on the thread that polls the config's I/O queue, and so do both
// callbacks. A call from another thread waits there until that thread has run it.
#include "pjlib.h"

pj_status_t pjnath_init();

constexpr pj_status_t PJNATH_EICEFAILED = 370400;  // connectivity checks failed
constexpr pj_status_t PJNATH_EICENOCAND = 370401;  // a component gathered no candidate

enum pj_ice_cand_type {
  PJ_ICE_CAND_TYPE_HOST,
  PJ_ICE_CAND_TYPE_SRFLX,
  PJ_ICE_CAND_TYPE_PRFLX,
  PJ_ICE_CAND_TYPE_RELAYED,
};

enum pj_ice_sess_role {
  PJ_ICE_SESS_ROLE_UNKNOWN = 0,
  PJ_ICE_SESS_ROLE_CONTROLLED = 1,
  PJ_ICE_SESS_ROLE_CONTROLLING = 2,
};

// Local candidates carry their one-letter type as foundation ("H", "S", "P", "R").
struct pj_ice_sess_cand {
  pj_ice_cand_type type;
  pj_uint8_t comp_id;
  pj_str_t foundation;
  pj_uint32_t prio;
  pj_sockaddr addr;
  pj_sockaddr base_addr;
  pj_sockaddr rel_addr;
};

struct pj_ice_sess_check {
  const pj_ice_sess_cand* lcand;
  const pj_ice_sess_cand* rcand;
};

enum pj_turn_tp_type { PJ_TURN_TP_UDP = 17, PJ_TURN_TP_TCP = 6 };
enum pj_stun_auth_cred_type { PJ_STUN_AUTH_CRED_STATIC = 0 };
enum pj_stun_passwd_type { PJ_STUN_PASSWD_PLAIN = 0 };

struct pj_stun_auth_cred {
  pj_stun_auth_cred_type type;
  struct {
    struct {
      pj_str_t realm;
      pj_str_t username;
      pj_stun_passwd_type data_type;
      pj_str_t data;
    } static_cred;
  } data;
};

struct pj_stun_config {
  pj_pool_factory* pf;
  pj_ioqueue_t* ioqueue;
  pj_timer_heap_t* timer_heap;
};

struct pj_dns_resolver;

struct pj_ice_strans_cfg {
  int af;
  pj_stun_config stun_cfg;
  pj_dns_resolver* resolver;  // none: server names are addresses
  struct {
    pj_bool_t aggressive;
  } opt;
  struct {
    pj_str_t server;  // empty: no server-reflexive candidates
    pj_uint16_t port;
    int max_host_cands;  // -1 every interface; 0 none (relayed only); n the first n addresses
    struct {
      int ka_interval;        // s; libnice keeps its own
      pj_sockaddr bound_addr;  // the host candidates' address when set
    } cfg;
  } stun;
  struct {
    pj_str_t server;  // empty: no relayed candidates
    pj_uint16_t port;
    pj_turn_tp_type conn_type;
    pj_stun_auth_cred auth_cred;
    struct {
      int ka_interval;  // s; libnice refreshes by the allocation's lifetime
    } alloc_param;
  } turn;
};

enum pj_ice_strans_op {
  PJ_ICE_STRANS_OP_INIT = 0,
  PJ_ICE_STRANS_OP_NEGOTIATION = 1,
};

struct pj_ice_strans;

struct pj_ice_strans_cb {
  void (*on_rx_data)(pj_ice_strans* ice_st, unsigned comp_id, void* packet, pj_size_t size,
                     const pj_sockaddr_t* src_addr, unsigned src_addr_len);
  void (*on_ice_complete)(pj_ice_strans* ice_st, pj_ice_strans_op op, pj_status_t status);
};

constexpr unsigned PJ_ICE_MAX_CAND = 16;
constexpr unsigned PJ_ICE_MAX_COMP = 2;

void pj_ice_strans_cfg_default(pj_ice_strans_cfg* cfg);

pj_status_t pj_ice_strans_create(const char* name, const pj_ice_strans_cfg* cfg, unsigned comp_cnt,
                                 void* user_data, const pj_ice_strans_cb* cb,
                                 pj_ice_strans** ice_st);
// The callbacks stop at once; the transport's resources go on the I/O queue's thread.
pj_status_t pj_ice_strans_destroy(pj_ice_strans* ice_st);
void* pj_ice_strans_get_user_data(pj_ice_strans* ice_st);

// Credentials of none: the library's own (made at creation, kept across sessions).
pj_status_t pj_ice_strans_init_ice(pj_ice_strans* ice_st, pj_ice_sess_role role,
                                   const pj_str_t* local_ufrag, const pj_str_t* local_passwd);
pj_bool_t pj_ice_strans_has_sess(pj_ice_strans* ice_st);
pj_bool_t pj_ice_strans_sess_is_running(pj_ice_strans* ice_st);
pj_bool_t pj_ice_strans_sess_is_complete(pj_ice_strans* ice_st);
unsigned pj_ice_strans_get_running_comp_cnt(pj_ice_strans* ice_st);
// The texts stay the transport's; the remote ones are empty before a negotiation starts.
pj_status_t pj_ice_strans_get_ufrag_pwd(pj_ice_strans* ice_st, pj_str_t* loc_ufrag,
                                        pj_str_t* loc_pwd, pj_str_t* rem_ufrag, pj_str_t* rem_pwd);
pj_status_t pj_ice_strans_get_def_cand(pj_ice_strans* ice_st, unsigned comp_id,
                                       pj_ice_sess_cand* cand);
// count: in the room of cands, out the number written.
pj_status_t pj_ice_strans_enum_cands(pj_ice_strans* ice_st, unsigned comp_id, unsigned* count,
                                     pj_ice_sess_cand cands[]);
pj_status_t pj_ice_strans_start_ice(pj_ice_strans* ice_st, const pj_str_t* rem_ufrag,
                                    const pj_str_t* rem_passwd, unsigned rcand_cnt,
                                    const pj_ice_sess_cand rcand[]);
pj_status_t pj_ice_strans_stop_ice(pj_ice_strans* ice_st);
// The selected pair of a complete component, valid until the next call; none without one.
const pj_ice_sess_check* pj_ice_strans_get_valid_pair(pj_ice_strans* ice_st, unsigned comp_id);
// Sends on the component's selected pair; the destination is that of the pair.
pj_status_t pj_ice_strans_sendto(pj_ice_strans* ice_st, unsigned comp_id, const void* data,
                                 pj_size_t data_len, const pj_sockaddr_t* dst_addr,
                                 int dst_addr_len);

enum pj_stun_nat_type {
  PJ_STUN_NAT_TYPE_UNKNOWN,
  PJ_STUN_NAT_TYPE_ERR_UNKNOWN,
  PJ_STUN_NAT_TYPE_OPEN,
  PJ_STUN_NAT_TYPE_BLOCKED,
  PJ_STUN_NAT_TYPE_SYMMETRIC_UDP,
  PJ_STUN_NAT_TYPE_FULL_CONE,
  PJ_STUN_NAT_TYPE_SYMMETRIC,
  PJ_STUN_NAT_TYPE_RESTRICTED,
  PJ_STUN_NAT_TYPE_PORT_RESTRICTED,
};
const char* pj_stun_get_nat_name(pj_stun_nat_type type);
