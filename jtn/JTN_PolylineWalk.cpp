/*
** Junction polyline utilities, walking and measuring: angles about a centre, lengths and vertices along
** a polyline, crossings with radials, lines and bearings, tangent points and vertex normals. Owns no
** record.
**
** Surprising on purpose:
**   - Segments are taken as chords where a crossing with a line or radial is sought: junction outlines
**     are tessellated before they are walked.
**   - CircleTangentPoints returns d sin a, the y offset of the point from the centre, which its callers
**     use as a side value.
*/
#include "inc/LIB_JTN.h"

#include "dwg/DWG_PolyLineIntersections.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_TOLERANCE.h"

#include <algorithm>
#include <cmath>

namespace {

sPLineVertex *Step(const sPLineVertex *vertex, bool forward) { return forward ? vertex->Next : vertex->Prev; }

// Plan length of the segment from a to its neighbour b (either direction), arc length for a bulge.
double SegmentLength(const sPLineVertex *a, const sPLineVertex *b) {
  const sPLineVertex *start = a->Next == b ? a : b;
  return sPLineVertexLength(start->Owner, start);
}

}  // namespace

double SignedAngleAroundCentre(const sPoint *p, const sPoint *q, const sPoint *centre) {
  if (!p || !q || !centre) return 0.0;
  double a = std::atan2(q->y - centre->y, q->x - centre->x) - std::atan2(p->y - centre->y, p->x - centre->x);
  if (a >= GEN_PI) a -= GEN_TWO_PI;
  else if (a <= -GEN_PI) a += GEN_TWO_PI;
  return a;
}

double PolylineLengthToVertex(const sPLineVertex *first, const sPLineVertex *vertex) {
  double length = 0.0;
  for (const sPLineVertex *v = first; v && v != vertex; v = v->Next) length += sPLineVertexLength(v->Owner, v);
  return length;
}

sPLineVertex *NearestPolylineVertex(const sPLine *line, const sPoint *point) {
  sPLineVertex *start = nullptr;
  if (MinDistanceTosPLine(line, point, nullptr, nullptr, &start, nullptr, nullptr) != 1 || !start) return nullptr;
  sPLineVertex *next = start->Next;
  return next && Distance2D(&next->Point, point) < Distance2D(&start->Point, point) ? next : start;
}

double DistancePointToPolyline(const sPLine *polyline, const sPoint *point) {
  double distance = 0.0;
  if (MinDistanceTosPLine(polyline, point, nullptr, &distance, nullptr, nullptr, nullptr) != 1) return 0.0;
  return distance;
}

sPLineVertex *PolylineVertexAtLength(sPLineVertex *vertex, double d, bool forward) {
  if (!vertex || d <= 0.0) return vertex;
  // Lines are stepped at round lengths and designers type round lengths: a vertex a whole number of steps
  // along lies at d but for the rounding of the lengths summed, and reaches it in every drawing.
  double sum = 0.0, rounding = 0.0;
  while (sPLineVertex *next = Step(vertex, forward)) {
    const double length = SegmentLength(vertex, next);
    sum += length;
    rounding += LengthTolerance(length, PlanMagnitude({&vertex->Point, &next->Point}));
    vertex = next;
    if (sum >= d - rounding) break;
  }
  return vertex;
}

sPLineVertex *FirstPolylineVertexInCircle(const sPLine *polyline, const sPoint *centre, double radius) {
  if (!polyline || !centre) return nullptr;
  for (sPLineVertex *v = polyline->GetFirstVertex(); v; v = v->Next)
    if (PointInCircle(&v->Point, radius, centre) <= 0.0) return v;
  return nullptr;
}

double PolylineEndOutwardAngle(const sPLine *polyline, bool first) {
  if (!polyline || polyline->Vertexes() < 2) return 0.0;
  if (first) return CalcAngle(&polyline->GetFirstVertex()->Next->Point, &polyline->GetFirstVertex()->Point);
  return CalcAngle(&polyline->GetLastVertex()->Prev->Point, &polyline->GetLastVertex()->Point);
}

bool PolylinePointOnRadial(const sPLine *polyline, const sPoint *point, const sPoint *centre, sPoint *out,
                           bool exact, bool backward) {
  if (!polyline || !point || !centre || !out) return false;
  const bool forward = !backward;
  sPLineVertex *best = nullptr;
  double bestAngle = 0.0;
  for (sPLineVertex *v = forward ? polyline->GetFirstVertex() : polyline->GetLastVertex(); v; v = Step(v, forward)) {
    const double angle = std::fabs(SignedAngleAroundCentre(point, &v->Point, centre));
    if (!best || angle < bestAngle) {
      best = v;
      bestAngle = angle;
    }
  }
  if (!best) return false;
  *out = best->Point;
  const sPLineVertex *following = Step(best, forward);
  if (exact && following) CalcIntersectionPt(*centre, *point, best->Point, following->Point, out);
  return true;
}

sPLineVertex *FindPolylineSegmentCrossingLine(const sPLine *polyline, const sPoint *lineStart, const sPoint *lineEnd,
                                              sPoint *out, bool forward, bool withinLength) {
  if (!polyline || !lineStart || !lineEnd) return nullptr;
  for (sPLineVertex *v = forward ? polyline->GetFirstVertex() : polyline->GetLastVertex(); v; v = Step(v, forward)) {
    const sPLineVertex *next = Step(v, forward);
    if (!next) break;
    sPoint p{};
    // As infinite lines through CalcIntersectionPt: LinesIntersect leaves y at 0 when the meeting point
    // lies outside the x range of the line it takes y from.
    const int32_t met = withinLength ? LinesIntersectWithinLength(&v->Point, &next->Point, lineStart, lineEnd, &p)
                                     : (CalcIntersectionPt(v->Point, next->Point, *lineStart, *lineEnd, &p) == 0 ? 1 : 0);
    if (met == 1) {
      if (out) *out = p;
      return v;
    }
  }
  return nullptr;
}

bool StepToNearestPolylineVertex(sPLineVertex **vertex, const sPoint *point, bool forward) {
  if (!vertex || !*vertex || !point) return false;
  const double passOver = 0.01;  // squared plan distance: a vertex this near the current one is not compared
  sPLineVertex *current = *vertex;
  double best = Distance2DSQRD(&current->Point, point);
  for (sPLineVertex *candidate = Step(current, forward); candidate; candidate = Step(candidate, forward)) {
    if (Distance2DSQRD(&candidate->Point, &current->Point) <= passOver) continue;
    const double d = Distance2DSQRD(&candidate->Point, point);
    if (d >= best) break;
    current = candidate;
    best = d;
  }
  if (current == *vertex) return false;
  *vertex = current;
  return true;
}

double ProjectAlongBearingOntoPolyline(const sPLine *polyline, const sPoint *reference, double direction,
                                       const sPoint *origin, sPoint *out) {
  if (!polyline || !reference || !origin || !out || !polyline->GetFirstVertex()) return 0.0;
  const double reach = 100000.0;  // units either way along the bearing
  sPoint p1{}, p2{};
  VectorEnd(origin, -reach, direction, &p1);
  VectorEnd(origin, reach, direction, &p2);
  sPLine crossings;
  IntersectsPLineAndLine(&crossings, polyline, p1, p2, false, nullptr, nullptr);
  sPoint target = crossings.GetFirstVertex()
                      ? crossings.GetFirstVertex()->Point
                      : NearersPLineVertex(origin, polyline->GetFirstVertex(), polyline->GetLastVertex())->Point;
  DropsPLineVertexList(&crossings);
  sPoint nearest{};
  if (MinDistanceTosPLine(polyline, &target, &nearest, nullptr, nullptr, nullptr, nullptr) != 1) return 0.0;
  *out = nearest;
  return Distance2D(reference, out);
}

double CircleTangentPoints(const sPoint *centre, double radius, const sPoint *p, sPoint *out1, sPoint *out2) {
  if (!centre || !p || !out1 || !out2 || !(radius > 0.0)) return 0.0;
  const double d = Distance2D(centre, p);
  if (d < radius) return 0.0;  // inside: no tangent
  const double a = CalcAngle(centre, p);
  const double half = std::acos(std::min(1.0, radius / d));
  VectorEnd(centre, radius, a - half, out1);
  VectorEnd(centre, radius, a + half, out2);
  out1->z = out2->z = 0.0;
  return d * std::sin(a);
}

double VertexPerpendicularDirection(const sPLineVertex *previous, const sPLineVertex *vertex,
                                    const sPLineVertex *next, double *halfTurn) {
  // The polyline kernel's mitre normal is exactly this left normal of the bisector.
  return sPLineVertexBisectorAngle(previous, vertex, next, halfTurn);
}
