// The design-value tables of a roundabout: which lines the masks ask for, the labels and value texts of
// the junction table and of an arm's own table (units of the drawing's reporting units), the rating
// colours against the standard, the zoom and the first placement of the tables.
#include "tests/jtn/JunctionFixture.h"

#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "jtn/JTN_DesignTable.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kKmh = 1e9 / 3600.0;  // micrometres per second in one km/h

class DesignTableTest : public JunctionTest {
 protected:
  void TearDown() override {
    for (JunctionRoundabout *r : tables_) {
      for (cHeadUpDisplayCell &cell : r->HUDData.Display.Cells) DropsChar(&cell.Text);
      for (auto *arm = static_cast<JunctionArm *>(r->JunctionArms.Head); arm;
           arm = static_cast<JunctionArm *>(arm->Header.Next)) {
        for (cHeadUpDisplayCell &cell : arm->HUD.Cells) DropsChar(&cell.Text);
        DropsChar(&arm->Name);
      }
      r->Standard = nullptr;
    }
    if (standard_) RELEASE_RECORD(standard_);
    if (settings_) RELEASE_RECORD(settings_);
    JunctionTest::TearDown();
  }

  // A roundabout of the plan with the table masks of a new one, a title and named arms.
  JunctionRoundabout *Make(const RoundaboutPlan &plan, const std::vector<std::u16string> &names = {}) {
    JunctionRoundabout *r = NewRoundabout(plan);
    tables_.push_back(r);
    r->HUDData.Flags = 0xF3FFE05;
    r->HUDData.Flags2 = 67;
    CopyTosChar(SCHAR_TAG, &r->HostData.Title, u"Hilltop");
    size_t i = 0;
    for (auto *arm = static_cast<JunctionArm *>(r->JunctionArms.Head); arm;
         arm = static_cast<JunctionArm *>(arm->Header.Next), ++i) {
      if (i < names.size()) CopyTosChar(SCHAR_TAG, &arm->Name, names[i].c_str());
      arm->RotationAngle = plan.bearings[i];
    }
    return r;
  }

  JunctionStandard *Standard(Junction *j) {
    if (!standard_)
      standard_ = static_cast<JunctionStandard *>(
          ALLOCATE_RECORD(STRUCTID_JunctionStandard_Roundabout, int32_t(sizeof(JunctionStandard))));
    standard_->Type = JUNCTION_Roundabout;
    j->Standard = standard_;
    return standard_;
  }

  // Reporting units of the drawing: length, speed and angle units (ids of the built-in table).
  void ReportIn(Junction *j, uint32_t length, uint32_t speed) {
    if (!settings_)
      settings_ = static_cast<DrawingSettings *>(
          ALLOCATE_RECORD(STRUCTID_DrawingSettings, int32_t(sizeof(DrawingSettings))));
    lengthUnit_ = ScalingUnitDetails{};
    lengthUnit_.UnitID = length;
    lengthUnit_.UnitType = UNITTYPE_Length;
    lengthUnit_.Factor = length == 21 ? 304800.0 : 1e6;
    speedUnit_ = ScalingUnitDetails{};
    speedUnit_.UnitID = speed;
    speedUnit_.UnitType = UNITTYPE_Speed;
    speedUnit_.Factor = speed == 32 ? 447040.0 : kKmh;
    settings_->ReportingUnits = &lengthUnit_;
    settings_->ReportingSpeedUnits = &speedUnit_;
    j->HostData.Settings = settings_;
  }

  static std::u16string Cell(cHeadUpDisplay &table, int32_t strip, int32_t line) {
    const cHeadUpDisplayCell *cell = table.GetCell(strip, line);
    if (!(cell->Flags & HUDCELL_Used)) return u"<unused>";
    return cell->Text ? sCharPtr(cell->Text) : u"";
  }
  static std::vector<std::u16string> Strip(cHeadUpDisplay &table, int32_t strip) {
    std::vector<std::u16string> lines;
    for (int32_t line = 0; line < kHeadUpDisplayColumns; ++line) {
      const cHeadUpDisplayCell *cell = table.GetCell(strip, line);
      if (!(cell->Flags & HUDCELL_Used)) break;
      lines.push_back(cell->Text ? sCharPtr(cell->Text) : u"");
    }
    return lines;
  }
  static bool AnyCellUsed(const cHeadUpDisplay &table) {
    for (const cHeadUpDisplayCell &cell : table.Cells)
      if (cell.Flags & HUDCELL_Used) return true;
    return false;
  }

  std::vector<JunctionRoundabout *> tables_;
  JunctionStandard *standard_ = nullptr;
  DrawingSettings *settings_ = nullptr;
  ScalingUnitDetails lengthUnit_{}, speedUnit_{};
};


TEST_F(DesignTableTest, OnlyARoundaboutWithItsDisplayOnAndARowBitGetsATable) {
  RoundaboutPlan plan;
  plan.bearings = {0.0, GEN_PI};
  JunctionRoundabout *r = Make(plan, {u"North", u"South"});
  r->Type = JUNCTION_Intersection;
  EXPECT_EQ(UpdateJunctionHeadUpDisplay(r, nullptr), -1);
  EXPECT_FALSE(AnyCellUsed(r->HUDData.Display));
  r->Type = JUNCTION_Roundabout;
  EXPECT_EQ(UpdateJunctionHeadUpDisplay(nullptr, nullptr), 0);

  const struct {
    uint32_t flags;
    bool filled;
  } cases[] = {{0xF3FFE04, false}, {0x1 | 0xFF, false}, {0x1 | 0x200, true}, {0x1 | 0x400, true}};
  for (const auto &c : cases) {
    r->HUDData.Flags = c.flags;
    r->HUDData.Flags2 = 0;
    EXPECT_EQ(UpdateJunctionHeadUpDisplay(r, nullptr), 1) << std::hex << c.flags;
    EXPECT_EQ(AnyCellUsed(r->HUDData.Display), c.filled) << std::hex << c.flags;
  }
}

TEST_F(DesignTableTest, RowCountsFollowTheMasksAndTheResultKindsDelivered) {
  JunctionRoundabout *r = Make(RoundaboutPlan{});
  const struct {
    uint32_t mask, extra, arcady;
    int32_t rows;
  } cases[] = {
      // a new roundabout: arm name, five path pairs, fastest line, four results, deflection
      {0xF3FFE05, 67, 0xF00, 12},
      // the capacity inputs add twelve lines and the three diameters
      {0xF3FFE05 | 0x400000, 67, 0xF00, 27},
      // results the roundabout does not deliver count only with display bit 16
      {0xF000000, 0, 0, 0},
      {0xF000000 | 0x10, 0, 0, 4},
      {0xF000000, 0, 0x100 | 0x800, 2},
      // the sequence line needs a result bit
      {0x800000, 0, 0xF00, 0},
      {0x800000 | 0x1000000, 0, 0x100, 2},
      // names, one line per radius/speed pair whichever half is set
      {0x100 | 0x200 | 0x400 | 0x8000, 0, 0, 4},
      {0x100000, 16, 0, 2},
      {0x20000000 | 0x40000000, 32 | 64, 0, 4},
  };
  for (const auto &c : cases) {
    r->ArcadyFlags = c.arcady;
    EXPECT_EQ(CountHeadUpDisplayRows(r, c.mask, c.extra), c.rows) << std::hex << c.mask << " " << c.extra;
  }
  EXPECT_EQ(CountHeadUpDisplayRows(nullptr, 0xF3FFE05, 67), 0);
}

TEST_F(DesignTableTest, JunctionTableShowsLabelsThenOneColumnPerArm) {
  RoundaboutPlan plan;
  plan.bearings = {0.0, GEN_PI};
  JunctionRoundabout *r = Make(plan, {u"North", u"South"});
  JunctionArm *north = r->ArmTable[0].Arm;
  JunctionArm *south = r->ArmTable[1].Arm;
  north->HUDValues.PathRadius[1] = JunctionPathRadius{1, 25e6, {}, {}, 0, {}, 30.0};
  south->HUDValues.PathRadius[3] = JunctionPathRadius{1, 12.5e6, {}, {}, 0, {}, 22.5};
  north->HUDValues.FastestLineRadius = 35e6;
  north->HUDValues.FastestLineSpeed = 40.0;
  north->Deflection = 1.25e6;

  ASSERT_EQ(UpdateJunctionHeadUpDisplay(r, nullptr), 1);
  cHeadUpDisplay &t = r->HUDData.Display;
  EXPECT_EQ(Strip(t, 0), (std::vector<std::u16string>{u"Hilltop", u"R1 / V1", u"R2 / V2", u"R3 / V3", u"R4 / V4",
                                                        u"R5 / V5", u"Deflection"}));
  EXPECT_EQ(Strip(t, 1), (std::vector<std::u16string>{u"North", u"25.00 m / 30.00 km/h", u" N/A ", u" N/A ", u" N/A ",
                                                        u" N/A ", u"1.25 m"}));
  EXPECT_EQ(Strip(t, 2), (std::vector<std::u16string>{u"South", u" N/A ", u" N/A ", u"12.50 m / 22.50 km/h", u" N/A ",
                                                        u" N/A ", u"0.00 m"}));
  EXPECT_EQ(Cell(t, 3, 0), u"<unused>");
  EXPECT_TRUE(t.DisplayFlags & HUDDISPLAY_Visible);

  // With the fastest lines calculated their line follows R5 / V5; a speed of 0 is an error.
  r->CalculationState |= kCalcFastestLines;
  ASSERT_EQ(UpdateJunctionHeadUpDisplay(r, nullptr), 1);
  EXPECT_EQ(Cell(t, 0, 6), u"Fastest Path Calculation");
  EXPECT_EQ(Cell(t, 0, 7), u"Deflection");
  EXPECT_EQ(Cell(t, 1, 6), u"35.00 m / 40.00 km/h");
  EXPECT_EQ(Cell(t, 2, 6), u"Error");
  EXPECT_EQ(Cell(t, 1, 7), u"1.25 m");

  // One half of a pair shows that half alone.
  r->HUDData.Flags &= ~uint32_t(0x800);
  ASSERT_EQ(UpdateJunctionHeadUpDisplay(r, nullptr), 1);
  EXPECT_EQ(Cell(t, 0, 1), u"R1");
  EXPECT_EQ(Cell(t, 1, 1), u"25.00 m");
}

TEST_F(DesignTableTest, ValuesAreInTheDrawingsReportingUnitsAtEveryDrawingFactor) {
  for (double factor : {1.0, 1e-3, 1e-6}) {
    RoundaboutPlan plan;
    plan.factor = factor;
    plan.bearings = {0.5};
    JunctionRoundabout *r = Make(plan, {u"East"});
    r->HUDData.Flags = 0x1 | 0x200 | 0x400 | 0x800 | 0x10000000 | 0x20000000 | 0x40000000;
    r->HUDData.Flags2 = 64;
    JunctionArm *arm = r->ArmTable[0].Arm;
    arm->HUDValues.PathRadius[1] = JunctionPathRadius{1, Units(plan, 30.48), {}, {}, 0, {}, 20.0};
    arm->Deflection = Units(plan, -0.3048);
    ReportIn(r, 21, 32);  // feet and mph
    ASSERT_EQ(UpdateJunctionHeadUpDisplay(r, nullptr), 1);
    cHeadUpDisplay &t = r->HUDData.Display;
    EXPECT_EQ(Cell(t, 1, 1), u"100.00 ft / 20.00 mph") << factor;
    EXPECT_EQ(Cell(t, 1, 2), u"-1.00 ft") << factor;
    // Inscribed diameter 2 x (17.5 + 0.5) m, island 20 m, apron 2 x (10 + 2) m, in feet, beside their labels.
    EXPECT_EQ(Cell(t, 0, 3), u"Inscribed Diameter");
    EXPECT_EQ(Cell(t, 1, 3), u"118.11 ft") << factor;
    EXPECT_EQ(Cell(t, 1, 4), u"65.62 ft") << factor;
    EXPECT_EQ(Cell(t, 1, 5), u"78.74 ft") << factor;
  }
}

TEST_F(DesignTableTest, RatingsAgainstTheStandardsRange) {
  JunctionRoundabout *r = Make(RoundaboutPlan{});
  DesignStandardsValue max30{DSV_Max | DSV_Default, 0, 30000000, 100};   // 30 m, 10 % band
  DesignStandardsValue max30bare{DSV_Max, 0, 30000000, 0};
  DesignStandardsValue min20{DSV_Min | DSV_Default, 20000000, 0, 100};   // 20 m, 10 % band
  DesignStandardsValue none{DSV_Default, 0, 0, 100};
  const struct {
    const DesignStandardsValue *standard;
    double value;
    int32_t colour, result;
    double ratio;
  } cases[] = {
      {&max30, 26.0, 18, 1, 26.0 / 30.0}, {&max30, 27.5, 31, 1, 27.5 / 30.0}, {&max30, 30.0, 31, 1, 1.0},
      {&max30, 30.001, 1, 1, 30.001 / 30.0}, {&max30bare, 30.0, 18, 1, 1.0},   {&min20, 19.0, 1, 1, 1.0},
      {&min20, 21.0, 31, 1, 0.0},           {&min20, 25.0, 18, 1, 0.0},       {&none, 25.0, 7, 0, 0.0},
      {nullptr, 25.0, 7, 0, 0.0},
  };
  for (const auto &c : cases) {
    double ratio = -1.0;
    int32_t colour = -1, colour2 = -1;
    EXPECT_EQ(RateDesignValue(r, c.value, false, c.standard, &ratio, &colour, &colour2), c.result) << c.value;
    EXPECT_EQ(colour, c.colour) << c.value;
    EXPECT_EQ(colour2, 7);
    EXPECT_NEAR(ratio, c.ratio, 1e-9) << c.value;
  }
  // A 0 % band is no band: exactly at the maximum is inside.
  DesignStandardsValue zeroBand{DSV_Max | DSV_Default, 0, 30000000, 0};
  int32_t colour = 0;
  RateDesignValue(r, 30.0, false, &zeroBand, nullptr, &colour, nullptr);
  EXPECT_EQ(colour, 18);
  // Speeds are scaled by the speed unit, lengths by the length unit.
  DesignStandardsValue max50kmh{DSV_Max, 0, int32_t(std::lround(50 * kKmh)), 0};
  RateDesignValue(r, 49.99, true, &max50kmh, nullptr, &colour, nullptr);
  EXPECT_EQ(colour, 18);
  RateDesignValue(r, 50.01, true, &max50kmh, nullptr, &colour, nullptr);
  EXPECT_EQ(colour, 1);
  ReportIn(r, 21, 32);
  RateDesignValue(r, 98.0, false, &max30bare, nullptr, &colour, nullptr);  // 30 m is 98.43 ft
  EXPECT_EQ(colour, 18);
  RateDesignValue(r, 98.5, false, &max30bare, nullptr, &colour, nullptr);
  EXPECT_EQ(colour, 1);
  RateDesignValue(r, 31.0, true, &max50kmh, nullptr, &colour, nullptr);  // 50 km/h is 31.07 mph
  EXPECT_EQ(colour, 18);
  RateDesignValue(r, 31.1, true, &max50kmh, nullptr, &colour, nullptr);
  EXPECT_EQ(colour, 1);
}

TEST_F(DesignTableTest, PathRatingTakesTheLargerRatioAndTheJunctionsWarningPercentage) {
  JunctionRoundabout *r = Make(RoundaboutPlan{});
  JunctionStandard *s = Standard(r);
  s->Roundabout.VehiclePaths.EntryTurnRadius = DesignStandardsValue{DSV_Max, 0, 30000000, 0};
  s->Roundabout.VehiclePaths.EntryTurnSpeed = DesignStandardsValue{DSV_Max, 0, 30 * 447040, 0};  // 30 mph
  s->Roundabout.VehiclePaths.FastestLineRadius = DesignStandardsValue{DSV_Min | DSV_Default, 20000000, 0, 555};
  r->SpeedWarningPercentage[1] = 0.1;
  ReportIn(r, 12, 32);  // metres and mph

  DesignStandardsValue v{};
  ASSERT_TRUE(GetPathStandardValue(r, 1, true, &v));
  EXPECT_EQ(v.ValueBits, uint32_t(DSV_Max | DSV_Default));
  EXPECT_EQ(v.DefaultValue, 100);
  // Without a positive percentage the standard's own default is dropped.
  ASSERT_TRUE(GetPathStandardValue(r, 9, false, &v));
  EXPECT_EQ(v.ValueBits, uint32_t(DSV_Min));
  EXPECT_EQ(v.DefaultValue, 0);
  EXPECT_FALSE(GetPathStandardValue(r, 6, false, &v));

  const struct {
    bool radiusFlag;
    double radius;
    bool speedFlag;
    double speed;
    int32_t colour;
    double ratio;
  } cases[] = {
      {true, 25.0, true, 29.0, 31, 29.0 / 30.0},  // the speed is nearer its limit and in its band
      {true, 29.9, true, 15.0, 18, 29.9 / 30.0},  // the radius is
      {true, 30.0, true, 30.0, 18, 1.0},          // a tie goes to the radius
      {false, 31.0, true, 29.0, 31, 29.0 / 30.0}, // the radius is not asked for
      {true, 31.0, false, 15.0, 1, 31.0 / 30.0},
  };
  for (const auto &c : cases) {
    double ratio = 0.0;
    int32_t colour = 0, colour2 = 0;
    EXPECT_TRUE(RateArmPathValues(r, c.radiusFlag, c.radius, c.speedFlag, c.speed, 1, &ratio, &colour, &colour2));
    EXPECT_EQ(colour, c.colour) << c.radius << " " << c.speed;
    EXPECT_NEAR(ratio, c.ratio, 1e-9);
  }
  int32_t colour = 0;
  EXPECT_FALSE(RateArmPathValues(r, true, 10.0, true, 10.0, 2, nullptr, &colour, nullptr));  // no range for R2
  EXPECT_EQ(colour, 7);

  // The colour reaches the cell, unless the table shows no ratings.
  RoundaboutPlan plan;
  plan.bearings = {0.0};
  JunctionRoundabout *j = Make(plan, {u"West"});
  j->Standard = s;
  j->HUDData.Flags = 0x1 | 0x200 | 0x400 | 0x800;
  j->HUDData.Flags2 = 0;
  j->ArmTable[0].Arm->HUDValues.PathRadius[1] = JunctionPathRadius{1, 31e6, {}, {}, 0, {}, 20.0};
  ASSERT_EQ(UpdateJunctionHeadUpDisplay(j, nullptr), 1);
  EXPECT_EQ(j->HUDData.Display.GetCell(1, 1)->TextColour, 1u);
  j->HUDData.Flags |= 0x20;
  ASSERT_EQ(UpdateJunctionHeadUpDisplay(j, nullptr), 1);
  EXPECT_EQ(j->HUDData.Display.GetCell(1, 1)->TextColour, 7u);
}

TEST_F(DesignTableTest, ArmTableCarriesLabelsAndIsZoomedWithinItsLimits) {
  RoundaboutPlan plan;
  plan.factor = 1e-3;
  plan.bearings = {0.7, 2.5};
  JunctionRoundabout *r = Make(plan, {u"Quay", u"Mill"});
  r->HUDData.Flags = 0x1 | 0x100 | 0x200 | 0x400 | 0x800 | 0x2000;
  r->HUDData.Flags2 = 16;
  JunctionArm *arm = r->ArmTable[0].Arm;
  arm->HUDValues.PathRadius[3] = JunctionPathRadius{1, Units(plan, 8.0), {}, {}, 0, {}, 15.0};
  arm->EntryIntersect.Flare.Radius = Units(plan, 60.0);

  ASSERT_EQ(UpdateJunctionHeadUpDisplay(r, arm), 1);
  EXPECT_EQ(Strip(arm->HUD, 0),
            (std::vector<std::u16string>{u"Hilltop", u"Quay", u"R1 / V1:  N/A ", u"V3: 15.00 km/h",
                                         WFormatString(u"R1 Max: %.2f m", 60.0)}));

  const double step = 1.5 * 1e6 * plan.factor;  // a line at zoom 100
  const struct {
    double armZoom, junctionZoom, shown;
  } zooms[] = {{700.0, 100.0, 500.0}, {5.0, 100.0, 10.0}, {250.0, 0.0, 250.0}, {0.0, 200.0, 200.0},
               {0.0, 0.0, 100.0},    {0.0, 900.0, 500.0}};
  for (const auto &z : zooms) {
    arm->HUD.ZoomLevel = z.armZoom;
    r->HUDData.Display.ZoomLevel = z.junctionZoom;
    ASSERT_EQ(UpdateJunctionHeadUpDisplay(r, arm), 1);
    EXPECT_NEAR(arm->HUD.GetFirstCellHeight(), step * z.shown / 100.0, 1e-9) << z.armZoom << " " << z.junctionZoom;
  }

  // A deleted arm or one without entry gets no table.
  for (uint32_t flag : {uint32_t(ARM_Deleted), uint32_t(ARM_NoEntry)}) {
    JunctionArm *other = r->ArmTable[1].Arm;
    for (cHeadUpDisplayCell &cell : other->HUD.Cells) DropsChar(&cell.Text);
    other->HUD = cHeadUpDisplay{};
    other->Flags = flag;
    EXPECT_EQ(UpdateJunctionHeadUpDisplay(r, other), 1);
    EXPECT_FALSE(AnyCellUsed(other->HUD)) << flag;
  }
}

TEST_F(DesignTableTest, TablesArePlacedOnceBeyondTheJunctionUnlessMovedByHand) {
  for (double bearing : {0.0, 0.3, GEN_HALF_PI, GEN_PI, -2.0}) {
    RoundaboutPlan plan;
    plan.centre = sPoint{-3.5e9, 7.25e9, 0.0};
    plan.bearings = {bearing};
    JunctionRoundabout *r = Make(plan, {u"Only"});
    r->HUDData.Flags = 0x1 | 0x200 | 0x400 | 0x800;
    r->HUDData.Flags2 = 0;
    r->ArmTable[0].RotationAngle = bearing;
    ASSERT_EQ(UpdateJunctionHeadUpDisplay(r, nullptr), 1);
    // Inscribed 10 + 2 + 0.5 + 5 m and the kerb offset 0.5 m, twice, opposite the only arm.
    const double d = 2.0 * 18.0e6;
    cHeadUpDisplay &t = r->HUDData.Display;
    EXPECT_NEAR(t.Location.x, plan.centre.x + d * std::cos(bearing + GEN_PI), 1e-3) << bearing;
    EXPECT_NEAR(t.Location.y, plan.centre.y + d * std::sin(bearing + GEN_PI), 1e-3) << bearing;

    // The arm's table: beyond the arm's entry along the arm, then square to the arm just clear of its road
    // (a lane of 3.5 m, half the 1 m centre gap and a row of 1.5 m either side of the arm's axis through
    // the centre), two lines and a leader to the entry edge.
    JunctionArm *arm = r->ArmTable[0].Arm;
    arm->CalculatedEntry.InnerDefinitionLine.Add(&arm->BlendPoint, 0.0, 0, 0, nullptr);
    arm->CalculatedEntry.InnerDefinitionLine.Add(&arm->IntersectPoint, 0.0, 0, 0, nullptr);
    ASSERT_EQ(UpdateJunctionHeadUpDisplay(r, arm), 1);
    const double along = 2 * 1.5e6 * 1.2 + 1 * 3.5e6;
    const double ux = std::cos(bearing), uy = std::sin(bearing);
    const sPoint &at = arm->HUD.Location;
    EXPECT_NEAR((at.x - arm->IntersectPoint.x) * ux + (at.y - arm->IntersectPoint.y) * uy, along, 1e-3) << bearing;
    sRect frame{};
    ASSERT_TRUE(arm->HUD.GetFrame(&frame));
    double low = 1e300, high = -1e300;
    for (const sPoint &c : {frame.c1, frame.c2, frame.c3, frame.c4}) {
      const double across = -(c.x - plan.centre.x) * uy + (c.y - plan.centre.y) * ux;
      low = std::min(low, across);
      high = std::max(high, across);
    }
    const double road = 3.5e6 + 0.5e6 + 1.5e6;
    EXPECT_TRUE(low >= road - 1e-3 || high <= -road + 1e-3) << bearing << ": " << low << " to " << high;
    EXPECT_NEAR(std::min(std::abs(low - road), std::abs(high + road)), 0.0, 1e-3) << bearing;
    EXPECT_TRUE(arm->HUD.DisplayFlags & HUDDISPLAY_Leader);
    // A table this close in leads to the inner line, which runs along the arm: square from the table.
    const double aside = -(at.x - plan.centre.x) * uy + (at.y - plan.centre.y) * ux;
    EXPECT_NEAR(Distance2D(&arm->HUD.Leader.Anchor, &at), std::abs(aside), 1e-3) << bearing;

    // Moved by hand: both stay where they are.
    const sPoint placed{plan.centre.x + 1e6, plan.centre.y - 2e6, 0.0};
    t.Location = placed;
    t.HudFlags |= HUD_MovedByGrip;
    arm->HUD.Location = placed;
    arm->HUD.HudFlags |= HUD_MovedByGrip;
    ASSERT_EQ(UpdateJunctionHeadUpDisplay(r, nullptr), 1);
    ASSERT_EQ(UpdateJunctionHeadUpDisplay(r, arm), 1);
    EXPECT_EQ(t.Location.x, placed.x);
    EXPECT_EQ(arm->HUD.Location.y, placed.y);
  }
}

TEST_F(DesignTableTest, CapacityInputsAndResultsShowWhenTheLinkDeliversThem) {
  RoundaboutPlan plan;
  plan.bearings = {0.0, 2.0};
  JunctionRoundabout *r = Make(plan, {u"A", u"B"});
  r->HUDData.Flags = 0x1 | 0x200 | 0x400000 | 0x2000000 | 0x1000000 | 0x4000000 | 0x8000000;
  r->HUDData.Flags2 = 0;
  r->ArcadyFlags = 0x1 | 0x200 | 0x100 | 0x800;  // RFC, LOS and delay delivered, no queue
  JunctionArm *a = r->ArmTable[0].Arm;
  a->HUDValues.E = 7.25;
  // Model 0 turns only its own values into metres: the second flare length stays in drawing units.
  a->HUDValues.FlareLength1 = 12.5 * JunctionUnitFactor(r) * 1e6;
  a->HUDValues.PHI = 35.0;
  a->HUDValues.TimeStamp.wYear = 2026;
  a->HUDValues.RFC.Value = 0.8567;
  a->HUDValues.RFC.Flags = 0x8;
  WStrCpy(a->HUDValues.LOS.DisplayText, kJunctionHUDValueTextUnits, u"C");
  a->HUDValues.Delay.Value = 47.0;
  a->Flags |= 0x8000000;

  ASSERT_EQ(UpdateJunctionHeadUpDisplay(r, nullptr), 1);
  cHeadUpDisplay &t = r->HUDData.Display;
  std::vector<std::u16string> labels = Strip(t, 0);
  ASSERT_EQ(labels.size(), 1u + 11u + 4u + 3u);
  EXPECT_EQ(labels[1], u"Entry Width (E)");
  EXPECT_EQ(labels[11], u"Entry Angle (Phi)");
  EXPECT_EQ(labels[12], u"RFC");
  EXPECT_EQ(labels[15], u"Delay");
  EXPECT_EQ(labels[16], u"Inscribed Diameter");
  EXPECT_EQ(Cell(t, 1, 1), u"7.250 m");
  EXPECT_EQ(Cell(t, 1, 6), u"12.500 m");
  EXPECT_EQ(Cell(t, 1, 10), u"0.0 %");
  EXPECT_EQ(Cell(t, 1, 11), u"35.0 deg");
  EXPECT_EQ(t.GetCell(1, 11)->TextColour, 1u);
  EXPECT_EQ(Cell(t, 1, 12), u"0.857");
  EXPECT_EQ(t.GetCell(1, 12)->TextColour, 1u);  // over capacity
  EXPECT_EQ(Cell(t, 1, 13), u"C");
  EXPECT_EQ(t.GetCell(1, 13)->TextColour, 31u);
  EXPECT_EQ(Cell(t, 1, 14), u"47.00");  // the queue is not delivered: no line
  EXPECT_EQ(t.GetCell(1, 14)->Value, 4);
  // An arm without results shows no result lines, unless display bit 16 asks for empty ones.
  EXPECT_EQ(Strip(t, 2).size(), 12u);
  r->HUDData.Flags |= 0x10;
  ASSERT_EQ(UpdateJunctionHeadUpDisplay(r, nullptr), 1);
  EXPECT_EQ(Strip(t, 2).size(), 16u);
  EXPECT_EQ(Cell(t, 1, 14), u"");  // now the undelivered queue keeps its empty line
  EXPECT_EQ(Cell(t, 1, 15), u"47.00");
}

}  // namespace
