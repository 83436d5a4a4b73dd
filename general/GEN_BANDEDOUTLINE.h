/*
** A closed plan outline (a ring of points) with its edges filed in bands: the winding number round a
** point, and whether an edge passes near it, ask only the edges of the point's band.
**
** Surprising on purpose:
**   - The bands cut across the outline's longer extent: an outline longer in x than in y is read turned a
**     quarter turn (x, y) -> (-y, x), which keeps its winding and every distance. A long narrow outline
**     (a swept path) filed along its length puts edges from the whole length into every band.
**   - No more bands than edges: an outline is built once and asked about a few thousand points.
**   - The ring closes by itself: its last point joins its first.
*/
#pragma once
#include "general/GEN_POINTS.h"

#include <cstdint>
#include <span>
#include <vector>

class BandedOutline {
 public:
  // ring: the outline's points in order; band: the least band width (a length of the outline's scale).
  BandedOutline(std::vector<sPoint> ring, double band);
  // The same of points read in place (not kept).
  BandedOutline(std::span<const sPoint> ring, double band);
  // An outline of fewer than three points answers nothing.
  bool Usable() const { return !first_.empty(); }
  // Whether the outline leaves p out further than tolerance: p has winding number 0 round it and no edge
  // passes within tolerance of it.
  bool LeavesOut(const sPoint &p, double tolerance) const;
  // Whether p lies inside the outline further than tolerance: p has a non-zero winding number round it
  // and no edge passes within tolerance of it.
  bool HoldsInside(const sPoint &p, double tolerance) const;
  // Whether the outline leaves a point of the segment a -> b out further than tolerance: its ends, the
  // middle of every piece between its crossings with the outline (each piece lies wholly inside or
  // wholly outside) and pieces at least every spacing along it, at least leastPieces of them.
  bool LeavesOut(const sPoint &a, const sPoint &b, double spacing, double tolerance, int32_t leastPieces) const;

 private:
  // An edge, turned, filed in every band it spans: a query reads its band's edges one after another.
  struct Edge {
    double ax, ay, bx, by;
  };
  sPoint Turned(const sPoint &p) const { return turned_ ? sPoint{-p.y, p.x, 0.0} : sPoint{p.x, p.y, 0.0}; }
  bool LeavesOutTurned(const sPoint &p, double tolerance) const;
  int32_t WindingTurned(const sPoint &p) const;
  bool EdgeWithinTurned(const sPoint &p, double tolerance) const;
  int32_t Band(double y) const;
  std::span<const Edge> InBand(int32_t k) const;

  std::vector<int32_t> first_;  // the edges of band k: edges_[first_[k] .. first_[k + 1])
  std::vector<Edge> edges_;
  double low_ = 1e300, high_ = -1e300, band_ = 1.0;
  bool turned_ = false;
};
