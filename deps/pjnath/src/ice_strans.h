#pragma once
// The ICE stream transport's record, shared by its files. Every field below the callbacks is
// touched on the I/O queue's thread only, but for the atomics, which other threads read.
#include <nice/agent.h>

#include <atomic>
#include <string>

#include "pjnath.h"
#include "pjnath_internal.h"

struct pj_ice_strans {
  std::atomic<int> refs{1};  // the owner's, plus one per piece of posted work
  pj_ioqueue_t* ioqueue = nullptr;
  pj_ice_strans_cb cb{};
  void* user_data = nullptr;
  unsigned comp_cnt = 0;

  NiceAgent* agent = nullptr;
  guint stream_id = 0;
  std::atomic<bool> destroyed{false};  // no callback is made once set
  std::atomic<bool> has_sess{false};
  std::atomic<bool> running{false};   // checks started, no outcome yet
  std::atomic<bool> complete{false};  // every component ready
  unsigned generation = 0;            // a new negotiation or a stop makes older outcomes stale
  NiceComponentState states[PJ_ICE_MAX_COMP + 1] = {};

  std::string local_ufrag, local_pwd, remote_ufrag, remote_pwd;
  pj_ice_sess_cand pair_local[PJ_ICE_MAX_COMP + 1] = {};
  pj_ice_sess_cand pair_remote[PJ_ICE_MAX_COMP + 1] = {};
  pj_ice_sess_check pairs[PJ_ICE_MAX_COMP + 1] = {};
};

void strans_ref(pj_ice_strans* ice_st);
void strans_unref(pj_ice_strans* ice_st);
// The agent's local credentials into the record (on the transport's thread).
void strans_read_local_credentials(pj_ice_strans* ice_st);

// Candidates between libnice's form and pjnath's.
void candidate_from_nice(const NiceCandidate* from, pj_ice_sess_cand* to);
NiceCandidate* candidate_to_nice(const pj_ice_sess_cand* from, guint stream_id);

// Setting up the agent from the configuration; the status of the failed step.
pj_status_t strans_setup_agent(pj_ice_strans* ice_st, const pj_ice_strans_cfg* cfg);
