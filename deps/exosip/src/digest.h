#pragma once
// HTTP digest (RFC 2617) for SIP: the response to one challenge, MD5 only, with and without
// qop=auth.
#include <initializer_list>
#include <string>
#include <string_view>

namespace exosip {

struct DigestChallenge {
  std::string realm;
  std::string nonce;
  std::string opaque;
  bool qop_auth = false;  // the challenge offered qop "auth"
};

struct DigestInput {
  std::string username;  // authentication user name
  std::string_view password;  // not copied: it points into the caller's credentials
  std::string_view ha1;       // precomputed MD5(username:realm:password) in hex, may be empty
  std::string method;
  std::string uri;
  std::string cnonce;    // used with qop=auth
  std::string nc = "00000001";
};

// MD5 of the parts joined, in lower-case hex; the joined text is never built, so a password
// among the parts is not copied.
std::string md5_hex(std::initializer_list<std::string_view> parts);
// The "response" value.
std::string digest_response(const DigestChallenge& challenge, const DigestInput& input);
// The whole Authorization / Proxy-Authorization value.
std::string digest_authorization(const DigestChallenge& challenge, const DigestInput& input);

}  // namespace exosip
