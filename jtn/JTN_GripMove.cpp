/*
** The grip move of a roundabout: the MoveGrip entry with its usage way-point, the dispatcher to the drag
** handlers (jtn/JTN_Grip*.cpp) and the grip handlers of the crossfall, slip lanes and visibility checks
** (see jtn/JTN_Grips.h).
**
** Surprising on purpose:
**   - An arm grip whose slot holds no arm answers -1 and touches nothing, so that no recalculation runs.
**   - Grips 10000 and 10001 answer -1 whatever happens: the subject handler keeps its visibility record
**     up to date itself and the junction's geometry does not change.
**   - The data record of grip 114 is taken as an arm only when it is an arm of this junction.
*/
#include "jtn/JTN_Grips.h"
#include "jtn/JTN_Signage.h"

#include "clay/CLAY_STUBS.h"
#include "db/DB_HostInterface.h"
#include "dwg/DWG_DWGENTS.h"
#include "inc/GlobalVariables.h"
#include "inc/WaypointAttribute.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_Commands.h"
#include "jtn/JTN_RoadSurface.h"
#include "jtn/JTN_SightLines.h"
#include "jtn/JTN_SlipLanes.h"
#include "jtn/JTN_TurnArrows.h"
#include "platform/win/WinKeyState.h"

#include <cmath>
#include <cstdlib>

namespace {

// Bits the handlers below take out of the junction's CalculationState. kJ02 is 1 | 4 = 5, so it
// clears bits 0 and 2 and leaves bit 1 as it was.
constexpr uint32_t kJ0 = 1u, kJ02 = 1u | 4u;
// Bits of an arm's CalculationFlags. Entry and exit crossing share kArmCrossingBuilt, so moving
// either one clears it for both.
constexpr uint32_t kArmCrossingBuilt = 0x1000, kArmRumbleBuilt = 0x2000, kArmStripingBuilt = 0x4000;
constexpr uint32_t kArmIslandStale = 0x800;
constexpr uint32_t kDragCrossing = 8, kDragRumble = 64, kDragStriping = 128;
constexpr uint32_t kIslandTailCentre = 0x10000;
constexpr uint32_t kJunctionGripApplied = 0x2000000;
constexpr int32_t kCommandAddCrossing = 5013, kCommandRemoveCrossing = 5015;
constexpr double kCrossfallGripReach = 12.0;  // metres
constexpr double kCrossfallFlat = 1.5;        // metres of grip distance without slope
constexpr uint32_t kSurfaceCrossfallSet = 8;

// The checked downcast on which both MoveJunctionGrip and ProcessJunctionGrip rely: null in, or
// another junction type, gives null out.
JunctionRoundabout *AsRoundabout(Junction *junction) {
  return junction && junction->Type == JUNCTION_Roundabout ? static_cast<JunctionRoundabout *>(junction) : nullptr;
}

// MoveJunctionGrip tests this bit after the dispatcher returns and sets kArcadyHeldBack when it is
// missing, so a handler that needs the mark must set it before it returns.
void MarkChanged(JunctionRoundabout *r) { r->ArcadyFlags |= kArcadyChangedSinceSent; }

// The bit stands while the junction is being dragged. The same handler's call outside a drag takes
// it away again, so the function has to run on both kinds of call.
void SetDragBit(Junction *junction, JunctionArm *arm, uint32_t bit) {
  if (IsJunctionBeingDragged(junction))
    arm->DragFlags |= bit;
  else
    arm->DragFlags &= ~bit;
}

// A negative id is reported under the name of its positive counterpart.
void ReportGripMove(int32_t gripID) {
  char16_t name[kJunctionGripNameChars + 1];
  GetJunctionGripName(std::abs(gripID), name);
  const WaypointAttribute attributes[] = {
      WaypointTextAttribute(u"KPN.GRIPTYPE", u"GripMove"),
      WaypointFlagAttribute(u"KPN.MENUKEYDOWN", GetKeyState(kVK_MENU) < 0),
      WaypointFlagAttribute(u"KPN.CONTROLKEYDOWN", false),
      WaypointTextAttribute(u"KPN.GRIPNAME", name),
      WaypointTextAttribute(u"KPN.OBJECTTYPE", u"Roundabout"),
  };
  LogDesktopAnalyticsWayPoint(u"KPN.GRIP", u"KPN.GRIP_STATE", attributes,
                              int32_t(sizeof attributes / sizeof attributes[0]));
}

// The arm of the grip's table slot; null for an empty slot or a sub id outside the table.
JunctionArm *SlotArm(Junction *junction, uint32_t sub) {
  // The sub id is unsigned, so this one comparison covers the whole invalid range before the table
  // is indexed.
  if (sub >= uint32_t(kJunctionArmSlots)) return nullptr;
  const JunctionArmSlot &slot = junction->ArmTable[sub];
  // Index 0 marks an empty slot, whatever its Arm pointer holds. Callers must test the result for
  // null.
  return slot.Index != 0 ? slot.Arm : nullptr;
}

// Keep this list in step with the switch in ProcessArmGrip. An id listed here without a case there
// moves nothing and answers 1; one left out here goes to the junction's own switch, where the sub
// id is not read as an arm slot. Grip 114 is absent because it finds its arm through the grip's
// data record.
bool IsArmGrip(int32_t id) {
  switch (id) {
    case 110: case 112: case 113: case 115: case 116: case 117: case 118: case 119: case 122: case 123: case 124:
    case 125: case 126: case 130: case 131: case 132: case 133: case 134: case 140: case 141: case 142: case 150:
    case 151: case 152: case 160: case 161: case 162: case 163: case 164: case 170: case 171: case 172: case 173:
    case 174: case 200: case 201: case 203: case 204: case 205: case 301: case 302: case 312: case 313: case 316:
    case 317:
      return true;
    default:
      return false;
  }
}

// The alignment vertex numbered n over every arm's alignment in list order.
sPLineVertex *AlignmentVertex(Junction *junction, uint32_t n, JunctionArm **owner) {
  // The counter runs on from arm to arm: with three vertices on the first arm, n = 3 is the first
  // vertex of the second. An arm without vertices uses up no number, and the owner is written only
  // on a hit.
  uint32_t k = 0;
  for (auto *arm = static_cast<JunctionArm *>(junction->JunctionArms.Head); arm; arm = NextRecord(arm))
    for (sPLineVertex *v = arm->Alignment.GetFirstVertex(); v; v = v->NextVertex(), ++k)
      if (k == n) {
        *owner = arm;
        return v;
      }
  return nullptr;
}

// Arm grips 110..205, 301, 302 (result 1 unless stated by the row).
int32_t ProcessArmGrip(JunctionRoundabout *r, JunctionArm *A, int32_t id, const sPoint &gp, const sPoint &point,
                       bool ctrl) {
  // Mirrors signed angles between the driving sides. The entry crossing gets -s and the exit
  // crossing s: with s = 1, a drag of +10 degrees stores -10 on the entry and +10 on the exit.
  const double s = r->HostData.DrivingConvention == kDriveLeftHand ? -1.0 : 1.0;
  const sPoint *pt = &point, *gpp = &gp;
  JunctionArmCalculatedSide &entry = A->CalculatedEntry, &exit = A->CalculatedExit;
  // For handlers that change the arm's own geometry: all of the arm's results are reset together
  // with the given junction bits. The crossings and stripes avoid it and clear just their own bit,
  // so the arm's other flags stand.
  auto keep64 = [&](uint32_t state) {
    ResetArmCalculationFlags(A);
    r->CalculationState &= ~state;
  };
  // Island grips of an arm without a splitter island move nothing but still answer 1, so
  // MoveJunctionGrip recalculates all the same.
  const bool island = (A->Flags & ARM_SplitterIsland) != 0;
  JunctionIsland &is = A->SplitterIsland;
  switch (id) {
    case 110:
      MoveArmDeflectionGrip(r, A, pt);
      keep64(kJ0);
      return 1;
    case 112:
      AdjustJunctionArmBlendPoint(r, A, pt);
      return 1;
    case 113:
      MoveJunctionArmDeviationPoint(r, A, pt);
      keep64(kJ02);
      return 1;
    case 115:
    case 116:
      MoveArmLineRadiusGrip(r, A, id == 115, gpp, pt);
      keep64(kJ02);
      return 1;
    case 117:
      MoveArmInterArmRadiusGrip(r, A, gpp, pt);
      keep64(kJ02);
      return 1;
    case 118:
    case 119:
      MoveArmSplitterRadiusGrip(r, A, id == 118, gpp, pt);
      keep64(kJ02);
      return 1;
    case 122:
    case 123:
      if (id == 122)
        MoveArmEntryRoadWidthGrip(r, A, pt);
      else
        MoveArmExitRoadWidthGrip(r, A, pt);
      keep64(kJ02);
      return 1;
    case 124:
      MoveArmCentralGapWidthGrip(r, A, gpp, pt);
      keep64(kJ02);
      return 1;
    case 125:
      MoveArmYieldIntersectGrip(r, A, gpp, pt);
      keep64(kJ02);
      return 1;
    case 126:
      MoveArmYieldLineBulgeGrip(r, A, gpp, pt);
      keep64(kJ02);
      return 1;
    case 130:
    // One handler serves both sides, since it is given the addresses of that side's intersect and
    // length field. The taper grips below work the same way.
    case 131:
      if (id == 130)
        MoveArmAdditionalLaneGrip(r, &A->EntryIntersect, &A->EntryAdditionalLaneLength, pt);
      else
        MoveArmAdditionalLaneGrip(r, &A->ExitIntersect, &A->ExitAdditionalLaneLength, pt);
      keep64(kJ02);
      return 1;
    case 132:
    case 133:
      if (id == 132)
        MoveArmTaperLaneGrip(r, &A->EntryIntersect, &A->EntryTaperLaneLength, &entry.InnerDefinitionLine, pt);
      else
        MoveArmTaperLaneGrip(r, &A->ExitIntersect, &A->ExitTaperLaneLength, &exit.InnerDefinitionLine, pt);
      keep64(kJ02);
      return 1;
    case 134:
      MoveArmStraightSectionGrip(r, A, pt);
      r->CalculationState &= ~kJ0;
      return 1;
    case 140:
    case 141:
    case 142: {
      JunctionArmCrossing &c = A->EntryCrossing, &x = A->ExitCrossing;
      // The handler looks at id % 10 alone: 0 is the offset, 1 the width and 2 the angle, so
      // 140..142 and 150..152 share its code. Its result is not used here, and the flags below are
      // cleared even when it answers -1.
      MoveArmCrossingGrip(r, id, &c, &A->EntryIntersect, &entry.InnerDefinitionLine, -s, pt);
      // With Ctrl held, the value just dragged, and no other, is copied to the exit crossing if
      // there is one. The angle is copied as stored: -10 degrees on the entry is what a drag of
      // -10 would give the exit when s = 1, so the two crossings turn in opposite senses.
      if (ctrl && x.Type != 0) {
        if (id == 140) x.Offset = c.Offset;
        if (id == 141) x.Width = c.Width;
        if (id == 142) x.Angle = c.Angle;
      }
      A->CalculationFlags &= ~kArmCrossingBuilt;
      r->CalculationState &= ~kJ0;
      SetDragBit(r, A, kDragCrossing);
      return 1;
    }
    case 150:
    case 151:
    case 152:
      // The Ctrl copy runs from entry to exit only, so dragging the exit crossing leaves the
      // entry's values alone.
      MoveArmCrossingGrip(r, id, &A->ExitCrossing, &A->ExitIntersect, &exit.InnerDefinitionLine, s, pt);
      A->CalculationFlags &= ~kArmCrossingBuilt;
      r->CalculationState &= ~kJ0;
      return 1;
    case 160:
    case 161:
    case 162:
    case 163:
    case 164:
    case 170:
    case 171:
    case 172:
    case 173:
    case 174: {
      // Ids 160..164 are the rumble strip and 170..174 the speed striping. The handler again takes
      // id % 10, so 162 and 172 both set the outer spacing, each in its own record.
      const bool rumble = id < 170;
      MoveArmStripesGrip(r, rumble ? &A->EntryRumbleStrip : &A->EntrySpeedStriping, id, &entry.InnerDefinitionLine,
                         &entry.OuterDefinitionLine, &A->EntryIntersect, s, pt);
      A->CalculationFlags &= ~(rumble ? kArmRumbleBuilt : kArmStripingBuilt);
      r->CalculationState &= ~kJ0;
      MarkChanged(r);
      SetDragBit(r, A, rumble ? kDragRumble : kDragStriping);
      return 1;
    }
    case 200:
    case 201:
      if (!island) return 1;
      // id - 200 picks arc group 0 or 1; group 2 belongs to grip 203.
      MoveIslandCentreGrip(r, A, id, &is.ArcGroups[id - 200], &is.ArcGroups[id - 200].Centre, 3, pt);
      MarkChanged(r);
      return 1;
    case 203:
      if (!island) return 1;
      // Grip 203 has two meanings. It moves the centre of arc group 2 when the island has the
      // tail-centre flag, and sets the island's length when that flag is missing or Ctrl is held.
      if (!ctrl && (is.Flags & kIslandTailCentre))
        MoveIslandCentreGrip(r, A, id, &is.ArcGroups[2], &is.ArcGroups[2].Centre, 3, pt);
      else
        MoveIslandLengthGrip(r, A, pt);
      A->CalculationFlags &= ~kArmIslandStale;
      r->CalculationState &= ~kJ0;
      MarkChanged(r);
      return 1;
    case 204:
    case 205:
      if (!island) return 1;
      MoveIslandTailGrip(r, A, id - 204, pt);
      MarkChanged(r);
      return 1;
    case 301:
    case 302:
      if (!island) return 1;
      MoveIslandRefugeWidthGrip(r, A, id == 301, pt);
      MarkChanged(r);
      return 1;
    case 312:
    case 313:
    case 316:
    case 317: {
      // The handler's answer decides only whether the junction is marked as changed; the caller
      // gets -1 either way.
      int32_t done = -1;
      if (id == 312)
        done = MoveArmHUDLocationGrip(r, A, pt);
      else if (id == 313)
        done = ZoomArmHUDGrip(r, A, pt);
      else
        done = RotateHUDGrip(r, A, pt, id);
      if (done == 1) MarkChanged(r);
      return -1;
    }
    default:
      return 1;
  }
}

}  // namespace

// The order matters: the way-point goes out first, then the handler stores the new values and
// clears the stale state, and only an answer of 1 leads on to the flags and the recalculation,
// which works from what was cleared.
int32_t MoveJunctionGrip(Junction *junction, DwgEntityGrip *grip, const sPoint *point) {
  if (!junction || !grip) return -1;
  if (!junction->HostData.EditedInDrag) ReportGripMove(int32_t(grip->GripType));
  JunctionRoundabout *r = AsRoundabout(junction);
  if (!r) return -1;
  const int32_t result = ProcessJunctionGrip(r, grip, point);
  if (result != 1) return result;
  // The bit may also still be set from an earlier change; in that case nothing is held back.
  if (!(r->ArcadyFlags & kArcadyChangedSinceSent)) r->ArcadyFlags |= kArcadyHeldBack;
  r->Flags |= kJunctionGripApplied;
  RecalculateJunction(r, 0);
  return 1;
}

int32_t ProcessJunctionGrip(Junction *junction, DwgEntityGrip *grip, const sPoint *point) {
  // GetKeyState returns a signed short whose top bit is set while the key is down, so a negative
  // value means pressed.
  const bool ctrl = GetKeyState(kVK_CONTROL) < 0;
  JunctionRoundabout *r = AsRoundabout(junction);
  if (!r || !grip) return -1;
  // The drag is handled in plan: z is dropped, and a null point is taken as (0, 0).
  const sPoint pt{point ? point->x : 0.0, point ? point->y : 0.0, 0.0};
  const sPoint gp = grip->Point;
  const int32_t id = int32_t(grip->GripType);
  const uint32_t sub = grip->GripIndex;
  if (IsArmGrip(id)) {
    JunctionArm *A = SlotArm(r, sub);
    if (!A) return -1;
    return ProcessArmGrip(r, A, id, gp, pt, ctrl);
  }
  switch (id) {
    case 0: {
      // A copy, so that the start point keeps its value while the move changes Location.
      const sPoint from = r->Location;
      MoveJunction(r, &from, &pt);
      return 1;
    }
    case 1:
      switch (sub) {
        case 0: MoveJunctionCentreGrip(r, &pt); break;
        case 1: MoveInscribedCircleGrip(r, &pt); break;
        case 2: MoveCentreIslandGrip(r, &pt); break;
        case 3: MoveApronWidthGrip(r, &pt); break;
        case 4: MoveInsideLaneOffsetGrip(r, &pt); break;
        case 5: MoveCurbOffsetGrip(r, &gp, &pt); break;
        default: break;
      }
      // An unknown sub id moves nothing but still answers 1 and so causes a recalculation.
      return 1;
    case 2:
      MoveCirculatoryLaneGrip(r, &pt, int32_t(sub));
      return 1;
    case 10:
      return ProcessRoundelCrossfallGrip(r, &pt);
    case 100: {
      JunctionArm *arm = nullptr;
      sPLineVertex *vertex = AlignmentVertex(r, sub, &arm);
      // Must come before arm is used, because arm stays null when no vertex has that number.
      if (!vertex) return 1;
      MoveArmAlignmentVertex(r, arm, vertex, &gp, &pt);
      ResetArmCalculationFlags(arm);
      r->CalculationState &= ~kJ0;
      return 1;
    }
    case 114: {
      auto *arm = static_cast<JunctionArm *>(grip->SourceObject);
      if (arm && RecordHeader(arm)->StructID == STRUCTID_JunctionArm && arm->Header.Owner == r)
        AdjustJunctionArmBlendPoint(r, arm, &pt);
      return 1;
    }
    case 310:
    case 311:
    case 314:
    case 315: {
      // The null arm tells RotateHUDGrip that the junction's own table is meant; the arm grips 316
      // and 317 pass their arm instead.
      const int32_t done = id == 310   ? MoveJunctionHUDLocationGrip(r, &pt)
                           : id == 311 ? ZoomJunctionHUDGrip(r, &pt)
                                       : RotateHUDGrip(r, nullptr, &pt, id);
      if (done == 1) MarkChanged(r);
      return -1;
    }
    case 350:
    case 351:
    case 352: {
      auto *location = static_cast<MelbrinSignageLocation *>(grip->SourceObject);
      // The record's type is checked before the handler gets it. A missing or different record
      // answers -1, which stops the recalculation, though the junction is still marked as changed.
      const int32_t done = location && location->Header.StructID == STRUCTID_JunctionSignageLocation
                               ? ProcessSignageGrip(r, int32_t(grip->GripType), location, &pt)
                               : -1;
      MarkChanged(r);
      return done;
    }
    case 400:
    case 401:
    case 402:
    case 403:
    case 404:
    case 405: {
      const int32_t done = ProcessStockdaleGrip(r, grip, &pt);
      MarkChanged(r);
      return done;
    }
    case 500:
    case 501:
    case 502:
      return ProcessTurnArrowGrip(r, int32_t(sub), id, &pt);
    case 777:
      if (JunctionProcessSimpleCommand(r, kCommandAddCrossing, &pt, 0) == 1) r->CalculationState = 0;
      return 1;
    case 778:
      // The second call runs only if the first, with 1 as its last argument, succeeded.
      // CalculationState is emptied only when both answer 1; otherwise it stays as it was.
      if (JunctionProcessSimpleCommand(r, kCommandRemoveCrossing, &pt, 1) == 1 &&
          JunctionProcessSimpleCommand(r, kCommandRemoveCrossing, &pt, 0) == 1)
        r->CalculationState = 0;
      return 1;
    case 800:
      return -1;
    case 900:
    case 901:
    case 902: {
      // pt is const, so the handler gets a point of its own that it can change.
      sPoint moved = pt;
      const int32_t done = ProcessOuterCurbGrip(r, grip, &moved);
      if (done == 1) r->CalculationState &= ~kJ0;
      return done;
    }
    case 10000:
    case 10001:
      return ProcessJunctionVisibilityGrip(r, grip, &pt);
    default:
      // Other unknown ids fall through to 1, which recalculates without a move.
      if (id >= 950 && id <= 961) {
        const int32_t done = ProcessSlipLaneGrip(r, grip, &pt);
        if (done == 1) r->CalculationState &= ~kJ0;
        return done;
      }
      return 1;
  }
}

int32_t ProcessRoundelCrossfallGrip(Junction *junction, const sPoint *point) {
  if (!junction || !point) return -1;
  const sPoint &C = junction->Location;
  const double metre = MelbrinCadEntity::_1m(junction);
  JunctionSurfaceConstruction &surface = junction->SurfaceConstruction;
  // A point exactly on the centre gives atan2(0, 0) = 0, so the direction is +x, and the slope
  // below comes out as 0.
  const double a = std::atan2(point->y - C.y, point->x - C.x);
  surface.CrossfallDirection = a;
  const double d = std::min(std::hypot(point->x - C.x, point->y - C.y), kCrossfallGripReach * metre);
  // Rebuilt from the angle and the limited distance, so the grip stays on the ray from the centre
  // to the cursor even when the cursor is beyond the reach.
  surface.CrossfallGrip.Point = sPoint{C.x + d * std::cos(a), C.y + d * std::sin(a), C.z};
  surface.CrossfallGrip.Active = 1;
  surface.Flags |= kSurfaceCrossfallSet;
  // Dividing by metre makes the slope independent of the drawing unit. In millimetres, a grip at
  // 6500 gives (6500 - 1500) * 0.01 / 1000 = 0.05, or 5 %. Within 1.5 m the result is 0, and at
  // the 12 m limit it peaks at 0.105.
  surface.Crossfall = std::max(0.0, d - kCrossfallFlat * metre) * 0.01 / metre;
  if (!gGlobals || gGlobals->HostKind == 0) return -1;
  // The whole state is emptied here, not just single bits as most arm grips do.
  junction->CalculationState = 0;
  return 1;
}

int32_t ProcessSlipLaneGrip(Junction *junction, DwgEntityGrip *grip, const sPoint *point) {
  if (!junction || !grip || !point) return -1;
  const sPoint base = grip->Point;
  // Local copies of both points, so what the slot handler writes through its pointers reaches
  // neither the grip nor the caller's point.
  sPoint drag = *point;
  return ProcessSlipLaneGripAtSlot(junction, grip->GripType, int32_t(grip->GripIndex), &base, &drag);
}

int32_t ProcessJunctionVisibilityGrip(Junction *junction, DwgEntityGrip *grip, const sPoint *point) {
  if (!junction || !grip || !point) return -1;
  // Grip 10001 does nothing here, and the subject handler's own result is dropped.
  if (grip->GripType == 10000) ProcessVisibilitySubjectGrip(junction, grip, point);
  return -1;
}
