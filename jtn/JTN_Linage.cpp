/*
** Road-marking records and standards (records in inc/LIB_JTN.h): the kind table and its look-ups, the
** texts, styles and checks of a marking, the record family (new, copy, free, tidy, re-link) that the
** junction code and the user-interface module call, the line lengths per kind and the solution test.
**
** Surprising on purpose:
**   - The kind table is searched two ways: the plain look-up (a SubType of 0 matches any row of the Type)
**     and the look-up with the Type-only fallback for a SubType that has no row of its own. Styles and
**     hatch styles use the plain one, texts and the per-arm flag the fallback.
**   - Links of a marking (row, junction, arm) never own: they are re-established after a copy or a read.
**     A copy of a marking shares nothing with its source: its six texts and its lines are its own.
**   - GetLinageLineLength stops the whole walk at the first marking of a new kind once its result is
**     full, also when later markings are of kinds it already holds.
**   - The limits of the record check are converted as the marking's own values were (offsets x the
**     drawing-unit factor, Percent x 0.001, angles x pi / 180000), so bound and value share one unit.
*/
#include "inc/LIB_JTN.h"
#include "jtn/JTN_CALC.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_TEXT.h"
#include "dwg/DWG_pline.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <string>

namespace {

constexpr char kOwnSource[] = "jtn/JTN_Linage.cpp";
// The style GetLinageStyle falls back to, so a marking whose kind has no row in the table still
// gets a style ID above 0.
constexpr uint32_t kDebugStyle = 20014;
constexpr int32_t kDisplayTypeChars = 500;
constexpr uint32_t kJunctionMarkingsOn = 0x10;  // Junction::Flags2 and JunctionArm::Flags2

// clang-format off
constexpr LinageTypeRow kTypeTable[kLinageTypeRows] = {
    {2, 0, 1, 0, 20005},       {3, 0, 1, 0, 20004},       {4, 0, 1, 0, 20004},
    {100, 0, 1, 11441, 20050}, {106, 0, 1, 10894, 20073}, {101, 0, 1, 11442, 20051},
    {107, 0, 1, 10895, 20074}, {103, 0, 1, 11443, 20052}, {104, 0, 1, 11444, 20053},
    {105, 0, 1, 11445, 20054}, {110, 0, 1, 11446, 20055}, {111, 0, 1, 11447, 20056},
    {112, 0, 1, 11448, 20057}, {113, 0, 1, 11449, 20058}, {114, 0, 1, 11450, 20059},
    {130, 0, 1, 11451, 20060}, {131, 0, 1, 11452, 20061}, {201, 0, 0, 11453, 20062},
    {202, 0, 0, 11454, 20063}, {203, 0, 0, 11455, 20064}, {205, 0, 1, 11456, 20065},
    {206, 0, 1, 10757, 20078}, {204, 0, 1, 11457, 20066}, {230, 0, 1, 11749, 20079},
    {231, 0, 1, 11751, 20080}, {232, 0, 1, 11750, 20081}, {233, 0, 1, 11752, 20082},
    {234, 0, 1, 11757, 20083}, {235, 0, 1, 11758, 20084}, {204, 101, 0, 11458, 20066},
    {204, 102, 1, 11459, 20067}, {204, 103, 1, 11460, 20067}, {204, 104, 1, 11461, 20069},
    {204, 106, 1, 11462, 20071}, {204, 105, 1, 11463, 20070}, {204, 107, 1, 10893, 20072},
    {204, 121, 1, 10371, 20075}, {204, 123, 1, 10371, 20077}, {104, 100, 1, 0, 20053},
    {203, 100, 0, 0, 20064},   {204, 100, 1, 0, 20064},
};
// clang-format on

// The texts of the check codes 1 to 18 (0: none).
constexpr int32_t kErrorTexts[19] = {0,     11464, 11465, 11466, 11467, 11468, 11469, 11470, 11471, 11472,
                                     11473, 11474, 11475, 11476, 11477, 11478, 0,     0,     11479};

// Counts down the allocations that may still succeed: -1 means no limit, 0 means each further one
// fails, and a positive count drops by one per allocation.
std::atomic<int32_t> gAllocationsLeft{-1};

const char *Tag(const char *file) { return file ? file : kOwnSource; }

// Source of the record memory for markings, lines and standard rows here, so one counter can make
// any of them fail. After SetLinageAllocationFailureAfter(2), two calls go through and the third
// and later ones return null, until the counter is set again.
void *Allocate(int16_t structID, int32_t size, const char *file, int32_t line) {
  int32_t left = gAllocationsLeft.load();
  if (left == 0) return nullptr;
  if (left > 0) gAllocationsLeft.store(left - 1);
  return AllocateMemory(structID, size, Tag(file), line);
}

// The texts a marking owns. NewLinage and DropLinage both walk this list, so a new owned text must
// be added here: left out, a copy would keep the source's pointer and the text would not be freed
// with its marking.
constexpr sChar *MelbrinLinage::*kMarkingTexts[] = {&MelbrinLinage::Name,     &MelbrinLinage::ExtendedName,
                                                    &MelbrinLinage::Reference, &MelbrinLinage::Notes,
                                                    &MelbrinLinage::InfoName,  &MelbrinLinage::Filter};
// The same list for a standard row, walked by NewLinageStandard and FreeRow.
constexpr sChar *DesignStandard_Linage::*kRowTexts[] = {&DesignStandard_Linage::Name, &DesignStandard_Linage::InfoName,
                                                        &DesignStandard_Linage::Filter};

// Frees the texts before the record that holds their pointers. It does not unlink: the row must
// already be out of its list, or never have been in one.
void FreeRow(DesignStandard_Linage *row) {
  for (sChar *DesignStandard_Linage::*text : kRowTexts) DropsChar(&(row->*text));
  RELEASE_RECORD(row);
}

// Copies a text of the user-interface language into a buffer of size characters.
int32_t CoreText(int32_t id, char16_t *text, int32_t size, const char16_t *a1 = nullptr, const char16_t *a2 = nullptr) {
  if (!text || size < 1) return -1;
  // Emptied before the ID is tested, so a text ID of 0 leaves the caller an empty string rather
  // than old contents.
  text[0] = 0;
  if (id < 1) return -1;
  // GetPNCoreString takes the buffer size in bytes while size counts characters of two bytes each,
  // hence the doubling.
  return GetPNCoreString(uint32_t(id), text, size * 2, a1, a2, nullptr, nullptr);
}

}  // namespace

// Any negative count lifts the limit; 0 makes the very next allocation fail.
void SetLinageAllocationFailureAfter(int32_t count) { gAllocationsLeft.store(count < 0 ? -1 : count); }

// ---- The kind table ----------------------------------------------------------------------------------------

const LinageTypeRow *LinageTypeTable() { return kTypeTable; }

// The first match wins, so table order matters: with SubType 0 the general row of 104, 203 and 204
// is found only because it stands before the rows with a SubType. A new row with a SubType must go
// after its Type's 0 row.
const LinageTypeRow *FindLinageTypeRow(int32_t type, int32_t subType) {
  for (const LinageTypeRow &row : kTypeTable)
    if (row.Type == type && (subType == 0 || row.SubType == subType)) return &row;
  return nullptr;
}

// 204/105 finds its own row, while 100/130 has none and gets the row 100/0. An unknown Type still
// gives null.
const LinageTypeRow *FindLinageTypeRowWithFallback(int32_t type, int32_t subType) {
  if (const LinageTypeRow *row = FindLinageTypeRow(type, subType)) return row;
  // Only a SubType of 1 or more falls back; 0 has already matched any row of the Type, and a
  // negative one gives null.
  return subType >= 1 ? FindLinageTypeRow(type, 0) : nullptr;
}

// 1 for kinds made once per arm, 0 for junction-level kinds, and also 0 for a kind not in the
// table. The SubType can change the answer: 204/0 is per arm, 204/101 is not.
int32_t IsLinageTypePerArm(int32_t type, int32_t subType) {
  const LinageTypeRow *row = FindLinageTypeRowWithFallback(type, subType);
  return row ? row->PerArm : 0;
}

// Stores the style it finds in the marking, so the table is consulted only while StyleID is below
// 1, and a later change of Type does not alter a style already set. 100/0 gives 20050; 100/130 has
// no row of its own and gets the fallback 20014.
uint32_t GetLinageStyle(MelbrinLinage *marking) {
  if (!marking) return 0;
  if (int32_t(marking->StyleID) < 1) {
    const LinageTypeRow *row = FindLinageTypeRow(int32_t(marking->Type), int32_t(marking->SubType));
    marking->StyleID = row ? uint32_t(row->StyleID) : 0;
  }
  if (int32_t(marking->StyleID) < 1) marking->StyleID = kDebugStyle;
  return marking->StyleID;
}

int32_t GetLinageTypeText(int32_t type, int32_t subType, char16_t *text, int32_t size) {
  if (!text) return -1;
  if (size >= 1) text[0] = 0;
  const LinageTypeRow *row = FindLinageTypeRowWithFallback(type, subType);
  // The row that was found decides: 104/100 has a row whose TextID is 0, so the result is -1 and
  // an empty text, not the text of 104/0.
  if (!row || row->TextID < 1) return -1;
  return CoreText(row->TextID, text, size) == 1 ? 1 : -1;
}

// ---- Lines ---------------------------------------------------------------------------------------------------

LinagePLine *CopyLinagePLine(const LinagePLine *source, const char *file, int32_t line) {
  // With a null source the new record is returned without line data, which is how callers get an
  // empty line to fill.
  auto *copy = static_cast<LinagePLine *>(Allocate(STRUCTID_sPLine, int32_t(sizeof(LinagePLine)), file, line));
  if (!copy || !source) return copy;
  // Fields are copied one by one and the header is left out, so the copy does not take over the
  // source's list links.
  copy->Flags = source->Flags;
  copy->HatchStyle = source->HatchStyle;
  copy->HatchShadeFactor = source->HatchShadeFactor;
  copy->HatchOffsetAngle = source->HatchOffsetAngle;
  if (CopyListStructsPline(&copy->pLine, &source->pLine, Tag(file), line, false) != 1) {
    // Also frees any vertices copied before the failure.
    DropLinagePLine(copy);
    return nullptr;
  }
  return copy;
}

// Appends to whatever the target list holds. On failure the lines copied so far stay there for the
// caller to free; NewLinage does so by dropping the whole marking.
int32_t CopyLinagePLineList(LinkedList *to, const LinkedList *from) {
  if (!to || !from) return -1;
  for (auto *l = static_cast<const LinagePLine *>(from->Head); l; l = static_cast<const LinagePLine *>(l->Header.Next)) {
    LinagePLine *copy = CopyLinagePLine(l, nullptr, __LINE__);
    if (!copy) return -1;
    AddToLList(copy, to);
  }
  return 1;
}

// The line must not be null. It may be in a list or not: it is unlinked first, while its header is
// still valid, so a walk over that list must fetch the next line beforehand.
void DropLinagePLine(LinagePLine *line) {
  if (line->Header.OwnerList) RemoveFromList(line);
  DropsPLineVertexList(&line->pLine);
  RELEASE_RECORD(line);
}

// Each drop unlinks the head, which moves the next line up until the list is empty. The marking
// itself stays and can take new lines, as the calculation does when it rebuilds them.
void DropLinagePLines(MelbrinLinage *marking) {
  if (!marking) return;
  while (auto *line = static_cast<LinagePLine *>(marking->Lines.Head)) DropLinagePLine(line);
  marking->Lines = LinkedList{};
}

// ---- Markings --------------------------------------------------------------------------------------------------

int32_t DropLinage(MelbrinLinage *marking, const char *, int32_t) {
  // A null marking counts as success, so cleanup code may call this without a test.
  if (!marking) return 1;
  // Unlinking comes first because it needs the record's links; the texts and lines go next, as
  // they are reached only through the record.
  if (marking->Header.OwnerList) RemoveFromList(marking);
  for (sChar *MelbrinLinage::*text : kMarkingTexts) DropsChar(&(marking->*text));
  DropLinagePLines(marking);
  RELEASE_RECORD(marking);
  return 1;
}

// Frees each marking with its texts and lines and leaves an empty list that can be used again.
// Unlike DropLinage, null is an error here.
int32_t DropLinageList(LinkedList *list, const char *file, int32_t line) {
  if (!list) return -1;
  while (auto *marking = static_cast<MelbrinLinage *>(list->Head)) DropLinage(marking, file, line);
  *list = LinkedList{};
  return 1;
}

// The result is 1 with the new marking in out, or -1 with out set to null when out was given. The
// new marking is in no list: the caller adds it to one or drops it.
int32_t NewLinage(MelbrinLinage **out, const MelbrinLinage *copy, const char *file, int32_t line) {
  if (!out) return -1;
  *out = nullptr;
  auto *m = static_cast<MelbrinLinage *>(Allocate(STRUCTID_Linage, int32_t(sizeof(MelbrinLinage)), file, line));
  if (!m) return -1;
  if (copy) {
    CopyListStruct(m, copy);
    // What the body copy shares with the source is the source's: given up, then made anew.
    for (sChar *MelbrinLinage::*text : kMarkingTexts) m->*text = nullptr;
    // Both the texts and the lines are detached before the first copy is tried, because DropLinage
    // on failure frees whatever the record names and would otherwise free the source's data.
    m->Lines = LinkedList{};
    bool ok = true;
    // After the first failed text, ok stays false and the remaining texts are not tried; they are
    // still null when the marking is dropped.
    for (sChar *MelbrinLinage::*text : kMarkingTexts)
      ok = ok && CopysChars(Tag(file), line, &(m->*text), copy->*text) == 1;
    if (!ok || CopyLinagePLineList(&m->Lines, &copy->Lines) != 1) {
      DropLinage(m, file, line);
      return -1;
    }
  }
  *out = m;
  return 1;
}

// Appends the copies in source order. A failure empties the whole target list, including markings
// it held before the call, so pass an empty one.
int32_t CloneLinageList(LinkedList *to, const LinkedList *from, const char *file, int32_t line) {
  if (!to || !from) return -1;
  for (auto *m = static_cast<const MelbrinLinage *>(from->Head); m; m = static_cast<const MelbrinLinage *>(m->Header.Next)) {
    MelbrinLinage *copy = nullptr;
    if (NewLinage(&copy, m, file, line) != 1) {
      DropLinageList(to, file, line);
      return -1;
    }
    AddToLList(copy, to);
  }
  return 1;
}

// SubEntityID holds the arm index, so the arm is found again in the new junction; a negative index
// marks a junction-level marking without an arm. LinkedStandard is not touched here:
// ValidateLinagePointers sets it.
void RelinkLinage(MelbrinLinage *marking, Junction *junction) {
  if (!marking || !junction) return;
  marking->LinkedJunction = junction;
  marking->EntityID = uint32_t(junction->HostData.ID);
  marking->LinkedArm = marking->SubEntityID >= 0 ? FindJunctionArmByIndex(junction, marking->SubEntityID, false) : nullptr;
}

int32_t CloneJunctionLinage(Junction *target, const Junction *source) {
  if (!IsJunctionObject(target) || !IsJunctionObject(source)) return -1;
  // The target holds no markings of its own: what its list names is the source's.
  target->Linage.Markings = LinkedList{};
  // On failure CloneLinageList has already emptied the target's list, so no half-copied set
  // remains.
  if (CloneLinageList(&target->Linage.Markings, &source->Linage.Markings, kOwnSource, __LINE__) != 1) return -1;
  for (auto *m = static_cast<MelbrinLinage *>(target->Linage.Markings.Head); m; m = NextRecord(m))
    RelinkLinage(m, target);
  return 1;
}

int32_t DropJunctionLinage(Junction *junction) {
  if (!junction) return -1;
  return DropLinageList(&junction->Linage.Markings, kOwnSource, __LINE__);
}

// Selects by the LinkedArm pointer, not by SubEntityID, so links must be up to date when this is
// called. Junction-level markings have no arm and stay.
int32_t DropArmLinage(Junction *junction, JunctionArm *arm) {
  if (!junction || !arm) return -1;
  for (auto *m = static_cast<MelbrinLinage *>(junction->Linage.Markings.Head); m;) {
    // Fetched first, because the drop frees the record that holds the link.
    MelbrinLinage *next = NextRecord(m);
    if (m->LinkedArm == arm) DropLinage(m, kOwnSource, __LINE__);
    m = next;
  }
  return 1;
}

// Changes the vertices in place, so applying the same matrix twice moves the lines twice.
int32_t TransformLinage(Junction *junction, const sMatrix *matrix) {
  if (!matrix || IsValidJunction(junction, true) != 1) return -1;
  for (auto *m = static_cast<MelbrinLinage *>(junction->Linage.Markings.Head); m; m = NextRecord(m))
    for (auto *l = static_cast<LinagePLine *>(m->Lines.Head); l; l = NextRecord(l)) TransformsPLine(matrix, &l->pLine);
  return 1;
}

// Run this after rows or markings were copied, read or removed. Row links are renewed for any
// junction record, while junction and arm links are renewed only when IsJunctionObject accepts it.
int32_t ValidateLinagePointers(Junction *junction) {
  if (!junction) return -1;
  const bool relink = IsJunctionObject(junction);
  const JunctionStandard *standard = junction->Standard;
  for (auto *m = static_cast<MelbrinLinage *>(junction->Linage.Markings.Head); m; m = NextRecord(m)) {
    if (relink) RelinkLinage(m, junction);
    // Cleared before the search, so a marking whose row no longer exists ends with null instead of
    // an old pointer; CheckLinageRecord reports that as code 18.
    m->LinkedStandard = nullptr;
    for (auto *row = standard ? static_cast<DesignStandard_Linage *>(standard->Linage.Markings.Head) : nullptr; row;
         row = NextRecord(row))
      if (row->ID == m->StandardID && row->Type == m->Type && row->SubType == m->SubType) {
        m->LinkedStandard = row;
        break;
      }
  }
  return 1;
}

// ---- Standard rows ---------------------------------------------------------------------------------------------

int32_t NewLinageStandard(DesignStandard_Linage **out, const DesignStandard_Linage *copy, const char *file,
                          int32_t line) {
  if (!out) return -1;
  *out = nullptr;
  auto *row = static_cast<DesignStandard_Linage *>(
      Allocate(STRUCTID_DesignStandard_Linage, int32_t(sizeof(DesignStandard_Linage)), file, line));
  if (!row) return -1;
  if (copy) {
    CopyListStruct(row, copy);
    // All texts are cleared before the first is copied, so FreeRow after a failure cannot free a
    // text of the source row.
    for (sChar *DesignStandard_Linage::*text : kRowTexts) row->*text = nullptr;
    for (sChar *DesignStandard_Linage::*text : kRowTexts)
      if (CopysChars(Tag(file), line, &(row->*text), copy->*text) != 1) {
        FreeRow(row);
        return -1;
      }
  }
  *out = row;
  return 1;
}

int32_t DropLinageStandard(DesignStandard_Linage *row, const char *, int32_t) {
  // A record of another StructID is left alone, neither unlinked nor freed, and the result is
  // still 1.
  if (!row || row->Header.StructID != STRUCTID_DesignStandard_Linage) return 1;
  if (row->Header.OwnerList) RemoveFromList(row);
  FreeRow(row);
  return 1;
}

int32_t DropLinageStandardList(LinkedList *rows, const char *, int32_t) {
  if (!rows) return 1;
  while (auto *row = static_cast<DesignStandard_Linage *>(rows->Head)) {
    // Unlinked before the type test: a foreign record is not freed, but it must leave the list or
    // the loop would never end.
    RemoveFromList(row);
    if (row->Header.StructID == STRUCTID_DesignStandard_Linage) FreeRow(row);
  }
  *rows = LinkedList{};
  return 1;
}

// As with markings, a failed copy empties the target list completely, earlier rows included.
int32_t CloneLinageStandardList(LinkedList *to, LinkedList *from, const char *file, int32_t line) {
  if (!to || !from) return -1;
  for (auto *row = static_cast<DesignStandard_Linage *>(from->Head); row; row = NextRecord(row)) {
    DesignStandard_Linage *copy = nullptr;
    if (NewLinageStandard(&copy, row, file, line) != 1) {
      DropLinageStandardList(to, file, line);
      return -1;
    }
    AddToLList(copy, to);
  }
  return 1;
}

int32_t CloneLinageStandard(DesignStandard_JunctionLinage *to, DesignStandard_JunctionLinage *from) {
  if (!to || !from) return -1;
  // The flags are taken over before the rows are copied, so they are already changed if the copy
  // fails.
  to->Flags = from->Flags;
  return CloneLinageStandardList(&to->Markings, &from->Markings, kOwnSource, __LINE__);
}

// Removes the rows flagged LINAGE_TidyUp, which the calculation skips as well. Markings are not
// updated here, so their LinkedStandard needs ValidateLinagePointers afterwards.
int32_t TidyUpLinageStandard(DesignStandard_JunctionLinage *block, const char *file, int32_t line) {
  if (!block) return -1;
  for (auto *row = static_cast<DesignStandard_Linage *>(block->Markings.Head); row;) {
    DesignStandard_Linage *next = NextRecord(row);
    if (row->Flags & LINAGE_TidyUp)
      DropLinageStandard(row, file, line);
    else
      row->Flags &= ~uint32_t(LINAGE_TidyUp);
    row = next;
  }
  return 1;
}

// ---- Reports and checks -------------------------------------------------------------------------------------------

int32_t IsLinageSolutionSupported(MelbrinCadEntity *junction) {
  if (!junction || !junction->HostData.Settings) return -1;
  const int32_t solution = junction->HostData.Settings->LinageSolution;
  // Without globals the host kind counts as 0, which allows solution 0 only; kinds 1 and 6 allow
  // solution 2 as well.
  const int32_t host = gGlobals ? gGlobals->HostKind : 0;
  if (host == 1 || host == 6) return solution == 0 || solution == 2 ? 1 : -1;
  return solution == 0 ? 1 : -1;
}

// Sums the line lengths per (Type, SubType) into out and returns the number of entries filled. A
// null arm takes in the markings of all arms and of the junction itself.
int32_t GetLinageLineLength(Junction *junction, JunctionArm *arm, LinageLength *out, uint16_t capacity) {
  if (!junction || !out || !capacity || !(junction->Flags2 & kJunctionMarkingsOn)) return 0;
  int32_t filled = 0;
  for (auto *m = static_cast<MelbrinLinage *>(junction->Linage.Markings.Head); m; m = NextRecord(m)) {
    if (arm && m->SubEntityID != arm->ArmIndex) continue;
    if (!(m->Flags & LINAGE_Enabled)) continue;
    // The arm has its own switch beside the junction's; markings without an arm depend on the
    // junction's alone.
    if (m->LinkedArm && !(m->LinkedArm->Flags2 & kJunctionMarkingsOn)) continue;
    LinageLength *entry = nullptr;
    for (int32_t i = 0; i < filled; ++i)
      if (out[i].Type == m->Type && out[i].SubType == m->SubType) entry = &out[i];
    if (!entry) {
      if (filled >= int32_t(capacity)) break;
      entry = &out[filled++];
      entry->Type = m->Type;
      entry->SubType = m->SubType;
      // Set to zero because out comes from the caller uninitialised as far as this walk knows. A
      // marking without lines still takes an entry, with length 0.
      entry->Length = 0.0;
      GetLinageTypeText(int32_t(m->Type), int32_t(m->SubType), entry->TypeText, kLinageTypeTextChars);
    }
    for (auto *l = static_cast<const LinagePLine *>(m->Lines.Head); l; l = static_cast<const LinagePLine *>(l->Header.Next))
      entry->Length += sPLineLength(&l->pLine, nullptr);
  }
  return filled;
}

// Returns the code of the first failed test, or 0, so later problems stay hidden until earlier
// ones are solved. The standard link is tested first because the limits below are read from that
// row.
int32_t CheckLinageRecord(const MelbrinLinage *marking) {
  if (!marking || !marking->LinkedStandard) return 18;
  if (marking->Type < 1 || marking->Type > 236) return 1;
  if (marking->SubType > 138) return 2;
  if (marking->EntityLevel > 3) return 3;
  if (!marking->LinkedJunction) return 4;
  if (marking->StandardID == 0) return 6;
  // Without settings the limits are not tested, and the record passes with 0.
  if (!marking->LinkedJunction->HostData.Settings) return 0;
  const DesignStandard_Linage *row = marking->LinkedStandard;
  const double f = JunctionUnitFactor(marking->LinkedJunction);
  // Row angles are in thousandths of a degree: 90000 becomes pi / 2.
  const double angle = std::numbers::pi / 180000.0;
  // One value with its bounds: belowCode is reported under the minimum and belowCode + 1 over the
  // maximum, so Percent uses 8 and 9 and AngularOffset 14 and 15.
  struct Limit {
    const DesignStandardsValue *bounds;
    double value;
    double scale;
    int32_t belowCode;
  };
  const Limit limits[] = {{&row->Percent, marking->Percent, 0.001, 8},
                          {&row->LongitudinalOffset, marking->LongitudinalOffset, f, 10},
                          {&row->LateralOffset, marking->LateralOffset, f, 12},
                          {&row->AngularOffset, marking->AngularOffset, angle, 14}};
  for (const Limit &l : limits) {
    double bound = 0.0;
    // A bound the row does not supply is not tested, and a value equal to its bound passes. With a
    // Percent minimum of 500 the bound is 0.5, so 0.4 gives code 8.
    if (GetDesignStandardsValue(row, l.bounds, DSV_Min, &bound, &l.scale) == 1 && l.value < bound) return l.belowCode;
    if (GetDesignStandardsValue(row, l.bounds, DSV_Max, &bound, &l.scale) == 1 && l.value > bound)
      return l.belowCode + 1;
  }
  return 0;
}

bool GetLinageErrorText(int32_t code, char16_t *text, int32_t size) {
  if (text && size >= 1) text[0] = 0;
  // The range test must come before the table is indexed. Codes 16 and 17 have no text and give
  // false, as does a null buffer.
  if (code < 1 || code > 18 || kErrorTexts[code] == 0 || !text) return false;
  return CoreText(kErrorTexts[code], text, size) == 1;
}

// Builds "junction - arm - name [kind]", leaving out the arm part for a junction-level marking. A
// kind without a text leaves empty brackets.
int32_t GetLinageDisplayName(const MelbrinLinage *marking, char16_t *text, int32_t size) {
  if (!marking || !text || size < 1) return -1;
  std::u16string kind(kDisplayTypeChars, u'\0');
  GetLinageTypeText(int32_t(marking->Type), int32_t(marking->SubType), kind.data(), kDisplayTypeChars);
  // The string was made at full buffer length, so it is cut at the first terminator; otherwise the
  // padding would end up inside the name.
  kind.resize(std::char_traits<char16_t>::length(kind.c_str()));
  const char16_t *junction = marking->LinkedJunction ? sCharPtr(marking->LinkedJunction->HostData.Title) : u"";
  std::u16string name = std::u16string(junction) + u" - ";
  if (marking->LinkedArm) name += std::u16string(sCharPtr(marking->LinkedArm->Name)) + u" - ";
  name += std::u16string(sCharPtr(marking->Name)) + u" [" + kind + u"]";
  // One place is kept for the terminator: with size 10, at most 9 characters are copied and the
  // rest is cut without an error.
  const size_t n = std::min(name.size(), size_t(size - 1));
  name.copy(text, n);
  text[n] = 0;
  return 1;
}
