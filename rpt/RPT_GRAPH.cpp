/*
** The steering graph: box sizes, corners and zero point, chart primitives, label formats, curve colours
** and the drawing of one graph sub-report (see RPT_GRAPH.h).
**
** Every size, the zero point and the drawing come from one GraphFrame so that the box a grip moves and
** the chart drawn inside it always agree. The direction row groups sections by direction and the speed
** record of their model; a section without a model starts a run of its own and shows no speed.
**
** Surprising on purpose: the frame draws each full-height or full-width line, distance label and angle
** label at the chart's edge once; the first drawn there stays. So the axes keep the columns at both
** ends and the rows at 0 and +-90 degrees, section lines keep their columns from the grid, the grid row
** at 0 is not drawn a second time on the way down, a run of the direction row that ends on a section
** line draws no second line there, and sections starting at one distance share one label. A limit line
** is not drawn on a row of the frame (an axis or a grid row), nor its label on an axis label (a coupling
** limited to a right angle adds nothing at +-90 degrees); each curve keeps its own limit lines. A label
** value that rounds to zero shows as 0, never "-0".
*/
#include "rpt/RPT_GRAPH.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UNITS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEPGEOM.h"
#include "general/GEN_COLOUR.h"
#include "general/GEN_NUMBERS.h"
#include "rpt/RPT_DRAW.h"
#include "rpt/RPT_SHPOUTLN.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// About 0.57 degrees. Labels at curve ends, circles at extremes and labels at body markers are
// left out for values this small.
constexpr double kSmallAngle = 0.01;  // radians: values at or below it count as zero
// Compared with the UnitID of the reporting angular units; an angle in other units, or without
// settings, is labelled in radians.
constexpr uint32_t kDegreesUnit = 40, kGradsUnit = 42;
constexpr int32_t kTitleChars = 512;

double UnitFactor(const PathHeader *path) { return ReportDistanceFactor(path); }

// Like the helpers below it gives null for a null path, so a loop over points or sections simply
// does not run and callers need no test of their own.
PathPoint *FirstPathPoint(const PathHeader *path) { return path ? static_cast<PathPoint *>(path->Points.Head) : nullptr; }
PathPoint *LastPathPoint(const PathHeader *path) { return path ? static_cast<PathPoint *>(path->Points.Tail) : nullptr; }
PathSection *FirstSection(const PathHeader *path) {
  return path ? static_cast<PathSection *>(path->Sections.Head) : nullptr;
}
PathModel *FirstModel(const PathHeader *path) { return path ? static_cast<PathModel *>(path->Models.Head) : nullptr; }

// The length is the distance stored at the last point, not a sum over the points; a null path or
// one without points has length 0.
double PathLength(const PathHeader *path) {
  const PathPoint *last = LastPathPoint(path);
  return last ? last->DistanceFromStartofPathInDU : 0.0;
}

std::u16string Text(const char16_t *t) { return t ? std::u16string(t) : std::u16string(); }

// A built-in text with its placeholders filled.
std::u16string CoreText(uint32_t id, const char16_t *a1 = nullptr, const char16_t *a2 = nullptr) {
  char16_t buffer[1024];
  GetPNCoreString(id, buffer, int32_t(sizeof(buffer)), a1, a2, nullptr, nullptr);
  return buffer;
}

std::u16string Decimal(int32_t value) {
  char16_t buffer[32];
  return FormatLong(value, buffer, 32);
}

// A label number: 2 decimals, trailing zeros removed unless keepZeros, then units. A value that
// rounds to zero shows as 0: a minus sign before nothing but zeros ("-0", "-0.00") is dropped.
std::u16string GraphNumber(double value, const char16_t *units, bool keepZeros = false) {
  char16_t buffer[96];
  std::u16string text = FormatDouble(value, 0, 2, keepZeros ? 0 : 1, buffer, 96);
  // The test runs before the unit text is appended, so a digit in an abbreviation cannot keep the
  // minus sign alive. "-0.5" contains a 5 and keeps its sign.
  if (!text.empty() && text[0] == u'-' && text.find_first_of(u"123456789") == std::u16string::npos) text.erase(0, 1);
  return text + (units ? units : u"");
}

// Reads straight from the vehicle's unit array: path must not be null and unit must lie in 0 to
// PathUnitCount - 1. A result of 0 means the unit has no secondary steering to draw.
double MaxSecondarySteering(PathHeader *path, int32_t unit) {
  return SpineVehicleUnits(path->SpineVehicle)[unit].MaxVirtualSecondarySteeringAngle;
}

// Whether unit i has a linked steering curve: not one with secondary steering shown on its own, and an
// angle at the path's first point in the given mode.
bool LinkedUnitDrawn(PathHeader *path, uint32_t data, int32_t i, int32_t mode) {
  // A unit with secondary steering of its own still counts as linked while the secondary curve is
  // switched off.
  if (MaxSecondarySteering(path, i) != 0.0 && (data & GRAPHDATA_Secondary)) return false;
  double angle = 0.0;
  // Only the result code matters here; the angle is computed and dropped. LinkedAngle fetches the
  // values when the curve is drawn.
  return CalcSecondaryOrLinkedVirtualSteeringAngle(path, FirstPathPoint(path), i, mode, nullptr, &angle, nullptr,
                                                   nullptr) == 1;
}

// The speed record of a section's model for its direction; null without a model.
const SteeringAndPathUnitOffsetDetails *SpeedRecord(const PathSection *s) {
  if (!s || !s->Model) return nullptr;
  // Direction 1 picks the second record, any other direction the first.
  return &s->Model->SteeringAndPathUnitOffset[s->Direction == 1 ? 1 : 0];
}

// The two footnote marks set by the sections' SelectedMode, walking while each has a model.
void FootnoteMarks(PathHeader *path, bool *noTransition, bool *notSpeedDependent) {
  for (PathSection *s = FirstSection(path); s && s->Model; s = NextRecord(s)) {
    const int32_t mode = SpeedRecord(s)->SelectedMode;
    if (mode == 1) break;
    if (mode < 1) *noTransition = true;
    else *notSpeedDependent = true;
  }
}

// The derived values of one graph of one path.
struct GraphFrame {
  // f turns stored heights and grid spacings into drawing units, L is the path length in drawing
  // units, sx is the chart width for one unit of path length and sy the chart height for one
  // degree.
  double f = 1.0, L = 0.0, sx = 0.0, sy = 0.0;
  // hD is the title text height and hT that of all other chart text; s is the pitch of the rows
  // below the chart and m the left margin, both derived from hT.
  double hD = 0.0, hT = 0.0, s = 0.0, m = 0.0;  // scaled with bit 16384
  // B is the box corner everything turns about; Z is the chart's origin, at distance 0 and angle
  // 0, with the rotation already applied.
  sPoint B{}, Z{};
  double rotation = 0.0;
};

sPoint GraphBase(PathHeader *path, const SubReport_SteeringGraph *g) {
  sPoint B = g->BasePoint;
  PathPoint *first = FirstPathPoint(path);
  // With this bit the stored base point is an offset from the first unit's place at the start of
  // the path, so the graph moves along with the path. The unit count is tested because element 0
  // is read.
  if ((g->DisplayFlags & GRAPHDISPLAY_BaseOnPath) && first && PathUnitCount(path) > 0) {
    const sPoint &u = PathPointUnits(first)[0].Point;
    B = sPoint{B.x + u.x, B.y + u.y, B.z + u.z};
  }
  return B;
}

sPoint Turned(sPoint p, const sPoint &about, double angle) {
  // An unrotated point keeps its z, while a turned one is flattened to z 0.
  if (angle == 0.0) return p;
  RotatePoint(&p, &about, angle);
  p.z = 0.0;
  return p;
}

// The frame from the record as it stands (box height as last stored).
GraphFrame MakeFrame(PathHeader *path, const SubReport_SteeringGraph *g) {
  GraphFrame r;
  r.f = UnitFactor(path);
  r.L = PathLength(path);
  r.sx = g->ScaleX;
  r.sy = GraphScaleY(path, g);
  // With scaled text the letters grow with the vertical scale: 0.1 drawing units to a degree
  // leaves them as they are, 0.5 makes them five times as high.
  const double grow = (g->GraphDataFlags & GRAPHDATA_ScaledText) ? r.sy * 10.0 : 1.0;
  r.hD = g->DetailsTextHeight * r.f * grow;
  r.hT = g->DimentionTextHeight * r.f * grow;
  r.s = 1.5 * r.hT;
  // Room for five characters at 0.3 of the text height each, plus half as much again: 2.25 times
  // hT. The angle labels, which end at the chart's left edge, stand in this margin.
  r.m = r.hT * 5 * 0.3 * 1.5;
  r.rotation = g->Rotation;
  r.B = GraphBase(path, g);
  // Measured down from the top of the box: two title heights, then the 90 degrees above the zero
  // line. With BoxHeight 300, hD 5 and sy 1 the zero line lies 200 above the base. BoxHeight must
  // therefore be up to date before Z is used.
  const sPoint Z{r.B.x + r.m, r.B.y + g->BoxHeight - 90.0 * r.sy - 2.0 * r.hD, r.B.z};
  // Z is turned about the base corner, and ChartPoint later turns each offset about Z by the same
  // angle; together this equals turning the whole chart about the base corner.
  r.Z = Turned(Z, r.B, r.rotation);
  return r;
}

// The graph the context draws, or null.
const SubReport_SteeringGraph *ContextGraph(const DoFuncData *context) {
  // The kind is tested before the cast because the context may hold another sort of sub-report.
  // Callers must cope with null.
  return SubReportKind(context->SubReport) == STRUCTID_SubReport_SteeringGraph
             ? reinterpret_cast<const SubReport_SteeringGraph *>(context->SubReport)
             : nullptr;
}
double ContextRotation(const DoFuncData *context) {
  const SubReport_SteeringGraph *g = ContextGraph(context);
  return g ? g->Rotation : 0.0;
}

// Converts an offset in the upright chart into a drawing point. The rotation comes from the
// context's sub-report, so the context must hold the graph that Z belongs to, or the chart would
// not turn with its box.
sPoint ChartPoint(const DoFuncData *context, const sPoint &Z, double dx, double dy) {
  sPoint p{Z.x + dx, Z.y + dy, 0.0};
  const double rotation = ContextRotation(context);
  if (rotation != 0.0) RotatePoint(&p, &Z, rotation);
  p.z = 0.0;
  return p;
}

void DrawLine(DoFuncData *context, EntityAttribDetails *attribs, const sPoint &a, const sPoint &b) {
  context->Attributes = attribs;
  DrawReportLine(context, &a, &b);
}

}  // namespace

double GraphScaleY(const PathHeader *path, const SubReport_SteeringGraph *graph) {
  if (!graph) return 0.0;
  // The full height covers -90 to +90 degrees, so a height of 360 gives 2 drawing units to a
  // degree. A height of 0 falls through to the stored scale instead of flattening the chart.
  if ((graph->DisplayFlags & GRAPHDISPLAY_FixedHeight) && graph->Height != 0.0) return graph->Height / 180.0;
  // A scale below 1 is multiplied by the distance factor and a million: 0.5 with a factor of 0.001
  // becomes 500. From 1 upwards the stored scale is used as it stands. ScaleY itself is not
  // changed here.
  if (graph->ScaleY < 1.0) return UnitFactor(path) * graph->ScaleY / 0.000001;
  return graph->ScaleY;
}

int32_t GetSteeringGraphTitle(PathHeader *path, SubReport_SteeringGraph *graph, char16_t *title, int32_t bufferChars) {
  // An unusable buffer is left untouched and still reported as 1.
  if (!title || bufferChars < 1) return 1;
  std::u16string t;
  // The graph's own title wins. Without one the title is built from the path's number and vehicle
  // name, followed by the path's title if it has one.
  if (graph && sCharLen(graph->Title) > 0) {
    t = sCharPtr(graph->Title);
  } else {
    const std::u16string id = Decimal(path ? path->HostData.ID : 0);
    const char16_t *vehicle = path && path->SpineVehicle ? path->SpineVehicle->VehicleName : u"";
    t = CoreText(10486, id.c_str(), vehicle);
    if (path && sCharLen(path->HostData.Title) > 0) t += u" - " + Text(sCharPtr(path->HostData.Title));
  }
  // One character is kept back for the terminator: a buffer of 512 takes at most 511 characters,
  // and longer titles are cut.
  t.resize(std::min<size_t>(t.size(), size_t(bufferChars - 1)));
  std::copy(t.begin(), t.end(), title);
  title[t.size()] = u'\0';
  return 1;
}

// Writes its results into the record: height, width, the two scales and the box. DrawSteeringGraph
// and CalcSubReportCorners call it before they use those fields, as a changed path length, title
// or footer changes the box.
int32_t CalcSteeringGraphSize(PathHeader *path, SubReport_SteeringGraph *g) {
  if (!g) return 1;
  const double f = UnitFactor(path), L = PathLength(path);
  // Either the fixed height sets the scale or the scale sets the height, so Height equals 180
  // times the scale in use afterwards.
  if (g->Height != 0.0 && (g->DisplayFlags & GRAPHDISPLAY_FixedHeight)) g->ScaleY = g->Height / 180.0;
  else g->Height = GraphScaleY(path, g) * 180.0;
  // The same choice for the width: a fixed width of 200 over a path of 50 gives a scale of 4. An
  // empty path gets scale 0, which avoids a division by zero.
  if (g->Width != 0.0 && (g->DisplayFlags & GRAPHDISPLAY_FixedWidth)) g->ScaleX = L != 0.0 ? g->Width / L : 0.0;
  else g->Width = L * g->ScaleX;

  const uint32_t data = g->GraphDataFlags;
  // BoxHeight still holds its earlier value here, so r.Z must not be used in this method; the text
  // heights, row pitch and margin do not depend on it.
  const GraphFrame r = MakeFrame(path, g);
  char16_t title[kTitleChars];
  GetSteeringGraphTitle(path, g, title, kTitleChars);
  const double widthScale = (data & GRAPHDATA_ScaledText) ? g->ScaleX : 1.0;
  // An estimate from the character count, with the same 0.3 of the height per character that
  // DrawGraphText uses. If one of the two changes, the other must follow, or titles run out of the
  // box.
  double tw = (std::char_traits<char16_t>::length(title) + 1) * g->DetailsTextHeight * f * 0.3 * widthScale;
  double fw = (sCharLen(g->Footer) + 1) * g->DimentionTextHeight * f * 0.3 * widthScale;
  // What remains is how far the text reaches past the chart's right edge. A title estimated at 60
  // over a chart of 40 needs 20 more; a short one gives a negative value and loses to the margin
  // in the maximum below.
  tw -= g->Width;
  fw -= g->Width;
  const double right = std::max({r.m, tw, fw});

  // The rows are counted here before they are drawn. The amounts by which Frame, DirectionRow and
  // Legend lower rowY must fit in this count, so a new row there needs its share here too.
  int32_t rows = 0;
  if (data & (GRAPHDATA_Sections | GRAPHDATA_Axes)) rows += 2;
  if (data & GRAPHDATA_Steering) ++rows;
  const int32_t units = PathUnitCount(path);
  if (path && !path->VerticalClearance) {
    // One row at most, however many units have secondary steering, because DrawSteeringGraph picks
    // a single unit for that curve.
    if (data & GRAPHDATA_Secondary)
      for (int32_t i = 0; i < units; ++i)
        if (MaxSecondarySteering(path, i) != 0.0) {
          ++rows;
          break;
        }
    if ((data & GRAPHDATA_Linked) && FirstPathPoint(path))
      for (int32_t i = units - 1; i >= 0; --i)
        if (LinkedUnitDrawn(path, data, i, 1)) ++rows;
  }
  // A coupling lies between two neighbouring units, so four units give three rows. The test keeps
  // a path without units from taking a row away.
  if ((data & GRAPHDATA_Articulation) && units > 0) rows += units - 1;
  if (path && !path->VerticalClearance && (data & (GRAPHDATA_DirectionRow | GRAPHDATA_Sections))) rows += 3;
  if (sCharLen(g->Footer) > 0) rows += 2;
  rows += 1;
  double rowsHeight = rows * r.s;  // r.s already carries the 16384 growth
  bool noTransition = false, notSpeedDependent = false;
  FootnoteMarks(path, &noTransition, &notSpeedDependent);
  // The footnotes add their rows separately. These two marks serve the box size; the drawing
  // collects its own in SpeedLabel.
  rowsHeight += (noTransition ? r.s : 0.0) + (notSpeedDependent ? r.s : 0.0);

  // Two title heights above the chart, the chart, then the rows. With hD 5, a height of 180 and
  // eight rows of 3 this gives 10 + 180 + 24 = 214. MakeFrame measures down from the top by the
  // same two title heights, which leaves the rows below the -90 degree line.
  g->BoxHeight = 2.0 * r.hD + g->Height + rowsHeight;
  g->BoxWidth = r.m + g->Width + right;
  return 1;
}

int32_t CalcSubReportCorners(PathHeader *path, SubReport_Header *subReport, sPoint *corners) {
  // -1 tells the caller that the sub-report is not a steering graph or that there is nowhere to
  // write; corners must have room for four points.
  if (!subReport || SubReportKind(subReport) != STRUCTID_SubReport_SteeringGraph || !corners) return -1;
  auto *g = reinterpret_cast<SubReport_SteeringGraph *>(subReport);
  // The box is recalculated first, so asking for the corners also updates the sizes stored in the
  // record.
  CalcSteeringGraphSize(path, g);
  const sPoint B = GraphBase(path, g);
  const double W = g->BoxWidth, H = g->BoxHeight;
  // Before rotation the order is lower left, upper left, upper right, lower right. The base corner
  // is the centre of the turn and needs none itself.
  corners[0] = B;
  corners[1] = Turned(sPoint{B.x, B.y + H, B.z}, B, g->Rotation);
  corners[2] = Turned(sPoint{B.x + W, B.y + H, B.z}, B, g->Rotation);
  corners[3] = Turned(sPoint{B.x + W, B.y, B.z}, B, g->Rotation);
  return 1;
}

// Relies on the BoxHeight already stored, so the size must have been calculated since the last
// change to the graph or path. With a null argument nothing is written.
int32_t CalcGraphZeroPoint(PathHeader *path, SubReport_SteeringGraph *graph, sPoint *out) {
  if (!graph || !out) return 1;
  *out = MakeFrame(path, graph).Z;
  return 1;
}

// Joins the box to the path by the shortest link: the distance from each path point to each of the
// four corners is compared, and the closest pair gets the line.
void DrawSteeringGraphBalloonLine(DoFuncData *context, PathHeader *path, EntityAttribDetails *attribs,
                                  const sPoint *corners) {
  if (!context || !path || !corners) return;
  const sPoint *bestFrom = nullptr, *bestTo = nullptr;
  double best = 0.0;
  for (PathPoint *p = FirstPathPoint(path); p; p = NextRecord(p)) {
    // A section's direction decides which end of the vehicle traces the path, so the rear or front
    // location is taken point by point.
    const sPoint *at = GetPointDirection(path, nullptr, p) == 1 ? &p->RearPathLocationPoint : &p->FrontPathLocationPoint;
    for (int32_t c = 3; c >= 0; --c) {
      const double d = std::hypot(corners[c].x - at->x, corners[c].y - at->y);
      // The first pair is accepted without comparison, and the strict test keeps the earlier pair
      // when two are equally near. A path without points leaves bestFrom null and draws nothing.
      if (!bestFrom || d < best) bestFrom = at, bestTo = &corners[c], best = d;
    }
  }
  if (bestFrom) DrawLine(context, attribs, *bestFrom, *bestTo);
}

int32_t DrawSteeringGraphBox(DoFuncData *context, PathHeader *path, SubReport_SteeringGraph *graph,
                             uint32_t displayFlags, EntityAttribDetails *boxAttribs, EntityAttribDetails *balloonAttribs) {
  if (!context || !graph || !(displayFlags & GRAPHDISPLAY_Box)) return 1;
  sPoint c[4];
  if (CalcSubReportCorners(path, &graph->Head, c) != 1) return 1;
  // The base corner is given twice to close the outline, because DrawGraphPolyline switches the
  // context's Closed setting off.
  for (const int32_t i : {0, 3, 2, 1, 0}) context->FirstLine.Add(&c[i], 0.0, 0, 0, nullptr);
  DrawGraphPolyline(context, boxAttribs);
  if (displayFlags & GRAPHDISPLAY_Balloon) DrawSteeringGraphBalloonLine(context, path, balloonAttribs, c);
  return 1;
}

// Only collects the vertex. The context's FirstLine grows until DrawGraphPolyline draws and
// empties it, so each run of vertices must end with that call.
void AddGraphVertex(DoFuncData *context, const sPoint &Z, double dx, double dy) {
  const sPoint p = ChartPoint(context, Z, dx, dy);
  context->FirstLine.Add(&p, 0.0, 0, 0, nullptr);
}

void DrawGraphPolyline(DoFuncData *context, EntityAttribDetails *attribs) {
  if (!context->FirstLine.GetFirstVertex()) return;
  // The second line is emptied too, so that none of its earlier vertices are still in the context
  // during the draw.
  DropsPLineVertexList(&context->SecondLine);
  context->Attributes = attribs;
  // The context's settings for offset lines and closing are switched off for this polyline and put
  // back afterwards, since the context is shared with other drawing.
  const int32_t offset = context->OffsetLines, closed = context->Closed;
  context->OffsetLines = 0;
  context->Closed = 0;
  DrawSingleLine(context, 0, nullptr, nullptr);
  context->OffsetLines = offset;
  context->Closed = closed;
  // Without this the next curve would start with the vertices of this one.
  DropsPLineVertexList(&context->FirstLine);
}

// The height is given in degrees and scaled here; the line runs from distance 0 to the end of the
// path. Whether a line is there already is for the caller to check.
void DrawGraphHorizontalLine(DoFuncData *context, PathHeader *path, EntityAttribDetails *attribs, const sPoint &Z,
                             double degrees) {
  const SubReport_SteeringGraph *g = ContextGraph(context);
  const double sy = GraphScaleY(path, g);
  AddGraphVertex(context, Z, 0.0, degrees * sy);
  if (FirstPathPoint(path) && g) AddGraphVertex(context, Z, PathLength(path) * g->ScaleX, degrees * sy);
  DrawGraphPolyline(context, attribs);
}

// Here x is an offset in the chart, already multiplied by the horizontal scale, not a distance
// along the path. The line spans the full -90 to +90 degrees.
void DrawGraphVerticalLine(DoFuncData *context, EntityAttribDetails *attribs, const sPoint &Z, double x) {
  const double sy = GraphScaleY(ReportContextPath(context), ContextGraph(context));
  AddGraphVertex(context, Z, x, 90.0 * sy);
  AddGraphVertex(context, Z, x, -90.0 * sy);
  DrawGraphPolyline(context, attribs);
}

void DrawGraphCircle(DoFuncData *context, EntityAttribDetails *attribs, const sPoint &Z, double dx, double dy,
                     double radius) {
  context->Attributes = attribs;
  context->Kind = DOFUNC_Circle;
  context->CircleCentre = ChartPoint(context, Z, dx, dy);
  context->CircleRadius = radius;
  if (context->Callback) context->Callback(context);
}

void DrawGraphText(DoFuncData *context, EntityAttribDetails *attribs, const sPoint &Z, double height, double dx,
                   int32_t align, double dy, int32_t valign, const std::u16string &text) {
  if (text.empty()) return;
  // The text is cut before it is measured, so alignment and corner fit the characters really
  // shown.
  const std::u16string shown = text.substr(0, kDoFuncTextMaxChars);
  // Six characters of height 10 are taken as 18 wide: right alignment moves the start 18 to the
  // left, centring 9.
  const double w = height * double(shown.size()) * 0.3;
  if (align == GRAPHALIGN_Right) dx -= w;
  else if (align == GRAPHALIGN_Centre) dx -= w / 2.0;
  // dy is the lower edge of the text. Below lowers it by the full height, Middle by half, and
  // Above leaves it where it is.
  if (valign == GRAPHALIGN_Below) dy -= height;
  else if (valign == GRAPHALIGN_Middle) dy -= height / 2.0;
  context->Attributes = attribs;
  if (!context->Callback) return;
  context->Kind = DOFUNC_Text;
  context->TextPosition = ChartPoint(context, Z, dx, dy);
  // The opposite corner is turned about Z like the position, so the two still span the text when
  // the graph is rotated.
  context->TextCorner = ChartPoint(context, Z, dx + w, dy + height);
  context->TextHeight = height;
  context->TextWidth = w;
  context->TextRotation = ContextRotation(context);
  context->Text = shown.c_str();
  context->Callback(context);
  // The pointer leads into a local string that ends with this method, so it must not stay in the
  // context.
  context->Text = nullptr;
}

// A right angle comes out as 90 with the degree sign, as 100gra or as 1.57rad, depending on the
// reporting units.
std::u16string FormatGraphAngleDegrees(double degrees, const DrawingSettings *settings) {
  const uint32_t unit = settings && settings->ReportingAngularUnits ? settings->ReportingAngularUnits->UnitID : 0;
  if (unit == kDegreesUnit) return GraphNumber(degrees, u"\u00B0");
  if (unit == kGradsUnit) return GraphNumber(degrees * 100.0 / 90.0, u"gra");
  return GraphNumber(degrees * GEN_PI / 180.0, u"rad");
}

// The same units as for degrees, but for values in radians, as the curves and limits hold them:
// half of pi becomes 90 degrees or 100gra.
std::u16string FormatGraphAngleRadians(double radians, const DrawingSettings *settings) {
  const uint32_t unit = settings && settings->ReportingAngularUnits ? settings->ReportingAngularUnits->UnitID : 0;
  if (unit == kDegreesUnit) return GraphNumber(radians * 180.0 / GEN_PI, u"\u00B0");
  if (unit == kGradsUnit) return GraphNumber(radians * 200.0 / GEN_PI, u"gra");
  return GraphNumber(radians, u"rad");
}

std::u16string FormatGraphPercentage(double value, double limit) {
  // The sign is kept: -0.2 against a limit of 0.4 shows as -50%. A limit of 0 means there is none
  // and shows 0% instead of dividing by zero.
  return GraphNumber(limit != 0.0 ? value * 100.0 / limit : 0.0, u"%");
}

int32_t NextGraphCurveColour(PathHeader *, SubReport_SteeringGraph *g, int32_t *colour) {
  if (!g || !colour) return 1;
  // colour is both start and result. The steering, secondary, axis and grid colours are passed
  // over so that a curve of a repeated family is not mistaken for one of those.
  int32_t c = *colour;
  // The wheel has seven colours at each of its halving intensities; the guard only stops a wheel that
  // could never leave the reserved colours.
  for (int32_t guard = 0; guard < 256; ++guard) {
    c = NextRGBColourFromColourWheel(c);
    if (c != g->SteeringAttribs.Colour && c != g->SecondarySteeringAttribs.Colour && c != g->AxisAttribs.Colour &&
        c != g->GridAttribs.Colour)
      break;
  }
  *colour = c;
  return 1;
}

namespace {

// What one draw of a graph keeps between its steps.
struct GraphDraw {
  DoFuncData *context;
  PathHeader *path;
  SubReport_SteeringGraph *g;
  const DrawingSettings *settings;
  GraphFrame r;
  // The offset from Z of the next free row below the chart, negative downwards. The steps share it
  // and each lowers it by what it used.
  double rowY = 0.0;
  // -1 means that no unit has secondary steering to show.
  int32_t secondaryUnit = -1;
  // Set by SpeedLabel when it adds a mark to a speed and read by Legend, which prints the matching
  // note; the direction row therefore has to be drawn before the legend.
  bool noTransition = false, notSpeedDependent = false;
  // The steering and articulation limits are asked for only when this is true; otherwise they are
  // 0, which stands for no limit.
  bool hasModelAndSection = false;
  // The x of every full-height line and of every distance label, and the angle (degrees) of every
  // full-width line and of every angle label at the chart's left edge the frame drew: none is drawn
  // twice.
  std::vector<double> columns{}, labels{}, rows{}, rowLabels{};
};

// True when an x of taken lies at x.
bool Taken(const std::vector<double> &taken, double x) {
  for (const double t : taken)
    if (std::fabs(t - x) <= 1e-9 * std::max(1.0, std::fabs(x))) return true;
  return false;
}
// True, and x taken, when no x of taken lies there yet.
bool Take(std::vector<double> &taken, double x) {
  // Claims a place: the first caller draws, later callers get false and leave it alone. Taken only
  // looks and claims nothing.
  if (Taken(taken, x)) return false;
  taken.push_back(x);
  return true;
}

// The articulation of coupling i (units i - 1 and i) at point.
double Articulation(PathPoint *p, int32_t i) {
  // i runs from 1 to the unit count - 1; 0 would read before the start of the unit array.
  const UnitLocation *u = PathPointUnits(p);
  return modAngle(u[i - 1].Angle - u[i].Angle);
}

double LinkedAngle(PathHeader *path, PathPoint *p, int32_t unit) {
  // Stays 0 if the calculation does not supply an angle, so the curve still has a value at that
  // point.
  double angle = 0.0;
  CalcSecondaryOrLinkedVirtualSteeringAngle(path, p, unit, 0, nullptr, &angle, nullptr, nullptr);
  return angle;
}

double SteeringLimit(const GraphDraw &d) {
  if (!d.hasModelAndSection) return 0.0;
  // Taken from the first model and first section, so one limit applies to the whole graph.
  return RestrictRequestedSteeringAngle(d.path, FirstModel(d.path), FirstSection(d.path), 0, 0, 0, 1, 1.0);
}

double ArticulationLimit(const GraphDraw &d, int32_t i) {
  return d.hasModelAndSection ? UnitsMaxArticulationAngle(d.path, FirstModel(d.path), i, 0) : 0.0;
}

double Degrees(double radians) { return radians * 180.0 / GEN_PI; }

// A distance along the path as a label in the reporting units.
std::u16string DistanceLabel(const GraphDraw &d, double distance) {
  const ScalingUnitDetails *unit = d.settings ? d.settings->ReportingUnits : nullptr;
  char16_t abbreviation[64] = u"";
  GetUnitAbbreviation(unit, abbreviation, 64);
  const double factor = unit && unit->Factor != 0.0 ? unit->Factor : 1.0;
  // Dividing by f takes the distance out of drawing units, dividing by factor brings it into the
  // reporting unit: 50 with f 0.001 and a factor of 1000 is shown as 50. A missing or zero factor
  // counts as 1.
  return GraphNumber(distance / d.r.f / factor, abbreviation);
}

// Has to run before the other drawing steps: it fills the lists of taken columns, rows and labels
// that DirectionRow and DrawCurve consult, and leaves rowY below the distance labels.
void Frame(GraphDraw &d) {
  DoFuncData *c = d.context;
  SubReport_SteeringGraph *g = d.g;
  const GraphFrame &r = d.r;
  const uint32_t data = g->GraphDataFlags;
  DrawSteeringGraphBox(c, d.path, g, g->DisplayFlags, &g->OuterBoxAttribs, &g->BalloonLineAttribs);
  char16_t title[kTitleChars];
  GetSteeringGraphTitle(d.path, g, title, kTitleChars);
  // The title stands half its height above the +90 degree line and ends at 1.5 times its height,
  // inside the two title heights kept free there.
  DrawGraphText(c, &g->TitleAttribs, r.Z, r.hD, 0.0, GRAPHALIGN_Left, 90.0 * r.sy + 0.5 * r.hD, GRAPHALIGN_Above, title);
  const bool axes = (data & GRAPHDATA_Axes) != 0;
  if (axes) {
    for (const double a : {0.0, 90.0, -90.0})
      if (Take(d.rows, a)) DrawGraphHorizontalLine(c, d.path, &g->AxisAttribs, r.Z, a);
    for (const double a : {0.0, 90.0, -90.0})
      if (Take(d.rowLabels, a))
        DrawGraphText(c, &g->AxisAttribs, r.Z, r.hT, 0.0, GRAPHALIGN_Right, a * r.sy, GRAPHALIGN_Middle,
                      FormatGraphAngleDegrees(a, d.settings));
    if (data & GRAPHDATA_ZeroCircle) DrawGraphCircle(c, &g->AxisAttribs, r.Z, 0.0, 0.0, 0.5 * r.hT);
    // The result is ignored because nothing can have claimed this column yet; the call is there to
    // keep the grid from drawing over the axis.
    Take(d.columns, 0.0);
    DrawGraphVerticalLine(c, &g->AxisAttribs, r.Z, 0.0);
  }
  // The columns of the axes and the section lines are taken before the grid's, which gives way to them.
  std::vector<double> sectionColumns;
  // Claimed ahead of the section lines although drawn a little later, so a section starting at the
  // very end of the path leaves this column to the axis.
  if (r.L != 0.0 && axes) Take(d.columns, r.L * r.sx);
  if (data & GRAPHDATA_Sections)
    for (PathSection *s = FirstSection(d.path); s && s->StartPoint; s = NextRecord(s)) {
      const double at = s->StartPoint->DistanceFromStartofPathInDU;
      // A section starting at distance 0 gets no line of its own, though its label is still drawn
      // below.
      if (at != 0.0 && Take(d.columns, at * r.sx)) sectionColumns.push_back(at * r.sx);
    }
  if (r.L != 0.0) {
    if (axes) DrawGraphVerticalLine(c, &g->AxisAttribs, r.Z, r.L * r.sx);
    if (data & GRAPHDATA_Grid) {
      const bool metric = d.settings && ScalingUnitIsMetric(d.settings->ReportingUnits) == 1;
      // A stored spacing of 0 selects the default for metric or other units; either is multiplied
      // by f to give drawing units.
      const int32_t spacing = g->DistanceGridSpacing ? g->DistanceGridSpacing : (metric ? 10000000 : 9144000);
      const double step = spacing * r.f;
      const auto column = [&](double x) {
        if (Take(d.columns, x)) DrawGraphVerticalLine(c, &g->GridAttribs, r.Z, x);
      };
      // The two outer columns are drawn in the grid's style only if no axis or section line has
      // them.
      column(0.0);
      // A step of 0 or less would never reach the end of the path and the loop would not stop.
      if (step > 0.0)
        for (int64_t k = 1; double(k) * step < r.L; ++k) column(double(k) * step * r.sx);
      // The loop stops short of the end, so this closes the grid: with a step of 10 and a length
      // of 30 it draws 10 and 20, and this line adds 30. A length of 35 gives a narrower last
      // column.
      column(r.L * r.sx);
    }
  }
  if (data & GRAPHDATA_Sections) {
    // Claimed above and drawn here, after the grid.
    for (const double x : sectionColumns) DrawGraphVerticalLine(c, &g->SectionLineAttribs, r.Z, x);
    for (PathSection *s = FirstSection(d.path); s && s->StartPoint; s = NextRecord(s)) {
      const double at = s->StartPoint->DistanceFromStartofPathInDU;
      if (Take(d.labels, at * r.sx))
        DrawGraphText(c, &g->SectionLineAttribs, r.Z, r.hT, at * r.sx, GRAPHALIGN_Centre, d.rowY, GRAPHALIGN_Middle,
                      DistanceLabel(d, at));
    }
  }
  if (data & (GRAPHDATA_Sections | GRAPHDATA_Axes)) {
    // A section that starts at the end of the path has already put its label here.
    if (Take(d.labels, r.L * r.sx))
      DrawGraphText(c, &g->SectionLineAttribs, r.Z, r.hT, r.L * r.sx, GRAPHALIGN_Centre, d.rowY, GRAPHALIGN_Middle,
                    DistanceLabel(d, r.L));
    // The step down is made even if no label was drawn, under the same condition as the two rows
    // reserved in CalcSteeringGraphSize.
    d.rowY -= 1.5 * r.s;
  }
  if (data & GRAPHDATA_Grid) {
    const bool degrees = d.settings && d.settings->ReportingAngularUnits &&
                         d.settings->ReportingAngularUnits->UnitID == kDegreesUnit;
    // Spacings are in thousandths of a degree: 10000 is a row every 10 degrees, 11459 one every
    // 11.459 degrees.
    const int32_t spacing = g->AngleGridSpacing ? g->AngleGridSpacing : (degrees ? 10000 : 11459);
    const double step = spacing / 1000.0;
    const auto row = [&](double a) {
      if (Take(d.rows, a)) DrawGraphHorizontalLine(c, d.path, &g->GridAttribs, r.Z, a);
    };
    if (step > 0.0) {
      for (int32_t k = 0; k * step <= 90.0; ++k) row(k * step);
      // With 10 degrees the two loops visit 19 rows. If the axes are shown, 0 and both right
      // angles are taken and 16 grid rows remain.
      for (int32_t k = 1; -k * step >= -90.0; ++k) row(-k * step);
    }
  }
}

bool SameRun(const PathSection *a, const PathSection *b) {
  if (a->Direction != b->Direction) return false;
  const SteeringAndPathUnitOffsetDetails *x = SpeedRecord(a), *y = SpeedRecord(b);
  if (!x || !y) return false;
  // Speeds are compared as stored, with the unit record itself. The same speed entered in two
  // different units therefore starts a new run.
  return x->SpeedUnits == y->SpeedUnits && x->SpeedInUnits == y->SpeedInUnits && x->SelectedMode == y->SelectedMode;
}

std::u16string SpeedLabel(GraphDraw &d, const PathSection *s) {
  // The section must have a model, as the record is used without a test; DirectionRow checks this
  // before the call.
  const SteeringAndPathUnitOffsetDetails *speed = SpeedRecord(s);
  const ScalingUnitDetails *unit = d.settings ? d.settings->ReportingSpeedUnits : nullptr;
  char16_t abbreviation[64] = u"";
  GetUnitAbbreviation(unit, abbreviation, 64);
  const double from = speed->SpeedUnits && speed->SpeedUnits->Factor != 0.0 ? speed->SpeedUnits->Factor : 1.0;
  const double to = unit && unit->Factor != 0.0 ? unit->Factor : 1.0;
  // The entered speed goes through its own unit's factor into the reporting unit: 20 with factors
  // 0.5 and 0.25 is shown as 40.
  std::u16string t = GraphNumber(speed->SpeedInUnits * from / to, abbreviation);
  // The mark on the speed and the flag for its note are set together, so a note appears only when
  // a speed carries its mark.
  if (speed->SelectedMode < 1) t += u" *", d.noTransition = true;
  else if (speed->SelectedMode > 1) t += u" **", d.notSpeedDependent = true;
  return t;
}

// Draws each run as a tick, a line to the next run, the direction above it and the speed below.
// With sections at 0, 20 and 50, the first two alike, and a length of 80, the runs are 0 to 50 and
// 50 to 80.
void DirectionRow(GraphDraw &d) {
  if (d.path->VerticalClearance || !(d.g->GraphDataFlags & GRAPHDATA_DirectionRow)) return;
  DoFuncData *c = d.context;
  SubReport_SteeringGraph *g = d.g;
  const GraphFrame &r = d.r;
  const double y = d.rowY;
  EntityAttribDetails *a = &g->SteeringAttribs;
  PathSection *s = FirstSection(d.path);
  while (s && s->StartPoint) {
    PathSection *end = NextRecord(s);
    if (s->Model)
      while (end && end->StartPoint && SameRun(s, end)) end = NextRecord(end);
    // A following section without a start point counts as none, so this run is stretched to the
    // end of the path.
    const bool atEnd = !end || !end->StartPoint;
    const double from = s->StartPoint->DistanceFromStartofPathInDU;
    const double to = atEnd ? r.L : end->StartPoint->DistanceFromStartofPathInDU;
    // A run without length gets no tick, line or text, but the walk goes on to the next one.
    if (from != to) {
      const sPoint up = ChartPoint(c, r.Z, from * r.sx, y + r.hT), down = ChartPoint(c, r.Z, from * r.sx, y - r.hT);
      DrawLine(c, a, up, down);
      DrawLine(c, a, ChartPoint(c, r.Z, from * r.sx, y), ChartPoint(c, r.Z, to * r.sx, y));
      const double mid = (from + to) / 2.0 * r.sx;
      DrawGraphText(c, a, r.Z, r.hT, mid, GRAPHALIGN_Centre, y + 0.3 * r.hT, GRAPHALIGN_Above,
                    CoreText(s->Direction == 1 ? 10463 : 10462));
      if (s->Model)
        DrawGraphText(c, a, r.Z, r.hT, mid, GRAPHALIGN_Centre, y - 0.3 * r.hT, GRAPHALIGN_Below, SpeedLabel(d, s));
    }
    if (atEnd) break;
    // With section lines switched on this column is normally taken already; with them off, the
    // line marks where direction or speed changes.
    if (Take(d.columns, to * r.sx)) DrawGraphVerticalLine(c, &g->SectionLineAttribs, r.Z, to * r.sx);
    s = end;
  }
  // The closing tick: the runs draw one only at their start.
  if (r.L != 0.0)
    DrawLine(c, a, ChartPoint(c, r.Z, r.L * r.sx, y + r.hT), ChartPoint(c, r.Z, r.L * r.sx, y - r.hT));
  d.rowY -= 2.0 * r.s;
}

// One curve family member: its value at a point, its limit (0: none) and attributes.
struct Curve {
  // Returns radians, the unit of limit as well; Degrees converts them where a height in the chart
  // is needed.
  double (*value)(const GraphDraw &, PathPoint *, int32_t);
  // The unit for a secondary or linked curve, the coupling for an articulation curve; the steering
  // curve ignores it.
  int32_t index;
  double limit;
  bool hasLimit;  // percentage labels
  uint32_t limitBit;
  EntityAttribDetails *attribs;
};

double SteeringValue(const GraphDraw &, PathPoint *p, int32_t) { return p->PhysicalSteeringAngle; }
double SecondaryValue(const GraphDraw &d, PathPoint *p, int32_t unit) { return LinkedAngle(d.path, p, unit); }
double ArticulationValue(const GraphDraw &, PathPoint *p, int32_t i) { return Articulation(p, i); }

// The percentage (with bit 256, standing on y) and angle (with bit 128, hanging below y) labels of v.
void ValueLabels(GraphDraw &d, EntityAttribDetails *a, double v, double limit, bool percent, double x, int32_t align,
                 double yPercent, double yAngle) {
  const uint32_t data = d.g->GraphDataFlags;
  if (percent && (data & GRAPHDATA_PercentLabels))
    DrawGraphText(d.context, a, d.r.Z, d.r.hT, x, align, yPercent, GRAPHALIGN_Above, FormatGraphPercentage(v, limit));
  if (data & GRAPHDATA_AngleLabels)
    DrawGraphText(d.context, a, d.r.Z, d.r.hT, x, align, yAngle, GRAPHALIGN_Below, FormatGraphAngleRadians(v, d.settings));
}

void MarkExtreme(GraphDraw &d, const Curve &k, double v, PathPoint *p) {
  const double x = p->DistanceFromStartofPathInDU * d.r.sx, deg = Degrees(v);
  DrawGraphCircle(d.context, k.attribs, d.r.Z, x, deg * d.r.sy, 0.5 * d.r.hT);
  // The labels stand one degree above and below the value, to leave room for the circle around it.
  ValueLabels(d, k.attribs, v, k.limit, k.hasLimit, x, GRAPHALIGN_Centre, (deg + 1.0) * d.r.sy, (deg - 1.0) * d.r.sy);
}

void DrawCurve(GraphDraw &d, const Curve &k) {
  DoFuncData *c = d.context;
  const GraphFrame &r = d.r;
  const uint32_t data = d.g->GraphDataFlags;
  if (k.hasLimit && (data & k.limitBit) && k.limit != 0.0) {
    // Dimming works on a copy, so the curve drawn next keeps the full colour stored in the graph.
    EntityAttribDetails dim = *k.attribs;
    dim.Colour = DimRGBColour(k.attribs->Colour, 50);
    for (const double l : {k.limit, -k.limit}) {
      // Only looked up, not claimed: two curves with the same limit each draw their line. The
      // label below follows the same rule.
      if (!Taken(d.rows, Degrees(l))) DrawGraphHorizontalLine(c, d.path, &dim, r.Z, Degrees(l));
      if (!Taken(d.rowLabels, Degrees(l)))
        DrawGraphText(c, &dim, r.Z, r.hT, 0.0, GRAPHALIGN_Right, Degrees(l) * r.sy, GRAPHALIGN_Middle,
                      FormatGraphAngleRadians(l, d.settings));
    }
  }
  PathPoint *first = FirstPathPoint(d.path), *last = LastPathPoint(d.path);
  if (!first) return;
  for (PathPoint *p = first; p; p = NextRecord(p))
    AddGraphVertex(c, r.Z, p->DistanceFromStartofPathInDU * r.sx, Degrees(k.value(d, p, k.index)) * r.sy);
  DrawGraphPolyline(c, k.attribs);
  const double v0 = k.value(d, first, k.index);
  // The start labels end at the chart's left edge and the end labels below begin at its right
  // edge, so both stand outside the curve.
  if (std::fabs(v0) > kSmallAngle)
    ValueLabels(d, k.attribs, v0, k.limit, k.hasLimit, 0.0, GRAPHALIGN_Right, Degrees(v0) * r.sy, Degrees(v0) * r.sy);
  const double vL = k.value(d, last, k.index);
  // A path with a single point has its value labelled once, at the start.
  if (last != first && std::fabs(vL) > kSmallAngle)
    ValueLabels(d, k.attribs, vL, k.limit, k.hasLimit, r.L * r.sx, GRAPHALIGN_Left, Degrees(vL) * r.sy,
                Degrees(vL) * r.sy);
  if (!(data & GRAPHDATA_Extremes)) return;
  PathPoint *candidate = nullptr;
  double held = 0.0;
  // Splits the curve into stretches of one sign and holds the largest value of each. For 0.1, 0.3,
  // 0.2, -0.2, -0.4, -0.1 the change to -0.2 marks 0.3, and -0.4 is marked after the loop. Among
  // equal values the first is kept.
  for (PathPoint *p = first; p; p = NextRecord(p)) {
    const double v = k.value(d, p, k.index);
    if (!candidate) {
      candidate = p, held = v;
    } else if (fsign(v) != fsign(held)) {
      if (std::fabs(held) > kSmallAngle) MarkExtreme(d, k, held, candidate);
      candidate = p, held = v;
    } else if (std::fabs(v) > std::fabs(held)) {
      candidate = p, held = v;
    }
  }
  // The last stretch has no change of sign to end it, so its peak is marked here, unless that peak
  // is an end point of the path, which has its labels already.
  if (candidate && std::fabs(held) > kSmallAngle && candidate != first && candidate != last)
    MarkExtreme(d, k, held, candidate);
}

// The colour walk of a repeated family: every member gets its own colour, the first colour comes back.
template <typename Body>
void CycleColours(GraphDraw &d, EntityAttribDetails *attribs, Body body) {
  // The walk changes the colour in the graph record itself, so it has to be put back, or each
  // redraw would start from another colour.
  const int32_t before = attribs->Colour;
  // The body calls this once for each member, after drawing it. Chart, body markers and legend
  // must step in the same order, or a coupling would have different colours in them.
  body([&] { NextGraphCurveColour(d.path, d.g, &attribs->Colour); });
  attribs->Colour = before;
}

void Curves(GraphDraw &d) {
  SubReport_SteeringGraph *g = d.g;
  const uint32_t data = g->GraphDataFlags;
  const int32_t units = PathUnitCount(d.path);
  // A path with vertical clearance has no steering, secondary or linked curves here; articulation
  // is drawn for it as well.
  if (!d.path->VerticalClearance) {
    if (data & GRAPHDATA_Steering)
      DrawCurve(d, Curve{SteeringValue, 0, SteeringLimit(d), true, GRAPHDATA_SteeringLimits, &g->SteeringAttribs});
    if ((data & GRAPHDATA_Secondary) && d.secondaryUnit >= 0)
      DrawCurve(d, Curve{SecondaryValue, d.secondaryUnit, MaxSecondarySteering(d.path, d.secondaryUnit), true,
                         GRAPHDATA_SecondaryLimits, &g->SecondarySteeringAttribs});
    if ((data & GRAPHDATA_Linked) && FirstPathPoint(d.path))
      CycleColours(d, &g->LinkedSteeringAttribs, [&](auto next) {
        for (int32_t i = 1; i < units; ++i) {
          // A skipped unit does not use up a colour. Legend skips by the same test, which keeps
          // its colours in line with the curves.
          if (!LinkedUnitDrawn(d.path, data, i, 0)) continue;
          // Without a limit there are no limit lines and no percentage labels.
          DrawCurve(d, Curve{SecondaryValue, i, 0.0, false, 0, &g->LinkedSteeringAttribs});
          next();
        }
      });
  }
  if (data & GRAPHDATA_Articulation)
    CycleColours(d, &g->ArticulationAttribs, [&](auto next) {
      for (int32_t i = 1; i < units; ++i) {
        DrawCurve(d, Curve{ArticulationValue, i, ArticulationLimit(d, i), true, GRAPHDATA_ArticulationLimits,
                           &g->ArticulationAttribs});
        next();
      }
    });
}

void BodyMarkers(GraphDraw &d) {
  SubReport_SteeringGraph *g = d.g;
  const uint32_t data = g->GraphDataFlags;
  if (!(data & GRAPHDATA_BodyMarkers) || !d.context->DiscreteOffsetList) return;
  DoFuncData *c = d.context;
  const GraphFrame &r = d.r;
  PathPoint *first = FirstPathPoint(d.path), *last = LastPathPoint(d.path), *p = first;
  EntityAttribDetails *a = &g->BodyLocationAttribs;
  const double radius = (d.settings ? d.settings->PathLabelHeight : 0) * r.f * 1.5;
  const double steeringLimit = SteeringLimit(d);
  const int32_t units = PathUnitCount(d.path);
  // Counts the letters used, not the offsets: an offset skipped at an end of the path takes no
  // letter.
  int32_t letter = 0;
  for (auto *o = static_cast<SubReportDiscreteOffset *>(d.context->DiscreteOffsetList->Head); o && p; o = NextRecord(o)) {
    // The point search goes on from the previous marker and never back, so the offsets must be in
    // rising order. The marker sits on the first path point at or past the offset: with points at
    // 0, 10 and 20, an offset of 12 lands on 20.
    const double at = o->DiscreteOffset * r.f;
    while (p && p->DistanceFromStartofPathInDU < at) p = NextRecord(p);
    // The offset lies beyond the path, and so would larger ones after it.
    if (!p) break;
    // The ends of the path already have their value labels from DrawCurve.
    if (p == first || p == last) continue;
    const double x = p->DistanceFromStartofPathInDU * r.sx;
    DrawGraphVerticalLine(c, a, r.Z, x);
    const sPoint P = GetPointDirection(d.path, nullptr, p) == 1 ? p->RearPathLocationPoint : p->FrontPathLocationPoint;
    if (data & GRAPHDATA_Letters) {
      // 65 is the code of "A", so the first marker is A and the second B.
      const std::u16string text(1, char16_t(65 + letter++));
      DrawGraphText(c, a, r.Z, r.hT, x, GRAPHALIGN_Centre, 90.0 * r.sy, GRAPHALIGN_Above, text);
      DrawGraphText(c, a, r.Z, r.hT, x, GRAPHALIGN_Centre, -90.0 * r.sy, GRAPHALIGN_Below, text);
      c->Attributes = a;
      c->Kind = DOFUNC_Circle;
      // This circle lies on the path in the plan, not in the chart, so it uses P directly without
      // the chart's offset or rotation.
      c->CircleCentre = P;
      c->CircleRadius = radius;
      if (c->Callback) c->Callback(c);
      // Moves the start by half the letter's estimated width and half its height, which centres
      // the letter in the circle.
      const sPoint plan{P.x - radius * 0.3 * 0.5, P.y - radius / 2.0, P.z};
      c->Kind = DOFUNC_Text;
      c->TextPosition = plan;
      c->TextCorner = sPoint{plan.x + radius * 0.3, plan.y + radius, P.z};
      c->TextHeight = radius;
      c->TextWidth = radius * 0.3;
      c->TextRotation = 0.0;
      c->Text = text.c_str();
      if (c->Callback) c->Callback(c);
      c->Text = nullptr;
    }
    if (data & GRAPHDATA_Leaders) {
      const sPoint top = ChartPoint(c, r.Z, x, 90.0 * r.sy), bottom = ChartPoint(c, r.Z, x, -90.0 * r.sy);
      const double dTop = std::hypot(top.x - P.x, top.y - P.y), dBottom = std::hypot(bottom.x - P.x, bottom.y - P.y);
      // The leader starts from whichever end of the marker line is nearer to the path point; the
      // ends are compared after rotation, as they lie in the drawing.
      const sPoint from = dBottom < dTop ? bottom : top;
      const double length = std::min(dTop, dBottom);
      sPoint to = P;
      if ((data & GRAPHDATA_Letters) && length > 0.0) {
        // Shortens the leader by the circle's radius so that it stops at the rim: a length of 10
        // and a radius of 2 keep 0.8 of it. If the end lies inside the circle nothing is kept.
        const double keep = std::max(0.0, length - radius) / length;
        to = sPoint{from.x + (P.x - from.x) * keep, from.y + (P.y - from.y) * keep, P.z};
      }
      DrawLine(c, a, from, to);
    }
    const double v = p->PhysicalSteeringAngle;
    if (std::fabs(v) > kSmallAngle)
      ValueLabels(d, &g->SteeringAttribs, v, steeringLimit, true, x, GRAPHALIGN_Left, Degrees(v) * r.sy, Degrees(v) * r.sy);
    CycleColours(d, &g->ArticulationAttribs, [&](auto next) {
      for (int32_t i = 1; i < units; ++i) {
        const double w = Articulation(p, i);
        if (std::fabs(w) > kSmallAngle)
          ValueLabels(d, &g->ArticulationAttribs, w, ArticulationLimit(d, i), true, x, GRAPHALIGN_Left, Degrees(w) * r.sy,
                      Degrees(w) * r.sy);
        // Called even when the label was left out for a small angle, so that each coupling keeps
        // the colour of its curve.
        next();
      }
    });
  }
}

// The smallest and largest value of a curve over the path's points (from +pi and -pi).
void Range(const GraphDraw &d, const Curve &k, double *low, double *high) {
  *low = GEN_PI, *high = -GEN_PI;
  for (PathPoint *p = FirstPathPoint(d.path); p; p = NextRecord(p)) {
    const double v = k.value(d, p, k.index);
    *low = std::min(*low, v), *high = std::max(*high, v);
  }
}

// "angle/percent%" with a model and a section, else the angle alone.
std::u16string RangeValue(const GraphDraw &d, double v, double limit, bool percent) {
  std::u16string t = FormatGraphAngleRadians(v, d.settings);
  if (!percent) return t;
  // The percentage keeps its zeros and the angle does not: 12.5 degrees against a limit of 25 ends
  // in "/50.00%".
  return t + u"/" + GraphNumber(limit != 0.0 ? v * 100.0 / limit : 0.0, u"%", true);
}

// Draws a sample line in the colour currently held in the attributes with the text beside it, so
// inside a colour walk it must come before the step to the next colour.
void LegendRow(GraphDraw &d, EntityAttribDetails *a, const std::u16string &text) {
  const GraphFrame &r = d.r;
  AddGraphVertex(d.context, r.Z, 0.0, d.rowY);
  AddGraphVertex(d.context, r.Z, 4.0 * r.sx, d.rowY);
  DrawGraphPolyline(d.context, a);
  DrawGraphText(d.context, a, r.Z, r.hT, 4.5 * r.sx, GRAPHALIGN_Left, d.rowY, GRAPHALIGN_Middle, text);
  d.rowY -= r.s;
}

// Repeats the conditions and the order of Curves, so that each curve drawn has one row here in its
// own colour. The rows start at the rowY left by the direction row.
void Legend(GraphDraw &d) {
  SubReport_SteeringGraph *g = d.g;
  const uint32_t data = g->GraphDataFlags;
  const int32_t units = PathUnitCount(d.path);
  // Needed for the secondary curve too, although its limit comes from the vehicle rather than the
  // model.
  const bool percent = d.hasModelAndSection;
  double low = 0.0, high = 0.0;
  auto minMax = [&](const Curve &k, bool withPercent, uint32_t id, const char16_t *a1) {
    Range(d, k, &low, &high);
    const std::u16string lo = RangeValue(d, low, k.limit, withPercent), hi = RangeValue(d, high, k.limit, withPercent);
    return a1 ? CoreText(id, a1, nullptr) : CoreText(id, lo.c_str(), hi.c_str());
  };
  if (!d.path->VerticalClearance) {
    if (data & GRAPHDATA_Steering) {
      // The curve record is used here just to read values and limit; the limit bit is 0 because
      // nothing is drawn from it.
      const Curve k{SteeringValue, 0, SteeringLimit(d), true, 0, &g->SteeringAttribs};
      LegendRow(d, k.attribs, minMax(k, percent, 10564, nullptr));
    }
    if ((data & GRAPHDATA_Secondary) && d.secondaryUnit >= 0) {
      const Curve k{SecondaryValue, d.secondaryUnit, MaxSecondarySteering(d.path, d.secondaryUnit), true, 0,
                    &g->SecondarySteeringAttribs};
      LegendRow(d, k.attribs, minMax(k, percent, 10829, nullptr));
    }
    if ((data & GRAPHDATA_Linked) && FirstPathPoint(d.path))
      CycleColours(d, &g->LinkedSteeringAttribs, [&](auto next) {
        for (int32_t i = 1; i < units; ++i) {
          if (!LinkedUnitDrawn(d.path, data, i, 0)) continue;
          const Curve k{SecondaryValue, i, 0.0, false, 0, &g->LinkedSteeringAttribs};
          const std::u16string n = Decimal(i);
          std::u16string text = CoreText(10828, n.c_str());
          // With a single point there is no range to show, so the row keeps only the unit's name.
          if (FirstPathPoint(d.path) != LastPathPoint(d.path)) text += u" " + minMax(k, false, 10566, nullptr);
          LegendRow(d, k.attribs, text);
          next();
        }
      });
  }
  if (data & GRAPHDATA_Articulation)
    CycleColours(d, &g->ArticulationAttribs, [&](auto next) {
      for (int32_t i = 1; i < units; ++i) {
        const Curve k{ArticulationValue, i, ArticulationLimit(d, i), true, 0, &g->ArticulationAttribs};
        // The couplings are named by their units counted from 1: coupling 1 lies between array
        // elements 0 and 1 and is shown with the numbers 1 and 2.
        const std::u16string a = Decimal(i), b = Decimal(i + 1);
        LegendRow(d, k.attribs, CoreText(10565, a.c_str(), b.c_str()) + u" " + minMax(k, percent, 10566, nullptr));
        next();
      }
    });
  const GraphFrame &r = d.r;
  for (const auto &[set, id] : {std::pair{d.noTransition, 10701u}, std::pair{d.notSpeedDependent, 10700u}})
    if (set) {
      DrawGraphText(d.context, &g->SteeringAttribs, r.Z, r.hT, 0.0, GRAPHALIGN_Left, d.rowY, GRAPHALIGN_Middle,
                    CoreText(id));
      d.rowY -= r.s;
    }
  if (sCharLen(g->Footer) > 0)
    DrawGraphText(d.context, &g->ArticulationAttribs, r.Z, r.hT, 0.3 * r.hT - 1.5 * 5 * 0.3 * r.hT, GRAPHALIGN_Left,
                  d.rowY - 0.5 * r.s, GRAPHALIGN_Middle, sCharPtr(g->Footer));
}

}  // namespace

int32_t DrawSteeringGraph(DoFuncData *context, PathHeader *path) {
  if (!context || SubReportKind(context->SubReport) != STRUCTID_SubReport_SteeringGraph) return -1;
  auto *g = reinterpret_cast<SubReport_SteeringGraph *>(context->SubReport);
  GraphDraw d{context, path, g, context->DrawingSettings ? context->DrawingSettings : PathDrawingSettings(path), {}};
  // Searches from the last unit to the first, so the rearmost unit with secondary steering is the
  // one shown.
  if (path && !path->VerticalClearance)
    for (int32_t i = PathUnitCount(path) - 1; i >= 0 && d.secondaryUnit < 0; --i)
      if (MaxSecondarySteering(path, i) != 0.0) d.secondaryUnit = i;
  for (EntityAttribDetails *a : {&g->GridAttribs, &g->AxisAttribs, &g->OuterBoxAttribs, &g->BalloonLineAttribs,
                                 &g->SteeringAttribs, &g->SectionLineAttribs, &g->ArticulationAttribs, &g->SpeedAttribs,
                                 &g->TitleAttribs, &g->BodyLocationAttribs})
    a->Owner = g;
  // Vertices left in the context by earlier drawing would otherwise become part of the first
  // outline.
  DropsPLineVertexList(&context->FirstLine);
  // The size must come before MakeFrame, which places the zero point from the stored box height.
  CalcSteeringGraphSize(path, g);
  d.r = MakeFrame(path, g);
  // The first row is centred one row pitch below the -90 degree line.
  d.rowY = -90.0 * d.r.sy - d.r.s;
  d.hasModelAndSection = FirstModel(path) && FirstSection(path);
  // Without a path the sizes are still updated, but nothing is drawn; the steps below use the path
  // without testing it.
  if (!path) return 1;
  // The order matters: each step relies on the rowY, the taken places or the footnote flags left
  // by those before it.
  Frame(d);
  DirectionRow(d);
  Curves(d);
  BodyMarkers(d);
  Legend(d);
  return 1;
}
