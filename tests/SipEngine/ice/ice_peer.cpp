/*
 * Wraps one ICE transport for tests and turns its callbacks into something a test can wait for.
 * The transport calls on_receive and on_state, which store packets and states under the mutex and
 * wake the waiters. wait_state and deliver sleep on the same condition variable, and deliver waits
 * on the receiving peer's lock and data, not on its own.
 */
#include "tests/SipEngine/ice/ice_peer.h"

#include <algorithm>
#include <chrono>

namespace ice_testing {

IcePeer::IcePeer(const IcePeerOptions& options) {
  ice_transport_global_init();
  // An empty server name becomes a null pointer, which stands for no TURN server.
  const char* turn = options.turn_server.empty() ? nullptr : options.turn_server.c_str();
  ice_ = ice_transport_new(2, options.max_host_cands, nullptr, turn, false, options.turn_user.c_str(),
                           options.turn_password.c_str(), "127.0.0.1");
  if (!ice_) return;
  // The hooks are set before the instance is created, so that its first state changes are recorded
  // too.
  ice_transport_set_hooks(ice_, on_receive, on_state, this);
  ice_transport_create_instance(ice_);
}

IcePeer::~IcePeer() { destroy(); }

void IcePeer::destroy() {
  ice_transport_destroy(ice_);
  // Cleared so that the destructor, running after an explicit destroy, does not pass on a pointer
  // already freed.
  ice_ = nullptr;
}

int IcePeer::on_receive(void* self, unsigned, const unsigned char* packet, int length) {
  auto* peer = static_cast<IcePeer*>(self);
  const int tag = ice_stream_tag_read(packet, length);
  // A tag of 0 means the packet carries no stream tag, so it is refused and not stored.
  if (tag == 0) return -1;
  std::lock_guard lock(peer->mutex_);
  peer->packets_.emplace_back(tag, std::string(reinterpret_cast<const char*>(packet) + 2, length - 2));
  peer->changed_.notify_all();
  return 0;
}

void IcePeer::on_state(void* self, int kind) {
  auto* peer = static_cast<IcePeer*>(self);
  std::lock_guard lock(peer->mutex_);
  peer->states_.push_back(kind);
  peer->changed_.notify_all();
}

int IcePeer::state_count(int kind) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count(states_.begin(), states_.end(), kind));
}

// Counts over all states recorded so far, so one reached before the call satisfies it at once. To
// wait for a repeat, pass a higher count. Returns false on timeout.
bool IcePeer::wait_state(int kind, int timeout_ms, int count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    return std::count(states_.begin(), states_.end(), kind) >= count;
  });
}

SdpMessage IcePeer::offer() {
  SdpMessage sdp = make_sdp("");
  ice_transport_encode_sdp(ice_, sdp.get(), -1);
  return sdp;
}

bool IcePeer::received(int tag, const std::string& text) const {
  std::lock_guard lock(mutex_);
  return std::find(packets_.begin(), packets_.end(), std::make_pair(tag, text)) != packets_.end();
}

// Sends up to 40 times, 50 ms apart, so it gives up after about two seconds. The receiver may end
// up with several copies, and an equal packet from an earlier call counts as success, so use a
// different text for each delivery.
bool IcePeer::deliver(IcePeer& peer, unsigned component, int tag, const std::string& text) {
  std::string packet(2, '\0');
  ice_stream_tag_write(tag, reinterpret_cast<unsigned char*>(packet.data()));
  packet += text;
  for (int attempt = 0; attempt < 40; ++attempt) {
    ice_transport_send(ice_, component, packet.data(), packet.size());
    // Locked only after sending: on_receive needs this mutex to store the packet.
    std::unique_lock lock(peer.mutex_);
    if (peer.changed_.wait_for(lock, std::chrono::milliseconds(50), [&] {
          return std::find(peer.packets_.begin(), peer.packets_.end(), std::make_pair(tag, text)) !=
                 peer.packets_.end();
        }))
      return true;
  }
  return false;
}

}  // namespace ice_testing
