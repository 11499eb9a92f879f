// The process's DataProvider tables and the payload table built from their codecs.
#include <cstring>

#include <ortp/payloadtype.h>
#include <ortp/rtpprofile.h>

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/payload_table.h"
#include "SipEngine/core/data_provider.h"
#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/media_description.h"

namespace {

// Filled from the front and never shrunk. Only the pointers are kept, so a registered table has to
// stay alive as long as codecs may be loaded.
DataProvider* providers[kMaxDataProviders] = {};
int provider_count = 0;

// Null until core_load_codecs has run and again after core_free_payloads, so users of
// core_payload_table must allow for null.
RtpProfile* payload_table = nullptr;
bctbx_list_t* payload_list = nullptr;  // PayloadType*, owned

const char* kind_name(int kind) {
  if (kind == MediaVideo) return "Video";
  if (kind == MediaData) return "Data";
  return "Audio";
}

int payload_kind(int kind) {
  if (kind == MediaVideo) return PAYLOAD_VIDEO;
  if (kind == MediaData) return PAYLOAD_OTHER;
  return PAYLOAD_AUDIO_PACKETIZED;
}

void load_codec(int provider_index, DataProvider* table, int codec_index) {
  const char* name = nullptr;
  int number = 0, clock_rate = 0, channels = 0, bitrate = 0;
  if (table->codec_info(table, codec_index, &name, &number, &clock_rate, &channels, &bitrate) != 0 || !name)
    return;
  // Comfort noise and linear PCM are never offered, nor stereo codecs.
  if (std::strcmp(name, "L16") == 0 || std::strcmp(name, "CN") == 0 || channels == 2) return;
  // The number becomes the index into the payload table, so it has to be in range before a record
  // is created.
  if (number < 0 || number >= RTP_PROFILE_MAX_PAYLOADS) return;
  PayloadType* payload = payload_type_new();
  payload->type = payload_kind(table->kind);
  payload->clock_rate = clock_rate;
  payload->channels = channels;
  payload->normal_bitrate = bitrate;
  // Copied so that the record has a name of its own, independent of the provider's text.
  payload->mime_type = ortp_strdup(name);
  payload_type_set_number(payload, number);
  // A later codec with the same number takes over the slot. If two providers both report 97, the
  // table shows the second, while the list holds both so that both get freed.
  rtp_profile_set_payload(payload_table, number, payload);
  payload_list = bctbx_list_append(payload_list, payload);
  engine_message("Add DataProvider[%d] %s codec %s/%d pt %d, %d k", provider_index,
                 kind_name(table->kind), name, clock_rate, number, bitrate / 1000);
}

}  // namespace

int core_register_data_provider(DataProvider* table) {
  if (provider_count == kMaxDataProviders) {
    engine_error("Too many data providers, %d already registered.", provider_count);
    return -1;
  }
  providers[provider_count++] = table;
  return 0;
}

int core_data_provider_count() { return provider_count; }

DataProvider* core_data_provider(int index) {
  // An index outside the registered range gives null, not an unused slot.
  return (index >= 0 && index < provider_count) ? providers[index] : nullptr;
}

RtpProfile* core_payload_table() { return payload_table; }

const bctbx_list_t* core_payload_list() { return payload_list; }

void core_load_codecs() {
  // Makes a repeated load start clean instead of leaking the old records. It also frees every
  // PayloadType the cores' codec lists point at, so those lists must be rebuilt with
  // core_build_codec_lists afterwards.
  core_free_payloads();
  payload_table = rtp_profile_new("core");
  engine_message("Load data provider count %d!", provider_count);
  // Providers load in registration order, which decides who wins a shared payload number.
  for (int i = 0; i < provider_count; ++i) {
    DataProvider* table = providers[i];
    int count = table->codec_count(table);
    engine_message("Load codecs: provider count %d, codecs number %d!", provider_count, count);
    for (int codec = 0; codec < count; ++codec) load_codec(i, table, codec);
  }
}

// Also runs before the first load, when there is no table and the list is empty. Both pointers are
// reset, so a second call finds nothing left to free.
void core_free_payloads() {
  if (payload_table) {
    // The list owns the payloads; the table only points at them.
    rtp_profile_clear_all(payload_table);
    rtp_profile_destroy(payload_table);
    payload_table = nullptr;
  }
  bctbx_list_free_with_data(payload_list,
                            [](void* payload) { payload_type_destroy(static_cast<PayloadType*>(payload)); });
  payload_list = nullptr;
}
