#include "SipEngine/media/telephone_event_queue.h"

#include <algorithm>

namespace {
// Enough for a dialled string between two iterations; a peer flooding events grows nothing.
constexpr size_t kMaxWaitingEvents = 64;
}  // namespace

void TelephoneEventQueue::OnReceivedTelephoneEventOutOfBand(int channel, int event, bool end) {
  if (end) return;  // one report per event, at its start
  std::lock_guard lock(mutex_);
  if (events_.size() < kMaxWaitingEvents) events_.emplace_back(channel, event);
}

int TelephoneEventQueue::Take(int channel) {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(events_.begin(), events_.end(), [&](const auto& e) { return e.first == channel; });
  if (it == events_.end()) return -1;
  const int event = it->second;
  events_.erase(it);
  return event;
}

void TelephoneEventQueue::Forget(int channel) {
  std::lock_guard lock(mutex_);
  std::erase_if(events_, [&](const auto& e) { return e.first == channel; });
}
