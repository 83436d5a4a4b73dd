// Heap room for a burst of records: records made from a room keep their bytes through its close and are
// freed as usual, the heap stays sound (the C library's heap stops the process on a damaged block), and
// where the system gives large pages on request the room's memory is marked for them.
#include "platform/win/WinHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Record {
  uint8_t *Bytes;
  size_t Size;
  uint8_t Fill;
};

// Makes count records of sizes between 24 and 1000 bytes, each filled with its own byte; every third
// one is freed again at once, as a reader drops rows it reads twice.
std::vector<Record> MakeRecords(size_t count) {
  std::vector<Record> records;
  for (size_t i = 0; i < count; ++i) {
    const size_t size = 24 + (i * 7919) % 977;
    auto *bytes = static_cast<uint8_t *>(std::calloc(1, size));
    if (!bytes) break;
    for (size_t k = 0; k < size; ++k) EXPECT_EQ(bytes[k], 0) << "calloc gives zeroed memory, also from a room";
    const uint8_t fill = uint8_t(i % 251 + 1);
    std::memset(bytes, fill, size);
    if (i % 3 == 2) std::free(bytes);
    else records.push_back({bytes, size, fill});
  }
  return records;
}

bool Intact(const Record &r) {
  for (size_t k = 0; k < r.Size; ++k)
    if (r.Bytes[k] != r.Fill) return false;
  return true;
}

TEST(HeapRoomTest, RecordsOutliveTheRoomAndAreFreedAsUsual) {
  struct Case {
    const char *name;
    size_t roomBytes;
    size_t records;
  };
  const Case cases[] = {
      {"no room asked", 0, 20000},
      {"a room too small to prepare", 1 << 20, 20000},
      {"records that fit the room", size_t(64) << 20, 100000},
      {"records that outgrow the room", size_t(16) << 20, 150000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HeapRoom room = OpenHeapRoom(c.roomBytes);
    std::vector<Record> records = MakeRecords(c.records);
    CloseHeapRoom(&room);
    EXPECT_EQ(room.Fence, nullptr);
    // Made after the close: the heap is whole again and hands out memory that overlaps nothing alive.
    std::vector<Record> later = MakeRecords(1000);
    size_t damaged = 0;
    for (const Record &r : records) damaged += !Intact(r);
    for (const Record &r : later) damaged += !Intact(r);
    EXPECT_EQ(damaged, 0u);
    for (const Record &r : records) std::free(r.Bytes);
    for (const Record &r : later) std::free(r.Bytes);
  }
}

TEST(HeapRoomTest, ClosingTwiceOrNothingIsHarmless) {
  HeapRoom room = OpenHeapRoom(size_t(32) << 20);
  CloseHeapRoom(&room);
  CloseHeapRoom(&room);
  CloseHeapRoom(nullptr);
  HeapRoom empty;
  CloseHeapRoom(&empty);
  EXPECT_EQ(room.Fence, nullptr);
}

// The VmFlags of the mapping that holds address, empty when none does.
std::string MappingFlags(const void *address) {
  std::ifstream maps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  const uintptr_t at = uintptr_t(address);
  while (std::getline(maps, line)) {
    uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> from >> dash >> to && dash == '-') {
      inside = at >= from && at < to;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return line;
  }
  return {};
}

TEST(HeapRoomTest, RoomMemoryIsMarkedForLargePages) {
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string mode;
  std::getline(setting, mode);
  HeapRoom room = OpenHeapRoom(size_t(64) << 20);
  if (!room.Fence || mode.find("[madvise]") == std::string::npos)
    GTEST_SKIP() << "no room here: large pages are not given on request, or the heap is not the C library's";
  // A record made some megabytes into the room lies in memory marked for large pages ("hg").
  std::vector<void *> records;
  for (int i = 0; i < 40000; ++i) records.push_back(std::malloc(200));
  EXPECT_NE(MappingFlags(records.back()).find(" hg"), std::string::npos) << MappingFlags(records.back());
  for (void *r : records) std::free(r);
  CloseHeapRoom(&room);
}

}  // namespace
