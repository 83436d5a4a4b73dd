/*
** The ground under a vehicle at one path point (see DRV_3DElevation.h).
**
** Two passes: the first reads the ground at every unit's location point and one axle offset along it;
** the second, for a vehicle steered from its first unit, stands the units on their wheels (mean ground
** and roll of the front and rear axle groups) and carries the height along the couplings.
**
** A unit stands with its ground plane (the plane of its wheel contacts, which its body's heights count
** from) through its location point at its Elevation, pitched by Slope about its cross axis and rolled by
** Tilt about its own long axis (the 3D check turns its body so: tilt, then slope, then Angle). On a plane
** the second pass puts that plane on the ground exactly, whatever the grade and heading.
*/
#include "drv/DRV_3DElevation.h"

#include "clay/CLAY_STUBS.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_WHEELINFO.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_PLANE.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The wheel and sub-axle counts looked at per axle; a library never comes near them.
constexpr int32_t kMaxWheels = 64;

// Equal numbers are always equal (zero included).
bool Equal(double a, double b) { return std::fabs(a - b) <= 1e-8 * std::max(std::fabs(a), std::fabs(b)); }

// The ground height at p on the path's design surface; false when the service has none there.
bool GroundAt(PathHeader *path, sPoint p, double *z) {
  double height = 0.0;
  auto *entity = reinterpret_cast<MelbrinCadEntity *>(path);
  if (GetGroundElevationAtPoint(path->HostData.Settings, entity, 0, 0, &p, &height, 0.0, false) != 1) return false;
  *z = height;
  return true;
}

// Where a wheel meets the ground, in plan, from its position as GetWheelInfo gives it. A contact lies in
// the unit's ground plane under its axle; GetWheelInfo sets the wheel off from there by the tyre radius
// times the sine of each angle (its pivot taken at the axle's height). Read there, a ramp's ground is
// r sin(a) tan(a) off the unit's plane and stood the unit, and every body height, that much too high.
sPoint ContactUnderWheel(const UnitLocation &location, const SpineAxle &axle, const sPoint &wheel) {
  const double r = axle.TyreDiameter / 2.0;
  const double along = r * std::sin(location.Slope), across = r * std::sin(location.Tilt);
  const double c = std::cos(location.Angle), s = std::sin(location.Angle);
  return sPoint{wheel.x + along * c - across * s, wheel.y + along * s + across * c, 0.0};
}

// Fills the table with the wheel contacts of the front (front true) or rear axles of the table's unit.
void GatherWheelContacts(WheelContactTable *table, bool front) {
  for (WheelContact &e : table->Entries) e = WheelContact{};
  table->AxlesInUse = 0;
  SpineUnit &unit = *table->Unit;
  // The axle arrays count from 1; entry i - 1 takes axle i.
  const int32_t axles = std::clamp(front ? unit.TotalAxlesFront : unit.TotalAxlesRear, 0, kSpineAxleSlots - 1);
  const SpineAxle *group = front ? unit.FrontAxles : unit.RearAxles;
  const int32_t numberBase = front ? 0 : std::clamp(unit.TotalAxlesFront, 0, kSpineAxleSlots - 1);
  sPLine wheels;
  // Unset heights stay NaN: a wheel the surface does not reach is no contact.
  const double unset = std::numeric_limits<double>::quiet_NaN();
  for (int32_t i = 1; i <= axles; ++i) {
    const SpineAxle &axle = group[i];
    int32_t subAxles = 0;
    if (axle.Type == kAxlePendel) subAxles = axle.TotalSubaxles;
    else if (axle.Type == kAxleTandemBogies) subAxles = axle.TotalBogieAxles;
    subAxles = std::clamp(subAxles, 0, kSpineAxleSlots - 1);
    const int32_t wheelCount = std::clamp(axle.TotalWheels, 0, kMaxWheels);
    for (int32_t sub = subAxles ? 1 : 0; sub <= subAxles; ++sub) {
      for (int32_t w = 1; w <= wheelCount; ++w) {
        sPoint q[4];
        double angle = 0.0;
        if (GetWheelInfo(table->Point, table->Path->SpineVehicle, &axle, table->UnitIndex, numberBase + i, sub, w,
                         &angle, q, nullptr, 4) != 1)
          continue;
        const sPoint contact = ContactUnderWheel(*table->Location, axle, q[3]);
        wheels.Add(contact.x, contact.y, unset, 0.0, int16_t(i - 1), int16_t(sub), nullptr);
      }
    }
  }
  if (wheels.Vertexes() > 0 &&
      GetGroundElevationsAtsPline(table->Path->HostData.Settings, reinterpret_cast<MelbrinCadEntity *>(table->Path),
                                  0, &wheels, 0.0, false) == 1) {
    for (sPLineVertex *v = wheels.GetFirstVertex(); v; v = v->NextVertex()) {
      const int32_t i = v->Tag1;
      if (i < 0 || i >= kWheelContactAxles || !std::isfinite(v->Point.z)) continue;
      const int32_t side = SideOfLine(&table->LocationPoint, &table->NextLocationPoint, &v->Point) > 0 ? 1 : 0;
      WheelContact &e = table->Entries[2 * i + side];
      if (e.Valid && e.Contact.z >= v->Point.z) continue;
      e.Contact = v->Point;
      e.Valid = 1;
      table->AxlesInUse = std::max(table->AxlesInUse, i + 1);
    }
  }
  wheels.Drop();
}

// The two sides of axle i, a missing one filled from the other; false when neither is valid.
bool AxleSides(const WheelContactTable &table, int32_t i, WheelContact *left, WheelContact *right) {
  const WheelContact &l = table.Entries[2 * i + 1], &r = table.Entries[2 * i];
  if (!l.Valid && !r.Valid) return false;
  *left = l.Valid ? l : r;
  *right = r.Valid ? r : l;
  return true;
}

// Mean ground height and plan centre of the table's contacts; false without any. The centre is the mean
// of the same contacts as the height (a missing side standing in for the other), so that the height
// belongs to it: the middle of their bounding box in drawing axes would move with the unit's heading
// wherever the contacts do not lie symmetrically, as dual tyres resting on the higher of a pair do not.
bool MeanElevationAndCentre(const WheelContactTable &table, double *z, sPoint *centre) {
  double sum = 0.0, sumX = 0.0, sumY = 0.0;
  int32_t counted = 0;
  for (int32_t i = 0; i < table.AxlesInUse; ++i) {
    WheelContact l, r;
    if (!AxleSides(table, i, &l, &r)) continue;
    sum += l.Contact.z + r.Contact.z;
    sumX += l.Contact.x + r.Contact.x;
    sumY += l.Contact.y + r.Contact.y;
    ++counted;
  }
  if (counted == 0) return false;
  *z = sum / (2.0 * counted);
  *centre = sPoint{sumX / (2.0 * counted), sumY / (2.0 * counted), 0.0};
  return true;
}

// The contact's distance from the unit's centre line, measured square to the unit's Angle.
double DistanceAcross(const WheelContactTable &table, const sPoint &contact) {
  const double across = table.Location->Angle + GEN_HALF_PI;
  const sPoint second = PointAlong(contact, 100.0, across);
  sPoint foot{};
  if (CalcIntersectionPt(table.LocationPoint, table.NextLocationPoint, contact, second, &foot) != 0) return 0.0;
  return PlanDistance(contact, foot);
}

// Mean roll over the table's axles (the sum when fewer than two count).
double MeanTilt(WheelContactTable *table) {
  double sum = 0.0;
  int32_t counted = 0;
  for (int32_t i = 0; i < table->AxlesInUse; ++i) {
    WheelContact l, r;
    if (!AxleSides(*table, i, &l, &r)) continue;
    ++counted;
    WheelContact &left = table->Entries[2 * i + 1], &right = table->Entries[2 * i];
    if (!left.Valid || !right.Valid || Equal(l.Contact.z, r.Contact.z)) continue;
    left.Distance = DistanceAcross(*table, left.Contact);
    right.Distance = DistanceAcross(*table, right.Contact);
    sum += std::atan2(left.Contact.z - right.Contact.z, left.Distance + right.Distance);
  }
  return counted >= 2 ? sum / counted : sum;
}

// The ground of one axle group: its mean height and plan roll (the height difference across over the
// plan width), and where its contacts' centre lies along the unit (X, along Angle from the location
// point) and across it (Y, to the left). AxisZ is the ground brought across to the unit's centre line
// by that roll: dual tyres rest on the higher of each pair, so on a cross fall the centre of the contacts
// lies off the centre line, uphill, and its mean height is not the centre line's.
struct GroupGround {
  double Z = 0.0;
  sPoint Centre{};
  double Tilt = 0.0;
  double X = 0.0, Y = 0.0, AxisZ = 0.0;
};

bool GroupOnGround(WheelContactTable *table, bool front, GroupGround *out) {
  GatherWheelContacts(table, front);
  if (!MeanElevationAndCentre(*table, &out->Z, &out->Centre)) return false;
  out->Tilt = MeanTilt(table);
  const double a = table->Location->Angle;
  const double dx = out->Centre.x - table->LocationPoint.x, dy = out->Centre.y - table->LocationPoint.y;
  out->X = dx * std::cos(a) + dy * std::sin(a);
  out->Y = -dx * std::sin(a) + dy * std::cos(a);
  out->AxisZ = out->Z - std::tan(out->Tilt) * out->Y;
  return true;
}

// The roll of a unit pitched by slope whose ground rises across it by tan(planTilt) per plan unit: the
// roll about its own long axis, which lies pitched; it turns the across direction with it.
double RollOnSlope(double planTilt, double slope) { return std::atan(std::tan(planTilt) * std::cos(slope)); }

}  // namespace

int32_t CalculatePathPointsElevationSlopeAndTilts(PathHeader *path, bool onlyWithSurfaceFlag, PathPoint *point) {
  return CalculateUnitsElevationSlopeAndTilts(path, onlyWithSurfaceFlag, point, path ? PathUnitCount(path) - 1 : 0);
}

int32_t CalculateUnitsElevationSlopeAndTilts(PathHeader *path, bool onlyWithSurfaceFlag, PathPoint *point, int32_t lastUnit) {
  if (!path || !point) return -1;
  const int32_t units = PathUnitCount(path);
  const int32_t last = std::clamp(lastUnit, 0, std::max(units - 1, 0));
  UnitLocation *locations = PathPointUnits(point);
  for (int32_t u = 0; u <= units && units > 0; ++u) locations[u].Slope = locations[u].Tilt = locations[u].Elevation = 0.0;
  if (!LiveSlot(SLOT_GetGroundElevationAtPoint, GONE_CIVIL)) return -1;
  if (onlyWithSurfaceFlag && !(path->HostData.SurfaceFlags & 1)) return 1;
  if (!path->HostData.SurfaceCADObjectID.Valid || units == 0) return 1;
  SpineVehicle *vehicle = path->SpineVehicle;
  SpineUnit *spine = SpineVehicleUnits(vehicle);

  // First pass: the ground at each location point, the slope over one axle offset. The location after the
  // last unit is read too, so that a last unit without an axle offset has a height to slope to.
  for (int32_t u = 0; u <= std::min(units, last + 1); ++u) {
    UnitLocation &at = locations[u];
    double z = 0.0;
    if (!GroundAt(path, at.Point, &z)) continue;
    at.Elevation = z;
    if (u == units) continue;
    const double L = spine[u].EFAxleOffset;
    double z2 = 0.0;
    if (L == 0.0 || !GroundAt(path, PointAlong(at.Point, L, at.Angle), &z2) || Equal(z, z2)) continue;
    const double d = z - z2;
    if (std::fabs(d) >= std::fabs(L)) {
      // No horizontal distance keeps the length along the slope: the steepest reading there is.
      at.Slope = std::atan2(d, std::fabs(L));
      continue;
    }
    const double h = std::sqrt(L * L - d * d);
    if (!GroundAt(path, PointAlong(at.Point, std::copysign(h, L), at.Angle), &z2)) continue;
    at.Slope = std::atan2(z - z2, h);
  }
  if (vehicle->SteeredSpineUnit != 0) return 1;

  // Second pass: on the wheels, carried along the couplings.
  for (int32_t u = 0; u <= last && u < units; ++u) {
    UnitLocation &at = locations[u];
    UnitLocation &next = locations[u + 1];
    SpineUnit &unit = spine[u];
    // A unit on wheels stands on them, wherever its fixed axle lies: a rear-steered car's fixed front
    // axle at its datum gives it an effective axle offset of 0, and its body must still roll.
    const bool onWheels = unit.TotalAxlesFront > 0 || unit.TotalAxlesRear > 0;
    if (unit.EFAxleOffset != 0.0 || onWheels) {
      WheelContactTable table{};
      table.Path = path;
      table.Point = point;
      table.UnitIndex = u;
      table.Location = &at;
      table.Unit = &unit;
      table.LocationPoint = at.Point;
      table.NextLocationPoint = next.Point;
      // A unit without a rear coupling has its next location on its own: its centre line then runs
      // along its Angle, the way the next location would lie. (The floor of 1e-9 drawing units near
      // the origin is safe in any unit: a coupled next location lies a coupling's length away, never
      // within a micrometre, even in kilometres.)
      if (PlanDistance(at.Point, next.Point) <= 1e-9 * std::max(1.0, std::fabs(at.Point.x) + std::fabs(at.Point.y)))
        table.NextLocationPoint = PointAlong(at.Point, 1.0, at.Angle);
      GroupGround front, rear;
      // Heights on the unit's centre line and distances along it: the plane through the contacts,
      // followed back to the location point along the unit (its X is 0 there).
      if (u == 0) {
        if (GroupOnGround(&table, true, &front) && GroupOnGround(&table, false, &rear)) {
          at.Slope = std::atan2(front.AxisZ - rear.AxisZ, rear.X - front.X);
          at.Tilt = RollOnSlope((front.Tilt + rear.Tilt) * 0.5, at.Slope);
          at.Elevation = std::tan(at.Slope) * front.X + front.AxisZ;
        }
      } else if (GroupOnGround(&table, false, &rear)) {
        // Rear axles under the location point give no pitch: the first pass's stands.
        if (std::fabs(rear.X) > 1e-9 * std::max(1.0, std::fabs(at.Point.x) + std::fabs(at.Point.y)))
          at.Slope = std::atan2(at.Elevation - rear.AxisZ, rear.X);
        at.Tilt = RollOnSlope(rear.Tilt, at.Slope);
      }
      next.Elevation = at.Elevation - std::tan(at.Slope) * unit.RearCouplingOffset;
    } else if (unit.RearCouplingOffset != 0.0) {
      at.Slope = std::atan2(at.Elevation - next.Elevation, unit.RearCouplingOffset);
    }
  }
  return 1;
}
