/*
** The head-up display table: the small table of design values that a roundabout shows beside itself,
** one for the junction and one for each arm, held by value inside its owner (cHeadUpDisplay with its
** 10 x 35 cHeadUpDisplayCell records and its cLeaderLine), and its operations
** (AGENCODE/AGEN_HeadUpDisplay.cpp): cells and their texts, the layout, the move, rotate and zoom grips,
** drawing through the drawing context, the owner's transform and the deep copy. The records stay plain
** and trivially copyable, because their owners are copied byte for byte (CopyListStruct) before their
** owned parts are copied anew.
**
** A "row" of the table is one vertical strip and its 35 "columns" are the lines within it; cells are
** row-major (row x 35 + column). Angles are radians, the zoom is a percentage (10 to 500).
**
** Surprising on purpose:
**   - CellArray and RowKindArray point into the table's own Cells and RowLeaderKind: a byte copy of a
**     table points into its source until the copy sets them again (InitialiseTable or Copy does).
**   - Each cell owns its Text; every other pointer here is a reference.
**   - Ratio and OffsetAngle belong to the stored position of the table but are never written.
**   - The free rotate grip turns the table to the bearing less 90 degrees, the stepped one to the bearing
**     itself in 45-degree steps: switching modes turns the table by a quarter.
**   - A table moved, turned or zoomed by its grips (HUD_MovedByGrip) is left alone by its owner's
**     transform.
**   - The first drawing pass (SetHostType) decides whether cells (fills first) or markers and frame
**     (texts first) come first.
*/
#pragma once
#include "clay/CLAY_SCHAR.h"
#include "general/GEN_POINTS.h"

#include <cstdint>

struct DoFuncData;
struct sMatrix;

constexpr int32_t kHeadUpDisplayRows = 10;
constexpr int32_t kHeadUpDisplayColumns = 35;
constexpr int32_t kHeadUpDisplayCells = kHeadUpDisplayRows * kHeadUpDisplayColumns;

// cHeadUpDisplay::HudFlags bits.
enum HeadUpDisplayHudFlag : uint32_t {
  HUD_OwnColour = 0x10,        // the table has its own colour
  HUD_InnerFrames = 0x20,      // the host draws frames with an inner outline
  HUD_LocationPlaced = 0x400,  // the location has been placed
  HUD_MovedByGrip = 0x800,     // moved, turned or zoomed by a grip: the owner's transform leaves it alone
};

// cHeadUpDisplay::DisplayFlags bits (not stored).
enum HeadUpDisplayFlag : uint32_t {
  HUDDISPLAY_Visible = 0x1,        // markers and leaders are drawn
  HUDDISPLAY_AbsoluteAngle = 0x2,  // the owner's angle is ignored
  HUDDISPLAY_Frame = 0x4,
  HUDDISPLAY_Leader = 0x8,
  HUDDISPLAY_ScaleTicks = 0x10,    // scale ticks of value cells
  HUDDISPLAY_Highlight = 0x200,    // highlighted cells are outlined in the highlight attribute
  HUDDISPLAY_RandomColours = 0x100,
};

// cHeadUpDisplayCell::Flags bits.
enum HeadUpDisplayCellFlag : uint32_t {
  HUDCELL_Used = 0x1,
  HUDCELL_Highlight = 0x2,    // a value to be highlighted (a suspect value), when the table highlights
  HUDCELL_HasValue = 0x4,     // Value is set
  HUDCELL_OwnStyle = 0x8,     // FillColour and Scale apply
  HUDCELL_DrawFull = 0x10,    // drawn at scale 1.0
  HUDCELL_Upright = 0x100,    // flipped by pi when the table angle is beyond +-90 degrees
};

// An anchor or grip record of the table: the same four fields as a junction grip.
struct cHeadUpDisplayAnchor {
  uint8_t Active;
  sPoint Point;
  sPoint Associate;
  double Angle;
};

struct cHeadUpDisplayCell {
  // Text := text + units (either may be null), the text colour and the upright bit. False when the text
  // cannot be kept (the old one is kept then).
  bool SetText(const char16_t *text, const char16_t *units, uint32_t textColour, bool upright);
  // Own style on or off (HUDCELL_OwnStyle), with the filled fraction and the fill colour.
  void SetTextStyle(bool ownStyle, double scale, uint32_t fillColour);

  uint32_t Flags;        // HeadUpDisplayCellFlag bits
  double Width;          // of the laid-out box
  double Height;
  sRect Box;             // the laid-out box
  uint32_t TextColour;   // 0x00BBGGRR
  int32_t Value;         // kept for the owner, valid with HUDCELL_HasValue
  uint32_t FillColour;   // with HUDCELL_OwnStyle
  double Scale;          // filled fraction: 1.0 full, below 1 a bar, above 1 tick marks
  int32_t Span;          // columns covered (1 when 0 or 1)
  sChar *Text;           // the shown text with its units appended (owned)
};

struct cLeaderLine {
  sPoint Anchor;
  double SizeFactor;     // negative: none
  int32_t AttributeID;
};

struct cHeadUpDisplay {
  uint32_t HudFlags;       // HeadUpDisplayHudFlag bits (stored)
  uint32_t DisplayFlags;   // HeadUpDisplayFlag bits (not stored)
  double ZoomLevel;        // percent, 10 to 500; 100 by default
  double Ratio;            // stored position values that nothing writes
  double OffsetAngle;      // radians
  double Rotation;         // the table's own angle (radians), set by the rotate grip
  double ExtraRotation;    // added to Rotation, set by SetRotation
  sPoint Location;
  cHeadUpDisplayAnchor Anchors[2];  // the leader's end (and move grip) and the second corner
  cHeadUpDisplayAnchor RotateGripPoint;  // the grip records, filled by the layout
  cHeadUpDisplayAnchor ZoomGripPoint;
  int32_t Rows;            // 10
  int32_t Columns;         // 35
  int32_t FirstDrawingPass;  // 0 or 1
  int32_t ColourIndex;
  sRect TableBox;          // around every laid-out cell
  int32_t HighestRow;      // -1 when nothing is laid out
  int32_t HighestColumn;
  int32_t FrameAttributeID;
  int32_t TableAttributeID;
  int32_t MarkerAttributeID;
  int32_t HighlightAttributeID;  // of the highlighted cells' outlines
  DoFuncData *Context;     // while a draw runs (not owned)
  cHeadUpDisplayCell *CellArray;  // points at Cells (see the file comment)
  int32_t *RowKindArray;          // points at RowLeaderKind
  cHeadUpDisplayCell Cells[kHeadUpDisplayCells];  // row-major: row x 35 + column
  int32_t RowLeaderKind[kHeadUpDisplayRows];      // 0 none, 1 warning marker, 2 no marker, 3 cross marker
  sPoint RowMarkerPoints[kHeadUpDisplayRows];     // z exactly 0: recomputed when drawing
  int32_t FirstMarkerRow;
  cLeaderLine Leader;

  // Rows 10, columns 35, CellArray and RowKindArray pointed into this table. True.
  bool InitialiseTable();

  // ---- Cells (row and column clamped to the last row and column) ----
  // The next cell of a row: the built-in text of textID (> 0, at most 500 characters) or text, upright,
  // used, without own style, scale 1; *column advances. The cell, or null without a column counter.
  cHeadUpDisplayCell *AddCellText(int32_t row, int32_t *column, uint32_t textColour, int32_t textID,
                                  const char16_t *text);
  // The cell's text (text + units), colour and upright bit; used, without own style, scale 1.
  cHeadUpDisplayCell *SetCell(int32_t row, int32_t column, const char16_t *text, const char16_t *units,
                              uint32_t textColour, bool upright);
  cHeadUpDisplayCell *GetCell(int32_t row, int32_t column);
  // The marker kind of a row (0 none, 1 warning, 2 no marker, 3 cross); rows beyond the table are ignored.
  void SetRowLeaderType(int32_t row, int32_t kind);
  int32_t GetRowLeaderType(int32_t row) const;

  // ---- Settings ----
  // The extra rotation (radians) and whether the own rotation is ignored.
  void SetRotation(double angle, bool absolute);
  // First drawing pass 1 for host kinds 1, 5, 6 and 7, else 0; inner frames for kinds 2 to 5 and 7.
  void SetHostType(int32_t hostKind);
  // The table's colour; a negative one clears HUD_OwnColour.
  void SetColour(int32_t colour);
  // The leader on or off; the anchor when given, the size factor when not negative, the attribute id or,
  // below 1, the table's own when that is positive.
  void SetLeaderLine(bool on, const sPoint *anchor, double sizeFactor, int32_t attributeID);
  // Location := point and HUD_LocationPlaced. False without a point.
  bool SetLocation(const sPoint *point);
  // Visible (markers and leader), with the marker attribute id when above 0.
  void SetVisible(bool on, int32_t markerAttributeID);
  // The frame, with its attribute id when not negative.
  void SetFrame(bool on, int32_t frameAttributeID);
  // Highlighting of the flagged cells (HUDCELL_Highlight) on or off, with its attribute id when above 0.
  void SetHighlightStyle(bool on, int32_t attributeID);
  // A cell's own fill: the filled fraction and the fill colour (HUDCELL_OwnStyle); row and column clamped.
  cHeadUpDisplayCell *SetCellFill(int32_t row, int32_t column, double scale, uint32_t fillColour);

  // ---- Accessors ----
  int32_t GetRows() const { return Rows; }
  int32_t GetColumns() const { return Columns; }
  double GetRotation() const { return Rotation; }
  // Characters of a cell's text; 0 for none.
  int32_t GetCellTextLength(int32_t row, int32_t column) const;
  // The longest text of a row (characters) and its widest laid-out cell.
  int32_t GetLongestRowText(int32_t row) const;
  double GetWidestRowCell(int32_t row) const;
  // The frame: the table box (its reference point is the corner at the back on the left of the table's
  // direction; c1..c4 front-right, back-right, front-left, back-left) and its diagonal. False (nothing
  // written) when nothing is laid out.
  bool GetFrame(sRect *frame, double *diagonal = nullptr) const;
  // The corner of the frame nearest to point, and its distance. False (nothing written) when nothing is
  // laid out or without a point.
  bool GetNearestCorner(const sPoint *point, sPoint *corner, double *distance = nullptr) const;
  double GetFirstCellHeight() const { return Cells[0].Height; }

  // ---- Layout, grips and drawing ----
  // Lays the cells out from origin (null: Location): strips side by side along the table's direction,
  // lines of lineHeight across it; each strip as wide as its longest text plus two characters at the
  // zoom, at least minimumWidth; shift moves the origin 1.05 table lengths along the direction. Sets the
  // table box, the row marker points, the anchors and the grip records. False without cells.
  bool CalculateLayout(const sPoint *origin, double lineHeight, double minimumWidth, double zoomPercent,
                       double characterWidth, bool shift);
  // The table follows the first anchor dragged to point, keeping its offset from it.
  bool MoveLocationGrip(const sPoint *point);
  // The table turns about the first anchor to the bearing of point (stepped: to 45-degree steps; free:
  // less 90 degrees).
  bool RotateGrip(const sPoint *point, bool stepped);
  // The zoom scales by the ratio of the anchor-point distance to the anchor-second anchor distance,
  // kept within 10 to 500; refused (false, nothing changed) at a limit already reached or when the two
  // anchors coincide.
  bool ZoomGrip(const sPoint *point);
  // Draws cells, row markers, frame and leader through the context (see the file comment). False
  // without a context.
  bool Draw(DoFuncData *context);
  // A byte copy of the whole source, then every cell gets its own copy of the source cell's text and
  // the arrays point into this table. Whatever this table held is overwritten, not freed (give a table
  // whose texts are freed or shared with a byte copy). False for a null source or a failed text copy
  // (the cells copied so far keep their texts; the rest have none).
  bool Copy(const cHeadUpDisplay *source);
  // Moves the table with its owner: the location by the matrix; with the absolute angle the anchors,
  // grips, leader anchor and table box by the matrix too, else along with the location. A table placed
  // by its grips stays where it is.
  void Transform(const sMatrix *matrix);

 private:
  // The table's direction: the own rotation (0 with the absolute angle) plus the extra rotation.
  double Direction() const;
};
