// Media over the transport: media threads queue copies, the consume thread hands them to the
// stream transport, so no media thread ever waits for the ICE library.
#include "SipEngine/ice/ice_session.h"

// Reads the tag low byte first, so the bytes 0x34 0x12 give 0x1234. A null packet, or one that
// holds nothing after its tag, gives 0, which looks the same as a tag of 0.
int ice_stream_tag_read(const unsigned char* packet, int length) {
  if (!packet || length < kIceStreamTagSize + 1) return 0;
  return packet[0] | (packet[1] << 8);
}

// The caller provides two writable bytes. Only the low 16 bits survive: 65537 is written as 1, 0
// and reads back as 1.
void ice_stream_tag_write(int tag, unsigned char* packet) {
  packet[0] = static_cast<unsigned char>(tag & 0xff);
  packet[1] = static_cast<unsigned char>((tag >> 8) & 0xff);
}

int ice_transport_send(ice_session* ice, unsigned component, const void* packet, size_t length) {
  if (!ice || !packet || length == 0) return 0;
  const auto* bytes = static_cast<const unsigned char*>(packet);
  // The copy is made before the lock is taken, so the caller may reuse its buffer at once and the
  // lock is held only briefly.
  IcePacket block{component, std::vector<unsigned char>(bytes, bytes + length)};
  // PJLIB requires a thread it did not create to be registered before it uses PJLIB's locks.
  ice_transport_register_thread();
  pj_mutex_lock(ice->send_mutex);
  // Posting before the push is harmless: a woken consumer needs the same mutex in take_packet, so
  // it looks at the queue only after the push.
  pj_sem_post(ice->send_sem);
  ice->send_queue.push_back(std::move(block));
  pj_mutex_unlock(ice->send_mutex);
  return 0;
}

namespace {
// Moves the oldest packet out under the lock and leaves the sending to the caller, so a slow send
// never holds send_mutex.
bool take_packet(ice_session* ice, IcePacket& block) {
  pj_mutex_lock(ice->send_mutex);
  const bool taken = !ice->send_queue.empty();
  if (taken) {
    block = std::move(ice->send_queue.front());
    ice->send_queue.pop_front();
  }
  pj_mutex_unlock(ice->send_mutex);
  return taken;
}

// Under the stream-transport lock, so the core cannot destroy it meanwhile.
void send_packet(ice_session* ice, const IcePacket& block) {
  std::lock_guard lock(ice->strans_mutex);
  pj_ice_strans* strans = ice->failed ? nullptr : ice->strans;
  if (!strans) {
    PJ_LOG(1, (ICE_SENDER, "Error: No ICE instance, create it first"));
    return;
  }
  if (!pj_ice_strans_has_sess(strans)) {
    PJ_LOG(1, (ICE_SENDER, "Error: No ICE session, initialize first"));
    return;
  }
  // The packet has already left the queue, so one that comes before negotiation completes is
  // dropped, not kept for later.
  if (!pj_ice_strans_sess_is_complete(strans)) {
    PJ_LOG(1, (ICE_SENDER, "Error: ICE negotiation has not been started or is in progress"));
    return;
  }
  if (block.component < 1 || block.component > pj_ice_strans_get_running_comp_cnt(strans)) {
    PJ_LOG(1, (ICE_SENDER, "Error: invalid component ID"));
    return;
  }
  const pj_status_t status =
      pj_ice_strans_sendto(strans, block.component, block.bytes.data(), block.bytes.size(), nullptr, 0);
  if (status != PJ_SUCCESS) PJ_LOG(1, (ICE_SENDER, "Error sending data %d", status));
}
}  // namespace

// Empties the queue, then sleeps on the semaphore. One pass may take several packets, so counts
// can be left over: three packets taken after one wake-up leave two counts, and each just finds an
// empty queue. To end a sleeping thread, quit must be set and the semaphore posted.
int ice_transport_consume_thread(void* arg) {
  auto* ice = static_cast<ice_session*>(arg);
  IcePacket block;
  while (!ice->quit) {
    while (!ice->quit && take_packet(ice, block)) send_packet(ice, block);
    if (ice->quit) break;
    if (pj_sem_wait(ice->send_sem) != PJ_SUCCESS) {
      pj_sem_destroy(ice->send_sem);
      ice->send_sem = nullptr;
      break;
    }
  }
  return 0;
}
