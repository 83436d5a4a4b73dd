/*
** The DXF writer (WriteDXF) on drawings of 50,000, 100,000 and 200,000 mixed model-space entities,
** written at format 2 with the drawing's default 16 decimals into a temporary file.
**
** The drawing: the default tables (five line types, layer "0", font Arial) plus eight layers and one
** block of four lines; the entities cycle through line, circle, arc, point, closed polyline of eight
** vertices (every other segment bulged), text, insert of the block and elliptical arc, with coordinates
** from a fixed-seed generator in a 10,000-unit square whose corner lies at 1e6. Timed: one whole
** WriteDXF call (both passes, safe naming, the file written, flushed and renamed), as CPU time: the wait
** for the disk to take the flushed file is not counted, being the machine's and not the writer's. Reported:
** bytes_per_second (the file's size), items_per_second (entities) and the counter per_entity (CPU time per
** entity), which should stay flat across the sizes.
*/
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_DXFOUT.h"
#include "clay/CLAY_SCHAR.h"
#include "general/GEN_POINTS.h"

#include <benchmark/benchmark.h>

#include <filesystem>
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

}  // namespace

BENCHMARK(BM_WriteDXF)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
