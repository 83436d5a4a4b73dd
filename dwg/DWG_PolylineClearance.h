/*
** One polyline against another: the centre line between two roughly parallel polylines (a lane centre
** between two kerbs), and the push that keeps one polyline at a clearance on a given side of another (a
** kerb kept clear of another). Owns the working record PolylineClearanceVertex.
**
** Surprising on purpose:
**   - Side false keeps the moved polyline on the RIGHT of the reference looking along it, true on the
**     LEFT; a vertex on the wrong side within reach is taken across to the required side.
**   - Pushed vertices and centre-line points get z 0.
**   - Searches are bounded by the unit length, 1 m in drawing units of the current drawing (1.0 without
**     one), not by a tolerance of the caller.
**   - The clearance cuts each polyline into at most 26 runs with plan boxes grown by half the margin,
**     more and coarser than the intersection search's 18; runs whose boxes do not overlap are never
**     compared. Its vertex records and their map are made and freed within the call.
*/
#pragma once
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTERMAP.h"
#include "general/GEN_POINTS.h"

#include <cstdint>

// One vertex of the polyline being moved, as it was when the clearance began.
struct PolylineClearanceVertex {
  int32_t State;         // 0 not yet met, 1 met without a projection on the reference, 2 met with one
  uint8_t Pushed;        // set once the vertex was pushed; stays set
  sPLineVertex *Vertex;  // the vertex
  sPoint Before;         // its point before the operation
  sPoint Tangent;        // unit tangent of its segment at the vertex (of the arriving one at the last)
};

// The most runs each polyline is cut into by the clearance.
inline constexpr int32_t kClearanceSectionBoxCount = 26;

// ---- The two operations ----------------------------------------------------------------------------

// The centre line between A and B into centre, which is emptied first (its vertices freed). One point per
// vertex of the polyline walked (A, or B when A's first vertex does not project onto B's opening
// segments; failing both, the whole of B and then of A is searched the same way): the mid point between
// the vertex and its foot on the other polyline, z 0. Vertices without a foot, or whose foot jumps 40 or
// more segments ahead and more than 10,000 unit lengths away, give none. True when at least one point was
// made; false for a null argument or when neither first vertex projects onto the other polyline at all
// (centre then empty). Drawing-model slot 5928.
bool CentrePolylineOf2Polylines(const sPLine *A, const sPLine *B, sPLine *centre);

// Pushes vertices of moved away from reference so that they keep distance (drawing units) on the
// required side (side false: right of the reference looking along it; true: left). nearDistance widens
// the search when distance is 0 and bounds the zone (2 x nearDistance) in which vertices on the wrong
// side are taken across. Pushed vertices get z 0; afterwards reversals are removed and, when a push
// noticed a fold, self-loops between the first and last changed vertices (at most 17). True when any
// vertex was changed; false for a null, shared or too short (under 2 vertices) polyline, or when the
// working records cannot be allocated (nothing changed). Drawing-model slot 5896.
bool SetPolylineMinDistanceToOtherPolyline(const sPLine *reference, sPLine *moved, double distance,
                                           double nearDistance, bool side);

// ---- Their parts, for tests --------------------------------------------------------------------------

// The first of Q's first maxSegments + 1 segments onto which P's first vertex projects (within the unit
// length of an end) into *segment (null first). False when there is none or an argument is null.
bool FindsPLineStartSegment(const sPLine *P, const sPLine *Q, int32_t maxSegments, sPLineVertex **segment);

// The foot of the point on the segments of P from first through last (null: P's ends), within the
// tolerance of a segment end: the nearest (the first taken with firstFound) whose segment tangent there
// has a positive dot product with direction (any, for a null direction). With none and extendEnds, when
// first and last were given and P's ends lie more than the tolerance apart (a ring has no ends), the
// point is projected onto P's end extended straight ahead as far as the point (past last when it is
// nearer to last, the segment
// then the final segment's start vertex; before first otherwise, the segment first). True when a foot was
// taken; foot and segment (either may be null) are written only then.
bool ProjectPointOntosPLineAlongDirection(const sPoint *point, const sPLine *P, sPLineVertex *first,
                                          sPLineVertex *last, const sPoint *direction, double tolerance,
                                          sPoint *foot, sPLineVertex **segment, bool firstFound, bool extendEnds);

// Pushes vertex V away from its foot F on the reference segment S when it lies nearer than distance
// (distanceSquared its square), or on the wrong side nearer than 2 x nearDistance, or, with distance 0,
// nearer than nearDistance: V moves to F + distance along F -> V (the reference normal towards the
// required side when V lies on the reference), taken across when it was on the wrong side; its z
// becomes 0. Sets *firstChanged when still null and *lastChanged to V's successor; raises *reversal when
// V's next segment but one runs against V's own. True when V was pushed.
bool PushesPLineVertexFromReference(sPLineVertex *V, const sPoint *F, const sPLineVertex *S, bool side,
                                    double distance, double distanceSquared, sPLineVertex **firstChanged,
                                    sPLineVertex **lastChanged, double nearDistanceSquared, bool *reversal);

// What a section push needs besides the two sections: the records' map, the clearance settings and the
// results gathered over all section pairs.
struct PolylineClearancePass {
  const sPLine *Reference;
  const sPointerMap *Records;  // vertex -> its PolylineClearanceVertex
  bool Side;
  double Distance;
  double NearDistance;
  double UnitLength;
  sPLineVertex *FirstChanged;
  sPLineVertex *LastChanged;
  bool Reversal;
};

// Walks the vertices of the moved section (skipping those that end a bulged segment, and the first when
// its own segment is bulged), projects each onto the reference section along its record tangent and
// pushes it from the foot when the reference runs the same way there. Records the state of each vertex
// met (never back from 2) and its pushed flag. True when any vertex was pushed.
bool PushesPLineSectionFromReference(const sPLineSectionBox *referenceSection, const sPLineSectionBox *movedSection,
                                     PolylineClearancePass *pass);

// The clearance's runs of the whole polyline into boxes[kClearanceSectionBoxCount]: n/4 vertices per run
// below 50 vertices, n/24 from 50 (rounded; the whole polyline when that is below 2), neighbours sharing
// their boundary vertex, the 26th taking the rest. The number of runs; 0 for a null or empty polyline.
int32_t BuildsPLineClearanceSectionBoxes(const sPLine *P, sPLineSectionBox *boxes);
// Lowers every box's minimum corner and raises its maximum corner by margin in x and y.
void GrowsPLineSectionBoxes(sPLineSectionBox *boxes, int32_t count, double margin);
// True when the plan boxes overlap; touching counts, no tolerance.
bool SectionBoxesOverlap(const sPLineSectionBox &a, const sPLineSectionBox &b);
