/*
 * Answers from the system clocks or, in virtual mode, from a stored instant that moves on request.
 * Wall time is then that instant plus an offset, so one advance moves both.
 */
#include "platform/foundation/clock.h"

#include <atomic>
#include <chrono>

namespace platform {
namespace {

std::atomic<bool> virtual_mode{false};
std::atomic<int64_t> virtual_now_ms{0};
std::atomic<int64_t> virtual_wall_offset_ms{0};  // wall time minus monotonic time when frozen

int64_t real_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t real_wall_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

int64_t clock_now_ms() { return virtual_mode.load() ? virtual_now_ms.load() : real_now_ms(); }

int64_t clock_wall_seconds() {
  if (!virtual_mode.load()) return real_wall_ms() / 1000;
  return (virtual_now_ms.load() + virtual_wall_offset_ms.load()) / 1000;
}

void clock_use_virtual() {
  const int64_t now = real_now_ms();
  virtual_wall_offset_ms.store(real_wall_ms() - now);
  virtual_now_ms.store(now);
  // Set last, so a reader that sees virtual mode also sees the new instant and offset.
  virtual_mode.store(true);
}

void clock_advance_ms(int64_t ms) { virtual_now_ms.fetch_add(ms); }

void clock_set_virtual_wall_seconds(int64_t wall_seconds) {
  // At instant 5000, asking for 100 s stores 95000; after 2000 ms more the wall reads 102.
  // clock_use_virtual replaces the offset, so call it first.
  virtual_wall_offset_ms.store(wall_seconds * 1000 - virtual_now_ms.load());
}

void clock_use_real() { virtual_mode.store(false); }

bool clock_is_virtual() { return virtual_mode.load(); }

}  // namespace platform
