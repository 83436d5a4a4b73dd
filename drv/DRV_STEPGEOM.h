/*
** Steering limits and step geometry shared by every stepper: the effective steering and articulation
** limits of a model, the placing of all units of a point from their angles, the path location points
** and cut-in offsets of a point, interpolation between two points, removal of the last step, the plane
** geometry about the centre of turn between two positions, and the two step rules of the steppers:
** HitchFollowHeading (a unit following a point that moves along a straight chord) and
** SteeringFromUnitMove (the steering and step length that a move of the steered unit implies).
**
** Angles are radians normalised to [-pi, pi]; lengths drawing units. A unit's Angle points from its
** front to its rear, so offsets along a unit run rearwards along Angle. Nothing here allocates: the one
** intermediate point is the path's working point, overwritten by the next call.
*/
#pragma once
#include "drv/DRV_PATH.h"
#include "general/GEN_POINTS.h"

#include <cmath>
#include <cstdint>

struct SpineUnit;

// The point d along the direction angle from p, z kept: VectorEnd's arithmetic, inline, as the steppers
// place several points a step; p itself for d = 0, with no trigonometry (many offsets are 0).
inline sPoint PointAlong(const sPoint &p, double d, double angle) {
  if (d == 0.0) return p;
  return sPoint{p.x + d * std::cos(angle), p.y + d * std::sin(angle), p.z};
}
// modAngle without its fmod for the steppers' hot paths, bit for bit: an angle within [-pi, pi] is its
// own value, and one within a further turn moves by one turn, a subtraction that is exact there (both
// operands within a factor of two), as modAngle's fmod is. Below -pi the turn is taken off the size so
// that -2 pi gives fmod's -0. Anything else goes to modAngle.
inline double ReducedAngle(double a) {
  if (a >= -GEN_PI && a <= GEN_PI) return a;
  const double r = a > GEN_PI ? a - GEN_TWO_PI : -(-a - GEN_TWO_PI);
  return r >= -GEN_PI && r <= GEN_PI ? r : modAngle(a);
}
// The plan distance of a and b.
inline double PlanDistance(const sPoint &a, const sPoint &b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

// The steering limit of the steered unit for direction: MaxLockAngle of the direction's mode, times
// MaximumLockFactor unless raw. pi/2 while the model (or it) has no derived values.
inline double SteeringLimit(const PathModel *model, int32_t direction, int32_t raw) {
  const CalculatedModelMode *mode = model ? model->CalculatedSteering[direction ? 1 : 0] : nullptr;
  if (!mode) return GEN_HALF_PI;
  return raw ? mode->MaxLockAngle : mode->MaxLockAngle * mode->MaximumLockFactor;
}
// The full lock of direction, RestrictRequestedSteeringAngle of the fraction 1.0 bit for bit, inline for
// the check of every step: SteeringLimit of model (null: the path's first) within +-pi/2; 0 without a
// steered unit.
inline double SteeringLockLimit(const PathHeader *path, const PathModel *model, int32_t direction) {
  const SpineVehicle *v = path ? path->SpineVehicle : nullptr;
  if (!v || v->SteeredSpineUnit < 0) return 0.0;
  if (!model) model = static_cast<const PathModel *>(path->Models.Head);
  const double limit = SteeringLimit(model, direction, 0);
  return limit < -GEN_HALF_PI ? -GEN_HALF_PI : (GEN_HALF_PI < limit ? GEN_HALF_PI : limit);
}
// Articulation limit of unit unitIndex (model null: the path's first); pi means unlimited.
double UnitsMaxArticulationAngle(PathHeader *path, PathModel *model, int32_t unitIndex, int32_t raw);
// value (a fraction of the limit with fraction set, else an angle) within the steering (kind 0) or
// articulation (kind 1) limit of direction (0 forward, 1 reverse), finally within +-pi/2. 0 without a
// steered unit.
double RestrictRequestedSteeringAngle(PathHeader *path, PathModel *model, const void *unused, int32_t kind,
                                      int32_t direction, int32_t raw, int32_t fraction, double value);
// The steering limit at point (null: the last point) into *angle. 1; -1 without a path or output.
int32_t CalcMaxLocakAngle(PathHeader *path, PathPoint *point, double *angle, int32_t raw);
// Places every unit of point from unit 0 and the angles; the entry after the last unit gets the last
// unit's rear coupling point. With locationPoints the path location points follow. 1; -1 for null.
int32_t CalculateSpinePointsFromAngles(PathHeader *path, PathPoint *point, int32_t locationPoints);
// The entry after unit location u (spine unit r) placed: its rear coupling, RearCouplingOffset along u, or
// the end of its rear drawbar, which points at the centre of turn of u's articulation towards v (the
// unit ahead; none: steering of the first unit).
void PositionNextUnitFromUnit(const SpineUnit &r, const UnitLocation &u, const UnitLocation *v, UnitLocation &n,
                              double steering);
// The front and rear path location points of point (its owner is the path). 1; -1 for null.
int32_t CalculatePathLocationPoints(PathPoint *point);
// Every unit's cut-in at point, from the point before it (or itself when first). 1; -1 for null.
int32_t CalculateCutInOffsets(PathHeader *path, PathPoint *point);
// The path's working point at fraction t between a and b (angles the short way round); a or b at and
// beyond the ends; null when neither is given.
PathPoint *CalculateIntermediatePPt(PathHeader *path, PathPoint *a, PathPoint *b, double t);
// Removes the path's last point when it belongs to section. 1; -1 for null.
int32_t DropLastPathStep(PathHeader *path, PathSection *section);
// The centre of turn of a unit at location a (cut-in c) moving its datum to b: 0 with *centre, 1 when
// the motion is straight (centre untouched).
int32_t CalcCenterOfTurn(double c, const UnitLocation *a, const sPoint *b, sPoint *centre);
int32_t CalcSecondaryOrLinkedVirtualSteeringAngle(PathHeader *path, PathPoint *point, int32_t unitIndex,
                                                  int32_t skipStored, int32_t *stored, double *angle,
                                                  int32_t *noCentre, sPoint *centre);
// 1 when the steering may change without the lock-rate limit at the section's current step, else 0.
int32_t IsSteeringRateOverridden(PathHeader *path, PathSection *section);

double ArcDistanceBetweenUnitLocations(double c, double d, const UnitLocation *a, const UnitLocation *b);
double HeadingAfterArc(double heading, double d, const sPoint *a, const sPoint *b, int32_t flag1, int32_t flag2);
double SteeringAngleFromArc(double heading, double d1, double d2, double wheelbase, const sPoint *p, const sPoint *a,
                            const sPoint *b);
double ArcOffsetAngle(double heading, double d, const sPoint *p, const sPoint *a, const sPoint *b);
double PointSlipAngle(double d, const UnitLocation *u, const sPoint *b);
// The target's (section->RequestedPoint) miss of the arc the path location point travels. With
// validCircle its distance outside the circle about circleCentre through a's location point (the step's
// start, which the circle was found through; without a, the circle of radiusSqrd); else its distance
// from the travel arc of u's location point. 1 when |error| <= tolerance, else 0.
int32_t IsTargetOnTravelArc(PathHeader *path, PathSection *section, const sPoint *circleCentre, double radiusSqrd,
                            int32_t validCircle, const UnitLocation *a, const UnitLocation *u, double tolerance,
                            double *error);

// The hitch-follow rule: the new Angle of a unit at Angle a whose followed point moves from p to p2
// along a straight chord, its reference point lying k rearwards along the unit (k < 0: ahead) and never
// sliding sideways (the exact tractrix of the chord).
double HitchFollowHeading(double a, double k, const sPoint *p, const sPoint *p2);
// The steering and step length implied by the steered unit's move from a to b (direction 0 forward, 1
// reverse): the wheels point along the steered axle's travel; lastSteering is kept when the axle does
// not move. Either output may be null. 1; -1 without a steered unit.
int32_t SteeringFromUnitMove(PathHeader *path, const UnitLocation *a, const UnitLocation *b, int32_t direction,
                             double lastSteering, double *steering, double *stepLength);

// The steady-state pair of a two-unit vehicle whose second unit leads (the trailer reversed onto a
// target). TargetArticulation: the articulation (unit 0's angle less unit 1's) at point that would turn
// unit 1's path onto section's RequestedPoint: C is the point of unit 1's normal through its cut-in
// point equidistant from the rear path location point and the target; unit 0's angle a0, the solution of
// (C - P1).(cos a0, sin a0) = -h nearer unit 1's angle (P1 unit 1's Point, h = RearCouplingOffset -
// EFCutInPtOffset of unit 0). 0 when there is no such C (the target on the location point's line).
double TargetArticulation(PathHeader *path, PathSection *section, PathPoint *point);
// The tractor steering that holds articulation x with both units about one centre:
// atan(|w0| sin x / (c1 + h cos x)); w0 unit 0's wheelbase (cut-in less steered-axle offset), c1 unit
// 1's cut-in offset, h as above. A zero denominator gives pi/2 with the sign of sin x; the caller
// restricts it to the lock.
double SteeringForArticulation(double x, double c1, double h, double w0);
