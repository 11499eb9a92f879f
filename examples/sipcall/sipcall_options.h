#pragma once
// The command line of sipcall. The password (and a scrambling key) come from the environment or
// from a file, never from the command line, where every user of the machine can read them.
#include <string>

struct SipcallOptions {
  std::string server;  // host:port
  std::string user;
  std::string password;
  std::string call;  // number to call; empty in answer mode
  bool answer = false;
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
  std::string local = "127.0.0.1";
  int sip_port = 0;  // 0: a random port from 4024 upwards
  int timeout_s = 60;
  bool verbose = false;
};

// Fills options from argv and the environment; false with a message on stderr when they are
// unusable.
bool sipcall_parse_options(int argc, char** argv, SipcallOptions* options);
void sipcall_usage(const char* program);
