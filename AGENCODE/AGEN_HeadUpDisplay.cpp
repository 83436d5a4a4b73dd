/*
** The head-up display table's operations (records in AGENCODE/AGEN_HeadUpDisplay.h): cells, layout,
** grips, drawing, transform and copy. Built into the junction module, its only owner.
**
** Drawing hands polylines (kind 7; fills and markers filled) and texts (kind 5) to the context, with a
** drawing record of its own whose colour changes per cell; the context's record is put back at the end.
*/
#include "AGENCODE/AGEN_HeadUpDisplay.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_TEXT.h"
#include "general/GEN_COLOUR.h"
#include "general/GEN_MATRIX.h"
#include "general/GEN_PLANE.h"
#include "jtn/JTN_DRAW.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// Length limit of a built-in text; AddCellText adds one more place for the terminator.
constexpr int32_t kCellTextChars = 500;
constexpr double kMinimumZoom = 10.0;
constexpr double kMaximumZoom = 500.0;
// Colour code from which Draw takes its starting colour when neither the table nor the context
// supplies a record.
constexpr int32_t kNoAttributeColourCode = 9;
constexpr int32_t kMostArrowMarks = 4;

// The point at distance from p along angle. The layout, the grips and the markers all build their
// points with it, so angles are radians throughout.
sPoint Along(const sPoint &p, double distance, double angle) {
  sPoint out{};
  VectorEnd(&p, distance, angle, &out);
  return out;
}

// The box of length along angle and height across about centre: ref the centre, c1..c4 front-right,
// back-right, front-left, back-left.
sRect BoxAbout(const sPoint &centre, double angle, double length, double height) {
  // Element 0 hands the centre in and elements 1 to 4 receive the corners. The order in which they
  // land in the sRect is what EmitBox and the layout rely on.
  sPoint corners[5] = {centre};
  GetBoxCornerPoints(corners, angle, length, height);
  return sRect{corners[0], corners[1], corners[2], corners[3], corners[4]};
}

// Exactly a quarter turn still counts as within, so a table standing at 90 degrees does not flip
// its texts.
bool WithinQuarterTurn(double angle) { return std::fabs(modAngle(angle)) <= GEN_HALF_PI; }

// The random cell colour: 24 bits of a generator of our own, so that nothing else's sequence moves.
uint32_t RandomColour() {
  // The state must never be zero, because a xorshift of zero stays zero. It is static, so the
  // colours run on from one draw to the next instead of starting again.
  static uint32_t state = 0x2545F491u;
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state & 0xFFFFFFu;
}

// Emits the points as one polyline through the context's work polyline.
void EmitPoints(DoFuncData *context, std::initializer_list<sPoint> points, bool closed, bool filled) {
  if (context->Aborted) return;
  // The work polyline is shared by every emission, so the points of the previous one have to go
  // before new ones are added.
  DropsPLineVertexList(&context->OutlineCache[0]);
  for (const sPoint &p : points) context->OutlineCache[0].Add(&p, 0.0, 0, 0, nullptr);
  // The fill switch belongs to the context and is put back after the emission, so a filled bar
  // does not make the following outlines filled.
  const int32_t keptFill = context->Filled;
  context->Filled = filled ? 1 : 0;
  EmitJunctionWorkPolyline(context, closed);
  context->Filled = keptFill;
}

// The order front-left, front-right, back-right, back-left walks round the edge. Taking the
// corners as c1, c2, c3, c4 would cross the box diagonally.
void EmitBox(DoFuncData *context, const sRect &box, bool filled) {
  EmitPoints(context, {box.c3, box.c1, box.c2, box.c4}, true, filled);
}

// The context draws with a record and style filled from the attribute while alive (the engine record of
// the context gives the attribute); id 0 or below keeps the record and style it has.
class AttributeScope : public JunctionDrawRecordScope {
 public:
  AttributeScope(DoFuncData *context, int32_t id)
      : JunctionDrawRecordScope(context, context->EngineRecord, nullptr, id > 0 ? id : 0, 0) {}
};

}  // namespace

// ---- Cells ------------------------------------------------------------------------------------------------

bool cHeadUpDisplayCell::SetText(const char16_t *text, const char16_t *units, uint32_t textColour, bool upright) {
  // The text is joined in a local string before the cell is touched, so the arguments may even
  // point into the cell's present text.
  std::u16string joined = text ? text : u"";
  if (units) joined += units;
  // The old text is set aside and freed only once the new copy exists. On failure it goes back
  // into the cell, and colour and flags stay as they were too.
  sChar *kept = Text;
  Text = nullptr;
  if (CopyTosChar(__FILE__, __LINE__, &Text, joined.c_str()) != 1) {
    DropsChar(&Text);
    Text = kept;
    return false;
  }
  DropsChar(&kept);
  TextColour = textColour;
  Flags = upright ? (Flags | HUDCELL_Upright) : (Flags & ~uint32_t(HUDCELL_Upright));
  return true;
}

void cHeadUpDisplayCell::SetTextStyle(bool ownStyle, double scale, uint32_t fillColour) {
  Flags = ownStyle ? (Flags | HUDCELL_OwnStyle) : (Flags & ~uint32_t(HUDCELL_OwnStyle));
  Scale = scale;
  FillColour = fillColour;
}

// Sets only the counts and the two self pointers; cells, flags and positions keep what they hold.
// CalculateLayout refuses to run while CellArray is null, and SetRowLeaderType ignores rows at or
// beyond Rows.
bool cHeadUpDisplay::InitialiseTable() {
  Rows = kHeadUpDisplayRows;
  Columns = kHeadUpDisplayColumns;
  CellArray = Cells;
  RowKindArray = RowLeaderKind;
  return true;
}

cHeadUpDisplayCell *cHeadUpDisplay::GetCell(int32_t row, int32_t column) {
  // Out-of-range indices land on the nearest valid cell, so the result is never null: row 12,
  // column 40 gives row 9, column 34, which is element 349.
  row = std::clamp(row, 0, kHeadUpDisplayRows - 1);
  column = std::clamp(column, 0, kHeadUpDisplayColumns - 1);
  return &Cells[row * kHeadUpDisplayColumns + column];
}

cHeadUpDisplayCell *cHeadUpDisplay::AddCellText(int32_t row, int32_t *column, uint32_t textColour, int32_t textID,
                                                const char16_t *text) {
  if (!column) return nullptr;
  char16_t builtIn[kCellTextChars + 1] = {};
  // A positive id takes precedence over the text argument, which is then not used at all.
  if (textID > 0) {
    GetPNCoreString(uint32_t(textID), builtIn, int32_t(sizeof builtIn), nullptr, nullptr, nullptr, nullptr);
    text = builtIn;
  }
  cHeadUpDisplayCell *cell = SetCell(row, *column, text, nullptr, textColour, true);
  // The counter advances even when the column was clamped, so from 35 on each further text goes
  // into the last line of the strip.
  ++*column;
  return cell;
}

cHeadUpDisplayCell *cHeadUpDisplay::SetCell(int32_t row, int32_t column, const char16_t *text, const char16_t *units,
                                            uint32_t textColour, bool upright) {
  cHeadUpDisplayCell *cell = GetCell(row, column);
  cell->SetText(text, units, textColour, upright);
  // Resets any fill the cell had, so SetCellFill has to be called after SetCell or AddCellText,
  // not before. Other bits, such as HUDCELL_Highlight, survive.
  cell->SetTextStyle(false, 1.0, 0);
  cell->Flags |= HUDCELL_Used;
  return cell;
}

void cHeadUpDisplay::SetRowLeaderType(int32_t row, int32_t kind) {
  if (row >= 0 && row < Rows && row < kHeadUpDisplayRows) RowLeaderKind[row] = kind;
}

int32_t cHeadUpDisplay::GetRowLeaderType(int32_t row) const {
  return row >= 0 && row < kHeadUpDisplayRows ? RowLeaderKind[row] : 0;
}

int32_t cHeadUpDisplay::GetCellTextLength(int32_t row, int32_t column) const {
  // Unlike GetCell, an index outside the table is not clamped here but counts as an empty cell.
  if (row < 0 || row >= kHeadUpDisplayRows || column < 0 || column >= kHeadUpDisplayColumns) return 0;
  const sChar *text = Cells[row * kHeadUpDisplayColumns + column].Text;
  return text ? int32_t(std::char_traits<char16_t>::length(sCharPtr(text))) : 0;
}

// Looks at all 35 lines whether or not they are marked used, so a text left in an unused cell
// still widens its strip in the layout.
int32_t cHeadUpDisplay::GetLongestRowText(int32_t row) const {
  int32_t longest = 0;
  for (int32_t c = 0; c < kHeadUpDisplayColumns; ++c) longest = std::max(longest, GetCellTextLength(row, c));
  return longest;
}

// Reads the widths stored by the last layout, where a cell with a span carries the summed width of
// the strips it covers.
double cHeadUpDisplay::GetWidestRowCell(int32_t row) const {
  if (row < 0 || row >= kHeadUpDisplayRows) return 0.0;
  double widest = 0.0;
  for (int32_t c = 0; c < kHeadUpDisplayColumns; ++c) widest = std::max(widest, Cells[row * kHeadUpDisplayColumns + c].Width);
  return widest;
}

bool cHeadUpDisplay::GetFrame(sRect *frame, double *diagonal) const {
  if (!frame || HighestRow < 0) return false;
  *frame = TableBox;
  // c1 and c4 are opposite corners (front-right and back-left), so their distance is the diagonal.
  if (diagonal) *diagonal = Distance2D(&TableBox.c1, &TableBox.c4);
  return true;
}

bool cHeadUpDisplay::GetNearestCorner(const sPoint *point, sPoint *corner, double *distance) const {
  if (!point || !corner || HighestRow < 0) return false;
  const sRect &box = TableBox;
  const sPoint *nearest = &box.ref;
  // c4 is left out because the layout gives ref the same position. On a tie the corner found first
  // stays.
  for (const sPoint *c : {&box.c1, &box.c2, &box.c3})
    if (Distance2D(c, point) < Distance2D(nearest, point)) nearest = c;
  *corner = *nearest;
  if (distance) *distance = Distance2D(nearest, point);
  return true;
}

// ---- Settings ---------------------------------------------------------------------------------------------

void cHeadUpDisplay::SetRotation(double angle, bool absolute) {
  // Only the settings change here; the boxes follow at the next CalculateLayout. Rotation is kept
  // under the absolute angle and counts again once that is switched off.
  ExtraRotation = angle;
  DisplayFlags = absolute ? (DisplayFlags | HUDDISPLAY_AbsoluteAngle) : (DisplayFlags & ~uint32_t(HUDDISPLAY_AbsoluteAngle));
}

void cHeadUpDisplay::SetHostType(int32_t hostKind) {
  // The first pass is a parity switch for Draw. Starting at 1 runs passes 1 and 2, cells before
  // markers and frame, and within a cell the fill before the text; starting at 0 reverses both
  // orders.
  FirstDrawingPass = hostKind == 1 || hostKind == 5 || hostKind == 6 || hostKind == 7 ? 1 : 0;
  const bool inner = (hostKind >= 2 && hostKind <= 5) || hostKind == 7;
  HudFlags = inner ? (HudFlags | HUD_InnerFrames) : (HudFlags & ~uint32_t(HUD_InnerFrames));
}

void cHeadUpDisplay::SetColour(int32_t colour) {
  ColourIndex = colour;
  // Zero counts as a colour of its own. Draw looks at this flag to decide whether cells without
  // their own style get an outline.
  HudFlags = colour < 0 ? (HudFlags & ~uint32_t(HUD_OwnColour)) : (HudFlags | HUD_OwnColour);
}

// The anchor, size factor and attribute are taken over even when the leader is switched off, and
// an argument outside its accepted range leaves the stored value alone.
void cHeadUpDisplay::SetLeaderLine(bool on, const sPoint *anchor, double sizeFactor, int32_t attributeID) {
  DisplayFlags = on ? (DisplayFlags | HUDDISPLAY_Leader) : (DisplayFlags & ~uint32_t(HUDDISPLAY_Leader));
  if (anchor) Leader.Anchor = *anchor;
  if (sizeFactor >= 0.0) Leader.SizeFactor = sizeFactor;
  if (attributeID >= 1)
    Leader.AttributeID = attributeID;
  else if (TableAttributeID > 0)
    Leader.AttributeID = TableAttributeID;
}

bool cHeadUpDisplay::SetLocation(const sPoint *point) {
  if (!point) return false;
  Location = *point;
  HudFlags |= HUD_LocationPlaced;
  return true;
}

void cHeadUpDisplay::SetVisible(bool on, int32_t markerAttributeID) {
  DisplayFlags = on ? (DisplayFlags | HUDDISPLAY_Visible) : (DisplayFlags & ~uint32_t(HUDDISPLAY_Visible));
  if (markerAttributeID > 0) MarkerAttributeID = markerAttributeID;
}

void cHeadUpDisplay::SetFrame(bool on, int32_t frameAttributeID) {
  DisplayFlags = on ? (DisplayFlags | HUDDISPLAY_Frame) : (DisplayFlags & ~uint32_t(HUDDISPLAY_Frame));
  // Id 0 is accepted here, unlike for markers and highlights: AttributeScope then keeps the record
  // already in force, so the frame is drawn in the table's own style.
  if (frameAttributeID >= 0) FrameAttributeID = frameAttributeID;
}

void cHeadUpDisplay::SetHighlightStyle(bool on, int32_t attributeID) {
  DisplayFlags = on ? (DisplayFlags | HUDDISPLAY_Highlight) : (DisplayFlags & ~uint32_t(HUDDISPLAY_Highlight));
  if (attributeID > 0) HighlightAttributeID = attributeID;
}

// Does not mark the cell used, so a fill alone neither draws the cell nor gives it a place in the
// layout.
cHeadUpDisplayCell *cHeadUpDisplay::SetCellFill(int32_t row, int32_t column, double scale, uint32_t fillColour) {
  cHeadUpDisplayCell *cell = GetCell(row, column);
  cell->SetTextStyle(true, scale, fillColour);
  return cell;
}

double cHeadUpDisplay::Direction() const {
  // With Rotation 0.5 and ExtraRotation 0.2 the table lies at 0.7, or at 0.2 under the absolute
  // angle.
  return ((DisplayFlags & HUDDISPLAY_AbsoluteAngle) ? 0.0 : Rotation) + ExtraRotation;
}

// ---- Layout -----------------------------------------------------------------------------------------------

bool cHeadUpDisplay::CalculateLayout(const sPoint *origin, double lineHeight, double minimumWidth, double zoomPercent,
                                     double characterWidth, bool shift) {
  if (!CellArray) return false;
  // The results are cleared first, so a table without used cells ends with HighestRow -1, which
  // GetFrame, GetNearestCorner and the drawing of frame and leader test.
  TableBox = sRect{};
  HighestRow = HighestColumn = -1;
  for (sPoint &p : RowMarkerPoints) p = sPoint{};
  const int32_t rows = std::clamp(Rows, 0, kHeadUpDisplayRows), columns = std::clamp(Columns, 0, kHeadUpDisplayColumns);
  auto used = [this](int32_t r, int32_t c) { return (Cells[r * kHeadUpDisplayColumns + c].Flags & HUDCELL_Used) != 0; };
  double width[kHeadUpDisplayRows] = {};
  double length = 0.0;
  for (int32_t r = 0; r < rows; ++r) {
    // A longest text of 8 characters at character width 2 and zoom 150 gives (8 + 2) x 2 x 1.5 =
    // 30.
    width[r] = std::max((GetLongestRowText(r) + 2) * characterWidth * zoomPercent / 100.0, minimumWidth);
    if (used(r, 0)) length += width[r];
  }
  // Lines follow one another to the right of the table's direction: with direction 0 the strips
  // run along +x and the lines towards -y.
  const double a = Direction(), across = a - GEN_HALF_PI;
  sPoint point = origin ? *origin : Location;
  if (shift) point = Along(point, 1.05 * length, a);
  // The extremes of the laid-out cells along the direction (u) and to its left (v), from the origin.
  double uMin = INFINITY, uMax = -INFINITY, vMin = INFINITY, vMax = -INFINITY;
  // Taken after the shift, because the extremes are measured from here and turned back into points
  // from here.
  const sPoint start = point;
  int32_t fewestLines = kHeadUpDisplayColumns;
  for (int32_t r = 0; r < rows; ++r) {
    if (!used(r, 0)) continue;
    int32_t lines = 0;
    for (int32_t c = 0; c < columns; ++c) {
      if (!used(r, c)) continue;
      cHeadUpDisplayCell &cell = Cells[r * kHeadUpDisplayColumns + c];
      double w = width[r];
      sPoint centre = Along(point, c * lineHeight, across);
      // Span counts strips along the direction. With widths 30 and 20 a span of 2 is 50 wide, and
      // its centre moves (50 - 30) / 2 = 10 so that the back end stays on its own strip.
      if (cell.Span > 1) {
        w = 0.0;
        for (int32_t k = r; k < rows && k < r + cell.Span; ++k) w += width[k];
        centre = Along(centre, (w - width[r]) / 2.0, a);
      }
      cell.Width = w;
      cell.Height = lineHeight;
      cell.Box = BoxAbout(centre, a, w, lineHeight);
      for (const sPoint *q : {&cell.Box.c1, &cell.Box.c2, &cell.Box.c3, &cell.Box.c4}) {
        const double dx = q->x - start.x, dy = q->y - start.y;
        // Each corner is projected on the direction and on its left normal, which gives a box
        // aligned with the table rather than with the axes.
        const double u = dx * std::cos(a) + dy * std::sin(a), v = -dx * std::sin(a) + dy * std::cos(a);
        uMin = std::min(uMin, u), uMax = std::max(uMax, u), vMin = std::min(vMin, v), vMax = std::max(vMax, v);
      }
      HighestRow = std::max(HighestRow, r);
      HighestColumn = std::max(HighestColumn, c);
      ++lines;
    }
    fewestLines = std::min(fewestLines, lines);
    // Unused strips leave no gap: the centre advances by half of this width and half of the next
    // used one, 15 + 10 = 25 for widths 30 and 20.
    int32_t next = r + 1;
    while (next < rows && !used(next, 0)) ++next;
    if (next < rows) point = Along(point, width[r] / 2.0 + width[next] / 2.0, a);
  }
  // An empty table is still a success. The anchors and grips are not refreshed in that case and
  // keep their earlier values.
  if (HighestRow < 0) return true;
  // The inverse of the projection above: u along the direction and v to its left, from the same
  // start.
  auto at = [&](double u, double v) { return Along(Along(start, u, a), v, a + GEN_HALF_PI); };
  TableBox = sRect{at(uMin, vMax), at(uMax, vMin), at(uMin, vMin), at(uMax, vMax), at(uMin, vMax)};
  const double markerTurn = (DisplayFlags & HUDDISPLAY_AbsoluteAngle) ? a + GEN_HALF_PI : a - GEN_HALF_PI + Rotation;
  for (int32_t r = 0; r < rows; ++r) {
    if (!used(r, 0)) continue;
    const cHeadUpDisplayCell &first = Cells[r * kHeadUpDisplayColumns];
    // c3 and c4 are the left-hand corners, so this is the middle of the strip's outer edge at its
    // first line.
    sPoint top{(first.Box.c3.x + first.Box.c4.x) / 2.0, (first.Box.c3.y + first.Box.c4.y) / 2.0, 0.0};
    RowMarkerPoints[r] = Along(top, fewestLines * first.Height / 2.0, markerTurn);
    // The z is only a mark that the point has been computed; Draw works out its own point where it
    // finds 0.
    RowMarkerPoints[r].z = 1.0;
  }
  Anchors[0].Point = Anchors[0].Associate = TableBox.ref;
  Anchors[1].Point = Anchors[1].Associate = TableBox.c1;
  Anchors[0].Active = Anchors[1].Active = 1;
  // The rotate grip sits in the middle of the front edge, between c1 and c3, while the zoom grip
  // shares the front-right corner with the second anchor.
  RotateGripPoint.Point = RotateGripPoint.Associate =
      sPoint{(TableBox.c1.x + TableBox.c3.x) / 2.0, (TableBox.c1.y + TableBox.c3.y) / 2.0, 0.0};
  RotateGripPoint.Angle = a;
  RotateGripPoint.Active = 1;
  ZoomGripPoint.Point = ZoomGripPoint.Associate = TableBox.c1;
  ZoomGripPoint.Angle = a + GEN_HALF_PI;
  ZoomGripPoint.Active = 1;
  return true;
}

// ---- Grips ------------------------------------------------------------------------------------------------

bool cHeadUpDisplay::MoveLocationGrip(const sPoint *point) {
  if (!point) return false;
  // The anchor is not moved here. The layout has to run before the next move, or the offset taken
  // from the anchor would already contain this one.
  const sPoint &anchor = Anchors[0].Point;
  // With the anchor at (10, 10) and Location at (15, 7), a drag to (100, 100) gives (105, 97).
  // Location keeps its z here but takes that of the point in the other case.
  if (Anchors[0].Active && Distance2D(&anchor, &Location) > 0.0)
    Location = sPoint{point->x + Location.x - anchor.x, point->y + Location.y - anchor.y, Location.z};
  else
    Location = *point;
  HudFlags |= HUD_LocationPlaced | HUD_MovedByGrip;
  return true;
}

bool cHeadUpDisplay::RotateGrip(const sPoint *point, bool stepped) {
  if (!point) return false;
  const sPoint anchor = Anchors[0].Point;
  double b = CalcAngle(&anchor, point);
  // Half a step is added before rounding down, which picks the nearest step: a bearing of 57
  // degrees becomes 45. In the free mode a bearing of 120 degrees gives a rotation of 30.
  if (stepped)
    b = std::floor((b + GEN_PI / 8.0) / (GEN_PI / 4.0)) * (GEN_PI / 4.0);
  else
    b -= GEN_HALF_PI;
  const double old = Rotation;
  Rotation = modAngle(b);
  // The bearing of Location is taken relative to the old rotation, so it can be laid out again at
  // the new one. Seen at 30 degrees in an unturned table, it moves to 120 when the table turns to
  // 90.
  const double d = Distance2D(&anchor, &Location), relative = CalcAngle(&anchor, &Location) - old;
  // Location is rebuilt from the anchor, so its own height has to be carried over by hand.
  const double z = Location.z;
  Location = Along(anchor, d, Rotation + relative);
  Location.z = z;
  HudFlags |= HUD_MovedByGrip;
  return true;
}

bool cHeadUpDisplay::ZoomGrip(const sPoint *point) {
  if (!point) return false;
  const sPoint anchor = Anchors[0].Point;
  const double reach = Distance2D(&anchor, &Anchors[1].Point);
  // Two anchors at one point give no ratio: the drag is refused rather than scaled without bound.
  if (!(reach > 0.0)) return false;
  // With the anchors 50 apart, a point 75 away gives 1.5 and takes a zoom of 100 to 150. The
  // layout gets its zoom as an argument, so the caller has to pass the new level on.
  double ratio = Distance2D(&anchor, point) / reach;
  const bool high = ZoomLevel * ratio > kMaximumZoom;
  // The ratio itself is cut, not just the zoom, because Location is scaled by it as well: from 400
  // a ratio of 2 becomes 1.25 and ends at 500.
  if (high) ratio = kMaximumZoom / ZoomLevel;
  const bool low = ZoomLevel * ratio < kMinimumZoom;
  if ((high && ZoomLevel >= kMaximumZoom) || (low && ZoomLevel <= kMinimumZoom)) return false;
  ZoomLevel = std::clamp(ZoomLevel * ratio, kMinimumZoom, kMaximumZoom);
  const double z = Location.z;
  Location = Along(anchor, Distance2D(&anchor, &Location) * ratio, CalcAngle(&anchor, &Location));
  Location.z = z;
  HudFlags |= HUD_MovedByGrip;
  return true;
}

// ---- Drawing ----------------------------------------------------------------------------------------------

namespace {

// One cell's text (step even) or fill and frame (step odd) at the table angle a.
void DrawCellFillStep(DoFuncData *context, const cHeadUpDisplayCell &cell, double a, uint32_t display,
                      bool ownColour, int32_t frameColour);
void DrawCellStep(DoFuncData *context, const cHeadUpDisplayCell &cell, int32_t step, double a, uint32_t display,
                  bool ownColour, int32_t frameColour, int32_t highlightAttributeID) {
  // Only the parity of step counts, since the steps are numbered 0 and 1 or 1 and 2 depending on
  // the host.
  if (step % 2 == 1) {
    DrawCellFillStep(context, cell, a, display, ownColour, frameColour);
    // A highlighted value is outlined in the highlight attribute, over whatever frame the cell has.
    if ((display & HUDDISPLAY_Highlight) && (cell.Flags & HUDCELL_Highlight) && !context->Aborted) {
      AttributeScope highlight(context, highlightAttributeID);
      EmitBox(context, cell.Box, false);
    }
    return;
  }
  const bool upright = (cell.Flags & HUDCELL_Upright) != 0;
  const bool within = WithinQuarterTurn(a);
  const double w = cell.Width, h = cell.Height;
  // c1 and c4 lie opposite each other, so their midpoint is the centre of the box.
  const sPoint centre{(cell.Box.c1.x + cell.Box.c4.x) / 2.0, (cell.Box.c1.y + cell.Box.c4.y) / 2.0, cell.Box.c1.z};
  EntityAttribDetails *record = context->Attributes;
  if (!cell.Text || !sCharPtr(cell.Text)[0]) return;
  // A table at 120 degrees would show its texts upside down, so upright cells are turned by a half
  // turn to 300.
  const double angle = upright && !within ? a + GEN_PI : a;
  const sRect box = BoxAbout(centre, angle, w * 0.95, h * 0.5);
  const char16_t *text = sCharPtr(cell.Text);
  // A local copy cut to the context's limit. The context only points at it, so it must live until
  // the callback has returned, and the pointer is cleared afterwards.
  std::u16string shown(text, std::min<size_t>(std::char_traits<char16_t>::length(text), kDoFuncTextMaxChars));
  record->Colour = int32_t(cell.TextColour);
  context->Kind = DOFUNC_Text;
  // The text starts at the back end on the right of its reading direction for every cell: the hosts
  // place a text by its first point along its angle, so an upright cell that handed its points over in
  // the reverse order had its text start at the front end and run out of the table.
  context->TextPosition = box.c2;
  context->TextCorner = box.c3;
  context->TextHeight = 0.65 * h;
  // An estimate from the character count, each taken as a third of the text height: a line height
  // of 3 with 6 characters gives 3.9.
  context->TextWidth = 0.65 * h / 3.0 * double(shown.size());
  context->TextRotation = angle;
  context->Text = shown.c_str();
  if (context->Callback) context->Callback(context);
  context->Text = nullptr;
  context->TextRotation = 0.0;
}

void DrawCellFillStep(DoFuncData *context, const cHeadUpDisplayCell &cell, double a, uint32_t display,
                      bool ownColour, int32_t frameColour) {
  const bool upright = (cell.Flags & HUDCELL_Upright) != 0;
  const bool within = WithinQuarterTurn(a);
  const double w = cell.Width, h = cell.Height;
  const sPoint centre{(cell.Box.c1.x + cell.Box.c4.x) / 2.0, (cell.Box.c1.y + cell.Box.c4.y) / 2.0, cell.Box.c1.z};
  EntityAttribDetails *record = context->Attributes;
  // A cell without its own style has no bar; it gets an outline only if the table has its own
  // colour.
  if (!(cell.Flags & HUDCELL_OwnStyle)) {
    if (ownColour) {
      record->Colour = frameColour;
      EmitBox(context, cell.Box, false);
    }
    return;
  }
  const double scale = (cell.Flags & HUDCELL_DrawFull) ? 1.0 : cell.Scale;
  // The bar never exceeds the cell. What lies above 1 is shown by the arrow marks instead.
  const double s = std::min(scale, 1.0);
  // The bar is flush with the front end, or with the back end for an upright cell read as it stands.
  const double toward = upright && within ? a + GEN_PI : a;
  // In a cell 40 wide with scale 0.25 the centre moves 15 towards the end, so a bar about 10 long
  // touches it. The small reductions in length and height keep the bar just inside the outline.
  const sPoint barCentre = Along(centre, (1.0 - s) * w / 2.0, toward);
  const double barLength = s * w - 0.02 * h;
  record->Colour = int32_t(cell.FillColour);
  EmitBox(context, BoxAbout(barCentre, a, barLength, 0.99 * h), true);
  if ((display & HUDDISPLAY_ScaleTicks) && scale > 1.0) {
    // One mark for each whole unit of the scale: 2.7 gives two, and 6 is held at four.
    const int32_t n = std::min(int32_t(std::floor(scale)), kMostArrowMarks);
    const double out = within ? a : a + GEN_PI;
    const sPoint edge = Along(barCentre, barLength / 2.0, out);
    for (int32_t i = 0; i < n && !context->Aborted; ++i) {
      // Each arrow is one line height long but they start two thirds of a height apart, so
      // neighbours overlap by a third.
      const sPoint middle = Along(edge, i * 2.0 / 3.0 * h, out);
      EmitPoints(context,
                 {Along(middle, 0.99 * h / 2.0, out + GEN_HALF_PI), Along(middle, h, out),
                  Along(middle, 0.99 * h / 2.0, out - GEN_HALF_PI)},
                 true, true);
    }
  }
  // The outline comes last, so the fill does not cover it.
  record->Colour = frameColour;
  EmitBox(context, cell.Box, false);
}

// A warning triangle with an exclamation mark (kind 1) or a cross (kind 3) of size s about p.
void DrawRowMarker(DoFuncData *context, int32_t kind, const sPoint &p, double s) {
  // Kinds other than 1 and 3 draw nothing. All angles here are fixed, so the marker stays upright
  // however the table is turned.
  if (kind == 1) {
    const sPoint top = Along(p, s / 2.0, GEN_HALF_PI);
    EmitPoints(context, {top, Along(Along(p, s / 2.0, -GEN_HALF_PI), s / 2.0, 0.0),
                         Along(Along(p, s / 2.0, -GEN_HALF_PI), s / 2.0, GEN_PI)},
               true, false);
    // The stroke of the exclamation mark, with its dot below: for s = 10 the stroke runs from 1
    // below p to 3 above it, and the dot is centred 2.5 below.
    EmitBox(context, BoxAbout(Along(p, s / 10.0, GEN_HALF_PI), GEN_HALF_PI, s / 2.5, s / 12.0), true);
    EmitBox(context, BoxAbout(Along(p, s / 4.0, -GEN_HALF_PI), 0.0, s / 12.0, s / 12.0), true);
  } else if (kind == 3) {
    for (double angle : {GEN_PI / 4.0, 3.0 * GEN_PI / 4.0}) EmitBox(context, BoxAbout(p, angle, s, s / 10.0), true);
  }
}

}  // namespace

bool cHeadUpDisplay::Draw(DoFuncData *context) {
  if (!context) return false;
  // An abort is not a failure: the result is still true and nothing in the context has been
  // touched yet.
  if (context->Aborted) return true;
  Context = context;
  // The caller's record and style are put back at the end: the next element is not drawn in the table's.
  EntityAttribDetails *kept = context->Attributes;
  void *keptStyle = context->CurrentStyle;
  EntityAttribDetails record{};
  if (TableAttributeID > 0) InitJunctionDrawRecord(context, context->EngineRecord, nullptr, TableAttributeID, 0, &record);
  else if (kept) record = *kept;
  else record.Colour = GetRGBColour(kNoAttributeColourCode);
  // The table draws with its own copy, so that the per-cell colours leave the caller's record alone.
  record.LayerName = nullptr;
  // The context now points at a local record, so every path from here must reach the restoring
  // lines at the end; the loops therefore stop on an abort instead of returning.
  context->Attributes = &record;
  const int32_t startColour = record.Colour;
  const double a = Direction();
  const bool ownColour = (HudFlags & HUD_OwnColour) != 0;
  for (int32_t pass = FirstDrawingPass; pass <= FirstDrawingPass + 1 && !context->Aborted; ++pass) {
    if (pass % 2 == 1) {
      for (const cHeadUpDisplayCell &cell : Cells) {
        if (!(cell.Flags & HUDCELL_Used)) continue;
        // Chosen once per cell, outside the step loop, so both steps of a cell work with the same
        // colour.
        const int32_t frameColour = (DisplayFlags & HUDDISPLAY_RandomColours) ? int32_t(RandomColour()) : startColour;
        for (int32_t step = FirstDrawingPass; step <= FirstDrawingPass + 1 && !context->Aborted; ++step)
          DrawCellStep(context, cell, step, a, DisplayFlags, ownColour, frameColour, HighlightAttributeID);
      }
      // The cells leave their last text or fill colour in the record, which the frame and markers
      // may inherit when they have no attribute of their own.
      record.Colour = startColour;
      continue;
    }
    if (DisplayFlags & HUDDISPLAY_Visible) {
      AttributeScope markers(context, MarkerAttributeID);
      const double size = 3.0 * GetFirstCellHeight();
      // The test against the fixed size guards the arrays should Rows be larger, and a negative
      // first row starts at 0.
      for (int32_t r = std::max(FirstMarkerRow, 0); r < kHeadUpDisplayRows && r < Rows && !context->Aborted; ++r) {
        sPoint p = RowMarkerPoints[r];
        if (p.z == 0.0) {
          // Recomputed from the strip's cells, at the absolute angle.
          const cHeadUpDisplayCell &first = Cells[r * kHeadUpDisplayColumns];
          int32_t lines = 0;
          for (int32_t c = 0; c < kHeadUpDisplayColumns; ++c) lines += (Cells[r * kHeadUpDisplayColumns + c].Flags & HUDCELL_Used) ? 1 : 0;
          const sPoint top{(first.Box.c3.x + first.Box.c4.x) / 2.0, (first.Box.c3.y + first.Box.c4.y) / 2.0, 0.0};
          p = Along(top, lines * first.Height / 2.0, a + GEN_HALF_PI);
        }
        DrawRowMarker(context, RowLeaderKind[r], p, size);
      }
    }
    if ((DisplayFlags & HUDDISPLAY_Frame) && HighestRow >= 0) {
      AttributeScope frame(context, FrameAttributeID);
      EmitBox(context, TableBox, false);
    }
  }
  // Drawn after both passes, whichever came first, so the leader is not part of the host's order.
  if ((DisplayFlags & HUDDISPLAY_Leader) && HighestRow >= 0 && !context->Aborted) {
    const sPoint &anchor = Leader.Anchor;
    const sRect &box = TableBox;
    sPoint nearest{};
    double distance = 0.0, reach = 0.0;
    // The corners are passed in order round the edge, hence c4 before c3. An anchor inside the
    // table gets no leader.
    if (!IsPointInParallelogram(&anchor, &box.c1, &box.c2, &box.c4, &box.c3) &&
        GetNearestCorner(&anchor, &nearest, &distance)) {
      sRect frame{};
      GetFrame(&frame, &reach);
      // The leader appears only beyond three quarters of the diagonal, times the size factor if
      // there is one: with a diagonal of 40 and a factor of 0.5 the anchor must be more than 15
      // away.
      reach *= 0.75;
      if (Leader.SizeFactor >= 0.0) reach *= Leader.SizeFactor;
      if (distance > reach) {
        AttributeScope leader(context, Leader.AttributeID);
        EmitPoints(context, {nearest, anchor}, false, false);
      }
    }
  }
  record.Colour = startColour;
  // The local record dies on return, so the caller's pointer has to be back before then.
  context->Attributes = kept;
  context->CurrentStyle = keptStyle;
  Context = nullptr;
  return true;
}

// ---- Transform and copy -----------------------------------------------------------------------------------

void cHeadUpDisplay::Transform(const sMatrix *matrix) {
  if (!matrix || (HudFlags & HUD_MovedByGrip)) return;
  const sPoint old = Location;
  MatrixTransformPt(matrix, &Location);
  // Cell boxes and row marker points are not in this list; they are set by CalculateLayout, which
  // has to run again before the cells are drawn at the new place.
  sPoint *points[] = {&Anchors[0].Point, &Anchors[1].Point, &RotateGripPoint.Point, &ZoomGripPoint.Point, &Leader.Anchor,
                      &TableBox.ref,     &TableBox.c1,      &TableBox.c2,      &TableBox.c3,    &TableBox.c4};
  for (sPoint *p : points) {
    if (DisplayFlags & HUDDISPLAY_AbsoluteAngle) {
      MatrixTransformPt(matrix, p);
    } else {
      // Location already holds its new position, so the difference is the table's displacement.
      // The points shift without turning, and the table keeps its shape and angle under a rotating
      // matrix.
      p->x += Location.x - old.x;
      p->y += Location.y - old.y;
      p->z += Location.z - old.z;
    }
  }
}

bool cHeadUpDisplay::Copy(const cHeadUpDisplay *source) {
  // Copying a table onto itself succeeds without doing anything; going on would clear its own text
  // pointers.
  if (!source || source == this) return source != nullptr;
  std::memcpy(static_cast<void *>(this), source, sizeof *this);
  // After the byte copy both pointers still lead into the source and would dangle once it is gone.
  CellArray = Cells;
  RowKindArray = RowLeaderKind;
  // The byte copy shares the source's texts: each cell forgets its pointer before it takes its own copy,
  // so that a failed copy leaves no cell naming a text of the source.
  for (cHeadUpDisplayCell &cell : Cells) cell.Text = nullptr;
  for (int32_t i = 0; i < kHeadUpDisplayCells; ++i) {
    if (source->Cells[i].Text && CopysChars(__FILE__, __LINE__, &Cells[i].Text, source->Cells[i].Text) != 1)
      return false;
  }
  return true;
}
