/*
 * Creates, shares and frees media descriptions, and compares and searches their streams. A
 * description starts with one reference and owns its payload lists until the last reference goes.
 * The count is a plain integer, so callers on several threads would have to serialise ref and
 * unref. The comparisons and searches trust nstreams as their loop bound and need non-null
 * descriptions.
 */
#include "SipEngine/sal/media_description.h"

#include <cstdlib>
#include <cstring>

MediaDescription* media_description_new() {
  // Zeroed memory is already a valid empty description: no streams, null payload lists, and crypto
  // entries that read as CRYPTO_SUITE_NONE. The offer/answer code relies on this for fields it
  // leaves untouched.
  auto* md = static_cast<MediaDescription*>(std::calloc(1, sizeof(MediaDescription)));
  if (md != nullptr) md->refcount = 1;
  return md;
}

void media_description_ref(MediaDescription* md) {
  if (md != nullptr) md->refcount++;
}

static void free_payload(void* pt) { payload_type_destroy(static_cast<PayloadType*>(pt)); }

void media_description_unref(MediaDescription* md) {
  if (md == nullptr || --md->refcount > 0) return;
  // Walks every slot, not just the first nstreams; an unused slot has a null list, which frees
  // nothing.
  for (auto& stream : md->streams) bctbx_list_free_with_data(stream.payloads, free_payload);
  std::free(md);
}

static bool payloads_equal(const PayloadType* a, const PayloadType* b) {
  if (payload_type_get_number(a) != payload_type_get_number(b)) return false;
  if (a->clock_rate != b->clock_rate || a->channels != b->channels) return false;
  // A missing name equals only another missing name. The comparison below is case-sensitive,
  // unlike codec matching in offer/answer, so "PCMU" and "pcmu" count as a change here.
  if (a->mime_type == nullptr || b->mime_type == nullptr) return a->mime_type == b->mime_type;
  return std::strcmp(a->mime_type, b->mime_type) == 0;
}

static bool payload_lists_equal(const bctbx_list_t* a, const bctbx_list_t* b) {
  for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
    if (!payloads_equal(static_cast<const PayloadType*>(a->data), static_cast<const PayloadType*>(b->data)))
      return false;
  }
  // Both must have run out together, otherwise one list is longer. Order counts too, since entries
  // are compared pairwise.
  return a == nullptr && b == nullptr;
}

static bool streams_equal(const StreamDescription& a, const StreamDescription& b) {
  return a.proto == b.proto && a.type == b.type && std::strcmp(a.addr, b.addr) == 0 && a.port == b.port &&
         payload_lists_equal(a.payloads, b.payloads) && a.bandwidth == b.bandwidth && a.ptime == b.ptime &&
         a.dir == b.dir;
}

bool media_description_equals(const MediaDescription* a, const MediaDescription* b) {
  if (std::strcmp(a->addr, b->addr) != 0 || a->nstreams != b->nstreams || a->bandwidth != b->bandwidth) return false;
  for (int i = 0; i < a->nstreams; i++) {
    if (!streams_equal(a->streams[i], b->streams[i])) return false;
  }
  return true;
}

bool media_description_empty(const MediaDescription* md) {
  for (int i = 0; i < md->nstreams; i++) {
    if (md->streams[i].port != 0) return false;
  }
  return true;
}

// Send-only plus inactive has send-only, but send-only plus send-receive has neither. Asking for
// STREAM_INACTIVE is true only if all streams are inactive, and without streams the result is
// false.
bool media_description_has_dir(const MediaDescription* md, int dir) {
  bool found = false;
  for (int i = 0; i < md->nstreams; i++) {
    const int stream_dir = md->streams[i].dir;
    if (stream_dir == dir) {
      found = true;
    } else if (stream_dir != STREAM_INACTIVE) {
      return false;
    }
  }
  return found;
}

void media_description_set_dir(MediaDescription* md, int dir) {
  for (int i = 0; i < md->nstreams; i++) md->streams[i].dir = dir;
}

const StreamDescription* media_description_find_stream(const MediaDescription* md, int proto, int type) {
  for (int i = 0; i < md->nstreams; i++) {
    const StreamDescription& stream = md->streams[i];
    if (stream.proto == proto && stream.type == type) return &stream;
  }
  return nullptr;
}

StreamDescription* media_description_find_stream(MediaDescription* md, int proto, int type) {
  const MediaDescription* const_md = md;
  // Casting const away is sound because md came in as non-const.
  return const_cast<StreamDescription*>(media_description_find_stream(const_md, proto, type));
}
