/*
** Rumble strips and speed stripes of a roundabout entry (JunctionArmStripes, inc/LIB_JTN.h): the record
** completed from the standard's first row, then up to 64 stripes placed back from the end of the entry's
** inner definition line across to its outer definition line, their spacing closing up towards the
** junction unless uniform spacing is asked for; stripes on the pedestrian crossing are marked disabled.
**
** Surprising on purpose:
**   - Spacings are never below one third of a metre, whatever the record or the row holds.
**   - A stripe whose cut with the outer definition line fails uses no slot: the next stripe takes it.
**   - The graduation search is bounded: a zone longer than a million inner spacings is searched over its
**     first million candidates only (the gaps planned are at most 61 in any case).
*/
#include "inc/LIB_JTN.h"

#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolylineWalks.h"
#include "general/GEN_PLANE.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int32_t kMostGraduatedGaps = 61;
constexpr double kMostCandidates = 1e6;

// The kernel's one orientation test, with its tie rule.
int32_t Side(const sPoint &a, const sPoint &b, const sPoint &c) { return SideOfLine(&a, &b, &c); }

// A value of the record: unset values take the row's default x f, else the fallback.
double RowDefault(const DesignStandardsValue *value, double factor, double fallback) {
  double out = 0.0;
  return value && GetDesignStandardsValue(value, value, DSV_Default, &out, &factor) == 1 ? out : fallback;
}

// Whether a placed stripe S-E stays clear of the crossing: both ends on the junction's side of the
// crossing's inner line, or both beyond its outer line.
bool ClearOfCrossing(const JunctionArmCrossing &crossing, const sPoint &centre, const sPoint &s, const sPoint &e) {
  const sPLine &inner = crossing.InnerLine, &outer = crossing.OuterLine;
  if (inner.GetFirstVertex()) {
    const sPoint &a = inner.GetFirstVertex()->Point, &b = inner.GetLastVertex()->Point;
    const int32_t c = Side(a, b, centre);
    if (Side(a, b, s) == c && Side(a, b, e) == c) return true;
  }
  const sPoint &a = outer.GetFirstVertex()->Point, &b = outer.GetLastVertex()->Point;
  const int32_t c = Side(a, b, centre);
  return Side(a, b, s) == -c && Side(a, b, e) == -c && c != 0;
}

}  // namespace

int32_t SumOfIntegersTo(int32_t n) { return n * (n + 1) / 2; }

bool CalculateArmStripes(Junction *junction, JunctionArm *arm, JunctionArmStripes *stripes,
                         const RoundaboutStripesDesign *row) {
  if (!junction || !arm) return false;
  if (!stripes) return true;
  const double f = JunctionUnitFactor(junction);
  const double third = 1e6 * f / 3.0, mm = 1000.0 * f;
  JunctionArmStripes &s = *stripes;
  if (s.InnerSpacing <= 0.0) s.InnerSpacing = RowDefault(row ? &row->InnerSpacing : nullptr, f, third);
  if (s.InnerSpacing <= third) s.InnerSpacing = third;
  if (s.OuterSpacing <= 0.0) s.OuterSpacing = RowDefault(row ? &row->OuterSpacing : nullptr, f, third);
  if (s.OuterSpacing <= third) s.OuterSpacing = third;
  if (s.InnerOffset < 0.0) s.InnerOffset = RowDefault(row ? &row->InnerOffset : nullptr, f, 0.0);
  if (s.InnerOffset >= s.OuterOffset) s.OuterOffset = 10.0 * s.InnerSpacing + s.InnerOffset;
  s.Length = s.OuterOffset - s.InnerOffset;

  for (sPLine &line : s.StripeAlignment) DropsPLineVertexList(&line);
  s.StripeDisabledMap0 = s.StripeDisabledMap1 = 0;

  const JunctionArmIntersect &intersect = arm->EntryIntersect;
  const double reach = 4.0 * std::hypot(intersect.PointB.x - intersect.IslandIntersect.x,
                                        intersect.PointB.y - intersect.IslandIntersect.y);
  if (arm->EffectiveTotalEntryLanes(false) < 1 || (arm->Flags & ARM_NoEntry)) return true;

  const double O = s.OuterSpacing, I = s.InnerSpacing;
  const bool graduated = !(s.Flags & 0x2);
  int32_t g = 0;
  double step = 0.0;
  if (graduated) {
    const double L = s.OuterOffset - s.InnerOffset - I - O;
    const double start = std::max(std::trunc(L / O), 2.0);
    const double end = std::min(std::max(std::trunc(L / I), start + 1.0), start + kMostCandidates);
    double best = s.OuterOffset, chosen = start;
    for (double m = start; m < end; m += 1.0) {
      const double delta = (O - I) / (m - 1.0);
      const double sum = m * I + (m - 1.0) * m / 2.0 * delta;
      const double error = std::fabs(L - sum);
      if (error < best) {
        best = error;
        chosen = m;
      }
    }
    if (chosen * O < L) chosen += 1.0;
    const int32_t m = int32_t(std::min(chosen, double(kMostGraduatedGaps)));
    g = m;
    step = (m * O - L) / SumOfIntegersTo(m);
  }

  const sPLine &inner = arm->CalculatedEntry.InnerDefinitionLine;
  const sPLine &outer = arm->CalculatedEntry.OuterDefinitionLine;
  if (!inner.GetFirstVertex()) return true;
  const double side = DrivingSideFactor(junction);
  const bool crossing = (arm->Flags & ARM_PedestrianCrossing) && arm->EntryCrossing.OuterLine.GetFirstVertex();
  double D = s.OuterOffset;
  int32_t j = 0;
  sPLine cuts;
  while (j < kJunctionStripes) {
    sPoint S{};
    sPLineVertex *segment = nullptr;
    if (!GetPointAtDistanceAlongsPLine(&inner, D, &S, &segment, true) || !segment || !segment->Next) break;
    const sPoint &earlier = segment->Point, &later = segment->Next->Point;
    const double theta = std::atan2(earlier.y - later.y, earlier.x - later.x);
    const double phi = theta + side * std::numbers::pi / 2.0 - side * s.Angle;
    sPoint E{S.x + reach * std::cos(phi), S.y + reach * std::sin(phi), S.z};
    const int32_t centreSide = Side(S, E, junction->Location);
    bool valid = centreSide != 0 && centreSide == Side(S, E, intersect.YieldIntersect);
    if (valid) {
      DropsPLineVertexList(&cuts);
      valid = IntersectsPLineAndLine(&cuts, &outer, S, E, false, nullptr, nullptr) > 0;
      if (valid) {
        double nearest = INFINITY;
        for (const sPLineVertex *v = cuts.GetFirstVertex(); v; v = v->Next) {
          const double d = std::hypot(v->Point.x - S.x, v->Point.y - S.y);
          if (d < nearest) {
            nearest = d;
            E = sPoint{v->Point.x, v->Point.y, S.z};
          }
        }
      }
    }
    if (valid) {
      sPLine &stripe = s.StripeAlignment[j];
      stripe.Add(&S, 0.0, 0, 0, nullptr);
      stripe.Add(&E, 0.0, 0, 0, nullptr);
      if (crossing && !ClearOfCrossing(arm->EntryCrossing, junction->Location, S, E))
        (j < 32 ? s.StripeDisabledMap0 : s.StripeDisabledMap1) |= 1u << (j % 32);
      ++j;
    }
    double next = g >= 1 ? D - O : D - I;
    if (graduated && j >= 2 && g >= 1) {
      const double k = std::fabs(step) * (j - 1);
      if (step > 0.0) {
        if (next + k < D && next + k >= s.InnerOffset) next += k;
        --g;
      } else {
        next -= k;
      }
    }
    if (next - s.InnerOffset < -mm || next > s.OuterOffset || !(next < D)) break;
    D = next;
  }
  DropsPLineVertexList(&cuts);
  return true;
}
