/*
 * Drives the ip command to make, join and delete network namespaces. The constructor finds out
 * whether this is possible and clears leftovers, add() records each namespace it makes, and the
 * destructor deletes the recorded ones. ip() and run() both go through command(), which keeps the
 * text of the latest failure. The process id inside each name is what lets a later object
 * recognise a namespace whose owner has died.
 */
#include "testing/support/net_namespaces.h"

#include <atomic>
#include <cerrno>
#include <filesystem>

#include <signal.h>
#include <unistd.h>

#include "testing/support/files.h"

namespace testing_support {
namespace {

constexpr const char* kPrefix = "snp";  // snp<pid>-<n>-<name>
constexpr const char* kNamespaceFolder = "/run/netns";
constexpr int kCommandTimeoutMs = 10000;

// Keeps the names of several objects in one process apart; atomic because they may be made on
// different threads.
std::atomic<int> next_object{0};

// Namespaces of this helper whose process is gone.
void remove_left_behind() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kNamespaceFolder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kPrefix, 0) != 0) continue;
    // atol stops at the dash: "snp1234-0-phone" gives 1234. A name without a number gives 0 and
    // counts as left behind.
    const pid_t owner = static_cast<pid_t>(std::atol(name.c_str() + std::char_traits<char>::length(kPrefix)));
    // Signal 0 only asks whether the process exists. Any error but ESRCH, such as EPERM for
    // another user's process, means it is alive, and its namespace stays.
    if (owner <= 0 || (kill(owner, 0) != 0 && errno == ESRCH))
      run_to_completion({"ip", "netns", "delete", name}, "/dev/null", kCommandTimeoutMs);
  }
}

}  // namespace

NetNamespaces::NetNamespaces()
    : prefix_(std::string(kPrefix) + std::to_string(getpid()) + "-" + std::to_string(next_object++) + "-") {
  if (geteuid() != 0) {
    unavailable_ = "network namespaces need root";
    return;
  }
  if (run_to_completion({"ip", "-V"}, dir_.file("ip.log"), kCommandTimeoutMs) != 0) {
    unavailable_ = "no ip command (iproute2)";
    return;
  }
  remove_left_behind();
}

NetNamespaces::~NetNamespaces() {
  for (const std::string& name : made_)
    run_to_completion({"ip", "netns", "delete", name}, dir_.file("delete.log"), kCommandTimeoutMs);
}

std::string NetNamespaces::full_name(const std::string& name) const { return prefix_ + name; }

bool NetNamespaces::command(const std::vector<std::string>& argv) {
  const std::string log = dir_.file("command.log");
  if (run_to_completion(argv, log, kCommandTimeoutMs) == 0) return true;
  // The next command overwrites the log file, so its text is copied now. A later success leaves
  // this error in place.
  last_error_.clear();
  for (const std::string& word : argv) last_error_ += word + " ";
  last_error_ += ": " + read_file(log);
  return false;
}

std::string NetNamespaces::last_error() const { return last_error_; }

bool NetNamespaces::add(const std::string& name) {
  if (!unavailable_.empty()) return false;
  if (!command({"ip", "netns", "add", full_name(name)})) {
    // Once this is set, further calls of add() fail at once.
    unavailable_ = "cannot make a network namespace: " + last_error_;
    return false;
  }
  // Recorded before the loopback is brought up, so the destructor deletes the namespace even if
  // that step fails.
  made_.push_back(full_name(name));
  return ip(name, {"link", "set", "lo", "up"});
}

bool NetNamespaces::link(const std::string& a, const std::string& a_if, const std::string& a_address,
                         const std::string& b, const std::string& b_if, const std::string& b_address) {
  // The peer end is created directly inside b, so no interface has to be moved afterwards. The
  // first failing step ends the chain and nothing is undone here.
  return ip(a, {"link", "add", a_if, "type", "veth", "peer", "name", b_if, "netns", full_name(b)}) &&
         ip(a, {"addr", "add", a_address, "dev", a_if}) && ip(b, {"addr", "add", b_address, "dev", b_if}) &&
         ip(a, {"link", "set", a_if, "up"}) && ip(b, {"link", "set", b_if, "up"});
}

bool NetNamespaces::ip(const std::string& name, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"ip", "-n", full_name(name)};
  argv.insert(argv.end(), args.begin(), args.end());
  return command(argv);
}

bool NetNamespaces::run(const std::string& name, const std::vector<std::string>& argv) {
  std::vector<std::string> full = exec_prefix(name);
  full.insert(full.end(), argv.begin(), argv.end());
  return command(full);
}

std::vector<std::string> NetNamespaces::exec_prefix(const std::string& name) const {
  return {"ip", "netns", "exec", full_name(name)};
}

}  // namespace testing_support
