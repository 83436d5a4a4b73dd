/*
** ValidateRoundabout: every dimension of a roundabout, its arms, islands, crossings, strips, turn arrows,
** slip lanes, crown lines and surfaces against the junction's design standard (see JTN_Validation.h).
**
** The checks are tables of rows (test, side, current value, standard value, kind, condition, place) in
** the order the checks run. A row without a place keeps the place of the row before it. Values of a
** junction and its arms are database units (lengths), metres per second (speeds), radians (angles),
** fractions (crossfalls and crown-line fractions) and plain ratios; the standard holds micrometres,
** micrometres per second, thousandths of a degree, thousandths of a percent and thousandths.
*/
#include "jtn/JTN_Validation.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UNITS.h"
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_PolylineWalks.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_NUMBERS.h"
#include "jtn/JTN_ArmGeometry.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_FastestPath.h"
#include "jtn/JTN_Grips.h"
#include "jtn/JTN_TurnArrows.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>
#include <numbers>

namespace {

// Side texts.
constexpr int32_t kTextEntry = 11048;
// The side texts are ids handed to SetCheckNameAndLane through SideText. An id of 0 is what
// SideText returns when a row belongs to neither side.
constexpr int32_t kTextExit = 10983;
constexpr int32_t kTextSlipLane = 11693;

// Standard flags of the provenance checks.
constexpr uint32_t kStandardFromProtected = 16;  // STDFLAG_PoolProtected
// This bit and the one above are read from the standard's Head.Flags and work in opposite senses:
// a missing protected bit gives test 7, while a set edited bit gives test 6. One standard can
// therefore raise both.
constexpr uint32_t kStandardEdited = 0x100;      // STDFLAG_CheckMark

// Arm flags read here.
constexpr uint32_t kArmInvalid = 0x2;
// The two kArm2 bits belong to the arm's Flags2 word, while kArmInvalid is tested against Flags.
// The words are separate, so a bit must be tested against its own word.
constexpr uint32_t kArm2Straight = 0x80;
constexpr uint32_t kArm2TurnArrowsOn = 0x100;
// A strip with this bit set has its outer spacing row left out (323 for rumble strips, 333 for
// speed striping); its other rows still run.
constexpr uint32_t kStripeNoOuterSpacing = 2;
// Tested against the arm's Elevations.Flags. Without it the whole kArmSurfaceRows table is skipped
// for that arm.
constexpr uint32_t kArmElevationsChecked = 1;
// Island flags: curbs drawn as arcs; construction states.
constexpr uint32_t kIslandEntryArc = 4, kIslandExitArc = 8, kIslandEndArc = 16;
// Three independent states of the same island, reported as tests 90, 91 and 92. More than one can
// be set, and each set bit gives its own warning.
constexpr uint32_t kIslandNarrow = 0x400, kIslandOffsets = 0x800, kIslandCurbsCross = 0x1000;
// Crossing state flags of an island crossing.
constexpr uint32_t kRefugeFailedState = 2, kRefugeStaggeredState = 4;
// Unlike the island states these are ranked with the failed state above: failed hides no space,
// and no space hides the two curb bits (see CheckIslandStates).
constexpr uint32_t kRefugeEntryCurb = 0x100, kRefugeExitCurb = 0x200, kRefugeNoSpace = 0x400;
// The crossing type that has refuge width and internal and external corner radii to check (tests
// 94, 199 and 200), and whose staggered state gives it refuge points.
constexpr int32_t kRefugeCrossingType = 3;
// Junction flags: crown lines, surface levels.
constexpr uint32_t kCrownUsed = 1, kCrownSecondary = 4, kCrownTwoThirds = 8;
// Mask and value test two bits in one comparison: 0x100 must be set and 8 (kCrownTwoThirds) must
// be clear. Flags of 0x101 pass, 0x109 fail, and 0x001 fail too.
constexpr uint32_t kCrownArmMask = 0x108, kCrownArmValue = 0x100;
constexpr uint32_t kSurfaceLevels = 4;

// The count itself is already outside the accepted range: CheckJunctionLevel warns from 16 lanes
// upwards, so 15 is the highest count that its fixed test lets through.
constexpr int32_t kCirculatoryLaneLimit = 16;

// The thing a row is checked on.
struct Subject {
  // Set once for the whole run and read by every value function that goes through the JCT macro,
  // also while an arm is being checked.
  JunctionRoundabout *r;
  // Arm rows read through this pointer without testing it, so their tables may run only from
  // CheckArm, after ValidateRoundabout has put an arm here.
  JunctionArm *arm;        // null for junction rows
  // Null when the arm has no slip lane or no following exit arm was found. RunRows then reports
  // exit-region rows on the arm itself, and test 286 is left out.
  JunctionArm *nextExit;   // the slip lane's exit region
  const JunctionStandard *standard;
  // Points into the standard itself. It is null when the junction has no standard, but
  // ValidateRoundabout returns before any row could read it.
  const RoundaboutDesignStandard *d;
  // This pointer and the two after it are filled by CheckArm for an arm with a slip lane and stay
  // null otherwise. Only the slip-lane table reads them.
  const RoundaboutSlipLaneDesign *slip;
  const RoundaboutSlipLanePartDesign *slipEntry;
  const RoundaboutSlipLanePartDesign *slipExit;
  // The factor from JunctionUnitFactor. It is used when widths in database units are turned into
  // shown figures (CheckAdditionalLane).
  double f;
};

// The kind picks the scale between the standard's stored integer and the row's value, and the unit
// text of the warning. A row with the wrong kind would compare figures that are powers of ten
// apart.
enum class Kind : uint8_t { Length, Count, Speed, Ratio, Percent, Angle, Skip };
// SlipExit has the same side text as Slip, but it moves the report to the next arm with an exit.
// That is why the two are separate values.
enum class Side : int8_t { None = -1, Entry = 0, Exit = 1, Slip = 2, SlipExit = 3 };

using ValueFn = double (*)(const Subject &);
using StandardFn = const DesignStandardsValue *(*)(const Subject &);
using ConditionFn = bool (*)(const Subject &);
using PlaceFn = bool (*)(const Subject &, sPoint *);

// Rows are filled by position, so a row that has a place but no condition must write nullptr for
// the condition. Trailing members may be left out: they become null, and lane becomes 0.
struct CheckRow {
  int16_t test;
  Side side;
  ValueFn current;
  StandardFn standard;
  Kind kind;
  ConditionFn condition;  // null: always
  PlaceFn place;          // null: where the row before was placed
  int16_t lane = 0;
};

// ---- Points ----

sPoint Towards(const sPoint &from, const sPoint &to, double distance) {
  // Only the plan distance counts; the height of the start point is kept. From (0, 0) towards (3,
  // 4) by 1 the length is 5 and the result (0.6, 0.8).
  const double d = std::hypot(to.x - from.x, to.y - from.y);
  // Written as a negated comparison so that a length that is not a number is caught along with
  // zero. Either way the start point is returned instead of dividing by the length.
  if (!(d > 0.0)) return from;
  return sPoint{from.x + (to.x - from.x) / d * distance, from.y + (to.y - from.y) / d * distance, from.z};
}
bool AlongLine(const sPLine &line, double distance, sPoint *out) {
  sPLineVertex *segment = nullptr;
  // A negative distance is treated as the start of the line.
  if (GetPointAtDistanceAlongsPLine(&line, std::max(0.0, distance), out, &segment, false)) return true;
  // When no point is found at that distance, as for a taper longer than its curb line, the last
  // vertex stands in so that the warning still lands on the curb.
  if (const sPLineVertex *last = line.GetLastVertex()) {
    *out = last->Point;
    return true;
  }
  // A line without vertices gives no point. RunRows then leaves the location of the earlier row in
  // force.
  return false;
}
bool FirstOf(const sPLine &line, sPoint *out) {
  if (const sPLineVertex *v = line.GetFirstVertex()) {
    *out = v->Point;
    return true;
  }
  // As in AlongLine, false tells RunRows to keep the location it already has, so a missing curb
  // line does not stop the value from being checked.
  return false;
}
// The comma operator assigns the point and then yields true, which packs a place that cannot fail
// into one expression. The other one-line places use the same form.
bool AtBlend(const Subject &s, sPoint *p) { return *p = s.arm->BlendPoint, true; }
bool AtIntersect(const Subject &s, sPoint *p) { return *p = s.arm->IntersectPoint, true; }
bool AtDeviation(const Subject &s, sPoint *p) { return *p = s.arm->DeviationPoint, true; }
// The result is passed on unchanged, so this place can fail; CheckDeflection then keeps the
// location of the row before, the deviation point of test 290.
bool AtDeflection(const Subject &s, sPoint *p) { return CalcArmDeflectionGripPoint(s.r, s.arm, p); }
bool AtStraightEnd(const Subject &s, sPoint *p) {
  // An arm without a straight section end is marked at its intersect point instead, so this place
  // succeeds either way.
  if (!GetArmStraightSectionEnd(s.r, s.arm, p)) *p = s.arm->IntersectPoint;
  return true;
}
bool AtE(const Subject &s, sPoint *p) {
  const JunctionArmIntersect &i = s.arm->EntryIntersect;
  // The point lies a tenth of a lane width from the island towards PointB: with a 3.5 m lane that
  // is 0.35 m. This keeps it apart from the island corner and from the warnings placed at PointB.
  return *p = Towards(i.IslandIntersect, i.PointB, s.arm->EntryLaneWidth / 10.0), true;
}
bool AtX(const Subject &s, sPoint *p) {
  const JunctionArmIntersect &i = s.arm->ExitIntersect;
  return *p = Towards(i.IslandIntersect, i.PointB, s.arm->ExitLaneWidth / 10.0), true;
}
bool AtEntryB(const Subject &s, sPoint *p) { return *p = s.arm->EntryIntersect.PointB, true; }
bool AtExitB(const Subject &s, sPoint *p) { return *p = s.arm->ExitIntersect.PointB, true; }
bool AtEntryCurb(const Subject &s, sPoint *p) { return FirstOf(s.arm->CalculatedEntry.OuterCurbLine, p); }
bool AtExitCurb(const Subject &s, sPoint *p) { return FirstOf(s.arm->CalculatedExit.OuterCurbLine, p); }
bool AtEntryTaper(const Subject &s, sPoint *p) {
  return AlongLine(s.arm->CalculatedEntry.OuterCurbLine, s.arm->EntryCurbTaperOffset, p);
}
bool AtEntryTaperEnd(const Subject &s, sPoint *p) {
  const JunctionArm &a = *s.arm;
  // The taper begins at the taper offset and runs on for ratio times curb offset. With a taper
  // offset of 5, a ratio of 10 and a curb offset of 0.5 the end is at 10 along the curb line.
  // AlongLine moves it to the last vertex if the line has no such point.
  return AlongLine(a.CalculatedEntry.OuterCurbLine, a.EntryCurbTaperLengthRatio * a.EntryCurbOffset + a.EntryCurbTaperOffset, p);
}
bool AtExitTaper(const Subject &s, sPoint *p) {
  return AlongLine(s.arm->CalculatedExit.OuterCurbLine, s.arm->ExitCurbTaperOffset, p);
}
bool AtExitTaperEnd(const Subject &s, sPoint *p) {
  const JunctionArm &a = *s.arm;
  return AlongLine(a.CalculatedExit.OuterCurbLine, a.ExitCurbTaperLengthRatio * a.ExitCurbOffset + a.ExitCurbTaperOffset, p);
}
bool AtEntryCrossing(const Subject &s, sPoint *p) { return *p = s.arm->EntryCrossing.InnerGripPoint, true; }
bool AtExitCrossing(const Subject &s, sPoint *p) { return *p = s.arm->ExitCrossing.InnerGripPoint, true; }
// Only a built staggered refuge has refuge points (those of any other are cleared to the origin): the
// first of them; for a refuge laid another way (or as its straight fall-back), the middle of its walk
// line nearer the roundabout, inside the island; with no refuge laid, the arm's intersect point.
bool AtRefuge(const Subject &s, sPoint *p) {
  const JunctionArmIslandCrossing &c = s.arm->SplitterIsland.Crossing;
  // The Flags bit matters because a type alone does not mean that the staggered form was laid.
  // Reading RefugePoint without it would put the warning at the origin.
  if (c.Type == kRefugeCrossingType && (c.Flags & kRefugeStaggeredState)) return *p = c.RefugePoint[0], true;
  if (const sPLineVertex *first = c.InnerLine.GetFirstVertex()) {
    // GetLastVertex is used without a test because a line with a first vertex also has a last one.
    // For a line of one vertex both are the same and the middle is that vertex.
    const sPoint &a = first->Point, &b = c.InnerLine.GetLastVertex()->Point;
    return *p = sPoint{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, 0.0}, true;
  }
  // AtIntersect cannot fail, so AtRefuge sets a point on every path. CheckIslandStates relies on
  // this when it ignores the result.
  return AtIntersect(s, p);
}
template <int32_t Grip>
bool AtRumble(const Subject &s, sPoint *p) {
  // The grip number is a template argument because a PlaceFn is a plain function pointer and
  // cannot carry a value of its own. Each grip used in the tables becomes a separate function with
  // the right signature.
  return GetStripeGripLocation(p, &s.arm->EntryIntersect.IslandIntersect, s.arm->EntryRumbleStrip.StripeAlignment, Grip);
}
template <int32_t Grip>
bool AtSpeedStripe(const Subject &s, sPoint *p) {
  return GetStripeGripLocation(p, &s.arm->EntryIntersect.IslandIntersect, s.arm->EntrySpeedStriping.StripeAlignment,
                               Grip);
}
bool AtTurnArrows(const Subject &s, sPoint *p) {
  // Corners 0 and 2 are taken as opposite corners, so their average is the middle of the box. The
  // array must hold the five points that GetLaneTurnArrowBox is given room for.
  sPoint box[5];
  if (!GetLaneTurnArrowBox(s.r, s.arm, 0, box)) return AtIntersect(s, p);
  *p = sPoint{(box[0].x + box[2].x) / 2.0, (box[0].y + box[2].y) / 2.0, 0.0};
  return true;
}
// Slip-lane points: its construction points when both inner definition lines exist, else the blend point
// (of the arm the warning is reported on).
bool SlipLaneBuilt(const Subject &s) {
  // Both the entry and the exit definition lines must exist, since the three slip-lane places use
  // one shared test. With only one of them built, all three fall back to a blend point.
  return HasSlipLaneInnerDefinitionLines(s.r, s.arm, true) && HasSlipLaneInnerDefinitionLines(s.r, s.arm, false);
}
bool AtSlipEntry(const Subject &s, sPoint *p) {
  // The conditional binds before the assignment and the comma comes last, so either point is
  // stored and true is returned.
  return *p = SlipLaneBuilt(s) ? s.arm->CalculatedEntry.SLPointA : s.arm->BlendPoint, true;
}
bool AtSlipCurve(const Subject &s, sPoint *p) {
  return *p = SlipLaneBuilt(s) ? s.arm->CalculatedEntry.SLPointTS : s.arm->BlendPoint, true;
}
bool AtSlipExit(const Subject &s, sPoint *p) {
  // RunRows names the same arm as owner for exit-region rows, so the fall-back point and the arm
  // in the warning agree. When the slip lane is built the point still comes from the arm that
  // holds the slip lane.
  const JunctionArm *owner = s.nextExit ? s.nextExit : s.arm;
  return *p = SlipLaneBuilt(s) ? s.arm->CalculatedEntry.SLPointMerge : owner->BlendPoint, true;
}

// ---- Values ----

double PlanDistance(const sPoint &a, const sPoint &b) { return std::hypot(b.x - a.x, b.y - a.y); }
// A missing arm counts as length 0, which keeps the call harmless for a null nextExit.
double AlignmentLength(const JunctionArm *arm) { return arm ? sPLineLength(&arm->AdjustedAlignment, nullptr) : 0.0; }
bool HasCrossing(const JunctionArm *arm, const JunctionArmCrossing &crossing) {
  // The flag alone is not enough: a crossing that was asked for but has no outer line is not
  // measured. Entry and exit are asked separately, so an arm can have one checked without the
  // other.
  return (arm->Flags & ARM_PedestrianCrossing) && crossing.OuterLine.GetFirstVertex();
}
bool CurbTapered(const Subject &s, double offset) {
  // The taper rows apply only when the arm's curb offset differs from the junction's by more than
  // the _25cm length, in either direction. At smaller differences the taper values are not checked
  // at all.
  return std::fabs(offset - s.r->CurbOffset) > MelbrinCadEntity::_25cm(s.r);
}

// These macros make lambdas without captures, which convert to the plain function pointers of
// CheckRow. Everything they need must come through Subject; a captured local would not compile.
#define ARM(expr) [](const Subject &s) -> double { return double(s.arm->expr); }
#define JCT(expr) [](const Subject &s) -> double { return double(s.r->expr); }
// Yields the address inside the standard, so CheckKind sees the limits together with their
// ValueBits. It reads s.d without a test, which holds because no row runs without a standard.
#define STD(expr) [](const Subject &s) -> const DesignStandardsValue * { return &s.d->expr; }
#define IF(expr) [](const Subject &s) -> bool { return (expr); }

// Step 4: the junction itself (test 13 at the largest gap, the others at the centre).
const CheckRow kJunctionRows[] = {
    {13, Side::None, JCT(InscribedCircleRadius() * 2.0 + 2.0 * s.r->CurbOffset), STD(Island.InscribedDiameter), Kind::Length},
    {14, Side::None, JCT(CentreIslandDiameter), STD(Island.CentreIslandDiameter), Kind::Length},
    {15, Side::None, JCT(ApronWidth), STD(Island.ApronWidth), Kind::Length},
    {300, Side::None, JCT(CentreIslandDiameter + 2.0 * s.r->ApronWidth), STD(Island.ApronDiameter), Kind::Length,
     IF(s.r->ApronWidth > 0.0)},
    {19, Side::None, JCT(CirculatoryWidth()), STD(Island.CirculatoryWidth), Kind::Length},
    {16, Side::None, JCT(CirculatoryLanes), STD(Island.CirculatoryLanes), Kind::Count},
    // 17, one row per lane, follows 16 (below); then:
    {18, Side::None, JCT(CurbOffset), STD(Island.CurbOffset), Kind::Length},
    {197, Side::None, JCT(InsideLaneOffset), STD(Island.InsideLaneOffset), Kind::Length},
};
// These two numbers are indexes into kJunctionRows and must move with it. Row 0 is test 13, rows 1
// to 4 are tests 14, 15, 300 and 19, row 5 is test 16, and rows 6 and 7 are tests 18 and 197. A
// row inserted in front without changing them would shift which checks run.
constexpr size_t kRowsBeforeLaneCount = 5;  // 16 and 17 run on their own after these
// Starting again at 6 steps over row 5, since CheckJunctionLevel has by then tested the lane count
// itself. Starting at 5 would test it twice.
constexpr size_t kRowsAfterLaneWidths = 6;

// Step 5: with usable geometry, at the junction centre.
bool HasFastestLines(const Subject &s) { return (s.r->CalculationState & kCalcFastestLines) != 0; }
// Crown lines must be in use and not in the two-thirds state. Test 141 further needs the secondary
// crown line. The offsets are fractions, so 0.5 is tested as 50 percent.
bool CrownChecked(const Subject &s) { return (s.r->CrownLines.Flags & kCrownUsed) && !(s.r->CrownLines.Flags & kCrownTwoThirds); }
// No row here has a place, so the whole table is reported where the caller has set the location,
// the junction centre. The fastest-path settings are tested only once the fastest lines have been
// calculated.
const CheckRow kSettingsRows[] = {
    {81, Side::None, JCT(VehiclePathSettings.StartDistanceFromIntersect), STD(FastestLine.StartDistanceFromIntersect),
     Kind::Length, HasFastestLines},
    {80, Side::None, JCT(VehiclePathSettings.StartOffset), STD(FastestLine.StartOffsetFromCentreline), Kind::Length,
     HasFastestLines},
    {82, Side::None, JCT(VehiclePathSettings.EntryOffset), STD(FastestLine.EntryOffset), Kind::Length, HasFastestLines},
    {83, Side::None, JCT(VehiclePathSettings.IslandOffset), STD(FastestLine.IslandOffset), Kind::Length, HasFastestLines},
    {84, Side::None, JCT(VehiclePathSettings.ExitOffset), STD(FastestLine.ExitOffset), Kind::Length, HasFastestLines},
    {86, Side::None, JCT(VehiclePathSettings.EndOffset), STD(FastestLine.EndOffsetFromCentreline), Kind::Length,
     HasFastestLines},
    {85, Side::None, JCT(VehiclePathSettings.EndDistanceFromIntersect), STD(FastestLine.EndDistanceFromIntersect),
     Kind::Length, HasFastestLines},
    {87, Side::None, JCT(VehiclePathSettings.RadiusCalculationLength), STD(FastestLine.RadiusCalculationLength),
     Kind::Length, HasFastestLines},
    {105, Side::None, JCT(VehiclePathClearance), STD(VehiclePaths.VehiclePathClearance), Kind::Length},
    {106, Side::None, JCT(SeparatorLineOffset), STD(VehiclePaths.SeparatorLineOffset), Kind::Length},
    {140, Side::None, JCT(CrownLines.Primary.Fraction * 100.0), STD(CrownLines.PrimaryOffset), Kind::Percent, CrownChecked},
    {141, Side::None, JCT(CrownLines.Secondary.Fraction * 100.0), STD(CrownLines.SecondaryOffset), Kind::Percent,
     IF(CrownChecked(s) && (s.r->CrownLines.Flags & kCrownSecondary))},
    {170, Side::None, JCT(SurfaceConstruction.Crossfall * 100.0), STD(SurfaceLevels.OverallCrossfall), Kind::Percent,
     IF(s.r->SurfaceConstruction.Flags & kSurfaceLevels)},
    {171, Side::None, JCT(SurfaceConstruction.ApronCrossfall * 100.0), STD(SurfaceLevels.ApronCrossfall), Kind::Percent},
    {172, Side::None, JCT(SurfaceConstruction.ApronToCrownCrossfall * 100.0), STD(SurfaceLevels.ApronToCrownCrossfall),
     Kind::Percent},
    {173, Side::None, JCT(SurfaceConstruction.InterCrownCrossfall * 100.0), STD(SurfaceLevels.InterCrownCrossfall),
     Kind::Percent},
    {174, Side::None, JCT(SurfaceConstruction.CrownToICDCrossfall * 100.0), STD(SurfaceLevels.CrownToICDCrossfall),
     Kind::Percent},
};

// Step 6: each valid arm. Test 291 runs on its own (below) between 290 and 292.
const CheckRow kArmRowsBeforeDeflection[] = {
    {45, Side::None, ARM(ApproachSpeedLimit), STD(Arm.RoadApproachSpeedLimit), Kind::Speed, nullptr, AtBlend},
    {44, Side::None, ARM(RoadCentreGapWidth), STD(Arm.RoadCentreGapWidth), Kind::Length, nullptr, AtBlend},
    {290, Side::None, ARM(DeviationPointOffset), STD(Arm.DeviationPointOffset), Kind::Length, nullptr, AtDeviation},
};
// Rows without a place depend on their neighbours: 42, 41 and 43 stay at the blend point set by
// 40, the entry lane rows 60, 65 and 61 at PointB set by 54, and 62 and 63 at the exit PointB set
// by 53. Moving one of them, or changing the place before it, moves its warning. Tests 22 and 31
// choose the standard by lane count: one lane uses the single-lane width, two or more the
// multi-lane width.
const CheckRow kArmRows[] = {
    {292, Side::None, ARM(StraightSectionLength), STD(Arm.StraightSectionLength), Kind::Length,
     IF(s.arm->Flags2 & kArm2Straight), AtStraightEnd},
    {293, Side::None, ARM(TransitionArcRadius), STD(Arm.TransitionArcRadius), Kind::Length,
     IF(s.arm->Flags2 & kArm2Straight), AtStraightEnd},
    {40, Side::Entry, ARM(EffectiveTotalApproachLanes()), STD(Arm.RoadApproachLanes), Kind::Count, nullptr, AtBlend},
    {42, Side::Entry, ARM(RoadApproachLaneWidth), STD(Arm.RoadApproachLaneWidth), Kind::Length},
    {41, Side::Exit, ARM(EffectiveTotalDepartLanes(s.r)), STD(Arm.RoadExitLanes), Kind::Count},
    {43, Side::Exit, ARM(RoadExitLaneWidth), STD(Arm.RoadExitLaneWidth), Kind::Length, nullptr, nullptr, 1},
    {70, Side::Entry, ARM(EntrySpeedLimit), STD(Arm.EntrySpeedLimit), Kind::Speed, nullptr, AtIntersect},
    {21, Side::Entry, ARM(EffectiveTotalEntryLanes(false)), STD(Arm.EntryLanes), Kind::Count, nullptr, AtE},
    {22, Side::Entry, ARM(EntryLaneWidth),
     [](const Subject &s) { return s.arm->EffectiveTotalEntryLanes(false) < 2 ? &s.d->Arm.EntryLaneWidth : &s.d->Arm.EntryMultiLaneWidth; },
     Kind::Length, nullptr, AtE},
    {25, Side::Entry, [](const Subject &s) { return PlanDistance(s.arm->EntryIntersect.IslandIntersect, s.arm->EntryIntersect.PointB); },
     STD(Arm.EntryWidth), Kind::Length, nullptr, AtE},
    {50, Side::Entry, ARM(EntryIslandRadius), STD(Arm.EntryIslandRadius), Kind::Length, nullptr, AtE},
    {51, Side::Entry, ARM(EntryLineRadius), STD(Arm.EntryLineRadius), Kind::Length, nullptr, AtEntryB},
    {54, Side::Entry, ARM(EntryExitRadius), STD(Arm.EntryExitRadius), Kind::Length, nullptr, AtEntryB},
    {60, Side::Entry, ARM(EntryAdditionalLaneLength), STD(Arm.EntryAdditionalLaneLength), Kind::Length},
    {65, Side::Entry, ARM(EntryFlareLaneWidth), STD(Arm.EntryFlareLaneWidth), Kind::Length,
     IF(s.arm->EntryAdditionalLaneLength > 0.0)},
    {61, Side::Entry, ARM(EntryTaperLaneLength), STD(Arm.EntryTaperLaneLength), Kind::Length,
     IF(s.arm->EntryAdditionalLaneLength > 0.0)},
    {220, Side::Entry, ARM(EntryCurbOffset), STD(Arm.EntryCurbOffset), Kind::Length, nullptr, AtEntryCurb},
    {221, Side::Entry, ARM(EntryCurbTaperOffset), STD(Arm.EntryCurbTaperOffset), Kind::Length,
     IF(CurbTapered(s, s.arm->EntryCurbOffset)), AtEntryTaper},
    {223, Side::Entry, ARM(EntryCurbTaperOuterRadius), STD(Arm.EntryCurbTaperOuterRadius), Kind::Length,
     IF(CurbTapered(s, s.arm->EntryCurbOffset)), AtEntryTaper},
    {222, Side::Entry, ARM(EntryCurbTaperLengthRatio), STD(Arm.EntryCurbTaperLengthRatio), Kind::Ratio,
     IF(CurbTapered(s, s.arm->EntryCurbOffset)), AtEntryTaperEnd},
    {224, Side::Entry, ARM(EntryCurbTaperInnerRadius), STD(Arm.EntryCurbTaperInnerRadius), Kind::Length,
     IF(CurbTapered(s, s.arm->EntryCurbOffset))},
    {71, Side::Exit, ARM(ExitSpeedLimit), STD(Arm.ExitSpeedLimit), Kind::Speed, nullptr, AtIntersect},
    {30, Side::Exit, ARM(EffectiveTotalExitLanes(s.r, false)), STD(Arm.ExitLanes), Kind::Count, nullptr, AtX},
    {31, Side::Exit, ARM(ExitLaneWidth),
     [](const Subject &s) { return s.arm->EffectiveTotalExitLanes(s.r, false) < 2 ? &s.d->Arm.ExitLaneWidth : &s.d->Arm.ExitMultiLaneWidth; },
     Kind::Length, nullptr, AtX},
    {34, Side::Exit, [](const Subject &s) { return PlanDistance(s.arm->ExitIntersect.IslandIntersect, s.arm->ExitIntersect.PointB); },
     STD(Arm.ExitWidth), Kind::Length, nullptr, AtX},
    {52, Side::Exit, ARM(ExitIslandRadius), STD(Arm.ExitIslandRadius), Kind::Length, nullptr, AtX},
    {53, Side::Exit, ARM(ExitLineRadius), STD(Arm.ExitLineRadius), Kind::Length, nullptr, AtExitB},
    {62, Side::Exit, ARM(ExitAdditionalLaneLength), STD(Arm.ExitAdditionalLaneLength), Kind::Length},
    {63, Side::Exit, ARM(ExitTaperLaneLength), STD(Arm.ExitTaperLaneLength), Kind::Length,
     IF(s.arm->ExitAdditionalLaneLength > 0.0)},
    {230, Side::Exit, ARM(ExitCurbOffset), STD(Arm.ExitCurbOffset), Kind::Length, nullptr, AtExitCurb},
    {231, Side::Exit, ARM(ExitCurbTaperOffset), STD(Arm.ExitCurbTaperOffset), Kind::Length,
     IF(CurbTapered(s, s.arm->ExitCurbOffset)), AtExitTaper},
    {233, Side::Exit, ARM(ExitCurbTaperOuterRadius), STD(Arm.ExitCurbTaperOuterRadius), Kind::Length,
     IF(CurbTapered(s, s.arm->ExitCurbOffset)), AtExitTaper},
    {232, Side::Exit, ARM(ExitCurbTaperLengthRatio), STD(Arm.ExitCurbTaperLengthRatio), Kind::Ratio,
     IF(CurbTapered(s, s.arm->ExitCurbOffset)), AtExitTaperEnd},
    {234, Side::Exit, ARM(ExitCurbTaperInnerRadius), STD(Arm.ExitCurbTaperInnerRadius), Kind::Length,
     IF(CurbTapered(s, s.arm->ExitCurbOffset))},
};

// The splitter island (arm Flags bit value 4).
bool IslandCrossing(const Subject &s) { return s.arm->SplitterIsland.Crossing.Type != 0; }
// The table runs for every valid arm with a splitter island, so rows for parts that may be absent
// need their own condition: the arc radii, the pedestrian crossings and the island crossing. The
// exit crossing is held against the same standard entry, Crossing[0], as the entry crossing. Each
// row names its place because the checks jump between entry, exit and middle of the island.
const CheckRow kIslandRows[] = {
    {93, Side::None, ARM(SplitterIsland.IslandLength), STD(SplitterIsland.Length), Kind::Length,
     IF(s.arm->SplitterIsland.IslandLength > 0.0), AtIntersect},
    {208, Side::Entry, ARM(SplitterIsland.EntryArc.Radius), STD(IslandCurb[0].Radius), Kind::Length,
     IF(s.arm->SplitterIsland.Flags & kIslandEntryArc), AtE},
    {209, Side::Entry, ARM(SplitterIsland.EntryArc.InnerOffset), STD(IslandCurb[0].EndOffset), Kind::Length, nullptr, AtE},
    {210, Side::Entry, ARM(SplitterIsland.EntryArc.OuterOffset), STD(IslandCurb[0].StartOffset), Kind::Length, nullptr, AtE},
    {217, Side::Entry, ARM(SplitterIsland.ArcGroups[0].FilletRadius), STD(IslandCurb[0].FilletRadius), Kind::Length,
     nullptr, AtE},
    {211, Side::Exit, ARM(SplitterIsland.ExitArc.Radius), STD(IslandCurb[1].Radius), Kind::Length,
     IF(s.arm->SplitterIsland.Flags & kIslandExitArc), AtX},
    {212, Side::Exit, ARM(SplitterIsland.ExitArc.InnerOffset), STD(IslandCurb[1].EndOffset), Kind::Length, nullptr, AtX},
    {213, Side::Exit, ARM(SplitterIsland.ExitArc.OuterOffset), STD(IslandCurb[1].StartOffset), Kind::Length, nullptr, AtX},
    {218, Side::Exit, ARM(SplitterIsland.ArcGroups[1].FilletRadius), STD(IslandCurb[1].FilletRadius), Kind::Length,
     nullptr, AtX},
    {214, Side::None, ARM(SplitterIsland.ICDArc.Radius), STD(IslandCurb[2].Radius), Kind::Length,
     IF(s.arm->SplitterIsland.Flags & kIslandEndArc), AtIntersect},
    {215, Side::None, ARM(SplitterIsland.ICDArc.InnerOffset), STD(IslandCurb[2].EndOffset), Kind::Length, nullptr,
     AtIntersect},
    {216, Side::None, ARM(SplitterIsland.ICDArc.OuterOffset), STD(IslandCurb[2].StartOffset), Kind::Length, nullptr,
     AtIntersect},
    {219, Side::None, ARM(SplitterIsland.ArcGroups[2].FilletRadius), STD(IslandCurb[2].FilletRadius), Kind::Length,
     nullptr, AtIntersect},
    {312, Side::Entry, ARM(EntryCrossing.Offset), STD(Crossing[0].Offset), Kind::Length,
     IF(HasCrossing(s.arm, s.arm->EntryCrossing)), AtEntryCrossing},
    {313, Side::Entry, ARM(EntryCrossing.Width), STD(Crossing[0].Width), Kind::Length,
     IF(HasCrossing(s.arm, s.arm->EntryCrossing)), AtEntryCrossing},
    {314, Side::Entry, ARM(EntryCrossing.Angle), STD(Crossing[0].Angle), Kind::Angle,
     IF(HasCrossing(s.arm, s.arm->EntryCrossing)), AtEntryCrossing},
    {315, Side::Exit, ARM(ExitCrossing.Offset), STD(Crossing[0].Offset), Kind::Length,
     IF(HasCrossing(s.arm, s.arm->ExitCrossing)), AtExitCrossing},
    {316, Side::Exit, ARM(ExitCrossing.Width), STD(Crossing[0].Width), Kind::Length,
     IF(HasCrossing(s.arm, s.arm->ExitCrossing)), AtExitCrossing},
    {317, Side::Exit, ARM(ExitCrossing.Angle), STD(Crossing[0].Angle), Kind::Angle,
     IF(HasCrossing(s.arm, s.arm->ExitCrossing)), AtExitCrossing},
    {95, Side::None, ARM(SplitterIsland.Crossing.KerbOffset), STD(IslandCrossing[0].CurbOffset), Kind::Length,
     IslandCrossing, AtRefuge},
    {198, Side::None, ARM(SplitterIsland.Crossing.EntryCornerRadius), STD(IslandCrossing[0].EntryCornerRadius),
     Kind::Length, IslandCrossing, AtRefuge},
    {94, Side::None, ARM(SplitterIsland.Crossing.RefugeWidth), STD(IslandCrossing[0].RefugeWidth), Kind::Length,
     IF(IslandCrossing(s) && s.arm->SplitterIsland.Crossing.Type == kRefugeCrossingType), AtRefuge},
    {199, Side::None, ARM(SplitterIsland.Crossing.InternalCornerRadius), STD(IslandCrossing[0].InternalCornerRadius),
     Kind::Length, IF(IslandCrossing(s) && s.arm->SplitterIsland.Crossing.Type == kRefugeCrossingType), AtRefuge},
    {200, Side::None, ARM(SplitterIsland.Crossing.ExternalCornerRadius), STD(IslandCrossing[0].ExternalCornerRadius),
     Kind::Length, IF(IslandCrossing(s) && s.arm->SplitterIsland.Crossing.Type == kRefugeCrossingType), AtRefuge},
};

// Rumble strips (arm Flags bit value 64) and speed striping (128), each at its strip grip.
const CheckRow kRumbleRows[] = {
    {320, Side::Entry, ARM(EntryRumbleStrip.InnerOffset), STD(RumbleStrip[0].InnerOffset), Kind::Length, nullptr, AtRumble<160>},
    {321, Side::Entry, ARM(EntryRumbleStrip.InnerSpacing), STD(RumbleStrip[0].InnerSpacing), Kind::Length, nullptr, AtRumble<161>},
    {323, Side::Entry, ARM(EntryRumbleStrip.OuterSpacing), STD(RumbleStrip[0].OuterSpacing), Kind::Length,
     IF(!(uint32_t(s.arm->EntryRumbleStrip.Flags) & kStripeNoOuterSpacing)), AtRumble<162>},
    {322, Side::Entry, ARM(EntryRumbleStrip.OuterOffset), STD(RumbleStrip[0].OuterOffset), Kind::Length, nullptr, AtRumble<163>},
    {324, Side::Entry, ARM(EntryRumbleStrip.Length), STD(RumbleStrip[0].Length), Kind::Length, nullptr, AtRumble<163>},
    {325, Side::Entry, ARM(EntryRumbleStrip.Angle), STD(RumbleStrip[0].Angle), Kind::Angle, nullptr, AtRumble<164>},
};
// Same layout as the rumble rows with its own alignment, grips and standard. Tests 332 and 334
// share grip 173. GetStripeGripLocation may give no point, and the location before it then stays.
const CheckRow kSpeedStripingRows[] = {
    {330, Side::Entry, ARM(EntrySpeedStriping.InnerOffset), STD(SpeedStriping[0].InnerOffset), Kind::Length, nullptr,
     AtSpeedStripe<170>},
    {331, Side::Entry, ARM(EntrySpeedStriping.InnerSpacing), STD(SpeedStriping[0].InnerSpacing), Kind::Length, nullptr,
     AtSpeedStripe<171>},
    {333, Side::Entry, ARM(EntrySpeedStriping.OuterSpacing), STD(SpeedStriping[0].OuterSpacing), Kind::Length,
     IF(!(uint32_t(s.arm->EntrySpeedStriping.Flags) & kStripeNoOuterSpacing)), AtSpeedStripe<172>},
    {332, Side::Entry, ARM(EntrySpeedStriping.OuterOffset), STD(SpeedStriping[0].OuterOffset), Kind::Length, nullptr,
     AtSpeedStripe<173>},
    {334, Side::Entry, ARM(EntrySpeedStriping.Length), STD(SpeedStriping[0].Length), Kind::Length, nullptr,
     AtSpeedStripe<173>},
    {335, Side::Entry, ARM(EntrySpeedStriping.Angle), STD(SpeedStriping[0].Angle), Kind::Angle, nullptr,
     AtSpeedStripe<174>},
};
// Lane turn arrows (arm Flags2 bit value 0x100), at the middle of the first arrow's box.
const CheckRow kTurnArrowRows[] = {
    {340, Side::Entry, ARM(LaneTurnArrows.OffsetFromIntersect), STD(LaneTurnArrows.OffsetFromIntersect), Kind::Length,
     nullptr, AtTurnArrows},
    {341, Side::Entry, ARM(LaneTurnArrows.DistanceBeforeCrossWalk), STD(LaneTurnArrows.DistanceBeforeCrossWalk),
     Kind::Length},
    {342, Side::Entry, ARM(LaneTurnArrows.DistanceAfterCrossWalk), STD(LaneTurnArrows.DistanceAfterCrossWalk),
     Kind::Length},
    {343, Side::Entry, ARM(LaneTurnArrows.Length), STD(LaneTurnArrows.Length), Kind::Length},
    {344, Side::Entry, ARM(LaneTurnArrows.Width), STD(LaneTurnArrows.Width), Kind::Length},
};

// The slip lane (arm Flags bit value 32): the standard's values of the arm's slip-lane type, the entry
// region by its entry new-lane number and the exit region by its exit new-lane number. Exit-region rows
// are reported on the next arm with an exit.
#define SLIP(expr) [](const Subject &s) -> double { return double(s.arm->ArmSlipLane.expr); }
// The three slip-lane standard macros read pointers that CheckArm sets just before this table
// runs. Running the table from elsewhere without them would read through null.
#define SLIPSTD(expr) [](const Subject &s) -> const DesignStandardsValue * { return &s.slip->expr; }
#define SLIPIN(expr) [](const Subject &s) -> const DesignStandardsValue * { return &s.slipEntry->expr; }
// The exit part is chosen by the exit new-lane number, independently of the entry part, so the two
// regions of one slip lane can be held against different columns of the standard.
#define SLIPOUT(expr) [](const Subject &s) -> const DesignStandardsValue * { return &s.slipExit->expr; }
// Values come from the arm that holds the slip lane even in the SlipExit rows; only the reported
// arm and the alignment length of test 286 belong to the next exit arm. The elevation rows use
// STD, so their limits are shared by every slip-lane type. Tests 251 and 253 are skipped when the
// middle curve is an arc only.
const CheckRow kSlipLaneRows[] = {
    {240, Side::Slip,
     [](const Subject &s) {
       // Type 0 has its road width made up of the inner lane alone; other types add the outer
       // lane. With lanes of 4 and 3.5 that gives 4 for type 0 and 7.5 for type 1.
       const JunctionArmSlipLaneGeneral &g = s.arm->ArmSlipLane.General;
       return g.SlipLaneType != 0 ? g.InnerLaneWidth + g.OuterLaneWidth : g.InnerLaneWidth;
     },
     SLIPSTD(RoadWidth), Kind::Length, nullptr, AtSlipEntry},
    {241, Side::Slip, SLIP(General.InnerLaneWidth), SLIPSTD(InnerLaneWidth), Kind::Length},
    {242, Side::Slip, SLIP(General.OuterLaneWidth), SLIPSTD(OuterLaneWidth), Kind::Length,
     IF(s.arm->ArmSlipLane.General.SlipLaneType == 1)},
    {243, Side::Slip, SLIP(Entry.EntryDecelerationRegionLength), SLIPIN(RegionLength), Kind::Length},
    {245, Side::Slip, SLIP(Entry.EntryGapLength), SLIPIN(GapLength), Kind::Length},
    {246, Side::Slip, SLIP(Entry.EntryDistanceFromRoundel), SLIPIN(DistanceFromRoundel), Kind::Length},
    {247, Side::Slip, SLIP(Entry.EntryInnerFlareRadius), SLIPIN(InnerFlareRadius), Kind::Length},
    {248, Side::Slip, SLIP(Entry.EntryOuterFlareRadius), SLIPIN(OuterFlareRadius), Kind::Length},
    {285, Side::Slip, [](const Subject &s) { return AlignmentLength(s.arm) - s.arm->ArmSlipLane.Entry.EntryDistanceFromRoundel; },
     SLIPIN(DistanceToBlendPoint), Kind::Length},
    {244, Side::Slip, SLIP(Entry.EntryOuterFlareLengthRatio), SLIPIN(OuterFlareLengthRatio), Kind::Ratio},
    {271, Side::Slip, SLIP(Entry.EntryInnerTaperLengthRatio), SLIPIN(InnerTaperLengthRatio), Kind::Ratio},
    {249, Side::Slip, SLIP(Curve.InnerCurbOffset), SLIPSTD(Curve.InnerCurbOffset), Kind::Length, nullptr, AtSlipCurve},
    {250, Side::Slip, SLIP(Curve.OuterCurbOffset), SLIPSTD(Curve.OuterCurbOffset), Kind::Length},
    {252, Side::Slip, SLIP(Curve.MiddleRadius), SLIPSTD(Curve.MiddleRadius), Kind::Length},
    {251, Side::Slip, SLIP(Curve.EntryRadius), SLIPSTD(Curve.EntryRadius), Kind::Length,
     IF(!s.arm->SlipLaneMiddleCurveIsArcOnly())},
    {253, Side::Slip, SLIP(Curve.ExitRadius), SLIPSTD(Curve.ExitRadius), Kind::Length,
     IF(!s.arm->SlipLaneMiddleCurveIsArcOnly())},
    {254, Side::Slip, SLIP(Curve.EntryIslandRadius), SLIPSTD(Curve.EntryIslandRadius), Kind::Length},
    {255, Side::Slip, SLIP(Curve.ExitIslandRadius), SLIPSTD(Curve.ExitIslandRadius), Kind::Length},
    {256, Side::Slip, SLIP(Curve.EntryIslandWidth), SLIPSTD(Curve.EntryIslandWidth), Kind::Length},
    {257, Side::Slip, SLIP(Curve.ExitIslandWidth), SLIPSTD(Curve.ExitIslandWidth), Kind::Length},
    {258, Side::Slip, SLIP(Curve.MaxIslandWidth), SLIPSTD(Curve.MaxIslandWidth), Kind::Length},
    {259, Side::SlipExit, SLIP(Exit.ExitAccelerationRegionLength), SLIPOUT(RegionLength), Kind::Length, nullptr,
     AtSlipExit},
    {261, Side::SlipExit, SLIP(Exit.ExitGapLength), SLIPOUT(GapLength), Kind::Length},
    {262, Side::SlipExit, SLIP(Exit.ExitDistanceFromRoundel), SLIPOUT(DistanceFromRoundel), Kind::Length},
    {263, Side::SlipExit, SLIP(Exit.ExitInnerFlareRadius), SLIPOUT(InnerFlareRadius), Kind::Length},
    {264, Side::SlipExit, SLIP(Exit.ExitOuterFlareRadius), SLIPOUT(OuterFlareRadius), Kind::Length},
    {286, Side::SlipExit,
     [](const Subject &s) { return AlignmentLength(s.nextExit) - s.arm->ArmSlipLane.Exit.ExitDistanceFromRoundel; },
     SLIPOUT(DistanceToBlendPoint), Kind::Length, IF(s.nextExit != nullptr)},
    {260, Side::SlipExit, SLIP(Exit.ExitOuterFlareLengthRatio), SLIPOUT(OuterFlareLengthRatio), Kind::Ratio},
    {272, Side::SlipExit, SLIP(Exit.ExitInnerTaperLengthRatio), SLIPOUT(InnerTaperLengthRatio), Kind::Ratio},
    {350, Side::Slip, SLIP(Elevations.MiddleElevationAdjustment), STD(SlipLaneElevations.MiddleElevationAdjustment),
     Kind::Length, nullptr, AtSlipCurve},
    {351, Side::Slip, SLIP(Elevations.EntryElevationAdjustment), STD(SlipLaneElevations.EntryElevationAdjustment),
     Kind::Length, nullptr, AtSlipEntry},
    {352, Side::Slip, SLIP(Elevations.EntryElevationAdjustmentOffset),
     STD(SlipLaneElevations.EntryElevationAdjustmentOffset), Kind::Length},
    {355, Side::Slip, SLIP(Elevations.EntryTranstionDistance), STD(SlipLaneElevations.EntryTranstionDistance),
     Kind::Length},
    {357, Side::Slip, SLIP(Elevations.EntryCurveTranstionDistance), STD(SlipLaneElevations.EntryCurveTranstionDistance),
     Kind::Length},
    {356, Side::Slip, SLIP(Elevations.EntryRegionCrossfall * 100.0), STD(SlipLaneElevations.EntryRegionCrossfall),
     Kind::Percent},
    {358, Side::Slip, SLIP(Elevations.EntryCurveCrossfall * 100.0), STD(SlipLaneElevations.EntryCurveCrossfall),
     Kind::Percent},
    {359, Side::Slip, SLIP(Elevations.MiddleCurveCrossfall * 100.0), STD(SlipLaneElevations.MiddleCurveCrossfall),
     Kind::Percent, nullptr, AtSlipCurve},
    {353, Side::SlipExit, SLIP(Elevations.ExitElevationAdjustment), STD(SlipLaneElevations.ExitElevationAdjustment),
     Kind::Length, nullptr, AtSlipExit},
    {354, Side::SlipExit, SLIP(Elevations.ExitElevationAdjustmentOffset),
     STD(SlipLaneElevations.ExitElevationAdjustmentOffset), Kind::Length},
    {361, Side::SlipExit, SLIP(Elevations.ExitCurveTranstionDistance), STD(SlipLaneElevations.ExitCurveTranstionDistance),
     Kind::Length},
    {363, Side::SlipExit, SLIP(Elevations.ExitTranstionDistance), STD(SlipLaneElevations.ExitTranstionDistance),
     Kind::Length},
    {360, Side::SlipExit, SLIP(Elevations.ExitCurveCrossfall * 100.0), STD(SlipLaneElevations.ExitCurveCrossfall),
     Kind::Percent},
    {362, Side::SlipExit, SLIP(Elevations.ExitRegionCrossfall * 100.0), STD(SlipLaneElevations.ExitRegionCrossfall),
     Kind::Percent},
};

// Crown lines of the arm, and its surface.
const CheckRow kCrownEntryRows[] = {
    {142, Side::Entry, ARM(OffsetGrips[0].Offset), STD(CrownLines.ApproachingOffset), Kind::Length, nullptr, AtBlend},
    {144, Side::Entry, ARM(FractionGrips[0].Fraction * 100.0), STD(CrownLines.EntryOffset), Kind::Percent},
};
// Index 1 of the grip arrays is the exit side and index 0 the entry side. The tables are separate
// so that CheckArm can leave out one side on an arm without entry or without exit.
const CheckRow kCrownExitRows[] = {
    {143, Side::Exit, ARM(OffsetGrips[1].Offset), STD(CrownLines.DepartingOffset), Kind::Length, nullptr, AtBlend},
    {145, Side::Exit, ARM(FractionGrips[1].Fraction * 100.0), STD(CrownLines.ExitOffset), Kind::Percent},
};
// The first row moves the location to the blend point, which is needed because the additional-lane
// and island checks that run before this table leave it elsewhere. The three rows after it stay
// there.
const CheckRow kArmSurfaceRows[] = {
    {175, Side::None, ARM(Elevations.GradeAtStart * 100.0), STD(SurfaceLevels.Grade), Kind::Percent, nullptr, AtBlend},
    {176, Side::None, ARM(Elevations.CrownToEntrySideCrossfall * 100.0), STD(SurfaceLevels.CrownToEntrySideCrossfall),
     Kind::Percent},
    {177, Side::None, ARM(Elevations.CrownToExitSideCrossfall * 100.0), STD(SurfaceLevels.CrownToExitSideCrossfall),
     Kind::Percent},
    {178, Side::None, ARM(Elevations.VerticalTransitionRadius), STD(SurfaceLevels.VerticalTransitionRadius),
     Kind::Length},
};

#undef ARM
#undef JCT
#undef STD
#undef IF
#undef SLIP
#undef SLIPSTD
#undef SLIPIN
#undef SLIPOUT

// ---- Running rows ----

int32_t SideText(Side side) {
  // Both slip-lane sides give one text, so a reader tells an exit-region warning by its test
  // number and by the arm it names.
  switch (side) {
    case Side::Entry: return kTextEntry;
    case Side::Exit: return kTextExit;
    case Side::Slip:
    case Side::SlipExit: return kTextSlipLane;
    default: return 0;
  }
}

const char16_t *JunctionName(const Junction *junction) {
  // A junction without a title is named by an empty text rather than a null pointer.
  return junction->HostData.Title ? sCharPtr(junction->HostData.Title) : u"";
}

// The context's texts: the arm's name with the side text, or the junction's name.
void SetSubjectTexts(JunctionCheckContext *context, const Subject &s, JunctionArm *arm, Side side, int16_t lane) {
  // A null arm means that the check concerns the junction itself, whatever side was given; the
  // side text is then 0.
  if (!arm) {
    SetCheckNameAndLane(context, JunctionName(s.r), 0, lane);
    return;
  }
  // One character more than the longest arm name, and cleared first, so the text is terminated in
  // any case.
  char16_t name[kArmNameChars + 1] = {};
  GetJunctionArmName(arm, name);
  SetCheckNameAndLane(context, name, SideText(side), lane);
}

// Arm number 0 stands for the junction as a whole in the calls below.
int16_t ArmNumber(const JunctionArm *arm) { return arm ? int16_t(arm->ArmIndex) : 0; }

// One value of a kind against its ranged value.
int32_t CheckKind(JunctionCheckContext *context, Kind kind, int16_t test, int16_t arm, int16_t lane, double value,
                  const DesignStandardsValue *standard) {
  // The check functions report through the context. The unit text is state in that context, so
  // every kind must set what it needs and must not leave its own text for the next row.
  Junction *junction = context->Junction;
  switch (kind) {
    case Kind::Count:
      // Value functions return a double, so a lane count is rounded back to a whole number before
      // the integer comparison. Plain truncation would turn 1.9999 into 1.
      return CheckIntLimits(context, test, arm, lane, int32_t(std::lround(value)), standard);
    case Kind::Speed: {
      // The standard holds micrometres per second and the value metres per second: a stored
      // 13,900,000 becomes 13.9.
      const double scale = 1e-6;
      SetCheckUnitText(context, nullptr);
      return CheckDoubleLimits(context, test, arm, lane, value, standard, &scale, CheckSpeedUnit(junction));
    }
    case Kind::Ratio: {
      // A stored 4500 becomes a ratio of 4.5. The unit text is a single blank, since the percent
      // unit passed with it would otherwise be the only hint of a unit for a plain ratio.
      const double scale = 0.001;
      SetCheckUnitText(context, u" ");
      const int32_t result = CheckDoubleLimits(context, test, arm, lane, value, standard, &scale, CheckPercentUnit());
      SetCheckUnitText(context, nullptr);
      return result;
    }
    case Kind::Percent: {
      // The rows have already multiplied their fractions by 100, so both sides are in percent: a
      // crossfall of 0.025 is passed as 2.5 and meets a stored limit of 2500 as 2.5.
      const double scale = 0.001;
      SetCheckUnitText(context, u"%");
      const int32_t result = CheckDoubleLimits(context, test, arm, lane, value, standard, &scale, CheckPercentUnit());
      SetCheckUnitText(context, nullptr);
      return result;
    }
    case Kind::Angle: {
      // Thousandths of a degree to radians: a stored 90000 becomes 90000 * pi / 180000 = pi / 2.
      // The value itself is in radians already.
      const double scale = std::numbers::pi / 180000.0;
      SetCheckUnitText(context, u"\u00B0");
      const int32_t result = CheckDoubleLimits(context, test, arm, lane, value, standard, &scale, CheckAngleUnit(junction));
      SetCheckUnitText(context, nullptr);
      return result;
    }
    case Kind::Length:
      SetCheckUnitText(context, nullptr);
      // No scale and no unit are passed for a length, so the step between the standard's
      // micrometres and database units is left to CheckDoubleLimits and the context.
      return CheckDoubleLimits(context, test, arm, lane, value, standard, nullptr, nullptr);
    default:
      return 0;
  }
}

template <size_t N>
void RunRows(JunctionCheckContext *context, const Subject &s, const CheckRow (&rows)[N], size_t from = 0,
             size_t to = N) {
  // The second test keeps the index inside the table even if a caller passes a larger end, as the
  // row ranges are plain numbers.
  for (size_t i = from; i < to && i < N; ++i) {
    const CheckRow &row = rows[i];
    // The condition comes before the place, so a skipped row does not move the location. A later
    // row without a place therefore stays where the last row that ran and found a point was put.
    // It also protects value functions that rely on the condition.
    if (row.condition && !row.condition(s)) continue;
    // Only exit-region rows change owner. The value still comes from s.arm below, so the warning
    // names the next exit arm while the figure is stored on this one.
    JunctionArm *owner = row.side == Side::SlipExit && s.nextExit ? s.nextExit : s.arm;
    sPoint point;
    // A place that returns false leaves the context's location alone, and the value is still
    // checked.
    if (row.place && row.place(s, &point)) SetCheckLocation(context, &point);
    SetSubjectTexts(context, s, owner, row.side, row.lane);
    CheckKind(context, row.kind, row.test, ArmNumber(owner), row.lane, row.current(s), row.standard(s));
  }
}

// ---- Steps ----

void AtCentre(JunctionCheckContext *context) { SetCheckLocation(context, &context->Junction->Location); }

// Runs even when the arm geometry is unusable, so it must read nothing that depends on the arms'
// intersections with the circle being found. The largest gap is used for test 13 alone; the
// location then goes back to the centre for the rest.
void CheckJunctionLevel(JunctionCheckContext *context, const Subject &s) {
  sPoint gap;
  GetLargestGapPoint(s.r, &gap, 0);
  SetCheckLocation(context, &gap);
  RunRows(context, s, kJunctionRows, 0, 1);
  AtCentre(context);
  RunRows(context, s, kJunctionRows, 1, kRowsBeforeLaneCount);
  // Kept as the stored behaviour has it: the count is tested against 1..16 even when the standard
  // allows 16 lanes.
  SetSubjectTexts(context, s, nullptr, Side::None, 0);
  // The fixed range is tried only when the check against the standard returned 0, so one lane
  // count does not go through both warnings.
  if (CheckIntLimits(context, 16, 0, 0, s.r->CirculatoryLanes, &s.d->Island.CirculatoryLanes) == 0) {
    const int32_t lanes = s.r->CirculatoryLanes;
    // With 0 lanes the warning is too small with limit 0 and direction -1; with 17 it is too large
    // with limit 16 and direction 1.
    if (lanes <= 0 || lanes >= kCirculatoryLaneLimit) {
      const bool over = lanes > 0;
      const int32_t limit = over ? kCirculatoryLaneLimit : 0;
      SetSubjectTexts(context, s, nullptr, Side::None, 0);
      AddCheckWarning(context, over ? kWarningTypeTooLarge : kWarningTypeTooSmall, 16, 0, 0, nullptr, nullptr, &lanes,
                      &limit, nullptr, nullptr, int16_t(over ? 1 : -1));
    }
  }
  // The count is held to the length of the width arrays, since an unusual count has only been
  // reported above and not corrected. A count of 0 or less runs no width check.
  const int32_t lanes = std::clamp(s.r->CirculatoryLanes, 0, kJunctionCirculatoryLanes);
  // Lanes are numbered from 1 in the warnings but from 0 in both arrays: lane 2 reads index 1 of
  // the junction and of the standard.
  for (int32_t lane = 1; lane <= lanes; ++lane) {
    SetSubjectTexts(context, s, nullptr, Side::None, int16_t(lane));
    CheckKind(context, Kind::Length, 17, 0, int16_t(lane), s.r->CirculatoryLaneWidths[lane - 1],
              &s.d->Island.CirculatoryLaneWidth[lane - 1]);
  }
  RunRows(context, s, kJunctionRows, kRowsAfterLaneWidths);
}

// Test 291: each defined, non-zero limit on its own.
void CheckDeflection(JunctionCheckContext *context, const Subject &s) {
  // The limits are tested one by one instead of through CheckKind so that a limit of 0 counts as
  // not given. With a minimum of 0 and a set maximum, only the maximum is tested.
  const DesignStandardsValue &v = s.d->Arm.Deflection;
  sPoint point;
  if (AtDeflection(s, &point)) SetCheckLocation(context, &point);
  SetSubjectTexts(context, s, s.arm, Side::None, 0);
  SetCheckUnitText(context, nullptr);
  const int16_t arm = ArmNumber(s.arm);
  // Both conditions are needed: the bit says that the standard defines the limit, and the value
  // must also differ from zero.
  if ((v.ValueBits & DSV_Min) && v.MinValue != 0)
    CheckDoubleBelowMin(context, 291, arm, 0, s.arm->Deflection, &v, nullptr, nullptr);
  if ((v.ValueBits & DSV_Max) && v.MaxValue != 0)
    CheckDoubleAboveMax(context, 291, arm, 0, s.arm->Deflection, &v, nullptr, nullptr);
}

// An additional lane wider than the circulatory road can take: test 64 with both widths.
void CheckAdditionalLane(JunctionCheckContext *context, const Subject &s, bool entry) {
  const JunctionArm &a = *s.arm;
  const double length = entry ? a.EntryAdditionalLaneLength : a.ExitAdditionalLaneLength;
  const double flare = entry ? a.EntryFlareLaneWidth : a.ExitFlareLaneWidth;
  // Without an additional lane, or with no width for it, there is nothing to fit. The negated
  // comparisons also turn away values that are not numbers.
  if (!(length > 0.0) || !(flare > 0.0)) return;
  const int32_t lanes = entry ? a.EffectiveTotalEntryLanes(false) : a.EffectiveTotalExitLanes(s.r, false);
  // All lanes at the normal width plus one flare lane: two lanes of 3.5 and a flare of 3 need 10.
  // A circulatory road of 9 then gives the warning, while one of exactly 10 does not.
  const double needed = lanes * (entry ? a.EntryLaneWidth : a.ExitLaneWidth) + flare;
  const double available = s.r->CirculatoryWidth();
  if (!(needed > available)) return;
  // The comparison above is done in database units; only the shown figures are divided. A missing
  // unit, or one whose factor is not positive, is replaced by 1e6. With a unit factor of 1e6 and f
  // of 0.001 the divisor is 1000, so 9000 is shown as 9.
  const double factor = (context->Unit && context->Unit->Factor > 0.0 ? context->Unit->Factor : 1e6) * s.f;
  const double shownAvailable = available / factor, shownNeeded = needed / factor;
  sPoint point;
  // The conditional decides which of the two places is called, so the mark lies at the side whose
  // lanes are too wide.
  if (entry ? AtE(s, &point) : AtX(s, &point)) SetCheckLocation(context, &point);
  SetSubjectTexts(context, s, s.arm, entry ? Side::Entry : Side::Exit, 0);
  // The available width is passed as the current value and the needed width as the limit, which is
  // why the type is too small and the direction -1 although it is the lane that is too wide.
  AddCheckWarning(context, kWarningTypeTooSmall, 64, ArmNumber(s.arm), 0, &shownAvailable, &shownNeeded, nullptr,
                  nullptr, context->Unit, nullptr, -1);
}

// A state has no figures, so all value pointers are null. The location is not set here: the caller
// must have set it, or the warning appears at the place of the check before.
void StateWarning(JunctionCheckContext *context, const Subject &s, int16_t test) {
  SetSubjectTexts(context, s, s.arm, Side::None, 0);
  AddCheckWarning(context, kWarningTypeGeometry, test, ArmNumber(s.arm), 0, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, 0);
}

void CheckIslandStates(JunctionCheckContext *context, const Subject &s) {
  const JunctionArm &a = *s.arm;
  // An island state is reported only for an arm with at least one lane each way and neither
  // direction switched off. The dimension rows of kIslandRows do not ask for this, so a one-way
  // arm can still have its island measured.
  const bool both = a.EffectiveTotalEntryLanes(false) >= 1 && a.EffectiveTotalExitLanes(s.r, false) >= 1 &&
                    !(a.Flags & (ARM_NoEntry | ARM_NoExit));
  if (!both || !(a.Flags & ARM_SplitterIsland)) return;
  SetCheckLocation(context, &a.IntersectPoint);
  const JunctionIsland &island = a.SplitterIsland;
  if (island.Flags & kIslandNarrow) StateWarning(context, s, 90);
  if (island.Flags & kIslandOffsets) StateWarning(context, s, 91);
  if (island.Flags & kIslandCurbsCross) StateWarning(context, s, 92);
  // The crossing bits are looked at only when the island has a crossing.
  if (island.Crossing.Type == 0) return;
  const uint32_t state = island.Crossing.Flags;
  sPoint refuge;
  // The result is not tested because AtRefuge ends in AtIntersect when nothing better exists.
  AtRefuge(s, &refuge);
  SetCheckLocation(context, &refuge);
  // The order ranks the states: when the refuge failed, or has no space, its curb and stagger bits
  // are not reported, so one cause does not bring a string of warnings. Otherwise up to three can
  // follow, 98, 99 and 97.
  if (state & kRefugeFailedState) {
    StateWarning(context, s, 96);
  } else if (state & kRefugeNoSpace) {
    StateWarning(context, s, 201);
  } else {
    if (state & kRefugeEntryCurb) StateWarning(context, s, 98);
    if (state & kRefugeExitCurb) StateWarning(context, s, 99);
    if (island.Crossing.Type == kRefugeCrossingType && (state & kRefugeStaggeredState)) StateWarning(context, s, 97);
  }
}

void CheckInvalidArm(JunctionCheckContext *context, const Subject &s) {
  sPoint point = s.arm->BlendPoint;
  // An x of exactly 0 is taken as a blend point that was not set.
  if (point.x == 0.0) {
    // The fall-back is the junction centre, replaced by its projection onto the arm's alignment
    // when one is found. The warning then lies on the arm it concerns rather than in the middle of
    // the roundabout.
    point = s.r->Location;
    sPoint foot;
    const sPLineVertex *segment = nullptr;
    if (ProjectPointOntoPolylineOrNearVertex(&s.arm->Alignment, s.r->Location, false, foot, segment, nullptr, nullptr))
      point = foot;
  }
  SetCheckLocation(context, &point);
  StateWarning(context, s, 20);
}

// The subject is taken by value, so the slip-lane pointers filled in here stay local to this arm
// and cannot reach the caller's copy.
void CheckArm(JunctionCheckContext *context, Subject s) {
  // An invalid arm gets the single warning 20. Its calculated points and curb lines are not to be
  // relied on, so none of the tables below run for it.
  if (s.arm->Flags & kArmInvalid) {
    CheckInvalidArm(context, s);
    return;
  }
  JunctionArm &a = *s.arm;
  // Split around test 291 so that the order of the warnings is kept and the deflection check can
  // fall back to the location left by test 290.
  RunRows(context, s, kArmRowsBeforeDeflection);
  CheckDeflection(context, s);
  RunRows(context, s, kArmRows);
  if (a.Flags & ARM_SplitterIsland) RunRows(context, s, kIslandRows);
  if (a.Flags & ARM_RumbleStrips) RunRows(context, s, kRumbleRows);
  if (a.Flags & ARM_SpeedStriping) RunRows(context, s, kSpeedStripingRows);
  if (a.Flags2 & kArm2TurnArrowsOn) RunRows(context, s, kTurnArrowRows);
  if (a.Flags & ARM_SlipLanes) {
    // The type and the two new-lane numbers index arrays in the standard, so each is clamped to
    // its array. A stored type below 0 uses the first design and one too large uses the last,
    // instead of reading outside the standard.
    const int32_t type = std::clamp(a.ArmSlipLane.General.SlipLaneType, 0, kStandardSlipLanes - 1);
    s.slip = &s.d->SlipLane[type];
    s.slipEntry = &s.slip->Entry[std::clamp(a.ArmSlipLane.Entry.EntryNewLaneNumber, 0, kStandardSlipLaneParts - 1)];
    s.slipExit = &s.slip->Exit[std::clamp(a.ArmSlipLane.Exit.ExitNewLaneNumber, 0, kStandardSlipLaneParts - 1)];
    // Must be found before the table runs: RunRows uses it for the owner and AtSlipExit for the
    // fall-back point.
    s.nextExit = a.GetNextExitArm(s.r);
    RunRows(context, s, kSlipLaneRows);
  }
  const uint32_t crown = s.r->CrownLines.Flags;
  // Needs crown lines in use, bit 0x100 set and the two-thirds bit clear. Each side is then
  // checked only if the arm has that direction.
  if ((crown & kCrownUsed) && (crown & kCrownArmMask) == kCrownArmValue) {
    if (!(a.Flags & ARM_NoEntry)) RunRows(context, s, kCrownEntryRows);
    if (!(a.Flags & ARM_NoExit)) RunRows(context, s, kCrownExitRows);
  }
  // Called for both directions without a test, because the function returns at once when the side
  // has no additional lane.
  CheckAdditionalLane(context, s, true);
  CheckAdditionalLane(context, s, false);
  CheckIslandStates(context, s);
  if (a.Elevations.Flags & kArmElevationsChecked) RunRows(context, s, kArmSurfaceRows);
}

}  // namespace

// Returns -1 when the junction is null or not a roundabout, 0 when the context could not be
// allocated, and 1 in all other cases, also when warnings were added or when there was no standard
// to test against.
int32_t ValidateRoundabout(Junction *junction) {
  // Both the junction type and the structure id must agree before the downcast below, since the
  // static_cast checks nothing at run time.
  if (!junction || junction->Type != JUNCTION_Roundabout || junction->Header.StructID != STRUCTID_JunctionRoundabout)
    return -1;
  auto *r = static_cast<JunctionRoundabout *>(junction);
  // Allocation does not throw here; a null result is turned into the return value 0. The context
  // must be deleted on every way out from here on.
  auto *context = new (std::nothrow) JunctionCheckContext;
  if (!context) return 0;
  // Must come before any Set or Add call below, as all of them work on this context.
  InitJunctionCheckContext(context, junction);
  const JunctionStandard *standard = junction->Standard;
  Subject s{r, nullptr, nullptr, standard, standard ? &standard->Roundabout : nullptr, nullptr, nullptr, nullptr,
            JunctionUnitFactor(junction)};
  SetCheckNameAndLane(context, JunctionName(junction), 0, 0);

  // 1. Without a standard or its units nothing can be tested.
  if (!standard || !standard->EditingUnits) {
    sPoint point;
    // The mark is set off from the centre by a quarter of the island diameter at minus 45 degrees:
    // with an island of 40 it is 10 away.
    VectorEnd(&junction->Location, r->CentreIslandDiameter / 4.0, -std::numbers::pi / 4.0, &point);
    SetCheckLocation(context, &point);
    AddCheckWarning(context, kWarningTypeSetup, standard ? 2 : 1, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, 0);
    delete context;
    return 1;
  }
  // 2. Provenance; 3. usable geometry.
  AtCentre(context);
  // Both provenance tests only add a warning; the checks go on with the standard as it is.
  if (!(standard->Head.Flags & kStandardFromProtected))
    AddCheckWarning(context, kWarningTypeProvenance, 7, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  if (standard->Head.Flags & kStandardEdited)
    AddCheckWarning(context, kWarningTypeProvenance, 6, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  // The result is kept because it is used twice: for the warning here and, after the junction's
  // own checks, to decide whether the arms can be looked at.
  const bool usable = CheckJunctionArmIntersects(junction);
  if (!usable)
    AddCheckWarning(context, kWarningTypeSetup, 8, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  // 4. The junction; with unusable geometry nothing more.
  CheckJunctionLevel(context, s);
  // Everything in this block reads arm intersections or what is built on them, so none of it runs
  // when they were not found.
  if (usable) {
    // 5. The junction's settings.
    AtCentre(context);
    // The centre has to be set again just before this, because the table has no places of its own.
    RunRows(context, s, kSettingsRows);
    // 6. The arms.
    for (auto *arm = static_cast<JunctionArm *>(junction->JunctionArms.Head); arm; arm = NextRecord(arm)) {
      // Deleted arms are still in the list, so they have to be stepped over here.
      if (arm->Flags & ARM_Deleted) continue;
      s.arm = arm;
      // The subject is reused for each arm. Clearing the slip-lane pointers and the next exit
      // keeps one arm's values from being seen by the next.
      s.slip = nullptr;
      s.slipEntry = s.slipExit = nullptr;
      s.nextExit = nullptr;
      CheckArm(context, s);
    }
    // 7. Signs and road markings; 8. fastest paths; 9. design vehicles.
    CheckJunctionSignage(junction, context);
    // Signs and markings share this context and add to the same run, so it must still be alive
    // here.
    CheckJunctionLinage(junction, context);
    // This check and the one for design vehicles take the junction instead of the context, so
    // neither uses the location, names or unit text set here.
    CheckFastestPathRadii(junction, standard);
    CheckDesignVehicles(junction);
  }
  // Also reached when the geometry was unusable, so the context is released on this path as well
  // as on the early return without a standard.
  delete context;
  return 1;
}
