// The road-marking calculation on roundabouts built and recalculated through the module: markings found
// or made per row and arm, edge and lane lines at their offsets, the give-way line copy, lines cut at the
// pedestrian crossings with their codes, no road centre line with a central gap, the hatched central
// reservation with the island as its hole, rows marked for tidying, derived markings, edited values kept,
// junction-level checks reported, and the stripe markings. Layouts are turned, moved far from the origin,
// mirrored for left-hand traffic and drawn at several drawing-unit factors; distances are plain plane maths.
#include "tests/jtn/IslandGeometry.h"
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_pline.h"
#include "jtn/JTN_CALC.h"

#include "platform/win/WinClock.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

using namespace island_reference;

namespace {

using Layout = ScaledLayout;
const auto &kLayouts = kScaledLayouts;

// Distance of p from the infinite line through a and b.
double DistToLine(const sPoint &p, const sPoint &a, const sPoint &b) {
  // The cross product of a→b and a→p is twice the area of the triangle a, b, p, so dividing it by
  // the length of a→b leaves the height of p above the line. The two points must differ, as their
  // distance is the divisor.
  return std::fabs((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / Dist(a, b);
}

// Copies the record pointers so that tests can index the lines. The marking still owns the
// records, so gather them again after a recalculation instead of reusing an earlier vector.
std::vector<LinagePLine *> Lines(const MelbrinLinage *m) {
  std::vector<LinagePLine *> out;
  for (auto *l = static_cast<LinagePLine *>(m->Lines.Head); l; l = NextRecord(l)) out.push_back(l);
  return out;
}

}  // namespace

// The tests share one pattern: add marking rows to standard_ with Row, set their values, then call
// Build, which attaches the standard and recalculates. Rows must be complete before Build, because
// the markings are made from them there. A later change to the junction takes effect through
// CalculateLinage or RecalculateJunction.
class LinageCalcTest : public StandardsTest {
 protected:
  void SetUp() override {
    StandardsTest::SetUp();
    // Routes text meant for the host's text line into RecordedHostText, where the junction-level
    // check looks for its error message. The base set-up has to run first, since this writes into
    // the block it provides.
    GVSlot(block(), SLOT_DisplayCADText) = reinterpret_cast<void *>(&RecordedHostText::Display);
    standard_ = NewRoundaboutStandard(Pool());
    ASSERT_NE(standard_, nullptr);
  }
  void TearDown() override {
    // Minus one switches the simulated allocation failure off. Doing it here as well keeps a
    // countdown set by one test from reaching the next.
    SetLinageAllocationFailureAfter(-1);
    StandardsTest::TearDown();
  }

  // The row joins the standard's list at once and the returned pointer refers to that same record,
  // so a test can still set offsets, options or flags on it before building.
  DesignStandard_Linage *Row(uint32_t type, uint32_t subType, uint32_t id, const char16_t *name = u"marking") {
    DesignStandard_Linage *row = nullptr;
    NewLinageStandard(&row, nullptr, __FILE__, __LINE__);
    row->Type = type;
    row->SubType = subType;
    row->ID = id;
    // 0x2 is the enabled bit. Tests that want a disabled row overwrite the flags with 0 or 0x4,
    // while those that add a flag use |= to keep the row enabled.
    row->Flags = 0x2;
    CopyTosChar(SCHAR_TAG, &row->Name, name);
    AddToLList(row, &standard_->Linage.Markings);
    return row;
  }

  // Three arms (one due west before the transform) with kerb radii, built through the module, given the
  // standard and recalculated. perArm is called for each arm before the recalculation.
  Junction *Build(const Layout &layout, const std::function<void(JunctionArm *)> &perArm = nullptr,
                  double centreGap = 1.0) {
    // Fills plan_ again on each call, so U gives lengths for the layout built last. The perArm
    // callbacks call U too, and so depend on the plan's factor being set before they run. The
    // caller releases the junction with DropJunction.
    return BuildThreeArmMarkingRoundabout(Key(1), layout, &plan_, standard_, perArm, centreGap);
  }
  // Converts metres to the junction's drawing units, a millionth of a metre at factor 1. U(0.3) is
  // 300000 at factor 1 and 150000 at factor 0.5; a factor of 0 counts as 1. Tolerances go through
  // U as well, so they mean the same length in each layout.
  double U(double metres) const { return metres * 1e6 * (plan_.factor == 0.0 ? 1.0 : plan_.factor); }

  // The markings of a row, by arm number (-1 for a junction-level one).
  static std::map<int32_t, MelbrinLinage *> Markings(Junction *j, const DesignStandard_Linage *row) {
    // Row number, type and subtype must all match, so a derived sibling with another subtype is
    // left out. The map keeps one marking per arm; checks for a marking made twice therefore count
    // the junction's whole list instead.
    std::map<int32_t, MelbrinLinage *> out;
    for (auto *m = static_cast<MelbrinLinage *>(j->Linage.Markings.Head); m; m = NextRecord(m))
      if (m->StandardID == row->ID && m->Type == row->Type && m->SubType == row->SubType) out[m->SubEntityID] = m;
    return out;
  }

  JunctionStandard *standard_ = nullptr;
  RoundaboutPlan plan_;
};

// Makes a standard value with a default and no limits. Lengths are in millionths of a metre and
// angles in thousandths of a degree, whatever the drawing unit: 300000 is compared with 0.3 m
// below, and 30000 with a sixth of pi.
DesignStandardsValue Default(int32_t value) { return DesignStandardsValue{DSV_Default, 0, 0, value}; }

TEST_F(LinageCalcTest, EdgeLinesLieAtTheirOffsetsAndTheGiveWayLineIsACopy) {
  DesignStandard_Linage *nearside = Row(100, 0, 1), *offside = Row(106, 0, 2), *yield = Row(113, 0, 3);
  nearside->LateralOffset = Default(300000);
  offside->LateralOffset = Default(200000);
  for (const Layout &layout : kLayouts) {
    Junction *j = Build(layout);
    ASSERT_NE(j, nullptr);
    // A mirrored layout stands for left-hand traffic. Mirroring swaps which of the two edge lines
    // carries the direction flag: the nearside one has it unmirrored, the offside one mirrored.
    const bool right = layout.transform.Mirror == false;
    auto near = Markings(j, nearside), off = Markings(j, offside), give = Markings(j, yield);
    ASSERT_EQ(near.size(), 3u);
    ASSERT_EQ(off.size(), 3u);
    ASSERT_EQ(give.size(), 3u);
    for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a)) {
      const JunctionArmCalculatedSide &E = a->CalculatedEntry;
      // The give-way line with no longitudinal offset: a plain copy.
      MelbrinLinage *g = give[a->ArmIndex];
      ASSERT_EQ(CountLListElements(&g->Lines), 1);
      const sPLine &copy = Lines(g)[0]->pLine;
      // This has to stop the test on failure: the loop below tests just v for the end, and equal
      // vertex counts are what keep w from running out first. The coordinates are then compared
      // exactly, as a copy involves no arithmetic.
      ASSERT_EQ(copy.Vertexes(), E.YieldLine.Vertexes());
      for (const sPLineVertex *v = copy.GetFirstVertex(), *w = E.YieldLine.GetFirstVertex(); v; v = v->Next, w = w->Next) {
        EXPECT_EQ(v->Point.x, w->Point.x);
        EXPECT_EQ(v->Point.y, w->Point.y);
      }
      // The edge lines run inside the entry at their lateral offsets from its edges.
      const std::vector<sPoint> outer = Tessellate(E.OuterDefinitionLine, 200), inner = Tessellate(E.InnerDefinitionLine, 200);
      struct Edge {
        MelbrinLinage *m;
        const std::vector<sPoint> *from, *other;
        double offset;
        bool bit9;
      } edges[] = {{near[a->ArmIndex], &outer, &inner, 0.3, right}, {off[a->ArmIndex], &inner, &outer, 0.2, !right}};
      for (const Edge &e : edges) {
        ASSERT_EQ(CountLListElements(&e.m->Lines), 1) << e.m->Type;
        LinagePLine *l = Lines(e.m)[0];
        EXPECT_EQ((l->Flags & LINAGELINE_Direction) != 0, e.bit9) << e.m->Type;
        const std::vector<sPoint> points = Tessellate(l->pLine, 200);
        ASSERT_GE(points.size(), 2u);
        // A point from the middle of the line is measured, away from the ends, where the closest
        // point of the edge could be its end point and the distance would no longer be the lateral
        // offset.
        const sPoint mid = points[points.size() / 2];
        EXPECT_NEAR(DistToPoints(*e.from, mid), U(e.offset), U(0.002)) << e.m->Type;
        // Towards the carriageway: nearer the other edge than the edge it follows is.
        sPoint foot = (*e.from)[0];
        // The distance check above has no sign and would pass on either side of the edge. Finding
        // the edge point closest to mid lets the next check tell the sides apart: moving from that
        // foot to mid must bring the point closer to the opposite edge.
        double best = INFINITY;
        for (const sPoint &p : *e.from)
          if (Dist(p, mid) < best) best = Dist(p, mid), foot = p;
        EXPECT_LT(DistToPoints(*e.other, mid), DistToPoints(*e.other, foot)) << e.m->Type;
      }
    }
    DropJunction(&j);
  }
}

TEST_F(LinageCalcTest, EntryLaneLinesStopBeforeTheLastLaneWithTheArmsFlag) {
  DesignStandard_Linage *lanes = Row(111, 0, 1);
  Junction *j = Build(kLayouts[1]);
  ASSERT_NE(j, nullptr);
  JunctionArm *arm = j->ArmTable[0].Arm;
  // Three lane lines of the arm's entry (copies of its inner edge moved across).
  arm->EntryLanes = 3;
  // The lines lie 1, 2 and 3 m across from the inner edge. They are written straight into the
  // calculated entry, so the test then runs just the marking pass and not a full recalculation of
  // the junction. Old vertices are dropped before the new ones are created.
  for (int32_t i = 0; i < 3; ++i) {
    sPLine &lane = arm->CalculatedEntry.Lane[i].LaneMarkingLine;
    DropsPLineVertexList(&lane);
    ASSERT_TRUE(CreateOffsetsPline(&lane, &arm->CalculatedEntry.InnerDefinitionLine, U(1.0 + i), true, false, false));
  }
  ASSERT_EQ(CalculateLinage(j), 1);
  EXPECT_EQ(CountLListElements(&Markings(j, lanes)[arm->ArmIndex]->Lines), 3);
  // With 0x10000 set on the arm the last lane's line is left out, so three entry lanes give two
  // lines instead of three.
  arm->Flags |= 0x10000;
  ASSERT_EQ(CalculateLinage(j), 1);
  EXPECT_EQ(CountLListElements(&Markings(j, lanes)[arm->ArmIndex]->Lines), 2) << "lanes 0 and 1 only";
  DropJunction(&j);
}

TEST_F(LinageCalcTest, LinesAreCutAtTheCrossingWithTheirCodes) {
  DesignStandard_Linage *nearside = Row(100, 0, 1);
  // Cutting is asked for by the row, not by the crossing: the second row lacks this option and
  // keeps a single unbroken line on the same arms.
  nearside->Options = kLinageCutAtCrossings;
  DesignStandard_Linage *whole = Row(106, 0, 2);  // not asked to cut
  for (const Layout &layout : kLayouts) {
    Junction *j = Build(layout, [this](JunctionArm *a) {
      a->Flags |= ARM_PedestrianCrossing;
      for (JunctionArmCrossing *c : {&a->EntryCrossing, &a->ExitCrossing}) {
        c->Type = 1;
        c->Offset = U(6.0);
        c->Width = U(4.0);
      }
    });
    ASSERT_NE(j, nullptr);
    for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a)) {
      const JunctionArmCrossing &c = a->EntryCrossing;
      // These two lines are the cutters. Their vertices are checked first because the end points
      // are dereferenced below.
      ASSERT_TRUE(c.OuterLine.GetFirstVertex() && c.InnerLine.GetFirstVertex());
      MelbrinLinage *m = Markings(j, nearside)[a->ArmIndex];
      EXPECT_EQ(CountLListElements(&Markings(j, whole)[a->ArmIndex]->Lines), 1);
      std::vector<LinagePLine *> pieces = Lines(m);
      // The part between the outer and inner cutter is taken out, leaving the far piece first and
      // the near piece second. The indexes and codes below rely on that order.
      ASSERT_EQ(pieces.size(), 2u);
      EXPECT_EQ(pieces[0]->LineSubType, -130);
      EXPECT_EQ(pieces[1]->LineSubType, -131);
      // SplitLinageLines moves lines carrying this flag to a derived marking. The negative codes
      // are set without it, so both pieces remain here.
      EXPECT_FALSE(pieces[0]->Flags & LINAGELINE_OtherSubType) << "the pieces stay in the marking";
      const sPoint o0 = c.OuterLine.GetFirstVertex()->Point, o1 = c.OuterLine.GetLastVertex()->Point;
      const sPoint i0 = c.InnerLine.GetFirstVertex()->Point, i1 = c.InnerLine.GetLastVertex()->Point;
      const sPoint endA = pieces[0]->pLine.GetLastVertex()->Point, startB = pieces[1]->pLine.GetFirstVertex()->Point;
      EXPECT_NEAR(DistToLine(endA, o0, o1), 0.0, U(1e-6));
      EXPECT_NEAR(DistToLine(startB, i0, i1), 0.0, U(1e-6));
      // The far piece ends outside the crossing, the near piece starts inside the junction's side.
      EXPECT_GT(Dist(endA, j->Location), Dist(startB, j->Location));

      // Half a metre along the marking, edited on it, ends the pieces short of both cutters.
      m->LongitudinalOffset = U(0.5);
      ASSERT_EQ(CalculateLinage(j), 1);
      EXPECT_EQ(m->LongitudinalOffset, U(0.5)) << "the edited value survives";
      pieces = Lines(m);
      ASSERT_EQ(pieces.size(), 2u);
      const sPoint shortA = pieces[0]->pLine.GetLastVertex()->Point, shortB = pieces[1]->pLine.GetFirstVertex()->Point;
      EXPECT_NEAR(Dist(shortA, endA), U(0.5), U(0.002));
      EXPECT_NEAR(Dist(shortB, startB), U(0.5), U(0.002));
      EXPECT_GT(Dist(shortA, j->Location), Dist(endA, j->Location)) << "short of the outer cutter";
      EXPECT_LT(Dist(shortB, j->Location), Dist(startB, j->Location)) << "short of the inner cutter";
      // Puts the marking back to no offset and recalculates, so the next arm is checked against a
      // junction in its first state.
      m->LongitudinalOffset = 0.0;
      ASSERT_EQ(CalculateLinage(j), 1);
    }
    DropJunction(&j);
  }
}

TEST_F(LinageCalcTest, NoRoadCentreLineWithACentralGap) {
  DesignStandard_Linage *centre = Row(110, 0, 1);
  for (double gap : {1.0, 0.0}) {
    Junction *j = Build(kLayouts[2], nullptr, gap);
    ASSERT_NE(j, nullptr);
    // The gap decides the line count: a gap of 1.0 expects an empty marking, and a gap of 0.0
    // expects one centre line on the arm.
    for (auto [arm, m] : Markings(j, centre)) EXPECT_EQ(CountLListElements(&m->Lines), gap > 0.0 ? 0 : 1) << arm;
    DropJunction(&j);
  }
}

TEST_F(LinageCalcTest, TheCentralReservationIsHatchedAroundTheIslandNotchedAtTheCrossings) {
  DesignStandard_Linage *hatching = Row(104, 0, 1);
  hatching->AngularOffset = Default(30000);
  for (const Layout &layout : kLayouts) {
    Junction *j = Build(layout, [this](JunctionArm *a) {
      a->Flags |= ARM_SplitterIsland | ARM_PedestrianCrossing;
      for (JunctionArmCrossing *c : {&a->EntryCrossing, &a->ExitCrossing}) {
        c->Type = 1;
        c->Offset = U(6.0);
        c->Width = U(4.0);
      }
      a->SplitterIsland.Crossing.Type = 1;
      a->SplitterIsland.Crossing.KerbOffset = U(0.5);
      a->SplitterIsland.Crossing.EntryCornerRadius = U(0.3);
    });
    ASSERT_NE(j, nullptr);
    for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a)) {
      std::vector<LinagePLine *> lines = Lines(Markings(j, hatching)[a->ArmIndex]);
      // The hatched area comes first and its hole second. The flag checks below mask both bits
      // together, so they also prove that the area is not a hole and the hole is not hatched.
      ASSERT_EQ(lines.size(), 2u);
      const LinagePLine &area = *lines[0], &hole = *lines[1];
      EXPECT_TRUE(area.pLine.Closed);
      EXPECT_EQ(area.HatchStyle, 20053u);
      EXPECT_EQ(area.Flags & (LINAGELINE_Hatched | LINAGELINE_Hole), uint32_t(LINAGELINE_Hatched));
      EXPECT_EQ(area.HatchShadeFactor, 0.5);
      const sPoint &p = a->EntryIntersect.IslandIntersect, &q = a->ExitIntersect.IslandIntersect;
      // The hatch angle is measured from the direction between the entry and exit island points,
      // so it turns with the arm. The row's 30000 adds 30 degrees: a base direction of 90 degrees
      // gives 120. The sum is not wrapped, so a base of 170 degrees is expected to give 200.
      EXPECT_NEAR(area.HatchOffsetAngle, std::atan2(q.y - p.y, q.x - p.x) + GEN_PI / 6.0, 1e-9);
      EXPECT_TRUE(hole.pLine.Closed);
      EXPECT_EQ(hole.Flags & (LINAGELINE_Hatched | LINAGELINE_Hole), uint32_t(LINAGELINE_Hole));
      // The hole lies within the hatched area.
      const std::vector<sPoint> outline = Tessellate(area.pLine), inside = Tessellate(hole.pLine);
      // Absolute values are compared because the two outlines may be wound in opposite directions.
      EXPECT_LT(std::fabs(Area(inside)), std::fabs(Area(outline)));
      // Notched at the crossings: the first points of each crossing's outer and inner lines are corners
      // of the hole, unless the island crossing says the notch is not made.
      const JunctionArmIslandCrossing &ic = a->SplitterIsland.Crossing;
      // Zero distance is required on purpose: the notch must reuse the crossing's own end point as
      // a vertex, not one computed close to it.
      auto corner = [&hole](const sPoint &c) {
        for (const sPLineVertex *v = hole.pLine.GetFirstVertex(); v; v = v->Next)
          if (Dist(v->Point, c) == 0.0) return true;
        return false;
      };
      // Bits 0x30 concern the notch on the entry side and 0xC0 the one on the exit side. One set
      // bit of a pair is enough to skip both corner checks on that side.
      if (!(ic.Flags & 0x30)) {
        EXPECT_TRUE(corner(a->EntryCrossing.OuterLine.GetFirstVertex()->Point));
        EXPECT_TRUE(corner(a->EntryCrossing.InnerLine.GetFirstVertex()->Point));
      }
      if (!(ic.Flags & 0xC0)) {
        EXPECT_TRUE(corner(a->ExitCrossing.OuterLine.GetFirstVertex()->Point));
        EXPECT_TRUE(corner(a->ExitCrossing.InnerLine.GetFirstVertex()->Point));
      }
    }
    DropJunction(&j);
  }
}

TEST_F(LinageCalcTest, RowsMarkingsAndValuesThroughRecalculation) {
  DesignStandard_Linage *offside = Row(106, 0, 1, u"offside"), *tidy = Row(107, 0, 2), *off = Row(101, 0, 3);
  tidy->Flags |= LINAGE_TidyUp;
  off->Flags = 0x4;  // not enabled, mandatory
  offside->LateralOffset = Default(100000);
  offside->Options = 0x40;
  const DWORD ticks = 777;
  // Holds the clock at 777 while the junction is built, because new markings take their ID from
  // the tick count. Passing null afterwards gives the real clock back.
  PlatformSetTickCount(&ticks);
  Junction *j = Build(kLayouts[3]);
  PlatformSetTickCount(nullptr);
  ASSERT_NE(j, nullptr);
  EXPECT_TRUE(Markings(j, tidy).empty()) << "a row marked for tidying makes no marking";
  auto disabled = Markings(j, off);
  ASSERT_EQ(disabled.size(), 3u);
  for (auto [arm, m] : disabled) {
    // A disabled row still gets a marking on each of the three arms; it carries the row's 0x4 but
    // neither the enabled bit nor the 0x1 that an enabled marking gains.
    EXPECT_EQ(m->Flags & 0x7, 0x4u);
    EXPECT_EQ(m->Lines.Head, nullptr) << "a disabled marking keeps no lines";
  }
  auto made = Markings(j, offside);
  ASSERT_EQ(made.size(), 3u);
  MelbrinLinage *m = made.begin()->second;
  EXPECT_EQ(m->ID, 777u);
  EXPECT_EQ(m->EntityLevel, 3u);
  EXPECT_EQ(m->Options, 0x40u);
  // The row had just 0x2; the calculation added 0x1 to the marking.
  EXPECT_EQ(m->Flags & 0x7, 0x3u);
  EXPECT_EQ(m->LinkedStandard, offside);
  EXPECT_EQ(m->LinkedJunction, j);
  EXPECT_EQ(m->LinkedArm->ArmIndex, m->SubEntityID);
  // The row's 100000 is scaled to drawing units when the marking takes it over, so from here on
  // the marking's own value can be edited without touching the standard.
  EXPECT_EQ(m->LateralOffset, U(0.1));
  EXPECT_EQ(std::u16string(sCharPtr(m->Name)), u"offside");
  const int32_t count = CountLListElements(&j->Linage.Markings);

  // Edited values survive; the lines follow them.
  const JunctionArm *arm = m->LinkedArm;
  // Differs from the row's 0.1 m, so a recalculation that fetched the standard value again would
  // show up in both the field and the line's position.
  m->LateralOffset = U(0.4);
  m->Flags |= 0x100;
  ASSERT_EQ(RecalculateJunction(j, 0), 1);
  EXPECT_EQ(CountLListElements(&j->Linage.Markings), count) << "found again, not made anew";
  EXPECT_EQ(m->LateralOffset, U(0.4));
  EXPECT_TRUE(m->Flags & 0x100);
  const std::vector<sPoint> points = Tessellate(Lines(m)[0]->pLine);
  EXPECT_NEAR(DistToPoints(Tessellate(arm->CalculatedEntry.InnerDefinitionLine, 200), points[points.size() / 2]),
              U(0.4), U(0.002));

  // Lines of another kind go to a derived sibling, which the next calculation drops.
  LinagePLine *moved = Lines(m)[0];
  // The flag selects the line for moving and LineSubType becomes the subtype of the sibling, which
  // keeps the type and arm of its source. The record itself is relinked, not copied, as the
  // comparison with moved below shows.
  moved->Flags |= LINAGELINE_OtherSubType;
  moved->LineSubType = 130;
  EXPECT_TRUE(SplitLinageLines(m));
  EXPECT_EQ(m->Lines.Head, nullptr);
  EXPECT_EQ(CountLListElements(&j->Linage.Markings), count + 1);
  // The new sibling is appended, so it is found at the tail of the junction's list.
  auto *derived = static_cast<MelbrinLinage *>(j->Linage.Markings.Tail);
  EXPECT_EQ(derived->Type, 106u);
  EXPECT_EQ(derived->SubType, 130u);
  EXPECT_TRUE(derived->Flags & LINAGE_Derived);
  EXPECT_EQ(derived->SubEntityID, m->SubEntityID);
  EXPECT_EQ(derived->Lines.Head, moved);
  // This pass takes the sibling off the list and makes the line again in the source marking, so
  // derived and moved must not be used after it.
  ASSERT_EQ(CalculateLinage(j), 1);
  EXPECT_EQ(CountLListElements(&j->Linage.Markings), count);
  EXPECT_EQ(CountLListElements(&m->Lines), 1);

  // Memory running out mid-pass: the pass stops, nothing is lost or corrupted.
  DropJunctionLinage(j);
  // Four allocations succeed and the following ones fail. A marking needs at least one, so no more
  // than four can exist afterwards. The pass still returns 1, and a normal pass then brings the
  // list back to its full count.
  SetLinageAllocationFailureAfter(4);
  EXPECT_EQ(CalculateLinage(j), 1);
  SetLinageAllocationFailureAfter(-1);
  EXPECT_LE(CountLListElements(&j->Linage.Markings), 4);
  ASSERT_EQ(CalculateLinage(j), 1);
  EXPECT_EQ(CountLListElements(&j->Linage.Markings), count);
  // The earlier marking went with DropJunctionLinage, so the pointer has to be looked up again.
  m = Markings(j, offside).begin()->second;

  // The lines are simplified under a host.
  int32_t before = 0, after = 0;
  for (LinagePLine *l : Lines(m)) before += l->pLine.Vertexes();
  // A nonzero host kind turns on the simplifying of lines. It is set for this one pass and put
  // back at once, so the later calculations run without a host again.
  block()->HostKind = 1;
  ASSERT_EQ(CalculateLinage(j), 1);
  block()->HostKind = 0;
  for (LinagePLine *l : Lines(m)) after += l->pLine.Vertexes();
  EXPECT_LT(after, before);
  EXPECT_GE(after, 2);

  // No standard: nothing changes.
  JunctionStandard *standard = j->Standard;
  // The standard is detached just for this call and put back before the junction is dropped. Minus
  // one means that nothing was calculated, which leaves the existing markings as they were.
  j->Standard = nullptr;
  EXPECT_EQ(CalculateLinage(j), -1);
  EXPECT_EQ(CountLListElements(&j->Linage.Markings), count);
  j->Standard = standard;
  EXPECT_EQ(CalculateLinage(nullptr), -1);
  DropJunction(&j);
}

TEST_F(LinageCalcTest, AFailingJunctionLevelMarkingIsReportedOnTheTextLine) {
  DesignStandard_Linage *roundel = Row(201, 0, 1, u"Roundel");
  // The default of 5000 lies below the minimum of 10000, so the minimum check fails and names the
  // percent in its message.
  roundel->Percent = DesignStandardsValue{DSV_Default | DSV_Min, 10000, 0, 5000};
  DesignStandard_Linage *quiet = Row(202, 0, 2, u"Apron");
  // A disabled row still gets its junction-level marking, as the size check below shows.
  quiet->Flags = 0;
  // Clears earlier texts, so the count at the end covers just this build and shows that the
  // message was written once.
  RecordedHostText::Lines().clear();
  Junction *j = Build(kLayouts[0]);
  ASSERT_NE(j, nullptr);
  auto level = Markings(j, roundel);
  ASSERT_EQ(level.size(), 1u);
  // A junction-level marking belongs to no arm: its arm number is -1 and its arm link is null.
  EXPECT_EQ(level.begin()->first, -1);
  EXPECT_EQ(level.begin()->second->LinkedArm, nullptr);
  EXPECT_EQ(Markings(j, quiet).size(), 1u);
  const std::u16string expected = u"Roundel Road Marking Error Invalid Road Marking Percent Minimum on 'Roundel'";
  EXPECT_EQ(std::count(RecordedHostText::Lines().begin(), RecordedHostText::Lines().end(), expected), 1);
  DropJunction(&j);
}

TEST_F(LinageCalcTest, StripeMarkingsCopyTheEnabledStripes) {
  DesignStandard_Linage *rumble = Row(130, 0, 1);
  Junction *j = Build(kLayouts[1], [this](JunctionArm *a) {
    a->Flags |= ARM_RumbleStrips | ARM_PedestrianCrossing;
    for (JunctionArmCrossing *c : {&a->EntryCrossing, &a->ExitCrossing}) {
      c->Type = 1;
      c->Offset = U(6.0);
      c->Width = U(4.0);
    }
    // The crossing takes up offsets 6 to 10 m and the strip is given an outer offset of 15 m, so
    // with stripes 1 m apart some fall on the crossing and are disabled. The test needs both
    // sorts.
    a->EntryRumbleStrip.Flags = 0x2;
    a->EntryRumbleStrip.InnerSpacing = U(1.0);
    a->EntryRumbleStrip.OuterOffset = U(15.0);
  });
  ASSERT_NE(j, nullptr);
  for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a)) {
    const JunctionArmStripes &s = a->EntryRumbleStrip;
    int32_t placed = 0, disabled = 0;
    for (int32_t i = 0; i < kJunctionStripes; ++i) {
      // The disabled stripes are kept in two 32-bit maps: stripe 5 is bit 5 of the first, stripe
      // 37 bit 5 of the second.
      const bool off = (i < 32 ? s.StripeDisabledMap0 : s.StripeDisabledMap1) & (1u << (i % 32));
      disabled += off ? 1 : 0;
      placed += s.StripeAlignment[i].GetFirstVertex() && !off ? 1 : 0;
    }
    EXPECT_GT(placed, 5);
    EXPECT_GT(disabled, 0) << "stripes lie on the crossing";
    std::vector<LinagePLine *> lines = Lines(Markings(j, rumble)[a->ArmIndex]);
    // An enabled stripe gets a line record even if it has no geometry, so the record count depends
    // on the disabled stripes alone. The count of lines with vertices is what must match the
    // placed stripes.
    EXPECT_EQ(int32_t(lines.size()), kJunctionStripes - disabled);
    int32_t drawn = 0;
    for (LinagePLine *l : lines) drawn += l->pLine.GetFirstVertex() ? 1 : 0;
    EXPECT_EQ(drawn, placed);
  }
  LinageLength lengths[2] = {};
  ASSERT_EQ(GetLinageLineLength(j, nullptr, lengths, 2), 1);
  EXPECT_EQ(std::u16string(lengths[0].TypeText), u"Rumple Strips");
  EXPECT_GT(lengths[0].Length, 0.0);
  DropJunction(&j);
}

TEST_F(LinageCalcTest, SlipLaneMarkingsFollowTheSlipLanesTheyDependOn) {
  DesignStandard_Linage *nearside = Row(230, 0, 1), *offside = Row(234, 0, 2), *exitSide = Row(231, 0, 3);
  nearside->LateralOffset = Default(250000);
  offside->Flags = 0;  // made disabled while the slip lanes exist
  for (const Layout &layout : kLayouts) {
    Junction *j = Build(layout);
    ASSERT_NE(j, nullptr);
    JunctionArm *arm = j->ArmTable[0].Arm;
    // A slip lane joins an entry to the next exit arm, so the markings of its exit side belong to
    // that other arm. The check below makes sure that both look-ups agree on the pair.
    JunctionArm *exitArm = arm->GetNextExitArm(static_cast<JunctionRoundabout *>(j));
    ASSERT_NE(exitArm, nullptr);
    ASSERT_EQ(exitArm->GetPrecedingEntryArm(static_cast<JunctionRoundabout *>(j)), arm);
    // A slip lane whose outer edge runs 6 m outside the entry's outer edge.
    JunctionArmCalculatedSide &E = arm->CalculatedEntry, &X = exitArm->CalculatedExit;
    // Mirroring reverses the side on which a positive offset falls. The exit edge takes the
    // opposite sign to the entry edge, so that both lines end up outside the carriageway.
    const int32_t s = layout.transform.Mirror ? -1 : 1;
    ASSERT_TRUE(CreateOffsetsPline(&E.SlipLaneOuterDefinitionLine, &E.OuterDefinitionLine, s * U(6.0), true, false, false));
    ASSERT_TRUE(CreateOffsetsPline(&X.SlipLaneOuterDefinitionLine, &X.OuterDefinitionLine, -s * U(6.0), true, false, false));
    // The flag is set after the build and followed by the marking pass alone, since the slip lane
    // edges were put in by hand.
    arm->Flags |= ARM_SlipLanes;
    ASSERT_EQ(CalculateLinage(j), 1);
    auto near = Markings(j, nearside);
    ASSERT_EQ(near.size(), 1u) << "only the arm with slip lanes";
    MelbrinLinage *m = near[arm->ArmIndex];
    ASSERT_EQ(CountLListElements(&m->Lines), 1);
    const std::vector<sPoint> edge = Tessellate(E.SlipLaneOuterDefinitionLine, 200);
    const std::vector<sPoint> line = Tessellate(Lines(m)[0]->pLine, 200);
    EXPECT_NEAR(DistToPoints(edge, line[line.size() / 2]), U(0.25), U(0.002));
    EXPECT_EQ((Lines(m)[0]->Flags & LINAGELINE_Direction) != 0, s == 1);
    EXPECT_EQ(Markings(j, offside).size(), 1u);
    auto exits = Markings(j, exitSide);
    ASSERT_EQ(exits.size(), 1u) << "the exit kinds follow the preceding entry arm's slip lanes";
    EXPECT_EQ(exits.begin()->first, exitArm->ArmIndex);
    // The slip lanes gone: the enabled markings are freed by their builders, the disabled one by the look-up.
    arm->Flags &= ~uint32_t(ARM_SlipLanes);
    ASSERT_EQ(CalculateLinage(j), 1);
    EXPECT_TRUE(Markings(j, nearside).empty());
    EXPECT_TRUE(Markings(j, offside).empty());
    EXPECT_TRUE(Markings(j, exitSide).empty());
    // The test created these edges itself, so it empties them before dropping the junction.
    DropsPLineVertexList(&E.SlipLaneOuterDefinitionLine);
    DropsPLineVertexList(&X.SlipLaneOuterDefinitionLine);
    DropJunction(&j);
  }
}

TEST_F(LinageCalcTest, MarkingLinesMoveWithTheJunction) {
  DesignStandard_Linage *yield = Row(113, 0, 1);
  Junction *j = Build(kLayouts[1]);
  ASSERT_NE(j, nullptr);
  std::vector<sPoint> before;
  // Points are kept by value, because the move changes the vertices in place or replaces them.
  for (auto [arm, m] : Markings(j, yield)) before.push_back(Lines(m)[0]->pLine.GetFirstVertex()->Point);
  ASSERT_EQ(before.size(), 3u);
  // Copies the location instead of pointing at it, since the junction's own location is what the
  // move changes.
  const sPoint from = j->Location, to{j->Location.x + U(25.0), j->Location.y - U(40.0), 0.0};
  ASSERT_EQ(MoveJunction(j, &from, &to), 1);
  size_t k = 0;
  // The map is ordered by arm number, so this loop meets the arms in the same order as the first
  // one and k picks the matching point.
  for (auto [arm, m] : Markings(j, yield)) {
    const sPoint p = Lines(m)[0]->pLine.GetFirstVertex()->Point;
    EXPECT_NEAR(p.x - before[k].x, U(25.0), U(1e-9));
    EXPECT_NEAR(p.y - before[k].y, -U(40.0), U(1e-9));
    ++k;
  }
  DropJunction(&j);
}
