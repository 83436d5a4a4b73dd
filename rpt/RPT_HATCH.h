/*
** Hatching: parallel straight lines filling closed areas (swept envelopes and their offsets, clearance
** profiles, junction, visibility and parking areas). A pure generator (HatchsPLine) turns one or two
** boundaries, an angle and a spacing into a polyline whose consecutive vertex pairs are the segments;
** a drawer (DrawHatchsPLine) emits the segments through a drawing context; the entries take their
** boundary from the context or fill a stored hatch record.
**
** Owns no record; a stored hatch is a kept envelope line (CachedEnvelopeLine, clay/CLAY_REPORTS.h).
**
** Surprising on purpose:
**   - Angles are radians in the generator but thousandths of a degree in stored records and settings;
**     spacings are internal length units (micrometres) times the path's distance factor.
**   - An edge crosses a scan line where one end lies on or below it and the other above it, so a vertex
**     on the line where the boundary turns back counts twice or not at all and the line is hatched; a
**     line with an odd number of crossings (an open boundary) is still dropped, not repaired.
**   - A generator call makes at most 100,000 scan lines: a finer spacing is coarsened so that a report
**     setting cannot hang the draw or exhaust memory.
*/
#pragma once
#include "dwg/DWG_pline.h"

#include <cstdint>
#include <vector>

struct CachedEnvelopeLine;
struct DoFuncData;
struct PathHeader;

// The most scan lines one HatchsPLine call makes.
constexpr int32_t kHatchMaxScanLines = 100000;

// The crossings of one scan line, kept in x order.
using HatchCrossings = std::vector<double>;

// Hatches the area inside A (and outside B, when B is given) with lines at angle (radians) s apart:
// out is emptied and receives the segments as vertex pairs, left to right per scan line. Nothing more
// unless s is non-zero and A has two vertices or more. Returns 1.
int32_t HatchsPLine(sPLine *out, const sPLine *a, const sPLine *b, double angle, double s);
// Adds the crossings of the polyline with the horizontal line y: an edge counts where one end lies on or
// below the line and the other above it.
void AddHatchCrossings(const sPLine *polyline, double y, HatchCrossings *crossings);
// Inserts x before the first crossing not smaller than x.
void InsertHatchCrossing(HatchCrossings *crossings, double x);
// Copies source into working through the matrix, widening box (minX, minY, maxX, maxY) and closing the
// copy when its last vertex differs from its first. -1 when memory runs out.
int32_t TransformHatchBoundary(const sMatrix *matrix, const sPLine *source, sPLine *working, double box[4]);

// Emits each vertex pair of hatch as a line through the context, in the attribute's colour shaded by
// colourFactor (0 or 1: unchanged; else trunc(100 f) taken as |p| mod 100 percent). The colour and the
// fill flag are restored. The last line status; 1 without attributes or vertices; 0 when stopped.
int32_t DrawHatchsPLine(DoFuncData *context, sPLine *hatch, double colourFactor);
// Hatches the context's current polyline (two vertices or more). The generator's status.
int32_t HatchDataLine(DoFuncData *context, double angle, double spacing, double colourFactor);
// The slot entry of HatchEnclosedArea; the long is not used.
int32_t HatchDwgPLine(DoFuncData *context, int32_t unused, double angle, double spacing, double colourFactor);
// Hatches the area between the context's first and second line (offset sideways when the context asks);
// spacing 0 takes the default of the path. 1 when nothing is hatched (colour factor 0, preview, no
// sides), else the drawing status.
int32_t HatchEnclosedArea(DoFuncData *context, int32_t unused, double angle, double spacing, double colourFactor);

// Rebuilds a kept envelope line as hatch lines of boundary: Hatch 1, HatchAngle and HatchSpacing as
// given, Line the segments. Spacing 0 takes the default of owner (the path giving the distance factor;
// may be null). Nothing without a record and a boundary. Returns 1.
int32_t SetHatchData(PathHeader *owner, CachedEnvelopeLine *record, const sPLine *boundary, int32_t angle, int32_t spacing);

// The spacing used when none is set, from the width of the path's vehicle: 330000 up to 2 m, 495000
// above, times 1.5 above 4, 8, 16 and 32 m (truncated). 330000 without a path or vehicle.
int32_t GetHatchDefaultHatchSpacing(PathHeader *path);
