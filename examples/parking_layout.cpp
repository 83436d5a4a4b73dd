/*
** Two parking rows drawn into a DXF file: the engine starts as the object enabler starts it, a drawing
** that is never saved gets the built-in default parking standard in its pool, and two rows are laid out
** to it in a metre drawing: a straight row of 40 m with bays on both sides (its first two bays on the
** left accessible bays, with their symbol) and, 20 m below it, a row on a kerb curving to the left (a
** bulge of 0.25 over 40 m). Each row is drawn through DrawParkingRow into a new engine drawing, every
** primitive becoming an entity on the layer its element names (layering convention 1), and the drawing
** is written as DXF (format 2). Prints each row's bays, the entities drawn per layer and the file.
**
** Usage: parking_layout <DXF file>
**
** The drawing plots construction lines, so the row definition lines, aisle width lines, flow arrows and
** parking-area boundaries are written with the bays.
*/
#include "HOST/VRX/OE_Main.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_DXFOUT.h"
#include "dwg/DWG_EXPLODE.h"
#include "dwg/DWG_MAIN.h"
#include "inc/GlobalVariables.h"
#include "platform/host/FileCheck.h"
#include "platform/win/WinString.h"
#include "prk/PRK_DRAW.h"
#include "prk/PRK_LAYOUT.h"
#include "prk/PRK_MEMORY.h"
#include "prk/PRK_STANDARDS.h"
#include "rpt/RPT_MAIN.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Stored lengths are micrometres: a metre drawing has the factor 1e-6.
constexpr double kMetreFactor = 1e-6;

struct RowPlan {
  const char *name;
  std::vector<std::pair<double, double>> points;  // metres
  double bulge;                                   // of the first segment
  int32_t accessibleBays;                         // accessible bays at the start of the left side
};
const RowPlan kRows[] = {
    {"straight", {{0, 0}, {40, 0}}, 0.0, 2},
    {"curved", {{0, -20}, {40, -20}}, 0.25, 0},
};

// The standard's accessible bay type (the second type of a built-in standard).
ParkingLayoutStandardBayType *AccessibleType(ParkingLayoutStandard *standard) {
  auto *first = static_cast<ParkingLayoutStandardBayType *>(standard->BayTypes.Head);
  return first ? NextRecord(first) : nullptr;
}

ParkingRowDetails *MakeRow(DrawingSettings *settings, ParkingLayoutStandard *standard, const RowPlan &plan) {
  ParkingRowDetails *row = nullptr;
  if (CreateParkingRow(0, settings->DwgDatabase, &row) != 1 || !row) return nullptr;
  SetParkingRowStandardDefaults(row, standard);
  row->HostData.DBUnitToDwgDistanceFactor = kMetreFactor;
  row->HostData.DrivingConvention = 1;
  row->HostData.LayeringConvention = 1;
  for (const auto &[x, y] : plan.points) {
    ParkingVertexDetails *v = CreateParkingVertexDetails(row);
    if (!v) continue;
    v->Point = sPoint{x, y, 0};
    v->IslandDataFlags = 0;
  }
  if (auto *first = static_cast<ParkingVertexDetails *>(row->Vertices.Head)) first->Bulge = plan.bulge;
  if (plan.accessibleBays > 0) {
    if (ParkingSpecialBayDetails *special = CreateParkingSpecialBayDetails(row)) {
      special->VertexNumber = 1;
      special->BayNumber = 1;
      special->BayCount = plan.accessibleBays;
      special->Side = 0;
      special->BayType = AccessibleType(standard);
    }
  }
  RecalcParkingRow(row);
  return row;
}

// What one drawing pass gathered: entities made per layer.
struct Drawn {
  std::map<std::u16string, int32_t> layers;
  int32_t entities = 0;
};

int32_t MakeEntity(DoFuncData *context) {
  auto *drawn = static_cast<Drawn *>(context->CallbackData);
  DwgEntity *made = ExplodeExternalPrimitive(context, 1, 0);
  if (!made) return 1;
  const DwgEntityAttribs *attributes = DwgEntityAttribsOf(made);
  const DwgLayer *layer = attributes ? attributes->Layer : nullptr;
  ++drawn->layers[layer && layer->LayerName ? sCharPtr(layer->LayerName) : u"0"];
  ++drawn->entities;
  return 1;
}

int32_t CountBays(const ParkingRowDetails *row, bool numbered) {
  int32_t n = 0;
  for (auto *b = static_cast<const ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b))
    n += !numbered || b->Number != 0;
  return n;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <DXF file>\n", argv[0]);
    return 2;
  }
  if (!CheckOutputFile(argv[1])) return 1;
  if (!StartEngine()) {
    std::fprintf(stderr, "the engine did not start\n");
    return 1;
  }
  int result = 1;
  int key = 0;  // the drawing's identity
  DrawingSettings *settings = AllocateDrawingSettings(&key, 0);
  DwgEntityDrawing *drawing = NewDwgDrawing(1);
  ParkingLayoutStandard *standard =
      settings ? NewParkingLayoutStandard(settings->ParkingStandardPool, nullptr, settings, nullptr) : nullptr;
  if (settings && drawing && standard) {
    settings->PlotConstructionLines = 1;
    Drawn drawn;
    bool allDrawn = true;
    for (const RowPlan &plan : kRows) {
      ParkingRowDetails *row = MakeRow(settings, standard, plan);
      if (!row) {
        allDrawn = false;
        continue;
      }
      const int32_t before = drawn.entities;
      auto context = std::make_unique<DoFuncData>();
      context->Callback = MakeEntity;
      context->CallbackData = &drawn;
      context->SecondCallbackData = &WorldViewPtr(drawing)->Entity;
      const int32_t status = DrawParkingRow(row, context.get());
      ReleaseReportMemory(context.get());
      std::printf("Row %s: %d bays, %d numbered, %d entities drawn (status %d)\n", plan.name, int(CountBays(row, false)),
                  int(CountBays(row, true)), int(drawn.entities - before), int(status));
      allDrawn = allDrawn && status == 1 && drawn.entities > before && row->Bays.Head;
      DropParkingRow(&row);
    }
    for (const auto &[layer, count] : drawn.layers)
      std::printf("  layer %s: %d\n", Utf16ToUtf8(layer).c_str(), int(count));
    drawing->DXFFormat = 2;
    const int32_t written = WriteDXF(drawing, Utf8ToUtf16(argv[1]).c_str());
    std::printf("DXF (format 2) %s written: %d\n", argv[1], int(written));
    result = allDrawn && written == 1 ? 0 : 1;
  }
  DropDwgDrawing(&drawing);
  ReleaseDrawingSettings(&settings);
  ShutDownHost();
  return result;
}
