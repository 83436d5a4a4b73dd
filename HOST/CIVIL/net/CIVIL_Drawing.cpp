/*
** Civil-edition drawing details and object lists: the drawing's units, speed unit and driving side read
** into the drawing settings, the generic services for host objects of a CAD object type (list, pick,
** name), the lists and name lookups of the civil document's collections, the default label visibility,
** the sites and assembly-insertion settings of the civil document, and the working drawing's file path
** pieces (see CIVIL_Interop.h).
*/
#include "HOST/CIVIL/net/CIVIL_Interop.h"

#include "HOST/COMMON/HOST_Selection.h"
#include "HOST/COMMON/HOST_Utilities.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostModuleVersion.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "inc/GlobalVariables.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/win/WinString.h"

#include <utility>
#include <vector>

namespace {

// User-interface texts.
constexpr int32_t kTextNoDatabase = 817;
// Shown when a command that does not work in paper space is started there.
constexpr int32_t kTextNotInPaperSpace = 818;
constexpr int32_t kTextPickAlignment = 41318;  // prompt, then wrong-object text; the next kinds follow
// Built-in texts of the unit abbreviations.
constexpr uint32_t kTextMetres = 10049, kTextFeet = 10053, kTextMph = 10060, kTextKmh = 10063;
// Values of the civil document's settings.
constexpr int32_t kCivilUnitsMetres = 2, kCivilUnitsFeet = 30;
constexpr uint32_t kSurfacePickSlot = 4608;

using Collection = std::vector<VdDbObjectId> (GdDocument::*)() const;

// The size is passed in bytes, 128 for the 64 characters. The buffer starts zeroed, so an id that
// writes nothing gives an empty text.
std::u16string BuiltInText(uint32_t id) {
  char16_t text[64] = {};
  GetPNCoreString(id, text, int32_t(sizeof text), nullptr, nullptr, nullptr, nullptr);
  return text;
}

// Counterpart of BuiltInText for the interface texts, with a larger buffer because prompts are
// longer than unit abbreviations.
std::u16string InterfaceText(int32_t id) {
  char16_t text[512] = {};
  GetString(id, text, int32_t(sizeof text), nullptr, nullptr, nullptr, nullptr);
  return text;
}

// The name of a civil object of any listed kind ("" when it does not open).
std::u16string NameOf(const VdDbObjectId &id) {
  // Opened as the general object type, since the id alone does not tell the kind; the casts below
  // are tried until one fits. An object of another kind also gives an empty name.
  CivilOpen<VdDbObject> object(id);
  if (!object.ok()) return u"";
  if (const GdSurface *s = GdSurface::cast(object.get())) return s->name();
  if (const GdAlignment *a = GdAlignment::cast(object.get())) return a->name();
  if (const GdCorridor *c = GdCorridor::cast(object.get())) return c->name();
  if (const GdAssembly *a = GdAssembly::cast(object.get())) return a->name();
  return u"";
}

// The civil document of the settings' drawing opened; not ok() for a drawing of the plain host.
struct CivilDrawing {
  // Goes from the settings to their database and from there to the civil document. The document is
  // held for as long as this object lives, so callers keep it in a local variable while they read.
  explicit CivilDrawing(const DrawingSettings *settings) : document(CivilDocumentOf(CivilSettingsDatabase(settings))) {}
  CivilOpen<GdDocument> document;
};

// The list family: the list freed, then every live object of the collection from the last to the first.
int32_t ListCollection(DrawingSettings *settings, LinkedList *list, Collection collection, uint16_t objectType) {
  // The old entries go first, outside the guarded read, so a drawing without a civil document does
  // not leave a stale list behind.
  if (list) DropNamedCadObjectLList(list);
  return RunCivilRead(__FILE__, __LINE__, -1, [&]() -> int32_t {
    CivilDrawing drawing(settings);
    if (!list || !drawing.document.ok()) return -1;
    // The member pointer chooses which collection is read, which lets corridors, assemblies and
    // both alignment lists share this body.
    const std::vector<VdDbObjectId> ids = (drawing.document.get()->*collection)();
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
      AppendNamedCadObject(list, NameOf(*it), *it, objectType);
    return 1;
  });
}

// The name lookups: the first of the collection from its last whose name equals name without case.
int32_t FindNamed(DrawingSettings *settings, const char16_t *name, CADObjectIdentifier *identifier,
                  Collection collection, uint16_t objectType) {
  // Cleared before the search, so a name that is not found leaves a blank identifier and not the
  // one of an earlier lookup.
  if (identifier) *identifier = CADObjectIdentifier{};
  return RunCivilRead(__FILE__, __LINE__, -1, [&]() -> int32_t {
    CivilDrawing drawing(settings);
    if (!name || !identifier || !drawing.document.ok()) return -1;
    const std::vector<VdDbObjectId> ids = (drawing.document.get()->*collection)();
    // Searching from the end decides between names that differ only in case: with Main first and
    // MAIN last, a search for main finds MAIN.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
      if (WStrICmp(NameOf(*it).c_str(), name) != 0) continue;
      SetCADObjectIdfromObjectId(identifier, *it);
      identifier->ObjectType = objectType;
      return 1;
    }
    return -1;
  });
}

// Reads the active civil document's units, speed unit and driving direction into the settings.
int32_t ExtractDrawingDetailsFromDrawingInternal(DrawingSettings *settings) {
  // Tested before the read so that the user is told why nothing happened. The caller must pass
  // settings that are not null, as they are written without a test.
  if (GdDocument::active().isNull() || !vdbWorkingDatabase()) {
    DisplayCADResourceIDText(kTextNoDatabase, nullptr, nullptr, nullptr, nullptr);
    return -1;
  }
  return RunCivilRead(__FILE__, __LINE__, -1, [&]() -> int32_t {
    CivilOpen<GdDocument> document(GdDocument::active());
    if (!document.ok()) return -1;
    const int32_t units = document->drawingUnits(), speed = document->speedUnit();
    const int32_t direction = document->drivingDirection();
    // Other unit values leave the length units of the settings as they were, and so does an
    // abbreviation that the unit table does not know. The result is still 1 in both cases.
    if (units == kCivilUnitsMetres || units == kCivilUnitsFeet) {
      const std::u16string text = BuiltInText(units == kCivilUnitsMetres ? kTextMetres : kTextFeet);
      if (ScalingUnitDetails *unit = FindUnitFromAbreviation(UNITTYPE_Length, text.c_str())) {
        settings->DrawingUnits = settings->LibraryUnits = settings->ReportingUnits = unit;
        // Drawing, library and reporting lengths now share one unit, so the scale between them is
        // 1.
        settings->DrawingUnitsPerMasterUnit = 1.0;
      }
    }
    // Two civil values stand for each speed unit. A value outside these four keeps the speed units
    // already set.
    const bool mph = speed == 196 || speed == 191, kmh = speed == 185 || speed == 190;
    if (mph || kmh) {
      const std::u16string text = BuiltInText(mph ? kTextMph : kTextKmh);
      if (ScalingUnitDetails *unit = FindUnitFromAbreviation(UNITTYPE_Speed, text.c_str()))
        settings->LibrarySpeedUnits = settings->ReportingSpeedUnits = unit;
    }
    // The two numberings differ: civil 1 becomes 2 and civil 0 becomes 1. Another value changes
    // nothing.
    if (direction == 1) settings->DrivingConvention = 2;
    else if (direction == 0) settings->DrivingConvention = 1;
    return 1;
  });
}

int32_t PickSurface(DrawingSettings *settings, CADObjectIdentifier *identifier) {
  typedef int32_t (*PickFn)(DrawingSettings *, CADObjectIdentifier *);
  // The slot is looked up on each call, and an empty one is answered with kServiceAbsent. PickFn
  // has to match the signature of the function behind the slot, since the cast removes the
  // compiler's check.
  void *service = LiveSlot(kSurfacePickSlot, GONE_HOSTVRX);
  if (!service) return kServiceAbsent;
  return reinterpret_cast<PickFn>(service)(settings, identifier);
}

}  // namespace

// Decides whether a command may go on in this drawing. A civil drawing has its details read into
// the settings when force is set or the settings ask for the host's values, and that result is the
// answer. Otherwise the paper space test decides, and 1 means go on.
int32_t _impExtractDrawingDetailsFromDrawing(DrawingSettings *settings, bool commandWorksInPaperSpace, bool force) {
  if (!IsCivilHost()) return -1;
  VdDbDatabase *database = CivilSettingsDatabase(settings);
  if (!database) {
    DisplayCADResourceIDText(kTextNoDatabase, nullptr, nullptr, nullptr, nullptr);
    return -1;
  }
  if (IsDrawingAGeodrinDrawing(database)) {
    // Without settings from the caller, those registered for the database are used. If there are
    // none, the read is skipped and the paper space test below still applies.
    DrawingSettings *s = settings ? settings : FindDrawingSettings(database);
    if (s && (force || s->UseHostDrawingSettings != 0)) return ExtractDrawingDetailsFromDrawingInternal(s);
  }
  VdHostVariable tileMode;
  // TILEMODE is 0 while a layout is current. If the variable cannot be read, the command is let
  // through.
  if (!commandWorksInPaperSpace && vdGetHostVariable(u"TILEMODE", &tileMode) == Vd_eOk && tileMode.integer == 0) {
    DisplayCADResourceIDText(kTextNotInPaperSpace, nullptr, nullptr, nullptr, nullptr);
    return -1;
  }
  return 1;
}

// Speaks for the type as a whole and not for each service: an alignment gets 1 here, yet
// _impListCadObjectsOfType answers kServiceAbsent for it.
int32_t HostSupportsCadObjectsOfType(int32_t type) {
  switch (type) {
    case kCadObjectSurface:
    case kCadObjectAlignment:
    case kCadObjectProfile:
    case kCadObjectCorridor:
    case kCadObjectAssembly:
      return 1;
    default:
      return kServiceAbsent;
  }
}

int32_t _impListCadObjectsOfType(DrawingSettings *settings, int32_t type, LinkedList *list) {
  switch (type) {
    case kCadObjectSurface:
      return ListOfSurfaces(settings, list);
    case kCadObjectCorridor:
      return ListOfCorridors(settings, list);
    case kCadObjectAssembly:
      return ListOfAssemblies(settings, list);
    default:
      return kServiceAbsent;  // alignments and profiles are not listed here
  }
}

int32_t _impPickCadObjectOfType(DrawingSettings *settings, int32_t type, CADObjectIdentifier *identifier) {
  static constexpr const char16_t *kDxfNames[] = {u"QURO_ALIGNMENT", u"QURO_PROFILE", u"QURO_CORRIDOR",
                                                  u"QURO_ASSEMBLY"};
  // Surfaces have a picking service of their own; the kinds below are picked by entity name.
  if (type == kCadObjectSurface) return PickSurface(settings, identifier);
  // The remainder test matters because the division below rounds down: a type of 450 would
  // otherwise be taken for 400.
  if (type < kCadObjectAlignment || type > kCadObjectAssembly || type % 100 != 0) return kServiceAbsent;
  // The kind indexes kDxfNames and selects a pair of texts, so the names must stay in the order of
  // the type values. A type of 400 gives kind 2, the third name, and the texts 41322 for the
  // prompt and 41323 for a wrong object.
  const int32_t kind = type / 100 - 2;
  const std::u16string prompt = InterfaceText(kTextPickAlignment + 2 * kind);
  const std::u16string wrong = InterfaceText(kTextPickAlignment + 2 * kind + 1);
  return UserSelectNamedDxfEntity(settings, kDxfNames[kind], identifier, prompt.c_str(), wrong.c_str());
}

int32_t _impNameCadObjectOfType(DrawingSettings *, int32_t, CADObjectIdentifier *, char16_t *) {
  return kServiceAbsent;  // naming host objects is not offered
}

int32_t ListOfCorridors(DrawingSettings *settings, LinkedList *list) {
  return ListCollection(settings, list, &GdDocument::corridors, 0);
}

int32_t ListOfAssemblies(DrawingSettings *settings, LinkedList *list) {
  return ListCollection(settings, list, &GdDocument::assemblies, 0);
}

int32_t ListOfAlignmentsGeodrinInternal(DrawingSettings *settings, LinkedList *list) {
  return ListCollection(settings, list, &GdDocument::alignments, 0);
}

int32_t ListOfSitelessAlignmentsGeodrinInternal(DrawingSettings *settings, LinkedList *list) {
  return ListCollection(settings, list, &GdDocument::sitelessAlignments, 0);
}

int32_t GetNamedSurfaceObjectId(DrawingSettings *settings, const char16_t *name, CADObjectIdentifier *identifier) {
  // Marks the result with the surface type; the other lookups of this family pass 0.
  return FindNamed(settings, name, identifier, &GdDocument::surfaces, CADOBJECT_CivilSurface);
}

int32_t GetNamedAlignmentObjectId(DrawingSettings *settings, const char16_t *name, CADObjectIdentifier *identifier) {
  return FindNamed(settings, name, identifier, &GdDocument::alignments, 0);
}

int32_t GetNamedSitelessAlignmentObjectId(DrawingSettings *settings, const char16_t *name,
                                          CADObjectIdentifier *identifier) {
  return FindNamed(settings, name, identifier, &GdDocument::sitelessAlignments, 0);
}

int32_t GetNamedCorridorObjectId(DrawingSettings *settings, const char16_t *name, CADObjectIdentifier *identifier) {
  return FindNamed(settings, name, identifier, &GdDocument::corridors, 0);
}

int32_t GetNamedAssemblyObjectId(DrawingSettings *settings, const char16_t *name, CADObjectIdentifier *identifier) {
  return FindNamed(settings, name, identifier, &GdDocument::assemblies, 0);
}

// The result is the visibility before the call and not a success flag, so a caller can hand it
// back later to restore the setting. It is also 0 when no civil document could be opened.
int32_t SetGeodrinLabelVisibility(bool visible) {
  const int32_t result = RunCivilRead(__FILE__, __LINE__, 0, [&]() -> int32_t {
    CivilOpen<GdDocument> document(GdDocument::active(), VdOpenMode::kForWrite);
    if (!document.ok()) return 0;
    const bool was = document->defaultLabelVisibility();
    // Written only on a real change, which spares the document a needless modification.
    if (was != visible) document->setDefaultLabelVisibility(visible);
    return was ? 1 : 0;
  });
  return result == 1 ? 1 : 0;
}

// The site travels out through the captured variable, as the result of the guarded read is just a
// number. A null id means that no site matched, the name was null or the document did not open.
VdDbObjectId GetSiteID(const VdDbObjectId &documentId, CivilTransaction *, const char16_t *name) {
  VdDbObjectId site;
  RunCivilRead(__FILE__, __LINE__, -1, [&]() -> int32_t {
    CivilOpen<GdDocument> document(documentId);
    if (!document.ok() || !name) return -1;
    for (const VdDbObjectId &id : document->sites()) {
      CivilOpen<GdSite> candidate(id);
      // Unlike FindNamed this compares with case and from the front, so the first exact match
      // wins.
      if (candidate.ok() && candidate->name() == name) {
        site = id;
        return 1;
      }
    }
    return -1;
  });
  return site;
}

int32_t SetCorridorAssemblyDefaultValues(const VdDbObjectId &documentId, double alongTangents,
                                         double *previousAlongTangents, double alongCurves,
                                         double *previousAlongCurves, double alongSpirals,
                                         double *previousAlongSpirals, double alongProfileCurves,
                                         double *previousAlongProfileCurves, bool atHorizontalPoints,
                                         bool *previousAtHorizontalPoints, bool atSuperelevationPoints,
                                         bool *previousAtSuperelevationPoints, bool atProfilePoints,
                                         bool *previousAtProfilePoints, bool atHighLowPoints,
                                         bool *previousAtHighLowPoints, bool atOffsetTargetPoints,
                                         bool *previousAtOffsetTargetPoints) {
  return RunCivilRead(__FILE__, __LINE__, -1, [&]() -> int32_t {
    CivilOpen<GdDocument> document(documentId, VdOpenMode::kForWrite);
    if (!document.ok()) return -1;
    // Taken before the new values go in, as afterwards the old ones could not be read back. A
    // caller that keeps all nine can pass them in again to restore the settings.
    const GdAssemblyDefaults previous = document->assemblyDefaults();
    // The values are matched to the fields by position, so this order has to follow the
    // declaration of GdAssemblyDefaults. A swap between two values of the same type would still
    // compile.
    document->setAssemblyDefaults({alongTangents, alongCurves, alongSpirals, alongProfileCurves, atHorizontalPoints,
                                   atSuperelevationPoints, atProfilePoints, atHighLowPoints, atOffsetTargetPoints});
    // The previous values are answered only once the new ones are stored.
    const std::pair<double *, double> doubles[] = {{previousAlongTangents, previous.alongTangents},
                                                   {previousAlongCurves, previous.alongCurves},
                                                   {previousAlongSpirals, previous.alongSpirals},
                                                   {previousAlongProfileCurves, previous.alongProfileCurves}};
    // The pointers are optional, so a caller may ask for just the previous values it needs.
    for (const auto &[out, value] : doubles)
      if (out) *out = value;
    const std::pair<bool *, bool> switches[] = {{previousAtHorizontalPoints, previous.atHorizontalPoints},
                                                {previousAtSuperelevationPoints, previous.atSuperelevationPoints},
                                                {previousAtProfilePoints, previous.atProfilePoints},
                                                {previousAtHighLowPoints, previous.atHighLowPoints},
                                                {previousAtOffsetTargetPoints, previous.atOffsetTargetPoints}};
    for (const auto &[out, value] : switches)
      if (out) *out = value;
    return 1;
  });
}

std::u16string GetDrawingFilePath() {
  const VdDbDatabase *database = vdbWorkingDatabase();
  // Without a working drawing the path is empty, and the two functions below then build their
  // result from the stub alone.
  return database ? database->fileName() : std::u16string();
}

std::u16string GetDrawingDir(const char16_t *stub) {
  // The stub is appended directly, which relies on the folder text keeping its closing separator.
  return ModuleFolderOfPath(GetDrawingFilePath()) + (stub ? stub : u"");
}

std::u16string GetDrawingFileName(const char16_t *stub) {
  const std::u16string path = GetDrawingFilePath();
  // The folder must be a leading part of the path: its length is where the name starts, and a
  // longer one would make substr throw.
  std::u16string name = path.substr(ModuleFolderOfPath(path).size());
  // Cuts at the last dot, so Road.v2.dwg with the stub .txt gives Road.v2.txt. Because the folder
  // is already gone, a dot in a folder name cannot be mistaken for the extension of a file that
  // has none.
  if (const size_t dot = name.rfind(u'.'); dot != std::u16string::npos) name.resize(dot);
  return name + (stub ? stub : u"");
}
