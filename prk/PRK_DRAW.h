/*
** Parking row drawing: DrawParkingRow turns a laid-out row into primitives of the drawing context
** DoFuncData (row definition line, aisle width lines, flow arrows, parking-area boundary lines, the bays
** with their markings, numbers and fittings of PRK_BAYS, the bay symbols of PRK_SYMBOLS, the polygons
** and the pick markers), and GetParkingRowLayerName gives each piece its layer from its attribute Type
** and the row's layering convention. Owns the layer-name table and the painter helpers the three
** drawing files share (ParkingPainter).
**
** The context's fields used: CurrentObject and EngineRecord (the row), CurrentEntity (the row's
** drawing-model entity), DrawingSettings, LayerName (the parking layer-name callback), Attributes,
** ElementCode, ConstructionGeometry (the construction flag of the four row-level pieces), Aborted (the
** stop flag) and OutlineCache[0] (the one polyline buffer, emptied after each primitive).
**
** Surprising on purpose:
**   - A bay without a vertex or a side (kept from damaged data) is skipped by every painter.
**   - A row without a standard draws only its grips and pick markers.
**   - A polygon outline goes out closed and whole unless part of it lies on an outline of the same
**     look (attribute type, colour, line type and weight) drawn before in the same drawing (within
**     1 mm): then only the rest goes out, in open runs.
**   - With the layer-prefix switch on even an empty name becomes the prefix and "|" (a pick marker's).
*/
#pragma once
#include "HOST/VRX/OE_DoFuncData.h"
#include "dwg/DWG_PolylineDrawnOnce.h"
#include "inc/ParkingRecords.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

struct EntityAttribDetails;
class ParkingBayIndex;

// Element codes of DoFuncData::ElementCode.
enum ParkingElementCode : int32_t {
  PRKEL_RowDefinitionLine = 1,
  PRKEL_PolygonOutline = 101,
  PRKEL_PolygonHatch = 102,
  PRKEL_Bay = 201,
  PRKEL_BayHatch = 202,
  PRKEL_BayNumber = 301,
  PRKEL_KerbBayNumber = 302,
  PRKEL_WheelStop = 402,
  PRKEL_ParkingMeter = 411,
  PRKEL_SafetyPost = 421,
  PRKEL_PrivacyPost = 431,
  PRKEL_FlowArrow = 501,
  PRKEL_AisleWidthLine = 502,
  PRKEL_RowEndPickMarker = 503,
  PRKEL_SidePickMarker = 504,
};

// While alive (inside DrawParkingRow), a primitive that repeats one drawn under such a scope before in
// the same drawing of the row is left out: pieces that two bays may both paint (the base line of
// back-to-back bays) go out once. Does nothing outside DrawParkingRow.
class ParkingSharedLines {
 public:
  explicit ParkingSharedLines(DoFuncData *context);
  ~ParkingSharedLines();
  ParkingSharedLines(const ParkingSharedLines &) = delete;
  ParkingSharedLines &operator=(const ParkingSharedLines &) = delete;

 private:
  void *filter_;
};

// Draws the row through the context. 1; 0 when the stop flag is set on entry; 1 and nothing drawn for
// a null row or context, or a hidden row.
int32_t DrawParkingRow(ParkingRowDetails *row, DoFuncData *context);
// The layer of the piece being drawn (the context's Attributes Type with the row's LayeringConvention),
// written into name (nameChars characters with the end; may be null), its layer kind (0) into kind (may
// be null). -1 with empty outputs without attributes or row, for type 0 or a pair not in the table; 1
// when found, and 1 with an empty name for a negative type. With the settings' layer-prefix switch on a
// found name becomes the prefix, "|" and the name.
int32_t GetParkingRowLayerName(DoFuncData *context, char16_t *name, int32_t nameChars, int32_t *kind);
// The layer-name callback DrawParkingRow installs: GetParkingRowLayerName, else the layer of the row's
// drawing-model entity, else "0". Returns 1.
int32_t ParkingRowLayerName(DoFuncData *context, char16_t *name, int32_t nameChars);
// The flow arrow of size s at p pointing along d (radians): one-way for travel 1 and 2 (2 turned
// round), two half arrows for travel 0 placed by the driving convention. The last callback result.
int32_t DrawParkingFlowArrow(DoFuncData *context, const sPoint &p, double d, double s, int32_t travel,
                             int32_t convention);

// ---- Shared by the row, bay and symbol painters -------------------------------------------------------

// p moved distance along angle (z kept).
sPoint ParkingAlong(const sPoint &p, double distance, double angle);
sPoint ParkingMid(const sPoint &a, const sPoint &b);
// The row corner (aisle 0) or aisle corner (aisle 1) of a bay end.
sPoint ParkingBayCorner(const ParkingBayDetails *bay, int32_t end, int32_t aisle);
// Direction of the end's side line (row corner towards aisle corner).
double ParkingBaySideAngle(const ParkingBayDetails *bay, int32_t end);
// The row's distance factor and StdValue through it.
double ParkingDistance(const ParkingRowDetails *row, int32_t value);
// A bay every painter may draw: it has a vertex and a side.
bool ParkingBayDrawable(const ParkingBayDetails *bay);
// The chosen end of a bay for kerb numbers, symbol texts and meters (before any swap flag).
int32_t ParkingBayChosenEnd(const ParkingRowDetails *row, const ParkingBayDetails *bay);
// First and last bay (list order) on the bay's vertex and side (both sides in effective modes 3, 6
// and 7); numberedOnly / flag8Only as FindParkingBay.
ParkingBayDetails *ParkingSegmentFirstBay(const ParkingRowDetails *row, const ParkingBayDetails *bay,
                                          int32_t numberedOnly, int32_t flag8Only, const ParkingBayIndex *index = nullptr);
ParkingBayDetails *ParkingSegmentLastBay(const ParkingRowDetails *row, const ParkingBayDetails *bay,
                                         int32_t numberedOnly, int32_t flag8Only, const ParkingBayIndex *index = nullptr);

class ParkingPainter;
// The arc between a and b concentric with the bulged segment of v, in the segment's sense (a line when v
// starts no bulged segment).
int32_t ParkingConcentricArc(ParkingPainter &painter, const ParkingVertexDetails *v, const sPoint &a, const sPoint &b);
// The text of a bay number: decimal ("%li"), or upper-case Roman numerals.
std::u16string ParkingNumberText(int32_t number, bool roman);
// A text box: width 0 becomes characters x height / 2, height 0 becomes 2 width / characters.
void ParkingTextBox(double width, double height, size_t characters, double *w, double *h);

// Saves the context's attributes and element code and restores them when it goes; emits primitives
// with the painter's element code in the context's one polyline buffer.
class ParkingPainter {
 public:
  ParkingPainter(DoFuncData *context, int32_t element, EntityAttribDetails *attributes);
  ~ParkingPainter();
  ParkingPainter(const ParkingPainter &) = delete;
  ParkingPainter &operator=(const ParkingPainter &) = delete;

  bool Stopped() const { return context_->Aborted != 0; }
  void SetAttributes(EntityAttribDetails *attributes) { context_->Attributes = attributes; }
  void SetElement(int32_t element) { context_->ElementCode = element; }
  DoFuncData *Context() const { return context_; }

  // Each returns the callback's result (1 go on, 0 stop); nothing drawn (1) for fewer than two points.
  int32_t Polyline(const sPoint *points, int32_t count, int32_t closed);
  int32_t Line(const sPoint &a, const sPoint &b);
  int32_t Circle(const sPoint &centre, double radius);
  // The arc through three points (its ends swapped when the middle is not on the anticlockwise sweep);
  // a line when they are in line.
  int32_t Arc(const sPoint &start, const sPoint &middle, const sPoint &end);
  // A closed rectangle centred on centre: width along angle, length at right angles.
  int32_t Rectangle(const sPoint &centre, double angle, double width, double length);
  // A text whose W x H box is centred on position, turned by rotation.
  int32_t Text(const sPoint &position, double rotation, double width, double height, const char16_t *text);
  // Hatches the closed outline at angle with spacing (HatchDataLine, colour factor 1).
  int32_t Hatch(const sPoint *points, int32_t count, double angle, double spacing);

 private:
  // Hands the context's primitive of this kind to the callback: its result, 0 once stopped.
  int32_t Emit(int32_t kind);
  // The polyline buffer emptied and filled with the points (and the first again when closing).
  void FillBuffer(const sPoint *points, int32_t count, bool closing);
  int32_t EmitBuffer(int32_t closed);
  DoFuncData *context_;
  EntityAttribDetails *savedAttributes_;
  int32_t savedElement_;
};

// The lines drawn so far in one drawing of a row, so that a stretch two pieces share goes out once (the
// bays of the two sides stand staggered on one row line, each drawing its own piece of it; the teeth of
// a herringbone row's two sides meet on one line across the row line; islands squeezed together at a
// short row share an edge): a new piece is drawn only where no piece on the same line (a straight line,
// or a circle about a bulged segment's centre) was drawn before. Lines within `near` of each other are
// one line; lines are measured from the row's first vertex. Pieces (PolylineDrawnOnce) hands the parts
// of a line not drawn before to a draw function of the caller's.
class ParkingLinesDrawn : public PolylineDrawnOnce {
 public:
  ParkingLinesDrawn(const ParkingRowDetails *row, double near);
  // Draws the parts of the line a-b not drawn before. The last callback result.
  int32_t Line(ParkingPainter &painter, const sPoint &a, const sPoint &b);
  // Draws the parts not drawn before of the line from a to b along v's segment, offset from it (an arc
  // concentric with a bulged segment, a line along a straight one), carried on along the segments
  // before and after that join it tangentially where a or b lies past its ends.
  int32_t Kerb(ParkingPainter &painter, const ParkingVertexDetails *v, const sPoint &a, const sPoint &b,
               int32_t depth = 0);

 private:
  // The most joints a kerb edge is carried over.
  static constexpr int32_t kMostKerbJoints = 16;
};
