// The roundabout grip drag handlers: the cross-section grips (with the property that one drag relative to
// the junction gives one value at every rotation, far from the origin, at drawing-unit factors 1 and 1e-6
// and for both drive sides), the circulatory lanes, the arm grips on straight radial arms whose lines are
// laid by the fixture or calculated by the module's kerb and island stages, the crossing and stripe grips
// on hand-laid markings, the island grips, the display tables and the deviation offset of older data.
// Expected values come from plane geometry written here (feet, stations, angles), not the module's helpers.
#include "tests/jtn/IslandGeometry.h"
#include "tests/jtn/JunctionFixture.h"

#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_styles.h"
#include "jtn/JTN_ArmGeometry.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_GripHandlers.h"
#include "jtn/JTN_Islands.h"
#include "jtn/JTN_Grips.h"
#include "jtn/JTN_RoadSurface.h"
#include "platform/win/WinKeyState.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

using island_reference::Dist;

namespace {

constexpr double kDeg = GEN_PI / 180.0;

// One way to lay the same plan in a drawing: its unit factor, a turn in radians, a move and a
// mirror image. Tests run the same drag through several of these and expect the same value in
// metres.
struct Placement {
  double factor;
  double rotation;
  sPoint move;  // metres
  bool mirror;
};
// The rows mix both factors, both drive sides and shifts of hundreds of kilometres, so a handler
// that loses precision far from the origin or assumes one side shows up. Other tests index this
// table directly, by i % 5 and by kPlacements[1], so removing or reordering rows changes what they
// run.
const Placement kPlacements[] = {
    {1.0, 0.0, {0.0, 0.0, 0.0}, false},   {1.0, 2.3, {1e3, -2e3, 0.0}, false},
    {1e-6, -1.1, {-5e5, 1e5, 0.0}, true}, {1.0, GEN_PI, {4e3, 4e3, 0.0}, true},
    {1e-6, GEN_HALF_PI, {0.0, 0.0, 0.0}, false},
};

// The point at distance and bearing (radians) from origin.
sPoint At(const sPoint &origin, double distance, double bearing) {
  return sPoint{origin.x + distance * std::cos(bearing), origin.y + distance * std::sin(bearing), 0.0};
}

}  // namespace

// Adds to the base fixture what the grip tests create themselves: drawing settings, styles,
// attributes and lines laid by hand. Make records each roundabout so that TearDown can detach and
// empty it, and Placed and Calculated both go through Make.
class GripHandlersTest : public JunctionTest {
 protected:
  void TearDown() override {
    // The simulated key state outlives a roundabout, so a test that ends with Ctrl held would
    // change the widths and dimensions expected by the next one.
    PlatformReleaseAllKeys();
    for (JunctionRoundabout *r : mine_) {
      // The settings belong to this class and a standard belongs to the test that made it. The
      // roundabout's pointers to them are cut first, so that nothing later in the teardown can
      // follow them. This also covers a test that left early through a failed ASSERT before
      // resetting Standard itself.
      r->HostData.Settings = nullptr;
      r->HostData.ReportingStylePtr = nullptr;
      r->Standard = nullptr;
      for (cHeadUpDisplayCell &cell : r->HUDData.Display.Cells) DropsChar(&cell.Text);
      ClearJunctionConstructionLines(r);
      for (auto *a = static_cast<JunctionArm *>(r->JunctionArms.Head); a; a = NextRecord(a)) DropExtraLines(a);
    }
    // Records are released from the inside out: attributes, then the styles whose lists held them,
    // then the settings whose lists held the styles. Each one is unlinked before its release, so
    // no list is left pointing at released memory.
    for (StyleAttrib *a : attributes_) {
      RemoveFromList(a);
      RELEASE_RECORD(a);
    }
    for (ReportingStyle *s : styles_) {
      RemoveFromList(s);
      RELEASE_RECORD(s);
    }
    for (DrawingSettings *s : settings_) RELEASE_RECORD(s);
    // The base teardown comes last because the loops above still walk the roundabouts and their
    // arms.
    JunctionTest::TearDown();
  }

  // The lines of an arm the fixture does not free.
  static void DropExtraLines(JunctionArm *a) {
    // TearDown calls this for each arm of each recorded roundabout. A test that lays lines into a
    // further record of the arm needs that record added here, unless the base teardown already
    // releases it.
    for (cHeadUpDisplayCell &cell : a->HUD.Cells) DropsChar(&cell.Text);
    JunctionIsland &island = a->SplitterIsland;
    for (JunctionIslandArc *arc : {&island.EntryArc, &island.ExitArc, &island.ICDArc}) DropsPLineVertexList(&arc->KerbLine);
    for (sPLine &l : island.ConstructionLines) DropsPLineVertexList(&l);
    for (sPLine *l : {&island.KerbLine0, &island.KerbLine1, &island.Crossing.InnerLine, &island.Crossing.OuterLine})
      DropsPLineVertexList(l);
    for (JunctionArmCrossing *c : {&a->EntryCrossing, &a->ExitCrossing}) {
      DropsPLineVertexList(&c->InnerLine);
      DropsPLineVertexList(&c->OuterLine);
    }
    for (JunctionArmStripes *s : {&a->EntryRumbleStrip, &a->EntrySpeedStriping})
      for (sPLine &l : s->StripeAlignment) DropsPLineVertexList(&l);
  }

  JunctionRoundabout *Make(RoundaboutPlan plan) {
    JunctionRoundabout *r = NewRoundabout(plan);
    // Recording the roundabout here is what brings it under TearDown. One created directly with
    // NewRoundabout would keep its pointers to settings and its extra lines.
    mine_.push_back(r);
    return r;
  }

  // The plan laid out by the placement (moved, turned, mirrored with left-hand traffic).
  JunctionRoundabout *Placed(RoundaboutPlan &caller, const Placement &p) {
    // The factor is written back to the caller's plan, so that Units(plan, x) in the test converts
    // with the factor of this placement. Tests therefore call Placed before they convert any drag
    // distance, or set the factor themselves.
    caller.factor = p.factor;
    // The rest is changed on a copy. The caller's bearings and centre stay as they were, so one
    // plan can be placed again in the next loop round without the turns adding up.
    RoundaboutPlan plan = caller;
    // The move is converted from metres after the factor is set, so the junction stands equally
    // far from the origin in metres at either factor.
    const LayoutTransform t{p.rotation, sPoint{Units(plan, p.move.x), Units(plan, p.move.y), 0.0}, p.mirror};
    plan.centre = t.Apply(sPoint{0.0, 0.0, 0.0});
    for (double &b : plan.bearings) b = t.Bearing(b);
    // A mirrored layout puts the entries on the other side of each arm, so the drive side has to
    // change with it. A drag mirrored in the same way should then give the same widths.
    plan.driveSide = p.mirror ? kDriveLeftHand : kDriveRightHand;
    return Make(plan);
  }

  // The arms prepared, intersected, sorted, with entries, exits and (asked) splitter islands calculated.
  JunctionRoundabout *Calculated(RoundaboutPlan &plan, const Placement &p, bool islands) {
    // Runs the module's own stages in their working order: prepare the roundabout, prepare each
    // arm, intersect, sort, then entries and exits, then the islands. Later stages read what
    // earlier ones stored, so inputs such as radii and lane counts must be set before the arms are
    // prepared.
    JunctionRoundabout *r = Placed(plan, p);
    PrepareRoundaboutCalculation(r);
    for (auto *a = static_cast<JunctionArm *>(r->JunctionArms.Head); a; a = NextRecord(a)) {
      // The blend point is marked as placed on each arm, and the splitter island flag is added
      // only for tests that ask for islands.
      a->Flags |= ARM_BlendPointPlaced | (islands ? uint32_t(ARM_SplitterIsland) : 0u);
      a->EntryIslandRadius = Units(plan, 30.0);
      a->ExitIslandRadius = Units(plan, 40.0);
      a->EntryLineRadius = Units(plan, 20.0);
      a->ExitLineRadius = Units(plan, 30.0);
      a->EntryExitRadius = Units(plan, 15.0);
      JunctionIsland &island = a->SplitterIsland;
      island.Flags = kIslandEntryFollows | kIslandExitFollows | 0x60;
      island.IslandLength = Units(plan, 12.0);
      // The first two arc groups get a 0.2 m fillet and the other two 0.3 m, with 0.5 m offsets
      // throughout. The differing fillets make it visible when a handler copies or reads the
      // fillet of the wrong group.
      for (int32_t k = 0; k < 4; ++k) {
        island.ArcGroups[k].OffsetA = island.ArcGroups[k].OffsetB = Units(plan, 0.5);
        island.ArcGroups[k].FilletRadius = Units(plan, k < 2 ? 0.2 : 0.3);
      }
      PrepareArmForCalculation(r, a);
    }
    const uint32_t n = uint32_t(plan.bearings.size());
    IntersectJunctionArms(r, n);
    SortJunctionArms(r, n);
    // A count of 1 is the success result here. EXPECT lets the test go on after a failure, so a
    // broken calculation shows up first as this message and then as wrong values further down.
    EXPECT_EQ(CalculateArmEntriesAndExits(r, n), 1);
    if (islands) {
      // The islands come after the entries and exits, and the arms are taken from ArmTable once it
      // has been sorted. The tests read their arms from the same table, so an index means the same
      // arm in both places.
      for (uint32_t i = 0; i < n; ++i) EXPECT_TRUE(CalculateSplitterIsland(r, r->ArmTable[i].Arm));
    }
    return r;
  }

  // Drag dimensions on: a drawing whose style holds attribute 20017 with bit value 4, the junction dragged.
  void ShowDimensions(JunctionRoundabout *r) {
    // Builds the chain that the dimension code needs: settings holding a style for roundabouts,
    // which in turn holds the attribute. Without this call a handler may still show dimensions of
    // its own accord, as the yield intersect grip does while it is dragged.
    auto *settings = static_cast<DrawingSettings *>(ALLOCATE_RECORD(STRUCTID_DrawingSettings, int32_t(sizeof(DrawingSettings))));
    auto *style = static_cast<ReportingStyle *>(ALLOCATE_RECORD(STRUCTID_ReportingStyle, int32_t(sizeof(ReportingStyle))));
    auto *attribute = static_cast<StyleAttrib *>(ALLOCATE_RECORD(STRUCTID_StyleAttrib, int32_t(sizeof(StyleAttrib))));
    style->TypeID = STRUCTID_JunctionRoundabout;
    style->ID = 1;
    attribute->ID = kJunctionDragDimensionAttribute;
    attribute->Flags = 0x4;
    AddToLList(attribute, &style->Attributes);
    AddToLList(style, &settings->ReportingStyles);
    r->HostData.Settings = settings;
    // Preview at 1 marks a drag in progress. Tests set it back to 0 and repeat the call to check
    // that the end of the drag clears the dimensions.
    r->HostData.Preview = 1;
    // The three records are kept in the lists that TearDown empties. The roundabout merely points
    // at the settings and does not own them.
    settings_.push_back(settings);
    styles_.push_back(style);
    attributes_.push_back(attribute);
  }
  static int32_t CountDimensions(const JunctionRoundabout *r) {
    int32_t n = 0;
    // Slots are reused rather than removed, so a dimension counts when its type is anything but
    // DIMENSION_Free.
    for (const MelbrinDimension &d : r->Dimensions) n += d.Type != DIMENSION_Free;
    return n;
  }
  static sPoint First(const sPLine &l) { return l.GetFirstVertex()->Point; }
  static sPoint Last(const sPLine &l) { return l.GetLastVertex()->Point; }

  std::vector<JunctionRoundabout *> mine_;
  std::vector<DrawingSettings *> settings_;
  std::vector<ReportingStyle *> styles_;
  std::vector<StyleAttrib *> attributes_;
};

// ---- The cross-section ------------------------------------------------------------------------------------

TEST_F(GripHandlersTest, CrossSectionGripsClampAndResetTheCalculation) {
  // The rings of this plan in metres: island edge at 15, apron edge at 17, no inside offset, one
  // lane of 5, so the inscribed circle is at 22. The expected values below follow from these
  // radii.
  RoundaboutPlan plan;
  plan.islandDiameter = 30.0;
  plan.apron = 2.0;
  plan.insideOffset = 0.0;
  plan.laneWidths = {5.0};
  plan.curbOffset = 0.5;
  // Each row names a handler, the distance of the drop from the centre and the field it should
  // set. For example, the apron at 18.5 gives 18.5 - 15 = 3.5, at 55 the 40 m is held to 25, and
  // at 10 it is held to 0. The inscribed circle at 30 gives an island of 2 x (30 - 7) = 46.
  struct Case {
    const char *what;
    std::function<int32_t(JunctionRoundabout *, const sPoint *)> move;
    double d;  // metres from the centre
    std::function<double(JunctionRoundabout *)> value;
    double expected;  // metres
  } cases[] = {
      {"apron 40 m beyond the island edge", MoveApronWidthGrip, 55.0, [](auto *r) { return r->ApronWidth; }, 25.0},
      {"apron inside the island", MoveApronWidthGrip, 10.0, [](auto *r) { return r->ApronWidth; }, 0.0},
      {"apron", MoveApronWidthGrip, 18.5, [](auto *r) { return r->ApronWidth; }, 3.5},
      {"inscribed circle at 30 m", MoveInscribedCircleGrip, 30.0, [](auto *r) { return r->CentreIslandDiameter; }, 46.0},
      {"inscribed circle inside the ring", MoveInscribedCircleGrip, 4.0, [](auto *r) { return r->CentreIslandDiameter; }, 0.0},
      {"island at 300 m", MoveCentreIslandGrip, 300.0, [](auto *r) { return r->CentreIslandDiameter; }, 500.0},
      {"island at 12 m", MoveCentreIslandGrip, 12.0, [](auto *r) { return r->CentreIslandDiameter; }, 24.0},
      {"inside offset far out", MoveInsideLaneOffsetGrip, 60.0, [](auto *r) { return r->InsideLaneOffset; }, 10.0},
      {"inside offset", MoveInsideLaneOffsetGrip, 20.0, [](auto *r) { return r->InsideLaneOffset; }, 3.0},
      {"inside offset on the island", MoveInsideLaneOffsetGrip, 5.0, [](auto *r) { return r->InsideLaneOffset; }, 0.0},
  };
  for (const Placement &p : kPlacements) {
    for (const Case &c : cases) {
      // Each case starts from a fresh roundabout, since the drag changes radii on which the next
      // case's expected value depends.
      JunctionRoundabout *r = Placed(plan, p);
      // With the low eight bits set beforehand, the later check for 0 proves that the handler
      // clears the state, not that it was clear already.
      r->CalculationState = 0xFF;
      const sPoint drag = At(r->Location, Units(plan, c.d), 0.7 + p.rotation);
      ASSERT_EQ(c.move(r, &drag), 1) << c.what;
      EXPECT_NEAR(c.value(r), Units(plan, c.expected), Units(plan, 1e-9)) << c.what << " factor " << p.factor;
      EXPECT_EQ(r->CalculationState, 0u) << c.what;
    }
  }
  // The inscribed circle follows the cursor with the lanes, apron and offset unchanged.
  std::mt19937 random(7);
  // The range starts at 7 m, where apron and lane leave an island of exactly 0. It runs to 400 m,
  // where the island would be 2 x (400 - 7) = 786 m across, beyond the 500 m at which the island
  // grip stops, so this grip is expected to have no such ceiling.
  std::uniform_real_distribution<double> distance(7.0, 400.0), turn(-GEN_PI, GEN_PI);
  for (int i = 0; i < 40; ++i) {
    // Forty draws give eight to each of the five placements. The generator has a fixed seed, so a
    // failing distance comes back on the next run.
    const Placement &p = kPlacements[i % 5];
    JunctionRoundabout *r = Placed(plan, p);
    const double d = distance(random);
    const sPoint drag = At(r->Location, Units(plan, d), turn(random));
    ASSERT_EQ(MoveInscribedCircleGrip(r, &drag), 1);
    EXPECT_NEAR(r->InscribedCircleRadius(), Units(plan, d), Units(plan, 1e-9)) << d;
    // Compared exactly, because the handler should leave the apron untouched and not recompute it
    // from the new circle.
    EXPECT_EQ(r->ApronWidth, Units(plan, 2.0));
  }
}

TEST_F(GripHandlersTest, CentreAndKerbOffsetGrips) {
  RoundaboutPlan plan;
  plan.islandDiameter = 30.0;
  plan.apron = 2.0;
  plan.insideOffset = 0.0;
  plan.laneWidths = {5.0};  // ICR 22 m
  plan.curbOffset = 1.0;
  for (const Placement &p : kPlacements) {
    JunctionRoundabout *r = Placed(plan, p);
    const sPoint centre = At(r->Location, Units(plan, 3.0), 1.0);
    ASSERT_EQ(MoveJunctionCentreGrip(r, &centre), 1);
    // An exact match: the centre takes the drag point as given, without rounding or a detour
    // through relative coordinates. Drags that follow are built from r->Location and so use the
    // moved centre.
    EXPECT_EQ(r->Location.x, centre.x);
    EXPECT_EQ(r->CalculationState, 0u);
    // No arm: d - ICR, at most 10 m.
    for (const auto &[d, expected] : std::vector<std::pair<double, double>>{{25.0, 3.0}, {40.0, 10.0}, {20.0, 0.0}}) {
      // Grip and drag lie on quite different bearings on purpose of the rule: without arms only
      // the distance from the centre counts. With the circle at 22 m, a drop at 25 gives 3, one at
      // 40 gives 18 held to 10, and one at 20 gives -2 held to 0.
      const sPoint drag = At(r->Location, Units(plan, d), -2.0), grip = At(r->Location, Units(plan, 23.0), 0.5);
      ASSERT_EQ(MoveCurbOffsetGrip(r, &grip, &drag), 1);
      EXPECT_NEAR(r->CurbOffset, Units(plan, expected), Units(plan, 1e-9)) << d;
    }
  }
  // With arms: measured along the grip's radial from Q, the inscribed circle's point on it.
  plan.bearings = {0.0, 2.0, 4.0};
  for (const Placement &p : kPlacements) {
    JunctionRoundabout *r = Placed(plan, p);
    const double b = 0.4 + p.rotation;
    const sPoint grip = At(r->Location, Units(plan, 23.0), b);  // ICR + the offset of 1 m
    // The offset is the part along the radial beyond 22 m, and the sideways part is ignored. So 26
    // along and 3 across gives 4, although the straight distance from the centre is about 26.17 m.
    // The drop at 50 is held to 10 and the one at 21 to 0.
    struct {
      double along, across, expected;
    } drags[] = {{26.0, 3.0, 4.0}, {50.0, -2.0, 10.0}, {21.0, 1.0, 0.0}, {23.5, 0.0, 1.5}};
    for (const auto &c : drags) {
      // Each drag starts from the 1 m offset for which the grip point at 23 m was placed. Left at
      // the previous result, offset and grip point would no longer belong together.
      r->CurbOffset = Units(plan, 1.0);
      const sPoint drag = At(At(r->Location, Units(plan, c.along), b), Units(plan, c.across), b + GEN_HALF_PI);
      ASSERT_EQ(MoveCurbOffsetGrip(r, &grip, &drag), 1);
      EXPECT_NEAR(r->CurbOffset, Units(plan, c.expected), Units(plan, 1e-8)) << c.along;
    }
  }
}

// A lane's width is measured from its own inner edge, so a drag of one lane moves the lanes
// outside it. A drop within that inner edge removes the lane, except when it is the last one left.
TEST_F(GripHandlersTest, CirculatoryLaneGripsWidenNarrowAndRemoveLanes) {
  RoundaboutPlan plan;
  plan.islandDiameter = 20.0;
  plan.apron = 2.0;
  plan.insideOffset = 1.0;
  plan.laneWidths = {4.0, 5.0, 6.0, 7.0};  // lane 2 (the third) starts at 10 + 2 + 1 + 9 = 22 m
  for (const Placement &p : kPlacements) {
    JunctionRoundabout *r = Placed(plan, p);
    ShowDimensions(r);
    // Lane 2 starts at 22 m, so a drop at 21.5 would give a negative width and the lane goes.
    sPoint drag = At(r->Location, Units(plan, 21.5), 2.5);  // within its inner edge
    ASSERT_EQ(MoveCirculatoryLaneGrip(r, &drag, 2), 1);
    EXPECT_EQ(r->CirculatoryLanes, 3);
    EXPECT_EQ(r->CirculatoryLaneWidths[2], Units(plan, 7.0)) << "the fourth width moves down";
    // The slot freed at the end has to be zero, so that no stale width is left behind the last
    // lane in use.
    EXPECT_EQ(r->CirculatoryLaneWidths[3], 0.0);
    EXPECT_EQ(CountDimensions(r), 3) << "one per lane";
    // Lane 1 starts at 10 + 2 + 1 + 4 = 17 m, so the new width is 25.5 - 17 = 8.5. The removal
    // above did not shift this edge, since only lanes further out moved.
    drag = At(r->Location, Units(plan, 25.5), 2.5);  // lane 1 starts at 17 m
    ASSERT_EQ(MoveCirculatoryLaneGrip(r, &drag, 1), 1);
    EXPECT_NEAR(r->CirculatoryLaneWidths[1], Units(plan, 8.5), Units(plan, 1e-8));
    // From lane 0's inner edge at 13 m this drop would give 487 m, which is held to the 25 m
    // limit.
    drag = At(r->Location, Units(plan, 500.0), 2.5);
    ASSERT_EQ(MoveCirculatoryLaneGrip(r, &drag, 0), 1);
    EXPECT_EQ(r->CirculatoryLaneWidths[0], Units(plan, 25.0));
    // Lanes outside the roundabout's: refused, nothing written.
    const JunctionRoundabout before = *r;
    // Index 3 was a valid lane before the removal above and is now the first one past the end, so
    // the check must use the current lane count. The widths are then compared byte by byte with a
    // copy taken before the calls.
    for (int32_t lane : {-1, 3, 15, 16}) EXPECT_EQ(MoveCirculatoryLaneGrip(r, &drag, lane), -1) << lane;
    EXPECT_EQ(std::memcmp(before.CirculatoryLaneWidths, r->CirculatoryLaneWidths, sizeof before.CirculatoryLaneWidths), 0);
    EXPECT_EQ(r->CirculatoryLanes, 3);
  }
  // The only lane keeps 250 mm.
  plan.laneWidths = {5.0};
  JunctionRoundabout *one = Placed(plan, kPlacements[1]);
  // The lane starts at 13 m, so a drop at 2 m would remove it if it were not the only one. Its
  // width goes to the minimum and the lane count stays at 1.
  const sPoint inside = At(one->Location, Units(plan, 2.0), 0.0);
  ASSERT_EQ(MoveCirculatoryLaneGrip(one, &inside, 0), 1);
  EXPECT_EQ(one->CirculatoryLanes, 1);
  EXPECT_NEAR(one->CirculatoryLaneWidths[0], Units(plan, 0.25), 1e-6);
}

// ---- Arm grips on laid lines ---------------------------------------------------------------------------

TEST_F(GripHandlersTest, CentralGapKeepsTheOuterEdgesUnlessCtrlIsHeld) {
  RoundaboutPlan plan;
  // The placement turns these bearings, so the test later takes the arm's direction from its
  // intersect point and not from this list.
  plan.bearings = {0.3, 2.3, 4.3};
  plan.laneWidth = 3.0;
  plan.centreGap = 0.0;
  for (const Placement &p : kPlacements) {
    for (const bool ctrl : {false, true}) {
      JunctionRoundabout *r = Placed(plan, p);
      ShowDimensions(r);
      JunctionArm *arm = r->ArmTable[1].Arm;
      arm->RoadApproachLanes = arm->RoadExitLanes = 2;
      // Ctrl is set for both passes, including the false one, since the key stays down until
      // something releases it.
      PlatformSetKeyDown(kVK_CONTROL, ctrl);
      const double b = std::atan2(arm->IntersectPoint.y - r->Location.y, arm->IntersectPoint.x - r->Location.x);
      const sPoint grip = At(r->Location, r->InscribedCircleRadius() + Units(plan, 20.0), b);
      // The drop is 1 m to the side and 4 m further out than the grip. The gap grows to both sides
      // of the centre line, so 1 m sideways makes a gap of 2 m, and the 4 m along the arm must not
      // count.
      const sPoint drag = At(At(grip, Units(plan, 1.0), b + GEN_HALF_PI), Units(plan, 4.0), b);
      ASSERT_EQ(MoveArmCentralGapWidthGrip(r, arm, &grip, &drag), 1);
      EXPECT_NEAR(arm->RoadCentreGapWidth, Units(plan, 2.0), Units(plan, 1e-8));
      // Each side starts with two lanes of 3 m and no gap, so its outer edge is at 6 m. With a
      // half gap of 1 m, keeping that edge leaves (6 - 1) / 2 = 2.5 m a lane. With Ctrl the lanes
      // keep 3 m and the edge moves out to 7 m.
      const double lane = ctrl ? 3.0 : 2.5;
      EXPECT_NEAR(arm->RoadApproachLaneWidth, Units(plan, lane), Units(plan, 1e-8)) << ctrl;
      EXPECT_NEAR(arm->RoadExitLaneWidth, Units(plan, lane), Units(plan, 1e-8)) << ctrl;
      ASSERT_EQ(CountDimensions(r), 1);
      EXPECT_NEAR(Dist(r->Dimensions[0].StartPoint, r->Dimensions[0].EndPoint), Units(plan, 2.0), Units(plan, 1e-8));
      const sPoint &d0 = r->Dimensions[0].StartPoint, &d1 = r->Dimensions[0].EndPoint;
      // The dimension's midpoint must be the grip itself, not the drop 4 m further out, so it is
      // drawn across the arm where the grip stands.
      EXPECT_NEAR(Dist(sPoint{(d0.x + d1.x) / 2.0, (d0.y + d1.y) / 2.0, 0.0}, grip), 0.0, Units(plan, 1e-8));
    }
  }
}

// Both grips measure square to the arm from the blend point, take off half the central gap and
// share the rest among the side's lanes. Ctrl gives the other side the same total width, divided
// by its own lane count.
TEST_F(GripHandlersTest, RoadWidthGripsDivideByTheEffectiveLanes) {
  RoundaboutPlan plan;
  plan.bearings = {0.0, 2.0, 4.0};
  plan.calculatedLines = true;
  plan.centreGap = 1.0;
  for (const Placement &p : kPlacements) {
    for (const bool ctrl : {false, true}) {
      JunctionRoundabout *r = Placed(plan, p);
      JunctionArm *arm = r->ArmTable[0].Arm;
      arm->RoadApproachLanes = 2;
      arm->RoadExitLanes = 3;
      PlatformSetKeyDown(kVK_CONTROL, ctrl);
      const double inbound = arm->BlendPointAngle;
      // BlendPointAngle points towards the junction. Seen in that direction, entering traffic is
      // on the right for right-hand traffic, hence minus a quarter turn, and on the left in the
      // mirrored layout.
      const double keep = p.mirror ? GEN_HALF_PI : -GEN_HALF_PI;  // the entry side
      // 8.5 m from the blend point on the entry side: w = 8 m beyond the half gap.
      const sPoint drag = At(At(arm->BlendPoint, Units(plan, 8.5), inbound + keep), Units(plan, 6.0), inbound);
      const double exitBefore = arm->RoadExitLaneWidth;
      ASSERT_EQ(MoveArmEntryRoadWidthGrip(r, arm, &drag), 1);
      // 8.5 - 0.5 = 8 m over two approach lanes gives 4 m each. With Ctrl the same 8 m is spread
      // over the three exit lanes, and without it the exit width stays as it was. The 6 m along
      // the arm has no effect.
      EXPECT_NEAR(arm->RoadApproachLaneWidth, Units(plan, 4.0), Units(plan, 1e-8));
      EXPECT_NEAR(arm->RoadExitLaneWidth, ctrl ? Units(plan, 8.0 / 3.0) : exitBefore, Units(plan, 1e-8));
      // The exit grip dragged onto the entry side gives no width.
      ASSERT_EQ(MoveArmExitRoadWidthGrip(r, arm, &drag), 1);
      EXPECT_EQ(arm->RoadExitLaneWidth, 0.0);
      // On the exit side, 3.5 m less the half gap of 0.5 leaves 3 m, or 1 m for each of the three
      // lanes.
      const sPoint exitDrag = At(arm->BlendPoint, Units(plan, 3.5), inbound - keep);
      ASSERT_EQ(MoveArmExitRoadWidthGrip(r, arm, &exitDrag), 1);
      EXPECT_NEAR(arm->RoadExitLaneWidth, Units(plan, 1.0), Units(plan, 1e-8));
    }
  }
}

// One grip serves two purposes. Dropped between the blend point and the junction it sets the
// deviation offset, and dropped further out it moves the blend point and sets the offset to 0.
TEST_F(GripHandlersTest, DeviationPointAndBlendPoint) {
  RoundaboutPlan plan;
  plan.islandDiameter = 30.0;
  plan.apron = 2.0;
  plan.insideOffset = 0.0;
  plan.laneWidths = {5.0};  // ICR 22
  plan.curbOffset = 0.5;
  plan.bearings = {0.5, 2.5, 4.5};
  plan.blendDistance = 40.0;      // blend point 62 m out, station 60 of the 100 m alignment
  plan.alignmentLength = 100.0;
  for (const Placement &p : kPlacements) {
    JunctionRoundabout *r = Placed(plan, p);
    // The alignment starts 122 m out, so it crosses this 100 m outer circle. That gives the later
    // pull-back onto the circle a point to land on.
    r->OuterRadius = Units(plan, 100.0);
    JunctionArm *arm = r->ArmTable[0].Arm;
    const double b = std::atan2(arm->IntersectPoint.y - r->Location.y, arm->IntersectPoint.x - r->Location.x);
    // Drops start 0.3 m beside the arm, so the handler has to project them onto the alignment and
    // not use the raw point.
    const sPoint side = At(r->Location, Units(plan, 0.3), b + GEN_HALF_PI);
    struct {
      double d, offset;
    } downstream[] = {{57.0, 5.0}, {50.0, 12.0}, {30.0, 17.0}};  // at most 62 - 2 (22 + 0.5)
    for (const auto &c : downstream) {
      // The offset is measured back from the blend point at 62 m: a drop at 57 gives 5 and one at
      // 50 gives 12. At 30 it would be 32, held to 62 - 45 = 17. The blend point itself must not
      // move in these cases.
      const sPoint drag = At(side, Units(plan, c.d), b);
      ASSERT_EQ(MoveJunctionArmDeviationPoint(r, arm, &drag), 1);
      EXPECT_NEAR(arm->DeviationPointOffset, Units(plan, c.offset), Units(plan, 1e-7)) << c.d;
      EXPECT_NEAR(Dist(arm->BlendPoint, At(r->Location, Units(plan, 62.0), b)), 0.0, Units(plan, 1e-7));
    }
    // Upstream of the blend point: the blend point moves there, the offset is 0.
    arm->CalculationFlags = 0xFFFF;
    r->CalculationState = 0xFF;
    const sPoint upstream = At(side, Units(plan, 80.0), b);
    ASSERT_EQ(MoveJunctionArmDeviationPoint(r, arm, &upstream), 1);
    EXPECT_EQ(arm->DeviationPointOffset, 0.0);
    EXPECT_NEAR(Dist(arm->BlendPoint, At(r->Location, Units(plan, 80.0), b)), 0.0, Units(plan, 1e-7));
    // Of the sixteen bits set before the drag only bit value 64 is kept, so the arm has to be
    // calculated again while that one mark survives.
    EXPECT_EQ(arm->CalculationFlags, 64u);
    // A blend point beyond the outer circle is pulled onto it.
    arm->Flags &= ~uint32_t(ARM_BlendPointPlaced);
    arm->CalculationFlags = 0xFFFF;
    r->CalculationState = 0xFF;
    const sPoint far = At(side, Units(plan, 400.0), b);
    ASSERT_EQ(AdjustJunctionArmBlendPoint(r, arm, &far), 1);
    EXPECT_NEAR(Dist(arm->BlendPoint, r->Location), Units(plan, 100.0), Units(plan, 1e-3));
    EXPECT_TRUE(arm->Flags & ARM_BlendPointPlaced);
    EXPECT_EQ(arm->CalculationFlags, 64u);
    // Only bit values 1 and 4 of the state are cleared, leaving 0xFA. This handler keeps the other
    // results, unlike the cross-section grips, which clear the whole state.
    EXPECT_EQ(r->CalculationState, 0xFFu & ~5u);
  }
  EXPECT_EQ(MoveJunctionArmDeviationPoint(nullptr, nullptr, nullptr), -1);
  // Nothing is returned to check. The call only has to survive a null arm.
  ResetArmCalculationFlags(nullptr);
}

TEST_F(GripHandlersTest, RadiusGrips) {
  RoundaboutPlan plan;
  plan.bearings = {0.0, 2.0, 4.0};
  for (const Placement &p : kPlacements) {
    JunctionRoundabout *r = Placed(plan, p);
    // The arc between two arms joins this arm's entry line to the next arm's exit line, which is
    // why the second half of the test needs both arms.
    JunctionArm *arm = r->ArmTable[0].Arm, *next = r->ArmTable[1].Arm;
    // The line radius: the curve's centre 20 m from the grip, PointB beyond the centre's square line.
    JunctionArmIntersect &record = arm->EntryIntersect;
    const double b = 0.8 + p.rotation;
    // The record is filled by hand with simple geometry: the curve's centre 60 m out, PointB 10 m
    // from it towards the junction, and the grip 20 m from it square to that line. Distances from
    // the centre can then be read off directly.
    record.LineCentre = At(r->Location, Units(plan, 60.0), b);
    record.PointB = At(record.LineCentre, Units(plan, 10.0), b + GEN_PI);
    const sPoint grip = At(record.LineCentre, Units(plan, 20.0), b - GEN_HALF_PI);
    // The radius changes by eight times the distance dragged towards the centre. From 20 m, a drop
    // at 18 gives 20 + 16 = 36 and one at 21 gives 12. A drop at 24 would give -12 and is held to
    // 0. The enlarge-only mark rejects the decrease but still allows the increase.
    struct {
      double along, start, expected;
      uint8_t enlargeOnly;
    } cases[] = {
        {18.0, 20.0, 36.0, 0},  // 2 m towards the centre: + 8 x 2
        {21.0, 20.0, 12.0, 0},  // 1 m beyond: - 8
        {21.0, 20.0, 20.0, 1},  // enlarging only: kept
        {18.0, 20.0, 36.0, 1},
        {24.0, 20.0, 0.0, 0},   // never below 0
    };
    for (const auto &c : cases) {
      arm->EntryLineRadius = Units(plan, c.start);
      record.LineRadiusEnlargeOnly = c.enlargeOnly;
      // The extra 3 m towards PointB is square to the measured direction and must not count. It
      // also keeps the drop on PointB's side of the centre, where the grip accepts it.
      const sPoint drag = At(At(record.LineCentre, Units(plan, c.along), b - GEN_HALF_PI), Units(plan, -3.0), b);
      ASSERT_EQ(MoveArmLineRadiusGrip(r, arm, true, &grip, &drag), 1);
      EXPECT_NEAR(arm->EntryLineRadius, Units(plan, c.expected), Units(plan, 1e-8)) << c.along << int(c.enlargeOnly);
    }
    const sPoint beyond = At(record.LineCentre, Units(plan, 1.0), b);
    EXPECT_EQ(MoveArmLineRadiusGrip(r, arm, true, &grip, &beyond), -1) << "past the centre, away from PointB";
    // The inter-arm radius: plus the drag along the radial, not below a tenth of either line radius.
    arm->EntryExitArcCentre = At(r->Location, Units(plan, 40.0), b);
    arm->EntryExitRadius = Units(plan, 15.0);
    arm->EntryLineRadius = Units(plan, 50.0);
    next->ExitLineRadius = Units(plan, 80.0);
    const sPoint arcGrip = At(arm->EntryExitArcCentre, Units(plan, 15.0), b);
    // From 15 m, a drop at 11 adds 4 and one at 17 takes off 2. At 40 the result would be -10, so
    // the lower limit applies: the larger of 50 / 10 = 5 and 80 / 10 = 8.
    for (const auto &[along, expected] : std::vector<std::pair<double, double>>{{11.0, 19.0}, {17.0, 13.0}, {40.0, 8.0}}) {
      arm->EntryExitRadius = Units(plan, 15.0);
      const sPoint drag = At(At(arm->EntryExitArcCentre, Units(plan, along), b), Units(plan, 2.0), b + GEN_HALF_PI);
      ASSERT_EQ(MoveArmInterArmRadiusGrip(r, arm, &arcGrip, &drag), 1);
      EXPECT_NEAR(arm->EntryExitRadius, Units(plan, expected), Units(plan, 1e-8)) << along;
    }
  }
}

// The handler tries the new radius by running the island construction. If that construction fails
// the old radius stays, yet the call still returns 1, so the result alone does not tell whether
// anything changed.
TEST_F(GripHandlersTest, SplitterRadiusKeepsItsValueWhileTheConstructionFails) {
  RoundaboutPlan plan;
  plan.bearings = {0.2, 2.2, 4.2};
  for (const Placement &p : kPlacements) {
    JunctionRoundabout *r = Calculated(plan, p, false);
    JunctionArm *arm = r->ArmTable[0].Arm;
    const JunctionArmIntersect &record = arm->EntryIntersect;
    const double old = arm->EntryIslandRadius, lane = arm->EntryLaneWidth;
    const sPoint c = record.IslandCentre;
    const sPoint grip = record.IslandIntersect;
    // Towards the island centre by 5 cm: 44 x 5 cm more.
    sPoint toward{};
    ASSERT_TRUE(jtn_grip::UnitFrom(grip, c, &toward));
    // The drag is kept to 5 cm because the factor is 44: it already adds 2.2 m to the radius. The
    // direction comes from the calculated record, so it holds for each placement.
    const sPoint drag = jtn_grip::AddScaled(grip, toward, Units(plan, 0.05));
    ASSERT_EQ(MoveArmSplitterRadiusGrip(r, arm, true, &grip, &drag), 1);
    EXPECT_NEAR(arm->EntryIslandRadius, old + Units(plan, 2.2), Units(plan, 1e-6));
    // Without an adjusted alignment the construction fails: the radius stays.
    arm->EntryIslandRadius = old;
    // The line is set aside and put back further down, because the last step needs it and it
    // belongs to the arm.
    sPLine keep = arm->AdjustedAlignment;
    arm->AdjustedAlignment = sPLine();
    ASSERT_EQ(MoveArmSplitterRadiusGrip(r, arm, true, &grip, &drag), 1);
    EXPECT_EQ(arm->EntryIslandRadius, old);
    arm->AdjustedAlignment = keep;
    // Across the line from the intersect point to the centre: the floor of the lanes' width.
    const sPoint across = At(arm->IntersectPoint, Units(plan, 10.0),
                             std::atan2(arm->IntersectPoint.y - record.PointB.y, arm->IntersectPoint.x - record.PointB.x));
    ASSERT_EQ(MoveArmSplitterRadiusGrip(r, arm, true, &grip, &across), 1);
    EXPECT_NEAR(arm->EntryIslandRadius, arm->EffectiveTotalEntryLanes(false) * lane, Units(plan, 1e-9));
  }
}

// Two module functions are checked against each other: one turns a deflection into a grip point,
// the other turns a dropped point into a deflection. Dropping the grip where it already stands
// must return the value it came from, for zero and for both signs.
TEST_F(GripHandlersTest, DeflectionGripIsTheInverseOfItsGripPoint) {
  RoundaboutPlan plan;
  plan.bearings = {0.2, 2.2, 4.2};
  for (const Placement &p : kPlacements) {
    JunctionRoundabout *r = Calculated(plan, p, false);
    JunctionArm *arm = r->ArmTable[0].Arm;
    arm->Flags2 |= kArm2DeflectedAlignment;
    for (const double deflection : {0.0, 2.0, -3.0}) {
      arm->Deflection = Units(plan, deflection);
      // The arm has to be intersected again after Deflection is written, because the grip point is
      // worked out from the arm's calculated geometry.
      ASSERT_TRUE(IntersectJunctionArm(r, arm, false));
      sPoint grip{};
      ASSERT_TRUE(CalcArmDeflectionGripPoint(r, arm, &grip));
      arm->CalculationFlags = 0xFFFF;
      arm->SplitterIsland.Flags2 = 0xFF;
      r->CalculationState = 0xFF;
      ASSERT_EQ(MoveArmDeflectionGrip(r, arm, &grip), 1);
      EXPECT_NEAR(arm->Deflection, Units(plan, deflection), Units(plan, 1e-6)) << deflection;
      // The drag clears bit values 1, 2 and 0x800 of the arm and 8, 16 and 32 of the island, and
      // leaves the rest. A change to these masks decides which stages run again after a drag.
      EXPECT_EQ(arm->CalculationFlags, 0xFFFFu & ~0x803u);
      EXPECT_EQ(arm->SplitterIsland.Flags2, 0xFFu & ~56u);
      EXPECT_EQ(r->CalculationState, 0u);
    }
    // Far to either side: the largest deflection allowed.
    arm->Deflection = 0.0;
    sPoint grip{};
    ASSERT_TRUE(CalcArmDeflectionGripPoint(r, arm, &grip));
    const sPoint far = At(grip, Units(plan, 200.0), arm->BlendPointAngle + GEN_HALF_PI);
    ASSERT_EQ(MoveArmDeflectionGrip(r, arm, &far), 1);
    // A drop 200 m to the side is held to the largest deflection. The sign depends on the side of
    // the arm, so the size alone is compared.
    EXPECT_NEAR(std::fabs(arm->Deflection), GetMaxArmDeflection(r, arm), Units(plan, 1e-6));
  }
}

TEST_F(GripHandlersTest, YieldAdditionalTaperAndStraightSectionGrips) {
  RoundaboutPlan plan;
  plan.bearings = {0.0, 2.1, 4.2};
  plan.calculatedLines = true;
  for (const Placement &p : kPlacements) {
    JunctionRoundabout *r = Placed(plan, p);
    JunctionArm *arm = r->ArmTable[0].Arm;
    const sPoint C = r->Location;
    const double icr = r->InscribedCircleRadius();
    // The yield intersect: the angle at the centre between the outer line's nearest point and IslandIntersect.
    arm->EntryIntersect.IslandIntersect = arm->IntersectPoint;
    r->HostData.Preview = 1;
    const sPoint near = At(arm->IntersectPoint, Units(plan, 5.0), arm->BlendPointAngle + GEN_PI);
    sPoint N{};
    // The drop is first moved to the nearest point N of the entry's outer line. The expected angle
    // is then the one at the centre between N and the intersect point.
    ASSERT_TRUE(jtn_grip::StationOf(&arm->CalculatedEntry.OuterDefinitionLine, near, nullptr, &N));
    ASSERT_EQ(MoveArmYieldIntersectGrip(r, arm, nullptr, &near), 1);
    // The angle comes from the dot product of the two directions. Dividing by icr is enough for
    // the second one, as the intersect point lies on the inscribed circle. The clamp keeps
    // rounding from pushing the cosine past 1, where acos gives no number.
    const double expected = std::acos(std::clamp(
        ((N.x - C.x) * (arm->IntersectPoint.x - C.x) + (N.y - C.y) * (arm->IntersectPoint.y - C.y)) / Dist(N, C) / icr,
        -1.0, 1.0));
    EXPECT_NEAR(arm->CalculatedEntry.YieldLineAngle, expected, 1e-9);
    EXPECT_EQ(arm->CalculatedEntry.YieldLineRadius, icr) << "set on first use";
    ASSERT_EQ(CountDimensions(r), 1) << "shown while dragged without the attribute";
    EXPECT_EQ(r->Dimensions[0].Type, DIMENSION_Angular);
    EXPECT_EQ(r->Dimensions[0].Flags, 66u);
    EXPECT_EQ(Dist(r->Dimensions[0].VertexPoint, C), 0.0);
    // The same drop with Preview at 0 is the end of the drag. It stores the value again and takes
    // the angular dimension away.
    r->HostData.Preview = 0;
    ASSERT_EQ(MoveArmYieldIntersectGrip(r, arm, nullptr, &near), 1);
    EXPECT_EQ(CountDimensions(r), 0) << "cleared when the drag ends";
    // An outer line bent round behind the centre: at most 135 degrees.
    sPLine &outer = arm->CalculatedEntry.OuterDefinitionLine;
    // 3 radians is about 172 degrees, well beyond the limit of 135. The new vertex extends the
    // outer line to this point, so the nearest point on the line really lies there.
    const sPoint behind = At(C, icr, std::atan2(arm->IntersectPoint.y - C.y, arm->IntersectPoint.x - C.x) + 3.0);
    outer.Add(&behind, 0.0, 0, 0, nullptr);
    // A radius that differs from the circle's shows whether the handler overwrites it. It fills
    // the radius in on first use and has to leave it alone from then on.
    arm->CalculatedEntry.YieldLineRadius = 1.0;
    ASSERT_EQ(MoveArmYieldIntersectGrip(r, arm, nullptr, &behind), 1);
    EXPECT_NEAR(arm->CalculatedEntry.YieldLineAngle, 135.0 * kDeg, 1e-12);
    EXPECT_EQ(arm->CalculatedEntry.YieldLineRadius, 1.0) << "kept once the angle is set";
    EXPECT_EQ(MoveArmYieldLineBulgeGrip(r, arm, nullptr, &near), 1);

    // The straight section: the drag beyond the adjusted alignment's end along its last segment.
    const double inbound = arm->BlendPointAngle;
    // The adjusted alignment ends at the intersect point, so 7 m further in gives a length of 7
    // and the 2 m sideways is ignored. A drop 3 m back upstream would give a negative length and
    // yields 0.
    sPoint drag = At(At(arm->IntersectPoint, Units(plan, 7.0), inbound), Units(plan, 2.0), inbound + GEN_HALF_PI);
    ASSERT_EQ(MoveArmStraightSectionGrip(r, arm, &drag), 1);
    EXPECT_NEAR(arm->StraightSectionLength, Units(plan, 7.0), Units(plan, 1e-8));
    drag = At(arm->IntersectPoint, Units(plan, 3.0), inbound + GEN_PI);
    ASSERT_EQ(MoveArmStraightSectionGrip(r, arm, &drag), 1);
    EXPECT_EQ(arm->StraightSectionLength, 0.0) << "behind the last vertex";
  }
}

// Lengths are measured along a line built here with known stations, so the expected values are
// plain differences. The record is a local one and the roundabout only supplies the context of the
// call.
TEST_F(GripHandlersTest, AdditionalAndTaperLaneLengths) {
  for (const Placement &p : kPlacements) {
    RoundaboutPlan plan;
    // The factor is set by hand because m and the line's points are converted before Placed is
    // called.
    plan.factor = p.factor;
    const double m = Units(plan, 1.0);
    const double b = p.rotation + 0.3;
    const sPoint origin{Units(plan, p.move.x), Units(plan, p.move.y), 0.0};
    // An inner line of 11 vertices every 10 m, from station 0 out at the far end to 100 m at IslandIntersect.
    sPLine inner;
    for (int k = 0; k <= 10; ++k) {
      const sPoint v = At(origin, 10.0 * k * m, b);
      inner.Add(&v, 0.0, 0, 0, nullptr);
    }
    JunctionRoundabout *r = Placed(plan, p);
    JunctionArmIntersect record{};
    record.IslandIntersect = Last(inner);
    sPLineVertex *v60 = inner.GetFirstVertex();
    // Six steps from the first vertex, which is station 0, lead to the vertex at station 60.
    for (int k = 0; k < 6; ++k) v60 = v60->Next;
    record.AdditionalLaneVertex = v60;
    const sPoint aside = At(origin, 0.5 * m, b + GEN_HALF_PI);
    // The length runs from the drop to the line's end at 100. A drop at 42 gives 58, while the 93
    // m from station 7 is held to 60. Drops at 62 and 70 lie past the vertex at station 60 and
    // give 0.
    struct {
      double station, expected;
    } cases[] = {{70.0, 0.0}, {62.0, 0.0}, {42.0, 58.0}, {7.0, 60.0}};
    for (const auto &c : cases) {
      // The value starts at -1, so a handler that returns success without writing it would fail
      // the check.
      double length = -1.0;
      const sPoint drag = At(aside, c.station * m, b);
      ASSERT_EQ(MoveArmAdditionalLaneGrip(r, &record, &length, &drag), 1);
      EXPECT_NEAR(length, c.expected * m, 1e-7 * m) << c.station;
    }
    // The taper: out along the line from the vertex where the lane reaches full width (60 m), where its
    // grip stands square to the line; nothing on the circle's side of it.
    record.AdditionalLaneGrip.Point = At(At(origin, 60.0 * m, b), 3.0 * m, b + GEN_HALF_PI);
    record.AdditionalLaneGrip.Associate = At(At(origin, 60.0 * m, b), -3.0 * m, b + GEN_HALF_PI);
    for (const auto &[station, expected] :
         std::vector<std::pair<double, double>>{{40.0, 20.0}, {58.0, 2.0}, {62.0, 0.0}, {90.0, 0.0}}) {
      // The taper is the distance from station 60 out to the drop: 60 - 40 = 20 and 60 - 58 = 2.
      // Drops at 62 and 90 are on the circle's side and give 0.
      double taper = -1.0;
      const sPoint drag = At(aside, station * m, b);
      ASSERT_EQ(MoveArmTaperLaneGrip(r, &record, &taper, &inner, &drag), 1);
      EXPECT_NEAR(taper, expected * m, 1e-7 * m) << station;
    }
    // A record without the vertex for the additional lane is refused, and the caller's length has
    // to stay as it was.
    JunctionArmIntersect none{};
    double length = 5.0;
    EXPECT_EQ(MoveArmAdditionalLaneGrip(r, &none, &length, &aside), -1);
    EXPECT_EQ(length, 5.0);
    // This line belongs to the test and to no arm, so the teardown would not find it.
    inner.Drop();
  }
}

// ---- Crossings and stripes -------------------------------------------------------------------------------

class GripMarkingsTest : public GripHandlersTest {
 protected:
  // A roundabout with straight laid lines; the first arm's inner definition line runs from its far end
  // to IslandIntersect = IntersectPoint.
  JunctionRoundabout *Layout(const Placement &p, RoundaboutPlan *plan) {
    plan->bearings = {0.0, 2.1, 4.2};
    plan->calculatedLines = true;
    JunctionRoundabout *r = Placed(*plan, p);
    arm_ = r->ArmTable[0].Arm;
    const sPLine &inner = arm_->CalculatedEntry.InnerDefinitionLine;
    // The record is completed by hand so that distances along the inner line start at its junction
    // end. Stations in the tests below are metres upstream from this point.
    arm_->EntryIntersect.IslandIntersect = Last(inner);
    // Both directions are read from the lines as laid, not from the plan. Up therefore gives the
    // matching point on either drive side and at each rotation.
    up_ = std::atan2(First(inner).y - Last(inner).y, First(inner).x - Last(inner).x);
    across_ = std::atan2(First(arm_->CalculatedEntry.OuterDefinitionLine).y - First(inner).y,
                         First(arm_->CalculatedEntry.OuterDefinitionLine).x - First(inner).x);
    return r;
  }
  // The point upstream of IslandIntersect by `along`, `out` across towards the outer line.
  sPoint Up(double along, double out) const {
    return At(At(arm_->EntryIntersect.IslandIntersect, along, up_), out, across_);
  }
  void Crossing(JunctionArmCrossing *c, double at, double width) const {
    const double lane = arm_->EntryLaneWidth;
    // Lays the two edges of a crossing from the inner line across one lane, at the given station
    // and at that station plus the width. Offset and Angle are not filled in, since those are for
    // the handler to write.
    for (auto [line, d] : {std::pair{&c->InnerLine, at}, std::pair{&c->OuterLine, at + width}}) {
      const sPoint a = Up(d, 0.0), b = Up(d, lane);
      line->Add(&a, 0.0, 0, 0, nullptr);
      line->Add(&b, 0.0, 0, 0, nullptr);
    }
    // The width is measured from this point, so it has to lie on the inner edge of the crossing.
    c->InnerGripPoint = Up(at, lane / 2.0);
    c->Width = width;
  }
  void Stripes(JunctionArmStripes *s, const std::vector<double> &at) const {
    const double lane = arm_->EntryLaneWidth;
    // Stripe 0 is the one nearest the junction when the stations are given in rising order.
    // Vertices are appended, so laying stripes twice into the same slots would lengthen the lines
    // already there.
    for (size_t k = 0; k < at.size(); ++k) {
      const sPoint a = Up(at[k], 0.0), b = Up(at[k], lane);
      s->StripeAlignment[k].Add(&a, 0.0, 0, 0, nullptr);
      s->StripeAlignment[k].Add(&b, 0.0, 0, 0, nullptr);
    }
  }
  // Layout sets these three. The helpers above read them, so it must run first, and each new
  // placement needs its own call.
  JunctionArm *arm_ = nullptr;
  double up_ = 0.0, across_ = 0.0;
};

TEST_F(GripMarkingsTest, CrossingOffsetWidthAndAngle) {
  for (const Placement &p : kPlacements) {
    RoundaboutPlan plan;
    plan.factor = p.factor;
    JunctionRoundabout *r = Layout(p, &plan);
    // The side factor is 1 for right-hand and -1 for left-hand traffic. It turns an angle measured
    // in the drawing into one with the same sense on both sides.
    const double m = Units(plan, 1.0), s = p.mirror ? -1.0 : 1.0;
    JunctionArmCrossing &c = arm_->EntryCrossing;
    Crossing(&c, 8.0 * m, 3.0 * m);
    JunctionArmIntersect &I = arm_->EntryIntersect;
    const sPLine &inner = arm_->CalculatedEntry.InnerDefinitionLine;
    ShowDimensions(r);
    // Offset: projected along the crossing's direction onto the inner line.
    sPoint drag = Up(12.5 * m, 2.0 * m);
    // Grips 140 to 142 set offset, width and angle, and 150 to 152 do the same with the opposite
    // side factor. The crossing to change is passed in, so the test can use one crossing for both
    // sets.
    ASSERT_EQ(MoveArmCrossingGrip(r, 140, &c, &I, &inner, -s, &drag), 1);
    EXPECT_NEAR(c.Offset, 12.5 * m, 1e-7 * m);
    EXPECT_EQ(CountDimensions(r), 1);
    // A skewed crossing: projected along its own direction, not square to the line.
    JunctionArmCrossing skew{};
    // The crossing leans 30 degrees and the drop lies 2 m along that lean from station 25.
    // Followed back along the crossing it gives 25, whereas a foot square to the inner line would
    // be about 2 x sin 30 = 1 m off.
    const sPoint s0 = Up(20.0 * m, 0.0), s1 = At(s0, 4.0 * m, across_ + 30.0 * kDeg);
    skew.InnerLine.Add(&s0, 0.0, 0, 0, nullptr);
    skew.InnerLine.Add(&s1, 0.0, 0, 0, nullptr);
    drag = At(Up(25.0 * m, 0.0), 2.0 * m, across_ + 30.0 * kDeg);
    ASSERT_EQ(MoveArmCrossingGrip(r, 150, &skew, &I, &inner, s, &drag), 1);
    EXPECT_NEAR(skew.Offset, 25.0 * m, 1e-7 * m);
    // The local crossing is not part of an arm, so its line is released here.
    skew.InnerLine.Drop();
    // Width: square to the crossing from its inner grip point.
    drag = Up(11.0 * m, 1.0 * m);
    // The inner grip point is at 8 m and the drop at 11, so the width is 3 m. The sideways part of
    // the drop does not count.
    ASSERT_EQ(MoveArmCrossingGrip(r, 141, &c, &I, &inner, -s, &drag), 1);
    EXPECT_NEAR(c.Width, 3.0 * m, 1e-7 * m);
    // On the centre's side of the crossing: the standard's minimum, else its default, else unchanged.
    auto standard = std::make_unique<JunctionStandard>();
    standard->Type = JUNCTION_Roundabout;
    // The roundabout gets a plain pointer while the test keeps ownership. It is set back to null
    // below, before the standard goes out of scope at the end of the round.
    r->Standard = standard.get();
    DesignStandardsValue &width = standard->Roundabout.Crossing[0].Width;
    // The standard's figures here are in millionths of a metre: 2000000 stands for the 2 m minimum
    // and 2500000 for the 2.5 m default, whatever the drawing factor. The drop at 2 m is nearer
    // the junction than the crossing at 8, so no width can be measured and these values step in.
    width = DesignStandardsValue{DSV_Min | DSV_Default, 2000000, 0, 2500000};
    drag = Up(2.0 * m, 1.0 * m);
    ASSERT_EQ(MoveArmCrossingGrip(r, 151, &c, &I, &inner, s, &drag), 1);
    EXPECT_NEAR(c.Width, 2.0 * m, 1e-9 * m);
    // The flag for a minimum is still set, but a value of 0 does not count as one, so the default
    // is used.
    width.MinValue = 0;
    ASSERT_EQ(MoveArmCrossingGrip(r, 141, &c, &I, &inner, -s, &drag), 1);
    EXPECT_NEAR(c.Width, 2.5 * m, 1e-9 * m) << "no positive minimum: the default";
    r->Standard = nullptr;
    // With no standard there is nothing to fall back on. The odd value 7, in plain drawing units,
    // shows that the width is left untouched.
    c.Width = 7.0;
    ASSERT_EQ(MoveArmCrossingGrip(r, 141, &c, &I, &inner, -s, &drag), 1);
    EXPECT_EQ(c.Width, 7.0);
    // Angle: from the inner line's direction to the drag, within 45 degrees, times the side factor.
    const double toward = across_;
    // The drop is placed by its turn from the direction across the lane. Turns of 20 and -30
    // degrees pass unchanged, 80 is held to 45, and the side factor -1 reverses the sign after the
    // limit.
    for (const auto &[turn, expected] : std::vector<std::pair<double, double>>{{20.0, 20.0}, {-30.0, -30.0}, {80.0, 45.0}}) {
      const sPoint a = At(First(c.InnerLine), 5.0 * m, toward + turn * kDeg);
      ASSERT_EQ(MoveArmCrossingGrip(r, 142, &c, &I, &inner, 1.0, &a), 1);
      EXPECT_NEAR(c.Angle, expected * kDeg, 1e-9) << turn;
      ASSERT_EQ(MoveArmCrossingGrip(r, 152, &c, &I, &inner, -1.0, &a), 1);
      EXPECT_NEAR(c.Angle, -expected * kDeg, 1e-9) << turn;
    }
    // A crossing without lines has no direction to measure by and is refused, just as a null
    // crossing is.
    JunctionArmCrossing empty{};
    EXPECT_EQ(MoveArmCrossingGrip(r, 141, &empty, &I, &inner, s, &drag), -1);
    EXPECT_EQ(MoveArmCrossingGrip(r, 140, nullptr, &I, &inner, s, &drag), -1);
  }
}

TEST_F(GripMarkingsTest, StripeOffsetsSpacingsAndAngle) {
  for (const Placement &p : kPlacements) {
    RoundaboutPlan plan;
    plan.factor = p.factor;
    JunctionRoundabout *r = Layout(p, &plan);
    const double m = Units(plan, 1.0), s = p.mirror ? -1.0 : 1.0;
    JunctionArmStripes &st = arm_->EntryRumbleStrip;
    const sPLine &inner = arm_->CalculatedEntry.InnerDefinitionLine, &outer = arm_->CalculatedEntry.OuterDefinitionLine;
    JunctionArmIntersect &I = arm_->EntryIntersect;
    // Restores a consistent set: stripes from 10 to 13 m, hence a length of 3, and 1 m spacing at
    // both ends. Each case starts from it, because one drag can change two of the fields.
    auto reset = [&] {
      st.InnerOffset = 10.0 * m;
      st.OuterOffset = 13.0 * m;
      st.Length = 3.0 * m;
      st.InnerSpacing = st.OuterSpacing = 1.0 * m;
      st.Angle = 0.0;
    };
    // One stripe: its grips do nothing.
    Stripes(&st, {10.0 * m});
    reset();
    sPoint drag = Up(11.5 * m, 1.0 * m);
    // The call succeeds although nothing is changed, so callers cannot take the result 1 as a sign
    // of a new value.
    ASSERT_EQ(MoveArmStripesGrip(r, &st, 160, &inner, &outer, &I, s, &drag), 1);
    EXPECT_EQ(st.InnerOffset, 10.0 * m);
    // The single stripe is dropped before four are laid, as the helper appends and slot 0 would
    // otherwise hold two stripes in one line.
    DropsPLineVertexList(&st.StripeAlignment[0]);
    Stripes(&st, {10.0 * m, 11.0 * m, 12.0 * m, 13.0 * m});
    ShowDimensions(r);
    // A row holds the grip, the station of the drop and the field to read. Grip 160 at 20 is held
    // to 12, 1 m short of the outer offset. Grip 161 at 11.7 gives 11.7 - 10 = 1.7, and at 10.1
    // the 0.1 m is raised to 0.3. Grip 162 measures back from 13 in the same way.
    struct Case {
      int32_t grip;
      double at;
      double JunctionArmStripes::*value;
      double expected;
    } cases[] = {
        {160, 11.5, &JunctionArmStripes::InnerOffset, 11.5},  {160, 20.0, &JunctionArmStripes::InnerOffset, 12.0},
        {160, -3.0, &JunctionArmStripes::InnerOffset, 0.0},   {161, 11.7, &JunctionArmStripes::InnerSpacing, 1.7},
        {161, 10.1, &JunctionArmStripes::InnerSpacing, 0.3},  {161, 4.0, &JunctionArmStripes::InnerSpacing, 0.3},
        {162, 12.0, &JunctionArmStripes::OuterSpacing, 1.0},  {162, 12.9, &JunctionArmStripes::OuterSpacing, 0.3},
        {163, 2.0, &JunctionArmStripes::OuterOffset, 3.0},    {163, 2.0, &JunctionArmStripes::InnerOffset, 0.0},
        {163, 15.0, &JunctionArmStripes::OuterOffset, 15.0},  {163, 15.0, &JunctionArmStripes::InnerOffset, 12.0},
    };
    for (const Case &c : cases) {
      reset();
      drag = Up(c.at * m, 1.5 * m);
      r->HostData.Preview = 1;
      ASSERT_EQ(MoveArmStripesGrip(r, &st, c.grip, &inner, &outer, &I, s, &drag), 1);
      EXPECT_NEAR(st.*c.value, c.expected * m, 1e-7 * m) << c.grip << " at " << c.at;
      // Bit value 4 is set while the drag is going on and taken away by the call that ends it, so
      // both calls are needed for each case.
      EXPECT_TRUE(r->HUDData.Flags2 & 4u);
      r->HostData.Preview = 0;
      ASSERT_EQ(MoveArmStripesGrip(r, &st, c.grip, &inner, &outer, &I, s, &drag), 1);
      EXPECT_FALSE(r->HUDData.Flags2 & 4u);
      EXPECT_EQ(CountDimensions(r), 0) << "cleared at the end of the drag";
    }
    // No room for the inner offset: nothing changes.
    reset();
    // With the outer offset at 0.5 m there is no valid range left for the inner one. The handler
    // leaves it at 10 m and does not force it to a limit.
    st.OuterOffset = 0.5 * m;
    drag = Up(5.0 * m, 1.0 * m);
    ASSERT_EQ(MoveArmStripesGrip(r, &st, 170, &inner, &outer, &I, s, &drag), 1);
    EXPECT_EQ(st.InnerOffset, 10.0 * m);
    // The outer offset beyond the outer line's first vertex: held at that vertex's station (80 m), where
    // the inner line alone would reach 100 m.
    sPLine &outerLine = arm_->CalculatedEntry.OuterDefinitionLine;
    sPoint shortStart{};
    ASSERT_TRUE(jtn_grip::StationOf(&outerLine, Up(80.0 * m, 3.0 * m), nullptr, &shortStart));
    // Shortens the outer line by moving its first vertex in to station 80, while the inner line
    // keeps its full length. The drop at 95 is then held to 80, and the inner offset follows at 80
    // - 3 = 77.
    outerLine.GetFirstVertex()->Point = shortStart;
    reset();
    drag = Up(95.0 * m, 1.5 * m);
    ASSERT_EQ(MoveArmStripesGrip(r, &st, 163, &inner, &outer, &I, s, &drag), 1);
    EXPECT_NEAR(st.OuterOffset, 80.0 * m, 1e-6 * m);
    EXPECT_NEAR(st.InnerOffset, 77.0 * m, 1e-6 * m);
    // The angle: less s x the turn from the farthest stripe's direction, within 45 degrees.
    for (const auto &[turn, expected] : std::vector<std::pair<double, double>>{{10.0, -10.0}, {-60.0, 45.0}}) {
      reset();
      drag = At(Up(13.0 * m, 0.0), 2.0 * m, across_ + turn * kDeg);
      ASSERT_EQ(MoveArmStripesGrip(r, &st, 164, &inner, &outer, &I, s, &drag), 1);
      EXPECT_NEAR(st.Angle, s * expected * kDeg, 1e-9) << turn;
    }
  }
}

// ---- The splitter island ---------------------------------------------------------------------------------

TEST_F(GripHandlersTest, TailClampMovesOnlyPointsOnTheWrongSideOrTooNear) {
  RoundaboutPlan plan;
  plan.bearings = {0.0, 2.0, 4.0};
  for (const Placement &p : kPlacements) {
    JunctionRoundabout *r = Placed(plan, p);
    JunctionArm *arm = r->ArmTable[0].Arm;
    const double m = Units(plan, 1.0), s = p.mirror ? -1.0 : 1.0;
    // The two fillets differ so that the result shows which one was used as the least distance.
    arm->SplitterIsland.ArcGroups[ISLAND_Nose].FilletRadius = 0.5 * m;
    arm->SplitterIsland.ArcGroups[ISLAND_SecondNose].FilletRadius = 0.8 * m;
    const double b = p.rotation + 1.0;
    const sPoint exit = At(r->Location, 200.0 * m, b), entry = At(exit, 6.0 * m, b + 0.5);
    // The line runs from the exit centre to the entry centre, and the tail has to stay on one side
    // of it. Which side that is depends on the drive side, hence the factor s.
    const double a = b + 0.5, allowed = a - s * GEN_HALF_PI;
    // A tail centre must lie on the allowed side by at least its fillet radius. So 3 m and 0.6 m
    // stay put, while 0.2 m and -4 m are moved to 0.5. With the second fillet chosen, 0.2 m moves
    // to 0.8 instead.
    struct {
      double along, off;  // off: metres on the allowed side (negative: the other)
      bool tail, moved;
      double after;       // distance from the line afterwards
    } cases[] = {{2.0, 3.0, true, false, 3.0}, {2.0, 0.2, true, true, 0.5}, {2.0, 0.2, false, true, 0.8},
                 {2.0, -4.0, true, true, 0.5}, {2.0, 0.6, true, false, 0.6}};
    for (const auto &c : cases) {
      sPoint q = At(At(exit, c.along * m, a), c.off * m, allowed);
      EXPECT_EQ(ClampIslandTailPoint(r, arm, &exit, &entry, &q, c.tail), c.moved) << c.off;
      // The signed distance from the line, in metres, found by projecting onto the allowed
      // direction. A point left on the wrong side would come out negative and fail, which an
      // unsigned distance would hide.
      const double side = ((q.x - exit.x) * std::cos(allowed) + (q.y - exit.y) * std::sin(allowed)) / m;
      EXPECT_NEAR(side, c.after, 1e-9) << c.off;
    }
  }
}

// Follows one arm through a series of drags: entry corner, length, exit corner, tail and refuge.
// The steps share the island, so each one starts from the geometry that the previous one left, and
// their order matters.
TEST_F(GripHandlersTest, IslandGripsHoldTheirCentresAndMeasureOffsets) {
  RoundaboutPlan plan;
  plan.bearings = {0.1, 2.2, 4.3};
  plan.centreGap = 6.0;
  for (const Placement &p : kPlacements) {
    JunctionRoundabout *r = Calculated(plan, p, true);
    JunctionArm *arm = r->ArmTable[0].Arm;
    JunctionIsland &island = arm->SplitterIsland;
    JunctionIslandArcGroup &entry = island.ArcGroups[ISLAND_EntryCorner];
    const double icr = r->InscribedCircleRadius(), m = Units(plan, 1.0);
    // Inside the inscribed circle on the arm's bearing: onto the circle.
    sPoint u{};
    ASSERT_TRUE(jtn_grip::UnitFrom(r->Location, arm->IntersectPoint, &u));
    // A drop 3 m inside the circle is moved out to it along the same bearing.
    const sPoint inside = jtn_grip::AddScaled(r->Location, u, icr - 3.0 * m);
    island.Flags2 = 0xFF;
    arm->CalculationFlags = 0xFFFF;
    r->CalculationState = 0xFF;
    ASSERT_EQ(MoveIslandCentreGrip(r, arm, 200, &entry, &entry.Centre, 3, &inside), 1);
    EXPECT_NEAR(Dist(entry.Centre, r->Location), icr, 1e-6 * m);
    // At the entry corner OffsetB is the radial offset and OffsetA the one from the line. On the
    // circle the radial distance is 0, so taking off the fillet leaves a negative value, which is
    // kept and not raised to 0.
    EXPECT_NEAR(entry.OffsetB, -entry.FilletRadius, 1e-6 * m) << "radial offset less the fillet, negative";
    ASSERT_NE(entry.LineA, nullptr);
    const std::vector<sPoint> lineA = island_reference::Tessellate(*entry.LineA);
    // The offset from the line is the centre's distance to it less the fillet, and unlike the
    // radial one it is held at 0 or more. The distance is measured here on the tessellated line,
    // apart from the module.
    EXPECT_NEAR(entry.OffsetA, std::max(0.0, island_reference::DistToPoints(lineA, entry.Centre) - entry.FilletRadius),
                1e-6 * m);
    EXPECT_EQ(island.Flags2, 0xFFu & ~56u);
    EXPECT_EQ(arm->CalculationFlags, 0xFFFFu & ~0x800u);
    // Only the lowest bit of the state is cleared, so an island drag sends less back for
    // calculation than a cross-section drag, which clears the state completely.
    EXPECT_EQ(r->CalculationState, 0xFEu);
    // The island length: to the drag point's place on the adjusted alignment, plus the first tail fillet.
    const double along = 15.0 * m;
    sPoint out{};
    ASSERT_TRUE(jtn_grip::UnitFrom(arm->IntersectPoint, arm->BlendPoint, &out));
    const sPoint drag = jtn_grip::AddScaled(arm->IntersectPoint, out, along);
    ASSERT_EQ(MoveIslandLengthGrip(r, arm, &drag), 1);
    sPoint Q{};
    ASSERT_TRUE(jtn_grip::StationOf(&arm->AdjustedAlignment, drag, nullptr, &Q));
    // The length reaches to the end of the nose and not just to its centre, hence the added fillet
    // radius.
    EXPECT_NEAR(island.IslandLength, Dist(arm->IntersectPoint, Q) + island.ArcGroups[ISLAND_Nose].FilletRadius,
                1e-6 * m);
    // Guards the comparison above: had the point been projected to the near end of the alignment,
    // both sides could agree on a length of almost nothing.
    EXPECT_GT(island.IslandLength, 10.0 * m);
    // The exit centre dragged onto the exit carriageway: held on the exit's extended inner line, its
    // offset from that line 0 and its radial offset the drag's distance beyond the circle less the fillet.
    JunctionIslandArcGroup &exit = island.ArcGroups[ISLAND_ExitCorner];
    const sPLine &exitLine = arm->CalculatedExit.ExtendedInnerLine;
    const std::vector<sPoint> exitPoints = island_reference::Tessellate(exitLine);
    sPoint onExit{};
    ASSERT_TRUE(jtn_grip::StationOf(&exitLine, exit.Centre, nullptr, &onExit));
    // The direction runs from the exit centre through its nearest point on the line, so going 4 m
    // further lands beyond the line whichever side the exit is on.
    sPoint outward{};
    ASSERT_TRUE(jtn_grip::UnitFrom(exit.Centre, onExit, &outward));
    const sPoint carriageway = jtn_grip::AddScaled(onExit, outward, 4.0 * m);
    ShowDimensions(r);
    ASSERT_EQ(MoveIslandCentreGrip(r, arm, 201, &exit, &exit.Centre, 3, &carriageway), 1);
    EXPECT_NEAR(island_reference::DistToPoints(exitPoints, exit.Centre), 0.0, 1e-6 * m);
    EXPECT_EQ(exit.OffsetB, 0.0);
    // At the exit corner the two offsets change places: OffsetA is the radial one and OffsetB the
    // one from the line. Code that treats both corners alike must allow for this swap.
    EXPECT_NEAR(exit.OffsetA, std::max(0.0, Dist(exit.Centre, r->Location) - icr) - exit.FilletRadius, 1e-6 * m);
    for (const MelbrinDimension &d : r->Dimensions)
      if (d.Type != DIMENSION_Free) EXPECT_EQ(std::u16string(d.Format), u"%.3f");
    r->HostData.Preview = 0;
    // The tail grip: the island length, then the first tail centre held against the corners' line.
    ASSERT_EQ(MoveIslandTailGrip(r, arm, 0, &drag), 1);
    // Dragging the first tail point gives the second nose the fillet of the first. They started
    // out equal, so this also fails if just one of them is changed.
    EXPECT_EQ(island.ArcGroups[ISLAND_SecondNose].FilletRadius, island.ArcGroups[ISLAND_Nose].FilletRadius);
    EXPECT_EQ(CountDimensions(r), 0) << "cleared at the end of the drag";
    EXPECT_GE(island.ArcGroups[ISLAND_Nose].OffsetB, 0.0);
    // The refuge width: twice the drag's distance from the refuge line less the old width.
    JunctionArmIslandCrossing &refuge = island.Crossing;
    refuge.RefugePoint[0] = At(arm->IntersectPoint, 5.0 * m, 0.0);
    refuge.RefugePoint[1] = At(arm->IntersectPoint, 5.0 * m, 1.0);
    // The drop is 3 m from the refuge line, so the new width is 2 x 3 - 2 = 4 m. The two points
    // are set by hand merely to give that line a direction.
    refuge.RefugeWidth = 2.0 * m;
    const sPoint dragRefuge = At(refuge.RefugePoint[0], 3.0 * m, CalcAngle(&refuge.RefugePoint[0], &refuge.RefugePoint[1]) + GEN_HALF_PI);
    ASSERT_EQ(MoveIslandRefugeWidthGrip(r, arm, false, &dragRefuge), 1);
    EXPECT_NEAR(refuge.RefugeWidth, 4.0 * m, 1e-6 * m);
    // The other refuge line is defined by two equal points and has no direction to measure from,
    // so the grip is refused.
    EXPECT_EQ(MoveIslandRefugeWidthGrip(r, arm, true, &dragRefuge), -1) << "third and fourth points coincide";
  }
}

// ---- Display tables -------------------------------------------------------------------------------------

TEST_F(GripHandlersTest, DisplayTableGripsLeaveTheCalculationAlone) {
  RoundaboutPlan plan;
  plan.bearings = {0.0, 2.0, 4.0};
  for (const Placement &p : kPlacements) {
    JunctionRoundabout *r = Placed(plan, p);
    JunctionArm *arm = r->ArmTable[1].Arm;
    const double m = Units(plan, 1.0);
    arm->EntryIntersect.IslandIntersect = arm->IntersectPoint;
    // The arm's table is placed relative to the line from IslandIntersect to PointB. Its length of
    // 7 m is the reference distance used further down.
    arm->EntryIntersect.PointB = At(arm->IntersectPoint, 7.0 * m, p.rotation + 1.9);
    // A mixed bit pattern, so that clearing as well as setting a bit would be noticed. Moving a
    // display table must not cause the junction to be calculated again.
    r->CalculationState = 0x5A;
    r->HostData.Preview = 1;
    const sPoint to = At(arm->IntersectPoint, 23.0 * m, p.rotation - 0.4);
    ASSERT_EQ(MoveArmHUDLocationGrip(r, arm, &to), 1);
    EXPECT_TRUE(r->HUDData.Flags2 & 4u);
    sPoint back{};
    // The place is stored relative to the arm, as a ratio and an angle, so reading it back checks
    // both directions of that conversion.
    ASSERT_EQ(GetArmHUDDefaultLocation(r, arm, &back), 1);
    EXPECT_NEAR(Dist(back, to), 0.0, 1e-9 * 23.0 * m);
    r->HostData.Preview = 0;
    ASSERT_EQ(MoveJunctionHUDLocationGrip(r, &to), 1);
    EXPECT_FALSE(r->HUDData.Flags2 & 4u);
    ASSERT_EQ(RotateHUDGrip(r, nullptr, &to, 315), 1);
    // The remainder against 45 degrees is near 0 for a multiple of 45, wherever the table is
    // dragged. With no arm given, the junction's own table is turned.
    EXPECT_NEAR(std::remainder(r->HUDData.Display.Rotation, GEN_PI / 4.0), 0.0, 1e-9) << "stepped";
    ASSERT_EQ(RotateHUDGrip(r, arm, &to, 316), 1);
    EXPECT_EQ(ZoomArmHUDGrip(r, arm, &to), -1) << "a table without its anchors refuses the zoom";
    EXPECT_EQ(r->CalculationState, 0x5Au);
    // Without a ratio the table stands 1.4 times the reference distance out.
    arm->HUD.Ratio = 0.0;
    arm->HUD.OffsetAngle = 0.0;
    ASSERT_EQ(GetArmHUDDefaultLocation(r, arm, &back), 1);
    EXPECT_NEAR(Dist(back, At(arm->IntersectPoint, 9.8 * m, p.rotation + 1.9)), 0.0, 1e-9 * m);
  }
  EXPECT_EQ(MoveJunctionHUDLocationGrip(nullptr, nullptr), -1);
  EXPECT_EQ(GetArmHUDDefaultLocation(nullptr, nullptr, nullptr), -1);
}

// ---- Refusals ---------------------------------------------------------------------------------------------

TEST_F(GripHandlersTest, HandlersGivenNoArmOrRecordRefuse) {
  RoundaboutPlan plan;
  plan.bearings = {0.0, 2.0, 4.0};
  // These arms have no calculated entry, which two of the checks below rely on: there the arm is
  // valid and the handler still has to refuse.
  JunctionRoundabout *r = Make(plan);
  const sPoint p{1.0, 2.0, 0.0};
  double length = 0.0;
  JunctionArmStripes stripes{};
  sPLine line;
  EXPECT_EQ(MoveJunctionCentreGrip(nullptr, &p), -1);
  EXPECT_EQ(MoveInscribedCircleGrip(r, nullptr), -1);
  EXPECT_EQ(MoveArmAlignmentVertex(r, r->ArmTable[0].Arm, nullptr, &p, &p), -1);
  EXPECT_EQ(MoveArmDeflectionGrip(r, nullptr, &p), -1);
  EXPECT_EQ(MoveArmLineRadiusGrip(r, nullptr, true, &p, &p), -1);
  EXPECT_EQ(MoveArmInterArmRadiusGrip(r, nullptr, &p, &p), -1);
  EXPECT_EQ(MoveArmSplitterRadiusGrip(r, nullptr, false, &p, &p), -1);
  EXPECT_EQ(MoveArmEntryRoadWidthGrip(r, nullptr, &p), -1);
  EXPECT_EQ(MoveArmEntryRoadWidthGrip(r, r->ArmTable[0].Arm, &p), -1) << "no calculated entry";
  EXPECT_EQ(MoveArmCentralGapWidthGrip(r, nullptr, &p, &p), -1);
  EXPECT_EQ(MoveArmYieldIntersectGrip(r, r->ArmTable[0].Arm, &p, &p), -1) << "no calculated entry";
  EXPECT_EQ(MoveArmAdditionalLaneGrip(r, nullptr, &length, &p), -1);
  EXPECT_EQ(MoveArmTaperLaneGrip(r, nullptr, &length, &line, &p), -1);
  EXPECT_EQ(MoveArmStraightSectionGrip(r, nullptr, &p), -1);
  EXPECT_EQ(MoveArmStripesGrip(r, &stripes, 160, &line, &line, nullptr, 1.0, &p), -1);
  EXPECT_EQ(MoveIslandCentreGrip(r, nullptr, 200, nullptr, nullptr, 3, &p), -1);
  EXPECT_EQ(MoveIslandLengthGrip(r, nullptr, &p), -1);
  EXPECT_EQ(MoveIslandTailGrip(r, nullptr, 0, &p), -1);
  EXPECT_EQ(MoveIslandRefugeWidthGrip(r, nullptr, true, &p), -1);
  EXPECT_EQ(MoveArmHUDLocationGrip(r, nullptr, &p), -1);
  EXPECT_FALSE(ClampIslandTailPoint(r, nullptr, &p, &p, nullptr, true));
  // A vertex of an arm's alignment moved: only bit value 64 of the arm's flags and no state kept.
  JunctionArm *arm = r->ArmTable[0].Arm;
  arm->CalculationFlags = 0xFFu;
  r->CalculationState = 0xFF;
  ASSERT_EQ(MoveArmAlignmentVertex(r, arm, arm->Alignment.GetFirstVertex(), &p, &p), 1);
  // The vertex takes the drop point as it is, here x = 1. Since the alignment feeds the whole
  // calculation, the complete state is cleared along with the arm's flags.
  EXPECT_EQ(arm->Alignment.GetFirstVertex()->Point.x, 1.0);
  EXPECT_EQ(arm->CalculationFlags, 64u);
  EXPECT_EQ(r->CalculationState, 0u);
}

// ---- Road-surface station grips ----------------------------------------------------------------------------

TEST_F(GripHandlersTest, CrownLineGripsClampSwapAndShowTheirDimension) {
  RoundaboutPlan plan;
  plan.bearings = {0.3, 2.3, 4.3};
  for (const Placement &p : kPlacements) {
    JunctionRoundabout *r = Placed(plan, p);
    ShowDimensions(r);
    // The crown line fractions run across the ring from the apron edge, 0, to the inscribed
    // circle, 1. The radius of a crown line is therefore r0 + w x fraction.
    const double r0 = r->CentreIslandDiameter / 2.0 + r->ApronWidth, w = r->InscribedCircleRadius() - r0;
    // The primary fraction never ends below the secondary one in these rows. Dropping the primary
    // at 0.2 under a secondary of 0.3 leaves 0.3 and 0.2, so the lines trade places. Where both
    // would meet, the secondary becomes half the primary, as 0.3 and 0.15.
    struct Case {
      int32_t id;
      double across;  // fraction of W from the apron edge where the grip is dropped
      double primary, secondary;  // before
      double wantPrimary, wantSecondary;
    } cases[] = {
        {400, -0.2, 0.6, 0.0005, 0.001, 0.0005},  // inside the apron edge: the least fraction
        {400, 1.4, 0.6, 0.3, 1.0, 0.3},            // beyond the inscribed circle: all of it
        {400, 0.2, 0.6, 0.3, 0.3, 0.2},            // below the secondary: the two swap
        {400, 0.3, 0.6, -1.0, 0.3, 0.15},          // onto the secondary: it is halved
        {401, 0.8, 0.6, 0.3, 0.8, 0.6},            // the secondary past the primary: they swap
        {401, 0.6, -1.0, 0.3, 0.6, 0.3},           // onto the primary: half of it
        {401, 0.45, 0.6, 0.3, 0.6, 0.45},
    };
    for (const bool ctrl : {false, true}) {
      PlatformSetKeyDown(kVK_CONTROL, ctrl);
      for (const Case &c : cases) {
        const double bearing = 0.7;
        const double distance = r0 + c.across * w;
        sPoint at = At(r->Location, distance, bearing);
        // -1: exactly the fraction of the drop point.
        const double onto = GetRoundelCrownLinePosition(r, &at);
        r->CrownLines.Primary.Fraction = c.primary < 0.0 ? onto : c.primary;
        r->CrownLines.Secondary.Fraction = c.secondary < 0.0 ? onto : c.secondary;
        r->CalculationState = 0x3F;
        // Dimensions of the previous case are removed, so that the count of 1 below belongs to
        // this drag.
        ClearJunctionDimensions(r, 0);
        DwgEntityGrip grip{};
        grip.GripType = uint32_t(c.id);
        // The drop goes through the junction's general grip entry, so the routing by grip number
        // is tested along with the handler.
        ASSERT_EQ(ProcessJunctionGrip(r, &grip, &at), 1);
        EXPECT_NEAR(r->CrownLines.Primary.Fraction, c.wantPrimary, 1e-9) << c.id << " " << c.across;
        EXPECT_NEAR(r->CrownLines.Secondary.Fraction, c.wantSecondary, 1e-9) << c.id << " " << c.across;
        EXPECT_EQ(r->CalculationState, 0u);
        ASSERT_EQ(CountDimensions(r), 1);
        // The dimension shows the line the grip stands for as it is after the swap. Grip 400
        // dropped at 0.2 under a secondary of 0.3 therefore shows 0.3 and not the place of the
        // drop.
        const double f = c.id == 400 ? r->CrownLines.Primary.Fraction : r->CrownLines.Secondary.Fraction;
        const MelbrinDimension &d = r->Dimensions[0];
        EXPECT_NEAR(Dist(d.StartPoint, r->Location), r0, 1e-6 * w);
        EXPECT_NEAR(Dist(d.EndPoint, r->Location), r0 + w * f, 1e-6 * w);
        EXPECT_NEAR(d.Value, ctrl ? w * f : f * 100.0, 1e-6 * (ctrl ? w : 1.0)) << ctrl;
        // A distance in the default distance format with Ctrl, else a percentage.
        EXPECT_EQ(std::u16string(d.Format) == u"%.0f%%", !ctrl) << ctrl;
      }
    }
    PlatformSetKeyDown(kVK_CONTROL, false);
  }
}

// Grips 402 and 403 store how far back along the arm's alignment from the side's H1 vertex the dropped
// point lies, held so that the approach point stays d x f from the alignment's end; their dimension runs
// from the island intersect to that point along the side's edge (a length to the end of the alignment),
// or with Ctrl from the blend point to the edge (the dropped point's station).
TEST_F(GripHandlersTest, StationOffsetGripsMeasureBackAlongTheAlignment) {
  RoundaboutPlan plan;
  plan.bearings = {0.3, 2.3, 4.3};
  for (const Placement &p : kPlacements) {
    JunctionRoundabout *r = Calculated(plan, p, false);
    ShowDimensions(r);
    JunctionArm *a = r->ArmTable[1].Arm;
    // Stations along the arm's alignment, measured here on its chords.
    std::vector<sPoint> al;
    // The vertices run from the arm's far end to the junction, so a higher station is nearer the
    // circle.
    for (const sPLineVertex *v = a->AdjustedAlignment.GetFirstVertex(); v; v = v->NextVertex()) al.push_back(v->Point);
    ASSERT_GE(al.size(), 2u);
    // Finds the nearest foot on the chords and returns its distance from the start. The parameter
    // t is held to each piece, so a point beyond the ends counts as the end itself.
    auto stationOf = [&](const sPoint &q) {
      double along = 0.0, best = 1e300, at = 0.0;
      for (size_t k = 1; k < al.size(); ++k) {
        const double piece = Dist(al[k - 1], al[k]);
        const double t = std::clamp(((q.x - al[k - 1].x) * (al[k].x - al[k - 1].x) +
                                     (q.y - al[k - 1].y) * (al[k].y - al[k - 1].y)) / (piece * piece), 0.0, 1.0);
        const sPoint foot{al[k - 1].x + t * (al[k].x - al[k - 1].x), al[k - 1].y + t * (al[k].y - al[k - 1].y), 0.0};
        if (const double d = Dist(q, foot); d < best) best = d, at = along + t * piece;
        along += piece;
      }
      return at;
    };
    double length = 0.0;
    for (size_t k = 1; k < al.size(); ++k) length += Dist(al[k - 1], al[k]);
    for (const int32_t id : {402, 403}) {
      const bool entry = id == 402;
      JunctionArmIntersect &x = entry ? a->EntryIntersect : a->ExitIntersect;
      const sPLine &edge = entry ? a->CalculatedEntry.ExtendedInnerLine : a->CalculatedExit.ExtendedInnerLine;
      // The offset is measured from this vertex, and the pointer is followed in the next line, so
      // the test has to stop here without it.
      ASSERT_NE(x.H1Vertex, nullptr) << id;
      const double s1 = stationOf(x.H1Vertex->Point), d = Dist(x.IslandIntersect, x.PointB);
      const double dir = std::atan2(al.back().y - al.front().y, al.back().x - al.front().x);
      // Positive values lie back from H1 towards the arm's far end, and -3 lies on the junction
      // side and gives a negative offset. The last two rows are counted from the alignment's end,
      // 1 m short of it, to bring the limit into play.
      struct Case {
        double back;      // metres back from H1's station where the grip is dropped
        double fraction;  // the side's mouth fraction
        bool fromEnd;     // back from the alignment's end instead
      } cases[] = {{7.0, 0.0, false}, {2.5, 0.5, false}, {-3.0, 0.0, false}, {1.0, 1.0, true}, {1.0, 0.1, true}};
      int held = 0;
      for (const bool ctrl : {false, true}) {
        PlatformSetKeyDown(kVK_CONTROL, ctrl);
        for (const Case &c : cases) {
          a->FractionGrips[entry ? 0 : 1].Fraction = c.fraction;
          const double s2 = (c.fromEnd ? length : s1) - Units(plan, c.back);
          // The alignment is treated as straight from its first to its last vertex. The 1.5 m to
          // the side must have no effect on the stored offset.
          const sPoint at = At(At(al.front(), s2, dir), Units(plan, 1.5), dir + GEN_HALF_PI);
          r->CalculationState = 0x3F;
          ClearJunctionDimensions(r, 0);
          DwgEntityGrip grip{};
          grip.GripType = uint32_t(id);
          grip.GripIndex = 1;
          ASSERT_EQ(ProcessJunctionGrip(r, &grip, &at), 1);
          double want = s1 - s2;
          // The rest of the alignment after the approach point must be at least d x fraction. For
          // example, with H1 at 50, a length of 60, d = 6, fraction 1 and a drop at 59, only 1 m
          // is left, so the offset becomes 50 - (60 - 6) = -4.
          if (d * c.fraction > length - (s1 - want)) want = s1 - (length - d * c.fraction), ++held;
          const double offset = a->OffsetGrips[entry ? 0 : 1].Offset;
          EXPECT_NEAR(offset, want, Units(plan, 1e-6)) << id << " " << c.back << " " << c.fraction;
          EXPECT_GE(length - (s1 - offset), d * c.fraction - Units(plan, 1e-6)) << id;
          EXPECT_EQ(r->CalculationState, 0u);
          ASSERT_EQ(CountDimensions(r), 1);
          const MelbrinDimension &dim = r->Dimensions[0];
          // The edge may be curved, so it is tessellated finely and the distance is taken to the
          // pieces between points, not to the points alone.
          const std::vector<sPoint> pts = island_reference::Tessellate(edge, 64);
          double off = 1e300;
          for (size_t k = 1; k < pts.size(); ++k)
            off = std::min(off, island_reference::DistToSegment(dim.EndPoint, pts[k - 1], pts[k]));
          EXPECT_LT(off, Units(plan, 1e-5)) << id << " the dimension ends on the edge";
          if (ctrl) {
            EXPECT_LT(Dist(dim.StartPoint, a->BlendPoint), Units(plan, 1e-6)) << id;
            // With Ctrl the dimension shows the station of the raw drop, even when the stored
            // offset was held back by the limit. Its end is the edge's point nearest to that drop.
            EXPECT_NEAR(dim.Value, s2, Units(plan, 1e-6)) << id;
            double nearest = 1e300;
            for (size_t k = 1; k < pts.size(); ++k)
              nearest = std::min(nearest, island_reference::DistToSegment(at, pts[k - 1], pts[k]));
            EXPECT_NEAR(Dist(dim.EndPoint, at), nearest, Units(plan, 1e-5)) << id << " nearest to the drop";
          } else {
            EXPECT_LT(Dist(dim.StartPoint, x.IslandIntersect), Units(plan, 1e-6)) << id;
            // Without Ctrl the value follows the stored offset after the limit: the length left
            // from the approach point to the alignment's end.
            EXPECT_NEAR(dim.Value, length - (s1 - offset), Units(plan, 1e-6)) << id;
            // Offset back along the edge from H1.
            auto along = [&](const sPoint &q) {
              // The same measurement as stationOf, but along the edge, so that the offset can be
              // checked on the line where the dimension ends.
              double run = 0.0, best = 1e300, at = 0.0;
              for (size_t k = 1; k < pts.size(); ++k) {
                const double piece = Dist(pts[k - 1], pts[k]);
                const double t = std::clamp(((q.x - pts[k - 1].x) * (pts[k].x - pts[k - 1].x) +
                                             (q.y - pts[k - 1].y) * (pts[k].y - pts[k - 1].y)) / (piece * piece), 0.0, 1.0);
                if (const double dq = island_reference::DistToSegment(q, pts[k - 1], pts[k]); dq < best)
                  best = dq, at = run + t * piece;
                run += piece;
              }
              return at;
            };
            // The tolerance is 1 cm here because the edge is measured on straight pieces and comes
            // out slightly short of a true curve.
            EXPECT_NEAR(along(x.H1Vertex->Point) - along(dim.EndPoint), offset, Units(plan, 0.01)) << id << " " << c.back;
          }
        }
      }
      // Whether a row reaches the limit depends on the calculated d. Without this check a change
      // in the layout could leave the limit untested while the test still passed.
      EXPECT_GT(held, 0) << id << " no case reached the clamp";
      PlatformSetKeyDown(kVK_CONTROL, false);
    }
  }
}

// Grips 404 and 405 store where the foot of the drop falls on the line from IslandIntersect to
// PointB, as a fraction of its length held to 0 and 1.
TEST_F(GripHandlersTest, StationFractionGripsFollowTheFootOnTheIslandLine) {
  RoundaboutPlan plan;
  plan.bearings = {0.3, 2.3, 4.3};
  for (const Placement &p : kPlacements) {
    JunctionRoundabout *r = Calculated(plan, p, false);
    JunctionArm *a = r->ArmTable[1].Arm;
    for (const int32_t id : {404, 405}) {
      const JunctionArmIntersect &x = id == 404 ? a->EntryIntersect : a->ExitIntersect;
      const sPoint &s = x.IslandIntersect, &e = x.PointB;
      const double len = Dist(s, e), dir = std::atan2(e.y - s.y, e.x - s.x);
      // The aside values, up to 0.4 of the length to either side, must not matter. Drops at 1.3
      // and -0.4 of the length lie beyond the ends and give 1 and 0.
      struct Case {
        double along, aside, want;
      } cases[] = {{0.25, 0.4, 0.25}, {0.8, -0.3, 0.8}, {1.3, 0.2, 1.0}, {-0.4, 0.1, 0.0}};
      for (const Case &c : cases) {
        r->CalculationState = 0x3F;
        DwgEntityGrip grip{};
        grip.GripType = uint32_t(id);
        grip.GripIndex = 1;
        sPoint at = At(At(s, c.along * len, dir), c.aside * len, dir + GEN_HALF_PI);
        ASSERT_EQ(ProcessJunctionGrip(r, &grip, &at), 1);
        EXPECT_NEAR(a->FractionGrips[id == 404 ? 0 : 1].Fraction, c.want, 1e-9) << id << " " << c.along;
        EXPECT_EQ(r->CalculationState, 0u);
      }
    }
    // A grip of no station or of an empty slot changes nothing.
    r->CalculationState = 0x3F;
    // The numbers 399 and 406 are the neighbours just outside the range 400 to 405. Slot 9 holds
    // no arm in a junction of three, so the arm has to be checked before it is used.
    for (const auto [id, slot] : {std::pair{399u, 1u}, std::pair{406u, 1u}, std::pair{404u, 9u}, std::pair{402u, 9u}}) {
      DwgEntityGrip grip{};
      grip.GripType = id;
      grip.GripIndex = slot;
      sPoint at = r->Location;
      EXPECT_EQ(ProcessStockdaleGrip(r, &grip, &at), -1) << id;
    }
    // Nor does a position that is no point, on any of the six grips: every fraction and offset stays.
    const double primary = r->CrownLines.Primary.Fraction, secondary = r->CrownLines.Secondary.Fraction;
    const double offsets[2] = {a->OffsetGrips[0].Offset, a->OffsetGrips[1].Offset};
    const double fractions[2] = {a->FractionGrips[0].Fraction, a->FractionGrips[1].Fraction};
    for (uint32_t id = 400; id <= 405; ++id)
      for (const sPoint at : {sPoint{NAN, r->Location.y, 0.0}, sPoint{r->Location.x, INFINITY, 0.0}}) {
        DwgEntityGrip grip{};
        grip.GripType = id;
        grip.GripIndex = 1;
        EXPECT_EQ(ProcessStockdaleGrip(r, &grip, &at), -1) << id;
      }
    EXPECT_EQ(r->CrownLines.Primary.Fraction, primary);
    EXPECT_EQ(r->CrownLines.Secondary.Fraction, secondary);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(a->OffsetGrips[k].Offset, offsets[k]);
      EXPECT_EQ(a->FractionGrips[k].Fraction, fractions[k]);
    }
    // The state is still the value set before the refusals, so a refused grip does not start a new
    // calculation either.
    EXPECT_EQ(r->CalculationState, 0x3Fu);
  }
}
