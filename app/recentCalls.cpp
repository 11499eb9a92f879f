#include "app/recentCalls.h"

#include "platform/foundation/user_defaults.h"

namespace recentCalls {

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

}  // namespace recentCalls
