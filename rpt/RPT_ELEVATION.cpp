/*
** Side elevation outlines of a unit (AddUnitElevation, outline kind -39; see RPT_SHPOUTLN.h): the
** unit's side-elevation shape groups stretched to its real size by their stretch lines, else the
** built-in elevation of its unit category, else a plain body line; with the unit's reference lines.
**
** Records owned here: the built-in elevation tables (ElevationRow, ElevationVertexRow), compiled in
** from RPT_defelv and RPT_defelvvx, the files the elevation table generator writes; a test may point
** the reader at tables of its own (SetElevationTables).
**
** Surprising on purpose:
** - x grows towards the unit's rear; built-in x positions count from the unit's largest front-axle
**   offset, and the y of a towed unit's built-in elevation from its front coupling height.
** - Each matching shape group is outlined once, with the stretch lines of that group alone.
** - A stretch list holds at most 29 lines and its ending entry: further stretch lines are left out.
** - Side-elevation groups that draw nothing (the library's default shape) give the unit's side from its
**   height data (ground clearance to overall height along the body), or nothing without those data.
*/
#include "rpt/RPT_SHPOUTLN.h"

#include "db/DB_OBJMAP.h"
#include "db/DB_RECORDS.h"
#include "drv/DRV_SPINEVH.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

enum : int32_t {
  SH_TYPE_Rectangle = -41,
  SH_TYPE_Polyline = -42,
  SH_TYPE_Circle = -43,
  SH_TYPE_Arc = -44,
  SH_TYPE_ArcSegment = -45,
  SH_TYPE_CutlineFront = -51,
  SH_TYPE_CutlineMiddle = -52,
  SH_TYPE_CutlineRear = -53,
  SH_TYPE_CutlineUpper = -57,
  SH_TYPE_CutlineLower = -58,
};

const ElevationRow kRows[] = {
#include "rpt/RPT_defelv"
    {0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0}},
};
const ElevationVertexRow kVertices[] = {
#include "rpt/RPT_defelvvx"
    {0, 0, 0, 0},
};
const ElevationTables kBuiltIn{kRows, kVertices};
ElevationTables gTables = kBuiltIn;

constexpr int32_t kStretchLines = kStretchEntries - 1;  // the last entry ends the list

double Radians(int32_t thousandths) { return thousandths / kThousandthsPerRadian; }

bool Lengthwise(int32_t type) { return type == STRETCH_Front || type == STRETCH_Middle || type == STRETCH_Rear; }
bool Heightwise(int32_t type) { return type == STRETCH_Upper || type == STRETCH_Lower; }

// The unit's own length for a lengthwise stretch line, its height above or below the coupling for a
// sideways one.
double StretchTo(const SpineUnit &u, int32_t type) {
  switch (type) {
    case STRETCH_Front: return u.FrontOverhang;
    case STRETCH_Middle: return u.WheelBase;
    case STRETCH_Rear: return u.RearOverhang;
    case STRETCH_Upper: return u.BodyAmountAboveCoupling;
    case STRETCH_Lower: return u.BodyAmountBelowCoupling;
    default: return 0.0;
  }
}

// The records of o other than stretch lines (which are drawn only in testing).
int32_t DrawnRecords(const ShapeOutlines *o) {
  int32_t n = 0;
  for (void *r = o->Records.Head; r; r = RecordHeader(r)->Next)
    if (RecordHeader(r)->StructID != STRUCTID_ShapeStretchLine) ++n;
  return n;
}

void ClearStretch(ShapeOutlines *o) {
  std::memset(o->StretchX, 0, sizeof(o->StretchX));
  std::memset(o->StretchY, 0, sizeof(o->StretchY));
}

// Appends an entry unless the list is full.
void Append(ShapeStretchEntry *list, int32_t type, double position, double from, double to) {
  int32_t n = 0;
  while (n < kStretchLines && list[n].Type != 0) ++n;
  if (n >= kStretchLines) return;
  list[n] = ShapeStretchEntry{uint32_t(type), position, 0.0, from, to};
}

// The unit's side from its height data: along its body, from its ground clearance up to its overall height
// (both above the ground, as the library unit gives them). 1 when drawn; 0 when the unit's overall height is
// a library default or not above its ground clearance.
int32_t HeightDataSide(const SpineUnit &u, int32_t unit, int32_t mode, ShapeOutlines *o) {
  const double top = u.FrontCouplingHeight + u.BodyAmountAboveCoupling;
  const double bottom = u.DefaultBodyAmountBelowCoupling ? 0.0 : u.FrontCouplingHeight - u.BodyAmountBelowCoupling;
  if (u.DefaultBodyAmountAboveCoupling || !(top > bottom) || !(u.BodyMaxX > u.BodyMinX)) return 0;
  const double x0 = u.BodyMinX, x1 = u.BodyMaxX;
  const OutlineXY ring[5] = {{x0, bottom}, {x1, bottom}, {x1, top}, {x0, top}, {x0, bottom}};
  const double kept = o->LateralOffset;
  o->LateralOffset = 0.0;  // heights above the ground, not above the axles
  const int32_t made = AddOutlinePoints(o, unit, mode, nullptr, -1, -1, ring, 5);
  o->LateralOffset = kept;
  return made > 0 ? 1 : 0;
}

// The built-in rows of a category, in table order.
std::vector<const ElevationRow *> RowsOf(int32_t category) {
  std::vector<const ElevationRow *> rows;
  if (category == 0 || !gTables.Rows) return rows;
  for (const ElevationRow *r = gTables.Rows; r->Category != 0 || r->ShapeType != 0 || r->RowID != 0; ++r)
    if (r->Category == category) rows.push_back(r);
  return rows;
}

void BuiltInRows(const std::vector<const ElevationRow *> &rows, const SpineUnit &u, int32_t unit, int32_t mode,
                 double front, double k, ShapeOutlines *o) {
  // First the stretch lines, so that every drawn point is stretched by all of them.
  for (const ElevationRow *r : rows) {
    const int32_t type = r->ShapeType;
    if (Lengthwise(type)) {
      double from = r->D[1] * k, to = StretchTo(u, type);
      if (u.BodyLength == 0.0 && type != STRETCH_Middle) from = to = 0.0;
      Append(o->StretchX, type, front + r->X * k, from, to);
    } else if (Heightwise(type) && StretchTo(u, type) != 0.0) {
      Append(o->StretchY, type, r->Y * k, r->D[1] * k, StretchTo(u, type));
    }
  }
  SetStretchAmounts(o);
  for (const ElevationRow *r : rows) {
    const double x = front + r->X * k, y = r->Y * k;
    const sPoint at{x, y, 0.0};
    switch (r->ShapeType) {
      case SH_TYPE_CutlineLower:
      case SH_TYPE_CutlineUpper:
        AddHeightStretchLine(o, unit, mode, nullptr, y, k, r->ShapeType);
        break;
      case SH_TYPE_CutlineFront:
      case SH_TYPE_CutlineMiddle:
      case SH_TYPE_CutlineRear:
        AddLengthStretchLine(o, unit, mode, nullptr, x, k, r->ShapeType);
        break;
      case SH_TYPE_ArcSegment:
        AddOutlineFan(o, unit, mode, nullptr, &at, r->D[1] * k, Radians(r->D[2]), Radians(r->D[3]), r->D[4] * k);
        break;
      case SH_TYPE_Arc:
        AddOutlineArc(o, unit, mode, nullptr, -1, &at, r->D[3] * k, Radians(r->D[1]), Radians(r->D[2]));
        break;
      case SH_TYPE_Circle:
        AddOutlineCircle(o, unit, mode, nullptr, -1, -1, &at, r->D[1] * k);
        break;
      case SH_TYPE_Polyline: {
        std::vector<OutlineXY> points;
        const ElevationVertexRow *v = gTables.Vertices;
        while (v && v->RowID != 0 && v->RowID != r->RowID) ++v;
        for (; v && v->RowID != 0 && v->RowID == r->RowID && int32_t(points.size()) < r->D[0]; ++v)
          points.push_back(OutlineXY{x + v->X * k, y + v->Y * k});
        AddOutlinePoints(o, unit, mode, nullptr, -1, -1, points.data(), int32_t(points.size()));
        break;
      }
      case SH_TYPE_Rectangle: {
        const double l = r->D[1] * k, h = r->D[2] * k;
        if (l == 0.0 && h == 0.0) break;
        const OutlineXY ring[5] = {{x + l, y + h / 2}, {x, y + h / 2}, {x, y - h / 2}, {x + l, y - h / 2}, {x + l, y + h / 2}};
        AddOutlinePoints(o, unit, mode, nullptr, -1, -1, ring, 5);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

const ElevationTables &BuiltInElevationTables() { return kBuiltIn; }

ElevationTables SetElevationTables(const ElevationTables *tables) {
  const ElevationTables previous = gTables;
  gTables = tables ? *tables : kBuiltIn;
  return previous;
}

int32_t AddUnitElevation(LibraryFileDetails *library, SpineVehicle *vehicle, int32_t i, int32_t mode,
                         ObjectMapEntry *const *groups, ShapeOutlines *o) {
  if (!library || !vehicle || !o || i < 0 || i >= vehicle->NumberOfSpines) return -1;
  SpineUnit *units = SpineVehicleUnits(vehicle);
  SpineUnit &u = units[i];
  const double k = vehicle->DBUToDUFactor == 0.0 ? 1.0 : vehicle->DBUToDUFactor;
  ClearStretch(o);
  o->LateralOffset = 0.0;
  double front = 0.0;
  for (int32_t a = 1; a <= u.TotalAxlesFront && a < kSpineAxleSlots; ++a)
    front = a == 1 ? u.FrontAxles[a].Offset.x : std::max(front, u.FrontAxles[a].Offset.x);
  AddLengthStretchLine(o, i, mode, nullptr, front, k, STRETCH_Reference);

  o->LateralOffset = u.AxleCenterLine;
  if (o->LateralOffset == 0.0 && i > 0) o->LateralOffset = units[i - 1].AxleCenterLine;
  if (o->LateralOffset == 0.0 && i + 1 < vehicle->NumberOfSpines) o->LateralOffset = units[i + 1].AxleCenterLine;

  int32_t result = 1;
  bool matched = false;
  const int32_t before = DrawnRecords(o);
  for (ObjectMapEntry *const *g = groups; g && *g; ++g) {
    if ((*g)->ParentOMID != u.UnitOMID) continue;
    matched = true;
    ClearStretch(o);
    for (ObjectMapEntry *s = GetNextOrderedChild(library, *g, 0, STRUCTID_Shape, nullptr); s;
         s = GetNextOrderedChild(library, *g, 0, STRUCTID_Shape, s)) {
      const auto *shape = static_cast<const Shape *>(s->Object);
      if (!shape) continue;
      const int32_t type = shape->General.TypeID;
      const bool lengthwise = Lengthwise(type);
      if (!lengthwise && !(Heightwise(type) && s->ObjectStatus >= 65535 && StretchTo(u, type) != 0.0)) continue;
      sPoint at{};
      if (CalcOffsetFromSpineDatum(library, u.UnitOMID, s, &at, k, &u.OffsetAdjustment) != 1) {
        result = -1;
        break;
      }
      Append(lengthwise ? o->StretchX : o->StretchY, type, lengthwise ? at.x : at.y, shape->Dim1 * k, StretchTo(u, type));
    }
    if (result != 1) break;
    SetStretchAmounts(o);
    ObjectMapEntry *one[] = {*g, nullptr};
    BuildShapeOutlines(library, vehicle, i, 1, mode, one, o);
  }
  // Groups that draw nothing (the library's default shape, an undimensioned rectangle, or stretch lines
  // alone) stand for the unit's side as its height data give it; without those data the unit has no side
  // (a made-up one would give the clearance check heights the unit has not).
  if (result == 1 && matched && DrawnRecords(o) == before) {
    ClearStretch(o);
    HeightDataSide(u, i, mode, o);
  }
  bool builtIn = false;
  if (result == 1) {
    if (!matched && u.UnitCategoryID != 0) {
      if (i > 0 && u.FrontCouplingHeight != 0.0) o->LateralOffset = u.FrontCouplingHeight;
      ClearStretch(o);
      AddHeightStretchLine(o, i, mode, nullptr, 0.0, k, STRETCH_Reference);
      const std::vector<const ElevationRow *> rows = RowsOf(u.UnitCategoryID);
      builtIn = !rows.empty();
      BuiltInRows(rows, u, i, mode, front, k, o);
    } else {
      AddHeightStretchLine(o, i, mode, nullptr, 0.0, k, STRETCH_Reference);
    }
  }
  o->LateralOffset = 0.0;
  ClearStretch(o);
  if (result == 1 && !matched && !builtIn) AddElevationFallbackLine(vehicle, i, o, mode);
  return result;
}
