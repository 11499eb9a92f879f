#pragma once
// Days as the account screens write them, in the device's time zone.
#include <cstdint>
#include <string>

namespace record_dates {

constexpr int64_t kDaySeconds = 86'400;

// "yyyy-MM-dd", as the account server is asked for.
std::string requestDay(int64_t wall_seconds);
// "yyyy年MM月dd日" followed by two ideographic spaces, as the date buttons show it.
std::string titleDay(int64_t wall_seconds);

}  // namespace record_dates
