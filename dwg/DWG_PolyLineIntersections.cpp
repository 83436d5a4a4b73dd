/*
** Polyline intersections (see DWG_PolyLineIntersections.h for the conventions of the results).
**
** The polyline-to-polyline search pairs runs of segments whose boxes overlap, then segments whose own
** boxes overlap, and hands each pair to the intersection of simple elements that fits it. Box tests are
** exact: boxes that only touch overlap. A bulged segment always enters the simple elements as its circle
** with a positive radius, so clockwise and anticlockwise arcs behave alike.
*/
#include "dwg/DWG_PolyLineIntersections.h"

#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_PolylineCleanUp.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_CIRCLES.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_LINES.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_TOLERANCE.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Result points are one point, and a crossing lies at an inner vertex (classified by the segments at the
// vertex), when they agree in x and in y by the length rule of the searched figure's size (the larger
// side of its plan box) and the coordinates' magnitude (GEN_TOLERANCE.h).
double AgreeTolerance(const sPoint &min, const sPoint &max) {
  return LengthTolerance(std::fmax(max.x - min.x, max.y - min.y), PlanMagnitude({&min, &max}));
}
// The largest segment position a 16-bit tag can name.
constexpr int32_t kLargestTaggedPosition = 32767;

// Boxes overlap (touching counts), each widened by tol.
bool BoxesOverlap(const sPoint &minA, const sPoint &maxA, const sPoint &minB, const sPoint &maxB, double tol = 0.0) {
  return minA.x <= maxB.x + tol && minB.x <= maxA.x + tol && minA.y <= maxB.y + tol && minB.y <= maxA.y + tol;
}

void TwoPointBox(const sPoint &s, const sPoint &e, sPoint *min, sPoint *max) {
  *min = sPoint{std::fmin(s.x, e.x), std::fmin(s.y, e.y), 0.0};
  *max = sPoint{std::fmax(s.x, e.x), std::fmax(s.y, e.y), 0.0};
}

void GrowBox(sPoint *min, sPoint *max, const sPoint &p) {
  min->x = std::fmin(min->x, p.x);
  min->y = std::fmin(min->y, p.y);
  max->x = std::fmax(max->x, p.x);
  max->y = std::fmax(max->y, p.y);
}

// The box of the segment starting at v (which has a successor): its end points when straight, else
// its BulgeSegmentBox.
void SegmentBox(const sPLineVertex *v, sPoint *min, sPoint *max) {
  if (v->Bulge == 0.0)
    TwoPointBox(v->Point, v->Next->Point, min, max);
  else
    BulgeSegmentBox(v->Point, v->Next->Point, v->Bulge, min, max);
}

const sPLineVertex *Step(const sPLineVertex *v, bool reverse) { return reverse ? v->Prev : v->Next; }

int32_t PositionOf(const sPLineVertex *v) {
  int32_t position = 0;
  for (const sPLineVertex *w = v->Prev; w; w = w->Prev) ++position;
  return position;
}

// A position in a 16-bit tag. Past 32,767 the tag would wrap to a position that names another segment;
// -1 instead makes GetIntersectionSegmentVertices fail for it.
int16_t PositionTag(int32_t position) {
  return position > kLargestTaggedPosition ? int16_t(-1) : int16_t(position);
}

// Defaults a range to the polyline's ends (swapped for a reverse walk); false for an empty polyline or
// a given vertex of another one.
bool ResolveRange(const sPLine *P, const sPLineVertex *&first, const sPLineVertex *&last, bool reverse) {
  if (!P || !P->GetFirstVertex()) return false;
  if (!first)
    first = reverse ? P->GetLastVertex() : P->GetFirstVertex();
  else if (!P->VertexBelongs(first))
    return false;
  if (!last)
    last = reverse ? P->GetFirstVertex() : P->GetLastVertex();
  else if (!P->VertexBelongs(last))
    return false;
  return true;
}

int32_t CountRange(const sPLineVertex *first, const sPLineVertex *last, bool reverse) {
  int32_t n = 0;
  for (const sPLineVertex *v = first; v; v = Step(v, reverse)) {
    ++n;
    if (v == last) break;
  }
  return n;
}

// Appends a result point with bulge 0; false (nothing counted) when no vertex could be had.
bool AppendPoint(sPLine *result, const sPoint &p, int16_t tag1, int16_t tag2, const sPLineVertex *user) {
  sPLineVertex *v = NewsPLineVertex(result, __FILE__, __LINE__);
  if (!v) return false;
  v->Point = p;
  v->Bulge = 0.0;
  v->Tag1 = tag1;
  v->Tag2 = tag2;
  v->UserPointer = const_cast<sPLineVertex *>(user);
  return true;
}

// ---- Meeting of two segments ----------------------------------------------------------------------
// One tolerance per search, relative to the size of the coordinates: a vertex that lies on the other
// polyline up to the rounding of its coordinates is a meeting point, found the same way from either
// side. Pairs are put in one canonical order before they are met, so that both argument orders compute
// bit-identical points.

// The on-segment tolerance is the length rule's rounding term (GEN_TOLERANCE.h) of the largest
// coordinate: a vertex its coordinates' rounding puts on the other segment meets it, and one that they
// show off it, however little, does not, in whatever unit and wherever the drawing lies. Relative only: a
// floor in drawing units would be wide in micrometres and nothing in kilometres.
double ScaleTolerance(double scale) { return LengthTolerance(0.0, scale); }

double BoxScale(const sPoint &min, const sPoint &max) {
  return std::fmax(std::fmax(std::fabs(min.x), std::fabs(min.y)), std::fmax(std::fabs(max.x), std::fabs(max.y)));
}

bool PointLess(const sPoint &p, const sPoint &q) { return p.x < q.x || (p.x == q.x && p.y < q.y); }

// True when the segment starting at b comes before the one starting at a in the canonical order.
bool SegmentBefore(const sPLineVertex *b, const sPLineVertex *a) {
  if (PointLess(b->Point, a->Point)) return true;
  if (PointLess(a->Point, b->Point)) return false;
  if (PointLess(b->Next->Point, a->Next->Point)) return true;
  if (PointLess(a->Next->Point, b->Next->Point)) return false;
  return b->Bulge < a->Bulge;
}

// p lies on the straight segment s1-s2 within tol (its distance from the line and its place along it).
bool OnStraightSegment(const sPoint &p, const sPoint &s1, const sPoint &s2, double tol) {
  const double dx = s2.x - s1.x, dy = s2.y - s1.y;
  const double len = std::sqrt(dx * dx + dy * dy);
  if (!(len > 0.0)) return Distance2D(&p, &s1) <= tol;
  const double wx = p.x - s1.x, wy = p.y - s1.y;
  const double across = (dx * wy - dy * wx) / len;
  const double along = (dx * wx + dy * wy) / len;
  return std::fabs(across) <= tol && along >= -tol && along <= len + tol;
}

// p, a point of the arc's circle, lies on the arc (s, e, b) within tol: on the arc's side of the chord,
// or within tol of an end.
bool OnArc(const sPoint &p, const sPoint &s, const sPoint &e, double b, double tol) {
  const double dx = e.x - s.x, dy = e.y - s.y;
  const double len = std::sqrt(dx * dx + dy * dy);
  if (!(len > 0.0)) return false;
  // The arc lies right of the chord for b > 0: a negative cross product.
  const double side = (dx * (p.y - s.y) - dy * (p.x - s.x)) / len;
  if (b > 0.0 ? side <= tol : side >= -tol) return true;
  return Distance2D(&p, &s) <= tol || Distance2D(&p, &e) <= tol;
}

// A point computed near a vertex of either segment becomes that vertex exactly, so that the same
// crossing met from the segments on both sides of the vertex is one point.
sPoint SnapToEnds(const sPoint &p, const sPLineVertex *a, const sPLineVertex *b, double tol) {
  const sPoint *ends[4] = {&a->Point, &a->Next->Point, &b->Point, &b->Next->Point};
  for (const sPoint *end : ends)
    if (Distance2D(&p, end) <= tol) return *end;
  return p;
}

// Two straight segments: the meeting point. An end lying on the other segment is the point itself
// (shared ends first); collinear overlaps without a shared end give nothing.
int32_t MeetStraightSegments(const sPLineVertex *a, const sPLineVertex *b, double tol, sPoint *out) {
  const sPoint &a1 = a->Point, &a2 = a->Next->Point;
  const sPoint &b1 = b->Point, &b2 = b->Next->Point;
  const double dx = a2.x - a1.x, dy = a2.y - a1.y, ex = b2.x - b1.x, ey = b2.y - b1.y;
  // Each end's side of the other segment's line, as a distance times that segment's length.
  const double sb1 = dx * (b1.y - a1.y) - dy * (b1.x - a1.x);
  const double sb2 = dx * (b2.y - a1.y) - dy * (b2.x - a1.x);
  const double sa1 = ex * (a1.y - b1.y) - ey * (a1.x - b1.x);
  const double sa2 = ex * (a2.y - b1.y) - ey * (a2.x - b1.x);
  const double tolA = tol * std::sqrt(dx * dx + dy * dy), tolB = tol * std::sqrt(ex * ex + ey * ey);
  // The common case first: one segment wholly on one side of the other's line.
  if ((sb1 > tolA && sb2 > tolA) || (sb1 < -tolA && sb2 < -tolA)) return 0;
  if ((sa1 > tolB && sa2 > tolB) || (sa1 < -tolB && sa2 < -tolB)) return 0;
  if (std::fabs(sb1) > tolA && std::fabs(sb2) > tolA && std::fabs(sa1) > tolB && std::fabs(sa2) > tolB) {
    // A proper crossing: each segment's ends strictly on both sides of the other's line.
    const double t = sa1 / (sa1 - sa2);
    *out = sPoint{a1.x + t * dx, a1.y + t * dy, 0.0};
    return 1;
  }
  // An end lies on the other line: shared ends first, then an end on the other segment.
  const sPoint *endsA[2] = {&a1, &a2}, *endsB[2] = {&b1, &b2};
  for (const sPoint *p : endsA)
    for (const sPoint *q : endsB)
      if (Distance2D(p, q) <= tol) {
        *out = *p;
        return 1;
      }
  const bool a1OnB = OnStraightSegment(a1, b1, b2, tol), a2OnB = OnStraightSegment(a2, b1, b2, tol);
  const bool b1OnA = OnStraightSegment(b1, a1, a2, tol), b2OnA = OnStraightSegment(b2, a1, a2, tol);
  // Collinear overlaps without a shared end give nothing.
  if ((a1OnB && a2OnB) || (b1OnA && b2OnA)) return 0;
  if (!(a1OnB || a2OnB || b1OnA || b2OnA)) return 0;
  *out = a1OnB ? a1 : a2OnB ? a2 : b1OnA ? b1 : b2;
  return 1;
}

// A straight segment and an arc: the points of the line's circle on both.
int32_t MeetStraightAndArc(const sPLineVertex *line, const sPLineVertex *arc, double tol, sPoint *out) {
  sPoint centre;
  double r;
  const sPoint &s = arc->Point, &e = arc->Next->Point;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(&s, &e, arc->Bulge, &centre, &r)) return 0;
  sPoint pts[2];
  int32_t within[2] = {0, 0};
  const int32_t n = IntersectLineAndCircle(&line->Point, &line->Next->Point, &centre, std::fabs(r), pts, within);
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    const sPoint p = SnapToEnds(pts[i], line, arc, tol);
    if (OnStraightSegment(p, line->Point, line->Next->Point, tol) && OnArc(p, s, e, arc->Bulge, tol))
      out[count++] = p;
  }
  return count;
}

// Two arcs: the points of their circles on both arcs. Arcs of one circle meet nowhere.
int32_t MeetArcs(const sPLineVertex *a, const sPLineVertex *b, double tol, sPoint *out) {
  sPoint ca, cb;
  double ra, rb;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(&a->Point, &a->Next->Point, a->Bulge, &ca, &ra)) return 0;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(&b->Point, &b->Next->Point, b->Bulge, &cb, &rb)) return 0;
  sPoint pts[2];
  const int32_t n = IntersectCircleAndCircle(&ca, std::fabs(ra), &cb, std::fabs(rb), pts);
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    const sPoint p = SnapToEnds(pts[i], a, b, tol);
    if (OnArc(p, a->Point, a->Next->Point, a->Bulge, tol) && OnArc(p, b->Point, b->Next->Point, b->Bulge, tol))
      out[count++] = p;
  }
  return count;
}

// The meeting points (0 to 2, z unset) of the segments starting at a and b, whatever their order.
int32_t MeetSegments(const sPLineVertex *a, const sPLineVertex *b, double tol, sPoint *out) {
  if (SegmentBefore(b, a)) std::swap(a, b);
  const bool arcA = a->Bulge != 0.0, arcB = b->Bulge != 0.0;
  if (!arcA && !arcB) return MeetStraightSegments(a, b, tol, out);
  if (!arcA) return MeetStraightAndArc(a, b, tol, out);
  if (!arcB) return MeetStraightAndArc(b, a, tol, out);
  return MeetArcs(a, b, tol, out);
}

// The pair test of ClassifysPLineSegmentPair with boxes widened by tol.
int32_t ClassifyPair(const sPLineVertex *a, const sPLineVertex *b, double tol) {
  if (!a || !b || !a->Next || !b->Next) return 0;
  sPoint minA, maxA, minB, maxB;
  SegmentBox(a, &minA, &maxA);
  SegmentBox(b, &minB, &maxB);
  if (!BoxesOverlap(minA, maxA, minB, maxB, tol)) return 0;
  const bool arcA = a->Bulge != 0.0, arcB = b->Bulge != 0.0;
  if (!arcA && !arcB) return 1;
  if (!arcA) return 2;
  if (!arcB) return 3;
  return 4;
}

// Meets the segments starting at a and b of the two polylines and appends the points, tagged with the
// two positions. z is that of the straight segment's start (A's when both are straight), 0 between
// arcs. `skip` (may be null) is a point not to report: the closing point of a polyline met with itself.
int32_t IntersectSegmentPair(sPLine *result, const sPLineVertex *a, const sPLineVertex *b, int32_t positionA,
                             int32_t positionB, double tol, double agree, const sPoint *skip) {
  const int32_t kind = ClassifyPair(a, b, tol);
  if (kind == 0) return 0;
  sPoint pts[2];
  const int32_t n = MeetSegments(a, b, tol, pts);
  const double z = kind == 4 ? 0.0 : (kind == 3 ? b->Point.z : a->Point.z);
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (skip && Distance2D(&pts[i], skip) <= agree) continue;
    pts[i].z = z;
    if (AppendPoint(result, pts[i], PositionTag(positionA), PositionTag(positionB), nullptr)) ++count;
  }
  return count;
}

// The segments of one run in walk order: forwards those starting at its first through its last vertex,
// backwards those starting at its first vertex's predecessor back through its last vertex. `visit`
// receives each start vertex with its position and returns false to stop the walk.
template <typename Visit>
bool WalkSectionSegments(const sPLineSectionBox &box, bool reverse, int32_t firstPosition, Visit visit) {
  const sPLineVertex *s = reverse ? box.First->Prev : box.First;
  int32_t position = reverse ? firstPosition - 1 : firstPosition;
  while (s) {
    if (s->Next && !visit(s, position)) return false;
    if (s == box.Last) break;
    s = Step(s, reverse);
    position += reverse ? -1 : 1;
  }
  return true;
}

// The circle walk of IntersectsPLineAndCircle over a range, with the box used as pre-test; no duplicate
// removal. The number of points appended.
int32_t IntersectsPLineRangeAndCircle(sPLine *result, const sPLineVertex *first, const sPLineVertex *last,
                                      const sPoint &centre, double radius, const sPoint &boxMin,
                                      const sPoint &boxMax) {
  int32_t count = 0;
  for (const sPLineVertex *v = first; v; v = v->Next) {
    if (v->Next) {
      sPoint min, max;
      SegmentBox(v, &min, &max);
      if (BoxesOverlap(min, max, boxMin, boxMax)) {
        const sPoint &s = v->Point, &e = v->Next->Point;
        sPoint pts[2];
        int32_t n = 0;
        bool keep[2] = {false, false};
        if (v->Bulge == 0.0) {
          int32_t within[2] = {0, 0};
          n = IntersectLineAndCircle(&s, &e, &centre, radius, pts, within);
          for (int32_t i = 0; i < n; ++i) {
            keep[i] = within[i] != 0;
            pts[i].z = s.z;
          }
        } else {
          sPoint c;
          double r;
          if (CircleFromsPLineSegmentEndPointsAndBulge(&s, &e, v->Bulge, &c, &r)) {
            n = IntersectCircleAndCircle(&c, std::fabs(r), &centre, radius, pts);
            for (int32_t i = 0; i < n; ++i) {
              keep[i] = PointLiesOnBulgeArc(&s, &e, v->Bulge, &pts[i]);
              pts[i].z = 0.0;
            }
          }
        }
        for (int32_t i = 0; i < n; ++i)
          if (keep[i] && AppendPoint(result, pts[i], 0, 0, v)) ++count;
      }
    }
    if (v == last) break;
  }
  return count;
}

// Drops the points from `from` on (null: none) that repeat an earlier one of them: within the tolerance
// in x and in y, or exactly for a tolerance of 0. The earliest (in list order) of each group survives.
// Sorting, by column of the tolerance's width and then by y, keeps this O(n log n) for the hundreds of
// thousands of points two long polylines can give, also when many share one x.
int32_t DropRepeatedPoints(sPLineVertex *from, double tolerance) {
  struct Entry {
    sPLineVertex *vertex;
    double column;
    int32_t order;
  };
  std::vector<Entry> points;
  int32_t order = 0;
  for (sPLineVertex *v = from; v; v = v->Next)
    points.push_back(Entry{v, tolerance > 0.0 ? std::floor(v->Point.x / tolerance) : v->Point.x, order++});
  if (points.size() < 2) return 0;
  auto before = [](const Entry &p, const Entry &q) {
    if (p.column != q.column) return p.column < q.column;
    if (p.vertex->Point.y != q.vertex->Point.y) return p.vertex->Point.y < q.vertex->Point.y;
    return p.order < q.order;
  };
  std::sort(points.begin(), points.end(), before);
  auto same = [&](const sPoint &a, const sPoint &b) {
    return tolerance > 0.0 ? std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance
                           : a.x == b.x && a.y == b.y;
  };
  std::vector<char> drop(points.size(), 0);
  auto mark = [&](size_t i, size_t j) { drop[points[i].order < points[j].order ? j : i] = 1; };
  for (size_t i = 0; i < points.size(); ++i) {
    const sPoint &a = points[i].vertex->Point;
    // The rest of its own column, up to a y step of the tolerance.
    size_t j = i + 1;
    for (; j < points.size() && points[j].column == points[i].column; ++j) {
      const sPoint &b = points[j].vertex->Point;
      if (!(tolerance > 0.0 ? b.y - a.y < tolerance : b.y == a.y)) break;
      if (same(a, b)) mark(i, j);
    }
    if (!(tolerance > 0.0)) continue;
    // The next column, within the tolerance of y either way.
    while (j < points.size() && points[j].column == points[i].column) ++j;
    if (j == points.size() || points[j].column != points[i].column + 1.0) continue;
    const Entry low{nullptr, points[i].column + 1.0, 0};
    auto first = std::partition_point(points.begin() + j, points.end(), [&](const Entry &q) {
      return q.column == low.column && q.vertex->Point.y <= a.y - tolerance;
    });
    for (auto k = first; k != points.end() && k->column == low.column && k->vertex->Point.y < a.y + tolerance; ++k)
      if (same(a, k->vertex->Point)) mark(i, size_t(k - points.begin()));
  }
  int32_t dropped = 0;
  for (size_t i = 0; i < points.size(); ++i)
    if (drop[i]) {
      DropsPLineVertex(points[i].vertex);
      ++dropped;
    }
  return dropped;
}

// The first result vertex after `before` (the result's last vertex before a search appended).
sPLineVertex *AppendedFrom(sPLine *result, const sPLineVertex *before) {
  return before ? before->Next : result->GetFirstVertex();
}

// The count of points a search appended after `before`, less their repeats (within `agree`).
int32_t LessDuplicates(sPLine *result, const sPLineVertex *before, int32_t count, double agree) {
  count -= DropRepeatedPoints(AppendedFrom(result, before), agree);
  return std::max(count, 0);
}

// The tangents of the segments arriving at and leaving an inner vertex; the first and last vertex of a
// polyline closed by repeating its first point are inner vertices too, joined across the closing point.
bool InnerVertexTangents(const sPLine *P, const sPLineVertex *at, double agree, sPoint *in, sPoint *out) {
  const sPLineVertex *first = P->GetFirstVertex(), *last = P->GetLastVertex();
  const bool closed = first != last && first->Next != last &&
                      sPointToleranceCheck2D(&first->Point, &last->Point, agree);
  const sPLineVertex *arrivingStart = at->Prev, *leavingStart = at->Next ? at : nullptr;
  if (closed && at == first) arrivingStart = last->Prev;
  if (closed && at == last) leavingStart = first;
  if (!arrivingStart || !leavingStart) return false;
  return PolylineSegmentTangent(arrivingStart, arrivingStart->Next, false, in) &&
         PolylineSegmentTangent(leavingStart, leavingStart->Next, true, out);
}

// Tag 1 of a point where the line p1-p2 meets the segment starting at v: at an inner vertex 1 when the
// polyline passes through the line there and 2 when it stays on one side; elsewhere on an arc 1 for a
// crossing and 2 for a tangent; 0 inside a straight segment or at an end of an open polyline.
int16_t ClassifyLineMeeting(const sPLine *P, const sPLineVertex *v, const sPoint &p1, const sPoint &p2,
                            const sPoint &p, double agree) {
  const sPLineVertex *at = nullptr;
  if (sPointToleranceCheck2D(&p, &v->Point, agree))
    at = v;
  else if (sPointToleranceCheck2D(&p, &v->Next->Point, agree))
    at = v->Next;
  if (at) {
    sPoint t1, t2;
    if (!InnerVertexTangents(P, at, agree, &t1, &t2)) return 0;
    // The line's right-hand normal.
    const double nx = p2.y - p1.y, ny = -(p2.x - p1.x);
    const double d1 = t1.x * nx + t1.y * ny, d2 = t2.x * nx + t2.y * ny;
    return (d1 > 0.0 && d2 > 0.0) || (d1 < 0.0 && d2 < 0.0) ? 1 : 2;
  }
  if (v->Bulge == 0.0) return 0;
  sPoint centre, pts[2];
  double r;
  int32_t within[2] = {0, 0};
  if (!CircleFromsPLineSegmentEndPointsAndBulge(&v->Point, &v->Next->Point, v->Bulge, &centre, &r)) return 0;
  return IntersectLineAndCircle(&p1, &p2, &centre, std::fabs(r), pts, within) == 1 ? 2 : 1;
}

} // namespace

// ---- Parts of the polyline search ------------------------------------------------------------------

void BulgeSegmentBox(const sPoint &s, const sPoint &e, double b, sPoint *min, sPoint *max) {
  TwoPointBox(s, e, min, max);
  if (b == 0.0) return;
  const double dx = e.x - s.x, dy = e.y - s.y;
  const double h = b / 2.0;
  // (dy, -dx) is the right-hand normal of the chord, the side an anticlockwise (b > 0) arc lies on.
  const sPoint sag{h * dy, -h * dx, 0.0};
  if (std::fabs(b) <= 1.0) {
    GrowBox(min, max, sPoint{s.x + sag.x, s.y + sag.y, 0.0});
    GrowBox(min, max, sPoint{e.x + sag.x, e.y + sag.y, 0.0});
  } else {
    const double mx = (s.x + e.x) / 2.0, my = (s.y + e.y) / 2.0;
    GrowBox(min, max, sPoint{mx - h * dx + sag.x, my - h * dy + sag.y, 0.0});
    GrowBox(min, max, sPoint{mx + h * dx + sag.x, my + h * dy + sag.y, 0.0});
  }
}

int32_t sPLineSectionSize(int32_t vertexCount, int32_t divisor) {
  const double n = vertexCount;
  int32_t s = vertexCount < 50 || divisor < 1 ? int32_t(std::floor(n / 4.0 + 0.5))
                                              : int32_t(std::floor(n / divisor + 0.5));
  return s < 2 ? vertexCount : s;
}

void ExtendsPLineSectionBox(sPLineSectionBox *box, const sPLineVertex *vertex) {
  if (!box || !vertex) return;
  if (vertex->Bulge != 0.0 && vertex->Next) {
    sPoint min, max;
    BulgeSegmentBox(vertex->Point, vertex->Next->Point, vertex->Bulge, &min, &max);
    GrowBox(&box->Min, &box->Max, min);
    GrowBox(&box->Min, &box->Max, max);
  } else {
    GrowBox(&box->Min, &box->Max, vertex->Point);
  }
}

int32_t BuildsPLineSectionBoxes(const sPLineVertex *first, const sPLineVertex *last, bool reverse,
                                int32_t sectionSize, sPLineSectionBox *boxes, int32_t maxBoxes) {
  if (!first || !boxes || sectionSize < 1 || maxBoxes < 1) return 0;
  int32_t current = 0;
  boxes[0] = sPLineSectionBox{};
  boxes[0].First = const_cast<sPLineVertex *>(first);
  int32_t count = 0;
  const sPLineVertex *v = first;
  for (;;) {
    ExtendsPLineSectionBox(&boxes[current], v);
    const sPLineVertex *next = v == last ? nullptr : Step(v, reverse);
    // No split at the range's last vertex: the run it would start holds no segment of its own (its one
    // segment, forwards, is already the previous run's last), and backwards it would have no end.
    if (count > 0 && count % sectionSize == 0 && current + 1 < maxBoxes && next) {
      boxes[current].Last = const_cast<sPLineVertex *>(v);
      ++current;
      boxes[current] = sPLineSectionBox{};
      boxes[current].First = const_cast<sPLineVertex *>(v);
      ExtendsPLineSectionBox(&boxes[current], v);
    }
    if (!next) break;
    v = next;
    ++count;
  }
  boxes[current].Last = const_cast<sPLineVertex *>(v);
  return current + 1;
}

int32_t ClassifysPLineSegmentPair(const sPLineVertex *a, const sPLineVertex *b) { return ClassifyPair(a, b, 0.0); }

int32_t RemovesPLineExactDuplicates(sPLine *P) { return P ? DropRepeatedPoints(P->GetFirstVertex(), 0.0) : 0; }

bool PointOnThreePointArcSide(const sPoint &p1, const sPoint &p2, const sPoint &p3, const sPoint &q) {
  // The arc's side of the chord p1-p3 is p2's; with p2 on the chord, the right of p1 -> p3.
  const int32_t arcSide = SideOfLine(&p1, &p3, &p2);
  const int32_t side = SideOfLine(&p1, &p3, &q);
  return side == 0 || side == (arcSide != 0 ? arcSide : -1);
}

void ThreePointArcExtents(const sPoint &p1, const sPoint &p2, const sPoint &p3, const sPoint &centre, double radius,
                          sPoint *min, sPoint *max) {
  const double xs[3] = {p1.x, p2.x, p3.x}, ys[3] = {p1.y, p2.y, p3.y};
  const double loX = *std::min_element(xs, xs + 3), hiX = *std::max_element(xs, xs + 3);
  const double loY = *std::min_element(ys, ys + 3), hiY = *std::max_element(ys, ys + 3);
  auto onArc = [&](double x, double y) { return PointOnThreePointArcSide(p1, p2, p3, sPoint{x, y, 0.0}); };
  max->x = onArc(centre.x + radius, centre.y) ? centre.x + radius : hiX;
  min->x = onArc(centre.x - radius, centre.y) ? centre.x - radius : loX;
  max->y = onArc(centre.x, centre.y + radius) ? centre.y + radius : hiY;
  min->y = onArc(centre.x, centre.y - radius) ? centre.y - radius : loY;
  min->z = max->z = 0.0;
}

// ---- The searches ----------------------------------------------------------------------------------

int32_t Intersect2sPLines(sPLine *result, const sPLine *A, const sPLine *B, const sPLineVertex *firstA,
                          const sPLineVertex *lastA, bool reverseA, const sPLineVertex *firstB,
                          const sPLineVertex *lastB, bool reverseB, int32_t maxCount) {
  if (!result || !A || !B || result == A || result == B) return 0;
  if (!ResolveRange(A, firstA, lastA, reverseA) || !ResolveRange(B, firstB, lastB, reverseB)) return 0;
  const int32_t nA = CountRange(firstA, lastA, reverseA);
  const int32_t nB = CountRange(firstB, lastB, reverseB);
  if (nA < 2 || nB < 2) return 0;

  sPLineSectionBox boxesA[kPLineSectionBoxCount];
  sPLineSectionBox boxesB[kPLineSectionBoxCount];
  const int32_t sectionsA = BuildsPLineSectionBoxes(firstA, lastA, reverseA, sPLineSectionSize(nA, 16), boxesA);
  const int32_t sectionsB = BuildsPLineSectionBoxes(firstB, lastB, reverseB, sPLineSectionSize(nB, 16), boxesB);
  int32_t positionsA[kPLineSectionBoxCount];
  int32_t positionsB[kPLineSectionBoxCount];
  for (int32_t i = 0; i < sectionsA; ++i) positionsA[i] = PositionOf(boxesA[i].First);
  for (int32_t j = 0; j < sectionsB; ++j) positionsB[j] = PositionOf(boxesB[j].First);

  double scale = 0.0;
  sPoint whole[2] = {boxesA[0].Min, boxesA[0].Max};
  for (int32_t i = 0; i < sectionsA; ++i) {
    scale = std::fmax(scale, BoxScale(boxesA[i].Min, boxesA[i].Max));
    GrowBox(&whole[0], &whole[1], boxesA[i].Min), GrowBox(&whole[0], &whole[1], boxesA[i].Max);
  }
  for (int32_t j = 0; j < sectionsB; ++j) {
    scale = std::fmax(scale, BoxScale(boxesB[j].Min, boxesB[j].Max));
    GrowBox(&whole[0], &whole[1], boxesB[j].Min), GrowBox(&whole[0], &whole[1], boxesB[j].Max);
  }
  const double tol = ScaleTolerance(scale);
  const double agree = AgreeTolerance(whole[0], whole[1]);

  const bool self = A == B;
  // A polyline closed by repeating its first point meets itself there, where its first and last
  // segments join: that is its closing join, not a crossing.
  const sPLineVertex *firstVertex = A->GetFirstVertex(), *lastVertex = A->GetLastVertex();
  const bool closedByRepeat = self && lastVertex != firstVertex && lastVertex->Prev != firstVertex &&
                              Distance2D(&firstVertex->Point, &lastVertex->Point) <= tol;
  auto closingPair = [&](const sPLineVertex *a, const sPLineVertex *b) {
    return closedByRepeat && ((a == firstVertex && b == lastVertex->Prev) || (b == firstVertex && a == lastVertex->Prev));
  };
  const sPLineVertex *before = result->GetLastVertex();
  int32_t count = 0;
  bool go = true;
  for (int32_t i = 0; i < sectionsA && go; ++i) {
    for (int32_t j = 0; j < sectionsB && go; ++j) {
      if (!BoxesOverlap(boxesA[i].Min, boxesA[i].Max, boxesB[j].Min, boxesB[j].Max, tol)) continue;
      go = WalkSectionSegments(boxesA[i], reverseA, positionsA[i], [&](const sPLineVertex *a, int32_t posA) {
        return WalkSectionSegments(boxesB[j], reverseB, positionsB[j], [&](const sPLineVertex *b, int32_t posB) {
          if (self && (b == a || b == a->Next || b == a->Prev)) return true;
          count += IntersectSegmentPair(result, a, b, posA, posB, tol, agree,
                                        closingPair(a, b) ? &firstVertex->Point : nullptr);
          // Neighbouring runs share a segment at their boundary, so the raw count holds repeats: the limit
          // is judged on the distinct points, or a search told to stop at n could report fewer than n.
          if (maxCount > 0 && count >= maxCount) count = LessDuplicates(result, before, count, agree);
          return !(maxCount > 0 && count >= maxCount);
        });
      });
    }
  }
  return LessDuplicates(result, before, count, agree);
}

int32_t IntersectsPLineAndLine(sPLine *result, const sPLine *P, const sPoint &p1, const sPoint &p2, bool classify,
                               const sPLineVertex *first, const sPLineVertex *last) {
  if (!result || !P || result == P) return 0;
  if (!ResolveRange(P, first, last, false)) return 0;
  double scale = std::fmax(std::fmax(std::fabs(p1.x), std::fabs(p1.y)), std::fmax(std::fabs(p2.x), std::fabs(p2.y)));
  sPoint whole[2];
  TwoPointBox(p1, p2, &whole[0], &whole[1]);
  for (const sPLineVertex *v = first; v; v = v->Next) {
    scale = std::fmax(scale, std::fmax(std::fabs(v->Point.x), std::fabs(v->Point.y)));
    GrowBox(&whole[0], &whole[1], v->Point);
    if (v == last) break;
  }
  const double tol = ScaleTolerance(scale);
  const double agree = AgreeTolerance(whole[0], whole[1]);
  // The line as a one-segment polyline of two free-standing vertices, met like any polyline segment.
  sPLineVertex line[2]{};
  line[0].Point = p1;
  line[1].Point = p2;
  line[0].Next = &line[1];
  const sPLineVertex *before = result->GetLastVertex();
  int32_t count = 0;
  for (const sPLineVertex *v = first; v; v = v->Next) {
    if (v->Next && ClassifyPair(&line[0], v, tol) != 0) {
      sPoint pts[2];
      const int32_t n = MeetSegments(&line[0], v, tol, pts);
      for (int32_t i = 0; i < n; ++i) {
        pts[i].z = p1.z;
        const int16_t tag = classify ? ClassifyLineMeeting(P, v, p1, p2, pts[i], agree) : int16_t(0);
        if (AppendPoint(result, pts[i], tag, 0, classify || v->Bulge != 0.0 ? v : nullptr)) ++count;
      }
    }
    if (v == last) break;
  }
  return LessDuplicates(result, before, count, agree);
}

int32_t IntersectsPLineAndCircle(sPLine *result, const sPLine *P, const sPoint &centre, double radius,
                                 const sPLineVertex *first, const sPLineVertex *last) {
  if (!result || !P || result == P) return 0;
  if (!ResolveRange(P, first, last, false)) return 0;
  const sPoint min{centre.x - radius, centre.y - radius, 0.0};
  const sPoint max{centre.x + radius, centre.y + radius, 0.0};
  const sPLineVertex *before = result->GetLastVertex();
  return LessDuplicates(result, before, IntersectsPLineRangeAndCircle(result, first, last, centre, radius, min, max),
                        AgreeTolerance(min, max));
}

int32_t IntersectsPLineAnd3PointArc(sPLine *result, const sPLine *P, const sPoint &p1, const sPoint &p2,
                                    const sPoint &p3, const sPLineVertex *first, const sPLineVertex *last) {
  if (!result || !P || result == P) return 0;
  if (!ResolveRange(P, first, last, false)) return 0;
  const sPoint pts[3] = {p1, p2, p3};
  sPoint centre;
  double radius;
  if (!CircleFrom3Points(pts, &centre, &radius)) return 0;
  sPoint min, max;
  ThreePointArcExtents(p1, p2, p3, centre, radius, &min, &max);
  const sPLineVertex *before = result->GetLastVertex();
  int32_t count = IntersectsPLineRangeAndCircle(result, first, last, centre, radius, min, max);
  // Only the points found here are filtered; what the caller left in the result stays.
  sPLineVertex *v = before ? before->Next : result->GetFirstVertex();
  while (v) {
    sPLineVertex *next = v->Next;
    if (!PointOnThreePointArcSide(p1, p2, p3, v->Point)) {
      DropsPLineVertex(v);
      --count;
    }
    v = next;
  }
  return LessDuplicates(result, before, count, AgreeTolerance(min, max));
}

int32_t Intersect2sPLinesNearPoint(sPLine *result, const sPLine *A, const sPLine *B, const sPoint *centre,
                                   double halfSize) {
  if (!centre || !(halfSize > 0.0)) return 0;
  const sPoint upperLeft{centre->x - halfSize, centre->y + halfSize, 0.0};
  const sPoint lowerRight{centre->x + halfSize, centre->y - halfSize, 0.0};
  sPLineVertex *firstA = nullptr, *lastA = nullptr, *firstB = nullptr, *lastB = nullptr;
  if (!GetsPLineVertexRangeInBox(A, &upperLeft, &lowerRight, &firstA, &lastA)) return 0;
  if (!GetsPLineVertexRangeInBox(B, &upperLeft, &lowerRight, &firstB, &lastB)) return 0;
  return Intersect2sPLines(result, A, B, firstA, lastA, false, firstB, lastB, false, 0);
}

int32_t IntersectsPLineAndLineNearPoint(sPLine *result, const sPLine *P, const sPoint &p1, const sPoint &p2,
                                        bool classify, const sPoint *centre, double halfSize) {
  if (!centre || !(halfSize > 0.0)) return 0;
  const sPoint upperLeft{centre->x - halfSize, centre->y + halfSize, 0.0};
  const sPoint lowerRight{centre->x + halfSize, centre->y - halfSize, 0.0};
  sPLineVertex *first = nullptr, *last = nullptr;
  if (!GetsPLineVertexRangeInBox(P, &upperLeft, &lowerRight, &first, &last)) return 0;
  return IntersectsPLineAndLine(result, P, p1, p2, classify, first, last);
}

// ---- Ranges and tags -------------------------------------------------------------------------------

bool GetsPLineVertexRangeInBox(const sPLine *P, const sPoint *upperLeft, const sPoint *lowerRight,
                               sPLineVertex **first, sPLineVertex **last) {
  if (!P || !upperLeft || !lowerRight || !first || !last) return false;
  const double minX = upperLeft->x, maxY = upperLeft->y, maxX = lowerRight->x, minY = lowerRight->y;
  auto inside = [&](const sPLineVertex *v) {
    return minX <= v->Point.x && v->Point.x <= maxX && minY <= v->Point.y && v->Point.y <= maxY;
  };
  sPLineVertex *from = P->GetFirstVertex();
  while (from && !inside(from)) from = from->Next;
  if (!from) return false;
  sPLineVertex *to = P->GetLastVertex();
  while (to && !inside(to)) to = to->Prev;
  if (from == to) {
    // One vertex alone: both its segments are searched.
    if (from->Prev) from = from->Prev;
    if (to->Next) to = to->Next;
  }
  *first = from;
  *last = to;
  return true;
}

bool GetIntersectionSegmentVertices(const sPLineVertex *point, const sPLine *A, const sPLine *B,
                                    sPLineVertex **segA, sPLineVertex **segB) {
  if (segA) *segA = nullptr;
  if (segB) *segB = nullptr;
  if (!point || !A || !B || !segA || !segB) return false;
  if (point->Tag1 < 0 || point->Tag2 < 0) return false;
  sPLineVertex *a = GetsPLineVertexAtIndex(A, point->Tag1);
  sPLineVertex *b = GetsPLineVertexAtIndex(B, point->Tag2);
  if (!a || !b) return false;
  *segA = a;
  *segB = b;
  return true;
}

sPLineVertex *GetsPLineVertexAtIndex(const sPLine *P, int32_t index) {
  if (!P || index < 0) return nullptr;
  sPLineVertex *v = P->GetFirstVertex();
  while (v && index-- > 0) v = v->Next;
  return v;
}

int16_t GetsPLineVertexTag1(const sPLineVertex *vertex) { return vertex ? vertex->Tag1 : int16_t(0); }

void SetsPLineVertexTag1(sPLineVertex *vertex, int16_t tag) {
  if (vertex) vertex->Tag1 = tag;
}

// ---- Choosing one point among intersections --------------------------------------------------------

bool FindNearestIntersectPointInList(const sPLine *list, int32_t count, const sPoint *point, sPoint *out,
                                     sPLineVertex **vertex) {
  if (!list || !point || !out) return false;
  sPoint pts[4];
  const int32_t n = GetPointsFromsPline(list, pts, std::min(count, int32_t(4)));
  if (n < 1) return false;
  int32_t best = 0;
  double bestD = Distance2DSQRD(&pts[0], point);
  for (int32_t i = 1; i < n; ++i) {
    const double d = Distance2DSQRD(&pts[i], point);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  *out = pts[best];
  if (vertex) *vertex = static_cast<sPLineVertex *>(GetsPLineVertexAtIndex(list, best)->UserPointer);
  return true;
}

bool FindNearestIntersectPointInListToVector(const sPLine *list, int32_t count, const sPoint *point,
                                             const sPoint *direction, sPoint *out, sPLineVertex **vertex) {
  if (out) *out = sPoint{0.0, 0.0, 0.0};
  if (vertex) *vertex = nullptr;
  if (!list || count < 1 || !point || !direction || !out) return false;
  sPoint pts[4];
  const int32_t n = GetPointsFromsPline(list, pts, std::min(count, int32_t(4)));
  if (n < 1) return false;
  sPoint u{direction->x, direction->y, 0.0};
  sPointNormalize2D(&u);
  int32_t best = 0;
  double bestDot = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    sPoint w{pts[i].x - point->x, pts[i].y - point->y, 0.0};
    sPointNormalize2D(&w);
    const double dot = w.x * u.x + w.y * u.y;
    if (dot > bestDot) {
      bestDot = dot;
      best = i;
    }
  }
  *out = pts[best];
  return true;
}

bool IntersectLineAndPolylineOrExtendedPolylineEndSegment(const sPLine *polyline, const sPoint *l1,
                                                          const sPoint *l2, const sPoint *reference, sPoint *out) {
  if (!polyline || !l1 || !l2 || !out) return false;
  sPLine found;
  const int32_t n = IntersectsPLineAndLine(&found, polyline, *l1, *l2, false, nullptr, nullptr);
  if (n > 0) {
    const bool result = FindNearestIntersectPointInList(&found, n, reference, out, nullptr);
    DropsPLineVertexList(&found);
    return result;
  }
  DropsPLineVertexList(&found);
  sPoint pts[2];
  const sPLineVertex *last = polyline->GetLastVertex();
  if (last && last->Prev &&
      IntersectLineAndExtendedPolylineSegment(&last->Prev->Point, &last->Point, last->Prev->Bulge, l1, l2, pts,
                                              reference) > 0) {
    *out = pts[0];
    return true;
  }
  const sPLineVertex *first = polyline->GetFirstVertex();
  if (first && first->Next &&
      IntersectLineAndExtendedPolylineSegment(&first->Point, &first->Next->Point, first->Bulge, l1, l2, pts,
                                              reference) > 0) {
    *out = pts[0];
    return true;
  }
  return false;
}
