/*
** Slip lanes and outer kerbs of a roundabout arm. A slip lane takes traffic from an arm's entry straight
** to the next arm's exit: its entry half lies in the entry arm's CalculatedEntry lines, its exit half in
** the exit arm's CalculatedExit lines (jtn/JTN_SlipLanes.cpp, with its grips). Every arm side gets an
** outer kerb along its nearside edge, tapering from the arm's curb offset to the roundabout's, following
** or flaring out to the slip lane where there is one (jtn/JTN_OuterKerb.cpp, with grips 900 to 902). The
** pipeline's builders are declared in jtn/JTN_CALC.h.
**
** Units: database units; a side is 1 (true) for the entry and 0 (false) for the exit.
**
** Surprising on purpose:
**   - Every offset is a CreateOffsetsPline distance: positive to the RIGHT of a line's direction; arm
**     lines run from the far end towards the roundabout, so sigma = +1 (entry side, right-hand traffic)
**     puts the slip lane to the right of the arm's nearside edge.
**   - The owner of a side is the arm holding the slip-lane values: the arm itself on the entry side, its
**     preceding entry arm on the exit side. Exit-side values are the owner's Exit... fields.
**   - Each ratio is raised to at least 0.001 before use; a failed side leaves its lines empty and its
**     seven SL points zero.
**   - The single-arc middle curve writes MiddleRadius and MaxIslandWidth back into the owner.
*/
#pragma once
#include "dwg/DWG_DWGENTS.h"
#include "inc/LIB_JTN.h"

#include <cstdint>

// ---- Slip-lane geometry ----------------------------------------------------------------------------

// The owner (the arm on the entry side, its preceding entry arm on the exit side) and the pair arm (the
// arm's next exit arm on the entry side, the arm itself on the exit side); false when either is missing.
bool GetSlipLaneOwnerAndPair(Junction *junction, JunctionArm *arm, bool entrySide, JunctionArm **owner,
                             JunctionArm **pair);
// Slip-lane carriageway width: InnerLaneWidth, plus OuterLaneWidth for SlipLaneType 1.
double GetSlipLaneWidth(const JunctionArm *owner);
// (K + island width with an island) x the side's inner taper ratio (at least 0.001); 0 without an owner.
double GetSlipLaneInnerTaperLength(Junction *junction, JunctionArm *arm, bool entrySide);
// (K + InnerCurbOffset + W + island width with an island) x the side's outer flare ratio (at least 0.001).
double GetSlipLaneOuterFlareLength(Junction *junction, JunctionArm *arm, bool entrySide);
// max(0, adjusted alignment length - the side's distance from the roundel); false without an owner.
bool GetSlipLaneStartStation(Junction *junction, JunctionArm *arm, bool entrySide, double *station);

// Point functions: (line, out point, out segment vertex); false when the station is not positive or the
// owner is missing.
bool GetSlipLaneStartPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPLine *line, sPoint *point,
                           sPLineVertex **vertex);
bool GetSlipLaneGapEndPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPLine *line, sPoint *point,
                            sPLineVertex **vertex);
bool GetSlipLaneTaperEndPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPLine *line, double w,
                              sPoint *point, sPLineVertex **vertex);
bool GetSlipLaneDecelerationEndPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPLine *line, double w,
                                     sPoint *point, sPLineVertex **vertex);
// From a point on the segment of `vertex`, the outer flare length further along; with warn, warning
// 269/270 when the flare outruns the inner taper and gap by more than 0.1 m.
bool GetSlipLaneFlareEndPoint(Junction *junction, JunctionArm *arm, bool entrySide, const sPoint *from,
                              sPLineVertex *vertex, bool warn, sPoint *point, sPLineVertex **segment);
bool GetSlipLaneFlareStartGripPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPoint *point);
bool GetSlipLaneDefaultFlareStartPoint(Junction *junction, JunctionArm *arm, bool entrySide, double distance,
                                       sPoint *point);
bool GetSlipLaneFlareLengthGripPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPoint *point);
bool GetSlipLaneCurveStartPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPoint *point,
                                sPoint *direction);
bool FindSlipLaneApexPoint(Junction *junction, JunctionArm *owner, JunctionArm *pair, sPoint *point,
                           sPLineVertex **tag, sPoint *direction);
bool HasSlipLaneInnerLine(const JunctionArm *arm, bool entrySide);
void ClearSlipLanePoints(Junction *junction, JunctionArm *arm, bool entrySide);
bool IsSlipLaneArmAngleValid(Junction *junction, JunctionArm *owner, JunctionArm *pair);
// The nearside road-marking offset of the side; 0 until the arm's road-marking records exist.
double GetSlipLaneNearsideMarkingOffset(Junction *junction, JunctionArm *arm, bool entrySide);

// ---- Slip-lane grips (ids 950 to 961) ------------------------------------------------------------------

constexpr uint32_t kGripSlipLaneFirst = 950;
constexpr uint32_t kGripSlipLaneLast = 961;

// True when the side has no slip lane, else when both definition line pairs of the side exist.
bool IsSlipLaneDefined(Junction *junction, JunctionArm *arm, bool entrySide);
double GetSlipLaneGripOffset(Junction *junction, JunctionArm *arm, bool entrySide);
bool GetSlipLaneIslandWidthGripPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPoint *point);
bool GetSlipLaneMaxIslandWidthGripPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPoint *point);
bool GetSlipLaneInsideCurbOffsetGripPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPoint *point);
bool GetSlipLaneOutsideCurbOffsetGripPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPoint *point);
bool GetSlipLaneInnerLaneWidthGripPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPoint *point);
bool GetSlipLaneOuterLaneWidthGripPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPoint *point);
// The position of a slip-lane grip id on the side (the table's position column); false when the id is
// not placed there or its point cannot be found.
bool GetSlipLaneGripPoint(Junction *junction, JunctionArm *arm, bool entrySide, uint32_t gripId, sPoint *point);

// Handlers: (junction, arm, base point, drag point in/out).
bool ProcessSlipLaneTaperLengthGrip(Junction *junction, JunctionArm *arm, const sPoint *base, sPoint *drag);
bool ProcessSlipLaneGapLengthGrip(Junction *junction, JunctionArm *arm, const sPoint *base, sPoint *drag);
bool ProcessSlipLaneFlareStartPositionGrip(Junction *junction, JunctionArm *arm, const sPoint *base, sPoint *drag);
bool ProcessSlipLaneFlareLengthGrip(Junction *junction, JunctionArm *arm, const sPoint *base, sPoint *drag);
bool ProcessSlipLaneLengthGrip(Junction *junction, JunctionArm *arm, const sPoint *base, sPoint *drag);
bool ProcessSlipLaneIslandWidthGrip(Junction *junction, JunctionArm *arm, const sPoint *base, sPoint *drag);
bool ProcessSlipLaneMaxIslandWidthGrip(Junction *junction, JunctionArm *arm, const sPoint *base, sPoint *drag);
bool ProcessSlipLaneInnerCurbOffsetGrip(Junction *junction, JunctionArm *arm, const sPoint *base, sPoint *drag);
bool ProcessSlipLaneOuterCurbOffsetGrip(Junction *junction, JunctionArm *arm, const sPoint *base, sPoint *drag);
bool ProcessSlipLaneLaneWidthGrip(Junction *junction, JunctionArm *arm, uint32_t gripId, const sPoint *base,
                                  sPoint *drag);
// The dispatcher: the arm of the ordered-table slot, the handler of the id; 1 when it returns true, -1
// otherwise and for an id outside 950..961.
int32_t ProcessSlipLaneGripAtSlot(Junction *junction, uint32_t gripId, int32_t slot, const sPoint *base,
                                  sPoint *drag);

// ---- Outer kerb ----------------------------------------------------------------------------------------

constexpr uint32_t kGripOuterCurbOffset = 900;
constexpr uint32_t kGripOuterCurbTaperOffset = 901;
constexpr uint32_t kGripOuterCurbTaperLength = 902;

// Joins the second line's end to the first line's start with a fillet of the radius between the first's
// first segment and the second's last one; both become the second's vertices followed by the first's.
// False when the fillet could not be made (the lines are joined all the same).
bool JoinLinesWithFillet(sPLine *first, sPLine *second, double radius, double tolerance, bool flag);
// Grip of the id (900..902) with GripIndex the arm's ordered-table slot and Point the grip's reference
// point; the new position may be moved. 1 on success, -1 otherwise.
int32_t ProcessOuterCurbGrip(Junction *junction, const DwgEntityGrip *grip, sPoint *position);
bool GetOuterCurbOffsetGripPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPoint *point);
bool GetOuterCurbTaperOffsetGripPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPoint *point);
bool GetOuterCurbTaperLengthGripPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPoint *point);
