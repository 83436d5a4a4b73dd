// Damaged stored files, each made from a sound file written by the engine's own writer with one field
// changed and the container sealed again by the tests' own sealer (XOR, sum and length recomputed), so
// that only the content is wrong: counts outside their ranges, zero padding after the end marker,
// damaged block types and lengths, unknown blocks, repeated IDs, and a JSON text of another kind.
#include "tests/db/ContainerFixture.h"
#include "tests/db/SettingsFixture.h"

#include "clay/CLAY_MAIN.h"
#include "db/DB_DBFILE.h"
#include "db/DB_FILER.h"
#include "db/DB_FileReadJunctionStandardFile.h"
#include "drv/DRV_MAIN.h"
#include "dwg/DWG_DWGENTS.h"
#include "inc/LIB_JTN.h"
#include "pbb/PBB_MEMORY.h"
#include "prk/PRK_STANDARDS.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// ---- The tests' own sealer ---------------------------------------------------------------------------------

// The file sealed again around body: header fields as in the given header (title, version, flags), the
// XOR, sum and length of the new body, and zlib chunks of 30,720 bytes as the writer lays them out.
ByteVector Sealed(const ByteVector &header, const ByteVector &body) {
  HandMadeContainer m;
  m.title = reinterpret_cast<const char *>(header.data());
  m.major = int8_t(header[100]);
  m.minor = int8_t(header[101]);
  m.flags = uint16_t(header[104] | header[105] << 8);
  m.body = body;
  return m.File();
}

// Opens the file with the tests' own reader, lets change edit the body, and seals it again.
void Reseal(const std::u16string &path, const std::function<void(ByteVector &)> &change) {
  OpenedContainer c = OpenContainer(path);
  ASSERT_TRUE(c.ok);
  change(c.body);
  WriteWholeFile(path, Sealed(c.header, c.body));
}

// A zlib chunk (length word first) restoring n zero bytes.
ByteVector ZeroChunk(size_t n) {
  const ByteVector zeros(n, 0);
  uLongf length = compressBound(uLong(n));
  ByteVector chunk(2 + length);
  compress(chunk.data() + 2, &length, zeros.data(), uLong(n));
  chunk.resize(2 + length);
  chunk[0] = uint8_t(length);
  chunk[1] = uint8_t(length >> 8);
  return chunk;
}

// The file of header around body followed by zeros zero bytes, built chunk by chunk as the writer lays a
// body out, without ever holding the zeros (they leave the XOR and the sum as they are).
ByteVector SealedWithZeros(const ByteVector &header, ByteVector body, uint64_t zeros) {
  const uint64_t total = body.size() + zeros;
  const size_t fill = std::min<uint64_t>(zeros, (kStreamBufferSize - body.size() % kStreamBufferSize) % kStreamBufferSize);
  body.insert(body.end(), fill, 0);
  zeros -= fill;
  HandMadeContainer m;
  m.title = reinterpret_cast<const char *>(header.data());
  m.major = int8_t(header[100]);
  m.minor = int8_t(header[101]);
  m.body = body;
  ByteVector file = m.File();
  PutLE32(&file[116], uint32_t(total));
  const ByteVector whole = ZeroChunk(kStreamBufferSize);
  for (; zeros >= kStreamBufferSize; zeros -= kStreamBufferSize) file.insert(file.end(), whole.begin(), whole.end());
  if (zeros) {
    const ByteVector last = ZeroChunk(size_t(zeros));
    file.insert(file.end(), last.begin(), last.end());
  }
  return file;
}

// Replaces every 4-byte little-endian occurrence of marker in body by value; the number replaced.
int Replace(ByteVector &body, uint32_t marker, uint32_t value) {
  int n = 0;
  for (size_t i = 0; i + 4 <= body.size(); ++i)
    if (GetLE32(&body[i]) == marker) {
      PutLE32(&body[i], value);
      ++n;
      i += 3;
    }
  return n;
}

// The peak resident memory of this process in kilobytes (VmHWM), or -1.
long PeakKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Runs read in a child process (so that the peak measured is its own) and exits 0 when it answers
// expected and the peak grew by less than mostKilobytes.
void ExpectReadWithin(const std::function<int32_t()> &read, int32_t expected, long mostKilobytes, const char *what) {
  testing::FLAGS_gtest_death_test_style = "fast";
  EXPECT_EXIT(
      {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the present
        const long before = PeakKilobytes();
        const int32_t status = read();
        const long grown = PeakKilobytes() - before;
        std::fprintf(stderr, "%s: status %d, peak grown by %ld kB\n", what, status, grown);
        std::_Exit(before > 0 && status == expected && grown < mostKilobytes ? 0 : 1);
      },
      testing::ExitedWithCode(0), "")
      << what;
}

// A damaged fixture kept as a seed of the data-file fuzz target (selector byte first) when
// OSTR_DAMAGED_SEEDS names a folder.
void KeepSeed(const std::u16string &path, const std::string &name, uint8_t selector) {
  const char *folder = std::getenv("OSTR_DAMAGED_SEEDS");
  if (!folder) return;
  ByteVector bytes = ReadWholeFile(path);
  bytes.insert(bytes.begin(), selector);
  std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

class DamagedFileTest : public SettingsRecordFixture {
 protected:
  void SetUp() override {
    SettingsRecordFixture::SetUp();
    GVSlot(block_.get(), SLOT_CreatePath) = FunctionAddress(CreatePath);
  }
  void TearDown() override {
    for (DwgEntityDrawing *&d : drawings_) DropDwgDrawing(&d);
    SettingsRecordFixture::TearDown();
  }
  std::u16string File(const std::string &name) const { return scratch_.File(name); }
  bool Logged(const std::string &line) const { return Log().find(line) != std::string::npos; }

  // Sound files of every kind, each written by its writer; the readers below read them back.
  std::u16string WriteLibrary(const std::string &name, const std::function<void(TestVehicle &)> &edit = {}) {
    TestVehicle t = MakeTractorSemitrailer();
    if (edit) edit(t);
    const std::u16string path = File(name);
    EXPECT_EQ(WriteOutVehicleLibrary(t.library, path.c_str()), 1);
    return path;
  }
  std::u16string WriteParking(const std::string &name, uint32_t json = 0) {
    ParkingLayoutStandardFile *file = NewParkingLayoutStandardFile(nullptr, u"Car parks");
    NewParkingLayoutStandard(file, nullptr, nullptr, nullptr);
    const std::u16string path = File(name);
    EXPECT_EQ(WriteOutParkingStandard(file, path.c_str(), json), 1);
    DropParkingLayoutStandardFile(&file);
    return path;
  }
  std::u16string WriteJunctions(const std::string &name) {
    LibraryStandardFile *file = NewJunctionStandardFile(nullptr, u"Roundabouts");
    LibraryStandardGroup *group = NewJunctionStandardGroup(file, nullptr, u"Compact");
    NewJunctionStandard(file, STRUCTID_JunctionStandard_Roundabout, &group->Head, nullptr, nullptr);
    const std::u16string path = File(name);
    EXPECT_EQ(WriteOutJunctionStandard(file, path.c_str(), 0), 1);
    DropJunctionStandardFile(&file);
    return path;
  }
  std::u16string WriteBridges(const std::string &name) {
    BoardingBridgeLibraryFile *file = NewBoardingBridgeLibraryFile(nullptr, u"Gates");
    NewBoardingBridgeDefinition(file, nullptr, nullptr, nullptr);
    const std::u16string path = File(name);
    EXPECT_EQ(WriteOutBoardingBridgeLibrary(file, path.c_str()), 1);
    DropBoardingBridgeLibraryFile(&file);
    return path;
  }
  std::u16string WriteExport(const std::string &name) {
    const std::u16string path = File(name);
    EXPECT_EQ(WriteOutExportedData(Settings(), path.c_str(), 0, 0, 0), 1);
    return path;
  }
  std::u16string WriteDrawingModel(const std::string &name) {
    drawings_.push_back(NewDwgDrawing(1));
    const std::u16string path = File(name);
    EXPECT_EQ(WriteOutDwgEntityDrawing(drawings_.back(), path.c_str()), 1);
    return path;
  }

  // Each reader on a file of its kind; the status, the record made freed again.
  int32_t ReadLibrary(const std::u16string &path) {
    LibraryFileDetails *library = nullptr;
    const int32_t status = ReadInVehicleLibrary(path.c_str(), 1, nullptr, nullptr, &library);
    CloseLibraryDatabase(nullptr, &library);
    return status;
  }
  static int32_t ReadParking(const std::u16string &path) {
    ParkingLayoutStandardFile *file = nullptr;
    const int32_t status = ReadInParkingStandard(path.c_str(), 1, nullptr, &file);
    DropParkingLayoutStandardFile(&file);
    return status;
  }
  static int32_t ReadJunctions(const std::u16string &path) {
    LibraryStandardFile *file = nullptr;
    const int32_t status = ReadInJunctionStandard(path.c_str(), 1, nullptr, &file);
    DropJunctionStandardFile(&file);
    return status;
  }
  static int32_t ReadBridges(const std::u16string &path) {
    BoardingBridgeLibraryFile *file = nullptr;
    const int32_t status = ReadInBoardingBridgeLibrary(path.c_str(), 1, nullptr, &file);
    DropBoardingBridgeLibraryFile(&file);
    return status;
  }
  int32_t ReadExport(const std::u16string &path) {
    DrawingSettings *settings = Settings();
    const int32_t status = ReadInExportedData(settings, path.c_str(), nullptr, 0, 0, 1, 0, 1, 1, 1, 1);
    CloseLibraryDatabase(nullptr, &settings->VehiclePool);
    return status;
  }
  int32_t ReadDrawingModel(const std::u16string &path) {
    drawings_.push_back(NewDwgDrawing(1));
    return ReadInDwgEntityDrawing(drawings_.back(), nullptr, path.c_str());
  }

  ScratchFolder scratch_;
  std::vector<DwgEntityDrawing *> drawings_;
};

// ---- Counts outside their ranges ---------------------------------------------------------------------------

// Every count field of the axle and axle-group rows, set to a marker in the tractor-semitrailer library
// before it is written, then changed in the body to each value: the values in range read, every other
// refuses the file with a line naming the row, its id, the field and the range.
TEST_F(DamagedFileTest, LibraryCountsOutsideTheirRangesAreRefusedNamingRowAndField) {
  constexpr uint32_t kMarker = 0x7A3B5C1D;
  struct Field {
    const char *row, *name;
    std::function<void(TestVehicle &, int32_t **id)> mark;  // sets the marker, hands out the row's id
    int32_t least, most;
  };
  const Field fields[] = {
      {"axle", "TotalWheels",
       [&](TestVehicle &t, int32_t **id) {
         Axle *a = t.RowOf<Axle>(t.axles[0]);
         a->TotalWheels = int32_t(kMarker);
         *id = &a->General.ID;
       },
       1, 64},
      {"axle", "TotalSubaxles",
       [&](TestVehicle &t, int32_t **id) {
         Axle *a = t.RowOf<Axle>(t.axles[0]);
         a->TotalSubaxles = int32_t(kMarker);  // written with no spacings (the writer stops at 20)
         *id = &a->General.ID;
       },
       1, 21},
      {"axle", "TotalBogieAxles",
       [&](TestVehicle &t, int32_t **id) {
         Axle *a = t.RowOf<Axle>(t.axles[0]);
         a->TotalBogieAxles = int32_t(kMarker);
         *id = &a->General.ID;
       },
       1, 20},
      {"axle group", "TotalAxles",
       [&](TestVehicle &t, int32_t **id) {
         AxleGroup *g = t.RowOf<AxleGroup>(t.groups[0]);
         g->TotalAxles = int32_t(kMarker);
         *id = &g->General.ID;
       },
       0, 20},
  };
  for (const Field &f : fields) {
    int32_t rowID = 0;
    const std::u16string sound = WriteLibrary("marked.osl", [&](TestVehicle &t) {
      int32_t *id = nullptr;
      f.mark(t, &id);
      rowID = *id;
    });
    const ByteVector original = ReadWholeFile(sound);
    const std::vector<int64_t> values{f.least, f.most, f.least - 1, f.most + 1, 0, -1, INT32_MAX, INT32_MIN, 1 << 28};
    for (const int64_t value : values) {
      WriteWholeFile(sound, original);
      // TotalSubaxles carries its spacings after it (20 of them as the marker was written), so of the
      // counts in range only the most, which reads 20, keeps the rest of the row in step.
      if (std::string(f.name) == "TotalSubaxles" && value >= f.least && value < f.most) continue;
      int replaced = 0;
      Reseal(sound, [&](ByteVector &body) { replaced = Replace(body, kMarker, uint32_t(int32_t(value))); });
      ASSERT_GE(replaced, 1) << f.name;
      std::filesystem::remove(log_);
      const bool inRange = value >= f.least && value <= f.most;
      EXPECT_EQ(ReadLibrary(sound), inRange ? 1 : -1) << f.name << " " << value;
      const std::string line = std::string("Vehicle library: ") + f.row + " " + std::to_string(rowID) + ": " + f.name +
                               " " + std::to_string(value) + " is outside " + std::to_string(f.least) + " to " +
                               std::to_string(f.most);
      if (!inRange) EXPECT_TRUE(Logged(line)) << line << "\n" << Log();
      if (!inRange && value == INT32_MAX && std::string(f.name) == "TotalWheels")
        KeepSeed(sound, "damaged_library_wheels_at_largest", 2);
    }
  }
}

// ---- Bodies that run on past their end marker ----------------------------------------------------------------

// The sound body followed by zeros (which XOR and sum cannot see), the header announcing the longer
// body: refused, and the reader stops at the end marker instead of holding the padding.
TEST_F(DamagedFileTest, ZerosAfterTheEndMarkerAreRefusedWithoutBeingHeld) {
  const std::u16string library = WriteLibrary("sound.osl");
  const std::u16string junctions = WriteJunctions("sound.osj");
  struct Kind {
    const char *what;
    std::u16string path;
    std::function<int32_t(const std::u16string &)> read;
    uint8_t selector;
  };
  const Kind kinds[] = {
      {"vehicle_library", library, [&](const std::u16string &p) { return ReadLibrary(p); }, 2},
      {"junction_standards", junctions, [](const std::u16string &p) { return ReadJunctions(p); }, 5},
  };
  for (const Kind &k : kinds) {
    ASSERT_EQ(k.read(k.path), 1) << k.what;
    const OpenedContainer c = OpenContainer(k.path);
    ASSERT_TRUE(c.ok);
    for (const uint64_t zeros : {uint64_t(1) << 20, uint64_t(64) << 20, uint64_t(1) << 30}) {
      const std::u16string padded = File("padded.bin");
      WriteWholeFile(padded, SealedWithZeros(c.header, c.body, zeros));
      const std::string what = std::string(k.what) + " + " + std::to_string(zeros >> 20) + " MiB";
      ExpectReadWithin([&] { return k.read(padded); }, -1, 32 * 1024, what.c_str());
      if (zeros == uint64_t(1) << 20) KeepSeed(padded, std::string("damaged_padded_") + k.what, k.selector);
    }
  }
  // The reason is in the event log.
  const std::u16string padded = File("padded.bin");
  WriteWholeFile(padded, SealedWithZeros(OpenContainer(library).header, OpenContainer(library).body, 100));
  EXPECT_EQ(ReadLibrary(padded), -1);
  EXPECT_TRUE(Logged("Container body: bytes after the end marker")) << Log();
}

// ---- Damaged block types and lengths ----------------------------------------------------------------------------

// Every kind's first block type changed to 0, 7777 or -1, and its length to 0 or one more: each refused.
// Unchanged, each reads.
TEST_F(DamagedFileTest, DamagedFirstBlockTypesAndLengthsAreRefusedInEveryKind) {
  struct Kind {
    const char *what;
    std::u16string path;
    std::function<int32_t(const std::u16string &)> read;
    uint8_t selector;
  };
  const Kind kinds[] = {
      {"library", WriteLibrary("a.osl"), [&](const std::u16string &p) { return ReadLibrary(p); }, 2},
      {"parking", WriteParking("a.osp"), [](const std::u16string &p) { return ReadParking(p); }, 3},
      {"bridges", WriteBridges("a.osb"), [](const std::u16string &p) { return ReadBridges(p); }, 4},
      {"junctions", WriteJunctions("a.osj"), [](const std::u16string &p) { return ReadJunctions(p); }, 5},
      {"export", WriteExport("a.osx"), [&](const std::u16string &p) { return ReadExport(p); }, 6},
      {"drawing", WriteDrawingModel("a.osd"), [&](const std::u16string &p) { return ReadDrawingModel(p); }, 7},
  };
  struct Change {
    const char *what;
    std::function<void(ByteVector &)> apply;
  };
  const Change changes[] = {
      {"type 0", [](ByteVector &b) { PutLE32(&b[0], 0); }},
      {"type 7777", [](ByteVector &b) { PutLE32(&b[0], 7777); }},
      {"type -1", [](ByteVector &b) { PutLE32(&b[0], uint32_t(-1)); }},
      {"length 0", [](ByteVector &b) { PutLE32(&b[4], 0); }},
      {"length one more", [](ByteVector &b) { PutLE32(&b[4], GetLE32(&b[4]) + 1); }},
  };
  for (const Kind &k : kinds) {
    const ByteVector original = ReadWholeFile(k.path);
    EXPECT_EQ(k.read(k.path), 1) << k.what << "\n" << Log();
    for (const Change &c : changes) {
      WriteWholeFile(k.path, original);
      Reseal(k.path, c.apply);
      EXPECT_EQ(k.read(k.path), -1) << k.what << ", " << c.what;
      std::string name = std::string("damaged_") + k.what + "_" + c.what;
      std::replace(name.begin(), name.end(), ' ', '_');
      KeepSeed(k.path, name, k.selector);
    }
    WriteWholeFile(k.path, original);
  }
}

// A block of a type the kind does not know is skipped by its length and the file reads; one longer than
// a skipped block may be is refused before the body is held.
TEST_F(DamagedFileTest, UnknownBlocksAreSkippedWithinTheirBound) {
  const std::u16string path = WriteLibrary("sound.osl");
  const OpenedContainer c = OpenContainer(path);
  ASSERT_TRUE(c.ok);
  // The body without its end marker, then the unknown block's head.
  auto withUnknown = [&](uint32_t length) {
    ByteVector body(c.body.begin(), c.body.end() - 8);
    uint8_t head[8];
    PutLE32(head, 4242);
    PutLE32(head + 4, length);
    body.insert(body.end(), head, head + 8);
    return body;
  };
  const std::u16string small = File("small.osl");
  {
    ByteVector body = withUnknown(100000);
    body.insert(body.end(), 100000 + 8, 0);
    WriteWholeFile(small, Sealed(c.header, body));
  }
  EXPECT_EQ(ReadLibrary(small), 1);
  const std::u16string large = File("large.osl");
  WriteWholeFile(large, SealedWithZeros(c.header, withUnknown(kMostSkippedBlockBytes + 1), uint64_t(kMostSkippedBlockBytes) + 1 + 8));
  ExpectReadWithin([&] { return ReadLibrary(large); }, -1, 32 * 1024, "unknown block past the bound");
  EXPECT_EQ(ReadLibrary(large), -1);
  EXPECT_TRUE(Logged("does not know is too long to skip")) << Log();
}

// ---- Repeated IDs -----------------------------------------------------------------------------------------------

// Two groups with ID 500 and a standard whose ParentID is 500, written by each kind's writer and read
// back: every reader keeps the first 500, gives the repeat the ID after the highest of the file, and
// hangs the child under the first.
TEST_F(DamagedFileTest, RepeatedIDsAreRenumberedTheSameWayByEveryReader) {
  struct Outcome {
    int32_t first, second, highest;
    bool childUnderFirst;
  };
  auto check = [](const char *what, const Outcome &o) {
    EXPECT_EQ(o.first, 500) << what;
    EXPECT_EQ(o.second, o.highest) << what;
    EXPECT_GT(o.second, 500) << what;
    EXPECT_TRUE(o.childUnderFirst) << what;
  };
  // Parking standards, in binary and in JSON.
  for (uint32_t json : {0u, 1u}) {
    ParkingLayoutStandardFile *file = NewParkingLayoutStandardFile(nullptr, u"Car parks");
    ParkingLayoutStandardGroup *a = NewParkingLayoutStandardGroup(file, nullptr, u"A");
    ParkingLayoutStandardGroup *b = NewParkingLayoutStandardGroup(file, nullptr, u"B");
    a->ID = b->ID = 500;
    ParkingLayoutStandard *s = NewParkingLayoutStandard(file, a, nullptr, nullptr);
    ASSERT_EQ(s->ParentID, 500);
    const std::u16string path = File(json ? "ids.json" : "ids.osp");
    ASSERT_EQ(WriteOutParkingStandard(file, path.c_str(), json), 1);
    DropParkingLayoutStandardFile(&file);
    ParkingLayoutStandardFile *back = nullptr;
    ASSERT_EQ(ReadInParkingStandard(path.c_str(), 1, nullptr, &back), 1);
    std::vector<ParkingLayoutStandardGroup *> groups;
    ParkingLayoutStandard *standard = nullptr;
    int32_t highest = back->ID;
    for (void *item = back->Items.Head; item; item = RecordHeader(item)->Next) {
      if (RecordHeader(item)->StructID == STRUCTID_ParkingLayoutStandardGroup) {
        groups.push_back(static_cast<ParkingLayoutStandardGroup *>(item));
        highest = std::max(highest, groups.back()->ID);
      } else if (RecordHeader(item)->StructID == STRUCTID_ParkingLayoutStandard) {
        standard = static_cast<ParkingLayoutStandard *>(item);
        highest = std::max(highest, standard->ID);
      }
    }
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_NE(standard, nullptr);
    check(json ? "parking JSON" : "parking", {groups[0]->ID, groups[1]->ID, highest, standard->Parent == groups[0]});
    EXPECT_EQ(back->Modified, 1);
    if (!json) KeepSeed(path, "repeated_ids_parking", 3);
    DropParkingLayoutStandardFile(&back);
  }
  // Boarding-bridge libraries.
  {
    BoardingBridgeLibraryFile *file = NewBoardingBridgeLibraryFile(nullptr, u"Gates");
    BoardingBridgeLibraryGroup *a = NewBoardingBridgeLibraryGroup(file, nullptr, u"A");
    BoardingBridgeLibraryGroup *b = NewBoardingBridgeLibraryGroup(file, nullptr, u"B");
    a->Head.ID = b->Head.ID = 500;
    BoardingBridgeDefinition *d = NewBoardingBridgeDefinition(file, a, nullptr, nullptr);
    d->Head.ParentID = 500;
    const std::u16string path = File("ids.osb");
    ASSERT_EQ(WriteOutBoardingBridgeLibrary(file, path.c_str()), 1);
    DropBoardingBridgeLibraryFile(&file);
    BoardingBridgeLibraryFile *back = nullptr;
    ASSERT_EQ(ReadInBoardingBridgeLibrary(path.c_str(), 1, nullptr, &back), 1);
    std::vector<BoardingBridgeLibraryGroup *> groups;
    BoardingBridgeDefinition *definition = nullptr;
    int32_t highest = back->Head.ID;
    for (void *r = back->Records.Head; r; r = RecordHeader(r)->Next) {
      if (RecordHeader(r)->StructID == STRUCTID_BoardingBridgeLibraryGroup) {
        groups.push_back(static_cast<BoardingBridgeLibraryGroup *>(r));
        highest = std::max(highest, groups.back()->Head.ID);
      } else if (RecordHeader(r)->StructID == STRUCTID_BoardingBridgeDefinition) {
        definition = static_cast<BoardingBridgeDefinition *>(r);
        highest = std::max(highest, definition->Head.ID);
      }
    }
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_NE(definition, nullptr);
    check("bridges", {groups[0]->Head.ID, groups[1]->Head.ID, highest, definition->Head.Parent == groups[0]});
    EXPECT_EQ(back->Modified, 1);
    KeepSeed(path, "repeated_ids_bridges", 4);
    DropBoardingBridgeLibraryFile(&back);
  }
  // Junction standards, whose reader the others now follow.
  {
    LibraryStandardFile *file = NewJunctionStandardFile(nullptr, u"Roundabouts");
    LibraryStandardGroup *a = NewJunctionStandardGroup(file, nullptr, u"A");
    LibraryStandardGroup *b = NewJunctionStandardGroup(file, nullptr, u"B");
    a->Head.ID = b->Head.ID = 500;
    NewJunctionStandard(file, STRUCTID_JunctionStandard_Roundabout, &a->Head, nullptr, nullptr);
    const std::u16string path = File("ids.osj");
    ASSERT_EQ(WriteOutJunctionStandard(file, path.c_str(), 0), 1);
    DropJunctionStandardFile(&file);
    LibraryStandardFile *back = nullptr;
    ASSERT_EQ(ReadInJunctionStandard(path.c_str(), 1, nullptr, &back), 1);
    std::vector<LibraryStandard *> groups;
    LibraryStandard *standard = nullptr;
    int32_t highest = back->Head.ID;
    for (void *r = back->Records.Head; r; r = RecordHeader(r)->Next) {
      auto *record = static_cast<LibraryStandard *>(r);
      highest = std::max(highest, record->ID);
      if (RecordHeader(r)->StructID == STRUCTID_JunctionStandardGroup) groups.push_back(record);
      else standard = record;
    }
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_NE(standard, nullptr);
    check("junctions", {groups[0]->ID, groups[1]->ID, highest, standard->Parent == groups[0]});
    DropJunctionStandardFile(&back);
  }
}

// ---- A JSON text of another kind ---------------------------------------------------------------------------------

// A large JSON document that is no parking standard is refused without being parsed whole.
TEST_F(DamagedFileTest, JsonTextOfAnotherKindIsRefusedUnparsed) {
  const std::u16string path = File("other.json");
  {
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out << "\xEF\xBB\xBF{\"a\":[0";
    const std::string zeros = [] {
      std::string s;
      for (int i = 0; i < 65536; ++i) s += ",0";
      return s;
    }();
    for (int i = 0; i < 64; ++i) out << zeros;  // 8 MiB
    out << "]}";
  }
  ExpectReadWithin([&] { return ReadParking(path); }, -1, 16 * 1024, "8 MiB of JSON of another kind");
  // A sound parking standard in JSON still reads.
  EXPECT_EQ(ReadParking(WriteParking("sound.json", 1)), 1);
}

}  // namespace
