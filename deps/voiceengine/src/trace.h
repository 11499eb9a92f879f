#pragma once
// The engine's trace lines: filtered by the process-wide filter, written to the trace file and
// handed to the trace callback.
#include "deps/voiceengine/include/common_types.h"

namespace webrtc::voe {

void TraceLine(TraceLevel level, int channel, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace webrtc::voe
