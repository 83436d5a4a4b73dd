/*
** The carriageway of a recalculated roundabout as its kerb lines bound it (jtn/JTN_Carriageway.cpp): what a
** vehicle line or a driven vehicle must keep inside. Its edges are every side's nearside kerb (with the
** arcs that join it to the next arm's kerb), every side's offside edge to the inscribed circle, the
** splitter island's nose along the inscribed circle between an arm's exit and entry, and the central
** island's circle.
**
** Surprising on purpose:
**   - The apron is carriageway: a long vehicle may run over it.
**   - The edges stay open at the far ends of the arms: a line counts as inside where it starts, and each
**     edge it crosses takes it outside or back in.
*/
#pragma once
#include "general/GEN_POINTS.h"

#include <cstdint>
#include <vector>

struct Junction;
struct PathHeader;
struct sPLine;

class JunctionCarriageway {
 public:
  // The edges of the junction's carriageway; none for a junction that is not a roundabout.
  explicit JunctionCarriageway(const Junction *junction);
  ~JunctionCarriageway();
  JunctionCarriageway(const JunctionCarriageway &) = delete;
  JunctionCarriageway &operator=(const JunctionCarriageway &) = delete;

  // The edge polylines (straight segments; arcs of the kerb lines sampled at the kerb band width).
  const std::vector<sPLine *> &Edges() const { return edges_; }
  // How far the line, taken to start inside, runs outside the carriageway at most (0 when it keeps
  // inside), and where (*where, may be null, untouched when 0).
  double Overrun(const sPLine &line, sPoint *where) const;

 private:
  // The plan box of an edge.
  struct Box {
    double x0, y0, x1, y1;
    double Distance(const sPoint &p) const;
  };
  double DistanceToEdges(const sPoint &p) const;
  std::vector<sPLine *> edges_;
  std::vector<Box> boxes_;
  sPoint centre_{};
  double island_ = 0.0;
};

// Warning symbols on the driven path wherever the body outline of its vehicle crosses an edge of the
// junction's carriageway (the path's outline-crossing warnings of test kCorridorCrossingTest). The
// number of the path's warning symbols of that test afterwards; -1 without a path or a roundabout.
int32_t MarkJunctionCarriagewayCrossings(PathHeader *path, const Junction *junction);
