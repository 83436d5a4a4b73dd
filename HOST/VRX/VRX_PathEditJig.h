/*
** The full host's path edit tool ostrPathEditJig and its service _impEditPathCommand (slot 3728), with
** which the user edits an existing path: its start location, heading, steering and unit articulation,
** its grips, moving, copying and rotating it, placing its profile and steering-graph reports, trimming,
** deleting and exploding it, its dialogs, the ground-conflict check, undo, zoom and view rotation. Each
** edit is a keyword of the option prompt (or of the user-interface module's edit-option dialog); the
** command handler and the script drive start the service with one edit.
**
** Surprising on purpose:
** - Every drag works on a fresh copy of the path, filled again from the real path before each sample;
**   the real path changes only when a pick is committed or an action runs.
** - The option prompt on the command line takes no drag: an empty answer there brings the option prompt
**   back as a drag (whose pick asks on the command line again).
** - Headings are sampled from the drawing's angle base (as the host measures angles) and stored
**   absolute: the tool adds the drawing settings' recorded angle base to what the host gives.
** - Snap and object snap are read before every pass and written back after it, as 16-bit values; they
**   are off while a report is placed.
** - At the end the path the tool holds then is closed for editing (a copy, or another chosen path), and
**   the path it was given as well unless that is the same one or the tool erased it (Delete, Explode):
**   an erased path's record is never touched again.
** - The service answers 1 whenever a path was edited, whatever the tool ended with (cancel included):
**   the script drive goes on after an edit line.
*/
#pragma once
#include <cstdint>

struct PathHeader;

// The tool's sub-commands (the command handler's sub-command ids).
enum PathEditMode : int32_t {
  kEditOptions = 0,
  kEditExit = 1,
  kEditCancel = 2,
  kEditClickUndo = 1107,        // DriveClickUndo
  kEditUndo = 2000,             // Undo
  kEditSelectPath = 2001,       // SelectPath
  kEditReports = 2006,          // Reports
  kEditModel = 2007,            // Model
  kEditAnimate = 2008,          // Animate
  kEditZoomIn = 2010,           // ZoomIn, ZoomOut, AutoPan, AutoRotate, RotateLeft, RotateRight, RotateZero
  kEditRotateZero = 2016,
  kEditProfilePosition = 2023,  // ReportProfilePosition
  kEditInsertProfile = 2026,    // InsertProfile
  kEditGraphPosition = 2029,    // ReportGraphPosition
  kEditInsertGraph = 2032,      // InsertGraph
  kEditLocation = 2040,         // InitialLocation
  kEditArticulation = 2041,     // InitialArticulation
  kEditArticulationAngle = 2042,  // InitialArticulationAngle
  kEditSteering = 2043,         // InitialSteering
  kEditHeading = 2044,          // InitialHeading
  kEditTrimToStart = 2060,      // TrimToStart
  kEditTrimToEnd = 2061,        // TrimToEnd
  kEditPathExtract = 2062,      // PathExtract
  kEditPlaceOutline = 2063,     // PlaceOutline
  kEditGroundConflict = 2100,   // ReportGroundConflict
  kEditCopy = 4010,             // Copy
  kEditDelete = 4020,           // Delete
  kEditExplode = 4030,          // Explode
  kEditGripEdit = 4040,         // GripEdit
  kEditGripSelect = 4041,       // GripEditSelectGrip
  kEditGripMove = 4042,         // GripEditMoveGrip
  kEditMove = 4050,             // Move
  kEditMoveEndPoint = 4052,     // MoveEndPt
  kEditProperties = 4060,       // Properties
  kEditRotate = 4080,           // Rotate
  kEditRotateEndPoint = 4082,   // RotateEndPt
};

// Slot 3728: edits path (null: the user selects one, texts 365 and 403; none selected gives -1) in mode
// (0: the option prompt, one edit after another; else that one edit). The path is open for editing
// meanwhile and saved for undo first. 1, or -1 when the tool failed (an answer it could not take, a
// trim position that could not be picked; said when it happened).
int32_t _impEditPathCommand(int32_t mode, PathHeader *path);
// The tool itself on path (open for editing): 1 finished, 0 cancelled, -1 an unexpected drag status, a
// failed trim pick or a path without its entity. The path the tool holds at the end (null after Delete or Explode) goes to
// *last, and whether it erased the given path to *givenErased (both may be null).
int32_t RunPathEditJig(int32_t mode, PathHeader *path, PathHeader **last = nullptr, bool *givenErased = nullptr);
// The joint whose articulation is set on a vehicle of units units: joint, or units - 1 for a joint below
// 0 or above units - 1.
int32_t ArticulationJoint(int32_t joint, int32_t units);
