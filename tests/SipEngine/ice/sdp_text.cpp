/*
 * Builds a minimal SDP with one audio line as text, lets libosip2 parse it, and reads text or
 * attribute values back out. Going through the parser gives the tests the same structures as a
 * received body. A message returned by make_sdp frees itself, while the reading functions only
 * borrow the pointer.
 */
#include "tests/SipEngine/ice/sdp_text.h"

#include <osipparser2/osip_port.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace ice_testing {

namespace {
// Turns each non-empty line into "a=line" with CRLF, so "fec:1" becomes "a=fec:1"; empty input
// adds nothing.
std::string attribute_lines(const std::string& lines) {
  std::istringstream in(lines);
  std::string line, out;
  while (std::getline(in, line, '\n'))
    if (!line.empty()) out += "a=" + line + "\r\n";
  return out;
}
}  // namespace

SdpMessage make_sdp(const std::string& session_attributes, const std::string& media_attributes,
                    const std::string& connection, int port) {
  const std::string text = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\n" + connection + "t=0 0\r\n" +
                           attribute_lines(session_attributes) + "m=audio " + std::to_string(port) +
                           " RTP/AVP 0\r\n" + attribute_lines(media_attributes);
  sdp_message_t* sdp = nullptr;
  sdp_message_init(&sdp);
  if (sdp_message_parse(sdp, text.c_str()) != 0) {
    sdp_message_free(sdp);
    return nullptr;
  }
  return SdpMessage(sdp);
}

std::string sdp_text(sdp_message_t* sdp) {
  char* text = nullptr;
  if (sdp_message_to_str(sdp, &text) != 0 || !text) return "";
  std::string copy(text);
  osip_free(text);
  return copy;
}

std::string session_values(sdp_message_t* sdp, const std::string& name) {
  std::string values;
  for (int i = 0;; ++i) {
    // Position -1 is the session level; a null result marks the end of the list.
    sdp_attribute_t* attribute = sdp_message_attribute_get(sdp, -1, i);
    if (!attribute) return values;
    if (attribute->a_att_field && name == attribute->a_att_field)
      values += std::string(attribute->a_att_value ? attribute->a_att_value : "") + ";";
  }
}

}  // namespace ice_testing
