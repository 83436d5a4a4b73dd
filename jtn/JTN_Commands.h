/*
** The junction design commands: the one entry the host's command handler calls for every junction
** command of the user (StartJunctionDesignCommand, slot 10976), the making of a new junction with its
** scale checks (CreateJunctionInDrawing, slot 10984), and the picked-point entry that the host calls in
** test mode, on every cursor move and on the final pick (JunctionProcessSimpleCommand, slot 11096), with
** the two picks it rests on: the arm whose sector holds a point and the distance of a point along an
** arm's entry. The command ids and the availability of each are tables kept as data (JTN_Commands.cpp).
**
** Units: lengths are database units (1 m = 1,000,000 x the junction's drawing-unit factor, 0 counting as
** 1); angles radians anticlockwise from +x.
**
** Surprising on purpose:
**   - A dragging call (either drag-state byte of the junction set) shows markers and drag dimensions of
**     what would change and already applies the change to the (drag) junction; the final call (both bytes
**     clear) applies it and takes the markers away. Each call first takes away the markers and drag
**     dimensions its own command showed before, so that only those of the current cursor position stay.
**   - Whether the junction editing dialog is open is the block's word (inc/JunctionEditingDialog.h),
**     which the user-interface module sets as it opens and closes the dialog: the edit command only asks
**     for the dialog.
*/
#pragma once
#include <cstdint>

struct DrawingSettings;
struct Junction;
struct JunctionArm;
struct JunctionRoundabout;
struct JunctionStandard;
struct sPoint;

// The junction command ids (5001 .. 5036) named where the code tests for one.
enum JunctionCommandID : int32_t {
  JCMD_StandardExplorer = 5001,
  JCMD_Create = 5004,
  JCMD_Edit = 5006,
  JCMD_Report = 5007,
  JCMD_AddApproach = 5010,
  JCMD_RemoveApproach = 5012,
  JCMD_AddCrosswalk = 5013,
  JCMD_RemoveCrosswalk = 5015,
  JCMD_AddRumbleStrips = 5022,
  JCMD_RemoveRumbleStrips = 5024,
  JCMD_AddSplitterIsland = 5025,
  JCMD_RemoveSplitterIsland = 5026,
  JCMD_AddSpeedStriping = 5027,
  JCMD_RemoveSpeedStriping = 5029,
  JCMD_Refresh = 5030,
  JCMD_AddSlipLane = 5035,
  JCMD_RemoveSlipLane = 5036,
};

// What StartJunctionDesignCommand does with an id.
enum JunctionCommandAction : uint8_t {
  JCACT_Explorer,      // the standards explorer
  JCACT_Create,        // a new roundabout
  JCACT_NotWritten,    // text 10084 "Function not yet written." in a message box
  JCACT_Edit,          // the editing dialog of the selected junction; without one the host command
  JCACT_Report,        // the roundabout report dialog
  JCACT_HostCommand,   // the interactive command in the host
  JCACT_Resync,        // the capacity-program resynchronisation
};
struct JunctionCommandRow {
  int32_t ID;
  const char16_t *SubCommand;  // the name of the host command table
  JunctionCommandAction Action;
};
// The command table in id order; *count receives the number of rows. Ids not in it show text 10084.
const JunctionCommandRow *JunctionCommandTable(int32_t *count);

// Runs one junction command of the user for the drawing of settings; standard (may be null) is the one
// to make a roundabout from. 5001: the explorer's result; 5004: -1 when no standard can be found, 0 when
// the scale or the add dialog is declined, else the result of the host command's start (the new junction
// is the host's then; -11 without the host service, the junction freed); the editing, report and
// not-yet-written steps: 1; host commands: the host's result (-11 without it).
int32_t StartJunctionDesignCommand(DrawingSettings *settings, int32_t command, JunctionStandard *standard);

// Makes a junction of type (20 roundabout, 21 intersection) from standard in the current drawing into
// *junction (a local pointer when null, the junction then freed), with the drawing-scale question before
// the drawing's first engine object and, with checkScale, the screen-size check. The result of
// CreateJunction (1) on success; -1 when no junction could be made; the drawing-scale question's
// answer when not 1; 0 when the user declines to confirm the screen-size check (nothing kept).
int32_t CreateJunctionInDrawing(JunctionStandard *standard, int32_t checkScale, Junction **junction, int32_t type);

// The island values of a roundabout from its standard where the roundabout has none (see the source).
// 1; -1 without a roundabout.
int32_t SetRoundaboutIslandDefaults(JunctionRoundabout *roundabout, JunctionStandard *standard);

// The picked-point commands. Test mode (test non-zero): 1 when the command can apply to the junction,
// else -1; nothing changes. Edit mode: -1 for a null junction or point, for a junction that is not a
// roundabout, an id outside 5004..5036 or one without an action; 1 when the pick found no arm; for 5010
// the result of adding the arm (always -1: the picked-point form has no alignment to give); for 5012 on
// the final pick the result of removing the arm; 1 when the command applied, -1 when its arm did not
// qualify (it already has, or lacks, what the command adds or removes). Whatever the outcome, a junction
// whose first drag-state byte is clear ends with CalculationState 0.
int32_t JunctionProcessSimpleCommand(Junction *junction, int32_t command, const sPoint *point, int32_t test);

// The arm whose sector holds the point: the ordered table's arms (useList false) or the arm list's, the
// first that passes; null when none (or for null arguments).
JunctionArm *FindJunctionArmAtPoint(Junction *junction, const sPoint *point, bool useList);

// The distance from the entry's IslandIntersect along the arm's entry to the point: 0 (out = the
// IslandIntersect) inside the junction, the length to the entry's inner definition line's first vertex
// (out = that vertex) beyond the line square to the arm at beyond past its blend point, else to the
// point's nearest point on that line (out = it). -1 (out untouched) when the distance cannot be formed:
// null arguments or an entry without an inner definition line.
double DistanceAlongArmEntry(Junction *junction, JunctionArm *arm, const sPoint *point, double beyond, sPoint *out);

// The block's word for the open junction editing dialog (non-zero: open); nothing without a block.
void SetJunctionEditingDialogOpen(int32_t open);
int32_t JunctionEditingDialogOpen();
// Asks the user-interface module to refresh the editing dialog (EditJunction (none, -1, -1, 0, none))
// when the host kind is 1 to 5 and the dialog is open; nothing otherwise.
void RefreshOpenJunctionEditingDialog();

// ---- The visibility navigation (jtn/JTN_Navigation.cpp) ----

// Navigation commands 5031 previous region, 5032 next region, 5033 previous sight line, 5034 next sight
// line.
enum VisibilityNavigationCommand : int32_t {
  JCMD_PreviousRegion = 5031,
  JCMD_NextRegion = 5032,
  JCMD_PreviousSightLine = 5033,
  JCMD_NextSightLine = 5034,
};
// At most this many checks take part in one step.
constexpr int32_t kVisibilityNavigationChecks = 200;
// Makes the previous or next sight-line check of the junction (or of the same kind, at the previous or
// next arm) the one shown; the settings are not read. The checks order by ArmIndex, then Name (exact).
// A check qualifies only while its FailureCode is 0. 1 when a check was made active (the junction
// recalculated, marked changed and its editing dialog refreshed), also when no check takes part; -1
// without a junction or when none qualifies (the checks that took part are then all inactive).
int32_t ProcessVisibilityNavigation(DrawingSettings *settings, Junction *junction, int32_t command);

// ---- Sign locations of arm features (jtn/JTN_SignageCalc.cpp) ----
// Drop the arm's sign locations measured from its crossing (position 1 or 5, longitudinal method 21) or
// standing on its splitter island (positions 50 to 53). 1; -1 for nulls.
int32_t DropArmCrossingSignLocations(Junction *junction, JunctionArm *arm);
int32_t DropArmSplitterIslandSignLocations(Junction *junction, JunctionArm *arm);
