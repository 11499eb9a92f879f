// The stream transport of a transport object: its creation (gathering), the ICE session, the
// negotiation with its restart, and the outcome reported to the call.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "SipEngine/ice/ice_session.h"

namespace {
const char* error_text(pj_status_t status, char* buffer, size_t size) {
  return pj_strerror(status, buffer, size).ptr;
}

// Runs on the worker thread, from inside its polling. The packet is passed on with its stream tag
// still in front, and it is dropped when no receive hook is set.
void ice_transport_on_rx_data(pj_ice_strans* strans, unsigned component, void* packet, pj_size_t size,
                              const pj_sockaddr_t*, unsigned) {
  auto* ice = static_cast<ice_session*>(pj_ice_strans_get_user_data(strans));
  if (ice->receive_hook)
    ice->receive_hook(ice->user_datum, component, static_cast<const unsigned char*>(packet), static_cast<int>(size));
}

// On the worker thread. A failure leaves the stream transport to the core's thread, which drops
// it at its next call: it may be using it right now.
void ice_transport_on_ice_complete(pj_ice_strans* strans, pj_ice_strans_op op, pj_status_t status) {
  auto* ice = static_cast<ice_session*>(pj_ice_strans_get_user_data(strans));
  const char* name = op == PJ_ICE_STRANS_OP_INIT          ? "initialization"
                     : op == PJ_ICE_STRANS_OP_NEGOTIATION ? "negotiation"
                                                          : "unknown_op";
  if (status != PJ_SUCCESS) {
    // The flag goes up before the status, so a core thread that sees the failed status also finds
    // the flag at its next ice_instance call and drops the stream transport.
    ice->failed = true;
    ice->status = status;
    if (ice->state_hook) ice->state_hook(ice->user_datum, IceStateFailed);
    char text[80];
    PJ_LOG(1, (ICE_SENDER, "ICE %s failed: %s", name, error_text(status, text, sizeof(text))));
    return;
  }
  ice->status = status;
  PJ_LOG(3, (ICE_SENDER, "ICE %s successful", name));
  if (!ice->state_hook) return;
  ice->state_hook(ice->user_datum, op == PJ_ICE_STRANS_OP_INIT ? IceStateGathered : IceStateNegotiated);
}

bool wait_for_gathering(ice_session* ice, int wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (ice->status.load() == PJ_EPENDING) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The role is taken from the remote record, so it must be set there first. Credentials count only
// as a pair: if either is missing or empty, both go in as null and the library generates its own.
// The pj_str_t values point into the caller's strings, which must stay unchanged during the call.
pj_status_t make_session(ice_session* ice, pj_ice_strans* strans, const std::string* ufrag, const std::string* pwd) {
  pj_str_t kept_ufrag{}, kept_pwd{};
  if (ufrag && pwd && !ufrag->empty() && !pwd->empty()) {
    kept_ufrag = pj_str_t{const_cast<char*>(ufrag->data()), static_cast<pj_ssize_t>(ufrag->size())};
    kept_pwd = pj_str_t{const_cast<char*>(pwd->data()), static_cast<pj_ssize_t>(pwd->size())};
  }
  return pj_ice_strans_init_ice(strans, static_cast<pj_ice_sess_role>(ice->remote.role),
                                kept_ufrag.ptr ? &kept_ufrag : nullptr, kept_pwd.ptr ? &kept_pwd : nullptr);
}
}  // namespace

void ice_log_status(const char* what, pj_status_t status) {
  char text[80];
  PJ_LOG(1, (ICE_SENDER, "%s: %s", what, error_text(status, text, sizeof(text))));
}

// The pointer is taken out under the lock and destroyed outside it. The send thread thus either
// finishes with the old stream transport first or finds none, and the lock is not held during the
// destruction. A second call finds null and does nothing.
void ice_drop_instance(ice_session* ice) {
  pj_ice_strans* strans = nullptr;
  {
    std::lock_guard lock(ice->strans_mutex);
    strans = ice->strans;
    ice->strans = nullptr;
  }
  if (strans) pj_ice_strans_destroy(strans);
}

pj_ice_strans* ice_instance(ice_session* ice) {
  if (!ice) return nullptr;
  // The exchange consumes the flag, so one failure drops one stream transport and does not touch
  // an instance created later.
  if (ice->failed.exchange(false)) ice_drop_instance(ice);
  return ice->strans;
}

int ice_transport_create_instance(ice_session* ice) {
  // An instance whose operation failed does not stand in the way of a new one, because this call
  // drops it first.
  if (ice_instance(ice)) {
    std::printf("ICE instance already created, destroy it first\n");
    return -1;
  }
  // This has to come before the creation: the worker thread may finish gathering before
  // pj_ice_strans_create returns, and setting it afterwards would overwrite that outcome and let
  // wait_for_gathering run into its limit.
  ice->status = PJ_EPENDING;
  const pj_ice_strans_cb callbacks{ice_transport_on_rx_data, ice_transport_on_ice_complete};
  pj_ice_strans* strans = nullptr;
  const pj_status_t status = pj_ice_strans_create("ice", &ice->cfg, ice->comp_cnt, ice, &callbacks, &strans);
  if (status != PJ_SUCCESS) {
    ice->status = status;
    ice_log_status("error creating ice", status);
    return -2;
  }
  {
    std::lock_guard lock(ice->strans_mutex);
    ice->strans = strans;
  }
  PJ_LOG(3, (ICE_SENDER, "ICE instance successfully created"));
  return 0;
}

int ice_transport_gathering(ice_session* ice) {
  return ice_instance(ice) && ice->status.load() == PJ_EPENDING ? 1 : 0;
}

int ice_transport_init_session(ice_session* ice, bool controlling, int wait_ms) {
  std::memset(&ice->remote, 0, sizeof(ice->remote));
  pj_ice_strans* strans = ice_instance(ice);
  if (!strans) {
    PJ_LOG(1, (ICE_SENDER, "Error: No ICE instance, create it first"));
    return -1;
  }
  if (pj_ice_strans_has_sess(strans)) {
    PJ_LOG(1, (ICE_SENDER, "Error: Session already created"));
    return -2;
  }
  if (!wait_for_gathering(ice, wait_ms) || ice->status.load() != PJ_SUCCESS || !ice_instance(ice)) {
    PJ_LOG(1, (ICE_SENDER, "ICE init session failed"));
    return -3;
  }
  ice->remote.role = controlling ? PJ_ICE_SESS_ROLE_CONTROLLING : PJ_ICE_SESS_ROLE_CONTROLLED;
  const pj_status_t status = make_session(ice, strans, nullptr, nullptr);
  if (status != PJ_SUCCESS) {
    ice_log_status("error creating session", status);
    return -4;
  }
  PJ_LOG(3, (ICE_SENDER, "ICE session created"));
  return 0;
}

// Repeated offers and answers are expected here. When ice_transport_decode_sdp finds the same
// credentials on a complete session, it clears the restart flag and returns -1; a call to this
// method then ends at the first check with 0 and the session carries on. With the flag set, all
// three session checks are passed over and the session is replaced.
int ice_transport_start_negotiation(ice_session* ice) {
  pj_ice_strans* strans = ice_instance(ice);
  if (!strans) {
    PJ_LOG(1, (ICE_SENDER, "Error: No ICE instance, create it first"));
    return -1;
  }
  if (pj_ice_strans_sess_is_complete(strans) && !ice->remote.restart) {
    PJ_LOG(3, (ICE_SENDER, "ICE session unchanged"));
    return 0;
  }
  if (pj_ice_strans_sess_is_running(strans) && !ice->remote.restart) {
    PJ_LOG(3, (ICE_SENDER, "Ignored offer/answer because ICE is running"));
    return 0;
  }
  if (!pj_ice_strans_has_sess(strans) && !ice->remote.restart) {
    PJ_LOG(1, (ICE_SENDER, "Error: No ICE session, initialize first"));
    return -2;
  }
  if (ice->remote.cand_cnt == 0) {
    PJ_LOG(1, (ICE_SENDER, "Error: No remote info, input remote info first"));
    return -3;
  }
  if (ice->remote.restart) {
    // A stream transport holds one session at a time, so the old one must end before make_session
    // can succeed. The new one reuses the local credentials saved by ice_transport_encode_sdp,
    // which keeps it in step with the SDP last written for the peer.
    pj_ice_strans_stop_ice(strans);
    PJ_LOG(3, (ICE_SENDER, "restarting by remote request ..."));
    ice->remote.restart = false;
    const pj_status_t status = make_session(ice, strans, &ice->local_ufrag, &ice->local_pwd);
    if (status != PJ_SUCCESS) {
      PJ_LOG(1, (ICE_SENDER, "ICE re-initialization failed (status=%d)!", status));
      return -4;
    }
  }
  PJ_LOG(3, (ICE_SENDER, "Starting ICE negotiation.."));
  pj_str_t ufrag = pj_str(ice->remote.ufrag), pwd = pj_str(ice->remote.pwd);
  const pj_status_t status = pj_ice_strans_start_ice(strans, &ufrag, &pwd, ice->remote.cand_cnt, ice->remote.cands);
  if (status != PJ_SUCCESS) {
    ice_log_status("Error starting ICE", status);
    return -4;
  }
  PJ_LOG(3, (ICE_SENDER, "ICE negotiation started"));
  return 0;
}

// Even this query may drop a failed instance through ice_instance, so it belongs on the core's
// thread like the calls that change something.
int ice_transport_is_running(ice_session* ice) {
  pj_ice_strans* strans = ice_instance(ice);
  return strans && pj_ice_strans_sess_is_running(strans) ? 1 : 0;
}

int ice_transport_is_complete(ice_session* ice) {
  pj_ice_strans* strans = ice_instance(ice);
  return strans && pj_ice_strans_sess_is_complete(strans) ? 1 : 0;
}

int ice_transport_stop_session(ice_session* ice) {
  pj_ice_strans* strans = ice_instance(ice);
  if (!strans) {
    PJ_LOG(1, (ICE_SENDER, "Error: No ICE instance, create it first"));
    return -1;
  }
  if (!pj_ice_strans_has_sess(strans)) {
    PJ_LOG(1, (ICE_SENDER, "Error: No ICE session, initialize first"));
    return -2;
  }
  // Only the session ends; the stream transport and its gathered candidates stay, so
  // ice_transport_init_session can make another session on it. A refusal by the library is logged
  // and the result is still 0.
  const pj_status_t status = pj_ice_strans_stop_ice(strans);
  if (status != PJ_SUCCESS)
    ice_log_status("error stopping session", status);
  else
    PJ_LOG(3, (ICE_SENDER, "ICE session stopped"));
  return 0;
}

int ice_transport_get_selected_pair(ice_session* ice, unsigned component, char* local_address,
                                    int* local_port, char* remote_address, int* remote_port) {
  pj_ice_strans* strans = ice_instance(ice);
  if (!strans || !pj_ice_strans_sess_is_complete(strans)) return -1;
  const pj_ice_sess_check* pair = pj_ice_strans_get_valid_pair(strans, component);
  if (!pair) return -2;
  const pj_ice_sess_cand* local = pair->lcand;
  // A host candidate's address is the machine's own, while a server-reflexive one carries the
  // address mapped by the NAT, so its related address is reported instead. With local port 4000
  // mapped to 62000, the caller gets 4000.
  const pj_sockaddr& own = local->type == PJ_ICE_CAND_TYPE_HOST ? local->addr : local->rel_addr;
  // Flags of 0 print the bare IP without its port, which is why the port is returned separately.
  pj_sockaddr_print(&own, local_address, kIceAddressTextSize, 0);
  *local_port = pj_sockaddr_get_port(&own);
  pj_sockaddr_print(&pair->rcand->addr, remote_address, kIceAddressTextSize, 0);
  *remote_port = pj_sockaddr_get_port(&pair->rcand->addr);
  return 0;
}
