// sipcall's command line, and its secrets from the environment or a file.
#include "sipcall_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// getline drops the newline and fails on a file that is missing or wholly empty, so both give
// false. A blank first line still counts as read, which is why read_secret also tests for an empty
// result.
bool read_first_line(const std::string& path, std::string* out) {
  std::ifstream in(path);
  return static_cast<bool>(std::getline(in, *out));
}

constexpr const char* kSecretVariables[] = {"SIPCALL_PASSWORD", "SIPCALL_KEY", "SIPCALL_TURN_PASSWORD"};

// The secrets leave the environment once the command line is read, used or not: their bytes are
// wiped where the process got them (which /proc/PID/environ shows) and nothing started later
// inherits them.
struct SecretVariablesRemoved {
  // The order matters: getenv points into the process's own environment block, so the bytes are
  // zeroed while that pointer can still be had. unsetenv alone would drop the name and could leave
  // the text in memory.
  ~SecretVariablesRemoved() {
    for (const char* variable : kSecretVariables) {
      if (char* value = std::getenv(variable)) std::memset(value, 0, std::strlen(value));
      unsetenv(variable);
    }
  }
};

// From the file when one is named, else from the environment variable.
bool read_secret(const std::string& file, const char* variable, std::string* out) {
  // A named file is final: when it is unreadable or its first line is blank, the read fails and
  // does not fall back to the environment.
  if (!file.empty()) return read_first_line(file, out) && !out->empty();
  const char* value = std::getenv(variable);
  if (value) *out = value;
  // Testing the string, not the pointer, makes a variable that is set but empty fail like one that
  // is unset.
  return !out->empty();
}

// Accepts a whole decimal number from 0 to 65535 and leaves *out alone otherwise. "5s" stops at
// the "s" and fails, an empty text fails on its first character, and a number too large for long
// is clamped by strtol and so fails the range test. As negatives are refused, the -1 defaults
// meaning "never" can only be kept by leaving the option out.
bool to_int(const char* text, int* out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (!*text || *end || value < 0 || value > 65535) return false;
  *out = static_cast<int>(value);
  return true;
}

// Handles the options that take a value; false means an unknown name or a number out of range.
// Texts are stored unchecked, since sipcall_parse_options judges them together afterwards, and the
// two file options only note a path to be read then. A repeated option overwrites the earlier one.
bool set_option(SipcallOptions* o, const std::string& name, const char* value, std::string* password_file,
                std::string* key_file) {
  if (name == "--server") o->server = value;
  else if (name == "--user") o->user = value;
  else if (name == "--password-file") *password_file = value;
  else if (name == "--call") o->call = value;
  else if (name == "--calls") return to_int(value, &o->calls) && o->calls > 0;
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
  else if (name == "--route-probe") o->route_probe = value;
  else if (name == "--stun") o->stun = value;
  else if (name == "--turn") o->turn = value;
  else if (name == "--turn-user") o->turn_user = value;
  else if (name == "--sip-port") return to_int(value, &o->sip_port);
  else if (name == "--timeout") return to_int(value, &o->timeout_s);
  else return false;
  return true;
}

// Returns false in every case, so a caller can report and fail in one return statement.
bool complain(const std::string& text) {
  std::fprintf(stderr, "sipcall: %s\n", text.c_str());
  return false;
}

// What a bad option is called in a message: its name only, never a value written after "=",
// which may be a secret.
std::string option_name(const std::string& argument) { return argument.substr(0, argument.find('=')); }

// Whole names are compared, so --password-file and --key-file pass.
bool is_secret_option(const std::string& name) { return name == "--password" || name == "--key"; }

}  // namespace

void sipcall_usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s --server HOST:PORT --user NUMBER (--call NUMBER | --answer [--answer-after S] [--calls N])\n"
               "       [--password-file FILE] [--dtmf DIGITS] [--hold-after S] [--resume-after S]\n"
               "       [--hangup-after S] [--scramble plain|account|key] [--key-file FILE] [--codec NAME]\n"
               "       [--play FILE.wav] [--record FILE.wav] [--echo] [--local ADDRESS | --route-probe ADDRESS]\n"
               "       [--ice [--stun HOST:PORT] [--turn HOST:PORT --turn-user NAME]] [--sip-port PORT]\n"
               "       [--timeout S] [--verbose]\n"
               "The password comes from --password-file or SIPCALL_PASSWORD, a key-mode key from\n"
               "--key-file or SIPCALL_KEY, a TURN password from SIPCALL_TURN_PASSWORD; never from the\n"
               "command line. Times count from the moment the call is connected. --echo plays what is heard\n"
               "back into the call one second later (an echo service), in place of --play and --record.\n"
               "Without --local the engine finds the local address on the route towards --route-probe\n"
               "(nothing is sent there; by default a public address) and follows changes of network;\n"
               "--local ADDRESS pins Contact and Via to ADDRESS with the network taken as up.\n"
               "Exit status: 0 the flow completed; 1 it failed otherwise (timed out in a call, a call\n"
               "ended before it was connected); 2 bad usage; 3 could not register; 4 the call was refused\n"
               "or failed.\n",
               program);
}

bool sipcall_parse_options(int argc, char** argv, SipcallOptions* options) {
  // Being a local, this runs its destructor on every return below, the failing ones included. By
  // then read_secret has copied what it needs into options.
  const SecretVariablesRemoved removed;
  std::string password_file, key_file;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    // Cutting at "=" first catches both "--password" and "--password=abc", and the message repeats
    // only the part before the sign.
    if (is_secret_option(option_name(name)))
      return complain(option_name(name) + " is refused: secrets never go on the command line");
    // Flags stand alone; anything else takes the next argument as its value. The bounds test comes
    // before ++i, so an option at the very end is reported instead of reading past argv. With
    // "--user 1001" at 3 and 4, the value is read at 4 and the loop goes on at 5.
    if (name == "--answer") options->answer = true;
    else if (name == "--echo") options->echo = true;
    else if (name == "--verbose") options->verbose = true;
    else if (name == "--ice") options->ice = true;
    else if (i + 1 >= argc || !set_option(options, name, argv[++i], &password_file, &key_file))
      return complain("bad option " + option_name(name));
  }
  if (options->server.empty() || options->user.empty()) return complain("--server and --user are needed");
  // The two sides are equal when both modes were given (true, true) or neither was (false, false);
  // exactly one passes.
  if (options->answer == !options->call.empty()) return complain("give either --call NUMBER or --answer");
  if (options->scramble != "plain" && options->scramble != "account" && options->scramble != "key")
    return complain("--scramble is plain, account or key");
  if (!options->local.empty() && !options->route_probe.empty())
    return complain("--local pins the address: --route-probe has nothing to do with it");
  // Unequal means that just one of the pair was given.
  if (options->turn.empty() != options->turn_user.empty()) return complain("--turn and --turn-user go together");
  if (options->echo && !(options->play_wav.empty() && options->record_wav.empty()))
    return complain("--echo is the microphone and the speaker: no --play or --record with it");
  if (!read_secret(password_file, "SIPCALL_PASSWORD", &options->password))
    return complain("no password (SIPCALL_PASSWORD or --password-file)");
  // The key is looked for in key mode only; in other modes a key file is never opened.
  if (options->scramble == "key" && !read_secret(key_file, "SIPCALL_KEY", &options->key))
    return complain("key mode needs a key (SIPCALL_KEY or --key-file)");
  // The result is ignored on purpose of the flow: without this variable the TURN password stays
  // empty and parsing still succeeds.
  if (!options->turn.empty()) read_secret("", "SIPCALL_TURN_PASSWORD", &options->turn_password);
  return true;
}
