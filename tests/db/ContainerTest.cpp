// The file container: header, chunks, checksums, titles, old formats, bounds, safe saving, blocks.
#include "tests/db/ContainerFixture.h"

#include "db/DB_FileReadJson.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace {

// The values repeat every 251 bytes, so zlib shrinks them well. 251 does not divide the chunk size
// of 30,720, so a chunk that is lost, doubled or swapped changes the bytes that a test compares.
// With seed 1 the bytes start 1, 32, 63.
ByteVector Pattern(size_t n, uint32_t seed) {
  ByteVector bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t((i * 31 + seed) % 251);
  return bytes;
}

// The fixed seed gives the same bytes on each run. They have no pattern for zlib to shrink, which
// is what makes the writer fall back to a raw body.
ByteVector Noise(size_t n) {
  std::mt19937 random(7);
  ByteVector bytes(n);
  for (uint8_t &b : bytes) b = uint8_t(random());
  return bytes;
}

// Runs ReadDataFile with the titles of the given kind and checks that the status it returns is
// also the one left in the stream. The buffers are freed whatever the status, so callers may loop
// over bad files without cleaning up. A null flag pointer means that the caller does not ask for
// that flag.
int32_t ReadStatus(const std::u16string &path, int32_t *oldDatabase = nullptr, int32_t *superseded = nullptr,
                   ContainerKind kind = CONTAINER_VEHICLE_LIBRARY) {
  ReadStreamDetails stream;
  uint8_t header[120];
  const ContainerTitles &t = GetContainerTitles(kind);
  const int32_t status = ReadDataFile(&stream, header, path.c_str(), oldDatabase, superseded, t.Current, t.Legacy);
  EXPECT_EQ(stream.Status, status);
  FreeReadStreamBuffers(&stream);
  return status;
}

// A zlib chunk (its length word first) that restores 30,720 zero bytes.
ByteVector ZeroChunk() {
  const ByteVector zeros(kStreamBufferSize, 0);
  // compress takes the room available in length and leaves the packed size there, so the chunk is
  // first sized for the worst case and cut down afterwards.
  uLongf length = compressBound(uLong(zeros.size()));
  ByteVector chunk(2 + length);
  compress(chunk.data() + 2, &length, zeros.data(), uLong(zeros.size()));
  chunk.resize(2 + length);
  chunk[0] = uint8_t(length);
  chunk[1] = uint8_t(length >> 8);
  return chunk;
}

// The peak resident memory of this process, in kilobytes (VmHWM), or -1.
long PeakKilobytes() {
  // The line reads like "VmHWM:   1234 kB". stol skips the blanks after the six characters of the
  // label and stops at the unit.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace

TEST_F(ContainerTest, WrittenHeaderAndBodyFollowTheFormat) {
  const std::u16string path = File("one.osl");
  // The second block holds the bytes on which signed and unsigned sums differ: 0x80, 0xFF and 0x7F
  // count as -128, -1 and 127. The whole body is 8 + 1000 + 8 + 3 + 8 = 1,027 bytes, so it fits in
  // one chunk.
  std::vector<ContainerBlock> blocks{{100, Pattern(1000, 1)}, {7, {0x80, 0xFF, 0x7F}}};
  ASSERT_EQ(WriteContainerFile(path.c_str(), CONTAINER_VEHICLE_LIBRARY, 0x1234, blocks), 1);
  OpenedContainer c = OpenContainer(path);
  ASSERT_TRUE(c.ok);
  const uint8_t *h = c.header.data();
  EXPECT_STREQ(reinterpret_cast<const char *>(h), GetContainerTitles(CONTAINER_VEHICLE_LIBRARY).Current);
  EXPECT_EQ(std::vector<uint8_t>(h + 100, h + 104), (std::vector<uint8_t>{18, 1, 47, 0}));
  EXPECT_EQ(h[104], 0x34);  // the flag argument's low byte only
  EXPECT_EQ(h[105], 0);
  EXPECT_EQ(h[109], 0);
  EXPECT_EQ(h[110] | h[111] << 8, 2);
  EXPECT_EQ(c.body, BlockBody(blocks));
  uint8_t x = 0;
  uint32_t sum = 0;
  for (uint8_t b : c.body) {
    x ^= b;
    sum += uint32_t(int32_t(int8_t(b)));
  }
  EXPECT_EQ(h[108], x);
  EXPECT_EQ(GetLE32(h + 112), sum);  // bytes taken as signed: 0x80 and 0xFF count -128 and -1
  EXPECT_EQ(GetLE32(h + 116), c.body.size());
  EXPECT_EQ(ByteVector(c.body.end() - 8, c.body.end()), ByteVector(8, 0));
}

TEST_F(ContainerTest, BodyOfTwoFullBuffersIsTwoChunksAndReadsBack) {
  const std::u16string path = File("two.osl");
  // The block's type and length take 8 bytes and the closing zeros another 8, so the body is
  // exactly 61,440 bytes. This is the boundary where a writer could add an empty third chunk or
  // lose the last full one.
  std::vector<ContainerBlock> blocks{{4242, Pattern(61440 - 16, 3)}};
  ASSERT_EQ(WriteContainerFile(path.c_str(), CONTAINER_VEHICLE_LIBRARY, 0, blocks), 1);
  OpenedContainer c = OpenContainer(path);
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.chunks, (std::vector<size_t>{30720, 30720}));
  std::vector<ContainerBlock> back;
  ASSERT_EQ(ReadContainerFile(path.c_str(), CONTAINER_VEHICLE_LIBRARY, nullptr, &back), 1);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].Type, 4242);
  EXPECT_EQ(back[0].Bytes, blocks[0].Bytes);
}

TEST_F(ContainerTest, AcceptedHeadersAndOldFormats) {
  struct Case {
    const char *what;
    std::string title;
    int8_t major, minor;
    int16_t method;
    bool raw;
    int32_t expected;
  };
  const ContainerTitles &t = GetContainerTitles(CONTAINER_VEHICLE_LIBRARY);
  // Each refused entry is wrong in one respect only. The unknown method 3 still gets valid zlib
  // chunks, and the longer title shows that starting with the right title is not enough. For 5.01
  // the header says method 2 while the body is raw, so the reader has to go by the version there.
  const Case cases[] = {
      {"current title", t.Current, 18, 1, 2, false, 1},
      {"legacy title", t.Legacy, 18, 1, 2, false, 1},
      {"format 5.01 ignores its method word", t.Current, 5, 1, 2, true, 1},
      {"format 5.02 stored raw", t.Current, 5, 2, 0, true, 1},
      {"another kind's title", GetContainerTitles(CONTAINER_PARKING_STANDARD).Current, 18, 1, 2, false, -1},
      {"title with a longer tail", std::string(t.Current) + "x", 18, 1, 2, false, -1},
      {"unknown method", t.Current, 18, 1, 3, false, -1},
  };
  for (const Case &c : cases) {
    HandMadeContainer m;
    m.title = c.title;
    m.major = c.major;
    m.minor = c.minor;
    m.method = c.method;
    m.body = BlockBody({{100, Pattern(500, 9)}});
    const std::u16string path = File("case.osl");
    WriteWholeFile(path, m.File(c.raw));
    EXPECT_EQ(ReadStatus(path), c.expected) << c.what;
  }
}

TEST_F(ContainerTest, SupersededMethodFailsAndRaisesItsFlag) {
  HandMadeContainer m;
  m.method = 1;
  m.body = BlockBody({{100, Pattern(200, 2)}});
  ByteVector file = m.Header();
  // A stored block of the earlier method: length word with bit 15, then the bytes.
  file.push_back(uint8_t(m.body.size()));
  // The body is 200 + 16 = 216 bytes, so the word is stored as 0xD8, 0x80: the length in the low
  // 15 bits and the stored mark on top.
  file.push_back(uint8_t(0x80 | (m.body.size() >> 8)));
  file.insert(file.end(), m.body.begin(), m.body.end());
  const std::u16string path = File("v8.osl");
  WriteWholeFile(path, file);
  // Starting from 7 proves that the reader itself wrote the 1 expected below.
  int32_t superseded = 7;
  EXPECT_EQ(ReadStatus(path, nullptr, &superseded), -1);
  EXPECT_EQ(superseded, 1);
  EXPECT_EQ(ReadStatus(path), -1);  // without the flag: the same status
}

TEST_F(ContainerTest, DamagedFilesFailWithClearCodes) {
  HandMadeContainer good;
  // The body is 40,016 bytes, so the good file has two chunks, restoring 30,720 and 9,296 bytes.
  good.body = BlockBody({{100, Pattern(40000, 5)}});
  const ByteVector file = good.File();
  const std::u16string path = File("bad.osl");

  // A file that cannot be opened has its own code, apart from the -1 for content that is refused.
  EXPECT_EQ(ReadStatus(File("missing.osl")), -14);

  struct Case {
    const char *what;
    ByteVector bytes;
  };
  HandMadeContainer rawGood = good;
  rawGood.method = 0;
  ByteVector rawFlipped = rawGood.File();
  // This is byte 100 of the body, just past the 120-byte header. The body is raw, so zlib has no
  // say and only the header's XOR and sum can show the change.
  rawFlipped[120 + 100] ^= 0x40;
  ByteVector bigWord = good.Header();
  bigWord.push_back(0x01);
  bigWord.push_back(0x79);  // 30977 > 30720
  // As many bytes follow as the word 0x7901 asks for, so the file is not also cut short and the
  // size of the word is what is wrong.
  bigWord.insert(bigWord.end(), 30977, 0);
  ByteVector underAnnounced = good.File();
  PutLE32(&underAnnounced[116], 100);  // the body is longer than the header says
  // The ten bytes come off the second chunk, whose length word then points past the end of the
  // file.
  ByteVector truncated(file.begin(), file.end() - 10);
  HandMadeContainer full;  // a body of exactly one chunk: the file could go on with another
  full.body = BlockBody({{100, Pattern(kStreamBufferSize - 16, 5)}});
  ByteVector oneByteWord = full.File();
  oneByteWord.push_back(0x05);
  // The last entry is a header that announces 40,016 bytes with nothing behind it.
  const Case cases[] = {
      {"one changed body byte", rawFlipped},
      {"header shorter than 120 bytes", ByteVector(file.begin(), file.begin() + 119)},
      {"length word above the chunk size", bigWord},
      {"more body than announced", underAnnounced},
      {"truncated chunk", truncated},
      {"half a length word", oneByteWord},
      {"empty body", good.Header()},
  };
  for (const Case &c : cases) {
    WriteWholeFile(path, c.bytes);
    EXPECT_EQ(ReadStatus(path), -1) << c.what;
  }
}

// A body of zero bytes in zlib chunks (30,720 restored from each few dozen stored bytes): read when the
// header announces its true length, refused when the header announces more than the file's bytes can
// restore (1,032 to 1 at most) or when the chunks restore more than it announces.
TEST_F(ContainerTest, BodyLengthsTheFileCannotHoldAreRefused) {
  const ByteVector chunk = ZeroChunk();
  // This holds for a chunk of at most 59 bytes, its length word included. At 1,032 to 1, 2,000
  // such chunks could restore about 122 MB at most, far below the 4 GB that one case announces.
  ASSERT_LT(chunk.size() * 1032, 2 * kStreamBufferSize) << "the chunk must restore far more than its bytes";
  // The number of chunks and the announced length are set apart from each other, and the checksums
  // are right for any count. A refusal can therefore come only from the length. 2,000 chunks
  // restore 61,440,000 bytes.
  auto zeros = [&](uint32_t chunks, uint32_t announced) {
    ByteVector file = HandMadeContainer().Header();  // XOR and sum of no bytes: those of any zero bytes
    PutLE32(&file[116], announced);
    for (uint32_t i = 0; i < chunks; ++i) file.insert(file.end(), chunk.begin(), chunk.end());
    return file;
  };
  HandMadeContainer raw;
  raw.method = 0;
  raw.body = BlockBody({{100, Pattern(1000, 3)}});
  ByteVector rawOverAnnounced = raw.File();
  // A raw body has no ratio to allow for: one byte more than the file holds is already too much.
  PutLE32(&rawOverAnnounced[116], uint32_t(raw.body.size() + 1));
  struct Case {
    const char *what;
    ByteVector file;
    int32_t expected;
  };
  const Case cases[] = {
      {"zeros as announced", zeros(2000, 2000 * kStreamBufferSize), 1},
      {"one chunk as announced", zeros(1, kStreamBufferSize), 1},
      {"4 GB announced by 2,000 chunks", zeros(2000, 0xFFFFFFF0u), -1},
      {"chunks restoring more than announced", zeros(2000, 3 * kStreamBufferSize + 5), -1},
      {"a chunk restoring more than announced", zeros(1, kStreamBufferSize - 1), -1},
      {"raw body announced one byte longer than the file", rawOverAnnounced, -1},
  };
  const std::u16string path = File("zeros.osl");
  for (const Case &c : cases) {
    WriteWholeFile(path, c.file);
    EXPECT_EQ(ReadStatus(path), c.expected) << c.what;
  }
}

// The refusal of an announced length the file cannot hold comes before the chunks are inflated: a child
// process reading 4 GB announced by 8,000 chunks (245 MB if restored) keeps its peak resident memory.
TEST_F(ContainerTest, AnImpossibleBodyLengthIsRefusedBeforeInflating) {
  const ByteVector chunk = ZeroChunk();
  ByteVector file = HandMadeContainer().Header();
  PutLE32(&file[116], 0xFFFFFFF0u);
  for (int i = 0; i < 8000; ++i) file.insert(file.end(), chunk.begin(), chunk.end());
  const std::u16string path = File("announced.osl");
  WriteWholeFile(path, file);
  // In the fast style the child is forked here and runs the statement at once, with the file
  // already written. The threadsafe style would start the program again and repeat the test up to
  // this point.
  testing::FLAGS_gtest_death_test_style = "fast";
  // Only the exit code reaches the parent, so the child turns its findings into 0 or 1. A start
  // value of -1 or 0 counts as a failure, since the growth would then mean nothing. The limit of
  // 64 MB lies well below the 245 MB that inflating would need. _Exit runs no destructors or exit
  // handlers, so the scratch folder stays for the parent.
  EXPECT_EXIT(
      {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the present
        const long before = PeakKilobytes();
        const int32_t status = ReadStatus(path);
        const long grown = PeakKilobytes() - before;
        std::fprintf(stderr, "status %d, peak grown by %ld kB\n", status, grown);
        std::_Exit(before > 0 && status == -1 && grown < 64 * 1024 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// A body announced above the size checked before it is held: 2,200 zlib chunks of zeros (67.6 MB
// restored from 90 kB). A damaged one is refused while the reader's peak resident memory stays far below
// the body; the whole one reads.
TEST_F(ContainerTest, ALargeDamagedBodyIsRefusedBeforeItIsHeld) {
  constexpr uint32_t kChunks = 2200;
  constexpr uint32_t kBody = kChunks * kStreamBufferSize;
  // If the limit is ever raised above this body of 67,584,000 bytes, the test would no longer
  // reach the path it is for. Raise kChunks along with it.
  ASSERT_GT(kBody, kBodyCheckedBeforeHeld);
  const ByteVector chunk = ZeroChunk();
  HandMadeContainer other;
  // One full chunk of other bytes. It restores the same 30,720 bytes in length as a chunk of
  // zeros, so the total still agrees and only the checksums can give the swap away.
  other.body = Pattern(kStreamBufferSize, 5);
  const ByteVector otherFile = other.File();
  const ByteVector otherChunk(otherFile.begin() + 120, otherFile.end());
  // XOR 0 and sum 0 are right for a body of zeros, so a caller spoils one value at a time. The
  // foreign chunk goes in at index 1,100, after half the body has already looked good.
  auto zeros = [&](uint8_t xorByte, uint32_t sum, uint32_t announced, bool otherInMiddle) {
    ByteVector file = HandMadeContainer().Header();
    file[108] = xorByte;
    PutLE32(&file[112], sum);
    PutLE32(&file[116], announced);
    for (uint32_t i = 0; i < kChunks; ++i) {
      const ByteVector &c = otherInMiddle && i == kChunks / 2 ? otherChunk : chunk;
      file.insert(file.end(), c.begin(), c.end());
    }
    return file;
  };
  struct Case {
    const char *what;
    ByteVector file;
    int32_t expected;
  };
  const Case cases[] = {
      {"XOR wrong", zeros(1, 0, kBody, false), -1},
      {"sum wrong", zeros(0, 1, kBody, false), -1},
      {"a chunk in the middle restoring other bytes", zeros(0, 0, kBody, true), -1},
      {"announced a chunk short", zeros(0, 0, kBody - kStreamBufferSize, false), -1},
      {"whole", zeros(0, 0, kBody, false), 1},
  };
  // The files are written before the fork, so that building them does not count towards the
  // child's peak. The size is read before the push, which gives the names large0 to large4.
  std::vector<std::u16string> paths;
  for (const Case &c : cases) {
    paths.push_back(File("large" + std::to_string(paths.size()) + ".osl"));
    WriteWholeFile(paths.back(), c.file);
  }
  testing::FLAGS_gtest_death_test_style = "fast";
  EXPECT_EXIT(
      {
        bool ok = true;
        for (size_t i = 0; i < std::size(cases); ++i) {
          std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the present
          const long before = PeakKilobytes();
          const int32_t status = ReadStatus(paths[i]);
          const long grown = PeakKilobytes() - before;
          std::fprintf(stderr, "%s: status %d, peak grown by %ld kB\n", cases[i].what, status, grown);
          // The body that passes has to be held, so its growth is not limited. A refused one may
          // add less than 16 MB, about a quarter of the 67.6 MB it would restore. One bad case
          // turns ok false for good, but the loop goes on so that each case is printed.
          ok = ok && before > 0 && status == cases[i].expected && (status == 1 || grown < 16 * 1024);
        }
        std::_Exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(ContainerTest, ForeignFilesAreTriedAsJsonAndOldDatabasesRecognised) {
  const std::u16string small = File("small.json");
  WriteWholeFile(small, ByteVector{'{', '}'});
  EXPECT_EQ(ReadStatus(small), -1);  // under 120 bytes: refused before any parsing

  // The 150 letters take the document past 120 bytes; a shorter one would be refused before it is
  // parsed. The byte order mark in front must be skipped for the parse to succeed.
  std::string json = "\xEF\xBB\xBF{\"ParkingStandard\": {\"Name\": \"" + std::string(150, 'x') + "\"}}";
  const std::u16string big = File("big.json");
  WriteWholeFile(big, ByteVector(json.begin(), json.end()));
  ReadStreamDetails stream;
  uint8_t header[120];
  const ContainerTitles &t = GetContainerTitles(CONTAINER_PARKING_STANDARD);
  EXPECT_EQ(ReadDataFile(&stream, header, big.c_str(), nullptr, nullptr, t.Current, t.Legacy), 1);
  // A document leaves no container buffer behind: its content is in JsonRoot, and callers can tell
  // the two forms apart by this pointer.
  EXPECT_EQ(stream.FirstBuffer, nullptr);
  EXPECT_TRUE(stream.JsonRoot.isObject());

  ByteVector jet(200, 0);
  // The letter case differs from the usual spelling on purpose, as the comparison has to ignore
  // it. The signature is 15 characters long and starts at byte 4 of the file.
  const char *signature = "STANDARD jet db";
  std::memcpy(&jet[4], signature, 15);
  const std::u16string mdb = File("old.mdb");
  WriteWholeFile(mdb, jet);
  int32_t oldDatabase = 0;
  EXPECT_EQ(ReadStatus(mdb, &oldDatabase), -1);
  EXPECT_EQ(oldDatabase, 1);
  EXPECT_EQ(ReadStatus(mdb), -1);  // not asked: nothing to set
  std::memcpy(&jet[4], "Standard Jet XX", 15);
  WriteWholeFile(mdb, jet);
  // Cleared again, or the 1 from the earlier read would still be there. Only the last two letters
  // of the signature are wrong now, so a match on its first words must not set the flag.
  oldDatabase = 0;
  EXPECT_EQ(ReadStatus(mdb, &oldDatabase), -1);
  EXPECT_EQ(oldDatabase, 0);
}

TEST_F(ContainerTest, IncompressibleBodyIsStoredRawAndReadsBack) {
  const std::u16string path = File("noise.osl");
  // With its 16 extra bytes the body is longer than one buffer. The method word holds for the
  // whole file, so the writer has to store all of it raw and not just a single chunk.
  std::vector<ContainerBlock> blocks{{100, Noise(45000)}};
  ASSERT_EQ(WriteContainerFile(path.c_str(), CONTAINER_VEHICLE_LIBRARY, 0, blocks), 1);
  OpenedContainer c = OpenContainer(path);
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.header[110] | c.header[111] << 8, 0);
  EXPECT_EQ(c.body, BlockBody(blocks));
  std::vector<ContainerBlock> back;
  ASSERT_EQ(ReadContainerFile(path.c_str(), CONTAINER_VEHICLE_LIBRARY, nullptr, &back), 1);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].Bytes, blocks[0].Bytes);
}

TEST_F(ContainerTest, FailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  const std::u16string path = File("keep.osl");
  ASSERT_EQ(WriteContainerFile(path.c_str(), CONTAINER_VEHICLE_LIBRARY, 0, {{100, Pattern(300, 4)}}), 1);
  const ByteVector before = ReadWholeFile(path);

  // A stream that failed while its records were written.
  WriteStreamDetails failed;
  InitWriteStreamToBuffer(&failed, kStreamBufferSize, 1, FlushWriteStreamBuffer);
  // 50,000 bytes overrun the buffer of 30,720, so the stream fails after data has already been
  // passed on and not while it is still empty.
  WriteRawStreamBlock(&failed, 100, Pattern(50000, 8).data(), 50000);
  failed.Status = -1;
  // WriteDataFile releases the stream's buffers even when it refuses to save, so the caller must
  // not count on them afterwards. The title does not matter here, because the failed status is
  // enough to stop the save.
  EXPECT_EQ(WriteDataFile(&failed, path.c_str(), "T", 0), -1);
  EXPECT_EQ(failed.FirstBuffer, nullptr);
  EXPECT_EQ(ReadWholeFile(path), before);

  // A target that cannot be replaced (a folder of that name): the temporary file goes again.
  fs::create_directory(scratch_.path() / "folder.osl");
  fs::path inside = scratch_.path() / "folder.osl" / "x";
  // With a file inside, the folder cannot be removed as an empty one to make way for the new file.
  std::ofstream(inside.string()) << "x";
  EXPECT_EQ(WriteContainerFile(File("folder.osl").c_str(), CONTAINER_VEHICLE_LIBRARY, 0, {{100, Pattern(10, 1)}}), -1);
  // The scratch folder is also the temporary folder, so a leftover would show here whether it was
  // made beside the target or in the temporary folder.
  EXPECT_EQ(scratch_.Names(), (std::vector<std::string>{"folder.osl", "keep.osl"}));
  EXPECT_EQ(ReadWholeFile(path), before);
}

TEST_F(ContainerTest, UnknownKindIsWrittenBackBlockForBlock) {
  const std::u16string path = File("standard.osj");
  // The body is 70,057 bytes and takes three chunks, so the first block has to be put together
  // from several of them.
  const std::vector<ContainerBlock> blocks{{1510, Pattern(70000, 6)}, {4242, Pattern(33, 2)}};
  WriteWholeFile(path, [&] {
    HandMadeContainer m;
    // The source has the legacy title and the copy is expected to have the current one: saving
    // brings the title up to date and leaves the blocks alone.
    m.title = GetContainerTitles(CONTAINER_JUNCTION_STANDARD).Legacy;
    m.body = BlockBody(blocks);
    return m.File();
  }());
  uint8_t header[120];
  std::vector<ContainerBlock> read;
  ASSERT_EQ(ReadContainerFile(path.c_str(), CONTAINER_JUNCTION_STANDARD, header, &read), 1);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].Type, 1510);
  EXPECT_EQ(read[1].Type, 4242);
  const std::u16string copy = File("copy.osj");
  ASSERT_EQ(WriteContainerFile(copy.c_str(), CONTAINER_JUNCTION_STANDARD, 0, read), 1);
  // The inflated bodies are compared, since the packed bytes may differ between two files with the
  // same content.
  EXPECT_EQ(OpenContainer(copy).body, OpenContainer(path).body);
  EXPECT_STREQ(reinterpret_cast<const char *>(OpenContainer(copy).header.data()),
               GetContainerTitles(CONTAINER_JUNCTION_STANDARD).Current);
  // Wrong kind: the vehicle-library reader does not take it.
  EXPECT_EQ(ReadContainerFile(path.c_str(), CONTAINER_VEHICLE_LIBRARY, nullptr, nullptr), -1);
}

TEST_F(ContainerTest, BlockLengthsArePatchedAcrossBufferFlushes) {
  // Blocks whose four length bytes start at every offset around the end of the first buffer, one
  // nested in another, each read back with its exact content.
  for (uint32_t lead = kStreamBufferSize - 16; lead <= kStreamBufferSize + 2; ++lead) {
    WriteStreamDetails stream;
    InitWriteStreamToBuffer(&stream, kStreamBufferSize, 1, FlushWriteStreamBuffer);
    // With its 8 bytes of type and length the first block fills exactly lead bytes, so the length
    // of block 2 starts at lead + 4. For lead 30,714 these are bytes 30,718 to 30,721, two on each
    // side of the buffer's end.
    const ByteVector filler = Pattern(lead - 8, lead);
    WriteRawStreamBlock(&stream, 1, filler.data(), uint32_t(filler.size()));
    // The length is not known yet and is filled in by EndStreamBlock. By then the 40,000 bytes of
    // the nested block have gone through the buffer, so the place to patch may lie in data that
    // was already flushed.
    BeginMarkedStreamBlock(&stream, 2);
    const ByteVector inner = Pattern(40000, 3);
    WriteRawStreamBlock(&stream, 3, inner.data(), uint32_t(inner.size()));
    WriteLongToStream(&stream, u"Tail", 0x01020304);
    EndStreamBlock(&stream);
    const std::u16string path = File("nested.osl");
    ASSERT_EQ(WriteDataFile(&stream, path.c_str(), GetContainerTitles(CONTAINER_VEHICLE_LIBRARY).Current, 0), 1);
    std::vector<ContainerBlock> blocks;
    ASSERT_EQ(ReadContainerFile(path.c_str(), CONTAINER_VEHICLE_LIBRARY, nullptr, &blocks), 1) << lead;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].Bytes, filler);
    ByteVector expected = BlockBody({{3, inner}});
    // Only the body as a whole ends with eight zero bytes, not a nested block, so they are taken
    // off. The long follows as its four bytes, lowest first; its name "Tail" is not stored in this
    // form.
    expected.resize(expected.size() - 8);
    expected.insert(expected.end(), {4, 3, 2, 1});
    EXPECT_EQ(blocks[1].Bytes, expected) << lead;
  }
}

TEST_F(ContainerTest, BlockLongerThanTheRestOfTheBodyFailsAtOnce) {
  HandMadeContainer m;
  m.body = BlockBody({{4242, Pattern(100, 1)}});
  // The length is changed before File builds the header, so the checksums and the announced size
  // still agree with the body. The file passes those checks, and the fault has to be found while
  // the blocks are walked.
  PutLE32(&m.body[4], 5000);  // more than the body holds
  const std::u16string path = File("long.osl");
  WriteWholeFile(path, m.File());
  EXPECT_EQ(ReadContainerFile(path.c_str(), CONTAINER_VEHICLE_LIBRARY, nullptr, nullptr), -1);
  // Too many open blocks fail the stream instead of leaving a length unpatched.
  WriteStreamDetails stream;
  InitWriteStreamToBuffer(&stream, kStreamBufferSize, 1, FlushWriteStreamBuffer);
  // Each open block takes four of the markers, so this many fit exactly and the next one is
  // refused.
  for (int i = 0; i < kStreamBlockMarkers / 4; ++i) EXPECT_EQ(BeginStreamBlock(&stream), 1);
  EXPECT_EQ(BeginStreamBlock(&stream), -1);
  // This stream never goes to WriteDataFile, which would have released its buffers, so the test
  // has to do it.
  FreeWriteStreamToBuffer(&stream);
  FreeWriteStreamBuffers(&stream);
}

TEST_F(ContainerTest, SmallHelpersOfTheContainer) {
  char16_t name[8] = u"keep";
  EXPECT_EQ(GetFileNameFromPath(u"C:\\Lib\\Trucks.osl", name, 8), 1);
  EXPECT_EQ(std::u16string(name), u"Trucks");
  // Room for 5 means four characters and the closing zero, so a longer name is cut and still ends
  // properly. The slash separates folders just as the backslash does.
  EXPECT_EQ(GetFileNameFromPath(u"/a/LongerName.osl", name, 5), 1);
  EXPECT_EQ(std::u16string(name), u"Long");
  // copy writes only the four characters and no closing zero. The zero left at index 4 by "Long"
  // ends the string. The two failing calls below must leave this text as it is.
  std::u16string(u"keep").copy(name, 5);
  EXPECT_EQ(GetFileNameFromPath(u"", name, 8), -1);
  EXPECT_EQ(GetFileNameFromPath(u"x.osl", name, 0), -1);
  EXPECT_EQ(std::u16string(name), u"keep");

  const uint8_t bytes[] = {0x80, 0x01, 0xFF};
  // The sum starts at 1 to show that the function adds to the caller's totals and does not clear
  // them: 1 + 128 + 1 + 255 = 385. The XOR comes to 0x7E.
  uint32_t sum = 1, x = 0;
  EXPECT_EQ(AddBytesToChecksum(bytes, 3, &sum, &x), 3);
  EXPECT_EQ(sum, 1u + 0x80 + 1 + 0xFF);  // unsigned here
  EXPECT_EQ(x, 0x80u ^ 0x01 ^ 0xFF);

  // Any address will do, as the test only compares the pointer and never looks behind it.
  int marker = 0;
  EXPECT_EQ(LockCurrentCADDwgDatabasePtr(&marker), 1);
  EXPECT_EQ(block()->CurrentCADDrawing, &marker);
  EXPECT_EQ(FreeCurrentCADDwgDatabasePtr(), 1);
  EXPECT_EQ(block()->CurrentCADDrawing, nullptr);
}

TEST_F(ContainerTest, JsonFormIsWrittenSafelyAndTriedWhenTheTitleDiffers) {
  const std::u16string path = File("standard.oss");
  // An older file is already in place, so the save has to replace it and not just create one.
  WriteWholeFile(path, ByteVector{'o', 'l', 'd'});
  WriteStreamDetails stream;
  InitWriteStreamToBuffer(&stream, kStreamBufferSize, 1, FlushWriteStreamBuffer);
  // The stream is set up as a buffer first and then switched to JSON, before anything is written.
  // From here on the names given to the write calls become keys in the file.
  InitWriteStreamToJson(&stream, 1);
  BeginWriteStreamGroup(&stream, u"ParkingStandard");
  WriteLongToStream(&stream, u"ID", 7);
  // The long name brings the file to 120 bytes or more. A shorter document would be written just
  // as well but refused on reading, before it is parsed.
  WriteStringToStream(&stream, u"Name", u"Standard bays for the long stay car park beside the terminal building, with disabled and parent bays at the end of every row");
  EndWriteStreamGroup(&stream, u"ParkingStandard");
  ASSERT_EQ(WriteDataFile(&stream, path.c_str(), GetContainerTitles(CONTAINER_PARKING_STANDARD).Current, 0), 1);
  const ByteVector file = ReadWholeFile(path);
  ASSERT_GE(file.size(), 3u);
  EXPECT_EQ(ByteVector(file.begin(), file.begin() + 3), (ByteVector{0xEF, 0xBB, 0xBF}));
  EXPECT_EQ(scratch_.Names(), std::vector<std::string>{"standard.oss"});

  // Its title is not the container's: the reader takes it as a document.
  ASSERT_GE(file.size(), 120u);
  ReadStreamDetails read;
  uint8_t header[120];
  const ContainerTitles &t = GetContainerTitles(CONTAINER_PARKING_STANDARD);
  EXPECT_EQ(ReadDataFile(&read, header, path.c_str(), nullptr, nullptr, t.Current, t.Legacy), 1);
  EXPECT_EQ(read.FirstBuffer, nullptr);
  EXPECT_TRUE(read.JsonRoot.isObject());
  FreeReadStreamBuffers(&read);
}
