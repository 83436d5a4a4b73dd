/*
** Road markings drawn by the junction itself (the built-in marking solution): every line of every
** enabled marking with the marking's style attribute, closed hatched areas hatched with their hatch
** attribute. Reads the markings only.
**
** Surprising on purpose:
**   - While the junction is dragged the markings are drawn whatever solution the drawing has chosen, so
**     that they follow the drag, but nothing is hatched: a hatched area and its hole then both show as
**     lines. When a hatch was drawn, the hole that follows its area is not drawn as a line of its own.
**   - Reference copies of spiral lines (LINAGELINE_Reference) are never drawn.
**   - The first mode word is 0 (a plain single primitive) for every marking line and put back after.
*/
#include "jtn/JTN_DRAW.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_styles.h"
#include "general/GEN_POINTS.h"
#include "rpt/RPT_HATCH.h"

#include <numbers>

namespace {

constexpr uint32_t kMarkingsOn = 0x10;               // Junction::Flags2 and JunctionArm::Flags2
constexpr uint32_t kJunctionLevelMarkingsOn = 0x40;  // Junction::Flags2
constexpr uint32_t kArmLeftOut = ARM_Deleted | ARM_CalculationFailed;

bool MarkingDrawn(const MelbrinLinage *marking, const Junction *junction) {
  if (!(marking->Flags & LINAGE_Enabled) || !(junction->Flags2 & kMarkingsOn)) return false;
  if (marking->SubEntityID < 0) return (junction->Flags2 & kJunctionLevelMarkingsOn) != 0;
  const JunctionArm *arm = marking->LinkedArm;
  return arm && !(arm->Flags & kArmLeftOut) && (arm->Flags2 & kMarkingsOn);
}

// Hatches the closed area of line (outside hole, when given) with the hatch attribute. True when the
// hatch lines went out.
bool HatchArea(DoFuncData *context, Junction *junction, LinagePLine *line, LinagePLine *hole) {
  StyleAttrib *attribute = nullptr;
  if (!IsJunctionStyleAttribVisible(junction, int32_t(line->HatchStyle), nullptr, &attribute)) return false;
  void *keptObject = context->DrawObject;
  context->DrawObject = junction;
  JunctionDrawRecordScope record(context, junction, nullptr, int32_t(line->HatchStyle), 0);
  context->Mode = 0;
  context->Polyline = &line->pLine;
  const double f = junction->HostData.DBUnitToDwgDistanceFactor;
  const double spacing = attribute->HatchSpacing * (f == 0.0 ? 1.0 : f);
  const double angle = modAngle(attribute->HatchAngle * std::numbers::pi / 180000.0 + line->HatchOffsetAngle);
  sPLine hatch;
  bool drawn = false;
  if (HatchsPLine(&hatch, &line->pLine, hole ? &hole->pLine : nullptr, angle, spacing) == 1) {
    DrawHatchsPLine(context, &hatch, line->HatchShadeFactor);
    drawn = true;
  }
  DropsPLineVertexList(&hatch);
  context->Polyline = nullptr;
  context->DrawObject = keptObject;
  return drawn;
}

}  // namespace

int32_t DrawLinageMarking(MelbrinLinage *marking, DoFuncData *context) {
  if (!marking || !context) return -1;
  Junction *junction = marking->LinkedJunction;
  if (!junction || !MarkingDrawn(marking, junction)) return 1;
  const uint32_t mode = context->Mode;
  const int32_t style = int32_t(GetLinageStyle(marking));
  const bool dragged = IsJunctionBeingDragged(junction);
  if (IsJunctionStyleAttribVisible(junction, style, nullptr, nullptr)) {
    for (auto *line = static_cast<LinagePLine *>(marking->Lines.Head); line && !context->Aborted;
         line = NextRecord(line)) {
      if (line->Flags & LINAGELINE_Reference) continue;
      context->Mode = 0;
      DrawJunctionPolyline(context, junction, marking->LinkedArm, style, 0, &line->pLine, nullptr);
      if (dragged || !(line->Flags & LINAGELINE_Hatched) || int32_t(line->HatchStyle) < 1 || !line->pLine.IsClosed())
        continue;
      LinagePLine *hole = NextRecord(line);
      if (hole && !(hole->Flags & LINAGELINE_Hole)) hole = nullptr;
      // The hole is the inner edge of the hatched area: it goes out as a line only when no hatch did.
      if (HatchArea(context, junction, line, hole) && hole) line = hole;
    }
  }
  context->Mode = mode;
  return context->Aborted ? 0 : 1;
}

int32_t DrawLinage(Junction *junction, DoFuncData *context) {
  if (!junction || !context || junction->Type != JUNCTION_Roundabout || !(junction->Flags2 & kMarkingsOn)) return -1;
  if (!IsJunctionBeingDragged(junction) && (!context->DrawingSettings || context->DrawingSettings->LinageSolution != 0))
    return 1;
  for (auto *m = static_cast<MelbrinLinage *>(junction->Linage.Markings.Head); m && !context->Aborted;
       m = NextRecord(m))
    DrawLinageMarking(m, context);
  return context->Aborted ? 0 : 1;
}
