/*
** The sign checks of the roundabout validation (see JTN_Validation.h): each shown post and plate against
** the ranges of its standard, posts against the roadway, the plates of one post against one another, and
** mandatory signs for being shown. The checks read the records only.
*/
#include "jtn/JTN_Signage.h"
#include "jtn/JTN_Validation.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_PLANE.h"
#include "jtn/JTN_ArmGeometry.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The signs are walked twice: first each shown location with its post, its plates and the pairs of
// its plates, and then each mandatory plate for being hidden. Findings go into the check context,
// whose texts, unit and place are set before the check that reports them and stay until set again,
// so the order of these calls matters. A negative result from a check is remembered and returned
// at the end as -1, but the walk goes on to the remaining signs. The lateral offset around the
// roundabout and the edge lines along an arm decide whether a post stands in the road.
constexpr uint32_t kJunctionSignsShown = 0x10000;   // Junction::Flags
constexpr uint32_t kArmSignsOn = 0x10000000;         // JunctionArm::Flags
constexpr uint32_t kArmOutOfPass = 0x1 | 0x2;        // deleted or left out of the calculation
constexpr double kAngleScale = 1.7453292519943296e-05;  // a thousandth of a degree in radians
// Each plate is compared with each later one, so the work grows with the square: 50 plates make
// 1225 pairs.
constexpr size_t kMaxComparedPlates = 50;

// Position and lateral methods of a location.
constexpr int32_t kPositionEntry = 1, kPositionExit = 5;
constexpr int32_t kPositionRoundaboutFirst = 2, kPositionRoundaboutLast = 4;
constexpr int32_t kLateralFromKerb = 10, kLateralFromKerbOffset = 11, kLateralFromInnerFirst = 12,
                  kLateralFromInnerLast = 13;

constexpr int16_t kTestInRoadway = 157, kTestOppositeSide = 159, kTestMandatory = 163, kTestOverlap = 164;

// A negative distance runs backwards along the angle, which the post row below uses to reach its
// first post.
sPoint VectorAt(const sPoint &p, double d, double a) {
  sPoint out;
  VectorEnd(&p, d, a, &out);
  return out;
}

std::u16string ArmName(JunctionArm *arm) {
  // Zeroed and one longer than the longest name, so the text is terminated and a missing arm
  // yields an empty name.
  char16_t name[kArmNameChars + 1] = {};
  if (arm) GetJunctionArmName(arm, name);
  return name;
}

JunctionArm *ArmOf(Junction *junction, MelbrinSignageLocation *location) {
  // The link is preferred; the index serves locations that have not been linked yet. Indices below
  // 1 belong to no arm and give null.
  if (location->LinkedArm) return location->LinkedArm;
  return location->SubEntityID >= 1 ? FindJunctionArmByIndex(junction, location->SubEntityID, false) : nullptr;
}

// Both 0 and 1 count as success, so a roadway test that has nothing to report does not look like a
// failure.
bool Failed(int32_t result) { return result < 0; }

int32_t AddPlain(JunctionCheckContext *context, int16_t test, int16_t arm, const char16_t *name, const sPoint &at) {
  // Replaces the texts of an earlier check and clears the second one, so the warning does not
  // carry an arm name left over from a plate.
  SetCheckTexts(context, name, nullptr);
  SetCheckLocation(context, &at);
  return AddCheckWarning(context, kWarningTypeGeometry, test, arm, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, 0);
}

// The roadway test of a post: 157 in the roadway, 159 on its far side.
int32_t CheckRoadway(JunctionCheckContext *context, Junction *junction, JunctionArm *arm,
                     const MelbrinSignageLocation &location, int16_t number) {
  // Type and structure id must both say roundabout before the cast below may be made.
  if (junction->Type != JUNCTION_Roundabout || junction->Header.StructID != STRUCTID_JunctionRoundabout) return 0;
  auto *r = static_cast<JunctionRoundabout *>(junction);
  const SignageConfig &cfg = location.SignageConfig;
  const double postRadius = cfg.PostRadius, R = r->InscribedCircleRadius(), curb = r->CurbOffset;
  // Sets only the place; the texts in the warning are those CheckLocation put into the context, so
  // it must run first.
  auto raise = [&](int16_t test) {
    SetCheckLocation(context, &location.Location);
    return AddCheckWarning(context, kWarningTypeGeometry, test, number, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, 0);
  };
  const int32_t position = cfg.PositionMethod, lateral = cfg.LateralMethod;
  if (position >= kPositionRoundaboutFirst && position <= kPositionRoundaboutLast) {
    // An offset may go negative by one post diameter before it is reported: a radius of 0.05 gives
    // a threshold of -0.1.
    double b = r->CentreIslandDiameter / 2.0, threshold = -2.0 * postRadius;
    if (lateral == kLateralFromKerbOffset) {
      b += curb;
      threshold += curb;
    }
    if (lateral >= kLateralFromKerb && lateral <= kLateralFromInnerLast && cfg.LateralOffset < threshold) {
      // Turns the island radius into the offset at which the island begins. With an island
      // diameter of 20, a circle radius of 20 and a curb offset of 0.5, method 10 gets -10.5: an
      // offset of -5 lies in the roadway, while -12 lies past it and is reported as the opposite
      // side.
      b -= R + curb;
      return raise(b > cfg.LateralOffset ? kTestOppositeSide : kTestInRoadway);
    }
    const int32_t n = cfg.NumberOfPosts;
    if (n < 2 || !(cfg.PostSeparation > 0.0)) return 0;
    // Half the length of the post row, measured from its middle. Three posts 2 apart give 2; four
    // give 2 plus half a gap, 3, which is half of their total span of 6.
    double h = std::floor((n - 1) / 2.0) * cfg.PostSeparation;
    if (n % 2 == 0) h += cfg.PostSeparation / 2.0;
    // The row runs at a right angle to the direction of the post, so its ends lie h to either side
    // of the location.
    const double a = location.Alignment + location.Rotation + DrivingSideFactor(junction) * std::numbers::pi / 2.0;
    const sPoint first = VectorAt(location.Location, -h, a), last = VectorAt(location.Location, h, a);
    const double reach = b - postRadius;
    auto far = [&](const sPoint &p) { return std::hypot(p.x - junction->Location.x, p.y - junction->Location.y) > reach; };
    if (!far(first) && !far(last)) return 0;
    const double b2 = b - postRadius - (R + curb);
    return raise(b2 > cfg.LateralOffset ? kTestOppositeSide : kTestInRoadway);
  }
  if (position != kPositionEntry && position != kPositionExit) return 0;
  // A post reaching into the circulatory road is not tested against the arm.
  if (postRadius > PointInCircle(&location.Location, R + curb, &junction->Location)) return 0;
  const bool entry = position == kPositionEntry;
  const JunctionArmCalculatedSide &side = entry ? arm->CalculatedEntry : arm->CalculatedExit;
  // The first line is the edge the post is measured from, the second the opposite edge of the same
  // carriageway. Other lateral methods, such as 14, leave the function without a test.
  const sPLine *onto = nullptr, *across = nullptr;
  if (lateral == kLateralFromKerb || lateral == kLateralFromKerbOffset) {
    onto = &side.OuterDefinitionLine;
    across = &side.ExtendedInnerLine;
  } else if (lateral == kLateralFromInnerFirst || lateral == kLateralFromInnerLast) {
    onto = &side.ExtendedInnerLine;
    across = &side.OuterDefinitionLine;
  } else {
    return 0;
  }
  if (!PointNearArmCarriageway(r, arm, entry, &location.Location)) return 0;
  const sPoint &post = location.Location;
  sPoint foot, other;
  const sPLineVertex *segment = nullptr;
  // Both projections are needed as reference points: each foot shows which side of the other line
  // the carriageway lies on. Without them nothing is reported.
  if (!onto->GetFirstVertex() || !across->GetFirstVertex() ||
      !ProjectPointOntoPolylineOrNearVertex(onto, post, false, foot, segment, nullptr, nullptr) ||
      !ProjectPointOntoPolylineOrNearVertex(across, post, false, other, segment, nullptr, nullptr))
    return 0;
  // "Near" reaches three lane widths beyond the edge lines: a post on the far side of the line it is
  // measured from, clear of it, stands beside the road, not in it.
  const bool touching = std::hypot(post.x - foot.x, post.y - foot.y) < postRadius;
  if (!touching && !TwoPointsOnSameSideOfPolyline(onto, post, other)) return 0;
  // With the edges at 0 and 7 and the post measured from 0: at 3 it is on the same side of the far
  // edge as its foot and gives 157, at 9 it is past that edge and gives 159, at -2 it was let go
  // above.
  return raise(TwoPointsOnSameSideOfPolyline(across, post, foot) ? kTestInRoadway : kTestOppositeSide);
}

int32_t CheckLocation(JunctionCheckContext *context, Junction *junction, JunctionArm *arm,
                      MelbrinSignageLocation &location) {
  const DesignStandard_SignageLocation *standard = location.Standard;
  const int16_t number = int16_t(arm->ArmIndex);
  const std::u16string armName = ArmName(arm);
  // These texts also serve the roadway test at the end of this function.
  SetCheckTexts(context, location.Name ? sCharPtr(location.Name) : u"", armName.c_str());
  SetCheckLocation(context, &location.Location);
  int32_t result = 1;
  // Without a standard there are no ranges to compare with, but the roadway test below still runs.
  if (standard) {
    const double f = JunctionUnitFactor(junction);
    const SignageConfig &cfg = location.SignageConfig;
    SetCheckUnitText(context, nullptr);
    const struct {
      int16_t test;
      double value;
      const DesignStandardsValue *limit;
    } lengths[] = {
        {150, cfg.LateralOffset, &standard->LateralOffset},
        {151, cfg.LongitudalOffset, &standard->LongitudalOffset},
        {152, cfg.Height, &standard->Height},
    };
    // The limits are in the units of the standard, so the unit factor goes along to bring them to
    // those of the junction.
    for (const auto &row : lengths)
      if (Failed(CheckDoubleLimits(context, row.test, number, 0, row.value, row.limit, &f, nullptr))) result = -1;
    CheckIntLimits(context, 154, number, 0, cfg.NumberOfPosts, &standard->NumberOfPosts);
    if (Failed(CheckDoubleLimits(context, 155, number, 0, cfg.PostSeparation, &standard->PostSeparation, &f, nullptr)))
      result = -1;
    if (Failed(CheckDoubleLimits(context, 156, number, 0, cfg.PostRadius, &standard->PostRadius, &f, nullptr)))
      result = -1;
    // The limits of the rotation are thousandths of a degree and the value is in radians: a limit
    // of 90000 becomes about 1.5708 through the scale. The degree sign is for the text of the
    // warning.
    SetCheckUnitText(context, u"\u00B0");
    if (Failed(CheckDoubleLimits(context, 153, number, 0, location.Rotation, &standard->Rotation, &kAngleScale,
                                 CheckAngleUnit(junction))))
      result = -1;
    // The unit is cleared again so that the roadway warning does not inherit the degree sign.
    SetCheckUnitText(context, nullptr);
  }
  if (Failed(CheckRoadway(context, junction, arm, location, number))) result = -1;
  return result;
}

int32_t CheckPlate(JunctionCheckContext *context, Junction *junction, JunctionArm *arm,
                   const MelbrinSignageLocation &location, const MelbrinSignage &sign) {
  const DesignStandard_Signage *standard = sign.Standard;
  // A plate without a standard has no ranges and passes; the caller still compares it with the
  // other plates.
  if (!standard) return 1;
  const int16_t number = int16_t(arm->ArmIndex);
  // Both texts are kept in locals, so the pointers handed to the context stay valid through all
  // three checks.
  const std::u16string label = SignageShortLabel(&sign), armName = ArmName(arm);
  SetCheckTexts(context, label.c_str(), armName.c_str());
  // A plate is reported at its post, not at its own position.
  SetCheckLocation(context, &location.Location);
  const double f = JunctionUnitFactor(junction);
  int32_t result = 1;
  SetCheckUnitText(context, nullptr);
  if (Failed(CheckDoubleLimits(context, 160, number, 0, sign.MountHeight, &standard->MountHeight, &f, nullptr))) result = -1;
  if (Failed(CheckDoubleLimits(context, 161, number, 0, sign.MountOffset, &standard->MountOffset, &f, nullptr))) result = -1;
  SetCheckUnitText(context, u"\u00B0");
  if (Failed(CheckDoubleLimits(context, 162, number, 0, sign.Rotation, &standard->Rotation, &kAngleScale,
                               CheckAngleUnit(junction))))
    result = -1;
  SetCheckUnitText(context, nullptr);
  return result;
}

// Two plates overlap in plan when the segments across their faces cross.
bool OverlapInPlan(const MelbrinSignage &a, const MelbrinSignage &b) {
  // A plate without a width has no segment to cross, so only an equal rotation can bring it into
  // conflict.
  if (!(a.Width > 0.0) || !(b.Width > 0.0)) return false;
  auto segment = [](const MelbrinSignage &sign, sPoint out[2]) {
    sPoint p;
    double t = 0.0;
    SignagePlatePosition(&sign, &p, &t, 1.0);
    const double s = DrivingSideFactor(sign.LinkedLocation ? sign.LinkedLocation->LinkedJunction : nullptr);
    // The segment runs half the width to each side of the plate's position, at right angles to the
    // direction it faces, with the ends swapped for the other driving side.
    out[0] = VectorAt(p, sign.Width / 2.0, t + s * std::numbers::pi / 2.0);
    out[1] = VectorAt(p, sign.Width / 2.0, t - s * std::numbers::pi / 2.0);
  };
  sPoint sa[2], sb[2];
  segment(a, sa);
  segment(b, sb);
  return LinesIntersectWithinLength(&sa[0], &sa[1], &sb[0], &sb[1], nullptr) == 1;
}

int32_t CheckOverlaps(JunctionCheckContext *context, const MelbrinSignageLocation &location, int16_t number,
                      std::vector<const MelbrinSignage *> plates) {
  if (plates.size() < 2) return 1;
  // The higher plate comes first, so in each pair below the first is the upper one; at equal
  // height the taller leads, and full ties keep the order of the list. The vector is passed by
  // value, so the caller's order is not disturbed.
  std::stable_sort(plates.begin(), plates.end(), [](const MelbrinSignage *a, const MelbrinSignage *b) {
    if (a->MountHeight != b->MountHeight) return a->MountHeight > b->MountHeight;
    return a->Height > b->Height;
  });
  int32_t result = 1;
  for (size_t i = 0; i < plates.size(); ++i)
    for (size_t j = i + 1; j < plates.size(); ++j) {
      const MelbrinSignage &upper = *plates[i], &lower = *plates[j];
      // Exactly equal rotations count as facing the same way without a look at the plan; other
      // pairs must cross in plan.
      const bool facing = upper.Rotation == lower.Rotation || OverlapInPlan(upper, lower);
      // Only pairs in which the lower plate reaches above the mounting height of the upper
      // conflict. With the upper at 2.5 and the lower at 1.8, a height of 0.6 ends at 2.4 and is
      // clear, while 0.8 ends at 2.6 and overlaps.
      if (!facing || !(lower.MountHeight + lower.Height > upper.MountHeight)) continue;
      // One warning per pair under the name of the upper plate, so three plates that all overlap
      // give three warnings.
      if (Failed(AddPlain(context, kTestOverlap, number, upper.ExtendedName ? sCharPtr(upper.ExtendedName) : u"",
                          location.Location)))
        result = -1;
    }
  return result;
}

}  // namespace

int32_t CheckJunctionSignage(Junction *junction, JunctionCheckContext *context) {
  if (!junction || !context) return 1;
  int32_t result = 1;
  if (junction->Flags & kJunctionSignsShown) {
    for (auto *location = static_cast<MelbrinSignageLocation *>(junction->Signage.Locations.Head); location;
         location = NextRecord(location)) {
      JunctionArm *arm = ArmOf(junction, location);
      if (!arm || (arm->Flags & kArmOutOfPass)) continue;
      // Missing links are filled in along the way, since the position of a plate and the driving
      // side are reached through them. Links already set are left alone.
      if (!location->LinkedJunction) location->LinkedJunction = junction;
      if (!location->LinkedArm) location->LinkedArm = arm;
      if (!(location->Flags & SIGNAGE_Shown) || !(arm->Flags & kArmSignsOn) || !IsSignLocationClearOfRoadway(location))
        continue;
      if (Failed(CheckLocation(context, junction, arm, *location))) result = -1;
      std::vector<const MelbrinSignage *> plates;
      for (auto *sign = static_cast<MelbrinSignage *>(location->Signs.Head); sign; sign = NextRecord(sign)) {
        if (!sign->LinkedJunction) sign->LinkedJunction = junction;
        if (!sign->LinkedArm) sign->LinkedArm = arm;
        if (!sign->LinkedLocation) sign->LinkedLocation = location;
        // A hidden plate gets its links but takes no part in the range or overlap checks.
        if (!(sign->Flags & SIGNAGE_Shown)) continue;
        if (Failed(CheckPlate(context, junction, arm, *location, *sign))) result = -1;
        // Plates past the limit have already had their range checks; they are only left out of the
        // comparison.
        if (plates.size() < kMaxComparedPlates) plates.push_back(sign);
      }
      if (Failed(CheckOverlaps(context, *location, int16_t(arm->ArmIndex), plates))) result = -1;
    }
  }
  // Mandatory signs: whether the junction shows signs or not.
  for (auto *location = static_cast<MelbrinSignageLocation *>(junction->Signage.Locations.Head); location;
       location = NextRecord(location)) {
    JunctionArm *arm = ArmOf(junction, location);
    // Unlike in the first walk, a location without an arm is still checked here, and its warning
    // carries arm number 0.
    if (arm && (arm->Flags & kArmOutOfPass)) continue;
    for (auto *sign = static_cast<MelbrinSignage *>(location->Signs.Head); sign; sign = NextRecord(sign)) {
      // The standard's own flag decides, not the copy held by the plate, so a plate without a
      // standard is never mandatory here.
      if (!sign->Standard || !(sign->Standard->Flags & kSignageStandardMandatory)) continue;
      // A plate counts as shown only together with its post: a shown plate on a hidden location is
      // reported too.
      if ((sign->Flags & SIGNAGE_Shown) && (location->Flags & SIGNAGE_Shown)) continue;
      if (Failed(AddPlain(context, kTestMandatory, int16_t(arm ? arm->ArmIndex : 0),
                          sign->ExtendedName ? sCharPtr(sign->ExtendedName) : u"", location->Location)))
        result = -1;
    }
  }
  return result;
}
