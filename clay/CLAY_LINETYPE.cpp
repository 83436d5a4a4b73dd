/*
** Line-type entries: the standard line-type table and the lookups on a line-type list.
**
** The block's own list lies inside the current settings area of the block (offset 52136), which the
** INI settings lay out; it is reached here by its offset.
*/
#include "clay/CLAY_LINETYPE.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_TEXT.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinString.h"

#include <climits>

namespace {

constexpr uint32_t kBlockLineTypeListOffset = 52136;
// The whole list header has to lie inside CurrentSettings, so a layout change that pushes the
// offset out of that area stops the build. The check covers the range only: after a shift of
// fields within the area, the constant itself must be checked again.
static_assert(kBlockLineTypeListOffset >= offsetof(GlobalVariables, CurrentSettings) &&
              kBlockLineTypeListOffset + sizeof(LinkedList) <=
                  offsetof(GlobalVariables, CurrentSettings) + sizeof(GlobalVariables::CurrentSettings));

struct StandardLineType {
  int32_t flag;
  int32_t standardNumber;
  const char16_t *name;
};

// GetLineTypeDescription searches these rows by standardNumber, not by index; their order is the
// order in which CreateDefaultLineTypes appends the entries.
const StandardLineType kStandardLineTypes[] = {
    {0, 1, u"CONTINUOUS"},
    {1, 2, u"DOT"},
    {2, 3, u"DASHED"},
};

// Text 10125 reads "CONTINUOUS": the name shown for a number that is no standard line type.
constexpr uint32_t kUnknownStandardLineTypeText = 10125;

// The name of an entry as a terminated text, whatever its field holds.
void EntryName(const LineTypeDetails *lineType, char16_t (&name)[kLineTypeNameChars]) {
  // The scan ends at 300 characters, so a name field without a terminator still gives a closed
  // text, and a null entry gives an empty one.
  int32_t n = 0;
  if (lineType)
    for (; n < kLineTypeNameChars - 1 && lineType->Name[n]; ++n) name[n] = lineType->Name[n];
  name[n] = 0;
}

LineTypeDetails *FirstLineType(LinkedList *lineTypes) {
  return lineTypes ? static_cast<LineTypeDetails *>(lineTypes->Head) : nullptr;
}

// The list of a settings record; null settings stand for the block's list.
LinkedList *SettingsLineTypeList(DrawingSettings *settings) {
  // Null settings without a block give a null list, for which all three lookups return null.
  return settings ? &settings->LineTypes : BlockLineTypeList();
}

}  // namespace

LinkedList *BlockLineTypeList() {
  if (!gGlobals) return nullptr;
  // The cast to char * makes the offset count bytes instead of whole GlobalVariables records.
  return reinterpret_cast<LinkedList *>(reinterpret_cast<char *>(gGlobals) + kBlockLineTypeListOffset);
}

// A miss changes the list. Number and name must both agree: {0, "Hidden"} finds {0, "HIDDEN"}, but
// {2, "DOT"} does not find a default entry {2, ""} and is appended as a second entry with number
// 2.
LineTypeDetails *FindMatchingLineTypeInList(LinkedList *lineTypes, const LineTypeDetails *lineType) {
  if (!lineTypes) return nullptr;
  int32_t number = lineType ? lineType->StandardNumber : 0;
  char16_t name[kLineTypeNameChars];
  EntryName(lineType, name);
  for (LineTypeDetails *lt = FirstLineType(lineTypes); lt; lt = NextRecord(lt)) {
    char16_t entryName[kLineTypeNameChars];
    EntryName(lt, entryName);
    if (lt->StandardNumber == number && WStrICmp(entryName, name) == 0) return lt;
  }
  auto *entry = static_cast<LineTypeDetails *>(
      ALLOCATE_RECORD(STRUCTID_LineTypeDetails, int32_t(sizeof(LineTypeDetails))));
  if (!entry) return nullptr;
  entry->StandardNumber = number;
  WStrCpy(entry->Name, kLineTypeNameChars, name);
  // Appending at the tail keeps older entries first, and the lookups return the first hit.
  AddToLList(entry, lineTypes);
  return entry;
}

LineTypeDetails *FindNamedLineTypeInList(LinkedList *lineTypes, const char16_t *name) {
  if (!name) return nullptr;
  for (LineTypeDetails *lt = FirstLineType(lineTypes); lt; lt = NextRecord(lt)) {
    char16_t description[kLineTypeNameChars];
    // Comparing display names lets a standard entry with an empty name field be found: number 2
    // answers to "dot".
    GetLineTypeDescription(lt, description, kLineTypeNameChars);
    if (WStrICmp(description, name) == 0) return lt;
  }
  return nullptr;
}

LineTypeDetails *FindStandardLineTypeInList(LinkedList *lineTypes, int32_t standardNumber) {
  LineTypeDetails *continuous = nullptr;
  for (LineTypeDetails *lt = FirstLineType(lineTypes); lt; lt = NextRecord(lt)) {
    if (lt->StandardNumber == standardNumber) return lt;
    // The fallback is noted during the same pass. With numbers 0, 1, 3 in the list, asking for 3
    // returns the third entry and asking for 2 returns the second.
    if (!continuous && lt->StandardNumber == 1) continuous = lt;
  }
  return continuous;
}

// Nothing here looks for existing entries, so a second call would double them;
// InitialiseCLAYModule calls it once, behind its CLAYInitialised flag.
int32_t CreateDefaultLineTypes() {
  if (!gGlobals) return -1;
  LinkedList *lineTypes = &gGlobals->TemplateDrawingSettings.LineTypes;
  for (const StandardLineType &row : kStandardLineTypes) {
    auto *entry = static_cast<LineTypeDetails *>(
        ALLOCATE_RECORD(STRUCTID_LineTypeDetails, int32_t(sizeof(LineTypeDetails))));
    if (!entry) return -1;
    entry->StandardNumber = row.standardNumber;
    AddToLList(entry, lineTypes);
  }
  return 1;
}

int32_t ReleaseLineTypes(DrawingSettings *settings) {
  if (!settings) return 1;
  ReleaseListMemory(settings->LineTypes.Head, nullptr, __FILE__, __LINE__);
  // Both ends are cleared so that a later lookup or append does not follow pointers to freed
  // records.
  settings->LineTypes.Head = settings->LineTypes.Tail = nullptr;
  return 1;
}

LineTypeDetails *FindMatchingLineType(DrawingSettings *settings, const LineTypeDetails *lineType) {
  // With null settings, a miss adds the new entry to the block's list.
  return FindMatchingLineTypeInList(SettingsLineTypeList(settings), lineType);
}

LineTypeDetails *FindNamedLineType(DrawingSettings *settings, const char16_t *name) {
  return FindNamedLineTypeInList(SettingsLineTypeList(settings), name);
}

LineTypeDetails *FindStandardLineType(DrawingSettings *settings, int32_t standardNumber) {
  return FindStandardLineTypeInList(SettingsLineTypeList(settings), standardNumber);
}

int32_t GetLineTypeDescription(const LineTypeDetails *lineType, char16_t *buffer, int32_t bufferChars) {
  if (!buffer || bufferChars < 1) return lineType ? 1 : -1;
  // Cleared before the null check, so the caller has an empty text even when -1 is returned.
  buffer[0] = 0;
  if (!lineType) return -1;
  if (lineType->StandardNumber == 0) {
    char16_t name[kLineTypeNameChars];
    EntryName(lineType, name);
    WStrCpy(buffer, size_t(bufferChars), name);
    return 1;
  }
  for (const StandardLineType &row : kStandardLineTypes) {
    if (row.standardNumber == lineType->StandardNumber) {
      WStrCpy(buffer, size_t(bufferChars), row.name);
      return 1;
    }
  }
  // The text call takes its size in bytes, two per character: 301 characters give 602. Above
  // 1073741823 characters the doubling would overflow, so the count stops at 2147483646.
  int32_t bytes = bufferChars > INT32_MAX / 2 ? INT32_MAX - 1 : bufferChars * 2;
  GetPNCoreString(kUnknownStandardLineTypeText, buffer, bytes, nullptr, nullptr, nullptr, nullptr);
  return 1;
}
