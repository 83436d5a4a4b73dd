// Library files: creating, opening, writing back and closing; rights from the users table; superseded
// formats; old class lists.
#include "LibraryFileFixture.h"

#include "db/DB_MAIN.h"

#include <fstream>
#include <string>
#include <unordered_map>

namespace {

// Matches a substring of the host texts gathered so far, so a test clears DBHostText::Lines()
// before the call it checks; otherwise a text from an earlier step could satisfy it.
bool HostTextHas(const std::u16string &part) {
  for (const std::u16string &line : DBHostText::Lines())
    if (line.find(part) != std::u16string::npos) return true;
  return false;
}

struct Import {
  int32_t classID;
  std::u16string file;
};
// The function-local static outlives a single test, so a test that uses the recorder clears it
// first.
std::vector<Import> &Imports() {
  static std::vector<Import> imports;
  return imports;
}
// Takes the place of the real import routine in the slot table: it copies the file name into the
// list, so the pointer need not outlive the call, and returns 1 without adding a vehicle.
int32_t RecordImport(LibraryFileDetails *, int32_t classID, const char16_t *file) {
  Imports().push_back({classID, file});
  return 1;
}

}  // namespace

class LibraryFileLifeCycleTest : public LibraryFileTest {
 protected:
  // A library file at name with the given anonymous user, closed again. Returns its path.
  std::u16string SavedLibrary(const std::string &name, int32_t anonymousLevel = 3, const char16_t *password = nullptr) {
    LibraryFileDetails *lib = NewFileLibrary(u"Demo");
    AddUnit(lib, AddVehicle(lib));
    // The anonymous user is the second row of the users table of a new library; row 0 is another
    // user.
    User *anonymous = RowAt<User>(lib->Users, 1);
    anonymous->AccessLevel = anonymousLevel;
    if (password) CopyTosChar(SCHAR_TAG, &anonymous->Password, password);
    const std::u16string path = File(name);
    EXPECT_EQ(CreateLibraryDatabaseFile(nullptr, lib, path.c_str()), 1);
    // Closed before the path is handed out, so callers open the library from disk and not beside a
    // copy still open in memory.
    CloseLibraryDatabase(nullptr, &lib);
    return path;
  }
};

TEST_F(LibraryFileLifeCycleTest, NewFileWithoutPathIsTheEnginesOwnTemporaryFile) {
  LibraryFileDetails *lib = NewPool();
  // A null path makes the engine choose a name in the Temp folder, which SetUp points at the
  // scratch folder. The call also turns the pool library into one of kind file.
  ASSERT_EQ(CreateLibraryDatabaseFile(nullptr, lib, nullptr), 1);
  const std::string path = Utf16ToUtf8(sCharPtr(lib->FilePath));
  EXPECT_EQ(fs::path(path).parent_path(), scratch_.path());
  // rfind with start position 0 can match only at the beginning, so this is a test for the prefix.
  EXPECT_EQ(fs::path(path).filename().string().rfind("$WT", 0), 0u);
  EXPECT_EQ(lib->OwnsTemporaryFile, 1);
  EXPECT_EQ(lib->LibraryKind, LIBRARY_KIND_FILE);
  EXPECT_EQ(lib->Modified, 0);
  EXPECT_EQ(scratch_.Names().size(), 1u);  // the library file and nothing else
  std::vector<ContainerBlock> blocks;
  EXPECT_EQ(ReadContainerFile(Utf8ToUtf16(path).c_str(), CONTAINER_VEHICLE_LIBRARY, nullptr, &blocks), 1);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].Type, 100);
  CloseLibraryDatabase(nullptr, &lib);
}

TEST_F(LibraryFileLifeCycleTest, OpenedLibraryIsListedAnnouncedAndWrittenBack) {
  const std::u16string path = SavedLibrary("demo.osl");
  DBHostText::Lines().clear();
  LibraryFileDetails *lib = nullptr;
  ASSERT_EQ(OpenLibraryDatabase(nullptr, 0, 0, 3, path.c_str(), &lib), 1);
  ASSERT_NE(lib, nullptr);
  EXPECT_TRUE(HostTextHas(u"Library Demo opened"));
  EXPECT_EQ(lib->LibraryKind, LIBRARY_KIND_FILE);
  EXPECT_EQ(lib->AccessLevel, 3);
  EXPECT_EQ(lib->CurrentUserID, 1);
  // A newly opened library is appended to the list of open libraries, so it is found at the tail.
  EXPECT_EQ(block()->LibraryFiles.Tail, lib);
  EXPECT_EQ(Text(lib->FilePath), path);

  // The notes are edited directly in the row, so the test raises the Modified flag by hand; a
  // successful update clears it again.
  lib->Modified = 1;
  CopyTosChar(SCHAR_TAG, &lib->General.Notes, u"changed");
  EXPECT_EQ(UpdateLibraryDatabase(nullptr, lib, 0), 1);
  EXPECT_EQ(lib->Modified, 0);
  CloseLibraryDatabase(nullptr, &lib);
  // Opening again after the close proves that the changed notes came from the file and not from
  // memory.
  ASSERT_EQ(OpenLibraryDatabase(nullptr, 1, 0, 3, path.c_str(), &lib), 1);
  EXPECT_EQ(Text(lib->General.Notes), u"changed");
  CloseLibraryDatabase(nullptr, &lib);
  // Writing back leaves no temporary or backup file beside the library.
  EXPECT_EQ(scratch_.Names(), std::vector<std::string>{"demo.osl"});
}

TEST_F(LibraryFileLifeCycleTest, SamePathTwiceIsRefused) {
  const std::u16string path = SavedLibrary("twice.osl");
  LibraryFileDetails *first = nullptr, *second = nullptr;
  ASSERT_EQ(OpenLibraryDatabase(nullptr, 1, 0, 3, path.c_str(), &first), 1);
  const std::u16string upper = File("TWICE.OSL");  // the same path without regard to case
  struct Case {
    int32_t quiet, autoload;
    bool message;
  };
  // The refusal is reported only when the call is neither quiet nor autoloading. The message check
  // matters in the first case: a missing file returns -1 as well, so the status alone would not
  // show that the match without regard to case took place.
  for (const Case &c : {Case{0, 0, true}, Case{1, 0, false}, Case{0, 1, false}}) {
    DBHostText::Lines().clear();
    EXPECT_EQ(OpenLibraryDatabase(nullptr, c.quiet, c.autoload, 3, upper.c_str(), &second), -1);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(HostTextHas(u"is already open"), c.message) << c.quiet << c.autoload;
  }
  EXPECT_EQ(OpenLibraryDatabase(nullptr, 0, 0, 3, File("missing.osl").c_str(), &second), -1);
  CloseLibraryDatabase(nullptr, &first);
}

TEST_F(LibraryFileLifeCycleTest, AnonymousUserDecidesTheRights) {
  struct Case {
    int32_t level;
    const char16_t *password;
    int32_t requested, access, update;
  };
  // Without a password the access level is the lower of the user's level and the requested one:
  // level 1 with request 3 gives 1, and level 3 with request 1 gives 1 too. An update succeeds at
  // 3 and returns -13 at the lower levels tried here.
  const Case cases[] = {
      {3, nullptr, 3, 3, 1},
      {3, u"pw", 3, 0, -13},  // a password locks the anonymous user out
      {1, nullptr, 3, 1, -13},
      {3, nullptr, 1, 1, -13},
  };
  int n = 0;
  for (const Case &c : cases) {
    // Each case gets a file of its own (rights0.osl, rights1.osl and so on), so the update in the
    // first case cannot affect the later ones.
    const std::u16string path = SavedLibrary("rights" + std::to_string(n++) + ".osl", c.level, c.password);
    LibraryFileDetails *lib = nullptr;
    ASSERT_EQ(OpenLibraryDatabase(nullptr, 1, 0, c.requested, path.c_str(), &lib), 1);
    EXPECT_EQ(lib->AccessLevel, c.access);
    // The bytes are taken before the update, so the comparison below shows that a refused update
    // leaves the file untouched, beyond returning a status.
    const ByteVector before = ReadWholeFile(path);
    EXPECT_EQ(UpdateLibraryDatabase(nullptr, lib, 0), c.update);
    if (c.update != 1) {
      EXPECT_EQ(ReadWholeFile(path), before);
    }
    CloseLibraryDatabase(nullptr, &lib);
  }
}

TEST_F(LibraryFileLifeCycleTest, SupersededFormatsAreRefusedWithTheirMessages) {
  HandMadeContainer m;
  m.method = 1;
  m.body = BlockBody({{100, {1, 2, 3}}});
  ByteVector file = m.Header();
  // The size is stored in a single byte, so the body has to stay below 256 bytes; one block with
  // three data bytes does.
  file.push_back(uint8_t(m.body.size()));
  file.push_back(0x80);
  file.insert(file.end(), m.body.begin(), m.body.end());
  const std::u16string v8 = File("v8.osl");
  WriteWholeFile(v8, file);
  // Only the signature at offset 4 identifies the Jet database. Its 15 characters are copied
  // without a terminator, and the rest of the 300 bytes stays zero.
  ByteVector jet(300, 0);
  std::memcpy(&jet[4], "Standard Jet DB", 15);
  const std::u16string mdb = File("old.mdb");
  WriteWholeFile(mdb, jet);

  struct Case {
    const char *what;
    std::u16string path;
    int32_t quiet, autoload;
    const char16_t *text;  // null: no message
  };
  // Quiet silences the message for method 1 in an ordinary open, but not the autoload note, nor
  // the message for the pre-5 database.
  const Case cases[] = {
      {"method 1 while autoloading", v8, 1, 1, u"Autoload skipped Pre V9 format file"},
      {"method 1", v8, 0, 0, u"(Pre Version 9)"},
      {"method 1, quiet", v8, 1, 0, nullptr},
      {"pre-5 database, quiet", mdb, 1, 0, u"(Pre Version 5)"},
  };
  for (const Case &c : cases) {
    DBHostText::Lines().clear();
    LibraryFileDetails *lib = nullptr;
    EXPECT_EQ(OpenLibraryDatabase(nullptr, c.quiet, c.autoload, 3, c.path.c_str(), &lib), -1) << c.what;
    EXPECT_EQ(lib, nullptr);
    if (c.text) {
      EXPECT_TRUE(HostTextHas(c.text)) << c.what;
    } else {
      EXPECT_TRUE(DBHostText::Lines().empty()) << c.what;
    }
    // A refused file must not leave a half-opened library in the list of open ones.
    EXPECT_EQ(block()->LibraryFiles.Head, nullptr) << c.what;
  }
}

TEST_F(LibraryFileLifeCycleTest, OldClassListImportsOnlyPlainNamesBesideIt) {
  GVSlot(block(), SLOT_ImportOldOstraneVehicle) = reinterpret_cast<void *>(&RecordImport);
  Imports().clear();
  // Drawings exist under the last part of the rejected names too (x.DWG, b.DWG and a/b.DWG), so
  // those entries have to be dropped for their form and not because a drawing is missing.
  for (const char *drawing : {"Bus.DWG", "x.DWG", "b.DWG", "Car.DWG"}) std::ofstream((scratch_.path() / drawing).string()) << "d";
  fs::create_directory(scratch_.path() / "a");
  std::ofstream((scratch_.path() / "a" / "b.DWG").string()) << "d";
  const std::u16string list = File("OSTLIB01.DEF");
  // A CLASS line starts a class; the lines after it hold a drawing name, a blank and a
  // description. Of the seven entries only Bus and Car are plain names with a drawing beside the
  // list.
  std::ofstream((scratch_.path() / "OSTLIB01.DEF").string())
      << "CLASS Buses\r\nBus single decker\r\n..\\x parent\r\na/b folder\r\nC:x drive\r\nNoBlank\r\n"
         "Missing not there\r\nCLASS Cars\r\nCar saloon\r\n";

  LibraryFileDetails *lib = static_cast<LibraryFileDetails *>(
      ALLOCATE_RECORD(STRUCTID_LibraryFileDetails, int32_t(sizeof(LibraryFileDetails))));
  CopyTosChar(SCHAR_TAG, &lib->FilePath, list.c_str());
  lib->AccessLevel = 3;
  lib->CurrentIDCounter = 1000;
  EXPECT_EQ(ReadOldClassListLibrary(lib), 1);
  ASSERT_EQ(Imports().size(), 2u);
  EXPECT_EQ(fs::path(Utf16ToUtf8(Imports()[0].file)).filename(), "Bus.DWG");
  EXPECT_EQ(fs::path(Utf16ToUtf8(Imports()[1].file)).filename(), "Car.DWG");
  EXPECT_EQ(fs::path(Utf16ToUtf8(Imports()[0].file)).parent_path(), scratch_.path());
  ASSERT_EQ(CountLListElements(&lib->VehicleGroups), 2);
  EXPECT_EQ(Text(RowAt<VehicleGroup>(lib->VehicleGroups, 1)->General.Name), u"Cars");
  // The class id passed to the import is the id of the object map node, not of the vehicle group
  // row; the node's ObjectID leads on to the group.
  ObjectMapEntry *cars = FindObjectMapStruct(lib, Imports()[1].classID);
  ASSERT_NE(cars, nullptr);
  EXPECT_EQ(cars->ObjectID, RowAt<VehicleGroup>(lib->VehicleGroups, 1)->General.ID);
  EXPECT_NE(Imports()[0].classID, Imports()[1].classID);
  CloseLibraryDatabase(nullptr, &lib);

  lib = static_cast<LibraryFileDetails *>(ALLOCATE_RECORD(STRUCTID_LibraryFileDetails, int32_t(sizeof(LibraryFileDetails))));
  CopyTosChar(SCHAR_TAG, &lib->FilePath, File("OSTLIB02.DEF").c_str());
  EXPECT_EQ(ReadOldClassListLibrary(lib), -1);  // no such list
  CloseLibraryDatabase(nullptr, &lib);
}

// An old class list of more classes than 16 bits count: every class is a top-level node in the order of
// the list, the last ones past 32,767 too, and the library's body keeps those places.
TEST_F(LibraryFileLifeCycleTest, OldClassListOfManyClassesKeepsItsOrder) {
  // With 33,000 classes, 233 lie past 32,767, where an order kept in 16 signed bits would turn
  // negative.
  static constexpr int32_t kClasses = 33000;
  {
    std::ofstream list((scratch_.path() / "OSTLIB03.DEF").string());
    for (int32_t i = 1; i <= kClasses; ++i) list << "CLASS Class " << i << "\r\n";
  }
  LibraryFileDetails *lib = static_cast<LibraryFileDetails *>(
      ALLOCATE_RECORD(STRUCTID_LibraryFileDetails, int32_t(sizeof(LibraryFileDetails))));
  CopyTosChar(SCHAR_TAG, &lib->FilePath, File("OSTLIB03.DEF").c_str());
  lib->AccessLevel = 3;
  lib->CurrentIDCounter = 1000;
  ASSERT_EQ(ReadOldClassListLibrary(lib), 1);
  ASSERT_EQ(CountLListElements(&lib->VehicleGroups), kClasses);
  auto check = [](LibraryFileDetails *library, const char *what) {
    // Names are indexed by group id first, so the walk over the nodes does not search the group
    // list again for each of 33,000 nodes.
    std::unordered_map<int32_t, std::u16string> names;
    for (auto *g = static_cast<VehicleGroup *>(library->VehicleGroups.Head); g; g = NextRecord(g))
      names[g->General.ID] = Text(g->General.Name);
    int32_t n = 0;
    for (auto *node = static_cast<ObjectMapEntry *>(library->ObjectMap.Head); node; node = NextRecord(node)) {
      if (node->ObjectStructID != STRUCTID_VehicleGroup) continue;
      ++n;
      ASSERT_EQ(node->ObjectOrder, n) << what;
      ASSERT_EQ(node->ParentOMID, 0) << what;
      ASSERT_EQ(names[node->ObjectID], u"Class " + Utf8ToUtf16(std::to_string(n))) << what;
    }
    // The checks in the loop also pass when nodes are missing at the end, so the total is compared
    // separately.
    EXPECT_EQ(n, kClasses) << what;
  };
  check(lib, "read from the list");
  int32_t status = 0;
  LibraryFileDetails *back = ReadBody(BodyOf(lib), &status);
  ASSERT_EQ(status, 1);
  check(back, "its body read back");
  CloseLibraryDatabase(nullptr, &back);
  CloseLibraryDatabase(nullptr, &lib);
}

// A library large enough for the reader to prepare heap room for its rows (see WinHeap.h) opens to the
// same rows: its body written again is the body that was saved, byte for byte.
TEST_F(LibraryFileLifeCycleTest, LargeLibraryOpensToTheSameBytes) {
  LibraryFileDetails *lib = NewFileLibrary(u"Fleet");
  for (int i = 0; i < 1200; ++i) {
    TractorTree t = AddTractor(lib);
    // A different radius for each tractor (11000000 to 11001199) makes rows that were swapped or
    // repeated show up in the byte comparison.
    RowOf<Unit>(t.unit)->KerbTurnRadius = 11000000 + i;
  }
  // Needed before saving: the reader turns a zero horizontal angle of a unit node into 180000, so
  // the body written after opening would otherwise differ.
  SetUnitNodeAngles(lib);
  const std::u16string path = File("fleet.osl");
  ASSERT_EQ(CreateLibraryDatabaseFile(nullptr, lib, path.c_str()), 1);
  const Bytes saved = BodyOf(lib);
  ASSERT_GT(saved.size(), size_t(2) << 20) << "the body must be large enough for the reader's room";
  CloseLibraryDatabase(nullptr, &lib);

  ASSERT_EQ(OpenLibraryDatabase(nullptr, 1, 0, 3, path.c_str(), &lib), 1);
  EXPECT_EQ(CountLListElements(&lib->Vehicles), 1200);
  const Bytes opened = BodyOf(lib);
  // Comparing through EXPECT_TRUE keeps a failure from printing megabytes of bytes; the offset of
  // the first difference is reported instead.
  EXPECT_TRUE(opened == saved) << "first difference at " << FirstDifference(saved, opened) << " of " << saved.size();
  CloseLibraryDatabase(nullptr, &lib);
}
