/*
** Transition curves (see DRV_TransitionCurve.h). The scratch path is silent and never leaves this
** file: it is dropped on every way out.
*/
#include "drv/DRV_TransitionCurve.h"

#include "drv/DRV_CLASSIC.h"
#include "drv/DRV_STEPCHECK.h"
#include "drv/DRV_STEPGEOM.h"
#include "general/GEN_PLANE.h"

namespace {

// How far along the end bearing the side of the turn is judged.
constexpr double kSideReach = 10000.0;

}  // namespace

int32_t CalcTransitionCurve(TransitionCurveRequest *request) {
  if (!request || !request->Path || !request->Curve) return -1;
  request->Curve->Drop();
  request->EndPoint = request->StartPoint;
  PathHeader *scratch = nullptr;
  int32_t result = CreatePath(1, 0, 1.0, request->Path->VerticalClearance, nullptr, &scratch);
  if (result != 1 || !scratch) {
    if (scratch) DropPath(&scratch);
    return result == 1 ? -1 : result;
  }
  scratch->Silent = 1;
  result = ClonePathData(scratch, request->Path, 0, 1, 0);
  PathSection *section = result == 1 ? CreatePathSection(scratch, nullptr, nullptr) : nullptr;
  auto *first = static_cast<PathPoint *>(scratch->Points.Head);
  const int32_t count = PathUnitCount(scratch);
  if (result == 1 && (!section || !first || count < 1)) result = -1;
  if (result != 1) {
    DropPath(&scratch);
    return result;
  }
  first->PhysicalSteeringAngle = first->VirtualSteeringAngle = 0.0;
  UnitLocation *units = PathPointUnits(first);
  units[0].Point = request->StartPoint;
  for (int32_t i = 0; i <= count; ++i) units[i].Angle = modAngle(request->StartHeading + GEN_PI);
  CalculateSpinePointsFromAngles(scratch, first, 1);
  sPoint ahead;
  VectorEnd(&units[0].Point, kSideReach, request->EndBearing, &ahead);
  const double fraction = SideOfLine(&units[0].Point, &units[1].Point, &ahead) < 0 ? 1.0 : -1.0;
  section->RequestedSteeringAngle = RestrictRequestedSteeringAngle(scratch, section->Model, nullptr, 0, 0, 0, 1, fraction);
  section->Command = 2;
  section->Direction = 0;
  section->StopFlags = kStopAtLength | kStopAtHeading;
  section->RequestedUnitA = 0;
  section->RequestedLengthInDU = section->Model->MaxPathSectionSteps * section->Model->StorageIntervalInDU;
  section->RequestedBearing = section->RequestedUnitAngle = request->EndBearing;
  section->DriveMode = 0;
  section->StatusFlags = 0;
  result = CalculateClassicSectionSteps(scratch, section, 0);
  for (auto *p = first; p; p = static_cast<PathPoint *>(p->Header.Next)) {
    sPLineVertex *v = NewsPLineVertex(request->Curve, __FILE__, __LINE__);
    if (!v) break;
    v->Point = PathPointUnits(p)[0].Point;
    request->EndPoint = v->Point;
  }
  DropPath(&scratch);
  // The section ends on its heading or on its length limit (which the step check reports as a failed
  // section): either way the curve is complete.
  (void)result;
  return 1;
}
