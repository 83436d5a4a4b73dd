/*
** Point and polyline queries (see DWG_PolyLinePointFunctions.h for the conventions).
**
** Projection is the most called service of the library, so the walk stops as soon as the answer cannot
** improve: at the first foot when asked, or on a straight segment passing through the point (by the
** length rule of GEN_TOLERANCE.h).
** The inside test counts crossings of a ray straight up; a straight segment counts for x in the
** half-open interval [lower x, higher x) of its ends, so a ray through a vertex counts once where the
** outline passes through and twice or never where it turns back; a vertical segment never counts.
*/
#include "dwg/DWG_PolyLinePointFunctions.h"

#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_LINES.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_TOLERANCE.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// A foot at a segment's end by the length rule of the segment (in x and in y) lies on the segment, though
// rounding put it just outside.
bool FootAtEnd(const sPoint &foot, const sPoint &end, double length) {
  return PlanPointsCoincide(&foot, &end, length);
}

// The plan box of a straight segment.
struct PlanBox {
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
};

// The box of the straight segment starting at v (a closed polyline's closing segment included); false for
// an arc, a vertex that starts no segment, or a coordinate that is not finite (such a pair is measured as
// it is).
bool StraightSegmentBox(const sPLine *P, const sPLineVertex *v, PlanBox *box) {
  if (v->Bulge != 0.0) return false;
  const sPLineVertex *end = v->Next ? v->Next : (P->IsClosed() ? P->GetFirstVertex() : nullptr);
  if (!end) return false;
  const sPoint &a = v->Point, &b = end->Point;
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return false;
  // Plain comparisons, no library calls: this runs for every pair of segments.
  *box = PlanBox{a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y};
  return true;
}

// True when no pair of points of two straight segments so boxed can come nearer than limit, so that the
// pair's measure cannot be the nearest. The measure's feet count at a segment's end by the length rule,
// beyond its box, and carry rounding (slack covers both): the gaps are narrowed by slack and compared with
// a margin before they rule a pair out.
bool BoxesFartherThan(const PlanBox &a, const PlanBox &b, double slack, double limit) {
  double gx = std::max(b.x0 - a.x1, a.x0 - b.x1) - slack;
  double gy = std::max(b.y0 - a.y1, a.y0 - b.y1) - slack;
  gx = gx > 0.0 ? gx : 0.0;
  gy = gy > 0.0 ? gy : 0.0;
  // A ratio: the squared limit widened by its rounding.
  return gx * gx + gy * gy > limit * limit * (1.0 + 1e-9);
}

// The projection range: a first of another polyline falls back to the first vertex, a last of another
// polyline lets the walk run to the end.
const sPLineVertex *RangeFirst(const sPLine *P, const sPLineVertex *first) {
  return first && P->VertexBelongs(first) ? first : P->GetFirstVertex();
}
const sPLineVertex *RangeLast(const sPLine *P, const sPLineVertex *last) {
  return last && P->VertexBelongs(last) ? last : nullptr;
}

// The foot of the point on the segment starting at v (with a successor) when it lies on the segment.
bool FootOnSegment(const sPLineVertex *v, const sPoint &point, sPoint *foot) {
  const sPoint &s = v->Point, &e = v->Next->Point;
  if (v->Bulge == 0.0) {
    const sPoint pair[2] = {s, e};
    if (!ProjectedPointOntoLine2D(pair, &point, foot)) return false;
    const double dot = (s.x - foot->x) * (e.x - foot->x) + (s.y - foot->y) * (e.y - foot->y);
    const double length = Distance2D(&s, &e);
    return dot <= 0.0 || FootAtEnd(*foot, s, length) || FootAtEnd(*foot, e, length);
  }
  return ProjectedPointOntoBulgeArc(&s, &e, v->Bulge, &point, foot) && PointLiesOnBulgeArc(&s, &e, v->Bulge, foot);
}

// The search range of the square of the half-size around the point, or the whole polyline (null ends)
// when no vertex lies in it.
void SquareRangeOrWhole(const sPLine *P, const sPoint &point, double halfSize, sPLineVertex **first,
                        sPLineVertex **last) {
  *first = *last = nullptr;
  const sPoint upperLeft{point.x - halfSize, point.y + halfSize, 0.0};
  const sPoint lowerRight{point.x + halfSize, point.y - halfSize, 0.0};
  if (!GetsPLineVertexRangeInBox(P, &upperLeft, &lowerRight, first, last)) *first = *last = nullptr;
}

// The first foot met of the point on the polyline (or its nearest vertex), searched near the point when
// the half-size exceeds the tolerance.
bool FirstFootNear(const sPLine *P, const sPoint &point, double halfSize, double tolerance, sPoint *foot,
                   const sPLineVertex **segment) {
  sPLineVertex *first = nullptr, *last = nullptr;
  if (halfSize > 0.0 && halfSize > tolerance) SquareRangeOrWhole(P, point, halfSize, &first, &last);
  return ProjectPointOntoPolylineOrNearVertex(P, point, true, *foot, *segment, first, last);
}

double PlanDistance(const sPoint &a, const sPoint &b) { return Distance2D(&a, &b); }

// True when the first and last points of P coincide by the length rule of P's size.
bool EndsMeet(const sPLine *P) {
  return PlanPointsCoincide(&P->GetFirstVertex()->Point, &P->GetLastVertex()->Point, sPLinePlanSize(P));
}

} // namespace

// ---- Projection ------------------------------------------------------------------------------------

bool ProjectPointOntosPLine(sPLine *P, const sPoint *point, bool firstFound, sPoint *foot, sPLineVertex **segment,
                            sPLineVertex *first, sPLineVertex *last) {
  if (!P || !point || !P->GetFirstVertex()) return false;
  const sPLineVertex *from = RangeFirst(P, first);
  const sPLineVertex *to = RangeLast(P, last);
  double best = DBL_MAX;
  bool found = false;
  for (const sPLineVertex *v = from; v && v->Next; v = v->Next) {
    sPoint f;
    if (FootOnSegment(v, *point, &f)) {
      const double d = PlanDistance(*point, f);
      if (d < best) {
        best = d;
        found = true;
        if (foot) *foot = f;
        if (segment) *segment = const_cast<sPLineVertex *>(v);
        // A straight segment through the point: no foot can be nearer.
        if (firstFound || (v->Bulge == 0.0 && d <= LengthTolerance(Distance2D(&v->Point, &v->Next->Point),
                                                                   PlanMagnitude({point, &f}))))
          break;
      }
    }
    if (v == to) break;
  }
  return found;
}

bool ProjectPointOntoPolylineOrNearVertex(const sPLine *P, const sPoint &point, bool firstFound, sPoint &foot,
                                          const sPLineVertex *&segment, const sPLineVertex *first,
                                          const sPLineVertex *last) {
  if (!P || !P->GetFirstVertex()) return false;
  sPLineVertex *found = nullptr;
  sPLine *walked = const_cast<sPLine *>(P);
  if (ProjectPointOntosPLine(walked, &point, firstFound, &foot, &found, const_cast<sPLineVertex *>(first),
                             const_cast<sPLineVertex *>(last))) {
    segment = found;
    return true;
  }
  const sPLineVertex *to = RangeLast(P, last);
  const sPLineVertex *nearest = nullptr;
  double best = DBL_MAX;
  for (const sPLineVertex *v = RangeFirst(P, first); v && v->Next; v = v->Next) {
    const double d = PlanDistance(point, v->Point);
    if (d < best) {
      best = d;
      nearest = v;
    }
    if (v == to) break;
  }
  if (!nearest) return false;
  foot = nearest->Point;
  segment = nearest;
  return true;
}

bool ProjectPointOntosPLineInBox(sPLine *P, const sPoint *point, bool firstFound, double halfSize, sPoint *foot,
                                 sPLineVertex **segment) {
  if (!P || !point) return false;
  const sPoint upperLeft{point->x - halfSize, point->y + halfSize, 0.0};
  const sPoint lowerRight{point->x + halfSize, point->y - halfSize, 0.0};
  sPLineVertex *first = nullptr, *last = nullptr;
  if (!GetsPLineVertexRangeInBox(P, &upperLeft, &lowerRight, &first, &last)) return false;
  sPoint f;
  const sPLineVertex *s = nullptr;
  if (!ProjectPointOntoPolylineOrNearVertex(P, *point, firstFound, f, s, first, last)) return false;
  if (foot) *foot = f;
  if (segment) *segment = const_cast<sPLineVertex *>(s);
  return true;
}

bool ProjectPointOntosPLineRangeInBox(sPLine *P, const sPoint *point, bool firstFound, double halfSize,
                                      sPoint *foot, sPLineVertex **segment) {
  if (!P || !point) return false;
  const sPoint upperLeft{point->x - halfSize, point->y + halfSize, 0.0};
  const sPoint lowerRight{point->x + halfSize, point->y - halfSize, 0.0};
  sPLineVertex *first = nullptr, *last = nullptr;
  if (!GetsPLineVertexRangeInBox(P, &upperLeft, &lowerRight, &first, &last)) return false;
  return ProjectPointOntosPLine(P, point, firstFound, foot, segment, first, last);
}

namespace {

// The height of the foot on the segment found: on its 3D line, or the vertex's own z at the end.
void SetFootHeight(const sPLineVertex *segment, bool withHeight, sPoint *foot) {
  if (!withHeight) {
    foot->z = 0.0;
  } else if (segment->Next) {
    foot->z = ZValuePointOn3DLine(&segment->Point, &segment->Next->Point, foot->x, foot->y);
  } else {
    foot->z = segment->Point.z;
  }
}

} // namespace

bool GetZOnsPLineAtProjectedPoint(const sPLine *owner, const sPLineVertex *vertex, sPLine *target,
                                  sPLineVertex *first, sPLineVertex *last, bool withHeight, sPoint *foot) {
  if (!owner || !target || !foot || !owner->VertexBelongs(vertex)) return false;
  const sPLineVertex *segment = nullptr;
  if (!ProjectPointOntoPolylineOrNearVertex(target, vertex->Point, false, *foot, segment, first, last)) return false;
  SetFootHeight(segment, withHeight, foot);
  return true;
}

bool GetZOnsPLineNearPoint(const sPLine *owner, const sPLineVertex *vertex, sPLine *target, double halfSize,
                           bool withHeight, sPoint *foot) {
  if (!owner || !target || !foot || !owner->VertexBelongs(vertex)) return false;
  sPLineVertex *segment = nullptr;
  if (!ProjectPointOntosPLineInBox(target, &vertex->Point, false, halfSize, foot, &segment)) return false;
  SetFootHeight(segment, withHeight, foot);
  return true;
}

bool NearestPointOnLineListToPoint(const sPLine *P, const sPoint &point, sPoint &nearest) {
  if (!P) return false;
  double best = DBL_MAX;
  const sPLineVertex *bestSegment = nullptr;
  sPoint bestPoint{};
  for (const sPLineVertex *v = P->GetFirstVertex(); v && v->Next; v = v->Next) {
    const sPoint pair[2] = {v->Point, v->Next->Point};
    sPoint candidate;
    if (!ProjectedPointOntoFiniteLine2D(pair, &point, &candidate))
      candidate = PlanDistance(point, pair[0]) < PlanDistance(point, pair[1]) ? pair[0] : pair[1];
    const double d = PlanDistance(point, candidate);
    if (d < best) {
      best = d;
      bestSegment = v;
      bestPoint = candidate;
    }
  }
  if (!bestSegment) return false;
  bestPoint.z = ZValuePointOn3DLine(&bestSegment->Point, &bestSegment->Next->Point, bestPoint.x, bestPoint.y);
  nearest = bestPoint;
  return true;
}

bool NearestVertexOnPolylineSection(const sPoint &point, const sPLine *P, const sPLineVertex *first,
                                    const sPLineVertex *last, const sPoint *direction, const sPLineVertex *&vertex,
                                    double *distance) {
  if (!P || !P->GetFirstVertex()) return false;
  if ((first && !P->VertexBelongs(first)) || (last && !P->VertexBelongs(last))) return false;
  if (!first) first = P->GetFirstVertex();
  if (!last) last = P->GetLastVertex();
  sPoint unitDirection{};
  if (direction) {
    unitDirection = sPoint{direction->x, direction->y, 0.0};
    sPointNormalize2D(&unitDirection);
  }
  double best = DBL_MAX;
  const sPLineVertex *found = nullptr;
  for (const sPLineVertex *v = first; v; v = v->Next) {
    const double d2 = Distance2DSQRD(&point, &v->Point);
    if (d2 < best) {
      bool counts = true;
      if (direction) {
        sPoint t{0.0, 0.0, 0.0};
        PolylineSegmentTangent(v, v->Next, true, &t);
        counts = t.x * unitDirection.x + t.y * unitDirection.y > 0.0;
      }
      if (counts) {
        best = d2;
        found = v;
        // A vertex at the point: no vertex can be nearer.
        if (!direction && PlanPointsCoincide(&point, &v->Point, 0.0)) break;
      }
    }
    if (v == last) break;
  }
  if (!found) return false;
  vertex = found;
  if (distance) *distance = std::sqrt(best);
  return true;
}

bool sPLineStartNearerToPoint(const sPLine *P, const sPoint *point) {
  if (!P || !point || !P->GetFirstVertex()) return false;
  return Distance2D(point, &P->GetFirstVertex()->Point) < Distance2D(point, &P->GetLastVertex()->Point);
}

int32_t GetPointsFromsPline(const sPLine *P, sPoint *points, int32_t maxCount) {
  if (!P || !points || maxCount < 1) return 0;
  int32_t n = 0;
  for (const sPLineVertex *v = P->GetFirstVertex(); v && n < maxCount; v = v->Next) points[n++] = v->Point;
  return n;
}

// ---- Inside, side and nearness ---------------------------------------------------------------------

double sPLinePlanSize(const sPLine *P) {
  const sPLineVertex *first = P ? P->GetFirstVertex() : nullptr;
  if (!first) return 0.0;
  double x0 = first->Point.x, x1 = x0, y0 = first->Point.y, y1 = y0;
  for (const sPLineVertex *v = first->Next; v; v = v->Next) {
    x0 = std::fmin(x0, v->Point.x), x1 = std::fmax(x1, v->Point.x);
    y0 = std::fmin(y0, v->Point.y), y1 = std::fmax(y1, v->Point.y);
  }
  return std::fmax(x1 - x0, y1 - y0);
}

bool sPLineIsClosedOrNearlyClosed(const sPLine *P, bool *closedByFlag) {
  if (closedByFlag) *closedByFlag = false;
  if (!P || !P->GetFirstVertex()) return false;
  if (EndsMeet(P)) return true;
  if (!P->IsClosed()) return false;
  if (closedByFlag) *closedByFlag = true;
  return true;
}

bool GetsPLineYExtents(const sPLine *P, double *minY, double *maxY, sPLineVertex **minVertex,
                       sPLineVertex **maxVertex) {
  if (!P || !P->GetFirstVertex()) return false;
  double lo = DBL_MAX, hi = -DBL_MAX;
  sPLineVertex *loVertex = nullptr, *hiVertex = nullptr;
  for (sPLineVertex *v = P->GetFirstVertex(); v; v = v->Next) {
    double vLo = v->Point.y, vHi = v->Point.y;
    sPoint min, max;
    if (v->Bulge != 0.0 && v->Next && BulgeArcExtents(&v->Point, &v->Next->Point, v->Bulge, &min, &max)) {
      vLo = min.y;
      vHi = max.y;
    }
    if (vLo < lo) {
      lo = vLo;
      loVertex = v;
    }
    if (vHi > hi) {
      hi = vHi;
      hiVertex = v;
    }
  }
  if (minY) *minY = lo;
  if (maxY) *maxY = hi;
  if (minVertex) *minVertex = loVertex;
  if (maxVertex) *maxVertex = hiVertex;
  return true;
}

int32_t SegmentRayCrossings(const sPoint &s, const sPoint &e, double b, const sPoint &q, const sPoint &r) {
  if (b == 0.0) {
    // Every straight segment counts for x in [its lower x, its higher x), whichever way it runs. The
    // interval [start x, end x) when running right and (end x, start x] when running left would always
    // hold the start: a point straight below a vertex where the outline turns back in x (the corner of
    // an upright rectangle, the tip of a diamond) would meet that vertex once and count as inside. With
    // one half-open rule for both directions it meets such a vertex twice or never, and a vertex the
    // outline passes through once. A vertical segment has an empty interval and counts 0.
    if (s.x == e.x) return 0;
    if (!(q.x >= std::fmin(s.x, e.x) && q.x < std::fmax(s.x, e.x))) return 0;
    if (std::fmax(s.y, e.y) < q.y) return 0;
    if (std::fmin(s.y, e.y) > q.y) return 1;
    // The segment's direction towards increasing x; R is far above, so it lies left of it or on it, and
    // Q must lie strictly right of it (below the segment's line; a point on the line is not below it).
    const sPoint &base = s.x < e.x ? s : e;
    const sPoint &tip = s.x < e.x ? e : s;
    return SideOfLine(&base, &tip, &r) >= 0 && SideOfLine(&base, &tip, &q) < 0 ? 1 : 0;
  }
  // An arc follows the same half-open rule as straight segments: it is cut at its points due east and
  // due west of the centre into pieces that run one way in x, and each piece counts for x in [its lower
  // x, its higher x) when it passes above the point. Counting the circle's meeting points with the ray
  // instead would count an arc's end vertex once for the arc and once more for the segment beside it.
  sPoint centre;
  double radius;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(&s, &e, b, &centre, &radius)) return 0;
  const double rr = std::fabs(radius);
  const double a0 = std::atan2(s.y - centre.y, s.x - centre.x);
  const double sweep = 4.0 * std::atan(b);
  // The piece ends in order along the arc: s, the east or west points strictly inside it, e.
  sPoint ends[4];
  double angles[4];
  int32_t n = 0;
  ends[n] = s;
  angles[n++] = a0;
  const double lo = std::fmin(a0, a0 + sweep), hi = std::fmax(a0, a0 + sweep);
  // Radians: an east or west point within this of an end is that end.
  const double margin = 1e-12;
  const int32_t kFirst = int32_t(std::ceil((lo + margin) / GEN_PI)), kLast = int32_t(std::floor((hi - margin) / GEN_PI));
  for (int32_t i = 0; i <= kLast - kFirst && n < 3; ++i) {
    const int32_t k = sweep > 0.0 ? kFirst + i : kLast - i;
    const bool east = k % 2 == 0;
    ends[n] = sPoint{east ? centre.x + rr : centre.x - rr, centre.y, 0.0};
    angles[n++] = k * GEN_PI;
  }
  ends[n] = e;
  angles[n++] = a0 + sweep;
  int32_t crossings = 0;
  for (int32_t i = 0; i + 1 < n; ++i) {
    const sPoint &p = ends[i], &r = ends[i + 1];
    if (!(q.x >= std::fmin(p.x, r.x) && q.x < std::fmax(p.x, r.x))) continue;
    double y;
    if (q.x == p.x) {
      y = p.y;
    } else if (q.x == r.x) {
      y = r.y;
    } else {
      const double dx = q.x - centre.x;
      const double h = std::sqrt(std::fmax(0.0, (rr - dx) * (rr + dx)));
      y = std::sin((angles[i] + angles[i + 1]) / 2.0) > 0.0 ? centre.y + h : centre.y - h;
    }
    if (y > q.y) ++crossings;
  }
  return crossings;
}

bool PointWithinClosedPolyline(const sPLine *P, const sPoint &point) {
  bool closedByFlag = false;
  if (!sPLineIsClosedOrNearlyClosed(P, &closedByFlag)) return false;
  double minY, maxY;
  if (!GetsPLineYExtents(P, &minY, &maxY, nullptr, nullptr)) return false;
  // The ray must reach above the whole outline. A closing segment that exists only by the flag is not
  // among the vertices' segments: when it is an arc it can rise above them all, and a ray stopping short
  // of it (or pointing down) would miss it.
  const sPLineVertex *lastVertex = P->GetLastVertex();
  sPoint arcMin, arcMax;
  if (closedByFlag && lastVertex->Bulge != 0.0 &&
      BulgeArcExtents(&lastVertex->Point, &P->GetFirstVertex()->Point, lastVertex->Bulge, &arcMin, &arcMax)) {
    minY = std::fmin(minY, arcMin.y);
    maxY = std::fmax(maxY, arcMax.y);
  }
  const sPoint ray{point.x, 2.0 * maxY - minY, point.z};
  int32_t crossings = 0;
  for (const sPLineVertex *v = P->GetFirstVertex(); v && v->Next; v = v->Next)
    crossings += SegmentRayCrossings(v->Point, v->Next->Point, v->Bulge, point, ray);
  if (closedByFlag)
    crossings += SegmentRayCrossings(lastVertex->Point, P->GetFirstVertex()->Point, lastVertex->Bulge, point, ray);
  return crossings % 2 == 1;
}

bool TwoPointsOnSameSideOfPolyline(const sPLine *P, const sPoint &p1, const sPoint &p2) {
  if (!P) return false;
  // A polyline closed only by its flag is searched as a copy closed by repeating its first point, so
  // that its closing edge is crossed like any other.
  sPLine closed;
  const sPLine *searched = P;
  bool closedByFlag = false;
  if (sPLineIsClosedOrNearlyClosed(P, &closedByFlag) && closedByFlag) {
    if (CopyListStructsPline(&closed, P, __FILE__, __LINE__, false) != 1 ||
        !closed.Add(&P->GetFirstVertex()->Point, 0.0, 0, 0, nullptr)) {
      DropsPLineVertexList(&closed);
      return false;
    }
    searched = &closed;
  }
  sPLine found;
  int32_t crossings = IntersectsPLineAndLine(&found, searched, p1, p2, true, nullptr, nullptr);
  for (const sPLineVertex *v = found.GetFirstVertex(); v; v = v->Next)
    if (v->Tag1 == 2) --crossings;
  DropsPLineVertexList(&found);
  DropsPLineVertexList(&closed);
  return crossings % 2 == 0;
}

bool PointSideOfsPLine(sPLine *P, const sPoint *point, double halfSize, double tolerance, int32_t *side) {
  if (!P || !point || !side) return false;
  sPoint foot;
  const sPLineVertex *segment = nullptr;
  if (!FirstFootNear(P, *point, halfSize, tolerance, &foot, &segment)) return false;
  if (PlanDistance(*point, foot) <= tolerance) {
    *side = 1;
    return true;
  }
  sPoint t;
  PolylineSegmentPointTangent(segment, segment->Next, &foot, &t);
  const double z = t.x * (point->y - foot.y) - t.y * (point->x - foot.x);
  *side = z < 0.0 ? 2 : 0;
  return true;
}

int32_t PointNearsPLines(sPLine *A, sPLine *B, const sPoint *point, double halfSize, double tolerance) {
  if (!A || !B || !point) return 0;
  sPoint footA, footB;
  const sPLineVertex *segment = nullptr;
  if (!FirstFootNear(A, *point, halfSize, tolerance, &footA, &segment)) return 0;
  if (PlanDistance(*point, footA) < tolerance) return 1;
  if (!FirstFootNear(B, *point, halfSize, tolerance, &footB, &segment)) return 0;
  const double dot = (footB.x - point->x) * (footA.x - point->x) + (footB.y - point->y) * (footA.y - point->y);
  return dot < 0.0 ? 1 : 0;
}

int32_t PolylineToPolylineNearPoints(const sPLine *A, const sPLine *B, sPoint &nearA, sPoint &nearB, double &distance,
                                     sPLine *intersections) {
  if (!A || !B || A == B || intersections == A || intersections == B) return 0;
  sPLine temporary;
  sPLine *list = intersections ? intersections : &temporary;
  DropsPLineVertexList(list);
  const int32_t n = Intersect2sPLines(list, A, B, nullptr, nullptr, false, nullptr, nullptr, false, 0);
  if (n >= 1) {
    nearA = nearB = list->GetFirstVertex()->Point;
    distance = 0.0;
    if (intersections) return n;
    DropsPLineVertexList(&temporary);
    return 1;
  }
  DropsPLineVertexList(&temporary);
  bool found = false;
  double best = DBL_MAX;
  // Pairs of straight segments whose boxes lie farther apart than the distance of some pair cannot be the
  // nearest and are passed by (a segment of A at once against the whole of B when B is straight). The
  // walk meets the pairs it measures in the same order, so that the first of equal nearest pairs is still
  // the one kept. The distance is the nearest so far and, from the start, that of a likely near pair: the
  // segment of A starting nearest the middle of B against the segment of B whose box lies nearest to it.
  constexpr int32_t kKeptBoxes = 64;  // B's boxes kept, not made again for every segment of A
  PlanBox keptB[kKeptBoxes];
  bool boxedB[kKeptBoxes] = {};
  PlanBox wholeB;
  bool straightB = B->GetFirstVertex() != nullptr, anyB = false;
  double extentX = 0.0, extentY = 0.0;  // B's largest |x| and |y|
  int32_t k = 0;
  for (const sPLineVertex *b = B->GetFirstVertex(); b; b = b->Next, ++k) {
    PlanBox box;
    const bool boxed = StraightSegmentBox(B, b, &box);
    if (k < kKeptBoxes) keptB[k] = box, boxedB[k] = boxed;
    if (!boxed) {
      // The last vertex of an open polyline starts no segment; any other unboxed one is measured.
      if (!(!b->Next && !B->IsClosed() && b->Bulge == 0.0 && std::isfinite(b->Point.x) && std::isfinite(b->Point.y)))
        straightB = false;
      continue;
    }
    wholeB = anyB ? PlanBox{std::min(wholeB.x0, box.x0), std::min(wholeB.y0, box.y0), std::max(wholeB.x1, box.x1),
                            std::max(wholeB.y1, box.y1)}
                  : box;
    anyB = true;
    extentX = std::max({extentX, std::fabs(box.x0), std::fabs(box.x1)});
    extentY = std::max({extentY, std::fabs(box.y0), std::fabs(box.y1)});
  }
  const auto boxOfB = [&](int32_t ordinal, const sPLineVertex *b, PlanBox *box) {
    if (ordinal >= kKeptBoxes) return StraightSegmentBox(B, b, box);
    *box = keptB[ordinal];
    return boxedB[ordinal];
  };
  // A foot at a segment's end by the length rule (GEN_TOLERANCE.h) lies beyond its box by at most 1e-9 of
  // the segment's length, which is below twice the sum X + Y of the largest |x| and |y| of either
  // polyline, plus 1e-14 of the coordinates' magnitude: both feet, with room for rounding.
  const auto slackOf = [&](const PlanBox &a) {
    return (4.0 * GEN_RELATIVE_LENGTH + 1e-12) * (std::max({extentX, std::fabs(a.x0), std::fabs(a.x1)}) +
                                                  std::max({extentY, std::fabs(a.y0), std::fabs(a.y1)}));
  };
  double bound = DBL_MAX;
  if (anyB) {
    const double cx = (wholeB.x0 + wholeB.x1) / 2.0, cy = (wholeB.y0 + wholeB.y1) / 2.0;
    const sPLineVertex *nearest = nullptr;
    double nearest2 = DBL_MAX;
    for (const sPLineVertex *a = A->GetFirstVertex(); a; a = a->Next) {
      const double d2 = (a->Point.x - cx) * (a->Point.x - cx) + (a->Point.y - cy) * (a->Point.y - cy);
      if (d2 < nearest2) nearest2 = d2, nearest = a;
    }
    PlanBox boxA, box;
    if (nearest && !StraightSegmentBox(A, nearest, &boxA)) nearest = nearest->Prev;
    if (nearest && StraightSegmentBox(A, nearest, &boxA)) {
      const sPLineVertex *partner = nullptr;
      double partner2 = DBL_MAX;
      k = 0;
      for (const sPLineVertex *b = B->GetFirstVertex(); b; b = b->Next, ++k) {
        if (!boxOfB(k, b, &box)) continue;
        const double gx = std::max({box.x0 - boxA.x1, boxA.x0 - box.x1, 0.0});
        const double gy = std::max({box.y0 - boxA.y1, boxA.y0 - box.y1, 0.0});
        if (gx * gx + gy * gy < partner2) partner2 = gx * gx + gy * gy, partner = b;
      }
      sPoint pa, pb;
      double d;
      if (partner && sPLineSegmentNearPoints(A, B, nearest, partner, &pa, &pb, &d) && d >= 0.0) bound = d;
    }
  }
  for (const sPLineVertex *a = A->GetFirstVertex(); a; a = a->Next) {
    PlanBox boxA, boxB;
    const bool boxedA = StraightSegmentBox(A, a, &boxA);
    const double slack = boxedA ? slackOf(boxA) : 0.0;
    if (boxedA && straightB && anyB && BoxesFartherThan(boxA, wholeB, slack, std::min(best, bound))) continue;
    k = 0;
    for (const sPLineVertex *b = B->GetFirstVertex(); b; b = b->Next, ++k) {
      if (boxedA && boxOfB(k, b, &boxB) && BoxesFartherThan(boxA, boxB, slack, std::min(best, bound))) continue;
      sPoint pa, pb;
      double d;
      if (sPLineSegmentNearPoints(A, B, a, b, &pa, &pb, &d) && d < best) {
        best = d;
        nearA = pa;
        nearB = pb;
        found = true;
      }
    }
  }
  if (!found) return 0;
  distance = best;
  return 1;
}

bool sPLineSegmentNearPoints(const sPLine *A, const sPLine *B, const sPLineVertex *segmentA,
                             const sPLineVertex *segmentB, sPoint *nearA, sPoint *nearB, double *distance) {
  if (!A || !B || !segmentA || !segmentB || !nearA || !nearB || !distance) return false;
  const sPLineVertex *endA = segmentA->Next ? segmentA->Next : (A->IsClosed() ? A->GetFirstVertex() : nullptr);
  const sPLineVertex *endB = segmentB->Next ? segmentB->Next : (B->IsClosed() ? B->GetFirstVertex() : nullptr);
  if (!endA || !endB) return false;
  const sPoint &a1 = segmentA->Point, &a2 = endA->Point, &b1 = segmentB->Point, &b2 = endB->Point;
  const double bA = segmentA->Bulge, bB = segmentB->Bulge;
  if (bA == 0.0 && bB == 0.0) return LineLineNearPoints(&a1, &a2, &b1, &b2, nearA, nearB, distance);
  if (bA == 0.0) return LineArcNearPoints(&a1, &a2, &b1, &b2, bB, nearA, nearB, distance);
  if (bB == 0.0) return LineArcNearPoints(&b1, &b2, &a1, &a2, bA, nearB, nearA, distance);
  return ArcArcNearPoints(&a1, &a2, bA, &b1, &b2, bB, nearA, nearB, distance);
}
