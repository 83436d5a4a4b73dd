// Lane turn arrows on roundabouts built and recalculated through the module, turned, moved far from the
// origin, mirrored for left-hand traffic and at several drawing-unit factors: the boxes against a
// reference worked out here from the arm's edge lines (sampled arcs, straight run-on along the arm) and
// not through the polyline library or the lane centre lines; the crossing clearance; the three grips
// through the grip list and the grip move; the host's report of a moved block; the block names and the
// block folder; the yellow boxes in the drawing.
#include "tests/jtn/ControlledEntityHost.h"
#include "tests/jtn/DrawRecorder.h"
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"

#include "clay/CLAY_LIST.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_gengrip.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_Grips.h"
#include "jtn/JTN_TurnArrows.h"
#include "general/GEN_COLOUR.h"
#include "inc/CADAlignmentControl.h"
#include "clay/CLAY_styles.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Layout = ScaledLayout;
const auto &kLayouts = kScaledLayouts;

double D(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }
sPoint Lerp(const sPoint &a, const sPoint &b, double t) {
  return sPoint{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0.0};
}

std::vector<sPoint> Sampled(const sPLine &line) { return SampledPolyline(line, 1000); }

// The sampled line from its end nearer the centre outwards, run on straight along outward by reach.
std::vector<sPoint> Outwards(const sPLine &line, const sPoint &centre, const sPoint &outward, double reach) {
  std::vector<sPoint> s = Sampled(line);
  if (s.size() >= 2 && D(s.back(), centre) < D(s.front(), centre)) std::reverse(s.begin(), s.end());
  if (!s.empty()) s.push_back(sPoint{s.back().x + reach * outward.x, s.back().y + reach * outward.y, 0.0});
  return s;
}

// The point at distance along the sampled path.
std::optional<sPoint> AtDistance(const std::vector<sPoint> &path, double distance) {
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    const double l = D(path[i], path[i + 1]);
    if (distance <= l) return Lerp(path[i], path[i + 1], l > 0.0 ? distance / l : 0.0);
    distance -= l;
  }
  return std::nullopt;
}

// Where the line through p along u first meets the sampled path.
std::optional<sPoint> Crossing(const std::vector<sPoint> &path, const sPoint &p, const sPoint &u) {
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    const sPoint &a = path[i], &b = path[i + 1];
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double den = u.x * ey - u.y * ex;
    if (den == 0.0) continue;
    const double s = ((a.x - p.x) * ey - (a.y - p.y) * ex) / den;  // along u
    const double t = ((a.x - p.x) * u.y - (a.y - p.y) * u.x) / den;  // along the segment
    if (t >= 0.0 && t <= 1.0) return sPoint{p.x + s * u.x, p.y + s * u.y, 0.0};
  }
  return std::nullopt;
}

// Plan distance from p to the line through a parallel to b - c.
double DistanceToArm(const sPoint &p, const sPoint &a, const sPoint &b, const sPoint &c) {
  const double ux = b.x - c.x, uy = b.y - c.y;
  return std::fabs(ux * (p.y - a.y) - uy * (p.x - a.x)) / std::hypot(ux, uy);
}

std::u16string BlockName(const JunctionArm *arm, int32_t lane, bool suffix, bool rightHand, int32_t *kind = nullptr,
                         size_t chars = 64) {
  std::vector<char16_t> buffer(chars + 1, u'#');
  if (!GetLaneTurnArrowBlockName(arm, lane, suffix, rightHand, kind, buffer.data(), chars)) return u"<none>";
  return buffer.data();
}

}  // namespace

class TurnArrowsTest : public StandardsTest {
 protected:
  // Three arms with kerb radii, built through the module and recalculated; perArm before. Arm 1 has two
  // entry lanes, every arm shows its arrows.
  Junction *Build(const Layout &layout, const std::function<void(JunctionArm *)> &perArm = nullptr) {
    plan_ = RoundaboutPlan{};
    plan_.bearings = {0.3, GEN_PI, 4.6};
    plan_.factor = layout.factor;
    plan_.islandDiameter = 30.0;
    plan_.laneWidths = {5.0, 5.0};
    transform_ = layout.transform;
    Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, plan_, layout.transform);
    EXPECT_NE(j, nullptr);
    if (!j) return nullptr;
    PrepareRoundaboutCalculation(j);
    SetMarkingTestKerbsAndBlendPoints(j, plan_, [&](JunctionArm *a) {
      if (a->ArmIndex == 1) a->EntryLanes = a->RoadApproachLanes = 2;
      a->Flags2 |= 0x100;
      if (perArm) perArm(a);
    });
    EXPECT_EQ(RecalculateJunction(j, 0), 1);
    for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a))
      EXPECT_FALSE(a->Flags & ARM_CalculationFailed) << a->ArmIndex;
    return j;
  }
  double U(double metres) const { return metres * 1e6 * (plan_.factor == 0.0 ? 1.0 : plan_.factor); }
  // The unit vector along the arm away from the roundabout.
  sPoint Outward(const JunctionArm *arm) const {
    const double b = transform_.Bearing(plan_.bearings[size_t(arm->ArmIndex - 1)]);
    return sPoint{std::cos(b), std::sin(b), 0.0};
  }

  // The reference box of arrow lane k at the arm's distance e: the base point e along the inner definition
  // line from its roundabout end (run on straight along the arm), the lane's centre on the normal there
  // (lanes of equal width between the inner and outer definition lines, lane 0 next to the inner one),
  // the arrow pointing towards the roundabout.
  bool ReferenceBox(Junction *j, JunctionArm *arm, int32_t k, double e, sPoint box[5]) const {
    const sPoint out = Outward(arm);
    const auto inner = Outwards(arm->CalculatedEntry.InnerDefinitionLine, j->Location, out, U(2000.0));
    const auto outer = Outwards(arm->CalculatedEntry.OuterDefinitionLine, j->Location, out, U(2000.0));
    const std::optional<sPoint> base = AtDistance(inner, e);
    if (!base) return false;
    const std::optional<sPoint> across = Crossing(outer, *base, sPoint{-out.y, out.x, 0.0});
    if (!across) return false;
    const int32_t n = arm->TotalEntryLanes(arm->EntryAdditionalLaneLength > 0.0);
    const sPoint p = Lerp(*base, *across, (k + 0.5) / n);
    const sPoint d{-out.x, -out.y, 0.0}, q{-d.y, d.x, 0.0};
    const double L = arm->LaneTurnArrows.Length, W = arm->LaneTurnArrows.Width;
    box[4] = sPoint{p.x + q.x * W / 2, p.y + q.y * W / 2, 0.0};
    box[2] = sPoint{box[4].x - d.x * L, box[4].y - d.y * L, 0.0};
    box[1] = sPoint{box[2].x - q.x * W, box[2].y - q.y * W, 0.0};
    box[3] = sPoint{box[1].x + d.x * L, box[1].y + d.y * L, 0.0};
    box[0] = sPoint{p.x - d.x * L / 2, p.y - d.y * L / 2, 0.0};
    return true;
  }

  RoundaboutPlan plan_;
  LayoutTransform transform_;
};

TEST_F(TurnArrowsTest, BoxesStandOnTheirLanesAtTheArrowDistance) {
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    Junction *j = Build(layout);
    ASSERT_NE(j, nullptr);
    for (auto *arm = static_cast<JunctionArm *>(j->JunctionArms.Head); arm; arm = NextRecord(arm)) {
      SCOPED_TRACE(arm->ArmIndex);
      const int32_t n = arm->EntryLanes;
      // Along the straight part of the inner definition line (about 40 m long) and beyond its far end.
      for (double metres : {25.0, 35.0, 50.0, 80.0}) {
        arm->LaneTurnArrows.OffsetFromIntersect = U(metres);
        for (int32_t k = 0; k < n; ++k) {
          SCOPED_TRACE(metres);
          SCOPED_TRACE(k);
          sPoint box[5]{}, want[5]{};
          ASSERT_TRUE(GetLaneTurnArrowBox(j, arm, k, box));
          ASSERT_TRUE(ReferenceBox(j, arm, k, U(metres), want));
          for (int32_t i = 0; i < 5; ++i) {
            EXPECT_LT(D(box[i], want[i]), U(0.001)) << i;
            EXPECT_EQ(box[i].z, 0.0);
          }
        }
        sPoint box[5]{};
        EXPECT_FALSE(GetLaneTurnArrowBox(j, arm, n, box));
        EXPECT_FALSE(GetLaneTurnArrowBox(j, arm, -1, box));
      }
    }
  }
}

TEST_F(TurnArrowsTest, CrossingClearanceMovesTheArrowOffTheCrossing) {
  // Distances in metres: offset o, crossing at c wide w, arrow length L, clearances before (b, beyond the
  // crossing) and after (a, in front of it).
  struct Case {
    const char *what;
    bool crossing;
    double o, c, w, L, b, a;
    bool ok;
    double e;
  } const cases[] = {
      {"no crossing: the offset", false, 10, 12, 4, 3.5, 2, 5, true, 10},
      {"negative offset", false, -1, 12, 4, 3.5, 2, 5, false, -1},
      {"over the crossing: its far side plus 2 m", true, 10, 12, 4, 3.5, 2, 5, true, 18},
      {"starting on it", true, 14, 12, 4, 3.5, 2, 5, true, 18},
      {"clear beyond it", true, 18.5, 12, 4, 3.5, 2, 5, true, 18.5},
      {"rear in the clearance before it: moved in front", true, 20, 30, 4, 3.5, 2, 10, true, 16.5},
      {"clear in front of it", true, 5, 30, 4, 3.5, 2, 10, true, 5},
      {"crossing 1 m out, no room in front: beyond it", true, 0, 1, 4, 3.5, -1, 5, true, 5},
      {"no room in front, clearance before kept", true, 0, 1, 4, 3.5, -1, 5, true, 5},
      {"clearance after switched off", true, 0, 1, 4, 3.5, -1, -1, true, 0},
  };
  JunctionArm arm{};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    arm.Flags = c.crossing ? uint32_t(ARM_PedestrianCrossing) : 0u;
    arm.EntryCrossing.Offset = c.c * 1e6;
    arm.EntryCrossing.Width = c.w * 1e6;
    arm.LaneTurnArrows.OffsetFromIntersect = c.o * 1e6;
    arm.LaneTurnArrows.Length = c.L * 1e6;
    arm.LaneTurnArrows.DistanceBeforeCrossWalk = c.b * 1e6;
    arm.LaneTurnArrows.DistanceAfterCrossWalk = c.a * 1e6;
    double e = -2.0;
    EXPECT_EQ(GetTurnArrowEffectiveDistance(&arm, &e), c.ok);
    EXPECT_NEAR(e, c.e * 1e6, 1e-6);
    EXPECT_EQ(arm.LaneTurnArrows.OffsetFromIntersect, c.o * 1e6) << "the stored offset stays";
  }
  EXPECT_FALSE(GetTurnArrowEffectiveDistance(nullptr, nullptr));
}

TEST_F(TurnArrowsTest, TheBoxFollowsTheCrossingAndAShortAdditionalLaneHasNoNearsideArrow) {
  const Layout &layout = kLayouts[2];
  Junction *j = Build(layout, [this](JunctionArm *a) {
    if (a->ArmIndex == 2) {
      a->Flags |= ARM_PedestrianCrossing;
      a->EntryCrossing.Type = a->ExitCrossing.Type = 1;
      a->EntryCrossing.Offset = a->ExitCrossing.Offset = U(20.0);
      a->EntryCrossing.Width = a->ExitCrossing.Width = U(4.0);
    }
    if (a->ArmIndex == 3) {
      a->EntryAdditionalLaneLength = U(25.0);
      a->EntryTaperLaneLength = U(10.0);
    }
  });
  ASSERT_NE(j, nullptr);
  JunctionArm *crossed = FindJunctionArmByIndex(j, 2, false), *flared = FindJunctionArmByIndex(j, 3, false);
  ASSERT_TRUE(crossed && flared);
  ASSERT_EQ(crossed->EntryCrossing.Offset, U(20.0));
  crossed->LaneTurnArrows.OffsetFromIntersect = U(22.0);
  crossed->LaneTurnArrows.DistanceBeforeCrossWalk = U(2.0);
  sPoint box[5]{}, want[5]{};
  ASSERT_TRUE(GetLaneTurnArrowBox(j, crossed, 0, box));
  ASSERT_TRUE(ReferenceBox(j, crossed, 0, U(26.0), want));
  for (int32_t i = 0; i < 5; ++i) EXPECT_LT(D(box[i], want[i]), U(0.001)) << i;
  // Negative settings are taken as 0 and kept so.
  crossed->LaneTurnArrows.OffsetFromIntersect = -U(3.0);
  crossed->LaneTurnArrows.DistanceBeforeCrossWalk = -U(1.0);
  EXPECT_TRUE(GetLaneTurnArrowBox(j, crossed, 0, box));
  EXPECT_EQ(crossed->LaneTurnArrows.OffsetFromIntersect, 0.0);
  EXPECT_EQ(crossed->LaneTurnArrows.DistanceBeforeCrossWalk, 0.0);
  // No box without a size.
  crossed->LaneTurnArrows.Width = 0.0;
  EXPECT_FALSE(GetLaneTurnArrowBox(j, crossed, 0, box));

  // The additional lane's arrow needs three arrow lengths of that lane beyond the arrow distance.
  ASSERT_EQ(flared->EntryIntersect.AdditionalLanes, 1);
  const double laneLength = sPLineLength(&flared->CalculatedEntry.Lane[0].LaneMarkingLine, nullptr);
  ASSERT_GT(laneLength, 0.0);
  flared->LaneTurnArrows.OffsetFromIntersect = U(2.0);
  flared->LaneTurnArrows.Length = (laneLength - U(2.0)) / 3.0 - U(0.01);
  EXPECT_TRUE(GetLaneTurnArrowBox(j, flared, 1, box));
  EXPECT_TRUE(GetLaneTurnArrowBox(j, flared, 0, box));
  flared->LaneTurnArrows.Length = (laneLength - U(2.0)) / 3.0 + U(0.01);
  EXPECT_FALSE(GetLaneTurnArrowBox(j, flared, 1, box));
  EXPECT_TRUE(GetLaneTurnArrowBox(j, flared, 0, box)) << "the lane beside it keeps its arrow";
}

TEST_F(TurnArrowsTest, GripsSitOnTheBoxAndResizeOrMoveTheArrows) {
  for (const Layout &layout : {kLayouts[1], kLayouts[3]}) {
    SCOPED_TRACE(layout.transform.Rotation);
    Junction *j = Build(layout);
    ASSERT_NE(j, nullptr);
    const bool left = layout.transform.Mirror;
    JunctionArm *arm = j->ArmTable[0].Arm;
    ASSERT_NE(arm, nullptr);
    arm->LaneTurnArrows.OffsetFromIntersect = U(30.0);
    sPoint box[5]{};
    ASSERT_TRUE(GetLaneTurnArrowBox(j, arm, 0, box));
    // The grips: position at the leading edge, length at the rear one, width on the nearside of the
    // traffic (right for right-hand traffic).
    ASSERT_EQ(DefineJunctionGrips(j, nullptr), 1);
    std::map<int32_t, sPoint> at;
    for (auto *g = static_cast<DwgEntityGrip *>(j->HostData.Grips.Grips.Head); g; g = NextRecord(g))
      if (g->GripType >= 500 && g->GripType <= 502 && g->GripIndex == 0) at[int32_t(g->GripType)] = g->Point;
    ASSERT_EQ(at.size(), 3u);
    EXPECT_LT(D(at[502], Lerp(box[3], box[4], 0.5)), U(1e-6));
    EXPECT_LT(D(at[500], Lerp(box[1], box[2], 0.5)), U(1e-6));
    EXPECT_LT(D(at[501], left ? Lerp(box[2], box[4], 0.5) : Lerp(box[1], box[3], 0.5)), U(1e-6));

    const sPoint d{(box[4].x - box[2].x) / D(box[4], box[2]), (box[4].y - box[2].y) / D(box[4], box[2]), 0.0};
    const sPoint side{(at[501].x - box[0].x) / D(at[501], box[0]), (at[501].y - box[0].y) / D(at[501], box[0]), 0.0};
    auto move = [&](int32_t id, const sPoint &p) {
      DwgEntityGrip grip{};
      grip.GripType = uint32_t(id);
      grip.GripIndex = 0;
      grip.Point = at[id];
      sPoint moved = p;
      return ProcessJunctionGrip(j, &grip, &moved);
    };
    auto shifted = [](const sPoint &p, const sPoint &u, double k) { return sPoint{p.x + k * u.x, p.y + k * u.y, 0.0}; };
    // Length: the rear edge pulled 2 m back; pushed to the leading edge it keeps 1 ft.
    EXPECT_EQ(move(500, shifted(at[500], d, -U(2.0))), 1);
    EXPECT_NEAR(arm->LaneTurnArrows.Length, U(5.5), U(1e-6));
    EXPECT_EQ(move(500, shifted(at[502], d, -U(0.1))), 1);
    EXPECT_NEAR(arm->LaneTurnArrows.Length, 304800.0 * layout.factor, 1e-6);
    arm->LaneTurnArrows.Length = U(3.5);
    // Width: the side pulled out 0.5 m widens the arrow by 1 m about its centre line; pushed across the
    // far side it keeps 1 ft.
    EXPECT_EQ(move(501, shifted(at[501], side, U(0.5))), 1);
    EXPECT_NEAR(arm->LaneTurnArrows.Width, U(2.0), U(1e-6));
    EXPECT_EQ(move(501, shifted(at[501], side, -U(0.9))), 1);
    EXPECT_NEAR(arm->LaneTurnArrows.Width, 304800.0 * layout.factor, 1e-6);
    sPoint narrow[5]{};
    ASSERT_TRUE(GetLaneTurnArrowBox(j, arm, 0, narrow));
    EXPECT_LT(D(narrow[0], box[0]), U(1e-6)) << "still on the lane's centre line";
    // Position: the leading edge pulled 4 m out along the arm; every lane's arrow follows.
    EXPECT_EQ(move(502, shifted(at[502], d, -U(4.0))), 1);
    EXPECT_NEAR(arm->LaneTurnArrows.OffsetFromIntersect, U(34.0), U(0.001));
    // Other ids and missing arms change nothing.
    const JunctionArmLaneTurnArrows kept = arm->LaneTurnArrows;
    EXPECT_EQ(ProcessTurnArrowGrip(j, 0, 503, &at[500]), 1);
    EXPECT_EQ(std::memcmp(&kept, &arm->LaneTurnArrows, sizeof kept), 0);
    EXPECT_EQ(ProcessTurnArrowGrip(j, 5, 500, &at[500]), -1);
    EXPECT_EQ(ProcessTurnArrowGrip(j, -1, 500, &at[500]), -1);
    EXPECT_EQ(ProcessTurnArrowGrip(nullptr, 0, 500, &at[500]), -1);
    EXPECT_EQ(ProcessTurnArrowGrip(j, 0, 500, nullptr), -1);
  }
}

TEST_F(TurnArrowsTest, DraggedGripsShowTheirDimension) {
  Junction *j = Build(kLayouts[1]);
  ASSERT_NE(j, nullptr);
  GVSlot(block(), SLOT_SetDimension) = reinterpret_cast<void *>(&_impSetDimension);
  GVSlot(block(), SLOT_ClearDimension) = reinterpret_cast<void *>(&_impClearDimension);
  GVSlot(block(), SLOT_SetDimensionArray) = reinterpret_cast<void *>(&_impSetDimensionArray);
  GVSlot(block(), SLOT_ClearDimensionArray) = reinterpret_cast<void *>(&_impClearDimensionArray);
  AddMissingDefaultReportStyles(drawing_);
  StyleAttrib *dimensions = GetReportStyleAttrib(nullptr, j, kJunctionDragDimensionAttribute);
  ASSERT_NE(dimensions, nullptr);
  dimensions->Flags |= 0x4;
  JunctionArm *arm = j->ArmTable[1].Arm;
  arm->LaneTurnArrows.OffsetFromIntersect = U(30.0);
  sPoint box[5]{};
  ASSERT_TRUE(GetLaneTurnArrowBox(j, arm, 0, box));
  const sPoint d{(box[4].x - box[2].x) / D(box[4], box[2]), (box[4].y - box[2].y) / D(box[4], box[2]), 0.0};
  auto count = [j] {
    int32_t n = 0;
    for (const MelbrinDimension &m : j->Dimensions) n += m.Type != DIMENSION_Free;
    return n;
  };
  // Not dragged: no dimension.
  const sPoint rear{box[1].x - U(1.0) * d.x, box[1].y - U(1.0) * d.y, 0.0};
  EXPECT_EQ(ProcessTurnArrowGrip(j, 1, 500, &rear), 1);
  EXPECT_EQ(count(), 0);
  j->HostData.Preview = 1;
  EXPECT_EQ(ProcessTurnArrowGrip(j, 1, 500, &rear), 1);
  ASSERT_EQ(count(), 1);
  // From the middle of the leading edge back along the arrow for its new length.
  EXPECT_NEAR(j->Dimensions[0].Value, U(4.5), U(1e-6));
  EXPECT_LT(D(j->Dimensions[0].StartPoint, Lerp(box[3], box[4], 0.5)), U(1e-6));
  EXPECT_LT(std::fabs(D(j->Dimensions[0].EndPoint, Lerp(box[3], box[4], 0.5)) - U(4.5)), U(1e-6));
  EXPECT_LT(DistanceToArm(j->Dimensions[0].EndPoint, box[0], box[4], box[2]), U(1e-6)) << "along the arrow";
  ClearJunctionDimensions(j, 0);
  // The width: across the arrow from its far side, moved out by half the change, for the new width; it
  // stays centred on the arrow's centre line.
  ASSERT_TRUE(GetLaneTurnArrowBox(j, arm, 0, box));
  const sPoint side = Lerp(box[1], box[3], 0.5), axis = Lerp(box[1], box[2], 0.5);
  const sPoint pulled{side.x + (side.x - axis.x), side.y + (side.y - axis.y), 0.0};  // 0.5 m further out
  EXPECT_EQ(ProcessTurnArrowGrip(j, 1, 501, &pulled), 1);
  ASSERT_EQ(count(), 1);
  EXPECT_NEAR(arm->LaneTurnArrows.Width, U(2.0), U(1e-6));
  EXPECT_NEAR(j->Dimensions[0].Value, U(2.0), U(1e-6));
  EXPECT_NEAR(D(j->Dimensions[0].StartPoint, j->Dimensions[0].EndPoint), U(2.0), U(1e-6));
  EXPECT_LT(DistanceToArm(Lerp(j->Dimensions[0].StartPoint, j->Dimensions[0].EndPoint, 0.5), box[0], box[4], box[2]),
            U(1e-6));
  EXPECT_NEAR(DistanceToArm(j->Dimensions[0].StartPoint, box[2], box[4], box[2]), U(0.5), U(1e-6))
      << "from the far side moved out by half the change";
  ClearJunctionDimensions(j, 0);
  // The position: from the entry's island point to the foot on the inner definition line.
  const sPoint further{box[4].x - U(3.0) * d.x, box[4].y - U(3.0) * d.y, 0.0};
  EXPECT_EQ(ProcessTurnArrowGrip(j, 1, 502, &further), 1);
  ASSERT_EQ(count(), 1);
  EXPECT_NEAR(j->Dimensions[0].Value, arm->LaneTurnArrows.OffsetFromIntersect, 1e-6);
  EXPECT_LT(D(j->Dimensions[0].StartPoint, arm->EntryIntersect.IslandIntersect), U(1e-6));
  j->HostData.Preview = 0;
  ClearJunctionDimensions(j, 0);
}

TEST_F(TurnArrowsTest, HostMovesChangeTheDistanceBeyondOneMillimetre) {
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    Junction *j = Build(layout);
    ASSERT_NE(j, nullptr);
    JunctionArm *arm = FindJunctionArmByIndex(j, 3, false);
    ASSERT_NE(arm, nullptr);
    arm->LaneTurnArrows.OffsetFromIntersect = U(30.0);
    sPoint p{}, d{};
    ASSERT_TRUE(GetLaneTurnArrowFrame(j, arm, 0, &p, &d));
    auto back = [&](double metres) { return sPoint{p.x - U(metres) * d.x, p.y - U(metres) * d.y, U(7.0)}; };
    struct Case {
      double metres;
      int32_t test;
      int32_t result;
      double kept;
    } const cases[] = {{0.0005, 0, -1, 30.0}, {0.0005, 1, -1, 30.0}, {2.0, 1, 1, 30.0}, {2.0, 0, 1, 32.0}};
    for (const Case &c : cases) {
      SCOPED_TRACE(c.metres);
      SCOPED_TRACE(c.test);
      arm->LaneTurnArrows.OffsetFromIntersect = U(30.0);
      sPoint at = back(c.metres);
      // The lane and the angle the host gives are not used.
      EXPECT_EQ(UpdateJunctionArmTurnArrowLocation(j, 3, 4, &at, 77, c.test), c.result);
      EXPECT_EQ(at.z, 0.0);
      EXPECT_NEAR(arm->LaneTurnArrows.OffsetFromIntersect, U(c.kept), U(1e-6));
    }
    sPoint at = back(2.0);
    EXPECT_EQ(UpdateJunctionArmTurnArrowLocation(j, 9, 0, &at, 0, 0), -1);
    EXPECT_EQ(UpdateJunctionArmTurnArrowLocation(nullptr, 3, 0, &at, 0, 0), -1);
    EXPECT_EQ(UpdateJunctionArmTurnArrowLocation(j, 3, 0, nullptr, 0, 0), -1);
    // A point beyond the roundabout end of the arm puts the arrows at the roundabout.
    sPoint inside = j->Location;
    EXPECT_EQ(UpdateJunctionArmTurnArrowLocation(j, 3, 0, &inside, 0, 0), 1);
    EXPECT_NEAR(arm->LaneTurnArrows.OffsetFromIntersect, 0.0, U(1e-6));
    // A point that cannot be placed on the arm is no move: neither a non-finite one nor any point while
    // the arm has no inner definition line to measure along.
    arm->LaneTurnArrows.OffsetFromIntersect = U(30.0);
    sPoint lost{std::nan(""), p.y, 0.0};
    EXPECT_EQ(UpdateJunctionArmTurnArrowLocation(j, 3, 0, &lost, 0, 0), -1);
    EXPECT_EQ(arm->LaneTurnArrows.OffsetFromIntersect, U(30.0));
    sPLine kept;
    CopysPline(&kept, &arm->CalculatedEntry.InnerDefinitionLine, __FILE__, __LINE__, false, nullptr, nullptr);
    DropsPLineVertexList(&arm->CalculatedEntry.InnerDefinitionLine);
    at = back(2.0);
    EXPECT_EQ(UpdateJunctionArmTurnArrowLocation(j, 3, 0, &at, 0, 0), -1);
    EXPECT_EQ(arm->LaneTurnArrows.OffsetFromIntersect, U(30.0));
    CopysPline(&arm->CalculatedEntry.InnerDefinitionLine, &kept, __FILE__, __LINE__, false, nullptr, nullptr);
    kept.Drop();
  }
}

TEST_F(TurnArrowsTest, BlockNamesComeFromTheKindTable) {
  JunctionArm arm{};
  arm.EntryLanes = 6;
  const uint8_t kinds[kJunctionTurnArrowLanes] = {1, 2, 3, 4, 5};
  std::memcpy(arm.LaneTurnArrows.ArrowType, kinds, sizeof kinds);
  struct Case {
    int32_t lane;
    bool suffix, rightHand;
    const char16_t *name;
    int32_t kind;
  } const cases[] = {
      {0, false, true, u"LaneTurnArrowLeft", 1},
      {1, false, true, u"LaneTurnArrowRight", 2},
      {2, false, true, u"LaneTurnArrowThroughLeft", 3},
      {3, true, true, u"LaneTurnArrowThroughRightFH", 4},
      {4, false, true, u"LaneTurnArrowLeftRight", 5},
      {5, false, true, u"LaneTurnArrowThrough", 0},  // lanes from 5 up: through
      {6, false, true, u"<none>", -7},                // beyond the lanes
      {-1, false, true, u"<none>", -7},
      // Left-hand traffic reads the kinds from the other side of the entry: lane k takes entry n - k - 1.
      {0, false, false, u"LaneTurnArrowThroughDOL", 0},  // entry 5: none kept, through
      {1, false, false, u"LaneTurnArrowLeftRightDOL", 5},
      {1, true, false, u"LaneTurnArrowLeftRightFHDOL", 5},
      {4, true, false, u"LaneTurnArrowRightFHDOL", 2},
      {5, true, false, u"LaneTurnArrowThroughFHDOL", 0},  // through on either side
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lane);
    int32_t kind = -7;
    EXPECT_EQ(BlockName(&arm, c.lane, c.suffix, c.rightHand, &kind), c.name);
    EXPECT_EQ(kind, c.kind);
  }
  // The kind of 6 lanes, every kind name; a stored kind of 7 or more names nothing.
  const char16_t *const names[] = {u"LaneTurnArrowThrough",      u"LaneTurnArrowLeft",
                                   u"LaneTurnArrowRight",        u"LaneTurnArrowThroughLeft",
                                   u"LaneTurnArrowThroughRight", u"LaneTurnArrowLeftRight",
                                   u"LaneTurnArrowThroughLeftRight"};
  for (uint8_t k = 0; k < 10; ++k) {
    arm.LaneTurnArrows.ArrowType[0] = k;
    int32_t kind = -7;
    EXPECT_EQ(BlockName(&arm, 0, false, true, &kind), k < 7 ? names[k] : u"<none>") << int(k);
    EXPECT_EQ(kind, k);
  }
  // The name must fit the buffer with its end.
  arm.LaneTurnArrows.ArrowType[4] = 6;
  const std::u16string longest = u"LaneTurnArrowThroughLeftRightFHDOL";
  EXPECT_EQ(BlockName(&arm, 1, true, false, nullptr, longest.size() + 1), longest);
  EXPECT_EQ(BlockName(&arm, 1, true, false, nullptr, longest.size()), u"<none>");
  char16_t one[1] = {u'#'};
  EXPECT_FALSE(GetLaneTurnArrowBlockName(&arm, 0, false, true, nullptr, one, 1));
  EXPECT_EQ(one[0], 0);
  // Flare lanes count once the additional lane has a length.
  arm.EntryIntersect.AdditionalLanes = 1;
  EXPECT_EQ(BlockName(&arm, 6, false, true), u"<none>");
  arm.EntryAdditionalLaneLength = 1.0;
  EXPECT_EQ(BlockName(&arm, 6, false, true), u"LaneTurnArrowThrough");
  EXPECT_EQ(BlockName(nullptr, 0, false, true), u"<none>");
}

TEST_F(TurnArrowsTest, BlockFolderIsTheLibraryFolderWithBlocksBelowTheLimit) {
  char16_t folder[1024];
  auto setLibrary = [this](const std::u16string &path) {
    std::fill(std::begin(block()->ProductLibraryFolder), std::end(block()->ProductLibraryFolder), u'\0');
    WStrCpy(block()->ProductLibraryFolder, std::size(block()->ProductLibraryFolder), path.c_str());
  };
  setLibrary(u"C:\\ProgramData\\Pelorin\\Library");
  EXPECT_EQ(GetTurnArrowBlockFolder(folder, std::size(folder)), 1);
  EXPECT_EQ(std::u16string(folder), u"C:\\ProgramData\\Pelorin\\Library/blocks");
  setLibrary(u"/data/Library/");
  EXPECT_EQ(GetTurnArrowBlockFolder(folder, std::size(folder)), 1);
  EXPECT_EQ(std::u16string(folder), u"/data/Library/blocks");
  // "/blocks" adds 7: a folder of 504 characters gives 511, one more reaches 512.
  setLibrary(u"/" + std::u16string(503, u'a'));
  EXPECT_EQ(GetTurnArrowBlockFolder(folder, std::size(folder)), 1);
  EXPECT_EQ(std::u16string(folder).size(), 511u);
  setLibrary(u"/" + std::u16string(504, u'a'));
  EXPECT_EQ(GetTurnArrowBlockFolder(folder, std::size(folder)), -1);
  EXPECT_EQ(folder[0], 0);
  setLibrary(u"/" + std::u16string(510, u'a'));
  EXPECT_EQ(GetTurnArrowBlockFolder(folder, std::size(folder)), -1);
  // An unterminated field is no path.
  std::fill(std::begin(block()->ProductLibraryFolder), std::end(block()->ProductLibraryFolder), u'a');
  EXPECT_EQ(GetTurnArrowBlockFolder(folder, std::size(folder)), -1);
  setLibrary(u"/data");
  EXPECT_EQ(GetTurnArrowBlockFolder(folder, 5), -1) << "the caller's buffer is too small";
  EXPECT_EQ(GetTurnArrowBlockFolder(nullptr, 5), -1);
  GlobalVariables *kept = gGlobals;
  gGlobals = nullptr;
  EXPECT_EQ(GetTurnArrowBlockFolder(folder, std::size(folder)), -1);
  gGlobals = kept;
}

TEST_F(TurnArrowsTest, TheDrawingShowsYellowBoxesOfArmsWithArrows) {
  Junction *j = Build(kLayouts[1], [](JunctionArm *a) {
    if (a->ArmIndex == 3) a->Flags2 &= ~0x100u;
  });
  ASSERT_NE(j, nullptr);
  DrawJunction(NewContext(), j);
  std::vector<Prim> boxes;
  for (const Prim &p : OfKind(DOFUNC_Polyline))
    if (p.colour == GetRGBColour(2) && p.closed && !p.filled) boxes.push_back(p);
  // Arm 1 has two entry lanes, arm 2 one; arm 3 has its arrows off.
  ASSERT_EQ(boxes.size(), 3u);
  size_t b = 0;
  for (int32_t index : {1, 2}) {
    JunctionArm *arm = FindJunctionArmByIndex(j, index, false);
    for (int32_t k = 0; k < arm->EntryLanes; ++k, ++b) {
      sPoint box[5]{};
      ASSERT_TRUE(GetLaneTurnArrowBox(j, arm, k, box));
      ASSERT_EQ(boxes[b].points.size(), 5u);
      // Corners 3, 4, 2, 1 and back to 3.
      const int order[] = {3, 4, 2, 1, 3};
      for (int i = 0; i < 5; ++i) EXPECT_LT(D(boxes[b].points[size_t(i)], box[order[i]]), 1e-6) << i;
    }
  }
}

TEST_F(TurnArrowsTest, EveryLaneArrowGoesToTheHostAsABlockInsert) {
  int32_t context = 0;
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    Junction *j = Build(layout, [](JunctionArm *a) {
      const uint8_t kinds[3][kJunctionTurnArrowLanes] = {{1, 2, 0, 0, 0}, {6, 0, 0, 0, 0}, {3, 0, 0, 0, 0}};
      std::memcpy(a->LaneTurnArrows.ArrowType, kinds[a->ArmIndex - 1], kJunctionTurnArrowLanes);
      if (a->ArmIndex == 3) a->Flags2 &= ~0x100u;  // arrows off
    });
    ASSERT_NE(j, nullptr);
    const bool suffix = layout.factor != 1.0;
    if (suffix) j->Flags2 |= 1u << 29;
    InstallControlledEntityStandIns(block());
    WStrCpy(block()->ProductLibraryFolder, std::size(block()->ProductLibraryFolder), u"/data/Library");
    EXPECT_EQ(MaintainTurnArrowControlledEntities(j, 7, &context), 1);
    const std::vector<RecordedControl> &sent = ControlledEntityHost::Get().requests;
    ASSERT_EQ(sent.size(), 3u);
    const std::u16string tail = std::u16string(suffix ? u"FH" : u"") + (layout.transform.Mirror ? u"DOL" : u"");
    struct Want {
      int32_t arm, lane;
      const char16_t *right, *left;  // the block of right-hand traffic, of left-hand traffic
    } const wants[] = {{1, 0, u"LaneTurnArrowLeft", u"LaneTurnArrowRight"},
                       {1, 1, u"LaneTurnArrowRight", u"LaneTurnArrowLeft"},
                       {2, 0, u"LaneTurnArrowThroughLeftRight", u"LaneTurnArrowThroughLeftRight"}};
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const RecordedControl &r = sent[i];
      const Want &w = wants[i];
      JunctionArm *arm = FindJunctionArmByIndex(j, w.arm, false);
      EXPECT_EQ(r.entity, j);
      EXPECT_EQ(r.mode, 7);
      EXPECT_EQ(r.context, &context);
      EXPECT_EQ(r.record.Kind, 60);
      EXPECT_EQ(r.record.PartCode, 5000);
      EXPECT_EQ(r.record.UniqueID, 5000);
      EXPECT_EQ(r.record.SubPartID, w.lane);
      EXPECT_EQ(r.record.SubPartCount, w.lane);
      EXPECT_EQ(r.record.UserData, w.arm + 1);
      EXPECT_EQ(r.record.Polyline, nullptr);
      EXPECT_EQ(r.name, (layout.transform.Mirror ? w.left : w.right) + tail);
      EXPECT_EQ(r.blockFolder, u"/data/Library/blocks");
      // The insert stands at the middle of the box's leading edge, Length / 2 ahead of its centre, turned
      // so that the block's y axis points along the arrow.
      sPoint box[5]{};
      ASSERT_TRUE(GetLaneTurnArrowBox(j, arm, w.lane, box));
      const LaneTurnArrowControl &c = r.record.LaneTurnArrowControl;
      EXPECT_LT(D(c.Point, Lerp(box[3], box[4], 0.5)), U(1e-6));
      EXPECT_NEAR(D(c.Point, box[0]), arm->LaneTurnArrows.Length / 2.0, U(1e-6));
      const double along = std::atan2(box[4].y - box[2].y, box[4].x - box[2].x);
      EXPECT_NEAR(std::cos(c.Angle + GEN_HALF_PI), std::cos(along), 1e-9);
      EXPECT_NEAR(std::sin(c.Angle + GEN_HALF_PI), std::sin(along), 1e-9);
      EXPECT_GE(c.Angle, -GEN_HALF_PI);
      EXPECT_LT(c.Angle, 1.5 * GEN_PI);
      EXPECT_EQ(c.Length, arm->LaneTurnArrows.Length);
      EXPECT_EQ(c.Width, arm->LaneTurnArrows.Width);
    }
  }
}

TEST_F(TurnArrowsTest, TheMaintainerAnswersForTheLastInsertSent) {
  Junction *j = Build(kLayouts[0]);
  ASSERT_NE(j, nullptr);
  InstallControlledEntityStandIns(block());
  WStrCpy(block()->ProductLibraryFolder, std::size(block()->ProductLibraryFolder), u"/data/Library");
  ControlledEntityHost &host = ControlledEntityHost::Get();
  // Four arrows (two lanes on arm 1); the host refuses the last, then only the first.
  host.refuse = [](const CADAlignmentControl &c) { return c.UserData == 4; };
  EXPECT_EQ(MaintainTurnArrowControlledEntities(j, 0, nullptr), -1);
  EXPECT_EQ(host.requests.size(), 4u);
  host.requests.clear();
  host.refuse = [](const CADAlignmentControl &c) { return c.UserData == 2 && c.SubPartID == 0; };
  EXPECT_EQ(MaintainTurnArrowControlledEntities(j, 0, nullptr), 1);
  EXPECT_EQ(host.requests.size(), 4u);
  host.refuse = nullptr;
  // A lane whose kind names no block sends nothing for it; arms with their arrows off send nothing.
  host.requests.clear();
  FindJunctionArmByIndex(j, 1, false)->LaneTurnArrows.ArrowType[1] = 7;
  EXPECT_EQ(MaintainTurnArrowControlledEntities(j, 0, nullptr), 1);
  ASSERT_EQ(host.requests.size(), 3u);
  EXPECT_EQ(host.requests[0].record.SubPartID, 0);
  EXPECT_EQ(host.requests[1].record.UserData, 3);
  host.requests.clear();
  for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a)) a->Flags2 &= ~0x100u;
  EXPECT_EQ(MaintainTurnArrowControlledEntities(j, 0, nullptr), -1) << "none sent";
  EXPECT_TRUE(host.requests.empty());
  // Refused before anything is sent: no junction, a folder path too long, no arms; the host absent.
  for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a)) a->Flags2 |= 0x100u;
  EXPECT_EQ(MaintainTurnArrowControlledEntities(nullptr, 0, nullptr), -1);
  int32_t notAJunction[64] = {};
  EXPECT_EQ(MaintainTurnArrowControlledEntities(notAJunction, 0, nullptr), -1);
  WStrCpy(block()->ProductLibraryFolder, std::size(block()->ProductLibraryFolder),
          (u"/" + std::u16string(504, u'a')).c_str());
  EXPECT_EQ(MaintainTurnArrowControlledEntities(j, 0, nullptr), -1);
  EXPECT_TRUE(host.requests.empty());
  WStrCpy(block()->ProductLibraryFolder, std::size(block()->ProductLibraryFolder), u"/data/Library");
  Junction *bare = BuildRoundaboutThroughModule(Key(1), nullptr, RoundaboutPlan{});
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(MaintainTurnArrowControlledEntities(bare, 0, nullptr), -1);
  DropJunction(&bare);
  EXPECT_TRUE(host.requests.empty());
  GVSlot(block(), SLOT_MaintainControlledSubEntity) = nullptr;
  EXPECT_EQ(MaintainTurnArrowControlledEntities(j, 0, nullptr), kServiceAbsent);
}
