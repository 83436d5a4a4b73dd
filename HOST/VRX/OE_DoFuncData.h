/*
** The drawing context DoFuncData that every engine walker (paths and reports, junctions, parking rows,
** airport stands, dimensions, the drawing model's explode, extents and used-marking) hands its
** primitives through, one at a time, to a callback; and the translation stack DwgTranslationStack of
** the inserts an explode descends through.
**
** Owns DoFuncData and DwgTranslationStack (plain records without a StructHeader; neither is ever kept
** in a list).
**
** Surprising on purpose:
**   - A context is made zeroed by whoever starts the walk (scratch polylines empty, lists empty) and
**     lives for that one walk. Callbacks set Kind back to 0 once they have used the primitive.
**   - Aborted is sticky: once set every walker returns 0 at once.
**   - The first caller context is CallbackData (the extents box record of the drawing model, the host's
**     draw, explode or snap record); the second, SecondCallbackData, is the target parent entity of
**     the drawing model's explode, used-marking and DXF conversions.
**   - The fields of the host layer come first, in its order; the walkers' own state follows. Later
**     walkers append their fields at the end.
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"
#include "inc/StructHeader.h"

#include <cstdint>

struct DoFuncData;
struct DrawingSettings;
struct DwgEntity;
struct EntityAttribDetails;
struct MainReport;
struct MelbrinCadEntity;
struct ReportAttribDetails;
struct SubReport_Header;

// The per-primitive callback: 1 to go on, 0 to stop.
typedef int32_t (*DoFuncCallback)(DoFuncData *context);
// The layer name of the primitive now drawn, written into name (nameChars characters with the end);
// 1 when a name was written.
typedef int32_t (*DoFuncLayerNameCallback)(DoFuncData *context, char16_t *name, int32_t nameChars);

// Room of a layer-name buffer handed to DoFuncLayerNameCallback and to the host's GetLayerName.
constexpr int32_t kDoFuncLayerNameChars = 512;
// The longest text of a text primitive, in characters (without the end).
constexpr int32_t kDoFuncTextMaxChars = 1499;

// Primitive kinds of DoFuncData::Kind.
enum DoFuncPrimitiveKind : int32_t {
  DOFUNC_None = 0,
  DOFUNC_Arc = 1,
  DOFUNC_ArcSegment = 2,
  DOFUNC_Quadrilateral = 3,
  DOFUNC_Circle = 4,
  DOFUNC_Text = 5,
  DOFUNC_StretchLine = 6,
  DOFUNC_Polyline = 7,
};

// The further arguments of a kind's draw at a point or in a view, kept together for the walk; their
// meaning is the caller's and the walkers hand them on untouched. A draw at a point fills Value1,
// Value2, Values[0..2], Modes[0..1] and Values[3..7] in its argument order; a draw in a view fills
// Modes[0..2] and Values[0..1].
struct DoFuncPointQuery {
  double Value1;
  double Value2;
  void *Values[8];
  uint32_t Modes[3];
};

struct DoFuncData {
  // ---- The host layer's fields, in its order --------------------------------------------------------
  struct DrawingSettings *DrawingSettings;  // may be null; its PlotConstructionLines and line weights are read
  uint32_t Aborted;                  // sticky stop flag
  int32_t ExplodeMode;               // 1 in a context made by an explode (the explode flag)
  double PixelSize;                  // drawing units per screen pixel while dragging, else 0
  int32_t SkipGroundElevation;
  int32_t GroundElevationChecked;
  DoFuncCallback Callback;           // the per-primitive callback
  void *CallbackData;                // the first caller context: the callback's own record
  void *CurrentObject;               // the object whose drawing is under way (a path, a junction)
  int32_t Dragging;
  void *DrawObject;                  // the record handed to the walker by the entity's draw method
  MelbrinCadEntity *EngineRecord;    // the engine record being drawn; null when there is none
  int32_t PolylineFillLevel;
  int32_t FillLevel;
  int32_t UseFillLevel;
  double ZOffset;
  uint8_t *FillStyleFlags;           // bit 1 (value 2): the current style fills areas; may be null
  int32_t SnapByNearestVertex;
  int32_t PlotOutput;                // for plotting, explode or proxy graphics
  int32_t ConstructionGeometry;      // the primitive is construction geometry
  EntityAttribDetails *Attributes;   // display attributes of the primitive
  int32_t Filled;                    // the primitive is a filled area (the fill flag of a polyline)
  int32_t OsnapMode;
  sPLine OutlineCache[4];            // scratch polylines of the walkers; the first is the scratch polyline
  int32_t Kind;                      // DoFuncPrimitiveKind; set back to 0 by every callback
  // Kind 1, arc: radians, anticlockwise from start to end.
  sPoint ArcCentre;
  double ArcRadius;
  double ArcStartAngle;
  double ArcEndAngle;
  sPoint ArcStartPoint;
  sPoint ArcMidPoint;
  sPoint ArcEndPoint;
  // Kind 2, arc segment: its arc, and the two chord end points (corners) of its straight part, which
  // runs start, corner 1, corner 2, end. Kind 3 uses start, corner 1, corner 2 and end as its corners.
  sPoint SegmentCentre;
  double SegmentRadius;
  double SegmentStartAngle;
  double SegmentEndAngle;
  sPoint SegmentStartPoint;
  sPoint SegmentMidPoint;
  sPoint SegmentEndPoint;
  sPoint SegmentCorner1;
  sPoint SegmentCorner2;
  // Kind 4, circle.
  sPoint CircleCentre;
  double CircleRadius;
  // Kind 5, text: insertion point, height, width of the text's box, rotation (radians), the text.
  sPoint TextPosition;
  double TextHeight;
  double TextWidth;
  double TextRotation;
  const char16_t *Text;              // at most kDoFuncTextMaxChars characters; owned by the walker
  // Kind 7, polyline or line.
  sPLine *Polyline;
  int32_t Closed;
  // Kind 6, stretch line.
  sPoint StretchStart;
  sPoint StretchEnd;
  LinkedList ReportScratchList;      // the report walker's list; starts empty

  // ---- The walkers' fields ---------------------------------------------------------------------------
  void *SecondCallbackData;          // the second caller context: the target parent of an explode
  DwgEntity *CurrentEntity;          // the drawing-model entity being drawn (its line-type scale is used)
  DoFuncLayerNameCallback LayerName; // layer name of the primitive; null: the host's GetLayerName
  uint32_t Mode;                     // the first mode word (the value an explode or expansion passes)
  uint32_t Option;                   // the second mode word
  uint32_t DrawLevel;                // a bit set of what to draw; 0 draws nothing
  int32_t UseGlobalDrawLevel;        // take the block's global draw level instead
  int32_t NoOutlineReuse;            // rebuild cached outlines
  uint32_t ShapeExclusionMask;
  int32_t BuiltInReportRequest;
  int32_t SpacedOutlinesFirst;       // draw spaced outlines before discrete ones
  int32_t DrawingGrips;              // grips are being drawn
  int32_t FullDetail;                // no thinning of envelope outlines (a path expanded into a drawing)
  sPoint ViewCentre;                 // the view centre of a view walk (zero when a point is given)
  // The single-line output: first (forward) and second (backward) line, the fill flag, the offset flag
  // and the sideways offset.
  sPLine FirstLine;
  sPLine SecondLine;
  int32_t FillLines;
  int32_t OffsetLines;
  double LineOffset;
  int32_t PolylineFlag;              // kind 7: the polyline flag of the report walkers
  sPoint TextCorner;                 // kind 5: the second alignment point, opposite the insertion point
  // Reports.
  struct MainReport *MainReport;
  SubReport_Header *SubReport;
  int32_t SubReportRank;             // rank of the sub-report within its main report
  ReportAttribDetails *AttributeSet;
  void *CurrentStyle;
  int32_t PathGraphicsMark;
  int32_t SideSelection;             // 0 both sides, 1 right only, 2 left only
  int32_t WhiskerFlag;
  int32_t WhiskerSide;
  LinkedList MarkerDistances;
  int32_t EnvelopeOrderIndex;        // the host places an envelope line at depth -(index + 1) x 2000 x scale
  int32_t EnvelopeFlag;
  uint32_t EnvelopeFlags;            // the envelope request
  int32_t EnvelopeDrawn[3];
  SubReport_Header *EnvelopeSubReport;
  void *SectionRangeStart;
  int32_t HasForward;
  int32_t HasReverse;
  LinkedList WorkingPolyline;        // head and tail
  void *RelinkChain;                 // head of the envelope algorithms' relink chain
  int32_t UnitNumber;                // the current unit, counted from 1
  LinkedList PlacedLabels;
  // Report drawing: what report processing sets for the drawing of one sub-report.
  uint8_t PathPreview;               // the path's preview byte: no hatching, no path-number labels
  uint8_t PathDrawMode;              // the path's draw-mode byte
  uint32_t PositionFlags;            // where discrete outlines are drawn (0x80 .. 0x8000)
  int32_t SpacedMode;                // 0 none, 1 at steps, 2 at exact distances
  double SpacingDistance;            // drawing units between spaced outlines
  int32_t EnvelopeMode;
  int32_t PathLineMode;
  int32_t ErroredMode;
  int32_t ProfileSimplified;
  void *SectionRangeEnd;             // the section after the range (exclusive); null: to the end
  int32_t PointCountEstimate;
  int32_t LineCounter;               // lines emitted; every hatch segment starts from the same value
  // Report drawing: the discrete distances in use (SubReportDiscreteOffset records; null: the current
  // sub-report's own list), and the label flags and stretch type of the text and stretch-line primitives.
  const LinkedList *DiscreteOffsetList;
  uint32_t TextFlags;                // kind 5
  int32_t StretchType;               // kind 6
  // Report processing: the positions that override every sub-report's own (0 none), the path's host
  // identity word, and the caller's options for previews (detailed outlines, simplified wheels).
  uint32_t OverridePositions;
  uint32_t HostIdentity;
  int32_t DetailedOutlineOption;
  int32_t SimplifiedWheelsOption;
  // The drawing model's kind walkers: the point and further arguments of a draw at a point or in a
  // view, the scale of a view walk (the view's height when the caller gives none), and the flag of a
  // draw with one caller context.
  sPoint QueryPoint;
  DoFuncPointQuery PointQuery;
  double ViewScale;
  int32_t PlainDraw;
  // The kind of piece a parking row is drawing (1 row definition line .. 504 side pick markers); each
  // painter sets its own and restores the one it found.
  int32_t ElementCode;
  // The filter a draw call has put between its painters and Callback (a parking row's pieces drawn
  // once), owned by that call and set back when it ends; the filter finds its own state here.
  void *PrimitiveFilter;
};

// Hands a text primitive (kind 5, rotation 0) to the context's callback: its insertion point, its second
// alignment point (TextCorner), height, width and text (at most kDoFuncTextMaxChars characters, kept by
// the caller). Returns the callback's result; the context's Text is cleared after.
inline int32_t DoFuncDrawText(DoFuncData *context, const sPoint &position, const sPoint &corner, double height,
                              double width, const char16_t *text) {
  context->Kind = DOFUNC_Text;
  context->TextPosition = position;
  context->TextCorner = corner;
  context->TextHeight = height;
  context->TextWidth = width;
  context->TextRotation = 0.0;
  context->Text = text;
  const int32_t result = context->Callback(context);
  context->Text = nullptr;
  return result;
}

// ---- Translation stack -------------------------------------------------------------------------------

constexpr int32_t kDwgTranslationStackEntries = 600;

// One enclosing insert: its block's base point, its insertion point, scales and plan rotation (radians).
struct DwgTranslation {
  sPoint Origin;
  sPoint InsertPoint;
  double ScaleX;
  double ScaleY;
  double ScaleZ;  // always 1.0
  double Rotation;
};

// The inserts an explode descends through, outermost first.
struct DwgTranslationStack {
  uint32_t Count;
  DwgTranslation Entries[kDwgTranslationStackEntries];
};
