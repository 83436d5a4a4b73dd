/*
** The levels of the road-surface construction lines (see jtn/JTN_SurfaceElevations.h): station maps of
** the construction lines, profiles between control points, the roundel's levels, vertical curves to the
** arms' grades, crossfall off a reference line, and the builder's elevation step per arm pair.
*/
#include "jtn/JTN_SurfaceElevations.h"

#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_POINTS.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_Elevations.h"
#include "jtn/JTN_RoadSurface.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kCoincidentSquared = 1e-9;  // squared plan distance under which a point repeats the last
constexpr double kEndShortcut = 1e-5;        // x and y distance that counts as the line's last vertex
constexpr double kNineDegreeCosine = 0.9876883406;  // turns sharper than 9 degrees move C2 and C5
constexpr double kTransitionTurnLimit = 0.5;        // the arm's turn into the circle: above 60 degrees
constexpr double kGradeBreak = 0.1;                 // grades differing more build the edge from profiles only
constexpr uint32_t kCrossfallsUsed = 0x1;           // JunctionSurfaceConstruction::Flags
constexpr uint32_t kVerticalTransition = 0x40;      // JunctionArm::Flags2

JunctionRoundabout *Roundabout(Junction *junction) {
  return junction && junction->Type == JUNCTION_Roundabout ? static_cast<JunctionRoundabout *>(junction) : nullptr;
}

double PlanDistance(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }

double SegmentLength(const sPLineVertex *v) {
  double length = 0.0;
  if (v && v->Next) LengthOfsPLineSegment(v, &length);
  return length;
}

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
  const sPLineVertex *next = segment->Next;
  if (!next) {
    *level = segment->Point.z;
    return true;
  }
  const double whole = PlanDistance(segment->Point, next->Point);
  const double t = whole > 0.0 ? std::clamp(PlanDistance(segment->Point, foot) / whole, 0.0, 1.0) : 0.0;
  *level = segment->Point.z + t * (next->Point.z - segment->Point.z);
  return true;
}

}  // namespace

// ---- Station maps --------------------------------------------------------------------------------------

bool BuildRoadSurfaceStationMap(RoadSurfaceStationMap *map, sPLine *line) {
  if (!map) return false;
  FreeRoadSurfaceStationMap(map);
  if (!line || !line->GetFirstVertex()) return false;
  map->Line = line;
  double station = 0.0;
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
  const auto found = map->Index.find(vertex);
  if (found == map->Index.end()) return false;
  *station = map->Stations[found->second];
  return true;
}

bool GetStationOfNearestVertex(const RoadSurfaceStationMap *map, const sPoint &point, const sPLineVertex *from,
                               double *station, bool endShortcut, sPLineVertex **vertex) {
  if (!map || !station || map->Vertices.empty()) return false;
  sPLineVertex *last = map->Vertices.back();
  if (endShortcut && std::fabs(point.x - last->Point.x) < kEndShortcut &&
      std::fabs(point.y - last->Point.y) < kEndShortcut) {
    *station = map->Stations.back();
    if (vertex) *vertex = last;
    return true;
  }
  if (!from) from = map->Vertices.front();
  const sPLineVertex *nearest = nullptr;
  if (!NearestVertexOnPolylineSection(point, map->Line, from, last, nullptr, nearest, nullptr) || !nearest)
    return false;
  if (vertex) *vertex = const_cast<sPLineVertex *>(nearest);
  return GetStationOfVertex(map, nearest, station);
}

bool GetStationsOfHalves(const RoadSurfaceStationMap *map, const sPoint &point, double *first, double *second) {
  if (!map || !first || !second || map->Vertices.empty()) return false;
  const sPLineVertex *middle = map->Vertices[map->Vertices.size() / 2];
  const sPLineVertex *a = nullptr, *b = nullptr;
  if (!NearestVertexOnPolylineSection(point, map->Line, map->Vertices.front(), middle, nullptr, a, nullptr) ||
      !NearestVertexOnPolylineSection(point, map->Line, middle, map->Vertices.back(), nullptr, b, nullptr))
    return false;
  return GetStationOfVertex(map, a, first) && GetStationOfVertex(map, b, second);
}

bool GetStationOfProjection(const RoadSurfaceStationMap *map, const sPoint &point, double *station) {
  if (!map || !station || map->Vertices.empty()) return false;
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
  if (segment->Bulge != 0.0 && segment->Next) {
    const double chord = PlanDistance(segment->Point, segment->Next->Point);
    const double length = SegmentLength(segment);
    if (chord > 0.0) {
      const double theta = 4.0 * std::atan(std::fabs(segment->Bulge));
      const double radius = chord / (2.0 * std::sin(theta / 2.0));
      const double swept = 2.0 * std::asin(std::clamp(along / (2.0 * radius), 0.0, 1.0));
      along = std::min(length, swept * radius);
    }
  }
  *station = s + along;
  return true;
}

bool GetSegmentLengthByStations(const RoadSurfaceStationMap *map, const sPLineVertex *vertex, double *length) {
  if (!map || !vertex || !length) return false;
  const auto found = map->Index.find(vertex);
  if (found == map->Index.end() || found->second + 1 >= map->Vertices.size()) return false;
  *length = map->Stations[found->second + 1] - map->Stations[found->second];
  return true;
}

bool FindSharpestTurnVertex(const RoadSurfaceStationMap *map, const sPLineVertex *from, const sPLineVertex *to,
                            sPLineVertex **vertex, double *cosine) {
  if (!map || !vertex || !cosine) return false;
  *vertex = nullptr;
  *cosine = 1.0;
  const auto a = map->Index.find(from), b = map->Index.find(to);
  if (a == map->Index.end() || b == map->Index.end() || a->second > b->second) return false;
  for (size_t k = std::max<size_t>(a->second, 1); k <= b->second && k + 1 < map->Vertices.size(); ++k) {
    const sPLineVertex *v = map->Vertices[k];
    sPoint in{}, out{};
    // Arriving: the tangent at the end of the previous segment; leaving: at the start of this one.
    if (!PolylineSegmentTangent(v->Prev, v, false, &in) || !PolylineSegmentTangent(v, v->Next, true, &out)) continue;
    const double c = in.x * out.x + in.y * out.y;
    if (c < *cosine) {
      *cosine = c;
      *vertex = const_cast<sPLineVertex *>(v);
    }
  }
  return *vertex != nullptr;
}

// ---- Appending levels ----------------------------------------------------------------------------------

sPLineVertex *AppendSurfacePoint(sPLine *out, const sPoint &point, const sPLineVertex *source) {
  if (!out) return nullptr;
  if (const sPLineVertex *last = out->GetLastVertex()) {
    const double dx = last->Point.x - point.x, dy = last->Point.y - point.y;
    if (dx * dx + dy * dy < kCoincidentSquared) return nullptr;
  }
  return source ? out->Add(&point, source->Bulge, source->Tag1, source->Tag2, nullptr)
                : out->Add(&point, 0.0, 0, 0, nullptr);
}

bool InterpolateSurfaceProfile(const RoadSurfaceStationMap *map, const sPoint &a, const sPoint &b,
                               sPLineVertex **cursor, sPLine *out) {
  if (!map || !cursor || !out || map->Vertices.empty()) return false;
  if (!*cursor) *cursor = map->Vertices.front();
  double sa = 0.0, sb = 0.0;
  if (!GetStationOfNearestVertex(map, a, *cursor, &sa, false) || !GetStationOfNearestVertex(map, b, *cursor, &sb, true))
    return false;
  if (sa > sb) {
    // The line comes back on itself (a single arm): both ends are taken on its second pass.
    double first = 0.0;
    if (!GetStationsOfHalves(map, a, &first, &sa) || !GetStationsOfHalves(map, b, &first, &sb)) return false;
  }
  // Both ends at one station: the level of the first, no grade to divide out.
  const double grade = sb != sa ? (b.z - a.z) / (sb - sa) : 0.0;
  bool appended = false;
  const auto start = map->Index.find(*cursor);
  if (start == map->Index.end()) return false;
  for (size_t k = start->second; k < map->Vertices.size(); ++k) {
    const double s = map->Stations[k];
    if (s - sa > sb - sa) break;
    sPLineVertex *v = map->Vertices[k];
    sPoint p = v->Point;
    p.z = v->Point.z + a.z + (s - sa) * grade;
    if (AppendSurfacePoint(out, p, v)) appended = true;
    *cursor = v;
  }
  return appended;
}

bool AppendRoundelElevations(Junction *junction, int32_t mode, const sPoint &target, const sPLineVertex *endVertex,
                             sPLineVertex **cursor, sPLine *out) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !cursor || !*cursor || !out) return false;
  const double near = 0.2 * MelbrinCadEntity::_1m(r);
  const double inside = r->InscribedCircleRadius() + r->CurbOffset;
  int32_t taken = 0;
  double previous = -1.0;
  bool appended = false;
  for (sPLineVertex *v = *cursor; v; v = v->Next) {
    const double d = PlanDistance(v->Point, target);
    if (mode > 1 && previous >= 0.0 && d > previous && PlanDistance(v->Point, r->Location) <= inside) break;
    sPoint p = v->Point;
    p.z = CalcElevationOnRoundelPoint(r, &v->Point, 0);
    if (AppendSurfacePoint(out, p, v)) appended = true;
    *cursor = v;
    ++taken;
    previous = d;
    if (v == endVertex || (taken > 3 && d <= near)) break;
  }
  return appended;
}

bool FitSurfaceVerticalCurve(sPLine *out, double height, sPLineVertex *cursor, bool forward, double grade,
                             double radius) {
  if (!out || !(radius >= 0.0) || !cursor || !out->VertexBelongs(cursor)) return false;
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
  const sPoint across{-(k.y - e.y) / run, (k.x - e.x) / run, 0.0};
  sPLineVertex *first = forward ? end : cursor, *last = forward ? cursor : end;
  IntersectsPLineVerticesAlongDirection(out, first, last, &e, &tangent, &k, used, &centre, &across);
  end->Point.z = height;
  return true;
}

bool CrossfallElevationAtVertex(const sPLine *reference, double crossfall, const sPLineVertex *vertex, bool forward,
                                const sPLineVertex *middle, double driveSide, double search,
                                const sPLineVertex **refVertex, sPoint *result) {
  if (!reference || !vertex || !result || !reference->GetFirstVertex() || !reference->GetFirstVertex()->Next)
    return false;
  sPoint t{};
  if (vertex->Next ? !PolylineSegmentTangent(vertex, vertex->Next, true, &t)
                   : (!vertex->Prev || !PolylineSegmentTangent(vertex->Prev, vertex, false, &t)))
    return false;
  const double side = driveSide < 0.0 ? -1.0 : 1.0;
  const sPoint n{-t.y * side, t.x * side, 0.0};
  const sPoint &p = vertex->Point;
  const double reach = 100.0 * search;
  const sPoint n1{p.x - reach * n.x, p.y - reach * n.y, 0.0}, n2{p.x + reach * n.x, p.y + reach * n.y, 0.0};

  struct Crossing {
    sPoint point;
    const sPLineVertex *segment;
    double along;  // signed distance along the normal
  };
  auto cut = [&](const sPLineVertex *from, const sPLineVertex *to, std::vector<Crossing> &found) {
    for (const sPLineVertex *v = from; v && v->Next; v = v->Next) {
      sPoint x{};
      if (Intersect2Lines2D(&n1, &n2, &v->Point, &v->Next->Point, &x) == 2)
        found.push_back({x, v, (x.x - p.x) * n.x + (x.y - p.y) * n.y});
      if (v == to) break;
    }
  };
  const sPLineVertex *first = reference->GetFirstVertex(), *lastVertex = reference->GetLastVertex();
  if (!middle || !reference->VertexBelongs(middle)) middle = nullptr;
  std::vector<Crossing> found;
  if (middle) {
    const sPLineVertex *from = forward ? (refVertex && *refVertex && reference->VertexBelongs(*refVertex) ? *refVertex : first)
                                       : middle;
    cut(from, forward ? middle : lastVertex, found);
  }
  if (found.empty()) cut(first, lastVertex, found);
  const Crossing *best = nullptr;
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
    if (!a || !a->Next || Intersect2Lines2D(&n1, &n2, &a->Point, &a->Next->Point, &x) == 0) return false;
    extended = {x, a, (x.x - p.x) * n.x + (x.y - p.y) * n.y};
    best = &extended;
  }
  const sPLineVertex *s = best->segment;
  const sPLineVertex *nearer =
      PlanDistance(s->Point, best->point) <= PlanDistance(s->Next->Point, best->point) ? s : s->Next;
  if (refVertex) *refVertex = s;
  *result = p;
  result->z = nearer->Point.z - PlanDistance(p, best->point) * crossfall;
  return true;
}

bool AppendCrossfallElevations(Junction *junction, const sPLine *reference, double crossfall, sPLineVertex *from,
                               const sPLineVertex *to, bool forward, sPLine *out) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !reference || !from || !out) return false;
  int32_t count = 0;
  for (const sPLineVertex *v = reference->GetFirstVertex(); v; v = v->Next) ++count;
  const sPLineVertex *middle = reference->GetFirstVertex();
  for (int32_t k = 0; k < count / 2 && middle; ++k) middle = middle->Next;
  const sPLineVertex *at = nullptr;
  for (sPLineVertex *v = from; v; v = v->Next) {
    sPoint p{};
    if (!CrossfallElevationAtVertex(reference, crossfall, v, forward, middle, DrivingSideFactor(r),
                                    MelbrinCadEntity::_1m(r), &at, &p))
      return false;
    AppendSurfacePoint(out, p, v);
    if (v == to) break;
  }
  return true;
}

// ---- Arm profiles --------------------------------------------------------------------------------------

bool GetArmProfileControlPoints(const RoadSurfaceStationMap *map, const sPLine *controlPoints,
                                const sPLine *elevatedAlignment, sPoint out[4]) {
  if (!map || !controlPoints || !elevatedAlignment || map->Vertices.empty() || !out) return false;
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
    if (!LevelAtFoot(elevatedAlignment, c->Point, &level)) return false;
    out[k] = nearest->Point;
    out[k].z = level;
    from = nearest;
  }
  return true;
}

bool BuildArmSurfaceProfile(Junction *junction, int32_t mode, bool secondPass, const RoadSurfaceStationMap *map,
                            const sPLine *controlPoints, const sPLine *elevatedAlignment, const SurfaceArmGrade &entry,
                            const SurfaceArmGrade &exit, sPLine *out, sPLineVertex **entryEnd) {
  if (!Roundabout(junction) || !map || map->Vertices.empty() || !out) return false;
  sPoint c[4];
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
  sPLineVertex *entryLast = out->GetLastVertex();
  if (entry.Transition) {
    // The arm's own grade carries on into the profile where the line turns into the circle.
    sPLineVertex *turn = nullptr;
    double cosine = 1.0;
    sPLineVertex *joint = entryLast;
    RoadSurfaceStationMap own;
    if (BuildRoadSurfaceStationMap(&own, out) &&
        FindSharpestTurnVertex(&own, out->GetFirstVertex(), entryLast, &turn, &cosine) &&
        cosine < kTransitionTurnLimit)
      joint = turn;
    FreeRoadSurfaceStationMap(&own);
    if (joint != out->GetFirstVertex() &&
        !FitSurfaceVerticalCurve(out, c[0].z, joint, true, entry.Grade, entry.Radius))
      return false;
  }
  if (entryEnd) *entryEnd = out->GetLastVertex();
  // The roundel part ends on the vertex of the exit's intersect point.
  sPLineVertex *exitVertex = nullptr;
  double station = 0.0;
  if (!GetStationOfNearestVertex(map, c[2], cursor, &station, false, &exitVertex)) return false;
  AppendRoundelElevations(junction, mode, c[2], exitVertex, &cursor, out);
  sPLineVertex *exitFirst = out->GetLastVertex();
  if (!InterpolateSurfaceProfile(map, c[2], c[3], &cursor, out) && cursor != GetStationMapLastVertex(map)) return false;
  if (exit.Transition) {
    RoadSurfaceStationMap own;
    sPLineVertex *turn = nullptr, *joint = exitFirst;
    double cosine = 1.0;
    if (BuildRoadSurfaceStationMap(&own, out) && exitFirst &&
        FindSharpestTurnVertex(&own, exitFirst, out->GetLastVertex(), &turn, &cosine) && cosine < kTransitionTurnLimit)
      joint = turn;
    FreeRoadSurfaceStationMap(&own);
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
  const double run = StationOf(map, b) - StationOf(map, a);
  return run != 0.0 ? (zb - za) / run : 0.0;
}

sPoint WithLevel(const sPLineVertex *v, double z) {
  sPoint p = v->Point;
  p.z = z;
  return p;
}

}  // namespace

bool BuildCirculatorySurfaceEdge(Junction *junction, int32_t mode, JunctionArm *arm, JunctionArm *next,
                                 const RoadSurfaceStationMap *map, const sPLine *reference, const sPLine *tagged,
                                 sPLine *out) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !arm || !map || map->Vertices.size() < 2 || !reference || !tagged || !out) return false;
  if (!next) next = arm;
  // 1. The control points on the line.
  const sPLineVertex *t1 = ControlPoint(tagged, ELEVPT_EntryStart), *t4 = ControlPoint(tagged, ELEVPT_EntryReference);
  const sPLineVertex *t52 = ControlPoint(tagged, ELEVPT_EntryLineIntersect);
  const sPLineVertex *t152 = ControlPoint(tagged, ELEVPT_ExitLineIntersect);
  const sPLineVertex *t104 = ControlPoint(tagged, ELEVPT_ExitReference), *t101 = ControlPoint(tagged, ELEVPT_ExitStart);
  if (!t1 || !t101 || !t52 || !t152) return false;
  const bool profileOnly = !t4 && !t104;
  if (!profileOnly && (!t4 || !t104)) return false;
  sPLineVertex *first = map->Vertices.front(), *last = map->Vertices.back();
  const sPLineVertex *middle = map->Vertices[map->Vertices.size() / 2];
  const sPLineVertex *halfEnd = mode == SURFACE_Stockdale ? middle : nullptr;
  sPLineVertex *c1 = first, *c6 = last, *c2 = nullptr, *c5 = nullptr;
  double z2 = 0.0, z5 = 0.0;
  if (!profileOnly) {
    c2 = NearestOn(map, t4->Point, first, halfEnd);
    z2 = t4->Point.z;
    sPLineVertex *turn = nullptr;
    double cosine = 1.0;
    if (c2 && FindSharpestTurnVertex(map, c1, c2, &turn, &cosine) && cosine < kNineDegreeCosine) c2 = turn;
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
    if (c5 == c6) c5 = c6->Prev;
    if (!c2 || !c5) return false;
  }
  const double z1 = t1->Point.z, z6 = t101->Point.z;
  const double z3 = CalcElevationOnRoundelPoint(r, &c3->Point, 0), z4 = CalcElevationOnRoundelPoint(r, &c4->Point, 0);
  // 2. The crossfalls off the reference at the two ends.
  const bool used = r->SurfaceConstruction.Flags & kCrossfallsUsed;
  const double entryFall = used ? arm->Elevations.CrownToEntrySideCrossfall : 0.0;
  const double exitFall = used ? next->Elevations.CrownToExitSideCrossfall : 0.0;
  // 3. Grades that break at C2 or C5 leave the crossfall parts out.
  bool profiles = profileOnly;
  if (!profiles && !(arm->Flags2 & kVerticalTransition) && !(next->Flags2 & kVerticalTransition)) {
    const double g12 = GradeBetween(map, c1, z1, c2, z2), g23 = GradeBetween(map, c2, z2, c3, z3);
    const double g45 = GradeBetween(map, c4, z4, c5, z5), g56 = GradeBetween(map, c5, z5, c6, z6);
    profiles = std::fabs(g12 - g23) > kGradeBreak || std::fabs(g45 - g56) > kGradeBreak;
  }
  const double side = DrivingSideFactor(r), search = MelbrinCadEntity::_1m(r);
  int32_t count = 0;
  for (const sPLineVertex *v = reference->GetFirstVertex(); v; v = v->Next) ++count;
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
    if (!InterpolateSurfaceProfile(map, out->GetLastVertex()->Point, WithLevel(c3, z3), &cursor, out)) return false;
  }
  AppendRoundelElevations(r, mode, c4->Point, c4, &cursor, out);
  cursor = c4;
  sPoint end{};
  refAt = nullptr;
  if (!CrossfallElevationAtVertex(reference, exitFall, profiles ? c6 : c5, false, refMiddle, side, search, &refAt, &end))
    return false;
  if (!InterpolateSurfaceProfile(map, WithLevel(c4, z4), end, &cursor, out) && cursor != (profiles ? c6 : c5))
    return false;
  if (!profiles && !AppendCrossfallElevations(r, reference, exitFall, c5, c6, false, out)) return false;
  return true;
}

// ---- The builder's elevation step ----------------------------------------------------------------------

namespace {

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
    p.z = 0.0;
    copy->Add(&p, v->Bulge, v->Tag1, v->Tag2, v->UserPointer);
  }
}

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
  if (!done) DropsPLineVertexList(out);
  return done;
}

}  // namespace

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
    const bool crown = alignment && ElevateLine(r, mode, true, &rec->ArmConstructionStockdaleCrownLine, &points,
                                                &rec->ArmConstructionElevatedAlignment, a, b,
                                                &rec->ArmConstructionElevatedCrownline, &crownEnd);
    edges = crown || armCount == 1;
    reference = &rec->ArmConstructionElevatedCrownline;
  }
  if (edges) {
    ElevateEdge(r, mode, a, b, &rec->ArmConstructionOuterETWLine, reference, &points, &rec->ArmConstructionElevatedOuterETW);
    if (!a->HasSlipLanes())
      ElevateEdge(r, mode, a, b, &rec->ArmConstructionOuterKerbLine, reference, &points,
                  &rec->ArmConstructionElevatedOuterKerb);
  }
  DropsPLineVertexList(&rec->ArmConstructionEntryElevatedAlignment);
  if (entryEnd) CopysPLineUpToVertex(&rec->ArmConstructionElevatedAlignment, entryEnd,
                                     &rec->ArmConstructionEntryElevatedAlignment);
}
