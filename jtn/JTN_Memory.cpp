/*
** Junction memory: making a junction (named, bound to its drawing, given its standard's values and
** design vehicles), deep-copying one junction into another, and freeing a junction, its data or one arm
** (records in inc/LIB_JTN.h).
**
** Surprising on purpose:
**   - CreateJunction answers 1 whatever happens; its caller learns of success through the out pointer.
**   - A clone copies the whole record byte for byte first, then gives the target its own copy of every
**     owned part; references are set again (the ordered table, the surface records and each arm's
**     vehicle-path settings) or cleared (island arc-group lines, intersection vertex references), since
**     they would name the source's records. The target keeps its own drawing and wrapping entity.
**   - Design vehicles keep their Flags and TypeID in a clone: the undo copy goes through here, and
**     zeros would turn the standard's vehicles into user vehicles.
**   - Arms, calculated lines and design vehicles live in the common part of the record: they are freed
**     and copied for an intersection as for a roundabout, so that nothing is lost or shared.
**   - The standard defaults are two tables of rows (standard value, kind, target, scale), the standard
**     values named by their place in JunctionStandard like the rows of the design block.
*/
#include "inc/LIB_JTN.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_FastestPath.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "db/DB_StandardObject.h"
#include "db/DB_WarningSymbols.h"
#include "dwg/DWG_DWGENTS.h"
#include "platform/win/WinString.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// Written into the ID of a roundabout whose data has been dropped; an intersection keeps its
// number.
constexpr int32_t kDroppedEntityNumber = -99;
constexpr uint32_t kHUDKeptFlags = 0xC00;  // placed and moved by hand survive a reset
// The three junction words are added to whatever bits the new record already has, while the three
// display words below replace theirs.
constexpr uint32_t kNewRoundaboutFlags = 0x16800;
constexpr uint32_t kNewRoundaboutFlags2 = 80;
constexpr uint32_t kNewRoundaboutArcadyFlags = 0xF00;
constexpr uint32_t kNewHUDFlags = 0xF3FFE05;
constexpr uint32_t kNewHUDFlags2 = 67;
constexpr uint32_t kNewHUDFlags3 = 80;
// Set by each completed AddJunctionDesignVehicles call, even when the standard had no vehicle to
// give.
constexpr uint32_t kJunctionDesignVehiclesAdded = 0x20000;
constexpr uint32_t kJunctionTurnArrowDesign = 0x20000000;
// A vehicle taken from the standard gets both bits, but only the second is tested when vehicles
// are replaced. One carrying just the first bit therefore stays unless all vehicles are dropped.
constexpr uint32_t kDesignVehicleFromStandard = 0x1 | 0x2;
constexpr uint32_t kDesignVehicleStandardBit = 0x2;
constexpr uint32_t kSurfaceLevelOption = 0x4;

// A missing junction or an unset factor counts as 1, so lengths pass unchanged. A plain zero would
// shrink each scaled length to nothing.
double Factor(const Junction *junction) {
  const double f = junction ? junction->HostData.DBUnitToDwgDistanceFactor : 0.0;
  return f == 0.0 ? 1.0 : f;
}

// ---- Owned parts of an arm and a junction ----

std::vector<sPLine *> ArmOwnedPolylines(JunctionArm *arm) {
  // The one list of the polylines an arm owns, used both to free and to clone it. A polyline
  // member added to the arm must be added here too, or a clone would share its vertices with the
  // source and freeing the arm would leave them behind. Empty lines are listed as well, so two
  // arms give lists of equal length and order.
  std::vector<sPLine *> lines{&arm->Alignment, &arm->AdjustedAlignment, &arm->UserDefinedElevations};
  for (JunctionArmCalculatedSide *side : {&arm->CalculatedEntry, &arm->CalculatedExit}) {
    for (sPLine *l : {&side->OuterDefinitionLine, &side->InnerDefinitionLine, &side->ShortInnerLine, &side->YieldLine,
                      &side->ExtendedInnerLine, &side->CentreLine, &side->OuterCurbLine,
                      &side->SlipLaneInnerDefinitionLine, &side->SlipLaneOuterDefinitionLine,
                      &side->SlipLaneIslandCurbLine})
      lines.push_back(l);
    for (JunctionArmLane &lane : side->Lane) lines.insert(lines.end(), {&lane.CalculatedAlignment, &lane.LaneMarkingLine});
    for (JunctionArmLane &lane : side->SlipLaneLane)
      lines.insert(lines.end(), {&lane.CalculatedAlignment, &lane.LaneMarkingLine});
  }
  JunctionIsland &island = arm->SplitterIsland;
  for (JunctionIslandArc *arc : {&island.EntryArc, &island.ExitArc, &island.ICDArc}) lines.push_back(&arc->KerbLine);
  for (sPLine &l : island.ConstructionLines) lines.push_back(&l);
  // The order within the list is free, as long as it does not depend on what the arm contains:
  // CloneArmParts pairs entries by position.
  lines.insert(lines.end(), {&island.KerbLine0, &island.KerbLine1, &island.Crossing.OuterLine, &island.Crossing.InnerLine});
  for (JunctionArmCrossing *c : {&arm->EntryCrossing, &arm->ExitCrossing}) lines.insert(lines.end(), {&c->InnerLine, &c->OuterLine});
  for (JunctionArmStripes *s : {&arm->EntryRumbleStrip, &arm->EntrySpeedStriping})
    for (sPLine &l : s->StripeAlignment) lines.push_back(&l);
  return lines;
}

// Gives the addresses of the text pointers rather than the texts, so that a clone can set each
// pointer to its own copy and a free can work on the member itself.
std::vector<sChar **> ArmOwnedTexts(JunctionArm *arm) { return {&arm->Name, &arm->Description, &arm->Notes, &arm->GUID}; }


// A table's texts freed, its cells cleared; only the hand-placement bits of its flag word, its size and
// its arrays stay.
void ResetHeadUpDisplay(cHeadUpDisplay *hud) {
  // The texts go first, because the clearing below wipes the only pointers to them.
  for (cHeadUpDisplayCell &cell : hud->Cells) DropsChar(&cell.Text);
  std::memset(static_cast<void *>(hud->Cells), 0, sizeof hud->Cells);
  hud->HudFlags &= kHUDKeptFlags;
  // Runs on emptied cells and reduced flags, so the table is set up as for a new display, apart
  // from the bits kept above.
  hud->InitialiseTable();
}

// The vehicle must be in a list, as there is no test like the one in FreeArm; NewDesignVehicle
// links each one it makes. Unlinking comes before the release because the links are part of the
// record.
void FreeDesignVehicle(JunctionDesignVehicle *vehicle) {
  DropsChar(&vehicle->Name);
  RemoveFromList(vehicle);
  RELEASE_RECORD(vehicle);
}

// Appends to target a new polyline record per source record, each vertex copied (point and bulge).
void CloneConflictList(LinkedList *target, const LinkedList *source) {
  *target = LinkedList{};
  // The target's header was blanked first because after the byte copy it still named the source's
  // records; appending to it would have changed the source's list. If a record cannot be had, the
  // copy ends there and holds the lines made so far.
  for (auto *from = static_cast<const DwgEntityPLine *>(source->Head); from; from = NextRecord(from)) {
    DwgEntityPLine *copy = NewUnlinkedPolylineRecord();
    if (!copy) return;
    for (const sPLineVertex *v = from->PLine.GetFirstVertex(); v; v = v->Next) copy->PLine.Add(&v->Point, v->Bulge, 0, 0, nullptr);
    // The record is linked only after its vertices are in place, so the list does not show a
    // half-filled line.
    AddToLList(copy, target);
  }
}

JunctionDesignVehicle *NewDesignVehicle(Junction *junction) {
  auto *vehicle = static_cast<JunctionDesignVehicle *>(
      ALLOCATE_RECORD(STRUCTID_JunctionDesignVehicle, int32_t(sizeof(JunctionDesignVehicle))));
  // On a failed allocation nothing is linked and the caller gets null. Otherwise the vehicle is
  // already owned and last in the junction's list, so callers only fill in its values.
  if (vehicle) {
    vehicle->Header.Owner = junction;
    AddToLList(vehicle, &junction->DesignVehicles.Vehicles);
  }
  return vehicle;
}

void CloneDesignVehicles(Junction *target, const Junction *source) {
  target->DesignVehicles.Vehicles = LinkedList{};
  for (auto *from = static_cast<const JunctionDesignVehicle *>(source->DesignVehicles.Vehicles.Head); from;
       from = NextRecord(from)) {
    JunctionDesignVehicle *copy = NewDesignVehicle(target);
    if (!copy) return;
    // The whole body (Flags and TypeID included), then a name of its own.
    const StructHeader header = copy->Header;
    // This overwrites the owner and list links that NewDesignVehicle has just set, which is why
    // the header is saved before and put back after. Without that the copy would carry the links
    // of the source's list.
    std::memcpy(static_cast<void *>(copy), from, sizeof *copy);
    copy->Header = header;
    // The copied pointer still names the source's text. It is cleared first so that CopysChars
    // does not take that text for the copy's old name.
    copy->Name = nullptr;
    CopysChars(SCHAR_TAG, &copy->Name, from->Name);
  }
}

// The target normally holds a byte copy at this point and so still points at the source's
// vertices. userPointers is true for the calculation lines alone; the other callers pass false.
void ClonePolyline(sPLine *target, const sPLine *source, bool userPointers) {
  CopyListStructsPline(target, source, __FILE__, __LINE__, userPointers);
}

// target holds a byte copy of source: every owned part becomes its own, references are set or cleared.
void CloneArmParts(JunctionArm *target, JunctionArm *source, Junction *junction) {
  // Both lists come from the same function, so entry i is the same member in each arm.
  std::vector<sPLine *> to = ArmOwnedPolylines(target), from = ArmOwnedPolylines(source);
  for (size_t i = 0; i < to.size(); ++i) ClonePolyline(to[i], from[i], false);
  std::vector<sChar **> toTexts = ArmOwnedTexts(target), fromTexts = ArmOwnedTexts(source);
  for (size_t i = 0; i < toTexts.size(); ++i) CopyListStructsChars(SCHAR_TAG, toTexts[i], *fromTexts[i]);
  target->HUD.Copy(&source->HUD);
  // These pointers would lead into the source arm's own lines and vertices. The clone leaves them
  // null instead of looking up the matching places in the copy.
  for (JunctionIslandArcGroup &group : target->SplitterIsland.ArcGroups) group.LineA = group.LineB = nullptr;
  // The settings are those of the junction that receives the arm, so a later change to the
  // source's settings does not reach the clone.
  target->VehiclePathSettings = &junction->VehiclePathSettings;
  for (JunctionArmIntersect *side : {&target->EntryIntersect, &target->ExitIntersect}) {
    side->IslandVertex = side->H1Vertex = side->NearestOuterVertex = side->AdditionalLaneVertex = nullptr;
    side->CrownCrossingVertex = nullptr;
  }
}

// Frees what the arm owns, then the arm. Both the whole-junction free and DeleteJunctionArm end
// here, so a new owned part needs freeing in this one place only.
void FreeArm(JunctionArm *arm) {
  arm->Flags |= ARM_Deleted;
  for (sPLine *line : ArmOwnedPolylines(arm)) DropsPLineVertexList(line);
  ResetHeadUpDisplay(&arm->HUD);
  for (sChar **text : ArmOwnedTexts(arm)) DropsChar(text);
  // An arm that was never linked, or was already taken out, can be freed too. For a linked arm
  // this step also ends the loop in FreeJunctionParts, which keeps taking the head until none is
  // left.
  if (arm->Header.OwnerList) RemoveFromList(arm);
  RELEASE_RECORD(arm);
}

// The owned parts of the common record (arms, calculated lines, conflict lines, design vehicles, the
// display table) given back.
void FreeJunctionParts(Junction *junction) {
  while (auto *arm = static_cast<JunctionArm *>(junction->JunctionArms.Head)) FreeArm(arm);
  // The blank header leaves the record ready for new arms, as CloneJunction reuses it after the
  // drop.
  junction->JunctionArms = LinkedList{};
  ResetHeadUpDisplay(&junction->HUDData.Display);
  // Only the vertices are given back here. The other values of these records stay until
  // ZeroCalculatedFields, which runs for roundabouts.
  for (JunctionFastestLine &line : junction->FastestLine) DropsPLineVertexList(&line.Path);
  for (JunctionFastestLine &line : junction->TraceLine) DropsPLineVertexList(&line.Path);
  junction->TraceLineCount = 0;
  // All array places are freed, not just the counted ones, so a line left beyond
  // CalculationLineCount is not lost.
  for (sPLine &line : junction->CalculationLines) DropsPLineVertexList(&line);
  junction->CalculationLineCount = 0;
  DropVehicleConflictList(&junction->VehicleConflictPathList);
  DropVehicleConflictList(&junction->VehicleConflictTangentList);
  while (auto *vehicle = static_cast<JunctionDesignVehicle *>(junction->DesignVehicles.Vehicles.Head))
    FreeDesignVehicle(vehicle);
  junction->DesignVehicles.Vehicles = LinkedList{};
  DropJunctionFitMemo(junction);
}

// The calculated state of a roundabout forgotten (after its parts were freed).
void ZeroCalculatedFields(Junction *junction) {
  // Plain clearing, so it must follow FreeJunctionParts: run earlier, it would wipe the pointers
  // to vertices that still need freeing.
  std::memset(static_cast<void *>(junction->FastestLine), 0, sizeof junction->FastestLine);
  std::memset(static_cast<void *>(junction->TraceLine), 0, sizeof junction->TraceLine);
  junction->TraceLineCount = 0;
  std::memset(static_cast<void *>(junction->CalculationLines), 0, sizeof junction->CalculationLines);
  // The table's entries name arms that have been freed by now.
  std::memset(static_cast<void *>(junction->ArmTable), 0, sizeof junction->ArmTable);
  junction->TraceFlags = 0;
  junction->InnerRadius = junction->OuterRadius = 0.0;
  junction->FastestLineFixedData = JunctionFastestLineFixedData{};
  std::memset(static_cast<void *>(junction->Markers), 0, sizeof junction->Markers);
  // Comes before the clearing of the same array, since it needs the dimension records as they
  // were.
  ClearJunctionDimensions(junction, 0);
  std::memset(static_cast<void *>(junction->Dimensions), 0, sizeof junction->Dimensions);
}

void CloneJunctionParts(Junction *target, Junction *source) {
  // After the byte copy this header names the source's arms; left so, the new arms would be
  // appended to the source's list.
  target->JunctionArms = LinkedList{};
  for (auto *from = static_cast<JunctionArm *>(source->JunctionArms.Head); from; from = NextRecord(from)) {
    auto *arm = static_cast<JunctionArm *>(ALLOCATE_RECORD(STRUCTID_JunctionArm, int32_t(sizeof(JunctionArm))));
    // With no memory for an arm the loop ends and the target keeps the arms copied so far. The
    // remaining parts are still cloned, since they too hold pointers of the source.
    if (!arm) break;
    CopyListStruct(arm, from);
    // The copied record names the source junction as its owner, so this is set again before the
    // arm is linked.
    arm->Header.Owner = target;
    AddToLList(arm, &target->JunctionArms);
    CloneArmParts(arm, from, target);
  }
  for (int32_t i = 0; i < kJunctionFastestLines; ++i)
    ClonePolyline(&target->FastestLine[i].Path, &source->FastestLine[i].Path, false);
  for (int32_t i = 0; i < kJunctionTraceLines; ++i)
    ClonePolyline(&target->TraceLine[i].Path, &source->TraceLine[i].Path, false);
  CloneConflictList(&target->VehicleConflictPathList, &source->VehicleConflictPathList);
  CloneConflictList(&target->VehicleConflictTangentList, &source->VehicleConflictTangentList);
  // These lines alone are copied with userPointers set, so keep them out of any shared loop with
  // the lines above.
  for (int32_t i = 0; i < kJunctionCalculationLines; ++i)
    ClonePolyline(&target->CalculationLines[i], &source->CalculationLines[i], true);
  CloneDesignVehicles(target, source);
  // The pointer copied from the source is dropped first, so that the clone's memo is built afresh
  // and the source's is not taken for the target's own.
  target->FitMemo = nullptr;
  CloneJunctionFitMemo(target, source);
  target->HUDData.Display.Copy(&source->HUDData.Display);
  // Without the object enabler's dimension service the copies would name the source's texts.
  if (CloneDimensionArray(target->Dimensions, source->Dimensions, kJunctionDimensions) != 1)
    std::memset(static_cast<void *>(target->Dimensions), 0, sizeof target->Dimensions);
  // Has to come after the arms are in the target's list, since the copied table still names the
  // source's arms.
  RelinkJunctionArmTable(target);
}

// ---- Standard defaults as data ----

// A row's standard value and target member.
#define SV(member) [](const JunctionStandard *s) -> const DesignStandardsValue * { return &s->Roundabout.member; }
// A row holds functions instead of addresses, so one constant table serves every junction. The
// cast is unchecked: these rows may be applied only to a JunctionRoundabout. In the table below,
// kind 1 goes with the two unscaled rows and kind 2 with the scaled ones.
#define JR(member) [](void *r) -> void * { return &static_cast<JunctionRoundabout *>(r)->member; }

// Warning entries 1..5 and 9 follow the path radius rows of the display table; the crown-line fractions
// are percentages of the carriageway width.
const StandardDefaultRow kJunctionDefaultRows[] = {
    {SV(Island.CentreIslandDiameter), 2, JR(CentreIslandDiameter), JDSCALE_Length},
    {SV(Island.ApronWidth), 2, JR(ApronWidth), JDSCALE_Length},
    {SV(Island.InsideLaneOffset), 2, JR(InsideLaneOffset), JDSCALE_Length},
    {SV(Island.CurbOffset), 2, JR(CurbOffset), JDSCALE_Length},
    {SV(Island.CirculatoryLanes), 1, JR(CirculatoryLanes), JDSCALE_None},
    {SV(Island.CirculatoryLaneWidth[0]), 2, JR(CirculatoryLaneWidths[0]), JDSCALE_Length},
    {SV(Island.CirculatoryLaneWidth[1]), 2, JR(CirculatoryLaneWidths[1]), JDSCALE_Length},
    {SV(Island.CirculatoryLaneWidth[2]), 2, JR(CirculatoryLaneWidths[2]), JDSCALE_Length},
    {SV(Island.CirculatoryLaneWidth[3]), 2, JR(CirculatoryLaneWidths[3]), JDSCALE_Length},
    {SV(Island.CirculatoryLaneWidth[4]), 2, JR(CirculatoryLaneWidths[4]), JDSCALE_Length},
    {SV(Island.CirculatoryLaneWidth[5]), 2, JR(CirculatoryLaneWidths[5]), JDSCALE_Length},
    {SV(VehiclePaths.VehiclePathClearance), 2, JR(VehiclePathClearance), JDSCALE_Length},
    {SV(VehiclePaths.SeparatorLineOffset), 2, JR(SeparatorLineOffset), JDSCALE_Length},
    {SV(VehiclePaths.EntryTurnRadius), 2, JR(RadiusWarningPercentage[1]), JDSCALE_Percent},
    {SV(VehiclePaths.Turn180Radius), 2, JR(RadiusWarningPercentage[2]), JDSCALE_Percent},
    {SV(VehiclePaths.ExitTurnRadius), 2, JR(RadiusWarningPercentage[3]), JDSCALE_Percent},
    {SV(VehiclePaths.Turn270Radius), 2, JR(RadiusWarningPercentage[4]), JDSCALE_Percent},
    {SV(VehiclePaths.Turn90Radius), 2, JR(RadiusWarningPercentage[5]), JDSCALE_Percent},
    {SV(VehiclePaths.FastestLineRadius), 2, JR(RadiusWarningPercentage[9]), JDSCALE_Percent},
    {SV(VehiclePaths.EntryTurnSpeed), 2, JR(SpeedWarningPercentage[1]), JDSCALE_Percent},
    {SV(VehiclePaths.Turn180Speed), 2, JR(SpeedWarningPercentage[2]), JDSCALE_Percent},
    {SV(VehiclePaths.ExitTurnSpeed), 2, JR(SpeedWarningPercentage[3]), JDSCALE_Percent},
    {SV(VehiclePaths.Turn270Speed), 2, JR(SpeedWarningPercentage[4]), JDSCALE_Percent},
    {SV(VehiclePaths.Turn90Speed), 2, JR(SpeedWarningPercentage[5]), JDSCALE_Percent},
    {SV(VehiclePaths.FastestLineSpeed), 2, JR(SpeedWarningPercentage[9]), JDSCALE_Percent},
    {SV(FastestLine.StartDistanceFromIntersect), 2, JR(VehiclePathSettings.StartDistanceFromIntersect), JDSCALE_Length},
    {SV(FastestLine.EndDistanceFromIntersect), 2, JR(VehiclePathSettings.EndDistanceFromIntersect), JDSCALE_Length},
    {SV(FastestLine.StartOffsetFromCentreline), 2, JR(VehiclePathSettings.StartOffset), JDSCALE_Length},
    {SV(FastestLine.EndOffsetFromCentreline), 2, JR(VehiclePathSettings.EndOffset), JDSCALE_Length},
    {SV(FastestLine.EntryOffset), 2, JR(VehiclePathSettings.EntryOffset), JDSCALE_Length},
    {SV(FastestLine.ExitOffset), 2, JR(VehiclePathSettings.ExitOffset), JDSCALE_Length},
    {SV(FastestLine.IslandOffset), 2, JR(VehiclePathSettings.IslandOffset), JDSCALE_Length},
    {SV(FastestLine.RadiusCalculationLength), 2, JR(VehiclePathSettings.RadiusCalculationLength), JDSCALE_Length},
    {SV(FastestLine.NinthValue), 1, JR(VehiclePathSettings.CalculationType), JDSCALE_None},
    {SV(SurfaceLevels.OverallCrossfall), 2, JR(SurfaceConstruction.Crossfall), JDSCALE_Percent},
    {SV(SurfaceLevels.ApronCrossfall), 2, JR(SurfaceConstruction.ApronCrossfall), JDSCALE_Percent},
    {SV(SurfaceLevels.ApronToCrownCrossfall), 2, JR(SurfaceConstruction.ApronToCrownCrossfall), JDSCALE_Percent},
    {SV(SurfaceLevels.InterCrownCrossfall), 2, JR(SurfaceConstruction.InterCrownCrossfall), JDSCALE_Percent},
    {SV(SurfaceLevels.CrownToICDCrossfall), 2, JR(SurfaceConstruction.CrownToICDCrossfall), JDSCALE_Percent},
    {SV(CrownLines.PrimaryOffset), 2, JR(CrownLines.Primary.Fraction), JDSCALE_Percent},
    {SV(CrownLines.SecondaryOffset), 2, JR(CrownLines.Secondary.Fraction), JDSCALE_Percent},
};

#undef SV
#undef JR

}  // namespace

// Does for a surface record what ArmOwnedPolylines does for an arm: cloning pairs the entries by
// position and freeing walks them. A new polyline member belongs in this list.
std::vector<sPLine *> SurfaceArmPolylines(JunctionArmSurfaceConstruction *a) {
  std::vector<sPLine *> lines{&a->ArmConstructionAlignment,
                              &a->ArmConstructionStockdaleCrownLine,
                              &a->ArmConstructionEntryStockdaleCrownLine,
                              &a->ArmConstructionExitStockdaleCrownLine,
                              &a->ArmConstructionOuterETWLine,
                              &a->ArmConstructionOuterKerbLine,
                              &a->ArmConstructionInnerLine,
                              &a->ArmConstructionSlipLaneOuterLine,
                              &a->ArmConstructionSlipLaneInnerLine,
                              &a->ArmConstructionAlignmentElevation,
                              &a->ArmConstructionElevatedAlignment,
                              &a->ArmConstructionElevatedOuterETW,
                              &a->ArmConstructionElevatedOuterKerb,
                              &a->ArmConstructionElevatedCrownline,
                              &a->ArmConstructionEntryElevatedAlignment};
  // Runs over the fixed array size and not over the record's line count, so source and target
  // lists match in length even when their counts differ.
  for (int32_t i = 0; i < kJunctionSplitterIslandLines; ++i)
    lines.insert(lines.end(), {&a->ArmConstructionSplitterIslandKerbLine[i], &a->ArmConstructionSplitterIslandCrownLine[i]});
  for (int32_t i = 0; i < kJunctionSlipLaneIslandLines; ++i)
    lines.insert(lines.end(), {&a->ArmConstructionSlipLaneIslandKerbLine[i], &a->ArmConstructionSlipLaneIslandCrownLine[i]});
  return lines;
}

// ---- Shared with the arm editing ----

double JunctionDefaultScale(const Junction *junction, JunctionDefaultScaleKind scale, bool lengthsOnlyWithJunction) {
  // With lengthsOnlyWithJunction set and no junction, each kind ends up as 1: the others return
  // here, and a length goes on to Factor, which gives 1 for null.
  if (!junction && lengthsOnlyWithJunction && scale != JDSCALE_Length) return 1.0;
  switch (scale) {
    case JDSCALE_Length: return Factor(junction);
    case JDSCALE_Ratio: return 0.001;
    // Takes thousandths of a degree to radians: 45000 is 45 degrees, about 0.785.
    case JDSCALE_Angle: return GEN_PI / 180.0 * 0.001;
    // Takes thousandths of a percent to a fraction: 2000 is 2 percent and gives 0.02.
    case JDSCALE_Percent: return 0.00001;
    case JDSCALE_Speed: return 0.000001;
    default: return 1.0;
  }
}

// Turns the rows into the table form GetDesignStandardsValues reads, resolving each row's two
// accessors against this standard and this target, and passes its answer on. The target must be of
// the type the rows were written for, as a void pointer cannot be checked.
int32_t ApplyStandardDefaultRows(const Junction *junction, const JunctionStandard *standard, void *target,
                                 const StandardDefaultRow *rows, int32_t count, bool lengthsOnlyWithJunction) {
  if (!standard || !target || !rows) return -1;
  std::vector<DesignStandardsValueRow> table;
  table.reserve(size_t(count) + 1);
  for (int32_t i = 0; i < count; ++i) {
    const StandardDefaultRow &row = rows[i];
    table.push_back({row.Value(standard), row.Kind, DSV_Default, row.Target(target),
                     JunctionDefaultScale(junction, row.Scale, lengthsOnlyWithJunction), row.Skip});
  }
  // The reader is given no count, so this empty row marks the end; the extra place reserved above
  // is for it.
  table.push_back({nullptr, 0, 0, nullptr, 0.0, 0});
  return GetDesignStandardsValues(table.data());
}

// The count is returned even when the caller passes null and wants no rows. The table is static
// and is not to be freed.
int32_t JunctionStandardDefaultRows(const StandardDefaultRow **rows) {
  if (rows) *rows = kJunctionDefaultRows;
  return int32_t(std::size(kJunctionDefaultRows));
}

bool HasLaneTurnArrowDesign(const JunctionStandard *standard) {
  // The type is tested first because the arrow values are read from the roundabout part of the
  // standard.
  if (!standard || standard->Type != JUNCTION_Roundabout) return false;
  const RoundaboutLaneTurnArrowsDesign &d = standard->Roundabout.LaneTurnArrows;
  // One non-zero value among the five is enough. A standard that has all five at zero counts as
  // having no arrow design.
  for (const DesignStandardsValue *v : {&d.OffsetFromIntersect, &d.DistanceBeforeCrossWalk, &d.DistanceAfterCrossWalk,
                                        &d.Length, &d.Width})
    if (v->ValueBits) return true;
  return false;
}

// ---- Creation ----------------------------------------------------------------------------------------

int32_t SetJunctionLinageDefaults(Junction *junction) {
  if (!junction) return -1;
  // Adds its one bit and leaves the others, so it can be called again on a junction in use.
  // CreateJunction calls it for both junction types.
  junction->Linage.Flags |= 0x4;
  return 1;
}

int32_t CreateJunction(uint8_t noNumber, void *drawingKey, Junction **out, int32_t type, JunctionStandard *standard) {
  // The out pointer must come in as null. A pointer already in use is left alone, so a junction it
  // names is not lost.
  if (!out || *out || (type != JUNCTION_Roundabout && type != JUNCTION_Intersection)) return 1;
  // Takes a reference on the drawing's settings which the junction then holds; DropJunction gives
  // it back. The result may be null, and the junction is then made without being entered in a
  // drawing's list.
  DrawingSettings *settings = AllocateDrawingSettings(drawingKey, 0);
  const bool roundabout = type == JUNCTION_Roundabout;
  auto *junction = static_cast<Junction *>(
      roundabout ? ALLOCATE_RECORD(STRUCTID_JunctionRoundabout, int32_t(sizeof(JunctionRoundabout)))
                 : ALLOCATE_RECORD(STRUCTID_JunctionIntersection, int32_t(sizeof(JunctionIntersection))));
  if (!junction) {
    // No junction holds the reference just taken: given back, so the drawing's count stays balanced.
    ReleaseDrawingSettings(&settings);
    return 1;
  }
  junction->Type = type;
  *out = junction;
  junction->Header.Owner = settings;
  if (settings) AddToLList(junction, &settings->EntityList);
  // Comes before the title and the defaults: the title prints HostData.ID, and the standard's
  // lengths are scaled by the distance factor in the host data.
  SetHostDataDrawingScaleData(junction, noNumber, 0, settings, 0.0);
  const std::u16string number = WFormatString(u"%li", junction->HostData.ID);
  CoreStringTosChar(SCHAR_TAG, &junction->HostData.Title, 10928, number.c_str(), nullptr, nullptr, nullptr);
  junction->HUDData.Display.InitialiseTable();
  if (roundabout) {
    auto *r = static_cast<JunctionRoundabout *>(junction);
    r->Flags |= kNewRoundaboutFlags;
    r->Flags2 |= kNewRoundaboutFlags2;
    r->ArcadyFlags |= kNewRoundaboutArcadyFlags;
    r->HUDData.Flags = kNewHUDFlags;
    r->HUDData.Flags2 = kNewHUDFlags2;
    r->HUDData.Flags3 = kNewHUDFlags3;
    r->HUDData.Display.HudFlags |= 0x2;
    r->HUDData.Display.DisplayFlags |= 0x20;
  }
  SetJunctionLinageDefaults(junction);
  // A standard passed for an intersection is not used.
  if (roundabout && standard) {
    // The standard has to be attached before the vehicles are added, because
    // AddJunctionDesignVehicles reads it from the junction and not from an argument.
    SetJunctionStandard(junction, standard);
    SetJunctionStandardDefaults(junction, standard, settings);
    AddJunctionDesignVehicles(junction, 1, 1);
  }
  return 1;
}

int32_t SetJunctionStandardDefaults(Junction *junction, JunctionStandard *standard, DrawingSettings *settings) {
  // The answer is 1 here as well, so a caller cannot tell from it whether any default was applied.
  // Only a roundabout with a roundabout standard and drawing settings goes further.
  if (!junction || !standard || !settings || junction->Type != JUNCTION_Roundabout ||
      standard->Type != JUNCTION_Roundabout)
    return 1;
  auto *r = static_cast<JunctionRoundabout *>(junction);
  const StandardDefaultRow *rows = nullptr;
  const int32_t count = JunctionStandardDefaultRows(&rows);
  ApplyStandardDefaultRows(junction, standard, r, rows, count, false);
  r->CrownLines.Flags = standard->Roundabout.CrownLines.Flags;
  // The level option comes from the standard and all other bits from the drawing. Drawing flags
  // 0x1 with standard flags 0x6 give 0x5; drawing flags 0x7 with standard flags 0 give 0x3.
  r->SurfaceConstruction.Flags = (uint32_t(settings->SurfaceConstructionFlags) & ~kSurfaceLevelOption) |
                                 (standard->Roundabout.SurfaceLevels.Flags & kSurfaceLevelOption);
  // The bit is cleared as well as set, so that changing to a standard without arrow values does
  // not leave the previous standard's mark behind.
  if (HasLaneTurnArrowDesign(standard))
    r->Flags2 |= kJunctionTurnArrowDesign;
  else
    r->Flags2 &= ~kJunctionTurnArrowDesign;
  return 1;
}

// With replace at 0 the standard's vehicles are simply appended, so a second such call lists them
// twice. With replace set, all decides whether the user's own vehicles go too.
int32_t AddJunctionDesignVehicles(Junction *junction, int32_t replace, int32_t all) {
  if (!junction) return -1;
  if (replace) {
    for (auto *v = static_cast<JunctionDesignVehicle *>(junction->DesignVehicles.Vehicles.Head); v;) {
      // Read before the vehicle may be freed, since the link lies inside the record.
      auto *next = NextRecord(v);
      if (all || (v->Flags & kDesignVehicleStandardBit)) FreeDesignVehicle(v);
      v = next;
    }
  }
  const double factor = Factor(junction);
  // A junction without a standard gets no new vehicles, but those dropped above stay dropped.
  const JunctionStandard *standard = junction->Standard;
  for (auto *from = standard ? static_cast<const DesignStandard_DesignVehicle *>(standard->DesignVehicles.Vehicles.Head)
                             : nullptr;
       from; from = NextRecord(from)) {
    JunctionDesignVehicle *v = NewDesignVehicle(junction);
    if (!v) break;
    CopysChars(SCHAR_TAG, &v->Name, from->Name);
    // Dimensions are turned into drawing units as they are copied: a width of 2.5 with a factor of
    // 1000 becomes 2500. The clone copies them unscaled, because they are already converted there.
    v->OverallWidth = from->OverallWidth * factor;
    v->FrontOverhang = from->FrontOverhang * factor;
    v->RearOverhang = from->RearOverhang * factor;
    v->TractorWheelbase = from->TractorWheelbase * factor;
    v->TrailerWheelbase = from->TrailerWheelbase * factor;
    v->KingpinOffset = from->KingpinOffset * factor;
    v->DrawbarLength = from->DrawbarLength * factor;
    v->TypeID = from->TypeID;
    // Marks the vehicle so that a later replacement that spares the user's vehicles still finds
    // this one.
    v->Flags |= kDesignVehicleFromStandard;
  }
  junction->Flags |= kJunctionDesignVehiclesAdded;
  return 1;
}

// ---- Cloning -----------------------------------------------------------------------------------------

int32_t CloneJunction(Junction *target, Junction *source, void *, void *, int32_t renumber) {
  // A refusal leaves the target untouched. The types must match because the record is copied
  // whole, and cloning a junction onto itself would free the very data to be copied.
  if (!target || !source || target == source || target->Type != source->Type) return -1;
  // The target's owned parts are freed before the copy, which overwrites the last pointers to
  // them.
  DropJunctionData(target);
  // The target stays in its own drawing, wrapped by its own entity.
  DrawingSettings *settings = target->HostData.Settings;
  DwgExternalEntity *wrapping = target->HostData.WrappingEntity;
  CopyListStruct(target, source);
  // The copied headers of both lists name the source's records. They are emptied here and filled
  // by CloneJunctionSignage and CloneJunctionLinage at the end.
  target->Signage.Locations = LinkedList{};
  target->Linage.Markings = LinkedList{};
  CloneHostInterfaceData(&target->HostData, &source->HostData);
  // Put back after the host data has been cloned, since both the record copy and that clone may
  // have brought in the source's values.
  target->HostData.Settings = settings;
  target->HostData.WrappingEntity = wrapping;
  // Without renumber the clone keeps the number it copied from the source, as a copy meant to
  // stand for the same junction needs.
  if (renumber) SetUniqueObjectNumber(target);
  target->WarningSymbols = LinkedList{};
  CloneWarningSymbolList(&target->WarningSymbols, &source->WarningSymbols);
  for (int32_t i = 0; i < kJunctionArmSurfaceConstructions; ++i) {
    std::vector<sPLine *> to = SurfaceArmPolylines(&target->SurfaceConstruction.Arms[i]),
                          from = SurfaceArmPolylines(&source->SurfaceConstruction.Arms[i]);
    // The surface records are part of the junction and came over with the byte copy, so just their
    // polylines need copies of their own.
    for (size_t k = 0; k < to.size(); ++k) ClonePolyline(to[k], from[k], false);
  }
  if (target->Type == JUNCTION_Roundabout) {
    auto *r = static_cast<JunctionRoundabout *>(target);
    r->RoundaboutWarningSymbols = LinkedList{};
    CloneWarningSymbolList(&r->RoundaboutWarningSymbols, &static_cast<JunctionRoundabout *>(source)->RoundaboutWarningSymbols);
  }
  CloneJunctionParts(target, source);
  CloneJunctionSignage(target, source);
  CloneJunctionLinage(target, source);
  return 1;
}

// ---- Freeing -----------------------------------------------------------------------------------------

void ReleaseJunctionSurfaceConstruction(JunctionSurfaceConstruction *construction) {
  // Frees the vertices and sets the line counts to zero, but keeps the records, which lie inside
  // the junction. It can therefore be called again, or followed by a new calculation.
  if (!construction) return;
  for (JunctionArmSurfaceConstruction &arm : construction->Arms) {
    for (sPLine *line : SurfaceArmPolylines(&arm)) DropsPLineVertexList(line);
    arm.SplitterIslandKerbLineCount = 0;
    arm.SlipLaneIslandKerbLineCount = 0;
  }
}

// Empties a junction without freeing it: the record stays allocated and stays in its drawing's
// list. CloneJunction relies on that to refill the target, and DropJunction releases the record
// afterwards.
int32_t DropJunctionData(Junction *junction) {
  if (!junction) return -1;
  DropHostInterfaceData(&junction->HostData);
  DropWarningSymbolList(&junction->WarningSymbols);
  ReleaseJunctionSurfaceConstruction(&junction->SurfaceConstruction);
  DropJunctionSignage(junction);
  DropJunctionLinage(junction);
  FreeJunctionParts(junction);
  if (junction->Type == JUNCTION_Roundabout) {
    DropWarningSymbolList(&static_cast<JunctionRoundabout *>(junction)->RoundaboutWarningSymbols);
    // Only after FreeJunctionParts, for the reason given there about pointers still needed.
    ZeroCalculatedFields(junction);
    junction->HostData.ID = kDroppedEntityNumber;
    return 1;
  }
  // A record of neither type answers -1, although its common parts have been freed by then.
  return junction->Type == JUNCTION_Intersection ? 1 : -1;
}

int32_t DropJunction(Junction **junction) {
  if (!junction || !*junction) return -1;
  Junction *j = *junction;
  *junction = nullptr;
  DwgExternalEntity *wrapping = j->HostData.WrappingEntity;
  // The entity's pointer back is cleared only if it names this junction, so an entity that has
  // since been given another one keeps it.
  if (wrapping && wrapping->MelbrinCadEntity == j) wrapping->MelbrinCadEntity = nullptr;
  j->HostData.WrappingEntity = nullptr;
  // Done while the record is still whole, and only if it is in a list: a junction made without
  // drawing settings was not entered in one.
  if (j->Header.OwnerList) RemoveFromList(j);
  // Saved before the host data is dropped, because the reference taken in CreateJunction can be
  // given back only through this pointer.
  DrawingSettings *settings = j->HostData.Settings;
  DropJunctionData(j);
  ReleaseDrawingSettings(&settings);
  // Comes last, as each step above still reads or changes the record.
  RELEASE_RECORD(j);
  return 1;
}

// A null arm behind a valid address is accepted and answers 1; only a missing address gives -1.
// FreeArm takes the arm out of its junction's list, and the caller's pointer is cleared so that a
// second call does nothing.
int32_t DeleteJunctionArm(JunctionArm **arm) {
  if (!arm) return -1;
  if (*arm) FreeArm(*arm);
  *arm = nullptr;
  return 1;
}
