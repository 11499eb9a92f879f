#pragma once
// The process's one clock. Everything that waits or measures time in the engine and the app
// reads it, so that tests can switch to a virtual time and step it instead of sleeping.
#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start: monotonic real time, or the virtual time when set.
int64_t clock_now_ms();

// Seconds since the Unix epoch (wall time, or the virtual time's wall equivalent).
int64_t clock_wall_seconds();

// Tests: freeze time at the current instant and move it only by clock_advance_ms.
void clock_use_virtual();
void clock_advance_ms(int64_t ms);
// Tests, on the virtual clock: the wall time reads `wall_seconds` now and moves on with it.
void clock_set_virtual_wall_seconds(int64_t wall_seconds);
void clock_use_real();
bool clock_is_virtual();

}  // namespace platform
