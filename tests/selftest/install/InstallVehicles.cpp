// The vehicle libraries of the test installation: a "GB_" library and a second one of another name,
// each holding one vehicle of the test-vehicle factory, both locked (the anonymous user reads only) and
// each made for a region of the engine's region table.
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_DBFILE.h"
#include "db/DB_RECORDS.h"
#include "platform/win/WinString.h"
#include "tests/fixtures/test_vehicles/TestVehicles.h"
#include "tests/selftest/install/SelfTestInstall.h"

#include <cstdio>

namespace {

// A library is locked when every user but the maker's own account may only read: the anonymous user
// (the one without a name) gets level 1, which an opened library takes on.
bool LockLibrary(LibraryFileDetails *library) {
  bool anonymous = false;
  for (User *user = static_cast<User *>(library->Users.Head); user; user = NextRecord(user)) {
    if (WStrICmp(sCharPtr(user->General.Name), u"KRVN") == 0) continue;
    user->AccessLevel = 1;
    anonymous = anonymous || sCharLen(user->General.Name) == 0;
  }
  return anonymous;
}

bool WriteLibrary(TestVehicle vehicle, const char16_t *libraryName, const char16_t *vehicleName, int32_t region,
                  const std::u16string &path, std::vector<std::u16string> &files) {
  LibraryFileDetails *library = vehicle.library;
  Vehicle *row = vehicle.RowOf<Vehicle>(vehicle.vehicle);
  if (!library || !row || !LockLibrary(library)) {
    std::fprintf(stderr, "selftest installation: library %s cannot be made\n", Utf16ToUtf8(libraryName).c_str());
    return false;
  }
  CopyTosChar(SCHAR_TAG, &library->General.Name, libraryName);
  library->NameGenerated = 0;
  library->Region = region;
  CopyTosChar(SCHAR_TAG, &row->General.Name, vehicleName);
  if (CreateLibraryDatabaseFile(nullptr, library, path.c_str()) != 1) {
    std::fprintf(stderr, "selftest installation: %s cannot be written\n", Utf16ToUtf8(path).c_str());
    return false;
  }
  files.push_back(path);
  return true;
}

}  // namespace

bool InstallVehicleLibraries(const std::u16string &folder, std::vector<std::u16string> &files) {
  // Each factory call makes a library (and its GUIDs) of its own, so no GUID is shared.
  // Region codes of the engine's region table: the United Kingdom, and Australia.
  return WriteLibrary(MakeCar(), u"GB Test Vehicles", u"Car", 1, folder + u"/GB_TestVehicles.osl", files) &&
         WriteLibrary(MakeBus(), u"Regional Test Vehicles", u"Bus", 3, folder + u"/RegionalTestVehicles.osl", files);
}
