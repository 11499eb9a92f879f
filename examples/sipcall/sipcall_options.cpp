// sipcall's command line, and its secrets from the environment or a file.
#include "sipcall_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// Turns the command line into a SipcallOptions and refuses combinations that the flow cannot run.
// sipcall_parse_options walks the arguments, handles the flags itself and gives each name with its
// value to set_option, which only notes the paths of secret files. Once the other options have
// been checked, read_secret fetches the password and, in key mode, the key. A failure prints one
// line through complain and returns false.
bool read_first_line(const std::string& path, std::string* out) {
  std::ifstream in(path);
  return static_cast<bool>(std::getline(in, *out));
}

// From the file when one is named, else from the environment variable.
bool read_secret(const std::string& file, const char* variable, std::string* out) {
  // A named file that is unreadable or has an empty first line is an error, even if the
  // environment variable is set.
  if (!file.empty()) return read_first_line(file, out) && !out->empty();
  const char* value = std::getenv(variable);
  // getenv returns null for an unset variable, and a string must not be assigned from null.
  if (value) *out = value;
  return !out->empty();
}

bool to_int(const char* text, int* out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // The whole text must be a number from 0 to 65535: "12a" stops at the a, and "-1" is below the
  // range. A value too large for long is clamped by strtol and fails the upper limit. On failure
  // *out keeps its default.
  if (!*text || *end || value < 0 || value > 65535) return false;
  *out = static_cast<int>(value);
  return true;
}

// False means an unknown name or a bad number; the caller reports both as a bad option. When an
// option is repeated, the last value wins.
bool set_option(SipcallOptions* o, const std::string& name, const char* value, std::string* password_file,
                std::string* key_file) {
  if (name == "--server") o->server = value;
  else if (name == "--user") o->user = value;
  else if (name == "--password-file") *password_file = value;
  else if (name == "--call") o->call = value;
  else if (name == "--dtmf") o->dtmf = value;
  else if (name == "--answer-after") return to_int(value, &o->answer_after_s);
  else if (name == "--hold-after") return to_int(value, &o->hold_after_s);
  else if (name == "--resume-after") return to_int(value, &o->resume_after_s);
  else if (name == "--hangup-after") return to_int(value, &o->hangup_after_s);
  else if (name == "--scramble") o->scramble = value;
  else if (name == "--key-file") *key_file = value;
  else if (name == "--codec") o->codec = value;
  else if (name == "--play") o->play_wav = value;
  else if (name == "--record") o->record_wav = value;
  else if (name == "--local") o->local = value;
  else if (name == "--sip-port") return to_int(value, &o->sip_port);
  else if (name == "--timeout") return to_int(value, &o->timeout_s);
  else return false;
  return true;
}

// Returns false so that a caller can report and leave in one statement.
bool complain(const char* text) {
  std::fprintf(stderr, "sipcall: %s\n", text);
  return false;
}

}  // namespace

void sipcall_usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s --server HOST:PORT --user NUMBER (--call NUMBER | --answer [--answer-after S])\n"
               "       [--password-file FILE] [--dtmf DIGITS] [--hold-after S] [--resume-after S]\n"
               "       [--hangup-after S] [--scramble plain|account|key] [--key-file FILE] [--codec NAME]\n"
               "       [--play FILE.wav] [--record FILE.wav] [--local ADDRESS] [--sip-port PORT] [--timeout S] [--verbose]\n"
               "The password comes from --password-file or SIPCALL_PASSWORD, a key-mode key from\n"
               "--key-file or SIPCALL_KEY. Times count from the moment the call is connected.\n",
               program);
}

bool sipcall_parse_options(int argc, char** argv, SipcallOptions* options) {
  std::string password_file, key_file;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    // Flags are matched first because they take no value. For the other names, the bounds test
    // comes before ++i, so a name at the very end is refused instead of reading past the
    // arguments.
    if (name == "--answer") options->answer = true;
    else if (name == "--verbose") options->verbose = true;
    else if (i + 1 >= argc || !set_option(options, name, argv[++i], &password_file, &key_file))
      return complain(("bad option " + name).c_str());
  }
  if (options->server.empty() || options->user.empty()) return complain("--server and --user are needed");
  // Equal sides mean both or neither were given: --answer with --call 1002 compares true with
  // true, and neither option compares false with false.
  if (options->answer == !options->call.empty()) return complain("give either --call NUMBER or --answer");
  if (options->scramble != "plain" && options->scramble != "account" && options->scramble != "key")
    return complain("--scramble is plain, account or key");
  if (!read_secret(password_file, "SIPCALL_PASSWORD", &options->password))
    return complain("no password (SIPCALL_PASSWORD or --password-file)");
  // The key is fetched only in key mode; in the other modes a --key-file is accepted but not
  // opened.
  if (options->scramble == "key" && !read_secret(key_file, "SIPCALL_KEY", &options->key))
    return complain("key mode needs a key (SIPCALL_KEY or --key-file)");
  return true;
}
