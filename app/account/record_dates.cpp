#include "app/account/record_dates.h"

#include <ctime>

namespace record_dates {
namespace {

std::string local_day(int64_t wall_seconds, const char* format) {
  const std::time_t when = static_cast<std::time_t>(wall_seconds);
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  const size_t length = std::strftime(text, sizeof text, format, &local);
  return std::string(text, length);
}

}  // namespace

std::string requestDay(int64_t wall_seconds) { return local_day(wall_seconds, "%Y-%m-%d"); }

std::string titleDay(int64_t wall_seconds) { return local_day(wall_seconds, "%Y年%m月%d日\u3000\u3000"); }

}  // namespace record_dates
