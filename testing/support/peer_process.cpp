/*
 * Spawns programs with their output in a log file and follows them by pid until they are reaped. A
 * positive pid_ means started and not yet reaped: start() sets it, and wait() clears it and keeps
 * the exit code for later calls. stop() signals the tree that process_tree() finds and then relies
 * on wait(); run_to_completion() chains start, wait and, on time-out, stop.
 */
#include "testing/support/peer_process.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/support/files.h"

extern char** environ;

namespace testing_support {
namespace {

int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // The shell's convention: a program killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void signal_all(const std::vector<pid_t>& pids, int signal) {
  for (pid_t pid : pids) kill(pid, signal);
}

}  // namespace

std::vector<pid_t> process_tree(pid_t pid) {
  std::vector<pid_t> tree = {pid};
  // The list grows while it is walked, so grandchildren are reached too, parents before their
  // children. The kernel lists children per thread, hence the loop over the tasks. A process that
  // has gone adds nothing, but pid itself is always the first entry.
  for (size_t i = 0; i < tree.size(); ++i) {
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(tree[i]) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      std::ifstream children(task.path() / "children");
      for (pid_t child; children >> child;) tree.push_back(child);
    }
  }
  return tree;
}

PeerProcess::~PeerProcess() {
  if (pid_ > 0) stop(1000);
}

bool PeerProcess::start(const std::vector<std::string>& argv, const std::string& log_path,
                        const std::vector<std::string>& extra_env) {
  if (pid_ > 0 || argv.empty()) return false;
  log_path_ = log_path;

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) env_store.emplace_back(*e);
  for (const auto& e : extra_env) env_store.push_back(e);
  std::vector<char*> env;
  // Pointers are taken only once env_store is complete, since adding to it could move the strings.
  for (auto& e : env_store) env.push_back(e.data());
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Actions run in order, so stdout is already the log here. Sharing one open file gives both
  // streams one offset, and neither overwrites the other.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  pid_ = pid;
  exit_code_ = -1;
  return true;
}

int PeerProcess::wait(int timeout_ms) {
  if (pid_ <= 0) return exit_code_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    // WNOHANG lets the loop keep its deadline; a timeout of 0 still checks once.
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      exit_code_ = decode_status(status);
      return exit_code_;
    }
    // There is no such child to wait for any more, so the pid is given up and the exit code stays
    // -1.
    if (r < 0 && errno != EINTR) {
      pid_ = -1;
      return exit_code_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int PeerProcess::stop(int grace_ms) {
  if (pid_ <= 0) return exit_code_;
  // Taken before the signal: once the program dies its children get another parent and can no
  // longer be found from it.
  const std::vector<pid_t> tree = process_tree(pid_);
  signal_all(tree, SIGTERM);
  int code = wait(grace_ms);
  if (code == -1 && pid_ > 0) {
    // Read again, to include processes started during the grace time.
    signal_all(process_tree(pid_), SIGKILL);
    code = wait(5000);
  }
  // What was below the program when it was told to stop goes too, even if the program is gone.
  const std::vector<pid_t> below(tree.begin() + 1, tree.end());
  // The first entry is left out because its pid may be reaped already and belong to another
  // process.
  signal_all(below, SIGKILL);
  return code;
}

std::string PeerProcess::log() const { return read_file(log_path_); }

int run_to_completion(const std::vector<std::string>& argv, const std::string& log_path, int timeout_ms) {
  PeerProcess p;
  if (!p.start(argv, log_path)) return -1;
  int code = p.wait(timeout_ms);
  // 124 marks a time-out, as timeout(1) does; -1 remains when stopping brought no exit status
  // either.
  if (code == -1) code = p.stop(1000) == -1 ? -1 : 124;
  return code;
}

TempDir::TempDir(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data())) path_ = buf.data();
  // mkdtemp makes the folder accessible to its owner only.
  chmod(path_.c_str(), 0777);
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace testing_support
