// The steering graph: box sizes, corners and zero point worked out by hand; the vertical scale in
// metre, millimetre and feet drawings; label texts; the direction row's runs and footnotes; extreme
// and body-location markers on hand-set values; curve colours; the legend without a model.
#include "ReportPathFixture.h"

#include "clay/CLAY_UNITS.h"
#include "drv/DRV_SPINEVH.h"
#include "general/GEN_COLOUR.h"
#include "rpt/RPT_GRAPH.h"
#include "rpt/RPT_REPHNDLR.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kTol = 1e-9;

void ExpectPoint(const sPoint &got, const sPoint &want, double tol = kTol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}
// p turned about c by a (plan), z 0.
sPoint TurnedAbout(const sPoint &p, const sPoint &c, double a) {
  const double dx = p.x - c.x, dy = p.y - c.y;
  return sPoint{c.x + dx * std::cos(a) - dy * std::sin(a), c.y + dx * std::sin(a) + dy * std::cos(a), 0.0};
}

constexpr int32_t kSteering = 0x0000C0, kArticulation = 0x00C000, kAxis = 0x0000FF, kGrid = 0x00FFFF,
                  kSection = 0x404040, kBody = 0x800080, kSecondary = 0x008000;

class SteeringGraph : public ReportPathTest {
 protected:
  void SetUp() override {
    ReportPathTest::SetUp();
    ownUnits = gGlobals->Units.Head == nullptr;
    if (ownUnits) CreateUnitsList();
    settings.ReportingUnits = FindUnitFromAbreviation(1, u"M");
    settings.ReportingAngularUnits = FindUnitFromAbreviation(3, u"DEG");
    settings.ReportingSpeedUnits = FindUnitFromAbreviation(2, u"KM/H");
    settings.PathLabelHeight = 500000;
    context->DrawingSettings = &settings;
  }
  void TearDown() override {
    if (graph) ReleaseSubReport(reinterpret_cast<SubReport_Header **>(&graph));
    if (ownUnits) ReleaseUnitsList();
    ReportPathTest::TearDown();
  }
  // A car path of the runs (step 2.5 m) in a metre drawing, with a graph: box on, base (100, 200, 7),
  // ScaleX 0.5, ScaleY 0.1, title height 0.5 m, label height 0.3 m, the given data bits, title "T".
  PathHeader *&CarPath(const std::vector<RunSpec> &runs, uint32_t data, const TestVehicle &t) {
    PathHeader *&path = MakeRunPath(t, kPlacements[0], runs, 2.5, 1e-6);
    for (auto *m = static_cast<PathModel *>(path->Models.Head); m; m = NextRecord(m))
      for (SteeringAndPathUnitOffsetDetails &d : m->SteeringAndPathUnitOffset) d.SelectedMode = 1;
    graph = reinterpret_cast<SubReport_SteeringGraph *>(CreateSubReport(&report, STRUCTID_SubReport_SteeringGraph, 0));
    graph->DisplayFlags = 2;
    graph->BasePoint = sPoint{100.0, 200.0, 7.0};
    graph->ScaleX = 0.5;
    graph->ScaleY = 0.1;
    graph->DetailsTextHeight = 500000;
    graph->DimentionTextHeight = 300000;
    graph->GraphDataFlags = data;
    CopyTosChar(SCHAR_TAG, &graph->Title, u"T");
    graph->SteeringAttribs.Colour = kSteering;
    graph->ArticulationAttribs.Colour = kArticulation;
    graph->AxisAttribs.Colour = kAxis;
    graph->GridAttribs.Colour = kGrid;
    graph->SectionLineAttribs.Colour = kSection;
    graph->BodyLocationAttribs.Colour = kBody;
    graph->SecondarySteeringAttribs.Colour = kSecondary;
    context->SubReport = &graph->Head;
    return path;
  }
  int32_t Draw(PathHeader *path) {
    RecordedPrimitives().clear();
    return DrawSteeringGraph(context.get(), path);
  }
  static std::vector<RecordedPrimitive> Of(int32_t kind, int32_t colour) {
    std::vector<RecordedPrimitive> out;
    for (const RecordedPrimitive &p : RecordedPrimitives())
      if (p.kind == kind && p.colour == colour) out.push_back(p);
    return out;
  }
  static std::vector<std::u16string> Texts(int32_t colour) {
    std::vector<std::u16string> out;
    for (const RecordedPrimitive &p : Of(DOFUNC_Text, colour)) out.push_back(p.text);
    return out;
  }
  static bool HasText(const std::u16string &t) {
    for (const RecordedPrimitive &p : RecordedPrimitives())
      if (p.kind == DOFUNC_Text && p.text == t) return true;
    return false;
  }
  sPoint Zero(PathHeader *path) {
    sPoint z{};
    CalcGraphZeroPoint(path, graph, &z);
    return z;
  }

  MainReport report{};
  SubReport_SteeringGraph *graph = nullptr;
  DrawingSettings settings{};
  bool ownUnits = false;
};

// Hand-worked boxes (metre drawing, path 10 m): hT 0.3, s 0.45, m 0.675, hD 0.5 unless text grows.
TEST_F(SteeringGraph, SizesReconcileScalesAndBox) {
  TestVehicle car = MakeCar();
  struct Case {
    const char *name;
    uint32_t display, data;
    double width, height, scaleY;
    const char16_t *title, *footer;
    int32_t selectedMode;
    double wantScaleX, wantWidth, wantScaleY, wantHeight, wantBoxW, wantBoxH;
  };
  const Case cases[] = {
      // rows: 2 (axes) + 1 (steering) + 1 = 4 x 0.45.
      {"plain", 2, 1 | 2048, 0, 0, 0.1, u"T", u"", 1, 0.5, 5, 0.1, 18, 0.675 + 5 + 0.675, 1 + 18 + 1.8},
      {"fixed width", 2 | 16, 1 | 2048, 20, 0, 0.1, u"T", u"", 1, 2, 20, 0.1, 18, 0.675 + 20 + 0.675, 20.8},
      {"fixed height", 2 | 32, 1 | 2048, 0, 36, 0.1, u"T", u"", 1, 0.5, 5, 0.2, 36, 6.35, 1 + 36 + 1.8},
      // 41 x 0.5 x 0.3 = 6.15 - 5 = 1.15 on the right.
      {"long title", 2, 1 | 2048, 0, 0, 0.1, u"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", u"", 1, 0.5, 5, 0.1, 18,
       0.675 + 5 + 1.15, 20.8},
      // ScaleY 0.5: texts x 5: hD 2.5, hT 1.5, s 2.25, m 3.375; the title width uses ScaleX (0.15 - 5).
      {"grown text", 2, 1 | 2048 | 16384, 0, 0, 0.5, u"T", u"", 1, 0.5, 5, 0.5, 90, 3.375 + 5 + 3.375, 5 + 90 + 9},
      // + 3 rows for the direction row, + 2 for the footer: 9 x 0.45.
      {"rows and footer", 2, 1 | 2048 | 512, 0, 0, 0.1, u"T", u"Foot", 1, 0.5, 5, 0.1, 18, 6.35, 1 + 18 + 4.05},
      // No transition curves: one footnote row.
      {"footnote", 2, 1 | 2048, 0, 0, 0.1, u"T", u"", 0, 0.5, 5, 0.1, 18, 6.35, 20.8 + 0.45},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PathHeader *&path = CarPath({{0, 4}}, c.data, car);
    static_cast<PathModel *>(path->Models.Head)->SteeringAndPathUnitOffset[0].SelectedMode = c.selectedMode;
    graph->DisplayFlags = c.display;
    graph->Width = c.width;
    graph->Height = c.height;
    graph->ScaleY = c.scaleY;
    CopyTosChar(SCHAR_TAG, &graph->Title, c.title);
    CopyTosChar(SCHAR_TAG, &graph->Footer, c.footer);
    ASSERT_EQ(CalcSteeringGraphSize(path, graph), 1);
    EXPECT_NEAR(graph->ScaleX, c.wantScaleX, kTol);
    EXPECT_NEAR(graph->Width, c.wantWidth, kTol);
    EXPECT_NEAR(graph->ScaleY, c.wantScaleY, kTol);
    EXPECT_NEAR(graph->Height, c.wantHeight, kTol);
    EXPECT_NEAR(graph->BoxWidth, c.wantBoxW, kTol);
    EXPECT_NEAR(graph->BoxHeight, c.wantBoxH, kTol);
    ReleaseSubReport(reinterpret_cast<SubReport_Header **>(&graph));
    DropPath(&path);
  }
}

TEST_F(SteeringGraph, CornersAndZeroPointTurnAboutTheBase) {
  TestVehicle car = MakeCar();
  PathHeader *&path = CarPath({{0, 4}}, 1 | 2048, car);
  const sPoint B{100.0, 200.0, 7.0};
  const double W = 6.35, H = 20.8;
  sPoint c[4];
  ASSERT_EQ(CalcSubReportCorners(path, &graph->Head, c), 1);
  ExpectPoint(c[0], B);
  ExpectPoint(c[1], sPoint{100, 200 + H, 7});
  ExpectPoint(c[2], sPoint{100 + W, 200 + H, 7});
  ExpectPoint(c[3], sPoint{100 + W, 200, 7});
  ExpectPoint(Zero(path), sPoint{100.675, 200 + H - 9 - 1, 7});

  graph->Rotation = kPi / 6;
  ASSERT_EQ(CalcSubReportCorners(path, &graph->Head, c), 1);
  ExpectPoint(c[0], B);
  ExpectPoint(c[1], TurnedAbout(sPoint{100, 200 + H, 7}, B, kPi / 6));
  ExpectPoint(c[2], TurnedAbout(sPoint{100 + W, 200 + H, 7}, B, kPi / 6));
  ExpectPoint(c[3], TurnedAbout(sPoint{100 + W, 200, 7}, B, kPi / 6));
  ExpectPoint(Zero(path), TurnedAbout(sPoint{100.675, 200 + H - 10, 7}, B, kPi / 6));

  // The zero point reads the stored box height and does not size again.
  graph->Rotation = 0;
  graph->BoxHeight = 50;
  ExpectPoint(Zero(path), sPoint{100.675, 200 + 50 - 10, 7});

  // Relative to the path: the first unit's location is added.
  graph->DisplayFlags |= 8;
  const sPoint u = PathPointUnits(First(path))[0].Point;
  ASSERT_EQ(CalcSubReportCorners(path, &graph->Head, c), 1);
  ExpectPoint(c[0], sPoint{100 + u.x, 200 + u.y, 7 + u.z});

  // Another kind is refused and nothing is written.
  SubReport_Header *outline = CreateSubReport(&report, STRUCTID_SubReport_OutlineWithoutLoci, 0);
  sPoint untouched[4] = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}};
  EXPECT_EQ(CalcSubReportCorners(path, outline, untouched), -1);
  EXPECT_EQ(CalcSubReportCorners(path, nullptr, untouched), -1);
  ExpectPoint(untouched[2], sPoint{1, 2, 3});
  ReleaseSubReport(&outline);
}

TEST_F(SteeringGraph, PathWithoutPointsHasNoLengthAndNoBalloon) {
  TestVehicle car = MakeCar();
  PathHeader *&path = CarPath({{0, 4}}, 1 | 2048, car);
  graph->DisplayFlags = 2 | 8 | 128;
  const LinkedList points = path->Points;
  path->Points = LinkedList{};
  EXPECT_EQ(Draw(path), 1);
  path->Points = points;
  EXPECT_EQ(graph->Width, 0.0);
  EXPECT_NEAR(graph->BoxWidth, 0.675 + 0.675, kTol);
  // The box alone from the base point itself; no balloon line.
  const auto boxes = Of(DOFUNC_Polyline, graph->OuterBoxAttribs.Colour);
  ASSERT_EQ(boxes.size(), 1u);
  ExpectPoint(boxes[0].points[0], sPoint{100, 200, 7});
  EXPECT_EQ(boxes[0].points.size(), 5u);
}

TEST_F(SteeringGraph, BalloonLineJoinsTheNearestPathLocationAndCorner) {
  TestVehicle car = MakeCar();
  PathHeader *&path = CarPath({{0, 4}}, 1, car);
  graph->DisplayFlags = 2 | 128;
  graph->BalloonLineAttribs.Colour = 0x123456;
  ASSERT_EQ(Draw(path), 1);
  const auto lines = Of(DOFUNC_Polyline, 0x123456);
  ASSERT_EQ(lines.size(), 1u);
  // Reference: brute force over every point's front location and every corner.
  sPoint c[4];
  CalcSubReportCorners(path, &graph->Head, c);
  double best = 1e300;
  for (PathPoint *p = First(path); p; p = NextRecord(p))
    for (const sPoint &k : c) best = std::min(best, Dist(p->FrontPathLocationPoint, k));
  ASSERT_EQ(lines[0].points.size(), 2u);
  EXPECT_NEAR(Dist(lines[0].points[0], lines[0].points[1]), best, 1e-9);
}

// A ScaleY below 1 means metres per degree: drawn in drawing units, never written back.
TEST_F(SteeringGraph, VerticalScaleInMetreMillimetreAndFeetDrawings) {
  TestVehicle car = MakeCar();
  struct Case {
    double factor, perDegree;
  };
  for (const Case c : {Case{1e-6, 0.1}, Case{1e-3, 100.0}, Case{1.0 / 304800.0, 0.1 / 0.3048}}) {
    SCOPED_TRACE(c.factor);
    PathHeader *&path = CarPath({{0, 4}}, 2048, car);
    path->HostData.DBUnitToDwgDistanceFactor = c.factor;
    ASSERT_EQ(Draw(path), 1);
    const std::vector<RecordedPrimitive> first = RecordedPrimitives();
    const sPoint z = Zero(path);
    // The axis lines at 0, +90 and -90 degrees.
    const auto axes = Of(DOFUNC_Polyline, kAxis);
    ASSERT_GE(axes.size(), 3u);
    EXPECT_NEAR(axes[0].points[0].y - z.y, 0.0, 1e-6);
    EXPECT_NEAR(axes[1].points[0].y - z.y, 90 * c.perDegree, 1e-6 * c.perDegree);
    EXPECT_NEAR(axes[2].points[0].y - z.y, -90 * c.perDegree, 1e-6 * c.perDegree);
    EXPECT_EQ(graph->ScaleY, 0.1);
    ASSERT_EQ(Draw(path), 1);
    ASSERT_EQ(RecordedPrimitives().size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
      ASSERT_EQ(RecordedPrimitives()[i].points.size(), first[i].points.size());
      for (size_t k = 0; k < first[i].points.size(); ++k) ExpectPoint(RecordedPrimitives()[i].points[k], first[i].points[k], 0);
      ExpectPoint(RecordedPrimitives()[i].position, first[i].position, 0);
    }
    EXPECT_EQ(graph->ScaleY, 0.1);
    ReleaseSubReport(reinterpret_cast<SubReport_Header **>(&graph));
    DropPath(&path);
  }
}

TEST_F(SteeringGraph, LabelTexts) {
  struct Case {
    const char16_t *unit;
    double value;
    bool radians;
    std::u16string want;
  };
  const Case cases[] = {
      {u"DEG", 12.5, false, u"12.5\u00B0"}, {u"DEG", 90, false, u"90\u00B0"},
      {u"GRA", 90, false, u"100gra"},       {u"RAD", kPi / 2, true, u"1.57rad"},
      {u"DEG", -kPi / 4, true, u"-45\u00B0"}, {u"GRA", kPi, true, u"200gra"},
  };
  for (const Case &c : cases) {
    settings.ReportingAngularUnits = FindUnitFromAbreviation(3, c.unit);
    ASSERT_NE(settings.ReportingAngularUnits, nullptr);
    EXPECT_EQ(c.radians ? FormatGraphAngleRadians(c.value, &settings) : FormatGraphAngleDegrees(c.value, &settings), c.want);
  }
  EXPECT_EQ(FormatGraphPercentage(0.25, 0.5), u"50%");
  EXPECT_EQ(FormatGraphPercentage(0.3, 0.0), u"0%");
  // A value that rounds to zero shows as 0, whatever its sign; the smallest shown negative keeps it.
  settings.ReportingAngularUnits = FindUnitFromAbreviation(3, u"DEG");
  EXPECT_EQ(FormatGraphAngleDegrees(-0.004, &settings), u"0\u00B0");
  EXPECT_EQ(FormatGraphAngleDegrees(-0.006, &settings), u"-0.01\u00B0");
  EXPECT_EQ(FormatGraphAngleRadians(-1e-9, &settings), u"0\u00B0");
  EXPECT_EQ(FormatGraphAngleRadians(-0.0, &settings), u"0\u00B0");
  EXPECT_EQ(FormatGraphPercentage(-1e-7, 0.5), u"0%");
  settings.ReportingAngularUnits = FindUnitFromAbreviation(3, u"RAD");
  EXPECT_EQ(FormatGraphAngleRadians(-0.001, &settings), u"0rad");
}

// Every line, circle and text of a graph with everything switched on is drawn once, also where the
// grid meets the axes or a section line and where a run of the direction row ends on a section line
// (the second section runs at another speed); a legend whose values round to zero reads 0, not -0.
TEST_F(SteeringGraph, EachPrimitiveIsDrawnOnce) {
  TestVehicle truck = MakeTractorSemitrailer();
  PathHeader *&path = CarPath({{0, 4}, {0, 4, 1}}, 2047999, truck);
  static_cast<PathModel *>(path->Models.Tail)->SteeringAndPathUnitOffset[0].SpeedInUnits += 1.0;
  graph->DistanceGridSpacing = 5000000;  // columns every 5 m
  for (PathPoint *p = First(path); p; p = NextRecord(p)) p->PhysicalSteeringAngle = -1e-7;
  ASSERT_EQ(Draw(path), 1);
  const std::vector<RecordedPrimitive> &all = RecordedPrimitives();
  ASSERT_GT(all.size(), 30u);
  const auto same = [](const RecordedPrimitive &a, const RecordedPrimitive &b) {
    const auto near = [](const sPoint &p, const sPoint &q) {
      return std::fabs(p.x - q.x) < 1e-9 && std::fabs(p.y - q.y) < 1e-9;
    };
    if (a.kind != b.kind || a.text != b.text || a.points.size() != b.points.size()) return false;
    if (a.kind == DOFUNC_Text) return near(a.position, b.position);
    if (a.kind == DOFUNC_Circle) return near(a.centre, b.centre) && std::fabs(a.radius - b.radius) < 1e-9;
    // A line is the same line drawn either way.
    bool forward = true, backward = true;
    for (size_t i = 0, n = a.points.size(); i < n; ++i) {
      forward = forward && near(a.points[i], b.points[i]);
      backward = backward && near(a.points[i], b.points[n - 1 - i]);
    }
    return forward || backward;
  };
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j)
      EXPECT_FALSE(same(all[i], all[j])) << "primitive " << i << " and " << j << " (kind " << all[i].kind << ", "
                                         << std::string(all[i].text.begin(), all[i].text.end()) << ")";
  // The axes own the rows at 0 and +-90 degrees and the end columns; the grid has the rest.
  const sPoint z = Zero(path);
  std::vector<double> rows, columns;
  for (const RecordedPrimitive &p : Of(DOFUNC_Polyline, kGrid))
    (std::fabs(p.points[0].y - p.points.back().y) < 1e-9 ? rows : columns)
        .push_back(std::fabs(p.points[0].y - p.points.back().y) < 1e-9 ? p.points[0].y - z.y : p.points[0].x - z.x);
  EXPECT_EQ(rows.size(), 16u);  // every 10 degrees from -80 to 80 but 0
  ASSERT_EQ(columns.size(), 2u);  // 5 m and 15 m: the section line has 10 m, the axes both ends
  EXPECT_NEAR(columns[0], 2.5, 1e-9);
  EXPECT_NEAR(columns[1], 7.5, 1e-9);
  ASSERT_EQ(Of(DOFUNC_Polyline, kSection).size(), 1u);
  EXPECT_NEAR(Of(DOFUNC_Polyline, kSection)[0].points[0].x - z.x, 5.0, 1e-9);
  bool legend = false;
  for (const std::u16string &t : Texts(kSteering))
    if (t.rfind(u"Steering Angle (Min ", 0) == 0) {
      legend = true;
      EXPECT_EQ(t.find(u"-0"), std::u16string::npos) << std::string(t.begin(), t.end());
      EXPECT_NE(t.find(u"Min 0\u00B0/0.00%"), std::u16string::npos) << std::string(t.begin(), t.end());
    }
  EXPECT_TRUE(legend);
}

TEST_F(SteeringGraph, TextsAlignBeforeTurningAboutTheZeroPoint) {
  TestVehicle car = MakeCar();
  PathHeader *&path = CarPath({{0, 4}}, 0, car);
  graph->Rotation = 0.4;
  const sPoint Z{10, 20, 5};
  // Right aligned and centred vertically: shifted by (-w, -h/2), then turned.
  DrawGraphText(context.get(), &graph->AxisAttribs, Z, 2.0, 3.0, GRAPHALIGN_Right, 1.0, GRAPHALIGN_Middle, u"abcd");
  DrawGraphText(context.get(), &graph->AxisAttribs, Z, 2.0, 3.0, GRAPHALIGN_Centre, 1.0, GRAPHALIGN_Below, u"ab");
  DrawGraphText(context.get(), &graph->AxisAttribs, Z, 2.0, 3.0, GRAPHALIGN_Left, 1.0, GRAPHALIGN_Below, u"");
  ASSERT_EQ(RecordedPrimitives().size(), 2u);
  const RecordedPrimitive &a = RecordedPrimitives()[0], &b = RecordedPrimitives()[1];
  EXPECT_NEAR(a.width, 4 * 2.0 * 0.3, kTol);
  ExpectPoint(a.position, TurnedAbout(sPoint{10 + 3 - 2.4, 20 + 1 - 1, 0}, Z, 0.4));
  EXPECT_NEAR(a.rotation, 0.4, kTol);
  ExpectPoint(b.position, TurnedAbout(sPoint{10 + 3 - 0.6, 20 + 1 - 2, 0}, Z, 0.4));
  (void)path;
}

// Rows: runs by direction and speed, speed marks and footnotes, distance labels.
TEST_F(SteeringGraph, DirectionRowRunsAndFootnotes) {
  TestVehicle car = MakeCar();
  PathHeader *&path = CarPath({{0, 2}, {0, 2}, {0, 2, 1}, {1, 2}}, 512, car);
  auto *second = static_cast<PathModel *>(path->Models.Tail);
  ASSERT_NE(second, path->Models.Head);
  second->SteeringAndPathUnitOffset[0].SpeedInUnits += 1.0;  // a change of speed alone
  second->SteeringAndPathUnitOffset[0].SelectedMode = 0;
  second->SteeringAndPathUnitOffset[1].SelectedMode = 2;
  ASSERT_EQ(Draw(path), 1);
  const auto texts = Texts(kSteering);
  int32_t forward = 0, reverse = 0, oneStar = 0, twoStars = 0;
  for (const std::u16string &t : texts) {
    forward += t == u"Forward";
    reverse += t == u"Reverse";
    oneStar += t.size() > 2 && t.substr(t.size() - 2) == u" *" && t.substr(t.size() - 3) != u"**" ? 1 : 0;
    twoStars += t.size() > 3 && t.substr(t.size() - 3) == u" **";
  }
  EXPECT_EQ(forward, 2);  // sections 1 and 2 in one run, section 3 at another speed
  EXPECT_EQ(reverse, 1);
  EXPECT_EQ(oneStar, 1);
  EXPECT_EQ(twoStars, 1);
  EXPECT_TRUE(HasText(u"*  Section contains turns with no transition curves (i.e. instantaneous steering)"));
  EXPECT_TRUE(HasText(u"** Section contains turns with non speed dependent transition curves"));
  // Run ends inside the path: section lines at 10 and 15 m (x 0.5); the row takes the first row
  // position (no section or axis bits).
  const sPoint z = Zero(path);
  std::vector<double> xs;
  for (const RecordedPrimitive &p : Of(DOFUNC_Polyline, kSection)) xs.push_back(p.points[0].x - z.x);
  ASSERT_EQ(xs.size(), 2u);
  EXPECT_NEAR(xs[0], 5.0, 1e-9);
  EXPECT_NEAR(xs[1], 7.5, 1e-9);
  for (const RecordedPrimitive &p : Of(DOFUNC_Text, kSteering))
    if (p.text == u"Forward") {
      EXPECT_NEAR(p.position.y - z.y, -9 - 0.45 + 0.3 * 0.3, 1e-9);
    }

  // A vertical-clearance path has no direction row.
  path->VerticalClearance = 1;
  ASSERT_EQ(Draw(path), 1);
  EXPECT_FALSE(HasText(u"Forward"));
  path->VerticalClearance = 0;

  // Section lines: the first section's label without its line.
  graph->GraphDataFlags = 1024;
  ASSERT_EQ(Draw(path), 1);
  const auto labels = Of(DOFUNC_Text, kSection);
  ASSERT_EQ(labels.size(), 5u);  // four sections and the path's end
  EXPECT_EQ(labels[0].text, u"0m");
  EXPECT_EQ(labels[4].text, u"20m");
  EXPECT_NEAR(labels[0].position.x + labels[0].width / 2 - z.x, 0.0, 1e-9);
  EXPECT_EQ(Of(DOFUNC_Polyline, kSection).size(), 3u);

  // A section without a model is a run of its own without a speed: the reverse run keeps its name and
  // loses its " **" and footnote.
  graph->GraphDataFlags = 512;
  PathSection *last = SectionAt(path, 3);
  PathModel *model = last->Model;
  last->Model = nullptr;
  ASSERT_EQ(Draw(path), 1);
  last->Model = model;
  EXPECT_TRUE(HasText(u"Reverse"));
  EXPECT_FALSE(HasText(u"** Section contains turns with non speed dependent transition curves"));
  for (const std::u16string &t : Texts(kSteering)) EXPECT_EQ(t.find(u" **"), std::u16string::npos);
}

// Extreme markers on hand-set steering values: circles at the marked points.
TEST_F(SteeringGraph, ExtremeMarkers) {
  TestVehicle car = MakeCar();
  struct Case {
    const char *name;
    std::vector<double> values;
    std::vector<int32_t> marked;
  };
  const Case cases[] = {
      {"zero between stretches", {0.0, 0.2, 0.3, 0.0, -0.2, -0.4, -0.1, 0.0}, {2, 5}},
      {"extreme at the first point", {0.5, 0.2, -0.3, -0.1, 0.2}, {0, 2}},
      {"last candidate is the last point", {0.1, 0.05, 0.3}, {}},
      {"last candidate is the first point", {0.5, 0.2, 0.1}, {}},
      {"below the threshold", {0.0, 0.005, -0.009, 0.0}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PathHeader *&path = CarPath({{0, int32_t(c.values.size()) - 1}}, 1 | 16, car);
    int32_t i = 0;
    for (PathPoint *p = First(path); p; p = NextRecord(p)) p->PhysicalSteeringAngle = c.values[i++];
    ASSERT_EQ(Draw(path), 1);
    const sPoint z = Zero(path);
    const auto circles = Of(DOFUNC_Circle, kSteering);
    ASSERT_EQ(circles.size(), c.marked.size());
    for (size_t k = 0; k < circles.size(); ++k) {
      const PathPoint *p = PointAt(path, c.marked[k]);
      ExpectPoint(circles[k].centre,
                  sPoint{z.x + p->DistanceFromStartofPathInDU * 0.5, z.y + p->PhysicalSteeringAngle * 180 / kPi * 0.1, 0});
      EXPECT_NEAR(circles[k].radius, 0.15, kTol);
    }
    // The curve: one vertex per point at (distance x ScaleX, degrees x ScaleY).
    const auto curves = Of(DOFUNC_Polyline, kSteering);  // the curve, then the legend's sample line
    ASSERT_EQ(curves.size(), 2u);
    ASSERT_EQ(curves[0].points.size(), c.values.size());
    for (size_t k = 0; k < c.values.size(); ++k) EXPECT_NEAR(curves[0].points[k].y - z.y, c.values[k] * 18 / kPi, 1e-9);
    ReleaseSubReport(reinterpret_cast<SubReport_Header **>(&graph));
    DropPath(&path);
  }
}

TEST_F(SteeringGraph, BodyLocationLettersAreNeverWrapped) {
  TestVehicle car = MakeCar();
  PathHeader *&path = CarPath({{0, 30}}, 131072 | 65536 | 32768, car);
  // 0 (first point) and 75 (last) draw nothing; 27 markers between.
  LinkedList offsets{};
  std::vector<double> at = {0.0};
  for (int32_t k = 1; k <= 27; ++k) at.push_back(2.5 * k);
  at.push_back(75.0);
  for (double d : at) {
    auto *o = static_cast<SubReportDiscreteOffset *>(
        AllocateMemory(STRUCTID_SubReportDiscreteOffset, int32_t(sizeof(SubReportDiscreteOffset)), __FILE__, __LINE__));
    o->DiscreteOffset = int32_t(std::lround(d * 1e6));
    AddToLList(o, &offsets);
  }
  context->DiscreteOffsetList = &offsets;
  ASSERT_EQ(Draw(path), 1);
  context->DiscreteOffsetList = nullptr;
  ReleaseListMemory(offsets.Head, nullptr, __FILE__, __LINE__);
  const auto texts = Texts(kBody);
  ASSERT_EQ(texts.size(), 27u * 3u);
  EXPECT_EQ(texts[0], u"A");
  EXPECT_EQ(texts[3 * 25], u"Z");
  EXPECT_EQ(texts[3 * 26], u"[");
  // Per marker: the graph line, the leader; the plan circle of PathLabelHeight x f x 1.5 about the
  // path location, and the leader ends on its edge.
  const auto circles = Of(DOFUNC_Circle, kBody);
  ASSERT_EQ(circles.size(), 27u);
  const double r = 500000 * 1e-6 * 1.5;
  ExpectPoint(circles[0].centre, PointAt(path, 1)->FrontPathLocationPoint);
  EXPECT_NEAR(circles[0].radius, r, kTol);
  const auto lines = Of(DOFUNC_Polyline, kBody);
  ASSERT_EQ(lines.size(), 27u * 2u);
  EXPECT_NEAR(Dist(lines[1].points.back(), circles[0].centre), r, 1e-9);
}

TEST_F(SteeringGraph, ArticulationCurvesCycleColoursAndPutThemBack) {
  TestVehicle t = MakeRoadTrain();
  PathHeader *&path = MakeRunPath(t, kPlacements[2], {{0, 3}}, 2.5, 1e-6);
  graph = reinterpret_cast<SubReport_SteeringGraph *>(CreateSubReport(&report, STRUCTID_SubReport_SteeringGraph, 0));
  graph->ScaleX = 0.5;
  graph->ScaleY = 0.1;
  graph->DimentionTextHeight = 300000;
  graph->GraphDataFlags = 4 | 8;
  graph->ArticulationAttribs.Colour = kArticulation;
  graph->SteeringAttribs.Colour = kSteering;
  context->SubReport = &graph->Head;
  // Unit angles by hand: coupling i bends by 0.1 x i x k at point k.
  int32_t k = 0;
  for (PathPoint *p = First(path); p; p = NextRecord(p), ++k)
    for (int32_t i = 1; i < PathUnitCount(path); ++i)
      PathPointUnits(p)[i].Angle = Wrap(PathPointUnits(p)[i - 1].Angle - 0.1 * i * k);
  ASSERT_EQ(Draw(path), 1);
  EXPECT_EQ(graph->ArticulationAttribs.Colour, kArticulation);
  const sPoint z = Zero(path);
  int32_t colour = kArticulation;
  for (int32_t i = 1; i < PathUnitCount(path); ++i) {
    SCOPED_TRACE(i);
    const auto curves = Of(DOFUNC_Polyline, colour);
    // The curve (one vertex per point) and the legend's sample line; the limit lines are dimmed.
    ASSERT_EQ(curves.size(), 2u);
    ASSERT_EQ(curves[0].points.size(), 4u);
    for (int32_t q = 0; q < 4; ++q) EXPECT_NEAR(curves[0].points[q].y - z.y, 0.1 * i * q * 180 / kPi * 0.1, 1e-9);
    EXPECT_EQ(Of(DOFUNC_Polyline, DimRGBColour(colour, 50)).size(), 2u);
    const int32_t before = colour;
    NextGraphCurveColour(path, graph, &colour);
    EXPECT_NE(colour, before);
  }
}

// Secondary and linked steering of a semitrailer steered by linkage rules, given a secondary steering
// limit of 25 degrees by hand where the case says so: the points' stored angles are then plotted; a unit
// with secondary steering is left out of the linked curves while the secondary curve is drawn; unit 0
// never has a linked curve. Without the limit the straight path's linked angles are 0.
TEST_F(SteeringGraph, SecondaryAndLinkedSteering) {
  TestVehicle t = MakeLinkedSteeringSemitrailer();
  constexpr int32_t kLinked = 0x00A0A0;
  const double stored[] = {0.0, 0.1, 0.2, 0.05};
  struct Case {
    uint32_t data;
    bool secondaryLimit;
    size_t secondaryLines, linkedLines;
    std::u16string legend;
  };
  const Case cases[] = {
      {262144 | 524288, true, 2, 0, u"Secondary Steering Angle (Min 0\u00B0/0.00%, Max 11.46\u00B0/45.84%)"},
      {1048576, false, 0, 2, u"Spine 1 Linked Steering Angle (Min 0\u00B0, Max 0\u00B0)"},
      {262144 | 1048576, true, 2, 0, u"Secondary Steering Angle (Min 0\u00B0/0.00%, Max 11.46\u00B0/45.84%)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.data);
    PathHeader *&path = CarPath({{0, 3}}, c.data, t);
    if (c.secondaryLimit) Unit(path, 1).MaxVirtualSecondarySteeringAngle = 25 * kDeg;
    graph->LinkedSteeringAttribs.Colour = kLinked;
    int32_t k = 0;
    for (PathPoint *p = First(path); p; p = NextRecord(p), ++k) {
      p->StatusFlags |= 0x4000;
      p->VirtualSecondarySteeringAngle = stored[k];
    }
    ASSERT_EQ(Draw(path), 1);
    const sPoint z = Zero(path);
    const auto secondary = Of(DOFUNC_Polyline, kSecondary), linked = Of(DOFUNC_Polyline, kLinked);
    EXPECT_EQ(secondary.size(), c.secondaryLines);
    EXPECT_EQ(linked.size(), c.linkedLines);
    const auto &curve = secondary.empty() ? linked : secondary;
    ASSERT_FALSE(curve.empty());
    ASSERT_EQ(curve[0].points.size(), 4u);
    for (int32_t q = 0; q < 4; ++q)
      EXPECT_NEAR(curve[0].points[q].y - z.y, c.secondaryLimit ? stored[q] * 180 / kPi * 0.1 : 0.0, 1e-9);
    EXPECT_TRUE(HasText(c.legend));
    for (const RecordedPrimitive &p : RecordedPrimitives())
      EXPECT_EQ(p.text.find(u"Spine 0 Linked"), std::u16string::npos);
    EXPECT_EQ(graph->LinkedSteeringAttribs.Colour, kLinked);
    ReleaseSubReport(reinterpret_cast<SubReport_Header **>(&graph));
    DropPath(&path);
  }
}

TEST_F(SteeringGraph, CurveColourSkipsTheReservedColours) {
  SubReport_SteeringGraph g{};
  int32_t c = 0x0000FF;
  const int32_t plain = NextRGBColourFromColourWheel(c);
  g.SteeringAttribs.Colour = plain;
  g.AxisAttribs.Colour = NextRGBColourFromColourWheel(plain);
  ASSERT_EQ(NextGraphCurveColour(nullptr, &g, &c), 1);
  EXPECT_EQ(c, NextRGBColourFromColourWheel(NextRGBColourFromColourWheel(plain)));
}

// Without a steered unit the limit is 0: no limit lines, percentages 0; without sections the legend
// shows angles only.
TEST_F(SteeringGraph, LegendAndLimitsWithoutSteeringOrModel) {
  TestVehicle car = MakeCar();
  PathHeader *&path = CarPath({{0, 3}}, 1 | 2 | 256 | 128, car);
  for (PathPoint *p = First(path); p; p = NextRecord(p)) p->PhysicalSteeringAngle = 0.2;
  const int32_t steered = path->SpineVehicle->SteeredSpineUnit;
  path->SpineVehicle->SteeredSpineUnit = -1;
  ASSERT_EQ(Draw(path), 1);
  path->SpineVehicle->SteeredSpineUnit = steered;
  EXPECT_TRUE(Of(DOFUNC_Polyline, DimRGBColour(kSteering, 50)).empty());
  EXPECT_TRUE(HasText(u"0%"));
  bool legend = false;
  for (const std::u16string &t : Texts(kSteering))
    if (t.rfind(u"Steering Angle (Min ", 0) == 0) {
      legend = true;
      EXPECT_NE(t.find(u"/0.00%"), std::u16string::npos) << std::string(t.begin(), t.end());
    }
  EXPECT_TRUE(legend);

  // With the steered unit: limit lines at +-limit.
  ASSERT_EQ(Draw(path), 1);
  EXPECT_EQ(Of(DOFUNC_Polyline, DimRGBColour(kSteering, 50)).size(), 2u);

  // No sections: angles only.
  PathHeader *&bare = MakeRunPath(car, kPlacements[0], {}, 2.5, 1e-6);
  ASSERT_EQ(Draw(bare), 1);
  legend = false;
  for (const std::u16string &t : Texts(kSteering))
    if (t.rfind(u"Steering Angle (Min ", 0) == 0) {
      legend = true;
      EXPECT_EQ(t.find(u"%"), std::u16string::npos);
    }
  EXPECT_TRUE(legend);
}

// Through report processing: a shown graph of the path's report is drawn with its own marker distances.
TEST_F(SteeringGraph, ReportProcessingHandsTheGraphOver) {
  TestVehicle car = MakeCar();
  PathHeader *&path = CarPath({{0, 4}}, 1 | 131072, car);
  ReleaseSubReport(reinterpret_cast<SubReport_Header **>(&graph));
  auto *r = static_cast<MainReport *>(AllocateMemory(STRUCTID_MainReport, int32_t(sizeof(MainReport)), __FILE__, __LINE__));
  r->Flags = 1;
  AddToLList(r, &path->MainReports);
  auto *g = reinterpret_cast<SubReport_SteeringGraph *>(CreateSubReport(r, STRUCTID_SubReport_SteeringGraph, 0));
  g->Head.Flags = 1;
  g->ScaleX = 0.5;
  g->ScaleY = 0.1;
  g->DimentionTextHeight = 300000;
  g->GraphDataFlags = 1 | 131072;
  g->SteeringAttribs.Colour = kSteering;
  g->BodyLocationAttribs.Colour = kBody;
  auto *o = static_cast<SubReportDiscreteOffset *>(
      AllocateMemory(STRUCTID_SubReportDiscreteOffset, int32_t(sizeof(SubReportDiscreteOffset)), __FILE__, __LINE__));
  o->DiscreteOffset = 5000000;
  AddToLList(o, &g->Head.DiscreteOffsets);
  context->DrawLevel = 127;
  context->SubReport = nullptr;
  RecordedPrimitives().clear();
  ASSERT_EQ(ProcessReports(context.get()), 1);
  sPoint z{};
  CalcGraphZeroPoint(path, g, &z);
  const auto curves = Of(DOFUNC_Polyline, kSteering);
  ASSERT_FALSE(curves.empty());
  EXPECT_EQ(curves[0].points.size(), 5u);
  const auto markers = Of(DOFUNC_Polyline, kBody);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_NEAR(markers[0].points[0].x - z.x, 2.5, 1e-9);
}

TEST_F(SteeringGraph, OnlyGraphsAreDrawnAndOwnersSet) {
  TestVehicle car = MakeCar();
  PathHeader *&path = CarPath({{0, 2}}, 1, car);
  SubReport_Header *outline = CreateSubReport(&report, STRUCTID_SubReport_OutlineWithoutLoci, 0);
  context->SubReport = outline;
  EXPECT_EQ(Draw(path), -1);
  context->SubReport = nullptr;
  EXPECT_EQ(Draw(path), -1);
  EXPECT_TRUE(RecordedPrimitives().empty());
  ReleaseSubReport(&outline);
  context->SubReport = &graph->Head;
  graph->GridAttribs.Owner = graph->SecondarySteeringAttribs.Owner = nullptr;
  ASSERT_EQ(Draw(path), 1);
  EXPECT_EQ(graph->GridAttribs.Owner, graph);
  EXPECT_EQ(graph->SecondarySteeringAttribs.Owner, nullptr);
}

}  // namespace
