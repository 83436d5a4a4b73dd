/*
** Linked drive: paths built by clicking on the drawing's traffic objects. A path's start is placed on a
** roundabout lane, a parking bay or a stand stop point; a click on another
** lane of the roundabout drives the vehicle along the roundabout's own vehicle path between the two
** lanes. Every section made so remembers the roundabout position it ends at (its ControllingObjectData),
** so that when the roundabout changes the path kind's update-from-controller drives it again. Also the
** route placement that the linked drive and the corridor drive share: a path's start (or a section's
** target) put on a route where the route passes nearest a pick, and a route cut at a point.
**
** Link data of a roundabout position (ControllingObjectData): Section is the arm code (ArmIndex 1 and
** up, -1 the circulatory carriageway) and SubSection the lane, both read as signed 16-bit; Flags 0x100 an
** exit lane, 4 an intermediate step of a manoeuvre, 1 a start or a direct drive onto the circulatory
** carriageway; Value the station along the lane (the angle from the centre on the carriageway); Point
** the roundabout's centre when linked.
**
** Surprising on purpose:
**   - The junction geometry is reached through the junction module's slots (11128, 11136, 11144, with the
**     module's gone flag): while they are empty every search finds nothing, and the linked drive falls
**     back to ordinary clicks.
**   - The route placement drives a temporary copy of the path along the whole route under the linked-drive
**     model (forward PathUnitOffsetType 11) and takes the copy's step whose front path location point
**     is nearest the pick, so the start lands on a position the vehicle can really hold on the route.
**   - Every operation sets the path's silent flag while it works and restores it on every way out, then
**     refreshes the status text.
**   - Tolerances scale with the distance factor of the object they belong to (0 counts as 1).
*/
#pragma once
#include "drv/DRV_PATH.h"
#include "inc/VehiclePathData.h"

#include <cstdint>

struct ControlEntity;
struct DwgEntityPLine;
struct Junction;

// The junction module's slots of the junction geometry the linked drive calls.
constexpr uint32_t SLOT_FindPositionInJunction = 11128;
constexpr uint32_t SLOT_JunctionCalculateVehiclePath = 11136;
constexpr uint32_t SLOT_FindVehiclePointInJunction = 11144;
// Their signatures, for the module that fills them (and for test fakes).
using FindPositionInJunctionFn = int32_t (*)(Junction *junction, const sPoint *point, double tolerance,
                                             int32_t exitFlag, int32_t *arm, int32_t *lane, double *station,
                                             sPoint *lanePoint, double *bearing, sPLine *polyline);
using JunctionCalculateVehiclePathFn = int32_t (*)(JunctionPathData *request);
using FindVehiclePointInJunctionFn = int32_t (*)(Junction *junction, int32_t arm, int32_t lane, int32_t exitFlag,
                                                 double station, double extra, sPoint *point, double *bearing);

// Result of CommonClickDriveHandler when the click was consumed, and its command code after a drive.
constexpr int32_t kClickConsumed = 5;
constexpr int32_t kLinkedDriveCommandCode = 1100;

// ControllingObjectData::Flags bits of a roundabout link.
constexpr uint16_t kLinkCirculatory = 1;     // a start or direct drive onto the circulatory carriageway
constexpr uint16_t kLinkIntermediate = 4;    // a step of a manoeuvre that is not its last
constexpr uint16_t kLinkExitLane = 0x100;

// A roundabout lane position found by a click.
struct LinkedLanePosition {
  Junction *Roundabout;
  int32_t Exit;     // 1 on an exit lane
  int32_t Arm;      // ArmIndex, -1 the circulatory carriageway
  int32_t Lane;
  double Station;   // along the lane
  sPoint Point;     // the lane point
  double Bearing;   // travel direction there
};

// A start position offered by a parking bay or a stand stop point.
struct LinkedStartPosition {
  void *Entity;     // the parking row or stand
  int32_t Index;    // the bay, or the centre line
  sPoint Point;
  double Bearing;
  int32_t Approach;  // parking bays: 1 forwards in, 2 backwards in, 3 / 4 along a parallel bay
  int32_t Stop;      // stand stop points: the stop point's index on its line
};

// ---- Entry points (DRV slots) ----------------------------------------------------------------------------

// A click while the path is driven interactively. locationIndex (in/out) is the caller's path location
// point (0 the front one); the linked drive applies only when it is given and 0. *driven is 0 on entry and
// 1 after a linked drive (then *commandCode 1100); *unitEnd -1 or the unit location point the click
// picked. section is not used. 5 when the click was consumed (status text refreshed), else 1.
int32_t CommonClickDriveHandler(PathHeader *path, sPoint *click, int32_t *locationIndex, int32_t *commandCode,
                                int32_t *unitEnd, int32_t *driven, PathSection *section);
// Places the start of a new path at point: on a parking bay, a roundabout lane or a stand stop point
// when linked driving is on (*linked 1), else the path moves there (*linked 0). 1 always.
int32_t CommonInitalPathLocationHandler(PathHeader *path, sPoint *point, int32_t *linked, int32_t optional);
// Positions path on route nearest point: without a section the path's start takes the position of the
// temporary path's step nearest the pick; with one, the section's RequestedPoint becomes that step's
// front path location point (the rear one when the section reverses). The path is then recalculated
// from the section (from the start without one) and its status text refreshed. 1; -1 when the path,
// route or point is missing, the path is a vertical-clearance path, the route has fewer than two
// vertices or the temporary path cannot be made.
int32_t PositionPathOnRouteDwgPline(PathHeader *path, PathSection *section, DwgEntityPLine *route,
                                    const sPoint *point);

// ---- The path kind's controller operations -------------------------------------------------------------

// 1 when the path's own link data or a section's carries the number of link (a ControlEntity); -1
// otherwise, for a record that is not a path, a missing link or a link numbered 0.
int32_t IsPathControlledBy(void *record, void *link);
// Drives the path's linked manoeuvres and positions again through the changed controller (a junction):
// the start, every single target and every manoeuvre linked by link's number. -1 in every case (the
// caller marks the path changed); the path's LinkedFlags get 2.
int32_t UpdatePathFromController(void *controller, void *controlled, void *link, int32_t flag);

// ---- The operations behind them --------------------------------------------------------------------------

// Whether linked driving is on for this call: the block's DriveSnap setting, inverted while Ctrl is held.
bool IsLinkedDriveOn();
// The lane position of a roundabout nearest point among the path's drawing's roundabouts (exit lanes
// first; a later candidate only when strictly nearer). 1, or -1 when none, for a missing or
// vertical-clearance path, and for a vehicle steered by another unit than the first or rear-steered.
int32_t FindLinkedJunctionLane(PathHeader *path, const sPoint *point, LinkedLanePosition *found);
// The stop point nearest point (a later one only when strictly nearer) on the centre lines of the path's
// drawing's stands that pass within 5 m (x the stand's distance factor) of it, with the stand, the
// line's index, the stop point's index and place, and the bearing back along the line. 1, or -1 when
// none, for a missing or vertical-clearance path and for a vehicle that is not an aircraft (type -5).
int32_t FindLinkedStandStopPoint(PathHeader *path, const sPoint *point, LinkedStartPosition *found);
// The first bay (rows of the path's drawing, bays in list order) whose side lines enclose point, with the
// row, the bay's index, the approach code and the path's start point and bearing in it. 1, or -1 when
// none, for a missing or vertical-clearance path or a path without a vehicle.
int32_t FindLinkedParkingBay(PathHeader *path, const sPoint *point, LinkedStartPosition *found);
// Drives path through roundabout from (fromArm, fromLane) to (toArm, toLane) along the roundabout's
// vehicle path: a drive-to-point section every 5 m (x the path's distance factor), each linked (when link
// is given) with flag 4, the last without; endPoint (optional) cuts the route. redrive takes the section
// before the last as the reference. 1 when the route was usable, else -1.
int32_t DriveLinkedPathThroughJunction(PathHeader *path, int32_t redrive, ControlEntity *link, Junction *roundabout,
                                       int32_t fromArm, int32_t fromLane, int32_t toArm, int32_t toLane,
                                       int32_t exitFlag, double value, const sPoint *endPoint);
// Re-places section's target (the start without one) on the roundabout position (arm, lane, exit, value)
// and recalculates the path. 1; -1 when the path or roundabout is missing, the path is a
// vertical-clearance path, the junction is not a roundabout or the position no longer exists.
int32_t RedriveLinkedSection(PathHeader *path, PathSection *section, Junction *roundabout, int32_t arm, int32_t lane,
                             int32_t exitFlag, double value);
// Gives the model of section (the path's last section without one; the first model when the path has no
// section) the linked-drive settings, splitting it off at section when it began earlier. 1; -1 for null.
int32_t SetLinkedDriveModel(PathHeader *path, PathSection *section);
// The point and bearing of a roundabout position. 1, or -1 when it cannot be found.
int32_t GetLinkedJunctionPoint(Junction *roundabout, int32_t arm, int32_t lane, int32_t exitFlag, double value,
                               sPoint *point, double *bearing);
// The radius of the middle of the outermost counted circulatory lane (lanes up to the fourth).
double GetOuterCirculatoryLaneRadius(const Junction *roundabout);
// Lays every unit of the path's start as a chord of the circle (centre, radius) through its front point,
// travelling round it with the traffic of the convention (2 left-hand: clockwise); bearing starts it.
int32_t PlaceUnitsOnCirculatoryCircle(PathHeader *path, const sPoint *centre, double radius, double bearing,
                                      int32_t convention);
// Cuts route at its point nearest to point (tolerance in drawing units): nothing when the route is
// empty, already ends within tolerance of point, or is nearest at its last vertex; otherwise the end
// vertex of the segment holding the nearest point takes it and every later vertex goes, so the route
// keeps its shape up to the cut. Squared plan distances are compared.
void TruncateRouteAtPoint(DwgEntityPLine *route, const sPoint *point, double tolerance);

// ---- The vehicle's values for the sliced vehicle path ---------------------------------------------------

// Fills whichever outputs are given from the path's vehicle and model (the path's last model when none):
// the lateral offset cos(a) (BodyMaxY - BodyMinY) / 2 - sin(a) BodyMinX of the first unit (a its
// largest virtual wheel angle), the angular-rate factor MaxStepAngularRate / StorageInterval (1.0 for
// the tangential-turn mode or a value not above 0), the corner cut 65 % and the step length. 1; -1
// without a path, vehicle or model.
int32_t GetLinkedVehiclePathParameters(PathHeader *path, PathModel *model, double *lateralOffset,
                                       double *angularRateFactor, double *cornerCutPercent, double *stepLength);
// The request's parameter callback: GetLinkedVehiclePathParameters of its Path and Model into its fields.
int32_t VehiclePathParameterCallback(VehiclePathData *record);
// The request's turning-radius callback: the first unit's TurnRadius - OverallWidth. 1; -1 when the
// record, its path (with a vehicle) or InnerTurnRadius is missing.
int32_t GetVehicleInnerTurnRadius(VehiclePathData *record);
