// Reads an SDP message parsed by libosip2 into a MediaDescription. Everything here comes from the
// peer: numbers are range-checked and texts are cut to their fields.
#include "SipEngine/sal/sdp_media.h"
#include "SipEngine/sal/engine_log.h"

#include <ortp/ortp.h>
#include <ortp/rtpprofile.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// RTP carries the payload type in seven bits, so 127 is the highest number.
constexpr int MAX_PAYLOAD_NUMBER = 127;
constexpr int MAX_PORT = 65535;
constexpr int CRYPTO_WORD_SIZE = 257;  // words of an a=crypto line: 256 characters and the NUL

// Copies at most size - 1 characters and always ends the field with a NUL. text must not be null
// and size must be at least 1; strnlen keeps the scan from running past the part that fits.
void copy_cut(char* field, size_t size, const char* text) {
  const size_t length = strnlen(text, size - 1);
  std::memcpy(field, text, length);
  field[length] = '\0';
}

// Leading digits of text as an int; false when there are none or they exceed INT_MAX.
bool read_decimal(const char* text, int* value, const char** end = nullptr) {
  // A sign or a leading blank counts as no digits, which is why callers skip blanks first. On
  // failure *value and *end are left alone, so callers can preset a default.
  if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  long long number = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); text++) {
    number = number * 10 + (*text - '0');
    // Checked after every digit, so number never grows far enough to overflow a long long, however
    // long the digits run.
    if (number > INT_MAX) return false;
  }
  *value = static_cast<int>(number);
  // end lets a caller go on parsing: "96 PCMU/8000" gives 96 and leaves end at the blank.
  if (end != nullptr) *end = text;
  return true;
}

const char* skip_blanks(const char* text) {
  while (*text == ' ' || *text == '\t') text++;
  return text;
}

// The RTP library's audio/video profile names the static payload numbers; ortp_init fills it
// (it counts its callers, so a second call elsewhere is harmless).
const RtpProfile* standard_profile() {
  // The static initialiser runs once, on first use, so this function adds just one ortp_init call.
  static const RtpProfile* profile = [] {
    ortp_init();
    return &av_profile;
  }();
  return profile;
}

// Each a= line of a media section, until visit returns true.
template <typename Visit>
void for_each_attribute(sdp_message_t* msg, int index, Visit visit) {
  sdp_attribute_t* attr = nullptr;
  // index is the position of the m= line. The value handed to visit may be null, as in a=sendonly,
  // so visitors that read it must check.
  for (int k = 0; (attr = sdp_message_attribute_get(msg, index, k)) != nullptr; k++) {
    if (attr->a_att_field != nullptr && visit(attr->a_att_field, attr->a_att_value)) return;
  }
}

// Value of the last b=AS line at the level, or keep when there is none.
int read_as_bandwidth(sdp_message_t* msg, int index, int keep) {
  sdp_bandwidth_t* bw = nullptr;
  for (int k = 0; (bw = sdp_message_bandwidth_get(msg, index, k)) != nullptr; k++) {
    // A value that does not parse is passed over: AS:512 followed by AS:x still gives 512.
    int value = 0;
    if (bw->b_bwtype != nullptr && strcasecmp(bw->b_bwtype, "AS") == 0 && bw->b_bandwidth != nullptr &&
        read_decimal(bw->b_bandwidth, &value))
      keep = value;
  }
  return keep;
}

// Names are compared without regard to case. The text itself is kept just for STREAM_OTHER; a
// missing name arrives as "" and also ends up there.
int read_stream_type(const char* name, StreamDescription* stream) {
  if (strcasecmp(name, "audio") == 0) return STREAM_AUDIO;
  if (strcasecmp(name, "video") == 0) return STREAM_VIDEO;
  if (strcasecmp(name, "data") == 0) return STREAM_DATA;
  copy_cut(stream->type_other, sizeof stream->type_other, name);
  return STREAM_OTHER;
}

// The match is on the whole name, so a variant such as RTP/AVPF is MEDIA_PROTO_OTHER. RTP/SAVP is
// the one that makes read_stream look for crypto lines.
int read_proto(const char* name) {
  if (name == nullptr) return MEDIA_PROTO_OTHER;
  if (strcasecmp(name, "RTP/AVP") == 0) return MEDIA_PROTO_RTP_AVP;
  if (strcasecmp(name, "RTP/SAVP") == 0) return MEDIA_PROTO_RTP_SAVP;
  return MEDIA_PROTO_OTHER;
}

// A port that is not a number from 0 to 65535 rejects the stream.
int read_port(const char* text) {
  int port = 0;
  // SDP marks a refused stream with port 0, so 70000 or a missing port is turned into that.
  if (text == nullptr || !read_decimal(text, &port) || port > MAX_PORT) return 0;
  return port;
}

int read_ptime(sdp_message_t* msg, int index) {
  int ptime = 0;
  for_each_attribute(msg, index, [&](const char* field, const char* value) {
    if (std::strcmp(field, "ptime") != 0 || value == nullptr) return false;
    // The first readable ptime wins. A strange line is logged and the search goes on; with no
    // readable line the result stays 0.
    if (read_decimal(skip_blanks(value), &ptime)) return true;
    engine_warning("sdp has a strange a=ptime line (%s) ", value);
    return false;
  });
  return ptime;
}

// "recvonly" counts as send-only, as the engine has always read it.
int read_direction(sdp_message_t* msg, int index) {
  // SDP takes a stream without a direction line as sendrecv. The first direction line found
  // decides, later ones are not reached.
  int dir = STREAM_SEND_RECV;
  for_each_attribute(msg, index, [&](const char* field, const char*) {
    if (std::strcmp(field, "sendrecv") == 0)
      dir = STREAM_SEND_RECV;
    else if (std::strcmp(field, "sendonly") == 0 || std::strcmp(field, "recvonly") == 0)
      dir = STREAM_SEND_ONLY;
    else if (std::strcmp(field, "inactive") == 0)
      dir = STREAM_INACTIVE;
    else
      return false;
    return true;
  });
  return dir;
}

// Compares four characters, so prefix must be at least that long: "rtpm" stands for rtpmap.
bool is_payload_attribute(const char* field, const char* prefix) { return std::strncmp(field, prefix, 4) == 0; }

// Once per stream, so that a peer's long format list cannot multiply the warnings.
void report_strange_payload_lines(sdp_message_t* msg, int index) {
  for_each_attribute(msg, index, [&](const char* field, const char* value) {
    int number = 0;
    if ((is_payload_attribute(field, "rtpm") || is_payload_attribute(field, "fmtp")) && value != nullptr &&
        !read_decimal(skip_blanks(value), &number))
      engine_warning("sdp has a strange a= line (%s) nb=%i", value, 0);
    // Never stops the walk, so each strange line is reported, not just the first.
    return false;
  });
}

// The text after "<number> " of the first a= line whose name begins with prefix (rtpmap, fmtp).
const char* find_payload_attribute(sdp_message_t* msg, int index, const char* prefix, int number) {
  // The result points into msg and is good for as long as msg is; null means no line matched.
  const char* found = nullptr;
  for_each_attribute(msg, index, [&](const char* field, const char* value) {
    if (!is_payload_attribute(field, prefix) || value == nullptr) return false;
    int value_number = 0;
    const char* rest = nullptr;
    // The whole number is read before comparing, so a search for 9 does not stop at "96 ...". For
    // number 96, "96 opus/48000/2" gives "opus/48000/2".
    if (!read_decimal(skip_blanks(value), &value_number, &rest) || value_number != number ||
        (*rest != ' ' && *rest != '\t'))
      return false;
    found = skip_blanks(rest);
    return true;
  });
  return found;
}

int payload_kind(int stream_type) {
  if (stream_type == STREAM_AUDIO) return PAYLOAD_AUDIO_PACKETIZED;
  if (stream_type == STREAM_VIDEO) return PAYLOAD_VIDEO;
  return PAYLOAD_OTHER;
}

// "<name>/<rate>[/<channels>]"; G722 is always taken at 16000 Hz.
void fill_from_rtpmap(PayloadType* pt, const char* map) {
  // For "opus/48000/2" the name is 4 characters long, the rate 48000 and the channels 2;
  // "PCMU/8000" has no second slash and keeps 1 channel. The name is allocated with the RTP
  // library's allocator because payload_type_destroy frees it.
  const char* slash = std::strchr(map, '/');
  const size_t name_length = slash != nullptr ? static_cast<size_t>(slash - map) : std::strlen(map);
  pt->mime_type = static_cast<char*>(ortp_malloc(name_length + 1));
  std::memcpy(pt->mime_type, map, name_length);
  pt->mime_type[name_length] = '\0';
  pt->channels = 1;
  const char* end = nullptr;
  if (slash != nullptr && read_decimal(slash + 1, &pt->clock_rate, &end) && *end == '/') {
    int channels = 0;
    if (read_decimal(end + 1, &channels)) pt->channels = channels;
  }
  // By convention an rtpmap gives G722 a clock of 8000 although the codec samples at 16000, so the
  // rate in the line is overruled.
  if (strcasecmp(pt->mime_type, "G722") == 0) pt->clock_rate = 16000;
}

// A payload named by its m= format, or null when the format is unknown or out of range.
PayloadType* read_payload(sdp_message_t* msg, int index, const char* format, int stream_type) {
  int number = -1;
  // Checked before either lookup, so a number above 127 or a format that is not a number finds
  // nothing and is dropped below. For the latter, number is still -1 in the log.
  const bool in_range = read_decimal(format, &number) && number <= MAX_PAYLOAD_NUMBER;
  const char* map = in_range ? find_payload_attribute(msg, index, "rtpm", number) : nullptr;
  const PayloadType* standard = in_range ? rtp_profile_get_payload(standard_profile(), number) : nullptr;
  if (map == nullptr && standard == nullptr) {
    engine_error("payload number %i has no rtpmap and is unknown in AV Profile, ignored.", number);
    return nullptr;
  }
  PayloadType* pt = payload_type_new();
  payload_type_set_number(pt, number);
  pt->type = payload_kind(stream_type);
  // The peer's rtpmap wins over the standard profile. The profile serves static numbers sent
  // without one: format "0" alone becomes PCMU at 8000 Hz.
  if (map != nullptr) {
    fill_from_rtpmap(pt, map);
  } else {
    // Needs its own copy, since destroying this payload frees the name while the profile's entry
    // is shared.
    pt->mime_type = ortp_strdup(standard->mime_type);
    pt->clock_rate = standard->clock_rate;
    pt->channels = standard->channels;
  }
  const char* fmtp = find_payload_attribute(msg, index, "fmtp", number);
  if (fmtp != nullptr) payload_type_set_recv_fmtp(pt, fmtp);
  engine_message("Found payload %s/%i fmtp=%s", pt->mime_type, pt->clock_rate, fmtp != nullptr ? fmtp : "");
  return pt;
}

// Suite names must match exactly, case included. CRYPTO_SUITE_NONE makes the caller drop the line.
int read_crypto_suite(const char* name) {
  if (std::strcmp(name, "AES_CM_128_HMAC_SHA1_80") == 0) return AES_CM_128_HMAC_SHA1_80;
  if (std::strcmp(name, "AES_CM_128_HMAC_SHA1_32") == 0) return AES_CM_128_HMAC_SHA1_32;
  engine_warning("Failed to parse crypto-algo: '%s'", name);
  return CRYPTO_SUITE_NONE;
}

// "<tag> <suite> inline:<key>"; true when the line was kept in crypto.
bool read_crypto_line(const char* value, StreamCrypto* crypto) {
  int tag = 0;
  const char* rest = nullptr;
  char suite_name[CRYPTO_WORD_SIZE] = "";
  char key[CRYPTO_WORD_SIZE] = "";
  int items = 0;
  // items counts the tag plus the words sscanf stored, so a full line gives 3. sscanf returns -1
  // when the text ends after the tag, and max turns that into 0, leaving items at 1. The widths of
  // 256 leave room for the NUL in each buffer.
  if (read_decimal(skip_blanks(value), &tag, &rest))
    items = 1 + std::max(0, std::sscanf(rest, " %256s inline:%256s", suite_name, key));
  if (items < 3) {
    engine_warning("sdp has a strange a= line (%s) nb=%i", value, items);
    return false;
  }
  const int suite = read_crypto_suite(suite_name);
  if (suite == CRYPTO_SUITE_NONE) return false;
  // crypto is written once the whole line has passed, so a rejected line leaves the slot untouched
  // for the next one.
  crypto->tag = tag;
  crypto->suite = suite;
  copy_cut(crypto->key, sizeof crypto->key, key);
  engine_message("Found valid crypto line (tag:%d algo:%d)", tag, suite);
  return true;
}

void read_crypto(sdp_message_t* msg, int index, StreamDescription* stream) {
  std::memset(stream->crypto, 0, sizeof stream->crypto);
  int kept = 0;
  for_each_attribute(msg, index, [&](const char* field, const char* value) {
    if (std::strcmp(field, "crypto") != 0 || value == nullptr) return false;
    // kept moves on for accepted lines alone, which packs them from slot 0 in the peer's order.
    // The walk stops when STREAM_MAX_CRYPTO are kept, before a further line could be written past
    // the last slot.
    if (read_crypto_line(value, &stream->crypto[kept])) kept++;
    return kept == STREAM_MAX_CRYPTO;
  });
  engine_message("Found: %d valid crypto lines", kept);
}

// Gives payload_type_destroy the void pointer signature that the list's free function expects.
void free_payload(void* pt) { payload_type_destroy(static_cast<PayloadType*>(pt)); }

// The payloads must be freed first, as the memset wipes the pointer to them. stream must hold a
// valid list or null beforehand, so it cannot be raw memory.
void clear_stream(StreamDescription* stream) {
  bctbx_list_free_with_data(stream->payloads, free_payload);
  std::memset(stream, 0, sizeof *stream);
}

// Expects a stream already cleared by clear_stream: it appends to payloads and leaves absent
// fields as they are. The type is read before the payloads, which take their kind from it, and the
// protocol before the crypto lines, which depend on it.
void read_stream(sdp_message_t* msg, int index, StreamDescription* stream) {
  const char* name = sdp_message_m_media_get(msg, index);
  stream->type = read_stream_type(name != nullptr ? name : "", stream);
  stream->proto = read_proto(sdp_message_m_proto_get(msg, index));
  const char* addr = sdp_message_c_addr_get(msg, index, 0);
  // Without a c= line of its own the stream's address stays empty; the session's address is kept
  // in md->addr.
  if (addr != nullptr) copy_cut(stream->addr, sizeof stream->addr, addr);
  stream->port = read_port(sdp_message_m_port_get(msg, index));
  stream->ptime = read_ptime(msg, index);
  stream->bandwidth = read_as_bandwidth(msg, index, 0);
  stream->dir = read_direction(msg, index);
  report_strange_payload_lines(msg, index);
  const char* format = nullptr;
  // More formats than payload numbers can only repeat numbers.
  for (int k = 0; k < RTP_PROFILE_MAX_PAYLOADS && (format = sdp_message_m_payload_get(msg, index, k)) != nullptr; k++) {
    PayloadType* pt = read_payload(msg, index, format, stream->type);
    // Unknown formats are skipped, and the rest keep the order of the m= line.
    if (pt != nullptr) stream->payloads = bctbx_list_append(stream->payloads, pt);
  }
  if (stream->proto == MEDIA_PROTO_RTP_SAVP) read_crypto(msg, index, stream);
}

}  // namespace

sdp_message_t* sdp_parse_text(const char* text, size_t length) {
  constexpr size_t SPARE_NULS = 8;
  // The zero fill ends the text, which need not have a NUL of its own. With length 0 the text is
  // not touched and may be null.
  std::vector<char> copy(length + SPARE_NULS, '\0');
  if (length > 0) std::memcpy(copy.data(), text, length);
  sdp_message_t* msg = nullptr;
  if (sdp_message_init(&msg) != 0) return nullptr;
  // A failed parse can leave msg partly filled, so it is freed here; on success the caller owns
  // it.
  if (sdp_message_parse(msg, copy.data()) != 0) {
    sdp_message_free(msg);
    return nullptr;
  }
  return msg;
}

int sdp_to_media_description(sdp_message_t* msg, MediaDescription* md) {
  // Clears every slot, not just the ones about to be filled, so no payloads from an earlier
  // description linger past the new nstreams.
  for (StreamDescription& stream : md->streams) clear_stream(&stream);
  // Index -1 means the session level, above the first m= line. When the message has no c= or b=AS
  // line there, md keeps the address or bandwidth it had.
  const char* addr = sdp_message_c_addr_get(msg, -1, 0);
  if (addr != nullptr) copy_cut(md->addr, sizeof md->addr, addr);
  md->bandwidth = read_as_bandwidth(msg, -1, md->bandwidth);
  int count = 0;
  // sdp_message_endof_media gives 0 while an m= line exists at that position. Lines beyond
  // MEDIA_MAX_STREAMS are ignored, so nstreams can be smaller than the number the peer sent.
  for (; count < MEDIA_MAX_STREAMS && sdp_message_endof_media(msg, count) == 0; count++)
    read_stream(msg, count, &md->streams[count]);
  md->nstreams = count;
  return 0;
}
