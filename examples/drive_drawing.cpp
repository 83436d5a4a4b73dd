/*
** A driven path in a drawing of the host stand-in, for the 3D animation of examples/drive.scr: the engine
** starts as the object enabler starts it, a tractor with semitrailer from the test-vehicle factory follows
** the sample polyline (x, y and bulge in metres, one vertex a line) in a metre drawing, the path goes into
** the drawing as a path entity through the entity save service, and the drawing is saved as the
** stand-in's binary drawing file. Prints the path's length and steps, and for every unit at the path's end
** its location, its angle (radians; a unit's angle points from its datum towards its rear) and the
** stretch of its body along it (metres from the datum), so that a reader of the animation's drawing can
** check where the bodies stand.
**
** Usage: drive_drawing <polyline file> <drawing file>
*/
#include "SamplePolyline.h"
#include "TextFile.h"

#include "HOST/VRX/OE_Classes.h"
#include "HOST/VRX/OE_Main.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_RECORDS.h"
#include "db/DB_SHAPEGRP.h"
#include "db/DB_SHAPES.h"
#include "inc/StructIDs.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_nfollow.h"
#include "platform/host/FileCheck.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/win/WinString.h"
#include "tests/fixtures/test_vehicles/TestVehicles.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// The path's driven length (drawing units) and steps.
void Measure(PathHeader *path, double *length, int32_t *steps) {
  *length = 0.0;
  *steps = 0;
  for (auto *s = static_cast<PathSection *>(path->Sections.Head); s; s = NextRecord(s)) {
    *length += s->TotalLengthInDU;
    *steps += s->TotalSteps;
  }
}

// The path's units where it ends.
void PrintEnd(PathHeader *path) {
  auto *last = static_cast<PathPoint *>(path->Points.Tail);
  SpineVehicle *v = path->SpineVehicle;
  if (!last || !v) return;
  for (int32_t u = 0; u < v->NumberOfSpines; ++u) {
    const UnitLocation &at = PathPointUnits(last)[u];
    const SpineUnit &unit = SpineVehicleUnits(v)[u];
    std::printf("Unit %d at the end: (%.6f, %.6f), angle %.6f, body %.3f to %.3f m\n", int(u + 1), at.Point.x,
                at.Point.y, at.Angle, unit.BodyMinX, unit.BodyMaxX);
  }
}

// Side elevations for the vehicle's units, so that their 3D bodies have a height: beside every plan body
// group (-2) an elevation group (-4) with a rectangle as long as the body and height high.
void AddSideElevations(TestVehicle &vehicle, int32_t height, int32_t lift) {
  const int32_t vehicleType = vehicle.RowOf<Vehicle>(vehicle.vehicle)->General.TypeID;
  for (int32_t unitId : vehicle.units) {
    ObjectMapEntry *unit = vehicle.Entry(unitId);
    std::vector<ObjectMapEntry *> bodies;
    for (ObjectMapEntry *g = GetNextOrderedChild(vehicle.library, unit, 0, STRUCTID_ShapeGroup, nullptr); g;
         g = GetNextOrderedChild(vehicle.library, unit, 0, STRUCTID_ShapeGroup, g))
      if (static_cast<ShapeGroup *>(g->Object)->General.TypeID == -2) bodies.push_back(g);
    for (ObjectMapEntry *body : bodies) {
      ObjectMapEntry *plan = GetNextOrderedChild(vehicle.library, body, 0, STRUCTID_Shape, nullptr);
      if (!plan) continue;
      ObjectMapEntry *side = AddObjectToObjectMap(vehicle.library, unit, OBJECT_MAP_LAST_CHILD,
                                                  GetDefaultShapeGroup(vehicle.library, -4));
      side->FromOMID = body->FromOMID;
      side->DistanceX = body->DistanceX;
      Shape *rectangle = GetDefaultShape(vehicle.library, vehicleType, -4,
                                         static_cast<Unit *>(unit->Object)->General.TypeID);
      rectangle->General.TypeID = static_cast<Shape *>(plan->Object)->General.TypeID;
      rectangle->Dim1 = static_cast<Shape *>(plan->Object)->Dim1;
      rectangle->Dim2 = height;
      ObjectMapEntry *shape = AddObjectToObjectMap(vehicle.library, side, OBJECT_MAP_LAST_CHILD, rectangle);
      shape->FromOMID = side->General.ID;
      shape->DistanceY = lift;
    }
  }
}

// The tractor with semitrailer along the polyline in a new metre drawing, saved as file. True when every
// step worked.
bool DriveIntoDrawing(const std::vector<SampleVertex> &vertices, const std::u16string &file) {
  auto database = std::make_unique<VdDbDatabase>(true);
  vdbSetWorkingDatabase(database.get());
  TestVehicle vehicle = MakeTractorSemitrailer();
  if (Vehicle *row = vehicle.RowOf<Vehicle>(vehicle.vehicle))
    CopyTosChar(SCHAR_TAG, &row->General.Name, u"tractor with semitrailer");
  AddSideElevations(vehicle, 3000000, 1500000);
  PathHeader *path = nullptr;
  bool ok = CreatePath(0, 1, 1.0, 0, database.get(), &path) == 1 && path;
  if (ok) {
    if (DrawingSettings *settings = path->HostData.Settings) settings->DrawingUnits = FindUnitFromAbreviation(1, u"M");
    path->HostData.DrawingUnits = FindUnitFromAbreviation(1, u"M");
    ok = SetPathVehicle(path, vehicle.library, vehicle.vehicle) == 1;
  }
  int32_t followed = -1;
  if (ok) {
    sPLine line;
    for (const SampleVertex &v : vertices) line.Add(v.x, v.y, 0.0, v.bulge, 0, nullptr);
    followed = FollowsPLine(path, 1, 0, 0, 0, &line);
    line.Drop();
  }
  double length = 0.0;
  int32_t steps = 0;
  if (path) Measure(path, &length, &steps);
  std::printf("Tractor with semitrailer along the sample polyline: followed %d, path length %.3f m, steps %d\n",
              int(followed), length, int(steps));
  if (ok && followed == 1) PrintEnd(path);
  // In the drawing, the drawing owns the path; otherwise it is still the program's.
  const bool placed = ok && followed == 1 && SaveMelbrinCadEntityToDrawing(path) == 1;
  if (!placed) DropPath(&path);
  const bool saved = placed && database->saveAs(file.c_str()) == Vd_eOk;
  std::printf("Path saved as a path entity in %s: %s\n", Utf16ToUtf8(file).c_str(), saved ? "yes" : "no");
  database.reset();
  vdbSetWorkingDatabase(nullptr);
  return saved;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <polyline file> <drawing file>\n", argv[0]);
    return 2;
  }
  if (!CheckOutputFile(argv[2])) return 1;
  std::string text;
  if (!ReadTextFile(argv[1], &text)) {
    std::fprintf(stderr, "%s: cannot be read%s\n", argv[1], UnreadableReason(argv[1]).c_str());
    return 1;
  }
  std::vector<SampleVertex> vertices;
  if (!ParseSamplePolyline(text, &vertices)) {
    std::fprintf(stderr, "%s: not a polyline of x, y and bulge lines\n", argv[1]);
    return 1;
  }
  if (!StartEngine()) {
    std::fprintf(stderr, "the engine did not start\n");
    return 1;
  }
  RegisterCustomEntityClasses();
  const bool saved = DriveIntoDrawing(vertices, Utf8ToUtf16(argv[2]));
  UnregisterCustomEntityClasses();
  ShutDownHost();
  return saved ? 0 : 1;
}
