/*
** 3D vehicle bodies and wheels (see VRX_3DBody.h).
*/
#include "HOST/VRX/VRX_3DBody.h"

#include "HOST/COMMON/HOST_Blocks.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_AnimateStubs.h"
#include "HOST/VRX/VRX_InteractiveStubs.h"
#include "clay/CLAY_SETTINGS.h"
#include "drv/DRV_3DShapes.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdDb3dEntities.h"
#include "platform/vendrak/VdDbEntities.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// A full circle is cut into this many lines. An arc gets its share rounded down plus one: a sweep
// of 1 radian gives floor(32 / 6.283) + 1 = 6 pieces, so 7 points.
constexpr int32_t kCirclePieces = 32;
// WheelFace and WheelBand must use the same count, otherwise the edge of the band would not meet
// the rims of the two discs.
constexpr int32_t kWheelSegments = 25;

// Shared by everything drawn through AppendNewEntity. While it is null, new entities keep the
// layer that the database defaults give them.
VdDbObjectId gAnimationLayer;

// A factor of 0 counts as 1. Otherwise the slice spacing and the detail offset would both become
// 0.
double Factor(double f) { return f == 0.0 ? 1.0 : f; }

// The cast is unchecked, so a context passed to the callbacks here must carry a
// Path3DAnimateFuncData as its CallbackData.
Path3DAnimateFuncData *ProfileOf(DoFuncData *context) {
  return context ? static_cast<Path3DAnimateFuncData *>(context->CallbackData) : nullptr;
}

// The body group of unit number (from 1): its own group value, or the next unit's when that is 0.
int32_t UnitShapeGroup(PathHeader *path, int32_t unitNumber) {
  SpineVehicle *v = path ? path->SpineVehicle : nullptr;
  if (!v || unitNumber < 1 || unitNumber > v->NumberOfSpines) return 0;
  SpineUnit *units = SpineVehicleUnits(v);
  // The last unit has no next one to borrow from, so its own value is returned even when it is 0;
  // PrimitivePoints then reads 0 as "no group filter".
  if (units[unitNumber - 1].BodyID != 0 || unitNumber >= v->NumberOfSpines) return units[unitNumber - 1].BodyID;
  return units[unitNumber].BodyID;
}

// The points of the context's primitive when it belongs to the profile's group (empty otherwise); the
// primitive is consumed. *closed: a circle or closed polyline.
std::vector<sPoint> PrimitivePoints(DoFuncData *context, bool *closed) {
  std::vector<sPoint> points;
  *closed = false;
  Path3DAnimateFuncData *data = ProfileOf(context);
  const int32_t kind = context->Kind;
  // Cleared before the tests below, so a primitive that is filtered out is consumed as well. A
  // caller that needs the kind must read it before calling.
  context->Kind = DOFUNC_None;
  if (!data) return points;
  auto *path = static_cast<PathHeader *>(context->CurrentObject);
  // A unit number of 0 resolves to group 0, so such a primitive passes only when the profile has
  // no group of its own.
  if (data->ShapeGroup != 0 && UnitShapeGroup(path, context->UnitNumber) != data->ShapeGroup) return points;
  if (data->Unit != 0 && context->UnitNumber != 0 && context->UnitNumber != data->Unit) return points;
  auto along = [&](const sPoint &c, double r, double start, double sweep, int32_t n) {
    for (int32_t i = 0; i <= n; ++i) {
      const double a = start + sweep * i / n;
      points.push_back(sPoint{c.x + r * std::cos(a), c.y + r * std::sin(a), 0.0});
    }
  };
  switch (kind) {
    case DOFUNC_Arc: {
      // Brings the sweep into one turn counted upwards. In degrees, an arc from 350 to 10 gives
      // -340, which becomes 20 after the correction.
      double sweep = std::fmod(context->ArcEndAngle - context->ArcStartAngle, GEN_TWO_PI);
      if (sweep < 0.0) sweep += GEN_TWO_PI;
      along(context->ArcCentre, context->ArcRadius, context->ArcStartAngle, sweep,
            1 + int32_t(std::floor(kCirclePieces * sweep / GEN_TWO_PI)));
      break;
    }
    case DOFUNC_Circle:
      along(context->CircleCentre, context->CircleRadius, 0.0, GEN_TWO_PI, kCirclePieces);
      points.back() = points.front();  // exactly, so that no closing line follows
      *closed = true;
      break;
    case DOFUNC_Polyline: {
      const sPLine *line = context->Polyline;
      if (!line) break;
      for (const sPLineVertex *v = line->GetFirstVertex(); v; v = v->NextVertex()) points.push_back(v->Point);
      *closed = context->Closed != 0;
      break;
    }
    default: break;
  }
  return points;
}

// The primitive's lines into the width (x, y) or height (x, z as y) values.
int32_t LinesIntoProfile(DoFuncData *context, bool height) {
  bool closed = false;
  const std::vector<sPoint> points = PrimitivePoints(context, &closed);
  Path3DAnimateFuncData *data = ProfileOf(context);
  if (!data || points.size() < 2) return 1;
  auto add = [&](const sPoint &a, const sPoint &b) {
    if (height) HostAddLineToHeightValues(data, a, b);
    else HostAddLineToWidthValues(data, a, b);
  };
  for (size_t i = 0; i + 1 < points.size(); ++i) add(points[i], points[i + 1]);
  const sPoint &first = points.front(), &last = points.back();
  // A circle's last point is its first again: no closing line.
  if (closed && (first.x != last.x || first.y != last.y)) add(last, first);
  return 1;
}

// Offers one line to the slices it crosses. The ends are taken by value because they may be
// swapped here.
void AddLine(Path3DAnimateFuncData *data, sPoint a, sPoint b, bool height) {
  // Counted up before any value is offered, so line numbers start at 1 and 0 can mean "no line
  // yet" in a slice. The count runs on from the width lines into the height lines.
  data->LineCounter += 1;
  // Slices lie in rising x, so the ends are ordered to make i <= j for the loop below.
  if (a.x > b.x) std::swap(a, b);
  const int32_t i = HostFindWidthValueIndex(data, a.x), j = HostFindWidthValueIndex(data, b.x);
  auto offer = [&](int32_t index, double value) {
    if (height) HostCheckHeightValue(data, index, value);
    else HostCheckWidthValue(data, index, value);
  };
  // A line within one slice offers both ends. Taking its value at the slice's X would lose the
  // extent of a vertical line: one from y 0 to y 2 must give minimum 0 and maximum 2.
  if (i == j) {
    offer(i, a.y);
    offer(i, b.y);
    return;
  }
  // Here the value is taken at the slice's own X. With slices at 0, 1, 2, 3 and a line from (1.2,
  // 0) to (3, 1.8), slice 1 lies before the line and gets the end value 0, slice 2 gets 0.8 and
  // slice 3 gets 1.8.
  for (int32_t t = i; t <= j; ++t) {
    double y = 0.0;
    HostGetYatX(a, b, data->Slices[t].X, &y);
    offer(t, y);
  }
}

// Widens the slice's minimum and maximum by value and records which line set them. An index
// outside the slices is ignored.
void CheckValue(Path3DAnimateFuncData *data, int32_t index, double value, bool height) {
  if (!data || index < 0 || index > data->SliceCount - 1) return;
  Path3DSlice &s = data->Slices[index];
  int32_t &minLine = height ? s.MinHeightLine : s.MinWidthLine;
  int32_t &maxLine = height ? s.MaxHeightLine : s.MaxWidthLine;
  double &minValue = height ? s.MinHeight : s.MinWidth;
  double &maxValue = height ? s.MaxHeight : s.MaxWidth;
  // A line number of 0 marks an unset value, so the first offer is taken whatever it is and sets
  // both minimum and maximum. The comparison is strict: on a tie the earlier line keeps the slice,
  // which keeps runs of equal lines together for SameLines.
  if (minLine == 0 || minValue > value) minValue = value, minLine = data->LineCounter;
  if (maxLine == 0 || maxValue < value) maxValue = value, maxLine = data->LineCounter;
}

// Compares the numbers of the defining lines, not the values. Where the same four lines bound
// neighbouring slices the sides run straight, so one flat piece can span them all.
bool SameLines(const Path3DSlice &a, const Path3DSlice &b) {
  return a.MinWidthLine == b.MinWidthLine && a.MaxWidthLine == b.MaxWidthLine && a.MinHeightLine == b.MinHeightLine &&
         a.MaxHeightLine == b.MaxHeightLine;
}

// Drops the slices without height; how many remain.
int32_t DropSlicesWithoutHeight(Path3DAnimateFuncData *data) {
  // Squeezes the array in place; m never passes i, so no slice is overwritten before it is read.
  // Afterwards the slices may no longer be evenly spaced, and a second call finds nothing more to
  // drop.
  int32_t m = 0;
  for (int32_t i = 0; i < data->SliceCount; ++i)
    if (!(data->Slices[i].MinHeight == 0.0 && data->Slices[i].MaxHeight == 0.0)) data->Slices[m++] = data->Slices[i];
  data->SliceCount = m;
  return m;
}

// The slice indices that give rows (see the Part): the first slice, and at every break of a run, or the
// last slice, the slice before it and the slice itself (a row already given is not given again).
std::vector<int32_t> RowSlices(const Path3DAnimateFuncData *data) {
  std::vector<int32_t> rows;
  const int32_t m = data->SliceCount;
  if (m < 1) return rows;
  rows.push_back(0);
  int32_t run = 0;
  for (int32_t j = 1; j < m; ++j) {
    // Compared with the start of the run. If slices 0 to 4 are bounded by lines A A A B B, the
    // break at 3 gives rows 2 and 3 and the last slice gives row 4, so the result is 0, 2, 3, 4.
    const bool breaks = !SameLines(data->Slices[j], data->Slices[run]);
    if (!breaks && j != m - 1) continue;
    if (rows.back() != j - 1) rows.push_back(j - 1);
    rows.push_back(j);
    if (breaks) run = j;
  }
  return rows;
}

// The cap at slice s: corners in the order the Part gives; at the rear (last) end reversed, so that
// both caps face out of the body.
int32_t AddCap(Cad3dObjectData *target, int32_t colour, const Path3DSlice &s, bool rear) {
  // Going up first and then across makes the front cap face towards smaller x; going across first
  // and then up makes the rear cap face towards larger x. Changing the corner order turns a cap
  // inside out.
  const double lo = s.MinWidth, hi = s.MaxWidth, zl = s.MinHeight, zh = s.MaxHeight;
  if (rear) return Add3dRectangleFace(target, colour, s.X, lo, zl, s.X, hi, zl, s.X, hi, zh, s.X, lo, zh);
  return Add3dRectangleFace(target, colour, s.X, lo, zl, s.X, lo, zh, s.X, hi, zh, s.X, hi, zl);
}

// The four faces between slices p and q, each facing out of the body.
int32_t AddPiece(Cad3dObjectData *target, int32_t colour, const Path3DSlice &p, const Path3DSlice &q) {
  int32_t status = 1;
  // A face that fails does not stop the others; the last status other than 1 is what the caller
  // gets.
  auto add = [&](int32_t s) { if (s != 1) status = s; };
  // The order is minimum-width side, maximum-width side, bottom, top. Opposite faces run their
  // corners in opposite directions so that both look outwards.
  add(Add3dRectangleFace(target, colour, p.X, p.MinWidth, p.MinHeight, q.X, q.MinWidth, q.MinHeight, q.X, q.MinWidth,
                         q.MaxHeight, p.X, p.MinWidth, p.MaxHeight));
  add(Add3dRectangleFace(target, colour, p.X, p.MaxWidth, p.MinHeight, p.X, p.MaxWidth, p.MaxHeight, q.X, q.MaxWidth,
                         q.MaxHeight, q.X, q.MaxWidth, q.MinHeight));
  add(Add3dRectangleFace(target, colour, p.X, p.MinWidth, p.MinHeight, p.X, p.MaxWidth, p.MinHeight, q.X, q.MaxWidth,
                         q.MinHeight, q.X, q.MinWidth, q.MinHeight));
  add(Add3dRectangleFace(target, colour, p.X, p.MinWidth, p.MaxHeight, q.X, q.MinWidth, q.MaxHeight, q.X, q.MaxWidth,
                         q.MaxHeight, p.X, p.MaxWidth, p.MaxHeight));
  return status;
}

// The line that defines a side of slice s: 0 the min-width side, 1 the max-width side, 2 the top.
int32_t SideLine(const Path3DSlice &s, int32_t side) {
  return side == 0 ? s.MinWidthLine : side == 1 ? s.MaxWidthLine : s.MaxHeightLine;
}

// A detail vertex at x with the other coordinate along the segment, on the side of slice s.
VdGePoint3d DetailVertex(int32_t side, double offset, double x, double other, const Path3DSlice &s) {
  // The offset pushes the detail out of the body, upwards on top and sideways on the sides, so the
  // line does not lie in the plane of the face behind it. On the sides, other is the height.
  if (side == 2) return VdGePoint3d(x, other, s.MaxHeight + offset);
  return side == 0 ? VdGePoint3d(x, s.MinWidth - offset, other) : VdGePoint3d(x, s.MaxWidth + offset, other);
}

// Adds one point of a detail line and, before it, the extra vertices needed where the body's
// contour bends between the previous point and this one. The previous point is kept in data, so
// the points of one polyline must come in order without another polyline in between.
void AddContouredVertex(Path3DAnimateFuncData *data, VdDb3dPolyline *polyline, int32_t side, double offset,
                        double first, double second) {
  if (!data || !polyline || data->SliceCount < 1) return;
  const int32_t to = HostFindWidthValueIndex(data, first);
  // The flag must be set before a new polyline starts; otherwise its first point would be joined
  // to the end of the line before it.
  if (data->FirstVertex) {
    data->FirstVertex = 0;
  } else {
    const sPoint a{data->PreviousX, data->PreviousY, 0.0}, b{first, second, 0.0};
    const int32_t from = HostFindWidthValueIndex(data, data->PreviousX);
    // The detail may run towards smaller x, so the walk goes either way. When both points fall in
    // one slice the loop below does not run.
    const int32_t step = to >= from ? 1 : -1;
    int32_t last = from;
    for (int32_t i = from + step; i != to + step; i += step) {
      // Vertices are needed only where another line takes over the side. Walking from slice 2 to 5
      // with side lines A A B B, slice 4 differs, so slices 3 and 4 each get a vertex and then the
      // end point follows.
      if (SideLine(data->Slices[i], side) == SideLine(data->Slices[last], side)) continue;
      for (int32_t k : {i - step, i}) {
        // The slice that ended the previous change already has its vertex. The starting slice does
        // not, because the earlier vertex stands at the point's own x, not at the slice's.
        if (k == last && k != from) continue;
        double other = 0.0;
        HostGetYatX(a, b, data->Slices[k].X, &other);
        polyline->appendVertex(DetailVertex(side, offset, data->Slices[k].X, other, data->Slices[k]));
      }
      last = i;
    }
  }
  polyline->appendVertex(DetailVertex(side, offset, first, second, data->Slices[to]));
  data->PreviousX = first;
  data->PreviousY = second;
}

// The primitive as one detail polyline per side asked for (sides of the body: see SideLine).
int32_t DetailOfPrimitive(DoFuncData *context, std::initializer_list<int32_t> sides) {
  bool closed = false;
  // Must be read before PrimitivePoints, which resets the kind.
  const int32_t kind = context ? context->Kind : DOFUNC_None;
  std::vector<sPoint> points = context ? PrimitivePoints(context, &closed) : std::vector<sPoint>();
  Path3DAnimateFuncData *data = ProfileOf(context);
  // Without slices there is no body surface to lay the detail on, as when every slice was dropped
  // for lack of height.
  if (!data || points.empty() || data->SliceCount < 1) return 1;
  // The first point is repeated so that the closing stretch is contoured too; setClosed alone
  // would join the ends straight. A circle already ends on its first point.
  if (closed && kind != DOFUNC_Circle &&
      (points.front().x != points.back().x || points.front().y != points.back().y))
    points.push_back(points.front());
  auto *path = static_cast<PathHeader *>(context->CurrentObject);
  // The distance is 1000 database units, turned into drawing units.
  const double offset = 1000.0 * Factor(path ? path->HostData.DBUnitToDwgDistanceFactor : 1.0);
  for (int32_t side : sides) {
    auto *polyline = new VdDb3dPolyline();
    data->FirstVertex = 1;
    // For plan shapes p.y is the position across the body, for elevation shapes it is the height;
    // DetailVertex puts it on the right axis for the side.
    for (const sPoint &p : points) AddContouredVertex(data, polyline, side, offset, p.x, p.y);
    polyline->setClosed(closed);
    AppendNewEntity(data->Target, polyline, data->DetailColour);
  }
  return 1;
}

VdGePoint3d P3(const sPoint &p) { return VdGePoint3d(p.x, p.y, p.z); }

// Whether the identifier gives a block definition of the drawing.
bool HoldsBlock(const CADObjectIdentifier &identifier) {
  VdDbObjectId id;
  if (!identifier.Valid || GetCADObjectId(&identifier, &id) != 1) return false;
  VdRxClass *cls = vdbObjectClass(id);
  return cls && cls->isDerivedFrom(VdDbBlockTableRecord::desc());
}

// A fan of segments round the Y axis at y of radius r: the triangles from the centre, in colour.
void WheelFace(Cad3dObjectData *target, int32_t colour, double y, double r) {
  for (int32_t i = 1; i <= kWheelSegments; ++i) {
    // Both angles come from the same formula on i, so the end of one segment equals the start of
    // the next exactly and the disc has no gaps.
    const double a0 = GEN_TWO_PI * (i - 1) / kWheelSegments, a1 = GEN_TWO_PI * i / kWheelSegments;
    Add3dTriangleFace(target, colour, sPoint{0.0, y, 0.0}, sPoint{r * std::cos(a1), y, r * std::sin(a1)},
                      sPoint{r * std::cos(a0), y, r * std::sin(a0)});
  }
}

// The band joining the rim at y1 (radius r1) to the rim at y2 (radius r2).
void WheelBand(Cad3dObjectData *target, int32_t colour, double y1, double r1, double y2, double r2) {
  for (int32_t i = 1; i <= kWheelSegments; ++i) {
    const double a0 = GEN_TWO_PI * (i - 1) / kWheelSegments, a1 = GEN_TWO_PI * i / kWheelSegments;
    Add3dRectangleFace(target, colour, r1 * std::cos(a0), y1, r1 * std::sin(a0), r1 * std::cos(a1), y1,
                       r1 * std::sin(a1), r2 * std::cos(a1), y2, r2 * std::sin(a1), r2 * std::cos(a0), y2,
                       r2 * std::sin(a0));
  }
}

// A point for the shape drawing, from the engine's memory and given back to it: the engine's point pool
// takes no point back through a slot.
PathPoint *TakeHostPoint(PathHeader *path) {
  // The size of a point depends on the number of units, so without a vehicle or units no point can
  // be made and the result is null.
  const int32_t units = path && path->SpineVehicle ? path->SpineVehicle->NumberOfSpines : 0;
  if (units < 1) return nullptr;
  const int32_t size = PathPointSize(units);
  auto *point = static_cast<PathPoint *>(AllocateMemory(STRUCTID_PathPoint, size, __FILE__, __LINE__));
  // Clears the point behind its header; the header belongs to the engine's memory manager and must
  // stay as it was allocated.
  if (point) std::memset(reinterpret_cast<char *>(point) + sizeof(StructHeader), 0, size_t(size) - sizeof(StructHeader));
  return point;
}
// The counterpart of TakeHostPoint: what came from AllocateMemory goes back through ReleaseMemory.
// The path is not needed.
void GiveHostPoint(PathHeader *, PathPoint *point) { ReleaseMemory(point, __FILE__, __LINE__); }

// The engine's services through their slots.
UnitShapeServices HostShapeServices() {
  // Starts with all slots null, so a service that is not filled in below stays null.
  UnitShapeServices s{};
  s.GetShapeOutLine = &EngineGetShapeOutLine;
  s.CalculateShapePolyLine = &EngineCalculateShapePolyLine;
  s.ReleaseShapeOutline = &EngineReleaseShapeOutline;
  s.GetSpineUnitsOMEntry = &EngineGetSpineUnitsOMEntry;
  s.GetNextOrderedChild = &EngineGetNextOrderedChild;
  s.DropsPLineVertexList = &DropsPLineVertexList;
  s.TakePoint = &TakeHostPoint;
  s.GivePoint = &GiveHostPoint;
  return s;
}

}  // namespace

// Takes effect for entities appended afterwards; those already drawn keep their layer. A null id
// brings back the default layer.
void SetAnimationLayer(const VdDbObjectId &layer) { gAnimationLayer = layer; }
VdDbObjectId AnimationLayer() { return gAnimationLayer; }

// Spreads count slices evenly from minX to minX + length, with one at each end. Length 31 with 32
// slices gives a width of 1 and a half width of 0.5. On a bad count it returns 0 and leaves
// SliceCount at 0, which the collecting functions treat as nothing to do.
int32_t InitialisePath3DProfile(Path3DAnimateFuncData *data, double minX, double length, int32_t count) {
  if (!data) return 0;
  data->SliceCount = 0;
  data->LineCounter = 0;
  data->FirstVertex = 1;
  // The slice width divides by count - 1.
  if (count < 2 || count > kMost3DSlices) return 0;
  data->SliceCount = count;
  data->SliceWidth = length / (count - 1);
  data->HalfSliceWidth = data->SliceWidth / 2.0;
  for (int32_t i = 0; i < count; ++i) {
    data->Slices[i] = Path3DSlice{};
    data->Slices[i].X = minX + i * data->SliceWidth;
  }
  return 1;
}

// Finds the slice whose X lies within half a slice width of x, first by halving steps, then by
// walking one slice at a time. An x beyond either end gives the end slice, so the result can be
// used as an index whenever there are slices.
int32_t HostFindWidthValueIndex(const Path3DAnimateFuncData *data, double x) {
  const int32_t n = data ? data->SliceCount : 0;
  if (n < 1) return 0;
  const double t = data->HalfSliceWidth;
  // -1 below, 1 above, 0 the slice of x.
  auto where = [&](int32_t i) { return data->Slices[i].X < x - t ? -1 : data->Slices[i].X >= x + t ? 1 : 0; };
  int32_t index = n / 2;
  bool found = false;
  // The halving steps do not reach every slice: with 32 slices it starts at 16 and moves by 8, 4,
  // 2 and 1, so it comes down to 1 at the lowest. The walk below covers the rest.
  for (int32_t step = n / 4; step != 0; step /= 2) {
    const int32_t w = where(index);
    if (w == 0) {
      found = true;
      break;
    }
    index = w < 0 ? std::min(index + step, n - 1) : std::max(index - step, 0);
  }
  // The bound is needed once slices have been dropped. An x inside a gap is above one neighbour
  // and below the other, and the walk would swing between them for ever.
  for (int32_t i = 0; i < 32 && !found; ++i) {
    const int32_t w = where(index);
    if (w == 0) break;
    // The sign is reversed on purpose: -1 means the slice lies below x, so the walk moves up.
    const int32_t next = index - w;
    if (next < 0 || next > n - 1) break;
    index = next;
  }
  return std::clamp(index, 0, n - 1);
}

// Interpolates y on the line through a and b. Outside the line's x range it does not extrapolate
// but gives the y of the nearer end. The result is 1 in both cases.
int32_t HostGetYatX(const sPoint &a, const sPoint &b, double x, double *y) {
  const double lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
  // The first test also keeps the division from meeting a zero length; a vertical line gives the y
  // of b, since both ends are equally near.
  if (a.x != b.x && x >= lo && x <= hi) {
    *y = a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
    return 1;
  }
  *y = std::fabs(x - a.x) < std::fabs(x - b.x) ? a.y : b.y;
  return 1;
}

void HostCheckWidthValue(Path3DAnimateFuncData *data, int32_t index, double value) { CheckValue(data, index, value, false); }
void HostCheckHeightValue(Path3DAnimateFuncData *data, int32_t index, double value) { CheckValue(data, index, value, true); }
// Without an initialised profile the line is dropped, because AddLine reads slices straight away.
void HostAddLineToWidthValues(Path3DAnimateFuncData *data, sPoint a, sPoint b) {
  if (data && data->SliceCount > 0) AddLine(data, a, b, false);
}
void HostAddLineToHeightValues(Path3DAnimateFuncData *data, sPoint a, sPoint b) {
  if (data && data->SliceCount > 0) AddLine(data, a, b, true);
}
// Callback for plan shapes: their y values become the width limits of the slices.
int32_t HostUnit3DBuildWidthArrayFunc(DoFuncData *context) { return context ? LinesIntoProfile(context, false) : 1; }
// Callback for elevation shapes: their y values become the height limits of the slices.
int32_t HostUnit3DBuildWidthHeightFunc(DoFuncData *context) { return context ? LinesIntoProfile(context, true) : 1; }

// Builds the body as one mesh, four vertices to a row, with a cap at each end. The result 0 means
// that no mesh could be made; it is returned before anything is appended, so the caller can draw
// faces instead without doubling the body. 1 also covers a body without height, and -1 a missing
// target or a failed append.
int32_t CalculateOuterFaceMesh(DoFuncData *context) {
  Path3DAnimateFuncData *data = ProfileOf(context);
  if (!data || !data->Target || !data->Target->Block) return -1;
  if (DropSlicesWithoutHeight(data) == 0) return 1;
  const std::vector<int32_t> rows = RowSlices(data);
  if (rows.size() < 2) return 0;  // the faces can show it
  std::vector<VdGePoint3d> vertices;
  for (int32_t r : rows) {
    const Path3DSlice &s = data->Slices[r];
    // The four corners go round the section in the same order for every row; the mesh joins equal
    // places of neighbouring rows, so a changed order would twist the body.
    vertices.insert(vertices.end(), {VdGePoint3d(s.X, s.MinWidth, s.MinHeight), VdGePoint3d(s.X, s.MinWidth, s.MaxHeight),
                                     VdGePoint3d(s.X, s.MaxWidth, s.MaxHeight), VdGePoint3d(s.X, s.MaxWidth, s.MinHeight)});
  }
  auto mesh = std::make_unique<VdDbPolygonMesh>();
  // The row count is passed as a 16-bit number, which larger counts would overflow. On failure the
  // mesh is still owned here and is freed.
  if (rows.size() > 32767 ||
      mesh->set(VdPolyMeshType::kSimpleMesh, int16_t(rows.size()), 4, vertices, false, true) != Vd_eOk)
    return 0;
  AddCap(data->Target, data->BodyColour, data->Slices[0], false);
  // Ownership passes to AppendNewEntity, which also deletes the mesh if it cannot be added.
  if (AppendNewEntity(data->Target, mesh.release(), data->BodyColour) != 1) return -1;
  return AddCap(data->Target, data->BodyColour, data->Slices[data->SliceCount - 1], true);
}

// Draws the same body with separate faces, one long piece per run of slices with the same lines
// and a short piece across each change. The result is that of the rear cap.
int32_t CalculateOuterFace(DoFuncData *context) {
  Path3DAnimateFuncData *data = ProfileOf(context);
  if (!data || !data->Target || !data->Target->Block) return -1;
  const int32_t m = DropSlicesWithoutHeight(data);
  if (m == 0) return 1;
  const int32_t colour = data->BodyColour;
  const Path3DSlice *s = data->Slices;
  AddCap(data->Target, colour, s[0], false);
  int32_t run = 0;
  for (int32_t j = 1; j < m; ++j) {
    if (SameLines(s[j], s[run]) && j != m - 1) continue;
    // With lines A A A B B the change at slice 3 gives the pieces 0 to 2 and 2 to 3, and the last
    // slice gives 3 to 4. The long piece is left out when the run is a single slice, as it would
    // have no length.
    if (j - 1 != run) AddPiece(data->Target, colour, s[run], s[j - 1]);
    AddPiece(data->Target, colour, s[j - 1], s[j]);
    run = j;
  }
  return AddCap(data->Target, colour, s[m - 1], true);
}

// Side 0 is the minimum-width side; any other value means the maximum-width side.
void Add3dSideContoredVertex(Path3DAnimateFuncData *data, VdDb3dPolyline *polyline, int32_t side, double offset,
                             double first, double second) {
  AddContouredVertex(data, polyline, side == 0 ? 0 : 1, offset, first, second);
}
void Add3dHeightContoredVertex(Path3DAnimateFuncData *data, VdDb3dPolyline *polyline, int32_t, double offset,
                               double first, double second) {
  AddContouredVertex(data, polyline, 2, offset, first, second);
}
// Plan details are laid on the top of the body.
int32_t Unit3DTopDetailFunc(DoFuncData *context) { return DetailOfPrimitive(context, {2}); }
// Elevation details are drawn twice, once on either side of the body.
int32_t Unit3DSideDetailFunc(DoFuncData *context) { return DetailOfPrimitive(context, {0, 1}); }

// Collects the plan shapes into slice widths and the elevation shapes into slice heights, builds
// the body from them and then lays the details on it. unit counts from 1. The result is -1 for
// missing input, -13 without plan shapes, and 1 when done or when the body has no length, in which
// case nothing is drawn. bodyLength stays 0 unless the body was built.
int32_t Caluclate3DBody(Cad3dObjectData *target, PathHeader *path, int32_t colour, int32_t dimmedColour, int32_t unit,
                        double *bodyLength) {
  if (bodyLength) *bodyLength = 0.0;
  if (!target || !path || !path->SpineVehicle || unit < 1 || unit > path->SpineVehicle->NumberOfSpines) return -1;
  SpineVehicle *v = path->SpineVehicle;
  const SpineUnit &spine = SpineVehicleUnits(v)[unit - 1];
  const double L = spine.BodyMaxX - spine.BodyMinX;
  if (!(L > 0.0)) return 1;
  // The slices are doubled until they are fine enough or the limit is reached. With a factor of 1
  // and a length of 1000000, 32 slices would be 31250 long, over the 25000 allowed, so 64 are
  // used.
  int32_t n = 32;
  const double spacing = 25000.0 * Factor(path->HostData.DBUnitToDwgDistanceFactor);
  while (n < kMost3DSlices && L / n > spacing) n *= 2;

  const UnitShapeServices services = HostShapeServices();
  std::vector<ObjectMapEntry *> plan = UnitShapeGroups(services, path, unit - 1, kShapeGroupBody);
  const bool fromBody = !plan.empty();
  // Without body shapes the detailed ones define the outline instead. They are then not drawn
  // again as top details further down.
  if (!fromBody) plan = UnitShapeGroups(services, path, unit - 1, kShapeGroupDetailedBody);
  if (plan.empty()) return -13;
  const std::vector<ObjectMapEntry *> side = UnitShapeGroups(services, path, unit - 1, kShapeGroupElevation);

  std::unique_ptr<Path3DAnimateFuncData> data(new (std::nothrow) Path3DAnimateFuncData);
  if (!data) return -1;
  // The structure is allocated without initial values, so it is cleared first; doing this after
  // InitialisePath3DProfile would wipe the slices.
  std::memset(static_cast<void *>(data.get()), 0, sizeof(Path3DAnimateFuncData));
  InitialisePath3DProfile(data.get(), spine.BodyMinX, L, n);
  // Restricts PrimitivePoints to the shapes of this unit's group.
  data->ShapeGroup = UnitShapeGroup(path, unit);
  data->Unit = unit;
  data->BodyColour = colour;
  data->DetailColour = dimmedColour;
  data->Target = target;

  // Widths and heights must both be complete before the body is built, since building it drops the
  // slices that have no height.
  int32_t status = DrawUnitShapes(services, path, plan, kUnitOutlinePlanBody, HostUnit3DBuildWidthArrayFunc, data.get());
  // A unit without side shapes still has a side elevation: its category's built-in one.
  if (status == 1)
    status = DrawUnitShapes(services, path, side, kUnitOutlineElevation, HostUnit3DBuildWidthHeightFunc, data.get(), true);
  if (status != 1) return status;

  DoFuncData context{};
  context.CallbackData = data.get();
  context.CurrentObject = path;
  // Faces are drawn only on 0, when the mesh left nothing in the block. The details come after
  // this because they follow the finished slices.
  if (CalculateOuterFaceMesh(&context) == 0) CalculateOuterFace(&context);
  if (fromBody)
    DrawUnitShapes(services, path, UnitShapeGroups(services, path, unit - 1, kShapeGroupDetailedBody),
                   kUnitOutlinePlanBody, Unit3DTopDetailFunc, data.get());
  DrawUnitShapes(services, path, side, kUnitOutlineElevation, Unit3DSideDetailFunc, data.get());
  if (bodyLength) *bodyLength = L;
  return 1;
}

// ---- wheels ---------------------------------------------------------------------------------------

VdDbBlockTableRecord *NewTemporaryBlock(VdDbDatabase *database, VdDbObjectId *id) {
  VdDbBlockTable *table = nullptr;
  if (!database || vdbOpenObject(table, database->blockTableId(), VdOpenMode::kForWrite) != Vd_eOk) return nullptr;
  std::u16string name;
  GetTempBlockName(table, &name);
  auto *block = new VdDbBlockTableRecord();
  block->setName(name.c_str());
  block->setOrigin(VdGePoint3d());
  // A block that the table did not accept still belongs to this function and has to be deleted
  // here.
  if (table->add(*id, block) != Vd_eOk) {
    delete block;
    table->close();
    return nullptr;
  }
  table->close();
  return block;
}

// name must have room for 25 characters, the longest name with its end mark. Types without an
// entry, -2 among them, get the general wheel.
int32_t GetDefault3DWheelBlockName(int32_t wheelType, char16_t *name) {
  const char16_t *text = wheelType == -1   ? u"OSTDetailedRailWheel"
                         : wheelType == -3 ? u"OSTDetailedTruckWheel"
                         : wheelType == -4 ? u"OSTDetailedCarWheel"
                         : wheelType == -5 ? u"OSTDetailedAircraftWheel"
                         : wheelType == -6 ? u"OSTDetailedGoKartWheel"
                                           : u"OSTDetailedWheel";
  if (name) std::char_traits<char16_t>::copy(name, text, std::char_traits<char16_t>::length(text) + 1);
  return 1;
}

// Setting 0 loads the blocks in any case, setting 1 only while recording, and other settings not
// at all.
bool Animation3DBlocksLoad(int32_t setting, int32_t recording) {
  return setting == 0 || (setting == 1 && recording != 0);
}

// Makes sure the axle has a wheel block: one it already holds is kept, then a block is looked up
// by its default name if the settings allow it, and otherwise a wheel is drawn to the tyre's size.
int32_t Check3dAxleWheelBlock(PathHeader *path, int32_t recording, VdDbDatabase *database, int32_t faceColour,
                              int32_t circleColour, SpineAxle *axle, int32_t wheelType) {
  if (!axle || !database) return -1;
  const DrawingSettings *settings = path ? path->HostData.Settings : nullptr;
  if (HoldsBlock(axle->Block3D)) return 1;
  // Without settings the value 0 is used, so the lookup is tried.
  if (Animation3DBlocksLoad(settings ? settings->Animation3DBlocks : 0, recording)) {
    char16_t name[40];
    GetDefault3DWheelBlockName(wheelType, name);
    int32_t found = 0;
    // The axle keeps no block name of its own: the default name is looked up.
    if (ValidateBlockCADID(database, nullptr, u"blocks", nullptr, name, name, u".3db", &axle->Block3D, &found) == 1) {
      axle->Block3DFromFile = found;
      return 1;
    }
  }
  VdDbObjectId id;
  VdDbBlockTableRecord *block = NewTemporaryBlock(database, &id);
  if (!block) return -1;
  Cad3dObjectData target{database, block};
  const double radius = axle->TyreDiameter / 2.0, width = axle->TyreWidth;
  if (wheelType == -1) Add3dRailWheelBlock(&target, faceColour, circleColour, radius, width);
  else Add3dTyredWheelBlock(&target, faceColour, circleColour, radius, width);
  // NewTemporaryBlock left the block open, so it is closed once the wheel is drawn.
  block->close();
  SetCADObjectIdfromObjectId(&axle->Block3D, id);
  axle->Block3DFromFile = 0;
  return 1;
}

// The wheel turns about the Y axis through the origin and lies evenly on both sides of y = 0.
int32_t Add3dTyredWheelBlock(Cad3dObjectData *target, int32_t faceColour, int32_t circleColour, double radius,
                             double width) {
  if (!target || !target->Block) return -1;
  const double h = width / 2.0;
  AddVertical3dCircle(target, circleColour, 0.0, h, 0.0, radius);
  AddVertical3dCircle(target, circleColour, 0.0, -h, 0.0, radius);
  WheelFace(target, faceColour, h, radius);
  WheelFace(target, faceColour, -h, radius);
  WheelBand(target, faceColour, h, radius, -h, radius);
  AddVertical3dCircle(target, circleColour, 0.0, h, 0.0, radius / 8.0);
  // This small circle sits off the axis, so unlike the rest of the outline it changes place when
  // the wheel turns. It is drawn on the +h side only.
  AddVertical3dCircle(target, circleColour, radius / 3.0, h, 0.0, radius / 10.0);
  return 1;
}

int32_t Add3dRailWheelBlock(Cad3dObjectData *target, int32_t faceColour, int32_t circleColour, double radius,
                            double width) {
  if (!target || !target->Block) return -1;
  // The wheel is not centred: for a width of 100 and a radius of 500 the flange lies at y 28 with
  // radius 530 and the other rim at y -72 with radius 500. The band between them is a slight cone.
  const double flangeY = 0.28 * width, treadY = -0.72 * width, flangeR = 1.06 * radius;
  AddVertical3dCircle(target, circleColour, 0.0, flangeY, 0.0, flangeR);
  AddVertical3dCircle(target, circleColour, 0.0, treadY, 0.0, radius);
  WheelFace(target, faceColour, flangeY, flangeR);
  WheelFace(target, faceColour, treadY, radius);
  WheelBand(target, faceColour, treadY, radius, flangeY, flangeR);
  AddVertical3dCircle(target, circleColour, 0.0, flangeY, 0.0, radius / 8.0);
  return 1;
}

// ---- side text ------------------------------------------------------------------------------------

int32_t AddTextToBodySide(const char16_t *text, PathHeader *path, int32_t unitIndex, Cad3dObjectData *target,
                          int32_t colour) {
  SpineVehicle *v = path ? path->SpineVehicle : nullptr;
  if (!v || !target || unitIndex < 0 || unitIndex >= v->NumberOfSpines) return -1;
  const SpineUnit &unit = SpineVehicleUnits(v)[unitIndex];
  const double scale = v->DBUToDUFactor;
  const double L = unit.BodyMaxX - unit.BodyMinX;
  if ((unit.UnitType != -9 && unit.UnitType != -18) || !(L > 8000000.0 * scale)) return 1;
  const std::u16string words = text ? text : u"";
  double h = 600000.0 * scale;
  const double widthFactor = 0.7;
  double top = 0.0, lowest = 0.0;
  // When the engine gives no body height, a fixed height is used so that the text can still be
  // placed.
  if (EngineCaluclateSpineVehiclesNuturalBodyHeight(path, unitIndex, &top, &lowest) != 1) top = 2800000.0 * scale;
  // Measures with a text that is never added to the drawing and is freed at once; its position has
  // no influence on the width.
  auto measure = [&](double height) {
    std::unique_ptr<VdDbText> probe(Construct3DText(nullptr, colour, words.c_str(), sPoint{}, sPoint{0, 1, 0}, height,
                                                    widthFactor, 0.0));
    return probe ? probe->measuredWidth() : 0.0;
  };
  double width = measure(h);
  if (width > L) {
    // Shrinks the text to the body: a length of 10000 and a measured width of 12499 give 0.8 of
    // the height. The width is then measured again because the positions below depend on it.
    h = L / (width + 1.0) * h;
    width = measure(h);
  }
  // The average character width serves as the margin from the front. Empty text would divide by
  // zero, so it gets a small fixed value.
  const double c = words.empty() ? 0.01 : width / double(words.size());
  // Positions are in each text's own plane (see Construct3DText): along the body the plane's x runs
  // from its front X (the larger) towards the smaller, so both texts span the same stretch of the body;
  // the side value is the body's width.
  const double frontX = unit.BodyMaxX, sideValue = unit.BodyMaxY - unit.BodyMinY;
  // The text stands one text height below the top. Measured from y = 0, its distance is half the
  // body width plus 2000 scaled units, which keeps it just outside the side.
  const double second = top - h, third = (4000.0 * scale + sideValue) / 2.0;
  Add3DText(target, colour, words.c_str(), sPoint{c - frontX, second, third}, sPoint{0, 1, 0}, h, widthFactor, 0.0);
  // With frontX 0, a width of 5000 and a margin of 500, the first text runs from x -500 to -5500
  // and this one from -5500 to -500. The opposite normal puts it on the other side at the same
  // positive distance.
  Add3DText(target, colour, words.c_str(), sPoint{frontX - width - c, second, third}, sPoint{0, -1, 0}, h, widthFactor,
            0.0);
  return 1;
}

// ---- entity makers --------------------------------------------------------------------------------

VdCmColor HostColourOfRGB(int32_t colour) {
  // The pen number is used only when its colour matches exactly; a merely similar pen would change
  // the colour, so the true colour is kept then. The range test also makes the narrowing to 8 bits
  // lossless.
  const int32_t index = GetVendrakPenFromRGB(colour);
  if (index >= 1 && index <= 255 && GetRGBFromVendrakPen(uint8_t(index)) == colour) return VdCmColor::fromIndex(int16_t(index));
  return VdCmColor::fromTrueColor(uint32_t(colour));
}

// Takes over the entity in every case: it is closed when added and deleted when not, so the caller
// must not use the pointer afterwards.
int32_t AppendNewEntity(Cad3dObjectData *target, VdDbEntity *entity, int32_t colour) {
  if (!entity) return -1;
  if (!target || !target->Block) {
    delete entity;
    return -1;
  }
  // The defaults come first, because they would otherwise replace the layer and colour set below.
  entity->setDatabaseDefaults(target->Database);
  if (!gAnimationLayer.isNull()) entity->setLayer(gAnimationLayer);
  entity->setColor(HostColourOfRGB(colour));
  VdDbObjectId id;
  if (target->Block->appendVdDbEntity(id, entity) != Vd_eOk) {
    delete entity;
    return -1;
  }
  entity->close();
  return 1;
}

// The corners must go round the edge in order, and their direction decides which way the face
// looks.
int32_t Add3dRectangleFace(Cad3dObjectData *target, int32_t colour, double x1, double y1, double z1, double x2,
                           double y2, double z2, double x3, double y3, double z3, double x4, double y4, double z4) {
  return AppendNewEntity(target,
                         new VdDbFace(VdGePoint3d(x1, y1, z1), VdGePoint3d(x2, y2, z2), VdGePoint3d(x3, y3, z3),
                                      VdGePoint3d(x4, y4, z4)),
                         colour);
}

int32_t Add3dTriangleFace(Cad3dObjectData *target, int32_t colour, const sPoint &a, const sPoint &b, const sPoint &c) {
  // A face has four corners, so the third is given twice to make a triangle.
  return AppendNewEntity(target, new VdDbFace(P3(a), P3(b), P3(c), P3(c)), colour);
}

int32_t AddVertical3dCircle(Cad3dObjectData *target, int32_t colour, double x, double y, double z, double radius) {
  auto *circle = new VdDbCircle(VdGePoint3d(x, y, z), radius);
  // The normal along Y stands the circle upright in the x-z plane, as the wheels need.
  circle->setNormal(VdGeVector3d(0, 1, 0));
  return AppendNewEntity(target, circle, colour);
}

// Makes a text that belongs to the caller and is in no drawing yet. The target and colour are not
// used here; Add3DText passes the colour on when it appends.
VdDbText *Construct3DText(Cad3dObjectData *, int32_t, const char16_t *text, const sPoint &position,
                          const sPoint &normal, double height, double widthFactor, double rotation) {
  auto *t = new VdDbText();
  t->setTextString(text ? text : u"");
  t->setNormal(VdGeVector3d(normal.x, normal.y, normal.z));
  // The position is given in the text's own plane and converted with its normal, so the normal has
  // to be set first.
  t->setPosition(VdPlaneToWorld(P3(position), t->normal()));
  // A height or width factor that is not positive leaves the text's own default in place.
  if (height > 0.0) t->setHeight(height);
  if (widthFactor > 0.0) t->setWidthFactor(widthFactor);
  t->setRotation(rotation);
  return t;
}

int32_t Add3DText(Cad3dObjectData *target, int32_t colour, const char16_t *text, const sPoint &position,
                  const sPoint &normal, double height, double widthFactor, double rotation) {
  return AppendNewEntity(target, Construct3DText(target, colour, text, position, normal, height, widthFactor, rotation),
                         colour);
}
