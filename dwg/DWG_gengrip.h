/*
** Grips of every engine object the user drags in the host: making grips and their tooltips, releasing a
** grip list, the glyph (the outline drawn for a grip), up to ten dynamic dimensions per grip, picking,
** the grip size of the current view, drawing an engine object's grips through the drawing context, and
** the notice that grip editing stopped. The records (DwgEntityGrip, DwgEntityGripDimension,
** DwgEntityGripList, DwgEntityGripGlyph) are defined with the drawing-model records in DWG_DWGENTS.h.
**
** Surprising on purpose:
**   - A list's changed flag is set whenever its content changes, so the host knows to fetch the grips
**     anew.
**   - The tooltip is built once, when the grip is made with an owner and a positive text id: the text
**     becomes the owner kind's name and the built-in text (the given text as its %1), and the text id
**     is negated so that the tooltip is never built twice (grip-list clones pass the built text).
**   - An engine object's current grip points into its list: its list is released only through
**     ReleaseMelbrinCadEntityGripList, which clears the current grip with it.
**   - None of these report errors: null records, a dimension id of 0 and a full set of dimension slots
**     are ignored.
*/
#pragma once
#include "dwg/DWG_DWGENTS.h"

#include <cstdint>

struct DoFuncData;
struct HostInterfaceData;
struct MelbrinCadEntity;

// The plan size of the list's grips: the larger side of the box round them (0 for an empty list).
double DwgEntityGripListExtent(const DwgEntityGripList *list);
// Whether two grips of a list of the extent stand at one place: by the length rule of the extent
// (general/GEN_TOLERANCE.h), so that grips one object puts at one place through different sums are at one
// place in every drawing unit and far from the origin, and grips a designer set apart are not.
bool DwgEntityGripsAtOnePlace(const sPoint &a, const sPoint &b, double extent);

// A new grip appended to the list (whose changed flag is set) with the owner (may be null), grip type
// and index, point, text id and text (null or empty: none), its -1 field set and its tooltip built.
// Null for a null list or point, or when memory runs out.
DwgEntityGrip *NewDwgEntityGrip(DwgEntityGripList *list, DwgEntity *owner, uint32_t gripType, uint32_t gripIndex,
                                const sPoint *point, int32_t textID, const char16_t *text);
// Frees the tooltip text of every grip and the grips themselves, leaves the list empty and sets its
// changed flag to 1. Returns 1 (also for null).
int32_t ReleaseDwgEntityGripList(DwgEntityGripList *list);
// Releases the grip list of an engine object and clears its current grip. Returns 1 (also for null).
int32_t ReleaseMelbrinCadEntityGripList(HostInterfaceData *host);
// Frees one grip with its tooltip text, unlinked from its list. Nothing for null.
void DropDwgEntityGrip(DwgEntityGrip *grip);

// The grip nearest in plan to the pick point. A tolerance other than 0 (a NaN too) looks only at grips
// strictly inside the square of that half width about the pick point and refuses a best squared
// distance above tolerance squared. The first of equals wins; every grip at the place of the chosen one
// (DwgEntityGripsAtOnePlace) is marked selected, all others unmarked. Null when nothing qualifies or for an empty
// list.
DwgEntityGrip *SelectDwgEntityGrip(DwgEntityGripList *list, const sPoint *pick, double tolerance);

// Stores the anchor (kind 0: none; else a line is drawn from the grip to the anchor). Nothing when grip
// or point is null. Returns 1.
int32_t SetDwgEntityGripAnchor(DwgEntityGrip *grip, uint32_t anchorKind, const sPoint *anchor);
// Stores glyph kind (-7..7; other values draw the square) and glyph angle (radians). Returns 1.
int32_t SetDwgEntityGripGlyph(DwgEntityGrip *grip, int32_t glyphKind, double glyphAngle);

// Dimension kinds of DwgEntityGripDimension::Kind.
enum DwgGripDimensionKind : uint32_t {
  DWGGRIPDIM_Free = 0,
  DWGGRIPDIM_Angle = 1,
  DWGGRIPDIM_CircleRadius = 3,
  DWGGRIPDIM_Offset = 4,
  DWGGRIPDIM_LineOffset = 5,
};

// The dimension adders fill the first free slot; nothing for a null grip or point, dimension id 0 or
// no free slot. Each returns 1.
int32_t AddDwgEntityGripDimAngle(DwgEntityGrip *grip, uint32_t dimensionID, const sPoint *centre,
                                 double referenceAngle, double lower, double upper, double value, uint32_t flags);
int32_t AddDwgEntityGripDimCircleRadius(DwgEntityGrip *grip, uint32_t dimensionID, const sPoint *centre);
int32_t AddDwgEntityGripDimOffset(DwgEntityGrip *grip, uint32_t dimensionID, const sPoint *point, double offset);
// The angle stored is the direction from `from` to `towards`.
int32_t AddDwgEntityGripDimLineOffset(DwgEntityGrip *grip, uint32_t dimensionID, const sPoint *from,
                                      const sPoint *towards, double offset);

// Clears the glyph (dropping what an earlier call put there: it must start zeroed) and fills it with
// the grip's shape at size s about the grip point. The shape turns by the grip's glyph angle when its
// glyph kind is above 0, else by angle; kinds -7 and -1 never turn. Nothing more for a null grip, size 0
// or a null glyph. Returns 1.
int32_t GetDwgEntityGripGlyph(const DwgEntityGrip *grip, double size, double angle, DwgEntityGripGlyph *glyph);
// Empties the polylines of the drawn slots and zeroes the glyph. Returns 1 (also for null).
int32_t DropDwgEntityGripGlyph(DwgEntityGripGlyph *glyph);

// The grip size of the current host view: units per pixel (view height / pixel height; / 500 without
// a pixel height; 0.5 without a view) x 10 x 0.5, so 2.5 when the host gives no view.
double CurrentViewGripSize();
// Writes CurrentViewGripSize to size and 0 to word, each when given; context and entity are ignored.
// Returns 1.
int32_t CalcCurrentViewGripSize(DoFuncData *context, void *entity, double *size, uint64_t *word);

// Draws the grips of the engine object through the context's callback: each glyph (the current grip
// red, grips with a type or index blue, others green; closed outlines of three or more vertices filled
// and then outlined in the inverted colour), anchor lines, and the current grip's tooltip. The context's
// attributes and grip flag are restored afterwards. 1; 0 once the callback stops the walk; nothing for
// a null context, entity or callback.
int32_t DrawMelbrinCadEntityGrips(DoFuncData *context, MelbrinCadEntity *entity);

// Calls the grip-edit-stopped handler of every registered external kind, in registration order.
// Returns 1.
int32_t DwgEntityGripEditStopped();

// The engine object at the head of an external entity's record, or null when the record is too small
// to be one (a kind whose record does not start with a MelbrinCadEntity).
MelbrinCadEntity *MelbrinCadEntityOfRecord(void *record);
