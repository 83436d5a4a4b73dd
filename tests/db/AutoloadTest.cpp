// Autoload libraries: adding files and folders, scans of the fixed folders, change stamps, renamed
// files, the shared-folder cache, the INI form and the lock files.
#include "LibraryFileFixture.h"

#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_autoload.h"
#include "db/DB_FILER.h"
#include "db/DB_FileReadJunctionStandardFile.h"
#include "inc/LIB_JTN.h"
#include "pbb/PBB_MEMORY.h"
#include "prk/PRK_STANDARDS.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinProfile.h"

#include <fstream>

namespace {

// Runs the autoload list against real files in a scratch folder tree. Two kinds of list take part:
// AutoloadLibraries holds one entry for each known file or added folder, and separate lists, one
// for each kind of file, hold what is open. A test writes files, lets a scan or AddAutoloadLibrary
// make the entries, and then compares both sides, with Entries reading the first and OpenLibraryAt
// searching the open vehicle libraries by path. The lock tests at the end add a fixed user,
// machine and time and answer the message boxes from a queue.
std::vector<AutoloadLibrary *> Entries(GlobalVariables *gv) {
  std::vector<AutoloadLibrary *> all;
  for (auto *e = static_cast<AutoloadLibrary *>(gv->AutoloadLibraries.Head); e; e = NextRecord(e)) all.push_back(e);
  return all;
}

// Letter case is ignored, and null means that no library with this path is open. The path compared
// is the one the open library carries, which for a cached file is the path in the shared folder.
LibraryFileDetails *OpenLibraryAt(GlobalVariables *gv, const std::u16string &path) {
  for (auto *lib = static_cast<LibraryFileDetails *>(gv->LibraryFiles.Head); lib; lib = NextRecord(lib))
    if (WStrICmp(sCharPtr(lib->FilePath), path.c_str()) == 0) return lib;
  return nullptr;
}

}  // namespace

// Points the block's folders at a scratch tree and switches autoloading on. The tests below tell
// an entry's origin by its Location: 0 for a single added file, 1 for Product, 2 for the shared
// data folder, 3 for Library, 4 for User, and from 501 upwards one number for each added folder,
// which its files carry too.
class AutoloadTest : public LibraryFileTest {
 protected:
  void SetUp() override {
    LibraryFileTest::SetUp();
    for (const char *folder : {"Product", "Library", "User", "Shared", "Cache", "Added", "Added2"})
      fs::create_directory(scratch_.path() / folder);
    WStrCpy(block()->ProductLibraryFolder, 512, Folder("Product").c_str());
    // SharedLibraryFolder is the folder named Library. The one named Shared is the shared data
    // directory, which stays out of play until a test sets it through SharedDataDirectory.
    WStrCpy(block()->SharedLibraryFolder, 512, Folder("Library").c_str());
    WStrCpy(block()->UserLibraryFolder, 512, Folder("User").c_str());
    WStrCpy(block()->CachedDataFolder, 512, Folder("Cache").c_str());
    WStrCpy(block()->ProgramINIFile, 512, File("KPN.INI").c_str());
    // With this at 0 AutoloadLibraries still returns 1 but adds nothing, so a test that forgot it
    // would see an empty list and no error.
    block()->CurrentSettings.EnableAutoloadLibraries = 1;
    for (int32_t &flags : block()->CurrentSettings.AutoLoadDataTypeFlags) flags = 63;
  }
  void TearDown() override {
    // The entries hang off the block, so they go before the base class takes it down.
    ReleaseAutoloadLibraryList();
    LibraryFileTest::TearDown();
  }
  std::u16string Folder(const std::string &name) const { return File(name); }
  // The path is the first thing in AutoloadSettings, so the start of that area is read and written
  // as UTF-16 text.
  char16_t *SharedDataDirectory() { return reinterpret_cast<char16_t *>(block()->AutoloadSettings); }
  // A reference, so a test can switch the cache on by assigning to the call.
  int32_t &CacheOn() { return GVInt32(block(), 34036); }

  // A library file named libraryName at folder/file.
  std::u16string WriteLibrary(const std::string &folder, const std::string &file, const char16_t *libraryName) {
    LibraryFileDetails *lib = NewPool();
    CopyTosChar(SCHAR_TAG, &lib->General.Name, libraryName);
    const std::u16string path = Utf8ToUtf16((scratch_.path() / folder / file).string());
    EXPECT_EQ(CreateLibraryDatabaseFile(nullptr, lib, path.c_str()), 1);
    // Closing leaves just the file on disk. A library found open later was therefore opened by the
    // autoload code.
    CloseLibraryDatabase(nullptr, &lib);
    return path;
  }
  static void Touch(const std::u16string &path, uint32_t seconds) {
    // A file time counts steps of 100 ns from 1601. The seconds since 1970 are multiplied by
    // 10000000 and moved by the distance between the two years, then split into a low and a high
    // half. Touch(a, 10) and Touch(a, 20) lie 100000000 steps apart, so a change shows without
    // waiting for the clock.
    const uint64_t value = (uint64_t(1700000000) + seconds) * 10000000ULL + 116444736000000000ULL;
    FILETIME time{DWORD(value), DWORD(value >> 32)};
    ASSERT_TRUE(PlatformSetFileLastWriteTime(path.c_str(), &time));
  }
};

TEST_F(AutoloadTest, AddingFilesAndFolders) {
  const std::u16string notes = File("notes.txt");
  std::ofstream(Utf16ToUtf8(notes)) << "x";
  // Neither an existing file of another kind nor a missing library file leaves an entry behind.
  EXPECT_EQ(AddAutoloadLibrary(0, notes.c_str()), nullptr);
  EXPECT_EQ(AddAutoloadLibrary(0, File("missing.osl").c_str()), nullptr);
  EXPECT_TRUE(Entries(block()).empty());

  const std::u16string alpha = WriteLibrary("Added", "alpha.osl", u"Alpha");
  // The space and the line break at the end are cut off before the file is looked up; otherwise no
  // file would have this name.
  AutoloadLibrary *file = AddAutoloadLibrary(0, (alpha + u" \n").c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->LibraryType, 1);
  EXPECT_EQ(file->Location, 0);
  EXPECT_EQ(file->Load, 1);
  EXPECT_EQ(file->Present, 1);
  EXPECT_EQ(file->Loaded, 1);
  EXPECT_EQ(file->OpenFailed, 0);
  // The name comes from inside the library, as the capital letter shows, and not from the file
  // name.
  EXPECT_EQ(Text(file->Name), u"Alpha");
  // The entry keeps the file's stamp from the time of loading. Later scans compare it with the
  // current one to notice a change.
  EXPECT_EQ(file->CheckSum, AutoloadFileStamp(alpha.c_str()));
  LibraryFileDetails *open = OpenLibraryAt(block(), alpha);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->AccessLevel, 1);  // autoloaded libraries are for use, never locked for editing

  WriteLibrary("Added2", "beta.osl", u"Beta");
  AutoloadLibrary *folder = AddAutoloadLibrary(1, (Folder("Added2") + u"/").c_str());
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->LibraryType, kAutoloadFolderType);
  EXPECT_EQ(folder->Location, 501);
  std::vector<AutoloadLibrary *> all = Entries(block());
  // Three entries: alpha.osl, the folder Added2 and the file found in it. The file follows its
  // folder and shares its Location, 501.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2]->Location, 501);
  EXPECT_EQ(Text(all[2]->Name), u"Beta");
  AutoloadLibrary *other = AddAutoloadLibrary(1, Folder("Added").c_str());
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->Location, 502);
  EXPECT_EQ(Entries(block()).size(), 5u);  // alpha.osl is listed again as a file of the folder 502

  // The same folder again (other case, other separators): only Load is set, on it and its files.
  folder->Load = 0;
  all[2]->Load = 0;
  std::u16string again = Folder("ADDED2");
  again = again.substr(0, again.size() - 6) + u"Added2\\";
  // Null here means that no new entry was made, not that the call failed: the folder was already
  // known and Load is set again.
  EXPECT_EQ(AddAutoloadLibrary(1, again.c_str()), nullptr);
  EXPECT_EQ(folder->Load, 1);
  EXPECT_EQ(all[2]->Load, 1);
  EXPECT_EQ(Entries(block()).size(), 5u);

  // Removing: a folder goes with its files; a fixed folder's entry only loses Load.
  EXPECT_EQ(RemoveAutoloadLibrary(folder), 1);
  // Five entries less the folder 501 and its beta.osl leave three. The pointers folder and all[2]
  // must not be used after this.
  EXPECT_EQ(Entries(block()).size(), 3u);
}

TEST_F(AutoloadTest, ScansOpenWhatIsWantedAndNoticeChanges) {
  const std::u16string a = WriteLibrary("Library", "a.osl", u"Alpha");
  const std::u16string b = WriteLibrary("Library", "b.OSL", u"Bravo");
  // The extension has to match as a whole but in any case: b.OSL is taken and c.oslx is not.
  WriteLibrary("Library", "c.oslx", u"Not a library file");
  WriteLibrary("Product", "p.osl", u"Product");
  // Both files get a known time before the first scan, so the later Touch to 20 is sure to differ.
  Touch(a, 10);
  Touch(b, 10);
  EXPECT_EQ(AutoloadLibraries(0, 0, 1), 1);
  std::vector<AutoloadLibrary *> all = Entries(block());
  // Product is scanned before Library, so p.osl comes first although it was written last.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->Location, 1);
  EXPECT_EQ(Text(all[1]->Name), u"Alpha");
  EXPECT_EQ(all[1]->Location, 3);
  EXPECT_EQ(Text(all[2]->Name), u"Bravo");
  for (AutoloadLibrary *e : all) EXPECT_EQ(e->Loaded, 1);
  // The pointer is kept to show at the end of the rescan that this library was not closed and
  // opened again.
  LibraryFileDetails *bravo = OpenLibraryAt(block(), b);
  ASSERT_NE(bravo, nullptr);

  int32_t count = 0;
  ScanAutoloadFolders(1, &count, nullptr);
  EXPECT_EQ(count, 0);  // nothing changed
  Touch(a, 20);
  // Asking for the count does not take the change in. The next call, without a count, still finds
  // a.osl outstanding, loads it again and stores its new stamp.
  ScanAutoloadFolders(1, &count, nullptr);
  EXPECT_EQ(count, 1);
  int32_t progress = 0;
  ScanAutoloadFolders(1, nullptr, &progress);
  EXPECT_EQ(progress, 1);
  EXPECT_EQ(all[1]->CheckSum, AutoloadFileStamp(a.c_str()));
  EXPECT_EQ(all[1]->Loaded, 1);
  EXPECT_NE(OpenLibraryAt(block(), a), nullptr);
  EXPECT_EQ(OpenLibraryAt(block(), b), bravo);  // the unchanged file was left open as it was

  // Switched off: nothing happens.
  block()->CurrentSettings.EnableAutoloadLibraries = 0;
  WriteLibrary("Library", "d.osl", u"Delta");
  // The result is 1 although nothing was done, so it does not tell whether a scan took place.
  EXPECT_EQ(AutoloadLibraries(0, 0, 1), 1);
  EXPECT_EQ(Entries(block()).size(), 3u);
}

TEST_F(AutoloadTest, ParkingStandardsFilesOfAFolderAreOpened) {
  ParkingLayoutStandardFile *file = NewParkingLayoutStandardFile(nullptr, u"Car parks");
  const std::u16string path = Utf8ToUtf16((scratch_.path() / "Library" / "lots.oss").string());
  ASSERT_EQ(WriteOutParkingStandard(file, path.c_str(), 0), 1);
  // The file is dropped from memory once written, so the list of open files starts empty and the
  // autoload has to read it from disk.
  DropParkingLayoutStandardFile(&file);
  EXPECT_EQ(AutoloadLibraries(0, 0, 1), 1);
  AutoloadLibrary *entry = nullptr;
  for (AutoloadLibrary *e : Entries(block()))
    if (e->LibraryType == 2) entry = e;
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(Text(entry->Name), u"Car parks");
  EXPECT_EQ(entry->Loaded, 1);
  auto *open = static_cast<ParkingLayoutStandardFile *>(block()->ParkingStandardFiles.Head);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(WStrICmp(sCharPtr(open->FilePath), path.c_str()), 0);
  // Closing the entry closes its file, unless the file holds changes not yet written.
  open->Modified = 1;
  // A refused close leaves both the entry and the file as they were. Otherwise the unsaved change
  // would be lost.
  EXPECT_EQ(CloseAutoloadLibrary(entry), -1);
  EXPECT_EQ(entry->Loaded, 1);
  open->Modified = 0;
  EXPECT_EQ(CloseAutoloadLibrary(entry), 1);
  EXPECT_EQ(entry->Loaded, 0);
  EXPECT_EQ(block()->ParkingStandardFiles.Head, nullptr);
  // There is nothing to drop when the checks above held. After a failed one this frees what stayed
  // open, before the fixture releases the block.
  while (auto *f = static_cast<ParkingLayoutStandardFile *>(block()->ParkingStandardFiles.Head))
    DropParkingLayoutStandardFile(&f);
}

// The same path as for the parking standards, with type 3 and its own list of open files. An
// entry's type decides which list its file is opened into and closed from.
TEST_F(AutoloadTest, BoardingBridgeLibrariesOfAFolderAreOpened) {
  BoardingBridgeLibraryFile *file = NewBoardingBridgeLibraryFile(nullptr, u"Gates");
  const std::u16string path = Utf8ToUtf16((scratch_.path() / "Library" / "gates.osb").string());
  ASSERT_EQ(WriteOutBoardingBridgeLibrary(file, path.c_str()), 1);
  DropBoardingBridgeLibraryFile(&file);
  EXPECT_EQ(AutoloadLibraries(0, 0, 1), 1);
  AutoloadLibrary *entry = nullptr;
  for (AutoloadLibrary *e : Entries(block()))
    if (e->LibraryType == 3) entry = e;
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(Text(entry->Name), u"Gates");
  EXPECT_EQ(entry->Loaded, 1);
  auto *open = static_cast<BoardingBridgeLibraryFile *>(block()->BoardingBridgeLibraryFiles.Head);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(WStrICmp(sCharPtr(open->FilePath), path.c_str()), 0);
  EXPECT_EQ(CloseAutoloadLibrary(entry), 1);
  EXPECT_EQ(entry->Loaded, 0);
  EXPECT_EQ(block()->BoardingBridgeLibraryFiles.Head, nullptr);
  while (auto *f = static_cast<BoardingBridgeLibraryFile *>(block()->BoardingBridgeLibraryFiles.Head))
    DropBoardingBridgeLibraryFile(&f);
}

// A second autoload in the same run, forced or not, opens none of the files already open: each kind's
// file is open once and its entry loaded with the file's name.
TEST_F(AutoloadTest, ASecondAutoloadOpensNoFileAgain) {
  WriteLibrary("Library", "trucks.osl", u"Trucks");
  ParkingLayoutStandardFile *parking = NewParkingLayoutStandardFile(nullptr, u"Car parks");
  ASSERT_EQ(WriteOutParkingStandard(parking, Folder("Library/lots.oss").c_str(), 0), 1);
  DropParkingLayoutStandardFile(&parking);
  BoardingBridgeLibraryFile *bridges = NewBoardingBridgeLibraryFile(nullptr, u"Gates");
  ASSERT_EQ(WriteOutBoardingBridgeLibrary(bridges, Folder("Library/gates.osb").c_str()), 1);
  DropBoardingBridgeLibraryFile(&bridges);
  LibraryStandardFile *junctions = NewJunctionStandardFile(nullptr, u"Roundabouts");
  ASSERT_EQ(WriteOutJunctionStandard(junctions, Folder("Library/rounds.osj").c_str(), 0), 1);
  DropJunctionStandardFile(&junctions);

  GlobalVariables *gv = block();
  // Each kind is tied to its list and to the name stored in its file, so one loop can check all
  // four. A new kind of file needs a line here and a file written above.
  const struct {
    int32_t type;
    LinkedList *open;
    const char16_t *name;
  } kinds[] = {{1, &gv->LibraryFiles, u"Trucks"},
               {2, &gv->ParkingStandardFiles, u"Car parks"},
               {3, &gv->BoardingBridgeLibraryFiles, u"Gates"},
               {4, &gv->JunctionStandardFiles, u"Roundabouts"}};
  // The first pass opens the files. The others repeat it unforced, forced after unforced and
  // forced after forced, and each must find the files already open.
  for (int32_t forced : {0, 0, 1, 1}) {
    EXPECT_EQ(AutoloadLibraries(0, forced, 1), 1);
    for (const auto &kind : kinds) {
      // Open files and entries are counted separately, since a file could be opened twice under
      // one entry or be listed twice while open once.
      EXPECT_EQ(CountLListElements(kind.open), 1) << "type " << kind.type << ", forced " << forced;
      int32_t entries = 0;
      for (AutoloadLibrary *e : Entries(gv)) {
        if (e->LibraryType != kind.type) continue;
        ++entries;
        EXPECT_EQ(e->Loaded, 1) << "type " << kind.type;
        EXPECT_EQ(Text(e->Name), kind.name) << "type " << kind.type;
      }
      EXPECT_EQ(entries, 1) << "type " << kind.type;
    }
  }
  while (auto *f = static_cast<LibraryFileDetails *>(gv->LibraryFiles.Head)) CloseLibraryDatabase(nullptr, &f);
  while (auto *f = static_cast<ParkingLayoutStandardFile *>(gv->ParkingStandardFiles.Head))
    DropParkingLayoutStandardFile(&f);
  while (auto *f = static_cast<BoardingBridgeLibraryFile *>(gv->BoardingBridgeLibraryFiles.Head))
    DropBoardingBridgeLibraryFile(&f);
  while (auto *f = static_cast<LibraryStandardFile *>(gv->JunctionStandardFiles.Head)) DropJunctionStandardFile(&f);
}

TEST_F(AutoloadTest, RenamedFileWithTheSameLibraryTakesOverItsEntry) {
  const std::u16string a = WriteLibrary("User", "old name.osl", u"Charlie");
  AutoloadLibraries(1, 0, 1);
  ASSERT_EQ(Entries(block()).size(), 1u);
  AutoloadLibrary *entry = Entries(block())[0];
  // An entry from a fixed folder stays in the list and loses Load. That 0 is the user's choice,
  // which must survive the renaming below.
  EXPECT_EQ(RemoveAutoloadLibrary(entry), 1);  // a fixed folder's file: the user no longer wants it
  EXPECT_EQ(entry->Load, 0);
  LibraryFileDetails *open = OpenLibraryAt(block(), a);
  CloseLibraryDatabase(nullptr, &open);
  // Only the file name changes; the library inside is still called Charlie, and by that the scan
  // can tell that it is the same one.
  fs::rename(Utf16ToUtf8(a), (scratch_.path() / "User" / "new name.osl").string());

  ValidateAutoloadLibraryLists(1);
  std::vector<AutoloadLibrary *> all = Entries(block());
  ASSERT_EQ(all.size(), 1u);
  // The same record is kept and given the new file name. A fresh entry in its place would forget
  // that the user had switched the library off.
  EXPECT_EQ(all[0], entry);
  EXPECT_EQ(fs::path(Utf16ToUtf8(sCharPtr(entry->FileName))).filename(), "new name.osl");
  EXPECT_EQ(entry->Load, 0);
  EXPECT_EQ(entry->Location, 4);
}

TEST_F(AutoloadTest, SharedFolderCacheFollowsTheSharedFolder) {
  WStrCpy(SharedDataDirectory(), 512, Folder("Shared").c_str());
  CacheOn() = 1;
  WriteLibrary("Shared", "s1.osl", u"Shared one");
  WriteLibrary("Shared", "s2.osl", u"Shared two");
  // The cache starts with an outdated s1.osl and a gone.osl that the shared folder does not have.
  // The sync must replace the first, delete the second, fetch s2.osl and leave keep.txt alone, as
  // it is no library.
  WriteLibrary("Cache", "s1.osl", u"Old copy");
  WriteLibrary("Cache", "gone.osl", u"Gone");
  std::ofstream((scratch_.path() / "Cache" / "keep.txt").string()) << "not a library";
  SyncSharedDataCache(1);
  EXPECT_EQ(ReadWholeFile(File("Cache/s1.osl")), ReadWholeFile(File("Shared/s1.osl")));
  EXPECT_EQ(ReadWholeFile(File("Cache/s2.osl")), ReadWholeFile(File("Shared/s2.osl")));
  EXPECT_FALSE(fs::exists(scratch_.path() / "Cache" / "gone.osl"));
  EXPECT_TRUE(fs::exists(scratch_.path() / "Cache" / "keep.txt"));

  // Loading from the cache: the open library's path is the shared folder's.
  AutoloadLibraries(1, 0, 1);
  ASSERT_EQ(Entries(block()).size(), 2u);
  EXPECT_EQ(Entries(block())[0]->Location, 2);
  EXPECT_NE(OpenLibraryAt(block(), File("Shared/s1.osl")), nullptr);
  // A shared file and its copy in the cache count as the same library, so it is not opened under
  // both paths. The file name is compared with its case here, unlike in OpenLibraryAt.
  EXPECT_TRUE(SameLibraryPath(File("Shared/s1.osl").c_str(), File("Cache/s1.osl").c_str()));
  EXPECT_FALSE(SameLibraryPath(File("Shared/s1.osl").c_str(), File("Cache/S1.osl").c_str()));

  // A shared folder that went away: the cache is kept, and the user is told once.
  fs::remove_all(scratch_.path() / "Shared");
  // The recorded lines outlive a single sync and a single test, so they are cleared before
  // counting.
  DBHostText::Lines().clear();
  // The second call adds no line: the value at 34032 is 1 once the message was shown. An
  // unreachable folder must not count as an empty one, or the sync would delete the whole cache.
  SyncSharedDataCache(1);
  SyncSharedDataCache(1);
  EXPECT_EQ(GVInt32(block(), 34032), 1);
  EXPECT_EQ(DBHostText::Lines().size(), 1u);
  EXPECT_NE(DBHostText::Lines()[0].find(u"Shared Data directory is unavailable"), std::u16string::npos);
  EXPECT_TRUE(fs::exists(scratch_.path() / "Cache" / "s1.osl"));
}

TEST_F(AutoloadTest, ListRoundTripsThroughTheIniFile) {
  // The ampersand and the Cyrillic letter show that a name outside ASCII comes back unchanged from
  // the INI file.
  const std::u16string a = WriteLibrary("Added", "a.osl", u"Alpha & \u0416");
  AddAutoloadLibrary(0, a.c_str());
  AddAutoloadLibrary(1, Folder("Added2").c_str());
  // This value does not fit a signed 32-bit number, where it would read as -16, so the stamp has
  // to be written and read unsigned.
  Entries(block())[0]->CheckSum = 0xFFFFFFF0u;
  EXPECT_EQ(SaveAutoloadLibraryListToINIFile(), 1);
  // Values are copied instead of keeping the entries, because loading replaces the list and old
  // pointers would lead to released records.
  struct Saved {
    uint32_t checkSum;
    int32_t load, location, type;
    std::u16string name, file;
  };
  std::vector<Saved> before;
  for (AutoloadLibrary *e : Entries(block()))
    before.push_back({e->CheckSum, e->Load, e->Location, e->LibraryType, Text(e->Name), Text(e->FileName)});
  EXPECT_EQ(LoadAutoloadLibraryListFromINIFile(), 1);
  std::vector<AutoloadLibrary *> after = Entries(block());
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i]->CheckSum, before[i].checkSum);
    EXPECT_EQ(after[i]->Load, before[i].load);
    EXPECT_EQ(after[i]->Location, before[i].location);
    EXPECT_EQ(after[i]->LibraryType, before[i].type);
    EXPECT_EQ(Text(after[i]->Name), before[i].name);
    EXPECT_EQ(Text(after[i]->FileName), before[i].file);
  }
  // A count far beyond the entries that follow it; an entry without a type.
  WritePrivateProfileStringW(u"Autoload", u"Autoload_Entries", u"2000000000", File("KPN.INI").c_str());
  // Entry 2 now has no type and is left out, and the huge count must not make the loader add
  // entries that are not in the file. Entry 1 alone remains.
  WritePrivateProfileStringW(u"Autoload", u"Autoload_2_LibraryType", u"0", File("KPN.INI").c_str());
  EXPECT_EQ(LoadAutoloadLibraryListFromINIFile(), 1);
  ASSERT_EQ(Entries(block()).size(), 1u);
  EXPECT_EQ(Text(Entries(block())[0]->FileName), a);
}

TEST_F(AutoloadTest, FixedFoldersAreEnumeratedWithTheirSuffix) {
  char16_t buffer[512];
  // The index is both input and output: it moves on with each folder and stands at 3 after the
  // last, so a caller starts at 0 and passes it back unchanged.
  int32_t index = 0;
  std::vector<std::u16string> seen;
  while (EnumateOstraneDirectories(&index, buffer, 512, u"/Vehicles") == 1) seen.push_back(buffer);
  EXPECT_EQ(seen, (std::vector<std::u16string>{Folder("Product") + u"/Vehicles", Folder("Library") + u"/Vehicles",
                                               Folder("User") + u"/Vehicles"}));
  EXPECT_EQ(index, 3);
  index = 1;
  // Index 1 is the Library folder, whose path does not fit in four characters. The result is still
  // 1, so that the enumeration can go on, and a caller has to look for an empty text.
  EXPECT_EQ(EnumateOstraneDirectories(&index, buffer, 5, nullptr), 1);
  EXPECT_EQ(std::u16string(buffer), u"");  // too long for the buffer: left empty
  EXPECT_EQ(EnumateOstraneDirectories(&index, nullptr, 5, nullptr), -1);
}

// ---- Lock files -------------------------------------------------------------------------------------------

class AutoloadLockTest : public AutoloadTest {
 protected:
  void SetUp() override {
    AutoloadTest::SetUp();
    PlatformSetUserName(u"alice");
    PlatformSetComputerName(u"DESK1");
    // The third field, the weekday, is 0 although 5 March 2024 is a Tuesday. The lock's "Tue" must
    // therefore be worked out from the date.
    SYSTEMTIME t{2024, 3, 0, 5, 14, 7, 9, 0};
    PlatformSetSystemTime(&t);
    // Questions are asked in message boxes, answered from the queue.
    EnableMessageBoxes();
    block()->UIModule = reinterpret_cast<void *>(1);
    PlatformClearMessageBoxes();
  }
  void TearDown() override {
    // UIModule holds the number 1 and not an address, so it is cleared before the base class takes
    // the block down.
    block()->UIModule = nullptr;
    PlatformSetUserName(std::nullopt);
    PlatformSetComputerName(std::nullopt);
    AutoloadTest::TearDown();
  }
  // A result of 1 means go on, 0 that the user's own lock was already there, and -1 that the user
  // chose to stop. An empty path leaves p null, so that call checks a null record.
  int32_t Check(const std::u16string &path, int32_t *readOnly) {
    sChar *p = nullptr;
    CopyTosChar(SCHAR_TAG, &p, path.c_str());
    const int32_t result = WarnIfMelbrinFileIsLocked(nullptr, p, readOnly);
    DropsChar(&p);
    return result;
  }
  // The lock is an INI file beside the library with "Locked" added to the whole name, so edit.osl
  // gets edit.oslLocked. A missing file or key reads as an empty text.
  std::u16string Lock(const std::u16string &path, const char16_t *key) {
    char16_t value[256];
    GetPrivateProfileStringW(u"Data", key, u"", value, 256, (path + u"Locked").c_str());
    return value;
  }
};

TEST_F(AutoloadLockTest, OwnLockIsMadeAndRecognisedWithoutAQuestion) {
  const std::u16string path = WriteLibrary("Library", "edit.osl", u"Edit");
  int32_t readOnly = 0;
  EXPECT_EQ(Check(path, &readOnly), 1);
  EXPECT_EQ(Lock(path, u"User"), u"alice");
  EXPECT_EQ(Lock(path, u"Machine"), u"DESK1");
  EXPECT_EQ(Lock(path, u"Time"), u"Tue Mar  5 14:07:09 2024");
  // The second check meets the lock made by the first. User and machine both match, so no box is
  // shown and the result is 0 instead of 1.
  EXPECT_EQ(Check(path, &readOnly), 0);
  EXPECT_TRUE(PlatformMessageBoxes().empty());
  EXPECT_EQ(readOnly, 0);
  EXPECT_EQ(Check(u"", &readOnly), 1);
  sChar *p = nullptr;
  CopyTosChar(SCHAR_TAG, &p, path.c_str());
  EXPECT_EQ(UnlockMelbrinFile(p), 1);
  DropsChar(&p);
  EXPECT_FALSE(fs::exists(Utf16ToUtf8(path + u"Locked")));
}

TEST_F(AutoloadLockTest, ForeignLockAsksWhetherToGoOn) {
  const std::u16string path = WriteLibrary("Library", "shared.osl", u"Shared");
  std::ofstream(Utf16ToUtf8(path + u"Locked")) << "[Data]\r\nUser=bob\r\nTime=Mon Mar  4 09:00:00 2024\r\nMachine=DESK2\r\n";
  for (int32_t answer : {IDYES, IDNO}) {
    PlatformClearMessageBoxes();
    // The answer is queued before the check, because the box takes it while the check is running.
    PlatformQueueMessageBoxAnswer(answer);
    int32_t readOnly = 0;
    // Yes goes on with full access, since readOnly stays 0, and leaves bob's lock in place: the
    // second round still finds it and asks again.
    EXPECT_EQ(Check(path, &readOnly), answer == IDYES ? 1 : -1);
    ASSERT_EQ(PlatformMessageBoxes().size(), 1u);
    EXPECT_NE(PlatformMessageBoxes()[0].text.find(u"unlocked by bob at Mon Mar  4 09:00:00 2024"), std::u16string::npos);
    EXPECT_EQ(readOnly, 0);
  }
  // The same user on another machine is someone else.
  std::ofstream(Utf16ToUtf8(path + u"Locked")) << "[Data]\r\nUser=alice\r\nMachine=LAPTOP\r\n";
  PlatformQueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(Check(path, nullptr), -1);
}

TEST_F(AutoloadLockTest, FilesThatCannotBeLockedOrReached) {
  // A lock whose name is longer than the file system allows cannot be made.
  const std::u16string path = WriteLibrary("Library", std::string(250, 'n') + ".osl", u"Long");
  struct Case {
    std::u16string path;
    const char16_t *text;
  };
  const Case cases[] = {{path, u"sufficient access rights"}, {File("Library/missing.osl"), u"Unable to access"}};
  for (const Case &c : cases) {
    for (int32_t answer : {IDYES, IDNO}) {
      PlatformClearMessageBoxes();
      PlatformQueueMessageBoxAnswer(answer);
      int32_t readOnly = 0;
      EXPECT_EQ(Check(c.path, &readOnly), answer == IDYES ? 1 : -1);
      // Going on without a lock means read-only, unlike going on past someone else's lock. After
      // No the flag keeps its 0, so the result has to be looked at first.
      EXPECT_EQ(readOnly, answer == IDYES ? 1 : 0);
      ASSERT_EQ(PlatformMessageBoxes().size(), 1u);
      EXPECT_NE(PlatformMessageBoxes()[0].text.find(c.text), std::u16string::npos);
    }
  }
}
