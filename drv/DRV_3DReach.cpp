/*
** The reach of unit bodies over the clearance check's ground lines (see DRV_3DReach.h).
*/
#include "drv/DRV_3DReach.h"

#include "general/GEN_LINES.h"
#include "general/GEN_POINTS.h"

#include <algorithm>
#include <cmath>

namespace {

// More cells than this along one side and the grid is not worth its keys.
constexpr double kMostCells = 1e9;

}  // namespace

bool GroundLineWithinReach(const PathClearanceGroundLine *line, const sPoint &centre, double reach2, double reach) {
  const double d2 = Distance2DSQRD(&line->MidPt, &centre);
  const double far = line->HalfLength + reach;
  return d2 <= reach2 || (d2 <= far * far && DistanceToLine2DSQRD(&line->StartPt, &line->EndPt, 0, &centre) <= reach2);
}

void MarkGroundLinesInReach(const std::vector<PathClearanceGroundLine *> &lines, const sPoint &centre, double reach2,
                            double reach, std::vector<size_t> *marked) {
  marked->clear();
  for (size_t i = 0; i < lines.size(); ++i) {
    lines[i]->InRange = GroundLineWithinReach(lines[i], centre, reach2, reach) ? 1 : 0;
    if (lines[i]->InRange) marked->push_back(i);
  }
}

GroundLineReachIndex::GroundLineReachIndex(const std::vector<PathClearanceGroundLine *> &lines, double maxReach)
    : lines_(lines) {
  double longest = 0.0, x1 = 0.0, y1 = 0.0, largest = 0.0;
  bool first = true;
  for (const PathClearanceGroundLine *l : lines) {
    longest = std::max(longest, l->HalfLength);
    if (first || l->MidPt.x < x0_) x0_ = l->MidPt.x;
    if (first || l->MidPt.y < y0_) y0_ = l->MidPt.y;
    if (first || l->MidPt.x > x1) x1 = l->MidPt.x;
    if (first || l->MidPt.y > y1) y1 = l->MidPt.y;
    largest = std::max({largest, std::fabs(l->MidPt.x), std::fabs(l->MidPt.y)});
    first = false;
  }
  // A little wider than the farthest a marked mid point can lie, so that the rounding of the cell
  // numbers never puts such a line two cells away.
  const double cell = (longest + maxReach) * (1.0 + 1e-6) + 1e-9 * largest;
  const bool usable = std::isfinite(cell) && cell > 0.0 && std::isfinite(x0_) && std::isfinite(y0_) &&
                      std::isfinite(x1) && std::isfinite(y1) && (x1 - x0_) / cell < kMostCells &&
                      (y1 - y0_) / cell < kMostCells;
  cell_ = usable ? cell : 0.0;
  for (size_t k = 0; k < lines.size(); ++k) {
    int64_t i = 0, j = 0;
    // A mid point that is not a number can never be marked (every comparison with it fails).
    if (cell_ > 0.0 && !CellOf(lines[k]->MidPt.x, lines[k]->MidPt.y, &i, &j)) continue;
    cells_[Key(i, j)].push_back(k);
  }
}

bool GroundLineReachIndex::CellOf(double x, double y, int64_t *i, int64_t *j) const {
  const double fi = std::floor((x - x0_) / cell_), fj = std::floor((y - y0_) / cell_);
  // Beyond the filed cells by more than one: nothing to find (and no integer overflow).
  if (!(fi >= -2.0 && fi <= kMostCells + 2.0 && fj >= -2.0 && fj <= kMostCells + 2.0)) return false;
  *i = int64_t(fi);
  *j = int64_t(fj);
  return true;
}

const std::vector<size_t> &GroundLineReachIndex::Mark(const sPoint &centre, double reach2, double reach) {
  for (size_t k : marked_) lines_[k]->InRange = 0;
  marked_.clear();
  auto look = [&](const std::vector<size_t> &cell) {
    for (size_t k : cell)
      if (GroundLineWithinReach(lines_[k], centre, reach2, reach)) {
        lines_[k]->InRange = 1;
        marked_.push_back(k);
      }
  };
  if (cell_ <= 0.0) {
    if (auto it = cells_.find(Key(0, 0)); it != cells_.end()) look(it->second);
    return marked_;
  }
  int64_t ci = 0, cj = 0;
  if (!CellOf(centre.x, centre.y, &ci, &cj)) return marked_;
  for (int64_t i = ci - 1; i <= ci + 1; ++i)
    for (int64_t j = cj - 1; j <= cj + 1; ++j)
      if (auto it = cells_.find(Key(i, j)); it != cells_.end()) look(it->second);
  std::sort(marked_.begin(), marked_.end());
  return marked_;
}
