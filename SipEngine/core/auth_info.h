#pragma once
// AuthInfo: a set of credentials kept in the core's list and handed to the signalling layer when
// a request is challenged.
#include "SipEngine/sal/sal.h"

struct CallCore;

struct AuthInfo {
  char* username = nullptr;
  char* realm = nullptr;   // none matches any realm
  char* userid = nullptr;  // authentication user id, when it differs from the user name
  char* password = nullptr;
  char* ha1 = nullptr;     // stored, not used by the core
  int use_count = 0;       // sent without a confirmed success
  uint8_t works = 0;       // a request authenticated with them went through
};

// Each text is copied only when not empty.
AuthInfo* auth_info_new(const char* username, const char* userid, const char* password,
                        const char* ha1, const char* realm);
AuthInfo* auth_info_clone(const AuthInfo* info);
void auth_info_destroy(AuthInfo* info);

// The credentials to use for a challenge, or none (realm and user name may be none).
AuthInfo* find_auth_info(CallCore* core, const char* realm, const char* username);
// Stores a copy, replacing credentials of the same realm and user, and retries waiting requests.
void core_add_auth_info(CallCore* core, const AuthInfo* info);
void core_clear_auth_infos(CallCore* core);

// Authenticates a challenged op with the credentials (their realm, else the one asked for).
void auth_info_authenticate(SalOp* op, const AuthInfo* info, const char* realm);
