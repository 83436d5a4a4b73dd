/*
** The grip vocabulary of a junction and the grip list of a roundabout (see jtn/JTN_Grips.h).
**
** Surprising on purpose:
**   - Grips 115 and 116 appear when a difference of squared distances is below the line radius: the
**     comparison mixes squared and plain lengths and is kept as the grips have always been offered.
**   - The per-arm walk stops at the first empty slot or deleted arm; the walks for an invalid layout and
**     for the crown-line grips step over them.
**   - Grips 118 and 119 stand three and five vertices back from the end of their lines; the glyph of
**     119 points from the island centre to the island intersect, not at the grip.
*/
#include "jtn/JTN_Grips.h"

#include "AGENCODE/AGEN_HeadUpDisplay.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_styles.h"
#include "db/DB_HostInterface.h"
#include "db/DB_WarningSymbols.h"
#include "dwg/DWG_gengrip.h"
#include "dwg/DWG_pline.h"
#include "inc/GlobalVariables.h"
#include "jtn/JTN_ArmGeometry.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_Islands.h"
#include "jtn/JTN_Signage.h"
#include "jtn/JTN_SlipLanes.h"
#include "jtn/JTN_TurnArrows.h"
#include "platform/win/WinString.h"
#include "viz/VIZ_MAIN.h"

#include <cmath>
#include <iterator>

namespace {

// A row ties a grip id to its name and its tool tip, and both public lookups read it through
// FindRow. An id without a row is reported as "None" with text id 0, so a new grip id needs a row
// here before Add can find its usual text.
struct GripNameRow {
  int32_t id;
  const char16_t *name;
  int32_t textID;  // the tool tip the builder gives it; 0 never made
};

// clang-format off
constexpr GripNameRow kGripNames[] = {
    {0, u"JunctionMove", 10770}, {1, u"CentrePoint", 10771}, {2, u"CirculatoryLane", 11219},
    {10, u"RoundelCrossfall", 10222}, {100, u"ArmAlignment", 10775}, {110, u"Deflection", 10776},
    {111, u"ArmIntersect", 0}, {112, u"ArmBlendPoint", 10948}, {113, u"ArmDeviationPoint", 10898},
    {114, u"ArmBlendPointInvalid", 10948}, {115, u"ArmEntryLineRadius", 11220}, {116, u"ArmExitLineRadius", 11220},
    {117, u"ArmInterArmRadius", 11245}, {118, u"ArmEntrySplitterRadius", 11343},
    {119, u"ArmExitSplitterRadius", 11343}, {122, u"ArmEntryRoadWidth", 10975}, {123, u"ArmExitRoadWidth", 10975},
    {124, u"ArmCentralGapWidth", 10976}, {125, u"ArmEntryieldIntersect", 11097}, {126, u"ArmEntryieldLineBulge", 0},
    {127, u"ArmExitYieldIntersect", 0}, {128, u"ArmExitYieldLineBulge", 0}, {130, u"ArmEntryAdditionalLane", 10946},
    {131, u"ArmExitAdditionalLane", 0}, {132, u"ArmEntryTaperLane", 10947}, {133, u"ArmExitTaperLane", 0},
    {134, u"StraightSectionLength", 11738}, {140, u"ArmEntryCrossingOffset", 10949},
    {141, u"ArmEntryCrossingWidth", 10950}, {142, u"ArmEntryCrossingAngle", 10951},
    {150, u"ArmExitCrossingOffset", 10949}, {151, u"ArmExitCrossingWidth", 10950},
    {152, u"ArmExitCrossingAngle", 10951}, {160, u"ArmRumbleStripInnerOffset", 10952},
    {161, u"ArmRumbleStripInnerSpacing", 10953}, {162, u"ArmRumbleStripOuterSpacing", 10955}, {163, u"", 10954},
    {164, u"ArmRumbleStripAngle", 10956}, {170, u"ArmSpeedStripInnerOffset", 10957},
    {171, u"ArmSpeedStripInnerSpacing", 10958}, {172, u"ArmSpeedStripOuterSpacing", 10972},
    {173, u"ArmSpeedStripOuterOffset", 10971}, {174, u"ArmSpeedStripAngle", 10973},
    {200, u"IslandEntryCentre", 10777}, {201, u"IslandExitCentre", 10777}, {203, u"IslandTailCentre", 10777},
    {204, u"IslandTailEntry", 10777}, {205, u"IslandTailExit", 10777}, {300, u"IslandCrossingRefugeWidth", 0},
    {301, u"IslandCrossingRefugeWidthEntry", 11347}, {302, u"IslandCrossingRefugeWidthExit", 11347},
    {310, u"JunctionHUDLocation", 11274}, {311, u"JunctionHUDZoom", 11302}, {312, u"ArmHUDLocation", 11274},
    {313, u"ArmHUDZoom", 11302}, {314, u"JunctionHUDRotateFree", 10740}, {315, u"JunctionHUDRotateStepped", 10740},
    {316, u"ArmHUDRotateFree", 10740}, {317, u"ArmHUDRotateStepped", 10740}, {350, u"SignageMove", 11437},
    {351, u"SignageRotate", 11424}, {352, u"SignageCallout", 0}, {400, u"StockdalePrimary", 11212},
    {401, u"StockdaleSecondary", 11213}, {402, u"StockdaleApproaching", 11214}, {403, u"StockdaleDeparting", 10805},
    {404, u"StockdaleEntry", 10806}, {405, u"StockdaleExit", 10807}, {500, u"TurnArrowLength", 11541},
    {501, u"TurnArrowWidth", 11542}, {502, u"TurnArrowPosition", 11546}, {777, u"Debug777", 0},
    {778, u"Debug778", 0}, {800, u"WarningSymbol", 0}, {900, u"OuterCurbOffset", 11612},
    {901, u"OuterCurbTaperOffset", 11613}, {902, u"OuterCurbTaperLength", 11614},
    {950, u"SlipLaneTaperLength", 11719}, {951, u"SlipLaneGapLength", 11720},
    {952, u"SlipLaneFlareStartPosition", 11721}, {953, u"SlipLaneFlareLength", 11722},
    {954, u"SlipLaneDecelerationLength", 11723}, {955, u"SlipLaneAccelerationLength", 11724},
    {956, u"SlipLaneIslandWidth", 11725}, {957, u"SlipLaneMaxIslandWidth", 11727},
    {958, u"SlipLaneInnerCurbOffset", 11728}, {959, u"SlipLaneOuterCurbOffset", 11729},
    {960, u"SlipLaneInnerLaneWidth", 11730}, {961, u"SlipLaneOuterLaneWidth", 11731},
    {10000, u"VisibilitySubject", 0}, {10001, u"VisibilityObject", 0},
};
// clang-format on

const GripNameRow *FindRow(int32_t id) {
  // A linear search, so the rows need no particular order; if an id stood twice, the first row
  // would win. Null means the id is not in the vocabulary, and each caller supplies its own
  // fallback.
  for (const GripNameRow &row : kGripNames)
    if (row.id == id) return &row;
  return nullptr;
}

// Text ids the builder gives in place of a grip's usual one.
constexpr int32_t kTextCentreGrips[6] = {10771, 10772, 10774, 10773, 11547, 11548};
constexpr int32_t kTextAddAdditionalLane = 10190;
constexpr int32_t kTextExitIslandWidth = 11726;  // "Change exit island width"

constexpr int32_t kObjectEnablerOnly = 1;  // GlobalVariables::RunMode
constexpr int32_t kObjectEnablerHost = 1;  // GlobalVariables::HostKind

// Attributes of the junction's reporting style.
constexpr int32_t kAttrWarningSymbols = 9001;
constexpr int32_t kAttrSignSymbol = 20034;
constexpr uint32_t kJunctionSignageShown = 0x10000;
constexpr int32_t kAttrAlignment = 20002;
constexpr int32_t kAttrEdgeLine = 20005;
constexpr int32_t kAttrCurbLine = 20007;
constexpr int32_t kAttrSplitterIsland = 20009;
constexpr int32_t kAttrYieldLine = 20010;
constexpr int32_t kAttrCrosswalk = 20011;
constexpr int32_t kAttrRumbleStrips = 20015;
constexpr int32_t kAttrSpeedStriping = 20020;
constexpr int32_t kAttrSuspectCapacity = 20021;
constexpr int32_t kAttrHeadUpDisplay = 20023;
constexpr int32_t kAttrLaneSeparator = 20024;
constexpr int32_t kAttrCrownLines = 20032;

constexpr uint32_t kArmGripsCleared = 0x4000000;  // JunctionArm::Flags, cleared as the grips are made
constexpr uint32_t kArm2StraightSection = 128;
constexpr uint32_t kArm2TurnArrows = 0x100;
constexpr uint32_t kIslandTailCentre = 0x10000;
constexpr uint32_t kStripeNoOuterSpacing = 2;
constexpr uint32_t kJunctionTableShown = 1, kJunctionTableOnJunction = 16;
constexpr uint32_t kTableRotationGrips = 32;
constexpr uint32_t kCrownLinesShown = 1;
constexpr uint32_t kJunction2Visibility = 2;

// Polar offset in plan: d along the direction a, in radians, with z carried over from o. From (0,
// 0) with d = 10 and a = pi/2 the result is (0, 10). A negative angle turns clockwise, which is
// how the side sign mirrors the layout.
sPoint P(const sPoint &o, double d, double a) { return sPoint{o.x + d * std::cos(a), o.y + d * std::sin(a), o.z}; }
sPoint Mid(const sPoint &a, const sPoint &b) { return sPoint{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0}; }
// Squared plan distance; z is ignored. It suits comparisons between two such values without a
// root, while a caller that needs a length must take the root itself, as OutsideCurbPoint does.
double PlanSq(const sPoint &a, const sPoint &b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

// Either a console host or the enabler-only run mode turns editing off. With no globals at all the
// answer is true, so the full set of grips is then offered.
bool EditingMode() {
  const GlobalVariables *gv = gGlobals;
  return !gv || (!gv->IsConsoleHost && gv->RunMode != kObjectEnablerOnly);
}

// Drawn bit of the attribute in the junction's drawing settings, without the drag rule.
bool Drawn(Junction *junction, int32_t id) {
  // A missing attribute counts as not drawn. This reads only the stored flag, whereas Visible asks
  // IsJunctionStyleAttribVisible, so the two are not interchangeable.
  const StyleAttrib *a = GetReportStyleAttrib(junction->HostData.Settings, junction, id);
  return a && (a->Flags & 0x1);
}
bool Visible(Junction *junction, int32_t id) { return IsJunctionStyleAttribVisible(junction, id, nullptr, nullptr); }

const sPoint *FirstPoint(const sPLine &line) {
  const sPLineVertex *v = line.GetFirstVertex();
  return v ? &v->Point : nullptr;
}
// The vertex n back from the last (the last is 1), the first when the line has fewer.
const sPoint *BackFromLast(const sPLine &line, int32_t n) {
  // On a line of five vertices v0 to v4, n = 3 starts at v4 and steps back twice to v2. On a line
  // of two vertices the same call stops at v0. The pointer returned points into the line and lasts
  // only as long as that vertex.
  const sPLineVertex *v = line.GetLastVertex();
  if (!v) return nullptr;
  for (int32_t k = 1; k < n && v->PreviousVertex(); ++k) v = v->PreviousVertex();
  return &v->Point;
}

// Builds grips of one roundabout into one list.
class Builder {
 public:
  // Sets up the frame that the placement methods share. The gap direction stays 0 when no largest
  // gap is found or it is not finite, so no NaN reaches the grip points. s_ mirrors for left-hand
  // driving, so it must be set before a0_: a gap direction of 1.0 gives a0_ = 1.15 driving on the
  // right and 0.85 on the left.
  Builder(JunctionRoundabout *r, DwgEntityGripList *list) : r_(r), list_(list) {
    DwgExternalEntity *wrapper = r->HostData.WrappingEntity;
    owner_ = wrapper ? &wrapper->Entity : nullptr;
    C_ = r->Location;
    R_ = r->InscribedCircleRadius();
    s_ = r->HostData.DrivingConvention == kDriveLeftHand ? -1.0 : 1.0;
    double gap = 0.0;
    if (GetLargestJunctionGap(r, &gap) == 1 && std::isfinite(gap)) g_ = gap;
    a0_ = g_ + s_ * 0.15;
  }

  // A negative textID asks for the grip's usual text from the table; 0 is passed on as it is.
  // Callers that go on to change the grip test the returned pointer for null first, or hand it to
  // SetGripGlyphTowards, which does.
  DwgEntityGrip *Add(int32_t id, int32_t sub, const sPoint &at, int32_t textID = -1) {
    if (textID < 0) textID = GetJunctionGripTextID(id);
    sPoint p = at;
    return NewDwgEntityGrip(list_, owner_, uint32_t(id), uint32_t(sub), &p, textID, nullptr);
  }
  DwgEntityGrip *AddAt(int32_t id, int32_t sub, const sPoint *at, int32_t textID = -1) {
    return at ? Add(id, sub, *at, textID) : nullptr;
  }
  // An inactive grip adds nothing and returns null, so callers need not test Active themselves.
  // Glyph 0 means that no glyph is set here; any other value is turned to the angle stored in the
  // grip.
  DwgEntityGrip *AddGrip(int32_t id, int32_t sub, const JunctionGrip &g, int32_t glyph = 0) {
    if (!g.Active) return nullptr;
    DwgEntityGrip *grip = Add(id, sub, g.Point);
    if (grip && glyph) SetDwgEntityGripGlyph(grip, glyph, g.Angle);
    return grip;
  }
  // The same rule as AddGrip, for the anchor type that the display tables use.
  DwgEntityGrip *AddAnchor(int32_t id, int32_t sub, const cHeadUpDisplayAnchor &g, int32_t glyph = 0) {
    if (!g.Active) return nullptr;
    DwgEntityGrip *grip = Add(id, sub, g.Point);
    if (grip && glyph) SetDwgEntityGripGlyph(grip, glyph, g.Angle);
    return grip;
  }

  // The move grip is made in every mode. Then the layout check decides: a layout that fails gets
  // only the reduced set below, and one that passes gets the full set, with the editing grips left
  // out when editing is off. Signage and visibility grips are made only for a layout that passes.
  void Build() {
    const bool editing = EditingMode();
    // A fifth of the way out to the kerb, a quarter turn from the largest gap, which keeps it
    // apart from the centre grip: with an outer radius of 20 it stands 4 from the centre.
    Add(JGRIP_Move, 0, P(C_, (R_ + r_->CurbOffset) / 5.0, g_ + s_ * GEN_HALF_PI));
    if (editing) CentreGrips();
    // When the arms do not intersect properly, the grips that stand on calculated edges, islands
    // or crossings are not made. What remains is the deflection, straight section, blend and
    // deviation grips, with which the arms can still be dragged. Outside editing mode the list
    // then holds the move grip alone.
    if (!CheckJunctionArmIntersects(r_)) {
      if (!editing) return;
      for (int32_t i = 0; i < kJunctionArmSlots; ++i) {
        JunctionArm *arm = r_->ArmTable[i].Index != 0 ? r_->ArmTable[i].Arm : nullptr;
        if (!arm || (arm->Flags & ARM_Deleted)) continue;
        DeflectionAndStraight(arm, i);
        BlendAndDeviation(arm, i);
      }
      if (Drawn(r_, kAttrWarningSymbols))
        DrawWarningSymbolGrips(list_, owner_, &r_->HostData.WarningSymbols, JGRIP_WarningSymbol);
      return;
    }
    if (editing) {
      LaneGrips();
      AddGrip(JGRIP_RoundelCrossfall, 0, r_->SurfaceConstruction.CrossfallGrip);
      AlignmentGrips();
      // Must be set before the arm loop, because ArmGrips reads it to decide on the grips that
      // stand on the edge lines. The branch for an invalid layout returns earlier and calls
      // DeflectionAndStraight without this test.
      showEdge_ = Visible(r_, kAttrEdgeLine) || Visible(r_, kAttrCurbLine);
      // The slot index is passed on as the sub number of the arm's grips, so it is what links a
      // grip to its arm.
      for (int32_t i = 0; i < kJunctionArmSlots; ++i) {
        JunctionArm *arm = r_->ArmTable[i].Index != 0 ? r_->ArmTable[i].Arm : nullptr;
        if (!arm || (arm->Flags & ARM_Deleted)) break;
        ArmGrips(arm, i);
      }
      JunctionTableGrips();
      if ((r_->CrownLines.Flags & kCrownLinesShown) && Visible(r_, kAttrCrownLines)) StockdaleGrips();
    }
    // The grips of the lists the drawing shows: the exception list, and the suspect capacity values.
    if (Drawn(r_, kAttrWarningSymbols))
      DrawWarningSymbolGrips(list_, owner_, &r_->HostData.WarningSymbols, JGRIP_WarningSymbol);
    if (Drawn(r_, kAttrSuspectCapacity))
      DrawWarningSymbolGrips(list_, owner_, &r_->WarningSymbols, JGRIP_WarningSymbol);
    if (editing) SignageGrips();
    if (r_->Flags2 & kJunction2Visibility) {
      using DrawVisibilityGripsFn = int32_t (*)(Junction *, DwgEntityGripList *);
      // The visibility grips are drawn through a function looked up at run time; when the lookup
      // yields nothing they are simply left out. The cast relies on the function having exactly
      // the signature declared above it.
      if (void *draw = LiveSlot(SLOT_DrawVisibilityGrips, GONE_VIZ))
        reinterpret_cast<DrawVisibilityGripsFn>(draw)(r_, list_);
    }
  }

 private:
  // A move and a turn grip per shown sign location; each carries its location.
  void SignageGrips() {
    if (!(r_->Flags & kJunctionSignageShown) || !Visible(r_, kAttrSignSymbol)) return;
    char16_t product[100], move[100], turn[100];
    GetPNCoreString(10780, product, int32_t(sizeof(product)), nullptr, nullptr, nullptr, nullptr);
    GetPNCoreString(11437, move, int32_t(sizeof(move)), nullptr, nullptr, nullptr, nullptr);
    GetPNCoreString(11424, turn, int32_t(sizeof(turn)), nullptr, nullptr, nullptr, nullptr);
    // A conversion factor of 0 is taken as 1. Without this the distance to the turn grip would
    // become 0 and it would fall onto the move grip.
    const double f = r_->HostData.DBUnitToDwgDistanceFactor == 0.0 ? 1.0 : r_->HostData.DBUnitToDwgDistanceFactor;
    for (auto *l = static_cast<MelbrinSignageLocation *>(r_->Signage.Locations.Head); l;
         l = static_cast<MelbrinSignageLocation *>(l->Header.Next)) {
      if (!IsSignLocationShown(l, r_)) continue;
      for (const char16_t *action : {static_cast<const char16_t *>(move), static_cast<const char16_t *>(turn)}) {
        std::u16string tip = WFormatString(u"%ls\n%ls\n'%ls'", product, action, sCharPtr(l->Name));
        // Limits the tip to 250 characters, since the sign's name is part of it and can be long.
        if (tip.size() > 250) tip.resize(250);
        // Compares pointers, not text. It works because the loop runs over the very buffers move
        // and turn, so it still holds if both strings read the same in some language.
        const bool moving = action == move;
        // The turn grip is placed 1,000,000 units, scaled by the factor, from the sign along its
        // rotation plus alignment. The anchor set below ties it back to the sign's location.
        const sPoint at = moving ? l->Location : P(l->Location, 1000000.0 * f, l->Rotation + l->Alignment);
        DwgEntityGrip *g =
            NewDwgEntityGrip(list_, owner_, moving ? 350u : 351u, l->UniqueID, &at, 0, tip.c_str());
        if (!g) continue;
        // The grip keeps a plain pointer to the location record and does not own it, so the record
        // has to outlive the grip. The record's UniqueID serves as the sub number instead of a
        // list position.
        g->SourceObject = l;
        if (!moving) SetDwgEntityGripAnchor(g, 2, &l->Location);
      }
    }
  }

  // The sub number of each centre grip is also its index in kTextCentreGrips, so the two must be
  // changed together.
  void CentreGrips() {
    // The smallest radius for the inner grips, a twentieth of the outer radius. With an outer
    // radius of 20 it is 1, so a roundabout with a central island of diameter 0 still gets its
    // island grip 1 away from the centre grip rather than on top of it.
    const double m = (R_ + r_->CurbOffset) * 2.0 / 40.0;
    const double island = r_->CentreIslandDiameter / 2.0;
    auto least = [m](double r) { return r > m ? r : m; };
    Add(JGRIP_CentrePoint, 0, C_, kTextCentreGrips[0]);
    Add(JGRIP_CentrePoint, 1, P(C_, R_, a0_), kTextCentreGrips[1]);
    Add(JGRIP_CentrePoint, 2, P(C_, least(island), a0_), kTextCentreGrips[2]);
    // The apron grip and the inside-lane grip are turned by a further 0.25 and 0.5 radians. With
    // an apron width and lane offset of 0 the three radii are equal, and only the angles keep the
    // grips apart.
    Add(JGRIP_CentrePoint, 3, P(C_, least(island + r_->ApronWidth), a0_ + 0.25), kTextCentreGrips[3]);
    Add(JGRIP_CentrePoint, 4, P(C_, least(island + r_->ApronWidth + r_->InsideLaneOffset), a0_ + 0.5),
        kTextCentreGrips[4]);
    sPoint kerb{};
    // No kerb vertex may be found, for instance when the definition lines are empty; the grip is
    // then left out.
    if (OutsideCurbPoint(&kerb)) Add(JGRIP_CentrePoint, 5, kerb, kTextCentreGrips[5]);
  }

  // The kerb-offset grip: beyond the kerb vertex two before the one nearest the centre.
  bool OutsideCurbPoint(sPoint *out) {
    // With no arm there are no definition lines to search, so the point is taken on the full kerb
    // circle at a fixed angle of -0.25 radians.
    bool any = false;
    for (const JunctionArmSlot &slot : r_->ArmTable) any = any || (slot.Index != 0 && slot.Arm);
    if (!any) {
      *out = P(C_, R_ + r_->CurbOffset, -0.25);
      return true;
    }
    const sPLineVertex *best = nullptr;
    double nearest = 1e39;
    // best and nearest are shared by all calls, so the search runs across the lines of every arm
    // considered. The strict comparison keeps the vertex found first when two are equally near.
    auto consider = [&](const sPLine &line) {
      for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->NextVertex()) {
        const double d = std::sqrt(PlanSq(v->Point, C_));
        if (d < nearest) {
          nearest = d;
          best = v;
        }
      }
    };
    for (const JunctionArmSlot &slot : r_->ArmTable) {
      JunctionArm *A = slot.Index != 0 ? slot.Arm : nullptr;
      if (!A) continue;
      JunctionArm *next = A->GetNextExitArm(r_);
      const bool slip = A->HasSlipLanes();
      const JunctionArmSlipLaneCurve &curve = A->ArmSlipLane.Curve;
      // The entry kerb of an arm and the exit kerb of the next are searched when no slip lane
      // replaces them, or when an island of some width separates the slip lane. The second branch
      // is a fallback: it applies only while nothing has been found, so the order of the arm table
      // can affect the result.
      if (!slip || (curve.hasSlipLaneIsland && curve.MaxIslandWidth > 0.0)) {
        consider(A->CalculatedEntry.OuterDefinitionLine);
        if (next) consider(next->CalculatedExit.OuterDefinitionLine);
      } else if (!best && !curve.hasSlipLaneIsland &&
                 !(HasSlipLaneInnerDefinitionLines(r_, A, true) && HasSlipLaneOuterDefinitionLines(r_, A, true))) {
        consider(A->CalculatedEntry.OuterDefinitionLine);
        if (next) consider(next->CalculatedExit.OuterDefinitionLine);
      }
    }
    if (!best) return false;
    const sPLineVertex *v = best;
    // Takes as many of the two steps back as the line allows: one when best is the second vertex,
    // none when it is the first.
    if (v->PreviousVertex()) {
      v = v->PreviousVertex();
      if (v->PreviousVertex()) v = v->PreviousVertex();
    }
    // The offset runs outward along the ray from the roundabout's centre through this vertex.
    const sPoint Q = v->Point;
    *out = P(Q, r_->CurbOffset, std::atan2(Q.y - C_.y, Q.x - C_.x));
    return true;
  }

  void LaneGrips() {
    // Lane grips mark the lines between lanes, so a single lane has none to offer.
    if (!Visible(r_, kAttrLaneSeparator) || r_->CirculatoryLanes <= 1) return;
    double radius = r_->CentreIslandDiameter / 2.0 + r_->ApronWidth + r_->InsideLaneOffset;
    // Starts on the far side of the roundabout from the centre grips, brought back into the range
    // -pi to pi.
    double a = std::remainder(a0_ + GEN_PI, 2.0 * GEN_PI);
    // The lane count is capped at the size of the width array, which the loop indexes.
    const int32_t lanes = r_->CirculatoryLanes < kJunctionCirculatoryLanes ? r_->CirculatoryLanes : kJunctionCirculatoryLanes;
    // The radius is a running sum, and the last lane's outer edge gets no grip. With a starting
    // radius of 10 and three lanes of 4 the grips stand at 14 and 18, each 0.12 radians further
    // round.
    for (int32_t i = 0; i + 1 < lanes; ++i) {
      radius += r_->CirculatoryLaneWidths[i];
      a += 0.12;
      Add(JGRIP_CirculatoryLane, i, P(C_, radius, a));
    }
  }

  void AlignmentGrips() {
    const bool showAlign = Drawn(r_, kAttrAlignment) && !(gGlobals && gGlobals->HostKind == kObjectEnablerHost);
    // Counts on across all arms and is not reset: arms with 3 and 4 alignment vertices get sub
    // numbers 0 to 2 and 3 to 6. Finding the arm and vertex for a grip therefore means walking the
    // arms in this same order.
    int32_t vertex = 0;
    for (auto *arm = static_cast<JunctionArm *>(r_->JunctionArms.Head); arm; arm = NextRecord(arm)) {
      if (showAlign)
        for (const sPLineVertex *v = arm->Alignment.GetFirstVertex(); v; v = v->NextVertex()) Add(100, vertex++, v->Point);
      // An arm whose calculation failed gets the invalid form of the blend grip, at the point and
      // angle that grip 112 uses. The list is walked here instead of the arm table, so the sub
      // number comes from ArmIndex, which is counted from 1.
      if (arm->Flags & ARM_CalculationFailed) {
        DwgEntityGrip *g = Add(114, arm->ArmIndex - 1, BlendGripPoint(arm));
        if (g) {
          SetDwgEntityGripGlyph(g, 3, arm->BlendPointAngle);
          g->SourceObject = arm;
        }
      }
    }
  }

  // A quarter of the exit lane width to one side of the blend point. The deviation grip goes the
  // other way: with a width of 8, right-hand driving and both angles 0, this point moves 2 in +y
  // and the deviation grip 2 in -y from its own point.
  sPoint BlendGripPoint(const JunctionArm *arm) const {
    return P(arm->BlendPoint, arm->RoadExitLaneWidth / 4.0, arm->BlendPointAngle + s_ * GEN_HALF_PI);
  }

  void DeflectionAndStraight(JunctionArm *arm, int32_t i) {
    sPoint p{};
    if (CalcArmDeflectionGripPoint(r_, arm, &p)) {
      if (DwgEntityGrip *g = Add(110, i, p)) {
        SetDwgEntityGripGlyph(g, -1, 0.0);
        g->SourceObject = arm;
      }
    }
    // Reuses p, which is read only after the call on this line has succeeded in filling it.
    if ((arm->Flags2 & kArm2StraightSection) && GetArmStraightSectionEnd(r_, arm, &p)) Add(134, i, p);
  }

  void BlendAndDeviation(JunctionArm *arm, int32_t i) {
    if (DwgEntityGrip *g = Add(112, i, BlendGripPoint(arm))) SetDwgEntityGripGlyph(g, 3, arm->BlendPointAngle);
    const sPoint d = P(arm->DeviationPoint, arm->RoadExitLaneWidth / 4.0, arm->DeviationPointAngle - s_ * GEN_HALF_PI);
    if (DwgEntityGrip *g = Add(113, i, d)) SetDwgEntityGripGlyph(g, 3, arm->DeviationPointAngle);
  }

  void ArmGrips(JunctionArm *arm, int32_t i) {
    // Making grips is not read-only: this flag is cleared here, and the centre of the crossover
    // arc is stored on the arm further down.
    arm->Flags &= ~kArmGripsCleared;
    if (showEdge_) DeflectionAndStraight(arm, i);
    BlendAndDeviation(arm, i);
    JunctionArmIntersect &E = arm->EntryIntersect, &X = arm->ExitIntersect;
    const JunctionArmCalculatedSide &entry = arm->CalculatedEntry, &exit = arm->CalculatedExit;
    if (showEdge_) {
      if (const sPoint *first = FirstPoint(entry.OuterDefinitionLine)) {
        Add(122, i, *first);
        // With the arc points 5 and 4 from the line centre, d is 25 - 16 = 9, so a line radius of
        // 12 offers the radius grip and one of 8 does not. A negative d passes for any positive
        // radius.
        const double d = PlanSq(E.LineCentre, E.OuterArcPoints[1]) - PlanSq(E.LineCentre, E.OuterArcPoints[0]);
        if (d < arm->EntryLineRadius) SetGripGlyphTowards(Add(115, i, E.PointB), 1, &E.LineCentre, &E.PointB);
      }
      sPoint apex{}, centre{};
      // s_ holds exactly 1 or -1, so the cast loses nothing and hands the driving side to the arc
      // calculation. apex and centre are used only when the call returns 1.
      if (arm->CrossoverArcBuilt && GetArmEntryExitArcPoints(arm, int32_t(s_), &apex, &centre) == 1) {
        arm->EntryExitArcCentre = centre;
        SetGripGlyphTowards(Add(117, i, apex), 1, &centre, &apex);
      }
      if (const sPoint *p = BackFromLast(entry.InnerDefinitionLine, 3))
        SetGripGlyphTowards(Add(118, i, *p), 1, &E.IslandCentre, p);
      if (const sPoint *p = BackFromLast(exit.InnerDefinitionLine, 5))
        SetGripGlyphTowards(Add(119, i, *p), 1, &X.IslandCentre, &X.IslandIntersect);
    }
    // The intersect grip needs both the outer entry line and the yield line to hold vertices.
    if (Visible(r_, kAttrYieldLine) && entry.OuterDefinitionLine.GetFirstVertex() && entry.YieldLine.GetFirstVertex())
      Add(125, i, E.YieldIntersect);
    if (showEdge_) {
      if (const sPoint *first = FirstPoint(exit.OuterDefinitionLine)) {
        Add(123, i, *first);
        const double d = PlanSq(X.LineCentre, X.OuterArcPoints[1]) - PlanSq(X.LineCentre, X.OuterArcPoints[0]);
        if (d < arm->ExitLineRadius) SetGripGlyphTowards(Add(116, i, X.PointB), 1, &X.LineCentre, &X.PointB);
      }
      // From the blend point, one exit lane width along its angle, then half the central gap
      // sideways. With an angle of 0, a width of 8, a gap of 4 and right-hand driving the grip
      // lies at (8, -2) from the blend point.
      Add(124, i,
          P(P(arm->BlendPoint, arm->RoadExitLaneWidth, arm->BlendPointAngle), arm->RoadCentreGapWidth / 2.0,
            arm->BlendPointAngle - s_ * GEN_HALF_PI));
      if (!(arm->Flags & ARM_NoEntry)) {
        // The same grip both adds a lane and changes its length: at a length of 0 the tip offers
        // to add a lane, and above 0 it shows the usual text of grip 130.
        if (E.AdditionalLaneGrip.Active)
          Add(130, i, E.AdditionalLaneGrip.Point,
              arm->EntryAdditionalLaneLength > 0.0 ? GetJunctionGripTextID(130) : kTextAddAdditionalLane);
        AddGrip(132, i, E.TaperLaneGrip);
      }
    }
    const bool entryLanes = arm->EffectiveTotalEntryLanes(false) > 0;
    const bool exitLanes = arm->EffectiveTotalExitLanes(r_, false) > 0;
    const JunctionIsland &island = arm->SplitterIsland;
    // An arm with lanes in only one direction gets no splitter island grips, even when its island
    // flag is set.
    if (Visible(r_, kAttrSplitterIsland) && entryLanes && exitLanes && (arm->Flags & ARM_SplitterIsland)) {
      Add(200, i, island.ArcGroups[0].Centre);
      Add(201, i, island.ArcGroups[1].Centre);
      // The flag chooses between one tail centre and two. ArcGroups[2] is the single tail centre
      // in one case and the entry side's in the other, so its grip id depends on the flag.
      if (!(island.Flags & kIslandTailCentre)) {
        Add(204, i, island.ArcGroups[2].Centre);
        Add(205, i, island.ArcGroups[3].Centre);
      } else {
        Add(203, i, island.ArcGroups[2].Centre);
      }
    }
    if (Visible(r_, kAttrCrosswalk) && (arm->Flags & ARM_PedestrianCrossing)) {
      // The two sides accept different types: any positive type on the entry, but only 1 to 89 on
      // the exit.
      if (entryLanes && arm->EntryCrossing.Type > 0) CrossingGrips(140, i, arm->EntryCrossing, entry.OuterDefinitionLine);
      if (exitLanes && arm->ExitCrossing.Type >= 1 && arm->ExitCrossing.Type <= 89)
        CrossingGrips(150, i, arm->ExitCrossing, exit.OuterDefinitionLine);
      // The refuge-width grips stand on the refuge points, which only a built staggered refuge has: a refuge
      // left unbuilt has none to drag, and its grips would stand at the drawing's origin.
      if ((arm->Flags & ARM_SplitterIsland) && island.Crossing.Type == 3 &&
          (island.Crossing.Flags & kRefugeStaggered)) {
        Add(301, i, Mid(island.Crossing.RefugePoint[0], island.Crossing.RefugePoint[1]));
        Add(302, i, Mid(island.Crossing.RefugePoint[2], island.Crossing.RefugePoint[3]));
      }
    }
    // Rumble strips take precedence. When their flag is set, speed striping gets no grips, even if
    // the rumble strips themselves are hidden.
    if (!(arm->Flags & ARM_RumbleStrips)) {
      if ((arm->Flags & ARM_SpeedStriping) && Visible(r_, kAttrSpeedStriping))
        StripGrips(170, i, arm->EntrySpeedStriping, E.IslandIntersect);
    } else if (Visible(r_, kAttrRumbleStrips)) {
      StripGrips(160, i, arm->EntryRumbleStrip, E.IslandIntersect);
    }
    const JunctionHUDData &hud = r_->HUDData;
    // The table flag decides whether the tables' grips belong to the arms or to the junction;
    // JunctionTableGrips tests the same bit the other way, so the two sets never appear together.
    if (!(hud.Flags & kJunctionTableOnJunction) && !(arm->Flags & ARM_NoEntry) && Visible(r_, kAttrHeadUpDisplay) &&
        (hud.Flags & kJunctionTableShown) && arm->HUD.Anchors[0].Active)
      TableGrips(312, i, arm->HUD);
    sPoint box[5]{};
    if ((arm->Flags2 & kArm2TurnArrows) && GetLaneTurnArrowBox(r_, arm, 0, box)) {
      SetGripGlyphTowards(Add(502, i, Mid(box[3], box[4])), 1, &box[2], &box[4]);
      Add(500, i, Mid(box[1], box[2]));
      // The width grip changes sides with the driving convention, using the box edge 2-4 on the
      // left and 1-3 otherwise.
      Add(501, i, s_ < 0.0 ? Mid(box[2], box[4]) : Mid(box[1], box[3]));
    }
    OuterKerbGrips(arm, i);
    SlipLaneGrips(arm, i);
  }

  // The outer kerb's offset grip on each side, and its taper grips on a side whose kerb offset differs
  // from the roundabout's by more than 25 mm.
  void OuterKerbGrips(JunctionArm *arm, int32_t i) {
    sPoint p{};
    for (const bool entry : {true, false})
      if (GetOuterCurbOffsetGripPoint(r_, arm, entry, &p)) Add(kGripOuterCurbOffset, i, p);
    // The threshold is converted to drawing units. The comparison is strict: against a roundabout
    // offset of 300 mm, an arm offset of 330 mm gets taper grips and one of 325 mm does not.
    const double t = 25.0 * MelbrinCadEntity::_1mm(r_);
    const bool tapers[2] = {std::fabs(r_->CurbOffset - arm->EntryCurbOffset) > t,
                            std::fabs(r_->CurbOffset - arm->ExitCurbOffset) > t};
    for (const uint32_t id : {kGripOuterCurbTaperOffset, kGripOuterCurbTaperLength})
      for (const bool entry : {true, false}) {
        if (!tapers[entry ? 0 : 1]) continue;
        const bool found = id == kGripOuterCurbTaperOffset ? GetOuterCurbTaperOffsetGripPoint(r_, arm, entry, &p)
                                                           : GetOuterCurbTaperLengthGripPoint(r_, arm, entry, &p);
        if (found) Add(int32_t(id), i, p);
      }
  }

  // The slip lane from this arm's entry, then the one into its exit (owned by the preceding entry arm);
  // the slip-lane geometry places each grip where its side has one.
  void SlipLaneGrips(JunctionArm *arm, int32_t i) {
    sPoint p{};
    if (arm->HasSlipLanes() && IsSlipLaneDefined(r_, arm, true))
      for (uint32_t id = kGripSlipLaneFirst; id <= kGripSlipLaneLast; ++id)
        if (GetSlipLaneGripPoint(r_, arm, true, id, &p)) Add(int32_t(id), i, p);
    JunctionArm *preceding = arm->GetPrecedingEntryArm(r_);
    // Needs a preceding arm that has slip lanes and a lane defined on this arm's exit side. The
    // geometry is still asked through this arm, with false standing for the exit side, and the
    // grips carry this arm's slot.
    if (!preceding || !preceding->HasSlipLanes() || !IsSlipLaneDefined(r_, arm, false)) return;
    for (uint32_t id = kGripSlipLaneFirst; id <= kGripSlipLaneLast; ++id)
      if (GetSlipLaneGripPoint(r_, arm, false, id, &p)) Add(int32_t(id), i, p, id == 956 ? kTextExitIslandWidth : -1);
  }

  // Offset, width and angle grips take three consecutive ids from first, so 140 yields 140 to 142
  // and 150 yields 150 to 152.
  void CrossingGrips(int32_t first, int32_t i, const JunctionArmCrossing &crossing, const sPLine &outer) {
    Add(first, i, crossing.InnerGripPoint);
    Add(first + 1, i, crossing.OuterGripPoint);
    DwgEntityGrip *g = Add(first + 2, i, crossing.AngleGripPoint);
    double direction = 0.0;
    // The angle glyph is turned to the direction found on the outer line nearest the grip, or to 0
    // when no such direction is found.
    if (g && MinDistanceTosPLine(&outer, &crossing.AngleGripPoint, nullptr, nullptr, nullptr, nullptr, &direction) == 1)
      SetDwgEntityGripGlyph(g, 5, direction);
    else
      SetDwgEntityGripGlyph(g, 5, 0.0);
  }

  void StripGrips(int32_t first, int32_t i, const JunctionArmStripes &stripes, const sPoint &reference) {
    // The strip ids run on from first, so k = 2 is 162 or 172, the outer spacing, which the stripe
    // flag can suppress. GetStripeGripLocation may still refuse an id, and that grip is then left
    // out.
    for (int32_t k = 0; k < 5; ++k) {
      const int32_t id = first + k;
      if (k == 2 && (uint32_t(stripes.Flags) & kStripeNoOuterSpacing)) continue;
      sPoint p{};
      if (GetStripeGripLocation(&p, &reference, stripes.StripeAlignment, id)) Add(id, i, p);
    }
  }

  // Move, zoom and rotation grips of a display table (first: 310 the junction's, 312 an arm's).
  void TableGrips(int32_t first, int32_t sub, const cHeadUpDisplay &table) {
    // Callers test that this first anchor is active before they come here; the zoom and rotation
    // anchors are tested by AddAnchor alone.
    AddAnchor(first, sub, table.Anchors[0]);
    AddAnchor(first + 1, sub, table.ZoomGripPoint);
    // The table holds one rotation grip, the free one; a stepped one is made when the table holds it.
    if (table.DisplayFlags & kTableRotationGrips) AddAnchor(first == 310 ? 314 : 316, sub, table.RotateGripPoint, 5);
  }

  void JunctionTableGrips() {
    const JunctionHUDData &hud = r_->HUDData;
    if ((hud.Flags & kJunctionTableOnJunction) && Visible(r_, kAttrHeadUpDisplay) && hud.Display.Anchors[0].Active)
      TableGrips(310, 0, hud.Display);
  }

  void StockdaleGrips() {
    AddGrip(400, 0, r_->CrownLines.Primary.Grip, 5);
    AddGrip(401, 0, r_->CrownLines.Secondary.Grip, 5);
    for (int32_t i = 0; i < kJunctionArmSlots; ++i) {
      JunctionArm *arm = r_->ArmTable[i].Index != 0 ? r_->ArmTable[i].Arm : nullptr;
      if (!arm || (arm->Flags & ARM_Deleted)) continue;
      const double w = GetArmCurbWidth(r_, arm);
      for (int32_t k = 0; k < 2; ++k) {
        const JunctionGrip &grip = arm->OffsetGrips[k].Grip;
        DwgEntityGrip *g = AddGrip(402 + k, i, grip, 5);
        // Stops for an inactive grip, and for an arm with a central gap, whose two offset grips
        // already stand apart.
        if (!g || arm->RoadCentreGapWidth > 0.0) continue;
        // Without a central gap the two offsets would stand on one point: each is moved off the crown line.
        sPoint at = grip.Point;
        // The anchor has to take the original point before the next line moves the grip, so that
        // point is copied first.
        SetDwgEntityGripAnchor(g, 2, &at);
        // Each grip moves half the curb width, to opposite sides. With w = 6, an angle of 0 and
        // right-hand driving, grip 402 goes 3 in -y and grip 403 goes 3 in +y.
        g->Point = P(grip.Point, w / 2.0, grip.Angle + (k == 0 ? -s_ : s_) * GEN_HALF_PI);
      }
      AddGrip(404, i, arm->FractionGrips[0].Grip, 5);
      AddGrip(405, i, arm->FractionGrips[1].Grip, 5);
    }
  }

  // The roundabout, the list and the owner are all borrowed; the builder frees none of them and
  // must not outlive them.
  JunctionRoundabout *r_;
  DwgEntityGripList *list_;
  DwgEntity *owner_ = nullptr;
  sPoint C_{};
  // Radius of the inscribed circle, side sign (1 or -1), direction of the largest gap, and that
  // direction turned 0.15 radians by the side sign. They are fixed in the constructor, so a
  // builder is good for one state of the roundabout.
  double R_ = 0.0, s_ = 1.0, g_ = 0.0, a0_ = 0.0;
  bool showEdge_ = false;
};

}  // namespace

// The buffer must hold kJunctionGripNameChars characters plus the terminator; longer names are cut
// to that length. A null buffer is returned untouched.
char16_t *GetJunctionGripName(int32_t gripID, char16_t *out) {
  if (!out) return out;
  const GripNameRow *row = FindRow(gripID);
  const char16_t *name = row ? row->name : u"None";
  int32_t k = 0;
  for (; name[k] && k < kJunctionGripNameChars; ++k) out[k] = name[k];
  out[k] = 0;
  return out;
}

int32_t GetJunctionGripTextID(int32_t gripID) {
  const GripNameRow *row = FindRow(gripID);
  return row ? row->textID : 0;
}

// The null test on the grip lets callers pass the result of Add straight in. A kind below 1 or a
// missing point gives an angle of 0; otherwise the glyph points from the first point towards the
// second.
void SetGripGlyphTowards(DwgEntityGrip *grip, int32_t kind, const sPoint *from, const sPoint *to) {
  if (!grip) return;
  const double angle = kind < 1 || !from || !to ? 0.0 : std::atan2(to->y - from->y, to->x - from->x);
  SetDwgEntityGripGlyph(grip, kind, angle);
}

// Turns n steps of 0.15 radians from the largest gap, mirrored for left-hand driving: with a gap
// at 1.0 and n = 2 the angle is 1.3 on the right and 0.7 on the left. For n = 1 it matches the
// builder's a0_. A junction that is not a roundabout returns 0.0 and leaves out unset, and 0.0 can
// also be a real angle.
double GetLargestGapPoint(Junction *junction, sPoint *out, int32_t n) {
  if (!junction || junction->Type != JUNCTION_Roundabout) return 0.0;
  auto *r = static_cast<JunctionRoundabout *>(junction);
  double g = 0.0, gap = 0.0;
  if (GetLargestJunctionGap(r, &gap) == 1 && std::isfinite(gap)) g = gap;
  const double s = r->HostData.DrivingConvention == kDriveLeftHand ? -1.0 : 1.0;
  const double a = g + s * n * 0.15;
  if (out) *out = P(r->Location, r->InscribedCircleRadius() + r->CurbOffset, a);
  return a;
}

bool GetStripeGripLocation(sPoint *out, const sPoint *reference, const sPLine *stripes, int32_t gripID) {
  if (!out || !reference || !stripes) return false;
  int32_t n = 0;
  while (n < kJunctionStripes && stripes[n].GetFirstVertex()) ++n;
  // With fewer than two stripes there is no spacing to measure, so the reference point is returned
  // for any id, without a look at gripID.
  if (n < 2) {
    *out = *reference;
    return true;
  }
  // The stripes may be stored in either direction, so the order is settled by which end lies
  // farther from the reference. With five stripes stored nearest first, step is -1, far is 4,
  // secondFar 3, near 0 and secondNear 1. On a tie the stored order is kept.
  const bool reversed = PlanSq(*FirstPoint(stripes[n - 1]), *reference) > PlanSq(*FirstPoint(stripes[0]), *reference);
  const int32_t far = reversed ? n - 1 : 0, step = reversed ? -1 : 1;
  const int32_t secondFar = far + step, near = reversed ? 0 : n - 1, secondNear = near - step;
  auto middle = [&](int32_t k) { return Mid(stripes[k].GetFirstVertex()->Point, stripes[k].GetLastVertex()->Point); };
  switch (gripID) {
    case 163:
    case 173:
      *out = middle(far);
      return true;
    case 162:
    case 172:
      *out = middle(secondFar);
      return true;
    case 161:
    case 171:
      // Below four stripes the inner pair runs into the outer one: with three, secondNear and
      // secondFar are both stripe 1, and two grips would share a point. The inner offset grip
      // below follows the same limit.
      if (n < 4) return false;
      *out = middle(secondNear);
      return true;
    case 160:
    case 170:
      if (n < 4) return false;
      *out = middle(near);
      return true;
    // The angle grip stands at the end of the far stripe, not at its middle, where the outer
    // offset grip already is.
    case 164:
    case 174:
      *out = stripes[far].GetLastVertex()->Point;
      return true;
    default:
      return false;
  }
}

// Returns -1 and leaves the list alone when the junction is null or not a roundabout, and 1 once
// the grips have been built. The type test is what makes the cast to JunctionRoundabout valid.
int32_t DefineJunctionGrips(Junction *junction, DwgEntityGripList *grips) {
  if (!junction || junction->Type != JUNCTION_Roundabout) return -1;
  // Without a list the junction's own is used, and it is emptied first, since building again would
  // otherwise add every grip a second time. A list passed in is only appended to, so its caller
  // decides when to clear it.
  if (!grips) {
    grips = &junction->HostData.Grips;
    ReleaseDwgEntityGripList(grips);
  }
  Builder(static_cast<JunctionRoundabout *>(junction), grips).Build();
  return 1;
}
