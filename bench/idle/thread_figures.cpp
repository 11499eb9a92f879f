#include "thread_figures.h"

#include <dirent.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "testing/support/files.h"

namespace idle_bench {

using testing_support::read_file;

namespace {

// The number after "key:" in a /proc status-style file; 0 when absent.
uint64_t field(const std::string& text, const std::string& key) {
  const size_t at = text.find("\n" + key + ":");
  if (at == std::string::npos) return 0;
  return std::strtoull(text.c_str() + at + key.size() + 2, nullptr, 10);
}

}  // namespace

std::map<pid_t, ThreadFigures> sample_threads() {
  std::map<pid_t, ThreadFigures> threads;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return threads;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string task = std::string("/proc/self/task/") + entry->d_name;
    ThreadFigures figures;
    figures.name = read_file(task + "/comm");
    if (!figures.name.empty() && figures.name.back() == '\n') figures.name.pop_back();
    figures.cpu_ns = std::strtoull(read_file(task + "/schedstat").c_str(), nullptr, 10);
    figures.voluntary_switches = field("\n" + read_file(task + "/status"), "voluntary_ctxt_switches");
    threads[static_cast<pid_t>(std::atoi(entry->d_name))] = figures;
  }
  closedir(dir);
  return threads;
}

uint64_t process_cpu_ns() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ns = [](const timeval& t) { return uint64_t(t.tv_sec) * 1000000000ULL + uint64_t(t.tv_usec) * 1000ULL; };
  return ns(usage.ru_utime) + ns(usage.ru_stime);
}

Memory memory() {
  const std::string rollup = "\n" + read_file("/proc/self/smaps_rollup");
  return {static_cast<long>(field(rollup, "Pss")), static_cast<long>(field(rollup, "Pss_Anon"))};
}

void print_period(const char* title, const std::map<pid_t, ThreadFigures>& before,
                  const std::map<pid_t, ThreadFigures>& after, uint64_t cpu_ns, double seconds,
                  double pump_wakeups_per_s) {
  std::printf("\n%s, %.0f s\n  %-18s %7s %12s %12s\n", title, seconds, "thread", "tid", "CPU ms/s", "wake-ups/s");
  double wakeups = 0;
  for (const auto& [tid, now] : after) {
    const auto then = before.find(tid);
    const ThreadFigures start = then == before.end() ? ThreadFigures{} : then->second;
    const double thread_wakeups = double(now.voluntary_switches - start.voluntary_switches) / seconds;
    wakeups += thread_wakeups;
    std::printf("  %-18s %7d %12.3f %12.1f\n", now.name.c_str(), tid, double(now.cpu_ns - start.cpu_ns) / 1e6 / seconds,
                thread_wakeups);
  }
  std::printf("  %-18s %7s %12.3f %12.1f   (beyond the pump: %.1f)\n", "process", "", double(cpu_ns) / 1e6 / seconds,
              wakeups, wakeups - pump_wakeups_per_s);
  const Memory now = memory();
  std::printf("  PSS %ld kB, of which anonymous %ld kB\n", now.pss_kb, now.pss_anon_kb);
}

}  // namespace idle_bench
