// The roundabout recalculation: which stages a pass runs for each flag word (read from the stage trace),
// arm preparation and its failure, the crowding of neighbouring arms across the 0 / 2 pi seam, the
// dispatcher's follow-on steps for an intersection, the five conditions of the capacity-link send, the
// order of the fastest lines and the radii handed to the arms, and the preparation of the junction.
// Roundabouts are built through the module's creation functions at several rotations, far from the
// origin, mirrored with left-hand traffic and at several drawing-unit factors.
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"

#include "clay/CLAY_SETTINGS.h"
#include "db/DB_HostInterface.h"
#include "jtn/JTN_ArmGeometry.h"
#include "jtn/JTN_CALC.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Test doubles for the host callbacks and the trace sink. The module reaches them through bare
// function pointers that carry no test object, so what they record lives in function-local statics
// shared by all tests in the process. The fixture must therefore empty both lists before each
// test.
struct Recorder {
  static std::vector<std::u16string> &Trace() {
    static std::vector<std::u16string> lines;
    return lines;
  }
  static std::vector<std::string> &Calls() {
    static std::vector<std::string> calls;
    return calls;
  }
  static void Sink(const Junction *, const char16_t *text) { Trace().push_back(text); }
  static int32_t Construct(void *, int32_t, int32_t) {
    Calls().push_back("construct");
    return 1;
  }
  static int32_t Geometry(void *, int32_t, int32_t, int32_t) {
    Calls().push_back("geometry");
    return 1;
  }
  static int32_t Report(void *) {
    Calls().push_back("report");
    return 1;
  }
  static int32_t Visibility(Junction *) {
    Calls().push_back("visibility");
    return 1;
  }
};

// Assigning this whole word to CalculationState, rather than or-ing it in, also clears the
// "geometry current" and "surface current" bits. That is how the tests force a full pass and
// switch on tracing in one step.
constexpr uint32_t kTraceBoth = kCalcTraceJunction | kCalcTraceArm;

}  // namespace

// Fixture that routes the module's trace and host calls into Recorder. The sink and the
// capacity-link state are set through free functions and not on a junction, so they would outlive
// a test; they are set on the way in and put back on the way out.
class RecalculationTest : public StandardsTest {
 protected:
  void SetUp() override {
    StandardsTest::SetUp();
    Recorder::Trace().clear();
    Recorder::Calls().clear();
    SetJunctionTraceSink(&Recorder::Sink);
    SetJunctionCapacityLinkState(0);
    // The slots hold untyped pointers, so the compiler cannot check these signatures. A changed
    // parameter list in the module has to be followed by hand in Recorder.
    GVSlot(block(), SLOT_SendJunctionConstruct) = reinterpret_cast<void *>(&Recorder::Construct);
    GVSlot(block(), SLOT_SendJunctionGeometry) = reinterpret_cast<void *>(&Recorder::Geometry);
    GVSlot(block(), SLOT_UpdateRoundaboutReportDialog) = reinterpret_cast<void *>(&Recorder::Report);
  }
  void TearDown() override {
    SetJunctionTraceSink(nullptr);
    SetJunctionCapacityLinkState(0);
    StandardsTest::TearDown();
  }

  // Returns a roundabout that is prepared but not yet recalculated, so a test can still change
  // arms, flags or standards before the first pass. It reports a failed build with EXPECT, since
  // ASSERT cannot be used in a function that returns a value; callers check the pointer
  // themselves.
  Junction *Build(const std::vector<double> &bearings, const LayoutTransform &t = {}, double factor = 1.0) {
    RoundaboutPlan plan;
    plan.bearings = bearings;
    plan.factor = factor;
    Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, plan, t);
    EXPECT_NE(j, nullptr);
    // Arms added without a pick have no blend point yet: place each on the plan's blend circle.
    PrepareRoundaboutCalculation(j);
    for (auto *a = j ? static_cast<JunctionArm *>(j->JunctionArms.Head) : nullptr; a; a = NextRecord(a)) {
      // The plan gives the blend distance in metres, while the junction uses drawing units: 1e6 to
      // the metre at factor 1, 1e3 at factor 0.001. The distance is counted from the inscribed
      // circle outwards, and the point lies on the arm's own bearing, so it introduces no
      // deflection.
      const double d = R(j)->InscribedCircleRadius() + plan.blendDistance * 1e6 * factor;
      const sPoint blend{j->Location.x + d * std::cos(a->RotationAngle), j->Location.y + d * std::sin(a->RotationAngle), 0.0};
      AdjustJunctionArmBlendPoint(j, a, &blend);
    }
    return j;
  }
  // The stage names of the last pass, in order (junction and arm levels, the prefix cut off).
  static std::vector<std::u16string> Stages() {
    std::vector<std::u16string> names;
    // The text after the last "' " is the stage name. Searching from the end keeps a quote earlier
    // in the prefix from cutting the line too soon.
    for (const std::u16string &line : Recorder::Trace()) names.push_back(line.substr(line.rfind(u"' ") + 2));
    return names;
  }
  static bool Ran(const std::u16string &stage) {
    const std::vector<std::u16string> names = Stages();
    return std::find(names.begin(), names.end(), stage) != names.end();
  }
  // Unchecked downcast, valid only for junctions created as roundabouts. The intersection tests
  // must not use it.
  static JunctionRoundabout *R(Junction *j) { return static_cast<JunctionRoundabout *>(j); }
};

// ---- Stages and flags ------------------------------------------------------------------------------------

TEST_F(RecalculationTest, FlagsChooseTheStagesOfAPass) {
  // How the rows read together: 0x1 alone drops only the R1Max stage. With 0x8 added (0x9) the
  // surface and fastest-path stages go too, and with 0x4 added (0x5) Arcady goes. 0x8 and 0x4
  // change nothing without 0x1. 0x200 drops the surface stage.
  struct Case {
    int32_t flags;
    bool surface, fastest, r1max, arcady, pathsDropped;
  } cases[] = {
      {0x0, true, true, true, true, false},     {0x2, true, true, true, true, false},
      {0x202, false, true, true, true, false},  {0x8, true, true, true, true, false},
      {0x9, true, false, false, true, true},    {0x1, true, true, false, true, false},
      {0x4, true, true, true, true, false},     {0x5, true, true, false, false, false},
  };
  Junction *j = Build({0.3, 2.0, 4.0});
  ASSERT_NE(j, nullptr);
  j->HUDData.Flags2 |= 0x10;  // the radius stage is asked for
  for (const Case &c : cases) {
    Recorder::Trace().clear();
    // Reset for each row, because the pass before it marked the geometry current and a further
    // pass would then run no stage at all.
    j->CalculationState = kTraceBoth;
    j->FastestLine[0].Path.Drop();
    const sPoint p{1.0, 2.0, 0.0};
    // A one-vertex path planted as a leftover. A pass that skips the fastest-path stage through
    // 0x9 must drop it and clear kCalcFastestLines, or outdated lines would pass for current ones;
    // after the other rows the line still has a path.
    j->FastestLine[0].Path.Add(&p, 0.0, 0, 0, nullptr);
    EXPECT_EQ(RecalculateJunction(j, c.flags), 1) << c.flags;
    EXPECT_EQ(Ran(u"Surface Lines"), c.surface) << c.flags;
    EXPECT_EQ(Ran(u"Fastest Path"), c.fastest) << c.flags;
    EXPECT_EQ(Ran(u"R1Max"), c.r1max) << c.flags;
    EXPECT_EQ(Ran(u"Arcady"), c.arcady) << c.flags;
    EXPECT_EQ(j->FastestLine[0].Path.GetFirstVertex() == nullptr, c.pathsDropped) << c.flags;
    EXPECT_EQ((j->CalculationState & kCalcFastestLines) != 0, !c.pathsDropped) << c.flags;
    EXPECT_TRUE(j->CalculationState & kCalcGeometryCurrent);
    EXPECT_FALSE(j->Flags & kJunctionCalculating);
  }
  // The stages keep their order: intersect, sort, crossover, yield lines, fastest path, Arcady, the arm
  // stages, surface lines last.
  Recorder::Trace().clear();
  j->CalculationState = kTraceBoth;
  RecalculateJunction(j, 0);
  std::vector<std::u16string> names = Stages();
  // Each arm traces its own "Intersect" after the stage's.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  const std::vector<std::u16string> head{u"Intersect", u"Sort Order", u"Crossover", u"Yield lines", u"Fastest Path",
                                         u"Arcady", u"R1Max"};
  // Guards the comparison below, which reads as many entries from names as head holds; the extra
  // one is for the closing surface stage.
  ASSERT_GE(names.size(), head.size() + 1);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), names.begin()));
  EXPECT_EQ(names.back(), u"Surface Lines");
  // Current geometry: only the surface stage may run again, and not once it is current too.
  EXPECT_TRUE(j->CalculationState & kCalcSurfaceCurrent);
  j->CalculationState &= ~kCalcSurfaceCurrent;
  Recorder::Trace().clear();
  RecalculateJunction(j, 0);
  EXPECT_EQ(Stages(), std::vector<std::u16string>{u"Surface Lines"});
  Recorder::Trace().clear();
  RecalculateJunction(j, 0);
  EXPECT_TRUE(Stages().empty());
}

TEST_F(RecalculationTest, AJunctionWithoutUsableArmsOnlyBuildsItsSurfaceLines) {
  Junction *j = Build({0.0, 2.1, 4.2});
  ASSERT_NE(j, nullptr);
  // The arms are only flagged and stay linked in the list, so the pass itself has to recognise
  // that none of them can be used.
  for (auto *arm = static_cast<JunctionArm *>(j->JunctionArms.Head); arm; arm = NextRecord(arm)) arm->Flags |= ARM_Deleted;
  // A leftover value in the arm table, there to show that the pass clears the table even when it
  // finds no arm to enter.
  j->ArmTable[0].Index = 7;
  j->CalculationState = kTraceBoth;
  EXPECT_EQ(RecalculateJunction(j, 0), 1);
  EXPECT_EQ(Stages(), std::vector<std::u16string>{u"Surface Lines"});
  // Geometry is not marked current, as none was calculated, although the call returns 1.
  EXPECT_FALSE(j->CalculationState & kCalcGeometryCurrent);
  EXPECT_EQ(j->ArmTable[0].Index, 0);
  EXPECT_EQ(j->ArmTable[0].Arm, nullptr);
  // A busy junction is left alone.
  j->Flags |= kJunctionBusy;
  Recorder::Trace().clear();
  EXPECT_EQ(RecalculateRoundabout(j, 0), 1);
  EXPECT_TRUE(Stages().empty());
  EXPECT_EQ(RecalculateRoundabout(nullptr, 0), -1);
  EXPECT_EQ(RecalculateJunction(nullptr, 0), -1);
}

// One bad arm in the middle of three shows both how the error is reported and how far preparation
// got before it.
TEST_F(RecalculationTest, AnArmWithoutAUsableAlignmentEndsThePass) {
  Junction *j = Build({0.0, 2.1, 4.2});
  ASSERT_NE(j, nullptr);
  auto *first = static_cast<JunctionArm *>(j->JunctionArms.Head);
  JunctionArm *second = NextRecord(first), *third = NextRecord(second);
  // Copied by value before the alignment is dropped, since the vertex it is read from goes with
  // it.
  const sPoint kept = second->Alignment.GetFirstVertex()->Point;
  second->Alignment.Drop();
  // A single vertex gives the alignment a position but no direction, which makes it unusable.
  second->Alignment.Add(&kept, 0.0, 0, 0, nullptr);
  // Zeros mark arms that preparation has not visited. Arms are prepared in list order, so after
  // the stop at the second arm the first holds its defaults (1000 units, one lane) and the third
  // still holds the zeros.
  first->EntryIslandRadius = third->EntryIslandRadius = 0.0;
  first->RoadApproachLanes = third->RoadApproachLanes = 0;
  // The same code is returned by the pass and stored on the arm at fault, so a caller can find
  // which arm stopped it.
  EXPECT_EQ(RecalculateJunction(j, 0), -102);
  EXPECT_EQ(second->ErrorCode, -102);
  EXPECT_EQ(first->EntryIslandRadius, 1000.0) << "prepared: 1 mm";
  EXPECT_EQ(first->RoadApproachLanes, 1);
  EXPECT_EQ(third->EntryIslandRadius, 0.0) << "not reached";
  EXPECT_EQ(third->RoadApproachLanes, 0);
  EXPECT_FALSE(j->CalculationState & kCalcGeometryCurrent);
}

// Arms added as the host's add-arm command adds them, with a picked blend point or without one, are all
// built by a full pass at every placement.
TEST_F(RecalculationTest, ArmsAddedWithAPickedBlendPointAreAllBuilt) {
  // The factor sets the size of a metre in drawing units: 1e-6 makes it 1 unit, 0.001 makes it
  // 1000 and 0.3048 makes it 304800. Tolerances below are therefore scaled by the metre instead of
  // being fixed numbers.
  struct Placement {
    double rotation, factor;
    sPoint move;
    bool mirror;
  } placements[] = {{0.0, 1e-6, {0.0, 0.0, 0.0}, false},
                    {2.3, 1.0, {1e9, -1e9, 0.0}, false},
                    {-1.1, 0.001, {-1e6, 1e6, 0.0}, true},
                    {GEN_PI, 0.3048, {1e9, 1e9, 0.0}, false}};
  const double bearings[] = {0.0, GEN_HALF_PI, GEN_PI, 1.5 * GEN_PI};
  // Without a pick the blend point is taken where the drawn alignment comes nearest the centre, as if
  // picked there: never at the drawing's origin.
  for (const bool picked : {true, false})
  for (const Placement &p : placements) {
    // No bearings are given, so the arms come only from the calls below; the count of 4 at the end
    // confirms it.
    RoundaboutPlan plan;
    plan.factor = p.factor;
    const LayoutTransform t{p.rotation, p.move, p.mirror};
    Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, plan, t);
    ASSERT_NE(j, nullptr);
    // Independent of the module: 10 m half island + 2 m apron + 0.5 m offset + one 5 m lane.
    const double metre = 1e6 * p.factor, inscribed = 17.5 * metre;
    const sPoint C = j->Location;
    for (double bearing : bearings) {
      // The arm's bearing after the placement's rotation and mirroring. Expected positions are
      // worked out from this and the centre, not read back from the module.
      const double b = t.Bearing(bearing);
      auto at = [&](double metres) {
        return sPoint{C.x + metres * metre * std::cos(b), C.y + metres * metre * std::sin(b), 0.0};
      };
      // The alignment is drawn inwards from 200 m to 7.5 m. Its inner end lies well within the
      // 17.5 m inscribed circle, so the line is sure to cross that circle on the arm's bearing.
      const sPoint far = at(200.0), near = at(7.5), blend = at(120.0);
      sPLine line;
      line.Add(&far, 0.0, 0, 0, nullptr);
      line.Add(&near, 0.0, 0, 0, nullptr);
      JunctionArm *arm = nullptr;
      ASSERT_EQ(CreateJunctionArm(j, &arm, nullptr, nullptr), 1);
      ASSERT_EQ(AddJunctionArm(j, arm, 0, picked ? &blend : nullptr, &line, 0), 1);
      // The caller's polyline is released before the recalculation, so the arm cannot depend on it
      // afterwards.
      line.Drop();
      arm->EntryLaneWidth = arm->ExitLaneWidth = arm->RoadApproachLaneWidth = arm->RoadExitLaneWidth = 3.5 * metre;
      // On the arm's own radial, between the inscribed circle and the alignment's far end.
      const double out = Distance2D(&arm->BlendPoint, &C);
      EXPECT_GT(out, inscribed);
      EXPECT_LT(out, 200.0 * metre);
      // The remainder folds the difference into -pi to pi. A measured angle of almost 2 pi against
      // an expected 0 then counts as nearly equal and not as a full turn apart.
      EXPECT_NEAR(std::remainder(CalcAngle(&C, &arm->BlendPoint) - b, GEN_TWO_PI), 0.0, 1e-9);
    }
    ASSERT_EQ(RecalculateJunction(j, 0), 1);
    int32_t armCount = 0;
    for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a), ++armCount) {
      // The list keeps the order in which the arms were added, so the running count also finds the
      // arm's planned bearing.
      const double b = t.Bearing(bearings[armCount]);
      SCOPED_TRACE(testing::Message() << "rotation " << p.rotation << " arm " << armCount << " picked " << picked);
      EXPECT_FALSE(a->Flags & kArmLeftOut);
      EXPECT_EQ(a->FailureTextID, 0);
      // No deflection: the arm meets the inscribed circle on its own bearing.
      EXPECT_NEAR(a->IntersectPoint.x, C.x + inscribed * std::cos(b), 1e-3 * metre);
      EXPECT_NEAR(a->IntersectPoint.y, C.y + inscribed * std::sin(b), 1e-3 * metre);
      EXPECT_TRUE(a->CalculatedEntry.OuterDefinitionLine.GetFirstVertex());
      EXPECT_TRUE(a->CalculatedExit.OuterDefinitionLine.GetFirstVertex());
      EXPECT_TRUE(a->CalculatedEntry.YieldLine.GetFirstVertex());
    }
    EXPECT_EQ(armCount, 4);
    DropJunction(&j);
  }
}

TEST_F(RecalculationTest, NeighbouringArmsTooCloseAreLeftOutAtEveryOrientation) {
  const double degree = GEN_PI / 180.0;
  // The rows bracket the limit: 0.26 rad (14.90 degrees) is too near, 0.262 rad (15.01 degrees) is
  // not. The pair 359.5 and 0.5 degrees is 1 degree apart across the seam. In the pair 0.262 and 0
  // the first arm's next neighbour is almost a full turn on, and the gap back to it is still wide
  // enough, so both stay.
  struct Case {
    double a, b;
    bool firstLeftOut;
  } cases[] = {{0.0, 0.262, false}, {0.0, 0.25, true}, {359.5 * degree, 0.5 * degree, true}, {0.262, 0.0, false},
               {0.0, 0.26, true}};  // 0.26 rad is 14.9 degrees: too near
  for (const Case &c : cases) {
    for (double turn : {0.0, 1.3, GEN_PI, -2.2}) {
      Junction *j = Build({0.0, 3.0});
      ASSERT_NE(j, nullptr);
      // The table is ordered from the bearings as built, before the angles are overwritten. Entry
      // 0 therefore stays the first arm of the case even where the turned angles would sort the
      // other way.
      uint32_t n = BuildOrderedArmTable(j);
      ASSERT_EQ(n, 2u);
      JunctionArm *a = j->ArmTable[0].Arm, *b = j->ArmTable[1].Arm;
      // fmod keeps the sign of its first argument, so two full turns are added first. The lowest
      // sum is 0 - 2.2 + 12.57 = 10.37, and the result always falls in 0 to 2 pi.
      a->RotationAngle = std::fmod(c.a + turn + 4 * GEN_PI, 2 * GEN_PI);
      b->RotationAngle = std::fmod(c.b + turn + 4 * GEN_PI, 2 * GEN_PI);
      // Pruning takes the count by pointer and lowers it as it closes the gap in the table. The
      // arm before the narrow gap is dropped and its neighbour moves up to entry 0.
      PruneOrderedArmTable(j, &n);
      if (c.firstLeftOut) {
        ASSERT_EQ(n, 1u) << c.a << " " << turn;
        EXPECT_EQ(j->ArmTable[0].Arm, b);
        EXPECT_EQ(j->ArmTable[1].Arm, nullptr);
        EXPECT_EQ(a->FailureTextID, kTextArmTooNearNext);
        EXPECT_TRUE(a->Flags & kArmLeftOut);
        EXPECT_EQ(a->CalculationFlags, 0u);
      } else {
        EXPECT_EQ(n, 2u) << c.a << " " << turn;
      }
      // An arm already left out by the intersection keeps its own reason, near its neighbour or not.
      a->Flags = kArmLeftOut;
      a->FailureTextID = kTextArmRadiusTooSmall;
      // The table has to be built again, since the earlier pruning may have removed this arm from
      // it.
      n = BuildOrderedArmTable(j);
      PruneOrderedArmTable(j, &n);
      EXPECT_EQ(n, 1u);
      EXPECT_EQ(a->FailureTextID, kTextArmRadiusTooSmall);
    }
  }
  // A pending arm warning is posted once with the arm's text id and number.
  Junction *j = Build({0.0, 2.0, 4.0});
  uint32_t n = BuildOrderedArmTable(j);
  // Angles of 0, 2 and 4 rad leave at least 2 rad between neighbours, including the step from the
  // last arm back to the first, so crowding cannot interfere with the warning check.
  for (uint32_t i = 0; i < n; ++i) j->ArmTable[i].Arm->RotationAngle = 2.0 * i;
  JunctionArm *warned = j->ArmTable[1].Arm;
  warned->Flags |= kArmWarningPending;
  warned->FailureTextID = 11063;
  PruneOrderedArmTable(j, &n);
  EXPECT_EQ(n, 3u);
  auto *symbol = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head);
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->TestID, 11063);
  EXPECT_EQ(symbol->CustomID1, warned->ArmIndex);
  EXPECT_EQ(symbol->Location.x, warned->IntersectPoint.x);
  EXPECT_EQ(NextRecord(symbol), nullptr);
  EXPECT_FALSE(warned->Flags & kArmWarningPending);
}

// ---- The dispatcher ----------------------------------------------------------------------------------------

TEST_F(RecalculationTest, AnIntersectionGetsOnlyTheFollowOnSteps) {
  // This slot is the one the visibility step calls, as the recorded call below shows.
  GVSlot(block(), 11960) = reinterpret_cast<void *>(&Recorder::Visibility);
  Junction *j = nullptr;
  ASSERT_EQ(CreateJunction(0, Key(1), &j, JUNCTION_Intersection, nullptr), 1);
  ASSERT_NE(j, nullptr);
  j->Flags |= kJunctionVisibilityPending | kJunctionSignagePending | kJunctionLinagePending;
  // A deferring junction that controls another object keeps the owed update with its mode.
  j->HostData.DefersUpdates = 1;
  auto *link = static_cast<ControlEntity *>(ALLOCATE_RECORD(STRUCTID_ControlEntity, int32_t(sizeof(ControlEntity))));
  link->Flags = CONTROL_Controls;
  AddToLList(link, &j->HostData.ControlEntities);
  const uint16_t before = j->HostData.UpdateCounter;
  EXPECT_EQ(RecalculateJunction(j, 0), -1);
  EXPECT_EQ(j->HostData.UpdateCounter, before + 1);
  EXPECT_EQ(Recorder::Calls(), std::vector<std::string>{"visibility"});
  EXPECT_FALSE(j->Flags & (kJunctionVisibilityPending | kJunctionSignagePending | kJunctionLinagePending));
  EXPECT_EQ(j->HostData.DeferredUpdateValue, 4);
  // The owed update is noted twice, on the junction and on the drawing.
  EXPECT_EQ(j->HostData.UpdatePending, 1);
  EXPECT_EQ(drawing_->ControlledUpdatesPending, 1);
  // The skip flags keep the follow-on steps back.
  j->Flags |= kJunctionVisibilityPending | kJunctionSignagePending | kJunctionLinagePending;
  Recorder::Calls().clear();
  // 0x1E0 sets four bits at once and together they hold back all three steps; the test does not
  // tell which bit belongs to which step. The pending flags must survive, so that the steps remain
  // owed to a later pass.
  EXPECT_EQ(RecalculateJunction(j, 0x1E0), -1);
  EXPECT_TRUE(Recorder::Calls().empty());
  EXPECT_EQ(j->Flags & (kJunctionVisibilityPending | kJunctionSignagePending | kJunctionLinagePending),
            kJunctionVisibilityPending | kJunctionSignagePending | kJunctionLinagePending);
}

TEST_F(RecalculationTest, EachLinkConditionBlocksTheCapacityLinkSend) {
  struct Case {
    // Each row starts from a state in which everything allows sending and changes only what it
    // names. The setters capture nothing, so they convert to plain function pointers. State bit 5
    // limits sending to requests, which either the resync flag or the drawing option 0x80
    // satisfies; bit 1 lifts the block during a drag.
    const char *name;
    void (*set)(JunctionRoundabout *, DrawingSettings *);
    bool sends;
  } cases[] = {
      {"all hold", [](JunctionRoundabout *, DrawingSettings *) {}, true},
      {"update lock", [](JunctionRoundabout *r, DrawingSettings *) { r->HostData.UpdateBlocked1 = 1; }, false},
      {"no host object", [](JunctionRoundabout *r, DrawingSettings *) { r->HostData.HostEntityID.Valid = 0; }, false},
      {"link off", [](JunctionRoundabout *r, DrawingSettings *) { r->ArcadyFlags &= ~kArcadyLinkEnabled; }, false},
      {"only when asked", [](JunctionRoundabout *, DrawingSettings *) { SetJunctionCapacityLinkState(1u << 5); }, false},
      {"asked", [](JunctionRoundabout *r, DrawingSettings *) {
         SetJunctionCapacityLinkState(1u << 5);
         r->ArcadyFlags |= kArcadyResyncAsked;
       }, true},
      {"drawing option", [](JunctionRoundabout *, DrawingSettings *s) {
         SetJunctionCapacityLinkState(1u << 5);
         s->ArcadyLinkFlags |= 0x80;
       }, true},
      {"dragged", [](JunctionRoundabout *r, DrawingSettings *) { r->HostData.Preview = 1; }, false},
      {"dragged, sent while dragging", [](JunctionRoundabout *r, DrawingSettings *) {
         r->HostData.Preview = 1;
         SetJunctionCapacityLinkState(1u << 1);
       }, true},
      {"changed in a drag", [](JunctionRoundabout *r, DrawingSettings *) { r->ArcadyFlags |= kArcadyChangedSinceSent; }, false},
  };
  for (const Case &c : cases) {
    Junction *j = Build({0.5, 2.5});
    ASSERT_NE(j, nullptr);
    JunctionRoundabout *r = R(j);
    r->HostData.HostEntityID.Valid = 1;
    r->ArcadyFlags |= kArcadyLinkEnabled | kArcadyHeldBack;
    // The link state and the drawing's flags are shared by all rows, so the values left by the row
    // before are cleared before this row's setter runs.
    SetJunctionCapacityLinkState(0);
    drawing_->ArcadyLinkFlags = 0;
    c.set(r, drawing_);
    Recorder::Calls().clear();
    EXPECT_EQ(RecalculateJunction(j, 0), 1) << c.name;
    std::vector<std::string> sent = Recorder::Calls();
    // Report calls are taken out because this test is about the link messages alone. The
    // comparison that remains also fixes their order: construction before geometry.
    std::erase(sent, std::string("report"));
    const std::vector<std::string> expected =
        c.sends ? std::vector<std::string>{"construct", "geometry"} : std::vector<std::string>{};
    EXPECT_EQ(sent, expected) << c.name;
    EXPECT_EQ((r->ArcadyFlags & kArcadySent) != 0, c.sends) << c.name;
    // Both flags are cleared whether or not anything was sent, so a change made in a drag blocks
    // one send only. A resync request, by contrast, is checked as used up only when the send took
    // place.
    EXPECT_FALSE(r->ArcadyFlags & (kArcadyHeldBack | kArcadyChangedSinceSent)) << c.name;
    if (c.sends) {
      EXPECT_FALSE(r->ArcadyFlags & kArcadyResyncAsked) << c.name;
    }
  }
  // A construction already known is not sent again.
  Junction *j = Build({0.5, 2.5});
  R(j)->HostData.HostEntityID.Valid = 1;
  R(j)->ArcadyFlags |= kArcadyLinkEnabled;
  // Bit 0x1 records that the other side already knows the construction, so only the geometry
  // follows the report.
  R(j)->ArcadyLinkState |= 0x1;
  Recorder::Calls().clear();
  RecalculateJunction(j, 0);
  EXPECT_EQ(Recorder::Calls(), (std::vector<std::string>{"report", "geometry"}));
  // A declined link marks the centre.
  SetJunctionCapacityLinkState(1u << 8);
  RecalculateJunction(j, 0);
  EXPECT_EQ(j->Markers[0].Kind, kMarkerCapacityLinkDeclined);
  EXPECT_EQ(j->Markers[0].Point.x, j->Location.x);
}

// ---- Fastest lines ------------------------------------------------------------------------------------------

TEST_F(RecalculationTest, FastestLinesSortByExactSpeedThenRadiusKeepingTheirPaths) {
  Junction *j = Build({0.0, 2.0});
  ASSERT_NE(j, nullptr);
  // Speeds 11.2, 10.6 and 10.0 lie less than 1 apart, so a comparison cut down to whole numbers
  // would treat neighbours as equal. The radii of the first three run against the speeds, which
  // shows that the radius decides only between equal speeds, the larger first.
  struct Line {
    double speed, radius;
  } lines[] = {{10.0, 30.0}, {10.6, 20.0}, {11.2, 10.0}, {10.0, 50.0}, {10.0, 50.0}};
  for (size_t i = 0; i < std::size(lines); ++i) {
    j->FastestLine[i].MaxSpeed = lines[i].speed;
    j->FastestLine[i].MinRadius = lines[i].radius;
    // The lane number and the x coordinate of the path both carry the original index, so after
    // sorting each can be checked against the other.
    j->FastestLine[i].EntryLane = int32_t(i);
    for (int k = 0; k < 3; ++k) {
      const sPoint p{double(i), double(k), 0.0};
      j->FastestLine[i].Path.Add(&p, 0.0, 0, 0, nullptr);
    }
  }
  SortFastestLines(j, uint32_t(std::size(lines)));
  const int32_t expected[] = {2, 1, 3, 4, 0};  // 11.2, 10.6, then 10.0 by radius, ties in table order
  for (size_t i = 0; i < std::size(expected); ++i) {
    const JunctionFastestLine &line = j->FastestLine[i];
    EXPECT_EQ(line.EntryLane, expected[i]) << i;
    ASSERT_EQ(line.Path.Vertexes(), 3);
    EXPECT_EQ(line.Path.GetFirstVertex()->Point.x, double(expected[i])) << "the path moved with its record";
    // Each vertex points back to the polyline that owns it. After a record moves to another table
    // entry, these pointers must name the path at its new place, not the one it came from.
    EXPECT_EQ(line.Path.GetFirstVertex()->Owner, &line.Path);
  }
}

TEST_F(RecalculationTest, ArmsTakeTheFastestSpeedAndOnlyTheRadiiTheirMovementsGive) {
  Junction *j = Build({0.0, 2.0});
  ASSERT_NE(j, nullptr);
  uint32_t n = BuildOrderedArmTable(j);
  JunctionArm *arm = j->ArmTable[0].Arm;
  // Two movements that both enter at arm 0, stored fastest first: 10 m/s at radius 40 and 9 m/s at
  // radius 41. The arm should take its speed and radius from the first, and only that one is
  // displayed.
  for (int32_t i = 0; i < 2; ++i) {
    j->FastestLine[i].EntryArm = 0;
    j->FastestLine[i].MaxSpeed = 10.0 - i;
    j->FastestLine[i].MinRadius = 40.0 + i;
    const sPoint p{0.0, 0.0, 0.0};
    j->FastestLine[i].Path.Add(&p, 0.0, 0, 0, nullptr);
  }
  // The first movement measures radii 0, 2 and 4; the second 1, 2, 3 and 5.
  static int calls;
  calls = 0;
  auto radii = [](Junction *, JunctionFastestLine *, double, JunctionPathRadius *r) {
    const bool first = calls++ == 0;
    for (int32_t k = 0; k < kJunctionPathRadii; ++k) {
      r[k].Active = first ? (k % 2 == 0) : (k != 0 && k != 4);
      // The counter has already gone up here, so the hundreds name the movement: the first gives
      // 100 to 105, the second 200 to 205.
      r[k].Radius = 100.0 * calls + k;
    }
    return true;
  };
  AssignFastestLineSpeeds(j, n, 2, radii);
  EXPECT_NEAR(arm->HUDValues.FastestLineSpeed, 36.0, 1e-9) << "10 m/s in km/h";
  EXPECT_EQ(arm->HUDValues.FastestLineRadius, 40.0);
  EXPECT_EQ(j->FastestLine[0].EnableDisplay, 1);
  EXPECT_EQ(j->FastestLine[1].EnableDisplay, 0);
  const JunctionPathRadius *own = arm->HUDValues.PathRadius;
  EXPECT_FALSE(own[0].Active) << "record 0 is never copied";
  EXPECT_EQ(own[1].Radius, 101.0) << "the first movement's 1 to 3 while its 2 was active";
  EXPECT_EQ(own[2].Radius, 102.0);
  EXPECT_EQ(own[3].Radius, 103.0);
  EXPECT_EQ(own[4].Radius, 104.0);
  // Radius 5 was inactive in the first movement, so the second one supplies it. The second
  // movement's active 1 to 3 do not replace what the first has already given.
  EXPECT_EQ(own[5].Radius, 205.0);
  EXPECT_EQ(j->ArmTable[1].Arm->HUDValues.FastestLineSpeed, 0.0);
}

// ---- Preparation ------------------------------------------------------------------------------------------

TEST_F(RecalculationTest, PreparationDefaultsLanesAndSetsTheSearchRadii) {
  LibraryStandardFile *pool = Pool();
  JunctionStandard *standard = NewRoundaboutStandard(pool);
  ASSERT_NE(standard, nullptr);
  // A factor of 0 is treated as 1, so a drawing without a unit factor does not end up with lengths
  // of zero.
  for (double factor : {1.0, 1e-3, 0.0}) {
    RoundaboutPlan plan;
    plan.factor = factor;
    plan.laneWidths = {0.0, 4.0, 0.0};
    Junction *j = BuildRoundaboutThroughModule(Key(1), standard, plan);
    ASSERT_NE(j, nullptr);
    JunctionRoundabout *r = R(j);
    // Lanes 0 and 2 lack a width, and each is filled in another way. Lane 0 takes the standard's
    // default of 5000000, scaled by the factor (5000 at 0.001). Lane 2 has no default, so it takes
    // the 4 m of lane 1.
    r->CirculatoryLaneWidths[0] = 0.0;
    r->CirculatoryLaneWidths[1] = 4e6 * (factor == 0.0 ? 1.0 : factor);
    r->CirculatoryLaneWidths[2] = 0.0;
    standard->Roundabout.Island.CirculatoryLaneWidth[0] = {DSV_Default, 0, 0, 5000000};
    standard->Roundabout.Island.CirculatoryLaneWidth[2] = {0, 0, 0, 0};
    // Entered the wrong way round on purpose: preparation swaps the two so that the primary crown
    // line holds the larger fraction.
    r->CrownLines.Primary.Fraction = 0.2;
    r->CrownLines.Secondary.Fraction = 0.7;
    j->Standard = standard;
    ASSERT_TRUE(PrepareRoundaboutCalculation(j));
    const double f = factor == 0.0 ? 1.0 : factor;
    EXPECT_EQ(r->CirculatoryLaneWidths[0], 5e6 * f) << "the standard's default";
    EXPECT_EQ(r->CirculatoryLaneWidths[2], r->CirculatoryLaneWidths[1]) << "the lane before";
    // d is the diameter out to the curb offset. With a radius of 20 m, d is 40 m, the inner search
    // radius 30 m and the outer one 20 + 500 = 520 m.
    const double d = 2.0 * (r->InscribedCircleRadius() + r->CurbOffset);
    EXPECT_DOUBLE_EQ(r->InnerRadius, 0.75 * d);
    EXPECT_DOUBLE_EQ(r->OuterRadius, d / 2.0 + 5e8 * f);
    EXPECT_EQ(r->CrownLines.Primary.Fraction, 0.7);
    EXPECT_EQ(r->CrownLines.Secondary.Fraction, 0.2);
    r->CirculatoryLanes = 0;
    PrepareRoundaboutCalculation(j);
    EXPECT_EQ(r->CirculatoryLanes, 1);
  }
  Junction *crossing = nullptr;
  CreateJunction(0, Key(1), &crossing, JUNCTION_Intersection, nullptr);
  EXPECT_FALSE(PrepareRoundaboutCalculation(crossing));

  // An arm's missing widths come from the standard in database units; counts and gaps are bounded.
  for (double factor : {1.0, 1e-3}) {
    RoundaboutPlan plan;
    plan.factor = factor;
    plan.bearings = {1.0};
    Junction *j = BuildRoundaboutThroughModule(Key(1), standard, plan);
    ASSERT_NE(j, nullptr);
    j->Standard = standard;
    standard->Roundabout.Arm.EntryLaneWidth = {DSV_Default, 0, 0, 3650000};
    standard->Roundabout.Arm.RoadExitLaneWidth = {DSV_Default, 0, 0, 3250000};
    auto *arm = static_cast<JunctionArm *>(j->JunctionArms.Head);
    // Zero and negative widths both count as missing. The default of 3650000 becomes 3650 at
    // factor 0.001, while a positive width is left exactly as it stands, without scaling.
    arm->EntryLaneWidth = 0.0;
    arm->RoadExitLaneWidth = -1.0;
    arm->ExitLaneWidth = 2e6;
    arm->RoadApproachLanes = 0;
    // Lane counts of 0 and -3 both rise to 1, and the negative centre gap rises to 0.
    arm->RoadExitLanes = -3;
    arm->RoadCentreGapWidth = -5.0;
    arm->Flags |= kArmLeftOut;
    arm->CalculationFlags = kArmCalcCrossing;
    ASSERT_TRUE(PrepareArmForCalculation(j, arm));
    EXPECT_DOUBLE_EQ(arm->EntryLaneWidth, 3.65e6 * factor);
    EXPECT_DOUBLE_EQ(arm->RoadExitLaneWidth, 3.25e6 * factor);
    EXPECT_EQ(arm->ExitLaneWidth, 2e6) << "a width of its own is kept";
    EXPECT_EQ(arm->RoadApproachLanes, 1);
    EXPECT_EQ(arm->RoadExitLanes, 1);
    EXPECT_EQ(arm->RoadCentreGapWidth, 0.0);
    EXPECT_FALSE(arm->Flags & kArmLeftOut);
    EXPECT_EQ(arm->CalculationFlags, 0u) << "an arm left out of the last pass starts afresh";
  }
}

TEST_F(RecalculationTest, SurfaceLinesFollowAYieldLineThatTurnedFromItsAngle) {
  // The yield line runs straight along the direction from the island intersect to the centre, so the
  // angle between them is 0 however the coordinates round; a stored angle 0.5 away asks for a rebuild,
  // 0.1 away does not.
  for (double turn : {0.0, 0.7, 2.9, -1.3}) {
    LayoutTransform t;
    t.Rotation = turn;
    // Some 330 km and 710 km from the origin at a million units to the metre. Coordinates that
    // large lose small fractions, so the angle is tested where rounding is at its worst.
    t.Move = sPoint{3.3e11, -7.1e11, 0.0};
    Junction *j = Build({0.0}, t);
    ASSERT_NE(j, nullptr);
    auto *arm = static_cast<JunctionArm *>(j->JunctionArms.Head);
    const sPoint island{j->Location.x + 30e6 * std::cos(turn), j->Location.y + 30e6 * std::sin(turn), 0.0};
    arm->EntryIntersect.IslandIntersect = island;
    // 27 m and 21 m from the centre, on the same radial as the island intersect at 30 m.
    const sPoint a{island.x - 3e6 * std::cos(turn), island.y - 3e6 * std::sin(turn), 0.0};
    const sPoint b{island.x - 9e6 * std::cos(turn), island.y - 9e6 * std::sin(turn), 0.0};
    arm->CalculatedEntry.YieldLine.Add(&a, 0.0, 0, 0, nullptr);
    arm->CalculatedEntry.YieldLine.Add(&b, 0.0, 0, 0, nullptr);
    EXPECT_FALSE(ArmSurfaceConstructionNeedsUpdate(j, arm, 0)) << "no surface lines yet";
    // The index passed below selects this entry. Only once it holds a line is there something to
    // rebuild, and only then does the yield line's angle count.
    j->SurfaceConstruction.Arms[0].ArmConstructionOuterETWLine.Add(&a, 0.0, 0, 0, nullptr);
    arm->CalculatedEntry.YieldLineAngle = 0.5;
    EXPECT_TRUE(ArmSurfaceConstructionNeedsUpdate(j, arm, 0)) << turn;
    // The sign differs from the first check, so the size of the difference is what matters; the
    // limit lies between 0.1 and 0.5 rad.
    arm->CalculatedEntry.YieldLineAngle = -0.1;
    EXPECT_FALSE(ArmSurfaceConstructionNeedsUpdate(j, arm, 0)) << turn;
    EXPECT_FALSE(ArmSurfaceConstructionNeedsUpdate(j, arm, -1));
    EXPECT_FALSE(ArmSurfaceConstructionNeedsUpdate(j, arm, 16));
    j->SurfaceConstruction.Arms[0].ArmConstructionOuterETWLine.Drop();
    arm->CalculatedEntry.YieldLine.Drop();
  }
}
