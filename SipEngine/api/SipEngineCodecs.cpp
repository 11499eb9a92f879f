// The facade's view of the core's codec lists and bandwidths.
#include <cstdio>

#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/codecs.h"

namespace {

// Returns -1 and leaves codec untouched for a negative index, which is caught before the list is
// asked, and when the list yields no payload type for the index.
int fill_codec(const bctbx_list_t* codecs, int index, CodecDescription& codec, int is_video) {
  auto* payload = index >= 0 ? static_cast<const PayloadType*>(bctbx_list_nth_data(codecs, index)) : nullptr;
  if (!payload) return -1;
  // snprintf cuts a MIME name that does not fit and still ends the field with a zero; a payload
  // type without a name gives an empty text.
  std::snprintf(codec.name, sizeof codec.name, "%s", payload->mime_type ? payload->mime_type : "");
  codec.clock_rate = payload->clock_rate;
  codec.channels = payload->channels;
  codec.bitrate = payload->normal_bitrate;
  codec.is_video = is_video;
  codec.enabled = payload_type_enabled(payload) ? 1 : 0;
  return 0;
}

int count(const bctbx_list_t* codecs) { return static_cast<int>(bctbx_list_size(codecs)); }

}  // namespace

// Before Init the count is 0 rather than -1, so a host loop from 0 up to the count simply does not
// run.
int SipEngineImpl::GetNumOfAudioCodecs() { return initialised_ ? count(core_get_audio_codecs(core_)) : 0; }

int SipEngineImpl::GetAudioCodec(int index, CodecDescription& codec, int) {
  return initialised_ ? fill_codec(core_get_audio_codecs(core_), index, codec, 0) : -1;
}

int SipEngineImpl::SetAudioCodecs(const char* names) {
  return initialised_ ? core_set_audio_codecs(core_, names) : -1;
}

int SipEngineImpl::GetNumOfVideoCodecs() { return initialised_ ? count(core_get_video_codecs(core_)) : 0; }

int SipEngineImpl::GetVideoCodec(int index, CodecDescription& codec, int) {
  return initialised_ ? fill_codec(core_get_video_codecs(core_), index, codec, 1) : -1;
}

int SipEngineImpl::SetVideoCodecs(const char* names) {
  return initialised_ ? core_set_video_codecs(core_, names) : -1;
}

// Upload and download are passed on as given and together, so a host that changes one limit must
// repeat the other.
int SipEngineImpl::SetBandwidth(int upload, int download) {
  if (!initialised_) return -1;
  core_set_upload_bandwidth(core_, upload);
  core_set_download_bandwidth(core_, download);
  return 0;
}
