/*
** The junction records' own functions: recognising a junction, finding, numbering and walking its arms
** through the arm list and the ordered arm table, the inscribed radius, points on polylines for markers
** and grips, the junction's marker slots and its drag dimensions (inc/LIB_JTN.h holds the records).
**
** Surprising on purpose:
**   - The drag dimensions are filled through the object enabler's dimension services (slots); without
**     them every setter answers -11, as every absent service does.
**   - A marker or grip position that cannot be formed (a polyline without a length, a polyline that
**     misses the circle) is refused with -1 rather than placed at a made-up point.
*/
#include "inc/LIB_JTN.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_styles.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_PolyLineIntersections.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// The arm of a table slot, null for an empty one (the 17th slot is always empty).
JunctionArm *SlotArm(const Junction *junction, int32_t slot) {
  // Any slot outside the table reads as empty, so a caller may ask for slot + 1 without a range
  // test of its own.
  return slot >= 0 && slot < kJunctionArmSlots ? junction->ArmTable[slot].Arm : nullptr;
}

// One shared bit is enough; a mask of 0 matches no arm.
bool SharesBits(const JunctionArm *arm, uint32_t mask) { return (arm->Flags & mask) != 0; }

// The position of the arm among the first n slots; n when it is not there.
int32_t SlotOf(const Junction *junction, const JunctionArm *arm, int32_t n) {
  // The null test matters: without it a null arm would match the first empty slot. Because n
  // doubles as "not found", the walking functions can start from the result directly.
  for (int32_t s = 0; s < n; ++s)
    if (arm && SlotArm(junction, s) == arm) return s;
  return n;
}

// The angle is in radians, and the height is taken over from the origin unchanged.
sPoint PointAt(const sPoint &origin, double distance, double angle) {
  return sPoint{origin.x + distance * std::cos(angle), origin.y + distance * std::sin(angle), origin.z};
}

sPoint MidPoint(const sPoint &a, const sPoint &b) {
  return sPoint{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0};
}

// GetPolylineMidPoint that tells whether it found a point.
bool PolylineMidPoint(const sPLine *polyline, sPoint *out) {
  if (!polyline || !out || polyline->Vertexes() < 2) return false;
  const sPLineVertex *first = polyline->GetFirstVertex();
  // A two-vertex polyline is answered before the length test, so it yields a point even when both
  // vertices coincide; a longer polyline of zero length is refused.
  if (polyline->Vertexes() == 2) {
    *out = MidPoint(first->Point, first->Next->Point);
    return true;
  }
  double total = 0.0;
  for (const sPLineVertex *v = first; v->Next; v = v->Next) total += Distance2D(&v->Point, &v->Next->Point);
  // Written as a negation so that a NaN total is refused as well as zero.
  if (!(total > 0.0)) return false;
  const double half = total / 2.0;
  double run = 0.0;
  for (const sPLineVertex *v = first; v->Next; v = v->Next) {
    const double segment = Distance2D(&v->Point, &v->Next->Point);
    // Zero-length segments are passed over because t divides by the segment length. With segments
    // of 4 and 6, half is 5: the first reaches only 4, the second reaches 10, so t = (5 - 4) / 6
    // and the point lies one sixth along the second segment.
    if (segment > 0.0 && run + segment >= half) {
      const double t = (half - run) / segment;
      const sPoint &a = v->Point, &b = v->Next->Point;
      *out = sPoint{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
      return true;
    }
    run += segment;
  }
  return false;
}

}  // namespace

// ---- Records -----------------------------------------------------------------------------------------

double JunctionRoundabout::InscribedCircleRadius() const {
  // Adds up outwards from the centre: a diameter of 20, an apron of 2 and an inside offset of 0.5
  // give 12.5, and two counted lanes of 4 make it 20.5.
  const double radius = CentreIslandDiameter * 0.5 + ApronWidth + InsideLaneOffset;
  return radius + CirculatoryWidth();
}

double JunctionRoundabout::CirculatoryWidth() const {
  // At least one lane width is counted, even for a lane count of 0, and lanes beyond the constant
  // add nothing. SetCirculatoryLaneDimensions clamps to a different range, so its outermost
  // dimension need not end on this radius.
  const int32_t n = std::clamp(CirculatoryLanes, int32_t(1), kJunctionInscribedLanesCounted);
  double width = 0.0;
  for (int32_t i = 0; i < n; ++i) width += CirculatoryLaneWidths[i];
  return width;
}

bool IsJunctionObject(const void *entity) {
  if (!entity) return false;
  // The header is read before the type is known, so the pointer must refer to a record that begins
  // with such a header.
  const int16_t id = RecordHeader(entity)->StructID;
  return id == STRUCTID_JunctionRoundabout || id == STRUCTID_JunctionIntersection;
}

int32_t IsValidJunction(const void *entity, bool testErased) {
  if (!IsJunctionObject(entity)) return 0;
  // Only an answer of exactly 1 counts as erased; with any other answer the junction stays valid.
  // The host function takes a non-const pointer, hence the cast.
  if (testErased && IsMelbrinCadEntityErasedInHost(const_cast<void *>(entity)) == 1) return 0;
  return 1;
}

bool IsJunctionBeingDragged(const Junction *junction) {
  return junction && (junction->HostData.EditedInDrag || junction->HostData.Preview);
}

// Counts list records, including those flagged ARM_Deleted. GetArmCount counts filled table slots
// instead, so the two can differ.
uint32_t CountJunctionArmList(const Junction *junction) {
  return junction ? uint32_t(CountLListElements(&junction->JunctionArms)) : 0;
}

uint32_t GetArmCount(const Junction *junction) {
  if (!junction) return 0;
  uint32_t count = 0;
  // Runs over the whole table rather than stopping at a gap. GetNextArm and GetPreviousArm use
  // this count as the length of their ring, which relies on the arms filling the first slots
  // without gaps.
  for (int32_t s = 0; s < kJunctionArmSlots; ++s)
    if (SlotArm(junction, s)) ++count;
  return count;
}

// ---- Finding and numbering arms ----------------------------------------------------------------------

JunctionArm *FindJunctionArmByIndex(const Junction *junction, int32_t armIndex, bool useTable) {
  if (!junction) return nullptr;
  if (useTable) {
    for (int32_t s = 0; s < kJunctionArmSlots; ++s) {
      JunctionArm *arm = SlotArm(junction, s);
      // The search ends at the first empty slot, so an arm stored behind a gap is not found this
      // way, though the list search below can still find it.
      if (!arm) break;
      if (!(arm->Flags & ARM_Deleted) && arm->ArmIndex == armIndex) return arm;
    }
    return nullptr;
  }
  for (auto *arm = static_cast<JunctionArm *>(junction->JunctionArms.Head); arm; arm = NextRecord(arm))
    if (!(arm->Flags & ARM_Deleted) && arm->ArmIndex == armIndex) return arm;
  return nullptr;
}

int32_t GetHighestArmIndex(const Junction *junction, bool useTable, int32_t *count) {
  if (!junction) return 0;
  int32_t highest = 0, arms = 0;
  if (useTable) {
    for (int32_t s = 0; s < kJunctionArmSlots; ++s) {
      if (!SlotArm(junction, s)) continue;
      // Table mode reads the index kept in the slot, list mode the one in the arm itself; they
      // agree only while the table is in step with the list. Deleted arms take part in both.
      highest = std::max(highest, junction->ArmTable[s].Index);
      ++arms;
    }
  } else {
    for (auto *arm = static_cast<const JunctionArm *>(junction->JunctionArms.Head); arm; arm = NextRecord(arm)) {
      highest = std::max(highest, arm->ArmIndex);
      ++arms;
    }
  }
  // The number is added to what the caller already holds, so the caller must initialise it; a null
  // junction leaves it untouched.
  if (count) *count += arms;
  return highest;
}

void GetFreeArmIndex(const Junction *junction, int32_t *out) {
  if (!junction || !out) return;
  // Element 0 stays unused so that an arm index addresses its own entry. Deleted arms still occupy
  // their index: with 1 and 3 in the list the answer is 2. When every index is taken, *out keeps
  // its old value.
  bool used[kJunctionMaxArmIndex + 1] = {};
  for (auto *arm = static_cast<const JunctionArm *>(junction->JunctionArms.Head); arm; arm = NextRecord(arm))
    if (arm->ArmIndex >= 1 && arm->ArmIndex <= kJunctionMaxArmIndex) used[arm->ArmIndex] = true;
  for (int32_t i = 1; i <= kJunctionMaxArmIndex; ++i) {
    if (!used[i]) {
      *out = i;
      return;
    }
  }
}

int32_t FindJunctionArmWithFlags(const Junction *junction, uint32_t mask, JunctionArm **out) {
  // A zero mask could never match, so it is refused at once. *out is written only on success.
  if (!junction || mask == 0) return -1;
  for (int32_t s = 0; s < kJunctionArmSlots; ++s) {
    JunctionArm *arm = SlotArm(junction, s);
    if (!arm || !SharesBits(arm, mask)) continue;
    if (out) *out = arm;
    return 1;
  }
  return -1;
}

void RelinkJunctionArmTable(Junction *junction) {
  if (!junction) return;
  // Slots beyond the number of listed arms are left as they are.
  const int32_t n = std::min(int32_t(CountJunctionArmList(junction)), kJunctionArmSlots);
  for (int32_t s = 0; s < n; ++s) {
    JunctionArmSlot &slot = junction->ArmTable[s];
    JunctionArm *match = nullptr;
    // The slot's index is the lasting link and the pointer is rebuilt from it. An index of 0 or
    // less gives a null arm, and among duplicate indices the first arm in the list wins.
    if (slot.Index > 0) {
      for (auto *arm = static_cast<JunctionArm *>(junction->JunctionArms.Head); arm && !match; arm = NextRecord(arm))
        if (arm->ArmIndex == slot.Index) match = arm;
    }
    slot.Arm = match;
    // Sound behaviour: a record without a matching arm forgets its old reference (after a copy it
    // would point at the source junction's arm).
    junction->SurfaceConstruction.Arms[s].Arm = match;
  }
}

// ---- Walking the ordered arm table -------------------------------------------------------------------

JunctionArm *GetNextOrderedArm(const Junction *junction, const JunctionArm *arm) {
  if (!junction || !arm) return nullptr;
  const int32_t slot = SlotOf(junction, arm, kJunctionArmSlots);
  if (slot < kJunctionArmSlots) {
    if (JunctionArm *next = SlotArm(junction, slot + 1)) return next;
  }
  // Reached after the last arm, before an empty slot, and for an arm not in the table: all restart
  // at slot 0. A lone arm is therefore its own successor.
  return SlotArm(junction, 0);
}

JunctionArm *GetFirstArm(const Junction *junction, uint32_t mask) {
  if (!junction) return nullptr;
  for (int32_t s = 0; s < kJunctionArmSlots; ++s) {
    JunctionArm *arm = SlotArm(junction, s);
    // Here the mask excludes arms, the reverse of FindJunctionArmWithFlags; a mask of 0 accepts
    // the first arm present.
    if (arm && !SharesBits(arm, mask)) return arm;
  }
  return nullptr;
}

JunctionArm *GetNextArm(const Junction *junction, const JunctionArm *arm, uint32_t mask) {
  if (!junction || !arm) return nullptr;
  const int32_t n = int32_t(GetArmCount(junction));
  if (n == 0) return nullptr;
  int32_t p = SlotOf(junction, arm, n);  // n when absent: the walk then starts at slot 0
  for (int32_t step = 0; step < n; ++step) {
    p = p + 1 >= n ? 0 : p + 1;
    JunctionArm *candidate = SlotArm(junction, p);
    // Tested before the mask, so a full turn gives back the starting arm even if it carries an
    // excluded bit itself. A caller looping over arms can end on meeting its start again.
    if (candidate == arm) return const_cast<JunctionArm *>(arm);
    if (candidate && !SharesBits(candidate, mask)) return candidate;
  }
  return nullptr;
}

JunctionArm *GetPreviousArm(const Junction *junction, const JunctionArm *arm, uint32_t mask) {
  if (!junction) return nullptr;
  const int32_t n = int32_t(GetArmCount(junction));
  if (n == 0) return nullptr;
  // An absent or null arm gives n, so the walk begins at the last slot. GetNextArm, by contrast,
  // refuses a null arm.
  int32_t p = SlotOf(junction, arm, n);
  for (int32_t step = 0; step < n; ++step) {
    // Steps back around the ring: with n = 4, slot 0 leads to 3 and slot 2 to 1.
    p = (p == 0 ? n : p) - 1;
    JunctionArm *candidate = SlotArm(junction, p);
    if (arm && candidate == arm) return candidate;
    if (candidate && !SharesBits(candidate, mask)) return candidate;
  }
  return nullptr;
}

// ---- Points on polylines and grips -------------------------------------------------------------------

void GetPolylineMidPoint(const sPLine *polyline, sPoint *out) { PolylineMidPoint(polyline, out); }

int32_t NearestCircleCrossing(const sPoint *centre, double radius, const DwgEntityPLine *polylineRecord,
                              sPoint *point) {
  // *point is both input and output: it must hold the reference position on entry and receives the
  // crossing nearest to it.
  if (!centre || !polylineRecord || !point || !(radius > 0.0)) return -1;
  sPLine crossings;
  IntersectsPLineAndCircle(&crossings, &polylineRecord->PLine, *centre, radius, nullptr, nullptr);
  const sPLineVertex *nearest = nullptr;
  double best = DBL_MAX;
  for (const sPLineVertex *v = crossings.GetFirstVertex(); v; v = v->Next) {
    // Squared distances are enough for a comparison; on a tie the earlier crossing stays.
    const double d = Distance2DSQRD(&v->Point, point);
    if (d < best) {
      best = d;
      nearest = v;
    }
  }
  // The point must be copied out before the drop, since nearest refers to a vertex of the
  // crossings list; afterwards only its being null or not is used.
  if (nearest) *point = nearest->Point;
  DropsPLineVertexList(&crossings);
  return nearest ? 1 : -1;
}

int32_t AttachJunctionGripToPolyline(JunctionGrip *grip, const DwgEntityPLine *polylineRecord) {
  if (!grip || !polylineRecord) return -1;
  sPoint nearest{};
  if (MinDistanceTosPLine(&polylineRecord->PLine, &grip->Point, &nearest, nullptr, nullptr, nullptr, nullptr) != 1)
    return -1;
  // The grip changes only after a foot was found, and Associate must be set first because the
  // angle is taken towards it.
  grip->Associate = nearest;
  grip->Angle = CalcAngle(&grip->Point, &grip->Associate);
  return 1;
}

int32_t AimJunctionGrip(JunctionGrip *grip, const sPoint *target, double distance) {
  if (!grip || !target) return -1;
  grip->Angle = CalcAngle(&grip->Point, target);
  // Associate lies beyond the target, seen from the grip: a target at (10, 0), an angle of 0 and a
  // distance of 2 give (12, 0). A negative distance falls short of the target.
  grip->Associate = PointAt(*target, distance, grip->Angle);
  return 1;
}

// ---- Markers -----------------------------------------------------------------------------------------

int32_t AddJunctionMarker(Junction *junction, int32_t kind, const sPoint *point, const sPLine *polyline1,
                          const sPLine *polyline2) {
  if (!junction || kind == MARKER_Free || (!point && !polyline1 && !polyline2)) return -1;
  JunctionMarker *slot = nullptr;
  for (JunctionMarker &marker : junction->Markers) {
    if (marker.Kind == MARKER_Free) {
      slot = &marker;
      break;
    }
  }
  // A full table refuses the new marker; no existing one is displaced.
  if (!slot) return -1;
  sPoint at{};
  // A given point takes precedence and the polylines are then not looked at. Without it, two
  // polylines put the marker halfway between their midpoints, and one puts it on its own midpoint.
  if (point) {
    at = *point;
  } else {
    sPoint m1{}, m2{};
    if (polyline1 && !PolylineMidPoint(polyline1, &m1)) return -1;
    if (polyline2 && !PolylineMidPoint(polyline2, &m2)) return -1;
    at = polyline1 && polyline2 ? MidPoint(m1, m2) : polyline1 ? m1 : m2;
  }
  // The slot is written only once the position is known, so a refused marker leaves it free.
  // Setting Kind is what claims it.
  slot->Point = at;
  slot->Kind = kind;
  return 1;
}

int32_t RemoveJunctionMarkers(Junction *junction, int32_t kind) {
  if (!junction) return 1;
  // A negative kind frees every slot. Only Kind is reset; the old Point remains until the slot is
  // used again.
  for (JunctionMarker &marker : junction->Markers)
    if (kind < 0 || marker.Kind == kind) marker.Kind = MARKER_Free;
  return 1;
}

// ---- Drag dimensions ---------------------------------------------------------------------------------

int32_t ClearJunctionDimensions(Junction *junction, int32_t) {
  if (junction) ClearDimensionArray(junction->Dimensions, kJunctionDimensions);
  return 1;
}

bool ShowJunctionDragDimensions(Junction *junction) {
  if (!IsJunctionBeingDragged(junction)) return false;
  // Outside a drag the style attribute is not even looked up; within one, its flag 0x4 decides.
  const StyleAttrib *attribute = GetReportStyleAttrib(nullptr, junction, kJunctionDragDimensionAttribute);
  return attribute && (attribute->Flags & 0x4);
}

uint32_t JunctionDimensionDisplayBits(int32_t style, uint32_t flags) {
  // 48 is the bit pair 16 and 32: style 1 clears it, styles 2 to 4 set it together with 1, 2 or 3,
  // and style 5 leaves it as passed and adds 2. Flags of 0 with style 3 thus give 50.
  switch (style) {
    case 1: return flags & ~uint32_t(48);
    case 2: return flags | 49;
    case 3: return flags | 50;
    case 4: return flags | 51;
    case 5: return flags | 2;
    default: return flags | 48;
  }
}

int32_t SetJunctionDimension(Junction *junction, int32_t style, const sPoint *p1, const sPoint *p2, double value,
                             const char16_t *format, uint32_t flags, const double *secondValue) {
  // Style 0 stands for no dimension and is answered with -1, as in the polyline and angular
  // setters.
  if (!junction || style == 0 || !p1 || !p2) return -1;
  uint32_t bits = JunctionDimensionDisplayBits(style, flags);
  // The bit must accompany the second value, and is added after the style because the style
  // mapping knows nothing of it.
  if (secondValue) bits |= DIMENSION_TwoValues;
  return SetDimensionArray(junction->Dimensions, kJunctionDimensions, DIMENSION_Linear, bits, p1, p2, nullptr,
                           &value, format, nullptr, secondValue);
}

int32_t SetJunctionPolylineDimension(Junction *junction, int32_t style, const sPoint *p1, const sPoint *p2,
                                     const sPLine *polyline, double value, const char16_t *format, uint32_t flags) {
  if (!junction || style == 0 || !p1 || !p2 || !polyline) return -1;
  return SetDimensionArray(junction->Dimensions, kJunctionDimensions, DIMENSION_AlongPolyline,
                           JunctionDimensionDisplayBits(style, flags), p1, p2, nullptr, &value, format, polyline,
                           nullptr);
}

int32_t SetJunctionAngularDimension(Junction *junction, int32_t style, const sPoint *p1, const sPoint *p2,
                                    const sPoint *p3, double value, const char16_t *format, uint32_t flags) {
  if (!junction || style == 0 || !p1 || !p2) return -1;
  // Angular dimensions bypass JunctionDimensionDisplayBits: 64 is set for every style, and style 3
  // adds 2. The third point is passed on unchecked, so it may arrive as null.
  const uint32_t bits = (style == 3 ? 66u : 64u) | flags;
  return SetDimensionArray(junction->Dimensions, kJunctionDimensions, DIMENSION_Angular, bits, p1, p2, p3, &value,
                           format, nullptr, nullptr);
}

int32_t SetCirculatoryLaneDimensions(JunctionRoundabout *roundabout, double angle) {
  if (!roundabout) return -1;
  // A lane count of 0 or less sets nothing and still returns 1.
  const int32_t lanes = std::clamp(roundabout->CirculatoryLanes, int32_t(0), kJunctionCirculatoryLanes);
  // Starts from the same inner radius as InscribedCircleRadius. From 12.5 with two lanes of 4, the
  // dimensions run 12.5 to 16.5 and 16.5 to 20.5 along the ray at the given angle.
  double inner = roundabout->CentreIslandDiameter * 0.5 + roundabout->ApronWidth + roundabout->InsideLaneOffset;
  for (int32_t i = 0; i < lanes; ++i) {
    const double width = roundabout->CirculatoryLaneWidths[i];
    const sPoint from = PointAt(roundabout->Location, inner, angle);
    const sPoint to = PointAt(roundabout->Location, inner + width, angle);
    // 51 is what style 4 yields for flags of 0.
    const int32_t result = SetDimensionArray(roundabout->Dimensions, kJunctionDimensions, DIMENSION_Linear, 51,
                                             &from, &to, nullptr, &width, nullptr, nullptr, nullptr);
    // The first failure ends the loop with its own code; dimensions already set for the inner
    // lanes stay.
    if (result != 1) return result;
    inner += width;
  }
  return 1;
}
