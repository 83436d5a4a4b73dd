/*
** The small functions of the junction drawing that geometry, drawing and checks share
** (jtn/JTN_DRAW.cpp): the outer radius of a junction, the driving-side factor, whether a style
** attribute is drawn now, the drawing record filled from an attribute, the polyline and line emitters,
** the corners of a box, the compass name of an arm and the layer-name callback of a junction drawing;
** the further emitters of the painters (jtn/JTN_DrawPrimitives.cpp: lines and true arcs, arcs, circles,
** boxes, dot rows, zebra stripes, triangle rows, the spiral-point marker) and the junction drawing itself
** (jtn/JTN_DrawJunction.cpp: DrawJunction and its element painters).
**
** Surprising on purpose:
**   - The radii count at most four circulatory lanes although sixteen widths are held, and the centre
**     radius halves only the lane sum (JunctionRoundabout in inc/LIB_JTN.h).
**   - The emitters test no visibility: callers ask IsJunctionStyleAttribVisible first when they must.
**   - A set stop flag (DoFuncData::Aborted) makes an emitter return 0 without drawing.
**   - DrawPolylineAsLinesAndArcs writes into the polyline it draws: a vertex after an arc whose |z|
**     exceeds 1e8 gets z 0.
**   - DrawJunctionArc3P runs the arc from the given end to the given start for left-hand traffic, and
**     draws a straight line when the ends are less than 5 mm apart.
**   - A filled quad or box goes out twice: filled, then as its outline. Zebra stripes are always white
**     (colour code 7), and a triangle row drops the current record's line-weight entry.
**   - DrawJunctionOffsetPolyline offsets a positive distance to the LEFT of the line's direction.
*/
#pragma once
#include "inc/LIB_JTN.h"
#include "clay/CLAY_REPORTS.h"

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

// ---- Emitters of the painters (jtn/JTN_DrawPrimitives.cpp) ----------------------------------------------
// None tests visibility. An attribute id of 0 keeps the context's current drawing record; another fills
// one (InitJunctionDrawRecord with the entity, owner and colour override) for the call. Each returns 0 at
// once when the context's stop flag is set.

// While alive, the context draws with a record filled from attribute id and with that attribute as its
// current style (none for id 0: the current record and style stay); the context's record and style before
// it are put back at the end, so that the next element is not drawn in this one's.
class JunctionDrawRecordScope {
 public:
  JunctionDrawRecordScope(DoFuncData *context, MelbrinCadEntity *entity, void *owner, int32_t attributeID,
                          int32_t colourOverride);
  ~JunctionDrawRecordScope();
  JunctionDrawRecordScope(const JunctionDrawRecordScope &) = delete;
  JunctionDrawRecordScope &operator=(const JunctionDrawRecordScope &) = delete;
  EntityAttribDetails *Record() { return &record_; }

 private:
  DoFuncData *context_;
  EntityAttribDetails *kept_ = nullptr;
  void *keptStyle_ = nullptr;
  EntityAttribDetails record_{};
  bool filled_ = false;
};

// The context's first scratch polyline emitted as one polyline primitive (kind 7) with the closed flag;
// the scratch polyline is emptied after. The callback's result (1 without a callback).
int32_t EmitJunctionWorkPolyline(DoFuncData *context, bool closed);

// Straight runs as open polylines and bulged segments as true arcs (kind 1), with the current record.
// The closing segment of a closed polyline is drawn only when straight; a run whose points all coincide
// is not drawn. While the junction is dragged a repeated straight point is held back until a further
// straight point follows. 1; 0 when stopped.
int32_t DrawPolylineAsLinesAndArcs(DoFuncData *context, MelbrinCadEntity *entity, sPLine *polyline);
// DrawPolylineAsLinesAndArcs with the attribute's record, when first and last vertices differ.
int32_t DrawJunctionCurve(DoFuncData *context, MelbrinCadEntity *entity, JunctionArm *owner, int32_t attributeID,
                          sPLine *polyline);
// The same for any polyline with vertices, hatched afterwards when a hatch is given and it is closed.
int32_t DrawJunctionCurveHatched(DoFuncData *context, MelbrinCadEntity *entity, JunctionArm *owner,
                                 int32_t attributeID, int32_t colourOverride, sPLine *polyline,
                                 const JunctionHatchSpec *hatch);
// The polyline as a drawing hands it on (into out, emptied first; the closed flag kept): a vertex that
// repeats the one before within tolerance (in plan and level) is dropped; then, among the straight
// segments at one level, every run of at least three chords whose vertices lie on one circle within
// tolerance, each chord turning the same way by at most 20 degrees, becomes one bulged segment, and every
// run of at least two whose vertices lie in order on one straight becomes one segment. Bulged segments and
// the closing segment of a closed polyline are kept as they are.
void RecoverPolylineArcs(const sPLine *polyline, double tolerance, sPLine *out);
// A junction line with its arcs drawn as true arcs (kind 1) and its straights as open polylines: the
// polyline after RecoverPolylineArcs (1 micrometre), with the attribute's record. While the junction is
// dragged: DrawJunctionPolyline.
int32_t DrawJunctionTrueCurve(DoFuncData *context, MelbrinCadEntity *entity, JunctionArm *owner, int32_t attributeID,
                              const sPLine *polyline);
// DrawJunctionPolyline when first and last vertices differ.
int32_t DrawJunctionPolylineIfValid(DoFuncData *context, MelbrinCadEntity *entity, JunctionArm *owner,
                                    int32_t attributeID, const sPLine *polyline);
// The polyline offset by d to the LEFT of its direction (d 0: itself), when its ends differ.
int32_t DrawJunctionOffsetPolyline(DoFuncData *context, MelbrinCadEntity *entity, JunctionArm *owner,
                                   int32_t attributeID, const sPLine *polyline, double d);
// The arc start -> mid -> end (end -> mid -> start for left-hand traffic), z 0; a straight line when the
// ends are less than 5 mm apart in plan.
void DrawJunctionArc3P(DoFuncData *context, MelbrinCadEntity *entity, void *owner, int32_t attributeID,
                       int32_t colourOverride, const sPoint *start, const sPoint *mid, const sPoint *end);
// A circle (kind 4, not filled). 1 without entity or centre.
int32_t DrawJunctionCircle(DoFuncData *context, MelbrinCadEntity *entity, void *owner, int32_t attributeID,
                           int32_t colourOverride, const sPoint *centre, double radius);
// The closed polygon p3, p1, p2, p4 in colour with the record, filled as asked; a filled one then again
// as its outline. -1 without a context or a corner.
int32_t DrawJunctionQuad(DoFuncData *context, const sPoint *p1, const sPoint *p2, const sPoint *p3, const sPoint *p4,
                         EntityAttribDetails *record, int32_t colour, bool fill);
// A box of length along angle and width across, centred on centre, with the attribute's record.
int32_t DrawJunctionBox(DoFuncData *context, MelbrinCadEntity *entity, const sPoint *centre, int32_t attributeID,
                        double length, double width, double angle, bool fill);
// Filled 16-point circles of the diameter from start towards end, the first at firstOffset, evenly
// spaced no further apart than spacing, with the current record.
void DrawDotRow(DoFuncData *context, const sPoint *start, const sPoint *end, double firstOffset, double diameter,
                double spacing);
// Rows of studs (0.1 m dots every 0.6 m or less, from 0.5 m) along line A and along line B.
void DrawStudRows(DoFuncData *context, MelbrinCadEntity *entity, const sPLine *lineA, const sPLine *lineB,
                  int32_t attributeID);
// Type 1 zebra stripes, types 2 to 5 stud rows, others nothing; the work polyline, fill and closed
// flags cleared after.
void DrawCrossingPattern(DoFuncData *context, MelbrinCadEntity *entity, int32_t type, const sPLine *lineA,
                         const sPLine *lineB, double angle, double width, double spacing, double side,
                         int32_t attributeID);
// Every second stripe of spacing across the crossing between lines A and B, white and filled.
void DrawZebraStripes(DoFuncData *context, MelbrinCadEntity *entity, const sPLine *lineA, const sPLine *lineB,
                      double angle, double width, double spacing, double side, int32_t attributeID);
// Filled triangles of base b and apex offset h (to the left of start -> end; negative: right) with gaps
// of at least g, centred along start -> end and shifted e to the left, with the current record. Nothing
// when fewer than one fits. True.
bool DrawTriangleRow(DoFuncData *context, const sPoint *start, const sPoint *end, double b, double h, double g,
                     double e);
// The spiral-point cross at P turned to angle: four arms (L/2 along, W/2 across) each ending in a bar
// of W/4, as one open polyline of 17 vertices with the current record.
void DrawSpiralPointMarker(DoFuncData *context, const sPoint *point, double angle, double length, double width);

// ---- The junction drawing (jtn/JTN_DrawJunction.cpp) ------------------------------------------------------
// DrawJunction itself is declared with the junction module's entry points (inc/LIB_JTN.h).

// The eight marker slots: kind 1 a "+" (20025), 2 an "x" and 3 a circle with a bar (20016), filled; the
// attributes' visibility is not asked. 1 when a marker of kind 1 to 3 was drawn, else 0.
int32_t DrawJunctionMarkers(DoFuncData *context, Junction *junction);
// The dimension array with 20017 when it is visible; then every dimension shown once (0x400) is cleared.
int32_t DrawJunctionDimensions(DoFuncData *context, Junction *junction);
// The circles, arms, islands, fastest and crown lines of a roundabout. 1 drawn; 0 stopped; -1 without input.
int32_t DrawRoundaboutBody(DoFuncData *context, Junction *junction);

// ---- Labels and design-value tables (jtn/JTN_DrawLabels.cpp) ---------------------------------------------
// Each returns 0 when the context's stop flag is set; DrawJunction takes no result from any of them.

// The radius labels of the overall fastest line, added to the dimension array as shown once.
int32_t SetJunctionRadiusLabels(Junction *junction);
// The capacity-model dimensions of every arm (20031).
int32_t DrawCapacityModelLabels(DoFuncData *context, Junction *junction);
// The design-value table of an arm, and that of the junction (20023).
int32_t DrawArmHeadUpDisplay(DoFuncData *context, Junction *junction, JunctionArm *arm);
int32_t DrawJunctionHeadUpDisplay(DoFuncData *context, Junction *junction);
// The names of the junction, of a calculated arm and of a left-out arm (20022).
int32_t DrawJunctionName(DoFuncData *context, Junction *junction);
int32_t DrawArmName(DoFuncData *context, Junction *junction, JunctionArm *arm);
int32_t DrawSkippedArmName(DoFuncData *context, Junction *junction, JunctionArm *arm);
// The maximum-entry-radius arc and label of an arm (20043).
int32_t DrawArmMaximumEntryRadius(DoFuncData *context, Junction *junction, JunctionArm *arm);
// ---- Road markings (jtn/JTN_LinageDraw.cpp) ------------------------------------------------------------
// The markings of a roundabout whose markings are on, drawn when the drawing's marking solution is the
// built-in one (0) or while the junction is dragged. 1; 0 when stopped; -1 without input or markings.
int32_t DrawLinage(Junction *junction, DoFuncData *context);
// One marking with its style attribute (its StyleID completed), hatched areas with their hatch attribute
// unless dragged. 1 (also when nothing is drawn); 0 when stopped; -1 without input.
int32_t DrawLinageMarking(MelbrinLinage *marking, DoFuncData *context);
// ---- Signs (jtn/JTN_SignageDraw.cpp) ------------------------------------------------------------------------
// The posts, datum lines and plate symbols of the shown locations, when the junction's signs are on. 1
// (also when nothing is drawn); -1 for a record that is not a valid junction.
int32_t DrawSignage(Junction *junction, DoFuncData *context);
// ---- Crossfall labels, visibility check and island joins ----------------------------------------------

// The roundel crossfall arrow with its label.
int32_t DrawJunctionCrossfallLabels(Junction *junction, DoFuncData *context);
// Checks the visibility records against the arms and the standard before they are drawn.
int32_t ValidateJunctionVisibility(Junction *junction);
// Appends the crown-line join from the arm's splitter island to the next one. False: nothing added.
bool AddIslandToIslandJoin(Junction *junction, JunctionArm *arm, double tolerance, double radialOffset, sPLine *out,
                           bool dropLast);
