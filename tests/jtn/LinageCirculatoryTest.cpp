// The circulatory and central-island road markings: the island, apron and apron-hatching circles and the
// full concentric lane circles on roundabouts made here (several centres, factors and lane counts), and,
// on roundabouts recalculated through the module (turned, moved, mirrored for left-hand traffic, several
// drawing-unit factors), the concentric arcs at the splitters and between the arms (each of the same
// length, measured along its chords) and the circulatory splitter arc whose shift falls back. Radii and
// lengths are plane maths on the vertices.
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"

#include "clay/CLAY_LIST.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_LinageCirculatory.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

double D(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }

std::vector<LinagePLine *> Lines(const MelbrinLinage *m) {
  std::vector<LinagePLine *> out;
  for (auto *l = static_cast<LinagePLine *>(m->Lines.Head); l; l = NextRecord(l)) out.push_back(l);
  return out;
}
double ChordLength(const std::vector<sPoint> &p) {
  double l = 0.0;
  for (size_t i = 1; i < p.size(); ++i) l += D(p[i - 1], p[i]);
  return l;
}

using Layout = ScaledLayout;
const auto &kLayouts = kScaledLayouts;

}  // namespace

class LinageCirculatoryTest : public StandardsTest {
 protected:
  void SetUp() override {
    StandardsTest::SetUp();
    standard_ = NewRoundaboutStandard(Pool());
    ASSERT_NE(standard_, nullptr);
  }
  void TearDown() override {
    for (MelbrinLinage *m : loose_) DropLinage(m, __FILE__, __LINE__);
    StandardsTest::TearDown();
  }

  // A marking of the kind on the junction (not in its list), lateral offset L.
  MelbrinLinage *Loose(Junction *j, uint32_t type, uint32_t subType, double L) {
    MelbrinLinage *m = nullptr;
    EXPECT_EQ(NewLinage(&m, nullptr, __FILE__, __LINE__), 1);
    m->Type = type;
    m->SubType = subType;
    m->Flags = LINAGE_Enabled;
    m->SubEntityID = -1;
    m->LinkedJunction = j;
    m->LateralOffset = L;
    loose_.push_back(m);
    return m;
  }

  DesignStandard_Linage *Row(uint32_t type, uint32_t subType, uint32_t id, int32_t angular = 0, int32_t longitudinal = 0,
                             int32_t lateral = 0) {
    DesignStandard_Linage *row = nullptr;
    NewLinageStandard(&row, nullptr, __FILE__, __LINE__);
    row->Type = type;
    row->SubType = subType;
    row->ID = id;
    row->Flags = 0x2;
    row->AngularOffset = DesignStandardsValue{DSV_Default, 0, 0, angular};
    row->LongitudinalOffset = DesignStandardsValue{DSV_Default, 0, 0, longitudinal};
    row->LateralOffset = DesignStandardsValue{DSV_Default, 0, 0, lateral};
    CopyTosChar(SCHAR_TAG, &row->Name, u"marking");
    AddToLList(row, &standard_->Linage.Markings);
    return row;
  }

  Junction *Build(const Layout &layout, std::vector<double> lanes) {
    plan_ = RoundaboutPlan{};
    plan_.bearings = {0.3, GEN_PI, 4.6};
    plan_.factor = layout.factor;
    plan_.islandDiameter = 30.0;
    plan_.laneWidths = lanes;
    Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, plan_, layout.transform);
    EXPECT_NE(j, nullptr);
    if (!j) return nullptr;
    PrepareRoundaboutCalculation(j);
    SetMarkingTestKerbsAndBlendPoints(j, plan_);
    EXPECT_EQ(SetJunctionStandard(j, standard_), 1);
    EXPECT_EQ(RecalculateJunction(j, 0), 1);
    return j;
  }
  double U(double metres) const { return metres * 1e6 * (plan_.factor == 0.0 ? 1.0 : plan_.factor); }

  std::vector<MelbrinLinage *> Markings(Junction *j, uint32_t type, uint32_t subType) {
    std::vector<MelbrinLinage *> out;
    for (auto *m = static_cast<MelbrinLinage *>(j->Linage.Markings.Head); m; m = NextRecord(m))
      if (m->Type == type && m->SubType == subType) out.push_back(m);
    return out;
  }

  JunctionStandard *standard_ = nullptr;
  RoundaboutPlan plan_;
  std::vector<MelbrinLinage *> loose_;
};

TEST_F(LinageCirculatoryTest, IslandApronAndFullConcentricCircles) {
  struct Case {
    sPoint centre;
    double factor;
    std::vector<double> lanes;
    double apron;
  };
  const Case cases[] = {{{0, 0, 0}, 1.0, {5.0, 4.0, 4.5}, 2.0},
                        {{-4e9, 7e8, 0}, 0.001, {5.0}, 0.001},
                        {{3e8, -3e8, 0}, 0.3048, {4.0, 4.0}, 0.0011}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.factor);
    RoundaboutPlan plan;
    plan.centre = c.centre;
    plan.factor = c.factor;
    plan.laneWidths = c.lanes;
    plan.apron = c.apron;
    Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, plan);
    ASSERT_NE(j, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(j);
    const double mm = 1000.0 * c.factor, L = 150.0 * mm;
    const double island = 10.0 * 1000 * mm + L;
    // One circle per kind: 361 points from direction 0, the last repeating the first, open.
    struct Circle {
      uint32_t type;
      double radius;
    };
    for (const Circle &k : {Circle{201, island}, Circle{202, island + r->ApronWidth}}) {
      MelbrinLinage *m = Loose(j, k.type, 0, L);
      EXPECT_TRUE(BuildRoundelMarking(m));
      ASSERT_EQ(Lines(m).size(), 1u);
      const std::vector<sPoint> p = PolylinePoints(Lines(m)[0]->pLine);
      ASSERT_EQ(p.size(), 361u);
      EXPECT_EQ(Lines(m)[0]->pLine.Closed, 0) << "left open";
      EXPECT_EQ(p.back().x, p.front().x);
      EXPECT_EQ(p.back().y, p.front().y);
      EXPECT_NEAR(p[0].x - c.centre.x, k.radius, 1e-6 * k.radius);
      EXPECT_NEAR(p[0].y, c.centre.y, 1e-6 * k.radius);
      for (const sPoint &q : p) EXPECT_NEAR(D(q, c.centre), k.radius, 1e-6 * k.radius);
    }
    // Apron hatching: only for an apron wider than 1 mm; a closed hatched ring, then the island as its hole.
    MelbrinLinage *hatch = Loose(j, 203, 100, L);
    hatch->AngularOffset = 0.3;
    BuildRoundelMarking(hatch);
    if (c.apron * 1000.0 <= 1.0) {
      EXPECT_TRUE(Lines(hatch).empty());
    } else {
      ASSERT_EQ(Lines(hatch).size(), 2u);
      const LinagePLine *ring = Lines(hatch)[0], *hole = Lines(hatch)[1];
      EXPECT_NE(ring->pLine.Closed, 0);
      EXPECT_EQ(ring->Flags, uint32_t(LINAGELINE_Hatched));
      EXPECT_EQ(ring->HatchStyle, 20064u);
      EXPECT_EQ(ring->HatchShadeFactor, 0.5);
      EXPECT_EQ(ring->HatchOffsetAngle, 0.3);
      EXPECT_NEAR(D(ring->pLine.GetFirstVertex()->Point, c.centre), island + r->ApronWidth, 1.0);
      EXPECT_EQ(hole->Flags, uint32_t(LINAGELINE_Hole));
      EXPECT_NEAR(D(hole->pLine.GetFirstVertex()->Point, c.centre), island, 1.0);
    }
    // Full concentric circles: one per lane boundary, open, the repeat moved 1 mm in x.
    MelbrinLinage *full = Loose(j, 204, 101, L);
    BuildRoundelMarking(full);
    ASSERT_EQ(Lines(full).size(), c.lanes.size() - 1);
    double rho = r->CentreIslandDiameter / 2 + r->ApronWidth + r->InsideLaneOffset + L;
    for (size_t k = 0; k + 1 < c.lanes.size(); ++k) {
      rho += c.lanes[k] * 1000 * mm;
      const std::vector<sPoint> p = PolylinePoints(Lines(full)[k]->pLine);
      ASSERT_EQ(p.size(), 361u);
      EXPECT_EQ(Lines(full)[k]->pLine.Closed, 0);
      EXPECT_NEAR(p.back().x - p.front().x, mm, 1e-6 * rho);
      EXPECT_EQ(p.back().y, p.front().y);
      EXPECT_NEAR(D(p[180], c.centre), rho, 1e-6 * rho);
    }
  }
}

TEST_F(LinageCirculatoryTest, ConcentricArcsShareOneLengthAndTheSplitterArcFallsBack) {
  Row(204, 102, 1, 10000);          // 10 degrees
  Row(204, 104, 2, -8000);          // the length counts |AngularOffset|
  Row(206, 0, 3, 0, 1000000000);    // a shift far beyond half the arc (metres x 1e6 / factor)
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    for (const std::vector<double> &lanes : {std::vector<double>{5.0}, std::vector<double>{5.0, 4.0, 4.5}}) {
      SCOPED_TRACE(lanes.size());
      Junction *j = Build(layout, lanes);
      ASSERT_NE(j, nullptr);
      auto *r = static_cast<JunctionRoundabout *>(j);
      const sPoint c = r->Location;
      const double r0 = r->CentreIslandDiameter / 2 + r->ApronWidth + r->InsideLaneOffset;
      for (uint32_t sub : {102u, 104u}) {
        const std::vector<MelbrinLinage *> ms = Markings(j, 204, sub);
        ASSERT_EQ(ms.size(), 3u) << sub;
        for (MelbrinLinage *m : ms) {
          const std::vector<LinagePLine *> lines = Lines(m);
          ASSERT_EQ(lines.size(), lanes.size() - 1) << sub;
          const double a = (r0 + m->LateralOffset + U(lanes[0])) * std::fabs(m->AngularOffset);
          double rho = r0 + m->LateralOffset;
          for (size_t k = 0; k < lines.size(); ++k) {
            rho += U(lanes[k]);
            const std::vector<sPoint> p = PolylinePoints(lines[k]->pLine);
            ASSERT_GE(p.size(), 2u);
            // Chords of 300 mm or less on a radius above 15 m fall short of the arc by well under 0.1 %.
            EXPECT_NEAR(ChordLength(p), a, 1e-3 * a) << k;
            EXPECT_LE(ChordLength(p), a + 1e-6 * a);
            for (const sPoint &q : p) EXPECT_NEAR(D(q, c), rho, 1e-6 * rho);
          }
        }
      }
      // The splitter arc's shift would cross over: both ends stay on their own island intersects' rays.
      for (MelbrinLinage *m : Markings(j, 206, 0)) {
        ASSERT_EQ(Lines(m).size(), 1u);
        const std::vector<sPoint> p = PolylinePoints(Lines(m)[0]->pLine);
        const JunctionArm *arm = m->LinkedArm;
        const double rr = r->InscribedCircleRadius() - m->LateralOffset;
        auto onRay = [&](const sPoint &q, const sPoint &target) {
          const sPoint expected{c.x + rr * (target.x - c.x) / D(target, c), c.y + rr * (target.y - c.y) / D(target, c), 0};
          return D(q, expected);
        };
        EXPECT_LT(onRay(p.front(), arm->ExitIntersect.IslandIntersect), 1e-6 * rr);
        EXPECT_LT(onRay(p.back(), arm->EntryIntersect.IslandIntersect), 1e-6 * rr);
        for (const sPoint &q : p) EXPECT_NEAR(D(q, c), rr, 1e-6 * rr);
      }
    }
  }
}

TEST_F(LinageCirculatoryTest, TheNearsideEdgeRunsFromTheGiveWayLineToTheNextExit) {
  DesignStandard_Linage *row = Row(205, 0, 1, 0, 0, 300000);  // 0.3 m in from the kerbs
  // On the kerbs, the edge meets the give-way line only at its end.
  for (int32_t lateral : {300000, 0}) {
    row->LateralOffset = DesignStandardsValue{DSV_Default, 0, 0, lateral};
    for (const Layout &layout : kLayouts) {
      SCOPED_TRACE(::testing::Message() << layout.transform.Rotation << " lateral " << lateral);
      Junction *j = Build(layout, {5.0, 5.0});
      ASSERT_NE(j, nullptr);
      auto *r = static_cast<JunctionRoundabout *>(j);
      const std::vector<MelbrinLinage *> ms = Markings(j, 205, 0);
      ASSERT_EQ(ms.size(), 3u);
      for (MelbrinLinage *m : ms) {
        JunctionArm *arm = m->LinkedArm, *next = GetNextArm(j, arm, ARM_Deleted | ARM_CalculationFailed | ARM_NoEntry);
        ASSERT_TRUE(arm && next);
        ASSERT_EQ(Lines(m).size(), 1u);
        const LinagePLine *line = Lines(m)[0];
        EXPECT_EQ((line->Flags & LINAGELINE_Direction) != 0, !layout.transform.Mirror) << "direction for right-hand";
        const std::vector<sPoint> p = PolylinePoints(line->pLine);
        ASSERT_GE(p.size(), 3u);
        // From the give-way line (its nearest end to the kerb side) round the outside of the ring to the next exit.
        double nearestYield = 1e300;
        const std::vector<sPoint> yield = PolylinePoints(arm->CalculatedEntry.YieldLine);
        for (size_t i = 0; i + 1 < yield.size(); ++i) {
          const sPoint &a = yield[i], &b = yield[i + 1];
          const double t = std::clamp(((p.front().x - a.x) * (b.x - a.x) + (p.front().y - a.y) * (b.y - a.y)) /
                                          ((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y)),
                                      0.0, 1.0);
          nearestYield = std::min(nearestYield, D(p.front(), sPoint{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0}));
        }
        EXPECT_LT(nearestYield, U(0.01));
        EXPECT_LT(D(p.back(), next->ExitIntersect.PointB), U(5.0));
        for (const sPoint &q : p) EXPECT_GT(D(q, r->Location), r->InscribedCircleRadius() - U(0.5));
      }
    }
  }
}

TEST(LinageSideChange, TheWalkBackStopsWhereThePointChangesSide) {
  const double turns[] = {0.0, 2.5, -GEN_HALF_PI, GEN_PI};
  for (double turn : turns) {
    for (double scale : {1.0, 1e4}) {
      const sPoint origin{7e8 * std::cos(turn), -3e8, 0};
      auto at = [&](double x, double y) {
        return sPoint{origin.x + scale * (x * std::cos(turn) - y * std::sin(turn)),
                      origin.y + scale * (x * std::sin(turn) + y * std::cos(turn)), 0};
      };
      sPLine u;
      for (const sPoint &q : {at(0, 0), at(10, 0), at(10, 10), at(0, 10)}) u.Add(&q, 0.0, 0, 0, nullptr);
      struct Case {
        double x, y;
        bool found;
        int vertex;  // index of D
        double angle;  // frame direction from D to E
      };
      const Case cases[] = {{5, 20, true, 2, GEN_PI}, {15, 5, true, 1, GEN_HALF_PI}, {5, 5, false, 0, 0}};
      for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        sPoint out{};
        double angle = 0.0;
        const sPLineVertex *d = nullptr;
        const sPoint q = at(c.x, c.y);
        ASSERT_EQ(FindPolylineSideChangeVertex(&u, &q, &out, &angle, &d), c.found);
        if (!c.found) continue;
        const sPLineVertex *expected = u.GetFirstVertex();
        for (int i = 0; i < c.vertex; ++i) expected = expected->Next;
        EXPECT_EQ(d, expected);
        EXPECT_EQ(out.x, expected->Next->Point.x);
        EXPECT_NEAR(std::remainder(angle - (c.angle + turn), 2 * GEN_PI), 0.0, 1e-6);
      }
      u.Drop();
      // Two vertices: the first vertex is D at once.
      sPLine two;
      for (const sPoint &q : {at(0, 0), at(10, 0)}) two.Add(&q, 0.0, 0, 0, nullptr);
      const sPoint q = at(5, 5);
      EXPECT_FALSE(FindPolylineSideChangeVertex(&two, &q, nullptr, nullptr, nullptr));
      EXPECT_FALSE(FindPolylineSideChangeVertex(nullptr, &q, nullptr, nullptr, nullptr));
      two.Drop();
    }
  }
}

TEST_F(LinageCirculatoryTest, ASpiralOfAOneLaneExitEndsOnItsIslandIntersectAndKeepsItsCopy) {
  Row(204, 107, 1);
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    for (const std::vector<double> &lanes : {std::vector<double>{5.0}, std::vector<double>{5.0, 4.0}}) {
      Junction *j = Build(layout, lanes);
      ASSERT_NE(j, nullptr);
      auto *r = static_cast<JunctionRoundabout *>(j);
      const double r0 = r->CentreIslandDiameter / 2 + r->ApronWidth + r->InsideLaneOffset;
      const std::vector<MelbrinLinage *> ms = Markings(j, 204, 107);
      ASSERT_EQ(ms.size(), 3u);
      for (MelbrinLinage *m : ms) {
        if (lanes.size() < 2) {
          EXPECT_TRUE(Lines(m).empty()) << "one circulatory lane: no spiral";
          continue;
        }
        EXPECT_TRUE(m->Flags & LINAGE_KeepSpiralCopy);
        ASSERT_EQ(Lines(m).size(), 2u);
        const LinagePLine *reference = Lines(m)[0], *copy = Lines(m)[1];
        EXPECT_EQ(reference->Flags, uint32_t(LINAGELINE_SpiralReference));
        EXPECT_EQ(copy->Flags, uint32_t(LINAGELINE_SpiralReference | LINAGELINE_Reference));
        const std::vector<sPoint> p = PolylinePoints(reference->pLine), q = PolylinePoints(copy->pLine);
        ASSERT_EQ(p.size(), q.size());
        EXPECT_EQ(D(p.back(), m->LinkedArm->ExitIntersect.IslandIntersect), 0.0) << "ends on the exit";
        EXPECT_NEAR(D(p.front(), r->Location), r0, 1e-6 * r0) << "starts on the inner ring";
        // The first point lies on the far side of the centre from the arm.
        const sPoint &in = m->LinkedArm->EntryIntersect.IslandIntersect;
        EXPECT_GT(D(p.front(), in), D(r->Location, in));
        for (const sPoint &v : p) EXPECT_GE(D(v, r->Location), r0 * (1 - 1e-9));
      }
    }
  }
}

TEST_F(LinageCirculatoryTest, TheLaneTransitionPieceOfASpiralGoesToItsSibling) {
  DesignStandard_Linage *row = Row(204, 107, 1);
  row->Options = 0x8;
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    Junction *j = Build(layout, {5.0, 4.0});
    ASSERT_NE(j, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(j);
    const double rT = r->CentreIslandDiameter / 2 + r->ApronWidth + 0.75 * r->CirculatoryLaneWidths[0];
    const std::vector<MelbrinLinage *> spirals = Markings(j, 204, 107), pieces = Markings(j, 204, 123);
    ASSERT_EQ(spirals.size(), 3u);
    ASSERT_EQ(pieces.size(), 3u);
    for (MelbrinLinage *m : spirals) {
      SCOPED_TRACE(m->SubEntityID);
      MelbrinLinage *sibling = nullptr;
      for (MelbrinLinage *p : pieces)
        if (p->SubEntityID == m->SubEntityID) sibling = p;
      ASSERT_NE(sibling, nullptr);
      EXPECT_TRUE(sibling->Flags & LINAGE_Derived);
      ASSERT_EQ(Lines(m).size(), 2u) << "the cut reference line and its full copy";
      ASSERT_EQ(Lines(sibling).size(), 1u);
      const std::vector<sPoint> rest = PolylinePoints(Lines(m)[0]->pLine), full = PolylinePoints(Lines(m)[1]->pLine),
                                piece = PolylinePoints(Lines(sibling)[0]->pLine);
      EXPECT_EQ(Lines(m)[1]->Flags & LINAGELINE_Reference, uint32_t(LINAGELINE_Reference));
      // The piece runs from the spiral's start to the transition circle, where the rest begins.
      EXPECT_EQ(D(piece.front(), full.front()), 0.0);
      EXPECT_NEAR(D(piece.back(), r->Location), rT, 1e-6 * rT);
      EXPECT_LT(D(rest.front(), piece.back()), 1e-6 * rT);
      EXPECT_EQ(D(rest.back(), full.back()), 0.0);
      for (size_t i = 0; i + 1 < piece.size(); ++i) EXPECT_LT(D(piece[i], r->Location), rT * (1 + 1e-9));
      // Together they are the full line.
      EXPECT_NEAR(ChordLength(piece) + ChordLength(rest), ChordLength(full), 1e-6 * ChordLength(full));
    }
  }
}

TEST_F(LinageCirculatoryTest, TaperedArcsOnlyInsideTheInscribedCircle) {
  // Boundaries at 23 and 27 m (lateral offset 0.5 m), then 28.5 and 32.5 m (6 m), against R = 31 m; the
  // arms' extended inner lines reach in to 26.5 m, the lane edge their island curves touch, so the
  // innermost boundary meets neither and gets no arc, and 32.5 m, which both lines cross, gets none
  // because it lies outside R.
  struct Case {
    int32_t lateral;
    double radius;  // metres, of the one arc
  };
  DesignStandard_Linage *row = Row(204, 103, 1);
  for (const Case &c : {Case{500000, 27.0}, Case{6000000, 28.5}}) {
    SCOPED_TRACE(c.lateral);
    row->LateralOffset = DesignStandardsValue{DSV_Default, 0, 0, c.lateral};
    for (const Layout &layout : kLayouts) {
      SCOPED_TRACE(layout.transform.Rotation);
      Junction *j = Build(layout, {5.0, 4.0, 4.5});
      ASSERT_NE(j, nullptr);
      auto *r = static_cast<JunctionRoundabout *>(j);
      ASSERT_NEAR(r->InscribedCircleRadius(), U(31.0), 1.0);
      for (MelbrinLinage *m : Markings(j, 204, 103)) {
        ASSERT_EQ(Lines(m).size(), 1u);
        const std::vector<sPoint> p = PolylinePoints(Lines(m)[0]->pLine);
        ASSERT_GE(p.size(), 2u);
        for (const sPoint &q : p) EXPECT_NEAR(D(q, r->Location), U(c.radius), 1e-6 * U(c.radius));
        // Across the arm's mouth, the short way from the entry's extended inner line to the exit's.
        EXPECT_LT(ChordLength(p), GEN_PI * U(c.radius));
      }
    }
  }
}

TEST_F(LinageCirculatoryTest, TheEntryPathPieceOfASpiralGoesToItsSibling) {
  DesignStandard_Linage *row = Row(204, 107, 1);
  row->Options = 0x10;
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    Junction *j = Build(layout, {5.0, 4.0});
    ASSERT_NE(j, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(j);
    const double rA = r->CentreIslandDiameter / 2 + r->ApronWidth;
    const std::vector<MelbrinLinage *> spirals = Markings(j, 204, 107), pieces = Markings(j, 204, 121);
    ASSERT_EQ(spirals.size(), 3u);
    ASSERT_FALSE(pieces.empty());
    for (MelbrinLinage *piece : pieces) {
      EXPECT_TRUE(piece->Flags & LINAGE_Derived);
      MelbrinLinage *m = nullptr;
      for (MelbrinLinage *s : spirals)
        if (s->SubEntityID == piece->SubEntityID) m = s;
      ASSERT_NE(m, nullptr);
      ASSERT_GE(Lines(m).size(), 2u);
      ASSERT_EQ(Lines(piece).size(), 1u);
      const LinagePLine *reference = Lines(m)[0];
      const LinagePLine *copy = nullptr;
      for (const LinagePLine *l : Lines(m))
        if (l->Flags & LINAGELINE_Reference) copy = l;
      ASSERT_NE(copy, nullptr);
      const std::vector<sPoint> rest = PolylinePoints(reference->pLine), cut = PolylinePoints(Lines(piece)[0]->pLine),
                                full = PolylinePoints(copy->pLine);
      // The reference line now ends where the piece starts, outside the apron, and both lie on the full line.
      EXPECT_LT(D(rest.back(), cut.front()), 1e-6 * rA);
      EXPECT_GT(D(cut.front(), r->Location), rA * (1 - 1e-9));
      EXPECT_EQ(D(rest.front(), full.front()), 0.0);
      EXPECT_LE(ChordLength(rest) + ChordLength(cut), ChordLength(full) * (1 + 1e-9));
      EXPECT_LT(ChordLength(rest), ChordLength(full));
    }
  }
}

TEST_F(LinageCirculatoryTest, SpiralApronHatchingClosesOnTheApron) {
  DesignStandard_Linage *row = Row(204, 107, 1);
  row->Options = 0x40;
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    Junction *j = Build(layout, {5.0, 4.0});
    ASSERT_NE(j, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(j);
    const double rA = r->CentreIslandDiameter / 2 + r->ApronWidth, rN = rA + r->CirculatoryLaneWidths[0] / 10;
    int areas = 0;
    for (MelbrinLinage *m : Markings(j, 204, 107)) {
      const std::vector<LinagePLine *> lines = Lines(m);
      ASSERT_GE(lines.size(), 2u);
      if (lines.size() == 2) {
        EXPECT_FALSE(m->HasSpiralJoinPoint);
        continue;
      }
      ASSERT_EQ(lines.size(), 3u);
      ++areas;
      const LinagePLine *area = lines[2];
      EXPECT_TRUE(m->HasSpiralJoinPoint);
      EXPECT_GT(D(m->SpiralJoinPoint, r->Location), rN);
      EXPECT_NE(area->pLine.Closed, 0);
      EXPECT_EQ(area->Flags, uint32_t(LINAGELINE_Hatched));
      EXPECT_EQ(area->HatchStyle, 20064u);
      EXPECT_EQ(area->HatchShadeFactor, 0.5);
      const std::vector<sPoint> p = PolylinePoints(area->pLine), spiral = PolylinePoints(lines[0]->pLine);
      EXPECT_EQ(D(p.front(), spiral.front()), 0.0) << "starts with the spiral";
      EXPECT_LT(D(p.back(), spiral.front()), 1e-6 * rA) << "closes back along the apron";
      // Every point lies on or outside the apron circle (the turn onto the apron runs about the entry's
      // own island centre, which must not carry the hatching into the apron) and no farther out than the
      // join point.
      double nearest = INFINITY;
      for (const sPoint &q : p) {
        nearest = std::min(nearest, D(q, r->Location));
        EXPECT_LE(D(q, r->Location), D(m->SpiralJoinPoint, r->Location) * (1 + 1e-6) + rA);
      }
      EXPECT_GE(nearest, rA * (1 - 1e-9));
      EXPECT_LT(nearest, rA * (1 + 1e-9)) << "reaches the apron";
    }
    EXPECT_GT(areas, 0);
  }
}

TEST_F(LinageCirculatoryTest, SpiralExitTailsRunIntoTheExitLaneLines) {
  Row(204, 105, 1);
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    Junction *j = Build(layout, {5.0, 4.0, 4.5});
    ASSERT_NE(j, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(j);
    // One exit lane everywhere: min(n, exit lanes) - 1 = 0 tails.
    for (MelbrinLinage *m : Markings(j, 204, 105)) EXPECT_TRUE(Lines(m).empty());
    JunctionArm *two = FindJunctionArmByIndex(j, 2, false);
    ASSERT_NE(two, nullptr);
    // The second arm's exit given two lanes, its lane line laid along its inner definition line, and the
    // tails built again.
    two->ExitLanes = 2;
    sPLine &laneLine = two->CalculatedExit.Lane[0].LaneMarkingLine;
    DropsPLineVertexList(&laneLine);
    CopysPline(&laneLine, &two->CalculatedExit.InnerDefinitionLine, __FILE__, __LINE__, false, nullptr, nullptr);
    for (MelbrinLinage *m : Markings(j, 204, 105)) {
      DropLinagePLines(m);
      if (m->LinkedArm == two) EXPECT_TRUE(BuildCirculatoryArmMarking(m));
    }
    const double r0 = r->CentreIslandDiameter / 2 + r->ApronWidth + r->InsideLaneOffset;
    for (MelbrinLinage *m : Markings(j, 204, 105)) {
      if (m->LinkedArm != two) {
        EXPECT_TRUE(Lines(m).empty());
        continue;
      }
      ASSERT_EQ(Lines(m).size(), 2u) << "one tail for the one exit lane line, with its copy first";
      const LinagePLine *copy = Lines(m)[0], *tail = Lines(m)[1];
      EXPECT_EQ(copy->Flags, uint32_t(LINAGELINE_Reference));
      EXPECT_EQ(tail->Flags, uint32_t(LINAGELINE_SpiralReference));
      const std::vector<sPoint> p = PolylinePoints(tail->pLine);
      // Starts on the outermost boundary of the ring the tail leads out from (n - 1 = 2 widths out).
      const double rho = r0 + U(5.0) + U(4.0);
      EXPECT_NEAR(D(p.front(), r->Location), rho, 1e-6 * rho);
      // Ends short of the exit lane line's last point by at most a few steps.
      const sPoint T = two->CalculatedExit.Lane[0].LaneMarkingLine.GetLastVertex()->Point;
      EXPECT_LT(D(p.back(), T), U(1.0));
      EXPECT_GT(D(p.back(), T), 0.0) << "the target point itself is dropped";
    }
  }
}
