// The two visibility grips, the checks' transform with their junction (against an independent rotation
// far from the origin) and the three entries that forward to the junction slots.
#include "dwg/DWG_gengrip.h"
#include "general/GEN_MATRIX.h"
#include "tests/viz/VisibilityFixture.h"

#include <cmath>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;

class VisibilityGripTest : public VisibilityTest {};

// The subject's grip is type 10000 and the object's 10001, and the grip index carries the check's
// ID. The subject's tip shows the Notes, or the Name when they are empty; the object's shows the
// Name.
TEST_F(VisibilityGripTest, GripsStandAtTheLocationsWithTheCheckAsTheirRecord) {
  JunctionRoundabout *r = NewRoundabout({});
  MelbrinVisibility *a = AddCheck(r, 11, u"FFL", u"Forward fastest line");
  MelbrinVisibility *b = AddCheck(r, 12, u"ACV", u"");
  MelbrinVisibility *hidden = AddCheck(r, 13, u"PEV", u"");
  // The active bit alone isn't enough to show a check, so this one must add no grips.
  hidden->Flags = VISFLAG_Active;
  a->Subject.Grip = {1e6, 2e6, 0};
  a->Object.Grip = {3, 4, 0};
  b->Subject.Grip = {5, 6, 0};
  // A location whose grip was never set is left out, so the second check yields only its subject
  // grip.
  b->Object.GripSet = 0;

  // Attribute 21004 off (or absent): no grips.
  DwgEntityGripList grips{};
  EXPECT_EQ(DrawVisibilityGrips(r, &grips), 1);
  EXPECT_EQ(grips.Grips.Head, nullptr);
  std::vector<StyleAttrib *> attributes = StyleJunction(r, 0x1);
  // The call above covered a junction with no attributes; this one covers an attribute that exists
  // but is switched off.
  attributes[VISATTRIB_Grips - VISATTRIB_Subject]->Flags = 0;
  EXPECT_EQ(DrawVisibilityGrips(r, &grips), 1);
  EXPECT_EQ(grips.Grips.Head, nullptr);

  attributes[VISATTRIB_Grips - VISATTRIB_Subject]->Flags = 0x1;
  ASSERT_EQ(DrawVisibilityGrips(r, &grips), 1);
  const struct {
    uint32_t id, sub;
    sPoint at;
    std::u16string tip;
    MelbrinVisibility *record;
  } expected[] = {{10000, 11, a->Subject.Grip, u"Forward fastest line", a},
                  {10001, 11, a->Object.Grip, u"FFL", a},
                  {10000, 12, b->Subject.Grip, u"ACV", b}};  // empty Notes: the Name
  auto *g = static_cast<DwgEntityGrip *>(grips.Grips.Head);
  for (const auto &e : expected) {
    // Stops the test when the list is too short, before the null grip is read.
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GripType, e.id);
    EXPECT_EQ(g->GripIndex, e.sub);
    EXPECT_EQ(g->Point.x, e.at.x);
    EXPECT_EQ(g->Point.y, e.at.y);
    EXPECT_NE(Text(g->Tooltip).find(e.tip), std::u16string::npos) << e.id << " " << e.sub;
    EXPECT_EQ(g->SourceObject, e.record);
    EXPECT_EQ(g->GlyphKind, -1);
    g = NextRecord(g);
  }
  // Nothing may follow the third grip, which rules out both the hidden check and the unset object
  // grip.
  EXPECT_EQ(g, nullptr);
  ReleaseDwgEntityGripList(&grips);
  EXPECT_EQ(DrawVisibilityGrips(nullptr, &grips), -1);
}

TEST_F(VisibilityGripTest, TransformMatchesAnIndependentRotationFarFromTheOrigin) {
  // A fixed seed repeats the same twelve trials on each run, so a reported trial number can be
  // reproduced.
  std::mt19937 random(70792);
  std::uniform_real_distribution<double> angle(-kPi, kPi), place(-1e6, 1e6);
  for (int trial = 0; trial < 12; ++trial) {
    JunctionRoundabout *r = NewRoundabout({});
    // Trial 0 is fixed rather than random: half a turn about (1e6, 1e6), which takes the origin to
    // (2e6, 2e6).
    const sPoint pivot = trial == 0 ? sPoint{1e6, 1e6, 0} : sPoint{place(random), place(random), 0};
    const double theta = trial == 0 ? kPi : angle(random);  // the first turns due west
    std::vector<sPoint> line, area;
    for (int i = 0; i < 4; ++i) {
      line.push_back({place(random), place(random), 0});
      area.push_back({place(random), place(random), 0});
    }
    MelbrinVisibility *c = AddCheck(r, 1, u"FFL", u"", {line}, {area});
    c->Subject = {VISSYMBOL_Car, 1, {place(random), place(random), 0}, 1.05, 70.0, 0.0, angle(random), {place(random), place(random), 0}, 1};
    c->Object = {VISSYMBOL_SightCone, 1, {place(random), place(random), 0}, 0.26, 0.0, 0.0, angle(random), {place(random), place(random), 0}, 1};
    // A shallow copy, good for the locations, which are held by value. Its list heads still point
    // at the live polylines, so the vertices are compared with the separate line and area vectors
    // instead.
    const MelbrinVisibility before = *c;

    sMatrix m;
    MatrixInit(&m);
    MatrixXYRotateAboutRad(&m, theta, pivot.x, pivot.y, 0.0);
    ASSERT_EQ(TransformVisibility(r, &m), 1);
    MatrixFinish(&m);

    // Rotation written out by hand, without the matrix code, so an error in the matrix can't hide
    // on both sides of the comparison.
    const auto turned = [&](const sPoint &p) {
      const double dx = p.x - pivot.x, dy = p.y - pivot.y;
      return sPoint{pivot.x + dx * std::cos(theta) - dy * std::sin(theta), pivot.y + dx * std::sin(theta) + dy * std::cos(theta), 0};
    };
    const auto expectTurned = [&](const sPoint &got, const sPoint &was, const char *what) {
      const sPoint want = turned(was);
      // Works out at 0.004 drawing units, for coordinates that reach a few million after turning.
      EXPECT_NEAR(got.x, want.x, 1e-9 * 4e6) << what << " trial " << trial;
      EXPECT_NEAR(got.y, want.y, 1e-9 * 4e6) << what << " trial " << trial;
    };
    for (auto [now, was] : {std::pair{&c->Subject, &before.Subject}, std::pair{&c->Object, &before.Object}}) {
      expectTurned(now->Point, was->Point, "point");
      expectTurned(now->Grip, was->Grip, "grip");
      // Directions may differ by whole turns after theta is added. The remainder folds the
      // difference into -pi to pi, so equal headings compare as zero.
      EXPECT_NEAR(std::remainder(now->Direction - (was->Direction + theta), 2 * kPi), 0.0, 1e-9) << trial;
      // A rotation must leave heights alone; only points, grips and directions change.
      EXPECT_EQ(now->Height, was->Height);
    }
    for (auto [list, points] : {std::pair{&c->SplayLineList, &line}, std::pair{&c->VisibilityAreaList, &area}}) {
      const std::vector<sPoint> got = Points(static_cast<DwgEntityPLine *>(list->Head)->PLine);
      ASSERT_EQ(got.size(), points->size());
      for (size_t i = 0; i < got.size(); ++i) expectTurned(got[i], (*points)[i], "vertex");
    }
    DropRoundabout(r);
  }

  JunctionRoundabout *r = NewRoundabout({});
  sMatrix m;
  MatrixInit(&m);
  EXPECT_EQ(TransformVisibility(nullptr, &m), -1);
  EXPECT_EQ(TransformVisibility(r, nullptr), -1);
  VisibilityDoubles::Erased().insert(r);
  EXPECT_EQ(TransformVisibility(r, &m), -1);
  MatrixFinish(&m);
}

// Each forwarder has three outcomes: -1 when it refuses its arguments, -11 when the junction
// module can't be reached, and otherwise whatever the slot answers.
TEST_F(VisibilityGripTest, ForwardersCallTheJunctionSlotsOrAnswerAbsent) {
  JunctionRoundabout *r = NewRoundabout({});
  JunctionIntersection *x = NewIntersection();
  DwgEntityGrip grip{};
  const sPoint point{1, 2, 0};

  // Without the junction module the slots are empty: -11.
  EXPECT_EQ(CalculateVisibility(r), -11);
  EXPECT_EQ(ValidateVisibilityPointers(r), -11);
  EXPECT_EQ(ProcessVisibilityGrip(r, &grip, &point), -11);

  FillJunctionSlots();
  EXPECT_EQ(CalculateVisibility(r), VisibilityDoubles::kAnswer);
  EXPECT_EQ(ValidateVisibilityPointers(r), VisibilityDoubles::kAnswer);
  // Grips are accepted for an intersection too, while calculating and validating take only the
  // roundabout and refuse the intersection further down.
  EXPECT_EQ(ProcessVisibilityGrip(x, &grip, &point), VisibilityDoubles::kAnswer);
  const auto &calls = VisibilityDoubles::Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].slot, 11304u);
  EXPECT_EQ(calls[0].junction, r);
  // Calculation passes this flag value on by itself; the caller supplies only the junction.
  EXPECT_EQ(calls[0].flags, 0x10000);
  EXPECT_EQ(calls[1].slot, 11336u);
  EXPECT_EQ(calls[1].junction, r);
  EXPECT_EQ(calls[2].slot, 11328u);
  EXPECT_EQ(calls[2].junction, x);
  EXPECT_EQ(calls[2].grip, &grip);
  EXPECT_EQ(calls[2].point, &point);

  // Refusals never reach the slots.
  VisibilityDoubles::Calls().clear();
  EXPECT_EQ(CalculateVisibility(x), -1);
  EXPECT_EQ(CalculateVisibility(nullptr), -1);
  EXPECT_EQ(ValidateVisibilityPointers(x), -1);
  EXPECT_EQ(ValidateVisibilityPointers(nullptr), -1);
  // A check record is a valid record but no junction, which shows that the kind is tested and not
  // just the pointer.
  void *notJunction = nullptr;
  ASSERT_EQ(NewVisibility(&notJunction, STRUCTID_JunctionVisibility, nullptr, __FILE__, __LINE__), 1);
  EXPECT_EQ(ProcessVisibilityGrip(notJunction, &grip, &point), -1);
  EXPECT_EQ(ProcessVisibilityGrip(r, nullptr, &point), -1);
  EXPECT_EQ(ProcessVisibilityGrip(r, &grip, nullptr), -1);
  EXPECT_EQ(ProcessVisibilityGrip(nullptr, &grip, &point), -1);
  RELEASE_RECORD(notJunction);
  VisibilityDoubles::Erased().insert(r);
  EXPECT_EQ(CalculateVisibility(r), -1);
  EXPECT_TRUE(VisibilityDoubles::Calls().empty());
  VisibilityDoubles::Erased().clear();

  // The junction module gone: absent again.
  GVInt32(gGlobals, GONE_JTN) = 1;
  EXPECT_EQ(CalculateVisibility(r), -11);
  EXPECT_EQ(ProcessVisibilityGrip(r, &grip, &point), -11);
}

}  // namespace
