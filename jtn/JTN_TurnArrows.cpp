/*
** Lane turn arrows (see jtn/JTN_TurnArrows.h): the arrow distance and its crossing clearance, the frame and
** box of each lane's arrow on its lane centre line, the block names and folder, the three arrow grips and
** the host's report of a moved arrow block, and the arrow block inserts handed to the host
** (MaintainTurnArrowControlledEntities, declared with the other maintainers in jtn/JTN_CALC.h).
*/
#include "jtn/JTN_TurnArrows.h"

#include "clay/CLAY_STUBS.h"
#include "db/DB_HostInterface.h"
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "dwg/DWG_PolylineWalks.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_FILES.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_POINTS.h"
#include "inc/CADAlignmentControl.h"
#include "inc/GlobalVariables.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_ExtendedAlignment.h"
#include "jtn/JTN_Lanes.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace {

constexpr uint32_t kArmTurnArrows = 1u << 8;             // arm Flags2: the arrows are on
constexpr uint32_t kJunctionTurnArrowSuffix = 1u << 29;  // junction Flags2: the "FH" blocks
constexpr size_t kTurnArrowNameChars = 64;

const char16_t *const kTurnArrowBlockNames[kTurnArrowKinds] = {
    u"LaneTurnArrowThrough",      u"LaneTurnArrowLeft",         u"LaneTurnArrowRight",
    u"LaneTurnArrowThroughLeft",  u"LaneTurnArrowThroughRight", u"LaneTurnArrowLeftRight",
    u"LaneTurnArrowThroughLeftRight"};

// The entry lanes that carry arrows: the flare lanes count once an additional lane has a length.
int32_t ArrowLanes(const JunctionArm *arm) { return arm->TotalEntryLanes(arm->EntryAdditionalLaneLength > 0.0); }

JunctionRoundabout *AsRoundabout(Junction *junction) {
  return junction && junction->Type == JUNCTION_Roundabout ? static_cast<JunctionRoundabout *>(junction) : nullptr;
}

sPoint Add(const sPoint &a, const sPoint &v, double k) { return sPoint{a.x + k * v.x, a.y + k * v.y, a.z}; }
sPoint Mid(const sPoint &a, const sPoint &b) { return sPoint{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, 0.0}; }
double Dot(const sPoint &a, const sPoint &b) { return a.x * b.x + a.y * b.y; }
sPoint Sub(const sPoint &a, const sPoint &b) { return sPoint{a.x - b.x, a.y - b.y, 0.0}; }

// Plan distance from p to the line through a and b (a and b apart).
double DistanceToLine(const sPoint &p, const sPoint &a, const sPoint &b) {
  const sPoint ab = Sub(b, a), ap = Sub(p, a);
  const double length = std::hypot(ab.x, ab.y);
  return length > 0.0 ? std::fabs(ab.x * ap.y - ab.y * ap.x) / length : std::hypot(ap.x, ap.y);
}

// The unit vector from a to b; false when they coincide.
bool UnitFrom(const sPoint &a, const sPoint &b, sPoint *u) {
  const double dx = b.x - a.x, dy = b.y - a.y, d = std::hypot(dx, dy);
  if (!(d > 0.0)) return false;
  *u = sPoint{dx / d, dy / d, 0.0};
  return true;
}

// A polyline that is emptied when it goes out of scope.
struct OwnedLine {
  sPLine line;
  ~OwnedLine() { line.Drop(); }
};

// Where the lane's arrow stands when its centre line does not reach the search line: the centre line run
// on straight from the end nearer the base point; false when that prolongation is parallel to the search.
bool FrameOffTheLine(const Junction *junction, const sPLine &centre, const sPoint &base, const sPoint &a,
                     const sPoint &b, double reach, sPoint *point, sPoint *direction) {
  const sPLineVertex *first = centre.GetFirstVertex(), *last = centre.GetLastVertex();
  if (!first || !first->Next || !last || !last->Prev) return false;
  const bool startNearBase = sPLineStartNearerToPoint(&centre, &base);
  sPoint V{}, t{};
  if (startNearBase) {
    V = first->Point;
    if (!PolylineSegmentTangent(first, first->Next, true, &t)) return false;
  } else {
    V = last->Point;
    if (!PolylineSegmentTangent(last->Prev, last, false, &t)) return false;
  }
  const sPoint Q = Add(V, t, startNearBase ? -reach : reach);
  sPoint M{};
  if (Intersect2Lines2D(&V, &Q, &a, &b, &M) == 0) return false;
  const bool startNearCentre = sPLineStartNearerToPoint(&centre, &junction->Location);
  const sPoint d = startNearCentre ? sPoint{-t.x, -t.y, 0.0} : sPoint{t.x, t.y, 0.0};
  if (startNearBase == startNearCentre && Dot(Sub(M, V), d) < 0.0) M = V;
  *point = M;
  *direction = d;
  return true;
}

// Whether the lane's centre line begins in the entry itself, more than an arrow length beyond the start of
// the entry's inner line and beyond the base point: a lane a flare makes (or splits from a road lane), which
// the road at the arrow distance does not have, so its arrow cannot stand there.
bool LaneBeginsBeyond(const JunctionArm *arm, const sPLine &centre, const sPoint &base) {
  const sPLine &inner = arm->CalculatedEntry.InnerDefinitionLine;
  const sPLineVertex *first = centre.GetFirstVertex();
  double start = 0.0, level = 0.0;
  if (!first || !first->Next || MinDistanceTosPLine(&inner, &first->Point, nullptr, nullptr, nullptr, &start, nullptr) != 1 ||
      MinDistanceTosPLine(&inner, &base, nullptr, nullptr, nullptr, &level, nullptr) != 1)
    return false;
  return start > arm->LaneTurnArrows.Length && start > level;
}

// The arrow of a lane that begins in the entry stands on the lane from its start: its leading edge an
// arrow length along the centre line (the line's end when it is shorter), pointing along the line.
bool FrameAtLaneStart(const sPLine &centre, double length, sPoint *point, sPoint *direction) {
  const double reach = std::min(length, sPLineLength(&centre, nullptr));
  sPoint p{};
  sPLineVertex *segment = nullptr;
  if (!GetPointAtDistanceAlongsPLine(&centre, reach, &p, &segment, false) || !segment || !segment->Next) return false;
  sPoint d{};
  if (!PolylineSegmentPointTangentN(segment, segment->Next, &p, &d)) return false;
  *point = p;
  *direction = sPoint{d.x, d.y, 0.0};
  return true;
}

// Shows the grip's drag dimension when the junction's drag dimensions are shown (only ever during a drag,
// which ShowJunctionDragDimensions already asks); outside a drag the dimensions are cleared.
void ShowGripDimension(Junction *junction, const sPoint &from, const sPoint &to, double value) {
  if (!ShowJunctionDragDimensions(junction)) return;
  if (IsJunctionBeingDragged(junction))
    SetJunctionDimension(junction, 4, &from, &to, value, nullptr, 0);
  else
    ClearJunctionDimensions(junction, 0);
}

}  // namespace

double SetTurnArrowDistanceFromPoint(Junction *junction, JunctionArm *arm, const sPoint *point, sPoint *island,
                                     sPoint *foot, bool *projected) {
  if (projected) *projected = false;
  if (!junction || !arm || !point) return 0.0;
  ExtendedArmLine inner(junction, arm, &arm->CalculatedEntry.InnerDefinitionLine, true);
  const sPLine *extended = inner.GetLine(true, false);
  sPoint nearest = *point;
  double along = 0.0, offset = 0.0;
  const bool onLine = extended && MinDistanceTosPLine(extended, point, &nearest, nullptr, nullptr, &along, nullptr) == 1;
  if (onLine)
    offset = sPLineLength(extended, nullptr) - along;
  else
    nearest = *point;
  if (projected) *projected = onLine && std::isfinite(offset);
  arm->LaneTurnArrows.OffsetFromIntersect = offset;
  if (island) *island = arm->EntryIntersect.IslandIntersect;
  if (foot) *foot = nearest;
  return offset;
}

bool GetTurnArrowEffectiveDistance(const JunctionArm *arm, double *distance) {
  if (!arm || !distance) return false;
  const JunctionArmLaneTurnArrows &t = arm->LaneTurnArrows;
  const double o = t.OffsetFromIntersect;
  *distance = o;
  if (o < 0.0) return false;
  if (!(arm->Flags & ARM_PedestrianCrossing)) return true;
  const double c = arm->EntryCrossing.Offset, w = arm->EntryCrossing.Width, L = t.Length;
  const double b = t.DistanceBeforeCrossWalk, a = t.DistanceAfterCrossWalk;
  if (b >= 0.0 && o + L > c && c + w + b > o) {
    *distance = c + w + b;  // over the crossing: beyond its far side
    return true;
  }
  if (a >= 0.0 && c + w > o + L && o + L > c - a) {
    *distance = c - (a + L);
    if (*distance < 0.0) *distance = c + w + std::max(b, 0.0);
  }
  return true;
}

bool GetLaneTurnArrowFrame(Junction *junction, JunctionArm *arm, int32_t lane, sPoint *point, sPoint *direction) {
  JunctionRoundabout *r = AsRoundabout(junction);
  if (!r || !arm || !point || !direction) return false;
  JunctionArmLaneTurnArrows &t = arm->LaneTurnArrows;
  if (t.OffsetFromIntersect < 0.0) t.OffsetFromIntersect = 0.0;
  if (t.DistanceBeforeCrossWalk < 0.0) t.DistanceBeforeCrossWalk = 0.0;
  const int32_t n = ArrowLanes(arm);
  const sPLine &innerLine = arm->CalculatedEntry.InnerDefinitionLine;
  if (lane < 0 || lane >= n || !innerLine.GetFirstVertex()) return false;
  double e = 0.0;
  if (!GetTurnArrowEffectiveDistance(arm, &e)) return false;
  // The nearside arrow beside an additional lane needs three arrow lengths of that lane.
  if (arm->EntryIntersect.AdditionalLanes > 0 && lane == n - 1) {
    if (n < 2 || n - 2 >= kJunctionArmLanes) return false;
    if (3.0 * t.Length + e > sPLineLength(&arm->CalculatedEntry.Lane[n - 2].LaneMarkingLine, nullptr)) return false;
  }
  // The base point: e back from the roundabout end of the inner definition line, run on when needed.
  ExtendedArmLine inner(junction, arm, &innerLine, false);
  const bool startNearCentre = sPLineStartNearerToPoint(&innerLine, &junction->Location);
  sPoint base{}, m{};
  sPLineVertex *segment = nullptr;
  if (!inner.PointAtDistance(e, !startNearCentre, &base, &segment, nullptr) || !segment || !segment->Next ||
      !PolylineSegmentPointNormal(segment, segment->Next, &base, false, &m))
    return false;
  // The search line across the arm, wider than every lane and the circulatory carriageway.
  const double W = 2.0 * std::max({n * arm->RoadApproachLaneWidth, arm->EntryLanes * arm->EntryLaneWidth,
                                   r->CirculatoryWidth()});
  const sPoint a = Add(base, m, W), b = Add(base, m, -W);
  OwnedLine centre, crossings;
  if (!JunctionLaneCentreLine(junction, arm, n - lane - 1, false, &centre.line)) return false;
  if (LaneBeginsBeyond(arm, centre.line, base)) return FrameAtLaneStart(centre.line, t.Length, point, direction);
  ExtendedArmLine centreLine(junction, arm, &centre.line, false);
  int32_t count = 0;
  centreLine.IntersectWithLine(&crossings.line, a, b, &count);
  if (count <= 0) return FrameOffTheLine(junction, centre.line, base, a, b, W, point, direction);
  if (count != 1) return false;
  const sPoint x = crossings.line.GetFirstVertex()->Point;
  const sPLine *crossed = centreLine.GetLine(false, false);
  sPLineVertex *at = nullptr;
  if (MinDistanceTosPLine(crossed, &x, nullptr, nullptr, &at, nullptr, nullptr) != 1 || !at) return false;
  const sPLineVertex *from = at->Next ? at : at->Prev;
  sPoint d{};
  if (!from || !PolylineSegmentPointTangentN(from, from->Next, &x, &d)) return false;
  *point = x;
  *direction = sPoint{d.x, d.y, 0.0};
  return true;
}

bool GetLaneTurnArrowBox(Junction *junction, JunctionArm *arm, int32_t lane, sPoint points[5]) {
  if (!junction || !arm || !points) return false;
  sPoint p{}, d{};
  if (!GetLaneTurnArrowFrame(junction, arm, lane, &p, &d)) return false;
  const double L = arm->LaneTurnArrows.Length, W = arm->LaneTurnArrows.Width;
  if (!(W > 0.0) || !(L > 0.0)) return false;
  p.z = 0.0;
  const sPoint q{-d.y, d.x, 0.0};
  points[4] = Add(p, q, W / 2.0);
  points[2] = Add(points[4], d, -L);
  points[1] = Add(points[2], q, -W);
  points[3] = Add(points[1], d, L);
  points[0] = Add(p, d, -L / 2.0);
  for (int32_t i = 0; i < 5; ++i) points[i].z = 0.0;
  return true;
}

bool GetLaneTurnArrowBlockName(const JunctionArm *arm, int32_t lane, bool suffix, bool rightHand, int32_t *kind,
                               char16_t *buffer, size_t chars) {
  if (buffer && chars > 0) buffer[0] = 0;
  if (!arm || !buffer || chars == 0) return false;
  const int32_t n = ArrowLanes(arm);
  if (lane < 0 || lane >= n) return false;
  int32_t k = 0;
  if (lane < kJunctionTurnArrowLanes) {
    // The kinds are kept for right-hand traffic; left-hand traffic reads them from the other side.
    const int32_t entry = rightHand ? lane : n - lane - 1;
    k = entry < kJunctionTurnArrowLanes ? arm->LaneTurnArrows.ArrowType[entry] : 0;
  }
  if (kind) *kind = k;
  if (k >= kTurnArrowKinds) return false;
  std::u16string name = kTurnArrowBlockNames[k];
  if (suffix) name += u"FH";
  if (!rightHand) name += u"DOL";
  if (name.size() >= chars) return false;
  WStrCpy(buffer, chars, name.c_str());
  return true;
}

int32_t GetTurnArrowBlockFolder(char16_t *folder, size_t chars) {
  if (!folder || chars == 0) return -1;
  folder[0] = 0;
  if (!gGlobals) return -1;
  const char16_t *library = gGlobals->ProductLibraryFolder;
  const size_t field = sizeof gGlobals->ProductLibraryFolder / sizeof library[0];
  const size_t length = std::find(library, library + field, u'\0') - library;
  if (length == field) return -1;  // an unterminated folder is no path
  char16_t path[2 * kTurnArrowFolderChars] = {};
  WStrCpy(path, std::size(path), library);
  AppendPathLevel(path, std::size(path), u"blocks");
  const size_t joined = WStrLen(path);
  if (joined >= kTurnArrowFolderChars || joined >= chars) return -1;
  WStrCpy(folder, chars, path);
  return 1;
}

int32_t ProcessTurnArrowGrip(Junction *junction, int32_t slot, int32_t gripID, const sPoint *point) {
  if (!junction || !point || slot < 0 || slot >= kJunctionArmSlots) return -1;
  const JunctionArmSlot &entry = junction->ArmTable[slot];
  JunctionArm *arm = entry.Index != 0 ? entry.Arm : nullptr;
  if (!arm) return -1;
  sPoint box[5]{};
  if (!GetLaneTurnArrowBox(junction, arm, 0, box)) return 1;  // no arrow: nothing to move
  JunctionArmLaneTurnArrows &t = arm->LaneTurnArrows;
  const double foot = MelbrinCadEntity::_1ft(junction);
  const sPoint P{point->x, point->y, 0.0};
  sPoint from{}, to{};
  double value = 0.0;
  switch (gripID) {
    case kTurnArrowLengthGrip: {
      t.Length = std::max(DistanceToLine(P, box[4], box[3]), foot);
      sPoint back{};
      if (!UnitFrom(box[3], box[1], &back)) return 1;
      from = Mid(box[4], box[3]);
      to = Add(from, back, t.Length);
      value = t.Length;
      break;
    }
    case kTurnArrowWidthGrip: {
      // The far side stays where it is drawn for the dimension; the arrow widens about its centre line.
      const bool left = DrivingSideFactor(junction) < 0.0;
      const sPoint &f1 = left ? box[1] : box[2], &f2 = left ? box[3] : box[4];
      const sPoint &n1 = left ? box[2] : box[1];
      double h = DistanceToLine(P, f1, f2) - t.Width;
      const double old = t.Width;
      t.Width = std::max(old + 2.0 * h, foot);
      if (t.Width != old + 2.0 * h) h = (t.Width - old) / 2.0;
      sPoint across{};
      if (!UnitFrom(f1, n1, &across)) return 1;
      from = Add(Mid(f1, f2), across, -h);
      to = Add(from, across, t.Width);
      value = t.Width;
      break;
    }
    case kTurnArrowPositionGrip:
      value = SetTurnArrowDistanceFromPoint(junction, arm, &P, &from, &to);
      break;
    default:
      return 1;
  }
  ShowGripDimension(junction, from, to, value);
  return 1;
}

int32_t UpdateJunctionArmTurnArrowLocation(Junction *junction, int32_t armIndex, int32_t, sPoint *point, int32_t,
                                           int32_t test) {
  if (!junction || !point) return -1;
  point->z = 0.0;
  JunctionArm *arm = FindJunctionArmByIndex(junction, armIndex, false);
  if (!arm) return -1;
  JunctionArmLaneTurnArrows &t = arm->LaneTurnArrows;
  const double old = t.OffsetFromIntersect;
  // A block the arm's line cannot place is no move: the arrows would otherwise jump to the roundabout.
  bool projected = false;
  const double moved = SetTurnArrowDistanceFromPoint(junction, arm, point, nullptr, nullptr, &projected);
  if (projected && std::fabs(old - moved) > MelbrinCadEntity::_1mm(junction)) {
    if (test) t.OffsetFromIntersect = old;
    return 1;
  }
  t.OffsetFromIntersect = old;
  return -1;
}

int32_t MaintainTurnArrowControlledEntities(void *entity, int32_t mode, void *context) {
  if (!IsValidJunction(entity, true) || !gGlobals) return -1;
  char16_t folder[kTurnArrowFolderChars];
  if (GetTurnArrowBlockFolder(folder, std::size(folder)) != 1) return -1;
  auto *junction = static_cast<Junction *>(entity);
  if (!junction->JunctionArms.Head) return -1;
  const bool suffix = (junction->Flags2 & kJunctionTurnArrowSuffix) != 0;
  const bool rightHand = DrivingSideFactor(junction) > 0.0;
  int32_t result = -1;
  for (auto *arm = static_cast<JunctionArm *>(junction->JunctionArms.Head); arm;
       arm = static_cast<JunctionArm *>(arm->Header.Next)) {
    const int32_t n = ArrowLanes(arm);
    if (n <= 0 || !(arm->Flags2 & kArmTurnArrows)) continue;
    for (int32_t lane = 0; lane < n; ++lane) {
      sPoint point{}, direction{};
      if (!GetLaneTurnArrowFrame(junction, arm, lane, &point, &direction)) continue;
      char16_t name[kTurnArrowNameChars];
      if (!GetLaneTurnArrowBlockName(arm, lane, suffix, rightHand, nullptr, name, std::size(name))) continue;
      CADAlignmentControl control{};
      control.Kind = CADCONTROL_LaneTurnArrow;
      control.PartCode = control.UniqueID = kLaneTurnArrowPartCode;
      control.SubPartID = control.SubPartCount = lane;
      control.UserData = arm->ArmIndex + 1;
      control.LaneTurnArrowControl.Point = point;
      control.LaneTurnArrowControl.Angle = VectorAngle(&direction) - GEN_HALF_PI;
      control.LaneTurnArrowControl.Length = arm->LaneTurnArrows.Length;
      control.LaneTurnArrowControl.Width = arm->LaneTurnArrows.Width;
      control.Name = name;
      control.BlockFolder = folder;
      result = MaintainControlledSubEntity(entity, mode, context, &control);
    }
  }
  return result;
}
