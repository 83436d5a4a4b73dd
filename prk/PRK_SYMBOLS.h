/*
** Bay symbol drawing: the text and the pictogram of every bay's bay symbol, the last bay painter of
** DrawParkingRow (PRK_DRAW). Owns the built-in shape table of the pictograms: rows {symbol, kind, six
** values}, the rows of one symbol consecutive, ended by (0, -1). Kinds: -2 circle (x, y, r), -3 arc
** through three points, -5 line, -6 three points of a polyline continued up to a -7 row, -7 polyline end.
** Only the proportions of the values matter: a pictogram is scaled to the symbol's height (or width).
*/
#pragma once
#include "HOST/VRX/OE_DoFuncData.h"
#include "inc/ParkingRecords.h"

#include <cstdint>

// One row of the shape table.
struct ParkingSymbolShape {
  int32_t Symbol;
  int32_t Kind;
  int32_t Values[6];
};
// The table, ended by the row {0, -1}.
extern const ParkingSymbolShape kParkingSymbolShapes[];
extern const int32_t kParkingSymbolShapeRows;

// Draws the symbol of every bay in list order. 1, or 0 once the stop flag is set.
int32_t DrawParkingBaySymbols(DoFuncData *context, ParkingRowDetails *row);
// The text and pictogram of one bay; nothing without a bay type or bay symbol. 1, or 0 when stopped.
int32_t DrawParkingBaySymbol(DoFuncData *context, ParkingRowDetails *row, ParkingBayDetails *bay);
