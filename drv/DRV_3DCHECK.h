/*
** The 3D clearance check: a driven path tested against its ground surface. A ground line is laid across
** the path at every point; every unit body is placed at every point with its elevation, slope and tilt;
** its bottom and top faces are sliced with the ground lines they reach; the slices become underside and
** top profiles per line (the profile analyser), compared with the ground for grounding, the deepest
** penetration or the smallest gap and the contour bands; the lines are then trimmed to what matters.
** The results are the clearance records of drv/DRV_3DMemory.h, kept on the path.
**
** Owns the module-wide ClearanceStatistics (with the progress state), guarded by three recursive locks:
** the module lock (statistics, the whole run; it nests while the wait dialog calls the analysis back),
** the progress lock and, in the profile analyser, its timing lock.
**
** Surprising on purpose:
** - Records hold drawing units; contour depths are database units (x the path's factor, 0 counting 1).
** - Bottom faces count a slice that touches a line's end (>=, <=), top faces only a strict overlap.
** - The run's message takes the smallest MinDistMaxDepth over the lines that were measured (an underside
**   of at least two vertices); a line without underside keeps its stored 0, which the reports read, but
**   does not make a vehicle well clear of the ground report a gap of 0.
** - A slice takes two distinct crossings of the face's edges: a line through a corner meets two edges
**   there, which is one crossing.
** - The analysis adds ground lines of its own between the points' lines (in path order), where the least
**   gap lies between two steps: the record then holds more lines than the path has points.
*/
#pragma once
#include "drv/DRV_3DMemory.h"
#include "dwg/DWG_pline.h"

#include <cstdint>

struct PathHeader;

// The progress of the analysis: percent 0..100, the text, the caller's context; false aborts.
using ClearanceProgressCallback = bool (*)(int32_t percent, const char16_t *text, void *context);

// The stages timed by the check, in report order.
enum ClearanceStage : int32_t {
  CSTAGE_DropOldData, CSTAGE_Create, CSTAGE_Create3dBodies, CSTAGE_CreateABLines, CSTAGE_ExtractGround,
  CSTAGE_ConvertProfiles, CSTAGE_UnitTwist, CSTAGE_CalcFaceSlices, CSTAGE_CreateEdges, CSTAGE_AnalyseBottomEdges,
  CSTAGE_GroundingContours, CSTAGE_Count
};

// The statistics of the most recent run (module-wide; zeroed by every CheckPathClearance).
struct ClearanceStatistics {
  uint8_t Results;                         // 1 once CheckPathClearanceInternal completed
  int32_t StageTicks[CSTAGE_Count];        // low 32 bits of counter differences
  int64_t PathPoints, ABLines, BottomFaceTests, BottomFaceHits;
  int64_t BottomFaces, TopFaces, LeftFaces, RightFaces, DroppedFaces, Bodies;
  int64_t LastCounter;
  PathClearanceGroundLine *FirstGroundLine;
  int32_t ProgressTotal, ProgressCount, ProgressBase;
};

// The user-facing run (slot 7840): surface, default-value question, set-up, analysis (through the
// user-interface wait dialog when useWaitDialog is set), then the message and the questions. 1 when the
// analysis measured a gap or a penetration; -1 when the surface or default-value question ends the run,
// the set-up fails, the analysis is aborted or it measured nothing ("Analysis aborted", "Analysis failed
// to produce results").
int32_t CheckPathClearance(PathHeader *path, int32_t useWaitDialog);
// The analysis proper (slot 7880), after PreparePathClearanceData of the same run. 1 when completed or
// with nothing to do; -1 when the callback aborted it (both analysers freed, Incomplete left set).
int32_t CheckPathClearanceInternal(PathHeader *path, ClearanceProgressCallback callback, void *context);
// The set-up: a new record (bodies and FirstProfileOriginPoint of the old one kept), ground lines with
// their ground, per-point elevation, slope and tilt. 1 (also for a vertical-clearance path, nothing done,
// or without unit bodies); -1 for a null path, a path without points or when memory runs out.
int32_t PreparePathClearanceData(PathHeader *path);
// Builds the bodies when the record has none and merges runs of aligned top and bottom faces; counts
// bodies and faces by side into statistics (may be null). 1, or the body build's failure.
int32_t CreateClearanceUnitBodies(PathHeader *path, ClearanceStatistics *statistics);
// Merges each top or bottom face with the following faces of its side while both are strips of constant
// section along the unit that continue one another (y and z within t); counts the dropped faces.
void MergeClearanceBodyFaces(PathClearanceUnitBody *body, double t, ClearanceStatistics *statistics);

// The plan segment where the line start-end crosses the face c0..c3 (z on the face's plane). True with
// two distinct points; false when the boxes miss, fewer than two edges are crossed, or the face is
// vertical.
bool SliceBodyFaceWithGroundLine(const sPoint *start, const sPoint *end, const sPoint corners[4], sPoint *p1,
                                 sPoint *p2);
// Adds the station range a..b to an ascending list of PathCrossSectionGroundedSection, joining the
// sections it overlaps. 1; -1 for a null list or when memory runs out.
int32_t AddGroundedSection(LinkedList *list, double a, double b);
// The deepest penetration of vehicle below surface (both (station, elevation) profiles): *depth is raised
// to it, *station and *groundElevation tell where. 1; -1 when a profile is missing or empty.
int32_t CompareSurfaceAndVehicleProfiles(const sPLine *surface, const sPLine *vehicle, double *depth, double *station,
                                         double *groundElevation);
// Grounding of one line from its SurfaceProfile and VehicleBottomProfile: GroundedSections,
// MinDistMaxDepth, MinSurfacePoint and MinVehiclePoint. Clear of the ground, MinDistMaxDepth is the least
// vertical gap over the stations the underside's pieces share with the ground, the vehicle point straight
// above the surface point (the nearest distance between the two profiles only when they share none).
// 1 when measured; 0 when the underside has fewer than two vertices or the profiles give no near points
// (the line keeps MinDistMaxDepth 0).
int32_t AnalyseGroundLineGrounding(PathClearanceGroundLine *line);
// The contour bands of one measured line: ContourSections of each valid, non-zero slot whose depth
// (x factor) reaches MinDistMaxDepth. 1; -1 when memory runs out.
int32_t AnalyseGroundLineContours(PathClearanceGroundLine *line, const ClearanceContour contours[kClearanceContours],
                                  double factor);
// Cuts the line down to its faces and path crossing with 1 m (x factor) on each side, within its ends;
// lines with Flags bit 2 or without face range are left as they are.
void TrimGroundLine(PathClearanceGroundLine *line, double factor);
// Lowers the station (x) of every vertex by by.
void ShiftProfileStations(sPLine *profile, double by);

// Counts a progress step and reports the resulting percent with text textID: the callback (when given)
// is called when the percent or the text differs from the last report. 1; -1 when the callback aborts.
int32_t ReportClearanceProgress(ClearanceProgressCallback callback, void *context, uint32_t textID);
// The reach pruning of the face slicing, on unless switched off. Off, every top and bottom face is sliced
// with every ground line at every point: the plain analysis that the pruned one must equal.
void SetClearanceReachPruning(bool on);
// A copy of the statistics of the most recent run.
ClearanceStatistics GetClearanceStatistics();

// The elevation of profile at station, linear between vertices; a vertical step gives the higher of its
// two elevations (also when the station is reached through a neighbouring segment). Before the first or after the last vertex the end's elevation with *outside 1 (0 when
// the station is exactly an end's); between the ends *outside 0. 1; -1 for a missing or empty profile
// (*elevation 0, *outside 1). elevation and outside may be null. Slot 7888.
int32_t GetElevationAtStationFromProfileLine(const sPLine *profile, double station, double *elevation, uint8_t *outside);
