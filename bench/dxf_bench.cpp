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
*/
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_DXFIN.h"
#include "dwg/DWG_DXFOUT.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "general/GEN_POINTS.h"

#include <benchmark/benchmark.h>
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>

namespace {

constexpr double kBase = 1e6;
constexpr double kSize = 10000.0;
constexpr int kLayers = 8;

DwgEntityDrawing *MixedDrawing(int64_t count) {
  DwgEntityDrawing *d = NewDwgDrawing(1);
  DwgLayer *layers[kLayers];
  for (int i = 0; i < kLayers; ++i) {
    layers[i] = NewDwgLayer(d);
    const std::u16string name = u"Layer " + std::u16string(1, char16_t(u'A' + i));
    CopyTosChar(SCHAR_TAG, &layers[i]->LayerName, name.c_str());
    layers[i]->LineType = d->Current.LineType;
    layers[i]->Flags = DWGLAYER_On | DWGLAYER_Plotted;
  }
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

void BM_WriteDXF(benchmark::State &state) {
  const int64_t count = state.range(0);
  DwgEntityDrawing *d = MixedDrawing(count);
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
  DropDwgDrawing(&d);
}

// The file of count entities, written once for all readings.
const std::filesystem::path &ReadingFile(int64_t count) {
  static std::map<int64_t, std::filesystem::path> files;
  auto found = files.find(count);
  if (found != files.end()) return found->second;
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("dxf_bench_read_" + std::to_string(count) + ".dxf");
  DwgEntityDrawing *d = MixedDrawing(count);
  const std::string native = path.string();
  const std::u16string file(native.begin(), native.end());
  const int32_t written = WriteDXF(d, file.c_str());
  DropDwgDrawing(&d);
  if (written != 1) return files[count];  // empty: the benchmark reports the error
  return files[count] = path;
}

void ReportReading(benchmark::State &state, int64_t count, int64_t fileBytes) {
  state.SetBytesProcessed(int64_t(state.iterations()) * fileBytes);
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["per_entity"] =
      benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ReadDXF(benchmark::State &state) {
  const int64_t count = state.range(0);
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

void BM_ReadDXF_dxflib(benchmark::State &state) {
  const int64_t count = state.range(0);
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

}  // namespace

BENCHMARK(BM_WriteDXF)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDXF)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDXF_dxflib)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
