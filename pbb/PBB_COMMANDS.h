/*
** Airport stand commands, grips, stop lines and transforms: the engine side of the stand commands of
** the central handler's group 60 (start, the preparation with its dialogs, one execution per picked
** point, the tidy-up), making a stand in the drawing with its scale check, stand lines from two points or
** from a drawn polyline, the grips of a stand and what moving each does, and moving, turning and
** transforming a stand. Owns no record: the command state is the host's InteractiveCommandData, whose
** six stand pointers hold what a preparation made until the tidy-up frees it; grips are the drawing
** model's DwgEntityGrip.
**
** Surprising on purpose:
**   - A grip's kind is signed (bridges -10, a centre line's start -20, services -30) and acts by its
**     absolute value; kinds 12 to 14 are handled when moved but never made.
**   - Bridge grips (10 and 11) are made and counted only over the bridges that are shown (DrawFlags
**     without 2 and 4), so a hidden bridge before the dragged one cannot shift the count.
**   - Kind-20 grips carry one running index over all shown centre lines: start, end, then two for every
**     shown stop point, line after line; the move walks the lines the same way.
**   - An execution step copies the prepared item, never takes it: the host's drag runs the step on a
**     fresh copy of the stand for every sample.
**   - A transform moves only the stored positions and directions (stand, bridges with their parked
**     chains, services, centre lines); stop points, docked aircraft and docked chains are derived and
**     follow at the next recalculation. Lengths stay: a scaled stand is the stand built at the
**     transformed places, not a scaled copy of its bridges. A mirror turns the bridges' leg angles the
**     other way (parked turns and turn limits), so a mirrored stand parks its bridges as the mirror
**     image of the original.
**   - The scale check compares the view with 50 m in drawing units (50,000,000 x f).
**
** Results: 1 success, -1 failure or missing arguments, the dialogs' and services' own results passed on.
*/
#pragma once
#include "inc/AirportStand.h"

#include <cstdint>

struct DrawingSettings;
struct DwgEntityGrip;
struct DwgEntityGripList;
struct InteractiveCommandData;
struct sMatrix;
struct sPLine;

// Grip kinds of a stand (the absolute value of DwgEntityGrip::GripType read as signed).
enum StandGripKind : int32_t {
  STANDGRIP_MoveStand = 0,
  STANDGRIP_MoveBridge = 10,
  STANDGRIP_MoveBridgeLeg = 11,
  STANDGRIP_AdjustLegWidth = 12,
  STANDGRIP_AdjustBufferWidth = 13,
  STANDGRIP_AdjustLegStairs = 14,
  STANDGRIP_AdjustStopCentreLine = 20,
  STANDGRIP_MoveService = 30,
};

// The stand commands (the central handler's sub-commands of group 60).
enum StandCommandID : int32_t {
  STANDCMD_Explorer = 6000,
  STANDCMD_Report = 6001,
  STANDCMD_Wizard = 6002,
  STANDCMD_NewStand = 6003,
  STANDCMD_EditStand = 6004,
  STANDCMD_NewStandLine = 6005,
  STANDCMD_NewStandLineEndPt = 6006,
  STANDCMD_PickStandLine = 6007,
  STANDCMD_DeleteStandLine = 6008,
  STANDCMD_NewStopLine = 6009,
  STANDCMD_DeleteStopLine = 6010,
  STANDCMD_NewBridge = 6011,
  STANDCMD_EditBridge = 6012,
  STANDCMD_DeleteBridge = 6013,
  STANDCMD_DockAircraft = 6014,
  STANDCMD_UndockAircraft = 6015,
  STANDCMD_NewServicePoint = 6016,
  STANDCMD_DeleteServicePoint = 6017,
  STANDCMD_DeleteStand = 6088,
};

// The name of a grip kind, by its absolute value ("MoveStand" .. "MoveService"); "None" for any other.
const char16_t *GetStandGripName(int32_t kind);
// The command's name without the "quro" prefix ("BoardingBridgeNewStand", ...); null for another id
// (6006 has none: it is the second point of 6005).
const char16_t *GetStandCommandName(int32_t command);

// ---- Commands ---------------------------------------------------------------------------------------------

// 6000 the bridge library explorer; 6001 and 6002 nothing (1); 6003 a new stand, placed through the
// host's interactive command once the add-stand dialog confirms it (dropped otherwise); 6004 the stand
// editor on the stand's number (-1 without a stand); any other id the host's interactive command.
int32_t StartBoardingBridgeCommand(DrawingSettings *settings, void *stand, int32_t command, int32_t option);
// prepare != 0: the command's preparation (dialogs, prepared items in data); 0: the command applied at
// point, then the stand recalculated. -1 when data, stand or point is missing; see the file comment.
int32_t AirportStandProcessSimpleCommand(InteractiveCommandData *data, AirportStand *stand, int32_t command,
                                         sPoint *point, int32_t prepare);
// Frees the prepared bridge, aircraft, service, centre line and stop point and clears them. 1.
int32_t TidyUpAirportStandCommand(InteractiveCommandData *data);
// A new stand of the current drawing into *stand, after the drawing's scale checks. 1; the scale
// check's result when it refuses; -1 for a null out pointer or when no stand can be made.
int32_t CreateAirportStandInDrawing(void *ignored, int32_t checkScale, AirportStand **stand);

// ---- Stand lines ------------------------------------------------------------------------------------------

// The centre line whose segment lies nearest point (squared plan distance; the first on a tie), with
// the segment clamped to its ends when clamp is set. Null for none.
AirportStandCentreLine *FindNearestStandCentreLine(AirportStand *stand, int32_t clamp, const sPoint *point);
// A new centre line from the end of a and b nearer the stand's Location (b on a tie) to the other, at
// least StopPointMarkerLength x f long, with one stop point; copies of the templates when given.
// Without a template line the add-stand-line dialog must confirm it (else it is dropped: 0). 1; -1 when
// the stand or a point is missing or memory runs out.
int32_t AddStandCentreLine(AirportStand *stand, const sPoint *a, const sPoint *b,
                           const AirportStandCentreLine *templateLine, const AirportStandStopPoint *templateStop);
// A stand line along the end segment of polyline nearer the stand (its first two vertices, or its last
// two), then the stand recalculated. AddStandCentreLine's result; -1 without stand or polyline or with
// fewer than two vertices.
int32_t AddBoardingBridgeStopLine(AirportStand *stand, sPLine *polyline);

// ---- Grips ------------------------------------------------------------------------------------------------

// Builds the stand's grips into list (null: the stand's own list, emptied first). 1; -1 for null.
int32_t DefineAirportStandGrips(AirportStand *stand, DwgEntityGripList *list);
// Applies grip (of a list DefineAirportStandGrips made for this stand) moved to point, then recalculates
// the stand. 1; -1 for null arguments.
int32_t MoveAirportStandGrip(AirportStand *stand, DwgEntityGrip *grip, const sPoint *point);

// ---- Transforms -------------------------------------------------------------------------------------------

// Moves the stand by to - from. 1; -1 for null arguments.
int32_t TranslateAirportStand(AirportStand *stand, const sPoint *from, const sPoint *to);
// Turns the stand in plan by angle (radians, anticlockwise) about centre. 1; -1 for null arguments.
int32_t RotateAirportStand(AirportStand *stand, const sPoint *centre, double angle);
// Applies the current matrix of matrix to every stored position and direction (see the file comment)
// and updates the entities the stand controls. A matrix that mirrors the plan also turns every bridge's
// leg angles the other way (the parked chain's turns, the legs' parked turns, and their turn limits
// exchanged and negated), so the bridge parks as the mirror image; the fork's head gap limits keep
// their sense. 1; -1 for null arguments.
int32_t TransformAirportStand(AirportStand *stand, sMatrix *matrix);
