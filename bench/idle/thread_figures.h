#pragma once
// What each thread of this process has cost so far, read from /proc: the CPU time it ran and how
// often it went to sleep of its own accord (each such switch is one wake-up later), and the
// process's proportional memory.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

namespace idle_bench {

struct ThreadFigures {
  std::string name;
  uint64_t cpu_ns = 0;
  uint64_t voluntary_switches = 0;
};

// The live threads by id.
std::map<pid_t, ThreadFigures> sample_threads();
// CPU time of the whole process, threads that ended included.
uint64_t process_cpu_ns();
// Proportional set size in kB (shared pages split among the processes that map them), and its
// anonymous part: the process's own heap and stacks, which other processes do not change.
struct Memory {
  long pss_kb = 0;
  long pss_anon_kb = 0;
};
Memory memory();

// Prints one line per thread and the totals of what it cost between the two samples, over
// `seconds`; `pump_wakeups_per_s` is what the caller's own pump accounts for.
void print_period(const char* title, const std::map<pid_t, ThreadFigures>& before,
                  const std::map<pid_t, ThreadFigures>& after, uint64_t cpu_ns, double seconds,
                  double pump_wakeups_per_s);

}  // namespace idle_bench
