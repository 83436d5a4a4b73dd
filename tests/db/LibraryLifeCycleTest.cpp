// Library life cycle: creation in memory, the users summary, closing (files, lists, leaks), the
// shutdown of several libraries, the lock file and the slots of these services.
#include "DBFixture.h"
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_autoload.h"
#include "db/DB_OBJMAP.h"
#include "platform/win/WinString.h"
#include "tests/common/ScratchFolderRoot.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The core layer's start-up below reads and makes its folders: inside a scratch folder.
OSTR_SCRATCH_FOLDER_ROOT;

namespace fs = std::filesystem;

// Installed through the GUID slot by the creation test below. It writes a fixed text into the
// caller's pointer and returns 1, so the test can compare lib->GUID with a known value.
int32_t FakeGUID(sChar **guid) {
  CopyTosChar(SCHAR_TAG, guid, u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
  return 1;
}

// Adds a folder on disk to the database fixture. The tests that look at library and lock files
// make them here through MakeFile and check them with Exists, while the engine is given the same
// files as UTF-16 paths.
class LibraryLifeCycleTest : public DBTest {
 protected:
  void SetUp() override {
    DBTest::SetUp();
    // The process id keeps test programs that run at the same time from sharing a folder, and so
    // from removing each other's files in TearDown.
    dir_ = fs::path(::testing::TempDir()) / ("lifecycle_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  // Undoes SetUp in reverse order: the folder goes first, the database fixture last.
  void TearDown() override {
    fs::remove_all(dir_);
    DBTest::TearDown();
  }
  // A file in the test folder, made with some content; its engine path.
  std::u16string MakeFile(const std::string &name) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the path is handed to the engine.
    std::ofstream(dir_ / name) << "x";
    return Utf8ToUtf16((dir_ / name).string());
  }
  bool Exists(const std::string &name) const { return fs::exists(dir_ / name); }

  int32_t UserCount(const LibraryFileDetails *lib) { return CountLListElements(&lib->Users); }

  fs::path dir_;
};

// Runs one creation and one close per row of the table. The kind and the name together decide what
// the new library gets: its name, whether the engine lists it, and whether it starts with default
// rows.
TEST_F(LibraryLifeCycleTest, CreationGivesEachKindItsNameRowsAndPlace) {
  struct Case {
    int32_t kind;
    const char16_t *name;
    const char16_t *expectedName;  // null: no name at all
    int32_t nameGenerated;
    bool listed;
    bool defaults;
  };
  // Kind -2 drops even a given name and gets no default rows. Kind -1 stays out of the engine's
  // list. A null and an empty name count as the same: both are replaced by a name that depends on
  // the kind, and only then is NameGenerated 1. For example, kind 0 with u"" becomes "(Unnamed)"
  // with the flag at 1, while kind 5 with "Trucks" keeps its name with the flag at 0.
  const Case cases[] = {
      {-2, u"Ignored", nullptr, 0, true, false},
      {-1, nullptr, u"Pool", 1, false, true},
      {-1, u"", u"Pool", 1, false, true},
      {0, u"", u"(Unnamed)", 1, true, true},
      {0, nullptr, u"(Unnamed)", 1, true, true},
      {5, u"Trucks", u"Trucks", 0, true, true},
      {-1, u"Site pool", u"Site pool", 0, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind);
    LibraryFileDetails *lib = nullptr;
    ASSERT_EQ(CreateLibraryDatabaseInMemory(nullptr, c.kind, c.name, &lib), 1);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->Header.StructID, STRUCTID_LibraryFileDetails);
    EXPECT_EQ(lib->LibraryKind, c.kind);
    EXPECT_EQ(lib->AccessLevel, 3);
    EXPECT_EQ(lib->DBFileVersion, 180147);
    EXPECT_EQ(lib->CurrentIDCounter, 1000);
    EXPECT_EQ(lib->ObjectMapStamp, 1000);
    EXPECT_EQ(lib->Version, 0);
    EXPECT_EQ(lib->General.UserID, 1);
    EXPECT_EQ(lib->General.DateStamp, 20171204);
    // The integer division drops the last four digits, so each stamp from 7500000 to 7509999
    // passes and the finer part of the time is left open.
    EXPECT_EQ(lib->General.TimeStamp / 10000, 750);
    EXPECT_EQ(lib->EditAllowed, 0);
    EXPECT_EQ(lib->LinksForced, 0);
    EXPECT_EQ(lib->GUID, nullptr) << "no GUID service";
    if (c.expectedName)
      EXPECT_EQ(Text(lib->General.Name), c.expectedName);
    else
      EXPECT_EQ(lib->General.Name, nullptr);
    EXPECT_EQ(lib->NameGenerated, c.nameGenerated);
    // Membership is read from the record's own header: an unlisted pool must have some other owner
    // list, or none.
    EXPECT_EQ(lib->Header.OwnerList == &block()->LibraryFiles, c.listed);
    // One switch governs all five tables: a library has the full default set or no rows at all.
    EXPECT_EQ(UserCount(lib), c.defaults ? 2 : 0);
    EXPECT_EQ(CountLListElements(&lib->Types), c.defaults ? 68 : 0);
    EXPECT_EQ(CountLListElements(&lib->Categories), c.defaults ? 96 : 0);
    EXPECT_EQ(CountLListElements(&lib->Classifications), c.defaults ? 3 : 0);
    EXPECT_EQ(CountLListElements(&lib->Features), c.defaults ? 12 : 0);
    EXPECT_EQ(CloseLibraryDatabase(nullptr, &lib), 1);
    EXPECT_EQ(lib, nullptr);
    // Checked inside the loop, so a library left in the list is reported under the case that left
    // it.
    EXPECT_EQ(block()->LibraryFiles.Head, nullptr);
  }
  EXPECT_EQ(CreateLibraryDatabaseInMemory(nullptr, 0, u"x", nullptr), -1);
}

TEST_F(LibraryLifeCycleTest, CreationTakesTheGUIDFromTheHostService) {
  // The slot has to be filled before the creation, which is when the GUID is fetched. Kind -2
  // shows that the GUID does not depend on the default rows.
  GVSlot(block(), SLOT_GetsCharGUID) = reinterpret_cast<void *>(&FakeGUID);
  LibraryFileDetails *lib = nullptr;
  ASSERT_EQ(CreateLibraryDatabaseInMemory(nullptr, -2, nullptr, &lib), 1);
  EXPECT_EQ(Text(lib->GUID), u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
  EXPECT_EQ(CloseLibraryDatabase(nullptr, &lib), 1);
}

TEST_F(LibraryLifeCycleTest, UsersSummaryFindsTheMakerAndFreeLevels) {
  struct UserRow {
    const char16_t *name;
    const char16_t *password;
    int32_t level;
  };
  struct Case {
    const char *what;
    std::vector<UserRow> users;
    int32_t makerOwned, highest, passwords;
  };
  // The highest level counts users without a password other than the maker, and is -1 if there are
  // none; an empty password counts as no password. The maker flag needs a KRVN user at level 3 and
  // no such open user at level 3. In the fifth row the nameless user has a password, so its level
  // 3 is passed over, Ann's level 1 is the highest, and the flag stays 1.
  const Case cases[] = {
      {"the two default users", {{u"KRVN", nullptr, 3}, {nullptr, nullptr, 3}}, 0, 3, 0},
      {"maker alone, any case", {{u"krvn", nullptr, 3}}, 1, -1, 0},
      {"maker below full access", {{u"KRVN", nullptr, 1}}, 0, -1, 0},
      {"anonymous read only", {{u"KRVN", nullptr, 3}, {nullptr, nullptr, 1}}, 1, 1, 0},
      {"anonymous with a password", {{u"Krvn", nullptr, 3}, {nullptr, u"secret", 3}, {u"Ann", u"", 1}}, 1, 1, 1},
      {"no maker", {{u"Ann", nullptr, 3}, {u"Bob", u"pw", 3}}, 0, 3, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LinkedList users{};
    for (const UserRow &u : c.users) {
      auto *user = static_cast<User *>(ALLOCATE_RECORD(STRUCTID_User, int32_t(sizeof(User))));
      if (u.name) CopyTosChar(SCHAR_TAG, &user->General.Name, u.name);
      if (u.password) CopyTosChar(SCHAR_TAG, &user->Password, u.password);
      user->AccessLevel = u.level;
      AddToLList(user, &users);
    }
    // No case expects -5, so an output that the call fails to write shows up as a mismatch.
    int32_t makerOwned = -5, highest = -5, passwords = -5;
    EXPECT_EQ(GetUserListDetails(static_cast<User *>(users.Head), &makerOwned, &highest, &passwords), 1);
    EXPECT_EQ(makerOwned, c.makerOwned);
    EXPECT_EQ(highest, c.highest);
    EXPECT_EQ(passwords, c.passwords);
    // Each output is optional: with all three null the call still succeeds.
    EXPECT_EQ(GetUserListDetails(static_cast<User *>(users.Head), nullptr, nullptr, nullptr), 1);
    ReleaseUserList(static_cast<User *>(users.Head));
  }
  LibraryFileDetails *lib = nullptr;
  ASSERT_EQ(CreateLibraryDatabaseInMemory(nullptr, 0, u"Made", &lib), 1);
  int32_t makerOwned = -5, highest = -5, passwords = -5;
  // The users that creation makes give the same summary as the first row of the table: 0, 3, 0.
  EXPECT_EQ(GetUserListDetails(static_cast<User *>(lib->Users.Head), &makerOwned, &highest, &passwords), 1);
  EXPECT_EQ(makerOwned, 0);
  EXPECT_EQ(highest, 3);
  EXPECT_EQ(passwords, 0);
  EXPECT_EQ(GetUserListDetails(nullptr, &makerOwned, &highest, &passwords), -1) << "no users table";
  EXPECT_EQ(makerOwned, 0) << "nothing written";
}

TEST_F(LibraryLifeCycleTest, CloseRefusesWhatIsNoLibrary) {
  EXPECT_EQ(CloseLibraryDatabase(nullptr, nullptr), -1);
  LibraryFileDetails *none = nullptr;
  EXPECT_EQ(CloseLibraryDatabase(nullptr, &none), -1);
  // A real record of another kind, passed under the library's pointer type. The compiler cannot
  // object, so the close has to recognise it at run time.
  void *stranger = ALLOCATE_RECORD(STRUCTID_Vehicle, 256);
  auto *asLibrary = static_cast<LibraryFileDetails *>(stranger);
  EXPECT_EQ(CloseLibraryDatabase(nullptr, &asLibrary), -1);
  EXPECT_EQ(asLibrary, stranger) << "the caller's pointer stays";
  // A refused close leaves the record with the caller, who must still release it.
  RELEASE_RECORD(stranger);
}

TEST_F(LibraryLifeCycleTest, ClosingAPoolDeletesOnlyTheEnginesOwnTemporaryFile) {
  struct Case {
    const char *what;
    int32_t kind, access, ownsFile;
    bool fileStays, lockStays;
  };
  // Two separate rules show in the rows. The library file goes only where OwnsTemporaryFile is 1.
  // The lock file goes only at access level 3; at levels 1 and 0 it stays, whatever the kind.
  const Case cases[] = {
      {"pool on its own temporary file", -1, 3, 1, false, false},
      {"pool naming another file", -1, 3, 0, true, false},
      {"read-only pool naming another file", -1, 1, 0, true, true},
      {"file library", 1, 3, 0, true, false},
      {"read-only file library", 1, 1, 0, true, true},
      {"file library without rights", 1, 0, 0, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string path = MakeFile("lib.osl");
    // The lock file's name is the full library path with "Locked" put directly behind it.
    MakeFile("lib.oslLocked");
    LibraryFileDetails *lib = nullptr;
    ASSERT_EQ(CreateLibraryDatabaseInMemory(nullptr, c.kind, u"Lib", &lib), 1);
    // Setting the path, the access level and the ownership flag by hand makes the in-memory
    // library look file-backed to the close, without a save or an open.
    CopyTosChar(SCHAR_TAG, &lib->FilePath, path.c_str());
    lib->AccessLevel = c.access;
    lib->OwnsTemporaryFile = c.ownsFile;
    EXPECT_EQ(CloseLibraryDatabase(nullptr, &lib), 1);
    EXPECT_EQ(lib, nullptr);
    EXPECT_EQ(Exists("lib.osl"), c.fileStays);
    EXPECT_EQ(Exists("lib.oslLocked"), c.lockStays);
    // Clears what the case was meant to leave, so the next one starts from fresh files. Removing a
    // file that is already gone is no error here.
    fs::remove(dir_ / "lib.osl");
    fs::remove(dir_ / "lib.oslLocked");
  }
  EXPECT_EQ(block()->LibraryFiles.Head, nullptr);
}

// Puts at least one row in each table used here, sets the optional texts and has both map indexes
// present, then closes once. The explicit checks cover only the status, the pointer and the list;
// the freeing itself is judged by the leak report at exit.
TEST_F(LibraryLifeCycleTest, ClosingALibraryWithEveryTableFilledFreesEverything) {
  LibraryFileDetails *lib = nullptr;
  ASSERT_EQ(CreateLibraryDatabaseInMemory(nullptr, 0, u"Full", &lib), 1);
  CopyTosChar(SCHAR_TAG, &lib->General.Notes, u"notes");
  CopyTosChar(SCHAR_TAG, &lib->IDCode, u"ID-1");
  // No file of this name is made, so the close also has to cope with a path that leads to nothing.
  CopyTosChar(SCHAR_TAG, &lib->FilePath, Utf8ToUtf16((dir_ / "never.osl").string()).c_str());
  CopyTosChar(SCHAR_TAG, &static_cast<User *>(lib->Users.Tail)->Password, u"pw");
  // The tables, ids and sizes arrays run in parallel by index, so a new table needs an entry at
  // the same place in all three. Id 103 stands twice, at index 3 for SpareRows and at index 6 for
  // Units.
  LinkedList LibraryFileDetails::*tables[] = {
      &LibraryFileDetails::Axles,    &LibraryFileDetails::AxleGroups,  &LibraryFileDetails::Couplings,
      &LibraryFileDetails::SpareRows, &LibraryFileDetails::Linkages,   &LibraryFileDetails::ShapeGroups,
      &LibraryFileDetails::Units,    &LibraryFileDetails::Vehicles,    &LibraryFileDetails::VehicleGroups,
  };
  const int16_t ids[] = {104, 105, 106, 103, 109, 108, 103, 102, 101};
  // Rows of the kinds built so far have their own sizes (their drops read their fields).
  const size_t sizes[] = {sizeof(Axle), sizeof(AxleGroup), sizeof(Coupling), sizeof(GeneralObject), sizeof(Linkage),
                          sizeof(ShapeGroup), sizeof(GeneralObject), sizeof(GeneralObject), sizeof(GeneralObject)};
  for (size_t i = 0; i < std::size(tables); ++i) {
    void *row = ALLOCATE_RECORD(ids[i], int32_t(sizes[i]));
    RecordHeader(row)->Owner = lib;
    RowHead(row)->Library = lib;
    // The counter is raised before use: it stands at 1000 after creation, so the first row gets
    // 1001 and no two rows share an id.
    RowHead(row)->ID = ++lib->CurrentIDCounter;
    AddToLList(row, &(lib->*tables[i]));
    ASSERT_NE(AddObjectToObjectMap(lib, lib, 0, row), nullptr);
  }
  auto *shape = static_cast<Shape *>(ALLOCATE_RECORD(STRUCTID_Shape, int32_t(sizeof(Shape))));
  shape->General.ID = ++lib->CurrentIDCounter;
  AddToLList(shape, &lib->Shapes);
  ObjectMapEntry *node = AddObjectToObjectMap(lib, lib, 0, shape);
  // Gives the lookup by previous id below something to find.
  node->General.PreviousID = 77;
  auto *vertex = static_cast<Vertex *>(ALLOCATE_RECORD(STRUCTID_Vertex, int32_t(sizeof(Vertex))));
  // The vertex belongs to its shape by id, not by pointer, so the shape must have its id first.
  vertex->ShapeID = shape->General.ID;
  vertex->Number = 1;
  AddToLList(vertex, &lib->Vertices);
  ASSERT_EQ(ValidateObjectMap(lib), 1);
  // The two lookups come before the close so that both indexes exist by then and the close has
  // them to free as well.
  ASSERT_EQ(FindObjectMapStruct(lib, node->General.ID), node);
  ASSERT_EQ(FindPreviousIDObjectMapStruct(lib, 77), node);
  ASSERT_NE(lib->IDIndex, nullptr);
  ASSERT_NE(lib->PreviousIDIndex, nullptr);
  EXPECT_EQ(CloseLibraryDatabase(nullptr, &lib), 1);
  EXPECT_EQ(lib, nullptr);
  EXPECT_EQ(block()->LibraryFiles.Head, nullptr);
  // Whatever the close left behind, AddressSanitizer reports as a leak of this test program.
}

TEST_F(LibraryLifeCycleTest, ShutdownClosesEveryOpenLibraryInListOrder) {
  LibraryFileDetails *libs[3] = {};
  for (LibraryFileDetails *&lib : libs) ASSERT_EQ(CreateLibraryDatabaseInMemory(nullptr, 0, u"L", &lib), 1);
  EXPECT_EQ(CountLListElements(&block()->LibraryFiles), 3);
  EXPECT_EQ(block()->LibraryFiles.Head, libs[0]);
  // The pointers in libs are dangling after this call; the second half fills them again before
  // using them.
  EXPECT_EQ(ShutDownDatabase(), 1);
  EXPECT_EQ(block()->LibraryFiles.Head, nullptr);
  EXPECT_EQ(block()->DBGone, 1);

  // The order shows where a close is refused: the libraries before the refusal are gone, the rest stay.
  gGlobals = block();
  // Shutdown leaves DBGone at 1, so the module is initialised again and the flag is cleared by
  // hand to get back to a running state.
  ASSERT_EQ(InitialiseDBModule(64, 1802, -70792, block()), 1);
  block()->DBGone = 0;
  for (LibraryFileDetails *&lib : libs) ASSERT_EQ(CreateLibraryDatabaseInMemory(nullptr, 0, u"L", &lib), 1);
  void *stranger = ALLOCATE_RECORD(STRUCTID_Vehicle, 128);
  // The list is now libs[0], libs[1], stranger, libs[2]. Shutdown closes the first two and stops
  // at the stranger, which leaves it as head and libs[2] as tail. The status is 1 all the same.
  InsertIntoLListBeforeNode(stranger, libs[2], &block()->LibraryFiles);
  EXPECT_EQ(ShutDownDatabase(), 1);
  EXPECT_EQ(block()->LibraryFiles.Head, stranger);
  EXPECT_EQ(block()->LibraryFiles.Tail, libs[2]);
  // Unlinked before its release, otherwise the list and libs[2] would keep pointing at freed
  // memory when libs[2] is closed.
  RemoveFromList(stranger);
  RELEASE_RECORD(stranger);
  EXPECT_EQ(CloseLibraryDatabase(nullptr, &libs[2]), 1);
}

// The unlock takes the path of the library, not of the lock file, and derives the lock's name from
// it. A missing lock file and a null path both count as success.
TEST_F(LibraryLifeCycleTest, UnlockDeletesOnlyTheLockFile) {
  std::u16string path = MakeFile("a.osl");
  MakeFile("a.oslLocked");
  MakeFile("a.osl.Locked");
  sChar *text = nullptr;
  CopyTosChar(SCHAR_TAG, &text, path.c_str());
  EXPECT_EQ(UnlockMelbrinFile(text), 1);
  EXPECT_TRUE(Exists("a.osl"));
  EXPECT_FALSE(Exists("a.oslLocked"));
  EXPECT_TRUE(Exists("a.osl.Locked")) << "no separator is added";
  EXPECT_EQ(UnlockMelbrinFile(text), 1) << "no lock file: still 1";
  DropsChar(&text);
  EXPECT_EQ(UnlockMelbrinFile(nullptr), 1);
  // Unlike the unlock, the plain delete reports 0 when it is given no path.
  EXPECT_EQ(DeleteFileAtPath(nullptr), 0);
  EXPECT_EQ(DeleteFileAtPath(u""), 0);
}

TEST_F(LibraryLifeCycleTest, ServicesAreStoredInTheirSlots) {
  // Pairs each slot offset with the function expected there. A service that is moved to another
  // slot or replaced must be changed here too.
  const std::pair<uint32_t, void *> dbSlots[] = {
      {SLOT_CreateLibraryDatabaseInMemory, reinterpret_cast<void *>(&CreateLibraryDatabaseInMemory)},
      {SLOT_CloseLibraryDatabase, reinterpret_cast<void *>(&CloseLibraryDatabase)},
      {SLOT_GetUserListDetails, reinterpret_cast<void *>(&GetUserListDetails)},
      {SLOT_ValidateObjectMap, reinterpret_cast<void *>(&ValidateObjectMap)},
      {SLOT_CalcOffsetFromDatum, reinterpret_cast<void *>(&CalcOffsetFromDatum)},
      {SLOT_CalcOffsetFromSpineDatum, reinterpret_cast<void *>(&CalcOffsetFromSpineDatum)},
      {SLOT_DeleteObjectTreeObject, reinterpret_cast<void *>(&DeleteObjectTreeObject)},
      {SLOT_FindObjectMapStruct, reinterpret_cast<void *>(&FindObjectMapStruct)},
      {SLOT_GetUpdatedObjectMapEntry, reinterpret_cast<void *>(&GetUpdatedObjectMapEntry)},
      {SLOT_AddObjectToObjectMap, reinterpret_cast<void *>(&AddObjectToObjectMap)},
      {SLOT_GetParentLevelDetails, reinterpret_cast<void *>(&GetParentLevelDetails)},
      {SLOT_GetNextOrderedChild, reinterpret_cast<void *>(&GetNextOrderedChild)},
      {SLOT_GetNextSortedChild, reinterpret_cast<void *>(&GetNextSortedChild)},
      {SLOT_GetNextChild, reinterpret_cast<void *>(&GetNextChild)},
      {SLOT_RemoveObjectMapCaches, reinterpret_cast<void *>(&RemoveObjectMapCaches)},
      {SLOT_FindPreviousIDObjectMapStruct, reinterpret_cast<void *>(&FindPreviousIDObjectMapStruct)},
      {SLOT_OptionalObjectMapRebuild, reinterpret_cast<void *>(&OptionalObjectMapRebuild)},
      {SLOT_ForceObjectMapRebuild, reinterpret_cast<void *>(&ForceObjectMapRebuild)},
  };
  for (const auto &[offset, function] : dbSlots) EXPECT_EQ(GVSlot(block(), offset), function) << "slot " << offset;

  // The core layer gets a block of its own, so its start-up does not write over the slots of the
  // fixture's block.
  auto clay = std::make_unique<GlobalVariables>();
  ResetBlock(clay.get());
  ASSERT_EQ(InitialiseCLAYModule(64, 1802, -70792, clay.get()), 1);
  EXPECT_EQ(GVSlot(clay.get(), SLOT_UnlockMelbrinFile), reinterpret_cast<void *>(&UnlockMelbrinFile));
  ShutDown();  // frees what the initialisation made
  // The local block is freed at the end of this test, so the global pointer and the DB module must
  // be back on the fixture's block before TearDown runs.
  gGlobals = block();
  InitialiseDBModule(64, 1802, -70792, block());  // the core layer's start-up moved the DB module's block
}

}  // namespace
