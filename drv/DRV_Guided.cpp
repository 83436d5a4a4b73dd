/*
** Guided mode (see DRV_Guided.h): the guided entry, the guided section and its stepper, and the
** placement of units on the track by their bogies.
**
** Offsets along a unit are taken in the driving frame: from the unit's front when driving forward, from
** its rear coupling in reverse, so one placement serves both directions; a unit's coupling to the next
** unit in the driving direction lies at its RearCouplingOffset in that frame.
*/
#include "drv/DRV_Guided.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "drv/DRV_Follow.h"
#include "drv/DRV_MODEL.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_STATUS.h"
#include "drv/DRV_STEP.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_TransitionCurve.h"
#include "general/GEN_POINTS.h"
#include "inc/GlobalVariables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kGuidedTrackTolerance = 10.0;
constexpr int32_t kForwardGuidedOffsetType = 14;
constexpr int32_t kReverseGuidedOffsetType = 24;
constexpr int32_t kMaxGuidedAxles = 2;
constexpr int32_t kCouplingTries = 100;
constexpr double kCouplingTolerance = 100.0;  // database units
constexpr int32_t kBogieRefinements = 16;
constexpr int32_t kProgressEvery = 64;
constexpr uint32_t kTextCalculating = 10442;
constexpr uint32_t kTextPleaseWait = 10443;


// A bogie on the track: its two axle points, its pivot on their chord, the chord's direction (the
// driving direction along the track) and the vertex from which the searches behind it start.
struct Bogie {
  sPoint rear, front, pivot;
  double heading = 0.0;
  sPLineVertex *vertex = nullptr;
};

// Fits a bogie of range around seed x, searching the track backwards from `from`. Without a centre the
// pivot is half the range from the rear axle; with one, it is the cut of the circle (centre, radius)
// with the chord, and the fit is refined from the pivot while its distance from the rear axle nears
// half the range at least tenfold each time.
bool FitBogie(sPLineVertex *from, sPoint x, double range, const sPoint *centre, double radius, Bogie &b) {
  const double half = range / 2.0;
  double previous = std::numeric_limits<double>::infinity();
  for (int32_t k = 0; k < kBogieRefinements; ++k) {
    Bogie t;
    sPLineVertex *rearVertex = nullptr;
    FindVertexListCrossingPreviousFrom(from, &x, half, &rearVertex, &t.rear, nullptr);
    if (!rearVertex) return false;
    FindVertexListCrossingNext(rearVertex, &t.rear, range, &t.vertex, &t.front);
    if (!t.vertex) return false;
    t.vertex = t.vertex->Next ? t.vertex->Next : t.vertex;
    t.heading = CalcAngle(&t.rear, &t.front);
    if (!centre) {
      t.pivot = PointAlong(t.rear, half, t.heading);
      b = t;
      return true;
    }
    sPoint p[2];
    int32_t hit[2] = {0, 0};
    double along[2] = {0.0, 0.0};
    IntersectCircleWithPLineSegment(&t.rear, &t.front, 0.0, centre, radius, &p[0], &p[1], &hit[0], &hit[1], &along[0],
                                    &along[1]);
    if (!hit[0] && !hit[1]) return false;
    // Of two cuts the one nearer the chord's middle.
    const int32_t i = hit[0] && (!hit[1] || std::fabs(along[0] - half) <= std::fabs(along[1] - half)) ? 0 : 1;
    t.pivot = p[i];
    const double deviation = std::fabs(PlanDistance(t.pivot, t.rear) - half);
    if (k > 0 && deviation > previous / 10.0) return true;  // no longer improving: keep the last fit
    b = t;
    if (deviation == 0.0) return true;
    previous = deviation;
    x = t.pivot;
  }
  return true;
}

// The crossing of a circle (centre, radius) with the track behind centre, searched from `from`.
bool TrackBehind(sPLineVertex *from, const sPoint &centre, double radius, sPoint *at, sPLineVertex **vertex) {
  *vertex = nullptr;
  FindVertexListCrossingPreviousFrom(from, &centre, radius, vertex, at, nullptr);
  return *vertex != nullptr;
}

struct GuidedPlacement {
  PathHeader *path;
  UnitLocation *loc;
  SpineUnit *units;
  int32_t count;
  int32_t reverse;
  double tolerance;   // of the coupling search, drawing units
  double *deviation;  // may be null

  int32_t Next(int32_t u) const { return reverse ? u - 1 : u + 1; }
  bool Exists(int32_t u) const { return u >= 0 && u < count; }

  void StoreBogie(int32_t entryUnit, int32_t entry, const Bogie &b) {
    const SpineUnit &owner = units[entryUnit];
    const int32_t u = std::clamp(owner.GuidedAxleUnitNumber[entry], 0, count - 1);
    const double angle = modAngle(b.heading + (reverse ? 0.0 : GEN_PI));
    if (owner.GuidedAxleRearFlag[entry]) loc[u].RearBogieAngle = angle;
    else loc[u].FrontBogieAngle = angle;
  }
  // Lays unit u along trailing direction theta (the direction from its leading end towards its
  // coupling) with the point at frame offset `offset` at r. Returns the coupling to the next unit.
  sPoint LayUnit(int32_t u, double theta, const sPoint &r, double offset) {
    const double length = units[u].RearCouplingOffset;
    const sPoint lead = PointAlong(r, -offset, theta);
    loc[u].Angle = modAngle(reverse ? theta + GEN_PI : theta);
    loc[u].Point = reverse ? PointAlong(lead, length, theta) : lead;
    return PointAlong(lead, length, theta);
  }
  static sPoint LeadOf(double theta, const sPoint &r, double offset) { return PointAlong(r, -offset, theta); }

  // Places unit u and the following units from the point r at frame offset `offset`; *lead (may be
  // null) receives u's leading end. 1, or -1 when a bogie finds no track or the coupling search fails.
  int32_t Place(int32_t u, sPoint r, double offset, sPLineVertex *from, sPoint *lead) {
    if (!Exists(u)) return 1;
    const SpineUnit &unit = units[u];
    const int32_t m = unit.NumberOfGuidedAxles;
    const int32_t next = Next(u);
    if (m == 0 && !(Exists(next) && units[next].NumberOfGuidedAxles > 0)) return 1;
    int32_t k = 0;
    if (m > 0 && unit.GuidedAxlePivotOffset[0] == offset) {
      Bogie b;
      if (!FitBogie(from, r, unit.GuidedAxleGuidRange[0], nullptr, 0.0, b)) return -1;
      StoreBogie(u, 0, b);
      r = b.pivot;
      from = b.vertex;
      k = 1;
    }
    const double length = unit.RearCouplingOffset;
    if (m - k == 0) {
      if (!Exists(next) || units[next].NumberOfGuidedAxles == 0) return 1;
      const double first = units[next].GuidedAxlePivotOffset[0];
      double distance = length - offset + first;
      for (int32_t attempt = 0; attempt < kCouplingTries; ++attempt) {
        sPoint at;
        sPLineVertex *vertex = nullptr;
        if (distance <= 0.0 || !TrackBehind(from, r, distance, &at, &vertex)) return -1;
        sPoint nextLead;
        if (Place(next, at, first, vertex, &nextLead) != 1) return -1;
        const double error = PlanDistance(r, nextLead) - (length - offset);
        if (std::fabs(error) <= tolerance) {
          const double theta = CalcAngle(&r, &nextLead);
          if (lead) *lead = LeadOf(theta, r, offset);
          LayUnit(u, theta, r, offset);
          return 1;
        }
        distance -= error / 3.0;
      }
      return -1;
    }
    Bogie b1;
    {
      const double d = unit.GuidedAxlePivotOffset[k] - offset;
      sPoint seed;
      sPLineVertex *vertex = nullptr;
      if (!TrackBehind(from, r, d, &seed, &vertex)) return -1;
      if (!FitBogie(vertex, seed, unit.GuidedAxleGuidRange[k], &r, d, b1)) return -1;
      StoreBogie(u, k, b1);
    }
    if (m - k == 1) {
      const double theta = CalcAngle(&r, &b1.pivot);
      if (lead) *lead = LeadOf(theta, r, offset);
      const sPoint coupling = LayUnit(u, theta, r, offset);
      return Place(next, coupling, 0.0, b1.vertex, nullptr);
    }
    Bogie b2;
    const double spacing = unit.GuidedAxlePivotOffset[k + 1] - unit.GuidedAxlePivotOffset[k];
    sPoint seed;
    sPLineVertex *vertex = nullptr;
    if (!TrackBehind(b1.vertex, b1.pivot, spacing, &seed, &vertex)) return -1;
    if (!FitBogie(vertex, seed, unit.GuidedAxleGuidRange[k + 1], &b1.pivot, spacing, b2)) return -1;
    StoreBogie(u, k + 1, b2);
    const double theta = CalcAngle(&b1.pivot, &b2.pivot);
    const double pivotOffset = unit.GuidedAxlePivotOffset[k + 1];
    const sPoint reference = PointAlong(b2.pivot, -(pivotOffset - offset), theta);
    if (deviation) *deviation = std::max(*deviation, PlanDistance(reference, r));
    if (lead) *lead = LeadOf(theta, reference, offset);
    const sPoint coupling = LayUnit(u, theta, reference, offset);
    return Place(next, coupling, 0.0, b2.vertex, nullptr);
  }
};

// Rebuilds every unit's guided-axle list for the direction. -1 when a unit gets more than two.
int32_t BuildGuidedAxleLists(SpineUnit *units, int32_t count, int32_t reverse) {
  for (int32_t i = 0; i < count; ++i) units[i].NumberOfGuidedAxles = 0;
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t rear = 0; rear < 2; ++rear) {
      const SpineUnit &own = units[i];
      if ((rear ? own.AxleClassificationRear : own.AxleClassificationFront) != -1) continue;
      const double guide = rear ? own.RearGuidOffset : own.FrontGuidOffset;
      const double range = rear ? own.RearGuidRange : own.FrontGuidRange;
      int32_t target = i;
      double pivot = reverse ? own.RearCouplingOffset - guide : guide;
      if (!reverse && pivot == 0.0 && i > 0) {
        target = i - 1;
        pivot = units[target].RearCouplingOffset;
      } else if (reverse && pivot == 0.0 && i < count - 1) {
        target = i + 1;
        pivot = units[target].RearCouplingOffset;
      }
      SpineUnit &t = units[target];
      if (t.NumberOfGuidedAxles >= kMaxGuidedAxles) return -1;
      const int32_t e = t.NumberOfGuidedAxles++;
      t.GuidedAxlePivotOffset[e] = pivot;
      t.GuidedAxleGuidRange[e] = range;
      t.GuidedAxleUnitNumber[e] = i;
      t.GuidedAxleRearFlag[e] = rear;
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    SpineUnit &t = units[i];
    if (t.NumberOfGuidedAxles == 2 && t.GuidedAxlePivotOffset[1] < t.GuidedAxlePivotOffset[0]) {
      std::swap(t.GuidedAxlePivotOffset[0], t.GuidedAxlePivotOffset[1]);
      std::swap(t.GuidedAxleGuidRange[0], t.GuidedAxleGuidRange[1]);
      std::swap(t.GuidedAxleUnitNumber[0], t.GuidedAxleUnitNumber[1]);
      std::swap(t.GuidedAxleRearFlag[0], t.GuidedAxleRearFlag[1]);
    }
  }
  return 1;
}

const sPoint &LocationPoint(const PathPoint *p, int32_t reverse) {
  return reverse ? p->RearPathLocationPoint : p->FrontPathLocationPoint;
}

// The first guided point of a section that starts at the path's first point takes that point's place.
void ReplaceStartPoint(PathHeader *path, PathSection *section, PathPoint *made) {
  PathPoint *first = PathFirstPoint(path);
  const int32_t n = PathUnitCount(path);
  std::memcpy(static_cast<void *>(PathPointUnits(first)), PathPointUnits(made), size_t(n + 1) * sizeof(UnitLocation));
  first->FrontPathLocationPoint = made->FrontPathLocationPoint;
  first->RearPathLocationPoint = made->RearPathLocationPoint;
  first->StatusFlags = made->StatusFlags;
  DropLastPathStep(path, section);
  first->Section = nullptr;
  first->StepLengthInDU = 0.0;
  first->DistanceFromStartofPathInDU = 0.0;
}

}  // namespace

int32_t StepSectionAlongTrack(PathHeader *path, PathSection *section, int32_t progress, TrackPlacement place,
                              void *context) {
  const int32_t count = PathUnitCount(path);
  const int32_t reverse = section->Direction ? 1 : 0;
  const int32_t vertices = section->ControllingPLine.Vertexes();
  if (progress) {
    char16_t title[256], text[256];
    GetPNCoreString(kTextCalculating, title, int32_t(sizeof title), nullptr, nullptr, nullptr, nullptr);
    GetPNCoreString(kTextPleaseWait, text, int32_t(sizeof text), nullptr, nullptr, nullptr, nullptr);
    ShowPleaseWaitDialog(nullptr, title, text, vertices);
  }
  const bool startsThePath = section->StartPoint == PathFirstPoint(path);
  bool made = false;
  int32_t result = 1, index = 0;
  for (sPLineVertex *v = section->ControllingPLine.GetFirstVertex(); v && v->Next && result == 1; v = v->Next, ++index) {
    if (progress && index % kProgressEvery == 0) {
      UpdatePleaseWaitDialog(index);
      if (IsPleaseWaitDialogCancelling() > 0) break;
    }
    PathPoint *previous = PathLastPoint(path);
    PathPoint *point = GetFreePathPointWithCutIn(path, section);
    if (!point) {
      result = -1;
      break;
    }
    UnitLocation *loc = PathPointUnits(point);
    for (int32_t i = 0; i <= count; ++i) loc[i].Angle = PathPointUnits(previous)[i].Angle;
    loc[0].Point = v->Point;
    CalculateSpinePointsFromAngles(path, point, 0);
    (reverse ? point->RearPathLocationPoint : point->FrontPathLocationPoint) = v->Point;
    if (place(context, point, v) != 1) {
      DropLastPathStep(path, section);
      if (made) break;
      continue;
    }
    CalculatePathLocationPoints(point);
    if (!made && startsThePath) {
      ReplaceStartPoint(path, section, point);
      point = PathFirstPoint(path);
      loc = PathPointUnits(point);
    } else {
      const double step = PlanDistance(LocationPoint(previous, reverse), LocationPoint(point, reverse));
      point->StepLengthInDU = step;
      point->DistanceFromStartofPathInDU = previous->DistanceFromStartofPathInDU + step;
      section->TotalLengthInDU += step;
      ++section->TotalSteps;
      section->RequestedPoint = LocationPoint(point, reverse);
    }
    made = true;
    for (int32_t i = count - 1; i >= 1; --i) {
      if (std::fabs(modAngle(loc[i - 1].Angle - loc[i].Angle)) > UnitsMaxArticulationAngle(path, section->Model, i, 0)) {
        point->StatusFlags |= kPointOverArticulated;
        result = -1;
        break;
      }
    }
  }
  if (PathPoint *last = PathLastPoint(path)) section->RequestedPoint = LocationPoint(last, reverse);
  if (progress) KillPleaseWaitDialog();
  return result;
}

namespace {

struct GuidedStepContext {
  GuidedPlacement placement;
  int32_t referenceUnit;
  double offset;
};

int32_t PlaceGuidedPoint(void *context, PathPoint *point, sPLineVertex *vertex) {
  auto &c = *static_cast<GuidedStepContext *>(context);
  GuidedPlacement &g = c.placement;
  g.loc = PathPointUnits(point);
  if (g.Place(c.referenceUnit, vertex->Point, c.offset, vertex, nullptr) != 1) return -1;
  const int32_t n = g.count;
  g.loc[n].Angle = g.loc[n - 1].Angle;
  g.loc[n].Point = PointAlong(g.loc[n - 1].Point, g.units[n - 1].RearCouplingOffset, g.loc[n - 1].Angle);
  for (int32_t i = 0; i < n; ++i) {
    g.loc[i].FrontBogieAngle = modAngle(g.loc[i].FrontBogieAngle - g.loc[i].Angle);
    g.loc[i].RearBogieAngle = modAngle(g.loc[i].RearBogieAngle - g.loc[i].Angle);
  }
  return 1;
}

}  // namespace

int32_t CalculateGuidedSectionSteps(PathHeader *path, PathSection *section, double *deviation, int32_t progress) {
  if (!path) return 1;
  if (!section) section = PathLastSection(path);
  const int32_t count = PathUnitCount(path);
  if (!section || !section->StartPoint || !section->ControllingPLine.GetFirstVertex() || count < 1) return 1;
  PathDropLocationDetails(path, section);
  section->TotalLengthInDU = 0.0;
  section->TotalSteps = 0;
  const int32_t reverse = section->Direction ? 1 : 0;
  SpineUnit *units = SpineVehicleUnits(path->SpineVehicle);
  if (BuildGuidedAxleLists(units, count, reverse) != 1) return -1;

  // The section's own model carries the guided location point; the start point's is the previous
  // section's once the guided section has a model of its own.
  const PathModel *model = section->Model ? section->Model : section->StartPoint->Model;
  const CalculatedModelMode *mode = model ? model->CalculatedSteering[reverse] : nullptr;
  const double referenceOffset = mode ? mode->PathLocationPointLength * std::cos(mode->PathLocationPointXYAngle) : 0.0;
  const double factor = path->HostData.DBUnitToDwgDistanceFactor == 0.0 ? 1.0 : path->HostData.DBUnitToDwgDistanceFactor;
  GuidedStepContext context{{path, nullptr, units, count, reverse, kCouplingTolerance * factor, deviation},
                            reverse ? count - 1 : 0,
                            reverse ? units[count - 1].RearCouplingOffset - referenceOffset : referenceOffset};
  return StepSectionAlongTrack(path, section, progress, &PlaceGuidedPoint, &context);
}

int32_t CreateGuidedSection(PathHeader *path, int32_t direction, int32_t fromEnd, FollowPts *first, FollowPts *last) {
  if (!path) return -1;
  PathSection *section = PathLastSection(path);
  if (!section || (!(section->StatusFlags & kSectionNew) && section->Command != 0))
    section = CreatePathSection(path, nullptr, nullptr);
  if (!section) return -1;
  section->Direction = direction;
  section->Command = 9;
  section->StatusFlags = 0;
  PathModel settings{};
  CopyModelSettings(&settings, section->Model ? section->Model : static_cast<PathModel *>(path->Models.Tail));
  settings.PathUnitOffsetType[direction ? 1 : 0] = direction ? kReverseGuidedOffsetType : kForwardGuidedOffsetType;
  SetSectionModelSettings(path, section, &settings);
  if (PathFirstSection(path) == section) CalculatePathLocationPoints(PathFirstPoint(path));
  CreateSectionVertexListUsingFollowPts(path, direction, fromEnd, first, last, kGuidedTrackTolerance);
  const int32_t result = CalculateGuidedSectionSteps(path, PathLastSection(path), nullptr, 1);
  if (result != 1) PathLastSection(path)->StatusFlags |= kSectionFailed;
  return result;
}

int32_t GuidedPointList(PathHeader **pathRef, ObjectMapEntry *vehicle, FollowPts *first, FollowPts *last,
                        const sPoint *pick) {
  if (!pathRef || !first || !last || (!*pathRef && !vehicle)) return 1;
  const int32_t reverse = gGlobals && gGlobals->CurrentSettings.GuidedDirection == 3 ? 1 : 0;
  const int32_t fromEnd = WalkPickedLineFromEnd(first, last, pick);
  if (!*pathRef) {
    const int32_t made = CreatePathInDrawing(pathRef, vehicle, 0, 0, 1);
    if (made != 1) return made;
    if (!*pathRef) return -1;
    PlacePathOnPickedLine(*pathRef, fromEnd ? last : first, fromEnd, reverse);
  }
  PathHeader *path = *pathRef;
  if (!path->SpineVehicle || !(path->SpineVehicle->SpineVehicleCapability & kCapabilityGuided)) return 1;
  const uint8_t silent = path->Silent;
  path->Silent = 1;
  PathCommand(path, 90, reverse, 0.0, 0.0, 0.0, 0.0, nullptr);
  const int32_t result = CreateGuidedSection(path, reverse, fromEnd, first, last);
  path->Silent = silent;
  SetPathStatusText(path, 1);
  WritePathToDrawing(path, 1);
  return result;
}
