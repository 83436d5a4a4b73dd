// CRC-32: the standard check values and agreement with zlib on random buffers fed in pieces.
#include "general/GEN_CRC32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// CalcCRC32 takes a buffer whole, while UpdateCRC32 carries a state from call to call; both are
// held against known values and zlib. The state starts at 0xFFFFFFFF and is stored uncomplemented,
// and each update returns its complement, so the last return is the CRC of the bytes fed so far.
const uint8_t *Bytes(const char *s) { return reinterpret_cast<const uint8_t *>(s); }

TEST(Crc32Test, StandardCheckValues) {
  EXPECT_EQ(CalcCRC32(Bytes("123456789"), 9), 0xCBF43926u);
  EXPECT_EQ(CalcCRC32(Bytes("abc"), 3), 0x352441C2u);
  EXPECT_EQ(CalcCRC32(Bytes("abc"), 0), 0u);
  // A null buffer or a negative length gives 0, the same as no bytes.
  EXPECT_EQ(CalcCRC32(nullptr, 5), 0u);
  EXPECT_EQ(CalcCRC32(Bytes("abc"), -3), 0u);
}

TEST(Crc32Test, UpdateKeepsTheRunningStateAndReturnsItsComplement) {
  uint32_t state = 0xFFFFFFFFu;
  EXPECT_EQ(UpdateCRC32(&state, "1234", 4), CalcCRC32(Bytes("1234"), 4));
  EXPECT_EQ(~UpdateCRC32(&state, "", 0), state);  // length 0 feeds nothing
  EXPECT_EQ(UpdateCRC32(&state, "56789", 5), 0xCBF43926u);
  EXPECT_EQ(state, ~0xCBF43926u);
  EXPECT_EQ(UpdateCRC32(nullptr, "x", 1), 0u);
}

TEST(Crc32Test, MatchesZlibOnRandomBuffersFedWholeAndInTwoParts) {
  // The fixed seed gives the same buffers on every run.
  std::mt19937 rng(12345);
  for (int round = 0; round < 50; ++round) {
    std::vector<uint8_t> buffer(rng() % 5000 + 1);
    for (auto &b : buffer) b = uint8_t(rng());
    const int32_t length = int32_t(buffer.size());
    const uint32_t expected = uint32_t(crc32(0L, buffer.data(), uInt(length)));
    ASSERT_EQ(CalcCRC32(buffer.data(), length), expected) << round;

    // Runs from 0 to the full size, so either part may be empty.
    const int32_t split = int32_t(rng() % (buffer.size() + 1));
    uint32_t state = 0xFFFFFFFFu;
    UpdateCRC32(&state, buffer.data(), split);
    EXPECT_EQ(UpdateCRC32(&state, buffer.data() + split, length - split), expected) << round << " split " << split;
  }
}

}  // namespace
