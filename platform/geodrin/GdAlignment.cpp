/*
** Alignments (fixed lines and fixed curves, stations, closest points, fingerprints), profiles (fixed
** tangents between station-elevation points) and profile views (data only).
**
** A fixed curve is kept as its centre and signed radius (positive: anticlockwise); its sweep follows from
** the angles of its ends about the centre, taken in the curve's sense.
*/
#include "platform/geodrin/GdFields.h"

#include "general/GEN_CRC32.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdGi.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

// Turns stations into points and back by walking an alignment's elements in stored order: a
// station is the start station plus the lengths of the elements before it plus the distance along
// its own element. PointAlong and ClosestAlong measure that distance as GdAlignmentElement::length
// does, so the three must change together. Profiles work differently: their tangents hold absolute
// stations, and tangentAt picks the one that elevationAt and gradeAt then interpolate. The setters
// and add methods store a value only after their checks have passed, so a refused call leaves the
// geometry and names as they were.
GD_DEFINE_MEMBERS(GdAlignment)
GD_DEFINE_MEMBERS(GdProfile)
GD_DEFINE_MEMBERS(GdProfileView)
GD_DEFINE_FILING(GdAlignment, VdDbEntity)
GD_DEFINE_FILING(GdProfile, VdDbEntity)
GD_DEFINE_FILING(GdProfileView, VdDbObject)

void GdFingerPrint::add(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, 8);
  uint8_t bytes[8];
  // The bytes go in lowest first whatever the machine's byte order, so a fingerprint is the same
  // everywhere. The bit pattern counts, not the numeric value: 0.0 and -0.0 give different
  // fingerprints.
  for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(bits >> (8 * i));
  UpdateCRC32(&state_, bytes, 8);
}
void GdFingerPrint::add(int32_t value) {
  const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(uint32_t(value) >> 24)};
  UpdateCRC32(&state_, bytes, 4);
}
void GdFingerPrint::add(const std::u16string &text) {
  // The length goes in first so that neighbouring texts cannot run together: "ab" then "c" differs
  // from "a" then "bc".
  add(int32_t(text.size()));
  for (char16_t c : text) {
    const uint8_t bytes[2] = {uint8_t(c), uint8_t(c >> 8)};
    UpdateCRC32(&state_, bytes, 2);
  }
}

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The sweep of a curve in its sense, in (0, 2 pi].
double Sweep(const GdAlignmentElement &e) {
  const double a0 = std::atan2(e.start.y - e.centre.y, e.start.x - e.centre.x);
  const double a1 = std::atan2(e.end.y - e.centre.y, e.end.x - e.centre.x);
  // The sign of the radius picks the direction of travel. With the centre at the origin, start
  // (1,0) and end (0,1), a positive radius gives pi/2; a negative one gives -pi/2, which the loop
  // below raises to 3 pi/2. Equal end angles count as a full turn, not as nothing.
  double sweep = e.radius > 0 ? a1 - a0 : a0 - a1;
  while (sweep <= 0) sweep += kTwoPi;
  while (sweep > kTwoPi) sweep -= kTwoPi;
  return sweep;
}

// The point at distance d along an element.
VdGePoint3d PointAlong(const GdAlignmentElement &e, double d) {
  const double length = e.length();
  if (!e.curve) {
    // A line of no length answers its start instead of dividing by zero.
    const double t = length > 0 ? d / length : 0.0;
    return {e.start.x + (e.end.x - e.start.x) * t, e.start.y + (e.end.y - e.start.y) * t, 0.0};
  }
  const double r = std::fabs(e.radius);
  // Arc length over radius is the angle travelled, subtracted for a clockwise curve: radius -10
  // and d = 5 pi turn a quarter clockwise from the start.
  const double a = std::atan2(e.start.y - e.centre.y, e.start.x - e.centre.x) + (e.radius > 0 ? d : -d) / r;
  return {e.centre.x + r * std::cos(a), e.centre.y + r * std::sin(a), 0.0};
}

// The distance along an element of its point closest to (x, y), ends included.
double ClosestAlong(const GdAlignmentElement &e, double x, double y) {
  const double length = e.length();
  if (!e.curve) {
    const double dx = e.end.x - e.start.x, dy = e.end.y - e.start.y;
    const double squared = dx * dx + dy * dy;
    if (squared == 0) return 0.0;
    // Projects the point on the line and holds the result between the ends. For a line from (0,0)
    // to (10,0) and the point (13,4), 130 / 100 = 1.3 becomes 1, so the distance along is 10.
    const double t = std::clamp(((x - e.start.x) * dx + (y - e.start.y) * dy) / squared, 0.0, 1.0);
    return t * length;
  }
  const double a0 = std::atan2(e.start.y - e.centre.y, e.start.x - e.centre.x);
  const double ap = std::atan2(y - e.centre.y, x - e.centre.x);
  // The angle from the start to the point, taken in the curve's sense and brought into [0, 2 pi)
  // so that it compares directly with the sweep.
  double along = e.radius > 0 ? ap - a0 : a0 - ap;
  while (along < 0) along += kTwoPi;
  while (along >= kTwoPi) along -= kTwoPi;
  // Within the sweep the closest point lies on the ray from the centre, so only the angle matters:
  // at radius 10, a point 45 degrees past the start gives 7.85 however far from the centre it is.
  if (along * std::fabs(e.radius) <= length) return along * std::fabs(e.radius);
  // Beyond the sweep: the nearer end.
  const double toStart = std::hypot(x - e.start.x, y - e.start.y), toEnd = std::hypot(x - e.end.x, y - e.end.y);
  // Equal distances go to the start.
  return toEnd < toStart ? length : 0.0;
}

}  // namespace

double GdAlignmentElement::length() const {
  if (!curve) return std::hypot(end.x - start.x, end.y - start.y);
  return std::fabs(radius) * Sweep(*this);
}

// ---- alignment ------------------------------------------------------------------------------------------

void GdAlignment::setName(const std::u16string &name) {
  GdWrite(this, u"Alignment.SetName", name);
  if (name.empty()) GdThrow(u"An alignment needs a name.");
  // The alignment's own id is skipped, so setting its present name again is accepted. Without a
  // database document there is nothing to compare with and just the empty name is refused.
  if (const VdDbObjectId document = GdDocument::idOf(database()); !document.isNull())
    for (const VdDbObjectId &id : GdOpen<GdDocument>(document, VdOpenMode::kForRead)->alignments())
      if (id != objectId() && GdSameName(GdAlignment::cast(database()->objectAt(id.handle))->name(), name))
        GdThrow(u"The alignment name is already used.");
  name_ = name;
}
void GdAlignment::setStyleId(const VdDbObjectId &style) {
  GdWrite(this, u"Alignment.SetStyle");
  style_ = style;
}
void GdAlignment::setLabelSetId(const VdDbObjectId &labelSet) {
  GdWrite(this, u"Alignment.SetLabelSet");
  labelSet_ = labelSet;
}
int32_t GdAlignment::alignmentType() const {
  GdEnter(u"Alignment.Type", this);
  return type_;
}
void GdAlignment::setAlignmentType(int32_t type) {
  GdWrite(this, u"Alignment.SetType", GdNumber(type));
  if (type < 1 || type > 4) GdThrow(u"No such alignment type.");
  type_ = type;
}
double GdAlignment::startStation() const { return startStation_; }
void GdAlignment::setStartStation(double station) {
  GdWrite(this, u"Alignment.SetStartStation", GdNumber(station));
  // A start that is not finite would spread into each station computed from it.
  if (!std::isfinite(station)) GdThrow(u"The station is not a number.");
  startStation_ = station;
}

void GdAlignment::clearEntities() {
  GdWrite(this, u"Alignment.ClearEntities");
  elements_.clear();
}

// Heights are dropped. The line need not begin where the previous element ended: stations run on
// by length alone, so a gap between elements takes up no station.
void GdAlignment::addFixedLine(const VdGePoint3d &start, const VdGePoint3d &end) {
  GdWrite(this, u"Alignment.AddFixedLine",
          GdNumber(start.x) + u"," + GdNumber(start.y) + u" " + GdNumber(end.x) + u"," + GdNumber(end.y));
  // One sum tests all four coordinates, since a NaN or an infinity in any of them leaves the sum
  // not finite.
  if (!std::isfinite(start.x + start.y + end.x + end.y)) GdThrow(u"A point is not a number.");
  GdAlignmentElement e;
  e.start = {start.x, start.y, 0};
  e.end = {end.x, end.y, 0};
  elements_.push_back(e);
}

void GdAlignment::addFixedCurve(const VdGePoint3d &start, const VdGePoint3d &end, const VdGeVector3d &direction) {
  GdWrite(this, u"Alignment.AddFixedCurve",
          GdNumber(start.x) + u"," + GdNumber(start.y) + u" " + GdNumber(end.x) + u"," + GdNumber(end.y) + u" " +
              GdNumber(direction.x) + u"," + GdNumber(direction.y));
  const double dl = std::hypot(direction.x, direction.y);
  if (!std::isfinite(start.x + start.y + end.x + end.y + dl) || dl == 0) GdThrow(u"The curve's data are invalid.");
  // Left normal of the start direction; the centre lies at signed distance r along it, where
  // |centre - end| = |r| gives r = |v|^2 / (2 n.v).
  const double nx = -direction.y / dl, ny = direction.x / dl;
  const double vx = end.x - start.x, vy = end.y - start.y;
  const double along = nx * vx + ny * vy, squared = vx * vx + vy * vy;
  // An end straight ahead of or behind the start has no component along the normal and would need
  // an infinite radius. The limit scales with the squared distance, which amounts to refusing
  // radii of about 5e11 and more.
  if (squared == 0 || std::fabs(along) <= 1e-12 * squared) GdThrow(u"No curve tangent to the direction reaches the end.");
  // From (0,0) heading (1,0) to (10,10), the normal is (0,1), along is 10 and squared is 200, so r
  // = 10 and the centre is (0,10). An end at (10,-10) gives r = -10, a clockwise curve about
  // (0,-10).
  const double r = squared / (2.0 * along);
  GdAlignmentElement e;
  e.curve = true;
  e.start = {start.x, start.y, 0};
  e.end = {end.x, end.y, 0};
  e.centre = {start.x + r * nx, start.y + r * ny, 0};
  e.radius = r;
  elements_.push_back(e);
}

double GdAlignment::length() const {
  double total = 0;
  for (const GdAlignmentElement &e : elements_) total += e.length();
  return total;
}

double GdAlignment::endStation() const { return startStation_ + length(); }

VdGePoint3d GdAlignment::pointAtStation(double station) const {
  GdEnter(u"Alignment.PointLocation", this, GdNumber(station));
  // The slack grows with the length, so that an end station that went through rounding is still
  // accepted: 5e-6 for a length of 5000, and never below 1e-9.
  const double total = length(), slack = 1e-9 * std::max(1.0, total);
  // Written as a negated range so that a NaN station is refused as well.
  if (elements_.empty() || !(station >= startStation_ - slack && station <= startStation_ + total + slack))
    GdThrow(u"The station is outside the alignment.");
  // Pulls a station accepted through the slack back onto the alignment.
  double d = std::clamp(station - startStation_, 0.0, total);
  for (size_t i = 0; i < elements_.size(); ++i) {
    const double l = elements_[i].length();
    // With start station 100 and elements of 30 and 50, station 140 gives d = 40, which passes the
    // first element and lands 10 along the second. A station on a joint belongs to the earlier
    // element, and the last element takes whatever rounding leaves over.
    if (d <= l || i + 1 == elements_.size()) return PointAlong(elements_[i], std::min(d, l));
    d -= l;
  }
  return {};
}

void GdAlignment::stationOffset(double x, double y, double *station, double *offset) const {
  GdEnter(u"Alignment.StationOffset", this, GdNumber(x) + u"," + GdNumber(y));
  if (elements_.empty()) GdThrow(u"The alignment has no entities.");
  // A negative best marks that no element has been measured yet.
  double best = -1, bestStation = startStation_, before = startStation_;
  for (const GdAlignmentElement &e : elements_) {
    const double along = ClosestAlong(e, x, y);
    const VdGePoint3d p = PointAlong(e, along);
    const double distance = std::hypot(x - p.x, y - p.y);
    // The strict comparison keeps the earlier element when two are equally near, as at a shared
    // joint.
    if (best < 0 || distance < best) {
      best = distance;
      bestStation = before + along;
    }
    before += e.length();
  }
  if (station) *station = bestStation;
  // The offset is the plain distance, 0 or more, and does not tell the side. Either output may be
  // null.
  if (offset) *offset = best;
  GdResult(GdNumber(bestStation) + u" " + GdNumber(best));
}

// Covers the name, start station and geometry. Style, label set, site and type are left out, so
// changing those keeps the fingerprint.
int32_t GdAlignment::computeFingerPrint() const {
  GdEnter(u"Alignment.ComputeFingerPrint", this);
  GdFingerPrint crc;
  crc.add(name_);
  crc.add(startStation_);
  for (const GdAlignmentElement &e : elements_) {
    crc.add(int32_t(e.curve));
    crc.add(e.start);
    crc.add(e.end);
    if (e.curve) {
      crc.add(e.centre);
      crc.add(e.radius);
    }
  }
  return crc.value();
}

// The alignment keeps no list of its profiles: the whole database is scanned for unerased ones
// that refer to it, so the cost grows with the drawing and the result follows the order of the
// handles.
std::vector<VdDbObjectId> GdAlignment::profiles() const {
  std::vector<VdDbObjectId> out;
  if (!database()) return out;
  for (uint64_t handle : database()->handles())
    if (const GdProfile *p = GdProfile::cast(database()->objectAt(handle)); p && !p->isErased() && p->alignmentId() == objectId())
      out.push_back(p->objectId());
  return out;
}

std::vector<VdDbObjectId> GdAlignment::profileViews() const {
  std::vector<VdDbObjectId> out;
  if (!database()) return out;
  for (uint64_t handle : database()->handles())
    if (const GdProfileView *v = GdProfileView::cast(database()->objectAt(handle));
        v && !v->isErased() && v->alignmentId() == objectId())
      out.push_back(v->objectId());
  return out;
}

// An empty text also stands for an alignment outside a database or in one without a document.
std::u16string GdAlignment::folder() const {
  const VdDbObjectId document = database() ? GdDocument::idOf(database()) : VdDbObjectId::kNull;
  if (document.isNull()) return u"";
  return GdOpen<GdDocument>(document, VdOpenMode::kForRead)->folderOf(objectId());
}

bool GdAlignment::subWorldDraw(VdGiWorldDraw *worldDraw) {
  for (const GdAlignmentElement &e : elements_) {
    std::vector<VdGePoint3d> points;
    const int32_t steps = e.curve ? 32 : 1;
    // A curve is drawn as 32 equal chords through 33 points, both ends included; a line needs just
    // its two ends.
    for (int32_t i = 0; i <= steps; ++i) points.push_back(PointAlong(e, e.length() * i / steps));
    // A nonzero answer from the geometry ends the drawing early, yet the method still returns
    // true.
    if (worldDraw->geometry().polyline(int32_t(points.size()), points.data())) break;
  }
  return true;
}

void GdAlignment::subList(std::u16string *out) const {
  VdDbEntity::subList(out);
  *out += WFormatString(u"Alignment \"%ls\": length %g, stations %g to %g\n", name_.c_str(), length(), startStation_,
                        endStation());
}

void GdAlignment::fields(GdFields &f) {
  f.text(u"Name", 1, name_);
  f.id(u"Style", 340, style_);
  f.id(u"LabelSet", 340, labelSet_);
  f.id(u"Site", 340, site_);
  f.integer(u"Type", 90, type_);
  f.real(u"StartStation", 40, startStation_);
  // Lines pass their centre and radius too, so each element has the same five values in the same
  // order. Lengths and the end station are not filed because they follow from the elements.
  f.list(u"Elements", elements_, [&](GdAlignmentElement &e) {
    f.flag(u"Curve", 290, e.curve);
    f.point(u"Start", 10, e.start);
    f.point(u"End", 10, e.end);
    f.point(u"Centre", 10, e.centre);
    f.real(u"Radius", 40, e.radius);
  });
}

// ---- profile ----------------------------------------------------------------------------------------------

void GdProfile::setName(const std::u16string &name) {
  GdWrite(this, u"Profile.SetName", name);
  // Unlike an alignment's name, this one may be empty or repeat another profile's.
  name_ = name;
}

void GdProfile::clearEntities() {
  GdWrite(this, u"Profile.ClearEntities");
  tangents_.clear();
}

void GdProfile::addFixedTangent(const GdStationElevation &from, const GdStationElevation &to) {
  GdWrite(this, u"Profile.AddFixedTangent",
          GdNumber(from.station) + u"," + GdNumber(from.elevation) + u" " + GdNumber(to.station) + u"," +
              GdNumber(to.elevation));
  // Strictly rising stations also keep the divisor in elevationAt and gradeAt from being 0.
  if (!std::isfinite(from.station + from.elevation + to.station + to.elevation) || !(from.station < to.station))
    GdThrow(u"A tangent needs two points in station order.");
  // Tangents are kept in station order, with 1e-9 allowed for rounding at a joint. A gap after the
  // previous tangent is accepted; stations inside it have no elevation.
  if (!tangents_.empty() && from.station < tangents_.back().second.station - 1e-9)
    GdThrow(u"A tangent must follow the profile's end.");
  tangents_.push_back({from, to});
}

double GdProfile::startStation() const { return tangents_.empty() ? 0.0 : tangents_.front().first.station; }
double GdProfile::endStation() const { return tangents_.empty() ? 0.0 : tangents_.back().second.station; }

size_t GdProfile::tangentAt(double station) const {
  const double slack = 1e-9 * std::max(1.0, std::fabs(endStation()));
  // The first match wins, so at a station shared by two tangents gradeAt answers the grade of the
  // incoming one.
  for (size_t i = 0; i < tangents_.size(); ++i)
    if (station >= tangents_[i].first.station - slack && station <= tangents_[i].second.station + slack) return i;
  GdThrow(u"The station is outside the profile.");
}

double GdProfile::elevationAt(double station) const {
  GdEnter(u"Profile.ElevationAt", this, GdNumber(station));
  const auto &[a, b] = tangents_[tangentAt(station)];
  // Between station 100 at elevation 10 and station 200 at elevation 15, station 150 gives 10 + 5
  // * 50 / 100 = 12.5.
  const double z = a.elevation + (b.elevation - a.elevation) * (station - a.station) / (b.station - a.station);
  GdResult(GdNumber(z));
  return z;
}

double GdProfile::gradeAt(double station) const {
  GdEnter(u"Profile.GradeAt", this, GdNumber(station));
  const auto &[a, b] = tangents_[tangentAt(station)];
  // Rise over run as a ratio, not a percentage: 5 over 100 gives 0.05.
  const double grade = (b.elevation - a.elevation) / (b.station - a.station);
  GdResult(GdNumber(grade));
  return grade;
}

// The type and the alignment the profile belongs to are not covered, only its name and tangents.
int32_t GdProfile::computeFingerPrint() const {
  GdEnter(u"Profile.ComputeFingerPrint", this);
  GdFingerPrint crc;
  crc.add(name_);
  for (const auto &[a, b] : tangents_)
    for (double v : {a.station, a.elevation, b.station, b.elevation}) crc.add(v);
  return crc.value();
}

void GdProfile::subList(std::u16string *out) const {
  VdDbEntity::subList(out);
  *out += WFormatString(u"Profile \"%ls\": type %i, stations %g to %g\n", name_.c_str(), type_, startStation(),
                        endStation());
}

void GdProfile::fields(GdFields &f) {
  f.text(u"Name", 1, name_);
  f.id(u"Style", 340, style_);
  f.id(u"LabelSet", 340, labelSet_);
  f.id(u"Alignment", 340, alignment_);
  f.integer(u"Type", 90, type_);
  // Both ends use the same two labels, so their order alone tells the first point from the second.
  f.list(u"Tangents", tangents_, [&](std::pair<GdStationElevation, GdStationElevation> &t) {
    f.real(u"Station", 40, t.first.station);
    f.real(u"Elevation", 40, t.first.elevation);
    f.real(u"Station", 40, t.second.station);
    f.real(u"Elevation", 40, t.second.elevation);
  });
}

// ---- profile view ------------------------------------------------------------------------------------------

void GdProfileView::findXY(double station, double elevation, double *x, double *y) const {
  GdEnter(u"ProfileView.FindXYAtStationAndElevation", this, GdNumber(station) + u"," + GdNumber(elevation));
  // The limits themselves are inside, with no slack here, and a NaN is refused. Neither output is
  // written when the call throws.
  if (!(station >= startStation_ && station <= endStation_ && elevation >= low_ && elevation <= high_))
    GdThrow(u"The station or elevation is outside the profile view.");
  // With origin (1000,500), start station 100, low 20 and factors 1 and 10, station 150 at
  // elevation 23 falls on (1050,530).
  if (x) *x = origin_.x + (station - startStation_) * horizontal_;
  if (y) *y = origin_.y + (elevation - low_) * vertical_;
}

void GdProfileView::fields(GdFields &f) {
  f.text(u"Name", 1, name_);
  f.id(u"Alignment", 340, alignment_);
  f.point(u"Origin", 10, origin_);
  // All six share one label, so their order in this list is what identifies them and must stay the
  // same.
  for (double *v : {&horizontal_, &vertical_, &startStation_, &endStation_, &low_, &high_}) f.real(u"Value", 40, *v);
}
