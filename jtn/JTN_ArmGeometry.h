/*
** Roundabout arm geometry: the adjusted alignment of every arm and its intersect point on the inscribed
** circle, the ordering of the arms round the centre and their compass names, the largest gap between
** arms, the circulatory lane-width lookups and the design-vehicle swept width (jtn/JTN_ArmIntersect.cpp);
** the plane constructions of the entry deflection, the deflected alignment with its transition arcs, the
** deflection grip and the conversion of old target points (jtn/JTN_ArmDeflection.cpp).
**
** Units: database units (1 mm = 1000 x the junction's drawing-unit factor, 0 counting as 1); angles
** radians anticlockwise from +x. Directions passed as sPoint are plan unit vectors (z ignored).
**
** Surprising on purpose:
**   - `Deflection` is stored for right-hand traffic: the constructions negate it unless the drive side
**     is 1 (kDriveRightHand).
**   - A normal called "left" is (-d.y, d.x), "right" (d.y, -d.x).
**   - CalcNearerPoint takes B on a tie.
**   - SortJunctionArms compares whole degrees and keeps the table order within one (a stable sort).
**   - Constructions whose division the geometry leaves open (a zero chord height, a zero transition
**     denominator, a root of a non-positive number) give false, never an infinity.
*/
#pragma once
#include "inc/LIB_JTN.h"

#include <cstdint>

// JunctionArm::Flags bits of the arm intersection.
constexpr uint32_t kArmIntersectClear17 = 1u << 17;
constexpr uint32_t kArmIntersectClear26 = 1u << 26;
constexpr uint32_t kArmCurveBSpline = 1u << 20;  // or none of bits 21 to 23
constexpr uint32_t kArmCurveCubicEnd1 = 1u << 21;
constexpr uint32_t kArmCurveCubicEnd2 = 1u << 22;
constexpr uint32_t kArmCurveCubicEnd3 = 1u << 23;
// JunctionArm::Flags2: the adjusted alignment follows the entry deflection.
constexpr uint32_t kArm2DeflectedAlignment = 1u << 7;
// JunctionArm::CalculationFlags bits.
constexpr uint32_t kArmCalcIntersected = 1u << 1;   // the adjusted alignment reached the circle
constexpr uint32_t kArmCalcKeep = 1u << 6;          // kept at the start of an intersection
constexpr uint32_t kArmCalcBlendMoved = 1u << 15;   // the blend point was moved by a grip
constexpr uint32_t kArmCalcPassClear = 0x3Cu;       // bits 2 to 5, cleared when the arm passes

// Warning texts of rejected arms.
constexpr int32_t kTextArmMissesCircle = 10985;     // "Roundabout Arm does not intersect with Inscribed Circle"
constexpr int32_t kTextArmStartTooClose = 10986;
constexpr int32_t kTextArmBlendTooClose = 10987;
constexpr int32_t kTextArmBlendError = 10988;
constexpr int32_t kTextArmStartTooFar = 10989;
constexpr int32_t kTextArmBlendTooFar = 10990;
constexpr int32_t kTextArmRadiusTooSmall = 11342;   // "Invalid Arm Alignment (minimum radius too small)"
constexpr int32_t kTextArmNoStraightRoom = 11742;

// Characters GetJunctionArmName writes at most (its buffer holds one more for the end).
constexpr int32_t kArmNameChars = 200;

// ---- Arm intersection and ordering (jtn/JTN_ArmIntersect.cpp) -----------------------------------------

// The "Intersect" stage over the first n slots (IntersectJunctionArms is declared with the pipeline).
// One arm: roundabouts only; false (arm left out with its text) when its alignment cannot be adjusted.
bool IntersectJunctionArm(Junction *junction, JunctionArm *arm, bool postWarnings);
// The arm's AdjustedAlignment from its blend point to its IntersectPoint; false when it cannot be made
// or never enters the inscribed circle (no intersect point is invented).
bool BuildArmAdjustedAlignment(Junction *junction, JunctionArm *arm);
// The curve through the three control points (kind from the arm's Flags bits 20 to 23) appended to out
// up to its first crossing with the inscribed circle, which ends it and goes to *crossing; false when
// the curve cannot be made or never enters the circle.
bool BuildArmCurveToCircle(Junction *junction, const JunctionArm *arm, const sPoint control[3], sPLine *out,
                           sPoint *crossing);
// The AdjustedAlignment = the blend point, the Alignment's points every kerb width, the deviation point.
bool BuildArmStraightSection(Junction *junction, JunctionArm *arm);
// The blend point from the Alignment's vertices between InnerRadius and default length + OuterRadius.
bool FindArmBlendPoint(Junction *junction, JunctionArm *arm);
// True unless a user-placed blend point faces more than 100 degrees away from the centre.
bool IsArmBlendDirectionValid(const Junction *junction, const JunctionArm *arm);
// Stores DeviationPoint (z 0) and DeviationPointAngle from the blend point and DeviationPointOffset.
bool UpdateArmDeviationPoint(Junction *junction, JunctionArm *arm);
// The deviation point and its direction without storing them (the blend point when the offset is not
// above the arm's kerb width). False when the point does not exist.
bool GetArmDeviationPoint(const Junction *junction, const JunctionArm *arm, sPoint *point, double *angle);
// The second control point of the arm's curve (updates the deviation point first); zero point for nulls.
sPoint GetArmCurveControlPoint(sPoint *out, Junction *junction, JunctionArm *arm);
// The "Sort Order" stage (SortJunctionArms is declared with the pipeline) and the compass names.
void AssignArmCompassNames(Junction *junction);
// 1 unless an arm lacks a name index (mode 0: -1; other modes reassign). Mode 2 reassigns always.
int32_t CheckArmNameIndex(Junction *junction, int32_t mode);
// "Name (Compass)" or "Name " into out (at least kArmNameChars + 1 units). -1 for a null arm or out.
int32_t GetJunctionArmName(JunctionArm *arm, char16_t *out);
// The direction (radians) of the middle of the largest gap between arms; -1 when there is none.
int32_t FindLargestJunctionGap(const Junction *junction, double *angle, int32_t *index);
int32_t GetLargestJunctionGap(Junction *junction, double *angle);
// The circulatory lane's width (a zero width takes the nearest lower non-zero one); -1 for a lane
// outside 0..15, a null junction or no positive width.
int32_t GetRoundelLaneWidth(Junction *junction, int32_t lane, double *width);
// Fills zero widths from the nearest lower lane; -1 when a lane stays without a positive width.
int32_t ValidateRoundelLaneWidths(Junction *junction);
// The swept width of the design vehicle on a turn: from the outer radius the inner one (fromOuter), or
// back. 1; -1 when the radius is too small for the vehicle or an argument is missing.
int32_t CalcDesignVehicleRequiredWidth(const JunctionDesignVehicle *vehicle, double *outerRadius,
                                       double *innerRadius, bool fromOuter);

// ---- Entry deflection (jtn/JTN_ArmDeflection.cpp) -----------------------------------------------------

// The distance from the centre of the point L beyond the circle of radius a along a line passing the
// centre at offset m (m above a counts as a).
double DistanceAlongOffsetChord(double a, double m, double L);
// The circle (S, rho) touching the approach line (P, d) at P and cutting the circle (C, t) at right
// angles, its crossing T with that circle (the one nearer P) and the largest deflection. With the
// approach pointing at C within the tolerance, *straight is set, S and rho stay 0 and T = C - t d.
bool CalcDeflectionTangentCircle(const sPoint *P, const sPoint *d, const sPoint *C, double R, double t,
                                 double tolerance, sPoint *S, double *rho, sPoint *T, double *limit, bool *straight);
// Q = C - sqrt(R^2 - m^2) u + m (-u.y, u.x); false when R^2 - m^2 is not above 0.
bool CalcOffsetLinePoint(double m, const sPoint *u, const sPoint *C, double R, sPoint *Q);
// The entry curve: the circle touching the approach at P and the deflected line (direction u, offset m
// from C, clamped to the limit) at the tangent point. False when a construction cannot be formed.
bool CalcArmDeflectionCurve(const sPoint *P, const sPoint *d, const sPoint *C, double t, double R, double m,
                            double tolerance, sPoint *centre, double *radius, sPoint *tangent, sPoint *direction,
                            double *limit, bool *straight);
// The third control point of the adjusted-alignment curve as a direction and distance from C.
bool CalcArmDeflectionTarget(Junction *junction, JunctionArm *arm, double m, const sPoint *P, const sPoint *d,
                             double *angle, double *distance);
bool CalcArmDeflectionGripPoint(Junction *junction, JunctionArm *arm, sPoint *out);
bool GetArmStraightSectionEnd(const Junction *junction, const JunctionArm *arm, sPoint *out);
// A or B, whichever is nearer P (3D); B on a tie.
const sPoint &CalcNearerPoint(const sPoint &P, const sPoint &A, const sPoint &B);
// The adjusted-alignment curve aimed at the target (angle, length from C) instead of the deflection
// target, from the deviation point into out (emptied first). False when it cannot be made.
bool BuildArmTargetCurve(Junction *junction, JunctionArm *arm, double angle, double length, sPLine *out);
// The adjusted alignment of an arm with Flags2 bit 7; false leaves the straight section.
bool BuildArmDeflectedAlignment(Junction *junction, JunctionArm *arm);
// The transition arc about X (radius TR, touching the deflected line at T) and the approach arc about Y
// (radius rY, touching the approach at P), meeting at J.
bool CalcArmTransitionArcs(Junction *junction, JunctionArm *arm, double TR, const sPoint *u, const sPoint *T,
                           sPoint *X, const sPoint *P, const sPoint *d, sPoint *Y, sPoint *J, double *rY);
