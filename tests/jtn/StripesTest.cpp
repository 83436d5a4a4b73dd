// Rumble strips and speed stripes of an entry: the completion of the record, uniform and graduated
// spacing measured back from the end of the entry's inner line, stripes ending on the outer line, no
// stripes without an entry, and stripes on the pedestrian crossing marked disabled and left out of the
// stripe markings. Arms lie at every orientation (due west included), far from the origin, at three
// drawing-unit factors and mirrored with left-hand traffic; distances are measured in plain plane maths.
#include "tests/jtn/JunctionFixture.h"

#include "jtn/JTN_CALC.h"

#include <cmath>
#include <vector>

namespace {

struct Placement {
  double factor;
  double bearing;
  sPoint centre;
  uint16_t side;
};
const Placement kPlacements[] = {
    {1.0, 0.3, {0.0, 0.0, 0.0}, kDriveRightHand},
    {1.0, GEN_PI, {1e9, -1e9, 0.0}, kDriveRightHand},
    {0.001, -1.9, {-1e6, 2e6, 0.0}, kDriveLeftHand},
    {0.3048, 2.2, {3e8, 3e8, 0.0}, kDriveLeftHand},
};

double Dist(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }
// Distance of p from the infinite line through a and b.
double DistToLine(const sPoint &p, const sPoint &a, const sPoint &b) {
  return std::fabs((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / Dist(a, b);
}

}  // namespace

class StripesTest : public JunctionTest {
 protected:
  // One arm with straight entry lines; the entry's island intersect, point B and yield intersect set at
  // the mouth as the geometry places them.
  JunctionArm *Arm(const Placement &p) {
    plan_ = RoundaboutPlan{};
    plan_.centre = p.centre;
    plan_.factor = p.factor;
    plan_.driveSide = p.side;
    plan_.bearings = {p.bearing};
    plan_.calculatedLines = true;
    r_ = NewRoundabout(plan_);
    JunctionArm *arm = r_->ArmTable[0].Arm;
    const sPLine &inner = arm->CalculatedEntry.InnerDefinitionLine, &outer = arm->CalculatedEntry.OuterDefinitionLine;
    arm->EntryIntersect.IslandIntersect = inner.GetLastVertex()->Point;
    arm->EntryIntersect.PointB = outer.GetLastVertex()->Point;
    const sPoint &a = inner.GetLastVertex()->Point, &b = outer.GetLastVertex()->Point;
    arm->EntryIntersect.YieldIntersect = sPoint{(a.x + b.x) / 2 + (r_->Location.x - a.x) * 0.01,
                                                (a.y + b.y) / 2 + (r_->Location.y - a.y) * 0.01, 0.0};
    return arm;
  }
  double U(double metres) const { return Units(plan_, metres); }
  // Distance of a stripe's start back along the inner line from its end.
  static double Back(const JunctionArm *arm, const sPLine &stripe) {
    return Dist(stripe.GetFirstVertex()->Point, arm->CalculatedEntry.InnerDefinitionLine.GetLastVertex()->Point);
  }
  static int32_t Count(const JunctionArmStripes &s) {
    int32_t n = 0;
    for (const sPLine &l : s.StripeAlignment) n += l.GetFirstVertex() ? 1 : 0;
    return n;
  }
  // The stripe and crossing lines the fixture does not know about.
  static void DropStripes(JunctionArm *arm) {
    for (JunctionArmStripes *s : {&arm->EntryRumbleStrip, &arm->EntrySpeedStriping})
      for (sPLine &l : s->StripeAlignment) DropsPLineVertexList(&l);
    for (JunctionArmCrossing *c : {&arm->EntryCrossing, &arm->ExitCrossing}) {
      DropsPLineVertexList(&c->InnerLine);
      DropsPLineVertexList(&c->OuterLine);
    }
  }
  void TearDown() override {
    if (r_)
      for (auto *a = static_cast<JunctionArm *>(r_->JunctionArms.Head); a; a = NextRecord(a)) DropStripes(a);
    JunctionTest::TearDown();
  }

  RoundaboutPlan plan_;
  JunctionRoundabout *r_ = nullptr;
};

TEST_F(StripesTest, SumOfIntegers) {
  for (auto [n, sum] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{4, 10}, std::pair{61, 1891}})
    EXPECT_EQ(SumOfIntegersTo(n), sum) << n;
}

TEST_F(StripesTest, AnEmptyRecordIsCompletedAndStripedEveryThirdOfAMetre) {
  for (const Placement &p : kPlacements) {
    JunctionArm *arm = Arm(p);
    JunctionArmStripes &s = arm->EntryRumbleStrip;
    s = JunctionArmStripes{};
    ASSERT_TRUE(CalculateArmStripes(r_, arm, &s, nullptr));
    const double third = U(1.0) / 3.0;
    EXPECT_NEAR(s.InnerSpacing, third, 1e-9 * third);
    EXPECT_NEAR(s.OuterSpacing, third, 1e-9 * third);
    EXPECT_EQ(s.InnerOffset, 0.0);
    EXPECT_NEAR(s.OuterOffset, 10.0 * third, 1e-9 * third);
    EXPECT_NEAR(s.Length, 10.0 * third, 1e-9 * third);
    // Eleven stripes from 10/3 m back to the end of the line, one third of a metre apart.
    ASSERT_EQ(Count(s), 11) << p.bearing;
    for (int32_t i = 0; i < 11; ++i) EXPECT_NEAR(Back(arm, s.StripeAlignment[i]), (10 - i) * third, U(1e-6)) << i;
    EXPECT_EQ(s.StripeDisabledMap0 | s.StripeDisabledMap1, 0u);
    DropStripes(arm);
    DropRoundabout(r_);
    r_ = nullptr;
  }
}

TEST_F(StripesTest, RowDefaultsAndTheSmallestSpacing) {
  JunctionArm *arm = Arm(kPlacements[0]);
  RoundaboutStripesDesign row{};
  row.InnerSpacing = DesignStandardsValue{DSV_Default, 0, 0, 400000};
  row.OuterSpacing = DesignStandardsValue{DSV_Default, 0, 0, 200000};  // below a third: raised
  row.InnerOffset = DesignStandardsValue{DSV_Default, 0, 0, 1500000};
  row.OuterOffset = DesignStandardsValue{DSV_Default, 0, 0, 99000000};  // never taken from the row
  JunctionArmStripes &s = arm->EntrySpeedStriping;
  s = JunctionArmStripes{};
  s.InnerOffset = -1.0;
  ASSERT_TRUE(CalculateArmStripes(r_, arm, &s, &row));
  EXPECT_EQ(s.InnerSpacing, U(0.4));
  EXPECT_NEAR(s.OuterSpacing, U(1.0) / 3.0, 1e-6);
  EXPECT_EQ(s.InnerOffset, U(1.5));
  EXPECT_NEAR(s.OuterOffset, U(4.0) + U(1.5), 1e-6);
  // A spacing of 0.2 m in the record is raised to a third of a metre, the row notwithstanding.
  DropStripes(arm);
  s = JunctionArmStripes{};
  s.InnerSpacing = U(0.2);
  s.OuterSpacing = U(0.5);
  s.OuterOffset = U(3.0);
  ASSERT_TRUE(CalculateArmStripes(r_, arm, &s, &row));
  EXPECT_NEAR(s.InnerSpacing, U(1.0) / 3.0, 1e-6);
  EXPECT_EQ(s.OuterSpacing, U(0.5));
  EXPECT_EQ(s.InnerOffset, 0.0);
  EXPECT_EQ(s.Length, U(3.0));
  EXPECT_FALSE(CalculateArmStripes(nullptr, arm, &s, &row));
  EXPECT_FALSE(CalculateArmStripes(r_, nullptr, &s, &row));
}

TEST_F(StripesTest, UniformStripesAreInnerSpacingApartAndEndOnTheOuterLine) {
  for (const Placement &p : kPlacements)
    for (double angle : {0.0, 0.3}) {
      JunctionArm *arm = Arm(p);
      JunctionArmStripes &s = arm->EntryRumbleStrip;
      s = JunctionArmStripes{};
      s.Flags = 0x2;
      s.InnerSpacing = U(0.5);
      s.OuterSpacing = U(2.0);
      s.InnerOffset = U(1.0);
      s.OuterOffset = U(5.0);
      s.Angle = angle;
      ASSERT_TRUE(CalculateArmStripes(r_, arm, &s, nullptr));
      ASSERT_EQ(Count(s), 9) << p.bearing;
      const sPLine &inner = arm->CalculatedEntry.InnerDefinitionLine, &outer = arm->CalculatedEntry.OuterDefinitionLine;
      const sPoint o0 = outer.GetFirstVertex()->Point, o1 = outer.GetLastVertex()->Point;
      const sPoint i0 = inner.GetFirstVertex()->Point, i1 = inner.GetLastVertex()->Point;
      for (int32_t i = 0; i < 9; ++i) {
        const sPLine &stripe = s.StripeAlignment[i];
        ASSERT_EQ(stripe.Vertexes(), 2);
        EXPECT_NEAR(Back(arm, stripe), U(5.0 - 0.5 * i), U(1e-6)) << i;
        EXPECT_NEAR(DistToLine(stripe.GetFirstVertex()->Point, i0, i1), 0.0, U(1e-6));
        EXPECT_NEAR(DistToLine(stripe.GetLastVertex()->Point, o0, o1), 0.0, U(1e-6)) << "ends on the outer line";
        // Across the 3.5 m lane, skewed by the angle.
        EXPECT_NEAR(Dist(stripe.GetFirstVertex()->Point, stripe.GetLastVertex()->Point), U(3.5) / std::cos(angle),
                    U(1e-6));
      }
      DropStripes(arm);
      DropRoundabout(r_);
      r_ = nullptr;
    }
}

TEST_F(StripesTest, GraduatedStripesCloseUpTowardsTheJunction) {
  for (const Placement &p : kPlacements) {
    JunctionArm *arm = Arm(p);
    JunctionArmStripes &s = arm->EntryRumbleStrip;
    s = JunctionArmStripes{};
    s.InnerSpacing = U(0.5);
    s.OuterSpacing = U(2.0);
    s.InnerOffset = U(2.0);
    s.OuterOffset = U(20.0);
    ASSERT_TRUE(CalculateArmStripes(r_, arm, &s, nullptr));
    const int32_t n = Count(s);
    ASSERT_GE(n, 10);
    std::vector<double> at;
    for (int32_t i = 0; i < n; ++i) at.push_back(Back(arm, s.StripeAlignment[i]));
    EXPECT_NEAR(at[0], U(20.0), U(1e-6));
    EXPECT_NEAR(at[0] - at[1], U(2.0), U(1e-6)) << "the first gap is the outer spacing";
    for (int32_t i = 1; i + 1 < n; ++i) {
      const double gap = at[i] - at[i + 1], before = at[i - 1] - at[i];
      EXPECT_LE(gap, before + U(1e-6)) << i;
      EXPECT_GE(gap, U(0.5) - U(1e-6)) << i;
    }
    EXPECT_GE(at.back(), U(2.0) - U(0.001) - U(1e-6));
    EXPECT_LT(at.back(), U(2.0) + U(2.0));
    DropStripes(arm);
    DropRoundabout(r_);
    r_ = nullptr;
  }
}

TEST_F(StripesTest, NoEntryMeansACompletedEmptyRecord) {
  JunctionArm *arm = Arm(kPlacements[1]);
  JunctionArmStripes &s = arm->EntryRumbleStrip;
  s = JunctionArmStripes{};
  s.StripeAlignment[3].Add(1.0, 2.0, 0.0, 0.0, 0, nullptr);
  s.StripeDisabledMap1 = 5;
  arm->Flags |= ARM_NoEntry;
  ASSERT_TRUE(CalculateArmStripes(r_, arm, &s, nullptr));
  EXPECT_EQ(Count(s), 0);
  EXPECT_EQ(s.StripeDisabledMap1, 0u);
  EXPECT_NEAR(s.OuterOffset, U(10.0) / 3.0, 1e-3);
  // An inner line too short for the first stripe leaves every stripe empty.
  arm->Flags &= ~uint32_t(ARM_NoEntry);
  s.OuterOffset = U(5000.0);
  ASSERT_TRUE(CalculateArmStripes(r_, arm, &s, nullptr));
  EXPECT_EQ(Count(s), 0);
}

TEST_F(StripesTest, StripesOnTheCrossingAreDisabled) {
  for (const Placement &p : kPlacements) {
    JunctionArm *arm = Arm(p);
    // A crossing from 2.5 m to 3.5 m back from the mouth, across both lanes.
    const sPLine &inner = arm->CalculatedEntry.InnerDefinitionLine, &outer = arm->CalculatedEntry.OuterDefinitionLine;
    const sPoint i1 = inner.GetLastVertex()->Point, o1 = outer.GetLastVertex()->Point;
    const double out = p.bearing;
    auto across = [&](sPLine *line, double back) {
      const double dx = U(back) * std::cos(out), dy = U(back) * std::sin(out);
      const double wx = (o1.x - i1.x) * 0.2, wy = (o1.y - i1.y) * 0.2;
      line->Add(i1.x + dx - wx, i1.y + dy - wy, 0.0, 0.0, 0, nullptr);
      line->Add(o1.x + dx + wx, o1.y + dy + wy, 0.0, 0.0, 0, nullptr);
    };
    across(&arm->EntryCrossing.InnerLine, 2.5);
    across(&arm->EntryCrossing.OuterLine, 3.5);
    arm->Flags |= ARM_PedestrianCrossing;
    JunctionArmStripes &s = arm->EntryRumbleStrip;
    s = JunctionArmStripes{};
    s.Flags = 0x2;
    s.InnerSpacing = U(1.0);
    s.OuterOffset = U(6.0);
    ASSERT_TRUE(CalculateArmStripes(r_, arm, &s, nullptr));
    // Stripes at 6, 5, 4, 3, 2, 1 and 0 m back: the one at 3 m lies on the crossing, placed but disabled.
    ASSERT_EQ(Count(s), 7);
    EXPECT_NEAR(Back(arm, s.StripeAlignment[3]), U(3.0), U(1e-6));
    EXPECT_EQ(s.StripeDisabledMap0, 0x8u) << p.bearing;
    EXPECT_EQ(s.StripeDisabledMap1, 0u);
    DropStripes(arm);
    DropRoundabout(r_);
    r_ = nullptr;
  }
}
