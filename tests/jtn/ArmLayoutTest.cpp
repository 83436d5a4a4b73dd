// Arms as designers draw them, worked through the whole recalculation: alignments beside or skewed from
// the radial are intersected with the inscribed circle; an arm that cannot be built fails the pass and is
// named on the warning list; a give-way line that stops short of its kerb carries the distance on its
// arm; the capacity-model figures do not depend on where the drawing lies. One circulatory lane of 5 m,
// a 2 m apron, 3.5 m arm lanes, entry kerbs of 20 m and exits of 30 m unless a case says otherwise.
#include "tests/jtn/ArmLayoutFixture.h"

#include <algorithm>
#include <cmath>

namespace {

double D(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }

DrawnLayout FourArms(double icd, std::vector<double> bearings) {
  DrawnLayout l;
  l.icd = icd;
  for (double b : bearings) l.arms.push_back(DrawnArm{b});
  return l;
}

// Arm 1 of a four-arm 40 m roundabout drawn beside its radial or skewed from it: every arm is built, meets
// the circle on its own line, and the pass succeeds with no arm warned.
TEST_F(ArmLayoutTest, AnArmBesideOrSkewedFromItsRadialIsIntersected) {
  struct Case {
    double offset, skew;
  } cases[] = {{0.01, 0.0}, {0.1, 0.0}, {2.0, 0.0}, {0.0, 5.0}, {-3.0, -12.0}};
  for (const Case &c : cases) {
    for (const LayoutTransform &t : {LayoutTransform{}, LayoutTransform{2.2, {4e8, -7e8, 0.0}, true}}) {
      SCOPED_TRACE(testing::Message() << "offset " << c.offset << ", skew " << c.skew << (t.Mirror ? ", mirrored" : ""));
      DrawnLayout l = FourArms(40.0, {0.0, 90.0, 180.0, 270.0});
      l.arms[0].offset = c.offset;
      l.arms[0].skew = c.skew;
      l.factor = 1e-3;
      l.transform = t;
      Junction *j = Make(l);
      ASSERT_NE(j, nullptr);
      EXPECT_EQ(RecalculateJunction(j, kFiguresOnly), 1);
      EXPECT_TRUE(IsRoundaboutArmGeometryValid(j));
      const double R = Rb(j)->InscribedCircleRadius(), m = 1e6 * l.factor;
      for (JunctionArm *a : Arms(j)) {
        EXPECT_FALSE(a->Flags & kArmLeftOut) << "arm " << a->ArmIndex << " text " << a->FailureTextID;
        EXPECT_NEAR(D(a->IntersectPoint, j->Location), R, 1e-9 * R) << "arm " << a->ArmIndex;
        EXPECT_NE(a->CalculatedEntry.YieldLine.GetFirstVertex(), nullptr) << "arm " << a->ArmIndex;
        EXPECT_TRUE(Warnings(j, kTextArmMissesCircle, a->ArmIndex).empty()) << "arm " << a->ArmIndex;
      }
      // Arm 1's intersect point is where its alignment would carry it: within the offset and the skew's
      // run of the radial point, not on another arm's side of the circle.
      const JunctionArm *arm1 = Arms(j)[0];
      const sPoint radial = t.Apply(sPoint{R, 0.0, 0.0});
      EXPECT_LT(D(arm1->IntersectPoint, radial), (std::fabs(c.offset) + R * std::sin(std::fabs(c.skew) * GEN_PI / 180.0)) * m +
                                                     0.5 * m);
      DropJunction(&j);
    }
  }
}

// An arm that cannot be built (drawn over another arm, so that both meet the circle at one place; or
// within 15 degrees of the next) fails the pass: the recalculation and the arm-geometry check answer a
// failure, and the arm is named on the warning list with its reason (an arm drawn over another is too near
// it, as an arm a few degrees from it is). The other arms are still built.
TEST_F(ArmLayoutTest, ARefusedArmFailsThePassAndIsNamed) {
  struct Case {
    const char *name;
    double bearing, offset;
    int32_t text, warning;
  } cases[] = {{"drawn over the next arm", 90.0, 0.2, kTextArmTooNearNext, kTextArmTooNearNext},
               {"too near the next arm", 100.0, 0.0, kTextArmTooNearNext, kTextArmTooNearNext}};
  for (const Case &c : cases) {
    for (double factor : {1e-6, 1.0 / 304800.0}) {
      SCOPED_TRACE(testing::Message() << c.name << ", factor " << factor);
      DrawnLayout l = FourArms(40.0, {c.bearing, 90.0, 180.0, 270.0});
      l.arms[0].offset = c.offset;
      l.factor = factor;
      l.transform = LayoutTransform{-0.7, {0.3 / factor, 0.2 / factor, 0.0}, false};
      Junction *j = Make(l);
      ASSERT_NE(j, nullptr);
      EXPECT_EQ(RecalculateJunction(j, kFiguresOnly), kArmGeometryUnusable);
      EXPECT_FALSE(IsRoundaboutArmGeometryValid(j));
      const std::vector<JunctionArm *> arms = Arms(j);
      int32_t refused = 0;
      for (JunctionArm *a : arms) {
        if (!(a->Flags & kArmLeftOut)) {
          EXPECT_NE(a->CalculatedEntry.YieldLine.GetFirstVertex(), nullptr) << "arm " << a->ArmIndex << " is built";
          continue;
        }
        ++refused;
        EXPECT_EQ(a->FailureTextID, c.text);
        const std::vector<const WarningSymbol *> w = Warnings(j, c.warning, a->ArmIndex);
        ASSERT_EQ(w.size(), 1u) << "arm " << a->ArmIndex;
        EXPECT_EQ(std::u16string(sCharPtr(w[0]->EntityName)), std::u16string(sCharPtr(a->Name)));
        EXPECT_FALSE(std::u16string(sCharPtr(a->Name)).empty());
      }
      EXPECT_EQ(refused, 1);
      DropJunction(&j);
    }
  }
}

// An arm left out by the intersection (drawn over its neighbour) keeps no rotation angle of the pass: the
// arm before it in the table is measured against the next arm that takes part, at every turn of the
// drawing, and so is kept however the stale angle lies.
TEST_F(ArmLayoutTest, CrowdingIsMeasuredAgainstArmsThatTakePart) {
  for (const double turn : {0.0, 0.1, 2.5, 5.9}) {
    SCOPED_TRACE(testing::Message() << "turn " << turn);
    Junction *j = Make(FourArms(40.0, {0.0, 120.0, 240.0}));
    ASSERT_NE(j, nullptr);
    uint32_t n = BuildOrderedArmTable(j);
    ASSERT_EQ(n, 3u);
    JunctionArm *a = j->ArmTable[0].Arm, *left = j->ArmTable[1].Arm, *c = j->ArmTable[2].Arm;
    a->RotationAngle = std::fmod(turn + 0.2, 2.0 * GEN_PI);
    left->Flags |= kArmLeftOut;
    left->RotationAngle = std::fmod(turn + 0.1, 2.0 * GEN_PI);  // within 15 degrees of a, but not of this pass
    c->RotationAngle = std::fmod(turn + 3.5, 2.0 * GEN_PI);
    PruneOrderedArmTable(j, &n);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(j->ArmTable[0].Arm, a);
    EXPECT_EQ(j->ArmTable[1].Arm, c);
    EXPECT_FALSE(a->Flags & kArmLeftOut);
    EXPECT_EQ(Warnings(j, kWarningInvalidArm, left->ArmIndex).size(), 1u);
    DropJunction(&j);
  }
}

// Give-way lines of layouts whose entry kerbs meet the next exit outside the circle: each line ends on the
// circle short of its kerb, and its arm carries the warning at the line's end with the distance to the
// kerb (metres, the drawing's reporting units), the distance measured here from the sampled kerb. A line
// that reaches its kerb carries none. The pass still succeeds.
TEST_F(ArmLayoutTest, AGiveWayLineShortOfItsKerbIsWarnedWithTheDistance) {
  struct Case {
    const char *name;
    DrawnLayout layout;
    int32_t shortArm;   // an arm whose line stops well short of its kerb
    double shortBy;     // by more than this many metres
  };
  DrawnLayout five = FourArms(30.0, {0.0, 72.0, 144.0, 216.0, 288.0});
  DrawnLayout six = FourArms(50.0, {0.0, 60.0, 120.0, 180.0, 240.0, 300.0});
  six.circulatoryLanes = {5.0, 5.0};
  for (DrawnArm &a : six.arms) a.entryLanes = a.approachLanes = a.exitLanes = 2;
  const Case cases[] = {{"four arms, ICD 34", FourArms(34.0, {0.0, 60.0, 180.0, 270.0}), 1, 3.0},
                        {"five arms, ICD 30", five, 1, 1.5},
                        {"six two-lane arms, ICD 50", six, 1, 2.5}};
  for (const Case &c : cases) {
    for (const double factor : {1e-6, 1e-3}) {
      SCOPED_TRACE(testing::Message() << c.name << ", factor " << factor);
      DrawnLayout l = c.layout;
      l.factor = factor;
      Junction *j = Make(l);
      ASSERT_NE(j, nullptr);
      ASSERT_EQ(RecalculateJunction(j, kFiguresOnly), 1);
      const double m = 1e6 * factor;
      int32_t warned = 0;
      for (JunctionArm *a : Arms(j)) {
        const double gap = GiveWayGap(a) / m;
        ASSERT_GE(gap, 0.0) << "arm " << a->ArmIndex << " has a give-way line and a kerb";
        const std::vector<const WarningSymbol *> w = Warnings(j, kWarningEntryYieldLineShort, a->ArmIndex);
        if (gap <= 0.05) {
          EXPECT_TRUE(w.empty()) << "arm " << a->ArmIndex << " reaches its kerb";
          continue;
        }
        ASSERT_EQ(w.size(), 1u) << "arm " << a->ArmIndex << " stops " << gap << " m short";
        ++warned;
        EXPECT_NEAR(w[0]->ActualValue, gap, 0.005) << "arm " << a->ArmIndex;
        EXPECT_EQ(D(w[0]->Location, a->CalculatedEntry.YieldLine.GetLastVertex()->Point), 0.0);
        if (a->ArmIndex == c.shortArm) EXPECT_GT(gap, c.shortBy);
      }
      EXPECT_GT(warned, 0);
      DropJunction(&j);
    }
  }
}

// The capacity-model figures of one layout (arm 1's give-way line stopping short of its kerb, so that its
// entry centre line never crosses it) at the origin in metres, turned by 36.87 degrees and moved, moved
// far in millimetres, mirrored in feet: the same entry angle, method, widths, radius and diameter.
TEST_F(ArmLayoutTest, CapacityFiguresDoNotDependOnWhereTheDrawingLies) {
  const double turn = std::atan2(3.0, 4.0);
  struct Variant {
    double factor;
    LayoutTransform t;
  } variants[] = {{1e-6, {}},
                  {1e-6, {turn, {5e7, -3e7, 0.0}, false}},
                  {1e-3, {turn, {5e6, -3e6, 0.0}, false}},
                  {1e-3, {-2.0, {9e8, 4e8, 0.0}, false}},
                  {1.0 / 304800.0, {turn, {-4e4, 2e4, 0.0}, true}}};
  std::vector<std::vector<double>> reference;
  for (const Variant &v : variants) {
    SCOPED_TRACE(testing::Message() << "factor " << v.factor << ", turn " << v.t.Rotation << (v.t.Mirror ? ", mirrored" : ""));
    DrawnLayout l = FourArms(34.0, {0.0, 60.0, 180.0, 270.0});
    l.factor = v.factor;
    l.transform = v.t;
    Junction *j = Make(l);
    ASSERT_NE(j, nullptr);
    ASSERT_EQ(RecalculateJunction(j, kFiguresOnly), 1);
    std::vector<std::vector<double>> figures;
    for (JunctionArm *a : Arms(j)) {
      const JunctionArmHUDValues &h = a->HUDValues;
      figures.push_back({h.E, h.PHI, h.D, h.V, h.L, h.R, double(a->ConflictMethodUsed)});
    }
    EXPECT_EQ(figures[0][6], 2.0) << "arm 1's entry angle is measured by its tangent";
    EXPECT_GT(figures[0][1], 1.0);
    if (reference.empty()) {
      reference = figures;
    } else {
      for (size_t k = 0; k < figures.size(); ++k)
        for (size_t f = 0; f < figures[k].size(); ++f)
          EXPECT_NEAR(figures[k][f], reference[k][f], 1e-6 * std::max(1.0, std::fabs(reference[k][f])))
              << "arm " << k + 1 << ", figure " << f;
    }
    DropJunction(&j);
  }
}

// The point of a kerb nearest to a point 10 m off its outside, where the foot falls a few micrometres from
// a vertex of the kerb's chords (a 250 m curve sampled every 0.3 m), or where the point lies past both
// chords at the vertex: the foot on its chord, not the vertex, in metres at the origin and in millimetres
// turned, mirrored and moved 9,000 km, searching the whole kerb or from a vertex before. The two differ
// by less than the rounding of coordinates so far out.
TEST(ArmKerbNearestPointTest, AFootNextToAVertexIsNotTakenForTheVertex) {
  const double R = 250.0, step = 0.3 / R, dist = 10.0;
  const sPoint centre{-40.0, 230.0, 0.0};
  auto on = [&](double a) { return sPoint{centre.x + R * std::cos(a), centre.y + R * std::sin(a), 0.0}; };
  const double a0 = -1.2;  // the kerb vertex the feet lie about, the 10th
  struct Variant {
    double factor;
    LayoutTransform t;
  } variants[] = {{1e-6, {}},
                  {1e-3, {0.7, {4e9, 9e9, 0.0}, true}},
                  {1e-3, {2.9, {-9e9, 4e9, 0.0}, false}},
                  {1.0 / 304800.0, {-1.9, {-2e3 / 0.3048 * 1e3, 7e3 / 0.3048 * 1e3, 0.0}, false}}};
  // The foot's place along the kerb from the vertex (metres; 0 the vertex itself).
  for (const double along : {-1e-4, -4.8e-5, -1e-5, -2e-6, 0.0, 2e-6, 1e-5, 4.8e-5, 1e-4}) {
    // The chord holding the foot, and the foot and the point in metres.
    const sPoint s = on(a0 + (along < 0.0 ? -step : 0.0)), e = on(a0 + (along < 0.0 ? 0.0 : step));
    const double l = D(s, e), ux = (e.x - s.x) / l, uy = (e.y - s.y) / l;
    const sPoint v = on(a0);
    const sPoint foot{v.x + along * ux, v.y + along * uy, 0.0};
    // Outwards: away from the curve's centre, across the chord (or along the vertex's radius).
    sPoint n{uy, -ux, 0.0};
    if (along == 0.0) n = sPoint{(v.x - centre.x) / R, (v.y - centre.y) / R, 0.0};
    else if (n.x * (v.x - centre.x) + n.y * (v.y - centre.y) < 0.0) n = sPoint{-n.x, -n.y, 0.0};
    const sPoint p{foot.x + dist * n.x, foot.y + dist * n.y, 0.0};
    for (const Variant &variant : variants) {
      SCOPED_TRACE(testing::Message() << "foot " << along << " m from the vertex, factor " << variant.factor
                                      << ", turn " << variant.t.Rotation);
      const double m = 1e6 * variant.factor;
      auto drawn = [&](const sPoint &q) { return variant.t.Apply(sPoint{q.x * m, q.y * m, 0.0}); };
      sPLine kerb;
      for (int32_t k = -10; k <= 10; ++k) {
        const sPoint q = drawn(on(a0 + k * step));
        kerb.Add(&q, 0.0, 0, 0, nullptr);
      }
      const sPoint drawnP = drawn(p), expected = drawn(foot);
      // The whole kerb, and the kerb from its 6th vertex on.
      sPLineVertex *sixth = kerb.GetFirstVertex();
      for (int32_t k = 0; k < 5; ++k) sixth = sixth->Next;
      for (sPLineVertex *from : {static_cast<sPLineVertex *>(nullptr), sixth}) {
        sPoint got{};
        sPLineVertex *segment = nullptr;
        ASSERT_TRUE(NearestOnKerb(from ? nullptr : &kerb, &drawnP, &got, &segment, from));
        EXPECT_LE(D(got, expected), 1e-7 * m)
            << "metres off the foot: " << D(got, expected) / m << (from ? ", from the 6th vertex" : "");
        // The segment is that of the chord holding the foot (the vertex's own at the vertex).
        ASSERT_NE(segment, nullptr);
        EXPECT_LE(D(segment->Point, drawn(s)), 1e-7 * m);
      }
      kerb.Drop();
    }
  }
}

}  // namespace
