// Builders and a log recorder shared by the SDP and offer/answer tests.
#pragma once

#include "SipEngine/sal/sdp_media.h"

#include "SipEngine/sal/engine_log.h"

#include <osipparser2/osip_port.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace sdp_test {

// Builds a payload whose strings are its own: mime goes through ortp_strdup, so a string literal
// is a fine argument. A null recv_fmtp leaves that field as payload_type_new() set it. The caller
// holds the result until add_payload() puts it in a stream's list.
inline PayloadType* make_payload(int number, const char* mime, int rate, int channels = 1,
                                 const char* recv_fmtp = nullptr, int type = PAYLOAD_AUDIO_PACKETIZED) {
  PayloadType* pt = payload_type_new();
  pt->type = type;
  pt->mime_type = ortp_strdup(mime);
  pt->clock_rate = rate;
  pt->channels = channels;
  if (recv_fmtp != nullptr) payload_type_set_recv_fmtp(pt, recv_fmtp);
  payload_type_set_number(pt, number);
  return pt;
}

// Takes the next free slot by raising nstreams: on a description with no streams the first call
// fills streams[0] and leaves the count at 1. The returned reference points into md, so it must
// not be used after md is freed.
inline StreamDescription& add_stream(MediaDescription* md, int proto, int type, const char* addr, int port) {
  StreamDescription& stream = md->streams[md->nstreams++];
  stream.proto = proto;
  stream.type = type;
  std::snprintf(stream.addr, sizeof stream.addr, "%s", addr);
  stream.port = port;
  return stream;
}

inline void add_payload(StreamDescription& stream, PayloadType* pt) {
  // The append returns the list head, which changes when the list was empty, so the result has to
  // be stored back.
  stream.payloads = bctbx_list_append(stream.payloads, pt);
}

// The index picks the slot in the crypto array while tag is only a value written into it, so the
// two may differ. A key longer than the field is cut to fit.
inline void set_crypto(StreamDescription& stream, int index, int tag, int suite, const char* key) {
  stream.crypto[index].tag = tag;
  stream.crypto[index].suite = suite;
  std::snprintf(stream.crypto[index].key, sizeof stream.crypto[index].key, "%s", key);
}

inline MediaDescription* make_description(const char* addr, const char* username = "1001") {
  MediaDescription* md = media_description_new();
  std::snprintf(md->addr, sizeof md->addr, "%s", addr);
  std::snprintf(md->username, sizeof md->username, "%s", username);
  return md;
}

// The printed SDP text of md, or "" when it cannot be written.
inline std::string write_text(const MediaDescription* md) {
  // Both the conversion and the printing can fail; text then stays null and result stays empty.
  // The frees below run on every path, so result must hold its own copy of the text before
  // osip_free().
  sdp_message_t* msg = sdp_from_media_description(md);
  char* text = nullptr;
  std::string result;
  if (msg != nullptr && sdp_message_to_str(msg, &text) == 0 && text != nullptr) result = text;
  osip_free(text);
  sdp_message_free(msg);
  return result;
}

// A new description read from text (the text must parse).
inline MediaDescription* read_text(const std::string& text) {
  sdp_message_t* msg = sdp_parse_text(text.data(), text.size());
  MediaDescription* md = media_description_new();
  if (msg == nullptr) {
    // A stream count of -1 cannot come from a parsed description, so a failed parse shows up in
    // the test's own count check instead of as a null pointer.
    md->nstreams = -1;
    return md;
  }
  sdp_to_media_description(msg, md);
  sdp_message_free(msg);
  return md;
}

// Gives "number NAME/rate/channels" for each payload in list order, joined by ",", such as "0
// PCMU/8000/1,8 PCMA/8000/1". Order is part of the result, so a comparison also checks preference
// order.
inline std::string payload_names(const StreamDescription& stream) {
  std::string names;
  for (const bctbx_list_t* it = stream.payloads; it != nullptr; it = it->next) {
    const auto* pt = static_cast<const PayloadType*>(it->data);
    char item[96];
    std::snprintf(item, sizeof item, "%s%d %s/%d/%d", names.empty() ? "" : ",", payload_type_get_number(pt),
                  pt->mime_type, pt->clock_rate, pt->channels);
    names += item;
  }
  return names;
}

// "NAME/number" of each payload, joined by ",".
inline std::string list_names(const bctbx_list_t* list) {
  std::string names;
  for (; list != nullptr; list = list->next) {
    const auto* pt = static_cast<const PayloadType*>(list->data);
    // One operand has to be a std::string for + to join the pieces; two payloads give for example
    // "PCMU/0,PCMA/8".
    names +=
        (names.empty() ? "" : ",") + std::string(pt->mime_type) + "/" + std::to_string(payload_type_get_number(pt));
  }
  return names;
}

// Records the engine's log lines, every level, while alive.
class LogRecorder {
 public:
  // The old mask is saved before it is widened, and lines left by an earlier recorder are cleared
  // before the handler can add new ones.
  LogRecorder() : previous_mask_(engine_log_get_level_mask()) {
    lines().clear();
    engine_log_set_level_mask(EngineLogDebug | EngineLogMessage | EngineLogWarning | EngineLogError | EngineLogFatal);
    engine_log_set_handler(record);
  }
  ~LogRecorder() {
    // The handler is removed before the mask is restored, so nothing more is recorded once the
    // recorder is gone.
    engine_log_set_handler(nullptr);
    engine_log_set_level_mask(previous_mask_);
  }
  // A copy's destructor would remove the handler and restore the mask while the first recorder is
  // still in use.
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  // The level must match exactly, while text may stand anywhere in the line.
  bool has(int level, const std::string& text) const {
    for (const auto& [line_level, line] : lines())
      if (line_level == level && line.find(text) != std::string::npos) return true;
    return false;
  }
  bool has_any(int level) const {
    for (const auto& entry : lines())
      if (entry.first == level) return true;
    return false;
  }
  std::string all() const {
    std::string text;
    for (const auto& entry : lines()) text += entry.second + "\n";
    return text;
  }

 private:
  // The handler is a plain function with no object passed to it, so the lines live in a static
  // that all recorders share. Two recorders alive at once would therefore mix their lines.
  static std::vector<std::pair<int, std::string>>& lines() {
    static std::vector<std::pair<int, std::string>> recorded;
    return recorded;
  }
  static void record(int level, const char* fmt, va_list args) {
    // Longer messages are cut to 1023 characters, so has() cannot find text beyond that point.
    char line[1024];
    std::vsnprintf(line, sizeof line, fmt, args);
    lines().emplace_back(level, line);
  }
  int previous_mask_;
};

}  // namespace sdp_test
