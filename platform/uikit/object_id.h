#pragma once
// Serial numbers that name views, alerts and sheets for whoever shows them elsewhere (a page
// for people): given at construction, never reused in a process, never derived from an address.
#include <cstdint>

namespace ui {

uint64_t next_object_id();

}  // namespace ui
