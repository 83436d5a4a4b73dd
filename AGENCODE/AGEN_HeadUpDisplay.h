/*
** The head-up display table: the small table of design values that a roundabout shows beside itself,
** one for the junction and one for each arm, held by value inside its owner (cHeadUpDisplay with its
** 10 x 35 cHeadUpDisplayCell records and its cLeaderLine).
**
** The table's operations are added beside the data members as they are needed: so far initialising
** and deep-copying (AGENCODE/AGEN_HeadUpDisplay.cpp). The records stay plain and trivially copyable, because their
** owners are copied byte for byte (CopyListStruct) before their owned parts are copied anew.
**
** Surprising on purpose:
**   - CellArray and RowKindArray point into the table's own Cells and RowLeaderKind: a byte copy of a
**     table points into its source until the copy sets them again (InitialiseTable or Copy does).
**   - Each cell owns its Text; every other pointer here is a reference.
**   - Ratio and OffsetAngle belong to the stored position of the table but are never written.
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
  HUDDISPLAY_RandomColours = 0x100,
};

// cHeadUpDisplayCell::Flags bits.
enum HeadUpDisplayCellFlag : uint32_t {
  HUDCELL_Used = 0x1,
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
  cHeadUpDisplayAnchor RotateGrip;  // filled by the layout
  cHeadUpDisplayAnchor ZoomGrip;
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
  // A byte copy of the whole source, then every cell gets its own copy of the source cell's text and
  // the arrays point into this table. Whatever this table held is overwritten, not freed (give a table
  // whose texts are freed or shared with a byte copy). False for a null source or a failed text copy
  // (the cells copied so far keep their texts; the rest have none).
  bool Copy(const cHeadUpDisplay *source);
  // Moves the table with its owner. Nothing yet: its place, grips and markers are laid out anew from its
  // owner whenever it is drawn, and nothing draws a table so far.
  void Transform(const sMatrix *matrix);
};
