/*
** Linked drive (see DRV_LinkedDrive.h): the searches, the start placement, the click drive, the drive
** through a roundabout, the re-drive after the roundabout changed, and the route placement. The temporary
** path never leaves PositionPathOnRouteDwgPline: it is dropped on every way out. A route requested from
** the junction geometry is a DwgEntityPLine held by the caller and emptied before it returns.
*/
#include "drv/DRV_LinkedDrive.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_StandardObject.h"
#include "drv/DRV_MODEL.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_STATUS.h"
#include "drv/DRV_SlicedPath.h"
#include "drv/DRV_STEP.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_TransitionCurve.h"
#include "drv/DRV_nfollow.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_MAIN.h"
#include "general/GEN_LINES.h"
#include "general/GEN_NUMBERS.h"
#include "general/GEN_PLANE.h"
#include "inc/AirportStand.h"
#include "inc/LIB_JTN.h"
#include "inc/StructIDs.h"
#include "prk/PRK_LAYOUT.h"
#include "prk/PRK_MEMORY.h"
#include "platform/win/WinKeyState.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstring>
#include <limits>

namespace {

// The forward settings of the linked-drive model: the location point of the first unit, no offsets.
constexpr int32_t kLinkedDriveOffsetType = 11;
constexpr int32_t kLinkedDriveOffsetPosition = 10;

// Only the entries at index 0 are written, so the settings at other indices stay as they were
// cloned. Both limit modes are switched off here because the temporary path merely supplies
// candidate positions. The derived values are recalculated last, from the settings just stored.
void SetLinkedRouteModel(PathHeader *path, PathModel *model) {
  model->LimitSteeringMode = 0;
  model->LimitArticMode = 0;
  model->SteeringAndPathUnitOffset[0].SelectedMode = 0;
  model->PathUnitOffsetType[0] = kLinkedDriveOffsetType;
  model->PathUnitNumber[0] = 0;
  model->PathUnitOffsetX[0] = 0;
  model->PathUnitOffsetY[0] = 0;
  model->PathUnitOffsetZ[0] = 0;
  model->PathUnitOffsetLeft[0] = 0;
  model->PathUnitOffsetRight[0] = 0;
  model->PathUnitOffsetDirection[0] = 0;
  model->PathUnitOffsetTypePosition[0] = kLinkedDriveOffsetPosition;
  CalculateModelValues(path, model);
}

// The temporary path's first point placed at the route's start: its path location point on the first
// vertex, every unit heading along the route.
void PlaceAtRouteStart(PathHeader *path, const sPLine *route) {
  auto *model = static_cast<PathModel *>(path->Models.Head);
  PathPoint *first = PathFirstPoint(path);
  sPoint start{};
  double a0 = 0.0;
  GetPointOnsPLineVertex(route, route->GetFirstVertex(), 0.0, 0, &start, &a0);
  // The model or its calculated forward mode may be missing; the reference point of unit 0 is then
  // put straight on the route's first vertex instead of being offset from it.
  const CalculatedModelMode *mode = model ? model->CalculatedSteering[0] : nullptr;
  first->PhysicalSteeringAngle = first->VirtualSteeringAngle = first->VirtualSecondarySteeringAngle = 0.0;
  UnitLocation *units = PathPointUnits(first);
  const sPoint origin = route->GetFirstVertex()->Point;
  if (mode) {
    // The route's first vertex has to carry the path location point, not the unit's own reference
    // point, so the unit is shifted by the calculated length at the route direction plus the
    // calculated angle.
    const sPolarPoint offset{mode->PathLocationPointLength, a0 + mode->PathLocationPointXYAngle, 0.0, 0.0};
    OffsetPolarToPoint2D(&origin, 0.0, &offset, &units[0].Point);
  } else {
    units[0].Point = origin;
  }
  units[0].Point.z = 0.0;
  // Unit angles run from front to rear, hence the half turn: a route heading at 0 gives units at
  // pi, with their rears behind the start. The loop goes one past the unit count because the unit
  // array holds an extra closing entry for the rear of the last unit.
  for (int32_t i = 0; i <= PathUnitCount(path); ++i) units[i].Angle = modAngle(a0 + GEN_PI);
  CalculateSpinePointsFromAngles(path, first, 1);
}

}  // namespace

// A silent copy of the path is driven along the route, and the step whose front path location
// point lies nearest to point supplies the result. With a section, that step becomes the section's
// new target; without one, its whole vehicle position becomes the start of the path. Either way
// the path is recalculated from there. On -1 the path keeps its position and its Silent value.
int32_t PositionPathOnRouteDwgPline(PathHeader *path, PathSection *section, DwgEntityPLine *route,
                                    const sPoint *point) {
  if (!path || !route || !point || path->VerticalClearance || route->PLine.Vertexes() < 2 || !PathFirstPoint(path) ||
      PathUnitCount(path) < 1)
    return -1;
  const uint8_t silent = path->Silent;
  path->Silent = 1;
  PathHeader *temporary = nullptr;
  if (CreatePath(1, 0, 1.0, path->VerticalClearance, nullptr, &temporary) != 1 || !temporary ||
      ClonePathData(temporary, path, 0, 1, 0) != 1 || !PathFirstPoint(temporary) || !temporary->Models.Head ||
      PathUnitCount(temporary) != PathUnitCount(path)) {
    // A copy may exist although one of the later tests failed, so it is dropped here before the
    // Silent flag is put back.
    if (temporary) DropPath(&temporary);
    path->Silent = silent;
    return -1;
  }
  temporary->Silent = 1;
  SetLinkedRouteModel(temporary, static_cast<PathModel *>(temporary->Models.Head));
  PlaceAtRouteStart(temporary, &route->PLine);
  // A follow that stops early still leaves the steps it made to choose from.
  FollowsPLine(temporary, 1, 1, 0, 0, &route->PLine);
  PathPoint *nearest = nullptr;
  double best = std::numeric_limits<double>::max();
  // The first point was checked above, so with finite coordinates nearest is set on the first
  // pass. The strict comparison keeps the earlier of two equally near steps, and squared distances
  // are enough because they are merely compared with each other.
  for (PathPoint *p = PathFirstPoint(temporary); p; p = static_cast<PathPoint *>(p->Header.Next)) {
    if (path->TracePolyline) path->TracePolyline->Add(&p->FrontPathLocationPoint, 0.0, 0, 0, nullptr);
    const double d = Distance2DSQRD(&p->FrontPathLocationPoint, point);
    if (d < best) {
      best = d;
      nearest = p;
    }
  }
  const int32_t units = PathUnitCount(path);
  if (section) {
    // The copied step was made with the linked-drive location point, while the section may use
    // another one. Giving the step the section's model and recalculating its location points
    // expresses the target in the section's own terms. Direction 1 takes the rear point, any other
    // direction the front one.
    nearest->Model = section->Model;
    CalculatePathLocationPoints(nearest);
    section->RequestedPoint = section->Direction == 1 ? nearest->RearPathLocationPoint : nearest->FrontPathLocationPoint;
  } else {
    PathPoint *first = PathFirstPoint(path);
    first->PhysicalSteeringAngle = nearest->PhysicalSteeringAngle;
    first->VirtualSteeringAngle = nearest->VirtualSteeringAngle;
    first->VirtualSecondarySteeringAngle = nearest->VirtualSecondarySteeringAngle;
    first->FrontPathLocationPoint = nearest->FrontPathLocationPoint;
    first->RearPathLocationPoint = nearest->RearPathLocationPoint;
    // One entry more than the unit count is copied, for the rear of the last unit. The sizes agree
    // because a copy with a different unit count was refused above.
    std::memcpy(PathPointUnits(first), PathPointUnits(nearest), sizeof(UnitLocation) * size_t(units + 1));
    CalculateSpinePointsFromAngles(path, first, 1);
  }
  // nearest belongs to the temporary path, so everything needed from it must have been copied
  // before this line.
  DropPath(&temporary);
  RecalculatePath(path, section, 1, 0, 0, 0);
  path->Silent = silent;
  SetPathStatusText(path, 1);
  return 1;
}

// Shortens the route so that it ends at its nearest point to point. With vertices at x 0, 10, 20
// and 30 and a point beside x 13, the vertex at 20 moves to 13 and the one at 30 is dropped. A
// route whose last vertex already lies within the tolerance is left untouched.
void TruncateRouteAtPoint(DwgEntityPLine *route, const sPoint *point, double tolerance) {
  if (!route || !point) return;
  sPLine *line = &route->PLine;
  const sPLineVertex *last = line->GetLastVertex();
  const double limit = tolerance * tolerance;
  if (!last || Distance2DSQRD(&last->Point, point) <= limit) return;
  sPoint nearest{};
  sPLineVertex *vertex = nullptr;
  if (MinDistanceTosPLine(line, point, &nearest, nullptr, &vertex, nullptr, nullptr) != 1 || !vertex) return;
  // The end of the segment holding the nearest point takes it, whether or not that point lies within the
  // tolerance of the segment's start: moving the start instead would cut the corner before it and bend
  // the route away from where the vehicle is to drive.
  sPLineVertex *end = vertex->Next;
  // Without a following vertex there is no segment to shorten, so the route stays as it is.
  if (!end) return;
  end->Point = nearest;
  while (line->GetLastVertex() != end) DropsPLineVertex(line->GetLastVertex());
}

// ---- Linked drive ----------------------------------------------------------------------------------------

namespace {

// The mask covers the values 1 to 32 and therefore includes kPointDriveRejected (16). A point
// marked as rejected thus counts as an unsound start for the next stray-drive check.
constexpr uint32_t kPointErrorBits = 0x3F;
constexpr uint32_t kPointDriveRejected = 16;
constexpr double kLaneTolerance = 100000.0;       // database units x the roundabout's factor
constexpr double kWaypointSpacing = 5000000.0;    // database units x the path's factor
constexpr double kClickSteps = 5.0;               // a click nearer than this many steps is an ordinary click
// The comparison is made on squares, so the reach itself is the unit length divided by the square
// root of 1.8. A unit 10 long gives 100 / 1.8 = 55.6, a reach of about 7.45.
constexpr double kUnitEndReach = 1.8;             // (unit length)^2 / this is the reach of a unit end
constexpr double kCornerCutPercent = 65.0;

// A factor of 0 counts as 1; otherwise each tolerance and spacing scaled by it would shrink to
// nothing.
double FactorOf(const HostInterfaceData &host) {
  return host.DBUnitToDwgDistanceFactor == 0.0 ? 1.0 : host.DBUnitToDwgDistanceFactor;
}

// Arm and lane are held unsigned in the link data. The cast through 16 signed bits brings a stored
// 65535 back as -1, which the tests for a negative arm (the circulatory carriageway) depend on.
int32_t ArmCode(const ControllingObjectData &d) { return int16_t(d.Section); }
int32_t LaneCode(const ControllingObjectData &d) { return int16_t(d.SubSection); }
bool IsExitLink(const ControllingObjectData &d) { return (d.Flags & kLinkExitLane) != 0; }

// Judges by the record's StructID and accepts intersections as well, whereas IsRoundabout looks at
// the junction's Type. Code that needs a roundabout has to ask both, because this test alone lets
// an intersection through.
bool IsJunctionRecord(const void *record) {
  if (!record) return false;
  const int16_t id = RecordHeader(record)->StructID;
  return id == STRUCTID_JunctionRoundabout || id == STRUCTID_JunctionIntersection;
}
bool IsRoundabout(const Junction *junction) { return junction && junction->Type == JUNCTION_Roundabout; }

// ---- The junction geometry's slots: absent (-11) while the junction module has not filled them.

int32_t CallFindPositionInJunction(Junction *junction, const sPoint *point, double tolerance, int32_t exitFlag,
                                   int32_t *arm, int32_t *lane, double *station, sPoint *lanePoint, double *bearing) {
  // The callers compare the result with 1, so an absent service is handled just like a position
  // that was not found.
  auto fn = reinterpret_cast<FindPositionInJunctionFn>(LiveSlot(SLOT_FindPositionInJunction, GONE_JTN));
  return fn ? fn(junction, point, tolerance, exitFlag, arm, lane, station, lanePoint, bearing, nullptr) : kServiceAbsent;
}
int32_t CallJunctionCalculateVehiclePath(JunctionPathData *request) {
  auto fn = reinterpret_cast<JunctionCalculateVehiclePathFn>(LiveSlot(SLOT_JunctionCalculateVehiclePath, GONE_JTN));
  return fn ? fn(request) : kServiceAbsent;
}
int32_t CallFindVehiclePointInJunction(Junction *junction, int32_t arm, int32_t lane, int32_t exitFlag, double station,
                                       sPoint *point, double *bearing) {
  auto fn = reinterpret_cast<FindVehiclePointInJunctionFn>(LiveSlot(SLOT_FindVehiclePointInJunction, GONE_JTN));
  return fn ? fn(junction, arm, lane, exitFlag, station, 0.0, point, bearing) : kServiceAbsent;
}

// Keeps the path silent while an operation works and restores the flag on every way out.
class SilentScope {
 public:
  // Scopes may nest: an inner one keeps the 1 set by the outer one and puts it back, and the
  // outermost restores the caller's value. The path must outlive the scope, since the destructor
  // writes to it.
  explicit SilentScope(PathHeader *path) : path_(path), kept_(path->Silent) { path->Silent = 1; }
  ~SilentScope() { path_->Silent = kept_; }
  // A copy would write the kept flag back a second time, possibly while another operation still
  // needs the path silent.
  SilentScope(const SilentScope &) = delete;
  SilentScope &operator=(const SilentScope &) = delete;

 private:
  PathHeader *path_;
  uint8_t kept_;
};

PathModel *FirstModel(PathHeader *path) { return static_cast<PathModel *>(path->Models.Head); }
PathModel *LastModel(PathHeader *path) { return static_cast<PathModel *>(path->Models.Tail); }

// The section a new linked step follows: the last one, or the one before it when the last is new, has
// no command yet, or is the one being driven again.
PathSection *ReferenceSection(PathHeader *path, bool redrive) {
  PathSection *last = PathLastSection(path);
  // Stepping back may yield null, for instance when the sole section is new. Callers then take
  // position, model and link data from the path's start instead.
  if (last && (redrive || (last->StatusFlags & kSectionNew) || last->Command == 0)) last = PrevRecord(last);
  return last;
}

// A missing model yields 0, which turns the distances derived from the step length into 0 as well.
double StepLengthOf(const PathModel *model) { return model ? model->StorageIntervalInDU : 0.0; }

// A route of the junction geometry between two lane positions into route (emptied first). True when the
// geometry built it and its two ends differ.
bool RequestJunctionRoute(PathHeader *path, PathModel *model, Junction *roundabout, int32_t fromArm, int32_t fromLane,
                          int32_t toArm, int32_t toLane, bool transition, DwgEntityPLine *route) {
  route->PLine.Drop();
  JunctionPathData request{};
  // These locals are handed over by address, so the request may be used only while this function
  // runs. When the parameters cannot be determined, the values set here stay in force: step 0,
  // rate 1 and the standard corner cut.
  double step = 0.0, rate = 1.0, cut = kCornerCutPercent;
  GetLinkedVehiclePathParameters(path, model, nullptr, &rate, &cut, &step);
  request.Path = path;
  request.Model = model;
  request.StepLength = &step;
  request.AngularRateFactor = &rate;
  request.CornerCutPercent = &cut;
  request.SliceSpacingFactor = 4.0;
  request.WindowSlices = 30;
  request.Flags = kVehiclePathCorners | kVehiclePathNoJumpSmoothing;
  request.ParameterCallback = VehiclePathParameterCallback;
  request.TurnRadiusCallback = GetVehicleInnerTurnRadius;
  // The transition curve is asked for when a vehicle is placed on a lane or a manoeuvre is driven
  // again; a fresh click drive goes without it.
  if (transition) request.TransitionCallback = CalcVehiclePathTransitionCurve;
  request.Output = &route->PLine;
  request.Junction = roundabout;
  request.EntryArm = fromArm;
  request.EntryLane = fromLane;
  request.ExitArm = toArm;
  request.ExitLane = toLane;
  const int32_t built = CallJunctionCalculateVehiclePath(&request);
  ResetVehiclePathData(&request);
  request.Transition.Curve.Drop();
  const sPLineVertex *first = route->PLine.GetFirstVertex();
  const sPLineVertex *last = route->PLine.GetLastVertex();
  // A single vertex, or two ends at the same place, gives nothing to drive along and is refused
  // even when the geometry reported success. The route is emptied in that case, so a false result
  // leaves no half-built line with the caller.
  if (built == 1 && first && last && first != last && Distance2DSQRD(&first->Point, &last->Point) > 0.0) return true;
  route->PLine.Drop();
  return false;
}

// The link data of a roundabout position, written over data (Options freed).
void SetLaneLink(ControllingObjectData *data, uint16_t id, int32_t arm, int32_t lane, uint16_t flags, double value,
                 const sPoint &centre) {
  // The old data must be released before the new values go in, because its Options would otherwise
  // be lost without being freed.
  DropControllingObjectData(data);
  data->ID = id;
  data->Section = uint16_t(int16_t(arm));
  data->SubSection = uint16_t(int16_t(lane));
  data->Flags = flags;
  data->Value = value;
  data->Point = centre;
}

double AngleFrom(const sPoint &centre, const sPoint &point) { return std::atan2(point.y - centre.y, point.x - centre.x); }
sPoint PointAt(const sPoint &centre, double radius, double angle, double z) {
  return sPoint{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), z};
}

// Moves records after `after` (all when null) of list into rest, in order.
void CutListAfter(LinkedList *list, void *after, LinkedList *rest) {
  void *record = after ? RecordHeader(after)->Next : list->Head;
  while (record) {
    // The successor is read first, since removing the record and adding it to the other list
    // changes its links.
    void *next = RecordHeader(record)->Next;
    RemoveFromList(record);
    AddToLList(record, rest);
    record = next;
  }
}

// The check after a drive to target: a section that stepped from a sound start but ended away from the
// target, or drove more than twice the way there, loses its points and is marked failed.
void RejectStrayDrive(PathHeader *path, const sPoint &target, double step) {
  PathSection *section = PathLastSection(path);
  PathPoint *last = PathLastPoint(path);
  if (!section || !last) return;
  PathPoint *start = section->StartPoint;
  if (!start || (start->StatusFlags & kPointErrorBits) || (section->StatusFlags & kSectionFailed) || last == start) return;
  // The requested point is compared with the target, with a tenth of a step allowed. For a step of
  // 500 a difference of 60 is rejected and one of 40 is accepted.
  const bool away = Distance2D(&section->RequestedPoint, &target) > step / 10.0;
  const double driven = last->DistanceFromStartofPathInDU - start->DistanceFromStartofPathInDU;
  // Here the name means a detour, not a junction. With the target 10 away from the front unit's
  // start, a driven length of 21 is rejected and one of 19 is kept.
  const bool roundabout = driven > 2.0 * Distance2D(&PathPointUnits(start)[0].Point, &target);
  if (!away && !roundabout) return;
  PathDropLocationDetails(path, section);
  // The target is kept although its points are gone, so the next linked click measures from the
  // place the user asked for, not from where the vehicle was left.
  section->RequestedPoint = target;
  section->StatusFlags |= kSectionFailed;
  // The last point is looked up again because the one read above went with the dropped steps. The
  // mark lands on the point the path now ends at.
  if (PathPoint *end = PathLastPoint(path)) end->StatusFlags |= kPointDriveRejected;
}

// Copies the surfaces of the object the start was placed on when the path has none of its own.
void AdoptSurfaces(PathHeader *path, void *entity) {
  MelbrinCadEntity *source = VoidIsValidMelbrinCadEntity(entity);
  if (!source) return;
  HostInterfaceData &host = path->HostData;
  // One valid surface of either kind is enough to leave both alone, so the path does not end up
  // with a mixture of its own and the object's surfaces.
  if (host.SurfaceCADObjectID.Valid || host.EGSurfaceCADObjectID.Valid) return;
  // Without a host the identifiers are copied as the opaque bytes they are.
  for (auto [to, from] : {std::pair{&host.SurfaceCADObjectID, &source->HostData.SurfaceCADObjectID},
                          std::pair{&host.EGSurfaceCADObjectID, &source->HostData.EGSurfaceCADObjectID}})
    if (CopyCADObjectId(to, from) == kServiceAbsent) std::memcpy(to, from, sizeof *from);
  host.SurfaceFlags = source->HostData.SurfaceFlags;
}

// Places the start on a roundabout lane position and links it, unless the path is a drag tool's copy.
// The link is written once the start is in place: moving the path carries its link data along, and the
// link must keep the roundabout's centre.
void PlaceStartOnLane(PathHeader *path, const LinkedLanePosition &lane) {
  Junction *r = lane.Roundabout;
  // The plain placement comes first and remains as the fallback: if no route can be built for an
  // arm lane, the vehicle still stands on the lane point with its units in line.
  PlacePathStartAtPoint(path, &lane.Point, lane.Bearing);
  if (lane.Arm == -1) {
    PlaceUnitsOnCirculatoryCircle(path, &r->Location, Distance2D(&r->Location, &lane.Point), lane.Bearing,
                                  r->HostData.DrivingConvention);
  } else if (lane.Arm >= 0) {
    DwgEntityPLine route{};
    // Entry and exit are the same lane, so the route runs along the lane the vehicle stands on.
    // Fitting the start to it gives the units the articulation they would have after driving
    // there.
    if (RequestJunctionRoute(path, LastModel(path), r, lane.Arm, lane.Lane, lane.Arm, lane.Lane, true, &route))
      PositionPathOnRouteDwgPline(path, nullptr, &route, &lane.Point);
    route.PLine.Drop();
  }
  if (path->HostData.EditedInDrag) return;
  ControlEntity *link = LinkMelbrinCadEntities(r, path, 0);
  if (!link) return;
  // The Value of a link depends on the arm: for the circulatory carriageway it is the angle about
  // the roundabout's centre, for an arm it is the station. GetLinkedJunctionPoint reads it back by
  // the same rule.
  if (lane.Arm == -1)
    SetLaneLink(&path->ControllingObjectData, link->ID, lane.Arm, lane.Lane, kLinkCirculatory,
                AngleFrom(r->Location, lane.Point), r->Location);
  else
    SetLaneLink(&path->ControllingObjectData, link->ID, lane.Arm, lane.Lane, lane.Exit ? kLinkExitLane : 0,
                lane.Station, r->Location);
}

// The unit-end and last-section clicks on the vehicle. 5 when the click selected a unit end, dropped the
// last section or set a marker, else 1.
int32_t ClickOnVehicle(PathHeader *path, const sPoint &click, int32_t *unitEnd) {
  if (unitEnd) *unitEnd = -1;
  PathPoint *last = PathLastPoint(path);
  const int32_t units = PathUnitCount(path);
  if (!last || units < 1) return 1;
  UnitLocation *at = PathPointUnits(last);
  // With no step driven, the click chooses a unit end of the start position; once steps exist, it
  // can only hit the front of the first unit or the rear of the last.
  const bool noStep = last == PathFirstPoint(path);
  const bool dragging = path->HostData.EditedInDrag != 0;
  int32_t selected = -1;
  double best = 0.0;
  bool consumed = false;
  for (int32_t i = 0; i < units && !consumed; ++i) {
    const sPoint &front = at[i].Point, &rear = at[i + 1].Point;
    const double h = at[i].Angle;
    // A click counts for a unit only between the lines square to it through its front and rear.
    // With the front at (0,0), the rear at (-10,0) and a click at (-4,3), the click is 37 degrees
    // off the unit's angle seen from the front and 153 degrees seen from the rear, so it passes.
    const bool beside = std::fabs(modAngle(AngleFrom(front, click) - h)) < GEN_HALF_PI &&
                        std::fabs(modAngle(AngleFrom(rear, click) - h)) > GEN_HALF_PI;
    if (!beside) continue;
    const double length2 = Distance2DSQRD(&front, &rear);
    if (noStep) {
      const double df = Distance2DSQRD(&front, &click), dr = Distance2DSQRD(&rear, &click);
      // The number is an index into the unit locations, from 0 for the front of the vehicle to the
      // unit count for its rear. The rear of one unit and the front of the next share an index.
      const int32_t end = dr < df ? i + 1 : i;
      const double d = std::min(df, dr);
      if (d <= length2 / kUnitEndReach && (selected < 0 || d < best)) {
        selected = end;
        best = d;
      }
      // The remaining units are still examined, so that the nearest end of the whole vehicle wins
      // rather than the first one in reach.
      continue;
    }
    const sPoint *marker = nullptr;
    // The click has to be within one unit length of the front. On a vehicle with one unit the rear
    // test below is tried as well when this one fails.
    if (i == 0 && Distance2DSQRD(&at[0].Point, &click) <= Distance2DSQRD(&at[0].Point, &at[1].Point))
      marker = &at[0].Point;
    else if (i == units - 1 && Distance2DSQRD(&rear, &click) <= length2)
      marker = &rear;
    if (!marker) continue;
    // During a drag the marker shows what the click would do; the last section is dropped only by
    // a real click.
    if (dragging) {
      path->DragMarkerLocation = *marker;
      path->DragMarkerKind = 4;
      path->DragMarkerShown = 1;
    } else {
      PathDropSection(path, PathLastSection(path), 1);
    }
    // This also ends the loop, which is needed because dropping the section can remove the point
    // whose unit locations are being read.
    consumed = true;
  }
  if (selected >= 0) {
    if (unitEnd) *unitEnd = selected;
    if (dragging) {
      path->DragMarkerLocation = at[selected].Point;
      path->DragMarkerKind = 1;
      path->DragMarkerShown = 1;
    }
    consumed = true;
  }
  return consumed ? kClickConsumed : 1;
}

// The linked part of a click on lane position p. True when the click drove the path.
bool LinkedClick(PathHeader *path, const sPoint &click, const LinkedLanePosition &p) {
  Junction *r = p.Roundabout;
  const int32_t convention = r->HostData.DrivingConvention;
  PathSection *reference = ReferenceSection(path, false);
  SetLinkedDriveModel(path, reference);
  // The reference is the position the vehicle comes from: the link data of the section before, or
  // the path's own when the drive starts at the path's start.
  const ControllingObjectData &previous = reference ? reference->ControllingObjectData : path->ControllingObjectData;
  PathPoint *last = PathLastPoint(path);
  if (!last) return false;
  sPoint from = PathPointUnits(last)[0].Point;
  if (reference && (reference->StatusFlags & kSectionFailed)) from = reference->RequestedPoint;
  // Read after SetLinkedDriveModel, which may have given the reference section a model split off
  // from its old one.
  PathModel *model = reference ? reference->Model : FirstModel(path);
  // With a step of 0.5 the limit is 2.5: a click 2 away is left to the ordinary handling and one 3
  // away is driven.
  if (Distance2D(&from, &p.Point) <= kClickSteps * StepLengthOf(model)) return false;

  ControlEntity *link = LinkMelbrinCadEntities(r, path, path->HostData.EditedInDrag);
  const uint16_t n = link ? link->ID : 0;
  // The route logic needs both positions on the same roundabout. In the other cases the vehicle is
  // driven straight to the lane position at the end of this method.
  if (link && previous.ID == n) {
    if (p.Arm < 0 && ArmCode(previous) < 0) {
      // Round the circulatory carriageway: a click more than half a turn ahead goes by the half-way point.
      const sPoint was = reference ? reference->RequestedPoint : PathFirstPoint(path)->FrontPathLocationPoint;
      const double t0 = AngleFrom(r->Location, was), t1 = AngleFrom(r->Location, p.Point);
      const double radius = Distance2D(&r->Location, &p.Point);
      // A point on the radius through the previous position. The rear of the first unit must lie
      // on the side of that radius which traffic comes from under the driving convention;
      // otherwise the vehicle faces against the flow.
      const sPoint q = PointAt(r->Location, radius, t0, 0.0);
      const int32_t side = SideOfLine(&r->Location, &q, &PathPointUnits(last)[1].Point);
      if (convention == kDriveLeftHand ? side <= 0 : side > 0) return false;
      double sweep = ClockWiseAngleBetween(t0, t1);
      // The turn is measured the way the traffic runs. A result of 90 degrees becomes 270 under
      // the left-hand convention, which is more than half a turn and so needs the intermediate
      // target.
      if (convention == kDriveLeftHand) sweep = GEN_TWO_PI - sweep;
      if (sweep > GEN_PI) {
        double mid = ClockWiseMidAngle(t0, t1);
        // The middle of the opposite arc lies diametrically across from the middle of the first,
        // hence the added half turn.
        if (convention == kDriveLeftHand) mid = modAngle(mid + GEN_PI);
        const sPoint half = PointAt(r->Location, radius, mid, p.Point.z);
        PathCommand(path, 96, 0, 0.0, half.x, half.y, half.z, nullptr);
        if (PathSection *added = PathLastSection(path))
          SetLaneLink(&added->ControllingObjectData, n, p.Arm, p.Lane, kLinkCirculatory, mid, r->Location);
      }
    } else {
      const int32_t pa = ArmCode(previous), pl = LaneCode(previous);
      const bool pe = IsExitLink(previous), e = p.Exit != 0;
      int32_t fromArm = pa, fromLane = pl, toLane = p.Lane, exitFlag = 0;
      double value = p.Station;
      bool drive = false;
      // Between two different arms a drive is refused only when both positions are exit lanes.
      // Coming from an exit lane, the target is taken on the entry side; otherwise it is on the
      // exit side.
      if (pa > 0 && p.Arm > 0 && pa != p.Arm) {
        drive = !pe || !e;
        exitFlag = pe ? 0 : 1;
      } else if (pa > 0 && pa == p.Arm) {
        drive = true;
        // On one arm, an entry position at a larger station than the previous one is treated as an
        // exit target. With a previous station of 20, a click at 35 gives 1 and a click at 10
        // gives 0; a click on an exit lane gives 1 at any station.
        exitFlag = (!pe && !e && p.Station > previous.Value) ? 1 : (e ? 1 : 0);
      } else if (pa > 0 && p.Arm == -1) {
        drive = !pe;
        exitFlag = e ? 1 : 0;
        // A circulatory target keeps the lane the vehicle came from, and its value is the angle
        // about the centre in place of the station.
        toLane = pl;
        value = AngleFrom(r->Location, p.Point);
      } else if (pa == -1 && p.Arm > 0) {
        drive = true;
        // The negated arm tells the drive that the vehicle starts on the circulatory carriageway
        // and leaves by that arm. For arm 3 it is -3, which the drive turns back into entry arm 3
        // and also recognises as a start on the circle.
        fromArm = -p.Arm;
        fromLane = p.Lane;
        exitFlag = 1;
      }
      if (!drive) return false;
      return DriveLinkedPathThroughJunction(path, 0, link, r, fromArm, fromLane, p.Arm, toLane, exitFlag, value,
                                            &click) == 1;
    }
  }
  // A direct drive onto the lane position.
  PathCommand(path, 96, 0, 0.0, p.Point.x, p.Point.y, p.Point.z, nullptr);
  // Without a link the section has still been driven, but it carries no link data and will not
  // follow later changes of the roundabout.
  if (link) {
    if (PathSection *added = PathLastSection(path)) {
      if (p.Arm < 0)
        SetLaneLink(&added->ControllingObjectData, n, p.Arm, p.Lane, kLinkCirculatory, AngleFrom(r->Location, p.Point),
                    r->Location);
      else
        SetLaneLink(&added->ControllingObjectData, n, p.Arm, p.Lane, p.Exit ? kLinkExitLane : 0, p.Station, r->Location);
    }
  }
  return true;
}

}  // namespace

// Holding Control inverts the setting, so it switches the linked drive off when it is on and on
// when it is off. A negative key state means that the key is down. Without globals the setting
// counts as off.
bool IsLinkedDriveOn() {
  bool on = gGlobals && gGlobals->CurrentSettings.DriveSnap != 0;
  if (GetKeyState(kVK_CONTROL) < 0) on = !on;
  return on;
}

int32_t FindLinkedJunctionLane(PathHeader *path, const sPoint *point, LinkedLanePosition *found) {
  if (!path || !point || path->VerticalClearance || !path->HostData.Settings) return -1;
  SpineVehicle *vehicle = path->SpineVehicle;
  const SpineUnit *first = FirstSpineUnit(vehicle);
  // Only a vehicle steered from the front of its first unit follows the roundabout's vehicle paths.
  if (!first || vehicle->SteeredSpineUnit != 0 || first->RearSteered) return -1;
  bool any = false;
  double best = 0.0;
  LinkedLanePosition candidate{};
  for (void *e = path->HostData.Settings->EntityList.Head; e; e = RecordHeader(e)->Next) {
    if (!IsJunctionRecord(e)) continue;
    auto *junction = static_cast<Junction *>(e);
    if (!IsRoundabout(junction) || junction->HostData.Hidden || IsMelbrinCadEntityErasedInHost(junction)) continue;
    const double tolerance = kLaneTolerance * FactorOf(junction->HostData);
    // Exit lanes are tried first, and a later candidate must be strictly nearer, so an exit lane
    // wins over an entry lane at the same distance.
    for (int32_t exitFlag : {1, 0}) {
      candidate = LinkedLanePosition{junction, exitFlag, 0, 0, 0.0, {}, 0.0};
      if (CallFindPositionInJunction(junction, point, tolerance, exitFlag, &candidate.Arm, &candidate.Lane,
                                     &candidate.Station, &candidate.Point, &candidate.Bearing) != 1)
        continue;
      const double d = Distance2DSQRD(&candidate.Point, point);
      // The nearest position over all visible roundabouts is kept; found is written each time a
      // better one turns up and stays untouched when there is none.
      if (any && !(d < best)) continue;
      any = true;
      best = d;
      if (found) *found = candidate;
    }
  }
  return any ? 1 : -1;
}

namespace {

constexpr int32_t kAircraftVehicleType = -5;
// A centre line counts within 5 m (x the stand's distance factor) of the pick.
constexpr double kStandLineReach = 5000000.0;

// The vehicle is looked up through the object map of the path's vehicle data. An entry of another
// structure type is not cast, and the answer is then false.
bool PathVehicleIsAircraft(const PathHeader *path) {
  const SpineVehicle *spine = path->SpineVehicle;
  ObjectMapEntry *entry = spine ? FindObjectMapStruct(path->VehicleData, spine->VehicleOMID) : nullptr;
  const auto *vehicle =
      entry && entry->ObjectStructID == STRUCTID_Vehicle ? static_cast<const Vehicle *>(entry->Object) : nullptr;
  return vehicle && vehicle->General.TypeID == kAircraftVehicleType;
}

}  // namespace

int32_t FindLinkedStandStopPoint(PathHeader *path, const sPoint *point, LinkedStartPosition *found) {
  if (!path || !point || path->VerticalClearance || !path->HostData.Settings) return -1;
  if (!PathVehicleIsAircraft(path)) return -1;
  bool any = false;
  double best = 0.0;
  for (void *e = path->HostData.Settings->EntityList.Head; e; e = RecordHeader(e)->Next) {
    if (RecordHeader(e)->StructID != STRUCTID_AirportStand) continue;
    auto *stand = static_cast<AirportStand *>(e);
    if (stand->HostData.Hidden || IsMelbrinCadEntityErasedInHost(stand)) continue;
    const double reach = kStandLineReach * FactorOf(stand->HostData);
    int32_t index = 0;
    // The index advances for lines that are out of reach as well, so it is the line's position in
    // the stand's list.
    for (auto *line = static_cast<AirportStandCentreLine *>(stand->CentreLines.Head); line;
         line = static_cast<AirportStandCentreLine *>(line->Head.Header.Next), ++index) {
      const sPoint start = line->Head.Location;
      const sPoint end = PointAlong(start, line->Length, line->Angle);
      // The reach limits the distance to the centre line, not to the stop. A pick 2 m beside the
      // line therefore still takes the nearest stop, even if that lies 40 m further along.
      if (!(DistanceToLine2DSQRD(&start, &end, 1, point) < reach * reach)) continue;
      int32_t stopIndex = 0;
      for (auto *stop = static_cast<AirportStandStopPoint *>(line->StopPoints.Head); stop;
           stop = static_cast<AirportStandStopPoint *>(stop->Head.Header.Next), ++stopIndex) {
        const sPoint at = PointAlong(start, stop->Offset, line->Angle);
        const double d = Distance2DSQRD(&at, point);
        if (any && !(d < best)) continue;
        any = true;
        best = d;
        // Stops are measured from the line's Location along its angle. The added half turn makes
        // the vehicle face back towards that Location.
        if (found) *found = LinkedStartPosition{stand, index, at, line->Angle + GEN_PI, 0, stopIndex};
      }
    }
  }
  return any ? 1 : -1;
}

namespace {

double PlanDistanceToSegmentSQRD(const sPoint &a, const sPoint &b, const sPoint &p) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  // The foot point is held within the segment, and a segment without length counts as its first
  // point. From (0,0) to (10,0) with p at (13,4), t is cut from 1.3 to 1 and the result is 9 + 16
  // = 25.
  const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
  const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return ex * ex + ey * ey;
}

// The approach code of a bay (1 forwards into an angled or square bay, 2 backwards, 3 and 4 along a
// parallel bay from its line 0 or line 1 end) from its side and where it was picked.
int32_t ParkingBayApproach(const ParkingRowSideDetails *side, const sPoint line0[2], const sPoint line1[2],
                           const sPoint &pick) {
  const int32_t kerb = side && side->Angle ? side->Angle->Angle : 90000;
  const int32_t layout = side ? side->DirectionOfTravel : 0;
  const double to0 = PlanDistanceToSegmentSQRD(line0[0], line0[1], pick);
  const double to1 = PlanDistanceToSegmentSQRD(line1[0], line1[1], pick);
  if (kerb == 90000 || (kerb != 0 && layout == 0)) return to0 > to1 ? 1 : 2;
  if (kerb != 0) return side->BaysAngledAgainstFlow ? 2 : 1;
  if (layout == 1) return 4;
  if (layout == 2) return 3;
  return to1 > to0 ? 3 : 4;
}

}  // namespace

// The first bay that contains the pick is taken, in the order of the drawing and then of the row,
// with no search for a nearer one. The approach code then settles which way the vehicle faces and
// from which corner or end its start is measured.
int32_t FindLinkedParkingBay(PathHeader *path, const sPoint *point, LinkedStartPosition *found) {
  if (!path || !point || path->VerticalClearance || !path->HostData.Settings) return -1;
  SpineVehicle *vehicle = path->SpineVehicle;
  const SpineUnit *unit = FirstSpineUnit(vehicle);
  if (!unit) return -1;
  for (void *e = path->HostData.Settings->EntityList.Head; e; e = RecordHeader(e)->Next) {
    ParkingRowDetails *row = AsParkingRow(e);
    if (!row || row->HostData.Hidden || IsMelbrinCadEntityErasedInHost(row)) continue;
    int32_t index = 0;
    for (auto *bay = static_cast<ParkingBayDetails *>(row->Bays.Head); bay;
         bay = static_cast<ParkingBayDetails *>(bay->Header.Next), ++index) {
      sPoint line0[2] = {}, line1[2] = {};
      if (GetBaySidePoints(row, bay, 0, 0.0, 0, 0.0, &line0[0], 0.0, &line0[1]) != 1 ||
          GetBaySidePoints(row, bay, 1, 0.0, 0, 0.0, &line1[0], 0.0, &line1[1]) != 1)
        continue;
      if (!IsPointInParallelogram(point, &line0[0], &line0[1], &line1[1], &line1[0])) continue;

      const int32_t c = ParkingBayApproach(bay->Side, line0, line1, *point);
      const double a = bay->Ends[0].Angle;
      const bool sideValue = bay->Side && bay->Side->SideNumber != 0;
      // With the bay end at angle 0, approach 1 faces pi and approach 2 faces 0. Approach 3 faces
      // a quarter turn to the positive side for side number 0 and to the negative side otherwise;
      // approach 4 is its opposite.
      double bearing = a + GEN_PI;
      if (c == 2) bearing = a;
      if (c == 3) bearing = sideValue ? a - GEN_HALF_PI : a + GEN_HALF_PI;
      if (c == 4) bearing = sideValue ? a + GEN_HALF_PI : a - GEN_HALF_PI;
      bearing = modAngle(bearing);
      const ParkingLayoutStandard *standard = row->Standard;
      const double factor = FactorOf(row->HostData);
      const double stopWidth = standard ? StdValue(standard->WheelStopWidth, factor) : 0.0;
      const double stopOffset = standard ? StdValue(standard->WheelStopOffset, factor) : 0.0;
      sPoint start{};
      if (c == 3 || c == 4) {
        const sPoint &from = c == 3 ? line0[0] : line1[0];
        // The start is moved in from the corner by the wheel stop width and half the vehicle's
        // width, so that the vehicle's side stays clear of the stop.
        start = PointAlong(from, stopWidth + vehicle->OverallWidth / 2, a);
        const double shorter = std::min(Distance2D(&line0[0], &line0[1]), Distance2D(&line1[0], &line1[1]));
        // What the bay leaves over is shared between both ends: a shorter side of 6 and a vehicle
        // of 4.8 leave 1.2, so 0.6 goes in front. A vehicle as long as the bay or longer uses the
        // wheel stop width as its spare.
        const double spare = shorter > vehicle->OverallLength ? shorter - vehicle->OverallLength : stopWidth;
        start = PointAlong(start, std::fabs(unit->OverallMinX) + spare / 2, bearing + GEN_PI);
      } else {
        // The larger of the front overhang and the wheel stop offset applies. An OverallMinX of
        // -0.9, an offset of 0.6 and a stop width of 0.2 place the start at 0.9 + 0.1 = 1.0 from
        // the bay end.
        const double d = std::max(std::fabs(unit->OverallMinX), stopOffset);
        sPoint far{};
        if (GetBayBoxPoints(row, bay, d + stopWidth / 2, &start, 0.0, &far) != 1) continue;
        // When backing in, the rear has to stand where the front would have stood. With an
        // OverallMinX of -0.9 and a length of 4.8 the start moves out by -1.8 + 4.8 = 3.0.
        if (c == 2) start = PointAlong(start, 2 * unit->OverallMinX + vehicle->OverallLength, a);
      }
      if (found) *found = LinkedStartPosition{row, index, start, bearing, c, 0};
      return 1;
    }
  }
  return -1;
}

// The objects are tried in a fixed order (parking bay, roundabout lane, stand), and the first kind
// that matches wins even if another is nearer. If nothing matches, or linked drive is off, the
// path is simply moved to the point.
int32_t CommonInitalPathLocationHandler(PathHeader *path, sPoint *point, int32_t *linked, int32_t) {
  if (linked) *linked = 0;
  if (!path || !point) return 1;
  {
    SilentScope silent(path);
    void *placedOn = nullptr;
    if (IsLinkedDriveOn() && !path->VerticalClearance) {
      LinkedStartPosition start{};
      LinkedLanePosition lane{};
      if (FindLinkedParkingBay(path, point, &start) == 1) {
        PlacePathStartAtPoint(path, &start.Point, start.Bearing);
        placedOn = start.Entity;
      } else if (FindLinkedJunctionLane(path, point, &lane) == 1 && IsRoundabout(lane.Roundabout)) {
        PlaceStartOnLane(path, lane);
        placedOn = lane.Roundabout;
      } else if (FindLinkedStandStopPoint(path, point, &start) == 1) {
        PlacePathStartAtPoint(path, &start.Point, start.Bearing);
        placedOn = start.Entity;
      }
    }
    if (placedOn) {
      if (linked) *linked = 1;
      AdoptSurfaces(path, placedOn);
    } else {
      MoveMelbrinCadEntityViaPoints(path, nullptr, point);
    }
  }
  // The silent scope has ended by now, so the status text is set with the caller's own Silent
  // value in force.
  SetPathStatusText(path, 1);
  return 1;
}

int32_t CommonClickDriveHandler(PathHeader *path, sPoint *click, int32_t *locationIndex, int32_t *commandCode,
                                int32_t *unitEnd, int32_t *driven, PathSection *) {
  if (driven) *driven = 0;
  if (unitEnd) *unitEnd = -1;
  if (!path || !click) return 1;
  int32_t result = 1;
  {
    SilentScope silent(path);
    // A marker from an earlier click is cleared first, because ClickOnVehicle sets one again only
    // when it finds a hit.
    path->DragMarkerKind = 0;
    path->DragMarkerShown = 0;
    LinkedLanePosition lane{};
    // The order of these tests matters: LinkedClick changes the path, so it must come after
    // everything that can rule a linked drive out. It is tried for location index 0 alone.
    if (IsLinkedDriveOn() && !path->VerticalClearance && locationIndex && *locationIndex == 0 &&
        FindLinkedJunctionLane(path, click, &lane) == 1 && LinkedClick(path, *click, lane)) {
      *locationIndex = 0;
      if (commandCode) *commandCode = kLinkedDriveCommandCode;
      if (driven) *driven = 1;
      path->CurrentDragSection = nullptr;
      path->HostData.Preview = 0;
      result = kClickConsumed;
    } else {
      result = ClickOnVehicle(path, *click, unitEnd);
    }
  }
  if (result == kClickConsumed) SetPathStatusText(path, 1);
  return result;
}

// Gets a route through the roundabout, trims it to begin at the reference position and, when
// endPoint is given, to stop there. The vehicle is then driven along it by waypoints, each one a
// section carrying the link data. The result is -1 when no route could be built; 1 does not
// exclude a rejected waypoint, which shows as a failed section.
int32_t DriveLinkedPathThroughJunction(PathHeader *path, int32_t redrive, ControlEntity *link, Junction *roundabout,
                                       int32_t fromArm, int32_t fromLane, int32_t toArm, int32_t toLane,
                                       int32_t exitFlag, double value, const sPoint *endPoint) {
  if (!path || !roundabout || !PathFirstPoint(path)) return -1;
  int32_t result = -1;
  {
    SilentScope silent(path);
    PathSection *reference = ReferenceSection(path, redrive != 0);
    // The requested point of the section before is used, not the vehicle's last position, so the
    // route joins up with the target even if that section failed.
    const sPoint start = reference ? reference->RequestedPoint : PathPointUnits(PathFirstPoint(path))[0].Point;
    SetLinkedDriveModel(path, reference);
    const double spacing = kWaypointSpacing * FactorOf(path->HostData);
    // When driving again, the last model need not be the one that applied at this place, so the
    // model of the section before is taken.
    PathModel *model = redrive ? (reference ? reference->Model : FirstModel(path)) : LastModel(path);
    const double step = StepLengthOf(model);
    // A negative arm stands for the circulatory carriageway, but the geometry wants real arms, so
    // the arm at the other end is borrowed. From -3 to 3 both become 3, and from 2 to -1 both
    // become 2.
    const int32_t entryArm = fromArm < 0 && toArm > 0 ? toArm : fromArm;
    const int32_t exitArm = toArm < 0 && fromArm > 0 ? fromArm : toArm;
    const sPoint &centre = roundabout->Location;
    const int32_t convention = roundabout->HostData.DrivingConvention;
    DwgEntityPLine route{};
    if (RequestJunctionRoute(path, model, roundabout, entryArm, fromLane, exitArm, toLane, redrive != 0, &route)) {
      sPLine &line = route.PLine;
      sPoint nearest{};
      sPLineVertex *vertex = nullptr;
      MinDistanceTosPLine(&line, &start, &nearest, nullptr, &vertex, nullptr, nullptr);
      if (!reference && fromArm < 0 && fromArm == -toArm && PathFirstSection(path) &&
          PathFirstSection(path)->ControllingPLine.Vertexes() == 0) {
        // A start on the circulatory carriageway: the vehicle turns to circulate from the route's start.
        const double bearing =
            AngleFrom(centre, nearest) + (convention == kDriveLeftHand ? -GEN_HALF_PI : GEN_HALF_PI);
        if (link) path->ControllingObjectData.SubSection = uint16_t(int16_t(toLane));
        PlacePathStartAtPoint(path, &nearest, bearing);
        PlaceUnitsOnCirculatoryCircle(path, &centre, Distance2D(&centre, &nearest), bearing, convention);
      }
      if (vertex) {
        // The part of the route behind the vehicle goes away. Here the start of the segment is
        // moved, unlike in TruncateRouteAtPoint: vertices at 10 and 20 with the nearest point at
        // 13 leave 13 and 20.
        vertex->Point = nearest;
        while (line.GetFirstVertex() != vertex) DropsPLineVertex(line.GetFirstVertex());
      }
      if (endPoint) TruncateRouteAtPoint(&route, endPoint, step / 100.0);
      sPLineVertex *last = line.GetLastVertex();
      // Walking back from the end finds the last vertex at which an intermediate target may still
      // be set. This avoids a very short final step: with a spacing of 5 the walk passes over
      // vertices less than 2.5 from the end.
      sPLineVertex *stop = last;
      while (stop->Prev && Distance2D(&stop->Point, &last->Point) < spacing / 2.0) stop = stop->Prev;
      const uint16_t exitBit = exitFlag ? kLinkExitLane : 0;
      auto driveTo = [&](sPLineVertex *v, uint16_t flags) {
        double direction = 0.0;
        GetPointOnsPLineVertex(&line, v, 0.0, 1, nullptr, &direction);
        PathCommand(path, 96, 0, direction, v->Point.x, v->Point.y, v->Point.z, nullptr);
        RejectStrayDrive(path, v->Point, step);
        // The link data is written after the stray check and also for a rejected step, so a later
        // change of the roundabout can drive the section again.
        if (link)
          if (PathSection *added = PathLastSection(path))
            SetLaneLink(&added->ControllingObjectData, link->ID, toArm, toLane, flags, value, centre);
      };
      sPoint target = start;
      for (sPLineVertex *v = line.GetFirstVertex(); v && v != last; v = v->Next) {
        // The spacing is measured in a straight line from the previous target, not along the
        // route, and the targets fall on existing vertices.
        if (Distance2D(&v->Point, &target) > spacing) {
          driveTo(v, uint16_t(kLinkIntermediate | exitBit));
          target = v->Point;
        }
        if (v == stop) break;
      }
      // The end is driven to in every case, however short the route, and without the intermediate
      // flag. That flag is what separates the last section of a manoeuvre from those before it.
      driveTo(last, exitBit);
      result = 1;
    }
    route.PLine.Drop();
  }
  SetPathStatusText(path, 1);
  return result;
}

int32_t GetLinkedJunctionPoint(Junction *roundabout, int32_t arm, int32_t lane, int32_t exitFlag, double value,
                               sPoint *point, double *bearing) {
  if (!roundabout || !point || !bearing) return -1;
  if (arm >= 0)
    return CallFindVehiclePointInJunction(roundabout, arm, lane, exitFlag, value, point, bearing) == 1 ? 1 : -1;
  // On the circulatory carriageway the value is an angle, which makes sense only on a roundabout
  // with its own circulatory lanes; other records are refused.
  if (roundabout->Header.StructID != STRUCTID_JunctionRoundabout) return -1;
  const auto *r = static_cast<const JunctionRoundabout *>(roundabout);
  if (lane < 0 || lane >= r->CirculatoryLanes) return -1;
  // The angle is turned into a point in the middle of the outer lane, and the position search then
  // supplies the exact lane point and its bearing.
  const sPoint guess = PointAt(r->Location, GetOuterCirculatoryLaneRadius(r), value, r->Location.z);
  int32_t foundArm = 0, foundLane = 0;
  double station = 0.0;
  return CallFindPositionInJunction(roundabout, &guess, kLaneTolerance * FactorOf(r->HostData), 0, &foundArm,
                                    &foundLane, &station, point, bearing) == 1
             ? 1
             : -1;
}

double GetOuterCirculatoryLaneRadius(const Junction *junction) {
  if (!junction || junction->Header.StructID != STRUCTID_JunctionRoundabout) return 0.0;
  const auto *r = static_cast<const JunctionRoundabout *>(junction);
  // The index is held to 0 to 3 for the lane widths: no lanes still reads the first width, and six
  // lanes read the fourth.
  const int32_t k = std::clamp(r->CirculatoryLanes - 1, 0, 3);
  // With an island of 20, an apron of 2, an inside offset of 0.5 and two lanes of 4 and 5, the
  // radius is 10 + 2 + 0.5 + 4, plus half of 5, which is 19.
  double radius = r->CentreIslandDiameter / 2.0 + r->ApronWidth + r->InsideLaneOffset;
  for (int32_t i = 0; i < k; ++i) radius += r->CirculatoryLaneWidths[i];
  return radius + r->CirculatoryLaneWidths[k] / 2.0;
}

// Goes from the first unit to the last and turns each one so that its axle lies square to a radius
// of the circle. The order is essential, because the place of each unit follows from the angle
// given to the one ahead.
int32_t PlaceUnitsOnCirculatoryCircle(PathHeader *path, const sPoint *centre, double radius, double bearing,
                                      int32_t convention) {
  if (!path || !centre || !PathFirstPoint(path) || !path->SpineVehicle) return -1;
  const double s = convention == 1 ? -GEN_HALF_PI : GEN_HALF_PI;
  const double sign = convention == 1 ? -1.0 : 1.0;
  // A unit's angle runs from front to rear, so the running angle starts opposite to the bearing.
  double a = bearing + GEN_PI;
  double r = radius;
  SpineUnit *units = SpineVehicleUnits(path->SpineVehicle);
  for (int32_t i = 0; i < PathUnitCount(path); ++i) {
    // Read anew for each unit, since setting the angle of the unit ahead moves the ones behind it.
    const sPoint f = PathPointUnits(PathFirstPoint(path))[i].Point;
    const double e = units[i].EFAxleOffset;
    // Beyond |e| the axle cannot lie square to a radius: the unit keeps the running angle.
    if (r != 0.0 && r > std::fabs(e)) a = AngleFrom(*centre, f) + sign * std::asin(e / r) + s;
    PathCommand(path, 62, i, a, 0.0, 0.0, 0.0, nullptr);
    // The steering angle is the difference between the tangent at the front and the unit's angle.
    // With an axle offset of 5 on a radius of 20 that is asin(0.25), about 14.5 degrees.
    if (i == path->SpineVehicle->SteeredSpineUnit)
      PathCommand(path, 61, 0, modAngle(s + AngleFrom(*centre, f) - a), 0.0, 0.0, 0.0, nullptr);
    const sPoint next{f.x + units[i].RearCouplingOffset * std::cos(a), f.y + units[i].RearCouplingOffset * std::sin(a), 0.0};
    // The next unit hangs on this one's rear coupling, so its circle is the one through that
    // coupling rather than the first unit's.
    r = Distance2D(centre, &next);
  }
  return 1;
}

int32_t SetLinkedDriveModel(PathHeader *path, PathSection *section) {
  if (!path) return -1;
  PathSection *owner = section ? section : PathLastSection(path);
  PathModel *model = owner ? owner->Model : FirstModel(path);
  if (!model) return -1;
  // Both settings are already in place, so neither a split nor a recalculation is needed and
  // repeated calls cost nothing.
  if (model->PathUnitOffsetType[0] == kLinkedDriveOffsetType && model->PathUnitOffsetDirection[0] == 0) return 1;
  if (section && model->FirstSection && model->FirstSection != section) {
    // The linked-drive settings start at the section: the earlier sections keep theirs.
    PathModel *split = CreatePathModel(path, model);
    if (!split) return -1;
    // The new model is moved to stand directly behind the one it came from, which keeps the models
    // in the order of the sections that use them.
    RemoveFromList(split);
    InsertIntoListAfterNode(split, model, &path->Models.Head, &path->Models.Tail);
    split->FirstSection = section;
    // The run of following sections on the same model goes along. If A, B, C and D share a model
    // and C is given, A and B keep it while C and D get the split one.
    for (PathSection *s = section; s && s->Model == model; s = NextRecord(s)) s->Model = split;
    model = split;
  }
  model->PathUnitOffsetType[0] = kLinkedDriveOffsetType;
  model->PathUnitOffsetDirection[0] = 0;
  CalculateModelValues(path, model);
  // The start point is laid out with the first model, so its spine points have to be worked out
  // again when that model changes.
  if (model == FirstModel(path)) CalculateSpinePointsFromAngles(path, PathFirstPoint(path), 1);
  return 1;
}

// Moves one linked position, the path's start when section is null, to where its arm, lane and
// value now lie on the roundabout. The new point is found before anything is altered, so a
// position that no longer exists leaves the path as it was.
int32_t RedriveLinkedSection(PathHeader *path, PathSection *section, Junction *roundabout, int32_t arm, int32_t lane,
                             int32_t exitFlag, double value) {
  if (!path || !roundabout || path->VerticalClearance || !IsRoundabout(roundabout)) return -1;
  sPoint point{};
  double bearing = 0.0;
  if (GetLinkedJunctionPoint(roundabout, arm, lane, exitFlag, value, &point, &bearing) != 1) return -1;
  {
    SilentScope silent(path);
    if (section) section->RequestedPoint = point;
    else PlacePathStartAtPoint(path, &point, bearing);
    // PositionPathOnRouteDwgPline recalculates the path itself when it succeeds. This stays false
    // for a circulatory position or a failed route, and the recalculation below then makes up for
    // it.
    bool placed = false;
    if (arm >= 0) {
      DwgEntityPLine route{};
      PathModel *model = section ? section->Model : FirstModel(path);
      if (RequestJunctionRoute(path, model, roundabout, arm, lane, arm, lane, true, &route))
        placed = PositionPathOnRouteDwgPline(path, section, &route, &point) == 1;
      route.PLine.Drop();
    } else if (!section) {
      PlaceUnitsOnCirculatoryCircle(path, &roundabout->Location, Distance2D(&roundabout->Location, &point), bearing,
                                    roundabout->HostData.DrivingConvention);
    }
    // The target moved: the path follows it even when no route could place it exactly.
    if (!placed) RecalculatePath(path, section, 1, 0, 0, 0);
  }
  SetPathStatusText(path, 1);
  return 1;
}

int32_t IsPathControlledBy(void *record, void *link) {
  if (!record || RecordHeader(record)->StructID != STRUCTID_PathHeader || !link) return -1;
  const uint16_t n = static_cast<ControlEntity *>(link)->ID;
  auto *path = static_cast<PathHeader *>(record);
  // An ID of 0 means that there is no link, so it must not match sections that carry no link data.
  if (n == 0) return -1;
  if (path->ControllingObjectData.ID == n) return 1;
  for (PathSection *s = PathFirstSection(path); s; s = NextRecord(s))
    if (s->ControllingObjectData.ID == n) return 1;
  return -1;
}

namespace {

// Equal link data of two sections of one manoeuvre: everything but the intermediate-step flag.
bool SameManoeuvre(const PathSection *a, const PathSection *b) {
  const ControllingObjectData &x = a->ControllingObjectData, &y = b->ControllingObjectData;
  // Value is compared exactly, which works because each section of one drive was given the same
  // number. Options and Point take no part in the comparison.
  return x.ID == y.ID && x.Command == y.Command && x.Section == y.Section && x.SubSection == y.SubSection &&
         x.Value == y.Value && (x.Flags & ~kLinkIntermediate) == (y.Flags & ~kLinkIntermediate);
}

// Drives the manoeuvre that ends in the run of sections starting at section again, from the position of
// previous. The manoeuvre becomes one section first; the sections and models after it are set aside while
// it is driven and joined back afterwards. The last section of the new manoeuvre.
PathSection *RedriveManoeuvre(PathHeader *path, PathSection *section, const ControllingObjectData &previous,
                              Junction *roundabout, ControlEntity *link) {
  const ControllingObjectData &data = section->ControllingObjectData;
  const int32_t fromArm = ArmCode(previous), fromLane = LaneCode(previous);
  const int32_t toArm = ArmCode(data), toLane = LaneCode(data);
  const int32_t exitFlag = IsExitLink(data) ? 1 : 0;
  // The values are copied out first, because the section's own link data is changed while the
  // manoeuvre is merged and written again when it is driven.
  const double value = data.Value;
  PathDropLocationDetails(path, section);
  while (PathSection *next = NextRecord(section)) {
    if (!SameManoeuvre(section, next)) break;
    // Taking over the flags of each dropped section leaves the merged one with those of the
    // manoeuvre's last section, which has no intermediate flag.
    section->ControllingObjectData.Flags = next->ControllingObjectData.Flags;
    PathDropSection(path, next, 0);
  }
  LinkedList sections{}, models{};
  // The drive works on the last section and the last model of the path, so the ones behind must be
  // out of the lists while it runs.
  CutListAfter(&path->Sections, section, &sections);
  CutListAfter(&path->Models, section->Model, &models);
  // New and without a command, the emptied section can be driven again, and the section before it
  // serves as the reference.
  section->StatusFlags = kSectionNew;
  section->Command = 0;
  sPoint end{};
  double bearing = 0.0;
  const bool hasEnd = IsRoundabout(roundabout) &&
                      GetLinkedJunctionPoint(roundabout, toArm, toLane, exitFlag, value, &end, &bearing) == 1;
  DriveLinkedPathThroughJunction(path, 1, link, roundabout, fromArm, fromLane, toArm, toLane, exitFlag, value,
                                 hasEnd ? &end : nullptr);
  // Taken before the lists are joined again; afterwards the last section of the path would be one
  // that was merely set aside.
  PathSection *last = PathLastSection(path);
  MergeLLists(&path->Sections, &sections);
  MergeLLists(&path->Models, &models);
  return last;
}

}  // namespace

// Brings a path up to date with a changed junction. The start is done first, since the sections
// build on it, and then the sections in order. A section that follows a position on the same link
// is driven again as a manoeuvre from there; others just have their target moved.
int32_t UpdatePathFromController(void *controller, void *controlled, void *link, int32_t) {
  if (!controller || !controlled || !link || RecordHeader(controlled)->StructID != STRUCTID_PathHeader) return -1;
  auto *path = static_cast<PathHeader *>(controlled);
  auto *linkRecord = static_cast<ControlEntity *>(link);
  const uint16_t n = linkRecord->ID;
  if (n == 0) return -1;
  // These three are restored at the end, so an update that runs inside another leaves the outer
  // one's state as it found it.
  void *keptUpdating = path->HostData.UpdatingEntity;
  const uint8_t keptSilent = path->Silent, keptLinked = path->LinkedUpdate;
  path->HostData.UpdatingEntity = controller;
  path->Silent = 1;
  path->LinkedUpdate = 1;
  if (IsJunctionRecord(controller)) {
    auto *roundabout = static_cast<Junction *>(controller);
    ControllingObjectData previous{};
    bool hasPrevious = false;
    const ControllingObjectData &own = path->ControllingObjectData;
    if (own.ID == n) {
      RedriveLinkedSection(path, nullptr, roundabout, ArmCode(own), LaneCode(own), IsExitLink(own) ? 1 : 0, own.Value);
      previous = own;
      // The copy is used for its values alone; clearing the pointer leaves Options with the record
      // that holds them.
      previous.Options = nullptr;
      hasPrevious = true;
    }
    for (PathSection *s = PathFirstSection(path); s; s = NextRecord(s)) {
      const ControllingObjectData &data = s->ControllingObjectData;
      if (data.ID != n) {
        // A section without this link breaks the chain. The next linked one then has no known lane
        // to come from, so only its target is moved.
        hasPrevious = false;
        continue;
      }
      // Movement from one circulatory position to another needs no route through an arm, so it is
      // handled as a moved target.
      if (hasPrevious && !(ArmCode(previous) < 0 && ArmCode(data) < 0))
        s = RedriveManoeuvre(path, s, previous, roundabout, linkRecord);
      else
        RedriveLinkedSection(path, s, roundabout, ArmCode(data), LaneCode(data), IsExitLink(data) ? 1 : 0, data.Value);
      if (!s) break;
      // After a manoeuvre s is the last of its newly made sections, so both the loop and the next
      // start position continue from the rebuilt end.
      previous = s->ControllingObjectData;
      previous.Options = nullptr;
      hasPrevious = true;
    }
    // Sections left without points by a re-driven manoeuvre follow the new geometry too.
    for (PathSection *s = PathFirstSection(path); s; s = NextRecord(s)) {
      if (s->StartPoint) continue;
      // Recalculation begins at the section before, whose end supplies the missing start. One run
      // covers what follows, so the loop stops at the first such section.
      PathSection *from = PrevRecord(s);
      RecalculatePath(path, from ? from : s, 1, 0, 0, 0);
      break;
    }
  }
  path->HostData.LinkedFlags |= LINKED_UpdateFailed;
  path->HostData.UpdatingEntity = keptUpdating;
  path->Silent = keptSilent;
  path->LinkedUpdate = keptLinked;
  SetPathStatusText(path, 1);
  return -1;
}

// Each output may be null and is then skipped. A missing model means the path's last one. A path
// without a model or a first unit gives -1 with nothing written.
int32_t GetLinkedVehiclePathParameters(PathHeader *path, PathModel *model, double *lateralOffset,
                                       double *angularRateFactor, double *cornerCutPercent, double *stepLength) {
  if (!path) return -1;
  if (!model) model = LastModel(path);
  const SpineUnit *unit = FirstSpineUnit(path->SpineVehicle);
  if (!model || !unit) return -1;
  if (lateralOffset) {
    // The offset is the sideways reach of the front corner at full wheel angle. With a body from
    // -1.25 to 1.25 and a BodyMinX of -1, it is 1.25 at 0 degrees and 1.08 + 0.5 = 1.58 at 30
    // degrees.
    const double a = unit->CalculatedMaxVirtualWheelAngle / kThousandthsPerRadian;
    *lateralOffset = std::cos(a) * (unit->BodyMaxY - unit->BodyMinY) / 2.0 - std::sin(a) * unit->BodyMinX;
  }
  if (angularRateFactor) {
    const CalculatedModelMode *forward = model->CalculatedSteering[0];
    double rate = 1.0;
    // The angular rate is related to the storage interval, so 0.3 with an interval of 2 gives
    // 0.15. Calculation mode 3, an interval of 0 or a result that is not positive gives 1, so the
    // factor handed out is greater than zero.
    if (forward && forward->CalculationMode != 3 && model->StorageInterval != 0)
      rate = forward->MaxStepAngularRate / double(model->StorageInterval);
    *angularRateFactor = rate > 0.0 ? rate : 1.0;
  }
  if (cornerCutPercent) *cornerCutPercent = kCornerCutPercent;
  if (stepLength) *stepLength = model->StorageIntervalInDU;
  return 1;
}

// Passes the request's own pointers on, so the results land directly in the variables the request
// was filled with.
int32_t VehiclePathParameterCallback(VehiclePathData *record) {
  if (!record) return -1;
  return GetLinkedVehiclePathParameters(record->Path, record->Model, record->LateralOffset, record->AngularRateFactor,
                                        record->CornerCutPercent, record->StepLength);
}

// The radius is the unit's turn radius less its full width: 6 with a width of 2.5 gives 3.5. On -1
// the output keeps its earlier value.
int32_t GetVehicleInnerTurnRadius(VehiclePathData *record) {
  if (!record || !record->Path || !record->InnerTurnRadius) return -1;
  const SpineUnit *unit = FirstSpineUnit(record->Path->SpineVehicle);
  if (!unit) return -1;
  *record->InnerTurnRadius = unit->TurnRadius - unit->OverallWidth;
  return 1;
}
