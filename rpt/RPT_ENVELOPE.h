/*
** Swept envelopes: the tracked body points (point selection with its per-side cache on the outlines),
** the classic side-line builder, and the generation, cache and drawing of a sub-report's envelope with
** its two offset lines and hatches.
**
** Owns EnvelopePointLocation (601), the tracked body point. The cache record CachedEnvelopeLine (570)
** and the sub-report's cache fields are clay/CLAY_REPORTS.h's; the selection cache is ShapeOutlines'
** (rpt/RPT_SHPOUTLN.h).
**
** Surprising on purpose:
**   - Side 2 is the vehicle's left (+y in the reference frame), side 3 its right; the side line of side s
**     is the context's scratch polyline s (OutlineCache[s]). A UnitLocation angle points from a unit's
**     front to its rear, so travel is that angle + pi.
**   - Every distance test compares squared plan distances with near^2 and far^2.
**   - An envelope vertex's user pointer is the head of the chain of tracked points attached to it; a
**     vertex is dropped only after its points have been re-attached, so no pointer is left dangling.
**   - The cache compares start and end distances exactly: the same run of an unchanged path gives the
**     same doubles.
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"
#include "inc/StructHeader.h"
#include "rpt/RPT_DRAW.h"

#include <cstdint>
#include <utility>
#include <vector>

struct CachedEnvelopeLine;
struct DoFuncData;
struct PathHeader;
struct PathPoint;
struct PathSection;
struct ShapeOutlines;
struct ShapePolyLine;

// The squared plan distance of a and b: Distance2DSQRD's arithmetic, inline, as the envelope builders
// compare it for every tracked point at every step.
inline double EnvelopeDistSqrd(const sPoint &a, const sPoint &b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return dx * dx + dy * dy;
}

// STRUCTID_EnvelopePointLocation: one tracked body point. A calculation allocates its records as one
// block (the first record heads the block; the others start on the free chain through SortedNext).
struct EnvelopePointLocation {
  StructHeader Header;
  EnvelopePointLocation *Next;            // next tracked point in selection order
  EnvelopePointLocation *Partner;         // the same body point in the other alternating list
  double Heading;                         // direction of the last movement, radians
  double HeadingDifference;               // |angle| between that movement and the unit's angle
  int32_t Reversing;                      // 1: moves against its unit's travel
  int32_t Sideways;                       // 1: moves sideways (75 to 105 degrees off the unit's axis); the
                                          // fast builder also marks a point moving against the run's travel
  EnvelopePointLocation *SameUnitNext;    // next tracked point of the same unit, in selection order
  int32_t SequenceNumber;                 // position in selection order
  int32_t UnitIndex;
  int32_t CutInEdge;                      // 1: the edge to SameUnitNext lies in the unit's cut-in zone
  int32_t CutInEdgeSide;                  // -1, 0 or +1
  EnvelopePointLocation *SortedNext;      // per-unit sorted list during selection; also the free chain
  EnvelopePointLocation *SortedPrevious;
  EnvelopePointLocation *EdgeLink[2];     // outline neighbours with a larger or equal x
  int32_t Hidden;
  ShapePolyLine *Polyline;                // the outline the point comes from
  int32_t VertexIndex;
  sPoint Position;                        // reference frame during selection, then at the current point
  sPoint LookBack;                        // on the unit's heading line through Position
  EnvelopePointLocation *RelinkNext;      // chain of points re-attached during one vertex deletion
  sPLineVertex *Vertex;                   // the envelope vertex it is attached to, or null
  EnvelopePointLocation *NextOnVertex;    // chain of the points attached to the same vertex
  int32_t StoodOut;                       // fast algorithm: 1 when it got a vertex of its own this step
  int32_t EdgeSteps;                      // fast algorithm: the line vertices from its vertex to its edge
                                          // end's (SameUnitNext) when last sought, negative behind; 0 none
};
// The head of the chain of tracked points attached to an envelope vertex (its user pointer).
inline EnvelopePointLocation *EnvelopeChainHead(const sPLineVertex *v) {
  return static_cast<EnvelopePointLocation *>(v->UserPointer);
}

// The tracked-point block of n records; *freeChain receives records 1 .. n-1 chained through SortedNext.
// Null (and an empty chain) for n < 2 or when memory runs out. Freed with RELEASE_RECORD.
EnvelopePointLocation *AllocateEnvelopePoints(int32_t n, EnvelopePointLocation **freeChain);
// Takes a zeroed record off the free chain; null when the chain is empty.
EnvelopePointLocation *TakeEnvelopePoint(EnvelopePointLocation **freeChain);
// Records the block of a calculation needs: 2 x the cached count + 4, else 2 x the outline vertices + 4.
int32_t EnvelopeBlockSize(const ShapeOutlines *outlines, int32_t side);
// The sum of the vertex counts of all outline polylines of outlines; 0 for none.
int32_t SumOutlineVertices(const ShapeOutlines *outlines);

// Chooses the tracked points of side (2 or 3) at the path's reference point (the path of the context),
// taking records from *freeChain; *selected receives the list in selection order, *outlineFlag 1 when an
// outline has edges. Uses and fills the side's selection cache. 1; -1 for a bad argument.
int32_t SelectEnvelopePoints(DoFuncData *context, ShapeOutlines *outlines, int32_t side, double toleranceSqrd,
                             EnvelopePointLocation **freeChain, EnvelopePointLocation **selected,
                             int32_t *outlineFlag);
// Inserts point into the sorted list of its unit (heads holds listCount lists) and links its outline
// neighbour (may be null). 1; -1 when its list lies outside the heads.
int32_t InsertEnvelopePointSorted(int32_t side, EnvelopePointLocation **heads, int32_t listCount,
                                  EnvelopePointLocation *point, EnvelopePointLocation *neighbour);
// Detaches p from its vertex's chain and attaches it to v (null: left unattached).
void AttachEnvelopePoint(EnvelopePointLocation *p, sPLineVertex *v);

// The near and far distances of the classic algorithm for step length L, wider while dragging.
struct EnvelopeDistances {
  double Near, Far, NearSqrd, FarSqrd;
  double StepLength;  // L, set by EnvelopeRunDistances
  // The fast builder's sign tests count a point within this distance of a line as on it: far above the
  // rounding of positions taken relative to the run's origin, far below anything a drawing shows, and
  // a fraction of L, so that the same run moved, turned or drawn in other units decides alike.
  double OnLine;
  // Set for the fast builder's last step: a point outside the segment its walk passes gets a vertex of its
  // own there too, not only one outside both segments at its vertex.
  bool LastStep = false;
};
EnvelopeDistances EnvelopeDistancesFor(double stepLength, bool dragging);
// The distances of the run that starts at start: L is the storage interval of start's model (the path's
// first model when it has none). 1; -1 without a path, a start or a step length above 0.
int32_t EnvelopeRunDistances(PathHeader *path, PathPoint *start, EnvelopeDistances *d);
// The path point after cur at which the next step is taken (every second point while dragging, never
// past end); null when cur is end or the last point.
PathPoint *NextEnvelopeStep(PathPoint *cur, PathPoint *end, bool dragging);
// Whether p lies strictly outside both segments of side's line at w (further than the on-line
// distance): the line read in its own order, whatever the run's direction.
bool EnvelopeStandsOut(const sPLineVertex *w, const sPoint &p, int32_t side, const EnvelopeDistances &d);
// How far p lies outside the segment from -> to of side's line (from first in the line's order) where it
// lies alongside it (its projection strictly between the ends); negative inside, 0 where it does not.
double EnvelopeOutwardAlongside(const sPLineVertex *from, const sPLineVertex *to, const sPoint &p, int32_t side);
// Whether v stands out of the line that bridges a run a walk deletes, from the vertex before the run
// (anchor) to the point's new position p (in the line's order: anchor first on a forward walk), further
// than the slack of a moved vertex: a tight curve turning (an aircraft's nose) had its old extreme behind
// its points' moves, on their inner side, and deleting it cut that step off.
bool EnvelopeOutsideBridge(const sPLineVertex *anchor, const sPoint &p, const sPLineVertex *v, bool forward,
                           int32_t side, const EnvelopeDistances &d);

// ---- Shared by the classic and the fast side-line builders ------------------------------------------

// The tracked points of one calculation: the block, the selected list A and its partner list B (each
// record's Partner is its twin), with same-unit successors set in both.
struct EnvelopeTrackedLists {
  EnvelopePointLocation *Block;
  EnvelopePointLocation *A, *B;
  int32_t OutlineFlag;
  // The run's own origin (its first unit's position at the start): the builders keep the positions and
  // the line relative to it, so that the line depends on the run's shape only, not on where it lies.
  sPoint Origin;
};
// Allocates the block and selects with the tolerance (near / 3.33)^2. 1; -1 when the block cannot be made.
int32_t PrepareEnvelopePoints(DoFuncData *context, ShapeOutlines *outlines, int32_t side, const EnvelopeDistances &d,
                              EnvelopeTrackedLists *lists);
// Clears the relink chain and every user pointer of side's line (the line outlives the points), moves
// the line from the run's origin back into place, then frees the block.
void ReleaseEnvelopePoints(DoFuncData *context, int32_t side, EnvelopeTrackedLists *lists);
// p's position at the path point at, less origin; false (position zeroed) when it cannot be formed, e.g.
// for an outline of a unit the vehicle lacks.
bool PlaceEnvelopePointAt(PathPoint *at, EnvelopePointLocation *p, const sPoint &origin);
// The frames of the outlines and units placed at one path point: a builder places each tracked point of
// a step there, many of one outline and unit, and a frame (two angles' sines and cosines) is taken once
// per outline and unit. Good for one calculation (the path points must not change under it).
struct EnvelopeFrameMemo {
  struct Entry {
    const ShapePolyLine *polyline = nullptr;
    int32_t unit = -1, status = 0;
    ReportVertexFrame frame;
  };
  static constexpr int32_t kEntries = 16;
  const PathPoint *at = nullptr;
  int32_t used = 0, next = 0;
  Entry entries[kEntries];
};
// PlaceEnvelopePointAt with the frame taken from memo where it holds the same path point, outline and
// unit (else taken and kept there); the same position to the bit.
bool PlaceEnvelopePointAt(PathPoint *at, EnvelopePointLocation *p, const sPoint &origin, EnvelopeFrameMemo *memo);
// Drops the run from first (in walk order) up to, not including, stop. The points of each vertex are
// pushed on the relink chain and re-attached first: those moving with the walk to the vertex before the
// run, the others to stop. With substitute a missing target is replaced by the other one; without, the
// point is left unattached.
void DropEnvelopeRun(DoFuncData *context, sPLineVertex *first, sPLineVertex *stop, bool forward, bool substitute);
// The re-attachment of DropEnvelopeRun alone, for the run's vertices from first (the run may start
// earlier, before being the vertex before it): those vertices stay in the line, without points.
void RelinkEnvelopeRun(DoFuncData *context, sPLineVertex *before, sPLineVertex *first, sPLineVertex *stop, bool forward,
                       bool substitute);
// Finds f's vertex from e's (one vertex forwards, one backwards, in turn): *P is the record whose vertex
// comes first along the line, *Q the other. 1 when there are vertices strictly between theirs; 0 when
// either is unattached, both share a vertex, f's vertex is not found or nothing lies between.
int32_t OrderEnvelopeEdge(EnvelopePointLocation *e, EnvelopePointLocation *f, EnvelopePointLocation **P,
                          EnvelopePointLocation **Q);
// The vertex e is placed on, at e's position with e attached: w when within near, else the line's first
// (insertAfter 1) or last (0) vertex when there is no w and it is within near, else a new vertex after w
// or at the front (insertAfter 1), before w or at the end (0). Null when no vertex could be made.
sPLineVertex *TakeEnvelopeVertex(DoFuncData *context, int32_t side, EnvelopePointLocation *e, sPLineVertex *w,
                                 int32_t insertAfter, const EnvelopeDistances &d);
// Splits a .. b as a gap fill does: only when both exist, differ and lie more than far apart, into
// 2^ToothRoot(trunc(distance / far + 0.5)) parts.
void SplitLongEnvelopeGap(DoFuncData *context, int32_t side, sPLineVertex *a, sPLineVertex *b,
                          const EnvelopeDistances &d);
// The depth SplitLongEnvelopeGap cuts a .. b with; 0 when it leaves the gap as it is.
int32_t EnvelopeGapSplitDepth(const sPLineVertex *a, const sPLineVertex *b, const EnvelopeDistances &d);
// a .. b (a before b in the line) as it stands after dropping every vertex between them and splitting
// the gap into 2^depth parts (depth < 1: none): the vertices between, which must hold no points, take
// the midpoints in order, vertices are added when they run short and dropped when some are left over.
// The same points in the same order as SplitEnvelopeGap, without giving vertices back to take them again.
// Returns the number of parts with placed[0 .. parts] (when given, kEnvelopeGapMostParts + 1 long) the
// vertices from a to b; 0 when the gap was split afresh, being deeper than kEnvelopeGapReusedDepth (over
// 255 far long), or memory ran out.
constexpr int32_t kEnvelopeGapReusedDepth = 8, kEnvelopeGapMostParts = 1 << kEnvelopeGapReusedDepth;
int32_t SplitEnvelopeGapOver(DoFuncData *context, int32_t side, sPLineVertex *a, sPLineVertex *b, int32_t depth,
                             sPLineVertex **placed);

// The classic side line of side (2 or 3) from start to end (null: the path's end) into the context's
// scratch polyline side. *resultFlag is set to 0 when the outlines have edges. 1; -1 when the tracked-
// point block cannot be made.
int32_t CalculateEnvelopeClassic(DoFuncData *context, ShapeOutlines *outlines, PathPoint *start, PathPoint *end,
                                 int32_t side, int32_t *resultFlag);
// Makes the closed outline of both side lines (scratch polylines 2 and 3, in place, from start to end as
// the classic builder stepped it) enclose the body's outlines at every step: where the outline crosses a
// footprint it runs along the footprint's edge instead, and a footprint corner outside it goes into its
// nearest edge, each beyond a thousandth of the step length. A footprint changes only the lines drawn at
// the steps whose reach meets its own without a break (a run may come back over its own track). The side
// lines are rewritten only when something changed. 1; -1 without outlines, a start or a step length.
int32_t EncloseEnvelopeFootprints(DoFuncData *context, ShapeOutlines *outlines, PathPoint *start, PathPoint *end);
// Whether the closed outline of both side lines (scratch polylines 2 and 3) of the run from start leaves
// a footprint of the body at one of steps out: a corner or a point along an edge (eight or more to an
// edge, a step length apart at most) round which the outline does not wind (non-zero winding) and that
// lies further from it than a twenty-thousandth of the body's extent at start.
bool EnvelopeLeavesFootprintOut(DoFuncData *context, ShapeOutlines *outlines, PathPoint *start,
                                const std::vector<PathPoint *> &steps);
// The body points the net follows between a run's ends: the selected points of both sides, side 2's
// first, as (outline, vertex index). At each step it holds them at, it takes the next
// kEnvelopeNetPointsPerStep of them, going round (the builders keep one of each side's own instead).
constexpr size_t kEnvelopeNetPointsPerStep = 2;
std::vector<std::pair<ShapePolyLine *, int32_t>> EnvelopeNetPoints(const ShapeOutlines *outlines);
// A followed point's position at one step, relative to the run's origin (its first unit's position at
// the start), as the fast builder placed it: the net reads it instead of placing the point again.
struct EnvelopeNetSample {
  const PathPoint *at;
  int32_t step;   // the step's place in the run: 1 for the first after the start
  int32_t point;  // its place in EnvelopeNetPoints
  bool placed;    // false: it could not be placed there
  sPoint position;
};
// The after-build net of the fast builder: whether the closed outline of both side lines of the run from
// start to end (null: the path's end) leaves a footprint out at one of the run's steps. The footprints
// at the run's first and last step and at the steps in fragile are held as EnvelopeLeavesFootprintOut
// holds them; at every other step two of the body points the builders follow (the selected points of
// both sides, in turn) are held against the outline the same way. left and right (when given) stand
// for the scratch polylines 2 and 3. first and second (when given) are the positions the two sides'
// builders kept of their own followed points (CalculateEnvelopeFast), held in place of those.
bool FastEnvelopeLeavesFootprintOut(DoFuncData *context, ShapeOutlines *outlines, PathPoint *start, PathPoint *end,
                                    const std::vector<PathPoint *> &fragile, const sPLine *left = nullptr,
                                    const sPLine *right = nullptr,
                                    const std::vector<EnvelopeNetSample> *first = nullptr,
                                    const std::vector<EnvelopeNetSample> *second = nullptr);
// The runs whose fast envelope the net sent back to the classic builder, since the program started.
int64_t &EnvelopeFallbacks();
int32_t PlaceEnvelopeVertex(DoFuncData *context, int32_t side, EnvelopePointLocation *e, sPLineVertex *w,
                            int32_t insertAfter, const EnvelopeDistances &d);
int32_t FillEnvelopeGap(DoFuncData *context, int32_t side, sPLineVertex *a, sPLineVertex *b,
                        const EnvelopeDistances &d);
// Cuts the gap a .. b into 2^depth equal parts with midpoints (x, y and z averaged). 1.
int32_t SplitEnvelopeGap(DoFuncData *context, int32_t side, sPLineVertex *a, sPLineVertex *b, int32_t depth);

// ---- The fast side-line builder (rpt/RPT_ENVFAST.cpp) -------------------------------------------------

// Diagnostic words of the envelope calculation. They start at 0 and nothing in normal use sets them:
// tests and benchmarks do. A step limit other than 0 ends the fast calculation after that many steps.
// Flag bit values: 32 sweeps no body edge; 64 draws the right side's tracked points at every step, 128
// the left side's.
int32_t &EnvelopeStepLimit();
uint32_t &EnvelopeDiagnosticFlags();
enum EnvelopeDiagnosticFlag : uint32_t {
  ENVDIAG_NoEdgeSweep = 32,
  ENVDIAG_DrawRightPoints = 64,
  ENVDIAG_DrawLeftPoints = 128,
};

// The fast side line of side (2 or 3) for a run driven in direction (0 forward, 1 reverse), from start
// to end (null: the path's end), into the context's scratch polyline side; every direction question is
// a sign test. *resultFlag is set to 0 when the outlines have edges. With a side selection other than 0
// the part of the line under the final position is trimmed. 1; -1 for a bad argument, a run without a
// step length or when the tracked-point block cannot be made. swung (when given) gets the steps at which
// a tracked point swung (moved against the run's travel or sideways), in step order, each once.
// untrimmed (when given) gets a copy of the line as it stood before the trim (the whole line, for a net
// that holds the run's footprints against both sides). netSamples (when given, with swung) gets the
// positions of this side's followed points the net reads, as the builder places them: one at each step
// in turn, at the steps the net does not hold closely as far as the builder knows them: the side built
// first (secondSide false) knows its own swings, the side built second (swung holding the steps the
// first gave it) every one.
int32_t CalculateEnvelopeFast(DoFuncData *context, ShapeOutlines *outlines, PathPoint *start, PathPoint *end,
                              int32_t side, int32_t direction, int32_t *resultFlag,
                              std::vector<PathPoint *> *swung = nullptr, sPLine *untrimmed = nullptr,
                              std::vector<EnvelopeNetSample> *netSamples = nullptr, bool secondSide = false);
// One record's move in the fast builder, its position and look-back point set and its partner (the
// previous position) attached: walks from the partner's vertex in the run's direction over the vertices
// behind e, deletes the runs of inner vertices, then gives e a vertex of its own when the walk ran off
// the line, e stands strictly outside both segments at the stop vertex or alongside the segment it passes
// (to the stop vertex) and outside it, else attaches e to it. A point marked Sideways (swinging) whose
// walk runs off the line's end, further from it than its move and far distance, stays at its partner's
// vertex. 1.
int32_t MoveEnvelopePointFast(DoFuncData *context, int32_t side, int32_t direction, EnvelopePointLocation *e,
                              const EnvelopeDistances &d);
// Attaches e to w (reused when within near), or to a new vertex after w (insertAfter 1; the front without
// w) or before w (0; the end without w), moved to e's position. With runStart the run from it up to that
// vertex goes (RemoveEnvelopeRun, walking as insertAfter says), else the gaps on both sides are filled. 1.
int32_t PlaceEnvelopeVertexFast(DoFuncData *context, int32_t side, EnvelopePointLocation *e, sPLineVertex *w,
                                int32_t insertAfter, sPLineVertex *runStart, const EnvelopeDistances &d);
// Drops the run from runStart up to, not including, stop, walking forwards (0) or backwards (1); a point
// whose target vertex does not exist is left unattached. Then fills the gaps on both sides of stop. 1.
int32_t RemoveEnvelopeRun(DoFuncData *context, int32_t side, sPLineVertex *runStart, sPLineVertex *stop,
                          int32_t walkDirection, const EnvelopeDistances &d);
// Splits a .. b beyond far, then moves each relinked point of a (not reversing) forwards, or of b
// (reversing) backwards, while its vertex lies behind it, never past the other end. Clears the chain. 1.
int32_t FillEnvelopeGapFast(DoFuncData *context, int32_t side, sPLineVertex *a, sPLineVertex *b,
                            const EnvelopeDistances &d);
// The fast builder's midpoint split is the classic one.
inline int32_t SplitEnvelopeGapFast(DoFuncData *context, int32_t side, sPLineVertex *a, sPLineVertex *b,
                                    int32_t depth) {
  return SplitEnvelopeGap(context, side, a, b, depth);
}
// Draws each tracked point of list, up to the first unattached one: the stroke from its vertex to it,
// the stroke of the vehicle's width from its partner's side, markers at both ends and its sequence
// number, each point in the next colour of the wheel (restored after). 1, or the first failing status.
int32_t DrawEnvelopePointsDebug(DoFuncData *context, EnvelopePointLocation *list);

// ---- Generation, cache and drawing -----------------------------------------------------------------

// Lookup or calculation of the run's envelope (mode 1 classic, 2 fast) and its drawing. 0 when the
// context is missing or stopped; 1; -1 when the calculation failed (the run's lines are drawn empty).
int32_t GenerateEnvelopeLines(DoFuncData *context, ShapeOutlines *outlines, PathSection *first, PathSection *end,
                              int32_t mode);
// Fills line's polyline from the left line forwards and the right line backwards, thinned by t unless
// fullDetail. 1.
int32_t BuildEnvelopeOutline(CachedEnvelopeLine *line, const sPLine *left, const sPLine *right, int32_t closed,
                             int32_t fullDetail, double t);
// Draws line as one polyline primitive, or its hatch lines, with the colour dimmed by trunc(f / 1000)
// percent for this line. 1, or the drawing status.
int32_t DrawCachedEnvelopeLine(DoFuncData *context, CachedEnvelopeLine *line, int32_t colourFactor);
// The offset or hatch line of kind (0 envelope, 1 and 2 the offset lines) for base, found in the cache
// or made; null only when memory runs out.
CachedEnvelopeLine *GetEnvelopeOffsetLine(DoFuncData *context, uint32_t kind, int32_t offset, uint32_t hatch,
                                          int32_t hatchAngle, int32_t hatchSpacing, CachedEnvelopeLine *base);
// Fills line with base's outline offset by -distance (a positive distance lies outside a two-sided
// envelope). 1.
int32_t OffsetEnvelopeLine(CachedEnvelopeLine *line, CachedEnvelopeLine *base, double distance);
// Empties line and fills it with hatch lines of boundary at angle / 1000 degrees and |spacing| x the
// path's distance factor (the default spacing when 0). 1.
int32_t HatchEnvelopeLine(DoFuncData *context, CachedEnvelopeLine *line, const sPLine *boundary, int32_t angle,
                          int32_t spacing);
