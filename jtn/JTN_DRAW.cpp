/*
** Junction drawing support (jtn/JTN_DRAW.h): radii, the driving-side factor, style-attribute tests, the
** drawing record and the basic emitters through the drawing context. Owns no record.
*/
#include "jtn/JTN_DRAW.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_styles.h"
#include "db/DB_StandardObject.h"
#include "dwg/DWG_DWGENTS.h"
#include "general/GEN_COLOUR.h"
#include "jtn/JTN_CALC.h"
#include "rpt/RPT_HATCH.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr double kIntersectionOuterRadiusMetres = 10.0;
constexpr int32_t kCompassTextChars = 200;

// Copies text into name (nameChars with the end), cut to fit.
void PutName(char16_t *name, int32_t nameChars, const char16_t *text) {
  // The count includes the terminating zero, so nameChars 4 with "Kerb" leaves "Ker" and the zero.
  // A null text empties the name, while a null name or a count below 1 writes nothing.
  if (!name || nameChars < 1) return;
  const std::u16string s = text ? text : u"";
  const size_t n = std::min(s.size(), size_t(nameChars - 1));
  std::copy(s.begin(), s.begin() + ptrdiff_t(n), name);
  name[n] = 0;
}

}  // namespace

double JunctionRoundabout::CirculatoryCentreRadius() const {
  // Measured outward from the centre: with an island of 20 across, apron 2, inside offset 0.5 and
  // circulatory width 8, this gives 10 + 2 + 0.5 + 4 = 16.5.
  return CentreIslandDiameter * 0.5 + ApronWidth + InsideLaneOffset + CirculatoryWidth() * 0.5;
}

double GetJunctionOuterRadius(const Junction *junction) {
  if (!junction) return 0.0;
  if (junction->Type == JUNCTION_Roundabout)
    return static_cast<const JunctionRoundabout *>(junction)->InscribedCircleRadius() + junction->CurbOffset;
  if (junction->Type == JUNCTION_Intersection) return kIntersectionOuterRadiusMetres * MelbrinCadEntity::_1m(junction);
  return 0.0;
}

double DrivingSideFactor(const Junction *junction) {
  return junction && junction->HostData.DrivingConvention == kDriveLeftHand ? -1.0 : 1.0;
}

bool IsJunctionStyleAttribVisible(Junction *junction, int32_t attributeID, StyleAttrib *attribute, StyleAttrib **out) {
  if (!junction) return false;
  // A given attribute wins and the id is then not looked at. The early returns for a missing
  // junction or an id below 1 leave out unwritten, so a caller that reads it must set it
  // beforehand.
  if (!attribute) {
    if (attributeID < 1) return false;
    attribute = GetReportStyleAttrib(junction->HostData.Settings, junction, attributeID);
  }
  if (out) *out = attribute;
  if (!attribute) return false;
  // While dragging, bit 0x4 replaces bit 0x1 rather than adding to it: Flags 0x1 disappears during
  // a drag, and 0x5 shows in both states.
  return (attribute->Flags & (IsJunctionBeingDragged(junction) ? 0x4 : 0x1)) != 0;
}

int32_t InitJunctionDrawRecord(DoFuncData *context, MelbrinCadEntity *entity, void *, int32_t attributeID,
                               int32_t colourOverride, EntityAttribDetails *record) {
  if (!context || !record) return 1;
  context->Attributes = record;
  // The layer name must go before the reset below, which would overwrite its pointer. The record
  // therefore has to arrive initialised, not as raw memory.
  DropsChar(&record->LayerName);
  *record = EntityAttribDetails{};
  record->Colour = GetRGBColour(kJunctionDefaultColourCode);
  StyleAttrib *attribute = entity ? GetReportStyleAttrib(nullptr, entity, attributeID) : nullptr;
  // Set even when null, so that the style of an earlier element does not stay current;
  // GetJunctionDrawLayerName reads it from here.
  context->CurrentStyle = attribute;
  if (!attribute) {
    record->AttribFlags = kJunctionDefaultAttribFlags;
    return 1;
  }
  record->AttribFlags = attribute->AttribFlags;
  record->Colour = int32_t(attribute->RGB);
  record->LineType = attribute->LineType;
  record->LineTypeScale = attribute->LineTypeScale;
  record->LineTypeObject = 0;
  record->LineWeight = attribute->LineWeight;
  record->LineWeightEntry = attribute->LineWeightEntry;
  // Must follow the assignment from the attribute's RGB, which would otherwise undo it. Zero and
  // positive overrides change nothing, and without an attribute the function has returned before
  // reaching this.
  if (colourOverride < 0) record->Colour = -colourOverride;
  return 1;
}

int32_t DrawJunctionPolyline(DoFuncData *context, MelbrinCadEntity *entity, JunctionArm *owner, int32_t attributeID,
                             int32_t colourOverride, const sPLine *polyline, const JunctionHatchSpec *hatch) {
  if (context && context->Aborted) return 0;
  if (!context || !polyline || !polyline->GetFirstVertex()) return 1;
  sPLine chords;
  const sPLine *drawn = polyline;
  bool bulged = false;
  for (const sPLineVertex *v = polyline->GetFirstVertex(); v && !bulged; v = v->Next)
    bulged = v->Bulge != 0.0 || !std::isfinite(v->Bulge);
  if (bulged) {
    const Junction *junction = entity && IsJunctionObject(entity) ? static_cast<const Junction *>(entity) : nullptr;
    const double tolerance = GetArmCurbWidth(junction, owner);
    // When the conversion does not report 1, the original polyline goes out with its bulges.
    if (sPLineRemoveBulges(polyline, &chords, tolerance) == 1) drawn = &chords;
  }
  // Lives to the end of the function, so the hatch below is drawn under the same record as the
  // outline.
  JunctionDrawRecordScope record(context, entity, owner, attributeID, colourOverride);
  context->Kind = DOFUNC_Polyline;
  context->Polyline = const_cast<sPLine *>(drawn);
  context->Closed = drawn->Closed ? 1 : 0;
  int32_t status = context->Callback ? context->Callback(context) : 1;
  // The context only borrows the pointer, which may refer to the local chords, so it must not
  // outlast this call.
  context->Polyline = nullptr;
  // A callback result of 0 suppresses the hatch, but the function's own result depends on the stop
  // flag alone.
  if (status != 0 && hatch && drawn->IsClosed() && !context->Aborted) {
    void *keptObject = context->DrawObject;
    context->DrawObject = entity;
    // The hatch gets its own copy of the outline in the context's FirstLine, emptied before and
    // after so that no vertices carry over between elements. DrawObject is swapped for the same
    // stretch and put back.
    DropsPLineVertexList(&context->FirstLine);
    if (CopysPline(&context->FirstLine, drawn, __FILE__, __LINE__, false, nullptr, nullptr) == 1)
      HatchDwgPLine(context, 0, hatch->Angle, hatch->Spacing, hatch->ColourFactor);
    DropsPLineVertexList(&context->FirstLine);
    context->DrawObject = keptObject;
  }
  chords.Drop();
  return context->Aborted ? 0 : 1;
}

void DrawJunctionLine(DoFuncData *context, const sPoint *a, const sPoint *b, int32_t attributeID,
                      MelbrinCadEntity *entity) {
  if (!context || !a || !b || context->Aborted) return;
  JunctionDrawRecordScope record(context, entity, nullptr, attributeID, 0);
  sPLine *work = &context->OutlineCache[0];
  // Vertices left in the shared scratch polyline would otherwise become part of this line.
  DropsPLineVertexList(work);
  work->Add(a, 0.0, 0, 0, nullptr);
  work->Add(b, 0.0, 0, 0, nullptr);
  EmitJunctionWorkPolyline(context, false);
}

int32_t GetBoxCornerPoints(sPoint points[5], double angle, double length, double width) {
  if (!points) return -1;
  const sPoint c = points[0];
  const double ca = std::cos(angle), sa = std::sin(angle);
  const sPoint front{c.x + length / 2.0 * ca, c.y + length / 2.0 * sa, c.z};
  const sPoint back{c.x - length / 2.0 * ca, c.y - length / 2.0 * sa, c.z};
  // Half the width to the right (angle - pi/2) and to the left (angle + pi/2).
  const double rx = width / 2.0 * sa, ry = -width / 2.0 * ca;
  // With centre (0,0), angle 0, length 4 and width 2, the corners 1 to 4 are (2,-1), (-2,-1),
  // (2,1) and (-2,1). They do not run round the box: an outline has to visit 1, 2, 4, 3.
  points[1] = sPoint{front.x + rx, front.y + ry, c.z};
  points[2] = sPoint{back.x + rx, back.y + ry, c.z};
  points[3] = sPoint{front.x - rx, front.y - ry, c.z};
  points[4] = sPoint{back.x - rx, back.y - ry, c.z};
  return 1;
}

int32_t GetArmCompassName(const JunctionArm *arm, char16_t *out, int32_t outChars) {
  if (!arm || !out || outChars < 1) return -1;
  char16_t text[kCompassTextChars];
  // The mask keeps the text id within the sixteen compass texts whatever the index holds: 17 gives
  // the same text as 1.
  GetPNCoreString(uint32_t(kFirstCompassText + (arm->ArmNameIndex & 0xF)), text, int32_t(sizeof text), nullptr,
                  nullptr, nullptr, nullptr);
  PutName(out, outChars, text);
  return 1;
}

int32_t GetJunctionDrawLayerName(DoFuncData *context, char16_t *name, int32_t nameChars) {
  if (!context || !context->CurrentObject) return 1;
  sChar *styleLayer = nullptr;
  const int32_t found = BuildJunctionLayerName(context->CurrentObject, static_cast<const StyleAttrib *>(context->CurrentStyle),
                                               &styleLayer, nullptr);
  const char16_t *layer = found == 1 ? sCharPtr(styleLayer) : u"";
  if (layer[0]) {
    PutName(name, nameChars, layer);
  } else {
    // An object that fails the validity check is treated like one without a host record and gets
    // layer "0".
    MelbrinCadEntity *object = VoidIsValidMelbrinCadEntity(context->CurrentObject);
    const DwgExternalEntity *host = object ? object->HostData.WrappingEntity : nullptr;
    if (!host)
      PutName(name, nameChars, u"0");
    else
      PutName(name, nameChars, host->Attribs.Layer ? sCharPtr(host->Attribs.Layer->LayerName) : u"");
  }
  // Released only here because layer may point into this string until PutName has copied it.
  DropsChar(&styleLayer);
  return 1;
}
