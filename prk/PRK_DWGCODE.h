/*
** The parking-row kind in the engine's drawing model: its record of entity functions (entity type 901,
** engine record ParkingRowDetails 1100, display text 10424 "Pelorin Parking Row") and the handlers in it.
** Every walk the drawing model asks for (DXF output, extents, point query, screen, outline, used
** entities, explode) starts a zeroed DoFuncData, carries the caller's arguments into it and hands the row
** to DrawParkingRow.
**
** Results: 1 done; -1 when an entity handler is given anything but an entity of type 901, or a record
** handler anything but a parking row (nothing is done then).
**
** Surprising on purpose:
**   - Transform, DefineGrips and MoveGrip hand the row to TransformParkingRow, DefineParkingRowGrips
**     and MoveParkingRowGrip (PRK_GRIPS). The move-grip handler keeps another row whose grip is moved
**     out of the bay count for the move.
**   - A drawing-model copy (Clone) with a flag of 0 or 1234 is a plain copy keeping the row's number;
**     any other flag makes an edit copy of the source, marked as a temporary copy (no number, jig copy).
**   - Listing a parking row writes nothing.
*/
#pragma once
#include "HOST/VRX/OE_DoFuncData.h"
#include "inc/ParkingRecords.h"

#include <cstdint>

struct DwgEntity;
struct DwgEntityGrip;
struct DwgEntityGripList;
struct DwgExternalEntity;
struct sMatrix;

// Display name text of the parking-row kind ("Pelorin Parking Row").
constexpr uint32_t kParkingRowKindNameTextID = 10424;

// Registers the kind with the drawing model (once: a second call while it is registered adds nothing).
// 1; -1 when the record cannot be made.
int32_t RegisterParkingRowEntityFunctions();

// ---- The handlers (each also reached through the kind's record) -----------------------------------------

// Frees the entity's row. 1.
int32_t DropParkingRowEntity(DwgExternalEntity *entity);
// target gets a new row in its drawing, a copy of source's (see the file comment), and source's
// attributes; an empty source row gives an empty row. 1; -1 when target or source is no parking-row
// entity or no row can be made.
int32_t CloneParkingRowEntity(DwgExternalEntity *target, DwgExternalEntity *source, int32_t flag);
// The DXF writer's walk: its context and container are the walk's first and second caller contexts.
int32_t DrawParkingRowToDxf(void *writer, void *container, DwgExternalEntity *entity, DoFuncCallback callback);
// Used layers and line types: the entity's parent is the walk's caller context.
int32_t MarkParkingRowUsedEntities(DwgExternalEntity *entity, DoFuncCallback callback);
// Explodes into parent: the value is the walk's mode word.
int32_t ExplodeParkingRowEntity(DwgExternalEntity *entity, uint32_t value, DwgEntity *parent, DoFuncCallback callback);
// Lists nothing. 1.
int32_t ListParkingRow(void *record);
// The first vertex's point, the origin for a row without vertices. 1.
int32_t GetParkingRowBasePoint(void *record, sPoint *point);
// UpdateParkingBayCountReportDialog for the row's drawing settings; its result.
int32_t UpdateParkingRowBayCountHandler(void *record);
