// The vehicle library body and its rows: round trips, the rules of older data, failures and bounds.
#include "LibraryFileFixture.h"

#include "clay/CLAY_EVENTLOG.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Counts all rows, those marked deleted included, unlike CountLive.
int32_t Count(const LinkedList &list) { return CountLListElements(&list); }

// Live (not hidden) rows of a table.
int32_t CountLive(const LinkedList &list) {
  // Leaving out rows marked deleted keeps the comparison between two libraries independent of
  // whether such rows are stored.
  int32_t n = 0;
  for (void *row = list.Head; row; row = RecordHeader(row)->Next) n += RowHead(row)->Deleted ? 0 : 1;
  return n;
}

}  // namespace

TEST_F(LibraryFileTest, EveryRowKindRoundTripsToIdenticalBytes) {
  LibraryFileDetails *lib = BuildFullLibrary();
  const Bytes first = BodyOf(lib);
  int32_t status = 0;
  LibraryFileDetails *back = ReadBody(first, &status);
  ASSERT_EQ(status, 1);
  const Bytes second = BodyOf(back);
  // Equal bytes prove that reading loses nothing the writer stores. They would not reveal a field
  // or row the writer leaves out both times, which is why counts and chosen values are compared
  // with the original library below.
  EXPECT_TRUE(second == first) << "first difference at " << FirstDifference(first, second) << " of " << first.size();

  EXPECT_EQ(CountLive(back->Vehicles), CountLive(lib->Vehicles));
  EXPECT_EQ(CountLive(back->VehicleGroups), CountLive(lib->VehicleGroups));
  EXPECT_EQ(CountLive(back->Units), CountLive(lib->Units));
  EXPECT_EQ(CountLive(back->Axles), CountLive(lib->Axles));
  EXPECT_EQ(CountLive(back->AxleGroups), CountLive(lib->AxleGroups));
  EXPECT_EQ(CountLive(back->Couplings), CountLive(lib->Couplings));
  EXPECT_EQ(CountLive(back->Linkages), CountLive(lib->Linkages));
  EXPECT_EQ(CountLive(back->Shapes), CountLive(lib->Shapes));
  EXPECT_EQ(CountLive(back->ShapeGroups), CountLive(lib->ShapeGroups));
  EXPECT_EQ(CountLive(back->ObjectMap), CountLive(lib->ObjectMap));
  EXPECT_EQ(Count(back->Users), Count(lib->Users));
  EXPECT_EQ(CountLive(back->Categories), CountLive(lib->Categories));
  EXPECT_EQ(back->CurrentIDCounter, lib->CurrentIDCounter);
  EXPECT_EQ(Text(back->General.Name), u"Demo");
  Unit *unit = RowAt<Unit>(back->Units, 0);
  ASSERT_NE(unit, nullptr);
  // The attribute hangs in a list of its unit and not in a table of the library, so reaching it
  // here also shows that reading attached it to the right owner.
  ObjectAttrib *attribute = static_cast<ObjectAttrib *>(unit->ObjectAttribs.Head);
  ASSERT_NE(attribute, nullptr);
  EXPECT_EQ(Text(attribute->Data.Name), u"Door");
  EXPECT_EQ(attribute->Data.Heights[0].Value, 450000);

  CloseLibraryDatabase(nullptr, &back);
  CloseLibraryDatabase(nullptr, &lib);
}

TEST_F(LibraryFileTest, PasswordIsScrambledOnlyInTheStoredBytes) {
  LibraryFileDetails *lib = BuildFullLibrary();
  const Bytes body = BodyOf(lib);
  // Row 2 is the user that BuildFullLibrary appends after the two a new library already has.
  User *editor = RowAt<User>(lib->Users, 2);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(Text(editor->Password), u"s3cret!");  // unchanged in memory after writing
  const std::string plain = "s3cret!";
  // Stored ASCII text takes one byte per character, so an unscrambled password would appear in the
  // body as exactly this byte sequence.
  EXPECT_EQ(std::search(body.begin(), body.end(), plain.begin(), plain.end()), body.end());
  int32_t status = 0;
  LibraryFileDetails *back = ReadBody(body, &status);
  ASSERT_EQ(status, 1);
  EXPECT_EQ(Text(RowAt<User>(back->Users, 2)->Password), u"s3cret!");
  CloseLibraryDatabase(nullptr, &back);
  CloseLibraryDatabase(nullptr, &lib);
}

TEST_F(LibraryFileTest, LongLineReadsBackWholeInBoundedBlocks) {
  LibraryFileDetails *lib = NewFileLibrary();
  ObjectMapEntry *vehicle = AddVehicle(lib);
  ObjectMapEntry *unit = AddUnit(lib, vehicle);
  ObjectMapEntry *group = AddShapeGroup(lib, unit, -2);
  std::vector<VertexPoint> points;
  // Each point has its own coordinates, so a point that is lost, repeated or moved across a block
  // border is noticed.
  for (int32_t i = 0; i < 40000; ++i) points.push_back({i, -i, 0});
  // Two blocks of 20000 points each, as a library may hold them.
  AddLine(lib, group, std::vector<VertexPoint>(points.begin(), points.begin() + 20000));
  Shape *line = RowAt<Shape>(lib->Shapes, 0);
  auto *second = static_cast<Vertex *>(ALLOCATE_RECORD(STRUCTID_Vertex, VertexBlockSize(20000)));
  second->Header.Owner = lib;
  second->ShapeID = line->General.ID;
  // Number gives the block its place after the one from AddLine, and LastIndex is the index of its
  // last point, 20000 - 1, not a count.
  second->Number = 2;
  second->LastIndex = 19999;
  for (int32_t i = 0; i < 20000; ++i) VertexBlockPoints(second)[i] = points[size_t(20000 + i)];
  AddToLList(second, &lib->Vertices);
  // The rebuild has to follow the insertion: the shape's count of 40000, asserted next, takes in
  // the points of both blocks.
  ForceObjectMapRebuild(lib);
  ASSERT_EQ(line->VertexCount, 40000);
  SetUnitNodeAngles(lib);

  const Bytes body = BodyOf(lib);
  int32_t status = 0;
  LibraryFileDetails *back = ReadBody(body, &status);
  ASSERT_EQ(status, 1);
  Shape *read = RowAt<Shape>(back->Shapes, 0);
  ASSERT_EQ(read->VertexCount, 40000);
  std::vector<int32_t> blockSizes;
  // This index runs on across the blocks while k restarts in each, so the order of the blocks is
  // checked along with their contents.
  int32_t i = 0;
  bool same = true;
  for (Vertex *block = read->FirstVertex; block; block = block->NextVertex) {
    blockSizes.push_back(VertexBlockPointCount(block));
    for (int32_t k = 0; k < VertexBlockPointCount(block); ++k, ++i)
      same = same && VertexBlockPoints(block)[k].X == points[size_t(i)].X && VertexBlockPoints(block)[k].Y == points[size_t(i)].Y;
  }
  EXPECT_TRUE(same);
  // LastIndex has 16 signed bits, so its highest value 32767 allows 32768 points in a block. The
  // 40000 points therefore come back as 32768 and 7232, whatever blocks they were written from.
  EXPECT_EQ(blockSizes, (std::vector<int32_t>{32768, 40000 - 32768}));
  // The first body came from blocks of 20000 and 20000, this one from 32768 and 7232. Equal bytes
  // show that the division into blocks is not part of the stored form.
  const Bytes again = BodyOf(back);
  EXPECT_TRUE(again == body) << "first difference at " << FirstDifference(body, again);
  CloseLibraryDatabase(nullptr, &back);
  CloseLibraryDatabase(nullptr, &lib);
}

TEST_F(LibraryFileTest, LineWritesZOnlyWhenAPointHasOne) {
  struct Case {
    std::vector<VertexPoint> points;
    int32_t count;
    size_t longsPerPoint;
  };
  // A negative count marks points stored with Z. Two flat points give count 2 with two longs each;
  // a single Z of 5 among three points gives -3 and three longs for each point, the flat ones
  // included.
  const Case cases[] = {{{{0, 0, 0}, {1000, 0, 0}}, 2, 2}, {{{0, 0, 0}, {1000, 0, 0}, {0, 0, 5}}, -3, 3}};
  for (const Case &c : cases) {
    LibraryFileDetails *lib = NewFileLibrary();
    ObjectMapEntry *unit = AddUnit(lib, AddVehicle(lib));
    Shape *shape = AddLine(lib, AddShapeGroup(lib, unit, -2), c.points);
    BinaryWriter w;
    ASSERT_EQ(WriteShapeToStream(&w.ws, u"Library", shape), 1);
    const Bytes bytes = w.Finish();
    // ObjectType, 8 identity longs, 6 load longs, then the count.
    const size_t at = 4 * (1 + 8 + 6);
    EXPECT_EQ(int32_t(GetLE32(&bytes[at])), c.count);
    // The first case comes to 60 + 4 + 16 + 8 = 88 bytes and the second to 60 + 4 + 36 + 8 = 108,
    // where the final 8 are the bytes that follow the points.
    EXPECT_EQ(bytes.size(), at + 4 + 4 * c.longsPerPoint * c.points.size() + 8);
    CloseLibraryDatabase(nullptr, &lib);
  }
}

// ---- Rows of older data ------------------------------------------------------------------------------

TEST_F(LibraryFileTest, OlderRowsFollowTheirVersionRules) {
  // These two runs of longs open the hand-made rows below; each block copies them and appends the
  // fields of its own row kind.
  const FieldBytes identity = FieldBytes().Longs({1001, 1, 20170101, 0, -2, -2, -1, 0});
  const FieldBytes load = FieldBytes().Longs({0, 0, 0, 0, 0, 0});

  {  // An axle group of data 600, front position: drawbars measured to the pivot.
    FieldBytes f = identity;
    f.bytes.insert(f.bytes.end(), load.bytes.begin(), load.bytes.end());
    f.Longs({1, 30000, 1, 0, 2, -1, 1, 1, 1300000, 2000, 0, 300});
    BinaryReader r(f.bytes, 600);
    AxleGroup group{};
    EXPECT_EQ(ReadAxleGroupFromStream(&r.rs, u"Library", &group), 1);
    // The stored length 2000 and pivot distance 300 become a drawbar of 2000 - 300 = 1700 and an
    // offset with its sign turned, -300.
    EXPECT_EQ(group.DrawbarLength, 1700);
    EXPECT_EQ(group.PivotOffset, -300);
    // Nothing may be left over: a reader that takes too few or too many fields would start the
    // next row of a real body at the wrong place.
    EXPECT_EQ(r.Remaining(), 0u);
  }
  {  // A shape group of data 80300 named Jet take off 2.
    FieldBytes f = identity;
    f.bytes.insert(f.bytes.end(), load.bytes.begin(), load.bytes.end());
    f.Text("Jet take off 2");
    BinaryReader r(f.bytes, 80300);
    ShapeGroup group{};
    EXPECT_EQ(ReadShapeGroupFromStream(&r.rs, u"Library", &group), 1);
    // Group and z order both come out of the single stored text, whose final number becomes the
    // order.
    EXPECT_EQ(Text(group.Group), u"Takeoff");
    EXPECT_EQ(group.ZOrder, 2);
    EXPECT_EQ(r.Remaining(), 0u);
    // The row lives on the stack and not in a library, so what the reader attached to it is
    // released by hand.
    DropShapeGroupData(&group);
  }
  {  // A text shape whose height is 0 takes its first dimension.
    FieldBytes f = FieldBytes().Longs({1001, 1, 0, 0, 0, 0, SHAPE_TEXT, 0});
    f.bytes.insert(f.bytes.end(), load.bytes.begin(), load.bytes.end());
    f.Text("A").Longs({0, 0, 250, 7, 0, 0});
    // The bytes carry the current data version, so this rule depends on the zero height and not on
    // the age of the data.
    BinaryReader r(f.bytes, kCurrentDataVersion);
    LibraryFileDetails *lib = NewPool();
    Shape shape{};
    EXPECT_EQ(ReadShapeFromStream(&r.rs, u"Library", &shape, lib), 1);
    // The stored 250 moves rather than being copied: it ends up in TextHeight, and Dim1 is left at
    // 0.
    EXPECT_EQ(shape.TextHeight, 250);
    EXPECT_EQ(shape.Dim1, 0);
    DropShapeData(&shape);
    CloseLibraryDatabase(nullptr, &lib);
  }
  {  // An object-map node of a unit of data 420 without a horizontal angle.
    FieldBytes f = FieldBytes().Longs({1001, 1, 0, 0});
    f.Longs({-2, 0, 0, 0, -102, -102, 1001, 0, 0, 0, 0, 0, 0, 0, 1, 1002, 65535, STRUCTID_Unit});
    BinaryReader r(f.bytes, 420);
    ObjectMapEntry entry{};
    EXPECT_EQ(ReadObjectMapEntryFromStream(&r.rs, u"Library", &entry), 1);
    EXPECT_EQ(entry.Horizontal, 180000);
    EXPECT_EQ(entry.AngleLimited, 1);
    // The status stays 65535; passed through a signed 16-bit value it would come back as -1.
    EXPECT_EQ(entry.ObjectStatus, 65535);
  }
  {  // A category named "melbrin" and a user of that name.
    FieldBytes f = FieldBytes().Longs({1501, 1, 0, 0, STRUCTID_Unit}).Text("melbrin");
    BinaryReader r(f.bytes, kCurrentDataVersion);
    ObjectCategory category{};
    EXPECT_EQ(ReadCategoryFromStream(&r.rs, u"Library", &category), 1);
    // The replacement happens while reading, and it matches the stored name in lower case.
    EXPECT_EQ(std::u16string(category.Text), u"Korvenet");
  }
}

TEST_F(LibraryFileTest, UnitRulesOfWallTurnBasis) {
  // Of the four stored values only -3 survives reading; -4, 0 and -5 itself all come back as -5.
  // The angles of the unit nodes need no preparation here, since no bodies are compared.
  for (int32_t stored : {-4, -3, -5, 0}) {
    LibraryFileDetails *lib = NewFileLibrary();
    ObjectMapEntry *node = AddUnit(lib, AddVehicle(lib));
    Unit *unit = static_cast<Unit *>(node->Object);
    unit->WallTurnBasis = stored;
    int32_t status = 0;
    LibraryFileDetails *back = ReadBody(BodyOf(lib), &status);
    ASSERT_EQ(status, 1);
    EXPECT_EQ(RowAt<Unit>(back->Units, 0)->WallTurnBasis, stored == -3 ? -3 : -5) << stored;
    CloseLibraryDatabase(nullptr, &back);
    CloseLibraryDatabase(nullptr, &lib);
  }
}

TEST_F(LibraryFileTest, UserNamedWithTheFormerMakerNameIsRenamed) {
  LibraryFileDetails *lib = NewFileLibrary();
  // The name is changed in the row before writing, so the body really holds the former name and
  // the replacement has to come from the reader.
  CopyTosChar(SCHAR_TAG, &RowAt<User>(lib->Users, 0)->General.Name, u"Melbrin");
  int32_t status = 0;
  LibraryFileDetails *back = ReadBody(BodyOf(lib), &status);
  ASSERT_EQ(status, 1);
  EXPECT_EQ(Text(RowAt<User>(back->Users, 0)->General.Name), u"KRVN");
  CloseLibraryDatabase(nullptr, &back);
  CloseLibraryDatabase(nullptr, &lib);
}

// ---- Failing bodies -------------------------------------------------------------------------------------

class LibraryBodyFailureTest : public LibraryFileTest {
 protected:
  // The base SetUp comes first because it prepares the scratch folder and Temp path. The log file
  // is named before logging is switched on, so entries go to this test's own file.
  void SetUp() override {
    LibraryFileTest::SetUp();
    WStrCpy(block()->EventLogFile, 512, File("log.csv").c_str());
    block()->EventLogEnabled = 1;
  }
  // The file is read anew on each call. A log that was never written gives an empty string, so a
  // search for an expected line fails without a separate check.
  std::string Log() const {
    std::ifstream in(Utf16ToUtf8(File("log.csv")), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(LibraryBodyFailureTest, BodiesThatFailAndWhatTheyLeave) {
  LibraryFileDetails *lib = NewFileLibrary();
  AddUnit(lib, AddVehicle(lib));
  // This body is taken before the parents are changed below, so each of its damaged copies has one
  // defect only.
  const Bytes good = BodyOf(lib);

  struct Case {
    const char *what;
    Bytes body;
    int32_t expected;
    std::vector<const char *> log;  // lines the event log must hold
    const char16_t *text;  // a host text the reader must show (null: none)
  };
  // The last four bytes of a body are its check long.
  Bytes trailer = good;
  PutLE32(&trailer[trailer.size() - 4], 67891);
  // The first four bytes are the data version; this copy and the next two change nothing else.
  Bytes zero = good;
  PutLE32(&zero[0], 0);
  Bytes newer = good;
  PutLE32(&newer[0], 180148);
  Bytes beta = good;
  PutLE32(&beta[0], 299);
  // A body made only of the current version and a row of type 117, so the reader fails on the type
  // itself.
  Bytes unknownRow = FieldBytes().Longs({kCurrentDataVersion, 117, 0}).bytes;
  // Six bytes less removes the check long and cuts into the field before it.
  Bytes truncated(good.begin(), good.end() - 6);
  // A vehicle whose parent is its own unit: a loop of parents.
  ObjectMapEntry *vehicleNode = RowAt<ObjectMapEntry>(lib->ObjectMap, 0);
  ObjectMapEntry *unitNode = RowAt<ObjectMapEntry>(lib->ObjectMap, 1);
  // The unit's parent is already the vehicle, so pointing the vehicle back at the unit closes the
  // loop: vehicle, unit, vehicle. Writing still works; the reader has to detect it. The change
  // comes last because it alters the library itself.
  vehicleNode->ParentOMID = unitNode->General.ID;
  const Bytes cycle = BodyOf(lib);
  // Only the newer library has a status of its own, -16, which lets a caller tell it from damaged
  // data, although the log reports corrupt data for it as well.
  const Case cases[] = {
      {"check long 67891", trailer, -1, {"Data is truncated", "Data is corrupt"}, nullptr},
      {"data version 0", zero, -1, {"Data is corrupt"}, nullptr},
      {"newer library", newer, -16, {"Data is corrupt"}, u"You will need to update to Pelorin 2018.1"},
      {"beta library", beta, -1, {"Data is corrupt"}, u"beta release"},
      {"unknown row type", unknownRow, -1, {"Data is corrupt"}, nullptr},
      {"truncated body", truncated, -1, {"Data is corrupt"}, nullptr},
      {"object map with a loop", cycle, -1, {"Data is corrupt"}, nullptr},
  };
  for (const Case &c : cases) {
    DBHostText::Lines().clear();
    // Removed before each case, so a line logged by an earlier one cannot satisfy the check.
    std::filesystem::remove(Utf16ToUtf8(File("log.csv")));
    int32_t status = 0;
    LibraryFileDetails *back = ReadBody(c.body, &status);
    EXPECT_EQ(status, c.expected) << c.what;
    for (const char *line : c.log) EXPECT_NE(Log().find(line), std::string::npos) << c.what << ": " << line;
    if (c.text) {
      bool shown = false;
      for (const std::u16string &line : DBHostText::Lines()) shown = shown || line.find(c.text) != std::u16string::npos;
      EXPECT_TRUE(shown) << c.what;
    }
    // A failed read leaves the pool library with the caller, who closes it in the same way as
    // after success.
    CloseLibraryDatabase(nullptr, &back);
  }
  CloseLibraryDatabase(nullptr, &lib);
}

// A stored change counter, or a stored row id that raises it, past the most a library can reach is
// refused: the next new row would otherwise step the counter past the largest int. At the most it
// reads, and the next new node takes the id after it.
TEST_F(LibraryBodyFailureTest, ChangeCountersPastTheMostAreRefused) {
  struct Case {
    const char *what;
    int32_t counter;     // the stored counter
    int32_t categoryID;  // the id of an added category row, 0 for none
    int32_t expected;
  };
  // Both ways to the limit are tried: the stored counter itself, and a counter of 5000 that a
  // category's id raises. The most passes in both, one more fails in both.
  const Case cases[] = {
      {"counter at the most", kLibraryIDCounterMost, 0, 1},
      {"row id at the most", 5000, kLibraryIDCounterMost, 1},
      {"counter one past the most", kLibraryIDCounterMost + 1, 0, -1},
      {"counter at the largest int", INT32_MAX, 0, -1},
      {"row id at the largest int", 5000, INT32_MAX, -1},
      {"row id past the most", 5000, kLibraryIDCounterMost + 1, -1},
  };
  for (const Case &c : cases) {
    LibraryFileDetails *lib = NewFileLibrary();
    AddUnit(lib, AddVehicle(lib));
    if (c.categoryID) {
      auto *category = static_cast<ObjectCategory *>(
          ALLOCATE_RECORD(STRUCTID_ObjectCategory, int32_t(sizeof(ObjectCategory))));
      category->General.ID = c.categoryID;
      category->RelatedStructID = STRUCTID_Unit;
      WStrCpy(category->Text, kTaxonomyTextUnits, u"Low loaders");
      AddToLList(category, &lib->Categories);
    }
    // Set after the rows are added, because adding them advances the counter and would change the
    // value under test.
    lib->CurrentIDCounter = c.counter;
    std::filesystem::remove(Utf16ToUtf8(File("log.csv")));
    int32_t status = 0;
    LibraryFileDetails *back = ReadBody(BodyOf(lib), &status);
    EXPECT_EQ(status, c.expected) << c.what;
    if (status == 1) {
      // The library read back gets full access so that the new vehicle can be added to it.
      back->AccessLevel = kLibraryFullAccess;
      ObjectMapEntry *vehicle = AddVehicle(back);
      ASSERT_NE(vehicle, nullptr) << c.what;
      // The new node has to lie past the most and hold the last id given out; an id at or below
      // the most could collide with a stored row.
      EXPECT_GT(vehicle->General.ID, kLibraryIDCounterMost) << c.what;
      EXPECT_EQ(vehicle->General.ID, back->CurrentIDCounter) << c.what;
    } else {
      EXPECT_NE(Log().find("Library id counter out of range"), std::string::npos) << c.what;
    }
    CloseLibraryDatabase(nullptr, &back);
    CloseLibraryDatabase(nullptr, &lib);
  }
}

TEST_F(LibraryBodyFailureTest, SubaxleCountBeyondTheRowFails) {
  // The row has room for 20 spacings, one fewer than its subaxles, so 21 is the largest count
  // accepted; 22 and -1 are refused.
  for (int32_t count : {22, -1, 21}) {
    FieldBytes f = FieldBytes().Longs({1001, 1, 0, 0, 0, 0, 0, 0}).Longs({0, 0, 0, 0, 0, 0}).Long(2000000).Long(count);
    // For 22 all 21 spacings are really supplied, so that row fails because of its count and not
    // because the bytes run out. For -1 the loop adds none.
    for (int32_t i = 0; i + 1 < count; ++i) f.Long(100 + i);
    f.Longs({2, -41, 900000, 300000, 0, 0, 0, 0, 1, 0, 0});
    BinaryReader r(f.bytes, kCurrentDataVersion);
    Axle axle{};
    EXPECT_EQ(ReadAxleFromStream(&r.rs, u"Library", &axle), count == 21 ? 1 : -1) << count;
    if (count == 21) {
      // The last slot holds the twentieth spacing, 100 + 19 = 119.
      EXPECT_EQ(axle.SubaxleSpacing[19], 119);
    }
  }
}

// The seeds of fuzz_vehicle_library_body: the body of a library holding a row of every stored kind, and
// of a bare library, as the container holds them, written into the corpus folder that OSTR_FUZZ_CORPUS
// names (fuzz/corpus).
TEST_F(LibraryFileTest, WritesTheFuzzSeedsOfTheBodyWhenAsked) {
  const char *corpus = std::getenv("OSTR_FUZZ_CORPUS");
  // An ordinary test run without the variable skips here and writes nothing.
  if (!corpus || !corpus[0]) GTEST_SKIP() << "OSTR_FUZZ_CORPUS names no corpus folder";
  const std::filesystem::path folder = std::filesystem::path(corpus) / "fuzz_vehicle_library_body";
  std::filesystem::create_directories(folder);
  // ASSERT_TRUE inside the lambda returns from the lambda only, so after a failed write the test
  // still closes the library and goes on to the next seed.
  auto put = [&](const char *name, LibraryFileDetails *lib) {
    const Bytes body = BodyOf(lib);
    // Binary mode keeps line-end bytes in the body from being translated, and trunc replaces a
    // seed from an earlier run instead of appending to it.
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(body.data()), std::streamsize(body.size()));
    ASSERT_TRUE(out.good()) << name;
  };
  LibraryFileDetails *full = BuildFullLibrary();
  put("full_library", full);
  CloseLibraryDatabase(nullptr, &full);
  LibraryFileDetails *bare = NewFileLibrary();
  put("bare_library", bare);
  CloseLibraryDatabase(nullptr, &bare);
}
