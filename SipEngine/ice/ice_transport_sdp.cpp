// The transport's ICE data in the SDP: "u" credentials, "a" addresses of component 1 and "c"
// candidates, written from the stream transport and read into the remote information.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SipEngine/ice/ice_session.h"
#include "SipEngine/ice/session_attributes.h"

namespace {
constexpr unsigned kMaxListed = 16;
constexpr int kAddressTableSize = 7;

// The letters are those read_candidate accepts, except 'P', which for_each_written keeps out of
// the SDP.
char type_letter(pj_ice_cand_type type) {
  switch (type) {
    case PJ_ICE_CAND_TYPE_SRFLX: return 'S';
    case PJ_ICE_CAND_TYPE_RELAYED: return 'R';
    case PJ_ICE_CAND_TYPE_PRFLX: return 'P';
    default: return 'H';
  }
}

// The component's candidates, its default one taken first as the library wants it asked.
pj_status_t list_candidates(pj_ice_strans* strans, unsigned comp, pj_ice_sess_cand* cands, unsigned* count) {
  pj_ice_sess_cand def{};
  pj_status_t status = pj_ice_strans_get_def_cand(strans, comp, &def);
  if (status != PJ_SUCCESS) return status;
  *count = kMaxListed;
  // The count goes in as the room in the array and comes back as the number of candidates found.
  return pj_ice_strans_enum_cands(strans, comp, count, cands);
}

// Calls write(candidate, n) for each candidate of the component that the SDP carries, n counting
// from 1; peer-reflexive ones are left out.
template <typename Write>
pj_status_t for_each_written(pj_ice_strans* strans, unsigned comp, Write write) {
  pj_ice_sess_cand cands[kMaxListed];
  unsigned count = 0;
  const pj_status_t status = list_candidates(strans, comp, cands, &count);
  if (status != PJ_SUCCESS) return status;
  // Skipped candidates use up no number: host, peer-reflexive, server-reflexive gives 1 and 2.
  // Addresses and candidates are both written through this function, which is what makes their
  // numbers match. Only component 1 writes addresses, so the candidates of the other components
  // refer to those lines by position and need the same order of addresses.
  int number = 0;
  for (unsigned i = 0; i < count; ++i) {
    if (cands[i].type == PJ_ICE_CAND_TYPE_PRFLX) {
      PJ_LOG(4, (ICE_SENDER, "skip prflx cand!"));
      continue;
    }
    write(cands[i], ++number);
  }
  return PJ_SUCCESS;
}

pj_status_t write_addresses(pj_ice_strans* strans, sdp_message_t* sdp, int level) {
  return for_each_written(strans, 1, [&](const pj_ice_sess_cand& cand, int number) {
    char address[kIceAddressTextSize], line[kIceAddressTextSize + 16];
    // Printed without the port, which travels in the candidate line, so one address line can serve
    // several components.
    pj_sockaddr_print(&cand.addr, address, sizeof(address), 0);
    std::snprintf(line, sizeof(line), "%d %s", number, address);
    sdp_add_attribute(sdp, level, "a", line);
  });
}

pj_status_t write_candidates(pj_ice_strans* strans, unsigned comp, sdp_message_t* sdp, int level) {
  return for_each_written(strans, comp, [&](const pj_ice_sess_cand& cand, int number) {
    char line[80];
    // A host candidate of component 1 with priority 2130706431, number 1 and port 4000 becomes "H
    // 1 2130706431 1 4000". read_candidate expects the same five fields in the same order.
    std::snprintf(line, sizeof(line), "%c %u %u %d %u", type_letter(cand.type), comp, cand.prio, number,
                  pj_sockaddr_get_port(&cand.addr));
    sdp_add_attribute(sdp, level, "c", line);
  });
}
}  // namespace

int ice_transport_encode_sdp(ice_session* ice, sdp_message_t* sdp, int level) {
  pj_ice_strans* strans = ice_instance(ice);
  if (!strans) {
    PJ_LOG(1, (ICE_SENDER, "Create the session first to see more info"));
    return -1;
  }
  pj_str_t ufrag{}, pwd{};
  // Needs the session made by ice_transport_init_session, which owns the credentials. The results
  // carry a length and point into library memory, so they are copied by length. The copies serve
  // the attributes here and make_session at a restart.
  pj_ice_strans_get_ufrag_pwd(strans, &ufrag, &pwd, nullptr, nullptr);
  ice->local_ufrag.assign(ufrag.ptr ? ufrag.ptr : "", ufrag.ptr ? ufrag.slen : 0);
  ice->local_pwd.assign(pwd.ptr ? pwd.ptr : "", pwd.ptr ? pwd.slen : 0);
  sdp_add_ice_credentials(sdp, ice->local_ufrag.c_str(), ice->local_pwd.c_str(), level);
  pj_status_t status = write_addresses(strans, sdp, level);
  // The first error ends the writing, but attributes added up to then stay in the message.
  for (unsigned comp = 1; status == PJ_SUCCESS && comp <= ice->comp_cnt; ++comp)
    status = write_candidates(strans, comp, sdp, level);
  // The library's error codes are positive, so the negated value is a negative result.
  return status == PJ_SUCCESS ? 0 : -status;
}

// ---- Reading ---------------------------------------------------------------------------------

namespace {
// A decimal number within [low, high] filling the whole token.
bool read_number(const char* token, long long low, long long high, long long* value) {
  if (!token || !*token) return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would make a
  // good number look bad.
  errno = 0;
  char* end = nullptr;
  const long long number = std::strtoll(token, &end, 10);
  // Anything after the digits is refused, so "70x" fails, as does "65536" against a limit of
  // 65535. The output is left untouched on failure.
  if (errno || *end || number < low || number > high) return false;
  *value = number;
  return true;
}

bool parse_address(const char* text, pj_uint16_t port, pj_sockaddr* out) {
  // An empty text is what a candidate finds when no address line had its number, because the table
  // starts zeroed. It has to be refused here, since the library would take an empty address as the
  // unspecified one.
  if (!*text) return false;
  // A colon occurs in IPv6 texts and not in IPv4 ones, so it settles the family.
  const int af = std::strchr(text, ':') ? pj_AF_INET6() : pj_AF_INET();
  pj_str_t address = pj_str(const_cast<char*>(text));
  return pj_sockaddr_init(af, out, &address, port) == PJ_SUCCESS;
}

// Splits a line into at most `count` space-separated tokens of at most 79 characters each.
int split(const char* line, char tokens[][kIceTextSize], int count) {
  int found = 0;
  const char* p = line ? line : "";
  while (*p) {
    while (*p == ' ') ++p;
    if (!*p) break;
    const char* end = std::strchr(p, ' ');
    const size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
    // One token too many or too long gives -1, so callers that compare with an exact count refuse
    // surplus and missing fields in one test. Repeated spaces count as one separator, and a null
    // line gives 0.
    if (found == count || length >= kIceTextSize) return -1;
    std::memcpy(tokens[found], p, length);
    tokens[found++][length] = '\0';
    p += length;
  }
  return found;
}

// What the read functions share during one decode. The address table is filled by read_addresses,
// slot n - 1 for number n, and used by read_candidate; an empty slot means that the number was not
// given.
struct Reading {
  ice_session* ice;
  sdp_message_t* sdp;
  char addresses[kAddressTableSize][kIceTextSize];
};

bool read_rtcp(Reading& r) {
  bool found = false;
  const char* value = sdp_find_attribute(r.sdp, 0, "rtcp", &found);
  // The attribute is optional: without it the default address of the second component stays zeroed
  // and the reading goes on.
  if (!found) return true;
  char tokens[4][kIceTextSize];
  long long port = 0;
  // The form is "port IN type address", all four required, so a bare port is refused. The type
  // token is not examined, because parse_address tells the family from the address itself.
  if (split(value, tokens, 4) != 4 || !read_number(tokens[0], 0, 65535, &port) || std::strcmp(tokens[1], "IN") != 0) {
    PJ_LOG(1, (ICE_SENDER, "Error parsing rtcp attribute"));
    return false;
  }
  if (!parse_address(tokens[3], static_cast<pj_uint16_t>(port), &r.ice->remote.def_addr[1])) {
    PJ_LOG(1, (ICE_SENDER, "Invalid IP address"));
    return false;
  }
  return true;
}

bool read_addresses(Reading& r) {
  for (int i = 0;; ++i) {
    sdp_attribute_t* attribute = sdp_message_attribute_get(r.sdp, -1, i);
    if (!attribute) return true;
    if (!attribute->a_att_field || std::strcmp(attribute->a_att_field, "a") != 0) continue;
    char tokens[2][kIceTextSize];
    long long number = 0;
    if (split(attribute->a_att_value, tokens, 2) != 2 || !read_number(tokens[0], LLONG_MIN / 2, LLONG_MAX / 2, &number)) {
      PJ_LOG(1, (ICE_SENDER, "error: Invalid ICE candidate line"));
      return false;
    }
    // A number outside the table is passed over and not treated as an error: "8 address" is
    // ignored, while "x address" rejects the SDP. If a number occurs twice, the later line wins.
    if (number < 1 || number > kAddressTableSize) continue;
    std::snprintf(r.addresses[number - 1], kIceTextSize, "%s", tokens[1]);
    PJ_LOG(4, (ICE_SENDER, "Got ipaddr %s at index %d", tokens[1], static_cast<int>(number)));
  }
}

bool read_candidate(Reading& r, const char* line) {
  char tokens[5][kIceTextSize];
  long long comp = 0, prio = 0, index = 0, port = 0;
  if (split(line, tokens, 5) != 5 || !read_number(tokens[1], 1, PJ_ICE_MAX_COMP, &comp) ||
      !read_number(tokens[2], 0, UINT32_MAX, &prio) || !read_number(tokens[3], 1, kAddressTableSize, &index) ||
      !read_number(tokens[4], 1, 65535, &port)) {
    PJ_LOG(1, (ICE_SENDER, "error: Invalid ICE candidate line"));
    return false;
  }
  // Static because cand.foundation keeps a pointer to the letter after this function has returned,
  // which the local tokens could not outlive. The letter's position also selects the type and the
  // logged name: 'S' is at 1 and gives server-reflexive. Candidates of one type therefore share a
  // foundation.
  static char letters[] = "HSR";
  const char* letter = std::strlen(tokens[0]) == 1 ? std::strchr(letters, tokens[0][0]) : nullptr;
  if (!letter) {
    PJ_LOG(1, (ICE_SENDER, "Error: invalid candidate type '%s'", tokens[0]));
    return false;
  }
  IceRemoteInfo& remote = r.ice->remote;
  // Tested after the syntax checks, so a ninth candidate in good form is ignored but a malformed
  // one still rejects the SDP.
  if (remote.cand_cnt == kIceMaxRemoteCandidates) {
    PJ_LOG(4, (ICE_SENDER, "Ignored candidate beyond %u", kIceMaxRemoteCandidates));
    return true;
  }
  pj_ice_sess_cand& cand = remote.cands[remote.cand_cnt];
  std::memset(&cand, 0, sizeof(cand));
  const pj_ice_cand_type types[] = {PJ_ICE_CAND_TYPE_HOST, PJ_ICE_CAND_TYPE_SRFLX, PJ_ICE_CAND_TYPE_RELAYED};
  cand.type = types[letter - letters];
  cand.comp_id = static_cast<pj_uint8_t>(comp);
  cand.foundation = pj_str_t{const_cast<char*>(letter), 1};
  cand.prio = static_cast<pj_uint32_t>(prio);
  // The index was checked to lie in 1 to 7, so the slot exists, though it may be empty.
  const char* address = r.addresses[index - 1];
  if (!parse_address(address, static_cast<pj_uint16_t>(port), &cand.addr)) {
    PJ_LOG(1, (ICE_SENDER, "Error: invalid IP address '%s'", address));
    return false;
  }
  static const char* const type_names[] = {"host", "srflx", "relay"};
  PJ_LOG(4, (ICE_SENDER, "Got candidate:%s %d UDP %d %s %d typ %s", tokens[0], static_cast<int>(comp),
             static_cast<int>(cand.prio), address, static_cast<int>(port), type_names[letter - letters]));
  // Counted only once its address has parsed, so a half-filled entry never shows up in the count.
  ++remote.cand_cnt;
  if (comp > remote.comp_cnt) remote.comp_cnt = static_cast<unsigned>(comp);
  return true;
}

// One bad candidate line rejects the whole SDP; decoding does not go on with the remaining ones.
bool read_candidates(Reading& r) {
  for (int i = 0;; ++i) {
    sdp_attribute_t* attribute = sdp_message_attribute_get(r.sdp, -1, i);
    if (!attribute) return true;
    if (attribute->a_att_field && std::strcmp(attribute->a_att_field, "c") == 0 &&
        !read_candidate(r, attribute->a_att_value))
      return false;
  }
}

// Combines the port of the first media line with the address of the session-level connection line,
// and needs both. A media port of 0, which SDP uses for a refused stream, fails the range check.
bool read_default_address(Reading& r) {
  const char* port_text = sdp_message_m_port_get(r.sdp, 0);
  const char* address = sdp_message_c_addr_get(r.sdp, -1, 0);
  long long port = 0;
  if (!port_text || !address || !read_number(port_text, 1, 65535, &port) || std::strlen(address) >= kIceTextSize) {
    PJ_LOG(1, (ICE_SENDER, "Error: default address for component 0 not found"));
    return false;
  }
  if (!parse_address(address, static_cast<pj_uint16_t>(port), &r.ice->remote.def_addr[0])) {
    PJ_LOG(1, (ICE_SENDER, "Invalid IP address in c= line"));
    return false;
  }
  return true;
}

// Compares the peer's credentials with those of the running or complete session: true when
// they are the same. The restart flag is set when they differ, cleared without such a session.
bool credentials_unchanged(ice_session* ice, pj_ice_strans* strans, const char* ufrag, const char* pwd) {
  // Before the first negotiation there is nothing to compare with, so new credentials are an
  // ordinary start and not a restart.
  if (!pj_ice_strans_sess_is_running(strans) && !pj_ice_strans_sess_is_complete(strans)) {
    ice->remote.restart = false;
    return false;
  }
  pj_str_t held_ufrag{}, held_pwd{};
  // The last two arguments return the peer's credentials as the session holds them; our own are
  // not asked for.
  pj_ice_strans_get_ufrag_pwd(strans, nullptr, nullptr, &held_ufrag, &held_pwd);
  const bool same = std::string(held_ufrag.ptr ? held_ufrag.ptr : "", held_ufrag.ptr ? held_ufrag.slen : 0) == ufrag &&
                    std::string(held_pwd.ptr ? held_pwd.ptr : "", held_pwd.ptr ? held_pwd.slen : 0) == pwd;
  ice->remote.restart = !same;
  return same;
}

void clear_peer_data(IceRemoteInfo& remote) {
  // make_session reads the role from this record, so a restart after a plain wipe would lose the
  // controlling or controlled choice made at session initialisation.
  const int role = remote.role;  // ours, kept for a restart
  std::memset(&remote, 0, sizeof(remote));
  remote.role = role;
}
}  // namespace

int ice_transport_decode_sdp(sdp_message_t* sdp, ice_session* ice, int) {
  pj_ice_strans* strans = ice_instance(ice);
  if (!strans) {
    PJ_LOG(1, (ICE_SENDER, "Create the session first to see more info"));
    return -1;
  }
  // Read into locals first, because unchanged credentials must leave the stored candidates as they
  // are.
  char ufrag[kIceTextSize], pwd[kIceTextSize];
  if (!sdp_get_ice_credentials(sdp, ufrag, pwd, -1)) {
    PJ_LOG(1, (ICE_SENDER, "Not found  ice-ufrag and ice-pwd !!"));
    return -1;
  }
  PJ_LOG(4, (ICE_SENDER, "Got ice-ufrag %s", ufrag));
  if (credentials_unchanged(ice, strans, ufrag, pwd)) {
    PJ_LOG(3, (ICE_SENDER, "ICE data unchanged"));
    return -1;
  }
  // Carried around the wipe, which would clear the flag that credentials_unchanged has just set
  // and ice_transport_start_negotiation needs.
  const bool restart = ice->remote.restart;
  clear_peer_data(ice->remote);
  ice->remote.restart = restart;
  std::memcpy(ice->remote.ufrag, ufrag, sizeof(ufrag));
  std::memcpy(ice->remote.pwd, pwd, sizeof(pwd));
  Reading r{ice, sdp, {}};
  // The addresses must be read before the candidates, which name them by number; two passes over
  // the attributes make the order of the lines in the SDP irrelevant.
  if (!read_rtcp(r) || !read_addresses(r) || !read_candidates(r) || !read_default_address(r)) {
    // Nothing half-read remains, and the restart flag goes too. A following
    // ice_transport_start_negotiation therefore leaves a running or complete session alone with 0,
    // and returns -3 for a session that has not started.
    clear_peer_data(ice->remote);
    return -2;
  }
  PJ_LOG(3, (ICE_SENDER, "Done, %d remote candidate(s) added", static_cast<int>(ice->remote.cand_cnt)));
  return 0;
}
