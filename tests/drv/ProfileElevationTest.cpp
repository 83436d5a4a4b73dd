// Reading a clearance profile (x station, y elevation) at a station: inside, at and beyond the ends,
// vertical steps, and the empty profile.
#include "drv/DRV_3DCHECK.h"

#include <gtest/gtest.h>

namespace {

struct Profile {
  sPLine line;
  explicit Profile(std::initializer_list<std::pair<double, double>> points) {
    for (auto [x, y] : points) line.Add(x, y, 0.0, 0.0, 0, nullptr);
  }
  ~Profile() { line.Drop(); }
};

TEST(ProfileElevation, ReadsBetweenAndBeyondTheVertices) {
  Profile p({{-5.0, 2.0}, {0.0, 4.0}, {10.0, -1.0}, {10.0, 3.0}, {20.0, 3.0}});
  struct Case {
    double station, elevation;
    uint8_t outside;
  } cases[] = {
      {-7.5, 2.0, 1},   // before the first vertex: the first elevation
      {-5.0, 2.0, 0},   // exactly at the first vertex
      {-2.5, 3.0, 0},   // halfway along the first segment
      {5.0, 1.5, 0},    // falling segment
      {10.0, 3.0, 0},   // vertical step: the higher of the two
      {15.0, 3.0, 0},
      {20.0, 3.0, 0},   // exactly at the last vertex
      {1e9, 3.0, 1},    // far beyond the last vertex
  };
  for (const Case &c : cases) {
    double e = -99.0;
    uint8_t out = 9;
    EXPECT_EQ(GetElevationAtStationFromProfileLine(&p.line, c.station, &e, &out), 1) << c.station;
    EXPECT_DOUBLE_EQ(e, c.elevation) << c.station;
    EXPECT_EQ(out, c.outside) << c.station;
  }
}

TEST(ProfileElevation, EmptyOrMissingProfileAnswersMinusOne) {
  Profile empty({});
  double e = 7.0;
  uint8_t out = 0;
  EXPECT_EQ(GetElevationAtStationFromProfileLine(&empty.line, 1.0, &e, &out), -1);
  EXPECT_EQ(e, 0.0);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(GetElevationAtStationFromProfileLine(nullptr, 1.0, nullptr, nullptr), -1);
  // A single vertex is both ends.
  Profile one({{4.0, -9.0}});
  EXPECT_EQ(GetElevationAtStationFromProfileLine(&one.line, 4.0, &e, &out), 1);
  EXPECT_EQ(e, -9.0);
  EXPECT_EQ(out, 0);
}

}  // namespace
