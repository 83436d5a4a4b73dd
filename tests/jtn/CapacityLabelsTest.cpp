// Capacity-model measurements (flare length, entry angle by method, the next arm without exit, the
// conversion to metres by model), the entry path radius construction and its limits, the evening of the
// short inner lines, and the junction labels (names, the maximum-entry-radius dimension, the capacity
// dimensions and the radius labels of the overall fastest line). Geometry is checked against closed forms
// at several orientations and far from the origin.
#include "tests/jtn/DrawRecorder.h"
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"

#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "clay/CLAY_styles.h"
#include "db/DB_WarningSymbols.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_FastestPath.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

struct DimensionLog {
  static std::vector<MelbrinDimension> &Records() {
    static std::vector<MelbrinDimension> records;
    return records;
  }
  static int32_t DrawArray(DoFuncData *, MelbrinDimension *dimensions, int32_t count, HostInterfaceData *) {
    for (int32_t i = 0; i < count; ++i) {
      MelbrinDimension copy = dimensions[i];
      copy.Path = sPLine{};  // the owner frees its polyline
      Records().push_back(copy);
    }
    return 1;
  }
  static void Draw(DoFuncData *context, MelbrinDimension *dimension, HostInterfaceData *host) {
    DrawArray(context, dimension, 1, host);
  }
  static std::vector<std::u16string> Formats() {
    std::vector<std::u16string> out;
    for (const MelbrinDimension &d : Records()) out.push_back(d.Format);
    return out;
  }
};

}  // namespace

class CapacityLabelsTest : public StandardsTest {
 protected:
  void SetUp() override {
    StandardsTest::SetUp();
    AddMissingDefaultReportStyles(drawing_);
    GVSlot(gGlobals, SLOT_SetDimension) = reinterpret_cast<void *>(&_impSetDimension);
    GVSlot(gGlobals, SLOT_ClearDimension) = reinterpret_cast<void *>(&_impClearDimension);
    GVSlot(gGlobals, SLOT_SetDimensionArray) = reinterpret_cast<void *>(&_impSetDimensionArray);
    GVSlot(gGlobals, SLOT_ClearDimensionArray) = reinterpret_cast<void *>(&_impClearDimensionArray);
    GVSlot(gGlobals, SLOT_DrawDimensionArray) = reinterpret_cast<void *>(&DimensionLog::DrawArray);
    GVSlot(gGlobals, SLOT_DrawDimension) = reinterpret_cast<void *>(&DimensionLog::Draw);
    DimensionLog::Records().clear();
  }

  Junction *Build(const std::vector<double> &bearings, const LayoutTransform &t = {}, const std::vector<uint32_t> &flags = {}) {
    RoundaboutPlan plan;
    plan.bearings = bearings;
    Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, plan, t, flags);
    EXPECT_NE(j, nullptr);
    if (!j) return nullptr;
    PrepareRoundaboutCalculation(j);
    for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a)) {
      const double d = R(j)->InscribedCircleRadius() + plan.blendDistance * 1e6;
      const sPoint blend{j->Location.x + d * std::cos(a->RotationAngle), j->Location.y + d * std::sin(a->RotationAngle), 0.0};
      AdjustJunctionArmBlendPoint(j, a, &blend);
    }
    const double m = 1e6;
    j->VehiclePathSettings = JunctionVehiclePathSettings{20.0 * m, 20.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 20.0 * m, 0};
    j->HUDData.Flags2 |= 0x30;
    for (int32_t id : {20012, 20013, 20017, 20022, 20031, 20043})
      if (StyleAttrib *a = GetReportStyleAttrib(nullptr, j, id)) a->Flags = 1;
    return j;
  }
  static JunctionRoundabout *R(Junction *j) { return static_cast<JunctionRoundabout *>(j); }
  static constexpr double M = 1e6;
};

// ---- Measurements -------------------------------------------------------------------------------------------

TEST_F(CapacityLabelsTest, TheStageMeasuresEveryEntryAndConvertsTheSelectedModel) {
  for (const LayoutTransform &t : {LayoutTransform{}, LayoutTransform{2.5, {-6e9, 4e9, 0.0}, false}, LayoutTransform{0.3, {}, true}}) {
    Junction *j = Build({0.3, 1.9, 3.3, 4.8}, t);
    ASSERT_NE(j, nullptr);
    R(j)->ArcadyType = 0;
    ASSERT_EQ(RecalculateJunction(j, 0), 1);
    // The surface construction of the first pass carries each entry's outer edge round to the next exit,
    // so the counts are taken from the second pass on.
    j->CalculationState &= ~kCalcGeometryCurrent;
    ASSERT_EQ(RecalculateJunction(j, 0), 1);
    // A further full pass rebuilds the construction lines instead of adding to them.
    auto count = [](const LinkedList &list) {
      int n = 0;
      for (auto *c = static_cast<DwgEntityPLine *>(list.Head); c; c = NextRecord(c)) ++n;
      return n;
    };
    const int paths = count(j->VehicleConflictPathList), tangents = count(j->VehicleConflictTangentList);
    EXPECT_GT(tangents, 0);
    j->CalculationState &= ~kCalcGeometryCurrent;
    ASSERT_EQ(RecalculateJunction(j, 0), 1);
    EXPECT_EQ(count(j->VehicleConflictPathList), paths);
    EXPECT_EQ(count(j->VehicleConflictTangentList), tangents);
    for (int32_t i = 0; i < 4; ++i) {
      JunctionArm *arm = j->ArmTable[i].Arm;
      const JunctionArmHUDValues &h = arm->HUDValues;
      // Model 0 values are metres: E is the mouth width, V lanes x lane width.
      EXPECT_NEAR(h.E, Distance2D(&arm->EntryIntersect.IslandIntersect, &arm->EntryIntersect.PointB) / M, 1e-9);
      EXPECT_NEAR(h.V, 3.5, 1e-9);
      EXPECT_DOUBLE_EQ(h.PHI, std::fabs(arm->EntryIntersect.Flare.EntryAngle) * 57.29577951308232);
      EXPECT_TRUE(arm->CalculationFlags & kArmCalcEntryAngle);
      EXPECT_GT(h.D, 2.0 * 10.0) << "at least the island";
      // Model-1 values stay in database units under model 0.
      EXPECT_NEAR(h.ApproachWidth1, 3.5 * M, 1e-3);
      if (h.L > 0.0) {
        EXPECT_NEAR(arm->EntryIntersect.Flare.SharpnessOfFlare, 1.6 * (h.E - h.V) / 2.0 / h.L, 1e-9);
      }
    }
  }
  // The conversion by model.
  Junction *j = Build({0.3, 1.9});
  ASSERT_NE(j, nullptr);
  ASSERT_EQ(RecalculateJunction(j, 0), 1);
  JunctionArm *arm = j->ArmTable[0].Arm;
  for (int32_t model : {0, 1, 2}) {
    JunctionArmHUDValues &h = arm->HUDValues;
    h.E = h.D = h.V = h.L = h.R = 2.0 * M;
    h.ApproachWidth1 = h.ApproachHalfWidth1 = h.FlareLength1 = h.DistanceToNextExit = h.KerbOffsetSum = 3.0 * M;
    h.PHI = 30.0;
    R(j)->ArcadyType = model;
    ConvertCapacityValuesToMetres(j, 1);
    EXPECT_EQ(h.E, model == 2 ? 2.0 * M : 2.0) << model;
    EXPECT_EQ(h.V, model == 0 ? 2.0 : 2.0 * M) << model;
    EXPECT_EQ(h.D, model == 0 ? 2.0 : 2.0 * M) << model;
    EXPECT_EQ(h.KerbOffsetSum, model == 1 ? 3.0 : 3.0 * M) << model;
    EXPECT_EQ(h.FlareLength1, model == 1 ? 3.0 : 3.0 * M) << model;
    EXPECT_EQ(h.PHI, 30.0) << "angles stay";
  }
}

TEST_F(CapacityLabelsTest, AFlareNeedsAnEntryWiderThanItsApproach) {
  Junction *j = Build({0.3, 1.9, 3.3});
  ASSERT_NE(j, nullptr);
  ASSERT_EQ(RecalculateJunction(j, 0), 1);
  JunctionArm *arm = j->ArmTable[0].Arm;
  const double E = Distance2D(&arm->EntryIntersect.IslandIntersect, &arm->EntryIntersect.PointB);
  for (double V : {E, E + 1.0, 2.0 * E}) {
    double L = -1.0, S = -1.0;
    CalcArmEffectiveFlareLength(j, arm, V, false, &L, &S);
    EXPECT_EQ(L, 0.0);
    EXPECT_EQ(S, 0.0);
  }
  arm->Flags |= ARM_NoEntry;
  double L = -1.0, S = -1.0;
  CalcArmEffectiveFlareLength(j, arm, 0.1 * E, false, &L, &S);
  EXPECT_EQ(L, 0.0) << "no entry: nothing to measure";
  arm->Flags &= ~ARM_NoEntry;
}

TEST_F(CapacityLabelsTest, TheEntryAngleFallsBackToTheCircleMethodAndWarns) {
  Junction *j = Build({0.0, 1.6});
  ASSERT_NE(j, nullptr);
  ASSERT_EQ(RecalculateJunction(j, 0), 1);
  JunctionRoundabout *r = R(j);
  JunctionArm *arm = j->ArmTable[0].Arm, *next = j->ArmTable[1].Arm;
  const sPoint &c = j->Location;
  const double R0 = r->InscribedCircleRadius();
  // Entry tangent heads at the centre from due east; the next exit's tangent is parallel to it: the two
  // tangent lines never cross, so only the circle method is left.
  arm->EntryIntersect.ReferencePoint[3] = sPoint{c.x + R0, c.y + 2.0 * M, 0.0};
  arm->EntryIntersect.CentreLineTangent = GEN_PI;
  next->ExitIntersect.ReferencePoint[3] = sPoint{c.x + R0, c.y + 30.0 * M, 0.0};
  next->ExitIntersect.CentreLineTangent = GEN_PI;
  struct Case {
    int32_t asked, used;
    bool warned;
  } cases[] = {{2, 3, true}, {3, 3, false}, {1, 3, false}};
  for (const Case &cs : cases) {
    DropWarningSymbolList(&j->HostData.WarningSymbols);
    arm->ConflictMethod = cs.asked;
    EXPECT_EQ(CalcArmEntryAngle(j, arm, next), 1);
    EXPECT_EQ(arm->ConflictMethodUsed, cs.used) << cs.asked;
    // The circle of the circulating centre line meets the entry line at y = 2 m: the angle between the
    // entry direction and the circle's direction there, computed here from the circle.
    const double rc = r->CirculatoryCentreRadius();
    const double x = std::sqrt(rc * rc - 4.0 * M * M);
    const double circle = std::atan2(2.0 * M, x) - GEN_HALF_PI;  // direction from the centre less pi/2
    EXPECT_NEAR(std::remainder(arm->EntryIntersect.Flare.EntryAngle - std::remainder(circle - GEN_PI, 2 * GEN_PI), 2 * GEN_PI),
                0.0, 1e-9);
    int warnings = 0;
    for (auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); w; w = NextRecord(w)) warnings += w->TestID == 67;
    EXPECT_EQ(warnings, cs.warned ? 1 : 0) << cs.asked;
  }
  // Without a next arm (its exit closed): not measurable.
  EXPECT_EQ(CalcArmEntryAngle(j, arm, nullptr), 1);
  EXPECT_EQ(arm->ConflictMethodUsed, -1);
  EXPECT_EQ(arm->EntryIntersect.Flare.EntryAngle, 0.0);
  DropWarningSymbolList(&j->HostData.WarningSymbols);
}

TEST_F(CapacityLabelsTest, ANextArmWithoutExitGivesNoAngleAndNoDistances) {
  Junction *j = Build({0.3, 1.9, 3.3}, {}, {0, 0x2000, 0});
  ASSERT_NE(j, nullptr);
  ASSERT_EQ(RecalculateJunction(j, 0), 1);
  for (int32_t i = 0; i < 3; ++i) {
    JunctionArm *arm = j->ArmTable[i].Arm, *next = j->ArmTable[(i + 1) % 3].Arm;
    if (!(next->Flags & 0x2000)) continue;
    EXPECT_EQ(arm->ConflictMethodUsed, -1);
    EXPECT_EQ(arm->HUDValues.PHI, 0.0);
    EXPECT_EQ(arm->HUDValues.DistanceToNextExit, 0.0);
    EXPECT_EQ(arm->HUDValues.KerbOffsetSum, 0.0);
  }
}

// ---- Entry path radius ----------------------------------------------------------------------------------------

TEST_F(CapacityLabelsTest, TheTangentCircleTouchesTheLineAtItsPointAndTheIsland) {
  Junction *j = Build({0.3});
  ASSERT_NE(j, nullptr);
  const sPoint origins[] = {{0, 0, 0}, {-7e10, 2e9, 0}, {3e8, -9e8, 0}};
  for (const sPoint &origin : origins)
    for (uint16_t drive : {uint16_t(1), kDriveLeftHand})
      for (double a : {0.0, 0.9, GEN_PI, -2.2, 4.0}) {
        j->Location = origin;
        j->HostData.DrivingConvention = drive;
        const double r = 12.0 * M;
        const sPoint p{origin.x + 40.0 * M * std::cos(a + 0.7), origin.y + 40.0 * M * std::sin(a + 0.7), 0.0};
        sPoint O{};
        const double rho2 = CalcCircleTangentToIsland(j, &p, a, r, &O);
        const double rho = std::sqrt(rho2);
        ASSERT_GT(rho, 0.0);
        EXPECT_NEAR(Distance2D(&O, &p), rho, 1e-6 * rho);
        // Tangent to the line through p along a: the radius at p is square to it.
        EXPECT_NEAR(((O.x - p.x) * std::cos(a) + (O.y - p.y) * std::sin(a)) / rho, 0.0, 1e-9);
        // Tangent to the island circle: the centres lie rho + r or |rho - r| apart.
        const double d = Distance2D(&O, &origin);
        EXPECT_NEAR(std::min(std::fabs(d - (rho + r)), std::fabs(d - std::fabs(rho - r))), 0.0, 1e-6 * rho);
      }
}

TEST_F(CapacityLabelsTest, TheEntryPathRadiusIsAnArcClearOfTheKerbOrNothing) {
  for (const LayoutTransform &t : {LayoutTransform{}, LayoutTransform{GEN_PI, {5e9, 5e9, 0.0}, false}}) {
    Junction *j = Build({0.3, 1.9, 3.3, 4.8}, t);
    ASSERT_NE(j, nullptr);
    ASSERT_EQ(RecalculateJunction(j, 0), 1);
    for (int32_t i = 0; i < 4; ++i) {
      const JunctionArmFlare &f = j->ArmTable[i].Arm->EntryIntersect.Flare;
      if (!(f.Radius > 0.0)) continue;
      // The three arc points lie on the stored circle.
      for (const sPoint *p : {&f.ArcStart, &f.ArcMid, &f.ArcEnd}) EXPECT_NEAR(Distance2D(p, &f.Centre), f.Radius, 1e-6 * f.Radius);
      EXPECT_NEAR(f.EntryPathSpeed, CalcSpeedFromRadius(f.Radius / 1e6, 0.0) * 1e-6, 1e-12);
    }
    // A start distance longer than the alignment up to the entry: nothing stored.
    JunctionArm *arm = j->ArmTable[0].Arm;
    j->VehiclePathSettings.StartDistanceFromIntersect = 10000.0 * M;
    CalcArmEntryPathRadius(j, arm);
    EXPECT_EQ(arm->EntryIntersect.Flare.Radius, 0.0);
  }
}

TEST_F(CapacityLabelsTest, ShortInnerLinesAreEvenedOnlyWithoutACentralReserve) {
  Junction *j = Build({0.0, 2.0});
  ASSERT_NE(j, nullptr);
  ASSERT_EQ(RecalculateJunction(j, 0), 1);
  JunctionArm *arm = j->ArmTable[0].Arm;
  const sPoint &c = j->Location;
  DropsPLineVertexList(&arm->AdjustedAlignment);
  for (int k = 0; k <= 10; ++k) {
    const sPoint p{c.x + (100.0 - 5.0 * k) * M, c.y, 0.0};
    arm->AdjustedAlignment.Add(&p, 0.0, 0, 0, nullptr);
  }
  auto lines = [&](sPLine *entry, sPLine *exit) {
    DropsPLineVertexList(entry);
    DropsPLineVertexList(exit);
    // Without a central reserve both start on the alignment: the entry 70 m out, the exit 80 m out.
    for (const sPoint &p : {sPoint{c.x + 70.0 * M, c.y, 0.0}, sPoint{c.x + 60.0 * M, c.y + 0.5 * M, 0.0}}) entry->Add(&p, 0.0, 0, 0, nullptr);
    for (const sPoint &p : {sPoint{c.x + 80.0 * M, c.y, 0.0}, sPoint{c.x + 60.0 * M, c.y - 0.5 * M, 0.0}}) exit->Add(&p, 0.0, 0, 0, nullptr);
  };
  sPLine entry, exit;
  lines(&entry, &exit);
  arm->RoadCentreGapWidth = 1.0 * M;
  EqualiseArmShortInnerLines(j, arm, &entry, &exit);
  EXPECT_EQ(entry.Vertexes(), 2) << "a central reserve keeps the lines";
  arm->RoadCentreGapWidth = 0.0;
  EqualiseArmShortInnerLines(j, arm, &entry, &exit);
  // The entry line (nearer the centre) now starts with the alignment's vertices from 80 m to 75 m.
  EXPECT_EQ(entry.Vertexes(), 4);
  if (entry.Vertexes() == 4) {
    EXPECT_NEAR(entry.GetFirstVertex()->Point.x - c.x, 80.0 * M, 1e-3);
    EXPECT_NEAR(entry.GetFirstVertex()->Next->Point.x - c.x, 75.0 * M, 1e-3);
    EXPECT_NEAR(entry.GetFirstVertex()->Next->Next->Point.x - c.x, 70.0 * M, 1e-3);
  }
  EXPECT_EQ(exit.Vertexes(), 2);
  entry.Drop();
  exit.Drop();
}

// ---- Labels ---------------------------------------------------------------------------------------------------

TEST_F(CapacityLabelsTest, NamesAreCentredAndNeverUpsideDown) {
  Junction *j = Build({0.4, 2.0, 3.6}, {0.0, {3e9, -1e9, 0.0}, false});
  ASSERT_NE(j, nullptr);
  ASSERT_EQ(RecalculateJunction(j, 0), 1);
  const double m = M;
  CopyTosChar(__FILE__, __LINE__, &j->HostData.Title, u"Twelve chars");
  DoFuncData *context = NewContext();
  EXPECT_EQ(DrawJunctionName(context, j), 1);
  auto texts = OfKind(DOFUNC_Text);
  ASSERT_EQ(texts.size(), 1u);
  const double outer = R(j)->InscribedCircleRadius() + j->CurbOffset;
  const sPoint label{j->Location.x - 4.6 * m, j->Location.y + 0.75 * outer, 0.0};  // 2.3 / 3 x 12 = 9.2 m wide
  const double h = std::sqrt(0.5) * m;
  EXPECT_NEAR(texts[0].points[0].x, label.x - h, 1e-3);
  EXPECT_NEAR(texts[0].points[0].y, label.y - h, 1e-3);
  EXPECT_NEAR(texts[0].points[1].x, label.x + h, 1e-3);
  EXPECT_NEAR(texts[0].radius, 2.3 * m, 1e-6);
  EXPECT_EQ(texts[0].text, u"Twelve chars");
  // Arm names: horizontal while junction Flags bit 6 is clear; turned along the alignment, never upside
  // down, with it. The first arm's alignment points west-south-west (it runs in from the bearing 0.4).
  for (const bool turned : {false, true}) {
    if (turned) j->Flags |= 0x40;
    else j->Flags &= ~0x40u;
    for (int32_t i = 0; i < 3; ++i) {
      context = NewContext();
      JunctionArm *arm = j->ArmTable[i].Arm;
      EXPECT_EQ(DrawArmName(context, j, arm), 1);
      texts = OfKind(DOFUNC_Text);
      ASSERT_EQ(texts.size(), 1u);
      const double rotation = texts[0].rotation;
      if (!turned) {
        EXPECT_EQ(rotation, 0.0);
        continue;
      }
      const double inward = arm->RotationAngle + GEN_PI;
      EXPECT_LE(std::fabs(std::remainder(rotation, 2 * GEN_PI)), GEN_HALF_PI + 1e-9) << "reads left to right";
      EXPECT_NEAR(std::fabs(std::remainder(rotation - inward, GEN_PI)), 0.0, 1e-6) << "along the alignment";
      if (i == 0) {
        EXPECT_NEAR(std::remainder(rotation - (inward + GEN_PI), 2 * GEN_PI), 0.0, 1e-6) << "WSW: angle + pi";
      }
    }
  }
}

TEST_F(CapacityLabelsTest, TheMaximumEntryRadiusIsJoggedBeyondTheCarriagewayAndItsUnitIsPlainText) {
  Junction *j = Build({0.4, 2.0, 3.6});
  ASSERT_NE(j, nullptr);
  ASSERT_EQ(RecalculateJunction(j, 0), 1);
  JunctionArm *arm = j->ArmTable[0].Arm;
  const double outer = R(j)->InscribedCircleRadius() + j->CurbOffset;
  ScalingUnitDetails percent{};
  percent.UnitID = 70;  // "%"
  percent.UnitType = 7;
  percent.Factor = 1e6;
  DrawingSettings *settings = j->HostData.Settings;
  ASSERT_NE(settings, nullptr);
  ScalingUnitDetails *kept = settings->ReportingUnits;
  settings->ReportingUnits = &percent;
  for (const double radius : {0.5 * outer, 2.0 * outer}) {
    JunctionArmFlare &f = arm->EntryIntersect.Flare;
    f.Radius = radius;
    f.Centre = sPoint{j->Location.x + 3.0 * radius, j->Location.y, 0.0};
    f.ArcStart = sPoint{f.Centre.x, f.Centre.y + radius, 0.0};
    f.ArcMid = sPoint{f.Centre.x - radius, f.Centre.y, 0.0};
    f.ArcEnd = sPoint{f.Centre.x, f.Centre.y - radius, 0.0};
    DimensionLog::Records().clear();
    DoFuncData *context = NewContext();
    EXPECT_EQ(DrawArmMaximumEntryRadius(context, j, arm), 1);
    ASSERT_EQ(DimensionLog::Records().size(), 1u);
    const MelbrinDimension &d = DimensionLog::Records()[0];
    EXPECT_EQ(std::u16string(d.Format), u"R1Max: %.2f %%") << "the unit's '%' is doubled";
    EXPECT_NEAR(d.Value, radius / 1e6, 1e-9);
    EXPECT_NEAR(d.TextSize, 0.8 * M, 1e-6);
    if (radius <= outer) {
      EXPECT_EQ(d.Type, DIMENSION_Linear);
      EXPECT_EQ(d.Flags, 0x12u);
      EXPECT_NEAR(Distance2D(&d.StartPoint, &f.Centre), 0.0, 1e-6);
    } else {
      EXPECT_EQ(d.Type, DIMENSION_LinearWithBreak);
      EXPECT_EQ(d.Flags, 0x2u);
      EXPECT_NEAR(Distance2D(&d.StartPoint, &f.ArcMid), outer, 1e-3) << "starts outside the carriageway circle";
    }
    EXPECT_FALSE(OfKind(DOFUNC_Arc).empty() && OfKind(DOFUNC_Polyline).empty()) << "the arc is drawn";
  }
  settings->ReportingUnits = kept;
}

TEST_F(CapacityLabelsTest, CapacityDimensionsFollowTheirConditions) {
  Junction *j = Build({0.3, 1.9, 3.3, 4.8});
  ASSERT_NE(j, nullptr);
  R(j)->ArcadyType = 0;
  ASSERT_EQ(RecalculateJunction(j, 0), 1);
  const std::u16string allowed[] = {u"E: %.3f",   u"V: %.3f", u"L': %.3f",  u"VM: %.3f", u"LM: %.3f",
                                    u"ICD/2: %.3f", u"PHI*2: %.3f", u"PHI: %.3f", u"R: %.3f", u"G50: %.1f%%",
                                    u"Dist: %.3f", u"K: %.3f"};
  DoFuncData *context = NewContext();
  EXPECT_EQ(DrawCapacityModelLabels(context, j), 1);
  const auto formats = DimensionLog::Formats();
  int e = 0;
  for (const std::u16string &f : formats) {
    EXPECT_NE(std::find(std::begin(allowed), std::end(allowed), f), std::end(allowed)) << std::string(f.begin(), f.end());
    e += f == u"E: %.3f";
  }
  EXPECT_EQ(e, 4) << "one E per arm";
  for (const MelbrinDimension &d : DimensionLog::Records()) EXPECT_NEAR(d.TextSize, 0.8 * M, 1e-6);
  // Method 1 (never one applied) gives no PHI label; VM equal to V gives neither VM nor LM.
  for (int32_t i = 0; i < 4; ++i) {
    JunctionArm *arm = j->ArmTable[i].Arm;
    arm->ConflictMethodUsed = 1;
    // Under model 0 V is metres and the measured half-width database units.
    arm->HUDValues.ApproachHalfWidth1 = arm->HUDValues.V * M;
  }
  DimensionLog::Records().clear();
  context = NewContext();
  DrawCapacityModelLabels(context, j);
  for (const std::u16string &f : DimensionLog::Formats()) {
    EXPECT_NE(f.rfind(u"PHI", 0), 0u) << "no PHI label";
    EXPECT_NE(f, u"VM: %.3f");
    EXPECT_NE(f, u"LM: %.3f");
  }
}

TEST_F(CapacityLabelsTest, RadiusLabelsNeedTheirTraceFlagAndTheOverallLineShown) {
  Junction *j = Build({0.3, 1.9, 3.3});
  ASSERT_NE(j, nullptr);
  ASSERT_EQ(RecalculateJunction(j, 0), 1);
  ASSERT_TRUE(j->FastestLine[0].Path.GetFirstVertex());
  ASSERT_EQ(j->FastestLine[0].EnableDisplay, 1);
  auto labels = [j]() {
    int n = 0;
    for (MelbrinDimension &d : j->Dimensions)
      if (d.Type != DIMENSION_Free && d.Format[0] == u'R') {
        ++n;
        EXPECT_EQ(d.Flags & 0x400u, 0x400u) << "shown once";
      }
    return n;
  };
  struct Case {
    uint32_t trace;
    uint16_t overall;
    bool shown;
  } cases[] = {{1u << 25, 1, true}, {0, 1, false}, {1u << 25, 4, false}, {1u << 25, 0, false}};
  for (const Case &c : cases) {
    ClearJunctionDimensions(j, 0);
    j->TraceFlags = c.trace;
    GetReportStyleAttrib(nullptr, j, 20012)->Flags = c.overall;
    SetJunctionRadiusLabels(j);
    if (c.shown) EXPECT_GT(labels(), 0);
    else EXPECT_EQ(labels(), 0);
  }
  ClearJunctionDimensions(j, 0);
  j->TraceFlags = 0;
}

// Four arms along the axes round a 28 m inscribed circle with the vehicle-path settings a new junction
// has (all 0: the walk starts at the island intersect, where the entry's path line ends), in metre,
// millimetre, foot and micrometre drawings and turned far off: every entry's path radius is the same.
// The station of the line's end, rounded a hair past the end in some drawings and turns, restarted the
// walk at the line's far start and gave 205.29 m against 5.62 m.
TEST_F(CapacityLabelsTest, TheEntryPathRadiusFromTheIslandIntersectIsTheSameInEveryDrawing) {
  const ScaledLayout layouts[] = {{1e-6, {}}, {1e-3, {}}, {1.0 / 304800.0, {}}, {1.0, {}}, {1e-6, {0.77, {-3e5, 9e5, 0.0}, false}}};
  double reference = 0.0;
  for (const ScaledLayout &layout : layouts) {
    SCOPED_TRACE(testing::Message() << "factor " << layout.factor << ", turned " << layout.transform.Rotation);
    RoundaboutPlan plan;
    plan.bearings = {0.0, GEN_PI / 2.0, GEN_PI, 1.5 * GEN_PI};
    plan.islandDiameter = 13.0;
    plan.factor = layout.factor;
    Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, plan, layout.transform);
    ASSERT_NE(j, nullptr);
    PrepareRoundaboutCalculation(j);
    for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a)) {
      const double d = R(j)->InscribedCircleRadius() + plan.blendDistance * 1e6 * layout.factor;
      const sPoint blend{j->Location.x + d * std::cos(a->RotationAngle), j->Location.y + d * std::sin(a->RotationAngle), 0.0};
      AdjustJunctionArmBlendPoint(j, a, &blend);
    }
    const double m = 1e6 * layout.factor;
    ASSERT_NEAR(R(j)->InscribedCircleRadius(), 14.0 * m, 1e-9 * m);
    j->VehiclePathSettings = JunctionVehiclePathSettings{};
    j->HUDData.Flags2 |= 0x30;
    ASSERT_EQ(RecalculateJunction(j, 0), 1);
    for (int32_t i = 0; i < 4; ++i) {
      const double radius = j->ArmTable[i].Arm->EntryIntersect.Flare.Radius / m;
      if (reference == 0.0) reference = radius;
      EXPECT_GT(radius, 0.0);
      EXPECT_NEAR(radius, reference, 1e-6 * reference) << "arm " << j->ArmTable[i].Arm->ArmIndex;
    }
    DropJunction(&j);
  }
}
