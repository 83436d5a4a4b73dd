/*
** Road markings handed to the host as controlled polylines (a drawing whose marking solution is not the
** built-in one): every line that the user-interface module's marking solution has data for goes to the
** host's MaintainControlledSubEntity as a kind-10 CADAlignmentControl, and the identifier text the host
** answers with is kept in the line's EntityHandle.
**
** Surprising on purpose:
**   - The host finds its entity again by (arm number, Type, SubType, index), the index counting only the
**     lines of the marking that were handed over: a line the solution has no data for is not sent and
**     takes no index, so the following lines keep the numbers they had.
**   - A refused request still used its index; only the EntityHandle stays as it was.
**   - The two texts written by the other side are never trusted to be terminated: the solution text is
**     cut to 255 units, the identifier text copied to at most 255.
**   - Nothing is sent while the junction is dragged or outside the object-enabler host (host kind 1);
**     that is success, not failure.
*/
#include "jtn/JTN_CALC.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "inc/CADAlignmentControl.h"
#include "inc/LIB_JTN.h"

#include <cstring>

namespace {

constexpr const char *kSource = "jtn/JTN_LinageHost";
constexpr int32_t kObjectEnablerHost = 1;  // GlobalVariables::HostKind
constexpr uint32_t kMarkingsOn = 0x10;     // Junction::Flags2 and JunctionArm::Flags2

// The host's identifier text into the line, at most one unit short of the line's buffer.
void KeepIdentifier(LinagePLine *line, const char16_t *text) {
  int32_t n = 0;
  while (n < kLinageEntityHandleChars - 1 && n < kCADControlTextUnits && text[n]) {
    line->EntityHandle[n] = text[n];
    ++n;
  }
  line->EntityHandle[n] = 0;
}

// Hands one line over; false when the solution had no data for it (no index used).
bool HandOver(Junction *junction, MelbrinLinage *marking, LinagePLine *line, int32_t solution, int32_t index,
              int32_t mode, void *context) {
  CADAlignmentControl record;
  std::memset(static_cast<void *>(&record), 0, sizeof(record));
  if (GetLinageSolutionData(marking, solution, record.SolutionText, kCADControlTextUnits, line->LineSubType) != 1)
    return false;
  record.SolutionText[kCADControlTextUnits - 1] = 0;
  sPLine copy;
  // Without memory for the copy the line is not sent, but it keeps its index so that the lines after it
  // still match their host entities.
  if (CopyListStructsPline(&copy, &line->pLine, kSource, __LINE__, false) != 1) {
    copy.Drop();
    return true;
  }
  record.Kind = CADCONTROL_Polyline;
  record.Polyline = &copy;
  record.UniqueID = int32_t(marking->Type);
  record.SubPartID = int32_t(marking->SubType);
  record.SubPartCount = index;
  record.UserData = marking->SubEntityID >= 0 ? marking->LinkedArm->ArmIndex + 1 : 0;
  if (line->Flags & LINAGELINE_Direction) record.Options |= CADCONTROLOPT_Direction;
  if (MaintainControlledSubEntity(junction, mode, context, &record) == 1) KeepIdentifier(line, record.IdentifierText);
  copy.Drop();
  return true;
}

}  // namespace

int32_t MaintainLinageControlledEntities(void *entity, int32_t mode, void *context) {
  if (!IsValidJunction(entity, true)) return -1;
  auto *junction = static_cast<Junction *>(entity);
  if (!IsRoundaboutArmGeometryValid(junction)) return -1;
  if (!(junction->Flags2 & kMarkingsOn) || IsJunctionBeingDragged(junction) || !gGlobals ||
      gGlobals->HostKind != kObjectEnablerHost)
    return 1;
  const DrawingSettings *settings = junction->HostData.Settings;
  const int32_t solution = settings ? settings->LinageSolution : 0;
  for (auto *m = static_cast<MelbrinLinage *>(junction->Linage.Markings.Head); m; m = NextRecord(m)) {
    if (m->SubEntityID >= 0 && (!m->LinkedArm || !(m->LinkedArm->Flags2 & kMarkingsOn))) continue;
    GetLinageStyle(m);
    int32_t index = 0;
    for (auto *line = static_cast<LinagePLine *>(m->Lines.Head); line; line = NextRecord(line)) {
      if (line->pLine.Vertexes() == 0 || (line->Flags & LINAGELINE_Reference)) continue;
      if (HandOver(junction, m, line, solution, index, mode, context)) ++index;
    }
  }
  return 1;
}
