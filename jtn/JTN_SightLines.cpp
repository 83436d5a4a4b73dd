/*
** The sight-line tests of a roundabout and the required sight distance (see jtn/JTN_SightLines.h).
**
** The test geometry is worked on plain point lists: every line of the arm is taken as chords (arcs cut to
** 0.25 m pieces) before it is offset, reversed or cut, so that one set of small helpers serves every
** test and the results are the records' polylines (struct id 834) built at the end.
*/
#include "jtn/JTN_SightLines.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_TableData.h"
#include "clay/CLAY_UNITS.h"
#include "dwg/DWG_DWGENTS.h"
#include "drv/DRV_SlicedPath.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_TOLERANCE.h"
#include "inc/StructIDs.h"
#include "jtn/JTN_ArmKerbs.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_VehiclePath.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kMetre = 1000000.0;  // database units at factor 1
// On the same scale as kMetre: 0.3048 of 1,000,000 units.
constexpr double kFoot = 304800.0;
// Counted in UTF-16 units, because BuildJunctionVisibilityName compares it with the size of a
// u16string.
constexpr int32_t kNameLimit = 250;

// ---- Required sight distance ----

constexpr double kDefaultReactionTime = 2.5;       // s
constexpr double kDefaultDecelerationMetric = 3.4;   // m/s^2
constexpr double kDefaultDecelerationImperial = 11.2;  // ft/s^2

// V is in database units at factor 1 per second, the speed unit of this whole unit: 13,888,889
// gives 50 km/h. The junction's unit factor must not be in V.
double Kmh(double V) { return V * 3.6 / 1000000.0; }
// 1,609,344,000 units make a mile, so 13,411,200 units per second give 30 mph.
double Mph(double V) { return V * 3600.0 / 1609344000.0; }

// t (row 0, column 1) and a (row 1, column 1) as stored, else the defaults.
void EquationParameters(const EquationData *equation, double defaultA, double *t, double *a) {
  *t = kDefaultReactionTime;
  *a = defaultA;
  // Both defaults are set before the table is looked at, so a missing equation, a missing table or
  // one that is too small still leaves usable values.
  const TableData *table = equation ? equation->ParameterTable : nullptr;
  if (!table || table->TableColumns < 2 || table->TableRows < 1) return;
  // The cells lie row after row: with 3 columns, row 1 column 1 is cells[4].
  const double *cells = TableDataCells(table);
  *t = cells[1];
  // A table of one row supplies t only; a keeps its default.
  if (table->TableRows > 1) *a = cells[table->TableColumns + 1];
}

// ---- Texts ----

std::u16string Text(int32_t id) {
  // Filled with zeros, so that a lookup that writes nothing yields an empty string. The size
  // handed over is in bytes, 1024 for these 512 characters.
  char16_t buffer[512] = {};
  GetPNCoreString(uint32_t(id), buffer, int32_t(sizeof buffer), nullptr, nullptr, nullptr, nullptr);
  return buffer;
}

// A null record and a null text both come out as an empty string, so callers need only test
// empty().
std::u16string TextOf(const sChar *s) {
  const char16_t *t = s ? sCharPtr(s) : nullptr;
  return t ? std::u16string(t) : std::u16string();
}

// ---- Junction values ----

JunctionRoundabout *Roundabout(Junction *junction) {
  // The cast is made only after the type check. Null and junctions of another type both give null,
  // which callers must test.
  return junction && junction->Type == JUNCTION_Roundabout ? static_cast<JunctionRoundabout *>(junction) : nullptr;
}

// Lengths held at factor 1 are multiplied by this to reach drawing units. A null junction counts
// as factor 1.
double K(const Junction *junction) { return junction ? JunctionUnitFactor(junction) : 1.0; }
// The sign of the driving side: +1 for right-hand traffic, which goes round anticlockwise, and -1
// for left-hand. Multiplying angles and offsets by it lets one formula serve both conventions.
double S(const Junction *junction) { return junction && junction->HostData.DrivingConvention == kDriveLeftHand ? -1.0 : 1.0; }

// The radius at which lane 1 begins. The lanes are counted outwards from here, so LaneSum is added
// to it.
double InnerEdgeRadius(const JunctionRoundabout *r) {
  return r->CentreIslandDiameter / 2.0 + r->ApronWidth + r->InsideLaneOffset;
}
// Never below 1 nor above the size of the width array, so the result can be used as a lane number
// without a further check.
int32_t Lanes(const JunctionRoundabout *r) { return std::clamp(r->CirculatoryLanes, 1, kJunctionCirculatoryLanes); }
// n counts from 1 and is not checked here; callers clamp it with Lanes first.
double LaneWidth(const JunctionRoundabout *r, int32_t n) { return r->CirculatoryLaneWidths[n - 1]; }
// W(1..n).
double LaneSum(const JunctionRoundabout *r, int32_t n) {
  double sum = 0.0;
  // LaneSum(r, 0) is 0, which callers rely on when they ask for the lanes below lane 1. Numbers
  // beyond the array are not read.
  for (int32_t i = 1; i <= n && i <= kJunctionCirculatoryLanes; ++i) sum += LaneWidth(r, i);
  return sum;
}

// ---- Point lists ----

using Points = std::vector<sPoint>;

// The height is that of c. A negative r gives the point on the opposite side, which the car's grip
// and the lengthened chords make use of.
sPoint At(const sPoint &c, double r, double a) { return sPoint{c.x + r * std::cos(a), c.y + r * std::sin(a), c.z}; }
// Measured in plan: z plays no part, so stations along a list are plan lengths too.
double Dist(const sPoint &a, const sPoint &b) { return std::hypot(b.x - a.x, b.y - a.y); }
double Bearing(const sPoint &a, const sPoint &b) { return std::atan2(b.y - a.y, b.x - a.x); }
// The angle from a to b turning in the sense sgn (+1 anticlockwise), in (0, 2 pi]: a point just behind
// the first in that sense is reached the long way round.
double SweepTo(double a, double b, double sgn) {
  // fmod keeps the sign of its dividend, so the result lies between -2 pi and 2 pi and one added
  // turn is enough. From 0 to pi/2 with sgn -1 gives -pi/2 and so 3 pi/2; equal bearings give a
  // full turn, not 0.
  double d = std::fmod(sgn * (b - a), kTwoPi);
  if (d <= 0.0) d += kTwoPi;
  return d;
}

// The polyline as chords (arcs in pieces of at most chord).
Points Chords(const sPLine &line, double chord) {
  Points out;
  if (!line.GetFirstVertex()) return out;
  // Without arcs the vertices are taken over as they are; chord matters only for lines with
  // bulges.
  if (!line.HasBulges()) {
    for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) out.push_back(v->Point);
    return out;
  }
  sPLine flat;
  // If the arcs cannot be resolved the list stays empty, which callers notice by its having fewer
  // than 2 points.
  if (sPLineRemoveBulges(&line, &flat, chord) == 1)
    for (const sPLineVertex *v = flat.GetFirstVertex(); v; v = v->Next) out.push_back(v->Point);
  // The temporary line's vertices are given back whether the conversion worked or not.
  flat.Drop();
  return out;
}

double Length(const Points &p) {
  double l = 0.0;
  for (size_t i = 1; i < p.size(); ++i) l += Dist(p[i - 1], p[i]);
  return l;
}

// The point at station t (extended along the end segments) and the direction of travel there.
bool PointAt(const Points &p, double t, sPoint *out, double *direction) {
  // A false result leaves out and direction untouched, so callers that ignore it must start with
  // initialised variables.
  if (p.size() < 2) return false;
  double at = 0.0;
  size_t i = 0;
  // For t at or below 0 the first piece is used with a negative fraction, which extends the list
  // backwards.
  if (t > 0.0) {
    for (; i + 1 < p.size(); ++i) {
      const double l = Dist(p[i], p[i + 1]);
      // The last piece is taken even when t lies past its end. With vertices at 0, 10 and 30 and t
      // = 35 the search stops on the second piece, where f = (35 - 10) / 20 = 1.25 puts the point
      // at 35.
      if (at + l >= t || i + 2 == p.size()) break;
      at += l;
    }
  }
  // Skip zero-length pieces so that the direction is defined.
  size_t j = i + 1;
  while (j + 1 < p.size() && Dist(p[i], p[j]) == 0.0) ++j;
  const double l = Dist(p[i], p[j]);
  // From p[i] on the points coincide, so there is neither a direction nor a length to divide by.
  if (l == 0.0) return false;
  const double f = (t - at) / l;
  if (out) *out = sPoint{p[i].x + f * (p[j].x - p[i].x), p[i].y + f * (p[j].y - p[i].y), p[i].z + f * (p[j].z - p[i].z)};
  if (direction) *direction = Bearing(p[i], p[j]);
  return true;
}

// The station of the point of the list nearest to q (and that point). q is taken by value: callers move
// a point onto the list in place (nearest aliasing q), and the search must keep measuring from where the
// point stood.
double StationOf(const Points &p, sPoint q, sPoint *nearest = nullptr, size_t *segment = nullptr) {
  double best = 1e300, station = 0.0, at = 0.0;
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    const sPoint &a = p[i], &b = p[i + 1];
    const double l = Dist(a, b);
    // The foot of the perpendicular from q as a fraction of the piece. A piece of no length is
    // represented by its start, which avoids dividing by zero.
    double f = l > 0.0 ? ((q.x - a.x) * (b.x - a.x) + (q.y - a.y) * (b.y - a.y)) / (l * l) : 0.0;
    // Held to the piece itself, so the station found lies between 0 and the list's length. PointAt
    // extends past the ends; this does not.
    f = std::clamp(f, 0.0, 1.0);
    const sPoint n{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
    const double d = Dist(n, q);
    // The strict comparison keeps the earlier of two equally near places.
    if (d < best) {
      best = d;
      station = at + f * l;
      if (nearest) *nearest = n;
      if (segment) *segment = i;
    }
    at += l;
  }
  // The loop does not run for a single point, so it is reported here, with station 0. An empty
  // list leaves nearest as the caller set it.
  if (p.size() == 1 && nearest) *nearest = p[0];
  return station;
}

// Every vertex moved to the RIGHT of travel by offset(station) along its mitre.
Points OffsetRight(const Points &p, const std::vector<double> &offsets) {
  // Needs one offset for each point. A negative offset moves the vertex to the left of travel.
  Points out;
  const size_t n = p.size();
  for (size_t i = 0; i < n; ++i) {
    // The end points have one neighbour only, so they are moved square to their single piece.
    const size_t a = i > 0 ? i - 1 : i, b = i + 1 < n ? i + 1 : i;
    double tin = i > 0 ? Bearing(p[a], p[i]) : Bearing(p[i], p[b]);
    double tout = i + 1 < n ? Bearing(p[i], p[b]) : tin;
    // A piece of no length has no direction. The vertex then borrows the direction of its other
    // side, which keeps a repeated point from producing a false mitre.
    if (i > 0 && Dist(p[a], p[i]) == 0.0) tin = tout;
    if (i + 1 < n && Dist(p[i], p[b]) == 0.0) tout = tin;
    // remainder brings the turn into -pi to pi, so the half-way direction is taken across the
    // smaller angle even where the bearings jump at pi.
    const double half = std::remainder(tout - tin, kTwoPi) / 2.0;
    const double mid = tin + half;
    const double c = std::cos(half);
    // Dividing by the cosine keeps the pieces on both sides at the full offset: at a right-angled
    // corner an offset of 1 moves the vertex by 1.414. Where the line doubles back the cosine
    // nears 0 and the plain offset is used, so the vertex does not run off to infinity.
    const double d = std::fabs(c) > 1e-9 ? offsets[i] / c : offsets[i];
    // For travel along +x (mid = 0) a positive d lowers y, which is the right-hand side.
    out.push_back(sPoint{p[i].x + d * std::sin(mid), p[i].y - d * std::cos(mid), p[i].z});
  }
  return out;
}

// Offsets by stations: the control values (station, offset) interpolated linearly by station.
Points OffsetRightVariable(const Points &p, const std::vector<std::pair<double, double>> &controls) {
  // The controls must not be empty and must be in rising station order. Only the existing vertices
  // are moved: none is added at a control station, so a change of offset shows from one vertex to
  // the next.
  std::vector<double> offsets;
  double at = 0.0;
  for (size_t i = 0; i < p.size(); ++i) {
    if (i > 0) at += Dist(p[i - 1], p[i]);
    // Holds for vertices before the first control.
    double o = controls.front().second;
    if (at >= controls.back().first)
      o = controls.back().second;
    else
      for (size_t c = 0; c + 1 < controls.size(); ++c)
        if (at >= controls[c].first && at <= controls[c + 1].first) {
          // Two controls may share a station to make a step. The first interval that contains the
          // vertex wins, so a vertex exactly on the step still takes the offset that ends there
          // and the next one the new offset.
          const double span = controls[c + 1].first - controls[c].first;
          const double f = span > 0.0 ? (at - controls[c].first) / span : 1.0;
          // With controls (0, 2), (10, 2) and (20, 4) a vertex at 15 has f = 0.5 and is moved by
          // 3.
          o = controls[c].second + f * (controls[c + 1].second - controls[c].second);
          break;
        }
    offsets.push_back(o);
  }
  return OffsetRight(p, offsets);
}

void ExtendEnd(Points *p, double length) {
  if (p->size() < 2 || length <= 0.0) return;
  const sPoint &a = (*p)[p->size() - 2], &b = p->back();
  // Two coincident last points give no direction to extend in, so the list stays as it is.
  if (Dist(a, b) == 0.0) return;
  // The new point is computed before the vector grows, so a and b, which refer into it, are not
  // read after a reallocation.
  p->push_back(At(b, length, Bearing(a, b)));
}

// Crossings of the segment a-b with the circle: parameters along it (0..1) in order.
std::vector<double> SegmentCircle(const sPoint &a, const sPoint &b, const sPoint &c, double r) {
  const double dx = b.x - a.x, dy = b.y - a.y, fx = a.x - c.x, fy = a.y - c.y;
  // The circle's equation with the segment put in, A t^2 + B t + C = 0. For a segment from (-2, 0)
  // to (2, 0) and a unit circle about the origin A = 16, B = -16, C = 3, and the roots are 0.25
  // and 0.75.
  const double A = dx * dx + dy * dy, B = 2.0 * (fx * dx + fy * dy), C = fx * fx + fy * fy - r * r;
  std::vector<double> out;
  // Two equal points give no quadratic to solve and count as no crossing.
  if (A == 0.0) return out;
  const double disc = B * B - 4.0 * A * C;
  // The line through the segment passes the circle by.
  if (disc < 0.0) return out;
  const double q = std::sqrt(disc);
  // A is positive, so the root with -q comes first and the results are ordered from a to b. Roots
  // beyond the segment are dropped, and a line that just touches gives one result, not two.
  for (double t : {(-B - q) / (2.0 * A), (-B + q) / (2.0 * A)})
    if (t >= 0.0 && t <= 1.0 && (out.empty() || t != out.back())) out.push_back(t);
  return out;
}
// t is not limited to 0..1; LineCircle uses values far outside it to lengthen a line.
sPoint Lerp(const sPoint &a, const sPoint &b, double t) {
  return sPoint{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

// The crossings of the list with the circle in path order: (station, point).
std::vector<std::pair<double, sPoint>> PathCircle(const Points &p, const sPoint &c, double r) {
  std::vector<std::pair<double, sPoint>> out;
  double at = 0.0;
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    const double l = Dist(p[i], p[i + 1]);
    // A crossing exactly on a shared vertex can be listed twice, as the end of one piece and the
    // start of the next. Callers here take the first entry that suits them.
    for (double t : SegmentCircle(p[i], p[i + 1], c, r)) out.push_back({at + t * l, Lerp(p[i], p[i + 1], t)});
    at += l;
  }
  return out;
}

// The crossing of segments a-b and c-d: parameter along a-b, false when none.
bool SegmentSegment(const sPoint &a, const sPoint &b, const sPoint &c, const sPoint &d, double *t) {
  const double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
  // The cross product of the two directions. It is 0 for parallel segments, and segments that lie
  // on top of each other therefore count as not crossing.
  const double den = rx * sy - ry * sx;
  if (den == 0.0) return false;
  // u runs along c-d and v along a-b; only v is handed back.
  const double u = ((c.x - a.x) * ry - (c.y - a.y) * rx) / den;
  const double v = ((c.x - a.x) * sy - (c.y - a.y) * sx) / den;
  // The ends belong to the segments, so a path that just reaches the other line crosses it.
  if (v < 0.0 || v > 1.0 || u < 0.0 || u > 1.0) return false;
  *t = v;
  return true;
}

// The first crossing (in the path's order) of the path with the other list: its station and point.
bool FirstCrossing(const Points &path, const Points &other, double *station, sPoint *point) {
  double at = 0.0;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    const double l = Dist(path[i], path[i + 1]);
    // Any value above 1 stands for none, since a parameter on the piece cannot exceed 1.
    double best = 2.0;
    // The whole of the other list is searched for each piece, because its first hit in its own
    // order need not be the first along the path.
    for (size_t j = 0; j + 1 < other.size(); ++j) {
      double t = 0.0;
      if (SegmentSegment(path[i], path[i + 1], other[j], other[j + 1], &t) && t < best) best = t;
    }
    if (best <= 1.0) {
      // Either output may be null, and neither is written when there is no crossing.
      if (station) *station = at + best * l;
      if (point) *point = Lerp(path[i], path[i + 1], best);
      return true;
    }
    at += l;
  }
  return false;
}

// The stretch of the list between two stations (in either order), in the list's order from a to b.
Points Stretch(const Points &p, double a, double b) {
  Points out;
  const bool forward = a <= b;
  // The work is done in rising order and turned round at the end if the caller asked for it the
  // other way: with vertices at 0, 10 and 20, Stretch(p, 15, 5) gives the points at 15, 10 and 5.
  const double lo = std::min(a, b), hi = std::max(a, b);
  sPoint q;
  // The ends come from PointAt, so a station outside the list yields a point on its extension.
  if (PointAt(p, lo, &q, nullptr)) out.push_back(q);
  double at = 0.0;
  for (size_t i = 0; i < p.size(); ++i) {
    if (i > 0) at += Dist(p[i - 1], p[i]);
    // Strictly between, so that a vertex at one of the ends is not entered twice.
    if (at > lo && at < hi) out.push_back(p[i]);
  }
  if (PointAt(p, hi, &q, nullptr)) out.push_back(q);
  if (!forward) std::reverse(out.begin(), out.end());
  return out;
}

// Appends the arc about c from radius r0 at bearing a0 turning sweep (signed) to radius r1, in steps of
// at most tolerance (the first point included).
void AppendArc(Points *out, const sPoint &c, double r0, double a0, double r1, double sweep, double tolerance) {
  const double mean = (r0 + r1) / 2.0;
  // The arc's length at the mean radius over the step: half a turn at 20 m in steps of 0.3 m is
  // 62.8 / 0.3, so 210 pieces. A tolerance of 0 would divide by zero and takes the minimum
  // instead.
  int32_t n = tolerance > 0.0 ? int32_t(std::ceil(std::fabs(sweep) * mean / tolerance)) : 2;
  // At least two pieces keep a short arc from collapsing to its chord, and the upper limit bounds
  // the size of the area's outline.
  n = std::clamp(n, 2, 20000);
  for (int32_t i = 0; i <= n; ++i) {
    const double f = double(i) / n;
    // Radius and bearing change evenly together, so unequal radii give a spiral. Both ends are
    // included: n pieces append n + 1 points.
    out->push_back(At(c, r0 + f * (r1 - r0), a0 + f * sweep));
  }
}

// ---- Records ----

void ClearVisibilityPolylineList(LinkedList *list) {
  // Takes the head again and again until none is left. Each record is unlinked before it is
  // released, since the links are part of the record.
  while (auto *record = static_cast<DwgEntityPLine *>(list->Head)) {
    RemoveFromList(record);
    // The vertices are dropped while the record that leads to them still exists.
    DropsPLineVertexList(&record->PLine);
    RELEASE_RECORD(record);
  }
  InitalizeLList(list);
}

// All or nothing: the record joins the list only once it holds all the points. From then on the
// list owns it and ClearVisibilityPolylineList releases it.
bool AddPolyline(LinkedList *list, const Points &points, bool closed) {
  auto *record = static_cast<DwgEntityPLine *>(ALLOCATE_RECORD(STRUCTID_DwgEntityPLine, int32_t(sizeof(DwgEntityPLine))));
  if (!record) return false;
  for (const sPoint &p : points)
    if (!record->PLine.Add(&p, 0.0, 0, 0, nullptr)) {
      // The record is in no list yet, so a failed vertex means it has to be released here or
      // nobody could reach it.
      DropsPLineVertexList(&record->PLine);
      RELEASE_RECORD(record);
      return false;
    }
  record->PLine.Closed = closed ? 1 : 0;
  AddToLList(record, list);
  return true;
}
bool AddSightLine(MelbrinVisibility *record, const Points &points) {
  return AddPolyline(&record->SplayLineList, points, false);
}
// Fewer than 3 points enclose nothing and are dropped without a failure, as is any area when the
// standard asks for none. The sight lines are not affected by that flag.
void AddArea(MelbrinVisibility *record, const DesignStandard_Visibility *standard, const Points &points) {
  if (!(standard->Flags & kVisibilityStandardNoArea) && points.size() >= 3)
    AddPolyline(&record->VisibilityAreaList, points, true);
}

// Returns false so that a test can record its reason and leave in one statement.
bool Fail(MelbrinVisibility *record, int32_t code) {
  record->FailureCode = code;
  return false;
}

void SetLocation(VisibilityLocation *location, const DesignStandard_VisibilityLocation &wanted, const sPoint &point,
                 double direction, int32_t symbol) {
  location->Symbol = symbol;
  location->Point = point;
  location->Active = 1;
  location->Direction = direction;
  location->Height = wanted.FixedHeightMin;
  // Each limit is turned into a double first, so the subtraction is not done in the fields' own
  // type.
  location->Range = double(wanted.FixedHeightMax) - double(wanted.FixedHeightMin);
}

// Steps 5, 7, 8 and 9 of the common frame once the geometry is made.
bool FinishTest(MelbrinVisibility *record, const DesignStandard_Visibility *standard, Junction *junction,
                JunctionArm *arm, uint32_t flags, const sPoint &S, double subjectDirection, const sPoint &O,
                double objectDirection, int32_t objectSymbol, double V, double D) {
  record->Flags |= flags;
  // The label at the end places the subject's grip from record->Subject, so the locations must be
  // set before it.
  SetLocation(&record->Subject, standard->Subject, S, subjectDirection, standard->Subject.Symbol);
  SetLocation(&record->Object, standard->Object, O, objectDirection, objectSymbol);
  // The bits of this mask are cleared and then taken from the standard, so a bit that the standard
  // has lost does not linger on the record.
  record->Flags = (record->Flags & ~kVisibilityFromStandard) | (uint32_t(standard->Flags) & kVisibilityFromStandard);
  // The circulatory records have no arm: the junction's own switch decides for them (they are the
  // only records with a movable grip, and the drawing shows a record only with this bit).
  const bool grips = (junction->Flags2 & 0x2) && (!arm || (arm->Flags2 & 0x4));
  // Set or cleared on each run, so a record that failed earlier gets its bit back once the test
  // succeeds.
  record->Flags = grips ? record->Flags | kVisibilityGripsOffered : record->Flags & ~kVisibilityGripsOffered;
  // Called last: it reads the flags as well as the subject's place and symbol. V is at factor 1,
  // while D is in drawing units.
  SetJunctionVisibilityLabel(record, junction, V, D);
  return true;
}

// The standard a test reads: the record's private copy when it has one.
const DesignStandard_Visibility *Effective(const MelbrinVisibility *record, const DesignStandard_Visibility *standard) {
  return record->OwnedStandard ? record->OwnedStandard : standard;
}

// ---- Test paths along an arm ----

struct ArmPath {
  Points path;  // running outwards from the junction
  // Stays false until a path of at least 2 points is in place; path must not be used before it is
  // checked.
  bool ok = false;
};

// The 0.25 m chord in drawing units, so arcs are cut equally fine in each drawing.
double Chord(const Junction *junction) { return 250000.0 * K(junction); }

// The entry's divider the given number of lanes (1 .. lanes - 1) in from its offside edge, the lanes of
// the tests counting from the offside. Dividers of a side measured from the offside (asked for, or beside
// an additional lane) are numbered from it, the others from the nearside.
const sPLine &EntryDividerFromOffside(const JunctionArm *arm, int32_t lanes, int32_t fromOffside) {
  // Additional lanes switch the numbering even when the arm's own flag does not ask for it.
  const bool offside = (arm->Flags & kArmEntryLanesFromOffside) || arm->EntryIntersect.AdditionalLanes > 0;
  // With 3 lanes there are 2 dividers. The first from the offside is index 0 when counted from
  // there, but 3 - 1 - 1 = 1 when counted from the nearside.
  const int32_t k = offside ? fromOffside - 1 : lanes - 1 - fromOffside;
  // The clamp keeps the index inside the array even for a lane count or divider number out of
  // range.
  return arm->CalculatedEntry.Lane[std::clamp(k, 0, kJunctionArmLanes - 1)].LaneMarkingLine;
}

// The path of the location along the arm's entry (Part of FindSightTestLocation), reversed to run
// outwards. ok false for a lateral method without a path.
ArmPath BuildTestPath(Junction *junction, JunctionArm *arm, const DesignStandard_VisibilityLocation *wanted, int32_t m) {
  // One branch per lateral method: each takes a line of the entry as chords, shifts it sideways
  // with widths that change at PointH1, and leaves it in path. The common end falls back to the
  // inner line, lengthens where asked and reverses.
  ArmPath result;
  const double k = K(junction), s = S(junction), chord = Chord(junction);
  // The standard holds its offsets at factor 1, whereas the arm's widths below are used as they
  // stand.
  const double o = wanted->LateralOffset * k;
  const JunctionArmCalculatedSide &side = arm->CalculatedEntry;
  const JunctionArmIntersect &ix = arm->EntryIntersect;
  // At least 1, because clamp on the next line needs an upper limit that is not below the lower
  // one.
  const int32_t lanes = std::max(1, arm->EffectiveTotalEntryLanes(false));
  int32_t n = std::clamp(wanted->LaneNumber, 1, lanes);
  // Position 20 means the last lane and 21 the first, whatever lane number the standard holds.
  if (wanted->PositionMethod == 20) n = lanes;
  if (wanted->PositionMethod == 21) n = 1;
  // A single lane has no divider to measure from: method 1 becomes the lane's middle and method 2
  // an offset from the outer line.
  if (lanes < 2 && m == 1) m = 0;
  if (lanes < 2 && m == 2) m = 3;
  const double approachWidth = arm->EffectiveTotalApproachLanes() * arm->RoadApproachLaneWidth;
  const double curbOffset = junction->CurbOffset;
  const bool position = wanted->PositionMethod >= 20 && wanted->PositionMethod <= 22;
  const bool lastLane = n == lanes;
  bool lengthen = false;
  Points path;

  // The station up to which the approach width applies. Beyond it the offset tapers to the width
  // at the entry.
  auto h1Station = [&](const Points &line) { return StationOf(line, ix.PointH1); };
  // Methods without a path, which includes 1 on an arm with several lanes. FindSightTestLocation
  // then returns 0 without setting a point.
  if (m == 1 || (m >= 5 && m <= 19) || m > 21 || m < 0) return result;
  // The middle of the lane at the outer edge. With a 3.5 m approach lane and a 4 m entry lane the
  // path lies 1.75 m inside the outer line up to PointH1 and widens to 2 m at the end.
  if (m == 0 && position && lastLane) {
    Points line = Chords(side.OuterDefinitionLine, chord);
    if (line.size() >= 2) {
      const double h = h1Station(line), end = Length(line);
      // The source lines run towards the junction. The outer line is on the driver's right in
      // right-hand traffic, so -s moves the path left into the lane and mirrors it for left-hand
      // traffic.
      path = OffsetRightVariable(line, {{0.0, -s * arm->RoadApproachLaneWidth / 2.0},
                                        {h, -s * arm->RoadApproachLaneWidth / 2.0},
                                        {end, -s * arm->EntryLaneWidth / 2.0}});
    }
  } else if (m == 0 && position) {
    // The middle of an inner lane, measured from the divider on the lane's nearside.
    Points line = Chords(EntryDividerFromOffside(arm, lanes, n), chord);
    if (line.size() >= 2) {
      // The lane's other edge starts at the next divider towards the offside, or at the island
      // point for lane 1, which has no such divider.
      const sPLineVertex *before = n > 1 ? EntryDividerFromOffside(arm, lanes, n - 1).GetFirstVertex() : nullptr;
      const sPoint previous = before ? before->Point : ix.IslandIntersect;
      const double h = h1Station(line), end = Length(line);
      // Half the lane: from the line across to the start of the lane's other line.
      sPoint across{};
      // Only the nearest point is wanted; the station is not used. The distance from it back to
      // previous is the lane's width at the entry.
      StationOf(line, previous, &across);
      const double half = Dist(across, previous) / 2.0;
      path = OffsetRightVariable(line, {{0.0, -s * arm->RoadApproachLaneWidth / 2.0},
                                        {h, -s * arm->RoadApproachLaneWidth / 2.0}, {end, -s * half}});
      // Paths that do not come from the outer line are carried further in by ExtendEnd, because
      // FindSightTestLocation counts from where the path crosses the yield line or the crossing.
      lengthen = true;
    }
  } else if (m == 0 && wanted->PositionMethod == 23) {
    Points line = Chords(side.ExtendedInnerLine, chord);
    if (line.size() >= 2) {
      const double h = h1Station(line), end = Length(line);
      // From the inner line the path has to move towards the nearside, hence +s. Half the approach
      // width gives way to half the distance from the island point to PointB at the entry.
      path = OffsetRightVariable(line, {{0.0, s * approachWidth / 2.0},
                                        {h, s * approachWidth / 2.0},
                                        {end, s * Dist(ix.IslandIntersect, ix.PointB) / 2.0}});
      lengthen = true;
    }
  } else if (m == 2) {
    const sPLine &source = lastLane ? side.OuterDefinitionLine : EntryDividerFromOffside(arm, lanes, n);
    Points line = Chords(source, chord);
    if (line.size() >= 2) {
      const double h = h1Station(line), end = Length(line);
      // The offset is capped at one lane's width so that it does not leave the lane. Only the
      // outer line has the kerb offset to add.
      const double start = lastLane ? std::min(o + curbOffset, arm->RoadApproachLaneWidth)
                                    : std::min(o, arm->RoadApproachLaneWidth);
      // Begins at the wanted offset, passes through the lane's middle at PointH1 and ends at the
      // wanted offset again, capped there by the entry lane's width.
      path = OffsetRightVariable(line, {{0.0, -s * start},
                                        {h, -s * arm->RoadApproachLaneWidth / 2.0},
                                        {end, -s * std::min(o, arm->EntryLaneWidth)}});
      lengthen = !lastLane;
    }
  } else if (m == 3 || m == 20) {
    Points line = Chords(side.OuterDefinitionLine, chord);
    // A constant offset from the kerb side, so each vertex gets the same value and PointH1 plays
    // no part.
    if (line.size() >= 2) path = OffsetRight(line, std::vector<double>(line.size(), -s * (o + curbOffset)));
  } else if (m == 4 || m == 21) {
    Points line = Chords(side.ExtendedInnerLine, chord);
    if (line.size() >= 2) {
      const double h = h1Station(line), end = Length(line);
      // Two controls share station h to make a step: up to PointH1 the offset is capped at the
      // approach width, beyond it the full offset applies.
      path = OffsetRightVariable(line, {{0.0, s * std::min(o, approachWidth)}, {h, s * std::min(o, approachWidth)},
                                        {h, s * o}, {end, s * o}});
    }
  }
  // Reached when the chosen line has fewer than 2 points, or when method 0 comes with a position
  // outside 20 to 23. The unshifted inner line then stands in.
  if (path.size() < 2) {
    path = Chords(side.InnerDefinitionLine, chord);
    lengthen = true;
  }
  if (path.size() < 2) return result;
  // Five times the wider of the two lanes: 3.5 m lanes add 17.5 m. It must come before the
  // reversal, while the end of the list is still the one at the junction.
  if (lengthen) ExtendEnd(&path, 5.0 * std::max(arm->RoadApproachLaneWidth, arm->RoadExitLaneWidth));
  // From here on stations grow outwards, so a distance back from the yield line is added to a
  // station, not taken from it.
  std::reverse(path.begin(), path.end());
  result.path = std::move(path);
  result.ok = true;
  return result;
}

// The direction of the path 3 m x scale before the station (scale negative on outward paths: behind
// the driver who faces inwards).
double DirectionBehind(const Points &path, double scale, double station) {
  double direction = 0.0;
  // Stations outside the path are taken on its extension. If no direction can be had the result
  // stays 0.
  PointAt(path, station - 3.0 * kMetre * scale, nullptr, &direction);
  return direction;
}

}  // namespace

// ---- Required sight distance ----------------------------------------------------------------------------

int32_t CalcStoppingSightDistanceMetric(const EquationData *equation, Junction *, JunctionArm *, double V,
                                        double *distance) {
  // A missing equation is allowed here: the built-in time and deceleration then apply.
  double t = 0.0, a = 0.0;
  EquationParameters(equation, kDefaultDecelerationMetric, &t, &a);
  const double v = Kmh(V);
  // The reaction distance plus the braking distance. At 50 km/h with the defaults this is 34.75 +
  // 28.68 = 63.4 m, returned as about 63,400,000 units at factor 1. A stored deceleration of 0
  // makes it non-finite, which CalcStandardDistance turns away.
  if (distance) *distance = (0.278 * v * t + 0.039 * v * v / a) * kMetre;
  return 1;
}

int32_t CalcStoppingSightDistanceImperial(const EquationData *equation, Junction *, JunctionArm *, double V,
                                          double *distance) {
  double t = 0.0, a = 0.0;
  EquationParameters(equation, kDefaultDecelerationImperial, &t, &a);
  const double v = Mph(V);
  // At 30 mph with the defaults this is 110.1 + 87.3 = 197.4 ft, and kFoot puts it on the same
  // scale as the metric result.
  if (distance) *distance = (1.468 * v * t + 1.087 * v * v / a) * kFoot;
  return 1;
}

// The result is at factor 1; CalcSightTestDistance applies the drawing's unit factor. Whenever -1
// is returned *distance is untouched, so the caller's earlier value stays good.
int32_t CalcStandardDistance(const EquationData *equation, Junction *junction, JunctionArm *arm, double V,
                             double *distance) {
  // Unlike the two formulas this needs an equation, whose ControlID picks the formula.
  if (!equation || !distance) return -1;
  double t = 0.0, a = 0.0, result = 0.0;
  switch (equation->ControlID) {
    case 1:
      result = V;
      break;
    case 2:
      result = 1.0 / V;
      break;
    case 10:
      CalcStoppingSightDistanceMetric(equation, junction, arm, V, &result);
      break;
    case 11:
      CalcStoppingSightDistanceImperial(equation, junction, arm, V, &result);
      break;
    case 14:
      // Only the time is used, so the default handed over for the deceleration does not matter.
      EquationParameters(equation, 0.0, &t, &a);
      // The reaction part alone: 50 km/h and 2.5 s give 34.75 m.
      result = t * 0.278 * Kmh(V) * kMetre;
      break;
    case 15:
      EquationParameters(equation, 0.0, &t, &a);
      result = t * 1.468 * Mph(V) * kFoot;
      break;
    default:
      return -1;
  }
  // 1/V at V = 0 is infinite: the caller would take it for a distance; it keeps its fixed one instead.
  if (!std::isfinite(result)) return -1;
  *distance = result;
  return 1;
}

// ---- The sight-test table -----------------------------------------------------------------------------

namespace {

// clang-format off
constexpr SightTestRow kSightTests[] = {
    {1, ApproachStoppingSightDistanceTest, 11248, u"Approach Stopping Sight Distance"},
    {4, ForwardCirculatoryVisibilityTest, 11249, u"Forward Circulatory Visibility on Approach"},
    {5, BackwardCirculatoryVisibilityTest, 11418, u"Backward Circulatory Visibility on Approach"},
    {2, CirculatoryVisibilityTest, 11419, u"Circulatory Visibility on Roundabout"},
    {3, UnavailableSightTest, 0, nullptr},
    {6, NextExitCrossingVisibilityTest, 11420, u"Next Exit Crossing Visibility on Approach"},
    {10, ApproachCrossingVisibilityTest, 10161, u"Approach Crossing Visibility"},
    {7, UnavailableSightTest, 10160, u"Forward Fastest Line Visibility"},
    {17, UnavailableSightTest, 10171, u"Minimum Backward Fastest Line Visibility"},
    {8, BackwardFastestLineVisibilityTest, 10163, u"Backward Fastest Line Visibility"},
    {18, MinimumBackwardFastestLineVisibilityTest, 10172, u"Minimum Backward Fastest Line Visibility"},
    {9, UnavailableSightTest, 11421, u"Intersection Sight Distance"},
    {11, UnavailableSightTest, 10164, u"Forward Intersection Visibility"},
    {12, UnavailableSightTest, 10165, u"Previous Entry Visibility"},
    {13, UnavailableSightTest, 10187, u"Forward Intersection Visibility At Entry"},
    {14, PreviousEntryVisibilityTest, 10162, u"Previous Entry Visibility on Approach"},
    {15, PreviousEntryLineOfSightTest, 10177, u"Previous Entry Line Of Sight"},
    {999, AdhocVisibilityTest, 0, u"Adhoc Visibility"},
    {-1, nullptr, 0, nullptr},
};
// clang-format on

}  // namespace

// The table has no count. Walk it until a row with a negative Type.
const SightTestRow *GetSightTestTable() { return kSightTests; }

const SightTestRow *FindSightTest(int32_t type) {
  // The closing row stops the loop before it is compared, so asking for -1 gives null and not a
  // row without a function.
  for (const SightTestRow *row = kSightTests; row->Type >= 0; ++row)
    if (row->Type == type) return row;
  return nullptr;
}

// The text resource comes first, then the row's fixed text, then the general text 10481. That last
// one serves unknown types and also type 3, whose row has neither.
std::u16string GetSightTestName(int32_t type) {
  const SightTestRow *row = FindSightTest(type);
  if (row && row->TextID) return Text(row->TextID);
  if (row && row->FixedText && row->FixedText[0]) return row->FixedText;
  return Text(10481);
}

// Stands in the table for tests that cannot be run, so a record still exists for them and carries
// a reason instead of being missing.
bool UnavailableSightTest(MelbrinVisibility *record, DesignStandard_Visibility *, Junction *, JunctionArm *, uint32_t) {
  if (!record) return false;
  return Fail(record, SIGHTFAIL_Unavailable);
}

// ---- Records ------------------------------------------------------------------------------------------

std::u16string BuildJunctionVisibilityName(const Junction *junction, const JunctionArm *arm,
                                           const DesignStandard_Visibility *standard) {
  std::u16string name;
  // The parts come in the order junction, arm, standard. A null owner or an empty text is skipped
  // together with its separator, so no dash stands at either end or twice in a row.
  for (const sChar *part : {junction ? junction->HostData.Title : nullptr, arm ? arm->Name : nullptr,
                            standard ? standard->Name : nullptr}) {
    const std::u16string text = TextOf(part);
    if (text.empty()) continue;
    if (!name.empty()) name += u" - ";
    name += text;
  }
  if (name.size() > size_t(kNameLimit)) {
    // If unit 249 is the first half of a pair, the cut moves to 249 and the whole character goes.
    size_t cut = size_t(kNameLimit);
    // Never half a surrogate pair.
    if (name[cut - 1] >= 0xD800 && name[cut - 1] <= 0xDBFF) --cut;
    name.resize(cut);
  }
  return name;
}

namespace {

void InitialiseJunctionVisibility(MelbrinVisibility *record, DesignStandard_Visibility *standard, Junction *junction,
                                  JunctionArm *arm, uint32_t flags) {
  // Sets both the pointers and the numbers behind them. ValidateJunctionVisibility uses ArmIndex
  // and StandardID to find the arm and the standard again when the pointers are null.
  record->Type = standard->Type;
  record->Flags |= flags;
  record->JunctionPtr = junction;
  record->Arm = arm;
  // -1 marks a record of the whole junction; lookups by index are made only for values above 0.
  record->ArmIndex = arm ? arm->ArmIndex : -1;
  record->Standard = standard;
  record->StandardID = standard->ID;
  // One millimetre in drawing units, since a metre is 1,000,000 at factor 1.
  record->UnitFactor = junction ? 1000.0 * K(junction) : 1.0;
  DropsChar(&record->Name);
  CopyTosChar(SCHAR_TAG, &record->Name, BuildJunctionVisibilityName(junction, arm, standard).c_str());
}

}  // namespace

// At most one record is used per junction, arm and standard. With create false a null result means
// there is none; with create true it means that one could not be made.
MelbrinVisibility *FindOrCreateJunctionVisibility(Junction *junction, JunctionArm *arm,
                                                  DesignStandard_Visibility *standard, bool create, bool clear) {
  if (!junction || !standard) return nullptr;
  for (auto *record = static_cast<MelbrinVisibility *>(junction->HostData.Visibility.Head); record;
       record = NextRecord(record)) {
    // The list can hold records of other kinds, which must not be read as junction visibility.
    if (RecordHeader(record)->StructID != STRUCTID_JunctionVisibility) continue;
    // The match is by pointer, so ValidateJunctionVisibility has to have restored the pointers
    // first; otherwise a second record would be made for the same test. A null arm matches only
    // the junction's own records.
    if (record->JunctionPtr != junction || record->Standard != standard || record->Arm != arm) continue;
    // Only the drawn polylines go. The record's flags and its private copy of the standard survive
    // a recalculation.
    if (clear) {
      ClearVisibilityPolylineList(&record->SplayLineList);
      ClearVisibilityPolylineList(&record->VisibilityAreaList);
    }
    return record;
  }
  if (!create) return nullptr;
  void *made = nullptr;
  if (NewVisibility(&made, STRUCTID_JunctionVisibility, nullptr, __FILE__, __LINE__) != 1 || !made) return nullptr;
  auto *record = static_cast<MelbrinVisibility *>(made);
  InitialiseJunctionVisibility(record, standard, junction, arm, 0);
  // From here on the junction's list holds the record, and DropArmVisibility removes it with its
  // arm.
  AddToLList(record, &junction->HostData.Visibility);
  return record;
}

// Repairs pointers that are null from the stored numbers; pointers that are set are left alone,
// apart from JunctionPtr, which is always rewritten. Running it again does no harm.
int32_t ValidateJunctionVisibility(Junction *junction) {
  if (!junction) return -1;
  for (auto *record = static_cast<MelbrinVisibility *>(junction->HostData.Visibility.Head); record;
       record = NextRecord(record)) {
    if (!IsVisibilityRecord(record)) continue;
    record->JunctionPtr = junction;
    // Written as a negation so that a NaN is replaced as well as 0 and negative values.
    if (!(record->UnitFactor > 0.0)) record->UnitFactor = MelbrinCadEntity::_1mm(junction);
    if (!record->Arm && record->ArmIndex > 0) record->Arm = FindJunctionArmByIndex(junction, record->ArmIndex, false);
    // If the junction's standard no longer lists the ID the pointer may stay null, so users of
    // Standard have to test it.
    if (!record->Standard && junction->Standard)
      FindVisibilityStandard(record->StandardID, STRUCTID_DesignStandard_JunctionVisibility,
                             &junction->Standard->VisibilityList, &record->Standard);
  }
  return 1;
}

int32_t DropArmVisibility(Junction *junction, JunctionArm *arm) {
  if (!junction || !arm) return -1;
  auto *record = static_cast<MelbrinVisibility *>(junction->HostData.Visibility.Head);
  while (record) {
    // Taken before the record is released, because its link goes with it.
    auto *next = NextRecord(record);
    // The number is compared only when the pointer is missing, so a record whose arm has not been
    // looked up yet is still found.
    const bool owned = IsVisibilityRecord(record) &&
                       (record->Arm == arm || (!record->Arm && arm->ArmIndex > 0 && record->ArmIndex == arm->ArmIndex));
    if (owned) {
      // Unlink first, then release what the record holds, then the record itself.
      RemoveFromList(record);
      ReleaseVisibility(record);
      RELEASE_RECORD(record);
    }
    record = next;
  }
  return 1;
}

// ---- Speed, distance and locations -------------------------------------------------------------------

namespace {

// Null when the junction has no standard or the table is not in it; callers then stay with the
// fixed distance.
TableData *FindTable(const Junction *junction, int32_t tableID) {
  if (!junction || !junction->Standard) return nullptr;
  for (auto *t = static_cast<TableData *>(junction->Standard->TableDataList.Head); t; t = NextRecord(t))
    if (int32_t(t->TableID) == tableID) return t;
  return nullptr;
}

const EquationData *FindEquation(const Junction *junction, int32_t equationID) {
  if (!junction || !junction->Standard) return nullptr;
  for (auto *e = static_cast<const EquationData *>(junction->Standard->EquationDataList.Head); e; e = NextRecord(e))
    if (int32_t(e->EquationID) == equationID) return e;
  return nullptr;
}

// The speed of a fastest-path radius in engine units per second, from the radius itself: the slot's
// speed is in the display unit the drawing had when it was calculated, which need not be its unit now.
double RadiusSpeed(const Junction *junction, const JunctionArm *arm, int32_t i) {
  const JunctionPathRadius &r = arm->HUDValues.PathRadius[i];
  // A slot that is not active counts as no speed, so the caller sees 0 and applies its own rule.
  if (!r.Active) return 0.0;
  // Without a usable radius the stored speed is all there is, and it is converted with the
  // junction's present speed unit.
  if (!(r.Radius > 0.0)) return r.Speed * JunctionSpeedUnitFactor(junction);
  // Dividing by the unit factor and by kMetre gives the radius in metres, whatever the drawing's
  // unit.
  return CalcSpeedFromRadius(r.Radius / JunctionUnitFactor(junction) / kMetre, 0.0);
}

}  // namespace

// The result is in units at factor 1 per second and 0 when no speed can be had, which most tests
// report as SIGHTFAIL_Speed. A negative method means the one in the standard.
double CalcSightTestSpeed(Junction *junction, JunctionArm *arm, const DesignStandard_Visibility *standard,
                          int32_t method) {
  if (!standard) return 0.0;
  const int32_t m = method >= 0 ? method : standard->SpeedMethod;
  double V = 0.0;
  switch (m) {
    case 0:
      V = standard->FixedSpeed;
      break;
    case 1:
      // The limits are multiplied by kMetre, so they are read as metres per second.
      V = arm ? arm->ApproachSpeedLimit * kMetre : 0.0;
      break;
    case 2:
      V = arm ? arm->EntrySpeedLimit * kMetre : 0.0;
      break;
    case 3:
    case 4:
    case 6:
    case 7:
    case 8: {
      // Methods 3 and 4 take radius slots 0 and 1, and 6, 7 and 8 take slots 2, 3 and 4. Method 5
      // lies between them and is the mean handled below.
      const int32_t index = m == 3 ? 0 : m == 4 ? 1 : m - 4;
      V = arm ? RadiusSpeed(junction, arm, index) : 0.0;
      break;
    }
    case 5:
      if (arm) {
        const double r1 = RadiusSpeed(junction, arm, 0), r2 = RadiusSpeed(junction, arm, 1);
        const bool a1 = arm->HUDValues.PathRadius[0].Active, a2 = arm->HUDValues.PathRadius[1].Active;
        // The mean only when both radii are active; with one active its speed stands alone, so a
        // missing radius does not halve the result.
        V = a1 && a2 ? (r1 + r2) / 2.0 : a1 ? r1 : a2 ? r2 : 0.0;
      }
      break;
    default:
      V = 0.0;
  }
  if (!(V > 0.0)) {
    const TableData *table = FindTable(junction, standard->TableID);
    if (standard->DistanceMethod == 0 || (standard->DistanceMethod == 2 && table && table->TableType == 13)) V = 1.0;
  }
  return V;
}

double CalcSightTestDistance(Junction *junction, JunctionArm *arm, double V, const DesignStandard_Visibility *standard,
                             int32_t method) {
  if (!standard) return 0.0;
  // The fixed distance is set first and replaced only by a lookup that succeeds, so a missing
  // equation or table, or a value it cannot give, falls back to it.
  double D = standard->FixedDistance;
  const int32_t m = method >= 0 ? method : standard->DistanceMethod;
  if (m == 1) {
    double value = 0.0;
    if (CalcStandardDistance(FindEquation(junction, standard->EquationID), junction, arm, V, &value) == 1) D = value;
  } else if (m == 2) {
    if (TableData *table = FindTable(junction, standard->TableID)) {
      double value = 0.0;
      // Tables of types 10 and 12 are entered with the speed.
      if ((table->TableType == 10 || table->TableType == 12) && ExtractTableDataValue(table, V, &value) == 1) D = value;
      JunctionRoundabout *r = Roundabout(junction);
      // Type 13 is entered with the inscribed circle's diameter at factor 1, so a circle of 20 m
      // radius is looked up as 40,000,000 units in any drawing. It needs a roundabout.
      if (table->TableType == 13 && r &&
          ExtractTableDataValue(table, 2.0 * r->InscribedCircleRadius() / K(junction), &value) == 1)
        D = value;
    }
  }
  // Applied once, here, to whichever value was chosen: fixed, equation and table values are all at
  // factor 1. Callers must not scale the result again.
  return D * K(junction);
}

// Turns a lane position into a radius. Only the distance from the centre means anything: the point
// is placed on the +x side for want of a bearing.
bool FindCirculatoryLocation(Junction *junction, const DesignStandard_VisibilityLocation *location, sPoint *point,
                             int32_t lateralMethod) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !location) return false;
  const double o = location->LateralOffset * K(junction);
  int32_t m = lateralMethod >= 0 ? lateralMethod : location->LateralMethod;
  const int32_t L = Lanes(r);
  int32_t n = std::clamp(location->LaneNumber, 1, L);
  if (location->PositionMethod == 20) n = L;
  if (location->PositionMethod == 21) n = 1;
  // With one lane there is no divider, so the methods that refer to one are replaced, as in
  // BuildTestPath.
  if (L < 2 && m == 1) m = 0;
  if (L < 2 && m == 2) m = 3;
  const double ICR = r->InscribedCircleRadius(), Ri = InnerEdgeRadius(r);
  double radius = 0.0;
  switch (location->PositionMethod) {
    case 20:
      // The outermost lane: its middle, an offset in from the outer edge, an offset out from the
      // lane's inner edge, or else the outer edge itself.
      radius = m == 0 ? ICR - LaneWidth(r, L) / 2.0 : m == 3 ? ICR - o : m == 4 ? ICR - LaneWidth(r, L) + o : ICR;
      break;
    case 21:
      radius = m == 0 ? Ri + LaneWidth(r, 1) / 2.0 : m == 3 ? Ri + LaneWidth(r, 1) - o : m == 4 ? Ri + o : Ri;
      break;
    case 22: {
      // The lane's inner edge. With an inner edge radius of 10, widths of 4 and 5 and n = 2 it is
      // 14: the middle is then at 16.5, method 3 counts up from 14 and method 4 down from 19.
      const double below = Ri + LaneSum(r, n - 1);
      radius = m == 0 ? below + LaneWidth(r, n) / 2.0 : m == 3 ? below + o : m == 4 ? Ri + LaneSum(r, n) - o : below;
      break;
    }
    case 23:
      // The whole ring, without regard to lanes. Lateral methods other than 0, 3 and 4 give radius
      // 0, which is the centre.
      radius = m == 0 ? r->CirculatoryCentreRadius() : m == 3 ? ICR - o : m == 4 ? Ri + o : 0.0;
      break;
    default:
      return false;
  }
  if (point) *point = sPoint{junction->Location.x + radius, junction->Location.y, junction->Location.z};
  return true;
}

// Returns 1 when the point lies on the test path. On 0 the point may hold the fallback between the
// island point and PointB, or may be untouched when there is no path at all, so callers that go on
// after 0 pass initialised variables.
int32_t FindSightTestLocation(Junction *junction, JunctionArm *arm, const DesignStandard_VisibilityLocation *location,
                              double d, sPoint *point, double *direction, int32_t lateralMethod,
                              const sPoint *reference) {
  if (!junction || !arm || !location) return 0;
  const double k = K(junction), s = S(junction);
  const int32_t m = lateralMethod >= 0 ? lateralMethod : location->LateralMethod;
  const JunctionArmIntersect &ix = arm->EntryIntersect;
  // Supplies a usable point and direction but still returns 0, so that a strict test can fail
  // while a lenient one draws from the fallback.
  auto fallback = [&]() {
    if (point) *point = Lerp(ix.IslandIntersect, ix.PointB, 0.5);
    if (direction) *direction = Bearing(ix.IslandIntersect, ix.PointB) + s * kPi / 2.0;
    return 0;
  };
  const ArmPath built = BuildTestPath(junction, arm, location, m);
  if (!built.ok) return 0;
  const Points &path = built.path;
  double station = 0.0;
  sPoint found{};
  bool ok = false;
  // The meaning of d depends on this. With a reference it is the straight distance from that
  // point, without one the distance along the path from the start line.
  if (reference) {
    // The first point of the circle strictly across the line IslandIntersect-YieldIntersect from the
    // centre; a point exactly on the line (SideOfLine's band 0) is not across it.
    const sPoint &a = ix.IslandIntersect, &b = ix.YieldIntersect;
    // The side on which the centre lies. A negative product below means the other side, which is
    // outside the junction.
    const int32_t centreSide = SideOfLine(&a, &b, &junction->Location, 0.0);
    // The crossings come in path order and the path runs outwards, so the first that qualifies is
    // the one nearest the junction.
    for (const auto &[at, p] : PathCircle(path, *reference, d))
      if (SideOfLine(&a, &b, &p, 0.0) * centreSide < 0) {
        station = at;
        found = p;
        ok = true;
        break;
      }
  } else {
    // Distances count from the yield line, or from the outer line of the pedestrian crossing when
    // method 11 asks for it and the arm has one.
    Points start = Chords(arm->CalculatedEntry.YieldLine, Chord(junction));
    if (location->LongitudalMethod == 11 && (arm->Flags & ARM_PedestrianCrossing))
      start = Chords(arm->EntryCrossing.OuterLine, Chord(junction));
    double from = 0.0;
    // A path that does not meet the start line has no zero to count from and ends in the fallback.
    if (FirstCrossing(path, start, &from, nullptr)) {
      station = from + d;
      // A point beyond the path's far end is not on the test path: not found.
      ok = station <= Length(path) && PointAt(path, station, &found, nullptr);
    }
  }
  if (!ok) return fallback();
  double pathDirection = 0.0;
  PointAt(path, station, nullptr, &pathDirection);
  // A car is drawn along the line from its rear to its front. The path runs outwards, so the
  // negative scale reaches 3 m further out, where the rear of the car is.
  if (location->Symbol == VISSYMBOL_Car) pathDirection = DirectionBehind(path, -k, station);
  if (point) *point = found;
  // Half a turn makes the outward direction of the path the one in which the driver looks.
  if (direction) *direction = pathDirection + kPi;
  return 1;
}

// ---- Label ---------------------------------------------------------------------------------------------

void SetJunctionVisibilityLabel(MelbrinVisibility *record, Junction *junction, double V, double D) {
  if (!record) return;
  const double k = K(junction);
  const DesignStandard_Visibility *standard = record->Standard;
  // The modified mark comes from the record's flags, so the caller must set these before calling.
  const std::u16string modified =
      record->Flags & kVisibilityModified ? WFormatString(u" (%ls) ", Text(11412).c_str()) : std::u16string(u" ");
  const std::u16string name = standard ? TextOf(standard->Name) : Text(10481);
  std::u16string label = WFormatString(u"%ls%ls\n'%ls'", Text(10156).c_str(), modified.c_str(), name.c_str());
  const DrawingSettings *settings = junction ? junction->HostData.Settings : nullptr;
  const ScalingUnitDetails *lengthUnit = settings ? settings->ReportingUnits : nullptr;
  const ScalingUnitDetails *speedUnit = settings ? settings->ReportingSpeedUnits : nullptr;
  // Without reporting units metres are used, matching the fallback abbreviation m.
  const double lengthFactor = lengthUnit && lengthUnit->Factor > 0.0 ? lengthUnit->Factor : kMetre;
  // One km/h in units per second: a speed of 13,888,889 divided by 277,777.8 shows as 50.
  const double speedFactor = speedUnit && speedUnit->Factor > 0.0 ? speedUnit->Factor : kMetre / 3.6;
  auto abbreviation = [](const ScalingUnitDetails *unit, const char16_t *fallback) {
    char16_t text[64] = {};
    if (unit) GetUnitAbbreviation(unit, text, 64);
    return text[0] ? std::u16string(text) : std::u16string(fallback);
  };
  // Both figures are in the reporting units, whatever the drawing's: a value that would print as
  // nought is left off the label alike in every drawing.
  const double shownD = D / k / lengthFactor;
  if (shownD > 1e-5)
    label += WFormatString(u"\n%ls %.2f %ls", Text(10459).c_str(), shownD, abbreviation(lengthUnit, u"m").c_str());
  const double shownV = V / speedFactor;
  if (shownV > 1e-5)
    label += WFormatString(u"\n%ls %.2f %ls", Text(10464).c_str(), shownV, abbreviation(speedUnit, u"km/h").c_str());
  DropsChar(&record->Notes);
  CopyTosChar(SCHAR_TAG, &record->Notes, label.c_str());
  // SetVisibilityLocationGrip: the car's grip stands 3 m behind its front.
  VisibilityLocation &subject = record->Subject;
  // The negative radius steps back from the front against the subject's direction.
  // ProcessVisibilitySubjectGrip adds the same 3 m again, so the two figures have to stay alike.
  subject.Grip = subject.Symbol == VISSYMBOL_Car ? At(subject.Point, -3.0 * kMetre * k, subject.Direction) : subject.Point;
  subject.Grip.z = subject.Point.z;
  subject.GripSet = 1;
}

// ---- The tests -----------------------------------------------------------------------------------------

namespace {

// Step 1 of the frame: false (no code) without what the test needs or for a skipped arm.
bool Refused(MelbrinVisibility *record, DesignStandard_Visibility *standard, Junction *junction, JunctionArm *arm,
             bool needArm, bool armCheck) {
  // Without its inputs a test returns false and leaves the record as it was.
  if (!record || !standard || !junction || (needArm && !arm)) return true;
  // The reason of an earlier run is cleared before the present one can set its own, so a code
  // found later belongs to the last run.
  record->FailureCode = 0;
  return armCheck && arm && (arm->Flags & kSightTestSkippedArms);
}

}  // namespace

// The object is placed first, because the subject is then sought on its path where the circle of
// radius D about the object cuts it. The required distance is thus the straight line between the
// two.
bool ApproachStoppingSightDistanceTest(MelbrinVisibility *record, DesignStandard_Visibility *standard,
                                       Junction *junction, JunctionArm *arm, uint32_t flags) {
  if (Refused(record, standard, junction, arm, true, true)) return false;
  const double k = K(junction);
  const double V = CalcSightTestSpeed(junction, arm, standard);
  if (!(V > 0.0)) return Fail(record, SIGHTFAIL_Speed);
  const double D = CalcSightTestDistance(junction, arm, V, standard);
  if (!(D > 0.0)) return Fail(record, SIGHTFAIL_Distance);
  // An object placed at the crossing needs a crossing. Without this check the distance would be
  // counted from the yield line instead.
  if (standard->Object.LongitudalMethod == 11 && !(arm->Flags & ARM_PedestrianCrossing))
    return Fail(record, SIGHTFAIL_Crosswalk);
  sPoint O{}, S{};
  double objectDirection = 0.0, subjectDirection = 0.0;
  if (FindSightTestLocation(junction, arm, &standard->Object, standard->Object.LongitudalOffset * k, &O,
                            &objectDirection) != 1)
    return Fail(record, SIGHTFAIL_ObjectLocation);
  // -1 keeps the standard's own lateral method. The search fails when no point of the path beyond
  // the entry lies at distance D, as on an approach that is too short.
  if (FindSightTestLocation(junction, arm, &standard->Subject, D, &S, &subjectDirection, -1, &O) != 1)
    return Fail(record, SIGHTFAIL_BeyondBlendPoint);
  // The object faces the subject's way turned by half a turn, which replaces the direction found
  // with its position.
  objectDirection = subjectDirection - kPi;
  AddSightLine(record, {S, O});
  // The area: the inner definition line from near S to near O (to its end when the object is not
  // offset), then O and S.
  const Points inner = Chords(arm->CalculatedEntry.InnerDefinitionLine, Chord(junction));
  if (inner.size() >= 2) {
    const double a = StationOf(inner, S);
    // With no lateral offset the object stands at the line's own side, so the inner line is
    // followed to its end.
    const double b = standard->Object.LateralOffset > 0 ? StationOf(inner, O) : Length(inner);
    // Runs from the subject's side to the object's, in whichever order the stations lie, so that O
    // and then S close the outline without crossing it.
    Points area = Stretch(inner, a, b);
    area.push_back(O);
    area.push_back(S);
    AddArea(record, standard, area);
  }
  return FinishTest(record, standard, junction, arm, flags, S, subjectDirection, O, objectDirection,
                    standard->Object.Symbol, V, D);
}

// Needs no arm, which may be null. The sight distance is laid as an arc along the driven circle
// from the subject; the chord between its ends, carried on to the outer edge, bounds the area
// seen.
bool CirculatoryVisibilityTest(MelbrinVisibility *record, DesignStandard_Visibility *standard, Junction *junction,
                               JunctionArm *arm, uint32_t flags) {
  if (!record || !standard || !junction) return false;
  JunctionRoundabout *r = Roundabout(junction);
  if (!r) return false;
  record->FailureCode = 0;
  // Written into the standard that was handed over, not into a copy.
  standard->Subject.LongitudalMethod = 12;
  const double k = K(junction), s = S(junction);
  const double ICR = r->InscribedCircleRadius(), Ri = InnerEdgeRadius(r), island = r->CentreIslandDiameter / 2.0;
  const double V = CalcSightTestSpeed(junction, arm, standard);
  if (!(V > 0.0)) return Fail(record, SIGHTFAIL_Speed);
  double D = CalcSightTestDistance(junction, arm, V, standard);
  // Without a distance half a turn along the kerb is required.
  if (!(D > 0.0)) D = (ICR + junction->CurbOffset) * kPi;

  // The subject comes from the record's private copy if a grip has been moved; the speed and
  // distance above come from the standard passed in.
  const DesignStandard_VisibilityLocation &subject = Effective(record, standard)->Subject;
  const double o = subject.LateralOffset * k;
  const int32_t L = Lanes(r);
  // n follows the position method, n2 below only the lane number. The lateral methods that measure
  // from a lane's edge use n2.
  int32_t n = std::clamp(subject.LaneNumber, 1, L);
  if (subject.PositionMethod == 20) n = L;
  if (subject.PositionMethod == 21) n = 1;
  const int32_t n2 = std::clamp(subject.LaneNumber, 1, L);
  // The middle of the whole ring is the answer for method 0 unless a particular lane of several is
  // asked for.
  double rho = (ICR + Ri) / 2.0;
  switch (subject.LateralMethod) {
    case 0:
      if (subject.PositionMethod == 22 && L > 1) rho = Ri + LaneSum(r, n - 1) + LaneWidth(r, n) / 2.0;
      break;
    case 2:
    case 5:
      // An offset in from the lane's outer edge, or from the outer edge of the ring when there is
      // one lane.
      rho = L > 1 ? Ri + LaneSum(r, n2) - o : ICR - o;
      break;
    case 3:
      rho = ICR - o;
      break;
    case 4:
      rho = Ri + o;
      break;
    case 6:
      // An offset out from the lane's inner edge. With one lane it counts from the island itself
      // and so includes the apron.
      rho = L > 1 ? Ri + LaneSum(r, n2 - 1) + o : island + o;
      break;
    default:
      return Fail(record, SIGHTFAIL_Configuration);
  }
  // An offset wider than the ring's radius would put the circle at or beyond the centre, and the
  // divisions by rho below need a positive value.
  if (!(rho > 0.0)) return Fail(record, SIGHTFAIL_Configuration);

  const DrawingSettings *settings = junction->HostData.Settings;
  // AngleBase is in thousandths of a degree, so 90000 is a quarter turn. A further quarter turn
  // makes the zero of the subject's angle point up the page when the base is 0.
  const double beta = (settings ? settings->AngleBase * kPi / 180000.0 : 0.0) + kPi / 2.0;
  // The longitudinal offset is an angle here: degrees clockwise from beta, multiplied by k.
  // ProcessVisibilitySubjectGrip divides by k when it stores the value, so the two lines must
  // change together.
  const double alpha = beta - k * subject.LongitudalOffset * kPi / 180.0;
  const sPoint &C = junction->Location;
  const sPoint Spt = At(C, rho, alpha);
  // Square to the radius in the sense of the traffic, which is the direction of travel on the
  // circle.
  double subjectDirection = alpha + s * kPi / 2.0;
  // The car's direction is turned back by 5 m of arc, to follow the curve behind its front: at a
  // radius of 20 m that is 0.25 rad.
  if (subject.Symbol == VISSYMBOL_Car) subjectDirection -= s * 5.0 * kMetre * k / rho;
  const double tolerance = 300000.0 * k;
  // D is measured along the driven circle: 60 m at a radius of 20 m is an angle of 3 rad.
  const double theta = D / rho;
  sPoint O = At(C, rho, alpha + s * theta);
  Points area;
  // The distance reaches right round, so the chord between the ends means nothing and the whole
  // ring is the area.
  if (theta >= kTwoPi) {
    const double a = alpha;
    // Stopping 0.0005 rad short of the start leaves a hair-thin gap, so that the ring can be drawn
    // as one closed outline.
    const sPoint A1 = At(C, ICR, a), A2 = At(C, ICR, a - s * 0.0005);
    AddSightLine(record, {Spt, A2});
    AppendArc(&area, C, ICR, a, ICR, s * SweepTo(a, a - s * 0.0005, s), tolerance);
    const double b2 = a - s * 0.0005;
    // Back along the inner edge in the opposite sense, which makes the outline a ring and not a
    // full disc.
    AppendArc(&area, C, Ri, b2, Ri, -s * SweepTo(b2, a, -s), tolerance);
    (void)A1;
  } else {
    if (subject.Symbol == VISSYMBOL_SightCone) subjectDirection = Bearing(Spt, O);
    const double chord = Bearing(Spt, O);
    // The chord is lengthened by two radii at each end, so that from points on the ring it reaches
    // the outer edge on both sides.
    const sPoint P1 = At(Spt, -2.0 * ICR, chord), P2 = At(O, 2.0 * ICR, chord);
    const std::vector<double> outer = SegmentCircle(P1, P2, C, ICR);
    if (outer.size() < 2) return Fail(record, SIGHTFAIL_Intersection);
    const sPoint A1 = Lerp(P1, P2, outer.front()), A2 = Lerp(P1, P2, outer.back());
    AddSightLine(record, {Spt, A2});
    const double a1 = Bearing(C, A1), a2 = Bearing(C, A2);
    // From the near to the far crossing in the sense of the traffic: the part of the ring ahead of
    // the driver that the chord cuts off.
    AppendArc(&area, C, ICR, a1, ICR, s * SweepTo(a1, a2, s), tolerance);
    const std::vector<double> inner = SegmentCircle(P1, P2, C, island);
    // Two crossings mean that the line passes over the island; the island's edge then forms the
    // return. Otherwise the closing side of the outline is the chord itself.
    if (inner.size() == 2) {
      const sPoint B1 = Lerp(P1, P2, inner.front()), B2 = Lerp(P1, P2, inner.back());
      const double b1 = Bearing(C, B1), b2 = Bearing(C, B2);
      AppendArc(&area, C, island, b2, island, -s * SweepTo(b2, b1, -s), tolerance);
    }
  }
  AddArea(record, standard, area);
  return FinishTest(record, standard, junction, arm, flags, Spt, subjectDirection, O, subjectDirection,
                    standard->Object.Symbol, V, D);
}

// Draws two lines from the waiting driver to the ends of the next arm's exit crossing. It sets
// neither speed nor distance and makes no area.
bool NextExitCrossingVisibilityTest(MelbrinVisibility *record, DesignStandard_Visibility *standard,
                                    Junction *junction, JunctionArm *arm, uint32_t flags) {
  if (Refused(record, standard, junction, arm, true, false)) return false;
  const double k = K(junction);
  JunctionArm *next = GetNextArm(junction, arm, kSightTestSkippedArms);
  // An arm that is its own neighbour has no next exit to look at.
  if (!next || next == arm) return Fail(record, SIGHTFAIL_NextArm);
  const bool crossing = (next->Flags & ARM_PedestrianCrossing) && (next->ExitCrossing.Type || next->EntryCrossing.Type) &&
                        next->ExitCrossing.InnerLine.GetFirstVertex();
  if (!crossing) return Fail(record, SIGHTFAIL_Crosswalk);
  const sPoint O = next->ExitCrossing.InnerLine.GetFirstVertex()->Point;
  const sPoint O2 = next->ExitCrossing.InnerLine.GetLastVertex()->Point;
  sPoint S{};
  double found = 0.0;
  // The result is not checked: when the place is not on the path the fallback point serves as the
  // subject.
  FindSightTestLocation(junction, arm, &standard->Subject, standard->Subject.LongitudalOffset * k, &S, &found);
  const double direction = standard->Subject.Symbol == VISSYMBOL_Car ? found : Bearing(S, O);
  AddSightLine(record, {S, O});
  AddSightLine(record, {S, O2});
  // Speed and distance are passed as 0, which keeps both lines off the label.
  return FinishTest(record, standard, junction, arm, flags, S, direction, O, direction, standard->Object.Symbol, 0.0,
                    0.0);
}

// Joins the subject and the object as the standard places them. A place that is not found does not
// fail the test; the speed and distance serve the label only.
bool AdhocVisibilityTest(MelbrinVisibility *record, DesignStandard_Visibility *standard, Junction *junction,
                         JunctionArm *arm, uint32_t flags) {
  if (Refused(record, standard, junction, arm, true, true)) return false;
  const double k = K(junction);
  sPoint O{}, S{};
  double objectDirection = 0.0, subjectDirection = 0.0;
  if (FindSightTestLocation(junction, arm, &standard->Object, standard->Object.LongitudalOffset * k, &O,
                            &objectDirection) != 1)
    objectDirection = 0.0;
  FindSightTestLocation(junction, arm, &standard->Subject, standard->Subject.LongitudalOffset * k, &S,
                        &subjectDirection);
  AddSightLine(record, {S, O});
  const double V = CalcSightTestSpeed(junction, arm, standard);
  const double D = CalcSightTestDistance(junction, arm, V, standard);
  return FinishTest(record, standard, junction, arm, flags, S, subjectDirection, O, objectDirection,
                    standard->Object.Symbol == 1 ? 1 : 0, V, D);
}

namespace {

// The tangent point from p on the circle on the drive side (the second of CircleTangentPoints for
// right-hand traffic, the first for left-hand), or on the other side; false when p is not outside it.
bool TangentPoint(const Junction *junction, const sPoint &p, double radius, bool driveSide, sPoint *out) {
  sPoint first{}, second{};
  // A point on or inside the circle has no tangent to it. The output is then left alone and
  // callers choose their own substitute.
  if (!(radius > 0.0) || Dist(junction->Location, p) <= radius) return false;
  CircleTangentPoints(&junction->Location, radius, &p, &first, &second);
  const bool right = S(junction) > 0.0;
  *out = (right == driveSide) ? second : first;
  // The height is set to 0, so tangent points do not carry the level of the subject or the centre.
  out->z = 0.0;
  return true;
}

// The crossings of the infinite line through a and b with the circle, ordered from a towards b.
std::vector<sPoint> LineCircle(const sPoint &a, const sPoint &b, const sPoint &c, double r) {
  const double l = Dist(a, b);
  std::vector<sPoint> out;
  if (l == 0.0) return out;
  // SegmentCircle finds crossings within its segment only. Both crossings lie within Dist(a, c) +
  // r of a, so extending by four times that, in units of l, is certain to include them.
  const double far = (Dist(a, c) + r) * 4.0 / l + 4.0;
  const sPoint p = Lerp(a, b, -far), q = Lerp(a, b, far);
  for (double t : SegmentCircle(p, q, c, r)) out.push_back(Lerp(p, q, t));
  return out;
}

// Chord tolerance of the arm's arc tolerance value (millimetres; 300 mm when unset).
double ArmArcTolerance(const Junction *junction, const JunctionArm *arm) {
  // A missing arm and a width that is not positive both take the 300 mm default.
  const double mm = arm && arm->CurbWidth > 0.0 ? arm->CurbWidth : 300.0;
  // Millimetres to drawing units: 300 becomes 300,000 at factor 1, which is 0.3 m.
  return mm * 1000.0 * K(junction);
}

// The angle turned with the traffic from the previous arm to the arm: more than 135 degrees is too large.
// Arms drawn at exactly 135 degrees are not: the angle is formed from the arms' points about the centre,
// so that it is only known to the direction rule's share of itself, widened by the rounding of those
// points' coordinates over their distances from the centre (a roundabout turned or drawn far out).
bool AngleTooLarge(const Junction *junction, const JunctionArm *previous, const JunctionArm *arm) {
  double angle = 0.0;
  // If the angle cannot be formed the test is not refused on its account.
  if (!CalcAngleBetweenArms(junction, previous, arm, &angle)) return false;
  const double limit = 3.0 * kPi / 4.0;
  const sPoint &c = junction->Location, &a = previous->IntersectPoint, &b = arm->IntersectPoint;
  const double da = std::hypot(a.x - c.x, a.y - c.y), db = std::hypot(b.x - c.x, b.y - c.y);
  double tolerance = GEN_RELATIVE_ANGLE * limit;
  // An arm whose point lies on the centre would divide by zero, so the rounding share is left out
  // then.
  if (da > 0.0 && db > 0.0) tolerance += GEN_COORDINATE_ROUNDING * PlanMagnitude({&c, &a, &b}) * (1.0 / da + 1.0 / db);
  return angle > limit + tolerance;
}

// The path of the first used fastest line entering from the arm; empty when none.
Points FastestPathOf(const Junction *junction, const JunctionArm *arm, const JunctionFastestLine **line) {
  for (const JunctionFastestLine &f : junction->FastestLine) {
    // The entry number is checked against the slots before it is used as an index into ArmTable.
    if (!f.Path.GetFirstVertex() || f.EntryArm < 0 || f.EntryArm >= kJunctionArmSlots) continue;
    // The match is by the arm's pointer; f.EntryArm is a slot and not an arm index.
    if (junction->ArmTable[f.EntryArm].Arm != arm) continue;
    if (line) *line = &f;
    return Chords(f.Path, Chord(junction));
  }
  return Points();
}

// Where both sight tests along the ring start: the speed and distance sought, the circle the object runs on,
// the subject's point (and the direction found there) and where its line touches that circle.
struct RingSight {
  double s = 0.0, ICR = 0.0, island = 0.0, V = 0.0, D = 0.0, radius = 0.0, found = 0.0;
  sPoint C{}, Spt{}, T{};
};

// False (with the failure code set where there is one) when the test cannot start.
bool StartRingSight(MelbrinVisibility *record, DesignStandard_Visibility *standard, Junction *junction,
                    JunctionArm *arm, RingSight *g) {
  if (Refused(record, standard, junction, arm, true, true)) return false;
  JunctionRoundabout *r = Roundabout(junction);
  if (!r) return false;
  const double k = K(junction);
  g->s = S(junction);
  g->ICR = r->InscribedCircleRadius();
  g->island = r->CentreIslandDiameter / 2.0;
  g->C = junction->Location;
  g->V = CalcSightTestSpeed(junction, arm, standard);
  if (!(g->V > 0.0)) return Fail(record, SIGHTFAIL_Speed);
  g->D = CalcSightTestDistance(junction, arm, g->V, standard);
  // No distance in the standard means half a turn along the kerb, as in CirculatoryVisibilityTest.
  if (!(g->D > 0.0)) g->D = (g->ICR + junction->CurbOffset) * kPi;
  sPoint at{};
  if (!FindCirculatoryLocation(junction, &standard->Object, &at)) return Fail(record, SIGHTFAIL_ObjectLocation);
  // Only the distance from the centre is used, and the object's circle is kept from passing the
  // ring's outer edge.
  g->radius = std::min(Dist(g->C, at), g->ICR);
  // The result is not checked; the fallback point at the entry does for the subject as well.
  FindSightTestLocation(junction, arm, &standard->Subject, standard->Subject.LongitudalOffset * k, &g->Spt, &g->found);
  // Also fails when the subject stands on or inside the object's circle, so after a true result
  // both tests can rely on T.
  if (!TangentPoint(junction, g->Spt, g->radius, true, &g->T)) return Fail(record, SIGHTFAIL_ObjectLocation);
  return true;
}

}  // namespace

// Looks ahead along the ring. The sight line is placed so that it cuts from the object's circle an
// arc of length D; the area is the ring on the far side of that line.
bool ForwardCirculatoryVisibilityTest(MelbrinVisibility *record, DesignStandard_Visibility *standard,
                                      Junction *junction, JunctionArm *arm, uint32_t flags) {
  RingSight g;
  if (!StartRingSight(record, standard, junction, arm, &g)) return false;
  const double s = g.s, ICR = g.ICR, island = g.island, V = g.V, D = g.D, radius = g.radius, found = g.found;
  const sPoint &C = g.C, &Spt = g.Spt, &T = g.T;
  const double objectDirection = Bearing(T, Spt);
  const double subjectDirection = standard->Subject.Symbol == VISSYMBOL_Car ? found : Bearing(Spt, T);
  // More than a full turn adds nothing to see.
  const double theta = std::min(D / radius, kTwoPi);
  // A chord that spans the angle theta touches the circle of radius cos(theta / 2) times the
  // object's radius. With D = 40 m and a radius of 20 m theta is 2, so the line touches a circle
  // of 10.8 m.
  const double touch = std::fabs(std::cos(theta / 2.0)) * radius;
  // At exactly half a turn the chord passes through the centre, and a circle of almost no radius
  // has no useful tangent.
  sPoint E = C;
  // Below half a turn the line passes the centre on the drive side, above it on the other, which
  // opens the view to more than half the ring.
  if (touch > 1e-9 * radius) TangentPoint(junction, Spt, touch, theta < kPi, &E);
  const std::vector<sPoint> outer = LineCircle(Spt, E, C, ICR);
  if (outer.size() < 2) return Fail(record, -1);
  // Ordered from the subject: A1 is where the line enters the ring and A2 where it leaves.
  const sPoint A1 = outer.front(), A2 = outer.back();
  const std::vector<sPoint> inner = LineCircle(Spt, E, C, island);
  sPoint K{};
  // A subject inside the kerb circle has no tangent to it; the entry point of the sight line is
  // used instead.
  if (!TangentPoint(junction, Spt, ICR + junction->CurbOffset, true, &K)) K = A1;
  AddSightLine(record, {Spt, T});
  AddSightLine(record, {Spt, K});
  AddSightLine(record, {Spt, A2});
  const double tolerance = ArmArcTolerance(junction, arm);
  Points area;
  const double a1 = Bearing(C, A1), a2 = Bearing(C, A2);
  AppendArc(&area, C, ICR, a1, ICR, s * SweepTo(a1, a2, s), tolerance);
  // The line crosses the island, whose edge then closes the area on the way back.
  if (inner.size() == 2) {
    const double b1 = Bearing(C, inner.front()), b2 = Bearing(C, inner.back());
    AppendArc(&area, C, island, b2, island, -s * SweepTo(b2, b1, -s), tolerance);
  } else if (theta > kPi) {
    // The line misses the island and more than half the ring is seen: the whole island is cut out.
    const sPoint M = Lerp(A1, A2, 0.5);
    const double m = Bearing(C, M);
    // The outline goes from the chord's middle to the island, round it and back to the same point,
    // so one closed line can hold the hole.
    area.push_back(M);
    AppendArc(&area, C, island, m - s * 0.0001, island, -s * SweepTo(m - s * 0.0001, m, -s), tolerance);
    area.push_back(M);
  }
  AddArea(record, standard, area);
  return FinishTest(record, standard, junction, arm, flags, Spt, subjectDirection, T, objectDirection,
                    standard->Object.Symbol, V, D);
}

// Looks back along the ring against the traffic. A ray from the subject gives the point X on the
// object's circle, and the object stands D further back along that circle.
bool BackwardCirculatoryVisibilityTest(MelbrinVisibility *record, DesignStandard_Visibility *standard,
                                       Junction *junction, JunctionArm *arm, uint32_t flags) {
  RingSight g;
  if (!StartRingSight(record, standard, junction, arm, &g)) return false;
  const double s = g.s, ICR = g.ICR, island = g.island, V = g.V, D = g.D, radius = g.radius, found = g.found;
  const double kerb = ICR + junction->CurbOffset;
  const sPoint &C = g.C, &Spt = g.Spt, &T = g.T;
  // With longitudinal method 10 and no offset the driver's own direction is used; otherwise the
  // ray goes to the tangent point on the object's circle.
  const double ray = standard->Subject.LongitudalMethod == 10 && standard->Subject.LongitudalOffset <= 0
                         ? found
                         : Bearing(Spt, T);
  // 200 radii long, so that the ray runs right across the ring.
  const sPoint end = At(Spt, 2.0 * ICR * 100.0, ray);
  const std::vector<double> outer = SegmentCircle(Spt, end, C, ICR);
  if (outer.empty()) return Fail(record, SIGHTFAIL_Intersection);
  // The last crossing is the far side of the outer edge.
  const sPoint A = Lerp(Spt, end, outer.back());
  const std::vector<double> inner = SegmentCircle(Spt, end, C, island);
  sPoint B{};
  // Where the ray meets the island it is blocked, so the nearer crossing ends it. If it misses,
  // the line is laid as a tangent to the island.
  if (!inner.empty())
    B = Lerp(Spt, end, inner.front());
  else if (!TangentPoint(junction, Spt, island, true, &B))
    return Fail(record, SIGHTFAIL_Intersection);
  // X is sought between the far edge and the island point, starting from the edge.
  const std::vector<double> cut = SegmentCircle(A, B, C, radius);
  if (cut.empty()) return Fail(record, SIGHTFAIL_Intersection);
  const sPoint X = Lerp(A, B, cut.front());
  const double theta = std::min(D / radius, kTwoPi);
  // Against the traffic, hence the minus: a vehicle at O still has D to travel to reach X.
  const double b = Bearing(C, X) - s * theta;
  const sPoint O = At(C, radius, b), Ib = At(C, island, b);
  const double subjectDirection = standard->Subject.Symbol == VISSYMBOL_Car ? found : Bearing(Spt, O);
  double objectDirection = Bearing(T, Spt);
  if (standard->Object.Symbol == VISSYMBOL_SightCone) objectDirection = Bearing(O, Spt);
  // A car on the ring points along its direction of travel, square to its radius.
  if (standard->Object.Symbol == VISSYMBOL_Car) objectDirection = b + s * kPi / 2.0;
  sPoint rim{};
  if (!TangentPoint(junction, Spt, ICR, true, &rim)) rim = A;
  AddSightLine(record, {Spt, B});
  AddSightLine(record, {Spt, Ib});
  AddSightLine(record, {Spt, rim});
  const double tolerance = ArmArcTolerance(junction, arm);
  Points area;
  const double aA = Bearing(C, A), aB = Bearing(C, B);
  // Runs back from A to the object's bearing while the radius grows from the ring's outer edge to
  // the kerb.
  AppendArc(&area, C, ICR, aA, kerb, -s * SweepTo(aA, b, -s), tolerance);
  // Returns with the traffic along the island and ends at the distance of B, so the outline closes
  // on the sight line.
  AppendArc(&area, C, island, b, Dist(C, B), s * SweepTo(b, aB, s), tolerance);
  AddArea(record, standard, area);
  return FinishTest(record, standard, junction, arm, flags, Spt, subjectDirection, O, objectDirection,
                    standard->Object.Symbol, V, D);
}

// Tests the view of the crossing from D back along the middle of the approach. The three sight
// lines go to the path's point at the crossing and to the two outer ends of the crossing.
bool ApproachCrossingVisibilityTest(MelbrinVisibility *record, DesignStandard_Visibility *standard,
                                    Junction *junction, JunctionArm *arm, uint32_t flags) {
  if (Refused(record, standard, junction, arm, true, true)) return false;
  // An arm without a crossing is simply not tested, so no failure code is set.
  if (!(arm->Flags & ARM_PedestrianCrossing)) return false;
  const JunctionArmCrossing &entry = arm->EntryCrossing, &exit = arm->ExitCrossing;
  if (entry.Type < 1 || entry.Type > 98 || !entry.InnerLine.GetFirstVertex() || !entry.OuterLine.GetFirstVertex())
    return Fail(record, SIGHTFAIL_Crosswalk);
  const double V = CalcSightTestSpeed(junction, arm, standard);
  if (!(V > 0.0)) return Fail(record, SIGHTFAIL_Speed);
  const double D = CalcSightTestDistance(junction, arm, V, standard);
  if (!(D > 0.0)) return Fail(record, SIGHTFAIL_Distance);
  // A made-up location that selects the middle of the approach (position 23, method 0) in
  // BuildTestPath, whatever the standard says about the subject.
  DesignStandard_VisibilityLocation middle{};
  middle.PositionMethod = 23;
  const ArmPath built = BuildTestPath(junction, arm, &middle, 0);
  if (!built.ok) return Fail(record, SIGHTFAIL_Crosswalk);
  const Points &path = built.path;
  const sPoint mid = Lerp(entry.OuterLine.GetFirstVertex()->Point, entry.OuterLine.GetLastVertex()->Point, 0.5);
  sPoint O{};
  // The middle of the crossing's outer line moved onto the path, so that D can be counted along
  // the path.
  const double station = StationOf(path, mid, &O);
  sPoint Spt{};
  double direction = 0.0;
  // The path runs outwards, so adding D goes back up the approach. A path that is too short is
  // extended and does not fail the test.
  PointAt(path, station + D, &Spt, &direction);
  direction += kPi;
  // With an exit crossing the view has to span both carriageways; without one it ends at the other
  // end of the entry crossing.
  const bool exitCrossing = exit.Type && exit.InnerLine.GetFirstVertex();
  const sPoint entryLast = entry.InnerLine.GetLastVertex()->Point, entryFirst = entry.InnerLine.GetFirstVertex()->Point;
  AddSightLine(record, {Spt, O});
  AddSightLine(record, {Spt, entryLast});
  AddSightLine(record, {Spt, exitCrossing ? exit.InnerLine.GetFirstVertex()->Point : entryFirst});
  Points area{Spt, entryLast, entryFirst};
  if (exitCrossing) area.push_back(exit.InnerLine.GetFirstVertex()->Point);
  const sPLine &outerLine = exitCrossing && exit.OuterLine.GetFirstVertex() ? exit.OuterLine : entry.OuterLine;
  area.push_back(outerLine.GetFirstVertex()->Point);
  AddArea(record, standard, area);
  return FinishTest(record, standard, junction, arm, flags, Spt, direction, O, direction, standard->Object.Symbol, V,
                    D);
}

// Both fastest lines run with the traffic. Their crossing is the conflict point; the object stands
// D before it on the previous arm's line and the subject at its offset before the yield line on
// this arm's.
bool BackwardFastestLineVisibilityTest(MelbrinVisibility *record, DesignStandard_Visibility *standard,
                                       Junction *junction, JunctionArm *arm, uint32_t flags) {
  if (Refused(record, standard, junction, arm, true, false)) return false;
  const double k = K(junction);
  JunctionArm *previous = GetPreviousArm(junction, arm, kSightTestSkippedArms);
  if (!previous || previous == arm) return Fail(record, SIGHTFAIL_PreviousArm);
  const JunctionFastestLine *mine = nullptr, *theirs = nullptr;
  const Points a = FastestPathOf(junction, arm, &mine), p = FastestPathOf(junction, previous, &theirs);
  if (a.size() < 2 || p.size() < 2) return Fail(record, SIGHTFAIL_FastestLines);
  double atC = 0.0, atCp = 0.0;
  sPoint Cx{};
  if (!FirstCrossing(a, p, &atC, &Cx)) return Fail(record, SIGHTFAIL_Intersection);
  // The same meeting point measured along the other line, since a station holds for one list only.
  FirstCrossing(p, a, &atCp, nullptr);
  // MaxSpeed is read as metres per second. The speed comes from the approaching vehicle's line,
  // not from the standard's speed method.
  const double V = theirs->MaxSpeed * kMetre;
  const double D = CalcSightTestDistance(junction, previous, V, standard);
  double atY = 0.0;
  if (!FirstCrossing(a, Chords(arm->CalculatedEntry.YieldLine, Chord(junction)), &atY, nullptr))
    return Fail(record, SIGHTFAIL_Intersection);
  // Subtracting moves back against the travel. Stations before a line's start are taken on its
  // extension by PointAt.
  const double atS = atY - standard->Subject.LongitudalOffset * k, atO = atCp - D;
  sPoint Spt{}, O{};
  double pathS = 0.0, pathO = 0.0;
  PointAt(a, atS, &Spt, &pathS);
  PointAt(p, atO, &O, &pathO);
  // The scale is positive here because these lines run the way the driver faces, unlike the
  // outward test paths.
  const double subjectDirection =
      standard->Subject.Symbol == VISSYMBOL_Car ? DirectionBehind(a, k, atS) : Bearing(Spt, O);
  const double objectDirection = standard->Object.Symbol == VISSYMBOL_Car ? DirectionBehind(p, k, atO) : Bearing(O, Spt);
  const double twelve = 12.0 * kMetre * k;
  // The subject is repeated at the end, because sight lines are stored as open polylines and the
  // triangle would lack a side.
  AddSightLine(record, {Spt, O, Cx, Spt});
  // Each line is shown from 12 m before the vehicle to 12 m past the conflict point.
  AddSightLine(record, Stretch(a, atS - twelve, atC + twelve));
  AddSightLine(record, Stretch(p, atO - twelve, atCp + twelve));
  AddArea(record, standard, {Spt, O, Cx});
  return FinishTest(record, standard, junction, arm, flags, Spt, subjectDirection, O, objectDirection,
                    standard->Object.Symbol, V, D);
}

// Here both vehicles are placed by their offsets from their own yield lines, and the distance is
// the result and not a requirement.
bool MinimumBackwardFastestLineVisibilityTest(MelbrinVisibility *record, DesignStandard_Visibility *standard,
                                              Junction *junction, JunctionArm *arm, uint32_t flags) {
  if (Refused(record, standard, junction, arm, true, false)) return false;
  const double k = K(junction);
  JunctionArm *previous = GetPreviousArm(junction, arm, kSightTestSkippedArms);
  if (!previous || previous == arm) return Fail(record, SIGHTFAIL_PreviousArm);
  const JunctionFastestLine *mine = nullptr, *theirs = nullptr;
  const Points a = FastestPathOf(junction, arm, &mine), p = FastestPathOf(junction, previous, &theirs);
  if (a.size() < 2 || p.size() < 2) return Fail(record, SIGHTFAIL_FastestLines);
  double atYa = 0.0, atYp = 0.0;
  if (!FirstCrossing(a, Chords(arm->CalculatedEntry.YieldLine, Chord(junction)), &atYa, nullptr) ||
      !FirstCrossing(p, Chords(previous->CalculatedEntry.YieldLine, Chord(junction)), &atYp, nullptr))
    return Fail(record, SIGHTFAIL_Intersection);
  const double atS = atYa - standard->Subject.LongitudalOffset * k, atO = atYp - standard->Object.LongitudalOffset * k;
  sPoint Spt{}, O{};
  PointAt(a, atS, &Spt, nullptr);
  PointAt(p, atO, &O, nullptr);
  const double subjectDirection =
      standard->Subject.Symbol == VISSYMBOL_Car ? DirectionBehind(a, k, atS) : Bearing(Spt, O);
  const double objectDirection = standard->Object.Symbol == VISSYMBOL_Car ? DirectionBehind(p, k, atO) : Bearing(O, Spt);
  // D is the straight distance between the two points; it goes on the label and cannot fail the
  // test.
  const double V = theirs->MaxSpeed * kMetre, D = Dist(Spt, O);
  AddSightLine(record, {Spt, O});
  double atC = 0.0, atCp = 0.0;
  sPoint Cx{};
  // Lines that do not cross still give the sight line, but neither the driven stretches nor an
  // area.
  if (FirstCrossing(a, p, &atC, &Cx) && FirstCrossing(p, a, &atCp, nullptr)) {
    AddSightLine(record, Stretch(a, atS, atC));
    AddSightLine(record, Stretch(p, atO, atCp));
    AddArea(record, standard, {Spt, O, Cx});
  }
  return FinishTest(record, standard, junction, arm, flags, Spt, subjectDirection, O, objectDirection,
                    standard->Object.Symbol, V, D);
}

namespace {

// The vehicle path of the movement (arm numbers, 0-based lanes from the offside) into points; empty when
// it cannot be made.
Points MovementPath(Junction *junction, const JunctionArm *entry, int32_t entryLane, const JunctionArm *exit,
                    int32_t exitLane) {
  sPLine line;
  JunctionPathData request{};
  request.WindowSlices = 30;
  request.Origin = junction->Location;
  // The path is written into the local line, which must therefore outlive the calculation.
  request.Output = &line;
  request.Junction = junction;
  request.EntryArm = entry->ArmIndex;
  request.EntryLane = entryLane;
  request.ExitArm = exit->ArmIndex;
  request.ExitLane = exitLane;
  const bool built = JunctionCalculateVehiclePath(&request) == 1;
  // Done whether or not the path was built. The result is in line and is turned into points
  // afterwards.
  ResetVehiclePathData(&request);
  Points out = built ? Chords(line, Chord(junction)) : Points();
  // The vertices are given back once they have been copied into points.
  line.Drop();
  return out;
}

}  // namespace

// Two vehicle paths are compared: from the previous arm to the next one, and from this arm round
// to the previous one. The line from the subject through its yield point to the inner edge cuts
// the first path, and the object stands D before that cut.
bool PreviousEntryVisibilityTest(MelbrinVisibility *record, DesignStandard_Visibility *standard, Junction *junction,
                                 JunctionArm *arm, uint32_t flags) {
  if (Refused(record, standard, junction, arm, true, true)) return false;
  JunctionRoundabout *r = Roundabout(junction);
  if (!r) return false;
  const double k = K(junction);
  const double ICR = r->InscribedCircleRadius(), Ri = InnerEdgeRadius(r);
  JunctionArm *previous = GetPreviousArm(junction, arm, kSightTestSkippedArms);
  if (!previous) return Fail(record, SIGHTFAIL_PreviousArm);
  JunctionArm *next = GetNextArm(junction, arm, kSightTestSkippedArms);
  if (!next) return Fail(record, SIGHTFAIL_NextArm);
  if (AngleTooLarge(junction, previous, arm)) return Fail(record, SIGHTFAIL_Angle);
  // Speed and distance are those of the vehicle on the previous arm, which is the one to be seen.
  const double V = CalcSightTestSpeed(junction, previous, standard);
  if (!(V > 0.0)) return Fail(record, SIGHTFAIL_Speed);
  double D = CalcSightTestDistance(junction, previous, V, standard);
  if (!(D > 0.0)) D = (ICR + junction->CurbOffset) * kPi;
  sPoint Spt{};
  double subjectDirection = 0.0;
  FindSightTestLocation(junction, arm, &standard->Subject, standard->Subject.LongitudalOffset * k, &Spt,
                        &subjectDirection);
  // One lane number serves both arms and is limited by the previous arm's lanes; max keeps the
  // clamp's limits in order when the count is 0.
  const int32_t lane = std::clamp(standard->Subject.LaneNumber, 1, std::max(1, previous->EffectiveTotalEntryLanes(false)));
  const int32_t exitLane = std::clamp(standard->Subject.LaneNumber, 1, std::max(1, next->EffectiveTotalExitLanes(r, false)));
  // MovementPath counts lanes from 0, the standard from 1.
  const Points first = MovementPath(junction, previous, lane - 1, next, exitLane - 1);
  const Points second = first.size() >= 2 ? MovementPath(junction, arm, lane - 1, previous, exitLane - 1) : Points();
  if (first.size() < 2 || second.size() < 2) return Fail(record, SIGHTFAIL_VehiclePath);
  // Moves the subject onto its own vehicle's path, which replaces the point found on the test
  // path.
  const double atS = StationOf(second, Spt, &Spt);
  if (standard->Subject.Symbol == VISSYMBOL_Car) subjectDirection = DirectionBehind(second, k, atS);
  sPoint Y{};
  if (!FirstCrossing(second, Chords(arm->CalculatedEntry.YieldLine, Chord(junction)), nullptr, &Y))
    return Fail(record, SIGHTFAIL_Intersection);
  sPoint K{};
  // Twenty radii carry the line right across the ring. If the subject stands on the yield point
  // there is no direction, and the line shrinks to that point.
  const sPoint far = Dist(Spt, Y) > 0.0 ? At(Spt, 20.0 * ICR, Bearing(Spt, Y)) : Y;
  const std::vector<double> cuts = SegmentCircle(Spt, far, junction->Location, Ri);
  if (!cuts.empty()) {
    // The crossing nearer Y.
    const sPoint c0 = Lerp(Spt, far, cuts.front()), c1 = Lerp(Spt, far, cuts.back());
    K = Dist(c0, Y) <= Dist(c1, Y) ? c0 : c1;
  } else if (!TangentPoint(junction, Y, Ri, true, &K)) {
    // Reached when the line misses the inner edge and the yield point has no tangent to it either.
    return Fail(record, SIGHTFAIL_Intersection);
  }
  double atX = 0.0;
  if (!FirstCrossing(first, Points{Spt, K}, &atX, nullptr)) return Fail(record, SIGHTFAIL_Intersection);
  sPoint O{};
  double objectDirection = 0.0;
  // D is counted back along the path; beyond its start the object stands on the extension.
  PointAt(first, atX - D, &O, &objectDirection);
  AddSightLine(record, {Spt, O});
  AddSightLine(record, {Spt, K});
  // The area along the previous entry: its extended inner line (lengthened by 4 ICR at its start) from
  // near O to near its island point, the island point, S, and the points near O on the lane's line and
  // on the inner line. Where the lines are shorter than that stretch it takes what they offer.
  Points innerLine = Chords(previous->CalculatedEntry.ExtendedInnerLine, Chord(junction));
  if (innerLine.size() >= 2) {
    // Extended backwards, against the line's direction, so that an object far up the approach
    // still finds a nearest point beside it.
    const sPoint start = At(innerLine.front(), 4.0 * ICR, Bearing(innerLine[1], innerLine.front()));
    innerLine.insert(innerLine.begin(), start);
    const sPoint &island = previous->EntryIntersect.IslandIntersect;
    sPoint nearInner{};
    // Both stations are taken after the insertion, which shifts every station by 4 ICR.
    const double a = StationOf(innerLine, O, &nearInner), b = StationOf(innerLine, island);
    Points area = Stretch(innerLine, a, b);
    area.push_back(island);
    area.push_back(Spt);
    const int32_t lanes = std::max(1, previous->EffectiveTotalEntryLanes(false));
    // The last lane has no divider on its nearside, so its edge is the outer line.
    const sPLine &laneLine = lane >= lanes ? previous->CalculatedEntry.OuterDefinitionLine
                                           : EntryDividerFromOffside(previous, lanes, lane);
    const Points laneLinePoints = Chords(laneLine, Chord(junction));
    if (laneLinePoints.size() >= 2) {
      sPoint nearLane{};
      StationOf(laneLinePoints, O, &nearLane);
      area.push_back(nearLane);
    }
    area.push_back(nearInner);
    AddArea(record, standard, area);
  }
  return FinishTest(record, standard, junction, arm, flags, Spt, subjectDirection, O, objectDirection,
                    standard->Object.Symbol, V, D);
}

// Finds where the circle of radius D about the subject cuts the previous entry's outer line,
// shifted by the object's offset.
bool PreviousEntryLineOfSightTest(MelbrinVisibility *record, DesignStandard_Visibility *standard, Junction *junction,
                                  JunctionArm *arm, uint32_t flags) {
  if (Refused(record, standard, junction, arm, true, true)) return false;
  const double k = K(junction);
  JunctionArm *previous = GetPreviousArm(junction, arm, kSightTestSkippedArms);
  if (!previous) return Fail(record, SIGHTFAIL_PreviousArm);
  // Told apart from a missing arm, so that the failure code names the case.
  if (previous == arm) return Fail(record, SIGHTFAIL_SameArm);
  if (AngleTooLarge(junction, previous, arm)) return Fail(record, SIGHTFAIL_Angle);
  const double V = CalcSightTestSpeed(junction, previous, standard);
  if (!(V > 0.0)) return Fail(record, SIGHTFAIL_Speed);
  const double D = CalcSightTestDistance(junction, previous, V, standard);
  // D is the circle's radius here, so no half-turn default is substituted.
  if (!(D > 0.0)) return Fail(record, SIGHTFAIL_Distance);
  sPoint Spt{};
  double found = 0.0;
  FindSightTestLocation(junction, arm, &standard->Subject, standard->Subject.LongitudalOffset * k, &Spt, &found);
  const Points outer = Chords(previous->CalculatedEntry.OuterDefinitionLine, Chord(junction));
  if (outer.size() < 2) return Fail(record, SIGHTFAIL_OffsetLine);
  const Points offset = OffsetRight(outer, std::vector<double>(outer.size(), standard->Object.LateralOffset * k));
  const auto crossings = PathCircle(offset, Spt, D);
  if (crossings.empty()) return Fail(record, SIGHTFAIL_Intersection);
  // The crossings are in the line's order, which runs towards the junction, so this is the one
  // furthest out.
  const sPoint O = crossings.front().second;
  sPoint onOuter{}, onInner{};
  StationOf(outer, O, &onOuter);
  AddSightLine(record, {Spt, O});
  AddSightLine(record, {Spt, previous->EntryIntersect.IslandIntersect});
  AddSightLine(record, {Spt, onOuter});
  const Points inner = Chords(previous->CalculatedEntry.InnerDefinitionLine, Chord(junction));
  if (inner.size() >= 2) {
    size_t segment = 0;
    StationOf(inner, O, &onInner, &segment);
    Points area{Spt, onOuter, onInner};
    // The vertices after the one nearest O.
    size_t nearest = Dist(inner[segment], O) <= Dist(inner[segment + 1], O) ? segment : segment + 1;
    for (size_t i = nearest + 1; i < inner.size(); ++i) area.push_back(inner[i]);
    AddArea(record, standard, area);
  }
  return FinishTest(record, standard, junction, arm, flags, Spt, found, O, 0.0, standard->Object.Symbol == 1 ? 1 : 0,
                    V, D);
}

// ---- The junction pass ---------------------------------------------------------------------------------

namespace {

void RunTest(const SightTestRow *row, MelbrinVisibility *record, DesignStandard_Visibility *standard,
             Junction *junction, JunctionArm *arm) {
  // An inactive record is not tested, but its old polylines are already gone, as they are cleared
  // when it is looked up.
  if (!record || !(record->Flags & VISFLAG_Active)) return;
  // A failed test may have left the bit from an earlier success; without this the drawing would go
  // on showing the record.
  if (!row->Function(record, standard, junction, arm, 0)) record->Flags &= ~kVisibilityGripsOffered;
}

}  // namespace

// Two passes over the enabled standards: type 2 belongs to the ring and runs once without an arm,
// the other types run once for each arm. A test that fails marks its own record and does not stop
// the pass.
int32_t CalculateJunctionVisibility(Junction *junction, int32_t flags) {
  if (!junction) return -1;
  if (!junction->Standard) return 1;
  if (flags & kSightTestsFromPending) {
    // The stored options replace those passed in and are cleared, so they apply to one calculation
    // only.
    flags = int32_t(junction->VisibilityOptionState);
    junction->VisibilityOptionState = 0;
  }
  // Bit 1 suppresses the calculation, which still counts as a success.
  if (flags & 1) return 1;
  // Must precede the lookups below, which match records by the pointers restored here.
  ValidateJunctionVisibility(junction);
  LinkedList *standards = &junction->Standard->VisibilityList;
  for (auto *standard = static_cast<DesignStandard_Visibility *>(standards->Head); standard;
       standard = NextRecord(standard)) {
    if (!IsVisibilityStandardRecord(standard) || !(standard->Flags & kVisibilityStandardEnabled) || standard->Type != 2)
      continue;
    const SightTestRow *row = FindSightTest(standard->Type);
    if (!row || !row->Function) continue;
    RunTest(row, FindOrCreateJunctionVisibility(junction, nullptr, standard, true, true), standard, junction, nullptr);
  }
  const uint32_t arms = GetArmCount(junction);
  if (arms == 0) return 1;
  for (uint32_t slot = 0; slot < arms && slot < uint32_t(kJunctionArmSlots); ++slot) {
    JunctionArm *arm = junction->ArmTable[slot].Arm;
    // The arms fill the table from the start, so the first empty slot ends the pass.
    if (!arm) break;
    if (arm->Flags & kSightTestSkippedArms) continue;
    for (auto *standard = static_cast<DesignStandard_Visibility *>(standards->Head); standard;
         standard = NextRecord(standard)) {
      if (!IsVisibilityStandardRecord(standard) || !(standard->Flags & kVisibilityStandardEnabled) ||
          standard->Type == 2)
        continue;
      const SightTestRow *row = FindSightTest(standard->Type);
      if (!row || !row->Function) continue;
      RunTest(row, FindOrCreateJunctionVisibility(junction, arm, standard, true, true), standard, junction, arm);
    }
  }
  return 1;
}

// ---- Grips ---------------------------------------------------------------------------------------------

int32_t ProcessVisibilitySubjectGrip(Junction *junction, DwgEntityGrip *grip, const sPoint *point) {
  // Moving the grip gives the record its own copy of the standard, so the shared one keeps its
  // values. The new place becomes an angle and a lane in that copy, and the test is run again from
  // it.
  if (!junction || !grip || !point) return -1;
  auto *record = static_cast<MelbrinVisibility *>(grip->SourceObject);
  if (!record || RecordHeader(record)->StructID != STRUCTID_JunctionVisibility) return -1;
  DesignStandard_Visibility *standard = record->Standard;
  if (!standard && junction->Standard)
    FindVisibilityStandard(record->StandardID, STRUCTID_DesignStandard_JunctionVisibility,
                           &junction->Standard->VisibilityList, &standard);
  if (!standard) return -1;
  DesignStandard_Visibility *copy = record->OwnedStandard;
  const bool made = !copy;
  if (made) {
    // Only circulatory records can be moved. This is checked before a copy is made, so a refusal
    // leaves nothing to release.
    if (standard->Type != 2) return -1;
    void *out = nullptr;
    if (NewVisibilityStandard(&out, STRUCTID_DesignStandard_JunctionVisibility, standard, __FILE__, __LINE__) != 1 || !out)
      return -1;
    copy = static_cast<DesignStandard_Visibility *>(out);
  }
  if (copy->Type != 2) return -1;
  // From here on Effective returns the copy, and later recalculations keep the moved subject.
  record->OwnedStandard = copy;
  const double k = K(junction), s = S(junction);
  const sPoint &C = junction->Location;
  const DrawingSettings *settings = junction->HostData.Settings;
  // The same zero as in CirculatoryVisibilityTest; the two must agree or the subject would jump
  // when the grip is released.
  const double beta = (settings ? settings->AngleBase * kPi / 180000.0 : 0.0) + kPi / 2.0;
  const double distance = Dist(C, *point);
  double e = 0.0;
  // A car's grip stands 3 m behind its front, so the angle is moved forward by that much arc: at
  // 20 m from the centre that is 0.15 rad. At the centre itself the division has no meaning and is
  // left out.
  if (copy->Subject.Symbol == VISSYMBOL_Car && distance > 0.0)
    e = (junction->HostData.DrivingConvention == kDriveLeftHand ? -1.0 : 1.0) * 3.0 * kMetre * k / distance;
  (void)s;
  copy->Subject.LongitudalMethod = 12;
  // Stored in whole degrees, clockwise positive, so the subject settles on the nearest degree. At
  // factor 1 a point 30 degrees clockwise of beta is stored as 30.
  copy->Subject.LongitudalOffset = int32_t(std::lround(-((Bearing(C, *point) + e - beta) * 180.0 / kPi / k)));
  int32_t armNumber = 0, lane = 0;
  sPoint where = *point;
  // The lane is taken over only where the point is found and belongs to no arm; elsewhere the
  // previous lane number stays. The lane comes back counted from 0.
  if (FindPositionInJunction(junction, &where, 100000.0 * k, false, &armNumber, &lane, nullptr, nullptr, nullptr,
                             nullptr) == 1 &&
      armNumber < 0)
    copy->Subject.LaneNumber = lane + 1;
  // The test only appends polylines. It is called directly here, so the old ones have to be
  // cleared first.
  ClearVisibilityPolylineList(&record->SplayLineList);
  ClearVisibilityPolylineList(&record->VisibilityAreaList);
  JunctionArm *arm = record->ArmIndex > 0 ? FindJunctionArmByIndex(junction, record->ArmIndex, false) : nullptr;
  // The copy is passed as the standard, and the flag makes the label say that the test has been
  // modified.
  if (!CirculatoryVisibilityTest(record, copy, junction, arm, kVisibilityModified))
    record->Flags &= ~kVisibilityGripsOffered;
  // The grip has been dealt with even if the test failed; the failure is on the record.
  return 1;
}

// The object follows from the subject and the distance, so its grip cannot be moved.
int32_t ProcessVisibilityObjectGrip(Junction *, DwgEntityGrip *, const sPoint *) { return -1; }
