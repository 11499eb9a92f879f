/*
 * Works out what both sides of a call can use, from our description and the peer's. make_answer
 * and process_answer pair up the streams, then answer_stream or accept_stream settles each pair in
 * a fixed order: payloads, direction, media address and port, and last the crypto entry for
 * RTP/SAVP. Later steps depend on earlier ones, and port 0 marks a stream as refused. Results are
 * written over a zeroed description, whose untouched fields must already be empty. Payloads in the
 * result are clones, so neither input list is shared or changed.
 */
#include "SipEngine/sal/offer_answer.h"

#include "SipEngine/sal/engine_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// A missing name matches nothing, not even another missing name. The G.729 rule works one way: our
// G729 accepts their G729A, but our G729A does not accept their G729.
bool same_name(const PayloadType* local, const PayloadType* remote) {
  if (local->mime_type == nullptr || remote->mime_type == nullptr) return false;
  if (strcasecmp(local->mime_type, remote->mime_type) == 0) return true;
  // G.729 Annex A decodes as plain G.729.
  return strcasecmp(local->mime_type, "G729") == 0 && strcasecmp(remote->mime_type, "G729A") == 0;
}

int packetization_mode(const PayloadType* pt) {
  char value[16] = "";
  // A missing parameter means mode 0, the default for H264 in RTP.
  if (pt->recv_fmtp == nullptr || !fmtp_get_value(pt->recv_fmtp, "packetization-mode", value, sizeof value)) return 0;
  return std::atoi(value);
}

// H264 pairs by packetization mode; without an equal mode the last H264 of the rate is taken.
const PayloadType* find_h264(const bctbx_list_t* local, const PayloadType* remote) {
  const PayloadType* last = nullptr;
  const int mode = packetization_mode(remote);
  for (; local != nullptr; local = local->next) {
    const auto* pt = static_cast<const PayloadType*>(local->data);
    if (pt->clock_rate != remote->clock_rate || !same_name(pt, remote)) continue;
    if (packetization_mode(pt) == mode) return pt;
    last = pt;
  }
  return last;
}

// Name and clock rate decide; channels are not compared. The returned payload still belongs to the
// local list, so match_payloads clones it.
const PayloadType* find_local_payload(const bctbx_list_t* local, const PayloadType* remote) {
  if (remote->mime_type != nullptr && strcasecmp(remote->mime_type, "H264") == 0) return find_h264(local, remote);
  for (; local != nullptr; local = local->next) {
    const auto* pt = static_cast<const PayloadType*>(local->data);
    if (pt->clock_rate == remote->clock_rate && same_name(pt, remote)) return pt;
  }
  return nullptr;
}

// Looks at the first entry only: an empty list, or one that begins with telephone-event, gives
// false and fill_stream then refuses the stream.
bool first_payload_carries_media(const StreamDescription& stream) {
  return stream.payloads != nullptr &&
         !payload_type_is_telephone_event(static_cast<PayloadType*>(stream.payloads->data));
}

// The offer is written from the peer's point of view, so the table mirrors it before combining it
// with ours. If we are send-receive and the peer offers send-only, TABLE[0][1] gives receive-only.
int answer_direction(int ours, int offered) {
  static const int TABLE[4][4] = {
      // offer: send-receive, send-only, receive-only, inactive
      {STREAM_SEND_RECV, STREAM_RECV_ONLY, STREAM_SEND_ONLY, STREAM_INACTIVE},  // ours send-receive
      {STREAM_SEND_ONLY, STREAM_INACTIVE, STREAM_SEND_ONLY, STREAM_INACTIVE},   // ours send-only
      {STREAM_RECV_ONLY, STREAM_RECV_ONLY, STREAM_INACTIVE, STREAM_INACTIVE},   // ours receive-only
      {STREAM_INACTIVE, STREAM_INACTIVE, STREAM_INACTIVE, STREAM_INACTIVE},     // ours inactive
  };
  // Keeps values outside the enum from indexing past the table.
  if (ours < 0 || ours > 3 || offered < 0 || offered > 3) return STREAM_INACTIVE;
  return TABLE[ours][offered];
}

// Mirrors the answer onto our offer: we offered send-receive, the peer answers receive-only, so we
// only send. A one-way offer keeps its direction unless the answer is inactive.
int direction_from_answer(int ours, int answered) {
  if (answered == STREAM_INACTIVE) return STREAM_INACTIVE;
  if (ours == STREAM_SEND_RECV && answered == STREAM_RECV_ONLY) return STREAM_SEND_ONLY;
  if (ours == STREAM_SEND_RECV && answered == STREAM_SEND_ONLY) return STREAM_RECV_ONLY;
  return ours;
}

const StreamCrypto* find_suite(const StreamDescription& stream, int suite) {
  for (const StreamCrypto& crypto : stream.crypto) {
    // The first empty entry ends the list, so entries must be packed from index 0.
    if (crypto.suite == CRYPTO_SUITE_NONE) break;
    if (crypto.suite == suite) return &crypto;
  }
  return nullptr;
}

// Repeats the offered protocol and type so that the refused stream still has its line in the
// answer. Payloads stay null.
void decline(const StreamDescription& offered, StreamDescription* result) {
  result->proto = offered.proto;
  result->type = offered.type;
  std::memcpy(result->type_other, offered.type_other, sizeof result->type_other);
  result->dir = STREAM_INACTIVE;
  result->port = 0;
}

// Remote RTP/AVP may be answered from our RTP/SAVP stream of the same type.
const StreamDescription* local_stream_for(const MediaDescription* local, const StreamDescription& offered) {
  // An exact protocol match wins over the fallback below. After the fallback the answer carries
  // our RTP/SAVP, so negotiate_crypto must still find a common suite in the offer for the port to
  // survive. An RTP/SAVP offer is never matched to our RTP/AVP stream.
  const StreamDescription* found = media_description_find_stream(local, offered.proto, offered.type);
  if (found == nullptr && offered.proto == MEDIA_PROTO_RTP_AVP)
    found = media_description_find_stream(local, MEDIA_PROTO_RTP_SAVP, offered.type);
  return found;
}

// Our entry for the first of their entries, in their order, whose suite we also have.
struct CryptoPair {
  const StreamCrypto* mine = nullptr;
  const StreamCrypto* theirs = nullptr;
};

CryptoPair first_common_suite(const StreamDescription& ours, const StreamDescription& peer) {
  // The peer's order decides: if it lists suite 2 before 1 and we list 1 before 2, the result is
  // suite 2.
  for (const StreamCrypto& theirs : peer.crypto) {
    if (theirs.suite == CRYPTO_SUITE_NONE) break;
    const StreamCrypto* mine = find_suite(ours, theirs.suite);
    if (mine != nullptr) return {mine, &theirs};
  }
  return {};
}

// The negotiated entry: the tag of the side that offered, the common suite and the key of the
// side that sends with it (ours when answering, theirs when reading an answer).
void negotiate_crypto(const StreamDescription& ours, const StreamDescription& peer, bool answering,
                      StreamDescription* result) {
  const CryptoPair pair = first_common_suite(ours, peer);
  if (pair.mine == nullptr) {
    // Overrides the port that fill_stream has just set, which is why crypto is negotiated after
    // it.
    result->port = 0;  // no common suite
    return;
  }
  StreamCrypto& negotiated = result->crypto[0];
  // If the peer offers a suite under tag 2 and we hold it under tag 1, our answer carries tag 2
  // and crypto_local_tag keeps 1. When reading an answer, both are our own tag.
  negotiated.tag = answering ? pair.theirs->tag : pair.mine->tag;
  negotiated.suite = pair.theirs->suite;
  std::memcpy(negotiated.key, answering ? pair.mine->key : pair.theirs->key, sizeof negotiated.key);
  result->crypto_local_tag = pair.mine->tag;
}

// Protocol and type are ours; the media end comes from source when the first codec carries media.
void fill_stream(const StreamDescription& ours, const StreamDescription& source, bool with_candidates,
                 StreamDescription* result) {
  result->proto = ours.proto;
  result->type = ours.type;
  std::memcpy(result->type_other, ours.type_other, sizeof result->type_other);
  // Tests the payloads already in result, so they must be matched before this call. On refusal the
  // address, bandwidth and ptime stay empty.
  if (!first_payload_carries_media(*result)) {
    result->port = 0;
    return;
  }
  std::memcpy(result->addr, source.addr, sizeof result->addr);
  if (with_candidates) std::memcpy(result->candidates, source.candidates, sizeof result->candidates);
  result->port = source.port;
  result->bandwidth = source.bandwidth;
  result->ptime = source.ptime;
}

void answer_stream(const StreamDescription& ours, const StreamDescription& offered, bool one_codec,
                   StreamDescription* result) {
  result->payloads = match_payloads(ours.payloads, offered.payloads, false, one_codec);
  result->dir = answer_direction(ours.dir, offered.dir);
  // Our own stream is also the source, as the answer tells the peer where to send media.
  fill_stream(ours, ours, true, result);
  if (result->proto == MEDIA_PROTO_RTP_SAVP) negotiate_crypto(ours, offered, true, result);
}

void accept_stream(const StreamDescription& ours, const StreamDescription& answered, StreamDescription* result) {
  // A refused stream gets no payloads, and the empty list makes fill_stream set port 0.
  if (answered.port != 0) result->payloads = match_payloads(ours.payloads, answered.payloads, true, false);
  result->dir = direction_from_answer(ours.dir, answered.dir);
  // Here the source is the peer's stream, so result holds the address and port we send to.
  fill_stream(ours, answered, false, result);
  if (result->proto == MEDIA_PROTO_RTP_SAVP) negotiate_crypto(ours, answered, false, result);
}

PayloadType* clone_numbered(const PayloadType* pt, int number) {
  PayloadType* clone = payload_type_clone(pt);
  // The clone starts with the number of its source, so the new one must be set afterwards.
  payload_type_set_number(clone, number);
  return clone;
}

}  // namespace

bctbx_list_t* match_payloads(const bctbx_list_t* local, const bctbx_list_t* remote, bool renumber, bool one_codec) {
  bctbx_list_t* matched = nullptr;
  bool codec_taken = false;
  for (; remote != nullptr; remote = remote->next) {
    const auto* theirs = static_cast<const PayloadType*>(remote->data);
    const PayloadType* ours = find_local_payload(local, theirs);
    if (ours == nullptr) {
      engine_message("No match for %s/%i", theirs->mime_type, theirs->clock_rate);
      continue;
    }
    const bool event = payload_type_is_telephone_event(ours);
    if (one_codec && !event) {
      // Later codecs are skipped but events still pass: PCMU, PCMA and telephone-event leave PCMU
      // and telephone-event.
      if (codec_taken) continue;
      codec_taken = true;
    }
    const int their_number = payload_type_get_number(theirs);
    PayloadType* answer = clone_numbered(ours, their_number);
    // The clone is our payload with the peer's format parameters in place of our recv_fmtp.
    payload_type_set_recv_fmtp(answer, theirs->recv_fmtp);
    matched = bctbx_list_append(matched, answer);
    const int our_number = payload_type_get_number(ours);
    if (renumber && our_number != their_number) {
      engine_warning("For payload type %s, proposed number was %i but the remote phone answered %i", ours->mime_type,
                     our_number, their_number);
      // If we proposed 96 and the peer answered 97, the list holds 97 first and then 96, so both
      // numbers are known. This second clone does not take the peer's format parameters.
      matched = bctbx_list_append(matched, clone_numbered(ours, our_number));
    }
  }
  return matched;
}

int make_answer(const MediaDescription* local, const MediaDescription* offer, MediaDescription* result,
                bool one_codec) {
  for (int i = 0; i < offer->nstreams; i++) {
    const StreamDescription& offered = offer->streams[i];
    // The answer keeps the offer's index for each stream, because SDP pairs the m= lines of offer
    // and answer by position.
    StreamDescription* answer = &result->streams[i];
    const StreamDescription* ours = nullptr;
    // A stream offered with port 0 is switched off by the peer and must be answered so.
    if (offered.proto == MEDIA_PROTO_OTHER)
      engine_message("Unknown protocol for mline %i, declining", i);
    else if (offered.port != 0)
      ours = local_stream_for(local, offered);
    // Still null for an unknown protocol, an offered port of 0 or no local stream of that kind;
    // all three are declined.
    if (ours != nullptr)
      answer_stream(*ours, offered, one_codec, answer);
    else
      decline(offered, answer);
  }
  result->nstreams = offer->nstreams;
  std::memcpy(result->addr, local->addr, sizeof result->addr);
  std::memcpy(result->username, local->username, sizeof result->username);
  result->bandwidth = local->bandwidth;
  result->session_id = local->session_id;
  result->session_ver = local->session_ver;
  return 0;
}

int process_answer(const MediaDescription* offer, const MediaDescription* answer, MediaDescription* result) {
  int kept = 0;
  for (int i = 0; i < offer->nstreams; i++) {
    engine_message("Processing for stream %i", i);
    const StreamDescription& ours = offer->streams[i];
    // Streams are paired by protocol and type, not by position in the answer.
    const StreamDescription* answered = media_description_find_stream(answer, ours.proto, ours.type);
    if (answered == nullptr) {
      engine_message("No matching stream for %i", i);
      continue;
    }
    // Kept streams are packed, so indexes can differ from the offer's: if only the second of two
    // offered streams is answered, it lands in streams[0].
    accept_stream(ours, *answered, &result->streams[kept++]);
  }
  result->nstreams = kept;
  // The session address and bandwidth are the peer's; user name and session numbers stay as they
  // were in result.
  std::memcpy(result->addr, answer->addr, sizeof result->addr);
  result->bandwidth = answer->bandwidth;
  return 0;
}
