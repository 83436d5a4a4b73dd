/*
** The arms of the example roundabouts: each on a straight alignment running in from armLength metres out at
** its bearing (radians) to 10 m short of the centre, its blend point picked blendDistance metres out, with
** one lane each way 3.5 m wide, a 1 m centre gap and the kerb radii of a small urban roundabout.
** Distances of the junction are metres x 1e6 x metreFactor, as the examples' Metres() gives them.
*/
#pragma once
#include "inc/LIB_JTN.h"

#include <cmath>

// The new arm, added to the junction; null (and nothing added) when the module refuses it.
inline JunctionArm *AddSampleRoundaboutArm(Junction *junction, double bearing, double armLength, double blendDistance,
                                           double metreFactor) {
  auto along = [bearing](double metres) { return sPoint{metres * std::cos(bearing), metres * std::sin(bearing), 0.0}; };
  auto units = [metreFactor](double metres) { return metres * 1e6 * metreFactor; };
  const sPoint far = along(armLength), near = along(10.0), blend = along(blendDistance);
  sPLine alignment;
  alignment.Add(&far, 0.0, 0, 0, nullptr);
  alignment.Add(&near, 0.0, 0, 0, nullptr);
  JunctionArm *arm = nullptr;
  bool ok = CreateJunctionArm(junction, &arm, nullptr, nullptr) == 1;
  ok = ok && AddJunctionArm(junction, arm, 0, &blend, &alignment, 0) == 1;
  alignment.Drop();
  if (!ok) {
    DeleteJunctionArm(&arm);
    return nullptr;
  }
  arm->EntryLaneWidth = arm->ExitLaneWidth = units(3.5);
  arm->RoadApproachLaneWidth = arm->RoadExitLaneWidth = units(3.5);
  arm->RoadCentreGapWidth = units(1.0);
  arm->EntryIslandRadius = units(30.0);
  arm->ExitIslandRadius = units(40.0);
  arm->EntryLineRadius = units(20.0);
  arm->ExitLineRadius = units(30.0);
  arm->EntryExitRadius = units(15.0);
  arm->EntryLanes = arm->ExitLanes = 1;
  return arm;
}

// Each arm's table of design values dragged, as a user drags it by its grip, off the carriageway into the
// open ground between the arm and the next one anticlockwise, distance (junction units) from the centre;
// the tables the calculation places lie across the arms' lanes. Then the junction is recalculated: its
// result.
inline int32_t MoveSampleArmTablesOffTheRoad(Junction *junction, double distance) {
  for (auto *arm = static_cast<JunctionArm *>(junction->JunctionArms.Head); arm;
       arm = static_cast<JunctionArm *>(arm->Header.Next)) {
    const double out = arm->RotationAngle + std::atan(1.0);
    const sPoint place{junction->Location.x + distance * std::cos(out), junction->Location.y + distance * std::sin(out),
                       0.0};
    MoveArmHUDLocationGrip(junction, arm, &place);
  }
  return RecalculateJunction(junction, 0);
}
