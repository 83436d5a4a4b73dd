/*
** What the benchmarks that print a summary share: a console reporter that keeps the CPU times of every
** case over its repetitions (the best and the median) and its counters. CPU time, not wall time: on a
** shared machine the wall time also counts the waits for a processor.
*/
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal (a reporter given to the library does not follow --benchmark_color).
  CollectingReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
  std::map<std::string, double> best;                  // seconds, by function name
  std::map<std::string, std::vector<double>> times;    // seconds of every repetition, by function name
  std::map<std::string, double> medians;               // seconds, by function name, when reported
  std::map<std::string, std::map<std::string, double>> counters;  // the last repetition's, by name
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate) {
        // Run with --benchmark_report_aggregates_only the repetitions never reach a reporter.
        if (run.aggregate_name == "median") {
          medians[run.run_name.function_name] =
              run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
          for (const auto &counter : run.counters) counters[run.run_name.function_name][counter.first] = counter.second.value;
        }
        continue;
      }
      const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const std::string name = run.run_name.function_name;
      auto it = best.find(name);
      if (it == best.end() || seconds < it->second) best[name] = seconds;
      times[name].push_back(seconds);
      for (const auto &counter : run.counters) counters[name][counter.first] = counter.second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The median CPU time of name's repetitions in seconds (the mean of the middle two for an even
  // count), 0 when it did not run.
  double Median(const std::string &name) const {
    auto m = medians.find(name);
    if (m != medians.end()) return m->second;
    auto it = times.find(name);
    if (it == times.end() || it->second.empty()) return 0.0;
    std::vector<double> t = it->second;
    std::sort(t.begin(), t.end());
    const size_t n = t.size();
    return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
  }
  // A counter of name's last repetition, 0 when it has none.
  double Counter(const std::string &name, const std::string &counter) const {
    auto it = counters.find(name);
    if (it == counters.end()) return 0.0;
    auto c = it->second.find(counter);
    return c == it->second.end() ? 0.0 : c->second;
  }
  // The best time of name in seconds, 0 when it did not run.
  double Best(const std::string &name) const {
    auto it = best.find(name);
    return it == best.end() ? 0.0 : it->second;
  }
};
