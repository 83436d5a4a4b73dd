/*
** The drawing steps of a vehicle turning template (see DRV_TemplateTurns.h): the trial turn, the drawn
** turns, their annotations and the clipping to the template's window.
*/
#include "drv/DRV_TemplateTurns.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UNITS.h"
#include "drv/DRV_CRITPTS.h"
#include "drv/DRV_MODEL.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_STEP.h"
#include "drv/DRV_STEPCHECK.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_WHEELINFO.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_EXPLODE.h"
#include "general/GEN_NUMBERS.h"
#include "inc/GlobalVariables.h"
#include "rpt/RPT_DRAW.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// Angles are held in radians while turn sizes and options are in degrees: multiply by this on the
// way in, divide on the way out. (180 - 270) * kDegree is minus a quarter turn.
constexpr double kDegree = GEN_PI / 180.0;
constexpr double kArrowHalfAngle = 0.13962634015954636;  // 8 degrees
constexpr double kMetre = 1000000.0;                      // database units
constexpr int32_t kCommandClassic = 2;
constexpr int32_t kCommandBearing = 3;
constexpr uint32_t kDriveLeft = 1;
// Preview rows of the block's first flag word: the body outline and the chassis.
constexpr uint32_t kPreviewBody = 0x1, kPreviewChassis = 0x4;
// Each index is the position of the matching bit in the flag word (0x1 is bit 0, 0x4 is bit 2), so
// an index and its mask have to change together.
constexpr int32_t kPreviewBodyIndex = 0, kPreviewChassisIndex = 2;
constexpr uint32_t kDrawnBit = 1;
constexpr uint32_t kSpacedByLength = 64;  // spacing in thousandths of the vehicle length

// Any value of TurnLeft other than 0 means a left turn.
bool Right(const TemplatePrinterOptions *o) { return o->TurnLeft == 0; }
uint32_t TurnFlags(const TemplatePrinterOptions *o) { return Right(o) ? kDriveRight : kDriveLeft; }

// A positive length of the options in drawing units, else 0.
double Positive(const TemplateLength &l, double factor) {
  // A length without a unit comes back from TemplateLengthInDB as 0, so an unset overturn and a
  // negative one both end up as no overturn.
  const double v = TemplateLengthInDB(l) * factor;
  return v > 0.0 ? v : 0.0;
}
// Whether the approach straight is wanted: its flag, its unit and a length of 0 or more.
bool Approach(const TemplatePrinterOptions *o) {
  return (o->DrawingFlags & TEMPLATE_Approach) && o->ApproachLength.Unit && o->ApproachLength.Value >= 0.0;
}

// The callers run ConfigureTemplateModel first, so the radius belongs to the template's steering
// limits. Without a model or a calculated mode it is 0, and the arc lengths computed from it
// become 0 too.
double MinCentreLineRadius(PathHeader *path) {
  auto *model = static_cast<PathModel *>(path->Models.Tail);
  const CalculatedModelMode *mode = model ? model->CalculatedSteering[0] : nullptr;
  return mode ? mode->MinCenterLineRadius : 0.0;
}
// Takes null so that the result of PathFirstPoint or PathLastPoint can be passed straight in; an
// empty path then reads as angle 0.
double FirstUnitAngle(PathPoint *p) { return p ? PathPointUnits(p)[0].Angle : 0.0; }

// The section to fill next: the last one while it is new or has no command, else a new one. Every field
// a template section relies on is set; the fresh-start flag too.
PathSection *TemplateSection(PathHeader *path, int32_t command, uint32_t driveFlags, double length) {
  PathSection *s = PathLastSection(path);
  // A last section that has a command and is no longer flagged new is kept and a new one is added
  // after it. The approach and the two halves of a large turn rely on this to stay separate
  // sections of one path.
  if (!s || !((s->StatusFlags & kSectionNew) || s->Command == 0)) s = CreatePathSection(path, nullptr, nullptr);
  if (!s) return nullptr;
  s->Command = command;
  s->Direction = 0;
  s->DriveMode = 0;
  s->RequestedDriveFlags = driveFlags;
  // The requested length is what ends the section. A bearing section therefore needs a length that
  // covers its arc and the run-out behind it, which the callers add up.
  s->StopFlags = kStopAtLength;
  s->RequestedUnitA = s->RequestedUnitB = 0;
  s->RequestedLengthInDU = length;
  s->RequestedSteeringAngle = 0.0;
  s->RequestedSideOverturnInDU = s->RequestedForwardOverturnInDU = 0.0;
  s->ClearStepCache = 1;
  return s;
}

// Drives one bearing section aimed at bearing.
void DriveBearing(PathHeader *path, const TemplatePrinterOptions *o, double bearing, double length, double side,
                  double exit) {
  PathSection *s = TemplateSection(path, kCommandBearing, TurnFlags(o), length);
  if (!s) return;
  // A bearing is the same after a full circle, so it cannot tell which way round to go; the side
  // of the turn travels separately in the drive flags.
  s->RequestedBearing = modAngle(bearing);
  s->RequestedSideOverturnInDU = side;
  s->RequestedForwardOverturnInDU = exit;
  CalculateSectionSteps(path, s, 0);
}

// Empties the path between turns so that the next one begins at the start again. The first point
// has to survive this: FindTemplateTurnCentre reads the start heading right after the call.
void DropAllSections(PathHeader *path) { PathDropSectionToEnd(path, PathFirstSection(path)); }

// The degrees by which the first unit has turned from the path's first point to its last, counted into
// the turn (right turns turn clockwise), step by step so that turns past a half turn count whole.
double TurnedDegrees(PathHeader *path, bool right) {
  // Summing the steps keeps whole circles: 36 steps of -10 degrees add up to -360 and a right turn
  // returns 360, where the difference between the first and last angle alone would be 0.
  double turned = 0.0;
  // Each difference is normalised on its own, so the sum holds as long as the unit turns by less
  // than half a circle between two stored points.
  for (PathPoint *p = PathFirstPoint(path); p && NextRecord(p); p = NextRecord(p))
    turned += modAngle(FirstUnitAngle(NextRecord(p)) - FirstUnitAngle(p));
  return (right ? -turned : turned) / kDegree;
}

// Lowers *inner to the least distance from centre to the centre of any wheel of the vehicle at any point
// of the path (measured as the steady-turn inner wheel radius is: to the wheel's centre line).
void LowerInnerWheelRadius(PathHeader *path, const sPoint &centre, double *inner) {
  SpineVehicle *v = path->SpineVehicle;
  for (PathPoint *p = PathFirstPoint(path); p; p = NextRecord(p)) {
    for (int32_t u = 0; u < v->NumberOfSpines; ++u) {
      SpineUnit &unit = SpineVehicleUnits(v)[u];
      const int32_t axles = unit.TotalAxlesFront + unit.TotalAxlesRear;
      // k counts the front axles first and then the rear ones, and slots start at 1. With 1 front
      // and 2 rear axles, k = 1 is front slot 1, k = 2 is rear slot 1 and k = 3 is rear slot 2.
      for (int32_t k = 1; k <= axles; ++k) {
        const bool front = k <= unit.TotalAxlesFront;
        const int32_t slot = front ? k : k - unit.TotalAxlesFront;
        // The axle totals come from the vehicle's data while the arrays have a fixed size; slots
        // outside them are passed over instead of read.
        if (slot < 1 || slot >= kSpineAxleSlots) continue;
        const SpineAxle &axle = front ? unit.FrontAxles[slot] : unit.RearAxles[slot];
        for (int32_t w = 1; w <= axle.TotalWheels; ++w) {
          sPoint q[4];
          double steering = 0.0;
          // A wheel whose position cannot be worked out at this point is left out of the
          // measurement; the other wheels still count.
          if (GetWheelInfo(p, v, &axle, u, k, 0, w, &steering, q, nullptr, 4) != 1) continue;
          const double r = std::hypot(q[3].x - centre.x, q[3].y - centre.y);
          // A negative *inner means that nothing has been measured yet, so the first radius above
          // 0 replaces it. The caller has to start with a negative value: from 0 no radius could
          // be less and the result would stay 0.
          if (r > 0.0 && (*inner < 0.0 || r < *inner)) *inner = r;
        }
      }
    }
  }
}

// Saves and restores every report setting a template drawing changes.
class TemplateReportState {
 public:
  // Copies the settings before DrawThroughPreview changes them; the destructor writes the same set
  // back. A setting newly changed there has to be added in both places.
  explicit TemplateReportState(PathHeader *path) : path_(path) {
    GlobalVariables *gv = gGlobals;
    graphicsFlags_ = path->Graphics.Flags;
    preview_ = path->HostData.Preview;
    pathWords_[0] = path->PreviewFlags[0];
    pathWords_[1] = path->PreviewFlags[1];
    // Without the global variables only the path's own settings are kept, and the members for the
    // rest hold their zero defaults.
    if (!gv) return;
    words_[0] = gv->PreviewReportFlags[0];
    words_[1] = gv->PreviewReportFlags[1];
    clearance_ = gv->PreviewClearanceOffset;
    whiskers_ = gv->CurrentSettings.CatsWhiskersShow;
    // These are the two sub-reports that DrawThroughPreview reconfigures, so the others need no
    // copy.
    for (int32_t i : {kPreviewBodyIndex, kPreviewChassisIndex}) Keep(gv->PreviewSubReports[i]);
  }
  ~TemplateReportState() {
    path_->Graphics.Flags = graphicsFlags_;
    path_->HostData.Preview = preview_;
    path_->PreviewFlags[0] = pathWords_[0];
    path_->PreviewFlags[1] = pathWords_[1];
    if (GlobalVariables *gv = gGlobals) {
      gv->PreviewReportFlags[0] = words_[0];
      gv->PreviewReportFlags[1] = words_[1];
      gv->PreviewClearanceOffset = clearance_;
      gv->CurrentSettings.CatsWhiskersShow = whiskers_;
    }
    for (Kept &k : kept_) {
      // The outlines cached meanwhile are of the template's path: stale for whoever draws next.
      k.s->DiscreteOutlineAttributes.Rebuild = k.s->SpacedOutlineAttributes.Rebuild = 1;
      k.s->DiscreteOutlineFlags = k.discreteFlags;
      k.s->DiscreteOutlineAttributes.ReportFlags = k.discrete;
      k.s->SpacedOutlineFlags = k.spacedFlags;
      k.s->SpacedOutlineNominalDistance = k.spacedDistance;
      k.s->SpacedOutlineAttributes.ReportFlags = k.spaced;
      // Not every sub-report need have envelope details. Keep asks the same question, so the zeros
      // it leaves for a sub-report without them are not written anywhere.
      if (SubReportEnvelopes *e = SubReportEnvelopeDetails(k.s)) {
        e->LociAttributes.ReportFlags = k.loci;
        e->EnvelopeAttributes.ReportFlags = k.envelope;
        e->EnvelopeOffset1Attributes.ReportFlags = k.offset1;
        e->EnvelopeOffset2Attributes.ReportFlags = k.offset2;
      }
    }
  }
  // A copy would run the destructor a second time and could write old settings over ones changed
  // since.
  TemplateReportState(const TemplateReportState &) = delete;
  TemplateReportState &operator=(const TemplateReportState &) = delete;

 private:
  struct Kept {
    // Points at the global sub-report without owning it; the sub-report has to outlive this
    // object.
    SubReport_Header *s;
    uint32_t discreteFlags, discrete, spacedFlags, spaced, loci, envelope, offset1, offset2;
    int32_t spacedDistance;
  };
  void Keep(SubReport_Header *s) {
    if (!s) return;
    Kept k{};
    k.s = s;
    k.discreteFlags = s->DiscreteOutlineFlags;
    k.discrete = s->DiscreteOutlineAttributes.ReportFlags;
    k.spacedFlags = s->SpacedOutlineFlags;
    k.spaced = s->SpacedOutlineAttributes.ReportFlags;
    k.spacedDistance = s->SpacedOutlineNominalDistance;
    if (const SubReportEnvelopes *e = SubReportEnvelopeDetails(s)) {
      k.loci = e->LociAttributes.ReportFlags;
      k.envelope = e->EnvelopeAttributes.ReportFlags;
      k.offset1 = e->EnvelopeOffset1Attributes.ReportFlags;
      k.offset2 = e->EnvelopeOffset2Attributes.ReportFlags;
    }
    kept_.push_back(k);
  }
  PathHeader *path_;
  uint32_t graphicsFlags_, pathWords_[2], words_[2] = {0, 0};
  uint8_t preview_;
  int32_t clearance_ = 0, whiskers_ = 0;
  std::vector<Kept> kept_;
};

// Changes the lowest bit and leaves the other report flags alone: 0x6 becomes 0x7 when drawn and
// goes back to 0x6 when not.
void SetDrawn(uint32_t *flags, bool drawn) { *flags = drawn ? (*flags | kDrawnBit) : (*flags & ~kDrawnBit); }

// One preview sub-report set to draw only what is asked: its envelope, its spaced outlines at spacing
// (database units) and its discrete outlines at positions (0 none).
void SetPreviewSubReport(SubReport_Header *s, bool envelope, bool spaced, int32_t spacing, uint32_t positions) {
  if (!s) return;
  // Outlines cached for another path (or the same vehicle at another scale) are not reused.
  s->DiscreteOutlineAttributes.Rebuild = s->SpacedOutlineAttributes.Rebuild = 1;
  SetDrawn(&s->DiscreteOutlineAttributes.ReportFlags, positions != 0);
  // The position bits are replaced as a group, so positions chosen earlier do not add to the ones
  // asked for. With no positions they stay as they were, because the drawn bit above is already
  // off.
  if (positions) s->DiscreteOutlineFlags = (s->DiscreteOutlineFlags & ~kDiscretePositionFlags) | positions;
  SetDrawn(&s->SpacedOutlineAttributes.ReportFlags, spaced);
  // With this bit left on, the distance set below would be read as thousandths of the vehicle
  // length instead of database units.
  s->SpacedOutlineFlags &= ~kSpacedByLength;
  if (spaced) s->SpacedOutlineNominalDistance = spacing;
  if (SubReportEnvelopes *e = SubReportEnvelopeDetails(s)) {
    SetDrawn(&e->LociAttributes.ReportFlags, false);
    SetDrawn(&e->EnvelopeAttributes.ReportFlags, envelope);
    SetDrawn(&e->EnvelopeOffset1Attributes.ReportFlags, false);
    SetDrawn(&e->EnvelopeOffset2Attributes.ReportFlags, false);
  }
}

// Draws the path into target through the built-in preview reports: the path's own graphics off, the
// body sub-report and the chassis sub-report as asked. The drawing's result.
int32_t DrawThroughPreview(PathHeader *path, DwgEntity *target, bool bodyEnvelope, bool spaced, int32_t spacing,
                           bool wheels, uint32_t outlinePositions) {
  GlobalVariables *gv = gGlobals;
  // Tested before any setting is touched, so a failure here leaves nothing to restore.
  if (!gv) return -1;
  // Must be created before the first change below, since it remembers the settings as it finds
  // them. Its destructor restores them on leaving the function.
  TemplateReportState kept(path);
  path->Graphics.Flags &= ~1u;
  path->HostData.Preview = 1;
  path->PreviewFlags[0] = path->PreviewFlags[1] = 0;
  gv->PreviewClearanceOffset = 0;
  gv->CurrentSettings.CatsWhiskersShow = 0;
  // The three kinds of body drawing share one sub-report, so any of them switches it on. Wheel
  // paths alone give the flag word 0x4, the start vehicle alone 0x1, both kinds together 0x5.
  const bool body = bodyEnvelope || spaced || outlinePositions;
  gv->PreviewReportFlags[0] = (body ? kPreviewBody : 0u) | (wheels ? kPreviewChassis : 0u);
  gv->PreviewReportFlags[1] = 0;
  SetPreviewSubReport(gv->PreviewSubReports[kPreviewBodyIndex], bodyEnvelope, spaced, spacing, outlinePositions);
  // The wheel paths are the envelope of the chassis sub-report, which is why wheels goes in as the
  // envelope argument and the outlines stay off.
  SetPreviewSubReport(gv->PreviewSubReports[kPreviewChassisIndex], wheels, false, 0, 0);
  // The return value is computed, and the drawing done, before kept is destroyed, so the drawing
  // sees the changed settings and the caller gets the old ones back.
  return ExpandDwgPathIntoDwgDrawing(path, 0, 0, target);
}

// The plan distance of two points.
double Distance(const sPoint &a, const sPoint &b) { return std::hypot(b.x - a.x, b.y - a.y); }

struct Window {
  double minX, minY, maxX, maxY;
  // Points on the edges count as inside, so a line running along the window's border is kept.
  bool Inside(const sPoint &p) const { return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY; }
};

// A piece of a segment: the points and bulge of its part between parameters t0 and t1 (fractions of
// the chord for a line, of the sweep for an arc).
struct Segment {
  sPoint a, b;
  double bulge;
  // Arc data (bulge not 0).
  sPoint c{};
  double r = 0.0, start = 0.0, sweep = 0.0;
  Segment(const sPoint &p, const sPoint &q, double g) : a(p), b(q), bulge(g) {
    if (bulge == 0.0) return;
    // A bulge is the tangent of a quarter of the sweep, positive when anticlockwise: bulge 1 is a
    // half circle, 0.4142 a quarter circle.
    sweep = 4.0 * std::atan(bulge);
    const double dx = b.x - a.x, dy = b.y - a.y, chord = std::hypot(dx, dy);
    // Two equal end points fix no circle, and the divisions below would be by 0. The segment
    // becomes a straight one of no length; the methods test bulge, so the sweep already set is not
    // used.
    if (chord == 0.0) {
      bulge = 0.0;
      return;
    }
    r = chord / (2.0 * std::sin(std::fabs(sweep) / 2.0));
    // off is the distance from the chord's middle to the centre. It turns negative for sweeps over
    // half a circle, which puts the centre on the other side of the chord. From (1, 0) to (0, 1)
    // with bulge 0.4142, r is 1, off is 0.7071 and the centre comes out at (0, 0).
    const double off = r * std::cos(sweep / 2.0), s = sweep > 0 ? 1.0 : -1.0;
    c = sPoint{(a.x + b.x) / 2 - s * off * dy / chord, (a.y + b.y) / 2 + s * off * dx / chord, a.z};
    start = std::atan2(a.y - c.y, a.x - c.x);
  }
  sPoint At(double t) const {
    // The ends are returned exactly, not recomputed through cosine and sine, so consecutive pieces
    // of a polyline share the same vertex without rounding gaps.
    if (t <= 0.0) return a;
    if (t >= 1.0) return b;
    if (bulge == 0.0) return sPoint{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
    const double angle = start + t * sweep;
    return sPoint{c.x + r * std::cos(angle), c.y + r * std::sin(angle), a.z};
  }
  // Part of an arc keeps the centre and radius, so its bulge follows from its share of the sweep.
  // The first half of a half circle (sweep pi) gets tan(pi / 8) = 0.4142, a quarter circle.
  double BulgeBetween(double t0, double t1) const { return bulge == 0.0 ? 0.0 : std::tan((t1 - t0) * sweep / 4.0); }
  // Parameters in (0, 1) where the segment crosses the line x = v (xLine) or y = v.
  void Crossings(double v, bool xLine, std::vector<double> *out) const {
    if (bulge == 0.0) {
      const double p0 = xLine ? a.x : a.y, p1 = xLine ? b.x : b.y;
      // A line parallel to the cutting line cannot cross it, and the division would be by 0.
      // Otherwise t is the share of the way: from 0 to 10 with v = 2.5 it is 0.25.
      if (p0 != p1) {
        const double t = (v - p0) / (p1 - p0);
        if (t > 0.0 && t < 1.0) out->push_back(t);
      }
      return;
    }
    // The cosine (xLine) or sine of the directions from the centre at which the circle meets the
    // cutting line.
    const double d = (v - (xLine ? c.x : c.y)) / r;
    // The line misses the circle or just touches it. A touch does not take the arc to the other
    // side, so no cut is needed, and beyond 1 acos and asin have no value.
    if (d <= -1.0 || d >= 1.0) return;
    const double base = xLine ? std::acos(d) : std::asin(d);
    // A line cuts the circle twice: at plus and minus the angle for a given cosine, at the angle
    // and its supplement for a given sine.
    const double candidates[] = {xLine ? base : base, xLine ? -base : GEN_PI - base};
    for (double angle : candidates) {
      // Dividing by the signed sweep makes t grow along the arc for clockwise arcs as well.
      // Example: start 0, sweep a quarter turn, centre 0, r 1, v = 0.5. Direction 60 degrees gives
      // t = 0.667 and is kept; -60 degrees gives -0.667, becomes 3.333 after adding turn = 4, and
      // is dropped.
      double t = (angle - start) / sweep;
      // The same direction of the circle once round, in the arc's own sense.
      const double turn = 2.0 * GEN_PI / std::fabs(sweep);
      t = std::fmod(t, turn);
      // fmod keeps the sign of its first argument, so a negative remainder needs one more circle
      // to land in the range from 0 to turn.
      if (t < 0.0) t += turn;
      if (t > 0.0 && t < 1.0) out->push_back(t);
    }
  }
};

// The point of the segment nearest to p.
sPoint NearestOnSegment(const Segment &s, const sPoint &p) {
  if (s.bulge == 0.0) {
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y, len2 = dx * dx + dy * dy;
    if (len2 == 0.0) return s.a;
    // The projection of p on the line, held to the segment's ends: a p beyond an end gives that
    // end.
    const double t = std::clamp(((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / len2, 0.0, 1.0);
    return s.At(t);
  }
  // The fraction of the sweep at p's direction from the centre, in the arc's own sense.
  double t = (std::atan2(p.y - s.c.y, p.x - s.c.x) - s.start) / s.sweep;
  const double turn = 2.0 * GEN_PI / std::fabs(s.sweep);
  t = std::fmod(t, turn);
  if (t < 0.0) t += turn;
  // Within the sweep, the arc's point in p's direction is the nearest one. Outside it, the nearest
  // point is one of the two ends.
  if (t <= 1.0) return s.At(t);
  return Distance(s.a, p) <= Distance(s.b, p) ? s.a : s.b;
}

// The point of the polyline nearest to p; false for a polyline without vertices.
bool NearestOnPolyline(const sPLine &line, const sPoint &p, sPoint *out) {
  bool found = false;
  double best = 0.0;
  auto consider = [&](const sPoint &q) {
    const double d = Distance(q, p);
    if (!found || d < best) *out = q, best = d, found = true;
  };
  for (sPLineVertex *v = line.GetFirstVertex(); v; v = v->NextVertex()) {
    sPLineVertex *n = v->NextVertex();
    if (!n && line.Closed) n = line.GetFirstVertex();
    // The last vertex of an open polyline, and the single vertex of a closed one, start no
    // segment. Taking the vertex itself matters for a polyline of one vertex, which would
    // otherwise yield nothing.
    if (!n || n == v) {
      consider(v->Point);
      continue;
    }
    consider(NearestOnSegment(Segment(v->Point, n->Point, v->Bulge), p));
  }
  return found;
}

// Measures the kick-out and the nearest outline point of one polyline of the measuring drawing.
void MeasurePolyline(const TemplatePrinterOptions *o, const sPLine &line, double w, sPoint *kickout,
                     const sPoint *centre, sPoint *nearest) {
  // The outline's point nearest to the turn centre is carried from one polyline to the next. A
  // *nearest of (0, 0) means none found yet, so the caller has to start it there.
  if (centre && nearest) {
    sPoint q{};
    if (NearestOnPolyline(line, *centre, &q) &&
        ((nearest->x == 0.0 && nearest->y == 0.0) || Distance(q, *centre) < Distance(*nearest, *centre)))
      *nearest = q;
  }
  // Kick-out is measured across the start heading: along x for a vertical start, along y
  // otherwise. A right turn moves towards greater values and swings out towards lower ones; a left
  // turn is the mirror image.
  const bool right = Right(o), vertical = o->VerticalStart != 0;
  auto coordinate = [&](const sPoint &p) { return vertical ? p.x : p.y; };
  auto beyond = [&](double value, double limit) { return right ? value > limit : value < -limit; };
  auto further = [&](const sPoint &p) {
    return right ? coordinate(p) < coordinate(*kickout) : coordinate(p) > coordinate(*kickout);
  };
  // Both walks start from an end of the outline and stop where it has gone well into the turn, so
  // the swing-out is looked for near the start. w / 1.95 is a little over half the width (1333 for
  // w = 2600, against 1300), so the inner side of a body centred on the axis does not stop the
  // walk.
  for (sPLineVertex *v = line.GetFirstVertex(); v && !beyond(coordinate(v->Point), w / 1.95); v = v->NextVertex())
    if (further(v->Point)) *kickout = v->Point;
  // The outline may return to the start side at its far end, hence a second walk backwards, this
  // one with a limit of a full width.
  for (sPLineVertex *v = line.GetLastVertex(); v && !beyond(coordinate(v->Point), w); v = v->PreviousVertex())
    if (further(v->Point)) *kickout = v->Point;
}

// A closed polyline of the vertices with their bulges.
DwgEntity *AddPolyline(DwgEntity *target, const std::vector<sPLineVertex> &vertices, bool closed) {
  DwgEntityPLine *p = NewDwgPLine(target);
  if (!p) return nullptr;
  p->PLine.Closed = closed ? 1 : 0;
  for (const sPLineVertex &v : vertices) p->PLine.Add(&v.Point, v.Bulge, 0, 0, nullptr);
  return &p->Entity;
}

// ---- Clipping ------------------------------------------------------------------------------------------

// Cuts one polyline to the window: the kept pieces as vertex runs.
std::vector<std::vector<sPLineVertex>> ClipPolyline(const sPLine &line, const Window &w) {
  // Parallel lists: bulges[i] belongs to the segment from points[i] to points[i + 1].
  std::vector<sPoint> points;
  std::vector<double> bulges;
  for (sPLineVertex *v = line.GetFirstVertex(); v; v = v->NextVertex()) {
    points.push_back(v->Point);
    bulges.push_back(v->Bulge);
  }
  // A closed polyline is opened by repeating its first vertex at its end.
  if (line.Closed && points.size() > 1) {
    points.push_back(points.front());
    // A filler that keeps the lists equally long. The closing segment's bulge is that of the
    // original last vertex, already in the list.
    bulges.push_back(0.0);
  }
  std::vector<std::vector<sPLineVertex>> pieces;
  std::vector<sPLineVertex> current;
  auto vertex = [](const sPoint &p, double bulge) {
    sPLineVertex v{};
    v.Point = p;
    v.Bulge = bulge;
    return v;
  };
  auto close = [&]() {
    // A run needs two vertices to be a line. Clearing it makes the next inside part start a new
    // piece.
    if (current.size() > 1) pieces.push_back(current);
    current.clear();
  };
  // A single vertex has no segment for the loop below to cut, so it is tested directly. A polyline
  // without vertices gives no pieces.
  if (points.size() == 1) {
    if (w.Inside(points[0])) pieces.push_back({vertex(points[0], 0.0)});
    return pieces;
  }
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const Segment s(points[i], points[i + 1], bulges[i]);
    // The segment is cut at every place it meets one of the four border lines. Between two
    // neighbouring cuts it stays on the same side of each, so one point decides for the whole
    // interval.
    std::vector<double> ts{0.0, 1.0};
    s.Crossings(w.minX, true, &ts);
    s.Crossings(w.maxX, true, &ts);
    s.Crossings(w.minY, false, &ts);
    s.Crossings(w.maxY, false, &ts);
    std::sort(ts.begin(), ts.end());
    for (size_t k = 0; k + 1 < ts.size(); ++k) {
      const double t0 = ts[k], t1 = ts[k + 1];
      // Passing exactly through a corner gives the same parameter twice, for x and for y; the
      // empty interval between them is skipped so that it adds no double vertex.
      if (t1 - t0 <= 0.0) continue;
      // Example: a line from x = -10 to 30 and a window from 0 to 20 give cuts at 0.25 and 0.75.
      // The middles lie at x = -5, 10 and 25, so just the middle interval is kept, from x = 0 to
      // 20.
      if (!w.Inside(s.At((t0 + t1) / 2.0))) {
        close();
        continue;
      }
      const sPoint p0 = s.At(t0);
      if (current.empty()) current.push_back(vertex(p0, 0.0));
      // A vertex carries the bulge of the segment that follows it. The end vertex is therefore
      // added with 0 and gets its real bulge here if the run goes on, or stays at 0 as the last
      // vertex of the piece.
      current.back().Bulge = s.BulgeBetween(t0, t1);
      current.push_back(vertex(s.At(t1), 0.0));
    }
  }
  // A run that is still inside at the polyline's end has met no outside interval to finish it.
  close();
  return pieces;
}

}  // namespace

// ---- Shared helpers --------------------------------------------------------------------------------

double TemplatePathFactor(const PathHeader *path) {
  const double f = path ? path->HostData.DBUnitToDwgDistanceFactor : 0.0;
  // Never 0, so a length multiplied by it does not vanish and the kerb's hatching loop, which
  // steps by a multiple of it, comes to an end.
  return f == 0.0 ? 1.0 : f;
}

double TemplateLengthInDB(const TemplateLength &length) {
  // A missing unit makes the length 0, whatever its value.
  return length.Unit ? length.Value * length.Unit->Factor : 0.0;
}

DwgEntity *AddTemplateLine(DwgEntity *target, const sPoint &a, const sPoint &b) {
  DwgEntityLine *line = NewDwgLine(target);
  if (!line) return nullptr;
  line->StartPt = a;
  line->EndPt = b;
  return &line->Entity;
}

DwgEntity *AddTemplateText(DwgEntity *target, const char16_t *text, const sPoint &at, double height, double rotation,
                           double widthFactor) {
  // Nothing is added for an empty text. DrawTemplateRadiusDimension relies on this when it has no
  // label and passes an empty name.
  if (!text || !text[0]) return nullptr;
  DwgEntityText *t = NewDwgText(target);
  if (!t) return nullptr;
  CopyTosChar(SCHAR_TAG, &t->Text, text);
  t->InsertPoint = t->JustificationPoint = at;
  t->Height = height;
  t->Angle = rotation;
  t->WidthFactor = widthFactor;
  return &t->Entity;
}

bool ReadsUpright(double direction) {
  const double a = modAngle(direction);
  // The two limits are treated differently on purpose of one reading direction: text going
  // straight up (90 degrees) counts as upright, text going straight down (-90) does not. The small
  // tolerance keeps rounding near a quarter turn from flipping a label.
  return a > -GEN_HALF_PI + 1e-9 && a <= GEN_HALF_PI + 1e-9;
}

sPoint TemplateAlong(const sPoint &p, double distance, double direction) {
  // A negative distance goes the opposite way, which the callers use to step back; the height z is
  // kept.
  return sPoint{p.x + distance * std::cos(direction), p.y + distance * std::sin(direction), p.z};
}

double TemplateStartHeading(PathHeader *path) {
  PathPoint *first = path ? PathFirstPoint(path) : nullptr;
  // The unit's angle points against the direction of travel, so half a turn is added. The bearings
  // of the turns and the side of the kerb are worked out from the same convention.
  return first ? modAngle(FirstUnitAngle(first) + GEN_PI) : 0.0;
}

// ---- The steps ---------------------------------------------------------------------------------------

int32_t ConfigureTemplateModel(const TemplatePrinterOptions *o, DwgEntity *, PathHeader *path) {
  auto *m = path ? static_cast<PathModel *>(path->Models.Head) : nullptr;
  if (!o || !m) return -1;
  if (o->LimitByRadius) {
    m->LimitSteeringMode = 4;
    // Stored as whole database units; the fraction is cut off. The path's drawing factor is not
    // applied here, unlike in the lengths driven along the path.
    m->LimitSteeringRadius = int32_t(TemplateLengthInDB(o->LimitingRadius));
    m->LimitSteeringRadiusBasis = o->RadiusBasis;
  } else {
    m->LimitSteeringMode = 0;
  }
  // Held in thousandths: 70.5 is stored as 70500. An option of 0 or less leaves the limit the
  // model already has.
  if (o->MaxOverturnAngle > 0.0) m->MaxOverturnAngle = int32_t(o->MaxOverturnAngle * 1000.0);
  m->LimitForDynamics = 0;
  SteeringAndPathUnitOffsetDetails &f = m->SteeringAndPathUnitOffset[0];
  f.SelectedMode = o->SteeringMode;
  f.SpeedInUnits = o->Speed;
  f.SpeedUnits = o->SpeedUnit;
  f.LtoLDistanceInUnits = o->LockToLockDistance;
  f.LtoLUnits = o->LockToLockUnit;
  m->PathUnitOffsetType[0] = 11;
  m->PathUnitNumber[0] = 0;
  m->PathUnitOffsetTypePosition[0] = 10;
  m->PathUnitOffsetDirection[0] = 1;
  m->PathUnitOffsetLeft[0] = m->PathUnitOffsetRight[0] = 0;
  m->MaxPathSectionLength = 2000000000;
  // Has to follow the assignments above, because the model's derived values are worked out from
  // them. The last point, from which the next section starts, is brought up to date after that.
  CalculateModelValues(path, m);
  if (PathPoint *last = PathLastPoint(path)) CalculateSpinePointsFromAngles(path, last, 1);
  return 1;
}

void FindTemplateTurnCentre(const TemplatePrinterOptions *o, DwgEntity *target, PathHeader *path, double largest,
                            sPoint *centre) {
  // When any of these is missing, *centre keeps the value the caller gave it.
  if (!o || !path || !centre || ConfigureTemplateModel(o, target, path) != 1 || !path->SpineVehicle) return;
  const double factor = TemplatePathFactor(path);
  const bool right = Right(o);
  // The trial turns through at least 270 degrees even when the template's largest turn is smaller,
  // so that the steering has the distance to build up: 90 becomes 270, while 360 stays.
  double a = largest <= 270.0 ? 270.0 : largest;
  double arc = 2.0 * GEN_PI * MinCentreLineRadius(path) * a / 360.0;
  const double side = Positive(o->SideOverturn, factor), exit = Positive(o->ExitOverturn, factor);
  const double startAngle = FirstUnitAngle(PathFirstPoint(path));
  if (a > 300.0 && side <= 0.0 && exit <= 0.0) {
    arc /= 2.0;
    DriveBearing(path, o, startAngle + (right ? -GEN_HALF_PI : GEN_HALF_PI), arc, 0.0, 0.0);
  }
  const double turn = (180.0 - a) * kDegree;
  const double bearing = FirstUnitAngle(PathLastPoint(path)) + (right ? turn : -turn);
  DriveBearing(path, o, bearing, 6.0 * path->SpineVehicle->OverallLength + arc + 5.0 * side + 5.0 * exit, side, exit);

  // The point where the steering goes furthest into the turn.
  PathPoint *chosen = PathFirstPoint(path);
  for (PathPoint *p = chosen ? NextRecord(chosen) : nullptr; p; p = NextRecord(p)) {
    const double v = p->VirtualSteeringAngle, before = PrevRecord(p)->VirtualSteeringAngle;
    // A right turn steers towards negative angles, a left turn towards positive ones. The strict
    // comparisons pick the first point of a stretch at constant lock: with 0, -10, -30, -30, -5 it
    // is the first -30.
    if (right ? (v < before && v < chosen->VirtualSteeringAngle) : (v > before && v > chosen->VirtualSteeringAngle))
      chosen = p;
  }
  PathSection *main = PathLastSection(path);
  const double interval = main && main->Model ? main->Model->StorageIntervalInDU : 0.0;
  // A step much shorter than the storage interval places its two positions too close together to
  // fix a centre well, so the point before it is used. Without a model the interval is 0 and this
  // does not apply.
  if (chosen && PrevRecord(chosen) && chosen->StepLengthInDU < interval / 10.0) chosen = PrevRecord(chosen);
  if (chosen && PrevRecord(chosen)) {
    const UnitLocation &before = PathPointUnits(PrevRecord(chosen))[0];
    sPoint found{};
    // The centre follows from the first unit's position before the step and its point after it. A
    // result other than 0 leaves *centre unchanged.
    if (CalcCenterOfTurn(before.EFCutInPtOffset, &before, &PathPointUnits(chosen)[0].Point, &found) == 0) *centre = found;
  }
  DropAllSections(path);
  // The trial drives no approach straight, but the drawn turns do, so the centre is moved ahead by
  // the approach length along the start heading.
  if (Approach(o))
    *centre = TemplateAlong(*centre, TemplateLengthInDB(o->ApproachLength) * factor, TemplateStartHeading(path));
}

double DrawTemplateTurn(const TemplatePrinterOptions *o, DwgEntity *target, PathHeader *path, double a, double h,
                        sPoint *kickout, const sPoint *centre, sPoint *nearest, double *innerWheel, uint32_t *stopped) {
  // Cleared before the tests, so the caller finds no old error bits even when the function returns
  // 0.0 for a turn it could not draw.
  if (stopped) *stopped = 0;
  if (!o || !path || !path->SpineVehicle || ConfigureTemplateModel(o, target, path) != 1) return 0.0;
  const double factor = TemplatePathFactor(path);
  const bool right = Right(o);
  PathPoint *first = PathFirstPoint(path);
  // The turn begins with the wheels straight, whatever was left on the first point earlier. The
  // path must hold that point on entry.
  first->PhysicalSteeringAngle = first->VirtualSteeringAngle = first->VirtualSecondarySteeringAngle = 0.0;
  if (Approach(o)) {
    // TemplateSection requests a steering angle of 0, so the approach runs straight for left and
    // right turns alike.
    PathSection *s = TemplateSection(path, kCommandClassic, kDriveLeft, TemplateLengthInDB(o->ApproachLength) * factor);
    if (s) {
      s->RequestedRearSteering = 0.5;
      CalculateSectionSteps(path, s, 0);
    }
  }
  // The share of the least turning circle: radius 10 and 90 degrees give 2 * pi * 10 * 90 / 360 =
  // 15.7.
  double arc = 2.0 * GEN_PI * MinCentreLineRadius(path) * a / 360.0;
  double side = Positive(o->SideOverturn, factor);
  const double exit = Positive(o->ExitOverturn, factor);
  const double startAngle = FirstUnitAngle(first);
  // Near a full circle the final bearing lies close to the start's, so one bearing section could
  // not express the turn. The first section gets half the arc as its length and an aim three
  // quarters of the way round; the second one then heads for the real bearing.
  if (a > 280.0) {
    arc /= 2.0;
    // The side overturn lengthens the first half in drawing units, like every other length here.
    DriveBearing(path, o, startAngle + (right ? -GEN_HALF_PI : GEN_HALF_PI), arc + side, side, 0.0);
    // The side overturn has been given to the first half and must not be applied again in the
    // second.
    side = 0.0;
  }
  // The start angle points backwards, so the heading after a right turn is start angle + 180 - a.
  // With start angle 180 (heading 0) and a = 90 the bearing is 270, the same as -90: a quarter
  // turn to the right.
  const double turn = (180.0 - a) * kDegree;
  // The length covers the arc and the overturn at the exit, plus six vehicle lengths of run-out
  // after the turn.
  DriveBearing(path, o, startAngle + (right ? turn : -turn), 6.0 * path->SpineVehicle->OverallLength + arc + 5.0 * exit,
               side, exit);

  // A turn whose section failed (a combination past its articulation limit at full lock) is drawn to
  // where it stopped: the angle it reached is returned for the template's notes.
  double turned = a;
  const PathSection *main = PathLastSection(path);
  if (main && (main->StatusFlags & kSectionFailed)) {
    // Capped at the turn asked for. A section that failed after turning at least that far
    // therefore still counts as complete: the tests turned == a below compare with this same
    // value.
    turned = std::min(a, TurnedDegrees(path, right));
    if (stopped && PathLastPoint(path)) *stopped = PathLastPoint(path)->StatusFlags & kPointErrorBits;
  }
  // The label where the steering starts to unwind, found walking back from the end; a turn that stopped
  // short has none (its notes say how far it got).
  bool passed = false;
  for (PathPoint *p = PathLastPoint(path) && turned == a ? PrevRecord(PathLastPoint(path)) : nullptr; p; p = PrevRecord(p)) {
    const double here = std::fabs(p->VirtualSteeringAngle), after = std::fabs(NextRecord(p)->VirtualSteeringAngle);
    // Walking back, the steering grows while it was being unwound. With sizes 0, 20, 30, 30, 15, 0
    // the points 15 and the later 30 set passed, and the label goes to the earlier 30, the first
    // found that is not greater than its successor. Equal zeros on the final straight do not set
    // passed.
    if (here > after) {
      passed = true;
    } else if (passed) {
      DrawTemplateAngleLabel(o, target, path, &p->FrontPathLocationPoint, TemplateStartHeading(path), a,
                             path->SpineVehicle->OverallLength, h, o->TurnLeft);
      break;
    }
  }
  // This, the label and the inner radius all read the driven path, so they have to come before the
  // sections are dropped.
  DrawTemplateEnvelopes(o, target, path, 0);
  // The inner wheel radius is measured on turns that completed: a unit folding up past its limit sweeps
  // its wheels across the centre, which no driver's turn does.
  if (centre && innerWheel && turned == a) LowerInnerWheelRadius(path, *centre, innerWheel);

  if (kickout) {
    // The outline is drawn a second time into a temporary drawing, so that just this turn's
    // polylines are measured and not what the target already holds.
    DwgEntityDrawing *measuring = NewDwgDrawing(1);
    DwgEntityView *view = measuring ? WorldViewPtr(measuring) : nullptr;
    if (view) {
      // The last argument leaves out spaced outlines and wheel paths, so the body envelope is what
      // gets measured. If the options do not ask for that envelope, kick-out and nearest point
      // stay as they were.
      DrawTemplateEnvelopes(o, &view->Entity, path, 1);
      const double w = path->SpineVehicle->OverallWidth;
      for (DwgEntity *e = GetFirstSubDwgEntity(&view->Entity); e; e = NextRecord(e))
        if (e->Header.StructID == STRUCTID_DwgEntityPLine)
          MeasurePolyline(o, reinterpret_cast<DwgEntityPLine *>(e)->PLine, w, kickout, centre, nearest);
    }
    // Takes the temporary outlines with it; the measurements have been copied out as plain points
    // by now.
    DropDwgDrawing(&measuring);
  }
  DropAllSections(path);
  return turned;
}

int32_t DrawTemplateEnvelopes(const TemplatePrinterOptions *o, DwgEntity *target, PathHeader *path, int32_t measuring) {
  if (!o || !path || !target) return -1;
  const uint32_t f = o->DrawingFlags;
  const bool spaced = !measuring && (f & TEMPLATE_SpacedOutlines) && o->OutlineInterval.Unit;
  // The interval is cut to whole database units. When measuring, wheel paths are off whatever the
  // options say, since they would disturb the body's kick-out.
  return DrawThroughPreview(path, target, (f & TEMPLATE_BodyEnvelope) != 0, spaced,
                            int32_t(TemplateLengthInDB(o->OutlineInterval)), !measuring && (f & TEMPLATE_WheelPaths), 0);
}

// The vehicle as it stands at the path's start, outlines only.
int32_t DrawTemplateStartVehicle(PathHeader *path, DwgEntity *target) {
  return DrawThroughPreview(path, target, false, false, 0, false, POSITION_Start);
}

void DrawTemplateAngleLabel(const TemplatePrinterOptions *o, DwgEntity *target, PathHeader *path, const sPoint *point,
                            double F, double a, double length, double h, int32_t turnLeft) {
  if (!point || a == 0.0) return;
  // The heading after the turn: a right turn of 90 from a heading of 90 degrees leaves along 0, a
  // left turn along 180.
  const double D = turnLeft ? F + a * kDegree : F - a * kDegree;
  const sPoint p1 = TemplateAlong(*point, length, D);
  const sPoint marker = TemplateAlong(p1, 5.0 * h, D);
  DrawTemplateMarker(o, target, path, &marker, D, 3.0 * h, h);
  const std::u16string text = [&] {
    // The angle is shown to the nearest whole degree, 89.6 as 90. The digits are plain ASCII, so
    // widening them one by one is enough.
    const std::string digits = std::to_string(int32_t(std::lround(a)));
    return std::u16string(digits.begin(), digits.end()) + u"\u00B0";
  }();
  // Half a text height to the right of the line, so that text of height h lies centred on it.
  const sPoint at = TemplateAlong(TemplateAlong(p1, 6.0 * h, D), 0.5 * h, D - GEN_HALF_PI);
  // A label that would read upside down (D more than a quarter turn from the reading direction) is turned
  // half a turn and started at the far corner of the same box, so it reads upright where it stood.
  if (!ReadsUpright(D)) {
    const double width = TemplateTextWidth(int32_t(text.size()), h, 1.0);
    AddTemplateText(target, text.c_str(), TemplateAlong(TemplateAlong(at, width, D), h, D + GEN_HALF_PI), h,
                    modAngle(D + GEN_PI), 1.0);
    return;
  }
  AddTemplateText(target, text.c_str(), at, h, D, 1.0);
}

void DrawTemplateMarker(const TemplatePrinterOptions *, DwgEntity *target, PathHeader *, const sPoint *point,
                        double direction, double size, double) {
  if (!point || !target || size <= 0.0) return;
  const double half = size / 2.0, c = std::cos(direction), s = std::sin(direction);
  // Maps a corner given in the marker's own axes, x along the direction and y to its left, into
  // the drawing.
  auto at = [&](double x, double y) { return sPoint{point->x + x * c - y * s, point->y + x * s + y * c, point->z}; };
  const sPoint corners[4] = {at(-half, -half), at(half, -half), at(half, half), at(-half, half)};
  for (int32_t i = 0; i < 4; ++i) AddTemplateLine(target, corners[i], corners[(i + 1) % 4]);
  // A diagonal and an arrow head pointing along the direction.
  AddTemplateLine(target, corners[0], corners[2]);
  AddTemplateLine(target, corners[2], at(0.0, half));
  AddTemplateLine(target, corners[2], at(half, 0.0));
}

void DrawTemplateRadiusDimension(const TemplatePrinterOptions *o, DwgEntity *target, PathHeader *, const sPoint *centre,
                                 double B, double A, double r, const char16_t *label, double h) {
  // Written as a negated test so that a radius that is not a number is refused as well as 0 and
  // the -1 which DrawTemplateRadii uses for unknown.
  if (!centre || !target || !(r > 0.0)) return;
  // Angle A = 90 points along B, and greater angles go clockwise: with B = 0, A = 180 points to
  // -90 degrees and A = 0 to 90.
  const double D = B - (A - 90.0) * kDegree;
  const sPoint end = TemplateAlong(*centre, r, D);
  AddTemplateLine(target, *centre, end);
  AddTemplateLine(target, end, TemplateAlong(end, h, D + GEN_PI + kArrowHalfAngle));
  AddTemplateLine(target, end, TemplateAlong(end, h, D + GEN_PI - kArrowHalfAngle));

  char16_t unit[32] = u"";
  if (o) GetUnitAbbreviation(o->DrawingUnits.Unit, unit, 32);
  char16_t number[96];
  std::u16string value = FormatDoubleUnits(r, unit, 0, 2, 1, number, 96);
  std::u16string name;
  if (label) {
    char16_t minimum[64];
    GetPNCoreString(10465, minimum, int32_t(sizeof minimum), nullptr, nullptr, nullptr, nullptr);
    value += u" ";
    value += minimum;
    name = label;
  }
  // Both texts are placed by the longer one so that they start together. The 0.6 has to match the
  // width factor passed to AddTemplateText below.
  const double longer = TemplateTextWidth(int32_t(std::max(value.size(), name.size())), h, 0.6);
  // The texts end 0.9r along the line; a line too short to hold them (a small radius near the turn centre,
  // where the other dimensions meet) has them beyond its arrow instead, clear of the centre.
  const double textEnd = longer <= 0.9 * r ? 0.9 * r : r + h + longer;
  // Turned by half a circle, the texts start at the far end and run back towards the centre,
  // covering the same stretch. The offsets swap sides as well, so the value still stands above the
  // line and the name below it.
  if (!ReadsUpright(D)) {
    const sPoint base = TemplateAlong(*centre, textEnd, D);
    AddTemplateText(target, value.c_str(), TemplateAlong(base, 0.2 * h, D - GEN_HALF_PI), h, D + GEN_PI, 0.6);
    AddTemplateText(target, name.c_str(), TemplateAlong(base, 1.2 * h, D + GEN_HALF_PI), h, D + GEN_PI, 0.6);
  } else {
    const sPoint base = TemplateAlong(*centre, textEnd - longer, D);
    AddTemplateText(target, value.c_str(), TemplateAlong(base, 0.2 * h, D + GEN_HALF_PI), h, D, 0.6);
    AddTemplateText(target, name.c_str(), TemplateAlong(base, 1.2 * h, D - GEN_HALF_PI), h, D, 0.6);
  }
}

int32_t DrawTemplateRadii(const TemplatePrinterOptions *o, DwgEntity *target, PathHeader *path, double h,
                          double largest, const sPoint *centre, double measuredInner) {
  if (!o || !path || !centre || ConfigureTemplateModel(o, target, path) != 1 || !path->SpineVehicle) return -1;
  double outer = -1.0, inner = -1.0, body = -1.0;
  if (GetVehicleTurnRadii(path, PathLastPoint(path), nullptr, nullptr, TemplatePathFactor(path),
                          MinCentreLineRadius(path), &outer, &inner, &body, nullptr) != 1)
    return -1;
  // If the steady-turn calculation yields no inner radius, the least one measured on the drawn
  // turns stands in. If that is unknown too, it is still negative and its dimension is skipped.
  if (!(inner > 0.0)) inner = measuredInner;
  const bool right = Right(o);
  const double F = TemplateStartHeading(path);
  // A tick of length h outside the outer circle every 30 degrees, four of them for a turn of 90.
  // The tolerance keeps the last tick when largest is a hair below a multiple of 30.
  for (double angle = 0.0; angle <= largest + 1e-9; angle += 30.0) {
    // Angle 0 points from the centre to where the vehicle starts: to the left of the heading for a
    // right turn, to the right for a left turn.
    const double d = right ? F - (angle - 90.0) * kDegree : F + (angle - 90.0) * kDegree;
    AddTemplateLine(target, TemplateAlong(*centre, outer, d), TemplateAlong(*centre, outer + h, d));
  }
  for (double d : {F + GEN_HALF_PI, F})
    AddTemplateLine(target, TemplateAlong(*centre, -h, d), TemplateAlong(*centre, h, d));
  // Fits both sides to the dimension's rule B - (A - 90). For a left turn, B = F + 180 and A =
  // -angle give F + angle - 90, the same direction as the ticks above.
  const double B = right ? F : F + GEN_PI, sign = right ? 1.0 : -1.0;
  auto dimension = [&](uint32_t textID, double r, double angle) {
    char16_t label[64];
    GetPNCoreString(textID, label, int32_t(sizeof label), nullptr, nullptr, nullptr, nullptr);
    DrawTemplateRadiusDimension(o, target, path, centre, B, sign * angle, r, label, h);
  };
  if (o->DrawingFlags & TEMPLATE_WheelPaths) {
    // The three dimensions go at different parts of the turn so that their texts keep apart: 90,
    // 45 and 67.5 degrees for a turn of 90.
    dimension(10483, outer, largest);
    dimension(10484, inner, largest / 2.0);
  }
  if (o->DrawingFlags & TEMPLATE_BodyEnvelope) dimension(10485, body, 3.0 * largest / 4.0);
  return 1;
}

int32_t DrawTemplateCircles(const TemplatePrinterOptions *o, DwgEntity *target, PathHeader *path, const sPoint *centre,
                            double h) {
  // Both radii need a unit, even when one circle is wanted. Nothing to draw still counts as
  // success.
  if (!o || !centre || !o->OuterCircleRadius.Unit || !o->InnerCircleRadius.Unit) return 1;
  const bool outerOn = (o->DrawingFlags & TEMPLATE_OuterCircle) != 0, innerOn = (o->DrawingFlags & TEMPLATE_InnerCircle) != 0;
  if (!outerOn && !innerOn) return 1;
  const double factor = TemplatePathFactor(path);
  const double outer = std::fabs(TemplateLengthInDB(o->OuterCircleRadius)) * factor;
  const double inner = std::fabs(TemplateLengthInDB(o->InnerCircleRadius)) * factor;
  struct Circle {
    double r, angle;
  };
  std::vector<Circle> circles;
  if (outerOn && innerOn) {
    const double big = std::max(outer, inner), small = std::min(outer, inner);
    // Two equal circles are drawn and dimensioned once. Otherwise the dimensions are set 20
    // degrees apart, the smaller at 80 and the larger at 100, so that their texts do not fall on
    // each other.
    if (big == small) circles.push_back({big, 90.0});
    else circles = {{small, 80.0}, {big, 100.0}};
  } else {
    circles.push_back({outerOn ? outer : inner, 90.0});
  }
  const double B = path ? FirstUnitAngle(PathFirstPoint(path)) : 0.0;
  for (const Circle &c : circles) {
    if (!(c.r > 0.0)) continue;
    if (DwgEntityCircle *circle = NewDwgCircle(target)) {
      circle->Center = *centre;
      circle->Radius = c.r;
    }
    DrawTemplateRadiusDimension(o, target, path, centre, B, c.angle, c.r, nullptr, h);
  }
  return 1;
}

void DrawTemplateKerb(const TemplatePrinterOptions *o, DwgEntity *target, PathHeader *path) {
  if (!o || !path || !path->SpineVehicle || !(o->DrawingFlags & TEMPLATE_Kerb) || !o->KerbOffset.Unit) return;
  PathPoint *first = PathFirstPoint(path);
  if (!first) return;
  const double factor = TemplatePathFactor(path), m = kMetre * factor;
  const UnitLocation &u = PathPointUnits(first)[0];
  // The unit's angle points backwards, so minus a quarter turn is the vehicle's left. The kerb
  // thus lies on the outside of the turn, where the kick-out goes.
  const double side = Right(o) ? u.Angle - GEN_HALF_PI : u.Angle + GEN_HALF_PI;
  const double w = path->SpineVehicle->OverallWidth;
  sPoint start = TemplateAlong(u.Point, w / 2.0 + TemplateLengthInDB(o->KerbOffset) * factor, side);
  // One metre ahead of the front: along the backward angle the least x is the foremost end of the
  // body. The line then runs back from here, and the two extra metres below leave one at each end.
  start = TemplateAlong(start, SpineVehicleUnits(path->SpineVehicle)[0].BodyMinX - m, u.Angle);
  double length = path->SpineVehicle->OverallLength + 2.0 * m;
  if (Approach(o)) {
    const double approach = TemplateLengthInDB(o->ApproachLength) * factor;
    // A step of -approach along the backward angle goes ahead, so the kerb accompanies the whole
    // approach and still reaches behind the vehicle.
    start = TemplateAlong(start, -approach, u.Angle);
    length += approach;
  }
  AddTemplateLine(target, start, TemplateAlong(start, length, u.Angle));
  // Slanted hatch strokes every third of a metre on the side away from the vehicle, about 36 of
  // them for a vehicle of 10 m (a line of 12 m).
  for (double d = 0.0; d < length; d += m / 3.0) {
    const sPoint p = TemplateAlong(start, d, u.Angle);
    AddTemplateLine(target, p, TemplateAlong(TemplateAlong(p, m / 6.0, side), m / 6.0, u.Angle));
  }
}

void DrawTemplateKickout(const TemplatePrinterOptions *o, DwgEntity *target, PathHeader *path, const sPoint *K,
                         double *kickout) {
  if (kickout) *kickout = 0.0;
  // A point of (0, 0) stands for no swing-out found; the reported kick-out is then 0.
  if (!o || !path || !path->SpineVehicle || !K || (K->x == 0.0 && K->y == 0.0)) return;
  const bool right = Right(o), vertical = o->VerticalStart != 0;
  const double coordinate = vertical ? K->x : K->y;
  // How far the outline passes the vehicle's own side. For a right turn with a coordinate of -1.6
  // and a width of 2.5 it is 1.6 - 1.25 = 0.35. This takes the vehicle to start centred on the
  // axis.
  const double k = (right ? -coordinate : coordinate) - path->SpineVehicle->OverallWidth / 2.0;
  // Reported before the test below, so the caller can receive a negative value, for an outline
  // that stayed within the vehicle's width, although nothing is drawn.
  if (kickout) *kickout = k;
  if (!(k > 0.0)) return;
  // Outwards: across the start heading, away from the turn.
  const double outwards = vertical ? (right ? GEN_PI : 0.0) : (right ? -GEN_HALF_PI : GEN_HALF_PI);
  const double factor = TemplatePathFactor(path), height = 0.2 * kMetre * factor;
  const sPoint from = TemplateAlong(*K, -k, outwards);
  AddTemplateLine(target, from, *K);
  // An arrow head at each end of the dimension line; back is the direction from the tip to the
  // other end, where the barbs lie.
  for (const auto &[tip, back] : {std::pair{*K, outwards + GEN_PI}, std::pair{from, outwards}}) {
    AddTemplateLine(target, tip, TemplateAlong(tip, height, back + kArrowHalfAngle));
    AddTemplateLine(target, tip, TemplateAlong(tip, height, back - kArrowHalfAngle));
  }
  char16_t unit[32] = u"", number[96], text[256];
  GetUnitAbbreviation(o->DrawingUnits.Unit, unit, 32);
  FormatDoubleUnits(k, unit, 0, 2, 1, number, 96);
  GetPNCoreString(11417, text, int32_t(sizeof text), number, nullptr, nullptr, nullptr);
  AddTemplateText(target, text, TemplateAlong(*K, height, outwards), height, 0.0, 0.6);
}

int32_t DrawTemplateCentreDimension(const TemplatePrinterOptions *o, DwgEntity *target, PathHeader *path,
                                    const sPoint *centre, double h, const sPoint *nearest) {
  // No nearest point was measured, as when the body envelope is off; that is not an error.
  if (!centre || !nearest || (nearest->x == 0.0 && nearest->y == 0.0)) return 1;
  const double d = Distance(*centre, *nearest);
  if (!(d > 0.0)) return 1;
  // The dimension runs from the centre to the nearest outline point: the angle is chosen so that the
  // radius dimension's direction B - (A - 90 degrees) is the direction from the centre to that point.
  const double B = path ? FirstUnitAngle(PathFirstPoint(path)) : 0.0;
  // The dimension's rule solved for A. With B = 180 and the point at 90 degrees, A is 90 + 90 =
  // 180, and B - (A - 90) gives 90 again.
  double A = 90.0 + (B - CalcAngle(centre, nearest)) / kDegree;
  A = std::fmod(A, 360.0);
  // fmod can leave a negative angle, which is moved into the range from 0 to 360.
  if (A < 0.0) A += 360.0;
  DrawTemplateRadiusDimension(o, target, path, centre, B, A, d, nullptr, h);
  return 1;
}

void ClipTemplateToWindow(const TemplatePrinterOptions *o, DwgEntity *target, PathHeader *path, const sPoint *centre) {
  if (!o || !path || !centre || ConfigureTemplateModel(o, target, path) != 1 || !path->SpineVehicle) return;
  // The half side of the window: a radius of 10 and a vehicle of 15 give 1.2 * 25 = 30 on each
  // side of the centre.
  ClipTemplateEntitiesToSquare(target, *centre, 1.2 * (MinCentreLineRadius(path) + path->SpineVehicle->OverallLength));
}

void ClipTemplateEntitiesToSquare(DwgEntity *target, const sPoint &centre, double half) {
  LinkedList *list = DwgEntityList(target);
  if (!list || !(half > 0.0)) return;
  const Window w{centre.x - half, centre.y - half, centre.x + half, centre.y + half};
  std::vector<DwgEntity *> originals;
  // The entities are listed first because the loop below adds pieces to the same target and drops
  // originals. Walking the live list would reach the new pieces and step on from dropped entities.
  for (auto *e = static_cast<DwgEntity *>(list->Head); e; e = NextRecord(e)) originals.push_back(e);
  for (DwgEntity *e : originals) {
    if (e->Header.StructID == STRUCTID_DwgEntityText) {
      auto *t = reinterpret_cast<DwgEntityText *>(e);
      // Texts are not cut. One of fewer than two characters goes when its insertion point lies
      // outside the window; longer ones stay wherever they are.
      if (sCharLen(t->Text) < 2 && !w.Inside(t->InsertPoint)) DropDwgEntity(e);
      continue;
    }
    // Lines, circles and other entities stay whole, even outside the window.
    if (e->Header.StructID != STRUCTID_DwgEntityPLine) continue;
    auto *p = reinterpret_cast<DwgEntityPLine *>(e);
    for (const std::vector<sPLineVertex> &piece : ClipPolyline(p->PLine, w)) {
      auto *made = reinterpret_cast<DwgEntityPLine *>(AddPolyline(target, piece, false));
      // The pieces take over the original's attributes, so this has to happen before the original
      // is dropped. A polyline wholly outside has no pieces and simply disappears.
      if (made) CopyDwgEntityAttribs(e->Drawing, &made->Attribs, e->Drawing, &p->Attribs);
    }
    DropDwgEntity(e);
  }
}
