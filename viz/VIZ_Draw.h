/*
** Drawing, grips and transforms of a junction's visibility checks (MelbrinVisibility, viz/VIZ_Memory.h),
** and the three entries that forward to the junction module's sight-line slots.
**
** A check is drawn (and gripped) only while its Flags have both VISFLAG_Active and VISFLAG_Calculated:
** the subject and object symbols, the sight lines and the visible areas (hatched first when the check
** has VISFLAG_Hatched), each when its style attribute of the junction's report style is on.
**
** Units: points are the junction's database units (drawing units); angles are radians anticlockwise
** from +x, except the style attributes' hatch angle, thousandths of a degree.
**
** Surprising on purpose:
**   - The symbol size follows the screen: 15 pixels of the host's current view (22.5 drawing units
**     without a view) until the check is validated; then fixed sizes in millimetres of the junction.
**   - Symbols lie behind their point: the sight cone's apex is behind it and the car's front edge
**     runs through it (a rounded rectangle is placed by the midpoint of its front edge).
**   - CalculateVisibility, ValidateVisibilityPointers and ProcessVisibilityGrip only forward to the
**     junction slots 11304, 11336 and 11328 (gone flag 3364): -11 while the junction module leaves
**     them empty.
*/
#pragma once
#include "general/GEN_POINTS.h"
#include "viz/VIZ_Memory.h"

#include <cstdint>

struct DoFuncData;
struct DwgEntityGrip;
struct DwgEntityGripList;
struct EntityAttribDetails;
struct sMatrix;
struct sPLine;
struct StyleAttrib;

// Style attributes of the junction's report style.
enum VisibilityStyleAttribute : int32_t {
  VISATTRIB_Subject = 21000,     // "Visibility Subject"
  VISATTRIB_Object = 21001,      // "Visibility Object"
  VISATTRIB_SplayLines = 21002,  // "Visibility Splay Lines"
  VISATTRIB_Area = 21003,        // "Visibility Area": outline and hatch
  VISATTRIB_Grips = 21004,       // "Visibility Grips": switches the two grips on
};

// Grip ids of the two visibility grips.
enum VisibilityGripID : uint32_t {
  VISGRIP_Subject = 10000,  // "VisibilitySubject"
  VISGRIP_Object = 10001,   // "VisibilityObject"
};

// Junction slots the forwarders call (JTN gone flag 3364).
enum VisibilityJunctionSlot : uint32_t {
  VISJTNSLOT_CalculateJunctionVisibility = 11304,
  VISJTNSLOT_ProcessJunctionVisibilityGrip = 11328,
  VISJTNSLOT_ValidateJunctionVisibility = 11336,
};
// The flag word CalculateVisibility hands to CalculateJunctionVisibility.
constexpr int32_t kCalculateVisibilityFlags = 0x10000;

// ---- Entries -----------------------------------------------------------------------------------------

// Draws every shown 1600/1601 check of the junction's VisibilityList in list order. 1 (also for a null
// context or no checks); -1 for a null or erased junction.
int32_t DrawVisibility(Junction *junction, DoFuncData *context);
// With attribute 21004 on, grip 10000 at the subject's Grip (tooltip Notes, or Name when Notes is
// empty) and grip 10001 at the object's (tooltip Name) of every shown check, for each location with
// GripSet; sub id the check's ID, no glyph, the check as the grip's record. 1; -1 for a null junction.
int32_t DrawVisibilityGrips(Junction *junction, DwgEntityGripList *grips);
// Turns each location's Direction by the matrix at its Point, then maps Point and Grip, and every
// polyline of both lists. 1; -1 for a null or erased junction or a null matrix.
int32_t TransformVisibility(Junction *junction, const sMatrix *matrix);
// CalculateJunctionVisibility (junction, 0x10000) for a roundabout: its result, -11 without the junction
// slot. -1 for a null or erased junction or any record that is not a roundabout.
int32_t CalculateVisibility(Junction *junction);
// ValidateJunctionVisibility (junction) for a roundabout: its result, -11 without the slot. -1 for a null
// junction or one that is not a roundabout.
int32_t ValidateVisibilityPointers(Junction *junction);
// ProcessJunctionVisibilityGrip (object, grip, point) for a roundabout or intersection: its result, -11
// without the slot. -1 when an argument is null or the object is not a junction.
int32_t ProcessVisibilityGrip(void *object, DwgEntityGrip *grip, const sPoint *point);

// ---- Parts of the drawing ----------------------------------------------------------------------------

// Whether the junction's style attribute is on: its drawn bit (1), or while the junction is dragged
// (either drag-state byte) its drag bit (4) instead. *attribute (when given) receives it or null.
bool IsVisibilityStyleAttribOn(Junction *junction, int32_t attributeID, StyleAttrib **attribute);
// Fills record for the attribute (cleared first; colour of colour code 5 and AttribFlags 21 without an
// attribute; else the attribute's flags, colour, line type and scale, weight and a copy of its layer,
// the colour replaced by |colourOverride| when that is negative) and hangs it and the attribute on the
// context. The record's layer text is the caller's to free (DropsChar). Returns 1.
int32_t InitVisibilityDrawRecord(DoFuncData *context, Junction *junction, int32_t attributeID, int32_t colourOverride,
                                 EntityAttribDetails *record);
// d: 15 pixels of the host's current view in drawing units (view height / pixel height, / 500 below one
// pixel); 22.5 without a view.
double GetVisibilitySymbolSize();
// The location's symbol at its Point along its Direction: size SymbolHeight (when above 0) or 2 d, fixed
// once the check is validated (unit factor u > 0): circle radius 600 u, cone 2300 u, car width 2000 u.
int32_t DrawVisibilitySymbol(DoFuncData *context, const MelbrinVisibility *check, const VisibilityLocation *location,
                             double d);
// The sight cone of width w and length s: apex s behind p against a, an open polyline from w/2 left of
// p through the apex to w/2 right of p, the arc of radius s about the apex between its ends, and the
// lens arc about 1.15 s ahead of the apex. Nothing for a null point or a zero w or s.
int32_t DrawVisibilityConeSymbol(DoFuncData *context, const sPoint *p, double a, double w, double s);
// The car of width W and length L = 2.6 W with its front edge through o, along a: body, roof,
// windscreen and rear window, each a closed polyline. Nothing once the context is aborted.
int32_t DrawVisibilityVehicleSymbol(DoFuncData *context, const sPoint *o, double a, double width);
// The closed L x W outline with its front-edge midpoint at front, running back against a, corners
// rounded with radius r (below 0 taken as 0, at most half the smaller side) in 10-degree chords.
int32_t DrawRoundedRectangle(DoFuncData *context, const sPoint *front, double a, double width, double length, double r);
// Appends the arc whose start (the polyline's last vertex) lies in direction a from its centre, of
// radius r and sweep (radians, negative clockwise): one vertex per whole 10 degrees of |sweep|, spread
// evenly, the last at the arc's end; none below 10 degrees. Returns the number of vertices added.
int32_t AppendArcToPolyline(sPLine *polyline, double a, double r, double sweep);
