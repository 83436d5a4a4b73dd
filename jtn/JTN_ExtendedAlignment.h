/*
** Extended arm lines: a calculated line of an arm (or the arm's alignment itself) run on beyond the far
** end of the arm, for points, stations and crossings that lie past the line's end. The extension is the
** arm's Alignment cut where the AdjustedAlignment starts, run on straight for 1 km beyond its far end,
** shifted sideways to the line's own distance from the alignment and, when asked, joined tangentially
** onto the line. Owns ExtendedArmLine, the holder that builds the extension lazily and frees it.
**
** Surprising on purpose:
**   - Queries answer from the base line first; the extension is built only when the base line cannot
**     answer, and rebuilt only for the other join mode.
**   - The sideways shift takes the side on which the line lies (right of travel: CreateOffsetsPline's
**     positive distance), whichever way the line runs.
*/
#pragma once
#include "inc/LIB_JTN.h"

#include <cstdint>

// The arm's Alignment from 1 km beyond its far end to the start of its AdjustedAlignment (emptied out
// first); with join the AdjustedAlignment follows, with chords arcs become chords within 250 mm, with
// reverse the result runs towards the far end. False without an adjusted alignment or when the
// alignment does not reach past its start.
bool BuildExtendedAlignment(Junction *junction, JunctionArm *arm, sPLine *out, bool join, bool chords, bool reverse);
// The extension of the base line (a line beside the arm's alignment, running either way) into out:
// the extended alignment shifted to the line's distance from it, with join the base line joined on.
bool BuildExtendedArmLine(Junction *junction, JunctionArm *arm, const sPLine *base, sPLine *out, bool join,
                          bool chords);

// The holder of one base line and its lazily built extension (made on the stack by its users).
class ExtendedArmLine {
 public:
  // With buildNow the extension is built at once (join mode 1, arcs kept).
  ExtendedArmLine(Junction *junction, JunctionArm *arm, const sPLine *base, bool buildNow);
  ~ExtendedArmLine();
  ExtendedArmLine(const ExtendedArmLine &) = delete;
  ExtendedArmLine &operator=(const ExtendedArmLine &) = delete;

  // Builds the extension with the join mode (0 none, else joined); true at once when it is built with
  // that mode. False when it cannot be built (the extension is then empty) or its record cannot be made.
  bool Build(uint8_t joinMode, bool chords);
  // With wantExtension the extension (built joined first when needed; may be empty; null when its
  // record cannot be made); without it the extension when one was built, else the base line.
  const sPLine *GetLine(bool wantExtension, bool chords);
  // Crossings of the base line with the line through p1 and p2 (taken 10 km beyond both) into result,
  // else those of the extension built without the join. True when *count is positive.
  bool IntersectWithLine(sPLine *result, const sPoint &p1, const sPoint &p2, int32_t *count);
  // The point at the distance along the base line (from its end with fromEnd), else along the extension
  // (built joined), *usedExtension telling which. vertex and usedExtension may be null.
  bool PointAtDistance(double distance, bool fromEnd, sPoint *point, sPLineVertex **vertex, bool *usedExtension);

  Junction *JunctionRecord;
  JunctionArm *Arm;
  const sPLine *BaseLine;  // not owned
  sPLine *Extension;       // owned; null until built
  uint8_t BuiltMode;       // 0 not built or built without the join, else the join mode
};
