// Operations whose work lands with later parts of the engine (media, video, chat and friends).
// Until then each reports that it is not available: -1, or none, false or 0 for queries. Nothing
// here claims work it did not do.
#include "SipEngine/api/SipEngineImpl.h"

int SipEngineImpl::SwapCamera(int) { return -1; }


