/*
** The junction design commands and the picked-point commands (see JTN_Commands.h): the command table
** and the availability table as data, StartJunctionDesignCommand with the making of a new roundabout,
** CreateJunctionInDrawing with its two scale checks, the island defaults of a new roundabout, and
** JunctionProcessSimpleCommand with the arm pick and the distance along an arm's entry.
**
** Surprising on purpose:
**   - A new roundabout's standard is counted as used only while the junction lives: a junction freed
**     because the user declined gives its count back.
**   - A junction not handed to the host command is always freed; one handed over is the host's.
**   - Sides of lines are decided by exact signs of cross and dot products of the points themselves, so
**     that the picks do not depend on the drawing's scale or on how far the junction lies from the origin.
*/
#include "jtn/JTN_Commands.h"

#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_PLANE.h"
#include "inc/JunctionEditingDialog.h"
#include "inc/LIB_JTN.h"
#include "inc/StructIDs.h"
#include "inc/WaypointAttribute.h"
#include "jtn/JTN_ArcadyLink.h"
#include "jtn/JTN_CALC.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

constexpr int32_t kRefused = -1;
constexpr uint32_t kTextNotYetWritten = 10084;  // "Function not yet written."
constexpr int32_t kTextLayoutTooSmall = 10782;
constexpr int32_t kTextLayoutTooLarge = 10783;
constexpr UINT kExclamationIcon = MB_ICONWARNING;  // 48
constexpr int32_t kExplorerBrowse = -1;
constexpr int32_t kExplorerChooseForNew = -2;
constexpr int32_t kFirstSimpleCommand = 5004;
constexpr int32_t kLastSimpleCommand = 5036;
constexpr int32_t kHostKindFirst = 1;
constexpr int32_t kHostKindLast = 5;
constexpr int32_t kDimensionStyle = 4;  // a linear drag dimension showing its value

// ---- The command table (ids, sub-command names of the host, action here), in id order ----

// clang-format off
constexpr JunctionCommandRow kCommands[] = {
    {5001, u"RoundaboutStandardExplorer", JCACT_Explorer},
    {5004, u"RoundaboutCreate", JCACT_Create},
    {5005, u"RoundaboutCreateAddRoad", JCACT_NotWritten},
    {5006, u"RoundaboutEdit", JCACT_Edit},
    {5007, u"RoundaboutReport", JCACT_Report},
    {5010, u"RoundaboutAddApproach", JCACT_HostCommand},
    {5012, u"RoundaboutRemoveApproach", JCACT_HostCommand},
    {5013, u"RoundaboutAddCrosswalk", JCACT_HostCommand},
    {5015, u"RoundaboutRemoveCrosswalk", JCACT_HostCommand},
    {5022, u"RoundaboutAddRumbleStrips", JCACT_HostCommand},
    {5023, u"RoundaboutAddRumbleStripsEndPoint", JCACT_NotWritten},
    {5024, u"RoundaboutRemoveRumbleStrips", JCACT_HostCommand},
    {5025, u"RoundaboutAddSplitterIsland", JCACT_HostCommand},
    {5026, u"RoundaboutRemoveSplitterIsland", JCACT_HostCommand},
    {5027, u"RoundaboutAddSpeedStriping", JCACT_HostCommand},
    {5028, u"RoundaboutAddSpeedStripingEndPoint", JCACT_NotWritten},
    {5029, u"RoundaboutRemoveSpeedStriping", JCACT_HostCommand},
    {5030, u"RoundaboutRefresh", JCACT_Resync},
    {5031, u"RoundaboutPreviousRegion", JCACT_HostCommand},
    {5032, u"RoundaboutNextRegion", JCACT_HostCommand},
    {5033, u"RoundaboutPreviousSightline", JCACT_HostCommand},
    {5034, u"RoundaboutNextSightline", JCACT_HostCommand},
    {5035, u"RoundaboutAddSlipLane", JCACT_HostCommand},
    {5036, u"RoundaboutRemoveSlipLane", JCACT_HostCommand},
};
// clang-format on

const JunctionCommandRow *FindCommand(int32_t id) {
  for (const JunctionCommandRow &row : kCommands)
    if (row.ID == id) return &row;
  return nullptr;
}

// ---- The availability table of the picked-point commands, in its source's order ----

enum SimpleAvailability : uint8_t {
  AVAIL_Always,
  AVAIL_WithArms,      // the junction has at least one arm
  AVAIL_ArmWithFlags,  // an arm of the ordered table has a flag of Mask
};
struct SimpleAvailabilityRow {
  int32_t ID;
  SimpleAvailability Rule;
  uint32_t Mask;
};
// Ids absent here (5005..5009, 5011, 5014, 5016..5021, 5023, 5028) are never available.
// clang-format off
constexpr SimpleAvailabilityRow kAvailability[] = {
    {5004, AVAIL_Always, 0},
    {5010, AVAIL_Always, 0},
    {5030, AVAIL_Always, 0},
    {5012, AVAIL_WithArms, 0}, {5013, AVAIL_WithArms, 0}, {5022, AVAIL_WithArms, 0}, {5025, AVAIL_WithArms, 0},
    {5027, AVAIL_WithArms, 0}, {5031, AVAIL_WithArms, 0}, {5032, AVAIL_WithArms, 0}, {5033, AVAIL_WithArms, 0},
    {5034, AVAIL_WithArms, 0}, {5035, AVAIL_WithArms, 0},
    {5015, AVAIL_ArmWithFlags, ARM_PedestrianCrossing},
    {5024, AVAIL_ArmWithFlags, ARM_RumbleStrips},
    {5026, AVAIL_ArmWithFlags, ARM_SplitterIsland},
    {5029, AVAIL_ArmWithFlags, ARM_SpeedStriping},
    {5036, AVAIL_ArmWithFlags, ARM_SlipLanes},
};
// clang-format on

JunctionRoundabout *RoundaboutOf(Junction *junction) {
  return IsJunctionObject(junction) && junction->Type == JUNCTION_Roundabout ? static_cast<JunctionRoundabout *>(junction)
                                                                             : nullptr;
}

int32_t SimpleCommandAvailability(Junction *junction, int32_t command) {
  if (!RoundaboutOf(junction) || command < kFirstSimpleCommand || command > kLastSimpleCommand) return kRefused;
  for (const SimpleAvailabilityRow &row : kAvailability) {
    if (row.ID != command) continue;
    switch (row.Rule) {
      case AVAIL_Always: return 1;
      case AVAIL_WithArms: return CountJunctionArmList(junction) > 0 ? 1 : kRefused;
      case AVAIL_ArmWithFlags: return FindJunctionArmWithFlags(junction, row.Mask, nullptr) == 1 ? 1 : kRefused;
    }
  }
  return kRefused;
}

// ---- Geometry of the picks ----

double Factor(const Junction *junction) {
  const double f = junction->HostData.DBUnitToDwgDistanceFactor;
  return f == 0.0 ? 1.0 : f;
}
double Metres(const Junction *junction, double metres) { return metres * 1e6 * Factor(junction); }

int32_t Sign(double v) { return v > 0.0 ? 1 : v < 0.0 ? -1 : 0; }
// The sign of (p - a) . (b - a): 1 ahead of the line through a square to a -> b, -1 behind it.
int32_t Dot(const sPoint &a, const sPoint &b, const sPoint &p) {
  return Sign((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y));
}
// The sign of (p - origin) . (dx, dy): 1 ahead of the line through origin square to the direction.
int32_t Ahead(const sPoint &origin, double dx, double dy, const sPoint &p) {
  return Sign((p.x - origin.x) * dx + (p.y - origin.y) * dy);
}
// True when p lies strictly on the same side of the line a -> b as reference; a point exactly on the line
// (SideOfLine's band 0) lies on no side.
bool SameSide(const sPoint &a, const sPoint &b, const sPoint &reference, const sPoint &p) {
  const int32_t side = SideOfLine(&a, &b, &p, 0.0);
  return side != 0 && side == SideOfLine(&a, &b, &reference, 0.0);
}

// The arm's sector test against the end of one calculated outer line (the line from the centre to it).
// False with *tested false when the line is empty.
bool InsideOuterLine(const Junction *junction, const JunctionArm *arm, const sPLine &outer, const sPoint &p,
                     bool *tested) {
  const sPLineVertex *end = outer.GetLastVertex();
  *tested = end != nullptr;
  return end && SameSide(junction->Location, end->Point, arm->IntersectPoint, p);
}

// The sector test of (a): against the ends of the calculated entry's and exit's outer lines. *applies
// is false when a needed line is missing, so that the caller falls back to the bisectors.
bool InsideCalculatedSector(const Junction *junction, const JunctionArm *arm, const sPoint &p, bool *applies) {
  *applies = true;
  bool tested = false;
  if (arm->EntryLanesValue() > 0 && !(arm->Flags & ARM_NoEntry)) {
    const bool inside = InsideOuterLine(junction, arm, arm->CalculatedEntry.OuterDefinitionLine, p, &tested);
    if (!tested) *applies = false;
    if (!inside) return false;
  }
  if (arm->ExitLanesValue() > 0 && !(arm->Flags & ARM_NoExit)) {
    const bool inside = InsideOuterLine(junction, arm, arm->CalculatedExit.OuterDefinitionLine, p, &tested);
    if (!tested) *applies = false;
    if (!inside) return false;
  }
  return true;
}

// The point on the arm's side of the bisector of the arm and its neighbour (a line through the centre).
bool InsideBisector(const Junction *junction, const JunctionArm *arm, const JunctionArm *neighbour, const sPoint &p) {
  const sPoint &c = junction->Location;
  const double angle = CalcArmBisectorAngle(&c, arm, neighbour);
  const double reach = std::max(std::hypot(arm->IntersectPoint.x - c.x, arm->IntersectPoint.y - c.y), 1.0);
  const sPoint along{c.x + reach * std::cos(angle), c.y + reach * std::sin(angle), 0.0};
  return SameSide(c, along, arm->IntersectPoint, p);
}

std::vector<JunctionArm *> WalkArms(Junction *junction, bool useList) {
  std::vector<JunctionArm *> arms;
  if (useList) {
    for (auto *arm = static_cast<JunctionArm *>(junction->JunctionArms.Head); arm; arm = NextRecord(arm))
      if (!(arm->Flags & ARM_Deleted)) arms.push_back(arm);
    return arms;
  }
  for (int32_t s = 0; s < kJunctionArmSlots && junction->ArmTable[s].Arm; ++s) arms.push_back(junction->ArmTable[s].Arm);
  return arms;
}

// ---- The picked-point commands ----

// One call of JunctionProcessSimpleCommand on a roundabout.
struct SimpleCall {
  JunctionRoundabout *Roundabout;
  JunctionArm *Arm;  // the arm the command acts on (null for 5004 and 5010)
  sPoint Point;
  bool Dragging;
};
// What a command did: its result and whether it changed the junction (for the editing dialog).
struct SimpleOutcome {
  int32_t Result;
  bool Changed;
};
constexpr SimpleOutcome kNotApplied{kRefused, false};
constexpr SimpleOutcome kApplied{1, true};

void SetDragFlag(JunctionArm *arm, uint32_t bit, bool dragging) {
  if (dragging)
    arm->DragFlags |= bit;
  else
    arm->DragFlags &= ~bit;
}
void MarkArmStale(Junction *junction, JunctionArm *arm, uint32_t calculationFlag) {
  arm->CalculationFlags &= ~calculationFlag;
  junction->CalculationState &= ~kCalcGeometryCurrent;
}
// The arm and its next arm with an exit recalculated from scratch, and the junction with them.
void RecalculateArmAndNextExit(JunctionRoundabout *r, JunctionArm *arm) {
  JunctionArm *next = arm->GetNextExitArm(r);
  arm->CalculationFlags = 0;
  if (next) next->CalculationFlags = 0;
  r->CalculationState = 0;
  RecalculateJunction(r, 0);
}

SimpleOutcome PlaceRoundabout(const SimpleCall &c) {
  c.Roundabout->Location = c.Point;
  c.Roundabout->CalculationState = 0;
  RecalculateJunction(c.Roundabout, 0);
  return kApplied;
}

// The picked-point form has no alignment to give the new arm, so AddJunctionArm refuses it (10223) and
// the arm is freed again.
SimpleOutcome AddApproach(const SimpleCall &c) {
  JunctionRoundabout *r = c.Roundabout;
  JunctionArm *arm = nullptr;
  if (CreateJunctionArm(r, &arm, nullptr, nullptr) != 1 || !arm) return kNotApplied;
  GetFreeArmIndex(r, &arm->ArmIndex);
  if (!r->JunctionArms.Head) r->BaseArmIndex = arm->ArmIndex;
  const int32_t added = AddJunctionArm(r, arm, 1, nullptr, nullptr, 0);
  if (added == 1)
    UpdateEditJunction(r, nullptr);
  else
    DeleteJunctionArm(&arm);
  r->CalculationState = 0;
  return SimpleOutcome{added, true};
}

SimpleOutcome RemoveApproach(const SimpleCall &c) {
  if (c.Dragging) {
    AddJunctionMarker(c.Roundabout, MARKER_Remove, &c.Arm->IntersectPoint, nullptr, nullptr);
    return kApplied;
  }
  const int32_t removed = RemoveJunctionArm(c.Roundabout, c.Arm, 1, 0);
  UpdateEditJunction(c.Roundabout, nullptr);
  c.Roundabout->CalculationState = 0;
  return SimpleOutcome{removed, true};
}

SimpleOutcome AddCrosswalk(const SimpleCall &c) {
  JunctionRoundabout *r = c.Roundabout;
  JunctionArm *arm = c.Arm;
  sPoint at{};
  const double offset = DistanceAlongArmEntry(r, arm, &c.Point, 0.0, &at);
  if (offset < 0.0) return kNotApplied;
  arm->Flags |= ARM_PedestrianCrossing;
  if (arm->EntryCrossing.Type == 0) arm->EntryCrossing.Type = 1;
  if (arm->ExitCrossing.Type == 0) arm->ExitCrossing.Type = 99;
  for (JunctionArmCrossing *crossing : {&arm->EntryCrossing, &arm->ExitCrossing}) {
    crossing->Offset = offset;
    if (!(crossing->Width > 0.0)) crossing->Width = Metres(r, 2.5);
  }
  if (c.Dragging && ShowJunctionDragDimensions(r))
    SetJunctionDimension(r, kDimensionStyle, &arm->EntryIntersect.IslandIntersect, &at, offset, nullptr, 0);
  SetDragFlag(arm, 8, c.Dragging);
  MarkArmStale(r, arm, kArmCalcCrossing);
  return kApplied;
}

SimpleOutcome RemoveCrosswalk(const SimpleCall &c) {
  JunctionArm *arm = c.Arm;
  if (!(arm->Flags & ARM_PedestrianCrossing)) return kNotApplied;
  if (c.Dragging) {
    for (const JunctionArmCrossing *crossing : {&arm->EntryCrossing, &arm->ExitCrossing})
      AddJunctionMarker(c.Roundabout, MARKER_Remove, nullptr, &crossing->InnerLine, &crossing->OuterLine);
  } else {
    arm->Flags &= ~uint32_t(ARM_PedestrianCrossing);
    DropArmCrossingSignLocations(c.Roundabout, arm);
  }
  MarkArmStale(c.Roundabout, arm, kArmCalcCrossing);
  return kApplied;
}

// The rumble strip or the speed striping of an arm, with the bits that belong to it.
struct StripesKind {
  JunctionArmStripes JunctionArm::*Stripes;
  uint32_t Flag;             // Flags and DragFlags bit value
  uint32_t CalculationFlag;  // CalculationFlags bit value of the built stripes
};
constexpr StripesKind kRumbleStrips{&JunctionArm::EntryRumbleStrip, ARM_RumbleStrips, kArmCalcRumbleStrips};
constexpr StripesKind kSpeedStriping{&JunctionArm::EntrySpeedStriping, ARM_SpeedStriping, 0x4000};

SimpleOutcome AddStripes(const SimpleCall &c, const StripesKind &kind) {
  JunctionRoundabout *r = c.Roundabout;
  JunctionArm *arm = c.Arm;
  JunctionArmStripes &s = arm->*kind.Stripes;
  sPoint at{};
  const double d = DistanceAlongArmEntry(r, arm, &c.Point, 0.0, &at);
  if (d < 0.0) return kNotApplied;
  arm->Flags |= kind.Flag;
  if (s.Type == 0) s.Type = 1;
  double length = s.OuterOffset - s.InnerOffset;
  if (!(length > 0.0)) length = s.Length;
  if (!(length > 0.0)) length = Metres(r, 20.0);
  s.Length = length;
  s.OuterOffset = d;
  s.InnerOffset = d - length;
  if (s.InnerOffset < 0.0) {
    s.InnerOffset = 0.0;
    s.OuterOffset = length;
  }
  if (c.Dragging && ShowJunctionDragDimensions(r))
    SetJunctionPolylineDimension(r, kDimensionStyle, &arm->EntryIntersect.IslandIntersect, &at,
                                 &arm->CalculatedEntry.InnerDefinitionLine, s.OuterOffset, nullptr, 0);
  SetDragFlag(arm, kind.Flag, c.Dragging);
  MarkArmStale(r, arm, kind.CalculationFlag);
  return kApplied;
}

SimpleOutcome AddRumbleStrips(const SimpleCall &c) { return AddStripes(c, kRumbleStrips); }

// Rumble strips leave no room for speed striping: the strip is marked as what prevents it.
SimpleOutcome AddSpeedStriping(const SimpleCall &c) {
  JunctionArm *arm = c.Arm;
  if (!(arm->Flags & ARM_RumbleStrips)) return AddStripes(c, kSpeedStriping);
  const JunctionArmStripes &strip = arm->EntryRumbleStrip;
  if (c.Dragging)
    AddJunctionMarker(c.Roundabout, MARKER_Blocking, nullptr, &strip.StripeAlignment[0], &strip.StripeAlignment[1]);
  MarkArmStale(c.Roundabout, arm, kSpeedStriping.CalculationFlag);
  return kNotApplied;
}

SimpleOutcome RemoveStripes(const SimpleCall &c, const StripesKind &kind) {
  JunctionArm *arm = c.Arm;
  if (!(arm->Flags & kind.Flag)) return kNotApplied;
  const JunctionArmStripes &s = arm->*kind.Stripes;
  if (c.Dragging)
    AddJunctionMarker(c.Roundabout, MARKER_Remove, nullptr, &s.StripeAlignment[0], &s.StripeAlignment[1]);
  else
    arm->Flags &= ~kind.Flag;
  MarkArmStale(c.Roundabout, arm, kind.CalculationFlag);
  return kApplied;
}
SimpleOutcome RemoveRumbleStrips(const SimpleCall &c) { return RemoveStripes(c, kRumbleStrips); }
SimpleOutcome RemoveSpeedStriping(const SimpleCall &c) { return RemoveStripes(c, kSpeedStriping); }

// The splitter island's calculation restarts: its built mark and flags cleared, the fastest lines kept
// as valid (bit value 4) while the geometry is redone.
void MarkIslandStale(JunctionRoundabout *r, JunctionArm *arm) {
  arm->SplitterIsland.Flags2 = 0;
  MarkArmStale(r, arm, kArmCalcSplitterIsland);
  r->CalculationState |= kCalcFastestLines;
}

// An element an arm has or has not (the splitter island, the slip lanes): its Flags bit value, what its
// change makes stale, and the sign locations that go with it (null: none).
struct ArmElement {
  uint32_t Flag;
  void (*Stale)(JunctionRoundabout *r, JunctionArm *arm);
  int32_t (*DropSigns)(Junction *junction, JunctionArm *arm);
};
constexpr ArmElement kSplitterIsland{ARM_SplitterIsland, MarkIslandStale, DropArmSplitterIslandSignLocations};
constexpr ArmElement kSlipLanes{ARM_SlipLanes, RecalculateArmAndNextExit, nullptr};

// Added at once, also while dragging; the marker shows where.
SimpleOutcome AddArmElement(const SimpleCall &c, const ArmElement &element) {
  JunctionArm *arm = c.Arm;
  if (arm->Flags & element.Flag) return kNotApplied;
  arm->Flags |= element.Flag;
  element.Stale(c.Roundabout, arm);
  if (c.Dragging) AddJunctionMarker(c.Roundabout, MARKER_Add, &arm->IntersectPoint, nullptr, nullptr);
  return kApplied;
}

// Marked while dragging, removed on the final pick.
SimpleOutcome RemoveArmElement(const SimpleCall &c, const ArmElement &element) {
  JunctionArm *arm = c.Arm;
  if (!(arm->Flags & element.Flag)) return kNotApplied;
  if (c.Dragging) {
    AddJunctionMarker(c.Roundabout, MARKER_Remove, &arm->IntersectPoint, nullptr, nullptr);
    return kApplied;
  }
  arm->Flags &= ~element.Flag;
  if (element.DropSigns) element.DropSigns(c.Roundabout, arm);
  element.Stale(c.Roundabout, arm);
  return kApplied;
}
SimpleOutcome AddSplitterIsland(const SimpleCall &c) { return AddArmElement(c, kSplitterIsland); }
SimpleOutcome RemoveSplitterIsland(const SimpleCall &c) { return RemoveArmElement(c, kSplitterIsland); }
SimpleOutcome AddSlipLane(const SimpleCall &c) { return AddArmElement(c, kSlipLanes); }
SimpleOutcome RemoveSlipLane(const SimpleCall &c) { return RemoveArmElement(c, kSlipLanes); }

// How each picked-point command runs: which arm it needs, the marker kind it shows while dragging (taken
// away again at every call), and whether it shows a drag dimension.
enum SimpleArmPick : uint8_t {
  PICK_None,   // acts on the junction
  PICK_Table,  // the arm of the ordered table under the point
  PICK_List,   // the arm of the arm list under the point
};
struct SimpleCommandRow {
  int32_t ID;
  SimpleOutcome (*Run)(const SimpleCall &call);
  SimpleArmPick Pick;
  int32_t MarkerKind;  // 0: none
  bool Dimension;
};
// clang-format off
constexpr SimpleCommandRow kSimpleCommands[] = {
    {5004, PlaceRoundabout, PICK_None, MARKER_Free, false},
    {5010, AddApproach, PICK_None, MARKER_Free, false},
    {5012, RemoveApproach, PICK_List, MARKER_Remove, false},
    {5013, AddCrosswalk, PICK_Table, MARKER_Free, true},
    {5015, RemoveCrosswalk, PICK_Table, MARKER_Remove, false},
    {5022, AddRumbleStrips, PICK_Table, MARKER_Free, true},
    {5024, RemoveRumbleStrips, PICK_Table, MARKER_Remove, false},
    {5025, AddSplitterIsland, PICK_Table, MARKER_Add, false},
    {5026, RemoveSplitterIsland, PICK_Table, MARKER_Remove, false},
    {5027, AddSpeedStriping, PICK_Table, MARKER_Blocking, true},
    {5029, RemoveSpeedStriping, PICK_Table, MARKER_Remove, false},
    {5035, AddSlipLane, PICK_Table, MARKER_Add, false},
    {5036, RemoveSlipLane, PICK_Table, MARKER_Remove, false},
};
// clang-format on

SimpleOutcome RunSimpleCommand(JunctionRoundabout *r, int32_t command, const sPoint &point) {
  const SimpleCommandRow *row = nullptr;
  for (const SimpleCommandRow &candidate : kSimpleCommands)
    if (candidate.ID == command) row = &candidate;
  if (!row) return kNotApplied;
  // Only what the current cursor position would change is shown.
  if (row->MarkerKind != MARKER_Free) RemoveJunctionMarkers(r, row->MarkerKind);
  if (row->Dimension) ClearJunctionDimensions(r, 0);
  SimpleCall call{r, nullptr, point, IsJunctionBeingDragged(r)};
  if (row->Pick != PICK_None) {
    call.Arm = FindJunctionArmAtPoint(r, &point, row->Pick == PICK_List);
    if (!call.Arm) return SimpleOutcome{1, false};
  }
  return row->Run(call);
}

// ---- Creation ----

// The drawing-scale question before the drawing's first engine object: 1 to go on.
int32_t AskDrawingScale(DrawingSettings *current) {
  GlobalVariables *gv = gGlobals;
  if ((gv && gv->IsGeodrin) || !current || !current->PromptScale || current->EntityList.Head) return 1;
  return CheckDrawingScale(nullptr, current, STRUCTID_JunctionRoundabout);
}

// The text of the screen-size question for the junction, 0 when its size suits the view (or there is
// no view to compare with).
int32_t ScreenSizeQuestion(Junction *junction) {
  const JunctionRoundabout *r = RoundaboutOf(junction);
  const double size = r ? 5.0 * (r->InscribedCircleRadius() + r->CurbOffset) : 5.0 * Metres(junction, 10.0);
  double view = 0.0, gripSize = 0.0, twist = 0.0;
  int32_t pixels = 0, plan = 0;
  if (GetHostCadViewDetails(&view, &pixels, &plan, &gripSize, &twist) != 1) return 0;
  if (view / 100.0 > size) return kTextLayoutTooSmall;
  if (size > 2.0 * view / 3.0) return kTextLayoutTooLarge;
  return 0;
}

int32_t MakeJunction(DrawingSettings *current, JunctionStandard *standard, Junction **junction, int32_t type) {
  CreateJunction(0, current ? current->DwgDatabase : nullptr, junction, type, standard);
  // CreateJunction answers 1 also when it could make nothing: no junction is no success.
  if (!*junction) return kRefused;
  if (JunctionRoundabout *r = RoundaboutOf(*junction)) SetRoundaboutIslandDefaults(r, standard);
  return 1;
}

void SendCreationWayPoint(const JunctionStandard *standard) {
  const WaypointAttribute attributes[] = {
      WaypointTextAttribute(u"KPN.STANDARD", sCharPtr(standard->Head.Name)),
      WaypointTextAttribute(u"KPN.OBJTYPE", u"Roundabout"),
  };
  LogDesktopAnalyticsWayPoint(u"KPN.CREATEENTITY", u"KPN.CREATEENTITY_STATE", attributes, 2);
}

// The roundabout standard to make a new roundabout from: the given one, the default one, or the one the
// user picks in the explorer. Null when none.
JunctionStandard *StandardForNewRoundabout(JunctionStandard *given) {
  if (given) return given;
  if (JunctionStandard *standard = GetDefaultJunctionStandard(0)) return standard;
  JunctionStandard *chosen = nullptr;
  JunctionExplorer(CurrentDrawingSettingsPtr(), kExplorerChooseForNew, &chosen);
  return chosen ? chosen : GetDefaultJunctionStandard(0);
}

int32_t CreateRoundaboutCommand(DrawingSettings *settings, JunctionStandard *given) {
  JunctionStandard *standard = StandardForNewRoundabout(given);
  if (!standard) return kRefused;
  DrawingSettings *drawing = settings ? settings : CurrentDrawingSettingsPtr();
  JunctionStandard *pooled = CopyJunctionStandardToPool(drawing, JunctionStandardPoolOf(drawing), standard);
  Junction *junction = nullptr;
  const int32_t made = CreateJunctionInDrawing(pooled, 1, &junction, JUNCTION_Roundabout);
  if (made != 1) return made;
  junction->Standard = pooled;
  ++pooled->Head.UseCount;
  const int32_t accepted = ShowAddJunctionDialog(junction);
  int32_t result = accepted == kServiceAbsent ? kServiceAbsent : 0;
  if (accepted == 1) {
    ValidateMelbrinCadEntityLayers(junction);
    result = StartInteractiveCommandInHost(drawing, junction, JCMD_Create);
    // Once started, the host command owns the junction (it deletes a roundabout that is never placed).
    if (result != kServiceAbsent) {
      SendCreationWayPoint(pooled);
      return result;
    }
  }
  --pooled->Head.UseCount;
  DropJunction(&junction);
  return result;
}

}  // namespace

const JunctionCommandRow *JunctionCommandTable(int32_t *count) {
  if (count) *count = int32_t(std::size(kCommands));
  return kCommands;
}

// ---- The command entry ----

int32_t StartJunctionDesignCommand(DrawingSettings *settings, int32_t command, JunctionStandard *standard) {
  const JunctionCommandRow *row = FindCommand(command);
  const JunctionCommandAction action = row ? row->Action : JCACT_NotWritten;
  if (action == JCACT_Explorer) {
    JunctionStandard *chosen = nullptr;
    return JunctionExplorer(settings, kExplorerBrowse, &chosen);
  }
  if (action == JCACT_Report) {
    ShowRoundaboutReportDialog(CurrentDrawingSettingsPtr(), 0);
    return 1;
  }
  if (action == JCACT_Create) return CreateRoundaboutCommand(settings, standard);

  int32_t count = 0;
  void *selected = GetCurrentSelectionSetMelbrinCadEntity(STRUCTID_JunctionRoundabout, &count);
  if (!selected) selected = GetCurrentSelectionSetMelbrinCadEntity(STRUCTID_JunctionIntersection, &count);
  Junction *junction = IsJunctionObject(selected) ? static_cast<Junction *>(selected) : nullptr;
  switch (action) {
    case JCACT_Edit:
      if (!junction) return StartInteractiveCommandInHost(settings, nullptr, command);
      // The dialog stays open beside the drawing and says so in the block's word: every later change
      // refreshes it.
      EditJunction(nullptr, junction->Type, junction->HostData.ID, 0, nullptr);
      return 1;
    case JCACT_Resync:
      return ArcadyResyncCommand(settings, RoundaboutOf(junction), count);
    case JCACT_HostCommand:
      return StartInteractiveCommandInHost(settings, junction, command);
    default:
      DisplayCoreStringMsgBox(nullptr, kTextNotYetWritten, 0, kExclamationIcon, nullptr, nullptr);
      return 1;
  }
}

int32_t CreateJunctionInDrawing(JunctionStandard *standard, int32_t checkScale, Junction **junction, int32_t type) {
  Junction *local = nullptr;
  Junction **out = junction ? junction : &local;
  *out = nullptr;
  DrawingSettings *current = CurrentDrawingSettingsPtr();
  const int32_t asked = AskDrawingScale(current);
  if (asked != 1) return asked;
  int32_t result = MakeJunction(current, standard, out, type);
  GlobalVariables *gv = gGlobals;
  DrawingSettings *own = *out ? (*out)->HostData.Settings : nullptr;
  if (result == 1 && checkScale && !(gv && gv->IsGeodrin) && own && own->AutoCheckScale) {
    if (const int32_t question = ScreenSizeQuestion(*out)) {
      const int32_t confirmed = ConfirmScale(own, question);
      DropJunction(out);
      // A confirmed scale may have changed the drawing's scale: the junction is made again under it.
      result = confirmed == 1 ? MakeJunction(current, standard, out, type) : 0;
    }
  }
  // Nobody asked for the junction: it is not left behind in the drawing.
  if (!junction) DropJunction(&local);
  return result;
}

int32_t SetRoundaboutIslandDefaults(JunctionRoundabout *roundabout, JunctionStandard *standard) {
  if (!roundabout) return kRefused;
  JunctionRoundabout *r = roundabout;
  r->Standard = standard;
  if (standard && standard->Type == JUNCTION_Roundabout) {
    const RoundaboutIslandDesign &island = standard->Roundabout.Island;
    const double scale = Factor(r);
    double value = 0.0;
    if (!(r->CentreIslandDiameter > 0.0) &&
        GetFirstDesignStandardsValue(r, &island.CentreIslandDiameter, &value, &scale) == 1)
      r->CentreIslandDiameter = value;
    if (GetFirstDesignStandardsValue(r, &island.ApronWidth, &value, &scale) == 1) r->ApronWidth = value;
    if (r->CirculatoryLanes < 1) {
      int32_t lanes = 0;
      r->CirculatoryLanes = GetFirstDesignStandardsValueLong(r, &island.CirculatoryLanes, &lanes) == 1 ? lanes : 1;
    }
    const int32_t lanes = std::clamp(r->CirculatoryLanes, int32_t(0), std::min(kJunctionCirculatoryLanes, kStandardCirculatoryLanes));
    for (int32_t i = 0; i < lanes; ++i)
      if (!(r->CirculatoryLaneWidths[i] > 0.0) &&
          GetFirstDesignStandardsValue(r, &island.CirculatoryLaneWidth[i], &value, &scale) == 1)
        r->CirculatoryLaneWidths[i] = value;
  }
  if (r->CentreIslandDiameter < 0.0) r->CentreIslandDiameter = Metres(r, 10.0);
  r->CirculatoryLanes = std::clamp(r->CirculatoryLanes, int32_t(1), kJunctionCirculatoryLanes);
  return 1;
}

// ---- The picked-point entry ----

int32_t JunctionProcessSimpleCommand(Junction *junction, int32_t command, const sPoint *point, int32_t test) {
  if (test) return SimpleCommandAvailability(junction, command);
  if (!IsJunctionObject(junction) || !point) return kRefused;
  SimpleOutcome outcome = kNotApplied;
  JunctionRoundabout *r = RoundaboutOf(junction);
  if (r && command >= kFirstSimpleCommand && command <= kLastSimpleCommand) outcome = RunSimpleCommand(r, command, *point);
  if (!junction->HostData.EditedInDrag) junction->CalculationState = 0;
  if (outcome.Changed && !IsJunctionBeingDragged(junction)) RefreshOpenJunctionEditingDialog();
  return outcome.Result;
}

JunctionArm *FindJunctionArmAtPoint(Junction *junction, const sPoint *point, bool useList) {
  if (!junction || !point) return nullptr;
  const sPoint &p = *point;
  const std::vector<JunctionArm *> arms = WalkArms(junction, useList);
  const size_t n = arms.size();
  for (size_t i = 0; i < n; ++i) {
    JunctionArm *arm = arms[i];
    // 1. On the arm's side of the line through the centre square to the arm.
    if (Dot(junction->Location, arm->IntersectPoint, p) <= 0) continue;
    // 2. (a) Between the arm's calculated outer lines.
    if (!useList && !(arm->Flags & ARM_CalculationFailed)) {
      bool applies = true;
      const bool inside = InsideCalculatedSector(junction, arm, p, &applies);
      if (applies) {
        if (inside) return arm;
        continue;
      }
    }
    // (b) A lone arm takes its whole side; (c) else between the bisectors with its neighbours.
    if (n == 1) return arm;
    JunctionArm *next = arms[(i + 1) % n], *previous = arms[(i + n - 1) % n];
    if (InsideBisector(junction, arm, next, p) && (previous == next || InsideBisector(junction, arm, previous, p)))
      return arm;
  }
  return nullptr;
}

double DistanceAlongArmEntry(Junction *junction, JunctionArm *arm, const sPoint *point, double beyond, sPoint *out) {
  if (!junction || !arm || !point) return -1.0;
  const sPoint &p = *point;
  const sPoint &island = arm->EntryIntersect.IslandIntersect;
  const sPLine &inner = arm->CalculatedEntry.InnerDefinitionLine;
  // 1. Inside the junction: on the centre's side of the line through the intersect point.
  if (Dot(arm->IntersectPoint, junction->Location, p) > 0) {
    if (out) *out = island;
    return 0.0;
  }
  const sPLineVertex *first = inner.GetFirstVertex();
  if (!first) return -1.0;
  // 2. Beyond the line square to the alignment at beyond past the blend point, seen from the centre.
  const double ux = std::cos(arm->BlendPointAngle), uy = std::sin(arm->BlendPointAngle);
  const sPoint limit{arm->BlendPoint.x + beyond * ux, arm->BlendPoint.y + beyond * uy, 0.0};
  const int32_t centreSide = Ahead(limit, ux, uy, junction->Location);
  if (centreSide != 0 && Ahead(limit, ux, uy, p) == -centreSide) {
    if (out) *out = first->Point;
    return Distance2D(&island, &first->Point);
  }
  // 3. Along the inner definition line.
  sPoint nearest{};
  if (MinDistanceTosPLine(&inner, &p, &nearest, nullptr, nullptr, nullptr, nullptr) != 1) return -1.0;
  if (out) *out = nearest;
  return Distance2D(&island, &nearest);
}

// ---- The editing dialog ----

void SetJunctionEditingDialogOpen(int32_t open) {
  if (gGlobals) GVInt32(gGlobals, kJunctionEditingDialogOpenOffset) = open;
}
int32_t JunctionEditingDialogOpen() { return gGlobals ? GVInt32(gGlobals, kJunctionEditingDialogOpenOffset) : 0; }

void RefreshOpenJunctionEditingDialog() {
  GlobalVariables *gv = gGlobals;
  if (!gv || gv->HostKind < kHostKindFirst || gv->HostKind > kHostKindLast || !JunctionEditingDialogOpen()) return;
  EditJunction(nullptr, -1, -1, 0, nullptr);
}
