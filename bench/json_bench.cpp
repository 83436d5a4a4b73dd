/*
** Parse and write throughput of the kpn JSON library against RapidJSON (DOM, default flags; and, as
** rapidjson_exact, with the full-precision flag that converts doubles exactly, as kpn does) and
** nlohmann::json, on the same documents made by this program, and the heap each library keeps per
** value of a parsed document.
**
** Documents (a few MB each): records (an array of small objects of numbers), wide (one object with
** 60,000 members), strings (texts with escapes and non-ASCII UTF-8), nested (chains of objects and
** arrays 900 levels deep, inside the kpn front end's limit of 1,000).
**
** kpn reads a whole text through its direct scanner (DomReaderJson::FromString); before timing, each
** document is checked to read the same through the push parser (FromStream).
**
** Parse times include destroying the document. Writers write compact text (kpn with an empty indent
** and line end, doubles at 17 decimals where they read back, else shortest); write throughput counts
** each library's own output bytes. The heap per value is the growth of malloc's in-use bytes
** (mallinfo2) while one parsed document is alive, plus the kpn list headers it takes from their pool,
** divided by the document's values (keys excluded).
**
** The libraries run interleaved, case by case: a round times, for each document, kpn's parse and then
** every peer's, then the writes likewise, and the program makes a warm-up round 0, left out of the
** figures, and kRounds counted rounds (--rounds=N; bench/BenchReporter.h), kpn first in odd rounds and
** last in even ones. On a shared machine whole stretches of time run faster or slower (the
** peers as much as kpn); a peer timed seconds after kpn in the same round sees the same machine, so
** each ratio is taken per round (the peer's time over kpn's) and the median of the rounds' ratios is
** reported, with their lowest and highest. The heap is held steady for every library alike
** (bench/BenchHeap.h): otherwise a library's parse time moves with the heap state the earlier cases
** left, by up to ten times on nested.
*/
#include "bench/BenchHeap.h"
#include "bench/BenchReporter.h"
#include "json/JSON_Dom.h"
#include "json/JSON_DomAccess.h"
#include "json/JSON_Reader.h"
#include "json/JSON_Writer.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Rounds of every case, and the time each case runs for in a round.
const int kRounds = 9;
const double kCaseSeconds = 0.1;

// Deterministic pseudo-random numbers, so every run measures the same documents.
struct Lcg {
  uint64_t state = 0x2545F4914F6CDD1Dull;
  uint32_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  double Unit() { return Next() / 4294967296.0; }
};

std::string Number(double d) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

std::string MakeRecords() {
  Lcg r;
  std::string s = "[";
  for (int i = 0; s.size() < 3000000; ++i) {
    if (i) s += ",";
    s += "{\"id\":" + std::to_string(i) + ",\"x\":" + Number(r.Unit() * 1000.0 - 500.0) +
         ",\"y\":" + Number(r.Unit() * 1e6) + ",\"z\":" + Number(r.Unit()) +
         ",\"count\":" + std::to_string(r.Next() % 100000) + ",\"ok\":" + (r.Next() & 1 ? "true" : "false") +
         ",\"v\":[" + std::to_string(r.Next() % 1000) + "," + Number(r.Unit() * 10) + "," +
         std::to_string(-static_cast<int>(r.Next() % 1000)) + "]}";
  }
  return s + "]";
}

std::string MakeWide() {
  Lcg r;
  std::string s = "{";
  for (int i = 0; i < 60000; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "\"member%06d\":", i);
    if (i) s += ",";
    s += key;
    s += (i % 3 == 0) ? std::to_string(r.Next()) : Number(r.Unit() * 12345.678);
  }
  return s + "}";
}

std::string MakeStrings() {
  Lcg r;
  static const char *pieces[] = {"plain text ",      "quote \\\" inside ", "back\\\\slash ",
                                 "line\\nbreak ",    "tab\\there ",        "caf\xC3\xA9 ",
                                 "\xE4\xB8\xAD\xE6\x96\x87 ", "\\u00e9t\\u00e9 ",  "emoji \xF0\x9F\x98\x80 ",
                                 "\\ud83d\\ude00 ",  "slash \\/ "};
  std::string s = "[";
  for (int i = 0; s.size() < 3000000; ++i) {
    if (i) s += ",";
    s += "\"";
    int n = 2 + static_cast<int>(r.Next() % 8);
    for (int k = 0; k < n; ++k) s += pieces[r.Next() % (sizeof pieces / sizeof *pieces)];
    s += "\"";
  }
  return s + "]";
}

std::string MakeNested() {
  std::string chain;
  const int depth = 900;
  for (int level = 0; level < depth; ++level) chain += (level % 2 == 0) ? "{\"a\":" : "[";
  chain += "1";
  for (int level = depth - 1; level >= 0; --level) chain += (level % 2 == 0) ? "}" : "]";
  std::string s = "[";
  for (int i = 0; s.size() < 3000000; ++i) {
    if (i) s += ",";
    s += chain;
  }
  return s + "]";
}

const std::map<std::string, std::string> &Documents() {
  static const std::map<std::string, std::string> docs = {
      {"records", MakeRecords()}, {"wide", MakeWide()}, {"strings", MakeStrings()}, {"nested", MakeNested()}};
  return docs;
}

size_t CountValues(const kpn::Dom &d) {
  size_t n = 1;
  if (d.isObject())
    for (const auto &m : d.objects()) n += CountValues(m.second);
  else if (d.isArray())
    for (const auto &e : d.array()) n += CountValues(e);
  return n;
}

size_t HeapInUse() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Heap bytes per value while one parsed document is alive. The kpn list headers come from a pool
// that earlier parses have filled, so the slots the document takes from it are added.
template <typename Parse>
double BytesPerValue(const std::string &doc, size_t values, Parse parse) {
  benchmark::DoNotOptimize(parse(doc));  // warm pools and caches with one document first
  size_t before = HeapInUse();
  int64_t headersBefore = kpn::ListHeadersInUse();
  auto kept = parse(doc);
  size_t after = HeapInUse();
  int64_t headers = kpn::ListHeadersInUse() - headersBefore;
  benchmark::DoNotOptimize(kept);
  return (static_cast<double>(after - before) + static_cast<double>(headers * kpn::kListHeaderBytes)) /
         static_cast<double>(values);
}

kpn::Dom ParseKpn(const std::string &doc) {
  kpn::Dom d;
  std::string error;
  if (!kpn::DomReaderJson::FromString(d, doc.c_str(), &error)) {
    std::fprintf(stderr, "kpn: %s\n", error.c_str());
    std::abort();
  }
  return d;
}

std::unique_ptr<rapidjson::Document> ParseRapid(const std::string &doc) {
  auto d = std::make_unique<rapidjson::Document>();
  d->Parse(doc.c_str(), doc.size());
  if (d->HasParseError()) {
    std::fprintf(stderr, "rapidjson: error %d\n", static_cast<int>(d->GetParseError()));
    std::abort();
  }
  return d;
}

nlohmann::json ParseNlohmann(const std::string &doc) { return nlohmann::json::parse(doc); }

// The whole-text reader (the direct scanner) and the stream reader (the push parser) must give the
// same document; the run stops when they do not.
void CheckScannerAgainstParser(const std::string &name, const std::string &doc) {
  kpn::Dom streamed;
  std::string error;
  std::istringstream in(doc);
  if (!kpn::DomReaderJson::FromStream(streamed, in, &error) || !(streamed == ParseKpn(doc))) {
    std::fprintf(stderr, "kpn: the document %s reads differently as a whole text and as a stream\n", name.c_str());
    std::abort();
  }
}

size_t ValuesOf(const std::string &name) {
  static std::map<std::string, size_t> counts;
  auto it = counts.find(name);
  if (it == counts.end()) it = counts.emplace(name, CountValues(ParseKpn(Documents().at(name)))).first;
  return it->second;
}

void ParseKpnBench(benchmark::State &state, const std::string &name) {
  const std::string &doc = Documents().at(name);
  for (auto _ : state) {
    kpn::Dom d = ParseKpn(doc);
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.counters["bytes_per_value"] = BytesPerValue(doc, ValuesOf(name), ParseKpn);
}

void ParseRapidBench(benchmark::State &state, const std::string &name) {
  const std::string &doc = Documents().at(name);
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse(doc.c_str(), doc.size());
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.counters["bytes_per_value"] = BytesPerValue(doc, ValuesOf(name), ParseRapid);
}

// RapidJSON with exact double conversion, as kpn converts them.
void ParseRapidExactBench(benchmark::State &state, const std::string &name) {
  const std::string &doc = Documents().at(name);
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse<rapidjson::kParseFullPrecisionFlag>(doc.c_str(), doc.size());
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void ParseNlohmannBench(benchmark::State &state, const std::string &name) {
  const std::string &doc = Documents().at(name);
  for (auto _ : state) {
    nlohmann::json d = nlohmann::json::parse(doc);
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.counters["bytes_per_value"] = BytesPerValue(doc, ValuesOf(name), ParseNlohmann);
}

void WriteKpnBench(benchmark::State &state, const std::string &name) {
  kpn::Dom d = ParseKpn(Documents().at(name));
  kpn::DomWriterJson::Settings settings{"", ""};
  size_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream out;
    kpn::DomWriterJson::ToStream(out, d, settings, 17);
    bytes += static_cast<size_t>(out.tellp());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void WriteRapidBench(benchmark::State &state, const std::string &name) {
  auto d = ParseRapid(Documents().at(name));
  size_t bytes = 0;
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    d->Accept(writer);
    bytes += buffer.GetSize();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void WriteNlohmannBench(benchmark::State &state, const std::string &name) {
  nlohmann::json d = ParseNlohmann(Documents().at(name));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = d.dump();
    bytes += text.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

using CaseFunction = void (*)(benchmark::State &, const std::string &);

struct Library {
  const char *name;
  CaseFunction parse;  // null: the library takes no part
  CaseFunction write;
};

const Library kLibraries[] = {{"kpn", ParseKpnBench, WriteKpnBench},
                              {"rapidjson", ParseRapidBench, WriteRapidBench},
                              {"rapidjson_exact", ParseRapidExactBench, nullptr},
                              {"nlohmann", ParseNlohmannBench, WriteNlohmannBench}};
const char *const kDocuments[] = {"records", "wide", "strings", "nested"};

// Every case once per round, the libraries of one document and operation one after the other: kpn
// first in odd rounds, last in even rounds, so that neither side always follows the other.
void RegisterAll(int rounds) {
  const size_t libraries = sizeof kLibraries / sizeof *kLibraries;
  for (int round = 0; round <= rounds; ++round)
    for (const char *doc : kDocuments)
      for (const char *operation : {"Parse", "Write"})
        for (size_t k = 0; k < libraries; ++k) {
          const Library &lib = kLibraries[round % 2 || round == 0 ? k : (k + 1) % libraries];
          CaseFunction run = std::string(operation) == "Parse" ? lib.parse : lib.write;
          if (!run) continue;
          benchmark::RegisterBenchmark((std::string(operation) + "/" + doc + "/" + lib.name).c_str(), run,
                                       std::string(doc))
              ->ArgName("round")
              ->Arg(round)
              ->MinTime(kCaseSeconds)
              ->Unit(benchmark::kMillisecond);
        }
}

// Heap bytes per value kpn kept before its documents had an arena (this program, medians of three):
// the goal is to keep no more.
const std::map<std::string, double> kKpnBytesPerValueBefore = {
    {"records", 50}, {"wide", 56}, {"strings", 89}, {"nested", 72}};

const char *Met(bool met) { return met ? "met" : "MISSED"; }

// The goals, from the rounds' ratios: kpn parses every document at least as fast as RapidJSON's
// default parse and its exact mode, writes it at least as fast as RapidJSON (time per document: the
// same document, though kpn writes more digits), and keeps no more heap per value than before.
void PrintGoals(const CollectingReporter &r, int rounds) {
  std::printf("\nMedian CPU time per document over the %d rounds after the warm-up in ms; kpn's speed ratios = RapidJSON's time / kpn's in\n"
              "the same round, the median of the rounds and their lowest-highest (above 1: kpn faster):\n",
              rounds);
  std::printf("%-8s %8s %8s %8s %15s %15s %9s %8s %15s %7s\n", "document", "kpn", "rapid", "rj exact", "vs rapid",
              "vs exact", "write kpn", "write rj", "write vs rapid", "B/value");
  std::string goals;
  char line[512];
  for (const char *doc : kDocuments) {
    const std::string d = doc;
    auto median = [&r](const std::string &name) { return r.RoundTimes(name).median; };
    const double pk = median("Parse/" + d + "/kpn"), pr = median("Parse/" + d + "/rapidjson"),
                 pe = median("Parse/" + d + "/rapidjson_exact"), wk = median("Write/" + d + "/kpn"),
                 wr = median("Write/" + d + "/rapidjson");
    // The peer's time over kpn's in each round.
    const Spread parse = r.RoundRatio("Parse/" + d + "/rapidjson", "Parse/" + d + "/kpn"),
                 exact = r.RoundRatio("Parse/" + d + "/rapidjson_exact", "Parse/" + d + "/kpn"),
                 write = r.RoundRatio("Write/" + d + "/rapidjson", "Write/" + d + "/kpn");
    const double bpv = r.Counter("Parse/" + d + "/kpn", "bytes_per_value");
    if (parse.median <= 0 && write.median <= 0) continue;  // filtered out (a ratio filtered out is 0)
    std::printf("%-8s %8.3f %8.3f %8.3f %5.2f %9s %5.2f %9s %9.3f %8.3f %5.2f %9s %7.1f\n", doc, pk * 1e3, pr * 1e3,
                pe * 1e3, parse.median, Range(parse).c_str(), exact.median, Range(exact).c_str(), wk * 1e3, wr * 1e3,
                write.median, Range(write).c_str(), bpv);
    const double before = kKpnBytesPerValueBefore.at(d);
    std::snprintf(line, sizeof line,
                  "%-8s parse vs RapidJSON %5.2f (>= 1.0) %-6s  vs exact %5.2f (>= 1.0) %-6s  write %5.2f (>= 1.0) "
                  "%-6s  bytes/value %5.1f (<= %.0f) %s\n",
                  doc, parse.median, Met(parse.median >= 1.0), exact.median, Met(exact.median >= 1.0), write.median,
                  Met(write.median >= 1.0), bpv, before, Met(bpv <= before));
    goals += line;
  }
  std::printf("\nGoals:\n%s", goals.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  PinBenchHeap();
  const int rounds = TakeRoundsArgument(&argc, argv, kRounds);
  RegisterAll(rounds);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (const auto &doc : Documents()) {
    CheckScannerAgainstParser(doc.first, doc.second);
    std::printf("document %-8s %8zu bytes, %8zu values (same document as a whole text and as a stream)\n",
                doc.first.c_str(), doc.second.size(), ValuesOf(doc.first));
  }
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintGoals(reporter, rounds);
  benchmark::Shutdown();
  return 0;
}
