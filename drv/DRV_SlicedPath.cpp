/*
** The sliced vehicle path (see DRV_SlicedPath.h): slicing, width-jump smoothing, turns, cleaning,
** bend offsets and the vehicle line.
**
** The slice array is allocated once per computation at twice the estimated slice count and filled in
** place; slices are removed by moving the tail. A foot on the other edge is searched only in a window of
** its segments around the other edge's current position, so the cost per slice does not grow with the
** length of the edges.
*/
#include "drv/DRV_SlicedPath.h"

#include "db/DB_HostInterface.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_TransitionCurve.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_SPLINE.h"
#include "general/GEN_TOLERANCE.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

// Built-in lengths, database units (x the distance factor).
constexpr double kStartCrossingReach = 50000.0;
constexpr double kMaxEdgeLength = 2e9;
constexpr double kDefaultSpacing = 1e6;
constexpr double kDefaultBackSearch = 2e6;
constexpr double kDefaultForwardSearch = 4e7;
constexpr int32_t kMaxStartCrossings = 10;
// A corner of the other edge is allowed for when the cross line stands within this of a right angle on
// one of its segments and the correction exceeds kCornerMinTurn.
constexpr double kCornerWindow = 0.08726646259971647;
constexpr double kCornerMinTurn = 0.01;
constexpr double kLeadSwitchShare = 0.05;
constexpr double kDefaultWidthChangeLimit = 0.2;
constexpr double kDefaultCurvatureGain = 7.5;
constexpr double kGainScale = 5e7;
constexpr double kLateralOffsetMin = 0.0001;
constexpr double kLineJumpLimit = 0.05235987755982988;  // 3 degrees
constexpr int32_t kBendWindow = 5;
constexpr double kBendJumpLimit = 0.08726646259971647;  // 5 degrees
constexpr double kBendCurvature = 0.005;
constexpr double kBendReachLengths = 5.0;
constexpr int32_t kTransitionSlicesUnknown = 150;
constexpr uint32_t kDroppedWhenFull = 10;

double FactorOf(const HostInterfaceData *host) {
  return host && host->DBUnitToDwgDistanceFactor != 0.0 ? host->DBUnitToDwgDistanceFactor : 1.0;
}
double SideSignOf(const HostInterfaceData *host) { return host && host->DrivingConvention == 2 ? -1.0 : 1.0; }

sPoint MidOf(const sPoint &a, const sPoint &b) {
  return sPoint{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5};
}
double Angle(const sPoint &from, const sPoint &to) { return std::atan2(to.y - from.y, to.x - from.x); }
sPoint Polar(const sPoint &p, double d, double a) { return sPoint{p.x + d * std::cos(a), p.y + d * std::sin(a), p.z}; }

// A position on an edge: the segment's start vertex, the distance along that segment and the point.
struct Cursor {
  sPLineVertex *v = nullptr;
  double off = 0.0;
  sPoint p{};
};

// The nearest foot of point on the segments starting at from .. to (to included; null: to the end).
bool NearestFoot(const sPLine *edge, sPLineVertex *from, sPLineVertex *to, const sPoint &point, Cursor *out) {
  double best = std::numeric_limits<double>::max();
  for (sPLineVertex *v = from; v && v->Next; v = v->Next) {
    double along = 0.0;
    const double d = DistancePointToPLineSegment(&v->Point, &v->Next->Point, v->Bulge, &point, &along);
    if (d < best) {
      best = d;
      out->v = v;
      out->off = along;
    }
    if (v == to) break;
  }
  if (best == std::numeric_limits<double>::max()) return false;
  GetPointOnsPLineVertex(edge, out->v, out->off, 0, &out->p, nullptr);
  return true;
}

// The segments searched around cursor c: back behind it and ahead beyond it.
void SearchWindow(const sPLine *edge, const Cursor &c, double back, double ahead, sPLineVertex **from,
                  sPLineVertex **to) {
  sPLineVertex *f = c.v;
  double reach = c.off;
  while (f->Prev && reach < back) {
    f = f->Prev;
    reach += sPLineVertexLength(edge, f);
  }
  sPLineVertex *t = c.v;
  reach = sPLineVertexLength(edge, t) - c.off;
  while (t->Next && t->Next->Next && reach < ahead) {
    t = t->Next;
    reach += sPLineVertexLength(edge, t);
  }
  *from = f;
  *to = t;
}

struct Slicer {
  VehiclePathData *r;
  sPLine *edge[2];
  double f;
  double side;
  double s;
  double back;
  double ahead;

  VehiclePathArray &At(uint32_t k) const { return r->Slices[k]; }
  const sPoint &EdgePoint(uint32_t k, int32_t e) const { return e ? r->Slices[k].B : r->Slices[k].A; }

  bool Add(const sPoint &a, const sPoint &b, uint32_t flags) {
    if (r->SliceCount >= r->SliceCapacity) return false;
    VehiclePathArray &x = r->Slices[r->SliceCount];
    x = VehiclePathArray{};
    x.Index = uint16_t(r->SliceCount);
    x.A = a;
    x.B = b;
    x.Mid = MidOf(a, b);
    x.Width = Distance2D(&a, &b);
    x.Flags = flags;
    ++r->SliceCount;
    return true;
  }

  // A corner of the other edge near the foot: the cross line from the leading point p is turned so that
  // it stands square to the bisector of the corner, and meets the other edge again there.
  void AllowForCorner(int32_t other, const sPoint &p, sPLineVertex *from, sPLineVertex *to, Cursor *foot) const {
    const double segment = sPLineVertexLength(edge[other], foot->v);
    sPLineVertex *corner = nullptr;
    if (foot->off < s / 10.0) corner = foot->v;
    else if (segment - foot->off < s / 10.0) corner = foot->v->Next;
    if (!corner || !corner->Prev || !corner->Next) return;
    const double in = Angle(corner->Prev->Point, corner->Point);
    const double out = Angle(corner->Point, corner->Next->Point);
    const double cross = Angle(foot->p, p);
    // The cross line's angles with the segment before and after the corner.
    const double withIn = std::fabs(modAngle(cross - in));
    const double withOut = std::fabs(modAngle(cross - out));
    const bool square = std::fabs(withIn - GEN_HALF_PI) <= kCornerWindow || std::fabs(withOut - GEN_HALF_PI) <= kCornerWindow;
    const double correction = 0.5 * std::fabs(withIn - withOut);
    if (!square || correction <= kCornerMinTurn) return;
    const double bisector = in + 0.5 * modAngle(out - in);
    double normal = bisector + GEN_HALF_PI;
    if (std::fabs(modAngle(normal - (cross + GEN_PI))) > GEN_HALF_PI) normal += GEN_PI;
    const double reach = 4.0 * Distance2D(&p, &foot->p) + s;
    const sPoint far = Polar(p, reach, normal);
    sPoint crossing;
    sPLineVertex *last = to && to->Next ? to->Next : to;
    if (!PLineIntersectWithChord(from, last, &p, &far, &crossing, true)) return;
    Cursor turned;
    if (NearestFoot(edge[other], from, to, crossing, &turned)) *foot = turned;
  }

  // The foot of p on the other edge within the search window around its cursor.
  bool Foot(int32_t other, const Cursor &cursor, const sPoint &p, Cursor *foot) const {
    sPLineVertex *from = nullptr, *to = nullptr;
    SearchWindow(edge[other], cursor, back, ahead, &from, &to);
    if (!NearestFoot(edge[other], from, to, p, foot)) return false;
    if (r->Flags & kVehiclePathCorners) AllowForCorner(other, p, from, to, foot);
    return true;
  }

  // True when cursor a lies behind cursor b on the same edge.
  static bool Behind(const Cursor &a, const Cursor &b) {
    if (a.v == b.v) return a.off < b.off;
    for (const sPLineVertex *v = a.v; v; v = v->Next)
      if (v == b.v) return true;
    return false;
  }

  bool AtEnd(int32_t e, const Cursor &c) const {
    return !c.v->Next || (!c.v->Next->Next && c.off >= sPLineVertexLength(edge[e], c.v) - 1e-9 * s);
  }

  void March(Cursor c0, Cursor c1) {
    Cursor cursor[2] = {c0, c1};
    int32_t lead = 0;
    // Each step moves the leading cursor a spacing on and neither cursor back, so the edges' lengths bound
    // the walk; the count of steps is bounded as well, against edges whose points are all alike.
    uint64_t steps = 4ull * r->SliceCapacity;
    while (r->SliceCount < r->SliceCapacity && steps-- > 0) {
      Cursor next[2];
      bool switched = false;
      for (;;) {
        const int32_t other = 1 - lead;
        sPLineVertex *v = nullptr;
        double off = 0.0;
        if (GetPointAlongOnsPLine(edge[lead], cursor[lead].v, cursor[lead].off, 0, 0, s, &v, &off, &next[lead].p,
                                  nullptr) != 1 || !v)
          return;
        next[lead].v = v;
        next[lead].off = off;
        if (!Foot(other, cursor[other], next[lead].p, &next[other])) return;
        // A foot behind the other edge's cursor would let the two cursors settle where a step forward on
        // one edge finds its foot back on the other: the march would add slices without end at one place.
        if (Behind(next[other], cursor[other])) next[other] = cursor[other];
        const double leadMove = Distance2D(&cursor[lead].p, &next[lead].p);
        const double otherMove = Distance2D(&cursor[other].p, &next[other].p);
        if (switched || otherMove <= leadMove + kLeadSwitchShare * s) break;
        // The other edge runs round the outside here: it leads from the last slice on.
        lead = other;
        switched = true;
      }
      const VehiclePathArray &last = At(r->SliceCount - 1);
      const sPoint &a = next[0].p;
      const sPoint &b = next[1].p;
      const bool bothMoved = !(a.x == last.A.x && a.y == last.A.y) && !(b.x == last.B.x && b.y == last.B.y);
      if (!(bothMoved && LinesIntersectWithinLength(&last.A, &last.B, &a, &b, nullptr) == 1))
        Add(a, b, kSliceMade | (lead == 0 ? kSliceFirstEdgeLed : 0));
      cursor[0] = next[0];
      cursor[1] = next[1];
      if (AtEnd(0, cursor[0]) || AtEnd(1, cursor[1])) return;
    }
  }
};

// The plan bulge of the arc through three points, 0 once the arc reaches half a turn.
double TurnOf(const sPoint &a, const sPoint &b, const sPoint &c) {
  double bulge = 0.0;
  Calc3PointBulge(&a, &b, &c, 1, &bulge);
  return std::fabs(std::atan(bulge)) >= GEN_PI / 4.0 ? 0.0 : bulge;
}

const sPoint &TurnPoint(const VehiclePathArray &x, bool linePoints) { return linePoints ? x.LinePoint : x.Mid; }

// Turns of every slice from its neighbours' points.
void ComputeTurns(VehiclePathData *r, bool linePoints) {
  const uint32_t n = r->SliceCount;
  VehiclePathArray *x = r->Slices;
  if (n < 3) {
    for (uint32_t k = 0; k < n; ++k) x[k].Turn = 0.0;
    return;
  }
  for (uint32_t k = 1; k + 1 < n; ++k)
    x[k].Turn = TurnOf(TurnPoint(x[k - 1], linePoints), TurnPoint(x[k], linePoints), TurnPoint(x[k + 1], linePoints));
  x[0].Turn = x[1].Turn;
  x[n - 1].Turn = x[n - 2].Turn;
}

// Turns and edge points of slices from..to again: A and B at Width / 2 square to the direction of
// travel at Mid, each on the side of Mid where it lay.
void RecomputeRegion(VehiclePathData *r, uint32_t from, uint32_t to) {
  const uint32_t n = r->SliceCount;
  VehiclePathArray *x = r->Slices;
  if (n < 2) return;
  for (uint32_t k = std::max(from, 1u); k <= to && k + 1 < n; ++k) x[k].Turn = TurnOf(x[k - 1].Mid, x[k].Mid, x[k + 1].Mid);
  if (from == 0) x[0].Turn = n > 2 ? x[1].Turn : 0.0;
  if (to >= n - 1) x[n - 1].Turn = n > 2 ? x[n - 2].Turn : 0.0;
  const double sideSign = SideSignOf(r->HostData);
  for (uint32_t k = from; k <= to && k < n; ++k) {
    const double chord = k > 0 ? Angle(x[k - 1].Mid, x[k].Mid) : Angle(x[0].Mid, x[1].Mid);
    const double d = chord + std::atan(x[k].Turn);
    const double cross = std::cos(d) * (x[k].A.y - x[k].Mid.y) - std::sin(d) * (x[k].A.x - x[k].Mid.x);
    const double aSide = cross > 0.0 ? 1.0 : cross < 0.0 ? -1.0 : sideSign;
    x[k].A = Polar(x[k].Mid, x[k].Width / 2.0, d + aSide * GEN_HALF_PI);
    x[k].B = Polar(x[k].Mid, x[k].Width / 2.0, d - aSide * GEN_HALF_PI);
  }
}

// The edge moved in region a..b: the one whose end points lie farther apart (the second on a tie).
int32_t MovedEdge(const VehiclePathData *r, uint32_t a, uint32_t b) {
  const VehiclePathArray *x = r->Slices;
  return Distance2DSQRD(&x[a].B, &x[b].B) >= Distance2DSQRD(&x[a].A, &x[b].A) ? 1 : 0;
}

// Where the normals of edge e at the region's ends meet. False for parallel normals.
bool NormalsCentre(const VehiclePathData *r, uint32_t a, uint32_t b, int32_t e, sPoint *centre) {
  const uint32_t n = r->SliceCount;
  auto P = [&](uint32_t k) -> const sPoint & { return e ? r->Slices[k].B : r->Slices[k].A; };
  const uint32_t a0 = a > 0 ? a - 1 : a, a1 = a + 1 < n ? a + 1 : a;
  const uint32_t b0 = b + 1 < n ? b + 1 : b, b1 = b > 0 ? b - 1 : b;
  const double na = Angle(P(a0), P(a1)) + GEN_HALF_PI;
  const double nb = Angle(P(b0), P(b1)) - GEN_HALF_PI;
  return CalcBearingsIntersectionPt(&P(a), na, &P(b), nb, centre) == 0;
}

// The share of the turn about c from p to q at which point k lies, limited to 0..1. The turns are told
// from the differences of the directions alone, each the shorter way round: where the directions
// themselves lie (how the drawing is turned) does not choose the way.
double TurnShare(const sPoint &c, const sPoint &p, const sPoint &q, const sPoint &k) {
  constexpr double kTurn = 2.0 * std::numbers::pi;
  const double start = Angle(c, p);
  const double total = std::remainder(Angle(c, q) - start, kTurn);
  // No turn from p to q where the rounding of the points cannot tell their directions from c apart
  // (the direction rule's rounding part): the share of a rounding error is no share.
  const double px = p.x - c.x, py = p.y - c.y, qx = q.x - c.x, qy = q.y - c.y;
  const bool noTurn = px * qx + py * qy >= 0.0 &&
                      DirectionsParallelToRounding(px * qy - py * qx, std::hypot(px, py), PlanMagnitude({&c, &p}),
                                                   std::hypot(qx, qy), PlanMagnitude({&c, &q}));
  if (noTurn || total == 0.0) return 0.0;
  return std::clamp(std::fabs(std::remainder(Angle(c, k) - start, kTurn)) / std::fabs(total), 0.0, 1.0);
}

// Pulls p onto the circle of radius about c when it lies farther out. True when it moved.
bool PullInside(const sPoint &c, double radius, sPoint *p) {
  const double d = Distance2D(&c, p);
  if (!(d > radius) || d == 0.0) return false;
  p->x = c.x + (p->x - c.x) * radius / d;
  p->y = c.y + (p->y - c.y) * radius / d;
  return true;
}

// The polyline through the Mid points of slices k + 1 up to, not including, end; each vertex's Tag1
// carries its slice index.
void MidLine(const VehiclePathData *r, uint32_t k, uint32_t end, sPLine *line) {
  DropsPLineVertexList(line);
  for (uint32_t i = k + 1; i < end; ++i) line->Add(&r->Slices[i].Mid, 0.0, int16_t(i), 0, nullptr);
}

// The transition smoothing of region *a..*b (see the slicing description); *b may grow to the last slice
// the curve reached.
bool SmoothTransition(VehiclePathData *r, uint32_t a, uint32_t *bInOut) {
  const uint32_t n = r->SliceCount;
  const uint32_t b = *bInOut;
  if (!r->TransitionCallback || b < a + 3 || n < 3) return false;
  VehiclePathArray *x = r->Slices;
  const int32_t e = MovedEdge(r, a, b);
  r->Transition.DirectionOut = b + 1 < n ? Angle(x[b].Mid, x[b + 1].Mid) : Angle(x[b - 1].Mid, x[b].Mid);
  int32_t covered = kTransitionSlicesUnknown;
  auto directionIn = [&](uint32_t i) { return i > 0 ? Angle(x[i - 1].Mid, x[i].Mid) : Angle(x[0].Mid, x[1].Mid); };
  auto ask = [&](uint32_t i) {
    r->Transition.Start = x[i].Mid;
    r->Transition.DirectionIn = directionIn(i);
    const int32_t result = r->TransitionCallback(r);
    if (result == 1 && r->SliceSpacing > 0.0)
      covered = int32_t(std::min(2.0 * sPLineLength(&r->Transition.Curve, nullptr) / r->SliceSpacing, 1e6));
    return result;
  };
  // The mid lines end N slices beyond the region (N from the last curve's length), before the last slice.
  auto lineEnd = [&]() { return uint32_t(std::min<uint64_t>(uint64_t(b) + uint64_t(std::max(covered, 0)), n - 1)); };
  sPLine line, hits;
  // 1. Backward search for a slice from which the curve no longer crosses the mid line.
  uint32_t i = a;
  for (;;) {
    if (ask(i) != 1) break;
    MidLine(r, i, lineEnd(), &line);
    DropsPLineVertexList(&hits);
    bool back = line.Vertexes() >= 2 &&
                Intersect2sPLines(&hits, &r->Transition.Curve, &line, nullptr, nullptr, false, nullptr, nullptr, false, 1) > 0;
    const sPLineVertex *second = r->Transition.Curve.GetFirstVertex() ? r->Transition.Curve.GetFirstVertex()->Next : nullptr;
    if (!back && second && i + 1 < n &&
        SideOfLine(&x[i].Mid, &x[i + 1].Mid, &second->Point) != SideOfLine(&x[i].Mid, &x[i + 1].Mid, &x[b].Mid))
      back = true;
    if (!back || i == 0) break;
    --i;
  }
  bool moved = false;
  if (i < a) {
    // 2. The first slice after it from which a curve, moved back to meet the mid line, fits.
    for (uint32_t j = i + 1; j <= a && !moved; ++j) {
      if (ask(j) != 1) continue;
      MidLine(r, j, lineEnd(), &line);
      DropsPLineVertexList(&hits);
      sPLine &curve = r->Transition.Curve;
      if (line.Vertexes() < 2 || !curve.GetLastVertex() ||
          Intersect2sPLines(&hits, &curve, &line, nullptr, nullptr, false, nullptr, nullptr, false, 1) < 1)
        continue;
      const double in = r->Transition.DirectionIn;
      const sPoint end = curve.GetLastVertex()->Point;
      const sPoint chordEnd = Polar(end, x[0].Width, in + GEN_PI);
      sPoint meet;
      if (!PLineIntersectWithChord(line.GetFirstVertex(), line.GetLastVertex(), &end, &chordEnd, &meet, true)) continue;
      const double d = Distance2D(&end, &meet);
      sPoint movedEnd = Polar(end, d, in + GEN_PI);
      const sPLineVertex *near = nullptr;
      double nearest = std::numeric_limits<double>::max();
      for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) {
        const double q = Distance2DSQRD(&v->Point, &movedEnd);
        if (q < nearest) nearest = q, near = v;
      }
      if (!near || near->Tag1 < 1) continue;
      for (sPLineVertex *v = curve.GetFirstVertex(); v; v = v->Next) v->Point = Polar(v->Point, d, in + GEN_PI);
      x[j].Mid = Polar(x[j].Mid, d, in + GEN_PI);
      // 3. Each slice from j on takes the crossing of its cross line with the curve, while the curve
      // reaches it.
      uint32_t k = j;
      for (uint32_t m = j + 1; m <= uint32_t(near->Tag1) && m < n; ++m) {
        DropsPLineVertexList(&hits);
        if (IntersectsPLineAndLine(&hits, &curve, x[m].A, x[m].B, false, nullptr, nullptr) < 1) break;
        sPoint on;
        FindNearestIntersectPointInList(&hits, hits.Vertexes(), &x[m].Mid, &on, nullptr);
        on.z = x[m].Mid.z;
        x[m].Mid = on;
        k = m;
      }
      for (uint32_t m = j; m <= k; ++m) {
        x[m].Flags |= kSliceSmoothed;
        if (e) x[m].Flags = (x[m].Flags | kSliceSecondEdgeMoved) & ~kSliceFirstEdgeLed;
        else x[m].Flags = (x[m].Flags | kSliceFirstEdgeLed) & ~kSliceSecondEdgeMoved;
      }
      RecomputeRegion(r, j, k);
      *bInOut = std::max(b, k);
      moved = true;
    }
  }
  DropsPLineVertexList(&line);
  DropsPLineVertexList(&hits);
  return moved;
}

// Width jumps: runs of at least two steps whose edges advance very differently.
void SmoothWidthJumps(VehiclePathData *r) {
  const double limit = r->WidthChangeLimit ? *r->WidthChangeLimit : kDefaultWidthChangeLimit;
  if (!(limit > 0.0)) return;
  const uint32_t n = r->SliceCount;
  VehiclePathArray *x = r->Slices;
  auto above = [&](uint32_t k) {
    const double d1 = Distance2DSQRD(&x[k - 1].A, &x[k].A);
    const double d2 = Distance2DSQRD(&x[k - 1].B, &x[k].B);
    const double big = std::max(d1, d2);
    return big > 0.0 && std::fabs(d2 - d1) / big > limit;
  };
  bool changed = false;
  uint32_t k = 1;
  while (k < n) {
    if (!above(k)) {
      ++k;
      continue;
    }
    const uint32_t first = k;
    while (k < n && above(k)) ++k;
    if (k >= n) break;  // no step below the limit follows
    if (k - first < 2) continue;
    uint32_t a = first - 1, b = k - 1;
    changed |= SmoothVehiclePathFan(r, a, b);
    if (r->InnerTurnRadius && *r->InnerTurnRadius > 0.0) changed |= SmoothVehiclePathTurnRadius(r, &a, &b, *r->InnerTurnRadius);
    if (r->TransitionCallback) changed |= SmoothTransition(r, a, &b);
    k = std::max(k, b + 1);
  }
  if (changed && (r->Flags & kVehiclePathReportSmoothing)) r->Flags |= kVehiclePathSmoothed;
}

// Removes slice k, moving the tail.
void RemoveSlice(VehiclePathData *r, uint32_t k) {
  std::memmove(r->Slices + k, r->Slices + k + 1, sizeof(VehiclePathArray) * (r->SliceCount - k - 1));
  --r->SliceCount;
}

// Slices that repeat their predecessor or cross it inside are removed.
void CleanSlices(VehiclePathData *r) {
  const double s = r->SliceSpacing;
  uint32_t k = 0;
  while (k + 1 < r->SliceCount) {
    const VehiclePathArray &p = r->Slices[k], &q = r->Slices[k + 1];
    bool remove = s > 0.0 && Distance2D(&p.A, &q.A) <= s / 2.0 && Distance2D(&p.B, &q.B) <= s / 2.0;
    sPoint meet;
    if (!remove && LinesIntersectWithinLength(&p.A, &p.B, &q.A, &q.B, &meet) == 1) {
      const double margin = p.Width / 100.0;
      remove = Distance2D(&meet, &p.A) > margin && Distance2D(&meet, &p.B) > margin;
    }
    if (remove) {
      RemoveSlice(r, k + 1);
      if (k > 0) --k;
    } else {
      ++k;
    }
  }
}

// More than half the slices narrower than spacing / 1000: the strip is degenerate.
bool SlicesValid(const VehiclePathData *r) {
  uint32_t narrow = 0;
  for (uint32_t k = 0; k < r->SliceCount; ++k) narrow += r->Slices[k].Width < r->SliceSpacing / 1000.0;
  return narrow * 2 <= r->SliceCount;
}

void AddArrow(sPLine *outline, const sPoint &tip, double towards, double size) {
  const sPoint wing1 = Polar(tip, size, towards + GEN_PI + GEN_PI / 7.0);
  const sPoint wing2 = Polar(tip, size, towards + GEN_PI - GEN_PI / 7.0);
  outline->Add(&wing1, 0.0, 0, 0, nullptr);
  outline->Add(&wing2, 0.0, 0, 0, nullptr);
  outline->Add(&tip, 0.0, 0, 0, nullptr);
}

void DrawSlicesOutline(const VehiclePathData *r) {
  sPLine *o = r->SlicesOutline;
  DropsPLineVertexList(o);
  const double size = r->SliceSpacing / 4.0;
  for (uint32_t k = 0; k < r->SliceCount; ++k) {
    const VehiclePathArray &x = r->Slices[k];
    o->Add(&x.A, 0.0, 0, 0, nullptr);
    if (x.Flags & kSliceFirstEdgeLed) AddArrow(o, x.A, Angle(x.A, x.B), size);
    o->Add(&x.B, 0.0, 0, 0, nullptr);
    if (!(x.Flags & kSliceFirstEdgeLed)) AddArrow(o, x.B, Angle(x.B, x.A), size);
    if (k > 0) {
      o->Add(&r->Slices[k - 1].B, 0.0, 0, 0, nullptr);
      o->Add(&x.B, 0.0, 0, 0, nullptr);
      o->Add(&x.A, 0.0, 0, 0, nullptr);
    }
  }
}

// Length along the inside edge (its slice points) from slice i to slice j.
double InsideLength(const VehiclePathData *r, uint32_t i, uint32_t j, bool firstInside) {
  double length = 0.0;
  for (uint32_t k = std::min(i, j); k < std::max(i, j); ++k) {
    const sPoint &p = firstInside ? r->Slices[k].A : r->Slices[k].B;
    const sPoint &q = firstInside ? r->Slices[k + 1].A : r->Slices[k + 1].B;
    length += Distance2D(&p, &q);
  }
  return length;
}

// Bend offsets: through each bend the line runs from half the width at one end to half the width at the
// other, measured from the inside edge. True when a slice was offset.
bool LayBendOffsets(VehiclePathData *r) {
  const uint32_t n = r->SliceCount;
  VehiclePathArray *x = r->Slices;
  const double reach = kBendReachLengths * r->Path->SpineVehicle->OverallLength;
  std::vector<bool> inBend(n);
  for (uint32_t k = 0; k < n; ++k) {
    x[k].Flags &= ~(kSliceBendStart | kSliceBendEnd);
    inBend[k] = std::fabs(VehiclePathCurvatureAverage(r, k, kBendWindow, kBendJumpLimit)) > kBendCurvature;
    x[k].LinePoint = x[k].Mid;
    x[k].LineOffset = x[k].Width / 2.0;
  }
  struct Bend {
    uint32_t start, end;
  };
  std::vector<Bend> bends;
  for (uint32_t k = 0; k < n; ++k) {
    if (!inBend[k]) continue;
    uint32_t e = k;
    while (e + 1 < n && inBend[e + 1]) ++e;
    x[k].Flags |= kSliceBendStart;
    x[e].Flags |= kSliceBendEnd;
    bends.push_back({k, e});
    k = e;
  }
  bool offset = false;
  for (size_t i = 0; i < bends.size(); ++i) {
    const Bend &bend = bends[i];
    uint32_t led = 0;
    for (uint32_t k = bend.start; k <= bend.end; ++k) led += (x[k].Flags & kSliceFirstEdgeLed) != 0;
    const bool firstInside = led * 2 > bend.end - bend.start + 1;
    const uint32_t before = i > 0 ? bends[i - 1].end : 0;
    const uint32_t after = i + 1 < bends.size() ? bends[i + 1].start : n - 1;
    uint32_t from = before + (bend.start - before) / 2;
    uint32_t to = bend.end + (after - bend.end) / 2;
    while (from < bend.start && InsideLength(r, from, bend.start, firstInside) > reach) ++from;
    while (to > bend.end && InsideLength(r, bend.end, to, firstInside) > reach) --to;
    const double total = InsideLength(r, from, to, firstInside);
    const double w0 = x[from].Width / 2.0, w1 = x[to].Width / 2.0;
    double run = 0.0;
    for (uint32_t k = from; k <= to; ++k) {
      if (k > from) run += InsideLength(r, k - 1, k, firstInside);
      const double t = total > 0.0 ? run / total : 0.0;
      const double d = w0 + t * (w1 - w0);
      const sPoint &inside = firstInside ? x[k].A : x[k].B;
      const sPoint &outside = firstInside ? x[k].B : x[k].A;
      x[k].LinePoint = Polar(inside, d, Angle(inside, outside));
      x[k].LinePoint.z = x[k].Mid.z;
      x[k].LineOffset = d;
      x[k].Flags |= kSliceLinePointSet;
      if (firstInside) x[k].Flags |= kSliceFirstEdgeLed;
      offset = true;
    }
  }
  if (r->LinePointsTrace)
    for (uint32_t k = 0; k < n; ++k) r->LinePointsTrace->Add(&x[k].LinePoint, 0.0, 0, 0, nullptr);
  if (offset && !(r->Flags & kVehiclePathKeepTurns)) ComputeTurns(r, true);
  return offset;
}

// A value a callback fills for the computation, cleared again on every way out.
struct CallbackValue {
  double **field;
  double value = 0.0;
  bool filled = false;
  CallbackValue(VehiclePathData *r, double **f, VehiclePathCallback callback) : field(f) {
    if (*field || !callback) return;
    *field = &value;
    filled = true;
    if (callback(r) != 1) value = 0.0;
  }
  ~CallbackValue() {
    if (filled) *field = nullptr;
  }
  double Get() const { return *field ? **field : 0.0; }
};

}  // namespace

bool PLineIntersectWithChord(const sPLineVertex *first, const sPLineVertex *last, const sPoint *chordStart,
                             const sPoint *chordEnd, sPoint *crossing, bool within) {
  if (!first || !last || !chordStart || !chordEnd || !crossing) return false;
  for (const sPLineVertex *v = first; v != last && v->Next; v = v->Next) {
    sPoint meet;
    if (within) {
      if (LinesIntersectWithinLength(&v->Point, &v->Next->Point, chordStart, chordEnd, &meet) == 1) {
        *crossing = meet;
        return true;
      }
    } else if (CalcIntersectionPt(v->Point, v->Next->Point, *chordStart, *chordEnd, &meet) == 0) {
      *crossing = meet;
      return true;
    }
  }
  return false;
}

bool SmoothVehiclePathFan(VehiclePathData *r, uint32_t a, uint32_t b) {
  if (!r || !r->Slices || b >= r->SliceCount || b < a + 2) return false;
  const int32_t e = MovedEdge(r, a, b);
  sPoint c;
  if (!NormalsCentre(r, a, b, e, &c)) return false;
  VehiclePathArray *x = r->Slices;
  auto P = [&](uint32_t k) -> sPoint & { return e ? x[k].B : x[k].A; };
  const double ra = Distance2D(&c, &P(a)), rb = Distance2D(&c, &P(b));
  bool moved = false;
  for (uint32_t k = a + 1; k < b; ++k) {
    const double t = TurnShare(c, P(a), P(b), P(k));
    if (!PullInside(c, ra + t * (rb - ra), &P(k))) continue;
    x[k].Mid = MidOf(x[k].A, x[k].B);
    x[k].Width = Distance2D(&x[k].A, &x[k].B);
    x[k].Flags |= kSliceSmoothed | (e ? kSliceSecondEdgeMoved : 0);
    moved = true;
  }
  return moved;
}

bool SmoothVehiclePathTurnRadius(VehiclePathData *r, uint32_t *aInOut, uint32_t *bInOut, double radius) {
  if (!r || !r->Slices || !aInOut || !bInOut || *bInOut >= r->SliceCount || *bInOut <= *aInOut) return false;
  const uint32_t n = r->SliceCount;
  uint32_t a = *aInOut, b = *bInOut;
  const int32_t e = MovedEdge(r, a, b);
  VehiclePathArray *x = r->Slices;
  sPoint c;
  auto fitting = [&]() {
    if (!NormalsCentre(r, a, b, e, &c)) return std::numeric_limits<double>::infinity();
    const sPoint &pa = e ? x[a].B : x[a].A;
    const sPoint &pb = e ? x[b].B : x[b].A;
    return std::min(Distance2D(&c, &pa), Distance2D(&c, &pb));
  };
  if (fitting() >= radius) return false;
  while ((a > 0 || b + 1 < n) && fitting() < radius) {
    if (a > 0) --a;
    if (b + 1 < n) ++b;
  }
  *aInOut = a;
  *bInOut = b;
  if (!NormalsCentre(r, a, b, e, &c)) return false;
  const double ra = Distance2D(&c, &x[a].Mid), rb = Distance2D(&c, &x[b].Mid);
  const double wa = x[a].Width, wb = x[b].Width;
  bool moved = false;
  for (uint32_t k = a; k <= b; ++k) {
    const double t = TurnShare(c, x[a].Mid, x[b].Mid, x[k].Mid);
    if (!PullInside(c, ra + t * (rb - ra), &x[k].Mid)) continue;
    x[k].Flags |= kSliceSmoothed;
    if (e) x[k].Flags &= ~kSliceFirstEdgeLed;
    else x[k].Flags |= kSliceFirstEdgeLed;
    x[k].Width = wa + t * (wb - wa);
    moved = true;
  }
  if (moved) RecomputeRegion(r, a, b);
  return moved;
}

double VehiclePathCurvatureAverage(const VehiclePathData *r, uint32_t i, int32_t window, double limit) {
  if (!r || !r->Slices || r->SliceCount == 0) return 0.0;
  const int64_t n = r->SliceCount;
  const double p = std::clamp(r->LookAheadFraction ? *r->LookAheadFraction : 0.5, 0.0, 1.0);
  const double q = std::clamp(r->LookBackFraction ? *r->LookBackFraction : 0.5, 0.0, 1.0);
  const int64_t N = std::max(window, 0);
  int64_t start = std::max<int64_t>(int64_t(i) - int64_t(N * q), 0);
  int64_t end = std::min<int64_t>(int64_t(i) + int64_t(N * p), n);
  if (end - start < N / 2) {
    if (start - N / 2 >= 0) start -= N / 2;
    else end = std::min<int64_t>(end + N / 2, n);
  }
  double sum = 0.0;
  int64_t counted = 0;
  for (int64_t k = start; k < end; ++k) {
    if (k > 0 && std::fabs(r->Slices[k].Turn - r->Slices[k - 1].Turn) >= limit) continue;
    sum += std::atan(r->Slices[k].Turn);
    ++counted;
  }
  const double average = counted ? sum / double(counted) : std::atan(r->Slices[std::min(start, n - 1)].Turn);
  return r->HostData && r->HostData->DrivingConvention == 2 ? average : -average;
}

int32_t ResetVehiclePathData(VehiclePathData *record) {
  if (!record) return 1;
  if (record->SliceCapacity != 0) delete[] record->Slices;
  record->Slices = nullptr;
  record->SliceCapacity = 0;
  record->SliceCount = 0;
  return 1;
}

uint32_t SliceVehiclePath(VehiclePathData *r, sPLine *e1, sPLine *e2) {
  if (!r) return 0;
  ResetVehiclePathData(r);
  if (!e1 || !e2 || !e1->GetFirstVertex() || !e2->GetFirstVertex()) return 0;
  Slicer sl{r, {e1, e2}, FactorOf(r->HostData), SideSignOf(r->HostData), 0.0, 0.0, 0.0};
  const double f = sl.f;
  // The start: edges that meet near their starts are counted, and the first edge starts level with the
  // second when the second starts farther along.
  double d21 = 0.0, d12 = 0.0;
  sPLineVertex *near1 = nullptr;
  MinDistanceTosPLine(e1, &e2->GetFirstVertex()->Point, nullptr, &d21, &near1, nullptr, nullptr);
  MinDistanceTosPLine(e2, &e1->GetFirstVertex()->Point, nullptr, &d12, nullptr, nullptr, nullptr);
  if (d21 < kStartCrossingReach * f || d12 < kStartCrossingReach * f) {
    sPLine crossings;
    const int32_t count = Intersect2sPLines(&crossings, e1, e2, nullptr, nullptr, false, nullptr, nullptr, false,
                                            kMaxStartCrossings + 1);
    DropsPLineVertexList(&crossings);
    if (count > kMaxStartCrossings) return 0;
  }
  sPLineVertex *start1 = e1->GetFirstVertex();
  if (d21 > d12 && near1) start1 = near1;
  if (!start1->Next || !e2->GetFirstVertex()->Next) return 0;
  const double length1 = sPLineLength(e1, start1), length2 = sPLineLength(e2, nullptr);
  if (length1 > kMaxEdgeLength * f || length2 > kMaxEdgeLength * f) return 0;
  // Spacing and search lengths.
  double s = kDefaultSpacing * f;
  if (r->StepLength && *r->StepLength > 0.0) s = *r->StepLength * (r->SliceSpacingFactor > 0.0 ? r->SliceSpacingFactor : 1.0);
  r->SliceSpacing = s;
  sl.s = s;
  sl.back = r->BackSearch > 0.0 ? r->BackSearch : kDefaultBackSearch * f;
  sl.ahead = r->ForwardSearch > 0.0 ? r->ForwardSearch : kDefaultForwardSearch * f;
  const double estimate = std::floor((length1 + length2) / s);
  if (!(estimate >= 2.0)) return 0;
  // The capacity 2n must fit the 32-bit count.
  if (estimate > double(std::numeric_limits<uint32_t>::max() / 2)) return 0;
  const uint32_t capacity = 2u * uint32_t(estimate);
  r->Slices = new (std::nothrow) VehiclePathArray[capacity];
  if (!r->Slices) return 0;
  r->SliceCapacity = capacity;
  // The first slice: the first edge's start to its nearest point on the second.
  Cursor c0{start1, 0.0, start1->Point};
  Cursor c1;
  if (!NearestFoot(e2, e2->GetFirstVertex(), nullptr, c0.p, &c1)) return 0;
  sl.Add(c0.p, c1.p, kSliceMade | kSliceFirstEdgeLed);
  sl.March(c0, c1);
  const bool full = r->SliceCount >= r->SliceCapacity - 1;
  if (!(r->Flags & kVehiclePathNoJumpSmoothing) && r->SliceCount < r->SliceCapacity) SmoothWidthJumps(r);
  ComputeTurns(r, false);
  if (full) r->SliceCount = r->SliceCount > kDroppedWhenFull ? r->SliceCount - kDroppedWhenFull : 0;
  return r->SliceCount;
}

int32_t CreateVehiclePathInCorridor(VehiclePathData *r, DwgEntityPLine *first, DwgEntityPLine *second) {
  if (r && r->Output) DropsPLineVertexList(r->Output);
  if (!r || !r->Output || !first || !second || !first->PLine.GetFirstVertex() || !second->PLine.GetFirstVertex())
    return -1;
  // The gain of curvature into corner cut.
  double gain = r->CurvatureGain > 0.0 ? r->CurvatureGain : kDefaultCurvatureGain;
  const PathModel *last = r->Path ? static_cast<const PathModel *>(r->Path->Models.Tail) : nullptr;
  if (r->AngularRateFactor) gain = *r->AngularRateFactor * kGainScale;
  else if (last && last->CalculatedSteering[0] && last->StorageInterval != 0)
    gain = last->CalculatedSteering[0]->MaxStepAngularRate / last->StorageInterval * kGainScale;
  if (r->CornerCutPercent) gain *= *r->CornerCutPercent / 100.0;
  const CallbackValue lateral(r, &r->LateralOffset, r->ParameterCallback);
  const CallbackValue radius(r, &r->InnerTurnRadius, r->TurnRadiusCallback);
  if (SliceVehiclePath(r, &first->PLine, &second->PLine) == 0) {
    ResetVehiclePathData(r);
    return -1;
  }
  CleanSlices(r);
  if (r->SlicesOutline) DrawSlicesOutline(r);
  if (!SlicesValid(r)) {
    ResetVehiclePathData(r);
    return -1;
  }
  const bool bendOffsets = (r->Flags & kVehiclePathBendOffsets) && r->Path && r->Path->SpineVehicle && LayBendOffsets(r);
  const uint32_t n = r->SliceCount;
  if ((r->Flags & kVehiclePathSlicesOnly) || n < 3) return 1;
  const double offset = lateral.Get();
  std::vector<sPoint> points;
  points.reserve(n);
  for (uint32_t i = 1; i + 1 < n; ++i) {
    const VehiclePathArray &x = r->Slices[i];
    if (std::fabs(offset) > kLateralOffsetMin) {
      const double c = VehiclePathCurvatureAverage(r, i, r->WindowSlices, kLineJumpLimit);
      const double shift = std::clamp(gain * c, -0.5, 0.5);
      const double w = x.Width;
      const double d = std::min(w - offset, w / 2.0 - w * shift);
      sPoint p = Polar(x.A, d, Angle(x.A, x.B));
      p.z = x.Mid.z;
      points.push_back(p);
    } else {
      points.push_back(bendOffsets ? x.LinePoint : x.Mid);
    }
  }
  if (points.size() < 2) {
    for (const sPoint &p : points) r->Output->Add(&p, 0.0, 0, 0, nullptr);
    return 1;
  }
  cCubicSpline spline(FactorOf(r->HostData), CUBIC_END_NATURAL);
  const int32_t count = int32_t(points.size());
  if (!spline.MakeSpline(count, points.data(), count, 0)) return -1;
  // The spline counts one point fewer than it stores: its end point lies one place beyond the count.
  for (uint32_t k = 0; k <= spline.Count; ++k) r->Output->Add(&spline.Points[k], 0.0, 0, 0, nullptr);
  return 1;
}

int32_t CreateSlicedPathData(HostInterfaceData *hostData, sPLine *first, sPLine *second, double stepLength,
                             sPLine *output) {
  if (!hostData || !first || !second || !output) return 1;
  VehiclePathData record{};
  record.HostData = hostData;
  record.StepLength = &stepLength;
  DropsPLineVertexList(output);
  const uint32_t n = SliceVehiclePath(&record, first, second);
  uint32_t narrowest = 0, widest = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const VehiclePathArray &x = record.Slices[k];
    if (x.Width < record.Slices[narrowest].Width) narrowest = k;
    if (x.Width > record.Slices[widest].Width) widest = k;
  }
  for (uint32_t k = 0; k < n; ++k) {
    const VehiclePathArray &x = record.Slices[k];
    const int16_t mark = k == widest ? 1 : k == narrowest ? -1 : 0;
    output->Add(&x.A, 0.0, int16_t(x.Index), mark, first);
    output->Add(&x.B, 0.0, 0, 0, nullptr);
  }
  ResetVehiclePathData(&record);
  return 1;
}
