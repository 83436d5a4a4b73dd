// Saving and reading drawings: both forms read back to the same objects and write the same bytes again;
// the binary file's layout; proxies keep what they do not know; an independent reader (ezdxf) reads the
// DXF; damaged files give a status, never a crash; a failed save keeps the old file.
#include "tests/vendrak/VendrakTestDrawing.h"
#include "tests/vendrak/DxfCheck.h"

#include "platform/win/WinString.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The calls that take this path want UTF-16. The result is a temporary, so `U16(path).c_str()`
// stays valid only until the end of the full expression; don't keep that pointer.
std::u16string U16(const fs::path &p) { return Utf8ToUtf16(p.string()); }

// Binary mode keeps "\r\n" and every other byte as stored, which the exact comparisons need. A
// file that can't be opened gives an empty string, not an error.
std::string FileBytes(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DrawingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time in separate processes
    // out of each other's folder.
    folder_ = fs::temp_directory_path() / ("vendrak-file-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    BuildEveryKind(db_.get());
  }
  void TearDown() override {
    // The flag is static and outlives the fixture, so it is cleared here too: a test that stops
    // early at an ASSERT would otherwise make later saves fail.
    VdTestEntity::failSaving = false;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  fs::path folder_;
  // Held by pointer so that a test can destroy the drawing before its end, as the proxy test must.
  std::unique_ptr<VdDbDatabase> db_ = std::make_unique<VdDbDatabase>();
};

// Uses EXPECT because ASSERT can't return from a non-void function. After a failed write the
// caller still gets whatever bytes were produced.
std::vector<uint8_t> DwgBytes(const VdDbDatabase &db) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(db.writeDwgBytes(&bytes), Vd_eOk);
  return bytes;
}

std::string DxfText(const VdDbDatabase &db) {
  std::string text;
  EXPECT_EQ(db.writeDxfText(&text), Vd_eOk);
  return text;
}

TEST_F(DrawingFileTest, BinaryFileSavedReadAndSavedAgainIsTheSameBytes) {
  const fs::path path = folder_ / "a.vdwg";
  ASSERT_EQ(db_->saveAs(U16(path).c_str()), Vd_eOk);
  const std::string first = FileBytes(path);
  // Guards the next line, which reads eight bytes from the buffer.
  ASSERT_GE(first.size(), 8u);
  // The length is passed explicitly because the literal holds zero bytes; without it the string
  // would end after the 1.
  EXPECT_EQ(std::string(first.data(), 8), std::string("VDWG\x01\x00\x00\x00", 8));

  VdDbDatabase read(false);
  ASSERT_EQ(read.readDwgFile(U16(path).c_str()), Vd_eOk);
  // Equal content must not mean equal identity: the drawing read back has a serial of its own.
  EXPECT_NE(read.serial(), db_->serial());
  ExpectHeaderOfEveryKind(&read);
  EXPECT_EQ(ListModelSpace(&read), ListModelSpace(db_.get()));
  const fs::path again = folder_ / "b.vdwg";
  ASSERT_EQ(read.saveAs(U16(again).c_str()), Vd_eOk);
  EXPECT_EQ(FileBytes(again), first);

  // The objects themselves: the custom entity, its layer's true colour, the custom object, the reactor.
  VdDbBlockTableRecord *model = nullptr;
  ASSERT_EQ(vdbOpenObject(model, read.modelSpaceId(), VdOpenMode::kForRead), Vd_eOk);
  VdTestEntity *custom = nullptr;
  // Keeps the first entity that opens as VdTestEntity. Once it is found, the `!custom` test stops
  // further opens, so the pointer isn't overwritten; a failed open resets it to null.
  for (const VdDbObjectId &id : model->entities())
    if (!custom && vdbOpenObject(custom, id, VdOpenMode::kForRead) != Vd_eOk) custom = nullptr;
  // Closed before the ASSERT below, so an early return there doesn't leave the record open.
  model->close();
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->point, VdGePoint3d(123.25, -4, 0.5));
  EXPECT_EQ(custom->count, 42);
  EXPECT_EQ(custom->label, u"custom \u2713");
  EXPECT_EQ(custom->layer(), u"Roads \u00c4\u03a9");
  EXPECT_EQ(custom->colorIndex(), 3);
  EXPECT_EQ(custom->lineWeight(), 35);
  EXPECT_EQ(custom->persistentReactors().size(), 1u);
  VdDbLayerTableRecord *layer = nullptr;
  ASSERT_EQ(vdbOpenObject(layer, custom->layerId(), VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(layer->color(), VdCmColor::fromTrueColor(0x00336699));
  layer->close();
  custom->close();
}

TEST_F(DrawingFileTest, DxfSavedReadAndSavedAgainIsTheSameText) {
  const fs::path path = folder_ / "a.dxf";
  ASSERT_EQ(db_->dxfOut(U16(path).c_str()), Vd_eOk);
  const std::string first = FileBytes(path);
  VdDbDatabase read(false);
  ASSERT_EQ(read.dxfIn(U16(path).c_str()), Vd_eOk);
  ExpectHeaderOfEveryKind(&read);
  EXPECT_EQ(ListModelSpace(&read), ListModelSpace(db_.get()));
  // Compares text written in memory with bytes that dxfOut put on disk, so the two ways of writing
  // must agree as well.
  EXPECT_EQ(DxfText(read), first);
  // And the binary form of what DXF read writes the same DXF again.
  VdDbDatabase viaBinary(false);
  // The chain is DXF, objects, binary, objects, DXF. Anything the binary form drops or alters
  // shows up as a text difference.
  const std::vector<uint8_t> bytes = DwgBytes(read);
  ASSERT_EQ(viaBinary.readDwgBytes(bytes.data(), bytes.size()), Vd_eOk);
  EXPECT_EQ(DxfText(viaBinary), first);
  // Texts are UTF-8 with control characters in caret form; doubles in shortest form.
  EXPECT_NE(first.find("Bay 1^ 2^Jnext \xc3\xa9\xe6\x9d\xb1"), std::string::npos);
  // The line ends on both sides make this match whole lines. The group code is padded to three
  // characters, hence the space before 11.
  EXPECT_NE(first.find("\r\n 11\r\n1000000.1\r\n"), std::string::npos);
  EXPECT_NE(first.find("\r\n  0\r\nVDTESTENTITY\r\n"), std::string::npos);
}

TEST_F(DrawingFileTest, UnregisteredClassesReadAsProxiesAndWriteBackUnchanged) {
  // Both reference outputs are taken while the classes are still registered; the proxies must
  // later reproduce them exactly.
  const std::vector<uint8_t> bytes = DwgBytes(*db_);
  const std::string dxf = DxfText(*db_);
  VdRxClass *entityClass = VdTestEntity::desc();
  VdRxClass *objectClass = VdTestObject::desc();
  EXPECT_EQ(deleteVdRxClass(entityClass), Vd_eClassInUse) << "refused while an instance lives";
  // The classes go once no instance lives: the drawing is only bytes now.
  db_.reset();
  ASSERT_EQ(deleteVdRxClass(entityClass), Vd_eOk);
  ASSERT_EQ(deleteVdRxClass(objectClass), Vd_eOk);

  VdDbDatabase fromBinary(false), fromDxf(false);
  ASSERT_EQ(fromBinary.readDwgBytes(bytes.data(), bytes.size()), Vd_eOk);
  ASSERT_EQ(fromDxf.readDxfText(dxf), Vd_eOk);
  EXPECT_EQ(DwgBytes(fromBinary), bytes);
  EXPECT_EQ(DxfText(fromDxf), dxf);
  int proxies = 0;
  // The cast gives null for objects of other kinds, so only proxy entities are counted. The layer
  // check shows that common entity data is still understood when the class is not.
  for (uint64_t handle : fromBinary.handles())
    if (const VdDbProxyEntity *p = VdDbProxyEntity::cast(fromBinary.objectAt(handle))) {
      ++proxies;
      EXPECT_EQ(p->originalClass().className, u"VdTestEntity");
      EXPECT_EQ(p->originalClass().dxfName, u"VDTESTENTITY");
      EXPECT_EQ(p->originalClass().proxyFlags, 893);
      EXPECT_EQ(p->layer(), u"Roads \u00c4\u03a9");
    }
  EXPECT_EQ(proxies, 1);
  // Class registration is shared by the whole process, so later tests need the classes back.
  RegisterTestClasses();
}

// Without a format argument, to_chars writes the fewest digits that read back to the same double,
// such as 0.5 for one half. That always fits in 64 characters, so the error is ignored.
std::string Shortest(double v) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v);
  (void)error;
  return std::string(buffer, end);
}

TEST_F(DrawingFileTest, EzdxfReadsEveryHostKindAndTheCustomEntity) {
  const std::string python = PythonWithEzdxf();
  if (python.empty()) GTEST_SKIP() << "python3 with ezdxf is not installed";
  const fs::path path = folder_ / "kinds.dxf";
  ASSERT_EQ(db_->dxfOut(U16(path).c_str()), Vd_eOk);
  std::ifstream written(path, std::ios::binary);
  const std::string dxf((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  std::ostringstream out;
  // Builds a script for the checker, one request per line. A value line names the kind, the index
  // among entities of that kind, what to read, and the expected result.
  out << "audit\n";
  for (const char *kind :
       {"LINE", "POINT", "CIRCLE", "ARC", "LWPOLYLINE", "POLYLINE", "TEXT", "HATCH", "INSERT", "SPLINE", "MTEXT"})
    out << "count " << kind << " "
        << (std::string(kind) == "HATCH" || std::string(kind) == "POLYLINE" ? 2 : 1) << "\n";
  out << "count VDTESTENTITY 1\n";
  out << "value LINE 0 dxf.start 1.5 -2.25 0\n";
  out << "value LINE 0 dxf.end 1000000.1 2000000 3\n";
  out << "value POINT 0 dxf.location -7 8 9\n";
  out << "value CIRCLE 0 dxf.center 10 20 0\nvalue CIRCLE 0 dxf.radius 5.5\n";
  // DXF stores angles in degrees: 0.1 radians is about 5.73 and 2.0 about 114.59. They are
  // computed so that every digit is there.
  out << "value ARC 0 dxf.start_angle " << Shortest(VdDxfDegreesFromRadians(0.1)) << "\n";
  out << "value ARC 0 dxf.end_angle " << Shortest(VdDxfDegreesFromRadians(2.0)) << "\n";
  // ezdxf gives five numbers per vertex: x, y, start width, end width and bulge. The fifteen here
  // are three vertices, the last at 10, 10 with widths 0.3 and bulge -1.
  out << "value LWPOLYLINE 0 get_points() 0 0 0.1 0.2 0.5 10 0 0 0 0 10 10 0.3 0.3 -1\n";
  out << "value LWPOLYLINE 0 closed 1\nvalue LWPOLYLINE 0 dxf.elevation 2.5\n";
  out << "value POLYLINE 0 points() 0 0 0 1 2 3 4 5 6\n";
  out << "value POLYLINE 1 get_mode() AcDb2dPolyline\nvalue POLYLINE 1 is_closed 1\n";
  // Twelve numbers make four corners, each carrying the height 1.25 as its z.
  out << "value POLYLINE 1 points() 0 0 1.25 6 0 1.25 6 6 1.25 0 6 1.25\n";
  // A spline needs control points + degree + 1 knots: 4 + 2 + 1 = 7, as listed.
  out << "value SPLINE 0 dxf.degree 2\nvalue SPLINE 0 knots 0 0 0 1 2 2 2\n";
  out << "value SPLINE 0 control_points 0 0 0 5 8 0 12 -3 0 20 4 0\n";
  out << "value MTEXT 0 dxf.insert 7 8 0\nvalue MTEXT 0 dxf.char_height 2\n";
  // The doubled backslash puts `\P` in the script, the MTEXT code for a new paragraph.
  out << "value MTEXT 0 text Row A\\Pbays 1-20 \u00e9\n";
  out << "value TEXT 0 dxf.insert 3 4 0\nvalue TEXT 0 dxf.height 2.5\n";
  out << "value TEXT 0 dxf.rotation " << Shortest(VdDxfDegreesFromRadians(0.3)) << "\n";
  out << "value INSERT 0 dxf.name Marker\nvalue INSERT 0 dxf.insert 50 60 0\n";
  out << "value HATCH 0 dxf.pattern_name SOLID\nvalue HATCH 1 dxf.pattern_name ANSI31\n";
  out << "value HATCH 0 paths.paths.__len__() 1\n";
  out << "layer Roads \u00c4\u03a9\n";
  const DxfCheckResult check = CheckDxf(python, folder_, dxf, out.str());
  EXPECT_EQ(check.status, 0) << check.output;
}

TEST_F(DrawingFileTest, EveryTruncationAndRandomByteFlipsGiveAStatus) {
  const std::vector<uint8_t> bytes = DwgBytes(*db_);
  const std::string dxf = DxfText(*db_);
  // Tries every proper prefix, starting with empty input. Each gets a fresh database, so one
  // failed read can't influence the next.
  for (size_t n = 0; n < bytes.size(); ++n) {
    VdDbDatabase read(false);
    EXPECT_EQ(read.readDwgBytes(bytes.data(), n), Vd_eBadDrawingFile) << n;
  }
  // With an ending of "EOF\r\n", dropping one or two characters still reads, while dropping three
  // leaves "EO" and must be refused.
  for (size_t n = 0; n < dxf.size(); ++n) {
    VdDbDatabase read(false);
    // Only the last line end may go: "EOF" is whole without it.
    EXPECT_EQ(read.readDxfText(dxf.substr(0, n)), n + 2 >= dxf.size() ? Vd_eOk : Vd_eBadDrawingFile) << n;
  }
  // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
  std::mt19937 random(31);
  for (int flip = 0; flip < 1000; ++flip) {
    std::vector<uint8_t> damaged = bytes;
    // The mask runs from 1 to 255 and is never 0, so the chosen byte always changes.
    damaged[random() % damaged.size()] ^= uint8_t(1 + random() % 255);
    VdDbDatabase read(false);
    const VdStatus s = read.readDwgBytes(damaged.data(), damaged.size());
    EXPECT_TRUE(s == Vd_eOk || s == Vd_eBadDrawingFile) << s;
    // A flip may only alter a value and leave the file readable. Such a drawing must also save,
    // which DwgBytes checks itself.
    if (s == Vd_eOk) DwgBytes(read);

    std::string text = dxf;
    text[random() % text.size()] ^= char(1 + random() % 255);
    VdDbDatabase readText(false);
    const VdStatus t = readText.readDxfText(text);
    EXPECT_TRUE(t == Vd_eOk || t == Vd_eBadDrawingFile) << t;
    if (t == Vd_eOk) DxfText(readText);
  }
}

TEST_F(DrawingFileTest, AFailedSaveLeavesTheOldFileIntact) {
  const fs::path dwg = folder_ / "keep.vdwg", dxf = folder_ / "keep.dxf";
  ASSERT_EQ(db_->saveAs(U16(dwg).c_str()), Vd_eOk);
  ASSERT_EQ(db_->dxfOut(U16(dxf).c_str()), Vd_eOk);
  const std::string oldDwg = FileBytes(dwg), oldDxf = FileBytes(dxf);
  // Makes the drawing differ from both saved files; otherwise an overwritten file would look the
  // same as a kept one.
  Append(db_.get(), new VdDbPoint(VdGePoint3d(1, 1, 1)));
  // The drawing holds a VdTestEntity, so one object failing to save must fail the whole save.
  VdTestEntity::failSaving = true;
  EXPECT_EQ(db_->saveAs(U16(dwg).c_str()), Vd_eDwgFilerError);
  // Switched off before the next saves, so their error can come only from the missing folder.
  VdTestEntity::failSaving = false;
  EXPECT_EQ(FileBytes(dwg), oldDwg);
  // A folder that does not exist: nothing is written anywhere.
  EXPECT_EQ(db_->saveAs(U16(folder_ / "missing" / "x.vdwg").c_str()), Vd_eFileAccess);
  EXPECT_EQ(db_->dxfOut(U16(folder_ / "missing" / "x.dxf").c_str()), Vd_eFileAccess);
  EXPECT_EQ(FileBytes(dxf), oldDxf);
  // Only the two files: no temporary file is left behind.
  size_t files = 0;
  for (const auto &entry : fs::directory_iterator(folder_)) files += entry.is_regular_file();
  EXPECT_EQ(files, 2u);
  // A save that succeeds replaces the file.
  EXPECT_EQ(db_->dxfOut(U16(dxf).c_str()), Vd_eOk);
  EXPECT_NE(FileBytes(dxf), oldDxf);
}

// The seeds of the stand-in's drawing-file fuzz targets: the drawing of every kind as DXF and as the
// binary drawing file, written into the corpus folder that OSTR_FUZZ_CORPUS names (fuzz/corpus).
TEST_F(DrawingFileTest, WritesTheFuzzSeedsWhenAsked) {
  // A variable that is set but empty counts as unset, so ordinary runs skip this test and write no
  // seeds.
  const char *corpus = std::getenv("OSTR_FUZZ_CORPUS");
  if (!corpus || !corpus[0]) GTEST_SKIP() << "OSTR_FUZZ_CORPUS names no corpus folder";
  const std::string dxf = DxfText(*db_);
  const std::vector<uint8_t> dwg = DwgBytes(*db_);
  fs::create_directories(fs::path(corpus) / "fuzz_vendrak_dxf");
  fs::create_directories(fs::path(corpus) / "fuzz_vendrak_dwg");
  // The stream is a temporary, closed at the end of the statement, so the data has been flushed
  // before the size is read below.
  std::ofstream(fs::path(corpus) / "fuzz_vendrak_dxf" / "every_kind.dxf", std::ios::binary) << dxf;
  std::ofstream(fs::path(corpus) / "fuzz_vendrak_dwg" / "every_kind.vdwg", std::ios::binary)
      .write(reinterpret_cast<const char *>(dwg.data()), std::streamsize(dwg.size()));
  EXPECT_TRUE(fs::file_size(fs::path(corpus) / "fuzz_vendrak_dxf" / "every_kind.dxf") > 0);
}

}  // namespace
