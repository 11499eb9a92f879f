// Switching the engine log on and off for the core and everything below it.
#include "SipEngine/core/call_core.h"
#include "SipEngine/sal/engine_log.h"

namespace {

constexpr int kAllLevels = EngineLogDebug | EngineLogMessage | EngineLogWarning | EngineLogError | EngineLogFatal;
constexpr int kErrorsOnly = EngineLogError | EngineLogFatal;

}  // namespace

void core_enable_logs(EngineLogHandler handler) {
  engine_log_attach_ortp();
  engine_log_set_level_mask(kAllLevels);
  engine_log_set_handler(handler);
}

void core_disable_logs() {
  engine_log_attach_ortp();
  engine_log_set_level_mask(kErrorsOnly);
}
