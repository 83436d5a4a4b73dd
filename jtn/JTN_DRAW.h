/*
** The small functions of the junction drawing that geometry, drawing and checks share
** (jtn/JTN_DRAW.cpp): the outer radius of a junction, the driving-side factor, whether a style
** attribute is drawn now, the drawing record filled from an attribute, the polyline and line emitters,
** the corners of a box, the compass name of an arm and the layer-name callback of a junction drawing.
**
** Surprising on purpose:
**   - The radii count at most four circulatory lanes although sixteen widths are held, and the centre
**     radius halves only the lane sum (JunctionRoundabout in inc/LIB_JTN.h).
**   - The emitters test no visibility: callers ask IsJunctionStyleAttribVisible first when they must.
**   - A set stop flag (DoFuncData::Aborted) makes an emitter return 0 without drawing.
*/
#pragma once
#include "inc/LIB_JTN.h"

#include <cstdint>

struct DoFuncData;
struct EntityAttribDetails;

// Colour code of the default drawing colour (blue, 0xFF0000).
constexpr int32_t kJunctionDefaultColourCode = 5;
// AttribFlags of a record filled without an attribute.
constexpr uint16_t kJunctionDefaultAttribFlags = 21;
// Compass texts 10785 ("East") to 10800, anticlockwise in steps of 22.5 degrees.
constexpr int32_t kFirstCompassText = 10785;

// Type 20: InscribedCircleRadius + CurbOffset; type 21: 10 m; else (and null) 0.
double GetJunctionOuterRadius(const Junction *junction);
// -1 for left-hand traffic (DrivingConvention 2), else +1 (also for null).
double DrivingSideFactor(const Junction *junction);
// The attribute (given, else looked up by id in the junction's drawing settings) is drawn now: Flags bit 0
// normally, bit 2 while the junction is dragged. out (may be null) receives the attribute whatever the
// answer. False without a junction, for id < 1 without an attribute, or when none is found.
bool IsJunctionStyleAttribVisible(Junction *junction, int32_t attributeID, StyleAttrib *attribute, StyleAttrib **out);
// Makes record the context's drawing record, cleared, blue; with the entity's attribute of that id its
// flags, colour (a negative override replaces it by its absolute value), line type and weight; without
// one only AttribFlags 21. The owner is accepted and not used. 1 (nothing done without context or record).
int32_t InitJunctionDrawRecord(DoFuncData *context, MelbrinCadEntity *entity, void *owner, int32_t attributeID,
                               int32_t colourOverride, EntityAttribDetails *record);
// The hatch of a closed polyline: angle (radians), spacing and colour factor as HatchDwgPLine takes them.
struct JunctionHatchSpec {
  double Angle;
  double Spacing;
  double ColourFactor;
};
// Emits the polyline as kind 7 (arcs as chords within the owner arm's kerb band), filling a drawing record
// from attribute id when non-zero, and hatches it when a hatch is given and it is closed. 0 when stopped,
// else 1 (also when there is nothing to draw).
int32_t DrawJunctionPolyline(DoFuncData *context, MelbrinCadEntity *entity, JunctionArm *owner, int32_t attributeID,
                             int32_t colourOverride, const sPLine *polyline, const JunctionHatchSpec *hatch);
// The segment a-b as an open polyline through the context's scratch polyline.
void DrawJunctionLine(DoFuncData *context, const sPoint *a, const sPoint *b, int32_t attributeID,
                      MelbrinCadEntity *entity);
// points[0] the centre (given); 1..4 the corners front-right, back-right, front-left, back-left of a box
// of length along angle and width across. 1; -1 without points.
int32_t GetBoxCornerPoints(sPoint points[5], double angle, double length, double width);
// The compass text of the low 4 bits of ArmNameIndex into out (outChars with the end). 1; -1 without arm
// or out.
int32_t GetArmCompassName(const JunctionArm *arm, char16_t *out, int32_t outChars);
// The layer-name callback of a junction drawing (DoFuncLayerNameCallback): the style's layer, else the
// layer of the object's host-side record (empty when it names none), else "0". 1; the name untouched
// without an object.
int32_t GetJunctionDrawLayerName(DoFuncData *context, char16_t *name, int32_t nameChars);
