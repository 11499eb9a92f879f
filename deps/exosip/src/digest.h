#pragma once
// HTTP digest (RFC 2617) for SIP: the response to one challenge, MD5 only, with and without
// qop=auth.
#include <string>

namespace exosip {

struct DigestChallenge {
  std::string realm;
  std::string nonce;
  std::string opaque;
  bool qop_auth = false;  // the challenge offered qop "auth"
};

struct DigestInput {
  std::string username;  // authentication user name
  std::string password;  // or, when ha1 is set, unused
  std::string ha1;       // precomputed MD5(username:realm:password) in hex, may be empty
  std::string method;
  std::string uri;
  std::string cnonce;    // used with qop=auth
  std::string nc = "00000001";
};

std::string md5_hex(const std::string& text);
// The "response" value.
std::string digest_response(const DigestChallenge& challenge, const DigestInput& input);
// The whole Authorization / Proxy-Authorization value.
std::string digest_authorization(const DigestChallenge& challenge, const DigestInput& input);

}  // namespace exosip
