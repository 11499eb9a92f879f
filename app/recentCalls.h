#pragma once
// The recent-calls list of an account: a user-defaults array stored under the account number
// itself, newest first, each entry a dictionary of texts: "fangshi" (the way: "回拨" or "直拨"),
// "tel", "name", "time" and "timerStr" (the call's duration). Main thread only.
#include <string>

#include <nlohmann/json.hpp>

namespace recentCalls {

// The stored list; an empty array when the key is missing or holds something else.
nlohmann::json load(const std::string& account);
// Stores the whole list under the account and synchronises; false when it could not be written.
bool store(const std::string& account, const nlohmann::json& list);
// The duration text of the newest entry, written back with the rest unchanged. False, and nothing
// written, when the list is empty or its newest entry is not a dictionary.
bool setNewestDuration(const std::string& account, const std::string& timerStr);

}  // namespace recentCalls
