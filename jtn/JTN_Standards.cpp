/*
** Junction design standards (records in inc/LIB_JTN.h): standards files and a drawing's pool, their tree
** of groups and standards, creation, template copies, freeing, validation after reading, look-ups,
** copies into a drawing's pool with the identity checksum, source texts, the INI default standard, and
** linking standards to junctions.
**
** Surprising on purpose:
**   - The current junction standards file is this module's own state, tied to the block it was set
**     under: a new block (a new engine run, a test) starts without one.
**   - The tree is rebuilt from ParentID / ID visiting every record at most once: records in a ParentID
**     cycle or under a missing parent stay outside the tree rather than hang the engine.
**   - GUID look-ups compare exactly; the default file's path and the GUID against the file's Name
**     (which marks the built-in US standards) ignore case.
**   - A junction's sign locations are left as they are. Road-marking rows, sign-location and visibility
**     standards are copied with the standard and freed with it, and a junction's markings re-linked to
**     the rows of its standard.
**   - Names go into the host text channel's lines as text, never as a format.
*/
#include "inc/LIB_JTN.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_EquationData.h"
#include "clay/CLAY_HOURGLASS.h"
#include "clay/CLAY_INIFILE.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_TableData.h"
#include "clay/CLAY_UNITS.h"
#include "clay/CLAY_autoload.h"
#include "db/DB_DBFILE.h"
#include "db/DB_MAIN.h"
#include "db/DB_RECORDS.h"
#include "db/DB_ROWS.h"
#include "general/GEN_CRC32.h"
#include "general/GEN_IDS.h"
#include "inc/GlobalVariables.h"
#include "jtn/JTN_ArmKerbs.h"
#include "jtn/JTN_DRAW.h"
#include "platform/win/WinString.h"
#include "viz/VIZ_Memory.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char16_t kUSFederalHighways[] = u"US Federal Highways Administration";
constexpr int32_t kAutoloadJunctionStandards = 4;
constexpr int32_t kPoolOpenMode = 3;
constexpr int32_t kCopyNameChars = 500;

// The current junction standards file and the block it belongs to.
LibraryStandardFile *gCurrentFile = nullptr;
GlobalVariables *gCurrentFileBlock = nullptr;

void SetCurrentFile(LibraryStandardFile *file) {
  gCurrentFile = file;
  gCurrentFileBlock = gGlobals;
}

bool Empty(const char16_t *text) { return !text || !text[0]; }
bool SameText(const sChar *a, const char16_t *b) { return std::u16string_view(sCharPtr(a)) == (b ? b : u""); }
bool SameTextNoCase(const sChar *a, const sChar *b) { return WStrICmp(sCharPtr(a), sCharPtr(b)) == 0; }

void SetCoreText(sChar **target, uint32_t id) { CoreStringTosChar(SCHAR_TAG, target, id, nullptr, nullptr, nullptr, nullptr); }

int16_t StructIDOf(const void *record) { return record ? RecordHeader(record)->StructID : 0; }
bool IsStandard(const void *record) {
  const int16_t id = StructIDOf(record);
  return id == STRUCTID_JunctionStandard_Roundabout || id == STRUCTID_JunctionStandard_Intersection;
}
bool IsRoundaboutStandard(const void *record) { return StructIDOf(record) == STRUCTID_JunctionStandard_Roundabout; }
bool IsGroup(const void *record) { return StructIDOf(record) == STRUCTID_JunctionStandardGroup; }

LibraryStandard *Next(LibraryStandard *record) { return static_cast<LibraryStandard *>(RecordHeader(record)->Next); }
LibraryStandard *FirstRecord(const LibraryStandardFile *file) {
  return file ? static_cast<LibraryStandard *>(file->Records.Head) : nullptr;
}

DrawingSettings *SettingsOrTemplate(DrawingSettings *settings) {
  return settings ? settings : (gGlobals ? &gGlobals->TemplateDrawingSettings : nullptr);
}

// ---- The tree ------------------------------------------------------------------------------------------

void AppendChild(LibraryStandard *parent, LibraryStandard *child) {
  child->Parent = parent;
  child->NextSibling = nullptr;
  LibraryStandard **link = &parent->FirstChild;
  while (*link) link = &(*link)->NextSibling;
  *link = child;
}

// Takes the record out of its parent's child chain; its children lose their parent.
void UnlinkFromTree(LibraryStandard *node) {
  if (node->Parent) {
    LibraryStandard **link = &node->Parent->FirstChild;
    while (*link && *link != node) link = &(*link)->NextSibling;
    if (*link) *link = node->NextSibling;
  }
  for (LibraryStandard *child = node->FirstChild; child;) {
    LibraryStandard *next = child->NextSibling;
    child->Parent = child->NextSibling = nullptr;
    child = next;
  }
  node->Parent = node->NextSibling = node->FirstChild = nullptr;
}

// The IDs of a file: one above its counter while there is room, else the lowest that no record or user
// of the file holds. The counter is raised to the IDs stored in a file, which are outside data and may
// already be the largest ID there is; stepping past it would wrap to negative IDs.
cCounterIDs StandardIDs(LibraryStandardFile *file) {
  return cCounterIDs(&file->IDCounter, [file](cLowestFreeIDs &held) {
    held.Hold(file->Head.ID);
    for (LibraryStandard *r = FirstRecord(file); r; r = Next(r)) held.Hold(r->ID);
    for (auto *u = static_cast<const User *>(file->Users.Head); u; u = NextRecord(u)) held.Hold(u->General.ID);
  });
}

// The next ID of the file.
int32_t NextStandardID(LibraryStandardFile *file) { return StandardIDs(file).Next(); }

// The head of a new group or standard: owner, file, parent, IDs, tree and record list.
void PlaceInFile(LibraryStandardFile *file, LibraryStandard *parent, LibraryStandard *record) {
  if (!parent) parent = &file->Head;
  record->Header.Owner = file;
  record->File = file;
  record->ID = NextStandardID(file);
  record->ParentID = parent->ID;
  AppendChild(parent, record);
}

// The ancestors of a record, nearest first, up to the file (excluded). Bounded by the file's records, so
// that a damaged tree cannot loop.
std::vector<LibraryStandard *> Ancestors(const LibraryStandard *record) {
  std::vector<LibraryStandard *> up;
  int32_t guard = record->File ? CountLListElements(&record->File->Records) : 0;
  for (LibraryStandard *p = record->Parent; p && StructIDOf(p) != STRUCTID_JunctionStandardFile && guard-- > 0;
       p = p->Parent)
    up.push_back(p);
  return up;
}

// ---- Texts of the head -------------------------------------------------------------------------------------

constexpr sChar *LibraryStandard::*kHeadTexts[] = {&LibraryStandard::Name,        &LibraryStandard::Notes,
                                                    &LibraryStandard::Source,      &LibraryStandard::Description,
                                                    &LibraryStandard::WebSite,     &LibraryStandard::PictureFilename,
                                                    &LibraryStandard::GUID};

void DropHeadTexts(LibraryStandard *head) {
  for (sChar *LibraryStandard::*text : kHeadTexts) DropsChar(&(head->*text));
}

// ---- Design vehicles ---------------------------------------------------------------------------------------

void DropDesignVehicles(DesignStandard_DesignVehicleList *list) {
  while (auto *v = static_cast<DesignStandard_DesignVehicle *>(list->Vehicles.Head)) {
    DropsChar(&v->Name);
    RemoveFromList(v);
    RELEASE_RECORD(v);
  }
  list->Vehicles = LinkedList{};
}

bool CopyDesignVehicles(DesignStandard_DesignVehicleList *target, const DesignStandard_DesignVehicleList *source) {
  target->VehicleCount = source->VehicleCount;
  for (auto *v = static_cast<DesignStandard_DesignVehicle *>(source->Vehicles.Head); v; v = NextRecord(v)) {
    auto *copy = static_cast<DesignStandard_DesignVehicle *>(
        ALLOCATE_RECORD(STRUCTID_DesignStandard_DesignVehicle, int32_t(sizeof(DesignStandard_DesignVehicle))));
    if (!copy) {
      DropDesignVehicles(target);
      return false;
    }
    CopyListStruct(copy, v);
    copy->Name = nullptr;
    CopysChars(SCHAR_TAG, &copy->Name, v->Name);
    AddToLList(copy, &target->Vehicles);
  }
  return true;
}

// ---- Junctions of a drawing ----------------------------------------------------------------------------------

template <typename Visit>
void ForEachJunction(DrawingSettings *settings, Visit visit) {
  if (!settings) return;
  for (void *e = settings->EntityList.Head; e;) {
    void *next = RecordHeader(e)->Next;
    if (IsJunctionObject(e)) visit(static_cast<Junction *>(e));
    e = next;
  }
}

// ---- Host text and the INI file -----------------------------------------------------------------------------

void ShowLine(const std::u16string &line) { DisplayCADText(line.c_str()); }

const char16_t *UserINIFile(GlobalVariables *gv) {
  return gv->UserINIFileInForce ? gv->UserINIFileInForce : gv->UserINIFile;
}

// ---- Identity checksum ----------------------------------------------------------------------------------------

void PutLE(std::vector<uint8_t> &bytes, uint32_t value, int32_t width) {
  for (int32_t i = 0; i < width; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

uint32_t Crc(const std::vector<uint8_t> &bytes) {
  return bytes.empty() ? 0u : CalcCRC32(bytes.data(), int32_t(bytes.size()));
}

uint32_t TextCrc(const sChar *text) {
  std::vector<uint8_t> bytes;
  for (const char16_t *c = sCharPtr(text); *c; ++c) PutLE(bytes, *c, 2);
  return Crc(bytes);
}

// The design block's values in row order, each field little-endian at its width.
uint32_t DesignBlockCrc(const JunctionStandard *standard) {
  int32_t count = 0;
  const RoundaboutDesignField *fields = RoundaboutDesignFields(&count);
  const auto *base = reinterpret_cast<const uint8_t *>(standard);
  std::vector<uint8_t> bytes;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t *member = base + fields[i].Offset;
    switch (fields[i].Kind) {
      case DFK_Int32: PutLE(bytes, *reinterpret_cast<const uint32_t *>(member), 4); break;
      case DFK_Byte:
      case DFK_Bool8: PutLE(bytes, *member, 1); break;
      case DFK_Short: PutLE(bytes, *reinterpret_cast<const uint16_t *>(member), 2); break;
      case DFK_DefaultOnly:
        PutLE(bytes, uint32_t(reinterpret_cast<const DesignStandardsValue *>(member)->DefaultValue), 4);
        break;
      default: {
        const auto *v = reinterpret_cast<const DesignStandardsValue *>(member);
        PutLE(bytes, v->ValueBits, 4);
        PutLE(bytes, uint32_t(v->MinValue), 4);
        PutLE(bytes, uint32_t(v->MaxValue), 4);
        PutLE(bytes, uint32_t(v->DefaultValue), 4);
      }
    }
  }
  return Crc(bytes);
}

// ---- Look-up helpers ----------------------------------------------------------------------------------------------

JunctionStandard *FindByGUIDInFile(const LibraryStandardFile *file, const char16_t *guid) {
  for (LibraryStandard *r = FirstRecord(file); r; r = Next(r))
    if (IsRoundaboutStandard(r) && SameText(r->GUID, guid)) return reinterpret_cast<JunctionStandard *>(r);
  return nullptr;
}

template <typename Visit>
void *FirstInOpenFiles(Visit visit) {
  if (!gGlobals) return nullptr;
  for (auto *f = static_cast<LibraryStandardFile *>(gGlobals->JunctionStandardFiles.Head); f; f = NextRecord(f))
    if (void *hit = visit(f)) return hit;
  return nullptr;
}

bool IsUSStandard(const JunctionStandard *standard) {
  const LibraryStandardFile *file = standard->Head.File;
  return file && SameTextNoCase(standard->Head.GUID, file->Head.Name);
}

// Puts name and the separator in front of *text (nothing for an empty name; no separator before an
// empty text).
void PrependSource(sChar **text, const sChar *name, const char16_t *separator) {
  if (sCharLen(name) == 0) return;
  std::u16string built = sCharPtr(name);
  if (sCharLen(*text) > 0) built += std::u16string(separator ? separator : u"") + sCharPtr(*text);
  CopyTosChar(SCHAR_TAG, text, built.c_str());
}

// Pool copies carry the maker and protection marks of their source as bits 2 and 16.
void MarkPoolCopy(JunctionStandard *copy, uint32_t sourceFlags) {
  uint32_t flags = copy->Head.Flags;
  if (sourceFlags & (STDFLAG_MakerOwned | STDFLAG_PoolFromMaker)) flags |= STDFLAG_PoolFromMaker;
  if (sourceFlags & (STDFLAG_MakerOwned | STDFLAG_Protected)) flags |= STDFLAG_PoolProtected;
  copy->Head.Flags = flags & ~uint32_t(STDFLAG_MakerOwned | STDFLAG_Protected);
}

void ResolveColumnUnits(TableData *table) {
  if (!table) return;
  for (ColumnDetails &c : table->ColumnDetails) {
    if (int32_t(c.UnitID) <= 0) continue;
    ScalingUnitDetails *unit = nullptr;
    if (FindScalingUnitFromID(c.UnitID, &unit) == 1) c.Unit = unit;
  }
}

void DropJunctionDerivedData(Junction *junction) {
  junction->CalculationState = 0;
  DropVisibilityList(&junction->HostData.Visibility);
  ReleaseListMemory(junction->HostData.VisibilityOptions.Head, nullptr, __FILE__, __LINE__);
  junction->HostData.VisibilityOptions = LinkedList{};
}

}  // namespace

// ---- Files, groups and standards ----------------------------------------------------------------------------

int32_t ReadInJunctionStandardFile(const char16_t *path, LibraryStandardFile **file) {
  using Reader = int32_t (*)(const char16_t *, int32_t, int32_t *, LibraryStandardFile **);
  void *slot = LiveSlot(SLOT_ReadInJunctionStandard, GONE_DB);
  int32_t superseded = 0;
  return slot ? reinterpret_cast<Reader>(slot)(path, 1, &superseded, file) : kServiceAbsent;
}

LibraryStandardFile *CurrentJunctionStandardFile() { return gCurrentFileBlock == gGlobals ? gCurrentFile : nullptr; }

LibraryStandardFile *NewJunctionStandardFile(DrawingSettings *settings, const char16_t *name) {
  auto *file = static_cast<LibraryStandardFile *>(
      ALLOCATE_RECORD(STRUCTID_JunctionStandardFile, int32_t(sizeof(LibraryStandardFile))));
  if (!file) return nullptr;
  GlobalVariables *gv = gGlobals;
  file->Head.ID = ++file->IDCounter;
  file->Head.Header.Owner = file;
  file->Head.File = file;
  file->Settings = settings;
  GetsCharGUID(&file->Head.GUID);
  AddDefaultUserToUsersTable(&file->Users.Head, &file->Users.Tail, file, 0);
  if (settings) {
    file->Head.Flags &= ~uint32_t(STDFLAG_Restricted);
    file->OpenMode = kPoolOpenMode;
  }
  if (gv && (!gv->JunctionStandardFiles.Head || !CurrentJunctionStandardFile())) SetCurrentFile(file);
  if (!Empty(name)) {
    CopyTosChar(SCHAR_TAG, &file->Head.Name, name);
    if (!settings && gv) AddToLList(file, &gv->JunctionStandardFiles);
  } else if (!settings) {
    SetCoreText(&file->Head.Name, 10425);
    if (gv) AddToLList(file, &gv->JunctionStandardFiles);
  } else {
    SetCoreText(&file->Head.Name, 10430);
    file->IsPool = 1;
  }
  return file;
}

LibraryStandardFile *JunctionStandardPoolOf(DrawingSettings *settings) {
  if (!settings) return nullptr;
  if (!settings->JunctionStandardPool) settings->JunctionStandardPool = NewJunctionStandardFile(settings, nullptr);
  return settings->JunctionStandardPool;
}

LibraryStandardGroup *NewJunctionStandardGroup(LibraryStandardFile *file, LibraryStandard *parent,
                                               const char16_t *name) {
  if (!file) return nullptr;
  auto *group = static_cast<LibraryStandardGroup *>(
      ALLOCATE_RECORD(STRUCTID_JunctionStandardGroup, int32_t(sizeof(LibraryStandardGroup))));
  if (!group) return nullptr;
  if (!Empty(name))
    CopyTosChar(SCHAR_TAG, &group->Head.Name, name);
  else
    SetCoreText(&group->Head.Name, 10420);
  GetsCharGUID(&group->Head.GUID);
  PlaceInFile(file, parent, &group->Head);
  AddToLList(group, &file->Records);
  return group;
}

JunctionStandard *NewJunctionStandard(LibraryStandardFile *file, int32_t structID, LibraryStandard *parent,
                                      DrawingSettings *settings, const JunctionStandard *templ) {
  if (templ) structID = StructIDOf(templ);
  if (!file || (structID != STRUCTID_JunctionStandard_Roundabout && structID != STRUCTID_JunctionStandard_Intersection))
    return nullptr;
  const bool roundabout = structID == STRUCTID_JunctionStandard_Roundabout;
  auto *standard = static_cast<JunctionStandard *>(
      ALLOCATE_RECORD(int16_t(structID), roundabout ? int32_t(sizeof(JunctionStandard)) : kIntersectionStandardBytes));
  if (!standard) return nullptr;
  if (templ) {
    CopyListStruct(standard, templ);
    // What the body copy shares with the template is given up here (it is the template's) and made
    // anew below.
    for (sChar *LibraryStandard::*text : kHeadTexts) standard->Head.*text = nullptr;
    standard->RegionCode = nullptr;
    standard->Head.Parent = standard->Head.NextSibling = standard->Head.FirstChild = nullptr;
    standard->Head.UseCount = 0;
    standard->TableDataList = standard->EquationDataList = standard->VisibilityList = LinkedList{};
    standard->Signage.Locations = standard->Linage.Markings = standard->DesignVehicles.Vehicles = LinkedList{};
  }
  const bool firstStandard = !file->Records.Head || !file->CurrentStandard;
  PlaceInFile(file, parent, &standard->Head);
  if (firstStandard) file->CurrentStandard = standard;
  AddToLList(standard, &file->Records);
  DrawingSettings *units = SettingsOrTemplate(settings);
  standard->EditingUnits = units ? units->LibraryUnits : nullptr;

  if (templ) {
    if (templ->Head.File != file) {
      CopysChars(SCHAR_TAG, &standard->Head.Name, templ->Head.Name);
    } else {
      // Formed in full (a name that does not fit would stay unformatted), then cut.
      std::u16string name(size_t(sCharLen(templ->Head.Name)) + 1024, u'\0');
      GetPNCoreString(10457, name.data(), int32_t(name.size() * 2), sCharPtr(templ->Head.Name), nullptr, nullptr,
                      nullptr);
      name.resize(std::min(std::char_traits<char16_t>::length(name.c_str()), size_t(kCopyNameChars)));
      CopyTosChar(SCHAR_TAG, &standard->Head.Name, name.c_str());
    }
    for (sChar *LibraryStandard::*text : {&LibraryStandard::Source, &LibraryStandard::Notes,
                                          &LibraryStandard::Description, &LibraryStandard::WebSite,
                                          &LibraryStandard::PictureFilename, &LibraryStandard::GUID})
      CopysChars(SCHAR_TAG, &(standard->Head.*text), templ->Head.*text);
    if (!CopyDesignVehicles(&standard->DesignVehicles, &templ->DesignVehicles) ||
        CopyTableDataList(&standard->TableDataList, &templ->TableDataList, settings) != 1 ||
        CopyEquationDataList(&standard->EquationDataList, &templ->EquationDataList, settings) != 1 ||
        CopyVisibilityStandardList(&standard->VisibilityList, &templ->VisibilityList) != 1 ||
        CloneLinageStandard(&standard->Linage, const_cast<DesignStandard_JunctionLinage *>(&templ->Linage)) != 1 ||
        CloneSignageStandard(&standard->Signage, &templ->Signage) != 1) {
      DropJunctionStandard(&standard);
      return nullptr;
    }
    return standard;
  }

  GetsCharGUID(&standard->Head.GUID);
  SetCoreText(&standard->Head.Name, 11579);
  SetCoreText(&standard->Head.Source, 11580);
  SetCoreText(&standard->Head.Notes, 11581);
  // A record of a roundabout standard is of that type: stored without it, its design block would be
  // lost on the next save.
  standard->Type = roundabout ? JUNCTION_Roundabout : JUNCTION_Intersection;
  if (roundabout) {
    RoundaboutLaneTurnArrowsDesign &arrows = standard->Roundabout.LaneTurnArrows;
    const auto defaultOnly = [](int32_t value) { return DesignStandardsValue{DSV_Default, 0, 0, value}; };
    arrows.LaneTurnArrowStyle = 0;
    arrows.OffsetFromIntersect = defaultOnly(50000000);
    arrows.DistanceBeforeCrossWalk = defaultOnly(25000000);
    arrows.DistanceAfterCrossWalk = defaultOnly(5000000);
    arrows.Length = defaultOnly(3500000);
    arrows.Width = defaultOnly(1000000);
    const uint8_t two[] = {3, 4}, three[] = {1, 0, 2}, four[] = {1, 0, 0, 2}, five[] = {1, 0, 0, 2, 2};
    std::copy(std::begin(two), std::end(two), arrows.TwoLaneArrowType);
    std::copy(std::begin(three), std::end(three), arrows.ThreeLaneArrowType);
    std::copy(std::begin(four), std::end(four), arrows.FourLaneArrowType);
    std::copy(std::begin(five), std::end(five), arrows.FiveLaneArrowType);
  }
  return standard;
}

int32_t ReleaseJunctionStandardData(JunctionStandard *standard) {
  if (!standard) return 1;
  DropHeadTexts(&standard->Head);
  DropsChar(&standard->RegionCode);
  DropDesignVehicles(&standard->DesignVehicles);
  ReleaseTableDataList(&standard->TableDataList);
  ReleaseEquationDataList(&standard->EquationDataList, 1);
  DropLinageStandardList(&standard->Linage.Markings, __FILE__, __LINE__);
  DropSignageLocationStandardList(&standard->Signage.Locations, __FILE__, __LINE__);
  DropVisibilityStandardList(&standard->VisibilityList);
  return 1;
}

int32_t DropJunctionStandard(JunctionStandard **standard) {
  if (!standard || !*standard) return 1;
  JunctionStandard *s = *standard;
  *standard = nullptr;
  LibraryStandardFile *file = s->Head.File;
  // Junctions of the drawing would otherwise keep a reference to freed memory.
  ForEachJunction(file ? file->Settings : nullptr, [s](Junction *j) {
    if (j->Standard != s) return;
    j->Standard = nullptr;
    ValidateLinagePointers(j);  // the markings and signs name rows of the standard freed here
    ValidateSignagePointers(j);
  });
  ReleaseJunctionStandardData(s);
  UnlinkFromTree(&s->Head);
  if (s->Head.Header.OwnerList) RemoveFromList(s);
  if (file && file->CurrentStandard == s) {
    file->CurrentStandard = nullptr;
    for (LibraryStandard *r = FirstRecord(file); r && !file->CurrentStandard; r = Next(r))
      if (IsStandard(r)) file->CurrentStandard = reinterpret_cast<JunctionStandard *>(r);
  }
  RELEASE_RECORD(s);
  return 1;
}

int32_t DropJunctionStandardGroup(LibraryStandardGroup **group) {
  if (!group || !*group) return 1;
  LibraryStandardGroup *g = *group;
  *group = nullptr;
  DropHeadTexts(&g->Head);
  UnlinkFromTree(&g->Head);
  if (g->Head.Header.OwnerList) RemoveFromList(g);
  RELEASE_RECORD(g);
  return 1;
}

int32_t ReleaseJunctionStandardFileData(LibraryStandardFile *file) {
  if (!file) return 1;
  DropHeadTexts(&file->Head);
  DropsChar(&file->FilePath);
  ReleaseUserList(static_cast<User *>(file->Users.Head));
  file->Users = LinkedList{};
  while (void *record = file->Records.Head) {
    if (IsStandard(record)) {
      auto *s = static_cast<JunctionStandard *>(record);
      DropJunctionStandard(&s);
    } else if (IsGroup(record)) {
      auto *g = static_cast<LibraryStandardGroup *>(record);
      DropJunctionStandardGroup(&g);
    } else {
      RemoveFromList(record);
      RELEASE_RECORD(record);
    }
  }
  file->Records = LinkedList{};
  file->Head.FirstChild = nullptr;
  file->CurrentStandard = nullptr;
  return 1;
}

int32_t DropJunctionStandardFile(LibraryStandardFile **file) {
  if (!file || !*file) return 1;
  LibraryStandardFile *f = *file;
  *file = nullptr;
  if (sCharLen(f->FilePath) > 0 && f->OpenMode > 1) UnlockMelbrinFile(f->FilePath);
  ReleaseJunctionStandardFileData(f);
  if (f->Head.Header.OwnerList) RemoveFromList(f);
  if (gCurrentFile == f) SetCurrentFile(nullptr);
  RELEASE_RECORD(f);
  return 1;
}

// ---- Validation -----------------------------------------------------------------------------------------------

int32_t ValidateJunctionStandardFile(LibraryStandardFile *file) {
  if (!file) return -1;
  int32_t makerOwned = 0, highestFreeLevel = -1, passwordUsers = 0;
  GetUserListDetails(static_cast<const User *>(file->Users.Head), &makerOwned, &highestFreeLevel, &passwordUsers);
  const bool restricted = highestFreeLevel != 3;
  const bool isProtected = makerOwned || (restricted && passwordUsers > 0);
  const auto setBit = [](uint32_t &flags, uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; };
  uint32_t &ff = file->Head.Flags;
  setBit(ff, STDFLAG_MakerOwned, makerOwned != 0);
  setBit(ff, STDFLAG_Restricted, restricted);
  setBit(ff, STDFLAG_Protected, isProtected);
  if (isProtected) ff &= ~uint32_t(STDFLAG_CheckMark);
  ff &= ~uint32_t(STDFLAG_Renumbered);

  file->Head.Parent = file->Head.NextSibling = file->Head.FirstChild = nullptr;
  for (LibraryStandard *r = FirstRecord(file); r; r = Next(r)) {
    r->Parent = r->NextSibling = r->FirstChild = nullptr;
    setBit(r->Flags, STDFLAG_MakerOwned, makerOwned != 0);
    setBit(r->Flags, STDFLAG_Restricted, restricted);
    setBit(r->Flags, STDFLAG_Protected, passwordUsers > 0);
    if (isProtected) r->Flags &= ~uint32_t(STDFLAG_CheckMark);
    if (r->ID > file->IDCounter) file->IDCounter = r->ID;
  }
  // New IDs lie above every ID of the file, so one pass leaves no repeat; when the highest ID leaves no
  // room above it, they are the lowest IDs the file does not hold.
  cCounterIDs ids = StandardIDs(file);
  bool renumbered = false;
  for (LibraryStandard *r = FirstRecord(file); r; r = Next(r))
    if (ids.Renew(&r->ID)) renumbered = true;
  if (renumbered) {
    ff |= STDFLAG_Renumbered;
    file->Modified = 1;
  }
  // Depth first from the file on a stack of our own; a record is linked at most once.
  struct Frame {
    LibraryStandard *node;
    LibraryStandard *next;
  };
  std::vector<Frame> stack{{&file->Head, FirstRecord(file)}};
  while (!stack.empty()) {
    Frame &frame = stack.back();
    LibraryStandard *record = frame.next;
    if (!record) {
      stack.pop_back();
      continue;
    }
    frame.next = Next(record);
    if (record->Parent || record == frame.node || record->ParentID != frame.node->ID) continue;
    AppendChild(frame.node, record);
    stack.push_back({record, FirstRecord(file)});
  }
  return 1;
}

int32_t ValidateJunctionStandard(JunctionStandard *standard) {
  if (!standard) return -1;
  LibraryStandardFile *file = standard->Head.File;
  int32_t result = 1;
  if (file && file->Settings) {
    ForEachJunction(file->Settings, [standard](Junction *j) {
      if (j->StandardID != standard->Head.ID) return;
      ++standard->Head.UseCount;
      SetJunctionStandard(j, standard);
    });
  } else if (!standard->EquationDataList.Head) {
    result = -1;
  }
  for (auto *t = static_cast<TableData *>(standard->TableDataList.Head); t; t = NextRecord(t)) ResolveColumnUnits(t);
  for (auto *e = static_cast<EquationData *>(standard->EquationDataList.Head); e; e = NextRecord(e))
    ResolveColumnUnits(e->ParameterTable);
  return result;
}

// ---- Junctions ----------------------------------------------------------------------------------------------------

int32_t SetJunctionStandard(Junction *junction, JunctionStandard *standard) {
  if (!junction || !standard) return -1;
  junction->Standard = standard;
  junction->StandardID = standard->Head.ID;
  ValidateLinagePointers(junction);
  ValidateSignagePointers(junction);
  ValidateJunctionNewStandardDefaults(junction, standard);
  return 1;
}

int32_t SetJunctionStandardByID(Junction *junction, int32_t id) {
  if (!junction) return -1;
  DrawingSettings *settings = junction->HostData.Settings;
  LibraryStandard *found = FindJunctionStandardByID(id, settings ? settings->JunctionStandardPool : nullptr);
  JunctionStandard *standard = IsStandard(found) ? reinterpret_cast<JunctionStandard *>(found) : nullptr;
  if (!standard && settings && junction->Type == JUNCTION_Roundabout) {
    // The default standard lives in an open file that may be closed while the drawing is open: the
    // junction takes the drawing's own copy of it.
    LibraryStandardFile *pool = JunctionStandardPoolOf(settings);
    JunctionStandard *copy = CopyJunctionStandardToPool(settings, pool, GetDefaultJunctionStandard(0));
    if (copy && pool && copy->Head.File == pool) standard = copy;
  }
  SetJunctionStandard(junction, standard);
  return 1;
}

int32_t ReplaceJunctionStandard(Junction *junction, JunctionStandard *standard, int32_t reset) {
  if (!junction || !standard) return -1;
  DrawingSettings *settings = junction->HostData.Settings;
  if (!settings) return -1;
  LibraryStandardFile *pool = JunctionStandardPoolOf(settings);
  JunctionStandard *use = standard->Head.File == pool ? standard : CopyJunctionStandardToPool(settings, pool, standard);
  // A standard outside the pool would be freed with its file while the junction still uses it.
  if (!use || !pool || use->Head.File != pool) return -1;
  SetJunctionStandard(junction, use);
  if (!reset) return 1;
  DropJunctionDerivedData(junction);
  AddJunctionDesignVehicles(junction, 1, 1);
  RecalculateJunction(junction, 0);
  settings->SettingsChanged = 1;
  return 1;
}

int32_t PostFilereadValidateJunction(Junction *junction) {
  if (!junction) return -1;
  DrawingSettings *settings = junction->HostData.Settings;
  LibraryStandard *found =
      FindJunctionStandardByID(junction->StandardID, settings ? settings->JunctionStandardPool : nullptr);
  if (IsStandard(found)) SetJunctionStandard(junction, reinterpret_cast<JunctionStandard *>(found));
  if (StructIDOf(junction) != STRUCTID_JunctionRoundabout) return -1;
  int32_t arms = 0;
  while (arms < kJunctionArmSlots && junction->ArmTable[arms].Index != 0) ++arms;
  if (junction->BaseArmIndex <= 0 && arms > 0) junction->BaseArmIndex = junction->ArmTable[0].Index;
  // The sight tests and the road markings name records of the junction and its standard by number.
  auto validateLinks = [junction]() {
    ValidateJunctionVisibility(junction);
    ValidateLinagePointers(junction);
  };
  if (arms == 0) {
    validateLinks();
    return 1;
  }
  for (int32_t slot = 0; slot < arms; ++slot) {
    JunctionArm *arm = junction->ArmTable[slot].Arm;
    if (!arm) continue;
    arm->IntersectAngle = CalcArmIntersectAngle(junction, arm);
    // Each vertex reference is found again on its line from the point it stands for.
    for (auto [side, lines] : {std::pair{&arm->EntryIntersect, &arm->CalculatedEntry},
                               std::pair{&arm->ExitIntersect, &arm->CalculatedExit}}) {
      const struct {
        sPLineVertex **vertex;
        const sPLine *line;
        const sPoint *point;
      } refs[] = {{&side->IslandVertex, &lines->ExtendedInnerLine, &side->IslandIntersect},
                  {&side->H1Vertex, &lines->ExtendedInnerLine, &side->PointH1},
                  {&side->NearestOuterVertex, &lines->OuterDefinitionLine, &side->IslandIntersect},
                  {&side->AdditionalLaneVertex, &lines->InnerDefinitionLine, &side->AdditionalLanePoint}};
      for (const auto &ref : refs)
        if (!*ref.vertex) *ref.vertex = NearestPolylineVertex(ref.line, ref.point);
    }
    // The crossover between the entry kerb and the next arm's exit kerb is not stored but for its flag:
    // the markers, and the entry's far arc end, which is the next exit's.
    if (arm->CalculationFlags & kArmCalcCrossoverArc) arm->CrossoverFound = arm->CrossoverArcBuilt = 1;
    const JunctionArm *next = junction->ArmTable[(slot + 1) % arms].Arm;
    if (arm->CrossoverFound && next) {
      const sPoint &end = next->ExitIntersect.OuterArcPoints[1];
      arm->EntryIntersect.FurtherPoint = sPoint{end.x, end.y, 0.0};
    }
  }
  validateLinks();
  return 1;
}

// ---- Look-ups --------------------------------------------------------------------------------------------------------

LibraryStandard *FindJunctionStandardByID(int32_t id, LibraryStandardFile *file) {
  for (LibraryStandard *r = FirstRecord(file); r; r = Next(r))
    if (r->ID == id) return r;
  return nullptr;
}

JunctionStandard *FindJunctionStandardInOpenFiles(const char16_t *guid) {
  return static_cast<JunctionStandard *>(
      FirstInOpenFiles([guid](LibraryStandardFile *f) -> void * { return FindByGUIDInFile(f, guid); }));
}

JunctionStandard *FindJunctionStandardFromGUID(DrawingSettings *settings, const char16_t *guid, int32_t autoload) {
  if (!settings) return nullptr;
  if (JunctionStandard *own = FindByGUIDInFile(settings->JunctionStandardPool, guid)) return own;
  JunctionStandard *found = FindJunctionStandardInOpenFiles(guid);
  if (!found && autoload) {
    AutoloadLibraries(kAutoloadJunctionStandards, 0, 1);
    found = FindJunctionStandardInOpenFiles(guid);
  }
  if (!found) return nullptr;
  JunctionStandard *copy = NewJunctionStandard(JunctionStandardPoolOf(settings), 0, nullptr, settings, found);
  if (copy) MarkPoolCopy(copy, found->Head.Flags);
  return copy;
}

JunctionStandard *FindRoundaboutStandard(LibraryStandardFile *file, const char16_t *fullSource, const char16_t *name) {
  if (!file)
    return static_cast<JunctionStandard *>(FirstInOpenFiles(
        [&](LibraryStandardFile *f) -> void * { return FindRoundaboutStandard(f, fullSource, name); }));
  for (LibraryStandard *r = FirstRecord(file); r; r = Next(r)) {
    if (!IsRoundaboutStandard(r)) continue;
    auto *s = reinterpret_cast<JunctionStandard *>(r);
    if (s->Type != JUNCTION_Roundabout || (r->ParentID != 0 && !r->Parent)) continue;
    if (!Empty(name) && !SameText(r->Name, name)) continue;
    sChar *full = nullptr;
    const bool built = GetRoundaboutStandardFullSource(s, &full, u"|") == 1;
    const bool same = Empty(fullSource) || SameText(full, fullSource);
    DropsChar(&full);
    if (built && same) return s;
  }
  return nullptr;
}

JunctionStandard *GetDefaultJunctionStandard(int32_t structID) {
  GlobalVariables *gv = gGlobals;
  if (!gv || !gv->CurrentSettings.DefaultJunctionStandardFile[0]) return nullptr;
  if (structID <= 0) structID = STRUCTID_JunctionStandard_Roundabout;
  const std::u16string path = gv->CurrentSettings.DefaultJunctionStandardFile;
  auto *file = static_cast<LibraryStandardFile *>(FirstInOpenFiles([&](LibraryStandardFile *f) -> void * {
    return WStrICmp(sCharPtr(f->FilePath), path.c_str()) == 0 ? f : nullptr;
  }));
  if (!file) {
    LibraryStandardFile *read = nullptr;
    HourGlassCursorOn();
    const int32_t result = ReadInJunctionStandardFile(path.c_str(), &read);
    HourGlassCursorOff();
    if (result == 1 && read) {
      file = read;
    } else {
      DropJunctionStandardFile(&read);
      // Without a reader nothing is known of the file: the setting stays for a build that has one.
      if (result == kServiceAbsent) return nullptr;
    }
  }
  if (file) {
    SetCurrentFile(file);
    LibraryStandard *found = FindJunctionStandardByID(gv->CurrentSettings.DefaultJunctionStandardID, file);
    if (found && StructIDOf(found) == structID) return reinterpret_cast<JunctionStandard *>(found);
  }
  // Cleared for good, so that the next request does not look again.
  for (EngineSettings *s : {&gv->CurrentSettings, &gv->StoredSettings}) {
    s->DefaultJunctionStandardID = 0;
    s->DefaultJunctionStandardFile[0] = u'\0';
  }
  PNWritePrivateProfileInt(u"Junction", u"DefaultJunctionStandardID", 0, UserINIFile(gv));
  PNWritePrivateProfileString(u"Junction", u"DefaultJunctionStandardFile", u"", UserINIFile(gv));
  return nullptr;
}

uint32_t JunctionStandardChecksum(const JunctionStandard *standard) {
  if (!standard) return 0;
  uint32_t sum = 0;
  for (sChar *LibraryStandard::*text : kHeadTexts) sum += TextCrc(standard->Head.*text);
  for (auto *v = static_cast<DesignStandard_DesignVehicle *>(standard->DesignVehicles.Vehicles.Head); v;
       v = NextRecord(v)) {
    std::vector<uint8_t> lengths;
    for (int32_t length : {v->OverallWidth, v->FrontOverhang, v->RearOverhang, v->TractorWheelbase,
                           v->TrailerWheelbase, v->KingpinOffset, v->DrawbarLength})
      PutLE(lengths, uint32_t(length), 4);
    sum += Crc(lengths) + TextCrc(v->Name);
  }
  if (standard->Type == JUNCTION_Roundabout && IsRoundaboutStandard(standard)) sum += DesignBlockCrc(standard);
  return sum;
}

JunctionStandard *CopyJunctionStandardToPool(DrawingSettings *settings, LibraryStandardFile *pool,
                                             JunctionStandard *standard) {
  if (!settings || !pool || !standard) return standard;
  // The source path: the names of the ancestors, top first; an ancestor that is no record of a file
  // (struct id below 1000) ends the walk without a top.
  std::u16string path;
  LibraryStandard *top = nullptr;
  int32_t guard = standard->Head.File ? CountLListElements(&standard->Head.File->Records) + 1 : 0;
  for (LibraryStandard *r = &standard->Head; r->Parent && r->ParentID != 0 && guard-- > 0;) {
    r = r->Parent;
    if (StructIDOf(r) < 1000) {
      top = nullptr;
      break;
    }
    top = r;
    if (sCharLen(r->Name) > 0) path = std::u16string(sCharPtr(r->Name)) + (path.empty() ? u"" : u"->") + path;
  }
  const std::u16string name = sCharPtr(standard->Head.Name);
  if (top == &pool->Head || standard->Head.File == pool) {
    ShowLine(u"Junction Standard '" + name + u"' selected from pool");
    return standard;
  }
  const uint32_t sum = JunctionStandardChecksum(standard);
  for (LibraryStandard *r = FirstRecord(pool); r; r = Next(r)) {
    if (!IsStandard(r) || JunctionStandardChecksum(reinterpret_cast<JunctionStandard *>(r)) != sum) continue;
    ShowLine(u"Junction Standard '" + name + u"' already in pool");
    return reinterpret_cast<JunctionStandard *>(r);
  }
  JunctionStandard *copy = NewJunctionStandard(pool, 0, &pool->Head, settings, standard);
  if (!copy) return standard;
  copy->Head.DateStamp = uint32_t(GetDateStamp());
  copy->Head.TimeStamp = uint32_t(GetTimeStamp());
  copy->Head.SourceID = standard->Head.ID;
  copy->Head.Flags &= ~uint32_t(STDFLAG_Restricted);
  MarkPoolCopy(copy, standard->Head.Flags);
  ShowLine(u"Junction Standard '" + name + u"' copied from '" + path + u"' to pool");
  return copy;
}

// ---- Texts --------------------------------------------------------------------------------------------------------------

int32_t GetRoundaboutStandardFullSource(const JunctionStandard *standard, sChar **out, const char16_t *separator) {
  if (!out) return -1;
  DropsChar(out);
  if (!standard) {
    CopyTosChar(SCHAR_TAG, out, u"");
    return -1;
  }
  if (IsUSStandard(standard)) {
    CopyTosChar(SCHAR_TAG, out, kUSFederalHighways);
    return 1;
  }
  for (LibraryStandard *a : Ancestors(&standard->Head)) PrependSource(out, a->Name, separator);
  if (standard->Head.File) PrependSource(out, standard->Head.File->Head.Name, separator);
  return 1;
}

int32_t GetRoundaboutStandardSourceDocument(const JunctionStandard *standard, sChar **out) {
  if (!out) return -1;
  DropsChar(out);
  if (!standard) {
    CopyTosChar(SCHAR_TAG, out, u"");
    return -1;
  }
  if (IsUSStandard(standard))
    CopyTosChar(SCHAR_TAG, out, kUSFederalHighways);
  else if (IsGroup(standard->Head.Parent))
    CopysChars(SCHAR_TAG, out, standard->Head.Parent->Name);
  else if (standard->Head.File)
    CopysChars(SCHAR_TAG, out, standard->Head.File->Head.Name);
  return 1;
}
