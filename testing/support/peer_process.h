#pragma once
// A peer program that a test starts (sipp, kamailio, turnserver, a second host of the engine),
// with its output in a log file. It is always stopped by its own pid, at the latest when the
// object goes away.
#include <string>
#include <vector>

#include <sys/types.h>

namespace testing_support {

class PeerProcess {
 public:
  PeerProcess() = default;
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;
  ~PeerProcess();

  // Starts argv[0] (found on PATH) with stdout and stderr into log_path. Extra environment
  // entries are "NAME=value". Returns false when the program could not be started.
  bool start(const std::vector<std::string>& argv, const std::string& log_path,
             const std::vector<std::string>& extra_env = {});

  // Waits up to timeout_ms for the program to end by itself; returns its exit code, 128 + signal
  // when it was killed, or -1 on time-out (the program is then still running).
  int wait(int timeout_ms);

  // SIGTERM, then SIGKILL after grace_ms, to the program and every process below it (a wrapper
  // such as timeout(1) that is killed would leave its child running); returns the exit status
  // as wait() does.
  int stop(int grace_ms = 3000);

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const std::string& log_path() const { return log_path_; }
  std::string log() const;

 private:
  pid_t pid_ = -1;
  int exit_code_ = -1;
  std::string log_path_;
};

// pid and every process below it, from the kernel's children lists.
std::vector<pid_t> process_tree(pid_t pid);

// Runs a program to completion (bounded by timeout_ms, then killed) and returns its exit code.
int run_to_completion(const std::vector<std::string>& argv, const std::string& log_path, int timeout_ms);

// A fresh folder under the system's temporary folder, writable by everyone (peers that drop
// privileges write there), removed with its contents when the object goes away.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "softphone-test");
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace testing_support
