/*
** Junction polyline utilities, plane tests: where a segment crosses a circle, whether a point lies in a
** triangle or a circular sector, and the first crossing of two polylines in walking order. Owns no
** record.
**
** Surprising on purpose:
**   - A point on an edge is not in the triangle: the side tests are strict.
**   - FirstPolylinesIntersection takes segments as chords and asks that the B segment's ends lie on
**     different sides of the A segment's line, so a B segment merely touching that line at its end is
**     found only where it crosses.
*/
#include "inc/LIB_JTN.h"

#include "general/GEN_INTERSECT.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_TOLERANCE.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The segment end after vertex in walking order; closed polylines wrap to their first (last) vertex.
const sPLineVertex *SegmentEnd(const sPLine *polyline, const sPLineVertex *vertex, bool forward) {
  const sPLineVertex *end = forward ? vertex->Next : vertex->Prev;
  if (end || !polyline->Closed) return end;
  end = forward ? polyline->GetFirstVertex() : polyline->GetLastVertex();
  return end == vertex ? nullptr : end;
}

// Whether the boxes of two segments lie apart by more than any tolerance of the tests that follow (the
// length rule of either segment, widened tenfold): such segments cannot cross, and the walk over every
// pair of segments passes them with four comparisons instead of two side tests.
bool BoxesApart(const sPoint &a1, const sPoint &a2, const sPoint &b1, const sPoint &b2) {
  const double la = std::fabs(a2.x - a1.x) + std::fabs(a2.y - a1.y);
  const double lb = std::fabs(b2.x - b1.x) + std::fabs(b2.y - b1.y);
  const double margin = 10.0 * LengthTolerance(la + lb, PlanMagnitude({&a1, &a2, &b1, &b2}));
  return std::fmin(a1.x, a2.x) > std::fmax(b1.x, b2.x) + margin || std::fmin(b1.x, b2.x) > std::fmax(a1.x, a2.x) + margin ||
         std::fmin(a1.y, a2.y) > std::fmax(b1.y, b2.y) + margin || std::fmin(b1.y, b2.y) > std::fmax(a1.y, a2.y) + margin;
}

}  // namespace

bool SegmentCircleCrossing(const sPoint *centre, double radius, const sPoint *p1, const sPoint *p2, sPoint *out) {
  if (!centre || !p1 || !p2 || !out) return false;
  // An end on the circle to the length rule of the circle's radius, at the magnitude of the points.
  const double onCircle = LengthTolerance(radius, PlanMagnitude({centre, p1, p2}));
  const double d1 = PointInCircle(p1, radius, centre);
  const double d2 = PointInCircle(p2, radius, centre);
  if (d1 > 0.0 && d2 <= 0.0) {
    const double t = std::fabs(d2) / (std::fabs(d1) + std::fabs(d2));
    *out = sPoint{p2->x + (p1->x - p2->x) * t, p2->y + (p1->y - p2->y) * t, 0.0};
    return true;
  }
  if (std::fabs(d1) <= onCircle) {
    *out = *p1;
    return true;
  }
  if (std::fabs(d2) <= onCircle) {
    *out = *p2;
    return true;
  }
  return false;
}

bool PointInTriangle(const sPoint *point, const sPoint *a, const sPoint *b, const sPoint *c) {
  if (!point || !a || !b || !c) return false;
  const sPoint *corners[3] = {a, b, c};
  for (int32_t i = 0; i < 3; ++i) {
    const sPoint *at = corners[i];
    const int32_t s1 = SideOfLine(at, corners[(i + 1) % 3], point);
    const int32_t s2 = SideOfLine(at, corners[(i + 2) % 3], point);
    if (s1 * s2 >= 0) return false;
  }
  return true;
}

bool PointInCircularSector(const sPoint *point, const sPoint *first, const sPoint *second, const sPoint *centre) {
  if (!point || !first || !second || !centre) return false;
  if (Distance2D(centre, point) > Distance2D(centre, first)) return false;
  const double a1 = CalcAngle(centre, first);
  const double a2 = CalcAngle(centre, second);
  // The radials are followed as directions from the centre, not to far points on them: a point put a
  // fixed distance out carries rounding that far from the origin turns the radial, and the band of a
  // line a fixed distance long is a fixed number of drawing units. On a radial means within the length
  // rule of the sector's radius.
  const double band = LengthTolerance(Distance2D(centre, first), PlanMagnitude({centre, first, second, point}));
  const bool leftOfFirst = SideOfDirection(centre, std::cos(a1), std::sin(a1), point, band) >= 0;
  const bool rightOfSecond = SideOfDirection(centre, std::cos(a2), std::sin(a2), point, band) <= 0;
  const double sweep = ClockWiseAngleBetween(a1, a2);
  if (sweep <= GEN_PI) {
    // Within a half turn the two half-planes meet in the sector alone; for radials in one direction
    // they meet in a whole line, of which the perpendicular keeps the ray.
    if (!leftOfFirst || !rightOfSecond) return false;
    if (sweep == 0.0) {
      return SideOfDirection(centre, -std::sin(a1), std::cos(a1), point, band) <= 0;
    }
    return true;
  }
  return leftOfFirst || rightOfSecond;
}

sPLineVertex *FirstPolylinesIntersection(const sPLine *A, const sPLine *B, sPoint *out, bool forwardA,
                                         bool forwardB, sPLineVertex **outB) {
  if (!A || !B) return nullptr;
  // B's segments in walking order, in blocks of consecutive segments under one box: the kerbs' offsets
  // come densely chorded, and a segment of A passes a whole block whose box lies apart from its own.
  struct Segment {
    const sPLineVertex *start, *end;
  };
  struct Block {
    sPoint low, high;
  };
  constexpr size_t kBlock = 32;
  std::vector<Segment> segments;
  for (const sPLineVertex *b = forwardB ? B->GetFirstVertex() : B->GetLastVertex(); b; b = forwardB ? b->Next : b->Prev) {
    const sPLineVertex *b2 = SegmentEnd(B, b, forwardB);
    if (!b2) break;
    segments.push_back({b, b2});
  }
  std::vector<Block> blocks((segments.size() + kBlock - 1) / kBlock);
  for (size_t i = 0; i < segments.size(); ++i) {
    Block &box = blocks[i / kBlock];
    const sPoint &p = segments[i].start->Point, &q = segments[i].end->Point;
    if (i % kBlock == 0) box = {sPoint{std::fmin(p.x, q.x), std::fmin(p.y, q.y), 0.0}, sPoint{std::fmax(p.x, q.x), std::fmax(p.y, q.y), 0.0}};
    box.low = sPoint{std::fmin(box.low.x, std::fmin(p.x, q.x)), std::fmin(box.low.y, std::fmin(p.y, q.y)), 0.0};
    box.high = sPoint{std::fmax(box.high.x, std::fmax(p.x, q.x)), std::fmax(box.high.y, std::fmax(p.y, q.y)), 0.0};
  }
  for (const sPLineVertex *a = forwardA ? A->GetFirstVertex() : A->GetLastVertex(); a;
       a = forwardA ? a->Next : a->Prev) {
    const sPLineVertex *a2 = SegmentEnd(A, a, forwardA);
    if (!a2) break;
    for (size_t k = 0; k < blocks.size(); ++k) {
      if (BoxesApart(a->Point, a2->Point, blocks[k].low, blocks[k].high)) continue;
      for (size_t i = k * kBlock; i < std::min(segments.size(), (k + 1) * kBlock); ++i) {
        const sPLineVertex *b = segments[i].start, *b2 = segments[i].end;
        if (BoxesApart(a->Point, a2->Point, b->Point, b2->Point)) continue;
        if (SideOfLine(&a->Point, &a2->Point, &b->Point) == SideOfLine(&a->Point, &a2->Point, &b2->Point)) continue;
        sPoint p{};
        if (LinesIntersectWithinLength(&a->Point, &a2->Point, &b->Point, &b2->Point, &p) != 1) continue;
        if (out) *out = p;
        if (outB) *outB = const_cast<sPLineVertex *>(b);
        return const_cast<sPLineVertex *>(a);
      }
    }
  }
  return nullptr;
}
