/*
** Civil-edition alignments and profiles: station and offset of a point, profile elevations and grades,
** an alignment's profiles, and alignments and profiles turned into engine polylines and follow points
** (see CIVIL_Interop.h).
*/
#include "HOST/CIVIL/net/CIVIL_Interop.h"

#include "HOST/COMMON/HOST_Selection.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "clay/CLAY_LIST.h"
#include "drv/DRV_SCVERTEX.h"
#include "dwg/DWG_pline.h"
#include "inc/StructIDs.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Measures along civil alignments and profiles and samples them into engine geometry. An alignment
// is walked by station at a bounded step into an sPLine, and ExtractAlignmentData then copies
// those vertices into follow points. A profile is sampled by station too, but its points are
// placed through the profile views of its alignment. Point queries go through
// ImprovedAlignmentStationOffset, whose station then feeds the profile's elevation and grade. The
// caller's polyline is not cleared first, so sampled vertices are added to whatever it already
// holds.
constexpr double kExtractionStep = 0.25;
constexpr double kViewScaleTolerance = 0.0001;

// Appends the alignment's points at every step from its start while below its length, then its end.
void AppendAlignmentPoints(const GdAlignment *alignment, sPLine *polyline) {
  const double length = alignment->length();
  const double start = alignment->startStation();
  const double step = BoundedExtractionStep(length, kExtractionStep);
  // The distance is computed from i rather than summed, so rounding does not build up over a long
  // alignment. With length 1.0 and step 0.25 the loop adds 0, 0.25, 0.5 and 0.75 and stops at 1.0,
  // which leaves the end point to be added once below. A zero length adds just the end point.
  for (int64_t i = 0;; ++i) {
    const double distance = double(i) * step;
    if (!(distance < length)) break;
    const VdGePoint3d p = alignment->pointAtStation(start + distance);
    if (!AppendVertex(polyline, p.x, p.y, p.z)) return;
  }
  const VdGePoint3d end = alignment->pointAtStation(alignment->endStation());
  AppendVertex(polyline, end.x, end.y, end.z);
}

}  // namespace

// Widens the step for long objects so that the number of samples stays near kMaxExtractedPoints.
// If that limit were 1000, a length of 100 would keep a step of 0.25, because 100 / 1000 is 0.1,
// while a length of 500 would raise it to 0.5. A zero or negative length returns the step as
// given.
double BoundedExtractionStep(double length, double step) {
  const double widest = length / double(kMaxExtractedPoints);
  return widest > step ? widest : step;
}

// Both outputs are written even on failure, so callers must go by the result, which is 1 for a
// point that was placed. An alignment that does not open gives 0 and 0; a point that cannot be
// projected gives the start station and 0.
int32_t ImprovedAlignmentStationOffset(const VdDbObjectId &alignmentId, double x, double y, double *station,
                                       double *offset) {
  double s = 0.0, o = 0.0;
  int32_t result = -1;
  CivilOpen<GdAlignment> alignment(alignmentId);
  if (alignment.ok()) {
    s = alignment->startStation();
    try {
      double found = 0.0, distance = 0.0;
      alignment->stationOffset(x, y, &found, &distance);
      // A station beyond either end is pulled back to that end, and the offset loses its sign, so
      // the side of the alignment is not reported. On stations 100 to 500, a found station of 520
      // with distance -3 gives 500 and 3.
      s = std::clamp(found, alignment->startStation(), alignment->endStation());
      o = std::fabs(distance);
      result = 1;
    } catch (const GdException &error) {
      HandleDotNETException(__FILE__, __LINE__, true, error);
      s = alignment->startStation();
      o = 0.0;
    }
  }
  if (station) *station = s;
  if (offset) *offset = o;
  return result;
}

int32_t _impGetProfileElevationAtPoint(DrawingSettings *, CADObjectIdentifier *alignment, CADObjectIdentifier *profile,
                                       sPoint *point, sPoint *target, double *elevation, double *grade) {
  return RunCivilRead(__FILE__, __LINE__, -1, [&]() -> int32_t {
    const VdDbObjectId alignmentId = CivilIdOf(alignment), profileId = CivilIdOf(profile);
    // Only target may be null. This return leaves the outputs untouched, while the two returns
    // below leave them at 0.
    if (alignmentId.isNull() || profileId.isNull() || !point || !elevation || !grade) return -1;
    *elevation = *grade = 0.0;
    CivilOpen<GdProfile> opened(profileId);
    if (!opened.ok()) return -1;
    double station = 0.0, offset = 0.0;
    if (ImprovedAlignmentStationOffset(alignmentId, point->x, point->y, &station, &offset) != 1) return -1;
    *elevation = opened->elevationAt(station);
    *grade = opened->gradeAt(station);
    // A missing target, or one without a station, leaves the sign as it is. With the point at 200
    // and the target at 150, a grade of 0.04 becomes -0.04.
    double targetStation = station;
    // The grade is given in the direction of travel, towards the target.
    if (target && ImprovedAlignmentStationOffset(alignmentId, target->x, target->y, &targetStation, &offset) == 1 &&
        targetStation < station)
      *grade = -*grade;
    return 1;
  });
}

int32_t _impListOfAlignmentsProfiles(DrawingSettings *, CADObjectIdentifier *alignment, bool surfaceProfilesLast,
                                     LinkedList *list) {
  // Freed before the alignment is opened, so a failed call does not leave the previous entries
  // behind.
  if (list) DropNamedCadObjectLList(list);
  return RunCivilRead(__FILE__, __LINE__, -1, [&]() -> int32_t {
    CivilOpen<GdAlignment> opened(CivilIdOf(alignment));
    if (!opened.ok() || !list) return -1;
    std::vector<VdDbObjectId> fromSurfaces;
    for (const VdDbObjectId &id : opened->profiles()) {
      CivilOpen<GdProfile> profile(id);
      if (!profile.ok()) continue;
      // Type 0 profiles are held back when asked for and added by the second loop, with the order
      // inside both groups kept: types 0, 2, 0, 1 are listed as 2, 1, 0, 0.
      if (surfaceProfilesLast && profile->profileType() == 0) fromSurfaces.push_back(id);
      else AppendNamedCadObject(list, profile->name(), id, 0);
    }
    for (const VdDbObjectId &id : fromSurfaces) {
      CivilOpen<GdProfile> profile(id);
      AppendNamedCadObject(list, profile->name(), id, 0);
    }
    return 1;
  });
}

int32_t ExtractAlignmentFromGeodrinAlignment(const VdDbObjectId &alignmentId, sPLine *polyline, char16_t *name) {
  const int32_t result = RunCivilRead(__FILE__, __LINE__, 0, [&]() -> int32_t {
    CivilOpen<GdAlignment> alignment(alignmentId);
    if (!alignment.ok() || !polyline) return 0;
    AppendAlignmentPoints(alignment.get(), polyline);
    // A given name buffer must have room for kSelectedNameChars characters.
    if (name) WStrCpy(name, size_t(kSelectedNameChars), alignment->name().c_str());
    return 1;
  });
  return result == 1 ? 1 : 0;
}

int32_t ExtractAlignmentFromGeodrinAlignment(const CADObjectIdentifier *alignment, sPLine *polyline, char16_t *name) {
  return ExtractAlignmentFromGeodrinAlignment(CivilIdOf(alignment), polyline, name);
}

int32_t ExtractAlignmentData(DrawingSettings *, const CADObjectIdentifier *alignment, LinkedList *followPts,
                             char16_t *name) {
  if (!followPts) return -1;
  sPLine polyline;
  if (ExtractAlignmentFromGeodrinAlignment(alignment, &polyline, name) != 1) {
    // Extraction may have added vertices before it failed, so the local polyline is emptied on
    // this path too.
    DropsPLineVertexList(&polyline);
    return -1;
  }
  int32_t result = 1;
  for (const sPLineVertex *v = polyline.GetFirstVertex(); v; v = v->Next) {
    auto *point = static_cast<FollowPts *>(AllocateMemory(STRUCTID_FollowPts, int32_t(sizeof(FollowPts)), __FILE__, __LINE__));
    if (!point) {
      // Points already added stay in the caller's list, so -1 can come with a partly filled list.
      result = -1;
      break;
    }
    point->Point = v->Point;
    // Curves are carried by the density of the samples, so the pieces between follow points are
    // straight.
    point->Bulge = 0.0;
    AddToList(point, &followPts->Head, &followPts->Tail);
  }
  DropsPLineVertexList(&polyline);
  return result;
}

int32_t ExtractAlignmentFromGeodrinProfile(const VdDbObjectId &profileId, sPLine *polyline, double *scaling,
                                           bool *scalingError, bool *multipleViewsError) {
  const int32_t result = RunCivilRead(__FILE__, __LINE__, 0, [&]() -> int32_t {
    CivilOpen<GdProfile> profile(profileId);
    if (!profile.ok() || !polyline) return 0;
    CivilOpen<GdAlignment> alignment(profile->alignmentId());
    if (!alignment.ok()) return 0;
    const std::vector<VdDbObjectId> views = alignment->profileViews();
    // This flag and scalingError are raised here but not cleared, so the caller must set them to
    // false beforehand.
    if (views.size() > 1 && multipleViewsError) *multipleViewsError = true;
    const double start = profile->startStation(), end = profile->endStation();
    const double step = BoundedExtractionStep(end - start, kExtractionStep);
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
      CivilOpen<GdProfileView> view(*it);
      if (!view.ok()) continue;
      double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      // Two probes, one station and one elevation unit apart, give the drawing size of a unit
      // across and up. A view with heights exaggerated ten times gives dx 1 and dy 10, which
      // raises the scaling error.
      view->findXY(start, 0.0, &x0, &y0);
      view->findXY(start + 1.0, 1.0, &x1, &y1);
      const double dx = x1 - x0, dy = y1 - y0;
      if (std::fabs(dx - dy) > kViewScaleTolerance && scalingError) *scalingError = true;
      if (scaling) *scaling = dx;
      for (int64_t i = 0;; ++i) {
        const double station = start + double(i) * step;
        if (!(station < end)) break;
        double x = 0, y = 0;
        try {
          view->findXY(station, profile->elevationAt(station), &x, &y);
        } catch (const GdException &) {
          continue;  // the view cannot place this station
        }
        if (!AppendVertex(polyline, x, y, 0.0)) return 0;
      }
    }
    return 1;
  });
  return result == 1 ? 1 : 0;
}

int32_t ExtractProfileData(DrawingSettings *, const CADObjectIdentifier *, LinkedList *, double *, bool *, bool *) {
  return -1;  // following a profile as follow points is not offered
}

int32_t GetAlignmentType(const VdDbObjectId &alignmentId) {
  return RunCivilRead(__FILE__, __LINE__, -1, [&]() -> int32_t {
    CivilOpen<GdAlignment> alignment(alignmentId);
    return alignment.ok() ? alignment->alignmentType() : -1;
  });
}

bool ValidateAlignmentType(const VdDbObjectId &alignment, int32_t requiredType) {
  // A negative requirement accepts an alignment without opening it. Past that test the required
  // type is 0 or more, so the -1 of an alignment that does not open cannot match.
  return requiredType < 0 || GetAlignmentType(alignment) == requiredType;
}
