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
    std::vector<int64_t> held;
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
        if (expected) held.insert(expected);
      } else {
        const int32_t h = id(rng);
        ids.Hold(h);
        held.insert(h);
      }
    }
  }
}

}  // namespace
