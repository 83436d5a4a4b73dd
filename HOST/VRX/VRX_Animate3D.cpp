/*
** Animated 3D paths (see VRX_Animate3D.h).
*/
#include "HOST/VRX/VRX_Animate3D.h"

#include "HOST/COMMON/HOST_BlockTransforms.h"
#include "HOST/COMMON/HOST_Blocks.h"
#include "HOST/COMMON/HostEngineExports.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_3DBody.h"
#include "HOST/VRX/VRX_AnimateStubs.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_styles.h"
#include "db/DB_HostInterface.h"
#include "general/GEN_COLOUR.h"
#include "general/GEN_POINTS.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdDb3dEntities.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

// A bit of AnimationFlags that overrides hideDriversUnit while it is set.
// _impDrawOrMove3dAnimatedPath clears it at the end of a build, so the next call that still asks
// for hiding differs from the remembered state and builds again without the unit.
constexpr int32_t kDriverUnitShown = 128;
constexpr int32_t kChassisSubReport = STRUCTID_SubReport_Chassis;
// Pure green, used for the wheels when the animation has no chassis sub-report to take a colour
// from.
constexpr int32_t kDefaultWheelColour = 0x00FF00;
// Wheel types whose wheels turn with the steering, and the axle flag of self-steering wheels.
constexpr int32_t kSteeredAxleTypes[] = {-21, -22, -26, -30, -31};
// Bits of SpineAxle::Flags, tested separately in MoveInsertedObject, so one axle may carry both.
constexpr uint32_t kSelfSteering = 1, kLifted = 4;

const char *const kSource = __FILE__;

// Distance in x and y alone; heights do not count, so a wheel's roll on a slope is taken from its
// plan movement.
double Plan(const sPoint &a, const sPoint &b) { return std::hypot(b.x - a.x, b.y - a.y); }
double Bearing(const sPoint &a, const sPoint &b) { return std::atan2(b.y - a.y, b.x - a.x); }

DrawingSettings *SettingsOf(PathHeader *path) { return path ? path->HostData.Settings : nullptr; }

// Falls back to the host's working database when the settings give none. The result can still be
// null, and the callers that build something test for that.
VdDbDatabase *DatabaseOf(PathHeader *path) {
  VdDbDatabase *database = SettingsCurrentDatabase(SettingsOf(path));
  return database ? database : vdbWorkingDatabase();
}

int32_t Animation3DBlocksOf(PathHeader *path) {
  const DrawingSettings *settings = SettingsOf(path);
  return settings ? settings->Animation3DBlocks : 0;
}

// The colour of the animation sub-report of the struct id, else fallback.
int32_t SubReportColour(const AnimationPath *animated, int32_t structID, int32_t fallback) {
  for (auto *s = static_cast<AnimationSubReport *>(animated->AnimationSubReports.Head); s; s = NextRecord(s))
    if (s->SubReportType == structID) return s->Colour;
  return fallback;
}

// The body colour: the animation colour of the path's first outline sub-report of "Detailed Body"
// shapes (-13), else of "Body" shapes (-2), else fallback.
int32_t BodyColour(const AnimationPath *animated, int32_t fallback) {
  // The kind is the outer loop, so a "Detailed Body" outline in the last report still wins over a
  // "Body" outline in the first. A matching header whose type has no animation sub-report does not
  // end the search.
  for (int32_t kind : {-13, -2})
    for (auto *m = static_cast<MainReport *>(animated->Path->MainReports.Head); m; m = NextRecord(m))
      for (auto *h = static_cast<SubReport_Header *>(m->SubReports.Head); h; h = NextRecord(h)) {
        const int32_t id = RecordHeader(h)->StructID;
        if ((id == STRUCTID_SubReport_OutlineWithLoci || id == STRUCTID_SubReport_OutlineWithoutLoci) &&
            h->ShapeGroupTypeID == kind)
          for (auto *s = static_cast<AnimationSubReport *>(animated->AnimationSubReports.Head); s; s = NextRecord(s))
            if (s->SubReportType == id) return s->Colour;
      }
  return fallback;
}

// The extents of a block's entities (faces, meshes, circles, 3D polylines, lines): false when empty.
bool BlockExtents(const VdDbObjectId &blockId, VdGePoint3d *low, VdGePoint3d *high) {
  VdDbBlockTableRecord *block = nullptr;
  if (vdbOpenObject(block, blockId, VdOpenMode::kForRead) != Vd_eOk) return false;
  // Starting from inverted infinities lets the first point set both corners. When the block holds
  // nothing measurable they stay that way, so the corners mean something only when the result is
  // true.
  const double inf = std::numeric_limits<double>::infinity();
  *low = VdGePoint3d(inf, inf, inf);
  *high = VdGePoint3d(-inf, -inf, -inf);
  bool any = false;
  auto take = [&](const VdGePoint3d &p) {
    low->x = std::min(low->x, p.x), low->y = std::min(low->y, p.y), low->z = std::min(low->z, p.z);
    high->x = std::max(high->x, p.x), high->y = std::max(high->y, p.y), high->z = std::max(high->z, p.z);
    any = true;
  };
  for (const VdDbObjectId &id : block->entities()) {
    VdDbEntity *entity = nullptr;
    if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) continue;
    // Entity types outside this chain add nothing to the extents, but they still reach the close
    // below.
    if (auto *face = VdDbFace::cast(entity)) {
      for (int32_t i = 0; i < 4; ++i) {
        VdGePoint3d p;
        face->getVertexAt(i, p);
        take(p);
      }
    } else if (auto *mesh = VdDbPolygonMesh::cast(entity)) {
      for (const VdGePoint3d &p : mesh->vertices()) take(p);
    } else if (auto *polyline = VdDb3dPolyline::cast(entity)) {
      for (const VdGePoint3d &p : polyline->vertices()) take(p);
    } else if (auto *line = VdDbLine::cast(entity)) {
      take(line->startPoint());
      take(line->endPoint());
    } else if (auto *circle = VdDbCircle::cast(entity)) {
      // Its extreme points along each axis: r times the length of the axis's part in its plane.
      const VdGeVector3d n = circle->normal();
      const VdGePoint3d c = circle->center();
      const double r = circle->radius();
      // For a wheel circle with normal (0, 1, 0) and radius 300 this gives ex = 300, ey = 0 and ez
      // = 300. The max keeps the root's argument from going below zero when rounding makes a
      // normal component slightly longer than 1.
      const double ex = r * std::sqrt(std::max(0.0, 1 - n.x * n.x)), ey = r * std::sqrt(std::max(0.0, 1 - n.y * n.y)),
                   ez = r * std::sqrt(std::max(0.0, 1 - n.z * n.z));
      take(VdGePoint3d(c.x - ex, c.y - ey, c.z - ez));
      take(VdGePoint3d(c.x + ex, c.y + ey, c.z + ez));
    }
    entity->close();
  }
  block->close();
  return any;
}

// Takes the direction from the point's own section, or from the path's first section when the
// point has none; without any section the path counts as going forwards.
bool ReversingAt(PathHeader *path, PathPoint *point) {
  PathSection *section = point && point->Section ? point->Section : static_cast<PathSection *>(path->Sections.Head);
  return section && section->Direction == 1;
}

// The record is linked into InsertedObjects as soon as it exists, and the caller fills it in
// afterwards. The list owns it from then on, and _impDrop3dAnimatedPath releases it.
InsertedAnimationObjectData *NewInsertedObject(AnimationPath *animated) {
  auto *object = static_cast<InsertedAnimationObjectData *>(AllocateMemory(
      STRUCTID_InsertedAnimationObjectData, int32_t(sizeof(InsertedAnimationObjectData)), kSource, __LINE__));
  if (object) AddToLList(object, &animated->InsertedObjects);
  return object;
}

// A reference of the block at the unit's location, recorded in the path's objects and placed at once.
int32_t AddInsertedObject(AnimationPath *animated, PathPoint *point, int32_t unitIndex, int32_t axleNumber,
                          int32_t subAxle, int32_t wheel, SpineAxle *axle, const CADObjectIdentifier &block,
                          int32_t fromFile, const InsertedAnimationObjectData *placement) {
  PathHeader *path = animated->Path;
  VdDbObjectId blockId;
  // The identifier must resolve to a live block table record before a reference is made from it;
  // an id of another class is refused.
  if (!block.Valid || GetCADObjectId(&block, &blockId) != 1) return -1;
  VdRxClass *cls = vdbObjectClass(blockId);
  if (!cls || !cls->isDerivedFrom(VdDbBlockTableRecord::desc())) return -1;
  VdDbDatabase *database = DatabaseOf(path);
  if (!database) return -1;
  // Only a starting position: MoveInsertedObject at the end works out the real position and angles
  // from the same unit location.
  const sPoint &at = PathPointUnits(point)[unitIndex].Point;
  auto *reference = new VdDbBlockReference(VdGePoint3d(at.x, at.y, at.z), blockId);
  reference->setDatabaseDefaults(database);
  if (!AnimationLayer().isNull()) reference->setLayer(AnimationLayer());
  VdGePoint3d low, high;
  if (axle) {
    // Wheel blocks may be of any size, so they are stretched to the axle's tyre: diameter along x
    // and z, width along y. A block measuring 2 x 1 x 2 with a tyre of diameter 1000 and width 300
    // gets the factors 500, 300 and 500. A flat or empty block would divide by zero, so it keeps
    // its own scale.
    if (BlockExtents(blockId, &low, &high) && high.x - low.x > 0 && high.y - low.y > 0 && high.z - low.z > 0)
      reference->setScaleFactors(VdGeVector3d(axle->TyreDiameter / (high.x - low.x), axle->TyreWidth / (high.y - low.y),
                                              axle->TyreDiameter / (high.z - low.z)));
  } else if (fromFile) {
    VdDbBlockTableRecord *record = nullptr;
    int16_t units = 0;
    if (vdbOpenObject(record, blockId, VdOpenMode::kForRead) == Vd_eOk) {
      units = record->blockInsertUnits();
      record->close();
    }
    // A body from a file is in the units of its block, so it is brought to drawing units here. A
    // body built by CheckBodyBlock is already in drawing units and comes with fromFile 0, which
    // skips this.
    const double s = path->SpineVehicle->DBUToDUFactor * BlockUnitMicrometres(units);
    if (s > 0.0) reference->setScaleFactors(VdGeVector3d(s, s, s));
  }
  VdDbBlockTableRecord *space = nullptr;
  VdDbObjectId id;
  if (vdbOpenObject(space, database->currentSpaceId(), VdOpenMode::kForWrite) != Vd_eOk) {
    // Until the append succeeds the reference belongs to this function, so both failure paths
    // delete it; afterwards the database owns it and it may only be closed.
    delete reference;
    return -1;
  }
  const VdStatus appended = space->appendVdDbEntity(id, reference);
  // Closed before the status is looked at, so the space does not stay open for write on either
  // path.
  space->close();
  if (appended != Vd_eOk) {
    delete reference;
    return -1;
  }
  // Must be closed here, because MoveInsertedObject opens the same reference for write through its
  // id.
  reference->close();
  InsertedAnimationObjectData *object = NewInsertedObject(animated);
  if (!object) return -1;
  if (placement) {
    object->AngleOffset = placement->AngleOffset;
    object->Distance = placement->Distance;
    object->WheelDirection = placement->WheelDirection;
    object->WheelSpacing = placement->WheelSpacing;
    object->WheelSteeringAngle = placement->WheelSteeringAngle;
    object->Flipped = placement->Flipped;
  }
  object->Kind = 1;
  object->UnitIndex = unitIndex;
  object->AxleNumber = axleNumber;
  object->SubAxleNumber = subAxle;
  object->WheelNumber = wheel;
  object->Axle = axle;
  object->AxleType = axle ? axle->Type : 0;
  object->RollAngle = 0.0;
  // Has to be set before the move below, which finds the reference through this id.
  object->BlockReference = id;
  return MoveInsertedObject(animated, object, point);
}

int32_t AddWheel(AnimationPath *animated, PathPoint *point, int32_t unitIndex, int32_t axleNumber, SpineAxle *axle,
                 int32_t subAxle, int32_t wheel) {
  sPoint points[4] = {};
  double steering = 0.0;
  PathHeader *path = animated->Path;
  // Any result but 1 means there is no such wheel to place, and it is left out without failing the
  // axle.
  if (EngineGetWheelInfo(point, path->SpineVehicle, axle, unitIndex, axleNumber, subAxle, wheel, &steering, points,
                         nullptr, 4) != 1)
    return 0;  // skipped
  const UnitLocation &location = PathPointUnits(point)[unitIndex];
  InsertedAnimationObjectData placement{};
  // The sign of the sum is the sign of the mean y of the two points: -900 and -1100 add up to
  // -2000, so this wheel is flipped. MoveInsertedObject then turns it by half a turn.
  placement.Flipped = points[0].y + points[1].y < 0.0 ? 1 : 0;
  // Together with AngleOffset this keeps the wheel's place as a distance and an angle relative to
  // the unit. For a unit at 90 degrees and a wheel seen at 120 degrees the offset is 30 degrees.
  // MoveInsertedObject relies on it for lifted axles; for the others it asks the engine for the
  // position again.
  placement.Distance = Plan(location.Point, points[2]);
  placement.AngleOffset = placement.Distance != 0.0 ? Bearing(location.Point, points[2]) - location.Angle : 0.0;
  placement.WheelSpacing = Plan(points[2], points[3]);
  placement.WheelDirection = modAngle(Bearing(points[2], points[3]) - steering);
  placement.WheelSteeringAngle = steering;
  return AddInsertedObject(animated, point, unitIndex, axleNumber, subAxle, wheel, axle, axle->Block3D, 0, &placement);
}

void AddAxle(AnimationPath *animated, PathPoint *point, int32_t unitIndex, int32_t axleNumber, SpineAxle *axle) {
  // An ordinary axle makes one pass with sub-axle 0. Types -31 and -30 number their sub-axles from
  // 1 instead: type -30 with 2 bogie axles and 4 wheels gives 8 calls of AddWheel, and a count of
  // 0 gives none.
  int32_t firstSub = 0, lastSub = 0;
  if (axle->Type == -31) firstSub = 1, lastSub = axle->TotalSubaxles;
  else if (axle->Type == -30) firstSub = 1, lastSub = axle->TotalBogieAxles;
  for (int32_t sub = firstSub; sub <= lastSub; ++sub)
    for (int32_t wheel = 1; wheel <= axle->TotalWheels; ++wheel)
      AddWheel(animated, point, unitIndex, axleNumber, axle, sub, wheel);
}

// The body block of the unit: loaded, or built with a temporary name. 1, or a failure.
int32_t CheckBodyBlock(AnimationPath *animated, int32_t recording, int32_t unitIndex, int32_t wheelColour) {
  PathHeader *path = animated->Path;
  SpineVehicle *v = path->SpineVehicle;
  SpineUnit &unit = SpineVehicleUnits(v)[unitIndex];
  VdDbDatabase *database = DatabaseOf(path);
  if (!database) return -1;
  // A named block that cannot be found is no failure: control falls through and the body is built
  // from the shapes.
  if (Animation3DBlocksLoad(Animation3DBlocksOf(path), recording)) {
    const char16_t *name = HostsCharText(unit.Animation3dBlockName);
    int32_t found = 0;
    if (name[0] && ValidateBlockCADID(database, nullptr, u"blocks", nullptr, name, name, u".3db", &unit.Block3D,
                                      &found) == 1) {
      unit.Block3DFromFile = found;
      return 1;
    }
  }
  VdDbObjectId id;
  VdDbBlockTableRecord *block = NewTemporaryBlock(database, &id);
  if (!block) return -1;
  const int32_t colour = BodyColour(animated, wheelColour), dimmed = DimRGBColour(colour, 50);
  Cad3dObjectData target{database, block};
  double length = 0.0;
  // This function counts units from 1 while AddTextToBodySide counts from 0, hence the +1 here and
  // not below. When no body is built the length stays 0, so the text test fails too.
  Caluclate3DBody(&target, path, colour, dimmed, unitIndex + 1, &length);
  // The limit is 2000000 micrometres, or 2 m, brought to drawing units. Shorter units, and
  // vehicles of a single unit, get no side text.
  if (length > 2000000.0 * v->DBUToDUFactor && v->NumberOfSpines > 1 && animated->VehicleSideText[0])
    AddTextToBodySide(animated->VehicleSideText, path, unitIndex, &target, dimmed);
  block->close();
  SetCADObjectIdfromObjectId(&unit.Block3D, id);
  // Marks the block as already being in drawing units, so that AddInsertedObject does not scale
  // it.
  unit.Block3DFromFile = 0;
  return 1;
}

// The layer name of an object's host entity (empty when it has none).
std::u16string EntityLayerName(const MelbrinCadEntity *object) {
  VdDbObjectId id;
  // An object without a usable host entity yields an empty name, and a "+" layer name then
  // consists of its remainder alone.
  if (GetCADObjectId(&object->HostData.HostEntityID, &id) != 1) return u"";
  VdDbEntity *entity = nullptr;
  if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) return u"";
  const std::u16string name = entity->layer();
  entity->close();
  return name;
}

std::u16string Lower(std::u16string text) {
  for (char16_t &c : text) c = WCharToLower(c);
  return text;
}

// The report layers marked for hiding: for every program object of the drawing with a reporting style,
// each attribute of the style with a layer name, an id below 0 and attribute flag 16 names a layer ("+"
// first: the object's own layer name and the rest); an existing one is switched off and thawed
// (recorded), unless its name holds user-interface text 1111.
void SwitchOffReportLayers(DrawingSettings *settings, VdDbDatabase *database) {
  // Zeroed first, so that the text is empty if nothing is written to it; an empty text turns the
  // exemption below off.
  char16_t keep[256] = {};
  GetString(1111, keep, int32_t(sizeof keep), nullptr, nullptr, nullptr, nullptr);
  const std::u16string kept = Lower(keep);
  for (auto *object = static_cast<MelbrinCadEntity *>(settings->EntityList.Head); object; object = NextRecord(object)) {
    const ReportingStyle *style = object->HostData.ReportingStylePtr;
    if (!style || !object->HostData.HostEntityID.Valid) continue;
    for (auto *a = static_cast<StyleAttrib *>(style->Attributes.Head); a; a = NextRecord(a)) {
      std::u16string name = HostsCharText(a->LayerName);
      if (name.empty() || a->ID >= 0 || !(a->Flags & 16)) continue;
      // With the object on layer "Road", the style's "+-Text" becomes "Road-Text".
      if (name[0] == u'+') name = EntityLayerName(object) + name.substr(1);
      // The comparison ignores case. The emptiness test matters because an empty text is found in
      // every name and would exempt every layer.
      if (!kept.empty() && Lower(name).find(kept) != std::u16string::npos) continue;
      VdDbObjectId layer;
      if (vdbFindRecord(database->layerTableId(), name.c_str(), &layer) != Vd_eOk) continue;
      // The pairs read: set off to true, set frozen to false, leave hidden and locked alone.
      // Several objects may name the same layer; the second time nothing differs, so the recorded
      // state stays the original one.
      ForceLayerSettings(&settings->AnimationChangedLayers, layer, false, true, true, true, false, false, false, false,
                         false);
    }
  }
}

}  // namespace

// Strips the characters that the host does not allow in layer names: "Anim:3D*" becomes "Anim3D".
// A null name, or one with nothing left, gives "0", the layer that exists in every drawing.
std::u16string AnimationLayerNameOf(const char16_t *name) {
  // The search length leaves out the terminating null, which is why 1 is taken off the array size.
  static constexpr char16_t kRemoved[] = u"`,:;=?*<>/\\|'\"";
  std::u16string out;
  for (const char16_t *c = name; c && *c; ++c)
    if (std::char_traits<char16_t>::find(kRemoved, std::size(kRemoved) - 1, *c) == nullptr) out.push_back(*c);
  return out.empty() ? u"0" : out;
}

// The caller multiplies this by DBUToDUFactor to get a scale. With a factor of 0.001, a block in
// centimetres gets 10000 * 0.001 = 10 drawing units per block unit. No case returns 0, so an
// unknown code still gives a usable scale.
double BlockUnitMicrometres(int16_t units) {
  switch (units) {
    case 1: return 25400.0;           // inches
    case 2: return 304800.0;          // feet
    case 3: return 1609344000.0;      // miles
    case 4: return 1000.0;            // millimetres
    case 5: return 10000.0;           // centimetres
    case 6: return 1000000.0;         // metres
    case 7: return 1000000000.0;      // kilometres
    case 8: return 0.0254;            // micro-inches
    case 9: return 25.4;              // mils
    case 10: return 914400.0;         // yards
    case 12: return 0.001;            // nanometres
    case 13: return 1.0;              // microns
    case 14: return 100000.0;         // decimetres
    case 15: return 10000000.0;       // decametres
    case 16: return 100000000.0;      // hectometres
    default: return 1000.0;           // unitless, angstroms and the astronomical units
  }
}

// Places bodies and wheels alike from the point's unit locations, and is used both for the first
// placement and for each later step. Elevation, tilt and slope must have been calculated for the
// point before. Returns -1, with the reference untouched, when the unit index is out of range, the
// wheel cannot be located or the reference cannot be opened.
int32_t MoveInsertedObject(AnimationPath *animated, InsertedAnimationObjectData *object, PathPoint *point) {
  PathHeader *path = animated ? animated->Path : nullptr;
  if (!path || !object || !point || object->UnitIndex < 0 || object->UnitIndex >= PathUnitCount(path)) return -1;
  const UnitLocation &location = PathPointUnits(point)[object->UnitIndex];
  sPoint p = location.Point;
  double a = location.Angle, e = location.Elevation;
  // The offset turns with the unit, since the stored angle is relative to the unit's own.
  if (object->Distance != 0.0) {
    p.x += object->Distance * std::cos(a + object->AngleOffset);
    p.y += object->Distance * std::sin(a + object->AngleOffset);
  }
  SpineAxle *axle = object->Axle;
  if (axle) {
    const double d = axle->TyreDiameter;
    if (axle->Flags & kLifted) {
      // The centre goes up by the radius plus a quarter of the diameter, so a lifted wheel of
      // diameter 1000 has its centre 750 up and hangs 250 clear.
      p.z += d / 2.0 + d / 4.0;
      double ground = 0.0;
      sPoint at = p;
      // The ground under the wheel itself replaces the unit's elevation; when there is no ground
      // to read, the unit's elevation stays in use.
      if (GetGroundElevationAtPoint(SettingsOf(path), reinterpret_cast<MelbrinCadEntity *>(path), 0, 0, &at, &ground,
                                    0.0, false) == 1)
        e = ground;
    } else {
      sPoint points[4] = {};
      double steering = 0.0;
      // Asked again for every point, because the steering angle and the wheel's place change along
      // the path.
      if (EngineGetWheelInfo(point, path->SpineVehicle, axle, object->UnitIndex, object->AxleNumber,
                             object->SubAxleNumber, object->WheelNumber, &steering, points, nullptr, 4) != 1)
        return -1;
      // Other axles keep the unit's angle, even when the engine reports a steering angle for them.
      if ((axle->Flags & kSelfSteering) ||
          std::find(std::begin(kSteeredAxleTypes), std::end(kSteeredAxleTypes), axle->Type) != std::end(kSteeredAxleTypes))
        a += steering;
      // The engine's point replaces the offset position worked out above. Its z plus the radius is
      // the complete height of the centre, so e is cleared to keep the unit's elevation from being
      // added to it.
      p = points[3];
      p.z += d / 2.0;
      e = 0.0;
    }
  }
  // Half a turn lets one wheel block serve both sides of the vehicle.
  if (object->Flipped) a += GEN_PI;
  // Kind 0 objects are laid flat at height 0; AddInsertedObject makes objects of kind 1, which
  // follow the elevation.
  const VdGePoint3d position = object->Kind != 0 ? VdGePoint3d(p.x, p.y, p.z + e) : VdGePoint3d(p.x, p.y, 0.0);
  VdDbBlockReference *reference = nullptr;
  if (vdbOpenObject(reference, object->BlockReference, VdOpenMode::kForWrite) != Vd_eOk) return -1;
  if (axle) {
    // The first placement has no earlier position to roll from. The diameter test guards the
    // division.
    if (object->Placed && axle->TyreDiameter != 0.0) {
      // Distance over radius, in radians: a wheel of diameter 1000 moved by 500 turns by 2 * 500 /
      // 1000 = 1 radian.
      double roll = 2.0 * Plan(object->LastPosition, p) / axle->TyreDiameter;
      // The distance has no sign, so the sense comes from elsewhere. A flipped block faces the
      // other way and needs the opposite turn for the same travel, and a reversing section swaps
      // the sense for both.
      if (!object->Flipped) roll = -roll;
      if (ReversingAt(path, point)) roll = -roll;
      object->RollAngle += roll;
    }
    // The half turn of a flipped wheel also turns its x axis round, so the tilt changes sign to
    // lean the same way as the body. The rolling angle takes the place that the slope has for a
    // body.
    ApplyBlockTransformXRotationYRotationZRotationAndTranslation(
        reference, object->Flipped ? -location.Tilt : location.Tilt, object->RollAngle, a, position);
  } else {
    ApplyBlockTransformXRotationYRotationZRotationAndTranslationXYZ(reference, location.Tilt, location.Slope, a, position);
  }
  reference->close();
  // Set only after the reference has been updated. If a step fails earlier, the old LastPosition
  // stays and the next roll covers the whole distance since then.
  object->Placed = 1;
  object->LastPosition = p;
  object->LastAngle = a;
  return 1;
}

// Erases the references and forgets their records. With dropBlocks the block ids of units and
// axles are cleared as well, so the next build has to obtain blocks afresh; the block definitions
// themselves are not erased here. Without it the ids stay.
int32_t _impDrop3dAnimatedPath(AnimationPath *animated, int32_t dropBlocks) {
  if (!animated) return 1;
  for (auto *o = static_cast<InsertedAnimationObjectData *>(animated->InsertedObjects.Head); o; o = NextRecord(o)) {
    VdDbBlockReference *reference = nullptr;
    // A reference that can no longer be opened is passed over, and its record is released with the
    // rest.
    if (vdbOpenObject(reference, o->BlockReference, VdOpenMode::kForWrite) == Vd_eOk) {
      reference->erase();
      reference->close();
    }
  }
  if (animated->InsertedObjects.Head) ReleaseListMemory(animated->InsertedObjects.Head, nullptr, kSource, __LINE__);
  // The released records must not stay reachable: an empty Head is also what tells
  // _impDrawOrMove3dAnimatedPath to build again.
  animated->InsertedObjects = LinkedList{};
  if (dropBlocks && animated->Path && animated->Path->SpineVehicle) {
    SpineVehicle *v = animated->Path->SpineVehicle;
    for (int32_t u = 0; u < v->NumberOfSpines; ++u) {
      SpineUnit &unit = SpineVehicleUnits(v)[u];
      unit.Block3D = CADObjectIdentifier{};
      for (SpineAxle &axle : unit.FrontAxles) axle.Block3D = CADObjectIdentifier{};
      for (SpineAxle &axle : unit.RearAxles) axle.Block3D = CADObjectIdentifier{};
    }
  }
  return 1;
}

// The first call for a point builds blocks and references; later calls only move the references,
// until a setting that affects them changes. The result is 1 even when nothing could be drawn.
int32_t _impDrawOrMove3dAnimatedPath(AnimationPath *animated, int32_t recording, int32_t hideDriversUnit) {
  if (!animated || !animated->Path || !animated->Path->SpineVehicle) return 1;
  PathHeader *path = animated->Path;
  if (hideDriversUnit && (animated->AnimationFlags & kDriverUnitShown)) hideDriversUnit = 0;
  animated->ShownPoint = animated->CurrentPoint;
  PathPoint *point = animated->CurrentPoint;
  // Without a current point the vehicle disappears, but its block ids are kept for when it
  // returns.
  if (!point) {
    _impDrop3dAnimatedPath(animated, 0);
    return 1;
  }
  // Must come before any move or insertion, because MoveInsertedObject reads the elevation, slope
  // and tilt of this point.
  EngineCalculatePathPointsElevationSlopeAndTilts(path, false, point);
  const int32_t blocks = Animation3DBlocksOf(path);
  // A change of the recording flag matters only under setting 1; a change of the setting itself,
  // of the hidden unit, or a Rebuild request always drops everything. Dropping empties the list,
  // which leads past the move branch into the build.
  if ((recording != animated->LastRecording && blocks == 1) || animated->Rebuild ||
      hideDriversUnit != animated->LastHideDriversUnit || blocks != animated->LastAnimation3DBlocks)
    _impDrop3dAnimatedPath(animated, 1);
  animated->LastRecording = recording;
  animated->LastHideDriversUnit = hideDriversUnit;
  animated->LastAnimation3DBlocks = blocks;
  if (animated->InsertedObjects.Head) {
    for (auto *o = static_cast<InsertedAnimationObjectData *>(animated->InsertedObjects.Head); o; o = NextRecord(o))
      MoveInsertedObject(animated, o, point);
    return 1;
  }
  animated->Rebuild = 0;
  SpineVehicle *v = path->SpineVehicle;
  VdDbDatabase *database = DatabaseOf(path);
  // A negative index stands for no unit chosen, and the first unit is then taken as the driver's.
  const int32_t steered = std::max(v->SteeredSpineUnit, 0);
  for (int32_t u = 0; u < v->NumberOfSpines && database; ++u) {
    if (hideDriversUnit && u == steered) continue;
    SpineUnit &unit = SpineVehicleUnits(v)[u];
    const int32_t wheelColour = SubReportColour(animated, kChassisSubReport, kDefaultWheelColour);
    const int32_t dimmed = DimRGBColour(wheelColour, 50);
    // The axle tables count from 1 (slot 0 stays empty).
    const int32_t front = std::clamp(unit.TotalAxlesFront, 0, kSpineAxleSlots - 1);
    const int32_t rear = std::clamp(unit.TotalAxlesRear, 0, kSpineAxleSlots - 1);
    for (int32_t a = 0; a < front + rear; ++a) {
      // Front and rear axles share one running number. With 2 front and 3 rear axles, a = 2 picks
      // RearAxles[1], which is placed as axle number 3.
      SpineAxle *axle = a < front ? &unit.FrontAxles[a + 1] : &unit.RearAxles[a - front + 1];
      const int32_t type = a < front ? unit.AxleCategoryFront : unit.AxleCategoryRear;
      // A failed wheel block leaves out this axle only; the other axles and the body are still
      // made.
      if (Check3dAxleWheelBlock(path, recording, database, wheelColour, dimmed, axle, type) != 1) continue;
      AddAxle(animated, point, u, a + 1, axle);
    }
    if (CheckBodyBlock(animated, recording, u, wheelColour) == 1)
      AddInsertedObject(animated, point, u, 0, 0, 0, nullptr, unit.Block3D, unit.Block3DFromFile, nullptr);
  }
  animated->AnimationFlags &= ~kDriverUnitShown;
  return 1;
}

// ---- frames ---------------------------------------------------------------------------------------

int32_t _impStartAnimationFrame() {
  // Holds back drawing while objects move, so that the frame appears in one go. Each call needs
  // its _impFinishAnimationFrame, which ends the transaction and lets graphics through again.
  if (VdTransactionManager *manager = vdTransactionManager()) {
    manager->startTransaction();
    manager->enableGraphicsFlush(false);
    manager->queueForGraphicsFlush();
  }
  return 1;
}

int32_t _impFinishAnimationFrame(Animation *, int32_t) {
  if (VdTransactionManager *manager = vdTransactionManager()) {
    // Flushing is allowed again before the transaction ends, so that the explicit flush after it
    // can show the whole frame.
    manager->enableGraphicsFlush(true);
    manager->endTransaction();
    manager->flushGraphics();
  }
  vdUpdateDisplay();
  return 1;
}

// ---- layers ---------------------------------------------------------------------------------------

int32_t ForceLayerSettings(LinkedList *list, const VdDbObjectId &object, bool skipAnimation, bool selectOff, bool off,
                           bool selectFrozen, bool frozen, bool selectHidden, bool hidden, bool selectLocked,
                           bool locked) {
  // Returns 1 when the layer was changed, 0 when it was left alone and -1 when it could not be
  // opened. Each select flag says whether the value after it is applied; properties not selected
  // keep their state.
  if (skipAnimation && object == AnimationLayer()) return 0;
  // Lets callers pass ids of any kind, as _impHideAnimatedPathLayers does with an entity's
  // required objects; those that are not layers are ignored.
  VdRxClass *cls = vdbObjectClass(object);
  if (!cls || !cls->isDerivedFrom(VdDbLayerTableRecord::desc())) return 0;
  VdDbLayerTableRecord *layer = nullptr;
  if (vdbOpenObject(layer, object, VdOpenMode::kForWrite) != Vd_eOk) return -1;
  // Only a real difference makes a record. Repeating the same request therefore cannot store the
  // forced state as if it were the original.
  const bool differs = (selectOff && layer->isOff() != off) || (selectFrozen && layer->isFrozen() != frozen) ||
                       (selectHidden && layer->isHidden() != hidden) || (selectLocked && layer->isLocked() != locked);
  if (differs) {
    auto *record = static_cast<ModifiedAnimationObjectData *>(AllocateMemory(
        STRUCTID_ModifiedAnimationObjectData, int32_t(sizeof(ModifiedAnimationObjectData)), kSource, __LINE__));
    if (record) {
      // The state is read before the setters run, and all four properties are kept, since
      // RestoreChangedLayersList writes all four back.
      record->Off = layer->isOff();
      record->Frozen = layer->isFrozen();
      record->Hidden = layer->isHidden();
      record->Locked = layer->isLocked();
      record->Layer = object;
      AddToLList(record, list);
    }
    if (selectOff) layer->setIsOff(off);
    if (selectFrozen) layer->setIsFrozen(frozen);
    if (selectHidden) layer->setIsHidden(hidden);
    if (selectLocked) layer->setIsLocked(locked);
  }
  layer->close();
  return differs ? 1 : 0;
}

// Puts the recorded states back and empties the list, so a second call changes nothing. A layer
// that cannot be opened is skipped, and its record goes with the others.
int32_t RestoreChangedLayersList(LinkedList *list) {
  if (!list) return 1;
  VdTransactionManager *manager = vdTransactionManager();
  if (manager) manager->queueForGraphicsFlush();
  for (auto *r = static_cast<ModifiedAnimationObjectData *>(list->Head); r; r = NextRecord(r)) {
    VdDbLayerTableRecord *layer = nullptr;
    if (vdbOpenObject(layer, r->Layer, VdOpenMode::kForWrite) != Vd_eOk) continue;
    layer->setIsHidden(r->Hidden);
    layer->setIsOff(r->Off);
    layer->setIsFrozen(r->Frozen);
    layer->setIsLocked(r->Locked);
    layer->close();
  }
  if (list->Head) ReleaseListMemory(list->Head, nullptr, kSource, __LINE__);
  *list = LinkedList{};
  if (manager) manager->flushGraphics();
  return 1;
}

// Changes go into the path's own ChangedLayers, apart from the list in the settings, so
// _impRestoreAnimatedPathLayers can undo one path by itself. The animation layer must already be
// set, or it cannot be recognised and skipped.
int32_t _impHideAnimatedPathLayers(AnimationPath *animated) {
  if (!animated || !animated->Path) return 1;
  VdDbObjectId entityId;
  if (GetCADObjectId(&animated->Path->HostData.HostEntityID, &entityId) != 1) return 1;
  VdDbEntity *entity = nullptr;
  if (vdbOpenObject(entity, entityId, VdOpenMode::kForRead) != Vd_eOk) return 1;
  // The entity's own layer, then its required objects in order: the layers its envelopes, labels and
  // graphs are drawn on among them (line types and the settings object are no layers and stay as they are).
  std::vector<VdDbObjectId> objects{entity->layerId()};
  VdDbObjectId required;
  // Positions count from 1, and the first one without an object ends the list.
  for (int32_t position = 1; EntityRequiredObject(entity, position, &required) == 1; ++position)
    objects.push_back(required);
  // Everything needed has been copied as ids, so the entity need not stay open while layers are
  // opened for write.
  entity->close();
  // Off and thawed, skipping the animation layer; a layer met twice is already off the second time.
  for (const VdDbObjectId &object : objects)
    ForceLayerSettings(&animated->ChangedLayers, object, true, true, true, true, false, false, false, false, false);
  return 1;
}

int32_t _impRestoreAnimatedPathLayers(AnimationPath *animated) {
  if (animated) RestoreChangedLayersList(&animated->ChangedLayers);
  return 1;
}

int32_t _impCreateRestoreAnimationLayer(DrawingSettings *settings, int32_t create) {
  if (!settings) return -1;
  // Undoes the create call: layers go back to their recorded states and no animation layer is set.
  // A layer that was newly made stays in the drawing.
  if (!create) {
    // The engine drawings cached for the program objects are made again from the drawing when next needed.
    for (auto *object = static_cast<MelbrinCadEntity *>(settings->EntityList.Head); object; object = NextRecord(object))
      if (object->HostData.OwnDrawing) DropDwgDrawing(&object->HostData.OwnDrawing);
    RestoreChangedLayersList(&settings->AnimationChangedLayers);
    SetAnimationLayer(VdDbObjectId());
    return 1;
  }
  VdDbDatabase *database = SettingsCurrentDatabase(settings);
  if (!database) return -1;
  VdDbLayerTable *table = nullptr;
  if (vdbOpenObject(table, database->layerTableId(), VdOpenMode::kForWrite) != Vd_eOk) return -1;
  // Cleared first, so that a failure below leaves no old layer id in use.
  SetAnimationLayer(VdDbObjectId());
  const std::u16string name = AnimationLayerNameOf(settings->AnimationLayerName);
  VdDbObjectId id;
  if (table->getAt(name.c_str(), id) != Vd_eOk) {
    auto *layer = new VdDbLayerTableRecord();
    // If naming or adding fails, the table has not taken the record over, so it is deleted here.
    if (layer->setName(name.c_str()) != Vd_eOk || table->add(id, layer) != Vd_eOk) {
      delete layer;
      table->close();
      return -1;
    }
    layer->close();
    table->close();
  } else {
    table->close();
    // An existing layer may be in any state, so it is switched on, thawed, unhidden and unlocked,
    // and its earlier state is recorded for the restore. The table is closed before this opens the
    // layer.
    ForceLayerSettings(&settings->AnimationChangedLayers, id, false, true, false, true, false, true, false, true, false);
  }
  SetAnimationLayer(id);
  SwitchOffReportLayers(settings, database);
  if (VdTransactionManager *manager = vdTransactionManager()) manager->flushGraphics();
  return 1;
}
