// The vehicle profile: dimension lines of bodies and couplings, articulation labels, and the table of
// main figures with its rows chosen by the vehicle.
#include "OutlineFixture.h"

#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "drv/DRV_PATH.h"

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kTol = 1e-9;

// Sets the block up with metres as its library unit. The outlines start as null because
// GetShapeOutLine fills the pointer passed to it, so OutlineTest, which makes them in its setup,
// is not used here.
class ProfileTest : public DrvTest {
 protected:
  void SetUp() override {
    DrvTest::SetUp();
    metre_.UnitID = 12;
    metre_.Factor = 1000000.0;
    block_->TemplateDrawingSettings.LibraryUnits = &metre_;
  }
  void TearDown() override {
    ReleaseShapeOutline(&o);
    // The unit is a member of the test, so the block lets go of it before the base class takes the
    // block down.
    block_->TemplateDrawingSettings.LibraryUnits = nullptr;
    ReleasePathPointPools();  // the body-height measurement's scratch point came from a pool
    DrvTest::TearDown();
  }
  // The table's rows as (caption, value) in order, with the vehicle name's row first.
  std::vector<std::pair<std::u16string, std::u16string>> Table() {
    // Flag 1 marks the labels of the table; those of dimension lines and articulation carry 0.
    std::vector<ShapeLabel *> labels;
    for (ShapeLabel *l : RecordsOf<ShapeLabel>(o, STRUCTID_ShapeLabel))
      if (l->LabelFlags == 1) labels.push_back(l);
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    if (labels.empty()) return rows;
    const double x0 = FromPolar(labels[0]->Corner1).x;
    for (ShapeLabel *l : labels) {
      // A label in the first label's column opens a new row, and one further right is the value of
      // the row opened last. The first label always matches its own column, so there is a row to
      // fill by the time a value comes.
      if (std::fabs(FromPolar(l->Corner1).x - x0) < kTol)
        rows.emplace_back(l->Text, u"");
      else
        rows.back().second = l->Text;
    }
    return rows;
  }
  ScalingUnitDetails metre_{};
  ShapeOutlines *o = nullptr;
};

// The fifth and sixth figures of the call are the text heights of the dimension lines and of the
// table. With both 0 the call still succeeds, but with an empty list.
TEST_F(ProfileTest, NothingWithoutTextHeights) {
  TestVehicle t = MakeCar();
  TestPath p(t);
  ASSERT_EQ(GetShapeOutLine(&p.path, nullptr, nullptr, 0, 0, 0, -20, 0, nullptr, nullptr, &o), 1);
  EXPECT_EQ(RecordCount(o), 0);
}

// Each case changes a fresh car and lists the rows expected after the fixed ones. Differing tracks
// or lock-to-lock times change the captions, and the steering settings choose the turning row, if
// there is one.
TEST_F(ProfileTest, TableRowsFollowTheVehicle) {
  struct Case {
    const char *name;
    std::function<void(SpineVehicle *, SpineUnit &)> change;
    std::vector<std::pair<std::u16string, std::u16string>> tail;  // the rows after the four fixed ones
  };
  const Case cases[] = {
      {"equal tracks and times, wall to wall",
       [](SpineVehicle *, SpineUnit &u) {
         u.LtoLTime[0] = u.LtoLTime[1] = 4.0;
         u.AutoCalcSteering = 1;
         u.AutoCalcType = -2;
         u.TurnRadius = 5.25;
       },
       {{u"Track Width", u"1.550m"}, {u"Lock-to-lock time", u"4.00s"}, {u"Wall to Wall Turning Radius", u"5.250m"}}},
      {"different tracks and times, kerb to kerb",
       [](SpineVehicle *, SpineUnit &u) {
         // One axle wider than the others turns the caption into a maximum, shown to three
         // decimals: 1.6125 becomes 1.613.
         u.RearAxles[1].Track = 1.6125;
         u.LtoLTime[0] = 4.0;
         u.LtoLTime[1] = 6.5;
         u.AutoCalcSteering = 1;
         u.AutoCalcType = -1;
         u.TurnRadius = 5.3;
       },
       {{u"Max Track Width", u"1.613m"},
        {u"Lock-to-Lock Time (Forward)", u"4.00s"},
        {u"Lock-to-Lock Time (Reverse)", u"6.50s"},
        {u"Curb to Curb Turning Radius", u"5.300m"}}},
      {"wheel angle and virtual steering angle",
       [](SpineVehicle *, SpineUnit &u) {
         u.LtoLTime[0] = u.LtoLTime[1] = 3.0;
         u.AutoCalcSteering = 1;
         u.AutoCalcType = -3;
         u.UserMaxLockAngle = 0.5;  // 28.6478... degrees, shown to two decimals
       },
       {{u"Track Width", u"1.550m"}, {u"Lock-to-lock time", u"3.00s"}, {u"Max Wheel Angle", u"28.65\u00B0"}}},
      {"virtual steering",
       [](SpineVehicle *, SpineUnit &u) {
         u.LtoLTime[0] = u.LtoLTime[1] = 3.0;
         u.AutoCalcSteering = 0;
         // 0.25 radians are 14.3239 degrees, shown as 14.32.
         u.MaxVirtualSteeringAngle = 0.25;
       },
       {{u"Track Width", u"1.550m"}, {u"Lock-to-lock time", u"3.00s"}, {u"Max Steering Angle (Virtual)", u"14.32\u00B0"}}},
      {"no turning row for another type",
       [](SpineVehicle *, SpineUnit &u) {
         u.LtoLTime[0] = u.LtoLTime[1] = 3.0;
         u.AutoCalcSteering = 1;
         u.AutoCalcType = -4;
       },
       {{u"Track Width", u"1.550m"}, {u"Lock-to-lock time", u"3.00s"}}},
      {"no steered unit ends after the track",
       [](SpineVehicle *v, SpineUnit &) { v->SteeredSpineUnit = -1; }, {{u"Track Width", u"1.550m"}}},
  };
  for (const Case &c : cases) {
    TestVehicle t = MakeCar();
    TestPath p(t);
    // The change is made to the path's own vehicle, before the outline is built from it.
    c.change(p.b.v, p.b[0]);
    // The table's text height in drawing units: the 250000 passed below times 1e-6.
    const double th = 0.25;
    ASSERT_EQ(GetShapeOutLine(&p.path, nullptr, nullptr, 0, 0, 250000, -20, 0, nullptr, nullptr, &o), 1);
    const auto rows = Table();
    // The five are the row of the vehicle's name and the four fixed rows.
    ASSERT_EQ(rows.size(), 5 + c.tail.size()) << c.name;
    EXPECT_EQ(rows[0].first, std::u16string(p.b.v->VehicleName));
    EXPECT_EQ(rows[1].first, u"Overall Length");
    EXPECT_EQ(rows[2].first, u"Overall Width");
    EXPECT_EQ(rows[3], std::make_pair(std::u16string(u"Overall Body Height"), std::u16string(u"0.000m")))
        << "the car has no elevation shapes";
    EXPECT_EQ(rows[4].first, u"Min Body Ground Clearance");
    for (size_t i = 0; i < c.tail.size(); ++i) EXPECT_EQ(rows[5 + i], c.tail[i]) << c.name << " row " << i;
    // Rows 1.25 t apart, starting 3.2 t below the body; values one longest caption and two further right.
    std::vector<ShapeLabel *> labels;
    // With the dimension height 0 the list holds only the table, so label 0 is the name, 1 the
    // first caption and 2 its value.
    for (ShapeLabel *l : RecordsOf<ShapeLabel>(o, STRUCTID_ShapeLabel)) labels.push_back(l);
    size_t longest = 0;
    // Starts at 1 because the name has no value beside it and must not widen the caption column.
    for (size_t i = 1; i < rows.size(); ++i) longest = std::max(longest, rows[i].first.size());
    // The left edge of the table is the foremost of the datum, the body and the front axles, which
    // are numbered from 1.
    double front = std::min(0.0, p.b[0].OverallMinX);
    for (int32_t k = 1; k <= p.b[0].TotalAxlesFront; ++k) front = std::min(front, p.b[0].FrontAxles[k].Offset.x);
    EXPECT_NEAR(FromPolar(labels[0]->Corner1).x, front, kTol);
    EXPECT_NEAR(FromPolar(labels[0]->Corner1).y, -3.2 * th - 0.45 * th, kTol);
    // In the virtual steering case the longest caption has 28 characters, so the values start 30 x
    // 0.25 = 7.5 to the right.
    EXPECT_NEAR(FromPolar(labels[2]->Corner1).x, front + double(longest + 2) * th, kTol);
    // The name's box starts at -0.8 - 0.1125 = -0.9125, and this row 0.3125 lower, at -1.225.
    EXPECT_NEAR(FromPolar(labels[2]->Corner1).y, -3.2 * th - 1.25 * th - 0.45 * th, kTol);
    ReleaseShapeOutline(&o);
  }
}

// The limits of the semitrailer's coupling are labelled in degrees, whole ones without decimals:
// pi / 18 gives 10 and 0.5 gives 28.65.
TEST_F(ProfileTest, DimensionLinesAndArticulationLabels) {
  struct Case {
    double horizontal, vertical;
    std::vector<std::u16string> labels;
  };
  const double pi = 3.141592653589793;
  // A horizontal limit of pi or of 0 gets no label, nor does a vertical limit of 0, so the second
  // case expects none at all.
  const Case cases[] = {{pi / 2, pi / 18, {u"Max90\u00B0 Horiz", u"Max10\u00B0 Vert"}},
                        {pi, 0.0, {}},
                        {0.0, 0.5, {u"Max28.65\u00B0 Vert"}}};
  for (const Case &c : cases) {
    TestVehicle t = MakeTractorSemitrailer();
    TestPath p(t);
    p.b[1].MaxArticulationAngle = c.horizontal;
    p.b[1].MaxVerticalArticulationAngle = c.vertical;
    ASSERT_EQ(GetShapeOutLine(&p.path, nullptr, nullptr, 0, 200000, 0, -20, 0, nullptr, nullptr, &o), 1);
    std::vector<std::u16string> articulation, values;
    for (ShapeLabel *l : RecordsOf<ShapeLabel>(o, STRUCTID_ShapeLabel)) {
      const std::u16string text(l->Text);
      // Searching backwards from position 0 can only match at the start, so this tests whether the
      // text begins with Max.
      if (text.rfind(u"Max", 0) == 0)
        articulation.push_back(text);
      else
        values.push_back(text);
      EXPECT_EQ(l->LabelFlags, 0u);
    }
    EXPECT_EQ(articulation, c.labels);
    // The semitrailer's body length is dimensioned, without trailing zeros.
    EXPECT_NE(std::find(values.begin(), values.end(), u"13.6"), values.end());
    // Released in every pass, so that the next case starts without the records of this one.
    ReleaseShapeOutline(&o);
  }
}

// The body starts at -0.9 and is 4.6 long, and the rear axle is 2.7 behind the front one. The
// overhang and the wheelbase are therefore dimensioned separately, in one row.
TEST_F(ProfileTest, AxleSpacingsFromTheFrontMostPoint) {
  TestVehicle t = MakeCar();
  TestPath p(t);
  const SpineUnit &u = p.b[0];
  ASSERT_NEAR(u.OverallMinX, -0.9, 1e-9) << "the body starts 0.9 m ahead of the front axle, the datum";
  // The text height of 200000 times 1e-6, used below as the least distance of the lines from the
  // datum.
  const double h = 0.2;
  ASSERT_EQ(GetShapeOutLine(&p.path, nullptr, nullptr, 0, 200000, 0, -20, 0, nullptr, nullptr, &o), 1);
  // Labels with their line's y: the body length above the body, overhang and wheelbase on row r2 below.
  std::vector<std::pair<std::u16string, double>> labels;
  // The middle of a label's box stands for the height of its line, so labels of one row compare
  // equal.
  for (ShapeLabel *l : RecordsOf<ShapeLabel>(o, STRUCTID_ShapeLabel))
    labels.emplace_back(l->Text, (FromPolar(l->Corner1).y + FromPolar(l->Corner2).y) / 2);
  std::vector<std::u16string> texts;
  for (const auto &l : labels) texts.push_back(l.first);
  // List order is part of the check: the body length comes first, then the spacings from front to
  // rear.
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"4.6", u"0.9", u"2.7"}));
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_GT(labels[0].second, 2 * h) << "above the body";
  EXPECT_LT(labels[1].second, -2 * h) << "below the body";
  EXPECT_NEAR(labels[1].second, labels[2].second, 1e-9) << "one row";
}

}  // namespace
