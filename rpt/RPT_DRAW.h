/*
** Report drawing of paths: prepared ShapeOutlines become primitives through a drawing context
** (DoFuncData) at path points (discrete positions, spaced steps and loci), with steered wheels turned and
** labels that always read upright; the path line with its path-number labels and the errored path line.
**
** Owns no record: it reads ShapeOutlines (rpt/RPT_SHPOUTLN.h), paths and points (drv/DRV_PATH.h) and
** writes the context's primitive fields and the path's working point.
**
** Surprising on purpose:
**   - Every function returns 0 at once when the context's stop flag (Aborted) is set; a callback status
**     other than 1 ends the loop under way and is returned.
**   - The context's UnitNumber is the spine unit index + 1 while a unit's primitive is handed over, 0
**     otherwise. Polyline vertices are placed from the last to the first.
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"

#include <cstdint>

struct DoFuncData;
struct PathHeader;

// The path's distance factor (drawing units per internal length unit); 1.0 for null or 0.
double ReportDistanceFactor(const PathHeader *path);
// The path whose drawing is under way in the context (its CurrentObject when that is a path), else null.
PathHeader *ReportContextPath(const DoFuncData *context);

// Emits the line from a to b as a two-vertex polyline (kind 7, not filled, no offset). The callback's
// status; -1 when a point is missing; 0 when stopped.
int32_t DrawReportLine(DoFuncData *context, const sPoint *a, const sPoint *b);
