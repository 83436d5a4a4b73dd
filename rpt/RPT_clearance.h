/*
** The clearance report of a path: the results of the 3D clearance check (drv/DRV_3DMemory.h) drawn in
** plan as coloured contour bands along each ground line, and the ground lines that matter most drawn as
** labelled cross-section profiles (A, B, ...) stacked upwards from the data's FirstProfileOriginPoint,
** with their section marks and clearance callouts in plan.
**
** Owns the contour slot record (ClearanceContourSlot), a working record of one band painting.
**
** Surprising on purpose:
**   - Stations run along a ground line from its StartPt along its Angle; profile polylines hold
**     x = station and y = elevation; a vehicle profile vertex's segment number is its Tag1.
**   - Sizes are in metres of the drawing: M = 1,000,000 x the path's distance factor (0 counts as 1).
**   - The section label is one UTF-16 character: "Z" is followed by "a", and "z" stays "z".
**   - Profile vertices at or below -9900.0 are markers of "no value" and are left out.
**   - Every primitive takes its colour through the context's current attributes (when it has any);
**     DrawPathClearanceReport puts the attributes' own colour back afterwards.
*/
#pragma once
#include "drv/DRV_3DMemory.h"
#include "general/GEN_POINTS.h"

#include <cstdint>

struct DoFuncData;

// One contour that takes part in painting a ground line, in contour order.
struct ClearanceContourSlot {
  uint16_t Index;                             // the contour's index, 0 to 5
  const ClearanceContour *Settings;
  const LinkedList *Stretches;                // PathCrossSectionGroundedSection records
  PathCrossSectionGroundedSection *Current;   // null once the list is used up
};

// Profile vertices at or below this elevation carry no value.
constexpr double kClearanceNoElevation = -9900.0;

// The clearance report of the context's path: nothing unless the context has attributes and a path whose
// clearance data are valid (PathClearanceDataIsValid). Returns 1.
int32_t DrawPathClearanceReport(DoFuncData *context);
// The contour bands of every ground line of the context's path. Returns 1.
int32_t DrawClearanceContourBands(DoFuncData *context);
// Paints line from *position on with slot k and, where their stretches begin inside slot k's current
// stretch, the slots after it (slots holds count slots). 1; -1 when slot k has no current stretch.
int32_t DrawClearanceContourSections(DoFuncData *context, PathClearanceGroundLine *line, ClearanceContourSlot *slots,
                                     int32_t count, int32_t k, double *position);
// One band of slot k's colour from *position to to along the line (nothing unless to > *position);
// *position becomes to. Returns 1.
int32_t DrawClearanceContourStretch(DoFuncData *context, PathClearanceGroundLine *line, ClearanceContourSlot *slots,
                                    int32_t k, double *position, double to);

// Chooses the ground lines to show as sections and draws each; origin and label (a text of one character
// and its end) advance from section to section. Returns 1.
int32_t DrawClearanceSectionProfiles(DoFuncData *context, sPoint *origin, char16_t *label);
// One section: plan section line, marks and callout, and the profile view at *origin; moves the origin
// up and advances the label. Returns 1 (nothing drawn for a missing context, line, origin or label).
int32_t DrawClearanceSectionProfile(DoFuncData *context, PathClearanceGroundLine *line, sPoint *origin, char16_t *label);
// A profile polyline in the profile view: each vertex at (origin x + x, origin y + (y - datum) x scale);
// with split one polyline per segment number. Returns 1.
int32_t DrawClearanceProfileLine(DoFuncData *context, const sPLine *profile, const sPoint *origin, double datum,
                                 double scale, int32_t colour, bool split);
// A text of height and widthFactor x height per character, lower-left at at or centred on it. Returns 1.
int32_t DrawClearanceText(DoFuncData *context, int32_t colour, const sPoint *at, bool centred, double height,
                          double widthFactor, const char16_t *text);
// A circle of radius at centre crossed by two lines at angle and angle + pi/2. Returns 1.
int32_t DrawClearanceTargetMarker(DoFuncData *context, int32_t colour, const sPoint *centre, double radius, double angle);
// The plan callout of the line's least clearance: marker, leader and the value in a circle. Returns 1.
int32_t DrawClearanceValueCallout(DoFuncData *context, PathClearanceGroundLine *line, int32_t colour);
