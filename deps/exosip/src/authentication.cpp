// The authentication list and answering a 401/407 challenge with digest credentials.
#include <cstring>
#include <sstream>

#include "digest.h"
#include "exosip_internal.h"

namespace exosip {
namespace {

// One account of the list. username and realm together are its key, and an empty realm serves a
// challenge of any realm. userid, when set, takes the place of username in the digest; username is
// still what gets compared with the From user.
struct Credentials {
  std::string username;
  std::string userid;
  std::string password;
  std::string ha1;
  std::string realm;
};

// Passwords do not linger in freed memory.
void wipe(Credentials& entry) {
  // explicit_bzero is used because the compiler may drop a plain memset of memory that is about to
  // be freed. The strings keep their length and hold zero bytes afterwards, so an entry is
  // unusable once wiped.
  explicit_bzero(entry.password.data(), entry.password.size());
  explicit_bzero(entry.ha1.data(), entry.ha1.size());
}

}  // namespace

// A copy of the list, kept by a call to answer challenges to its own later requests (its BYE)
// once the caller has cleared the list; wiped when it goes.
struct SavedCredentials {
  std::vector<Credentials> entries;
  ~SavedCredentials();
};

namespace {

struct AuthList {
  std::mutex mutex;  // the list is used without the stack lock
  std::vector<Credentials> entries;
};

// Built on first use, which C++ makes thread-safe for a local static, so no start-up order has to
// be kept.
AuthList& auth_list() {
  static AuthList instance;
  return instance;
}

// A null parameter becomes an empty string. One surrounding pair of quotes is removed; the size
// check keeps a lone quote character from counting as both ends. Backslash escapes inside are left
// as they are, and quotable() then refuses such a value.
std::string unquote(const char* text) {
  if (text == nullptr) return {};
  std::string value = text;
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

// Values copied into a quoted-string of our header must not end it or break the line.
bool quotable(const std::string& value) { return value.find_first_of("\"\\\r\n") == std::string::npos; }

// Looks for the exact token among comma-separated options: "auth-int, auth" splits into "auth-int"
// and " auth", and the second, trimmed, matches. "auth-int" alone gives false, as does a null or
// empty list.
bool offers_qop_auth(const char* qop_options) {
  std::stringstream tokens(unquote(qop_options));
  std::string token;
  while (std::getline(tokens, token, ',')) {
    const size_t first = token.find_first_not_of(" \t");
    const size_t last = token.find_last_not_of(" \t");
    if (first != std::string::npos && token.substr(first, last - first + 1) == "auth") return true;
  }
  return false;
}

// The first entry whose realm fits is the fallback; a later fitting one replaces it only when its
// username equals the From user. With (alice, any realm) and (bob, "pbx") and a challenge from
// "pbx", a request from bob gets bob and one from carol gets alice. An entry naming the realm is
// not preferred over one without a realm.
bool find_in(const std::vector<Credentials>& entries, const std::string& realm, const char* from_user,
             Credentials* found) {
  const Credentials* best = nullptr;
  for (const auto& entry : entries) {
    if (!entry.realm.empty() && entry.realm != realm) continue;
    if (best == nullptr || (from_user != nullptr && entry.username == from_user)) best = &entry;
  }
  if (best == nullptr) return false;
  *found = *best;
  return true;
}

// The entry is copied out while the lock is held, so the result stays valid if another thread
// changes the list afterwards.
bool find_credentials(const std::string& realm, const char* from_user, Credentials* found) {
  AuthList& list = auth_list();
  std::lock_guard<std::mutex> guard(list.mutex);
  return find_in(list.entries, realm, from_user, found);
}

// Adds one Authorization (or Proxy-Authorization) answering challenge; 0 when added.
int answer_one(osip_message_t* request, const osip_www_authenticate_t* challenge, bool proxy,
               const SavedCredentials* saved) {
  if (challenge->auth_type == nullptr || osip_strcasecmp(challenge->auth_type, "Digest") != 0) return -1;
  const std::string algorithm = unquote(challenge->algorithm);
  // A challenge without an algorithm counts as MD5; other names, such as MD5-sess, are refused.
  if (!algorithm.empty() && osip_strcasecmp(algorithm.c_str(), "MD5") != 0) return -1;
  DigestChallenge digest;
  digest.realm = unquote(challenge->realm);
  digest.nonce = unquote(challenge->nonce);
  digest.opaque = unquote(challenge->opaque);
  digest.qop_auth = offers_qop_auth(challenge->qop_options);
  if (challenge->qop_options != nullptr && !digest.qop_auth) return -1;  // only auth-int offered
  // These three values are copied into our header. An empty realm or opaque passes, an empty nonce
  // does not.
  if (digest.nonce.empty() || !quotable(digest.realm) || !quotable(digest.nonce) || !quotable(digest.opaque)) {
    return -1;
  }
  const char* from_user = (request->from && request->from->url) ? request->from->url->username : nullptr;
  Credentials credentials;
  // With saved credentials the shared list is not consulted, even when none of the saved entries
  // fits.
  const bool found = saved ? find_in(saved->entries, digest.realm, from_user, &credentials)
                           : find_credentials(digest.realm, from_user, &credentials);
  if (!found) return -1;
  struct WipeOnReturn {
    Credentials& entry;
    // Runs on each return below, so the copy in credentials is wiped on the failure paths too. It
    // is declared after credentials and therefore destroyed before it, while the strings still
    // exist.
    ~WipeOnReturn() { wipe(entry); }
  } wipe_copy{credentials};
  char* uri = nullptr;
  if (osip_uri_to_str(request->req_uri, &uri) != 0) return -1;
  DigestInput input;
  input.username = credentials.userid.empty() ? credentials.username : credentials.userid;
  input.password = credentials.password;
  input.ha1 = credentials.ha1;
  input.method = request->sip_method;
  input.uri = uri;
  input.cnonce = random_token(16);
  // input.uri holds its own copy by now; freeing here, before the next check, keeps the early
  // return from leaking the string.
  osip_free(uri);
  if (!quotable(input.username) || !quotable(input.uri)) return -1;
  const std::string value = digest_authorization(digest, input);
  return proxy ? osip_message_set_proxy_authorization(request, value.c_str())
               : osip_message_set_authorization(request, value.c_str());
}

}  // namespace

// Each challenge in the answer is tried by itself, since several proxies and the server may each
// want their own credentials. One that can't be answered is skipped, and a single header added is
// enough for success.
int auth_answer_challenge(osip_message_t* request, const osip_message_t* answer, const SavedCredentials* saved) {
  if (request == nullptr || answer == nullptr || request->req_uri == nullptr) return OSIP_BADPARAMETER;
  int added = 0;
  osip_www_authenticate_t* challenge = nullptr;
  for (int pos = 0; osip_message_get_www_authenticate(answer, pos, &challenge) >= 0 && challenge; ++pos) {
    if (answer_one(request, challenge, false, saved) == 0) ++added;
  }
  osip_proxy_authenticate_t* proxy_challenge = nullptr;
  for (int pos = 0; osip_message_get_proxy_authenticate(answer, pos, &proxy_challenge) >= 0 && proxy_challenge;
       ++pos) {
    if (answer_one(request, proxy_challenge, true, saved) == 0) ++added;
  }
  // No challenge could be answered, so sending the request again would bring the same refusal.
  if (added == 0) return OSIP_NOTFOUND;
  // osip may hold the text of a message it has already serialized; this makes it build the text
  // again with the new headers.
  osip_message_force_update(request);
  return OSIP_SUCCESS;
}

void auth_clear_all() { eXosip_clear_authentication_info(); }

SavedCredentials::~SavedCredentials() {
  for (auto& entry : entries) wipe(entry);
}

// Takes a snapshot under the list lock; entries added, replaced or removed later do not reach it.
std::shared_ptr<SavedCredentials> auth_save_credentials() {
  auto saved = std::make_shared<SavedCredentials>();
  AuthList& list = auth_list();
  std::lock_guard<std::mutex> guard(list.mutex);
  saved->entries = list.entries;
  return saved;
}

}  // namespace exosip

using namespace exosip;

extern "C" {

int eXosip_add_authentication_info(const char* username, const char* userid, const char* passwd,
                                   const char* ha1, const char* realm) {
  if (username == nullptr || username[0] == '\0') return OSIP_BADPARAMETER;
  // One of password and ha1 must be non-empty, or there would be nothing to compute a digest from.
  if ((passwd == nullptr || passwd[0] == '\0') && (ha1 == nullptr || ha1[0] == '\0')) return OSIP_BADPARAMETER;
  Credentials entry{username, userid ? userid : "", passwd ? passwd : "", ha1 ? ha1 : "", realm ? realm : ""};
  AuthList& list = auth_list();
  std::lock_guard<std::mutex> guard(list.mutex);
  for (auto& known : list.entries) {
    if (known.username == entry.username && known.realm == entry.realm) {
      // Wiped before the assignment, which may give the string a new buffer and free the old one
      // with the secret still in it.
      wipe(known);
      known = entry;
      wipe(entry);
      return OSIP_SUCCESS;
    }
  }
  list.entries.push_back(entry);
  wipe(entry);
  return OSIP_SUCCESS;
}

int eXosip_remove_authentication_info(const char* username, const char* realm) {
  if (username == nullptr) return OSIP_BADPARAMETER;
  AuthList& list = auth_list();
  std::lock_guard<std::mutex> guard(list.mutex);
  // A null realm means the entry stored without a realm, not every entry of that username.
  const std::string wanted_realm = realm ? realm : "";
  for (auto it = list.entries.begin(); it != list.entries.end(); ++it) {
    if (it->username == username && it->realm == wanted_realm) {
      wipe(*it);
      list.entries.erase(it);
      return OSIP_SUCCESS;
    }
  }
  return OSIP_NOTFOUND;
}

int eXosip_clear_authentication_info(void) {
  AuthList& list = auth_list();
  std::lock_guard<std::mutex> guard(list.mutex);
  // clear() frees the strings without overwriting them, so the wiping has to come first.
  for (auto& entry : list.entries) wipe(entry);
  list.entries.clear();
  return OSIP_SUCCESS;
}

}  // extern "C"
