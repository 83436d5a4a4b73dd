/*
** Ground surfaces of the object enabler: heights at points and along polylines, and profiles along
** lines, taken from the design or existing-ground surface that an engine object's host data names.
** Host surfaces (VdDbSurface) are measured here by projection along (0, 0, 1); surfaces of the civil
** edition (an object whose class, or one of its first sixteen ancestors, has the DXF name
** "QURO_Surface") are handed to the civil-edition services, whose result is passed on unchanged.
**
** Surprising on purpose:
**   - The surface kind is cached in the identifier's ObjectType (1000 host, 2000 civil) the first time a
**     service meets it, and trusted from then on.
**   - A profile is appended to the output polyline, which is not emptied: asking twice doubles it.
**   - A line whose projection falls into several pieces gives the profile of the first piece only.
**   - The profiles of a ground-line list (GetElevationProfilesFromSurface) replace each line's cross
**     section, unlike the single profile.
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"

#include <cstdint>

struct CADObjectIdentifier;
struct DrawingSettings;
struct MelbrinCadEntity;
struct PathClearanceGroundLine;

// Points of a profile along a line.
constexpr int32_t kSurfaceProfileSamples = 100;

// Host services. surface: 0 the design surface, else the existing-ground one. Results: 1 found, -1 not
// found or a missing argument, -11 a civil surface without the civil-edition services.
// The height at point: surface z + offset (1), else 0 (-1). settings, unused and civil are only passed
// on to the civil edition.
int32_t _impGetGroundElevationAtPoint(DrawingSettings *settings, MelbrinCadEntity *object, int32_t surface,
                                      int32_t unused, sPoint *point, double *height, double offset, bool civil);
// Sets each vertex over the surface to surface z + offset; the others keep their z. 1 when at least one
// vertex was set.
int32_t _impGetGroundElevationsAtsPline(DrawingSettings *settings, MelbrinCadEntity *object, int32_t surface,
                                        sPLine *polyline, double offset, bool civil);
// Appends the surface profile from start to end (kSurfaceProfileSamples points at even parameters of the
// projected curve) to profile. 1 when at least one point was appended.
int32_t _impGetElevationProfileFromSurface(MelbrinCadEntity *object, int32_t surface, sPoint *start, sPoint *end,
                                           sPLine *profile);
// Empties and refills the SurfaceCrossSection of every ground line from first to the end of its list with
// the profile from its StartPt to its EndPt. 1 when at least one point was appended.
int32_t _impGetElevationProfilesFromSurface(MelbrinCadEntity *object, int32_t surface, PathClearanceGroundLine *first);

// The kind of the identifier's object, stored in its ObjectType: 1 for a host or civil surface, -1
// (kind left at 0) for anything else or an identifier that does not resolve.
int32_t IdentifySurfaceKind(CADObjectIdentifier *identifier);
