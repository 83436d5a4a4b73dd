/*
** Parking row layout: the bay count shown on the status line and the recalculation of a row. The
** recalculation itself (bay sizes, special bays, numbering, islands and safety zones) is not built yet:
** RecalcParkingRow answers -11, as an absent service does, and changes nothing.
*/
#pragma once
#include "inc/ParkingRecords.h"

#include <cstdint>

// Lays the row out again. Not built yet: -11, the row unchanged.
int32_t RecalcParkingRow(ParkingRowDetails *row);
// Status line (mode -1) text 10246 "Bays in row %1, bays in drawing %2": the numbered bays of the row,
// and those of the row with every other drawing-resident row of its drawing that is neither superseded
// nor has an edit copy. 1; -1 for a null row.
int32_t ShowParkingBayCount(ParkingRowDetails *row);
