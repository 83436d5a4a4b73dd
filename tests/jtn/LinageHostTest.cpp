// Road markings handed to the host as controlled polylines, through the recording host and solution
// stand-ins: the key each line carries (arm number, Type, SubType, index over the lines handed over), what
// stops the hand-over, lines without solution data, refusals, the two texts cut to their buffers; and the
// marking lines following the junction's transforms (turn, mirror, far from the origin, the current matrix
// of a pushed stack), checked against the transform worked out by hand.
#include "tests/jtn/ControlledEntityHost.h"
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "general/GEN_MATRIX.h"
#include "jtn/JTN_CALC.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// The middle of the arc from a to b with the bulge (positive: anticlockwise, so the arc lies to the right
// of a -> b): the chord's middle moved by the sagitta, bulge x half the chord.
sPoint ArcMiddle(const sPoint &a, const sPoint &b, double bulge) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  // The vector (dy, -dx) points to the right of a -> b and is a whole chord long, so half the
  // bulge gives the sagitta. From (-2e6, 1e6) to (2e6, 1e6) with bulge 1, s is 0.5 and dx is 4e6,
  // which puts the middle at (0, -1e6).
  const double s = bulge / 2.0;
  return {(a.x + b.x) / 2.0 + s * dy, (a.y + b.y) / 2.0 - s * dx, 0.0};
}

// What the host's erased test answers for every object: 1 erased, 0 not.
int32_t &ErasedAnswer() {
  // Kept in a static because ReportErased goes into a host slot as a plain function pointer and
  // cannot capture anything. The value outlives a test, so a test that sets it to 1 must set it
  // back to 0.
  static int32_t answer = 0;
  return answer;
}
int32_t ReportErased(void *, int32_t) { return ErasedAnswer(); }

}  // namespace

// Fixture with a two-arm roundabout stripped of its own markings, so that what reaches the
// recording host comes from the lines a test adds. Tests add markings and lines, run the hand-over
// or a transform, then read the recorded requests or the moved vertices.
class LinageHostTest : public StandardsTest {
 protected:
  void SetUp() override {
    StandardsTest::SetUp();
    RoundaboutPlan plan;
    plan.bearings = {0.0, GEN_PI};
    j_ = BuildRoundaboutThroughModule(Key(1), nullptr, plan);
    ASSERT_NE(j_, nullptr);
    DropJunctionLinage(j_);
    // The provider must be given this same number; the first test checks it in each recorded call.
    j_->HostData.Settings->LinageSolution = 2;
    // With 0 or 6 here nothing is handed over, as the cases in WhatStopsTheHandOver show.
    block()->HostKind = 1;
    InstallControlledEntityStandIns(block());
    // The hand-over returns -1 when the arm geometry does not hold, so a bad fixture is stopped
    // here rather than showing up as odd counts later.
    ASSERT_TRUE(IsRoundaboutArmGeometryValid(j_));
  }
  void TearDown() override {
    block()->HostKind = 0;
    StandardsTest::TearDown();
  }

  MelbrinLinage *Marking(uint32_t type, uint32_t subType, JunctionArm *arm) {
    return AddEnabledMarking(j_, type, subType, arm);
  }
  // Every vertex gets the same bulge, and lineCode lands in LineSubType, the value the solution
  // provider is later asked with. The line is linked into the marking's list, so the returned
  // pointer is only for looking at it or changing it.
  static LinagePLine *Line(MelbrinLinage *m, const std::vector<sPoint> &points, uint32_t flags = 0,
                           int32_t lineCode = 0, double bulge = 0.0) {
    auto *l = static_cast<LinagePLine *>(ALLOCATE_RECORD(STRUCTID_sPLine, int32_t(sizeof(LinagePLine))));
    for (const sPoint &p : points) l->pLine.Add(&p, bulge, 0, 0, nullptr);
    l->Flags = flags;
    l->LineSubType = lineCode;
    AddToLList(l, &m->Lines);
    return l;
  }
  // Walks i links from the head without checking for the end of the list; with the two bearings of
  // the plan, i may be 0 or 1.
  JunctionArm *Arm(int i) {
    auto *a = static_cast<JunctionArm *>(j_->JunctionArms.Head);
    while (i-- > 0) a = static_cast<JunctionArm *>(a->Header.Next);
    return a;
  }
  static std::vector<RecordedControl> &Sent() { return ControlledEntityHost::Get().requests; }
  struct Key4 {
    int32_t arm, type, subType, index;
    bool operator==(const Key4 &) const = default;
  };
  // Reduces each request to its key, in the order sent: UserData holds the arm number, UniqueID
  // the type, SubPartID the subtype and SubPartCount the index, which is a running number here and
  // not a total.
  static std::vector<Key4> Keys() {
    std::vector<Key4> out;
    for (const RecordedControl &r : Sent())
      out.push_back({r.record.UserData, r.record.UniqueID, r.record.SubPartID, r.record.SubPartCount});
    return out;
  }

  Junction *j_ = nullptr;
};

TEST_F(LinageHostTest, EachLineGoesOutAsAPolylineKeyedByArmTypeSubTypeAndIndex) {
  JunctionArm *arm = Arm(1);
  MelbrinLinage *edge = Marking(100, 0, arm);
  LinagePLine *a = Line(edge, {{0, 0, 0}, {1e6, 0, 5}}, 0, 11);
  Line(edge, {{0, 1e6, 0}, {1e6, 1e6, 0}}, LINAGELINE_Reference, 12);  // never handed over
  // The only line with both a flag that must reach the host as an option and a bulge other than
  // zero, so a mix-up between lines shows in the loop below.
  LinagePLine *b = Line(edge, {{0, 2e6, 0}, {1e6, 2e6, 0}, {2e6, 3e6, 0}}, LINAGELINE_Direction, 13, 0.25);
  Line(edge, {}, 0, 14);  // no vertices
  LinagePLine *c = Line(edge, {{5, 5, 0}, {6, 6, 0}}, 0, -2);
  MelbrinLinage *roundel = Marking(203, 100, nullptr);
  LinagePLine *d = Line(roundel, {{0, 0, 0}, {0, 1e6, 0}});
  int context = 0;

  EXPECT_EQ(MaintainLinageControlledEntities(j_, 7, &context), 1);

  // Arm numbers are sent one higher than ArmIndex, which leaves 0 free for junction-level markings
  // such as the roundel.
  const int32_t n = arm->ArmIndex + 1;
  // The reference line and the line without vertices leave no gap: the arm's three remaining lines
  // get 0, 1 and 2, and the next marking starts again at 0. This has to be an ASSERT, because the
  // loop below uses the request number to index an array of four.
  ASSERT_EQ(Keys(), (std::vector<Key4>{{n, 100, 0, 0}, {n, 100, 0, 1}, {n, 100, 0, 2}, {0, 203, 100, 0}}));
  const LinagePLine *lines[] = {a, b, c, d};
  for (size_t i = 0; i < Sent().size(); ++i) {
    SCOPED_TRACE(i);
    const RecordedControl &r = Sent()[i];
    EXPECT_EQ(r.record.Kind, CADCONTROL_Polyline);
    EXPECT_EQ(r.entity, j_);
    EXPECT_EQ(r.mode, 7) << "the host arguments go through unchanged";
    EXPECT_EQ(r.context, &context);
    EXPECT_EQ(r.solutionText, u"[W=0.1]");
    EXPECT_EQ(r.record.Options, lines[i] == b ? uint32_t(CADCONTROLOPT_Direction) : 0u);
    EXPECT_EQ(r.record.PartCode, 0);
    EXPECT_EQ(r.name, u"") << "nothing else is filled";
    ASSERT_TRUE(r.hasPolyline);
    const std::vector<sPoint> want = PolylinePoints(lines[i]->pLine);
    ASSERT_EQ(r.points.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(r.points[k].x, want[k].x);
      EXPECT_EQ(r.points[k].y, want[k].y);
      EXPECT_EQ(r.points[k].z, want[k].z);
      EXPECT_EQ(r.bulges[k], lines[i] == b ? 0.25 : 0.0);
    }
    // Compares addresses only; the points themselves were compared above from the recorder's own
    // copy.
    EXPECT_NE(r.record.Polyline, &lines[i]->pLine) << "a copy goes out, not the line itself";
    EXPECT_EQ(Text(lines[i]->EntityHandle), r.identifier) << "the host's identifier is kept";
  }
  // The solution is asked once per line that could go out, with the drawing's solution and the line code.
  const auto &calls = LinageSolutionProvider::Get().calls;
  // Four calls for six lines: the reference line and the empty one are dropped before the provider
  // is asked, so codes 12 and 14 do not appear in the list below.
  ASSERT_EQ(calls.size(), 4u);
  const int32_t codes[] = {11, 13, -2, 0};
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].marking, i < 3 ? edge : roundel);
    EXPECT_EQ(calls[i].solution, 2);
    // The size counts the terminator, so at most 255 characters of text fit.
    EXPECT_EQ(calls[i].size, 256);
    EXPECT_EQ(calls[i].lineCode, codes[i]);
  }
  EXPECT_EQ(edge->StyleID, 20050u) << "the style is completed on the way";
  EXPECT_EQ(roundel->StyleID, 20064u);
}

TEST_F(LinageHostTest, WhatStopsTheHandOver) {
  JunctionArm *arm = Arm(0);
  MelbrinLinage *edge = Marking(100, 0, arm);
  Line(edge, {{0, 0, 0}, {1e6, 0, 0}});
  MelbrinLinage *roundel = Marking(201, 0, nullptr);
  Line(roundel, {{0, 0, 0}, {0, 1e6, 0}});
  // The result and the number sent are separate checks: a switch that is off still gives 1 with
  // nothing sent, while a junction that cannot be used gives -1.
  struct Case {
    const char *what;
    std::function<void()> set;
    int32_t result;
    size_t sent;
  };
  // The lambdas capture by reference and run only at c.set(), so each one changes the live objects
  // after the loop has saved their state.
  const Case cases[] = {
      {"everything on", [] {}, 1, 2},
      {"another host", [&] { block()->HostKind = 6; }, 1, 0},
      {"no host kind", [&] { block()->HostKind = 0; }, 1, 0},
      {"markings off", [&] { j_->Flags2 &= ~0x10u; }, 1, 0},
      {"dragged", [&] { j_->HostData.EditedInDrag = 1; }, 1, 0},
      {"the arm's markings off", [&] { arm->Flags2 &= ~0x10u; }, 1, 1},
      {"junction-level switch does not matter here", [&] { j_->Flags2 &= ~0x40u; }, 1, 2},
      {"arm geometry not calculated",
       [&] {
         // Slot 0 is made to refer to this arm before its entry point is moved 1e12 away, so the
         // geometry check meets the displaced arm. The loop puts both the slot and the point back.
         j_->ArmTable[0] = JunctionArmSlot{arm->ArmIndex, arm, 0, 0, 0};
         arm->EntryIntersect.PointB.x += 1e12;
       },
       -1, 0},
      {"an intersection", [&] { j_->Type = JUNCTION_Intersection; }, -1, 0},
      {"no solution provider", [&] { GVSlot(block(), SLOT_GetLinageSolutionData) = nullptr; }, 1, 0},
      {"the solution has no data", [&] { LinageSolutionProvider::Get().result = 0; }, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Has to come before c.set(): it empties the recorded requests and puts back the provider slot
    // and result that the last cases change, and would undo the case's own change if it ran later.
    InstallControlledEntityStandIns(block());
    const uint32_t jf = j_->Flags2, af2 = arm->Flags2;
    const sPoint pointB = arm->EntryIntersect.PointB;
    const JunctionArmSlot slot = j_->ArmTable[0];
    const int32_t type = j_->Type;
    c.set();
    EXPECT_EQ(MaintainLinageControlledEntities(j_, 1, nullptr), c.result);
    EXPECT_EQ(Sent().size(), c.sent);
    j_->Flags2 = jf;
    arm->Flags2 = af2;
    arm->EntryIntersect.PointB = pointB;
    j_->ArmTable[0] = slot;
    j_->Type = type;
    j_->HostData.EditedInDrag = 0;
    block()->HostKind = 1;
  }
  EXPECT_EQ(MaintainLinageControlledEntities(nullptr, 1, nullptr), -1);
  // The marking is a valid record of another type, so this refusal rests on the record's type and
  // not on a null pointer.
  EXPECT_EQ(MaintainLinageControlledEntities(edge, 1, nullptr), -1) << "a record that is not a junction";
  // A junction whose host entity is erased.
  GVSlot(block(), SLOT_IsMelbrinCadEntityErased) = reinterpret_cast<void *>(&ReportErased);
  ErasedAnswer() = 1;
  // Clears what the last case left in the recorder, so the empty list checked below speaks for
  // this call alone.
  InstallControlledEntityStandIns(block());
  EXPECT_EQ(MaintainLinageControlledEntities(j_, 1, nullptr), -1);
  EXPECT_TRUE(Sent().empty());
  GVSlot(block(), SLOT_IsMelbrinCadEntityErased) = nullptr;
  ErasedAnswer() = 0;
  // Without a host service the lines are asked for but nothing is kept.
  static_cast<LinagePLine *>(edge->Lines.Head)->EntityHandle[0] = 0;
  // The missing service does not stop the walk: the provider is still asked for both lines and the
  // result stays 1. The handle was emptied just before because earlier cases had stored an
  // identifier in it.
  GVSlot(block(), SLOT_MaintainControlledSubEntity) = nullptr;
  EXPECT_EQ(MaintainLinageControlledEntities(j_, 1, nullptr), 1);
  EXPECT_EQ(LinageSolutionProvider::Get().calls.size(), 2u);
  EXPECT_EQ(Text(static_cast<LinagePLine *>(edge->Lines.Head)->EntityHandle), u"");
}

TEST_F(LinageHostTest, LinesWithoutDataTakeNoIndexAndRefusalsKeepTheOldHandle) {
  JunctionArm *arm = Arm(0);
  MelbrinLinage *lanes = Marking(101, 2, arm);
  std::vector<LinagePLine *> lines;
  // Codes 1 to 5 also serve as y values and as the digit in the old handle, so each line can be
  // told apart in the checks below.
  for (int32_t code = 1; code <= 5; ++code) {
    lines.push_back(Line(lanes, {{0, double(code), 0}, {1e6, double(code), 0}}, 0, code));
    std::u16string old = u"old " + std::u16string(1, char16_t(u'0' + code));
    std::copy(old.begin(), old.end() + 1, lines.back()->EntityHandle);
  }
  LinageSolutionProvider::Get().noDataFor = {2, 4};
  // Index 1 belongs to the third line, since the second has no data and takes no index.
  ControlledEntityHost::Get().refuse = [](const CADAlignmentControl &c) { return c.SubPartCount == 1; };

  EXPECT_EQ(MaintainLinageControlledEntities(j_, 1, nullptr), 1);

  const int32_t n = arm->ArmIndex + 1;
  // The refused request is listed too, because the recorder notes a request whether or not the
  // host accepts it.
  EXPECT_EQ(Keys(), (std::vector<Key4>{{n, 101, 2, 0}, {n, 101, 2, 1}, {n, 101, 2, 2}}))
      << "lines 2 and 4 have no data: lines 1, 3 and 5 take indexes 0, 1 and 2";
  EXPECT_EQ(Text(lines[0]->EntityHandle), u"entity 1");
  EXPECT_EQ(Text(lines[1]->EntityHandle), u"old 2") << "not handed over";
  EXPECT_EQ(Text(lines[2]->EntityHandle), u"old 3") << "refused: the handle stays";
  EXPECT_EQ(Text(lines[3]->EntityHandle), u"old 4");
  EXPECT_EQ(Text(lines[4]->EntityHandle), u"entity 2") << "a refusal still used its index";
}

TEST_F(LinageHostTest, TextsFromTheOtherSideAreCutToTheirBuffers) {
  MelbrinLinage *roundel = Marking(201, 0, nullptr);
  LinagePLine *line = Line(roundel, {{0, 0, 0}, {0, 1e6, 0}});
  struct Case {
    size_t solution, identifier;
  };
  // 255 just fits and 256 is the first length to lose a character. The short cases follow the long
  // ones on the same line, so a handle written without its terminator would still show the tail of
  // the earlier text.
  for (const Case &c : {Case{255, 255}, Case{256, 256}, Case{300, 400}, Case{0, 0}, Case{10, 3}}) {
    SCOPED_TRACE(testing::Message() << c.solution << " " << c.identifier);
    InstallControlledEntityStandIns(block());
    LinageSolutionProvider::Get().text = std::u16string(c.solution, u's');
    const std::u16string id(c.identifier, u'i');
    // The lambda refers to this pass's id and is good only until the pass ends; the next pass
    // installs a new one.
    ControlledEntityHost::Get().identifier = [&](const CADAlignmentControl &, int32_t) { return id; };
    EXPECT_EQ(MaintainLinageControlledEntities(j_, 1, nullptr), 1);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].solutionText, std::u16string(std::min<size_t>(c.solution, 255), u's'));
    EXPECT_EQ(Text(line->EntityHandle), std::u16string(std::min<size_t>(c.identifier, 255), u'i'));
  }
}

// ---- Transforms ----

TEST_F(LinageHostTest, MarkingLinesFollowTheCurrentMatrixOfTheStack) {
  struct Frame {
    const char *what;
    double turn;
    bool mirror;
    sPoint shift;
  };
  // The frames build on each other: the lines are not put back between passes, so each one starts
  // from the points the previous one left.
  const Frame frames[] = {{"a quarter turn", GEN_HALF_PI, false, {0, 0, 0}},
                          {"due west, far off", GEN_PI, false, {-7.3e9, 4.1e9, 250.0}},
                          {"mirrored in y", 0.0, true, {0, 0, 0}},
                          {"mirrored and turned far off", 2.3, true, {5e9, -9e9, -3.0}},
                          {"turned back", -1.1, false, {12.5, -0.25, 0}}};
  MelbrinLinage *edge = Marking(100, 0, Arm(0));
  Line(edge, {{1e6, 2e6, 0}, {3e6, -1e6, 7}, {-4e6, 5e5, 0}});
  Line(edge, {{-2e6, -2e6, 1}, {2e6, 2e6, 1}}, LINAGELINE_Reference);
  MelbrinLinage *roundel = Marking(201, 0, nullptr);
  Line(roundel, {{0, 0, 0}, {1, 1, 0}, {2e8, -3e8, 0}});
  // Half a circle of radius 2 m, anticlockwise from (-2 m, 1 m): its middle at (0, -1 m).
  const sPLine &arc = Line(roundel, {{-2e6, 1e6, 0}, {2e6, 1e6, 0}}, 0, 0, 1.0)->pLine;
  sPoint arcMiddle = ArcMiddle(arc.GetFirstVertex()->Point, arc.GetLastVertex()->Point, 1.0);
  // Checks the helper against the value worked out above before it is used to judge the transform.
  ASSERT_NEAR(arcMiddle.y, -1e6, 1e-6);
  for (const Frame &f : frames) {
    SCOPED_TRACE(f.what);
    auto moved = [&](const sPoint &p) {
      const double x = f.mirror ? -p.x : p.x;
      return sPoint{f.shift.x + x * std::cos(f.turn) - p.y * std::sin(f.turn),
                    f.shift.y + x * std::sin(f.turn) + p.y * std::cos(f.turn), f.shift.z + p.z};
    };
    // The points before, each moved by hand: mirror (x -> -x), turn anticlockwise, then shift.
    std::vector<sPoint> want;
    // Walks markings, lines and vertices in the same order as the check after the transform, so
    // one running index pairs them. Reference lines are not skipped here: they must move too,
    // although they are never handed over.
    for (auto *m = static_cast<MelbrinLinage *>(j_->Linage.Markings.Head); m; m = NextRecord(m))
      for (auto *l = static_cast<LinagePLine *>(m->Lines.Head); l; l = NextRecord(l))
        for (const sPoint &p : PolylinePoints(l->pLine)) want.push_back(moved(p));
    sMatrix stack;
    MatrixInit(&stack);
    MatrixTranslate(&stack, 1e3, 1e3, 1e3);  // a matrix below the current one, not to be used
    ASSERT_EQ(MatrixPush(&stack), 0);
    // Clears the new top matrix, so the shift of 1e3 stays only in the one below; if that were
    // used, the points would miss by far more than the tolerance.
    MatrixLoadIdentity(&stack);
    MatrixTranslate(&stack, f.shift.x, f.shift.y, f.shift.z);
    MatrixXYRotateAboutRad(&stack, f.turn, 0, 0, 0);
    // Each call acts on a point before the ones written above it, so the scale written last is
    // applied first: mirror, turn, shift, as in moved().
    MatrixScale(&stack, f.mirror ? -1.0 : 1.0, 1.0, 1.0);

    EXPECT_EQ(TransformLinage(j_, &stack), 1);

    size_t i = 0;
    for (auto *m = static_cast<MelbrinLinage *>(j_->Linage.Markings.Head); m; m = NextRecord(m))
      for (auto *l = static_cast<LinagePLine *>(m->Lines.Head); l; l = NextRecord(l))
        for (const sPoint &p : PolylinePoints(l->pLine)) {
          ASSERT_LT(i, want.size());
          // The tolerance grows with the coordinate, since a double holds only about 16 digits:
          // near 7.3e9 it is about 7 drawing units, and for small values it stays at 1e-9.
          const double tol = 1e-9 * std::max({1.0, std::fabs(want[i].x), std::fabs(want[i].y)});
          EXPECT_NEAR(p.x, want[i].x, tol) << i;
          EXPECT_NEAR(p.y, want[i].y, tol) << i;
          EXPECT_NEAR(p.z, want[i].z, 1e-9 * std::max(1.0, std::fabs(want[i].z))) << i;
          ++i;
        }
    // Catches points that went missing, which the loop above would not notice.
    EXPECT_EQ(i, want.size());
    // The arc still runs through its moved middle: a mirror turns its bulge round.
    arcMiddle = moved(arcMiddle);
    // Uses the bulge as it is now. With the old sign after a mirror, the middle would fall on the
    // other side of the chord, a full 4e6 away for this half circle.
    const sPoint now = ArcMiddle(arc.GetFirstVertex()->Point, arc.GetLastVertex()->Point, arc.GetFirstVertex()->Bulge);
    const double tol = 1e-9 * std::max({1.0, std::fabs(arcMiddle.x), std::fabs(arcMiddle.y)});
    EXPECT_NEAR(now.x, arcMiddle.x, tol);
    EXPECT_NEAR(now.y, arcMiddle.y, tol);
    EXPECT_EQ(std::fabs(arc.GetFirstVertex()->Bulge), 1.0);
  }
}

TEST_F(LinageHostTest, TransformRefusesWhatIsNoLiveJunction) {
  MelbrinLinage *edge = Marking(100, 0, Arm(0));
  Line(edge, {{1, 2, 0}, {3, 4, 0}});
  sMatrix stack;
  MatrixInit(&stack);
  MatrixTranslate(&stack, 10, 20, 0);
  // Reads the vertex anew at each call, so the checks see the current point and not an earlier
  // copy.
  auto first = [&] { return static_cast<LinagePLine *>(edge->Lines.Head)->pLine.GetFirstVertex()->Point; };
  EXPECT_EQ(TransformLinage(j_, nullptr), -1);
  EXPECT_EQ(TransformLinage(nullptr, &stack), -1);
  EXPECT_EQ(TransformLinage(reinterpret_cast<Junction *>(edge), &stack), -1);
  GVSlot(block(), SLOT_IsMelbrinCadEntityErased) = reinterpret_cast<void *>(&ReportErased);
  ErasedAnswer() = 1;
  EXPECT_EQ(TransformLinage(j_, &stack), -1) << "an erased junction";
  // Still 1 after four refused calls, so none of them moved the line before giving up.
  EXPECT_EQ(first().x, 1.0);
  ErasedAnswer() = 0;
  EXPECT_EQ(TransformLinage(j_, &stack), 1);
  // 1 + 10 and, below, 2 + 20: the shift was applied exactly once.
  EXPECT_EQ(first().x, 11.0);
  EXPECT_EQ(first().y, 22.0);
  GVSlot(block(), SLOT_IsMelbrinCadEntityErased) = nullptr;
  ErasedAnswer() = 0;
}

TEST_F(LinageHostTest, TheJunctionsOwnTransformMovesItsMarkings) {
  MelbrinLinage *roundel = Marking(201, 0, nullptr);
  // A copy, because the transforms below act on the junction that holds Location, and the expected
  // points need the centre as it was.
  const sPoint centre = j_->Location;
  Line(roundel, {{centre.x + 1e6, centre.y, 0}, {centre.x, centre.y + 2e6, 0}});
  ASSERT_EQ(RotateJunction(j_, &centre, GEN_HALF_PI), 1);
  const std::vector<sPoint> moved = PolylinePoints(static_cast<LinagePLine *>(roundel->Lines.Head)->pLine);
  // A quarter turn anticlockwise takes the offset (1e6, 0) to (0, 1e6), and (0, 2e6) to (-2e6, 0).
  EXPECT_NEAR(moved[0].x, centre.x, 1e-6);
  EXPECT_NEAR(moved[0].y, centre.y + 1e6, 1e-6);
  EXPECT_NEAR(moved[1].x, centre.x - 2e6, 1e-6);
  EXPECT_NEAR(moved[1].y, centre.y, 1e-6);

  // Mirrored across the line x = centre.x: the marking's arc and the junction's other arcs turn round alike.
  sPLine &arc = Line(roundel, {{centre.x, centre.y, 0}, {centre.x + 1e6, centre.y, 0}}, 0, 0, 0.5)->pLine;
  sPLine &kept = j_->CalculationLines[0];
  kept.Drop();
  // A vertex's bulge belongs to the segment that starts there, so the first carries 0.5 and the
  // last has none to carry.
  kept.Add(centre.x, centre.y, 0, 0.5, 0, nullptr);
  kept.Add(centre.x, centre.y + 1e6, 0, 0.0, 0, nullptr);
  sMatrix mirror;
  MatrixInit(&mirror);
  // Read from the bottom up: the centre goes to the origin, x changes sign, and the centre goes
  // back. A point at centre.x + 1e6 therefore ends at centre.x - 1e6.
  MatrixTranslate(&mirror, centre.x, centre.y, 0);
  MatrixScale(&mirror, -1, 1, 1);
  MatrixTranslate(&mirror, -centre.x, -centre.y, 0);
  ASSERT_EQ(TransformJunction(j_, &mirror), 1);
  EXPECT_NEAR(arc.GetLastVertex()->Point.x, centre.x - 1e6, 1e-6);
  // Compared exactly, because a mirror only changes the sign of the bulge and no rounding is
  // involved.
  EXPECT_EQ(arc.GetFirstVertex()->Bulge, -0.5);
  EXPECT_EQ(kept.GetFirstVertex()->Bulge, -0.5);
  kept.Drop();
}
