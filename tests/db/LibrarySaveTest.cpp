// Saving library files: what a save keeps of the file it replaces (protection, permission bits, owner,
// a symbolic link), the temporary files that saves leave, the engine's own temporary library file, a
// tree too deep to be written, and a body with a second library header.
#include "LibraryFileFixture.h"

#include "db/DB_FileReadJson.h"
#include "tests/common/RunUnprivileged.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

struct FileState {
  bool exists = false;
  bool link = false;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};
FileState StateOf(const fs::path &path) {
  FileState state;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return state;
  state.exists = true;
  state.link = S_ISLNK(st.st_mode);
  state.mode = st.st_mode & 07777;
  state.owner = st.st_uid;
  state.group = st.st_gid;
  return state;
}

FILETIME FileTimeAt(int hour, int minute) {
  SYSTEMTIME t{2017, 12, 0, 4, WORD(hour), WORD(minute), 0, 0};
  FILETIME f{};
  SystemTimeToFileTime(&t, &f);
  return f;
}

}  // namespace

class LibrarySaveTest : public LibraryFileTest {
 protected:
  // A saved library at path whose notes read notes.
  void SaveLibrary(const std::u16string &path, const char16_t *notes) {
    LibraryFileDetails *lib = NewFileLibrary(u"Demo");
    AddUnit(lib, AddVehicle(lib));
    CopyTosChar(SCHAR_TAG, &lib->General.Notes, notes);
    ASSERT_EQ(CreateLibraryDatabaseFile(nullptr, lib, path.c_str()), 1);
    CloseLibraryDatabase(nullptr, &lib);
  }
  // The notes of the library file at path, or "(unreadable)".
  std::u16string NotesOf(const std::u16string &path) {
    LibraryFileDetails *lib = nullptr;
    if (OpenLibraryDatabase(nullptr, 1, 0, 3, path.c_str(), &lib) != 1) return u"(unreadable)";
    std::u16string notes = Text(lib->General.Notes);
    CloseLibraryDatabase(nullptr, &lib);
    return notes;
  }
  // Opens path, changes its notes and writes it back. The status of the write.
  int32_t Resave(const std::u16string &path, const char16_t *notes) {
    LibraryFileDetails *lib = nullptr;
    if (OpenLibraryDatabase(nullptr, 1, 0, 3, path.c_str(), &lib) != 1) return -100;
    CopyTosChar(SCHAR_TAG, &lib->General.Notes, notes);
    const int32_t status = UpdateLibraryDatabase(nullptr, lib, 0);
    CloseLibraryDatabase(nullptr, &lib);
    return status;
  }
};

TEST_F(LibrarySaveTest, SaveKeepsTheTargetsProtectionModeOwnerAndLink) {
  // The folder lets anyone make files, so that only the target's own protection can refuse a save.
  fs::permissions(scratch_.path(), fs::perms::all);

  struct Case {
    const char *what;
    mode_t mode;
    uid_t owner;        // given to the file before the save
    bool unprivileged;  // saved by a user without root's rights
    int32_t expected;
  };
  const Case cases[] = {
      {"read-only file", 0444, 0, false, -1},
      {"file of another user", 0644, 0, true, -1},
      {"group-shared file", 0664, 0, false, 1},
      {"private file", 0600, 0, false, 1},
      {"file owned by another user", 0640, kNobody, false, 1},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "protected" + std::to_string(n++) + ".osl";
    const fs::path file = scratch_.path() / name;
    SaveLibrary(File(name), u"before");
    ASSERT_EQ(chown(file.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    const ByteVector before = ReadWholeFile(File(name));

    const std::u16string path = File(name);
    int32_t status = 0;
    if (c.unprivileged) {
      const int code = RunUnprivileged([&] { return Resave(path, u"after") == -1 ? 0 : 1; });
      status = code == 0 ? -1 : 1;
    } else {
      status = Resave(path, u"after");
    }
    EXPECT_EQ(status, c.expected);
    const FileState state = StateOf(file);
    EXPECT_EQ(state.mode, c.mode);
    EXPECT_EQ(state.owner, c.owner);
    EXPECT_EQ(state.group, c.owner);
    if (c.expected == 1) {
      EXPECT_EQ(NotesOf(path), u"after");
    } else {
      EXPECT_EQ(ReadWholeFile(path), before);
    }
  }
  for (const std::string &name : scratch_.Names()) EXPECT_EQ(name.rfind("$WT", 0), std::string::npos) << name;

  // A symbolic link is saved through: the file it names changes, the link stays a link.
  fs::create_directory(scratch_.path() / "real");
  SaveLibrary(Utf8ToUtf16((scratch_.path() / "real" / "target.osl").string()), u"before");
  fs::create_symlink(fs::path("real") / "target.osl", scratch_.path() / "link.osl");
  EXPECT_EQ(Resave(File("link.osl"), u"through the link"), 1);
  EXPECT_TRUE(StateOf(scratch_.path() / "link.osl").link);
  EXPECT_EQ(NotesOf(Utf8ToUtf16((scratch_.path() / "real" / "target.osl").string())), u"through the link");
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch_.path() / "real"), fs::directory_iterator()), 1);
}

TEST_F(LibrarySaveTest, StaleTemporaryFilesOfOursGoOnTheNextSaveThere) {
  // The clock stands at 2017-12-04 07:50; a file unchanged since 06:49 is stale, one of 07:00 is not.
  const fs::path folder = scratch_.path() / "libraries";
  fs::create_directory(folder);
  struct Case {
    std::string name;
    FILETIME time;
    bool kept;
  };
  const Case cases[] = {
      {"$WT1A2B.TMP", FileTimeAt(6, 49), false},  // left by a save that died
      {"$wt7.tmp", FileTimeAt(1, 0), false},      // names are compared without case
      {"$WT0001.TMP", FileTimeAt(7, 0), true},    // a save in progress elsewhere
      {"$WTXYZ.TMP", FileTimeAt(1, 0), true},     // not a name we make
      {"$WT12345.TMP", FileTimeAt(1, 0), true},
      {"$WT1A2B.TMP.bak", FileTimeAt(1, 0), true},
      {"other.TMP", FileTimeAt(1, 0), true},
  };
  for (const Case &c : cases) {
    const std::u16string path = Utf8ToUtf16((folder / c.name).string());
    WriteWholeFile(path, ByteVector{1, 2, 3});
    ASSERT_TRUE(PlatformSetFileLastWriteTime(path.c_str(), &c.time));
  }
  fs::create_directory(folder / "$WT00FF.TMP");  // a folder is never removed
  const FILETIME old = FileTimeAt(1, 0);
  // In the temporary folder such names are the engine's own live libraries: they stay.
  WriteWholeFile(File("$WT0BAD.TMP"), ByteVector{1});
  PlatformSetFileLastWriteTime(File("$WT0BAD.TMP").c_str(), &old);

  SaveLibrary(Utf8ToUtf16((folder / "fleet.osl").string()), u"n");
  SaveLibrary(File("beside.osl"), u"n");
  for (const Case &c : cases) EXPECT_EQ(fs::exists(folder / c.name), c.kept) << c.name;
  EXPECT_TRUE(fs::is_directory(folder / "$WT00FF.TMP"));
  EXPECT_TRUE(fs::exists(scratch_.path() / "$WT0BAD.TMP"));
  EXPECT_TRUE(fs::exists(folder / "fleet.osl"));
}

TEST_F(LibrarySaveTest, EnginesOwnTemporaryLibraryMakesItsFolderAndGoesAtClose) {
  const fs::path temporary = scratch_.path() / "no" / "such" / "folder";
  PlatformSetKnownFolder(KnownFolder::Temp, temporary.string());
  LibraryFileDetails *lib = NewFileLibrary(u"Scratch");
  ASSERT_EQ(CreateLibraryDatabaseFile(nullptr, lib, nullptr), 1);
  const fs::path file = Utf16ToUtf8(sCharPtr(lib->FilePath));
  EXPECT_EQ(file.parent_path(), temporary);
  EXPECT_EQ(lib->LibraryKind, LIBRARY_KIND_FILE);
  EXPECT_TRUE(fs::exists(file));
  CloseLibraryDatabase(nullptr, &lib);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::is_empty(temporary));
}

TEST_F(LibrarySaveTest, TreeDeeperThanTheLimitIsRefusedAndTheFileKept) {
  for (int32_t levels : {kObjectTreeDepthLimit, kObjectTreeDepthLimit + 1, 300000}) {
    SCOPED_TRACE(levels);
    const std::u16string path = File("deep.osl");
    SaveLibrary(path, u"old");
    const ByteVector before = ReadWholeFile(path);
    LibraryFileDetails *lib = nullptr;
    ASSERT_EQ(OpenLibraryDatabase(nullptr, 1, 0, 3, path.c_str(), &lib), 1);
    // A chain of vehicle groups, each inside the one before, built row by row.
    int32_t parent = 0;
    for (int32_t i = 0; i < levels; ++i) {
      auto *group = static_cast<VehicleGroup *>(ALLOCATE_RECORD(STRUCTID_VehicleGroup, int32_t(sizeof(VehicleGroup))));
      group->Header.Owner = lib;
      group->General.Library = lib;
      group->General.ID = ++lib->CurrentIDCounter;
      group->General.TypeID = group->General.CategoryID = group->General.ClassificationID = -1;
      AddToLList(group, &lib->VehicleGroups);
      auto *node = static_cast<ObjectMapEntry *>(ALLOCATE_RECORD(STRUCTID_ObjectMapEntry, int32_t(sizeof(ObjectMapEntry))));
      node->Header.Owner = lib;
      node->General.Library = lib;
      node->General.ID = ++lib->CurrentIDCounter;
      node->ParentOMID = parent;
      node->ObjectID = group->General.ID;
      node->ObjectStructID = STRUCTID_VehicleGroup;
      node->ObjectOrder = 1;
      node->ObjectStatus = kObjectStatusNormal;
      AddToLList(node, &lib->ObjectMap);
      parent = node->General.ID;
    }
    CopyTosChar(SCHAR_TAG, &lib->General.Notes, u"deep");
    ForceObjectMapRebuild(lib);
    DBHostText::Lines().clear();
    const int32_t expected = levels > kObjectTreeDepthLimit ? -1 : 1;
    EXPECT_EQ(UpdateLibraryDatabase(nullptr, lib, 0), expected);
    CloseLibraryDatabase(nullptr, &lib);
    if (expected == 1) {
      EXPECT_EQ(NotesOf(path), u"deep");
      EXPECT_TRUE(DBHostText::Lines().empty());
    } else {
      EXPECT_EQ(ReadWholeFile(path), before);
      EXPECT_EQ(DBHostText::Lines().size(), 1u);
      if (!DBHostText::Lines().empty()) {
        EXPECT_NE(DBHostText::Lines()[0].find(u"more than 64 levels deep"), std::u16string::npos);
      }
    }
    EXPECT_EQ(scratch_.Names(), std::vector<std::string>{"deep.osl"});
  }
}

TEST_F(LibrarySaveTest, SecondLibraryHeaderInABodyIsCorrupt) {
  // A body whose rows reach high ids, followed by the header and rows of a fresh library: read as
  // one, its id counter would fall below the rows read and its users would be emptied.
  LibraryFileDetails *big = NewFileLibrary(u"Big");
  for (int i = 0; i < 20; ++i) AddUnit(big, AddVehicle(big));
  LibraryFileDetails *fresh = NewFileLibrary(u"Fresh");
  AddUnit(fresh, AddVehicle(fresh));
  const Bytes first = BodyOf(big), second = BodyOf(fresh);
  ASSERT_GT(big->CurrentIDCounter, fresh->CurrentIDCounter);
  constexpr size_t kTrailer = 20;  // "ObjectType" 0 and the four check longs
  Bytes joined(first.begin(), first.end() - kTrailer);
  joined.insert(joined.end(), second.begin() + 4, second.end());  // without its "DataVersion"
  CloseLibraryDatabase(nullptr, &big);
  CloseLibraryDatabase(nullptr, &fresh);

  int32_t status = 0;
  LibraryFileDetails *back = ReadBody(joined, &status);
  EXPECT_EQ(status, -1);
  CloseLibraryDatabase(nullptr, &back);
}

TEST_F(LibrarySaveTest, JsonFormIsSavedTheSameWay) {
  auto saveJson = [](const std::u16string &path) {
    WriteStreamDetails stream;
    InitWriteStreamToBuffer(&stream, kStreamBufferSize, 1, FlushWriteStreamBuffer);
    InitWriteStreamToJson(&stream, 1);
    BeginWriteStreamGroup(&stream, u"ParkingStandard");
    WriteLongToStream(&stream, u"ID", 7);
    EndWriteStreamGroup(&stream, u"ParkingStandard");
    return WriteDataFile(&stream, path.c_str(), GetContainerTitles(CONTAINER_PARKING_STANDARD).Current, 0);
  };
  fs::create_directory(scratch_.path() / "real");
  const fs::path target = scratch_.path() / "real" / "standard.osp";
  WriteWholeFile(Utf8ToUtf16(target.string()), ByteVector{'o', 'l', 'd'});
  ASSERT_EQ(chmod(target.c_str(), 0664), 0);
  fs::create_symlink(fs::path("real") / "standard.osp", scratch_.path() / "standard.osp");

  ASSERT_EQ(saveJson(File("standard.osp")), 1);
  EXPECT_TRUE(StateOf(scratch_.path() / "standard.osp").link);
  EXPECT_EQ(StateOf(target).mode, 0664u);
  const ByteVector saved = ReadWholeFile(Utf8ToUtf16(target.string()));
  ASSERT_GE(saved.size(), 3u);
  EXPECT_EQ(ByteVector(saved.begin(), saved.begin() + 3), (ByteVector{0xEF, 0xBB, 0xBF}));
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch_.path() / "real"), fs::directory_iterator()), 1);

  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  EXPECT_EQ(saveJson(File("standard.osp")), -1);
  EXPECT_EQ(ReadWholeFile(Utf8ToUtf16(target.string())), saved);
}
