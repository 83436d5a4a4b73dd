/*
** Sight report: lines from the driver's eye to where the front of the vehicle (its rear in reverse)
** will be after the sight distance, drawn at regular intervals along a path; the distance is fixed per
** direction or the stopping distance from speed, reaction time and deceleration.
**
** Owns no record: it reads the sight-lines sub-report, the path's sections, models, points and spine
** vehicle, and hands two-point polylines to the drawing context.
**
** Surprising on purpose:
**   - A vertical-clearance path reads the sub-report's DisplayFlags as 2 (from the eye, one line) and
**     its AdditionalOffset as 0.
**   - Whenever the distance or the direction changes a fan is drawn: the distances d - s, d - 2s, ...
**     while positive, then d; after that one drawing at d every s of travel.
**   - The target never crosses a change of direction: it is then the last point of the same direction.
*/
#pragma once
#include <cstdint>

struct DoFuncData;
struct PathHeader;
struct PathPoint;
struct PathSection;
struct SubReport_Header;

// The sight distance at point of section in drawing units; 0 for none (stopping mode with a StopRate
// not above 0, or a fixed distance of 0).
double CalcSightDistance(SubReport_Header *subReport, PathHeader *path, PathSection *section, PathPoint *point);
// The sight lines at point for direction (0 forward, 1 reverse) and distance D (drawing units): from the
// eye (eyeFlag and a steered unit: the driver's seat) to the front (rear) of the vehicle where it stands
// D further on, moved sideways by the body's half width (bothSides) and additionalOffset (drawing
// units). The last line's status; 1 when nothing is drawn.
int32_t DrawSightLines(DoFuncData *context, PathPoint *point, int32_t direction, int32_t eyeFlag, int32_t bothSides,
                       double additionalOffset, double distance);
