/*
** The road-marking checks of the roundabout validation (see JTN_Validation.h): whether the drawing's
** marking solution suits the host, whether every mandatory marking is enabled, and each enabled
** marking's offsets against its standard row. Tests 194 and 195 have no row in the test table, so their
** checks add nothing.
*/
#include "jtn/JTN_Validation.h"

#include "clay/CLAY_LIST.h"
#include "jtn/JTN_CALC.h"

#include <numbers>

namespace {

constexpr uint32_t kMarkingsOn = 0x10;              // Junction::Flags2 and JunctionArm::Flags2
constexpr uint32_t kJunctionLevelMarkingsOn = 0x40;  // Junction::Flags2
constexpr uint32_t kArmOutOfPass = 0x1 | 0x2;        // deleted or left out of the calculation
constexpr uint32_t kRowMandatory = 0x4;              // DesignStandard_Linage::Flags
constexpr int32_t kDisplayNameChars = 500;

// Falls back to looking the arm up by SubEntityID when the marking has no linked arm. The result
// is not stored in the marking, and it is null for a junction-level marking (negative SubEntityID)
// or when no junction is linked.
JunctionArm *ArmOf(MelbrinLinage *marking) {
  if (marking->LinkedArm || marking->SubEntityID < 0 || !marking->LinkedJunction) return marking->LinkedArm;
  return FindJunctionArmByIndex(marking->LinkedJunction, marking->SubEntityID, false);
}

// Compares pointers over all the slots without stopping at an empty one, so a gap in the table
// does not hide a later arm.
bool InOrderedTable(const Junction *junction, const JunctionArm *arm) {
  for (int32_t i = 0; i < kJunctionArmSlots; ++i)
    if (junction->ArmTable[i].Arm == arm) return true;
  return false;
}

// A name that cannot be obtained becomes an empty text, so the buffer is never passed on
// uninitialised.
void SetMarkingTexts(JunctionCheckContext *context, const MelbrinLinage *marking) {
  char16_t name[kDisplayNameChars];
  if (GetLinageDisplayName(marking, name, kDisplayNameChars) != 1) name[0] = 0;
  SetCheckTexts(context, name, nullptr);
}

}  // namespace

// Makes two passes over the markings: limits for the enabled ones, then a warning for each
// mandatory one that is not enabled. The second pass runs even when the junction's markings are
// switched off. The return value is 1 in every case, so findings reach the caller only through the
// context.
int32_t CheckJunctionLinage(Junction *junction, JunctionCheckContext *context) {
  if (!junction || !context) return 1;
  LinkedList &markings = junction->Linage.Markings;
  if (junction->Flags2 & kMarkingsOn) {
    if (IsLinageSolutionSupported(junction) != 1) {
      SetCheckTexts(context, junction->HostData.Title ? sCharPtr(junction->HostData.Title) : u"", nullptr);
      SetCheckLocation(context, &junction->Location);
      AddCheckWarning(context, kWarningTypeMarkingSolution, 196, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, 0);
    }
    for (auto *m = static_cast<MelbrinLinage *>(markings.Head); m; m = NextRecord(m)) {
      // The link has to be set before the limits are checked, because ArmOf finds an arm by index
      // only through the marking's own junction.
      if (!m->LinkedJunction) m->LinkedJunction = junction;
      if (m->Flags & LINAGE_Enabled) CheckLinageLimits(m, context);
    }
  }
  for (auto *m = static_cast<MelbrinLinage *>(markings.Head); m; m = NextRecord(m)) {
    const DesignStandard_Linage *row = m->LinkedStandard;
    if (!row || !(row->Flags & kRowMandatory) || (m->Flags & LINAGE_Enabled)) continue;
    if (!m->LinkedJunction) m->LinkedJunction = junction;
    JunctionArm *arm = ArmOf(m);
    const bool perArm = m->SubEntityID >= 0;
    // A per-arm marking counts as missing only if its arm resolves, is in the junction's arm table
    // and takes part in the calculation. This also guarantees a non-null arm for the location and
    // number below.
    if (perArm && (!arm || !InOrderedTable(junction, arm) || (arm->Flags & kArmOutOfPass))) continue;
    SetMarkingTexts(context, m);
    SetCheckLocation(context, perArm ? &arm->IntersectPoint : &junction->Location);
    AddCheckWarning(context, kWarningTypeGeometry, 190, int16_t(perArm ? arm->ArmIndex : 0), 0, nullptr, nullptr,
                    nullptr, nullptr, nullptr, nullptr, 0);
  }
  return 1;
}

// Returns true whether the marking was checked, skipped or out of limits. The context's junction
// stands in for a missing link, but ArmOf does not use it, so a per-arm marking with neither link
// is skipped.
bool CheckLinageLimits(MelbrinLinage *marking, JunctionCheckContext *context) {
  if (!marking || !context || !marking->LinkedStandard) return true;
  Junction *junction = marking->LinkedJunction ? marking->LinkedJunction : context->Junction;
  if (!junction) return true;
  const DesignStandard_Linage &row = *marking->LinkedStandard;
  const bool perArm = marking->SubEntityID >= 0;
  JunctionArm *arm = perArm ? ArmOf(marking) : nullptr;
  // SubEntityID 0 or above needs markings switched on for the arm itself; a negative one depends
  // on the junction-level flag instead.
  if (perArm && (!arm || (arm->Flags & kArmOutOfPass) || !(arm->Flags2 & kMarkingsOn))) return true;
  if (!perArm && !(junction->Flags2 & kJunctionLevelMarkingsOn)) return true;
  SetCheckLocation(context, perArm ? &arm->IntersectPoint : &junction->Location);
  SetMarkingTexts(context, marking);
  const int16_t number = int16_t(perArm ? arm->ArmIndex : 0);
  const double f = JunctionUnitFactor(junction), thousandths = 0.001;
  const double toDegrees = 180.0 / std::numbers::pi;
  SetCheckUnitText(context, nullptr);
  CheckDoubleLimits(context, 191, number, 0, marking->LateralOffset, &row.LateralOffset, &f, nullptr);
  CheckDoubleLimits(context, 192, number, 0, marking->LongitudinalOffset, &row.LongitudinalOffset, &f, nullptr);
  // The unit text applies to the checks that follow it, so it changes between the lengths, angles
  // and percentage and is cleared at the end.
  SetCheckUnitText(context, u"\u00B0");
  // The marking holds radians while the check works in degrees: an offset of pi/2 is passed as 90.
  CheckDoubleLimits(context, 193, number, 0, marking->AngularOffset * toDegrees, &row.AngularOffset, &thousandths,
                    CheckAngleUnit(junction));
  CheckDoubleLimits(context, 194, number, 0, marking->TangentialOffset * toDegrees, &row.TangentialOffset,
                    &thousandths, CheckAngleUnit(junction));
  SetCheckUnitText(context, u"%");
  CheckDoubleLimits(context, 195, number, 0, marking->Percent, &row.Percent, &thousandths, CheckPercentUnit());
  SetCheckUnitText(context, nullptr);
  return true;
}
