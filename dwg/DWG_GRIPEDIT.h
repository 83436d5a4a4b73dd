/*
** Grip definition and editing of the drawing model's own entities: the grips of a line, circle, arc,
** point, block insert, text, ellipse and polyline, what dragging each one does, and the end of a grip
** edit. External entities (paths, parking rows, airport stands, junctions) hand all three to their
** kind's DefineGrips, MoveGrip and GripEditFinished handlers; DefineGrips gets 4 x the grip size.
**
** Surprising on purpose:
**   - The grips made here have the entity as owner, text id 0 and no text; only a polyline's segment
**     grips carry a glyph. Grip (0, 0) moves the whole entity, except for a path, whose kind handles
**     that grip itself.
**   - Polyline vertices are numbered from 1 in grip indexes.
**   - An arc dragged so that its start, middle and end lie on one line (or two coincide) is left as it
**     was: no circle passes through the three points.
**   - Undo records never get grips. A move changes the entity at once and leaves its grips stale.
*/
#pragma once
#include "dwg/DWG_DWGENTS.h"

#include <cstdint>

// Grip types of drawing-model entities.
enum DwgGripType : uint32_t {
  DWGGRIP_Point = 0,          // a point of the entity (index 0 moves the whole entity)
  DWGGRIP_SegmentMiddle = 1,  // the middle of a polyline segment: dragging inserts a vertex
  DWGGRIP_SegmentBulge = 2,   // the bulge handle of a polyline segment: dragging bends it
};

// Makes the entity's grips in the list, first releasing the whole list (release set) and removing the
// run of grips the entity already has there; with toggle set only the removal happens. The shown flag
// of every grip of the list is then set on the first grip at each place only. s is the grip size.
// Returns 1 (nothing for a null list).
int32_t DwgEntityDefineGrips(DwgEntityGripList *list, int32_t release, int32_t toggle, double s, DwgEntity *entity);
// Applies the drag of the grip to point: the entity changes at once. result (may be null) is set to 0
// and handed on to an external kind. 1; -1 for a null entity, grip or point.
int32_t DwgEntityMoveGrip(DwgEntity *entity, DwgEntityGrip *grip, const sPoint *point, uint16_t *result);
// The end of a grip edit: an external entity's kind hears of it through its GripEditFinished. Returns 1.
int32_t DwgEntityGripEditFinished(DwgEntity *entity, uint8_t flag);
