// Sign calculation and editing: records made once from the standard (a second pass finds them again),
// drops when a crossing goes away, the inverse placement as a property (random offsets at every layout,
// every position method), grip drags, moved host blocks found by their host id, and the transform.
#include "tests/jtn/SignageFixture.h"

#include "general/GEN_MATRIX.h"
#include "jtn/JTN_Commands.h"
#include "platform/win/WinKeyState.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <numbers>
#include <random>

using namespace island_reference;

namespace {

constexpr double kPi = std::numbers::pi;

}  // namespace

// The key state set by PlatformSetKeyDown lives outside the fixture and would carry over into the
// next test. Releasing it in TearDown also covers a test that an ASSERT ends early.
class SignageCalcTest : public SignageTest {
 protected:
  void TearDown() override {
    PlatformReleaseAllKeys();
    SignageTest::TearDown();
  }
};

// Runs CalculateSignage through Build, then again on the finished junction. It separates what the
// second pass refreshes in existing records (the block name) from what it must leave alone (an
// offset the user edited).
TEST_F(SignageCalcTest, TheStandardMakesOneLocationPerArmAndASecondPassFindsThemAgain) {
  LocationSpec spec;
  // The first plate has a different value in each field, so a mix-up of two fields shows. The
  // checks on signs[0] below trace them: width 0.75 at factor 0.001 becomes 0.75 x 1e6 x 0.001 =
  // 750 drawing units, and 45 degrees becomes pi/4.
  spec.plates = {PlateSpec{0.75, 0.9, 2.1, 0.2, 45.0, 2, u"Stop"}, PlateSpec{}};
  spec.flags = 0x8 | 0x10;
  DesignStandard_SignageLocation *ls = AddLocationStandard(spec, 11);
  ls->Rotation = SignDefault(30000.0);
  Junction *j = Build(SignLayout{0.001, {0.4, {5e6, 5e6, 0.0}, false}});
  ASSERT_NE(j, nullptr);
  const std::vector<MelbrinSignageLocation *> first = Locations(j);
  ASSERT_EQ(first.size(), 3u);
  std::set<uint32_t> ids;
  for (MelbrinSignageLocation *l : first) {
    ids.insert(l->UniqueID);
    EXPECT_EQ(l->UniqueID % 2, 0u);
    // Compared as a whole value, so a flag that should not be there fails as well as a missing
    // one.
    EXPECT_EQ(l->Flags, uint32_t(SIGNAGE_Shown | SIGNAGE_Calculated | SIGNAGE_PlanLayout | SIGNAGE_StandardBit4));
    EXPECT_EQ(l->EntityLevel, 2u);
    EXPECT_EQ(l->EntityID, uint32_t(j->HostData.ID));
    EXPECT_NEAR(l->Rotation, 30.0 * kPi / 180.0, 1e-12);
    EXPECT_NEAR(l->SignageConfig.LateralOffset, 1.0e6 * 0.001, 1e-9) << "standard values x the factor";
    EXPECT_EQ(l->SignageConfig.NumberOfPosts, 1);
    EXPECT_TRUE(l->LayoutFlags & kSignageLaidOut);
    const std::vector<MelbrinSignage *> signs = Signs(l);
    ASSERT_EQ(signs.size(), 2u);
    for (MelbrinSignage *s : signs) ids.insert(s->UniqueID);
    const MelbrinSignage *stop = signs[0];
    EXPECT_EQ(stop->Type, 2);
    EXPECT_EQ(stop->LocationID, l->UniqueID);
    EXPECT_EQ(stop->EntityLevel, 3u);
    EXPECT_NEAR(stop->Width, 0.75 * 1e6 * 0.001, 1e-9);
    EXPECT_NEAR(stop->Height, 0.9 * 1e6 * 0.001, 1e-9);
    EXPECT_NEAR(stop->MountHeight, 2.1 * 1e6 * 0.001, 1e-9);
    EXPECT_NEAR(stop->MountOffset, 0.2 * 1e6 * 0.001, 1e-9);
    EXPECT_NEAR(stop->Rotation, kPi / 4.0, 1e-12);
    EXPECT_EQ(std::u16string(sCharPtr(stop->BlockName)), u"Stop");
    const std::u16string extended = sCharPtr(stop->ExtendedName);
    EXPECT_NE(extended.find(u" - plate [Dynamic Sign]"), std::u16string::npos) << Utf16ToUtf8(extended);
    EXPECT_EQ(extended.find(sCharPtr(l->LinkedArm->Name)) != std::u16string::npos, sCharLen(l->LinkedArm->Name) > 0);
  }
  // Three arms, each with one location and two plates: 3 x (1 + 2) = 9. Locations and plates share
  // one set here, so a plate may not reuse a location's identifier either.
  EXPECT_EQ(ids.size(), 9u) << "identifiers are unique";

  // The second pass: the same records; a changed block name in the standard reaches the plate.
  CopyTosChar(SCHAR_TAG, &static_cast<DesignStandard_Signage *>(ls->Signs.Head)->BlockName, u"Stop2");
  EXPECT_EQ(CalculateSignage(j), 1);
  // This compares pointers, so the pass must keep the very same record objects in the same order.
  // Equal copies would not pass, and first stays usable below.
  EXPECT_EQ(Locations(j), first);
  for (MelbrinSignageLocation *l : first) {
    EXPECT_EQ(Signs(l).size(), 2u);
    EXPECT_EQ(std::u16string(sCharPtr(Signs(l)[0]->BlockName)), u"Stop2");
  }
  // An edited offset stays: only new locations take the standard's values.
  first[0]->SignageConfig.LateralOffset = 2.0e6 * 0.001;
  EXPECT_EQ(CalculateSignage(j), 1);
  EXPECT_EQ(first[0]->SignageConfig.LateralOffset, 2.0e6 * 0.001);

  EXPECT_EQ(CalculateSignage(nullptr), -1);
  DropJunction(&j);
}

// Each of the three standards gives one location per arm, and only arm 1 is then changed. The
// counts follow from that: 9 at first, 8 without the crossing post, 6 once the arm has none left.
TEST_F(SignageCalcTest, SwitchingACrossingOffDropsThePostsMeasuredFromIt) {
  LocationSpec spec;
  spec.longitudinal = 21;
  AddLocationStandard(spec, 21);
  spec.longitudinal = 22;
  AddLocationStandard(spec, 22);
  // Only the position changes here, so this third standard still carries longitudinal method 22
  // from the one before.
  spec.position = 50;
  AddLocationStandard(spec, 50);
  Junction *j = Build(kSignLayouts[1], [this](JunctionArm *a) {
    SetSignTestCrossings(a, U(6.0), U(4.0));
    a->Flags |= ARM_SplitterIsland;
  });
  ASSERT_NE(j, nullptr);
  ASSERT_EQ(Locations(j).size(), 9u);
  JunctionArm *arm = j->ArmTable[1].Arm;
  // With a crossing present, method 22 measures from the last vertex of the crossing's outer line.
  // Once the crossing is gone it measures from the last vertex of the give-way line instead, so
  // its post survives where that of method 21 does not.
  const sPoint crossingStart = arm->EntryCrossing.OuterLine.GetLastVertex()->Point;
  EXPECT_NEAR(Dist(LocationOf(j, arm->ArmIndex, 22)->OriginPoint, crossingStart), 0.0, 1e-6);

  EXPECT_EQ(DropArmCrossingSignLocations(j, arm), 1);
  arm->Flags &= ~uint32_t(ARM_PedestrianCrossing);
  EXPECT_EQ(LocationOf(j, arm->ArmIndex, 21), nullptr);
  ASSERT_NE(LocationOf(j, arm->ArmIndex, 22), nullptr);
  // The drop alone does not prove much, because a recalculation makes locations from the standard
  // again. The crossing flag has to be clear by now, or the post of method 21 could come back.
  ASSERT_EQ(RecalculateJunction(j, 0), 1);
  EXPECT_EQ(LocationOf(j, arm->ArmIndex, 21), nullptr) << "no crossing to measure from: not made again";
  // Looked up again after the recalculation instead of reusing a pointer taken before it.
  MelbrinSignageLocation *fromGiveWay = LocationOf(j, arm->ArmIndex, 22);
  ASSERT_NE(fromGiveWay, nullptr);
  EXPECT_NEAR(Dist(fromGiveWay->OriginPoint, arm->CalculatedEntry.YieldLine.GetLastVertex()->Point), 0.0, 1e-6);
  EXPECT_EQ(Locations(j).size(), 8u);

  EXPECT_EQ(DropArmSplitterIslandSignLocations(j, arm), 1);
  EXPECT_EQ(LocationOf(j, arm->ArmIndex, 50), nullptr);
  // The island post went in the call before, so this takes the arm's last location, the one of
  // method 22. The two other arms keep three each, which makes the 6 below.
  EXPECT_EQ(DropArmSignLocations(j, arm), 1);
  EXPECT_EQ(Locations(j).size(), 6u);
  for (MelbrinSignageLocation *l : Locations(j)) EXPECT_NE(l->SubEntityID, arm->ArmIndex);
  EXPECT_EQ(DropArmSignLocations(j, nullptr), -1);
  EXPECT_EQ(DropArmCrossingSignLocations(nullptr, arm), -1);
  DropJunction(&j);
}

// Each post is placed from known offsets, the offsets are read back from its point, and the post
// is placed again from them. No expected coordinates are needed, so a new method is covered by
// adding a row to the table.
TEST_F(SignageCalcTest, TheInversePlacementGivesBackTheOffsets) {
  struct Method {
    int32_t position, lateral, longitudinal;
  };
  const Method methods[] = {{1, 10, 20}, {1, 11, 20}, {1, 12, 20}, {1, 13, 22}, {1, 14, 23}, {5, 10, 20},
                            {5, 12, 20}, {5, 14, 20}, {2, 10, 20}, {3, 11, 20}, {4, 12, 20}, {2, 13, 20},
                            {50, 10, 20}, {51, 10, 20}, {52, 10, 20}, {53, 10, 20}};
  // The fixed seed gives the same offsets on every run, so a failure can be repeated. Adding or
  // reordering rows or draws changes the offsets of the rows that follow.
  std::mt19937 random(108);
  std::uniform_real_distribution<double> lateral(-1.5, 1.5), longitudinal(0.5, 9.0);
  uint32_t id = 1;
  for (const Method &m : methods) {
    LocationSpec spec;
    spec.position = m.position;
    spec.lateral = m.lateral;
    spec.longitudinal = m.longitudinal;
    // Island corners take small offsets; posts along a line stay on it.
    spec.lateralOffset = m.position >= 50 ? lateral(random) * 0.3 : lateral(random);
    spec.longitudinalOffset = m.position >= 50 ? lateral(random) * 0.3 : longitudinal(random);
    AddLocationStandard(spec, id++);
  }
  for (const SignLayout &layout : kSignLayouts) {
    // The splitter island is set on every arm because positions 50 to 53 stand at its corners.
    // Without it those posts could not be expected in the count of 16 x 3 = 48 below.
    Junction *j = Build(layout, [](JunctionArm *a) { a->Flags |= ARM_SplitterIsland; });
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(Locations(j).size(), std::size(methods) * 3);
    for (MelbrinSignageLocation *l : Locations(j)) {
      // Copies are needed here and for the point below: reading the offsets back overwrites
      // SignageConfig, and placing the post again overwrites Location.
      const SignageConfig placed = l->SignageConfig;
      SCOPED_TRACE(testing::Message() << "position " << placed.PositionMethod << " lateral " << placed.LateralMethod
                                      << " mirror " << layout.transform.Mirror << " factor " << layout.factor);
      const sPoint where = l->Location;
      EXPECT_EQ(SignageOffsetsFromPoint(l, &l->Location), 1);
      // On the inside of a bend of the reference line the normals of two pieces both reach the post, and
      // either piece's offsets place it where it stands: the offsets read back must place the post there
      // again, and be the ones it was placed with wherever only one piece reaches it.
      PlaceSignageLocation(l);
      EXPECT_NEAR(Dist(l->Location, where), 0.0, U(1e-6));
      // A larger difference means that the other piece of the line was chosen. The lateral offset
      // then belongs to another normal and is not compared; the longitudinal one must still lie
      // within 0.05 m.
      if (std::fabs(l->SignageConfig.LongitudalOffset - placed.LongitudalOffset) > U(1e-6)) {
        EXPECT_LT(std::fabs(l->SignageConfig.LongitudalOffset - placed.LongitudalOffset), U(0.05));
        continue;
      }
      EXPECT_NEAR(l->SignageConfig.LateralOffset, placed.LateralOffset, U(1e-6));
    }
    DropJunction(&j);
  }
}

TEST_F(SignageCalcTest, GripsMoveAndTurnAPostAndTheCtrlKeyTurnsARoundaboutPost) {
  LocationSpec spec;
  spec.lateral = 10;
  spec.lateralOffset = 1.0;
  spec.longitudinalOffset = 30.0;
  AddLocationStandard(spec, 1);
  spec.position = 2;
  spec.longitudinalOffset = 0.0;
  AddLocationStandard(spec, 2);
  Junction *j = Build(kSignLayouts[2]);
  ASSERT_NE(j, nullptr);
  const double s = -1.0;  // the layout is mirrored: traffic on the left
  JunctionArm *arm = j->ArmTable[0].Arm;
  MelbrinSignageLocation *post = LocationOf(j, arm->ArmIndex, 1);
  ASSERT_NE(post, nullptr);
  // Dragged 0.7 m further out from the kerb line, square to it, and 2 m along.
  const double out = post->Alignment - s * kPi / 2.0;
  // The post starts at offsets 1.0 and 30.0. The step along out adds 0.7 to the lateral offset,
  // giving 1.7. The longitudinal offset grows against the alignment, hence the + kPi, and 2 m that
  // way gives 32.
  const sPoint target = SignMove(SignMove(post->Location, U(0.7), out), U(2.0), post->Alignment + kPi);
  EXPECT_EQ(ProcessSignageGrip(j, 350, post, &target), 1);
  EXPECT_NEAR(post->SignageConfig.LateralOffset, U(1.7), U(1e-4));
  EXPECT_NEAR(post->SignageConfig.LongitudalOffset, U(30.0 + 2.0), U(1e-3));
  EXPECT_NEAR(Dist(post->Location, target), 0.0, U(1e-3));

  // Turned: Rotation is the direction to the point less the alignment.
  const sPoint aim = SignMove(post->Location, U(3.0), post->Alignment + 0.5);
  EXPECT_EQ(ProcessSignageGrip(j, 351, post, &aim), 1);
  EXPECT_NEAR(post->Rotation, 0.5, 1e-9);
  // 350 moves a post and 351 turns it; another grip number is refused with -1.
  EXPECT_EQ(ProcessSignageGrip(j, 352, post, &aim), -1);

  // A drag copy of the junction hands over its own location: the one at the same place here is moved.
  Junction *copy = nullptr;
  CreateJunction(0, Key(1), &copy, JUNCTION_Roundabout, nullptr);
  ASSERT_EQ(CloneJunction(copy, j, nullptr, nullptr, 0), 1);
  // Taking both heads as counterparts relies on the clone keeping the order of the list.
  auto *copied = static_cast<MelbrinSignageLocation *>(copy->Signage.Locations.Head);
  auto *own = static_cast<MelbrinSignageLocation *>(j->Signage.Locations.Head);
  const sPoint aim2 = SignMove(own->Location, U(3.0), own->Alignment - 0.25);
  // The grip is given the copy's location but this junction, and it is the junction's own record
  // that must turn.
  EXPECT_EQ(ProcessSignageGrip(j, 351, copied, &aim2), 1);
  EXPECT_NEAR(own->Rotation, -0.25, 1e-9);
  DropJunction(&copy);

  // Around the roundabout: with Ctrl held the post also turns by the angle it was moved round.
  MelbrinSignageLocation *round = LocationOf(j, arm->ArmIndex, 2);
  ASSERT_NE(round, nullptr);
  const double R = static_cast<JunctionRoundabout *>(j)->InscribedCircleRadius();
  // The target lies 3 m outside the inscribed circle and 0.1 rad further round the centre than the
  // post.
  const sPoint moved = SignMove(j->Location, R + U(3.0), CalcAngle(&j->Location, &round->Location) + 0.1);
  EXPECT_EQ(ProcessSignageGrip(j, 350, round, &moved), 1);
  EXPECT_NEAR(round->SignageConfig.LateralOffset, U(3.0), U(1e-6));
  // The longitudinal offset is an arc length at the radius of the post itself, not of the circle:
  // 0.1 x (R + 3 m). Its sign is turned by s because the layout is mirrored.
  EXPECT_NEAR(round->SignageConfig.LongitudalOffset, 0.1 * (R + U(3.0)) * s, U(1e-6));
  // Without Ctrl the same move leaves Rotation alone, which gives the base for the drag with Ctrl
  // below.
  EXPECT_NEAR(round->Rotation, 0.0, 1e-12);
  PlatformSetKeyDown(kVK_CONTROL, true);
  const sPoint further = SignMove(j->Location, R + U(3.0), CalcAngle(&j->Location, &round->Location) + 0.1);
  EXPECT_EQ(ProcessSignageGrip(j, 350, round, &further), 1);
  // The second drag adds only 0.1 rad, yet the result is 0.2: the turn is taken from the origin,
  // so it includes the first drag made without Ctrl.
  EXPECT_NEAR(round->Rotation, 0.2, 1e-9) << "the angle from the unmoved post's origin";
  DropJunction(&j);
}

// The host knows a location by its UniqueID plus 4000, so location 6 is block 4006. With 1 as the
// last argument the call only reports whether the block differs from the post; with 0 it moves the
// post.
TEST_F(SignageCalcTest, AMovedHostBlockIsFoundByItsHostIdAndMovesThePost) {
  LocationSpec spec;
  // Without plates only the three locations take identifiers, and the search below expects one of
  // them to be 6.
  spec.plates = {};
  spec.longitudinalOffset = 30.0;
  AddLocationStandard(spec, 1);
  Junction *j = Build(kSignLayouts[1]);
  ASSERT_NE(j, nullptr);
  MelbrinSignageLocation *six = nullptr;
  for (MelbrinSignageLocation *l : Locations(j))
    if (l->UniqueID == 6) six = l;
  ASSERT_NE(six, nullptr);
  const int32_t armIndex = six->SubEntityID;
  // The direction in which the host shows the block: the post's total direction less a quarter
  // turn. Passing it back unchanged means that the block was not turned.
  const double shown = six->Alignment + six->Rotation - kPi / 2.0;
  // Tests: unmoved (-1), moved 2 mm or turned 0.2 degrees (1).
  EXPECT_EQ(UpdateJunctionArmSignLocation(j, armIndex, 4006, &six->Location, shown, 0, 1), -1);
  EXPECT_EQ(UpdateJunctionArmSignLocation(j, armIndex, 6, &six->Location, shown + 0.001, 0, 1), -1);
  const sPoint nudged = SignMove(six->Location, U(0.002), 0.3);
  EXPECT_EQ(UpdateJunctionArmSignLocation(j, armIndex, 4006, &nudged, shown, 0, 1), 1);
  // 0.0035 rad is 0.2005 degrees, just over the limit, while the 0.001 rad used above is about
  // 0.06 degrees.
  EXPECT_EQ(UpdateJunctionArmSignLocation(j, armIndex, 4006, &six->Location, shown + 0.0035, 0, 1), 1);
  // Not found: another arm, another id.
  EXPECT_EQ(UpdateJunctionArmSignLocation(j, armIndex % 3 + 1, 4006, &six->Location, shown, 0, 1), -1);
  EXPECT_EQ(UpdateJunctionArmSignLocation(j, armIndex, 4008, &six->Location, shown, 0, 1), -1);

  // Moved and turned: the post follows the block.
  const double lateral = six->SignageConfig.LateralOffset, rotation = six->Rotation;
  // The step runs along the alignment, so only the longitudinal offset should change and the
  // lateral one is checked to stay.
  const sPoint target = SignMove(six->Location, U(1.0), six->Alignment);
  EXPECT_EQ(UpdateJunctionArmSignLocation(j, armIndex, 4006, &target, shown + 0.2, 0, 0), 1);
  EXPECT_NEAR(Dist(six->Location, target), 0.0, U(1e-3));
  EXPECT_NEAR(six->SignageConfig.LateralOffset, lateral, U(1e-3));
  EXPECT_NEAR(six->Rotation, rotation + 0.2, 1e-6) << "the turn of the block against the post's alignment";
  DropJunction(&j);
}

// A grip or host block at a non-finite point (a broken drawing, a failed snap) is refused and leaves the
// post's offsets, rotation and place as they were: stored, they would lose the post for good.
TEST_F(SignageCalcTest, NonFinitePointsOrAnglesAreRefusedAndChangeNothing) {
  LocationSpec spec;
  spec.longitudinalOffset = 30.0;
  AddLocationStandard(spec, 1);
  spec.position = 2;
  spec.longitudinalOffset = 0.0;
  AddLocationStandard(spec, 2);
  Junction *j = Build(kSignLayouts[1]);
  ASSERT_NE(j, nullptr);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Standard 1 is placed along the arm and standard 2 (position 2) around the roundabout, so both
  // ways of turning a point into offsets meet the bad values.
  for (uint32_t standardID : {1u, 2u}) {
    MelbrinSignageLocation *post = LocationOf(j, j->ArmTable[0].Arm->ArmIndex, standardID);
    ASSERT_NE(post, nullptr);
    const SignageConfig before = post->SignageConfig;
    const sPoint at = post->Location;
    const double rotation = post->Rotation, shown = post->Alignment + post->Rotation - kPi / 2.0;
    // One bad coordinate at a time and then both, so a check of x alone or y alone is not enough.
    for (const sPoint &bad : {sPoint{nan, at.y, 0.0}, sPoint{at.x, inf, 0.0}, sPoint{-inf, nan, 0.0}}) {
      SCOPED_TRACE(testing::Message() << "standard " << standardID << " point " << bad.x << ", " << bad.y);
      EXPECT_EQ(SignageOffsetsFromPoint(post, &bad), -1);
      EXPECT_EQ(ProcessSignageGrip(j, 350, post, &bad), -1);
      EXPECT_EQ(ProcessSignageGrip(j, 351, post, &bad), -1);
      EXPECT_EQ(UpdateJunctionArmSignLocation(j, post->SubEntityID, int32_t(post->UniqueID + 4000), &bad, shown, 0, 0), -1);
    }
    // Here the point is good and only the angle is not a number; the call must still be refused as
    // a whole.
    EXPECT_EQ(UpdateJunctionArmSignLocation(j, post->SubEntityID, int32_t(post->UniqueID + 4000), &at, nan, 0, 0), -1);
    // Exact comparison is intended, since a refused call may not write at all. It also catches a
    // stored NaN, which is not equal to anything.
    EXPECT_EQ(post->SignageConfig.LateralOffset, before.LateralOffset);
    EXPECT_EQ(post->SignageConfig.LongitudalOffset, before.LongitudalOffset);
    EXPECT_EQ(post->Rotation, rotation);
    EXPECT_EQ(Dist(post->Location, at), 0.0);
  }
  DropJunction(&j);
}

TEST_F(SignageCalcTest, TheTransformMovesEveryPointAndDirection) {
  Junction *j = nullptr;
  CreateJunction(0, Key(1), &j, JUNCTION_Roundabout, nullptr);
  ASSERT_NE(j, nullptr);
  MelbrinSignageLocation *l = nullptr;
  NewSignageLocation(&l, STRUCTID_JunctionSignageLocation, nullptr, nullptr, -1);
  MelbrinSignage *sign = nullptr;
  NewSignage(&sign, STRUCTID_Signage, nullptr, nullptr, -1);
  // Once linked, the plate belongs to the location and the location to the junction, so
  // DropJunction at the end is the only release.
  AddToLList(sign, &l->Signs);
  AddToLList(l, &j->Signage.Locations);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-1e9, 1e9), angle(-3.0, 3.0);
  auto randomPoint = [&] { return sPoint{coordinate(random), coordinate(random), 0.0}; };
  // The transform is checked only for the points gathered here. A point added to either record has
  // to be added to this list too, or it goes unchecked.
  std::vector<sPoint *> points{&l->Location, &l->AssociateLocation, &l->DatumPoint, &l->BaselinePoint, &l->OriginPoint};
  for (sPoint &p : l->Extents) points.push_back(&p);
  for (sPoint &p : sign->Extents) points.push_back(&p);
  for (sPoint *p : points) *p = randomPoint();
  l->Alignment = angle(random);
  l->TrafficDirection = angle(random);
  std::vector<sPoint> before;
  for (sPoint *p : points) before.push_back(*p);
  const double alignment = l->Alignment, traffic = l->TrafficDirection;

  const double theta = 2.2, tx = 3e8, ty = -7e8;
  sMatrix m;
  MatrixInit(&m);
  // The values go in row by row: a rotation by theta with the shift in the fourth column. want
  // below works out the same mapping by hand.
  MatrixLoad(&m, std::cos(theta), -std::sin(theta), 0, tx, std::sin(theta), std::cos(theta), 0, ty, 0, 0, 1, 0, 0, 0, 0,
             1);
  ASSERT_EQ(TransformSignage(j, &m), 1);
  for (size_t i = 0; i < points.size(); ++i) {
    const sPoint &b = before[i];
    const sPoint want{std::cos(theta) * b.x - std::sin(theta) * b.y + tx, std::sin(theta) * b.x + std::cos(theta) * b.y + ty,
                      0.0};
    // Near 1e9 neighbouring doubles lie about 1.2e-7 apart, so 1e-5 leaves room for rounding only.
    EXPECT_NEAR(Dist(*points[i], want), 0.0, 1e-5) << i;
  }
  // The angles go up to 3.0 and theta is 2.2, so the sum can pass pi. The directions are therefore
  // compared through SignAngleDiff and not as plain numbers.
  EXPECT_NEAR(SignAngleDiff(l->Alignment, alignment + theta), 0.0, 1e-9);
  EXPECT_NEAR(SignAngleDiff(l->TrafficDirection, traffic + theta), 0.0, 1e-9);
  EXPECT_EQ(TransformSignage(j, nullptr), -1);
  EXPECT_EQ(TransformSignage(nullptr, &m), -1);
  DropJunction(&j);
}

TEST_F(SignageCalcTest, ExhaustedMemoryEndsThePassAndKeepsWhatWasMade) {
  LocationSpec spec;
  AddLocationStandard(spec, 1);
  Junction *j = Build(kSignLayouts[0]);
  ASSERT_NE(j, nullptr);
  // Build has already calculated the signs. They are dropped so that the next pass has to allocate
  // every record again.
  DropJunctionSignage(j);
  // The first location and its plate, then the second location; its plate fails.
  SetSignageAllocationFailureAfter(3);
  EXPECT_EQ(CalculateSignage(j), -1);
  // The limit has to be lifted before the next pass, which allocates again, and before other tests
  // run.
  SetSignageAllocationFailureAfter(-1);
  const std::vector<MelbrinSignageLocation *> made = Locations(j);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(Signs(made[0]).size(), 1u);
  EXPECT_EQ(Signs(made[1]).size(), 0u);
  // The next pass completes them.
  EXPECT_EQ(CalculateSignage(j), 1);
  EXPECT_EQ(Locations(j).size(), 3u);
  // One plate each shows that the pass filled the gap in the second location and did not add
  // another plate to the first.
  for (MelbrinSignageLocation *l : Locations(j)) EXPECT_EQ(Signs(l).size(), 1u);
  // A junction without arms: -1.
  Junction *bare = nullptr;
  CreateJunction(0, Key(1), &bare, JUNCTION_Roundabout, nullptr);
  EXPECT_EQ(CalculateSignage(bare), -1);
  DropJunction(&bare);
  DropJunction(&j);
}
