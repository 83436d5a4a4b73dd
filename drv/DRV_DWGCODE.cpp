/*
** Plan extents of a spine unit (see DRV_DWGCODE.h). The body box comes from the library unit's body
** shape groups, walked in object order with only entries in normal use (status 65535); the overall box
** adds the wheels, bogie axles and the rear coupling point and always holds the unit's datum (x 0).
**
** Shape extents by shape type (O the shape's place from the spine datum; a shape whose MyFeatureID is
** -62 is placed from its far end, so O moves back by its length):
**   -59, -55, -46, -41  x O.x .. O.x + Dim1, y O.y -/+ Dim2 / 2 (nothing when both are 0)
**   -60                 the jet-blast contour's length L and width W after its defaults
**   -45                 the fan of width Dim1, direction Dim2, opening Dim3 and length Dim4
**   -44                 the arc about O from Dim1 to Dim2 of radius Dim3
**   -43                 O -/+ Dim1 in x and y
**   -42                 O and every point of the line, taken from O
*/
#include "drv/DRV_DWGCODE.h"

#include "db/DB_AXLES.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_SHAPEGRP.h"
#include "db/DB_SHAPES.h"
#include "db/DB_VERTICES.h"
#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UNITS.h"
#include "drv/DRV_GRIPS.h"
#include "drv/DRV_LinkedDrive.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STATUS.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_EXPLODE.h"
#include "dwg/DWG_MAIN.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// CalculateUnitExtents tries this group type first and turns to kDetailedBodyGroup when it left
// the box unset, so the two kinds are not mixed in one box.
constexpr int32_t kBodyGroup = -2;
constexpr int32_t kDetailedBodyGroup = -13;
constexpr int32_t kFromFarEndFeature = -62;
constexpr int32_t kArcShape = -44;     // an arc about the shape's origin
constexpr int32_t kCircleShape = -43;  // a circle about the shape's origin

// The point at distance r from c in the given direction, in radians; z is carried over from c.
sPoint Polar(const sPoint &c, double r, double angle) { return sPoint{c.x + r * std::cos(angle), c.y + r * std::sin(angle), c.z}; }

// Angle in [0, 2 pi).
double FullTurn(double a) {
  // fmod keeps the sign of its first argument, so a negative angle comes out in (-2 pi, 0] and
  // needs one turn added: -pi/2 becomes 3 pi/2.
  double r = std::fmod(a, GEN_TWO_PI);
  return r < 0.0 ? r + GEN_TWO_PI : r;
}

// Walks two levels of the object map: the shape groups under the unit's entry, then the shapes
// under each group whose type matches. Results of AddShapeExtents are ignored on purpose of the
// walk, so a shape that cannot be placed adds nothing and the rest still count. The box stays
// unset when no shape added a point.
void AddBodyGroups(LibraryFileDetails *library, SpineUnit *unit, ObjectMapEntry *unitEntry, int32_t groupType,
                   double factor, UnitExtentsBox *box) {
  for (ObjectMapEntry *g = GetNextOrderedChild(library, unitEntry, 1, STRUCTID_ShapeGroup, nullptr); g;
       g = GetNextOrderedChild(library, unitEntry, 1, STRUCTID_ShapeGroup, g)) {
    // A group without a row is passed over like one of another type; the walk goes on from g
    // itself, so skipping does not end it.
    auto *group = static_cast<ShapeGroup *>(MappedRow(library, g, kShapeGroupRowKind));
    if (!group || group->General.TypeID != groupType) continue;
    for (ObjectMapEntry *s = GetNextOrderedChild(library, g, 1, STRUCTID_Shape, nullptr); s;
         s = GetNextOrderedChild(library, g, 1, STRUCTID_Shape, s))
      AddShapeExtents(library, unit->UnitOMID, s, factor, &unit->OffsetAdjustment, box);
  }
}

}  // namespace

// The first point sets all four limits, whatever they held before. Taking it through min and max
// instead would let the starting values into the box. Callers read set to learn whether anything
// was added.
void UnitExtentsBox::Add(double x, double y) {
  if (!set) {
    minX = maxX = x;
    minY = maxY = y;
    set = true;
    return;
  }
  minX = std::min(minX, x);
  maxX = std::max(maxX, x);
  minY = std::min(minY, y);
  maxY = std::max(maxY, y);
}

// Adds the box of an arc running counterclockwise from a to b, in radians. An arc reaches its
// extremes at its ends or where it crosses an axis direction, so those are the points added.
// Example with a = 3 pi/2 and b = pi/2: the right half of the circle, giving x from c.x to c.x + r
// and y from c.y - r to c.y + r.
void AddArcExtents(UnitExtentsBox *box, const sPoint &c, double r, double a, double b) {
  if (!box) return;
  a = FullTurn(a);
  b = FullTurn(b);
  // With a > b the arc runs through angle 0 and the plain mean lies on the opposite side, hence
  // the half turn: 3 pi/2 and pi/2 have the mean pi, and pi more points along angle 0, the true
  // middle.
  double middle = modAngle((a + b) / 2.0) + (a > b ? GEN_PI : 0.0);
  for (double angle : {a, b, middle}) {
    sPoint p = Polar(c, r, angle);
    box->Add(p.x, p.y);
  }
  for (double q : {0.0, GEN_HALF_PI, GEN_PI, 3.0 * GEN_HALF_PI}) {
    // When the arc runs through angle 0 the range splits in two, from a up to a full turn and from
    // 0 to b, so either test is enough. With a = 3 pi/2 and b = pi/2 the directions 0, pi/2 and 3
    // pi/2 pass and pi does not.
    bool passed = a <= b ? (q >= a && q <= b) : (q >= a || q <= b);
    if (!passed) continue;
    sPoint p = Polar(c, r, q);
    box->Add(p.x, p.y);
  }
}

// Adds one library shape to the box, scaled by factor and placed from the unit's spine datum.
// Answers -1, with the box unchanged, when the shape's row, the box or the placement is missing; 1
// also covers a shape that adds nothing.
int32_t AddShapeExtents(LibraryFileDetails *library, int32_t unitOMID, ObjectMapEntry *shapeEntry, double factor,
                        const sPoint *adjustment, UnitExtentsBox *box) {
  auto *shape = static_cast<Shape *>(MappedRow(library, shapeEntry, kShapeRowKind));
  if (!shape || !box) return -1;
  sPoint o{};
  if (CalcOffsetFromSpineDatum(library, unitOMID, shapeEntry, &o, factor, adjustment) != 1) return -1;
  const double k = factor;
  // Done before the switch, so each case sees the moved origin. With O.x 10, Dim1 600 and a factor
  // of 0.01 the origin moves to 4, and a rectangle then spans x 4 to 10.
  if (shapeEntry->MyFeatureID == kFromFarEndFeature) o.x -= shape->Dim1 * k;
  switch (shape->General.TypeID) {
    case SHAPE_TRACTOR_BODY:
    case SHAPE_AIRCRAFT_BODY:
    case SHAPE_RAIL_CAR_BODY:
    case SHAPE_RECTANGLE: {
      // Without this test an empty rectangle would still add its origin and could stretch the box
      // to a place where nothing is drawn. One size alone being 0 is let through.
      if (shape->Dim1 == 0 && shape->Dim2 == 0) break;
      // Two opposite corners are enough, since Add sorts each coordinate into its own minimum and
      // maximum.
      box->Add(o.x, o.y - shape->Dim2 * k / 2.0);
      box->Add(o.x + shape->Dim1 * k, o.y + shape->Dim2 * k / 2.0);
      break;
    }
    case SHAPE_JET_BLAST_CONTOUR: {
      Shape full{};
      // The sizes are read from full, which this call fills, and not from the library row.
      CalculateDefaultValues(shape, nullptr, nullptr, &full, nullptr);
      const double l = full.Dim1 * k, w = full.Dim2 * k;
      // The y range covers the shape's own side and the opposite side of the centre line y = 0.
      // With o.y 100 and w 40 the lower limit is the smaller of 60 and -120, and the upper limit
      // the larger of 140 and -80, so the box runs from -120 to 140.
      box->Add(o.x, std::min(o.y - w, -o.y - w / 2.0));
      box->Add(o.x + l, std::max(o.y + w, w / 2.0 - o.y));
      break;
    }
    case SHAPE_ARC_SEGMENT: {
      // A fan may start with a width instead of a point. Its sides are then extended backwards to
      // the apex where they meet, and the far arc is drawn about that apex.
      const double width = shape->Dim1 * k;
      const double direction = shape->Dim2 / kThousandthsPerRadian;
      const double half = shape->Dim3 / kThousandthsPerRadian / 2.0;
      sPoint apex = o;
      double radius = shape->Dim4 * k;
      const double t = std::tan(half);
      // A zero width needs no apex behind O, and a zero opening would divide by zero below; in
      // both cases the arc is taken about O itself.
      if (width != 0.0 && t > 0.0) {
        // The sides pass O at half the width, so the apex lies (width / 2) / tan(half) behind it.
        // With width 2 and an opening of 90 degrees, half is 45 degrees, its tangent 1 and the
        // set-back 1. The radius grows by the same amount, which keeps the far arc at Dim4 from O
        // along the direction.
        const double setBack = (width / 2.0) / t;
        apex = Polar(o, setBack, direction + GEN_PI);
        radius += setBack;
      }
      AddArcExtents(box, apex, radius, direction - half, direction + half);
      // The two ends of the near edge, square to the direction. The apex is not added, as it is a
      // construction point and not part of the fan.
      for (double side : {GEN_HALF_PI, -GEN_HALF_PI}) {
        sPoint edge = Polar(o, width / 2.0, direction + side);
        box->Add(edge.x, edge.y);
      }
      break;
    }
    case kArcShape:
      AddArcExtents(box, o, shape->Dim3 * k, shape->Dim1 / kThousandthsPerRadian, shape->Dim2 / kThousandthsPerRadian);
      break;
    case kCircleShape:
      box->Add(o.x - shape->Dim1 * k, o.y - shape->Dim1 * k);
      box->Add(o.x + shape->Dim1 * k, o.y + shape->Dim1 * k);
      break;
    case SHAPE_LINE: {
      box->Add(o.x, o.y);
      // Vertices come in a chain of blocks, each with its own point count, so both levels have to
      // be walked. A line without blocks adds its origin alone.
      for (const Vertex *block = shape->FirstVertex; block; block = block->NextVertex) {
        const VertexPoint *points = VertexBlockPoints(block);
        for (int32_t i = 0, n = VertexBlockPointCount(block); i < n; ++i)
          box->Add(o.x + points[i].X * k, o.y + points[i].Y * k);
      }
      break;
    }
    // Other shape types add nothing, and the answer is still 1.
    default:
      break;
  }
  return 1;
}

// Fills the unit's derived sizes from its axles, couplings and library body shapes. The order
// matters: the overhangs and wheelbase need the body limits, and the overall box starts from them.
// Axle and coupling offsets are used as they stand and only the library shapes are scaled by
// factor, so the offsets must already be in the scaled units.
int32_t CalculateUnitExtents(LibraryFileDetails *library, SpineUnit *unit, double factor) {
  if (!unit) return -1;
  SpineUnit &u = *unit;
  // Axle centre line; F the front axle furthest back, R the rear axle furthest forward.
  const SpineAxle *front = nullptr, *rear = nullptr;
  double radii = 0.0;
  int32_t axles = 0;
  // Axle slots count from 1, so slot 0 is not read, and the slot limit keeps a too large axle
  // count inside the array.
  for (int32_t i = 1; i <= u.TotalAxlesFront && i < kSpineAxleSlots; ++i, ++axles) {
    radii += u.FrontAxles[i].TyreDiameter / 2.0;
    // x grows towards the rear, so the front axle furthest back is the one with the largest x.
    if (!front || u.FrontAxles[i].Offset.x > front->Offset.x) front = &u.FrontAxles[i];
  }
  for (int32_t i = 1; i <= u.TotalAxlesRear && i < kSpineAxleSlots; ++i, ++axles) {
    radii += u.RearAxles[i].TyreDiameter / 2.0;
    // The smallest x is the rear axle furthest forward; together with the front choice this
    // measures the wheelbase between the two inner axles.
    if (!rear || u.RearAxles[i].Offset.x < rear->Offset.x) rear = &u.RearAxles[i];
  }
  // The mean tyre radius over front and rear axles, 0 for a unit without axles. Tyres of 1.0 and
  // 0.8 give (0.5 + 0.4) / 2 = 0.45.
  u.AxleCenterLine = axles ? radii / axles : 0.0;

  UnitExtentsBox body;
  if (ObjectMapEntry *entry = GetSpineUnitsOMEntry(library, unit)) {
    AddBodyGroups(library, unit, entry, kBodyGroup, factor, &body);
    // The second group type counts when the first added no point. If neither does, or the unit has
    // no map entry, the body limits below are the box's starting values.
    if (!body.set) AddBodyGroups(library, unit, entry, kDetailedBodyGroup, factor, &body);
  }
  u.BodyMaxX = body.maxX;
  u.BodyMinX = body.minX;
  u.BodyMaxY = body.maxY;
  u.BodyMinY = body.minY;
  u.BodyLength = u.BodyMaxX - u.BodyMinX;
  u.BodyWidth = u.BodyMaxY - u.BodyMinY;

  // Without a front axle the overhang and wheelbase are measured from the datum. Example: a front
  // axle at 1.2, a rear axle at 6 and a body from -0.3 to 8 give a front overhang of 1.5, a
  // wheelbase of 4.8 and a rear overhang of 2, which add up to the body length of 8.3.
  const double fx = front ? front->Offset.x : 0.0;
  u.FrontOverhang = fx - u.BodyMinX;
  // The rear end of the wheelbase is the rear axle, failing that the physical coupling, and
  // failing that the end of the body.
  if (rear)
    u.WheelBase = rear->Offset.x - fx;
  else if (u.PhysicalRearCoupling)
    u.WheelBase = u.RearCouplingOffset - fx;
  else
    u.WheelBase = u.BodyMaxX;
  // A unit whose body has no length gets no rear overhang, since there is no body end to measure
  // to.
  if (rear && u.BodyLength != 0.0)
    u.RearOverhang = u.BodyMaxX - rear->Offset.x;
  else if (!rear && u.PhysicalRearCoupling && u.BodyLength != 0.0)
    u.RearOverhang = u.BodyMaxX - u.RearCouplingOffset;
  else
    u.RearOverhang = 0.0;

  double minX = std::min(u.BodyMinX, 0.0), maxX = std::max(u.BodyMaxX, 0.0);
  // Widens the x range by an axle's tyres. A tandem bogie's further axles lie in the direction of
  // towards: forward for front axles, rearward for rear ones. Three bogie axles 1.4 apart from x 6
  // reach 8.8 at the rear, and with tyres of 1.0 the limit becomes 9.3.
  auto extend = [&](const SpineAxle &a, double towards) {
    double far = a.Offset.x;
    if (a.Type == kAxleTandemBogies && a.TotalBogieAxles > 1)
      far += towards * (a.TotalBogieAxles - 1) * a.BogieAxleSpacing;
    for (double x : {a.Offset.x, far}) {
      minX = std::min(minX, x - a.TyreDiameter / 2.0);
      maxX = std::max(maxX, x + a.TyreDiameter / 2.0);
    }
  };
  for (int32_t i = 1; i <= u.TotalAxlesFront && i < kSpineAxleSlots; ++i) extend(u.FrontAxles[i], -1.0);
  for (int32_t i = 1; i <= u.TotalAxlesRear && i < kSpineAxleSlots; ++i) extend(u.RearAxles[i], 1.0);
  // Taken in without asking for PhysicalRearCoupling; when offset and length are both 0 it falls
  // on the datum, which the range already holds.
  const double hitch = u.RearCouplingOffset + u.RearCouplingLength;
  minX = std::min(minX, hitch);
  maxX = std::max(maxX, hitch);
  u.OverallMaxX = maxX;
  u.OverallMinX = minX;
  // Across the unit the overall box is the body box: the wheels widen the x range alone.
  u.OverallMaxY = u.BodyMaxY;
  u.OverallMinY = u.BodyMinY;
  u.OverallLength = maxX - minX;
  u.OverallWidth = u.BodyWidth;
  return 1;
}

// Refreshes each unit of the path's vehicle, using the vehicle's own scale factor. A path without
// a vehicle has nothing to refresh and answers 1; a missing path answers -1.
int32_t CalculateSpineUnitExtents(PathHeader *path) {
  if (!path) return -1;
  SpineVehicle *vehicle = path->SpineVehicle;
  if (!vehicle) return 1;
  SpineUnit *units = SpineVehicleUnits(vehicle);
  for (int32_t i = vehicle->NumberOfSpines - 1; i >= 0; --i)
    CalculateUnitExtents(path->VehicleData, &units[i], vehicle->DBUToDUFactor);
  return 1;
}

// ---- The path kind in the drawing model ----------------------------------------------------------

namespace {

constexpr const char *kSource = "drv/DRV_DWGCODE";
constexpr int32_t kRefused = -1;
// A clone flag that makes the same full copy as 0, except that ImportedData is carried over, as it
// is for any flag other than 0.
constexpr int32_t kCloneFlagPlain = 1234;

// A cleared drawing context for one walk of path.
struct PathWalk {
  // The context belongs to the walk and goes with it on every return, so a callback must not keep
  // a pointer to it.
  std::unique_ptr<DoFuncData> context = std::make_unique<DoFuncData>();
  PathWalk(PathHeader *path, DwgExternalEntity *entity, DoFuncCallback callback) {
    context->CurrentObject = path;
    context->EngineRecord = reinterpret_cast<MelbrinCadEntity *>(path);
    context->CurrentEntity = entity ? &entity->Entity : nullptr;
    context->Callback = callback;
  }
  // Lets a caller fill in further fields between construction and Run; they have to be set before
  // Run, which hands the context to the walk.
  DoFuncData *operator->() { return context.get(); }
  // Walks when the context can hand its primitives to someone: a walk without a callback draws
  // nothing and is refused.
  int32_t Run() { return context->Callback ? WalkPathReports(context.get()) : kRefused; }
};

// Null unless the record is a path. The header is read before the cast, so the pointer must be
// null or point at a real record.
PathHeader *PathOfRecord(void *record) {
  return record && RecordHeader(record)->StructID == STRUCTID_PathHeader ? static_cast<PathHeader *>(record) : nullptr;
}
// Checks twice: the entity must be of the path kind and the record it holds must be a path. An
// entity whose path was dropped holds null and is therefore refused by the methods that start
// here.
PathHeader *PathOfEntity(DwgExternalEntity *entity) {
  if (!entity || entity->Entity.Header.StructID != STRUCTID_DwgEntityOstranePath) return nullptr;
  return PathOfRecord(entity->MelbrinCadEntity);
}

int32_t DropPathEntity(DwgExternalEntity *entity) {
  if (!entity || entity->Entity.Header.StructID != STRUCTID_DwgEntityOstranePath) return kRefused;
  auto *path = PathOfRecord(entity->MelbrinCadEntity);
  if (path) DropPath(&path);
  // Cleared so that a later drop or draw of the same entity finds no path instead of a freed one.
  // An entity that had none still answers 1.
  entity->MelbrinCadEntity = nullptr;
  return 1;
}

int32_t ClonePathEntity(DwgExternalEntity *target, DwgExternalEntity *source, int32_t flag) {
  if (!target || target->Entity.Header.StructID != STRUCTID_DwgEntityOstranePath) return kRefused;
  PathHeader *from = PathOfEntity(source);
  // The source is checked before the target is touched, and the check also covers a null source,
  // which the lines below read.
  if (!from) return kRefused;
  if (flag) target->Attribs.ImportedData = source->Attribs.ImportedData;
  // This comes before the new path is made, so a clone refused further down leaves the target with
  // the source's attributes.
  CopyDwgEntityAttribs(target->Entity.Drawing, &target->Attribs, source->Entity.Drawing, &source->Attribs);
  PathHeader *path = nullptr;
  if (CreatePath(0, 0, 0.0, from->VerticalClearance, target->Entity.Drawing, &path) != 1 || !path) {
    DropPath(&path);
    return kRefused;
  }
  // Entity and path point at each other: the entity finds its data through the first link, and
  // CalculatePathExtents finds the entity through the second.
  target->MelbrinCadEntity = path;
  path->HostData.WrappingEntity = target;
  if (flag == 0 || flag == kCloneFlagPlain) {
    ClonePathData(path, from, 1, 0, 0);
    return 1;
  }
  // A copy for editing: it shares the source's vehicle and is drawn as a silent preview.
  ClonePathData(path, from, 1, 1, 0);
  // MovePathRecordGrip copies this mark into Preview and BeingDragged when a grip of the copy is
  // moved.
  path->HostData.EditedInDrag = 1;
  path->HostData.Preview = 1;
  path->Silent = 1;
  path->PreviewFlags[0] = path->PreviewFlags[1] = 0;
  path->HostData.WrappingEntity = target;
  return 1;
}

int32_t DrawPathWithCallback(void *callerContext, void *secondContext, DwgExternalEntity *entity,
                             DoFuncCallback callback) {
  PathHeader *path = PathOfEntity(entity);
  if (!path) return kRefused;
  PathWalk walk(path, entity, callback);
  walk->CallbackData = callerContext;
  walk->SecondCallbackData = secondContext;
  return walk.Run();
}

// Gathers the limits through the four pointers. They are not reset here, so the caller's starting
// values take part; CalculatePathExtents shows suitable ones. The callback must expect a
// DwgExtentsContext as its data, and that context lives on this stack until the walk ends.
int32_t DrawPathExtents(DwgExternalEntity *entity, double *minX, double *minY, double *maxX, double *maxY,
                        DoFuncCallback callback) {
  PathHeader *path = PathOfEntity(entity);
  if (!path) return kRefused;
  DwgExtentsContext box{entity->Entity.Drawing, minX, minY, maxX, maxY};
  PathWalk walk(path, entity, callback);
  walk->CallbackData = &box;
  return walk.Run();
}

// The draws at a point and in a view are handed no callback: their context is filled as for any walk,
// but with nobody to take the primitives the walk is refused (-1). Nothing in the system calls them.
int32_t DrawPathAtPoint(DwgExternalEntity *entity, sPoint *point, double value1, double value2, void *value3,
                        void *value4, void *value5, uint32_t mode1, uint32_t mode2, void *value6, void *value7,
                        void *value8, void *value9, void *value10, void *callerContext) {
  PathHeader *path = PathOfEntity(entity);
  if (!path) return kRefused;
  PathWalk walk(path, entity, nullptr);
  walk->CallbackData = callerContext;
  SetDwgKindPointQuery(walk.context.get(), point, value1, value2, value3, value4, value5, mode1, mode2, value6, value7,
                       value8, value9, value10);
  return walk.Run();
}

int32_t DrawPathInView(DwgExternalEntity *entity, DwgEntityView *view, sPoint *point, double scale, uint32_t mode1,
                       uint32_t mode2, uint32_t mode3, void *value1, void *value2, void *callerContext) {
  PathHeader *path = PathOfEntity(entity);
  if (!path || !view) return kRefused;
  PathWalk walk(path, entity, nullptr);
  walk->CallbackData = callerContext;
  SetDwgKindViewWalk(walk.context.get(), view, point, scale, mode1, mode2, mode3, value1, value2);
  return walk.Run();
}

int32_t DrawPathWithContext(DwgExternalEntity *entity, void *callerContext, DoFuncCallback callback) {
  PathHeader *path = PathOfEntity(entity);
  if (!path) return kRefused;
  PathWalk walk(path, entity, callback);
  walk->CallbackData = callerContext;
  walk->PlainDraw = 1;
  return walk.Run();
}

// As the other draws, but the callback gets the entity's parent as its data in place of something
// from the caller.
int32_t DrawPathWithParent(DwgExternalEntity *entity, DoFuncCallback callback) {
  PathHeader *path = PathOfEntity(entity);
  if (!path) return kRefused;
  PathWalk walk(path, entity, callback);
  walk->CallbackData = entity->Entity.Parent;
  return walk.Run();
}

int32_t ExplodePathEntity(DwgExternalEntity *entity, uint32_t value, DwgEntity *parent, DoFuncCallback callback) {
  PathHeader *path = PathOfEntity(entity);
  if (!path) return kRefused;
  PathWalk walk(path, entity, callback);
  // The parent travels as the second callback data; the first is left as the cleared context has
  // it.
  walk->SecondCallbackData = parent;
  walk->ExplodeMode = 1;
  walk->NoOutlineReuse = 1;
  walk->ShapeExclusionMask = value;
  return walk.Run();
}

int32_t ListPathRecord(void *record) { return ListPathDetails(PathOfRecord(record)); }

int32_t GetPathBasePoint(void *record, sPoint *point) {
  PathHeader *path = PathOfRecord(record);
  if (!path) return kRefused;
  // A path without points still answers 1 and leaves point as it was, so the caller should give it
  // a value beforehand.
  const auto *first = static_cast<PathPoint *>(path->Points.Head);
  if (first && point) *point = first->FrontPathLocationPoint;
  return 1;
}

int32_t TransformPathRecord(void *record, sMatrix *matrix) {
  PathHeader *path = PathOfRecord(record);
  return path ? TransformPath(path, matrix) : kRefused;
}

int32_t DefinePathRecordGrips(void *record, double gripSize, DwgEntityGripList *grips) {
  PathHeader *path = PathOfRecord(record);
  return path ? DefinePathGrips(path, gripSize, grips) : kRefused;
}

// The dragged copy is drawn as the edited one is, and the report a graph or profile grip chose before
// does not stay chosen across the move.
int32_t MovePathRecordGrip(void *record, DwgEntityGrip *grip, sPoint *point, uint16_t *) {
  PathHeader *path = PathOfRecord(record);
  if (!path) return kRefused;
  // Both flags follow EditedInDrag, so they are also cleared where it is 0. They and the two
  // reports are set before MovePathGrip, which thus works on the new state.
  path->HostData.Preview = path->HostData.EditedInDrag;
  path->HostData.BeingDragged = path->HostData.EditedInDrag;
  path->CurrentReport = nullptr;
  path->CurrentSubReport = nullptr;
  return MovePathGrip(path, grip, point);
}

int32_t IsPathRecordControlledBy(void *record, void *link) {
  return PathOfRecord(record) ? IsPathControlledBy(record, link) : kRefused;
}
int32_t UpdatePathRecordFromController(void *controller, void *controlled, void *link, int32_t flag) {
  // The record that is to change must be a path; the controller is passed on unchecked.
  return PathOfRecord(controlled) ? UpdatePathFromController(controller, controlled, link, flag) : kRefused;
}

// Nothing has to be undone when a grip edit stops, so any argument is answered with 1.
int32_t PathGripEditStopped(int32_t) { return 1; }

// One line of a listing: the label of a built-in text, then the value.
void ListLine(uint32_t labelID, const char16_t *text) {
  char16_t label[256];
  GetPNCoreString(labelID, label, int32_t(sizeof label), nullptr, nullptr, nullptr, nullptr);
  // The label is set right-aligned in 34 columns so that the values line up; a null text prints as
  // an empty value.
  DisplayCADText(WFormatString(u"%34s %s", label, text ? text : u"").c_str());
}
void ListLine(uint32_t labelID, int32_t value) {
  char16_t label[256];
  GetPNCoreString(labelID, label, int32_t(sizeof label), nullptr, nullptr, nullptr, nullptr);
  DisplayCADText(WFormatString(u"%34s %li", label, value).c_str());
}

}  // namespace

int32_t RegisterPathEntityFunctions() {
  // Start-up runs every module initialisation twice; the kind is one record all the same.
  if (FindExternalFuncFromID(STRUCTID_DwgEntityOstranePath)) return 1;
  // Cleared first, so a function not assigned below stays null.
  DwgExternalEntityFunctions kind{};
  kind.TypeNameTextID = kPathKindNameTextID;
  kind.Drop = DropPathEntity;
  kind.Clone = ClonePathEntity;
  kind.DrawWithCallback = DrawPathWithCallback;
  kind.DrawExtents = DrawPathExtents;
  kind.DrawAtPoint = DrawPathAtPoint;
  kind.DrawInView = DrawPathInView;
  kind.DrawWithContext = DrawPathWithContext;
  kind.DrawWithParent = DrawPathWithParent;
  kind.Explode = ExplodePathEntity;
  kind.List = ListPathRecord;
  kind.IsControlledBy = IsPathRecordControlledBy;
  kind.UpdateFromController = UpdatePathRecordFromController;
  kind.GetBasePoint = GetPathBasePoint;
  kind.Transform = TransformPathRecord;
  kind.DefineGrips = DefinePathRecordGrips;
  kind.MoveGrip = MovePathRecordGrip;
  kind.GripEditStopped = PathGripEditStopped;
  // These two IDs are the ones PathOfEntity and PathOfRecord test; if they differed, the functions
  // above would refuse their own entities.
  kind.EntityType = STRUCTID_DwgEntityOstranePath;
  kind.DataStructID = STRUCTID_PathHeader;
  return RegisterDwgExternalEntityFunctions(&kind, kSource, __LINE__);
}

int32_t ListPathDetails(PathHeader *path) {
  // Refuses null and records of another kind, also for callers that do not come through
  // ListPathRecord.
  path = PathOfRecord(path);
  if (!path) return kRefused;
  // A reference, not a copy: the status text refreshed near the end is seen through it.
  const HostInterfaceData &host = path->HostData;
  ListLine(10085, host.ID);
  ListLine(10019, path->SpineVehicle ? path->SpineVehicle->VehicleName : u"");
  const char16_t *title = host.Title ? sCharPtr(host.Title) : nullptr;
  if (title && title[0]) ListLine(10020, title);
  const char16_t *comment = host.Comment ? sCharPtr(host.Comment) : nullptr;
  if (comment && comment[0]) ListLine(10077, comment);

  // The path's own settings and unit come first, then the owner's settings and the unit found
  // there; unit may still be null when it reaches FormatUnitValue.
  const auto *settings = host.Settings ? host.Settings : static_cast<const DrawingSettings *>(path->Header.Owner);
  const ScalingUnitDetails *unit = host.DrawingUnits ? host.DrawingUnits : settings ? settings->DrawingUnits : nullptr;
  // A factor of 0 counts as 1, since both uses divide by it. With a factor of 1000 the scale line
  // shows 0.001, and a length of 25000 drawing units is listed as 25.
  const double toUser = host.UnitToDUFactor != 0.0 ? host.UnitToDUFactor : 1.0;
  char16_t value[128];
  FormatUnitValue(unit, 1.0 / toUser, value, 128);
  ListLine(10021, value);

  int32_t sections = 0, steps = 0;
  double length = 0.0;
  for (auto *s = static_cast<PathSection *>(path->Sections.Head); s; s = NextRecord(s)) {
    ++sections;
    steps += s->TotalSteps;
    length += s->TotalLengthInDU;
  }
  ListLine(10078, sections);
  ListLine(10079, steps);
  FormatUnitValue(unit, length / toUser, value, 128);
  ListLine(10129, value);
  // Must come before the next line, which prints the text this call brings up to date.
  SetPathStatusText(path, 0);
  ListLine(10131, host.StatusText ? sCharPtr(host.StatusText) : u"");
  return 1;
}

// Gives the path's box in min and max, either of which may be null. Both are zeroed first and stay
// so when there is no path or nothing was drawn, so the answer alone does not tell whether a box
// was found.
int32_t CalculatePathExtents(PathHeader *path, uint32_t flags, sPoint *min, sPoint *max) {
  if (min) *min = sPoint{};
  if (max) *max = sPoint{};
  if (!path || (!min && !max)) return 1;
  // The limits start reversed, so the first point drawn replaces them all, and limits still
  // reversed after the walk mean that nothing was drawn.
  double minX = 1e38, minY = 1e38, maxX = -1e38, maxY = -1e38;
  // No drawing: texts, which only a drawing's font can measure, add nothing.
  DwgExtentsContext box{nullptr, &minX, &minY, &maxX, &maxY};
  PathWalk walk(path, path->HostData.WrappingEntity, DwgEntityExtentsCallback);
  walk->CallbackData = &box;
  walk->NoOutlineReuse = 1;
  walk->ShapeExclusionMask = flags;
  const int32_t status = walk.Run();
  // Equal limits pass, so a single point or a straight line along an axis still counts as a box.
  if (maxX >= minX && maxY >= minY) {
    if (min) *min = sPoint{minX, minY, 0.0};
    if (max) *max = sPoint{maxX, maxY, 0.0};
  }
  return status;
}
