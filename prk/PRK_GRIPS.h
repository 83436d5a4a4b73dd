/*
** Parking row grips and commands: the grip list of a row (kinds, order, positions, glyphs), what moving
** each grip does, extending and transforming a row, the vertex edits that keep special-bay ranges on
** their segments, and the engine side of the parking commands (standard choice, scale check, hand-over
** to the host's interactive command). Owns no record: grips are the drawing model's DwgEntityGrip.
**
** Surprising on purpose:
**   - A grip is known again only by its index: moving one rebuilds the list of the unchanged row and
**     acts on the vertex, side and end that index was made for; a grip whose kind no longer matches its
**     index does nothing.
**   - Every vertex insertion and deletion (grips, extension, road cuts, joins) goes through the three
**     vertex helpers, so a special-bay range stays on its segment (VertexNumber follows its vertex).
**   - Deleting a vertex also drops the bays laid on its segment: the layout runs again at the end of
**     every edit, and no bay may point at a freed vertex meanwhile.
*/
#pragma once
#include "inc/ParkingRecords.h"

#include <cstdint>

struct DrawingSettings;
struct DwgEntityGripList;
struct sMatrix;

// Grip kinds of a parking row (DwgEntityGrip::GripType).
enum ParkingGripKind : int32_t {
  PRKGRIP_ChangeDirection = 1,
  PRKGRIP_AddVertex = 2,
  PRKGRIP_ExtendRow = 3,
  PRKGRIP_AdjustIslandAngleBothSides = 4,
  PRKGRIP_AdjustIslandAngleThisSide = 5,
  PRKGRIP_AdjustBayAngle = 6,
  PRKGRIP_AdjustVertex = 7,
  PRKGRIP_InsertVertex = 8,
  PRKGRIP_AdjustVertexBulge = 9,
  PRKGRIP_MoveRow = 10,
};

// Parking command ids (the central handler's sub-commands of group 70).
enum ParkingCommandID : int32_t {
  PRKCMD_ParkingStandardExplorer = 7001,
  PRKCMD_ParkingReport = 7002,
  PRKCMD_CreateParkingRow = 7003,
  PRKCMD_CreateParallelParkingRow = 7004,
  PRKCMD_CreateAccessRoad = 7005,
  PRKCMD_CreateAccessRoadFromLine = 7006,
  PRKCMD_EditParkingRow = 7007,
  PRKCMD_EditParkingBay = 7008,
  PRKCMD_EditParkingIsland = 7009,
  PRKCMD_ExtendParkingRow = 7010,
  PRKCMD_AddParkingRowVertex = 7011,
  PRKCMD_JoinParkingRow = 7012,
};

// The name of a grip kind ("ChangeDirection" .. "MoveRow"), "None" for any other.
const char16_t *GetParkingGripName(int32_t kind);
// The command's name without the "quro" prefix ("CreateParkingRow", ...), null for another id.
const char16_t *GetParkingCommandName(int32_t command);

// Builds the row's grips into list (null: the row's own list, emptied first). 1; -1 for a null row.
int32_t DefineParkingRowGrips(ParkingRowDetails *row, DwgEntityGripList *list);
// Applies grip (of a list DefineParkingRowGrips made for this row) moved to point, then lays the row out
// again. 1; -1 for null arguments.
int32_t MoveParkingRowGrip(ParkingRowDetails *row, DwgEntityGrip *grip, const sPoint *point);
// Moves the row end nearer fromPoint to toPoint's foot on the row's line there: the start or the end
// is trimmed to the nearest place of the row, or extended along its end segment (a bulged end along its
// circle). 1; -1 for a row of fewer than two vertices or null arguments.
int32_t ExtendParkingRow(ParkingRowDetails *row, const sPoint *fromPoint, const sPoint *toPoint);
// Transforms every stored position and direction of the row (warning symbols, vertices, both side lines
// of every bay, polygon vertices) and updates the entities the row controls; nothing is laid out again.
// 1; -1 for null arguments.
int32_t TransformParkingRow(ParkingRowDetails *row, sMatrix *matrix);
// A new row of the current drawing with the standard's defaults, after the drawing-scale checks. The
// result of CreateParkingRow, or the scale check's refusal.
int32_t CreateParkingRowInDrawing(ParkingLayoutStandard *standard, int32_t checkScale, ParkingRowDetails **row);
// The engine side of the parking commands 7003 .. 7012, with the standard chosen as the command asks.
// The host command's result; 1 when no standard was chosen.
int32_t StartParkingRowCommand(DrawingSettings *settings, ParkingRowDetails *row, int32_t command,
                               ParkingLayoutStandard *standard);

// ---- Vertex edits that keep special bays on their segments ----------------------------------------------

// The 1-based list position of vertex in its row; 0 when it is not one of the row's vertices.
int32_t ParkingVertexPosition(const ParkingRowDetails *row, const ParkingVertexDetails *vertex);
// A new vertex after vertex (null: at the end) at point; special-bay ranges above it move up one.
ParkingVertexDetails *InsertParkingRowVertexAfter(ParkingRowDetails *row, ParkingVertexDetails *vertex,
                                                  const sPoint *point);
// A new first vertex at point; every special-bay range moves up one.
ParkingVertexDetails *InsertParkingRowVertexAtStart(ParkingRowDetails *row, const sPoint *point);
// Deletes the vertex with its special-bay ranges and its bays; ranges above it move down one. 1; -1
// when the vertex is not the row's.
int32_t DeleteParkingRowVertex(ParkingRowDetails *row, ParkingVertexDetails *vertex);

// ---- Segment directions ----------------------------------------------------------------------------------

// The direction of travel at the start / at the end of the segment from vertex (chord -/+ the half
// angle of its arc); 0 for a vertex without a next one.
double ParkingSegmentStartDirection(const ParkingVertexDetails *vertex);
double ParkingSegmentEndDirection(const ParkingVertexDetails *vertex);
