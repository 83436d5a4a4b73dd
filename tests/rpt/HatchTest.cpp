// Hatching: scan-line segments of squares at every orientation checked against segments worked out
// here, holes, dropped lines through turning vertices, the line cap, default spacings, shaded colours
// and the context entries.
#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_REPORTS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "rpt/RPT_HATCH.h"
#include "tests/common/RecordedPrimitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Seg {
  double x1, y1, x2, y2;
};

sPLine Ring(const std::vector<std::pair<double, double>> &points) {
  sPLine line;
  for (auto [x, y] : points) line.Add(x, y, 0.0, 0.0, 0, nullptr);
  return line;
}

std::vector<Seg> Segments(const sPLine &hatch) {
  std::vector<Seg> out;
  for (const sPLineVertex *v = hatch.GetFirstVertex(); v && v->Next; v = v->Next->Next)
    out.push_back({v->Point.x, v->Point.y, v->Next->Point.x, v->Next->Point.y});
  return out;
}

// (x, y) turned by a about (cx, cy).
std::pair<double, double> Turn(double x, double y, double a, double cx, double cy) {
  const double dx = x - cx, dy = y - cy;
  return {cx + dx * std::cos(a) - dy * std::sin(a), cy + dx * std::sin(a) + dy * std::cos(a)};
}

void ExpectSegments(const std::vector<Seg> &got, const std::vector<Seg> &want, double tol) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x1, want[i].x1, tol) << i;
    EXPECT_NEAR(got[i].y1, want[i].y1, tol) << i;
    EXPECT_NEAR(got[i].x2, want[i].x2, tol) << i;
    EXPECT_NEAR(got[i].y2, want[i].y2, tol) << i;
  }
}

// The ten segments of the 10 x 10 square at (ox, oy) hatched along x with spacing 1, turned by a about
// the square's corner (ox, oy).
std::vector<Seg> SquareSegments(double ox, double oy, double a) {
  std::vector<Seg> want;
  for (int k = 0; k < 10; ++k) {
    auto [x1, y1] = Turn(ox, oy + k + 0.5, a, ox, oy);
    auto [x2, y2] = Turn(ox + 10, oy + k + 0.5, a, ox, oy);
    want.push_back({x1, y1, x2, y2});
  }
  return want;
}

TEST(HatchGenerator, SquareAtAngleZeroGivesTenFullSegments) {
  sPLine square = Ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  sPLine out;
  ASSERT_EQ(HatchsPLine(&out, &square, nullptr, 0.0, 1.0), 1);
  ExpectSegments(Segments(out), SquareSegments(0, 0, 0), 1e-12);
  // A negative spacing hatches the same; a zero spacing or a one-vertex boundary gives nothing.
  ASSERT_EQ(HatchsPLine(&out, &square, nullptr, 0.0, -1.0), 1);
  ExpectSegments(Segments(out), SquareSegments(0, 0, 0), 1e-12);
  ASSERT_EQ(HatchsPLine(&out, &square, nullptr, 0.0, 0.0), 1);
  EXPECT_EQ(out.GetFirstVertex(), nullptr);
  sPLine point = Ring({{0, 0}});
  ASSERT_EQ(HatchsPLine(&out, &point, nullptr, 0.0, 1.0), 1);
  EXPECT_EQ(out.GetFirstVertex(), nullptr);
  DropsPLineVertexList(&square);
  DropsPLineVertexList(&point);
}

TEST(HatchGenerator, TurnedSquareAtItsOwnAngleEverywhere) {
  // Far from the origin and near it, every quarter and between, started at each corner and both ways
  // round: the scan lines follow the pivot (the first vertex), so the segments are the square's own.
  for (auto [ox, oy] : std::vector<std::pair<double, double>>{{0, 0}, {-3.5e6, 7.25e6}}) {
    for (double a : {kPi / 4, kPi / 2 - 0.1, 2.0, -kPi / 4, -2.5, 3.0}) {
      std::vector<std::pair<double, double>> corners;
      for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {10, 0}, {10, 10}, {0, 10}})
        corners.push_back(Turn(ox + x, oy + y, a, ox, oy));
      sPLine square = Ring(corners);
      sPLine out;
      ASSERT_EQ(HatchsPLine(&out, &square, nullptr, a, 1.0), 1);
      ExpectSegments(Segments(out), SquareSegments(ox, oy, a), 1e-6);
      DropsPLineVertexList(&out);
      DropsPLineVertexList(&square);
      // Clockwise, and started at another corner: the same lines (pivots one whole spacing apart).
      for (int start = 1; start < 4; ++start) {
        std::vector<std::pair<double, double>> cw;
        for (int i = 0; i < 4; ++i) cw.push_back(corners[(start + 4 - i) % 4]);
        sPLine other = Ring(cw);
        ASSERT_EQ(HatchsPLine(&out, &other, nullptr, a, 1.0), 1);
        auto got = Segments(out);
        ASSERT_EQ(got.size(), 10u) << a << " " << start;
        // Each segment is one of the square's, whichever end comes first.
        for (const Seg &s : got) {
          auto [lx, ly] = Turn(s.x1, s.y1, -a, ox, oy);
          auto [rx, ry] = Turn(s.x2, s.y2, -a, ox, oy);
          EXPECT_NEAR(ly, ry, 1e-6);
          EXPECT_NEAR(std::fabs(ly - oy - std::floor(ly - oy) - 0.5), 0.0, 1e-6);
          EXPECT_NEAR(std::fabs(rx - lx), 10.0, 1e-6);
        }
        DropsPLineVertexList(&out);
        DropsPLineVertexList(&other);
      }
    }
  }
}

TEST(HatchGenerator, AnglesAreReducedAndTheHalfTurnIsZero) {
  sPLine square = Ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  sPLine out;
  for (double a : {kPi, -kPi}) {
    ASSERT_EQ(HatchsPLine(&out, &square, nullptr, a, 1.0), 1);
    ExpectSegments(Segments(out), SquareSegments(0, 0, 0), 1e-12);
  }
  // 3pi/2 is -pi/2: vertical lines x = 0.5 .. 9.5 from the top down.
  ASSERT_EQ(HatchsPLine(&out, &square, nullptr, 1.5 * kPi, 1.0), 1);
  std::vector<Seg> want;
  for (int k = 0; k < 10; ++k) want.push_back({k + 0.5, 10.0, k + 0.5, 0.0});
  ExpectSegments(Segments(out), want, 1e-9);
  DropsPLineVertexList(&out);
  DropsPLineVertexList(&square);
}

TEST(HatchGenerator, HolesInterruptAndTurningVerticesKeepTheirLine) {
  sPLine outer = Ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  sPLine hole = Ring({{4, 4}, {6, 4}, {6, 6}, {4, 6}});
  sPLine out;
  ASSERT_EQ(HatchsPLine(&out, &outer, &hole, 0.0, 1.0), 1);
  std::vector<Seg> want;
  for (int k = 0; k < 10; ++k) {
    const double y = k + 0.5;
    if (y > 4 && y < 6) {
      want.push_back({0, y, 4, y});
      want.push_back({6, y, 10, y});
    } else {
      want.push_back({0, y, 10, y});
    }
  }
  ExpectSegments(Segments(out), want, 1e-12);

  // A notch whose lowest vertex lies on the scan line 5.5: that line is hatched on both sides of the
  // vertex (it turns back there), below it whole, above it in two parts.
  sPLine notch = Ring({{0, 0}, {10, 0}, {10, 10}, {5, 5.5}, {0, 10}});
  ASSERT_EQ(HatchsPLine(&out, &notch, nullptr, 0.0, 1.0), 1);
  std::vector<double> ys;
  for (const Seg &s : Segments(out)) ys.push_back(s.y1);
  EXPECT_EQ(std::count(ys.begin(), ys.end(), 5.5), 2);
  EXPECT_EQ(std::count(ys.begin(), ys.end(), 4.5), 1);
  EXPECT_EQ(std::count(ys.begin(), ys.end(), 6.5), 2);
  double at55 = 0.0;
  for (const Seg &s : Segments(out))
    if (s.y1 == 5.5) at55 += std::fabs(s.x2 - s.x1);
  EXPECT_DOUBLE_EQ(at55, 10.0);
  for (sPLine *p : {&out, &outer, &hole, &notch}) DropsPLineVertexList(p);
}

// Boundaries whose vertices and edges lie on the scan lines (lines at every half metre of their own
// frame, one metre apart): a notch turning back on a line, a bump of the lower side, and the step of an
// envelope where a narrower unit follows a wider one, its side edges along lines. Drawn in metres,
// millimetres, feet and micrometres, turned (right angles and between) and moved up to 10,000 km, hatched
// at their own angle: every line across the inside is there, and its segments add up to the inside's
// width along it, worked out here from the boundary in its own frame. A line along an edge lies on the
// boundary, where the rounding of the placing decides: it holds the width just above or just below.
TEST(HatchGenerator, ScanLinesThroughVerticesAndAlongEdgesCoverTheInside) {
  struct Shape {
    const char *name;
    std::vector<std::pair<double, double>> ring;  // metres, first vertex (0, 0)
  };
  const Shape shapes[] = {
      {"notch", {{0, 0}, {10, 0}, {10, 10}, {5, 5.5}, {0, 10}}},
      {"bump", {{0, 0}, {4, 0}, {5, 1.5}, {6, 0}, {10, 0}, {10, 5}, {0, 5}}},
      {"step", {{0, 0}, {20, 0}, {20, 0.5}, {30, 0.5}, {30, 3.5}, {20, 3.5}, {20, 4}, {0, 4}}},
  };
  const double units[] = {1.0, 1e3, 1.0 / 0.3048, 1e6};
  const double turns[] = {0.0, kPi / 2, kPi, -kPi / 2, 0.7, -2.3};
  const std::pair<double, double> places[] = {{0, 0}, {1e7, 0}, {-7.07e6, 7.07e6}};
  // The width of the inside along y (even-odd), in the shape's own frame.
  auto width = [](const std::vector<std::pair<double, double>> &r, double y) {
    std::vector<double> xs;
    for (size_t i = 0; i < r.size(); ++i) {
      const auto [x1, y1] = r[i];
      const auto [x2, y2] = r[(i + 1) % r.size()];
      if ((y1 <= y) != (y2 <= y)) xs.push_back(x1 + (x2 - x1) * (y - y1) / (y2 - y1));
    }
    std::sort(xs.begin(), xs.end());
    double w = 0.0;
    for (size_t i = 0; i + 1 < xs.size(); i += 2) w += xs[i + 1] - xs[i];
    return w;
  };
  for (const Shape &shape : shapes)
    for (double metre : units)
      for (double turn : turns)
        for (const auto &place : places) {
          const double px = place.first, py = place.second;
          SCOPED_TRACE(std::string(shape.name) + " in " + std::to_string(metre) + " units per metre, turned " +
                       std::to_string(turn) + ", at " + std::to_string(px) + ", " + std::to_string(py));
          const double c = std::cos(turn), s = std::sin(turn);
          std::vector<std::pair<double, double>> placed;
          for (auto [x, y] : shape.ring)
            placed.push_back({px * metre + (c * x - s * y) * metre, py * metre + (s * x + c * y) * metre});
          sPLine boundary = Ring(placed);
          sPLine out;
          ASSERT_EQ(HatchsPLine(&out, &boundary, nullptr, turn, metre), 1);
          double top = -1e300, bottom = 1e300;
          for (auto [x, y] : shape.ring) top = std::max(top, y), bottom = std::min(bottom, y);
          // Each segment read back into the shape's frame, filed by its line.
          std::vector<double> got(size_t(top - bottom) + 2, 0.0);
          for (const Seg &g : Segments(out)) {
            auto local = [&](double x, double y) {
              const double dx = x / metre - px, dy = y / metre - py;
              return std::pair<double, double>{c * dx + s * dy, -s * dx + c * dy};
            };
            const auto [ax, ay] = local(g.x1, g.y1);
            const auto [bx, by] = local(g.x2, g.y2);
            EXPECT_NEAR(ay, by, 1e-6);
            const double k = std::round(ay - 0.5 - bottom);
            EXPECT_NEAR(ay, bottom + k + 0.5, 1e-6);  // on a line: every half metre, one metre apart
            ASSERT_GE(k, 0.0);
            ASSERT_LT(k, double(got.size()));
            got[size_t(k)] += std::hypot(bx - ax, by - ay);
          }
          for (size_t k = 0; k < got.size(); ++k) {
            const double y = bottom + double(k) + 0.5;
            const double below = width(shape.ring, y - 1e-6), above = width(shape.ring, y + 1e-6);
            EXPECT_GE(got[k], std::min(below, above) - 1e-5) << "line " << y;
            EXPECT_LE(got[k], std::max(below, above) + 1e-5) << "line " << y;
          }
          DropsPLineVertexList(&out);
          DropsPLineVertexList(&boundary);
        }
}

TEST(HatchGenerator, TinySpacingIsCappedAtTheLineLimit) {
  sPLine square = Ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  sPLine out;
  ASSERT_EQ(HatchsPLine(&out, &square, nullptr, 0.0, 1e-9), 1);
  const int32_t segments = out.Vertexes() / 2;
  EXPECT_LE(segments, kHatchMaxScanLines);
  EXPECT_GE(segments, kHatchMaxScanLines - 5);
  DropsPLineVertexList(&out);
  DropsPLineVertexList(&square);
}

TEST(HatchSpacing, DefaultFollowsTheVehicleWidth) {
  auto path = std::make_unique<PathHeader>();
  auto vehicle = std::make_unique<SpineVehicle>();
  EXPECT_EQ(GetHatchDefaultHatchSpacing(nullptr), 330000);
  path->SpineVehicle = nullptr;
  EXPECT_EQ(GetHatchDefaultHatchSpacing(path.get()), 330000);
  path->SpineVehicle = vehicle.get();
  struct Case {
    double metres, factor;
    int32_t spacing;
  };
  const Case cases[] = {{2.0, 1.0, 330000},    {2.5, 1.0, 495000},   {4.0, 1.0, 495000},   {4.5, 1.0, 742500},
                        {8.5, 1.0, 1113750},   {16.5, 1.0, 1670625}, {40.0, 1.0, 2505937}, {4.5, 0.0, 742500},
                        {4.5, 0.001, 742500},  {2.0, 0.001, 330000}};
  for (const Case &c : cases) {
    path->HostData.DBUnitToDwgDistanceFactor = c.factor;
    vehicle->OverallWidth = c.metres * 1e6 * (c.factor == 0.0 ? 1.0 : c.factor);
    EXPECT_EQ(GetHatchDefaultHatchSpacing(path.get()), c.spacing) << c.metres << " " << c.factor;
  }
}

class HatchDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordedPrimitives().clear();
    StopRecordingAfter() = -1;
    attributes.Colour = 0x00C86432;
    context.Callback = RecordPrimitive;
    context.Attributes = &attributes;
  }
  void TearDown() override {
    StopRecordingAfter() = -1;
    DropsPLineVertexList(&context.FirstLine);
    DropsPLineVertexList(&context.SecondLine);
  }
  EntityAttribDetails attributes{};
  DoFuncData context{};
};

TEST_F(HatchDrawing, ColourFactorShadesEachChannelAndIsRestored) {
  sPLine square = Ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  sPLine hatch;
  ASSERT_EQ(HatchsPLine(&hatch, &square, nullptr, 0.0, 1.0), 1);
  hatch.Add(99.0, 99.0, 0.0, 0.0, 0, nullptr);  // an unpaired last vertex is ignored
  // 0x00BBGGRR with each channel halved (cut toward zero) for 0.5 and 1.5.
  const int32_t halved = ((0xC8 / 2) << 16) | ((0x64 / 2) << 8) | (0x32 / 2);
  for (auto [factor, colour] : std::vector<std::pair<double, int32_t>>{
           {0.5, halved}, {1.5, halved}, {-0.5, halved}, {1.0, 0x00C86432}, {0.0, 0x00C86432}}) {
    RecordedPrimitives().clear();
    context.LineCounter = 7;
    context.Filled = 1;
    ASSERT_EQ(DrawHatchsPLine(&context, &hatch, factor), 1);
    ASSERT_EQ(RecordedPrimitives().size(), 10u);
    for (const RecordedPrimitive &p : RecordedPrimitives()) {
      EXPECT_EQ(p.kind, DOFUNC_Polyline);
      EXPECT_EQ(p.colour, colour) << factor;
      EXPECT_EQ(p.filled, 0);
      ASSERT_EQ(p.points.size(), 2u);
    }
    EXPECT_EQ(attributes.Colour, 0x00C86432);
    EXPECT_EQ(context.Filled, 1);
    EXPECT_EQ(context.LineCounter, 8);  // every segment starts from the counter on entry
  }
  // A stop from the callback ends the segments and is returned, the colour restored.
  RecordedPrimitives().clear();
  StopRecordingAfter() = 3;
  EXPECT_EQ(DrawHatchsPLine(&context, &hatch, 0.5), 0);
  EXPECT_EQ(RecordedPrimitives().size(), 3u);
  EXPECT_EQ(attributes.Colour, 0x00C86432);
  // Once stopped, nothing more is drawn.
  EXPECT_EQ(DrawHatchsPLine(&context, &hatch, 0.5), 0);
  EXPECT_EQ(RecordedPrimitives().size(), 3u);
  DropsPLineVertexList(&hatch);
  DropsPLineVertexList(&square);
}

TEST_F(HatchDrawing, EnclosedAreaBetweenTheSides) {
  auto hatchedYs = [&]() {
    std::vector<double> ys;
    for (const RecordedPrimitive &p : RecordedPrimitives()) ys.push_back(p.points[0].y);
    return ys;
  };
  std::vector<double> tenLines;
  for (int k = 0; k < 10; ++k) tenLines.push_back(k + 0.5);

  // Both sides: the first in order, the second back from its end.
  context.FirstLine = Ring({{0, 0}, {10, 0}});
  context.SecondLine = Ring({{0, 10}, {10, 10}});
  context.EnvelopeFlag = 1;
  EXPECT_EQ(HatchEnclosedArea(&context, 0, 0.0, 1.0, 1.0), 1);
  EXPECT_EQ(hatchedYs(), tenLines);
  EXPECT_EQ(context.EnvelopeFlag, 0);
  EXPECT_EQ(context.OutlineCache[1].GetFirstVertex(), nullptr);

  // Only the second side: that side's polygon alone.
  RecordedPrimitives().clear();
  DropsPLineVertexList(&context.FirstLine);
  DropsPLineVertexList(&context.SecondLine);
  context.SecondLine = Ring({{0, 0}, {10, 0}, {10, 4}, {0, 4}});
  EXPECT_EQ(HatchDwgPLine(&context, 0, 0.0, 1.0, 1.0), 1);
  EXPECT_EQ(hatchedYs(), (std::vector<double>{0.5, 1.5, 2.5, 3.5}));

  // Nothing for a zero colour factor or a path in preview.
  RecordedPrimitives().clear();
  EXPECT_EQ(HatchEnclosedArea(&context, 0, 0.0, 1.0, 0.0), 1);
  context.PathPreview = 1;
  EXPECT_EQ(HatchEnclosedArea(&context, 0, 0.0, 1.0, 1.0), 1);
  EXPECT_TRUE(RecordedPrimitives().empty());
  context.PathPreview = 0;

  // Offset outwards by 1: each vertex moves along the mean of its two directions (a corner by 1 on the
  // bisector), the first one's incoming direction from the closing vertex, the last one's outgoing the
  // same as its incoming. The ring becomes (-r, -r), (10 + r, -r), (10 + r, 4 + r), (0, 5), r = 1/sqrt 2.
  context.OffsetLines = 1;
  context.FillLines = 1;
  context.LineOffset = -1.0;
  DropsPLineVertexList(&context.SecondLine);
  context.FirstLine = Ring({{0, 0}, {10, 0}, {10, 4}, {0, 4}});
  EXPECT_EQ(HatchEnclosedArea(&context, 0, 0.0, 1.0, 1.0), 1);
  ASSERT_FALSE(RecordedPrimitives().empty());
  const double r = std::sqrt(0.5);
  for (const RecordedPrimitive &p : RecordedPrimitives()) {
    const double y = p.points[0].y;
    if (y > 4 + r) continue;  // above the right side's top: the slanted top edge
    EXPECT_NEAR(std::fmin(p.points[0].x, p.points[1].x), -r + (y + r) / (5 + r) * r, 1e-9) << y;
    EXPECT_NEAR(std::fmax(p.points[0].x, p.points[1].x), 10 + r, 1e-9) << y;
  }
}

TEST(HatchRecord, SetHatchDataStoresTheRecordAndItsLines) {
  sPLine square = Ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  CachedEnvelopeLine record{};
  ASSERT_EQ(SetHatchData(nullptr, &record, &square, 270000, 1), 1);  // 270 degrees is -90
  EXPECT_EQ(record.Hatch, 1u);
  EXPECT_EQ(record.HatchAngle, 270000);
  EXPECT_EQ(record.HatchSpacing, 1);
  std::vector<Seg> want;
  for (int k = 0; k < 10; ++k) want.push_back({k + 0.5, 10.0, k + 0.5, 0.0});
  ExpectSegments(Segments(record.Line), want, 1e-9);
  // Rebuilt, not appended to; without a boundary nothing changes.
  ASSERT_EQ(SetHatchData(nullptr, &record, &square, 0, 1), 1);
  ExpectSegments(Segments(record.Line), SquareSegments(0, 0, 0), 1e-9);
  EXPECT_EQ(SetHatchData(nullptr, &record, nullptr, 0, 1), 1);
  EXPECT_EQ(Segments(record.Line).size(), 10u);
  DropsPLineVertexList(&record.Line);
  DropsPLineVertexList(&square);
}

}  // namespace
