// Signs drawn through the drawing context and handed to the host through the recording host stand-in: the
// request sequence per location (container, posts, plates, closing; the laid-out set after it), the values
// of each record against plane maths of the test's own, refusals, hidden plates and posts, unsafe block
// names, posts in a slip lane's roadway, the junction's signage flag; the drawn posts, datum lines, plate
// symbols and boxes; and the move and turn grips of the shown posts.
#include "tests/jtn/ControlledEntityHost.h"
#include "tests/jtn/DrawRecorder.h"
#include "tests/jtn/SignageFixture.h"

#include "clay/CLAY_REPORTS.h"
#include "dwg/DWG_gengrip.h"
#include "general/GEN_COLOUR.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_Grips.h"

#include <cmath>
#include <numbers>
#include <set>

using namespace island_reference;

namespace {

constexpr double kPi = std::numbers::pi;

std::vector<int32_t> Kinds(const std::vector<RecordedControl> &requests) {
  std::vector<int32_t> kinds;
  for (const RecordedControl &r : requests) kinds.push_back(r.record.Kind);
  return kinds;
}

}  // namespace

class SignageDrawTest : public SignageTest {
 protected:
  void SetUp() override {
    SignageTest::SetUp();
    AddMissingDefaultReportStyles(drawing_);
    InstallControlledEntityStandIns(block());
  }
  // The junction of one arm-entry post standard on layout 1, styles 20034, 20035 and 20040 shown.
  Junction *BuildWith(const LocationSpec &spec, const SignLayout &layout = kSignLayouts[1]) {
    AddLocationStandard(spec, 1);
    Junction *j = Build(layout);
    if (!j) return nullptr;
    for (int32_t id : {20034, 20035, 20040})
      if (StyleAttrib *a = GetReportStyleAttrib(nullptr, j, id)) a->Flags = 1;
    ControlledEntityHost::Get().requests.clear();
    return j;
  }
  std::vector<RecordedControl> &Requests() { return ControlledEntityHost::Get().requests; }
};

TEST_F(SignageDrawTest, TwoPostsAMetreApartAndTheirPlatesAreHandedOverInOrder) {
  LocationSpec spec;
  spec.posts = 2;
  spec.postSeparation = 1.0;
  spec.postHeight = 1.0;
  spec.plates = {PlateSpec{0.6, 0.6, 2.0, 0.25, 0.0, 1, u"GiveWay"}, PlateSpec{0.9, 0.5, 1.2, 0.0, 0.0, 1, u"Stop"}};
  for (const SignLayout &layout : {kSignLayouts[1], kSignLayouts[3]}) {
    DropSignageLocationStandardList(&standard_->Signage.Locations, nullptr, -1);
    Junction *j = BuildWith(spec, layout);
    ASSERT_NE(j, nullptr);
    const double s = layout.transform.Mirror ? -1.0 : 1.0;
    EXPECT_EQ(MaintainSignageControlledEntities(j, 3, this), 1);
    ASSERT_EQ(Requests().size(), 3u * 6u);
    size_t at = 0;
    for (MelbrinSignageLocation *l : Locations(j)) {
      const std::vector<RecordedControl> r(Requests().begin() + long(at), Requests().begin() + long(at + 6));
      at += 6;
      EXPECT_EQ(Kinds(r), (std::vector<int32_t>{40, 42, 42, 41, 41, 43}));
      const double direction = l->Alignment + l->Rotation - kPi / 2.0;
      for (const RecordedControl &q : r) {
        EXPECT_EQ(q.record.PartCode, int32_t(l->UniqueID) + 4000);
        EXPECT_EQ(q.record.SubPartCount, 10);
        EXPECT_EQ(q.record.UserData, l->SubEntityID);
        EXPECT_EQ(q.mode, 3);
        EXPECT_EQ(q.context, this);
        EXPECT_NEAR(q.record.Direction, direction, 1e-12);
        EXPECT_NEAR(Dist(q.record.ReferencePoint, l->Location), 0.0, 1e-9);
        EXPECT_NEAR(q.record.PostRadius, U(0.05), 1e-9);
      }
      EXPECT_EQ(r[0].record.UniqueID, int32_t(l->UniqueID) + 4000);
      EXPECT_EQ(r[0].record.SubPartID, 10);
      EXPECT_EQ(r[5].record.SubPartID, 10);
      // The posts: 0.5 m either side of the location across the post group, ids 100 and 101.
      const double across = l->Alignment + l->Rotation + s * kPi / 2.0;
      const std::vector<sPoint> want{SignMove(l->Location, U(0.5), across), SignMove(l->Location, -U(0.5), across)};
      for (int i = 0; i < 2; ++i) {
        const CADAlignmentControl &post = r[1 + i].record;
        EXPECT_EQ(post.SubPartID, 100 + i);
        EXPECT_EQ(post.UniqueID, int32_t(l->UniqueID) + 4000);
        EXPECT_NEAR(post.PostPosition, i == 0 ? -U(0.5) : U(0.5), 1e-6);
        EXPECT_NEAR(Dist(post.PostPoint, want[i]), 0.0, U(1e-9) + 1e-6);
        // As high as the higher plate's top and 30 mm.
        EXPECT_NEAR(post.PostHeight, U(2.6 + 0.03), 1e-6);
        EXPECT_EQ(post.Colour, GetRGBColour(9));
        EXPECT_NEAR(Dist(post.BasePoint, l->DatumPoint), 0.0, 1e-9);
      }
      // The plates: their id, 50, the plate point in the post's frame.
      const std::vector<MelbrinSignage *> signs = Signs(l);
      for (int i = 0; i < 2; ++i) {
        const CADAlignmentControl &plate = r[3 + i].record;
        const MelbrinSignage *sign = signs[size_t(i)];
        EXPECT_EQ(plate.UniqueID, int32_t(sign->UniqueID) + 4000);
        EXPECT_EQ(plate.SubPartID, 50);
        EXPECT_EQ(r[3 + i].name, i == 0 ? u"GiveWay" : u"Stop");
        // The plate stands MountOffset back across the group and the post radius back along its face.
        const double face = l->Alignment + l->Rotation - s * sign->Rotation;
        const sPoint p = SignMove(SignMove(l->Location, -sign->MountOffset, across), -U(0.05), face);
        EXPECT_NEAR(Dist(plate.PlatePoint, p), 0.0, U(1e-9) + 1e-6);
        EXPECT_NEAR(plate.PlateOffset.length, Dist(p, l->Location), 1e-6);
        const double frame = l->Alignment + l->Rotation;
        EXPECT_NEAR(std::remainder(plate.PlateOffset.angle -
                                       (std::atan2(p.y - l->Location.y, p.x - l->Location.x) + kPi / 2.0 - frame),
                                   2.0 * kPi),
                    0.0, 1e-9);
        EXPECT_NEAR(plate.PlateAngle, face - frame, 1e-12);
        EXPECT_NEAR(plate.MountingHeight, sign->MountHeight, 1e-9);
        EXPECT_NEAR(plate.Width, sign->Width, 1e-9);
        EXPECT_NEAR(plate.Height, sign->Height, 1e-9);
      }
    }
    DropJunction(&j);
  }
}

TEST_F(SignageDrawTest, PostRowsHiddenPlatesTheLaidOutSetAndRefusals) {
  LocationSpec spec;
  spec.posts = 3;
  spec.postSeparation = 0.0;
  spec.flags = 0x8;  // plates laid out in plan and inserted as drawings
  spec.plates = {PlateSpec{}, PlateSpec{0.8, 0.4, 1.5}};
  Junction *j = BuildWith(spec);
  ASSERT_NE(j, nullptr);
  MelbrinSignageLocation *l = Locations(j)[0];
  EXPECT_EQ(MaintainSignageControlledEntities(j, 1, nullptr), 1);
  // Three posts without a separation: one post at the location. Then the laid-out set.
  const std::vector<RecordedControl> first(Requests().begin(), Requests().begin() + 9);
  EXPECT_EQ(Kinds(first), (std::vector<int32_t>{40, 42, 41, 41, 43, 40, 41, 41, 43}));
  EXPECT_NEAR(Dist(first[1].record.PostPoint, l->Location), 0.0, 1e-9);
  EXPECT_EQ(first[1].record.SubPartID, 100);
  for (int i : {5, 6, 7, 8}) {
    EXPECT_EQ(first[size_t(i)].record.SubPartCount, 20);
    EXPECT_NEAR(Dist(first[size_t(i)].record.BasePoint, l->Location), 0.0, 1e-9);
  }
  EXPECT_EQ(first[5].record.SubPartID, 20);
  const MelbrinSignage *sign = Signs(l)[0];
  EXPECT_EQ(first[6].record.SubPartID, 0);
  EXPECT_NEAR(Dist(first[6].record.PlatePoint, sign->Extents[0]), 0.0, 1e-9);
  EXPECT_EQ(first[6].record.PlateAngle, sign->PlanAngle);

  // Every plate hidden: a post as high as the location's post, no plate records.
  for (MelbrinSignage *s : Signs(l)) s->Flags &= ~uint32_t(SIGNAGE_Shown);
  Requests().clear();
  EXPECT_EQ(MaintainSignageControlledEntities(j, 1, nullptr), 1);
  const std::vector<RecordedControl> hidden(Requests().begin(), Requests().begin() + 5);
  EXPECT_EQ(Kinds(hidden), (std::vector<int32_t>{40, 42, 43, 40, 43}));
  EXPECT_NEAR(hidden[1].record.PostHeight, l->SignageConfig.Height, 1e-9);
  for (MelbrinSignage *s : Signs(l)) s->Flags |= SIGNAGE_Shown;

  // A refused post skips the plates and keeps the result; a refused plate gives -1 and ends the plates.
  struct Case {
    int32_t refusedKind;
    int32_t result;
    std::vector<int32_t> kinds;  // of the first location
  };
  for (const Case &c : {Case{42, 1, {40, 42, 43, 40, 41, 41, 43}}, Case{41, -1, {40, 42, 41, 43}},
                        Case{40, -1, {40}}, Case{43, -1, {40, 42, 41, 41, 43}}}) {
    Requests().clear();
    ControlledEntityHost::Get().refuse = [&](const CADAlignmentControl &r) { return r.Kind == c.refusedKind; };
    EXPECT_EQ(MaintainSignageControlledEntities(j, 1, nullptr), c.result) << c.refusedKind;
    std::vector<int32_t> kinds = Kinds(Requests());
    if (c.result == 1) kinds.resize(c.kinds.size());
    EXPECT_EQ(kinds, c.kinds) << c.refusedKind;
  }
  ControlledEntityHost::Get().refuse = nullptr;

  // A block name that would lead the insert out of the sign folders: that plate is not handed over.
  CopyTosChar(SCHAR_TAG, &Signs(l)[0]->BlockName, u"..\\x");
  Requests().clear();
  EXPECT_EQ(MaintainSignageControlledEntities(j, 1, nullptr), 1);
  EXPECT_EQ(Kinds(std::vector<RecordedControl>(Requests().begin(), Requests().begin() + 7)),
            (std::vector<int32_t>{40, 42, 41, 43, 40, 41, 43}));

  // The junction's signage flag clear: nothing sent, 1; an invalid junction: -1.
  Requests().clear();
  j->Flags &= ~0x10000u;
  EXPECT_EQ(MaintainSignageControlledEntities(j, 1, nullptr), 1);
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(MaintainSignageControlledEntities(nullptr, 1, nullptr), -1);
  DropJunction(&j);
}

TEST_F(SignageDrawTest, APostInTheSlipLaneRoadwayIsNeitherDrawnNorHandedOver) {
  LocationSpec spec;
  spec.lateralOffset = 1.0;  // outside the entry kerb: where a slip lane runs
  AddLocationStandard(spec, 2);
  spec.lateralOffset = -1.0;  // inside the entry kerb
  Junction *j = BuildWith(spec);
  ASSERT_NE(j, nullptr);
  JunctionArm *arm = j->ArmTable[0].Arm;
  arm->SetHasSlipLanes(true);
  for (MelbrinSignageLocation *l : Locations(j)) {
    const bool inSlipLane = l->SubEntityID == arm->ArmIndex && l->StandardID == 2;
    EXPECT_EQ(IsSignLocationClearOfRoadway(l), inSlipLane ? 0 : 1) << l->StandardID << " " << l->SubEntityID;
  }
  EXPECT_EQ(MaintainSignageControlledEntities(j, 1, nullptr), 1);
  std::set<int32_t> sent;
  for (const RecordedControl &r : Requests()) sent.insert(r.record.PartCode - 4000);
  EXPECT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent.count(int32_t(LocationOf(j, arm->ArmIndex, 2)->UniqueID)), 0u);
  DoFuncData *context = NewContext();
  EXPECT_EQ(DrawSignage(j, context), 1);
  EXPECT_EQ(OfKind(DOFUNC_Circle).size(), 5u);
  DropJunction(&j);
}

// A post set 1.5 m out from the entry kerb where a slip lane runs beside the entry (the four-arm roundabout
// of the slip-lane tests, its first arm with a slip lane to the next) stands 1.5 m beyond the slip lane's
// outer kerb line, on the verge, and is shown like the posts of the other arms. Turned far from the origin,
// and mirrored (left-hand traffic) at a tiny factor, one drawing per case.
class SlipLaneSignPostTest : public SignageDrawTest, public testing::WithParamInterface<int32_t> {};

TEST_P(SlipLaneSignPostTest, APostBesideASlipLaneStandsOnTheVergeBeyondIt) {
  {
    const SignLayout &layout = kSignLayouts[GetParam()];
    SCOPED_TRACE(testing::Message() << "factor " << layout.factor << " mirror " << layout.transform.Mirror);
    DropSignageLocationStandardList(&standard_->Signage.Locations, nullptr, -1);
    LocationSpec spec;
    spec.lateralOffset = 1.5;
    AddLocationStandard(spec, 2);
    Junction *j = BuildSlipLaneTestRoundabout(Key(1), layout.factor, layout.transform,
                                              {0.0, GEN_HALF_PI, GEN_PI, 1.5 * GEN_PI});
    ASSERT_NE(j, nullptr);
    const double m = 1e6 * layout.factor;
    auto *slip = static_cast<JunctionArm *>(j->JunctionArms.Head);
    SetTestSlipLane(slip, m);
    PrepareRoundaboutCalculation(j);
    ASSERT_EQ(SetJunctionStandard(j, standard_), 1);
    ASSERT_EQ(RecalculateJunction(j, 0), 1);
    const std::vector<sPoint> slipKerb =
        island_reference::Tessellate(slip->CalculatedEntry.SlipLaneOuterDefinitionLine, 64);
    ASSERT_GE(slipKerb.size(), 2u);
    for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a)) {
      MelbrinSignageLocation *l = LocationOf(j, a->ArmIndex, 2);
      ASSERT_NE(l, nullptr);
      EXPECT_FALSE(l->Flags & SIGNAGE_PlaceFailed);
      EXPECT_EQ(IsSignLocationClearOfRoadway(l), 1) << a->ArmIndex;
      const double fromKerb = island_reference::DistToPoints(
          island_reference::Tessellate(a->CalculatedEntry.OuterDefinitionLine, 64), l->Location);
      if (a != slip) {
        EXPECT_NEAR(fromKerb, 1.5 * m, 1e-3 * m) << a->ArmIndex;
        continue;
      }
      EXPECT_NEAR(island_reference::DistToPoints(slipKerb, l->Location), 1.5 * m, 1e-3 * m);
      EXPECT_GT(fromKerb, (1.5 + 4.0) * m) << "beyond the slip lane";
    }
    DoFuncData *context = NewContext();
    EXPECT_EQ(DrawSignage(j, context), 1);
    EXPECT_EQ(OfKind(DOFUNC_Circle).size(), 4u) << "a post for every arm";
    DropJunction(&j);
  }
}

INSTANTIATE_TEST_SUITE_P(Drawings, SlipLaneSignPostTest, testing::Values(1, 2));

TEST_F(SignageDrawTest, PostsDatumLinesPlateSymbolsAndBoxesAreDrawn) {
  LocationSpec spec;
  spec.posts = 2;
  spec.postSeparation = 1.0;
  spec.flags = 0x8;
  spec.plates = {PlateSpec{0.0, 0.6, 2.0}};
  Junction *j = BuildWith(spec, kSignLayouts[2]);
  ASSERT_NE(j, nullptr);
  const double s = -1.0;
  DoFuncData *context = NewContext();
  ASSERT_EQ(DrawSignage(j, context), 1);
  const std::vector<Prim> circles = OfKind(DOFUNC_Circle);
  ASSERT_EQ(circles.size(), 6u);
  std::vector<Prim> symbols, datum, boxes;
  for (const Prim &p : OfKind(DOFUNC_Polyline))
    (p.style == 20034 ? symbols : p.style == 20035 ? datum : boxes).push_back(p);
  EXPECT_EQ(symbols.size(), 3u);
  EXPECT_EQ(datum.size(), 9u) << "the line to the datum and its cross";
  EXPECT_EQ(boxes.size(), 3u);
  size_t i = 0;
  for (MelbrinSignageLocation *l : Locations(j)) {
    const double across = l->Alignment + l->Rotation + s * kPi / 2.0;
    for (int k = 0; k < 2; ++k) {
      const Prim &c = circles[i * 2 + size_t(k)];
      EXPECT_NEAR(Dist(c.centre, SignMove(l->Location, k == 0 ? -U(0.5) : U(0.5), across)), 0.0, 1e-6);
      EXPECT_NEAR(c.radius, U(0.05), 1e-9);
    }
    // A plate without a width is drawn 1 m wide across its face.
    const Prim &symbol = symbols[i];
    ASSERT_EQ(symbol.points.size(), 2u);
    EXPECT_NEAR(Dist(symbol.points[0], symbol.points[1]), U(1.0), 1e-6);
    EXPECT_NEAR(Dist(datum[i * 3].points[1], l->DatumPoint), 0.0, 1e-9);
    EXPECT_EQ(boxes[i].points.size(), 5u);
    EXPECT_EQ(boxes[i].style, 20040);
    ++i;
  }
  // Signage switched off, or the symbol style hidden: nothing drawn, 1.
  for (int k = 0; k < 2; ++k) {
    context = NewContext();
    if (k == 0) j->Flags &= ~0x10000u;
    if (k == 1) {
      j->Flags |= 0x10000u;
      GetReportStyleAttrib(nullptr, j, 20034)->Flags = 0;
    }
    EXPECT_EQ(DrawSignage(j, context), 1);
    EXPECT_TRUE(Recorder::Prims().empty());
  }
  EXPECT_EQ(DrawSignage(nullptr, context), -1);
  DropJunction(&j);
}

// The signs leave the drawing context as they found it: no record of theirs is left behind once they are
// drawn, and what is drawn next with the current record is in the caller's record and style.
TEST_F(SignageDrawTest, TheSignsHandTheContextBackAsTheyFoundIt) {
  LocationSpec spec;
  spec.flags = 0x8;
  spec.plates = {PlateSpec{}};
  Junction *j = BuildWith(spec);
  ASSERT_NE(j, nullptr);
  StyleAttrib *callers = GetReportStyleAttrib(nullptr, j, 20005);
  ASSERT_NE(callers, nullptr);
  DoFuncData *context = NewContext();
  EntityAttribDetails record{};
  record.Colour = 0x123456;
  context->Attributes = &record;
  context->CurrentStyle = callers;
  ASSERT_EQ(DrawSignage(j, context), 1);
  ASSERT_GE(OfKind(DOFUNC_Circle).size(), 1u);
  EXPECT_EQ(context->Attributes, &record);
  EXPECT_EQ(context->CurrentStyle, callers);
  const size_t drawn = Recorder::Prims().size();
  sPLine line;
  line.Add(&j->Location, 0.0, 0, 0, nullptr);
  const sPoint east{j->Location.x + U(1.0), j->Location.y, 0.0};
  line.Add(&east, 0.0, 0, 0, nullptr);
  DrawJunctionPolyline(context, j, nullptr, 0, 0, &line, nullptr);
  line.Drop();
  ASSERT_EQ(Recorder::Prims().size(), drawn + 1);
  EXPECT_EQ(Recorder::Prims().back().colour, 0x123456);
  EXPECT_EQ(Recorder::Prims().back().style, 20005);
  DropJunction(&j);
}

TEST_F(SignageDrawTest, EveryShownPostGetsAMoveAndATurnGrip) {
  LocationSpec spec;
  AddLocationStandard(spec, 2);
  Junction *j = BuildWith(spec);
  ASSERT_NE(j, nullptr);
  MelbrinSignageLocation *hidden = Locations(j)[1];
  hidden->Flags |= SIGNAGE_PlaceFailed;
  DwgEntityGripList list{};
  ASSERT_EQ(DefineJunctionGrips(j, &list), 1);
  std::vector<DwgEntityGrip *> moves, turns;
  for (auto *g = static_cast<DwgEntityGrip *>(list.Grips.Head); g; g = static_cast<DwgEntityGrip *>(g->Header.Next)) {
    if (g->GripType == 350) moves.push_back(g);
    if (g->GripType == 351) turns.push_back(g);
  }
  ASSERT_EQ(moves.size(), 5u);
  ASSERT_EQ(turns.size(), 5u);
  for (size_t k = 0; k < moves.size(); ++k) {
    auto *l = static_cast<MelbrinSignageLocation *>(moves[k]->SourceObject);
    ASSERT_NE(l, nullptr);
    EXPECT_NE(l, hidden);
    EXPECT_EQ(moves[k]->GripIndex, l->UniqueID);
    EXPECT_NEAR(Dist(moves[k]->Point, l->Location), 0.0, 1e-9);
    EXPECT_EQ(std::u16string(sCharPtr(moves[k]->Tooltip)), u"Pelorin Roundabout\nMove Sign\n'post'");
    EXPECT_EQ(turns[k]->SourceObject, l);
    EXPECT_NEAR(Dist(turns[k]->Point, SignMove(l->Location, U(1.0), l->Rotation + l->Alignment)), 0.0, 1e-6);
    EXPECT_EQ(turns[k]->AnchorKind, 2);
  }
  // The move grip dragged through the grip processor moves its post.
  MelbrinSignageLocation *l = static_cast<MelbrinSignageLocation *>(moves[0]->SourceObject);
  const sPoint target = SignMove(l->Location, U(2.0), l->Alignment + kPi);
  EXPECT_EQ(ProcessJunctionGrip(j, moves[0], &target), 1);
  EXPECT_NEAR(Dist(l->Location, target), 0.0, U(0.01));
  ReleaseDwgEntityGripList(&list);
  DropJunction(&j);
}
