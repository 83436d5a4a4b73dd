/*
** The walks the drawing model asks of an engine kind through its record of entity functions (DXF
** output, extents, point query, screen, outline, used entities, explode), written once for every kind
** that draws one record through one draw function: each walk starts a fresh zeroed DoFuncData, carries
** the walk's arguments into it as that walk prescribes and hands it with the record to the draw
** function, whose result it returns. A kind checks its entity and record before it runs a walk.
*/
#pragma once
#include "HOST/VRX/OE_DoFuncData.h"

#include <cstdint>

struct DwgEntity;
struct DwgEntityDrawing;
struct DwgEntityView;

// A kind's draw function: draws record through the context.
typedef int32_t (*DwgKindDraw)(DoFuncData *context, void *record);

// DXF output: the writer and its container are the walk's first and second caller contexts.
int32_t RunDwgKindDxfWalk(DwgKindDraw draw, void *record, void *writer, void *container, DoFuncCallback callback);
// Extents: the box of the drawing is the walk's caller context.
int32_t RunDwgKindExtentsWalk(DwgKindDraw draw, void *record, DwgEntityDrawing *drawing, double *minX, double *minY,
                              double *maxX, double *maxY, DoFuncCallback callback);
// A draw at a point and in a view: no callback; the point and further arguments go into the context
// (SetDwgKindPointQuery, SetDwgKindViewWalk).
int32_t RunDwgKindPointWalk(DwgKindDraw draw, void *record, sPoint *point, double value1, double value2, void *value3,
                            void *value4, void *value5, uint32_t mode1, uint32_t mode2, void *value6, void *value7,
                            void *value8, void *value9, void *value10, void *callerContext);
int32_t RunDwgKindViewWalk(DwgKindDraw draw, void *record, DwgEntityView *view, sPoint *point, double scale,
                           uint32_t mode1, uint32_t mode2, uint32_t mode3, void *value1, void *value2,
                           void *callerContext);
// An outline (a plain draw with one caller context).
int32_t RunDwgKindOutlineWalk(DwgKindDraw draw, void *record, void *callerContext, DoFuncCallback callback);
// Used layers and line types: the entity's parent is the caller context.
int32_t RunDwgKindUsedWalk(DwgKindDraw draw, void *record, DwgEntity *parent, DoFuncCallback callback);
// Explode into parent: the value is the walk's mode word.
int32_t RunDwgKindExplodeWalk(DwgKindDraw draw, void *record, uint32_t value, DwgEntity *parent,
                              DoFuncCallback callback);
