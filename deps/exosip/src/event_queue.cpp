// The queue of events between the worker thread and the caller. It has its own lock, so
// waiting for an event never holds the stack lock.
#include <chrono>
#include <condition_variable>
#include <cstdlib>

#include "exosip_internal.h"

namespace exosip {
namespace {

// Passes events from the code that pushes them to a waiting caller, first in, first out. The queue
// owns an event from event_queue_push until eXosip_event_wait hands it out, after which the caller
// frees it with eXosip_event_free. The mutex guards the deque, and ready is signalled after each
// insertion.
struct EventQueue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<eXosip_event_t*> events;
};

EventQueue& queue() {
  static EventQueue instance;
  return instance;
}

}  // namespace

bool event_queue_push(eXosip_event_t* event) {
  if (event == nullptr) return false;
  EventQueue& q = queue();
  {
    std::lock_guard<std::mutex> guard(q.mutex);
    // A full queue refuses the new event and keeps the older ones.
    if (q.events.size() < kMaxQueuedEvents) {
      q.events.push_back(event);
      q.ready.notify_one();
      return true;
    }
  }
  // Traced before the free, since it reads event->type, and after the lock is released.
  EXOSIP_TRACE(OSIP_WARNING, "eXosip: event queue full, event %i dropped\n", int(event->type));
  eXosip_event_free(event);
  return false;
}

size_t event_queue_size() {
  EventQueue& q = queue();
  std::lock_guard<std::mutex> guard(q.mutex);
  return q.events.size();
}

void event_queue_clear() {
  EventQueue& q = queue();
  std::deque<eXosip_event_t*> old;
  {
    std::lock_guard<std::mutex> guard(q.mutex);
    // Swapping empties the queue under the lock; the events are then freed without holding up
    // other threads.
    old.swap(q.events);
  }
  for (eXosip_event_t* event : old) eXosip_event_free(event);
}

}  // namespace exosip

using namespace exosip;

extern "C" {

eXosip_event_t* eXosip_event_wait(int tv_s, int tv_ms) {
  EventQueue& q = queue();
  std::unique_lock<std::mutex> lock(q.mutex);
  // With both times 0 this is a plain poll, which eXosip_event_get relies on.
  if (q.events.empty() && (tv_s > 0 || tv_ms > 0)) {
    const auto timeout = std::chrono::seconds(tv_s) + std::chrono::milliseconds(tv_ms);
    // The predicate is checked again after each wake-up, so a spurious one, or an event another
    // waiter took first, does not end the wait early.
    q.ready.wait_for(lock, timeout, [&q] { return !q.events.empty(); });
  }
  if (q.events.empty()) return nullptr;
  eXosip_event_t* event = q.events.front();
  q.events.pop_front();
  return event;
}

eXosip_event_t* eXosip_event_get(void) { return eXosip_event_wait(0, 0); }

void eXosip_event_free(eXosip_event_t* je) {
  if (je == nullptr) return;
  if (je->request != nullptr) osip_message_free(je->request);
  if (je->response != nullptr) osip_message_free(je->response);
  if (je->ack != nullptr) osip_message_free(je->ack);
  free(je);
}

}  // extern "C"
