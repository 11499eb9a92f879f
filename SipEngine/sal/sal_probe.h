#pragma once
// The core's OPTIONS probes (balance and network quality): no op of their own; each is
// remembered by its Call-ID with its own send time, so every answer gives its own round trip.
#include "SipEngine/sal/sal.h"

// Builds and sends an OPTIONS to `to`, from `from`, through `route`; 0, or -1 when it cannot be
// built or sent.
int sal_send_probe(SalContext* context, const char* to, const char* from, const char* route);

// The answer to a probe, or its time-out (answer none): reports the round trip and the balance
// to the core, or nothing for a time-out. 0 when the request was one of our probes, else -1.
int sal_probe_answered(SalContext* context, osip_message_t* request, osip_message_t* answer);

// Probes of the context still waiting for their answer or time-out.
int sal_probes_in_flight(const SalContext* context);
