/*
** Report drawing of paths: prepared ShapeOutlines become primitives through a drawing context
** (DoFuncData) at path points (discrete positions, spaced steps and loci), with steered wheels turned and
** labels that always read upright; the path line with its path-number labels and the errored path line.
**
** Owns no record: it reads ShapeOutlines (rpt/RPT_SHPOUTLN.h), paths and points (drv/DRV_PATH.h) and
** writes the context's primitive fields and the path's working point.
**
** Surprising on purpose:
**   - Every function returns 0 at once when the context's stop flag (Aborted) is set; a callback status
**     other than 1 ends the loop under way and is returned.
**   - The context's UnitNumber is the spine unit index + 1 while a unit's primitive is handed over, 0
**     otherwise. Polyline vertices are placed from the last to the first.
**   - A section's "first point" is its StartPoint: the last point of the section before it (the path's
**     first point for the first section). A section range runs from its first section up to an end
**     section that is not part of it (null: to the end of the path), so a run's line ends on the end
**     section's StartPoint.
**   - Label rotation is the unit's Angle + pi (pi alone for AxleIndex -3, 0 without a unit) plus the
**     label's own Angle; beyond pi/2 either way it is turned by pi, the two corners swap and TurnedText
**     is shown, so text never reads upside down.
**   - Discrete offsets are signed 32-bit internal lengths times the path's distance factor (0 counts as
**     1.0). Spaced drawing with a spacing not above 0 draws nothing.
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"

#include <cstdint>
#include <string>

struct DoFuncData;
struct PathHeader;
struct PathPoint;
struct PathSection;
struct ShapeOutlines;
struct ShapePolyLine;
struct SubReport_Header;
struct UnitLocation;

// Position flags of the context (PositionFlags): where discrete outlines are drawn.
enum ReportPositionFlag : uint32_t {
  POSITION_ModelChangeAtRequest = 0x80,   // each later model's first section, units at the previous request
  POSITION_Start = 0x100,
  POSITION_End = 0x200,
  POSITION_DirectionChange = 0x400,       // only without 0x1000 and 0x2000
  POSITION_ModelChange = 0x800,
  POSITION_SectionStart = 0x1000,
  POSITION_RequestedPoint = 0x2000,
  POSITION_ErroredLine = 0x4000,
  POSITION_DiscreteOffsets = 0x8000,
};
// Position flags from this value up place outlines at discrete positions; below it they are drawn along
// the path.
constexpr uint32_t kDiscretePositionFlags = 0xFFFFFF80u;

// The path's distance factor (drawing units per internal length unit); 1.0 for null or 0.
double ReportDistanceFactor(const PathHeader *path);
// The path whose drawing is under way in the context (its CurrentObject when that is a path), else null.
PathHeader *ReportContextPath(const DoFuncData *context);

// Emits the line from a to b as a two-vertex polyline (kind 7, not filled, no offset). The callback's
// status; -1 when a point is missing; 0 when stopped.
int32_t DrawReportLine(DoFuncData *context, const sPoint *a, const sPoint *b);

// The driving direction (0 forward, 1 reverse) of section, else of the point's section, else of the
// path's first section; 0 when there is none.
int32_t GetPointDirection(PathHeader *path, const PathSection *section, const PathPoint *point);

// The entry of report processing: draws the outlines (may be null) of the context's current sub-report
// with its current attribute record (AttributeSet) at the positions, in the modes and over the section
// range the context holds. -1 without an attribute record; 1 when there is nothing to draw.
int32_t DrawReportOutlines(DoFuncData *context, ShapeOutlines *outlines);
// Draws at the discrete positions of the context's PositionFlags over its section range, in the
// direction switch's sections (bit 0 forward, bit 1 reverse).
int32_t DrawDiscreteOutlines(DoFuncData *context, ShapeOutlines *outlines, int32_t direction);
// Draws one run of sections of one direction, first up to end (not included; null: to the end of the
// path): sight lines, envelope, path line, loci and spaced outlines as the context asks.
int32_t DrawSectionRunOutlines(DoFuncData *context, ShapeOutlines *outlines, PathSection *first, PathSection *end,
                               int32_t direction);
// Draws every record of outlines at point in the directions of the switch (bit 0 forward, bit 1
// reverse). accumulator (may be null) is the distance walked since the last spaced drawing: with it the
// point is drawn only once the context's spacing is reached. 1, the first failing status, 0 when
// stopped. Slot 7120.
int32_t CalculateShapePolyLine(DoFuncData *context, ShapeOutlines *outlines, PathPoint *point, int32_t direction,
                               double *accumulator);
// Places vertex index of polyline at point (the point's owner is its path) into *out. 1; -1 for a
// missing argument or an index outside the polyline. Slot 7064.
int32_t CalculateOutlineVertexPoint(PathPoint *point, ShapePolyLine *polyline, int32_t index, sPoint *out);
// Places the local polar point of a record at point: unit (-2 the drag marker), the record's base
// point (polar from the unit datum), axle index (-4 cut-in pivot, -3 and -1 the unit's angle, -2 the
// steering, 1.. an axle of the unit) and height index (0 to 4 moves the result sideways by that axle
// height adjustment). z is 0. 1; -1 for a missing argument or a unit the vehicle lacks (*out zeroed).
int32_t CalculateReportVertexLocation(PathPoint *point, const sPolarPoint *base, int32_t axleIndex, int32_t heightIndex,
                                      int32_t unit, const sPolarPoint *local, sPoint *out);
// The frame CalculateReportVertexLocation places a unit's local polar points in (unit 0 and up): every
// point of one record and unit at one path point shares it, and placing many of them (the swept
// envelope's tracked points) takes it once. R: the unit's location at the point.
struct ReportVertexFrame {
  const UnitLocation *R = nullptr;
  sPoint T{};             // the base point placed
  double rotation = 0.0;  // the angle the local points turn with
};
// The frame of unit at point for the base point and axle index; 1, or -1 for a missing argument, a
// negative unit or one the vehicle lacks.
int32_t CalculateReportVertexFrame(PathPoint *point, const sPolarPoint *base, int32_t axleIndex, int32_t unit,
                                   ReportVertexFrame *frame);
// The local polar point placed in frame, as CalculateReportVertexLocation places it (z 0).
sPoint PlaceInReportVertexFrame(const ReportVertexFrame &frame, int32_t heightIndex, const sPolarPoint &local);
// The path line of the run first .. end through the path location point of the run's direction, with
// path-number labels (by the attribute record's ReportFlags: 0x200 or no 0x100 the line, 0x100 the
// labels). Without a run: the path's first point alone.
int32_t DrawPathLineAndLabels(DoFuncData *context, PathSection *first, PathSection *end);
// The path's object number as text centred on path location index (0 front, 1 rear) of point, with a
// circle of 1.2 x the text height about it for texts shorter than three characters. Nothing in preview.
int32_t DrawPathNumberLabel(DoFuncData *context, PathPoint *point, int32_t locationIndex);
// One polyline per unique vertex of polyline (last first) through its places at every point of the run.
int32_t DrawShapePolyLineLoci(DoFuncData *context, ShapePolyLine *polyline, PathSection *first, PathSection *end);
// The open line from where the calculation stopped through the requested points of the sections of the
// range it did not reach.
int32_t DrawErroredPathLine(DoFuncData *context, PathSection *first, PathSection *end);

// ---- Services of the rest of the report module and of the driving modes ---------------------------

// Joins the context's FirstLine and its SecondLine (backwards) into one polyline primitive (kind 7) with
// the context's Closed flag: the callback's status, 1 when both are empty. split has no effect; target
// (may be null) points at the polyline to build in (null: the second scratch polyline) and moves on
// until it equals limit.
int32_t DrawSingleLine(DoFuncData *context, int32_t split, sPLine **target, sPLine *limit);
// Draws the swept envelope of a run of sections with its two offsets and their hatch.
int32_t DrawSubReportEnvelopes(DoFuncData *context, ShapeOutlines *outlines, PathSection *first, PathSection *end);
// Copies text into out (outChars units with the terminator, cut to fit) with the label fields
// "##steeringpercentage" and "##HostData.ObjectNumber" replaced by their values at point (section and
// point may be null; a point without a section takes the path's first). Returns 1.
int32_t SubstituteLabelFields(DoFuncData *context, PathSection *section, PathPoint *point, const char16_t *text,
                              char16_t *out, int32_t outChars);
// Replaces every occurrence of field in text by value with its leading and trailing blanks removed,
// searching on after each inserted value. Returns 1.
int32_t ReplaceAllOccurrences(DoFuncData *context, const char16_t *field, std::u16string &text, const char16_t *value);
// Draws the sight lines of the sub-report along a run of sections (first, end) or at one point.
int32_t DrawSightReport(DoFuncData *context, SubReport_Header *subReport, PathSection *first, PathSection *end,
                        PathPoint *point);
// Draws the context's current steering-graph sub-report of the path.
int32_t DrawSteeringGraph(DoFuncData *context, PathHeader *path);
