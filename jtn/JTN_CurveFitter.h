/*
** The curve fitter: a smooth curve laid through a corridor between two polylines, the way a driver
** would take it. It starts just inside the corridor near where both lines begin and ends near where they
** end; between those two fixed points it adds a point only where a straight chord would leave the
** corridor, at the boundary vertex poking farthest into the chord, pushed a small clearance past it. The
** points are refined pass by pass until every chord stays inside; lead-in and lead-out points are then
** added and a curve of the spline family (general/GEN_SPLINE.h) is drawn through them.
**
** Surprising on purpose:
**   - The start and end walks go the clearance along the boundaries (a length, whatever the unit).
**   - Both work arrays start with room for 50 entries and grow as the fit needs: a movement round most
**     of a large island needs an anchor every few degrees of its arc, and no fixed count suits every
**     island. They stay bounded all the same: every anchor but the two fixed ones, the point added
**     between the first two and the few that hold the curve comes from a boundary vertex of its own,
**     and each crossing of one chord lies on a segment of its own. Only when memory for more runs out
**     is an anchor the fit needs missing, and then the fit fails (Full) rather than drawing a curve
**     through the anchors it has.
**   - A boundary too short for the start or end walk makes Fit fail: no fixed anchor is invented.
**   - Anchors are ordered by the station of their nearest point on the second boundary, whichever
**     boundary they came from: stations along two lines of different lengths do not sort together.
**     An anchor made for a chord, or to hold the curve between two anchors, whose station does not
**     lie between theirs is put between them all the same (by where it lies along the chord, a
**     neighbouring chord or the curve): round a tight corner of the first boundary that the second
**     passes wide of, stations on the second run backwards.
**   - With a corridor tolerance set, a curve that cuts a boundary by more than it (the curve is drawn
**     near its anchors, not through them, and swings wide between anchors the chords alone judged
**     enough) is a failed fit, never a curve reported across the kerb. With it, a chord that lies
**     outside the corridor without crossing a boundary (across a notch) gets an anchor too, and a
**     boundary poking into a chord by no more than two tolerances gets none.
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "general/GEN_SPLINE.h"

#include <cstdint>
#include <vector>

// The room both work arrays start with; they grow when a fit needs more.
constexpr int32_t kFitterInitialCapacity = 50;

// One point the curve must pass.
struct FitAnchor {
  sPoint Point;
  double Key;            // sort key along the corridor
  sPLineVertex *Vertex;  // the boundary vertex it was made from, or null
  sPLineVertex *Line;    // the first vertex of the boundary range it came from, or null
  uint8_t Fixed;         // 1 for the start and end anchors
};

// A run of up to 16 consecutive segments of a boundary's fitted range with the box round them and the
// station of its first segment: the nearest-point searches pass a run whose box lies farther off than
// the nearest point so far, so a fit on finely stepped boundaries does not walk every segment of both
// for every point of the curve.
struct FitRangeRun {
  double MinX, MinY, MaxX, MaxY;
  double Station;
  const sPLineVertex *First;  // the first segment's start vertex
  const sPLineVertex *End;    // the vertex after the last segment's start
  size_t FirstSegment, EndSegment;  // its segments of positive length: FirstSegment..EndSegment-1
};

// A segment of positive length of a boundary's fitted range, with what every nearest-point search
// would otherwise work out again: its box, its direction and length, and the station of its start.
struct FitRangeSegment {
  double MinX, MinY, MaxX, MaxY;
  double Dx, Dy, Length2, Length, Station;
  const sPLineVertex *Start;
};

// Sixteen consecutive runs with the box round them: a search passes the block whole when its box lies
// beyond, so that a point's search does not look at every run of a long boundary either.
struct FitRangeBlock {
  double MinX, MinY, MaxX, MaxY;
  size_t FirstRun, EndRun;  // runs FirstRun..EndRun-1
};
// The runs of a boundary's fitted range and their blocks.
struct FitRangeIndex {
  std::vector<FitRangeRun> Runs;
  std::vector<FitRangeBlock> Blocks;
  std::vector<FitRangeSegment> Segments;
};
// A crossing of a boundary with a chord.
struct FitCrossing {
  sPLineVertex *Vertex;  // start vertex of the crossing segment
  sPoint Point;
  double Key;            // distance walked along the boundary (running over the searches of one scan)
  sPLineVertex *Line;    // first vertex of the searched range
};

class cSplineFitter {
 public:
  explicit cSplineFitter(double scale);
  ~cSplineFitter();
  cSplineFitter(const cSplineFitter &) = delete;
  cSplineFitter &operator=(const cSplineFitter &) = delete;

  // The boundaries are not owned and must outlive Fit.
  void SetInput(sPLine *first, sPLine *second, double step, double clearance, double leadLength);
  // Mode: 0 and 3 cubic (end condition 3, mode 0 without sampling), 1 B-spline, 2 interpolated Bezier
  // (tension, 0.35 when not positive), 4 cubic end condition 1, 6 cubic with the end factors gammaX and
  // gammaY, anything else cubic end condition 2. False when a boundary is missing or too short for the
  // end walks, the anchors ran out (Full), fewer than 2 anchors remain or the curve cannot be made.
  bool Fit(uint32_t mode, double gammaX, double gammaY, double tension);
  // Append every point of the control polygon (first) or of the fitted curve (second) to the polyline;
  // false when that curve is missing or has no points.
  bool GetFirstSpline(sPLine *polyline, bool marker) const;
  bool GetSecondSpline(sPLine *polyline, bool marker) const;
  // The indices of the fitted curve's points nearest the fixed start and end anchors: the span the
  // corridor holds (the lead-in and lead-out only steer the curve's ends). False without a curve.
  bool FixedSpan(uint32_t *first, uint32_t *last) const;

  // Not added when a non-fixed anchor already holds that vertex, or when the array is full and no
  // memory for more is to be had. True when added.
  bool AddAnchor(const sPoint &point, double key, sPLineVertex *vertex, sPLineVertex *line, bool fixed);
  // Removes the anchor, moving the later ones down and clearing the freed slot.
  void RemoveAnchor(int32_t index);
  // Dropped only when the array is full and no memory for more is to be had. True when added.
  bool AddCrossing(sPLineVertex *vertex, const sPoint &point, double key, sPLineVertex *line);

  uint32_t Mode = 0;
  sPLine *First = nullptr;
  sPLine *Second = nullptr;
  cSpline *ControlPolygon = nullptr;
  cSpline *Curve = nullptr;
  double Step = 0.0;
  double Clearance = 0.0;
  double LeadLength = 0.0;
  double Scale = 0.0;
  // How far the curve, between its fixed ends, may run outside either boundary (database units); a
  // curve that runs farther is not kept and Fit fails with LeftCorridor set. 0: no such check.
  double Tolerance = 0.0;
  bool LeftCorridor = false;
  // Set when an anchor was not added for want of memory to grow the array; a Fit that needed it fails.
  bool Full = false;
  FitCrossing *Crossings = nullptr;
  int32_t CrossingCount = 0;
  int32_t CrossingCapacity = 0;
  FitAnchor *Anchors = nullptr;
  int32_t AnchorCount = 0;
  int32_t AnchorCapacity = 0;
  // Passes run by the last Fit, and the number of output points it asked the curve for (the curve
  // classes count one or a few less: general/GEN_SPLINE.h).
  int32_t Passes = 0;
  int32_t OutputPoints = 0;
  // Times the last Fit held its drawn curve inside the corridor and drew it again.
  int32_t HoldRounds = 0;

 private:
  // Makes room for one more anchor or crossing, doubling the array when it is full. False when no
  // memory for more is to be had (the array is left as it was).
  bool RoomForAnchor();
  bool RoomForCrossing();
  void SortAnchors();
  bool Tidy();
  // Crossings of the range start..end with the chord p-q appended to the crossing array; the anchors the
  // chord runs between, when given, are judged at the line they were made from.
  void CollectCrossings(sPLineVertex *start, sPLineVertex *end, const sPoint &p, const sPoint &q,
                        const FitAnchor *pAnchor = nullptr, const FitAnchor *qAnchor = nullptr);
  bool AddApexAnchor(const FitCrossing &c1, const FitCrossing &c2);
  // Within this length of each other, the distances of two vertices from a chord of the given length,
  // apart by the given fraction of it along the chord, are the same to the fitter: more than rounding
  // and the clearance pushes of the chord's ends can part.
  double TieLength(double chord, double apart) const;
  // With a corridor tolerance: where the chord p-q lies outside a boundary by more than the tolerance
  // without crossing it, an anchor at that boundary's vertex between the chord ends farthest from the
  // chord, held half the tolerance inside. True when added; clear (when given) tells whether the chord
  // lies inside the corridor all along.
  bool AddNotchAnchor(const sPoint &p, const sPoint &q, bool *clear = nullptr);
  // The point of the boundary (0 first, 1 second) nearest to at, moved half the tolerance into the
  // corridor, with the distance from at to that boundary (negative for an empty range).
  sPoint HeldPoint(int32_t boundary, const sPoint &at, double *distance) const;
  // The point midway between the boundary's nearest point to at and the other boundary's nearest point
  // to that, with the distance from at to the boundary (negative for an empty range).
  sPoint MidwayPoint(int32_t boundary, const sPoint &at, double *distance) const;
  enum class HoldOutcome { Inside, Outside, NoCurve };
  // Together: where the curve leaves the corridor at stretches many anchors apart, each is held in the
  // same round; OneAtATime: only where it runs farthest outside. Both hold half the tolerance inside the
  // boundary; Midway holds one at a time midway across the corridor.
  enum class HoldWay { Together, OneAtATime, Midway };
  // Holds the drawn curve inside the corridor, adding anchors where it leaves and drawing it again:
  // Inside when it stays within the tolerance, Outside when no anchor held it, NoCurve when it could
  // not be drawn again. Several is set when a round held the curve at more than one place.
  HoldOutcome HoldInside(uint32_t mode, double gammaX, double gammaY, double tension, HoldWay way, bool *several);
  // Whether the fitted ranges of the two boundaries meet or cross each other (worked out once a fit).
  bool BoundariesCross();
  // Makes the curve through the lead-in points, the anchors and the lead-out points.
  bool MakeCurve(uint32_t mode, double gammaX, double gammaY, double tension);
  // A point where the fitted curve runs outside a boundary: how far, the curve's point and its index,
  // and the boundary's index (0 first, 1 second).
  struct CurveCutPoint {
    double Cut = 0.0;
    sPoint At{};
    int32_t Boundary = 0;
    uint32_t Index = 0;
  };
  // How far the fitted curve, between its fixed ends, runs outside either boundary (0 when inside). With
  // cuts: the deepest point of each stretch of the curve running more than the tolerance outside a
  // boundary, deepest first (the first is where the curve runs farthest outside).
  double CurveCut(std::vector<CurveCutPoint> *cuts) const;
  // The index of each anchor's point of the curve, in the anchors' order; false (and none) without a
  // curve spanning the fixed anchors.
  bool AnchorCurvePoints(std::vector<uint32_t> *at) const;
  // The key of an anchor holding the curve at its point index, key its station: that station when it
  // lies between the keys of the anchors the curve passes before and after the point (at: their points
  // of the curve), else a key between those two as far along as the point lies between them on the curve.
  double HeldKey(double key, uint32_t index, const std::vector<uint32_t> &at) const;
  // The key of an anchor made for the chord from anchor chord to the next (of the first present
  // ones): its own key when it lies between theirs, else a key where its point lies along that chord
  // or a neighbouring one, whichever lies nearest.
  double ChordKey(int32_t chord, int32_t present, const FitAnchor &anchor) const;
  // The anchor's sort key: the station of its nearest point on the second boundary's fitted range.
  double StationKey(const sPoint &point) const;

  sPLineVertex *RangeStart[2] = {};
  sPLineVertex *RangeEnd[2] = {};
  // The runs of each range, made when the ranges are set; empty before.
  FitRangeIndex Runs[2];
  double InsideSide[2] = {};
  // Whether the fitted ranges meet or cross: -1 not yet known this fit.
  int8_t Crossed = -1;
};
