// The circulatory lane markings of a roundabout drawn where designers draw them: the same design at the
// origin in metres, in millimetres and feet, turned, mirrored for left-hand traffic and moved up to
// 10,000 km, gives every marking kind the same lines of the same lengths. Lengths and radii are plane
// maths on the marking's vertices, in metres.
#include "tests/jtn/ArmLayoutFixture.h"

#include "clay/CLAY_LIST.h"
#include "jtn/JTN_LinageCirculatory.h"

#include <cmath>
#include <map>
#include <vector>

namespace {

double D(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Every line of every marking of the kind, by the marking's arm: its chord length and its mean distance
// from the centre, in metres, in the order the marking holds them.
using MarkingFigures = std::map<int32_t, std::vector<std::pair<double, double>>>;

struct Drawing {
  const char *name;
  double factor;  // drawing units per metre, as a database-unit factor (1e-6 metres)
  LayoutTransform transform;
};

constexpr double kDeg = GEN_PI / 180.0;
const Drawing kDrawings[] = {
    {"metres at the origin", 1e-6, {}},
    {"mm moved (50, 70) m", 1e-3, {0.0, {5e4, 7e4, 0.0}, false}},
    {"mm moved (500, 700) m", 1e-3, {0.0, {5e5, 7e5, 0.0}, false}},
    {"mm moved (5000, 7000) m", 1e-3, {0.0, {5e6, 7e6, 0.0}, false}},
    {"mm mirrored, turned -121 deg, moved (5000, 7000) m", 1e-3, {-121.0 * kDeg, {5e6, 7e6, 0.0}, true}},
    {"mm moved (800, -300) m", 1e-3, {0.0, {8e5, -3e5, 0.0}, false}},
    {"metres moved (500,000, 700,000) m", 1e-6, {0.0, {5e5, 7e5, 0.0}, false}},
    {"metres turned 157.3 deg, moved 10,000 km", 1e-6, {157.3 * kDeg, {7.1e6, -7.0e6, 0.0}, false}},
    {"feet turned 12.9 deg, moved (1.9e6, 2.2e6) m", 1e-6 / 0.3048, {12.9 * kDeg, {1.9e6 / 0.3048, 2.2e6 / 0.3048, 0.0}, false}},
    {"feet mirrored, turned 63.1 deg", 1e-6 / 0.3048, {63.1 * kDeg, {0.0, 0.0, 0.0}, true}},
};

}  // namespace

class CirculatoryMarkingPlaceTest : public ArmLayoutTest, public testing::WithParamInterface<size_t> {
 protected:
  void SetUp() override {
    ArmLayoutTest::SetUp();
    standard_ = NewRoundaboutStandard(Pool());
    ASSERT_NE(standard_, nullptr);
  }

  void Row(uint32_t type, uint32_t subType, uint32_t id) {
    DesignStandard_Linage *row = nullptr;
    NewLinageStandard(&row, nullptr, __FILE__, __LINE__);
    row->Type = type;
    row->SubType = subType;
    row->ID = id;
    row->Flags = 0x2;
    row->AngularOffset = DesignStandardsValue{DSV_Default, 0, 0, 0};
    row->LongitudinalOffset = DesignStandardsValue{DSV_Default, 0, 0, 0};
    row->LateralOffset = DesignStandardsValue{DSV_Default, 0, 0, 0};
    CopyTosChar(SCHAR_TAG, &row->Name, u"marking");
    AddToLList(row, &standard_->Linage.Markings);
  }

  // The layout recalculated with the standard in the drawing; the figures of the marking kind.
  MarkingFigures Figures(DrawnLayout l, const Drawing &d, uint32_t type, uint32_t subType) {
    l.factor = d.factor;
    l.transform = d.transform;
    MarkingFigures out;
    Junction *j = Make(l);
    EXPECT_NE(j, nullptr);
    if (!j) return out;
    EXPECT_EQ(SetJunctionStandard(j, standard_), 1);
    EXPECT_EQ(RecalculateJunction(j, 0), 1);
    const double m = 1e6 * l.factor;
    for (auto *mk = static_cast<MelbrinLinage *>(j->Linage.Markings.Head); mk; mk = NextRecord(mk)) {
      if (mk->Type != type || mk->SubType != subType) continue;
      auto &lines = out[mk->SubEntityID];
      for (auto *line = static_cast<LinagePLine *>(mk->Lines.Head); line; line = NextRecord(line)) {
        double length = 0.0, radius = 0.0;
        int32_t n = 0;
        for (const sPLineVertex *v = line->pLine.GetFirstVertex(); v; v = v->Next, ++n) {
          radius += D(v->Point, j->Location);
          if (v->Next) length += D(v->Point, v->Next->Point);
        }
        lines.push_back({length / m, n ? radius / n / m : 0.0});
      }
    }
    return out;
  }

  // The layout's marking lines in the drawing against those at the origin in metres.
  void ExpectTheSameAsAtTheOrigin(const DrawnLayout &l, const Drawing &d, uint32_t type, uint32_t subType,
                                  size_t lines) {
    const MarkingFigures origin = Figures(l, kDrawings[0], type, subType);
    size_t count = 0;
    for (const auto &[arm, figures] : origin) count += figures.size();
    EXPECT_EQ(count, lines) << "lines at the origin";
    const MarkingFigures here = Figures(l, d, type, subType);
    ASSERT_EQ(here.size(), origin.size());
    for (const auto &[arm, figures] : origin) {
      SCOPED_TRACE(testing::Message() << "arm " << arm);
      ASSERT_TRUE(here.count(arm));
      const auto &mine = here.at(arm);
      ASSERT_EQ(mine.size(), figures.size());
      for (size_t i = 0; i < figures.size(); ++i) {
        EXPECT_NEAR(mine[i].first, figures[i].first, 1e-6 * figures[i].first) << "length of line " << i;
        EXPECT_NEAR(mine[i].second, figures[i].second, 1e-6 * figures[i].second) << "radius of line " << i;
      }
    }
  }

  JunctionStandard *standard_ = nullptr;
};

// Arms as bearing / entry lanes / exit lanes / entry and exit kerb radii, two circulatory lanes.
DrawnArm Arm(double bearing, int32_t in, int32_t out, double entryRadius, double exitRadius) {
  DrawnArm a;
  a.bearing = bearing;
  a.entryLanes = a.approachLanes = in;
  a.exitLanes = out;
  a.entryRadius = entryRadius;
  a.exitRadius = exitRadius;
  return a;
}

TEST_P(CirculatoryMarkingPlaceTest, TaperedSplitterArcsWhereverTheRoundaboutStands) {
  const Drawing &d = kDrawings[GetParam()];
  SCOPED_TRACE(d.name);
  Row(204, 103, 1);
  DrawnLayout five;
  five.icd = 57.0;
  five.circulatoryLanes = {4.75, 4.75};
  five.arms = {Arm(10, 2, 1, 22, 33), Arm(80, 2, 1, 22, 33), Arm(150, 2, 1, 22, 33), Arm(215, 2, 1, 22, 33),
               Arm(290, 2, 1, 22, 33)};
  ExpectTheSameAsAtTheOrigin(five, d, 204, 103, 5);
  DrawnLayout three;
  three.icd = 61.0;
  three.circulatoryLanes = {5.0, 5.0};
  three.arms = {Arm(30, 2, 1, 24, 35), Arm(150, 2, 2, 24, 35), Arm(255, 2, 1, 24, 35)};
  ExpectTheSameAsAtTheOrigin(three, d, 204, 103, 3);
}

INSTANTIATE_TEST_SUITE_P(Drawings, CirculatoryMarkingPlaceTest, testing::Range<size_t>(1, std::size(kDrawings)));
