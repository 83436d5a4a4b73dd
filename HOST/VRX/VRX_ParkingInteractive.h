/*
** The interactive parking-row commands of the full host (slot 3960) and the writing of a row into the
** drawing as a parking-row entity (slot 3968): a row picked point by point along its kerb, a parallel
** row at a dragged offset from a picked line, polyline or row, the choice of the bay sides, extending a
** row, adding a vertex, editing bays and islands through their grips and dialogs, joining two rows,
** cutting an access road, and copy, delete, explode, grip edit, move and rotate of a row. The parking
** calculations are the parking module's, reached through its slots; this unit only runs the chain of
** picks and drags and keeps the command state (ParkingRowCommandData).
**
** Results of a step and of the entry: 1 done, 0 cancelled or failed, -1 error, 3 the chain stays open
** (nothing tidied).
**
** Surprising on purpose:
** - As in the object commands, each step hands its successor to one driver loop instead of calling it:
**   a long run of picks does not nest deeper; the order of the steps and every result stay those of a
**   chain of calls.
** - A row that has no drawing entity yet is written into the drawing (current layer, "BYLAYER", the
**   hyperlink "ParkingRow") before its first drag, so that the drag tool has an entity to drag.
** - A cancelled copy drag deletes the copy: left in place it would lie on top of the original.
** - A follow point that coincides with the one before it (within a thousandth of the row's millimetre)
**   is left out before an offset is laid: a segment without length has no direction to offset along.
** - The dialogs tell their wishes through their result: the row dialog answers 2 when the user asks to
**   pick another row; the bay and island dialogs set *copyTo when the user asks to copy the values to
**   further bays or islands.
*/
#pragma once
#include "general/GEN_POINTS.h"
#include "inc/StructHeader.h"

#include <cstdint>

struct DrawingSettings;
struct FollowPts;
struct MelbrinCadEntity;
struct ParkingRowDetails;

// The state of the running parking-row command; one instance, overwritten by every entry.
struct ParkingRowCommandData {
  ParkingRowDetails *Row;        // the row being edited or created
  ParkingRowDetails *SecondRow;  // the first row of a join
  int32_t Command;               // the current sub-command
  sPoint BasePoint;              // base point of the current drag
  sPoint StartPoint;             // the start point of a parallel row
  int32_t PromptId;
  int32_t SecondPromptId;   // the wrong-object message of a pick step
  int32_t CurvesMessageId;  // the message for curved objects in a pick (0 accepts curves)
  uint8_t TooShortShown;    // the too-short message was shown in this command
  DrawingSettings *Settings;
  LinkedList FollowPoints;       // FollowPts: the picked line, or the clicked points of an access road
  ParkingRowDetails *SourceRow;  // the row a parallel row takes its values from
  double Offset;                 // the last offset of a parallel row (signed: positive to the left)
};

ParkingRowCommandData *GetParkingCommandDataPtr();

// Slot 3960: runs sub-command on row (null: picked first) in the drawing of settings; source is the row
// a parallel row (7004) takes its values from (may be null).
int32_t _impStartInteractiveParkingRowCommandInHost(DrawingSettings *settings, ParkingRowDetails *row,
                                                    int32_t command, ParkingRowDetails *source);
// Slot 3968: marks the row's entity changed, or makes a parking-row entity for a row without one (the
// current layer, "BYLAYER", colour by layer, the current line-type scale, the hyperlink "ParkingRow");
// then writes the drawing settings. 1.
int32_t _impSaveParkingRowToDrawing(ParkingRowDetails *row);

// The general drag tool's callback for every sample (and once on the pick, on the row itself). -1
// without a parking row, or when an offset row cannot be laid; else 1.
int32_t UpdateParkingRowObjectBeingEdited(void *context, MelbrinCadEntity *object, int32_t unused, sPoint *cursor,
                                          int32_t valueGiven, double value);
// Ends a command: the row's grip and pick modes cleared, a row of fewer than two vertices deleted, the
// follow points freed, the three parking dialogs closed. 1.
int32_t TidyUpParking(ParkingRowCommandData *data, ParkingRowDetails *row);
// Lays row out at offset (drawing units, positive to the left) from the follow points, kept clear of
// source (may be null) by the two rows' facing depths and the larger aisle. The row's recalculation, or
// -1 when no offset row can be made (a line too short, an offset that cannot be formed).
int32_t CalcOffsetRowPoints(ParkingRowCommandData *data, ParkingRowDetails *row, ParkingRowDetails *source,
                            double offset);
// The offset point of one follow point (see the unit); 1, -1 when it cannot be formed.
int32_t OffsetFromFollowPoint(ParkingRowCommandData *data, ParkingRowDetails *row, ParkingRowDetails *source,
                              const FollowPts *point, double offset, sPoint *out);
// The source row's vertices as follow points, its sides' values turned over for a row facing it; the
// start point is start or the first follow point. 1.
int32_t CopySelectedRowValuesForParallelParkingRow(ParkingRowCommandData *data, ParkingRowDetails *row,
                                                   ParkingRowDetails *source, const sPoint *start);
