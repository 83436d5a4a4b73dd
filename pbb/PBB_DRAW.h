/*
** Airport stand drawing: DrawAirportStand turns a stand into primitives of the drawing context DoFuncData
** (origin and label, parked bridge chains with tunnel boxes, rotundas, bellows, service stairs and swing
** sectors, stand lines with stop bars and labels, docked aircraft with their outlines, attributes and
** docked bridges, service points with their distance rings). Owns the table of the aircraft attribute
** types' styles; the stand's style attributes themselves are the core layer's (type 1420 of the default
** reporting styles).
**
** Every primitive carries the attributes of one style attribute of the stand's reporting style, looked
** up by style id (SetStandStyleAttrib); one not found gives colour 21. Layers are made as a junction's
** are (GetStandLayerName): the style's layer prefix with "#" replaced by the stand's number, then the
** attribute's own layer name ("+NAME" appended, any other replacing it), or, when it names none, the
** stand part's own: "_BRIDGES" (parked bridges), "_DOCKED_BRIDGES", "_STAND_LINES" (stand lines, stop
** bars and their labels), "_AIRCRAFT" (outlines and attributes), "_SERVICES"; the origin and the stand's
** label stay on the prefix layer. A style without a prefix leaves everything on the entity's own layer
** ("0" without an entity).
**
** An aircraft entry whose bridge cannot reach its door (not valid) is drawn as the parked bridge with a
** line from its parked cab to the door and a cross of 1 m each way on the door, in style 10100 ("Bridge
** Movement Extents").
**
** Surprising on purpose:
**   - f is the stand's drawing-unit factor (0 counts as 1); metre sizes are x 1,000,000 x f, but the
**     swing sectors' step (0.3) and extension (0.25) are drawing units, unscaled.
**   - Drawing writes: every stop point's Location is set from its centre line, every outline's Drawn
**     mark is cleared and set, parked and docked chains are brought up to date.
**   - A tunnel whose outer minimum length is 0 or less gets 2 nested boxes, and a box whose width would
**     be 0 or less is not drawn (the nesting would otherwise divide by zero or go past the tunnel).
**   - A swing sector of radius 0 (the first leg's, whose parent has no rotunda) draws its two radii but
**     no arc.
*/
#pragma once
#include "HOST/VRX/OE_DoFuncData.h"
#include "inc/AirportStand.h"

struct StyleAttrib;

#include <cstdint>
#include <string>

// GlobalVariables offset of the open stand editor; when set, a stand drawn is first handed to it.
constexpr uint32_t kStandEditorOffset = 66888;
// The colour (GetRGBColour code) of a primitive whose style attribute is missing.
constexpr int32_t kStandMissingStyleColourCode = 21;

// Style ids of the stand's style attributes (group and name text are the core layer's style table).
enum StandStyleID : int32_t {
  STANDSTYLE_Origin = 10000,
  STANDSTYLE_BridgeMovement = 10100,
  STANDSTYLE_ParkedBridge = 10101,
  STANDSTYLE_StandLine = 10200,
  STANDSTYLE_StandLineMarking = 10201,
  STANDSTYLE_StopLine = 10202,
  STANDSTYLE_StopLineMarking = 10203,
  STANDSTYLE_DockedBridge = 10301,
  STANDSTYLE_AircraftOutline = 10400,  // outlines of no listed data type; data types 1..5 are 10401..10405
  STANDSTYLE_AircraftAttributes = 10420,
  STANDSTYLE_ServicePoint = 10800,
  STANDSTYLE_ServiceMarking = 10801,
  STANDSTYLE_ServiceMax = 10802,
  STANDSTYLE_ServiceMaxWarning = 10803,
  STANDSTYLE_ServiceMinWarning = 10804,
  STANDSTYLE_ServiceMin = 10805,
  STANDSTYLE_StandMarking = 10900,
};

// Draws the stand through the context. 1 (also for a null stand or context, or a hidden stand); 0 when
// the context's stop flag is set on entry.
int32_t DrawAirportStand(DoFuncData *context, AirportStand *stand);

// The layer of the stand's part of style attribute (or, without one, of style id styleID; with neither,
// the prefix layer alone); see the file comment. Empty when the stand's style has no layer prefix or
// stand is not a stand.
std::u16string BuildStandLayerName(AirportStand *stand, int32_t styleID, const StyleAttrib *attribute);
// The layer of the stand primitive now drawn: BuildStandLayerName of the context's object and attribute
// record.
std::u16string GetStandLayerName(DoFuncData *context);
// The style id of an aircraft attribute of type typeID (10420 for a type not in the table).
int32_t StandAttribTypeStyle(int32_t typeID);
// Fills the context's attribute record (which must be set) from the style attribute styleID of the
// stand's reporting style: colour, colour/weight flags, line type and scale, line weight; colour 21 when
// the attribute is missing. Returns 1 when found, 0 when not.
int32_t SetStandStyleAttrib(DoFuncData *context, AirportStand *stand, int32_t styleID);

// The number of nested tunnel boxes drawn for entry (0: none). See the file comment for outer minimum 0.
int32_t StandTunnelBoxCount(const BridgeLegPosition *entry);

// The pieces, each (context, stand, ...), each 1 or 0 once stopped.
int32_t DrawStandBoardingBridges(DoFuncData *context, AirportStand *stand);
int32_t DrawStandCentreLines(DoFuncData *context, AirportStand *stand);
int32_t DrawStandStopPoint(DoFuncData *context, AirportStand *stand, AirportStandCentreLine *line,
                           AirportStandStopPoint *stop);
int32_t DrawDockedAircraft(DoFuncData *context, AirportStand *stand, AirportStandCentreLine *line,
                           AirportStandStopPoint *stop, AirportStandAircraft *aircraft);
// The aircraft's outlines not yet Drawn of data type dataType (all for 0) in style styleID, marked Drawn.
int32_t DrawAircraftOutlines(DoFuncData *context, AirportStand *stand, AirportStandCentreLine *line,
                             AirportStandStopPoint *stop, AirportStandAircraft *aircraft, int32_t dataType,
                             int32_t styleID);
int32_t DrawStandServices(DoFuncData *context, AirportStand *stand);
int32_t DrawStandService(DoFuncData *context, AirportStand *stand, AirportStandService *service);
// The chain from entry down, its parent's rotunda radius parentRadius (drawing units).
int32_t DrawBridgeChain(DoFuncData *context, AirportStand *stand, AirportStandBoardingBridge *bridge,
                        BridgeLegPosition *entry, double parentRadius);
// The text (else fallback) 3 m x f from point in direction d (radians), 1 m x f high, centred there, in
// style styleID. Nothing (1) when both are empty.
int32_t DrawStandLabel(DoFuncData *context, AirportStand *stand, const sPoint &point, double d, const sChar *text,
                       const sChar *fallback, int32_t styleID);
