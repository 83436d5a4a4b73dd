/*
** The full host's path pick drag tool ostrPathPickJig and the services it serves: _impSelectPathPoint
** (slot 3584) and _impSelectProfilePoint (slot 3848), which let the user pick a position on an existing
** path while the vehicle is shown at the position under the cursor, or place a path's profile or
** steering-graph report; and SelectPathPointForPathPos, the placing option of the path position jig.
**
** Surprising on purpose:
** - The pick jig never changes the pick path: it draws a copy of the shown path that starts at the
**   picked position, and only hands back the point (or the free position of a report).
** - Snap, object snap and ortho are off during a pick and put back afterwards, whatever the pick gave.
** - The jig's unexpected statuses print "The drag Optionus is ..." exactly as the host module always
**   has (the general drag tools print "Option").
*/
#pragma once
#include <cstdint>

class VdDbEntity;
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

// Slot 3584: a position on pickPath (null: the user first selects a path with prompt and text 404; a
// cancelled selection gives -1), shown with the vehicle of shownPath (null: the pick path) and the
// preview report bits (0: the block's). 1 with *point the picked computed point, 0 cancelled, -1
// failed. *point (may be null) is null unless 1.
int32_t _impSelectPathPoint(PathHeader *pickPath, PathHeader *shownPath, const char16_t *prompt, int32_t previewBits,
                            PathPoint **point);
// Slot 3848: the same, handing back the picked position (a free position for the shown path's active
// profile or steering graph, else the reference location of the picked point).
int32_t _impSelectProfilePoint(PathHeader *pickPath, PathHeader *shownPath, const char16_t *prompt,
                               int32_t previewBits, sPoint *position);
// The user selects a path (prompt, text 404; -1 when none is selected) and picks a position on it while
// shown (a path entity, open for read) is drawn there. As _impSelectPathPoint.
int32_t SelectPathPointForPathPos(VdDbEntity *shown, const char16_t *prompt, PathPoint **point);
