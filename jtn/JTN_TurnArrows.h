/*
** Lane turn arrows (jtn/JTN_TurnArrows.cpp): where the painted arrow of each entry lane of an arm stands,
** its rectangle for the drawing, the grips and the validation, the three arrow grips, the host's report of
** a moved arrow block (junction-module slot 11552) and the arrow block inserts handed to the host as
** controlled entities.
**
** Units: database units of the junction (1 mm = 1000 x its drawing-unit factor, 0 counting as 1);
** angles radians anticlockwise from +x.
**
** Surprising on purpose:
**   - Arrow lane k stands on the centre line of lane n - k - 1 (centre lines count from the nearside),
**     so arrow lane 0 is the offside lane, next to the splitter island.
**   - The arrow's frame point is the middle of its leading edge, the end nearer the roundabout; the box
**     reaches Length back from it, its centre lies Length / 2 behind it.
**   - The arrow distance is kept off a pedestrian crossing: an arrow over the crossing moves beyond its
**     far side; one whose rear end lies in the clearance before it moves nearer the roundabout to keep
**     the clearance, or beyond the crossing when there is no room. The stored distance does not change.
**   - Working out a frame first sets a negative stored distance and crossing clearance to 0.
**   - The host's report of a moved block ignores the lane and the angle it gives: every arrow of the arm
**     shares one distance, and a move of 1 mm or less is no move.
**   - Block names come only from the built-in kind table; a kind of 7 or more names no block.
**   - MaintainTurnArrowControlledEntities (declared with the other maintainers in jtn/JTN_CALC.h) sends
**     one kind-60 insert per lane with an arrow and a block name and answers the host's result for the
**     last one sent: -1 when none was sent, also when an earlier one was accepted.
*/
#pragma once
#include "inc/LIB_JTN.h"

#include <cstddef>
#include <cstdint>

// The arrow kinds and the block name of each (kind 0 .. 6).
constexpr int32_t kTurnArrowKinds = 7;
// Grip ids of the arrows of lane 0: length, width, position.
constexpr int32_t kTurnArrowLengthGrip = 500, kTurnArrowWidthGrip = 501, kTurnArrowPositionGrip = 502;
// Characters a turn-arrow block folder path may have at most (the limit is exclusive of its end).
constexpr size_t kTurnArrowFolderChars = 512;

// The distance from the roundabout end of the arm's entry inner definition line (run on beyond its far
// end) to the foot of the point on it: stored as the arm's OffsetFromIntersect and returned. 0 when the
// point cannot be projected (the foot is then the point itself). island (may be null) receives the entry's
// IslandIntersect, foot (may be null) the foot, projected (may be null) whether the point was projected.
double SetTurnArrowDistanceFromPoint(Junction *junction, JunctionArm *arm, const sPoint *point, sPoint *island,
                                     sPoint *foot, bool *projected = nullptr);
// The arrows' distance from the roundabout kept clear of the entry crossing; false when the stored
// distance is negative.
bool GetTurnArrowEffectiveDistance(const JunctionArm *arm, double *distance);
// The middle of the leading edge of arrow lane's box and the unit direction it points in; false when the
// lane has no arrow position (lane out of range, missing lines, no crossing of the lane's centre line).
// A lane that begins in the entry beyond the arrow distance (one a flare makes) has its arrow at its own
// start instead: the leading edge an arrow length along its centre line.
bool GetLaneTurnArrowFrame(Junction *junction, JunctionArm *arm, int32_t lane, sPoint *point, sPoint *direction);
// The rectangle of a lane's turn arrow: points[0] its centre, 1 and 2 the rear corners, 3 and 4 the
// front ones (2 and 4 on the left of the arrow's direction); all z 0. False: no box.
bool GetLaneTurnArrowBox(Junction *junction, JunctionArm *arm, int32_t lane, sPoint points[5]);
// The block name of arrow lane's kind ("FH" appended with suffix, then "DOL" for left-hand traffic) into
// buffer (chars units, the end included); *kind (may be null) receives the kind. False when the lane is
// out of range, the kind is 7 or more or the name does not fit.
bool GetLaneTurnArrowBlockName(const JunctionArm *arm, int32_t lane, bool suffix, bool rightHand, int32_t *kind,
                               char16_t *buffer, size_t chars);
// The folder of the arrow block drawings: the product library folder with "blocks" appended, into folder
// (chars units). 1; -1 without the shared block or when the path would have kTurnArrowFolderChars
// characters or more (folder then empty).
int32_t GetTurnArrowBlockFolder(char16_t *folder, size_t chars);
// Grips 500 (length), 501 (width) and 502 (position) of the arm in the ordered-table slot, moved to the
// point: the arrows keep at least 1 ft of length and width. 1; -1 without a junction, point or arm.
int32_t ProcessTurnArrowGrip(Junction *junction, int32_t slot, int32_t gripID, const sPoint *point);
// Slot 11552: an arrow block of the arm numbered armIndex was moved to the point (its z set to 0). With
// test set only asks. 1 when the arrows' distance changes by more than 1 mm (kept unless testing); -1
// when it would not, when the point cannot be projected onto the arm's inner definition line, or without
// a junction, point or arm. lane and angle are not used.
int32_t UpdateJunctionArmTurnArrowLocation(Junction *junction, int32_t armIndex, int32_t lane, sPoint *point,
                                           int32_t angle, int32_t test);
