#pragma once
// What a registration or call failure code means, in words a user of sipcall reads beside it.
#include <string>

enum class FailureKind { registration, call };

// "busy (code 486)", "no answer from the server (code 0)"; a scrambled host's silent server may
// also be one whose key does not match ours.
std::string failure_text(FailureKind kind, int code, bool scrambled);

// The engine registers again by itself after these: no answer (0), and, while the core watches
// the network, the network gone (-1).
bool registration_failure_is_retried(int code, bool watching_network);
