#pragma once
// Iterates an engine as the app's timer does, a little faster, until done() or the time-out.
#include <unistd.h>

#include <functional>

#include "SipEngine/api/SipEngine.h"

inline bool iterate_engine_until(SipEngine* engine, const std::function<bool()>& done, int timeout_ms = 8000) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    engine->Iterate();
    if (done()) return true;
    usleep(20 * 1000);
  }
  return false;
}
