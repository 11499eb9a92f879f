// Library start-up and shutdown, strings and status texts.
#include <cstdio>
#include <cstring>

#include "pjlib-util.h"
#include "pjnath.h"
#include "pjnath_internal.h"

// Starts the library and turns status codes into text. pj_init does the one piece of start-up
// work, hooking libnice's log into ours; the other start-up calls just succeed and shutdown does
// nothing. For errors, pj_strerror writes into the caller's buffer and returns a view of that same
// buffer.
pj_status_t pj_init() {
  // A function-local static is initialised once even under concurrent calls, so repeated pj_init
  // calls attach the handler a single time.
  static const bool attached = (pj_log_attach_libnice(), true);
  (void)attached;
  return PJ_SUCCESS;
}
void pj_shutdown() {}
pj_status_t pjlib_util_init() { return PJ_SUCCESS; }
pj_status_t pjnath_init() { return PJ_SUCCESS; }

// The result borrows the caller's characters and must not outlive them; null gives length 0.
pj_str_t pj_str(char* text) { return pj_str_t{text, text ? static_cast<pj_ssize_t>(std::strlen(text)) : 0}; }

namespace {
const char* status_text(pj_status_t status) {
  switch (status) {
    case PJ_SUCCESS: return "Success";
    case PJ_EUNKNOWN: return "Unknown Error (PJ_EUNKNOWN)";
    case PJ_EPENDING: return "Pending operation (PJ_EPENDING)";
    case PJ_EINVAL: return "Invalid argument (PJ_EINVAL)";
    case PJ_ENOTFOUND: return "Not found (PJ_ENOTFOUND)";
    case PJ_ENOMEM: return "Not enough memory (PJ_ENOMEM)";
    case PJ_ETIMEDOUT: return "Operation timed out (PJ_ETIMEDOUT)";
    case PJ_EBUSY: return "Object is busy (PJ_EBUSY)";
    case PJ_EINVALIDOP: return "Invalid operation (PJ_EINVALIDOP)";
    case PJ_EEXISTS: return "Object already exists (PJ_EEXISTS)";
    case PJ_ETOOBIG: return "Object too big (PJ_ETOOBIG)";
    case PJNATH_EICEFAILED: return "ICE connectivity check failed (PJNATH_EICEFAILED)";
    case PJNATH_EICENOCAND: return "No candidate gathered (PJNATH_EICENOCAND)";
    default: return nullptr;
  }
}
}  // namespace

pj_str_t pj_strerror(pj_status_t status, char* buffer, pj_size_t size) {
  if (!buffer || size == 0) return pj_str_t{buffer, 0};
  const char* text = status_text(status);
  if (text)
    std::snprintf(buffer, size, "%s", text);
  else
    std::snprintf(buffer, size, "Unknown error %d", status);
  // snprintf cuts and terminates the text, so "Success" in a 5-byte buffer comes back as "Succ"
  // with length 4.
  return pj_str(buffer);
}
