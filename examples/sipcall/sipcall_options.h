#pragma once
// The command line of sipcall. The password (and a scrambling key, a TURN password) come from the
// environment or from a file, never from the command line, where every user of the machine can
// read them; they leave the environment once read.
#include <string>

// sipcall's exit statuses, as its usage text lists them.
enum SipcallExit {
  kExitDone = 0,
  kExitFailed = 1,      // timed out in a call, or a call ended before it was connected
  kExitUsage = 2,
  kExitNotRegistered = 3,
  kExitCallRefused = 4,
};

struct SipcallOptions {
  std::string server;  // host:port
  std::string user;
  std::string password;
  std::string call;  // number to call; empty in answer mode
  bool answer = false;
  int calls = 1;  // calls answered before sipcall ends
  std::string dtmf;
  int answer_after_s = 0;  // seconds of ringing before an incoming call is answered
  int hold_after_s = -1;  // seconds after the call is connected; -1 never
  int resume_after_s = -1;
  int hangup_after_s = -1;
  std::string scramble = "plain";  // plain, account or key
  std::string key;
  std::string codec;
  std::string play_wav;    // the microphone; empty: silence
  std::string record_wav;  // what is heard; empty: dropped
  bool echo = false;       // the microphone plays back what is heard, a second later
  // Empty: the engine watches the local address itself and follows changes of network. Else
  // the address Contact and Via carry, with the network taken as up (loopback tests, demos).
  std::string local;
  std::string route_probe;  // where the route that picks the local address leads; empty: the engine's
  bool ice = false;
  std::string stun;  // host:port
  std::string turn;  // host:port
  std::string turn_user;
  std::string turn_password;
  int sip_port = 0;  // 0: a random port from 4024 upwards
  int timeout_s = 60;
  bool verbose = false;
};

// Fills options from argv and the environment; false with a message on stderr when they are
// unusable.
bool sipcall_parse_options(int argc, char** argv, SipcallOptions* options);
void sipcall_usage(const char* program);
