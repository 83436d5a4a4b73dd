/*
** The swept path of a tractor with semitrailer: the engine starts as the object enabler starts it, the
** vehicle is made from the library defaults (the test-vehicle factory's), its path in a metre drawing
** follows a polyline read from a small text file (x, y and bulge in metres, one vertex a line), the path
** goes into a new engine drawing as an entity of the path kind, and the drawing is written as DXF
** (format 2). Prints the path's length, its steps, the plan box of everything it draws and the file.
**
** Usage: swept_path <polyline file> <DXF file>
**
** The path's report is the drawing's default report with the steering graph added below the path and
** sight lines from the driver's eye along it (ShowPathSubReports): a further sub-report is one more row
** there.
*/
#include "SamplePolyline.h"

#include "HOST/VRX/OE_Main.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "drv/DRV_DWGCODE.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_nfollow.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_DXFOUT.h"
#include "dwg/DWG_pline.h"
#include "inc/GlobalVariables.h"
#include "inc/StructIDs.h"
#include "platform/win/WinString.h"
#include "tests/fixtures/test_vehicles/TestVehicles.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The polyline file's text, or false when it cannot be read.
bool ReadFile(const char *file, std::string *text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The sub-reports shown in the path's first report, each as the report holds it (made from the
// template's defaults when the report has none of its kind), then placed.
struct ShownSubReport {
  int32_t kind;
  void (*place)(SubReport_Header *subReport);
};
// The steering graph lies below the start of the path, the path's distance along its x axis.
void PlaceSteeringGraph(SubReport_Header *subReport) {
  reinterpret_cast<SubReport_SteeringGraph *>(subReport)->BasePoint = sPoint{0.0, -35.0, 0.0};
}
// Sight lines from the driver's eye at fixed distances ahead, a fan every 10 m of the drive.
void PlaceSightLines(SubReport_Header *subReport) {
  auto *sight = reinterpret_cast<SubReport_SightLines *>(subReport);
  sight->Head.SpacedOutlineAttributes.ReportFlags |= 1u;
  sight->Head.SpacedOutlineNominalDistance = 10000000;
  sight->DisplayFlags = 2;
}
const ShownSubReport kShownSubReports[] = {
    {STRUCTID_SubReport_SteeringGraph, PlaceSteeringGraph},
    {STRUCTID_SubReport_SightLines, PlaceSightLines},
};

// Shows the sub-reports above in the path's first report (the drawing's reports, which the path was
// given fitted to its vehicle).
void ShowPathSubReports(PathHeader *path) {
  auto *report = static_cast<MainReport *>(path->MainReports.Head);
  if (!report) return;
  for (const ShownSubReport &shown : kShownSubReports) {
    SubReport_Header *found = nullptr;
    for (auto *s = static_cast<SubReport_Header *>(report->SubReports.Head); s && !found; s = NextRecord(s))
      if (SubReportKind(s) == shown.kind) found = s;
    if (!found) found = CreateSubReport(report, shown.kind, 0);
    if (!found) continue;
    found->Flags |= 1u;
    shown.place(found);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <polyline file> <DXF file>\n", argv[0]);
    return 2;
  }
  std::string text;
  std::vector<SampleVertex> vertices;
  if (!ReadFile(argv[1], &text) || !ParseSamplePolyline(text, &vertices)) {
    std::fprintf(stderr, "%s: not a polyline of x, y and bulge lines\n", argv[1]);
    return 1;
  }
  if (!StartEngine()) {
    std::fprintf(stderr, "the engine did not start\n");
    return 1;
  }
  int result = 1;
  {
    TestVehicle vehicle = MakeTractorSemitrailer();
    DwgEntityDrawing *drawing = NewDwgDrawing(1);
    PathHeader *path = nullptr;
    if (drawing && CreatePath(0, 0, 1.0, 0, drawing, &path) == 1 && path) {
      if (DrawingSettings *settings = path->HostData.Settings) settings->DrawingUnits = FindUnitFromAbreviation(1, u"M");
      path->HostData.DrawingUnits = FindUnitFromAbreviation(1, u"M");
      const int32_t built = SetPathVehicle(path, vehicle.library, vehicle.vehicle);
      ShowPathSubReports(path);
      sPLine line;
      for (const SampleVertex &v : vertices) line.Add(v.x, v.y, 0.0, v.bulge, 0, nullptr);
      const int32_t followed = built == 1 ? FollowsPLine(path, 1, 0, 0, 0, &line) : built;
      line.Drop();

      DwgExternalEntity *entity = NewDwgExternalEntity(&WorldViewPtr(drawing)->Entity, STRUCTID_DwgEntityOstranePath);
      if (entity) {
        entity->MelbrinCadEntity = path;
        path->HostData.WrappingEntity = entity;
      }
      double length = 0.0;
      int32_t steps = 0;
      for (auto *s = static_cast<PathSection *>(path->Sections.Head); s; s = NextRecord(s)) {
        length += s->TotalLengthInDU;
        steps += s->TotalSteps;
      }
      sPoint min{}, max{};
      CalculatePathExtents(path, 0, &min, &max);
      drawing->DXFFormat = 2;
      const int32_t written = entity ? WriteDXF(drawing, Utf8ToUtf16(argv[2]).c_str()) : -1;
      std::printf("Vehicle: tractor with semitrailer, followed: %d\n", int(followed));
      std::printf("Path length: %.3f m\n", length);
      std::printf("Steps: %d\n", int(steps));
      std::printf("Envelope extents: (%.3f, %.3f) to (%.3f, %.3f)\n", min.x, min.y, max.x, max.y);
      std::printf("DXF (format 2) %s written: %d\n", argv[2], int(written));
      if (!entity) DropPath(&path);
      result = followed == 1 && written == 1 ? 0 : 1;
    } else {
      DropPath(&path);
    }
    DropDwgDrawing(&drawing);
  }
  ShutDownHost();
  return result;
}
