/*
** The grips of a roundabout: their names and tool tips (jtn/JTN_GripDefine.cpp), the grip list built for
** the host (DefineJunctionGrips), the grip move with its dispatcher to the drag handlers and the way-point
** of a finished drag (jtn/JTN_GripMove.cpp), and the crossfall arrow that carries grip 10
** (jtn/JTN_CrossfallLabels.cpp).
**
** Units: database units of the junction; angles radians anticlockwise from +x.
**
** Surprising on purpose:
**   - The sub id of an arm grip is the arm's slot in the ordered arm table, except grip 114 (ArmIndex - 1),
**     grip 100 (a vertex counter over every arm's alignment) and grip 2 (the lane).
**   - Grips of missing geometry are left out, never put at the origin: the kerb-offset grip 1/5 when arms
**     exist but no kerb vertex is found, and strip grips for which the strip has no stripe.
**   - A display-table grip answers -1 even when it moved the table: the table is no part of the geometry,
**     so the junction is marked changed for the capacity program but never recalculated.
*/
#pragma once
#include "inc/LIB_JTN.h"
#include "jtn/JTN_DRAW.h"

#include <cstdint>

struct DwgEntityGrip;
struct DwgEntityGripList;

// The grip ids of a roundabout used by name in code.
enum JunctionGripID : int32_t {
  JGRIP_Move = 0,
  JGRIP_CentrePoint = 1,
  JGRIP_CirculatoryLane = 2,
  JGRIP_RoundelCrossfall = 10,
  JGRIP_WarningSymbol = 800,
};

// Characters GetJunctionGripName writes at most (its buffer holds one more for the end).
constexpr int32_t kJunctionGripNameChars = 63;

// The grip's name ("None" for an id without one, "" for 163) copied into out (at least
// kJunctionGripNameChars + 1 units); returns out (null stays null).
char16_t *GetJunctionGripName(int32_t gripID, char16_t *out);
// The built-in tool-tip text id of a grip the builder makes; 0 for an id it never makes.
int32_t GetJunctionGripTextID(int32_t gripID);

// Builds the roundabout's grips into the list (null: the junction's own list, emptied first). -1 for a
// null junction or one that is not a roundabout; else 1.
int32_t DefineJunctionGrips(Junction *junction, DwgEntityGripList *grips);
// The point in the largest gap between the arms, n steps of 0.15 rad along with the traffic, on the outer
// kerb circle. Returns the direction used.
double GetLargestGapPoint(Junction *junction, sPoint *out, int32_t n);
// Where the strip grip of the id (160..164, 170..174) stands for the stripes of the record; with fewer
// than two stripes the reference point. False (out untouched) when the strip has no stripe for the grip.
bool GetStripeGripLocation(sPoint *out, const sPoint *reference, const sPLine *stripes, int32_t gripID);
// Glyph kind with the direction from `from` to `to` (kind below 1 or a missing point: angle 0).
void SetGripGlyphTowards(DwgEntityGrip *grip, int32_t kind, const sPoint *from, const sPoint *to);

// The MoveGrip entry: the dispatcher's result after the recalculation it asked for; the way-point on the
// final move of a drag. -1 for a null junction or grip, or a junction that is not a roundabout.
int32_t MoveJunctionGrip(Junction *junction, DwgEntityGrip *grip, const sPoint *point);
// Hands the grip to its drag handler; 1 when the junction should be recalculated.
int32_t ProcessJunctionGrip(Junction *junction, DwgEntityGrip *grip, const sPoint *point);
// Grip 10: the slope direction towards the point and 1 % per metre beyond 1.5 m (the grip held within
// 12 m). -1 under host kind 0 (after storing), else 1 with CalculationState 0.
int32_t ProcessRoundelCrossfallGrip(Junction *junction, const sPoint *point);
// Grips 950..961 of the slip lanes.
int32_t ProcessSlipLaneGrip(Junction *junction, DwgEntityGrip *grip, const sPoint *point);
// Grips 10000 and 10001 (slot 11328): -1 always, so that the junction is not recalculated.
int32_t ProcessJunctionVisibilityGrip(Junction *junction, DwgEntityGrip *grip, const sPoint *point);

// The roundel crossfall arrow is DrawJunctionCrossfallLabels (jtn/JTN_DRAW.h).
// One text primitive of height 0.65 h in a box of h per line, reading left to right, its lower corner q.
void DrawJunctionTextLabel(DoFuncData *context, double h, double direction, const sPoint *q, const char16_t *text,
                           int32_t lines);
