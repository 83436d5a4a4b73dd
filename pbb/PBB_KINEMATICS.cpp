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
#include "clay/CLAY_STUBS.h"
#include "db/DB_OBJATTRIB.h"
#include "db/DB_OBJMAP.h"
#include "dwg/DWG_pline.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "general/GEN_LINES.h"
#include "pbb/PBB_MEMORY.h"
#include "platform/win/WinString.h"
#include "rpt/RPT_SHPOUTLN.h"
#include "rpt/RPT_safetybox.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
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

// The turns a head's first leg may take, kept from the other head by the fork leg's gap limits
// (relative to the fork's direction); false when entry is no head of a double-headed bridge.
bool HeadGapRange(const BridgeLegPosition *entry, double *lo, double *hi) {
  const BridgeLegPosition *parent = entry->Parent;
  if (!parent || !parent->Leg || !(parent->Leg->Flags & LEG_Fork) || !parent->FirstChild || !parent->SecondChild)
    return false;
  if (entry != parent->FirstChild && entry != parent->SecondChild) return false;
  const BridgeLegLimits *gap = &parent->Leg->DoubleHeadedGapLimits;
  const bool defined = AnyLegLimitDefined(gap) != 0;
  const double gmin = defined ? LimitRadians(gap, 0) : 0.0;
  const double outerMax = defined ? LimitRadians(gap, 1) : 0.0;
  const double gmax = outerMax == 0.0 ? GEN_TWO_PI : std::max(outerMax, gmin);
  if (entry == parent->FirstChild) {
    const double s = parent->SecondChild->HorizontalAngle;
    *lo = s + gmin, *hi = s + gmax;
  } else {
    const double s = parent->FirstChild->HorizontalAngle;
    *lo = s - gmax, *hi = s - gmin;
  }
  return true;
}

void MovePoint(const sPoint &from, double distance, double direction, sPoint *out) {
  *out = sPoint{from.x + distance * std::cos(direction), from.y + distance * std::sin(direction), from.z};
}

std::u16string TextOrEmpty(const sChar *s) {
  const char16_t *p = s ? sCharPtr(s) : nullptr;
  return p ? p : u"";
}

// Tells the user which door a bridge cannot reach; quiet while the stand is a drag copy.
void ReportUnreachableDoor(const AirportStand *stand, const AirportStandBoardingBridge *bridge,
                           const AirportStandAircraft *aircraft, const AirportStandObjectAttrib *door) {
  if (stand->HostData.EditedInDrag || stand->HostData.Preview) return;
  std::u16string doorName = TextOrEmpty(door->Data.Name);
  if (doorName.empty()) doorName = TextOrEmpty(door->Data.Text);
  std::u16string bridgeName = TextOrEmpty(bridge->Head.Name);
  if (bridgeName.empty()) bridgeName = WFormatString(u"%d", int(bridge->Head.UniqueID));
  const std::u16string text =
      WFormatString(u"Boarding bridge %ls cannot reach door %ls of aircraft %ls: the bridge stays parked.",
                    bridgeName.c_str(), doorName.c_str(), TextOrEmpty(aircraft->Name).c_str());
  DisplayCADText(text.c_str());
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
  for (int32_t j = kAircraftDoorSlots - 1; j >= 0; --j) {
    AircraftDockedBridge &d = aircraft->DockedBridges[j];
    if (d.DockedDoors == 0) continue;
    auto *bridge = static_cast<AirportStandBoardingBridge *>(FindStandItemByUniqueID(&stand->BoardingBridges, d.BridgeUniqueID));
    const AirportStandObjectAttrib *attribute = StandDockedDoor(aircraft, &d);
    if (!bridge || !attribute) continue;
    sPoint doorPoint{};
    double approach = 0.0;
    StandDoorPose(stand, line, stop, attribute, &doorPoint, &approach);
    // The lowest assignment decides; a door the bridge cannot reach leaves it parked and the entry not valid.
    d.Valid = DockBridgeToDoor(stand, bridge, d.DockedLegPossitions, &doorPoint, approach) == 1 ? 1 : 0;
    if (!d.Valid) ReportUnreachableDoor(stand, bridge, aircraft, attribute);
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

// ---- Docking search ---------------------------------------------------------------------------------------
//
// The cab reaches the door facing it when the buffer's base (the end of the buffer's parent leg) stands
// at Q = door + buffer plan length along the approach and the parent leg points where the buffer may
// turn to face the door. For a given pose of every leg before the parent and a given buffer length, the
// parent leg can put its end anywhere in a sector about its base: its plan lengths by its length limits,
// its directions by its angle limits intersected with the directions from which the buffer, within its
// own limits, faces the door. The distance from Q to that sector is exact and is 0 exactly when the pose
// docks, so the search runs over the other legs' angles and lengths and the buffer's length only: a grid
// over all of them, then a compass search from the best points of the grid when no grid point docks.

constexpr double kTwoPi = 2.0 * GEN_PI;
// Grid points of the search over all free values together, and the starts refined after it.
constexpr double kSearchGridPoints = 4096.0;
constexpr int32_t kSearchMaxGridPoints = 20000;
constexpr int32_t kSearchRefinedStarts = 8;
// A pose docks when its cab lies within this of the door (metres).
constexpr double kDockedTolerance = 1.0e-6;

double Turn(double a) {  // [0, 2 pi)
  double t = std::fmod(a, kTwoPi);
  if (t < 0) t += kTwoPi;
  return t >= kTwoPi ? 0.0 : t;
}

// The representative of angle a within [lo, hi] (the nearer end when a falls outside by rounding).
double IntoRange(double a, double lo, double hi) {
  const double x = lo + Turn(a - lo);
  if (x <= hi) return x;
  return x - hi < lo + kTwoPi - x ? hi : lo;
}

struct Interval {
  double lo, hi;
  bool Empty() const { return !(lo <= hi); }
  double Width() const { return hi - lo; }
};

// A circular range of directions: start and width (a full turn or more: every direction).
struct Arc {
  double start, width;
};

// The common directions of a and b: none, one or two arcs.
int32_t Intersect(const Arc &a, const Arc &b, Arc out[2]) {
  if (a.width >= kTwoPi) {
    out[0] = b;
    return 1;
  }
  if (b.width >= kTwoPi) {
    out[0] = a;
    return 1;
  }
  const double o = Turn(b.start - a.start);
  int32_t n = 0;
  for (double shift : {o, o - kTwoPi}) {
    const double lo = std::max(0.0, shift), hi = std::min(a.width, shift + b.width);
    if (lo <= hi) out[n++] = Arc{a.start + lo, hi - lo};
  }
  return n;
}

// The turn that brings two disjoint arcs together.
double ArcGap(const Arc &a, const Arc &b) {
  return std::min(Turn(b.start - (a.start + a.width)), Turn(a.start - (b.start + b.width)));
}

// The point of the sector {base + r (cos t, sin t): r in [r0, r1], t in arc} nearest q: its direction
// and plan length, and the distance.
struct SectorPoint {
  double direction, length, distance;
};
SectorPoint NearestInSector(const sPoint &base, const Arc &arc, double r0, double r1, const sPoint &q) {
  const double dx = q.x - base.x, dy = q.y - base.y, d = std::hypot(dx, dy);
  if (d > 0.0) {
    const double phi = std::atan2(dy, dx), off = Turn(phi - arc.start);
    if (off <= arc.width) {
      const double r = std::clamp(d, r0, r1);
      return {arc.start + off, r, std::fabs(d - r)};
    }
  }
  SectorPoint best{arc.start, r0, std::numeric_limits<double>::infinity()};
  for (double t : {arc.start, arc.start + arc.width}) {
    const double ux = std::cos(t), uy = std::sin(t);
    const double r = std::clamp(dx * ux + dy * uy, r0, r1);
    const double distance = std::hypot(dx - r * ux, dy - r * uy);
    if (distance < best.distance) best = {t, r, distance};
  }
  return best;
}

class DockingSearch {
 public:
  DockingSearch(AirportStand *stand, AirportStandBoardingBridge *bridge, BridgeLegPosition *chain,
                BridgeLegPosition *buffer, const sPoint &door, double approach)
      : stand_(stand), bridge_(bridge), chain_(chain), buffer_(buffer), door_(door), approach_(approach),
        metre_(kLibraryMetre * StandUnitFactor(stand)) {
    for (BridgeLegPosition *e = buffer->Parent; e; e = e->Parent) path_.insert(path_.begin(), e);
    const double f = StandUnitFactor(stand);
    for (BridgeLegPosition *e : path_) {
      const BoardingBridgeLeg *leg = e->Leg;
      Leg l{};
      l.plan = std::cos(e->VerticalAngle);
      l.angle = AngleRange(e);
      l.length = AnyLegLimitDefined(&leg->LengthLimits)
                     ? Interval{GetLegLimitOuter(&leg->LengthLimits, 0) * f, GetLegLimitOuter(&leg->LengthLimits, 1) * f}
                     : Interval{e->Length, e->Length};
      valid_ = valid_ && !l.angle.Empty() && !l.length.Empty() && l.plan > 0.0 && l.length.lo >= 0.0;
      legs_.push_back(l);
    }
    const BoardingBridgeLeg *leg = buffer->Leg;
    bufferPlan_ = std::cos(buffer->VerticalAngle);
    bufferLength_ = AnyLegLimitDefined(&leg->BufferLengthLimits)
                        ? Interval{GetLegLimitOuter(&leg->BufferLengthLimits, 0) * f,
                                   GetLegLimitOuter(&leg->BufferLengthLimits, 1) * f}
                        : Interval{buffer->Length, buffer->Length};
    // Without angle limits the buffer turns freely to face the door.
    bufferTurn_ = AnyLegLimitDefined(&leg->BufferHorizontalAngleLimits)
                      ? Interval{LimitRadians(&leg->BufferHorizontalAngleLimits, 0),
                                 LimitRadians(&leg->BufferHorizontalAngleLimits, 1)}
                      : Interval{-GEN_PI, GEN_PI};
    valid_ = valid_ && !path_.empty() && !bufferLength_.Empty() && !bufferTurn_.Empty() && bufferPlan_ > 0.0;
    // The free values: every leg before the buffer's parent, its angle and length; the buffer's length.
    for (size_t i = 0; i + 1 < legs_.size(); ++i) {
      if (legs_[i].angle.Width() > 0) free_.push_back({&legs_[i].angle, ParkedValue(legs_[i].angle, path_[i]->HorizontalAngle)});
      if (legs_[i].length.Width() > 0) free_.push_back({&legs_[i].length, ParkedValue(legs_[i].length, path_[i]->Length)});
    }
    if (bufferLength_.Width() > 0) free_.push_back({&bufferLength_, ParkedValue(bufferLength_, buffer->Length)});
  }

  // Poses the chain at a docked pose and answers true; false when no pose within the limits docks.
  bool Solve() {
    if (!valid_) return false;
    const size_t k = free_.size();
    std::vector<double> best;
    double bestValue = std::numeric_limits<double>::infinity();
    if (k == 0) {
      best = {};
      bestValue = Miss(best, nullptr);
    } else {
      std::vector<std::pair<double, std::vector<double>>> starts;
      double nearest = std::numeric_limits<double>::infinity();
      ForEachGridPoint(k, [&](const std::vector<double> &t) {
        const double miss = Miss(t, nullptr);
        if (miss <= 0.0) {
          // Of the docked grid poses the one nearest the parked pose.
          double gap = 0;
          for (size_t i = 0; i < k; ++i) gap += (t[i] - free_[i].parked) * (t[i] - free_[i].parked);
          if (gap < nearest) nearest = gap, best = t, bestValue = 0.0;
        } else if (bestValue > 0.0) {
          starts.push_back({miss, t});
        }
      });
      if (bestValue > 0.0) {
        std::sort(starts.begin(), starts.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        if (starts.size() > size_t(kSearchRefinedStarts)) starts.resize(size_t(kSearchRefinedStarts));
        for (auto &[miss, t] : starts) {
          const double refined = Refine(&t, miss);
          if (refined < bestValue) bestValue = refined, best = t;
          if (bestValue <= kDockedTolerance * metre_) break;
        }
      }
    }
    if (!(bestValue <= kDockedTolerance * metre_)) return false;
    Pose pose{};
    Miss(best, &pose);
    return Apply(best, pose);
  }

 private:
  struct Leg {
    Interval angle, length;
    double plan;
  };
  struct Free {
    Interval *range;
    double parked;  // the parked value's place in the range, 0..1
  };
  struct Pose {
    SectorPoint last;
    double baseDirection, bufferLength;
  };

  // The leg's angle range: its limits (and a double head's gap to the other head), or its own angle
  // when it has none.
  Interval AngleRange(const BridgeLegPosition *e) const {
    const BoardingBridgeLeg *leg = e->Leg;
    if (!AnyLegLimitDefined(&leg->HorizontalAngleLimits)) return {e->HorizontalAngle, e->HorizontalAngle};
    Interval r{LimitRadians(&leg->HorizontalAngleLimits, 0), LimitRadians(&leg->HorizontalAngleLimits, 1)};
    double gapLo = 0.0, gapHi = 0.0;
    if (HeadGapRange(e, &gapLo, &gapHi)) r = {std::max(r.lo, gapLo), std::min(r.hi, gapHi)};
    return r;
  }

  static double ParkedValue(const Interval &r, double value) {
    return std::clamp((value - r.lo) / r.Width(), 0.0, 1.0);
  }
  double Value(const std::vector<double> &t, size_t i) const {
    const Interval &r = *free_[i].range;
    return r.lo + std::clamp(t[i], 0.0, 1.0) * r.Width();
  }

  // How far the cab of the pose t misses the door (0: it docks). pose receives the parent leg's end.
  double Miss(const std::vector<double> &t, Pose *pose) const {
    size_t next = 0;
    sPoint base = bridge_->Head.Location;
    double direction = bridge_->CillAngle;
    for (size_t i = 0; i + 1 < legs_.size(); ++i) {
      const Leg &l = legs_[i];
      const double h = l.angle.Width() > 0 ? Value(t, next++) : l.angle.lo;
      const double length = l.length.Width() > 0 ? Value(t, next++) : l.length.lo;
      direction += h;
      MovePoint(base, l.plan * length, direction, &base);
    }
    const double bufferLength = bufferLength_.Width() > 0 ? Value(t, next++) : bufferLength_.lo;
    sPoint q{};
    MovePoint(door_, bufferPlan_ * bufferLength, approach_, &q);
    const Leg &last = legs_.back();
    const Arc turns{direction + last.angle.lo, std::min(last.angle.Width(), kTwoPi)};
    // Buffer turn = approach + pi - direction of the parent leg, within the buffer's limits.
    const Arc facing{approach_ + GEN_PI - bufferTurn_.hi, std::min(bufferTurn_.Width(), kTwoPi)};
    const double r0 = last.plan * last.length.lo, r1 = last.plan * last.length.hi;
    Arc both[2];
    const int32_t n = Intersect(turns, facing, both);
    SectorPoint nearest{0, 0, std::numeric_limits<double>::infinity()};
    for (int32_t i = 0; i < n; ++i) {
      const SectorPoint p = NearestInSector(base, both[i], r0, r1, q);
      if (p.distance < nearest.distance) nearest = p;
    }
    double miss = nearest.distance;
    if (n == 0) {
      nearest = NearestInSector(base, turns, r0, r1, q);
      miss = nearest.distance + ArcGap(turns, facing) * std::max(r1, metre_) + metre_ * kDockedTolerance;
    }
    if (pose) *pose = Pose{nearest, direction, bufferLength};
    return miss;
  }

  // Visits every point of a grid over the free values (scaled to 0..1), ends included.
  template <typename Visit>
  void ForEachGridPoint(size_t k, Visit visit) const {
    const int32_t m = std::max(2, int32_t(std::pow(kSearchGridPoints, 1.0 / double(k))));
    std::vector<double> t(k, 0.0);
    if (std::pow(double(m), double(k)) > kSearchMaxGridPoints) {
      // Too many values for a grid: as many points of a fixed pseudo-random sequence.
      uint64_t state = 0x9E3779B97F4A7C15ull;
      for (int32_t n = 0; n < kSearchMaxGridPoints; ++n) {
        for (double &v : t) {
          state = state * 6364136223846793005ull + 1442695040888963407ull;
          v = double(state >> 11) / 9007199254740992.0;
        }
        visit(t);
      }
      return;
    }
    std::vector<int32_t> index(k, 0);
    while (true) {
      for (size_t i = 0; i < k; ++i) t[i] = double(index[i]) / double(m - 1);
      visit(t);
      size_t i = 0;
      while (i < k && ++index[i] == m) index[i++] = 0;
      if (i == k) break;
    }
  }

  // Compass search from t: steps along each value, halved until they are too small to matter.
  double Refine(std::vector<double> *t, double miss) const {
    const double tolerance = kDockedTolerance * metre_;
    for (double step = 0.5 / std::pow(kSearchGridPoints, 1.0 / double(t->size())); step > 1e-14 && miss > tolerance;) {
      bool moved = false;
      for (size_t i = 0; i < t->size() && miss > tolerance; ++i) {
        for (double sign : {1.0, -1.0}) {
          std::vector<double> trial = *t;
          trial[i] = std::clamp(trial[i] + sign * step, 0.0, 1.0);
          const double m = Miss(trial, nullptr);
          if (m < miss) {
            miss = m;
            *t = trial;
            moved = true;
            break;
          }
        }
      }
      if (!moved) step /= 2;
    }
    return miss;
  }

  // Sets the chain to the pose t, runs the forward pass and checks that the cab is at the door facing it.
  bool Apply(const std::vector<double> &t, const Pose &pose) {
    size_t next = 0;
    for (size_t i = 0; i + 1 < legs_.size(); ++i) {
      const Leg &l = legs_[i];
      path_[i]->HorizontalAngle = l.angle.Width() > 0 ? Value(t, next++) : l.angle.lo;
      path_[i]->Length = l.length.Width() > 0 ? Value(t, next++) : l.length.lo;
    }
    const Leg &last = legs_.back();
    BridgeLegPosition *parent = path_.back();
    parent->HorizontalAngle = last.angle.Width() > 0 ? IntoRange(pose.last.direction - pose.baseDirection, last.angle.lo, last.angle.hi)
                                                     : last.angle.lo;
    parent->Length = last.length.Width() > 0 ? std::clamp(pose.last.length / last.plan, last.length.lo, last.length.hi)
                                             : last.length.lo;
    buffer_->Length = pose.bufferLength;
    buffer_->HorizontalAngle = IntoRange(approach_ + GEN_PI - (pose.baseDirection + parent->HorizontalAngle),
                                         bufferTurn_.lo, bufferTurn_.hi);
    CalcBridgeLegPositions(stand_, bridge_, &chain_[0], bridge_->CillHeight, bridge_->CillAngle, &bridge_->Head.Location);
    const double miss = std::hypot(buffer_->RotundaPoint.x - door_.x, buffer_->RotundaPoint.y - door_.y);
    return miss <= kDockedTolerance * 1000.0 * metre_ && std::fabs(modAngle(buffer_->Angle - approach_ - GEN_PI)) <= 1e-6;
  }

  AirportStand *stand_;
  AirportStandBoardingBridge *bridge_;
  BridgeLegPosition *chain_, *buffer_;
  sPoint door_;
  double approach_, metre_;
  std::vector<BridgeLegPosition *> path_;  // entry 0 .. the buffer's parent
  std::vector<Leg> legs_;
  std::vector<Free> free_;
  Interval bufferLength_{}, bufferTurn_{};
  double bufferPlan_ = 1.0;
  bool valid_ = true;
};

}  // namespace

AirportStandObjectAttrib *StandDockedDoor(const AirportStandAircraft *aircraft, const AircraftDockedBridge *entry) {
  if (!aircraft || !entry) return nullptr;
  for (const AircraftDoorAssignment &door : aircraft->Doors) {
    if (!door.DoorAttribUniqueID || door.BridgeUniqueID != entry->BridgeUniqueID) continue;
    if (void *found = FindStandItemByUniqueID(&aircraft->Attributes, door.DoorAttribUniqueID))
      return static_cast<AirportStandObjectAttrib *>(found);
  }
  return nullptr;
}

int32_t StandDoorPose(const AirportStand *stand, const AirportStandCentreLine *line, const AirportStandStopPoint *stop,
                      const AirportStandObjectAttrib *door, sPoint *point, double *approach) {
  if (!line || !stop || !door || !point || !approach) return 0;
  const double f = StandUnitFactor(stand);
  sPoint stopPoint{};
  MovePoint(line->Head.Location, stop->Offset, line->Angle, &stopPoint);
  const double x = door->Data.X * f, y = door->Data.Y * f;
  MovePoint(stopPoint, std::hypot(x, y), std::atan2(y, x) + line->Angle, point);
  const double side = door->Data.Y > 0 ? GEN_HALF_PI : -GEN_HALF_PI;
  *approach = door->Data.Angle * kRadiansPerLibraryAngle + side + line->Angle;
  return 1;
}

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
    double gapLo = 0.0, gapHi = 0.0;
    // The first head is pushed up from the other head's side, the second down from it.
    if (HeadGapRange(entry, &gapLo, &gapHi))
      r = entry == entry->Parent->FirstChild ? std::min(std::max(r, gapLo), gapHi) : std::max(std::min(r, gapHi), gapLo);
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
  if (!bridge || !chain || !doorPoint) return 0;
  ParkBoardingBridge(stand, bridge, chain);
  BridgeLegPosition *buffer = nullptr;
  for (int32_t i = 0; i < kBridgeLegPositions && !buffer; ++i) {
    BridgeLegPosition *e = &chain[i];
    if (!e->Parent && !e->FirstChild && !e->SecondChild) break;
    if (e->IsCabinBuffer) buffer = e;
  }
  if (!buffer || !buffer->Parent) return 0;
  DockingSearch search(stand, bridge, chain, buffer, *doorPoint, approach);
  if (search.Solve()) return 1;
  ParkBoardingBridge(stand, bridge, chain);
  return 0;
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
