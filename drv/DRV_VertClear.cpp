/*
** Vertical-clearance paths (see DRV_VertClear.h): the entry with its refusals and default-value
** questions, the profile section and its stepper, the placement of a vehicle on the ground line and
** the level-ground angles of the profile view.
**
** In the profile plane a unit's "up" is its Angle plus the height side: -pi/2 when VerticalClearance
** is 1, +pi/2 when 2. A unit's reference R is its front coupling raised by the coupling height (the
** first unit: its ground point); each rear axle j at a_j along the unit stands on the ground at
** distance r = hypot(a_j - x0, h) from R.
*/
#include "drv/DRV_VertClear.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "db/DB_HostInterface.h"
#include "db/DB_RECORDS.h"
#include "db/DB_WarningSymbols.h"
#include "drv/DRV_CROSSINGS.h"
#include "drv/DRV_Follow.h"
#include "drv/DRV_Guided.h"
#include "drv/DRV_MODEL.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_STATUS.h"
#include "drv/DRV_STEP.h"
#include "drv/DRV_STEPGEOM.h"
#include "general/GEN_NUMBERS.h"
#include "general/GEN_POINTS.h"
#include "platform/win/WinTypes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int32_t kOrdinaryVehicle = 1;
constexpr int32_t kTandemBogie = -30;
// Units with more rear axles are refused when a path is made; the level-ground calculation has no
// such test and relies on the bounds inside PlaceVehicleOnProfile.
constexpr int32_t kMaxRearAxles = 4;
constexpr int32_t kProfileOffsetType = 11;
constexpr double kProfileTrackTolerance = 1.0;
constexpr int32_t kVehicleGroundedTest = 23;
constexpr int32_t kLevelTrackVertices = 100;


// The side on which heights are set off, as an angle added to a unit's Angle.
double HeightSide(const PathHeader *path) { return path->VerticalClearance == 2 ? GEN_HALF_PI : -GEN_HALF_PI; }

// The mean of angles in [-pi, pi]; values on both sides of +-pi are averaged about pi.
double MeanPitch(const std::vector<double> &values) {
  // A plain mean fails across +-pi: 3.1 and -3.1 would average to 0, the opposite direction.
  // Shifted by pi they become about -0.04 and 0.04, whose mean 0 shifts back to +-pi. The list
  // must not be empty, since its size is the divisor.
  bool above = false, below = false;
  for (double v : values) {
    above = above || v > GEN_HALF_PI;
    below = below || v < -GEN_HALF_PI;
  }
  double sum = 0.0;
  if (above && below) {
    for (double v : values) sum += modAngle(v + GEN_PI);
    return modAngle(modAngle(sum / double(values.size())) - GEN_PI);
  }
  for (double v : values) sum += v;
  return modAngle(sum / double(values.size()));
}

// The first refusal of the vehicle, or 0: each test over the units from the last to the first.
uint32_t RefusalText(const SpineVehicle *vehicle) {
  if (vehicle->SpineVehicleCapability != kOrdinaryVehicle) return 10136;
  const SpineUnit *u = SpineVehicleUnits(const_cast<SpineVehicle *>(vehicle));
  const int32_t n = vehicle->NumberOfSpines;
  const struct {
    uint32_t text;
    bool (*refused)(const SpineUnit &unit, int32_t index);
  } tests[] = {
      {10137, [](const SpineUnit &x, int32_t) { return x.TotalAxlesRear == 0; }},
      {10546, [](const SpineUnit &x, int32_t) { return x.RearCouplingLength != 0.0; }},
      {10585, [](const SpineUnit &x, int32_t) { return x.AxleTypeFront == kTandemBogie || x.AxleTypeRear == kTandemBogie; }},
      {10138, [](const SpineUnit &x, int32_t i) { return i == 0 && x.ActiveAxlesFront == 0; }},
      {10135, [](const SpineUnit &x, int32_t i) { return i == 0 && x.ActiveAxlesFront >= 2; }},
      {10658, [](const SpineUnit &x, int32_t) { return x.TotalAxlesRear > kMaxRearAxles; }},
  };
  // The order of the table decides before the order of the units: an earlier test that fails on
  // unit 0 wins over a later one that fails on the last unit.
  for (const auto &t : tests)
    for (int32_t i = n - 1; i >= 0; --i)
      if (t.refused(u[i], i)) return t.text;
  return 0;
}

// Deletes the new path's entity; the host frees the record when it answers 1.
void DeleteNewPath(PathHeader **path) {
  if (DeleteMelbrinCadEntity(reinterpret_cast<MelbrinCadEntity **>(path)) == 1) *path = nullptr;
}


// Travels through the stepper's untyped context pointer to PlaceProfilePoint. smallest and largest
// widen from step to step, so one record must serve the whole section.
struct ProfileStepContext {
  PathHeader *path;
  double *deviation;
  double smallest, largest;
};

// The track vertex serves twice: its point is the reference of the first unit, and the search for
// the rear axles' ground points starts from it. The cast is unchecked, so context must be a
// ProfileStepContext.
int32_t PlaceProfilePoint(void *context, PathPoint *point, sPLineVertex *vertex) {
  auto &c = *static_cast<ProfileStepContext *>(context);
  return PlaceVehicleOnProfile(c.path, point, vertex, vertex->Point, 0.0, c.deviation, &c.smallest, &c.largest);
}

// Reuses or appends the last section as the profile section, builds its track and steps it.
int32_t CreateVerticalClearanceSection(PathHeader *path, int32_t fromEnd, FollowPts *first, FollowPts *last) {
  PathSection *section = PathLastSection(path);
  // A last section that is still marked new, or has no command yet, is taken over; otherwise a
  // section is appended, so finished ones keep their steps.
  if (!section || (!(section->StatusFlags & kSectionNew) && section->Command != 0))
    section = CreatePathSection(path, nullptr, nullptr);
  if (!section) return -1;
  section->Command = 9;
  section->Direction = 0;
  // Clearing the new mark, together with the command set above, makes the next call append a
  // section instead of taking this one over.
  section->StatusFlags = 0;
  PathModel settings{};
  // The settings are changed in a local copy, taken from the section's own model or else from the
  // path's last one, and then handed to the section.
  CopyModelSettings(&settings, section->Model ? section->Model : static_cast<PathModel *>(path->Models.Tail));
  settings.PathUnitOffsetType[0] = kProfileOffsetType;
  SetSectionModelSettings(path, section, &settings);
  CreateSectionVertexListUsingFollowPts(path, 0, fromEnd, first, last, kProfileTrackTolerance);
  double deviation = 0.0;
  const int32_t result = CalculateVerticalClearanceSectionSteps(path, PathLastSection(path), &deviation, 1);
  // A failed section stays in the path and carries the mark.
  if (result != 1) PathLastSection(path)->StatusFlags |= kSectionFailed;
  return result;
}

}  // namespace

// Asks at most one question: the search runs from the last unit and returns at the first one with
// a default value. With defaults on units 0 and 2, unit 2 is the one named. Gives 0 when the user
// answers No, and 1 otherwise, also when no unit has defaults.
int32_t AcceptDefaultValues(const SpineVehicle *vehicle) {
  const SpineUnit *u = SpineVehicleUnits(const_cast<SpineVehicle *>(vehicle));
  for (int32_t i = vehicle->NumberOfSpines - 1; i >= 0; --i) {
    const bool height = u[i].DefaultBodyAmountAboveCoupling != 0, clearance = u[i].DefaultBodyAmountBelowCoupling != 0;
    if (!height && !clearance) continue;
    const uint32_t text = height ? (clearance ? 10435 : 10139) : 10434;
    char16_t number[16];
    FormatLong(u[i].UnitNo, number, 16);
    return DisplayCoreStringMsgBox(nullptr, text, 0, MB_YESNO | MB_ICONWARNING, number, nullptr) == IDNO ? 0 : 1;
  }
  return 1;
}

// Places the units from front to rear. Three values pass from one unit to the next: the reference
// r, the offset x0 of that reference along the unit, and the track vertex from which to search. A
// unit without rear axles, or an axle without a ground point, gives -1, and the units before it
// have then already been written.
int32_t PlaceVehicleOnProfile(PathHeader *path, PathPoint *point, sPLineVertex *from, const sPoint &reference,
                              double offset, double *deviation, double *smallest, double *largest) {
  if (!path || !point || !from) return -1;
  if (deviation) *deviation = 0.0;
  const int32_t n = PathUnitCount(path);
  SpineUnit *units = SpineVehicleUnits(path->SpineVehicle);
  UnitLocation *loc = PathPointUnits(point);
  const double side = HeightSide(path);
  // Must agree with side: both turn with VerticalClearance, side for setting off heights and sign
  // for taking the coupling height out of an axle's direction.
  const double sign = path->VerticalClearance == 2 ? 1.0 : -1.0;
  sPoint r = reference;
  double x0 = offset;
  for (int32_t u = 0; u < n; ++u) {
    const SpineUnit &unit = units[u];
    const double h = u == 0 ? 0.0 : unit.FrontCouplingHeight;
    // Rear axles are numbered from 1, so the highest index used is kSpineAxleSlots - 1.
    const int32_t axles = std::min(unit.TotalAxlesRear, kSpineAxleSlots - 1);
    std::vector<double> pitches;
    std::vector<sPoint> ground;
    sPLineVertex *reached = from;
    for (int32_t j = 1; j <= axles; ++j) {
      const double dx = unit.RearAxles[j].Offset.x - x0;
      const double radius = std::hypot(dx, h);
      sPLineVertex *found = nullptr;
      sPoint w;
      // The axle's ground point is where the circle of this radius about r meets the track. For dx
      // 4 and h 3 the radius is 5.
      FindVertexListCrossingPreviousFrom(from, &r, radius, &found, &w, nullptr);
      if (!found) return -1;
      reached = found;
      ground.push_back(w);
      // The direction from r to the ground point also contains the drop h, which atan2 removes.
      // With sign 1, r at (0, 3) and ground at (4, 0), the direction is -0.6435 and atan2(3, 4) is
      // 0.6435, so the pitch is 0: level.
      pitches.push_back(modAngle(CalcAngle(&r, &w) + sign * std::atan2(h, dx)));
    }
    if (pitches.empty()) return -1;
    const double pitch = MeanPitch(pitches);
    // A single axle stands exactly on its ground point. Several share the mean pitch, so each is
    // left with a gap to the ground. If no unit has more than one, smallest and largest keep the
    // values they came with.
    if (axles > 1) {
      for (int32_t j = 1; j <= axles; ++j) {
        const double dx = unit.RearAxles[j].Offset.x - x0;
        const double radius = std::hypot(dx, h);
        const sPoint &w = ground[size_t(j - 1)];
        const sPoint a = PointAlong(r, radius, pitch - sign * std::atan2(h, dx));
        // b is a distant point square to the unit at the axle's position, so the difference of the
        // distances to a and w measures the gap across the unit and hardly notices a shift along
        // it. With VerticalClearance 2, h 0, dx 4 and ground 0.1 nearer to b, y is 20.5 and the
        // adjustment is 20.5 - 20.4, about 0.1.
        const double y = (PlanDistance(a, w) + dx + h) * 5.0;
        const sPoint b = PointAlong(r, std::hypot(y, dx), std::atan2(y, dx) + pitch);
        const double adjustment = PlanDistance(b, a) - PlanDistance(b, w);
        // Axles beyond the fifth are not stored but still widen smallest and largest.
        if (j <= 5) loc[u].AxleHeightAdjustment[j - 1] = adjustment;
        if (smallest) *smallest = std::min(*smallest, adjustment);
        if (largest) *largest = std::max(*largest, adjustment);
      }
    }
    loc[u].Angle = pitch;
    // Undoes the raising of r: the stored point is the coupling at ground level, h below the
    // reference.
    loc[u].Point = PointAlong(r, h, pitch - side);
    const sPoint coupling = PointAlong(loc[u].Point, unit.RearCouplingOffset, pitch);
    // Entry u + 1 is provisional until the next unit replaces it; after the last unit it remains
    // as the vehicle's tail. The locations therefore need one entry more than there are units.
    loc[u + 1].Point = coupling;
    loc[u + 1].Angle = pitch;
    // The next reference is raised by this unit's rear coupling height at this unit's pitch,
    // whereas the next unit lowers it again by its own front coupling height at its own pitch.
    r = PointAlong(coupling, unit.RearCouplingHeight, pitch + side);
    // The caller's offset applies to the first unit; later units measure their axles from their
    // front coupling.
    x0 = 0.0;
    from = reached;
  }
  return 1;
}

// Recalculates a section from its existing track, the last section when none is given. Having
// nothing to step counts as success (1). The old warnings are dropped before the track is tested,
// so a section without a track loses them but keeps its steps.
int32_t CalculateVerticalClearanceSectionSteps(PathHeader *path, PathSection *section, double *deviation,
                                               int32_t progress) {
  if (!path) return 1;
  if (!section) section = PathLastSection(path);
  if (!section || !section->StartPoint || PathUnitCount(path) < 1) return 1;
  if (path->VehicleData) ++path->VehicleData->CurrentIDCounter;
  DropWarningSymbolList(&path->HostData.WarningSymbols);
  if (!section->ControllingPLine.GetFirstVertex()) return 1;
  PathDropLocationDetails(path, section);
  section->TotalLengthInDU = 0.0;
  section->TotalSteps = 0;
  // The extremes start reversed, so the first adjustment replaces both.
  ProfileStepContext context{path, deviation, std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
  const int32_t result = StepSectionAlongTrack(path, section, progress, &PlaceProfilePoint, &context);
  // Needs the finished steps, and comes before the symbols are positioned. It runs whatever the
  // stepping returned.
  MarkPathOutlineCrossings(path, kVehicleGroundedTest, 0, 1, 0, &section->ControllingPLine, nullptr);
  FixupWarningSymbolPosition(reinterpret_cast<MelbrinCadEntity *>(path), &path->HostData.WarningSymbols, nullptr);
  return result;
}

// Starts a path on the picked line when *pathRef is null, which needs a vehicle, and otherwise
// extends the given one. A refused vehicle gives -1; declined default values give 1, as the user's
// own choice. In both cases the new path is deleted again.
int32_t VerticalClearancePointList(PathHeader **pathRef, ObjectMapEntry *vehicle, FollowPts *first, FollowPts *last,
                                   const sPoint *pick, const CADObjectIdentifier *) {
  if (!pathRef || !first || !last || (!*pathRef && !vehicle)) return 1;
  const int32_t fromEnd = WalkPickedLineFromEnd(first, last, pick);
  FollowPts *start = fromEnd ? last : first;
  if (!*pathRef) {
    const int32_t made = CreatePathInDrawing(pathRef, vehicle, 0, 1, 1);
    if (made != 1) return made;
    if (!*pathRef || !(*pathRef)->SpineVehicle) return -1;
    PathHeader *path = *pathRef;
    if (const uint32_t text = RefusalText(path->SpineVehicle)) {
      DisplayCoreStringMsgBox(nullptr, text, 0, MB_OK | MB_ICONERROR, nullptr, nullptr);
      DeleteNewPath(pathRef);
      return -1;
    }
    if (!AcceptDefaultValues(path->SpineVehicle)) {
      DeleteNewPath(pathRef);
      return 1;
    }
    PathGraphicDetails &g = path->Graphics;
    g.PathMaximumAttributes.ReportFlags = 0;
    g.TowLineAttributes.ReportFlags = 0;
    g.SectionMarkerAttributes.ReportFlags = 0;
    g.ModelMarkerAttributes.ReportFlags = 0;
    g.NoseAttributes.ReportFlags = 0;
    const double heading = modAngle(PickedLineHeading(start, fromEnd) + GEN_PI);
    // Chooses the side so that heights point up the drawing. A line running left to right has
    // heading 0, turned to pi, which gives 1 and an up of pi - pi/2. One running right to left is
    // turned to 0, which gives 2 and an up of 0 + pi/2.
    path->VerticalClearance = std::fabs(heading) >= GEN_HALF_PI ? 1 : 2;
    PlacePathOnPickedLine(path, start, fromEnd, 0);
  }
  PathHeader *path = *pathRef;
  const uint8_t silent = path->Silent;
  path->Silent = 1;
  PathCommand(path, 90, 0, 0.0, 0.0, 0.0, 0.0, nullptr);
  const int32_t result = CreateVerticalClearanceSection(path, fromEnd, first, last);
  // Put back before the status text and the drawing are updated, so both run under the caller's
  // setting; they are updated after a failed section too.
  path->Silent = silent;
  SetPathStatusText(path, 1);
  WritePathToDrawing(path, 1);
  return result;
}

// Tries to stand the vehicle on a level track and falls back to a straight vehicle with all angles
// 0. Past the first check the result is 1 either way.
int32_t CalculateProfileViewSpineAngles(PathHeader *path, PathPoint *point) {
  if (!path || !point || PathUnitCount(path) < 1) return -1;
  point->PhysicalSteeringAngle = 0.0;
  const SpineVehicle *vehicle = path->SpineVehicle;
  const SpineUnit *units = SpineVehicleUnits(path->SpineVehicle);
  const int32_t n = PathUnitCount(path);
  bool placeable = vehicle->SpineVehicleCapability == kOrdinaryVehicle && units[0].TotalAxlesFront != 0;
  // PlaceVehicleOnProfile fails on a unit without rear axles, so such vehicles go straight to the
  // fallback.
  for (int32_t i = 0; i < n; ++i) placeable = placeable && units[i].TotalAxlesRear != 0;
  if (placeable) {
    // Level ground walked from right to left (heights set off at + pi/2), ending at the origin, which the
    // vehicle's front reaches.
    sPLine level;
    // 100 vertices make 99 gaps, hence a track of 1.98 vehicle lengths: for a length of 10 the
    // spacing is 0.2 and the track runs from 19.8 to 0.
    const double spacing = vehicle->OverallLength / 50.0;
    for (int32_t i = 0; i < kLevelTrackVertices; ++i) level.Add((kLevelTrackVertices - 1 - i) * spacing, 0.0, 0.0, 0.0, 0, nullptr);
    const int32_t saved = path->VerticalClearance;
    // HeightSide reads the setting from the path, so it is lent for this call and put back
    // whatever the outcome.
    path->VerticalClearance = 2;
    double smallest = std::numeric_limits<double>::max(), largest = std::numeric_limits<double>::lowest();
    const int32_t placed = PlaceVehicleOnProfile(path, point, level.GetLastVertex(), level.GetLastVertex()->Point, 0.0,
                                                 nullptr, &smallest, &largest);
    path->VerticalClearance = saved;
    level.Drop();
    if (placed == 1) return 1;
  }
  UnitLocation *loc = PathPointUnits(point);
  // Includes the tail entry n, and clears angles that a placement which failed part way may have
  // left.
  for (int32_t i = 0; i <= n; ++i) loc[i].Angle = 0.0;
  CalculateSpinePointsFromAngles(path, point, 1);
  return 1;
}
