/*
** A drawing's junction standards pool: the engine starts as the object enabler starts it, a standards
** file "Demo Standards" gets a group "Roundabouts" holding a new default roundabout standard, and the
** standard is copied into the pool of a new drawing (which is never saved). The engine announces the
** copy on the host text channel; asking for the same standard again finds the copy already in the pool.
** Prints the pool's standards, their source and whether the copy's checksum equals the original's.
** Then a roundabout is made from the pool's copy, two lines crossing at its centre are cut into four arm
** alignments, four arms are added on them, and the roundabout's name and each arm's name, number and
** blend point are printed (drawing units: metres), then its surface levels at the centre and 20 m east for a
** centre level of 100 m and an overall fall of 2 % to the east; last the roundabout is turned a quarter about its
** centre and each arm's intersect angle is printed before and after. First of all the junction module's
** details are printed as its slot gives them. Last the roundabout's record is written in binary and in
** JSON, each read back into a new roundabout and written again ("junction round trip: identical").
** Given a folder, a roundabout of the same design and arms (without a standard) then goes into a drawing
** of the host stand-in as a junction entity through the entity save service, the drawing is saved as
** the stand-in's binary drawing file and as DXF (Junction.vdwg and Junction.dxf in the folder), and each
** file is opened again and its junction's name and arm count printed.
**
** Usage: junction_pool [FOLDER]
*/
#include "HOST/VRX/OE_Classes.h"
#include "HOST/VRX/OE_Main.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_LIST.h"
#include "db/DB_FileReadJson.h"
#include "db/DB_FileReadJunctions.h"
#include "dwg/DWG_DWGENTS.h"
#include "inc/LIB_JTN.h"
#include "jtn/JTN_Elevations.h"
#include "jtn/JTN_MAIN.h"
#include "platform/host/FileCheck.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/win/WinString.h"

#include <cstdio>
#include <memory>
#include <string>
#include <numbers>
#include <vector>

namespace {

// Both parts of a line through the centre, each running inwards, become arms; the blend point is
// picked 100 m out along the part. False when anything is refused.
bool AddArmsAlong(Junction *junction, const sPoint &from, const sPoint &to) {
  sPLine picked;
  picked.Add(&from, 0.0, 0, 0, nullptr);
  picked.Add(&to, 0.0, 0, 0, nullptr);
  DwgEntityPLine *parts[2] = {NewUnlinkedPolylineRecord(), NewUnlinkedPolylineRecord()};
  int32_t count = 0;
  bool ok = parts[0] && parts[1];
  if (ok) JunctionProcessArmAlignment(junction, &picked, parts[0], parts[1], &count);
  ok = ok && count == 2;
  for (int i = 0; ok && i < count; ++i) {
    const sPoint start = parts[i]->PLine.GetFirstVertex()->Point;
    const double length = Distance2D(&start, &junction->Location);
    const sPoint pick{junction->Location.x + (start.x - junction->Location.x) * 100.0 / length,
                      junction->Location.y + (start.y - junction->Location.y) * 100.0 / length, 0.0};
    JunctionArm *arm = nullptr;
    ok = CreateJunctionArm(junction, &arm, nullptr, nullptr) == 1 &&
         AddJunctionArm(junction, arm, 0, &pick, &parts[i]->PLine, 0) == 1;
    if (!ok) DeleteJunctionArm(&arm);
  }
  for (DwgEntityPLine *part : parts)
    if (part) DropDwgEntity(&part->Entity);
  picked.Drop();
  return ok;
}

// The standard's island: a 30 m centre island, a 2 m apron and one 5 m lane (micrometres).
void SetIslandDesign(JunctionStandard *standard) {
  standard->Roundabout.Island.CentreIslandDiameter = {DSV_Default, 0, 0, 30000000};
  standard->Roundabout.Island.ApronWidth = {DSV_Default, 0, 0, 2000000};
  standard->Roundabout.Island.CirculatoryLanes = {DSV_Default, 0, 0, 1};
  standard->Roundabout.Island.CirculatoryLaneWidth[0] = {DSV_Default, 0, 0, 5000000};
}

// Each arm's intersect point where its straight radial alignment meets the inscribed circle, and its
// intersect angle, as the recalculation sets them; then the roundabout turned a quarter anticlockwise
// about its centre, each arm's intersect angle printed before and after (degrees).
bool RotateQuarter(Junction *junction, double icr) {
  std::vector<double> before;
  const sPoint c = junction->Location;
  for (auto *arm = static_cast<JunctionArm *>(junction->JunctionArms.Head); arm; arm = NextRecord(arm)) {
    const double d = Distance2D(&arm->BlendPoint, &c);
    if (d <= 0.0) return false;
    arm->IntersectPoint = sPoint{c.x + (arm->BlendPoint.x - c.x) * icr / d, c.y + (arm->BlendPoint.y - c.y) * icr / d, c.z};
    arm->IntersectAngle = CalcArmIntersectAngle(junction, arm);
    before.push_back(arm->IntersectAngle);
  }
  const sPoint centre = junction->Location;
  if (RotateJunction(junction, &centre, std::numbers::pi / 2) != 1) return false;
  std::printf("Rotated by 90 degrees about its centre:\n");
  size_t i = 0;
  for (auto *arm = static_cast<JunctionArm *>(junction->JunctionArms.Head); arm; arm = NextRecord(arm), ++i)
    std::printf("  %s: intersect angle %.3f -> %.3f\n", Utf16ToUtf8(sCharPtr(arm->Name)).c_str(),
                before[i] * 180.0 / std::numbers::pi, arm->IntersectAngle * 180.0 / std::numbers::pi);
  return true;
}

// The junction module's details, read through its slot as a host module reads them.
void PrintJunctionModule() {
  using Details = int32_t (*)(char16_t *, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *, char16_t *,
                              char16_t *, char16_t *, char16_t *);
  auto details = gGlobals ? reinterpret_cast<Details>(GVSlot(gGlobals, SLOT_GetJTNDetails)) : nullptr;
  if (!details) return;
  char16_t name[8], source[8], date[16], time[16], path[512];
  int32_t major = 0, minor = 0, build = 0, release = 0, size = 0, reserved = 0;
  details(name, &major, &minor, &build, &release, &size, &reserved, source, date, time, path);
  std::printf("Module %s %d.%d.%d, release %d, system size %d, built %s %s\n", Utf16ToUtf8(name).c_str(), int(major),
              int(minor), int(build), int(release), int(size), Utf16ToUtf8(date).c_str(), Utf16ToUtf8(time).c_str());
}

// The junction's record as the binary form's bytes (json 0) or as JSON text in that unit system.
std::string RecordOf(Junction *junction, uint32_t json) {
  std::string bytes;
  WriteStreamDetails stream;
  auto flush = [](WriteStreamDetails *s, uint32_t length) {
    static_cast<std::string *>(s->HostFilerContext)->append(reinterpret_cast<const char *>(s->BufferStart), length);
    return int32_t(1);
  };
  InitWriteStreamToBuffer(&stream, kStreamBufferSize, 1, flush);
  stream.HostFilerContext = &bytes;
  if (json) InitWriteStreamToJson(&stream, json);
  const int32_t status = WriteJunctionDetailsToStream(&stream, u"Junction", junction);
  if (json) bytes = stream.JsonRoot.ToJson("\t", "\n");
  FreeWriteStreamToBuffer(&stream);
  return status == 1 ? bytes : std::string();
}

// A stream over bytes handed out as one window.
int32_t RefillOnce(ReadStreamDetails *stream) {
  auto *bytes = static_cast<std::string *>(stream->HostFilerContext);
  if (bytes->empty() || stream->WindowStart) {
    stream->WindowStart = stream->ReadPosition = stream->WindowEnd = nullptr;
    return stream->Status = -1;
  }
  stream->WindowStart = reinterpret_cast<uint8_t *>(bytes->data());
  stream->WindowEnd = stream->WindowStart + bytes->size();
  return 1;
}

// The roundabout's record written in binary and in JSON, each read into a new roundabout of the same
// drawing and written again; true when both writes match.
bool JunctionRoundTrip(DrawingSettings *settings, Junction *junction) {
  bool same = true;
  for (uint32_t json : {0u, uint32_t(STREAMUNITS_MetricKmh)}) {
    std::string written = RecordOf(junction, json);
    ReadStreamDetails stream;
    stream.Status = 1;
    if (json) {
      std::string error;
      stream.JsonRoot = kpn::Dom::FromJson(written.c_str(), &error);
      const uint8_t header[120] = {0xEF, 0xBB, 0xBF};
      SelectReadStreamFormat(&stream, header, "", nullptr);
      stream.JsonUnitSystem = json;
    } else {
      stream.Refill = RefillOnce;
      stream.HostFilerContext = &written;
    }
    Junction *back = nullptr;
    CreateJunction(0, settings->DwgDatabase, &back, JUNCTION_Roundabout, nullptr);
    same = same && back && !written.empty() && ReadJunctionDetailsFromStream(&stream, u"Junction", back) == 1 &&
           RecordOf(back, json) == written;
    DropJunction(&back);
  }
  std::printf("junction round trip: %s\n", same ? "identical" : "DIFFERENT");
  return same;
}

// The junction of one opened drawing file: its name and arm count; false unless there is exactly one.
bool PrintOpenedJunction(const std::u16string &path, bool dxf) {
  auto opened = std::make_unique<VdDbDatabase>(false);
  vdbSetWorkingDatabase(opened.get());
  int found = 0;
  if ((dxf ? opened->dxfIn(path.c_str()) : opened->readDwgFile(path.c_str())) == Vd_eOk) {
    VdDbBlockTableRecord *model = nullptr;
    std::vector<VdDbObjectId> entities;
    if (vdbOpenObject(model, opened->modelSpaceId(), VdOpenMode::kForRead) == Vd_eOk) {
      entities = model->entities();
      model->close();
    }
    for (const VdDbObjectId &id : entities) {
      ostrJunction *entity = nullptr;
      if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) continue;
      if (Junction *junction = entity->GetJunction(); junction && ++found == 1)
        std::printf("%s opened again: junction %s, %d arms\n", Utf16ToUtf8(path).c_str(),
                    Utf16ToUtf8(sCharPtr(junction->HostData.Title)).c_str(), int(CountJunctionArmList(junction)));
      entity->close();
    }
  }
  vdbSetWorkingDatabase(nullptr);
  return found == 1;
}

// A roundabout of the design's cross-section and circles with the same four arms, put into a new drawing
// of the host stand-in as a junction entity (the drawing owns it from then on); the drawing is saved in
// both forms into folder and each file opened again.
bool SaveInHostDrawing(const JunctionRoundabout *design, const std::u16string &folder) {
  auto database = std::make_unique<VdDbDatabase>(true);
  vdbSetWorkingDatabase(database.get());
  Junction *junction = nullptr;
  CreateJunction(0, database.get(), &junction, JUNCTION_Roundabout, nullptr);
  bool ok = junction != nullptr;
  if (ok) {
    auto *r = static_cast<JunctionRoundabout *>(junction);
    r->HostData.DBUnitToDwgDistanceFactor = design->HostData.DBUnitToDwgDistanceFactor;
    r->CentreIslandDiameter = design->CentreIslandDiameter;
    r->ApronWidth = design->ApronWidth;
    r->InsideLaneOffset = design->InsideLaneOffset;
    r->CurbOffset = design->CurbOffset;
    r->CirculatoryLanes = design->CirculatoryLanes;
    std::copy(std::begin(design->CirculatoryLaneWidths), std::end(design->CirculatoryLaneWidths),
              std::begin(r->CirculatoryLaneWidths));
    r->InnerRadius = design->InnerRadius;
    r->OuterRadius = design->OuterRadius;
    ok = AddArmsAlong(junction, {-200.0, 0.0, 0.0}, {200.0, 0.0, 0.0}) &&
         AddArmsAlong(junction, {0.0, -200.0, 0.0}, {0.0, 200.0, 0.0}) && SaveMelbrinCadEntityToDrawing(junction) == 1 &&
         IsMelbrinCadEntityErased(junction, 0) == 0;
    // Not placed in the drawing: still the program's to free.
    if (!ok) DropJunction(&junction);
  }
  const std::u16string dwg = folder + u"/Junction.vdwg", dxf = folder + u"/Junction.dxf";
  const bool saved = ok && database->saveAs(dwg.c_str()) == Vd_eOk && database->dxfOut(dxf.c_str()) == Vd_eOk;
  std::printf("roundabout saved as a junction entity in %s and %s: %s\n", Utf16ToUtf8(dwg).c_str(),
              Utf16ToUtf8(dxf).c_str(), saved ? "yes" : "no");
  bool opened = saved && PrintOpenedJunction(dwg, false);
  opened = saved && PrintOpenedJunction(dxf, true) && opened;
  vdbSetWorkingDatabase(nullptr);
  return opened;
}

// The roundel's surface levels, in metres, with the centre at 100 m and an overall fall of 2 % to the
// east: at the centre and 20 m east of it.
void PrintSurfaceLevels(JunctionRoundabout *r) {
  const double m = MelbrinCadEntity::_1m(r);
  JunctionSurfaceConstruction &s = r->SurfaceConstruction;
  s.Flags |= SURFACE_ElevationsUsed | SURFACE_OverallCrossfall;
  s.ElevationAtCenter = 100.0 * m;
  s.Crossfall = 0.02;
  s.CrossfallDirection = 0.0;
  const sPoint east{r->Location.x + 20.0 * m, r->Location.y, r->Location.z};
  std::printf("Surface levels with a 2 %% fall to the east: centre %.3f, 20 m east %.3f\n",
              CalcElevationOnRoundelPoint(r, &r->Location, 0) / m, CalcElevationOnRoundelPoint(r, &east, 0) / m);
}

// A roundabout of the standard at the origin. Its inner and outer circles, which the recalculation
// sets, are given here: the inscribed circle and six times it.
bool AddRoundabout(DrawingSettings *settings, JunctionStandard *standard, const std::u16string &folder) {
  Junction *junction = nullptr;
  CreateJunction(0, settings->DwgDatabase, &junction, JUNCTION_Roundabout, standard);
  if (!junction) return false;
  const double icr = static_cast<JunctionRoundabout *>(junction)->InscribedCircleRadius();
  junction->InnerRadius = icr;
  junction->OuterRadius = 6.0 * icr;
  const bool ok = AddArmsAlong(junction, {-200.0, 0.0, 0.0}, {200.0, 0.0, 0.0}) &&
                  AddArmsAlong(junction, {0.0, -200.0, 0.0}, {0.0, 200.0, 0.0});
  std::printf("Junction: %s, inscribed radius %.3f, arms %d\n", Utf16ToUtf8(sCharPtr(junction->HostData.Title)).c_str(),
              icr, int(CountJunctionArmList(junction)));
  for (auto *arm = static_cast<JunctionArm *>(junction->JunctionArms.Head); arm; arm = NextRecord(arm))
    std::printf("  %s: number %d, blend point (%.3f, %.3f)\n", Utf16ToUtf8(sCharPtr(arm->Name)).c_str(),
                int(arm->ArmIndex), arm->BlendPoint.x, arm->BlendPoint.y);
  PrintSurfaceLevels(static_cast<JunctionRoundabout *>(junction));
  bool done = ok && RotateQuarter(junction, icr);
  if (done) done = JunctionRoundTrip(settings, junction);
  if (done && !folder.empty()) done = SaveInHostDrawing(static_cast<JunctionRoundabout *>(junction), folder);
  DropJunction(&junction);
  return done;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: junction_pool [FOLDER]\n");
    return 2;
  }
  const std::u16string folder = argc == 2 ? Utf8ToUtf16(argv[1]) : std::u16string();
  // The folder is checked and made before any work, so a name that cannot be used costs nothing.
  if (argc == 2 && !MakeOutputFolder(argv[1])) return 1;
  if (!StartEngine()) {
    std::fprintf(stderr, "the engine did not start\n");
    return 1;
  }
  // The host knows the custom classes once the object enabler is loaded.
  RegisterCustomEntityClasses();
  PrintJunctionModule();
  int result = 1;
  int key = 0;  // the drawing's identity
  DrawingSettings *settings = AllocateDrawingSettings(&key, 0);
  LibraryStandardFile *file = NewJunctionStandardFile(nullptr, u"Demo Standards");
  LibraryStandardGroup *group = NewJunctionStandardGroup(file, nullptr, u"Roundabouts");
  JunctionStandard *standard =
      group ? NewJunctionStandard(file, STRUCTID_JunctionStandard_Roundabout, &group->Head, settings, nullptr) : nullptr;
  if (settings && standard) {
    SetIslandDesign(standard);
    LibraryStandardFile *pool = JunctionStandardPoolOf(settings);
    JunctionStandard *copy = CopyJunctionStandardToPool(settings, pool, standard);
    JunctionStandard *again = CopyJunctionStandardToPool(settings, pool, standard);
    sChar *source = nullptr;
    GetRoundaboutStandardFullSource(standard, &source, u"|");
    std::printf("Standard: %s, source %s\n", Utf16ToUtf8(sCharPtr(standard->Head.Name)).c_str(),
                Utf16ToUtf8(sCharPtr(source)).c_str());
    std::printf("Pool standards: %d, copy found again: %s, checksum equal: %s\n",
                int(CountLListElements(&pool->Records)), again == copy ? "yes" : "no",
                JunctionStandardChecksum(copy) == JunctionStandardChecksum(standard) ? "yes" : "no");
    DropsChar(&source);
    result = copy && copy != standard && again == copy && AddRoundabout(settings, copy, folder) ? 0 : 1;
  }
  DropJunctionStandardFile(&file);
  ReleaseDrawingSettings(&settings);
  UnregisterCustomEntityClasses();
  ShutDownHost();
  return result;
}
