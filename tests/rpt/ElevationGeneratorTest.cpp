// The elevation table writer: a small library whose one unit of type -7 carries an elevation group of
// a circle, an arc, a three-point line and an aircraft body; the two files are compared byte for byte
// with rows formatted here; a shared unit type writes no rows; a folder that refuses writes keeps the
// earlier files.
#include "OutlineFixture.h"

#include "clay/CLAY_LIST.h"
#include "db/DB_AXLEGRPS.h"
#include "db/DB_DBFILE.h"
#include "db/DB_SHAPEGRP.h"
#include "db/DB_SHAPES.h"
#include "db/DB_UNITS.h"
#include "db/DB_VEHICLES.h"
#include "db/DB_VERTICES.h"
#include "rpt/RPT_defelvgen.h"
#include "tests/common/RecordedHostText.h"
#include "tests/common/RunUnprivileged.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

const char16_t kSkipped[] =
    u"Some profile outlines contained SH_TYPE_TractorUnitBody, SH_TYPE_TramBody or SH_TYPE_AircraftBody these were "
    u"skipped";

// A library of one vehicle; units are hung with a front axle group as their datum.
struct FixtureLibrary {
  LibraryFileDetails *library = nullptr;
  ObjectMapEntry *vehicle = nullptr;

  FixtureLibrary() {
    CreateLibraryDatabaseInMemory(nullptr, LIBRARY_KIND_POOL, nullptr, &library);
    vehicle = Hang(library, GetDefaultVehicle(library), 0, 0, 0);
  }
  ~FixtureLibrary() { CloseLibraryDatabase(nullptr, &library); }

  ObjectMapEntry *Hang(void *parent, void *row, int32_t from, int32_t dx, int32_t dy) {
    ObjectMapEntry *node = AddObjectToObjectMap(library, parent, OBJECT_MAP_LAST_CHILD, row);
    node->FromOMID = from ? from : node->General.ID;
    node->DistanceX = dx;
    node->DistanceY = dy;
    return node;
  }
  // A unit of type; returns its elevation group, 1 m behind the datum.
  ObjectMapEntry *UnitWithElevation(int32_t type) {
    Unit *u = GetDefaultUnit(library, 1);
    u->General.TypeID = type;
    u->DatumID = -1;
    ObjectMapEntry *unit = Hang(vehicle, u, 0, 0, 0);
    ObjectMapEntry *datum = Hang(unit, GetDefaultAxleGroup(library, 1, -1, -3), 0, 0, 0);
    return Hang(unit, GetDefaultShapeGroup(library, -4), datum->General.ID, 1000000, 0);
  }
  ObjectMapEntry *AddShape(ObjectMapEntry *group, int32_t type, int32_t dx, int32_t dy, std::initializer_list<int32_t> dims) {
    Shape *s = GetDefaultShape(library, -3, -4, -7);
    s->General.TypeID = type;
    int32_t i = 0;
    for (const int32_t d : dims) s->*kShapeDims[i++] = d;
    return Hang(group, s, group->General.ID, dx, dy);
  }
  void AddPoints(ObjectMapEntry *lineEntry, const std::vector<VertexPoint> &points) {
    auto *line = static_cast<Shape *>(lineEntry->Object);
    auto *block = static_cast<Vertex *>(ALLOCATE_RECORD(STRUCTID_Vertex, VertexBlockSize(int32_t(points.size()))));
    block->ShapeID = line->General.ID;
    block->Number = 1;
    block->LastIndex = int16_t(points.size() - 1);
    for (size_t i = 0; i < points.size(); ++i) VertexBlockPoints(block)[i] = points[i];
    LinkedList blocks{};
    AddToLList(block, &blocks);
    GetUpdatedVertices(library, line->General.ID, &blocks, line->General.ID);
    ReleaseListMemory(blocks.Head, nullptr, __FILE__, __LINE__);
  }
};

std::string Row(int32_t type, const char *name, int32_t id, std::initializer_list<int32_t> values) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "{ %10d, %-22s", type, name);
  std::string row = buffer;
  std::snprintf(buffer, sizeof buffer, ", %10d", id);
  row += buffer;
  for (const int32_t v : values) {
    std::snprintf(buffer, sizeof buffer, ", %10d", v);
    row += buffer;
  }
  return row + ", },\n";
}
std::string VertexRow(int32_t id, const VertexPoint &p) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "{ %10d, %10d, %10d, %10d },\n", id, p.X, p.Y, p.Z);
  return buffer;
}

std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ElevationGeneratorTest : public DrvTest {
 protected:
  void SetUp() override {
    DrvTest::SetUp();
    RecordedHostText::Lines().clear();
    folder = fs::temp_directory_path() / ("elevgen-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
    const std::u16string text = folder.u16string();
    std::memcpy(block_->UserDataFolder, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(folder / "generated", fs::perms::owner_all, ignored);
    fs::remove_all(folder, ignored);
    DrvTest::TearDown();
  }
  int32_t SkipMessages() const {
    int32_t n = 0;
    for (const auto &line : RecordedHostText::Lines()) n += line.find(kSkipped) != std::u16string::npos;
    return n;
  }
  fs::path Rows() const { return folder / "generated" / "RPT_defelv.h"; }
  fs::path Vertices() const { return folder / "generated" / "RPT_defelvvx.h"; }

  fs::path folder;
};

TEST_F(ElevationGeneratorTest, RowsOfOneUnitTypeByteForByte) {
  FixtureLibrary f;
  ObjectMapEntry *group = f.UnitWithElevation(-7);
  ObjectMapEntry *circle = f.AddShape(group, -43, 500000, 2000000, {250000});
  ObjectMapEntry *arc = f.AddShape(group, -44, 0, 0, {0, 90000, 1000000, 7, 8, 9});
  ObjectMapEntry *line = f.AddShape(group, -42, 3000000, -100000, {});
  const std::vector<VertexPoint> points = {{0, 0, 0}, {1500000, 250000, 0}, {3000000, -50000, 12}};
  f.AddPoints(line, points);
  f.AddShape(group, -55, 0, 0, {37570000, 3950000});
  ObjectMapEntry *empty = f.AddShape(group, -42, 0, 0, {});  // a line without points makes no row
  f.AddShape(group, -60, 0, 0, {1000000});                   // a type the tables do not hold: left out
  (void)empty;

  WriteDefaultElevationHeaderFiles(f.library);
  const int32_t c = circle->General.ID, a = arc->General.ID, l = line->General.ID;
  const std::string rows = std::string("//Auto Generated file Do Not Edit\n") +
                           Row(-7, "SH_TYPE_Circle", c, {1500000, 2000000, 0, 0, 250000, 0, 0, 0, 0}) +
                           Row(-7, "SH_TYPE_Arc", a, {1000000, 0, 0, 0, 0, 90000, 1000000, 7, 8}) +
                           Row(-7, "SH_TYPE_Polyline", l, {4000000, -100000, 0, 3, 0, 0, 0, 0, 0});
  EXPECT_EQ(ReadFile(Rows()), rows);
  std::string vertices = "//Auto Generated file Do Not Edit\n";
  for (const VertexPoint &p : points) vertices += VertexRow(l, p);
  vertices += "\n";
  EXPECT_EQ(ReadFile(Vertices()), vertices);
  EXPECT_EQ(SkipMessages(), 1);
  // Nothing left aside in the folder.
  int32_t files = 0;
  for (const auto &entry : fs::directory_iterator(folder / "generated")) files += entry.is_regular_file();
  EXPECT_EQ(files, 2);
}

TEST_F(ElevationGeneratorTest, SharedUnitTypesAndBuiltInTypesWriteNoRows) {
  FixtureLibrary f;
  f.AddShape(f.UnitWithElevation(-7), -43, 0, 0, {250000});
  f.AddShape(f.UnitWithElevation(-7), -43, 0, 0, {250000});  // the same type twice: neither is written
  f.AddShape(f.UnitWithElevation(-1), -43, 0, 0, {250000});  // tractors are not a built-in type
  WriteDefaultElevationHeaderFiles(f.library);
  EXPECT_EQ(ReadFile(Rows()), "//Auto Generated file Do Not Edit\n");
  EXPECT_EQ(ReadFile(Vertices()), "//Auto Generated file Do Not Edit\n");
  EXPECT_EQ(SkipMessages(), 0);
}

TEST_F(ElevationGeneratorTest, AFolderThatRefusesWritesKeepsTheEarlierFiles) {
  fs::create_directories(folder / "generated");
  {
    std::ofstream(Rows()) << "earlier rows\n";
    std::ofstream(Vertices()) << "earlier vertices\n";
  }
  fs::permissions(folder, fs::perms::all);
  fs::permissions(folder / "generated", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  FixtureLibrary f;
  f.AddShape(f.UnitWithElevation(-7), -55, 0, 0, {37570000, 3950000});
  const int code = RunUnprivileged([&]() {
    WriteDefaultElevationHeaderFiles(f.library);
    return SkipMessages() == 0 ? 0 : 1;  // no rows collected, so nothing to report
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile(Rows()), "earlier rows\n");
  EXPECT_EQ(ReadFile(Vertices()), "earlier vertices\n");
  // Without a user data folder nothing is written anywhere.
  block_->UserDataFolder[0] = 0;
  WriteDefaultElevationHeaderFiles(f.library);
  EXPECT_EQ(SkipMessages(), 0);
}

}  // namespace
