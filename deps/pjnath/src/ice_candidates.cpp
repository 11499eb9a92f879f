// Candidates between libnice and pjnath. libnice's foundations are numbers; ours are the
// candidate's one-letter type, the only foundation the session attributes can carry.
#include <cstring>

#include "ice_strans.h"

namespace {
// Converts candidates both ways between libnice's structure and pjnath's, carrying over type,
// component, priority and address. Towards pjnath the foundation is replaced by a letter for the
// type; towards libnice the given foundation is copied, cut to the array's size. A type that a
// switch does not name becomes host.
pj_str_t type_foundation(pj_ice_cand_type type) {
  // The enum's value is the index, so the letters must keep the enumerators' order. Static storage
  // keeps the returned pointer usable after the call.
  static char letters[] = "HSPR";
  return pj_str_t{&letters[type], 1};
}

pj_ice_cand_type type_from_nice(NiceCandidateType type) {
  switch (type) {
    case NICE_CANDIDATE_TYPE_SERVER_REFLEXIVE: return PJ_ICE_CAND_TYPE_SRFLX;
    case NICE_CANDIDATE_TYPE_PEER_REFLEXIVE: return PJ_ICE_CAND_TYPE_PRFLX;
    case NICE_CANDIDATE_TYPE_RELAYED: return PJ_ICE_CAND_TYPE_RELAYED;
    default: return PJ_ICE_CAND_TYPE_HOST;
  }
}

NiceCandidateType type_to_nice(pj_ice_cand_type type) {
  switch (type) {
    case PJ_ICE_CAND_TYPE_SRFLX: return NICE_CANDIDATE_TYPE_SERVER_REFLEXIVE;
    case PJ_ICE_CAND_TYPE_PRFLX: return NICE_CANDIDATE_TYPE_PEER_REFLEXIVE;
    case PJ_ICE_CAND_TYPE_RELAYED: return NICE_CANDIDATE_TYPE_RELAYED;
    default: return NICE_CANDIDATE_TYPE_HOST;
  }
}

void address_from_nice(const NiceAddress* from, pj_sockaddr* to) {
  // Zeroing first means an invalid libnice address comes out as all zeros.
  std::memset(to, 0, sizeof(*to));
  if (nice_address_is_valid(from)) nice_address_copy_to_sockaddr(from, &to->addr);
}
}  // namespace

void candidate_from_nice(const NiceCandidate* from, pj_ice_sess_cand* to) {
  std::memset(to, 0, sizeof(*to));
  to->type = type_from_nice(from->type);
  to->comp_id = static_cast<pj_uint8_t>(from->component_id);
  to->foundation = type_foundation(to->type);
  to->prio = from->priority;
  address_from_nice(&from->addr, &to->addr);
  address_from_nice(&from->base_addr, &to->base_addr);
  // A host candidate is its own related address; the other types give their base.
  to->rel_addr = to->type == PJ_ICE_CAND_TYPE_HOST ? to->addr : to->base_addr;
}

// The caller owns the result and frees it with nice_candidate_free.
NiceCandidate* candidate_to_nice(const pj_ice_sess_cand* from, guint stream_id) {
  NiceCandidate* to = nice_candidate_new(type_to_nice(from->type));
  to->stream_id = stream_id;
  to->component_id = from->comp_id;
  to->priority = from->prio;
  to->transport = NICE_CANDIDATE_TRANSPORT_UDP;
  // One byte is kept for the terminator: the array holds 33, so a 40-character foundation is cut
  // to 32.
  const size_t length = from->foundation.ptr && from->foundation.slen > 0
                            ? std::min<size_t>(from->foundation.slen, NICE_CANDIDATE_MAX_FOUNDATION - 1)
                            : 0;
  if (length) std::memcpy(to->foundation, from->foundation.ptr, length);
  to->foundation[length] = '\0';
  nice_address_set_from_sockaddr(&to->addr, &from->addr.addr);
  return to;
}
