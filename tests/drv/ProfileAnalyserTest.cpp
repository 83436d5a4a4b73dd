// The profile analyser: small figures traced vertex by vertex (each also mirrored for the max profile),
// the buffer the trace leaves, the timing report, and random segment sets against a brute-force envelope
// (the lowest or highest of the segments spanning each station).
#include "DrvFixture.h"

#include "drv/DRV_ProfileAnalyser.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using ProfileAnalyserTest = DrvTest;

// An input segment of a figure. Its ends may come in either order (one case passes {15, 0, 5, 0}).
// point and unit matter to the result: the same two shapes give six vertices when their units
// differ and four when they share the unit and their points follow each other.
struct Seg {
  double x1, y1, x2, y2;
  uint32_t point = 1;
  int16_t unit = 0;
};
// tag is the vertex's Tag1, which numbers the pieces of a broken outline from 0. The vertex before
// a gap carries 0, and the one after it the new piece's number. Three pieces thus read 0, 0, 1, 0,
// 2, 2, the last vertex having no gap after it.
struct Vertex {
  double x, y;
  int16_t tag;
};

// Copies the vertices out, so that a caller can drop the line and still compare them.
std::vector<Vertex> Vertices(const sPLine &line) {
  std::vector<Vertex> out;
  for (sPLineVertex *v = line.GetFirstVertex(); v; v = v->NextVertex()) {
    // OutlineAt interpolates linearly between vertices, which holds only while no stretch is an
    // arc.
    EXPECT_EQ(v->Bulge, 0.0);
    out.push_back({v->Point.x, v->Point.y, v->Tag1});
  }
  return out;
}

// Traces segs in mode; a max trace gets the figure upside down (y negated, point indices counted down),
// so that it must give the min outline upside down.
std::vector<Vertex> Trace(const std::vector<Seg> &segs, uint32_t mode, int32_t *status = nullptr) {
  ProfileAnalyser *a = NewProfileAnalyser();
  SetProfileAnalyserMode(a, mode);
  // Flipping y turns the highest outline into the lowest, so a single expected list serves both
  // modes once the result is flipped back below.
  const double f = mode == PROFILE_Max ? -1.0 : 1.0;
  for (const Seg &s : segs) {
    const sPoint p{s.x1, f * s.y1, 0.0}, q{s.x2, f * s.y2, 0.0};
    // Points 1 and 2 become 99 and 98, so in a max trace the neighbouring path point comes before
    // the other instead of after it.
    const uint32_t point = mode == PROFILE_Max ? 100 - s.point : s.point;
    EXPECT_EQ(AddData(a, 7, &p, &q, point, s.unit, 1), 1);
  }
  sPLine line;
  const int32_t r = GetProfileLine(a, 7, &line);
  if (status) *status = r;
  std::vector<Vertex> out = Vertices(line);
  for (Vertex &v : out) v.y *= f;
  line.Drop();
  FreeProfileAnalyser(a);
  return out;
}

TEST_F(ProfileAnalyserTest, SmallFiguresTraceTheirOutlineInBothModes) {
  struct Case {
    std::string name;
    std::vector<Seg> segs;
    std::vector<Vertex> expected;
  };
  // In the nearest-crossing case the first segment is y = 10 - x. The second meets it at x = 3.67,
  // the third at x = 2.4, so the outline must turn off at (2.4, 7.6). It follows the third to its
  // end at (4, 4) and steps up to the second, which is at 9.5 - 1.1875 * 3 = 5.9375 there.
  std::vector<Case> cases = {
      {"two overlapping horizontals at one height: one piece on from the first's end",
       {{0, 0, 10, 0}, {15, 0, 5, 0}},
       {{0, 0, 0}, {10, 0, 0}, {15, 0, 0}}},
      {"a lower segment starting inside: two vertices at its start, two at its end",
       {{0, 10, 10, 10, 1, 1}, {4, 5, 8, 5, 1, 2}},
       {{0, 10, 0}, {4, 10, 0}, {4, 5, 0}, {8, 5, 0}, {8, 10, 0}, {10, 10, 0}}},
      {"the same from the same unit and the next path point: no vertex on the upper one",
       {{0, 10, 10, 10, 1, 1}, {4, 5, 8, 5, 2, 1}},
       {{0, 10, 0}, {4, 5, 0}, {8, 5, 0}, {10, 10, 0}}},
      {"a gap: the last end tagged 0, the next start the next piece",
       {{0, 0, 2, 0}, {5, 1, 7, 1}, {9, 2, 12, 3}},
       {{0, 0, 0}, {2, 0, 0}, {5, 1, 1}, {7, 1, 0}, {9, 2, 2}, {12, 3, 2}}},
      {"two crossing segments switch at the crossing",
       {{0, 0, 10, 10}, {0, 10, 10, 0}},
       {{0, 0, 0}, {5, 5, 0}, {10, 0, 0}}},
      {"the nearest crossing wins, not the first found",
       {{0, 10, 10, 0}, {1, 9.5, 9, 0}, {2, 8.5, 4, 4}},
       {{0, 10, 0}, {2.4, 7.6, 0}, {4, 4, 0}, {4, 5.9375, 0}, {9, 0, 0}, {9, 1, 0}, {10, 0, 0}}},
      {"a chain: each segment continues at the other's end",
       {{0, 0, 3, 1}, {3, 1, 6, -2}, {6, -2, 8, 4}},
       {{0, 0, 0}, {3, 1, 0}, {6, -2, 0}, {8, 4, 0}}},
      {"segments from one start: the one that leaves lower is followed, then a crossing",
       {{0, 0, 10, 5}, {0, 0, 2, 0.5}, {2, 0.5, 3, 9}},
       {{0, 0, 0}, {2, 0.5, 0}, {2.0625, 1.03125, 0}, {10, 5, 0}}},
      {"point-like segments are passed over", {{3, 3, 3, 3 + 1e-12}, {0, 5, 6, 5}}, {{0, 5, 0}, {6, 5, 0}}},
  };
  // The outline comes back to a long segment after each of twelve shorter ones below it: it is entered
  // thirteen times and still traced to its end.
  Case comb{"a long segment returned to after twelve shorter ones", {{0, 10, 100, 10}}, {{0, 10, 0}}};
  for (int32_t i = 0; i < 12; ++i) {
    // The short segments span 1 to 3, 9 to 11 and so on up to 89 to 91, so the long one is exposed
    // between each pair and again at the end. With four vertices for each, the outline has 1 + 48
    // + 1 = 50.
    const double a = 8.0 * i + 1, b = a + 2;
    comb.segs.push_back({a, 5, b, 5});
    comb.expected.insert(comb.expected.end(), {{a, 10, 0}, {a, 5, 0}, {b, 5, 0}, {b, 10, 0}});
  }
  comb.expected.push_back({100, 10, 0});
  cases.push_back(comb);
  for (const Case &c : cases) {
    for (uint32_t mode : {PROFILE_Min, PROFILE_Max}) {
      int32_t status = 0;
      const std::vector<Vertex> got = Trace(c.segs, mode, &status);
      EXPECT_EQ(status, 1) << c.name;
      // Must stop the test here, because the loop below indexes both lists by the same i.
      ASSERT_EQ(got.size(), c.expected.size()) << c.name << " mode " << mode;
      for (size_t i = 0; i < got.size(); ++i) {
        // Crossings such as (2.4, 7.6) have no exact binary value, hence a tolerance instead of
        // equality.
        EXPECT_NEAR(got[i].x, c.expected[i].x, 1e-12) << c.name << " mode " << mode << " vertex " << i;
        EXPECT_NEAR(got[i].y, c.expected[i].y, 1e-12) << c.name << " mode " << mode << " vertex " << i;
        EXPECT_EQ(got[i].tag, c.expected[i].tag) << c.name << " mode " << mode << " vertex " << i;
      }
    }
  }
}

TEST_F(ProfileAnalyserTest, BuffersGrowAndTheTraceChangesThem) {
  ProfileAnalyser *a = NewProfileAnalyser();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Mode, PROFILE_Min);
  EXPECT_EQ(a->StepFlags, 70u);
  // p and q differ in z alone, which does not make a segment: the profile lives in x and y.
  const sPoint p{1, 2, 0}, q{1, 2, 5}, r{0, 7, 0};
  EXPECT_EQ(AddData(a, 1, &p, &q, 1, 0, 0), 0) << "same x and y";
  EXPECT_EQ(AddData(a, 1, &p, nullptr, 1, 0, 0), 0);
  // The refused calls must not leave an empty buffer behind for the key.
  EXPECT_EQ(FindProfileSegmentBuffer(a, 1), nullptr);
  // Given from x = 1 to x = 0, so AddData has to swap the ends: r becomes the start and p the end.
  EXPECT_EQ(AddData(a, 1, &p, &r, 3, 4, 5), 1);
  ProfileSegmentBuffer *b = FindProfileSegmentBuffer(a, 1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Segments[0].Start.x, 0.0) << "the point of smaller x starts";
  EXPECT_EQ(b->Segments[0].End.y, 2.0);
  EXPECT_EQ(b->Segments[0].PointIndex, 3u);
  EXPECT_EQ(b->Capacity, 100u);
  // Brings the count to 98 without growing: when the last of these is added the count is 97, and
  // 97 + 2 is still below 100. The next one finds 98 + 2 = 100 and doubles the capacity.
  for (int32_t i = 1; i < 98; ++i) {
    const sPoint s{double(i), 0, 0}, e{double(i) + 0.5, 1, 0};
    ASSERT_EQ(AddData(a, 1, &s, &e, 1, 0, 0), 1);
  }
  EXPECT_EQ(b->Count, 98u);
  EXPECT_EQ(b->Capacity, 100u);
  const sPoint s{200, 0, 0}, e{201, 0, 0};
  ASSERT_EQ(AddData(a, 1, &s, &e, 1, 0, 0), 1);
  // Read through the pointer fetched before the growth, so the buffer object must keep its address
  // while its segments get more room.
  EXPECT_EQ(b->Capacity, 200u) << "grown when count + 2 reached the capacity";
  EXPECT_EQ(b->Segments[0].PointIndex, 3u) << "copied over";

  // A key without segments: -1, the profile as it was.
  sPLine line;
  // The vertex is there to show that a failed call neither clears nor extends the caller's line.
  line.Add(9, 9, 0, 0, 3, nullptr);
  EXPECT_EQ(GetProfileLine(a, 2, &line), -1);
  EXPECT_EQ(GetProfileLine(a, 1, nullptr), -1);
  EXPECT_EQ(line.Vertexes(), 1);
  line.Drop();
  FreeProfileAnalyser(a);

  // A segment entered from its middle keeps its moved start.
  a = NewProfileAnalyser();
  // The trace leaves the upper segment at x = 4, runs along the lower one and comes back at x = 8.
  // It records the return by moving the upper segment's start to (8, 10) and counting a second
  // visit. A second trace of the same buffer would therefore start from changed data.
  const sPoint k1{0, 10, 0}, k2{10, 10, 0}, s1{4, 5, 0}, s2{8, 5, 0};
  AddData(a, 3, &k1, &k2, 1, 0, 0);
  AddData(a, 3, &s1, &s2, 1, 1, 0);
  ASSERT_EQ(GetProfileLine(a, 3, &line), 1);
  // Fetched again, since the earlier b belonged to the analyser freed above.
  b = FindProfileSegmentBuffer(a, 3);
  EXPECT_EQ(b->Segments[0].Start.x, 8.0);
  EXPECT_EQ(b->Segments[0].Start.y, 10.0);
  EXPECT_EQ(b->Segments[0].Visits, 2);
  line.Drop();
  FreeProfileAnalyser(a);
}

TEST_F(ProfileAnalyserTest, TimingReportOfARun) {
  ProfileAnalyser *a = NewProfileAnalyser();
  // The timings are read without naming an analyser, so runs of other tests count in them too.
  // Each mode has its own hits, and a report clears those of the mode that is set, so both modes
  // are gone through.
  for (uint32_t mode : {PROFILE_Min, PROFILE_Max}) {
    SetProfileAnalyserMode(a, mode);
    DisplayProfileAnalyserTimings(a, true);  // earlier runs' hits gone
  }
  SetProfileAnalyserMode(a, PROFILE_Max);
  // The clearing reports above may have written lines themselves if earlier tests had traced
  // something.
  RecordedHostText::Lines().clear();
  DisplayProfileAnalyserTimings(a, false);
  EXPECT_TRUE(RecordedHostText::Lines().empty()) << "nothing before GetProfileLine ran";
  const sPoint p{0, 0, 0}, q{5, 1, 0};
  AddData(a, 1, &p, &q, 1, 0, 0);
  sPLine line;
  ASSERT_EQ(GetProfileLine(a, 1, &line), 1);
  line.Drop();
  DisplayProfileAnalyserTimings(a, true);
  const std::vector<std::u16string> lines = RecordedHostText::Lines();
  // A title, the total, the breakdown heading, four rows and a closing empty line.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], u"Profile Analyser Timing (Max Profile)");
  EXPECT_EQ(lines[1].substr(0, 28), u"GetProfileLine            : ");
  EXPECT_EQ(lines[1].substr(lines[1].size() - 13), u" secs  1 hits");
  EXPECT_EQ(lines[2], u"Breakdown ...");
  const char16_t *names[] = {u"AddData", u"CheckPoints", u"SortData", u"BuildProfileLine"};
  for (int32_t i = 0; i < 4; ++i) {
    const std::u16string &l = lines[3 + i];
    // Three blanks, the name padded to 22 and " : " make 28 characters, the same as in the total
    // line, so the colons stand in one column. "AddData" gets 15 blanks.
    EXPECT_EQ(l.substr(0, 3 + 22 + 3), u"   " + (names[i] + std::u16string(22 - std::u16string(names[i]).size(), u' ')) + u" : ");
    EXPECT_EQ(l.substr(l.size() - 8), u"1 hits  ") << "a blank, no extra count";
    EXPECT_LE(l.size(), 100u);
  }
  EXPECT_EQ(lines[7], u"");
  const ProfileAnalyserTimings t = GetProfileAnalyserTimings();
  EXPECT_GT(t.Blocks[0][0].StartCount, 0) << "the frequency";
  EXPECT_EQ(t.Blocks[2][PTIMER_GetProfileLine].Hits, 0u) << "reset";
  RecordedHostText::Lines().clear();
  // The report with true reset the hits, so this one has nothing to print.
  DisplayProfileAnalyserTimings(a, false);
  EXPECT_TRUE(RecordedHostText::Lines().empty());
  FreeProfileAnalyser(a);
}

// ---- Random sets against the brute-force envelope ------------------------------------------------------

bool Cross(const Seg &a, const Seg &b) {
  // The sign of the cross product tells on which side of the line through a and b the point c
  // lies, with 0 for a point on it.
  auto side = [](double ax, double ay, double bx, double by, double cx, double cy) {
    const double d = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    return d > 0 ? 1 : d < 0 ? -1 : 0;
  };
  // Each segment must have the other's ends strictly on opposite sides. For {0, 0, 10, 10} and {0,
  // 10, 10, 0} both products are 1 * -1, a crossing. An end that merely touches gives 0 and does
  // not count.
  return side(a.x1, a.y1, a.x2, a.y2, b.x1, b.y1) * side(a.x1, a.y1, a.x2, a.y2, b.x2, b.y2) < 0 &&
         side(b.x1, b.y1, b.x2, b.y2, a.x1, a.y1) * side(b.x1, b.y1, b.x2, b.y2, a.x2, a.y2) < 0;
}

// The outline's height at x: a non-gap stretch of the line spanning x (the line never runs backwards);
// false when none does.
bool OutlineAt(const std::vector<Vertex> &v, double x, double *y) {
  // Finds the first vertex not left of x, which ends the stretch that can span x. The search
  // relies on the vertices being ordered by x, which TraceSet checks.
  const auto i = size_t(std::lower_bound(v.begin(), v.end(), x, [](const Vertex &w, double x) { return w.x < x; }) - v.begin());
  // Starts at 1 at the least because each stretch needs the vertex before it, and looks at two
  // stretches at most.
  for (size_t b = std::max<size_t>(i, 1); b < std::min(v.size(), i + 2); ++b) {
    const Vertex &a = v[b - 1], &c = v[b];
    // A change to a nonzero tag starts a new piece, while a change to 0 is only the end of the
    // current one. With tags 0, 0, 1, 0 the second stretch is a gap and the third is not.
    if (c.tag != a.tag && c.tag != 0) continue;  // a gap
    // Also passes over vertical steps, which have no single height and would divide by zero below.
    if (c.x <= a.x || x < a.x || x > c.x) continue;
    *y = a.y + (c.y - a.y) * (x - a.x) / (c.x - a.x);
    return true;
  }
  return false;
}

// The brute-force envelope at x: the lowest (highest, for the max profile) of the segments spanning x;
// false when none does. segs are sorted by their smaller x; longest is the widest station range among them.
bool EnvelopeAt(const std::vector<Seg> &segs, double longest, double x, uint32_t mode, double *best) {
  bool spanned = false;
  // A segment that starts more than longest before x ends before x, so the scan can begin here
  // instead of at the first segment.
  auto it = std::lower_bound(segs.begin(), segs.end(), x - longest,
                             [](const Seg &s, double x) { return std::min(s.x1, s.x2) < x; });
  for (; it != segs.end() && std::min(it->x1, it->x2) <= x; ++it) {
    const Seg &s = *it;
    // Starts early enough but is too short to reach x; later ones may still span it, so the scan
    // goes on.
    if (x > std::max(s.x1, s.x2)) continue;
    // Gives the same height for either order of the ends, but needs x1 and x2 to differ; both
    // generators below make every segment wider than zero.
    const double y = s.y1 + (s.y2 - s.y1) * (x - s.x1) / (s.x2 - s.x1);
    *best = !spanned ? y : mode == PROFILE_Min ? std::min(*best, y) : std::max(*best, y);
    spanned = true;
  }
  return spanned;
}

// Puts the segments in the order EnvelopeAt searches by and keeps the width it needs to know how
// far back to look.
struct SortedSegs {
  std::vector<Seg> segs;
  double longest = 0.0;
  explicit SortedSegs(std::vector<Seg> s) : segs(std::move(s)) {
    std::sort(segs.begin(), segs.end(), [](const Seg &a, const Seg &b) { return std::min(a.x1, a.x2) < std::min(b.x1, b.x2); });
    for (const Seg &g : segs) longest = std::max(longest, std::fabs(g.x2 - g.x1));
  }
};

// The traced outline of segs (all under one key, each of its own unit) in mode; the trace must succeed
// and never run backwards.
std::vector<Vertex> TraceSet(const std::vector<Seg> &segs, uint32_t mode) {
  ProfileAnalyser *a = NewProfileAnalyser();
  SetProfileAnalyserMode(a, mode);
  for (const Seg &s : segs) {
    const sPoint p{s.x1, s.y1, 0.0}, q{s.x2, s.y2, 0.0};
    EXPECT_EQ(AddData(a, 42, &p, &q, 1, s.unit, 0), 1);
  }
  sPLine line;
  EXPECT_EQ(GetProfileLine(a, 42, &line), 1);
  const std::vector<Vertex> v = Vertices(line);
  line.Drop();
  FreeProfileAnalyser(a);
  // Equal x is allowed, as the outline steps vertically from one segment to another.
  for (size_t i = 1; i < v.size(); ++i) EXPECT_GE(v[i].x, v[i - 1].x) << "vertex " << i;
  return v;
}

TEST_F(ProfileAnalyserTest, RandomSetsGiveTheBruteForceEnvelope) {
  // A fixed seed, so a failing set number can be reproduced.
  std::mt19937_64 rng(80116);
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  int32_t checked = 0;
  for (int32_t set = 0; set < 300; ++set) {
    const double scale = std::pow(10.0, -3.0 + 6.0 * u01(rng));
    // Offsets from 0 to 1e6 at every scale (features of 1e-4 near a million), in every direction.
    auto offset = [&]() { return (u01(rng) < 0.5 ? -1.0 : 1.0) * (std::pow(10.0, 6.0 * u01(rng)) - 1.0); };
    const double ox = offset(), oy = offset();
    const int32_t n = 1 + int32_t(u01(rng) * 20);
    std::vector<Seg> segs;
    std::vector<int32_t> crossings;
    // Refused segments use up tries, so a crowded set may end with fewer than n segments instead
    // of looping on.
    for (int32_t tries = 0; int32_t(segs.size()) < n && tries < 400; ++tries) {
      Seg s;
      s.x1 = u01(rng);
      s.x2 = s.x1 + 0.05 + 0.5 * u01(rng);
      s.y1 = u01(rng);
      s.y2 = u01(rng);
      std::vector<int32_t> hit;
      for (size_t j = 0; j < segs.size(); ++j)
        if (Cross(s, segs[j])) hit.push_back(int32_t(j));
      // A new segment is refused if it crosses more than three others or any that already has
      // three, so no segment ends up with more than three crossings.
      bool ok = hit.size() <= 3;
      for (int32_t j : hit) ok = ok && crossings[j] < 3;
      if (!ok) continue;
      // Both partners of a crossing are counted; crossings runs parallel to segs.
      for (int32_t j : hit) ++crossings[j];
      crossings.push_back(int32_t(hit.size()));
      s.unit = int16_t(segs.size() + 1);
      segs.push_back(s);
    }
    // Moved and scaled only now, so that Cross above judged the segments in the unit square, where
    // rounding is smallest.
    for (Seg &s : segs) {
      s.x1 = ox + scale * s.x1, s.x2 = ox + scale * s.x2;
      s.y1 = oy + scale * s.y1, s.y2 = oy + scale * s.y2;
      if (u01(rng) < 0.5) std::swap(s.x1, s.x2), std::swap(s.y1, s.y2);  // both argument orders
    }
    double lo = 1e300, hi = -1e300;
    for (const Seg &s : segs) lo = std::min({lo, s.x1, s.x2}), hi = std::max({hi, s.x1, s.x2});
    const SortedSegs sorted(segs);
    for (uint32_t mode : {PROFILE_Min, PROFILE_Max}) {
      const std::vector<Vertex> v = TraceSet(segs, mode);
      // Close to a vertex or a segment end, rounding may decide which segment counts at the
      // station, and the height may jump there, so such stations are left out.
      const double near = 1e-7 * scale;
      for (int32_t k = 0; k < 1000; ++k) {
        const double x = lo + (hi - lo) * (k + 0.5) / 1000.0;
        bool skip = false;
        for (const Vertex &w : v) skip = skip || std::fabs(w.x - x) <= near;
        for (const Seg &s : segs) skip = skip || std::fabs(s.x1 - x) <= near || std::fabs(s.x2 - x) <= near;
        if (skip) continue;
        double best = 0.0, y = 0.0;
        const bool spanned = EnvelopeAt(sorted.segs, sorted.longest, x, mode, &best);
        const bool covered = OutlineAt(v, x, &y);
        // Gaps have to agree as well: the outline may neither bridge a station without segments
        // nor leave out one that has them.
        ASSERT_EQ(covered, spanned) << "set " << set << " mode " << mode << " station " << k;
        if (!spanned) continue;
        // The allowance follows the size of the coordinates, since rounding grows with them.
        ASSERT_NEAR(y, best, 1e-9 * std::max({std::fabs(best), std::fabs(x), scale})) << "set " << set << " mode " << mode << " station " << k;
        ++checked;
      }
    }
  }
  // There are at most 300 * 2 * 1000 = 600,000 comparisons; more than half must really have been
  // made, so the test cannot pass by skipping.
  EXPECT_GT(checked, 300000);
}

// A hundred thousand segments of 0.5 to 5 over a width of 10,000 (about 27 over every station), from
// x = 100,000 on: the outline covers the whole width and equals the brute-force envelope everywhere.
TEST_F(ProfileAnalyserTest, AHundredThousandSegmentsGiveTheBruteForceEnvelope) {
  std::mt19937_64 rng(80100);
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  std::vector<Seg> segs;
  for (int32_t i = 0; i < 100000; ++i) {
    Seg s;
    s.x1 = 1e5 + 1e4 * u01(rng);
    s.x2 = s.x1 + 0.5 + 4.5 * u01(rng);
    s.y1 = 100 * u01(rng);
    s.y2 = 100 * u01(rng);
    // Units repeat after 30,000 segments, because an int16_t ends at 32,767.
    s.unit = int16_t(i % 30000 + 1);
    segs.push_back(s);
  }
  const SortedSegs sorted(segs);
  for (uint32_t mode : {PROFILE_Min, PROFILE_Max}) {
    const std::vector<Vertex> v = TraceSet(segs, mode);
    int32_t checked = 0;
    for (int32_t k = 0; k < 20000; ++k) {
      const double x = 1e5 + 1e4 * (k + 0.5) / 20000.0;
      const auto i = std::lower_bound(v.begin(), v.end(), x, [](const Vertex &w, double x) { return w.x < x; });
      // Only the outline vertices on either side of x need a look, as they are the nearest ones;
      // going through the whole outline for each station would be slow.
      if ((i != v.end() && i->x - x <= 1e-6) || (i != v.begin() && x - (i - 1)->x <= 1e-6)) continue;
      double best = 0.0, y = 0.0;
      ASSERT_TRUE(EnvelopeAt(sorted.segs, sorted.longest, x, mode, &best));
      ASSERT_TRUE(OutlineAt(v, x, &y)) << "mode " << mode << " station " << k;
      ASSERT_NEAR(y, best, 1e-9 * x) << "mode " << mode << " station " << k;
      ++checked;
    }
    EXPECT_GT(checked, 19000);
  }
}

}  // namespace
