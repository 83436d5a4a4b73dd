/*
** The status line of a path (its head's status text, shown on the host's status
*line), the default
** offsets of a safety report and the names of the shape-group types.
**
** Owns SafetyReportOffsets. Status distances are drawing units x
*DBUnitToDwgDistanceFactor (0 counts as
** 1.0) x the factor of the drawing's length unit, as the rest of the display
*does.
*/
#pragma once
#include <cstdint>

struct PathHeader;

// Five offsets of a safety report, internal length units.
struct SafetyReportOffsets {
  int32_t NoseOffest;
  int32_t TailOffest;
  int32_t CabinOffest;
  int32_t WingOffest;
  int32_t WingTipOffest;
};

// Rebuilds the path's status text (speed, minimum centre radius, length and the
// errors at the last point) and shows it on the host's status line when display
// is set or the text changed (never for a temporary path). 0 when the path ends
// on an error-free point of its last sound section, else 1; 1 and nothing
// changed while a controlling entity drives the path.
int32_t SetPathStatusText(PathHeader *path, int32_t display);
// Writes one line per point of path (position, distance, steering against its limits, direction, speed
// and every unit's articulation, angle and position) to file, comma separated (tab with tab set), as
// UTF-8 with CR LF line ends. The file is written aside and then put in place: 1, or -1 when it cannot
// be written (an existing file then stays as it was).
int32_t PathDump(PathHeader *path, const char16_t *file, int32_t tab);
// The vehicle name and every report's sub-reports with their shape-group types to the debug trace. 1;
// -1 without a path.
int32_t DebugPath(PathHeader *path, int32_t location);
// All five offsets 2000000. 1; -1 without an output.
int32_t GetDefaultSafetyReportOffsets(PathHeader *path, SafetyReportOffsets *offsets);
// "SG_TYPE_..." for a shape-group type id, "N/A" for 0, "Unknown" for any other
// value.
const char16_t *ShapeGroupTypeName(int32_t type);
