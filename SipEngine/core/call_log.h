#pragma once
// The log of one call: made with the call, completed when it ends, kept in the core's list.
#include <cstdint>

#include "SipEngine/sal/sal.h"

struct CallCore;

enum CallDirection { CallOutgoing = 0, CallIncoming = 1 };

enum CallStatus { CallSuccess = 0, CallAborted = 1, CallMissed = 2, CallDeclined = 3 };

struct CallLog {
  int direction = CallOutgoing;  // CallDirection
  int status = CallSuccess;      // CallStatus
  SIPAddress* from = nullptr;    // owned
  SIPAddress* to = nullptr;      // owned
  char start_date[128] = {};     // local time, "%Y-%m-%d %H:%M"
  unsigned duration = 0;         // s from connection to completion; 0 if never connected
  int user_datum = 0;
  uint8_t video = 0;
  char record_file[2048] = {};
};

// Takes ownership of both addresses; the start date is now.
CallLog* call_log_new(int direction, SIPAddress* from, SIPAddress* to);
void call_log_destroy(CallLog* log);
// Frees every kept log (at core end).
void core_free_call_logs(CallCore* core);
