/*
** The user-facing description of drawing-model entities (see DWG_DWGENTS.h): the display name of a
** kind, the listing of one entity on the host's text channel, and the expansion of the %% control codes
** of texts.
**
** Every line of a listing is a built-in text with its value as %1, cut to 99 characters; values are
** printed in fixed notation with six decimals, angles in degrees. A name, text or other value from a
** drawing is only ever an argument of a text, never its format.
*/
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_MAIN.h"
#include "general/GEN_NUMBERS.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Display names of the model's own kinds.
struct KindName {
  int16_t structId;
  uint32_t textId;
};
constexpr KindName kKindNames[] = {
    {STRUCTID_DwgEntityBlock, 10517},  {STRUCTID_DwgLayer, 10516},        {STRUCTID_DwgLineType, 10518},
    {STRUCTID_DwgEntityFont, 10519},   {STRUCTID_DwgEntityView, 10520},   {STRUCTID_DwgEntityBlockInsert, 10521},
    {STRUCTID_DwgEntityCircle, 10522}, {STRUCTID_DwgEntityArc, 10524},    {STRUCTID_DwgEntityPoint, 10525},
    {STRUCTID_DwgEntityLine, 10526},   {STRUCTID_DwgEntityPLine, 10527},  {STRUCTID_DwgEntityText, 10528},
    {STRUCTID_DwgEntityEllipse, 10523},
};
constexpr uint32_t kUnknownKindText = 10530;

// Texts of the listing.
enum ListText : uint32_t {
  TEXT_AngleXY = 10498,  // also the insert's rotation line
  TEXT_EndPoint = 10499,
  TEXT_StartPoint = 10500,
  TEXT_MidPoint = 10501,
  TEXT_EndAngle = 10502,
  TEXT_StartAngle = 10503,
  TEXT_MinorAxisRatio = 10504,
  TEXT_MajorAxisPoint = 10505,
  TEXT_CentrePoint = 10506,
  TEXT_Radius = 10507,
  TEXT_ScaleZ = 10509,
  TEXT_ScaleY = 10510,
  TEXT_ScaleX = 10511,
  TEXT_InsertPoint = 10512,
  TEXT_Block = 10513,
  TEXT_Entity = 10514,
  TEXT_Point = 10515,
  TEXT_Layer = 10531,
  TEXT_LineType = 10532,
  TEXT_LineTypeScale = 10533,
  TEXT_Colour = 10494,
  TEXT_Vertex = 10495,
  TEXT_PlineOpen = 10496,
  TEXT_PlineClosed = 10497,
  TEXT_Text = 10686,
};

// A listing line holds 99 characters and the end.
constexpr int32_t kLineChars = 100;
constexpr int32_t kValueChars = 128;

// The text formatter leaves a placeholder alone when its value does not fit: values are cut to the
// line first, the line is formatted with room to spare and then cut.
void ListLine(uint32_t textId, const char16_t *a1 = nullptr, const char16_t *a2 = nullptr) {
  char16_t v1[kLineChars], v2[kLineChars], line[4 * kLineChars];
  if (a1) WStrCpy(v1, kLineChars, a1);
  if (a2) WStrCpy(v2, kLineChars, a2);
  GetPNCoreString(textId, line, int32_t(sizeof(line)), a1 ? v1 : nullptr, a2 ? v2 : nullptr, nullptr, nullptr);
  line[kLineChars - 1] = 0;
  DisplayCADText(line);
}

struct Value {
  char16_t text[kValueChars];
};
Value Number(double value) {
  Value v;
  FormatDouble(value, 0, -1, 0, v.text, kValueChars);
  return v;
}
Value Degrees(double radians) { return Number(radians * 180.0 / GEN_PI); }
Value Point(const sPoint &p) {
  Value v;
  FormatSPointXYZ(&p, 0, -1, 0, v.text, kValueChars);
  return v;
}

void ListValue(uint32_t textId, const Value &v) { ListLine(textId, v.text); }

void ListKind(DwgEntity *entity) {
  if (IsDwgTableRecord(entity)) return;
  switch (RecordHeader(entity)->StructID) {
    case STRUCTID_DwgEntityBlockInsert: {
      auto *i = reinterpret_cast<DwgEntityBlockInsert *>(entity);
      ListDwgEntityAttribs(entity);
      ListLine(TEXT_Block, sCharPtr(i->BlockName));
      ListValue(TEXT_InsertPoint, Point(i->InsertPoint));
      ListValue(TEXT_ScaleX, Number(i->ScaleX));
      ListValue(TEXT_ScaleY, Number(i->ScaleY));
      ListValue(TEXT_ScaleZ, Number(i->ScaleZ));
      ListValue(TEXT_AngleXY, Degrees(i->RotationAngleXY));
      return;
    }
    case STRUCTID_DwgEntityCircle: {
      auto *c = reinterpret_cast<DwgEntityCircle *>(entity);
      ListDwgEntityAttribs(entity);
      ListValue(TEXT_CentrePoint, Point(c->Center));
      ListValue(TEXT_Radius, Number(c->Radius));
      return;
    }
    case STRUCTID_DwgEntityArc: {
      auto *a = reinterpret_cast<DwgEntityArc *>(entity);
      sPoint start, middle, end;
      DwgArcPoints(a, &start, &middle, &end);
      ListDwgEntityAttribs(entity);
      ListValue(TEXT_CentrePoint, Point(a->Center));
      ListValue(TEXT_Radius, Number(a->Radius));
      ListValue(TEXT_StartAngle, Degrees(a->StartAngle));
      ListValue(TEXT_EndAngle, Degrees(a->EndAngle));
      ListValue(TEXT_StartPoint, Point(start));
      ListValue(TEXT_MidPoint, Point(middle));
      ListValue(TEXT_EndPoint, Point(end));
      return;
    }
    case STRUCTID_DwgEntityPoint:
      ListDwgEntityAttribs(entity);
      ListValue(TEXT_Point, Point(reinterpret_cast<DwgEntityPoint *>(entity)->Center));
      return;
    case STRUCTID_DwgEntityLine: {
      auto *l = reinterpret_cast<DwgEntityLine *>(entity);
      ListDwgEntityAttribs(entity);
      ListValue(TEXT_StartPoint, Point(l->StartPt));
      ListValue(TEXT_EndPoint, Point(l->EndPt));
      ListValue(TEXT_AngleXY, Degrees(std::atan2(l->EndPt.y - l->StartPt.y, l->EndPt.x - l->StartPt.x)));
      return;
    }
    case STRUCTID_DwgEntityPLine: {
      auto *p = reinterpret_cast<DwgEntityPLine *>(entity);
      ListDwgEntityAttribs(entity);
      ListLine(p->PLine.Closed ? TEXT_PlineClosed : TEXT_PlineOpen);
      for (sPLineVertex *v = p->PLine.GetFirstVertex(); v; v = v->NextVertex())
        ListLine(TEXT_Vertex, Point(v->Point).text, Number(v->Bulge).text);
      return;
    }
    case STRUCTID_DwgEntityText:
      ListDwgEntityAttribs(entity);
      ListLine(TEXT_Text, sCharPtr(reinterpret_cast<DwgEntityText *>(entity)->Text));
      return;
    case STRUCTID_DwgEntityEllipse: {
      auto *e = reinterpret_cast<DwgEntityEllipse *>(entity);
      ListDwgEntityAttribs(entity);
      ListValue(TEXT_CentrePoint, Point(e->Center));
      ListValue(TEXT_MajorAxisPoint, Point(e->MajorAxisEndPt));
      ListValue(TEXT_MinorAxisRatio, Number(e->MinorToMajorAxisRatio));
      ListValue(TEXT_StartAngle, Degrees(e->StartAngle));
      ListValue(TEXT_EndAngle, Degrees(e->EndAngle));
      return;
    }
    default: {
      ListDwgEntityAttribs(entity);
      if (!IsDwgExternalEntity(entity)) return;
      DwgExternalEntityFunctions *kind = FindExternalFuncFromEntity(entity);
      if (kind && kind->List) kind->List(reinterpret_cast<DwgExternalEntity *>(entity)->MelbrinCadEntity);
      return;
    }
  }
}

// The character a control code after "%%" stands for (0: nothing) and the number of code characters.
char16_t ReadControlCode(const char16_t *code, int32_t *used) {
  *used = 1;
  switch (code[0]) {
    case u'c': return 216;
    case u'd': return 176;
    case u'p': return 177;
    case u'o':
    case u'u': return 0;
    default: break;
  }
  if (code[0] < u'0' || code[0] > u'9') return code[0];
  int32_t value = 0, n = 0;
  while (n < 3 && code[n] >= u'0' && code[n] <= u'9') value = value * 10 + (code[n++] - u'0');
  *used = n;
  return char16_t(value);
}

}  // namespace

// ---- Names -------------------------------------------------------------------------------------------

char16_t *DwgEntityNameFromStructID(int32_t structId, char16_t *name) {
  if (!name) return name;
  const int32_t bytes = int32_t(kDwgEntityNameChars * sizeof(char16_t));
  for (const KindName &k : kKindNames)
    if (k.structId == structId) {
      GetPNCoreString(k.textId, name, bytes, nullptr, nullptr, nullptr, nullptr);
      return name;
    }
  if (DwgExternalEntityFunctions *kind = FindExternalFuncFromID(structId);
      kind && GetPNCoreString(kind->TypeNameTextID, name, bytes, nullptr, nullptr, nullptr, nullptr) == 1)
    return name;
  char16_t id[16];
  FormatLong(structId, id, std::size(id));
  GetPNCoreString(kUnknownKindText, name, bytes, id, nullptr, nullptr, nullptr);
  return name;
}

char16_t *DwgEntityNameFromEntity(const void *record, char16_t *name) {
  return DwgEntityNameFromStructID(record ? RecordHeader(record)->StructID : 0, name);
}

// ---- Listing -----------------------------------------------------------------------------------------

int32_t ListDwgEntity(DwgEntity *entity) {
  if (!entity) return 1;
  char16_t name[kDwgEntityNameChars];
  ListLine(TEXT_Entity, DwgEntityNameFromEntity(entity, name));
  ListKind(entity);
  DisplayCADText(u"");
  return 1;
}

int32_t ListDwgEntityAttribs(DwgEntity *entity) {
  const DwgEntityAttribs *a = DwgEntityAttribsOf(entity);
  if (!a) return 1;
  ListLine(TEXT_Layer, a->Layer ? sCharPtr(a->Layer->LayerName) : u"");
  ListLine(TEXT_LineType, a->LineType ? sCharPtr(a->LineType->LineTypeName) : u"");
  ListValue(TEXT_LineTypeScale, Number(a->LineTypeScale));
  char16_t rgb[48];
  WFormat(rgb, std::size(rgb), u"%li,%li,%li", int32_t(a->RGB & 255), int32_t((a->RGB >> 8) & 255),
          int32_t((a->RGB >> 16) & 255));
  ListLine(TEXT_Colour, rgb);
  return 1;
}

// ---- Control codes -----------------------------------------------------------------------------------

char16_t *ExpandDwgTextControlCodes(const char16_t *text, char16_t *result) {
  if (!result) return result;
  char16_t copy[kDwgExpandedTextChars];
  WStrCpy(copy, std::size(copy), text ? text : u"");
  // Expansion never lengthens the text, so the result always has room.
  int32_t out = 0, i = 0;
  while (copy[i]) {
    if (copy[i] == u'%' && copy[i + 1] == u'%') {
      if (!copy[i + 2]) break;  // a pair at the very end adds nothing
      int32_t used = 0;
      const char16_t c = ReadControlCode(&copy[i + 2], &used);
      if (c) result[out++] = c;
      i += 2 + used;
      continue;
    }
    result[out++] = copy[i++];
  }
  result[out] = 0;
  for (int32_t k = 0; k < out; ++k)
    if (result[k] >= 256) result[k] = 127;
  return result;
}
