/*
** The user-interface module stand-in's drive dialogs (see UI_Drive.h): the drive-option, settings and
** steering dialogs answer from the host program's script, the value-prompt dialog keeps its key table,
** and the vehicle choice can name a library file and a vehicle.
*/
#include "platform/ui/UI_Drive.h"

#include "db/DB_RECORDS.h"
#include "inc/GlobalVariables.h"
#include "platform/ui/UI_Player.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinString.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <string_view>

namespace {

// Guards gValues and gLibraries. UIControlReset takes it while already holding the lock that
// UIRecordCall needs, so record no call while holding this one: the opposite order can deadlock.
std::mutex gDriveLock;
// The keys the dialog holds, in the order it shows them.
constexpr int32_t kValueKeys[] = {100, 200, 201, 202, 300, 301, 302, 501, 600, 700, 701, 800, 802, 900};
// Empty until first use or after Reset; once filled it holds exactly the keys of kValueKeys, as
// later stores go to those keys alone.
std::map<int32_t, double> gValues;
std::map<std::u16string, LibraryFileDetails *> gLibraries;

// The caller holds gDriveLock. Key 100 is set last because the loop zeroes it too.
void ClearValues(int32_t mode) {
  gValues.clear();
  for (int32_t key : kValueKeys) gValues[key] = 0.0;
  gValues[100] = double(mode);
}

// The values of "key=value key=value ...": each pair of a known key stored; anything else is passed over.
void ApplyValues(const std::u16string &text) {
  // With "200=1.5 999=3 201=x", key 200 becomes 1.5, 999 is not in the table and 201 keeps its
  // value because no number follows.
  const std::string line = Utf16ToUtf8(text);
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    const std::string pair = line.substr(at, end - at);
    // Moves on before the checks below, so that a rejected pair cannot make the loop read it
    // again.
    at = end;
    const size_t equals = pair.find('=');
    if (equals == std::string::npos) continue;
    char *stop = nullptr;
    const long key = std::strtol(pair.c_str(), &stop, 10);
    // The key's digits must run right up to the equals sign: "20a=1" stops at the "a" and is
    // dropped.
    if (stop != pair.c_str() + equals) continue;
    const char *number = pair.c_str() + equals + 1;
    const double value = std::strtod(number, &stop);
    if (stop == number || *stop) continue;
    if (gValues.count(int32_t(key))) gValues[int32_t(key)] = value;
  }
}

// The characters start one sChar past the pointer; null reads as an empty name.
const char16_t *Text(const sChar *s) { return s ? reinterpret_cast<const char16_t *>(s + 1) : u""; }

int32_t Result(const char16_t *name) {
  UIRecordCall(std::u16string(name) + u"()");
  return UIScriptedResult(name, 1);
}

}  // namespace

namespace ui_drive {

int32_t ShowDriveControllerDialog(void *) { return Result(u"ShowDriveControllerDialog"); }
int32_t GetFollowSettings(HWND, void *) { return Result(u"GetFollowSettings"); }
int32_t GetGuidedSettings(HWND, void *) { return Result(u"GetGuidedSettings"); }

// The script's number becomes the option, not the return value: "@GetCommandDriveOption 3" sets
// *option to 3 and still returns 1.
int32_t GetCommandDriveOption(void *, int32_t *option) {
  const int32_t chosen = UIScriptedResult(u"GetCommandDriveOption", 1);
  UIRecordCall(WFormatString(u"GetCommandDriveOption(%d)", chosen));
  if (option) *option = chosen;
  return 1;
}

int32_t ShowValuePromptDialog(void *, int32_t mode) {
  UIRecordCall(WFormatString(u"ShowValuePromptDialog(%d)", mode));
  std::u16string values;
  const bool scripted = UITakeDialogValues(u"ValuePrompt", &values);
  std::lock_guard<std::mutex> guard(gDriveLock);
  // Rebuilt at each opening, so earlier values do not carry over; the script's values come after
  // and may replace even key 100.
  ClearValues(mode);
  if (scripted) ApplyValues(values);
  return 1;
}

int32_t GetValuePromptValue(int32_t key, double *value, int32_t write) {
  std::lock_guard<std::mutex> guard(gDriveLock);
  // Lets a caller read or store values before any dialog was opened, with mode 0.
  if (gValues.empty()) ClearValues(0);
  auto found = gValues.find(key);
  if (found == gValues.end() || !value) return -1;
  if (write) found->second = *value;
  else *value = found->second;
  return 1;
}

// Leaves the key table alone, so its values can still be read after closing.
int32_t KillValuePromptDialog() {
  UIRecordCall(u"KillValuePromptDialog()");
  return 1;
}

int32_t ResetValuePromptOneOffButtons() {
  UIRecordCall(u"ResetValuePromptOneOffButtons()");
  return 1;
}

// UISelectVehicle takes 0 or 1 as final and turns to its vehicle queue on -1 or -2. "option=3 cars
// Truck 7" stores 3 under key 100, then looks for "Truck 7" in "cars".
int32_t ScriptedVehicle(ObjectMapEntry **vehicle) {
  std::u16string values;
  if (!UITakeDialogValues(u"SelectVehicle", &values)) return -1;
  // The drive option the user picks beside the vehicle: kept where the drive reads its option.
  static constexpr std::u16string_view kOption = u"option=";
  if (values.rfind(kOption, 0) == 0) {
    size_t at = kOption.size();
    int32_t option = 0;
    const bool read = UIReadWholeNumber(values, &at, &option) && (at == values.size() || values[at] == u' ');
    UIRecordCall(read ? WFormatString(u"SelectVehicle(option %d)", option) : u"SelectVehicle(option: not a number)");
    if (read) {
      std::lock_guard<std::mutex> guard(gDriveLock);
      // Fill the whole table first: with key 100 alone it would no longer count as empty, and the
      // other keys would stay missing.
      if (gValues.empty()) ClearValues(0);
      gValues[100] = double(option);
    }
    const size_t rest = values.find_first_not_of(u' ', at);
    values = rest == std::u16string::npos ? u"" : values.substr(rest);
    if (values.empty()) return -2;
  }
  // The first blank ends the file name, so only the vehicle name can contain blanks.
  const size_t blank = values.find(u' ');
  const std::u16string file = values.substr(0, blank);
  const std::u16string name = blank == std::u16string::npos ? u"" : values.substr(blank + 1);
  LibraryFileDetails *library = nullptr;
  {
    // Held for the lookup only, not during the engine's open call below.
    std::lock_guard<std::mutex> guard(gDriveLock);
    auto found = gLibraries.find(file);
    if (found != gLibraries.end()) library = found->second;
  }
  if (!library && gGlobals && GVInt32(gGlobals, GONE_DB) == 0 && GVSlot(gGlobals, 7992)) {
    typedef int32_t (*OpenLibraryFn)(HWND, int32_t, int32_t, int32_t, const char16_t *, LibraryFileDetails **);
    if (reinterpret_cast<OpenLibraryFn>(GVSlot(gGlobals, 7992))(nullptr, 1, 0, 1, file.c_str(), &library) != 1)
      library = nullptr;
    std::lock_guard<std::mutex> guard(gDriveLock);
    // Only a successful open is kept, so a failed file is tried again next time.
    if (library) gLibraries[file] = library;
  }
  ObjectMapEntry *chosen = nullptr;
  for (auto *e = library ? static_cast<ObjectMapEntry *>(library->ObjectMap.Head) : nullptr; e && !chosen;
       e = static_cast<ObjectMapEntry *>(e->Header.Next)) {
    // Entries without an object must be skipped before the name is read through it.
    if (e->General.Deleted || e->ObjectStructID != STRUCTID_Vehicle || !e->Object) continue;
    if (name == Text(static_cast<Vehicle *>(e->Object)->General.Name)) chosen = e;
  }
  UIRecordCall(u"SelectVehicle(" + file + u", " + name + (chosen ? u")" : u": not found)"));
  // The dialog says why nothing was chosen, as its library and vehicle lists would show it.
  if (!chosen) {
    const std::u16string why = library ? u"The vehicle library \"" + file + u"\" has no vehicle \"" + name + u"\"."
                                       : u"The vehicle library \"" + file + u"\" cannot be opened.";
    MessageBoxW(nullptr, why.c_str(), u"Select Vehicle", MB_OK | MB_ICONERROR);
  }
  if (vehicle) *vehicle = chosen;
  return chosen ? 1 : 0;
}

void Reset() {
  std::lock_guard<std::mutex> guard(gDriveLock);
  gValues.clear();
  // The next choice from the same file asks the engine to open it again.
  gLibraries.clear();
}

}  // namespace ui_drive
