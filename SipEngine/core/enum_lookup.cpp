#include "SipEngine/core/enum_lookup.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include <osipparser2/osip_uri.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SipEngine/sal/engine_log.h"

extern char** environ;

namespace {

constexpr size_t MAX_OUTPUT = 4095;
constexpr int LOOKUP_TIME_LIMIT_MS = 10000;  // the main thread waits for it

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Starts "host -t naptr <domain>" without a shell, the domain always one argument, with its
// output on the pipe and none of our own descriptors (SIP and media sockets) inherited.
pid_t spawn_lookup(const char* domain, int* read_fd) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) < 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  const char* argv[] = {"host", "-t", "naptr", domain, nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "host", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return -1;
  }
  *read_fd = pipe_fds[0];
  return pid;
}

// Reads the output until the program closes it; false on a read error or when the program
// outlives the time limit (it is killed then). Real time: it bounds a real process.
bool read_output(int fd, pid_t pid, std::string* output) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(LOOKUP_TIME_LIMIT_MS);
  char buffer[512];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      engine_warning("Host lookup took longer than %i ms, stopped.", LOOKUP_TIME_LIMIT_MS);
      kill(pid, SIGKILL);
      return false;
    }
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(left)) <= 0) continue;  // time-out or signal: check the clock
    const ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      engine_warning("Error reading command output:%s", std::strerror(errno));
      return false;
    }
    if (got == 0) return true;
    // Keep draining past the limit so the program never blocks on a full pipe.
    output->append(buffer, std::min(static_cast<size_t>(got), MAX_OUTPUT - output->size()));
  }
}

int run_lookup(const char* domain, std::string* output, int* status) {
  int fd = -1;
  const pid_t pid = spawn_lookup(domain, &fd);
  if (pid < 0) return -1;
  const bool read_ok = read_output(fd, pid, output);
  close(fd);
  while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
  }
  return read_ok ? 0 : -1;
}

// A result is used only when it is one well-formed sip: URI with a host.
bool is_sip_uri(const std::string& text) {
  for (unsigned char c : text)
    if (c <= ' ' || c >= 0x7f) return false;
  osip_uri_t* uri = nullptr;
  if (osip_uri_init(&uri) != 0) return false;
  const bool ok = osip_uri_parse(uri, text.c_str()) == 0 && uri->scheme &&
                  strcasecmp(uri->scheme, "sip") == 0 && uri->host && uri->host[0];
  osip_uri_free(uri);
  return ok;
}

// Each result runs from a "sip:" to the next "!"; -1 when a "sip:" is not closed.
int split_results(const std::string& answer, std::vector<std::string>* found) {
  size_t at = answer.find("sip:");
  while (at != std::string::npos && found->size() < ENUM_MAX_RESULTS) {
    const size_t end = answer.find('!', at);
    if (end == std::string::npos) {
      engine_warning("Parse error in enum_lookup().");
      return -1;
    }
    found->push_back(answer.substr(at, end - at));
    at = answer.find("sip:", end + 1);
  }
  return 0;
}

}  // namespace

int enum_domain_for(const char* text, char** domain) {
  const char* start = text ? std::strstr(text, "sip:") : nullptr;
  if (!start) return 0;
  start += 4;
  bool blank_seen = false;
  int digits = 0;
  for (const char* p = start; *p; ++p) {
    if (is_digit(*p) && !blank_seen) ++digits;
    else if (is_blank(*p)) blank_seen = true;
    else return 0;
  }
  if (digits == 0) return 0;
  std::string reversed;
  for (size_t i = std::strlen(start); i > 0; --i) {
    reversed += start[i - 1];
    reversed += '.';
  }
  reversed += "e164.arpa";
  engine_message("enum domain for %s is %s", text, reversed.c_str());
  *domain = strdup(reversed.c_str());
  return *domain ? 1 : 0;
}

int enum_lookup(const char* domain, char*** results) {
  *results = nullptr;
  std::string answer;
  int status = 0;
  if (run_lookup(domain, &answer, &status) < 0) {
    engine_warning("Could not spawn the 'host' command.");
    return -1;
  }
  const int exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (exit_code != 0) {
    engine_warning("Host exited with %i error status.", exit_code);
    return -1;
  }
  engine_message("Answer received from dns (err=%i): %s", exit_code, answer.c_str());
  return enum_parse_answer(answer.c_str(), results);
}

int enum_parse_answer(const char* text, char*** results) {
  *results = nullptr;
  const std::string answer = text;
  if (answer.find("sip:") == std::string::npos) {
    engine_warning("No sip address found in dns naptr answer.");
    return -1;
  }
  std::vector<std::string> found;
  if (split_results(answer, &found) < 0) return -1;
  char** list = static_cast<char**>(std::calloc(ENUM_MAX_RESULTS, sizeof(char*)));
  if (!list) return -1;
  int count = 0;
  for (const std::string& result : found) {
    if (is_sip_uri(result)) list[count++] = strdup(result.c_str());
    else engine_warning("Ignoring malformed sip address in dns naptr answer.");
  }
  if (count == 0) {
    std::free(list);
    return -1;
  }
  *results = list;
  return count;
}

void enum_results_free(char** results, int count) {
  if (!results) return;
  for (int i = 0; i < count; ++i) std::free(results[i]);
  std::free(results);
}
