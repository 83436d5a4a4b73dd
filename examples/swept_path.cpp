/*
** The swept path of a tractor with semitrailer: the engine starts as the object enabler starts it, the
** vehicle is made from the library defaults (the test-vehicle factory's) and named, its path in a metre
** drawing follows a polyline read from a small text file (x, y and bulge in metres, one vertex a line),
** the path goes into a new engine drawing as an entity of the path kind, and the drawing is written as
** DXF (format 2). Prints the path's length, its steps, the plan box of its swept envelope and the file.
** Beside it a second path of the same vehicle is driven by a path script (a text file of drive lines,
** loaded into the drawing settings as the host loads a script file); the run's descriptions go to the
** host's command line (standard output here), and the path goes into the drawing too. Then a factory
** tram runs on a sample track (its bogies on the track, GuidedPointList) and a bus follows the sample
** polyline moved aside by a chain of drive-to-point targets 25 m apart (FollowPointList with an
** editable path, mode 1); each path is placed on its line first, goes into the drawing, and its section
** count is printed.
**
** Usage: swept_path <polyline file> <script file> <corridor file> <DXF file>
**        swept_path --template <template DXF file>
**
** The polyline file is needed: without it nothing is made. The script and the corridor file are not: one
** that cannot be read (or drives nothing) leaves its path out, the rest is still written, and the last
** line names what was left out ("Left out of the drawing: ..."). Text files may start with a UTF-8
** byte-order mark. Exit code 0 when everything was made and written, 1 otherwise, 2 for a wrong call.
**
** With --template the default turning template of the tractor with semitrailer (turns of 30 to 180
** degrees to the right round a common centre, with the swept envelope, wheel paths, radii, kerb line,
** design circles and notes) is drawn into a block "Template" of a new metre drawing, framed by its title
** block, inserted into the drawing's model space and written as DXF (format 2); the program prints the
** template's result, the entities of its block and its notes.
**
** A car is driven along a lane of a curved two-lane corridor read from a small text file (arcs of
** feature lines by code index): a start pick places the path on the lane's vehicle line, an end pick
** drives it there (two DriveCorridorPath calls); the program prints the lane and the path's length.
**
** Beside them (west of the swept path's start) a straight parking row of 48 m with bays on both sides,
** laid out to the built-in parking standard, goes into the drawing as an entity of the parking-row kind;
** the program prints its bays.
**
** The swept path is then checked in 3D against a ground surface as a host gives one (the sample hump's
** ground functions in the engine's four surface slots, the path's surface reference set), the units'
** bodies built from their library shapes (the vehicle's units are given side elevations first): the engine
** prints the check's message, and the path's clearance report (the contour bands along its ground
** lines and the cross sections where the body grounds) goes into the drawing with it.
**
** The path's report is the drawing's default report with the steering graph added below the path and
** sight lines from the driver's eye along it (ShowPathSubReports): a further sub-report is one more row
** there. The path's layers follow layering convention 1 (base name, report number, element word and
** direction word: "OST01R01BodiesFwd"), made in the drawing before it is written as the object enabler
** makes a path's report layers in the host; the path line, the followed line, lies on the path's own
** layer ("OST01").
*/
#include "SampleHump.h"
#include "SampleLayerWalk.h"
#include "SamplePolyline.h"
#include "TextFile.h"

#include "HOST/VRX/OE_Main.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_UNITS.h"
#include "drv/DRV_3DBody.h"
#include "drv/DRV_3DCHECK.h"
#include "drv/DRV_CorridorDrive.h"
#include "drv/DRV_DWGCODE.h"
#include "drv/DRV_Follow.h"
#include "drv/DRV_Guided.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_Script.h"
#include "drv/DRV_Template.h"
#include "drv/DRV_TemplateTitle.h"
#include "drv/DRV_nfollow.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_DXFOUT.h"
#include "dwg/DWG_EXPLODE.h"
#include "dwg/DWG_MAIN.h"
#include "dwg/DWG_pline.h"
#include "inc/CorridorData.h"
#include "inc/GlobalVariables.h"
#include "inc/StructIDs.h"
#include "platform/win/WinString.h"
#include "prk/PRK_LAYOUT.h"
#include "prk/PRK_MEMORY.h"
#include "prk/PRK_STANDARDS.h"
#include "tests/fixtures/test_vehicles/TestVehicles.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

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

// The path line, the line the path follows, drawn with its number labels (report flag 0x200; the
// drawing's default draws the labels alone).
void ShowPathLine(PathHeader *path) { path->Graphics.PathAttributes.ReportFlags |= 0x200u; }

// The vehicle's name in its library row, so that its labels and layer names carry it.
constexpr char16_t kVehicleName[] = u"tractor with semitrailer";
// Each element of a path on a layer of its own: base name, report number, element and direction.
constexpr int32_t kLayerPerElement = 1;

// The script path starts here, heading north (radians), clear of the swept path's envelope.
constexpr sPoint kScriptStart{75.0, 0.0, 0.0};
constexpr double kScriptBearing = 1.5707963267948966;
// A stored script line holds up to 99 characters.
constexpr size_t kScriptLineChars = 99;

// The script text's lines into the settings, as the host loads a script file (a carriage return before
// a line feed is dropped, a longer line is cut). False when a line cannot be stored.
bool LoadScript(const std::string &text, DrawingSettings *settings) {
  DropScriptCommands(settings);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::u16string wide = Utf8ToUtf16(line).substr(0, kScriptLineChars);
    auto *record = static_cast<ScriptCommandDetails *>(
        ALLOCATE_RECORD(STRUCTID_ScriptCommandDetails, int32_t(sizeof(ScriptCommandDetails))));
    if (!record) return false;
    std::copy(wide.begin(), wide.end(), record->Command);
    record->Command[wide.size()] = 0;
    AddToLList(record, &settings->ScriptCommands);
  }
  return true;
}

// The script run on path: 1 when every line ran (a drive-only script never stops for a prompt).
int32_t RunScript(PathHeader *path, DrawingSettings *settings) {
  if (StartScriptCommand(settings) != 1) return -1;
  int32_t state = 0, code = 0;
  return NextScriptCommand(settings, &path, nullptr, &state, &code);
}

// The path's driven length (drawing units) and steps.
void Measure(PathHeader *path, double *length, int32_t *steps) {
  *length = 0.0;
  *steps = 0;
  for (auto *s = static_cast<PathSection *>(path->Sections.Head); s; s = NextRecord(s)) {
    *length += s->TotalLengthInDU;
    *steps += s->TotalSteps;
  }
}

// The parking row beside the swept path, west of its start: a straight kerb of 48 m (metres) with bays on
// both sides, laid out to the built-in parking standard copied into the drawing's pool. Layering
// convention 3 puts the bays and their fittings on "Bays" and the row's construction lines on
// "BayConstruction".
constexpr sPoint kRowStart{-72.0, 0.0, 0.0};
constexpr double kRowLength = 48.0;
constexpr uint16_t kRowLayering = 3;
// Stored lengths are micrometres: a metre drawing has the factor 1e-6.
constexpr double kMetreFactor = 1e-6;

// A laid-out row in the drawing, or null when it cannot be made.
ParkingRowDetails *NewParkingRow(DwgEntityDrawing *drawing) {
  DrawingSettings *settings = AllocateDrawingSettings(drawing, 0);
  ParkingLayoutStandard *standard =
      settings ? NewParkingLayoutStandard(settings->ParkingStandardPool, nullptr, settings, nullptr) : nullptr;
  ReleaseDrawingSettings(&settings);
  ParkingRowDetails *row = nullptr;
  if (!standard || CreateParkingRow(0, drawing, &row) != 1 || !row) return nullptr;
  SetParkingRowStandardDefaults(row, standard);
  row->HostData.DBUnitToDwgDistanceFactor = kMetreFactor;
  row->HostData.LayeringConvention = kRowLayering;
  for (double along : {0.0, kRowLength}) {
    if (ParkingVertexDetails *v = CreateParkingVertexDetails(row)) {
      v->Point = sPoint{kRowStart.x + along, kRowStart.y, 0.0};
      v->IslandDataFlags = 0;
    }
  }
  if (RecalcParkingRow(row) != 1) DropParkingRow(&row);
  return row;
}

// A path of vehicle in the metre drawing, each element on a layer of its own; null when it cannot be made.
PathHeader *NewMetrePath(DwgEntityDrawing *drawing, TestVehicle &vehicle, int32_t *built) {
  PathHeader *path = nullptr;
  if (CreatePath(0, 0, 1.0, 0, drawing, &path) != 1 || !path) {
    DropPath(&path);
    return nullptr;
  }
  if (DrawingSettings *settings = path->HostData.Settings) {
    settings->DrawingUnits = FindUnitFromAbreviation(1, u"M");
    settings->LayeringConvention = kLayerPerElement;
  }
  path->HostData.DrawingUnits = FindUnitFromAbreviation(1, u"M");
  path->HostData.LayeringConvention = uint16_t(kLayerPerElement);
  *built = SetPathVehicle(path, vehicle.library, vehicle.vehicle);
  return path;
}

// The side elevations of the check's vehicle, in the library as a user gives them: each unit's
// "Elevation" group replaced by the library's default shape (ReplaceShapes), which then becomes a closed
// side outline (metres along the unit from its datum, rearwards, and up from the unit's axle centre line,
// where side shapes count their heights from). The tractor: a cab over its front axle on a chassis at
// its axles' height; the semitrailer a low loader: its neck over the fifth wheel, a well deck 0.25 m
// below its axles' centre line (0.2 m above the ground) between the neck and the axles, the axles under
// the rear deck. The check builds each unit's 3D body from these and the units' plan "Body" shapes.
// False when the library refuses the shapes.
bool GiveSideElevations(TestVehicle &vehicle) {
  const std::vector<std::pair<double, double>> sides[] = {
      {{-1.4, 0.0}, {6.0, 0.0}, {6.0, 0.7}, {1.0, 0.7}, {1.0, 3.3}, {-1.4, 3.3}, {-1.4, 0.0}},
      {{-1.6, 0.7}, {2.4, 0.7}, {2.6, -0.25}, {6.6, -0.25}, {6.8, 0.5}, {12.0, 0.5}, {12.0, 1.15}, {6.8, 1.15},
       {6.6, 0.35}, {2.6, 0.35}, {2.4, 1.3}, {-1.6, 1.3}, {-1.6, 0.7}}};
  for (size_t u = 0; u < vehicle.units.size() && u < std::size(sides); ++u) {
    ObjectMapEntry *group = nullptr, *shape = nullptr;
    if (ReplaceShapes(vehicle.Entry(vehicle.vehicle), vehicle.Entry(vehicle.units[u]), &group, &shape, -4) != 1 ||
        !shape || MakeShapeALine(vehicle, shape->General.ID, sides[u]) != 1)
      return false;
  }
  return true;
}

// Checks path against the sample hump, given to the engine as a host gives its ground surface: the four
// surface services in the block and a surface reference on the path. The warning symbols' construction
// lines, which show the clearance report, are switched on first as a user does. The check's result.
int32_t CheckOverHump(PathHeader *path) {
  GVSlot(gGlobals, SLOT_GetGroundElevationAtPoint) = reinterpret_cast<void *>(&HumpElevationAtPoint);
  GVSlot(gGlobals, SLOT_GetGroundElevationsAtsPline) = reinterpret_cast<void *>(&HumpElevationsAtsPline);
  GVSlot(gGlobals, SLOT_GetElevationProfileFromSurface) = reinterpret_cast<void *>(&HumpProfile);
  GVSlot(gGlobals, SLOT_GetElevationProfilesFromSurface) = reinterpret_cast<void *>(&HumpProfiles);
  path->HostData.SurfaceCADObjectID.Valid = 1;
  path->HostData.SurfaceCADObjectID.Payload[0] = 1;
  path->Graphics.Flags |= 1u;
  path->Graphics.WarningSymbolAttributes.ReportFlags |= 1u;
  return CheckPathClearance(path, 0);
}

// path as an entity of the path kind in the drawing's world view; null when it cannot be made.
DwgExternalEntity *PutIntoDrawing(DwgEntityDrawing *drawing, PathHeader *path) {
  DwgExternalEntity *entity = NewDwgExternalEntity(&WorldViewPtr(drawing)->Entity, STRUCTID_DwgEntityOstranePath);
  if (entity) {
    entity->MelbrinCadEntity = path;
    path->HostData.WrappingEntity = entity;
  }
  return entity;
}

// The sample track of the tram, one vertex a line (x, y, bulge in metres): 40 m north from (110, 0), a
// quarter turn to the right of radius 30 m, 30 m east.
const SampleVertex kTramTrack[] = {{110.0, 0.0, 0.0}, {110.0, 40.0, -0.41421356237309503}, {140.0, 70.0, 0.0}, {170.0, 70.0, 0.0}};
// The bus follows the sample polyline moved this far east.
constexpr double kBusShift = 200.0;

// A picked line of the vertices moved by dx, as the host hands it to the driving modes.
LinkedList PickedLine(const SampleVertex *v, size_t n, double dx) {
  LinkedList list{};
  for (size_t i = 0; i < n; ++i) {
    auto *f = static_cast<FollowPts *>(ALLOCATE_RECORD(STRUCTID_FollowPts, int32_t(sizeof(FollowPts))));
    if (!f) break;
    f->Point = sPoint{v[i].x + dx, v[i].y, 0.0};
    f->Bulge = v[i].bulge;
    AddToLList(f, &list);
  }
  return list;
}

// A new path of vehicle placed at the start of line and driven along it by drive (GuidedPointList or
// FollowPointList); it goes into the drawing and its walk makes its layers. The drive's result (-1 when
// the path could not be made) and the path (null when not in the drawing).
PathHeader *DriveAlongLine(DwgEntityDrawing *drawing, TestVehicle &vehicle, const LinkedList &line,
                           int32_t (*drive)(PathHeader **, ObjectMapEntry *, FollowPts *, FollowPts *, const sPoint *),
                           int32_t *result, bool *walked) {
  int32_t built = -1;
  *result = -1;
  *walked = false;
  PathHeader *path = NewMetrePath(drawing, vehicle, &built);
  if (!path) return nullptr;
  auto *first = static_cast<FollowPts *>(line.Head), *last = static_cast<FollowPts *>(line.Tail);
  if (built == 1 && first && PlacePathOnPickedLine(path, first, 0, 0) == 1)
    *result = drive(&path, nullptr, first, last, nullptr);
  DwgExternalEntity *entity = PutIntoDrawing(drawing, path);
  if (!entity) {
    DropPath(&path);
    return nullptr;
  }
  LayerWalk walk;
  *walked = MakeLayersAndMeasureEnvelope(entity, &walk);
  return path;
}

// The corridor file into corridor: "lane w", "alignment x y r from to" and "code x y r from to" lines
// (arcs about (x, y) of radius r, degrees anticlockwise, chords of half a degree); "#" lines are
// comments. False for a line it cannot read or a feature line before the alignment.
DwgEntityPLine *CorridorArc(std::istringstream &in) {
  double x = 0, y = 0, r = 0, from = 0, to = 0;
  if (!(in >> x >> y >> r >> from >> to) || r <= 0 || from == to) return nullptr;
  DwgEntityPLine *line = corridor_memory::NewPolyline();
  const double pi = 3.14159265358979323846;
  const int32_t n = int32_t(std::ceil(std::fabs(to - from) / 0.5));
  for (int32_t i = 0; line && i <= n; ++i) {
    const double a = (from + (to - from) * i / n) * pi / 180.0;
    line->PLine.Add(x + r * std::cos(a), y + r * std::sin(a), 0.0, 0.0, 0, nullptr);
  }
  return line;
}
bool ReadCorridor(const std::string &text, cCorridorData *corridor) {
  std::istringstream lines(text);
  std::string line;
  cBaseLine *baseLine = nullptr;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "lane") {
      double w = 0;
      if (!(in >> w)) return false;
      corridor->LaneWidth(w);
    } else if (word == "alignment") {
      DwgEntityPLine *arc = CorridorArc(in);
      if (!arc) return false;
      baseLine = corridor->AddBaseLine(nullptr, arc, -1, 0.0, 0.0);
    } else {
      const int32_t code = std::atoi(word.c_str());
      DwgEntityPLine *arc = baseLine ? CorridorArc(in) : nullptr;
      if (!arc || !baseLine->AddFeatureLine(code, arc)) {
        corridor_memory::DropPolyline(arc);
        return false;
      }
    }
  }
  return baseLine != nullptr;
}

// Where the car is picked onto its lane and where it is to go: lane 1 of the corridor, from 10 degrees
// below the corridor's end of the arc round to 80 degrees below it, 1.75 m inside the off-side kerb.
const sPoint kCorridorStart{200.0 + 58.25 * 0.984807753012208, 60.0 - 58.25 * 0.17364817766693033, 0.0};
const sPoint kCorridorEnd{200.0 + 58.25 * 0.17364817766693033, 60.0 - 58.25 * 0.984807753012208, 0.0};

// The default turning template of the vehicle in a block "Template" of a new metre drawing, with its title
// block, inserted into model space and written as DXF (format 2) to file. 1 when every step succeeded.
bool WriteTurningTemplate(TestVehicle &vehicle, const char *file) {
  DwgEntityDrawing *drawing = NewDwgDrawing(1);
  DrawingSettings *settings = drawing ? AllocateDrawingSettings(drawing, 0) : nullptr;
  DwgEntityBlock *block = drawing ? NewDwgBlock(drawing) : nullptr;
  DwgEntityView *view = drawing ? WorldViewPtr(drawing) : nullptr;
  bool ok = settings && block && view;
  int32_t made = -1, titled = -1, written = -1;
  if (ok) {
    settings->DrawingUnits = FindUnitFromAbreviation(1, u"M");
    CopyTosChar(SCHAR_TAG, &block->BlockName, u"Template");
    TemplatePrinterOptions options{};
    int32_t counter = 0;
    if (GetDefaultTemplateOptions(&options, settings) == 1)
      made = CreateTemplateForVehicle(&options, view, block, vehicle.Entry(vehicle.vehicle), &counter, 0, 1, 0);
    titled = made == 1 ? CreateTemplateTitleBlock(view, block) : -1;
    const int32_t entities = CountLListElements(&block->Entities);
    std::printf("Turning template of the %s: result %d, title block %d, %d entities in block \"Template\"\n",
                Utf16ToUtf8(kVehicleName).c_str(), int(made), int(titled), int(entities));
    std::printf("Template notes:%s\n", Utf16ToUtf8(sCharPtr(view->PlotSettings.Notes)).c_str());
    if (DwgEntityBlockInsert *insert = NewDwgBlockInsert(&view->Entity)) {
      insert->Block = block;
      CopyTosChar(SCHAR_TAG, &insert->BlockName, u"Template");
      insert->ScaleX = insert->ScaleY = insert->ScaleZ = 1.0;
      drawing->DXFFormat = 2;
      written = WriteDXF(drawing, Utf8ToUtf16(file).c_str());
      if (written != 1) std::fprintf(stderr, "%s: cannot be written\n", file);
    }
    std::printf("DXF (format 2) %s written: %d\n", file, int(written));
  }
  ReleaseDrawingSettings(&settings);
  DropDwgDrawing(&drawing);
  return ok && made == 1 && titled == 1 && written == 1;
}

}  // namespace

// The turning template alone, in an engine started for it.
int TemplateOnly(const char *file) {
  if (!StartEngine()) {
    std::fprintf(stderr, "the engine did not start\n");
    return 1;
  }
  bool ok = false;
  {
    TestVehicle vehicle = MakeTractorSemitrailer();
    if (Vehicle *row = vehicle.RowOf<Vehicle>(vehicle.vehicle)) CopyTosChar(SCHAR_TAG, &row->General.Name, kVehicleName);
    ok = WriteTurningTemplate(vehicle, file);
  }
  ShutDownHost();
  return ok ? 0 : 1;
}

int main(int argc, char **argv) {
  if (argc == 3 && std::string(argv[1]) == "--template") return CheckOutputFile(argv[2]) ? TemplateOnly(argv[2]) : 1;
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <polyline file> <script file> <corridor file> <DXF file>\n"
                         "       %s --template <template DXF file>\n", argv[0], argv[0]);
    return 2;
  }
  if (!CheckOutputFile(argv[4])) return 1;
  std::string text;
  std::vector<SampleVertex> vertices;
  if (!ReadTextFile(argv[1], &text)) {
    std::fprintf(stderr, "%s: cannot be read%s\n", argv[1], UnreadableReason(argv[1]).c_str());
    return 1;
  }
  if (!ParseSamplePolyline(text, &vertices)) {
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
    if (Vehicle *row = vehicle.RowOf<Vehicle>(vehicle.vehicle)) CopyTosChar(SCHAR_TAG, &row->General.Name, kVehicleName);
    const bool shaped = GiveSideElevations(vehicle);
    DwgEntityDrawing *drawing = NewDwgDrawing(1);
    int32_t built = -1;
    PathHeader *path = drawing ? NewMetrePath(drawing, vehicle, &built) : nullptr;
    if (path) {
      ShowPathSubReports(path);
      ShowPathLine(path);
      sPLine line;
      for (const SampleVertex &v : vertices) line.Add(v.x, v.y, 0.0, v.bulge, 0, nullptr);
      const int32_t followed = built == 1 ? FollowsPLine(path, 1, 0, 0, 0, &line) : built;
      line.Drop();
      DwgExternalEntity *entity = PutIntoDrawing(drawing, path);
      double length = 0.0;
      int32_t steps = 0;
      Measure(path, &length, &steps);
      std::printf("Vehicle: %s, followed: %d\n", Utf16ToUtf8(kVehicleName).c_str(), int(followed));
      std::printf("Path length: %.3f m\n", length);
      std::printf("Steps: %d\n", int(steps));
      const int32_t checked = followed == 1 && shaped ? CheckOverHump(path) : -1;
      std::printf("Clearance check over the hump: result %d\n", int(checked));
      LayerWalk walk;
      const bool walked = entity && MakeLayersAndMeasureEnvelope(entity, &walk);
      if (walk.measured)
        std::printf("Envelope extents: (%.3f, %.3f) to (%.3f, %.3f)\n", walk.minX, walk.minY, walk.maxX, walk.maxY);
      else
        std::printf("Envelope extents: none drawn\n");
      if (!entity) DropPath(&path);

      // The scripted path beside it. A script that cannot be read, or drives nothing, leaves its path out.
      std::vector<const char *> leftOut;
      std::string scriptText;
      const bool scriptRead = ReadTextFile(argv[2], &scriptText);
      int32_t scriptBuilt = -1, ran = -1;
      PathHeader *scripted = scriptRead ? NewMetrePath(drawing, vehicle, &scriptBuilt) : nullptr;
      if (scripted && scriptBuilt == 1 && LoadScript(scriptText, scripted->HostData.Settings) &&
          PlacePathStartAtPoint(scripted, &kScriptStart, kScriptBearing) == 1)
        ran = RunScript(scripted, scripted->HostData.Settings);
      if (scripted) Measure(scripted, &length, &steps);
      if (scripted && ran != 1 && steps == 0) DropPath(&scripted);
      DwgExternalEntity *scriptEntity = scripted ? PutIntoDrawing(drawing, scripted) : nullptr;
      if (scripted && !scriptEntity) DropPath(&scripted);
      LayerWalk scriptWalk;
      const bool scriptWalked = !scripted || (scriptEntity && MakeLayersAndMeasureEnvelope(scriptEntity, &scriptWalk));
      if (!scriptRead)
        std::printf("Script %s: cannot be read%s\n", argv[2], UnreadableReason(argv[2]).c_str());
      else if (!scripted)
        std::printf("Script %s: run result %d, nothing driven\n", argv[2], int(ran));
      else
        std::printf("Script %s: run result %d, path length %.3f m, steps %d\n", argv[2], int(ran), length, int(steps));
      if (!scripted) leftOut.push_back("the scripted path");

      // The tram on its track and the bus following the moved sample polyline by targets.
      TestVehicle tram = MakeTram(), bus = MakeBus();
      if (Vehicle *row = tram.RowOf<Vehicle>(tram.vehicle)) CopyTosChar(SCHAR_TAG, &row->General.Name, u"factory tram");
      if (Vehicle *row = bus.RowOf<Vehicle>(bus.vehicle)) CopyTosChar(SCHAR_TAG, &row->General.Name, u"bus");
      LinkedList track = PickedLine(kTramTrack, std::size(kTramTrack), 0.0);
      int32_t guided = -1;
      bool tramWalked = false;
      PathHeader *tramPath = DriveAlongLine(drawing, tram, track, GuidedPointList, &guided, &tramWalked);
      ReleaseListMemory(track.Head, nullptr, __FILE__, __LINE__);
      if (tramPath)
        std::printf("Tram on the track: guided result %d, sections %d\n", int(guided), CountLListElements(&tramPath->Sections));
      gGlobals->CurrentSettings.FollowEditablePath = 1;
      gGlobals->CurrentSettings.FollowMode = 1;
      LinkedList busLine = PickedLine(vertices.data(), vertices.size(), kBusShift);
      int32_t busFollowed = -1;
      bool busWalked = false;
      PathHeader *busPath = DriveAlongLine(drawing, bus, busLine, FollowPointList, &busFollowed, &busWalked);
      ReleaseListMemory(busLine.Head, nullptr, __FILE__, __LINE__);
      if (busPath)
        std::printf("Bus following the line by targets: result %d, sections %d\n", int(busFollowed),
                    CountLListElements(&busPath->Sections));

      // The car on the corridor: a start pick, then an end pick.
      std::string corridorText;
      cCorridorData corridor;
      const bool corridorFile = ReadTextFile(argv[3], &corridorText);
      const bool corridorRead = corridorFile && ReadCorridor(corridorText, &corridor);
      TestVehicle car = MakeCar();
      if (Vehicle *row = car.RowOf<Vehicle>(car.vehicle)) CopyTosChar(SCHAR_TAG, &row->General.Name, u"car");
      int32_t carBuilt = -1, placed = -1, driven = -1;
      PathHeader *carPath = corridorRead ? NewMetrePath(drawing, car, &carBuilt) : nullptr;
      DwgExternalEntity *carEntity = nullptr;
      if (carPath) {
        sPoint start = kCorridorStart, end = kCorridorEnd;
        if (carBuilt == 1) placed = DriveCorridorPath(carPath, &corridor, 0, 0, &start, nullptr);
        if (placed == 1) driven = DriveCorridorPath(carPath, &corridor, 0, 0, &start, &end);
        carEntity = PutIntoDrawing(drawing, carPath);
        if (!carEntity) DropPath(&carPath);
      }
      LayerWalk carWalk;
      const bool carWalked = !carPath || (carEntity && MakeLayersAndMeasureEnvelope(carEntity, &carWalk));
      if (carPath) {
        Measure(carPath, &length, &steps);
        std::printf("Corridor %s: car in lane %d of %d, start %d, drive %d, path length %.3f m\n", argv[3],
                    int(corridor.StartLane.LaneNumber), int(corridor.StartLane.LaneCount), int(placed), int(driven),
                    length);
      } else {
        if (corridorFile)
          std::printf("Corridor %s: not a corridor of lane, alignment and feature lines\n", argv[3]);
        else
          std::printf("Corridor %s: cannot be read%s\n", argv[3], UnreadableReason(argv[3]).c_str());
        leftOut.push_back("the car on the corridor");
      }

      // The parking row beside it, an entity of the parking-row kind.
      ParkingRowDetails *row = NewParkingRow(drawing);
      DwgExternalEntity *rowEntity = nullptr;
      if (row) {
        rowEntity = NewDwgExternalEntity(&WorldViewPtr(drawing)->Entity, STRUCTID_DwgEntityOstraneParkingRow);
        if (rowEntity) {
          rowEntity->MelbrinCadEntity = row;
          row->HostData.WrappingEntity = rowEntity;
        } else {
          DropParkingRow(&row);
        }
      }
      LayerWalk rowWalk;
      const bool rowWalked = rowEntity && MakeLayersAndMeasure(rowEntity, &rowWalk);
      const int32_t bays = row ? CountLListElements(&row->Bays) : 0;
      std::printf("Parking bays: %d\n", int(bays));

      drawing->DXFFormat = 2;
      const bool allWalked = walked && scriptWalked && tramWalked && busWalked && carWalked && rowWalked;
      const int32_t written = allWalked ? WriteDXF(drawing, Utf8ToUtf16(argv[4]).c_str()) : -1;
      std::printf("DXF (format 2) %s written: %d\n", argv[4], int(written));
      if (allWalked && written != 1) std::fprintf(stderr, "%s: cannot be written\n", argv[4]);
      if (!leftOut.empty()) {
        std::string list;
        for (const char *part : leftOut) list += (list.empty() ? "" : ", ") + std::string(part);
        std::printf("Left out of the drawing: %s\n", list.c_str());
      }
      result = followed == 1 && checked == 1 && ran == 1 && guided == 1 && busFollowed == 1 && driven == 1 && written == 1 &&
                       walk.measured && bays > 0
                   ? 0
                   : 1;
    }
    DropDwgDrawing(&drawing);
  }
  ShutDownHost();
  return result;
}
