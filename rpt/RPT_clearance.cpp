/*
** The clearance report (see RPT_clearance.h): contour bands of the ground lines in plan, and the
** labelled section profiles of the lines that matter most, with their plan marks and callouts.
**
** Owns ClearanceContourSlot (a working record of one ground line's painting).
*/
#include "rpt/RPT_clearance.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UNITS.h"
#include "drv/DRV_3DCHECK.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "general/GEN_COLOUR.h"
#include "general/GEN_NUMBERS.h"
#include "rpt/RPT_DRAW.h"
#include "rpt/RPT_SHPOUTLN.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr int32_t kTitleChars = 500;
constexpr int32_t kAbbreviationChars = 32;
constexpr uint32_t kTitleTextID = 10486;  // "Path %1 %2"
// Colours by their GetRGBColour codes.
constexpr int32_t kRed = 1, kYellow = 2, kGreen = 3, kBlue = 5, kMagenta = 6, kGrey = 9, kDarkBlue = 20,
                  kOrange = 31, kAmber = 41;

// Relative to the coordinates, the length below which a band has no extent.
constexpr double kNoExtent = 1e-9;

// A context without a callback counts as stopped too, so the emitters can call it without a test
// of their own.
bool Stopped(const DoFuncData *c) { return c->Aborted != 0 || !c->Callback; }

// Writes into the attribute record the context points to. The colour stays changed after each
// primitive, and DrawPathClearanceReport puts the first one back at the end.
void SetColour(DoFuncData *c, int32_t rgb) {
  if (c->Attributes) c->Attributes->Colour = rgb;
}

// One metre in drawing units: lengths count 1,000,000 to the metre before the report's distance
// factor is applied. Text heights, gaps and marks below are multiples of it.
double Metre(const PathHeader *path) { return 1'000'000.0 * ReportDistanceFactor(path); }

// The angle is in radians; a negative distance goes backwards, which is how points before a line's
// start are made.
sPoint Along(const sPoint &p, double distance, double angle) {
  sPoint out;
  VectorEnd(&p, distance, angle, &out);
  return out;
}

// Hands line (kind 7, not filled) in the colour to the callback.
int32_t EmitPolyline(DoFuncData *c, sPLine *line, int32_t rgb, int32_t closed) {
  // Lends line to the context for one callback and then puts the earlier polyline back. The
  // vertices stay the caller's to drop. Closed ends as 0, not as its earlier value. Returns the
  // callback's status, or 0 when stopped.
  if (Stopped(c)) return 0;
  sPLine *current = c->Polyline;
  SetColour(c, rgb);
  c->Polyline = line;
  c->Filled = 0;
  c->Closed = closed;
  c->Kind = DOFUNC_Polyline;
  const int32_t status = c->Callback(c);
  c->Polyline = current;
  c->Closed = 0;
  return status;
}

// An open polyline through points in the colour.
int32_t EmitPoints(DoFuncData *c, std::initializer_list<sPoint> points, int32_t rgb) {
  sPLine line;
  // A failed Add drops the vertices collected so far and returns -1 without drawing part of the
  // line.
  for (const sPoint &p : points)
    if (!line.Add(&p, 0.0, 0, 0, nullptr)) return DropsPLineVertexList(&line), -1;
  const int32_t status = EmitPolyline(c, &line, rgb, 0);
  DropsPLineVertexList(&line);
  return status;
}

int32_t EmitCircle(DoFuncData *c, const sPoint &centre, double radius, int32_t rgb) {
  if (Stopped(c)) return 0;
  SetColour(c, rgb);
  c->Kind = DOFUNC_Circle;
  c->CircleCentre = centre;
  c->CircleRadius = radius;
  c->Filled = 0;
  return c->Callback(c);
}

PathClearanceData *ContextClearanceData(const DoFuncData *c) {
  PathHeader *path = ReportContextPath(c);
  return path ? path->ClearanceData : nullptr;
}

bool HasVertices(const sPLine &p) { return p.GetFirstVertex() != nullptr; }

// The stretch a vehicle spans on a line: the largest end station of its two profiles less the smallest
// start station, over the profiles that have vertices.
double VehicleSpan(const PathClearanceGroundLine *line) {
  // A top profile from 2 to 9 and a bottom one from 1 to 8 span 9 - 1 = 8; without vertices the
  // result is 0. It reads just the first and last vertex, so the stations have to ascend along
  // each profile.
  double lo = 0.0, hi = 0.0;
  bool any = false;
  for (const sPLine *p : {&line->VehicleTopProfile, &line->VehicleBottomProfile}) {
    if (!HasVertices(*p)) continue;
    const double s = p->GetFirstVertex()->Point.x, e = p->GetLastVertex()->Point.x;
    lo = any ? std::min(lo, s) : s;
    hi = any ? std::max(hi, e) : e;
    any = true;
  }
  return hi - lo;
}

// Widens [lo, hi] by the elevations of profile that carry a value.
void WidenByProfile(const sPLine &profile, double *lo, double *hi, bool *any) {
  // May be called for several profiles in turn. Until any is set, lo and hi carry no value and the
  // first elevation replaces both. Vertices at or below kClearanceNoElevation are left out, as
  // they would pull lo far below the drawing.
  for (const sPLineVertex *v = profile.GetFirstVertex(); v; v = v->Next) {
    if (v->Point.y <= kClearanceNoElevation) continue;
    *lo = *any ? std::min(*lo, v->Point.y) : v->Point.y;
    *hi = *any ? std::max(*hi, v->Point.y) : v->Point.y;
    *any = true;
  }
}

int32_t UnitColourCode(uint32_t unit, int32_t otherCode) { return unit == 0 ? kBlue : unit == 1 ? kGreen : otherCode; }

// A two-point line in the profile view.
int32_t DrawProfileSegment(DoFuncData *c, const sPoint &a, const sPoint &b, const sPoint *origin, double datum,
                           int32_t rgb) {
  sPLine line;
  // A line that can't be built drops its vertices and gives -1. Otherwise the result is 1,
  // whatever the drawing returned.
  if (!line.Add(&a, 0.0, 0, 0, nullptr) || !line.Add(&b, 0.0, 0, 0, nullptr)) return DropsPLineVertexList(&line), -1;
  DrawClearanceProfileLine(c, &line, origin, datum, 1.0, rgb, false);
  DropsPLineVertexList(&line);
  return 1;
}

// The label after label: "Z" is followed by "a", "z" stays.
char16_t NextLabel(char16_t label) {
  // The step from "Z" to "a" jumps the punctuation characters between them. That makes 52
  // different labels, after which further profiles are labelled "z" too.
  if (label == u'Z') return u'a';
  if (label == u'z') return u'z';
  return char16_t(label + 1);
}

}  // namespace

// ---- Contour bands -----------------------------------------------------------------------------------

int32_t DrawPathClearanceReport(DoFuncData *context) {
  if (!context || !context->Attributes) return 1;
  PathHeader *path = ReportContextPath(context);
  if (!path || PathClearanceDataIsValid(path, path->ClearanceData) != 1) return 1;
  // The drawing functions below overwrite this colour directly, so it is kept here and put back
  // after the profiles.
  const int32_t kept = context->Attributes->Colour;
  DrawClearanceContourBands(context);
  // A copy, because each profile moves the origin on for the next; the stored point must stay the
  // same for the next drawing.
  sPoint origin = path->ClearanceData->FirstProfileOriginPoint;
  // Starting at "A" also makes the first profile draw the report title.
  char16_t label[2] = {u'A', 0};
  DrawClearanceSectionProfiles(context, &origin, label);
  context->Attributes->Colour = kept;
  return 1;
}

int32_t DrawClearanceContourBands(DoFuncData *context) {
  PathClearanceData *data = context ? ContextClearanceData(context) : nullptr;
  if (!data) return 1;
  context->Closed = 0;
  for (auto *line = static_cast<PathClearanceGroundLine *>(data->GroundLines.Head); line && !Stopped(context);
       line = NextRecord(line)) {
    // Rebuilt for each ground line. Slots hold the valid contours that have a stretch on this
    // line, in contour order, and where two overlap the later slot is painted over the stretch of
    // the earlier one.
    ClearanceContourSlot slots[kClearanceContours];
    int32_t count = 0;
    for (int32_t i = 0; i < kClearanceContours; ++i) {
      const ClearanceContour &contour = data->Contours[i];
      if (!contour.Valid) continue;
      // A contour of depth 0 is painted from the grounded sections themselves, the others from the
      // section list of their own index.
      const LinkedList *list = contour.Depth ? &line->ContourSections[i] : &line->GroundedSections;
      if (!list->Head) continue;
      slots[count++] = {uint16_t(i), &contour, list, static_cast<PathCrossSectionGroundedSection *>(list->Head)};
    }
    if (!count) continue;
    // Painting starts at the smallest first station of the slots.
    double position = slots[0].Current->StartStation;
    for (int32_t k = 1; k < count; ++k) position = std::min(position, slots[k].Current->StartStation);
    // Slot 0 drives the painting and the deeper slots are reached by recursion. One call may end
    // in the middle of slot 0's stretch, so it is repeated until that slot runs out of stretches.
    while (slots[0].Current && !Stopped(context))
      if (DrawClearanceContourSections(context, line, slots, count, 0, &position) != 1) break;
  }
  return 1;
}

// Paints slot k from position up to where the next slot takes over, lets that slot paint its part,
// and leaves position at the end of it. With slot 0 at 0..10 and slot 1 at 4..6, the first call
// paints 0..4 and then 4..6 in slot 1's colour. The second call finds slot 1 used up and paints
// 6..10.
int32_t DrawClearanceContourSections(DoFuncData *context, PathClearanceGroundLine *line, ClearanceContourSlot *slots,
                                     int32_t count, int32_t k, double *position) {
  // Returning -1 for bad input, and for a slot with no stretch left, ends the loop of
  // DrawClearanceContourBands.
  if (!context || !line || !slots || !position || k < 0 || k >= count) return -1;
  ClearanceContourSlot &slot = slots[k];
  PathCrossSectionGroundedSection *s = slot.Current;
  if (!s || !slot.Settings || !slot.Stretches) return -1;
  if (*position < s->EndStation) {
    ClearanceContourSlot *after = k + 1 < count ? &slots[k + 1] : nullptr;
    // Stretches of the next slot that end before position have already been passed and would
    // otherwise hide the ones that follow.
    if (after)
      while (after->Current && after->Current->EndStation < *position) after->Current = NextRecord(after->Current);
    if (after && after->Current && s->EndStation > after->Current->StartStation) {
      // If the next slot's stretch has already begun, m equals position and this slot paints
      // nothing before handing over.
      const double m = std::max(*position, after->Current->StartStation);
      DrawClearanceContourStretch(context, line, slots, k, position, m);
      double p = m;
      // This slot keeps its current stretch, which may go on beyond p. The following call
      // continues it from there or, if p has reached its end, moves to the next one.
      DrawClearanceContourSections(context, line, slots, count, k + 1, &p);
      *position = p;
      return 1;
    }
    DrawClearanceContourStretch(context, line, slots, k, position, s->EndStation);
  }
  slot.Current = NextRecord(s);
  // Only slot 0 jumps over the gap to its next stretch. A deeper slot leaves position where it
  // ended, because the slot before it resumes there.
  if (k == 0 && slot.Current) *position = slot.Current->StartStation;
  return 1;
}

int32_t DrawClearanceContourStretch(DoFuncData *context, PathClearanceGroundLine *line, ClearanceContourSlot *slots,
                                    int32_t k, double *position, double to) {
  // The negated comparison also covers a NaN; position is then left as it was.
  if (!context || !line || !slots || !position || !(to > *position)) return 1;
  sPoint a = Along(line->StartPt, *position, line->Angle), b = Along(line->StartPt, to, line->Angle);
  a.z = b.z = 0.0;
  // Contour ranges that end together in the analysis meet a few ulps apart here: such a band has no
  // extent and is not drawn (a polyline of one point twice).
  const double scale = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(line->Length)});
  // The limit grows with the coordinates: at 2,000,000,000 units a band must be longer than 2
  // units. Position moves on even when the band isn't drawn, so the painting continues after it.
  if (to - *position > kNoExtent * scale) EmitPoints(context, {a, b}, int32_t(slots[k].Settings->RGB));
  *position = to;
  return 1;
}

// ---- Section profiles --------------------------------------------------------------------------------

int32_t DrawClearanceSectionProfiles(DoFuncData *context, sPoint *origin, char16_t *label) {
  PathClearanceData *data = context ? ContextClearanceData(context) : nullptr;
  if (!data) return 1;
  auto *head = static_cast<PathClearanceGroundLine *>(data->GroundLines.Head);
  // Each run of consecutive grounded lines shows its line of least clearance (a tie keeps the earlier).
  PathClearanceGroundLine *candidate = nullptr;
  // Stays false only when no line is grounded, and that opens the second choice further down.
  bool drawn = false;
  for (auto *line = head; line; line = NextRecord(line)) {
    // A line without grounded sections ends the run, and the candidate collected up to there is
    // drawn.
    if (line->GroundedSections.Head) {
      if (!candidate || line->MinDistMaxDepth < candidate->MinDistMaxDepth) candidate = line;
    } else if (candidate) {
      DrawClearanceSectionProfile(context, candidate, origin, label);
      candidate = nullptr;
      drawn = true;
    }
  }
  // A run that reaches the end of the list has no line after it to trigger its drawing.
  if (candidate) {
    DrawClearanceSectionProfile(context, candidate, origin, label);
    drawn = true;
  }
  if (drawn) return 1;
  // Nothing grounded: the line of least clearance (D) and the line the vehicle spans longest (W).
  PathClearanceGroundLine *least = nullptr, *widest = nullptr;
  double widestSpan = 0.0;
  for (auto *line = head; line; line = NextRecord(line)) {
    if (HasVertices(line->VehicleBottomProfile) && (!least || line->MinDistMaxDepth < least->MinDistMaxDepth))
      least = line;
    if (HasVertices(line->VehicleBottomProfile) || HasVertices(line->VehicleTopProfile)) {
      const double span = VehicleSpan(line);
      if (!widest || span > widestSpan) widest = line, widestSpan = span;
    }
  }
  // A second walk draws the chosen lines in list order, so the labels follow the order of the
  // lines and not the order of choice. A line that is both the least and the widest is drawn once.
  for (auto *line = head; line; line = NextRecord(line))
    if (line == least || line == widest) DrawClearanceSectionProfile(context, line, origin, label);
  return 1;
}

// Draws the plan marks at the line's true place and the profile at origin, then advances origin
// and label for the next call. Calls must therefore share both and follow each other in order.
// When the context is already stopped, neither moves.
int32_t DrawClearanceSectionProfile(DoFuncData *context, PathClearanceGroundLine *line, sPoint *origin, char16_t *label) {
  if (!context || !line || !origin || !label || Stopped(context)) return 1;
  PathHeader *path = ReportContextPath(context);
  const double f = ReportDistanceFactor(path), M = Metre(path);
  const double angle = line->Angle, left = angle + GEN_HALF_PI;
  const int32_t yellow = GetRGBColour(kYellow);
  const char16_t text[2] = {label[0], 0};

  // Plan: the section line, broken where the vehicle stands on it.
  if (line->StartVehicleFaceStation == line->EndVehicleFaceStation) {
    EmitPoints(context, {Along(line->StartPt, -M, angle), Along(line->EndPt, M, angle)}, yellow);
  } else {
    EmitPoints(context,
               {Along(line->StartPt, -M, angle), Along(line->StartPt, line->StartVehicleFaceStation - 0.5 * M, angle)},
               yellow);
    EmitPoints(context,
               {Along(line->StartPt, line->EndVehicleFaceStation + 0.5 * M, angle), Along(line->EndPt, M, angle)},
               yellow);
  }
  // Section marks beyond both ends, their arrows pointing to the left of the line.
  for (const sPoint &C : {Along(line->StartPt, -2.0 * M, angle), Along(line->EndPt, 2.0 * M, angle)}) {
    // The circle's centre lies 2 m beyond the end and its radius is 1 m, so it just touches the
    // section line, which stops 1 m beyond the end.
    EmitCircle(context, C, M, yellow);
    // The factor 1.414 is about the square root of 2: it makes the arrow's two slanted edges touch
    // the circle, since 1.414 / 1.414 is one radius from the centre.
    EmitPoints(context,
               {Along(C, M, angle), Along(C, 1.414 * M, angle), Along(C, 1.414 * M, left), Along(C, -1.414 * M, angle),
                Along(C, -M, angle)},
               yellow);
    DrawClearanceText(context, yellow, &C, true, M, 0.7, text);
  }
  DrawClearanceValueCallout(context, line, yellow);

  // The title belongs to the first profile alone. The space for it is taken even when the text
  // comes out empty.
  if (label[0] == u'A') {
    char16_t title[kTitleChars] = {};
    if (path) {
      char16_t number[16];
      FormatLong(path->HostData.ID, number, 16);
      const char16_t *name = path->SpineVehicle ? path->SpineVehicle->VehicleName : u"";
      GetPNCoreString(kTitleTextID, title, int32_t(sizeof title), number, name, nullptr, nullptr);
    }
    if (title[0]) DrawClearanceText(context, yellow, origin, false, 0.5 * M, 0.7, title);
    origin->y += 0.75 * M;
  }

  // Profile view: elevations are drawn above the lowest one.
  double lo = 0.0, hi = 0.0;
  bool any = false;
  WidenByProfile(line->SurfaceProfile, &lo, &hi, &any);
  WidenByProfile(line->VehicleBottomProfile, &lo, &hi, &any);
  WidenByProfile(line->VehicleTopProfile, &lo, &hi, &any);
  for (auto *p = static_cast<PathClearanceVehicleProfile *>(line->VehicleProfiles.Head); p; p = NextRecord(p))
    WidenByProfile(p->PLine, &lo, &hi, &any);

  // The heading stands level with the first surface point, and without a surface profile neither
  // it nor its spacing is used.
  if (const sPLineVertex *first = line->SurfaceProfile.GetFirstVertex()) {
    const std::u16string heading = u"Section " + std::u16string(text) + u" - " + std::u16string(text);
    const sPoint at{origin->x, origin->y + (first->Point.y - lo), first->Point.z};
    DrawClearanceText(context, yellow, &at, false, 0.5 * M, 0.7, heading.c_str());
    origin->y += 0.75 * M;
  }
  // Closed outlines are coloured by unit, open ones orange.
  for (auto *p = static_cast<PathClearanceVehicleProfile *>(line->Outlines.Head); p; p = NextRecord(p))
    DrawClearanceProfileLine(context, &p->PLine, origin, lo, 1.0,
                             GetRGBColour(p->PLine.IsClosed() ? UnitColourCode(p->UnitNo, kDarkBlue) : kOrange), false);
  for (auto *p = static_cast<PathClearanceVehicleProfile *>(line->VehicleProfiles.Head); p; p = NextRecord(p)) {
    if (p->Side != 5 && p->Side != 6) continue;
    const int32_t code = p->Side == 6 ? UnitColourCode(p->UnitNo, kYellow) : kGrey;
    // Lowering the datum by 500 lifts these lines by half a millimetre, as 1,000,000 make a metre.
    DrawClearanceProfileLine(context, &p->PLine, origin, lo - 500.0 * f, 1.0, GetRGBColour(code), false);
  }
  DrawClearanceProfileLine(context, &line->SurfaceProfile, origin, lo, 1.0, GetRGBColour(kGreen), false);
  // The vehicle profiles are split because their vertices can belong to several separate pieces,
  // which must not be joined by a line.
  DrawClearanceProfileLine(context, &line->VehicleBottomProfile, origin, lo, 1.0, GetRGBColour(kRed), true);
  DrawClearanceProfileLine(context, &line->VehicleTopProfile, origin, lo, 1.0, GetRGBColour(kMagenta), true);
  const int32_t amber = GetRGBColour(kAmber);
  // Joins the top and bottom profiles at both ends, which needs vertices in both.
  if (HasVertices(line->VehicleTopProfile) && HasVertices(line->VehicleBottomProfile)) {
    DrawProfileSegment(context, line->VehicleTopProfile.GetFirstVertex()->Point,
                       line->VehicleBottomProfile.GetFirstVertex()->Point, origin, lo, amber);
    DrawProfileSegment(context, line->VehicleTopProfile.GetLastVertex()->Point,
                       line->VehicleBottomProfile.GetLastVertex()->Point, origin, lo, amber);
  }
  double ground = 0.0;
  // Preset to outside, so the path's mark appears only when the lookup succeeds and the station
  // lies on the surface profile.
  uint8_t outside = 1;
  if (GetElevationAtStationFromProfileLine(&line->SurfaceProfile, line->PathLineStation, &ground, &outside) == 1 &&
      !outside)
    DrawProfileSegment(context, sPoint{line->PathLineStation, ground - 0.5 * M, 0.0},
                       sPoint{line->PathLineStation, ground + 1.5 * M, 0.0}, origin, lo, GetRGBColour(kBlue));
  DrawProfileSegment(context, line->MinSurfacePoint, line->MinVehiclePoint, origin, lo, amber);
  // The same mapping as in DrawClearanceProfileLine at scale 1, so the marker falls on the end of
  // the amber line just drawn.
  const sPoint least{origin->x + line->MinVehiclePoint.x, origin->y + line->MinVehiclePoint.y - lo, 0.0};
  DrawClearanceTargetMarker(context, yellow, &least, M / 10.0, GEN_PI / 4.0);

  const double width = path && path->SpineVehicle ? path->SpineVehicle->OverallWidth : 0.0;
  // The next profile starts higher by this one's elevation range plus the vehicle's width, at most
  // 10 m: 3 m of range and a width of 2.5 m give 5.5 m.
  origin->y += std::min(hi - lo + width, 10'000'000.0 * f);
  label[0] = NextLabel(label[0]);
  return 1;
}

int32_t DrawClearanceProfileLine(DoFuncData *context, const sPLine *profile, const sPoint *origin, double datum,
                                 double scale, int32_t colour, bool split) {
  if (!context || !profile || !origin || !profile->GetFirstVertex()) return 1;
  // When split, Tag1 is the number of a vertex's piece. The pieces must count up from 0 and the
  // last vertex must carry the highest number. Without split a single pass takes the vertices
  // whatever their tag.
  const int32_t last = split ? profile->GetLastVertex()->Tag1 : 0;
  for (int32_t segment = 0; segment <= last && !Stopped(context); ++segment) {
    sPLine built;
    bool failed = false;
    for (const sPLineVertex *v = profile->GetFirstVertex(); v && !failed; v = v->Next) {
      // A vertex without an elevation is left out and its neighbours are joined directly.
      if ((split && v->Tag1 != segment) || v->Point.y <= kClearanceNoElevation) continue;
      // Scale stretches heights above the datum only; stations keep their length.
      const sPoint at{origin->x + v->Point.x, origin->y + (v->Point.y - datum) * scale, 0.0};
      failed = !built.Add(&at, 0.0, 0, 0, nullptr);
    }
    if (!failed && built.GetFirstVertex()) {
      const sPoint &a = built.GetFirstVertex()->Point, &b = built.GetLastVertex()->Point;
      // Needs more than two vertices, since a closed line of two would run back over itself. Equal
      // first and last points count as closed even when the profile isn't marked so.
      const bool closed = built.Vertexes() > 2 && (profile->IsClosed() || (a.x == b.x && a.y == b.y && a.z == b.z));
      EmitPolyline(context, &built, colour, closed ? 1 : 0);
    }
    DropsPLineVertexList(&built);
  }
  return 1;
}

int32_t DrawClearanceText(DoFuncData *context, int32_t colour, const sPoint *at, bool centred, double height,
                          double widthFactor, const char16_t *text) {
  if (!context || !at || !text || !text[0] || Stopped(context)) return 1;
  // The width is worked out from the shortened text, so centring fits what is shown: 10 characters
  // at height 1 and factor 0.7 are 7 wide.
  const size_t chars = std::min<size_t>(std::char_traits<char16_t>::length(text), kDoFuncTextMaxChars);
  const double width = double(chars) * height * widthFactor;
  const sPoint lowerLeft = centred ? sPoint{at->x - width / 2.0, at->y - height / 2.0, at->z} : *at;
  const sPoint corner{lowerLeft.x + width, lowerLeft.y + height, lowerLeft.z};
  SetColour(context, colour);
  // A copy is needed to end the text at the shortened length.
  const std::u16string shown(text, chars);
  DoFuncDrawText(context, lowerLeft, corner, height, width, shown.c_str());
  return 1;
}

int32_t DrawClearanceTargetMarker(DoFuncData *context, int32_t colour, const sPoint *centre, double radius, double angle) {
  if (!context || !centre) return 1;
  EmitCircle(context, *centre, radius, colour);
  // Two diameters at right angles; an angle of pi/4 turns them into an X.
  for (double a : {angle, angle + GEN_HALF_PI})
    EmitPoints(context, {Along(*centre, radius, a), Along(*centre, -radius, a)}, colour);
  return 1;
}

int32_t DrawClearanceValueCallout(DoFuncData *context, PathClearanceGroundLine *line, int32_t colour) {
  PathHeader *path = context ? ReportContextPath(context) : nullptr;
  if (!line || !path || !path->ClearanceData || Stopped(context)) return 1;
  const double f = ReportDistanceFactor(path), M = Metre(path);
  // The callout goes to the end of the line that lies further from its neighbours.
  double dStart = 0.0, dEnd = 0.0;
  // A line at the edge of the list has one neighbour. With none, both distances stay 0 and the
  // callout goes to the start.
  for (auto *n : {static_cast<PathClearanceGroundLine *>(line->Header.Next),
                  static_cast<PathClearanceGroundLine *>(line->Header.Prev)}) {
    if (!n) continue;
    for (auto [station, d] : {std::pair{line->StartVehicleFaceStation, &dStart}, std::pair{line->EndVehicleFaceStation, &dEnd}}) {
      // Compares the same station on both lines. Squared distances are enough, as they are only
      // compared with each other.
      const sPoint a = Along(line->StartPt, station, line->Angle), b = Along(n->StartPt, station, n->Angle);
      *d = std::max(*d, Distance2DSQRD(&a, &b));
    }
  }
  const bool toEnd = dEnd > dStart;
  // Points away from the vehicle, so at the start the line's angle is turned round by pi.
  const double direction = toEnd ? line->Angle : modAngle(line->Angle + GEN_PI);
  const double face = toEnd ? line->EndVehicleFaceStation : line->StartVehicleFaceStation;

  // The value in the drawing's distance unit; metres without an abbreviation when it has none.
  const DrawingSettings *settings = PathDrawingSettings(path);
  const ScalingUnitDetails *unit = settings ? settings->ReportingUnits : nullptr;
  const bool hasUnit = unit && unit->Factor > 0.0;
  char16_t abbreviation[kAbbreviationChars] = {};
  if (hasUnit) GetUnitAbbreviation(unit, abbreviation, kAbbreviationChars);
  char16_t value[64];
  // Dividing by f takes the report's distance factor out again; the unit's factor or 1,000,000
  // then does the conversion. With f at 1 and no unit, 150,000 is shown as 0.15.
  FormatDoubleUnits(line->MinDistMaxDepth / f / (hasUnit ? unit->Factor : 1'000'000.0), abbreviation, 0, 2, 1, value, 64);

  // The x of MinVehiclePoint is a station along the line, which places the marker in plan.
  const sPoint P = Along(line->StartPt, line->MinVehiclePoint.x, line->Angle);
  DrawClearanceTargetMarker(context, colour, &P, M / 10.0, GEN_PI / 4.0);
  // Six metres out from the vehicle's face and one metre to the left of that direction.
  const sPoint Q = Along(Along(Along(line->StartPt, face, line->Angle), 6.0 * M, direction), M, direction + GEN_HALF_PI);
  EmitPoints(context, {P, Q}, colour);
  const double b = CalcAngle(&P, &Q);
  // Has to use the same height and the same 0.3 as the DrawClearanceText call below, or the circle
  // no longer fits the value.
  const double w = double(std::char_traits<char16_t>::length(value)) * M * 0.3;
  // The centre lies one radius beyond the leader's end, so the leader stops on the circle. Five
  // characters are 1.5 m wide and get a radius of 1 m, leaving 0.25 m at either side.
  const sPoint centre = Along(Q, 2.0 * w / 3.0, b);
  EmitCircle(context, centre, 2.0 * w / 3.0, colour);
  DrawClearanceText(context, colour, &centre, true, M, 0.3, value);
  return 1;
}
