/*
** Explode: one drawing-model entity into simpler entities of a target parent (an insert into
** transformed copies of its block's entities, a polyline into lines and arcs, an external entity into
** the lines, arcs, circles, texts and polylines its kind draws), and the primitive converter that the
** DXF writer and used-marking share. Every entity an explode makes is recorded for undo as added.
**
** Surprising on purpose:
**   - An arc keeps passing through its transformed middle point, so a mirroring insert (an odd number
**     of negative scales) turns a quarter arc into the mirrored quarter, not its complement; a polyline
**     copied inside a mirroring block gets its bulges negated for the same reason.
**   - An external entity inside an exploded block is copied and moved by its kind's Transform with the
**     matrix of the stacked inserts.
**   - A circle in a non-uniformly scaled insert becomes a full ellipse whose major axis is the longer of
**     the two transformed axes, so the axis ratio never exceeds 1.
**   - ExpandDwgPathIntoDwgDrawing walks the path through the report processor's slot: with the report
**     module gone it answers -11 (the service is absent) and makes nothing.
*/
#pragma once
#include "HOST/VRX/OE_DoFuncData.h"
#include "dwg/DWG_DWGENTS.h"

#include <cstdint>

struct PathHeader;

// Nested inserts are followed this deep.
constexpr int32_t kDwgExplodeDepth = 64;

// Explodes entity into parent (whose drawing is the target). With removeSource set the source is then
// deleted with undo. Returns 1 (also for null arguments, when nothing happens).
int32_t ExplodeDwgEntityIntoDrawing(DwgEntity *parent, DwgEntity *entity, int32_t removeSource);
// Applies the stacked insert transforms to point, innermost first (TranslatePoint with z scale 1).
// Returns 1.
int32_t ApplyTranslations(const DwgTranslationStack *stack, sPoint *point);
// Runs the report processor's walk (ProcessReports) of the context's path and drops the polylines the
// walk leaves in the context. The walk's result; -11 while the report processor is absent, -1 for a
// null context.
int32_t WalkPathReports(DoFuncData *context);
// Draws a path with its reports into parent, every primitive an entity recorded as added (layers made
// as needed); mode and option are the context's two mode words. The walk's result; 1 for a null path,
// -11 while the report processor is absent.
int32_t ExpandDwgPathIntoDwgDrawing(PathHeader *path, uint32_t mode, uint32_t option, DwgEntity *parent);
// Explodes entity (and, with wholeList set, every entity after it in its list) into parent through the
// stack; topLevel 0 inside a block. Returns 1.
int32_t ExplodeDwgEntityList(DwgTranslationStack *stack, int32_t depth, DwgEntityDrawing *drawing, DwgEntity *parent,
                             DwgEntity *entity, int32_t wholeList, int32_t topLevel);
// Converts the context's current primitive into one entity of the target parent (SecondCallbackData) with
// the context's attributes, layer and line type; createLayers makes a missing layer, saveUndo records
// the entity as added. The entity, or null when nothing was made (construction geometry not plotted,
// an empty text or polyline, another kind, no parent). The kind is set back to 0.
DwgEntity *ExplodeExternalPrimitive(DoFuncData *context, int32_t createLayers, int32_t saveUndo);
// The callback of explode walks: ExplodeExternalPrimitive with both switches on. Returns 1.
int32_t ExplodeExternalPrimitiveCallback(DoFuncData *context);
