/*
** The natural body height of a path's vehicle (CaluclateSpineVehiclesNuturalBodyHeight, declared with
** the outline services in rpt/RPT_SHPOUTLN.h): the result record of one measurement, its primitive
** callback and the body ids of the units.
**
** Owns BodyHeightExtent (plain record, the measuring context's callback data).
*/
#pragma once
#include <cstdint>

struct DoFuncData;
struct SpineVehicle;

// The extent found by one measurement.
struct BodyHeightExtent {
  double Highest = -1e32;
  double Lowest = 1e32;
  int32_t Found = 0;
  int32_t BodyFilter = 0;           // a body id; 0 every body
  SpineVehicle *Vehicle = nullptr;  // whose units the filter reads
};

// The body id of unit index of vehicle: its own, or when that is 0 the next unit's (a last unit of id 0
// is a body of its own, -(index + 1)). 0 for no vehicle or an index outside it.
int32_t UnitBodyID(SpineVehicle *vehicle, int32_t index);
// The primitive callback of the measurement: arcs, circles and polylines of the units that pass the
// record's body filter (the context's UnitNumber counts from 1) widen the record's extent and set its
// found flag; an arc adds its top or bottom only when it sweeps through +pi/2 or -pi/2. Nothing is
// drawn: Kind becomes 0. Returns 1.
int32_t BodyHeightExtentCallback(DoFuncData *context);
