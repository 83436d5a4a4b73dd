/*
** Parking rows in memory: making a row bound to its drawing, giving it its standard's defaults, making
** and freeing its part records, deep copies (also the edit copies a command or drag works on) and
** freeing. The records are in inc/ParkingRecords.h.
**
** Every record is allocated with the allocation tag "PRK_MEMORY". Null arguments are tolerated
** everywhere: creators answer null, the other operations 1 and do nothing.
**
** Surprising on purpose:
**   - An edit copy and its source point at each other (CurrentEditCopy / CopySource); a newer edit copy
**     of the same source marks the older one Superseded. Such rows are left out of the bay count.
**   - A clone never changes its source and keeps the target's own drawing binding; the target's former
**     parts are freed first.
*/
#pragma once
#include "inc/ParkingRecords.h"

#include <cstdint>

// The allocation tag of every parking record.
#define PRK_ALLOCATE(id, type) AllocateMemory((id), int32_t(sizeof(type)), "PRK_MEMORY", __LINE__)

// Makes a zeroed row in *row (which must be non-null and hold null; else nothing happens) bound to the
// drawing whose database is drawingKey (null: the current drawing): a reference on its DrawingSettings,
// appended to their entity list, numbered unless temporary. 1; -1 when the row cannot be allocated
// (*row stays null and no reference is kept).
int32_t CreateParkingRow(uint8_t temporary, void *drawingKey, ParkingRowDetails **row);
// The defaults a new row takes from standard: its defaults on both sides, kerb angles 90000, both sides
// enabled, no footpath (the default service type's width negated), both kerb-angle locks set; then the
// IDs recorded and the use counters raised. 1 (nothing for a null row).
int32_t SetParkingRowStandardDefaults(ParkingRowDetails *row, ParkingLayoutStandard *standard);

// Part creators: a zeroed record appended to its list; null for a null owner or when memory runs out.
// A new vertex takes the standard's end-island values with flags bits 0x1 and 0x40 set and 0x20 clear;
// a new special-bay range the standard's default bay type and a count of 1.
ParkingVertexDetails *CreateParkingVertexDetails(ParkingRowDetails *row);
ParkingBayDetails *CreateParkingBayDetails(ParkingRowDetails *row);
ParkingSpecialBayDetails *CreateParkingSpecialBayDetails(ParkingRowDetails *row);
ParkingPolygonDetails *CreateParkingPolygonDetails(ParkingRowDetails *row);
ParkingPolygonVertex *CreateParkingPolygonVertex(ParkingPolygonDetails *polygon);

// target (made by CreateParkingRow) becomes a deep copy of source: the target's former parts are freed,
// the body copied, then the target keeps its own drawing binding and gets its own host data, vertices,
// special bays, bays (re-pointed at its own vertices and sides) and polygons. renumber gives it a new
// object number; editCopy makes it source's current edit copy (an older edit copy becomes Superseded).
// Shows the bay count unless editCopy. 1 (nothing for null or the same row).
int32_t CloneParkingRow(ParkingRowDetails *target, const ParkingRowDetails *source, int32_t editCopy,
                        int32_t renumber);
// Copies sourceBay's body over targetBay and points it at target's side of the same number and at the
// vertex of target at the list position of sourceBay's vertex in source (target's last vertex when the
// source vertex is not found). 1.
int32_t CloneParkingBayDetails(ParkingRowDetails *target, ParkingBayDetails *targetBay,
                               const ParkingRowDetails *source, const ParkingBayDetails *sourceBay);
// The polygon's vertices replaced by copies of source's, its other fields copied. 1.
int32_t CloneParkingPolygonDetails(ParkingPolygonDetails *target, const ParkingPolygonDetails *source);
// The body copied (the target keeps its header and its own texts). 1.
int32_t CloneParkingPolygonVertex(ParkingPolygonVertex *target, const ParkingPolygonVertex *source);
int32_t CloneParkingSpecialBayDetails(ParkingSpecialBayDetails *target, const ParkingSpecialBayDetails *source);
int32_t CloneParkingVertexDetails(ParkingVertexDetails *target, const ParkingVertexDetails *source);

// Frees the row and nulls *row: its parts, its host data, its place in the drawing and its reference
// on the DrawingSettings. Rows that named it as source or edit copy forget it. 1.
int32_t DropParkingRow(ParkingRowDetails **row);
// Frees every bay, polygon, vertex and special-bay range of the row and what its host data own; the
// row, its standard reference and side blocks stay. 1.
int32_t ReleaseParkingRowData(ParkingRowDetails *row);
// Part drops: unlinked, freed, *record nulled. 1 (also for null).
int32_t DropParkingBayDetails(ParkingBayDetails **bay);
int32_t DropParkingSpecialBayDetails(ParkingSpecialBayDetails **range);
int32_t DropParkingVertexDetails(ParkingVertexDetails **vertex);
int32_t DropParkingPolygonVertex(ParkingPolygonVertex **vertex);
int32_t DropParkingPolygonDetails(ParkingPolygonDetails **polygon);

// The row as a parking row when record is one (struct id 1100), else null.
ParkingRowDetails *AsParkingRow(void *record);
// 1 when the row is a drawing-resident row: not temporary, not a copy held by the drawing model, not
// erased in the host. Else 0.
int32_t IsDrawingResidentParkingRow(ParkingRowDetails *row);
