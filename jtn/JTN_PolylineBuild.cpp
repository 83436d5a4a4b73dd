/*
** Junction polyline utilities, building: tessellated and bulged arcs about a centre, stepped lines,
** densified copies and single point or vertex appends. Owns no record; DensifyPolylineToRecord hands
** its caller a new, unlinked DwgEntityPLine.
**
** Surprising on purpose:
**   - The arc's step count uses the mean of the two end radii, so a spiral between two radii gets the
**     chord length of its mean circle; the end point is added without the duplicate test, so the arc
**     always ends exactly on the given end direction.
**   - A densified arc piece keeps tan(atan(b) / n), the exact bulge of its sub-arc.
*/
#include "inc/LIB_JTN.h"

#include "clay/CLAY_MEMORY.h"
#include "dwg/DWG_DWGENTS.h"
#include "general/GEN_ARCS.h"

#include <algorithm>
#include <cmath>

namespace {

// With front set on an empty polyline there is no first vertex to insert before, so the vertex is
// appended instead. Returns null when no vertex could be made; callers rely on that to stop.
sPLineVertex *NewVertexAt(sPLine *polyline, const sPoint &point, double bulge, bool front) {
  sPLineVertex *vertex = (front && polyline->GetFirstVertex())
                             ? NewsPLineInsertedVertex(polyline, nullptr, __FILE__, __LINE__)
                             : NewsPLineVertex(polyline, __FILE__, __LINE__);
  if (!vertex) return nullptr;
  vertex->Point = point;
  vertex->Bulge = bulge;
  return vertex;
}

// The point at radius and angle about centre, in plan (z 0).
sPoint PlanPolar(const sPoint *centre, double radius, double angle) {
  sPoint out{};
  VectorEnd(centre, radius, angle, &out);
  out.z = 0.0;
  return out;
}

}  // namespace

// Returns the planned count n + 1, not the number of vertices added: skipped duplicates and a
// vertex that could not be made do not lower it. Only refused input gives 0.
int32_t AddArcVerticesToPolyline(const sPoint *start, const sPoint *end, const sPoint *centre, double tolerance,
                                 sPLine *polyline, double sweepFactor, bool prepend, int32_t firstStep,
                                 bool fullCircle, double radiusOffset) {
  if (!start || !end || !centre || !polyline || !(tolerance > 0.0)) return 0;
  const double a0 = CalcAngle(centre, start);
  const double a1 = CalcAngle(centre, end);
  const double r0 = Distance2D(centre, start);
  const double r1 = Distance2D(centre, end);
  double sweep;
  // The factor's sign picks the way round and its size scales the sweep. With c = π/2, a factor of
  // -1 sweeps +π/2 and a factor of 1 sweeps -3π/2; both reach the same end direction.
  if (std::fabs(sweepFactor) >= 0.1) {
    double c = ClockWiseAngleBetween(a0, a1);
    if (sweepFactor > 0.0) c = GEN_TWO_PI - c;
    sweep = -c * sweepFactor;
  } else {
    sweep = SignedAngleAroundCentre(start, end, centre);
  }
  const bool wholeTurn = fullCircle && std::fabs(a0 - a1) < 0.001;
  // Start and end directions coincide here, so the angle between them cannot tell a full turn from
  // none, and the turn is set outright.
  if (wholeTurn) sweep = -GEN_TWO_PI * sweepFactor;
  // The tolerance is a length along the arc, not a chord height. Radii 10 and 20, sweep π/2 and
  // tolerance 0.5 give 1.571 * 15 / 0.5 = 47.1, hence 47 pieces.
  const double steps = std::fabs(sweep) * (r0 + r1) * 0.5 / tolerance;
  // Bounded so that a tolerance far below the radius cannot ask for more vertices than can be held.
  const int32_t n = std::max<int32_t>(2, int32_t(std::min(steps, 1e7)));
  const double duplicate = tolerance / 1000.0;  // plan distance under which a step repeats the end vertex
  // A firstStep of 1 leaves out the start point, and one of n or more leaves the end point alone.
  for (int32_t i = std::max<int32_t>(firstStep, 0); i < n; ++i) {
    const sPoint p = PlanPolar(centre, r0 + (r1 - r0) * i / n + radiusOffset, a0 + i * sweep / n);
    // When prepending, the newest vertex is the first one, so the arc ends up stored from end to
    // start.
    const sPLineVertex *near = prepend ? polyline->GetFirstVertex() : polyline->GetLastVertex();
    if (near && Distance2D(&near->Point, &p) <= duplicate) continue;
    if (!NewVertexAt(polyline, p, 0.0, prepend)) return n + 1;
  }
  NewVertexAt(polyline, PlanPolar(centre, r1 + radiusOffset, wholeTurn ? a1 + GEN_TWO_PI : a1), 0.0, prepend);
  return n + 1;
}

// Returns 1, or -1 on failure. midOut may already be written by then, and the start vertex may
// already be in the polyline.
int32_t AddBulgeArcToPolyline(const sPoint *start, const sPoint *end, const sPoint *centre, double radius,
                              sPLine *polyline, sPoint *midOut, bool prepend) {
  if (!start || !end || !centre || !polyline) return -1;
  sPoint mid{};
  if (!sPointArcMidPoint(centre, radius, start, end, &mid)) return -1;
  if (midOut) *midOut = mid;
  double bulge = 0.0;
  if (!ThreePointArcBulgeValue(start, &mid, end, &bulge)) return -1;
  // Each vertex goes in front, so the list reads end, start. The arc then leaves from the end
  // vertex and runs the other way, hence the bulge sits there with its sign turned.
  if (prepend) {
    if (!NewVertexAt(polyline, *start, 0.0, true)) return -1;
    if (!NewVertexAt(polyline, *end, -bulge, true)) return -1;
  } else {
    if (!NewVertexAt(polyline, *start, bulge, false)) return -1;
    if (!NewVertexAt(polyline, *end, 0.0, false)) return -1;
  }
  return 1;
}

int32_t AddLineVerticesToPolyline(const sPoint *start, const sPoint *end, double step, sPLine *polyline,
                                  bool insert) {
  if (!start || !end || !polyline || !(step > 0.0)) return 0;
  const double length = Distance2D(start, end);
  // At least two pieces, so even a short line gets a midpoint. Length 10 with step 3 gives 3
  // pieces and a return value of 4.
  const int32_t n = std::max<int32_t>(2, int32_t(std::min(length / step, 1e7)));
  for (int32_t i = 0; i < n; ++i) {
    const double t = double(i) / n;
    // The start point keeps its own z, while the points between lie at z 0.
    const sPoint p = i == 0 ? *start : sPoint{start->x + (end->x - start->x) * t, start->y + (end->y - start->y) * t, 0.0};
    if (!NewVertexAt(polyline, p, 0.0, insert)) return n + 1;
  }
  NewVertexAt(polyline, *end, 0.0, false);
  return n + 1;
}

DwgEntityPLine *NewUnlinkedPolylineRecord() {
  return static_cast<DwgEntityPLine *>(ALLOCATE_RECORD(STRUCTID_DwgEntityPLine, int32_t(sizeof(DwgEntityPLine))));
}

DwgEntityPLine *DensifyPolylineToRecord(const sPLine *source, double step, bool keepBulge) {
  if (!source || !source->GetFirstVertex() || !(step > 0.0)) return nullptr;
  DwgEntityPLine *record = NewUnlinkedPolylineRecord();
  if (!record) return nullptr;
  sPLine *out = &record->PLine;
  out->Closed = source->Closed;
  bool ok = true;
  for (const sPLineVertex *v = source->GetFirstVertex(); v && ok; v = v->Next) {
    // The last vertex of a closed polyline runs on to the first; in an open one it has no segment,
    // and its copy gets bulge 0.
    const sPLineVertex *next = v->Next ? v->Next : (source->Closed ? source->GetFirstVertex() : nullptr);
    sPLineVertex *copy = NewVertexAt(out, v->Point, 0.0, false);
    if (!copy) {
      ok = false;
      break;
    }
    if (!next || next == v) continue;
    sPoint centre{};
    double radius = 0.0;
    // A bulged segment whose centre cannot be found falls through and is divided as a straight
    // chord.
    if (v->Bulge != 0.0 && CalcArcCentre(v, next, &centre, &radius) == 1) {
      const double sweep = 4.0 * std::atan(v->Bulge);
      const double count = std::fabs(sweep) * radius / step;
      const int32_t n = count > 1e7 ? 10000000 : int32_t(count);
      if (n <= 1) {
        copy->Bulge = v->Bulge;  // too short to cut: the arc stays one piece
        continue;
      }
      // A half circle (bulge 1) of radius 10 with step 5 gives 31.4 / 5, so 6 pieces, each with
      // bulge tan(45° / 6) = 0.132.
      const double pieceBulge = keepBulge ? std::tan(std::atan(v->Bulge) / n) : 0.0;
      copy->Bulge = pieceBulge;
      const double a0 = CalcAngle(&centre, &v->Point);
      // Only inner points are added, since the outer loop copies both ends of the segment.
      for (int32_t k = 1; k < n && ok; ++k) {
        sPoint p{};
        VectorEnd(&centre, radius, a0 + k * sweep / n, &p);
        p.z = 0.0;
        if (!NewVertexAt(out, p, pieceBulge, false)) ok = false;
      }
      continue;
    }
    const double length = Distance2D(&v->Point, &next->Point);
    const double count = length / step;
    const int32_t n = count > 1e7 ? 10000000 : int32_t(count);
    for (int32_t k = 1; k < n && ok; ++k) {
      const double t = double(k) / n;
      const sPoint p{v->Point.x + (next->Point.x - v->Point.x) * t, v->Point.y + (next->Point.y - v->Point.y) * t, 0.0};
      if (!NewVertexAt(out, p, 0.0, false)) ok = false;
    }
  }
  // A partly filled copy is never handed out; the record is dropped whole.
  if (!ok || !out->GetFirstVertex()) {
    DropDwgEntity(&record->Entity);
    return nullptr;
  }
  return record;
}

sPLineVertex *AppendPointToPolylineXYZ(sPLine *polyline, double x, double y, double z) {
  if (!polyline) return nullptr;
  return NewVertexAt(polyline, sPoint{x, y, z}, 0.0, false);
}

// Returns the vertex of the point itself, which is no longer the last one once a marker follows
// it.
sPLineVertex *AppendPointToPolyline(sPLine *polyline, const sPoint *point, bool marker) {
  if (!polyline || !point) return nullptr;
  sPLineVertex *vertex = NewVertexAt(polyline, *point, 0.0, false);
  if (vertex && marker) AddSquareMarker(polyline, 0.5);
  return vertex;
}

int32_t AddSquareMarker(sPLine *polyline, double halfSize) {
  const double smallest = 1e-11;  // a marker any smaller is no marker
  if (!polyline || !polyline->GetLastVertex() || !(std::fabs(halfSize) > smallest)) return 0;
  // Taken by value, because the last vertex changes as the corners are appended.
  const sPoint p = polyline->GetLastVertex()->Point;
  const double h = halfSize;
  // The outline returns to its first corner and then to the point, so later vertices carry on from
  // where the polyline stood.
  const sPoint corners[6] = {{p.x + h, p.y + h, p.z}, {p.x - h, p.y + h, p.z}, {p.x - h, p.y - h, p.z},
                             {p.x + h, p.y - h, p.z}, {p.x + h, p.y + h, p.z}, p};
  int32_t added = 0;
  for (const sPoint &corner : corners) {
    if (!NewVertexAt(polyline, corner, 0.0, false)) break;
    ++added;
  }
  return added;
}

sPLineVertex *AppendPolylineVertexCopy(sPLine *polyline, const sPLineVertex *vertex) {
  if (!polyline || !vertex) return nullptr;
  return NewVertexAt(polyline, vertex->Point, vertex->Bulge, false);
}

// The copied bulge now shapes the segment to the former first vertex.
sPLineVertex *PrependPolylineVertexCopy(sPLine *polyline, const sPLineVertex *vertex) {
  if (!polyline || !vertex) return nullptr;
  return NewVertexAt(polyline, vertex->Point, vertex->Bulge, true);
}

sPLineVertex *PrependPointToPolyline(sPLine *polyline, const sPoint *point) {
  if (!polyline || !point) return nullptr;
  return NewVertexAt(polyline, *point, 0.0, true);
}

int32_t AppendPolylineVertices(sPLine *target, const sPLine *source, bool forward) {
  // The flag's sense is turned round: forward is passed as 0.
  return AppendsPLine(target, source, forward ? 0 : 1);
}
