// Engine records: allocation sizes, release of chains, body copies and struct names.
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the record allocator: the header it fills in, the zeroed body behind it, and the release,
// copy and naming functions that rely on that header. Sample adds a number and a pointer after the
// header, enough to see what a body copy moves. Records are released by the test that allocated
// them, singly or as a chain from the list's head.
struct Sample {
  StructHeader Header;
  int32_t Value;
  void *Sub;
};

TEST(AllocateMemoryTest, RoundsUpToEightAndZeroes) {
  // The size is rounded up to a multiple of 8 and its sign is dropped: 77 and -77 both give 80, 80
  // stays, and 81 gives 88.
  const struct { int32_t asked, expected; } cases[] = {{77, 80}, {-77, 80}, {80, 80}, {81, 88}};
  for (auto c : cases) {
    void *rec = AllocateMemory(701, c.asked, "f.cpp", 12);
    ASSERT_NE(rec, nullptr);
    const StructHeader *h = RecordHeader(rec);
    EXPECT_EQ(h->AllocatedSize, c.expected) << c.asked;
    EXPECT_EQ(h->StructID, 701);
    EXPECT_EQ(h->Self, rec);
    EXPECT_EQ(h->SourceLine, 12);
    EXPECT_STREQ(h->SourceFile, "f.cpp");
    EXPECT_EQ(h->OwnerList, nullptr);
    const unsigned char *body = static_cast<const unsigned char *>(rec) + sizeof(StructHeader);
    // The header is skipped because allocation has already filled it; the rounding bytes at the
    // end must be zero too.
    for (int i = 0; i < c.expected - int(sizeof(StructHeader)); ++i) ASSERT_EQ(body[i], 0);
    ReleaseMemory(rec, __FILE__, __LINE__);
  }
}

TEST(AllocateMemoryTest, NullReleasesDoNothing) {
  EXPECT_EQ(ReleaseMemory(nullptr, __FILE__, __LINE__), 1);
  EXPECT_EQ(ReleaseListMemory(nullptr, nullptr, __FILE__, __LINE__), 1);
}

std::vector<int32_t> gDropped;
// The callback receives only the record, so the values go to a global. Reading Value here requires
// the record to be still alive when the callback runs.
void DropSample(void *rec) { gDropped.push_back(static_cast<Sample *>(rec)->Value); }

TEST(ReleaseListMemoryTest, DropsEveryRecordOfTheChainInOrder) {
  LinkedList list{};
  for (int32_t i = 1; i <= 3; ++i) {
    auto *s = static_cast<Sample *>(ALLOCATE_RECORD(STRUCTID_Vertex, sizeof(Sample)));
    s->Value = i;
    AddToLList(s, &list);
  }
  gDropped.clear();
  EXPECT_EQ(ReleaseListMemory(list.Head, DropSample, __FILE__, __LINE__), 1);
  EXPECT_EQ(gDropped, (std::vector<int32_t>{1, 2, 3}));
}

TEST(CopyListStructTest, CopiesTheBodyAndKeepsTheHeader) {
  LinkedList list{};
  auto *src = static_cast<Sample *>(ALLOCATE_RECORD(STRUCTID_Vertex, sizeof(Sample)));
  // The two records get different struct ids, so a copy that overwrote the header would show.
  auto *dst = static_cast<Sample *>(ALLOCATE_RECORD(STRUCTID_Feature, sizeof(Sample)));
  AddToLList(dst, &list);
  src->Value = 42;
  // The pointer is copied as it is, so afterwards both records hold the same Sub.
  src->Sub = src;
  StructHeader kept = dst->Header;
  CopyListStruct(dst, src);
  EXPECT_EQ(dst->Value, 42);
  EXPECT_EQ(dst->Sub, src);
  EXPECT_EQ(dst->Header.StructID, kept.StructID);
  EXPECT_EQ(dst->Header.OwnerList, &list);
  EXPECT_EQ(dst->Header.Self, dst);

  // Eight more bytes change the allocated size even after rounding, so the copy is skipped and dst
  // keeps 42.
  auto *bigger = static_cast<Sample *>(ALLOCATE_RECORD(STRUCTID_Vertex, sizeof(Sample) + 8));
  bigger->Value = 7;
  CopyListStruct(dst, bigger);
  EXPECT_EQ(dst->Value, 42) << "records of different sizes copy nothing";
  // Unlinked before its release, so the list keeps no pointer to a freed record.
  RemoveFromList(dst);
  RELEASE_RECORD(src);
  RELEASE_RECORD(dst);
  RELEASE_RECORD(bigger);
}

TEST(GetNameOfStructTest, NamesIdsFromTheTable) {
  // Two ids may share a name, as 1540 and 1503 do. Ids without a table entry, here 0 and 125, give
  // "Unknown".
  const struct { int16_t id; const char16_t *name; } cases[] = {
      {1540, u"STRUCTID_JunctionStandard_Roundabout"},
      {1503, u"STRUCTID_JunctionStandard_Roundabout"},
      {701, u"STRUCTID_sChar"},
      {129, u"STRUCTID_Melbrin Callout"},
      {0, u"Unknown"},
      {125, u"Unknown"},
  };
  char16_t buffer[64];
  for (auto c : cases) {
    void *rec = AllocateMemory(c.id, 64, __FILE__, __LINE__);
    EXPECT_EQ(std::u16string(GetNameOfStruct(rec, buffer, 64)), c.name) << c.id;
    RELEASE_RECORD(rec);
  }
  EXPECT_EQ(std::u16string(GetNameOfStruct(nullptr, buffer, 64)), u"Null Pointer");
  // Without a buffer there is nowhere to write the text, so the result is null.
  EXPECT_EQ(GetNameOfStruct(nullptr, nullptr, 64), nullptr);
}

TEST(GetNameOfStructTest, CutsToTheBuffer) {
  void *rec = AllocateMemory(1540, 64, __FILE__, __LINE__);
  char16_t buffer[10];
  // Ten characters hold nine of the name and the terminator.
  EXPECT_EQ(std::u16string(GetNameOfStruct(rec, buffer, 10)), u"STRUCTID_");
  RELEASE_RECORD(rec);
}

}  // namespace
