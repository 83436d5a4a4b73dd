/*
** Rigid motions of drawing-model entities (move, rotate and the matrix transform they use) and the
** transfer of content between drawings: a block with its entities, and a drawing's used content. Every
** record a merge or block copy creates is recorded for undo as added.
**
** Surprising on purpose:
**   - The transform changes no sizes (radii, heights, scales, axis ratios): it is for rigid motions. An
**     arc keeps passing through its moved middle point, so a mirroring matrix keeps its sweep.
**   - A block copied into a drawing that has a block of its name gets the next number after the largest
**     one that the names beginning with it end in (DOOR, DOOR2: DOOR3); a number too large to hold reads
**     as the largest that fits.
**   - Name clashes keep the target's record and are reported on the host text channel, one line each.
**   - A drawing is never merged into itself.
*/
#pragma once
#include "dwg/DWG_DWGENTS.h"

#include <cstdint>

// Moves by the offset (x, y, z). Returns 1 (nothing for a null argument).
int32_t MoveDwgEntity(DwgEntity *entity, sPoint *offset);
// Rotates in plan about the centre by angle (radians, anticlockwise). Returns 1 (nothing for a null
// argument).
int32_t RotateDwgEntity(DwgEntity *entity, sPoint *centre, double angle);
// Applies the top matrix of the stack: points and direction angles move, sizes stay; a polyline's
// stored extents are recomputed; an external entity goes through its kind's Transform. Table records
// are left alone. Returns 1.
int32_t TransformDwgEntity(DwgEntity *entity, sMatrix *matrix);
// A copy of block (with its entities) at the end of target's block table, renamed with a number when
// the name is taken. The new block, or null.
DwgEntityBlock *CloneDwgBlockIntoDwgDrawing(DwgEntityDrawing *target, DwgEntityBlock *block);
// Merges source's used line types, fonts, layers, blocks and world-view entities (with mergeAll set,
// everything) into target, marking the copies imported with importedValue. 1; -1 for a null drawing
// or a drawing merged into itself.
int32_t MergeDwgDrawingIntoDwgDrawing(DwgEntityDrawing *target, DwgEntityDrawing *source, int32_t mergeAll,
                                      uint16_t importedValue);
