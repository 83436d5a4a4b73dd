/*
** The annotation of a drawn roundabout (declared in jtn/JTN_DRAW.h): the names of the junction and of
** its arms, the radius labels of the overall fastest line, the maximum-entry-radius arc and label, the
** capacity-model dimensions of every arm and the placement of the design-value tables.
**
** Capacity-model values are held in metres once the stage has converted them (per ArcadyType); a value
** the selected model left in database units is brought to metres here first, so that both the label's
** number and its geometry are right whichever model is selected. Shown lengths are metres x 1,000,000 /
** the drawing's length-unit scale; angles degrees x 1000 / the angle-unit scale.
*/
#include "jtn/JTN_DRAW.h"

#include "AGENCODE/AGEN_HeadUpDisplay.h"
#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_UNITS.h"
#include "clay/CLAY_styles.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_PLANE.h"
#include "jtn/JTN_ArmGeometry.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_FastestPath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int32_t kAttrOverallFastestLine = 20012;
constexpr int32_t kAttrName = 20022;
constexpr int32_t kAttrHeadUpDisplay = 20023;
constexpr int32_t kAttrSuspectValues = 20021;
constexpr int32_t kAttrCapacityModel = 20031;
constexpr int32_t kAttrMaximumEntryRadius = 20043;
constexpr uint32_t kJunctionNamesTurned = 1u << 6;
constexpr uint32_t kTraceMinimumRadiusLabels = 1u << 14;
constexpr uint32_t kTraceRadiusLabels = 1u << 25;
constexpr uint32_t kArmShownByBlendPoint = 1u << 26;
constexpr uint32_t kDimensionShownOnce = 0x400;
constexpr double kNameHeightMetres = 2.3;
constexpr double kDimensionTextMetres = 0.8;
constexpr int32_t kCapacityLabels = 20;

double Metre(const Junction *junction) { return JunctionUnitFactor(junction) * 1e6; }

bool Stopped(const DoFuncData *context) { return context->Aborted != 0; }

JunctionRoundabout *AsRoundabout(Junction *junction) {
  return junction && junction->Type == JUNCTION_Roundabout ? static_cast<JunctionRoundabout *>(junction) : nullptr;
}

sPoint Along(const sPoint &p, double distance, double angle) {
  return sPoint{p.x + distance * std::cos(angle), p.y + distance * std::sin(angle), 0.0};
}

double Reduced(double a) { return std::remainder(a, 2.0 * GEN_PI); }

// A text that never reads upside down.
double Upright(double angle) {
  return std::fabs(Reduced(angle)) > GEN_HALF_PI ? angle + GEN_PI : angle;
}

// A name text at the label point: insertion 1 m towards -3 pi / 4, second point 1 m towards pi / 4.
int32_t EmitName(DoFuncData *context, Junction *junction, const sPoint &label, double height, double width,
                 double rotation, const char16_t *text) {
  if (!context->Callback || !text || !text[0]) return 1;
  const double metre = Metre(junction);
  context->Kind = DOFUNC_Text;
  context->TextPosition = Along(label, metre, -0.75 * GEN_PI);
  context->TextCorner = Along(label, metre, 0.25 * GEN_PI);
  context->TextHeight = height;
  context->TextWidth = width;
  context->TextRotation = rotation;
  context->Text = text;
  const int32_t result = context->Callback(context);
  context->Text = nullptr;
  context->TextRotation = 0.0;
  return result;
}

const DrawingSettings *SettingsOf(const Junction *junction) {
  return junction->HostData.Settings;
}

// Display length per metre, and per degree.
double LengthDisplayFactor(const Junction *junction) {
  const DrawingSettings *s = SettingsOf(junction);
  const double scale = s && s->ReportingUnits && s->ReportingUnits->Factor > 0.0 ? s->ReportingUnits->Factor : 1e6;
  return 1e6 / scale;
}
double AngleDisplayFactor(const Junction *junction) {
  const DrawingSettings *s = SettingsOf(junction);
  const double scale = s && s->ReportingAngularUnits && s->ReportingAngularUnits->Factor > 0.0 ? s->ReportingAngularUnits->Factor : 1000.0;
  return 1000.0 / scale;
}

void SetFormat(MelbrinDimension *d, const std::u16string &format) {
  const size_t n = std::min(format.size(), size_t(kMelbrinDimensionFormatChars - 1));
  std::copy(format.begin(), format.begin() + ptrdiff_t(n), d->Format);
  d->Format[n] = 0;
}
std::u16string Wide(const char *text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

// The polyline cut where it crosses the segment a-b (the part beyond dropped) and shortened to its last
// piece of the given length. False when it cannot be formed.
bool LastPieceBeforeLine(sPLine *line, const sPoint &a, const sPoint &b, double length) {
  if (!line->GetFirstVertex()) return false;
  sPLine hits;
  if (IntersectsPLineAndLine(&hits, line, a, b, false, nullptr, nullptr) > 0 && hits.GetFirstVertex())
    TrimPolylineAtPoint(line, &hits.GetFirstVertex()->Point, true, true);
  hits.Drop();
  const double total = sPLineLength(line, nullptr);
  if (!(length > 0.0) || total <= 0.0) return false;
  if (total > length) {
    sPoint cut{};
    if (GetPointAlongOnsPLine(line, nullptr, 0.0, 0, 0, total - length, nullptr, nullptr, &cut, nullptr) != 1) return false;
    TrimPolylineAtPoint(line, &cut, false, true);
  }
  return line->IsALine();
}

struct LabelSet {
  MelbrinDimension records[kCapacityLabels] = {};
  int32_t count = 0;
  double textHeight = 0.0;
  MelbrinDimension *Next() {
    if (count >= kCapacityLabels) return nullptr;
    MelbrinDimension *d = &records[count++];
    *d = MelbrinDimension{};
    d->TextSize = textHeight;
    return d;
  }
  void Drop() {
    for (int32_t i = 0; i < count; ++i) records[i].Path.Drop();
    count = 0;
  }
};

void Linear(LabelSet &set, uint32_t flags, const sPoint &p1, const sPoint &p2, double value, const char *format,
            double leader = 0.0, double textAngle = 0.0) {
  MelbrinDimension *d = set.Next();
  if (!d) return;
  d->Type = DIMENSION_Linear;
  d->Flags = flags;
  d->StartPoint = p1;
  d->EndPoint = p2;
  d->Angle = LineAngle(&p1, &p2);
  d->Value = value;
  d->LeaderLength = leader;
  d->TextAngle = textAngle;
  SetFormat(d, Wide(format));
}

void AlongLine(LabelSet &set, uint32_t flags, sPLine *line, double value, const char *format, double leader,
               double textAngle) {
  MelbrinDimension *d = set.Next();
  if (!d) return;
  d->Type = DIMENSION_AlongPolyline;
  d->Flags = flags;
  d->StartPoint = line->GetFirstVertex()->Point;
  d->EndPoint = line->GetLastVertex()->Point;
  d->Angle = LineAngle(&d->StartPoint, &d->EndPoint);
  JoinsPLines(&d->Path, line, 0, 1);
  d->Value = value;
  d->LeaderLength = leader;
  d->TextAngle = textAngle;
  SetFormat(d, Wide(format));
}

void Angular(LabelSet &set, const sPoint &vertex, const sPoint &p1, const sPoint &p2, double value, const char *format) {
  MelbrinDimension *d = set.Next();
  if (!d) return;
  d->Type = DIMENSION_Angular;
  d->Flags = DIMENSION_DrawArc;
  d->StartPoint = p1;
  d->EndPoint = p2;
  d->VertexPoint = vertex;
  d->Value = value;
  SetFormat(d, Wide(format));
}

// The offset kerb-side line of the L' and LM labels.
bool FlareLine(Junction *junction, JunctionArm *arm, double offset, double length, sPLine *out) {
  const double side = DrivingSideFactor(junction);
  if (!CreateOffsetsPline(out, &arm->CalculatedEntry.OuterDefinitionLine, -side * offset, true, false, false)) {
    out->Drop();
    return false;
  }
  if (!LastPieceBeforeLine(out, arm->EntryIntersect.IslandIntersect, arm->EntryIntersect.PointB, length)) {
    out->Drop();
    return false;
  }
  return true;
}

void ArmCapacityLabels(Junction *junction, JunctionRoundabout *r, JunctionArm *arm, uint32_t armCount, LabelSet &set) {
  const double metre = Metre(junction);
  const double k = LengthDisplayFactor(junction), ka = AngleDisplayFactor(junction);
  const double side = DrivingSideFactor(junction);
  JunctionArmHUDValues &h = arm->HUDValues;
  const JunctionArmIntersect &e = arm->EntryIntersect;
  // Values in metres whichever model the stage converted.
  const bool model0 = r->ArcadyType == 0, model1 = r->ArcadyType == 1;
  auto metresOf = [metre](double value, bool converted) { return converted ? value : value / metre; };
  const double E = metresOf(h.E, model0 || model1), V = metresOf(h.V, model0), L = metresOf(h.L, model0);
  const double VM = metresOf(h.ApproachHalfWidth1, model1), LM = metresOf(h.FlareLength1, model1);
  const double dist = metresOf(h.DistanceToNextExit, model1), kerbs = metresOf(h.KerbOffsetSum, model1);
  const double IB = Distance2D(&e.IslandIntersect, &e.PointB);

  Linear(set, 3, e.IslandIntersect, e.PointB, E * k, "E: %.3f");

  sPoint T = Distance2D(&e.OuterArcPoints[0], &junction->Location) >= Distance2D(&e.OuterArcPoints[1], &junction->Location)
                 ? e.OuterArcPoints[0]
                 : e.OuterArcPoints[1];
  sPoint v1{}, v2{};
  const bool taper = e.AdditionalLanes > 0 && Distance2D(&e.TaperLanePoint, &junction->Location) > Distance2D(&T, &junction->Location);
  if (taper) T = e.TaperLanePoint;
  if (!taper && Distance2D(&e.ReferencePoint[1], &e.IslandIntersect) > Distance2D(&T, &e.IslandIntersect)) {
    v1 = e.PointH1;
    v2 = e.ReferencePoint[1];
  } else {
    v2 = T;
    MinDistanceTosPLine(&arm->CalculatedEntry.InnerDefinitionLine, &v2, &v1, nullptr, nullptr, nullptr, nullptr);
  }
  Linear(set, 3 | DIMENSION_LeaderAtMiddle, v1, v2, V * k, "V: %.3f", 1.5 * V * metre, GEN_PI / 4.0);

  if (L > 0.0) {
    sPLine line;
    const double lanes = arm->EffectiveTotalApproachLanes() * arm->RoadApproachLaneWidth;
    if (FlareLine(junction, arm, (IB - lanes) / 2.0, L * metre, &line))
      AlongLine(set, 0x213, &line, L * k, "L': %.3f", 0.8 * IB, 2.0 * GEN_PI / 3.0);
    line.Drop();
  }
  const bool vmShown = VM > 0.0 && std::fabs(VM - V) >= 1e-8 * std::max(VM, V);
  if (vmShown) {
    sPoint p1{}, p2{};
    GetArmApproachHalfWidthPoints(junction, arm, &p1, &p2);
    Linear(set, 3 | DIMENSION_LeaderAtMiddle, p1, p2, VM * k, "VM: %.3f", 1.5 * V * metre, -GEN_PI / 4.0);
    if (LM > 0.0) {
      sPLine line;
      if (FlareLine(junction, arm, (IB - VM * metre) / 2.0, LM * metre, &line))
        AlongLine(set, 0x93, &line, LM * k, "LM: %.3f", 1.2 * IB, 2.0 * GEN_PI / 3.0);
      line.Drop();
    }
  }

  if (!(arm->CalculationFlags & kArmCalcInscribedDiameter)) h.D = CalcArmInscribedCircleDiameter(junction, arm) / metre;
  if (arm->CalculationFlags & kArmCalcInscribedDiameter)
    Linear(set, 2, junction->Location, e.InscribedDiameterPoint, h.D / 2.0 * k, "ICD/2: %.3f");

  if (armCount > 1) {
    const double d = (r->InscribedCircleRadius() + junction->CurbOffset) / 4.0;
    auto points = [&](const sPoint &X, double exitDirection, sPoint *p1, sPoint *p2) {
      const double entryDirection = e.CentreLineTangent;
      if (junction->HostData.DrivingConvention != kDriveLeftHand) {
        *p1 = Along(X, d, exitDirection);
        *p2 = Along(X, -d, entryDirection);
      } else {
        *p2 = Along(X, d, exitDirection);
        *p1 = Along(X, -d, entryDirection);
      }
    };
    if (arm->ConflictMethodUsed == 2) {
      JunctionArm *next = GetNextArm(junction, arm, 0x1403);
      sPoint X{};
      if (next && CalcBearingsIntersectionPt(&e.ReferencePoint[3], e.CentreLineTangent, &next->ExitIntersect.ReferencePoint[3],
                                             next->ExitIntersect.CentreLineTangent, &X) == 0) {
        sPoint p1{}, p2{};
        points(X, next->ExitIntersect.CentreLineTangent, &p1, &p2);
        Angular(set, X, p1, p2, 2.0 * h.PHI * ka, "PHI*2: %.3f");
      }
    } else if (arm->ConflictMethodUsed == 3) {
      sPoint X{};
      double direction = 0.0;
      if (LineToCircleIntersect(&junction->Location, r->CirculatoryCentreRadius(), &e.ReferencePoint[3], e.CentreLineTangent,
                                &X, &direction) == 1) {
        sPoint p1{}, p2{};
        points(X, direction, &p1, &p2);
        Angular(set, X, p1, p2, h.PHI * ka, "PHI: %.3f");
      }
    }
  }

  if (!(arm->CalculationFlags & kArmCalcEntryRadius) && CalcArmEntryRadius(junction, arm))
    h.R = arm->EntryIntersect.EntryRadius / metre;
  if (arm->CalculationFlags & kArmCalcEntryRadius)
    Linear(set, 0x12, e.EntryRadiusCentre, e.EntryRadiusPoint, metresOf(h.R, model0) * k, "R: %.3f");

  {
    double along = 0.0;
    if (MinDistanceTosPLine(&arm->AdjustedAlignment, &arm->IntersectPoint, nullptr, nullptr, nullptr, &along, nullptr) == 1) {
      sPoint p1{};
      double direction = 0.0;
      if (GetPointAlongOnsPLine(&arm->AdjustedAlignment, nullptr, 0.0, 1, 0, along - 50.0 * metre, nullptr, nullptr, &p1,
                                &direction) == 1) {
        Linear(set, 0x3B, p1, arm->IntersectPoint, h.AlwaysZero, "G50: %.1f%%");
        set.records[set.count - 1].Angle = direction;
      }
    }
  }

  if (JunctionArm *next = FindNextArmWithExit(junction, arm, 0)) {
    if (dist > 0.0) Linear(set, 3, e.IslandIntersect, next->ExitIntersect.IslandIntersect, dist * k, "Dist: %.3f");
    if (kerbs > 0.0) {
      sPLine joined, exitLine, offset;
      CopysPline(&joined, &arm->CalculatedEntry.OuterDefinitionLine, __FILE__, __LINE__, false, nullptr, nullptr);
      CopysPline(&exitLine, &next->CalculatedExit.OuterDefinitionLine, __FILE__, __LINE__, false, nullptr, nullptr);
      JoinsPLines(&joined, &exitLine, 1, 1);
      exitLine.Drop();
      TrimPolylineAtPoint(&joined, &e.PointB, false, true);
      TrimPolylineAtPoint(&joined, &next->ExitIntersect.PointB, true, true);
      const double by = 0.5 * metre + std::max(0.0, junction->CurbOffset);
      if (joined.IsALine() && CreateOffsetsPline(&offset, &joined, side * by, true, false, false) && offset.IsALine())
        AlongLine(set, 0x33, &offset, kerbs * k, "K: %.3f", 0.0, 0.0);
      offset.Drop();
      joined.Drop();
    }
  }
}

}  // namespace

int32_t DrawJunctionName(DoFuncData *context, Junction *junction) {
  JunctionRoundabout *r = AsRoundabout(junction);
  if (!context || !r) return -1;
  if (Stopped(context)) return 0;
  const char16_t *title = junction->HostData.Title ? sCharPtr(junction->HostData.Title) : nullptr;
  if (!title || !title[0]) return 1;
  JunctionDrawRecordScope record(context, junction, nullptr, kAttrName, 0);
  const double h = kNameHeightMetres * Metre(junction);
  const double width = h / 3.0 * double(std::char_traits<char16_t>::length(title));
  sPoint label = Along(junction->Location, 0.75 * (r->InscribedCircleRadius() + junction->CurbOffset), GEN_HALF_PI);
  label = Along(label, width / 2.0, GEN_PI);
  EmitName(context, junction, label, h, width, 0.0, title);
  return Stopped(context) ? 0 : 1;
}

int32_t DrawArmName(DoFuncData *context, Junction *junction, JunctionArm *arm) {
  JunctionRoundabout *r = AsRoundabout(junction);
  if (!context || !r || !arm) return -1;
  if (Stopped(context)) return 0;
  char16_t name[kArmNameChars + 1] = {};
  GetJunctionArmName(arm, name);
  if (!name[0]) return 1;
  JunctionDrawRecordScope record(context, junction, arm, kAttrName, 0);
  const double h = kNameHeightMetres * Metre(junction);
  const double width = h / 3.0 * double(std::char_traits<char16_t>::length(name));
  sPoint label = arm->IntersectPoint;
  double rotation = 0.0;
  sPLine &alignment = arm->AdjustedAlignment;
  if (alignment.IsALine()) {
    const double back = sPLineLength(&alignment, nullptr) - (r->InscribedCircleRadius() + junction->CurbOffset);
    double direction = 0.0;
    sPoint at{};
    if (GetPointAlongOnsPLine(&alignment, nullptr, 0.0, 1, 0, back, nullptr, nullptr, &at, &direction) == 1) {
      label = at;
      rotation = Upright(direction);
    }
  }
  if (!(junction->Flags & kJunctionNamesTurned)) rotation = 0.0;
  label = Along(label, width / 2.0, rotation + GEN_PI);
  EmitName(context, junction, label, h, width, rotation, name);
  return Stopped(context) ? 0 : 1;
}

int32_t DrawSkippedArmName(DoFuncData *context, Junction *junction, JunctionArm *arm) {
  if (!context || !junction || !arm) return -1;
  if (Stopped(context)) return 0;
  char16_t name[kArmNameChars + 1] = {};
  GetJunctionArmName(arm, name);
  if (!name[0]) return 1;
  JunctionDrawRecordScope record(context, junction, arm, kAttrName, 0);
  const double h = kNameHeightMetres * Metre(junction), width = 8.0 * Metre(junction);
  const double outer = GetJunctionOuterRadius(junction);
  sPoint label = arm->IntersectPoint;
  double rotation = 0.0;
  if (arm->Flags & kArmShownByBlendPoint) {
    rotation = LineAngle(&junction->Location, &arm->BlendPoint);
    label = Along(junction->Location, outer, rotation);
  } else {
    if (junction->Flags & kJunctionNamesTurned) rotation = Upright(arm->RotationAngle);
    sPLine &alignment = arm->AdjustedAlignment;
    sPoint at{};
    if (alignment.IsALine() && GetPointAlongOnsPLine(&alignment, nullptr, 0.0, 1, 0, sPLineLength(&alignment, nullptr) - outer,
                                                     nullptr, nullptr, &at, nullptr) == 1)
      label = at;
  }
  EmitName(context, junction, label, h, width, rotation, name);
  return Stopped(context) ? 0 : 1;
}

int32_t DrawArmMaximumEntryRadius(DoFuncData *context, Junction *junction, JunctionArm *arm) {
  JunctionRoundabout *r = AsRoundabout(junction);
  if (!context || !r || !arm) return -1;
  if (Stopped(context)) return 0;
  const JunctionArmFlare &flare = arm->EntryIntersect.Flare;
  if (!(flare.Radius > 0.0)) return 1;
  DrawJunctionArc3P(context, junction, arm, kAttrMaximumEntryRadius, 0, &flare.ArcStart, &flare.ArcMid, &flare.ArcEnd);
  MelbrinDimension d{};
  d.Type = DIMENSION_Linear;
  d.Flags = DIMENSION_ArrowAtEnd;
  d.StartPoint = flare.Centre;
  d.EndPoint = flare.ArcMid;
  d.Angle = LineAngle(&flare.Centre, &flare.ArcMid);
  const double outer = r->InscribedCircleRadius() + junction->CurbOffset;
  if (flare.Radius <= outer) {
    d.Flags |= DIMENSION_TickAtStart;
  } else {
    // The dimension starts outside the carriageway circle and is jogged.
    d.Type = DIMENSION_LinearWithBreak;
    d.StartPoint = Along(flare.ArcMid, -outer, d.Angle);
  }
  const DrawingSettings *s = SettingsOf(junction);
  const ScalingUnitDetails *unit = s ? s->ReportingUnits : nullptr;
  const double scale = unit && unit->Factor > 0.0 ? unit->Factor : 1e6;
  d.Value = flare.Radius / JunctionUnitFactor(junction) / scale;
  char16_t abbreviation[41] = {};
  if (unit) GetUnitAbbreviation(unit, abbreviation, 41);
  // A dimension's format is engine text only: a '%' of the unit's name is printed, never read.
  std::u16string format = u"R1Max: %.2f ";
  for (const char16_t *c = abbreviation; *c; ++c) {
    format += *c;
    if (*c == u'%') format += u'%';
  }
  SetFormat(&d, format);
  d.TextSize = kDimensionTextMetres * Metre(junction);
  JunctionDrawRecordScope record(context, junction, arm, kAttrMaximumEntryRadius, 0);
  DrawDimension(context, &d, nullptr);
  d.Path.Drop();
  return Stopped(context) ? 0 : 1;
}

int32_t SetJunctionRadiusLabels(Junction *junction) {
  if (!junction) return -1;
  const double distance = junction->VehiclePathSettings.RadiusCalculationLength > 0.0
                              ? junction->VehiclePathSettings.RadiusCalculationLength
                              : GetJunctionOuterRadius(junction);
  JunctionFastestLine &overall = junction->FastestLine[0];
  StyleAttrib *attribute = nullptr;
  IsJunctionStyleAttribVisible(junction, kAttrOverallFastestLine, nullptr, &attribute);
  if ((junction->TraceFlags & kTraceRadiusLabels) && overall.Path.GetFirstVertex() && overall.EnableDisplay && attribute &&
      (attribute->Flags & 1) && !IsJunctionBeingDragged(junction)) {
    JunctionPathRadius records[kJunctionPathRadii] = {};
    for (int32_t k = 1; k <= 5; ++k) records[k].Active = records[k].CalcCentre = 1;
    if (CalcMovementPathRadii(junction, &overall, distance, records))
      for (int32_t k = 1; k <= 5; ++k) {
        if (!records[k].Active) continue;
        char format[32];
        std::snprintf(format, sizeof(format), "R%d: %%.2f", int(k));
        SetJunctionDimension(junction, 5, &records[k].DisplayCentre, &records[k].Point, records[k].Radius, Wide(format).c_str(),
                             kDimensionShownOnce);
      }
  }
  if (junction->TraceFlags & kTraceMinimumRadiusLabels)
    for (JunctionFastestLine &line : junction->FastestLine) {
      if (!line.Path.GetFirstVertex()) break;
      const sPoint label = Along(line.MinRadiusPoint, distance, LineAngle(&line.MinRadiusPoint, &line.MinRadiusCentre));
      SetJunctionDimension(junction, 5, &label, &line.MinRadiusPoint, line.MinRadius, u"MinR: %.2f", kDimensionShownOnce);
    }
  return 1;
}

int32_t DrawCapacityModelLabels(DoFuncData *context, Junction *junction) {
  JunctionRoundabout *r = AsRoundabout(junction);
  if (!context || !r) return -1;
  if (Stopped(context)) return 0;
  if (!IsJunctionStyleAttribVisible(junction, kAttrCapacityModel, nullptr, nullptr)) return 1;
  JunctionDrawRecordScope record(context, junction, nullptr, kAttrCapacityModel, 0);
  const uint32_t n = std::min<uint32_t>(CountJunctionArmList(junction), kJunctionArmSlots);
  for (uint32_t i = 0; i < n && !Stopped(context); ++i) {
    JunctionArm *arm = junction->ArmTable[i].Arm;
    if (!arm) break;
    if (arm->Flags & (0x1u | 0x2u | 0x400u | 0x1000u)) continue;
    LabelSet set;
    set.textHeight = kDimensionTextMetres * Metre(junction);
    ArmCapacityLabels(junction, r, arm, n, set);
    DrawDimensionArray(context, set.records, set.count, nullptr);
    set.Drop();
  }
  return Stopped(context) ? 0 : 1;
}

namespace {

void PlaceHeadUpDisplay(DoFuncData *context, Junction *junction, JunctionArm *arm) {
  cHeadUpDisplay &table = arm ? arm->HUD : junction->HUDData.Display;
  const bool dragged = IsJunctionBeingDragged(junction);
  table.TableAttributeID = kAttrHeadUpDisplay;
  // Suspect capacity-model values are outlined in their own attribute, and only while it is shown.
  table.SetHighlightStyle(!dragged && IsJunctionStyleAttribVisible(junction, kAttrSuspectValues, nullptr, nullptr),
                          kAttrSuspectValues);
  if (arm) {
    // The leader goes to whichever side of the arm the table stands nearer.
    sRect frame{};
    const sPoint from = table.GetFrame(&frame) ? frame.ref : table.Location;
    const double d1 = Distance2D(&from, &arm->ExitIntersect.PointB);
    const double d2 = Distance2D(&from, &arm->EntryIntersect.IslandIntersect);
    if (junction->HUDData.Flags & 0x4) {
      const bool on = !(dragged && (junction->HUDData.Flags2 & 6) == 2);
      table.SetLeaderLine(on, d2 > d1 ? &arm->ExitIntersect.PointB : &arm->EntryIntersect.PointB, 0.75, kAttrHeadUpDisplay);
    }
  } else {
    sPoint anchor = junction->Location, corner{};
    double nearest = 0.0;
    if (table.GetNearestCorner(&junction->Location, &corner, &nearest)) {
      if (junction->HUDData.Flags & 0x4) {
        anchor = corner;
      } else {
        for (int32_t i = 0; i < kJunctionArmSlots && junction->ArmTable[i].Arm; ++i) {
          const sPLineVertex *last = junction->ArmTable[i].Arm->CalculatedEntry.OuterDefinitionLine.GetLastVertex();
          if (!last) continue;
          if (i == 0) anchor = last->Point;
          const double d = Distance2D(&last->Point, &corner);
          if (d < nearest) {
            nearest = d;
            anchor = last->Point;
          }
        }
      }
    }
    table.SetLeaderLine(true, &anchor, 0.5, kAttrHeadUpDisplay);
  }
  table.Draw(context);
}

bool HeadUpDisplayShown(Junction *junction) {
  if (!(junction->HUDData.Flags & 0x1) || !(junction->HUDData.Flags & ~0xC000FFu)) return false;
  if (!IsJunctionStyleAttribVisible(junction, kAttrHeadUpDisplay, nullptr, nullptr)) return false;
  return !IsJunctionBeingDragged(junction) || (JunctionCapacityLinkState() & 0x2);
}

}  // namespace

int32_t DrawArmHeadUpDisplay(DoFuncData *context, Junction *junction, JunctionArm *arm) {
  if (!context || !junction || !arm) return -1;
  if (Stopped(context)) return 0;
  StyleAttrib *attribute = nullptr;
  IsJunctionStyleAttribVisible(junction, kAttrHeadUpDisplay, nullptr, &attribute);
  if (!attribute) return -1;
  if (!HeadUpDisplayShown(junction) || (arm->Flags & (0x1u | 0x400u))) return 1;
  if (junction->HUDData.Display.DisplayFlags & 0x2) UpdateJunctionHeadUpDisplay(junction, arm);
  if (arm->HUD.DisplayFlags & 0x1) PlaceHeadUpDisplay(context, junction, arm);
  return Stopped(context) ? 0 : 1;
}

int32_t DrawJunctionHeadUpDisplay(DoFuncData *context, Junction *junction) {
  if (!context || !junction) return -1;
  if (Stopped(context)) return 0;
  if (!(junction->HUDData.Flags & 0x1) || !IsJunctionStyleAttribVisible(junction, kAttrHeadUpDisplay, nullptr, nullptr)) return 1;
  if (junction->HUDData.Display.DisplayFlags & 0x2) UpdateJunctionHeadUpDisplay(junction, nullptr);
  if (junction->HUDData.Display.DisplayFlags & 0x1) PlaceHeadUpDisplay(context, junction, nullptr);
  return Stopped(context) ? 0 : 1;
}
