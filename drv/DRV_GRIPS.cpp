/*
** Path grips and transforms (see DRV_GRIPS.h).
**
** The report module sits above the path engine: the two of its operations the grips need (placing an
** outline vertex at a path point, the corners of a steering graph) are reached through its slots, so a
** path whose report module is gone simply has no nose, drive-on or graph grips.
*/
#include "drv/DRV_GRIPS.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_StandardObject.h"
#include "drv/DRV_3DMemory.h"
#include "drv/DRV_MODEL.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_STEP.h"
#include "drv/DRV_STEPGEOM.h"
#include "dwg/DWG_MAIN.h"
#include "dwg/DWG_gengrip.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_PLANE.h"
#include "inc/StructIDs.h"
#include "inc/WaypointAttribute.h"
#include "platform/win/WinKeyState.h"
#include "rpt/RPT_MAIN.h"
#include "rpt/RPT_SHPOUTLN.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kQuarterTurn = GEN_PI / 2.0;

// Grip names, by type.
constexpr const char16_t *kPathGripNames[] = {
    u"MovePointGrip",        u"BodyAngleGrip",        u"NosePointGrip",         u"DragLineArcGrip",
    u"DragLineBearingGrip",  u"OverTurnGrip",         u"TargetPointGrip",       u"FakeTargetPointGrip",
    u"MoveProfileGrip",      u"AdjustGraphGrip",      u"RotateGraphGrip",       u"SnapRotateGraphGrip",
    u"RestrictGraphGrip",    u"TrimPathStartGrip",    u"TrimPathEndGrip",       u"DeleteTargetGrip",
    u"MoveInitialLocationGrip", u"NewInitialLocationGrip", u"RearSteeringPointGrip", u"RearSteeringRemoveGrip",
};
// The table is indexed by the grip type itself, so the order of the names must match the type
// numbers; a name put in the middle would shift the names of the types after it. The count is
// taken from the table, and GetPathGripName answers "None" for a type outside it.
constexpr int32_t kPathGripTypes = int32_t(sizeof kPathGripNames / sizeof kPathGripNames[0]);

// Tooltip text ids of the grips.
enum : int32_t {
  TEXT_MovePath = 10012,
  TEXT_AdjustTarget = 10013,
  TEXT_InsertTarget = 10014,
  TEXT_ArcForward = 10015,
  TEXT_ArcReverse = 10016,
  TEXT_BearingForward = 10348,
  TEXT_BearingReverse = 10349,
  TEXT_AdjustSteering = 10350,
  TEXT_AdjustSpine = 10351,
  TEXT_SideOverturn = 10352,
  TEXT_ExitOverturn = 10353,
  TEXT_MoveProfile = 10354,
  TEXT_GraphWidth = 10355,
  TEXT_GraphHeight = 10356,
  TEXT_ResizeGraph = 10357,
  TEXT_RotateGraph = 10358,
  TEXT_MoveGraph = 10359,
  TEXT_TrimStart = 10694,
  TEXT_TrimEnd = 10695,
  TEXT_InitialLocation = 10696,
  TEXT_SetRearSteering = 10698,
  TEXT_AdjustRearSteering = 10697,
  TEXT_CancelRearSteering = 10699,
};

constexpr uint32_t kReportOn = 1;             // main and sub-report Flags
constexpr uint32_t kProfileOnPath = 8;        // SubReport_Profile::DisplayFlags: placed from the path's start
constexpr uint32_t kGraphFixedWidth = 16;     // SubReport_SteeringGraph::DisplayFlags
constexpr uint32_t kGraphFixedHeight = 32;
constexpr uint32_t kManualSecondarySteering = 4;  // PathModel::NonDirectionalOverrideFlags
constexpr int32_t kObjectEnablerOnly = 1;     // GlobalVariables::RunMode
constexpr uint32_t kGripDimensionAngle = 7;

using OutlineVertexFn = int32_t (*)(PathPoint *, ShapePolyLine *, int32_t, sPoint *);
using SubReportCornersFn = int32_t (*)(PathHeader *, SubReport_Header *, sPoint *);

// The index may also be the unit count: the entry after the last unit has no unit of its own, but
// its Point is the rear end of the chain. The heading grips and TransformPathPoint read that Point
// and leave its Angle alone.
UnitLocation &Loc(PathPoint *point, int32_t u) { return PathPointUnits(point)[u]; }
SpineUnit *Units(PathHeader *path) { return SpineVehicleUnits(path->SpineVehicle); }

// Sections the grips and moves walk: from the first, while a section is neither new nor empty.
bool Walked(const PathSection *s) { return s && !(s->StatusFlags & kSectionNew) && s->Command != 0; }

// A nonzero direction means reversing, where the rear of the vehicle leads. The trim grips, the
// insert grips and MoveTrim take their places from here, so they agree on which end of the vehicle
// marks the path.
const sPoint &LocationPoint(const PathPoint *point, int32_t direction) {
  return direction ? point->RearPathLocationPoint : point->FrontPathLocationPoint;
}

// A count of 0 or less gives the point itself. A list that ends before the count is used up gives
// null, which the callers must test.
PathPoint *PointsOn(PathPoint *point, int32_t count) {
  while (point && count-- > 0) point = NextRecord(point);
  return point;
}

sPoint Middle(const sPoint &a, const sPoint &b) { return sPoint{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0}; }
double Direction(const sPoint &from, const sPoint &to) { return std::atan2(to.y - from.y, to.x - from.x); }

// True outside the console-only core and the object-enabler-only run mode: the grips that edit through
// the full host's commands and reports.
bool FullHost() {
  const GlobalVariables *gv = gGlobals;
  return gv && !gv->IsConsoleHost && gv->RunMode != kObjectEnablerOnly;
}

// A section passes the insert test when it has a start point and the shortest section that gets an
// insert grip (in steps of its model) is below twice its steps. A model without a storage interval
// gives none (the length cannot be put in steps).
bool LongEnoughForInsert(const PathSection *s) {
  // The interval test must come first because it guards the division below. That division drops
  // the remainder: with a shortest length of 1050 and an interval of 100 the limit is 10, so 5
  // steps fail (10 < 10) and 6 steps pass (10 < 12). Without globals the limit is 0 and one step
  // is enough.
  if (!s->StartPoint || !s->Model || s->Model->StorageInterval <= 0) return false;
  const int32_t shortest = gGlobals ? gGlobals->CurrentSettings.AutoDriveMinFakeGripDistance : 0;
  return shortest / s->Model->StorageInterval < 2 * s->TotalSteps;
}

// The highest unit with a secondary steering limit; -1 none.
int32_t SecondarySteeredUnit(PathHeader *path) {
  const int32_t n = PathUnitCount(path);
  for (int32_t u = n - 1; u >= 0; --u)
    if (Units(path)[u].MaxVirtualSecondarySteeringAngle != 0.0) return u;
  return -1;
}

// Where the secondarily steered unit r's steering axle is at point.
sPoint RearSteeringPoint(PathHeader *path, PathPoint *point, int32_t r) {
  // Unit angles point to the rear, so a positive axle offset lies behind the unit's datum point.
  return PointAlong(Loc(point, r).Point, Units(path)[r].EFAxleOffset, Loc(point, r).Angle);
}

// The first outline record of a cached outline set when it is a polyline; last picks the last record.
ShapePolyLine *CachedPolyLine(const ReportAttribDetails &attributes, bool last) {
  if (!attributes.Outlines) return nullptr;
  // The StructID is checked before the cast because the list holds generic records. A list with a
  // single record gives the same polyline for first and last.
  auto *record = static_cast<StructHeader *>(last ? attributes.Outlines->Records.Tail : attributes.Outlines->Records.Head);
  if (!record || record->StructID != STRUCTID_ShapePolyLine) return nullptr;
  return reinterpret_cast<ShapePolyLine *>(record);
}

bool OutlineVertex(PathPoint *point, ShapePolyLine *polyline, int32_t index, sPoint *out) {
  auto place = reinterpret_cast<OutlineVertexFn>(LiveSlot(SLOT_CalculateOutlineVertexPoint, GONE_RPT));
  return place && place(point, polyline, index, out) == 1;
}

// The switched-on sub-reports of one kind of the switched-on main reports, in list order, with their
// main report.
struct ShownSubReport {
  MainReport *report;
  SubReport_Header *sub;
};
// The position in this result is what the profile and graph grips carry as their index. The moves
// build the list again and look the index up in it, so definition and move must use the same
// filter and the same order, or a drag would change another sub-report.
std::vector<ShownSubReport> ShownSubReports(PathHeader *path, int32_t kind) {
  std::vector<ShownSubReport> out;
  for (auto *r = static_cast<MainReport *>(path->MainReports.Head); r; r = NextRecord(r)) {
    if (!(r->Flags & kReportOn)) continue;
    for (auto *s = static_cast<SubReport_Header *>(r->SubReports.Head); s; s = NextRecord(s))
      if ((s->Flags & kReportOn) && s->Header.StructID == kind) out.push_back({r, s});
  }
  return out;
}

// The shown steering graphs whose corners can be formed, numbered by position.
struct PlacedGraph {
  ShownSubReport shown;
  sPoint c[4];  // base, base + height, opposite, base + width
};
std::vector<PlacedGraph> PlacedGraphs(PathHeader *path) {
  std::vector<PlacedGraph> out;
  auto corners = reinterpret_cast<SubReportCornersFn>(LiveSlot(SLOT_CalcSubReportCorners, GONE_RPT));
  if (!corners) return out;
  for (const ShownSubReport &s : ShownSubReports(path, STRUCTID_SubReport_SteeringGraph)) {
    PlacedGraph g{s, {}};
    // A graph whose corners fail takes no number. MoveGraph repeats this filter, so the following
    // graphs keep matching their grips.
    if (corners(path, s.sub, g.c) == 1) out.push_back(g);
  }
  return out;
}

// ---- Definition ---------------------------------------------------------------------------------------

struct GripMaker {
  DwgEntityGripList *list;
  DwgEntity *owner;
  // The type is stored unsigned, yet the report grips pass negative types. The conversion back to
  // int32_t in MovePathGrip restores the sign, and the absolute value taken there gives the plain
  // type.
  DwgEntityGrip *Make(int32_t type, int32_t index, const sPoint &at, int32_t text) const {
    sPoint p = at;
    return NewDwgEntityGrip(list, owner, uint32_t(type), uint32_t(index), &p, text, nullptr);
  }
  DwgEntityGrip *Make(int32_t type, int32_t index, const sPoint &at, int32_t text, int32_t glyph, double angle) const {
    DwgEntityGrip *g = Make(type, index, at, text);
    SetDwgEntityGripGlyph(g, glyph, angle);
    return g;
  }
};

void Anchor(DwgEntityGrip *grip, const sPoint &at) {
  sPoint p = at;
  SetDwgEntityGripAnchor(grip, 1, &p);
}

void AngleDimension(DwgEntityGrip *grip, const sPoint &centre, double reference, double lower, double upper) {
  sPoint c = centre;
  AddDwgEntityGripDimAngle(grip, kGripDimensionAngle, &c, reference, lower, upper, 1.0, 0);
}

// The trim grip at one end: beside the leading location point of the end's direction, 8 steps to the
// left of the heading of the unit that leads there.
void DefineTrimGrip(const GripMaker &make, PathHeader *path, PathPoint *point, int32_t direction, int32_t type,
                    double step) {
  const int32_t n = PathUnitCount(path);
  if (n < 1) return;
  // The unit that leads depends on the direction: driving forward it is the steered unit, with
  // unit 0 standing in when none is steered (-1), and reversing it is the last one. In a
  // three-unit vehicle steered at unit 1 this gives unit 1 forward and unit 2 in reverse.
  const int32_t k = direction == 0 ? std::max(path->SpineVehicle->SteeredSpineUnit, 0) : n - 1;
  const sPoint &base = LocationPoint(point, direction);
  const double a = Loc(point, k).Angle;
  // The glyph points away from the kept part: backwards at the start, onwards at the end.
  const bool backwards = (type == PATHGRIP_TrimPathStart) == (direction == 0);
  DwgEntityGrip *g = make.Make(type, 0, PointAlong(base, 8.0 * step, a + kQuarterTurn),
                               type == PATHGRIP_TrimPathStart ? TEXT_TrimStart : TEXT_TrimEnd, 1,
                               backwards ? a + GEN_PI : a);
  Anchor(g, base);
}

// Needs a first point, a vehicle and at least one unit, which DefinePathGrips checks before the
// call. The grips carry indexes counted during the walks below, and the move functions find their
// section by repeating the same count, so a change in what is counted here has to be made in
// MoveTarget, MoveOverturn or MoveRearSteering as well. s2 is the distance between the two rear
// steering grips.
void DefineDrivingGrips(const GripMaker &make, PathHeader *path, PathPoint *p0, PathPoint *pn, double s2) {
  const int32_t n = PathUnitCount(path);
  SpineVehicle *vehicle = path->SpineVehicle;
  SpineUnit *units = Units(path);

  // Unit headings.
  for (int32_t i = 1; i <= n; ++i) {
    // The grip stands at the far end of unit i - 1, where the next unit's location is, so its
    // index is one more than the unit it turns. MovePathGrip subtracts that one again.
    DwgEntityGrip *g = make.Make(PATHGRIP_BodyAngle, i, Loc(p0, i).Point, TEXT_AdjustSpine, 5,
                                 Loc(p0, i - 1).Angle + kQuarterTurn);
    // The first unit has no unit ahead to be measured against, so its dimension uses a fixed
    // reference and no limits. The others are measured from the heading of the unit in front and
    // limited to its articulation angle on both sides.
    if (i == 1) {
      AngleDimension(g, Loc(p0, 0).Point, GEN_PI, 0.0, 0.0);
    } else {
      const double m = units[i - 1].MaxArticulationAngle;
      AngleDimension(g, Loc(p0, i - 1).Point, Loc(p0, i - 2).Angle, -m, m);
    }
  }

  // Steering, at the nose.
  const int32_t k = vehicle->SteeredSpineUnit;
  if (k >= 0 && k < n) {
    ShapePolyLine *nose = CachedPolyLine(path->Graphics.NoseAttributes, false);
    sPoint at;
    if (nose && OutlineVertex(p0, nose, nose->VertexCount > 3 ? 4 : 1, &at)) {
      const double a = Loc(p0, k).Angle;
      DwgEntityGrip *g = make.Make(PATHGRIP_NosePoint, 1, at, TEXT_AdjustSteering, 5,
                                   a + p0->PhysicalSteeringAngle + kQuarterTurn);
      // The reference is turned by pi because the unit angle points to the rear while steering is
      // measured from the forward heading. The limits lie evenly on both sides of it.
      const double m = units[k].MaxVirtualSteeringAngle;
      AngleDimension(g, Loc(p0, k).Point, a + GEN_PI, -m, m);
    }
  }

  // Drive-on arcs and bearings, on the drag lines at the end.
  PathSection *last = PathLastSection(path);
  ShapePolyLine *forward = CachedPolyLine(path->Graphics.TowLineAttributes, false);
  ShapePolyLine *reverse = CachedPolyLine(path->Graphics.TowLineAttributes, true);
  // A path that ended in an error or in a failed section gets no drive-on grips, since a further
  // drive would have to start from that end. A missing drag line removes both pairs.
  if (pn && !(pn->StatusFlags & kPointErrorBits) && (!last || !(last->StatusFlags & kSectionFailed)) && forward &&
      reverse) {
    // Forward travel leads with the first unit against its front-to-rear angle, hence the added
    // pi. Reverse travel leads with the last unit along its angle, so that angle is used as it is.
    const double ahead = Loc(pn, 0).Angle + GEN_PI, behind = Loc(pn, n - 1).Angle;
    const struct {
      ShapePolyLine *line;
      int32_t index;
      double angle;
    } lines[] = {{forward, 0, ahead}, {reverse, 1, behind}};
    for (const auto &l : lines) {
      sPoint q1;
      if (OutlineVertex(pn, l.line, 1, &q1))
        make.Make(PATHGRIP_DragLineBearing, l.index, q1, l.index ? TEXT_BearingReverse : TEXT_BearingForward, 4,
                  l.angle);
    }
    for (const auto &l : lines) {
      sPoint q0, q1;
      if (!OutlineVertex(pn, l.line, 0, &q0) || !OutlineVertex(pn, l.line, 1, &q1)) continue;
      // Seven eighths of the way from vertex 0 to vertex 1, by halving three times; the height of vertex 0.
      const sPoint at{(((q0.x + q1.x) / 2.0 + q1.x) / 2.0 + q1.x) / 2.0, (((q0.y + q1.y) / 2.0 + q1.y) / 2.0 + q1.y) / 2.0,
                      q0.z};
      // With vertex 0 at x = 0 and vertex 1 at x = 8 the halvings give 4, 6 and 7. The arc grip so
      // stays short of the bearing grip, which stands on vertex 1, and both can be picked.
      make.Make(PATHGRIP_DragLineArc, l.index, at, l.index ? TEXT_ArcReverse : TEXT_ArcForward, -3, l.angle);
    }
  }

  // Targets and their insert points.
  int32_t i = 0;
  // The index counts walked sections whether or not they get an insert grip, so a section's insert
  // grip and target grip share one number and MoveTarget can find the section from either.
  for (PathSection *s = PathFirstSection(path); Walked(s); s = NextRecord(s), ++i) {
    if (LongEnoughForInsert(s))
      if (PathPoint *mid = PointsOn(s->StartPoint, s->TotalSteps / 2))
        make.Make(PATHGRIP_FakeTargetPoint, i, LocationPoint(mid, s->Direction), TEXT_InsertTarget, -3, 0.0);
    make.Make(PATHGRIP_TargetPoint, i, s->RequestedPoint, TEXT_AdjustTarget);
  }

  // Overturn requests: the side request before the forward one in each section.
  int32_t j = 0;
  // The number steps once per request and not per section: a section with both requests uses two
  // numbers, the side one first, and a section with none uses no number. MoveOverturn counts in
  // the same way.
  for (PathSection *s = PathFirstSection(path); Walked(s); s = NextRecord(s)) {
    const bool right = (s->RequestedDriveFlags & kDriveOverturnRight) != 0;
    const double sigma = right ? 1.0 : -1.0;
    if (s->RequestedDriveFlags & kDriveSideOverturn) {
      const double a = s->RequestedSideOverturnGripLineAngle;
      // The grip is shown displaced by the overturn already asked for. With a line angle of 0 and
      // a right overturn of 0.5, the offset -0.5 along -y puts the grip 0.5 up in y, and
      // MoveOverturn reads the same 0.5 back from the local y. The shift by half the vehicle
      // length runs along the line and does not change that reading.
      const double offset = right ? -s->RequestedSideOverturnInDU : s->RequestedSideOverturnInDU;
      const sPoint at = PointAlong(PointAlong(s->RequestedSideOverturnGripPoint, offset, a - kQuarterTurn),
                                   vehicle->OverallLength / 2.0, a);
      make.Make(PATHGRIP_OverTurn, j++, at, TEXT_SideOverturn, 2, sigma * kQuarterTurn + a);
    }
    if (s->RequestedDriveFlags & kDriveForwardOverturn) {
      // No offset is added here because the forward grip point already includes the current
      // overturn. MoveOverturn therefore has to take it off again before it measures.
      const double a = s->RequestedForwardOverturnGripLineAngle;
      make.Make(PATHGRIP_OverTurn, j++, PointAlong(s->RequestedForwardOverturnGripPoint, vehicle->OverallLength / 2.0, a),
                TEXT_ExitOverturn, 2, sigma * kQuarterTurn + a);
    }
  }

  // Manual secondary steering, five sixths along each forward section long enough.
  const int32_t r = SecondarySteeredUnit(path);
  if (r < 0) return;
  // Starts at 1 and is advanced for skipped sections too, so the number is the section's place in
  // the path. MoveRearSteering counts down from it.
  int32_t number = 1;
  for (PathSection *s = PathFirstSection(path); Walked(s); s = NextRecord(s), ++number) {
    if (s->Direction != 0 || !LongEnoughForInsert(s)) continue;
    // The multiplication comes before the division to keep the fraction: 20 steps give 100 / 6 =
    // 16, while 20 / 6 * 5 would give 15.
    PathPoint *q = PointsOn(s->StartPoint, (5 * s->TotalSteps) / 6);
    if (!q) continue;
    const sPoint at = RearSteeringPoint(path, q, r);
    double track;
    // The glyph is set across the track of the steering axle, taken from the step before when
    // there is one and otherwise from the step after. A lone point has no track, so the heading of
    // the unit ahead stands in, or the unit's own heading for unit 0.
    if (PathPoint *prev = PrevRecord(q)) track = Direction(RearSteeringPoint(path, prev, r), at);
    else if (PathPoint *next = NextRecord(q)) track = Direction(RearSteeringPoint(path, next, r), at);
    else track = Loc(q, r == 0 ? 0 : r - 1).Angle;
    const double glyph = track + kQuarterTurn;
    const bool manual = s->Model && (s->Model->NonDirectionalOverrideFlags & kManualSecondarySteering);
    make.Make(PATHGRIP_RearSteeringPoint, number, at, manual ? TEXT_AdjustRearSteering : TEXT_SetRearSteering, 3, glyph);
    // The remove grip is offered where manual steering is set, and it is put s2 to the side so
    // that it does not cover the grip that adjusts the steering.
    if (manual) make.Make(PATHGRIP_RearSteeringRemove, number, PointAlong(at, s2, glyph), TEXT_CancelRearSteering, -4, 0.0);
  }
}

void DefineReportGrips(const GripMaker &make, PathHeader *path, PathPoint *p0) {
  int32_t p = 0;
  for (const ShownSubReport &s : ShownSubReports(path, STRUCTID_SubReport_Profile)) {
    auto *profile = reinterpret_cast<SubReport_Profile *>(s.sub);
    sPoint at = profile->BasePoint;
    // With this flag BasePoint is an offset from the path's start and not a drawing position.
    // MoveProfile can add the drag to it in both cases, because a shift is the same in either
    // form.
    if ((profile->DisplayFlags & kProfileOnPath) && p0) {
      const sPoint &start = Loc(p0, 0).Point;
      at = sPoint{at.x + start.x, at.y + start.y, at.z + start.z};
    }
    // The negative type marks a grip whose drag moves the whole item. MovePathGrip drops the sign
    // before it chooses the action.
    make.Make(-PATHGRIP_MoveProfile, p++, at, TEXT_MoveProfile);
  }

  const std::vector<PlacedGraph> graphs = PlacedGraphs(path);
  for (size_t g = 0; g < graphs.size(); ++g) {
    const sPoint *c = graphs[g].c;
    const double a = Direction(c[0], c[1]);
    // Four numbers per graph: index / 4 is the graph and index % 4 the role, in the order base,
    // width, both, height. Index 6 is thus the second graph's grip for width and height together.
    // The corners are taken in the order 0, 3, 2, 1 to match those roles.
    const int32_t i = int32_t(4 * g);
    make.Make(-PATHGRIP_AdjustGraph, i, c[0], TEXT_MoveGraph);
    make.Make(PATHGRIP_AdjustGraph, i + 1, c[3], TEXT_GraphWidth, 4, a - kQuarterTurn);
    make.Make(PATHGRIP_AdjustGraph, i + 2, c[2], TEXT_ResizeGraph);
    make.Make(PATHGRIP_AdjustGraph, i + 3, c[1], TEXT_GraphHeight, 4, a);
  }
  for (size_t g = 0; g < graphs.size(); ++g) {
    const sPoint *c = graphs[g].c;
    const double a = Direction(c[0], c[1]);
    // Two numbers per graph. The even grip lies on the width edge and the odd one on the height
    // edge, which is why MoveGraph takes a quarter turn off for the odd one.
    make.Make(PATHGRIP_RotateGraph, int32_t(2 * g), Middle(c[0], c[3]), TEXT_RotateGraph, 5, a);
    make.Make(PATHGRIP_RotateGraph, int32_t(2 * g + 1), Middle(c[0], c[1]), TEXT_RotateGraph, 5, a + kQuarterTurn);
  }
  for (size_t g = 0; g < graphs.size(); ++g) {
    const sPoint *c = graphs[g].c;
    const double a = Direction(c[0], c[1]);
    // Halving twice puts the snapping grip a quarter of the edge away from the base corner, clear
    // of the free rotation grip at the middle of the same edge.
    make.Make(PATHGRIP_SnapRotateGraph, int32_t(2 * g), Middle(c[0], Middle(c[0], c[3])), TEXT_RotateGraph, 6, a);
    make.Make(PATHGRIP_SnapRotateGraph, int32_t(2 * g + 1), Middle(c[0], Middle(c[0], c[1])), TEXT_RotateGraph, 6,
              a + kQuarterTurn);
  }
}

// ---- Moves --------------------------------------------------------------------------------------------

void CopyWideText(char16_t *to, int32_t capacity, const char16_t *from) {
  int32_t k = 0;
  for (; from && from[k] && k < capacity - 1; ++k) to[k] = from[k];
  to[k] = 0;
}

// One usage way-point for a grip move; an absent service is ignored.
void ReportGripMove(int32_t type, bool alt, bool ctrl) {
  char16_t name[32];
  GetPathGripName(type, name, 32);
  const WaypointAttribute attributes[] = {
      WaypointTextAttribute(u"KPN.GRIPTYPE", u"GripMove"), WaypointFlagAttribute(u"KPN.MENUKEYDOWN", alt),
      WaypointFlagAttribute(u"KPN.CONTROLKEYDOWN", ctrl), WaypointTextAttribute(u"KPN.GRIPNAME", name),
      WaypointTextAttribute(u"KPN.OBJECTTYPE", u"SweptPath"),
  };
  LogDesktopAnalyticsWayPoint(u"KPN.GRIP", u"KPN.GRIP_STATE", attributes,
                              int32_t(sizeof attributes / sizeof attributes[0]));
}

// Turns a direction (radians) by the plan part of the current matrix. For the affine transforms of
// entities this is MatrixTransformAngle's answer at any point, but without its probe 10 units away: far
// from the origin that probe's subtraction loses the last digits, and a path moved a million units
// must keep its headings to the last digit.
void TransformDirection(const sMatrix *matrix, double *angle) {
  // Reads the plan terms of the top matrix and leaves the translation out, so a pure move changes
  // no heading. A quarter turn (0, -1, 1, 0) takes angle 0 to atan2(1, 0), which is pi / 2. The
  // result lies within -pi to pi, so a heading stored outside that range comes back wrapped.
  const double *m = matrix->Matrices[matrix->Top];
  const double c = std::cos(*angle), s = std::sin(*angle);
  *angle = std::atan2(m[4] * c + m[5] * s, m[0] * c + m[1] * s);
}

void Recalculate(PathHeader *path, PathSection *from) {
  path->CurrentDragSection = from;
  RecalculatePath(path, from, 1, 0, 0, 0);
}

// A matrix stack holding the translation by delta.
struct Translation {
  sMatrix m;
  explicit Translation(const sPoint &delta) {
    MatrixInit(&m);
    MatrixTranslatePt(&m, &delta);
  }
  ~Translation() { MatrixFinish(&m); }
};

// Moves the start and keeps the requests: the reports placed from the start follow it.
void MoveStartOnly(PathHeader *path, const sPoint &delta) {
  sPoint shift = delta;
  ShiftPathReportsForNewStart(path, &shift, 0.0);
  Translation t(delta);
  // The first point alone is moved; the later ones follow from driving the unchanged requests
  // again from the new start. The link to a controlling object is cut below, as the start has been
  // placed by hand.
  if (PathPoint *p0 = PathFirstPoint(path)) TransformPathPoint(path, p0, &t.m);
  path->ControllingObjectData.ID = 0;
  Recalculate(path, PathFirstSection(path));
}

void MoveRequestsOnly(PathHeader *path, const sPoint &delta) {
  Translation t(delta);
  // Runs over all sections, also new and empty ones that the grips skip, so that no request stays
  // behind. The links to controlling objects are cleared because the requests no longer lie where
  // those objects put them.
  for (PathSection *s = PathFirstSection(path); s; s = NextRecord(s)) {
    s->ControllingObjectData.ID = 0;
    TransformPathSection(path, s, &t.m);
  }
  Recalculate(path, PathFirstSection(path));
}

void MoveWholePath(PathHeader *path, const DwgEntityGrip *grip, const sPoint &to) {
  sPoint from = grip->Point, at = to;
  MoveMelbrinCadEntityViaPoints(path, &from, &at);
  path->HostData.BeingDragged = 0;
}

// The keys decide what else moves: Alt carries the later targets along, Ctrl the start and
// everything before, and without a key the target moves alone. After that, the distance to the
// neighbouring targets decides whether the section is kept, split or merged.
void MoveTarget(PathHeader *path, int32_t type, int32_t index, const sPoint &to, const sPoint &delta, bool alt,
                bool ctrl) {
  PathSection *s = PathFirstSection(path);
  for (int32_t i = index; Walked(s) && i > 0; --i) s = NextRecord(s);
  if (!s) return;
  const double step = s->Model ? s->Model->StorageIntervalInDU : 0.0;
  // Two targets within two steps of each other count as one. With a step of 0.1 that is a distance
  // of 0.2 in plan; without a model the step is 0 and an exact match is needed.
  auto near = [&](const sPoint &p) { return PlanDistance(to, p) <= 2.0 * step; };
  bool inserting = false;
  if (type == PATHGRIP_FakeTargetPoint) {
    // An insert grip dropped near an existing target makes no new section. Near the previous
    // target that section becomes the one being moved, and near its own target the section itself
    // is moved. This keeps a repeated call during a drag from adding a target next to one already
    // placed.
    PathSection *before = PrevRecord(s);
    if (before && near(before->RequestedPoint)) s = before;
    else inserting = !near(s->RequestedPoint);
  }
  // Read after the step above, because s may have become the previous section.
  PathSection *before = PrevRecord(s), *after = NextRecord(s);

  Translation t(delta);
  if (alt) {
    // When a target is being inserted, s still holds the target that will follow it, so the shift
    // starts with s itself. The shift comes before the distance tests below, which therefore see
    // the neighbours at their new places.
    for (PathSection *m = inserting ? s : after; m; m = NextRecord(m)) TransformPathSection(path, m, &t.m);
  } else if (ctrl) {
    sPoint shift = delta;
    ShiftPathReportsForNewStart(path, &shift, 0.0);
    // The points are moved up to and including the start of s, because the recalculation begins at
    // s and drives from that point. The sections before s are shifted with them so that their
    // requests still fit the moved points.
    for (PathPoint *p = PathFirstPoint(path); p; p = NextRecord(p)) {
      TransformPathPoint(path, p, &t.m);
      if (p == s->StartPoint) break;
    }
    for (PathSection *m = PathFirstSection(path); m && m != s; m = NextRecord(m)) TransformPathSection(path, m, &t.m);
  }

  PathSection *drag = s;
  if (inserting) {
    path->CurrentDragSection = s;
    CreatePathSection(path, s, s->StartPoint);
    PathCommand(path, 96, 1, 0.0, to.x, to.y, to.z, s);
  } else if (after && near(after->RequestedPoint)) {
    // Dropped onto the next target: the next section goes and s takes over the position.
    PathDropSection(path, after, 0);
    PathCommand(path, 96, 1, 0.0, to.x, to.y, to.z, s);
  } else if (before && near(before->RequestedPoint)) {
    // Dropped onto the previous target: that section takes the position and s goes. The
    // recalculation must then begin at the previous section, since s no longer exists.
    PathCommand(path, 96, 1, 0.0, to.x, to.y, to.z, before);
    PathDropSection(path, s, 0);
    drag = before;
  } else if (!before && PathFirstPoint(path) && near(Loc(PathFirstPoint(path), 0).Point)) {
    // The first target dragged back onto the start removes its section, and the calculation goes
    // on from whichever section is first afterwards, if there is one.
    PathDropSection(path, s, 0);
    drag = PathFirstSection(path);
  } else {
    // The requested side bits belong to the old position and are cleared, so that they do not bind
    // the drive to the new one.
    s->RequestedDriveFlags &= ~kDriveSideMask;
    PathCommand(path, 96, 1, 0.0, to.x, to.y, to.z, s);
  }
  Recalculate(path, drag);
  if (alt || ctrl) path->HostData.BeingDragged = 0;
}

// The local y of (to - from) in the frame turned by angle.
double LocalY(const sPoint &to, const sPoint &from, double angle) {
  // Gives the signed distance from the line, whatever the position along it. For an angle of pi /
  // 2 and a difference of (-2, 0) the result is 2.
  return -(to.x - from.x) * std::sin(angle) + (to.y - from.y) * std::cos(angle);
}

void MoveOverturn(PathHeader *path, int32_t index, const sPoint &to) {
  int32_t j = 0;
  for (PathSection *s = PathFirstSection(path); s; s = NextRecord(s)) {
    if (!Walked(s)) {
      Recalculate(path, s);
      return;
    }
    const uint32_t flags = s->RequestedDriveFlags;
    const bool right = (flags & kDriveOverturnRight) != 0;
    // The count advances only when the flag is set, because the second operand is not evaluated
    // otherwise. This keeps it in step with the numbering in DefineDrivingGrips.
    if ((flags & kDriveSideOverturn) && j++ == index) {
      double v = LocalY(to, s->RequestedSideOverturnGripPoint, s->RequestedSideOverturnGripLineAngle);
      if (!right) v = -v;
      // The value is positive on the requested side. A drag across the line to the other side
      // gives 0 and does not switch the side.
      s->RequestedSideOverturnInDU = v > 0.0 ? v : 0.0;
      Recalculate(path, s);
      return;
    }
    if ((flags & kDriveForwardOverturn) && j++ == index) {
      const double a = s->RequestedForwardOverturnGripLineAngle;
      // Rebuilds the line of zero overturn by taking the current overturn off the grip point. For
      // a right overturn of 0.5 with angle 0 and the grip point at y = 2, the zero line is at y =
      // 1.5, and a drag to y = 2.25 gives 0.75.
      const double offset = right ? s->RequestedForwardOverturnInDU : -s->RequestedForwardOverturnInDU;
      double v = LocalY(to, PointAlong(s->RequestedForwardOverturnGripPoint, offset, a - kQuarterTurn), a);
      if (!right) v = -v;
      s->RequestedForwardOverturnInDU = v > 0.0 ? v : 0.0;
      Recalculate(path, s);
      return;
    }
  }
}

void MoveProfile(PathHeader *path, int32_t index, const sPoint &delta) {
  const std::vector<ShownSubReport> profiles = ShownSubReports(path, STRUCTID_SubReport_Profile);
  if (index < 0 || index >= int32_t(profiles.size())) return;
  auto *profile = reinterpret_cast<SubReport_Profile *>(profiles[index].sub);
  profile->BasePoint = sPoint{profile->BasePoint.x + delta.x, profile->BasePoint.y + delta.y, profile->BasePoint.z + delta.z};
  path->CurrentSubReport = profiles[index].sub;
  path->CurrentReport = profiles[index].report;
}

void MoveGraph(PathHeader *path, int32_t type, int32_t index, const sPoint &to, const sPoint &delta) {
  const std::vector<PlacedGraph> graphs = PlacedGraphs(path);
  const int32_t per = type == PATHGRIP_AdjustGraph ? 4 : 2;
  if (index < 0 || index / per >= int32_t(graphs.size())) return;
  const PlacedGraph &placed = graphs[index / per];
  const int32_t role = index % per;
  auto *g = reinterpret_cast<SubReport_SteeringGraph *>(placed.shown.sub);
  path->CurrentSubReport = placed.shown.sub;
  path->CurrentReport = placed.shown.report;
  const double theta = g->Rotation;
  // The drag is turned into the graph's own frame so that width and height can be changed
  // separately. For a graph rotated by pi / 2, a drag of (0, 3) gives lx = 3 and ly = 0.
  const double lx = delta.x * std::cos(theta) + delta.y * std::sin(theta);
  const double ly = -delta.x * std::sin(theta) + delta.y * std::cos(theta);
  if (type == PATHGRIP_AdjustGraph) {
    switch (role) {
      case 0: g->BasePoint = sPoint{g->BasePoint.x + delta.x, g->BasePoint.y + delta.y, g->BasePoint.z + delta.z}; break;
      case 1:
        g->Width += lx;
        // A size set by dragging is marked as fixed here and in the cases below.
        g->DisplayFlags |= kGraphFixedWidth;
        break;
      case 2:
        g->Width += lx;
        g->Height += ly;
        g->DisplayFlags |= kGraphFixedWidth | kGraphFixedHeight;
        break;
      default:
        g->Height += ly;
        g->DisplayFlags |= kGraphFixedHeight;
        break;
    }
    // Dragged past the base corner: the base corner moves over and the sizes stay positive.
    if (g->Height < 0.0) {
      // A height of 5 dragged by -7 becomes -2: the base moves 2 against the height axis and the
      // height turns into 2, so the graph covers the same area as before the sign was changed.
      g->BasePoint = PointAlong(g->BasePoint, g->Height, theta + kQuarterTurn);
      g->Height = -g->Height;
    }
    if (g->Width < 0.0) {
      g->BasePoint = PointAlong(g->BasePoint, g->Width, theta);
      g->Width = -g->Width;
    }
    return;
  }
  // Measured from the placed corner to the cursor. A drag of the height edge's grip to straight
  // above the corner gives pi / 2 less a quarter turn, so a rotation of 0. Snapping comes last so
  // that it rounds the final rotation.
  const double towards = Direction(placed.c[0], to);
  g->Rotation = role == 0 ? towards : modAngle(towards - kQuarterTurn);
  if (type == PATHGRIP_SnapRotateGraph) g->Rotation = RoundAngleTo45Degrees(g->Rotation);
}

void MoveTrim(PathHeader *path, int32_t type, const sPoint &to) {
  PathPoint *best = nullptr;
  double bestD2 = 0.0;
  for (PathPoint *p = PathFirstPoint(path); p; p = NextRecord(p)) {
    // Each point is compared by the end of the vehicle that leads in its own section, which is the
    // place the trim grips show. A point without a section takes the direction of the first one.
    // Of two equally near points the earlier wins.
    const PathSection *s = p->Section ? p->Section : PathFirstSection(path);
    sPoint at = LocationPoint(p, s ? s->Direction : 0);
    const double d2 = Distance2DSQRD(&at, &to);
    if (!best || d2 < bestD2) {
      best = p;
      bestD2 = d2;
    }
  }
  if (!best) return;
  if (type == PATHGRIP_TrimPathStart) {
    DeleteFromStartOfPath(path, best, 0);
    // Set after the deletion, because the section held before may have been deleted with the
    // points.
    path->CurrentDragSection = PathFirstSection(path);
  } else {
    DeleteToEndOfPath(path, best, 0);
    path->CurrentDragSection = PathLastSection(path);
  }
}

// Gives section s a model of its own (set: with manual secondary steering, else without) and merges
// equal neighbouring models back.
void SetManualSecondarySteering(PathHeader *path, PathSection *s, bool set) {
  PathModel settings{};
  CopyModelSettings(&settings, s->Model);
  if (set) settings.NonDirectionalOverrideFlags |= kManualSecondarySteering;
  else settings.NonDirectionalOverrideFlags &= ~kManualSecondarySteering;
  if (SetSectionModelSettings(path, s, &settings) != 1) return;
  // Must be read after the call above, which may have given the section another model.
  PathModel *m = s->Model;

  if (PathModel *before = PrevRecord(m); before && CompareModelSettings(before, m) == 1) {
    // The sections are pointed to the surviving model before the old one is released, as they
    // would otherwise refer to a released record. m then becomes the survivor, so that the
    // comparison with the next model works on a live one and all three can end up as one.
    for (PathSection *f = s; f; f = NextRecord(f))
      if (f->Model == m) f->Model = before;
    ReleasePathModel(m);
    m = before;
  }
  if (PathModel *after = NextRecord(m); after && CompareModelSettings(after, m) == 1) {
    for (PathSection *f = after->FirstSection; f; f = NextRecord(f))
      if (f->Model == after) f->Model = m;
    ReleasePathModel(after);
  }
}

// Bisects s's RequestedRearSteering so that the rear steering track passes nearest to the point.
void FindRearSteering(PathHeader *path, PathSection *s, const sPoint &to) {
  PathPoint *start = s->StartPoint;
  PathPoint *firstStep = start ? NextRecord(start) : nullptr;
  const int32_t r = SecondarySteeredUnit(path);
  // A section without a first step has nothing to try. Unit 0 is refused too, because the trial
  // moves a trailing unit and needs one ahead of it. In these cases the request keeps its value.
  if (!firstStep || firstStep->Section != s || r < 1) return;
  // The search starts in the middle and moves by half the previous distance in each pass: 0.5,
  // then 0.25 or 0.75, then an eighth further. The 32 passes bring the move down to about 1e-10.
  // The value tried in the last pass is the one that stays in the section.
  double x = 0.5, h = 0.5;
  for (int32_t pass = 0; pass < 32; ++pass) {
    s->RequestedRearSteering = std::clamp(x, 0.0, 1.0);
    h /= 2.0;
    PathPoint *prev = start;
    sPoint prevRear = RearSteeringPoint(path, start, r);
    double bestD2 = 0.0;
    int32_t side = 0;
    bool found = false;
    // The trial runs on into following sections while model and direction stay the same, so the
    // nearest place on the track may lie beyond the end of s.
    for (PathPoint *q = firstStep; q && q->Section && q->Section->Model == s->Model && q->Section->Direction == s->Direction;
         q = NextRecord(q)) {
      // The model of the section may just have been replaced, so the point is given the present
      // one before it is stepped.
      q->Model = s->Model;
      // Only unit r is stepped, from its trial position at the previous point, so the points must
      // be taken in order. This overwrites the stored positions of that unit, and the caller has
      // to recalculate the path afterwards.
      StepTrailingUnit(path, s, prev, q, r);
      const sPoint rear = RearSteeringPoint(path, q, r);
      const double d2 = Distance2DSQRD(&rear, &to);
      if (!found || d2 < bestD2) {
        found = true;
        bestD2 = d2;
        side = SideOfLine(&prevRear, &rear, &to);
      }
      prev = q;
      prevRear = rear;
    }
    // The side on which the cursor lies at the nearest step decides the direction of the next
    // trial. A cursor exactly on the track counts as the raising side.
    x = side < 0 ? x - h : x + h;
  }
}

void MoveRearSteering(PathHeader *path, int32_t type, int32_t index, const sPoint &to, bool alt) {
  PathSection *s = PathFirstSection(path);
  for (int32_t i = index; Walked(s) && --i > 0;) s = NextRecord(s);
  if (!s || !s->Model) return;
  const bool had = (s->Model->NonDirectionalOverrideFlags & kManualSecondarySteering) != 0;
  // Kept before the change, because the sections that follow are compared with the old value to
  // see whether they shared it.
  const double w = s->RequestedRearSteering;
  if (type == PATHGRIP_RearSteeringRemove || !had)
    SetManualSecondarySteering(path, s, type == PATHGRIP_RearSteeringPoint);
  if (type == PATHGRIP_RearSteeringPoint) {
    FindRearSteering(path, s, to);
    for (PathSection *f = NextRecord(s); f; f = NextRecord(f)) {
      // When manual steering has just been switched on, the later sections using the same model
      // get the new value. When it was on already, the change runs on until the direction, the
      // model or the old value differs; Alt ignores the value. With 0.4, 0.4 and 0.7, dragging the
      // first to 0.5 gives 0.5, 0.5 and 0.7, or three times 0.5 with Alt.
      if (!had) {
        if (f->Model == s->Model) f->RequestedRearSteering = s->RequestedRearSteering;
        continue;
      }
      if (f->Direction != s->Direction || f->Model != s->Model || !(alt || f->RequestedRearSteering == w)) break;
      f->RequestedRearSteering = s->RequestedRearSteering;
    }
  }
  Recalculate(path, s);
}

}  // namespace

// ---- Entry points ---------------------------------------------------------------------------------------

char16_t *GetPathGripName(int32_t gripType, char16_t *buffer, int32_t size) {
  // Without room for a terminator nothing is written. Negative types give "None", so a stored grip
  // type has to be made positive first.
  if (!buffer || size <= 0) return buffer;
  CopyWideText(buffer, size, gripType >= 0 && gripType < kPathGripTypes ? kPathGripNames[gripType] : u"None");
  return buffer;
}

int32_t DefinePathGrips(PathHeader *path, double gripSize, DwgEntityGripList *list) {
  if (!path) return 1;
  if (!list) {
    // The path's own list is emptied before it is filled again, otherwise the old grips would stay
    // beside the new ones. A list given by the caller is added to as it is.
    ReleaseMelbrinCadEntityGripList(&path->HostData);
    list = &path->HostData.Grips;
  }
  path->CurrentReport = nullptr;
  path->CurrentSubReport = nullptr;
  const auto *model = static_cast<PathModel *>(path->Models.Head);
  const double step = model ? model->StorageIntervalInDU : 0.0;
  const double s2 = gripSize != 0.0 ? 2.0 * gripSize : 2.0 * step;
  const GripMaker make{list, path->HostData.WrappingEntity ? &path->HostData.WrappingEntity->Entity : nullptr};
  const bool full = FullHost();
  PathPoint *p0 = PathFirstPoint(path), *pn = PathLastPoint(path);
  const int32_t n = PathUnitCount(path);
  const int32_t capability = path->SpineVehicle ? path->SpineVehicle->SpineVehicleCapability : 0;

  if (p0 && n > 0) {
    // Start grips.
    if (full && p0 != pn && !path->VerticalClearance && (!(capability & 12) || (capability & 1))) {
      const sPoint &start = Loc(p0, 0).Point;
      make.Make(PATHGRIP_MoveInitialLocation, 0, start, TEXT_InitialLocation);
      // The start is taken by the grip for the initial location, so the move grip is set a quarter
      // of the axle offset away along the unit's axis and anchored to the start. The moves use the
      // difference to the grip's own position, so this offset causes no jump.
      DwgEntityGrip *g = make.Make(PATHGRIP_MovePoint, 0,
                                   PointAlong(start, -0.25 * Units(path)[0].EFAxleOffset, Loc(p0, 0).Angle), TEXT_MovePath);
      Anchor(g, start);
    } else {
      make.Make(PATHGRIP_MovePoint, 0, Loc(p0, 0).Point, TEXT_MovePath);
    }
    // Trim grips.
    if (p0 != pn) {
      PathSection *first = PathFirstSection(path);
      DefineTrimGrip(make, path, p0, first ? first->Direction : 0, PATHGRIP_TrimPathStart, step);
      const PathSection *end = pn->Section ? pn->Section : first;
      DefineTrimGrip(make, path, pn, end ? end->Direction : 0, PATHGRIP_TrimPathEnd, step);
    }
    if (full && !path->VerticalClearance && (capability & 1)) DefineDrivingGrips(make, path, p0, pn, s2);
  }
  // Stands outside the test for a first point, because reports have positions of their own and can
  // show grips without one.
  if (full) DefineReportGrips(make, path, p0);
  return 1;
}

int32_t MovePathGrip(PathHeader *path, DwgEntityGrip *grip, const sPoint *point) {
  if (!path || !grip || !point) return 1;
  const bool alt = GetKeyState(kVK_MENU) < 0;
  const bool ctrl = GetKeyState(kVK_CONTROL) < 0;
  const int32_t type = std::abs(int32_t(grip->GripType));
  const int32_t index = int32_t(grip->GripIndex);
  HostInterfaceData &host = path->HostData;
  // Silent follows the drag state during the edit and has to be cleared on both ways out below.
  path->Silent = host.EditedInDrag;
  // Logged only outside a drag edit, so that the repeated calls of one drag do not each add an
  // entry.
  if (host.EditedInDrag == 0) ReportGripMove(type, alt, ctrl);

  const sPoint &to = *point;
  // Tested before the grip type: with both keys held, any grip moves the whole path.
  if (alt && ctrl) {
    MoveWholePath(path, grip, to);
    path->Silent = 0;
    return 1;
  }
  const sPoint delta{to.x - grip->Point.x, to.y - grip->Point.y, to.z - grip->Point.z};
  PathPoint *p0 = PathFirstPoint(path);
  const int32_t n = PathUnitCount(path);
  switch (type) {
    case PATHGRIP_MovePoint:
      if (alt) {
        MoveRequestsOnly(path, delta);
        host.BeingDragged = 0;
      } else if (ctrl) {
        MoveStartOnly(path, delta);
        host.BeingDragged = 0;
      } else {
        MoveWholePath(path, grip, to);
      }
      break;
    case PATHGRIP_MoveInitialLocation: MoveStartOnly(path, delta); break;
    case PATHGRIP_BodyAngle: {
      const int32_t u = index - 1;
      if (!p0 || u < 0 || u >= n) break;
      const double a = Loc(p0, u).Angle, l = Units(path)[u].RearCouplingOffset;
      // The vector from the unit's datum to its rear coupling is moved by the drag, and its
      // direction is the new heading. With angle 0, an offset of 5 and a drag of (0, 5) the vector
      // is (5, 5) and the heading pi / 4.
      const double vx = l * std::cos(a) + delta.x, vy = l * std::sin(a) + delta.y;
      PathCommand(path, 62, u, std::atan2(vy, vx), 0.0, 0.0, 0.0, nullptr);
      break;
    }
    case PATHGRIP_NosePoint: {
      const int32_t k = path->SpineVehicle ? path->SpineVehicle->SteeredSpineUnit : -1;
      if (!p0 || k < 0 || k >= n) break;
      const SpineUnit &unit = Units(path)[k];
      const sPoint pivot = PointAlong(Loc(p0, k).Point, unit.EFSteeredAxleOffset, Loc(p0, k).Angle);
      // The steering angle is the direction from the steered axle to the cursor, less the forward
      // heading, which is the unit angle plus pi. For a unit angle of pi and a cursor at direction
      // 0.1 this is 0.1 after the full turn is removed. A rear-steered unit takes the opposite
      // sign.
      const double a = modAngle(Direction(pivot, to) - GEN_PI - Loc(p0, k).Angle);
      PathCommand(path, 61, 0, unit.RearSteered ? -a : a, 0.0, 0.0, 0.0, nullptr);
      break;
    }
    case PATHGRIP_DragLineArc:
    case PATHGRIP_DragLineBearing: {
      const int32_t direction = index != 0 ? 1 : 0;
      PathSection *last = PathLastSection(path);
      // A section has one direction, so driving on the other way, or from a path without sections,
      // needs command 90 first. The drive command after it then works in the wanted direction.
      if (!last || last->Direction != direction) PathCommand(path, 90, direction, 0.0, 0.0, 0.0, 0.0, nullptr);
      PathCommand(path, type == PATHGRIP_DragLineArc ? 96 : 97, 0, 0.0, to.x, to.y, to.z, nullptr);
      path->CurrentDragSection = PathLastSection(path);
      break;
    }
    case PATHGRIP_OverTurn: MoveOverturn(path, index, to); break;
    case PATHGRIP_TargetPoint:
    case PATHGRIP_FakeTargetPoint: MoveTarget(path, type, index, to, delta, alt, ctrl); break;
    case PATHGRIP_MoveProfile: MoveProfile(path, index, delta); break;
    case PATHGRIP_AdjustGraph:
    case PATHGRIP_RotateGraph:
    case PATHGRIP_SnapRotateGraph: MoveGraph(path, type, index, to, delta); break;
    case PATHGRIP_TrimPathStart:
    case PATHGRIP_TrimPathEnd: MoveTrim(path, type, to); break;
    case PATHGRIP_RearSteeringPoint:
    case PATHGRIP_RearSteeringRemove: MoveRearSteering(path, type, index, to, alt); break;
    default: break;
  }
  path->Silent = 0;
  return 1;
}

int32_t TransformPathPoint(PathHeader *path, PathPoint *point, sMatrix *matrix) {
  if (!path || !point || !matrix) return 1;
  MatrixTransformPt(matrix, &point->RearPathLocationPoint);
  MatrixTransformPt(matrix, &point->FrontPathLocationPoint);
  const int32_t n = PathUnitCount(path);
  // Each unit's heading turns with it at its own datum, so a unit whose next point lies off its axis
  // (a drawbar unit mid-turn, a unit coupled at its datum) keeps its heading relative to the drawing.
  MatrixTransformPt(matrix, &Loc(point, n).Point);
  for (int32_t u = n - 1; u >= 0; --u) {
    UnitLocation &l = Loc(point, u);
    TransformDirection(matrix, &l.Angle);
    MatrixTransformPt(matrix, &l.Point);
  }
  StampPath(path);
  return 1;
}

int32_t TransformPathSection(PathHeader *path, PathSection *section, sMatrix *matrix) {
  if (!path || !section || !matrix) return 1;
  TransformControllingObjectData(matrix, &section->ControllingObjectData);
  TransformsPLine(matrix, &section->ControllingPLine);
  // The angles are turned before their points, because the call takes the point as the place where
  // the angle applies and that must be the place before the transform. The unit angle and the
  // bearing are turned only where the flags or the command show that they are in use.
  if (section->StopFlags & (32u | 64u)) MatrixTransformAngle(matrix, &section->RequestedPoint, &section->RequestedUnitAngle);
  if ((section->StatusFlags & (kSectionStraight | kSectionStopOnBearing)) || section->Command == 3)
    MatrixTransformAngle(matrix, &section->RequestedPoint, &section->RequestedBearing);
  MatrixTransformPt(matrix, &section->RequestedPoint);
  MatrixTransformAngle(matrix, &section->RequestedSideOverturnGripPoint, &section->RequestedSideOverturnGripLineAngle);
  MatrixTransformAngle(matrix, &section->RequestedForwardOverturnGripPoint,
                       &section->RequestedForwardOverturnGripLineAngle);
  MatrixTransformPt(matrix, &section->RequestedSideOverturnGripPoint);
  MatrixTransformPt(matrix, &section->RequestedForwardOverturnGripPoint);
  StampPath(path);
  return 1;
}

int32_t TransformPath(PathHeader *path, sMatrix *matrix) {
  if (!path || !matrix) return 1;
  MarkPathClearanceDataOutdated(path);
  TransformHostInterfaceData(&path->HostData, matrix, 0);
  TransformControllingObjectData(matrix, &path->ControllingObjectData);
  // All points are transformed and not just the first, so the path is carried over as it was
  // driven, without a recalculation here. The sections follow so that a later recalculation starts
  // from requests that fit the points.
  for (PathPoint *p = PathFirstPoint(path); p; p = NextRecord(p)) TransformPathPoint(path, p, matrix);
  for (PathSection *s = PathFirstSection(path); s; s = NextRecord(s)) TransformPathSection(path, s, matrix);
  UpdateControlEntities(path, 1, matrix);
  StampPath(path);
  return 1;
}
