#pragma once
// The recent-calls list of an account: a user-defaults array stored under the account number
// itself, newest first, each entry a dictionary of texts: "fangshi" (the way: "回拨" or "直拨"),
// "tel", "name", "time" and "timerStr" (the call's duration). Main thread only.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace recentCalls {

// The ways of a call, as "fangshi" holds them.
constexpr const char* kCallBack = "回拨";
constexpr const char* kDirect = "直拨";

// A new entry, written now: the way by `callBack`, the number, the name ("" for none), the local
// time as "MM月dd日 hh:mm" and the duration "0秒".
nlohmann::json entry(bool callBack, const std::string& tel, const std::string& name);
// The time of an entry: "MM月dd日 hh:mm", the 12-hour clock without an AM/PM mark, in the device's
// time zone.
std::string timeText(int64_t wall_seconds);

// The stored list; an empty array when the key is missing or holds something else.
nlohmann::json load(const std::string& account);
// Whether the account's key is stored at all.
bool exists(const std::string& account);
// Stores the whole list under the account and synchronises; false when it could not be written.
bool store(const std::string& account, const nlohmann::json& list);
// The duration text of the newest entry, written back with the rest unchanged. False, and nothing
// written, when the list is empty or its newest entry is not a dictionary.
bool setNewestDuration(const std::string& account, const std::string& timerStr);
// Removes the account's key and synchronises.
bool remove(const std::string& account);

}  // namespace recentCalls
