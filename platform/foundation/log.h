#pragma once
// The app's log: one line per call, to standard error unless a sink is installed. Callers never
// pass secrets or request bodies here.
#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class LogLevel { Debug, Info, Warning, Error };

void log(LogLevel level, std::string_view line);
inline void log_warning(std::string_view line) { log(LogLevel::Warning, line); }
inline void log_error(std::string_view line) { log(LogLevel::Error, line); }

// Tests capture the lines; an empty sink restores standard error.
using LogSink = std::function<void(LogLevel, const std::string&)>;
void log_set_sink(LogSink sink);

}  // namespace platform
