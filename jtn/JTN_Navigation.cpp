/*
** The visibility navigation of a junction (commands 5031 to 5034, see jtn/JTN_Commands.h): which sight-line
** check is shown next. Reads and writes the checks of the junction's head (MelbrinVisibility,
** viz/VIZ_Memory.h); owns no record.
**
** Surprising on purpose:
**   - The order is ArmIndex, then Name compared exactly (UTF-16 code units, case-sensitive), stable
**     for equal keys.
**   - A region step looks for the next check of the same key: the ID of its standard when it has one,
**     else its Type; the walk is cyclic, so a check alone of its kind comes back to itself.
**   - Checks whose FailureCode is set (their sight test failed) are stepped over, never shown.
*/
#include "jtn/JTN_Commands.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "inc/LIB_JTN.h"
#include "inc/StructIDs.h"
#include "jtn/JTN_CALC.h"
#include "viz/VIZ_Memory.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

constexpr uint32_t kVisibilityOptionsPending = 0x8;  // Junction::VisibilityOptionState, set by the reader
constexpr uint32_t kJunctionVisibilityShown = 0x2;   // Junction::Flags2
constexpr uint32_t kVisibilityExpanded = 0x4;        // Junction::Flags2 and JunctionArm::Flags2

std::u16string_view NameOf(const MelbrinVisibility *check) {
  const char16_t *name = sCharPtr(check->Name);
  return name ? std::u16string_view(name) : std::u16string_view();
}

int32_t KeyOf(const MelbrinVisibility *check) { return check->Standard ? check->Standard->ID : check->Type; }

bool Qualifies(const MelbrinVisibility *check) { return check->FailureCode == 0; }

// The visibility module sits above this one: its records are told by their struct ids here.
bool IsCheck(const MelbrinVisibility *check) {
  return check->Header.StructID == STRUCTID_Visibility || check->Header.StructID == STRUCTID_JunctionVisibility;
}

}  // namespace

int32_t ProcessVisibilityNavigation(DrawingSettings *, Junction *junction, int32_t command) {
  if (!junction) return -1;
  if (junction->VisibilityOptionState & kVisibilityOptionsPending) {
    CalculateJunctionVisibility(junction, 0);
    junction->VisibilityOptionState &= ~kVisibilityOptionsPending;
  }
  const bool region = CountJunctionArmList(junction) > 0 && (command == JCMD_PreviousRegion || command == JCMD_NextRegion);

  std::vector<MelbrinVisibility *> checks;
  for (auto *check = static_cast<MelbrinVisibility *>(junction->HostData.Visibility.Head); check;
       check = NextRecord(check)) {
    if (!IsCheck(check)) continue;
    if (region && check->ArmIndex <= 0) {
      check->Flags &= ~VISFLAG_Active;
      junction->Flags2 |= kVisibilityExpanded;
      continue;
    }
    if (int32_t(checks.size()) < kVisibilityNavigationChecks) checks.push_back(check);
  }
  if (checks.empty()) return 1;
  std::stable_sort(checks.begin(), checks.end(), [](const MelbrinVisibility *a, const MelbrinVisibility *b) {
    if (a->ArmIndex != b->ArmIndex) return a->ArmIndex < b->ArmIndex;
    return NameOf(a) < NameOf(b);
  });

  const int32_t n = int32_t(checks.size());
  const bool forward = command == JCMD_NextRegion || command == JCMD_NextSightLine;
  int32_t current = -1;
  if (forward) {
    for (int32_t i = 0; i < n && current < 0; ++i)
      if (checks[size_t(i)]->Flags & VISFLAG_Active) current = i;
  } else {
    for (int32_t i = n - 1; i >= 0 && current < 0; --i)
      if (checks[size_t(i)]->Flags & VISFLAG_Active) current = i;
  }
  if (current < 0) command = JCMD_NextSightLine;  // from before the first check
  for (MelbrinVisibility *check : checks) check->Flags &= ~VISFLAG_Active;

  const bool sameKey = current >= 0 && (command == JCMD_PreviousRegion || command == JCMD_NextRegion);
  const int32_t step = command == JCMD_NextRegion || command == JCMD_NextSightLine ? 1 : -1;
  const int32_t key = current >= 0 ? KeyOf(checks[size_t(current)]) : 0;
  MelbrinVisibility *target = nullptr;
  for (int32_t i = current, walked = 0; walked < 2 * n && !target; ++walked) {
    i = ((i + step) % n + n) % n;
    MelbrinVisibility *check = checks[size_t(i)];
    if (Qualifies(check) && (!sameKey || KeyOf(check) == key)) target = check;
  }
  if (!target) return -1;

  target->Flags |= VISFLAG_Active;
  junction->Flags2 |= kJunctionVisibilityShown;
  JunctionArm *arm = target->ArmIndex > 0 ? target->Arm : nullptr;
  if (target->ArmIndex > 0 && !arm) arm = FindJunctionArmByIndex(junction, target->ArmIndex, false);
  if (arm)
    arm->Flags2 |= kVisibilityExpanded;
  else if (target->ArmIndex <= 0)
    junction->Flags2 |= kVisibilityExpanded;
  junction->Flags |= kJunctionVisibilityPending;
  RecalculateJunction(junction, 0);
  junction->HostData.LinkedFlags |= LINKED_ChangeMark;
  UpdateEditJunction(junction, nullptr);
  return 1;
}
