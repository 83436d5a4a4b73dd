/*
** The reach of a unit body over the ground lines of the 3D clearance check: which lines a body placed at
** one path point can touch. The rule is the check's own (squared plan distances to the line's mid point
** and to its infinite line, against the body's reach and the line's half length); what is added here is
** where to look. Every line the rule can mark has its mid point within its half length plus the body's
** reach of the body centre, so lines are filed by the plan cell of their mid point, cells as wide as the
** longest half length plus the largest reach: a body looks at its own cell and the eight round it. A run
** over a path then costs the lines near each point instead of the whole path at every point.
**
** Surprising on purpose:
** - Mark clears the InRange flags of the lines it marked the call before (and only those): lines are
**   expected to start unmarked, as new ground lines are.
** - A cell size that is zero, not finite or so small that the cells cannot be counted files every line in
**   one cell (every line looked at: the plain scan, same marks).
*/
#pragma once
#include "drv/DRV_3DMemory.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// The check's reach rule for one line: d^2 <= reach^2, or d^2 <= (HalfLength + reach)^2 and e^2 <= reach^2,
// d the plan distance from the line's MidPt to centre, e from its infinite line to centre.
bool GroundLineWithinReach(const PathClearanceGroundLine *line, const sPoint &centre, double reach2, double reach);

class GroundLineReachIndex {
 public:
  // Files lines (in path-point order) for bodies of reach at most maxReach.
  GroundLineReachIndex(const std::vector<PathClearanceGroundLine *> &lines, double maxReach);
  // Sets InRange of every line within reach of a body at centre (the lines marked by the previous call
  // cleared first) and gives their indexes in ascending order.
  const std::vector<size_t> &Mark(const sPoint &centre, double reach2, double reach);
  // The cell size (0 when every line lies in one cell).
  double CellSize() const { return cell_; }

 private:
  bool CellOf(double x, double y, int64_t *i, int64_t *j) const;
  static uint64_t Key(int64_t i, int64_t j) { return (uint64_t(uint32_t(int32_t(i))) << 32) | uint32_t(int32_t(j)); }

  const std::vector<PathClearanceGroundLine *> &lines_;
  double cell_ = 0.0, x0_ = 0.0, y0_ = 0.0;
  std::unordered_map<uint64_t, std::vector<size_t>> cells_;
  std::vector<size_t> marked_;
};

// The same marks by looking at every line (the reference of the index).
void MarkGroundLinesInReach(const std::vector<PathClearanceGroundLine *> &lines, const sPoint &centre, double reach2,
                            double reach, std::vector<size_t> *marked);
