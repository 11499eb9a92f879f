#pragma once
// The WAV file of a call recording: "<folder>/<time>_<peer>.wav", or "<folder>/<peer>_<time>.wav"
// with order 1; the time is "%Y%m%d%H%M%S" of the call's start in local time.
#include <cstddef>
#include <cstdint>
#include <string>

// The peer's user name comes from the far end: every character but ASCII letters, digits, "-"
// and "_" becomes "_", so the name cannot leave the folder or hide its extension.
std::string record_peer_name(const char* user);

// The path for a call started at start_time_s (s since 1970) with that peer. Empty when it would
// not fit, with the raw files' suffixes, in the call log's record file field.
std::string record_file_path(const char* folder, int order, int64_t start_time_s, const char* peer_user);
