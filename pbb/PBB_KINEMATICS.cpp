/*
** Boarding-bridge kinematics and docking (see PBB_KINEMATICS.h).
**
** The chain's links only ever point forward in its array (a child has a higher index than its parent),
** so the recursive passes end within the 16 entries whatever a definition holds.
*/
#include "pbb/PBB_KINEMATICS.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "db/DB_OBJATTRIB.h"
#include "db/DB_OBJMAP.h"
#include "dwg/DWG_pline.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "general/GEN_LINES.h"
#include "pbb/PBB_MEMORY.h"
#include "rpt/RPT_SHPOUTLN.h"
#include "rpt/RPT_safetybox.h"

#include <cmath>
#include <vector>

namespace {

constexpr const char *kSource = "PBB_KINEMATICS.cpp";
constexpr double kRadiansPerLibraryAngle = GEN_PI / 180000.0;  // thousandths of a degree
constexpr int32_t kAircraftVehicleType = -5;
constexpr int32_t kPlanOutlineDataType = 1;
constexpr int32_t kSecondOutlineDataType = 2;
constexpr int32_t kSafetyBoxDataType = 5;
constexpr int32_t kSecondOutlineKind = -22;
constexpr double kLibraryMetre = 1000000.0;  // micrometres

struct LegBase {
  sPoint point;
  double height;
  double direction;
};

// The base of an entry: its parent's end, or the bridge's fixed point for the first leg.
LegBase EntryBase(const AirportStandBoardingBridge *bridge, const BridgeLegPosition *entry) {
  if (entry->Parent) return {entry->Parent->RotundaPoint, entry->Parent->RotundaHeight, entry->Parent->Angle};
  return {bridge->Head.Location, bridge->CillHeight, bridge->CillAngle};
}

double LimitRadians(const BridgeLegLimits *limits, int32_t max) {
  return GetLegLimitOuter(limits, max) * kRadiansPerLibraryAngle;
}

void MovePoint(const sPoint &from, double distance, double direction, sPoint *out) {
  *out = sPoint{from.x + distance * std::cos(direction), from.y + distance * std::sin(direction), from.z};
}

// Docks one aircraft standing on stop of line.
void DockAircraft(AirportStand *stand, const AirportStandCentreLine *line, const AirportStandStopPoint *stop,
                  AirportStandAircraft *aircraft) {
  for (AircraftDockedBridge &d : aircraft->DockedBridges) d.DockedDoors = d.Valid = d.BridgeUniqueID = 0;
  for (int32_t i = kAircraftDoorSlots - 1; i >= 0; --i) {
    const AircraftDoorAssignment &door = aircraft->Doors[i];
    if (!door.DoorAttribUniqueID || !door.BridgeUniqueID) continue;
    AircraftDockedBridge *entry = nullptr;
    for (AircraftDockedBridge &d : aircraft->DockedBridges)
      if (d.DockedDoors > 0 && d.BridgeUniqueID == door.BridgeUniqueID) entry = &d;
    if (entry) {
      ++entry->DockedDoors;
      continue;
    }
    for (int32_t j = kAircraftDoorSlots - 1; j >= 0 && !entry; --j)
      if (aircraft->DockedBridges[j].DockedDoors == 0) entry = &aircraft->DockedBridges[j];
    if (entry) {
      entry->BridgeUniqueID = door.BridgeUniqueID;
      entry->DockedDoors = 1;
    }
  }
  const double f = StandUnitFactor(stand);
  sPoint stopPoint{};
  MovePoint(line->Head.Location, stop->Offset, line->Angle, &stopPoint);
  for (int32_t j = kAircraftDoorSlots - 1; j >= 0; --j) {
    AircraftDockedBridge &d = aircraft->DockedBridges[j];
    if (d.DockedDoors == 0) continue;
    for (int32_t i = kAircraftDoorSlots - 1; i >= 0; --i) {
      const AircraftDoorAssignment &door = aircraft->Doors[i];
      if (!door.DoorAttribUniqueID || door.BridgeUniqueID != d.BridgeUniqueID) continue;
      auto *bridge = static_cast<AirportStandBoardingBridge *>(FindStandItemByUniqueID(&stand->BoardingBridges, d.BridgeUniqueID));
      auto *attribute = static_cast<AirportStandObjectAttrib *>(FindStandItemByUniqueID(&aircraft->Attributes, door.DoorAttribUniqueID));
      if (!bridge || !attribute) continue;
      d.Valid = 1;
      const double x = attribute->Data.X * f, y = attribute->Data.Y * f;
      sPoint doorPoint{};
      MovePoint(stopPoint, std::hypot(x, y), std::atan2(y, x) + line->Angle, &doorPoint);
      const double side = attribute->Data.Y > 0 ? GEN_HALF_PI : -GEN_HALF_PI;
      const double approach = attribute->Data.Angle * kRadiansPerLibraryAngle + side + line->Angle;
      DockBridgeToDoor(stand, bridge, d.DockedLegPossitions, &doorPoint, approach);
    }
  }
}

AirportStandAircraftOutline *NewOutline(int32_t dataType, bool closed, const std::vector<sPoint> &points) {
  const int32_t n = int32_t(points.size());
  auto *o = static_cast<AirportStandAircraftOutline *>(
      AllocateMemory(STRUCTID_AirportStandAircraftOutline, AircraftOutlineSize(n), kSource, __LINE__));
  if (!o) return nullptr;
  o->DataType = uint16_t(dataType);
  o->Closed = closed ? 1 : 0;
  o->NumberOfVertexes = uint16_t(n);
  AircraftOutlineVertex *v = OutlineVertices(o);
  for (int32_t i = 0; i < n; ++i)
    v[i] = AircraftOutlineVertex{std::atan2(points[size_t(i)].y, points[size_t(i)].x),
                                 std::hypot(points[size_t(i)].x, points[size_t(i)].y)};
  return o;
}

// The polyline's points in the aircraft frame: its base point plus each vertex's polar offset.
std::vector<sPoint> PolyLinePoints(ShapePolyLine *line) {
  sPoint base{};
  PolarToPoint2D(&line->Head.BasePoint, &base);
  std::vector<sPoint> points;
  const ShapePolyLineVertex *v = PolyLineVertices(line);
  for (int32_t i = 0; i < line->VertexCount; ++i) {
    sPoint p{};
    OffsetPolarToPoint2D(&base, 0.0, &v[i].Polar, &p);
    points.push_back(p);
  }
  return points;
}

// The safety box around the one plan polyline, as an outline of data type 5; null when none is made.
AirportStandAircraftOutline *SafetyBoxOutline(ShapePolyLine *body, double unitFactor) {
  sPLine outline, box;
  bool made = true;
  for (const sPoint &p : PolyLinePoints(body)) made = made && outline.Add(&p, 0.0, 0, 0, nullptr) != nullptr;
  outline.Closed = uint8_t(body->FillFlag != 0);
  AirportStandAircraftOutline *result = nullptr;
  const double m = kLibraryMetre * unitFactor;
  if (made && CalcAirCraftSafetyBox(&outline, &box, 1.0 * m, 1.0 * m, 2.0 * m, 2.0 * m, 4.0 * m) == 1) {
    std::vector<sPoint> points;
    for (const sPLineVertex *p = box.GetFirstVertex(); p; p = p->NextVertex()) points.push_back(p->Point);
    result = NewOutline(kSafetyBoxDataType, box.Closed != 0, points);
  }
  DropsPLineVertexList(&outline);
  DropsPLineVertexList(&box);
  return result;
}

}  // namespace

double StandUnitFactor(const AirportStand *stand) {
  const double f = stand ? stand->HostData.DBUnitToDwgDistanceFactor : 1.0;
  return f == 0.0 ? 1.0 : f;
}

int32_t BuildBridgeLegPositionTree(AirportStand *, AirportStandBoardingBridge *bridge, BridgeLegPosition *chain) {
  if (!bridge || !chain) return 1;
  for (int32_t i = 0; i < kBridgeLegPositions; ++i) {
    chain[i].Leg = nullptr;
    chain[i].Parent = chain[i].FirstChild = chain[i].SecondChild = nullptr;
    chain[i].IsCabinBuffer = 0;
  }
  // Sound behaviour: a definition with more legs and buffers than the array holds is cut at its 16th
  // entry; nothing is written past the array.
  int32_t cursor = 0;
  BridgeLegPosition *previous = nullptr, *fork = nullptr;
  for (auto *leg = static_cast<BoardingBridgeLeg *>(bridge->Definition.Legs.Head); leg && cursor < kBridgeLegPositions;) {
    BridgeLegPosition *entry = &chain[cursor];
    entry->Leg = leg;
    entry->Parent = previous;
    BoardingBridgeLeg *next = NextRecord(leg);
    if (leg->Flags & LEG_CabBuffer) {
      if (cursor + 1 >= kBridgeLegPositions) break;
      BridgeLegPosition *buffer = &chain[cursor + 1];
      entry->FirstChild = buffer;
      buffer->Leg = leg;
      buffer->Parent = entry;
      buffer->IsCabinBuffer = 1;
      if (!fork || !next || cursor + 2 >= kBridgeLegPositions) break;
      fork->SecondChild = &chain[cursor + 2];
      previous = fork;
      fork = nullptr;
      cursor += 2;
      leg = next;
      continue;
    }
    if (next && cursor + 1 < kBridgeLegPositions) entry->FirstChild = &chain[cursor + 1];
    if (leg->Flags & LEG_Fork) fork = entry;
    previous = entry;
    ++cursor;
    leg = next;
  }
  return 1;
}

int32_t SetParkedLegPositions(AirportStand *stand, AirportStandBoardingBridge *bridge, BridgeLegPosition *entry) {
  if (!entry || !entry->Leg) return 1;
  const double f = StandUnitFactor(stand);
  const BoardingBridgeLeg *leg = entry->Leg;
  if (entry->IsCabinBuffer) {
    entry->Length = leg->BufferParkedLength * f;
    entry->HorizontalAngle = leg->BufferParkedHorizontalAngle * kRadiansPerLibraryAngle;
    entry->VerticalAngle = leg->BufferParkedVerticalAngle * kRadiansPerLibraryAngle;
  } else {
    entry->Length = leg->ParkedLength * f;
    entry->HorizontalAngle = leg->ParkedHorizontalAngle * kRadiansPerLibraryAngle;
    entry->VerticalAngle = leg->ParkedVerticalAngle * kRadiansPerLibraryAngle;
  }
  SetParkedLegPositions(stand, bridge, entry->FirstChild);
  SetParkedLegPositions(stand, bridge, entry->SecondChild);
  return 1;
}

int32_t CalcBridgeLegPositions(AirportStand *stand, AirportStandBoardingBridge *bridge, BridgeLegPosition *entry,
                               double baseHeight, double baseDirection, const sPoint *basePoint) {
  if (!entry || !entry->Leg || !basePoint) return 1;
  entry->Angle = baseDirection + entry->HorizontalAngle;
  entry->PlanLength = std::cos(entry->VerticalAngle) * entry->Length;
  entry->RotundaHeight = std::sin(entry->VerticalAngle) * entry->Length + baseHeight;
  MovePoint(*basePoint, entry->PlanLength, entry->Angle, &entry->RotundaPoint);
  for (BridgeLegPosition *child : {entry->FirstChild, entry->SecondChild})
    CalcBridgeLegPositions(stand, bridge, child, entry->RotundaHeight, entry->Angle, &entry->RotundaPoint);
  return 1;
}

int32_t UpdateBridgeLegPositions(AirportStand *stand, AirportStandBoardingBridge *bridge, BridgeLegPosition *chain) {
  if (!bridge) return 1;
  if (!chain) chain = bridge->ParkedLegPossitions;
  BuildBridgeLegPositionTree(stand, bridge, chain);
  return CalcBridgeLegPositions(stand, bridge, &chain[0], bridge->CillHeight, bridge->CillAngle, &bridge->Head.Location);
}

int32_t ParkBoardingBridge(AirportStand *stand, AirportStandBoardingBridge *bridge, BridgeLegPosition *chain) {
  if (!bridge || !chain) return 1;
  BuildBridgeLegPositionTree(stand, bridge, bridge->ParkedLegPossitions);
  // The given chain is linked before it is posed, so that its children are reached.
  BuildBridgeLegPositionTree(stand, bridge, chain);
  SetParkedLegPositions(stand, bridge, &chain[0]);
  return CalcBridgeLegPositions(stand, bridge, &chain[0], bridge->CillHeight, bridge->CillAngle, &bridge->Head.Location);
}

int32_t SolveBridgeLegToPoint(AirportStand *stand, AirportStandBoardingBridge *bridge, BridgeLegPosition *entry,
                              const sPoint *target) {
  if (!bridge || !entry || !entry->Leg || !target) return 1;
  const LegBase base = EntryBase(bridge, entry);
  const BoardingBridgeLeg *leg = entry->Leg;
  const BridgeLegLimits *turn = entry->IsCabinBuffer ? &leg->BufferHorizontalAngleLimits : &leg->HorizontalAngleLimits;
  const BridgeLegLimits *stretch = entry->IsCabinBuffer ? &leg->BufferLengthLimits : &leg->LengthLimits;
  double direction = entry->Angle;
  if (AnyLegLimitDefined(turn)) {
    double r = modAngle(CalcAngle(&base.point, target) - base.direction);
    const double lo = LimitRadians(turn, 0), hi = LimitRadians(turn, 1);
    r = std::max(r, lo);
    if (r >= hi) r = hi;
    const BridgeLegPosition *parent = entry->Parent;
    if (parent && parent->Leg && (parent->Leg->Flags & LEG_Fork) && parent->FirstChild && parent->SecondChild) {
      const BridgeLegLimits *gap = &parent->Leg->DoubleHeadedGapLimits;
      const bool defined = AnyLegLimitDefined(gap) != 0;
      const double gmin = defined ? LimitRadians(gap, 0) : 0.0;
      const double outerMax = defined ? LimitRadians(gap, 1) : 0.0;
      const double gmax = outerMax == 0.0 ? GEN_TWO_PI : std::max(outerMax, gmin);
      if (entry == parent->FirstChild) {
        const double s = parent->SecondChild->HorizontalAngle;
        r = std::min(std::max(r, s + gmin), s + gmax);
      } else if (entry == parent->SecondChild) {
        const double s = parent->FirstChild->HorizontalAngle;
        r = std::max(std::min(r, s - gmin), s - gmax);
      }
    }
    entry->HorizontalAngle = r;
    direction = modAngle(base.direction + r);
  }
  if (AnyLegLimitDefined(stretch)) {
    const double f = StandUnitFactor(stand);
    sPoint foot{};
    NearestPointOnBearing(&base.point, direction, 1, target, &foot);
    const double d = std::hypot(foot.x - base.point.x, foot.y - base.point.y);
    const double lo = GetLegLimitOuter(stretch, 0) * f, hi = GetLegLimitOuter(stretch, 1) * f;
    double length = std::min(d, hi);
    if (length <= lo) length = lo;
    entry->Length = entry->PlanLength = length;
  }
  return CalcBridgeLegPositions(stand, bridge, entry, base.height, base.direction, &base.point);
}

int32_t DockBridgeToDoor(AirportStand *stand, AirportStandBoardingBridge *bridge, BridgeLegPosition *chain,
                         const sPoint *doorPoint, double approach) {
  if (!bridge || !chain || !doorPoint) return 1;
  ParkBoardingBridge(stand, bridge, chain);
  BridgeLegPosition *buffer = nullptr;
  for (int32_t i = 0; i < kBridgeLegPositions && !buffer; ++i) {
    BridgeLegPosition *e = &chain[i];
    if (!e->Parent && !e->FirstChild && !e->SecondChild) break;
    if (e->IsCabinBuffer) buffer = e;
  }
  if (!buffer || !buffer->Parent) return 1;
  sPoint cab{};
  MovePoint(*doorPoint, buffer->Length, approach, &cab);
  BridgeLegPosition *parent = buffer->Parent;
  SolveBridgeLegToPoint(stand, bridge, parent, &cab);
  buffer->HorizontalAngle = modAngle(modAngle(approach + GEN_PI) - parent->Angle);
  // The buffer's own points follow at once, so that the chain is whole without waiting for a redraw.
  return CalcBridgeLegPositions(stand, bridge, buffer, parent->RotundaHeight, parent->Angle, &parent->RotundaPoint);
}

int32_t DockStandAircraft(AirportStand *stand, AirportStandCentreLine *line, AirportStandStopPoint *stop,
                          AirportStandAircraft *aircraft) {
  if (!stand || !stand->BoardingBridges.Head || !stand->CentreLines.Head) return 1;
  for (auto *l = static_cast<AirportStandCentreLine *>(stand->CentreLines.Head); l; l = NextRecord(l)) {
    if (line && l != line) continue;
    for (auto *s = static_cast<AirportStandStopPoint *>(l->StopPoints.Head); s; s = NextRecord(s)) {
      if (stop && s != stop) continue;
      for (auto *a = static_cast<AirportStandAircraft *>(s->Aircraft.Head); a; a = NextRecord(a))
        if (!aircraft || a == aircraft) DockAircraft(stand, l, s, a);
    }
  }
  return 1;
}

int32_t RecalcAirportStand(AirportStand *stand) {
  if (!stand) return -1;
  ++stand->HostData.UpdateCounter;
  for (auto *b = static_cast<AirportStandBoardingBridge *>(stand->BoardingBridges.Head); b; b = NextRecord(b))
    UpdateBridgeLegPositions(stand, b, nullptr);
  return DockStandAircraft(stand, nullptr, nullptr, nullptr);
}

AirportStandAircraft *CreateStandAircraft(AirportStand *stand, ObjectMapEntry *vehicle) {
  if (!stand || !vehicle) return nullptr;
  auto *settings = static_cast<DrawingSettings *>(stand->HostData.Settings ? stand->HostData.Settings : stand->Header.Owner);
  LibraryFileDetails *library = vehicle->General.Library ? vehicle->General.Library
                                                         : static_cast<LibraryFileDetails *>(vehicle->Header.Owner);
  PathHeader *path = nullptr;
  AirportStandAircraft *aircraft = nullptr;
  bool made = library && CreatePath(1, 0, 0.0, 0, settings ? settings->DwgDatabase : nullptr, &path) == 1;
  // The outlines are built in the stand's own database units.
  if (made) path->HostData.DBUnitToDwgDistanceFactor = StandUnitFactor(stand);
  if (made && SetPathVehicle(path, library, vehicle->General.ID) == 1) {
    SpineVehicle *spine = path->SpineVehicle;
    ObjectMapEntry *vehicleEntry = spine ? FindObjectMapStruct(path->VehicleData, spine->VehicleOMID) : nullptr;
    ObjectMapEntry *unitEntry = spine && spine->NumberOfSpines == 1
                                    ? FindObjectMapStruct(path->VehicleData, SpineVehicleUnits(spine)[0].UnitOMID)
                                    : nullptr;
    auto *row = vehicleEntry ? static_cast<Vehicle *>(vehicleEntry->Object) : nullptr;
    auto *unit = unitEntry ? static_cast<Unit *>(unitEntry->Object) : nullptr;
    if (row && unit && row->General.TypeID == kAircraftVehicleType)
      aircraft = static_cast<AirportStandAircraft *>(
          AllocateMemory(STRUCTID_AirportStandAircraft, int32_t(sizeof(AirportStandAircraft)), kSource, __LINE__));
    if (aircraft) {
      CopysChars(kSource, __LINE__, &aircraft->Name, row->General.Name);
      CopysChars(kSource, __LINE__, &aircraft->Notes, row->General.Notes);
      CopysChars(kSource, __LINE__, &aircraft->Source, row->General.Source);
      uint16_t id = 0;
      for (auto *a = static_cast<ObjectAttrib *>(unit->ObjectAttribs.Head); a; a = NextRecord(a)) {
        auto *copy = static_cast<AirportStandObjectAttrib *>(
            AllocateMemory(STRUCTID_AirportStandObjectAttrib, int32_t(sizeof(AirportStandObjectAttrib)), kSource, __LINE__));
        if (!copy) break;
        AddToLList(copy, &aircraft->Attributes);
        copy->UniqueID = ++id;
        CopyObjectAttribData(&copy->Data, &a->Data);
      }
      BuildStandAircraftOutline(aircraft, path, kPlanOutlineDataType, OUTLINE_PlanBody);
      BuildStandAircraftOutline(aircraft, path, kSecondOutlineDataType, kSecondOutlineKind);
    }
  }
  if (path) DropPath(&path);
  return aircraft;
}

int32_t BuildStandAircraftOutline(AirportStandAircraft *aircraft, PathHeader *path, int32_t dataType,
                                  int32_t outlineKind) {
  if (!aircraft || !path || !path->SpineVehicle || !path->VehicleData) return 1;
  std::vector<ObjectMapEntry *> groups = AircraftPlanOutlineGroups(path->VehicleData, path->SpineVehicle);
  if (groups.empty()) return 1;
  ShapeOutlines *outlines = nullptr;
  GetShapeOutLine(path, nullptr, nullptr, 0, 0, 0, outlineKind, 0, groups.data(), nullptr, &outlines);
  if (!outlines) return 1;
  for (auto *h = static_cast<StructHeader *>(outlines->Records.Head); h; h = static_cast<StructHeader *>(h->Next)) {
    if (h->StructID != STRUCTID_ShapePolyLine) continue;
    auto *line = reinterpret_cast<ShapePolyLine *>(h);
    if (line->VertexCount < 1) continue;
    if (AirportStandAircraftOutline *o = NewOutline(dataType, line->FillFlag != 0, PolyLinePoints(line)))
      AddToLList(o, &aircraft->Outlines);
  }
  auto *first = static_cast<StructHeader *>(outlines->Records.Head);
  if (outlineKind == OUTLINE_PlanBody && first && first == outlines->Records.Tail &&
      first->StructID == STRUCTID_ShapePolyLine && reinterpret_cast<ShapePolyLine *>(first)->VertexCount >= 1) {
    const double k = path->SpineVehicle->DBUToDUFactor == 0.0 ? 1.0 : path->SpineVehicle->DBUToDUFactor;
    if (AirportStandAircraftOutline *box = SafetyBoxOutline(reinterpret_cast<ShapePolyLine *>(first), k))
      AddToLList(box, &aircraft->Outlines);
  }
  ReleaseShapeOutline(&outlines);
  return 1;
}
