/*
** Boarding-bridge kinematics and docking: a bridge definition turned into a 16-entry chain of
** BridgeLegPosition joints (inc/AirportStand.h), the forward pass that places every joint, the parked
** pose, one leg turned and stretched towards a point within its limits, docking to aircraft doors, and
** stand aircraft built from a library vehicle with their outlines and safety box.
**
** Conventions: entry 0's base is the bridge (Location, CillHeight, CillAngle); every other entry's base
** is its parent's RotundaPoint, RotundaHeight and Angle. Doubles are database units and radians; leg
** values are micrometres (x the stand's drawing-unit factor, 0 counting as 1) and thousandths of a
** degree. Aircraft frame: reference point on the stop point, x along the centre line, y to the left.
**
** Surprising on purpose: the chain stops at its 16 entries even when a definition has more legs; only
** the first head of a double-headed bridge is docked (the second keeps its parked turn about the fork);
** every docking starts from the parked pose, so the lowest door assignment of a bridge decides its docked
** pose. Docking searches every leg from the first to the buffer's parent and the buffer together, and
** reports a door it cannot reach rather than stopping the cab short of it: the entry is then not valid
** and its chain parked. Doors keep their side of the aircraft when a stand is mirrored, so a mirrored
** stand's bridge may no longer reach its door.
*/
#pragma once
#include "inc/AirportStand.h"

#include <cstdint>

struct ObjectMapEntry;
struct PathHeader;

// The stand's drawing-unit factor (0 counts as 1); 1 for null.
double StandUnitFactor(const AirportStand *stand);

// Links chain (16 entries) to the legs of the bridge's definition copy; values in the entries stay.
// Returns 1 (nothing for null).
int32_t BuildBridgeLegPositionTree(AirportStand *stand, AirportStandBoardingBridge *bridge, BridgeLegPosition *chain);
// entry and, recursively, both its children take their legs' parked pose. Returns 1.
int32_t SetParkedLegPositions(AirportStand *stand, AirportStandBoardingBridge *bridge, BridgeLegPosition *entry);
// Forward pass from entry (base height, base direction, base point) through its descendants. Returns 1.
int32_t CalcBridgeLegPositions(AirportStand *stand, AirportStandBoardingBridge *bridge, BridgeLegPosition *entry,
                               double baseHeight, double baseDirection, const sPoint *basePoint);
// Builds the tree on chain (the bridge's parked chain when null) and runs the forward pass. Returns 1.
int32_t UpdateBridgeLegPositions(AirportStand *stand, AirportStandBoardingBridge *bridge, BridgeLegPosition *chain);
// Parks chain: the parked chain's tree, chain set to the parked pose, its tree and forward pass. Returns 1.
int32_t ParkBoardingBridge(AirportStand *stand, AirportStandBoardingBridge *bridge, BridgeLegPosition *chain);
// Turns and stretches entry towards target within its limits, then the forward pass from it. Returns 1.
int32_t SolveBridgeLegToPoint(AirportStand *stand, AirportStandBoardingBridge *bridge, BridgeLegPosition *entry,
                              const sPoint *target);
// Docks the bridge, in chain, to the door at doorPoint approached along approach (radians, pointing
// away from the fuselage): every leg from the first to the cab buffer's parent turned and stretched, and
// the buffer stretched and turned, each within its limits (a leg without angle or length limits keeps
// its parked angle or length; a buffer without angle limits turns freely), so that the cab's end lies
// on the door facing it. 1 when docked; 0 when no pose within the limits reaches the door, or the chain
// has no cab buffer: the chain is then parked.
int32_t DockBridgeToDoor(AirportStand *stand, AirportStandBoardingBridge *bridge, BridgeLegPosition *chain,
                         const sPoint *doorPoint, double approach);
// The door that decides the pose of a docked-bridge entry of aircraft: that of the lowest door assignment
// to the entry's bridge whose door the aircraft has; null when there is none.
AirportStandObjectAttrib *StandDockedDoor(const AirportStandAircraft *aircraft, const AircraftDockedBridge *entry);
// The point of door on the aircraft standing at stop of line, and the direction from which a cab
// approaches it (away from the fuselage: the door's angle plus a quarter turn to the left of the line
// for y > 0, to the right otherwise). 1; 0 for a missing argument.
int32_t StandDoorPose(const AirportStand *stand, const AirportStandCentreLine *line, const AirportStandStopPoint *stop,
                      const AirportStandObjectAttrib *door, sPoint *point, double *approach);
// Docks every aircraft of the stand (all selectors null), of one centre line, one stop point or one
// aircraft. Nothing without bridges or centre lines. Each docked entry is docked at the door of its
// lowest assignment; when the bridge cannot reach it the entry is not valid, its chain parked, and the
// command line names the door (not while the stand is a drag copy). Returns 1.
int32_t DockStandAircraft(AirportStand *stand, AirportStandCentreLine *line, AirportStandStopPoint *stop,
                          AirportStandAircraft *aircraft);
// Raises the update counter, recomputes every parked chain and docks every aircraft. 1; -1 without stand.
int32_t RecalcAirportStand(AirportStand *stand);

// A new aircraft (in no list) from the library vehicle of vehicle: one unit of library type -5 with its
// attributes (UniqueID 1, 2, ...) and outlines of data types 1 (plan body), 2 and 5 (safety box). Null
// when the vehicle does not qualify or memory runs out. The caller owns it (DropStandAircraft).
AirportStandAircraft *CreateStandAircraft(AirportStand *stand, ObjectMapEntry *vehicle);
// Adds to aircraft the outlines of kind outlineKind (GetShapeOutLine) of path's vehicle with dataType;
// for kind -8 also its safety box (data type 5) when the plan body is one polyline. Returns 1.
int32_t BuildStandAircraftOutline(AirportStandAircraft *aircraft, PathHeader *path, int32_t dataType,
                                  int32_t outlineKind);
