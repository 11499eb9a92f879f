#pragma once
// The core's callback table as the facade fills it, and the engine's log handler.
#include <cstdarg>

struct CoreCallbacks;
struct CallLog;
struct CallReport;

// Zeroes the table and sets the entries the facade handles.
void sip_engine_fill_core_callbacks(CoreCallbacks* table);
// Formats a log line and hands it to the current engine's observer.
void sip_engine_log_handler(int level, const char* format, va_list args);
// The report of a completed call log, each text cut to its field.
void call_report_from_log(const CallLog* log, CallReport* report);
