/*
** The drawing steps of a vehicle turning template: the trial turn that finds the centre of the steady
** turn, one driven and drawn turn per selected angle, and the annotations round them (angle labels,
** radial ticks, radius dimensions, design circles, kerb line, kick-out and centre dimensions), and the
** clipping of the template to its square window. Each step works on the template's temporary path and
** draws into the target (a block or view of the engine's drawing model) with the drawing's current
** attributes; the envelopes are drawn by the report code through ExpandDwgPathIntoDwgDrawing.
**
** Conventions: lengths are drawing units (database units x the path factor, the path's
** DBUnitToDwgDistanceFactor, 1.0 when 0); angles radians anticlockwise from +x unless named degrees.
** The start heading F is the first unit's Angle + pi at the path's first point (unit angles point from
** a unit's front to its rear). Right turns use RequestedDriveFlags 2, left turns 1.
**
** Surprising on purpose:
**   - Every section these steps make gets the fresh-start flag (ClearStepCache), so that no stepping
**     state of an earlier turn is reused.
**   - The report settings a drawing step changes (the path's own graphics flags, the preview flags and
**     sub-reports of the block) are put back on every exit.
**   - A kept piece of a bulged segment cut by the window keeps the bulge of its own included angle, so
**     that it stays on the arc.
*/
#pragma once
#include "general/GEN_POINTS.h"
#include "inc/TemplateOptions.h"

#include <cstdint>

struct DwgEntity;
struct PathHeader;

// ---- Shared helpers of the template code ----------------------------------------------------------

// The path factor: DBUnitToDwgDistanceFactor, 1.0 when 0 (or without a path).
double TemplatePathFactor(const PathHeader *path);
// The length in database units (value x the unit's factor); 0 when its unit is not set.
double TemplateLengthInDB(const TemplateLength &length);
// A line, a text (left aligned; empty texts are not made) and a polyline in target with the drawing's
// current attributes; null when nothing could be made.
DwgEntity *AddTemplateLine(DwgEntity *target, const sPoint &a, const sPoint &b);
DwgEntity *AddTemplateText(DwgEntity *target, const char16_t *text, const sPoint &at, double height, double rotation,
                           double widthFactor);
// The estimated width of a text of chars characters at height h with the factor per character.
inline double TemplateTextWidth(int32_t chars, double h, double perChar) { return chars * perChar * h; }
// Whether a text turned to direction reads from the bottom or the right of the sheet (a turn of more than
// -90 and up to +90 degrees), as drafting practice wants; one that does not is drawn half a turn round.
bool ReadsUpright(double direction);
// p moved by distance along direction.
sPoint TemplateAlong(const sPoint &p, double distance, double direction);
// The start heading F of the path (see above); 0 without a first point.
double TemplateStartHeading(PathHeader *path);

// ---- The steps ------------------------------------------------------------------------------------

// Sets the path's first model from the options (limit by radius, overturn angle, steering mode, the
// path unit offsets of a linked drive) and lays the units out again at the last point. 1; -1 without a
// path or model.
int32_t ConfigureTemplateModel(const TemplatePrinterOptions *options, DwgEntity *target, PathHeader *path);
// Drives a trial turn of at least 270 degrees (largest angle in degrees) and sets centre to the centre
// of the steady turn, moved along F by the approach length when there is one. The trial sections are
// removed again. centre is left as it is when no centre is found.
void FindTemplateTurnCentre(const TemplatePrinterOptions *options, DwgEntity *target, PathHeader *path, double largest,
                            sPoint *centre);
// Drives and draws the turn of a degrees (with its approach and angle label). With kickout given, the
// envelope is measured too: kickout takes the vertex furthest out on the side away from the turn near
// the start, nearest (with centre given) the outline point nearest to the centre. With centre and
// innerWheel given, *innerWheel is lowered to the least distance from the centre to a wheel's centre
// over the drawn turn when it completed (-1: none yet). Sections removed again. Returns the degrees the first unit
// turned: a, or less when the turn stopped short (its section failed, for example over articulated), in
// which case *stopped (may be null) receives the path's status bits of the stop.
double DrawTemplateTurn(const TemplatePrinterOptions *options, DwgEntity *target, PathHeader *path, double a, double h,
                        sPoint *kickout, const sPoint *centre, sPoint *nearest, double *innerWheel = nullptr,
                        uint32_t *stopped = nullptr);
// Draws the path's body envelope (flag 0x02) and, unless measuring, its spaced outlines (0x04) and wheel
// paths (0x01) into target. The drawing's result (1, or the report walk's failure).
int32_t DrawTemplateEnvelopes(const TemplatePrinterOptions *options, DwgEntity *target, PathHeader *path,
                              int32_t measuring);
// The angle label of a turn of a degrees from point: a marker and the whole degrees with the degree
// sign, OverallLength along the direction F - a (right) or F + a (left). Nothing for a = 0.
void DrawTemplateAngleLabel(const TemplatePrinterOptions *options, DwgEntity *target, PathHeader *path,
                            const sPoint *point, double F, double a, double length, double h, int32_t turnLeft);
// The vehicle as it stands at the path's first point, outlines only, into target. The drawing's result.
int32_t DrawTemplateStartVehicle(PathHeader *path, DwgEntity *target);
// Radial ticks every 30 degrees up to the largest angle, a cross on the centre and the wheel and body
// radius dimensions. The inner wheel radius of the start's steady turn; where the vehicle has none (a
// combination whose trailer never settles at full lock), measuredInner, the least the drawn turns reached
// (-1: none, no dimension). 1; -1 without a vehicle or its radii.
int32_t DrawTemplateRadii(const TemplatePrinterOptions *options, DwgEntity *target, PathHeader *path, double h,
                          double largest, const sPoint *centre, double measuredInner = -1.0);
// A radius dimension from centre of radius r along D = B - (A - 90 degrees) with its arrow head, the
// value text and, when label is given, "Min Radius" and the label. Nothing for r <= 0.
void DrawTemplateRadiusDimension(const TemplatePrinterOptions *options, DwgEntity *target, PathHeader *path,
                                 const sPoint *centre, double B, double A, double r, const char16_t *label, double h);
// The design circles round centre with their dimensions (flags 0x80 and 0x100). 1.
int32_t DrawTemplateCircles(const TemplatePrinterOptions *options, DwgEntity *target, PathHeader *path,
                            const sPoint *centre, double h);
// The kerb line beside the start on the side away from the turn, with its hatch (flag 0x20).
void DrawTemplateKerb(const TemplatePrinterOptions *options, DwgEntity *target, PathHeader *path);
// The kick-out (drawing units, stored whatever its sign; 0 without a kick-out point) and, when it is
// positive, its dimension.
void DrawTemplateKickout(const TemplatePrinterOptions *options, DwgEntity *target, PathHeader *path, const sPoint *K,
                         double *kickout);
// A dimension from centre to the nearest outline point. 1.
int32_t DrawTemplateCentreDimension(const TemplatePrinterOptions *options, DwgEntity *target, PathHeader *path,
                                    const sPoint *centre, double h, const sPoint *nearest);
// Seven lines round point: a square of size turned to direction with a diagonal pointer.
void DrawTemplateMarker(const TemplatePrinterOptions *options, DwgEntity *target, PathHeader *path,
                        const sPoint *point, double direction, double size, double h);
// Cuts every polyline of target to the square of half-size 1.2 x (MinCenterLineRadius + OverallLength)
// round centre and removes texts of fewer than two characters placed outside it.
void ClipTemplateToWindow(const TemplatePrinterOptions *options, DwgEntity *target, PathHeader *path,
                          const sPoint *centre);
// The clipping itself, on the polylines and texts of target (half: the window's half-size).
void ClipTemplateEntitiesToSquare(DwgEntity *target, const sPoint &centre, double half);
