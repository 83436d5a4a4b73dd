// Section vertex lists: picked lines resampled at the step length from the path's end, from an sPLine
// and from a FollowPts list, and the look-ahead crossings of a circle with such a list. Expected points
// are laid out along the figure by the test itself.
#include "SteppingFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "drv/DRV_SCVERTEX.h"

#include <vector>

namespace {

std::vector<sPoint> Vertices(const sPLine &line) {
  std::vector<sPoint> v;
  for (sPLineVertex *x = line.GetFirstVertex(); x; x = x->Next) v.push_back(x->Point);
  return v;
}

class VertexListTest : public SteppingTest {
 protected:
  // A car's path placed at p with steps of 1 (drawing units are metres); its section is the current one.
  PathHeader *PathWithUnitSteps(const Placement &p) {
    PathHeader *path = MakePath(car_);
    static_cast<PathModel *>(path->Models.Head)->StorageInterval = 1000000;
    section_ = Place(path, p);
    return path;
  }
  // A FollowPts list of the line's vertices, freed by TearDown.
  FollowPts *FollowList(const sPLine &line) {
    for (sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) {
      auto *f = static_cast<FollowPts *>(ALLOCATE_RECORD(STRUCTID_FollowPts, int32_t(sizeof(FollowPts))));
      f->Point = v->Point;
      f->Bulge = v->Bulge;
      AddToLList(f, &follow_);
    }
    return static_cast<FollowPts *>(follow_.Head);
  }
  void TearDown() override {
    while (auto *f = static_cast<FollowPts *>(follow_.Head)) {
      RemoveFromList(f);
      RELEASE_RECORD(f);
    }
    line_.Drop();
    SteppingTest::TearDown();
  }
  TestVehicle car_ = MakeCar();
  PathSection *section_ = nullptr;
  LinkedList follow_{};
  sPLine line_;
};

TEST_F(VertexListTest, AStraightLineIsCutIntoSteps) {
  for (const Placement &pl : kPlacements) {
    PathHeader *&p = MakePath(car_);
    static_cast<PathModel *>(p->Models.Head)->StorageInterval = 1000000;
    PathSection *s = Place(p, pl);
    const sPoint end = First(p)->FrontPathLocationPoint;
    // From the path's end: its start is not repeated.
    line_.Drop();
    line_.Add(end.x, end.y, 0.0, 0.0, 0, nullptr);
    const sPoint far = Along(end, 10.0, pl.heading);
    line_.Add(far.x, far.y, 0.0, 0.0, 0, nullptr);
    ASSERT_EQ(BuildSectionVertexList(p, 0, 0, &line_), 1);
    std::vector<sPoint> v = Vertices(s->ControllingPLine);
    ASSERT_EQ(v.size(), 10u);
    for (int32_t i = 0; i < 10; ++i) EXPECT_NEAR(Dist(v[i], Along(end, i + 1.0, pl.heading)), 0.0, 1e-9) << i;
    EXPECT_EQ(s->RequestedDriveFlags & kDriveFromLineEnd, 0u);

    // The same line moved 5 to the side: every point 0 .. 10; from its end the same points reversed.
    line_.Drop();
    const sPoint start = Along(end, 5.0, pl.heading + kPi / 2);
    const sPoint stop = Along(start, 10.0, pl.heading);
    line_.Add(start.x, start.y, 0.0, 0.0, 0, nullptr);
    line_.Add(stop.x, stop.y, 0.0, 0.0, 0, nullptr);
    ASSERT_EQ(BuildSectionVertexList(p, 0, 0, &line_), 1);
    v = Vertices(s->ControllingPLine);
    ASSERT_EQ(v.size(), 11u);
    for (int32_t i = 0; i <= 10; ++i) EXPECT_NEAR(Dist(v[i], Along(start, i, pl.heading)), 0.0, 1e-9) << i;
    ASSERT_EQ(BuildSectionVertexList(p, 0, 1, &line_), 1);
    EXPECT_EQ(s->RequestedDriveFlags & kDriveFromLineEnd, kDriveFromLineEnd);
    const std::vector<sPoint> back = Vertices(s->ControllingPLine);
    ASSERT_EQ(back.size(), 11u);
    for (int32_t i = 0; i <= 10; ++i) EXPECT_NEAR(Dist(back[i], v[10 - i]), 0.0, 1e-9) << i;
    // The same line as FollowPts gives the same points.
    FollowPts *first = FollowList(line_);
    ASSERT_EQ(CreateSectionVertexListUsingFollowPts(p, 0, 0, first, static_cast<FollowPts *>(follow_.Tail), 1.0), 1);
    const std::vector<sPoint> followed = Vertices(s->ControllingPLine);
    ASSERT_EQ(followed.size(), v.size());
    for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(Dist(followed[i], v[i]), 0.0, 1e-9) << i;
    while (auto *f = static_cast<FollowPts *>(follow_.Head)) {
      RemoveFromList(f);
      RELEASE_RECORD(f);
    }
  }
}

TEST_F(VertexListTest, AQuarterArcIsCutIntoChordsOfOneStep) {
  PathHeader *p = PathWithUnitSteps(kPlacements[1]);
  const sPoint centre{1.0e6 + 30.0, -2.0e6 - 4.0, 0.0};
  const sPoint a = Along(centre, 10.0, 0.3), b = Along(centre, 10.0, 0.3 + kPi / 2);
  const double quarter = std::tan(kPi / 8);
  for (int32_t fromEnd = 0; fromEnd < 2; ++fromEnd) {
    // Anticlockwise from a to b as an sPLine, and clockwise from b to a as FollowPts followed from
    // their end (each segment taken backwards with its bulge negated): the same walk.
    line_.Drop();
    line_.Add(a.x, a.y, 0.0, quarter, 0, nullptr);
    line_.Add(b.x, b.y, 0.0, 0.0, 0, nullptr);
    sPLine reversed;
    reversed.Add(b.x, b.y, 0.0, -quarter, 0, nullptr);
    reversed.Add(a.x, a.y, 0.0, 0.0, 0, nullptr);
    if (fromEnd) {
      FollowPts *first = FollowList(reversed);
      ASSERT_EQ(CreateSectionVertexListUsingFollowPts(p, 0, 1, first, static_cast<FollowPts *>(follow_.Tail), 0.0), 1);
    } else {
      ASSERT_EQ(BuildSectionVertexList(p, 0, 0, &line_), 1);
    }
    reversed.Drop();
    const std::vector<sPoint> v = Vertices(section_->ControllingPLine);
    ASSERT_EQ(v.size(), 17u) << "a, 15 whole chords of 1 and the end";
    EXPECT_NEAR(Dist(v.front(), a), 0.0, 1e-9);
    EXPECT_NEAR(Dist(v.back(), b), 0.0, 1e-9);
    for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(Dist(v[i], centre), 10.0, 1e-9) << i;
    for (size_t i = 1; i + 1 < v.size(); ++i) EXPECT_NEAR(Dist(v[i - 1], v[i]), 1.0, 1e-9) << i;
    EXPECT_LT(Dist(v[v.size() - 2], v.back()), 1.0);
  }
}

TEST_F(VertexListTest, FollowPtsBoundStopsTheWalk) {
  PathHeader *p = PathWithUnitSteps(kPlacements[0]);
  const sPoint end = First(p)->FrontPathLocationPoint;
  for (int32_t i = 0; i <= 6; ++i) {
    const sPoint v = Along(end, 2.0 * i, 0.0);
    line_.Add(v.x, v.y, 0.0, 0.0, 0, nullptr);
  }
  FollowPts *first = FollowList(line_);
  // trunc(b x 10^9 / f / (s / 50)) with f = 1e-6 and s = 1: 7e-17 gives 3.5, so 3 segments.
  const double bound = 7e-17;
  EXPECT_EQ(std::trunc(bound * 1e9 / 1e-6 / (1.0 / 50.0)), 3.0);
  ASSERT_EQ(CreateSectionVertexListUsingFollowPts(p, 0, 0, first, static_cast<FollowPts *>(follow_.Tail), bound), 1);
  const std::vector<sPoint> v = Vertices(section_->ControllingPLine);
  ASSERT_EQ(v.size(), 7u) << "1 .. 6 over three segments, then the line's end";
  EXPECT_NEAR(Dist(v[5], Along(end, 6.0, 0.0)), 0.0, 1e-9);
  EXPECT_NEAR(Dist(v[6], Along(end, 12.0, 0.0)), 0.0, 1e-9);
}

TEST_F(VertexListTest, AStepOfZeroBuildsNothing) {
  PathHeader *p = PathWithUnitSteps(kPlacements[0]);
  line_.Add(0.0, 0.0, 0.0, 0.0, 0, nullptr);
  line_.Add(5.0, 0.0, 0.0, 0.0, 0, nullptr);
  auto *m = static_cast<PathModel *>(p->Models.Head);
  m->StorageIntervalInDU = 0.0;
  EXPECT_EQ(BuildSectionVertexList(p, 0, 0, &line_), -1);
  EXPECT_EQ(section_->ControllingPLine.GetFirstVertex(), nullptr);
  EXPECT_EQ(BuildSectionVertexList(nullptr, 0, 0, &line_), -1);
}

TEST_F(VertexListTest, CrossingsOfACircleWithAStraightList) {
  const sPoint origin{-3.0e5, 7.0e5, 4.0};
  const double heading = -2.3;
  for (int32_t i = 0; i <= 10; ++i) {
    const sPoint v = Along(origin, i, heading);
    line_.Add(v.x, v.y, 4.0, 0.0, 0, nullptr);
  }
  std::vector<sPLineVertex *> vertex;
  for (sPLineVertex *v = line_.GetFirstVertex(); v; v = v->Next) vertex.push_back(v);

  struct Case {
    const char *name;
    double centre, radius;   // along the list
    int32_t next, previous;  // expected vertices, -1 none
    double nextAt, previousAt;
  } cases[] = {
      {"centre in the middle", 3.0, 2.5, 5, 1, 5.5, 0.5},
      {"centre near the end", 9.0, 2.5, -1, 7, 0.0, 6.5},
      {"the circle holds the whole list", 5.0, 20.0, -1, -1, 0.0, 0.0},
  };
  for (const Case &c : cases) {
    const sPoint centre = Along(origin, c.centre, heading);
    sPLineVertex *found = reinterpret_cast<sPLineVertex *>(1);
    sPoint at{};
    ASSERT_EQ(FindVertexListCrossingNext(vertex[3], &centre, c.radius, &found, &at), 1);
    EXPECT_EQ(found, c.next < 0 ? nullptr : vertex[c.next]) << c.name;
    if (found) {
      EXPECT_NEAR(Dist(at, Along(origin, c.nextAt, heading)), 0.0, 1e-9) << c.name;
      EXPECT_EQ(at.z, 4.0);
    }
    double bearing = 99.0;
    found = reinterpret_cast<sPLineVertex *>(1);
    ASSERT_EQ(FindVertexListCrossingPrevious(&line_, &centre, c.radius, &found, &at, &bearing), 1);
    EXPECT_EQ(found, c.previous < 0 ? nullptr : vertex[c.previous]) << c.name;
    if (found) {
      EXPECT_NEAR(Dist(at, Along(origin, c.previousAt, heading)), 0.0, 1e-9) << c.name;
      EXPECT_NEAR(bearing, heading, 1e-9) << c.name;
    }
  }
}

}  // namespace
