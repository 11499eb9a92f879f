/*
 * Keeps the core's list of credentials and picks an entry when a request is challenged. Adding an
 * entry stores a clone in place of the one for the same realm and user name, then answers the
 * waiting requests that now find a match. Lookup with a realm prefers an entry for that realm and
 * falls back to one without; lookup without a realm succeeds only when the user name is
 * unambiguous. The list owns its entries, and each entry owns its strings.
 */
#include "SipEngine/core/auth_info.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "SipEngine/core/call_core.h"
#include "SipEngine/sal/engine_log.h"

namespace {

constexpr size_t REALM_COMPARE_MAX = 127;

// Empty text becomes null, so an unset field has one form and the realm and user name tests need
// only check for null.
char* copy_if_set(const char* text) { return text && text[0] ? strdup(text) : nullptr; }

void replace_text(char** field, const char* text) {
  std::free(*field);
  *field = copy_if_set(text);
}

bool same_username(const char* a, const char* b) {
  // Two missing names match each other; a missing name does not match a given one.
  if (!a || !b) return !a && !b;
  return std::strcmp(a, b) == 0;
}

// A realm as servers write it, with or without double quotes: the text up to 127 characters,
// a leading quote skipped and cut at the next one.
std::string unquoted_realm(const char* realm) {
  std::string text(realm, strnlen(realm, REALM_COMPARE_MAX));
  if (!text.empty() && text[0] == '"') text.erase(0, 1);
  const size_t quote = text.find('"');
  if (quote != std::string::npos) text.resize(quote);
  return text;
}

bool same_realm(const char* stored, const char* asked) {
  if (std::strcmp(stored, asked) == 0) return true;
  return unquoted_realm(stored) == unquoted_realm(asked);
}

AuthInfo* find_without_realm(CallCore* core, const char* username) {
  // A second entry for the same user name ends the search with none, as nothing here tells which
  // realm is meant.
  AuthInfo* found = nullptr;
  for (bctbx_list_t* it = core->auth_infos; it; it = it->next) {
    AuthInfo* info = static_cast<AuthInfo*>(it->data);
    if (!same_username(info->username, username)) continue;
    if (found) {
      engine_warning("There are several auth info for username '%s'", username ? username : "");
      return nullptr;
    }
    found = info;
  }
  return found;
}

AuthInfo* find_for_realm(CallCore* core, const char* realm, const char* username) {
  // The loop runs to the end, so the last suitable entry wins, and an entry with the right realm
  // beats one without wherever it stands in the list.
  AuthInfo* match = nullptr;
  AuthInfo* fallback = nullptr;
  for (bctbx_list_t* it = core->auth_infos; it; it = it->next) {
    AuthInfo* info = static_cast<AuthInfo*>(it->data);
    if (!same_username(info->username, username)) continue;
    if (!info->realm) fallback = info;
    else if (same_realm(info->realm, realm)) match = info;
  }
  return match ? match : fallback;
}

// The stored credentials for exactly this realm (or no realm) and user name.
AuthInfo* find_same_entry(CallCore* core, const char* realm, const char* username) {
  for (bctbx_list_t* it = core->auth_infos; it; it = it->next) {
    AuthInfo* info = static_cast<AuthInfo*>(it->data);
    if (!same_username(info->username, username)) continue;
    // Unlike the lookup for a challenge, a missing realm is no wildcard here: it matches only
    // another missing realm.
    if (!info->realm || !realm ? (!info->realm && !realm) : same_realm(info->realm, realm)) return info;
  }
  return nullptr;
}

void retry_waiting_requests(CallCore* core) {
  if (!core->sal) return;
  bctbx_list_t* waiting = sal_context_pending_auths(core->sal);
  for (bctbx_list_t* it = waiting; it; it = it->next) {
    SalOp* op = static_cast<SalOp*>(it->data);
    char* realm = nullptr;
    char* username = nullptr;
    if (sal_op_get_auth_request(op, &realm, &username) == 0) {
      AuthInfo* info = find_auth_info(core, realm, username);
      if (info) {
        auth_info_authenticate(op, info, realm);
        info->use_count++;
      }
    }
    // Both texts are handed over for each request and are freed whether or not credentials were
    // found.
    osip_free(realm);
    osip_free(username);
  }
  bctbx_list_free(waiting);
}

}  // namespace

AuthInfo* auth_info_new(const char* username, const char* userid, const char* password,
                        const char* ha1, const char* realm) {
  AuthInfo* info = new AuthInfo;
  info->username = copy_if_set(username);
  info->userid = copy_if_set(userid);
  info->password = copy_if_set(password);
  info->ha1 = copy_if_set(ha1);
  info->realm = copy_if_set(realm);
  return info;
}

// Only the texts are copied; use_count and works start again at 0 in the clone.
AuthInfo* auth_info_clone(const AuthInfo* info) {
  return auth_info_new(info->username, info->userid, info->password, info->ha1, info->realm);
}

void auth_info_destroy(AuthInfo* info) {
  if (!info) return;
  for (char** field : {&info->username, &info->userid, &info->password, &info->ha1, &info->realm})
    replace_text(field, nullptr);
  delete info;
}

AuthInfo* find_auth_info(CallCore* core, const char* realm, const char* username) {
  return realm ? find_for_realm(core, realm, username) : find_without_realm(core, username);
}

void auth_info_authenticate(SalOp* op, const AuthInfo* info, const char* realm) {
  SalCredentials credentials;
  credentials.username = info->username;
  credentials.userid = info->userid;
  credentials.password = info->password;
  // These are borrowed pointers, so info and realm must outlive the call below. An entry without a
  // realm answers with the realm of the challenge.
  credentials.realm = info->realm ? info->realm : realm;
  sal_op_authenticate(op, &credentials);
}

void core_add_auth_info(CallCore* core, const AuthInfo* info) {
  // Only an entry for the very same realm is replaced: one without realm keeps serving others.
  AuthInfo* old = find_same_entry(core, info->realm, info->username);
  // The info passed in must not be the list's own entry, because the old entry is freed before
  // info is cloned.
  if (old) {
    core->auth_infos = bctbx_list_remove(core->auth_infos, old);
    auth_info_destroy(old);
  }
  core->auth_infos = bctbx_list_append(core->auth_infos, auth_info_clone(info));
  // Runs after the append, so that the lookup for each waiting request can find the new entry.
  retry_waiting_requests(core);
}

void core_clear_auth_infos(CallCore* core) {
  core->auth_infos = bctbx_list_free_with_data(
      core->auth_infos, [](void* info) { auth_info_destroy(static_cast<AuthInfo*>(info)); });
}
