/*
** Unit 3D bodies of the 3D clearance check: for every vehicle unit a chain of boxes along it, widths from
** its plan "Body" shapes, heights from its side "Elevation" shapes, as quadrilateral faces in the unit's
** own coordinates (x along the unit, rearwards; y across; z up).
**
** Owns the working record UnitBodyProfile (one unit's stations; on the heap, never stored). The bodies
** and faces are PathClearanceUnitBody (221) and PathClearanceUnitBodyFace (222) of drv/DRV_3DMemory.h.
**
** Surprising on purpose:
** - The shapes are drawn through the report module's slots (the outline maker and the outline drawing);
**   without the report module no body can be built (-11).
** - Bodies are built from the last unit to the first with one face counter, so the last unit's faces have
**   the lowest numbers.
*/
#pragma once
#include "drv/DRV_3DMemory.h"
#include "drv/DRV_PATH.h"

#include <cstdint>

struct DoFuncData;

constexpr int32_t kBodyStationsMax = 8192;

// One station of a unit body profile. A stamp is the segment counter when its value was last set (0:
// never).
struct BodyStation {
  double X;
  uint32_t StampMaxY, StampMinY, StampMaxZ, StampMinZ;
  double MinY, MaxY, MinZ, MaxZ;
};

struct UnitBodyProfile {
  uint32_t UnitOMID;
  uint32_t SegmentCounter;
  double Step;
  double HalfStep;
  int32_t Count;  // stations in use
  BodyStation Stations[kBodyStationsMax];
};

enum BodyFaceSide : int16_t {
  BODYFACE_Front = 1, BODYFACE_Rear = 2, BODYFACE_Left = 3, BODYFACE_Right = 4, BODYFACE_Top = 5, BODYFACE_Bottom = 6
};

// Builds one body per unit when the path has clearance data without bodies (units from the last to the
// first, one face counter). 1; -1 for a null path; the first failing unit's negative code.
int32_t CreateUnitBodies(PathHeader *path);
// Builds the body of unit k (from 1) and appends it to the path's clearance data; 1 also when the unit
// gets no body (no length, no library unit). -1 without clearance data or memory; -11 without the report
// module's outline services.
int32_t Caluclate3DBody(PathHeader *path, int32_t k, int32_t *faceCounter);

// The station count of a unit of length L (drawing units) in a drawing of factor (0 counts as 1): 32,
// doubled while L / n exceeds 25 mm, at most 8192.
int32_t BodyStationCount(double length, double factor);
// Sets up profile for n stations from minX over length L, all values and stamps 0.
void InitialiseUnitBodyProfile(UnitBodyProfile *profile, uint32_t unitOMID, double minX, double length, int32_t n);
// The station whose X lies in [x - half step, x + half step), clamped to the stations.
int32_t GetStationIndex(const UnitBodyProfile *profile, double x);
// A plan segment (x along, y across) updates MinY and MaxY; a side segment (x along, y height) MinZ and
// MaxZ of the stations it spans.
void AddPlanSegmentToProfile(UnitBodyProfile *profile, sPoint a, sPoint b);
void AddSideSegmentToProfile(UnitBodyProfile *profile, sPoint a, sPoint b);
// Drawing-context callbacks: each primitive (arc, circle, polyline) of the profile's unit (the context's
// CallbackData) as segments. Always 1.
int32_t Unit3DBuildWidthArrayFunc(DoFuncData *context);
int32_t Unit3DBuildWidthHeightFunc(DoFuncData *context);
// The faces of body from profile (stations without height dropped first): front, the runs' right, left,
// bottom and top faces, rear. 1; -1 when memory runs out.
int32_t BuildBodyFacesFromProfile(PathHeader *path, PathClearanceUnitBody *body, UnitBodyProfile *profile,
                                  int32_t *faceCounter);
// Appends a face of side with corners to body, numbered by the counter. 1; -1 when memory runs out.
int32_t AddBodyFace(PathHeader *path, PathClearanceUnitBody *body, UnitBodyProfile *profile, int32_t *faceCounter,
                    int16_t side, const sPoint corners[4]);
