// The sight-line tests and the required sight distance: the formulas against hand-worked figures, the
// test table, the junction pass, the approach stopping and circulatory geometry against references
// worked here from the roundabout's own dimensions (at every scaled layout: turned, far from the origin,
// mirrored for left-hand traffic, in feet), the labels, the grips and the record clean-up.
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"

#include "clay/CLAY_EquationData.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_TableData.h"
#include "dwg/DWG_DWGENTS.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_SightLines.h"
#include "platform/win/WinString.h"
#include "viz/VIZ_Memory.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kKmh = 1e6 / 3.6;               // database units per second in one km/h
constexpr double kMph = 1609344000.0 / 3600.0;   // ... in one mph
constexpr double kFt = 304800.0;

// A parameter table of the given rows (column 0 the name, column 1 the value).
TableData *Parameters(std::vector<double> values, uint32_t columns = 2) {
  TableData *t = NewTableData(TABLETYPE_EquationParameters, columns, uint32_t(values.size()));
  for (size_t r = 0; r < values.size(); ++r)
    if (columns > 1) TableDataCells(t)[r * columns + 1] = values[r];
  return t;
}

// ---- Required sight distance ----

TEST(SightDistanceTest, FormulasAgainstHandWorkedFigures) {
  struct Case {
    const char *what;
    uint32_t control;
    double V;
    std::vector<double> table;  // empty: no table
    uint32_t columns;
    double expected;            // database units
  } cases[] = {
      {"metric SSD at 50 km/h, defaults: 34.75 + 28.68 m", 10, 50 * kKmh, {}, 2, (34.75 + 0.039 * 2500 / 3.4) * 1e6},
      {"imperial SSD at 30 mph, defaults: 110.1 + 87.35 ft", 11, 30 * kMph, {}, 2, (110.1 + 1.087 * 900 / 11.2) * kFt},
      {"metric reaction at 50 km/h, t = 2.0 s: 27.8 m", 14, 50 * kKmh, {2.0}, 2, 27.8e6},
      {"imperial reaction at 30 mph, default t: 110.1 ft", 15, 30 * kMph, {}, 2, 110.1 * kFt},
      {"one row: its t, the default a", 10, 50 * kKmh, {2.0}, 2, (27.8 + 0.039 * 2500 / 3.4) * 1e6},
      {"two rows: t = 2 s, a = 5 m/s2", 10, 50 * kKmh, {2.0, 5.0}, 2, (27.8 + 0.039 * 2500 / 5.0) * 1e6},
      {"one column: both defaults", 10, 50 * kKmh, {2.0, 5.0}, 1, (34.75 + 0.039 * 2500 / 3.4) * 1e6},
      {"imperial, two rows: t = 1.5 s, a = 10 ft/s2", 11, 30 * kMph, {1.5, 10.0}, 3,
       (1.468 * 30 * 1.5 + 1.087 * 900 / 10.0) * kFt},
      {"1 gives V", 1, 1234.5, {}, 2, 1234.5},
      {"2 gives 1/V", 2, 4.0, {}, 2, 0.25},
  };
  for (const Case &c : cases) {
    EquationData e{};
    e.ControlID = c.control;
    if (!c.table.empty()) e.ParameterTable = Parameters(c.table, c.columns);
    double d = -7.0;
    EXPECT_EQ(CalcStandardDistance(&e, nullptr, nullptr, c.V, &d), 1) << c.what;
    EXPECT_NEAR(d, c.expected, 1e-6 * std::fabs(c.expected)) << c.what;
    if (e.ParameterTable) ReleaseTableData(e.ParameterTable);
  }
}

TEST(SightDistanceTest, NoResultLeavesTheDistanceUntouched) {
  for (uint32_t control : {0u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 12u, 13u, 16u, 99u}) {
    EquationData e{};
    e.ControlID = control;
    double d = -7.0;
    EXPECT_EQ(CalcStandardDistance(&e, nullptr, nullptr, 50 * kKmh, &d), -1) << control;
    EXPECT_EQ(d, -7.0) << control;
  }
  // 1/V at V = 0 would be an infinite distance: no result, so that the fixed distance stays.
  EquationData reciprocal{};
  reciprocal.ControlID = 2;
  double d = -7.0;
  EXPECT_EQ(CalcStandardDistance(&reciprocal, nullptr, nullptr, 0.0, &d), -1);
  EXPECT_EQ(d, -7.0);
  EXPECT_EQ(CalcStandardDistance(nullptr, nullptr, nullptr, 10.0, &d), -1);
  EXPECT_EQ(d, -7.0);
  // Without an equation the stopping formulas take their defaults.
  EXPECT_EQ(CalcStoppingSightDistanceMetric(nullptr, nullptr, nullptr, 50 * kKmh, &d), 1);
  EXPECT_NEAR(d, (34.75 + 0.039 * 2500 / 3.4) * 1e6, 1.0);
}

// ---- The table ----

class SightLinesTest : public StandardsTest {
 protected:
  void SetUp() override {
    StandardsTest::SetUp();
    standard_ = NewRoundaboutStandard(Pool());
    ASSERT_NE(standard_, nullptr);
  }

  DesignStandard_Visibility *AddStandard(int32_t type, const char16_t *name, int32_t id) {
    void *out = nullptr;
    EXPECT_EQ(NewVisibilityStandard(&out, STRUCTID_DesignStandard_JunctionVisibility, nullptr, __FILE__, __LINE__), 1);
    auto *v = static_cast<DesignStandard_Visibility *>(out);
    v->ID = id;
    v->Type = type;
    v->Flags = kVisibilityStandardEnabled;
    CopyTosChar(SCHAR_TAG, &v->Name, name);
    AddToLList(v, &standard_->VisibilityList);
    return v;
  }
  // A metric stopping-sight-distance equation (ControlID 10) without a table, used by the standard.
  void UseStoppingEquation(DesignStandard_Visibility *v) {
    EquationData *e = NewEquationData(0);
    e->ControlID = 10;
    AddToLList(e, &standard_->EquationDataList);
    v->DistanceMethod = 1;
    v->EquationID = int32_t(e->EquationID);
  }
  Junction *Build(const ScaledLayout &layout, const std::function<void(JunctionArm *)> &perArm = nullptr) {
    Junction *j = BuildThreeArmMarkingRoundabout(Key(1), layout, &plan_, standard_, perArm);
    if (j) j->Flags2 |= 0x2;
    return j;
  }
  // Every record made and shown, then calculated.
  static void CalculateShown(Junction *j) {
    ASSERT_EQ(CalculateJunctionVisibility(j, 0), 1);
    for (auto *r = static_cast<MelbrinVisibility *>(j->HostData.Visibility.Head); r; r = NextRecord(r))
      r->Flags |= VISFLAG_Active;
    ASSERT_EQ(CalculateJunctionVisibility(j, 0), 1);
  }
  static std::vector<MelbrinVisibility *> Records(Junction *j) {
    std::vector<MelbrinVisibility *> out;
    for (auto *r = static_cast<MelbrinVisibility *>(j->HostData.Visibility.Head); r; r = NextRecord(r)) out.push_back(r);
    return out;
  }
  static std::vector<sPoint> Points(const sPLine &l) {
    std::vector<sPoint> out;
    for (const sPLineVertex *v = l.GetFirstVertex(); v; v = v->Next) out.push_back(v->Point);
    return out;
  }
  static const sPLine &Line(const LinkedList &list, int i) {
    auto *r = static_cast<DwgEntityPLine *>(list.Head);
    while (i-- > 0) r = NextRecord(r);
    return r->PLine;
  }
  double U(double metres) const { return metres * 1e6 * (plan_.factor == 0.0 ? 1.0 : plan_.factor); }

  JunctionStandard *standard_ = nullptr;
  RoundaboutPlan plan_;
};

TEST_F(SightLinesTest, TheEighteenRowsInStoredOrderWithTheirNames) {
  const std::vector<std::pair<int32_t, int32_t>> stored = {
      {1, 11248}, {4, 11249}, {5, 11418}, {2, 11419}, {3, 0},      {6, 11420}, {10, 10161}, {7, 10160}, {17, 10171},
      {8, 10163}, {18, 10172}, {9, 11421}, {11, 10164}, {12, 10165}, {13, 10187}, {14, 10162}, {15, 10177}, {999, 0}};
  const SightTestRow *row = GetSightTestTable();
  for (const auto &[type, text] : stored) {
    EXPECT_EQ(row->Type, type);
    EXPECT_EQ(row->TextID, text) << type;
    ++row;
  }
  EXPECT_EQ(row->Type, -1) << "the end row";
  EXPECT_EQ(GetSightTestName(1), u"Approach Stopping Sight Distance");
  EXPECT_EQ(GetSightTestName(17), GetSightTestName(18)) << "two ids of the same wording";
  EXPECT_EQ(GetSightTestName(3), u"Unknown") << "no id and no fixed text";
  EXPECT_EQ(GetSightTestName(999), u"Adhoc Visibility");
  EXPECT_EQ(GetSightTestName(42), u"Unknown");
}

TEST_F(SightLinesTest, UnavailableTypesFailWithTheirCodeAndNoLines) {
  for (int32_t type : {3, 7, 9, 11, 12, 13, 17}) AddStandard(type, u"n/a", 100 + type);
  Junction *j = Build(kScaledLayouts[0]);
  ASSERT_NE(j, nullptr);
  CalculateShown(j);
  const auto records = Records(j);
  EXPECT_EQ(records.size(), 7u * 3u) << "one record per arm and test";
  for (MelbrinVisibility *r : records) {
    EXPECT_EQ(r->FailureCode, SIGHTFAIL_Unavailable) << r->Type;
    EXPECT_EQ(r->SplayLineList.Head, nullptr);
    EXPECT_EQ(r->VisibilityAreaList.Head, nullptr);
    EXPECT_FALSE(r->Flags & kVisibilityGripsOffered);
  }
}

TEST_F(SightLinesTest, WhenTheJunctionPassRuns) {
  AddStandard(999, u"adhoc", 1);
  Junction *j = Build(kScaledLayouts[0]);
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(CalculateJunctionVisibility(nullptr, 0), -1);
  // Pending flags with bit 0: nothing, and the flags are reset.
  j->VisibilityOptionState = 0x9;
  EXPECT_EQ(CalculateJunctionVisibility(j, kSightTestsFromPending), 1);
  EXPECT_EQ(j->VisibilityOptionState, 0u);
  EXPECT_TRUE(Records(j).empty());
  // Without a standard: nothing.
  JunctionStandard *kept = j->Standard;
  j->Standard = nullptr;
  EXPECT_EQ(CalculateJunctionVisibility(j, 0), 1);
  EXPECT_TRUE(Records(j).empty());
  j->Standard = kept;
  // An empty slot before the last arm ends the arm pass there.
  JunctionArmSlot saved = j->ArmTable[1];
  j->ArmTable[1].Arm = nullptr;
  j->ArmTable[1].Index = 0;
  EXPECT_EQ(CalculateJunctionVisibility(j, 0), 1);
  const auto records = Records(j);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->Arm, j->ArmTable[0].Arm);
  EXPECT_EQ(records[0]->ArmIndex, j->ArmTable[0].Arm->ArmIndex);
  EXPECT_FALSE(records[0]->Flags & VISFLAG_Active) << "a new record is made hidden";
  EXPECT_EQ(std::u16string(sCharPtr(records[0]->Name)), std::u16string(sCharPtr(j->HostData.Title)) + u" - " +
                                                            sCharPtr(records[0]->Arm->Name) + u" - adhoc");
  j->ArmTable[1] = saved;
  // A second pass reuses the record.
  EXPECT_EQ(CalculateJunctionVisibility(j, 0), 1);
  EXPECT_EQ(Records(j).size(), 3u);
  EXPECT_EQ(Records(j)[0], records[0]);
}

TEST_F(SightLinesTest, FixedDistanceWithoutSpeedRunsAndLabelsNoSpeed) {
  DesignStandard_Visibility *v = AddStandard(999, u"fixed", 1);
  v->DistanceMethod = 0;
  v->FixedDistance = 40000000;
  v->SpeedMethod = 1;  // the arm's approach speed: none here
  v->Subject = DesignStandard_VisibilityLocation{20, 3, 0, 1, 1000000, 30000000, 0, 0, 1050000, 1150000, 1};
  v->Object = DesignStandard_VisibilityLocation{20, 3, 0, 1, 1000000, 5000000, 0, 0, 0, 260000, 1};
  Junction *j = Build(kScaledLayouts[0]);
  ASSERT_NE(j, nullptr);
  for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a)) a->ApproachSpeedLimit = 0.0;
  CalculateShown(j);
  MelbrinVisibility *r = Records(j).at(0);
  EXPECT_EQ(r->FailureCode, 0);
  const std::u16string label = sCharPtr(r->Notes);
  EXPECT_EQ(label.rfind(u"Visibility Subject \n'fixed'\nDistance 40.00 ", 0), 0u) << Utf16ToUtf8(label);
  EXPECT_EQ(label.find(u"Speed"), std::u16string::npos) << Utf16ToUtf8(label);
  EXPECT_DOUBLE_EQ(r->Subject.Height, 1050000.0);
  EXPECT_DOUBLE_EQ(r->Subject.Range, 100000.0);
  EXPECT_TRUE(r->Subject.GripSet);
  EXPECT_EQ(r->Object.Symbol, 1);
}

// Type 1 at every layout: the subject stands D (hand-worked from the equation at 30 km/h) from the object
// on its test path 1 m in from the kerb, upstream of it; the object 5 m along that path from the yield line.
TEST_F(SightLinesTest, ApproachStoppingSubjectIsTheRequiredDistanceUpstream) {
  DesignStandard_Visibility *v = AddStandard(1, u"SSD", 1);
  UseStoppingEquation(v);
  v->SpeedMethod = 0;
  v->FixedSpeed = int32_t(std::lround(30 * kKmh));
  v->Subject = DesignStandard_VisibilityLocation{20, 3, 0, 1, 1000000, 0, 0, 0, 1050000, 1050000, 2};
  v->Object = DesignStandard_VisibilityLocation{20, 3, 0, 1, 1000000, 5000000, 0, 0, 0, 260000, 1};
  for (const ScaledLayout &layout : kScaledLayouts) {
    SCOPED_TRACE(layout.factor);
    Junction *j = Build(layout);
    ASSERT_NE(j, nullptr);
    CalculateShown(j);
    const double D = (0.278 * 30 * 2.5 + 0.039 * 900 / 3.4) * 1e6 * layout.factor;
    for (MelbrinVisibility *r : Records(j)) {
      ASSERT_EQ(r->FailureCode, 0) << r->ArmIndex;
      const sPoint S = r->Subject.Point, O = r->Object.Point;
      EXPECT_NEAR(std::hypot(S.x - O.x, S.y - O.y), D, 1e-6 * D);
      // Both 1 m + the kerb offset in from the outer definition line.
      const auto outer = SampledPolyline(r->Arm->CalculatedEntry.OuterDefinitionLine, 16);
      EXPECT_NEAR(DistanceToPoints(outer, S), U(1.5), U(0.01));
      EXPECT_NEAR(DistanceToPoints(outer, O), U(1.5), U(0.01));
      // Upstream: farther from the centre, and the object 5 m beyond the yield line.
      const sPoint &C = j->Location;
      EXPECT_GT(std::hypot(S.x - C.x, S.y - C.y), std::hypot(O.x - C.x, O.y - C.y) + 0.5 * D);
      const auto yield = SampledPolyline(r->Arm->CalculatedEntry.YieldLine, 4);
      // 5 m walked along the curving test path: never farther than 5 m in plan.
      EXPECT_LE(DistanceToPoints(yield, O), U(5.0) * (1.0 + 1e-9));
      EXPECT_GT(DistanceToPoints(yield, O), U(3.0));
      // Facing the junction; the object faces the subject's way less pi.
      EXPECT_LT(std::cos(r->Subject.Direction - std::atan2(O.y - S.y, O.x - S.x)), 1.0 + 1e-12);
      EXPECT_GT(std::cos(r->Subject.Direction - std::atan2(O.y - S.y, O.x - S.x)), 0.8);
      EXPECT_NEAR(std::remainder(r->Object.Direction - r->Subject.Direction + kPi, 2 * kPi), 0.0, 1e-9);
      ASSERT_NE(r->SplayLineList.Head, nullptr);
      const auto line = Points(Line(r->SplayLineList, 0));
      ASSERT_EQ(line.size(), 2u);
      EXPECT_EQ(line[0].x, S.x);
      EXPECT_EQ(line[1].y, O.y);
      ASSERT_NE(r->VisibilityAreaList.Head, nullptr);
      EXPECT_TRUE(Line(r->VisibilityAreaList, 0).Closed);
      const std::u16string label = sCharPtr(r->Notes);
      EXPECT_NE(label.find(u"Speed 30.00"), std::u16string::npos) << Utf16ToUtf8(label);
      EXPECT_NE(label.find(u"Distance 31.17"), std::u16string::npos) << Utf16ToUtf8(label);
    }
  }
}

TEST_F(SightLinesTest, ApproachStoppingFromTheCrossingNeedsACrossing) {
  DesignStandard_Visibility *v = AddStandard(1, u"SSD", 1);
  v->SpeedMethod = 0;
  v->FixedSpeed = 10000000;
  v->FixedDistance = 30000000;
  v->Subject = DesignStandard_VisibilityLocation{20, 3, 0, 1, 1000000, 0, 0, 0, 0, 0, 2};
  v->Object = DesignStandard_VisibilityLocation{20, 3, 11, 1, 1000000, 2000000, 0, 0, 0, 0, 1};
  Junction *j = Build(kScaledLayouts[0]);
  ASSERT_NE(j, nullptr);
  CalculateShown(j);
  for (MelbrinVisibility *r : Records(j)) {
    EXPECT_EQ(r->FailureCode, SIGHTFAIL_Crosswalk);
    EXPECT_EQ(r->SplayLineList.Head, nullptr);
  }
}

// Type 2: the reference places S at rho = (ICR + Ri) / 2 and alpha = pi/2 - k x offset degrees.
TEST_F(SightLinesTest, CirculatoryOpenChordAndWholeRingOnBothSides) {
  DesignStandard_Visibility *v = AddStandard(2, u"circ", 1);
  v->Subject = DesignStandard_VisibilityLocation{23, 0, 0, 1, 0, 30, 0, 0, 0, 0, 2};
  for (const ScaledLayout &layout : kScaledLayouts) {
    for (const double fixed : {20.0, 1000.0}) {
      SCOPED_TRACE(testing::Message() << layout.factor << " " << fixed);
      v->FixedDistance = int32_t(fixed * 1e6);
      Junction *j = Build(layout);
      ASSERT_NE(j, nullptr);
      CalculateShown(j);
      auto records = Records(j);
      ASSERT_EQ(records.size(), 1u);
      MelbrinVisibility *r = records[0];
      EXPECT_EQ(r->ArmIndex, -1);
      ASSERT_EQ(r->FailureCode, 0);
      auto *ring = static_cast<JunctionRoundabout *>(j);
      const double k = layout.factor, s = j->HostData.DrivingConvention == kDriveLeftHand ? -1.0 : 1.0;
      const double ICR = U(0.5 * 30 + 2 + 0.5 + 10), Ri = U(15 + 2 + 0.5), island = U(15);
      ASSERT_NEAR(ring->InscribedCircleRadius(), ICR, 1e-6 * ICR);
      const double rho = (ICR + Ri) / 2.0, alpha = kPi / 2.0 - k * 30 * kPi / 180.0, D = fixed * 1e6 * k;
      const sPoint &C = j->Location;
      const sPoint S{C.x + rho * std::cos(alpha), C.y + rho * std::sin(alpha), 0.0};
      EXPECT_NEAR(r->Subject.Point.x, S.x, 1e-6 * rho);
      EXPECT_NEAR(r->Subject.Point.y, S.y, 1e-6 * rho);
      const auto sight = Points(Line(r->SplayLineList, 0));
      ASSERT_EQ(sight.size(), 2u);
      const sPoint A2 = sight[1];
      EXPECT_NEAR(std::hypot(A2.x - C.x, A2.y - C.y), ICR, 1e-6 * ICR);
      const auto area = Points(Line(r->VisibilityAreaList, 0));
      ASSERT_GT(area.size(), 10u);
      if (D / rho >= 2 * kPi) {
        // The whole ring: sight line to just behind the subject's bearing, area on the two edges all round.
        EXPECT_NEAR(std::remainder(std::atan2(A2.y - C.y, A2.x - C.x) - (alpha - s * 0.0005), 2 * kPi), 0.0, 1e-9);
        double outerSweep = 0.0, innerSweep = 0.0;
        for (size_t i = 1; i < area.size(); ++i) {
          const double r0 = std::hypot(area[i - 1].x - C.x, area[i - 1].y - C.y);
          const double r1 = std::hypot(area[i].x - C.x, area[i].y - C.y);
          const double turn = std::remainder(std::atan2(area[i].y - C.y, area[i].x - C.x) -
                                                 std::atan2(area[i - 1].y - C.y, area[i - 1].x - C.x),
                                             2 * kPi);
          if (std::fabs(r0 - ICR) < 1e-6 * ICR && std::fabs(r1 - ICR) < 1e-6 * ICR) outerSweep += turn;
          if (std::fabs(r0 - Ri) < 1e-6 * ICR && std::fabs(r1 - Ri) < 1e-6 * ICR) innerSweep += turn;
        }
        EXPECT_NEAR(outerSweep, s * (2 * kPi - 0.0005), 1e-6);
        EXPECT_NEAR(innerSweep, -s * (2 * kPi - 0.0005), 1e-6);
      } else {
        const double theta = D / rho;
        const sPoint O{C.x + rho * std::cos(alpha + s * theta), C.y + rho * std::sin(alpha + s * theta), 0.0};
        EXPECT_NEAR(r->Object.Point.x, O.x, 1e-6 * rho);
        EXPECT_NEAR(r->Object.Point.y, O.y, 1e-6 * rho);
        // A2 on the chord through S and O, beyond O; the area starts at A1 on the chord behind S.
        const double cross = (O.x - S.x) * (A2.y - S.y) - (O.y - S.y) * (A2.x - S.x);
        EXPECT_NEAR(cross / std::hypot(O.x - S.x, O.y - S.y), 0.0, 1e-6 * ICR);
        EXPECT_GT((A2.x - S.x) * (O.x - S.x) + (A2.y - S.y) * (O.y - S.y), std::pow(std::hypot(O.x - S.x, O.y - S.y), 2));
        const sPoint A1 = area.front();
        EXPECT_NEAR(std::hypot(A1.x - C.x, A1.y - C.y), ICR, 1e-6 * ICR);
        EXPECT_NEAR(((O.x - S.x) * (A1.y - S.y) - (O.y - S.y) * (A1.x - S.x)) / std::hypot(O.x - S.x, O.y - S.y), 0.0,
                    1e-6 * ICR);
        EXPECT_NEAR(std::hypot(area.back().x - C.x, area.back().y - C.y), ICR, 1e-6 * ICR)
            << "a 20 m chord at rho misses the island";
        (void)island;
        // The sight cone looks along the chord.
        EXPECT_NEAR(std::remainder(r->Subject.Direction - std::atan2(O.y - S.y, O.x - S.x), 2 * kPi), 0.0, 1e-9);
      }
    }
  }
}

TEST_F(SightLinesTest, SubjectGripMovesOnlyTheCirculatoryTest) {
  DesignStandard_Visibility *circ = AddStandard(2, u"circ", 1);
  circ->FixedDistance = 20000000;
  circ->Subject = DesignStandard_VisibilityLocation{23, 0, 0, 1, 0, 0, 0, 0, 0, 0, 2};
  DesignStandard_Visibility *adhoc = AddStandard(999, u"adhoc", 2);
  adhoc->FixedDistance = 20000000;
  adhoc->Subject = DesignStandard_VisibilityLocation{20, 3, 0, 1, 1000000, 20000000, 0, 0, 0, 0, 1};
  Junction *j = Build(kScaledLayouts[1]);
  ASSERT_NE(j, nullptr);
  CalculateShown(j);
  MelbrinVisibility *ring = nullptr, *arm = nullptr;
  for (MelbrinVisibility *r : Records(j)) (r->Type == 2 ? ring : arm) = r;
  ASSERT_TRUE(ring && arm);

  DwgEntityGrip grip{};
  grip.GripType = 10000;
  grip.SourceObject = arm;
  const sPoint &C = j->Location;
  const double bearing = 2.0;
  const double radius = static_cast<JunctionRoundabout *>(j)->InscribedCircleRadius() - U(2.5);
  const sPoint to{C.x + radius * std::cos(bearing), C.y + radius * std::sin(bearing), 0.0};
  const uint32_t flags = arm->Flags;
  EXPECT_EQ(ProcessVisibilitySubjectGrip(j, &grip, &to), -1);
  EXPECT_EQ(arm->OwnedStandard, nullptr);
  EXPECT_EQ(arm->Flags, flags);
  grip.SourceObject = adhoc;  // not a record at all
  EXPECT_EQ(ProcessVisibilitySubjectGrip(j, &grip, &to), -1);
  EXPECT_EQ(ProcessVisibilityObjectGrip(j, &grip, &to), -1);

  grip.SourceObject = ring;
  EXPECT_EQ(ProcessVisibilitySubjectGrip(j, &grip, &to), 1);
  ASSERT_NE(ring->OwnedStandard, nullptr);
  EXPECT_TRUE(ring->Flags & kVisibilityModified);
  EXPECT_EQ(ring->OwnedStandard->Subject.LongitudalMethod, 12);
  EXPECT_EQ(circ->Subject.LongitudalOffset, 0) << "the shared standard is not edited";
  const sPoint S = ring->Subject.Point;
  EXPECT_NEAR(std::remainder(std::atan2(S.y - C.y, S.x - C.x) - bearing, 2 * kPi), 0.0, 0.5 * kPi / 180.0);
  EXPECT_NE(std::u16string(sCharPtr(ring->Notes)).find(u" (Modified) "), std::u16string::npos);
  // A later calculation keeps the subject where the grip put it.
  CalculateShown(j);
  EXPECT_NEAR(ring->Subject.Point.x, S.x, 1e-6);
  EXPECT_NEAR(ring->Subject.Point.y, S.y, 1e-6);
}

TEST_F(SightLinesTest, ValidationRelinksAndArmRemovalFreesItsRecords) {
  AddStandard(999, u"adhoc", 7);
  Junction *j = Build(kScaledLayouts[2]);
  ASSERT_NE(j, nullptr);
  CalculateShown(j);
  auto records = Records(j);
  ASSERT_EQ(records.size(), 3u);
  for (MelbrinVisibility *r : records) {
    r->JunctionPtr = nullptr;
    r->Arm = nullptr;
    r->Standard = nullptr;
    r->UnitFactor = 0.0;
  }
  EXPECT_EQ(ValidateJunctionVisibility(nullptr), -1);
  EXPECT_EQ(ValidateJunctionVisibility(j), 1);
  for (MelbrinVisibility *r : records) {
    EXPECT_EQ(r->JunctionPtr, j);
    ASSERT_NE(r->Arm, nullptr);
    EXPECT_EQ(r->Arm->ArmIndex, r->ArmIndex);
    ASSERT_NE(r->Standard, nullptr);
    EXPECT_EQ(r->Standard->ID, 7);
    EXPECT_DOUBLE_EQ(r->UnitFactor, 1000.0 * plan_.factor);
  }
  JunctionArm *second = records[1]->Arm;
  EXPECT_EQ(DropArmVisibility(j, nullptr), -1);
  EXPECT_EQ(DropArmVisibility(j, second), 1);
  const auto left = Records(j);
  ASSERT_EQ(left.size(), 2u);
  for (MelbrinVisibility *r : left) EXPECT_NE(r->Arm, second);
}

}  // namespace

namespace {

// The plan distance of two points.
double Far(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

TEST_F(SightLinesTest, NextExitCrossingNeedsACrossingOnTheNextArm) {
  DesignStandard_Visibility *v = AddStandard(6, u"next exit", 1);
  v->Subject = DesignStandard_VisibilityLocation{20, 3, 0, 1, 1000000, 10000000, 0, 0, 0, 0, 2};
  Junction *j = Build(kScaledLayouts[1]);
  ASSERT_NE(j, nullptr);
  CalculateShown(j);
  for (MelbrinVisibility *r : Records(j)) {
    EXPECT_EQ(r->FailureCode, SIGHTFAIL_Crosswalk);
    EXPECT_EQ(r->SplayLineList.Head, nullptr);
  }
}

// Type 4 with 1.5 pi of the ring visible: the chord misses the island, so the area is the outer arc with
// the whole island cut out; the object is the drive-side tangent point of the outermost lane's middle.
TEST_F(SightLinesTest, ForwardCirculatoryCutsOutTheWholeIsland) {
  DesignStandard_Visibility *v = AddStandard(4, u"forward", 1);
  v->Subject = DesignStandard_VisibilityLocation{20, 3, 0, 1, 1000000, 10000000, 0, 0, 0, 0, 2};
  v->Object = DesignStandard_VisibilityLocation{20, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  for (const ScaledLayout &layout : kScaledLayouts) {
    SCOPED_TRACE(layout.factor);
    const double r = 0.5 * 30 + 2 + 0.5 + 10 - 2.5;  // metres
    v->FixedDistance = int32_t(1.5 * kPi * r * 1e6);
    Junction *j = Build(layout);
    ASSERT_NE(j, nullptr);
    CalculateShown(j);
    const sPoint &C = j->Location;
    const double s = j->HostData.DrivingConvention == kDriveLeftHand ? -1.0 : 1.0;
    for (MelbrinVisibility *rec : Records(j)) {
      ASSERT_EQ(rec->FailureCode, 0) << rec->ArmIndex;
      const sPoint S = rec->Subject.Point, T = rec->Object.Point;
      EXPECT_NEAR(Far(C, T), U(r), 1e-6 * U(r));
      // A tangent: CT is square to ST, and T lies on the drive side of the line from S to the centre (its
      // right for right-hand traffic).
      EXPECT_NEAR(((T.x - C.x) * (T.x - S.x) + (T.y - C.y) * (T.y - S.y)) / (U(r) * Far(S, T)), 0.0, 1e-9);
      const double side = (C.x - S.x) * (T.y - S.y) - (C.y - S.y) * (T.x - S.x);
      EXPECT_LT(s * side, 0.0);
      int lines = 0;
      for (auto *l = static_cast<DwgEntityPLine *>(rec->SplayLineList.Head); l; l = NextRecord(l)) ++lines;
      EXPECT_EQ(lines, 3);
      double islandTurn = 0.0;
      const auto area = Points(Line(rec->VisibilityAreaList, 0));
      for (size_t i = 1; i < area.size(); ++i)
        if (std::fabs(Far(C, area[i - 1]) - U(15)) < 1e-6 * U(15) && std::fabs(Far(C, area[i]) - U(15)) < 1e-6 * U(15))
          islandTurn += std::remainder(std::atan2(area[i].y - C.y, area[i].x - C.x) -
                                           std::atan2(area[i - 1].y - C.y, area[i - 1].x - C.x),
                                       2 * kPi);
      EXPECT_NEAR(islandTurn, -s * (2 * kPi - 0.0001), 1e-6) << "the whole island, backwards";
    }
  }
}

TEST_F(SightLinesTest, BackwardCirculatoryObjectOnItsCircle) {
  DesignStandard_Visibility *v = AddStandard(5, u"backward", 1);
  v->FixedDistance = 20000000;
  v->Subject = DesignStandard_VisibilityLocation{20, 3, 0, 1, 1000000, 10000000, 0, 0, 0, 0, 2};
  v->Object = DesignStandard_VisibilityLocation{20, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  for (const ScaledLayout &layout : kScaledLayouts) {
    SCOPED_TRACE(layout.factor);
    Junction *j = Build(layout);
    ASSERT_NE(j, nullptr);
    CalculateShown(j);
    for (MelbrinVisibility *rec : Records(j)) {
      ASSERT_EQ(rec->FailureCode, 0) << rec->ArmIndex;
      EXPECT_NEAR(Far(j->Location, rec->Object.Point), U(25), 1e-6 * U(25));
      EXPECT_NE(rec->VisibilityAreaList.Head, nullptr);
    }
  }
}

// Type 15: the object lies D from the subject on the previous entry's kerb line; an arm whose previous
// arm is more than 135 degrees back along the traffic fails with 10167 (reference: the arms' bearings).
TEST_F(SightLinesTest, PreviousEntryLineOfSightAndTheAngleCheck) {
  DesignStandard_Visibility *v = AddStandard(15, u"previous", 1);
  v->FixedDistance = 60000000;
  v->Subject = DesignStandard_VisibilityLocation{20, 3, 0, 1, 1000000, 5000000, 0, 0, 0, 0, 2};
  for (const ScaledLayout &layout : kScaledLayouts) {
    SCOPED_TRACE(layout.factor);
    Junction *j = Build(layout);
    ASSERT_NE(j, nullptr);
    CalculateShown(j);
    const double s = j->HostData.DrivingConvention == kDriveLeftHand ? -1.0 : 1.0;
    int failed = 0;
    for (MelbrinVisibility *rec : Records(j)) {
      double gap = 2 * kPi;
      for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a))
        if (a != rec->Arm) {
          double g = std::fmod(s * (rec->Arm->RotationAngle - a->RotationAngle), 2 * kPi);
          if (g < 0) g += 2 * kPi;
          gap = std::min(gap, g);
        }
      if (gap > 0.75 * kPi) {
        EXPECT_EQ(rec->FailureCode, SIGHTFAIL_Angle);
        ++failed;
        continue;
      }
      ASSERT_EQ(rec->FailureCode, 0) << rec->ArmIndex;
      EXPECT_NEAR(Far(rec->Subject.Point, rec->Object.Point), 60e6 * layout.factor, 1e-6 * 60e6 * layout.factor);
    }
    EXPECT_EQ(failed, 1) << "the arm 163 degrees after the previous one";
  }
}

TEST_F(SightLinesTest, ApproachCrossingSubjectStandsBackFromTheCrossing) {
  DesignStandard_Visibility *v = AddStandard(10, u"crossing", 1);
  v->FixedDistance = 25000000;
  Junction *j = Build(kScaledLayouts[1], [this](JunctionArm *a) {
    a->Flags |= ARM_PedestrianCrossing;
    for (JunctionArmCrossing *c : {&a->EntryCrossing, &a->ExitCrossing}) {
      c->Type = 1;
      c->Offset = U(6.0);
      c->Width = U(4.0);
    }
  });
  ASSERT_NE(j, nullptr);
  CalculateShown(j);
  for (MelbrinVisibility *rec : Records(j)) {
    ASSERT_EQ(rec->FailureCode, 0) << rec->ArmIndex;
    const double d = Far(rec->Subject.Point, rec->Object.Point);
    EXPECT_LE(d, U(25.0) * (1 + 1e-9));
    EXPECT_GT(d, U(24.0));
    EXPECT_GT(Far(j->Location, rec->Subject.Point), Far(j->Location, rec->Object.Point));
    int lines = 0;
    for (auto *l = static_cast<DwgEntityPLine *>(rec->SplayLineList.Head); l; l = NextRecord(l)) ++lines;
    EXPECT_EQ(lines, 3);
  }
}

TEST_F(SightLinesTest, FastestLineTestsNeedTheFastestLines) {
  AddStandard(8, u"backward fastest", 1);
  AddStandard(18, u"minimum backward fastest", 2);
  Junction *j = Build(kScaledLayouts[0]);
  ASSERT_NE(j, nullptr);
  for (JunctionFastestLine &f : j->FastestLine) f.Path.Drop();
  CalculateShown(j);
  for (MelbrinVisibility *rec : Records(j)) EXPECT_EQ(rec->FailureCode, SIGHTFAIL_FastestLines);
}

// Type 18 on the fastest paths: the subject and the object stand their offsets back from the yield lines
// on the two entries' fastest paths; D is their plan distance and V the previous entry's fastest speed.
TEST_F(SightLinesTest, MinimumBackwardFastestLineOnTheFastestPaths) {
  DesignStandard_Visibility *v = AddStandard(18, u"minimum backward fastest", 1);
  v->Subject = DesignStandard_VisibilityLocation{0, 0, 0, 1, 0, 15000000, 0, 0, 0, 0, 2};
  v->Object = DesignStandard_VisibilityLocation{0, 0, 0, 1, 0, 25000000, 0, 0, 0, 0, 1};
  Junction *j = Build(kScaledLayouts[1], [this](JunctionArm *a) {
    auto *junction = static_cast<Junction *>(a->Header.Owner);
    junction->VehiclePathSettings = JunctionVehiclePathSettings{U(20), U(20), U(1), U(1), U(1), U(1), U(1), U(20), 0};
    junction->FastestLineFixedData.Tension = 0.35;
  });
  ASSERT_NE(j, nullptr);
  ASSERT_NE(j->FastestLine[0].Path.GetFirstVertex(), nullptr) << "the fixture's roundabout has fastest paths";
  CalculateShown(j);
  for (MelbrinVisibility *rec : Records(j)) {
    ASSERT_EQ(rec->FailureCode, 0) << rec->ArmIndex;
    const double d = Far(rec->Subject.Point, rec->Object.Point);
    const std::u16string label = sCharPtr(rec->Notes);
    char text[64];
    std::snprintf(text, sizeof text, "Distance %.2f", d / U(1.0));
    EXPECT_NE(label.find(Utf8ToUtf16(text)), std::u16string::npos) << Utf16ToUtf8(label);
    // The subject lies on its own arm's fastest path.
    bool onPath = false;
    for (const JunctionFastestLine &f : j->FastestLine)
      if (f.Path.GetFirstVertex() && j->ArmTable[f.EntryArm].Arm == rec->Arm) {
        onPath = DistanceToPoints(SampledPolyline(f.Path, 16), rec->Subject.Point) < U(0.05);
        break;
      }
    EXPECT_TRUE(onPath);
  }
}

// Type 14 through the vehicle paths: the arms passing the angle check see the previous entry's vehicle D
// back along its path; the sight line to the island edge ends on the inner edge circle.
TEST_F(SightLinesTest, PreviousEntryVisibilityAlongTheVehiclePaths) {
  DesignStandard_Visibility *v = AddStandard(14, u"previous entry", 1);
  v->FixedDistance = 30000000;
  v->Subject = DesignStandard_VisibilityLocation{20, 3, 0, 1, 1000000, 5000000, 0, 0, 0, 0, 2};
  for (const ScaledLayout &layout : {kScaledLayouts[0], kScaledLayouts[2]}) {
    SCOPED_TRACE(layout.factor);
    Junction *j = Build(layout);
    ASSERT_NE(j, nullptr);
    CalculateShown(j);
    const double Ri = U(15 + 2 + 0.5);
    int passed = 0;
    for (MelbrinVisibility *rec : Records(j)) {
      if (rec->FailureCode == SIGHTFAIL_Angle) continue;
      ASSERT_EQ(rec->FailureCode, 0) << rec->ArmIndex;
      ++passed;
      const auto toIsland = Points(Line(rec->SplayLineList, 1));
      ASSERT_EQ(toIsland.size(), 2u);
      EXPECT_NEAR(Far(j->Location, toIsland[1]), Ri, 1e-6 * Ri);
    }
    EXPECT_EQ(passed, 2);
  }
}

// The previous entry's area is bounded by the nearside line of the subject's lane, lanes counting from the
// offside: on three-lane entries, whichever edge their lines are measured from (one arm, the previous
// entry of a test that passes the angle check, from the nearside), the area's corner on that line stands
// n lanes in from the offside edge of the entry it lies on.
TEST_F(SightLinesTest, PreviousEntryAreaFollowsTheSubjectsLaneCountedFromTheOffside) {
  constexpr uint32_t kEntryLinesFromOffside = 0x10000;
  constexpr int32_t kLanes = 3;
  DesignStandard_Visibility *v = AddStandard(14, u"previous entry", 1);
  v->FixedDistance = 30000000;
  for (const ScaledLayout &layout : {kScaledLayouts[1], kScaledLayouts[2]}) {
    for (int32_t n = 1; n < kLanes; ++n) {
      SCOPED_TRACE(testing::Message() << layout.factor << " lane " << n);
      v->Subject = DesignStandard_VisibilityLocation{20, 3, 0, n, 1000000, 5000000, 0, 0, 0, 0, 2};
      Junction *j = Build(layout, [](JunctionArm *a) {
        a->EntryLanes = a->RoadApproachLanes = kLanes;
        if (a->ArmIndex != 3) a->Flags |= kEntryLinesFromOffside;
      });
      ASSERT_NE(j, nullptr);
      CalculateShown(j);
      int checked = 0;
      for (MelbrinVisibility *rec : Records(j)) {
        if (rec->FailureCode == SIGHTFAIL_Angle) continue;
        ASSERT_EQ(rec->FailureCode, 0) << rec->ArmIndex;
        ASSERT_NE(rec->VisibilityAreaList.Head, nullptr);
        const auto area = Points(Line(rec->VisibilityAreaList, 0));
        ASSERT_GE(area.size(), 5u);
        const sPoint &onLane = area[area.size() - 2];
        // The entry whose definition lines hold the point between them.
        double share = -1.0, across = 0.0;
        for (auto *arm = static_cast<JunctionArm *>(j->JunctionArms.Head); arm; arm = NextRecord(arm)) {
          const double a = DistanceToPoints(SampledPolyline(arm->CalculatedEntry.InnerDefinitionLine, 16), onLane);
          const double b = DistanceToPoints(SampledPolyline(arm->CalculatedEntry.OuterDefinitionLine, 16), onLane);
          if (share < 0.0 || a + b < across) {
            share = a / (a + b);
            across = a + b;
          }
        }
        EXPECT_NEAR(share, double(n) / kLanes, 0.03) << rec->ArmIndex;
        ++checked;
      }
      EXPECT_GE(checked, 2);
    }
  }
}

// The sight-test speed of a fastest-path radius (speed methods 3 to 8) is a speed, whatever unit the
// drawing shows speeds in, also after the unit was changed since the radii were measured: at every
// method it is the speed of the radius by the speed formula, in engine units per second.
TEST_F(SightLinesTest, FastestPathSpeedsDoNotDependOnTheDrawingsSpeedUnit) {
  DesignStandard_Visibility *v = AddStandard(1, u"approach stopping", 1);
  Junction *j = Build(kScaledLayouts[3], [this](JunctionArm *a) {
    auto *junction = static_cast<Junction *>(a->Header.Owner);
    junction->VehiclePathSettings = JunctionVehiclePathSettings{U(20), U(20), U(1), U(1), U(1), U(1), U(1), U(20), 0};
    junction->FastestLineFixedData.Tension = 0.35;
  });
  ASSERT_NE(j, nullptr);
  DrawingSettings *settings = j->HostData.Settings;
  ASSERT_NE(settings, nullptr);
  JunctionArm *arm = j->ArmTable[0].Arm;
  ASSERT_NE(arm, nullptr);
  const JunctionPathRadius *radii = arm->HUDValues.PathRadius;
  ScalingUnitDetails *kmh = FindDefaultUnit(UNITTYPE_Speed, MEASURE_Metric);
  ScalingUnitDetails *mph = FindDefaultUnit(UNITTYPE_Speed, MEASURE_Imperial);
  ASSERT_TRUE(kmh && mph && kmh != mph);
  int checked = 0;
  for (const int method : {3, 4, 6, 7, 8}) {
    const int slot = method == 3 ? 0 : method == 4 ? 1 : method - 4;
    if (!radii[slot].Active) continue;
    ++checked;
    // v = sqrt(127 R f) km/h, the side friction f = 7 / (v + 6.5) + 0.08 settled for that speed.
    const double metres = radii[slot].Radius / U(1.0);
    double kmhSpeed = 30.0;
    for (int round = 0; round < 200; ++round) kmhSpeed = std::sqrt(127.0 * metres * (7.0 / (kmhSpeed + 6.5) + 0.08));
    const double expected = kmhSpeed * 1e9 / 3600.0;
    for (ScalingUnitDetails *unit : {kmh, mph}) {
      settings->ReportingSpeedUnits = unit;
      EXPECT_NEAR(CalcSightTestSpeed(j, arm, v, method), expected, 0.01 * expected) << method;
    }
  }
  EXPECT_GE(checked, 1) << "the fixture's first arm has a measured radius";
}

// Lanes of the arm tests count from the offside (lane 1 next to the splitter island, the last one next to
// the kerb), whichever edge the side's lane lines are measured from: on a three-lane entry the path of
// lane n runs down the middle of that lane, (n - 1/2) lanes from the offside edge. One arm measures its
// lines from the nearside, the others from the offside (arm option 0x10000). The share of the width is
// taken here across the side, between the sampled definition lines.
TEST_F(SightLinesTest, LaneTestPathsRunDownTheirLanesCountedFromTheOffside) {
  constexpr uint32_t kEntryLinesFromOffside = 0x10000;
  constexpr int32_t kLanes = 3;
  for (const ScaledLayout &layout : kScaledLayouts) {
    SCOPED_TRACE(layout.factor);
    Junction *j = Build(layout, [](JunctionArm *a) {
      a->EntryLanes = a->RoadApproachLanes = kLanes;
      if (a->ArmIndex != 1) a->Flags |= kEntryLinesFromOffside;
    });
    ASSERT_NE(j, nullptr);
    for (auto *arm = static_cast<JunctionArm *>(j->JunctionArms.Head); arm; arm = NextRecord(arm)) {
      ASSERT_EQ(arm->EffectiveTotalEntryLanes(false), kLanes);
      const auto inner = SampledPolyline(arm->CalculatedEntry.InnerDefinitionLine, 16);
      const auto outer = SampledPolyline(arm->CalculatedEntry.OuterDefinitionLine, 16);
      for (int32_t n = 1; n <= kLanes; ++n) {
        SCOPED_TRACE(testing::Message() << "arm " << arm->ArmIndex << " lane " << n);
        const DesignStandard_VisibilityLocation where{22, 0, 0, n, 0, 0, 0, 0, 0, 0, 1};
        sPoint P{};
        double direction = 0.0;
        if (FindSightTestLocation(j, arm, &where, U(30.0), &P, &direction) != 1) {
          ADD_FAILURE() << "no point on the lane's path";
          continue;
        }
        const double a = DistanceToPoints(inner, P), b = DistanceToPoints(outer, P);
        EXPECT_NEAR(a / (a + b), (n - 0.5) / kLanes, 0.02);
      }
    }
  }
}
