#pragma once
// The transport object's record, shared by the transport's files.
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "SipEngine/ice/ice_transport.h"
#include "pjnath.h"

#define ICE_SENDER "ice_transport"

constexpr unsigned kIceMaxRemoteCandidates = 8;
constexpr int kIceTextSize = 80;  // 79 characters and the NUL

// The peer's ICE data, read from its SDP; cleared as one block.
struct IceRemoteInfo {
  char ufrag[kIceTextSize];
  char pwd[kIceTextSize];
  unsigned comp_cnt;
  int role;      // PJ_ICE_SESS_ROLE_*, set at session initialisation
  bool restart;  // new credentials while a session ran or was complete
  pj_sockaddr def_addr[4];
  unsigned cand_cnt;
  pj_ice_sess_cand cands[kIceMaxRemoteCandidates];
};

struct IcePacket {
  unsigned component;
  std::vector<unsigned char> bytes;
};

struct ice_session {
  unsigned comp_cnt = 0;
  int max_host_cands = -1;
  std::string stun_server, turn_server, local_address;
  std::string stun_host, turn_host;  // the servers' names the stream transport's config points to
  bool turn_over_tcp = false;
  std::string turn_user, turn_password;

  pj_caching_pool pool_factory{};
  pj_pool_t* pool = nullptr;
  pj_timer_heap_t* timer_heap = nullptr;
  pj_ioqueue_t* ioqueue = nullptr;
  pj_thread_t* worker_thread = nullptr;
  pj_thread_t* consume_thread = nullptr;
  std::atomic<bool> quit{false};
  pj_ice_strans_cfg cfg{};

  // Written on the core's thread only; the send thread reads it under strans_mutex, so the
  // stream transport never goes while a packet is being handed to it.
  pj_ice_strans* strans = nullptr;
  std::mutex strans_mutex;
  // A failed operation, from the worker thread: the core's next call drops the stream transport.
  std::atomic<bool> failed{false};
  std::atomic<int> status{PJ_SUCCESS};  // last completed operation; PJ_EPENDING while gathering

  IceRemoteInfo remote{};
  IceReceiveHook receive_hook = nullptr;
  IceStateHook state_hook = nullptr;
  void* user_datum = nullptr;

  pj_sem_t* send_sem = nullptr;
  pj_mutex_t* send_mutex = nullptr;
  std::deque<IcePacket> send_queue;  // guarded by send_mutex

  std::string local_ufrag, local_pwd;  // kept from the SDP writing for a restart
};

// The stream transport, after dropping it when an operation failed meanwhile; none without one.
pj_ice_strans* ice_instance(ice_session* ice);
// Destroys the stream transport (core's thread).
void ice_drop_instance(ice_session* ice);
void ice_log_status(const char* what, pj_status_t status);
int ice_transport_consume_thread(void* arg);
// Makes a media thread known to the library once (the registration lasts until shutdown).
void ice_transport_register_thread();
