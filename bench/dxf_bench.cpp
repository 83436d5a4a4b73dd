/*
** The DXF writer (WriteDXF) on drawings of 50,000, 100,000 and 200,000 mixed model-space entities,
** written at format 2 with the drawing's default 16 decimals into a temporary file; and the DXF reader
** (ReadDXF) on those same files, side by side with dxflib (DL_Dxf::in with a creation adapter that
** counts the entities it is handed), the usual peer for reading DXF in C++.
**
** The drawing: the default tables (five line types, layer "0", font Arial) plus eight layers and one
** block of four lines; the entities cycle through line, circle, arc, point, closed polyline of eight
** vertices (every other segment bulged), text, insert of the block and elliptical arc, with coordinates
** from a fixed-seed generator in a 10,000-unit square whose corner lies at 1e6. Timed: one whole
** WriteDXF call (both passes, safe naming, the file written, flushed and renamed), as CPU time: the wait
** for the disk to take the flushed file is not counted, being the machine's and not the writer's. Reported:
** bytes_per_second (the file's size), items_per_second (entities) and the counter per_entity (CPU time per
** entity), which should stay flat across the sizes.
**
** Reading is timed as one whole call that opens, reads and closes the file (ours also builds the
** drawing, which is then dropped outside the timing; dxflib builds nothing but hands each entity to the
** adapter). Both report bytes_per_second (the file's size), items_per_second and per_entity; the files
** are written once per size before the first reading and come from the operating system's cache.
**
** The cases run in rounds (bench/BenchReporter.h): a warm-up round 0 left out of the figures, then
** kRounds counted ones (--rounds=N). A round takes each size in turn: the write, then the two readers one
** after the other, ours first in odd rounds and last in even ones. After the table the program prints per
** size the median CPU time per entity over the rounds with the lowest and highest, dxflib's time over
** ours taken within each round, and the growth of the time per entity from the smallest size to the
** largest, also taken within each round. The drawings are made once, outside the timing.
**
** Run with --compare, the program instead sets the three readers side by side on time and memory: ours
** (ReadDXF), dxflib and python3-ezdxf (ezdxf.readfile), on two generated files: 100,000 open
** LWPOLYLINEs of six vertices and the 200,000-entity mixed drawing above. Every reading runs in a fresh
** process of its own (this program started again, or /usr/bin/python3; the three readers in turn,
** ours first in odd repetitions and last in even ones), which times the reading call
** alone as the process's CPU time, user and system (its start-up and imports not counted; CPU time so
** that a loaded machine slows no reader more than another) and reports its own peak resident memory (VmHWM) and
** its resident memory just before reading; the files are written by one more such process first, so
** that the small process that starts the others never holds a drawing. Medians of the repetitions with
** their lowest and highest.
**
** The heap is held steady for every reader and writer, children included (bench/BenchHeap.h).
*/
#include "bench/BenchHeap.h"
#include "bench/BenchReporter.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_DXFIN.h"
#include "dwg/DWG_DXFOUT.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "general/GEN_POINTS.h"

#include <benchmark/benchmark.h>
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kBase = 1e6;
constexpr double kSize = 10000.0;
constexpr int kLayers = 8;
const int kRounds = 5;
const double kCaseSeconds = 0.1;
const int64_t kSizes[] = {50000, 100000, 200000};

// The eight layers "Layer A" to "Layer H", on and plotted.
void AddLayers(DwgEntityDrawing *d, DwgLayer *layers[kLayers]) {
  for (int i = 0; i < kLayers; ++i) {
    layers[i] = NewDwgLayer(d);
    const std::u16string name = u"Layer " + std::u16string(1, char16_t(u'A' + i));
    CopyTosChar(SCHAR_TAG, &layers[i]->LayerName, name.c_str());
    layers[i]->LineType = d->Current.LineType;
    layers[i]->Flags = DWGLAYER_On | DWGLAYER_Plotted;
  }
}

DwgEntityDrawing *MixedDrawing(int64_t count) {
  DwgEntityDrawing *d = NewDwgDrawing(1);
  DwgLayer *layers[kLayers];
  AddLayers(d, layers);
  DwgEntityBlock *block = NewDwgBlock(d);
  CopyTosChar(SCHAR_TAG, &block->BlockName, u"Bay");
  for (int i = 0; i < 4; ++i) {
    DwgEntityLine *l = NewDwgLine(&block->Entity);
    l->StartPt = sPoint{double(i), 0, 0};
    l->EndPt = sPoint{double(i), 5, 0};
  }
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> at(0.0, kSize), size(0.5, 20.0), angle(0.0, GEN_TWO_PI);
  auto p = [&] { return sPoint{kBase + at(rng), kBase + at(rng), 0.0}; };
  DwgEntity *model = &WorldViewPtr(d)->Entity;
  for (int64_t n = 0; n < count; ++n) {
    DwgEntity *made = nullptr;
    switch (n % 8) {
      case 0: {
        DwgEntityLine *l = NewDwgLine(model);
        l->StartPt = p();
        l->EndPt = p();
        made = &l->Entity;
        break;
      }
      case 1: {
        DwgEntityCircle *c = NewDwgCircle(model);
        c->Center = p();
        c->Radius = size(rng);
        made = &c->Entity;
        break;
      }
      case 2: {
        DwgEntityArc *a = NewDwgArc(model);
        a->Center = p();
        a->Radius = size(rng);
        a->StartAngle = angle(rng);
        a->EndAngle = angle(rng);
        made = &a->Entity;
        break;
      }
      case 3: {
        DwgEntityPoint *pt = NewDwgPoint(model);
        pt->Center = p();
        made = &pt->Entity;
        break;
      }
      case 4: {
        DwgEntityPLine *pl = NewDwgPLine(model);
        pl->PLine.Closed = 1;
        const sPoint o = p();
        for (int k = 0; k < 8; ++k) {
          sPoint v{o.x + 10.0 * std::cos(k * GEN_TWO_PI / 8), o.y + 10.0 * std::sin(k * GEN_TWO_PI / 8), 0.0};
          pl->PLine.Add(&v, k % 2 ? 0.25 : 0.0, 0, 0, nullptr);
        }
        made = &pl->Entity;
        break;
      }
      case 5: {
        DwgEntityText *t = NewDwgText(model);
        CopyTosChar(SCHAR_TAG, &t->Text, u"Bay 12 - kerb line");
        t->Font = d->CurrentFont;
        t->InsertPoint = p();
        t->Height = 2.5;
        t->WidthFactor = 1.0;
        t->Angle = angle(rng);
        made = &t->Entity;
        break;
      }
      case 6: {
        DwgEntityBlockInsert *in = NewDwgBlockInsert(model);
        in->Block = block;
        in->InsertPoint = p();
        in->ScaleX = in->ScaleY = in->ScaleZ = 1.0;
        in->RotationAngleXY = angle(rng);
        made = &in->Entity;
        break;
      }
      default: {
        DwgEntityEllipse *e = NewDwgEllipse(model);
        e->Center = p();
        e->MajorAxisEndPt = sPoint{e->Center.x + size(rng), e->Center.y, 0.0};
        e->MinorToMajorAxisRatio = 0.5;
        e->StartAngle = 0.0;
        e->EndAngle = angle(rng);
        made = &e->Entity;
        break;
      }
    }
    DwgEntityAttribsOf(made)->Layer = layers[n % kLayers];
  }
  d->DXFFormat = 2;
  return d;
}

// count open six-vertex polylines in the same square, on the eight layers in turn.
DwgEntityDrawing *PolylineDrawing(int64_t count) {
  DwgEntityDrawing *d = NewDwgDrawing(1);
  DwgLayer *layers[kLayers];
  AddLayers(d, layers);
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> at(0.0, kSize), step(-20.0, 20.0);
  DwgEntity *model = &WorldViewPtr(d)->Entity;
  for (int64_t n = 0; n < count; ++n) {
    DwgEntityPLine *pl = NewDwgPLine(model);
    sPoint v{kBase + at(rng), kBase + at(rng), 0.0};
    for (int k = 0; k < 6; ++k) {
      pl->PLine.Add(&v, 0.0, 0, 0, nullptr);
      v.x += step(rng);
      v.y += step(rng);
    }
    DwgEntityAttribsOf(&pl->Entity)->Layer = layers[n % kLayers];
  }
  d->DXFFormat = 2;
  return d;
}

// The mixed drawing of count entities, made once for every write and reading file; DropDrawings frees
// them.
std::map<int64_t, DwgEntityDrawing *> &Drawings() {
  static std::map<int64_t, DwgEntityDrawing *> drawings;
  return drawings;
}
DwgEntityDrawing *Drawing(int64_t count) {
  DwgEntityDrawing *&d = Drawings()[count];
  if (!d) d = MixedDrawing(count);
  return d;
}
void DropDrawings() {
  for (auto &d : Drawings()) DropDwgDrawing(&d.second);
  Drawings().clear();
}

void BM_WriteDXF(benchmark::State &state, int64_t count) {
  DwgEntityDrawing *d = Drawing(count);
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "dxf_bench.dxf";
  const std::string native = path.string();
  const std::u16string file(native.begin(), native.end());
  int64_t bytes = 0;
  for (auto _ : state) {
    if (WriteDXF(d, file.c_str()) != 1) {
      state.SkipWithError("WriteDXF failed");
      break;
    }
    state.PauseTiming();
    bytes += int64_t(std::filesystem::file_size(path));
    state.ResumeTiming();
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["per_entity"] =
      benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  std::filesystem::remove(path);
}

std::filesystem::path ReadingPath(int64_t count) {
  return std::filesystem::temp_directory_path() / ("dxf_bench_read_" + std::to_string(count) + ".dxf");
}

// The file of count entities, written once for all readings.
const std::filesystem::path &ReadingFile(int64_t count) {
  static std::map<int64_t, std::filesystem::path> files;
  auto found = files.find(count);
  if (found != files.end()) return found->second;
  const std::filesystem::path path = ReadingPath(count);
  const std::string native = path.string();
  const std::u16string file(native.begin(), native.end());
  const int32_t written = WriteDXF(Drawing(count), file.c_str());
  if (written != 1) return files[count];  // empty: the benchmark reports the error
  return files[count] = path;
}

void ReportReading(benchmark::State &state, int64_t count, int64_t fileBytes) {
  state.SetBytesProcessed(int64_t(state.iterations()) * fileBytes);
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["per_entity"] =
      benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ReadDXF(benchmark::State &state, int64_t count) {
  const std::filesystem::path &path = ReadingFile(count);
  if (path.empty()) return state.SkipWithError("the file could not be written");
  const std::string native = path.string();
  const std::u16string file(native.begin(), native.end());
  for (auto _ : state) {
    DwgEntityDrawing *d = ReadDXF(file.c_str());
    state.PauseTiming();
    const int32_t entities = d ? CountLListElements(&WorldViewPtr(d)->Entities) : 0;
    DropDwgDrawing(&d);
    state.ResumeTiming();
    if (entities != count) {
      state.SkipWithError("ReadDXF did not read every entity");
      break;
    }
  }
  ReportReading(state, count, int64_t(std::filesystem::file_size(path)));
}

// dxflib's side: every entity kind of the files counted as it is handed over.
class CountingAdapter : public DL_CreationAdapter {
 public:
  int64_t entities = 0;
  void addPoint(const DL_PointData &) override { ++entities; }
  void addLine(const DL_LineData &) override { ++entities; }
  void addArc(const DL_ArcData &) override { ++entities; }
  void addCircle(const DL_CircleData &) override { ++entities; }
  void addEllipse(const DL_EllipseData &) override { ++entities; }
  void addPolyline(const DL_PolylineData &) override { ++entities; }
  void addText(const DL_TextData &) override { ++entities; }
  void addInsert(const DL_InsertData &) override { ++entities; }
};

void BM_ReadDXF_dxflib(benchmark::State &state, int64_t count) {
  const std::filesystem::path &path = ReadingFile(count);
  if (path.empty()) return state.SkipWithError("the file could not be written");
  const std::string native = path.string();
  for (auto _ : state) {
    CountingAdapter adapter;
    DL_Dxf dxf;
    if (!dxf.in(native, &adapter)) {
      state.SkipWithError("dxflib could not read the file");
      break;
    }
    // The block's four lines are handed over too.
    if (adapter.entities != count + 4) {
      state.SkipWithError("dxflib did not read every entity");
      break;
    }
  }
  ReportReading(state, count, int64_t(std::filesystem::file_size(path)));
}

std::string CaseName(const char *kind, int64_t count) { return std::string(kind) + "/" + std::to_string(count); }

void RegisterRounds(int rounds) {
  for (int round = 0; round <= rounds; ++round)
    for (int64_t count : kSizes) {
      const bool oursFirst = round % 2 == 1 || round == 0;
      const std::pair<const char *, void (*)(benchmark::State &, int64_t)> cases[] = {
          {"WriteDXF", BM_WriteDXF},
          {oursFirst ? "ReadDXF" : "ReadDXF_dxflib", oursFirst ? BM_ReadDXF : BM_ReadDXF_dxflib},
          {oursFirst ? "ReadDXF_dxflib" : "ReadDXF", oursFirst ? BM_ReadDXF_dxflib : BM_ReadDXF}};
      for (const auto &c : cases)
        benchmark::RegisterBenchmark(CaseName(c.first, count).c_str(), c.second, count)
            ->ArgName("round")
            ->Arg(round)
            ->MinTime(kCaseSeconds)
            ->Unit(benchmark::kMillisecond);
    }
}


void PrintSummary(const CollectingReporter &r, int rounds) {
  std::printf("\nMedian CPU time per entity over the %d rounds after the warm-up in us, with the lowest-highest;\n"
              "dxflib / ReadDXF = dxflib's reading time over ReadDXF's in the same round:\n",
              rounds);
  std::printf("%-9s %20s %20s %20s %18s\n", "entities", "WriteDXF", "ReadDXF", "dxflib", "dxflib / ReadDXF");
  for (int64_t count : kSizes) {
    const double usPerEntity = 1e6 / double(count);  // seconds per run as us per entity
    const Spread write = r.RoundTimes(CaseName("WriteDXF", count)).Scaled(usPerEntity);
    const Spread ours = r.RoundTimes(CaseName("ReadDXF", count)).Scaled(usPerEntity);
    const Spread dxflib = r.RoundTimes(CaseName("ReadDXF_dxflib", count)).Scaled(usPerEntity);
    if (write.count == 0 && ours.count == 0 && dxflib.count == 0) continue;
    const Spread ratio = r.RoundRatio(CaseName("ReadDXF_dxflib", count), CaseName("ReadDXF", count));
    std::printf("%-9lld %20s %20s %20s %18s\n", static_cast<long long>(count), MedianAndRange(write, 3).c_str(),
                MedianAndRange(ours, 3).c_str(), MedianAndRange(dxflib, 3).c_str(), MedianAndRange(ratio, 2).c_str());
  }
  const int64_t smallest = kSizes[0], largest = kSizes[sizeof kSizes / sizeof *kSizes - 1];
  const double scale = double(smallest) / double(largest);
  std::printf("\nTime per entity at %lld entities over that at %lld, taken within each round (flat gives 1.00):\n",
              static_cast<long long>(largest), static_cast<long long>(smallest));
  for (const char *kind : {"WriteDXF", "ReadDXF", "ReadDXF_dxflib"}) {
    const Spread growth = r.OverRounds({CaseName(kind, largest), CaseName(kind, smallest)},
                                       [scale](const std::vector<double> &t) { return t[0] / t[1] * scale; });
    if (growth.count) std::printf("%-15s %s\n", kind, MedianAndRange(growth, 2).c_str());
  }
}


// ---- Readers side by side, each in a process of its own ---------------------------------------------

constexpr int64_t kComparePolylines = 100000;
constexpr int64_t kCompareMixed = 200000;

// A figure of /proc/self/status ("VmHWM", "VmRSS") in kB; -1 when it cannot be read.
int64_t StatusKiB(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atoll(line.c_str() + n + 1);
  return -1;
}

std::u16string Wide(const std::string &native) { return std::u16string(native.begin(), native.end()); }

// What every reading process prints on its one line: seconds, entities, kB before reading, peak kB.
void PrintReading(double seconds, int64_t entities, int64_t before) {
  std::printf("%.6f %lld %lld %lld\n", seconds, static_cast<long long>(entities), static_cast<long long>(before),
              static_cast<long long>(StatusKiB("VmHWM")));
}

int ChildWriteFiles(const std::string &polylines, const std::string &mixed) {
  for (auto [path, drawing] : {std::pair{polylines, PolylineDrawing(kComparePolylines)},
                               std::pair{mixed, MixedDrawing(kCompareMixed)}}) {
    const int32_t written = WriteDXF(drawing, Wide(path).c_str());
    DropDwgDrawing(&drawing);
    if (written != 1) return 1;
  }
  return 0;
}

// CPU time of the process, user and system (the page faults of a growing heap are system time), in
// seconds: on a shared machine it is what the reader itself spends, whatever else runs.
double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

int ChildReadOurs(const std::string &path) {
  const int64_t before = StatusKiB("VmRSS");
  const double start = ProcessSeconds();
  DwgEntityDrawing *d = ReadDXF(Wide(path).c_str());
  const double took = ProcessSeconds() - start;
  if (!d) return 1;
  PrintReading(took, CountLListElements(&WorldViewPtr(d)->Entities), before);
  DropDwgDrawing(&d);
  return 0;
}

// dxflib's entities as handed over; a polyline counts once, however many vertices follow it.
class ModelCountingAdapter : public CountingAdapter {
 public:
  void addLine(const DL_LineData &) override {
    // The mixed drawing's block of four lines is handed over too; only model-space entities count.
    if (!inBlock) ++entities;
  }
  void addBlock(const DL_BlockData &) override { inBlock = true; }
  void endBlock() override { inBlock = false; }
  bool inBlock = false;
};

int ChildReadDxflib(const std::string &path) {
  const int64_t before = StatusKiB("VmRSS");
  const double start = ProcessSeconds();
  ModelCountingAdapter adapter;
  DL_Dxf dxf;
  if (!dxf.in(path, &adapter)) return 1;
  const double took = ProcessSeconds() - start;
  PrintReading(took, adapter.entities, before);
  return 0;
}

// python3-ezdxf reading the file into its document, timed after its imports.
const char kEzdxfReader[] = R"PY(
import sys, time, ezdxf
def kib(field):
    with open('/proc/self/status') as status:
        for line in status:
            if line.startswith(field + ':'):
                return int(line.split()[1])
    return -1
before = kib('VmRSS')
start = time.process_time()
doc = ezdxf.readfile(sys.argv[1])
took = time.process_time() - start
print('%.6f %d %d %d' % (took, len(doc.modelspace()), before, kib('VmHWM')))
)PY";

struct Reading {
  bool ok = false;
  double seconds = 0;
  int64_t entities = 0, beforeKiB = 0, peakKiB = 0;
};

// Runs argv as a process of its own and collects what it prints; true when it exits with 0.
bool RunProcess(const std::vector<std::string> &args, std::string *out) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  char buffer[256];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) out->append(buffer, size_t(n));
  close(pipeEnds[0]);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One reading in a process of its own, from the line it prints.
Reading RunReader(const std::vector<std::string> &args) {
  Reading r;
  std::string out;
  long long entities = 0, before = 0, peak = 0;
  if (!RunProcess(args, &out) ||
      std::sscanf(out.c_str(), "%lf %lld %lld %lld", &r.seconds, &entities, &before, &peak) != 4)
    return r;
  r.entities = entities;
  r.beforeKiB = before;
  r.peakKiB = peak;
  r.ok = true;
  return r;
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Compare(const std::string &self, int repetitions) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string polylines = (dir / "dxf_bench_lwpolylines.dxf").string();
  const std::string mixed = (dir / "dxf_bench_mixed.dxf").string();
  std::string ignored;
  if (!RunProcess({self, "--child-write", polylines, mixed}, &ignored)) {
    std::fprintf(stderr, "the files could not be written\n");
    return 1;
  }
  struct File {
    const char *name;
    std::string path;
    int64_t entities;
  };
  struct Reader {
    const char *name;
    std::vector<std::string> args;
  };
  const File files[] = {{"100,000 LWPOLYLINEs of 6 vertices", polylines, kComparePolylines},
                        {"200,000 mixed entities", mixed, kCompareMixed}};
  std::printf("| file | reader | read, CPU (s) | lowest-highest (s) | peak RSS (MB) | RSS before reading (MB) | entities |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  std::vector<std::string> verdicts;
  for (const File &file : files) {
    const Reader readers[] = {{"ReadDXF", {self, "--child-read-ours", file.path}},
                              {"dxflib", {self, "--child-read-dxflib", file.path}},
                              {"ezdxf", {"/usr/bin/python3", "-c", kEzdxfReader, file.path}}};
    // The readers in turn within each repetition, ours first in odd ones (counting from 1) and last in
    // even ones.
    const size_t readerCount = sizeof readers / sizeof *readers;
    std::vector<std::vector<double>> seconds(readerCount);
    std::vector<std::vector<int64_t>> peaks(readerCount), befores(readerCount);
    std::vector<Reading> last(readerCount);
    std::vector<bool> failed(readerCount, false);
    for (int i = 0; i < repetitions; ++i)
      for (size_t k = 0; k < readerCount; ++k) {
        const size_t at = i % 2 == 0 ? k : (k + 1) % readerCount;
        if (failed[at]) continue;
        last[at] = RunReader(readers[at].args);
        if (!last[at].ok) {
          failed[at] = true;
          continue;
        }
        seconds[at].push_back(last[at].seconds);
        peaks[at].push_back(last[at].peakKiB);
        befores[at].push_back(last[at].beforeKiB);
      }
    std::map<std::string, Reading> medians;
    for (size_t at = 0; at < readerCount; ++at) {
      const Reader &reader = readers[at];
      if (failed[at]) {
        std::printf("| %s | %s | failed | | | | |\n", file.name, reader.name);
        continue;
      }
      const Spread time = SpreadOf(seconds[at]);
      Reading m{true, time.median, last[at].entities, Median(befores[at]), Median(peaks[at])};
      medians[reader.name] = m;
      std::printf("| %s | %s | %.3f | %s | %.1f | %.1f | %lld%s |\n", file.name, reader.name, m.seconds,
                  Range(time, 3).c_str(), double(m.peakKiB) / 1024.0, double(m.beforeKiB) / 1024.0,
                  static_cast<long long>(m.entities), m.entities == file.entities ? "" : " (short)");
    }
    // readers[0] is ours, readers[2] ezdxf: the speed ratio is taken within each repetition.
    if (medians.count("ReadDXF") && medians.count("ezdxf")) {
      const Reading &ours = medians["ReadDXF"], &ez = medians["ezdxf"];
      std::vector<double> ratios;
      for (size_t i = 0; i < seconds[0].size() && i < seconds[2].size(); ++i) ratios.push_back(seconds[2][i] / seconds[0][i]);
      const Spread ratio = SpreadOf(ratios);
      char line[300];
      std::snprintf(line, sizeof line,
                    "%s: ReadDXF reads %.1f (%s) times as fast as ezdxf, with a peak of %.0f%% of ezdxf's (%s).",
                    file.name, ratio.median, Range(ratio, 1).c_str(), 100.0 * double(ours.peakKiB) / double(ez.peakKiB),
                    ratio.median >= 10.0 && ours.peakKiB <= ez.peakKiB ? "goal met" : "goal NOT met");
      verdicts.push_back(line);
    }
  }
  std::printf("\n");
  for (const std::string &v : verdicts) std::printf("%s\n", v.c_str());
  std::printf("(medians of %d runs, the speed ratio's lowest-highest over the runs in brackets; MB = 2^20 bytes)\n",
              repetitions);
  std::filesystem::remove(polylines);
  std::filesystem::remove(mixed);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  PinBenchHeap();  // in the --compare children too
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--child-write" && argc == 4) return ChildWriteFiles(argv[2], argv[3]);
  if (mode == "--child-read-ours" && argc == 3) return ChildReadOurs(argv[2]);
  if (mode == "--child-read-dxflib" && argc == 3) return ChildReadDxflib(argv[2]);
  if (mode == "--compare") {
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    return Compare(std::filesystem::canonical("/proc/self/exe").string(), repetitions);
  }
  const int rounds = TakeRoundsArgument(&argc, argv, kRounds);
  RegisterRounds(rounds);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter, rounds);
  DropDrawings();
  for (int64_t count : kSizes) {
    std::error_code ignored;
    std::filesystem::remove(ReadingPath(count), ignored);
  }
  benchmark::Shutdown();
  return 0;
}
