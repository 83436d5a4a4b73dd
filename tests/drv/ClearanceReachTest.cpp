// The clearance check's ground-line reach: the cell index marks exactly the lines that the plain scan
// over every line marks, on random paths that wind back over themselves, scattered lines of any length
// and direction, far from the origin in metre and millimetre drawings, and on the degenerate inputs.
#include "drv/DRV_3DReach.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Lines {
  std::vector<std::unique_ptr<PathClearanceGroundLine>> owned;
  std::vector<PathClearanceGroundLine *> lines;
  void Add(const sPoint &start, double angle, double length) {
    auto l = std::make_unique<PathClearanceGroundLine>();
    l->StartPt = start;
    l->Angle = angle;
    l->Length = length;
    l->EndPt = sPoint{start.x + length * std::cos(angle), start.y + length * std::sin(angle), 0.0};
    l->MidPt = sPoint{(start.x + l->EndPt.x) / 2, (start.y + l->EndPt.y) / 2, 0.0};
    l->HalfLength = length / 2;
    lines.push_back(l.get());
    owned.push_back(std::move(l));
  }
};

// The index's marks against the scan's, for one body, and every line's flag as the scan leaves it.
void ExpectSameMarks(GroundLineReachIndex &index, Lines &set, const sPoint &centre, double reach) {
  const std::vector<size_t> indexed = index.Mark(centre, reach * reach, reach);
  std::vector<uint8_t> flags;
  for (const PathClearanceGroundLine *l : set.lines) flags.push_back(l->InRange);
  std::vector<size_t> scanned;
  MarkGroundLinesInReach(set.lines, centre, reach * reach, reach, &scanned);
  ASSERT_EQ(indexed, scanned) << "centre " << centre.x << ", " << centre.y << " reach " << reach;
  for (size_t k = 0; k < set.lines.size(); ++k) ASSERT_EQ(flags[k], set.lines[k]->InRange) << k;
}

TEST(ClearanceReachTest, CellIndexMarksWhatTheScanMarks) {
  std::mt19937_64 rng(9119);
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  int64_t marks = 0;
  for (double M : {1.0, 1000.0}) {  // one metre in a metre and in a millimetre drawing
    for (const sPoint origin : {sPoint{0, 0, 0}, sPoint{1e6 * M, -2e6 * M, 0}, sPoint{-7.5e5 * M, 3e5 * M, 0}}) {
      for (int32_t trial = 0; trial < 4; ++trial) {
        // A winding path at 1 m steps with a ground line of twice the vehicle's length square to it at
        // every point, turning by up to 20 degrees a step (so it crosses itself), then scattered lines.
        Lines set;
        const double h = (4.0 + 20.0 * u01(rng)) * M;
        sPoint at = origin;
        double heading = 2 * kPi * u01(rng);
        for (int32_t k = 0; k < 400; ++k) {
          set.Add(sPoint{at.x + h * std::cos(heading - kPi / 2), at.y + h * std::sin(heading - kPi / 2), 0}, heading + kPi / 2,
                  2 * h);
          heading += (u01(rng) - 0.5) * 0.7;
          at.x += M * std::cos(heading), at.y += M * std::sin(heading);
        }
        for (int32_t k = 0; k < 60; ++k)
          set.Add(sPoint{origin.x + 300 * M * (u01(rng) - 0.5), origin.y + 300 * M * (u01(rng) - 0.5), 0}, 2 * kPi * u01(rng),
                  u01(rng) < 0.2 ? 0.0 : 80 * M * u01(rng));
        const double most = (2.0 + 20.0 * u01(rng)) * M;
        GroundLineReachIndex index(set.lines, most);
        EXPECT_GT(index.CellSize(), 0.0);
        for (int32_t q = 0; q < 200; ++q) {
          // Bodies by the lines' mid points and anywhere round the path.
          const PathClearanceGroundLine *near = set.lines[size_t(u01(rng) * double(set.lines.size() - 1))];
          sPoint centre{near->MidPt.x + 2 * h * (u01(rng) - 0.5), near->MidPt.y + 2 * h * (u01(rng) - 0.5), 0};
          if (q % 5 == 0) centre = sPoint{origin.x + 500 * M * (u01(rng) - 0.5), origin.y + 500 * M * (u01(rng) - 0.5), 0};
          const double reach = q % 11 == 0 ? 0.0 : most * u01(rng);
          ExpectSameMarks(index, set, centre, reach);
          marks += int64_t(std::count_if(set.lines.begin(), set.lines.end(), [](auto *l) { return l->InRange != 0; }));
        }
      }
    }
  }
  EXPECT_GT(marks, 15000);
}

TEST(ClearanceReachTest, DegenerateInputsFallBackToTheScan) {
  // Lines of no length and bodies of no reach (cells of almost no size): a body on a line's point marks
  // it, any other does not.
  Lines points;
  for (int32_t k = 0; k < 5; ++k) points.Add(sPoint{3.0 * k, 1.0, 0}, 0.0, 0.0);
  GroundLineReachIndex none(points.lines, 0.0);
  ExpectSameMarks(none, points, sPoint{6.0, 1.0, 0}, 0.0);
  EXPECT_EQ(none.Mark(sPoint{6.0, 1.0, 0}, 0.0, 0.0), std::vector<size_t>{2});
  ExpectSameMarks(none, points, sPoint{6.5, 1.0, 0}, 0.0);

  // Lines spread so far apart that cells could not be counted: one cell, the same marks.
  Lines spread;
  spread.Add(sPoint{-1e300, 0, 0}, 0.0, 1.0);
  spread.Add(sPoint{1e300, 0, 0}, 0.0, 1.0);
  spread.Add(sPoint{0, 0, 0}, kPi / 2, 1.0);
  GroundLineReachIndex wide(spread.lines, 1.0);
  EXPECT_EQ(wide.CellSize(), 0.0);
  ExpectSameMarks(wide, spread, sPoint{0.5, 0.5, 0}, 1.0);
  ExpectSameMarks(wide, spread, sPoint{1e300, 0, 0}, 2.0);

  // A body that is not a number, or beyond every cell, marks nothing; no lines at all neither.
  Lines one;
  one.Add(sPoint{5.0, 5.0, 0}, 0.3, 10.0);
  GroundLineReachIndex single(one.lines, 4.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const sPoint centre : {sPoint{nan, 5.0, 0}, sPoint{1e308, -1e308, 0}, sPoint{5.0, 5.0, 0}})
    ExpectSameMarks(single, one, centre, 4.0);
  Lines empty;
  GroundLineReachIndex nothing(empty.lines, 4.0);
  EXPECT_TRUE(nothing.Mark(sPoint{0, 0, 0}, 16.0, 4.0).empty());
}

}  // namespace
