// Pointer maps: empty maps, duplicates, a full map, and keys that force the backward probe.
#include "general/GEN_POINTERMAP.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace {

// Keys are addresses only as numbers: the map never follows them.
const void *Key(uint64_t k) { return reinterpret_cast<const void *>(uintptr_t(k)); }

// The first keys (multiples of 8 from 8 on) whose home is the given bucket of a map of bucketCount.
std::vector<uint64_t> KeysHomedAt(uint32_t bucket, uint32_t bucketCount, size_t howMany) {
  std::vector<uint64_t> keys;
  for (uint64_t k = 8; keys.size() < howMany; k += 8)
    if ((k >> 3) * 0x9e3779b97f4a7c13ull % bucketCount == bucket) keys.push_back(k);
  return keys;
}

struct PointerMapTest : ::testing::Test {
  void TearDown() override { ReleasePointerMap(&map); }
  int32_t SlotOf(uint64_t key) const {
    for (uint32_t i = 0; i < map.BucketCount; ++i)
      if (map.Buckets[i].Key == key) return int32_t(i);
    return -1;
  }
  sPointerMap map;
};

TEST_F(PointerMapTest, AMapForNoKeysRefusesEverything) {
  for (int32_t n : {0, -3}) {
    InitialisePointerMap(&map, n);
    EXPECT_EQ(map.BucketCount, 0u);
    EXPECT_EQ(map.Buckets, nullptr);
    uint64_t v = 7;
    EXPECT_FALSE(AddToPointerMap(&map, Key(8), 1));
    EXPECT_FALSE(FindInPointerMap(&map, Key(8), &v));
    EXPECT_EQ(v, 0u);
  }
  sPointerMap untouched;
  EXPECT_FALSE(FindInPointerMap(&untouched, Key(8), nullptr));
}

TEST_F(PointerMapTest, StoresDoublesAndAddressesAndRefusesTheNullKey) {
  InitialisePointerMap(&map, 4);
  EXPECT_EQ(map.BucketCount, 20u);
  int records[4];
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(AddToPointerMap(&map, &records[i], std::bit_cast<uint64_t>(i * 1.5)));
  for (int i = 0; i < 4; ++i) {
    uint64_t v = 0;
    ASSERT_TRUE(FindInPointerMap(&map, &records[i], &v));
    EXPECT_EQ(std::bit_cast<double>(v), i * 1.5);
  }
  EXPECT_FALSE(AddToPointerMap(&map, nullptr, 5));
  uint64_t v = 9;
  EXPECT_FALSE(FindInPointerMap(&map, nullptr, &v));
  EXPECT_EQ(v, 0u);
  EXPECT_FALSE(FindInPointerMap(&map, &v, &v));
}

TEST_F(PointerMapTest, ASecondAddOfAKeyIsRefusedAndKeepsTheFirstValue) {
  InitialisePointerMap(&map, 2);
  const auto keys = KeysHomedAt(3, map.BucketCount, 2);
  ASSERT_TRUE(AddToPointerMap(&map, Key(keys[0]), 10));
  ASSERT_TRUE(AddToPointerMap(&map, Key(keys[1]), 20));
  EXPECT_EQ(SlotOf(keys[1]), 4);  // beyond its home bucket
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_FALSE(AddToPointerMap(&map, Key(keys[i]), 99));
    uint64_t v = 0;
    EXPECT_TRUE(FindInPointerMap(&map, Key(keys[i]), &v));
    EXPECT_EQ(v, (i + 1) * 10);
  }
}

TEST_F(PointerMapTest, AMapForOneKeyTakesFiveKeysAndRefusesASixth) {
  InitialisePointerMap(&map, 1);
  ASSERT_EQ(map.BucketCount, 5u);
  for (uint64_t k = 1; k <= 5; ++k) ASSERT_TRUE(AddToPointerMap(&map, Key(k * 8), k)) << k;
  EXPECT_FALSE(AddToPointerMap(&map, Key(6 * 8), 6));
  for (uint64_t k = 1; k <= 5; ++k) {
    uint64_t v = 0;
    EXPECT_TRUE(FindInPointerMap(&map, Key(k * 8), &v));
    EXPECT_EQ(v, k);
  }
  EXPECT_FALSE(FindInPointerMap(&map, Key(6 * 8), nullptr));
}

TEST_F(PointerMapTest, AKeyHomedAtTheLastBucketWithTheForwardPartFullGoesBeforeItsHome) {
  InitialisePointerMap(&map, 1);
  const auto keys = KeysHomedAt(4, 5, 3);
  ASSERT_TRUE(AddToPointerMap(&map, Key(keys[0]), 100));
  ASSERT_TRUE(AddToPointerMap(&map, Key(keys[1]), 200));
  EXPECT_EQ(SlotOf(keys[1]), 3);
  // Bucket 3 is taken too, so the third key probes back past it to bucket 2.
  ASSERT_TRUE(AddToPointerMap(&map, Key(keys[2]), 300));
  EXPECT_EQ(SlotOf(keys[2]), 2);
  for (size_t i = 0; i < 3; ++i) {
    uint64_t v = 0;
    EXPECT_TRUE(FindInPointerMap(&map, Key(keys[i]), &v)) << i;
    EXPECT_EQ(v, (i + 1) * 100);
    EXPECT_FALSE(AddToPointerMap(&map, Key(keys[i]), 1)) << i;
  }
  // A key homed at bucket 0 finds bucket 0 free, although later buckets are taken.
  const auto low = KeysHomedAt(0, 5, 1);
  ASSERT_TRUE(AddToPointerMap(&map, Key(low[0]), 7));
  EXPECT_EQ(SlotOf(low[0]), 0);
}

}  // namespace
