/*
** The quantities of a roundabout and their cost estimate (jtn/JTN_Quantities.cpp): areas and kerb lengths
** of the central island, the apron, the arm islands, the blacktop and the whole junction, measured into
** one table for the process and listed on the host text channel with costs where unit rates are known.
**
** Units: lengths in the junction's database units (drawing units once the drawing-unit factor is taken
** as the drawing's), areas in their squares. A metre drawing (factor 1e-6) lists metres and square metres.
**
** Locks: the table has its own critical section; the report holds a second one for its whole run and
** enters the table's inside it, never the other way round. Both are re-entrant.
**
** Surprising on purpose:
**   - The table holds whichever roundabout was measured last; the list measures the roundabout it lists
**     first, so it never prints another junction's amounts.
**   - Nothing in the system sets a unit rate: with every rate 0 no cost and no total is written.
**   - Arm islands, arm outer kerbs and the outline of a roundabout with arms come from the road-surface
**     construction lines; while those are empty the island and kerb amounts are 0 and the outline is the
**     kerb circle.
*/
#pragma once
#include "inc/LIB_JTN.h"

#include <cstdint>

// One row of the quantity table.
struct JunctionQuantity {
  uint32_t ID;
  int32_t Rate;    // cost per unit amount
  double Amount;
};

// Quantity kinds.
enum JunctionQuantityKind : int32_t {
  QUANTITY_Length = 1,
  QUANTITY_Area = 2,
  QUANTITY_Elevation = 3,
};

// What GetJunctionQuantity reads.
enum JunctionQuantityRead : int32_t {
  QUANTITYREAD_Amount = 10,
  QUANTITYREAD_AmountToo = 11,
  QUANTITYREAD_Rate = 20,
  QUANTITYREAD_Cost = 30,
};

// The quantity ids.
enum JunctionQuantityID : uint32_t {
  QID_IslandArea = 100,
  QID_IslandKerb = 101,
  QID_ApronArea = 110,
  QID_ApronKerb = 111,
  QID_ArmIslandArea = 200,
  QID_ArmIslandKerb = 201,
  QID_ArmOffsideArea = 210,
  QID_ArmOffsideKerb = 211,
  QID_BlacktopArea = 300,
  QID_NearsideKerb = 301,
  QID_TotalArea = 400,
  QID_ExtendedArea = 401,
  QID_AverageElevationChange = 501,
};

// A roundabout's CalculateJunctionQuantities; -1 for anything else.
int32_t CalculateRoundaboutQuantities(Junction *junction);
// Measures the roundabout into the table under the table's lock. 1; -1 for null.
int32_t CalculateJunctionQuantities(JunctionRoundabout *roundabout);
// Area enclosed by the outer kerb, each arm's kerb line offset outwards by offset first; without a usable
// arm, or while no arm has a kerb line, a roundabout's circle (inscribed radius, kerb offset and offset);
// 0 for an intersection or null.
double OuterKerbArea(Junction *junction, double offset);
// Kind 10 or 11 the amount, 20 the rate, 30 rate x amount; 0 for an id not in the table or another kind.
// Read under the table's lock; the junction is not used.
double GetJunctionQuantity(Junction *junction, uint32_t id, int32_t kind);
// The table row of the id, or null. The row stays valid for the process; read or change it under the
// table's lock (EnterJunctionQuantityTable) where another thread may measure.
JunctionQuantity *FindJunctionQuantity(uint32_t id);
void EnterJunctionQuantityTable();
void LeaveJunctionQuantityTable();
// The label of the id into buffer (size characters with the end); an id without a label as its number in
// at most half the size. The buffer; an empty text without a buffer.
const char16_t *GetJunctionQuantityLabel(uint32_t id, char16_t *buffer, int32_t size);
// 1 length, 2 area, 3 elevation; 0 for an id without a label.
int32_t GetJunctionQuantityKind(uint32_t id);
// Measures the junction and writes one line per quantity, with its cost when its rate is set, and the
// total cost when not 0, to the host text channel. A junction other than a roundabout writes nothing.
// 1; -1 without a junction or while a report runs (from inside the road-surface build it starts).
int32_t ReportJunctionQuantities(Junction *junction);
// The list operation of the junction kind: ReportJunctionQuantities.
int32_t ListJunction(Junction *junction);

// The road-surface build the report starts when nothing has been measured yet (BuildSurfaceConstructionLines
// with mode 0); another can be put in its place, null restoring it. The one replaced.
using JunctionSurfaceBuild = int32_t (*)(Junction *junction, int32_t mode);
JunctionSurfaceBuild SetJunctionQuantitySurfaceBuild(JunctionSurfaceBuild build);
