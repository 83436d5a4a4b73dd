/*
** What the benchmarks that print a summary share: a console reporter that keeps the CPU times of every
** case over its repetitions (the best and the median) and its counters. CPU time, not wall time: on a
** shared machine the wall time also counts the waits for a processor.
**
** Benchmarks that repeat run in rounds: every case is registered once per round with
** ArgName("round")->Arg(k), the peers of one comparison one after the other, so that a ratio is taken
** between cases that ran seconds apart on the same machine. Round 0 is the warm-up (caches, the pinned
** heap's pages, the pools): it is timed and shown in the table but left out of every figure; rounds 1
** to n count. The figures are medians over the counted rounds with their lowest and highest.
*/
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

// The median of values (the mean of the middle two for an even count) with their lowest and highest;
// zeros when there are none.
struct Spread {
  double median = 0, lowest = 0, highest = 0;
  int count = 0;
  // (highest - lowest) / median in per cent: how far the rounds lie apart.
  double PerCent() const { return median > 0 ? 100.0 * (highest - lowest) / median : 0.0; }
  // The same figures times k (a unit or a count to divide by).
  Spread Scaled(double k) const { return Spread{median * k, lowest * k, highest * k, count}; }
};

inline Spread SpreadOf(std::vector<double> values) {
  Spread s;
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  s.lowest = values.front();
  s.highest = values.back();
  s.count = int(n);
  return s;
}

// "lowest-highest" at the given printf precision.
inline std::string Range(const Spread &s, int decimals = 2) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f-%.*f", decimals, s.lowest, decimals, s.highest);
  return text;
}

// "median lowest-highest" at the given printf precision.
inline std::string MedianAndRange(const Spread &s, int decimals) {
  char text[96];
  std::snprintf(text, sizeof text, "%.*f %s", decimals, s.median, Range(s, decimals).c_str());
  return text;
}

// Takes --rounds=N (N >= 1) out of the arguments before Google Benchmark sees them; fallback without it.
inline int TakeRoundsArgument(int *argc, char **argv, int fallback) {
  int rounds = fallback;
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
      rounds = std::max(1, std::atoi(argv[i] + 9));
      continue;
    }
    argv[kept++] = argv[i];
  }
  *argc = kept;
  return rounds;
}

class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal (a reporter given to the library does not follow --benchmark_color).
  CollectingReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
  std::map<std::string, double> best;                  // seconds, by function name
  std::map<std::string, std::vector<double>> times;    // seconds of every repetition, by function name
  std::map<std::string, double> medians;               // seconds, by function name, when reported
  std::map<std::string, std::map<std::string, double>> counters;  // the last repetition's, by name
  std::map<std::string, std::map<int, double>> rounds;  // seconds by function name and round number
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
      const std::string &args = run.run_name.args;
      if (args.compare(0, 6, "round:") == 0) rounds[name][std::atoi(args.c_str() + 6)] = seconds;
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
  // f(seconds) over the counted rounds (1 and up) in which every one of names ran, seconds given in the
  // order of names.
  template <typename F>
  Spread OverRounds(const std::vector<std::string> &names, F f) const {
    std::vector<double> values;
    if (names.empty() || !rounds.count(names[0])) return Spread();
    for (const auto &round : rounds.at(names[0])) {
      if (round.first < 1) continue;
      std::vector<double> seconds;
      for (const std::string &name : names) {
        auto it = rounds.find(name);
        if (it == rounds.end() || !it->second.count(round.first)) break;
        seconds.push_back(it->second.at(round.first));
      }
      if (seconds.size() == names.size()) values.push_back(f(seconds));
    }
    return SpreadOf(values);
  }
  // name's CPU seconds over the counted rounds.
  Spread RoundTimes(const std::string &name) const {
    return OverRounds({name}, [](const std::vector<double> &t) { return t[0]; });
  }
  // numerator's time over denominator's, taken within each counted round.
  Spread RoundRatio(const std::string &numerator, const std::string &denominator) const {
    return OverRounds({numerator, denominator}, [](const std::vector<double> &t) { return t[0] / t[1]; });
  }
};
