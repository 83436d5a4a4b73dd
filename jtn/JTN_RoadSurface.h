/*
** The road-surface construction of a roundabout (jtn/JTN_RoadSurface.cpp): for every entry arm and the
** exit arm in the next slot of the ordered table, the construction alignment with its vertical control
** points, the outer edge of travelled way, the outer kerb, the inner edge and the splitter-island kerb
** and crown lines, kept in the roundabout's JunctionSurfaceConstruction. The crown-line options are the
** roundabout's JunctionCrownLines; the arm stations are the arm's OffsetGrips (approach, depart) and
** FractionGrips (entry, exit).
*/
#pragma once
#include "inc/LIB_JTN.h"

#include <cstdint>

// JunctionCrownLines::Flags bit values.
constexpr uint32_t kSurfaceLinesEnabled = 0x1;
constexpr uint32_t kSurfaceSecondaryCrown = 0x4;
constexpr uint32_t kSurfaceIslandToIsland = 0x8;
constexpr uint32_t kSurfaceStockdale = 0x100;

// BuildSurfaceConstructionLines flags bit: leave the quantities as they are.
constexpr int32_t kSurfaceKeepQuantities = 0x200;

// The construction modes: crown circles, crown lines per arm pair, island to island.
enum SurfaceLineMode : int32_t { SURFACE_CrownCircles = 0, SURFACE_Stockdale = 1, SURFACE_IslandToIsland = 2 };

// The kinds of the vertical control points of AlignmentElevation (first tag; second tag the arm's slot).
enum ElevationPointKind : int16_t {
  ELEVPT_EntryStart = 1,
  ELEVPT_EntryApproach = 3,
  ELEVPT_EntryReference = 4,
  ELEVPT_EntryIntersect = 5,
  ELEVPT_EntryIsland = 6,
  ELEVPT_EntryCrossing = 7,
  ELEVPT_EntryCrownEnd = 8,
  ELEVPT_ExitStart = 101,
  ELEVPT_ExitDepart = 103,
  ELEVPT_ExitReference = 104,
  ELEVPT_ExitIntersect = 105,
  ELEVPT_ExitIsland = 106,
  ELEVPT_ExitCrossing = 107,
  ELEVPT_ExitCrownEnd = 108,
  ELEVPT_EntryLineIntersect = -52,
  ELEVPT_EntryLaneGrip = -53,
  ELEVPT_EntryTaperGrip = -54,
  ELEVPT_ExitLineIntersect = -152,
};

SurfaceLineMode GetSurfaceLineMode(const JunctionRoundabout *r);
// Empties destination, then first followed by second reversed. 1; -1 when destination is null (nothing
// done) or either source has fewer than two vertices (destination left empty).
int32_t JoinEntryAndExitLines(sPLine *destination, const sPLine *first, const sPLine *second);
// Stores each control point's station along reference in its bulge (-1 for a negative kind) and orders
// the points by station (ties by ascending kind), keeping the order of equal pairs.
void SortElevationPointsByStation(sPLine *points, const sPLine *reference);
void ClearSurfaceLineGripMarkers(Junction *junction, uint32_t slots);
bool AddInterArmAlignmentJoin(Junction *junction, JunctionArm *arm, double tolerance, double radialOffset,
                              sPLine *out, bool dropLast);
bool AddRoundelArcJoinWithElevation(Junction *junction, JunctionArm *arm, double tolerance, double radialOffset,
                                    sPLine *out, bool dropLast);
bool AddIslandToIslandJoinWithElevation(Junction *junction, JunctionArm *arm, double tolerance, double radialOffset,
                                        sPLine *out, bool dropLast);
bool AddRoundelArcJoin(Junction *junction, JunctionArm *arm, double tolerance, double radialOffset, sPLine *out,
                       bool dropLast);
// AddIslandToIslandJoin is declared with the drawing (jtn/JTN_DRAW.h), which uses it too.
bool SetRoundelElevationsOnPolyline(Junction *junction, sPLine *polyline, sPLineVertex *first);
double GetIslandToIslandChordRadius(Junction *junction, JunctionArm *arm);
double GetIslandToIslandMinRadius(Junction *junction);
bool IsIslandChordClear(Junction *junction, JunctionArm *arm, JunctionArm *next);
// Moves the last vertex onto point when it lies within tolerance of it, else appends point (bulge 0).
void AddPointOrReplaceLast(sPLine *polyline, double tolerance, const sPoint *point);
// Appends the source's vertices from its first up to and including vertex (all of them when vertex is
// not the source's).
void CopysPLineUpToVertex(const sPLine *source, const sPLineVertex *vertex, sPLine *destination);

// The pair's alignment in the crown-line mode from its vertex nearest the arm's IntersectPoint to the one
// nearest the next exit arm's, each vertex moved out from the centre by radialOffset (in when negative);
// the last one dropped with dropLast. False without a roundabout, arm, output, next exit arm or built pair.
bool BuildStockdaleInterArmAlignment(Junction *junction, JunctionArm *arm, double radialOffset, sPLine *out,
                                     bool dropLast);

struct DwgEntityGrip;
// The approach or depart offset, held so that the approach point stays at least d x f from the end of the
// arm's AdjustedAlignment (d = |IslandIntersect PointB| of the side). The offset itself without a side.
double ClampStockdaleStationOffset(JunctionArm *arm, const JunctionArmIntersect *intersect, double f, double offset);
// Grips 400..405: the crown fractions and the arm stations. 1; -1 for a missing argument, a roundabout
// that is not one, another grip id or an empty arm slot.
int32_t ProcessStockdaleGrip(Junction *junction, DwgEntityGrip *grip, const sPoint *position);

struct sPlineVariableOffsetPoint;
// Appends to the offset table (count entries in use, at most capacity) the entries of a crown line leaving
// its edge line: {a, oa}, then at every third vertex walked towards b the offset (s / L)^1.5 x (ob - oa)
// (s the length walked, L the length from a to b), then {b, ob} while two places are left. A vertex
// already in the table is not added again. The new count.
int32_t BuildStockdaleOffsetTable(sPlineVariableOffsetPoint *table, int32_t capacity, int32_t *count,
                                  sPLineVertex *a, double oa, sPLineVertex *b, double ob);
