/*
 * Sends OPTIONS requests that belong to no op and turns their answers into a round-trip time and
 * an optional balance text for the core. Sending records the Call-ID and the time in a fixed table
 * shared by all contexts; the answer is matched by context and Call-ID, and its entry is cleared
 * before the core is called. Provisional answers leave the entry waiting, while a time-out clears
 * it silently.
 */
#include "SipEngine/sal/sal_probe.h"

#include <cstring>
#include <mutex>
#include <string>

#include <eXosip2/eXosip.h>

#include "SipEngine/core/call_core.h"
#include "SipEngine/sal/engine_log.h"
#include "platform/foundation/clock.h"

namespace {

constexpr int MAX_PROBES_IN_FLIGHT = 16;
constexpr int STATUS_OK = 200;

// An empty call_id marks a free slot.
struct ProbeInFlight {
  const SalContext* context = nullptr;
  std::string call_id;
  int64_t sent_ms = 0;
};

// Main-thread only, like the rest of this layer; the oldest entry gives way when it is full.
ProbeInFlight probes[MAX_PROBES_IN_FLIGHT];
// Slots are taken in turn, whether or not others have become free: after slot 15 comes (15 + 1) %
// 16 = 0. A probe overwritten while waiting is no longer recognised when its answer comes.
int next_slot = 0;

// Gives an empty string when there is no Call-ID to print, which find_probe refuses, so such a
// message cannot match a free slot.
std::string call_id_of(osip_message_t* message) {
  char* text = nullptr;
  if (!message || !message->call_id || osip_call_id_to_str(message->call_id, &text) != 0) return {};
  std::string id = text;
  osip_free(text);
  return id;
}

ProbeInFlight* find_probe(const SalContext* context, const std::string& call_id) {
  if (call_id.empty()) return nullptr;
  for (ProbeInFlight& probe : probes)
    if (probe.context == context && probe.call_id == call_id) return &probe;
  return nullptr;
}

// The balance rides in the reason phrase of a 200 whose phrase is not the plain "OK".
const char* balance_text(osip_message_t* answer) {
  if (osip_message_get_status_code(answer) != STATUS_OK) return nullptr;
  const char* phrase = osip_message_get_reason_phrase(answer);
  if (!phrase || std::strcmp(phrase, "OK") == 0) return nullptr;
  return phrase;
}

}  // namespace

int sal_send_probe(SalContext* context, const char* to, const char* from, const char* route) {
  osip_message_t* options = nullptr;
  eXosip_lock();
  if (eXosip_options_build_request(&options, to, from, route) != 0 || !options) {
    eXosip_unlock();
    return -1;
  }
  // The Call-ID is read before sending, because the send hands the message to the stack.
  const std::string call_id = call_id_of(options);
  const int64_t now = platform::clock_now_ms();
  const int sent = eXosip_options_send_request(options);
  eXosip_unlock();
  // A probe that was not sent takes no slot, so it cannot push out one still waiting.
  if (sent < 0) return -1;
  ProbeInFlight& slot = probes[next_slot];
  next_slot = (next_slot + 1) % MAX_PROBES_IN_FLIGHT;
  slot.context = context;
  slot.call_id = call_id;
  slot.sent_ms = now;
  return 0;
}

int sal_probe_answered(SalContext* context, osip_message_t* request, osip_message_t* answer) {
  ProbeInFlight* probe = find_probe(context, call_id_of(request));
  if (!probe) return -1;
  if (answer && osip_message_get_status_code(answer) < STATUS_OK) return 0;  // wait for the final one
  // The time is saved and the slot freed before the callback, so a repeated answer is not reported
  // twice and a new probe sent from the callback is not wiped.
  const int64_t sent_ms = probe->sent_ms;
  *probe = ProbeInFlight{};
  if (!answer) return 0;  // no answer: nothing to report
  // A probe sent at 1000 ms and answered at 1180 ms gives 180.
  const int round_trip = static_cast<int>(platform::clock_now_ms() - sent_ms);
  CallCore* core = sal_context_get_user_data(context);
  // The balance text points into the answer, so it is valid only during the callback; it is null
  // when there is none.
  if (core && core->callbacks.network_quality) core->callbacks.network_quality(core, round_trip, balance_text(answer));
  engine_message("network quality %d ms !", round_trip);
  return 0;
}

int sal_probes_in_flight(const SalContext* context) {
  int count = 0;
  for (const ProbeInFlight& probe : probes) count += probe.context == context && !probe.call_id.empty();
  return count;
}
