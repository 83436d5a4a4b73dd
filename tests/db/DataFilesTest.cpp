// Export-data and drawing-model files: settings and paths written in binary and in JSON and read into
// fresh settings, the drawing model with its settings, a path entity and a block it does not know, and
// the kinds whose records are not built yet.
#include "tests/db/SettingsFixture.h"

#include "clay/CLAY_MAIN.h"
#include "db/DB_FILER.h"
#include "db/DB_FileReadDwg.h"
#include "drv/DRV_MAIN.h"
#include "dwg/DWG_DWGENTS.h"
#include "inc/LIB_JTN.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class DataFilesTest : public SettingsRecordFixture {
 protected:
  void SetUp() override {
    SettingsRecordFixture::SetUp();
    // The drawing model makes the paths it reads through the path engine's slot.
    GVSlot(block_.get(), SLOT_CreatePath) = FunctionAddress(CreatePath);
    folder_ = fs::temp_directory_path() /
              ("datafiles-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override {
    for (DwgEntityDrawing *&d : drawings_) DropDwgDrawing(&d);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    SettingsRecordFixture::TearDown();
  }
  std::u16string File(const char *name) const { return (folder_ / name).u16string(); }
  static std::string Text(const std::u16string &file) {
    std::ifstream in(fs::path(file), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::vector<ContainerBlock> Blocks(const std::u16string &file, ContainerKind kind) {
    std::vector<ContainerBlock> blocks;
    EXPECT_EQ(ReadContainerFile(file.c_str(), kind, nullptr, &blocks), 1);
    return blocks;
  }
  // Takes the paths of settings into the fixture's list, which drops them.
  void AdoptPaths(DrawingSettings *s) {
    for (auto *e = static_cast<MelbrinCadEntity *>(s->EntityList.Head); e; e = NextRecord(e))
      if (e->Header.StructID == STRUCTID_PathHeader) paths_[count_++] = reinterpret_cast<PathHeader *>(e);
  }
  DwgEntityDrawing *Drawing(int32_t defaults) {
    drawings_.push_back(NewDwgDrawing(defaults));
    return drawings_.back();
  }
  // A drawing without settings whose world view holds p in a path entity, written to "Path.osd".
  std::u16string WriteDrawingHoldingPath(PathHeader *p) {
    DwgEntityDrawing *d = Drawing(1);
    DwgExternalEntity *wrapper = NewDwgExternalEntity(&WorldViewPtr(d)->Entity, STRUCTID_DwgEntityOstranePath);
    wrapper->MelbrinCadEntity = p;
    WriteBinary(p);  // the first write clears the path's change mark, which is stored
    const std::u16string file = File("Path.osd");
    EXPECT_EQ(WriteOutDwgEntityDrawing(d, file.c_str()), 1);
    wrapper->MelbrinCadEntity = nullptr;  // the fixture drops the path
    return file;
  }
  fs::path folder_;
  std::vector<DwgEntityDrawing *> drawings_;
};

// ---- Export data -----------------------------------------------------------------------------------------

TEST_F(DataFilesTest, ExportedSettingsAndPathsReadBackAsTheSameRecords) {
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *first = Sample(t);
  PathHeader *second = Sample(t);
  second->HostData.ID = 43;
  DrawingSettings *source = first->HostData.Settings;
  ASSERT_EQ(second->HostData.Settings, source);
  std::u16string(u"Depot").copy(source->ProjectTitle, 5);
  AddMissingDefaultReportStyles(source);  // a read adds them
  // Pools made at different times differ in their stamps: the files compared are written without one.
  CloseLibraryDatabase(nullptr, &source->VehiclePool);

  for (uint32_t json : {0u, uint32_t(STREAMUNITS_MetricKmh)}) {
    const std::u16string file = File(json ? "data.json" : "data.osx"), again = File(json ? "again.json" : "again.osx");
    ASSERT_EQ(WriteOutExportedData(source, file.c_str(), 0, 0, json), 1) << json;
    DrawingSettings *fresh = Settings();
    ASSERT_EQ(ReadInExportedData(fresh, file.c_str(), nullptr, 0, 0, 1, 0, 1, 1, 1, 1), 1) << json << Log();
    AdoptPaths(fresh);
    // Keep-pool off: the read ends with a fresh empty pool.
    ASSERT_NE(fresh->VehiclePool, nullptr);
    EXPECT_EQ(fresh->VehiclePool->Vehicles.Head, nullptr);
    CloseLibraryDatabase(nullptr, &fresh->VehiclePool);
    EXPECT_EQ(CountLListElements(&fresh->EntityList), 2);
    EXPECT_EQ(std::u16string(fresh->ProjectTitle), u"Depot");
    ASSERT_EQ(WriteOutExportedData(fresh, again.c_str(), 0, 0, json), 1);
    if (json) {
      EXPECT_EQ(Text(again), Text(file));
      EXPECT_EQ(Text(file).substr(0, 3), "\xEF\xBB\xBF");
    } else {
      const auto a = Blocks(file, CONTAINER_EXPORT_DATA), b = Blocks(again, CONTAINER_EXPORT_DATA);
      ASSERT_EQ(a.size(), 3u);
      EXPECT_EQ(a[0].Type, 500);
      EXPECT_EQ(a[1].Type, 203);
      EXPECT_EQ(a[2].Type, 203);
      for (size_t i = 0; i < a.size() && i < b.size(); ++i) EXPECT_TRUE(a[i].Bytes == b[i].Bytes) << i;
    }
  }
}

TEST_F(DataFilesTest, DamagedJunctionBlockFailsTheRead) {
  DrawingSettings *s = Settings();
  const std::u16string file = File("data.osx");
  ASSERT_EQ(WriteOutExportedData(s, file.c_str(), 0, 0, 0), 1);
  std::vector<ContainerBlock> blocks = Blocks(file, CONTAINER_EXPORT_DATA);
  blocks.push_back({STRUCTID_JunctionRoundabout, {1, 2, 3, 4}});
  ASSERT_EQ(WriteContainerFile(file.c_str(), CONTAINER_EXPORT_DATA, 0, blocks), 1);
  // Read with junctions the block fails the read; without them it is passed over.
  EXPECT_EQ(ReadInExportedData(Settings(), file.c_str(), nullptr, 0, 0, 1, 0, 1, 0, 1, 0), -1);
  EXPECT_NE(Log().find("Data is corrupt"), std::string::npos);
  EXPECT_EQ(ReadInExportedData(Settings(), file.c_str(), nullptr, 0, 0, 1, 0, 1, 0, 0, 0), 1);
}

// ---- Drawing-model files ---------------------------------------------------------------------------------

TEST_F(DataFilesTest, EmptyDrawingModelFileWriteRead) {
  DwgEntityDrawing *d = Drawing(1);
  // The drawing's own reference, given back on drop; with the default styles a read adds.
  d->Settings = AllocateDrawingSettings(d, 0);
  ASSERT_EQ(AddMissingDefaultReportStyles(d->Settings), 1);
  const std::u16string file = File("Empty.osd");
  ASSERT_EQ(WriteOutDwgEntityDrawing(d, file.c_str()), 1);
  auto blocks = Blocks(file, CONTAINER_DWG_DRAWING);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].Type, 800);
  EXPECT_EQ(blocks[1].Type, 500);

  // A block the reader does not know returns as a proxy item, written again after "DwgDrawing".
  blocks.insert(blocks.begin() + 1, ContainerBlock{7777, {9, 8, 7}});
  ASSERT_EQ(WriteContainerFile(file.c_str(), CONTAINER_DWG_DRAWING, 0, blocks), 1);
  DwgEntityDrawing *back = Drawing(0);
  ASSERT_EQ(ReadInDwgEntityDrawing(back, nullptr, file.c_str()), 1) << Log();
  EXPECT_EQ(CountLListElements(&back->Layers), CountLListElements(&d->Layers));
  EXPECT_EQ(CountLListElements(&back->LineTypes), CountLListElements(&d->LineTypes));
  DrawingSettings *settings = FindDrawingSettings(back);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(std::u16string(sCharPtr(settings->DwgFileName)), u"Empty");
  EXPECT_EQ(std::u16string(sCharPtr(settings->DwgFilePath)), file);
  auto *proxy = static_cast<DwgEntityProxyBlock *>(back->ProxyBlocks.Head);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->DataType, 7777);
  EXPECT_EQ(Bytes(DwgProxyBlockData(proxy), DwgProxyBlockData(proxy) + proxy->ByteCount), (Bytes{9, 8, 7}));
  const std::u16string again = File("Again.osd");
  ASSERT_EQ(WriteOutDwgEntityDrawing(back, again.c_str()), 1);
  const auto written = Blocks(again, CONTAINER_DWG_DRAWING);
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[1].Type, 7777);
  EXPECT_EQ(written[2].Type, 500);
  EXPECT_TRUE(written[2].Bytes == blocks[2].Bytes) << "the settings read back the same";

  // Without a settings record there is no settings block, and none is made.
  DwgEntityDrawing *bare = Drawing(1);
  ASSERT_EQ(WriteOutDwgEntityDrawing(bare, File("Bare.osd").c_str()), 1);
  EXPECT_EQ(Blocks(File("Bare.osd"), CONTAINER_DWG_DRAWING).size(), 1u);
  EXPECT_EQ(FindDrawingSettings(bare), nullptr);
}

TEST_F(DataFilesTest, DrawingWithAPathEntityRoundTripsIt) {
  TestVehicle t = MakeCar();
  PathHeader *p = Sample(t);
  const std::u16string file = WriteDrawingHoldingPath(p);

  DwgEntityDrawing *back = Drawing(0);
  ASSERT_EQ(ReadInDwgEntityDrawing(back, nullptr, file.c_str()), 1) << Log();
  auto *view = static_cast<DwgEntityView *>(back->Views.Head);
  auto *entity = view ? static_cast<DwgExternalEntity *>(view->Entities.Head) : nullptr;
  ASSERT_NE(entity, nullptr);
  ASSERT_EQ(entity->Entity.Header.StructID, STRUCTID_DwgEntityOstranePath);
  auto *read = static_cast<PathHeader *>(entity->MelbrinCadEntity);
  ASSERT_NE(read, nullptr);
  entity->MelbrinCadEntity = nullptr;
  EXPECT_EQ(read->HostData.WrappingEntity, entity);
  EXPECT_EQ(WriteBinary(read), WriteBinary(p));
  // The path holds the only reference on the settings keyed by the drawing: it goes first.
  DropPath(&read);
}

// A drawing read without a settings block holds no reference on the record its path made: the drawing
// and the path may go in either order, and the path keeps its settings until it goes itself.
TEST_F(DataFilesTest, DrawingWithoutSettingsAndItsReadPathDropInEitherOrder) {
  TestVehicle t = MakeCar();
  PathHeader *p = Sample(t);
  const std::u16string file = WriteDrawingHoldingPath(p);
  ASSERT_EQ(Blocks(file, CONTAINER_DWG_DRAWING).size(), 1u) << "no settings block";

  for (bool drawingFirst : {true, false}) {
    DwgEntityDrawing *back = NewDwgDrawing(0);
    ASSERT_EQ(ReadInDwgEntityDrawing(back, nullptr, file.c_str()), 1) << Log();
    auto *entity = static_cast<DwgExternalEntity *>(static_cast<DwgEntityView *>(back->Views.Head)->Entities.Head);
    auto *read = static_cast<PathHeader *>(entity->MelbrinCadEntity);
    ASSERT_NE(read, nullptr);
    entity->MelbrinCadEntity = nullptr;
    DrawingSettings *settings = read->HostData.Settings;
    ASSERT_EQ(settings, FindDrawingSettings(back));
    EXPECT_EQ(back->Settings, nullptr) << "the record is the path's";
    EXPECT_EQ(settings->UsedCounter, 1);
    if (drawingFirst) {
      EXPECT_EQ(DropDwgDrawing(&back), 1);
      EXPECT_EQ(settings->UsedCounter, 1) << "the path's reference stays";
      EXPECT_EQ(WriteBinary(read), WriteBinary(p)) << "the path still reads its settings";
      EXPECT_EQ(DropPath(&read), 1);
    } else {
      EXPECT_EQ(DropPath(&read), 1);
      EXPECT_EQ(DropDwgDrawing(&back), 1);
    }
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(read, nullptr);
  }
}

}  // namespace
