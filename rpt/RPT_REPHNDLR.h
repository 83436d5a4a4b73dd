/*
** Report processing: the walker behind every draw, list, extents, explode and hit test of a path. It
** decides what of a path is drawn and in which order (draw levels, the section range while dragging,
** the path's own graphics, its main reports ranked sub-report by sub-report, the built-in preview
** reports chosen bit by bit, the grips-only and outline-hook paths), prepares each sub-report's outlines
** (cached in its attribute records) and hands them to the report drawing (RPT_DRAW.h). Also the path's
** own graphics: path line, warnings, errored path, tow line or overturn grip lines, section and model
** markers, nose with the secondary-steering locus, and the drag marker.
**
** Owns no record. Caches live in the attribute records (ReportAttribDetails::Outlines) and in the
** run-time shape-group arrays of the sub-reports; both are rebuilt when stale.
**
** Surprising on purpose:
**   - Draw level "bit n" is position n: bit 0 (1) and bit 1 (2) the path graphics, bits 2 to 6 (mask
**     124) the main reports.
**   - Every field set aside for one call (the current sub-report, DiscreteOutlineFlags, the first
**     envelope offset's flags, the profile's DisplayFlags, PathAttributes' ReportFlags, the outline
**     value) is put back on every exit, failures included.
**   - The run-time shape-group arrays take at most 500 groups each; further groups are left out.
**   - Every function returns 0 once the context's stop flag is set and passes other statuses up.
*/
#pragma once
#include <cstdint>

struct DoFuncData;
struct MainReport;
struct PathHeader;
struct ShapeOutlineExtents;
struct SubReport_Header;

// Draws the path of the context (its EngineRecord, else its CurrentObject). Slot 7048.
int32_t ProcessReports(DoFuncData *context);
// Draws every shown sub-report of report (not forced), or only the given one (forced). 1 when the draw
// level has none of bits 2 to 6 or a hidden report is not forced.
int32_t ProcessMainReport(DoFuncData *context, int32_t force, MainReport *report, SubReport_Header *only);
// Prepares and draws one sub-report of report; outlineSubReport is the main report's body outline (may
// be null); extents (may be null) receives the outline extents; force draws hidden reports. Slot 7176.
int32_t ProcessSubReport(DoFuncData *context, ShapeOutlineExtents *extents, int32_t force, MainReport *report,
                         SubReport_Header *outlineSubReport, SubReport_Header *subReport);
// Makes sure the context's current attribute record holds outlines for subReport built with the option
// flags (for the envelope when forEnvelope): reused when allowed and still valid, else rebuilt. extents
// (may be null) is widened by them. 1; -1 without an attribute record or path.
int32_t PrepareSubReportOutlines(DoFuncData *context, ShapeOutlineExtents *extents, SubReport_Header *subReport,
                                 uint32_t options, int32_t forEnvelope);
// The rank value of a sub-report's kind (for 506 and 507 of its shape-group type).
int32_t GetSubReportDrawOrderValue(const SubReport_Header *subReport);
// The highest ZOrder among the shape groups that the sub-report names, on the library units of the
// context's path; 0 when none or for other kinds.
int32_t GetSubReportShapeGroupOrder(DoFuncData *context, SubReport_Header *subReport);

// Draws the path's own graphics; with pathLineOnly only the path line.
int32_t ProcessPathGraphics(DoFuncData *context, int32_t pathLineOnly);
// The overturn grip lines of the requested sections. The last line status.
int32_t DrawPathOverturnGripLines(DoFuncData *context);
// How many items the path draws beyond its bare path line.
int32_t CountPathDrawnItems(PathHeader *path);
// The path maxima of one kind (256 .. 8192): draws nothing and returns status.
int32_t DrawPathMaxima(int32_t status, DoFuncData *context, int32_t kind);

// ---- Services of the rest of the report module ----------------------------------------------------

// The steering whiskers of a path in preview; 0 or less stops the report processing.
int32_t DrawSteeringWhiskers(DoFuncData *context);
