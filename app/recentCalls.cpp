#include "app/recentCalls.h"

#include <ctime>

#include "platform/foundation/clock.h"
#include "platform/foundation/user_defaults.h"

namespace recentCalls {

nlohmann::json entry(bool callBack, const std::string& tel, const std::string& name) {
  return {{"fangshi", callBack ? kCallBack : kDirect},
          {"tel", tel},
          {"name", name},
          {"time", timeText(platform::clock_wall_seconds())},
          {"timerStr", "0秒"}};
}

std::string timeText(int64_t wall_seconds) {
  const std::time_t when = static_cast<std::time_t>(wall_seconds);
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%m月%d日 %I:%M", &local);
  return text;
}

bool exists(const std::string& account) { return platform::UserDefaults::standard().has_key(account); }

nlohmann::json load(const std::string& account) {
  nlohmann::json list = platform::UserDefaults::standard().object_for_key(account);
  return list.is_array() ? list : nlohmann::json::array();
}

bool store(const std::string& account, const nlohmann::json& list) {
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  return defaults.set_object(account, list) && defaults.synchronize();
}

bool setNewestDuration(const std::string& account, const std::string& timerStr) {
  nlohmann::json list = load(account);
  if (list.empty() || !list[0].is_object()) return false;
  list[0]["timerStr"] = timerStr;
  return store(account, list);
}

bool remove(const std::string& account) {
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  return defaults.remove_object(account) && defaults.synchronize();
}

}  // namespace recentCalls
