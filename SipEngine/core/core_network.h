#pragma once
// Network state and SIP transports of the core (used by its creation and iterate).
#include <cstdint>

struct CallCore;

// Opens the configured transports afresh and re-registers every account; -1 when UDP failed.
int apply_sip_transports(CallCore* core);
void apply_network_state(CallCore* core, bool up, int64_t now_s);
// The automatic local-address check, at most every 5 s while monitoring is active.
void core_check_local_address(CallCore* core, int64_t now_ms);
