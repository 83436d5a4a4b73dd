/*
** Memory of the visibility records: checks and design standards made, copied, cloned, freed, tidied,
** found and named (see VIZ_Memory.h).
**
** A failed clone frees only what it appended: the destination's own checks stay (a clone target is
** empty where the system clones, so this agrees with freeing the whole list there).
*/
#include "viz/VIZ_Memory.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_pline.h"
#include "inc/LIB_JTN.h"
#include "inc/StructIDs.h"
#include "platform/win/WinString.h"

#include <algorithm>

namespace {

constexpr const char *kSource = __FILE__;
// The joined name is cut to this many units before it is copied out.
constexpr int32_t kVisibilityNameMaxChars = 250;

// The allocation tag: the caller's, or this module's own when none is given.
void *AllocateTagged(int16_t structID, int32_t size, const char *file, int32_t line, int32_t ownLine) {
  if (!file || line < 0) return AllocateMemory(structID, size, kSource, ownLine);
  return AllocateMemory(structID, size, file, line);
}

// Frees the polyline records of a list with their polylines and empties it.
void DropPolylineRecordList(LinkedList *list) {
  while (auto *record = static_cast<DwgEntityPLine *>(list->Head)) {
    RemoveFromList(record);
    DropsPLineVertexList(&record->PLine);
    RELEASE_RECORD(record);
  }
  InitalizeLList(list);
}

// Appends to destination a new 834 record with a copied polyline for every record of source. -1 when
// memory runs out (what was appended stays, for the caller to free).
int32_t CopyPolylineRecordList(LinkedList *destination, const LinkedList *source) {
  for (auto *from = static_cast<const DwgEntityPLine *>(source->Head); from; from = NextRecord(from)) {
    auto *copy = static_cast<DwgEntityPLine *>(ALLOCATE_RECORD(STRUCTID_DwgEntityPLine, int32_t(sizeof(DwgEntityPLine))));
    if (!copy) return -1;
    AddToLList(copy, destination);
    if (CopysPline(&copy->PLine, &from->PLine, kSource, __LINE__, false, nullptr, nullptr) != 1) return -1;
  }
  return 1;
}

void FreeVisibility(MelbrinVisibility *record) {
  ReleaseVisibility(record);
  RELEASE_RECORD(record);
}

void FreeVisibilityStandard(DesignStandard_Visibility *record) {
  DropsChar(&record->Name);
  DropsChar(&record->Notes);
  RELEASE_RECORD(record);
}

bool IsErased(const void *entity) { return IsMelbrinCadEntityErasedInHost(const_cast<void *>(entity)) == 1; }

}  // namespace

bool IsVisibilityRecord(const void *record) {
  if (!record) return false;
  const int16_t id = RecordHeader(record)->StructID;
  return id == STRUCTID_Visibility || id == STRUCTID_JunctionVisibility;
}

bool IsVisibilityStandardRecord(const void *record) {
  if (!record) return false;
  const int16_t id = RecordHeader(record)->StructID;
  return id == STRUCTID_DesignStandard_Visibility || id == STRUCTID_DesignStandard_JunctionVisibility;
}

// ---- Checks ------------------------------------------------------------------------------------------

int32_t NewVisibility(void **record, int16_t structID, const void *source, const char *sourceFile,
                      int32_t sourceLine) {
  if (!record) return -1;
  *record = nullptr;
  if (structID != STRUCTID_Visibility && structID != STRUCTID_JunctionVisibility) return -1;
  auto *check = static_cast<MelbrinVisibility *>(
      AllocateTagged(structID, int32_t(sizeof(MelbrinVisibility)), sourceFile, sourceLine, __LINE__));
  if (!check) return -1;
  if (source) {
    const auto *from = static_cast<const MelbrinVisibility *>(source);
    CopyListStruct(check, from);
    // The whole-record copy shares the source's texts, chains and owned copy: each is given its own or
    // reset before the deep copies, so that a failure part-way never frees what the source owns.
    InitalizeLList(&check->SplayLineList);
    InitalizeLList(&check->VisibilityAreaList);
    check->JunctionPtr = nullptr;
    check->Arm = nullptr;
    check->OwnedStandard = nullptr;
    CopyListStructsChars(kSource, __LINE__, &check->Name, from->Name);
    CopyListStructsChars(kSource, __LINE__, &check->Notes, from->Notes);
    const bool copied = CopyPolylineRecordList(&check->SplayLineList, &from->SplayLineList) == 1 &&
                        CopyPolylineRecordList(&check->VisibilityAreaList, &from->VisibilityAreaList) == 1;
    if (!copied) {
      FreeVisibility(check);
      return -1;
    }
  }
  *record = check;
  return 1;
}

int32_t CloneVisibility(Junction *to, const Junction *from) {
  if (!to || !from || IsErased(to)) return -1;
  LinkedList *list = &to->HostData.Visibility;
  void *keptTail = list->Tail;
  for (const void *v = from->HostData.Visibility.Head; v; v = RecordHeader(v)->Next) {
    void *copy = nullptr;
    if (NewVisibility(&copy, RecordHeader(v)->StructID, v, kSource, __LINE__) != 1) {
      // Only this call's copies go: those after the tail the destination had.
      void *first = keptTail ? RecordHeader(keptTail)->Next : list->Head;
      while (first) {
        void *next = RecordHeader(first)->Next;
        RemoveFromList(first);
        FreeVisibility(static_cast<MelbrinVisibility *>(first));
        first = next;
      }
      return -1;
    }
    AddToLList(copy, list);
  }
  return 1;
}

int32_t ReleaseVisibility(MelbrinVisibility *record) {
  if (!record) return -1;
  DropsChar(&record->Name);
  DropsChar(&record->Notes);
  if (record->OwnedStandard) FreeVisibilityStandard(record->OwnedStandard);
  record->OwnedStandard = nullptr;
  record->Standard = nullptr;
  DropPolylineRecordList(&record->SplayLineList);
  DropPolylineRecordList(&record->VisibilityAreaList);
  return 1;
}

int32_t DropVisibilityList(LinkedList *list) {
  if (!list) return -1;
  while (void *record = list->Head) {
    RemoveFromList(record);
    FreeVisibility(static_cast<MelbrinVisibility *>(record));
  }
  InitalizeLList(list);
  return 1;
}

int32_t DropVisibility(Junction *junction) {
  if (!junction || IsErased(junction)) return -1;
  return DropVisibilityList(&junction->HostData.Visibility);
}

int32_t GetVisibilityName(const Junction *junction, const MelbrinVisibility *check, char16_t *out, int32_t length) {
  if (!junction || !check || !out || length < 1) return -1;
  char16_t joined[kVisibilityNameMaxChars + 1];
  WFormat(joined, kVisibilityNameMaxChars + 1, u"%ls-%ls", sCharPtr(junction->HostData.Title), sCharPtr(check->Name));
  size_t whole = WStrLen(joined);
  // The 250-unit cut of the formatter may itself have parted a surrogate pair.
  if (whole > 0 && joined[whole - 1] >= 0xD800 && joined[whole - 1] <= 0xDBFF) --whole;
  const size_t kept = WStrCutLength(joined, whole, size_t(length));
  std::copy(joined, joined + kept, out);
  out[kept] = u'\0';
  return 1;
}

// ---- Standards ---------------------------------------------------------------------------------------

int32_t NewVisibilityStandard(void **record, int16_t structID, const void *source, const char *sourceFile,
                              int32_t sourceLine) {
  if (!record) return -1;
  *record = nullptr;
  if (structID != STRUCTID_DesignStandard_Visibility && structID != STRUCTID_DesignStandard_JunctionVisibility)
    return -1;
  auto *standard = static_cast<DesignStandard_Visibility *>(
      AllocateTagged(structID, int32_t(sizeof(DesignStandard_Visibility)), sourceFile, sourceLine, __LINE__));
  if (!standard) return -1;
  if (source) {
    const auto *from = static_cast<const DesignStandard_Visibility *>(source);
    CopyListStruct(standard, from);
    CopyListStructsChars(kSource, __LINE__, &standard->Name, from->Name);
    CopyListStructsChars(kSource, __LINE__, &standard->Notes, from->Notes);
  }
  *record = standard;
  return 1;
}

int32_t CopyVisibilityStandardList(LinkedList *destination, const LinkedList *source) {
  if (!destination || !source) return -1;
  for (const void *s = source->Head; s; s = RecordHeader(s)->Next) {
    void *copy = nullptr;
    if (!IsVisibilityStandardRecord(s) ||
        NewVisibilityStandard(&copy, RecordHeader(s)->StructID, s, kSource, __LINE__) != 1) {
      DropVisibilityStandardList(destination);
      return -1;
    }
    AddToLList(copy, destination);
  }
  return 1;
}

int32_t DropVisibilityStandard(DesignStandard_Visibility *record) {
  if (!IsVisibilityStandardRecord(record)) return -1;
  FreeVisibilityStandard(record);
  return 1;
}

int32_t DropVisibilityStandardList(LinkedList *list) {
  if (!list) return -1;
  while (void *record = list->Head) {
    RemoveFromList(record);
    if (IsVisibilityStandardRecord(record)) FreeVisibilityStandard(static_cast<DesignStandard_Visibility *>(record));
  }
  InitalizeLList(list);
  return 1;
}

int32_t TidyUpVisibilityStandardList(LinkedList *list, int32_t mode) {
  if (!list) return -1;
  void *record = list->Head;
  while (record) {
    void *next = RecordHeader(record)->Next;
    if (IsVisibilityStandardRecord(record)) {
      auto *standard = static_cast<DesignStandard_Visibility *>(record);
      if (standard->Flags & kVisibilityStandardTidyMark) {
        if (mode & kVisibilityStandardTidyMark) {
          RemoveFromList(standard);
          FreeVisibilityStandard(standard);
        } else {
          standard->Flags &= ~kVisibilityStandardTidyMark;
        }
      }
    }
    record = next;
  }
  return 1;
}

int32_t FindVisibilityStandard(int32_t id, int32_t structID, const LinkedList *list, DesignStandard_Visibility **out) {
  if (!list) return -1;
  for (const void *r = list->Head; r; r = RecordHeader(r)->Next) {
    const StructHeader *header = RecordHeader(r);
    if ((structID == 0 || header->StructID == structID) && IsVisibilityStandardRecord(r) &&
        static_cast<const DesignStandard_Visibility *>(r)->ID == id) {
      if (out) *out = const_cast<DesignStandard_Visibility *>(static_cast<const DesignStandard_Visibility *>(r));
      return 1;
    }
    if (header->Next == r) break;  // a record that links to itself ends the walk
  }
  return -1;
}
