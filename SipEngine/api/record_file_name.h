#pragma once
// The WAV file of a call recording: "<folder>/<time>_<peer>.wav", or "<folder>/<peer>_<time>.wav"
// with order 1; the time is "%Y%m%d%H%M%S" of the call's start in local time. A name already
// taken gets a counter: "<time>_<peer>_2.wav", "_3" and on.
#include <cstddef>
#include <cstdint>
#include <string>

// The peer's user name comes from the far end: every character but ASCII letters, digits, "-"
// and "_" becomes "_", so the name cannot leave the folder or hide its extension.
std::string record_peer_name(const char* user);

// The path for a call started at start_time_s (s since 1970) with that peer, the counter'th of
// that name (1: none). The peer's part is cut so that each file of the recording (the raw ones
// with their suffixes, and a counter up to its last) is a name the file system takes. Empty
// when the path would not fit, with the raw files' suffixes, in the call log's record file field.
std::string record_file_path(const char* folder, int order, int64_t start_time_s, const char* peer_user,
                             int counter = 1);

// The path of a new recording: the first of record_file_path's names that no recording holds
// (its WAV file or either raw file). Its raw microphone file is made at once, so that another
// recording cannot take the name meanwhile. Empty when none is left or none fits.
std::string record_file_take_path(const char* folder, int order, int64_t start_time_s, const char* peer_user);
