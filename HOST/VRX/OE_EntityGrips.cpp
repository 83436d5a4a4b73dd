/*
** Grips of the base custom entity (OE_Classes.h): the record's engine grips handed to the host in both
** forms, their moves, the end of a grip edit, and the three callbacks every host grip carries (tool
** tip, grip-operation status, world draw of its glyph).
**
** Surprising on purpose:
**   - A grip's z is its ground elevation only when the ground service finds one; otherwise its own z.
**   - The same grip named twice in one move request moves once; with the host's map-incompatibility
**     flag set the first entry of a multi-grip request is not a grip to move.
**   - The tool tip is built into one module-wide buffer of 2,048 characters, valid until the next tool
**     tip is asked for (the host's main thread only).
*/
#include "HOST/VRX/OE_Classes.h"
#include "HOST/VRX/OE_DoFuncData.h"

#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "db/DB_StandardObject.h"
#include "dwg/DWG_MAIN.h"
#include "dwg/DWG_gengrip.h"
#include "platform/vendrak/VdGi.h"

#include <algorithm>

namespace {

constexpr int32_t kToolTipChars = 2048;
constexpr int32_t kGlyphPointsDrawn = 64;

DwgEntityGrip *EngineGrip(const VdDbGripData *grip) {
  return grip ? static_cast<DwgEntityGrip *>(grip->appData()) : nullptr;
}

DwgExternalEntityFunctions *KindOf(void *record) {
  return FindExternalFuncFromID(GetDwgEntityStructIDforMelbrinCadEntity(record));
}

const char16_t *GripToolTip(VdDbGripData *data) {
  static char16_t text[kToolTipChars];
  const DwgEntityGrip *grip = EngineGrip(data);
  if (!grip) return u"";
  const char16_t *label = grip->Tooltip ? sCharPtr(grip->Tooltip) : u"";
  if (grip->TooltipTextID < 1) return label;
  GetPNCoreString(uint32_t(grip->TooltipTextID), text, int32_t(sizeof text), label, nullptr, nullptr, nullptr);
  return text;
}

void GripOperationStatus(VdDbGripData *data, const VdDbObjectId &, int32_t status) {
  const DwgEntityGrip *grip = EngineGrip(data);
  MelbrinCadEntity *record = grip ? VoidIsValidMelbrinCadEntity(grip->SourceObject) : nullptr;
  if (!record || status < kGripStart || status > kGripAbort) return;
  record->HostData.GripEditing = status == kGripStart ? 1 : 0;
  if (status == kGripStart) return;
  DwgExternalEntityFunctions *kind = KindOf(record);
  if (kind && kind->GripEditFinished) kind->GripEditFinished(record, status == kGripAbort ? 1 : 0);
}

// Draws the glyph's outlines from the last to the first and the guide line to the anchor, z raised by
// the grip point's z. Always true: the grip is drawn.
bool GripWorldDraw(VdDbGripData *data, VdGiWorldDraw *worldDraw, const VdDbObjectId &, int32_t, VdGePoint3d *,
                   double gripSize) {
  const DwgEntityGrip *grip = EngineGrip(data);
  if (!grip || !worldDraw) return true;
  const double lift = data->gripPoint().z;
  DwgEntityGripGlyph glyph{};
  GetDwgEntityGripGlyph(grip, gripSize, 0.0, &glyph);
  worldDraw->subEntityTraits().setFillType(kVdGiFillAlways);
  for (int32_t i = kDwgGripGlyphDrawnSlots - 1; i >= 0; --i) {
    const sPLine &outline = glyph.Slots[i].PLine;
    std::vector<VdGePoint3d> points;
    for (const sPLineVertex *v = outline.GetFirstVertex(); v && int32_t(points.size()) < kGlyphPointsDrawn;
         v = v->NextVertex())
      points.push_back({v->Point.x, v->Point.y, v->Point.z + lift});
    if (points.empty()) continue;
    if (outline.Closed && points.size() >= 3)
      worldDraw->geometry().polygon(int32_t(points.size()), points.data());
    else
      worldDraw->geometry().polyline(int32_t(points.size()), points.data());
  }
  if (grip->AnchorKind != 0) {
    const VdGePoint3d guide[2] = {{grip->Point.x, grip->Point.y, grip->Point.z + lift},
                                  {grip->AnchorPoint.x, grip->AnchorPoint.y, grip->AnchorPoint.z + lift}};
    worldDraw->geometry().polyline(2, guide);
  }
  DropDwgEntityGripGlyph(&glyph);
  return true;
}

// The view size the host reports, or 0.
double HostViewSize() {
  double viewHeight = 0.0;
  if (GetHostCadViewDetails(&viewHeight, nullptr, nullptr, nullptr, nullptr) != 1 || !(viewHeight > 0.0)) return 0.0;
  return viewHeight;
}

// Defines the record's grips anew through its kind at size.
void DefineEngineGrips(MelbrinCadEntity *record, DwgExternalEntityFunctions *kind, double size) {
  ReleaseMelbrinCadEntityGripList(&record->HostData);
  record->HostData.GripsOnly = 0;
  if (kind && kind->DefineGrips) kind->DefineGrips(record, size, &record->HostData.Grips);
}

// The grip's point with its ground elevation when the ground service finds one.
VdGePoint3d GroundedGripPoint(MelbrinCadEntity *record, DwgEntityGrip *grip) {
  sPoint at = grip->Point;
  double height = grip->Point.z;
  if (GetGroundElevationAtPoint(nullptr, record, 0, 0, &at, &height, grip->Point.z, false) == 1) at.z = height;
  return {at.x, at.y, at.z};
}

}  // namespace

VdStatus ostrMelbrinGeneralEntity::subGetGripPoints(std::vector<VdDbGripData *> *grips, double curViewUnitSize,
                                                    int32_t gripSize, const VdGeVector3d &, int32_t) const {
  MelbrinCadEntity *record = m_EngineRecord;
  if (!record || !grips) return Vd_eOk;
  DefineEngineGrips(record, m_Handler, gripSize * curViewUnitSize);
  for (auto *grip = static_cast<DwgEntityGrip *>(record->HostData.Grips.Grips.Head); grip; grip = NextRecord(grip)) {
    grip->SourceObject = record;
    auto *data = new VdDbGripData();
    data->setAppData(grip);
    data->setGripPoint(GroundedGripPoint(record, grip));
    data->setBits((data->bits() | 0x4u) & ~0x80u);
    data->setToolTipFunc(GripToolTip);
    data->setGripOpStatFunc(GripOperationStatus);
    // A grip with a glyph of its own or a guide line is drawn by the entity, else by the host.
    if (grip->GlyphKind != 0 || grip->AnchorKind != 0) data->setWorldDraw(GripWorldDraw);
    grips->push_back(data);
  }
  return Vd_eOk;
}

VdStatus ostrMelbrinGeneralEntity::subGetGripPoints(std::vector<VdGePoint3d> *points) const {
  MelbrinCadEntity *record = m_EngineRecord;
  if (!record || !points) return Vd_eOk;
  DefineEngineGrips(record, m_Handler, HostViewSize());
  for (auto *grip = static_cast<DwgEntityGrip *>(record->HostData.Grips.Grips.Head); grip; grip = NextRecord(grip))
    points->push_back({grip->Point.x, grip->Point.y, grip->Point.z});
  return Vd_eOk;
}

void ostrMelbrinGeneralEntity::MoveEngineGrip(DwgEntityGrip *grip, const VdGeVector3d &offset) {
  if (!m_Handler || !m_Handler->MoveGrip) return;
  HostInterfaceData &host = m_EngineRecord->HostData;
  sPoint to{grip->Point.x + offset.x, grip->Point.y + offset.y, grip->Point.z + offset.z};
  const uint8_t jigCopy = host.EditedInDrag, dragging = host.Preview;
  const MelbrinCadEntity *owner = VoidIsValidMelbrinCadEntity(grip->SourceObject);
  if (owner && owner != m_EngineRecord && owner->Header.StructID == m_EngineRecord->Header.StructID)
    host.EditedInDrag = host.Preview = 1;
  host.Transforming = 1;
  m_Handler->MoveGrip(m_EngineRecord, grip, &to, nullptr);
  host.ChangeStamp = gGlobals ? gGlobals->CommandCounter : 0;
  host.Transforming = 0;
  host.EditedInDrag = jigCopy;
  host.Preview = dragging;
}

VdStatus ostrMelbrinGeneralEntity::subMoveGripPointsAt(const std::vector<VdDbGripData *> &grips,
                                                       const VdGeVector3d &offset, int32_t) {
  if (!m_EngineRecord || grips.empty()) return Vd_eOk;
  const size_t first = gGlobals && gGlobals->MapIncompatibility && grips.size() > 1 ? 1 : 0;
  std::vector<DwgEntityGrip *> moved;
  for (size_t i = first; i < grips.size(); ++i) {
    DwgEntityGrip *grip = EngineGrip(grips[i]);
    if (!grip || std::find(moved.begin(), moved.end(), grip) != moved.end()) continue;
    moved.push_back(grip);
    MoveEngineGrip(grip, offset);
  }
  return Vd_eOk;
}

VdStatus ostrMelbrinGeneralEntity::subMoveGripPointsAt(const std::vector<int32_t> &indices,
                                                       const VdGeVector3d &offset) {
  if (!m_EngineRecord) return Vd_eOk;
  std::vector<int32_t> moved;
  for (int32_t index : indices) {
    if (index < 0 || std::find(moved.begin(), moved.end(), index) != moved.end()) continue;
    moved.push_back(index);
    auto *grip = static_cast<DwgEntityGrip *>(m_EngineRecord->HostData.Grips.Grips.Head);
    for (int32_t k = 0; grip && k < index; ++k) grip = NextRecord(grip);
    if (grip) MoveEngineGrip(grip, offset);
  }
  return Vd_eOk;
}

void ostrMelbrinGeneralEntity::subGripStatus(int32_t status) {
  if (status != kGripsDone && status != kGripsToBeDeleted) return;
  if (status == kGripsToBeDeleted && m_EngineRecord) ReleaseMelbrinCadEntityGripList(&m_EngineRecord->HostData);
  if (m_Handler && m_Handler->GripEditStopped) m_Handler->GripEditStopped(0);
}
