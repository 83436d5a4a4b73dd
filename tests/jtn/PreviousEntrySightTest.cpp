// The previous-entry visibility on approach (sight test 14) on roundabouts drawn as designers draw them:
// its subject stands where the designer asked for it, the point at the chosen distance up the arm's
// approach (as the ad-hoc test with the same subject places it), moved to its nearest point on the
// vehicle path from the arm to the previous arm. The nearest point is found here from the path's own
// vertices, sampled finely along each chord, in metres.
#include "tests/jtn/ArmLayoutFixture.h"

#include "clay/CLAY_LIST.h"
#include "jtn/JTN_SightLines.h"
#include "drv/DRV_SlicedPath.h"
#include "jtn/JTN_VehiclePath.h"
#include "viz/VIZ_Memory.h"

#include <cmath>
#include <map>
#include <vector>

namespace {

double D(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The nearest point of the polyline (bulged segments sampled as 64 chords) to q.
sPoint NearestOn(const sPLine &line, const sPoint &q) {
  const std::vector<sPoint> p = SampledPolyline(line, 64);
  sPoint best = p.front();
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    const double dx = p[i + 1].x - p[i].x, dy = p[i + 1].y - p[i].y, l2 = dx * dx + dy * dy;
    double t = l2 > 0.0 ? ((q.x - p[i].x) * dx + (q.y - p[i].y) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const sPoint n{p[i].x + t * dx, p[i].y + t * dy, 0.0};
    if (D(n, q) < D(best, q)) best = n;
  }
  return best;
}

constexpr double kDeg = GEN_PI / 180.0;
struct Drawing {
  const char *name;
  double factor;
  LayoutTransform transform;
};
const Drawing kDrawings[] = {
    {"metres at the origin", 1e-6, {}},
    {"mm mirrored, turned 63.1 deg, moved (-2600, 440) km", 1e-3, {63.1 * kDeg, {-2.6e9, 4.4e8, 0.0}, true}},
    {"feet turned 12.9 deg, moved (1900, 2200) km", 1e-6 / 0.3048, {12.9 * kDeg, {1.9e6 / 0.3048, 2.2e6 / 0.3048, 0.0}, false}},
};

DrawnArm Arm(double bearing, int32_t in, int32_t out, double entryRadius, double exitRadius) {
  DrawnArm a;
  a.bearing = bearing;
  a.entryLanes = a.approachLanes = in;
  a.exitLanes = out;
  a.entryRadius = entryRadius;
  a.exitRadius = exitRadius;
  return a;
}

}  // namespace

class PreviousEntrySightTest : public ArmLayoutTest, public testing::WithParamInterface<size_t> {
 protected:
  void SetUp() override {
    ArmLayoutTest::SetUp();
    standard_ = NewRoundaboutStandard(Pool());
    ASSERT_NE(standard_, nullptr);
  }
  DesignStandard_Visibility *AddStandard(int32_t type, int32_t id, int32_t lane) {
    void *out = nullptr;
    EXPECT_EQ(NewVisibilityStandard(&out, STRUCTID_DesignStandard_JunctionVisibility, nullptr, __FILE__, __LINE__), 1);
    auto *v = static_cast<DesignStandard_Visibility *>(out);
    v->ID = id;
    v->Type = type;
    v->Flags = kVisibilityStandardEnabled;
    v->FixedDistance = 30000000;
    // The driver's eye 1.08 m up, 1.2 m in from the kerb, 22 m before the give-way line; a car symbol.
    v->Subject = DesignStandard_VisibilityLocation{20, 3, 0, lane, 1200000, 22000000, 0, 1080000, 0, 0, 2};
    v->Object = DesignStandard_VisibilityLocation{20, 3, 0, 1, 1200000, 0, 0, 600000, 0, 0, 2};
    CopyTosChar(SCHAR_TAG, &v->Name, type == 14 ? u"previous entry" : u"adhoc");
    AddToLList(v, &standard_->VisibilityList);
    return v;
  }

  // Type 14's subject against the nearest point of the arm's path to the previous arm to the ad-hoc
  // subject, on every arm whose test is not refused for its angle; the number of arms checked.
  int Check(DrawnLayout l, const Drawing &d) {
    l.factor = d.factor;
    l.transform = d.transform;
    Junction *j = Make(l);
    EXPECT_NE(j, nullptr);
    if (!j) return 0;
    EXPECT_EQ(SetJunctionStandard(j, standard_), 1);
    j->Flags2 |= 0x2;
    EXPECT_EQ(RecalculateJunction(j, 0), 1);
    EXPECT_EQ(CalculateJunctionVisibility(j, 0), 1);
    for (auto *r = static_cast<MelbrinVisibility *>(j->HostData.Visibility.Head); r; r = NextRecord(r))
      r->Flags |= VISFLAG_Active;
    EXPECT_EQ(CalculateJunctionVisibility(j, 0), 1);
    const double m = 1e6 * l.factor;
    std::map<int32_t, MelbrinVisibility *> previousEntry, adhoc;
    for (auto *r = static_cast<MelbrinVisibility *>(j->HostData.Visibility.Head); r; r = NextRecord(r))
      (r->Type == 14 ? previousEntry : adhoc)[r->ArmIndex] = r;
    int checked = 0;
    for (const auto &[armIndex, rec] : previousEntry) {
      SCOPED_TRACE(testing::Message() << "arm " << armIndex);
      if (rec->FailureCode == SIGHTFAIL_Angle) continue;
      JunctionArm *arm = rec->Arm;
      JunctionArm *previous = arm ? GetPreviousArm(j, arm, ARM_Deleted | ARM_CalculationFailed | ARM_NoEntry) : nullptr;
      if (!previous) {
        ADD_FAILURE() << "no arm or previous arm";
        continue;
      }
      // The path entering from the arm in the subject's lane and leaving at the previous arm, as the
      // public path call builds it.
      sPLine path;
      JunctionPathData request{};
      request.WindowSlices = 30;
      request.Origin = j->Location;
      request.Output = &path;
      request.Junction = j;
      request.EntryArm = arm->ArmIndex;
      request.EntryLane = lane_ - 1;
      request.ExitArm = previous->ArmIndex;
      request.ExitLane = 0;
      const int32_t built = JunctionCalculateVehiclePath(&request);
      ResetVehiclePathData(&request);
      if (built != 1) {
        path.Drop();
        EXPECT_EQ(rec->FailureCode, SIGHTFAIL_VehiclePath);
        continue;
      }
      EXPECT_EQ(rec->FailureCode, 0) << "the paths build through the public call";
      if (!adhoc.count(armIndex)) {
        ADD_FAILURE() << "no ad-hoc test on the arm";
        continue;
      }
      const sPoint asked = adhoc[armIndex]->Subject.Point;
      const sPoint expected = NearestOn(path, asked);
      path.Drop();
      const sPoint S = rec->Subject.Point;
      EXPECT_LT(D(S, expected) / m, 0.005) << "S (" << S.x << ", " << S.y << ") against (" << expected.x << ", "
                                           << expected.y << "), " << D(asked, expected) / m << " m from the asked point";
      ++checked;
    }
    return checked;
  }

  JunctionStandard *standard_ = nullptr;
  int32_t lane_ = 1;
};

// Each drawing with the subject in the first and in the second lane (counted from the offside).
TEST_P(PreviousEntrySightTest, TheSubjectStandsOnTheVehiclePathNearestTheChosenPoint) {
  const Drawing &d = kDrawings[GetParam() / 2];
  lane_ = int32_t(GetParam() % 2) + 1;
  SCOPED_TRACE(testing::Message() << d.name << ", lane " << lane_);
  AddStandard(14, 1, lane_);
  AddStandard(999, 2, lane_);
  DrawnLayout five;
  five.icd = 57.0;
  five.circulatoryLanes = {4.75, 4.75};
  five.arms = {Arm(10, 2, 1, 22, 33), Arm(80, 2, 1, 22, 33), Arm(150, 2, 1, 22, 33), Arm(215, 2, 1, 22, 33),
               Arm(290, 2, 1, 22, 33)};
  DrawnLayout four;
  four.icd = 43.0;
  four.circulatoryLanes = {5.0};
  four.arms = {Arm(0, 1, 1, 20, 30), Arm(95, 1, 1, 20, 30), Arm(180, 1, 1, 20, 30), Arm(265, 1, 1, 20, 30)};
  EXPECT_GE(Check(five, d), 3);
  EXPECT_GE(Check(four, d), 3);
}

INSTANTIATE_TEST_SUITE_P(DrawingsAndLanes, PreviousEntrySightTest, testing::Range<size_t>(0, 2 * std::size(kDrawings)));
