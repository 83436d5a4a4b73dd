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

// ---- Controlled entities of the road surface -------------------------------------------------------------

struct CADAlignmentControl;
// One line of an arm's controlled-entity table: sent when enabled, keyed and with a vertex.
struct SurfaceEntityEntry {
  bool Enabled;
  uint32_t Key;           // ControlledSurfaceEntityKey, 2001 to 2067
  const sPLine *Line;
  const char16_t *Name;   // "%1 %2 ...": %1 the junction's name, %2 the arm's
  int32_t Kind;           // CADCONTROL_Alignment (20) or CADCONTROL_Polyline (10)
  bool Simplify;
};
// Entries of an arm's table.
constexpr int32_t kSurfaceEntityCount = 26;

// The road-surface lines of every arm handed to the host's MaintainControlledSubEntity (mode and context
// passed through): -1 without a junction or for an intersection; 1 for an erased junction or another
// kind; for a roundabout -1 when its arm intersects fail the check, 0 when a host request failed (the
// maintenance stops there, no end request), else 1.
// (Declared with the pipeline: int32_t MaintainSurfaceConstructionEntities(void *, int32_t, void *).)
// Sends the enabled entries in table order (a flat line simplified first); stops after the first
// request the host does not answer with 1. True when the last request sent was answered with 1 (or
// nothing was sent).
bool MaintainArmSurfaceEntities(Junction *junction, JunctionArm *arm, const SurfaceEntityEntry *entries, int32_t count,
                                int32_t mode, void *context);
// The inter-arm alignment of the arm's pair, radialOffset inside the circle (the offset negated): the
// island-to-island join, in the crown-line mode the line round the inscribed circle between the pair's
// construction line on both arms (BuildArmSurfaceConstructionLine), or the arc join, with the roundel's
// levels. False where that line cannot be formed.
bool BuildInterArmAlignment(Junction *junction, JunctionArm *arm, double tolerance, double radialOffset, sPLine *out,
                            bool dropLast);
// The arc at radius about the centre from the arm's intersect direction to its next exit arm's, in the
// circulation sense (P1 with its bulge, P2); ends less than 1 cm apart give the whole circle as two half
// circles (bulges +1, or -1 for left-hand traffic). Appends; 1, -1 without a roundabout, arm or output.
int32_t BuildRoundelInterArmArc(Junction *junction, JunctionArm *arm, double radius, sPLine *out);
// Splits the line at the vertices nearest to the split points (default: the arm's intersect point and
// its next exit arm's) into entry, inter-arm and exit pieces (each may be null), the split points at the
// vertices taken as they are or, interpolating, put on the line's local arc or chord. *outA and *outB
// receive the split points used. 1; nothing is done for a line of fewer than two vertices.
int32_t SplitLineAtArmIntersectPoints(Junction *junction, JunctionArm *arm, bool interpolate, const sPoint *splitA,
                                      const sPoint *splitB, const sPLine *line, sPLine *entry, sPLine *inter,
                                      sPLine *exit, sPoint *outA, sPoint *outB);
// The point of p on the arc through the vertex and its neighbours (the foot on the chord between them
// when they are in line), its level linear between the neighbours by plan distance. 1; -1 when the vertex
// lacks a neighbour.
int32_t InterpolateSplitPoint(const sPoint *p, const sPLineVertex *vertex, sPoint *out);
// SimplifysPLine with 50 mm, 250 mm, sin(0.5 degree) and 15 m, the lengths in the junction's units.
void SimplifySurfaceEntityLine(Junction *junction, sPLine *polyline);
