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
#include "drv/DRV_SPINEVH.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kBodyGroup = -2;
constexpr int32_t kDetailedBodyGroup = -13;
constexpr int32_t kFromFarEndFeature = -62;
constexpr int32_t kTandemBogies = -30;
constexpr int32_t kArcShape = -44;     // an arc about the shape's origin
constexpr int32_t kCircleShape = -43;  // a circle about the shape's origin

sPoint Polar(const sPoint &c, double r, double angle) { return sPoint{c.x + r * std::cos(angle), c.y + r * std::sin(angle), c.z}; }

// Angle in [0, 2 pi).
double FullTurn(double a) {
  double r = std::fmod(a, GEN_TWO_PI);
  return r < 0.0 ? r + GEN_TWO_PI : r;
}

void AddBodyGroups(LibraryFileDetails *library, SpineUnit *unit, ObjectMapEntry *unitEntry, int32_t groupType,
                   double factor, UnitExtentsBox *box) {
  for (ObjectMapEntry *g = GetNextOrderedChild(library, unitEntry, 1, STRUCTID_ShapeGroup, nullptr); g;
       g = GetNextOrderedChild(library, unitEntry, 1, STRUCTID_ShapeGroup, g)) {
    auto *group = static_cast<ShapeGroup *>(MappedRow(library, g, kShapeGroupRowKind));
    if (!group || group->General.TypeID != groupType) continue;
    for (ObjectMapEntry *s = GetNextOrderedChild(library, g, 1, STRUCTID_Shape, nullptr); s;
         s = GetNextOrderedChild(library, g, 1, STRUCTID_Shape, s))
      AddShapeExtents(library, unit->UnitOMID, s, factor, &unit->OffsetAdjustment, box);
  }
}

}  // namespace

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

void AddArcExtents(UnitExtentsBox *box, const sPoint &c, double r, double a, double b) {
  if (!box) return;
  a = FullTurn(a);
  b = FullTurn(b);
  double middle = modAngle((a + b) / 2.0) + (a > b ? GEN_PI : 0.0);
  for (double angle : {a, b, middle}) {
    sPoint p = Polar(c, r, angle);
    box->Add(p.x, p.y);
  }
  for (double q : {0.0, GEN_HALF_PI, GEN_PI, 3.0 * GEN_HALF_PI}) {
    bool passed = a <= b ? (q >= a && q <= b) : (q >= a || q <= b);
    if (!passed) continue;
    sPoint p = Polar(c, r, q);
    box->Add(p.x, p.y);
  }
}

int32_t AddShapeExtents(LibraryFileDetails *library, int32_t unitOMID, ObjectMapEntry *shapeEntry, double factor,
                        const sPoint *adjustment, UnitExtentsBox *box) {
  auto *shape = static_cast<Shape *>(MappedRow(library, shapeEntry, kShapeRowKind));
  if (!shape || !box) return -1;
  sPoint o{};
  if (CalcOffsetFromSpineDatum(library, unitOMID, shapeEntry, &o, factor, adjustment) != 1) return -1;
  const double k = factor;
  if (shapeEntry->MyFeatureID == kFromFarEndFeature) o.x -= shape->Dim1 * k;
  switch (shape->General.TypeID) {
    case SHAPE_TRACTOR_BODY:
    case SHAPE_AIRCRAFT_BODY:
    case SHAPE_RAIL_CAR_BODY:
    case SHAPE_RECTANGLE: {
      if (shape->Dim1 == 0 && shape->Dim2 == 0) break;
      box->Add(o.x, o.y - shape->Dim2 * k / 2.0);
      box->Add(o.x + shape->Dim1 * k, o.y + shape->Dim2 * k / 2.0);
      break;
    }
    case SHAPE_JET_BLAST_CONTOUR: {
      Shape full{};
      CalculateDefaultValues(shape, nullptr, nullptr, &full, nullptr);
      const double l = full.Dim1 * k, w = full.Dim2 * k;
      box->Add(o.x, std::min(o.y - w, -o.y - w / 2.0));
      box->Add(o.x + l, std::max(o.y + w, w / 2.0 - o.y));
      break;
    }
    case SHAPE_ARC_SEGMENT: {
      const double width = shape->Dim1 * k;
      const double direction = shape->Dim2 / kThousandthsPerRadian;
      const double half = shape->Dim3 / kThousandthsPerRadian / 2.0;
      sPoint apex = o;
      double radius = shape->Dim4 * k;
      const double t = std::tan(half);
      if (width != 0.0 && t > 0.0) {
        const double setBack = (width / 2.0) / t;
        apex = Polar(o, setBack, direction + GEN_PI);
        radius += setBack;
      }
      AddArcExtents(box, apex, radius, direction - half, direction + half);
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
      for (const Vertex *block = shape->FirstVertex; block; block = block->NextVertex) {
        const VertexPoint *points = VertexBlockPoints(block);
        for (int32_t i = 0, n = VertexBlockPointCount(block); i < n; ++i)
          box->Add(o.x + points[i].X * k, o.y + points[i].Y * k);
      }
      break;
    }
    default:
      break;
  }
  return 1;
}

int32_t CalculateUnitExtents(LibraryFileDetails *library, SpineUnit *unit, double factor) {
  if (!unit) return -1;
  SpineUnit &u = *unit;
  // Axle centre line; F the front axle furthest back, R the rear axle furthest forward.
  const SpineAxle *front = nullptr, *rear = nullptr;
  double radii = 0.0;
  int32_t axles = 0;
  for (int32_t i = 1; i <= u.TotalAxlesFront && i < kSpineAxleSlots; ++i, ++axles) {
    radii += u.FrontAxles[i].TyreDiameter / 2.0;
    if (!front || u.FrontAxles[i].Offset.x > front->Offset.x) front = &u.FrontAxles[i];
  }
  for (int32_t i = 1; i <= u.TotalAxlesRear && i < kSpineAxleSlots; ++i, ++axles) {
    radii += u.RearAxles[i].TyreDiameter / 2.0;
    if (!rear || u.RearAxles[i].Offset.x < rear->Offset.x) rear = &u.RearAxles[i];
  }
  u.AxleCenterLine = axles ? radii / axles : 0.0;

  UnitExtentsBox body;
  if (ObjectMapEntry *entry = GetSpineUnitsOMEntry(library, unit)) {
    AddBodyGroups(library, unit, entry, kBodyGroup, factor, &body);
    if (!body.set) AddBodyGroups(library, unit, entry, kDetailedBodyGroup, factor, &body);
  }
  u.BodyMaxX = body.maxX;
  u.BodyMinX = body.minX;
  u.BodyMaxY = body.maxY;
  u.BodyMinY = body.minY;
  u.BodyLength = u.BodyMaxX - u.BodyMinX;
  u.BodyWidth = u.BodyMaxY - u.BodyMinY;

  const double fx = front ? front->Offset.x : 0.0;
  u.FrontOverhang = fx - u.BodyMinX;
  if (rear)
    u.WheelBase = rear->Offset.x - fx;
  else if (u.PhysicalRearCoupling)
    u.WheelBase = u.RearCouplingOffset - fx;
  else
    u.WheelBase = u.BodyMaxX;
  if (rear && u.BodyLength != 0.0)
    u.RearOverhang = u.BodyMaxX - rear->Offset.x;
  else if (!rear && u.PhysicalRearCoupling && u.BodyLength != 0.0)
    u.RearOverhang = u.BodyMaxX - u.RearCouplingOffset;
  else
    u.RearOverhang = 0.0;

  double minX = std::min(u.BodyMinX, 0.0), maxX = std::max(u.BodyMaxX, 0.0);
  auto extend = [&](const SpineAxle &a, double towards) {
    double far = a.Offset.x;
    if (a.Type == kTandemBogies && a.TotalBogieAxles > 1) far += towards * (a.TotalBogieAxles - 1) * a.BogieAxleSpacing;
    for (double x : {a.Offset.x, far}) {
      minX = std::min(minX, x - a.TyreDiameter / 2.0);
      maxX = std::max(maxX, x + a.TyreDiameter / 2.0);
    }
  };
  for (int32_t i = 1; i <= u.TotalAxlesFront && i < kSpineAxleSlots; ++i) extend(u.FrontAxles[i], -1.0);
  for (int32_t i = 1; i <= u.TotalAxlesRear && i < kSpineAxleSlots; ++i) extend(u.RearAxles[i], 1.0);
  const double hitch = u.RearCouplingOffset + u.RearCouplingLength;
  minX = std::min(minX, hitch);
  maxX = std::max(maxX, hitch);
  u.OverallMaxX = maxX;
  u.OverallMinX = minX;
  u.OverallMaxY = u.BodyMaxY;
  u.OverallMinY = u.BodyMinY;
  u.OverallLength = maxX - minX;
  u.OverallWidth = u.BodyWidth;
  return 1;
}
