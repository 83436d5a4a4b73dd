/*
** The full host's path position and pick drag tools. ostrPathPositionJig (started by
** PositionVehicleCommand) makes a new path for a library vehicle and lets the user place it: location,
** heading, start steering, the articulation of each unit, or the start, end or any position of another
** path. ostrPathPickJig serves _impSelectPathPoint (slot 3584) and _impSelectProfilePoint (slot 3848),
** which let the user pick a position on an existing path while the vehicle is shown at the position under
** the cursor, or place a path's profile or steering-graph report; and SelectPathPointForPathPos, the
** placing option of the position jig.
**
** Surprising on purpose:
** - The new path's entity belongs to the position jig until the first committed placement appends it to
**   the drawing; a cancelled first placement leaves nothing behind. A path that reached the drawing and
**   is then not accepted is erased.
** - Headings are sampled from the drawing's angle base (as the host measures angles) and stored absolute:
**   the jig adds the drawing settings' recorded angle base to what the host gives.
** - The position-option dialog of the user-interface module chooses the next sub-command by its result
**   (an absent module ends the placement as its default would).
** - The pick jig never changes the pick path: it draws a copy of the shown path that starts at the
**   picked position, and only hands back the point (or the free position of a report).
** - Snap, object snap and ortho are off during a pick and put back afterwards, whatever the pick gave.
*/
#pragma once
#include <cstdint>

class VdDbEntity;
struct ObjectMapEntry;
struct PathHeader;
struct PathPoint;
struct sPoint;

// The pick jig's sub-commands (the command handler's sub-command ids).
enum PathPickMode : int32_t {
  kPickZoomIn = 2,
  kPickZoomOut = 3,
  kPickPan = 4,
  kPickStartOfPath = 1308,      // PositionStartOfPath
  kPickEndOfPath = 1309,        // PositionEndOfPath
  kPickPointOnPath = 1310,      // PositionPointOnPath
  kPickStartOfSection = 1319,   // PositionStartOfSection
  kPickProfilePosition = 2023,  // ReportProfilePosition
  kPickGraphPosition = 2029,    // ReportGraphPosition
};

// The position jig's sub-commands (the command handler's sub-command ids).
enum PathPositionMode : int32_t {
  kPositionOptions = 0,
  kPositionExit = 1,
  kPositionCancel = 2,
  kPositionStartOfPath = 1308,         // PositionStartOfPath
  kPositionEndOfPath = 1309,           // PositionEndOfPath
  kPositionPointOnPath = 1310,         // PositionPointOnPath
  kPositionUndo = 2000,                // Undo
  kPositionRedraw = 2005,              // Redraw
  kPositionModel = 2007,               // Model
  kPositionZoomIn = 2010,              // ZoomIn .. RotateZero: 2010 to 2016
  kPositionZoomOut = 2011,
  kPositionRotateZero = 2016,
  kPositionLocation = 2040,            // InitialLocation
  kPositionArticulation = 2041,        // InitialArticulation
  kPositionArticulationAngle = 2042,   // InitialArticulationAngle
  kPositionSteering = 2043,            // InitialSteering
  kPositionHeading = 2044,             // InitialHeading
  kPositionProperties = 4060,          // Properties
};

// Makes a new path for vehicle and lets the user place it (ortho off meanwhile, put back after). 1 with
// *path the placed path (in the drawing, selected); 0 cancelled before the path reached the drawing,
// -1 failed or not accepted (nothing left in the drawing); *path null unless 1. driveSubCommand is the
// drive loop's sub-command that asks (it chooses the options-dialog bit of the interface option bits).
int32_t PositionVehicleCommand(PathHeader **path, ObjectMapEntry *vehicle, int32_t driveSubCommand);

// Slot 3584: a position on pickPath (null: the user first selects a path with prompt and text 404; a
// cancelled selection gives -1), shown with the vehicle of shownPath (null: the pick path) and the
// preview report bits (0: the block's). 1 with *point the picked computed point, 0 cancelled, -1
// failed. *point (may be null) is null unless 1.
int32_t _impSelectPathPoint(PathHeader *pickPath, PathHeader *shownPath, const char16_t *prompt, int32_t previewBits,
                            PathPoint **point);
// Whether the last position pick (above) ended by Esc rather than by Enter: both give 0.
bool LastPathPickCancelled();
// Slot 3848: the same, handing back the picked position (a free position for the shown path's active
// profile or steering graph, else the reference location of the picked point).
int32_t _impSelectProfilePoint(PathHeader *pickPath, PathHeader *shownPath, const char16_t *prompt,
                               int32_t previewBits, sPoint *position);
// The user selects a path (prompt, text 404; -1 when none is selected) and picks a position on it while
// shown (a path entity, open for read) is drawn there. As _impSelectPathPoint.
int32_t SelectPathPointForPathPos(VdDbEntity *shown, const char16_t *prompt, PathPoint **point);
