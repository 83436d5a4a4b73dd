/*
** Shape outlines of a vehicle: the outline records that report drawing places at every path point, the
** primitives and symbols that make them (markers, arrows, dimension lines, axles, wheels, labels), the
** builder that turns library shapes into them, and the number formatting of label values.
**
** Records owned here: ShapeOutlines (401) with its stretch entries, envelope selection cache and
** extents (ShapeOutlineExtents), and the outline records in its Records list: ShapePolyLine (400, with
** its vertex records), ShapeCircle (404), ShapeArc (405), ShapeLabel (406), ShapeStretchLine (407) and
** ShapeArcSegment (408); the built-in side elevations of the unit categories (ElevationRow,
** ElevationVertexRow). ReleaseShapeOutline (clay/CLAY_REPORTS.h) frees a ShapeOutlines with its list.
**
** Surprising on purpose:
** - The unit frame's x grows towards the unit's rear and y runs across it; every point is stored in
**   polar form (length, direction) relative to the record's BasePoint, already stretched, shifted by
**   LateralOffset and, on a mirrored record, with y negated.
** - Library lengths are micrometres times the distance factor (0 counts as 1.0) and library angles are
**   thousandths of a degree; the functions here take drawing units and radians.
** - The extents start at 0 (they always hold the unit datum) and only grow. Labels and stretch lines
**   are never mirrored.
** - Degenerate input makes nothing rather than failing, and no non-finite coordinate is ever stored:
**   where a formula would divide by zero the record is left out.
*/
#pragma once
#include "general/GEN_POINTS.h"
#include "inc/StructHeader.h"

#include <cstddef>
#include <cstdint>

struct DrawingSettings;
struct LibraryFileDetails;
struct ObjectMapEntry;
struct PathHeader;
struct SpineAxle;
struct SpineVehicle;
struct SubReport_Header;
struct SubReport_SafetyBox;

// The report module's slots of the label-value formatter and of the outline maker.
constexpr uint32_t SLOT_GetFormatedValue = 7088;
constexpr uint32_t SLOT_GetShapeOutLine = 7128;

constexpr int32_t kStretchEntries = 30;
constexpr int32_t kShapeLabelChars = 250;  // 249 UTF-16 units and the terminator
constexpr int32_t kOutlineCirclePoints = 65;  // 64 segments per full turn, the last point repeating the first

// Library shape types of stretch lines.
enum ShapeStretchType : int32_t {
  STRETCH_Front = -51,
  STRETCH_Middle = -52,
  STRETCH_Rear = -53,
  STRETCH_Reference = -56,  // the unit's own reference lines
  STRETCH_Upper = -57,
  STRETCH_Lower = -58,
};

// One lengthwise (StretchX) or sideways (StretchY) stretch line; a zero Type ends its list.
struct ShapeStretchEntry {
  uint32_t Type;    // the stretch line's library shape type (ShapeStretchType, stored unsigned)
  double Position;  // unit coordinate of the line
  double Amount;    // shift of the points beyond it: (To - From) / entries of the same Type
  double From;      // the library's base length for this line
  double To;        // the length the unit actually has
};

struct ShapePolyLineVertex;

// The envelope points selected for one side of the vehicle, cached with the outlines.
struct ShapeEnvelopeSelection {
  int32_t Count;                  // selected points
  int32_t OutlineFlag;            // 1 when some outline polyline has more than one vertex
  ShapePolyLineVertex *First;     // vertex record of the first selected point; null when none
};

// STRUCTID_ShapeOutlines: the outline records of a vehicle for one sub-report and set of kinds.
struct ShapeOutlines {
  StructHeader Header;
  int32_t LibraryStamp;       // library change counter when made; a different one means rebuild
  uint32_t CallerFlags;       // the report flags it was built with
  int32_t MaxVertexCount;     // largest vertex count of any polyline
  int32_t TotalVertexCount;   // vertex counts of all polylines less the repeated vertices
  uint32_t ModeFlagsOr;       // OR of the ModeFlag of every polyline, circle, arc and label
  uint32_t PlainFlagsOr;      // 1 when one of them has ModeFlag 0
  int32_t Mirror;             // 1: y negated after the lateral offset
  double MaxY, MinY, MaxX, MinX;  // extents of everything added, unit coordinates
  double LateralOffset;       // added to every y before mirroring
  ShapeStretchEntry StretchX[kStretchEntries];
  ShapeStretchEntry StretchY[kStretchEntries];
  LinkedList Records;         // the outline records, in the order made; owned
  ShapeEnvelopeSelection Selection[2];  // envelope selection per side: [0] side 2 (left), [1] side 3 (right)
};

// The running extents of a sub-report's outlines.
struct ShapeOutlineExtents {
  double MaxY, MinY, MaxX, MinX;
};

// The head every outline record carries after its StructHeader.
struct ShapeOutlineHead {
  uint32_t SymbolFlags;   // 2 forward symbols, 4 reverse symbols, 8 added on steering symbols; 0 outlines
  int32_t UnitIndex;      // spine unit (0 the first); -2 at the drag marker; -1 no unit
  int32_t ModeFlag;       // the caller's mode; 1 on single-point wheel markers
  uint32_t ExcludeMask;   // drawing skips the record when this meets its exclusion bits
  sPolarPoint BasePoint;  // origin of the record's points in unit coordinates
  int32_t AxleIndex;      // 1-based axle it turns with; -1 none, -2 steering, -3 fixed angle, -4 cut-in pivot
  int32_t HeightIndex;    // -1, or the 0-based axle whose height adjustment shifts it
};

// One vertex of a ShapePolyLine. The working fields are filled by the envelope point selection.
struct ShapePolyLineVertex {
  int32_t SameAs;         // first earlier vertex of the record with the same polar value; -1 none
  int32_t VertexUnit;     // copy of the record's UnitIndex
  sPolarPoint Polar;      // the stored point, relative to BasePoint
  struct ShapePolyLine *Owner;               // working: the polyline that holds it
  int32_t VertexIndex;                       // working: its index there
  ShapePolyLineVertex *NextSelected[2];      // working: next selected point per side (2, 3)
};

// STRUCTID_ShapePolyLine: followed in its block by room for VertexCount + 1 vertex records.
struct ShapePolyLine {
  StructHeader Header;
  ShapeOutlineHead Head;
  int32_t FillFlag;       // handed to drawing with the polyline
  int32_t VertexCount;
};
inline ShapePolyLineVertex *PolyLineVertices(ShapePolyLine *p) {
  return reinterpret_cast<ShapePolyLineVertex *>(reinterpret_cast<char *>(p) + sizeof(ShapePolyLine));
}

// STRUCTID_ShapeCircle.
struct ShapeCircle {
  StructHeader Header;
  ShapeOutlineHead Head;
  sPolarPoint Centre;
  double Radius;
};

// STRUCTID_ShapeArc: anticlockwise from StartAngle to EndAngle (radians about the centre).
struct ShapeArc {
  StructHeader Header;
  ShapeOutlineHead Head;
  sPolarPoint Centre;
  double Radius;
  double StartAngle;
  double EndAngle;
  sPolarPoint StartPoint, MidPoint, EndPoint;
};

// STRUCTID_ShapeLabel: one line of text. TurnedText is shown when drawing turns the label by pi.
struct ShapeLabel {
  StructHeader Header;
  ShapeOutlineHead Head;
  uint32_t LabelFlags;    // 1 on the texts of the vehicle profile table
  sPolarPoint Corner1;    // lower left of the text box
  sPolarPoint Corner2;    // upper right
  double Angle;           // radians, added to the unit's angle when drawn
  double Height;          // absolute text height
  double Width;
  char16_t TurnedText[kShapeLabelChars];
  char16_t Text[kShapeLabelChars];
};

// STRUCTID_ShapeStretchLine: a line through a stretch position, reaching far to either side.
struct ShapeStretchLine {
  StructHeader Header;
  ShapeOutlineHead Head;
  int32_t StretchType;    // the stretch line's shape type, or -56 for the unit's reference lines
  sPolarPoint End1, End2;
};

// STRUCTID_ShapeArcSegment: an arc with its chord, drawn as primitive kind 2.
struct ShapeArcSegment {
  StructHeader Header;
  ShapeOutlineHead Head;
  double Radius;
  double StartAngle;
  double EndAngle;
  sPolarPoint Points[6];
};

// The head of any outline record of a Records list.
inline ShapeOutlineHead *OutlineRecordHead(void *record) {
  return reinterpret_cast<ShapeOutlineHead *>(static_cast<char *>(record) + sizeof(StructHeader));
}

// ---- Records and vertex placement -----------------------------------------------------------------

// A new ShapeOutlines with empty lists and zero extents; null when memory runs out. Freed by
// ReleaseShapeOutline.
ShapeOutlines *NewShapeOutlines();
// An empty ShapePolyLine of count vertices (at least 1) linked at the end of the list, FillFlag 0,
// ExcludeMask 0, SymbolFlags 0; base null means the unit datum. Null for count < 1, a null outlines or
// when memory runs out.
ShapePolyLine *NewOutlinePolyLine(ShapeOutlines *outlines, int32_t unit, int32_t mode, const sPolarPoint *base,
                                  int32_t axleIndex, int32_t heightIndex, int32_t count);
// The coordinate after the StretchX rule: a -51 entry subtracts Amount when Position >= x, any other
// type adds it when x >= Position; every test uses x as given.
double StretchedX(const ShapeOutlines *outlines, double x);
// The coordinate after the StretchY rule (-58 subtracts when Position >= y, -57 adds when y >=
// Position), plus LateralOffset; no mirror.
double StretchedY(const ShapeOutlines *outlines, double y);
// Stores (x, y) into vertex: stretched, shifted, mirrored, extents grown, polar. z is dropped.
// AddPlainVertex skips the stretch and the lateral offset (for points already stretched). 1; -1 for a
// null argument or a non-finite coordinate (the vertex is left unchanged).
int32_t AddOutlineVertex(ShapeOutlines *outlines, double x, double y, double z, ShapePolyLineVertex *vertex);
int32_t AddPlainVertex(ShapeOutlines *outlines, double x, double y, double z, ShapePolyLineVertex *vertex);

// A point of unit coordinates (drawing units).
struct OutlineXY {
  double x, y;
};
// One polyline of n points (through AddOutlineVertex, or AddPlainVertex when plain) with the given
// FillFlag. 1 made; 0 when n < 1 or a point is not finite (nothing made); -1 for a null outlines or
// when memory runs out.
int32_t AddOutlinePoints(ShapeOutlines *outlines, int32_t unit, int32_t mode, const sPolarPoint *base,
                         int32_t axleIndex, int32_t heightIndex, const OutlineXY *points, int32_t n,
                         bool plain = false, int32_t fill = 0);

// The primitives below append records to outlines and return the number of records made (0 when the
// input is degenerate), or -1 for a null outlines or when memory runs out. base (null: the datum) is
// the records' BasePoint; coordinates are unit coordinates relative to it, drawing units, radians.

// A ShapeCircle of the stretched centre, or in mode a 65-point polyline from angle pi in steps of pi/32.
int32_t AddOutlineCircle(ShapeOutlines *outlines, int32_t unit, int32_t mode, const sPolarPoint *base,
                         int32_t axleIndex, int32_t heightIndex, const sPoint *centre, double radius);
// An arc anticlockwise from start to end, refitted through its three stretched points: a ShapeArc, or
// in mode a polyline of 1 + trunc(64 sweep / 2pi) segments. Nothing for equal angles.
int32_t AddOutlineArc(ShapeOutlines *outlines, int32_t unit, int32_t mode, const sPolarPoint *base,
                      int32_t axleIndex, const sPoint *centre, double radius, double start, double end);
// A filled fan (field of vision) from apex: width at the apex, direction and opening angle of the arc,
// extra radius beyond the virtual centre. Nothing when width > 0 and the opening is 0 (no centre).
int32_t AddOutlineFan(ShapeOutlines *outlines, int32_t unit, int32_t mode, const sPolarPoint *base,
                      const sPoint *apex, double width, double direction, double opening, double extra);
// One ShapeLabel per line of text (line feeds split it; lines 1.5 |height| apart, centred on y). width
// 0 takes characters x |height| x 0.56. A negative height puts the box from y - 0.55|h| to y + 0.45|h|.
// Nothing in mode, for height 0 or an empty text. Texts are cut to 249 UTF-16 units, never inside a
// surrogate pair.
int32_t AddOutlineLabel(ShapeOutlines *outlines, int32_t unit, int32_t mode, const sPolarPoint *base,
                        int32_t axleIndex, int32_t centred, double x, double y, double angle, double width,
                        double height, uint32_t labelFlags, const char16_t *text);
// A ShapeStretchLine across the unit at the stretched x (length) or y (height) of position, reaching
// 50,000,000 x factor to either side. Nothing in mode.
int32_t AddLengthStretchLine(ShapeOutlines *outlines, int32_t unit, int32_t mode, const sPolarPoint *base,
                             double position, double factor, int32_t stretchType);
int32_t AddHeightStretchLine(ShapeOutlines *outlines, int32_t unit, int32_t mode, const sPolarPoint *base,
                             double position, double factor, int32_t stretchType);
// A circle of radius size/2 at (x, y) with a cross (two lines) or a dot (a circle of size/10). Nothing
// in mode.
int32_t AddCentreMark(ShapeOutlines *outlines, int32_t unit, int32_t mode, const sPolarPoint *base, double size,
                      double x, double y, int32_t cross);

// ---- Symbols: one polyline each about the base point, size s ----------------------------------------

int32_t AddDiamondMarker(int32_t unit, int32_t mode, const sPolarPoint *base, int32_t axleIndex, double size,
                         ShapeOutlines *outlines);
// The octagon's x is shifted by xOffset (a marker turning about the base point at a distance).
int32_t AddOctagonMarker(int32_t unit, int32_t mode, const sPolarPoint *base, int32_t axleIndex, double size,
                         ShapeOutlines *outlines, double xOffset = 0.0);
int32_t AddPilotMarker(int32_t unit, int32_t mode, const sPolarPoint *base, int32_t axleIndex, double size,
                       ShapeOutlines *outlines);
// Nine-point axes symbol, its x shifted by xOffset.
int32_t AddOriginSymbol(int32_t unit, int32_t mode, const sPolarPoint *base, int32_t axleIndex, double size,
                        double xOffset, ShapeOutlines *outlines);

// A dimension line of length (drawing units) from xStart at height lineY with its extension lines down
// (or up) to baseY and a centred value label: the length / factor truncated, shown in the path's
// LibraryUnits (unitSelector 0) or ReportingUnits without trailing zeros or abbreviation. Nothing for a
// length of 0 or less. ModeFlag 0.
int32_t AddDimensionLine(PathHeader *path, int32_t unitSelector, ShapeOutlines *outlines, int32_t unit,
                         const sPolarPoint *base, int32_t axleIndex, double baseY, double xStart, double lineY,
                         double length, double textHeight, double factor);

// ---- Axles and wheels ----------------------------------------------------------------------------

// The axle lines (axleLines) and wheels (wheels) of one axle of axle-group type groupType and wheel
// category category: axleNumber is 1-based over the unit's front then rear axles, pivotOffset the x of
// the set's pivot (the bogie pivot for tandem bogies), bogieSpacing the bogie axle spacing, symbolSize
// the vehicle's symbol size S. Wheel modes -10 and -31 draw only the first and the last wheel.
int32_t AddAxleOutlines(int32_t unit, int32_t axleNumber, int32_t mode, const SpineAxle *axle, int32_t groupType,
                        int32_t category, double pivotOffset, double bogieSpacing, ShapeOutlines *outlines,
                        int32_t wheelMode, int32_t axleLines, int32_t wheels, double symbolSize);
// The symbol of one wheel at (x, y) about base, by wheel mode and wheel category (-1 rail, -2 generic
// tyred, others a plain tyre); sideSign +1 on the left half of the axle, -1 on the right.
int32_t AddWheelOutlines(int32_t unit, double x, double y, int32_t mode, const sPolarPoint *base, int32_t axleIndex,
                         const SpineAxle *axle, int32_t treadLines, int32_t groupType, int32_t category,
                         ShapeOutlines *outlines, int32_t wheelMode, int32_t sideSign);
// Elevation wheel circles at x: radius D/2, 0.375 D and 0.1 r about (x, r), r' = 1.33 r when raised;
// also 0.15 r for group types other than -25 and -23.
int32_t AddWheelPositionCircles(ShapeOutlines *outlines, int32_t unit, int32_t mode, const sPolarPoint *base,
                                int32_t heightIndex, double x, double tyreDiameter, int32_t raised, int32_t groupType);
// The plain elevation body line of a unit that has no elevation shapes, at its body height above the
// coupling (the previous, then the next unit's when 0).
int32_t AddElevationFallbackLine(SpineVehicle *vehicle, int32_t unitIndex, ShapeOutlines *outlines, int32_t mode);

// ---- Library shapes --------------------------------------------------------------------------------

// Sets every stretch entry's Amount to (To - From) / (entries of its Type in its list).
void SetStretchAmounts(ShapeOutlines *outlines);

// The circle through three points: its centre and radius. false when the points are (nearly)
// collinear or coincide, so that no huge or non-finite radius is ever formed; the tolerance scales with
// the points' spread.
bool FitOutlineCircle(const sPoint &a, const sPoint &b, const sPoint &c, sPoint *centre, double *radius);

// The arc through the three points of the arc about (0, 0) of radius at start, the anticlockwise middle
// and end, with their x times xScale and y times yScale; centre receives origin + the new centre. 1;
// 0 when the scaled points are collinear (nothing written).
struct ScaledArc {
  sPoint Centre;
  double Radius, StartAngle, EndAngle;
};
int32_t ScaleArc(const sPoint *origin, double start, double end, double radius, double xScale, double yScale,
                 ScaledArc *out);

// Outlines the shapes of the listed shape groups (null-terminated) that hang below unit unitIndex of the
// vehicle, in plan (elevation 0: lateral offset and stretch lists emptied first) or side elevation
// (the caller's stretch lists apply; stretch lines are drawn). Records carry UnitIndex unitIndex,
// ModeFlag mode, AxleIndex -1. Returns 1, or -1 when a shape's offset from the datum was not found (the
// shape is still drawn from where the lookup left it), or -1 for a null argument.
int32_t BuildShapeOutlines(LibraryFileDetails *library, SpineVehicle *vehicle, int32_t unitIndex, int32_t elevation,
                           int32_t mode, ObjectMapEntry *const *groups, ShapeOutlines *outlines);

// ---- Label values ----------------------------------------------------------------------------------

// The drawing settings of the path's drawing; the block's template settings for a path without one
// (or no path); null without a block.
const DrawingSettings *PathDrawingSettings(const PathHeader *path);

// value / divisor truncated to a 32-bit integer (a divisor of 0 counts as 1.0; outside the range it is
// clamped) shown in the path's ReportingUnits (unitSelector non-zero) or LibraryUnits, with the decimals
// of the unit's scale; trailing zeros removed on request, the unit's abbreviation appended on request
// (nothing for a unit not built in). Writes at most bufferChars - 1 UTF-16 units and the terminator.
// Returns buffer; null for a null buffer or bufferChars < 1.
char16_t *GetFormatedValue(PathHeader *path, int32_t unitSelector, double value, double divisor,
                           int32_t removeTrailingZeros, int32_t appendUnit, char16_t *buffer, int32_t bufferChars);

// ---- Outlines of a path's vehicle -----------------------------------------------------------------

// The outline kinds of GetShapeOutLine.
enum ShapeOutlineKind : int32_t {
  OUTLINE_ForwardArrow = -1,
  OUTLINE_ReverseArrows = -2,
  OUTLINE_ModelMarker = -4,
  OUTLINE_NoseForward = -5,
  OUTLINE_NoseReverse = -6,
  OUTLINE_Chassis = -7,
  OUTLINE_PlanBody = -8,
  OUTLINE_Wheels = -9,
  OUTLINE_SectionMarker = -13,
  OUTLINE_TowLines = -14,
  OUTLINE_DragSquare = -17,
  OUTLINE_VehicleName = -18,
  OUTLINE_TextLabel = -19,
  OUTLINE_Profile = -20,
  OUTLINE_Enclosing = -23,
  OUTLINE_CriticalPoints = -25,
  OUTLINE_Origin = -26,
  OUTLINE_DragCrossedSquare = -27,
  OUTLINE_ElevationAxles = -28,
  OUTLINE_OverallLength = -30,
  OUTLINE_SteeringIndicator = -32,
  OUTLINE_SafetyBox = -33,
  OUTLINE_Elevation = -39,
};

// Bits of the nose attribute flags of the path's graphics.
constexpr uint32_t kNoseLineOnly = 0x100;        // a plain line instead of the arrow
constexpr uint32_t kNoseSteeringPercent = 0x200;  // with the steering-percentage label
// Bit of a sub-report's flag word: add the driver's (pilot) marker.
constexpr uint32_t kSubReportPilotMarker = 0x10000;

// Adds the outlines of kind (ShapeOutlineKind) of the path's spine vehicle to *outlines (a new record
// when it is null: LibraryStamp from the library, Mirror on a vertical-clearance path for any given
// sub-report but a profile one). subReport is read only for its flag word and struct id; extents (each
// optional) are merged in before and receive the record's extents after. textHeight and
// tableTextHeight are library units; text (null: none) labels kinds -19 and -18; groups is the
// null-terminated shape-group list of kinds -39, -8 and -25. A final pass recounts the vertices and
// links repeated ones over the whole record. 1; -1 when the path has no spine vehicle or library
// (*outlines untouched), or when a stretch line's offset was not found while outlining kind -39 (the
// units after that one are left out). Slot 7128.
int32_t GetShapeOutLine(PathHeader *path, SubReport_Header *subReport, ShapeOutlineExtents *extents,
                        int32_t unitSelector, int32_t textHeight, int32_t tableTextHeight, int32_t kind, int32_t mode,
                        ObjectMapEntry *const *groups, const char16_t *text, ShapeOutlines **outlines);

// The final pass of GetShapeOutLine over every record of outlines: MaxVertexCount, TotalVertexCount
// less the vertices that repeat an earlier one of their polyline, SameAs and VertexUnit (not on
// polylines of UnitIndex -1), ModeFlagsOr and PlainFlagsOr.
void CountOutlineVertices(ShapeOutlines *outlines);

// Symbol size S of a vehicle: half the largest absolute track of all its axles.
double OutlineSymbolSize(SpineVehicle *vehicle);

// The vehicle profile (kind -20): dimension lines (textHeight, drawing units, not 0) and the table of
// main figures (tableTextHeight, drawing units, not 0). Returns 1.
int32_t AddVehicleProfile(PathHeader *path, SpineVehicle *vehicle, ShapeOutlines *outlines, int32_t unitSelector,
                          double textHeight, double tableTextHeight);

// The side elevation (kind -39) of unit unitIndex. 1, or -1 when a stretch line's offset from the datum
// was not found.
int32_t AddUnitElevation(LibraryFileDetails *library, SpineVehicle *vehicle, int32_t unitIndex, int32_t mode,
                         ObjectMapEntry *const *groups, ShapeOutlines *outlines);

// One row of the built-in side elevations: {unit category, shape type, row id, x, y, z, d1 .. d6}, the
// rows of a category together, a row of zeros at the end. Micrometres and thousandths of a degree.
struct ElevationRow {
  int32_t Category, ShapeType, RowID, X, Y, Z, D[6];
};
// One vertex of a built-in polyline row: {row id, x, y, z}; a zero id ends the table.
struct ElevationVertexRow {
  int32_t RowID, X, Y, Z;
};
struct ElevationTables {
  const ElevationRow *Rows;
  const ElevationVertexRow *Vertices;
};
// The built-in tables the elevation reads; set (a test's fixture tables) returns the previous ones,
// null restores the compiled-in ones.
const ElevationTables &BuiltInElevationTables();
ElevationTables SetElevationTables(const ElevationTables *tables);

// ---- Services of the rest of the report module ----------------------------------------------------

// Adds the aircraft safety box of the sub-report to outlines (kind -33).
int32_t AddSafetyBoxOutline(PathHeader *path, SubReport_SafetyBox *settings, ShapeOutlines *outlines);
// How high body n (from 1; 0 the whole vehicle) of the path's vehicle reaches and how low its underside
// comes, from the side-elevation groups of its units (drawing units; both 0 when it has none). 1, the
// posing step's failure status (the whole vehicle needs the profile view), or -1 without a vehicle or
// a point. Slot 7096.
int32_t CaluclateSpineVehiclesNuturalBodyHeight(PathHeader *path, int32_t body, double *highest, double *lowest);
