// A core record with the voice engine's codecs, without the rest of the engine.
#pragma once

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/codecs.h"
#include "tests/SipEngine/sal/sdp_test_support.h"

#include <string>

namespace codec_test {

using sdp_test::list_names;
using sdp_test::make_payload;

// The records the DataProviders give: the voice engine's audio codecs, H264 and RUDP.
struct PayloadTable {
  RtpProfile* profile = rtp_profile_new("table");
  PayloadTable() {
    add(make_payload(0, "PCMU", 8000, 1), 64000);
    add(make_payload(8, "PCMA", 8000, 1), 64000);
    add(make_payload(9, "G722", 16000, 1), 64000);
    add(make_payload(18, "G729", 8000, 1), 8000);
    add(make_payload(101, "telephone-event", 8000, 1), 0);
    add(make_payload(99, "H264", 90000, 0, nullptr, PAYLOAD_VIDEO), 128000);
    add(make_payload(115, "RUDP", 8000, 0, nullptr, PAYLOAD_OTHER), 128000);
  }
  ~PayloadTable() { rtp_profile_destroy(profile); }
  PayloadTable(const PayloadTable&) = delete;
  PayloadTable& operator=(const PayloadTable&) = delete;
  void add(PayloadType* pt, int bitrate) {
    pt->normal_bitrate = bitrate;
    rtp_profile_set_payload(profile, payload_type_get_number(pt), pt);
  }
  PayloadType* at(int number) const { return rtp_profile_get_payload(profile, number); }
};

// The core's three lists built from a table, the audio bandwidth computed as at creation.
struct CodecCore {
  PayloadTable table;
  CallCore core{};
  CodecCore() {
    core.audio_codecs = make_codec_list(table.profile, CODEC_KIND_AUDIO);
    core.video_codecs = make_codec_list(table.profile, CODEC_KIND_VIDEO);
    core.data_codecs = make_codec_list(table.profile, CODEC_KIND_DATA);
  }
  ~CodecCore() {
    bctbx_list_free(core.audio_codecs);
    bctbx_list_free(core.video_codecs);
    bctbx_list_free(core.data_codecs);
  }
  CodecCore(const CodecCore&) = delete;
  CodecCore& operator=(const CodecCore&) = delete;
  // Leaves only the named audio codecs enabled.
  void enable_only(std::initializer_list<int> numbers) {
    for (bctbx_list_t* it = core.audio_codecs; it != nullptr; it = it->next)
      payload_type_unset_flag(static_cast<PayloadType*>(it->data), PAYLOAD_TYPE_ENABLED);
    for (int number : numbers) payload_type_set_flag(table.at(number), PAYLOAD_TYPE_ENABLED);
  }
};

}  // namespace codec_test
