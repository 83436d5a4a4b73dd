/*
** The steering graph sub-report (SubReport_SteeringGraph, 513, owned by clay/CLAY_REPORTS.h): sizes,
** corners and zero point of its box, the chart primitives (relative to the zero point and turned with
** the graph), label formats, curve colours, and DrawSteeringGraph, which draws frame, grid, section and
** direction rows, curves, markers and legend.
**
** Surprising on purpose:
**   - The vertical scale in force (GraphScaleY) is worked out at every use and never written back: a
**     ScaleY below 1 counts as metres per degree and is turned into drawing units per degree. Only
**     CalcSteeringGraphSize writes Height (and ScaleY when Height is fixed).
**   - Box height and width are run-time members; CalcGraphZeroPoint reads the last stored box height.
**   - Text widths are estimates: characters x height x 0.3.
*/
#pragma once
#include "general/GEN_POINTS.h"

#include <cstdint>
#include <string>

struct DoFuncData;
struct DrawingSettings;
struct EntityAttribDetails;
struct PathHeader;
struct SubReport_Header;
struct SubReport_SteeringGraph;

// DisplayFlags bits.
enum GraphDisplayFlag : uint32_t {
  GRAPHDISPLAY_Box = 2,
  GRAPHDISPLAY_BaseOnPath = 8,
  GRAPHDISPLAY_FixedWidth = 16,
  GRAPHDISPLAY_FixedHeight = 32,
  GRAPHDISPLAY_Balloon = 128,
};
// GraphDataFlags bits.
enum GraphDataFlag : uint32_t {
  GRAPHDATA_Steering = 1,
  GRAPHDATA_SteeringLimits = 2,
  GRAPHDATA_Articulation = 4,
  GRAPHDATA_ArticulationLimits = 8,
  GRAPHDATA_Extremes = 16,
  GRAPHDATA_AngleLabels = 128,
  GRAPHDATA_PercentLabels = 256,
  GRAPHDATA_DirectionRow = 512,
  GRAPHDATA_Sections = 1024,
  GRAPHDATA_Axes = 2048,
  GRAPHDATA_ZeroCircle = 4096,
  GRAPHDATA_Grid = 8192,
  GRAPHDATA_ScaledText = 16384,
  GRAPHDATA_Leaders = 32768,
  GRAPHDATA_Letters = 65536,
  GRAPHDATA_BodyMarkers = 131072,
  GRAPHDATA_Secondary = 262144,
  GRAPHDATA_SecondaryLimits = 524288,
  GRAPHDATA_Linked = 1048576,
};

// Horizontal text alignment: 0 left, 1 right, 2 centred; vertical: 0 hanging below, 1 standing on, 2
// centred.
enum GraphTextAlign : int32_t { GRAPHALIGN_Left = 0, GRAPHALIGN_Right = 1, GRAPHALIGN_Centre = 2 };
enum GraphTextVAlign : int32_t { GRAPHALIGN_Below = 0, GRAPHALIGN_Above = 1, GRAPHALIGN_Middle = 2 };

// The vertical scale in force (drawing units per degree): Height / 180 when Height is fixed and not 0;
// else a ScaleY below 1 as metres per degree in the path's drawing units; else ScaleY.
double GraphScaleY(const PathHeader *path, const SubReport_SteeringGraph *graph);

// Reconciles ScaleY/Height and ScaleX/Width and stores the box size. Returns 1.
int32_t CalcSteeringGraphSize(PathHeader *path, SubReport_SteeringGraph *graph);
// The four box corners c0 (base) .. c3 anticlockwise from the base before turning. 1; -1 (nothing
// written) for a null sub-report or one that is not a graph. Slot 7136.
int32_t CalcSubReportCorners(PathHeader *path, SubReport_Header *subReport, sPoint *corners);
// Where distance 0 meets angle 0, from the stored box height. Returns 1. Slot 7144.
int32_t CalcGraphZeroPoint(PathHeader *path, SubReport_SteeringGraph *graph, sPoint *out);
// The graph's title, or "Path <id> <vehicle>[ - <path title>]", into title (bufferChars with the end).
int32_t GetSteeringGraphTitle(PathHeader *path, SubReport_SteeringGraph *graph, char16_t *title, int32_t bufferChars);
int32_t DrawSteeringGraphBox(DoFuncData *context, PathHeader *path, SubReport_SteeringGraph *graph, uint32_t displayFlags,
                             EntityAttribDetails *boxAttribs, EntityAttribDetails *balloonAttribs);
// The line from the path's location nearest any corner to that corner.
void DrawSteeringGraphBalloonLine(DoFuncData *context, PathHeader *path, EntityAttribDetails *attribs,
                                  const sPoint *corners);

// Chart primitives: (dx, dy) from the zero point Z, turned about Z by the graph's Rotation, z = 0.
void AddGraphVertex(DoFuncData *context, const sPoint &Z, double dx, double dy);
void DrawGraphPolyline(DoFuncData *context, EntityAttribDetails *attribs);
void DrawGraphHorizontalLine(DoFuncData *context, PathHeader *path, EntityAttribDetails *attribs, const sPoint &Z,
                             double degrees);
void DrawGraphVerticalLine(DoFuncData *context, EntityAttribDetails *attribs, const sPoint &Z, double x);
void DrawGraphCircle(DoFuncData *context, EntityAttribDetails *attribs, const sPoint &Z, double dx, double dy,
                     double radius);
void DrawGraphText(DoFuncData *context, EntityAttribDetails *attribs, const sPoint &Z, double height, double dx,
                   int32_t align, double dy, int32_t valign, const std::u16string &text);

// Label texts in the settings' reporting angle unit (degrees with U+00B0, "gra", else "rad").
std::u16string FormatGraphAngleDegrees(double degrees, const DrawingSettings *settings);
std::u16string FormatGraphAngleRadians(double radians, const DrawingSettings *settings);
// value x 100 / limit with "%"; "0%" for a limit of 0.
std::u16string FormatGraphPercentage(double value, double limit);
// The next colour-wheel colour that none of the steering, secondary, axis and grid colours uses.
int32_t NextGraphCurveColour(PathHeader *path, SubReport_SteeringGraph *graph, int32_t *colour);
// DrawSteeringGraph (the drawing of the whole graph) is declared with the report drawing in
// rpt/RPT_DRAW.h.
