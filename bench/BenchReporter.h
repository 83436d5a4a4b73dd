/*
** What the benchmarks that print a summary share: a console reporter that keeps the best CPU time of
** every case over its repetitions. CPU time, not wall time: on a shared machine the wall time also
** counts the waits for a processor.
*/
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal (a reporter given to the library does not follow --benchmark_color).
  CollectingReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
  std::map<std::string, double> best;  // seconds, by function name
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const std::string name = run.run_name.function_name;
      auto it = best.find(name);
      if (it == best.end() || seconds < it->second) best[name] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The best time of name in seconds, 0 when it did not run.
  double Best(const std::string &name) const {
    auto it = best.find(name);
    return it == best.end() ? 0.0 : it->second;
  }
};
