#pragma once
// SDP messages of libosip2 made from text for the tests, and back.
#include <osipparser2/sdp_message.h>

#include <memory>
#include <string>

namespace ice_testing {

struct SdpDeleter {
  void operator()(sdp_message_t* sdp) const { sdp_message_free(sdp); }
};
using SdpMessage = std::unique_ptr<sdp_message_t, SdpDeleter>;

// The session attributes go before the media line, the media attributes after it; lines are
// "name:value" or "name".
SdpMessage make_sdp(const std::string& session_attributes, const std::string& media_attributes = "",
                    const std::string& connection = "c=IN IP4 127.0.0.1\r\n", int port = 4000);
std::string sdp_text(sdp_message_t* sdp);
// The values of the session-level attributes of that name, in order.
std::string session_values(sdp_message_t* sdp, const std::string& name);

}  // namespace ice_testing
