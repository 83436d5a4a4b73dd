/*
** A lorry driven through a roundabout: the engine starts as the object enabler starts it, a four-arm
** roundabout is made in a metre drawing through the junction module's creation functions (a 30 m centre
** island, a 2 m apron, a 0.5 m inside offset and two 5 m circulatory lanes; arms due east, north, west and
** south with one 3.5 m lane each way) and recalculated, as examples/roundabout.cpp makes its roundabout.
** The junction geometry then builds the vehicle path from arm 1 lane 0 (east) to arm 3 lane 0 (west):
** the corridor of the two lanes joined round the circulatory carriageway, and the vehicle line the
** driving modes lay in it. The tractor with semitrailer of the swept-path example follows that line; the
** roundabout and the path with its swept envelope go into a new engine drawing, written as DXF (format
** 2). Prints the vehicle line's length, the driven path's length and steps, the largest steering angle,
** the places where the vehicle's outline crosses a kerb or a splitter island's edge (warnings on the
** path), the plan box of the swept envelope and the file; fails unless the path was built and driven.
**
** Usage: roundabout_drive <DXF file>
*/
#include "HOST/VRX/OE_Main.h"
#include "SampleLayerWalk.h"
#include "SampleRoundabout.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "clay/CLAY_styles.h"
#include "drv/DRV_CorridorDrive.h"
#include "drv/DRV_DWGCODE.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_SlicedPath.h"
#include "drv/DRV_nfollow.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_DXFOUT.h"
#include "dwg/DWG_EXPLODE.h"
#include "dwg/DWG_MAIN.h"
#include "inc/GlobalVariables.h"
#include "inc/LIB_JTN.h"
#include "inc/StructIDs.h"
#include "inc/VehiclePathData.h"
#include "jtn/JTN_Carriageway.h"
#include "jtn/JTN_VehiclePath.h"
#include "platform/host/FileCheck.h"
#include "platform/win/WinString.h"
#include "tests/fixtures/test_vehicles/TestVehicles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Stored lengths are micrometres: a metre drawing has the factor 1e-6.
constexpr double kMetreFactor = 1e-6;
constexpr double kArmLength = 200.0;     // metres from the centre to the far end of each alignment
constexpr double kBlendDistance = 120.0;  // where each arm's blend point is picked
constexpr char16_t kVehicleName[] = u"tractor with semitrailer";
constexpr int32_t kFromArm = 1, kFromLane = 0, kToArm = 3, kToLane = 0;

double Metres(double m) { return m * 1e6 * kMetreFactor; }

// One arm of the sample roundabout at the bearing; false when the module refuses it.
bool AddArm(Junction *junction, double bearing) {
  return AddSampleRoundaboutArm(junction, bearing, kArmLength, kBlendDistance, kMetreFactor) != nullptr;
}

// The recalculated roundabout in the drawing (not yet an entity of it); null when it cannot be made.
Junction *MakeRoundabout(DwgEntityDrawing *drawing) {
  Junction *junction = nullptr;
  if (CreateJunction(0, drawing, &junction, JUNCTION_Roundabout, nullptr) != 1 || !junction) return nullptr;
  auto *r = static_cast<JunctionRoundabout *>(junction);
  r->HostData.DBUnitToDwgDistanceFactor = kMetreFactor;
  r->HostData.DrivingConvention = 1;
  r->Location = sPoint{0.0, 0.0, 0.0};
  r->CentreIslandDiameter = Metres(30.0);
  r->ApronWidth = Metres(2.0);
  r->InsideLaneOffset = Metres(0.5);
  r->CirculatoryLanes = 2;
  r->CirculatoryLaneWidths[0] = r->CirculatoryLaneWidths[1] = Metres(5.0);
  r->CurbOffset = Metres(0.5);
  bool ok = true;
  for (int i = 0; i < 4 && ok; ++i) ok = AddArm(junction, i * std::numbers::pi / 2.0);
  // Each arm's table of design values off the carriageway, 60 m out from the centre.
  if (!ok || RecalculateJunction(junction, 0) != 1 || MoveSampleArmTablesOffTheRoad(junction, Metres(60.0)) != 1) {
    DropJunction(&junction);
    return nullptr;
  }
  // The picture keeps the roundabout's lines; the capacity program's construction lines (conflict paths
  // and tangents) and analysis dimensions are switched off in it.
  for (int32_t id : {20028, 20029, 20031})
    if (StyleAttrib *attribute = GetReportStyleAttrib(nullptr, junction, id)) attribute->Flags = 0;
  return junction;
}

// A path of the vehicle in the metre drawing; null when it cannot be made.
PathHeader *NewMetrePath(DwgEntityDrawing *drawing, TestVehicle &vehicle, int32_t *built) {
  PathHeader *path = nullptr;
  if (CreatePath(0, 0, 1.0, 0, drawing, &path) != 1 || !path) {
    DropPath(&path);
    return nullptr;
  }
  if (DrawingSettings *settings = path->HostData.Settings) settings->DrawingUnits = FindUnitFromAbreviation(1, u"M");
  path->HostData.DrawingUnits = FindUnitFromAbreviation(1, u"M");
  *built = SetPathVehicle(path, vehicle.library, vehicle.vehicle);
  return path;
}

DwgExternalEntity *PutIntoDrawing(DwgEntityDrawing *drawing, void *object, int16_t kind, HostInterfaceData *host) {
  DwgExternalEntity *entity = NewDwgExternalEntity(&WorldViewPtr(drawing)->Entity, kind);
  if (entity) {
    entity->MelbrinCadEntity = object;
    host->WrappingEntity = entity;
  }
  return entity;
}

// The vehicle line of the movement, as the junction geometry hands it to the driving modes; 1 built.
int32_t BuildVehicleLine(Junction *junction, sPLine *line) {
  JunctionPathData request{};
  double step = Metres(0.5);
  request.StepLength = &step;
  request.SliceSpacingFactor = 4.0;
  request.WindowSlices = 30;
  request.Flags = kVehiclePathCorners | kVehiclePathNoJumpSmoothing;
  request.Output = line;
  request.Junction = junction;
  request.EntryArm = kFromArm;
  request.EntryLane = kFromLane;
  request.ExitArm = kToArm;
  request.ExitLane = kToLane;
  return JunctionCalculateVehiclePath(&request);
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
  {
    DwgEntityDrawing *drawing = NewDwgDrawing(1);
    Junction *junction = drawing ? MakeRoundabout(drawing) : nullptr;
    TestVehicle vehicle = MakeTractorSemitrailer();
    if (Vehicle *row = vehicle.RowOf<Vehicle>(vehicle.vehicle)) CopyTosChar(SCHAR_TAG, &row->General.Name, kVehicleName);
    sPLine line;
    const int32_t built = junction ? BuildVehicleLine(junction, &line) : -1;
    double lineLength = sPLineLength(&line, nullptr);
    std::printf("Vehicle path through the roundabout, arm %d lane %d to arm %d lane %d: built %d, %.1f m\n",
                int(kFromArm), int(kFromLane), int(kToArm), int(kToLane), int(built), lineLength);
    const Junction *roundabout = junction;
    DwgExternalEntity *junctionEntity =
        junction ? PutIntoDrawing(drawing, junction, STRUCTID_DwgEntityOstraneJunction, &junction->HostData) : nullptr;
    if (junctionEntity) junction = nullptr;  // the drawing's from here on
    int32_t vehicleBuilt = -1, followed = -1;
    PathHeader *path = built == 1 ? NewMetrePath(drawing, vehicle, &vehicleBuilt) : nullptr;
    DwgExternalEntity *pathEntity = nullptr;
    LayerWalk walk, junctionWalk;
    if (path) {
      path->Graphics.PathAttributes.ReportFlags |= 0x200u;  // the followed line drawn with the path
      if (vehicleBuilt == 1) {
        // The vehicle starts on the line's first point, heading along it.
        const sPLineVertex *first = line.GetFirstVertex();
        const double heading =
            std::atan2(first->Next->Point.y - first->Point.y, first->Next->Point.x - first->Point.x);
        if (PlacePathStartAtPoint(path, &first->Point, heading) == 1) followed = FollowsPLine(path, 1, 0, 0, 0, &line);
      }
      pathEntity = PutIntoDrawing(drawing, path, STRUCTID_DwgEntityOstranePath, &path->HostData);
      double length = 0.0, steering = 0.0;
      int32_t steps = 0;
      for (auto *s = static_cast<PathSection *>(path->Sections.Head); s; s = NextRecord(s)) {
        length += s->TotalLengthInDU;
        steps += s->TotalSteps;
      }
      for (auto *p = static_cast<PathPoint *>(path->Points.Head); p; p = NextRecord(p))
        steering = std::max(steering, std::fabs(p->PhysicalSteeringAngle));
      std::printf("%s following it: %d, path length %.1f m, %d steps, largest steering angle %.1f degrees\n",
                  Utf16ToUtf8(kVehicleName).c_str(), int(followed), length, int(steps), steering * 180.0 / std::numbers::pi);
      // Where the vehicle's body runs over a kerb or a splitter island: a warning on the path at each
      // place its outline crosses an edge of the carriageway.
      if (followed == 1 && roundabout) {
        const int32_t marked = MarkJunctionCarriagewayCrossings(path, roundabout);
        std::printf("Swept envelope leaves the carriageway: %d warnings", int(marked));
        for (auto *w = static_cast<WarningSymbol *>(path->HostData.WarningSymbols.Head); w; w = NextRecord(w))
          if (w->Type == 0 && w->TestID == kCorridorCrossingTest)
            std::printf(" (%.1f, %.1f)", w->Location.x, w->Location.y);
        std::printf("\n");
      }
      if (pathEntity) {
        MakeLayersAndMeasureEnvelope(pathEntity, &walk);
      } else {
        DropPath(&path);
      }
    }
    if (walk.measured)
      std::printf("Swept envelope: (%.1f, %.1f) to (%.1f, %.1f)\n", walk.minX, walk.minY, walk.maxX, walk.maxY);
    const bool junctionWalked = junctionEntity && MakeLayersAndMeasure(junctionEntity, &junctionWalk);
    int32_t written = -1;
    if (drawing && junctionWalked && pathEntity) {
      drawing->DXFFormat = 2;
      written = WriteDXF(drawing, Utf8ToUtf16(argv[1]).c_str());
    }
    std::printf("DXF (format 2) %s written: %d\n", argv[1], int(written));
    line.Drop();
    result = built == 1 && followed == 1 && walk.measured && written == 1 ? 0 : 1;
    if (junction) DropJunction(&junction);
    DropDwgDrawing(&drawing);
  }
  ShutDownHost();
  return result;
}
