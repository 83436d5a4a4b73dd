/*
** Object attributes drawn at a unit's position: the symbol at each attribute's place (servicing
** vehicle, baggage train or a plain marker) and, for the attribute types of the built-in table
** (db/DB_OBJATTRIB.h), its name at the end of a leader, the labels of one unit kept apart. The service
** report sub-report draws them at every path position; the stand drawing calls DrawObjectAttribData.
**
** Owns TextBox (730): one label placed in the current drawing pass, kept in the drawing context's
** PlacedLabels list, which the caller frees with ReleaseListMemory after each report or stand.
**
** Surprising on purpose:
** - The unit direction handed in is the UnitLocation angle, pointing from the unit's front to its rear,
**   and it is used exactly as given: an attribute's x (micrometres) therefore grows towards the rear.
** - Sizes are metres of the drawing: s metres is s x 1,000,000 x f, f the unit factor handed in.
** - A label keeps the leader length found when it was first placed in the pass, so an attribute drawn
**   at later path positions of the same report needs no new overlap search.
** - Every function returns 0 at once when the context's stop flag is set, and the callback's status
**   otherwise (1 when nothing was drawn).
*/
#pragma once
#include "general/GEN_POINTS.h"
#include "inc/StructHeader.h"

#include <cstdint>

struct DoFuncData;
struct ObjectAttrib;
struct ObjectAttribData;
struct PathPoint;
struct SubReport_Header;
struct SubReport_ServiceReport;

// STRUCTID_TextBox: one placed label. Corners are in the unit's frame (drawing units).
struct TextBox {
  StructHeader Header;
  int32_t UnitIndex;
  ObjectAttribData *Attribute;  // the attribute labelled (not owned)
  double LeaderLength;          // drawing units
  sPoint UpperLeft, LowerLeft, UpperRight, LowerRight;
};

// Symbol ids of the attribute types.
enum ObjectAttribSymbol : int32_t {
  ATTRIB_SYMBOL_BaggageTrain = -101,
  ATTRIB_SYMBOL_None = -102,
  ATTRIB_SYMBOL_ServicingVehicle = -103,
  ATTRIB_SYMBOL_ServicingVehicle2 = -104,
  ATTRIB_SYMBOL_ServicingVehicleReversed = -105,
};

// Draws one attribute of unit unitIndex at the unit's location (drawing units) and direction (radians,
// front to rear), with unit factor f (drawing units per micrometre). -1 for a null argument or a
// location, direction or factor that is not finite.
int32_t DrawObjectAttribData(DoFuncData *context, int32_t unitIndex, double f, const sPoint *location,
                             double direction, ObjectAttribData *data);
// Draws symbol at point facing direction (radians); side is +1 left of the unit, -1 right, 0 on its axis.
// -102 draws nothing; -101, -103, -104 and -105 their vehicles; any other value the default marker.
int32_t DrawObjectAttribSymbol(DoFuncData *context, double f, const sPoint *point, double direction, int32_t side,
                               int32_t symbol);
// A tractor with two trailers turning away from the unit (10 degrees per trailer).
int32_t DrawBaggageTrainSymbol(DoFuncData *context, double f, const sPoint *point, double direction, int32_t side);
// A servicing vehicle 9.0 x 2.4 m from its rear edge at point; reversed it faces back towards point.
int32_t DrawServicingVehicleSymbol(DoFuncData *context, double f, const sPoint *point, double direction,
                                   int32_t side, int32_t reversed);
// Whether an attribute of the type passes a service report's type filter: 0 passes every type; else the
// type itself, or the types whose id / 100 is the filter.
inline bool ObjectAttribTypePasses(int32_t filter, int32_t type) {
  return filter == 0 || type == filter || type / 100 == filter;
}
// Draws, in order, the attributes of the list from first on that pass the sub-report's type filter
// (0 all; else the type itself, or the types whose id / 100 is the filter). A null sub-report filters
// nothing.
int32_t DrawUnitObjectAttributes(DoFuncData *context, int32_t unitIndex, const SubReport_ServiceReport *subReport,
                                 double f, const sPoint *location, double direction, ObjectAttrib *first);
// Draws a service report sub-report (struct id 514) at a path point (whose owner is its path): the
// sub-report's own attribute chain when it has one, unfiltered, else every unit's attributes from the
// last unit to the first. 1; 0 when stopped; -1 without a context, sub-report of that kind, point or
// path.
int32_t DrawServiceReportAttributes(DoFuncData *context, SubReport_Header *subReport, PathPoint *point);
