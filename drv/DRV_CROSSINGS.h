/*
** Outline-crossing warnings: every place where the body outline of a driven vehicle crosses a given
** line (the ground profile line of a vertical-clearance section: the vehicle grounds) or the feature
** lines of a corridor (the vehicle leaves its lanes) gets a warning symbol on the path.
**
** Owns OutlineCrossingRequest (a plain record on the caller's stack for one run).
**
** Surprising on purpose:
**   - The outlines come from a built-in template sub-report run silently through the report processor:
**     the built-in body outline, or the built-in chassis when only the second choice is asked. The run
**     draws nothing; every template field and the path's silent byte it changes are put back after it.
**   - Consecutive sections of one direction are one run: the outline report runs again only when the
**     direction changes.
**   - Two crossings closer than 500000 internal units (times the path's distance factor, 0 counting as
**     1.0) give one warning; squared distances are compared.
**   - A corridor's crossings are those with its near-side and off-side kerbs (code indexes 1 and 2).
*/
#pragma once
#include "general/GEN_POINTS.h"

#include <cstdint>

class cCorridorData;
struct DoFuncData;
struct PathHeader;
struct PathSection;
struct sPLine;

// One crossing run: the line or the corridor, the warning's test type and index, the two choice flags
// and the section being processed.
struct OutlineCrossingRequest {
  const sPLine *Line;     // may be null
  cCorridorData *Corridor;  // may be null
  int16_t TestType;
  int16_t TestIndex;
  int32_t FirstChoice;
  int32_t SecondChoice;
  PathSection *Section;
};

// Marks with warning symbols (id type 0, testType, testIndex) every crossing of the path's body outlines
// with line, or without a line with the corridor's feature lines. Nothing happens for a path without
// sections, or with neither a corridor nor a line of at least one vertex. Returns 1.
int32_t MarkPathOutlineCrossings(PathHeader *path, int32_t testType, int32_t testIndex, int32_t firstChoice,
                                 int32_t secondChoice, const sPLine *line, cCorridorData *corridor);
// The drawing callback of the run: each drawn outline polyline is intersected with the request's line
// (or the corridor's feature lines) and each crossing warned of. Clears the primitive kind. Returns 1.
int32_t OutlineCrossingCallback(DoFuncData *context);
// Adds one warning at point unless a warning of id type 0 already lies within the minimum spacing of
// it. Returns 1; -1 for a null argument.
int32_t AddOutlineCrossingWarning(const OutlineCrossingRequest *request, PathHeader *path, const sPoint *point);
