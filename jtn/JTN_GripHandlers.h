/*
** The terms every roundabout grip drag handler works with (jtn/JTN_Grip*.cpp): d, the plan distance of the
** drag point from the junction's Location; the inscribed circle radius; s, the driving-side factor; the foot
** of a point on a line; the drag dimensions, shown only while the junction is dragged with its drag-
** dimension attribute on; and the projection of a point along a bearing onto a polyline.
**
** Units: database units of the junction; angles radians anticlockwise from +x; directions as unit plan
** vectors (z 0).
**
** Surprising on purpose:
**   - ProjectAlongDirection reaches 1 km of the junction either way. The polyline toolbox's own projection
**     reaches 100000 database units, a tenth of a metre in a metre drawing, which a grip dragged a few
**     metres off its line never meets.
**   - Lengths along a polyline are differences of stations from its first vertex (MinDistanceTosPLine), so
**     an arm's lines, which run from the far end towards the roundabout, give a positive length upstream
**     when the earlier station is subtracted from the later.
*/
#pragma once
#include "inc/LIB_JTN.h"

#include <cmath>
#include <cstdint>

namespace jtn_grip {

constexpr double kDegree = 3.14159265358979323846 / 180.0;
constexpr uint32_t kDimensionStyle = 4;     // display bits 51
constexpr uint32_t kArmCalcIslandStale = 0x800;
constexpr uint32_t kIslandShapeStale = 8u | 16u | 32u;  // the island's second flag word

inline double Dist(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }
inline sPoint Sub(const sPoint &a, const sPoint &b) { return sPoint{a.x - b.x, a.y - b.y, 0.0}; }
inline sPoint AddScaled(const sPoint &a, const sPoint &v, double k) { return sPoint{a.x + k * v.x, a.y + k * v.y, 0.0}; }
inline double Dot(const sPoint &a, const sPoint &b) { return a.x * b.x + a.y * b.y; }
inline double Cross(const sPoint &a, const sPoint &b) { return a.x * b.y - a.y * b.x; }
inline sPoint Direction(double angle) { return sPoint{std::cos(angle), std::sin(angle), 0.0}; }
inline sPoint LeftNormal(const sPoint &u) { return sPoint{-u.y, u.x, 0.0}; }
// The unit plan vector from a to b; false (out untouched) when they coincide.
bool UnitFrom(const sPoint &a, const sPoint &b, sPoint *out);
// The foot of p on the line through origin along the unit direction u.
inline sPoint Foot(const sPoint &origin, const sPoint &u, const sPoint &p) { return AddScaled(origin, u, Dot(Sub(p, origin), u)); }

// The roundabout of a junction, null for anything else.
JunctionRoundabout *Roundabout(Junction *junction);
// The plan distance of the point from the junction's Location (d).
double DragDistance(const Junction *junction, const sPoint &point);
// The inscribed circle radius; 0 for a junction other than a roundabout.
double ICR(const Junction *junction);
// +1 for right-hand traffic, -1 when the drive side is 2.
double SideFactor(const Junction *junction);
// n metres of the junction.
double Metres(const Junction *junction, double n);
// True while the drag dimensions show (the junction dragged, attribute 20017 bit value 4).
bool Dims(Junction *junction);
// Whether Ctrl is held.
bool CtrlHeld();

// The stations (from the first vertex) of the polyline's nearest point to p; false for an empty line.
bool StationOf(const sPLine *line, const sPoint &p, double *station, sPoint *nearest = nullptr);
// The first crossing of the polyline with the line through origin along the direction (1 km either way),
// else its end vertex nearer to origin; out = the polyline's nearest point to it. False for an empty line.
bool ProjectAlongDirection(const Junction *junction, const sPLine *line, const sPoint &origin, const sPoint &u,
                           sPoint *out);
// The first and last vertex direction of a polyline as a unit vector; false with fewer than two distinct ends.
bool LineDirection(const sPLine *line, sPoint *u);

}  // namespace jtn_grip
