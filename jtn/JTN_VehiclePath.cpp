/*
** Vehicle paths through a roundabout and positions in it (see JTN_VehiclePath.h). Units: database units
** (1 mm = 1000 x the drawing-unit factor, 0 counting as 1), radians anticlockwise from +x; s the driving
** side factor; C the junction centre. AddArcVerticesToPolyline turns clockwise for +1, anticlockwise for
** -1, so an arc with the traffic takes -s.
*/
#include "jtn/JTN_VehiclePath.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_HostInterface.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_SlicedPath.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolylineEdit.h"
#include "general/GEN_CIRCLES.h"
#include "general/GEN_LINES.h"
#include "general/GEN_PLANE.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_Carriageway.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_LinageCirculatory.h"
#include "jtn/JTN_SplineJoin.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kJoinTension = 0.55;
constexpr double kRingTension = 0.35;
constexpr double kRingFactor = 0.994;
constexpr double kSmallestTurn = 0.003;
constexpr double kOneTouchTurn = 300.0 * kPi / 180.0;
// How far (metres) a vehicle line may run outside the carriageway: its kerb lines and the corridor's
// joins are chords of their curves.
constexpr double kCarriagewayTolerance = 0.05;
constexpr const char16_t *kTextLeavesCarriageway =
    u"Vehicle path from arm %d lane %d to arm %d lane %d refused: it leaves the carriageway by %.2f m at %.3f, %.3f";
// The other reasons a movement whose arms both take part gets no path.
constexpr const char16_t *kTextNoCorridor =
    u"Vehicle path from arm %d lane %d to arm %d lane %d refused: its entry and exit lanes could not be joined";
constexpr const char16_t *kTextNotFitted =
    u"Vehicle path from arm %d lane %d to arm %d lane %d refused: no path could be fitted between its lane edges";
constexpr const char16_t *kTextMissesExit =
    u"Vehicle path from arm %d lane %d to arm %d lane %d refused: the path does not reach the exit arm";
// Movements that cannot be asked of the roundabout as it stands: the user is told which and why.
constexpr const char16_t *kTextNotRoundabout =
    u"Vehicle path from arm %d lane %d to arm %d lane %d refused: the junction is not a roundabout";
constexpr const char16_t *kTextNoOutput =
    u"Vehicle path from arm %d lane %d to arm %d lane %d refused: no polyline was given for the path";
constexpr const char16_t *kTextArmsNotBuilt =
    u"Vehicle path from arm %d lane %d to arm %d lane %d refused: the roundabout's arms are not built";
// The same naming the arm at fault (its number last).
constexpr const char16_t *kTextNoSuchArm =
    u"Vehicle path from arm %d lane %d to arm %d lane %d refused: the roundabout has no arm %d";
constexpr const char16_t *kTextArmRefused =
    u"Vehicle path from arm %d lane %d to arm %d lane %d refused: arm %d cannot be used";
constexpr const char16_t *kTextArmNoEntry =
    u"Vehicle path from arm %d lane %d to arm %d lane %d refused: arm %d has no entry";
constexpr const char16_t *kTextArmNoExit =
    u"Vehicle path from arm %d lane %d to arm %d lane %d refused: arm %d has no exit";
constexpr const char16_t *kTextArmNoEntryLanes =
    u"Vehicle path from arm %d lane %d to arm %d lane %d refused: arm %d has no entry lanes";
constexpr const char16_t *kTextArmNoExitLanes =
    u"Vehicle path from arm %d lane %d to arm %d lane %d refused: arm %d has no exit lanes";
// JunctionArm::Flags bits of the lane rules.
constexpr uint32_t kArmEntryLaneWidthFromMouth = 1u << 15;
constexpr uint32_t kArmEntryLanesFromOffside = 1u << 16;
constexpr uint32_t kArmExitLaneWidthFromMouth = 1u << 18;
constexpr uint32_t kArmExitLanesFromOffside = 1u << 19;
constexpr uint32_t kMarkingsOn = 0x10;  // Junction::Flags2 and JunctionArm::Flags2: road markings on
// TraceFlags bits of the vehicle path.
constexpr uint32_t kTraceCorridor = 1u << 10;
constexpr uint32_t kTraceCorridorSlices = 1u << 11;
constexpr uint32_t kTestNoCorners = 1u << 21;
constexpr uint32_t kTestNoJumpSmoothing = 1u << 22;
constexpr uint32_t kTestBendOffsets = 1u << 27;

double Factor(const Junction *j) {
  const double f = j->HostData.DBUnitToDwgDistanceFactor;
  return f == 0.0 ? 1.0 : f;
}
double Direction(const sPoint &from, const sPoint &to) { return std::atan2(to.y - from.y, to.x - from.x); }
double Plan(const sPoint &a, const sPoint &b) { return std::hypot(b.x - a.x, b.y - a.y); }
sPoint AtRadius(const sPoint &c, double radius, double angle) {
  return sPoint{c.x + radius * std::cos(angle), c.y + radius * std::sin(angle), 0.0};
}
sPoint Towards(const sPoint &from, const sPoint &to, double distance) {
  const double d = Plan(from, to);
  if (!(d > 0.0)) return from;
  return sPoint{from.x + (to.x - from.x) * distance / d, from.y + (to.y - from.y) * distance / d, from.z};
}
sPoint Mid(const sPoint &a, const sPoint &b) { return sPoint{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0}; }
// Reduced to (-pi, pi].
double Reduced(double a) {
  a = std::remainder(a, 2.0 * kPi);
  return a <= -kPi ? a + 2.0 * kPi : a;
}

JunctionRoundabout *Roundabout(Junction *j) {
  return j && j->Type == JUNCTION_Roundabout ? static_cast<JunctionRoundabout *>(j) : nullptr;
}

// ---- Lane edges -------------------------------------------------------------------------------------------

sPLineVertex *NearestVertex(const sPLine *line, const sPoint &p) {
  sPLineVertex *best = nullptr;
  double bestD = 0.0;
  for (sPLineVertex *v = line->GetFirstVertex(); v; v = v->Next) {
    const double d = Plan(v->Point, p);
    if (!best || d < bestD) best = v, bestD = d;
  }
  return best;
}

int32_t IndexOf(const sPLineVertex *v) {
  int32_t i = 0;
  for (const sPLineVertex *w = v; w && w->Prev; w = w->Prev) ++i;
  return i;
}

// A control vertex of a lane edge: the source's first or last vertex, or its vertex nearest to a point.
struct Control {
  enum Kind { First, Last, Nearest } kind;
  sPoint point;
  double offset;
};
Control AtFirst(double offset) { return Control{Control::First, {}, offset}; }
Control AtLast(double offset) { return Control{Control::Last, {}, offset}; }
Control NearestTo(const sPoint &p, double offset) { return Control{Control::Nearest, p, offset}; }

// The variable offset of source through the control vertices (in any order; of two at one vertex the
// later given wins), into target. Arcs of the source are cut into chords of at most chord first, so
// that every offset vertex lies on its own vertex's normal.
bool OffsetThrough(sPLine *target, const sPLine *source, const std::vector<Control> &controls, double chord) {
  DropsPLineVertexList(target);
  sPLine copy;
  if (sPLineRemoveBulges(source, &copy, chord) != 1 || !copy.IsALine()) {
    copy.Drop();
    return false;
  }
  std::vector<std::pair<sPLineVertex *, double>> at;
  for (const Control &c : controls)
    at.push_back({c.kind == Control::First  ? copy.GetFirstVertex()
                  : c.kind == Control::Last ? copy.GetLastVertex()
                                            : NearestVertex(&copy, c.point),
                  c.offset});
  std::stable_sort(at.begin(), at.end(), [](const auto &a, const auto &b) { return IndexOf(a.first) < IndexOf(b.first); });
  std::vector<sPLineVertex *> vertices;
  std::vector<double> offsets;
  for (const auto &[v, o] : at) {
    if (!vertices.empty() && vertices.back() == v) {
      offsets.back() = o;
      continue;
    }
    vertices.push_back(v);
    offsets.push_back(o);
  }
  // The stretch ends at its last control vertex, whose direction is then the one it arrives in: a kerb
  // that turns back beyond it does not tilt the last offset.
  if (vertices.size() >= 2 && vertices.back()->Next) DropPolylineFromVertex(vertices.back()->Next, true);
  const bool made = vertices.size() >= 2 &&
                    VariableOffsetPolyline(target, nullptr, vertices.data(), offsets.data(), int32_t(vertices.size()),
                                           0.0, nullptr, 0) == 1 &&
                    target->IsALine();
  copy.Drop();
  if (!made) DropsPLineVertexList(target);
  return made;
}

// The point `ahead` further along the line from its point nearest p.
sPoint PointMovedOn(sPLine *line, const sPoint &p, double ahead) {
  double along = 0.0;
  sPoint moved = p;
  if (MinDistanceTosPLine(line, &p, nullptr, nullptr, nullptr, &along, nullptr) == 1)
    GetPointAlongOnsPLine(line, nullptr, 0.0, 1, 0, along + ahead, nullptr, nullptr, &moved, nullptr);
  return moved;
}

// ---- Joins ------------------------------------------------------------------------------------------------

void AppendPoints(sPLine *line, const sPLine *points, double tolerance) {
  for (const sPLineVertex *v = points->GetFirstVertex(); v; v = v->Next) AddsPLineVertexIfNew(line, &v->Point, 0.0, tolerance);
}

// The spline join from `from` leaving along leave to `to` arriving along arrive, appended to line.
void Join(sPLine *line, const sPoint &from, double leave, const sPoint &to, double arrive, double tension, double step,
          double scale) {
  sPLine join;
  if (BuildSplineJoinPolyline(&join, scale, step, &from, leave, &to, arrive, &tension, nullptr, nullptr) == 1)
    AppendPoints(line, &join, step / 1000.0);
  join.Drop();
}

// The arc about centre from start to end with the traffic (sense -s), appended to line.
void ArcWithTraffic(sPLine *line, const sPoint &start, const sPoint &end, const sPoint &centre, double s, double step) {
  sPLine arc;
  AddArcVerticesToPolyline(&start, &end, &centre, step, &arc, -s, false, 0, false, 0.0);
  AppendPoints(line, &arc, step / 1000.0);
  arc.Drop();
}

void DropLast(sPLine *line) {
  if (sPLineVertex *last = line->GetLastVertex()) DropsPLineVertex(last);
}

// The last point of the entry line dropped and the exit line appended reversed.
void FinishWithExit(sPLine *entry, const sPLine *exit) {
  DropLast(entry);
  AppendsPLine(entry, exit, 1);
}

struct Movement {
  JunctionRoundabout *r = nullptr;
  JunctionArm *entry = nullptr;
  JunctionArm *exit = nullptr;
  JunctionPathData *q = nullptr;
  DwgEntityPLine *lines[4] = {};  // entry A, entry B, exit A, exit B
  int32_t entryLanes = 0, exitLanes = 0;
  double w = 0.0;
  double turn = 0.0;
  int32_t c = 0;
  bool entryLast = false, exitLast = false, cOutermost = false, turnFlag = false, sharedKerb = false;
  const sPLine *guide = nullptr;  // the exit's spiral marking guide, when one applies
  bool guideAtStart = false;      // the spiral A line joined the guide straight from the entry
  double s = 1.0;
  double f = 1.0;

  sPLine &EntryA() { return lines[0]->PLine; }
  sPLine &EntryB() { return lines[1]->PLine; }
  sPLine &ExitA() { return lines[2]->PLine; }
  sPLine &ExitB() { return lines[3]->PLine; }
  double Step() const { return 2.0 * w; }
  // The direction of travel with the traffic at a point of a circle about the centre.
  double Tangent(const sPoint &p) const { return Direction(r->Location, p) + s * kPi / 2.0; }
  double Sweep(const sPoint &a, const sPoint &b) const {
    double a1 = 0.0, a2 = 0.0;
    return CalcSweepAboutJunctionCentre(r, &a, &b, &a1, &a2);
  }
};

// Join from the end of entry X to the end of exit X, then exit X reversed.
void DirectBuilder(Movement &m, sPLine &entry, const sPLine &exit) {
  const sPLineVertex *e = entry.GetLastVertex(), *x = exit.GetLastVertex();
  if (!e || !x) return;
  const sPoint from = e->Point, to = x->Point;
  Join(&entry, from, PolylineEndOutwardAngle(&entry, false), to, PolylineEndOutwardAngle(&exit, false) + kPi,
       kJoinTension, m.Step(), m.f);
  FinishWithExit(&entry, &exit);
}

// The tangent point from p to the circle on the traffic's side (entering: the second point for right-hand
// traffic; leaving: mirrored), projected onto the circle; p itself projected when it lies inside.
sPoint TangentOnCircle(const Movement &m, double radius, const sPoint &p, bool entering) {
  sPoint t1{}, t2{};
  if (CircleTangentPoints(&m.r->Location, radius, &p, &t1, &t2) == 0.0 && Plan(m.r->Location, p) < radius) {
    sPoint out = AtRadius(m.r->Location, radius, Direction(m.r->Location, p));
    return out;
  }
  const bool second = entering == (m.s > 0.0);
  const sPoint &t = second ? t2 : t1;
  return AtRadius(m.r->Location, radius, Direction(m.r->Location, t));
}

// Both touch points moved to the circle point in the direction of their mid point when the traffic
// turns more than 300 degrees from T1 to T2; true then.
bool OneTouch(const Movement &m, double radius, sPoint &t1, sPoint &t2) {
  if (!(m.Sweep(t1, t2) > kOneTouchTurn)) return false;
  t1 = t2 = AtRadius(m.r->Location, radius, Direction(m.r->Location, Mid(t1, t2)));
  return true;
}

// Join to T1, the arc T1 -> T2 with the traffic (unless one touch), join to the exit end; exit reversed.
// The joins meet the ring along it, or, where a touch point was held short of an island (straight), along
// the line from the end they join: a join turned to the ring there would swing out over the lane's other
// edge.
void RingJoin(Movement &m, sPLine &entry, const sPLine &exit, double radius, const sPoint &t1, const sPoint &t2,
              bool oneTouch, double tension1, double tension2, bool straight1 = false, bool straight2 = false) {
  const sPoint from = entry.GetLastVertex()->Point, to = exit.GetLastVertex()->Point;
  Join(&entry, from, PolylineEndOutwardAngle(&entry, false), t1, straight1 ? Direction(from, t1) : m.Tangent(t1),
       tension1, m.Step(), m.f);
  if (!oneTouch) ArcWithTraffic(&entry, t1, t2, m.r->Location, m.s, m.Step());
  else AddsPLineVertexIfNew(&entry, &t1, 0.0, m.Step() / 1000.0);
  Join(&entry, t2, straight2 ? Direction(t2, to) : m.Tangent(t2), to, PolylineEndOutwardAngle(&exit, false) + kPi,
       tension2, m.Step(), m.f);
  FinishWithExit(&entry, &exit);
  (void)radius;
}

// The touch point of an A line's end on the ring: the tangent point, or, when the arm's mouth and the
// kerb's island centre lie on one side of the line's end direction, the ring point halfway between the
// tangent point and the ring point towards the island centre.
sPoint RingTouchPoint(const Movement &m, const sPLine &line, double radius, const JunctionArmIntersect &side,
                      int32_t lane, bool entering) {
  const sPoint end = line.GetLastVertex()->Point;
  sPoint ce = side.IslandCentre;
  if (lane > 0) PolylineEndRadius(&line, m.Step(), &ce);
  const sPoint tt = TangentOnCircle(m, radius, end, entering);
  const double direction = PolylineEndOutwardAngle(&line, false);
  if (SideOfBearing(&end, direction, &side.PointB) == SideOfBearing(&end, direction, &ce)) {
    const sPoint towards = AtRadius(m.r->Location, radius, Direction(m.r->Location, ce));
    return AtRadius(m.r->Location, radius, Direction(m.r->Location, Mid(tt, towards)));
  }
  return tt;
}

void RingBuilder(Movement &m) {
  sPLine &entry = m.EntryA();
  const sPLine &exit = m.ExitA();
  if (!entry.GetLastVertex() || !exit.GetLastVertex()) return;
  if (!m.turnFlag || std::fabs(m.turn) < kPi / 2.0) {
    DirectBuilder(m, entry, exit);
    return;
  }
  double radius = CirculatoryLaneRadius(m.r, m.c);
  if (m.c == 0 && m.r->ApronWidth < 0.0) radius = m.r->CentreIslandDiameter / 2.0 + m.r->ApronWidth;
  if (m.q->TurnRadiusCallback) {
    double copy = radius;
    double *kept = m.q->InnerTurnRadius;
    m.q->InnerTurnRadius = &copy;
    const int32_t answered = m.q->TurnRadiusCallback(m.q);
    m.q->InnerTurnRadius = kept;
    if (answered == 1 && copy >= radius) radius = copy;
  }
  sPoint t1 = RingTouchPoint(m, entry, radius, m.entry->EntryIntersect, m.q->EntryLane, true);
  sPoint t2 = RingTouchPoint(m, exit, radius, m.exit->ExitIntersect, m.q->ExitLane, false);
  const bool one = OneTouch(m, radius, t1, t2);
  RingJoin(m, entry, exit, radius, t1, t2, one, kRingTension, kRingTension);
}

// The touch point of a nearside edge's tangent from its end (the entry's, or the exit's going back against
// the traffic) on the ring, held short of the first splitter-island nose of another arm that the tangent
// would pass: a kerb end far out from the circle, beside a neighbour close round it, has its tangent reach
// the ring tens of degrees on, across that neighbour's island, and a path laid beside the edge runs over
// the island. The touch point then moves back to the ring point in the direction of the nose's near
// end, where the edge meets the ring before the island starts (*held then). A tangent that touches the
// ring before any nose keeps its point.
sPoint ClearOfNoses(const Movement &m, double radius, const sPoint &end, const sPoint &touch, bool entering,
                    bool *held) {
  constexpr uint32_t kNoNose = ARM_Deleted | ARM_CalculationFailed | ARM_NoEntry | ARM_NoExit;
  double nearest = entering ? m.Sweep(end, touch) : m.Sweep(touch, end);
  const sPoint *stop = nullptr;
  for (const JunctionArmSlot &slot : m.r->ArmTable) {
    const JunctionArm *arm = slot.Arm;
    if (!arm || arm == m.entry || arm == m.exit || (arm->Flags & kNoNose)) continue;
    const sPoint &nose = entering ? arm->ExitIntersect.IslandIntersect : arm->EntryIntersect.IslandIntersect;
    const double at = entering ? m.Sweep(end, nose) : m.Sweep(nose, end);
    if (at < nearest) nearest = at, stop = &nose;
  }
  *held = stop != nullptr;
  return stop ? AtRadius(m.r->Location, radius, Direction(m.r->Location, *stop)) : touch;
}

void TurnBuilder(Movement &m) {
  sPLine &entry = m.EntryB();
  const sPLine &exit = m.ExitB();
  if (!entry.GetLastVertex() || !exit.GetLastVertex()) return;
  const double radius =
      m.cOutermost ? kRingFactor * m.r->InscribedCircleRadius() : CirculatoryLaneRadius(m.r, m.c + 1);
  const sPoint entryEnd = entry.GetLastVertex()->Point, exitEnd = exit.GetLastVertex()->Point;
  bool held1 = false, held2 = false;
  sPoint t1 = ClearOfNoses(m, radius, entryEnd, TangentOnCircle(m, radius, entryEnd, true), true, &held1);
  sPoint t2 = ClearOfNoses(m, radius, exitEnd, TangentOnCircle(m, radius, exitEnd, false), false, &held2);
  const bool one = OneTouch(m, radius, t1, t2);
  RingJoin(m, entry, exit, radius, t1, t2, one, m.entryLast ? kJoinTension : kRingTension,
           m.exitLast ? kJoinTension : kRingTension, held1 && !one, held2 && !one);
}

// ---- Spiral markings ----------------------------------------------------------------------------------------

constexpr double kSpiralTurn = 135.0 * kPi / 180.0;
constexpr double kSpiralInwardTurn = 150.0 * kPi / 180.0;
constexpr double kSpiralSmallestArc = 5.0 * kPi / 180.0;
constexpr double kSpiralLargestArc = 270.0 * kPi / 180.0;
constexpr double kSpiralRayStep = 15.0 * kPi / 180.0;
constexpr double kSpiralRayBase = 45.0 * kPi / 180.0;
constexpr double kSpiralWideTurn = 60.0 * kPi / 180.0;
constexpr double kSpiralArcStep = 30.0 * kPi / 180.0;
constexpr double kSpiralLastTension = 0.45;
// Arms the walk round the ring passes over: deleted, failed, without entry, or Flags bit 12.
constexpr uint32_t kSpiralArmSkipped = ARM_Deleted | ARM_CalculationFailed | ARM_NoEntry | (1u << 12);

// The guide's vertices from v to its end, with bulges and tags, appended to line.
void CopyGuideFrom(sPLine *line, const sPLineVertex *v, double tolerance) {
  for (; v; v = v->Next) {
    sPLineVertex *last = line->GetLastVertex();
    if (last && Plan(last->Point, v->Point) < tolerance) {
      last->Bulge = v->Bulge;
      continue;
    }
    if (sPLineVertex *copy = line->Add(&v->Point, v->Bulge, v->Tag1, v->Tag2, nullptr)) copy->Bulge = v->Bulge;
  }
}

struct SpiralContext {
  Movement &m;
  bool kerbsMeet = false;
  double turn = 0.0;  // with the traffic from the entry arm's intersect point to the exit arm's
  double Tolerance() const { return m.Step() / 1000.0; }
  double LaneRadius(int32_t k) const { return CirculatoryLaneRadius(m.r, k); }
  double End(const sPLine &line) const { return PolylineEndOutwardAngle(&line, false); }
  // The point where the ray from the centre at the angle of the entry's island intersect turned by
  // s x (15 degrees x entry lane + 45 degrees) first crosses the guide, with the guide's direction there.
  bool RayOnGuide(sPoint *q, double *direction, const sPLineVertex **vertex) const {
    const sPoint &c = m.r->Location;
    const double a = Direction(c, m.entry->EntryIntersect.IslandIntersect) +
                     m.s * (kSpiralRayStep * m.q->EntryLane + kSpiralRayBase);
    const sPoint far = AtRadius(c, 2.0 * m.r->InscribedCircleRadius(), a);
    sPLine hits;
    const bool crossed = IntersectsPLineAndLine(&hits, m.guide, c, far, false, nullptr, nullptr) > 0 && hits.GetFirstVertex();
    sPoint first = crossed ? hits.GetFirstVertex()->Point : sPoint{};
    hits.Drop();
    if (!crossed) return false;
    sPLineVertex *segment = nullptr;
    return MinDistanceTosPLine(m.guide, &first, q, nullptr, &segment, nullptr, direction) == 1 &&
           (*vertex = segment, true);
  }
};

// The spiral A builder; false (line unchanged) when it cannot follow the guide.
bool SpiralBuilderA(SpiralContext &x) {
  Movement &m = x.m;
  sPLine &entry = m.EntryA();
  const sPLine &exit = m.ExitA();
  if (!m.guide || !entry.GetLastVertex() || !exit.GetLastVertex()) return false;
  const int32_t lanes = m.r->CirculatoryLanes, inLane = m.q->EntryLane;
  const sPoint P0 = entry.GetLastVertex()->Point, P1 = exit.GetLastVertex()->Point;
  const double leave = x.End(entry), arrive = x.End(exit) + kPi;
  const sPoint &c = m.r->Location;
  int32_t k = std::min(inLane, lanes - 1);
  if (x.turn > kSpiralTurn || !x.kerbsMeet) {
    if (!m.exitLast) {
      if ((inLane != 0 && !m.entryLast) || (m.entryLast && x.turn > kSpiralInwardTurn)) k = std::min(inLane - 1, lanes - 1);
      const double R = x.LaneRadius(std::max(k, int32_t(0)));
      const sPoint T1 = TangentOnCircle(m, R, P0, true), T2 = TangentOnCircle(m, R, P1, false);
      Join(&entry, P0, leave, T1, m.Tangent(T1), kJoinTension, m.Step(), m.f);
      const double between = std::fabs(SignedAngleAroundCentre(&T1, &T2, &c));
      if (between > kSpiralSmallestArc && between < kSpiralLargestArc) ArcWithTraffic(&entry, T1, T2, c, m.s, m.w);
      const sPoint end = entry.GetLastVertex()->Point;
      Join(&entry, end, x.End(entry), P1, arrive, kJoinTension, m.Step(), m.f);
      FinishWithExit(&entry, &exit);
      return true;
    }
    sPoint q{};
    double direction = 0.0;
    const sPLineVertex *v = nullptr;
    if (FindPolylineSideChangeVertex(m.guide, &P0, &q, &direction, &v)) {
      Join(&entry, P0, leave, q, direction, kJoinTension, m.Step(), m.f);
      CopyGuideFrom(&entry, v ? v->Next : nullptr, x.Tolerance());
      m.guideAtStart = true;
    } else {
      if (!m.entryLast && inLane > 0) k = std::min(inLane - 1, lanes - 1);
      const double R = x.LaneRadius(std::max(k, int32_t(0)));
      const sPoint T1 = TangentOnCircle(m, R, P0, true);
      Join(&entry, P0, leave, T1, m.Tangent(T1), kJoinTension, m.Step(), m.f);
      sPLine hits;
      const sPLineVertex *from = m.guide->GetFirstVertex();
      if (IntersectsPLineAndCircle(&hits, m.guide, c, R, nullptr, nullptr) > 0 && hits.GetFirstVertex()) {
        if (auto *segment = static_cast<const sPLineVertex *>(hits.GetFirstVertex()->UserPointer)) {
          const sPoint &hit = hits.GetFirstVertex()->Point;
          from = segment->Next && Plan(segment->Next->Point, hit) < Plan(segment->Point, hit) ? segment->Next : segment;
        }
      }
      hits.Drop();
      ArcWithTraffic(&entry, T1, from->Point, c, m.s, m.w);
      CopyGuideFrom(&entry, from, x.Tolerance());
    }
    FinishWithExit(&entry, &exit);
    return true;
  }
  if (m.exitLast) {
    sPoint q{};
    double direction = 0.0;
    const sPLineVertex *v = nullptr;
    if (!x.RayOnGuide(&q, &direction, &v)) return false;
    Join(&entry, P0, leave, q, direction, kJoinTension, m.Step(), m.f);
  } else {
    Join(&entry, P0, leave, P1, arrive, kJoinTension, m.Step(), m.f);
  }
  FinishWithExit(&entry, &exit);
  return true;
}

// The spiral B builder, after the spiral A builder.
void SpiralBuilderB(SpiralContext &x) {
  Movement &m = x.m;
  sPLine &entry = m.EntryB();
  const sPLine &exit = m.ExitB();
  if (!entry.GetLastVertex() || !exit.GetLastVertex()) return;
  const int32_t lanes = m.r->CirculatoryLanes, inLane = m.q->EntryLane;
  const sPoint P0 = entry.GetLastVertex()->Point, P1 = exit.GetLastVertex()->Point;
  const double leave = x.End(entry), arrive = x.End(exit) + kPi;
  const sPoint &c = m.r->Location;
  if (!x.kerbsMeet) {
    int32_t k = inLane;
    if (!m.exitLast) {
      if ((!m.entryLast && inLane > 0) || (m.entryLast && x.turn > kSpiralInwardTurn)) --k;
    } else if (!m.entryLast && inLane > 0) {
      --k;
    }
    const double R = x.LaneRadius(std::min(k + 1, lanes));
    const double inner = kRingFactor * R;
    if (!m.exitLast) {
      sPoint q{};
      double direction = 0.0;
      const sPLineVertex *v = nullptr;
      const bool reached = FindPolylineSideChangeVertex(m.guide, &P0, &q, &direction, &v) && Plan(c, q) >= inner;
      if (!reached) {
        q = TangentOnCircle(m, inner, P0, true);
        direction = m.Tangent(q);
      }
      Join(&entry, P0, leave, q, direction, kJoinTension, m.Step(), m.f);
      if (reached) {
        CopyGuideFrom(&entry, v ? v->Next : nullptr, x.Tolerance());
      } else {
        sPLine hits;
        if (IntersectsPLineAndCircle(&hits, m.guide, c, R, nullptr, nullptr) > 0 && hits.GetFirstVertex()) {
          const sPoint hit = hits.GetFirstVertex()->Point;
          auto *segment = static_cast<const sPLineVertex *>(hits.GetFirstVertex()->UserPointer);
          ArcWithTraffic(&entry, q, hit, c, m.s, m.w);
          if (segment)
            CopyGuideFrom(&entry, segment->Next && Plan(segment->Next->Point, hit) < Plan(segment->Point, hit) ? segment->Next : segment,
                          x.Tolerance());
        } else {
          const sPoint q2 = TangentOnCircle(m, inner, P1, false);
          ArcWithTraffic(&entry, q, q2, c, m.s, m.w);
          Join(&entry, q2, m.Tangent(q2), P1, arrive, kJoinTension, m.Step(), m.f);
        }
        hits.Drop();
      }
    } else {
      const bool outermost = k + 1 >= lanes;
      const double ring = outermost ? kRingFactor * m.r->InscribedCircleRadius() : R;
      JunctionArm *before = GetPreviousArm(m.r, m.exit, kSpiralArmSkipped);
      JunctionArm *after = GetNextArm(m.r, m.entry, kSpiralArmSkipped);
      if (!m.guideAtStart) {
        const sPoint q = TangentOnCircle(m, inner, P0, true);
        Join(&entry, P0, leave, q, m.Tangent(q), kJoinTension, m.Step(), m.f);
        JunctionArm *arm = after;
        for (int32_t guard = 0; arm && arm != m.exit && arm != m.entry && guard < kJunctionArmSlots; ++guard) {
          const sPoint from = entry.GetLastVertex()->Point;
          if (outermost) {
            ArcWithTraffic(&entry, from, AtRadius(c, ring, Direction(c, arm->EntryIntersect.IslandIntersect)), c, m.s, m.w);
          } else {
            ArcWithTraffic(&entry, from, AtRadius(c, R, Direction(c, arm->ExitIntersect.IslandIntersect)), c, m.s, m.w);
            const sPoint at = entry.GetLastVertex()->Point;
            ArcWithTraffic(&entry, at, AtRadius(c, R, Direction(c, arm->EntryIntersect.IslandIntersect)), c, m.s, m.w);
          }
          if (arm == before) break;
          arm = GetNextArm(m.r, arm, kSpiralArmSkipped);
        }
      }
      // Only an arm between the entry and the exit: the entry's or the exit's own island intersect lies
      // behind the line or beyond its end.
      JunctionArm *towards = m.guideAtStart ? after : before;
      if (towards && towards != m.entry && towards != m.exit) {
        const sPoint target = towards->EntryIntersect.IslandIntersect;
        const sPoint from = entry.GetLastVertex()->Point;
        Join(&entry, from, x.End(entry), target, m.Tangent(target), kJoinTension, m.Step(), m.f);
      }
      double tension = kJoinTension;
      if (m.entryLast && m.exitLast) {
        for (int32_t guard = 0; guard < 12; ++guard) {
          const sPoint from = entry.GetLastVertex()->Point;
          if (!(std::fabs(SignedAngleAroundCentre(&from, &P1, &c)) > kSpiralWideTurn)) break;
          ArcWithTraffic(&entry, from, AtRadius(c, R, Direction(c, from) + m.s * kSpiralArcStep), c, m.s, m.w);
          tension = kSpiralLastTension;
        }
      }
      const sPoint from = entry.GetLastVertex()->Point;
      Join(&entry, from, x.End(entry), P1, arrive, tension, m.Step(), m.f);
    }
    FinishWithExit(&entry, &exit);
    return;
  }
  sPoint q{};
  double direction = 0.0;
  const sPLineVertex *v = nullptr;
  bool join = true, fromGuide = false;
  if (m.exitLast) {
    const sPLine &kerb = m.exit->CalculatedExit.OuterDefinitionLine;
    join = MinDistanceTosPLine(&kerb, &m.exit->ExitIntersect.PointB, &q, nullptr, nullptr, nullptr, &direction) == 1;
    direction += kPi;
  } else if (m.entryLast) {
    q = P1;
    direction = arrive;
  } else {
    join = x.RayOnGuide(&q, &direction, &v);
    fromGuide = join;
  }
  if (join) {
    Join(&entry, P0, leave, q, direction, kJoinTension, m.Step(), m.f);
    if (fromGuide) CopyGuideFrom(&entry, v ? v->Next : nullptr, x.Tolerance());
  }
  FinishWithExit(&entry, &exit);
}

// The angle the line sweeps about the centre with the traffic, summed vertex by vertex.
double SweepWithTraffic(const Movement &m, const sPLine &line) {
  double sweep = 0.0;
  for (const sPLineVertex *v = line.GetFirstVertex(); v && v->Next; v = v->Next)
    sweep += m.s * SignedAngleAroundCentre(&v->Point, &v->Next->Point, &m.r->Location);
  return sweep;
}

// A spiral corridor that the ordinary builders replace: edges that cross, or an edge that does not turn
// with the movement (within a quarter turn), as where the guide ends beside the entry of a U-turn.
bool SpiralCorridorUnsound(Movement &m) {
  if (FirstPolylinesIntersection(&m.EntryA(), &m.EntryB(), nullptr, true, true, nullptr)) return true;
  const double turn = std::fabs(m.turn);
  return std::fabs(SweepWithTraffic(m, m.EntryA()) - turn) > kPi / 2.0 ||
         std::fabs(SweepWithTraffic(m, m.EntryB()) - turn) > kPi / 2.0;
}

// A movement refused after its lanes were found: the user is told which and why, as for a path that
// leaves the carriageway.
void SayRefused(const char16_t *text, const JunctionPathData &q) {
  DisplayCADText(WFormatString(text, int(q.EntryArm), int(q.EntryLane), int(q.ExitArm), int(q.ExitLane)).c_str());
}

void SayArmRefused(const char16_t *text, const JunctionPathData &q, int32_t arm) {
  DisplayCADText(
      WFormatString(text, int(q.EntryArm), int(q.EntryLane), int(q.ExitArm), int(q.ExitLane), int(arm)).c_str());
}

// Whether the lines of the arms a movement uses may be driven. With no arm refused, every arm's mouths
// must be usable (their island intersect and kerb point no further apart than the inscribed circle's
// reach). With an arm refused, the last full pass must have built the arms that take part (a pass that
// ended at an arm's kerbs left the others' lines unbuilt or from an older layout), and the two mouths the
// movement uses must be usable: a refused arm's own lines are never used.
bool MovementArmsBuilt(const JunctionRoundabout *r, const JunctionArm *entry, const JunctionArm *exit) {
  if (CountRefusedArms(r) == 0) return CheckJunctionArmIntersects(r);
  if (!(r->CalculationState & kCalcArmsBuilt)) return false;
  const double reach = 1.1 * (r->InscribedCircleRadius() + r->CurbOffset);
  const JunctionArmIntersect &E = entry->EntryIntersect, &X = exit->ExitIntersect;
  return Distance2DSQRD(&E.IslandIntersect, &E.PointB) <= reach * reach &&
         Distance2DSQRD(&X.IslandIntersect, &X.PointB) <= reach * reach;
}

// A path that stops short of its exit is no answer for the movement: its last point must lie outside the
// inscribed circle on the exit lane, between the lane's edges. (An exit's mouth may run almost along its
// arm, and a curved approach may bend its far end nearer another arm than its own: neither tells where
// the lane is.)
bool EndsOnExitArm(const Movement &m, const VehiclePathData &q) {
  // Asked for the slices alone, the last slice's middle stands for the path's end.
  const sPLineVertex *last = q.Output ? q.Output->GetLastVertex() : nullptr;
  if (!last && !(q.Slices && q.SliceCount > 0)) return false;
  const sPoint &p = last ? last->Point : q.Slices[q.SliceCount - 1].Mid;
  if (Plan(m.r->Location, p) <= m.r->InscribedCircleRadius()) return false;
  // Between the exit lane's edges (cut at the mouth, the arm's part kept): its distances to the two add up
  // to the width between them there. The edges' own bends and the corridor's chords leave it the
  // carriageway's slack.
  const sPLine &a = m.lines[2]->PLine, &b = m.lines[3]->PLine;
  sPoint onA{}, onB{};
  double toA = 0.0, toB = 0.0, widthA = 0.0, widthB = 0.0;
  if (MinDistanceTosPLine(&a, &p, &onA, &toA, nullptr, nullptr, nullptr) != 1 ||
      MinDistanceTosPLine(&b, &p, &onB, &toB, nullptr, nullptr, nullptr) != 1 ||
      MinDistanceTosPLine(&b, &onA, nullptr, &widthA, nullptr, nullptr, nullptr) != 1 ||
      MinDistanceTosPLine(&a, &onB, nullptr, &widthB, nullptr, nullptr, nullptr) != 1)
    return false;
  return toA + toB <= std::max(widthA, widthB) + kCarriagewayTolerance * 1e6 * m.f;
}

// The lane lines of one side of an arm for a movement: the side's lane rules.
bool SideLaneLines(const Junction *j, const JunctionArm *arm, bool exit, int32_t lane, int32_t laneCount, double e,
                   sPLine *outA, sPLine *outB) {
  const auto *r = static_cast<const JunctionRoundabout *>(j);
  const JunctionArmCalculatedSide &L = exit ? arm->CalculatedExit : arm->CalculatedEntry;
  const JunctionArmIntersect &I = exit ? arm->ExitIntersect : arm->EntryIntersect;
  const uint32_t fromOffside = exit ? kArmExitLanesFromOffside : kArmEntryLanesFromOffside;
  const uint32_t widthFromMouth = exit ? kArmExitLaneWidthFromMouth : kArmEntryLaneWidthFromMouth;
  const int32_t mode = (arm->Flags & fromOffside) ? 2 : 1;
  double width = exit ? arm->ExitLaneWidth : arm->EntryLaneWidth;
  if ((arm->Flags & widthFromMouth) && laneCount > 0) width = Plan(I.IslandIntersect, I.PointB) / laneCount;
  const int32_t roadLanes = exit ? arm->EffectiveTotalDepartLanes(r) : arm->EffectiveTotalApproachLanes();
  const double roadWidth = exit ? arm->RoadExitLaneWidth : arm->RoadApproachLaneWidth;
  const double additional = exit ? arm->ExitAdditionalLaneLength : arm->EntryAdditionalLaneLength;
  const double taper = exit ? arm->ExitTaperLaneLength : arm->EntryTaperLaneLength;
  const double s = DrivingSideFactor(j) * (exit ? -1.0 : 1.0);
  return BuildLaneEdgeLines(j, &L, &I, lane, mode, width, laneCount, additional, taper, roadWidth, roadLanes, s, 0.0,
                            0.0, e, 0.0, outA, outB);
}

void CopyToTraceLine(Junction *j, const sPLine &line, bool *found = nullptr) {
  sPLine *trace = GetNextTraceLine(j);
  if (found) *found = trace != nullptr;
  if (trace) CopysPline(trace, &line, __FILE__, __LINE__, false, nullptr, nullptr);
}

}  // namespace

// ---- Calculation helpers ---------------------------------------------------------------------------------

VehiclePathData *InitVehiclePathData(VehiclePathData *record) {
  if (!record) return record;
  const VehiclePathCallback kept = record->ParameterCallback;
  *record = VehiclePathData{};
  record->ParameterCallback = kept;
  return record;
}

PathHeader *InitJunctionPathWorkLists(PathHeader *work) {
  if (!work) return work;
  for (LinkedList *list : {&work->MainReports, &work->Models, &work->Sections, &work->Points}) InitalizeLList(list);
  return work;
}

double GetJunctionPathValue(VehiclePathData *record) {
  auto *q = static_cast<JunctionPathData *>(record);
  return q && q->Junction ? q->Junction->PathTest.Value7 : 0.0;
}

// ---- Building blocks ---------------------------------------------------------------------------------------

bool BuildLaneEdgeLines(const Junction *junction, const JunctionArmCalculatedSide *lines,
                        const JunctionArmIntersect *intersect, int32_t lane, int32_t laneMode, double laneWidth,
                        int32_t laneCount, double additionalLength, double taperLength, double roadLaneWidth,
                        int32_t roadLanes, double side, double lastB0, double lastB1, double laneA0, double laneA1,
                        sPLine *outA, sPLine *outB) {
  if (outA) DropsPLineVertexList(outA);
  if (outB) DropsPLineVertexList(outB);
  if (!junction || !lines || !intersect || !outA || !outB || lane < 0 || laneCount < 1) return false;
  auto *inner = const_cast<sPLine *>(&lines->ExtendedInnerLine);
  auto *outer = const_cast<sPLine *>(&lines->OuterDefinitionLine);
  if (!inner->IsALine() || !outer->IsALine()) return false;
  const JunctionArmIntersect &I = *intersect;
  const int32_t m = I.AdditionalLanes >= 1 ? 2 : laneMode;
  const int32_t k = lane, last = laneCount - 1;
  const double s = side;
  // The mouth vertices: of the nearside kerb its vertex nearest the island intersect, of the offside edge
  // its vertex there.
  const sPoint outerMouth = NearestVertex(outer, I.IslandIntersect)->Point;
  const sPoint &innerMouth = I.IslandIntersect;
  // Arcs of the kerbs as chords of a tenth of a lane: within about a millimetre of the arc.
  const double chord = (laneWidth > 0.0 ? laneWidth : roadLaneWidth) / 10.0;
  bool ok = true;
  // A: the offside edge.
  if (k == 0) {
    ok = OffsetThrough(outA, inner, {AtFirst(laneA0 * s), AtLast(laneA1 * s)}, chord);
  } else if (m == 1) {
    const double far = std::max(roadLanes - k, 1) * roadLaneWidth * s;
    ok = OffsetThrough(outA, outer,
                       {AtFirst(far), NearestTo(I.PointH1, far), NearestTo(outerMouth, std::max(laneCount - k, 1) * laneWidth * s)},
                       chord);
  } else {
    const double far = -std::min(k, roadLanes - 1) * roadLaneWidth * s;
    std::vector<Control> controls{AtFirst(far)};
    if (I.AdditionalLanes >= 1 && k == last) {
      const double ahead = std::min({roadLaneWidth, taperLength, additionalLength});
      controls.push_back(NearestTo(PointMovedOn(inner, I.TaperLanePoint, ahead), far));
      controls.push_back(NearestTo(I.AdditionalLanePoint, -std::min(k, laneCount) * laneWidth * s));
    } else {
      controls.push_back(NearestTo(I.PointH1, far));
    }
    controls.push_back(NearestTo(innerMouth, -std::min(k, laneCount - 1) * laneWidth * s));
    ok = OffsetThrough(outA, inner, controls, chord);
  }
  // B: the nearside edge.
  if (ok) {
    if (k >= last) {
      ok = OffsetThrough(outB, outer, {AtFirst(lastB0 * s), NearestTo(outerMouth, lastB1 * s), AtLast(lastB1 * s)}, chord);
    } else if (m == 1) {
      const double far = std::max(roadLanes - k - 1, 1) * roadLaneWidth * s;
      ok = OffsetThrough(outB, outer,
                         {AtFirst(far), NearestTo(I.ReferencePoint[2], far),
                          NearestTo(outerMouth, std::max(laneCount - k - 1, 1) * laneWidth * s)},
                         chord);
    } else {
      const double far = -std::min(k + 1, roadLanes) * roadLaneWidth * s;
      ok = OffsetThrough(outB, inner,
                         {AtFirst(far), NearestTo(I.ReferencePoint[2], far), NearestTo(innerMouth, -(k + 1) * laneWidth * s)},
                         chord);
    }
  }
  if (!ok) {
    DropsPLineVertexList(outA);
    DropsPLineVertexList(outB);
  }
  return ok;
}

double CirculatoryLaneRadius(const JunctionRoundabout *r, int32_t k) {
  if (!r) return 0.0;
  const double r0 = r->CentreIslandDiameter / 2.0 + r->ApronWidth + r->InsideLaneOffset;
  const int32_t n = std::clamp(r->CirculatoryLanes, int32_t(1), int32_t(4));
  double inner = r0, cap = r0;
  for (int32_t i = 0; i < kJunctionCirculatoryLanes; ++i) {
    if (i < k) inner += r->CirculatoryLaneWidths[i];
    if (i < n) cap += r->CirculatoryLaneWidths[i];
  }
  return std::min(inner, cap);
}

double PolylineEndRadius(const sPLine *polyline, double d, sPoint *centre) {
  const sPLineVertex *last = polyline ? polyline->GetLastVertex() : nullptr;
  if (!last || !last->Prev) return 0.0;
  sPoint pts[3];
  pts[2] = last->Point;
  if (d > 0.0) {
    const double length = sPLineLength(polyline, nullptr);
    for (int32_t i = 0; i < 2; ++i)
      if (GetPointAlongOnsPLine(const_cast<sPLine *>(polyline), nullptr, 0.0, 1, 0, length - (2 - i) * d, nullptr,
                                nullptr, &pts[i], nullptr) != 1)
        return 0.0;
  } else {
    if (!last->Prev->Prev) return 0.0;
    pts[0] = last->Prev->Prev->Point;
    pts[1] = last->Prev->Point;
  }
  sPoint c{};
  double radius = 0.0;
  if (!CircleFrom3Points(pts, &c, &radius)) return 0.0;
  if (centre) *centre = c;
  return radius;
}

bool TrimLineAtYieldLine(sPLine *line, const sPLine *yieldLine, int32_t fallbackEnd, bool keepStart,
                         const JunctionArmIntersect *intersect) {
  if (!line || !yieldLine || !intersect || !line->GetFirstVertex()) return false;
  const sPLineVertex *target = nullptr;
  sPoint aim = intersect->IslandIntersect;
  if (yieldLine->GetFirstVertex()) {
    if (yieldLine->IsALine() && TrimPolylineAtPolyline(line, yieldLine, nullptr, keepStart, true)) return true;
    if (fallbackEnd == 0) return false;
    target = fallbackEnd > 0 ? yieldLine->GetFirstVertex() : yieldLine->GetLastVertex();
    aim = target->Point;
  }
  sPoint nearest{};
  if (MinDistanceTosPLine(line, &aim, &nearest, nullptr, nullptr, nullptr, nullptr) != 1) return false;
  return TrimPolylineAtPoint(line, &nearest, keepStart, true);
}

MelbrinLinage *FindArmSpiralMarking(const Junction *junction, const JunctionArm *arm, uint32_t type, uint32_t subType) {
  if (!junction || !arm) return nullptr;
  for (auto *m = static_cast<MelbrinLinage *>(junction->Linage.Markings.Head); m;
       m = static_cast<MelbrinLinage *>(m->Header.Next))
    if ((m->Flags & LINAGE_Enabled) && m->Type == type && m->SubType == subType &&
        (m->LinkedArm == arm || (!m->LinkedArm && m->SubEntityID == arm->ArmIndex)))
      return m;
  return nullptr;
}

LinagePLine *GetSpiralReferenceLine(const MelbrinLinage *marking) {
  if (!marking) return nullptr;
  auto *first = static_cast<LinagePLine *>(marking->Lines.Head);
  for (auto *l = first; l; l = static_cast<LinagePLine *>(l->Header.Next))
    if (l->Flags & LINAGELINE_Reference) return l;
  return first && !first->Header.Next && first->Flags == 0 ? first : nullptr;
}

// ---- The vehicle path -----------------------------------------------------------------------------------

bool BuildJunctionVehiclePath(JunctionPathData *q) {
  if (!q) return false;
  JunctionRoundabout *r = Roundabout(q->Junction);
  if (!r) {
    SayRefused(kTextNotRoundabout, *q);
    return false;
  }
  if (!q->Output) {
    SayRefused(kTextNoOutput, *q);
    return false;
  }
  // The arms are named in the order the movement meets them: the entry's faults first.
  JunctionArm *entryArm = FindJunctionArmByIndex(r, q->EntryArm, true);
  JunctionArm *exitArm = FindJunctionArmByIndex(r, q->ExitArm, true);
  const auto refuse = [q](const char16_t *text, int32_t arm) {
    SayArmRefused(text, *q, arm);
    return false;
  };
  // An arm of the junction that is not in the pass's table (refused for crowding its neighbour, or left
  // out of the calculation) cannot be used either.
  const auto listed = [r](int32_t index) { return FindJunctionArmByIndex(r, index, false) != nullptr; };
  if (!entryArm) return refuse(listed(q->EntryArm) ? kTextArmRefused : kTextNoSuchArm, q->EntryArm);
  if (entryArm->Flags & ARM_CalculationFailed) return refuse(kTextArmRefused, q->EntryArm);
  if (entryArm->Flags & ARM_NoEntry) return refuse(kTextArmNoEntry, q->EntryArm);
  if (entryArm->EffectiveTotalEntryLanes(false) < 1) return refuse(kTextArmNoEntryLanes, q->EntryArm);
  if (!exitArm) return refuse(listed(q->ExitArm) ? kTextArmRefused : kTextNoSuchArm, q->ExitArm);
  if (exitArm->Flags & ARM_CalculationFailed) return refuse(kTextArmRefused, q->ExitArm);
  if (exitArm->Flags & ARM_NoExit) return refuse(kTextArmNoExit, q->ExitArm);
  if (exitArm->EffectiveTotalExitLanes(r, false) < 1) return refuse(kTextArmNoExitLanes, q->ExitArm);
  if (!MovementArmsBuilt(r, entryArm, exitArm)) {
    SayRefused(kTextArmsNotBuilt, *q);
    return false;
  }
  if (!(r->Flags & kJunctionCalculating)) ClearJunctionTraceLines(r);
  Movement m;
  m.r = r;
  m.q = q;
  m.s = DrivingSideFactor(r);
  m.f = Factor(r);
  m.entry = entryArm;
  m.exit = exitArm;
  m.entryLanes = std::min(m.entry->EffectiveTotalEntryLanes(false), m.entry->EffectiveTotalApproachLanes()) +
                 m.entry->EntryIntersect.AdditionalLanes;
  m.exitLanes = std::min(m.exit->EffectiveTotalExitLanes(r, false), m.exit->EffectiveTotalDepartLanes(r)) +
                m.exit->ExitIntersect.AdditionalLanes;
  q->EntryLane = std::clamp(q->EntryLane, int32_t(0), m.entryLanes - 1);
  q->ExitLane = std::clamp(q->ExitLane, int32_t(0), m.exitLanes - 1);
  m.entryLast = q->EntryLane == m.entryLanes - 1;
  m.exitLast = q->ExitLane == m.exitLanes - 1;
  const sPLineVertex *kerbIn = m.entry->CalculatedEntry.OuterDefinitionLine.GetLastVertex();
  const sPLineVertex *kerbOut = m.exit->CalculatedExit.OuterDefinitionLine.GetLastVertex();
  const double tiny = 0.01;
  m.sharedKerb = kerbIn && kerbOut && Distance2DSQRD(&kerbIn->Point, &kerbOut->Point) <= tiny * tiny && m.entryLast &&
                 m.exitLast;
  m.w = GetArmCurbWidth(r, m.entry);
  const bool sameArm = m.entry == m.exit;
  const double e = sameArm && q->EntryLane == 0 && q->ExitLane == 0 && m.entry->RoadCentreGapWidth == 0.0 ? m.w / 300.0
                                                                                                          : 0.0;
  for (DwgEntityPLine *&line : m.lines) line = NewUnlinkedPolylineRecord();
  bool made = true;
  for (DwgEntityPLine *line : m.lines) made = made && line;
  bool result = false;
  if (!made) SayRefused(kTextNoCorridor, *q);
  if (made) {
    // The U-turn's entry edge moves into its own lane, away from the exit edge it would otherwise lie on:
    // moved the other way it would cross the exit edge, and the corridor would start its slices at the
    // wrong leg.
    SideLaneLines(r, m.entry, false, q->EntryLane, m.entryLanes, -e, &m.EntryA(), &m.EntryB());
    SideLaneLines(r, m.exit, true, q->ExitLane, m.exitLanes, 0.0, &m.ExitA(), &m.ExitB());
    // Entry lines end at the give-way line, exit lines at the exit's mouth.
    const JunctionArmIntersect &X = m.exit->ExitIntersect;
    const sPoint half{(X.PointB.x - X.IslandIntersect.x) / 2.0, (X.PointB.y - X.IslandIntersect.y) / 2.0, 0.0};
    const sPoint mouth0{X.IslandIntersect.x - half.x, X.IslandIntersect.y - half.y, 0.0};
    const sPoint mouth1{X.PointB.x + half.x, X.PointB.y + half.y, 0.0};
    TrimLineAtYieldLine(&m.EntryA(), &m.entry->CalculatedEntry.YieldLine, 1, true, &m.entry->EntryIntersect);
    if (!m.sharedKerb)
      TrimLineAtYieldLine(&m.EntryB(), &m.entry->CalculatedEntry.YieldLine, 1, true, &m.entry->EntryIntersect);
    TrimPolylineAtLine(&m.ExitA(), &mouth0, &mouth1, true, false);
    if (!m.sharedKerb) TrimPolylineAtLine(&m.ExitB(), &mouth0, &mouth1, true, false);
    const bool entryLines = m.EntryA().GetFirstVertex() && m.EntryB().GetFirstVertex();
    const bool exitLines = m.ExitA().GetFirstVertex() && m.ExitB().GetFirstVertex();
    // Without the exit's lines the corridor never leaves the entry: a path along it would stop at the
    // give-way line and pass for the movement.
    bool joinable = exitLines;
    if (!entryLines && exitLines) {
      AppendsPLine(&m.EntryA(), &m.ExitA(), 1);
      AppendsPLine(&m.EntryB(), &m.ExitB(), 1);
    } else if (entryLines && exitLines) {
      m.turn = m.Sweep(m.EntryA().GetLastVertex()->Point, m.ExitA().GetLastVertex()->Point);
      if (std::fabs(m.turn) < kSmallestTurn) {
        if (sameArm) m.turn = 2.0 * kPi;
        else joinable = false;
      }
      if (joinable) {
        const int32_t lanes = r->CirculatoryLanes;
        if (m.entryLanes < m.exitLanes) m.c = lanes - m.exitLanes + q->ExitLane;
        else if (m.entryLanes > m.exitLanes) m.c = lanes - m.entryLanes + q->EntryLane;
        else if (m.entryLanes == 1) {
          const double inwards = (std::fabs(m.turn) - 3.3) / 0.7;
          m.c = lanes - 1 - (inwards > 0.0 ? int32_t(std::trunc(inwards)) : 0);
        } else m.c = q->EntryLane;
        m.c = std::clamp(m.c, int32_t(0), std::max(lanes - 1, int32_t(0)));
        m.cOutermost = m.c == lanes - 1;
        double armTurn = 0.0;
        m.turnFlag = CalcArmTurnAngle(r, m.entry, m.exit, &armTurn);
        SpiralContext spiral{m};
        bool spiralled = false;
        if ((r->Flags2 & kMarkingsOn) && (m.exit->Flags2 & kMarkingsOn))
          if (const LinagePLine *g = GetSpiralReferenceLine(FindArmSpiralMarking(r, m.exit, 204, 107))) {
            m.guide = &g->pLine;
            const sPLineVertex *a = m.entry->CalculatedEntry.OuterDefinitionLine.GetLastVertex();
            const sPLineVertex *b = m.exit->CalculatedExit.OuterDefinitionLine.GetLastVertex();
            spiral.kerbsMeet = a && b && Distance2DSQRD(&a->Point, &b->Point) <= tiny * tiny;
            spiral.turn = sameArm ? 2.0 * kPi : m.Sweep(m.entry->IntersectPoint, m.exit->IntersectPoint);
            sPLine keptA, keptB;
            CopysPline(&keptA, &m.EntryA(), __FILE__, __LINE__, false, nullptr, nullptr);
            CopysPline(&keptB, &m.EntryB(), __FILE__, __LINE__, false, nullptr, nullptr);
            spiralled = SpiralBuilderA(spiral);
            if (spiralled) {
              if (m.sharedKerb) {
                DropLast(&m.EntryB());
                AppendsPLine(&m.EntryB(), &m.ExitB(), 1);
              } else {
                SpiralBuilderB(spiral);
              }
            }
            if (spiralled && SpiralCorridorUnsound(m)) {
              CopysPline(&m.EntryA(), &keptA, __FILE__, __LINE__, false, nullptr, nullptr);
              CopysPline(&m.EntryB(), &keptB, __FILE__, __LINE__, false, nullptr, nullptr);
              spiralled = false;
            }
            keptA.Drop();
            keptB.Drop();
          }
        if (spiralled) {
          // Both edges are built.
        } else if (RingBuilder(m), m.sharedKerb) {
          DropLast(&m.EntryB());
          AppendsPLine(&m.EntryB(), &m.ExitB(), 1);
        } else if (m.turnFlag) {
          TurnBuilder(m);
        } else {
          DirectBuilder(m, m.EntryB(), m.ExitB());
        }
      }
    }
    if (joinable) {
      bool second = false;
      const bool traced = q->TraceRequest || (r->TraceFlags & (kTraceCorridor | kTraceCorridorSlices));
      q->SlicesOutline = nullptr;
      if (traced) {
        CopyToTraceLine(r, m.EntryA());
        CopyToTraceLine(r, m.EntryB(), &second);
        if ((r->TraceFlags & kTraceCorridorSlices) && second) q->SlicesOutline = GetNextTraceLine(r);
      }
      q->HostData = &r->HostData;
      if (r->PathTest.Length1 > 0.0) q->StartMargin = r->PathTest.Length1 * 1e6 * m.f;
      if (r->PathTest.Length2 > 0.0) q->EndMargin = r->PathTest.Length2 * 1e6 * m.f;
      result = CreateVehiclePathInCorridor(q, m.lines[0], m.lines[1]) == 1;
      if (!result) SayRefused(kTextNotFitted, *q);
      if (result && !EndsOnExitArm(m, *q)) {
        // Half a path would be driven as the movement: none is given.
        DropsPLineVertexList(q->Output);
        result = false;
        SayRefused(kTextMissesExit, *q);
      }
      if (result && q->Output) {
        // A line over a kerb or a splitter island would be driven as though it were the road: none is
        // given, and the user is told where it would have left the carriageway.
        sPoint where{};
        const double over = JunctionCarriageway(r).Overrun(*q->Output, &where);
        if (over > kCarriagewayTolerance * 1e6 * m.f) {
          DisplayCADText(WFormatString(kTextLeavesCarriageway, int(q->EntryArm), int(q->EntryLane), int(q->ExitArm),
                                       int(q->ExitLane), over / (1e6 * m.f), where.x, where.y)
                             .c_str());
          DropsPLineVertexList(q->Output);
          result = false;
        }
      }
      if (r->TraceFlags & (kTraceCorridor | kTraceCorridorSlices)) CopyToTraceLine(r, *q->Output);
      ResetVehiclePathData(q);
    } else {
      SayRefused(kTextNoCorridor, *q);
    }
  }
  for (DwgEntityPLine *line : m.lines)
    if (line) DropDwgEntity(&line->Entity);
  return result;
}

int32_t JunctionCalculateVehiclePath(JunctionPathData *request) { return BuildJunctionVehiclePath(request) ? 1 : -1; }

bool PrepareTestVehiclePath(Junction *junction, JunctionPathData *q) {
  if (!junction || !q) return false;
  JunctionPathTestSettings &t = junction->PathTest;
  InitVehiclePathData(q);
  q->WindowSlices = 30;
  q->Junction = junction;
  if (t.Value1 != 0.0) q->CornerCutPercent = &t.Value1;
  if (t.Value2 > 0.0) q->AngularRateFactor = &t.Value2;
  q->LateralOffset = &t.Value3;
  if (t.VehicleLength > 0.0) {
    auto *path = static_cast<PathHeader *>(ALLOCATE_RECORD(STRUCTID_PathHeader, sizeof(PathHeader)));
    auto *spine = static_cast<SpineVehicle *>(ALLOCATE_RECORD(STRUCTID_SpineVehicle, sizeof(SpineVehicle)));
    if (!path || !spine) {
      if (path) RELEASE_RECORD(path);
      if (spine) RELEASE_RECORD(spine);
      return false;
    }
    InitJunctionPathWorkLists(path);
    spine->OverallLength = t.VehicleLength;
    path->SpineVehicle = spine;
    q->Path = path;
  }
  if (t.Value4 > 0.0) q->StepLength = &t.Value4;
  if (t.Value5 > 0.0) q->InnerTurnRadius = &t.Value5;
  if (t.Value6 > 0.0) q->WidthChangeLimit = &t.Value6;
  if (t.Value7 > 0.0) q->JunctionValueCallback = GetJunctionPathValue;
  q->LookAheadFraction = &t.Value8;
  q->LookBackFraction = &t.Value9;
  q->EntryArm = int32_t(t.EntryArm);
  q->ExitArm = int32_t(t.ExitArm);
  q->EntryLane = int32_t(t.EntryLane);
  q->ExitLane = int32_t(t.ExitLane);
  q->Output = GetNextTraceLine(junction);
  q->LinePointsTrace = GetNextTraceLine(junction);
  q->SlicesOutline = GetNextTraceLine(junction);
  q->Origin = junction->Location;
  const uint32_t flags = junction->TraceFlags;
  q->Flags = ((flags & kTestNoCorners) ? 0u : kVehiclePathCorners) |
             ((flags & kTestNoJumpSmoothing) ? kVehiclePathNoJumpSmoothing : 0u) |
             ((flags & kTestBendOffsets) ? kVehiclePathBendOffsets : 0u);
  return true;
}

void ReleaseTestVehiclePath(JunctionPathData *q) {
  if (!q) return;
  ResetVehiclePathData(q);
  q->Transition.Curve.Drop();
  if (PathHeader *path = q->Path) {
    if (path->SpineVehicle) RELEASE_RECORD(path->SpineVehicle);
    RELEASE_RECORD(path);
    q->Path = nullptr;
  }
}

int32_t CalculateTestVehiclePath(Junction *junction) {
  if (!junction) return 1;
  // The request has no record head of its own: a plain allocation.
  auto *q = new (std::nothrow) JunctionPathData{};
  if (!q) return 1;
  if (PrepareTestVehiclePath(junction, q)) BuildJunctionVehiclePath(q);
  ReleaseTestVehiclePath(q);
  delete q;
  return 1;
}

// ---- Positions ------------------------------------------------------------------------------------------

namespace {

bool HasSide(const JunctionRoundabout *r, const JunctionArm *arm, bool exitSide) {
  return exitSide ? arm->EffectiveTotalExitLanes(r, false) > 0 && !(arm->Flags & ARM_NoExit)
                  : arm->EffectiveTotalEntryLanes(false) > 0 && !(arm->Flags & ARM_NoEntry);
}
int32_t SideLanes(const JunctionRoundabout *r, const JunctionArm *arm, bool exitSide) {
  return exitSide ? arm->EffectiveTotalExitLanes(r, false) : arm->EffectiveTotalEntryLanes(false);
}
int32_t RoadLanes(const JunctionRoundabout *r, const JunctionArm *arm, bool exitSide) {
  return exitSide ? arm->EffectiveTotalDepartLanes(r) : arm->EffectiveTotalApproachLanes();
}

// The point pushed away from the centre by t.
sPoint PushedOut(const sPoint &c, const sPoint &p, double t) {
  return t == 0.0 ? p : AtRadius(c, Plan(c, p) + t, Direction(c, p));
}

// The junction areas of the carriageway with the traffic: triangles about the centre and sectors
// swept with the traffic from first to second, no farther out than first.
struct AreaTest {
  const JunctionRoundabout *r;
  const sPoint &point;
  double t;
  double s;
  double step;
  sPLine *outline;

  bool Triangle(const sPoint &a, const sPoint &b) const {
    const sPoint pa = PushedOut(r->Location, a, t), pb = PushedOut(r->Location, b, t);
    if (outline) {
      for (const sPoint *p : {&pa, &r->Location, &pb, &pa}) AddsPLineVertexIfNew(outline, p, 0.0, 0.0);
    }
    return PointInTriangle(&point, &pa, &r->Location, &pb);
  }
  bool Sector(const sPoint &first, const sPoint &second) const {
    const sPoint f = PushedOut(r->Location, first, t);
    const double radius = Plan(r->Location, f);
    double a1 = 0.0, a2 = 0.0;
    const double sweep = CalcSweepAboutJunctionCentre(r, &f, &second, &a1, &a2);
    if (outline) {
      const sPoint end = AtRadius(r->Location, radius, Direction(r->Location, second));
      AddsPLineVertexIfNew(outline, &r->Location, 0.0, 0.0);
      AddArcVerticesToPolyline(&f, &end, &r->Location, step, outline, -s, false, 0, false, 0.0);
      AddsPLineVertexIfNew(outline, &r->Location, 0.0, 0.0);
    }
    if (Plan(r->Location, point) > radius) return false;
    const double into = CalcSweepAboutJunctionCentre(r, &f, &point, &a1, &a2);
    return into <= sweep;
  }
};

bool Circulating(const JunctionRoundabout *r, const sPoint &p, uint32_t n, double t, double ri, sPLine *outline,
                 double step) {
  const double d = Plan(r->Location, p);
  if (n == 0) return d < r->InscribedCircleRadius() + t && d > ri;
  const AreaTest area{r, p, t, DrivingSideFactor(r), step, outline};
  for (uint32_t i = 0; i < n; ++i) {
    const JunctionArm *arm = r->ArmTable[i].Arm;
    if (!arm || (arm->Flags & ARM_Deleted)) continue;
    const JunctionArmIntersect &E = arm->EntryIntersect, &X = arm->ExitIntersect;
    const bool entry = !(arm->Flags & ARM_NoEntry), exit = !(arm->Flags & ARM_NoExit);
    if (exit && (area.Triangle(X.LineIntersect, X.PointB) || area.Triangle(X.PointB, X.IslandIntersect))) return true;
    if (area.Sector(X.IslandIntersect, E.IslandIntersect)) return true;
    if (entry) {
      const sPLineVertex *y = arm->CalculatedEntry.YieldLine.GetLastVertex();
      const sPoint yieldEnd = y ? y->Point : E.PointB;
      if (area.Triangle(E.IslandIntersect, yieldEnd) || area.Triangle(yieldEnd, E.LineIntersect)) return true;
    }
    const JunctionArm *next = r->ArmTable[(i + 1) % n].Arm;
    if (!next) continue;
    const sPoint &from = entry ? E.LineIntersect : E.IslandIntersect;
    const sPoint &to = (next->Flags & ARM_NoExit) ? next->ExitIntersect.IslandIntersect : next->ExitIntersect.LineIntersect;
    if (area.Sector(from, to)) return true;
  }
  return false;
}

// Offset of a copy of line by t away from the other line (positive to the left).
bool OutwardsCopy(const sPLine &line, const sPLine &other, double t, sPLine *copy) {
  if (t == 0.0) return CopysPline(copy, &line, __FILE__, __LINE__, false, nullptr, nullptr) == 1;
  const sPLineVertex *a = line.GetFirstVertex();
  const sPoint &b = a->Next->Point;
  const int32_t otherSide = SideOfLine(&a->Point, &b, &other.GetFirstVertex()->Point);
  return OffsetsPLine(copy, &line, otherSide > 0 ? -t : t) == 1;
}

}  // namespace

JunctionArm *FindNearestArmSide(const Junction *junction, const sPoint *point, uint32_t slotCount, bool exitSide) {
  if (!junction || !point) return nullptr;
  const auto *r = static_cast<const JunctionRoundabout *>(junction);
  JunctionArm *best = nullptr;
  double bestD = 0.0;
  for (uint32_t i = 0; i < slotCount && i < uint32_t(kJunctionArmSlots); ++i) {
    JunctionArm *arm = junction->ArmTable[i].Arm;
    if (!arm || !HasSide(r, arm, exitSide)) continue;
    const sPoint &island = exitSide ? arm->ExitIntersect.IslandIntersect : arm->EntryIntersect.IslandIntersect;
    const double d = Distance2DSQRD(point, &island);
    if (!best || d < bestD) best = arm, bestD = d;
  }
  return best;
}

int32_t FindPositionInJunction(Junction *junction, const sPoint *point, double tolerance, bool exitSide, int32_t *arm,
                               int32_t *lane, double *mouthDistance, sPoint *lanePoint, double *direction,
                               sPLine *outline) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!point || !r) return -1;
  if (!CheckJunctionArmIntersects(r)) return 0;
  const double t = tolerance, s = DrivingSideFactor(r);
  const sPoint &C = r->Location;
  const double d = Plan(C, *point);
  const double island = r->CentreIslandDiameter / 2.0 + std::max(r->ApronWidth, 0.0);
  if (d <= island - t) return -1;
  const double step = MelbrinCadEntity::GetPhysicalDistancemm(r, 300.0);
  const uint32_t n = GetArmCount(r);
  if (Circulating(r, *point, n, t, island - t, outline, step)) {
    const int32_t lanes = std::clamp(r->CirculatoryLanes, int32_t(1), int32_t(kJunctionCirculatoryLanes));
    double rk = island;
    int32_t k = 0;
    for (; k < lanes - 1; ++k) {
      if (d < rk + r->CirculatoryLaneWidths[k]) break;
      rk += r->CirculatoryLaneWidths[k];
    }
    const double width = r->CirculatoryLaneWidths[k];
    const double bearing = Direction(C, *point);
    const sPoint at = AtRadius(C, rk + width / 2.0, bearing);
    if (mouthDistance && n > 0) {
      if (const JunctionArm *side = FindNearestArmSide(r, &at, n, exitSide)) {
        const JunctionArmIntersect &I = exitSide ? side->ExitIntersect : side->EntryIntersect;
        const sPoint mouth = Mid(I.IslandIntersect, I.PointB);
        sPLine arc;
        AddArcVerticesToPolyline(&at, &mouth, &C, GetArmCurbWidth(r, side), &arc, s, false, 0, false, 0.0);
        *mouthDistance = sPLineLength(&arc, nullptr);
        arc.Drop();
      }
    }
    if (arm) *arm = -1;
    if (lane) *lane = k;
    if (lanePoint) *lanePoint = at;
    if (direction) *direction = Reduced(bearing + s * kPi / 2.0);
    return 1;
  }
  JunctionArm *A = FindNearestArmSide(r, point, n, exitSide);
  if (!A) return -1;
  const JunctionArmCalculatedSide &L = exitSide ? A->CalculatedExit : A->CalculatedEntry;
  const JunctionArmIntersect &I = exitSide ? A->ExitIntersect : A->EntryIntersect;
  if (!L.ExtendedInnerLine.IsALine() || !L.OuterDefinitionLine.IsALine()) return -1;
  const sPoint &l1First = L.ExtendedInnerLine.GetFirstVertex()->Point;
  const sPoint &l2First = L.OuterDefinitionLine.GetFirstVertex()->Point;
  if (SideOfLine(&l1First, &l2First, point) != SideOfLine(&l1First, &l2First, &L.ExtendedInnerLine.GetFirstVertex()->Next->Point))
    return -1;
  sPLine L1, L2;
  int32_t result = -1;
  if (OutwardsCopy(L.ExtendedInnerLine, L.OuterDefinitionLine, t, &L1) &&
      OutwardsCopy(L.OuterDefinitionLine, L.ExtendedInnerLine, t, &L2)) {
    if (outline) {
      CopyToTraceLine(r, L1);
      CopyToTraceLine(r, L2);
    }
    sPoint P1{}, P2{}, F{};
    double d1 = 0.0, d2 = 0.0;
    int32_t within = 0;
    if (MinDistanceTosPLine(&L1, point, &P1, &d1, nullptr, nullptr, nullptr) == 1 &&
        MinDistanceTosPLine(&L2, point, &P2, &d2, nullptr, nullptr, nullptr) == 1) {
      NearestPointOnLine(&P1, &P2, 0, point, &F, &within);
      const double W = Plan(P1, P2);
      if (within == 1 && !(d1 + d2 > 1.1 * W) && W > 0.0) {
        const double additional = exitSide ? A->ExitAdditionalLaneLength : A->EntryAdditionalLaneLength;
        const double roadWidth = exitSide ? A->RoadExitLaneWidth : A->RoadApproachLaneWidth;
        const int32_t sideLanes = SideLanes(r, A, exitSide), roadLanes = RoadLanes(r, A, exitSide);
        const bool islandSide = SideOfLine(&I.IslandCentre, &I.ReferencePoint[2], &F) ==
                                SideOfLine(&I.IslandCentre, &I.ReferencePoint[2], &I.IslandIntersect);
        int32_t k = 0;
        sPoint at{};
        if (I.AdditionalLanes >= 1 && additional > 0.0) {
          const double p = exitSide ? A->ExitTaperLaneLength : A->EntryTaperLaneLength;
          const double full = additional + p, q = Plan(I.IslandIntersect, P1);
          const bool beyond = Plan(I.ReferencePoint[2], I.IslandIntersect) <= full ? q > full : !islandSide;
          int32_t lanes = 0;
          double w = 0.0;
          if (beyond) {
            lanes = roadLanes;
            w = W / lanes;
          } else {
            lanes = sideLanes + 1;
            w = W / lanes + (q / full) * (roadWidth - W / lanes);
          }
          k = std::min(int32_t(std::trunc(Plan(P1, *point) / w)), lanes - 1);
          const bool taper = k == lanes - 1 && additional < q && q < full && p > 0.0;
          at = Towards(P1, P2, taper ? k * w - w / 2.0 + ((full - q) / p) * w : (k + 0.5) * w);
        } else {
          const int32_t lanes = islandSide ? sideLanes : roadLanes;
          const double w = W / lanes, D = Plan(P2, F);
          int32_t j = 0;
          while (j < lanes && !(j * w < D && D <= (j + 1) * w)) ++j;
          j = std::min(j, lanes - 1);
          at = Towards(P2, P1, (j + 0.5) * w);
          k = lanes - j - 1;
        }
        if (arm) *arm = A->ArmIndex;
        if (lane) *lane = k;
        if (mouthDistance) *mouthDistance = Plan(Mid(I.IslandIntersect, I.PointB), at);
        if (lanePoint) *lanePoint = at;
        if (direction) *direction = Direction(P2, P1) - s * kPi / 2.0;
        result = 1;
      }
    }
  }
  L1.Drop();
  L2.Drop();
  return result;
}

int32_t FindVehiclePointInJunction(Junction *junction, int32_t armIndex, uint32_t lane, bool exitSide, double distance,
                                   double offset, sPoint *point, double *direction) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !point) return -1;
  if (armIndex < 1) {
    *point = r->Location;
    return -1;
  }
  JunctionArm *arm = FindJunctionArmByIndex(r, armIndex, true);
  if (!arm || (arm->Flags & ARM_CalculationFailed) || (arm->Flags & (exitSide ? ARM_NoExit : ARM_NoEntry))) return -1;
  const JunctionArmIntersect &I = exitSide ? arm->ExitIntersect : arm->EntryIntersect;
  const double d = std::max(distance, 0.0);
  const sPoint M = Mid(I.PointH1, I.ReferencePoint[1]);
  const int32_t mouthLanes = SideLanes(r, arm, exitSide) + I.AdditionalLanes;
  const int32_t lanes = d <= Plan(I.ReferencePoint[3], M) ? mouthLanes : RoadLanes(r, arm, exitSide);
  if (lane >= uint32_t(std::max(lanes, 0))) return -1;
  sPLine A, B, C;
  // Without the lane's edges, or a centre line that never reaches the mouth, there is no lane point:
  // any stand-in point would place the vehicle off its lane.
  const auto refuse = [&] {
    A.Drop();
    B.Drop();
    C.Drop();
    return -1;
  };
  if (!SideLaneLines(r, arm, exitSide, int32_t(lane), mouthLanes, 0.0, &A, &B)) return refuse();
  sPLineVertex *Q = B.GetFirstVertex();
  for (const sPLineVertex *V = A.GetFirstVertex(); V && Q; V = V->Next) {
    StepToNearestPolylineVertex(&Q, &V->Point, true);
    const double half = Plan(V->Point, Q->Point) / 2.0;
    const sPoint c = offset == 0.0 ? Mid(V->Point, Q->Point) : Towards(V->Point, Q->Point, half + offset);
    C.Add(&c, 0.0, 0, 0, nullptr);
  }
  if (C.Vertexes() >= 2) {
    const sPLineVertex *last = C.GetLastVertex();
    const sPoint beyond = Towards(last->Prev->Point, last->Point, Plan(last->Prev->Point, last->Point) + 1e9 * Factor(r));
    C.Add(&beyond, 0.0, 0, 0, nullptr);
  }
  // The mouth line, reaching well beyond the mouth both ways: a lane's centre crosses it within.
  const sPoint across{I.PointB.x - I.IslandIntersect.x, I.PointB.y - I.IslandIntersect.y, 0.0};
  const sPoint mouth0{I.IslandIntersect.x - 10.0 * across.x, I.IslandIntersect.y - 10.0 * across.y, 0.0};
  const sPoint mouth1{I.PointB.x + 10.0 * across.x, I.PointB.y + 10.0 * across.y, 0.0};
  sPoint P{};
  if (C.Vertexes() < 2 || !FindPolylineSegmentCrossingLine(&C, &mouth0, &mouth1, &P, true, true)) return refuse();
  TrimPolylineAtPoint(&C, &P, true, true);
  sPoint out = P;
  if (d > 0.0) {
    sPLine crossings;
    if (IntersectsPLineAndCircle(&crossings, &C, P, d, nullptr, nullptr) > 0 && crossings.GetFirstVertex())
      out = crossings.GetFirstVertex()->Point;
    else if (A.GetFirstVertex() && B.GetFirstVertex())
      out = Mid(A.GetFirstVertex()->Point, B.GetFirstVertex()->Point);
    crossings.Drop();
  }
  *point = out;
  if (direction) {
    double heading = 0.0;
    if (MinDistanceTosPLine(&C, &out, nullptr, nullptr, nullptr, nullptr, &heading) == 1) *direction = heading;
  }
  A.Drop();
  B.Drop();
  C.Drop();
  return 1;
}

int32_t FindPositionInJunctionSlot(Junction *junction, const sPoint *point, double tolerance, int32_t exitFlag,
                                   int32_t *arm, int32_t *lane, double *mouthDistance, sPoint *lanePoint,
                                   double *direction, sPLine *outline) {
  return FindPositionInJunction(junction, point, tolerance, exitFlag != 0, arm, lane, mouthDistance, lanePoint,
                                direction, outline);
}

int32_t FindVehiclePointInJunctionSlot(Junction *junction, int32_t arm, int32_t lane, int32_t exitFlag, double distance,
                                       double offset, sPoint *point, double *direction) {
  if (lane < 0) return junction && point && arm < 1 ? FindVehiclePointInJunction(junction, arm, 0, exitFlag != 0, distance, offset, point, direction) : -1;
  return FindVehiclePointInJunction(junction, arm, uint32_t(lane), exitFlag != 0, distance, offset, point, direction);
}
