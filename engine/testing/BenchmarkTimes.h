#pragma once
// Benchmark programs: a console reporter that also keeps each run's time,
// so that a program can print the ratio of two runs after the table.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "platform/OmpWaitPolicy.h"

namespace bench_support {

class TimesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // The time per iteration of the run of that name (its options, such as
  // "/min_time:2.000", may follow), in the run's unit; 0 when it did not run.
  double Time(const std::string& name) const {
    for (const auto& [n, time] : m_times) {
      if (n == name || n.rfind(name + "/min_time", 0) == 0) return time;
    }
    return 0.0;
  }
  // Time(a) / Time(b), or 0 when either did not run.
  double Ratio(const std::string& a, const std::string& b) const {
    return Time(a) > 0 && Time(b) > 0 ? Time(a) / Time(b) : 0.0;
  }

 private:
  std::map<std::string, double> m_times;
};

}  // namespace bench_support

// The main of a benchmark program: its OpenMP threads wait passively, as in
// the programs, so that it measures what a user's bake does (spinning
// workers take the processors the other threads need).
#define TIRVANE_BENCHMARK_MAIN()                \
  int main(int argc, char** argv) {             \
    RestartWithPassiveOpenMPWait(argv);         \
    benchmark::Initialize(&argc, argv);         \
    benchmark::RunSpecifiedBenchmarks();        \
    benchmark::Shutdown();                      \
    return 0;                                   \
  }
