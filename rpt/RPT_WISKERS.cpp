/*
** Steering whiskers (see RPT_WISKERS.h).
*/
#include "rpt/RPT_WISKERS.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SETTINGS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_CLASSIC.h"
#include "drv/DRV_STEP.h"
#include "drv/DRV_STEPGEOM.h"
#include "general/GEN_COLOUR.h"
#include "general/GEN_VERSION.h"
#include "inc/GlobalVariables.h"
#include "rpt/RPT_DRAW.h"
#include "rpt/RPT_REPHNDLR.h"

#include <algorithm>
#include <cmath>

namespace {

// Percentages for DimRGBColour: the lines of start and end whiskers take 75, the preview templates
// of the envelopes 66.
constexpr int32_t kEndWhiskerShade = 75, kTemplateShade = 66;
// Bits of the block's Show value for the whiskers at the path's end. Start whiskers ignore them
// and need only a Show that is not 0.
constexpr uint32_t kEndWhiskersForward = 1, kEndWhiskersReverse = 2;
// Either bit in SpineVehicleCapability is enough to leave the vehicle without whiskers.
constexpr int32_t kNoSteeringCapability = 4 | 8;
// Multiples of the vehicle's overall length: a 10 m vehicle gets 40 m whiskers at the section
// start and 25 m ones at the path's end.
constexpr double kStartLengths = 4.0, kEndLengths = 2.5;
constexpr uint32_t kWhiskerStop = 1, kWhiskerStartStop = 65;
// The preview templates a whisker envelope is drawn with: the block's preview flag bit and pointer.
struct WhiskerTemplate {
  uint32_t bit;
  // An index into gGlobals->PreviewSubReports, not an address.
  int32_t pointer;
};
// The order matters: the entry in first place supplies the outline sub-report for the whole table
// and is the one drawn with kWhiskerDrawingFlag.
constexpr WhiskerTemplate kWhiskerTemplates[] = {{0x1, 0}, {0x4, 2}};
constexpr uint32_t kWhiskerDrawingFlag = 32;

PathPoint *LastPathPoint(PathHeader *path) { return static_cast<PathPoint *>(path->Points.Tail); }

// 50000 gives 0.5; a negative share gives 0 and one above 100000 gives 1.
double Fraction(int32_t share) { return std::clamp(share / 100000.0, 0.0, 1.0); }

// The fractions of one kind's two shares to draw, larger first; the second is 0 when not drawn.
void OrderedFractions(int32_t share1, int32_t share2, double out[2]) {
  // Shares 30000 and 80000 give 0.8 and 0.3. The comparison comes after the clamping, so 100000
  // and 120000 both become 1 and are drawn once.
  const double a = Fraction(share1), b = Fraction(share2);
  out[0] = std::max(a, b);
  out[1] = std::min(a, b);
  if (out[1] == out[0]) out[1] = 0.0;
}

// Copies the current settings into the path's own block. This change stays on the path, as
// WhiskerContextGuard doesn't save the block. gGlobals must not be null, which
// DrawSteeringWhiskers checks first.
void RefillWhiskerBlock(PathHeader *path) {
  PathWhiskerSettings &w = path->Whiskers;
  const EngineSettings &s = gGlobals->CurrentSettings;
  w.Copied = 1;
  w.Show = s.CatsWhiskersShow;
  w.SectionStartShow = s.CatsWhiskersSectionStartShow;
  w.SectionStartPercent1 = s.CatsWhiskersSectionStartPercent1;
  w.SectionStartPercent2 = s.CatsWhiskersSectionStartPercent2;
  w.SectionEndShow = s.CatsWhiskersSectionEndShow;
  w.SectionEndPercent1 = s.CatsWhiskersSectionEndPercent1;
  w.SectionEndPercent2 = s.CatsWhiskersSectionEndPercent2;
}

// Both colours of record at percentage of those of source.
void ShadeAttributes(ReportAttribDetails &record, const ReportAttribDetails &source, int32_t percentage) {
  // Source has to hold the undimmed colours. Dimming a record from itself would compound: 75
  // percent twice leaves about 56.
  for (int32_t i = 0; i < 2; ++i) record.Attribute[i].Colour = DimRGBColour(source.Attribute[i].Colour, percentage);
}

// What the whiskers change in the drawing context and the path, given back when it goes out of scope.
class WhiskerContextGuard {
 public:
  // The Busy byte is read into busy_ before the body sets it, so a path that was already busy
  // stays busy afterwards.
  WhiskerContextGuard(DoFuncData *context, PathHeader *path)
      : context_(context), path_(path), busy_(path->Busy), engineRecord_(context->EngineRecord),
        currentObject_(context->CurrentObject), rangeStart_(context->SectionRangeStart),
        rangeEnd_(context->SectionRangeEnd), hasForward_(context->HasForward), hasReverse_(context->HasReverse),
        sides_(context->SideSelection), whiskerFlag_(context->WhiskerFlag), whiskerSide_(context->WhiskerSide),
        attributeSet_(context->AttributeSet), attributes_(context->Attributes) {
    path->Busy = 1;
  }
  // The temporary path goes first, then the context gets its earlier pointers back. Some of the
  // pointers replaced here lead into that path or its graphics, so nothing may draw between the
  // two steps.
  ~WhiskerContextGuard() {
    if (temporary_) {
      DropPath(&temporary_);
      debugPrintfOn();
    }
    context_->EngineRecord = engineRecord_;
    context_->CurrentObject = currentObject_;
    context_->SectionRangeStart = rangeStart_;
    context_->SectionRangeEnd = rangeEnd_;
    context_->HasForward = hasForward_;
    context_->HasReverse = hasReverse_;
    context_->SideSelection = sides_;
    context_->WhiskerFlag = whiskerFlag_;
    context_->WhiskerSide = whiskerSide_;
    context_->AttributeSet = attributeSet_;
    context_->Attributes = attributes_;
    path_->Busy = busy_;
  }
  WhiskerContextGuard(const WhiskerContextGuard &) = delete;
  WhiskerContextGuard &operator=(const WhiskerContextGuard &) = delete;
  // Adopts the temporary path: the context draws it from now on, with no section range, until the
  // guard drops it.
  void Adopt(PathHeader *temporary) {
    // Ownership passes to the guard, which has room for one path: a second call would lose the
    // first. debugPrintfOff is paired with the debugPrintfOn in the destructor, which runs only
    // when a path was adopted.
    temporary_ = temporary;
    debugPrintfOff();
    context_->EngineRecord = reinterpret_cast<MelbrinCadEntity *>(temporary);
    context_->CurrentObject = temporary;
    context_->SectionRangeStart = nullptr;
    context_->SectionRangeEnd = nullptr;
  }

 private:
  DoFuncData *context_;
  PathHeader *path_;
  // Null until Adopt, which is how the destructor knows whether there is a path to drop and debug
  // output to turn on again.
  PathHeader *temporary_ = nullptr;
  uint8_t busy_;
  MelbrinCadEntity *engineRecord_;
  void *currentObject_;
  void *rangeStart_;
  void *rangeEnd_;
  int32_t hasForward_, hasReverse_, sides_, whiskerFlag_, whiskerSide_;
  // Just the pointers are kept, not the records behind them. The whiskers dim records of the
  // temporary path and leave those of the drawn path alone.
  ReportAttribDetails *attributeSet_;
  EntityAttribDetails *attributes_;
};

// A preview template set up for a whisker envelope, put back as it was when it goes out of scope.
class WhiskerTemplateGuard {
 public:
  // Everything is saved before it is changed, and the saved colour records then serve as the
  // undimmed source for the shading.
  WhiskerTemplateGuard(SubReport_Header *s, bool first) : s_(s), e_(SubReportEnvelopeDetails(s)) {
    flags_ = s->Flags;
    discrete_ = s->DiscreteOutlineFlags;
    s->Flags &= ~1u;
    if (first) s->DiscreteOutlineFlags |= kWhiskerDrawingFlag;
    // A template without envelope details has just its two flag words changed and put back.
    if (!e_) return;
    envelope_ = e_->EnvelopeAttributes;
    offset_ = e_->EnvelopeOffset1Attributes;
    offsetValue_ = e_->EnvelopeOffset1;
    ShadeAttributes(e_->EnvelopeAttributes, envelope_, kTemplateShade);
    ShadeAttributes(e_->EnvelopeOffset1Attributes, offset_, kTemplateShade);
    // A clearance distance of 1 or more switches the first offset on and sets its distance. With 0
    // or less the offset is switched off and its stored distance stays as it is.
    const int32_t clearance = gGlobals->CurrentSettings.ClearanceDistance;
    if (clearance >= 1) {
      e_->EnvelopeOffset1Attributes.ReportFlags |= 1u;
      e_->EnvelopeOffset1 = clearance;
    } else {
      e_->EnvelopeOffset1Attributes.ReportFlags &= ~1u;
    }
  }
  ~WhiskerTemplateGuard() {
    s_->Flags = flags_;
    s_->DiscreteOutlineFlags = discrete_;
    if (!e_) return;
    // Only the values changed here go back: the drawing may have filled the records' outline caches.
    for (int32_t i = 0; i < 2; ++i) {
      e_->EnvelopeAttributes.Attribute[i].Colour = envelope_.Attribute[i].Colour;
      e_->EnvelopeOffset1Attributes.Attribute[i].Colour = offset_.Attribute[i].Colour;
    }
    e_->EnvelopeOffset1Attributes.ReportFlags = offset_.ReportFlags;
    e_->EnvelopeOffset1 = offsetValue_;
  }
  WhiskerTemplateGuard(const WhiskerTemplateGuard &) = delete;
  WhiskerTemplateGuard &operator=(const WhiskerTemplateGuard &) = delete;

 private:
  SubReport_Header *s_;
  SubReportEnvelopes *e_;
  uint32_t flags_ = 0, discrete_ = 0;
  ReportAttribDetails envelope_{}, offset_{};
  int32_t offsetValue_ = 0;
};

// The one-sided envelope of the new section through each preview template the block's flags enable.
int32_t DrawWhiskerEnvelope(DoFuncData *context, PathSection *section, int32_t direction, int32_t side) {
  // The context is pointed at this one section and one direction, so the sub-reports draw the
  // whisker and not the rest of the temporary path.
  context->SectionRangeStart = section;
  context->SectionRangeEnd = nullptr;
  context->HasForward = direction == 0;
  context->HasReverse = direction == 1;
  // Gives 2 for forward side 0 and reverse side 1, and 1 for the other two. This matches the signs
  // in SetUpWhiskerSection, where 2 goes with a positive steering angle and 1 with a negative one.
  // Change both places together.
  context->SideSelection = (direction == 0 && side == 0) || (direction == 1 && side == 1) ? 2 : 1;
  // Stays 1 when no template is enabled; otherwise the status of the last template drawn is
  // returned.
  int32_t status = 1;
  const uint32_t flags = gGlobals->PreviewReportFlags[0];
  SubReport_Header *outline = gGlobals->PreviewSubReports[kWhiskerTemplates[0].pointer];
  bool first = true;
  for (const WhiskerTemplate &t : kWhiskerTemplates) {
    SubReport_Header *s = gGlobals->PreviewSubReports[t.pointer];
    const bool wanted = (flags & t.bit) && s;
    // Tied to the place in the table, not to what is drawn: with bit 0x1 off, the second template
    // is drawn without kWhiskerDrawingFlag.
    const bool isFirst = first;
    first = false;
    if (!wanted || context->Aborted) continue;
    WhiskerTemplateGuard guard(s, isFirst);
    status = ProcessSubReport(context, nullptr, 1, &gGlobals->PreviewReport, outline, s);
  }
  // Cleared to neutral values between whiskers; the caller's own values come back from
  // WhiskerContextGuard.
  context->SectionRangeStart = nullptr;
  context->HasForward = context->HasReverse = 0;
  context->SideSelection = 0;
  return status;
}

// The turning length of unit k at the section's first point.
double TurningLength(PathSection *section, int32_t k) { return PathPointUnits(section->StartPoint)[k].EFCutInPtOffset; }

}  // namespace

// Works from the last unit forward: the articulation a unit may take fixes the tightest circle of
// its hitch, and that circle fixes the angle of the unit in front. With turning lengths 4 and 8, a
// hitch offset of 4 and a limit whose sine is 0.8, R is 8 / 0.8 = 10, d is 0 and theta is atan(4 /
// 10), about 0.381. The result is 0.99 of that, about 0.377, unless lock is smaller.
double CalcWhiskerSteeringAngle(PathHeader *path, PathSection *section) {
  if (!path || !section || !path->SpineVehicle || !section->StartPoint) return 0.0;
  const int32_t n = PathUnitCount(path);
  const double lock = RestrictRequestedSteeringAngle(path, section->Model, nullptr, 0, section->Direction, 0, 1, 1.0);
  if (n <= 1) return lock;
  SpineUnit *units = SpineVehicleUnits(path->SpineVehicle);
  double theta = UnitsMaxArticulationAngle(path, section->Model, n - 1, 0);
  if (theta == 0.0) return 0.0;
  for (int32_t k = n - 1; k >= 1; --k) {
    const double c = TurningLength(section, k), s = std::sin(theta);
    if (s == 0.0 || c == 0.0) return 0.0;
    // R is the radius of the hitch circle and d the distance from the front unit's turning length
    // to its hitch, so the square root of room is the radius on which that unit's own reference
    // point runs.
    const double R = c / s;
    const double d = units[k - 1].RearCouplingOffset - TurningLength(section, k - 1);
    const double room = R * R - d * d;
    // The hitch lies at least as far from that reference point as its circle is wide, so no
    // turning circle exists.
    if (room <= 0.0) return 0.0;
    theta = std::atan(TurningLength(section, k - 1) / std::sqrt(room));
    // Units that are themselves towed also obey their own articulation limit. Unit 0 has none here
    // and is limited by lock in the last line.
    if (k - 1 >= 1) theta = std::min(theta, UnitsMaxArticulationAngle(path, section->Model, k - 1, 0));
  }
  // The factor keeps the whisker a little inside the articulation limit; the steering lock is
  // taken in full.
  return std::min(0.99 * theta, lock);
}

// Runs the geometry of CalcWhiskerSteeringAngle the other way, from steering angle to hitch circle
// to articulation, and takes 75 percent of it. In the example there, 0.377 gives R of about 10.1,
// asin(8 / 10.1) of about 0.91 and a result of about 0.68.
double CalcTrailerWhiskerAngle(PathHeader *path, PathSection *section) {
  if (!path || !section || PathUnitCount(path) != 2 || !section->StartPoint) return 0.0;
  const double s = CalcWhiskerSteeringAngle(path, section);
  if (s == 0.0) return 0.0;
  const double c0 = TurningLength(section, 0), c1 = TurningLength(section, 1);
  // SpineVehicle needs no test here: an angle other than 0 means that CalcWhiskerSteeringAngle has
  // found one.
  const double h0 = SpineVehicleUnits(path->SpineVehicle)[0].RearCouplingOffset;
  const double R0 = c0 / std::tan(s);
  if (R0 == 0.0) return 0.0;
  const double R = std::sqrt((h0 - c0) * (h0 - c0) + R0 * R0);
  if (R == 0.0 || std::fabs(c1 / R) > 1.0) return 0.0;
  const double angle = std::asin(c1 / R) * 0.75;
  if (angle == 0.0) return 0.0;
  return std::min(angle, UnitsMaxArticulationAngle(path, section->Model, 1, 0));
}

int32_t SetUpWhiskerSection(PathHeader *path, PathSection *section, int32_t direction, int32_t side,
                            int32_t sectionStart, double fraction) {
  if (!path || !section || !path->SpineVehicle || !section->StartPoint) return -1;
  const double length = path->SpineVehicle->OverallLength * (sectionStart ? kStartLengths : kEndLengths);
  // Has to be set before the angle calculations below, which read the section's direction.
  section->Direction = direction;
  section->StopFlags = sectionStart ? kWhiskerStartStop : kWhiskerStop;
  section->RequestedLengthInDU = length;
  section->RequestedUnitA = 0;
  // A reversing two-unit vehicle is steered by the articulation it is to hold. It uses DriveMode 1
  // and is stepped here, while the other cases go through CalculateSectionSteps.
  if (direction == 1 && PathUnitCount(path) == 2) {
    const double a = CalcTrailerWhiskerAngle(path, section) * fraction;
    if (a <= 0.0) return -1;
    section->DriveMode = 1;
    section->RequestedSteeringAngle = side == 0 ? -a : a;
    if (length == 0.0) return 1;
    double remaining = length;
    int32_t result = 1;
    // TakeADraggingUnitStep counts remaining down. The loop ends at exactly 0, on a result of -1,
    // or when a step leaves remaining unchanged, and then returns the last step's result.
    while (remaining != 0.0 && result != -1) {
      const double before = remaining;
      result = TakeADraggingUnitStep(path, section, &remaining);
      if (remaining == before) break;  // a step that went nowhere would never end the loop
    }
    return result;
  }
  const double a = CalcWhiskerSteeringAngle(path, section) * fraction;
  if (a <= 0.0) return -1;
  const double requested = (direction == 0 && side == 1) || (direction == 1 && side == 0) ? -a : a;
  // The heading to start from is that of the leading unit: the first when driving forward, the
  // last in reverse.
  const int32_t unit = direction ? PathUnitCount(path) - 1 : 0;
  section->RequestedUnitAngle = PathPointUnits(section->StartPoint)[unit].Angle;
  section->DriveMode = 0;
  // The scaled and signed request is restricted once more, so the section never stores the raw
  // value.
  section->RequestedSteeringAngle = RestrictRequestedSteeringAngle(path, section->Model, nullptr, 0, direction, 0, 0, requested);
  CalculateSectionSteps(path, section, 0);
  // Looks at the last point of the whole path, which is why the section has to be the last one. A
  // path without points counts as success.
  PathPoint *last = LastPathPoint(path);
  return last && (last->StatusFlags & kPointOverArticulated) ? -1 : 1;
}

int32_t DrawWhiskerLine(DoFuncData *context, PathHeader *path, int32_t direction) {
  if (!context || context->Aborted) return 0;
  if (!path) return 1;
  // Vertices left from an earlier drawing would otherwise become part of this line.
  DropsPLineVertexList(&context->FirstLine);
  DropsPLineVertexList(&context->SecondLine);
  for (auto *p = static_cast<PathPoint *>(path->Points.Head); p; p = NextRecord(p)) {
    const sPoint &at = direction ? p->RearPathLocationPoint : p->FrontPathLocationPoint;
    if (!context->FirstLine.Add(&at, 0.0, 0, 0, nullptr)) {
      DropsPLineVertexList(&context->FirstLine);
      return -1;
    }
  }
  int32_t status = 1;
  if (context->FirstLine.GetFirstVertex()) status = DrawSingleLine(context, 0, nullptr, nullptr);
  DropsPLineVertexList(&context->FirstLine);
  return status;
}

int32_t DrawWhisker(DoFuncData *context, PathHeader *path, int32_t direction, int32_t side, int32_t sectionStart,
                    double fraction) {
  if (!context || context->Aborted) return 0;
  if (!path || !path->SpineVehicle) return 1;
  if (!sectionStart) {
    auto *model = static_cast<PathModel *>(path->Models.Tail);
    const CalculatedModelMode *mode = model ? model->CalculatedSteering[direction ? 1 : 0] : nullptr;
    // A turning circle too small for the vehicle's width gets no end whisker: at a width of 2.5 m
    // the radius must be at least 1 m. Written as a negated comparison, it also rejects a NaN.
    if (!mode || !(1.25 * mode->MinCenterLineRadius >= 0.5 * path->SpineVehicle->OverallWidth)) return 1;
  }
  if (direction == 1 && PathUnitCount(path) >= 3) return 1;
  // Stays set while the section is created, stepped and drawn, and is cleared on both ways out
  // from here.
  context->WhiskerFlag = 1;
  context->WhiskerSide = side;
  PathSection *section = CreatePathSection(path, nullptr, nullptr);
  if (!section) {
    context->WhiskerFlag = 0;
    return -1;
  }
  const int32_t set = SetUpWhiskerSection(path, section, direction, side, sectionStart, fraction);
  int32_t status = 1;
  // A start whisker draws its line whatever the setup returned; an envelope is drawn only after a
  // result of 1.
  if (sectionStart || set == 1) {
    path->RecalculationStamp = NextChangeStamp(path->RecalculationStamp);
    if (sectionStart) {
      if (context->AttributeSet) context->Attributes = &context->AttributeSet->Attribute[section->Direction ? 1 : 0];
      status = DrawWhiskerLine(context, path, direction);
    } else if (!context->Aborted) {
      status = DrawWhiskerEnvelope(context, section, direction, side);
    }
  }
  // Dropped whether or not anything was drawn, so the next whisker starts again from the path's
  // end.
  PathDropSection(path, section, 0);
  context->WhiskerFlag = 0;
  return context->Aborted ? 0 : status;
}

int32_t DrawSteeringWhiskers(DoFuncData *context) {
  if (!context || context->Aborted) return 0;
  PathHeader *path = ReportContextPath(context);
  if (!path || !gGlobals) return 1;
  // Must come before the early returns below, which rely on it to give the context and the busy
  // byte back.
  WhiskerContextGuard guard(context, path);
  RefillWhiskerBlock(path);
  const PathWhiskerSettings &w = path->Whiskers;
  SpineVehicle *v = path->SpineVehicle;
  const bool startWanted = w.SectionStartShow && (w.SectionStartPercent1 > 0 || w.SectionStartPercent2 > 0);
  const bool endWanted = w.SectionEndShow && (w.SectionEndPercent1 > 0 || w.SectionEndPercent2 > 0);
  if (w.Show == 0 || path->VerticalClearance || !v || (v->SpineVehicleCapability & kNoSteeringCapability) ||
      v->SteeredSpineUnit < 0 || (!startWanted && !endWanted) || !LastPathPoint(path))
    return 1;

  PathHeader *temporary = nullptr;
  DrawingSettings *settings = path->HostData.Settings;
  // A path left behind by a failed call is dropped here because the guard hasn't adopted it yet.
  // After Adopt a plain return is enough.
  if (CreatePath(1, 0, 1.0, path->VerticalClearance, settings ? settings->DwgDatabase : nullptr, &temporary) != 1 ||
      !temporary) {
    if (temporary) DropPath(&temporary);
    return 1;
  }
  guard.Adopt(temporary);
  temporary->Silent = 1;
  if (ClonePathData(temporary, path, 0, 1, 0) != 1 || !temporary->Points.Head) return 1;
  temporary->Busy = 1;
  SetPathStartSettingsFromPathPoint(temporary, LastPathPoint(path));
  PathGraphicDetails &g = temporary->Graphics;
  const PathGraphicDetails &original = path->Graphics;

  if (w.SectionEndShow) {
    double fractions[2];
    OrderedFractions(w.SectionEndPercent1, w.SectionEndPercent2, fractions);
    for (int32_t i = 0; i < 2; ++i) {
      if (fractions[i] == 0.0 || (i == 1 && context->Aborted)) continue;
      // The undimmed colours of the drawn path are the source, so the second fraction isn't dimmed
      // twice.
      ShadeAttributes(g.TowLineAttributes, original.ErroredPathAttributes, kEndWhiskerShade);
      context->AttributeSet = &g.TowLineAttributes;
      context->Attributes = &g.TowLineAttributes.Attribute[0];
      // With both bits and two fractions up to eight whiskers are drawn. Their statuses are
      // ignored, so one that fails doesn't hold back the rest.
      if (w.Show & kEndWhiskersForward) {
        DrawWhisker(context, temporary, 0, 1, 0, fractions[i]);
        DrawWhisker(context, temporary, 0, 0, 0, fractions[i]);
      }
      if ((w.Show & kEndWhiskersReverse) && !context->Aborted) {
        DrawWhisker(context, temporary, 1, 1, 0, fractions[i]);
        DrawWhisker(context, temporary, 1, 0, 0, fractions[i]);
      }
    }
  }
  PathSection *S = LastPathPoint(path)->Section;
  // A section whose start is also the path's last point gets no start whiskers.
  if (w.SectionStartShow && !context->Aborted && S && S->StartPoint && S->StartPoint != LastPathPoint(path)) {
    double fractions[2];
    OrderedFractions(w.SectionStartPercent1, w.SectionStartPercent2, fractions);
    // The temporary path is moved back from the path's end to the section's start, so the end
    // whiskers have to be finished by now.
    SetPathStartSettingsFromPathPoint(temporary, S->StartPoint);
    // The larger fraction takes the colours of ErroredPathAttributes, the smaller those of
    // PathAttributes.
    ReportAttribDetails *styles[2] = {&g.ErroredPathAttributes, &g.PathAttributes};
    const ReportAttribDetails *sources[2] = {&original.ErroredPathAttributes, &original.PathAttributes};
    for (int32_t i = 0; i < 2 && !context->Aborted; ++i) {
      if (fractions[i] == 0.0) continue;
      ShadeAttributes(*styles[i], *sources[i], kEndWhiskerShade);
      context->AttributeSet = styles[i];
      context->Attributes = &styles[i]->Attribute[0];
      DrawWhisker(context, temporary, S->Direction, 1, 1, fractions[i]);
      DrawWhisker(context, temporary, S->Direction, 0, 1, fractions[i]);
    }
  }
  return context->Aborted ? 0 : 1;
}
