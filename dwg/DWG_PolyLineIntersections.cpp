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

#include <algorithm>
#include <cmath>

namespace {

// Successive result points closer than this in x and in y are one point.
constexpr double kDuplicateTolerance = 1e-6;
// A crossing this close (in x and in y) to an inner vertex is classified by the segments at the vertex.
constexpr double kVertexTolerance = 1e-6;
// Squared plan distance under which an end of a B segment is taken as an end of the A segment.
constexpr double kEndSnapSquared = 1e-18;
// The largest segment position a 16-bit tag can name.
constexpr int32_t kLargestTaggedPosition = 32767;

bool BoxesOverlap(const sPoint &minA, const sPoint &maxA, const sPoint &minB, const sPoint &maxB) {
  return minA.x <= maxB.x && minB.x <= maxA.x && minA.y <= maxB.y && minB.y <= maxA.y;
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

// Two straight segments: their meeting point within both, else an end of A that an end of B touches.
int32_t IntersectLineSegments(sPLine *result, const sPLineVertex *a, const sPLineVertex *b) {
  const sPoint &a1 = a->Point, &a2 = a->Next->Point;
  const sPoint &b1 = b->Point, &b2 = b->Next->Point;
  sPoint p;
  // Intersect2Lines2D also reports 2 for a meeting point at an end of A that lies off B (the lines'
  // extension through A's end). Such a point is not on the polylines; it counts only when it lies on B
  // as well, or within the same 1e-7 of an end of B.
  if (Intersect2Lines2D(&a1, &a2, &b1, &b2, &p) == 2 &&
      (sPointIsOnFiniteLine(&b1, &b2, &p) || sPointToleranceCheck2D(&p, &b1, 1e-7) ||
       sPointToleranceCheck2D(&p, &b2, 1e-7)))
    return AppendPoint(result, p, 0, 0, nullptr) ? 1 : 0;
  if (Distance2DSQRD(&b1, &a1) < kEndSnapSquared || Distance2DSQRD(&b2, &a1) < kEndSnapSquared)
    return AppendPoint(result, a1, 0, 0, nullptr) ? 1 : 0;
  if (Distance2DSQRD(&b1, &a2) < kEndSnapSquared || Distance2DSQRD(&b2, &a2) < kEndSnapSquared)
    return AppendPoint(result, a2, 0, 0, nullptr) ? 1 : 0;
  return 0;
}

// A straight and a bulged segment: the points of the line's circle meeting on the finite straight
// segment and on the arc, z of the straight segment's start.
int32_t IntersectLineAndArcSegment(sPLine *result, const sPLineVertex *line, const sPLineVertex *arc) {
  sPoint centre;
  double r;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(&arc->Point, &arc->Next->Point, arc->Bulge, &centre, &r)) return 0;
  sPoint pts[2];
  int32_t within[2] = {0, 0};
  const int32_t n = IntersectLineAndCircle(&line->Point, &line->Next->Point, &centre, std::fabs(r), pts, within);
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!within[i] || !PointLiesOnBulgeArc(&arc->Point, &arc->Next->Point, arc->Bulge, &pts[i])) continue;
    pts[i].z = line->Point.z;
    if (AppendPoint(result, pts[i], 0, 0, nullptr)) ++count;
  }
  return count;
}

// Two bulged segments: the points of their circles on both arcs, z 0. Arcs of one circle meet nowhere.
int32_t IntersectArcSegments(sPLine *result, const sPLineVertex *a, const sPLineVertex *b) {
  sPoint ca, cb;
  double ra, rb;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(&a->Point, &a->Next->Point, a->Bulge, &ca, &ra)) return 0;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(&b->Point, &b->Next->Point, b->Bulge, &cb, &rb)) return 0;
  sPoint pts[2];
  const int32_t n = IntersectCircleAndCircle(&ca, std::fabs(ra), &cb, std::fabs(rb), pts);
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!PointLiesOnBulgeArc(&a->Point, &a->Next->Point, a->Bulge, &pts[i]) ||
        !PointLiesOnBulgeArc(&b->Point, &b->Next->Point, b->Bulge, &pts[i]))
      continue;
    pts[i].z = 0.0;
    if (AppendPoint(result, pts[i], 0, 0, nullptr)) ++count;
  }
  return count;
}

// Tags the last `count` (1 or 2) result points with the two segment positions.
void SetIntersectionSegmentTags(sPLine *result, int32_t count, int32_t positionA, int32_t positionB) {
  sPLineVertex *v = result->GetLastVertex();
  for (int32_t i = 0; i < count && v; ++i, v = v->Prev) {
    v->Tag1 = PositionTag(positionA);
    v->Tag2 = PositionTag(positionB);
    v->UserPointer = nullptr;
  }
}

int32_t IntersectSegmentPair(sPLine *result, const sPLineVertex *a, const sPLineVertex *b, int32_t positionA,
                             int32_t positionB) {
  int32_t n = 0;
  switch (ClassifysPLineSegmentPair(a, b)) {
  case 1: n = IntersectLineSegments(result, a, b); break;
  case 2: n = IntersectLineAndArcSegment(result, a, b); break;
  case 3: n = IntersectLineAndArcSegment(result, b, a); break;
  case 4: n = IntersectArcSegments(result, a, b); break;
  default: return 0;
  }
  if (n > 0) SetIntersectionSegmentTags(result, n, positionA, positionB);
  return n;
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

// The count less what the duplicate removal dropped, never below 0 (vertices the caller left in the
// result take part in the removal).
int32_t LessDuplicates(sPLine *result, int32_t count) {
  count -= RemovesPLineDuplicateVertices(result, kDuplicateTolerance);
  return std::max(count, 0);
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

int32_t ClassifysPLineSegmentPair(const sPLineVertex *a, const sPLineVertex *b) {
  if (!a || !b || !a->Next || !b->Next) return 0;
  sPoint minA, maxA, minB, maxB;
  SegmentBox(a, &minA, &maxA);
  SegmentBox(b, &minB, &maxB);
  if (!BoxesOverlap(minA, maxA, minB, maxB)) return 0;
  const bool arcA = a->Bulge != 0.0, arcB = b->Bulge != 0.0;
  if (!arcA && !arcB) return 1;
  if (!arcA) return 2;
  if (!arcB) return 3;
  return 4;
}

int32_t RemovesPLineExactDuplicates(sPLine *P) {
  if (!P) return 0;
  int32_t dropped = 0;
  for (sPLineVertex *v = P->GetFirstVertex(); v; v = v->Next) {
    sPLineVertex *w = v->Next;
    while (w) {
      sPLineVertex *next = w->Next;
      if (w->Point.x == v->Point.x && w->Point.y == v->Point.y) {
        DropsPLineVertex(w);
        ++dropped;
      }
      w = next;
    }
  }
  return dropped;
}

bool PointOnThreePointArcSide(const sPoint &p1, const sPoint &p2, const sPoint &p3, const sPoint &q) {
  double nx = p3.y - p1.y, ny = -(p3.x - p1.x);
  if ((p2.x - p1.x) * nx + (p2.y - p1.y) * ny < 0.0) {
    nx = -nx;
    ny = -ny;
  }
  return (q.x - p1.x) * nx + (q.y - p1.y) * ny >= 0.0;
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

  const bool self = A == B;
  int32_t count = 0;
  bool go = true;
  for (int32_t i = 0; i < sectionsA && go; ++i) {
    for (int32_t j = 0; j < sectionsB && go; ++j) {
      if (!BoxesOverlap(boxesA[i].Min, boxesA[i].Max, boxesB[j].Min, boxesB[j].Max)) continue;
      go = WalkSectionSegments(boxesA[i], reverseA, positionsA[i], [&](const sPLineVertex *a, int32_t posA) {
        return WalkSectionSegments(boxesB[j], reverseB, positionsB[j], [&](const sPLineVertex *b, int32_t posB) {
          if (self && (b == a || b == a->Next || b == a->Prev)) return true;
          count += IntersectSegmentPair(result, a, b, posA, posB);
          return !(maxCount > 0 && count >= maxCount);
        });
      });
    }
  }
  if (count >= 2) count -= RemovesPLineExactDuplicates(result);
  return LessDuplicates(result, count);
}

int32_t IntersectsPLineAndLine(sPLine *result, const sPLine *P, const sPoint &p1, const sPoint &p2, bool classify,
                               const sPLineVertex *first, const sPLineVertex *last) {
  if (!result || !P || result == P) return 0;
  if (!ResolveRange(P, first, last, false)) return 0;
  sPoint lineMin, lineMax;
  TwoPointBox(p1, p2, &lineMin, &lineMax);
  // The line's right-hand normal: the side test of a crossing at a vertex.
  const sPoint normal{p2.y - p1.y, -(p2.x - p1.x), 0.0};
  int32_t count = 0;
  for (const sPLineVertex *v = first; v; v = v->Next) {
    if (const sPLineVertex *next = v->Next) {
      if (v->Bulge == 0.0) {
        sPoint min, max, p;
        TwoPointBox(v->Point, next->Point, &min, &max);
        // As in the polyline search, a meeting point that Intersect2Lines2D snaps to an end of p1-p2
        // must still lie on the polyline's segment (or within 1e-7 of its ends).
        if (BoxesOverlap(lineMin, lineMax, min, max) && Intersect2Lines2D(&p1, &p2, &v->Point, &next->Point, &p) == 2 &&
            (sPointIsOnFiniteLine(&v->Point, &next->Point, &p) || sPointToleranceCheck2D(&p, &v->Point, 1e-7) ||
             sPointToleranceCheck2D(&p, &next->Point, 1e-7))) {
          int16_t tag = 0;
          if (classify) {
            const sPLineVertex *at = nullptr;
            if (sPointToleranceCheck2D(&p, &v->Point, kVertexTolerance))
              at = v;
            else if (sPointToleranceCheck2D(&p, &next->Point, kVertexTolerance))
              at = next;
            if (at && at->Prev && at->Next) {
              sPoint t1, t2;
              if (PolylineSegmentTangent(at->Prev, at, false, &t1) && PolylineSegmentTangent(at, at->Next, true, &t2)) {
                const double d1 = t1.x * normal.x + t1.y * normal.y;
                const double d2 = t2.x * normal.x + t2.y * normal.y;
                tag = (d1 > 0.0 && d2 > 0.0) || (d1 < 0.0 && d2 < 0.0) ? 1 : 2;
              }
            }
          }
          if (AppendPoint(result, p, tag, 0, classify ? v : nullptr)) ++count;
        }
      } else {
        sPoint centre;
        double r;
        if (CircleFromsPLineSegmentEndPointsAndBulge(&v->Point, &next->Point, v->Bulge, &centre, &r)) {
          sPoint pts[2];
          int32_t within[2] = {0, 0};
          const int32_t n = IntersectLineAndCircle(&p1, &p2, &centre, std::fabs(r), pts, within);
          for (int32_t i = 0; i < n; ++i) {
            if (!within[i] || !PointLiesOnBulgeArc(&v->Point, &next->Point, v->Bulge, &pts[i])) continue;
            pts[i].z = p1.z;
            const int16_t tag = classify ? (n == 1 ? 2 : 1) : 0;
            if (AppendPoint(result, pts[i], tag, 0, v)) ++count;
          }
        }
      }
    }
    if (v == last) break;
  }
  return LessDuplicates(result, count);
}

int32_t IntersectsPLineAndCircle(sPLine *result, const sPLine *P, const sPoint &centre, double radius,
                                 const sPLineVertex *first, const sPLineVertex *last) {
  if (!result || !P || result == P) return 0;
  if (!ResolveRange(P, first, last, false)) return 0;
  const sPoint min{centre.x - radius, centre.y - radius, 0.0};
  const sPoint max{centre.x + radius, centre.y + radius, 0.0};
  return LessDuplicates(result, IntersectsPLineRangeAndCircle(result, first, last, centre, radius, min, max));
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
  return LessDuplicates(result, count);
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
