// The peer's ICE data read from any SDP text: bounded, and never past a field.
#include <cstddef>
#include <cstdint>

#include "SipEngine/ice/ice_transport.h"
#include "SipEngine/sal/sdp_media.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ice_session* ice = [] {
    ice_transport_global_init([](int, const char*, int) {});  // quiet: the lines are not under test
    ice_session* made = ice_transport_new(2, 1, nullptr, nullptr, false, "", "", "127.0.0.1");
    ice_transport_create_instance(made);
    return made;
  }();
  // The signalling layer's own reading of a received body, as the call's hook gets it.
  sdp_message_t* sdp = sdp_parse_text(reinterpret_cast<const char*>(data), size);
  if (!sdp) return 0;
  ice_transport_decode_sdp(sdp, ice, -1);
  sdp_message_free(sdp);
  return 0;
}
