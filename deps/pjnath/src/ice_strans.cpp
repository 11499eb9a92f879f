// The ICE stream transport's calls. Each runs its libnice work on the I/O queue's thread.
#include <cstring>
#include <vector>

#include "ice_strans.h"

// Implements the life of an ICE transport: create, open a session, start checks, send, stop,
// destroy. Calls that need the agent go through on_thread, which waits for the work and returns
// its status, while the state queries read atomics directly and sending is posted without waiting.
// A session must be opened by pj_ice_strans_init_ice before checks can start, and sending needs a
// completed negotiation. The record is reference-counted, so posted work and the asynchronous
// close can outlast the owner's destroy call.
void strans_ref(pj_ice_strans* st) { st->refs.fetch_add(1); }
void strans_unref(pj_ice_strans* st) {
  // fetch_sub returns the count before the subtraction, so just the thread that takes it from 1 to
  // 0 sees 1 and deletes.
  if (st->refs.fetch_sub(1) == 1) delete st;
}

void strans_read_local_credentials(pj_ice_strans* st) {
  gchar* ufrag = nullptr;
  gchar* pwd = nullptr;
  // libnice hands out allocated copies, freed below; if the call fails, the record keeps its
  // earlier strings and g_free accepts the null pointers.
  if (nice_agent_get_local_credentials(st->agent, st->stream_id, &ufrag, &pwd)) {
    st->local_ufrag = ufrag;
    st->local_pwd = pwd;
  }
  g_free(ufrag);
  g_free(pwd);
}

void pj_ice_strans_cfg_default(pj_ice_strans_cfg* cfg) {
  // The zeroed server names read as empty, so no STUN or TURN server is used until the caller
  // fills them in.
  std::memset(cfg, 0, sizeof(*cfg));
  cfg->af = pj_AF_INET();
  cfg->opt.aggressive = PJ_TRUE;
  cfg->stun.port = 3478;
  cfg->stun.max_host_cands = 64;
  cfg->turn.port = 3478;
  cfg->turn.conn_type = PJ_TURN_TP_UDP;
}

namespace {
// Runs the work on the transport's thread; the work's own status, or why it could not run.
template <typename Work>
pj_status_t on_thread(pj_ice_strans* st, Work&& work) {
  if (!st || st->destroyed) return PJ_EINVAL;
  pj_status_t status = PJ_SUCCESS;
  // The agent is tested on the queue's thread because on_closed clears it there. Capturing locals
  // by reference works since ioqueue_run returns only after the work has finished or been
  // abandoned unstarted.
  const pj_status_t ran = ioqueue_run(st->ioqueue, [&] { status = st->agent ? work() : PJ_EINVALIDOP; });
  return ran == PJ_SUCCESS ? status : ran;
}

// Last step of a destroy: it gives up the agent, then the reference that pj_ice_strans_destroy
// took for the close.
void on_closed(GObject*, GAsyncResult*, gpointer data) {
  auto* st = static_cast<pj_ice_strans*>(data);
  g_object_unref(st->agent);
  st->agent = nullptr;
  strans_unref(st);
}

std::string text_of(const pj_str_t* text) {
  return text && text->ptr && text->slen > 0 ? std::string(text->ptr, static_cast<size_t>(text->slen)) : "";
}

// Components count from 1, which is why the record's arrays have one slot more than
// PJ_ICE_MAX_COMP.
bool valid_comp(const pj_ice_strans* st, unsigned comp) { return comp >= 1 && comp <= st->comp_cnt; }
}  // namespace

pj_status_t pj_ice_strans_create(const char*, const pj_ice_strans_cfg* cfg, unsigned comp_cnt,
                                 void* user_data, const pj_ice_strans_cb* cb,
                                 pj_ice_strans** ice_st) {
  // The upper bound on comp_cnt keeps later component indexes inside the record's fixed arrays.
  if (!cfg || !cb || !ice_st || !cfg->stun_cfg.ioqueue || comp_cnt < 1 || comp_cnt > PJ_ICE_MAX_COMP)
    return PJ_EINVAL;
  auto* st = new pj_ice_strans;
  st->ioqueue = cfg->stun_cfg.ioqueue;
  st->cb = *cb;
  st->user_data = user_data;
  st->comp_cnt = comp_cnt;
  pj_status_t status = PJ_SUCCESS;
  const pj_status_t ran = ioqueue_run(st->ioqueue, [&] { status = strans_setup_agent(st, cfg); });
  if (ran != PJ_SUCCESS || status != PJ_SUCCESS) {
    if (ran == PJ_SUCCESS) pj_ice_strans_destroy(st);  // else the agent may still be made: keep it
    *ice_st = nullptr;
    return ran != PJ_SUCCESS ? ran : status;
  }
  *ice_st = st;
  return PJ_SUCCESS;
}

pj_status_t pj_ice_strans_destroy(pj_ice_strans* st) {
  // The exchange lets one caller through; a second destroy on a record still held gets PJ_EINVAL.
  // Setting the flag first also silences outcomes already posted.
  if (!st || st->destroyed.exchange(true)) return PJ_EINVAL;
  const pj_status_t ran = ioqueue_run(st->ioqueue, [st] {
    if (!st->agent) return;
    // The handlers carry the bare record pointer, so they are cut off before the close begins.
    g_signal_handlers_disconnect_by_data(st->agent, st);
    for (unsigned comp = 1; comp <= st->comp_cnt; ++comp)
      nice_agent_attach_recv(st->agent, st->stream_id, comp, ioqueue_context(st->ioqueue), nullptr, nullptr);
    // The TURN allocations are released before the agent goes; the record waits for that.
    strans_ref(st);
    nice_agent_close_async(st->agent, on_closed, st);
  });
  // If the work could not run, the owner's reference stays, because the agent's handlers still
  // point at the record.
  if (ran == PJ_SUCCESS) strans_unref(st);
  return ran;
}

void* pj_ice_strans_get_user_data(pj_ice_strans* st) { return st ? st->user_data : nullptr; }

pj_status_t pj_ice_strans_init_ice(pj_ice_strans* st, pj_ice_sess_role role,
                                   const pj_str_t* local_ufrag, const pj_str_t* local_passwd) {
  const std::string ufrag = text_of(local_ufrag), pwd = text_of(local_passwd);
  return on_thread(st, [&] {
    // A session stays open until pj_ice_strans_stop_ice, even after its negotiation failed.
    if (st->has_sess) return PJ_EEXISTS;
    g_object_set(st->agent, "controlling-mode", role == PJ_ICE_SESS_ROLE_CONTROLLING, nullptr);
    // Both texts are needed to replace the agent's own credentials; a ufrag without a password is
    // ignored and the generated pair stays in use.
    if (!ufrag.empty() && !pwd.empty()) {
      if (!nice_agent_set_local_credentials(st->agent, st->stream_id, ufrag.c_str(), pwd.c_str()))
        return PJ_EINVAL;
      st->local_ufrag = ufrag;
      st->local_pwd = pwd;
    }
    st->has_sess = true;
    return PJ_SUCCESS;
  });
}

pj_bool_t pj_ice_strans_has_sess(pj_ice_strans* st) { return st && !st->destroyed && st->has_sess; }
pj_bool_t pj_ice_strans_sess_is_running(pj_ice_strans* st) {
  return pj_ice_strans_has_sess(st) && st->running;
}
pj_bool_t pj_ice_strans_sess_is_complete(pj_ice_strans* st) {
  return pj_ice_strans_has_sess(st) && st->complete;
}
unsigned pj_ice_strans_get_running_comp_cnt(pj_ice_strans* st) {
  return pj_ice_strans_has_sess(st) ? st->comp_cnt : 0;
}

pj_status_t pj_ice_strans_get_ufrag_pwd(pj_ice_strans* st, pj_str_t* loc_ufrag, pj_str_t* loc_pwd,
                                        pj_str_t* rem_ufrag, pj_str_t* rem_pwd) {
  return on_thread(st, [&] {
    // The results point into the record's strings without a copy, so a later init, start or stop
    // can change or invalidate them. Before a start the remote ones have length 0.
    auto give = [](std::string& from, pj_str_t* to) {
      if (to) *to = pj_str_t{from.data(), static_cast<pj_ssize_t>(from.size())};
    };
    give(st->local_ufrag, loc_ufrag);
    give(st->local_pwd, loc_pwd);
    give(st->remote_ufrag, rem_ufrag);
    give(st->remote_pwd, rem_pwd);
    return PJ_SUCCESS;
  });
}

pj_status_t pj_ice_strans_get_def_cand(pj_ice_strans* st, unsigned comp, pj_ice_sess_cand* cand) {
  if (!cand) return PJ_EINVAL;
  return on_thread(st, [&] {
    if (!valid_comp(st, comp)) return PJ_EINVAL;
    NiceCandidate* found = nice_agent_get_default_local_candidate(st->agent, st->stream_id, comp);
    if (!found) return PJ_ENOTFOUND;
    // The conversion copies what it needs, so the libnice candidate can be freed straight after.
    candidate_from_nice(found, cand);
    nice_candidate_free(found);
    return PJ_SUCCESS;
  });
}

pj_status_t pj_ice_strans_enum_cands(pj_ice_strans* st, unsigned comp, unsigned* count,
                                     pj_ice_sess_cand cands[]) {
  // The count is capacity on entry and the number written on return: 4 with six candidates gives
  // the first four. A null array is accepted with capacity 0 and yields 0.
  if (!count || (!cands && *count)) return PJ_EINVAL;
  return on_thread(st, [&] {
    if (!valid_comp(st, comp)) return PJ_EINVAL;
    GSList* list = nice_agent_get_local_candidates(st->agent, st->stream_id, comp);
    unsigned written = 0;
    for (GSList* item = list; item && written < *count; item = item->next)
      candidate_from_nice(static_cast<NiceCandidate*>(item->data), &cands[written++]);
    g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
    *count = written;
    return PJ_SUCCESS;
  });
}

// The remote candidates are handed to libnice only here: it starts its checks at once.
pj_status_t pj_ice_strans_start_ice(pj_ice_strans* st, const pj_str_t* rem_ufrag,
                                    const pj_str_t* rem_passwd, unsigned rcand_cnt,
                                    const pj_ice_sess_cand rcand[]) {
  const std::string ufrag = text_of(rem_ufrag), pwd = text_of(rem_passwd);
  if (ufrag.empty() || pwd.empty() || rcand_cnt == 0 || !rcand) return PJ_EINVAL;
  return on_thread(st, [&] {
    if (!st->has_sess) return PJ_EINVALIDOP;
    if (!nice_agent_set_remote_credentials(st->agent, st->stream_id, ufrag.c_str(), pwd.c_str()))
      return PJ_EINVAL;
    st->remote_ufrag = ufrag;
    st->remote_pwd = pwd;
    // An outcome still queued from the previous negotiation now carries an older number, and
    // post_outcome drops it.
    ++st->generation;
    st->complete = false;
    // Set before the candidates are handed over, as on_component_state ignores changes while
    // running is false and libnice may signal during that call.
    st->running = true;
    // Clears READY left from an earlier negotiation, which would otherwise count towards
    // completing this one.
    for (auto& state : st->states) state = NICE_COMPONENT_STATE_CONNECTING;
    int added = 0;
    for (unsigned comp = 1; comp <= st->comp_cnt; ++comp) {
      GSList* list = nullptr;
      for (unsigned i = 0; i < rcand_cnt; ++i)
        if (rcand[i].comp_id == comp) list = g_slist_append(list, candidate_to_nice(&rcand[i], st->stream_id));
      // libnice returns the number added, or a negative value on error, which counts as 0 here: 3
      // for component 1 and -1 for component 2 make 3, so the start succeeds. It copies the
      // candidates, so the list is freed here.
      if (list) added += std::max(0, nice_agent_set_remote_candidates(st->agent, st->stream_id, comp, list));
      g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
    }
    if (added > 0) return PJ_SUCCESS;
    // Nothing was accepted, so no checks can report an outcome; the caller learns of the failure
    // from the status alone.
    st->running = false;
    return PJ_EINVAL;
  });
}

// A restart of the libnice stream ends its checks and forgets the peer; the local candidates
// stay, and the next session may take back the credentials kept from this one.
pj_status_t pj_ice_strans_stop_ice(pj_ice_strans* st) {
  return on_thread(st, [&] {
    if (!st->has_sess) return PJ_EINVALIDOP;
    st->has_sess = false;
    // Cleared before the restart, so state changes signalled during it are ignored.
    st->running = false;
    st->complete = false;
    ++st->generation;
    st->remote_ufrag.clear();
    st->remote_pwd.clear();
    if (!nice_agent_restart_stream(st->agent, st->stream_id)) return PJ_EUNKNOWN;
    // The restart makes libnice generate new local credentials, so the record's copies are read
    // again.
    strans_read_local_credentials(st);
    return PJ_SUCCESS;
  });
}

const pj_ice_sess_check* pj_ice_strans_get_valid_pair(pj_ice_strans* st, unsigned comp) {
  const pj_status_t status = on_thread(st, [&] {
    if (!valid_comp(st, comp) || !st->complete) return PJ_EINVALIDOP;
    NiceCandidate* local = nullptr;
    NiceCandidate* remote = nullptr;
    if (!nice_agent_get_selected_pair(st->agent, st->stream_id, comp, &local, &remote)) return PJ_ENOTFOUND;
    candidate_from_nice(local, &st->pair_local[comp]);
    candidate_from_nice(remote, &st->pair_remote[comp]);
    // The pair points at the record's own slots for this component; the returned pointer lives as
    // long as the record, and the next call for the same component overwrites its contents.
    st->pairs[comp] = pj_ice_sess_check{&st->pair_local[comp], &st->pair_remote[comp]};
    return PJ_SUCCESS;
  });
  return status == PJ_SUCCESS ? &st->pairs[comp] : nullptr;
}

// The datagram is copied and sent from the transport's thread; the caller never waits for it.
pj_status_t pj_ice_strans_sendto(pj_ice_strans* st, unsigned comp, const void* data,
                                 pj_size_t data_len, const pj_sockaddr_t*, int) {
  if (!st || st->destroyed || !data || data_len == 0) return PJ_EINVAL;
  if (!valid_comp(st, comp) || !st->complete) return PJ_EINVALIDOP;
  const auto* bytes = static_cast<const unsigned char*>(data);
  // Keeps the record alive until the posted send has run, even if the owner destroys it meanwhile.
  strans_ref(st);
  ioqueue_post(st->ioqueue, [st, comp, packet = std::vector<unsigned char>(bytes, bytes + data_len)] {
    // Tested again because a destroy may have come between the post and this run. The caller
    // already has PJ_SUCCESS, which means queued, so a failed send is only logged.
    if (!st->destroyed && st->agent && nice_agent_send(st->agent, st->stream_id, comp, packet.size(),
                                                       reinterpret_cast<const gchar*>(packet.data())) < 0)
      PJ_LOG(4, ("ice_strans", "send on component %u failed", comp));
    strans_unref(st);
  });
  return PJ_SUCCESS;
}
