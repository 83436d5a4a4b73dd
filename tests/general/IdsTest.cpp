// The lowest free ID against a brute-force count from 1 over the held IDs.
#include "general/GEN_IDS.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <set>
#include <vector>

namespace {

TEST(LowestFreeIDs, TakesTheLowestUnheldIDsInRisingOrder) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  struct Case {
    const char *name;
    // May hold repeats, zero, negatives or IDs above last. None of these moves the answer: with
    // 70000 and 1 held and last 65535, the first Take still gives 2.
    std::vector<int64_t> held;
    // Highest ID Take may give; past it Take returns 0 and keeps doing so. With 1, 2, 3 held and
    // last 4, the takes are 4, 0, 0.
    int32_t last;
    std::vector<int32_t> taken;
  } const cases[] = {
      {"none held", {}, kMax, {1, 2, 3}},
      {"gaps", {1, 2, 4, 7}, kMax, {3, 5, 6, 8}},
      {"repeats and out of order", {3, 1, 3, 2, 1}, kMax, {4, 5}},
      {"zero and negative held", {0, -5, 1}, kMax, {2, 3}},
      {"the largest ID held", {kMax, 1}, kMax, {2, 3}},
      {"last reached", {1, 2, 3}, 4, {4, 0, 0}},
      {"three IDs in all", {}, 3, {1, 2, 3, 0}},
      {"beyond the last", {70000, 1}, 65535, {2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    cLowestFreeIDs ids(c.last);
    for (int64_t id : c.held) ids.Hold(id);
    for (int32_t expected : c.taken) EXPECT_EQ(ids.Take(), expected);
  }
}

TEST(LowestFreeIDs, HoldingBetweenTakesAgreesWithACount) {
  std::mt19937 rng(77);
  // Reaches past both ends of 1 to 50, so holds that must not affect the result are mixed in with
  // real ones.
  std::uniform_int_distribution<int32_t> id(-3, 60);
  for (int trial = 0; trial < 200; ++trial) {
    cLowestFreeIDs ids(50);
    std::set<int64_t> held;
    for (int step = 0; step < 40; ++step) {
      if (rng() % 3 == 0) {
        int32_t expected = 0;
        for (int32_t k = 1; k <= 50; ++k)
          if (!held.count(k)) {
            expected = k;
            break;
          }
        ASSERT_EQ(ids.Take(), expected) << "trial " << trial << " step " << step;
        // A taken ID counts as held from then on, so the model must record it or the next count
        // would expect it again.
        if (expected) held.insert(expected);
      } else {
        const int32_t h = id(rng);
        ids.Hold(h);
        held.insert(h);
      }
    }
  }
}

// IDs read from a store, in its order, with its counter: a 0 or a repeat takes one above the counter
// while there is room, then the lowest ID the store does not hold; the holder is asked only then, once.
TEST(CounterIDs, RepeatsTakeTheCounterThenTheLowestFree) {
  struct Case {
    const char *name;
    int32_t counter, last;
    // Matched by index. In "room above" the first 4 stays, 0 becomes 10, the second 4 becomes 11,
    // and 9 stays because it is read for the first time.
    std::vector<int32_t> read, renewed;
    int32_t counterAfter, holderCalls;
  } const cases[] = {
      {"room above", 9, 100, {4, 0, 4, 9}, {4, 10, 11, 9}, 11, 0},
      {"counter at the last", 100, 100, {100, 2, 0, 100, 2}, {100, 2, 1, 3, 4}, 100, 1},
      {"room for one", 99, 100, {1, 1, 1}, {1, 100, 2}, 100, 1},
      {"every ID held", 3, 3, {1, 2, 3, 3}, {1, 2, 3, 0}, 3, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> ids = c.read;
    int32_t counter = c.counter, calls = 0;
    cCounterIDs store(
        &counter,
        [&](cLowestFreeIDs &held) {
          ++calls;
          // Reads the live list, so IDs already renewed and those still to come are both held. In
          // "room for one" it holds 1, 100 and 1, and the last entry becomes 2.
          for (int32_t id : ids) held.Hold(id);
        },
        c.last);
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(store.Renew(&ids[i]), ids[i] != c.read[i] || c.read[i] == 0);
    EXPECT_EQ(ids, c.renewed);
    // IDs filled from gaps leave the counter alone: in "room for one" it goes from 99 to 100 and
    // stays there when 2 is given.
    EXPECT_EQ(counter, c.counterAfter);
    EXPECT_EQ(calls, c.holderCalls);
  }
}

}  // namespace
