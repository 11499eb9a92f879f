// The core's codec lists as a whole: built from the process's payload table, enabled by name.
#include "SipEngine/core/bandwidth.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/call_core_domains.h"
#include "SipEngine/core/codecs.h"
#include "SipEngine/sal/engine_log.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr size_t MAX_NAMES_TEXT = 127;
constexpr int MAX_NAMED_PAYLOAD = 126;

PayloadType* find_by_name(const RtpProfile* table, const char* name) {
  if (table == nullptr) return nullptr;  // no codecs loaded yet
  for (int number = 0; number <= MAX_NAMED_PAYLOAD; number++) {
    PayloadType* pt = rtp_profile_get_payload(table, number);
    if (pt != nullptr && pt->mime_type != nullptr && strcasecmp(pt->mime_type, name) == 0) return pt;
  }
  return nullptr;
}

void log_sorted(const bctbx_list_t* list) {
  for (; list != nullptr; list = list->next)
    engine_message("sorted %s", static_cast<PayloadType*>(list->data)->mime_type);
}

// The named records first and enabled, in the text's order; the rest after them, disabled.
bctbx_list_t* reorder_by_names(bctbx_list_t* old_list, const char* names) {
  char text[MAX_NAMES_TEXT + 1];
  std::strncpy(text, names, MAX_NAMES_TEXT);
  text[MAX_NAMES_TEXT] = '\0';
  for (bctbx_list_t* it = old_list; it != nullptr; it = it->next)
    payload_type_unset_flag(static_cast<PayloadType*>(it->data), PAYLOAD_TYPE_ENABLED);
  bctbx_list_t* new_list = nullptr;
  char* save = nullptr;
  for (char* name = strtok_r(text, ",", &save); name != nullptr; name = strtok_r(nullptr, ",", &save)) {
    PayloadType* pt = find_by_name(core_payload_table(), name);
    // A name given twice must not list its codec twice.
    if (pt == nullptr || bctbx_list_find(new_list, pt) != nullptr) continue;
    payload_type_set_flag(pt, PAYLOAD_TYPE_ENABLED);
    new_list = bctbx_list_append(new_list, pt);
    old_list = bctbx_list_remove(old_list, pt);
  }
  return bctbx_list_concat(new_list, old_list);
}

}  // namespace

int core_set_audio_codecs(CallCore* core, const char* names) {
  if (names == nullptr) return -1;
  core->audio_codecs = reorder_by_names(core->audio_codecs, names);
  log_sorted(core->audio_codecs);
  return 0;
}

int core_set_video_codecs(CallCore* core, const char* names) {
  if (names == nullptr) return -1;
  core->video_codecs = reorder_by_names(core->video_codecs, names);
  return 0;
}

void core_build_codec_lists(CallCore* core) {
  const RtpProfile* table = core_payload_table();
  core->audio_codecs = make_codec_list(table, CODEC_KIND_AUDIO);
  core->video_codecs = make_codec_list(table, CODEC_KIND_VIDEO);
  core->data_codecs = make_codec_list(table, CODEC_KIND_DATA);
  log_sorted(core->audio_codecs);
  update_audio_bandwidth(core);
}

// The lists only point at the payload table's records, which the table frees.
void core_free_codec_lists(CallCore* core) {
  core->audio_codecs = bctbx_list_free(core->audio_codecs);
  core->video_codecs = bctbx_list_free(core->video_codecs);
  core->data_codecs = bctbx_list_free(core->data_codecs);
}
