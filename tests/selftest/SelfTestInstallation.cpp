/*
** selftest_installation: writes the test installation that the headless self-test run works on, with
** the engine's own writers, into a fresh folder tree under ROOT. The known folders of the Windows layer
** are put under ROOT/AppData/Installation (the run sets OSTR_FOLDER_ROOT to the same folder), so the
** engine's library folder lies below a folder "AppData" and the run's test folder (ROOT/AppData/UTTest)
** and acceptance folder (the library folder's grandparent, then Test/AcceptanceTest) fall inside ROOT.
**
** The library folder gets the vehicle libraries, the junction and parking standards files, and an
** autoload entry for each of them (kept in KPN.INI as the engine keeps its list); the acceptance folder
** gets a sub-folder with one ".mlc", one ".dxf" and one ".osx" file. There is no boarding-bridge library.
** Every file written is printed, one per line.
**
** ROOT is emptied first, but only when it is a tree this program made (it holds the marker file) or an
** empty folder: nothing else is ever deleted.
**
** Usage: selftest_installation ROOT
*/
#include "HOST/VRX/OE_Main.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_autoload.h"
#include "db/DB_DBFILE.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinString.h"
#include "tests/selftest/install/SelfTestInstall.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char *kMarker = ".selftest-installation";

// ROOT emptied and made again; false (said) when it holds something this program did not make.
bool FreshRoot(const fs::path &root) {
  std::error_code error;
  if (fs::exists(root, error)) {
    if (!fs::is_directory(root, error) || (!fs::exists(root / kMarker, error) && !fs::is_empty(root, error))) {
      std::fprintf(stderr, "selftest_installation: %s is not a test installation; nothing is deleted\n",
                   root.string().c_str());
      return false;
    }
    fs::remove_all(root, error);
    if (error) {
      std::fprintf(stderr, "selftest_installation: %s cannot be emptied: %s\n", root.string().c_str(),
                   error.message().c_str());
      return false;
    }
  }
  fs::create_directories(root / "AppData" / "Installation", error);
  std::ofstream(root / kMarker) << "made by selftest_installation\n";
  return !error && fs::exists(root / kMarker);
}

// The autoload entries of the files of one kind, as the engine's scan of its library folder makes them.
bool AddAutoloadEntries(const std::vector<std::u16string> &files) {
  for (const std::u16string &file : files) {
    AutoloadLibrary *entry = AddAutoloadLibrary(0, file.c_str());
    if (!entry) {
      std::fprintf(stderr, "selftest_installation: no autoload entry for %s\n", Utf16ToUtf8(file).c_str());
      return false;
    }
    entry->Location = 1;  // the library folder
  }
  return true;
}

// The vehicle libraries read back as the run will find them: locked (opened for writing, they come
// back read only), every vehicle with a GUID of its own, no two libraries of one name or GUID.
bool CheckVehicleLibraries(const std::vector<std::u16string> &files) {
  std::set<std::u16string> names, guids;
  bool ok = true;
  for (const std::u16string &file : files) {
    LibraryFileDetails *library = nullptr;
    if (OpenLibraryDatabase(nullptr, 1, 0, 3, file.c_str(), &library) != 1 || !library) {
      std::fprintf(stderr, "selftest_installation: %s does not read back\n", Utf16ToUtf8(file).c_str());
      return false;
    }
    const bool locked = library->AccessLevel == 1;
    const bool named = names.insert(sCharPtr(library->General.Name)).second;
    bool unique = sCharLen(library->GUID) > 0 && guids.insert(sCharPtr(library->GUID)).second;
    for (auto *v = static_cast<Vehicle *>(library->Vehicles.Head); v; v = NextRecord(v)) {
      const std::u16string guid = sCharPtr(v->GUID);
      unique = unique && !guid.empty() && guid.find(u"UNSET") == std::u16string::npos && guids.insert(guid).second;
    }
    if (!locked || !named || !unique) {
      std::fprintf(stderr, "selftest_installation: %s is not a locked library with a name and GUIDs of its own\n",
                   Utf16ToUtf8(file).c_str());
      ok = false;
    }
    CloseLibraryDatabase(nullptr, &library);
  }
  return ok;
}

bool Install(const fs::path &root) {
  GlobalVariables *gv = gGlobals;
  const std::u16string libraryText = gv->ProductLibraryFolder;
  const fs::path library = fs::path(Utf16ToUtf8(libraryText));
  std::error_code error;
  fs::create_directories(library, error);
  // The run's folders are made from the library folder; both must fall inside ROOT.
  if (libraryText.find(u"AppData") == std::u16string::npos ||
      library.lexically_relative(root).empty() || *library.lexically_relative(root).begin() == "..") {
    std::fprintf(stderr, "selftest_installation: the library folder %s is not below %s/AppData\n",
                 library.string().c_str(), root.string().c_str());
    return false;
  }
  const fs::path acceptance = (library / ".." / ".." / "Test" / "AcceptanceTest" / "Drawings").lexically_normal();
  fs::create_directories(acceptance, error);
  if (error) return false;

  const std::u16string folder = Utf8ToUtf16(library.string());
  std::vector<std::u16string> vehicles, junctions, parking, drawings;
  bool ok = InstallVehicleLibraries(folder, vehicles) && CheckVehicleLibraries(vehicles) &&
            InstallJunctionStandards(folder, junctions) &&
            InstallParkingStandards(folder, parking) &&
            InstallAcceptanceFiles(Utf8ToUtf16(acceptance.string()), drawings);
  ok = ok && AddAutoloadEntries(vehicles) && AddAutoloadEntries(parking) && AddAutoloadEntries(junctions);
  if (ok) SaveAutoloadLibraryListToINIFile();
  for (const auto *list : {&vehicles, &junctions, &parking, &drawings})
    for (const std::u16string &file : *list) std::printf("%s\n", Utf16ToUtf8(file).c_str());
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2 || !argv[1][0]) {
    std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
    return 2;
  }
  const fs::path root = fs::absolute(argv[1]).lexically_normal();
  if (!FreshRoot(root)) return 1;
  PlatformSetKnownFolderRoot((root / "AppData" / "Installation").string());
  if (!StartEngine()) {
    std::fprintf(stderr, "selftest_installation: the engine did not start\n");
    return 1;
  }
  const bool ok = Install(root);
  ShutDownHost();
  return ok ? 0 : 1;
}
