/*
** Layers, line types and line weights of paths (see OE_Layers.h): the element words and codes, the
** direction words and the 26 line-weight rows are data tables here.
**
** The path's own base layer name is its BaseLayerName, set when the user names the base at creation.
*/
#include "HOST/VRX/OE_Layers.h"

#include "HOST/VRX/OE_Classes.h"
#include "HOST/VRX/OE_HostOps.h"
#include "HOST/VRX/OE_ObjectIds.h"
#include "HOST/VRX/OE_Settings.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_SHAPES.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "general/GEN_TEXT.h"
#include "inc/StructIDs.h"
#include "platform/win/WinString.h"

#include <initializer_list>

// Start of a convention 2 name. LocalGetLayerName and GetPathLayerName both put the two-digit path
// ID after it, or "xx" without a path, so the two agree on the path's part of the name.
const char16_t kConventionTwoLayerPrefix[] = u"V070PX$xxGBOST";

namespace {

// The host's line-type file and the line type every lookup falls back on.
constexpr char16_t kHostLineTypeFile[] = u"vendrak.lin";
// Serves both as the name looked up when a line type has no description and as the last resort
// when the wanted one is not found.
constexpr char16_t kContinuous[] = u"CONTINUOUS";
// Characters the host refuses in a layer name.
constexpr char16_t kRefusedLayerCharacters[] = u"`,:;=?*<>/\\|'\"";
// The vehicle name in a base layer name holds at most this many characters.
constexpr size_t kVehicleNameChars = 20;
// User-interface texts naming the default and the by-layer line weight.
constexpr int32_t kDefaultLineWeightText = 20293;
constexpr int32_t kByLayerLineWeightText = 447;

// One element of a layer name: convention 1 appends word, convention 2 appends code. Changing
// either text changes the names that are built, so layers already in a drawing under the old name
// would no longer be found.
struct ElementName {
  int32_t outlineType;  // outline sub-reports only
  const char16_t *word;
  const char16_t *code;
};

// The outline sub-reports (kinds 506 and 507) by their outline type.
const ElementName kOutlineElements[] = {
    {-2, u"Bodies", u"B"},      {-4, u"VerticalClearance", u"VC"}, {-5, u"Load", u"L"},
    {-6, u"JetTemp", u"JT"},    {-7, u"JetVel", u"JV"},            {-8, u"Noise", u"N"},
    {-9, u"Visibility", u"V"},  {-11, u"Pantograph", u"P"},        {-12, u"Servicing", u"SP"},
    {-21, u"UserDef1", u"U1"},  {-22, u"UserDef2", u"U2"},         {-23, u"UserDef3", u"U3"},
};

// The other sub-reports by their struct id (the outline type column holds the id here).
const ElementName kSubReportElements[] = {
    {STRUCTID_SubReport_Chassis, u"Chassis", u"C"},
    {STRUCTID_SubReport_Symbols, u"Symbols", u"S"},
    {STRUCTID_SubReport_Text, u"Text", u"T"},
    {STRUCTID_SubReport_Profile, u"Profile", u"PR"},
    {STRUCTID_SubReport_SteeringGraph, u"Graph", u"GR"},
    {STRUCTID_SubReport_ServiceReport, u"Servicing", u"SP"},
    {STRUCTID_SubReport_SafetyBox, u"Safety", u"Y"},
    {STRUCTID_SubReport_SightLines, u"SightLines", u"SL"},
    {STRUCTID_SubReport_Clearance, u"Clearance", u"CL"},
};

// One entry of the line-weight list. _impGetLoadedLineWeights copies name when there is one and
// otherwise fetches the text numbered textID, so textID is 0 in the named rows.
struct LineWeightRow {
  const char16_t *name;  // null: a user-interface text
  int32_t textID;
  int32_t hostWeight;
};

// The drawing's line-weight list, in list order (the row index is the value attributes store).
const LineWeightRow kLineWeightRows[] = {
    {nullptr, kDefaultLineWeightText, kVdLnWtByLwDefault},
    {u"0.00mm", 0, 0},     {u"0.05mm", 0, 5},     {u"0.09mm", 0, 9},     {u"0.13mm", 0, 13},
    {u"0.15mm", 0, 15},    {u"0.18mm", 0, 18},    {u"0.20mm", 0, 20},    {u"0.25mm", 0, 25},
    {u"0.30mm", 0, 30},    {u"0.35mm", 0, 35},    {u"0.40mm", 0, 40},    {u"0.50mm", 0, 50},
    {u"0.53mm", 0, 53},    {u"0.60mm", 0, 60},    {u"0.70mm", 0, 70},    {u"0.80mm", 0, 80},
    {u"0.90mm", 0, 90},    {u"1.00mm", 0, 100},   {u"1.06mm", 0, 106},   {u"1.20mm", 0, 120},
    {u"1.40mm", 0, 140},   {u"1.58mm", 0, 158},   {u"2.00mm", 0, 200},   {u"2.11mm", 0, 211},
    {nullptr, kByLayerLineWeightText, kVdLnWtByLayer},
};
// The row index is a stored value, so a row added or removed in the middle would shift the meaning
// of those after it. "0.25mm" is row 8, for example, with host weight 25.
static_assert(sizeof kLineWeightRows / sizeof kLineWeightRows[0] == 26);

// Relies on the sub-report struct ids forming one unbroken range from the header id to the
// clearance id; an id outside that range is not treated as a sub-report. The record must begin
// with a record header.
bool IsSubReport(const void *record) {
  if (!record) return false;
  const int16_t id = RecordHeader(record)->StructID;
  return id >= STRUCTID_SubReport_Header && id <= STRUCTID_SubReport_Clearance;
}

// Outline sub-reports share two struct ids and differ only in ShapeGroupTypeID, so they are
// searched by that; the others are searched by struct id. Null means no row fits, and the layer
// name then gets no element part.
const ElementName *ElementOf(const SubReport_Header *subReport) {
  const int16_t kind = subReport->Header.StructID;
  if (kind == STRUCTID_SubReport_OutlineWithLoci || kind == STRUCTID_SubReport_OutlineWithoutLoci) {
    for (const ElementName &e : kOutlineElements)
      if (e.outlineType == subReport->ShapeGroupTypeID) return &e;
    return nullptr;
  }
  for (const ElementName &e : kSubReportElements)
    if (e.outlineType == kind) return &e;
  return nullptr;
}

// "%.2li" of a number, trimmed, through the engine's formatter.
std::u16string TwoDigits(const char16_t *format, int32_t value) {
  // The precision sets a minimum of two digits, not a maximum: 7 gives "07" and 123 gives "123".
  char16_t text[32];
  WFormat(text, 32, format, value);  // "l" is 32 bits in the engine's formatter
  Trim(text);
  return text;
}

// The name cut to the 259 characters of a layer name, never between the halves of a surrogate pair.
void CopyLayerName(const std::u16string &name, char16_t *out) {
  // out must have room for kLayerNameChars characters, as the terminator is written after the cut
  // name.
  const size_t n = WStrCutLength(name.data(), name.size(), size_t(kLayerNameChars - 1));
  name.copy(out, n);
  out[n] = 0;
}

std::u16string TextOf(const sChar *text) { return text ? sCharPtr(text) : u""; }

// The vehicle's name reworked for a layer name (see GetUserDefinedPathLayerNamePrefix in the header).
std::u16string ReworkedVehicleName(const char16_t *name) {
  // Joins the words of the name without blanks, each with a capital first letter: "large car (EU)"
  // gives "LargeCar". A word with a digit, hyphen or point becomes upper case throughout: "wb-15"
  // gives "WB-15".
  std::u16string out;
  size_t wordStart = 0;
  bool inWord = false, upperWord = false;
  for (const char16_t *p = name; p && *p; ++p) {
    const char16_t c = *p;
    // A bracket or semicolon ends the name for good, whereas other separators only end the current
    // word.
    if (std::u16string_view(u"():;[]{}").find(c) != std::u16string_view::npos) break;
    const bool letter = WCharIsAlpha(c);
    const bool marker = (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
    if (!letter && !marker) {
      inWord = false;
      continue;
    }
    // Tested only when another usable character arrives, so a name of exactly 20 characters stays
    // whole. "Articulated Transporter" is full at "ArticulatedTransport"; the next "e" continues
    // the word, so the text goes back to "Articulated". After a blank the last word is complete
    // and stays.
    if (out.size() >= kVehicleNameChars) {
      // Full while the name goes on: a word cut short is no word.
      if (inWord && c != u'-') out.resize(wordStart);
      break;
    }
    if (!inWord) {
      inWord = true;
      upperWord = false;
      wordStart = out.size();
    }
    // The first marker in a word also raises the letters already written, from wordStart on:
    // "Bus12m" has "Bus" in out when "1" arrives, turns it into "BUS" and ends as "BUS12M".
    if (marker && !upperWord) {
      upperWord = true;
      for (size_t i = wordStart; i < out.size(); ++i) out[i] = WCharToUpper(out[i]);
    }
    if (!letter) out += c;
    else out += (upperWord || out.size() == wordStart) ? WCharToUpper(c) : WCharToLower(c);
  }
  return out;
}

const char16_t *PathVehicleName(const PathHeader *path) {
  return path && path->SpineVehicle ? path->SpineVehicle->VehicleName : nullptr;
}

// The caller's settings come first, then the path's, then the global template. Null remains
// possible when there are no globals, so users of the result must test it.
DrawingSettings *SettingsFor(DrawingSettings *settings, const PathHeader *path) {
  if (settings) return settings;
  if (path && path->HostData.Settings) return path->HostData.Settings;
  return gGlobals ? &gGlobals->TemplateDrawingSettings : nullptr;
}

// The name is copied into a string of its own before the record is closed. A record that does not
// open gives an empty name.
std::u16string RecordLayerName(const VdDbObjectId &id) {
  VdDbLayerTableRecord *layer = nullptr;
  if (vdbOpenObject(layer, id, VdOpenMode::kForRead) != Vd_eOk) return {};
  std::u16string name = layer->getName();
  layer->close();
  return name;
}

std::u16string EntityLayerName(const ostrPathData *entity) { return entity ? RecordLayerName(entity->layerId()) : u""; }

// An entity not yet in a database has none to give, so the path's settings decide, and after them
// the host's working database.
VdDbDatabase *EntityDatabase(PathHeader *path, ostrPathData *entity) {
  if (entity && entity->database()) return entity->database();
  return GetCurrentCADDwgDatabaseFromPath(path);
}

// Adds a new layer of that (clean) name with the host's defaults. Vd_eOk and its id, or the refusal.
VdStatus AddLayer(VdDbDatabase *database, const std::u16string &name, VdDbObjectId *id) {
  VdDbLayerTable *table = nullptr;
  VdStatus status = vdbOpenObject(table, database->layerTableId(), VdOpenMode::kForWrite);
  if (status != Vd_eOk) return status;
  auto *layer = new VdDbLayerTableRecord();
  status = layer->setName(name.c_str());
  if (status == Vd_eOk) status = table->add(*id, layer);
  // The table takes the record over only when add succeeds, and then it is merely closed. After a
  // refused name or a refused add it still belongs to this function and must be deleted.
  if (status == Vd_eOk) layer->close();
  else delete layer;
  table->close();
  return status;
}

// The required object of a position opened as T: 1 and its id; the look-up's own result; -1 for the
// wrong kind.
template <typename T>
int32_t RequiredObjectOfKind(ostrPathData *entity, int32_t position, VdDbObjectId *id) {
  // The object is opened only to prove that it is a T and is closed at once. id is written only on
  // success, so a caller's value survives a failure.
  VdDbObjectId found;
  const int32_t result = entity->GetRequiredObject(position, &found);
  if (result != 1) return result;
  T *object = nullptr;
  if (vdbOpenObject(object, found, VdOpenMode::kForRead) != Vd_eOk) return -1;
  object->close();
  if (id) *id = found;
  return 1;
}

template <typename T>
int32_t BoundObjectID(PathHeader *path, ostrPathData *entity, int32_t position, VdDbObjectId *id) {
  // Position 0 is the mark for "not bound". Otherwise the position is looked up in the caller's
  // open entity, or, if there is none, in the path's own entity, which is opened for read just for
  // this and closed again.
  if (position == 0) return -1;
  if (entity) return RequiredObjectOfKind<T>(entity, position, id);
  ostrPathData *own = OpenPathEntity(path, VdOpenMode::kForRead);
  if (!own) return -1;
  const int32_t result = RequiredObjectOfKind<T>(own, position, id);
  own->close();
  return result;
}

// The attributes of one sub-report that are bound for a direction: its two, and four more for the
// kinds with envelopes.
template <typename F>
void ForEachSubReportAttribute(SubReport_Header *subReport, int32_t direction, F &&visit) {
  visit(subReport->DiscreteOutlineAttributes, direction);
  visit(subReport->SpacedOutlineAttributes, direction);
  // The struct id must be tested before the cast, since only these two kinds are known here to
  // carry envelopes. For the rest the visit ends after the two outline attributes.
  const int16_t kind = subReport->Header.StructID;
  SubReportEnvelopes *envelopes = nullptr;
  if (kind == STRUCTID_SubReport_OutlineWithLoci)
    envelopes = &reinterpret_cast<SubReport_OutlineWithLoci *>(subReport)->Envelopes;
  else if (kind == STRUCTID_SubReport_Chassis)
    envelopes = &reinterpret_cast<SubReport_Chassis *>(subReport)->Envelopes;
  if (!envelopes) return;
  for (ReportAttribDetails *a : {&envelopes->LociAttributes, &envelopes->EnvelopeAttributes,
                                 &envelopes->EnvelopeOffset1Attributes, &envelopes->EnvelopeOffset2Attributes})
    visit(*a, direction);
}

// The twelve attributes of a steering graph.
void GraphAttributeList(SubReport_SteeringGraph *graph, EntityAttribDetails *(&list)[12]) {
  EntityAttribDetails *all[12] = {
      &graph->GridAttribs,           &graph->AxisAttribs,         &graph->OuterBoxAttribs,
      &graph->BalloonLineAttribs,    &graph->SteeringAttribs,     &graph->SecondarySteeringAttribs,
      &graph->LinkedSteeringAttribs, &graph->SectionLineAttribs,  &graph->ArticulationAttribs,
      &graph->SpeedAttribs,          &graph->TitleAttribs,        &graph->BodyLocationAttribs};
  for (int i = 0; i < 12; ++i) list[i] = all[i];
}

// The eight drawing attributes of a path's own graphics.
void PathAttributeList(PathGraphicDetails &g, ReportAttribDetails *(&list)[8]) {
  ReportAttribDetails *all[8] = {&g.PathAttributes,       &g.ErroredPathAttributes,   &g.WarningSymbolAttributes,
                                 &g.PathMaximumAttributes, &g.TowLineAttributes,      &g.SectionMarkerAttributes,
                                 &g.ModelMarkerAttributes, &g.NoseAttributes};
  for (int i = 0; i < 8; ++i) list[i] = all[i];
}

// Calls visit with every sub-report of every main report of the path.
template <typename F>
void ForEachSubReport(PathHeader *path, F &&visit) {
  // The walk follows the live lists, so visit must not remove the record it is given: the next one
  // is read from it afterwards.
  for (auto *report = static_cast<MainReport *>(path->MainReports.Head); report; report = NextRecord(report))
    for (auto *sub = static_cast<SubReport_Header *>(report->SubReports.Head); sub; sub = NextRecord(sub)) visit(sub);
}

bool Enabled(uint32_t flags) { return (flags & 1) != 0; }

// Decides whether a sub-report gets layers. A disabled one does not; one with shape group type 0,
// or of a kind other than the two outlines, does. An outline of a particular group counts only if
// the path's vehicle uses that group; a path without a spine vehicle asks with -1.
bool SubReportReported(PathHeader *path, const SubReport_Header *subReport) {
  if (!Enabled(subReport->Flags)) return false;
  if (subReport->ShapeGroupTypeID == 0) return true;
  const int16_t kind = subReport->Header.StructID;
  if (kind != STRUCTID_SubReport_OutlineWithLoci && kind != STRUCTID_SubReport_OutlineWithoutLoci) return true;
  const int32_t vehicle = path->SpineVehicle ? path->SpineVehicle->VehicleOMID : -1;
  return VehicleUsesShapeGroupType(path->VehicleData, vehicle, subReport->ShapeGroupTypeID) == 1;
}

}  // namespace

// The caller must close the entity it gets. Null covers a missing path, a path without an object
// id and an object that does not open in the wanted mode.
ostrPathData *OpenPathEntity(PathHeader *path, VdOpenMode mode) {
  VdDbObjectId id;
  if (!path || GetPathObjectId(reinterpret_cast<MelbrinCadEntity *>(path), &id) != 1) return nullptr;
  ostrPathData *entity = nullptr;
  return vdbOpenObject(entity, id, mode) == Vd_eOk ? entity : nullptr;
}

// Sets the layer and line-type positions back to 0, so that CreateOrUpdateLayer and SetLayerID
// resolve them afresh. The attributes' own layer names and line types are kept, as are the
// entity's required objects.
void ClearPathAttributeBindings(PathHeader *path) {
  if (!path) return;
  const auto clear = [](EntityAttribDetails &a) { a.LayerNumber = a.LineTypeObject = 0; };
  ReportAttribDetails *pathAttributes[8];
  PathAttributeList(path->Graphics, pathAttributes);
  for (int32_t direction = 0; direction < 2; ++direction) {
    for (ReportAttribDetails *a : pathAttributes) clear(a->Attribute[direction]);
    ForEachSubReport(path, [&](SubReport_Header *sub) {
      ForEachSubReportAttribute(sub, direction, [&](ReportAttribDetails &a, int32_t d) { clear(a.Attribute[d]); });
    });
  }
  // Graph attributes have no direction, so they are cleared once, outside the loop above.
  ForEachSubReport(path, [&](SubReport_Header *sub) {
    if (sub->Header.StructID != STRUCTID_SubReport_SteeringGraph) return;
    EntityAttribDetails *graphAttributes[12];
    GraphAttributeList(reinterpret_cast<SubReport_SteeringGraph *>(sub), graphAttributes);
    for (EntityAttribDetails *a : graphAttributes) clear(*a);
  });
}

int32_t PathLayeringConvention(const DrawingSettings *settings, const PathHeader *path) {
  // A path's own convention wins over the settings, even when it is 0. Only its low 16 bits are
  // read, as a signed number, so 0xFFFF becomes -1 and the function returns 0.
  int32_t convention = path ? int16_t(path->HostData.LayeringConvention) : settings ? settings->LayeringConvention : 0;
  return convention < 0 ? 0 : convention;
}

// Drops the refused characters rather than replacing them: "A/B?" gives "AB". A name with nothing
// left becomes "0", so the result is never empty.
std::u16string CleanLayerName(const std::u16string &name) {
  std::u16string clean;
  for (char16_t c : name)
    if (std::u16string_view(kRefusedLayerCharacters).find(c) == std::u16string_view::npos) clean += c;
  return clean.empty() ? u"0" : clean;
}

std::u16string GetUserDefinedPathLayerNamePrefix(DrawingSettings *settings, PathHeader *path) {
  // Here the path's settings go before the caller's, the reverse of SettingsFor.
  DrawingSettings *s = path && path->HostData.Settings ? path->HostData.Settings : SettingsFor(settings, path);
  if (!s) return {};
  const char16_t *t = s->MelbrinPathBaseLayerName;
  std::u16string out;
  // The index limit stops the scan at the end of the field even when no terminator is found, and
  // the test below checks it again before looking one character ahead.
  for (size_t i = 0; i < size_t(kDrawingSettingsLayerNameChars) && t[i]; ++i) {
    const char16_t c = t[i];
    // The doubled sign must be tested before the single one. With path ID 7, "P#" gives "P07",
    // "P##" gives "P#" and "P###" gives "P#07". Without a path a single sign is copied as it
    // stands.
    if ((c == u'#' || c == u'$') && i + 1 < size_t(kDrawingSettingsLayerNameChars) && t[i + 1] == c) {
      out += c;
      ++i;
    } else if (c == u'#' && path) {
      out += TwoDigits(u"%.2li", path->HostData.ID);
    } else if (c == u'$' && path) {
      out += ReworkedVehicleName(PathVehicleName(path));
    } else {
      out += c;
    }
  }
  return out;
}

// Finds the name in stages: the layer already bound, then the entity's own layer for conventions 0
// and 3, then a name built from parts. name must hold kLayerNameChars characters; it is returned,
// and is empty when no stage gives a name.
char16_t *LocalGetLayerName(DrawingSettings *settings, ostrPathData *entity, PathHeader *path, MainReport *mainReport,
                            SubReport_Header *subReport, EntityAttribDetails *attributes, char16_t *name) {
  if (!name) return nullptr;
  name[0] = 0;
  if (entity && attributes && attributes->LayerNumber) {
    VdDbObjectId id;
    if (RequiredObjectOfKind<VdDbLayerTableRecord>(entity, attributes->LayerNumber, &id) == 1) {
      CopyLayerName(RecordLayerName(id), name);
      return name;
    }
    // The position no longer leads to a layer record. Resetting it to 0 lets a later
    // CreateOrUpdateLayer or SetLayerID bind the attribute again.
    attributes->LayerNumber = 0;
  }
  settings = SettingsFor(settings, path);
  const int32_t convention = PathLayeringConvention(settings, path);
  if (entity && (convention == 0 || convention == 3)) {
    CopyLayerName(EntityLayerName(entity), name);
    return name;
  }
  if (convention > 4) return name;

  std::u16string result;
  const std::u16string own = attributes ? TextOf(attributes->LayerName) : u"";
  // The attribute's owner supplies the sub-report, and that one's owner the main report, but only
  // where the caller passed null. This is what lets CreateOrUpdateLayer and SetLayerID pass
  // neither.
  if (attributes && IsSubReport(attributes->Owner)) {
    auto *attributeSubReport = static_cast<SubReport_Header *>(attributes->Owner);
    if (!subReport) subReport = attributeSubReport;
    if (!mainReport && IsSubReport(attributeSubReport)) {
      void *owner = attributeSubReport->Header.Owner;
      if (owner && RecordHeader(owner)->StructID == STRUCTID_MainReport) mainReport = static_cast<MainReport *>(owner);
    }
  }
  // A layer name set on the attribute replaces the whole built name, without report, element or
  // direction parts.
  if (!own.empty()) {
    result = own;
  } else if (convention != 0) {
    if (convention == 2) {
      result = kConventionTwoLayerPrefix;
      result += path ? TwoDigits(u"%.2li", path->HostData.ID) : u"xx";
    } else {
      // The base name fixed on the path comes first; the settings' template is expanded only when
      // the path has none.
      result = path ? TextOf(path->BaseLayerName) : u"";
      if (result.empty()) result = GetUserDefinedPathLayerNamePrefix(settings, path);
    }
    // With base name "Path", report 2 and a chassis attribute of direction 0, convention 1 gives
    // "PathR02ChassisFwd". Convention 2 puts "R02CF" after its prefix and path ID. Convention 4
    // stops after the report number.
    if (mainReport && convention != 3) result += TwoDigits(u"R%.2li", mainReport->ReportNumber);
    if (attributes && subReport && (convention == 1 || convention == 2)) {
      if (const ElementName *element = ElementOf(subReport)) result += convention == 1 ? element->word : element->code;
      const int16_t kind = subReport->Header.StructID;
      // Profiles and steering graphs get no direction ending, so both directions of a profile
      // share one layer name.
      if (kind != STRUCTID_SubReport_Profile && kind != STRUCTID_SubReport_SteeringGraph) {
        if (attributes->Direction == 0) result += convention == 1 ? u"Fwd" : u"F";
        if (attributes->Direction == 1) result += convention == 1 ? u"Rev" : u"R";
      }
    }
  }
  // In an externally referenced drawing the name gets the reference's name and a bar in front:
  // "Site" and "PathR02" give "Site|PathR02". An empty name stays empty, so that no bare "Site|"
  // arises.
  if (settings && settings->IsExternalReference && !result.empty())
    result = std::u16string(settings->ExternalReferenceName) + u"|" + result;
  CopyLayerName(result, name);
  return name;
}

// Gives the layer of the path as a whole, without report or element parts. Conventions 1, 3 and 4
// expand the settings' template and fall back on the entity's layer when that is empty; convention
// 0 takes the entity's layer directly.
std::u16string GetPathLayerName(PathHeader *path, ostrPathData *entity) {
  DrawingSettings *settings = SettingsFor(nullptr, path);
  const int32_t convention = PathLayeringConvention(settings, path);
  if (convention == 2) return kConventionTwoLayerPrefix + (path ? TwoDigits(u"%.2li", path->HostData.ID) : u"xx");
  if (convention == 0) return EntityLayerName(entity);
  if (convention > 4) return {};
  std::u16string name = GetUserDefinedPathLayerNamePrefix(_impCurrentDrawingSettingsPtr(), path);
  return name.empty() ? EntityLayerName(entity) : name;
}

int32_t CreatePathLayer(PathHeader *path, ostrPathData *entity, VdDbObjectId *layerId, const std::u16string &name) {
  if (!layerId || PathLayeringConvention(SettingsFor(nullptr, path), path) > 4) return -1;
  // An empty name stands for the layer the entity is already on, so no layer is looked up or made.
  if (name.empty()) {
    if (!entity) return -1;
    *layerId = entity->layerId();
    return 1;
  }
  VdDbDatabase *database = EntityDatabase(path, entity);
  if (!database) return -1;
  // The look-up must use the cleaned name, as that is the one AddLayer would give the layer; with
  // the raw name an existing layer could be missed and added twice.
  const std::u16string clean = CleanLayerName(name);
  if (vdbFindRecord(database->layerTableId(), clean.c_str(), layerId) == Vd_eOk) return 1;
  return AddLayer(database, clean, layerId) == Vd_eOk ? 1 : -1;
}

int32_t SetLineTypeID(PathHeader *path, const LineTypeDetails *lineType, VdDbObjectId *id, int32_t load) {
  return FindOrLoadLineType(GetCurrentCADDwgDatabaseFromPath(path), lineType, id, load);
}

int32_t FindOrLoadLineType(VdDbDatabase *database, const LineTypeDetails *lineType, VdDbObjectId *id, int32_t load) {
  if (!id) return -1;
  *id = VdDbObjectId::kNull;
  char16_t name[kLineTypeNameChars];
  if (!lineType || GetLineTypeDescription(lineType, name, kLineTypeNameChars) != 1 || !name[0])
    WStrCpy(name, kLineTypeNameChars, kContinuous);
  // Tested after id has been set to null, so a caller that ignores the -1 still does not hold an
  // old id.
  if (!database) return -1;
  const VdDbObjectId table = database->linetypeTableId();
  // Anything but "not found" settles the matter: a hit returns 1, and another failure that leaves
  // id null returns -1 without trying the file.
  if (vdbFindRecord(table, name, id) != Vd_eKeyNotFound) return id->isNull() ? -1 : 1;
  if (load) {
    // The result of the load is not looked at; the second look-up shows whether the line type has
    // arrived.
    database->loadLineTypeFile(name, kHostLineTypeFile);
    if (vdbFindRecord(table, name, id) == Vd_eOk) return 1;
  }
  // A line type that cannot be found still gives 1 with the continuous one, so 1 does not prove
  // that the wanted line type was found.
  if (vdbFindRecord(table, kContinuous, id) == Vd_eOk) return 1;
  *id = VdDbObjectId::kNull;
  return -1;
}

// Binds one attribute to its layer and line type by storing their positions among the entity's
// required objects. The entity must be open for write when something is added to them.
int32_t CreateOrUpdateLayer(PathHeader *path, ostrPathData *entity, int32_t create, EntityAttribDetails *attributes) {
  if (!entity || !attributes) return -1;
  // Only an unbound attribute is resolved; one that already has a position keeps its layer, even
  // if its name would now come out differently.
  if (attributes->LayerNumber == 0) {
    char16_t name[kLayerNameChars];
    LocalGetLayerName(nullptr, entity, path, nullptr, nullptr, attributes, name);
    const std::u16string clean = CleanLayerName(name);
    VdDbDatabase *database = EntityDatabase(path, entity);
    if (!database) return -1;
    VdDbObjectId layer;
    const VdStatus found = vdbFindRecord(database->layerTableId(), clean.c_str(), &layer);
    if (found == Vd_eOk) {
      attributes->LayerNumber = entity->AddRequiredObjectId(layer);
    } else if (found != Vd_eKeyNotFound) {
      return -1;
    } else if (create) {
      if (AddLayer(database, clean, &layer) != Vd_eOk) return -1;
      attributes->LayerNumber = entity->AddRequiredObjectId(layer);
    } else {
      // Marks a layer that was looked for and not found. As it is not 0, this function and
      // SetLayerID do not search again until the position is reset.
      attributes->LayerNumber = -1;
    }
  }
  // With create set, the line type is resolved every time, so a changed one takes effect;
  // otherwise only when none is bound. A failure leaves 0, which means that the next call tries
  // again.
  if (create || attributes->LineTypeObject == 0) {
    VdDbObjectId lineType;
    attributes->LineTypeObject =
        SetLineTypeID(path, attributes->LineType, &lineType, 1) == 1 ? entity->AddRequiredObjectId(lineType) : 0;
  }
  return 1;
}

// The binding half of CreateOrUpdateLayer: it attaches an unbound attribute to a layer that
// already exists, makes no layer and leaves the line type alone.
void SetLayerID(PathHeader *path, ostrPathData *entity, EntityAttribDetails *attributes) {
  if (!entity || !attributes || attributes->LayerNumber != 0) return;
  char16_t name[kLayerNameChars];
  LocalGetLayerName(nullptr, entity, path, nullptr, nullptr, attributes, name);
  VdDbDatabase *database = EntityDatabase(path, entity);
  VdDbObjectId layer;
  if (database && name[0] && vdbFindRecord(database->layerTableId(), name, &layer) == Vd_eOk)
    attributes->LayerNumber = entity->AddRequiredObjectId(layer);
}

// Resolves the stored position to an id of the right kind. entity may be null, in which case the
// path's own entity is opened for the look-up.
int32_t GetPathLayerID(PathHeader *path, ostrPathData *entity, EntityAttribDetails *attributes, VdDbObjectId *id) {
  if (!attributes) return -1;
  return BoundObjectID<VdDbLayerTableRecord>(path, entity, attributes->LayerNumber, id);
}

int32_t GetPathLineTypeID(PathHeader *path, ostrPathData *entity, EntityAttribDetails *attributes, VdDbObjectId *id) {
  if (!attributes) return -1;
  return BoundObjectID<VdDbLinetypeTableRecord>(path, entity, attributes->LineTypeObject, id);
}

// Works in two passes. The first creates or binds the layers of what is switched on, by direction;
// the second binds the remaining attributes, switched off or not, to layers that happen to exist.
int32_t PathObjCreateReportLayers(PathHeader *path, ostrPathData *entity, int32_t create) {
  if (!entity || !path) return -1;
  ReportAttribDetails *pathAttributes[8];
  PathAttributeList(path->Graphics, pathAttributes);
  for (int32_t direction = 0; direction < 2; ++direction) {
    int32_t made = 0;
    // made counts the attributes that were switched on, not the layers that succeeded, so a
    // refused layer does not set off the fallback below.
    auto createOne = [&](ReportAttribDetails &a, int32_t d) {
      if (!Enabled(a.ReportFlags)) return;
      CreateOrUpdateLayer(path, entity, create, &a.Attribute[d]);
      ++made;
    };
    if (Enabled(path->Graphics.Flags))
      for (ReportAttribDetails *a : pathAttributes) createOne(*a, direction);
    for (auto *report = static_cast<MainReport *>(path->MainReports.Head); report; report = NextRecord(report)) {
      if (!Enabled(report->Flags)) continue;
      for (auto *sub = static_cast<SubReport_Header *>(report->SubReports.Head); sub; sub = NextRecord(sub)) {
        if (!SubReportReported(path, sub)) continue;
        ForEachSubReportAttribute(sub, direction, createOne);
        // The graph's attributes belong to no direction, so they are handled in the first round
        // only.
        if (sub->Header.StructID == STRUCTID_SubReport_SteeringGraph && direction == 0) {
          EntityAttribDetails *graphAttributes[12];
          GraphAttributeList(reinterpret_cast<SubReport_SteeringGraph *>(sub), graphAttributes);
          for (EntityAttribDetails *a : graphAttributes) {
            // The owner must be set before the call: LocalGetLayerName reaches the sub-report and
            // its main report only through it.
            a->Owner = sub;
            CreateOrUpdateLayer(path, entity, create, a);
            ++made;
          }
        }
      }
    }
    // Nothing was switched on for this direction, so the path line itself is switched on and given
    // a layer. The flags stay set: after this happens for direction 0, the loop for direction 1
    // finds the path attributes enabled and counts them itself.
    if (made == 0) {
      path->Graphics.Flags |= 1;
      path->Graphics.PathAttributes.ReportFlags |= 1;
      CreateOrUpdateLayer(path, entity, create, &path->Graphics.PathAttributes.Attribute[direction]);
    }
  }
  // Runs after all creation, so that attributes that are switched off can also find layers made in
  // the first pass.
  for (int32_t direction = 0; direction < 2; ++direction) {
    auto bindOne = [&](ReportAttribDetails &a, int32_t d) { SetLayerID(path, entity, &a.Attribute[d]); };
    for (ReportAttribDetails *a : pathAttributes) bindOne(*a, direction);
    ForEachSubReport(path, [&](SubReport_Header *sub) { ForEachSubReportAttribute(sub, direction, bindOne); });
  }
  return 1;
}

int32_t _impCreateReportLayers(PathHeader *path) {
  // Opened for write because binding adds required objects to the entity. A path without an entity
  // that opens is left unchanged.
  if (ostrPathData *entity = OpenPathEntity(path, VdOpenMode::kForWrite)) {
    PathObjCreateReportLayers(path, entity, 1);
    entity->close();
  }
  return -1;  // no caller reads it
}

char16_t *_impGetLayerName(DrawingSettings *settings, PathHeader *path, MainReport *mainReport,
                           SubReport_Header *subReport, EntityAttribDetails *attributes, char16_t *name) {
  // The entity may be null here; LocalGetLayerName then skips the bound layer and the entity's
  // layer and builds the name from the path and settings.
  ostrPathData *entity = OpenPathEntity(path, VdOpenMode::kForRead);
  char16_t *result = LocalGetLayerName(settings, entity, path, mainReport, subReport, attributes, name);
  if (entity) entity->close();
  return result;
}

int32_t _impGetLoadedLayers(DrawingSettings *settings) {
  if (!settings) return 1;
  // The old list goes before the table is opened, so a repeated call makes no duplicates, and a
  // table that does not open leaves the list empty.
  ReleaseLayers(settings);
  VdDbDatabase *database = GetCurrentCADDwgDatabaseFromDrawingSettings(settings);
  VdDbLayerTable *table = nullptr;
  if (!database || vdbOpenObject(table, database->layerTableId(), VdOpenMode::kForRead) != Vd_eOk) return 1;
  for (const VdDbObjectId &id : table->records()) {
    auto *entry = static_cast<LayerDetails *>(ALLOCATE_RECORD(STRUCTID_LayerDetails, int32_t(sizeof(LayerDetails))));
    // Out of memory ends the list early, but the table is still closed below.
    if (!entry) break;
    CopyLayerName(RecordLayerName(id), entry->Name);
    AddToLList(entry, &settings->Layers);
  }
  table->close();
  return 1;
}

int32_t _impGetLoadedLineTypes(DrawingSettings *settings) {
  if (!settings) return 1;
  VdDbDatabase *database = GetCurrentCADDwgDatabaseFromDrawingSettings(settings);
  VdDbLinetypeTable *table = nullptr;
  if (!database || vdbOpenObject(table, database->linetypeTableId(), VdOpenMode::kForRead) != Vd_eOk) return 1;
  for (const VdDbObjectId &id : table->records()) {
    LineTypeDetails wanted{};
    const std::u16string name = vdbRecordName(id);
    if (name.empty()) continue;
    CopyLayerName(name, wanted.Name);
    // A bar in the name shows that the line type came from an externally referenced drawing, as in
    // "Site|DASHED", and its entry is marked so.
    if (LineTypeDetails *entry = FindMatchingLineType(settings, &wanted))
      if (name.find(u'|') != std::u16string::npos) entry->ExternalReference = 1;
  }
  table->close();
  return 1;
}

int32_t _impGetLoadedLineWeights(DrawingSettings *settings) {
  // The rows are fixed, so a list that already has entries is left as it is and repeated calls add
  // nothing.
  if (!settings || settings->LineWeights.Head) return 1;
  uint32_t value = 0;
  for (const LineWeightRow &row : kLineWeightRows) {
    auto *entry = static_cast<LineWeightDetails *>(
        ALLOCATE_RECORD(STRUCTID_LineWeightDetails, int32_t(sizeof(LineWeightDetails))));
    if (!entry) break;
    // Entries are numbered in table order, so "0.25mm" gets Weight and LineWeightID 8 and
    // HostLineWeight 25. Attributes refer to the first number, the host takes the last.
    entry->Weight = value++;
    entry->LineWeightID = int32_t(entry->Weight);
    entry->HostLineWeight = row.hostWeight;
    if (row.name) WStrCpy(entry->Name, kLineWeightNameChars, row.name);
    else GetString(row.textID, entry->Name, int32_t(sizeof entry->Name), nullptr, nullptr, nullptr, nullptr);
    AddToLList(entry, &settings->LineWeights);
  }
  return 1;
}
