// The roundabout validation: the limit checks with their slack and display values, the order and
// placement of the junction checks, the arm checks, the fastest-path and design-vehicle checks, the sign
// and road-marking checks and the rebuilding of the exception list. Roundabouts are built and calculated
// through the module (the sign fixture's three-arm layout) at the layouts of the marking and sign tests.
#include "tests/jtn/SignageFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_WarningSymbols.h"
#include "jtn/JTN_ArmGeometry.h"
#include "jtn/JTN_Grips.h"
#include "jtn/JTN_Validation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

// Limits are whole numbers in the standard's own scale: micrometres for lengths (1000000 is 1 m),
// plain counts for lanes, thousandths for the percent and angle checks. The flags say which
// members count. The last member, the default, stays 0 here without its flag, so no check can take
// it for a limit.
DesignStandardsValue Range(int32_t min, int32_t max) { return DesignStandardsValue{DSV_Min | DSV_Max, min, max, 0}; }
// A maximum of 1 is a way to force a warning: for a length it means one micrometre, so a real
// width or diameter is over it by far more than the slack. Many tests use MaxOnly(1) to prove that
// a check ran, or that it did not.
DesignStandardsValue MaxOnly(int32_t max) { return DesignStandardsValue{DSV_Max, 0, max, 0}; }
// The maximum member is 0 but its flag is missing, so it must not be read as a maximum of zero.
DesignStandardsValue MinOnly(int32_t min) { return DesignStandardsValue{DSV_Min, min, 0, 0}; }

// The pointers still belong to the list. They hold until the list is dropped or rebuilt, so tests
// that revalidate must collect the symbols again afterwards.
std::vector<WarningSymbol *> All(LinkedList *list) {
  std::vector<WarningSymbol *> out;
  for (auto *s = static_cast<WarningSymbol *>(list->Head); s; s = NextRecord(s)) out.push_back(s);
  return out;
}
std::vector<WarningSymbol *> WithTest(LinkedList *list, int16_t test) {
  std::vector<WarningSymbol *> out;
  for (WarningSymbol *s : All(list))
    if (s->TestID == test) out.push_back(s);
  return out;
}
std::vector<WarningSymbol *> WithTest(Junction *j, int16_t test) { return WithTest(&j->HostData.WarningSymbols, test); }
// A null text becomes an empty string, so a comparison with Text() cannot tell a text that was not
// set from one that was set empty.
std::u16string Text(const sChar *s) { return s ? std::u16string(sCharPtr(s)) : std::u16string(); }
// Heights are ignored. Where a test expects exactly 0.0, the symbol must carry the very same x and
// y as the point it is compared with; places that the test computes for itself get a tolerance
// instead.
double PlanDistance(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

class ValidationTest : public SignageTest {
 protected:
  void SetUp() override {
    SignageTest::SetUp();
    // A standard copied from a protected one and not edited: no provenance warnings unless asked.
    standard_->Head.Flags |= STDFLAG_PoolProtected;
    // Lengths shown in metres.
    standard_->EditingUnits = FindDefaultUnit(UNITTYPE_Length, MEASURE_Metric);
    // A fatal assertion here ends SetUp, and GoogleTest then skips the test body, so no test runs
    // without display units by accident. The test that needs them missing takes them away itself.
    ASSERT_NE(standard_->EditingUnits, nullptr);
  }
  void TearDown() override {
    // No junction owns scratch_; the checks fill it through the pointer set in Context. So the
    // symbols have to be dropped here, and that is done before the base fixture is taken down.
    DropWarningSymbolList(&scratch_);
    SignageTest::TearDown();
  }
  // A context on a bare junction of factor f writing into scratch_, lengths shown in metres.
  JunctionCheckContext Context(Junction *j, double f) {
    // The factor is written to the junction itself, so it outlasts the context. A later Context
    // call on the same junction replaces it, which the loop over several factors relies on.
    j->HostData.DBUnitToDwgDistanceFactor = f;
    JunctionCheckContext c;
    InitJunctionCheckContext(&c, j);
    c.Warnings = &scratch_;
    c.Unit = FindDefaultUnit(UNITTYPE_Length, MEASURE_Metric);
    SetCheckTexts(&c, u"item", u"side");
    return c;
  }
  // The validation run again on the junction as it stands.
  static void Revalidate(Junction *j) { CreateJunctionExceptionList(j); }

  LinkedList scratch_{};
};

// ---- Limit checks ----------------------------------------------------------------------------------

TEST_F(ValidationTest, DoubleChecksAllowHalfAMillimetreAndShowValuesInTheUnit) {
  Junction *j = NewJunction();
  const DesignStandardsValue range = Range(1000000, 5000000);  // 1 m .. 5 m
  struct Case {
    const char *name;
    double metres;
    int16_t type;  // 0: passes
    double shownLimit;
  } cases[] = {
      {"0.4 mm above", 5.0004, 0, 0.0},  {"0.6 mm above", 5.0006, 33, 5.0}, {"0.4 mm below", 0.9996, 0, 0.0},
      {"0.6 mm below", 0.9994, 30, 1.0}, {"inside", 3.0, 0, 0.0},
  };
  // The same cases must give the same verdicts and the same displayed metres at each drawing
  // factor, which shows that both the slack and the limits follow the factor.
  for (double f : {1.0, 0.001, 0.3048}) {
    for (const Case &c : cases) {
      DropWarningSymbolList(&scratch_);
      JunctionCheckContext context = Context(j, f);
      // The value goes in as drawing units. For 5.0006 m that is 5000600 at factor 1 and 5000.6 at
      // factor 0.001, and the limit of 5000000 has to be scaled alike before the two are compared.
      // The 0.6 mm excess is over the half-millimetre slack, the 0.4 mm one is not.
      const int32_t raised = CheckDoubleLimits(&context, 13, 0, 0, c.metres * 1e6 * f, &range, nullptr, nullptr);
      SCOPED_TRACE(testing::Message() << c.name << " f " << f);
      ASSERT_EQ(raised, c.type ? 1 : 0);
      ASSERT_EQ(All(&scratch_).size(), c.type ? 1u : 0u);
      if (!c.type) continue;
      const WarningSymbol *w = All(&scratch_)[0];
      EXPECT_EQ(w->Type, c.type);
      EXPECT_EQ(w->TestID, 13);
      // The sign of MinMax repeats what the type says: type 33 with 1 for a value over the
      // maximum, type 30 with -1 for one under the minimum.
      EXPECT_EQ(w->MinMax, c.type == 33 ? 1 : -1);
      EXPECT_NEAR(w->ActualValue, c.metres, 1e-9);
      EXPECT_NEAR(w->TestValue, c.shownLimit, 1e-9);
      EXPECT_EQ(Text(w->StandardValueText), c.type == 33 ? u"5 m" : u"1 m");
      EXPECT_EQ(Text(w->EntityName), u"item");
      EXPECT_EQ(Text(w->EntitySubName1), u"side");
    }
  }
  // A zeroed context has no junction to take a factor or a list from. The check answers -1, which
  // is distinct from 0 for a pass and 1 for a raised warning, although 1.0 is far under the
  // minimum of the range.
  JunctionCheckContext none{};
  EXPECT_EQ(CheckDoubleLimits(&none, 13, 0, 0, 1.0, &range, nullptr, nullptr), -1) << "no junction";
}

TEST_F(ValidationTest, LimitsTheStandardLacksPassAndTheMaximumWaitsForTheMinimum) {
  Junction *j = NewJunction();
  JunctionCheckContext context = Context(j, 1.0);
  // Only the default flag is set, so there is neither a minimum nor a maximum to break: even 1e12
  // and a negative count pass.
  const DesignStandardsValue defaultOnly{DSV_Default, 0, 0, 5};
  EXPECT_EQ(CheckDoubleLimits(&context, 14, 0, 0, 1e12, &defaultOnly, nullptr, nullptr), 0);
  EXPECT_EQ(CheckIntLimits(&context, 16, 0, 0, -5, &defaultOnly), 0);
  // The maximum member is 0 here as well, yet 1e12 passes. The flag decides whether a limit
  // exists, not the number stored in it.
  const DesignStandardsValue minimumOnly = MinOnly(0);
  EXPECT_EQ(CheckDoubleLimits(&context, 14, 0, 0, 1e12, &minimumOnly, nullptr, nullptr), 0);
  // A value under a minimum that is itself over the maximum raises the minimum only.
  const DesignStandardsValue crossed = Range(10000000, 5000000);
  // 7 m is both under the minimum of 10 m and over the maximum of 5 m. The minimum is tested first
  // and ends the check, so one warning comes out, not two.
  EXPECT_EQ(CheckDoubleLimits(&context, 14, 0, 0, 7e6, &crossed, nullptr, nullptr), 1);
  ASSERT_EQ(All(&scratch_).size(), 1u);
  EXPECT_EQ(All(&scratch_)[0]->Type, 30);
  // No value given: the context's default value is checked.
  SetCheckDefaultValue(&context, &crossed);
  // One over the maximum of 5000000 is enough, since whole-number checks have no slack. The null
  // last argument is what sends the check to the default value set just before.
  EXPECT_EQ(CheckIntAboveMax(&context, 16, 0, 0, 5000001, nullptr), 1);
  // A test without a row in the test table adds nothing.
  const DesignStandardsValue small = MaxOnly(1);
  EXPECT_EQ(AddCheckWarning(&context, 30, 194, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1), 0);
  // The return value tells whether the limit was broken, not whether a symbol was stored. A caller
  // that counts symbols must look at the list instead.
  EXPECT_EQ(CheckDoubleAboveMax(&context, 195, 0, 0, 1e9, &small, nullptr, nullptr), 1)
      << "raised, though nothing could be shown";
  EXPECT_EQ(WithTest(&scratch_, 195).size(), 0u);
}

TEST_F(ValidationTest, IntegerChecksFillTheDisplayRow) {
  Junction *j = NewJunction();
  JunctionCheckContext context = Context(j, 1.0);
  JunctionCheckDisplayRow row{};
  // The context keeps a pointer to this row and the checks write into it, so the row has to live
  // as long as the context is used. Both cases share it, and each failing check overwrites what
  // the last one left.
  SetCheckDisplayRow(&context, &row);
  const DesignStandardsValue range = Range(3, 4);
  struct Case {
    int32_t value;
    const char16_t *difference, *shownValue, *limit;
    int32_t state;
    int16_t type;
  } cases[] = {{7, u"+3", u"7", u"4", 1, 33}, {1, u"-2", u"1", u"3", 65535, 30}};
  for (const Case &c : cases) {
    DropWarningSymbolList(&scratch_);
    // The difference is taken against the limit that was broken and carries its sign: 7 against
    // the maximum 4 gives +3 with state 1, and 1 against the minimum 3 gives -2 with state 65535.
    // The argument 2 comes back as CustomID1.
    ASSERT_EQ(CheckIntLimits(&context, 21, 2, 0, c.value, &range), 1);
    EXPECT_EQ(std::u16string(row.Difference), c.difference);
    EXPECT_EQ(std::u16string(row.Value), c.shownValue);
    EXPECT_EQ(std::u16string(row.Limit), c.limit);
    EXPECT_EQ(row.State, c.state);
    EXPECT_EQ(row.Image, -1);
    EXPECT_EQ(row.Format, 17);
    const WarningSymbol *w = All(&scratch_).at(0);
    EXPECT_EQ(w->Type, c.type);
    EXPECT_EQ(w->CustomID1, 2);
    EXPECT_EQ(w->ValueType, 1);
    EXPECT_EQ(Text(w->ActualValueText), c.shownValue);
    EXPECT_EQ(Text(w->StandardValueText), c.limit);
  }
}

TEST_F(ValidationTest, ScaledChecksShowTheirUnitText) {
  Junction *j = NewJunction();
  JunctionCheckContext context = Context(j, 0.001);
  // These scales turn the standard's integers into the unit of the value being checked: 2500 times
  // 0.001 is 2.5 percent, and 20000 times pi / 180000 is 20 degrees in radians, about 0.349.
  const double percent = 0.001, angle = kPi / 180000.0;
  const DesignStandardsValue maxPercent = MaxOnly(2500);  // 2.5 %
  SetCheckUnitText(&context, u"%");
  // 2.9 is over the 2.5 maximum by 0.4 and still passes, while 3.1, over it by 0.6, is raised. The
  // slack of this check therefore lies between those two differences.
  EXPECT_EQ(CheckDoubleLimits(&context, 170, 0, 0, 2.9, &maxPercent, &percent, CheckPercentUnit()), 0);
  EXPECT_EQ(CheckDoubleLimits(&context, 170, 0, 0, 3.1, &maxPercent, &percent, CheckPercentUnit()), 1);
  const WarningSymbol *w = WithTest(&scratch_, 170).at(0);
  EXPECT_NEAR(w->ActualValue, 3.1, 1e-9);
  EXPECT_NEAR(w->TestValue, 2.5, 1e-9);
  EXPECT_EQ(Text(w->ActualValueText), u"3.1%");
  EXPECT_EQ(Text(w->StandardValueText), u"2.5%");
  SetCheckUnitText(&context, u"\u00B0");
  const DesignStandardsValue minAngle = MinOnly(20000);  // 20 degrees
  // The value is in radians. 19 degrees is about 0.017 under the limit in that unit, much less
  // than the 0.4 that passed in the percent check, and it must still be raised. The warning then
  // shows 19 and 20 in degrees.
  EXPECT_EQ(CheckDoubleLimits(&context, 314, 0, 0, 19.0 * kPi / 180.0, &minAngle, &angle, CheckAngleUnit(j)), 1);
  w = WithTest(&scratch_, 314).at(0);
  EXPECT_NEAR(w->ActualValue, 19.0, 1e-9);
  EXPECT_EQ(Text(w->StandardValueText), u"20\u00B0");
  char16_t unit[kCheckTextChars];
  GetCheckUnitText(&context, unit, kCheckTextChars);
  EXPECT_EQ(std::u16string(unit), u"\u00B0");
  // Passing null removes the override, and the unit text falls back to the name of the context's
  // length unit.
  SetCheckUnitText(&context, nullptr);
  GetCheckUnitText(&context, unit, kCheckTextChars);
  EXPECT_EQ(std::u16string(unit), u"meters");
}

// ---- Order and placement ---------------------------------------------------------------------------

TEST_F(ValidationTest, WithoutAStandardOrItsUnitsOnlyThatIsReported) {
  for (const ScaledLayout &layout : kSignLayouts) {
    Junction *j = BuildThreeArmMarkingRoundabout(Key(1), layout, &plan_, nullptr);
    ASSERT_NE(j, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(j);
    j->Standard = nullptr;
    Revalidate(j);
    std::vector<WarningSymbol *> all = All(&j->HostData.WarningSymbols);
    std::vector<WarningSymbol *> checks;
    // The list can also hold warnings left by the calculation, so only those the validation itself
    // raises are counted.
    for (WarningSymbol *w : all)
      if (IsValidationWarningTest(w->TestID)) checks.push_back(w);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0]->Type, 1);
    EXPECT_EQ(checks[0]->TestID, 1);
    // A quarter of the island's diameter from the centre, towards -45 degrees.
    const double d = r->CentreIslandDiameter / 4.0;
    // The tolerance is a fraction of the distance from the centre, because the layouts differ in
    // drawing factor and a fixed tolerance would mean something else in each.
    EXPECT_NEAR(checks[0]->Location.x, j->Location.x + d * std::cos(-kPi / 4.0), 1e-6 * d);
    EXPECT_NEAR(checks[0]->Location.y, j->Location.y + d * std::sin(-kPi / 4.0), 1e-6 * d);

    j->Standard = standard_;
    ScalingUnitDetails *units = standard_->EditingUnits;
    // The units are taken away for one validation and put back before the next assertion. An
    // assertion that ends the test early then cannot leave the shared standard without them for
    // the teardown.
    standard_->EditingUnits = nullptr;
    // This limit would certainly raise test 14 if the island were checked, so the count of zero
    // below proves that the checks stopped and not that the island happened to fit.
    standard_->Roundabout.Island.CentreIslandDiameter = MaxOnly(1);
    Revalidate(j);
    standard_->EditingUnits = units;
    EXPECT_EQ(WithTest(j, 1).size(), 0u);
    ASSERT_EQ(WithTest(j, 2).size(), 1u);
    EXPECT_EQ(WithTest(j, 2)[0]->Type, 1);
    EXPECT_EQ(WithTest(j, 14).size(), 0u) << "nothing else is checked";
    DropJunction(&j);
  }
}

TEST_F(ValidationTest, ProvenanceUnusableGeometryAndTheJunctionLevelChecks) {
  Junction *j = Build(kSignLayouts[1]);
  ASSERT_NE(j, nullptr);
  auto *r = static_cast<JunctionRoundabout *>(j);
  Revalidate(j);
  EXPECT_EQ(WithTest(j, 6).size() + WithTest(j, 7).size() + WithTest(j, 8).size(), 0u);

  // A plain assignment, so it also removes the pool-protected flag that SetUp added. That is what
  // lets tests 6 and 7 appear, while neither was raised in the run before.
  standard_->Head.Flags = STDFLAG_CheckMark;  // edited, and not from a protected standard
  standard_->Roundabout.Island.InscribedDiameter = MaxOnly(1);
  standard_->Roundabout.Island.CentreIslandDiameter = MaxOnly(1);
  standard_->Roundabout.Arm.RoadCentreGapWidth = MaxOnly(1);
  Revalidate(j);
  ASSERT_EQ(WithTest(j, 6).size(), 1u);
  ASSERT_EQ(WithTest(j, 7).size(), 1u);
  EXPECT_EQ(WithTest(j, 6)[0]->Type, 2);
  EXPECT_EQ(WithTest(j, 7)[0]->Type, 2);
  EXPECT_EQ(PlanDistance(WithTest(j, 7)[0]->Location, j->Location), 0.0);
  ASSERT_EQ(WithTest(j, 13).size(), 1u);
  sPoint gap;
  GetLargestGapPoint(j, &gap, 0);
  // The gap point is worked out again here, so it is compared within a small fraction of the
  // inscribed radius. The centre island's warning is expected exactly on the junction's own
  // location.
  EXPECT_LT(PlanDistance(WithTest(j, 13)[0]->Location, gap), 1e-6 * r->InscribedCircleRadius());
  EXPECT_EQ(PlanDistance(WithTest(j, 14)[0]->Location, j->Location), 0.0);
  EXPECT_EQ(WithTest(j, 44).size(), 3u) << "every arm";

  // Arm intersects beyond the junction's reach: test 8, the junction checks, and nothing after them.
  JunctionArm *arm = static_cast<JunctionArm *>(j->JunctionArms.Head);
  const sPoint savedB = arm->EntryIntersect.PointB;
  // Ten inscribed radii put the point far outside the roundabout. The junction is validated
  // without a recalculation, which would work out the arm's points again and undo the change.
  arm->EntryIntersect.PointB.x += 10.0 * r->InscribedCircleRadius();
  Revalidate(j);
  ASSERT_EQ(WithTest(j, 8).size(), 1u);
  EXPECT_EQ(WithTest(j, 8)[0]->Type, 1);
  EXPECT_EQ(WithTest(j, 14).size(), 1u);
  EXPECT_EQ(WithTest(j, 44).size(), 0u);
  arm->EntryIntersect.PointB = savedB;
}

TEST_F(ValidationTest, ApronAndCirculatoryLaneCounts) {
  Junction *j = Build(kSignLayouts[2]);
  ASSERT_NE(j, nullptr);
  auto *r = static_cast<JunctionRoundabout *>(j);
  standard_->Roundabout.Island.ApronDiameter = MaxOnly(1);
  Revalidate(j);
  EXPECT_EQ(WithTest(j, 300).size(), 1u);
  // Without a width the apron counts as absent, even though the diameter limit is still in the
  // standard and still impossible to meet.
  r->ApronWidth = 0.0;
  Revalidate(j);
  EXPECT_EQ(WithTest(j, 300).size(), 0u) << "no apron: no apron diameter";

  // The standard allows 1 to 16 lanes; 16 lanes still raise the count's own limit, 0 lanes its floor.
  standard_->Roundabout.Island.CirculatoryLanes = Range(1, 16);
  // The cases below raise the lane count without recalculating, so lanes that the layout did not
  // set up need a width of their own first.
  for (int32_t k = 0; k < kJunctionCirculatoryLanes; ++k) r->CirculatoryLaneWidths[k] = U(4.0);
  struct Case {
    int32_t lanes;
    int16_t type;
    double limit;
  } cases[] = {{16, 33, 16.0}, {15, 0, 0.0}, {2, 0, 0.0}, {12, 33, 10.0}, {0, 30, 1.0}};
  for (const Case &c : cases) {
    // The last two against a standard of 1 to 10 lanes: one warning each, the standard's.
    if (c.lanes == 12) standard_->Roundabout.Island.CirculatoryLanes = Range(1, 10);
    r->CirculatoryLanes = c.lanes;
    Revalidate(j);
    const auto found = WithTest(j, 16);
    ASSERT_EQ(found.size(), c.type ? 1u : 0u) << c.lanes;
    if (c.type) {
      EXPECT_EQ(found[0]->Type, c.type);
      EXPECT_EQ(found[0]->TestValue, c.limit);
    }
  }
  // Each lane's width against its own limit, with its lane number.
  r->CirculatoryLanes = 2;
  // Index 1 is the second lane, and its 4 m are over the 3 m allowed. The warning numbers lanes
  // from one, hence CustomID2 of 2.
  standard_->Roundabout.Island.CirculatoryLaneWidth[1] = MaxOnly(3000000);
  Revalidate(j);
  ASSERT_EQ(WithTest(j, 17).size(), 1u);
  EXPECT_EQ(WithTest(j, 17)[0]->CustomID2, 2);
}

// ---- Arms --------------------------------------------------------------------------------------------

TEST_F(ValidationTest, AnInvalidArmRaisesOnlyItsOwnWarning) {
  Junction *j = Build(kSignLayouts[0]);
  ASSERT_NE(j, nullptr);
  // Both limits are broken on each arm of the layout. The failed arm would collect several
  // warnings if its checks were not skipped, and the two other arms show that the limits do work.
  standard_->Roundabout.Arm.RoadCentreGapWidth = MaxOnly(1);
  standard_->Roundabout.Arm.EntryLaneWidth = MaxOnly(1);
  JunctionArm *bad = static_cast<JunctionArm *>(j->JunctionArms.Head);
  bad->Flags |= ARM_CalculationFailed;
  Revalidate(j);
  // The flag is taken back before anything is asserted, so a failing assertion does not leave a
  // junction marked as failed. The warnings already stand in the list and are not affected.
  bad->Flags &= ~ARM_CalculationFailed;
  std::vector<WarningSymbol *> own;
  for (WarningSymbol *w : All(&j->HostData.WarningSymbols))
    if (w->CustomID1 == bad->ArmIndex && IsValidationWarningTest(w->TestID)) own.push_back(w);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0]->TestID, 20);
  EXPECT_EQ(own[0]->Type, 0);
  EXPECT_EQ(PlanDistance(own[0]->Location, bad->BlendPoint), 0.0);
  EXPECT_EQ(WithTest(j, 44).size(), 2u) << "the other arms are checked";
}

TEST_F(ValidationTest, EntryCurbTaperChecksNeedAnOffsetCurb) {
  for (const ScaledLayout &layout : {kSignLayouts[0], kSignLayouts[3]}) {
    Junction *j = BuildThreeArmMarkingRoundabout(Key(1), layout, &plan_, standard_);
    ASSERT_NE(j, nullptr);
    standard_->Roundabout.Arm.EntryCurbOffset = MaxOnly(1);
    standard_->Roundabout.Arm.EntryCurbTaperOffset = MaxOnly(1);
    standard_->Roundabout.Arm.EntryCurbTaperOuterRadius = MaxOnly(1);
    JunctionArm *arm = static_cast<JunctionArm *>(j->JunctionArms.Head);
    // The taper needs values well over the one-micrometre maxima, otherwise tests 221 and 223
    // would be missing even where the taper is checked.
    arm->EntryCurbTaperOffset = U(10.0);
    arm->EntryCurbTaperOuterRadius = U(10.0);
    struct Case {
      double beyond;  // metres beyond the junction's kerb offset
      bool tapered;
    } cases[] = {{0.24, false}, {-0.24, false}, {0.26, true}, {-0.26, true}};
    for (const Case &c : cases) {
      // The kerb counts as offset once it differs from the junction's by more than a threshold
      // that lies between 0.24 m and 0.26 m, whichever side it lies on. The offset itself, test
      // 220, is checked in all four cases.
      arm->EntryCurbOffset = j->CurbOffset + U(c.beyond);
      Revalidate(j);
      auto ofArm = [&](int16_t test) {
        size_t n = 0;
        // The limits apply to the other arms as well, so the warnings are narrowed to the changed
        // arm. Each comparison adds 0 or 1 to the count.
        for (WarningSymbol *w : WithTest(j, test)) n += w->CustomID1 == arm->ArmIndex;
        return n;
      };
      EXPECT_EQ(ofArm(220), 1u) << c.beyond;
      EXPECT_EQ(ofArm(221), c.tapered ? 1u : 0u) << c.beyond;
      EXPECT_EQ(ofArm(223), c.tapered ? 1u : 0u) << c.beyond;
    }
    // The standard outlives the junction. Its arm limits are cleared so that the next layout is
    // built against an empty arm design, as the first one was.
    standard_->Roundabout.Arm = RoundaboutArmDesign{};
    DropJunction(&j);
  }
}

TEST_F(ValidationTest, EntryLaneWidthLimitFollowsTheLaneCountAndLanelessArmsAreChecked) {
  Junction *j = Build(kSignLayouts[0]);
  ASSERT_NE(j, nullptr);
  RoundaboutArmDesign &d = standard_->Roundabout.Arm;
  d.EntryLaneWidth = Range(3000000, 3200000);
  d.EntryMultiLaneWidth = Range(4000000, 4500000);
  JunctionArm *arm = static_cast<JunctionArm *>(j->JunctionArms.Head);
  // 3.5 m is chosen to lie between the two ranges. With one lane it is over the 3.2 m maximum, and
  // with two lanes it is under the 4.0 m minimum, so the type and the shown limit tell which range
  // was used.
  arm->EntryLaneWidth = U(3.5);
  for (int32_t lanes : {1, 2}) {
    arm->EntryLanes = lanes;
    Revalidate(j);
    WarningSymbol *w = nullptr;
    for (WarningSymbol *s : WithTest(j, 22))
      if (s->CustomID1 == arm->ArmIndex) w = s;
    ASSERT_NE(w, nullptr) << lanes;
    EXPECT_EQ(w->Type, lanes == 1 ? 33 : 30);
    EXPECT_NEAR(w->TestValue, lanes == 1 ? 3.2 : 4.0, 1e-9);
    EXPECT_EQ(Text(w->EntitySubName1), u"Entry");
  }
  // Neither entry nor exit: the entry and exit checks still run; the island states need both.
  d.EntrySpeedLimit = MaxOnly(1);
  d.ExitSpeedLimit = MaxOnly(1);
  arm->EntryLanes = arm->ExitLanes = 1;
  arm->EntrySpeedLimit = arm->ExitSpeedLimit = 10.0;
  // The arm is closed in both directions while its island bit stays set. Tests 70 and 71 must
  // still appear, and test 90 must wait until both closing flags are cleared again.
  arm->Flags |= ARM_NoEntry | ARM_NoExit | ARM_SplitterIsland;
  arm->SplitterIsland.Flags |= 0x400;
  Revalidate(j);
  auto ofArm = [&](int16_t test) {
    size_t n = 0;
    for (WarningSymbol *w : WithTest(j, test)) n += w->CustomID1 == arm->ArmIndex;
    return n;
  };
  EXPECT_EQ(ofArm(70), 1u);
  EXPECT_EQ(ofArm(71), 1u);
  EXPECT_EQ(ofArm(90), 0u);
  arm->Flags &= ~(ARM_NoEntry | ARM_NoExit);
  Revalidate(j);
  EXPECT_EQ(ofArm(90), 1u);
  arm->Flags &= ~ARM_SplitterIsland;
  arm->SplitterIsland.Flags &= ~0x400u;
}

TEST_F(ValidationTest, AnAdditionalLaneWiderThanTheCirculatoryRoadAndSlipLaneExitWarnings) {
  Junction *j = Build(kSignLayouts[1]);
  ASSERT_NE(j, nullptr);
  auto *r = static_cast<JunctionRoundabout *>(j);
  JunctionArm *arm = static_cast<JunctionArm *>(j->JunctionArms.Head);
  arm->EntryLanes = 1;
  arm->EntryLaneWidth = U(3.5);
  arm->EntryAdditionalLaneLength = U(20.0);
  // The entry lane and the added lane are summed: 3.5 + 7.0 = 10.5 m. The warning is of the
  // minimum type, with the circulatory width as the actual value and the sum as the limit it falls
  // short of. With 6.0 m the sum is 9.5 m and nothing is raised.
  arm->EntryFlareLaneWidth = U(7.0);  // 10.5 m against the 10 m circulatory road
  Revalidate(j);
  ASSERT_EQ(WithTest(j, 64).size(), 1u);
  const WarningSymbol *w = WithTest(j, 64)[0];
  EXPECT_EQ(w->Type, 30);
  EXPECT_EQ(w->CustomID1, arm->ArmIndex);
  EXPECT_NEAR(w->ActualValue, r->CirculatoryWidth() / U(1.0), 1e-9);
  EXPECT_NEAR(w->TestValue, 10.5, 1e-9);
  arm->EntryFlareLaneWidth = U(6.0);
  Revalidate(j);
  EXPECT_EQ(WithTest(j, 64).size(), 0u);

  // Slip lane: entry-region warnings on the arm, exit-region ones on the next arm with an exit.
  standard_->Roundabout.SlipLane[0].Entry[0].GapLength = MaxOnly(1);
  standard_->Roundabout.SlipLane[0].Exit[0].GapLength = MaxOnly(1);
  arm->Flags |= ARM_SlipLanes;
  arm->ArmSlipLane.General.SlipLaneType = 0;
  arm->ArmSlipLane.Entry.EntryGapLength = U(5.0);
  arm->ArmSlipLane.Exit.ExitGapLength = U(5.0);
  Revalidate(j);
  JunctionArm *next = arm->GetNextExitArm(r);
  ASSERT_NE(next, nullptr);
  // If both were the same arm, the comparison of the arm numbers below could not show that the
  // exit warning moved to the next one.
  ASSERT_NE(next, arm);
  ASSERT_EQ(WithTest(j, 245).size(), 1u);
  ASSERT_EQ(WithTest(j, 261).size(), 1u);
  EXPECT_EQ(WithTest(j, 245)[0]->CustomID1, arm->ArmIndex);
  EXPECT_EQ(WithTest(j, 261)[0]->CustomID1, next->ArmIndex);
  char16_t name[kArmNameChars + 1] = {};
  GetJunctionArmName(next, name);
  EXPECT_EQ(Text(WithTest(j, 261)[0]->EntityName), name);
  EXPECT_EQ(Text(WithTest(j, 261)[0]->EntitySubName1), u"Slip Lane");
  arm->Flags &= ~ARM_SlipLanes;
}

// A refuge is reported as the recalculation left it, and its warnings stand in the island: at the first
// refuge point of a built staggered refuge, at the middle of the walk line nearer the roundabout of a
// refuge laid straight instead, and at the arm's intersect point when none is laid. Each case first builds
// a staggered refuge on every arm (test 97 each), then changes the first arm and recalculates: a refuge
// left unbuilt is never reported as a staggered one, and crossings switched off take the refuge's lines,
// points and bits with them.
TEST_F(ValidationTest, ARefugeIsReportedAsTheRecalculationLeftItAndWithinTheIsland) {
  struct Case {
    const char *what;
    // A plain function pointer is enough, since the lambdas in the table capture nothing and
    // convert to it.
    void (*change)(JunctionArm *);
    bool laid;  // the refuge laid straight as a fall-back, reported by test 96
  } cases[] = {
      {"crossings switched off", [](JunctionArm *a) { a->Flags &= ~ARM_PedestrianCrossing; }, false},
      {"an exit crossing that cannot be built", [](JunctionArm *a) { a->ExitCrossing.Width = 0.0; }, false},
      {"no refuge", [](JunctionArm *a) { a->SplitterIsland.Crossing.Type = 0; }, false},
      {"a staggered refuge of no width", [](JunctionArm *a) { a->SplitterIsland.Crossing.RefugeWidth = 0.0; }, true},
  };
  const int16_t refugeTests[] = {94, 95, 96, 97, 98, 99, 198, 199, 200, 201};
  for (const Case &c : cases) {
    for (const ScaledLayout &layout : kSignLayouts) {
      SCOPED_TRACE(testing::Message() << c.what << ", factor " << layout.factor << " rotation "
                                      << layout.transform.Rotation << (layout.transform.Mirror ? " mirrored" : ""));
      // Islands 12 m long in a 6 m central gap; the entry crossing 2 m out, the exit crossing 7 m out.
      Junction *j = BuildThreeArmMarkingRoundabout(
          Key(1), layout, &plan_, standard_,
          [this](JunctionArm *a) {
            a->Flags |= ARM_SplitterIsland | ARM_PedestrianCrossing;
            a->SplitterIsland.Flags = 0x60;
            a->SplitterIsland.IslandLength = U(12.0);
            // The two crossings lie 5 m apart along the island. Their walk lines therefore do not
            // meet in one straight refuge, which is what gives the staggered form that test 97
            // reports.
            const double offsets[2] = {2.0, 7.0};
            int32_t k = 0;
            for (JunctionArmCrossing *crossing : {&a->EntryCrossing, &a->ExitCrossing}) {
              crossing->Type = 1;
              crossing->Offset = U(offsets[k++]);
              crossing->Width = U(2.0);
            }
            JunctionArmIslandCrossing &refuge = a->SplitterIsland.Crossing;
            refuge.Type = 3;
            refuge.RefugeWidth = U(1.5);
            refuge.KerbOffset = U(0.3);
          },
          6.0);
      ASSERT_NE(j, nullptr);
      standard_->Roundabout.IslandCrossing[0].CurbOffset = MaxOnly(1);  // test 95 on every arm with a refuge
      JunctionArm *arm = static_cast<JunctionArm *>(j->JunctionArms.Head);
      // A reference into the arm, so after the recalculation it shows the new state of the refuge
      // without being fetched again.
      const JunctionArmIslandCrossing &refuge = arm->SplitterIsland.Crossing;
      auto ofArm = [&](int16_t test) {
        std::vector<WarningSymbol *> out;
        for (WarningSymbol *w : WithTest(j, test))
          if (w->CustomID1 == arm->ArmIndex) out.push_back(w);
        return out;
      };
      Revalidate(j);
      ASSERT_EQ(WithTest(j, 97).size(), 3u);
      ASSERT_EQ(ofArm(97).size(), 1u);
      EXPECT_EQ(PlanDistance(ofArm(97)[0]->Location, refuge.RefugePoint[0]), 0.0);
      ASSERT_EQ(ofArm(95).size(), 1u);
      EXPECT_EQ(PlanDistance(ofArm(95)[0]->Location, refuge.RefugePoint[0]), 0.0);

      c.change(arm);
      // Clearing the bit marks the geometry as out of date, so that the recalculation works
      // through the changed arm instead of keeping what it has.
      j->CalculationState &= ~kCalcGeometryCurrent;
      ASSERT_EQ(RecalculateJunction(j, 0), 1);
      Revalidate(j);
      // Only the bit for a refuge laid straight may be left of the masked ones. A bit surviving
      // from the staggered refuge built earlier would make the validation report a form that no
      // longer exists.
      EXPECT_EQ(refuge.Flags & 0x7F6u, c.laid ? 0x2u : 0u) << std::hex << refuge.Flags;
      EXPECT_EQ(refuge.InnerLine.GetFirstVertex() != nullptr, c.laid);
      EXPECT_EQ(refuge.OuterLine.GetFirstVertex() != nullptr, c.laid);
      for (const sPoint &p : refuge.RefugePoint) EXPECT_EQ(PlanDistance(p, sPoint{}), 0.0);
      if (!c.laid)
        for (const sPoint &p : refuge.IntersectPoint) EXPECT_EQ(PlanDistance(p, sPoint{}), 0.0);
      EXPECT_EQ(ofArm(97).size(), 0u);
      EXPECT_EQ(WithTest(j, 97).size(), 2u) << "the other arms' refuges";
      EXPECT_EQ(ofArm(96).size(), c.laid ? 1u : 0u);
      // This check depends on the chosen refuge type and not on what was built. It still appears
      // with the crossings switched off or the exit crossing unbuildable, and goes away only in
      // the case that sets the type to 0.
      EXPECT_EQ(ofArm(95).size(), refuge.Type != 0 ? 1u : 0u);
      sPoint place = arm->IntersectPoint;
      if (c.laid) {
        // The expected place is halfway between the first and last vertex of the inner line,
        // computed in the same way as the validation must do it, since the comparison below allows
        // no difference.
        const sPoint &a = refuge.InnerLine.GetFirstVertex()->Point, &b = refuge.InnerLine.GetLastVertex()->Point;
        place = sPoint{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, 0.0};
      }
      for (const int16_t test : refugeTests)
        for (const WarningSymbol *w : ofArm(test)) EXPECT_EQ(PlanDistance(w->Location, place), 0.0) << "test " << test;
      DropJunction(&j);
    }
  }
}

// ---- Fastest paths and design vehicles -----------------------------------------------------------------

TEST_F(ValidationTest, FastestLineRadiiAreCheckedPerArmWithoutSlack) {
  Junction *j = Build(kSignLayouts[0]);
  ASSERT_NE(j, nullptr);
  // The test has to measure the paths over the same length as the validation does: the junction's
  // setting where it is positive, otherwise 25 m. Another length would give other radii, and the
  // one-micrometre comparison below would fail.
  const double L = j->VehiclePathSettings.RadiusCalculationLength > 0.0 ? j->VehiclePathSettings.RadiusCalculationLength
                                                                         : U(25.0);
  // Per entry slot: the entry radius of its first line in table order that has a through-path radius.
  double entryRadius[kJunctionArmSlots] = {};
  bool through[kJunctionArmSlots] = {};
  int32_t lines = 0;
  for (JunctionFastestLine &line : j->FastestLine) {
    if (!line.Path.GetFirstVertex()) continue;
    ++lines;
    JunctionPathRadius found[kJunctionPathRadii] = {};
    // Active is a request on the way in and a result on the way out: entries 1 to 5 are asked for,
    // and those still active afterwards hold a radius. Entry 1 is the entry radius, and entry 2
    // exists for a through path.
    for (int32_t k = 1; k <= 5; ++k) found[k].Active = 1;
    // A line is passed over when its radii cannot be worked out, when it has no through radius, or
    // when its entry arm already has one. The first usable line in table order thus decides for
    // the arm.
    if (!CalcMovementPathRadii(j, &line, L, found) || !found[2].Active || through[line.EntryArm]) continue;
    through[line.EntryArm] = true;
    entryRadius[line.EntryArm] = found[1].Active ? found[1].Radius : 0.0;
  }
  ASSERT_GT(lines, 0) << "the layout has fastest lines";
  int32_t slot = -1;
  for (int32_t k = 0; k < kJunctionArmSlots; ++k)
    if (through[k] && entryRadius[k] > 0.0) slot = k;
  ASSERT_GE(slot, 0);
  JunctionArm *arm = j->ArmTable[slot].Arm;
  const double radius = entryRadius[slot];
  auto raisedOn = [&](int16_t test) {
    std::vector<int16_t> arms;
    for (WarningSymbol *w : WithTest(j, test)) arms.push_back(w->CustomID1);
    return arms;
  };
  // A minimum one micrometre over the radius raises it; a minimum at the radius does not.
  standard_->Roundabout.VehiclePaths.EntryTurnRadius = MinOnly(int32_t(std::ceil(radius)) + 1);
  Revalidate(j);
  std::vector<int16_t> arms = raisedOn(110);
  EXPECT_NE(std::find(arms.begin(), arms.end(), int16_t(arm->ArmIndex)), arms.end());
  for (WarningSymbol *w : WithTest(j, 110)) {
    EXPECT_EQ(w->Type, 30);
    EXPECT_EQ(Text(w->EntitySubName1), u"Entry");
    if (w->CustomID1 == arm->ArmIndex) EXPECT_NEAR(w->ActualValue, radius / 1e6, 1e-9);
  }
  standard_->Roundabout.VehiclePaths.EntryTurnRadius = MinOnly(int32_t(std::floor(radius)));
  Revalidate(j);
  arms = raisedOn(110);
  EXPECT_EQ(std::find(arms.begin(), arms.end(), int16_t(arm->ArmIndex)), arms.end());
  // Only arms whose lines include a through path carry entry radii at all.
  standard_->Roundabout.VehiclePaths.EntryTurnRadius = MinOnly(2000000000);
  Revalidate(j);
  for (int32_t k = 0; k < kJunctionArmSlots; ++k) {
    if (!j->ArmTable[k].Arm) continue;
    arms = raisedOn(110);
    const bool raised = std::find(arms.begin(), arms.end(), int16_t(j->ArmTable[k].Arm->ArmIndex)) != arms.end();
    EXPECT_EQ(raised, through[k]) << k;
  }
}

TEST_F(ValidationTest, DesignVehiclesMandatoryAndFitting) {
  Junction *j = Build(kSignLayouts[0]);
  ASSERT_NE(j, nullptr);
  auto *r = static_cast<JunctionRoundabout *>(j);
  ASSERT_EQ(j->DesignVehicles.Vehicles.Head, nullptr) << "the standard has no vehicles";
  auto add = [&](const char16_t *name, uint32_t flags, double width) {
    auto *v = static_cast<JunctionDesignVehicle *>(
        ALLOCATE_RECORD(STRUCTID_JunctionDesignVehicle, int32_t(sizeof(JunctionDesignVehicle))));
    CopyTosChar(SCHAR_TAG, &v->Name, name);
    // Bit 1 of the flags makes a vehicle mandatory and bit 0 switches it on, so 2 is mandatory but
    // off, 3 is both, and the 1 used further down is on without being mandatory.
    v->Flags = flags;
    v->OverallWidth = U(width);
    v->TractorWheelbase = U(6.0);
    v->FrontOverhang = U(1.0);
    v->RearOverhang = U(1.0);
    AddToLList(v, &j->DesignVehicles.Vehicles);
    return v;
  };
  add(u"Off", 2, 2.5);
  add(u"On", 3, 2.5);
  // Bit 17 of the junction's flags turns the vehicle checks on. While it is clear no vehicle is
  // checked, so a mandatory one is reported even if it is switched on itself.
  j->Flags &= ~(1u << 17);
  Revalidate(j);
  ASSERT_EQ(WithTest(j, 104).size(), 2u) << "checks off: every mandatory vehicle";
  EXPECT_EQ(Text(WithTest(j, 104)[0]->EntityName), u"Off");
  EXPECT_EQ(Text(WithTest(j, 104)[1]->EntityName), u"On");
  EXPECT_EQ(WithTest(j, 104)[0]->Type, 0);
  EXPECT_EQ(PlanDistance(WithTest(j, 104)[0]->Location, j->Location), 0.0);
  j->Flags |= 1u << 17;
  Revalidate(j);
  ASSERT_EQ(WithTest(j, 104).size(), 1u);
  EXPECT_EQ(Text(WithTest(j, 104)[0]->EntityName), u"Off");

  // A vehicle wider than the road: the required width from its inner radius at the outer fit.
  JunctionDesignVehicle *wide = add(u"Wide", 1, 14.0);
  r->CirculatoryLanes = 1;
  const double R = r->InscribedCircleRadius() + r->CurbOffset, c = j->VehiclePathClearance;
  const double islandRadius = r->CentreIslandDiameter / 2.0;
  // The vehicle is driven as far out as it can go: its outer radius is the road's outer edge less
  // the clearance. The call fills in the inner radius that goes with it.
  double outer = R - c, inner = 0.0;
  ASSERT_EQ(CalcDesignVehicleRequiredWidth(wide, &outer, &inner, true), 1);
  // Confirms that the vehicle really cuts into the island or its clearance. Without this the
  // expected warning could be missing for a good reason.
  ASSERT_LT(inner, islandRadius + c);
  Revalidate(j);
  ASSERT_EQ(WithTest(j, 100).size(), 1u);
  const WarningSymbol *w = WithTest(j, 100)[0];
  EXPECT_EQ(w->Type, 30);
  EXPECT_EQ(Text(w->EntityName), u"Wide");
  // The required width is the swept band plus the clearance on both sides. With a road edge at 20
  // m, 1 m of clearance and an inner radius of 5 m, the band is 19 - 5 = 14 m and the road needs
  // 16 m.
  EXPECT_NEAR(w->TestValue, (R - c - inner + 2.0 * c) / U(1.0), 1e-9);
  EXPECT_NEAR(w->ActualValue, (R - islandRadius) / U(1.0), 1e-9);
  EXPECT_EQ(WithTest(j, 101).size() + WithTest(j, 103).size(), 0u) << "one lane: no lane checks";
  r->CirculatoryLanes = 2;
  Revalidate(j);
  EXPECT_GE(WithTest(j, 101).size() + WithTest(j, 103).size(), 1u);
}

// ---- Signs ---------------------------------------------------------------------------------------------

TEST_F(ValidationTest, PlatesOfOnePostOverlapWhenTheyFaceAlikeOrCrossInPlan) {
  struct Case {
    const char *name;
    double upperRotation, lowerRotation, lowerMount;
    bool overlap;
  } cases[] = {
      {"same face, 1.5 + 0.6 > 2.0", 0.0, 0.0, 1.5, true},
      {"same face, 1.3 + 0.6 < 2.0", 0.0, 0.0, 1.3, false},
      {"back to back", 0.0, 180.0, 1.5, false},
      {"crossing faces", 0.0, 90.0, 1.5, true},
  };
  uint32_t id = 10;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DropSignageLocationStandardList(&standard_->Signage.Locations, __FILE__, __LINE__);
    LocationSpec location;
    location.postRadius = 0.1;
    // Both plates are 0.6 m high and the upper one starts at 2.0 m. A lower plate mounted at 1.5 m
    // reaches 2.1 m and overlaps, while one at 1.3 m ends at 1.9 m. Plates that face opposite ways
    // do not collide at either height, but plates at right angles cross at the post.
    location.plates = {PlateSpec{0.6, 0.6, 2.0, 0.0, c.upperRotation}, PlateSpec{0.6, 0.6, c.lowerMount, 0.0, c.lowerRotation}};
    AddLocationStandard(location, ++id);
    Junction *j = Build(kSignLayouts[1]);
    ASSERT_NE(j, nullptr);
    int32_t shown = 0;
    for (MelbrinSignageLocation *l : Locations(j)) {
      if (!IsSignLocationShown(l, j)) continue;
      ++shown;
      std::vector<MelbrinSignage *> plates = Signs(l);
      ASSERT_EQ(plates.size(), 2u);
      std::vector<WarningSymbol *> found;
      for (WarningSymbol *w : WithTest(j, 164))
        if (PlanDistance(w->Location, l->Location) == 0.0) found.push_back(w);
      ASSERT_EQ(found.size(), c.overlap ? 1u : 0u);
      if (c.overlap) {
        // The order of the plates in the list is not relied on. The warning must name the higher
        // one wherever it stands.
        const MelbrinSignage *upper = plates[0]->MountHeight > plates[1]->MountHeight ? plates[0] : plates[1];
        EXPECT_EQ(Text(found[0]->EntityName), Text(upper->ExtendedName));
        EXPECT_EQ(found[0]->CustomID1, l->SubEntityID);
      }
    }
    // Without this the test would pass on a layout that shows no posts, since nothing in the loop
    // would have been checked.
    EXPECT_GT(shown, 0);
    DropJunction(&j);
  }
}

TEST_F(ValidationTest, MandatorySignsMustBeShownAndPostsMustStayOffTheRoad) {
  LocationSpec location;
  AddLocationStandard(location, 1);
  // The row made by AddLocationStandard is the first one, and its first sign is made mandatory
  // before the junction is built from the standard.
  auto *plateStandard = static_cast<DesignStandard_Signage *>(
      static_cast<DesignStandard_SignageLocation *>(standard_->Signage.Locations.Head)->Signs.Head);
  plateStandard->Flags |= kSignageStandardMandatory;
  Junction *j = Build(kSignLayouts[2]);
  ASSERT_NE(j, nullptr);
  MelbrinSignageLocation *l = Locations(j).at(0);
  MelbrinSignage *sign = Signs(l).at(0);
  auto mandatoryAt = [&] {
    size_t n = 0;
    for (WarningSymbol *w : WithTest(j, 163)) n += PlanDistance(w->Location, l->Location) == 0.0;
    return n;
  };
  Revalidate(j);
  EXPECT_EQ(mandatoryAt(), 0u);
  sign->Flags &= ~uint32_t(SIGNAGE_Shown);
  Revalidate(j);
  EXPECT_EQ(mandatoryAt(), 1u) << "switched off on a shown post";
  EXPECT_EQ(Text(WithTest(j, 163)[0]->EntityName), Text(sign->ExtendedName));
  sign->Flags |= SIGNAGE_Shown;
  // The sign itself is switched on again, so the warning now comes from its hidden post alone: a
  // mandatory sign has to be visible, whatever it is that hides it.
  l->Flags &= ~uint32_t(SIGNAGE_Shown);
  Revalidate(j);
  EXPECT_EQ(mandatoryAt(), 1u) << "on a hidden post";
  j->Flags &= ~0x10000u;
  Revalidate(j);
  EXPECT_EQ(mandatoryAt(), 1u) << "signs of the junction off";
  DropJunction(&j);

  // A post of radius 0.1 m, 0.3 m inside the roadway edge at a roundabout position: one of 157 and 159.
  DropSignageLocationStandardList(&standard_->Signage.Locations, __FILE__, __LINE__);
  LocationSpec road;
  road.position = 2;
  road.lateral = 10;
  road.postRadius = 0.1;
  road.lateralOffset = -0.3;
  AddLocationStandard(road, 2);
  for (const ScaledLayout &layout : kSignLayouts) {
    j = Build(layout);
    ASSERT_NE(j, nullptr);
    j->Flags |= 0x10000u;
    Revalidate(j);
    int32_t checked = 0;
    for (MelbrinSignageLocation *post : Locations(j)) {
      if (!IsSignLocationShown(post, j)) continue;
      ++checked;
      size_t in = 0, opposite = 0;
      for (WarningSymbol *w : WithTest(j, 157)) in += PlanDistance(w->Location, post->Location) == 0.0;
      for (WarningSymbol *w : WithTest(j, 159)) opposite += PlanDistance(w->Location, post->Location) == 0.0;
      // A roundabout post may be found in the roadway or on the opposite side, depending on where
      // it stands. What is fixed is that one of the two tests reports it and that they do not both
      // do so.
      EXPECT_EQ(in + opposite, 1u) << post->SubEntityID;
    }
    EXPECT_GT(checked, 0);
    DropJunction(&j);
  }
}

// ---- Road markings -----------------------------------------------------------------------------------

class ValidationMarkingTest : public ValidationTest {
 protected:
  // A marking of the arm (null: junction level) made from a new row of the standard.
  MelbrinLinage *AddMarking(Junction *j, JunctionArm *arm, uint32_t rowFlags, bool enabled) {
    DesignStandard_Linage *row = nullptr;
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns a pointer.
    EXPECT_EQ(NewLinageStandard(&row, nullptr, __FILE__, __LINE__), 1);
    row->Flags = rowFlags;
    row->Type = 100;
    AddToLList(row, &standard_->Linage.Markings);
    MelbrinLinage *m = nullptr;
    EXPECT_EQ(NewLinage(&m, nullptr, __FILE__, __LINE__), 1);
    m->Type = 100;
    m->Flags = enabled ? LINAGE_Enabled : 0;
    m->SubEntityID = arm ? arm->ArmIndex : -1;
    m->LinkedArm = arm;
    m->LinkedJunction = j;
    // The marking is tied to its row directly, so the checks find its limits without a match by
    // type or name. Row and marking go into the lists of the standard and the junction, which hold
    // them from then on.
    m->LinkedStandard = row;
    AddToLList(m, &j->Linage.Markings);
    return m;
  }
};

TEST_F(ValidationMarkingTest, MandatoryMarkingsLimitsAndTheSolution) {
  Junction *j = Build(kSignLayouts[3]);
  ASSERT_NE(j, nullptr);
  // The markings made by the build are removed, so that the counts below come from the two added
  // here alone.
  DropLinageList(&j->Linage.Markings, __FILE__, __LINE__);
  JunctionArm *arm = j->ArmTable[0].Arm;
  arm->Flags2 |= 0x10;
  // Bit 0x4 of the row makes the marking mandatory. It is added disabled, which is the state that
  // test 190 reports; the second marking is disabled as well but not mandatory, so it stays
  // silent.
  MelbrinLinage *mandatory = AddMarking(j, arm, 0x4, false);
  MelbrinLinage *limited = AddMarking(j, arm, 0, false);
  limited->LinkedStandard->LateralOffset = MaxOnly(1);
  limited->LateralOffset = U(2.0);
  j->Flags2 &= ~0x10u;
  Revalidate(j);
  ASSERT_EQ(WithTest(j, 190).size(), 1u) << "even with the markings of the junction off";
  EXPECT_EQ(WithTest(j, 190)[0]->Type, 0);
  EXPECT_EQ(PlanDistance(WithTest(j, 190)[0]->Location, arm->IntersectPoint), 0.0);
  char16_t name[500];
  ASSERT_EQ(GetLinageDisplayName(mandatory, name, 500), 1);
  EXPECT_EQ(Text(WithTest(j, 190)[0]->EntityName), name);
  j->Flags2 |= 0x10;
  Revalidate(j);
  EXPECT_EQ(WithTest(j, 191).size(), 0u) << "a disabled marking has no limits";
  // The limit was broken from the start, 2 m against one micrometre. Enabling the marking is the
  // only change, so test 191 depends on that flag.
  limited->Flags |= LINAGE_Enabled;
  Revalidate(j);
  ASSERT_EQ(WithTest(j, 191).size(), 1u);
  EXPECT_NEAR(WithTest(j, 191)[0]->ActualValue, 2.0, 1e-9);
  // An arm left out of the pass keeps its markings out of the checks.
  arm->Flags |= ARM_CalculationFailed;
  Revalidate(j);
  arm->Flags &= ~ARM_CalculationFailed;
  EXPECT_EQ(WithTest(j, 190).size(), 0u);
  EXPECT_EQ(WithTest(j, 191).size(), 0u);

  // A solution the host cannot use: once per validation, and only with the markings on.
  j->HostData.Settings->LinageSolution = 2;
  block()->HostKind = 0;
  Revalidate(j);
  ASSERT_EQ(WithTest(j, 196).size(), 1u);
  EXPECT_EQ(WithTest(j, 196)[0]->Type, 3);
  // A second run must find the warning of the first one gone before it adds its own, otherwise
  // they would pile up with each validation.
  Revalidate(j);
  EXPECT_EQ(WithTest(j, 196).size(), 1u);
  block()->HostKind = 1;
  Revalidate(j);
  EXPECT_EQ(WithTest(j, 196).size(), 0u);
  block()->HostKind = 0;
  j->Flags2 &= ~0x10u;
  Revalidate(j);
  EXPECT_EQ(WithTest(j, 196).size(), 0u);
  // The settings are reached through a pointer and are not part of the junction, so the changed
  // value is put back.
  j->HostData.Settings->LinageSolution = 0;
}

// ---- The exception list ------------------------------------------------------------------------------

TEST_F(ValidationTest, TheExceptionListKeepsTheCalculationsWarningsAndSpreadsTheSymbols) {
  Junction *j = Build(kSignLayouts[0]);
  ASSERT_NE(j, nullptr);
  standard_->Roundabout.Arm.RoadCentreGapWidth = MaxOnly(1);
  standard_->Roundabout.Island.CentreIslandDiameter = MaxOnly(1);
  const sPoint at = j->Location;
  // Test 88 is not one of the validation's own. It stands for a warning left by the calculation,
  // which a rebuild has to carry over with its text intact.
  AddWarningSymbol(&j->HostData.WarningSymbols, 0, 88, 1, 0, u"kept", nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, &at, nullptr, &j->HostData, nullptr);
  Revalidate(j);
  const size_t first = All(&j->HostData.WarningSymbols).size();
  Revalidate(j);
  EXPECT_EQ(All(&j->HostData.WarningSymbols).size(), first) << "rebuilt, not added to";
  ASSERT_EQ(WithTest(j, 88).size(), 1u);
  EXPECT_EQ(Text(WithTest(j, 88)[0]->EntityName), u"kept");
  EXPECT_EQ(WithTest(j, 44).size(), 3u);
  // Placed clear of one another: every two shown symbols at least the clearance apart.
  const double clearance = 2.5 * U(1.0);
  std::vector<WarningSymbol *> shown;
  for (WarningSymbol *w : All(&j->HostData.WarningSymbols))
    if (w->Type != 2) shown.push_back(w);
  for (size_t a = 0; a < shown.size(); ++a) {
    EXPECT_EQ(PlanDistance(shown[a]->DisplayLocation, shown[a]->GripLocation), 0.0);
    for (size_t b = a + 1; b < shown.size(); ++b)
      EXPECT_GE(PlanDistance(shown[a]->DisplayLocation, shown[b]->DisplayLocation), clearance * (1.0 - 1e-9));
  }

  // An intersection only keeps what it has stored.
  Junction *x = nullptr;
  ASSERT_EQ(CreateJunction(0, Key(1), &x, JUNCTION_Intersection, nullptr), 1);
  ASSERT_NE(x, nullptr);
  AddWarningSymbol(&x->HostData.WarningSymbols, 0, 88, 1, 0, u"kept", nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, &at, nullptr, &x->HostData, nullptr);
  // Test 13 belongs to the validation, so the rebuild removes it. An intersection has no
  // roundabout checks to raise it again, and only the calculation's warning is left.
  AddWarningSymbol(&x->HostData.WarningSymbols, 30, 13, 0, 0, u"stale", nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, &at, nullptr, &x->HostData, nullptr);
  EXPECT_EQ(CreateJunctionExceptionList(x), 1);
  ASSERT_EQ(All(&x->HostData.WarningSymbols).size(), 1u);
  EXPECT_EQ(All(&x->HostData.WarningSymbols)[0]->TestID, 88);
  DropJunction(&x);
  EXPECT_EQ(CreateJunctionExceptionList(nullptr), -1);
}

TEST_F(ValidationTest, ArmPostsBesideTheKerbAreClearAndPostsInTheLaneAreInTheRoadway) {
  struct Case {
    // The post is 0.1 m in radius, so at 0.5 m outwards it still clears the kerb by 0.4 m. At -1.5
    // m it stands wholly in the lane.
    double lateralOffset;  // metres from the kerb line, outwards
    bool inRoad;
  } cases[] = {{1.5, false}, {0.5, false}, {-1.5, true}};
  uint32_t id = 20;
  for (const Case &c : cases) {
    DropSignageLocationStandardList(&standard_->Signage.Locations, __FILE__, __LINE__);
    LocationSpec location;
    location.lateralOffset = c.lateralOffset;
    location.postRadius = 0.1;
    // Far enough back from the give-way line (it ends on the inscribed circle) that a post in the lane
    // stands in the arm, not in the circulatory road.
    location.longitudinalOffset = 10.0;
    AddLocationStandard(location, ++id);
    for (const ScaledLayout &layout : {kSignLayouts[0], kSignLayouts[2]}) {
      Junction *j = Build(layout);
      ASSERT_NE(j, nullptr);
      int32_t checked = 0;
      for (MelbrinSignageLocation *post : Locations(j)) {
        if (!IsSignLocationShown(post, j)) continue;
        ++checked;
        size_t in = 0, opposite = 0;
        for (WarningSymbol *w : WithTest(j, 157)) in += PlanDistance(w->Location, post->Location) == 0.0;
        for (WarningSymbol *w : WithTest(j, 159)) opposite += PlanDistance(w->Location, post->Location) == 0.0;
        // A post in its own arm's lane is reported by test 157 alone. Test 159 must stay silent
        // for arm posts, unlike for the roundabout posts of the earlier test, where either may
        // answer.
        EXPECT_EQ(in, c.inRoad ? 1u : 0u) << c.lateralOffset << " arm " << post->SubEntityID;
        EXPECT_EQ(opposite, 0u) << c.lateralOffset;
      }
      EXPECT_GT(checked, 0);
      DropJunction(&j);
    }
  }
}
