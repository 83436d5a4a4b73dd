// Corridor driving: the code and option texts, the feature-line walk, the lane search, the lane edges,
// the composite envelope of two base lines, trimming, and the corridor drive of a factory car. The
// corridors are built in a local frame (x along the road, kerbs across it) and placed at every frame of
// kFrames; expected positions are worked out in the local frame and checked there.
#include "SteppingFixture.h"

#include "drv/DRV_CorridorDrive.h"
#include "drv/DRV_MAIN.h"
#include "drv/DRV_SlicedPath.h"
#include "inc/CorridorData.h"
#include "inc/VehiclePathData.h"
#include "clay/CLAY_SCHAR.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Where a local corridor is placed: turned by angle about the local origin, moved to origin.
struct Frame {
  double angle;
  sPoint origin;
  sPoint World(double x, double y) const {
    const double c = std::cos(angle), s = std::sin(angle);
    return sPoint{origin.x + c * x - s * y, origin.y + s * x + c * y, 0.0};
  }
  sPoint Local(const sPoint &p) const {
    const double c = std::cos(angle), s = std::sin(angle), dx = p.x - origin.x, dy = p.y - origin.y;
    return sPoint{c * dx + s * dy, -s * dx + c * dy, 0.0};
  }
};
const Frame kFrames[] = {
    {0.0, {0.0, 0.0, 0.0}},
    {kPi, {-3.0e5, 7.0e5, 0.0}},       // due west, far out
    {2.3, {1.0e6, -2.0e6, 0.0}},
    {-0.7, {-8.0e5, -1.0e6, 0.0}},
};

using LocalLine = std::vector<std::pair<double, double>>;

LocalLine Straight(double y, double x0, double x1, double step = 10.0) {
  LocalLine l;
  const int32_t n = int32_t(std::lround(std::fabs(x1 - x0) / step));
  for (int32_t i = 0; i <= n; ++i) l.push_back({x0 + (x1 - x0) * i / n, y});
  return l;
}
// An arc about (0, 0) of radius r from angle a0 to a1 (radians) in chords of half a degree.
LocalLine Arc(double r, double a0, double a1) {
  LocalLine l;
  const int32_t n = int32_t(std::ceil(std::fabs(a1 - a0) / (0.5 * kDeg)));
  for (int32_t i = 0; i <= n; ++i) {
    const double a = a0 + (a1 - a0) * i / n;
    l.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return l;
}
// A local line turned by angle about (0, 0) and moved by (dx, dy) (in that order).
LocalLine Moved(LocalLine l, double angle, double dx, double dy) {
  for (auto &[x, y] : l) {
    const double c = std::cos(angle), s = std::sin(angle), X = c * x - s * y, Y = s * x + c * y;
    x = X + dx;
    y = Y + dy;
  }
  return l;
}

DwgEntityPLine *Record(const Frame &f, const LocalLine &l) {
  DwgEntityPLine *r = corridor_memory::NewPolyline();
  for (auto [x, y] : l) {
    const sPoint p = f.World(x, y);
    r->PLine.Add(&p, 0.0, 0, 0, nullptr);
  }
  return r;
}

std::vector<sPoint> Points(const sPLine *l) {
  std::vector<sPoint> out;
  for (const sPLineVertex *v = l->GetFirstVertex(); v; v = v->Next) out.push_back(v->Point);
  return out;
}

class CorridorTest : public SteppingTest {
 protected:
  // One base line (with its own alignment, the off-side line's copy) holding the given lines by code.
  cBaseLine *AddRoad(cCorridorData &c, const Frame &f, const std::vector<std::pair<int32_t, LocalLine>> &lines,
                     const LocalLine &alignment) {
    CADObjectIdentifier id{};
    id.Valid = 1;
    id.Payload[0] = uint8_t(++roads_);
    cBaseLine *b = c.AddBaseLine(&id, Record(f, alignment), -1, 0.0, 100.0);
    EXPECT_NE(b, nullptr);
    for (const auto &[code, line] : lines) EXPECT_TRUE(b->AddFeatureLine(code, Record(f, line)));
    return b;
  }
  // The straight two-lane road: off-side kerb at y 0, separator at 3.5, near-side kerb at 7.0, x 0..200.
  cBaseLine *StraightRoad(cCorridorData &c, const Frame &f) {
    c.LaneWidth(3.5);
    return AddRoad(c, f, {{2, Straight(0, 0, 200)}, {4, Straight(3.5, 0, 200)}, {1, Straight(7.0, 0, 200)}},
                   Straight(0, 0, 200));
  }
  // The curved road: the off-side kerb on a circle of radius 60 about the local origin, anticlockwise
  // through 150 degrees, the separator and the near-side kerb 3.5 and 7.0 inside it.
  cBaseLine *CurvedRoad(cCorridorData &c, const Frame &f) {
    c.LaneWidth(3.5);
    const double a1 = 150 * kDeg;
    return AddRoad(c, f, {{2, Arc(60, 0, a1)}, {4, Arc(56.5, 0, a1)}, {1, Arc(53, 0, a1)}}, Arc(60, 0, a1));
  }
  // A record for the lane searches: host data of a metre drawing, a Car path for its widths.
  void Request(VehiclePathData &r, sPLine *output) {
    r = VehiclePathData{};
    host_ = HostInterfaceData{};
    host_.DBUnitToDwgDistanceFactor = kMetresPerLibraryUnit;
    r.HostData = &host_;
    r.Output = output;
  }
  // The codes of the straight road: kerbs and lane separators.
  static void CodesOf(cCorridorData &c) {
    c.SetFeatureLineCode(kCodeNearsideKerb, u"Kerb", 0);
    c.SetFeatureLineCode(kCodeOffsideKerb, u"Kerb", 0);
    c.SetFeatureLineCode(kCodeLaneSeparator, u"Lane", 0);
  }
  // t's path standing at `at` (every unit heading along +x), with the drawing's default step values and
  // no section.
  PathHeader *&StandingPath(const TestVehicle &t, const sPoint &at) {
    PathHeader *&p = MakePath(t);
    DefaultStepValues(p);
    UnitLocation *u = PathPointUnits(First(p));
    u[0].Point = at;
    for (int32_t i = 0; i <= PathUnitCount(p); ++i) u[i].Angle = kPi;
    CalculateSpinePointsFromAngles(p, First(p), 1);
    return p;
  }
  int32_t roads_ = 0;
  HostInterfaceData host_{};
};

// ---- Texts ----------------------------------------------------------------------------------------------

TEST_F(CorridorTest, CodeAndOptionTexts) {
  cCorridorData c;
  char16_t text[] = u"CL=A,LS=B,C";
  EXPECT_TRUE(c.SetFeatureLineCode(1, u"old", 7));
  EXPECT_TRUE(c.SetFeatureLineCodes(text));
  EXPECT_EQ(std::u16string(text), u"CL=A,LS=B,C") << "the caller's text";
  EXPECT_EQ(std::u16string(sCharPtr(c.Codes[0])), u"A");
  EXPECT_EQ(std::u16string(sCharPtr(c.Codes[4])), u"B") << "the part after the comma is not the code";
  for (int32_t i : {1, 2, 3, 5, 9}) EXPECT_EQ(c.Codes[i], nullptr) << i;
  char16_t out[128];
  EXPECT_EQ(std::u16string(c.GetFeatureLineCodes(out, 64)), u"LS=B,CL=A");
  EXPECT_EQ(std::u16string(c.GetFeatureLineCodes(out, 4)), u"LS=") << "cut at the size";
  EXPECT_FALSE(c.SetFeatureLineCode(10, u"X", 0));
  EXPECT_FALSE(c.SetFeatureLineCode(-1, u"X", 0));

  c.LaneWidth(3.5);
  c.RoadWidth(7.0);
  c.VehicleWidth(2.5);
  c.VehicleLength(16.5);
  c.Options = 64;
  EXPECT_EQ(std::u16string(c.GetOptionValues(out, 128)),
            u",_LW_=3.500000,_RW_=7.000000,_VW_=2.500000,_VL_=16.500000,_OPT_=64");
  c.Options = 0;
  EXPECT_EQ(std::u16string(c.GetOptionValues(out, 128)), u",_LW_=3.500000,_RW_=7.000000,_VW_=2.500000,_VL_=16.500000");
  char16_t small[20];
  c.GetOptionValues(small, 20);
  EXPECT_EQ(std::u16string(small), u",_LW_=3.500000,_RW_") << "the first 19 and a terminator";
  // A surrogate pair is never split by the cut.
  EXPECT_TRUE(c.SetFeatureLineCodes(u"CL=\U0001F600"));
  EXPECT_EQ(std::u16string(c.GetFeatureLineCodes(out, 5)), u"CL=");
  EXPECT_EQ(std::u16string(c.GetFeatureLineCodes(out, 6)), u"CL=\U0001F600");

  c.Options = 5;
  EXPECT_TRUE(c.SetOptionValues(u"_RW_=10.25,_VL_=-3e1,x"));
  EXPECT_EQ(c.RoadWidth(), 10.25);
  EXPECT_EQ(c.VehicleLength(), -30.0);
  EXPECT_EQ(c.LaneWidth(), 3.5) << "not in the text: unchanged";
  EXPECT_EQ(c.Options, 5u) << "a text without _OPT_= leaves the word";
  EXPECT_TRUE(c.SetOptionValues(u",_OPT_=288"));
  EXPECT_EQ(c.Options, 288u);
  // What one corridor writes, another reads back.
  c.GetOptionValues(out, 128);
  cCorridorData d;
  d.SetOptionValues(out);
  EXPECT_EQ(d.RoadWidth(), 10.25);
  EXPECT_EQ(d.Options, 288u);
}

// ---- The feature-line walk ------------------------------------------------------------------------------

TEST_F(CorridorTest, TheFeatureLineWalkVisitsEveryCodeOfABaseLineFirst) {
  cCorridorData c;
  const Frame f = kFrames[0];
  std::vector<DwgEntityPLine *> made;
  cBaseLine *b1 = AddRoad(c, f, {{3, Straight(3, 0, 10)}, {1, Straight(1, 0, 10)}, {1, Straight(1.5, 0, 10)}}, Straight(0, 0, 10));
  cBaseLine *b2 = AddRoad(c, f, {{0, Straight(20, 0, 10)}, {1, Straight(21, 0, 10)}}, Straight(20, 0, 10));
  auto walk = [&](int32_t code) {
    std::vector<DwgEntityPLine *> seen;
    for (DwgEntityPLine *l = c.GetFeaturePLine(false, code); l; l = c.GetFeaturePLine(true, code)) seen.push_back(l);
    return seen;
  };
  auto line = [](cBaseLine *b, int32_t code, int32_t i) {
    void *r = b->FeatureLines[code].Head;
    while (i--) r = RecordHeader(r)->Next;
    return static_cast<DwgEntityPLine *>(r);
  };
  EXPECT_EQ(walk(-1), (std::vector<DwgEntityPLine *>{line(b1, 1, 0), line(b1, 1, 1), line(b1, 3, 0), line(b2, 0, 0),
                                                      line(b2, 1, 0)}));
  EXPECT_EQ(walk(1), (std::vector<DwgEntityPLine *>{line(b1, 1, 0), line(b1, 1, 1), line(b2, 1, 0)}));
  EXPECT_TRUE(walk(10).empty());
  EXPECT_EQ(c.GetFeaturePLine(true, 1), nullptr) << "ended";
  cCorridorData empty;
  EXPECT_EQ(empty.GetFeaturePLine(false, -1), nullptr);
}

// ---- The lane search ------------------------------------------------------------------------------------

TEST_F(CorridorTest, LaneCountsAndRoadWidths) {
  struct Case {
    const char *name;
    std::vector<std::pair<int32_t, LocalLine>> lines;
    double road, lane;
    int32_t count;
    double roadFound;
  };
  const Case cases[] = {
      {"a road width below the lane width is raised to it", {{2, Straight(0, 0, 100)}}, 3.0, 3.5, 1, 3.5},
      {"no near-side line, no separators, no road width: four lanes", {{2, Straight(0, 0, 100)}}, 0.0, 3.5, 4, 14.0},
      {"separators without a near-side kerb: the road width from them",
       {{2, Straight(0, 0, 100)}, {4, Straight(3.5, 0, 100)}, {4, Straight(7.0, 0, 100)}}, 0.0, 3.5, 3, 10.5},
      {"a near-side kerb gives the road width", {{2, Straight(0, 0, 100)}, {1, Straight(7.0, 0, 100)}}, 0.0, 3.5, 2, 7.0},
      {"a road edge beyond the kerb is the near-side line",
       {{2, Straight(0, 0, 100)}, {1, Straight(7.0, 0, 100)}, {3, Straight(7.6, 0, 100)}}, 0.0, 3.5, 2, 7.6},
      // A lane width far below any road's: as many lanes as the count holds, never a wrapped number.
      {"a near-side kerb and a lane width of 1e-9",
       {{2, Straight(0, 0, 100)}, {1, Straight(7.0, 0, 100)}}, 0.0, 1e-9, INT32_MAX - 1, 7.0},
      {"a road width and a lane width of 1e-9", {{2, Straight(0, 0, 100)}}, 7.0, 1e-9, INT32_MAX - 1, 7.0},
  };
  for (const Frame &f : kFrames)
    for (const Case &k : cases) {
      cCorridorData c;
      c.LaneWidth(k.lane);
      c.RoadWidth(k.road);
      cBaseLine *b = AddRoad(c, f, k.lines, Straight(0, 0, 100));
      cDrivePathData drive;
      const sPoint pick = f.World(50, 1.0);
      sPoint offsidePoint{}, nearsidePoint{};
      DwgEntityPLine *off = c.FindOffsideLine(b, &pick, &offsidePoint, &drive);
      ASSERT_NE(off, nullptr) << k.name;
      EXPECT_EQ(drive.Side, 1) << k.name;
      DwgEntityPLine *near = c.FindNearsideLine(b, &pick, &offsidePoint, off, &nearsidePoint, &drive, nullptr);
      ASSERT_NE(near, nullptr) << k.name;
      EXPECT_EQ(drive.LaneCount, k.count) << k.name;
      EXPECT_NEAR(drive.RoadWidth, k.roadFound, 1e-6) << k.name;
      EXPECT_NEAR(f.Local(nearsidePoint).y, k.roadFound, 1e-6) << k.name;
    }
}

// The lane of a pick with the lane width of an option text far below any road's: the last lane of as
// many as the count holds.
TEST_F(CorridorTest, ATinyLaneWidthInTheOptionTextKeepsTheLaneNumbersInRange) {
  const Frame f = kFrames[1];
  cCorridorData c;
  AddRoad(c, f, {{2, Straight(0, 0, 100)}}, Straight(0, 0, 100));
  ASSERT_TRUE(c.SetOptionValues(u",_LW_=1e-9,_RW_=7,_VW_=2"));
  sPLine out;
  VehiclePathData r;
  Request(r, &out);
  const sPoint pick = f.World(50, 5.0);
  c.GeneratePath(&c.StartLane, &pick, &r);
  EXPECT_EQ(c.StartLane.LaneCount, INT32_MAX - 1);
  EXPECT_EQ(c.StartLane.LaneNumber, INT32_MAX - 1);
}

TEST_F(CorridorTest, TheOffsideKerbBeatsANearerCentreLine) {
  for (const Frame &f : kFrames) {
    cCorridorData c;
    cBaseLine *b = AddRoad(c, f, {{0, Straight(2.0, 0, 100)}, {2, Straight(0, 0, 100)}}, Straight(0, 0, 100));
    cDrivePathData drive;
    const sPoint pick = f.World(40, 2.5);
    sPoint p{};
    EXPECT_EQ(c.FindOffsideLine(b, &pick, &p, &drive), static_cast<DwgEntityPLine *>(b->FeatureLines[2].Head));
    EXPECT_EQ(drive.OffsideCode, 2);
    EXPECT_NEAR(f.Local(p).y, 0.0, 1e-6);
    EXPECT_NEAR(f.Local(p).x, 40.0, 1e-6);
    // Without the kerb the centre line serves; a pick on its right side gives Side -1.
    cCorridorData only;
    cBaseLine *o = AddRoad(only, f, {{0, Straight(2.0, 0, 100)}}, Straight(0, 0, 100));
    const sPoint below = f.World(40, 1.0);
    EXPECT_NE(only.FindOffsideLine(o, &below, &p, &drive), nullptr);
    EXPECT_EQ(drive.OffsideCode, 0);
    EXPECT_EQ(drive.Side, -1);
  }
}

TEST_F(CorridorTest, ArrayLineNumbersAndTidy) {
  cCorridorData c;
  const Frame f = kFrames[2];
  // Separators listed from the off-side point; one closer than the gap to the one before it goes.
  cBaseLine *b = AddRoad(c, f, {{4, Straight(7.0, 0, 100)}, {4, Straight(3.5, 0, 100)}, {4, Straight(3.7, 0, 100)}},
                         Straight(0, 0, 100));
  cFeatureLineArray a;
  const sPoint from = f.World(50, 0);
  ASSERT_EQ(a.BuildArray(b, 4, &from, 1, 0.0, 1), 3);
  EXPECT_NEAR(a.Distance(0), 3.5, 1e-9);
  EXPECT_NEAR(a.Distance(2), 7.0, 1e-9);
  ASSERT_EQ(a.BuildArray(b, 4, &from, 1, 1.0, 1), 2);
  EXPECT_NEAR(a.Distance(0), 3.5, 1e-9);
  EXPECT_NEAR(a.Distance(1), 7.0, 1e-9);
  EXPECT_EQ(a.BuildArray(b, 4, &from, -1, 0.0, 1), 0) << "all on the other side";
  EXPECT_EQ(a.BuildArray(b, -4, &from, 0, 0.0, 1), 0) << "every list but the separators";
  ASSERT_EQ(a.BuildArray(b, 4, &from, 1, 1.0, 1), 2);
  for (const auto &[d, n] : std::vector<std::pair<double, int32_t>>{{3.5, 2}, {3.49, 1}, {7.5, 3}, {0.0, 1}})
    EXPECT_EQ(a.GetLineNumber(d), n) << d;
  DwgEntityPLine *before = nullptr, *at = nullptr;
  EXPECT_TRUE(a.GetLine(0, &before, &at));
  EXPECT_EQ(before, nullptr);
  EXPECT_TRUE(a.GetLine(2, &before, &at));
  EXPECT_EQ(at, nullptr);
  EXPECT_FALSE(a.GetLine(3, &before, &at));
  EXPECT_NEAR(a.GetMidLineDistance(0), 5.25, 1e-9);
  EXPECT_NEAR(a.SummateWidths(), 10.5, 1e-9);

  cMelbrinPath p;
  for (const sPoint &q : {sPoint{10, 10, 0}, sPoint{10.4, 10.5, 0}, sPoint{10.6, 10.6, 0}, sPoint{11.2, 11.2, 0}}) p.Add(&q);
  p.Tidy(1.0);
  const std::vector<sPoint> kept = Points(p.PLine());
  p.ClearPath();
  ASSERT_EQ(kept.size(), 3u) << "0.4 + 0.5 goes, 0.6 + 0.6 from the kept one stays";
  EXPECT_EQ(kept[1].x, 10.6);
  EXPECT_EQ(kept[2].x, 11.2);
}

TEST_F(CorridorTest, TheBaseLineFilterAndTheDiagnosticLines) {
  cBaseLine b{};
  struct Case {
    int32_t type;
    std::vector<int32_t> used;  // code indexes 0 .. 9 the base line is used for
  };
  const Case cases[] = {{-1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {1, {0, 2, 9}}, {3, {1, 3, 9}}, {0, {9}}};
  for (const Case &c : cases) {
    b.BaseLineType = c.type;
    for (int32_t code = 0; code < 10; ++code)
      EXPECT_EQ(cCorridorData::CheckAlignmentType(&b, code),
                std::find(c.used.begin(), c.used.end(), code) != c.used.end())
          << c.type << " " << code;
  }

  // Option 2 writes the lane search's lines, option 4 the lane count, to the command line.
  const Frame f = kFrames[1];
  cCorridorData c;
  c.Options = kCorridorReportLaneSearch | kCorridorReportLaneCount;
  c.LaneWidth(3.5);
  AddRoad(c, f, {{2, Straight(0, 0, 100)}}, Straight(0, 0, 100));
  c.VehicleWidth(2.0);
  sPLine out;
  VehiclePathData r;
  Request(r, &out);
  RecordedHostText::Lines().clear();
  const sPoint pick = f.World(50, 5.0);
  ASSERT_TRUE(c.GeneratePath(&c.StartLane, &pick, &r));
  const std::vector<std::u16string> expected = {
      u"FindNearsideLine: Failed to find ETW",
      u"CreatePathLines: Point at 5.0000 side 1  AlignmentType -1  CheckType -1",
      u"CreatePathLines: Lane count 4  Lane number 2  Lane width 3.500  Road width 14.000  Array 0  Vehicle Width 2.000"};
  ASSERT_EQ(RecordedHostText::Lines().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(RecordedHostText::Lines()[i], expected[i]) << i;
  c.Options = 0;
  RecordedHostText::Lines().clear();
  ASSERT_TRUE(c.GeneratePath(&c.StartLane, &pick, &r));
  EXPECT_TRUE(RecordedHostText::Lines().empty());
}

// The lane edges of picks in both lanes of the straight and the curved road, at every frame and both
// driving conventions: edge 1 on the off-side of the picked lane, edge 2 on its near-side, both running
// with the traffic.
TEST_F(CorridorTest, LaneEdgesRunWithTheTraffic) {
  for (const Frame &f : kFrames)
    for (uint16_t convention : {1, 2})
      for (bool curved : {false, true}) {
        cCorridorData c;
        curved ? CurvedRoad(c, f) : StraightRoad(c, f);
        sPLine out;
        VehiclePathData r;
        Request(r, &out);
        host_.DrivingConvention = convention;
        // Local distance across the road from the off-side kerb, and position along it.
        auto across = [&](const sPoint &w) {
          const sPoint l = f.Local(w);
          return curved ? 60.0 - std::hypot(l.x, l.y) : l.y;
        };
        auto along = [&](const sPoint &w) {
          const sPoint l = f.Local(w);
          return curved ? std::atan2(l.y, l.x) : l.x;
        };
        for (int32_t lane : {1, 2}) {
          const double d = lane == 1 ? 1.2 : 5.0;
          const sPoint pick = curved ? f.World((60 - d) * std::cos(1.0), (60 - d) * std::sin(1.0)) : f.World(80, d);
          cDrivePathData &drive = c.StartLane;
          ASSERT_TRUE(c.GeneratePath(&drive, &pick, &r)) << lane;
          EXPECT_EQ(drive.LaneNumber, lane);
          EXPECT_EQ(drive.LaneCount, 2);
          const std::vector<sPoint> e1 = Points(drive.Edge1.PLine()), e2 = Points(drive.Edge2.PLine());
          ASSERT_GE(e1.size(), 2u);
          ASSERT_GE(e2.size(), 2u);
          for (const sPoint &p : e1) EXPECT_NEAR(across(p), lane == 1 ? 0.0 : 3.5, 1e-6);
          for (const sPoint &p : e2) EXPECT_NEAR(across(p), lane == 1 ? 3.5 : 7.0, 1e-6);
          // Convention 1 drives along decreasing x (clockwise on the curve), 2 the other way.
          const double sense = along(e1.back()) - along(e1.front());
          EXPECT_EQ(sense < 0, convention == 1) << "convention " << convention;
          EXPECT_EQ(drive.Reversed, convention == 1);
        }
        out.Drop();
      }
}

// ---- Polyline cuts and crossings ------------------------------------------------------------------------

TEST_F(CorridorTest, TruncatingAndCrossingPolylines) {
  const Frame f = kFrames[3];
  DwgEntityPLine *line = Record(f, Straight(0, 0, 30));
  struct Cut {
    const char *name;
    const double *start, *end;
    std::vector<double> copied;
  };
  const double five = 5, twentyFive = 25;
  const Cut cuts[] = {{"both", &five, &twentyFive, {10, 20}},
                      {"end only", nullptr, &twentyFive, {0, 10, 20}},
                      {"start only", &five, nullptr, {10, 20, 30}},
                      {"end before start", &twentyFive, &five, {}}};
  for (const Cut &c : cuts) {
    sPLine out;
    const sPoint s = c.start ? f.World(*c.start, 0.4) : sPoint{}, e = c.end ? f.World(*c.end, -0.3) : sPoint{};
    cCorridorData::TruncatePLine(&out, &line->PLine, c.start ? &s : nullptr, c.end ? &e : nullptr);
    const std::vector<sPoint> got = Points(&out);
    ASSERT_EQ(got.size(), c.copied.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(f.Local(got[i]).x, c.copied[i], 1e-9) << c.name;
    out.Drop();
  }
  corridor_memory::DropPolyline(line);

  struct Crossing {
    const char *name;
    LocalLine a, b;
    sPoint reference;  // local; x < -1e9: none
    sPoint expected;
  };
  const Crossing crossings[] = {
      {"the crossing at or after the reference", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{5, -5}, {5, 15}}, {6, 0, 0}, {5, 10, 0}},
      {"without a reference the first along A", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{5, -5}, {5, 15}}, {-2e9, 0, 0}, {5, 0, 0}},
      {"B's start extended back onto A", {{0, 0}, {10, 0}}, {{4, 2}, {4, 12}}, {-2e9, 0, 0}, {4, 0, 0}},
      {"A's end extended onto B", {{0, 0}, {10, 0}}, {{14, -5}, {14, 5}}, {-2e9, 0, 0}, {14, 0, 0}},
      {"the lines through A's last and B's first segment", {{0, 0}, {10, 0}}, {{20, 30}, {20, 40}}, {-2e9, 0, 0}, {20, 0, 0}},
  };
  for (const Frame &g : kFrames)
    for (const Crossing &c : crossings) {
      DwgEntityPLine *a = Record(g, c.a), *b = Record(g, c.b);
      const sPoint r = g.World(c.reference.x, c.reference.y);
      sPoint x{};
      ASSERT_TRUE(cCorridorData::FindIntersection(&a->PLine, &b->PLine, c.reference.x < -1e9 ? nullptr : &r, &x)) << c.name;
      EXPECT_NEAR(Dist(g.Local(x), c.expected), 0.0, 1e-6) << c.name;
      corridor_memory::DropPolyline(a);
      corridor_memory::DropPolyline(b);
    }
  // Parallel lines that never meet give no crossing (in the unturned frame: turned, rounding makes them
  // meet very far away, as two nearly parallel lines do).
  DwgEntityPLine *a = Record(kFrames[0], Straight(0, 0, 10)), *b = Record(kFrames[0], Straight(5, 20, 30));
  sPoint x{};
  EXPECT_FALSE(cCorridorData::FindIntersection(&a->PLine, &b->PLine, nullptr, &x));
  corridor_memory::DropPolyline(a);
  corridor_memory::DropPolyline(b);
  sPLine empty, one;
  one.Add(1.0, 1.0, 0.0, 0.0, 0, nullptr);
  EXPECT_FALSE(cCorridorData::FindIntersection(&empty, &one, nullptr, &x));
  one.Drop();
}

// ---- The vehicle line ----------------------------------------------------------------------------------

// The start call's vehicle line of lane 1 runs in the middle of the lane, 1.75 from the kerb, on the
// straight and the curved road; with StartMargin it begins that far before the pick's foot.
TEST_F(CorridorTest, TheStartLanesVehicleLineRunsInTheMiddleOfTheLane) {
  for (const Frame &f : kFrames)
    for (bool curved : {false, true}) {
      cCorridorData c;
      curved ? CurvedRoad(c, f) : StraightRoad(c, f);
      sPLine out;
      VehiclePathData r;
      Request(r, &out);
      const double a = 90 * kDeg;
      const sPoint pick = curved ? f.World(59 * std::cos(a), 59 * std::sin(a)) : f.World(150, 1.0);
      ASSERT_EQ(c.CreateVehiclePath(0, &pick, &r), 1) << curved;
      const std::vector<sPoint> line = Points(c.Result.PLine());
      ASSERT_GE(line.size(), 10u);
      // Away from its ends (two slices) every point lies 1.75 inside the kerb; the chord sag of the
      // curved kerbs (0.0023) bounds the curved road's error.
      for (size_t i = 3; i + 3 < line.size(); ++i) {
        const sPoint l = f.Local(line[i]);
        if (curved) EXPECT_NEAR(60.0 - std::hypot(l.x, l.y), 1.75, 0.005) << i;
        else EXPECT_NEAR(l.y, 1.75, 1e-6) << i;
      }
      // Convention 1: the line runs from the pick (the edges' start) towards decreasing x / angle.
      const sPoint s = f.Local(line.front()), e = f.Local(line.back());
      if (curved) EXPECT_GT(std::atan2(s.y, s.x), std::atan2(e.y, e.x));
      else EXPECT_GT(s.x, e.x);
      EXPECT_EQ(Points(&out).size(), line.size()) << "the record's output is the same line";
      out.Drop();
      ResetVehiclePathData(&r);

      // StartMargin 50: both edges begin 50 before the pick's foot (along the travel).
      cCorridorData m;
      curved ? CurvedRoad(m, f) : StraightRoad(m, f);
      Request(r, &out);
      r.StartMargin = 50.0;
      ASSERT_EQ(m.CreateVehiclePath(0, &pick, &r), 1);
      const sPoint s1 = f.Local(m.PathEdge1.PLine()->GetFirstVertex()->Point);
      const sPoint s2 = f.Local(m.PathEdge2.PLine()->GetFirstVertex()->Point);
      if (curved) {
        EXPECT_NEAR(std::atan2(s1.y, s1.x), a + 50.0 / 60.0, 1e-3);
        EXPECT_NEAR(std::atan2(s2.y, s2.x), a + 50.0 / 56.5, 1e-3);
      } else {
        EXPECT_NEAR(s1.x, 200.0, 1e-6) << "beyond the road's end: no cut";
        EXPECT_NEAR(s2.x, 200.0, 1e-6);
      }
      out.Drop();
      ResetVehiclePathData(&r);
    }
}

TEST_F(CorridorTest, StartMarginsAndEndTrims) {
  const Frame f = kFrames[1];
  cCorridorData c;
  StraightRoad(c, f);
  sPLine out;
  VehiclePathData r;
  Request(r, &out);
  const sPoint pick = f.World(120, 1.0);
  ASSERT_TRUE(c.GeneratePath(&c.StartLane, &pick, &r));
  c.CopyPathLines(&c.StartLane);
  EXPECT_FALSE(c.TrimPathLines(&r, 0, &pick, true, true)) << "no StartMargin: no cut";
  r.StartMargin = 50.0;
  EXPECT_TRUE(c.TrimPathLines(&r, 0, &pick, true, true));
  EXPECT_NEAR(f.Local(c.PathEdge1.PLine()->GetFirstVertex()->Point).x, 170.0, 1e-6);
  EXPECT_NEAR(f.Local(c.PathEdge2.PLine()->GetFirstVertex()->Point).x, 170.0, 1e-6);
  r.EndMargin = 20.0;
  const sPoint end = f.World(60, 1.0);
  EXPECT_TRUE(c.TrimPathLines(&r, 1, &end, true, true));
  EXPECT_NEAR(f.Local(c.PathEdge1.PLine()->GetLastVertex()->Point).x, 40.0, 1e-6);
  // Last vertices 3.5 apart: within 2 x 2.0 nothing is cut; beyond, edge 1 ends 1.0 past its foot.
  EXPECT_FALSE(c.TrimPathEnds(&r, 4.0, 3));
  c.PathEdge2.PLine()->GetLastVertex()->Point = f.World(70, 3.5);
  EXPECT_TRUE(c.TrimPathEnds(&r, 1.0, 3));
  EXPECT_NEAR(f.Local(c.PathEdge1.PLine()->GetLastVertex()->Point).x, 69.0, 1e-6);
  out.Drop();
}

// ---- Two base lines -------------------------------------------------------------------------------------

// Road 1 as the straight road (x -15 .. 100), road 2 the same road turned by 20 degrees about the
// origin beyond it (x -100 .. 15 before the turn). Their off-side kerbs cross at the origin. The
// separators end at the junction; a fillet line (its own base line) joins them, within the tolerance.
struct JunctionRoads {
  static constexpr double kTurn = 20 * kDeg;
  cBaseLine *road1, *road2, *fillet;
};
JunctionRoads BuildJunction(CorridorTest *t, cCorridorData &c, const Frame &f, bool withFillet,
                       const std::function<cBaseLine *(cCorridorData &, const Frame &,
                                                       const std::vector<std::pair<int32_t, LocalLine>> &,
                                                       const LocalLine &)> &road) {
  c.LaneWidth(3.5);
  JunctionRoads j{};
  j.road1 = road(c, f, {{2, Straight(0, -15, 100, 5)}, {4, Straight(3.5, 0, 100, 5)}, {1, Straight(7, -15, 100, 5)}},
                 Straight(0, -15, 100, 5));
  const double a = JunctionRoads::kTurn;
  j.road2 = road(c, f,
                 {{2, Moved(Straight(0, -100, 15, 5), a, 0, 0)},
                  {4, Moved(Straight(3.5, -100, 0, 5), a, 0, 0)},
                  {1, Moved(Straight(7, -100, 15, 5), a, 0, 0)}},
                 Moved(Straight(0, -100, 15, 5), a, 0, 0));
  if (withFillet) {
    // From road 1's separator end (0, 3.5) round the origin to road 2's separator start.
    LocalLine arc = Arc(3.5, kPi / 2, kPi / 2 + a);
    j.fillet = road(c, f, {{4, arc}}, arc);
  }
  (void)t;
  return j;
}

TEST_F(CorridorTest, TwoBaseLinesAreJoinedIntoACompositeEnvelope) {
  for (const Frame &f : kFrames) {
    auto road = [this](cCorridorData &c, const Frame &g, const std::vector<std::pair<int32_t, LocalLine>> &l,
                       const LocalLine &a) { return AddRoad(c, g, l, a); };
    for (uint32_t options : {0u, kCorridorNoExtenders}) {
      cCorridorData c;
      c.Options = options;
      BuildJunction(this, c, f, true, road);
      sPLine out;
      VehiclePathData r;
      Request(r, &out);
      const sPoint start = f.World(60, 1.75);
      const double a = JunctionRoads::kTurn;
      const sPoint end = f.World(-60 * std::cos(a) - 1.75 * std::sin(a), -60 * std::sin(a) + 1.75 * std::cos(a));
      ASSERT_EQ(c.CreateVehiclePath(0, &start, &r), 1);
      ASSERT_EQ(c.CreateVehiclePath(1, &end, &r), 1) << options;
      EXPECT_NE(c.EndLane.BaseLine, c.StartLane.BaseLine);
      ASSERT_TRUE(c.CompositeLane.IsSet);
      // Edge 1 runs along road 1's kerb to the origin, then along road 2's.
      bool throughOrigin = false;
      for (const sPoint &p : Points(c.CompositeLane.Edge1.PLine())) {
        const sPoint l = f.Local(p);
        throughOrigin = throughOrigin || Dist(l, sPoint{}) < 1e-6;
        const sPoint turned{l.x * std::cos(-a) - l.y * std::sin(-a), l.x * std::sin(-a) + l.y * std::cos(-a), 0};
        EXPECT_TRUE(std::fabs(l.y) < 1e-6 || std::fabs(turned.y) < 1e-6) << l.x << " " << l.y;
      }
      EXPECT_TRUE(throughOrigin);
      // The extender bridges edge 2 along the fillet: its points 3.5 from the origin round the corner.
      EXPECT_EQ(c.CompositeLane.IsNearsideSet, options == 0u);
      if (options == 0u) {
        int32_t onFillet = 0;
        for (const sPoint &p : Points(c.CompositeLane.Edge2.PLine())) {
          const sPoint l = f.Local(p);
          if (l.x < 0 && l.x > -3.5 * std::sin(a) + 1e-6 && std::fabs(std::hypot(l.x, l.y) - 3.5) < 1e-6) ++onFillet;
        }
        EXPECT_GE(onFillet, 1);
      }
      // The vehicle line keeps within the lane all the way: between the kerb and the separator of the
      // road it is on.
      for (const sPoint &p : Points(c.Result.PLine())) {
        const sPoint l = f.Local(p);
        const sPoint turned{l.x * std::cos(-a) - l.y * std::sin(-a), l.x * std::sin(-a) + l.y * std::cos(-a), 0};
        const double y = l.x > 0 ? l.y : turned.y;
        EXPECT_GT(y, 0.0);
        EXPECT_LT(y, 3.5 + 1e-6);
      }
      out.Drop();
      ResetVehiclePathData(&r);
    }
  }
}

TEST_F(CorridorTest, AFailedEnvelopeMovesTheEndPointOnceThenFails) {
  const Frame f = kFrames[2];
  auto road = [this](cCorridorData &c, const Frame &g, const std::vector<std::pair<int32_t, LocalLine>> &l,
                     const LocalLine &a) { return AddRoad(c, g, l, a); };
  cCorridorData c;
  c.Options = kCorridorNoExtenders;
  // A second road beside the first, parallel and apart: the off-side kerbs never cross.
  StraightRoad(c, f);
  road(c, f, {{2, Straight(20, 0, 200)}, {4, Straight(23.5, 0, 200)}, {1, Straight(27, 0, 200)}}, Straight(20, 0, 200));
  sPLine out;
  VehiclePathData r;
  Request(r, &out);
  const sPoint end = f.World(50, 21.75);
  EXPECT_EQ(c.CreateVehiclePath(1, &end, &r), -1) << "no start lane";
  EXPECT_FALSE(c.EndLane.IsSet);
  const sPoint start = f.World(150, 1.75);
  ASSERT_EQ(c.CreateVehiclePath(0, &start, &r), 1);
  ResetVehiclePathData(&r);
  EXPECT_EQ(c.CreateVehiclePath(1, &end, &r), -1);
  // The second try searched from the end point moved 0.1 across its nearest feature line (the
  // near-side kerb of the second road at 27): at 27.1.
  EXPECT_NEAR(f.Local(c.EndLane.Point).y, 27.1, 1e-6);
  EXPECT_NEAR(f.Local(c.EndLane.Point).x, 50.0, 1e-6);
  EXPECT_EQ(c.CreateVehiclePath(2, &start, &r), -1) << "mode";
  EXPECT_EQ(c.CreateVehiclePath(0, nullptr, &r), -1);
  out.Drop();
}

// ---- Station lookups ------------------------------------------------------------------------------------

TEST_F(CorridorTest, StationsAndLanePositions) {
  for (const Frame &f : kFrames) {
    cCorridorData c;
    StraightRoad(c, f);
    CADObjectIdentifier alignment{};
    double station = 0.0;
    int32_t lane = 0;
    const sPoint pick = f.World(42, 5.0);
    ASSERT_TRUE(c.GetAlignmentStation(&pick, &alignment, &station, &lane));
    EXPECT_NEAR(station, 42.0, 1e-6);
    EXPECT_EQ(lane, 2);
    EXPECT_EQ(alignment.Payload[0], static_cast<cCorridorAlignment *>(c.Alignments.Head)->Identifier.Payload[0]);
    sPoint p{};
    ASSERT_TRUE(c.VehiclePositionFromStation(&p, &alignment, 80.0, 2));
    EXPECT_NEAR(Dist(f.Local(p), sPoint{80, 5.25, 0}), 0.0, 1e-6);
    ASSERT_TRUE(c.VehiclePositionFromStation(&p, &alignment, 80.0, 1));
    EXPECT_NEAR(Dist(f.Local(p), sPoint{80, 1.75, 0}), 0.0, 1e-6);
    CADObjectIdentifier other{};
    EXPECT_FALSE(c.VehiclePositionFromStation(&p, &other, 80.0, 1));
    const sPoint nowhere = f.World(42, 5.0);
    cCorridorData empty;
    EXPECT_FALSE(empty.GetAlignmentStation(&nowhere, &alignment, &station, &lane));
  }
}

// ---- The corridor drive ---------------------------------------------------------------------------------

class CorridorDriveTest : public CorridorTest {};

TEST_F(CorridorDriveTest, ACarDrivesAlongItsLaneFromTheStartToTheEndPick) {
  TestVehicle car = MakeCar();
  for (const Frame &f : kFrames) {
    PathHeader *&p = StandingPath(car, f.World(0, -30));
    cCorridorData c;
    StraightRoad(c, f);
    c.Identifier.Valid = 1;
    c.Identifier.Payload[0] = 77;
    CodesOf(c);
    c.Options = kCorridorKeepLongPath;
    sPoint start = f.World(170, 1.0), end = f.World(40, 2.5);
    EXPECT_EQ(DriveCorridorPath(p, &c, 0, 0, &start, &end), -1) << "an end call before any start call";
    EXPECT_EQ(Count(p->Points), 1);
    ASSERT_EQ(DriveCorridorPath(p, &c, 0, 0, &start, nullptr), 1);
    const double step = static_cast<PathModel *>(p->Models.Head)->StorageIntervalInDU;
    const sPoint placed = f.Local(First(p)->FrontPathLocationPoint);
    EXPECT_NEAR(placed.y, 1.75, 1e-6) << "on the lane-1 vehicle line";
    EXPECT_LE(std::fabs(placed.x - 170.0), step / 2 + 1e-6);

    ASSERT_EQ(DriveCorridorPath(p, &c, 0, 0, &start, &end), 1);
    const sPoint s = f.Local(First(p)->FrontPathLocationPoint), e = f.Local(Last(p)->FrontPathLocationPoint);
    EXPECT_NEAR(s.y, 1.75, 1e-3);
    EXPECT_LE(std::fabs(s.x - 170.0), step / 2 + 1e-6) << "cut at the point nearest the start pick";
    EXPECT_NEAR(e.y, 1.75, 1e-3);
    EXPECT_LE(std::fabs(e.x - 40.0), step / 2 + 1e-6) << "and at the one nearest the end pick";
    for (PathPoint *q = First(p); q; q = static_cast<PathPoint *>(q->Header.Next))
      EXPECT_NEAR(f.Local(q->FrontPathLocationPoint).y, 1.75, 1e-3);
    // The link: the corridor's controlled-entity record, the texts, station and lane.
    const ControllingObjectData &link = p->ControllingObjectData;
    ASSERT_NE(link.ID, 0);
    auto *record = static_cast<ControlEntity *>(p->HostData.ControlEntities.Head);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->ID, link.ID);
    EXPECT_EQ(record->CADObjectID.Payload[0], 77);
    EXPECT_EQ(std::u16string(sCharPtr(link.Options)),
              u"LS=Lane,OSK=Kerb,NSK=Kerb,_LW_=3.500000,_RW_=7.000000,_VW_=" +
                  std::u16string(WFormatString(u"%f", c.VehicleWidth()).c_str()) +
                  u",_VL_=" + std::u16string(WFormatString(u"%f", c.VehicleLength()).c_str()) + u",_OPT_=64");
    EXPECT_NEAR(link.Value, 170.0, 1e-6);
    EXPECT_EQ(int16_t(link.Section), 1);
    EXPECT_NE(link.SubID, 0);
    auto *section = static_cast<PathSection *>(p->Sections.Head);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->ControllingObjectData.ID, link.ID);
    EXPECT_NEAR(section->ControllingObjectData.Value, 40.0, 1e-6);
    EXPECT_EQ(int16_t(section->ControllingObjectData.Section), 1);

    // Driven again with other options, the link stays as it was; without option 64 the path still runs
    // the whole 130 m from the start pick to the end pick.
    c.Options = 0;
    ASSERT_EQ(DriveCorridorPath(p, &c, 0, 0, &start, &end), 1);
    EXPECT_EQ(p->ControllingObjectData.ID, link.ID);
    EXPECT_NE(std::u16string(sCharPtr(p->ControllingObjectData.Options)).find(u"_OPT_=64"), std::u16string::npos);
    EXPECT_NEAR(Last(p)->DistanceFromStartofPathInDU, 130.0, step);
    EXPECT_LE(std::fabs(f.Local(First(p)->FrontPathLocationPoint).x - 170.0), step / 2 + 1e-6);
    EXPECT_LE(std::fabs(f.Local(Last(p)->FrontPathLocationPoint).x - 40.0), step / 2 + 1e-6);
    DropPath(&p);
  }
}

// The drive answers 1 only when it drove from the start pick to the end pick along the lane: drives of
// 90 and 150 m are kept whole (nothing cut from the start, every front location on the vehicle line); an
// end pick behind the start against the lane's direction leaves the path at its start and says so; a bus
// on a lane whose vehicle line turns at 8.25 m, tighter than the bus can, fails with its status.
TEST_F(CorridorDriveTest, TheDriveAnswersSuccessOnlyWhenItDroveFromPickToPick) {
  TestVehicle car = MakeCar(), bus = MakeBus();
  for (const Frame &f : {kFrames[0], kFrames[1], kFrames[3]}) {
    for (double length : {90.0, 150.0}) {
      SCOPED_TRACE(length);
      PathHeader *&p = StandingPath(car, f.World(0, -30));
      cCorridorData c;
      c.LaneWidth(3.5);
      AddRoad(c, f, {{2, Straight(0, 0, 300)}, {4, Straight(3.5, 0, 300)}, {1, Straight(7.0, 0, 300)}},
              Straight(0, 0, 300));
      CodesOf(c);
      sPoint start = f.World(250, 1.0), end = f.World(250 - length, 2.5);
      ASSERT_EQ(DriveCorridorPath(p, &c, 0, 0, &start, nullptr), 1);
      ASSERT_EQ(DriveCorridorPath(p, &c, 0, 0, &start, &end), 1);
      const double step = static_cast<PathModel *>(p->Models.Head)->StorageIntervalInDU;
      EXPECT_LE(std::fabs(f.Local(First(p)->FrontPathLocationPoint).x - 250.0), step / 2 + 1e-6);
      EXPECT_LE(std::fabs(f.Local(Last(p)->FrontPathLocationPoint).x - (250.0 - length)), step / 2 + 1e-6);
      EXPECT_NEAR(Last(p)->DistanceFromStartofPathInDU, length, step);
      for (PathPoint *q = First(p); q; q = static_cast<PathPoint *>(q->Header.Next))
        ASSERT_NEAR(f.Local(q->FrontPathLocationPoint).y, 1.75, 0.5);
      DropPath(&p);
    }
    PathHeader *&p = StandingPath(car, f.World(0, -30));
    cCorridorData c;
    StraightRoad(c, f);
    CodesOf(c);
    sPoint start = f.World(40, 1.0), end = f.World(170, 1.0);
    ASSERT_EQ(DriveCorridorPath(p, &c, 0, 0, &start, nullptr), 1);
    RecordedHostText::Lines().clear();
    EXPECT_EQ(DriveCorridorPath(p, &c, 0, 0, &start, &end), -1) << "against the lane";
    EXPECT_EQ(Count(p->Points), 1);
    EXPECT_NEAR(f.Local(First(p)->FrontPathLocationPoint).y, 1.75, 0.01) << "on the vehicle line";
    EXPECT_NEAR(f.Local(First(p)->FrontPathLocationPoint).x, 40.0, 2.0) << "at the start pick";
    ASSERT_FALSE(RecordedHostText::Lines().empty());
    EXPECT_EQ(RecordedHostText::Lines().back(),
              u"Corridor drive refused: the end point lies behind the start point on the lane");
    DropPath(&p);
  }
  const Frame &f = kFrames[2];
  PathHeader *&p = StandingPath(bus, f.World(0, -60));
  cCorridorData c;
  c.LaneWidth(3.5);
  const double a1 = 270 * kDeg;
  AddRoad(c, f, {{2, Arc(10, 0, a1)}, {4, Arc(6.5, 0, a1)}, {1, Arc(3, 0, a1)}}, Arc(10, 0, a1));
  CodesOf(c);
  sPoint start = f.World(8.25 * std::cos(250 * kDeg), 8.25 * std::sin(250 * kDeg));
  sPoint end = f.World(8.25 * std::cos(20 * kDeg), 8.25 * std::sin(20 * kDeg));
  ASSERT_EQ(DriveCorridorPath(p, &c, 0, 0, &start, nullptr), 1);
  RecordedHostText::Lines().clear();
  EXPECT_EQ(DriveCorridorPath(p, &c, 0, 0, &start, &end), -1) << "a lane tighter than the bus";
  ASSERT_FALSE(RecordedHostText::Lines().empty());
  EXPECT_NE(RecordedHostText::Lines().back().find(u"Error"), std::u16string::npos);
}

TEST_F(CorridorDriveTest, AnEndPickOnAnotherBaseLineDrivesThroughTheComposite) {
  TestVehicle car = MakeCar();
  const Frame f = kFrames[3];
  PathHeader *&p = StandingPath(car, f.World(0, -30));
  cCorridorData c;
  auto road = [this](cCorridorData &k, const Frame &g, const std::vector<std::pair<int32_t, LocalLine>> &l,
                     const LocalLine &a) { return AddRoad(k, g, l, a); };
  BuildJunction(this, c, f, true, road);
  const double a = JunctionRoads::kTurn;
  sPoint start = f.World(80, 1.75);
  sPoint end = f.World(-70 * std::cos(a) - 1.75 * std::sin(a), -70 * std::sin(a) + 1.75 * std::cos(a));
  ASSERT_EQ(DriveCorridorPath(p, &c, 1, 0, &start, nullptr), 1);
  ASSERT_EQ(DriveCorridorPath(p, &c, 1, 0, &start, &end), 1);
  EXPECT_TRUE(c.CompositeLane.IsSet);
  EXPECT_EQ(p->ControllingObjectData.ID, 0) << "a re-drive writes no link";
  const sPoint e = f.Local(Last(p)->FrontPathLocationPoint);
  EXPECT_LT(Dist(e, f.Local(end)), 0.5);
  // On the way the front stays in the lane of the road it is on.
  for (PathPoint *q = First(p); q; q = static_cast<PathPoint *>(q->Header.Next)) {
    const sPoint l = f.Local(q->FrontPathLocationPoint);
    const sPoint turned{l.x * std::cos(-a) - l.y * std::sin(-a), l.x * std::sin(-a) + l.y * std::cos(-a), 0};
    const double y = l.x > 0 ? l.y : turned.y;
    EXPECT_GT(y, 0.0);
    EXPECT_LT(y, 3.5);
  }
}

}  // namespace
