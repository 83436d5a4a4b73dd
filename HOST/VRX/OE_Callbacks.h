/*
** The host-side per-primitive callbacks of the engine walkers and the caller contexts they read: the
** world and viewport draws, explode into new host entities, and the object-snap search. The custom
** entity fills a DoFuncData with one of them and its context and hands it to its kind's draw walker.
**
** Owns DrawCallbackData, ExplodeCallbackData and OsnapSearchDetails (plain values, made on the caller's
** stack for one walk).
**
** Also the operations the callbacks share: ground heights of primitive points for paths and junctions
** laid on a surface, the elevated point run of a polyline, the host polyline of one, the new entities of
** one primitive, and the display attributes given to them.
**
** Surprising on purpose:
**   - Every callback sets Kind back to 0. A display callback ORs each host "stop" answer into Aborted,
**     which stays set: that call and every later one return 0.
**   - Fill offsets lower ZOffset for the rest of the walk ((level + 1) x 2 mm in drawing units).
**   - An elevation-aware arc is sampled at one point per 1/64 of a turn, and at least at its two ends.
**   - A closed polyline whose last vertex repeats the first is drawn as a polygon without the repeat,
**     but exploded with the repeat kept and the closed flag set.
**   - Colours are 0x00BBGGRR; a colour becomes a colour index only when that palette entry equals it
**     exactly, else a true colour.
*/
#pragma once
#include "HOST/VRX/OE_DoFuncData.h"
#include "general/GEN_POINTS.h"

#include <cstdint>
#include <vector>

class VdDbHatch;
class VdDbPolyline;
struct VdGePoint3d;

class VdDbEntity;
class VdGiWorldDraw;
class ostrMelbrinGeneralEntity;

// World and viewport draws: the host draw object (a VdGiViewportDraw for the viewport draw) and the
// entity being drawn.
struct DrawCallbackData {
  VdGiWorldDraw *Draw;
  const ostrMelbrinGeneralEntity *Entity;
};

// Explode: the host's array of new entities, the source entity, and the status the explode method
// returns (0 unless a callback leaves another).
struct ExplodeCallbackData {
  std::vector<VdDbEntity *> *Entities;
  const ostrMelbrinGeneralEntity *Entity;
  int32_t Status;
};

// What the snap search found nearest to the pick point.
enum OsnapFoundKind : int32_t {
  OSNAP_None = 0,
  OSNAP_Point = 1,   // Point1
  OSNAP_Line = 2,    // Point1 to Point3
  OSNAP_Arc = 3,     // Point1 through Point2 to Point3, Centre and Radius
  OSNAP_Circle = 4,  // Centre and Radius
};

struct OsnapSearchDetails {
  const ostrMelbrinGeneralEntity *Entity;
  sPoint Point1;
  sPoint Point2;
  sPoint Point3;
  sPoint Centre;
  double Radius;
  int32_t FoundKind;    // OsnapFoundKind
  sPoint PickPoint;
  double BestDistance;  // the smallest squared distance found so far
};

int32_t HostDoWorldDraw(DoFuncData *context);
int32_t HostDoViewportDraw(DoFuncData *context);
int32_t HostDoExplode(DoFuncData *context);
int32_t HostDoOsnap(DoFuncData *context);

// The ground height at point for paths (203) and junctions (1500, 1506) whose surface bit 0 is set,
// through the GetGroundElevationAtPoint slot: its result, with *height the surface height plus
// defaultHeight on 1 and defaultHeight otherwise. -1 and defaultHeight when the ground does not apply
// (another record, no surface bit, or a plan view while dragging, tested once per walk).
int32_t GetPrimitiveGroundElevation(DoFuncData *context, const sPoint *point, double *height, double defaultHeight);
// The 3D points of the context's Polyline: (x, y, ground + z + ZOffset), thinned while a drawn object is
// dragged (more than 16 vertices: a vertex within 5 pixels in plan of the last one kept is skipped, the
// last vertex always kept). More than 3 points whose last equals the first exactly: Closed is set and
// the repeat dropped. Always 1 (no points without a Polyline).
int32_t BuildElevatedPointArray(DoFuncData *context, std::vector<VdGePoint3d> *points);
// A new lightweight polyline of the context's Polyline (x, y per vertex; bulge 0, widths -1) at
// elevation, with the database defaults; closed (repeat kept) when Closed is set, which more than 3
// vertices with the last on the first in plan set. Always 1; *polyline null without vertices.
int32_t BuildHostPolyline(DoFuncData *context, VdDbPolyline **polyline, double elevation);
// The new host entities of the context's primitive (see the kinds in OE_DoFuncData.h) with the
// attributes applied: *entity, and *hatch for a filled closed polyline; either may stay null. The
// caller owns them. Kind is 0 afterwards.
void HostExplodePrimitive(DoFuncData *context, const ostrMelbrinGeneralEntity *source, VdDbEntity **entity,
                          VdDbHatch **hatch);
// Gives entity the source's layer, line type, line-type scale and line weight, then the primitive's
// layer, line type, scale factor, colour and line weight from the context's Attributes.
void SetExplodedEntityAttributes(DoFuncData *context, const ostrMelbrinGeneralEntity *source, VdDbEntity *entity);
