/*
** The last two steps of the roundabout validation (see JTN_Validation.h): the radii and speeds of the
** fastest lines per entry arm against the standard's limits, without slack, and the design vehicles:
** mandatory ones enabled, each enabled one fitting the circulatory road and each circulatory lane.
*/
#include "jtn/JTN_Validation.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "jtn/JTN_ArmGeometry.h"
#include "jtn/JTN_CALC.h"

#include <algorithm>
#include <array>

namespace {

constexpr int32_t kResultSlots = 10;     // per line and per arm; 1 to 5 and 9 are used
// Kept above slots 1 to 5, so the smallest radius of a whole line travels in the same array as the
// radii measured along it and goes through the same checks.
constexpr int32_t kWholeLineSlot = 9;
constexpr double kDefaultRadiusLength = 25e6;  // 25 m in micrometres
constexpr uint32_t kDesignVehicleChecks = 1u << 17;  // Junction::Flags
constexpr uint32_t kVehicleEnabled = 1, kVehicleMandatory = 2;
constexpr int32_t kTextEntry = 11048;

using Slots = std::array<JunctionPathRadius, kResultSlots>;

// The order the slots are checked in, with their standard values and tests.
struct SlotCheck {
  // Index into Slots; the member pointers below pick the matching limits out of the standard, so
  // one loop serves every row.
  int32_t slot;
  const DesignStandardsValue RoundaboutVehiclePathsDesign::*radius;
  const DesignStandardsValue RoundaboutVehiclePathsDesign::*speed;
  int16_t radiusTest;
  int16_t speedTest;
};
// The row order is the order in which an arm's warnings are posted. It does not follow the slot
// numbers: slots 1, 3 and 5 come before 2 and 4, and the whole line is last.
const SlotCheck kSlotChecks[] = {
    {1, &RoundaboutVehiclePathsDesign::EntryTurnRadius, &RoundaboutVehiclePathsDesign::EntryTurnSpeed, 110, 130},
    {3, &RoundaboutVehiclePathsDesign::ExitTurnRadius, &RoundaboutVehiclePathsDesign::ExitTurnSpeed, 111, 131},
    {5, &RoundaboutVehiclePathsDesign::Turn90Radius, &RoundaboutVehiclePathsDesign::Turn90Speed, 112, 132},
    {2, &RoundaboutVehiclePathsDesign::Turn180Radius, &RoundaboutVehiclePathsDesign::Turn180Speed, 113, 133},
    {4, &RoundaboutVehiclePathsDesign::Turn270Radius, &RoundaboutVehiclePathsDesign::Turn270Speed, 114, 134},
    {kWholeLineSlot, &RoundaboutVehiclePathsDesign::FastestLineRadius, &RoundaboutVehiclePathsDesign::FastestLineSpeed,
     115, 135},
};

// One bound is enough. A value with neither bit set limits nothing, which lets the caller skip
// gathering the whole-line slot.
bool Limited(const DesignStandardsValue &v) { return (v.ValueBits & (DSV_Min | DSV_Max)) != 0; }

// The drawing's display distance unit's factor times f: database units per shown unit.
double DistanceDivisor(const Junction *junction) {
  const DrawingSettings *settings = junction->HostData.Settings;
  const ScalingUnitDetails *unit = settings ? settings->ReportingUnits : nullptr;
  // Without settings, a unit or a positive factor this falls back to 1e6, so the result stays
  // usable as a divisor. With a junction factor of 1, a length of 25e6 is then shown as 25.
  return (unit && unit->Factor > 0.0 ? unit->Factor : 1e6) * JunctionUnitFactor(junction);
}

// May be null, and is handed to the warning as it is; DistanceDivisor still gives a divisor in
// that case.
ScalingUnitDetails *DistanceUnit(const Junction *junction) {
  const DrawingSettings *settings = junction->HostData.Settings;
  return settings ? settings->ReportingUnits : nullptr;
}

// One limit of one slot value, without slack.
void CheckSlotValue(JunctionCheckContext *context, const DesignStandardsValue &limitValue, uint32_t which, double value,
                    double limitScale, double shownDivisor, ScalingUnitDetails *unit, int16_t test, int16_t arm) {
  double limit = 0.0;
  // Only a result of 1 yields a limit to compare with; with anything else the value goes unchecked
  // and no warning is posted.
  if (GetDesignStandardsValue(context->Junction, &limitValue, which, &limit, nullptr) != 1) return;
  // Brings the limit into the unit of value, so this has to come before the comparison.
  limit *= limitScale;
  const bool maximum = which == DSV_Max;
  // A value equal to its limit passes. The negated comparisons also let a NaN through without a
  // warning, as neither > nor < holds for it.
  if (maximum ? !(value > limit) : !(value < limit)) return;
  // Scaled for display only after the verdict, so the display unit has no influence on whether a
  // warning is posted.
  const double shownValue = value / shownDivisor, shownLimit = limit / shownDivisor;
  AddCheckWarning(context, maximum ? kWarningTypeTooLarge : kWarningTypeTooSmall, test, arm, 0, &shownValue,
                  &shownLimit, nullptr, nullptr, unit, nullptr, int16_t(maximum ? 1 : -1));
}

// Vehicle warnings belong to the junction, so the arm is 0. A lane of 0 stands for the whole
// circulatory road or for the vehicle itself. Without a value the last argument is 0 instead of
// -1, because there is nothing to compare.
void AddVehicleWarning(JunctionCheckContext *context, int16_t type, int16_t test, int16_t lane, const double *value,
                       const double *limit) {
  AddCheckWarning(context, type, test, 0, lane, value, limit, nullptr, nullptr, DistanceUnit(context->Junction),
                  nullptr, int16_t(value ? -1 : 0));
}

}  // namespace

bool CheckFastestPathRadii(Junction *junction, const JunctionStandard *standard) {
  // Only the standard's type is tested here. False means that nothing was checked, true that the
  // checks ran, whether or not they posted warnings.
  if (!junction || !standard || standard->Type != JUNCTION_Roundabout) return false;
  JunctionCheckContext context;
  InitJunctionCheckContext(&context, junction);
  const double f = JunctionUnitFactor(junction);
  double L = junction->VehiclePathSettings.RadiusCalculationLength;
  // Written as a negation so that a NaN length takes the default as well as zero or a negative
  // one. The default is scaled by f because it is given in micrometres.
  if (!(L > 0.0)) L = kDefaultRadiusLength * f;

  // Filled by the entry arm of each line and read back below by place in ArmTable, so EntryArm has
  // to be a table slot. Value-initialised: a slot that no line fills stays inactive and is
  // skipped.
  std::array<Slots, kJunctionArmSlots> arms{};
  for (JunctionFastestLine &line : junction->FastestLine) {
    if (!line.Path.GetFirstVertex()) continue;
    JunctionPathRadius found[kJunctionPathRadii] = {};
    // Active is set for slots 1 to 5 on the way in and read again after the call to see which of
    // them hold a radius.
    for (int32_t k = 1; k <= 5; ++k) found[k].Active = 1;
    if (!CalcMovementPathRadii(junction, &line, L, found)) continue;
    if (line.EntryArm < 0 || line.EntryArm >= kJunctionArmSlots) continue;
    Slots &own = arms[size_t(line.EntryArm)];
    // Slots 1 to 3 are copied together from the first line of the arm that has a slot 2, so they
    // describe one movement. Slots 5 and 4 are taken on their own, and a later line replaces what
    // an earlier one put there.
    if (found[2].Active && !own[2].Active)
      for (int32_t k = 1; k <= 3; ++k) own[size_t(k)] = found[k];
    if (found[5].Active) own[5] = found[5];
    if (found[4].Active) own[4] = found[4];
  }
  const RoundaboutVehiclePathsDesign &d = standard->Roundabout.VehiclePaths;
  // The whole-line slot is filled only when the standard limits it; otherwise it stays inactive
  // and the last row of kSlotChecks does nothing.
  if (Limited(d.FastestLineRadius) || Limited(d.FastestLineSpeed)) {
    const int32_t count = std::min<int32_t>(int32_t(GetArmCount(junction)), kJunctionArmSlots);
    for (int32_t index = 0; index < count; ++index)
      for (JunctionFastestLine &line : junction->FastestLine) {
        if (!line.Path.GetFirstVertex() || line.EntryArm != index) continue;
        // The first stored line that starts at this arm stands for the arm; the break below leaves
        // its later lines out. The radius is the one stored with the line, not measured again.
        JunctionPathRadius &whole = arms[size_t(index)][kWholeLineSlot];
        whole.Active = 1;
        whole.Radius = line.MinRadius;
        whole.Point = line.MinRadiusPoint;
        whole.Centre = line.MinRadiusCentre;
        // Warnings are placed at DisplayCentre, so a whole-line warning appears on the path at its
        // tightest point and not at the centre of the circle.
        whole.DisplayCentre = line.MinRadiusPoint;
        whole.Speed = ConvertRadiusToDisplaySpeed(junction, line.MinRadius);
        break;
      }
  }

  ScalingUnitDetails *speedUnit = CheckSpeedUnit(junction);
  const double speedFactor = JunctionSpeedUnitFactor(junction);
  const double divisor = DistanceDivisor(junction);
  for (int32_t place = 0; place < kJunctionArmSlots; ++place) {
    JunctionArm *arm = junction->ArmTable[place].Arm;
    if (!arm) continue;
    char16_t name[kArmNameChars + 1] = {};
    GetJunctionArmName(arm, name);
    SetCheckNameAndLane(&context, name, kTextEntry, 0);
    // The warning carries the arm's own index, while its slots are looked up by its place in the
    // table; the two are kept apart here.
    const int16_t number = int16_t(arm->ArmIndex);
    for (const SlotCheck &check : kSlotChecks) {
      const JunctionPathRadius &slot = arms[size_t(place)][size_t(check.slot)];
      if (!slot.Active) continue;
      SetCheckLocation(&context, &slot.DisplayCentre);
      const DesignStandardsValue &radius = d.*check.radius, &speed = d.*check.speed;
      // Standard speeds are micrometres per second; the slot's speed is in the display speed unit.
      CheckSlotValue(&context, radius, DSV_Min, slot.Radius, f, divisor, DistanceUnit(junction), check.radiusTest, number);
      // Dividing the standard's speed by speedFactor brings it to the slot's unit. Both numbers
      // are then ready to show, hence the divisor of 1.
      CheckSlotValue(&context, speed, DSV_Min, slot.Speed, 1.0 / speedFactor, 1.0, speedUnit, check.speedTest, number);
      CheckSlotValue(&context, radius, DSV_Max, slot.Radius, f, divisor, DistanceUnit(junction), check.radiusTest, number);
      CheckSlotValue(&context, speed, DSV_Max, slot.Speed, 1.0 / speedFactor, 1.0, speedUnit, check.speedTest, number);
    }
  }
  return true;
}

bool CheckDesignVehicles(Junction *junction) {
  // The structure id is tested along with the type because the cast below relies on the record
  // really being a roundabout's.
  if (!junction || junction->Type != JUNCTION_Roundabout || junction->Header.StructID != STRUCTID_JunctionRoundabout)
    return false;
  auto *r = static_cast<JunctionRoundabout *>(junction);
  JunctionCheckContext context;
  InitJunctionCheckContext(&context, junction);
  SetCheckLocation(&context, &junction->Location);
  const bool checksOn = (junction->Flags & kDesignVehicleChecks) != 0;
  bool anyEnabled = false;
  auto first = static_cast<JunctionDesignVehicle *>(junction->DesignVehicles.Vehicles.Head);
  // This pass runs before the early return, so a mandatory vehicle is reported even while the
  // vehicle checks are switched off. With them on, it is reported only if it is not enabled.
  for (JunctionDesignVehicle *v = first; v; v = NextRecord(v)) {
    const bool enabled = (v->Flags & kVehicleEnabled) != 0;
    anyEnabled = anyEnabled || enabled;
    if (!(v->Flags & kVehicleMandatory) || (checksOn && enabled)) continue;
    SetCheckTexts(&context, v->Name ? sCharPtr(v->Name) : u"", nullptr);
    AddVehicleWarning(&context, kWarningTypeGeometry, 104, 0, nullptr, nullptr);
  }
  if (!checksOn || !anyEnabled) return false;

  const double divisor = DistanceDivisor(junction);
  const double R = r->InscribedCircleRadius() + r->CurbOffset;
  const double c = junction->VehiclePathClearance, s = junction->SeparatorLineOffset;
  const double islandRadius = r->CentreIslandDiameter / 2.0;
  auto shown = [divisor](double v) { return v / divisor; };
  // The clamp keeps n - 1 inside CirculatoryLaneWidths whatever lane count is stored.
  const int32_t lanes = std::clamp(r->CirculatoryLanes, 0, kJunctionCirculatoryLanes);
  for (JunctionDesignVehicle *v = first; v; v = NextRecord(v)) {
    if (!(v->Flags & kVehicleEnabled)) continue;
    SetCheckTexts(&context, v->Name ? sCharPtr(v->Name) : u"", nullptr);
    // The whole circulatory road: outer edge at R - c, inner limit r + c.
    double outer = R - c, inner = 0.0;
    if (CalcDesignVehicleRequiredWidth(v, &outer, &inner, true) == 1) {
      if (inner < islandRadius + c) {
        // The swept width plus the clearance on both sides. With R = 20, c = 0.5 and an island
        // radius of 10, an inner edge of 9.5 is below the limit of 10.5: required is 19.5 - 9.5 +
        // 1 = 11, available 10.
        const double required = shown(R - c - inner + 2.0 * c), available = shown(R - islandRadius);
        AddVehicleWarning(&context, kWarningTypeTooSmall, 100, 0, &available, &required);
      }
    } else {
      // No inner edge was found for that outer edge, so the question is turned round: starting at
      // the island's limit, how far out does the vehicle reach? The warning then compares radii
      // from the centre, not widths. If this fails too, nothing is posted.
      inner = islandRadius + c;
      outer = 0.0;
      if (CalcDesignVehicleRequiredWidth(v, &outer, &inner, false) == 1 && outer > R - c) {
        const double required = shown(outer + c), available = shown(R);
        AddVehicleWarning(&context, kWarningTypeTooSmall, 102, 0, &available, &required);
      }
    }
    // With fewer than two lanes the test of the whole road is the only one made.
    if (lanes < 2) continue;
    // Each lane: outer edge E - s, inner limit r + c for the first lane, the lane before's edge + s later.
    double edge = islandRadius + r->ApronWidth + r->InsideLaneOffset, previous = 0.0;
    for (int32_t n = 1; n <= lanes; ++n) {
      const double width = r->CirculatoryLaneWidths[n - 1];
      // The old edge has to be saved before the width is added, as it is the inner side of this
      // lane.
      previous = edge;
      edge += width;
      // The first lane is limited by the island itself, so its vehicle may sweep the apron and the
      // inside offset. A later lane keeps s from both its lines: between edges 16.5 and 20 with s
      // = 0.25 the limit is 16.75, and an inner edge of 16.25 requires 19.75 - 16.25 + 0.5 = 4
      // against 3.5.
      const double innerLimit = n == 1 ? islandRadius + c : previous + s;
      const double extra = n == 1 ? c + s : 2.0 * s;
      outer = edge - s;
      inner = 0.0;
      if (CalcDesignVehicleRequiredWidth(v, &outer, &inner, true) == 1) {
        if (inner < innerLimit) {
          const double required = shown(outer - inner + extra), available = shown(width);
          AddVehicleWarning(&context, kWarningTypeTooSmall, 101, int16_t(n), &available, &required);
        }
      } else {
        // The same reversal as for the whole road, from this lane's inner limit; the reported
        // values are radii again, with the lane's outer edge as the available one.
        inner = innerLimit;
        outer = 0.0;
        if (CalcDesignVehicleRequiredWidth(v, &outer, &inner, false) == 1 && outer > edge - s) {
          const double required = shown(outer + s), available = shown(edge);
          AddVehicleWarning(&context, kWarningTypeTooSmall, 103, int16_t(n), &available, &required);
        }
      }
    }
  }
  // False on every path, so the result does not tell whether warnings were posted.
  return false;
}
