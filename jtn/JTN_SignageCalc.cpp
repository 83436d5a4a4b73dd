/*
** Sign calculation and editing: the locations and plates of a roundabout made and refreshed from its
** standard, a grip drag or a moved host block turned back into a location's offsets, the drops when an
** arm or one of its features goes away, and the transform with the junction.
**
** Surprising on purpose:
**   - A location is found again by its standard, the standard's ID and the arm index, so a second pass
**     over an unchanged junction creates nothing.
**   - A location that fails its placement is thrown away when this pass made it, and kept hidden (its
**     failed bit) when it is older: the user's offsets stay for the next pass.
**   - Host ids of the inserts are UniqueID + 4000; ids below 4000 are taken as UniqueID themselves.
*/
#include "jtn/JTN_Signage.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_MATRIX.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_POINTS.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_Commands.h"
#include "jtn/JTN_DRAW.h"
#include "platform/win/WinKeyState.h"

#include <cmath>
#include <numbers>

namespace {

// The calculation goes from the standard to the record: CalculateSignage takes each arm with each
// location row of the standard, finds or makes the location, links it, places it and then
// refreshes its plates. Editing goes the other way: a dragged or moved point is turned into
// offsets in SignageConfig, and PlaceSignageLocation derives the post from them again. The stored
// offsets are therefore the lasting data, and the position follows from them. Placement needs the
// links to junction and arm, so they are renewed before it in the calculation and in both editing
// functions.
constexpr double kPi = std::numbers::pi;
constexpr char kSource[] = "..\\jtn\\JTN_Signage";
constexpr uint32_t kHostIDBase = 4000;
constexpr double kMoveAngleTolerance = 0.0017453292519943296;  // 0.1 degree

bool HasDefault(const DesignStandardsValue &value) { return value.ValueBits & DSV_Default; }

double PlanDistance(const sPoint &a, const sPoint &b) { return std::hypot(b.x - a.x, b.y - a.y); }

// What a new location or sign takes from its standard and from its place on the junction.
template <typename R, typename S>
void StampFromStandard(R *record, S *standard, Junction *junction, const JunctionArm *arm, uint32_t level) {
  // Pointer and ID are both stored because the later searches compare both; a row that agrees in
  // only one of them does not count as the same standard.
  record->Standard = standard;
  record->StandardID = standard->ID;
  record->UniqueID = NextSignageID(junction);
  record->EntityID = uint32_t(junction->HostData.ID);
  // The arm index, not the arm pointer, is what ties the record to its arm: searching, linking and
  // dropping go by it.
  record->SubEntityID = arm->ArmIndex;
  record->EntityLevel = level;
}

// A new location of the arm from its standard.
MelbrinSignageLocation *MakeLocation(Junction *junction, JunctionArm *arm, DesignStandard_SignageLocation *standard) {
  MelbrinSignageLocation *l = nullptr;
  if (NewSignageLocation(&l, STRUCTID_JunctionSignageLocation, nullptr, kSource, 2797) != 1) return nullptr;
  const double f = JunctionUnitFactor(junction);
  StampFromStandard(l, standard, junction, arm, kSignageLocationLevel);
  if (standard->Flags & kSignageStandardPlanLayout) l->Flags |= SIGNAGE_PlanLayout;
  if (standard->Flags & kSignageStandardBit4) l->Flags |= SIGNAGE_StandardBit4;
  if (standard->Flags & kSignageStandardBit5) l->Flags |= SIGNAGE_StandardBit5;
  if (CopysChars(kSource, 2797, &l->Name, standard->Name) != 1) {
    DropSignageLocation(l, kSource, 2797);
    return nullptr;
  }
  SignageConfig &cfg = l->SignageConfig;
  // The whole configuration is copied first, which brings the methods along. The lines below then
  // overwrite only values whose standard row carries a default, lengths multiplied by the
  // junction's unit factor and the number of posts as it is.
  cfg = standard->SignageConfig;
  if (HasDefault(standard->LateralOffset)) cfg.LateralOffset = standard->LateralOffset.DefaultValue * f;
  if (HasDefault(standard->LongitudalOffset)) cfg.LongitudalOffset = standard->LongitudalOffset.DefaultValue * f;
  if (HasDefault(standard->Height)) cfg.Height = standard->Height.DefaultValue * f;
  if (HasDefault(standard->PostSeparation)) cfg.PostSeparation = standard->PostSeparation.DefaultValue * f;
  if (HasDefault(standard->PostRadius)) cfg.PostRadius = standard->PostRadius.DefaultValue * f;
  if (HasDefault(standard->NumberOfPosts)) cfg.NumberOfPosts = standard->NumberOfPosts.DefaultValue;
  // The standard keeps angles in thousandths of a degree: 45000 gives 45 degrees, stored as about
  // 0.785 radians.
  if (HasDefault(standard->Rotation)) l->Rotation = standard->Rotation.DefaultValue * 0.001 * kPi / 180.0;
  l->LinkedJunction = junction;
  l->LinkedArm = arm;
  l->Flags |= SIGNAGE_Shown | SIGNAGE_Calculated;
  // The record enters the junction's list last, so a failed name copy above has only the record
  // itself to drop and no half-made location shows up in a search.
  AddToLList(l, &junction->Signage.Locations);
  return l;
}

// Used for new and existing plates alike, so the three texts follow the standard at each pass. The
// name is not among them: MakeSign copies it once. The first copy that fails ends the chain.
bool CopySignTexts(MelbrinSignage *sign, const DesignStandard_Signage *standard, int32_t line) {
  return CopysChars(kSource, line, &sign->BlockName, standard->BlockName) == 1 &&
         CopysChars(kSource, line, &sign->ExtraText, standard->ExtraText) == 1 &&
         CopysChars(kSource, line, &sign->BlockFolder, standard->BlockFolder) == 1;
}

MelbrinSignage *MakeSign(Junction *junction, JunctionArm *arm, MelbrinSignageLocation *location,
                         DesignStandard_Signage *standard) {
  MelbrinSignage *sign = nullptr;
  if (NewSignage(&sign, STRUCTID_Signage, nullptr, kSource, 2851) != 1) return nullptr;
  const double f = JunctionUnitFactor(junction);
  StampFromStandard(sign, standard, junction, arm, kSignageSignLevel);
  // The owning location is noted by its id as well as by the pointer set below.
  sign->LocationID = location->UniqueID;
  sign->Type = standard->Type;
  sign->SizeMethod = standard->SizeMethod;
  sign->Shape = standard->Shape;
  // The size is kept on another scale than the default values below: a width of 0.6 becomes 600000
  // before the unit factor is applied.
  sign->Width = standard->Width * 1000000.0 * f;
  sign->Height = standard->Height * 1000000.0 * f;
  if (standard->Flags & kSignageStandardMandatory) sign->Flags |= SIGNAGE_Mandatory;
  sign->Flags |= SIGNAGE_Shown | SIGNAGE_Calculated;
  if (HasDefault(standard->MountHeight)) sign->MountHeight = standard->MountHeight.DefaultValue * f;
  if (HasDefault(standard->MountOffset)) sign->MountOffset = standard->MountOffset.DefaultValue * f;
  if (HasDefault(standard->Rotation)) sign->Rotation = standard->Rotation.DefaultValue * 0.001 * kPi / 180.0;
  if (CopysChars(kSource, 2851, &sign->Name, standard->Name) != 1 || !CopySignTexts(sign, standard, 2851)) {
    DropSignage(sign, kSource, 2851);
    return nullptr;
  }
  sign->LinkedJunction = junction;
  sign->LinkedArm = arm;
  sign->LinkedLocation = location;
  AddToLList(sign, &location->Signs);
  return sign;
}

// The plates of a placed location from the standard's sign rows. False on exhausted memory.
bool RefreshSigns(Junction *junction, JunctionArm *arm, MelbrinSignageLocation *location,
                  DesignStandard_SignageLocation *standard) {
  // Each row of the standard yields one plate per location. Plates whose row has left the standard
  // are not touched here.
  for (auto *g = static_cast<DesignStandard_Signage *>(standard->Signs.Head); g; g = NextRecord(g)) {
    MelbrinSignage *sign = nullptr;
    for (auto *s = static_cast<MelbrinSignage *>(location->Signs.Head); s && !sign; s = NextRecord(s))
      if (s->Standard == g && s->StandardID == g->ID && s->SubEntityID == arm->ArmIndex) sign = s;
    if (!sign) {
      sign = MakeSign(junction, arm, location, g);
      if (!sign) return false;
    } else {
      // An existing plate gets only its texts again. Size, mounting height, mounting offset and
      // rotation stay as they are, so edits to them survive a recalculation.
      if (!CopySignTexts(sign, g, __LINE__)) return false;
      // The extended name is composed from other fields, so the old one is released before
      // BuildSignageExtendedName writes it again below.
      DropsChar(&sign->ExtendedName);
    }
    if (BuildSignageExtendedName(sign) != 1) return false;
  }
  return true;
}

}  // namespace

int32_t CalculateSignage(Junction *junction) {
  if (IsValidJunction(junction, true) != 1) return -1;
  if (!junction->JunctionArms.Head) return -1;
  for (int32_t k = 0; k < kJunctionArmSlots; ++k) {
    JunctionArm *slotArm = junction->ArmTable[k].Arm;
    // The first empty slot ends the loop, so arms must fill the table from the front. A junction
    // without a standard also stops here, and the function still returns 1.
    if (!junction->ArmTable[k].Index || !slotArm || !junction->Standard) break;
    for (auto *standard = static_cast<DesignStandard_SignageLocation *>(junction->Standard->Signage.Locations.Head);
         standard; standard = NextRecord(standard)) {
      MelbrinSignageLocation *location = nullptr;
      for (auto *l = static_cast<MelbrinSignageLocation *>(junction->Signage.Locations.Head); l && !location;
           l = NextRecord(l))
        if (l->Standard == standard && l->StandardID == standard->ID && l->SubEntityID == slotArm->ArmIndex) location = l;
      // Remembered because a failed placement below is treated differently for a location that
      // this pass created.
      const bool made = !location;
      if (made) {
        location = MakeLocation(junction, slotArm, standard);
        if (!location) return -1;
      }
      RelinkSignageLocation(location, junction, false);
      // The arm is looked up again by index and handed on to the plates already present; plates
      // made later in this pass get it from MakeSign.
      location->LinkedArm = FindJunctionArmByIndex(junction, location->SubEntityID, false);
      for (auto *s = static_cast<MelbrinSignage *>(location->Signs.Head); s; s = NextRecord(s))
        s->LinkedArm = location->LinkedArm;
      // A failed placement costs only this location: the loop goes on with the next row. Exhausted
      // memory, in contrast, ends the whole calculation with -1, leaving what was already made in
      // the list.
      if (PlaceSignageLocation(location) != 1) {
        if (made) DropSignageLocation(location, nullptr, __LINE__);
        continue;
      }
      if (!RefreshSigns(junction, location->LinkedArm, location, standard)) return -1;
      // The layout comes after the refresh, because it arranges the plates that the refresh may
      // just have added.
      if (location->Flags & SIGNAGE_PlanLayout) LayOutSignagePlates(location);
    }
  }
  return 1;
}

namespace {

// A point from a grip or a host block: a non-finite one would be stored as offsets and ruin the post.
bool IsFinitePlanPoint(const sPoint *p) { return p && std::isfinite(p->x) && std::isfinite(p->y); }

}  // namespace

// Writes only the stored offsets (and perhaps the rotation); the post does not move until the
// caller places the location again. Each position method has its own branch, and an unknown one
// gives -1.
int32_t SignageOffsetsFromPoint(MelbrinSignageLocation *location, const sPoint *point) {
  if (!location || !IsFinitePlanPoint(point)) return -1;
  Junction *junction = location->LinkedJunction;
  JunctionArm *arm = location->LinkedArm;
  if (!junction) return -1;
  SignageConfig &cfg = location->SignageConfig;
  // Multiplying by this factor mirrors the signs of the offsets for the other driving side.
  const double s = DrivingSideFactor(junction);
  const int32_t position = cfg.PositionMethod;
  sPoint p = *point;
  if (position == 1 || position == 5) {
    if (!arm || cfg.LateralMethod < 10 || cfg.LateralMethod > 14) return -1;
    const bool entry = position == 1;
    const JunctionArmCalculatedSide &side = entry ? arm->CalculatedEntry : arm->CalculatedExit;
    // Lateral methods 10 and 11 measure from the outer line, 12 and 13 from the extended inner
    // line and 14 from the arm's adjusted alignment. Position 1 takes them from the entry side, 5
    // from the exit side.
    const sPLine &line = cfg.LateralMethod <= 11   ? side.OuterDefinitionLine
                         : cfg.LateralMethod <= 13 ? side.ExtendedInnerLine
                                                   : arm->AdjustedAlignment;
    sPoint datum;
    if (!line.GetFirstVertex() || !SignageArmDatum(junction, arm, cfg, entry, &datum)) return -1;
    sPoint foot;
    double g = 0.0, tP = 0.0, tDatum = 0.0;
    // The same line is measured twice: once for the post, giving its foot, bearing and distance
    // along the line, and once for the datum, of which only the distance along is needed.
    if (MinDistanceTosPLine(&line, &p, &foot, nullptr, nullptr, &tP, &g) != 1 ||
        MinDistanceTosPLine(&line, &datum, nullptr, nullptr, nullptr, &tDatum, nullptr) != 1)
      return -1;
    // The point squared up to the line: on the normal at the foot, as far out as P lies from the line.
    sPoint square;
    // The normal at the foot is cut with a parallel to the line through P. If the two give no
    // intersection, P itself is used.
    if (CalcBearingsIntersectionPt(&foot, g + kPi / 2.0, &p, g, &square) == 0) p = square;
    double w = PlanDistance(foot, p);
    // Method 11 counts from the curb offset instead of the line: a post 2.0 from the line with a
    // curb offset of 0.5 is stored as 1.5.
    if (cfg.LateralMethod == 11) w -= junction->CurbOffset;
    int32_t h = SideOfBearing(&foot, g, &p);
    // A point exactly on the line has no side. A factor of 0 would wipe out the negative curb
    // offset that method 11 has just produced, so side 1 is taken.
    if (h == 0) h = 1;
    // The sign flips once for the inner line and once for the exit. With h and s both 1 and w = 2,
    // method 10 gives -2 on the entry and 2 on the exit; method 12 gives 2 and -2.
    if (cfg.LateralMethod == 12 || cfg.LateralMethod == 13) h = -h;
    if (!entry) h = -h;
    cfg.LateralOffset = -(h * s * w);
    // Positive before the datum: with the datum at 40 along the line and the post at 25, the
    // offset is 15.
    cfg.LongitudalOffset = tDatum - tP;
    return 1;
  }
  if (position >= 2 && position <= 4) {
    if (junction->Header.StructID != STRUCTID_JunctionRoundabout) return -1;
    const auto *r = static_cast<const JunctionRoundabout *>(junction);
    const sPoint &c = junction->Location;
    const double w = PlanDistance(c, p), R = r->InscribedCircleRadius();
    // The angle at the centre between the location's origin point and the dragged point. The
    // origin comes from the location as it stands, so it must be valid before the drag.
    const double included = modAngle(CalcAngle(&c, &p) - CalcAngle(&c, &location->OriginPoint));
    // The offset is an arc length at the post's own radius: 0.1 radians at 20 from the centre
    // gives 2.0, with the sign of the driving side.
    cfg.LongitudalOffset = included * w * s;
    if (GetKeyState(kVK_CONTROL) < 0) location->Rotation = included;
    switch (cfg.LateralMethod) {
      case 10:
        // Methods 10 and 11 count outwards from the inscribed circle, 12 and 13 inwards from the
        // centre island side. With a radius of 20, a post at 21.5 gives 1.5; with an island
        // diameter of 16, a post at 7 gives 1 by method 13.
        cfg.LateralOffset = w - R;
        return 1;
      case 11:
        cfg.LateralOffset = w - (R + junction->CurbOffset);
        return 1;
      case 12:
        cfg.LateralOffset = r->CentreIslandDiameter / 2.0 + r->ApronWidth + r->InsideLaneOffset - w;
        return 1;
      case 13:
        cfg.LateralOffset = r->CentreIslandDiameter / 2.0 - w;
        return 1;
      default:
        return -1;
    }
  }
  if (position >= 50 && position <= 53) {
    sPoint p0, x;
    double a1 = 0.0, a2 = 0.0;
    if (!SplitterIslandFrame(junction, arm, position, &p0, &a1, &a2)) return -1;
    // X is where the longitudinal line through the corner meets the lateral line through P.
    // Measuring along both directions works without a right angle between them; directions that do
    // not meet give -1.
    if (CalcBearingsIntersectionPt(&p0, a2, &p, a1, &x) != 0) return -1;
    double lateral = PlanDistance(p, x), longitudinal = PlanDistance(p0, x);
    const int32_t side2 = SideOfBearing(&p0, a2, &p), side1 = SideOfBearing(&p0, a1, &p);
    // The distances have no sign, so the sides of P supply it, and corners 51 and 52 mirror 50 and
    // 53. A side of 0 does no harm here, as the distance belonging to it is then 0 too.
    if (position == 51 || position == 52) {
      lateral *= side2 * s;
      longitudinal *= -(side1 * s);
    } else {
      lateral *= -(side2 * s);
      longitudinal *= side1 * s;
    }
    cfg.LateralOffset = lateral;
    cfg.LongitudalOffset = longitudinal;
    return 1;
  }
  return -1;
}

int32_t ProcessSignageGrip(Junction *junction, int32_t gripID, MelbrinSignageLocation *gripLocation,
                           const sPoint *point) {
  if (!junction || !gripLocation || !IsFinitePlanPoint(point)) return -1;
  MelbrinSignageLocation *location = gripLocation;
  if (gripLocation->Header.OwnerList != &junction->Signage.Locations) {
    // A drag copy: the location at the same place in this junction's list.
    int32_t position = 0;
    for (auto *l = static_cast<MelbrinSignageLocation *>(gripLocation->Header.OwnerList ? gripLocation->Header.OwnerList->Head
                                                                                     : nullptr);
         l && l != gripLocation; l = NextRecord(l))
      ++position;
    // The copy's place in its own list is the only link back, so both lists must hold the
    // locations in the same order. A copy without a list, or with more entries than the junction
    // has, gives -1.
    location = static_cast<MelbrinSignageLocation *>(junction->Signage.Locations.Head);
    for (int32_t i = 0; location && i < position; ++i) location = NextRecord(location);
    if (!location || !gripLocation->Header.OwnerList) return -1;
  }
  RelinkSignageLocation(location, junction, false);
  if (gripID == 350) {
    const int32_t result = SignageOffsetsFromPoint(location, point);
    // The post is placed even when the offsets could not be taken, and the caller learns of that
    // from the result, which is the one of the offsets.
    PlaceSignageLocation(location);
    return result;
  }
  if (gripID == 351) {
    // The rotation is stored relative to the alignment: a grip at bearing 2.0 with an alignment of
    // 1.5 gives 0.5.
    location->Rotation = CalcAngle(&location->Location, point) - location->Alignment;
    PlaceSignageLocation(location);
    return 1;
  }
  return -1;
}

int32_t UpdateJunctionArmSignLocation(Junction *junction, int32_t armIndex, int32_t entityID, const sPoint *point,
                                      double angle, int32_t replace, int32_t test) {
  if (!junction || !IsFinitePlanPoint(point) || !std::isfinite(angle)) return -1;
  sPoint p = *point;
  // Offsets are taken in plan, so the height of the host block is dropped.
  p.z = 0.0;
  JunctionArm *arm = FindJunctionArmByIndex(junction, armIndex, false);
  if (!arm) return -1;
  // Both kinds of id lead to the same location: 4012 and 12 are each looked up as 12.
  const uint32_t id = entityID >= int32_t(kHostIDBase) ? uint32_t(entityID) - kHostIDBase : uint32_t(entityID);
  MelbrinSignageLocation *location = FindSignageLocation(junction, arm, id);
  if (!location) return -1;
  RelinkSignageLocation(location, junction, false);
  auto placeAgain = [location] {
    if (PlaceSignageLocation(location) == 1 && (location->Flags & SIGNAGE_PlanLayout)) LayOutSignagePlates(location);
  };
  if (test) {
    // The angle an insert shows for this post, a quarter turn behind alignment plus rotation. The
    // update below uses the inverse of this formula, so the two must be changed together.
    const double shown = location->Alignment + location->Rotation - kPi / 2.0;
    if (PlanDistance(location->Location, p) > MelbrinCadEntity::_1mm(junction) || std::fabs(angle - shown) > kMoveAngleTolerance) return 1;
    // Within tolerance the block counts as unmoved; replace then only renews the placement, and
    // the answer remains -1.
    if (replace) placeAgain();
    return -1;
  }
  SignageOffsetsFromPoint(location, &p);
  // Set after the offsets, because around a roundabout with Ctrl held those write the rotation as
  // well; the angle of the block is the one that counts.
  location->Rotation = angle - location->Alignment + kPi / 2.0;
  placeAgain();
  return 1;
}

namespace {

// Drops the arm's locations that match.
template <typename Match>
int32_t DropArmLocations(Junction *junction, JunctionArm *arm, Match match) {
  if (!junction || !arm) return -1;
  for (auto *l = static_cast<MelbrinSignageLocation *>(junction->Signage.Locations.Head); l;) {
    // The successor is read before the record may be dropped, since its link cannot be followed
    // afterwards.
    auto *next = NextRecord(l);
    // Matching goes by the arm index, so it works for locations whose arm link is not set. The arm
    // must still carry its index when this runs.
    if (l->SubEntityID == arm->ArmIndex && match(l->SignageConfig)) DropSignageLocation(l, nullptr, __LINE__);
    l = next;
  }
  return 1;
}

}  // namespace

int32_t DropArmSignLocations(Junction *junction, JunctionArm *arm) {
  return DropArmLocations(junction, arm, [](const SignageConfig &) { return true; });
}

int32_t DropArmCrossingSignLocations(Junction *junction, JunctionArm *arm) {
  return DropArmLocations(junction, arm, [](const SignageConfig &c) {
    // Longitudinal method 21 counts only together with the entry or exit position; locations with
    // another position method stay.
    return (c.PositionMethod == 1 || c.PositionMethod == 5) && c.LongitudalMethod == 21;
  });
}

int32_t DropArmSplitterIslandSignLocations(Junction *junction, JunctionArm *arm) {
  return DropArmLocations(junction, arm,
                          [](const SignageConfig &c) { return c.PositionMethod >= 50 && c.PositionMethod <= 53; });
}

int32_t TransformSignage(Junction *junction, const sMatrix *matrix) {
  if (IsValidJunction(junction, false) != 1 || !matrix) return -1;
  for (auto *l = static_cast<MelbrinSignageLocation *>(junction->Signage.Locations.Head); l; l = NextRecord(l)) {
    // The directions turn about the post's own position, before it moves.
    const sPoint at = l->Location;
    MatrixTransformAngle(matrix, &at, &l->Alignment);
    MatrixTransformAngle(matrix, &at, &l->TrafficDirection);
    // The stored results are moved directly, without a new placement. The offsets and the rotation
    // are not touched; the rotation counts from the alignment, which has already been turned.
    for (sPoint *p : {&l->Location, &l->AssociateLocation, &l->DatumPoint, &l->BaselinePoint, &l->OriginPoint})
      MatrixTransformPt(matrix, p);
    for (auto *s = static_cast<MelbrinSignage *>(l->Signs.Head); s; s = NextRecord(s))
      for (sPoint &p : s->Extents) MatrixTransformPt(matrix, &p);
    for (sPoint &p : l->Extents) MatrixTransformPt(matrix, &p);
  }
  return 1;
}
