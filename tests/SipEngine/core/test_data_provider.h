/*
 * Supplies a fake media backend, so that call tests can check which channel operations the core
 * asks for without any audio running. audio_provider builds one static callback table,
 * register_audio_provider hands it to the core, and the callbacks append to the list behind
 * channel_ops. That list is shared by the whole process and is not locked or emptied here, so a
 * test has to clear it before counting on its contents.
 */
#pragma once
// A small audio DataProvider for call tests: three codecs and channel operations that only
// record what they are asked, in order ("create", "connect 4000 127.0.0.1:6000 pt 0", ...).
#include <string>
#include <vector>

#include "SipEngine/core/data_provider.h"
#include "SipEngine/core/sip_call.h"

namespace call_test {

struct CodecRow {
  const char* name;
  int payload;
  int clock_rate;
  int bitrate;
};

inline const CodecRow kCodecs[] = {{"PCMU", 0, 8000, 64000}, {"PCMA", 8, 8000, 64000}, {"telephone-event", 101, 8000, 0}};

inline std::vector<std::string>& channel_ops() {
  static std::vector<std::string> ops;
  return ops;
}

inline int codec_count(DataProvider*) { return static_cast<int>(sizeof kCodecs / sizeof kCodecs[0]); }

inline int codec_info(DataProvider*, int index, const char** name, int* payload, int* rate, int* channels, int* bitrate) {
  // An index outside 0 to 2 gives -1 and leaves the outputs untouched.
  if (index < 0 || index >= codec_count(nullptr)) return -1;
  *name = kCodecs[index].name;
  *payload = kCodecs[index].payload;
  *rate = kCodecs[index].clock_rate;
  *channels = 1;
  *bitrate = kCodecs[index].bitrate;
  return 0;
}

inline void record(const std::string& op) { channel_ops().push_back(op); }

inline DataProvider* audio_provider() {
  static DataProvider table = [] {
    DataProvider t{};
    t.codec_count = codec_count;
    t.codec_info = codec_info;
    t.create = [](ProviderChannel* channel) {
      // Keeps an id that is already set and gives 7 to a channel without one. destroy sets it back
      // to -1, so the same channel can be created again.
      if (channel->channel_id < 0) channel->channel_id = 7;
      record("create");
      return 0;
    };
    t.destroy = [](ProviderChannel* channel) {
      channel->channel_id = -1;
      record("delete");
      return 0;
    };
    t.hold = [](ProviderChannel*, bool on) {
      record(on ? "hold" : "unhold");
      return 0;
    };
    t.connect_info = [](ProviderChannel*, int local_port, const char* address, int port, int payload, bool srtp, int,
                        const char*, const char*) {
      // A null address is recorded as an empty string. The suffix " srtp" tells an encrypted
      // connect from a plain one, but the key arguments are not recorded.
      record("connect " + std::to_string(local_port) + " " + (address ? address : "") + ":" + std::to_string(port) +
             " pt " + std::to_string(payload) + (srtp ? " srtp" : ""));
      return 0;
    };
    t.start = [](ProviderChannel*) {
      record("start");
      return 0;
    };
    t.stop = [](ProviderChannel*) {
      record("stop");
      return 0;
    };
    // Accepts packets without recording them, so that media traffic does not mix with the order of
    // operations.
    t.received_packet = [](ProviderChannel*, int, const unsigned char*, int) { return 0; };
    t.kind = MediaAudio;
    return t;
  }();
  return &table;
}

// Registered once per process, before the first core is made.
inline void register_audio_provider() {
  // The static initializer runs on the first call only, so later calls do not register the table
  // twice. A failed registration is not retried.
  static const bool registered = core_register_data_provider(audio_provider()) == 0;
  (void)registered;
}

}  // namespace call_test
