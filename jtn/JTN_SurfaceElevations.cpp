/*
** The levels of the road-surface construction lines (see jtn/JTN_SurfaceElevations.h): station maps of
** the construction lines, profiles between control points, the roundel's levels, vertical curves to the
** arms' grades, crossfall off a reference line, and the builder's elevation step per arm pair.
*/
#include "jtn/JTN_SurfaceElevations.h"

#include "clay/CLAY_LIST.h"
#include "db/DB_HostInterface.h"
#include "db/DB_WarningSymbols.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_PolylineWalks.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_POINTS.h"
#include "general/GEN_TOLERANCE.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_Elevations.h"
#include "jtn/JTN_RoadSurface.h"
#include "jtn/JTN_Warnings.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace {

// The slack grows with the distances compared. For signed distances of 500 and 499 it is 1e-9 x (1
// + 500 + 499) = 1e-6, so rounding on long lines cannot drop a segment that just touches the
// normal.
constexpr double kCrossingSlack = 1e-9;      // relative slack of the side test before a crossing is sought
// Compared with the dot product of the arriving and leaving tangents, so a smaller value means a
// sharper turn and the tests on it read "cosine < limit".
constexpr double kNineDegreeCosine = 0.9876883406;  // turns sharper than 9 degrees move C2 and C5
constexpr double kTransitionTurnLimit = 0.5;        // the arm's turn into the circle: above 60 degrees
// Grades are rise over plan length. A grade of 0.03 followed by one of -0.08 differs by 0.11 and
// passes this limit; 0.03 followed by -0.05 differs by 0.08 and does not.
constexpr double kGradeBreak = 0.1;                 // grades differing more build the edge from profiles only
constexpr uint32_t kCrossfallsUsed = 0x1;           // JunctionSurfaceConstruction::Flags
constexpr uint32_t kVerticalTransition = 0x40;      // JunctionArm::Flags2

// Gives null both for a null junction and for another junction type, so the callers' one null test
// covers both cases before roundabout members are read.
JunctionRoundabout *Roundabout(Junction *junction) {
  return junction && junction->Type == JUNCTION_Roundabout ? static_cast<JunctionRoundabout *>(junction) : nullptr;
}

// Levels are left out on purpose of the stations and grades built on it: these count per unit of
// plan length, whatever the slope of the line.
double PlanDistance(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The last vertex has no following segment and gives 0, so a loop that sums stations can call this
// for the end vertex without a special case.
double SegmentLength(const sPLineVertex *v) {
  double length = 0.0;
  if (v && v->Next) LengthOfsPLineSegment(v, &length);
  return length;
}

// The first vertex with the wanted tag wins if the tag occurs twice. A null or empty list gives
// null, which callers treat as a missing control point.
const sPLineVertex *ControlPoint(const sPLine *points, int16_t kind) {
  for (const sPLineVertex *v = points ? points->GetFirstVertex() : nullptr; v; v = v->Next)
    if (v->Tag1 == kind) return v;
  return nullptr;
}

// The level of the line at the plan foot of the point (interpolated along the foot's segment).
bool LevelAtFoot(const sPLine *line, const sPoint &point, double *level) {
  sPoint foot{};
  const sPLineVertex *segment = nullptr;
  if (!line || !ProjectPointOntoPolylineOrNearVertex(line, point, false, foot, segment, nullptr, nullptr) || !segment)
    return false;
  // A foot that falls on the end vertex comes without a following segment; the level there is the
  // vertex's own.
  const sPLineVertex *next = segment->Next;
  if (!next) {
    *level = segment->Point.z;
    return true;
  }
  // The share of the segment up to the foot sets the level: from 10 to 12 over a length of 20, a
  // foot 5 along gives t = 0.25 and the level 10.5. A segment of no length takes the level of its
  // start instead of dividing by zero, and the clamp keeps rounding from running past either end.
  const double whole = PlanDistance(segment->Point, next->Point);
  const double t = whole > 0.0 ? std::clamp(PlanDistance(segment->Point, foot) / whole, 0.0, 1.0) : 0.0;
  *level = segment->Point.z + t * (next->Point.z - segment->Point.z);
  return true;
}

}  // namespace

// ---- Station maps --------------------------------------------------------------------------------------

bool BuildRoadSurfaceStationMap(RoadSurfaceStationMap *map, sPLine *line) {
  if (!map) return false;
  // The map is emptied before anything else is checked, so a reused map holds no vertices of an
  // earlier line and a false return leaves it empty.
  FreeRoadSurfaceStationMap(map);
  if (!line || !line->GetFirstVertex()) return false;
  // The map borrows the line and its vertices and owns neither. The line must outlive it, and a
  // vertex inserted or dropped later makes the map stale, since the stations are not updated.
  map->Line = line;
  double station = 0.0;
  // A vertex gets its station before its own segment is added, so segments of length 3 and 4 give
  // the stations 0, 3 and 7. The three containers grow together: the position in Index serves both
  // Vertices and Stations.
  for (sPLineVertex *v = line->GetFirstVertex(); v; v = v->Next) {
    map->Index.emplace(v, map->Vertices.size());
    map->Vertices.push_back(v);
    map->Stations.push_back(station);
    station += SegmentLength(v);
  }
  return true;
}

void FreeRoadSurfaceStationMap(RoadSurfaceStationMap *map) {
  if (!map) return;
  // Drops the references and leaves the line itself as it is; freeing the line stays with its
  // owner. The map can be built again afterwards.
  map->Line = nullptr;
  map->Vertices.clear();
  map->Stations.clear();
  map->Index.clear();
}

sPLineVertex *GetStationMapFirstVertex(const RoadSurfaceStationMap *map) {
  return map && !map->Vertices.empty() ? map->Vertices.front() : nullptr;
}

sPLineVertex *GetStationMapLastVertex(const RoadSurfaceStationMap *map) {
  return map && !map->Vertices.empty() ? map->Vertices.back() : nullptr;
}

bool GetStationOfVertex(const RoadSurfaceStationMap *map, const sPLineVertex *vertex, double *station) {
  if (!map || !vertex || !station) return false;
  // The lookup is by the vertex's address. A vertex of a copy of the line is not found, even at
  // the same place, and gives false with the station untouched.
  const auto found = map->Index.find(vertex);
  if (found == map->Index.end()) return false;
  *station = map->Stations[found->second];
  return true;
}

bool GetStationOfNearestVertex(const RoadSurfaceStationMap *map, const sPoint &point, const sPLineVertex *from,
                               double *station, bool endShortcut, sPLineVertex **vertex) {
  if (!map || !station || map->Vertices.empty()) return false;
  // On a line that ends where it began, the first and the last vertex compete for one point. With
  // endShortcut the last one is answered without a search, so the end of a stretch does not get
  // station 0.
  sPLineVertex *last = map->Vertices.back();
  // At the end to the length rule of the whole line.
  if (endShortcut && PlanPointsCoincide(&point, &last->Point, map->Stations.back())) {
    *station = map->Stations.back();
    if (vertex) *vertex = last;
    return true;
  }
  // The search begins at the given vertex, so parts of the line already passed cannot be picked
  // again. A null start means the whole line.
  if (!from) from = map->Vertices.front();
  const sPLineVertex *nearest = nullptr;
  if (!NearestVertexOnPolylineSection(point, map->Line, from, last, nullptr, nearest, nullptr) || !nearest)
    return false;
  if (vertex) *vertex = const_cast<sPLineVertex *>(nearest);
  return GetStationOfVertex(map, nearest, station);
}

bool GetStationsOfHalves(const RoadSurfaceStationMap *map, const sPoint &point, double *first, double *second) {
  if (!map || !first || !second || map->Vertices.empty()) return false;
  // The middle vertex belongs to both halves: of nine vertices the halves are 0 to 4 and 4 to 8. A
  // line that runs out and back so gives one station for its outward pass and one for its return.
  const sPLineVertex *middle = map->Vertices[map->Vertices.size() / 2];
  const sPLineVertex *a = nullptr, *b = nullptr;
  if (!NearestVertexOnPolylineSection(point, map->Line, map->Vertices.front(), middle, nullptr, a, nullptr) ||
      !NearestVertexOnPolylineSection(point, map->Line, middle, map->Vertices.back(), nullptr, b, nullptr))
    return false;
  // A search that succeeds without finding a vertex is caught here too, because GetStationOfVertex
  // refuses a null vertex.
  return GetStationOfVertex(map, a, first) && GetStationOfVertex(map, b, second);
}

bool GetStationOfProjection(const RoadSurfaceStationMap *map, const sPoint &point, double *station) {
  if (!map || !station || map->Vertices.empty()) return false;
  // With a single vertex there is no segment to project onto, so its station, 0, is the answer for
  // whatever point is given.
  if (map->Vertices.size() == 1) {
    *station = 0.0;
    return true;
  }
  sPoint foot{};
  const sPLineVertex *segment = nullptr;
  if (!ProjectPointOntoPolylineOrNearVertex(map->Line, point, false, foot, segment, nullptr, nullptr) || !segment)
    return false;
  double s = 0.0;
  if (!GetStationOfVertex(map, segment, &s)) return false;
  // Along the arc for a bulged segment: the share of its plan length by the swept angle.
  double along = PlanDistance(segment->Point, foot);
  // The foot is known by its straight distance from the segment's start, which is turned into arc
  // length. For bulge 1 and chord 10, theta is pi and the radius 5; a foot 7.071 from the start
  // sweeps pi/2 and lies 7.854 along, half of the arc's 15.708.
  if (segment->Bulge != 0.0 && segment->Next) {
    const double chord = PlanDistance(segment->Point, segment->Next->Point);
    const double length = SegmentLength(segment);
    if (chord > 0.0) {
      const double theta = 4.0 * std::atan(std::fabs(segment->Bulge));
      const double radius = chord / (2.0 * std::sin(theta / 2.0));
      const double swept = 2.0 * std::asin(std::clamp(along / (2.0 * radius), 0.0, 1.0));
      // Rounding must not carry the station past the segment's end into the next segment, so the
      // arc length is held to the length of the segment.
      along = std::min(length, swept * radius);
    }
  }
  *station = s + along;
  return true;
}

bool GetSegmentLengthByStations(const RoadSurfaceStationMap *map, const sPLineVertex *vertex, double *length) {
  if (!map || !vertex || !length) return false;
  const auto found = map->Index.find(vertex);
  // The last vertex starts no segment, so asking for its length fails rather than giving 0.
  if (found == map->Index.end() || found->second + 1 >= map->Vertices.size()) return false;
  *length = map->Stations[found->second + 1] - map->Stations[found->second];
  return true;
}

bool FindSharpestTurnVertex(const RoadSurfaceStationMap *map, const sPLineVertex *from, const sPLineVertex *to,
                            sPLineVertex **vertex, double *cosine) {
  // The result pair is reset first: a null vertex and cosine 1.0 stay when the stretch is
  // straight, and the function then returns false. Callers that start with their own fallback must
  // therefore read the vertex after a true result.
  if (!map || !vertex || !cosine) return false;
  *vertex = nullptr;
  *cosine = 1.0;
  const auto a = map->Index.find(from), b = map->Index.find(to);
  // Both ends must be vertices of the map's own line and stand in order along it. A null end is
  // not in the index and is refused here as well.
  if (a == map->Index.end() || b == map->Index.end() || a->second > b->second) return false;
  // A turn needs a segment on both sides, so the line's first and last vertices are passed over
  // even when the stretch includes them.
  for (size_t k = std::max<size_t>(a->second, 1); k <= b->second && k + 1 < map->Vertices.size(); ++k) {
    const sPLineVertex *v = map->Vertices[k];
    sPoint in{}, out{};
    // Arriving: the tangent at the end of the previous segment; leaving: at the start of this one.
    if (!PolylineSegmentTangent(v->Prev, v, false, &in) || !PolylineSegmentTangent(v, v->Next, true, &out)) continue;
    // For unit tangents this is 1 when the line goes straight on, 0 at a right angle and -1 when
    // it turns back. The strict comparison below keeps the first of equally sharp turns.
    const double c = in.x * out.x + in.y * out.y;
    if (c < *cosine) {
      *cosine = c;
      *vertex = const_cast<sPLineVertex *>(v);
    }
  }
  return *vertex != nullptr;
}

// ---- Appending levels ----------------------------------------------------------------------------------

sPLineVertex *AppendSurfacePoint(sPLine *out, const sPoint &point, double size, const sPLineVertex *source) {
  // Null does not have to mean failure: it is also the answer when the point stands where the last
  // one does. The earlier point then keeps its level and the new level is dropped, which is how
  // two parts that share a joint vertex are put together without a segment of no length.
  if (!out) return nullptr;
  if (const sPLineVertex *last = out->GetLastVertex(); last && PlanPointsCoincide(&last->Point, &point, size))
    return nullptr;
  // Bulge and tags come from the source vertex, so arcs stay arcs and control tags survive in the
  // levelled line. Without a source the vertex is plain.
  return source ? out->Add(&point, source->Bulge, source->Tag1, source->Tag2, nullptr)
                : out->Add(&point, 0.0, 0, 0, nullptr);
}

bool InterpolateSurfaceProfile(const RoadSurfaceStationMap *map, const sPoint &a, const sPoint &b,
                               sPLineVertex **cursor, sPLine *out) {
  // Levels the map's vertices from the cursor up to b's station. The cursor is left on the last
  // vertex visited, even when its point was skipped as a repeat, so the next part begins on the
  // shared vertex and AppendSurfacePoint drops it there.
  if (!map || !cursor || !out || map->Vertices.empty()) return false;
  if (!*cursor) *cursor = map->Vertices.front();
  double sa = 0.0, sb = 0.0;
  // Both ends are sought from the cursor onwards. For b the end shortcut is on, so that a target
  // at the close of the line gets the full length as its station.
  if (!GetStationOfNearestVertex(map, a, *cursor, &sa, false) || !GetStationOfNearestVertex(map, b, *cursor, &sb, true))
    return false;
  if (sa > sb) {
    // The line comes back on itself (a single arm): both ends are taken on its second pass.
    double first = 0.0;
    // The stations on the first half are fetched because the call returns both, and are not used;
    // sa and sb are then both measured on the second half.
    if (!GetStationsOfHalves(map, a, &first, &sa) || !GetStationsOfHalves(map, b, &first, &sb)) return false;
  }
  // Both ends at one station: the level of the first, no grade to divide out.
  const double grade = sb != sa ? (b.z - a.z) / (sb - sa) : 0.0;
  bool appended = false;
  // The cursor must be a vertex of this very map. One taken from the output line or from another
  // copy stops the work here.
  const auto start = map->Index.find(*cursor);
  if (start == map->Index.end()) return false;
  for (size_t k = start->second; k < map->Vertices.size(); ++k) {
    const double s = map->Stations[k];
    if (s - sa > sb - sa) break;
    sPLineVertex *v = map->Vertices[k];
    sPoint p = v->Point;
    // With a.z = 10 at station 0 and b.z = 11 at station 20 the grade is 0.05, and a vertex at
    // station 8 gets 10.4. The vertex's own level is added on top, so the line must come in with
    // zero levels unless they are wanted as offsets; PlanCopy sees to that. Vertices ahead of a's
    // station get the grade carried backwards.
    p.z = v->Point.z + a.z + (s - sa) * grade;
    if (AppendSurfacePoint(out, p, map->Stations.back(), v)) appended = true;
    *cursor = v;
  }
  // False also means that nothing new was added. Callers for whom that is a valid outcome check in
  // addition where the cursor has come to.
  return appended;
}

bool AppendRoundelElevations(Junction *junction, int32_t mode, const sPoint &target, const sPLineVertex *endVertex,
                             sPLineVertex **cursor, sPLine *out) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !cursor || !*cursor || !out) return false;
  // The walk ends within a fifth of _1m of the target, or at the given end vertex, whichever comes
  // first.
  const double near = 0.2 * MelbrinCadEntity::_1m(r);
  const double inside = r->InscribedCircleRadius() + r->CurbOffset;
  int32_t taken = 0;
  // The negative value marks that no distance has been measured yet, so the first vertex cannot
  // count as moving away from the target.
  double previous = -1.0;
  bool appended = false;
  for (sPLineVertex *v = *cursor; v; v = v->Next) {
    const double d = PlanDistance(v->Point, target);
    // For modes above 1 the walk stops as soon as it moves away from the target on the roundel.
    // Distances of 5.0, 2.1, 0.6 and 0.9 end it before the fourth vertex, which is neither
    // appended nor made the cursor. Outside the radius a growing distance is allowed, since the
    // line may still be on its way in.
    if (mode > 1 && previous >= 0.0 && d > previous && PlanDistance(v->Point, r->Location) <= inside) break;
    sPoint p = v->Point;
    p.z = CalcElevationOnRoundelPoint(r, &v->Point, 0);
    if (AppendSurfacePoint(out, p, r->InscribedCircleRadius(), v)) appended = true;
    *cursor = v;
    ++taken;
    previous = d;
    // With a single arm the start can lie close to the target, and the nearness test alone would
    // end the walk at once. It therefore counts from the fourth vertex on, while the end vertex
    // ends the walk at whatever count.
    if (v == endVertex || (taken > 3 && d <= near)) break;
  }
  return appended;
}

bool FitSurfaceVerticalCurve(sPLine *out, double height, sPLineVertex *cursor, bool forward, double grade,
                             double radius) {
  // Written as a negated comparison so that a radius that is not a number is refused along with a
  // negative one. The cursor has to be a vertex of the output line, not of the source line.
  if (!out || !(radius >= 0.0) || !cursor || !out->VertexBelongs(cursor)) return false;
  // Forward, the curve starts at the line's first vertex and runs on to the cursor; otherwise it
  // starts at the last vertex and runs back to it. The end gets the given height and the grade,
  // and the cursor's present level is the one to be met.
  sPLineVertex *end = forward ? out->GetFirstVertex() : out->GetLastVertex();
  if (!end || end == cursor) return false;
  end->Point.z = height;
  const sPoint e = end->Point, k = cursor->Point;
  const double run = PlanDistance(e, k);
  if (!(run > 0.0)) return false;
  sPoint centre{}, tangent{}, axis{}, normal{}, direction{};
  double used = radius;
  if (!Tangent3DArcBetweenLines(&e, grade, used, &k, &centre, &tangent, &axis, &normal, &direction)) {
    // No arc of that radius fits before the cursor: the circle through the cursor touching the grade.
    if (!RadiusOfTangentCircle3D(&e, grade, &k, &used) || !(used > 0.0) ||
        !Tangent3DArcBetweenLines(&e, grade, used, &k, &centre, &tangent, &axis, &normal, &direction)) {
      // The cursor lies on the grade line itself: the grade runs straight to it.
      if (std::fabs((k.z - e.z) / run - grade) > 1e-12) return false;
      tangent = e;
      centre = e;
      used = 0.0;
    }
  }
  // The horizontal unit vector square to the run from the end to the cursor: a run along (1, 0)
  // gives (0, 1). The run was checked to be above zero, so the division holds.
  const sPoint across{-(k.y - e.y) / run, (k.x - e.x) / run, 0.0};
  // The section is handed over in the order of the line, whichever of its two ends the curve
  // starts from.
  sPLineVertex *first = forward ? end : cursor, *last = forward ? cursor : end;
  IntersectsPLineVerticesAlongDirection(out, first, last, &e, &tangent, &k, used, &centre, &across);
  // The end's level is set again after the section has been worked on, so the arm's start height
  // holds exactly.
  end->Point.z = height;
  return true;
}

namespace {

// The reference line's vertices in order, and its segments in runs of kChunkSegments, each with a circle
// holding its vertices: a run whose circle lies wholly to one side of a normal is passed over whole.
constexpr size_t kChunkSegments = 16;
// The index keeps pointers into the line, which must not change while the index is in use. The
// line itself must not be null; one with fewer than two vertices gives no runs.
struct ReferenceIndex {
  struct Chunk {
    double x, y, radius;
  };
  std::vector<const sPLineVertex *> vertices;
  std::unordered_map<const sPLineVertex *, size_t> at;
  std::vector<Chunk> chunks;  // chunk k: segments k x kChunkSegments onwards

  explicit ReferenceIndex(const sPLine *line) {
    for (const sPLineVertex *v = line->GetFirstVertex(); v; v = v->Next) {
      at.emplace(v, vertices.size());
      vertices.push_back(v);
    }
    for (size_t first = 0; first + 1 < vertices.size(); first += kChunkSegments) {
      // Neighbouring runs share a vertex, since a run of 16 segments needs 17. For 40 vertices the
      // runs start at 0, 16 and 32, and the last one ends early, at vertex 39.
      const size_t last = std::min(first + kChunkSegments, vertices.size() - 1);
      double x0 = vertices[first]->Point.x, x1 = x0, y0 = vertices[first]->Point.y, y1 = y0;
      for (size_t k = first; k <= last; ++k) {
        x0 = std::min(x0, vertices[k]->Point.x), x1 = std::max(x1, vertices[k]->Point.x);
        y0 = std::min(y0, vertices[k]->Point.y), y1 = std::max(y1, vertices[k]->Point.y);
      }
      // The centre is the middle of the run's bounding box and the radius reaches its farthest
      // vertex. Straight segments between vertices inside a circle stay inside it, so testing the
      // circle covers them too.
      const double x = (x0 + x1) / 2.0, y = (y0 + y1) / 2.0;
      double radius = 0.0;
      for (size_t k = first; k <= last; ++k)
        radius = std::max(radius, std::hypot(vertices[k]->Point.x - x, vertices[k]->Point.y - y));
      chunks.push_back({x, y, radius});
    }
  }
};

// Finds where the normal at the vertex cuts the reference and falls from there to the vertex at
// the given crossfall. A null index gives the same search one segment at a time. refVertex goes
// both ways: on a forward search it says where to start, and it receives the start of the segment
// that was hit.
bool CrossfallElevation(const sPLine *reference, const ReferenceIndex *index, double crossfall,
                        const sPLineVertex *vertex, bool forward, const sPLineVertex *middle, double driveSide,
                        double search, const sPLineVertex **refVertex, sPoint *result) {
  if (!reference || !vertex || !result || !reference->GetFirstVertex() || !reference->GetFirstVertex()->Next)
    return false;
  sPoint t{};
  // The direction is that of the segment leaving the vertex; the last vertex has none and uses the
  // one arriving. A lone vertex has no direction and fails.
  if (vertex->Next ? !PolylineSegmentTangent(vertex, vertex->Next, true, &t)
                   : (!vertex->Prev || !PolylineSegmentTangent(vertex->Prev, vertex, false, &t)))
    return false;
  const double side = driveSide < 0.0 ? -1.0 : 1.0;
  // The tangent turned a quarter to the left, or to the right for a negative drive side: (1, 0)
  // gives (0, 1) or (0, -1). This sets which crossings count as positive below.
  const sPoint n{-t.y * side, t.x * side, 0.0};
  const sPoint &p = vertex->Point;
  // The normal is cut off at 100 times the search length on both sides. With the _1m that the
  // callers here pass, a reference farther away than 100 such lengths is not hit directly.
  const double reach = 100.0 * search;
  const sPoint n1{p.x - reach * n.x, p.y - reach * n.y, 0.0}, n2{p.x + reach * n.x, p.y + reach * n.y, 0.0};

  struct Crossing {
    sPoint point;
    const sPLineVertex *segment;
    double along;  // signed distance along the normal
  };
  // Most reference segments lie wholly to one side of the normal: their signed distances along the
  // tangent say so without the intersection, which dominated the build's time. The slack keeps every
  // segment the intersection itself could still accept.
  auto beside = [&](const sPoint &a, const sPoint &b) {
    // The tangent has unit length, so these are true distances before or behind the normal. Two of
    // the same sign, both beyond the slack, mean that the segment cannot reach it.
    const double sa = (a.x - p.x) * t.x + (a.y - p.y) * t.y, sb = (b.x - p.x) * t.x + (b.y - p.y) * t.y;
    const double slack = kCrossingSlack * (1.0 + std::fabs(sa) + std::fabs(sb));
    return (sa > slack && sb > slack) || (sa < -slack && sb < -slack);
  };
  auto crossing = [&](const sPLineVertex *v, std::vector<Crossing> &found) {
    sPoint x{};
    if (!beside(v->Point, v->Next->Point) && Intersect2Lines2D(&n1, &n2, &v->Point, &v->Next->Point, &x) == 2)
      found.push_back({x, v, (x.x - p.x) * n.x + (x.y - p.y) * n.y});
  };
  // The segments from `from` to `to` (on to the end when `to` does not follow), with the index a run at a
  // time passed over when its circle lies to one side (with more slack than each segment's own test, so
  // that nothing the segments would give is lost).
  auto cut = [&](const sPLineVertex *from, const sPLineVertex *to, std::vector<Crossing> &found) {
    const auto f = index ? index->at.find(from) : std::unordered_map<const sPLineVertex *, size_t>::const_iterator{};
    // Without an index, or when the start is not one of its vertices, the segments are walked one
    // by one. The segment that begins at `to` is still tested before the walk stops.
    if (!index || f == index->at.end()) {
      for (const sPLineVertex *v = from; v && v->Next; v = v->Next) {
        crossing(v, found);
        if (v == to) break;
      }
      return;
    }
    const auto e = index->at.find(to);
    // The last segment starts at the vertex before the last. The subtraction is sound because a
    // reference with fewer than two vertices was turned away at the top.
    const size_t end = index->vertices.size() - 2;
    const size_t last = e == index->at.end() || e->second < f->second ? end : std::min(e->second, end);
    for (size_t k = f->second; k <= last && k <= end;) {
      // A run can be passed over whole when the search stands at its start and the run ends within
      // the range. From segment 20 to 70, segments 20 to 31 are tested singly, the runs 32 to 47
      // and 48 to 63 may be skipped, and 64 to 70 are tested singly again.
      if (k % kChunkSegments == 0 && k + kChunkSegments - 1 <= last) {
        const ReferenceIndex::Chunk &c = index->chunks[k / kChunkSegments];
        // The distance of the circle's centre from the normal, measured along the tangent. A
        // centre 30 away with radius 4 leaves 26 between them, so no segment of the run can touch
        // the normal.
        const double d = std::fabs((c.x - p.x) * t.x + (c.y - p.y) * t.y);
        if (d - c.radius > kCrossingSlack * (1.0 + 4.0 * (d + c.radius))) {
          k += kChunkSegments;
          continue;
        }
      }
      crossing(index->vertices[k], found);
      ++k;
    }
  };
  const sPLineVertex *first = reference->GetFirstVertex(), *lastVertex = reference->GetLastVertex();
  // A middle that is not a vertex of this reference cannot divide it; the whole line is searched
  // instead.
  if (!middle || !reference->VertexBelongs(middle)) middle = nullptr;
  std::vector<Crossing> found;
  if (middle) {
    // A forward search begins at the segment hit last time and stops at the middle; a backward one
    // covers the middle to the end. That keeps a vertex on the entry side from picking up the exit
    // side of the reference where the two run close together.
    const sPLineVertex *from = forward ? (refVertex && *refVertex && reference->VertexBelongs(*refVertex) ? *refVertex : first)
                                       : middle;
    cut(from, forward ? middle : lastVertex, found);
  }
  if (found.empty()) cut(first, lastVertex, found);
  const Crossing *best = nullptr;
  // A lone crossing counts when it lies on the positive side of the normal or at the vertex
  // itself; on the other side it is ignored and the extended end segment is used. Among several
  // the nearest wins, whatever its side.
  if (found.size() == 1) {
    if (found[0].along >= 0.0) best = &found[0];
  } else {
    for (const Crossing &c : found)
      if (!best || std::fabs(c.along) < std::fabs(best->along)) best = &c;
  }
  Crossing extended{};
  if (!best) {
    // Beyond the reference: its end segment carried on.
    const sPLineVertex *a = forward ? first : lastVertex->Prev;
    sPoint x{};
    // Here a result other than 0 is enough, whereas the search above asks for 2, because the
    // crossing is expected beyond the end of the segment.
    if (!a || !a->Next || Intersect2Lines2D(&n1, &n2, &a->Point, &a->Next->Point, &x) == 0) return false;
    extended = {x, a, (x.x - p.x) * n.x + (x.y - p.y) * n.y};
    best = &extended;
  }
  const sPLineVertex *s = best->segment;
  // The level is that of the crossed segment's nearer end, not one interpolated between the two.
  // How closely the edge follows the reference therefore depends on the spacing of the reference's
  // vertices.
  const sPLineVertex *nearer =
      PlanDistance(s->Point, best->point) <= PlanDistance(s->Next->Point, best->point) ? s : s->Next;
  if (refVertex) *refVertex = s;
  *result = p;
  // A reference level of 50.00, a distance of 3.5 and a crossfall of 0.025 give 50.00 - 0.0875 =
  // 49.9125. A positive crossfall so falls away from the reference, on whichever side the vertex
  // lies.
  result->z = nearer->Point.z - PlanDistance(p, best->point) * crossfall;
  return true;
}

}  // namespace

// For a single vertex, with no index behind it. A stretch of vertices goes through
// AppendCrossfallElevations, which builds the index once and shares it.
bool CrossfallElevationAtVertex(const sPLine *reference, double crossfall, const sPLineVertex *vertex, bool forward,
                                const sPLineVertex *middle, double driveSide, double search,
                                const sPLineVertex **refVertex, sPoint *result) {
  return CrossfallElevation(reference, nullptr, crossfall, vertex, forward, middle, driveSide, search, refVertex,
                            result);
}

// Levels the vertices from `from` to `to`, both included, or on to the line's end when `to` does
// not follow. A vertex without a level stops it with false, and the points appended until then
// stay in `out` for the caller to discard.
bool AppendCrossfallElevations(Junction *junction, const sPLine *reference, double crossfall, sPLineVertex *from,
                               const sPLineVertex *to, bool forward, sPLine *out) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !reference || !from || !out) return false;
  int32_t count = 0;
  for (const sPLineVertex *v = reference->GetFirstVertex(); v; v = v->Next) ++count;
  const sPLineVertex *middle = reference->GetFirstVertex();
  // Half the vertex count is stepped off from the start: of nine vertices the fifth becomes the
  // middle, with four on either side.
  for (int32_t k = 0; k < count / 2 && middle; ++k) middle = middle->Next;
  // Starts as null, so the first forward search begins at the reference's first vertex; after that
  // it carries the last segment hit from vertex to vertex.
  const sPLineVertex *at = nullptr;
  // Every vertex looks for its crossing on the same reference: its runs are indexed once.
  const ReferenceIndex index(reference);
  for (sPLineVertex *v = from; v; v = v->Next) {
    sPoint p{};
    if (!CrossfallElevation(reference, &index, crossfall, v, forward, middle, DrivingSideFactor(r),
                            MelbrinCadEntity::_1m(r), &at, &p))
      return false;
    AppendSurfacePoint(out, p, r->InscribedCircleRadius(), v);
    if (v == to) break;
  }
  return true;
}

// ---- Arm profiles --------------------------------------------------------------------------------------

bool GetArmProfileControlPoints(const RoadSurfaceStationMap *map, const sPLine *controlPoints,
                                const sPLine *elevatedAlignment, sPoint out[4]) {
  if (!map || !controlPoints || !elevatedAlignment || map->Vertices.empty() || !out) return false;
  // The order is that of the points along the line, because a search starts at the vertex found
  // for the point before. The exit start is the exception: it is sought over the whole line.
  const int16_t kinds[4] = {ELEVPT_EntryStart, ELEVPT_EntryIntersect, ELEVPT_ExitIntersect, ELEVPT_ExitStart};
  const sPLineVertex *from = map->Vertices.front();
  for (int k = 0; k < 4; ++k) {
    const sPLineVertex *c = ControlPoint(controlPoints, kinds[k]);
    if (!c) return false;
    sPLineVertex *nearest = nullptr;
    double station = 0.0;
    if (!GetStationOfNearestVertex(map, c->Point, k == 3 ? nullptr : from, &station, false, &nearest) || !nearest)
      return false;
    double level = 0.0;
    // Plan position and level come from different lines: the position is the nearest vertex of the
    // line being levelled, the level is read off the elevated alignment at the foot of the control
    // point. The alignment must therefore have its levels before this is called.
    if (!LevelAtFoot(elevatedAlignment, c->Point, &level)) return false;
    out[k] = nearest->Point;
    out[k].z = level;
    from = nearest;
  }
  return true;
}

// Builds the profile in three parts that share one cursor: from the entry start to the entry
// intersect point, over the roundel, and from the exit intersect point to the exit start. `out`
// has to be empty at the start, because the vertical curves work from its first and last vertices.
// On failure it holds an unfinished line.
bool BuildArmSurfaceProfile(Junction *junction, int32_t mode, bool secondPass, const RoadSurfaceStationMap *map,
                            const sPLine *controlPoints, const sPLine *elevatedAlignment, const SurfaceArmGrade &entry,
                            const SurfaceArmGrade &exit, sPLine *out, sPLineVertex **entryEnd) {
  if (!Roundabout(junction) || !map || map->Vertices.empty() || !out) return false;
  sPoint c[4];
  // The first pass takes the control points with their own levels and has no use for the elevated
  // alignment, which may then be null. The second pass levels a line beside the alignment and
  // reads its levels from there.
  if (secondPass) {
    if (!GetArmProfileControlPoints(map, controlPoints, elevatedAlignment, c)) return false;
  } else {
    const int16_t kinds[4] = {ELEVPT_EntryStart, ELEVPT_EntryIntersect, ELEVPT_ExitIntersect, ELEVPT_ExitStart};
    for (int k = 0; k < 4; ++k) {
      const sPLineVertex *v = ControlPoint(controlPoints, kinds[k]);
      if (!v) return false;
      c[k] = v->Point;
    }
  }
  sPLineVertex *cursor = map->Vertices.front();
  if (!InterpolateSurfaceProfile(map, c[0], c[1], &cursor, out)) return false;
  // Taken before the roundel part is added, while the last vertex is still the end of the entry
  // profile; it is where the vertical curve ends unless a sharper turn is found before it.
  sPLineVertex *entryLast = out->GetLastVertex();
  if (entry.Transition) {
    // The arm's own grade carries on into the profile where the line turns into the circle.
    sPLineVertex *turn = nullptr;
    double cosine = 1.0;
    sPLineVertex *joint = entryLast;
    // This map is built over the output line, whose vertices are the ones the curve changes. It is
    // released before the curve is fitted.
    RoadSurfaceStationMap own;
    if (BuildRoadSurfaceStationMap(&own, out) &&
        FindSharpestTurnVertex(&own, out->GetFirstVertex(), entryLast, &turn, &cosine) &&
        cosine < kTransitionTurnLimit)
      joint = turn;
    FreeRoadSurfaceStationMap(&own);
    // A joint on the first vertex leaves no length for a curve; FitSurfaceVerticalCurve would
    // refuse it and fail the whole profile, so the curve is left out.
    if (joint != out->GetFirstVertex() &&
        !FitSurfaceVerticalCurve(out, c[0].z, joint, true, entry.Grade, entry.Radius))
      return false;
  }
  // Read after the curve has been fitted and before the roundel part follows. It points into `out`
  // and is good for as long as that line is not rebuilt.
  if (entryEnd) *entryEnd = out->GetLastVertex();
  // The roundel part ends on the vertex of the exit's intersect point.
  sPLineVertex *exitVertex = nullptr;
  double station = 0.0;
  // Sought from the cursor onwards, so on a line that comes back on itself the vertex is taken
  // from the part still ahead.
  if (!GetStationOfNearestVertex(map, c[2], cursor, &station, false, &exitVertex)) return false;
  AppendRoundelElevations(junction, mode, c[2], exitVertex, &cursor, out);
  sPLineVertex *exitFirst = out->GetLastVertex();
  // An exit part that adds nothing is accepted if the cursor has reached the end of the line: its
  // one point then coincides with the end of the roundel part.
  if (!InterpolateSurfaceProfile(map, c[2], c[3], &cursor, out) && cursor != GetStationMapLastVertex(map)) return false;
  if (exit.Transition) {
    RoadSurfaceStationMap own;
    sPLineVertex *turn = nullptr, *joint = exitFirst;
    double cosine = 1.0;
    if (BuildRoadSurfaceStationMap(&own, out) && exitFirst &&
        FindSharpestTurnVertex(&own, exitFirst, out->GetLastVertex(), &turn, &cosine) && cosine < kTransitionTurnLimit)
      joint = turn;
    FreeRoadSurfaceStationMap(&own);
    // Fitted backwards from the last vertex, so the exit arm keeps its start height and grade
    // while the joint keeps the level it already has.
    if (joint && joint != out->GetLastVertex() &&
        !FitSurfaceVerticalCurve(out, c[3].z, joint, false, exit.Grade, exit.Radius))
      return false;
  }
  return true;
}

// ---- Circulatory edges ---------------------------------------------------------------------------------

namespace {

// The vertex of the map's line nearest the point, from `from` to `to` (nulls: the ends).
sPLineVertex *NearestOn(const RoadSurfaceStationMap *map, const sPoint &point, const sPLineVertex *from,
                        const sPLineVertex *to) {
  const sPLineVertex *found = nullptr;
  if (!NearestVertexOnPolylineSection(point, map->Line, from ? from : map->Vertices.front(),
                                      to ? to : map->Vertices.back(), nullptr, found, nullptr))
    return nullptr;
  return const_cast<sPLineVertex *>(found);
}

double StationOf(const RoadSurfaceStationMap *map, const sPLineVertex *v) {
  double s = 0.0;
  GetStationOfVertex(map, v, &s);
  return s;
}

// Rise over plan length along the line between two control points.
double GradeBetween(const RoadSurfaceStationMap *map, const sPLineVertex *a, double za, const sPLineVertex *b,
                    double zb) {
  // The run is a difference of stations, measured along the line. Two control points on one vertex
  // give the grade 0 instead of a division by zero.
  const double run = StationOf(map, b) - StationOf(map, a);
  return run != 0.0 ? (zb - za) / run : 0.0;
}

sPoint WithLevel(const sPLineVertex *v, double z) {
  sPoint p = v->Point;
  p.z = z;
  return p;
}

}  // namespace

// Works with six points in line order: C1 and C6 are the line's ends, C2 and C5 bound the
// crossfall parts, C3 and C4 bound the roundel part. The edge is either crossfall, profile,
// roundel, profile, crossfall, or, without the crossfall parts, profile, roundel, profile.
bool BuildCirculatorySurfaceEdge(Junction *junction, int32_t mode, JunctionArm *arm, JunctionArm *next,
                                 const RoadSurfaceStationMap *map, const sPLine *reference, const sPLine *tagged,
                                 sPLine *out) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !arm || !map || map->Vertices.size() < 2 || !reference || !tagged || !out) return false;
  // Without a next arm the edge leads back to the arm it started from, and both ends take their
  // crossfalls and flags from that arm.
  if (!next) next = arm;
  // 1. The control points on the line.
  const sPLineVertex *t1 = ControlPoint(tagged, ELEVPT_EntryStart), *t4 = ControlPoint(tagged, ELEVPT_EntryReference);
  const sPLineVertex *t52 = ControlPoint(tagged, ELEVPT_EntryLineIntersect);
  const sPLineVertex *t152 = ControlPoint(tagged, ELEVPT_ExitLineIntersect);
  const sPLineVertex *t104 = ControlPoint(tagged, ELEVPT_ExitReference), *t101 = ControlPoint(tagged, ELEVPT_ExitStart);
  if (!t1 || !t101 || !t52 || !t152) return false;
  // The two reference points go together. With neither the edge is built from profiles alone; with
  // just one there is no basis for either way and the build fails.
  const bool profileOnly = !t4 && !t104;
  if (!profileOnly && (!t4 || !t104)) return false;
  sPLineVertex *first = map->Vertices.front(), *last = map->Vertices.back();
  const sPLineVertex *middle = map->Vertices[map->Vertices.size() / 2];
  // In the Stockdale mode the searches for C2 and C3 stop at the line's middle vertex, so a point
  // of the entry side cannot be matched to the exit side.
  const sPLineVertex *halfEnd = mode == SURFACE_Stockdale ? middle : nullptr;
  sPLineVertex *c1 = first, *c6 = last, *c2 = nullptr, *c5 = nullptr;
  double z2 = 0.0, z5 = 0.0;
  if (!profileOnly) {
    c2 = NearestOn(map, t4->Point, first, halfEnd);
    z2 = t4->Point.z;
    sPLineVertex *turn = nullptr;
    double cosine = 1.0;
    // A turn sharper than the limit between the line's start and C2 takes the place of C2, so the
    // crossfall part ends at the corner and does not carry on round it.
    if (c2 && FindSharpestTurnVertex(map, c1, c2, &turn, &cosine) && cosine < kNineDegreeCosine) c2 = turn;
    // C2 must differ from C1, or the crossfall part would have no length. The next vertex exists
    // because lines with fewer than two vertices were refused.
    if (c2 == c1) c2 = c1->Next;
  }
  sPLineVertex *c3 = NearestOn(map, t52->Point, c2 ? c2 : first, halfEnd);
  sPLineVertex *c4 = NearestOn(map, t152->Point, c3, nullptr);
  if (!c3 || !c4) return false;
  if (c2 && PlanDistance(c3->Point, c2->Point) > PlanDistance(c4->Point, c2->Point)) std::swap(c3, c4);
  if (!profileOnly) {
    c5 = NearestOn(map, t104->Point, c4, nullptr);
    z5 = t104->Point.z;
    sPLineVertex *turn = nullptr;
    double cosine = 1.0;
    if (c5 && FindSharpestTurnVertex(map, c5, c6, &turn, &cosine) && cosine < kNineDegreeCosine) c5 = turn;
    // The counterpart at the other end: C5 is kept at least one vertex before the line's last.
    if (c5 == c6) c5 = c6->Prev;
    if (!c2 || !c5) return false;
  }
  const double z1 = t1->Point.z, z6 = t101->Point.z;
  // The levels at both ends of the roundel part come from the roundel itself, so the profiles meet
  // it without a step.
  const double z3 = CalcElevationOnRoundelPoint(r, &c3->Point, 0), z4 = CalcElevationOnRoundelPoint(r, &c4->Point, 0);
  // 2. The crossfalls off the reference at the two ends.
  const bool used = r->SurfaceConstruction.Flags & kCrossfallsUsed;
  const double entryFall = used ? arm->Elevations.CrownToEntrySideCrossfall : 0.0;
  const double exitFall = used ? next->Elevations.CrownToExitSideCrossfall : 0.0;
  // 3. Grades that break at C2 or C5 leave the crossfall parts out.
  bool profiles = profileOnly;
  // The test is left out when either arm has a vertical transition. Otherwise a change of grade
  // above the limit at C2 or at C5 is enough to switch both ends to profiles.
  if (!profiles && !(arm->Flags2 & kVerticalTransition) && !(next->Flags2 & kVerticalTransition)) {
    const double g12 = GradeBetween(map, c1, z1, c2, z2), g23 = GradeBetween(map, c2, z2, c3, z3);
    const double g45 = GradeBetween(map, c4, z4, c5, z5), g56 = GradeBetween(map, c5, z5, c6, z6);
    profiles = std::fabs(g12 - g23) > kGradeBreak || std::fabs(g45 - g56) > kGradeBreak;
  }
  const double side = DrivingSideFactor(r), search = MelbrinCadEntity::_1m(r);
  int32_t count = 0;
  for (const sPLineVertex *v = reference->GetFirstVertex(); v; v = v->Next) ++count;
  // The middle divides the reference into the half searched for the entry end and the half
  // searched for the exit end.
  const sPLineVertex *refMiddle = reference->GetFirstVertex();
  for (int32_t k = 0; k < count / 2 && refMiddle; ++k) refMiddle = refMiddle->Next;
  sPLineVertex *cursor = nullptr;
  sPoint from{};
  const sPLineVertex *refAt = nullptr;
  if (profiles) {
    // 4b. C1 and C6 by crossfall off the reference, profiles to and from the roundel.
    if (!CrossfallElevationAtVertex(reference, entryFall, c1, true, refMiddle, side, search, &refAt, &from)) return false;
    cursor = c1;
    if (!InterpolateSurfaceProfile(map, from, WithLevel(c3, z3), &cursor, out)) return false;
  } else {
    // 4a. The crossfall part to C2, the profile on to C3.
    if (!AppendCrossfallElevations(r, reference, entryFall, c1, c2, true, out)) return false;
    cursor = c2;
    // The profile starts from the level that the crossfall part really gave the last point, not
    // from the control point's own, so the two parts join without a step. The vertex at C2 comes
    // up twice and the repeat is dropped on appending.
    if (!InterpolateSurfaceProfile(map, out->GetLastVertex()->Point, WithLevel(c3, z3), &cursor, out)) return false;
  }
  AppendRoundelElevations(r, mode, c4->Point, c4, &cursor, out);
  // The roundel walk may stop before C4 because it is already near it. The exit profile still has
  // to start at C4, so the cursor is put there.
  cursor = c4;
  sPoint end{};
  refAt = nullptr;
  // The exit profile aims at the level that the crossfall gives at its far end: C6 when profiles
  // run to the end of the line, C5 when a crossfall part still follows.
  if (!CrossfallElevationAtVertex(reference, exitFall, profiles ? c6 : c5, false, refMiddle, side, search, &refAt, &end))
    return false;
  // As in the arm profile, nothing added is no failure once the cursor stands on the target
  // vertex.
  if (!InterpolateSurfaceProfile(map, WithLevel(c4, z4), end, &cursor, out) && cursor != (profiles ? c6 : c5))
    return false;
  if (!profiles && !AppendCrossfallElevations(r, reference, exitFall, c5, c6, false, out)) return false;
  return true;
}

// ---- The builder's elevation step ----------------------------------------------------------------------

namespace {

// A transition needs both the arm's flag and a radius above 0; a flag with radius 0 gives no
// curve. A null arm gives the default grade record.
SurfaceArmGrade ArmGrade(const JunctionArm *arm) {
  SurfaceArmGrade g;
  if (!arm) return g;
  g.Radius = arm->Elevations.VerticalTransitionRadius;
  g.Transition = (arm->Flags2 & kVerticalTransition) && g.Radius > 0.0;
  g.Grade = arm->Elevations.GradeAtStart;
  return g;
}

// A plan copy of the line: the common level that the build leaves on it is no design offset.
void PlanCopy(const sPLine *source, sPLine *copy) {
  DropsPLineVertexList(copy);
  for (const sPLineVertex *v = source->GetFirstVertex(); v; v = v->Next) {
    sPoint p = v->Point;
    // InterpolateSurfaceProfile adds the vertex's level to the profile, so a level left on the
    // line would be counted a second time. The source keeps its own levels because the work is
    // done on the copy.
    p.z = 0.0;
    copy->Add(&p, v->Bulge, v->Tag1, v->Tag2, v->UserPointer);
  }
}

// Levels a plan copy of the line into `out`. The station map points to the copy's vertices and is
// released before the copy is dropped.
bool ElevateLine(JunctionRoundabout *r, int32_t mode, bool secondPass, const sPLine *line, const sPLine *points,
                 const sPLine *elevatedAlignment, JunctionArm *a, JunctionArm *b, sPLine *out, sPLineVertex **entryEnd) {
  DropsPLineVertexList(out);
  sPLine plan;
  PlanCopy(line, &plan);
  RoadSurfaceStationMap map;
  bool done = BuildRoadSurfaceStationMap(&map, &plan) &&
              BuildArmSurfaceProfile(r, mode, secondPass, &map, points, elevatedAlignment, ArmGrade(a), ArmGrade(b), out,
                                     entryEnd);
  FreeRoadSurfaceStationMap(&map);
  plan.Drop();
  if (!done) {
    // A half-built line is not left behind. The entry end points into that line, so it is cleared
    // together with it.
    DropsPLineVertexList(out);
    if (entryEnd) *entryEnd = nullptr;
  }
  return done;
}

bool ElevateEdge(JunctionRoundabout *r, int32_t mode, JunctionArm *a, JunctionArm *b, const sPLine *line,
                 const sPLine *reference, const sPLine *points, sPLine *out) {
  DropsPLineVertexList(out);
  sPLine plan;
  PlanCopy(line, &plan);
  RoadSurfaceStationMap map;
  const bool done = BuildRoadSurfaceStationMap(&map, &plan) &&
                    BuildCirculatorySurfaceEdge(r, mode, a, b, &map, reference, points, out);
  FreeRoadSurfaceStationMap(&map);
  plan.Drop();
  // Callers here do not look at the result; an empty output line is what tells later steps that
  // this edge has no levels.
  if (!done) DropsPLineVertexList(out);
  return done;
}

}  // namespace

// ---- The circulatory line between an arm and the next exit arm ------------------------------------------

namespace {

constexpr double kConstructionLineReachMetres = 4.0;  // an end followed this far to meet the circle
// On a circle of radius 20 m a chord of 0.25 m departs from the arc by about 0.25 x 0.25 / (8 x
// 20) = 0.0004 m, so the chorded line stays within half a millimetre of it.
constexpr double kConstructionLineChordMetres = 0.25;

// Where the stretch first..last of a construction line meets the inscribed circle: its crossing nearest
// the roundabout (the last for the entry side, the first for the exit side), with the line's level there;
// else where the stretch's inner end, followed on along its direction for the reach, meets it. *along
// receives the line's direction into the circle there. False when neither meets it.
bool MeetCircle(const sPLine *line, const sPLineVertex *first, const sPLineVertex *last, bool entrySide,
                const sPoint &centre, double radius, double reach, sPoint *at, sPoint *along) {
  sPLine crossings;
  // The search's range names the first vertex of its last segment: the stretch ends at `last`.
  const sPLineVertex *lastSegment = last->Prev && last != first ? last->Prev : last;
  IntersectsPLineAndCircle(&crossings, line, centre, radius, first, lastSegment);
  const sPLineVertex *hit = entrySide ? crossings.GetLastVertex() : crossings.GetFirstVertex();
  bool found = false;
  // The crossing carries the start vertex of the segment it lies on in its UserPointer. The
  // segment gives both the level, by the share of its length up to the crossing, and the
  // direction.
  if (hit && hit->UserPointer) {
    const auto *start = static_cast<const sPLineVertex *>(hit->UserPointer);
    const sPLineVertex *end = start->Next ? start->Next : start;
    const double whole = PlanDistance(start->Point, end->Point);
    const double t = whole > 0.0 ? std::clamp(PlanDistance(start->Point, hit->Point) / whole, 0.0, 1.0) : 0.0;
    *at = sPoint{hit->Point.x, hit->Point.y, start->Point.z + t * (end->Point.z - start->Point.z)};
    const double sign = entrySide ? 1.0 : -1.0;  // the exit side is walked outwards: turn it round
    *along = sPoint{sign * (end->Point.x - start->Point.x) / (whole > 0.0 ? whole : 1.0),
                    sign * (end->Point.y - start->Point.y) / (whole > 0.0 ? whole : 1.0), 0.0};
    // A segment of no length has no direction, and the end piece later made from it would
    // collapse, so such a crossing does not count.
    found = whole > 0.0;
  } else {
    // The stretch stops short of the circle: its end is followed on (into the circle).
    const sPLineVertex *end = entrySide ? last : first;
    // The neighbour is chosen on the side away from the circle: the vertex before the end on the
    // entry side, the one after it on the exit side. The direction from neighbour to end then
    // points inwards in both cases.
    const sPLineVertex *before = entrySide ? end->Prev : end->Next;
    if (before) {
      const double whole = PlanDistance(before->Point, end->Point);
      if (whole > 0.0) {
        const sPoint u{(end->Point.x - before->Point.x) / whole, (end->Point.y - before->Point.y) / whole, 0.0};
        const sPoint beyond{end->Point.x + reach * u.x, end->Point.y + reach * u.y, 0.0};
        sPoint points[2] = {};
        int32_t within[2] = {};
        const int32_t n = IntersectLineAndCircle(&end->Point, &beyond, &centre, radius, points, within);
        for (int32_t k = 0; k < n && !found; ++k) {
          // Crossings outside the piece followed on are passed over, so a circle farther away than
          // the reach is not met. The level stays that of the stretch's end, without a grade.
          if (!within[k]) continue;
          *at = sPoint{points[k].x, points[k].y, end->Point.z};
          *along = u;
          found = true;
        }
      }
    }
  }
  crossings.Drop();
  return found;
}

}  // namespace

// Joins the arm's construction line to the next exit arm's by an arc round the inscribed circle.
// The new line is put together apart from `out`, which is first touched when everything has
// succeeded, so a false return leaves it as it was. With `keep` the points are added to what `out`
// already holds.
bool BuildArmSurfaceConstructionLine(Junction *junction, JunctionArm *arm, double offset, sPLine *out, bool keep) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !arm || !out) return false;
  JunctionArm *next = arm->GetNextExitArm(r);
  const JunctionArmSurfaceConstruction *record = arm->ArmSurfaceConstruction(r);
  if (!next || !record || record->Arm != arm) return false;
  // The levelled alignment is used when it has at least two vertices, since the ends take their
  // levels from it; otherwise the plan alignment serves.
  const sPLine *line = record->ArmConstructionElevatedAlignment.Vertexes() > 1 ? &record->ArmConstructionElevatedAlignment
                                                                               : &record->ArmConstructionAlignment;
  const sPLineVertex *first = line->GetFirstVertex(), *last = line->GetLastVertex();
  if (!first || first == last) return false;
  // The arm's part of the line ends at its vertex nearest the arm's intersect point; the next arm's part
  // starts at the vertex nearest its intersect point, sought after that (one arm: both at one point).
  const sPLineVertex *entryEnd = first, *exitStart = nullptr;
  for (const sPLineVertex *v = first; v; v = v->Next)
    if (PlanDistance(v->Point, arm->IntersectPoint) < PlanDistance(entryEnd->Point, arm->IntersectPoint)) entryEnd = v;
  for (const sPLineVertex *v = entryEnd->Next; v; v = v->Next)
    if (!exitStart || PlanDistance(v->Point, next->IntersectPoint) < PlanDistance(exitStart->Point, next->IntersectPoint))
      exitStart = v;
  if (!exitStart) return false;

  const double f = JunctionUnitFactor(r), metre = 1e6 * f;
  const double radius = r->InscribedCircleRadius(), reach = kConstructionLineReachMetres * metre;
  const sPoint &c = r->Location;
  sPoint p1{}, p2{}, in{}, outward{};
  if (!MeetCircle(line, first, entryEnd, true, c, radius, reach, &p1, &in) ||
      !MeetCircle(line, exitStart, last, false, c, radius, reach, &p2, &outward))
    return false;

  // Round the circle with the traffic, in chords; each end lengthened back into the construction line.
  sPLine made;
  const double side = DrivingSideFactor(r);
  // Square to the radius at the start and pointing the way the traffic goes: for a start due east
  // of the centre and a side factor of 1 it points north.
  const sPoint tangent{-side * (p1.y - c.y), side * (p1.x - c.x), 0.0};
  const double chord = kConstructionLineChordMetres * metre, lengthen = MelbrinCadEntity::_5cm(r);
  // The line gets a short piece before the arc and one after it, reaching back along the
  // construction line at the level of the arc's end. Later steps rely on these: the arc starts at
  // the second vertex and ends at the last but one.
  const sPoint q1{p1.x - lengthen * in.x, p1.y - lengthen * in.y, p1.z};
  const sPoint q2{p2.x - lengthen * outward.x, p2.y - lengthen * outward.y, p2.z};
  made.Add(&q1, 0.0, 0, 0, nullptr);
  // The sweep with the traffic; beyond half a turn (one arm: nearly or wholly a full one) the arc is
  // chorded in two halves, since ends that lie close would end the chords at once.
  double sweep = side * (std::atan2(p2.y - c.y, p2.x - c.x) - std::atan2(p1.y - c.y, p1.x - c.x));
  while (sweep <= 0.0) sweep += GEN_TWO_PI;
  while (sweep > GEN_TWO_PI) sweep -= GEN_TWO_PI;
  // A start at 350 degrees and an end at 20 with a side factor of 1 give -330, which one turn
  // brings to 30. For a single arm whose ends lie closer than one chord, such a small remainder
  // means the whole way round, so the sweep is set to a full turn.
  if (next == arm && PlanDistance(p1, p2) < chord) sweep = GEN_TWO_PI;
  const double tolerance = MelbrinCadEntity::_1mm(r);
  bool chorded = true;
  if (sweep > GEN_PI) {
    const double half = std::atan2(p1.y - c.y, p1.x - c.x) + side * sweep / 2.0;
    const sPoint middle{c.x + radius * std::cos(half), c.y + radius * std::sin(half), 0.0};
    const sPoint onward{-side * (middle.y - c.y), side * (middle.x - c.x), 0.0};
    chorded = AddArcChordsTosPLine(&c, &p1, &middle, &tangent, chord, &made, tolerance, true, nullptr);
    if (chorded) {
      sPLineVertex *joint = made.GetLastVertex();
      // The second half begins with the middle point again. The first half's last vertex is
      // removed so that the point does not stand in the line twice.
      DropsPLineVertex(joint);
      chorded = AddArcChordsTosPLine(&c, &middle, &p2, &onward, chord, &made, tolerance, true, nullptr);
    }
  } else {
    chorded = AddArcChordsTosPLine(&c, &p1, &p2, &tangent, chord, &made, tolerance, true, nullptr);
  }
  if (!chorded) {
    made.Drop();
    return false;
  }
  // Both end levels are set before the closing piece is added, while the last vertex is still the
  // arc's end. After the next Add it would be the outer end of that piece.
  made.GetFirstVertex()->Next->Point.z = p1.z;
  made.GetLastVertex()->Point.z = p2.z;
  made.Add(&q2, 0.0, 0, 0, nullptr);
  // The arc moves |offset| into the circle; the end pieces by the offset to the drive side.
  if (offset != 0.0) {
    OffsetsPLineSection(&made, offset * side, made.GetFirstVertex(), made.GetFirstVertex()->Next, true);
    OffsetsPLineSection(&made, offset * side, made.GetLastVertex()->Prev, made.GetLastVertex(), true);
    OffsetsPLineVerticesOnCircle(&made, -std::fabs(offset), &c, radius, MelbrinCadEntity::_1mm(r), nullptr, nullptr);
  }
  // Between the arms' ends the line lies on the roundel where it now stands.
  const sPLineVertex *endA = made.GetFirstVertex()->Next, *endB = made.GetLastVertex()->Prev;
  // The levels follow the offset because the roundel's level depends on where the point lies. The
  // arc's two end vertices are left out and keep the levels taken from the construction line.
  for (sPLineVertex *v = endA->Next; v && v != endB; v = v->Next) v->Point.z = CalcElevationOnRoundelPoint(r, &v->Point, 0);

  if (!keep) DropsPLineVertexList(out);
  // The points are appended without a source, so they carry no bulge or tags; the line is made of
  // straight chords.
  for (const sPLineVertex *v = made.GetFirstVertex(); v; v = v->Next) AppendSurfacePoint(out, v->Point, radius);
  made.Drop();
  return true;
}

// The order of the steps matters: the alignment is levelled first, the crown line reads its levels
// from the alignment, the edges fall off one of these two, and the slip lane lines are measured
// from the edge and from one another.
void BuildSurfaceElevations(JunctionRoundabout *r, int32_t mode, uint32_t armCount, JunctionArm *a, JunctionArm *b,
                            JunctionArmSurfaceConstruction *rec) {
  if (!r || !a || !rec) return;
  const sPLine &points = rec->ArmConstructionAlignmentElevation;
  sPLineVertex *entryEnd = nullptr;
  const bool alignment = ElevateLine(r, mode, false, &rec->ArmConstructionAlignment, &points, nullptr, a, b,
                                     &rec->ArmConstructionElevatedAlignment, &entryEnd);
  const sPLine *reference = &rec->ArmConstructionElevatedAlignment;
  bool edges = alignment || armCount == 1;
  if (mode == SURFACE_Stockdale) {
    sPLineVertex *crownEnd = nullptr;
    // The second pass: the control points' levels are read from the alignment levelled just above,
    // so it runs when that succeeded.
    const bool crown = alignment && ElevateLine(r, mode, true, &rec->ArmConstructionStockdaleCrownLine, &points,
                                                &rec->ArmConstructionElevatedAlignment, a, b,
                                                &rec->ArmConstructionElevatedCrownline, &crownEnd);
    edges = crown || armCount == 1;
    // From here on the crossfalls of the edges and slip lanes are measured from the crown line
    // instead of the alignment.
    reference = &rec->ArmConstructionElevatedCrownline;
  }
  if (edges) {
    ElevateEdge(r, mode, a, b, &rec->ArmConstructionOuterETWLine, reference, &points, &rec->ArmConstructionElevatedOuterETW);
    if (!a->HasSlipLanes())
      ElevateEdge(r, mode, a, b, &rec->ArmConstructionOuterKerbLine, reference, &points,
                  &rec->ArmConstructionElevatedOuterKerb);
  }
  if (a->HasSlipLanes() && b) {
    // The offside line follows the arms' edge outside its merges; the nearside and the outer kerb take
    // their crossfalls from the crown (or alignment) on the arms and from the offside line between.
    sPLine &offside = rec->ArmConstructionSlipLaneInnerLine;
    // The nearside line and the outer kerb are measured from the offside line. When that has no
    // levels, both are emptied so that none from an earlier build remain.
    if (BuildSlipLaneOffsideElevations(r, a, b, &rec->ArmConstructionElevatedOuterETW, &offside) == 1) {
      BuildSlipLaneNearsideElevations(r, a, b, reference, &offside, &rec->ArmConstructionSlipLaneOuterLine);
      BuildSlipLaneOuterCurbElevations(r, a, b, reference, &offside, &rec->ArmConstructionElevatedOuterKerb);
    } else {
      DropsPLineVertexList(&rec->ArmConstructionSlipLaneOuterLine);
      DropsPLineVertexList(&rec->ArmConstructionElevatedOuterKerb);
    }
  }
  DropsPLineVertexList(&rec->ArmConstructionEntryElevatedAlignment);
  // The entry end points into the elevated alignment, which has not been changed since. When the
  // alignment failed the pointer is null and the entry copy stays empty.
  if (entryEnd) CopysPLineUpToVertex(&rec->ArmConstructionElevatedAlignment, entryEnd,
                                     &rec->ArmConstructionEntryElevatedAlignment);
}

// ---- Slip lanes ------------------------------------------------------------------------------------------

namespace {

// The seven numbers from here to kSlipLaneOuterCurbFailed are consecutive, and
// ClearSlipLaneElevationWarnings removes by that range. A further warning of this kind has to lie
// inside the range to be cleared with the others.
constexpr int16_t kSlipLaneOffsideFailed = 278;
constexpr int16_t kSlipLaneEntryPVIFailed = 279;
constexpr int16_t kSlipLaneExitPVIFailed = 280;
constexpr int16_t kSlipLaneNearsideFailed = 281;
constexpr int16_t kSlipLaneEntryTransitions = 282;
constexpr int16_t kSlipLaneExitTransitions = 283;
constexpr int16_t kSlipLaneOuterCurbFailed = 284;

// The junction's exception list, which the drawing shows: these warnings belong to the elevations, and
// the validation that every recalculation reruns keeps them.
void RaiseSlipLaneWarning(Junction *junction, JunctionArm *arm, int16_t test, const sPoint &at) {
  if (!junction || !arm || junction->Type != JUNCTION_Roundabout) return;
  char16_t name[kArmWarningTextChars], sideText[kArmWarningTextChars], laneText[kArmWarningTextChars];
  // The buffer sizes are passed in bytes, as sizeof gives them, not in characters.
  FormatArmWarningTexts(junction, 0, 0, arm, name, int32_t(sizeof(name)), sideText, int32_t(sizeof(sideText)),
                        laneText, int32_t(sizeof(laneText)));
  const sPoint point{at.x, at.y, 0.0};
  AddWarningSymbol(&junction->HostData.WarningSymbols, 0, test, int16_t(arm->ArmIndex), 0, name, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, &point, &point, &junction->HostData, nullptr);
}

// The joined line's vertex at the entry half's last point: where the two ends coincide the join keeps
// the shared point once, on the exit half's side.
sPLineVertex *JoinPoint(sPLineVertex *join, const sPLine &entry) {
  const sPLineVertex *end = entry.GetLastVertex();
  if (join && end && join->Next && !PlanPointsCoincide(&join->Point, &end->Point, 0.0) &&
      PlanPointsCoincide(&join->Next->Point, &end->Point, 0.0))
    return join->Next;
  return join;
}

// A slip lane type other than 0 counts both lanes: 3.5 and 3.0 make 6.5. Type 0 has the inner lane
// alone. The search distances below are multiples of this width.
double SlipRoadWidth(const JunctionArm *a) {
  const JunctionArmSlipLaneGeneral &g = a->ArmSlipLane.General;
  return g.SlipLaneType != 0 ? g.InnerLaneWidth + g.OuterLaneWidth : g.InnerLaneWidth;
}

double Tolerance(const Junction *j) { return MelbrinCadEntity::_1mm(j) / 10.0; }

bool CrossfallsUsed(const Junction *j) { return j->SurfaceConstruction.Flags & kCrossfallsUsed; }

double StationOf(sPLine *line, const sPLineVertex *v) {
  double s = 0.0;
  GetsPLineVertexStation(line, v, &s);
  return s;
}

// The vertex of `line` across from the point: the point's foot on the offside line, the normal there
// from -2w to +2w cut with the line, the crossing nearest the foot made a vertex.
sPLineVertex *AcrossFrom(Junction *j, const sPLine *offside, sPLine *line, const sPoint &point, double w) {
  sPoint foot{}, normal{};
  sPLineVertex *segment = nullptr;
  auto *o = const_cast<sPLine *>(offside);
  if (!ProjectPointOntosPLineInBox(o, &point, true, 4.0 * w, &foot, &segment) || !segment) return nullptr;
  // When the foot falls on the line's last vertex no segment starts there, so the normal is taken
  // from the segment before it.
  const bool atEnd = !segment->Next;
  if (!PolylineSegmentNormal(atEnd ? segment->Prev : segment, atEnd ? segment : segment->Next, true, false, &normal))
    return nullptr;
  const sPoint p1{foot.x - 2.0 * w * normal.x, foot.y - 2.0 * w * normal.y, 0.0};
  const sPoint p2{foot.x + 2.0 * w * normal.x, foot.y + 2.0 * w * normal.y, 0.0};
  sPLine crossings;
  const int32_t n = IntersectsPLineAndLineNearPoint(&crossings, line, p1, p2, false, &foot, 4.0 * w);
  sPoint nearest{};
  const bool found = n > 0 && FindNearestIntersectPointInList(&crossings, n, &foot, &nearest, nullptr);
  crossings.Drop();
  if (!found) return nullptr;
  // The line can gain a vertex here, which is why it is passed as changeable. The stations are
  // then calculated anew, because the transitions that follow are laid off by station from the
  // vertex returned.
  sPLineVertex *v = InsertsPLineVertexAtNearestPoint(line, &nearest, MelbrinCadEntity::_1mm(j), nullptr, true);
  CalcsPLineStations(line);
  return v;
}

// The levels of a..b (a not after b) by crossfall from the reference, the crossfall going linearly by
// station from ca at a to cb at b. With first/last the reference's vertex range is searched, else the
// square of half-size box round each vertex.
bool LevelsByCrossfall(sPLine *line, sPLineVertex *a, sPLineVertex *b, const sPLine *reference, sPLineVertex *first,
                       sPLineVertex *last, double box, double ca, double cb) {
  // A missing end, or ends in the wrong order, is refused before any level is written. A failure
  // later in the loop leaves the levels set so far in place.
  if (!a || !b || !sPLineVerticesInOrder(a, b)) return false;
  auto *ref = const_cast<sPLine *>(reference);
  const double sa = StationOf(line, a), sb = StationOf(line, b);
  for (sPLineVertex *v = a;; v = v->Next) {
    if (!v) return false;
    sPoint foot{};
    const bool got = first ? GetZOnsPLineAtProjectedPoint(line, v, ref, first, last, true, &foot)
                           : GetZOnsPLineNearPoint(line, v, ref, box, true, &foot);
    if (!got) return false;
    // With crossfalls 0.02 at station 10 and 0.04 at station 30, a vertex at station 15 has k =
    // 0.25 and the crossfall 0.025. At 4 from a foot of level 50.00 it gets 49.90. When both ends
    // share one station the first crossfall holds.
    const double k = sb > sa ? (StationOf(line, v) - sa) / (sb - sa) : 0.0;
    const double c = ca + (cb - ca) * k;
    v->Point.z = foot.z - std::hypot(v->Point.x - foot.x, v->Point.y - foot.y) * c;
    if (v == b) return true;
  }
}

}  // namespace

void ClearSlipLaneElevationWarnings(JunctionRoundabout *r) {
  if (!r) return;
  for (auto *w = static_cast<WarningSymbol *>(r->HostData.WarningSymbols.Head); w;) {
    // The following record is fetched first, because the current one may be taken out of the list
    // and dropped.
    auto *next = NextRecord(w);
    if (w->TestID >= kSlipLaneOffsideFailed && w->TestID <= kSlipLaneOuterCurbFailed) {
      RemoveFromList(w);
      DropWarningSymbol(&w);
    }
    w = next;
  }
}

void RaiseSlipLaneOffsideWarning(Junction *j, JunctionArm *a, const sPoint &at) {
  RaiseSlipLaneWarning(j, a, kSlipLaneOffsideFailed, at);
}
void RaiseSlipLaneEntryPVIWarning(Junction *j, JunctionArm *a, const sPoint &at) {
  RaiseSlipLaneWarning(j, a, kSlipLaneEntryPVIFailed, at);
}
void RaiseSlipLaneExitPVIWarning(Junction *j, JunctionArm *a, const sPoint &at) {
  RaiseSlipLaneWarning(j, a, kSlipLaneExitPVIFailed, at);
}
void RaiseSlipLaneNearsideWarning(Junction *j, JunctionArm *a, const sPoint &at) {
  RaiseSlipLaneWarning(j, a, kSlipLaneNearsideFailed, at);
}
void RaiseSlipLaneEntryTransitionWarning(Junction *j, JunctionArm *a, const sPoint &at) {
  RaiseSlipLaneWarning(j, a, kSlipLaneEntryTransitions, at);
}
void RaiseSlipLaneExitTransitionWarning(Junction *j, JunctionArm *a, const sPoint &at) {
  RaiseSlipLaneWarning(j, a, kSlipLaneExitTransitions, at);
}
void RaiseSlipLaneOuterCurbWarning(Junction *j, JunctionArm *a, const sPoint &at) {
  RaiseSlipLaneWarning(j, a, kSlipLaneOuterCurbFailed, at);
}

bool CheckSlipLaneTransitionLength(Junction *junction, JunctionArm *arm, bool entrySide, sPLine *line,
                                   const sPLineVertex *p1, const sPLineVertex *p3, double transition,
                                   double curveTransition, bool warnings) {
  if (!line || !p1 || !p3) return false;
  double s1 = 0.0, s3 = 0.0;
  // The distance between the points must exceed the two transitions together. For stations 10 and
  // 30, lengths of 12 and 6 fit into the 20 available, while 12 and 8 do not, since nothing would
  // be left between them. The absolute value serves the exit side, where p3 comes before p1.
  const bool ok = GetsPLineVertexStation(line, p1, &s1) && GetsPLineVertexStation(line, p3, &s3) &&
                  std::fabs(s3 - s1) > transition + curveTransition;
  if (!ok && warnings) {
    if (entrySide) RaiseSlipLaneEntryTransitionWarning(junction, arm, p3->Point);
    else RaiseSlipLaneExitTransitionWarning(junction, arm, p3->Point);
  }
  return ok;
}

// Returns 1 when the whole line has its levels. A 0 without a warning means that there is no slip
// lane line to level; once the two halves are joined, a step the line cannot do without goes
// through `fail`, which empties the line and raises the warning.
int32_t BuildSlipLaneOffsideElevations(Junction *junction, JunctionArm *a, JunctionArm *b, const sPLine *r1,
                                       sPLine *out) {
  if (!junction || !a || !b || !r1 || !out || !a->HasSlipLanes() || junction->Type != JUNCTION_Roundabout) return 0;
  const sPLine &entry = a->CalculatedEntry.SlipLaneInnerDefinitionLine, &exit = b->CalculatedExit.SlipLaneInnerDefinitionLine;
  if (!entry.GetFirstVertex() || !exit.GetFirstVertex()) return 0;
  DropsPLineVertexList(out);
  sPLineVertex *join = nullptr;
  // Lines that do not meet are no slip lane yet: nothing to level and nothing to warn about.
  const double cm = MelbrinCadEntity::_1cm(junction);
  // Both definition lines run towards the middle of the slip lane, so it is their last vertices
  // that have to meet, to within _1cm.
  if (Distance2D(&entry.GetLastVertex()->Point, &exit.GetLastVertex()->Point) >= cm ||
      !JoinsPLinesIfEndsMeet(&entry, &exit, cm, out, &join) || !join) {
    DropsPLineVertexList(out);
    return 0;
  }
  join = JoinPoint(join, entry);
  // The stations must be in place before points are laid off from the join further down.
  CalcsPLineStations(out);
  auto *r = static_cast<JunctionRoundabout *>(junction);
  const JunctionArmSlipLaneElevations &e = a->ArmSlipLane.Elevations;
  const double t = Tolerance(junction);
  auto fail = [&]() {
    DropsPLineVertexList(out);
    RaiseSlipLaneOffsideWarning(junction, a, a->CalculatedEntry.SLPointAC);
    return 0;
  };
  // 3. The roundel's level where the radial line through the join meets the inscribed circle.
  sPoint crossing[2]{};
  int32_t within[2]{};
  // A join at the roundabout's centre has no radial direction. It is treated as having no
  // crossing, which fails the line.
  const int32_t n = Distance2D(&r->Location, &join->Point) > t
                        ? IntersectLineAndCircle(&r->Location, &join->Point, &r->Location, r->InscribedCircleRadius(),
                                                 crossing, within)
                        : 0;
  if (n < 1) return fail();
  // The radial line can cross the circle on both sides of the centre; the crossing nearer the join
  // is the one beside the slip lane.
  const sPoint &onCircle = n > 1 && Distance2D(&crossing[1], &join->Point) < Distance2D(&crossing[0], &join->Point)
                               ? crossing[1]
                               : crossing[0];
  const double z0 = CalcElevationOnRoundelPoint(r, &onCircle, 0);
  // 4. The arms' parts outside the merge points follow R1.
  sPLineVertex *first = out->GetFirstVertex(), *mergeIn = nullptr, *mergeOut = nullptr, *last = out->GetLastVertex();
  if (!AlignsPLineSectionToReference(r1, out, t, &first, &mergeIn, nullptr, &a->CalculatedEntry.SLPointMerge))
    return fail();
  if (!AlignsPLineSectionToReference(r1, out, t, &mergeOut, &last, &b->CalculatedExit.SLPointMerge, nullptr))
    return fail();
  // Following R1 may have changed the section's vertices, so the stations are renewed before the
  // offsets from the join are measured.
  CalcsPLineStations(out);
  // The grades below assume the order merge in, join, merge out along the line. Merge points on
  // the wrong side of the join cannot be graded.
  if (!sPLineVerticesInOrder(mergeIn, join) || !sPLineVerticesInOrder(join, mergeOut)) return fail();
  // 5. The middle.
  join->Point.z = z0 + e.MiddleElevationAdjustment;
  // 6, 7. The adjustments before and after the middle.
  sPLineVertex *before = mergeIn, *after = mergeOut;
  // With a roundel level of 20.00, an entry adjustment of 0.10 at offset 5 and a middle adjustment
  // of 0.05, the line stands at 20.10 five units before the join and at 20.05 on it. An offset
  // within the tolerance means no such point, and the grade runs from the merge straight to the
  // middle.
  if (e.EntryElevationAdjustmentOffset > t) {
    sPLineVertex *v = nullptr;
    bool done = GetsPLineSectionAtStations(out, join, -e.EntryElevationAdjustmentOffset, t, &v) && v &&
                sPLineVerticesInOrder(mergeIn, v) && v != join;
    if (done) {
      v->Point.z = z0 + e.EntryElevationAdjustment;
      done = v == mergeIn || InterpolatesPLineZBetweenVertices(out, mergeIn, v);
    }
    // A point that cannot be placed between the merge and the join does not fail the line: a
    // warning is raised and `before` stays on the merge vertex.
    if (done) before = v;
    else RaiseSlipLaneEntryPVIWarning(junction, a, a->CalculatedEntry.SLPointTE);
  }
  if (e.ExitElevationAdjustmentOffset > t) {
    sPLineVertex *v = nullptr;
    // The same step after the join: the offset is positive, and the point must lie beyond the join
    // and not past the exit's merge vertex.
    bool done = GetsPLineSectionAtStations(out, join, e.ExitElevationAdjustmentOffset, t, &v) && v &&
                sPLineVerticesInOrder(v, mergeOut) && v != join;
    if (done) {
      v->Point.z = z0 + e.ExitElevationAdjustment;
      done = v == mergeOut || InterpolatesPLineZBetweenVertices(out, v, mergeOut);
    }
    if (done) after = v;
    else RaiseSlipLaneExitPVIWarning(junction, b, b->CalculatedExit.SLPointTE);
  }
  // 8. Straight grades to the middle.
  if (!InterpolatesPLineZBetweenVertices(out, before, join) || !InterpolatesPLineZBetweenVertices(out, join, after))
    return fail();
  return 1;
}

// Levels the line from its start to the join in five stretches: to P1 with the crown's crossfall
// off R2, to P2 changing to the region's, to P4 holding it, to P3 changing to the curve's, and to
// the join changing to the middle's. From P1 on the offside line is the reference.
bool BuildSlipLaneEntryElevations(Junction *junction, JunctionArm *a, const sPLine *offside, const sPLine *r2,
                                  bool warnings, sPLineVertex *join, sPLine *n) {
  if (!junction || !a || !offside || !r2 || !join || !n) return false;
  const double w = SlipRoadWidth(a), t = Tolerance(junction);
  const bool used = CrossfallsUsed(junction);
  const JunctionArmSlipLaneElevations &e = a->ArmSlipLane.Elevations;
  const double crown = used ? a->Elevations.CrownToEntrySideCrossfall : 0.0;
  const double region = used ? e.EntryRegionCrossfall : 0.0, curve = used ? e.EntryCurveCrossfall : 0.0;
  const double middle = used ? e.MiddleCurveCrossfall : 0.0;
  sPLineVertex *p1 = AcrossFrom(junction, offside, n, a->CalculatedEntry.SLPointMerge, w);
  if (!p1) return false;
  auto *ref = const_cast<sPLine *>(r2);
  sPLineVertex *turn = nullptr;
  // The search on R2 ends at its turning vertex, so the entry's vertices are not matched to the
  // part beyond the turn. Without a turn the whole of R2 is searched.
  if (!FindsPLineTurningVertex(r2, true, 0.5, &turn) || !turn) turn = ref->GetLastVertex();
  if (!LevelsByCrossfall(n, n->GetFirstVertex(), p1, r2, ref->GetFirstVertex(), turn, 0.0, crown, crown)) return false;
  sPLineVertex *p2 = nullptr;
  if (!GetsPLineSectionAtStations(n, p1, e.EntryTranstionDistance, t, &p2) || !p2) return false;
  if (!LevelsByCrossfall(n, p1, p2, offside, nullptr, nullptr, 4.0 * w, crown, region)) return false;
  sPLineVertex *p3 = AcrossFrom(junction, offside, n, a->CalculatedEntry.SLPointTE, w);
  if (!p3) return false;
  if (!CheckSlipLaneTransitionLength(junction, a, true, n, p1, p3, e.EntryTranstionDistance,
                                     e.EntryCurveTranstionDistance, warnings))
    return false;
  // P2 lies the entry transition after P1, and P4 the curve transition before P3. With P1 at 10,
  // P3 at 60 and transitions of 15 and 20 they come to 25 and 40, and the stretch between holds
  // the region's crossfall.
  sPLineVertex *p4 = nullptr;
  if (!GetsPLineSectionAtStations(n, p3, -e.EntryCurveTranstionDistance, t, &p4) || !p4) return false;
  if (!sPLineVerticesInOrder(p2, p4)) {
    // Emptying the line also frees the caller's join vertex, so after this false return neither
    // may be used. BuildSlipLaneElevationPair stops at once and does not go on to the exit side.
    DropsPLineVertexList(n);
    if (warnings) RaiseSlipLaneEntryTransitionWarning(junction, a, p4->Point);
    return false;
  }
  return LevelsByCrossfall(n, p2, p4, offside, nullptr, nullptr, 4.0 * w, region, region) &&
         LevelsByCrossfall(n, p4, p3, offside, nullptr, nullptr, 4.0 * w, region, curve) &&
         LevelsByCrossfall(n, p3, join, offside, nullptr, nullptr, 4.0 * w, curve, middle);
}

// The mirror of the entry side: along the line come the join, P3, P4, P2, P1 and the end. The
// crown's crossfall belongs to the exit arm b, while the lane width and the slip lane's own
// crossfalls are those of arm a, where the slip lane starts.
bool BuildSlipLaneExitElevations(Junction *junction, JunctionArm *b, JunctionArm *a, const sPLine *offside,
                                 const sPLine *r2, bool warnings, sPLineVertex *join, sPLine *n) {
  if (!junction || !a || !b || !offside || !r2 || !join || !n) return false;
  const double w = SlipRoadWidth(a), t = Tolerance(junction);
  const bool used = CrossfallsUsed(junction);
  const JunctionArmSlipLaneElevations &e = a->ArmSlipLane.Elevations;
  const double crown = used ? b->Elevations.CrownToExitSideCrossfall : 0.0;
  const double region = used ? e.ExitRegionCrossfall : 0.0, curve = used ? e.ExitCurveCrossfall : 0.0;
  const double middle = used ? e.MiddleCurveCrossfall : 0.0;
  sPLineVertex *p1 = AcrossFrom(junction, offside, n, b->CalculatedExit.SLPointMerge, w);
  if (!p1) return false;
  auto *ref = const_cast<sPLine *>(r2);
  sPLineVertex *turn = nullptr;
  // Here the range on R2 runs from the turning vertex to the end, so the part before the turn is
  // left out of the search.
  if (!FindsPLineTurningVertex(r2, false, 0.5, &turn) || !turn) turn = ref->GetFirstVertex();
  if (!LevelsByCrossfall(n, p1, n->GetLastVertex(), r2, turn, ref->GetLastVertex(), 0.0, crown, crown)) return false;
  sPLineVertex *p2 = nullptr;
  // The signs are the reverse of the entry side: P2 is laid off back from P1 towards the join, and
  // P4 onwards from P3.
  if (!GetsPLineSectionAtStations(n, p1, -e.ExitTranstionDistance, t, &p2) || !p2) return false;
  if (!LevelsByCrossfall(n, p2, p1, offside, nullptr, nullptr, 4.0 * w, region, crown)) return false;
  sPLineVertex *p3 = AcrossFrom(junction, offside, n, b->CalculatedExit.SLPointTE, w);
  if (!p3) return false;
  if (!CheckSlipLaneTransitionLength(junction, b, false, n, p1, p3, e.ExitTranstionDistance,
                                     e.ExitCurveTranstionDistance, warnings))
    return false;
  sPLineVertex *p4 = nullptr;
  if (!GetsPLineSectionAtStations(n, p3, e.ExitCurveTranstionDistance, t, &p4) || !p4) return false;
  if (!sPLineVerticesInOrder(p4, p2)) {
    DropsPLineVertexList(n);
    if (warnings) RaiseSlipLaneExitTransitionWarning(junction, b, p4->Point);
    return false;
  }
  // The crossfalls are passed in line order, not in the order in which the points were found, so
  // the stretch from the join to P3 goes from the middle's crossfall to the curve's.
  return LevelsByCrossfall(n, p4, p2, offside, nullptr, nullptr, 4.0 * w, region, region) &&
         LevelsByCrossfall(n, p3, p4, offside, nullptr, nullptr, 4.0 * w, curve, region) &&
         LevelsByCrossfall(n, join, p3, offside, nullptr, nullptr, 4.0 * w, middle, curve);
}

bool BuildSlipLaneElevationPair(Junction *junction, JunctionArm *a, JunctionArm *b, const sPLine *entryLine,
                                const sPLine *exitLine, const sPLine *r2, const sPLine *offside, bool warnings,
                                sPLine *out) {
  if (!junction || !a || !b || !entryLine || !exitLine || !out) return false;
  DropsPLineVertexList(out);
  sPLineVertex *join = nullptr;
  if (!JoinsPLinesIfEndsMeet(entryLine, exitLine, MelbrinCadEntity::_1cm(junction), out, &join) || !join) return false;
  join = JoinPoint(join, *entryLine);
  CalcsPLineStations(out);
  // The entry side runs first, and a failure there keeps the exit side from running on a line that
  // may have been emptied. After false the output can be partly levelled, and the caller empties
  // it.
  return BuildSlipLaneEntryElevations(junction, a, offside, r2, warnings, join, out) &&
         BuildSlipLaneExitElevations(junction, b, a, offside, r2, warnings, join, out);
}

namespace {

int32_t BuildSlipLaneSideElevations(Junction *j, JunctionArm *a, JunctionArm *b, const sPLine *r2,
                                    const sPLine *offside, sPLine *out, bool outerCurb) {
  if (!j || !a || !b || !r2 || !offside || !out || !a->HasSlipLanes()) return 0;
  const sPLine &entry = outerCurb ? a->CalculatedEntry.OuterCurbLine : a->CalculatedEntry.SlipLaneOuterDefinitionLine;
  const sPLine &exit = outerCurb ? b->CalculatedExit.OuterCurbLine : b->CalculatedExit.SlipLaneOuterDefinitionLine;
  if (!entry.GetFirstVertex() || !exit.GetFirstVertex() || !offside->GetFirstVertex()) return 0;
  // Warnings about single transitions are asked for on the nearside line and not for the outer
  // curb, which runs beside it with the same lengths; a failure there raises the curb's own
  // warning below.
  if (BuildSlipLaneElevationPair(j, a, b, &entry, &exit, r2, offside, !outerCurb, out)) return 1;
  DropsPLineVertexList(out);
  // Beyond the slip lane's start, away from the centre, where the symbol stands clear of the lines.
  const sPoint &ac = a->CalculatedEntry.SLPointAC;
  // The symbol moves out from the centre by two lane widths. With the centre at (0, 0), the point
  // at (30, 40) and a width of 3.5, the distance is 50 and the shift 7, which gives (34.2, 45.6).
  // A point on the centre has no outward direction and is used as it is.
  const double d = std::hypot(ac.x - j->Location.x, ac.y - j->Location.y), w2 = 2.0 * SlipRoadWidth(a);
  const sPoint at = d > 0.0 ? sPoint{ac.x + (ac.x - j->Location.x) / d * w2, ac.y + (ac.y - j->Location.y) / d * w2, 0.0}
                            : ac;
  if (outerCurb) RaiseSlipLaneOuterCurbWarning(j, a, at);
  else RaiseSlipLaneNearsideWarning(j, a, at);
  return 0;
}

}  // namespace

int32_t BuildSlipLaneNearsideElevations(Junction *j, JunctionArm *a, JunctionArm *b, const sPLine *r2,
                                        const sPLine *offside, sPLine *out) {
  return BuildSlipLaneSideElevations(j, a, b, r2, offside, out, false);
}

int32_t BuildSlipLaneOuterCurbElevations(Junction *j, JunctionArm *a, JunctionArm *b, const sPLine *r2,
                                         const sPLine *offside, sPLine *out) {
  return BuildSlipLaneSideElevations(j, a, b, r2, offside, out, true);
}
