// Roundabouts whose arms are drawn as designers draw them: each arm's alignment made in metres about the
// centre (its bearing, a sideways offset from the radial, a skew from it, optionally a curved approach)
// and added through AddJunctionArm with or without a picked blend point, then turned, mirrored, moved
// and drawn at a drawing-unit factor as one. The layout's references (the kerb distance of a give-way
// line's end, the warnings on an arm) are measured here from the module's polylines and warning list.
#pragma once
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"

#include "db/DB_HostInterface.h"
#include "db/DB_WarningSymbols.h"
#include "jtn/JTN_ArmGeometry.h"
#include "jtn/JTN_ArmKerbs.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_FastestPath.h"
#include "jtn/JTN_Quantities.h"

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

// One arm in metres: where it meets the circle (bearing, degrees), how far its line runs beside the
// radial there (offset, metres, positive anticlockwise) and at what angle to it (skew, degrees); a curved
// approach bends away 40 m out on an arc of approachRadius (signed, 0 straight).
struct DrawnArm {
  double bearing = 0.0, offset = 0.0, skew = 0.0;
  double approachRadius = 0.0;
  int32_t entryLanes = 1, approachLanes = 1, exitLanes = 1;
  double laneWidth = 3.5, entryRadius = 20.0, exitRadius = 30.0;
  double additionalLane = 0.0, taper = 0.0;  // the entry's additional lane and its taper, metres
  // Where the designer picked the blend point: this far from the centre on the drawn alignment (metres;
  // 0 picks none and the arm blends where its alignment comes nearest the junction).
  double blendPick = 0.0;
};

// The layout: an inscribed circle of icd metres (curb offset 0.5 m), circulatory lanes, a 2 m apron.
struct DrawnLayout {
  double icd = 40.0;
  std::vector<double> circulatoryLanes{5.0};
  double apron = 2.0;
  std::vector<DrawnArm> arms;
  double factor = 1e-6;  // metres
  LayoutTransform transform;
  bool bulgedApproaches = false;  // curved approaches drawn as one arc segment instead of points
  int32_t approachPoints = 24;    // the points a curved approach's arc is drawn as
  bool splitterIslands = false;
};

// The point of the drawn alignment (metres about the centre) the given distance from the centre, on its
// chords, walking in from the far end; the far end when the alignment never reaches that far.
inline sPoint PointAtRadius(const std::vector<sPoint> &points, double radius) {
  for (size_t k = 0; k + 1 < points.size(); ++k) {
    const sPoint &a = points[k], &b = points[k + 1];
    const double ra = std::hypot(a.x, a.y), rb = std::hypot(b.x, b.y);
    if (ra >= radius && rb < radius) {
      // The chord's parameter where it crosses the circle (the outer root of |a + t (b - a)| = radius).
      const double dx = b.x - a.x, dy = b.y - a.y, A = dx * dx + dy * dy, B = a.x * dx + a.y * dy;
      const double t = (-B - std::sqrt(std::fmax(0.0, B * B - A * (ra * ra - radius * radius)))) / A;
      return sPoint{a.x + t * dx, a.y + t * dy, 0.0};
    }
  }
  return points.front();
}

// The alignment of the arm from far out to where it ends inside the circle, in metres about the centre.
inline std::vector<sPoint> DrawnAlignment(const DrawnLayout &l, const DrawnArm &a) {
  const double R = l.icd / 2.0 - 0.5, b = a.bearing * GEN_PI / 180.0;
  const sPoint q{R * std::cos(b) - a.offset * std::sin(b), R * std::sin(b) + a.offset * std::cos(b), 0.0};
  const double in = b + GEN_PI + a.skew * GEN_PI / 180.0;
  const sPoint d{std::cos(in), std::sin(in), 0.0};
  // 6 m on inwards from q: inside the circle for every drawn arm (offsets to 5 m, skews to 20 degrees,
  // circles of 12.5 m and more), well short of the centre.
  const double nearest = 6.0;
  std::vector<sPoint> points;
  const double straight = a.approachRadius == 0.0 ? 160.0 : 40.0;
  if (a.approachRadius != 0.0) {
    // An arc of 120 m that leaves the straight run 40 m out, turning to the side of its sign.
    const sPoint s{q.x - straight * d.x, q.y - straight * d.y, 0.0};
    const double rho = a.approachRadius;
    // The centre lies right of the outbound direction -d for rho > 0 (the arc turns clockwise going out).
    const sPoint centre{s.x - rho * d.y, s.y + rho * d.x, 0.0};
    const double a0 = std::atan2(s.y - centre.y, s.x - centre.x), sweep = -120.0 / rho;
    for (int32_t k = l.approachPoints; k > 0; --k) {
      const double t = a0 + sweep * k / double(l.approachPoints);
      points.push_back(sPoint{centre.x + std::fabs(rho) * std::cos(t), centre.y + std::fabs(rho) * std::sin(t), 0.0});
    }
  }
  points.push_back(sPoint{q.x - straight * d.x, q.y - straight * d.y, 0.0});
  points.push_back(sPoint{q.x + nearest * d.x, q.y + nearest * d.y, 0.0});
  return points;
}

class ArmLayoutTest : public StandardsTest {
 protected:
  // The recalculation of the geometry and the capacity-model figures alone (no fastest paths, radius
  // stage, strips, signs, markings, exception list, visibility or surface lines).
  static constexpr int32_t kFiguresOnly = 0x3FB;

  // The layout built through the module (not recalculated); null on refusal.
  Junction *Make(const DrawnLayout &l) {
    RoundaboutPlan plan;
    plan.factor = l.factor;
    plan.apron = l.apron;
    plan.insideOffset = 0.5;
    plan.curbOffset = 0.5;
    plan.laneWidths = l.circulatoryLanes;
    double ring = 0.0;
    for (double w : l.circulatoryLanes) ring += w;
    plan.islandDiameter = 2.0 * (l.icd / 2.0 - 0.5 - ring - l.apron - 0.5);
    Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, plan, l.transform);
    if (!j) return nullptr;
    const double m = 1e6 * l.factor;
    for (const DrawnArm &a : l.arms) {
      sPLine line;
      std::vector<sPoint> points = DrawnAlignment(l, a);
      double bulge = 0.0;
      if (l.bulgedApproaches && a.approachRadius != 0.0) {
        // The arc's far end, then one segment of the arc's bulge (its sweep, 120 m over the radius,
        // runs anticlockwise for a positive radius going in) to where the straight run starts.
        points.erase(points.begin() + 1, points.end() - 2);
        bulge = std::tan(120.0 / a.approachRadius / 4.0) * (l.transform.Mirror ? -1.0 : 1.0);
      }
      for (size_t k = 0; k < points.size(); ++k) {
        const sPoint at = l.transform.Apply(sPoint{points[k].x * m, points[k].y * m, 0.0});
        line.Add(&at, k == 0 && points.size() == 3 ? bulge : 0.0, 0, 0, nullptr);
      }
      JunctionArm *arm = nullptr;
      if (CreateJunctionArm(j, &arm, nullptr, nullptr) != 1) return nullptr;
      sPoint pick{};
      if (a.blendPick > 0.0) {
        const sPoint at = PointAtRadius(DrawnAlignment(l, a), a.blendPick);
        pick = l.transform.Apply(sPoint{at.x * m, at.y * m, 0.0});
      }
      const int32_t added = AddJunctionArm(j, arm, 0, a.blendPick > 0.0 ? &pick : nullptr, &line, 0);
      line.Drop();
      if (added != 1) {
        DeleteJunctionArm(&arm);
        DropJunction(&j);
        return nullptr;
      }
      arm->EntryLanes = a.entryLanes;
      arm->RoadApproachLanes = a.approachLanes;
      arm->ExitLanes = arm->RoadExitLanes = a.exitLanes;
      arm->EntryLaneWidth = arm->ExitLaneWidth = arm->RoadApproachLaneWidth = arm->RoadExitLaneWidth = a.laneWidth * m;
      arm->RoadCentreGapWidth = 1.0 * m;
      arm->EntryLineRadius = a.entryRadius * m;
      arm->ExitLineRadius = a.exitRadius * m;
      arm->EntryAdditionalLaneLength = a.additionalLane * m;
      arm->EntryTaperLaneLength = a.taper * m;
      if (l.splitterIslands) arm->Flags |= ARM_SplitterIsland;
    }
    return j;
  }

  static JunctionRoundabout *Rb(Junction *j) { return static_cast<JunctionRoundabout *>(j); }
  static std::vector<JunctionArm *> Arms(Junction *j) {
    std::vector<JunctionArm *> arms;
    for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a)) arms.push_back(a);
    return arms;
  }
  // The warnings of a test on an arm.
  static std::vector<const WarningSymbol *> Warnings(Junction *j, int32_t test, int32_t arm) {
    std::vector<const WarningSymbol *> found;
    for (auto *s = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); s; s = NextRecord(s))
      if (s->TestID == test && s->CustomID1 == arm) found.push_back(s);
    return found;
  }
  // How far the end of the arm's entry give-way line lies from its entry kerb (database units), the kerb
  // taken as its points with arcs sampled from their bulges; negative without a line or kerb.
  static double GiveWayGap(const JunctionArm *a) {
    const sPLineVertex *end = a->CalculatedEntry.YieldLine.GetLastVertex();
    if (!end || !a->CalculatedEntry.OuterDefinitionLine.GetFirstVertex()) return -1.0;
    return DistanceToPoints(SampledPolyline(a->CalculatedEntry.OuterDefinitionLine, 64), end->Point);
  }
};

// The drawings a designer's layout is compared in: metres at the origin; millimetres; feet; metres turned
// 157.3 degrees and moved (6.1e5, -2.9e5) m; millimetres turned -101.7 degrees and moved (-2.6e6, 4.4e5)
// m; mirrored for left-hand traffic and turned 63.1 degrees; feet turned 12.9 degrees and moved (1.9e6,
// 2.2e6) m; micrometres (a million units to the metre).
inline constexpr double kDegree = GEN_PI / 180.0;

struct DesignerDrawing {
  const char *name;
  double factor;
  LayoutTransform t;  // the move in metres
};

inline const DesignerDrawing kDesignerDrawings[] = {
    {"metres at the origin", 1e-6, {}},
    {"millimetres", 1e-3, {}},
    {"feet", 1.0 / 304800.0, {}},
    {"metres turned and moved", 1e-6, {157.3 * kDegree, {6.1e5, -2.9e5, 0.0}, false}},
    {"millimetres turned and moved", 1e-3, {-101.7 * kDegree, {-2.6e6, 4.4e5, 0.0}, false}},
    {"mirrored and turned", 1e-6, {63.1 * kDegree, {0.0, 0.0, 0.0}, true}},
    {"feet turned and moved", 1.0 / 304800.0, {12.9 * kDegree, {1.9e6, 2.2e6, 0.0}, false}},
    {"micrometres", 1.0, {}},
};

inline DrawnLayout Radial(double icd, const std::vector<double> &bearings) {
  DrawnLayout l;
  l.icd = icd;
  for (double b : bearings) l.arms.push_back(DrawnArm{b});
  return l;
}

// ICD 73.1 m, two circulatory lanes, splitter islands: eight arms (curved approaches among them) drawn so
// that the second arm's entry mouth cannot be used.
// An arm as a designer types it: bearing (degrees), entry and exit lanes, lateral offset, additional lane
// and skew (m, degrees), approach radius (0 straight); every arm with the same entry and exit kerb radii.
struct TypedArm {
  double bearing;
  int32_t in, out;
  double offset, lane, skew, approach;
};
inline void AddTypedArms(DrawnLayout &l, std::initializer_list<TypedArm> arms, double entryRadius, double exitRadius) {
  for (const TypedArm &a : arms) {
    DrawnArm d{a.bearing, a.offset, a.skew, a.approach, a.in, a.in, a.out};
    d.entryRadius = entryRadius;
    d.exitRadius = exitRadius;
    d.additionalLane = a.lane;
    l.arms.push_back(d);
  }
}

inline DrawnLayout EightArms() {
  DrawnLayout l;
  l.icd = 73.1;
  l.circulatoryLanes = {5.0, 5.0};
  l.splitterIslands = true;
  AddTypedArms(l,
               {{357.48, 2, 1, -3.94, 0.0, -0.7, 0.0},
                {40.16, 1, 1, 0.99, 0.0, 19.01, -313.4},
                {88.64, 2, 1, -1.73, 0.0, -10.69, -301.3},
                {127.36, 2, 1, 4.21, 0.0, -3.53, -590.5},
                {177.03, 2, 1, 2.73, 0.0, 0.0, 0.0},
                {222.37, 1, 1, -3.96, 0.0, -1.61, 459.6},
                {270.36, 1, 1, 3.65, 0.0, 18.33, -338.4},
                {306.96, 2, 1, 4.96, 22.0, 5.63, 179.5}},
               21.7, 20.6);
  return l;
}

// The layout as drawn in d: its unit factor, and the drawing's turn and move (given in metres).
inline DrawnLayout InDrawing(DrawnLayout l, const DesignerDrawing &d) {
  l.factor = d.factor;
  l.transform = d.t;
  const double m = 1e6 * l.factor;
  l.transform.Move.x *= m;
  l.transform.Move.y *= m;
  return l;
}

// What a full recalculation reports: its answer, per arm its figures in metres and degrees, the refused
// arms with their texts, the warnings (test, arm, second identifier), and the movements with a fastest
// line (entry and exit arm numbers) with their smallest radius in metres.
struct DrawingReport {
  int32_t result = 0;
  std::map<int32_t, std::vector<double>> figures;
  std::map<int32_t, int32_t> refused;
  std::multiset<std::tuple<int32_t, int32_t, int32_t>> warnings;
  std::map<std::pair<int32_t, int32_t>, double> movements;
  std::map<uint32_t, double> quantities;  // metres and square metres
};

// The quantities of a built roundabout: lengths and areas.
inline constexpr uint32_t kQuantityLengths[] = {QID_IslandKerb, QID_ApronKerb, QID_ArmIslandKerb, QID_ArmOffsideKerb,
                                         QID_NearsideKerb};
inline constexpr uint32_t kQuantityAreas[] = {QID_IslandArea, QID_ApronArea, QID_ArmIslandArea, QID_ArmOffsideArea,
                                       QID_BlacktopArea, QID_TotalArea, QID_ExtendedArea};

// Figures that are radii (R1 to R5, from index 7 on) above a kilometre come from three points nearly in
// line: they agree to a ten-thousandth.
inline double Agreement(size_t figure, double value) {
  return figure >= 7 && std::fabs(value) > 1000.0 ? 1e-4 : 1e-6;
}

class DesignerRoundaboutTest : public ArmLayoutTest {
 protected:
  // Recalculates the layout in full in the drawing; perArm checks each built arm on its own.
  DrawingReport Recalculate(DrawnLayout l, const DesignerDrawing &d, uint32_t junctionFlags = 0,
                     const std::function<void(Junction *, JunctionArm *, double)> &perArm = nullptr) {
    DrawingReport report;
    l = InDrawing(l, d);
    const double m = 1e6 * l.factor;
    Junction *j = Make(l);
    EXPECT_NE(j, nullptr);
    if (!j) return report;
    j->Flags |= junctionFlags;
    j->VehiclePathSettings = JunctionVehiclePathSettings{20.0 * m, 20.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 20.0 * m, 0};
    j->FastestLineFixedData.Tension = 0.35;
    report.result = RecalculateJunction(j, 0);
    for (JunctionArm *a : Arms(j)) {
      if (a->Flags & kArmLeftOut) {
        report.refused[a->ArmIndex] = a->FailureTextID;
        continue;
      }
      const JunctionArmHUDValues &h = a->HUDValues;
      double yield = 0.0;
      for (const sPLineVertex *v = a->CalculatedEntry.YieldLine.GetFirstVertex(); v && v->Next; v = v->Next)
        yield += std::hypot(v->Point.x - v->Next->Point.x, v->Point.y - v->Next->Point.y);
      std::vector<double> &f = report.figures[a->ArmIndex];
      f = {h.E / 1.0, h.PHI, h.D, h.V, h.L, h.R, yield / m};
      for (int32_t k = 1; k <= 5; ++k) f.push_back(h.PathRadius[k].Active ? h.PathRadius[k].Radius / m : -1.0);
      if (perArm) perArm(j, a, m);
    }
    for (auto *s = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); s; s = NextRecord(s))
      report.warnings.emplace(s->TestID, s->CustomID1, s->CustomID2);
    if (report.result == 1 && CalculateRoundaboutQuantities(j) == 1) {
      for (uint32_t id : kQuantityLengths) report.quantities[id] = GetJunctionQuantity(j, id, QUANTITYREAD_Amount) / m;
      for (uint32_t id : kQuantityAreas) report.quantities[id] = GetJunctionQuantity(j, id, QUANTITYREAD_Amount) / (m * m);
    }
    for (const JunctionFastestLine &line : j->FastestLine)
      if (line.Path.GetFirstVertex())
        report.movements[{int32_t(j->ArmTable[line.EntryArm].Arm->ArmIndex), int32_t(j->ArmTable[line.ExitArm].Arm->ArmIndex)}] =
            line.MinRadius / m;
    DropJunction(&j);
    return report;
  }

  // The layout in the eight drawings, each compared with the first; the first drawing's report. Half 1
  // or 2 compares only the first three or the last four of the other drawings with the first, so that
  // a long layout can be split over two cases.
  DrawingReport InEveryDrawing(const DrawnLayout &l, uint32_t junctionFlags = 0,
                        const std::function<void(Junction *, JunctionArm *, double)> &perArm = nullptr,
                        int32_t half = 0) {
    DrawingReport reference;
    for (const DesignerDrawing &d : kDesignerDrawings) {
      const size_t k = size_t(&d - kDesignerDrawings);
      if (k > 0 && ((half == 1 && k > 3) || (half == 2 && k <= 3))) continue;
      SCOPED_TRACE(d.name);
      const DrawingReport r = Recalculate(l, d, junctionFlags, perArm);
      if (k == 0) {
        reference = r;
        continue;
      }
      EXPECT_EQ(r.result, reference.result);
      EXPECT_EQ(r.refused, reference.refused);
      EXPECT_EQ(r.warnings, reference.warnings);
      EXPECT_EQ(r.figures.size(), reference.figures.size());
      for (const auto &[arm, figures] : reference.figures) {
        const auto found = r.figures.find(arm);
        if (found == r.figures.end()) {
          ADD_FAILURE() << "arm " << arm << " is not built";
          continue;
        }
        for (size_t k = 0; k < figures.size(); ++k)
          EXPECT_NEAR(found->second[k], figures[k], Agreement(k, figures[k]) * std::max(1.0, std::fabs(figures[k])))
              << "arm " << arm << ", figure " << k;
      }
      EXPECT_EQ(r.quantities.size(), reference.quantities.size());
      for (const auto &[id, amount] : reference.quantities)
        EXPECT_NEAR(r.quantities.count(id) ? r.quantities.at(id) : -1.0, amount, 1e-6 * std::max(1.0, std::fabs(amount))) << "quantity " << id;
      EXPECT_EQ(r.movements.size(), reference.movements.size());
      for (const auto &[movement, radius] : reference.movements) {
        const auto found = r.movements.find(movement);
        if (found == r.movements.end()) {
          ADD_FAILURE() << "no fastest line " << movement.first << " -> " << movement.second;
          continue;
        }
        EXPECT_NEAR(found->second, radius, 1e-6 * std::max(1.0, radius)) << movement.first << " -> " << movement.second;
      }
    }
    return reference;
  }
};
