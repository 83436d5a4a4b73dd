/*
** The roundabout recalculation pipeline and the helpers its stages share (jtn/JTN_CALC.h): the entry
** RecalculateJunction, the dispatcher, the geometry pipeline in its fixed stage order, the steps it owns
** and the capacity-link hand-off. Owns no record; writes the transient words of the junction and its
** arms (CalculationState, the ordered arm table, the trace and construction lines, the arms' error codes
** and head-up display values).
**
** Surprising on purpose:
**   - A stage named in double quotes below is traced under that name; the trace text goes nowhere unless
**     a sink listens.
**   - The visibility module sits above this one: its calculation is reached through its slot (-11 and
**     nothing done while the slot is empty).
*/
#include "jtn/JTN_CALC.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_StandardObject.h"
#include "db/DB_WarningSymbols.h"
#include "dwg/DWG_DWGENTS.h"
#include "general/GEN_NUMBERS.h"
#include "general/GEN_PLANE.h"
#include "inc/GlobalVariables.h"
#include "jtn/JTN_ArmGeometry.h"
#include "jtn/JTN_FastestPath.h"
#include "jtn/JTN_Islands.h"
#include "jtn/JTN_Warnings.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr uint32_t kSlotCalculateVisibility = 11960;  // the visibility module's slot
constexpr double kMetre = 1e6;                        // database units at factor 1
// One km/h in database units per second at factor 1: a kilometre is 1000 * 1e6 units, and divided
// by 3600 seconds that gives 277777.78.
constexpr double kKmhToUnitsPerSecond = 277777.77777777775;
constexpr double kHUDValueLimit = 44444444.44444444;
constexpr int32_t kUpdateControlledEntities = 4;
// Goes into an arm's ErrorCode when its preparation stops on an exception other than
// ArmPreparationFailure. RecalculateRoundabout returns the ErrorCode of the first arm that fails.
constexpr int32_t kArmPreparationFailed = -100;
constexpr int32_t kArmAlignmentUnusable = -102;
constexpr int32_t kTraceTextChars = 1000;

// One word for the whole program, not one per junction: a declined link or an "only when asked"
// setting here affects the next dispatch of any roundabout.
uint32_t gCapacityLinkState = 0;
JunctionTraceSink gTraceSink = nullptr;

// A checked downcast. Null comes back for a null junction as well as for another type, so callers
// can test the result alone, and may do so before testing the junction itself.
JunctionRoundabout *Roundabout(Junction *junction) {
  return junction && junction->Type == JUNCTION_Roundabout ? static_cast<JunctionRoundabout *>(junction) : nullptr;
}
const JunctionRoundabout *Roundabout(const Junction *junction) {
  return junction && junction->Type == JUNCTION_Roundabout ? static_cast<const JunctionRoundabout *>(junction)
                                                           : nullptr;
}

void Stage(const Junction *junction, const char16_t *name) {
  TraceJunctionCalculation(junction, nullptr, kCalcTraceJunction, name);
}
void ArmStage(const Junction *junction, const JunctionArm *arm, const char16_t *name) {
  TraceJunctionCalculation(junction, arm, kCalcTraceArm, name);
}

int32_t CalculateVisibilityThroughSlot(Junction *junction) {
  void *slot = LiveSlot(kSlotCalculateVisibility, GONE_VIZ);
  if (!slot) return kServiceAbsent;
  return reinterpret_cast<int32_t (*)(Junction *)>(slot)(junction);
}

bool HasEntry(const JunctionArm *arm) { return !(arm->Flags & ARM_NoEntry); }
bool HasExit(const JunctionArm *arm) { return !(arm->Flags & ARM_NoExit); }

// A length of the standard (micrometres) in the junction's database units; false when not defined.
bool StandardDefault(const Junction *junction, const DesignStandardsValue *value, double *out) {
  const double scale = JunctionUnitFactor(junction);
  return GetDesignStandardsValue(junction, value, DSV_Default, out, &scale) == 1;
}

// Must run on an arm before AssignFastestLineSpeeds, which takes radii 1 to 3 only while slot 2 of
// the arm is inactive. Values of an earlier pass left here would block those of the new one.
void ClearPathRadii(JunctionArm *arm) {
  arm->HUDValues.FastestLineSpeed = 0.0;
  for (JunctionPathRadius &r : arm->HUDValues.PathRadius) r = JunctionPathRadius{};
}

}  // namespace

uint32_t JunctionCapacityLinkState() { return gCapacityLinkState; }
void SetJunctionCapacityLinkState(uint32_t state) { gCapacityLinkState = state; }

double JunctionUnitFactor(const Junction *junction) {
  // A stored factor of 0 counts as 1, as does a missing junction. Callers both multiply and divide
  // by the result, so it must not be zero.
  const double f = junction ? junction->HostData.DBUnitToDwgDistanceFactor : 1.0;
  return f == 0.0 ? 1.0 : f;
}

// ---- The entry and the dispatcher -------------------------------------------------------------------------

int32_t RecalculateJunction(Junction *junction, int32_t flags) {
  if (!junction) return -1;
  // The result does not gate what follows: the host is told an update is pending and the
  // controlled entities are refreshed after a failed pass too, since a failed pass has also
  // changed the junction.
  const int32_t result = RunJunctionCalculation(junction, flags);
  if (DrawingSettings *settings = junction->HostData.Settings) {
    junction->HostData.UpdatePending = 1;
    settings->ControlledUpdatesPending = 1;
  }
  UpdateControlEntities(junction, kUpdateControlledEntities, nullptr);
  return result;
}

// The result is that of the roundabout pass alone, and stays -1 for another junction type.
// Signage, linage, visibility and the exception list run whatever that result is, unless their
// flag skips them, and their own outcome is not reported.
int32_t RunJunctionCalculation(Junction *junction, int32_t flags) {
  if (!junction) return -1;
  ++junction->HostData.UpdateCounter;
  int32_t result = -1;
  if (JunctionRoundabout *r = Roundabout(junction)) {
    result = RecalculateRoundabout(junction, flags);
    // RecalculateRoundabout raises this bit and leaves it up on its several ways out, so it is
    // cleared here once for all of them. A direct caller of RecalculateRoundabout has to clear it
    // itself.
    junction->Flags &= ~kJunctionCalculating;
    if (result == 1) UpdateRoundaboutReportDialog(junction);
    // Removed first and added again only if it still applies, so repeated passes don't stack
    // markers and the marker goes once the link is no longer declined or is switched off.
    RemoveJunctionMarkers(junction, kMarkerCapacityLinkDeclined);
    if ((gCapacityLinkState & kLinkStateDeclined) && (r->ArcadyFlags & kArcadyLinkEnabled))
      AddJunctionMarker(junction, kMarkerCapacityLinkDeclined, &junction->Location, nullptr, nullptr);
    // The decision has to be taken before the flags are cleared below: JunctionDataLinkShouldSend
    // refuses while kArcadyChangedSinceSent is set, and clearing it first would turn that refusal
    // into a send.
    const bool send = JunctionDataLinkShouldSend(junction);
    if (!(r->ArcadyFlags & kArcadyChangedSinceSent)) junction->Flags |= kJunctionHUDRefreshAfterDispatch;
    if (send) SendJunctionToDataLink(junction, true);
    r->ArcadyFlags &= ~(kArcadyHeldBack | kArcadyChangedSinceSent);
    if (DrawingSettings *settings = junction->HostData.Settings) settings->ControlledUpdatesPending = 1;
  }
  // Visibility runs only when a geometry pass or another change has asked for it. The pending bit
  // is cleared whatever the call answers, so an empty slot does not leave the request standing.
  if ((junction->Flags & kJunctionVisibilityPending) && !(flags & JCALC_SkipVisibility)) {
    CalculateVisibilityThroughSlot(junction);
    junction->Flags &= ~kJunctionVisibilityPending;
  }
  // Unlike visibility, signage and linage don't look at their pending bits: they run on each
  // dispatch unless the caller skips them. A skipped step keeps its pending bit as it was.
  if (!(flags & JCALC_SkipSignage)) {
    CalculateSignage(junction);
    junction->Flags &= ~kJunctionSignagePending;
  }
  if (!(flags & JCALC_SkipLinage)) {
    CalculateLinage(junction);
    junction->Flags &= ~kJunctionLinagePending;
  }
  if (!(flags & JCALC_SkipExceptionList)) CreateJunctionExceptionList(junction);
  return result;
}

// Only reads state, so it can be asked at any time. All the conditions must hold: a roundabout, no
// update block, something in the drawing to stand for it, the link enabled, and no change marked
// since the last send.
bool JunctionDataLinkShouldSend(const Junction *junction) {
  const JunctionRoundabout *r = Roundabout(junction);
  if (!r) return false;
  const HostInterfaceData &host = junction->HostData;
  if (host.UpdateBlocked1 || host.UpdateBlocked2) return false;
  if (!host.WrappingEntity && !host.HostEntityID.Valid) return false;
  if (!(r->ArcadyFlags & kArcadyLinkEnabled)) return false;
  // In this mode an enabled link is not enough: either a resync was asked for on this roundabout
  // or bit 0x80 is set in the drawing's link flags. The resync request is used up by the send
  // itself.
  if (gCapacityLinkState & kLinkStateOnlyWhenAsked) {
    const bool optionSet = host.Settings && (host.Settings->ArcadyLinkFlags & 0x80);
    if (!(r->ArcadyFlags & kArcadyResyncAsked) && !optionSet) return false;
  }
  if (IsJunctionBeingDragged(junction) && !(gCapacityLinkState & kLinkStateSendWhileDragging)) return false;
  return !(r->ArcadyFlags & kArcadyChangedSinceSent);
}

void SendJunctionToDataLink(Junction *junction, bool resend) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r) return;
  r->ArcadyFlags |= kArcadySent;
  // The construct goes out first unless bit 0 of the link state is already set; the geometry
  // follows in either case. Keep this order, so that the geometry is not sent ahead of the
  // construct it belongs to.
  if (!(r->ArcadyLinkState & 0x1)) SendJunctionConstruct(junction, 0, 0);
  SendJunctionGeometry(junction, 0, 0, resend ? 1 : 0);
  r->ArcadyFlags &= ~kArcadyResyncAsked;
}

// Some skip flags count only together with another one. JCALC_SkipArcady alone is removed, so the
// capacity values are still calculated; given with JCALC_SkipRadiusAndDisplay it is kept.
// JCALC_DropFastestLines follows the same rule, and JCALC_SkipSurfaceLines needs
// JCALC_AllowSkipSurfaceLines.
int32_t NormaliseJunctionCalculationFlags(int32_t flags) {
  if (!(flags & JCALC_AllowSkipSurfaceLines)) flags &= ~JCALC_SkipSurfaceLines;
  if (!(flags & JCALC_SkipRadiusAndDisplay)) flags &= ~JCALC_SkipArcady;
  if (!(flags & JCALC_SkipRadiusAndDisplay)) flags &= ~JCALC_DropFastestLines;
  return flags;
}

// ---- The geometry pipeline ---------------------------------------------------------------------------------

namespace {

// Steps 15 to 17 of a full pass: the per-arm stages after the fastest paths.
void RunArmStages(Junction *junction, uint32_t n, int32_t flags) {
  // The cast is unchecked because RecalculateRoundabout has already tested the type. The work is
  // split in two loops: the first builds what belongs to one arm, the second joins slip lanes that
  // span two arms.
  auto *r = static_cast<JunctionRoundabout *>(junction);
  const JunctionStandard *standard = junction->Standard;
  for (uint32_t i = 0; i < n; ++i) {
    JunctionArm *arm = junction->ArmTable[i].Arm;
    // An arm whose mouth is unusable stays in the table of a failed pass, left out of what follows.
    if (!arm || (arm->Flags & kArmLeftOut)) continue;
    if (HasEntry(arm) && (junction->HUDData.Flags2 & 0x30) && !(flags & JCALC_SkipRadiusAndDisplay)) {
      ArmStage(junction, arm, u"R1Max");
      CalcArmEntryPathRadius(junction, arm);
    }
    EqualiseArmShortInnerLines(junction, arm, &arm->CalculatedEntry.ShortInnerLine, &arm->CalculatedExit.ShortInnerLine);
    // An island lies between an entry and an exit, so an arm lacking either gets none. The
    // calculation bit is set only when the builder succeeds, here as for the crossings and stripes
    // below.
    if (HasEntry(arm) && HasExit(arm) && (arm->Flags & ARM_SplitterIsland)) {
      ArmStage(junction, arm, u"Splitter Island");
      if (CalculateSplitterIsland(junction, arm)) arm->CalculationFlags |= kArmCalcSplitterIsland;
    }
    if (arm->Flags & ARM_PedestrianCrossing) {
      ArmStage(junction, arm, u"Pedestrian Crossing");
      if (CalculateArmCrossings(junction, arm)) arm->CalculationFlags |= kArmCalcCrossing;
    } else {
      // The lines of an earlier pass would otherwise stay on an arm whose crossing has been
      // switched off, since nothing else in this branch rebuilds or empties them.
      for (JunctionArmCrossing *crossing : {&arm->EntryCrossing, &arm->ExitCrossing})
        if (crossing->Type != 0) {
          crossing->InnerLine.Drop();
          crossing->OuterLine.Drop();
        }
      // Without crossings there is no refuge between them: none of an earlier one stays drawn or checked.
      ClearIslandCrossing(&arm->SplitterIsland.Crossing);
    }
    if (!(flags & JCALC_SkipStripes)) {
      // The roundabout part of the standard is read only when the standard is of that type.
      // Otherwise the stripe builder is given a null design and has to work from the arm's own
      // data.
      const bool roundaboutStandard = standard && standard->Type == JUNCTION_Roundabout;
      if (arm->Flags & ARM_RumbleStrips) {
        ArmStage(junction, arm, u"Rumble Strips");
        if (CalculateArmStripes(junction, arm, &arm->EntryRumbleStrip,
                                roundaboutStandard ? &standard->Roundabout.RumbleStrip[0] : nullptr))
          arm->CalculationFlags |= kArmCalcRumbleStrips;
      }
      if (arm->Flags & ARM_SpeedStriping) {
        ArmStage(junction, arm, u"Speed Stripes");
        if (CalculateArmStripes(junction, arm, &arm->EntrySpeedStriping,
                                roundaboutStandard ? &standard->Roundabout.SpeedStriping[0] : nullptr))
          arm->CalculationFlags |= kArmCalcSpeedStripes;
      }
    }
    arm->CalculatedExit.YieldLine.Drop();
    // Bit 0x10 chooses between two ways of refreshing the display: clear, each arm is updated here
    // in turn; set, one call with a null arm follows after both loops. The two conditions exclude
    // each other, so no arm is refreshed twice.
    if (!(junction->HUDData.Flags & 0x10) && !(flags & JCALC_SkipRadiusAndDisplay))
      UpdateJunctionHeadUpDisplay(junction, arm);
    // A slip lane is owned by the arm it leaves, but its far end lies on the exit side of the
    // following arm. So this arm builds its entry side for its own slip lanes and its exit side
    // for those of the preceding entry arm.
    JunctionArm *prev = arm->GetPrecedingEntryArm(r);
    const bool own = arm->HasSlipLanes(), exitSide = prev && prev->HasSlipLanes();
    if (own) BuildSlipLaneInnerDefinitionLine(junction, arm, true);
    if (exitSide) BuildSlipLaneInnerDefinitionLine(junction, arm, false);
    if (own) BuildSlipLaneOuterDefinitionLine(junction, arm, true);
    if (exitSide) BuildSlipLaneOuterDefinitionLine(junction, arm, false);
    if (own) {
      BuildSlipLaneIslandCurbLine(junction, arm, true);
      BuildSlipLaneLaneLines(junction, arm, true);
    }
    if (exitSide) {
      BuildSlipLaneIslandCurbLine(junction, arm, false);
      BuildSlipLaneLaneLines(junction, arm, false);
    }
    BuildArmOuterCurb(junction, arm, true);
    BuildArmOuterCurb(junction, arm, false);
  }
  for (uint32_t i = 0; i < n; ++i) {
    JunctionArm *arm = junction->ArmTable[i].Arm;
    // Needs both halves of the slip lane, the entry side on the preceding arm and the exit side on
    // this one. The preceding arm may sit later in the table, which is why this cannot be done
    // inside the first loop.
    JunctionArm *prev = arm ? arm->GetPrecedingEntryArm(r) : nullptr;
    if (!arm || !prev || !prev->HasSlipLanes()) continue;
    if (HasSlipLaneInnerDefinitionLines(junction, prev, true) && HasSlipLaneOuterDefinitionLines(junction, prev, true)) {
      JoinSlipLaneOuterDefinitionLines(junction, prev, arm);
      TrimSlipLaneOuterCurbs(junction, prev, arm);
      if (CheckSlipLaneInnerLinesMeet(junction, prev, arm)) continue;
    }
    // Reached when a definition line is missing or the inner lines do not meet. Everything of the
    // slip lane is dropped on both arms, including the outer kerbs trimmed for it, so that no half
    // of one is left to be drawn.
    for (JunctionArmCalculatedSide *side : {&prev->CalculatedEntry, &arm->CalculatedExit}) {
      for (sPLine *line : {&side->OuterCurbLine, &side->SlipLaneInnerDefinitionLine, &side->SlipLaneOuterDefinitionLine,
                           &side->SlipLaneIslandCurbLine})
        line->Drop();
      for (JunctionArmLane &lane : side->SlipLaneLane) {
        lane.CalculatedAlignment.Drop();
        lane.LaneMarkingLine.Drop();
      }
    }
  }
  if ((junction->HUDData.Flags & 0x10) && !(flags & JCALC_SkipRadiusAndDisplay))
    UpdateJunctionHeadUpDisplay(junction, nullptr);
}

// A warning on each arm of the ordered table whose entry or exit mouth fails the arm-geometry check
// (its nearside kerb's nearest point lies farther from the island intersect than the check allows) or
// whose entry got no give-way line (its kerb never turns past the island intersect), naming the side;
// the number of arms warned.
uint32_t PostUnusableArmWarnings(Junction *junction, uint32_t n) {
  const JunctionRoundabout *r = Roundabout(junction);
  // Ten per cent of slack on the circle radius plus kerb offset: with 20 m and no offset the reach
  // is 22 m. Distances are compared squared. CheckJunctionArmIntersects uses the same limit, and
  // the two must be changed together.
  const double reach = 1.1 * (r->InscribedCircleRadius() + junction->CurbOffset);
  uint32_t warned = 0;
  for (uint32_t i = 0; i < n && i < uint32_t(kJunctionArmSlots); ++i) {
    JunctionArm *a = junction->ArmTable[i].Arm;
    if (!a) continue;
    int32_t text = 0;
    // The entry is tested first and the exit only if the entry passes, so an arm with both mouths
    // unusable gets one warning, naming the entry. A missing side is not tested.
    if (HasEntry(a) && (Distance2DSQRD(&a->EntryIntersect.IslandIntersect, &a->EntryIntersect.PointB) > reach * reach ||
                        !a->CalculatedEntry.YieldLine.GetFirstVertex()))
      text = kTextArmEntryMouthUnusable;
    else if (HasExit(a) && Distance2DSQRD(&a->ExitIntersect.IslandIntersect, &a->ExitIntersect.PointB) > reach * reach)
      text = kTextArmExitMouthUnusable;
    if (!text) continue;
    // The arm is left out as every failing arm is, so that the arm-geometry check answers as the pass.
    a->Flags |= kArmLeftOut;
    a->FailureTextID = text;
    char16_t name[kArmWarningTextChars], side[kArmWarningTextChars], lane[kArmWarningTextChars];
    // The buffer sizes are passed in bytes, not characters, hence sizeof on the char16_t arrays.
    // The 1 or 0 ahead of them selects the exit or the entry side for the text.
    FormatArmWarningTexts(junction, text == kTextArmExitMouthUnusable ? 1 : 0, 0, a, name, int32_t(sizeof(name)),
                          side, int32_t(sizeof(side)), lane, int32_t(sizeof(lane)));
    AddWarningSymbol(&junction->HostData.WarningSymbols, 0, int16_t(text), int16_t(a->ArmIndex), 0, name, side,
                     lane, nullptr, nullptr, nullptr, nullptr, &a->IntersectPoint, nullptr, &junction->HostData,
                     nullptr);
    ++warned;
  }
  return warned;
}

// Names a refused arm on the warning list with its reason (its text, else "Invalid Arm"), where it can
// be seen: its intersect point when it was intersected, else its blend point.
void PostRefusedArmWarning(Junction *junction, JunctionArm *a) {
  // Reads kArmCalcIntersected, so it has to be called before the arm's CalculationFlags are
  // cleared; afterwards the warning would fall back to the blend point.
  const sPoint at = (a->CalculationFlags & kArmCalcIntersected) ? a->IntersectPoint : a->BlendPoint;
  char16_t name[kArmWarningTextChars], side[kArmWarningTextChars], lane[kArmWarningTextChars];
  FormatArmWarningTexts(junction, 0, 0, a, name, int32_t(sizeof(name)), side, int32_t(sizeof(side)), lane,
                        int32_t(sizeof(lane)));
  // Text number and arm index are narrowed to 16 bits on the way into the list, so both must fit
  // an int16_t.
  AddWarningSymbol(&junction->HostData.WarningSymbols, 0,
                   int16_t(a->FailureTextID ? a->FailureTextID : kWarningInvalidArm), int16_t(a->ArmIndex), 0, name,
                   side, lane, nullptr, nullptr, nullptr, nullptr, &at, nullptr, &junction->HostData, nullptr);
}

// Step 18: the position test midway between the first arm's entry H1 point and its second reference point.
void RunPositionTest(Junction *junction) {
  JunctionArm *arm = junction->ArmTable[0].Arm;
  if (!(junction->TraceFlags & kTracePositionTest) || !arm) return;
  const JunctionArmIntersect &e = arm->EntryIntersect;
  const sPoint point{(e.PointH1.x + e.ReferencePoint[1].x) / 2.0, (e.PointH1.y + e.ReferencePoint[1].y) / 2.0,
                     (e.PointH1.z + e.ReferencePoint[1].z) / 2.0};
  // Null when trace lines are off or used up. The position, lane and direction found go into
  // locals and are given up on return; the trace line is what can outlast this call.
  sPLine *outline = GetNextTraceLine(junction);
  int32_t armNumber = 0, lane = 0;
  double mouth = 0.0, direction = 0.0;
  sPoint lanePoint{};
  FindPositionInJunction(junction, &point, 100.0 * MelbrinCadEntity::_1mm(junction), false, &armNumber, &lane, &mouth,
                         &lanePoint, &direction, outline);
}

}  // namespace

// Answers 1 when the pass succeeded, was not needed, found no arms or met a busy junction; -1 for
// another type; otherwise the code of the step that failed. kCalcGeometryCurrent is set only after
// a full, unrefused pass, so a failed one is tried again on the next call.
int32_t RecalculateRoundabout(Junction *junction, int32_t flags) {
  if (!Roundabout(junction)) return -1;
  // Comes before the busy and up-to-date checks, so lane widths and the two radii are refreshed
  // even when the geometry itself is not recalculated.
  PrepareRoundaboutCalculation(junction);
  if (junction->Flags & kJunctionBusy) return 1;
  flags = NormaliseJunctionCalculationFlags(flags);
  junction->Flags |= kJunctionCalculating;
  // Stays 0 when the geometry is already current. The per-arm loop in the surface step then does
  // nothing, while BuildSurfaceConstructionLines is still called.
  uint32_t n = 0;
  if (!(junction->CalculationState & kCalcGeometryCurrent)) {
    // Cleared before the first step that can fail, so that an early return does not leave bits
    // claiming results of the previous pass.
    junction->CalculationState &= ~(kCalcArmsBuilt | kCalcFastestLines | kCalcSurfaceCurrent);
    DropWarningSymbolList(&junction->HostData.WarningSymbols);
    DropWarningSymbolList(&junction->WarningSymbols);
    ClearJunctionTraceLines(junction);
    ClearJunctionConstructionLines(junction);
    junction->Flags |= kJunctionCalculating | kJunctionHUDRefresh | kJunctionVisibilityPending;
    DropVehicleConflictList(&junction->VehicleConflictPathList);
    DropVehicleConflictList(&junction->VehicleConflictTangentList);
    // Walks the arm table as the previous pass left it, so it must run before BuildOrderedArmTable
    // empties and refills that table.
    ResetHeadUpDisplayLeaders(junction);
    n = BuildOrderedArmTable(junction);
    if (n == 0) {
      std::fill(std::begin(junction->ArmTable), std::end(junction->ArmTable), JunctionArmSlot{});
    } else {
      // One arm that cannot be prepared ends the whole pass, with the table already filled but
      // nothing intersected. Its code is the result.
      for (uint32_t i = 0; i < n; ++i)
        if (!PrepareArmForCalculation(junction, junction->ArmTable[i].Arm)) return junction->ArmTable[i].Arm->ErrorCode;
      Stage(junction, u"Intersect");
      IntersectJunctionArms(junction, n);
      Stage(junction, u"Sort Order");
      // From here on a slot number means a place in the sorted order. The fastest lines store
      // their entry arm as such a slot number, so the table must not be reordered once they are
      // calculated.
      SortJunctionArms(junction, n);
      const int32_t sides = CalculateArmEntriesAndExits(junction, n);
      if (sides != 1) {
        // The pass ends here: the arms refused so far are named, as the pruning names them.
        for (uint32_t i = 0; i < n; ++i)
          if (JunctionArm *a = junction->ArmTable[i].Arm; a && (a->Flags & kArmLeftOut)) PostRefusedArmWarning(junction, a);
        return sides;
      }
      // The count is passed by address and shrinks with each arm removed; the steps below work on
      // the arms that remain.
      PruneOrderedArmTable(junction, &n);
      Stage(junction, n == 1 ? u"Single Arm Geometry" : u"Crossover");
      CalculateArmCrossovers(junction, n);
      Stage(junction, u"Yield lines");
      // Must come before the mouth check: an entry whose yield line has no vertex is taken there
      // as unusable. That check is also the left operand of the "or" below, so its warnings are
      // posted even when other arms were refused earlier.
      CalculateYieldLines(junction, n);
      // Geometry the drawing, markings and signs would refuse is not reported as built. An arm refused
      // by the intersection or the pruning fails the pass as unusable mouths do; the arms that take part
      // are still built, with the vehicle paths between them, so that the user sees what the rest of the
      // layout gives.
      const bool refused = PostUnusableArmWarnings(junction, n) > 0 || CountRefusedArms(junction) > 0;
      // Set for a refused pass too, since the remaining arms do get their geometry. What tells the
      // two apart is kCalcGeometryCurrent, set near the end.
      junction->CalculationState |= kCalcArmsBuilt;
      if (junction->TraceFlags & kTraceTestVehiclePath) CalculateTestVehiclePath(junction);
      for (uint32_t i = 0; i < n; ++i)
        if (JunctionArm *arm = junction->ArmTable[i].Arm) ClearPathRadii(arm);
      if (flags & JCALC_DropFastestLines) {
        DropFastestLinePaths(junction->FastestLine, kJunctionFastestLines);
        junction->CalculationState &= ~kCalcFastestLines;
        for (uint32_t i = 0; i < n; ++i)
          if (JunctionArm *arm = junction->ArmTable[i].Arm) arm->HUDValues.FastestLineSpeed = 0.0;
      } else {
        Stage(junction, u"Fastest Path");
        // The count is clamped to the size of the FastestLine array before anything indexes it.
        // Sorting comes before the speeds are assigned, because the assignment takes the first
        // line it finds for an arm and relies on that being the fastest.
        const uint32_t m = std::min<uint32_t>(CalculateFastestPaths(junction, n), kJunctionFastestLines);
        SortFastestLines(junction, m);
        junction->CalculationState |= kCalcFastestLines;
        AssignFastestLineSpeeds(junction, n, m, &CalcMovementPathRadii);
      }
      // Left out while the junction is dragged, unless the capacity link is enabled, in which case
      // the values are kept up during the drag as well.
      if (!(flags & JCALC_SkipArcady) &&
          (!IsJunctionBeingDragged(junction) ||
           (static_cast<JunctionRoundabout *>(junction)->ArcadyFlags & kArcadyLinkEnabled))) {
        Stage(junction, u"Arcady");
        CalculateCapacityModelValues(junction, n);
      }
      RunArmStages(junction, n, flags);
      // Leaves before the geometry is marked current and before the surface lines, so neither is
      // produced from a layout with refused arms.
      if (refused) return kArmGeometryUnusable;
      RunPositionTest(junction);
      junction->CalculationState |= kCalcGeometryCurrent;
      PostSuspectCapacityWarnings(junction, n);
    }
  }
  if (!(junction->CalculationState & kCalcSurfaceCurrent) && !(flags & JCALC_SkipSurfaceLines) &&
      !IsJunctionBeingDragged(junction)) {
    Stage(junction, u"Surface Lines");
    BuildSurfaceConstructionLines(junction, flags);
    for (uint32_t i = 0; i < n && i < uint32_t(kJunctionArmSlots); ++i)
      if (JunctionArm *arm = junction->ArmTable[i].Arm; arm && ArmSurfaceConstructionNeedsUpdate(junction, arm, int32_t(i)))
        BuildArmEntryLaneLines(junction, arm, &junction->SurfaceConstruction.Arms[i].ArmConstructionOuterETWLine);
  }
  return 1;
}

// ---- Steps of the pipeline ------------------------------------------------------------------------------

bool PrepareRoundaboutCalculation(Junction *junction) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r) return false;
  if (r->CirculatoryLanes < 2) r->CirculatoryLanes = 1;
  // The lane count may exceed the width array; only widths that have a place in it are filled.
  const int32_t lanes = std::min(r->CirculatoryLanes, kJunctionCirculatoryLanes);
  const JunctionStandard *standard = junction->Standard;
  // A positive width is kept. Otherwise the standard's default is taken, and failing that the
  // width of the lane before it: 4 m, 0, 0 without a standard becomes 4 m three times. Lane 0 has
  // none before it and then stays as stored.
  for (int32_t k = 0; k < lanes; ++k) {
    double &width = r->CirculatoryLaneWidths[k];
    if (width > 0.0) continue;
    double value = 0.0;
    if (standard && standard->Type == JUNCTION_Roundabout &&
        StandardDefault(junction, &standard->Roundabout.Island.CirculatoryLaneWidth[k], &value))
      width = value;
    if (width <= 0.0 && k > 0) width = r->CirculatoryLaneWidths[k - 1];
  }
  // Half the diameter is the circle radius plus kerb offset. With 20 m in all, InnerRadius becomes
  // 30 m and OuterRadius 520 m, as 5e8 units are 500 m at factor 1.
  const double diameter = 2.0 * (r->InscribedCircleRadius() + r->CurbOffset);
  r->InnerRadius = diameter * 0.5 * 1.5;
  r->OuterRadius = diameter * 0.5 + 5e8 * JunctionUnitFactor(junction);
  JunctionCrownLines &grips = r->CrownLines;
  // Keeps the primary fraction the larger of the two. Only the fractions change places; whatever
  // else the two lines hold stays where it is.
  if (grips.Secondary.Fraction > grips.Primary.Fraction) std::swap(grips.Primary.Fraction, grips.Secondary.Fraction);
  return true;
}

namespace {

// Thrown by PrepareArm to carry a specific code out; PrepareArmForCalculation catches it, so it
// does not leave this module.
struct ArmPreparationFailure {
  int32_t code;
};

void PrepareArm(Junction *junction, JunctionArm *arm) {
  // An arm refused last time gets a fresh start: its old calculation bits go and the refusal is
  // lifted, for this pass to judge it anew. The test must precede the line that clears the bit.
  if (arm->Flags & kArmLeftOut) arm->CalculationFlags = 0;
  arm->Flags &= ~kArmLeftOut;
  if (!arm->Alignment.IsALine()) throw ArmPreparationFailure{kArmAlignmentUnusable};
  // The standard's lengths are micrometres times the drawing-unit factor, as every other default of the
  // junction takes them: scaling by the editing unit instead would give a lane width in that unit.
  const JunctionStandard *standard = junction->Standard;
  const bool hasStandard = standard && standard->Type == JUNCTION_Roundabout;
  // Fills a field only when it is 0 or less and the standard defines a value, so widths set on the
  // arm win over the standard. Without either, the field keeps what it had.
  auto defaulted = [&](double &field, const DesignStandardsValue &value) {
    double v = 0.0;
    if (field <= 0.0 && hasStandard && StandardDefault(junction, &value, &v)) field = v;
  };
  const double oneMillimetre = MelbrinCadEntity::_1mm(junction);
  // Gives the island corners a small positive radius, so later steps do not meet a radius of zero
  // or less.
  if (arm->EntryIslandRadius <= 0.0) arm->EntryIslandRadius = oneMillimetre;
  if (arm->ExitIslandRadius <= 0.0) arm->ExitIslandRadius = oneMillimetre;
  if (hasStandard) {
    const RoundaboutArmDesign &design = standard->Roundabout.Arm;
    defaulted(arm->EntryLaneWidth, design.EntryLaneWidth);
    defaulted(arm->RoadApproachLaneWidth, design.RoadApproachLaneWidth);
    defaulted(arm->ExitLaneWidth, design.ExitLaneWidth);
    defaulted(arm->RoadExitLaneWidth, design.RoadExitLaneWidth);
  }
  if (arm->RoadApproachLanes < 1) arm->RoadApproachLanes = 1;
  if (arm->RoadExitLanes < 1) arm->RoadExitLanes = 1;
  if (arm->RoadCentreGapWidth < 0.0) arm->RoadCentreGapWidth = 0.0;
}

}  // namespace

// Turns any exception into an ErrorCode and false, so callers need no handler. The code is written
// on failure only: after a success it may still hold an older value and should not be read.
bool PrepareArmForCalculation(Junction *junction, JunctionArm *arm) {
  if (!junction || !arm) return false;
  try {
    PrepareArm(junction, arm);
    return true;
  } catch (const ArmPreparationFailure &failure) {
    arm->ErrorCode = failure.code;
  } catch (...) {
    arm->ErrorCode = kArmPreparationFailed;
  }
  return false;
}

uint32_t BuildOrderedArmTable(Junction *junction) {
  if (!junction) return 0;
  // Taken once before the loop, so new arms are numbered upwards from it and gaps are not reused:
  // indices 1, 3 and 0 become 1, 3 and 4.
  int32_t highest = GetHighestArmIndex(junction, false, nullptr);
  std::fill(std::begin(junction->ArmTable), std::end(junction->ArmTable), JunctionArmSlot{});
  uint32_t n = 0;
  // Slots follow the order of the arm list, with angles still zero; SortJunctionArms puts them in
  // order later. Deleted arms take no slot and lose their number, so one brought back would be
  // numbered afresh.
  for (auto *arm = static_cast<JunctionArm *>(junction->JunctionArms.Head); arm; arm = NextRecord(arm)) {
    if (arm->Flags & ARM_Deleted) {
      arm->ArmIndex = 0;
      continue;
    }
    if (n >= uint32_t(kJunctionArmSlots)) break;
    if (arm->ArmIndex == 0) arm->ArmIndex = ++highest;
    junction->ArmTable[n].Index = arm->ArmIndex;
    junction->ArmTable[n].Arm = arm;
    junction->ArmTable[n].RotationAngle = 0.0;
    ++n;
  }
  return n;
}

void PruneOrderedArmTable(Junction *junction, uint32_t *count) {
  if (!junction || !count) return;
  uint32_t &n = *count;
  n = std::min<uint32_t>(n, kJunctionArmSlots);
  uint32_t i = 0;
  // The index moves on only when the arm is kept. After a removal the next arm has slid into the
  // same slot and is examined there, against the shortened table.
  while (i < n) {
    JunctionArm *a = junction->ArmTable[i].Arm;
    if (!a) {
      ++i;
      continue;
    }
    // The next arm that takes part: an arm already left out has no rotation angle of this pass (it keeps
    // whatever an earlier pass or its creation left), and crowding against it would refuse a sound arm as
    // the drawing is turned.
    JunctionArm *b = nullptr;
    // Looks ahead with wrap-around, so the last arm is compared with the first. Of two crowded
    // arms the earlier one goes; the later one is then compared with its own successor and can
    // stay.
    for (uint32_t k = 1; k < n && !b; ++k)
      if (JunctionArm *next = junction->ArmTable[(i + k) % n].Arm; next && !(next->Flags & kArmLeftOut)) b = next;
    // Neighbours either side of the 0 / 2 pi seam are as close as their reduced difference says. An arm
    // already left out keeps the reason it was left out for.
    if (!(a->Flags & kArmLeftOut) && b && b != a && std::fabs(modAngle(a->RotationAngle - b->RotationAngle)) < kArmCrowdingAngle) {
      a->Flags |= kArmLeftOut;
      a->FailureTextID = kTextArmTooNearNext;
    }
    if (a->Flags & kArmLeftOut) {
      // Left out without a word, a refused arm's missing kerbs and paths would look like a built roundabout.
      PostRefusedArmWarning(junction, a);
      // Cleared after the warning is posted, since the warning uses these bits to choose its
      // position.
      a->CalculationFlags = 0;
      // Closes the gap and keeps the order: with four arms and slot 1 refused, slots 2 and 3 move
      // to 1 and 2, slot 3 is emptied and the count becomes 3. The emptied slot matters because
      // other loops stop at the first slot without an arm.
      std::copy(junction->ArmTable + i + 1, junction->ArmTable + n, junction->ArmTable + i);
      junction->ArmTable[n - 1] = JunctionArmSlot{};
      --n;
      continue;
    }
    // The arm stays in the pass but has something to report. Clearing the bit afterwards keeps the
    // next pass from repeating the warning.
    if (a->Flags & kArmWarningPending) {
      char16_t name[kArmWarningTextChars], side[kArmWarningTextChars], lane[kArmWarningTextChars];
      FormatArmWarningTexts(junction, 0, 0, a, name, int32_t(sizeof(name)), side, int32_t(sizeof(side)), lane,
                            int32_t(sizeof(lane)));
      AddWarningSymbol(&junction->HostData.WarningSymbols, 0, int16_t(a->FailureTextID), int16_t(a->ArmIndex), 0,
                       name, side, lane, nullptr, nullptr, nullptr, nullptr, &a->IntersectPoint, nullptr,
                       &junction->HostData, nullptr);
      a->Flags &= ~kArmWarningPending;
    }
    ++i;
  }
}

void ResetHeadUpDisplayLeaders(Junction *junction) {
  if (!junction) return;
  junction->HUDData.Display.Anchors[0].Active = 0;
  junction->HUDData.Display.Anchors[1].Active = 0;
  for (int32_t i = 0; i < kJunctionArmSlots && junction->ArmTable[i].Arm; ++i) {
    junction->ArmTable[i].Arm->HUD.Anchors[0].Active = 0;
    junction->ArmTable[i].Arm->HUD.Anchors[1].Active = 0;
  }
}

void ClearJunctionConstructionLines(Junction *junction) {
  if (!junction) return;
  for (sPLine &line : junction->CalculationLines) line.Drop();
  junction->CalculationLineCount = 0;
}

// A null line is allowed and yields an empty slot for the caller to fill. The pointer leads into
// the junction's own array, so its content lasts until the next ClearJunctionConstructionLines;
// null means the array is full.
sPLine *AddJunctionConstructionLine(Junction *junction, const sPLine *line) {
  if (!junction || junction->CalculationLineCount >= uint32_t(kJunctionCalculationLines)) return nullptr;
  sPLine *slot = &junction->CalculationLines[junction->CalculationLineCount++];
  if (line) CopysPline(slot, line, __FILE__, __LINE__, false, nullptr, nullptr);
  return slot;
}

void ClearJunctionTraceLines(Junction *junction) {
  if (!junction) return;
  DropFastestLinePaths(junction->TraceLine, kJunctionTraceLines);
  junction->TraceLineCount = 0;
}

// Empties the paths only. Speeds, radii and arm numbers stay in the records, so a line counts as
// present by its path having a first vertex, not by those fields.
void DropFastestLinePaths(JunctionFastestLine *first, uint32_t count) {
  if (!first) return;
  for (uint32_t i = 0; i < count; ++i) first[i].Path.Drop();
}

void DropVehicleConflictList(LinkedList *list) {
  // The loop reads the head again each time and so relies on DropDwgEntity unlinking the record it
  // frees. Advancing through a saved next pointer is not needed.
  if (!list) return;
  while (auto *record = static_cast<DwgEntityPLine *>(list->Head)) DropDwgEntity(&record->Entity);
  *list = LinkedList{};
}

// More than a test: when the yield line has turned too far it also rebuilds the outer line through
// BuildArmEntryYieldLine, and true means that this succeeded. The caller then builds the entry
// lane lines on the result.
bool ArmSurfaceConstructionNeedsUpdate(Junction *junction, JunctionArm *arm, int32_t slot) {
  if (!junction || !arm || slot < 0 || slot >= kJunctionArmSurfaceConstructions) return false;
  if (!junction->SurfaceConstruction.Arms[slot].ArmConstructionOuterETWLine.GetFirstVertex()) return false;
  const sPLine &yield = arm->CalculatedEntry.YieldLine;
  if (!yield.IsALine()) return false;
  const sPoint &island = arm->EntryIntersect.IslandIntersect;
  const double ux = junction->Location.x - island.x, uy = junction->Location.y - island.y;
  const sPoint &a = yield.GetFirstVertex()->Point, &b = yield.GetLastVertex()->Point;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double lu = std::hypot(ux, uy), ld = std::hypot(dx, dy);
  // A vector of no length has no direction, and the division below would not give a usable number.
  if (lu == 0.0 || ld == 0.0) return false;
  // Rounding can carry the cosine of parallel vectors just past 1 or -1, where acos gives no
  // number; the clamp prevents that.
  const double dot = std::clamp((ux * dx + uy * dy) / (lu * ld), -1.0, 1.0);
  // Signs are dropped because acos gives only 0 to pi. With a stored angle of -1.5 and a measured
  // 1.2 the difference is 0.3 radians, above the 0.2 allowed, so the line is rebuilt.
  if (std::fabs(std::fabs(arm->CalculatedEntry.YieldLineAngle) - std::acos(dot)) <= 0.2) return false;
  return BuildArmEntryYieldLine(junction, arm, &junction->SurfaceConstruction.Arms[slot].ArmConstructionOuterETWLine);
}

// Fastest first, the larger radius first among equal speeds. Two equal lines answer false both
// ways, which the sort requires of its comparison.
bool CompareFastestLines(const JunctionFastestLine &a, const JunctionFastestLine &b) {
  if (a.MaxSpeed != b.MaxSpeed) return a.MaxSpeed > b.MaxSpeed;
  return a.MinRadius > b.MinRadius;
}

void SortFastestLines(Junction *junction, uint32_t m) {
  if (!junction || m < 2) return;
  m = std::min<uint32_t>(m, kJunctionFastestLines);
  JunctionFastestLine *lines = junction->FastestLine;
  uint32_t order[kJunctionFastestLines];
  for (uint32_t i = 0; i < m; ++i) order[i] = i;
  // Sorts slot numbers instead of records, as these own their paths. Being stable, it leaves equal
  // lines in the order they were found.
  std::stable_sort(order, order + m,
                   [lines](uint32_t a, uint32_t b) { return CompareFastestLines(lines[a], lines[b]); });
  // A polyline's vertices name the polyline they belong to, so paths are not moved byte for byte: each
  // is copied out in its sorted place, the originals freed, and the copies copied back.
  auto paths = std::make_unique<sPLine[]>(m);
  JunctionFastestLine fields[kJunctionFastestLines];
  for (uint32_t i = 0; i < m; ++i) {
    CopysPline(&paths[i], &lines[order[i]].Path, __FILE__, __LINE__, false, nullptr, nullptr);
    // The plain assignment makes this record name the vertices of the original path; Zap then
    // empties the copied path, so that the original remains the one owner until it is dropped in
    // the second loop.
    fields[i] = lines[order[i]];
    fields[i].Path.Zap();
  }
  // A separate loop because records are overwritten here. With the order 2, 0, 1, writing place 0
  // at once would destroy record 0 before it was saved for place 1.
  for (uint32_t i = 0; i < m; ++i) {
    lines[i].Path.Drop();
    lines[i] = fields[i];
    CopysPline(&lines[i].Path, &paths[i], __FILE__, __LINE__, false, nullptr, nullptr);
    paths[i].Drop();
  }
}

void AssignFastestLineSpeeds(Junction *junction, uint32_t n, uint32_t m, MovementRadiiFunction radii) {
  if (!junction) return;
  n = std::min<uint32_t>(n, kJunctionArmSlots);
  m = std::min<uint32_t>(m, kJunctionFastestLines);
  // Brings the reporting unit from micrometres to metres per second, the scale of MaxSpeed. For
  // km/h it is 0.27778, so a MaxSpeed of 10 is shown as 36.
  const double speedUnit = JunctionSpeedUnitFactor(junction) * 1e-6;
  for (uint32_t k = 0; k < n; ++k) {
    JunctionArm *arm = junction->ArmTable[k].Arm;
    if (!arm) continue;
    for (uint32_t i = 0; i < m; ++i) {
      JunctionFastestLine &line = junction->FastestLine[i];
      // Lines come in sorted order, so the first match is the arm's fastest; the break keeps
      // slower lines of the same arm from replacing it or being enabled for display.
      if (!line.Path.GetFirstVertex() || line.EntryArm != int32_t(k)) continue;
      line.EnableDisplay = 1;
      arm->HUDValues.FastestLineSpeed = line.MaxSpeed / speedUnit;
      arm->HUDValues.FastestLineRadius = line.MinRadius;
      break;
    }
  }
  if (!radii) return;
  for (uint32_t i = 0; i < m; ++i) {
    JunctionFastestLine &line = junction->FastestLine[i];
    JunctionPathRadius scratch[kJunctionPathRadii] = {};
    // Every radius is requested by marking it active. Those still active after the call are the
    // ones taken over below.
    for (JunctionPathRadius &s : scratch) {
      s.Active = 1;
      s.CalcCentre = 0;
    }
    if (!radii(junction, &line, junction->VehiclePathSettings.RadiusCalculationLength, scratch)) continue;
    if (line.EntryArm < 0 || line.EntryArm >= int32_t(n)) continue;
    JunctionArm *arm = junction->ArmTable[line.EntryArm].Arm;
    if (!arm) continue;
    JunctionPathRadius *own = arm->HUDValues.PathRadius;
    // Radii 1 to 3 are taken together from the first line that offers the second one, so they
    // belong to one path, the fastest with such a radius. Radii 4 and 5 are overwritten by each
    // later line that has them, so the last one stands.
    if (scratch[2].Active && !own[2].Active)
      for (int32_t r = 1; r <= 3; ++r) own[r] = scratch[r];
    if (scratch[5].Active) own[5] = scratch[5];
    if (scratch[4].Active) own[4] = scratch[4];
  }
}

// ---- Helpers --------------------------------------------------------------------------------------------

double GetArmCurbWidth(const Junction *junction, const JunctionArm *arm) {
  // A stored width of 0 or less counts as the usual 300 mm: arcs are stepped by it.
  const double mm = arm && arm->CurbWidth > 0.0 ? arm->CurbWidth : 300.0;
  // Millimetres to micrometres, then to database units: a stored 0 gives 300000 at factor 1.
  // Without a junction there is no factor, and the plain millimetres come back.
  return junction ? mm * 1000.0 * JunctionUnitFactor(junction) : mm;
}

bool CheckJunctionArmIntersects(const Junction *junction) {
  const JunctionRoundabout *r = Roundabout(junction);
  if (!junction) return false;
  // For another junction type the circle radius counts as 0, leaving the kerb offset alone to set
  // the limit. A table without arms passes.
  const double reach = 1.1 * ((r ? r->InscribedCircleRadius() : 0.0) + junction->CurbOffset);
  const double limit = reach * reach;
  for (int32_t i = 0; i < kJunctionArmSlots && junction->ArmTable[i].Arm; ++i) {
    const JunctionArm *arm = junction->ArmTable[i].Arm;
    // A side the arm does not have has no mouth: its points are not built and prove nothing.
    if (HasEntry(arm) && Distance2DSQRD(&arm->EntryIntersect.IslandIntersect, &arm->EntryIntersect.PointB) > limit)
      return false;
    if (HasExit(arm) && Distance2DSQRD(&arm->ExitIntersect.IslandIntersect, &arm->ExitIntersect.PointB) > limit)
      return false;
  }
  return true;
}

uint32_t CountRefusedArms(const Junction *junction) {
  uint32_t refused = 0;
  if (!junction) return 0;
  // Goes through the arm list, not the ordered table, because pruning has already taken refused
  // arms out of the table. This is why IsRoundaboutArmGeometryValid needs this count besides the
  // mouth check.
  for (auto *arm = static_cast<const JunctionArm *>(junction->JunctionArms.Head); arm; arm = NextRecord(arm))
    if (!(arm->Flags & ARM_Deleted) && (arm->Flags & kArmLeftOut)) ++refused;
  return refused;
}

bool IsRoundaboutArmGeometryValid(const Junction *junction) {
  return Roundabout(junction) && CheckJunctionArmIntersects(junction) && CountRefusedArms(junction) == 0;
}

// Solves v * v = 127 * radius * (f + e), radius in metres and v in km/h, where the friction f
// itself depends on v. For 50 m and e = 0, f goes 0.5, 0.191, 0.249, 0.231, 0.236; the last change
// is under 0.01, giving about 38.7 km/h. The result is in units per second.
double CalcSpeedFromRadius(double radius, double e) {
  double f = 0.5, best = 100.0, chosen = 0.5;
  for (int32_t round = 0; round < 7; ++round) {
    // A negative radius, or an e that outweighs the friction, gives speed 0 instead of the root of
    // a negative number.
    const double v = std::sqrt(std::max(0.0, 127.0 * radius * (f + e)));
    const double next = v < 2.0 ? 1.0 : v > 100.0 ? 0.15 : 7.0 / (v + 6.5) + 0.08;
    const double change = std::fabs(next - f);
    // The friction can swing from side to side, so the value with the smallest change is
    // remembered; if seven rounds do not settle it, that one is used and not simply the last.
    if (change < best) {
      chosen = next;
      best = change;
      if (change < 0.01) break;
    }
    f = next;
  }
  return std::sqrt(std::max(0.0, 127.0 * radius * (chosen + e))) * kKmhToUnitsPerSecond;
}

double JunctionSpeedUnitFactor(const Junction *junction) {
  const DrawingSettings *settings = junction ? junction->HostData.Settings : nullptr;
  const ScalingUnitDetails *unit = settings ? settings->ReportingSpeedUnits : nullptr;
  return unit && unit->Factor > 0.0 ? unit->Factor : kKmhToUnitsPerSecond;
}

double ConvertRadiusToDisplaySpeed(const Junction *junction, double radius) {
  if (!junction) return 0.0;
  // The radius goes from database units to micrometres to metres, and the speed into the reporting
  // unit. At factor 1 and in km/h, 50e6 gives about 38.7.
  return CalcSpeedFromRadius(radius / JunctionUnitFactor(junction) / kMetre, 0.0) / JunctionSpeedUnitFactor(junction);
}

namespace {

// A point found along a polyline by distance from where the walk began, the vertex whose segment holds
// it carried forward: targets only grow, so each segment is measured once for the whole walk. Straight
// segments are interpolated here; arcs are left to GetPointAlongOnsPLine.
struct PolylineReach {
  sPLine *line;
  sPLineVertex *vertex;  // start of the segment searched
  double at;             // distance of that vertex from the walk's origin
  double length;         // of its segment

  PolylineReach(sPLine *l, sPLineVertex *v) : line(l), vertex(v), at(0.0), length(sPLineVertexLength(l, v)) {}

  bool PointAt(double target, sPoint *out) {
    // Steps forward only, so a target smaller than an earlier one may get a wrong point. A target
    // exactly at a segment's end stays on that segment. False means the line ends first; the walk
    // does not go round again.
    while (target > at + length) {
      if (!vertex->Next) return false;
      at += length;
      vertex = vertex->Next;
      length = sPLineVertexLength(line, vertex);
    }
    if (target <= at || length <= 0.0) {  // on the vertex itself (also the last vertex of an open line)
      *out = vertex->Point;
      return true;
    }
    if (vertex->Bulge != 0.0)
      return GetPointAlongOnsPLine(line, vertex, 0.0, 0, 0, target - at, nullptr, nullptr, out, nullptr) == 1;
    // A last vertex with a length of its own has a closing segment, which runs back to the first
    // vertex.
    const sPoint &a = vertex->Point, &b = vertex->Next ? vertex->Next->Point : line->GetFirstVertex()->Point;
    // The fraction of the segment: starting at 10 with length 4, a target of 13 gives 0.75.
    const double t = (target - at) / length;
    *out = sPoint{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    return true;
  }
};

// The squared radius and centre of the circle through a, b and c, solved relative to a so that points
// far from the origin keep their precision; three points on one line fall back to Circle3PRadiusSQRD.
double CircleThroughSQRD(const sPoint &a, const sPoint &b, const sPoint &c, sPoint *centre) {
  // Example: (0,0), (1,1) and (2,0) give d = -4, bb = 2 and cc = 4, hence the centre (1,0) and the
  // squared radius 1.
  const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
  const double d = 2.0 * (bx * cy - by * cx);
  if (d == 0.0) return Circle3PRadiusSQRD(&a, &b, &c, centre);
  const double bb = bx * bx + by * by, cc = cx * cx + cy * cy;
  const double ux = (cy * bb - by * cc) / d, uy = (bx * cc - cx * bb) / d;
  *centre = sPoint{a.x + ux, a.y + uy, 0.0};
  return ux * ux + uy * uy;
}

}  // namespace

// Slides a span of length chord, measured along the line, from vertex to vertex and fits a circle
// through its start, middle and end. The smallest circle wins, and point is the middle of its
// span. On -1 the outputs are untouched; each of them may be null.
int32_t FindMinimumRadiusOnPolyline(sPLine *line, double *radius, sPoint *point, sPoint *centre, double chord,
                                    sPLineVertex *startVertex, sPLineVertex *endVertex, double centreLimit,
                                    const sPoint *centreReference) {
  if (!line || !(chord > 0.0)) return -1;
  sPLineVertex *vertex = startVertex ? startVertex : line->GetFirstVertex();
  if (!vertex) return -1;
  // The length left to the end vertex is kept as the walk goes, instead of measuring it at each vertex;
  // the half-chord and chord points are carried forward the same way.
  double toEnd = endVertex ? PolylineLengthToVertex(vertex, endVertex) : 0.0;
  PolylineReach middle(line, vertex), far(line, vertex);
  double walked = 0.0;
  bool found = false;
  double best = 0.0;
  sPoint bestPoint{}, bestCentre{};
  while (vertex) {
    sPoint p1{}, pm{};
    // Ends the search once the span would run past the end of the line, so a line shorter than
    // chord gives -1.
    if (!far.PointAt(walked + chord, &p1) || !middle.PointAt(walked + chord / 2.0, &pm)) break;
    sPoint c{};
    const double r2 = CircleThroughSQRD(vertex->Point, pm, p1, &c);
    bool rejected = !std::isfinite(r2);
    // The sign of centreLimit chooses the side: positive keeps centres inside that circle about
    // the reference, negative keeps those outside. With 0 or no reference, centres are not
    // restricted.
    if (!rejected && centreReference && centreLimit > 0.0) rejected = PointInCircle(&c, centreLimit, centreReference) <= 0.0;
    if (!rejected && centreReference && centreLimit < 0.0) rejected = PointInCircle(&c, -centreLimit, centreReference) > 0.0;
    // Squared radii are enough to compare, so one root is taken at the end. On a tie the earlier
    // span is kept.
    if (!rejected && (!found || r2 < best)) {
      found = true;
      best = r2;
      bestPoint = pm;
      bestCentre = c;
    }
    sPLineVertex *next = vertex->Next;
    if (!next || vertex == endVertex || next == endVertex) break;
    const double step = sPLineVertexLength(line, vertex);
    walked += step;
    // Once less than a full span is left before the end vertex, a further circle would take in
    // points beyond it.
    if (endVertex) {
      toEnd -= step;
      if (toEnd < chord) break;
    }
    vertex = next;
  }
  if (!found) return -1;
  if (radius) *radius = std::sqrt(best);
  if (point) *point = bestPoint;
  if (centre) *centre = bestCentre;
  return 1;
}

bool CalcArmTurnAngle(const Junction *junction, const JunctionArm *entry, const JunctionArm *exit, double *turn) {
  if (!junction || !entry || !exit || !turn) return false;
  // The same arm answers true without writing turn, so the caller must have set it beforehand. A
  // false for missing input leaves it unwritten too.
  if (entry->ArmIndex == exit->ArmIndex) return true;
  const double a = LineAngle(&junction->Location, &entry->EntryIntersect.LineIntersect);
  const double b = LineAngle(&junction->Location, &exit->ExitIntersect.LineIntersect);
  // For left-hand driving the arguments are swapped in both measurements, so that turn and gap are
  // taken in the same sense, that of the traffic. Swapping one alone would make the comparison
  // meaningless.
  const bool left = junction->HostData.DrivingConvention == kDriveLeftHand;
  const double t = left ? ClockWiseAngleBetween(exit->RotationAngle, entry->RotationAngle)
                        : ClockWiseAngleBetween(entry->RotationAngle, exit->RotationAngle);
  const double gap = left ? ClockWiseAngleBetween(b, a) : ClockWiseAngleBetween(a, b);
  *turn = t;
  return t > gap;
}

double CalcSweepAboutJunctionCentre(const Junction *junction, const sPoint *p1, const sPoint *p2, double *a1,
                                    double *a2) {
  // On missing input the sweep is 0 and the two angles are not written.
  if (!junction || !p1 || !p2 || !a1 || !a2) return 0.0;
  *a1 = modAngle(LineAngle(&junction->Location, p1));
  *a2 = modAngle(LineAngle(&junction->Location, p2));
  return junction->HostData.DrivingConvention == kDriveLeftHand ? ClockWiseAngleBetween(*a2, *a1)
                                                                 : ClockWiseAngleBetween(*a1, *a2);
}

int32_t FormatJunctionHUDValue(const Junction *junction, const JunctionArm *, double value, char16_t *text,
                               int32_t bytes, int32_t textID) {
  // The size is in bytes; under 2 there is no room even for the terminator, and the text is left
  // untouched.
  if (!text || bytes < 2) return -1;
  const int32_t chars = bytes / 2;
  char16_t unit[64] = {};
  double k = 1.0;
  if (junction) {
    GetUnitAbbreviation(junction->HostData.DrawingUnits, unit, int32_t(std::size(unit)));
    if (junction->HostData.UnitToDUFactor != 0.0) k = junction->HostData.UnitToDUFactor;
  }
  char16_t number[64];
  FormatDouble(value, 0, 2, 0, number, std::size(number));
  int32_t result = 1;
  // Past the limit the number is replaced by "> " and the limit in the drawing's unit. The answer
  // is then -1, as for a negative value, but the text is still written and can be shown.
  if (value * k > kHUDValueLimit) {
    char16_t limit[48];
    FormatDouble(kHUDValueLimit / k, 0, 0, 0, limit, std::size(limit));
    std::u16string over = u"> ";
    over += limit;
    std::copy(over.begin(), over.end(), number);
    number[over.size()] = 0;
    result = -1;
  } else if (value * k < 0.0) {
    result = -1;
  }
  if (textID >= 1) {
    GetPNCoreString(uint32_t(textID), text, bytes, number, unit, nullptr, nullptr);
  } else {
    std::u16string joined = number;
    joined += u' ';
    joined += unit;
    // Cut to fit with room for the terminator: 16 bytes hold 8 characters, so at most 7 of the
    // text are copied.
    const size_t n = std::min(joined.size(), size_t(chars - 1));
    std::copy(joined.begin(), joined.begin() + ptrdiff_t(n), text);
    text[n] = 0;
  }
  return result;
}

void SetJunctionTraceSink(JunctionTraceSink sink) { gTraceSink = sink; }

void TraceJunctionCalculation(const Junction *junction, const JunctionArm *arm, uint32_t level, const char16_t *label) {
  // The level serves twice: as the bit of CalculationState that switches this kind of trace on,
  // and below as the choice of wording.
  if (!junction || !(junction->CalculationState & level)) return;
  const std::u16string text = label ? label : u"";
  std::u16string line = u"Calculate Junction ";
  if (level == kCalcTraceJunction) {
    line += u"'" + std::u16string(sCharPtr(junction->HostData.Title)) + u"' " + text;
  } else if (level == kCalcTraceArm) {
    line += u"Arm '" + std::u16string(arm && arm->Name ? sCharPtr(arm->Name) : u"???") + u"' " + text;
  } else {
    char16_t hex[16];
    const char16_t digits[] = u"0123456789abcdef";
    int32_t n = 0;
    // Writes the level in hex from the top digit, leaving out leading zeros but keeping later
    // ones: 0x100 gives "100". The test for shift 0 makes sure at least one digit appears.
    for (int32_t shift = 28; shift >= 0; shift -= 4)
      if (const uint32_t d = (level >> shift) & 0xF; d || n || shift == 0) hex[n++] = digits[d];
    hex[n] = 0;
    line += text + u" : Unknown report bit " + hex + u"f";
  }
  if (line.size() > size_t(kTraceTextChars)) line.resize(kTraceTextChars);
  // The text belongs to this call, so a sink that wants to keep it must copy it.
  if (gTraceSink) gTraceSink(junction, line.c_str());
}

// Each call uses up a slot, which is not given back until ClearJunctionTraceLines. Null is an
// ordinary answer, and AddTraceMarker accepts it as a line.
sPLine *GetNextTraceLine(Junction *junction) {
  if (!junction || !(junction->TraceFlags & kTraceLinesOn) || junction->TraceLineCount >= uint32_t(kJunctionTraceLines))
    return nullptr;
  return &junction->TraceLine[junction->TraceLineCount++].Path;
}

void AddTraceMarker(const sPoint *a, const sPoint *b, const sPoint *c, double width, sPLine *line) {
  if (!a || !b || !c || !line) return;
  // Adds a point half the width to one side of the far end, at right angles to the direction from
  // the first point. With (0,0), (10,0) and width 2 the two calls give (10,1) and (10,-1).
  auto side = [&](const sPoint &from, const sPoint &at, double turn) {
    const double d = LineAngle(&from, &at) + turn;
    const sPoint p{at.x + width / 2.0 * std::cos(d), at.y + width / 2.0 * std::sin(d), at.z};
    line->Add(&p, 0.0, 0, 0, nullptr);
  };
  // The order makes one unbroken line: the bar across b, back to its middle, through a to c, then
  // the bar across c.
  side(*a, *b, GEN_HALF_PI);
  side(*a, *b, -GEN_HALF_PI);
  line->Add(b, 0.0, 0, 0, nullptr);
  line->Add(a, 0.0, 0, 0, nullptr);
  line->Add(c, 0.0, 0, 0, nullptr);
  side(*a, *c, GEN_HALF_PI);
  side(*a, *c, -GEN_HALF_PI);
}
