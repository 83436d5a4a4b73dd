/*
** The full host's path drag tool ostrPathDragJig, with which the user drives a vehicle along a path by
** moving the cursor (DragDriveCommand, started by the drive loop once the vehicle is placed): every
** cursor position becomes the path's tentative last manoeuvre, which is drawn on a copy of the path
** entity; a pick commits it to the path and the drag goes on from the new end. Keywords switch between
** click and bearing driving, adjust a picked joint, drop the current section, undo, zoom, open the
** path's dialogs or end the drive.
**
** Surprising on purpose:
** - Every drag step starts again from the state remembered when the drag pass began, so moving the
**   cursor back and forth never accumulates sections; only a pick changes the path for good.
** - A cursor that has not moved gives no update, except right after each (re)start of a pass and when
**   another module set the block's refresh flag; there is no distance tolerance.
** - Options that are not offered take no number: without a current section "Exit" is option 11, not 12.
** - The value-prompt dialog asking for a bearing pick ends the drag as if its keyword had been typed.
** - The drawing's angle base and direction, changed while a joint is adjusted, and its ortho mode are put
**   back whatever ends the drag.
** - DragDriveCommand answers 1 whatever the drag gave (cancel included), but -1 when the drag met an
**   answer it could not take (said by then): the drive fails there.
*/
#pragma once
#include <cstdint>

struct PathHeader;

// The drag tool's sub-commands (the command handler's sub-command ids).
enum PathDragMode : int32_t {
  kDragExit = 1,
  kDragCancel = 2,
  kDragClick = 1100,           // DriveClick
  kDragBearing = 1101,         // DriveBearing
  kDragClickUndo = 1107,       // DriveClickUndo
  kDragClickAdjust = 1108,     // DriveClickAdjust
  kDragBearingAdjust = 1109,   // DriveBearingAdjust
  kDragBearingAnglePick = 1115,  // DriveBearingAnglePick
  kDragUndo = 2000,            // Undo
  kDragReports = 2006,         // Reports
  kDragModel = 2007,           // Model
  kDragZoomIn = 2010,          // ZoomIn
  kDragZoomOut = 2011,         // ZoomOut
  kDragAutoPan = 2012,         // AutoPan
  kDragProperties = 4060,      // Properties
};

// The block's shared drive flags and the bearing that a bearing pick stores.
constexpr uint32_t kDriveFlagOffsetA = 46480;
constexpr uint32_t kDriveFlagOffsetB = 46476;
constexpr uint32_t kDriveFlagOffsetC = 46464;
constexpr uint32_t kPickedBearingOffset = 46456;   // a double
constexpr uint32_t kPickedBearingSetOffset = 46468;

// Drives *path by dragging, starting in mode (1100 or 1101), with ortho off meanwhile. -1 when path or
// *path is null or the drag failed (an answer it could not take); else 1.
int32_t DragDriveCommand(PathHeader **path, int32_t mode);
// The drag itself (what DragDriveCommand runs): 1 the user ended the drive (Exit, Enter, Undo, or a
// guided vehicle refused), 0 cancelled, -1 an unexpected drag status or a path without its entity.
int32_t RunPathDragJig(PathHeader *path, int32_t mode);
