/*
** The vehicle profile (AddVehicleProfile, outline kind -20; see RPT_SHPOUTLN.h): dimension lines of
** body lengths, overhangs, coupling spans and axle spacings, the articulation limits at the couplings,
** and a table of the vehicle's main figures, all as outline records in the frames of the units.
**
** Surprising on purpose:
** - The rows above and below the body alternate with the unit's index, so the dimensions of two
**   neighbouring units never share a row.
** - The body height and ground clearance come from the natural body height of the rest of the report
**   module; while that answers nothing, the two rows show 0.
*/
#include "rpt/RPT_SHPOUTLN.h"

#include "clay/CLAY_LANGUAGE.h"
#include "clay/CLAY_TEXT.h"
#include "drv/DRV_SPINEVH.h"
#include "general/GEN_NUMBERS.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int32_t kTextChars = 256;
// Fixed multiplies by this scale before the cast to a 32-bit integer, so the largest figure it can
// show is about 21474.83.
constexpr double kAngleScale = 100000.0;  // degrees x 100,000 give two decimals
constexpr double kRadiansToDegrees = 57.29577951308232;

// The buffer size goes to GetPNCoreString as sizeof, 512 for 256 characters, whereas
// GetFormatedValue and DBLongToString are handed counts of characters. Keep the two conventions
// apart when a buffer is resized.
std::u16string Text(uint32_t id, const char16_t *a1 = nullptr) {
  char16_t buffer[kTextChars];
  GetPNCoreString(id, buffer, int32_t(sizeof(buffer)), a1, nullptr, nullptr, nullptr);
  return buffer;
}

// A number shown with the two decimals of scale 100,000, without leading blanks.
std::u16string Fixed(double value, bool removeZeros) {
  // Truncation is toward zero, so 1.23456789 becomes 123456 and -1.23456789 becomes -123456. The
  // clamp on the next lines keeps the cast to int32_t within range, because converting a larger
  // double is undefined.
  const double scaled = std::trunc(value * kAngleScale);
  char16_t buffer[64];
  DBLongToString(int32_t(std::clamp(scaled, -2147483648.0, 2147483647.0)), kAngleScale, buffer, 64);
  if (removeZeros) RemoveZeros(buffer);
  std::u16string s(buffer);
  // For a string of blanks find_first_not_of returns npos. Taking the smaller of that and the size
  // yields an empty string, where substr(npos) would throw.
  return s.substr(std::min(s.find_first_not_of(u' '), s.size()));
}

std::u16string Length(PathHeader *path, int32_t selector, double value, double k) {
  char16_t buffer[kTextChars];
  GetFormatedValue(path, selector, value, k, 0, 1, buffer, kTextChars);
  return buffer;
}

// Zero and half a turn both mean that no limit is shown. The tolerance of 1e-9 radians lets a
// stored 3.1415926536 still count as half a turn.
bool Unlimited(double angle) { return angle == 0.0 || std::fabs(angle - GEN_PI) < 1e-9; }

// Holds the arguments that stay the same for one profile, so a dimension call names just its unit,
// base and positions. The pointers are borrowed and nothing is released here.
struct Profile {
  PathHeader *Path;
  SpineVehicle *Vehicle;
  SpineUnit *Units;
  ShapeOutlines *O;
  int32_t Selector;
  double H, K;

  // Callers give the two end positions, while AddDimensionLine takes a start and a length: from 2
  // to 7 is passed as start 2 and length 5. A null base with axle -1 is used for lines measured in
  // the unit's own frame.
  void Dimension(int32_t unit, const sPolarPoint *base, int32_t axle, double baseY, double from, double to,
                 double row) {
    AddDimensionLine(Path, Selector, O, unit, base, axle, baseY, from, row, to - from, H, K);
  }

  // Spacings from x along the offsets of axles, each to the next larger distinct offset.
  double Spacings(int32_t unit, const sPolarPoint *base, int32_t axle, double baseY, double x, const SpineAxle *axles,
                  int32_t n, double row, double shift) {
    // Each pass looks for the smallest offset beyond x, so the axles need not be sorted and equal
    // offsets give one line. From x = 0 with offsets 3, 1.3 and 3 the lines run 0 to 1.3 and 1.3
    // to 3, and 3 is returned. Because x grows with each line, the loop ends after at most n of
    // them.
    for (;;) {
      double next = 0.0;
      bool found = false;
      for (int32_t k = 1; k <= n; ++k) {
        const double a = axles[k].Offset.x - shift;
        if (a > x && (!found || a < next)) {
          next = a;
          found = true;
        }
      }
      // The last position reached goes back to the caller, which lets the rear axles be measured
      // from the last front axle. With no offset beyond x, the starting x comes back unchanged.
      if (!found) return x;
      Dimension(unit, base, axle, baseY, x, next, row);
      x = next;
    }
  }
};

// Units behind the first are measured from their own origin, 0. For the first unit the result is
// never above 0, because the search starts at the smaller of 0 and OverallMinX. Axle slots count
// from 1.
double FrontMost(const SpineUnit &u, bool first) {
  if (!first) return 0.0;
  double x = std::min(0.0, u.OverallMinX);
  for (int32_t k = 1; k <= u.TotalAxlesFront && k < kSpineAxleSlots; ++k) x = std::min(x, u.FrontAxles[k].Offset.x);
  return x;
}

}  // namespace

// A height of 0 switches its part off: h the dimension lines and limit labels, t the table. Bad
// arguments or a vehicle without units return -1 before anything is added.
int32_t AddVehicleProfile(PathHeader *path, SpineVehicle *vehicle, ShapeOutlines *o, int32_t selector, double h,
                          double t) {
  if (!vehicle || !o || vehicle->NumberOfSpines < 1) return -1;
  SpineUnit *units = SpineVehicleUnits(vehicle);
  const int32_t n = vehicle->NumberOfSpines;
  const double k = vehicle->DBUToDUFactor == 0.0 ? 1.0 : vehicle->DBUToDUFactor;
  Profile p{path, vehicle, units, o, selector, h, k};
  double lowest = o->MinY;
  if (h != 0.0) {
    // With MaxY 3, MinY 0 and h 1, ya is 3.4 and the upper rows lie at 5.4 and 7.0; yb is -0.4 and
    // the lower rows at -2.9, -4.5 and -6.1. The extents are read once, before lines are added, so
    // the rows stay put while o grows.
    const double ya = o->MaxY + 0.4 * h, yb = o->MinY - 0.4 * h;
    const double r1 = yb - 2.5 * h, r2 = r1 - 1.6 * h, r3 = r1 - 3.2 * h;
    lowest = r3;
    for (int32_t i = n - 1; i >= 0; --i) {
      const SpineUnit &u = units[i];
      const double row = i % 2 == 0 ? ya + 2.0 * h : ya + 3.6 * h;
      p.Dimension(i, nullptr, -1, ya, u.BodyMinX, u.BodyMinX + u.BodyLength, row);
      // One overhang line at most is drawn per unit, for the longer end: front 0.3 and rear 0.8
      // gives the rear one, and equal ends also take the rear. It shares the row of the body
      // length, since the two spans meet end to end.
      if (u.OverallLength != u.BodyLength && u.BodyMinX != 0.0 && u.OverallMaxX != u.BodyMaxX) {
        const double front = u.BodyMinX - u.OverallMinX, rear = u.OverallMaxX - u.BodyMaxX;
        if (front > rear)
          p.Dimension(i, nullptr, -1, ya, u.OverallMinX, u.BodyMinX, row);
        else
          p.Dimension(i, nullptr, -1, ya, u.BodyMaxX, u.OverallMaxX, row);
      }
    }
    for (int32_t i = 0; i < n; ++i) {
      const SpineUnit &u = units[i];
      const double start = FrontMost(u, i == 0);
      // The last unit gets no coupling dimension. The others skip it when the coupling lies at the
      // rear end or exactly at an axle offset.
      if (i + 1 < n && u.RearCouplingOffset != u.OverallMaxX) {
        bool axleAtCoupling = false;
        for (int32_t a = 1; a <= u.TotalAxlesFront && a < kSpineAxleSlots; ++a)
          axleAtCoupling |= u.FrontAxles[a].Offset.x == u.RearCouplingOffset;
        for (int32_t a = 1; a <= u.TotalAxlesRear && a < kSpineAxleSlots; ++a)
          axleAtCoupling |= u.RearAxles[a].Offset.x == u.RearCouplingOffset;
        if (!axleAtCoupling) p.Dimension(i, nullptr, -1, yb, start, u.RearCouplingOffset, r1);
      }
      if (i > 0) {
        struct Limit {
          double angle;
          uint32_t text;
          double row;
        };
        // A unit's limits concern its coupling to the unit ahead, hence none for unit 0. The two
        // labels use separate rows, r1 and r2, so both can be shown for one coupling.
        for (const Limit &l : {Limit{u.MaxArticulationAngle, 10552, r1}, Limit{u.MaxVerticalArticulationAngle, 10551, r2}}) {
          if (Unlimited(l.angle)) continue;
          const std::u16string label = Text(10550) + Fixed(l.angle * kRadiansToDegrees, true) + Text(l.text);
          AddOutlineLabel(o, i, 0, nullptr, -1, 0, 0.1 * h, l.row + 1.1 * h, 0.0, double(label.size()) * h, h, 0,
                          label.c_str());
        }
      }
      // Axle spacings: a pivoting set gets one line to its pivot; its axles are measured from the pivot
      // on the other row of the pair and turn with the set.
      const double row = i % 2 == 0 ? r2 : r3, other = i % 2 == 0 ? r3 : r2;
      double x = start;
      // Front must come before rear: x carries on from one group into the next.
      for (const bool front : {true, false}) {
        const int32_t type = front ? u.AxleTypeFront : u.AxleTypeRear;
        const SpineAxle *axles = front ? u.FrontAxles : u.RearAxles;
        const int32_t count = std::clamp(front ? u.TotalAxlesFront : u.TotalAxlesRear, 0, kSpineAxleSlots - 1);
        if (type == -26 || type == -22) {
          const double pivot = front ? u.FrontAxlePivotOffset : u.RearAxlePivotOffset;
          // A pivot that does not lie beyond x gets no line and leaves x where it was, which
          // avoids a dimension of zero or negative length.
          if (pivot > x) {
            p.Dimension(i, nullptr, -1, yb, x, pivot, row);
            x = pivot;
          }
          sPolarPoint base{};
          XYZToPolar(pivot, 0.0, 0.0, &base);
          // Passing the pivot as shift turns offsets into distances from it: an axle at 6.5 with
          // its pivot at 6 is measured as 0.5. Axles are numbered through both groups, so with two
          // front axles the rear set starts at 3.
          p.Spacings(i, &base, front ? 1 : u.TotalAxlesFront + 1, yb, 0.0, axles, count, other, pivot);
        } else {
          x = p.Spacings(i, nullptr, -1, yb, x, axles, count, row, 0.0);
        }
      }
    }
  }
  if (t == 0.0) return 1;

  // The table of main figures.
  struct Row {
    std::u16string caption, value;
  };
  std::vector<Row> rows;
  double height = 0.0, clearance = 0.0;
  CaluclateSpineVehiclesNuturalBodyHeight(path, 0, &height, &clearance);
  rows.push_back(Row{Text(10553), Length(path, selector, vehicle->OverallLength, k)});
  rows.push_back(Row{Text(10554), Length(path, selector, vehicle->OverallWidth, k)});
  rows.push_back(Row{Text(10555), Length(path, selector, height, k)});
  rows.push_back(Row{Text(10556), Length(path, selector, clearance, k)});
  bool anyAxle = false, differ = false;
  double track = 0.0, firstTrack = 0.0;
  for (int32_t i = 0; i < n; ++i)
    for (const bool front : {true, false}) {
      const SpineAxle *axles = front ? units[i].FrontAxles : units[i].RearAxles;
      const int32_t count = std::clamp(front ? units[i].TotalAxlesFront : units[i].TotalAxlesRear, 0, kSpineAxleSlots - 1);
      for (int32_t a = 1; a <= count; ++a) {
        // The first axle sets both values, so the later comparisons have a real track to start
        // from. Tracks of 2.0, 2.5 and 2.0 set differ and show 2.5 under caption 10557; equal
        // tracks use 10549. Without axles the row is left out.
        if (!anyAxle) firstTrack = track = axles[a].Track;
        anyAxle = true;
        differ |= axles[a].Track != firstTrack;
        track = std::max(track, axles[a].Track);
      }
    }
  if (anyAxle) rows.push_back(Row{Text(differ ? 10557 : 10549), Length(path, selector, track, k)});
  // An index outside the units leaves out the lock time and steering rows.
  const int32_t su = vehicle->SteeredSpineUnit;
  if (su >= 0 && su < n) {
    const SpineUnit &u = units[su];
    auto time = [](double seconds) {
      const std::u16string value = Fixed(seconds, false);
      return Text(10559, value.c_str());
    };
    if (u.LtoLTime[0] == u.LtoLTime[1]) {
      rows.push_back(Row{Text(10558), time(u.LtoLTime[0])});
    } else {
      rows.push_back(Row{Text(10560), time(u.LtoLTime[0])});
      rows.push_back(Row{Text(10561), time(u.LtoLTime[1])});
    }
    auto degrees = [](double radians) { return Fixed(radians * kRadiansToDegrees, false) + u"\u00B0"; };
    if (!u.AutoCalcSteering)
      rows.push_back(Row{Text(10548), degrees(u.MaxVirtualSteeringAngle)});
    else if (u.AutoCalcType == -2)
      rows.push_back(Row{Text(10562), Length(path, selector, u.TurnRadius, k)});
    else if (u.AutoCalcType == -1)
      rows.push_back(Row{Text(10563), Length(path, selector, u.TurnRadius, k)});
    else if (u.AutoCalcType == -3)
      rows.push_back(Row{Text(10547), degrees(u.UserMaxLockAngle)});
  }
  size_t longest = 0;
  for (const Row &r : rows) longest = std::max(longest, r.caption.size());
  const int32_t language = CurrentUILanguageID();
  // The value column starts after the longest caption plus two characters. With 20 characters and
  // t = 0.5 that is 11 units, or 19.25 for the four language numbers that use the wider factor.
  const double wide = language == 7 || language == 11 || language == 12 || language == 13 ? 1.75 : 1.0;
  const double x0 = FrontMost(units[0], true), x1 = x0 + double(longest + 2) * t * wide;
  double y = lowest - 3.2 * t;
  // y is captured by reference, so lowering it once per row moves the caption and its value
  // together.
  auto label = [&](double x, const std::u16string &text) {
    AddOutlineLabel(o, 0, 0, nullptr, -1, 0, x, y, 0.0, double(text.size()) * t, t, 1, text.c_str());
  };
  label(x0, vehicle->VehicleName);
  for (const Row &r : rows) {
    y -= 1.25 * t;
    label(x0, r.caption);
    label(x1, r.value);
  }
  return 1;
}
