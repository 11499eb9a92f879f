// RFC 2617 digest response over libosip2's MD5.
#include "digest.h"

#include <osipparser2/osip_md5.h>

namespace exosip {

// Builds the credentials value that answers a digest challenge: digest_authorization prints it and
// calls digest_response, which gets each hash from md5_hex. The parts of a hash are fed to MD5
// with nothing between them, so callers pass the ":" separators themselves.
std::string md5_hex(std::initializer_list<std::string_view> parts) {
  osip_MD5_CTX context;
  unsigned char digest[16];
  osip_MD5Init(&context);
  for (std::string_view part : parts) {
    osip_MD5Update(&context, reinterpret_cast<unsigned char*>(const_cast<char*>(part.data())),
                   static_cast<unsigned int>(part.size()));
  }
  osip_MD5Final(digest, &context);
  static const char kHex[] = "0123456789abcdef";
  std::string hex(32, '0');
  for (int i = 0; i < 16; ++i) {
    // High nibble first: a byte 0x3A gives '3' at 2 * i and 'a' at 2 * i + 1.
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return hex;
}

std::string digest_response(const DigestChallenge& challenge, const DigestInput& input) {
  // A non-empty input.ha1 takes precedence, and the password is then not read.
  const std::string ha1 =
      input.ha1.empty() ? md5_hex({input.username, ":", challenge.realm, ":", input.password}) : std::string(input.ha1);
  const std::string ha2 = md5_hex({input.method, ":", input.uri});
  if (challenge.qop_auth) {
    return md5_hex({ha1, ":", challenge.nonce, ":", input.nc, ":", input.cnonce, ":auth:", ha2});
  }
  return md5_hex({ha1, ":", challenge.nonce, ":", ha2});
}

std::string digest_authorization(const DigestChallenge& challenge, const DigestInput& input) {
  std::string value = "Digest username=\"" + input.username + "\", realm=\"" + challenge.realm +
                      "\", nonce=\"" + challenge.nonce + "\", uri=\"" + input.uri +
                      "\", response=\"" + digest_response(challenge, input) + "\", algorithm=MD5";
  if (!challenge.opaque.empty()) value += ", opaque=\"" + challenge.opaque + "\"";
  // The nc and cnonce printed here must be the ones digest_response hashed, so both come from the
  // same input.
  if (challenge.qop_auth) value += ", qop=auth, nc=" + input.nc + ", cnonce=\"" + input.cnonce + "\"";
  return value;
}

}  // namespace exosip
