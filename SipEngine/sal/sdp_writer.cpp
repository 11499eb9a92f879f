// Writes a MediaDescription as an SDP message. The printer of libosip2 places the lines.
#include "SipEngine/sal/sdp_media.h"
#include "SipEngine/sal/engine_log.h"

#include <osipparser2/osip_port.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const char* address_family(const char* addr) { return std::strchr(addr, ':') != nullptr ? "IP6" : "IP4"; }

// libosip2 takes ownership of every text handed to its setters.
char* dup(const char* text) { return osip_strdup(text); }

// Texts read from a peer (MIME names, fmtp) have no fixed bound, so the buffer is sized to fit.
__attribute__((format(printf, 1, 2))) char* dup_format(const char* format, ...) {
  // The first pass only measures. It uses up the argument list, so the list is started again for
  // the pass that writes. The result is null when formatting or allocation fails.
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length < 0) return nullptr;
  auto* text = static_cast<char*>(osip_malloc(static_cast<size_t>(length) + 1));
  if (text == nullptr) return nullptr;
  va_start(args, format);
  std::vsnprintf(text, static_cast<size_t>(length) + 1, format, args);
  va_end(args);
  return text;
}

char* dup_int(int value) { return dup_format("%i", value); }

// For other types the text belongs to the stream, so the result must not outlive it; add_stream
// duplicates it at once.
const char* media_name(const StreamDescription& stream) {
  switch (stream.type) {
    case STREAM_AUDIO: return "audio";
    case STREAM_VIDEO: return "video";
    case STREAM_DATA: return "data";
    default: return stream.type_other;
  }
}

// Any value outside the three cases is announced as sendrecv, which is also what SDP assumes when
// no direction is given.
const char* direction_name(int dir) {
  switch (dir) {
    case STREAM_SEND_ONLY: return "sendonly";
    case STREAM_RECV_ONLY: return "recvonly";
    case STREAM_INACTIVE: return "inactive";
    default: return "sendrecv";
  }
}

// A session on hold by us announces the null address, so the peer sends nothing.
void add_session_lines(sdp_message_t* msg, const MediaDescription* md, const char** session_addr) {
  const char* family = address_family(md->addr);
  // The fields of the o= line are separated by spaces, so an empty user name would shift them; SDP
  // uses "-" for none.
  const char* username = md->username[0] != '\0' ? md->username : "-";
  sdp_message_v_version_set(msg, dup("0"));
  sdp_message_o_origin_set(msg, dup(username), dup("829"), dup("928"), dup("IN"), dup(family), dup(md->addr));
  sdp_message_s_name_set(msg, dup("call"));
  *session_addr = md->addr;
  // The third character of "IP4" or "IP6" picks the null address of the same family. The o= line
  // keeps the real address; only the c= line and the comparison in add_stream see the null one.
  if (media_description_has_dir(md, STREAM_SEND_ONLY)) *session_addr = family[2] == '6' ? "::0" : "0.0.0.0";
  // Position -1 places a line at session level; positions from 0 up name an m= line.
  sdp_message_c_connection_add(msg, -1, dup("IN"), dup(family), dup(*session_addr), nullptr, nullptr);
  sdp_message_t_time_descr_add(msg, dup("0"), dup("0"));
  if (md->bandwidth > 0) sdp_message_b_bandwidth_add(msg, -1, dup("AS"), dup_int(md->bandwidth));
}

// Writes one a=crypto line for each usable slot, in array order. An unsupported suite is skipped
// with a warning, while any other value ends the list: slots holding SHA1_80, NO_AUTH, SHA1_32 and
// then an unset suite give two lines.
void add_crypto_lines(sdp_message_t* msg, int index, const StreamDescription& stream) {
  for (const StreamCrypto& crypto : stream.crypto) {
    const char* suite = nullptr;
    switch (crypto.suite) {
      case AES_CM_128_HMAC_SHA1_80: suite = "AES_CM_128_HMAC_SHA1_80"; break;
      case AES_CM_128_HMAC_SHA1_32: suite = "AES_CM_128_HMAC_SHA1_32"; break;
      case AES_128_NO_AUTH: engine_warning("Unsupported crypto suite: AES_128_NO_AUTH"); continue;
      case NO_CIPHER_SHA1_80: engine_warning("Unsupported crypto suite: NO_CIPHER_SHA1_80"); continue;
      default: return;
    }
    sdp_message_a_attribute_add(msg, index, dup("crypto"),
                                dup_format("%d %s inline:%s", crypto.tag, suite, crypto.key));
  }
}

// The payload number ties the parts together: it joins the format list of the m= line and opens
// the rtpmap and fmtp texts. Number 0 with PCMU at 8000 Hz gives "0 PCMU/8000/1" for one channel
// and "0 PCMU/8000" when channels is 0.
void add_payload(sdp_message_t* msg, int index, const PayloadType* pt) {
  const int number = payload_type_get_number(pt);
  // A null must not reach %s, where its effect is undefined.
  const char* mime = pt->mime_type != nullptr ? pt->mime_type : "";
  char* rtpmap = pt->channels >= 1 ? dup_format("%i %s/%i/%i", number, mime, pt->clock_rate, pt->channels)
                                   : dup_format("%i %s/%i", number, mime, pt->clock_rate);
  sdp_message_m_payload_add(msg, index, dup_int(number));
  sdp_message_a_attribute_add(msg, index, dup("rtpmap"), rtpmap);
  if (pt->recv_fmtp != nullptr)
    sdp_message_a_attribute_add(msg, index, dup("fmtp"), dup_format("%i %s", number, pt->recv_fmtp));
}

void add_stream(sdp_message_t* msg, int index, const StreamDescription& stream, const char* session_addr) {
  // Address and port are chosen together, from the first candidate if it has an address and
  // otherwise from the stream, so a mapped address is never paired with a local port.
  const StreamCandidate& mapped = stream.candidates[0];
  const bool use_mapped = mapped.addr[0] != '\0';
  const char* addr = use_mapped ? mapped.addr : stream.addr;
  const int port = use_mapped ? mapped.port : stream.port;
  const bool secure = stream.proto == MEDIA_PROTO_RTP_SAVP;
  // This appends the m= line, and the calls below attach to it by index. It must therefore come
  // first, and streams must be added in order from 0.
  sdp_message_m_media_add(msg, dup(media_name(stream)), dup_int(port), nullptr, dup(secure ? "RTP/SAVP" : "RTP/AVP"));
  // A stream read from a peer without its own c= line has no address: it keeps the session's.
  if (addr[0] != '\0' && std::strcmp(addr, session_addr) != 0)
    sdp_message_c_connection_add(msg, index, dup("IN"), dup(address_family(addr)), dup(addr), nullptr, nullptr);
  if (secure) add_crypto_lines(msg, index, stream);
  if (stream.bandwidth > 0) sdp_message_b_bandwidth_add(msg, index, dup("AS"), dup_int(stream.bandwidth));
  if (stream.ptime > 0) sdp_message_a_attribute_add(msg, index, dup("ptime"), dup_int(stream.ptime));
  // The list order becomes the order of formats on the m= line, which SDP reads as preference.
  for (const bctbx_list_t* it = stream.payloads; it != nullptr; it = it->next)
    add_payload(msg, index, static_cast<const PayloadType*>(it->data));
  // A null value yields a bare attribute such as "a=sendrecv", without a colon.
  sdp_message_a_attribute_add(msg, index, dup(direction_name(stream.dir)), nullptr);
}

}  // namespace

// The caller owns the message and releases it with sdp_message_free. The session lines come first
// because they settle the address that each stream is compared with.
sdp_message_t* sdp_from_media_description(const MediaDescription* md) {
  sdp_message_t* msg = nullptr;
  if (sdp_message_init(&msg) != 0) return nullptr;
  const char* session_addr = nullptr;
  add_session_lines(msg, md, &session_addr);
  // Streams with port 0 get their m= line too, so that positions keep matching between offer and
  // answer.
  for (int i = 0; i < md->nstreams && i < MEDIA_MAX_STREAMS; i++) add_stream(msg, i, md->streams[i], session_addr);
  return msg;
}
