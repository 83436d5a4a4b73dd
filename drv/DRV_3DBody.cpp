/*
** Unit 3D bodies (see DRV_3DBody.h): the stations of one unit, filled by its shapes drawn at a free
** point whose units all stand at the origin with Angle 0 (so drawing coordinates are the unit's own),
** and the faces built from runs of stations whose extremes come from the same shape edges.
*/
#include "drv/DRV_3DBody.h"
#include "drv/DRV_3DShapes.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_RECORDS.h"
#include "drv/DRV_SPINEVH.h"
#include "general/GEN_LINES.h"
#include "general/GEN_NUMBERS.h"
#include "general/GEN_VERSION.h"
#include "general/GEN_POINTS.h"
#include "HOST/VRX/OE_DoFuncData.h"
#include "inc/StructIDs.h"
#include "rpt/RPT_MAIN.h"
#include "rpt/RPT_SHPOUTLN.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Turns a unit's drawn outlines into box faces by way of one shared UnitBodyProfile.
// Caluclate3DBody lays out the stations, then has the plan and the side shapes drawn with
// callbacks that cut arcs, circles and polylines into segments, and AddSegment widens the stations
// those segments cross. BuildBodyFacesFromProfile reads the finished stations and writes the
// faces. Both drawing passes advance the same segment counter, so a stamp stands for one segment
// across plan and side. Faces must come last: building them compacts the station array, after
// which a station can no longer be found from its position.
constexpr const char *kSource = __FILE__;

double StationX(const UnitBodyProfile *p, int32_t i) { return p->Stations[0].X + i * p->Step; }

// Stamp 0 means the value was never set, so the first value is taken even when it lies inside the
// zeros the station starts with: a first height of 0.5 becomes MinZ although 0.5 is above 0. Later
// values replace an extreme only when strictly beyond it, so on a tie the earlier segment keeps
// the stamp.
void Update(UnitBodyProfile *p, int32_t t, double v, bool side) {
  BodyStation &s = p->Stations[t];
  double &lo = side ? s.MinZ : s.MinY;
  double &hi = side ? s.MaxZ : s.MaxY;
  uint32_t &loStamp = side ? s.StampMinZ : s.StampMinY;
  uint32_t &hiStamp = side ? s.StampMaxZ : s.StampMaxY;
  if (loStamp == 0 || v < lo) lo = v, loStamp = p->SegmentCounter;
  if (hiStamp == 0 || v > hi) hi = v, hiStamp = p->SegmentCounter;
}

void AddSegment(UnitBodyProfile *p, sPoint a, sPoint b, bool side) {
  if (p->Count < 1) return;
  // Counting before any update keeps real stamps at 1 or more, leaving 0 free for "never set".
  p->SegmentCounter += 1;
  if (a.x > b.x) std::swap(a, b);
  const int32_t i = GetStationIndex(p, a.x), j = GetStationIndex(p, b.x);
  if (i < j) {
    for (int32_t t = i; t <= j; ++t) {
      const double X = StationX(p, t);
      double v = 0.0;
      // The segment's value is read at the station's own X, so a segment from (0, 0) to (100, 50)
      // gives 20 to a station at 40. Where no value can be read there, the nearer end's is used.
      if (YOnLineGivenX(&a, &b, X, &v) != 1) v = std::fabs(X - a.x) < std::fabs(X - b.x) ? a.y : b.y;
      Update(p, t, v, side);
    }
  } else {
    // Both ends fall to one station, as with an upright edge. Giving it both values keeps the
    // edge's full extent: an edge from -1 to 1 sets the minimum to -1 and the maximum to 1.
    Update(p, std::min(i, j), a.y, side);
    Update(p, std::min(i, j), b.y, side);
  }
}

// The library unit id of spine unit index: its own, or the next unit's when it has none.
uint32_t UnitIdentity(SpineVehicle *v, int32_t index) {
  // With unit ids 0, 7, 9 the identities are 7, 7, 9. A last unit without an id has no next one to
  // borrow from and yields 0.
  if (!v || index < 0 || index >= v->NumberOfSpines) return 0;
  SpineUnit *units = SpineVehicleUnits(v);
  if (units[index].UnitOMID == 0 && index + 1 < v->NumberOfSpines) return uint32_t(units[index + 1].UnitOMID);
  return uint32_t(units[index].UnitOMID);
}

// Each straight piece of the context's primitive, when it belongs to the profile's unit.
int32_t SegmentsOfPrimitive(DoFuncData *context, bool side) {
  auto *profile = static_cast<UnitBodyProfile *>(context->CallbackData);
  auto *path = static_cast<PathHeader *>(context->CurrentObject);
  const int32_t kind = context->Kind;
  context->Kind = DOFUNC_None;
  // UnitNumber counts from 1, UnitIdentity from 0. A primitive of another unit still answers 1, so
  // that the drawing goes on to the shapes that do belong here.
  if (!profile || !path || UnitIdentity(path->SpineVehicle, context->UnitNumber - 1) != profile->UnitOMID) return 1;
  auto chords = [&](const sPoint &c, double r, double start, double sweep, int32_t n) {
    sPoint previous{c.x + r * std::cos(start), c.y + r * std::sin(start), 0.0};
    for (int32_t i = 1; i <= n; ++i) {
      const double a = start + sweep * i / n;
      const sPoint next{c.x + r * std::cos(a), c.y + r * std::sin(a), 0.0};
      AddSegment(profile, previous, next, side);
      previous = next;
    }
  };
  switch (kind) {
    case DOFUNC_Arc: {
      const double sweep = ClockWiseAngleBetween(context->ArcStartAngle, context->ArcEndAngle);
      // The chord count grows with the sweep and is at least 1: a sweep of 1 radian gives 1 +
      // floor(5.09) = 6 chords, close to the density of the 32 used for a full circle.
      chords(context->ArcCentre, context->ArcRadius, context->ArcStartAngle, sweep,
             1 + int32_t(std::floor(32.0 * sweep / GEN_TWO_PI)));
      break;
    }
    case DOFUNC_Circle: chords(context->CircleCentre, context->CircleRadius, 0.0, GEN_TWO_PI, 32); break;
    case DOFUNC_Polyline: {
      const sPLine *line = context->Polyline;
      if (!line) break;
      sPLineVertex *first = line->GetFirstVertex();
      for (sPLineVertex *v = first; v && v->NextVertex(); v = v->NextVertex()) AddSegment(profile, v->Point, v->NextVertex()->Point, side);
      sPLineVertex *last = line->GetLastVertex();
      // The closing piece is added only when the last vertex does not already repeat the first.
      if (context->Closed && first && last && first != last &&
          (first->Point.x != last->Point.x || first->Point.y != last->Point.y))
        AddSegment(profile, first->Point, last->Point, side);
      break;
    }
    default: break;
  }
  return 1;
}

// Equal stamps mean that all four extremes come from the same segments at both stations. Those are
// straight, so the stations between them add no shape and one box can span the run.
bool SameStamps(const BodyStation &a, const BodyStation &b) {
  return a.StampMaxY == b.StampMaxY && a.StampMinY == b.StampMinY && a.StampMaxZ == b.StampMaxZ &&
         a.StampMinZ == b.StampMinZ;
}

// In these four faces corners 0 and 1 lie at station p, 2 and 3 at q, and the pairs 0-3 and 1-2
// run along the unit. MergeClearanceBodyFaces relies on this order when it joins top and bottom
// strips, so changing it here breaks the merging.
int32_t AddPiece(PathHeader *path, PathClearanceUnitBody *body, UnitBodyProfile *profile, int32_t *counter,
                 const BodyStation &p, const BodyStation &q) {
  const sPoint right[4] = {{p.X, p.MinY, p.MinZ}, {p.X, p.MinY, p.MaxZ}, {q.X, q.MinY, q.MaxZ}, {q.X, q.MinY, q.MinZ}};
  const sPoint left[4] = {{p.X, p.MaxY, p.MinZ}, {p.X, p.MaxY, p.MaxZ}, {q.X, q.MaxY, q.MaxZ}, {q.X, q.MaxY, q.MinZ}};
  const sPoint bottom[4] = {{p.X, p.MinY, p.MinZ}, {p.X, p.MaxY, p.MinZ}, {q.X, q.MaxY, q.MinZ}, {q.X, q.MinY, q.MinZ}};
  const sPoint top[4] = {{p.X, p.MinY, p.MaxZ}, {p.X, p.MaxY, p.MaxZ}, {q.X, q.MaxY, q.MaxZ}, {q.X, q.MinY, q.MaxZ}};
  if (AddBodyFace(path, body, profile, counter, BODYFACE_Right, right) != 1) return -1;
  if (AddBodyFace(path, body, profile, counter, BODYFACE_Left, left) != 1) return -1;
  if (AddBodyFace(path, body, profile, counter, BODYFACE_Bottom, bottom) != 1) return -1;
  return AddBodyFace(path, body, profile, counter, BODYFACE_Top, top);
}

int32_t AddEndFace(PathHeader *path, PathClearanceUnitBody *body, UnitBodyProfile *profile, int32_t *counter,
                   int16_t side, const BodyStation &s) {
  const sPoint corners[4] = {{s.X, s.MinY, s.MinZ}, {s.X, s.MinY, s.MaxZ}, {s.X, s.MaxY, s.MaxZ}, {s.X, s.MaxY, s.MinZ}};
  return AddBodyFace(path, body, profile, counter, side, corners);
}

// The engine's own services for the shape drawing: the report module's through its slots (absent
// without the report module), the path's point pool for the point.
UnitShapeServices EngineShapeServices() {
  UnitShapeServices s{};
  s.GetShapeOutLine = reinterpret_cast<decltype(s.GetShapeOutLine)>(LiveSlot(SLOT_GetShapeOutLine, GONE_RPT));
  s.CalculateShapePolyLine =
      reinterpret_cast<decltype(s.CalculateShapePolyLine)>(LiveSlot(SLOT_CalculateShapePolyLine, GONE_RPT));
  s.ReleaseShapeOutline = &ReleaseShapeOutline;
  s.GetSpineUnitsOMEntry = &GetSpineUnitsOMEntry;
  s.GetNextOrderedChild = &GetNextOrderedChild;
  s.DropsPLineVertexList = &DropsPLineVertexList;
  s.TakePoint = &GetFreeFloatingPathPoint;
  s.GivePoint = &ReturnPathPoint;
  return s;
}

}  // namespace

int32_t BodyStationCount(double length, double factor) {
  const double spacing = 25000.0 * (factor == 0.0 ? 1.0 : factor);
  // With factor 1 and a length of 12,000,000 the spacing is 25,000: 256 stations would leave
  // 46,875 each, 512 leave 23,437.5, so 512 is returned. Doubling from 32 reaches the cap of 8192
  // exactly.
  int32_t n = 32;
  while (n < kBodyStationsMax && length / n > spacing) n *= 2;
  return n;
}

void InitialiseUnitBodyProfile(UnitBodyProfile *profile, uint32_t unitOMID, double minX, double length, int32_t n) {
  n = std::clamp(n, 1, kBodyStationsMax);
  profile->UnitOMID = unitOMID;
  profile->SegmentCounter = 0;
  profile->Count = n;
  // Dividing by n - 1 puts the last station exactly at minX + length; a single station gets step 0
  // instead of a division by zero.
  profile->Step = n > 1 ? length / (n - 1) : 0.0;
  profile->HalfStep = profile->Step / 2.0;
  for (int32_t i = 0; i < n; ++i) {
    profile->Stations[i] = BodyStation{};
    profile->Stations[i].X = minX + i * profile->Step;
  }
}

int32_t GetStationIndex(const UnitBodyProfile *profile, double x) {
  const int32_t n = profile->Count;
  if (n <= 1) return 0;
  const double lo = x - profile->HalfStep, hi = x + profile->HalfStep;
  // The window is half open, so an x midway between two stations belongs to the lower one: with
  // stations at 10 and 20, x = 15 gives the window 10 to 20, which holds 10 but not 20.
  auto inside = [&](int32_t t) { const double X = StationX(profile, t); return X >= lo && X < hi; };
  int32_t t = n / 2;
  // Halving steps bring t near the station. With n = 32 they can move it from 16 down to 16 - 8 -
  // 4 - 2 - 1 = 1, never to 0.
  for (int32_t step = n / 4; step > 0; step /= 2) {
    const double X = StationX(profile, t);
    if (X >= lo && !(X < hi)) t -= step;
    else if (X < lo) t += step;
    else break;
    t = std::clamp(t, 0, n - 1);
  }
  // Single steps finish the search, reaching station 0 and making up for rounding. An x beyond
  // either end stops at the end station.
  for (int32_t i = 0; i < 32 && !inside(t); ++i) {
    const double X = StationX(profile, t);
    const int32_t next = X < lo ? t + 1 : t - 1;
    if (next < 0 || next > n - 1) break;
    t = next;
  }
  return std::clamp(t, 0, n - 1);
}

void AddPlanSegmentToProfile(UnitBodyProfile *profile, sPoint a, sPoint b) { AddSegment(profile, a, b, false); }
void AddSideSegmentToProfile(UnitBodyProfile *profile, sPoint a, sPoint b) { AddSegment(profile, a, b, true); }
int32_t Unit3DBuildWidthArrayFunc(DoFuncData *context) { return context ? SegmentsOfPrimitive(context, false) : 1; }
int32_t Unit3DBuildWidthHeightFunc(DoFuncData *context) { return context ? SegmentsOfPrimitive(context, true) : 1; }

int32_t AddBodyFace(PathHeader *, PathClearanceUnitBody *body, UnitBodyProfile *, int32_t *faceCounter, int16_t side,
                    const sPoint corners[4]) {
  if (!body || !faceCounter) return -1;
  auto *face = static_cast<PathClearanceUnitBodyFace *>(
      AllocateMemory(STRUCTID_PathClearanceUnitBodyFace, int32_t(sizeof(PathClearanceUnitBodyFace)), kSource, __LINE__));
  if (!face) return -1;
  AddToLList(face, &body->Faces);
  *faceCounter += 1;
  // Numbers start at 1, and a failed allocation uses none up. The counter is the caller's, so
  // numbering runs on from body to body.
  face->FaceNo = int16_t(*faceCounter);
  face->Side = side;
  // FaceDefinition stays in the unit's coordinates; PlacedCorners only starts as a copy and is
  // overwritten whenever the clearance check places the face at a path point.
  for (int32_t i = 0; i < 4; ++i) face->FaceDefinition[i] = face->PlacedCorners[i] = corners[i];
  return 1;
}

int32_t BuildBodyFacesFromProfile(PathHeader *path, PathClearanceUnitBody *body, UnitBodyProfile *profile,
                                  int32_t *faceCounter) {
  if (!body || !profile || !faceCounter) return -1;
  BodyStation *s = profile->Stations;
  // Stations without height are squeezed out in place, which works because m never passes i. The
  // stations on either side of a gap become neighbours, so a piece may span it. When none is left
  // the body stays without faces and the result is still 1.
  int32_t m = 0;
  for (int32_t i = 0; i < profile->Count; ++i)
    if (!(s[i].MinZ == 0.0 && s[i].MaxZ == 0.0)) s[m++] = s[i];
  profile->Count = m;
  if (m == 0) return 1;
  if (AddEndFace(path, body, profile, faceCounter, BODYFACE_Front, s[0]) != 1) return -1;
  int32_t a = 0;
  // Six stations stamped A A A B B B show the walk: at j = 3 the pieces 0-2 and 2-3 are added, the
  // second bridging the change, and a moves to 3. The last station always closes its run, adding
  // 3-4 and 4-5. With the two end faces that makes 18 faces.
  for (int32_t j = 0; j < m; ++j) {
    if (j != m - 1 && SameStamps(s[j], s[a])) continue;
    if (j != 0) {
      if (AddPiece(path, body, profile, faceCounter, s[a], s[j - 1]) != 1) return -1;
      a = j - 1;
    }
    if (AddPiece(path, body, profile, faceCounter, s[a], s[j]) != 1) return -1;
    a = j;
  }
  return AddEndFace(path, body, profile, faceCounter, BODYFACE_Rear, s[m - 1]);
}

int32_t Caluclate3DBody(PathHeader *path, int32_t k, int32_t *faceCounter) {
  if (!path || !path->ClearanceData || !faceCounter) return -1;
  SpineVehicle *v = path->SpineVehicle;
  const int32_t units = PathUnitCount(path);
  if (k < 1 || k > units) return 1;
  SpineUnit &unit = SpineVehicleUnits(v)[k - 1];
  const double L = unit.BodyMaxX - unit.BodyMinX;
  // Without length there is nothing to spread stations over; the unit is passed over as a success,
  // so the remaining units are still built.
  if (L == 0.0) return 1;
  // The id of the k-th distinct unit.
  uint32_t id = 0, last = 0;
  int32_t distinct = 0;
  for (int32_t u = 0; u < units && distinct < k; ++u) {
    const uint32_t own = UnitIdentity(v, u);
    if (own != last) {
      ++distinct;
      last = own;
      if (distinct == k) id = own;
    }
  }
  if (id == 0) return 1;

  // The record holds 8192 stations, several hundred kilobytes, too much to put on the stack
  // lightly. The owning pointer frees it on every return below.
  std::unique_ptr<UnitBodyProfile> profile(new (std::nothrow) UnitBodyProfile);
  if (!profile) return -1;
  InitialiseUnitBodyProfile(profile.get(), id, unit.BodyMinX, L, BodyStationCount(L, path->HostData.DBUnitToDwgDistanceFactor));

  // Widths from the plan shapes of every unit ("Detailed Body" when no unit has "Body" ones), heights
  // from their side elevations; only the primitives of this unit count.
  const UnitShapeServices services = EngineShapeServices();
  std::vector<ObjectMapEntry *> plan = UnitShapeGroups(services, path, -1, kShapeGroupBody);
  if (plan.empty()) plan = UnitShapeGroups(services, path, -1, kShapeGroupDetailedBody);
  const std::vector<ObjectMapEntry *> side = UnitShapeGroups(services, path, -1, kShapeGroupElevation);
  int32_t status = DrawUnitShapes(services, path, plan, OUTLINE_PlanBody, Unit3DBuildWidthArrayFunc, profile.get());
  if (status == 1)
    status = DrawUnitShapes(services, path, side, OUTLINE_Elevation, Unit3DBuildWidthHeightFunc, profile.get());
  // Leaving here, before the body is allocated, means that a failed drawing adds nothing to the
  // clearance data.
  if (status != 1) return status;
  if (DebugMessagingEnabled()) {
    for (int32_t i = 0; i < profile->Count; ++i) {
      const BodyStation &st = profile->Stations[i];
      char16_t x[40], minY[40], maxY[40];
      debugPrintf(u"Profile %li, X=%s MinY %li, %s MaxY %li, %s", i, FormatDouble(st.X, 0, -1, 0, x, 40),
                  int32_t(st.StampMinY), FormatDouble(st.MinY, 0, -1, 0, minY, 40), int32_t(st.StampMaxY),
                  FormatDouble(st.MaxY, 0, -1, 0, maxY, 40));
    }
  }

  auto *body = static_cast<PathClearanceUnitBody *>(
      AllocateMemory(STRUCTID_PathClearanceUnitBody, int32_t(sizeof(PathClearanceUnitBody)), kSource, __LINE__));
  if (!body) return -1;
  // UnitNo counts from 0, unlike k, because the clearance check uses it as an index into the
  // vehicle's units and a path point's unit locations.
  body->UnitNo = int16_t(k - 1);
  InitalizeLList(&body->Faces);
  // The body joins the list before its faces exist, so running out of memory later leaves it there
  // half built. CreateClearanceUnitBodies drops the whole set when a build fails.
  AddToLList(body, &path->ClearanceData->UnitBodies);
  return BuildBodyFacesFromProfile(path, body, profile.get(), faceCounter);
}

int32_t CreateUnitBodies(PathHeader *path) {
  if (!path) return -1;
  PathClearanceData *data = path->ClearanceData;
  // Existing bodies are kept as they are, so a changed vehicle shows only after the list has been
  // emptied. PreparePathClearanceData counts on this when it carries the old bodies into a new
  // clearance record.
  if (!data || data->UnitBodies.Head) return 1;
  int32_t counter = 0;
  for (int32_t k = PathUnitCount(path); k >= 1; --k) {
    const int32_t status = Caluclate3DBody(path, k, &counter);
    if (status != 1) return status;
  }
  return 1;
}
