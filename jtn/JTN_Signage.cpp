/*
** Sign records and standards (records in inc/LIB_JTN.h): the record family (new, copy, clone, free, tidy),
** the re-link of a location and its plates to their junction and arm, and the look-up of a location by
** its identifier.
**
** Surprising on purpose:
**   - A copy of a location or a sign shares nothing with its source but the standard it was made from
**     (a reference): texts and the sign list are its own. Junction, arm and location links are re-linked
**     by whoever lists the copy.
**   - The standard drop functions leave a record of another struct id alone (the lists they walk are
**     filled by stream readers and the user-interface module).
*/
#include "jtn/JTN_Signage.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"

#include <atomic>

namespace {

// Names this module as the owner of an allocation when the caller passes no file; Tag makes that
// choice for records and texts alike.
constexpr char kOwnSource[] = "..\\jtn\\JTN_Signage";

// Number of record allocations still allowed to succeed. -1 means no limit; once it reaches 0 it
// stays there, and every later Allocate returns null until SetSignageAllocationFailureAfter sets
// it again.
std::atomic<int32_t> gAllocationsLeft{-1};

const char *Tag(const char *file) { return file ? file : kOwnSource; }

// Record memory in this file comes from here, so the countdown reaches the failure path of each
// New function. With the counter at 2, two calls succeed and leave 1 and then 0, and the third
// returns null. Texts are made by CopysChars and are not counted.
void *Allocate(int16_t structID, int32_t size, const char *file, int32_t line) {
  int32_t left = gAllocationsLeft.load();
  if (left == 0) return nullptr;
  if (left > 0) gAllocationsLeft.store(left - 1);
  return AllocateMemory(structID, size, Tag(file), line);
}

// CopyTexts and DropTexts know a record's texts only through these tables. A new sChar field must
// be added to its table, or a copy would keep pointing at the source's text and the drop would not
// free it.
constexpr sChar *MelbrinSignage::*kSignTexts[] = {
    &MelbrinSignage::Name,      &MelbrinSignage::Notes,     &MelbrinSignage::Reference, &MelbrinSignage::BlockName,
    &MelbrinSignage::ExtendedName, &MelbrinSignage::ExtraText, &MelbrinSignage::BlockFolder};
constexpr sChar *MelbrinSignageLocation::*kLocationTexts[] = {&MelbrinSignageLocation::Name,
                                                               &MelbrinSignageLocation::Reference};
constexpr sChar *DesignStandard_Signage::*kSignStandardTexts[] = {
    &DesignStandard_Signage::Name, &DesignStandard_Signage::BlockName, &DesignStandard_Signage::ExtraText,
    &DesignStandard_Signage::BlockFolder};

template <typename R, size_t N>
void DropTexts(R *record, sChar *R::*const (&texts)[N]) {
  for (sChar *R::*text : texts) DropsChar(&(record->*text));
}

// After a byte copy: the copy's texts are given up (they are the source's) and made anew.
template <typename R, size_t N>
bool CopyTexts(R *to, const R *from, sChar *R::*const (&texts)[N], const char *file, int32_t line) {
  // All the pointers are cleared before the first copy is made. If a copy then fails, the later
  // texts are null, and the caller's clean-up cannot free texts that belong to the source.
  for (sChar *R::*text : texts) to->*text = nullptr;
  bool ok = true;
  for (sChar *R::*text : texts) ok = ok && CopysChars(Tag(file), line, &(to->*text), from->*text) == 1;
  return ok;
}

// Takes the record out of its list if it has one, then frees it without looking at its struct id.
// The check of the id lies in DropSignageStandard, so callers here must be sure of the type.
void FreeSignStandard(DesignStandard_Signage *standard) {
  if (standard->Header.OwnerList) RemoveFromList(standard);
  DropTexts(standard, kSignStandardTexts);
  RELEASE_RECORD(standard);
}

}  // namespace

// Any negative count lifts the limit, and 0 makes the very next record allocation fail.
void SetSignageAllocationFailureAfter(int32_t count) { gAllocationsLeft.store(count < 0 ? -1 : count); }

// ---- Drawing records -------------------------------------------------------------------------------------

int32_t NewSignage(MelbrinSignage **out, int16_t structID, const MelbrinSignage *copy, const char *file,
                   int32_t line) {
  // Each failure after this check leaves *out null, because the new record is handed over only
  // when its texts are complete.
  if (!out) return -1;
  *out = nullptr;
  auto *sign = static_cast<MelbrinSignage *>(Allocate(structID, int32_t(sizeof(MelbrinSignage)), file, line));
  if (!sign) return -1;
  if (copy) {
    CopyListStruct(sign, copy);
    if (!CopyTexts(sign, copy, kSignTexts, file, line)) {
      DropSignage(sign, file, line);
      return -1;
    }
  }
  *out = sign;
  return 1;
}

// Makes a location and, when given a source, copies its texts and then each sign through
// NewSignage. The result is in no list and its links are not set here; the caller does both, as
// CloneJunctionSignage shows.
int32_t NewSignageLocation(MelbrinSignageLocation **out, int16_t structID, const MelbrinSignageLocation *copy,
                           const char *file, int32_t line) {
  if (!out) return -1;
  *out = nullptr;
  auto *location = static_cast<MelbrinSignageLocation *>(
      Allocate(structID, int32_t(sizeof(MelbrinSignageLocation)), file, line));
  if (!location) return -1;
  if (copy) {
    CopyListStruct(location, copy);
    // Must come before anything that can fail: the copied list head still refers to the source's
    // signs, and DropSignageLocation on the error path would free them.
    location->Signs = LinkedList{};
    bool ok = CopyTexts(location, copy, kLocationTexts, file, line);
    // Skipped altogether when the texts failed, and left at the first sign that fails. The signs
    // listed so far belong to the new location and are freed with it.
    for (auto *s = static_cast<const MelbrinSignage *>(copy->Signs.Head); ok && s; s = NextRecord(s)) {
      MelbrinSignage *sign = nullptr;
      ok = NewSignage(&sign, s->Header.StructID, s, file, line) == 1;
      if (ok) AddToLList(sign, &location->Signs);
    }
    if (!ok) {
      DropSignageLocation(location, file, line);
      return -1;
    }
  }
  *out = location;
  return 1;
}

int32_t DropSignage(MelbrinSignage *sign, const char *, int32_t) {
  if (!sign) return -1;
  // Freeing a record still in a list would leave the list pointing at freed memory.
  if (sign->Header.OwnerList) RemoveFromList(sign);
  DropTexts(sign, kSignTexts);
  RELEASE_RECORD(sign);
  return 1;
}

int32_t DropSignageLocation(MelbrinSignageLocation *location, const char *file, int32_t line) {
  if (!location) return -1;
  if (location->Header.OwnerList) RemoveFromList(location);
  DropTexts(location, kLocationTexts);
  // The location owns its signs. Each one is unlinked before it is freed, so Head moves on every
  // turn and the loop ends.
  while (auto *sign = static_cast<MelbrinSignage *>(location->Signs.Head)) {
    RemoveFromList(sign);
    DropSignage(sign, file, line);
  }
  location->Signs = LinkedList{};
  RELEASE_RECORD(location);
  return 1;
}

// ---- Standards --------------------------------------------------------------------------------------------

int32_t NewSignageStandard(DesignStandard_Signage **out, int16_t structID, const DesignStandard_Signage *copy,
                           const char *file, int32_t line) {
  if (!out) return -1;
  *out = nullptr;
  auto *standard =
      static_cast<DesignStandard_Signage *>(Allocate(structID, int32_t(sizeof(DesignStandard_Signage)), file, line));
  if (!standard) return -1;
  if (copy) {
    CopyListStruct(standard, copy);
    if (!CopyTexts(standard, copy, kSignStandardTexts, file, line)) {
      FreeSignStandard(standard);
      return -1;
    }
  }
  *out = standard;
  return 1;
}

int32_t NewSignageLocationStandard(DesignStandard_SignageLocation **out, int16_t structID,
                                   const DesignStandard_SignageLocation *copy, const char *file, int32_t line) {
  if (!out) return -1;
  *out = nullptr;
  auto *standard = static_cast<DesignStandard_SignageLocation *>(
      Allocate(structID, int32_t(sizeof(DesignStandard_SignageLocation)), file, line));
  if (!standard) return -1;
  if (copy) {
    CopyListStruct(standard, copy);
    // Name and Signs still refer to the source's data after the copy, so both are cleared before
    // either is rebuilt.
    standard->Name = nullptr;
    standard->Signs = LinkedList{};
    // The name comes first, and a failure there skips the sign list. If the list fails,
    // CloneSignageStandardList has already emptied it, so the error path has only the name and the
    // record itself to free.
    if (CopysChars(Tag(file), line, &standard->Name, copy->Name) != 1 ||
        CloneSignageStandardList(&standard->Signs, &copy->Signs) != 1) {
      DropsChar(&standard->Name);
      RELEASE_RECORD(standard);
      return -1;
    }
  }
  *out = standard;
  return 1;
}

void DropSignageStandard(DesignStandard_Signage *standard, const char *, int32_t) {
  if (!standard || standard->Header.StructID != STRUCTID_DesignStandard_Signage) return;
  FreeSignStandard(standard);
}

void DropSignageLocationStandard(DesignStandard_SignageLocation *standard, const char *file, int32_t line) {
  if (!standard || standard->Header.StructID != STRUCTID_DesignStandard_SignageLocation) return;
  if (standard->Header.OwnerList) RemoveFromList(standard);
  DropsChar(&standard->Name);
  DropSignageStandardList(&standard->Signs, file, line);
  RELEASE_RECORD(standard);
}

void DropSignageStandardList(LinkedList *list, const char *file, int32_t line) {
  if (!list) return;
  // The successor is read before the drop, which may free the record. Looping on Head instead
  // would never end at a record of another struct id, since DropSignageStandard passes over it and
  // it would remain the head.
  for (auto *s = static_cast<DesignStandard_Signage *>(list->Head); s;) {
    auto *next = NextRecord(s);
    DropSignageStandard(s, file, line);
    s = next;
  }
  *list = LinkedList{};
}

void DropSignageLocationStandardList(LinkedList *list, const char *file, int32_t line) {
  if (!list) return;
  for (auto *s = static_cast<DesignStandard_SignageLocation *>(list->Head); s;) {
    auto *next = NextRecord(s);
    DropSignageLocationStandard(s, file, line);
    s = next;
  }
  *list = LinkedList{};
}

// Appends copies to whatever the target list already holds. On failure the whole target list is
// dropped, earlier entries included, so callers should pass an empty one.
int32_t CloneSignageStandardList(LinkedList *to, const LinkedList *from) {
  if (!to || !from) return -1;
  for (auto *s = static_cast<const DesignStandard_Signage *>(from->Head); s; s = NextRecord(s)) {
    DesignStandard_Signage *copy = nullptr;
    if (NewSignageStandard(&copy, s->Header.StructID, s, nullptr, __LINE__) != 1) {
      DropSignageStandardList(to, nullptr, __LINE__);
      return -1;
    }
    AddToLList(copy, to);
  }
  return 1;
}

int32_t CloneSignageLocationStandardList(LinkedList *to, const LinkedList *from) {
  if (!to || !from) return -1;
  for (auto *s = static_cast<const DesignStandard_SignageLocation *>(from->Head); s; s = NextRecord(s)) {
    DesignStandard_SignageLocation *copy = nullptr;
    if (NewSignageLocationStandard(&copy, s->Header.StructID, s, nullptr, __LINE__) != 1) {
      DropSignageLocationStandardList(to, nullptr, __LINE__);
      return -1;
    }
    AddToLList(copy, to);
  }
  return 1;
}

// Flags are written first and stay changed even if copying the locations fails. The locations are
// appended, so the target's own should be gone beforehand.
int32_t CloneSignageStandard(DesignStandard_JunctionSignage *to, const DesignStandard_JunctionSignage *from) {
  if (!to || !from) return -1;
  to->Flags = from->Flags;
  return CloneSignageLocationStandardList(&to->Locations, &from->Locations);
}

// Frees what carries the tidy-up flag. A marked location takes all its signs with it, marked or
// not; an unmarked location loses only its marked signs and stays, even if none are left.
int32_t TidyUpSignageStandard(DesignStandard_JunctionSignage *block) {
  if (!block) return -1;
  for (auto *l = static_cast<DesignStandard_SignageLocation *>(block->Locations.Head); l;) {
    auto *nextLocation = NextRecord(l);
    const bool locationMarked = l->Flags & kSignageStandardTidyUp;
    // Signs go before their location, while the list that holds them still exists. Both loops
    // fetch the next record first, because the current one may be freed.
    for (auto *s = static_cast<DesignStandard_Signage *>(l->Signs.Head); s;) {
      auto *next = NextRecord(s);
      if (locationMarked || (s->Flags & kSignageStandardTidyUp))
        FreeSignStandard(s);
      else
        s->Flags &= ~kSignageStandardTidyUp;
      s = next;
    }
    if (locationMarked)
      DropSignageLocationStandard(l, nullptr, __LINE__);
    else
      l->Flags &= ~kSignageStandardTidyUp;
    l = nextLocation;
  }
  return 1;
}

int32_t FindSignageStandard(const void *, uint32_t, void **) { return -1; }

// ---- Copies, identifiers, links ---------------------------------------------------------------------------

int32_t CloneSignageLocation(MelbrinSignageLocation *to, const MelbrinSignageLocation *from, const char *file,
                             int32_t line) {
  if (!to || !from) return -1;
  // The old list is overwritten and not freed, so the target must not own signs at this point. If
  // a sign fails, the copies made so far stay in the list for the caller to drop.
  to->Signs = LinkedList{};
  for (auto *s = static_cast<const MelbrinSignage *>(from->Signs.Head); s; s = NextRecord(s)) {
    MelbrinSignage *copy = nullptr;
    if (NewSignage(&copy, s->Header.StructID, s, file, line) != 1) return -1;
    AddToLList(copy, &to->Signs);
  }
  return 1;
}

int32_t CloneSignage(MelbrinSignage *, const MelbrinSignage *, const char *, int32_t) { return 1; }

// Fills in the links of a location and its signs. Without reset only null links are set and
// existing ones are kept; with reset all are cleared first, which a copy needs because its links
// still point to the source's junction, arm and location.
void RelinkSignageLocation(MelbrinSignageLocation *location, Junction *junction, bool reset) {
  if (!location || !IsJunctionObject(junction)) return;
  if (reset) {
    location->LinkedJunction = nullptr;
    location->LinkedArm = nullptr;
  }
  if (!location->LinkedJunction) {
    location->LinkedJunction = junction;
    location->EntityID = uint32_t(junction->HostData.ID);
  }
  // A SubEntityID below 1 names no arm, so the link stays null. This must precede the loop below,
  // where signs without an arm take the location's.
  if (!location->LinkedArm && location->SubEntityID >= 1)
    location->LinkedArm = FindJunctionArmByIndex(junction, location->SubEntityID, false);
  for (auto *s = static_cast<MelbrinSignage *>(location->Signs.Head); s; s = NextRecord(s)) {
    if (reset) {
      s->LinkedJunction = nullptr;
      s->LinkedArm = nullptr;
      s->LinkedLocation = nullptr;
    }
    if (!s->LinkedJunction) {
      s->LinkedJunction = junction;
      s->EntityID = uint32_t(junction->HostData.ID);
    }
    if (!s->LinkedArm) s->LinkedArm = location->LinkedArm;
    if (!s->LinkedLocation) s->LinkedLocation = location;
  }
}

int32_t DropJunctionSignage(Junction *junction) {
  if (!junction) return -1;
  // Relies on DropSignageLocation unlinking the location it frees. That happens only when the
  // record's OwnerList is set, so locations must be listed through AddToLList.
  while (auto *l = static_cast<MelbrinSignageLocation *>(junction->Signage.Locations.Head))
    DropSignageLocation(l, nullptr, __LINE__);
  junction->Signage.Locations = LinkedList{};
  return 1;
}

int32_t CloneJunctionSignage(Junction *target, const Junction *source, const char *file, int32_t line) {
  if (!IsValidJunction(target, false) || !IsValidJunction(source, false)) return -1;
  // Overwrites the list without freeing it, as a target made by copying may still hold the
  // source's list head. Locations the target really owns must be dropped before the call. Only the
  // list is rebuilt; NextID is left alone.
  target->Signage.Locations = LinkedList{};
  for (auto *l = static_cast<const MelbrinSignageLocation *>(source->Signage.Locations.Head); l; l = NextRecord(l)) {
    MelbrinSignageLocation *copy = nullptr;
    if (NewSignageLocation(&copy, l->Header.StructID, l, file, line) != 1) {
      DropJunctionSignage(target);
      return -1;
    }
    RelinkSignageLocation(copy, target, true);
    AddToLList(copy, &target->Signage.Locations);
  }
  return 1;
}

namespace {

// Locations and signs draw on one range of identifiers, so both are searched.
bool SignageIDInUse(const Junction *junction, uint32_t id) {
  for (auto *l = static_cast<const MelbrinSignageLocation *>(junction->Signage.Locations.Head); l; l = NextRecord(l)) {
    if (l->UniqueID == id) return true;
    for (auto *s = static_cast<const MelbrinSignage *>(l->Signs.Head); s; s = NextRecord(s))
      if (s->UniqueID == id) return true;
  }
  return false;
}

}  // namespace

uint32_t NextSignageID(Junction *junction) {
  if (!junction) return 0;
  // The counter keeps its stored 16 bits; once it has wrapped, values still held by older records are
  // passed over so that grips, inserts and host moves keep finding the right post.
  for (int32_t tries = 0; tries < 0x8000; ++tries) {
    junction->Signage.NextID = uint16_t(junction->Signage.NextID + 2);
    const uint32_t id = junction->Signage.NextID;
    if (id >= 1 && !SignageIDInUse(junction, id)) return id;
  }
  return 0;
}

MelbrinSignageLocation *FindSignageLocation(Junction *junction, JunctionArm *arm, uint32_t uniqueID) {
  // The signed test refuses 0 and also values with the top bit set, such as 0xFFFFFFFF, which
  // reads as -1.
  if (!junction || int32_t(uniqueID) < 1) return nullptr;
  for (auto *l = static_cast<MelbrinSignageLocation *>(junction->Signage.Locations.Head); l; l = NextRecord(l)) {
    // With an arm given, the location must also carry that arm's index; with null the identifier
    // alone decides.
    if (l->UniqueID != uniqueID || (arm && l->SubEntityID != arm->ArmIndex)) continue;
    if (!l->LinkedJunction) l->LinkedJunction = junction;
    if (!l->LinkedArm && l->SubEntityID >= 1) l->LinkedArm = arm ? arm : FindJunctionArmByIndex(junction, l->SubEntityID, false);
    return l;
  }
  return nullptr;
}

// Looks up the standard pointers again from the stored StandardIDs. Each pointer is cleared first,
// so an identifier with no match ends as null and not as a stale pointer. The first matching row
// wins.
int32_t ValidateSignagePointers(Junction *junction) {
  if (!junction) return -1;
  const JunctionStandard *standard = junction->Standard;
  for (auto *l = static_cast<MelbrinSignageLocation *>(junction->Signage.Locations.Head); l; l = NextRecord(l)) {
    l->Standard = nullptr;
    for (auto *row = standard ? static_cast<DesignStandard_SignageLocation *>(standard->Signage.Locations.Head) : nullptr;
         row && !l->Standard; row = NextRecord(row))
      if (row->ID == l->StandardID) l->Standard = row;
    for (auto *s = static_cast<MelbrinSignage *>(l->Signs.Head); s; s = NextRecord(s)) {
      s->Standard = nullptr;
      // A sign's StandardID is looked up only among the rows of its own location's standard. The
      // same number under two locations can therefore mean different rows, and signs of a location
      // without a standard get null.
      for (auto *row = l->Standard ? static_cast<DesignStandard_Signage *>(l->Standard->Signs.Head) : nullptr;
           row && !s->Standard; row = NextRecord(row))
        if (row->ID == s->StandardID) s->Standard = row;
    }
  }
  return 1;
}
