/*
** Parking row grips and commands (see PRK_GRIPS.h). The grip list is built once as plain descriptions
** (kind, index, point, glyph and what the grip acts on); DefineParkingRowGrips turns them into drawing
** grips and MoveParkingRowGrip looks the moved index up in a fresh build of the same row.
*/
#include "prk/PRK_GRIPS.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_StandardObject.h"
#include "dwg/DWG_MAIN.h"
#include "dwg/DWG_gengrip.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_CIRCLES.h"
#include "general/GEN_LINES.h"
#include "general/GEN_MATRIX.h"
#include "general/GEN_NUMBERS.h"
#include "inc/StructIDs.h"
#include "inc/WaypointAttribute.h"
#include "platform/win/WinKeyState.h"
#include "prk/PRK_LAYOUT.h"
#include "prk/PRK_MEMORY.h"
#include "prk/PRK_STANDARDS.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using RowVertex = ParkingVertexDetails;

// Builds the grips of a parking row and carries out what dragging them does, together with the
// vertex edits, extension, transform and creation commands. PlanGrips is the shared centre:
// DefineParkingRowGrips numbers grips by their place in its list, and MoveParkingRowGrip rebuilds
// the list to find the same place again, so an unchanged row must always give the same order. The
// move helpers change only the row's definition, and one recalculation follows them. Vertex
// inserts and deletes keep the vertex numbers of the special-bay ranges in step. Creation settles
// a standard first, then makes the row and hands it to the interactive host command.
constexpr int32_t kObjectEnablerOnly = 1;  // GlobalVariables::RunMode
constexpr int32_t kTutorGripPage = 4040;
constexpr double kBulgeGripReach = 1000000.0;       // database units across the segment
// With the next constant this splits a drag into three bands: beyond 135 degrees from the row is
// against it, under 45 is along it, and anything between is neither.
constexpr double kDirectionAgainst = 2.356194490192345;  // 3 pi / 4
constexpr double kDirectionAlong = 0.7853981633974483;   // pi / 4
// Radians, about 5.7 degrees. After a vertex drag, a neighbouring inner vertex that turns no more
// than this is removed.
constexpr double kStraightNeighbour = 0.1;
// Radians, about 0.6 degrees: how near to tangential a join must be before a dragged vertex is
// slid to make it exact.
constexpr double kTangentSnapVertex = 0.01;
// Radians, about 4 degrees; wider than the vertex limit, and used when a bulge is dragged.
constexpr double kTangentSnapBulge = 0.07;
// A flatter arc than this becomes a straight segment. A bulge of 0.001 turns through only about
// 0.23 degrees.
constexpr double kSmallestBulge = 0.001;
constexpr int32_t kScaleTooSmallText = 10247;
constexpr int32_t kScaleTooLargeText = 10248;

// Indexed by grip kind minus one, as is kGripTexts below, so both tables must keep the order of
// the PRKGRIP values.
const char16_t *const kGripNames[] = {u"ChangeDirection",
                                      u"AddVertex",
                                      u"ExtendRow",
                                      u"AdjustIslandAngleBothSides",
                                      u"AdjustIslandAngleThisSide",
                                      u"AdjustBayAngle",
                                      u"AdjustVertex",
                                      u"InsertVertex",
                                      u"AdjustVertexBulge",
                                      u"MoveRow"};
const int32_t kGripTexts[] = {10360, 10687, 10688, 10689, 10690, 10691, 10692, 10693, 10224, 10361};

// Indexed by the command's distance from PRKCMD_ParkingStandardExplorer, so the order must follow
// the PRKCMD values.
const char16_t *const kCommandNames[] = {u"ParkingStandardExplorer", u"ParkingReport",
                                         u"CreateParkingRow",        u"CreateParallelParkingRow",
                                         u"CreateAccessRoad",        u"CreateAccessRoadFromLine",
                                         u"EditParkingRow",          u"EditParkingBay",
                                         u"EditParkingIsland",       u"ExtendParkingRow",
                                         u"AddParkingRowVertex",     u"JoinParkingRow"};

RowVertex *FirstVertex(const ParkingRowDetails *row) { return static_cast<RowVertex *>(row->Vertices.Head); }
RowVertex *LastVertex(const ParkingRowDetails *row) { return static_cast<RowVertex *>(row->Vertices.Tail); }
// Accepting null lets calls be chained: for the first vertex, Prev gives null and Next of that is
// null again, which the segment directions turn into 0.
RowVertex *Next(const RowVertex *v) { return v ? static_cast<RowVertex *>(v->Header.Next) : nullptr; }
RowVertex *Prev(const RowVertex *v) { return v ? static_cast<RowVertex *>(v->Header.Prev) : nullptr; }

sPoint Along(const sPoint &p, double distance, double angle) {
  return {p.x + distance * std::cos(angle), p.y + distance * std::sin(angle), p.z};
}

// One grip as built: what DefineParkingRowGrips shows and what MoveParkingRowGrip acts on.
struct GripPlan {
  int32_t Kind;
  sPoint Point;
  int32_t Glyph;  // 0: none
  double GlyphAngle;
  // Points into the live row, so a plan must not be used once its vertex has been deleted.
  RowVertex *V;      // the vertex (or the end vertex) the grip acts on
  int32_t Side;   // change-direction, island and bay-angle grips
  bool AtEnd;     // add, extend and island grips at the last vertex
};

bool GripsLimited() {
  const GlobalVariables *gv = gGlobals;
  return gv && (gv->IsConsoleHost || gv->RunMode == kObjectEnablerOnly);
}

// Whether the standard offers a choice of bay angle worth a grip.
bool HasBayAngleChoice(const ParkingLayoutStandard *standard) {
  if (!standard) return false;
  const int32_t count = CountLListElements(&standard->ValidAngles);
  if (count > 1) return true;
  const auto *only = static_cast<const ParkingLayoutStandardValidAngle *>(standard->ValidAngles.Head);
  // Angles are in thousandths of a degree. A single slanted angle such as 45000 still earns a grip
  // because dragging also decides which way the bays lean; 0 and 90000 have no lean to choose.
  return count == 1 && only->Angle != 0 && only->Angle != 90000;
}

void PlanChangeDirection(const ParkingRowDetails *row, RowVertex *v, int32_t side, int32_t baysOf,
                         std::vector<GripPlan> &plans) {
  ParkingBayDetails *first = FindParkingBay(row, baysOf, v, 0, 0);
  ParkingBayDetails *last = FindParkingBayBackwards(row, baysOf, v, 0, 0);
  // A segment without bays has nothing to place the grip against and gets none.
  if (!first || !last) return;
  const double aisle = GetParkingSideAisleWidth(row, side);
  // Side 1 of a centred row has its aisle behind the bays' starts.
  const bool behind = baysOf != side;
  sPoint s0{}, e0{}, s1{}, e1{};
  GetBaySidePoints(row, first, 0, 0.0, 0, behind ? aisle : 0.0, &s0, behind ? 0.0 : aisle, &e0);
  GetBaySidePoints(row, last, 1, 0.0, 0, behind ? aisle : 0.0, &s1, behind ? 0.0 : aisle, &e1);
  const sPoint a = behind ? s0 : e0, b = behind ? s1 : e1;
  // On a straight segment the grip sits midway between the outer points of the first and last bay.
  // This also remains the position if the arc calculation below fails.
  sPoint at{(a.x + b.x) / 2, (a.y + b.y) / 2, v->Point.z};
  const RowVertex *n = Next(v);
  if (n && v->Bulge != 0.0) {
    // On a curve the middle of the arc, half an aisle beyond the bays: towards the centre for the side
    // on the inside of the curve.
    sPoint centre{}, mid{};
    double radius = 0, path = 0, depth = 0;
    GetParkingRowSideValues(row, side, &path, &depth, nullptr);
    if (BulgeArcMidPoint(&v->Point, &n->Point, v->Bulge, &mid, &radius, &centre)) {
      // With path 1, depth 5 and aisle 6 this is 9. On an arc of radius 50 the grip then lies at
      // radius 41 on the inside and 59 on the outside.
      const double out = path + depth + aisle / 2;
      // A positive bulge turns left and so has its centre on the left, which is where side 0 lies.
      const bool inside = (side == 0) == (v->Bulge > 0);
      at = Along(centre, radius + (inside ? -out : out), CalcAngle(&centre, &mid));
      at.z = v->Point.z;
    }
  }
  plans.push_back({PRKGRIP_ChangeDirection, at, 0, 0.0, v, side, false});
}

std::vector<GripPlan> PlanGrips(ParkingRowDetails *row) {
  std::vector<GripPlan> plans;
  RowVertex *first = FirstVertex(row), *last = LastVertex(row);
  if (!first) return plans;
  // A row with a single vertex has no segment to take a direction from, so it gets just the move
  // grip, as do limited hosts.
  if (GripsLimited() || first == last) {
    plans.push_back({PRKGRIP_MoveRow, first->Point, 0, 0.0, first, 0, false});
    return plans;
  }
  double path = 0, depth0 = 0, depth1 = 0;
  GetParkingRowSideValues(row, 0, &path, &depth0, nullptr);
  GetParkingRowSideValues(row, 1, nullptr, &depth1, nullptr);
  // The unit for spacing the end grips. Depths 5 and 4 with path 1 give 2: the move grip is 2
  // inside the row, the extend grip 4 beyond its end and the add grip 10 beyond.
  const double g = (std::max(depth0, depth1) + path) / 3;
  const double d0 = ParkingSegmentStartDirection(first);
  // Turned by half a circle to point back into the row, so the same negative distances lead
  // outwards at both ends.
  const double d1 = ParkingSegmentEndDirection(Prev(last)) + GEN_PI;
  plans.push_back({PRKGRIP_MoveRow, Along(first->Point, g, d0), 0, 0.0, first, 0, false});
  plans.push_back({PRKGRIP_AddVertex, Along(first->Point, -5 * g, d0), -3, d0 + GEN_PI, first, 0, false});
  plans.push_back({PRKGRIP_ExtendRow, Along(first->Point, -2 * g, d0), 4, d0 + GEN_PI, first, 0, false});
  plans.push_back({PRKGRIP_AddVertex, Along(last->Point, -5 * g, d1), -3, d1 + GEN_PI, last, 0, true});
  plans.push_back({PRKGRIP_ExtendRow, Along(last->Point, -2 * g, d1), 4, d1 + GEN_PI, last, 0, true});

  const int32_t mode = row->BayInterlockMode;
  for (RowVertex *v = first; Next(v); v = Next(v)) {
    // Mode 3 gets a direction grip for both sides on every segment, without looking at the sides'
    // Enabled flags.
    if (mode == 3) {
      PlanChangeDirection(row, v, 0, -1, plans);
      PlanChangeDirection(row, v, 1, -1, plans);
      continue;
    }
    for (int32_t side = 0; side < 2; ++side)
      if (row->Sides[side].Enabled) PlanChangeDirection(row, v, side, side, plans);
  }

  for (int32_t side = 0; side < 2; ++side) {
    if (!row->Sides[side].Enabled) continue;
    for (RowVertex *v : {first, last}) {
      sPoint p4{}, p5{};
      // An end for which no island points are found is passed over and gets neither of the two
      // island grips.
      if (GetParkingVertexIslandGripPoints(row, v, side, &p4, &p5) != 1) continue;
      const double endLine = GetParkingVertexSideAngle(row, v, side, nullptr, nullptr);
      plans.push_back({PRKGRIP_AdjustIslandAngleBothSides, p4, 5, endLine + GEN_HALF_PI, v, side, v == last});
      plans.push_back({PRKGRIP_AdjustIslandAngleThisSide, p5, 5, endLine + GEN_HALF_PI, v, side, v == last});
    }
  }

  if (HasBayAngleChoice(row->Standard)) {
    for (int32_t side = 0; side < 2; ++side) {
      // MoveBayAngleGrip finds its bay with the same arguments, so the angle is measured from the
      // bay that placed the grip.
      const ParkingBayDetails *bay = FindParkingBay(row, side, nullptr, 0, 0);
      if (!bay) continue;
      const ParkingBayEnd &line = bay->Ends[0];
      // An eighth past the end of the bay line plus the safety zone: length 8 and zone 1 put the
      // grip 10 out, clear of the bay itself.
      const sPoint at = Along(line.Point, line.Length * 9 / 8 + bay->SafetyZoneDepth, line.Angle);
      plans.push_back({PRKGRIP_AdjustBayAngle, at, 5, line.Angle, first, side, false});
    }
  }

  const double reach = kBulgeGripReach * ParkingRowFactor(row);
  for (RowVertex *v = first; v; v = Next(v)) {
    plans.push_back({PRKGRIP_AdjustVertex, v->Point, 0, 0.0, v, 0, false});
    const RowVertex *n = Next(v);
    if (!n) continue;
    // The middle of the chord serves straight segments and is the starting value for curved ones,
    // where the arc's middle replaces it.
    sPoint mid{(v->Point.x + n->Point.x) / 2, (v->Point.y + n->Point.y) / 2, (v->Point.z + n->Point.z) / 2};
    if (v->Bulge != 0.0) BulgeArcMidPoint(&v->Point, &n->Point, v->Bulge, &mid, nullptr, nullptr);
    plans.push_back({PRKGRIP_InsertVertex, mid, -3, 0.0, v, 0, false});
    // Rows in mode 2 are offered no bulge grip, and MoveParkingRowGrip tests the same mode before
    // it bends a segment.
    if (mode != 2) {
      const double across = CalcAngle(&v->Point, &n->Point) + GEN_HALF_PI;
      plans.push_back({PRKGRIP_AdjustVertexBulge, Along(mid, reach, across), 1, across, v, 0, false});
    }
  }
  return plans;
}

// ---- Moving grips ------------------------------------------------------------------------------------------

void ReportParkingGripMove(int32_t kind) {
  // GetKeyState sets the top bit while a key is held, which makes its signed result negative.
  const bool alt = GetKeyState(kVK_MENU) < 0;
  const bool ctrl = GetKeyState(kVK_CONTROL) < 0;
  const WaypointAttribute attributes[] = {
      WaypointTextAttribute(u"KPN.GRIPTYPE", u"GripMove"),
      WaypointFlagAttribute(u"KPN.MENUKEYDOWN", alt),
      WaypointFlagAttribute(u"KPN.CONTROLKEYDOWN", ctrl),
      WaypointTextAttribute(u"KPN.GRIPNAME", GetParkingGripName(kind)),
      WaypointTextAttribute(u"KPN.OBJECTTYPE", u"ParkingRow"),
  };
  LogDesktopAnalyticsWayPoint(u"KPN.GRIP", u"KPN.GRIP_STATE", attributes,
                              int32_t(sizeof attributes / sizeof attributes[0]));
  ShowTutorPage(nullptr, kTutorGripPage);
}

void MoveChangeDirectionGrip(ParkingRowDetails *row, const GripPlan &plan, const sPoint &from, const sPoint &to) {
  ParkingRowSideDetails &side = row->Sides[plan.Side];
  const double a = std::fabs(modAngle(CalcAngle(&from, &to) - GetParkingVertexAngle(plan.V)));
  // Read before DirectionOfTravel is changed, because the comparison below needs the flow as it
  // was.
  const int32_t flowBefore = BaySideFlowDirection(row, plan.Side);
  // The absolute value treats drags to the left and right alike: 170 degrees from the row gives 2,
  // 20 gives 1 and 90 gives 0. Exactly 45 or 135 degrees also gives 0.
  side.DirectionOfTravel = a > kDirectionAgainst ? 2 : a < kDirectionAlong ? 1 : 0;
  const int32_t mode = GetParkingRowInterlockMode(row);
  // In these modes the bays of the two sides depend on each other, so a changed flow on this side
  // flips the lean flag of the other. A drag that leaves the flow as it was must not flip it.
  if ((mode == 2 || mode == 3) && BaySideFlowDirection(row, plan.Side) != flowBefore) {
    ParkingRowSideDetails &other = row->Sides[1 - plan.Side];
    other.BaysAngledAgainstFlow = other.BaysAngledAgainstFlow ? 0 : 1;
  }
}

void MoveIslandGrip(ParkingRowDetails *row, const GripPlan &plan, const sPoint &to) {
  const double rowDirection = plan.AtEnd ? ParkingSegmentEndDirection(Prev(plan.V))
                                         : ParkingSegmentStartDirection(plan.V);
  const double pointDirection = CalcAngle(&plan.V->Point, &to);
  // Side 1 measures the other way round, so that on each side the angle grows towards that side's
  // own bays.
  double alpha = plan.Side == 0 ? modAngle(pointDirection - rowDirection) : modAngle(rowDirection - pointDirection);
  // A curb line has no front or back, so an angle below zero is brought into the half circle: -60
  // degrees becomes 120.
  if (alpha < 0) alpha += GEN_PI;
  const bool both = plan.Kind == PRKGRIP_AdjustIslandAngleBothSides;
  ParkingRowSideDetails &self = row->Sides[plan.Side];
  ParkingRowSideDetails &other = row->Sides[1 - plan.Side];
  int32_t &angle = plan.AtEnd ? self.EndCurbAngle : self.StartCurbAngle;
  angle = DBAngle(alpha);
  // The supplement makes the two curb lines one straight line across the row. A drag to 60 degrees
  // stores 60000 on this side and 120000 on the other.
  if (both) (plan.AtEnd ? other.EndCurbAngle : other.StartCurbAngle) = DBAngle(GEN_PI - alpha);
  (plan.AtEnd ? row->EndCurbAnglesLocked : row->StartCurbAnglesLocked) = both ? 1 : 0;
}

void MoveBayAngleGrip(ParkingRowDetails *row, const GripPlan &plan, const sPoint &to) {
  const ParkingBayDetails *bay = FindParkingBay(row, plan.Side, nullptr, 0, 0);
  if (!bay || !row->Standard) return;
  const double rowDirection = ParkingSegmentStartDirection(FirstVertex(row));
  double alpha = modAngle(CalcAngle(&bay->Ends[0].Point, &to) - rowDirection);
  if (alpha < 0) alpha += GEN_PI;
  int32_t against = 1;
  // Folds the drag into 0 to 90 degrees and keeps the lean apart: 60 degrees stays 60 with against
  // 1, while 120 becomes 60 with against 0.
  if (alpha > GEN_HALF_PI) {
    alpha = GEN_PI - alpha;
    against = 0;
  }
  // The flag is relative to the flow and not to the row, so it is inverted when this side flows in
  // direction 2.
  if (BaySideFlowDirection(row, plan.Side) == 2) against = against ? 0 : 1;
  const int32_t mode = row->BayInterlockMode;
  const int32_t wanted = DBAngle(alpha);
  ParkingLayoutStandardValidAngle *best = nullptr;
  for (auto *a = static_cast<ParkingLayoutStandardValidAngle *>(row->Standard->ValidAngles.Head); a;
       a = static_cast<ParkingLayoutStandardValidAngle *>(a->Header.Next)) {
    if (mode == 2 && a->Angle != 45000) continue;
    // The nearest permitted angle wins: a drag to 52000 picks 45000 over 60000. With equal
    // distances the one earlier in the list stays.
    if (!best || std::abs(a->Angle - wanted) < std::abs(best->Angle - wanted)) best = a;
  }
  // With no permitted angle, as when mode 2 finds no 45000, the row is left unchanged.
  if (!best) return;
  // Bays at 90 or 0 degrees do not lean, so the flag is cleared for them.
  if (best->Angle == 90000 || best->Angle == 0) against = 0;
  ParkingRowSideDetails &self = row->Sides[plan.Side];
  self.Angle = best;
  self.AngleID = best->ID;
  self.BaysAngledAgainstFlow = against;
  if (row->AnglesLocked || mode == 2 || mode == 3 || mode == 6 || mode == 7) {
    ParkingRowSideDetails &other = row->Sides[1 - plan.Side];
    other.Angle = best;
    other.AngleID = best->ID;
    const bool sameFlow = BaySideFlowDirection(row, 0) == BaySideFlowDirection(row, 1);
    // Outside mode 2, sides with the same flow get opposite flags; in mode 2, sides with differing
    // flows do. With against 1 and equal flows the other side gets 0 in mode 3 but 1 in mode 2.
    const bool invert = (mode != 2 && sameFlow) || (mode == 2 && !sameFlow);
    other.BaysAngledAgainstFlow = invert ? (against ? 0 : 1) : against;
  }
}

// The turn between the incoming and the outgoing direction at an inner vertex.
double JoinTurn(const RowVertex *v) { return std::fabs(modAngle(ParkingSegmentStartDirection(v) - ParkingSegmentEndDirection(Prev(v)))); }

// Slides v along its bulged neighbour's tangent at v until the join is tangential: the arc keeps its
// bulge and the straight neighbour its far end, so both directions at v change as v slides (a secant
// search on the turn at v).
void SnapVertexTangential(RowVertex *v) {
  RowVertex *p = Prev(v), *n = Next(v);
  if (!p || !n) return;
  const bool arcBefore = p->Bulge != 0.0 && v->Bulge == 0.0;
  const bool arcAfter = v->Bulge != 0.0 && p->Bulge == 0.0;
  // Needs exactly one arc and one straight segment at the vertex; two of a kind are left as
  // dragged.
  if (!arcBefore && !arcAfter) return;
  if (JoinTurn(v) > kTangentSnapVertex) return;
  const sPoint start = v->Point;
  const double along = arcBefore ? ParkingSegmentEndDirection(p) : ParkingSegmentStartDirection(v);
  const double reach = std::hypot(n->Point.x - p->Point.x, n->Point.y - p->Point.y);
  // Measuring also moves the vertex: each call leaves it at the distance tried, so the last call
  // decides where it ends up.
  auto turnAt = [&](double s) {
    v->Point = Along(start, s, along);
    return modAngle(ParkingSegmentStartDirection(v) - ParkingSegmentEndDirection(p));
  };
  double s0 = 0, g0 = turnAt(s0), s1 = reach * 1e-3, g1 = turnAt(s1);
  // Equal turns at both samples would divide by zero in the secant step, so they end the search,
  // as does an exact hit. Sixty steps bound it in any case.
  for (int32_t k = 0; k < 60 && g1 != 0.0 && g1 != g0; ++k) {
    const double s2 = s1 - g1 * (s1 - s0) / (g1 - g0);
    s0 = s1;
    g0 = g1;
    s1 = s2;
    g1 = turnAt(s1);
    // The tolerance grows with the coordinates, since far from the origin a double cannot resolve
    // smaller steps.
    if (std::fabs(s1 - s0) <= 1e-15 * (reach + std::hypot(start.x, start.y))) break;
  }
  // A search that wandered off (no tangential place near) leaves the vertex where it was dragged.
  if (!std::isfinite(s1) || std::fabs(g1) > kTangentSnapVertex || std::fabs(s1) > reach) turnAt(0);
}

void MoveAdjustVertexGrip(ParkingRowDetails *row, RowVertex *v, const sPoint &to) {
  // The point is set first because the neighbours' turns are judged against the new position. The
  // tangential snap comes last, when the vertex has its final neighbours.
  v->Point = to;
  for (RowVertex *neighbour : {Prev(v), Next(v)})
    if (neighbour && Prev(neighbour) && Next(neighbour) && JoinTurn(neighbour) <= kStraightNeighbour)
      DeleteParkingRowVertex(row, neighbour);
  SnapVertexTangential(v);
}

void MoveBulgeGrip(RowVertex *v, const sPoint &to) {
  RowVertex *n = Next(v);
  if (!n) return;
  double bulge = 0;
  Calc3PointBulge(&v->Point, &to, &n->Point, 1, &bulge);
  // Makes it possible to drag a segment back to exactly straight.
  if (std::fabs(bulge) < kSmallestBulge) bulge = 0;
  v->Bulge = bulge;
  RowVertex *p = Prev(v);
  double tangential = 0;
  // The join at the segment's start is tried first, and the one at its end only when the start is
  // not close to tangential. One bulge cannot in general satisfy both.
  if (p && JoinTurn(v) <= kTangentSnapBulge) {
    if (MakePolylineBulgeSegmentTangential(&p->Point, p->Bulge, &v->Point, v->Bulge, &n->Point, 0, &tangential,
                                           nullptr))
      v->Bulge = tangential;
  } else if (Next(n) && JoinTurn(n) <= kTangentSnapBulge) {
    if (MakePolylineBulgeSegmentTangential(&v->Point, v->Bulge, &n->Point, n->Bulge, &Next(n)->Point, 1,
                                           &tangential, nullptr))
      v->Bulge = tangential;
  }
}

// ---- Extension --------------------------------------------------------------------------------------------

// Moves the end vertex `moved` of the segment start -> end (bulge b kept on start) to the foot of `to` on the
// segment's line or circle.
void MoveSegmentEnd(RowVertex *start, RowVertex *end, bool movingStart, const sPoint &to) {
  RowVertex *moved = movingStart ? start : end;
  if (start->Bulge == 0.0) {
    sPoint foot{};
    // The 0 leaves the line unbounded, where ExtendParkingRow passes 1 to stay within the segment,
    // so an end can be moved outwards as well as back.
    NearestPointOnLine(&start->Point, &end->Point, 0, &to, &foot, nullptr);
    foot.z = moved->Point.z;
    moved->Point = foot;
    return;
  }
  sPoint onCircle{};
  // Without a projection onto the circle the segment stays as it was.
  if (!ProjectedPointOntoBulgeArc(&start->Point, &end->Point, start->Bulge, &to, &onCircle)) return;
  onCircle.z = moved->Point.z;
  double bulge = start->Bulge;
  const sPoint &p = movingStart ? onCircle : start->Point;
  const sPoint &q = movingStart ? end->Point : onCircle;
  // Bulge and point are stored together, once the new bulge is known. Moving the point alone would
  // bend the segment onto a different circle.
  if (TrimmedBulgeArcBulge(&start->Point, &end->Point, start->Bulge, &p, &q, &bulge, 0.0)) {
    start->Bulge = bulge;
    moved->Point = onCircle;
  }
}

// ---- The scale check -------------------------------------------------------------------------------------

int32_t ScaleQuestion(const ParkingRowDetails *row) {
  // Without a standard, a default vehicle class or view details there is nothing to compare, and
  // no question is asked.
  const ParkingLayoutStandard *standard = row->Standard;
  const ParkingLayoutStandardVehicleClass *vehicle = standard ? standard->DefaultVehicleClass : nullptr;
  if (!vehicle) return 0;
  const double s = 5 * StdValue(std::max(vehicle->DefaultBayWidth, vehicle->DefaultBayLength), ParkingRowFactor(row));
  double view = 0, grip = 0, twist = 0;
  int32_t pixels = 0, plan = 0;
  if (GetHostCadViewDetails(&view, &pixels, &plan, &grip, &twist) != 1) return 0;
  // With a largest bay size of 5 drawing units s is 25. A view of 3000 gives 30 and reports too
  // small, a view of 30 gives a limit of 20 and reports too large, and 100 passes both tests.
  if (view / 100 > s) return kScaleTooSmallText;
  if (s > 2 * view / 3) return kScaleTooLargeText;
  return 0;
}

bool SameText(const sChar *a, const sChar *b) {
  return CompairsChars(a, b) == 0;
}

ParkingLayoutStandard *PoolStandardWithSource(ParkingLayoutStandardFile *pool, const sChar *source) {
  if (!pool) return nullptr;
  // The current standard takes precedence over an earlier list entry with the same source.
  if (pool->CurrentStandard && SameText(pool->CurrentStandard->Source, source)) return pool->CurrentStandard;
  // The list can hold other kinds of item, so the struct id is checked before an item is read as a
  // standard.
  for (auto *item = static_cast<StructHeader *>(pool->Items.Head); item; item = static_cast<StructHeader *>(item->Next))
    if (item->StructID == STRUCTID_ParkingLayoutStandard &&
        SameText(reinterpret_cast<ParkingLayoutStandard *>(item)->Source, source))
      return reinterpret_cast<ParkingLayoutStandard *>(item);
  return nullptr;
}

void SendCreationWayPoint(const ParkingLayoutStandard *standard) {
  const WaypointAttribute attributes[] = {
      WaypointTextAttribute(u"KPN.STANDARD", standard && standard->Name ? sCharPtr(standard->Name) : u""),
      WaypointTextAttribute(u"KPN.OBJTYPE", u"ParkingRow"),
  };
  LogDesktopAnalyticsWayPoint(u"KPN.CREATEENTITY", u"KPN.CREATEENTITY_STATE", attributes, 2);
}

}  // namespace

// ---- Names -----------------------------------------------------------------------------------------------

const char16_t *GetParkingGripName(int32_t kind) {
  // A kind outside the range gives the text None, so callers get a usable string, unlike with
  // GetParkingCommandName, which gives null.
  return kind >= PRKGRIP_ChangeDirection && kind <= PRKGRIP_MoveRow ? kGripNames[kind - 1] : u"None";
}

const char16_t *GetParkingCommandName(int32_t command) {
  return command >= PRKCMD_ParkingStandardExplorer && command <= PRKCMD_JoinParkingRow
             ? kCommandNames[command - PRKCMD_ParkingStandardExplorer]
             : nullptr;
}

// ---- Segment directions ----------------------------------------------------------------------------------

double ParkingSegmentStartDirection(const ParkingVertexDetails *vertex) {
  const RowVertex *n = Next(vertex);
  if (!n) return 0.0;
  // A bulge is the tangent of a quarter of the arc's angle, so twice its arctangent is the angle
  // between chord and tangent. A half circle (bulge 1) on a chord at 0 degrees starts at -90 and
  // ends at +90. The last vertex begins no segment and gives 0.
  return modAngle(CalcAngle(&vertex->Point, &n->Point) - 2 * std::atan(vertex->Bulge));
}

double ParkingSegmentEndDirection(const ParkingVertexDetails *vertex) {
  const RowVertex *n = Next(vertex);
  if (!n) return 0.0;
  return modAngle(CalcAngle(&vertex->Point, &n->Point) + 2 * std::atan(vertex->Bulge));
}

// ---- RowVertex edits ----------------------------------------------------------------------------------------

int32_t ParkingVertexPosition(const ParkingRowDetails *row, const ParkingVertexDetails *vertex) {
  // Positions count from 1, matching the vertex numbers in the special-bay ranges, which leaves 0
  // free to mean that the vertex is not in this row.
  if (!row || !vertex) return 0;
  int32_t n = 1;
  for (const RowVertex *v = FirstVertex(row); v; v = Next(v), ++n)
    if (v == vertex) return n;
  return 0;
}

namespace {
// Moves every special-bay range whose vertex number is above `above` by `by`.
void ShiftSpecialBays(ParkingRowDetails *row, int32_t above, int32_t by) {
  // With above 2 and by 1, a range on vertex 3 moves to 4 while one on vertex 2 stays.
  for (auto *s = static_cast<ParkingSpecialBayDetails *>(row->SpecialBays.Head); s;
       s = static_cast<ParkingSpecialBayDetails *>(s->Header.Next))
    if (s->VertexNumber > above) s->VertexNumber += by;
}

RowVertex *NewVertexAt(ParkingRowDetails *row, const sPoint *point, const RowVertex *like) {
  RowVertex *made = CreateParkingVertexDetails(row);
  if (!made) return nullptr;
  // Without a point the new vertex lands on top of the given one and has to be moved by the
  // caller.
  if (point) made->Point = *point;
  else if (like) made->Point = like->Point;
  return made;
}
}  // namespace

ParkingVertexDetails *InsertParkingRowVertexAfter(ParkingRowDetails *row, ParkingVertexDetails *vertex,
                                                  const sPoint *point) {
  if (!row) return nullptr;
  // Read before the new vertex is made, which would otherwise be counted too. With no vertex given
  // this is the old count.
  const int32_t at = vertex ? ParkingVertexPosition(row, vertex) : CountLListElements(&row->Vertices);
  // A vertex that is not in this row is refused before anything is created.
  if (vertex && at == 0) return nullptr;
  RowVertex *made = NewVertexAt(row, point, vertex);
  if (!made) return nullptr;
  if (vertex) InsertIntoListAfterNode(made, vertex, &row->Vertices.Head, &row->Vertices.Tail);
  // Ranges on the given vertex keep their number, and those on later vertices follow their vertex
  // up by one.
  ShiftSpecialBays(row, at, 1);
  return made;
}

ParkingVertexDetails *InsertParkingRowVertexAtStart(ParkingRowDetails *row, const sPoint *point) {
  if (!row) return nullptr;
  RowVertex *made = NewVertexAt(row, point, FirstVertex(row));
  if (!made) return nullptr;
  AddToListStart(made, &row->Vertices.Head, &row->Vertices.Tail);
  // Everything moves back one place, so every range numbered from 1 is raised.
  ShiftSpecialBays(row, 0, 1);
  return made;
}

int32_t DeleteParkingRowVertex(ParkingRowDetails *row, ParkingVertexDetails *vertex) {
  const int32_t at = ParkingVertexPosition(row, vertex);
  if (at == 0) return -1;
  // The next pointer is taken before the drop, because the dropped record can no longer be read.
  for (auto *s = static_cast<ParkingSpecialBayDetails *>(row->SpecialBays.Head); s;) {
    auto *next = static_cast<ParkingSpecialBayDetails *>(s->Header.Next);
    if (s->VertexNumber == at) DropParkingSpecialBayDetails(&s);
    s = next;
  }
  // Must follow the removal above: shifting first would give the next vertex's ranges the number
  // being removed, and they would be lost. Deleting vertex 2 of 4 drops its ranges and turns 3
  // into 2 and 4 into 3.
  ShiftSpecialBays(row, at, -1);
  for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b;) {
    auto *next = static_cast<ParkingBayDetails *>(b->Header.Next);
    // Bays point at their vertex, so they go before it does, and none is left with a dangling
    // pointer.
    if (b->Vertex == vertex) DropParkingBayDetails(&b);
    b = next;
  }
  // Clears at most the local pointer, so the caller must not use its own afterwards.
  DropParkingVertexDetails(&vertex);
  return 1;
}

// ---- Grips -----------------------------------------------------------------------------------------------

int32_t DefineParkingRowGrips(ParkingRowDetails *row, DwgEntityGripList *list) {
  if (!row) return -1;
  if (!list) {
    // The row's own list is emptied before it is refilled, while a list passed in by the caller is
    // added to as it stands.
    list = &row->HostData.Grips;
    ReleaseDwgEntityGripList(list);
  }
  DwgEntity *owner = row->HostData.WrappingEntity ? &row->HostData.WrappingEntity->Entity : nullptr;
  const std::vector<GripPlan> plans = PlanGrips(row);
  for (size_t i = 0; i < plans.size(); ++i) {
    const GripPlan &plan = plans[i];
    // The index is the place in the plan, not in the list, so a grip that could not be made does
    // not shift the numbers of those after it.
    DwgEntityGrip *grip = NewDwgEntityGrip(list, owner, uint32_t(plan.Kind), uint32_t(i), &plan.Point,
                                           kGripTexts[plan.Kind - 1], nullptr);
    if (grip && plan.Glyph) SetDwgEntityGripGlyph(grip, plan.Glyph, plan.GlyphAngle);
  }
  return 1;
}

int32_t MoveParkingRowGrip(ParkingRowDetails *row, DwgEntityGrip *grip, const sPoint *point) {
  if (!row || !grip || !point) return -1;
  const int32_t kind = int32_t(grip->GripType);
  // Temporary edit copies carry NoNumber, so moves applied to them during a drag are not reported.
  if (!row->HostData.NoNumber) ReportParkingGripMove(kind);
  const std::vector<GripPlan> plans = PlanGrips(row);
  const size_t index = grip->GripIndex;
  // A grip kept from an earlier state of the row may no longer match the plan. It is ignored, with
  // a result of 1 and no recalculation.
  if (index >= plans.size() || plans[index].Kind != kind) return 1;
  const GripPlan &plan = plans[index];
  const sPoint to = *point;
  switch (plan.Kind) {
    case PRKGRIP_MoveRow: {
      sPoint from = grip->Point;
      MoveMelbrinCadEntityViaPoints(row, &from, const_cast<sPoint *>(&to));
      break;
    }
    case PRKGRIP_AddVertex:
      if (plan.AtEnd)
        InsertParkingRowVertexAfter(row, plan.V, &to);
      else
        InsertParkingRowVertexAtStart(row, &to);
      break;
    case PRKGRIP_ExtendRow: {
      // ExtendParkingRow picks the end to move by its distance from this point, so passing the end
      // vertex's own position selects that end.
      const sPoint from = plan.V->Point;
      ExtendParkingRow(row, &from, &to);
      break;
    }
    // The drag direction is taken from where the grip stood to where it was dropped.
    case PRKGRIP_ChangeDirection: MoveChangeDirectionGrip(row, plan, grip->Point, to); break;
    case PRKGRIP_AdjustIslandAngleBothSides:
    case PRKGRIP_AdjustIslandAngleThisSide: MoveIslandGrip(row, plan, to); break;
    case PRKGRIP_AdjustBayAngle: MoveBayAngleGrip(row, plan, to); break;
    case PRKGRIP_AdjustVertex: MoveAdjustVertexGrip(row, plan.V, to); break;
    case PRKGRIP_InsertVertex: InsertParkingRowVertexAfter(row, plan.V, &to); break;
    case PRKGRIP_AdjustVertexBulge:
      if (row->BayInterlockMode != 2) MoveBulgeGrip(plan.V, to);
      break;
    default: break;
  }
  // The helpers alter vertices, angles and flags, and deleting a vertex also drops its bays, so
  // the layout is rebuilt once here after whichever edit was made.
  RecalcParkingRow(row);
  return 1;
}

// ---- Extension and transform -----------------------------------------------------------------------------

int32_t ExtendParkingRow(ParkingRowDetails *row, const sPoint *fromPoint, const sPoint *toPoint) {
  if (!row || !fromPoint || !toPoint) return -1;
  RowVertex *first = FirstVertex(row), *last = LastVertex(row);
  // Needs at least one segment, since one must remain after the cut.
  if (!first || first == last) return -1;
  // The nearest place of the row: the ends first, then each segment clamped to its ends.
  RowVertex *kept = first;  // the start vertex of the segment that decides
  double best = Distance2DSQRD(&first->Point, toPoint);
  const double toLast = Distance2DSQRD(&last->Point, toPoint);
  if (toLast < best) {
    best = toLast;
    // The last vertex starts no segment, so the one before it stands for the final segment.
    kept = Prev(last);
  }
  for (RowVertex *v = first; Next(v); v = Next(v)) {
    sPoint foot{};
    // Curved segments are measured along their chord here; the arc itself is used later, in
    // MoveSegmentEnd.
    NearestPointOnLine(&v->Point, &Next(v)->Point, 1, toPoint, &foot, nullptr);
    const double d = Distance2DSQRD(&foot, toPoint);
    // Strictly nearer, so a point beyond an end, whose clamped foot is that same end, does not
    // displace the choice made above.
    if (d < best) {
      best = d;
      kept = v;
    }
  }
  // When both ends are equally far, the last end is the one that moves.
  const bool movingStart = Distance2DSQRD(fromPoint, &first->Point) < Distance2DSQRD(fromPoint, &last->Point);
  if (movingStart) {
    while (FirstVertex(row) != kept) DeleteParkingRowVertex(row, FirstVertex(row));
    MoveSegmentEnd(kept, Next(kept), true, *toPoint);
  } else {
    // For vertices at x 0, 10, 20 and 30, with the last end dragged to (14, 1), the deciding
    // segment starts at 10. The vertex at 30 is deleted and the one at 20 moves to (14, 0).
    RowVertex *end = Next(kept);
    while (LastVertex(row) != end) DeleteParkingRowVertex(row, LastVertex(row));
    MoveSegmentEnd(kept, end, false, *toPoint);
  }
  return 1;
}

int32_t TransformParkingRow(ParkingRowDetails *row, sMatrix *matrix) {
  if (!row || !matrix) return -1;
  TransformHostInterfaceData(&row->HostData, matrix, 0);
  // A mirror reverses the turn of every curved segment, which the moved points alone do not.
  const bool mirrored = MatrixMirrorsPlan(matrix);
  for (RowVertex *v = FirstVertex(row); v; v = Next(v)) {
    MatrixTransformPt(matrix, &v->Point);
    if (mirrored) v->Bulge = -v->Bulge;
  }
  // Stored bays and polygons are moved along with the vertices, as the row is not recalculated
  // here.
  for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b;
       b = static_cast<ParkingBayDetails *>(b->Header.Next)) {
    for (ParkingBayEnd &end : b->Ends) {
      // The angle goes first because it is transformed about the end's original point, which the
      // next line overwrites.
      MatrixTransformAngle(matrix, &end.Point, &end.Angle);
      MatrixTransformPt(matrix, &end.Point);
    }
  }
  for (auto *polygon = static_cast<ParkingPolygonDetails *>(row->Polygons.Head); polygon;
       polygon = static_cast<ParkingPolygonDetails *>(polygon->Header.Next))
    for (auto *p = static_cast<ParkingPolygonVertex *>(polygon->Vertices.Head); p;
         p = static_cast<ParkingPolygonVertex *>(p->Header.Next))
      MatrixTransformPt(matrix, &p->Point);
  UpdateControlEntities(row, 1, matrix);
  return 1;
}

// ---- Commands --------------------------------------------------------------------------------------------

int32_t CreateParkingRowInDrawing(ParkingLayoutStandard *standard, int32_t checkScale, ParkingRowDetails **row) {
  if (!row) return -1;
  *row = nullptr;
  DrawingSettings *settings = CurrentDrawingSettingsPtr();
  // The scale is asked for only while the drawing's entity list is empty. Any answer but 1 ends
  // the command with that result and no row.
  if (settings && settings->PromptScale && !settings->EntityList.Head) {
    const int32_t checked = CheckDrawingScale(nullptr, settings, STRUCTID_ParkingRowDetails);
    if (checked != 1) return checked;
  }
  // At most two passes. The second makes the row again and leaves without asking a second time.
  for (int32_t pass = 0; pass < 2; ++pass) {
    if (*row) DropParkingRow(row);
    const int32_t made = CreateParkingRow(0, settings ? settings->DwgDatabase : nullptr, row);
    if (made != 1 || !*row) return made;
    // Must come before ScaleQuestion, which reads the bay size from the row's standard.
    SetParkingRowStandardDefaults(*row, standard);
    DrawingSettings *own = (*row)->HostData.Settings;
    if (pass > 0 || !checkScale || !own || !own->AutoCheckScale) break;
    const int32_t question = ScaleQuestion(*row);
    // A confirmed scale may have changed the drawing's scale: the row is made again under it.
    if (question == 0 || ConfirmScale(own, question) != 1) break;
  }
  return 1;
}

int32_t StartParkingRowCommand(DrawingSettings *settings, ParkingRowDetails *row, int32_t command,
                               ParkingLayoutStandard *standard) {
  // Commands other than the two that create a row need no standard and go straight to the host
  // with the row they were given.
  if (command != PRKCMD_CreateParkingRow && command != PRKCMD_CreateParallelParkingRow)
    return StartInteractiveParkingRowCommandInHost(settings, row, command, row);

  ParkingLayoutStandardFile *pool = settings ? settings->ParkingStandardPool : nullptr;
  if (!standard) {
    if (ParkingLayoutStandard *fallback = GetDefaultParkingLayoutStandard()) {
      // A standard already in the drawing's pool with the same source is preferred, which spares
      // the copy made further down.
      standard = PoolStandardWithSource(pool, fallback->Source);
      if (!standard) standard = fallback;
    } else {
      ParkingLayoutStandard *chosen = nullptr;
      // Closing the explorer without a choice is not an error: the result is 1 and no row is made.
      if (ParkingLayoutExplorer(settings, -1, &command, &chosen) != 1 || !chosen) return 1;
      standard = chosen;
    }
  }
  // A standard from another file is copied into the drawing's pool, so that the row refers to one
  // held by its own drawing.
  if (pool && standard->File != pool) {
    ParkingLayoutStandard *copy = NewParkingLayoutStandard(pool, pool, settings, standard);
    if (!copy) return -1;
    standard = copy;
    PromptForUniqueParkingStandardName(settings, standard);
  }
  ResetParkingStandardPointerIDs(standard);
  // Set before the settings are written so that the drawing records the choice.
  // PoolStandardWithSource also looks at this one first next time.
  if (pool) pool->CurrentStandard = standard;
  WriteDrawingSettingsToDrawing(settings);

  ParkingRowDetails *made = nullptr;
  const int32_t created = CreateParkingRowInDrawing(standard, 1, &made);
  if (created != 1 || !made) return created;
  ShowParkingRowPropertiesDialog(nullptr, made, 0);
  const int32_t result = StartInteractiveParkingRowCommandInHost(settings, made, command, row);
  // Without the host service nothing takes over the new row. The dialog opened on it is closed
  // first, so that it does not outlive the row it shows.
  if (result == kServiceAbsent) {
    KillParkingRowPropertiesDialog();
    DropParkingRow(&made);
  }
  SendCreationWayPoint(standard);
  return result;
}
