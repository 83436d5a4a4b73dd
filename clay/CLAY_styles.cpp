/*
** Reporting styles (see CLAY_styles.h): making built-in styles and default attributes from the tables
** of CLAY_stylesdata.cpp, bringing a drawing's styles up to date, finding the attribute of a drawn part,
** copying and freeing styles.
**
** The group names are handed out from a cache filled on first use; it is the only state shared between
** callers and is guarded by a lock of its own. Failure texts go to the host text channel with the style's
** name as an argument of a fixed format, never as a format.
*/
#include "clay/CLAY_styles.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "db/DB_HostInterface.h"
#include "general/GEN_COLOUR.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinString.h"

#include <cstring>
#include <iterator>
#include <mutex>
#include <string>

namespace {

// Text 10925 "Unknown Style": the name of an attribute id without definition.
constexpr int32_t kUnknownStyleText = 10925;
// Text 10481 "Unknown": the name of a group with an empty name.
constexpr uint32_t kUnknownGroupText = 10481;
// Stands in for a length of 0 or less in GetReportStyleAttribGroupName, so a caller passing such a
// length must supply a buffer of at least 200 characters.
constexpr int32_t kDefaultGroupNameChars = 200;

// Matches on the id alone and ignores the row's TypeID, so the first row with the id answers for
// both entity types. Null lets each getter below choose its own fallback.
const ReportStyleAttribDefinition *FindDefinition(int32_t attributeID) {
  for (const ReportStyleAttribDefinition &d : kReportStyleAttribDefinitions)
    if (d.ID == attributeID) return &d;
  return nullptr;
}

// Type and id must both agree. A user id such as 1005 gives null, which sends DefaultsRowOf on to
// its second search.
const BuiltInReportStyle *FindBuiltInStyle(int32_t typeID, int32_t styleID) {
  for (const BuiltInReportStyle &b : kBuiltInReportStyles)
    if (b.TypeID == typeID && b.ID == styleID) return &b;
  return nullptr;
}

// The built-in row a style takes its default attributes from: the row of its type and id, else the
// first row of its type marked default.
const BuiltInReportStyle *DefaultsRowOf(const ReportingStyle *style) {
  if (const BuiltInReportStyle *b = FindBuiltInStyle(style->TypeID, style->ID)) return b;
  // A user style, say junction style 1005, has no row of its own and ends up here. Table order
  // decides if several rows of the type carry the default bit.
  for (const BuiltInReportStyle &b : kBuiltInReportStyles)
    if (b.TypeID == style->TypeID && (b.Flags & STYLEFLAG_Default)) return &b;
  return nullptr;
}

// Case is ignored and a null table name counts as empty text, so a row without a layer name
// matches an attribute whose layer name is empty.
bool SameText(const sChar *a, const char16_t *b) { return WStrICmp(sCharPtr(a), b ? b : u"") == 0; }

// A null list reads as an empty one, which is what lets CopyReportStylesList and GetMaxStyleID
// take a null list.
ReportingStyle *FirstStyle(const LinkedList *list) {
  return list ? static_cast<ReportingStyle *>(list->Head) : nullptr;
}
StyleAttrib *FirstAttrib(const ReportingStyle *style) { return static_cast<StyleAttrib *>(style->Attributes.Head); }

// Unlinking has to come before the release, because the list links live in the record itself.
// LineType and LineWeightEntry are left alone, being entries of the drawing's own lists.
void DropAttrib(StyleAttrib *a) {
  DropsChar(&a->LayerName);
  RemoveFromList(a);
  RELEASE_RECORD(a);
}

// Frees what the style owns but neither the record nor its place in a list, so it can also empty
// the destination of CopyReportStyle. The loop ends because DropAttrib unlinks the head and so
// brings the next attribute forward.
void DropStyleContents(ReportingStyle *style) {
  DropsChar(&style->Name);
  DropsChar(&style->Notes);
  DropsChar(&style->Description);
  DropsChar(&style->LayerNamePrefix);
  while (auto *a = FirstAttrib(style)) DropAttrib(a);
  style->Attributes.Tail = nullptr;
}

// A style attribute made from a default row, appended to the style; null when memory runs out.
StyleAttrib *MakeAttrib(DrawingSettings *settings, ReportingStyle *style, const DefaultStyleAttribRow &row) {
  auto *a = static_cast<StyleAttrib *>(ALLOCATE_RECORD(STRUCTID_StyleAttrib, int32_t(sizeof(StyleAttrib))));
  if (!a) return nullptr;
  RecordHeader(a)->Owner = style;
  a->ID = row.ID;
  a->Flags = row.Flags;
  a->AttribFlags = row.AttribFlags;
  a->FontID = row.FontID;
  a->FontScale = row.FontScale;
  a->HatchAngle = row.HatchAngle;
  a->HatchSpacing = row.HatchSpacing;
  // The attribute is not in the style's list yet, so after a failed copy only the record has to be
  // released. A row without a layer name skips the copy and is no failure.
  if (row.LayerName && CopyTosChar(SCHAR_TAG, &a->LayerName, row.LayerName) != 1) {
    RELEASE_RECORD(a);
    return nullptr;
  }
  // Codes of 0 or below keep their bits: -1 is stored as 0xFFFFFFFF and becomes -1 again when
  // StyleLayerPropertiesOf casts RGB back to int32_t.
  a->RGB = uint32_t(row.ColourCode > 0 ? GetRGBColour(row.ColourCode) : row.ColourCode);
  a->LineType = FindStandardLineType(settings, row.LineTypeStandard);
  a->LineTypeScale = row.LineTypeScale;
  a->LineWeight = row.LineWeight;
  a->LineWeightEntry = FindMatchingLineWeight(settings, uint32_t(row.LineWeight));
  // Linked last, so the list never holds a half-made attribute. Group is left to the callers,
  // because StyleLayerPropertiesOf takes it from a different id than the row's.
  AddToLList(a, &style->Attributes);
  return a;
}

// A built-in style made from its row, appended to the settings' styles; null when memory runs out.
ReportingStyle *MakeBuiltInStyle(DrawingSettings *settings, const BuiltInReportStyle &row) {
  auto *style =
      static_cast<ReportingStyle *>(ALLOCATE_RECORD(STRUCTID_ReportingStyle, int32_t(sizeof(ReportingStyle))));
  if (!style) return nullptr;
  RecordHeader(style)->Owner = settings;
  style->TypeID = row.TypeID;
  style->Flags = row.Flags;
  style->NameTextID = row.NameTextID;
  style->ID = row.ID;
  // When only the second copy fails, the name is already allocated; DropStyleContents frees it
  // before the record goes.
  if (CopyTosChar(SCHAR_TAG, &style->Name, row.Name) != 1 ||
      CopyTosChar(SCHAR_TAG, &style->LayerNamePrefix, row.LayerNamePrefix) != 1) {
    DropStyleContents(style);
    RELEASE_RECORD(style);
    return nullptr;
  }
  AddToLList(style, &settings->ReportingStyles);
  return style;
}

// A style made in this call answers false without a search and so takes each row meant for it,
// even rows that share an id. In other styles a named-layer row (negative id) is recognised by its
// layer name, since several can share one negative id; other rows go by id alone, so an attribute
// with changed values is kept as it is.
bool StyleHasRow(const ReportingStyle *style, const DefaultStyleAttribRow &row) {
  if (style->Flags & STYLEFLAG_JustMade) return false;
  for (const StyleAttrib *a = FirstAttrib(style); a; a = NextRecord(a)) {
    if (row.ID < 0) {
      if (a->ID < 0 && SameText(a->LayerName, row.LayerName)) return true;
    } else if (a->ID == row.ID) {
      return true;
    }
  }
  return false;
}

// Step 2 of bringing styles up to date: built-in ids of the other type are moved to this type's ids,
// built-in ids are marked built in, and any other id is made a user id.
void RenumberStyle(ReportingStyle *style) {
  // Stand ids 3 and 4 become 1 and 2, and junction ids 1 and 2 become 3 and 4, so the search by
  // type and id in AddMissingDefaultReportStyles finds these styles instead of making second ones.
  if (style->TypeID == kStyleTypeAirportStand && (style->ID == 3 || style->ID == 4)) style->ID -= 2;
  if (style->TypeID == kStyleTypeJunction && (style->ID == 1 || style->ID == 2)) style->ID += 2;
  // Between 5 and 999 the built-in bit decides: with it style 5 stays 5, without it the style
  // becomes 1005 and leaves id 5 free for the built-in one.
  if (style->ID >= 1 && style->ID <= 4)
    style->Flags |= STYLEFLAG_BuiltIn;
  else if (style->ID >= kFirstUserStyleID)
    style->Flags &= uint16_t(~(STYLEFLAG_Table3 | STYLEFLAG_BuiltIn));
  else if (!(style->Flags & STYLEFLAG_BuiltIn))
    style->ID += kFirstUserStyleID;
  // A bit left over from earlier would make StyleHasRow report all rows as missing and double the
  // style's attributes.
  style->Flags &= uint16_t(~STYLEFLAG_JustMade);
}

void WriteHostText(const std::u16string &text) { DisplayCADText(text.c_str()); }

}  // namespace

// The order of the passes matters: ids are put right first because the search for built-in styles
// goes by id, missing styles are appended next, and only then are attributes added, to old and new
// styles alike.
int32_t AddMissingDefaultReportStyles(DrawingSettings *settings) {
  if (!settings) return -1;
  // Both lists are loaded before any attribute is made, as MakeAttrib looks up its line type and
  // line weight in the settings.
  GetLoadedLineWeights(settings);
  GetLoadedLineTypes(settings);

  for (ReportingStyle *style = FirstStyle(&settings->ReportingStyles); style; style = NextRecord(style))
    RenumberStyle(style);

  for (const BuiltInReportStyle &row : kBuiltInReportStyles) {
    bool present = false;
    // The built-in bit is asked for as well. RenumberStyle has just set it on ids 1 to 4, while a
    // style 5 or 6 without it has been moved to 1005 or 1006.
    for (ReportingStyle *style = FirstStyle(&settings->ReportingStyles); style && !present; style = NextRecord(style))
      present = style->TypeID == row.TypeID && style->ID == row.ID && (style->Flags & STYLEFLAG_BuiltIn);
    if (present) continue;
    // The two bits are added afterwards because MakeBuiltInStyle assigns the row's flags whole.
    if (ReportingStyle *style = MakeBuiltInStyle(settings, row))
      style->Flags |= STYLEFLAG_JustMade | STYLEFLAG_BuiltIn;
    else
      WriteHostText(WFormatString(u"Failed to add missing style %d", int(row.TypeID)));
  }

  for (ReportingStyle *style = FirstStyle(&settings->ReportingStyles); style; style = NextRecord(style)) {
    if (const BuiltInReportStyle *defaults = DefaultsRowOf(style)) {
      for (const DefaultStyleAttribRow *row = kDefaultStyleAttribRows; row->StyleID != 0; ++row) {
        // Rows are picked by the id of the built-in row, not the style's own: if user style 1005
        // falls back to built-in style 3, it receives the rows with StyleID 3.
        if (row->StyleID != defaults->ID || StyleHasRow(style, *row)) continue;
        if (StyleAttrib *a = MakeAttrib(settings, style, *row))
          a->Group = GetReportStyleAttribGroup(row->ID);
        else
          WriteHostText(WFormatString(u"Style %d - %ls: Failed to add missing attrib %d", int(style->ID),
                                      sCharPtr(style->Name), int(row->ID)));
      }
    }
    style->Flags &= uint16_t(~STYLEFLAG_JustMade);
  }

  // Reaches attributes that came with a style rather than from MakeAttrib. An id without a
  // definition gets 0 again.
  for (ReportingStyle *style = FirstStyle(&settings->ReportingStyles); style; style = NextRecord(style))
    for (StyleAttrib *a = FirstAttrib(style); a; a = NextRecord(a))
      if (a->Group == 0) a->Group = GetReportStyleAttribGroup(a->ID);
  return 1;
}

// The second step depends on the first: style 7 with the built-in bit loses it and so becomes
// 1007, while style 5 with the bit stays 5. Unlike RenumberStyle, this moves no ids between the
// two types.
int32_t ValidateReportingStyle(ReportingStyle *style) {
  if (!style) return -1;
  if (style->ID >= 7) style->Flags &= uint16_t(~(STYLEFLAG_Table3 | STYLEFLAG_BuiltIn));
  if (!(style->Flags & STYLEFLAG_BuiltIn) && style->ID < kFirstUserStyleID) style->ID += kFirstUserStyleID;
  return 1;
}

// ---- Attribute definitions and groups -----------------------------------------------------------------

int32_t GetReportStyleAttribCivilFlag(int32_t attributeID, int32_t *hostFlag) {
  const ReportStyleAttribDefinition *d = FindDefinition(attributeID);
  int32_t mask = d ? d->HostMask : 0;
  if (hostFlag) {
    // Host kind k reads bit k - 1: a mask of 5 (binary 101) gives 1 for kinds 1 and 3 and 0 for
    // kind 2. The limits keep the shift between 0 and 30, and a missing globals block counts as
    // kind 0, which gives 0.
    int32_t kind = gGlobals ? gGlobals->HostKind : 0;
    *hostFlag = kind >= 1 && kind <= 31 ? (mask >> (kind - 1)) & 1 : 0;
  }
  return mask;
}

int32_t GetReportStyleAttribCoreResourceID(int32_t attributeID) {
  const ReportStyleAttribDefinition *d = FindDefinition(attributeID);
  return d ? d->NameTextID : kUnknownStyleText;
}

int32_t GetReportStyleAttribCreateLayerFlag(int32_t attributeID) {
  const ReportStyleAttribDefinition *d = FindDefinition(attributeID);
  return d ? d->CreateLayer : 0;
}

int32_t GetReportStyleAttribGroup(int32_t attributeID) {
  const ReportStyleAttribDefinition *d = FindDefinition(attributeID);
  return d ? d->Group : 0;
}

// With a null destination the call only tells whether the group exists for that type.
int32_t GetReportStyleAttribGroupName(int32_t group, int32_t typeID, char16_t *destination, int32_t length) {
  static std::mutex cacheLock;
  static std::u16string cache[std::size(kReportStyleAttribGroups)];
  static bool cached[std::size(kReportStyleAttribGroups)] = {};
  for (size_t i = 0; i < std::size(kReportStyleAttribGroups); ++i) {
    const ReportStyleAttribGroup &g = kReportStyleAttribGroups[i];
    if (g.Group != group || g.TypeID != typeID) continue;
    // Held until the return, so the copy into destination never reads an entry while another
    // thread fills it. The search itself needs no lock, as the table is constant.
    std::lock_guard<std::mutex> lock(cacheLock);
    if (!cached[i]) {
      if (g.Name && g.Name[0]) {
        cache[i] = g.Name;
      } else {
        char16_t unknown[64];
        GetPNCoreString(kUnknownGroupText, unknown, int32_t(sizeof unknown), nullptr, nullptr, nullptr, nullptr);
        cache[i] = unknown;
      }
      cached[i] = true;
    }
    if (destination) WStrCpy(destination, size_t(length > 0 ? length : kDefaultGroupNameChars), cache[i].c_str());
    return 1;
  }
  return -1;
}

// ---- Copies and release -------------------------------------------------------------------------------

ReportingStyle *CopyReportStyle(const ReportingStyle *source, ReportingStyle *destination) {
  if (!source) return nullptr;
  // Copying a style onto itself has to stop here, or emptying the destination would free the
  // source's texts before they are read.
  if (destination == source) return destination;
  bool made = false;
  if (!destination) {
    destination = static_cast<ReportingStyle *>(
        ALLOCATE_RECORD(STRUCTID_ReportingStyle, int32_t(sizeof(ReportingStyle))));
    if (!destination) return nullptr;
    made = true;
  } else {
    // The destination's own texts and attributes would be lost by the copy below: freed first.
    DropStyleContents(destination);
  }
  CopyListStruct(destination, source);
  // After the struct copy these pointers are still the source's. They are cleared before anything
  // can fail, since DropStyleContents would otherwise free texts and attributes that belong to the
  // source.
  destination->Name = destination->Notes = destination->Description = destination->LayerNamePrefix = nullptr;
  destination->Attributes.Head = destination->Attributes.Tail = nullptr;
  bool ok = CopysChars(SCHAR_TAG, &destination->Name, source->Name) == 1 &&
            CopysChars(SCHAR_TAG, &destination->Notes, source->Notes) == 1 &&
            CopysChars(SCHAR_TAG, &destination->Description, source->Description) == 1 &&
            CopysChars(SCHAR_TAG, &destination->LayerNamePrefix, source->LayerNamePrefix) == 1;
  for (const StyleAttrib *a = FirstAttrib(source); a && ok; a = NextRecord(a)) {
    auto *copy = static_cast<StyleAttrib *>(ALLOCATE_RECORD(STRUCTID_StyleAttrib, int32_t(sizeof(StyleAttrib))));
    if (!copy) {
      ok = false;
      break;
    }
    CopyListStruct(copy, a);
    RecordHeader(copy)->Owner = destination;
    copy->LayerName = nullptr;
    ok = CopysChars(SCHAR_TAG, &copy->LayerName, a->LayerName) == 1;
    // Linked even when its layer name could not be copied, so that DropStyleContents finds and
    // frees it with the rest.
    AddToLList(copy, &destination->Attributes);
  }
  // Only a record allocated here is released; a destination passed in belongs to the caller.
  if (!ok && made) {
    DropStyleContents(destination);
    RELEASE_RECORD(destination);
    return nullptr;
  }
  return destination;
}

// A null source counts as empty and gives 1. The two lists must be different ones, because a walk
// over a list that grows with each copy would not reach its end.
int32_t CopyReportStylesList(LinkedList *destination, const LinkedList *source) {
  if (!destination) return -1;
  for (const ReportingStyle *s = FirstStyle(source); s; s = NextRecord(s)) {
    ReportingStyle *copy = CopyReportStyle(s, nullptr);
    if (!copy) return -1;
    AddToLList(copy, destination);
  }
  return 1;
}

// The contents go first and the links next, as both are reached through the record. An entity's
// ReportingStylePtr is not cleared here; GetReportStyleAttrib looks the style up afresh.
int32_t DropReportStyle(ReportingStyle *style) {
  if (!style) return 1;
  DropStyleContents(style);
  RemoveFromList(style);
  RELEASE_RECORD(style);
  return 1;
}

int32_t DropReportStylesList(LinkedList *list) {
  if (!list) return 1;
  while (ReportingStyle *style = FirstStyle(list)) DropReportStyle(style);
  list->Tail = nullptr;
  return 1;
}

// A list with ids 3, 6 and 1002 gives 1002; an empty or null list gives 1.
int32_t GetMaxStyleID(const LinkedList *list) {
  int32_t maxID = 1;
  for (const ReportingStyle *s = FirstStyle(list); s; s = NextRecord(s))
    if (s->ID > maxID) maxID = s->ID;
  return maxID;
}

// ---- Drawn parts ----------------------------------------------------------------------------------------

namespace {

// The style type of an engine object: roundabouts and intersections both draw with junction styles.
int32_t StyleTypeOfEntity(const MelbrinCadEntity *entity) {
  int32_t structID = entity->Header.StructID;
  return structID == STRUCTID_JunctionIntersection ? int32_t(kStyleTypeJunction) : structID;
}

}  // namespace

// An exact id wins at once, default or not. With junction styles 3 and 1001 both marked default,
// asking for 1005 gives 1001 and writes 1001 to *styleID, so the next call is an exact hit. If the
// type has no style, *styleID stays as it was.
ReportingStyle *FindDrawnPartStyle(DrawingSettings *settings, int32_t typeID, int32_t *styleID) {
  if (!settings || !styleID) return nullptr;
  ReportingStyle *firstOfType = nullptr, *lastDefault = nullptr;
  for (ReportingStyle *s = FirstStyle(&settings->ReportingStyles); s; s = NextRecord(s)) {
    if (s->TypeID != typeID) continue;
    if (s->ID == *styleID) return s;
    if (!firstOfType) firstOfType = s;
    if (s->Flags & STYLEFLAG_Default) lastDefault = s;
  }
  ReportingStyle *fallback = lastDefault ? lastDefault : firstOfType;
  if (fallback) *styleID = fallback->ID;
  return fallback;
}

StyleAttrib *FindDrawnPartAttrib(const ReportingStyle *style, int32_t attributeID) {
  if (!style) return nullptr;
  for (StyleAttrib *a = FirstAttrib(style); a; a = NextRecord(a))
    if (a->ID == attributeID) return a;
  return nullptr;
}

int32_t StyleLayerPropertiesOf(DrawingSettings *settings, ReportingStyle *style, int32_t attributeID,
                               StyleLayerProperties *out) {
  if (!out) return -1;
  // The record's header is kept. The defaults are set ahead of the first possible failure, so a
  // return of -1 still leaves a cleared answer; a null style leaves just below, before its id is
  // read.
  std::memset(reinterpret_cast<char *>(out) + sizeof(StructHeader), 0, sizeof *out - sizeof(StructHeader));
  out->Colour = -1;
  out->LineTypeScale = 1000;
  StyleAttrib *attrib = FindDrawnPartAttrib(style, attributeID);
  if (!attrib || sCharLen(attrib->LayerName) == 0) return -1;

  // The entity kind's layer-name routine belongs to the drawing model; until it lands the attribute's
  // own layer name is the layer.
  CopyFromsChar(out->LayerName, kStyleLayerNameChars, attrib->LayerName);

  // The attribute that supplies the properties: the style's named-layer attribute of that layer, else
  // one made from the style's default row of that layer, else the attribute itself.
  StyleAttrib *supplier = nullptr;
  for (StyleAttrib *a = FirstAttrib(style); a && !supplier; a = NextRecord(a))
    if (a->ID < 0 && WStrICmp(sCharPtr(a->LayerName), out->LayerName) == 0) supplier = a;
  // Style 3 looks for a row with StyleID 3, id -3 and the part's layer name. The attribute made
  // from it stays in the style, so the loop above finds it next time. If making it fails, the
  // part's own attribute supplies the properties.
  if (!supplier && style->ID >= 1) {
    for (const DefaultStyleAttribRow *row = kDefaultStyleAttribRows; row->StyleID != 0; ++row) {
      if (row->StyleID != style->ID || row->ID != -style->ID || !row->LayerName ||
          WStrICmp(row->LayerName, out->LayerName) != 0)
        continue;
      supplier = MakeAttrib(settings, style, *row);
      if (supplier) supplier->Group = GetReportStyleAttribGroup(attributeID);
      break;
    }
  }
  if (!supplier) supplier = attrib;

  const uint16_t f = supplier->Flags;
  // The drawn bit comes from the supplier, but the create-layer flag from the attribute asked for.
  if ((f & 0x0001) || GetReportStyleAttribCreateLayerFlag(attributeID)) out->PropertyFlags |= STYLELAYER_Drawn;
  if (f & 0x0200) out->PropertyFlags |= STYLELAYER_FromFlag9;
  if (f & 0x0002) out->PropertyFlags |= STYLELAYER_FromFlag1;
  if (f & 0x0004) out->PropertyFlags |= STYLELAYER_FromFlag2;
  if (f & 0x0010) out->PropertyFlags |= STYLELAYER_FromFlag4;
  const uint16_t af = supplier->AttribFlags;
  // A property is taken only while its bits are clear and otherwise keeps its default. With
  // AttribFlags 5 (bits 0 and 2) the colour stays -1 and the scale 1000, while the line type and,
  // 5 being below 64, the line weight are taken.
  if ((af & 0x0003) == 0) out->Colour = int32_t(supplier->RGB);
  if (af < 64) out->LineWeight = supplier->LineWeightEntry;
  if ((af & 0x0030) == 0) out->LineType = supplier->LineType;
  if ((af & 0x000C) == 0) out->LineTypeScale = supplier->LineTypeScale;
  return 1;
}

// Changes the entity as it looks: a fallback id is written into it through the pointer, and
// ReportingStylePtr is replaced on each lookup, by null too, so no earlier style stays behind.
StyleAttrib *GetReportStyleAttrib(DrawingSettings *settings, MelbrinCadEntity *entity, int32_t attributeID) {
  if (!entity) return nullptr;
  HostInterfaceData &host = entity->HostData;
  if (!settings) settings = host.Settings;
  ReportingStyle *style = FindDrawnPartStyle(settings, StyleTypeOfEntity(entity), &host.ReportingStyleID);
  host.ReportingStylePtr = style;
  return FindDrawnPartAttrib(style, attributeID);
}

int32_t GetStyleLayerProperties(MelbrinCadEntity *entity, int32_t attributeID, StyleLayerProperties *out,
                                DrawingSettings *settings) {
  if (!out) return -1;
  if (!settings && entity) settings = entity->HostData.Settings;
  // This lookup must run before the last line even though its result is only tested, because it
  // sets the ReportingStylePtr read there.
  if (!entity || !GetReportStyleAttrib(settings, entity, attributeID)) {
    StyleLayerPropertiesOf(settings, nullptr, attributeID, out);  // clears the output
    return -1;
  }
  return StyleLayerPropertiesOf(settings, entity->HostData.ReportingStylePtr, attributeID, out);
}
