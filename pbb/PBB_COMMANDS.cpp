/*
** Airport stand commands, grips, stop lines and transforms (see PBB_COMMANDS.h). Geometry is plan
** geometry in drawing database units; f is the stand's drawing-unit factor (0 counting as 1).
*/
#include "pbb/PBB_COMMANDS.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_StandardObject.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_gengrip.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_LINES.h"
#include "general/GEN_MATRIX.h"
#include "inc/InteractiveCommandData.h"
#include "inc/StructIDs.h"
#include "inc/WaypointAttribute.h"
#include "pbb/PBB_KINEMATICS.h"
#include "pbb/PBB_MEMORY.h"
#include "platform/win/WinKeyState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr int32_t kObjectEnablerOnly = 1;  // GlobalVariables::RunMode
// Shown() tests both bits at once, so an item with either one set gets no grip and takes up no
// grip index.
constexpr uint16_t kNotShown = kStandItemNotDrawn | 4;
constexpr int32_t kStopGripGlyph = 5;
// Stop-point grips stand this many half marker lengths either side of the line.
constexpr double kStopGripReach = 10.0;
// The scale check's reference size: 50 m in micrometres (x f gives drawing units).
constexpr double kScaleReference = 50000000.0;
constexpr int32_t kStandLooksSmallText = 10038;
constexpr int32_t kStandLooksLargeText = 10039;

constexpr int32_t kMoveStandText = 10877, kMoveBridgeText = 10878, kMoveLegText = 10879;
constexpr int32_t kCentreLineText = 10882, kMoveServiceText = 10883, kStopPointText = 10891;

struct NamedCommand {
  int32_t id;
  const char16_t *name;
};
// GetStandCommandName searches this table from the top by id, so the rows need no particular
// order, and an id without a row has no name.
constexpr NamedCommand kCommandNames[] = {
    {6000, u"BoardingBridgeExplorer"},        {6001, u"BoardingBridgeReport"},
    {6002, u"BoardingBridgeWizard"},          {6003, u"BoardingBridgeNewStand"},
    {6004, u"BoardingBridgeEditStand"},       {6005, u"BoardingBridgeNewStandLine"},
    {6007, u"BoardingBridgePickStandLine"},   {6008, u"BoardingBridgeDeleteStandLine"},
    {6009, u"BoardingBridgeNewStopLine"},     {6010, u"BoardingBridgeDeleteStopLine"},
    {6011, u"BoardingBridgeNew"},             {6012, u"BoardingBridgeEdit"},
    {6013, u"BoardingBridgeDelete"},          {6014, u"BoardingBridgeDockAircraft"},
    {6015, u"BoardingBridgeUndockAircraft"},  {6016, u"BoardingBridgeNewServicePoint"},
    {6017, u"BoardingBridgeDeleteServicePoint"}, {6088, u"BoardingBridgeDeleteStand"},
};

// The link is read from the record header that goes with the item, not from the item itself. A
// null item gives null, and an item has to be still alive when the loop steps on from it.
template <typename T>
T *Next(const T *item) {
  return item ? static_cast<T *>(RecordHeader(item)->Next) : nullptr;
}
template <typename T>
T *First(const LinkedList &list) {
  return static_cast<T *>(list.Head);
}
// Gives null when the record can't be allocated. The callers in this file test for that before
// they fill the item or put it in a list.
template <typename T>
T *NewItem(int16_t structID) {
  return static_cast<T *>(ALLOCATE_RECORD(structID, int32_t(sizeof(T))));
}

bool Shown(uint16_t drawFlags) { return (drawFlags & kNotShown) == 0; }

// Polar step in plan with the angle in radians; z is carried over unchanged. From (5, 5), a
// distance of 10 at angle 0 gives (15, 5), and a negative distance goes backwards.
sPoint Along(const sPoint &p, double distance, double angle) {
  return {p.x + distance * std::cos(angle), p.y + distance * std::sin(angle), p.z};
}
sPoint LineEnd(const AirportStandCentreLine *line) { return Along(line->Head.Location, line->Length, line->Angle); }
// A stop point holds no position of its own, only an Offset along its line. Moving or turning the
// line therefore carries its stop points with it.
sPoint StopAt(const AirportStandCentreLine *line, const AirportStandStopPoint *stop) {
  return Along(line->Head.Location, stop->Offset, line->Angle);
}
// The signed distance of point's foot along the line from its Location.
double AlongLine(const AirportStandCentreLine *line, const sPoint &point) {
  // Dot product with the line's unit direction. For a line from (0, 0) at angle 0, the point (-3,
  // 4) gives -3: the sideways part drops out and the minus sign says the foot lies behind the
  // start.
  return (point.x - line->Head.Location.x) * std::cos(line->Angle) +
         (point.y - line->Head.Location.y) * std::sin(line->Angle);
}
// The stored marker length brought into drawing units, so it can be compared directly with the
// Length and Offset of a centre line.
double MarkerLength(const AirportStand *stand) { return stand->StopPointMarkerLength * StandUnitFactor(stand); }

// A drawing-unit size as stored micrometres: its integer part after / f, held inside the int32 range.
int32_t StoredLength(double value, double f) {
  // Truncation drops the fraction, so 1234.9 with f = 1 is stored as 1234.
  const double v = std::trunc(value / f);
  // Only NaN differs from itself. It is caught here because the clamp below would let it through,
  // and converting NaN or an out-of-range double to int32_t is undefined.
  if (!(v == v)) return 0;
  return int32_t(std::clamp(v, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
}

// ---- The linked entries of the shown bridges, in the order grips count them --------------------------------

struct ChainEntry {
  // Both pointers refer into the stand's own bridge records and own nothing. They hold only as
  // long as the bridge lives and its chain is not built again.
  AirportStandBoardingBridge *bridge;
  BridgeLegPosition *entry;
};

// Each filter gives its own numbering of the same chain entries, so an index means something only
// together with the filter it was counted with.
enum class EntryFilter { Any, Leg, Buffer, Stairs };

bool Passes(const BridgeLegPosition &e, EntryFilter filter) {
  switch (filter) {
    case EntryFilter::Any: return true;
    case EntryFilter::Leg: return !e.IsCabinBuffer;
    case EntryFilter::Buffer: return e.IsCabinBuffer != 0;
    // A leg's cabin buffer entry is left out even when the leg has a service platform, so such a
    // leg counts once at its tunnel entry.
    case EntryFilter::Stairs: return !e.IsCabinBuffer && (e.Leg->Flags & LEG_ServicePlatform);
  }
  return false;
}

// The index-th entry passing filter over the shown bridges; bridge null when there is none.
ChainEntry NthEntry(AirportStand *stand, EntryFilter filter, uint32_t index) {
  // The count runs on from one shown bridge to the next. With two shown bridges of 3 and 2 entries
  // and the filter Any, index 3 is the first entry of the second bridge. DefineAirportStandGrips
  // numbers its leg grips in this same order, and the two must stay in step.
  uint32_t n = 0;
  for (auto *b = First<AirportStandBoardingBridge>(stand->BoardingBridges); b; b = Next(b)) {
    if (!Shown(b->Head.DrawFlags)) continue;
    for (BridgeLegPosition &e : b->ParkedLegPossitions) {
      // The first entry without a Leg ends the used part of the array; the entries behind it are
      // not looked at.
      if (!e.Leg) break;
      if (!Passes(e, filter)) continue;
      if (n++ == index) return {b, &e};
    }
  }
  return {nullptr, nullptr};
}

// Runs for hidden bridges too. The grip functions call it before they walk the chains, so that
// making a grip and moving it both count over refreshed entries.
void UpdateParkedChains(AirportStand *stand) {
  for (auto *b = First<AirportStandBoardingBridge>(stand->BoardingBridges); b; b = Next(b))
    UpdateBridgeLegPositions(stand, b, nullptr);
}

// The base point and direction of an entry of a bridge's chain.
void EntryBase(const AirportStandBoardingBridge *bridge, const BridgeLegPosition *entry, sPoint *point, double *angle) {
  // An entry with a Parent starts at the parent's rotunda and is measured against the parent's
  // direction. The first entry of a chain has no Parent and starts at the bridge's own location
  // and cill angle instead.
  if (entry->Parent) {
    *point = entry->Parent->RotundaPoint;
    *angle = entry->Parent->Angle;
  } else {
    *point = bridge->Head.Location;
    *angle = bridge->CillAngle;
  }
}

// ---- Nearest items --------------------------------------------------------------------------------------------

struct StopOnLine {
  AirportStandCentreLine *line;
  AirportStandStopPoint *stop;
};

// Compares squared distances, which order the same way as the distances themselves. The first stop
// point is taken whatever its distance, and on a tie the earlier one stays. Hidden lines and stop
// points take part as well.
StopOnLine NearestStopPoint(AirportStand *stand, const sPoint &p) {
  StopOnLine best{nullptr, nullptr};
  double bestD = 0;
  for (auto *l = First<AirportStandCentreLine>(stand->CentreLines); l; l = Next(l))
    for (auto *s = First<AirportStandStopPoint>(l->StopPoints); s; s = Next(s)) {
      const sPoint at = StopAt(l, s);
      const double d = Distance2DSQRD(&at, &p);
      if (!best.stop || d < bestD) {
        best = {l, s};
        bestD = d;
      }
    }
  return best;
}

// Null for an empty list. On equal distances the earlier item in the list wins.
template <typename T>
T *NearestByLocation(const LinkedList &list, const sPoint &p) {
  T *best = nullptr;
  double bestD = 0;
  for (auto *item = First<T>(list); item; item = Next(item)) {
    const double d = Distance2DSQRD(&item->Head.Location, &p);
    if (!best || d < bestD) {
      best = item;
      bestD = d;
    }
  }
  return best;
}

// The aircraft with an outline edge nearest p (outlines placed as drawn); null when none has vertices.
AirportStandAircraft *NearestAircraftOutline(AirportStand *stand, const sPoint &p) {
  AirportStandAircraft *best = nullptr;
  double bestD = 0;
  for (auto *l = First<AirportStandCentreLine>(stand->CentreLines); l; l = Next(l))
    for (auto *s = First<AirportStandStopPoint>(l->StopPoints); s; s = Next(s)) {
      const sPoint origin = StopAt(l, s);
      for (auto *a = First<AirportStandAircraft>(s->Aircraft); a; a = Next(a))
        for (auto *o = First<AirportStandAircraftOutline>(a->Outlines); o; o = Next(o)) {
          const int32_t n = o->NumberOfVertexes;
          const AircraftOutlineVertex *v = OutlineVertices(o);
          // Outline vertices are polar, a distance and an angle about the stop point, with the
          // angle relative to the centre line. Adding the line's angle turns the outline along
          // with the line.
          auto vertex = [&](int32_t k) { return Along(origin, v[k].Distance, v[k].Angle + l->Angle); };
          // A closed outline of 4 vertices has 4 edges, the last running from vertex 3 back to 0;
          // an open one has 3. A single vertex still counts as one edge from itself to itself, and
          // an outline without vertices adds nothing.
          const int32_t edges = n < 2 ? n : (o->Closed ? n : n - 1);
          for (int32_t k = 0; k < edges; ++k) {
            const sPoint from = vertex(k), to = vertex((k + 1) % n);
            const double d = DistanceToLine2DSQRD(&from, &to, 1, &p);
            if (!best || d < bestD) {
              best = a;
              bestD = d;
            }
          }
        }
    }
  return best;
}

// ---- Stop-line edits -------------------------------------------------------------------------------------------

// Moves the line's start by delta along it (the stop points keep their places: their Offsets shrink).
void ShiftLineStart(AirportStandCentreLine *line, double delta) {
  // Example: with Length 100, stop points at 20 and 60 and delta 20, the start moves 20 forward,
  // Length becomes 80 and the Offsets 0 and 40. The far end stays where it was. A negative delta
  // extends the line backwards and makes the Offsets grow.
  line->Head.Location = Along(line->Head.Location, delta, line->Angle);
  line->Length -= delta;
  for (auto *s = First<AirportStandStopPoint>(line->StopPoints); s; s = Next(s)) s->Offset -= delta;
}

double SmallestOffset(const AirportStandCentreLine *line) {
  // Without stop points the result is 0, which makes the ShiftLineStart that follows in the
  // callers a shift by nothing.
  double m = 0;
  bool any = false;
  for (auto *s = First<AirportStandStopPoint>(line->StopPoints); s; s = Next(s))
    if (!any || s->Offset < m) {
      m = s->Offset;
      any = true;
    }
  return m;
}

// 6009: a copy of prepared on the line nearest p, at p's foot on it.
void AddStopPoint(AirportStand *stand, const AirportStandStopPoint *prepared, const sPoint &p) {
  AirportStandCentreLine *line = FindNearestStandCentreLine(stand, 0, &p);
  // Nothing is allocated unless there is both a line to join and a prepared stop point to copy, so
  // the early return below leaves nothing behind.
  auto *stop = line && prepared ? NewItem<AirportStandStopPoint>(STRUCTID_AirportStandStopPoint) : nullptr;
  if (!stop) return;
  CopyStandStopPoint(stop, prepared);
  // Set after the copy, so that what came from the prepared item does not stand, and counted
  // against the list of the line the stop point is about to join.
  SetNextStandItemUniqueID(stop, &line->StopPoints);
  const double s = AlongLine(line, p);
  if (s >= 0) {
    stop->Offset = s;
    // The line grows to hold the new stop point with its marker: with Length 50, a foot at 70 and
    // a marker of 5, Length becomes 75. It is not shortened here.
    line->Length = std::max(line->Length, s + MarkerLength(stand));
  } else {
    // Behind the start: the start comes back to the foot and every stop point keeps its place.
    ShiftLineStart(line, s);
    // The new stop point is not in the list yet, so the shift has not touched its Offset. With s =
    // -10 the line now starts 10 further back and the older stop points have Offsets 10 larger,
    // which leaves the new one exactly at the start.
    stop->Offset = 0;
  }
  AddToLList(stop, &line->StopPoints);
}

// 6010: the stop point nearest p goes; the line starts at the first stop point left, or goes with its
// last one.
void RemoveStopPoint(AirportStand *stand, const sPoint &p) {
  const StopOnLine found = NearestStopPoint(stand, p);
  if (!found.stop) return;
  AirportStandCentreLine *line = found.line;
  // Checked before anything is dropped, since a line is not kept without a stop point.
  if (CountLListElements(&line->StopPoints) == 1) {
    DropStandCentreLine(line);
    return;
  }
  DropStandStopPoint(found.stop);
  // With stop points at 10 and 30, removing the first moves the start on by 30 and leaves the
  // other at Offset 0. If a later one was removed and the first already sits at 0, nothing shifts.
  ShiftLineStart(line, SmallestOffset(line));
  // The shift has shortened the line, possibly to less than one marker, so the minimum length is
  // put back.
  line->Length = std::max(line->Length, MarkerLength(stand));
}

// ---- Grips ------------------------------------------------------------------------------------------------------

void ReportStandGripMove(int32_t kind) {
  // GetKeyState returns a negative value while the key is down, because the high bit of its 16-bit
  // result is set.
  const WaypointAttribute attributes[] = {
      WaypointTextAttribute(u"KPN.GRIPTYPE", u"GripMove"),
      WaypointFlagAttribute(u"KPN.MENUKEYDOWN", GetKeyState(kVK_MENU) < 0),
      WaypointFlagAttribute(u"KPN.CONTROLKEYDOWN", GetKeyState(kVK_CONTROL) < 0),
      WaypointTextAttribute(u"KPN.GRIPNAME", GetStandGripName(kind)),
      WaypointTextAttribute(u"KPN.OBJECTTYPE", u"BordingBridge"),  // spelt so in the usage reports
  };
  LogDesktopAnalyticsWayPoint(u"KPN.GRIP", u"KPN.GRIP_STATE", attributes,
                              int32_t(sizeof attributes / sizeof attributes[0]));
}

// When this is true the stand offers just its own move grip. Missing globals count as not limited.
bool GripsLimited() {
  const GlobalVariables *gv = gGlobals;
  return gv && (gv->IsConsoleHost || gv->RunMode == kObjectEnablerOnly);
}

// Distance from p to the line through origin along angle.
double AcrossLine(const sPoint &origin, double angle, const sPoint &p) {
  // The size of the point's sideways coordinate in a frame turned by angle. For origin (0, 0),
  // angle 0 and p = (7, -3) it is 3: the side is lost, and so is the position along the line.
  return std::fabs(-(p.x - origin.x) * std::sin(angle) + (p.y - origin.y) * std::cos(angle));
}

// Kind 14: sub-grip sub of the platform and stairs of entry's leg, in the entry's local frame.
void MoveStairsGrip(AirportStand *stand, BridgeLegPosition *entry, uint32_t sub, const sPoint &p) {
  BoardingBridgeLeg *leg = entry->Leg;
  const double f = StandUnitFactor(stand);
  const double c = std::cos(entry->Angle), s0 = std::sin(entry->Angle);
  // Turning the offset back by the entry's angle gives x along the leg and y to its left, both
  // measured from the entry's rotunda. The sub-grips below can then be worked out as if the leg
  // lay along the x axis.
  const double x = (p.x - entry->RotundaPoint.x) * c + (p.y - entry->RotundaPoint.y) * s0;
  const double y = -(p.x - entry->RotundaPoint.x) * s0 + (p.y - entry->RotundaPoint.y) * c;
  // The platform hangs on the +y side of the tunnel when this flag is set and on the -y side
  // otherwise. Multiplying by side gives the positions of the tunnel wall and the stairs with
  // their proper sign.
  const double side = (leg->Flags & 16) ? 1.0 : -1.0;
  // The stored sizes are brought into drawing units here to match p, and StoredLength divides by f
  // again when a result is written back.
  const double halfTunnel = leg->TunnelWidth * f / 2;
  const double platformOffset = leg->ServicePlatformOffset * f, platformWidth = leg->ServicePlatformWidth * f;
  const double platformLength = leg->ServicePlatformLength * f, stairsOffset = leg->ServiceStairsOffset * f;
  switch (sub) {
    case 0: leg->ServicePlatformOffset = StoredLength(std::fabs(x), f); break;
    // Measured from the tunnel wall, not from the leg's axis: with a half tunnel of 2, side +1 and
    // y = 5 the platform is 3 wide.
    case 1: leg->ServicePlatformWidth = StoredLength(std::fabs(y - side * halfTunnel), f); break;
    // The platform lies towards negative x, behind the rotunda, and begins at -platformOffset.
    // With an offset of 2 and the grip at x = -5 its length is 3.
    case 2: leg->ServicePlatformLength = StoredLength(std::fabs(x + platformOffset), f); break;
    // Counted inwards from the platform's outer edge: a platform 4 wide with the grip 3 from the
    // tunnel wall gives an offset of 1.
    case 3: leg->ServiceStairsOffset = StoredLength(platformWidth - std::fabs(y - side * halfTunnel), f); break;
    case 4:
      // The stairs begin stairsOffset inside the platform's outer edge. With a half tunnel of 2, a
      // platform 4 wide and an offset of 1 that is y = 5, so a grip at y = 6 makes the stairs 1
      // wide.
      leg->ServiceStairsWidth =
          StoredLength(std::fabs(y - side * (halfTunnel + platformWidth - stairsOffset)), f);
      break;
    // The stairs follow on from the platform's far end: with an offset of 2, a length of 3 and the
    // grip at x = -9 they are 4 long.
    case 5: leg->ServiceStairsLength = StoredLength(std::fabs(x + platformOffset + platformLength), f); break;
    default: break;
  }
}

// Kind 20 on a stop point: it moves to p's foot on its line (see MoveAirportStandGrip).
void MoveStopGrip(AirportStandCentreLine *line, AirportStandStopPoint *stop, const sPoint &p) {
  const double s = AlongLine(line, p);
  if (s >= 0) {
    stop->Offset = s;
    // The line is made to start at its first stop point again. With stop points at 0 and 40,
    // dragging the first to 15 shifts the start by 15 and leaves Offsets 0 and 25.
    ShiftLineStart(line, SmallestOffset(line));
  } else {
    // The foot lies behind the start, so the start is brought back to it. The shift changes the
    // dragged stop point's Offset as well, which is why it is set to 0 only afterwards.
    ShiftLineStart(line, s);
    stop->Offset = 0;
  }
  // Shifting the start past the old end can make Length negative: a line of 50 whose only stop
  // point goes to 70 is left with -20. This raises it to the furthest Offset, here 0, and
  // MoveCentreLineGrip then raises it to one marker.
  for (auto *t = First<AirportStandStopPoint>(line->StopPoints); t; t = Next(t))
    line->Length = std::max(line->Length, t->Offset);
}

// Kind 20: the index-th grip of the running count over the shown centre lines (start, end, then two
// for every shown stop point).
void MoveCentreLineGrip(AirportStand *stand, uint32_t index, const sPoint &p) {
  const double marker = MarkerLength(stand);
  // n must advance exactly as j does in DefineAirportStandGrips. A first line with one shown stop
  // point uses 0 for its start, 1 for its end and 2 and 3 for the stop point, so the next shown
  // line starts at 4. Hidden lines and stop points use no numbers.
  uint32_t n = 0;
  for (auto *line = First<AirportStandCentreLine>(stand->CentreLines); line; line = Next(line)) {
    if (!Shown(line->Head.DrawFlags)) continue;
    bool moved = true;
    if (index == n) {
      // Only the start is written. Angle, Length and Offsets stay, so the whole line moves along
      // with its stop points.
      line->Head.Location = p;
    } else if (index == n + 1) {
      // Dragging the end turns and stretches the line about its start. The stop points turn with
      // it at their old Offsets, and the loop keeps the line long enough for the furthest one and
      // its marker, hidden ones included.
      line->Length = Distance2D(&line->Head.Location, &p);
      line->Angle = CalcAngle(&line->Head.Location, &p);
      for (auto *s = First<AirportStandStopPoint>(line->StopPoints); s; s = Next(s))
        line->Length = std::max(line->Length, s->Offset + marker);
    } else {
      moved = false;
      n += 2;
      for (auto *s = First<AirportStandStopPoint>(line->StopPoints); s && !moved; s = Next(s)) {
        if (!Shown(s->Head.DrawFlags)) continue;
        // The two grips either side of the line belong to the same stop point and do the same
        // thing.
        if (index == n || index == n + 1) {
          MoveStopGrip(line, s, p);
          moved = true;
        }
        n += 2;
      }
    }
    if (moved) {
      line->Length = std::max(line->Length, marker);
      // Called once the line's final start, angle and length are in place, and for the moved line
      // alone.
      DockStandAircraft(stand, line, nullptr, nullptr);
      return;
    }
  }
}

// ---- Commands -------------------------------------------------------------------------------------------------

DrawingSettings *SettingsOf(const InteractiveCommandData *data, const AirportStand *stand) {
  // The settings carried by the running command win over the stand's own; the result can be null,
  // and the callers allow for that.
  if (data && data->Settings) return data->Settings;
  return stand->HostData.Settings;
}

// Takes the pointer by reference and clears it, so a second call, for instance from
// TidyUpAirportStandCommand after a cancelled dialog, finds nothing to drop.
template <typename T>
void DropPrepared(T *&item, int32_t (*drop)(T *)) {
  if (item) drop(item);
  item = nullptr;
}

void SendStandCreationWayPoint(DrawingSettings *settings) {
  const BoardingBridgeDefinition *current = settings ? settings->CurrentBoardingBridgeDefinition : nullptr;
  const WaypointAttribute attributes[] = {
      WaypointTextAttribute(u"KPN.STANDARD", current && current->Head.Name ? sCharPtr(current->Head.Name) : u""),
      WaypointTextAttribute(u"KPN.OBJTYPE", u"BoardingBridge"),
  };
  LogDesktopAnalyticsWayPoint(u"KPN.CREATEENTITY", u"KPN.CREATEENTITY_STATE", attributes, 2);
}

bool DrawingHasStand(const DrawingSettings *settings) {
  // Walks the drawing's entity list and stops at the first stand. The settings must not be null.
  for (auto *e = static_cast<StructHeader *>(settings->EntityList.Head); e; e = static_cast<StructHeader *>(e->Next))
    if (e->StructID == STRUCTID_AirportStand) return true;
  return false;
}

// The text of the scale question for a stand seen in the current view; 0 when the view suits it.
int32_t StandScaleQuestion(const AirportStand *stand) {
  double view = 0, grip = 0, twist = 0;
  int32_t pixels = 0, plan = 0;
  // Without details of the host's view there is nothing to judge, so no question is asked.
  if (GetHostCadViewDetails(&view, &pixels, &plan, &grip, &twist) != 1) return 0;
  const double reference = kScaleReference * StandUnitFactor(stand);
  // With f = 1 the reference is 50,000,000 units. A view above 100 times that (5 km) makes the
  // stand look too small, and one below one and a half times it (75 m) makes it look too large. In
  // between, no text is returned.
  if (view / 100 > reference) return kStandLooksSmallText;
  if (view * 2 / 3 < reference) return kStandLooksLargeText;
  return 0;
}

// First phase of a command: checks that the stand has something for the command to act on and
// builds the items that Execute will place. 1 lets the command go on; -1 means there is nothing to
// act on or an item could not be made; other values come from the dialogs. The prepared items
// belong to data until they are dropped.
int32_t Prepare(InteractiveCommandData *data, AirportStand *stand, int32_t command) {
  const bool hasLines = stand->CentreLines.Head != nullptr;
  switch (command) {
    case STANDCMD_NewStandLine: {
      // Items left from an earlier run are dropped before their pointers are overwritten, or they
      // would be lost.
      DropPrepared(data->StandCentreLine, DropStandCentreLine);
      DropPrepared(data->StandStopPoint, DropStandStopPoint);
      data->StandCentreLine = NewItem<AirportStandCentreLine>(STRUCTID_AirportStandCentreLine);
      data->StandStopPoint = NewItem<AirportStandStopPoint>(STRUCTID_AirportStandStopPoint);
      // If just one of the two allocations worked, the dialog is skipped and the block below drops
      // the one that exists.
      const int32_t r = data->StandCentreLine && data->StandStopPoint
                            ? ShowAddPBBStandLineDialog(nullptr, stand, data->StandCentreLine, data->StandStopPoint)
                            : -1;
      if (r != 1) {
        DropPrepared(data->StandCentreLine, DropStandCentreLine);
        DropPrepared(data->StandStopPoint, DropStandStopPoint);
      }
      return r;
    }
    case STANDCMD_NewStandLineEndPt:
    case STANDCMD_PickStandLine: return 1;
    case STANDCMD_DeleteStandLine:
    case STANDCMD_DeleteStopLine: return hasLines ? 1 : -1;
    case STANDCMD_NewStopLine: {
      if (!hasLines) return -1;
      DropPrepared(data->StandStopPoint, DropStandStopPoint);
      data->StandStopPoint = NewItem<AirportStandStopPoint>(STRUCTID_AirportStandStopPoint);
      const int32_t r = data->StandStopPoint ? ShowAddPBBStopLineDialog(nullptr, stand, data->StandStopPoint) : -1;
      if (r != 1) DropPrepared(data->StandStopPoint, DropStandStopPoint);
      return r;
    }
    case STANDCMD_NewBridge: {
      DrawingSettings *settings = SettingsOf(data, stand);
      BoardingBridgeDefinition *definition = GetDefaultBoardingBridgeDefinition();
      if (!definition) {
        // The explorer leaves the definition the user picked as the drawing's current one.
        int32_t sub = command;
        const int32_t picked = BoardingBridgeExplorer(settings, -1, &sub, 0);
        if (picked != 1) return picked;
        definition = settings ? settings->CurrentBoardingBridgeDefinition : nullptr;
        if (!definition) return -1;
      }
      // Execute reads the definition from the settings again when the bridge is placed, so the
      // choice has to be stored here and not just passed to the dialog.
      if (settings) settings->CurrentBoardingBridgeDefinition = definition;
      DropPrepared(data->StandBridge, DropStandBoardingBridge);
      data->StandBridge = NewItem<AirportStandBoardingBridge>(STRUCTID_AirportStandBoardingBridge);
      const int32_t r = data->StandBridge ? ShowAddBoardingBridgeDialog(nullptr, stand, data->StandBridge, definition) : -1;
      if (r != 1) DropPrepared(data->StandBridge, DropStandBoardingBridge);
      return r;
    }
    case STANDCMD_EditBridge:
    case STANDCMD_DeleteBridge: return stand->BoardingBridges.Head ? 1 : -1;
    case STANDCMD_DockAircraft: {
      if (!hasLines) return -1;
      DropPrepared(data->StandAircraft, DropStandAircraft);
      ObjectMapEntry *vehicle = nullptr;
      int32_t r = SelectVehicle(nullptr, 0, nullptr, &vehicle);
      data->StandVehicle = r == 1 ? vehicle : nullptr;
      if (r == 1 && vehicle) {
        data->StandAircraft = CreateStandAircraft(stand, vehicle);
        // A vehicle that is not an aircraft would leave the command nothing to place.
        if (!data->StandAircraft) return -1;
      }
      // The docking dialog is for stands that have bridges. Without any, the aircraft goes
      // straight on to be placed.
      if (data->StandAircraft && stand->BoardingBridges.Head) {
        r = ShowDockAircraftDialog(nullptr, stand, data->StandAircraft);
        if (r != 1) DropPrepared(data->StandAircraft, DropStandAircraft);
      }
      return r;
    }
    case STANDCMD_UndockAircraft:
      for (auto *l = First<AirportStandCentreLine>(stand->CentreLines); l; l = Next(l))
        for (auto *s = First<AirportStandStopPoint>(l->StopPoints); s; s = Next(s))
          if (s->Aircraft.Head) return 1;
      return -1;
    case STANDCMD_NewServicePoint: {
      DropPrepared(data->StandService, DropStandService);
      data->StandService = NewItem<AirportStandService>(STRUCTID_AirportStandService);
      const int32_t r = data->StandService ? ShowAddApronServicePointDialog(nullptr, stand, data->StandService) : -1;
      if (r != 1) DropPrepared(data->StandService, DropStandService);
      return r;
    }
    case STANDCMD_DeleteServicePoint: return stand->Services.Head ? 1 : -1;
    default: return 1;
  }
}

// Second phase: carries out the command at the picked point. Stop points, aircraft and services
// are placed as copies of the prepared item, so the same one can serve several picks and remains
// in data for TidyUpAirportStandCommand to drop.
int32_t Execute(InteractiveCommandData *data, AirportStand *stand, int32_t command, const sPoint &p) {
  switch (command) {
    // Passing the address of the stand's own Location is fine, because TranslateAirportStand works
    // out the offset before anything moves.
    case STANDCMD_NewStand: return TranslateAirportStand(stand, &stand->Location, &p);
    case STANDCMD_NewStandLineEndPt:
      // BasePoint is the other end of the line. With a prepared line as template,
      // AddStandCentreLine asks nothing more; without one it shows its dialog.
      return AddStandCentreLine(stand, &data->BasePoint, &p, data->StandCentreLine, data->StandStopPoint);
    case STANDCMD_DeleteStandLine: {
      AirportStandCentreLine *line = FindNearestStandCentreLine(stand, 1, &p);
      return line ? DropStandCentreLine(line) : -1;
    }
    case STANDCMD_NewStopLine: AddStopPoint(stand, data->StandStopPoint, p); break;
    case STANDCMD_DeleteStopLine: RemoveStopPoint(stand, p); break;
    case STANDCMD_NewBridge: {
      DrawingSettings *settings = SettingsOf(data, stand);
      if (data->StandBridge)
        AddBoardingBridgeToStand(stand, data->StandBridge, settings ? settings->CurrentBoardingBridgeDefinition : nullptr,
                                 &p);
      break;
    }
    case STANDCMD_DeleteBridge:
      DropStandBoardingBridge(NearestByLocation<AirportStandBoardingBridge>(stand->BoardingBridges, p));
      break;
    case STANDCMD_DockAircraft: {
      const StopOnLine found = NearestStopPoint(stand, p);
      auto *copy = found.stop && data->StandAircraft ? NewItem<AirportStandAircraft>(STRUCTID_AirportStandAircraft) : nullptr;
      // Without a stop point or a prepared aircraft there is nothing to dock, and no record was
      // allocated.
      if (!copy) break;
      CopyStandAircraft(copy, data->StandAircraft);
      AddToLList(copy, &found.stop->Aircraft);
      break;
    }
    case STANDCMD_UndockAircraft: DropStandAircraft(NearestAircraftOutline(stand, p)); break;
    case STANDCMD_NewServicePoint: {
      auto *copy = data->StandService ? NewItem<AirportStandService>(STRUCTID_AirportStandService) : nullptr;
      if (!copy) break;
      CopyStandService(copy, data->StandService);
      // Number and location are set after the copy, so they replace whatever came from the
      // prepared service.
      SetNextStandItemUniqueID(copy, &stand->Services);
      copy->Head.Location = p;
      AddToLList(copy, &stand->Services);
      break;
    }
    case STANDCMD_DeleteServicePoint:
      DropStandService(NearestByLocation<AirportStandService>(stand->Services, p));
      break;
    default: break;
  }
  // Reached by the cases that break, whether or not they changed the stand. Moving a new stand,
  // adding a stand line and deleting one return their own result instead.
  return -1;
}

}  // namespace

// ---- Names -------------------------------------------------------------------------------------------------------

const char16_t *GetStandGripName(int32_t kind) {
  // Some grips are made with a negated kind (bridges, line starts, services), so the sign is
  // dropped before the name is looked up.
  switch (std::abs(kind)) {
    case STANDGRIP_MoveStand: return u"MoveStand";
    case STANDGRIP_MoveBridge: return u"MoveStandBridge";
    case STANDGRIP_MoveBridgeLeg: return u"MoveStandBridgeLeg";
    case STANDGRIP_AdjustLegWidth: return u"AdjustStandBridgeLegWidth";
    case STANDGRIP_AdjustBufferWidth: return u"AdjustStandBridgeBufferWidth";
    case STANDGRIP_AdjustLegStairs: return u"AdjustStandBridgeLegStairs";
    case STANDGRIP_AdjustStopCentreLine: return u"AdjustStopCentreLine";
    case STANDGRIP_MoveService: return u"MoveService";
    default: return u"None";
  }
}

const char16_t *GetStandCommandName(int32_t command) {
  for (const NamedCommand &c : kCommandNames)
    if (c.id == command) return c.name;
  return nullptr;
}

// ---- Commands -----------------------------------------------------------------------------------------------------

int32_t StartBoardingBridgeCommand(DrawingSettings *settings, void *record, int32_t command, int32_t) {
  auto *stand = static_cast<AirportStand *>(record);
  switch (command) {
    case STANDCMD_Explorer: return BoardingBridgeExplorer(settings, 0, &command, 0);
    case STANDCMD_Report:
    case STANDCMD_Wizard: return 1;
    case STANDCMD_NewStand: {
      AirportStand *made = nullptr;
      const int32_t created = CreateAirportStandInDrawing(nullptr, 1, &made);
      if (created != 1 || !made) return created;
      // The stand already exists in the drawing while its dialog is open, so any answer other than
      // 1 has to drop it again.
      const int32_t confirmed = ShowAddPBBStandDialog(nullptr, made);
      if (confirmed != 1) {
        DropAirportStand(&made);
        return confirmed;
      }
      const int32_t result = StartInteractiveCommandInHost(settings, made, command);
      // Without a host to place it, the stand would stay in the drawing's list and in no drawing.
      if (result == kServiceAbsent) DropAirportStand(&made);
      // Reads only the settings, so it works even when the stand has just been dropped.
      SendStandCreationWayPoint(settings);
      return result;
    }
    case STANDCMD_EditStand: return stand ? EditStand(nullptr, stand->HostData.ID, 0) : -1;
    default: return StartInteractiveCommandInHost(settings, stand, command);
  }
}

// Called in two steps: with prepare set it only gets the command ready, and without it the command
// is carried out at point. The stand is recalculated after the second step alone, even when
// nothing was placed.
int32_t AirportStandProcessSimpleCommand(InteractiveCommandData *data, AirportStand *stand, int32_t command,
                                         sPoint *point, int32_t prepare) {
  if (!data || !stand || !point) return -1;
  if (prepare) return Prepare(data, stand, command);
  const int32_t result = Execute(data, stand, command, *point);
  RecalcAirportStand(stand);
  return result;
}

// Drops whatever the prepare step left in data. Pointers that are already null are passed over, so
// it can run after a cancelled command or twice in a row.
int32_t TidyUpAirportStandCommand(InteractiveCommandData *data) {
  if (!data) return 1;
  DropPrepared(data->StandBridge, DropStandBoardingBridge);
  DropPrepared(data->StandAircraft, DropStandAircraft);
  DropPrepared(data->StandService, DropStandService);
  DropPrepared(data->StandCentreLine, DropStandCentreLine);
  DropPrepared(data->StandStopPoint, DropStandStopPoint);
  return 1;
}

int32_t CreateAirportStandInDrawing(void *, int32_t checkScale, AirportStand **stand) {
  if (!stand) return -1;
  *stand = nullptr;
  DrawingSettings *settings = CurrentDrawingSettingsPtr();
  // The general scale check is made just for the first stand of a drawing. It has to come before
  // the stand is created, since the new stand might otherwise be found in the list.
  if (settings && settings->PromptScale && !DrawingHasStand(settings)) {
    const int32_t checked = CheckDrawingScale(nullptr, settings, STRUCTID_AirportStand);
    if (checked != 1) return checked;
  }
  // The stand is made at most twice. The first pass makes it, since the scale question needs its
  // unit factor and settings. If the user confirms a scale, the second pass drops it, makes a new
  // one and ends without asking again.
  for (int32_t pass = 0; pass < 2; ++pass) {
    if (*stand) DropAirportStand(stand);
    const int32_t made = CreateAirportStand(0, nullptr, stand);
    // A call that reports 1 but leaves no stand is turned into -1, so a return of 1 means there is
    // one.
    if (made != 1 || !*stand) return made == 1 ? -1 : made;
    DrawingSettings *own = (*stand)->HostData.Settings;
    if (pass > 0 || !checkScale || !own || !own->AutoCheckScale) break;
    const int32_t question = StandScaleQuestion(*stand);
    // A confirmed scale may have changed the drawing's scale: the stand is made again under it.
    if (question == 0 || ConfirmScale(own, question) != 1) break;
  }
  return 1;
}

// ---- Stand lines ----------------------------------------------------------------------------------------------------

AirportStandCentreLine *FindNearestStandCentreLine(AirportStand *stand, int32_t clamp, const sPoint *point) {
  if (!stand || !point) return nullptr;
  AirportStandCentreLine *best = nullptr;
  double bestD = 0;
  for (auto *l = First<AirportStandCentreLine>(stand->CentreLines); l; l = Next(l)) {
    const sPoint end = LineEnd(l);
    // clamp is handed on to the distance function: deleting a line passes 1, adding a stop point
    // passes 0. Distances are squared, and on a tie the earlier line stays.
    const double d = DistanceToLine2DSQRD(&l->Head.Location, &end, clamp, point);
    if (!best || d < bestD) {
      best = l;
      bestD = d;
    }
  }
  return best;
}

int32_t AddStandCentreLine(AirportStand *stand, const sPoint *a, const sPoint *b,
                           const AirportStandCentreLine *templateLine, const AirportStandStopPoint *templateStop) {
  if (!stand || !a || !b) return -1;
  // The line starts at whichever point lies nearer the stand, whatever order they were picked in;
  // if both are equally far, b becomes the start. This decides which way Angle points and from
  // where the Offsets count.
  const bool aIsStart = Distance2DSQRD(a, &stand->Location) < Distance2DSQRD(b, &stand->Location);
  const sPoint &start = aIsStart ? *a : *b, &end = aIsStart ? *b : *a;
  auto *line = NewItem<AirportStandCentreLine>(STRUCTID_AirportStandCentreLine);
  auto *stop = NewItem<AirportStandStopPoint>(STRUCTID_AirportStandStopPoint);
  // Both records must exist before either joins a list, so a failure here leaves the stand
  // unchanged.
  if (!line || !stop) {
    if (line) DropStandCentreLine(line);
    if (stop) DropStandStopPoint(stop);
    return -1;
  }
  if (templateLine) CopyStandCentreLine(line, templateLine);
  if (templateStop) CopyStandStopPoint(stop, templateStop);
  // The template is copied first. Number, start, angle and length are set after it and so replace
  // the template's values.
  SetNextStandItemUniqueID(line, &stand->CentreLines);
  AddToLList(line, &stand->CentreLines);
  line->Head.Location = start;
  line->Angle = CalcAngle(&start, &end);
  // Two points that are very close together still give a line one marker long.
  line->Length = std::max(Distance2D(&start, &end), MarkerLength(stand));
  SetNextStandItemUniqueID(stop, &line->StopPoints);
  AddToLList(stop, &line->StopPoints);
  // A template means the user has already filled in the dialog during the prepare step.
  if (templateLine) return 1;
  if (ShowAddPBBStandLineDialog(nullptr, stand, line, stop) == 1) return 1;
  // The dialog was not confirmed. The stop point is already in the line's list by now, so only the
  // line is dropped here.
  DropStandCentreLine(line);
  return 0;
}

int32_t AddBoardingBridgeStopLine(AirportStand *stand, sPLine *polyline) {
  if (!stand || !polyline) return -1;
  auto *first = static_cast<sPLineVertex *>(polyline->Vertices.Head);
  auto *last = static_cast<sPLineVertex *>(polyline->Vertices.Tail);
  // An empty polyline or one with a single vertex has no segment. Past this check both ends have a
  // neighbour, which the Next and Prev below rely on.
  if (!first || first == last) return -1;
  const bool fromFirst = Distance2DSQRD(&first->Point, &stand->Location) < Distance2DSQRD(&last->Point, &stand->Location);
  // Uses the end segment on the side nearer the stand. For vertices V0 to V3 with the stand near
  // V3, a is V2 and b is V3; AddStandCentreLine then picks the start from the two itself.
  const sPoint a = fromFirst ? first->Point : last->Prev->Point;
  const sPoint b = fromFirst ? first->Next->Point : last->Point;
  // Without templates the line's dialog is shown, so 0 here means the user did not confirm and the
  // stand needs no recalculation.
  const int32_t result = AddStandCentreLine(stand, &a, &b, nullptr, nullptr);
  if (result == 1) RecalcAirportStand(stand);
  return result;
}

// ---- Grips -----------------------------------------------------------------------------------------------------------

int32_t DefineAirportStandGrips(AirportStand *stand, DwgEntityGripList *list) {
  // Makes the grips in a fixed order and numbers them per kind. MoveAirportStandGrip finds its
  // item again by counting in the same way, so a change in what is skipped or counted here has to
  // be made there too.
  if (!stand) return -1;
  if (!list) {
    // The current grip points into the own list: both go together.
    ReleaseMelbrinCadEntityGripList(&stand->HostData);
    list = &stand->HostData.Grips;
  }
  UpdateParkedChains(stand);
  DwgEntity *owner = stand->HostData.WrappingEntity ? &stand->HostData.WrappingEntity->Entity : nullptr;
  // A negative kind goes through the unsigned cast and comes back with its sign when
  // MoveAirportStandGrip casts it to int32_t.
  auto grip = [&](int32_t kind, uint32_t index, const sPoint &at, int32_t text) {
    return NewDwgEntityGrip(list, owner, uint32_t(kind), index, &at, text, nullptr);
  };
  grip(STANDGRIP_MoveStand, 0, stand->Location, kMoveStandText);
  if (GripsLimited()) return 1;

  // legs is not reset between bridges: if the first shown bridge has 3 entries, the second one's
  // first leg grip has index 3. This matches the numbering of NthEntry with the filter Any.
  uint32_t bridges = 0, legs = 0;
  for (auto *b = First<AirportStandBoardingBridge>(stand->BoardingBridges); b; b = Next(b)) {
    if (!Shown(b->Head.DrawFlags)) continue;
    grip(-STANDGRIP_MoveBridge, bridges++, b->Head.Location, kMoveBridgeText);
    for (const BridgeLegPosition &e : b->ParkedLegPossitions) {
      if (!e.Leg) break;
      grip(STANDGRIP_MoveBridgeLeg, legs++, e.RotundaPoint, kMoveLegText);
    }
  }

  // With a marker length of 2 in drawing units, the two grips of a stop point stand 10 units to
  // either side of the line.
  const double reach = kStopGripReach * MarkerLength(stand) / 2;
  uint32_t j = 0;
  for (auto *l = First<AirportStandCentreLine>(stand->CentreLines); l; l = Next(l)) {
    if (!Shown(l->Head.DrawFlags)) continue;
    // Start and end share one kind and one running index with the stop points; the start differs
    // by its negated kind. MoveCentreLineGrip relies on this order.
    grip(-STANDGRIP_AdjustStopCentreLine, j, l->Head.Location, kCentreLineText);
    grip(STANDGRIP_AdjustStopCentreLine, j + 1, LineEnd(l), kCentreLineText);
    j += 2;
    for (auto *s = First<AirportStandStopPoint>(l->StopPoints); s; s = Next(s)) {
      if (!Shown(s->Head.DrawFlags)) continue;
      const sPoint at = StopAt(l, s);
      DwgEntityGrip *one = grip(STANDGRIP_AdjustStopCentreLine, j, Along(at, reach, l->Angle + GEN_HALF_PI), kStopPointText);
      DwgEntityGrip *two = grip(STANDGRIP_AdjustStopCentreLine, j + 1, Along(at, reach, l->Angle - GEN_HALF_PI), kStopPointText);
      // Either grip may fail to be made. A glyph is set on the ones that exist, and the second is
      // anchored to the first only when both do.
      if (one) SetDwgEntityGripGlyph(one, kStopGripGlyph, l->Angle);
      if (two) {
        SetDwgEntityGripGlyph(two, kStopGripGlyph, l->Angle);
        if (one) SetDwgEntityGripAnchor(two, 1, &one->Point);
      }
      j += 2;
    }
  }

  uint32_t services = 0;
  for (auto *s = First<AirportStandService>(stand->Services); s; s = Next(s))
    if (Shown(s->Head.DrawFlags)) grip(-STANDGRIP_MoveService, services++, s->Head.Location, kMoveServiceText);
  return 1;
}

int32_t MoveAirportStandGrip(AirportStand *stand, DwgEntityGrip *grip, const sPoint *point) {
  if (!stand || !grip || !point) return -1;
  // The chains are refreshed before the lookup, because the leg grips are found by counting their
  // entries.
  UpdateParkedChains(stand);
  const int32_t kind = std::abs(int32_t(grip->GripType));
  if (!stand->HostData.EditedInDrag) ReportStandGripMove(kind);
  const uint32_t i = grip->GripIndex;
  // A copy of the target, so writing to the stand below can't change the point while it is in use.
  const sPoint p = *point;
  const double f = StandUnitFactor(stand);
  switch (kind) {
    case STANDGRIP_MoveStand: {
      const sPoint from = stand->Location;
      TranslateAirportStand(stand, &from, &p);
      break;
    }
    case STANDGRIP_MoveBridge: {
      uint32_t n = 0;
      for (auto *b = First<AirportStandBoardingBridge>(stand->BoardingBridges); b; b = Next(b))
        if (Shown(b->Head.DrawFlags) && n++ == i) {
          b->Head.Location = p;
          break;
        }
      break;
    }
    case STANDGRIP_MoveBridgeLeg: {
      const ChainEntry c = NthEntry(stand, EntryFilter::Any, i);
      if (c.entry) SolveBridgeLegToPoint(stand, c.bridge, c.entry, &p);
      break;
    }
    case STANDGRIP_AdjustLegWidth: {
      const ChainEntry c = NthEntry(stand, EntryFilter::Leg, i);
      // The width lies evenly about the entry's axis, so a grip 1.5 units to one side means a
      // width of 3. The stored value is then divided by f.
      if (c.entry) c.entry->Leg->TunnelWidth = StoredLength(2 * AcrossLine(c.entry->RotundaPoint, c.entry->Angle, p), f);
      break;
    }
    case STANDGRIP_AdjustBufferWidth: {
      const ChainEntry c = NthEntry(stand, EntryFilter::Buffer, i);
      if (c.entry) c.entry->Leg->BufferWidth = StoredLength(2 * AcrossLine(c.entry->RotundaPoint, c.entry->Angle, p), f);
      break;
    }
    case STANDGRIP_AdjustLegStairs: {
      // Six sub-grips per entry with stairs: index 14 is sub-grip 2 of the third such entry,
      // counted from 0 as entry 2.
      const ChainEntry c = NthEntry(stand, EntryFilter::Stairs, i / 6);
      if (c.entry) MoveStairsGrip(stand, c.entry, i % 6, p);
      break;
    }
    case STANDGRIP_AdjustStopCentreLine: MoveCentreLineGrip(stand, i, p); break;
    case STANDGRIP_MoveService: {
      uint32_t n = 0;
      for (auto *s = First<AirportStandService>(stand->Services); s; s = Next(s))
        if (Shown(s->Head.DrawFlags) && n++ == i) {
          s->Head.Location = p;
          break;
        }
      break;
    }
    default: break;
  }
  // Runs for each kind, even when no item matched the index, so what depends on the moved item is
  // worked out again from the new values.
  RecalcAirportStand(stand);
  return 1;
}

// ---- Transforms ---------------------------------------------------------------------------------------------------------

int32_t TranslateAirportStand(AirportStand *stand, const sPoint *from, const sPoint *to) {
  // The offset is put into the matrix before the transform runs, so from may point at the stand's
  // own Location.
  if (!stand || !from || !to) return -1;
  sMatrix matrix;
  MatrixInit(&matrix);
  MatrixTranslate(&matrix, to->x - from->x, to->y - from->y, to->z - from->z);
  return TransformAirportStand(stand, &matrix);
}

int32_t RotateAirportStand(AirportStand *stand, const sPoint *centre, double angle) {
  if (!stand || !centre) return -1;
  sMatrix matrix;
  MatrixInit(&matrix);
  // The angle is in radians, and the turn is about centre in plan.
  MatrixXYRotateAboutRad(&matrix, angle, centre->x, centre->y, centre->z);
  return TransformAirportStand(stand, &matrix);
}

namespace {

// Whether the matrix turns the plan over (a mirror): the image of a right-handed pair of directions at
// the point is left-handed.
bool MirrorsPlan(const sMatrix *matrix, const sPoint &at) {
  sPoint o = at, x{at.x + 1, at.y, at.z}, y{at.x, at.y + 1, at.z};
  MatrixTransformPt(matrix, &o);
  MatrixTransformPt(matrix, &x);
  MatrixTransformPt(matrix, &y);
  // Cross product of the two transformed unit steps; subtracting o takes any shift out. Mirroring
  // x at the origin gives (-1, 0) and (0, 1), so -1 and true. A quarter turn gives (0, 1) and (-1,
  // 0), so +1 and false.
  return (x.x - o.x) * (y.y - o.y) - (x.y - o.y) * (y.x - o.x) < 0;
}

// A mirror turns every plan angle of a leg the other way: the parked turn changes sign and the turn
// limits change places and signs (the smallest turn is minus the largest one was).
void MirrorTurnLimits(BridgeLegLimits *limits) {
  // The minimums are saved first, because the lines below overwrite them before the maximums need
  // them. Limits of -30 to 80 become -80 to 30, so the minimum stays below the maximum, and a
  // second mirror brings the old values back.
  const int32_t minPhysical = limits->MinPhysical, minRecommended = limits->MinRecomended,
                minPreferred = limits->MinPreferred;
  limits->MinPhysical = -limits->MaxPhysical, limits->MaxPhysical = -minPhysical;
  limits->MinRecomended = -limits->MaxRecomended, limits->MaxRecomended = -minRecommended;
  limits->MinPreferred = -limits->MaxPreferred, limits->MaxPreferred = -minPreferred;
}

void MirrorBridgeLegs(AirportStandBoardingBridge *bridge) {
  for (auto *leg = static_cast<BoardingBridgeLeg *>(bridge->Definition.Legs.Head); leg; leg = NextRecord(leg)) {
    leg->ParkedHorizontalAngle = -leg->ParkedHorizontalAngle;
    leg->BufferParkedHorizontalAngle = -leg->BufferParkedHorizontalAngle;
    MirrorTurnLimits(&leg->HorizontalAngleLimits);
    MirrorTurnLimits(&leg->BufferHorizontalAngleLimits);
  }
  for (BridgeLegPosition &e : bridge->ParkedLegPossitions) {
    if (!e.Leg) break;
    // Only the turn relative to the previous part changes sign here. The entry's plan direction,
    // Angle, has already been turned by the matrix in TransformAirportStand.
    e.HorizontalAngle = -e.HorizontalAngle;
  }
}

}  // namespace

// Moves the stand with its bridges, services and centre lines, and does not recalculate it; the
// command and grip functions do that afterwards. Lengths and Offsets are left as they are, so it
// is meant for matrices that keep distances, such as moves, turns and mirrors.
int32_t TransformAirportStand(AirportStand *stand, sMatrix *matrix) {
  if (!stand || !matrix) return -1;
  // A mirrored stand parks its bridges as the mirror image of the original: the bridge's own leg
  // definitions (its private copy) turn the other way, or the legs would fold to their old hand from
  // the mirrored cill.
  const bool mirror = MirrorsPlan(matrix, stand->Location);
  TransformHostInterfaceData(&stand->HostData, matrix, 0);
  MatrixTransformPt(matrix, &stand->Location);
  for (auto *b = First<AirportStandBoardingBridge>(stand->BoardingBridges); b; b = Next(b)) {
    // Every direction turns at its own base before any point of the chain moves.
    MatrixTransformAngle(matrix, &b->Head.Location, &b->CillAngle);
    for (BridgeLegPosition &e : b->ParkedLegPossitions) {
      if (!e.Leg) break;
      sPoint base{};
      double ignored = 0;
      // The base of a linked entry is its parent's rotunda, read here in its old position. If the
      // points were moved in this same loop, a parent would already be transformed when its child
      // is reached. The base angle is not needed.
      EntryBase(b, &e, &base, &ignored);
      MatrixTransformAngle(matrix, &base, &e.Angle);
    }
    MatrixTransformPt(matrix, &b->Head.Location);
    for (BridgeLegPosition &e : b->ParkedLegPossitions) {
      if (!e.Leg) break;
      MatrixTransformPt(matrix, &e.RotundaPoint);
    }
    if (mirror) MirrorBridgeLegs(b);
  }
  for (auto *s = First<AirportStandService>(stand->Services); s; s = Next(s)) MatrixTransformPt(matrix, &s->Head.Location);
  for (auto *l = First<AirportStandCentreLine>(stand->CentreLines); l; l = Next(l)) {
    // The angle is turned at the line's old start, so it has to come before the start itself
    // moves. The stop points need no step of their own, as they are placed by Offset along the
    // line.
    MatrixTransformAngle(matrix, &l->Head.Location, &l->Angle);
    MatrixTransformPt(matrix, &l->Head.Location);
  }
  // Comes last and gets the same matrix, once the stand's own parts are in their new places.
  UpdateControlEntities(stand, 1, matrix);
  return 1;
}
