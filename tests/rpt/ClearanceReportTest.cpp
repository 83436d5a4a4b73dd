// The clearance report on hand-built clearance data of a driven test-vehicle path: contour bands along
// ground lines at every placement (stations worked out here from StartPt and Angle), the choice of the
// section profiles, the plan section line, marks and callout, the profile view, labels and origin steps.
#include "ReportPathFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_UNITS.h"
#include "drv/DRV_SPINEVH.h"
#include "rpt/RPT_clearance.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Coordinates and lengths of the recorded primitives are compared to within this.
constexpr double kTol = 1e-6;
// The low byte is red and the high byte blue, so yellow, red plus green, is 0x00FFFF and not
// 0xFFFF00.
constexpr int32_t kYellow = 0x00FFFF, kGreen = 0x00FF00, kRed = 0x0000FF, kMagenta = 0xFF00FF;

// An interval of stations, measured along a ground line from its StartPt.
struct Stretch {
  double from, to;
};

// Fixture that keeps one current path at a time. MakeData replaces the path and hangs empty
// clearance data on it, AddLine, AddStretches and AddProfile fill that data, and the remaining
// helpers look up and compare what the recorder caught.
class ClearanceReport : public ReportPathTest {
 protected:
  void SetUp() override {
    ReportPathTest::SetUp();
    // The drawing code changes colour through this attribute. The starting value 0x123456 matches
    // no colour used for drawing in these tests, so a test can tell whether it was put back.
    context->Attributes = &attribute;
    attribute.Colour = 0x123456;
  }
  // A driven path (forward steps) of the tractor-semitrailer with empty, valid clearance data.
  PathClearanceData *MakeData(const Placement &p = kPlacements[0], double factor = 1.0) {
    // Tests call this once per case in a loop, so the path of the previous case goes first. After
    // the call, work with the new path and data, not with pointers kept from before.
    if (slot) DropPath(slot);
    slot = &MakeRunPath(vehicle, p, {{0, 3}}, 1.0, factor);
    path = *slot;
    // The lists and profiles are filled later without being initialised here, so a new record has
    // to come with them empty.
    auto *d = static_cast<PathClearanceData *>(ALLOCATE_RECORD(STRUCTID_PathClearanceData, int32_t(sizeof(PathClearanceData))));
    path->ClearanceData = d;
    return d;
  }
  static PathClearanceGroundLine *AddLine(PathClearanceData *d, const sPoint &start, double angle, double length) {
    auto *g = static_cast<PathClearanceGroundLine *>(
        ALLOCATE_RECORD(STRUCTID_PathClearanceGroundLine, int32_t(sizeof(PathClearanceGroundLine))));
    g->StartPt = start;
    g->Angle = angle;
    g->Length = length;
    // EndPt must agree with StartPt, Angle and Length, because expected points are worked out from
    // either end. From the origin at angle 0 and length 30 it is (30, 0).
    g->EndPt = sPoint{start.x + length * std::cos(angle), start.y + length * std::sin(angle), 0.0};
    AddToLList(g, &d->GroundLines);
    return g;
  }
  // Serves both the grounded stretches and the per-contour stretches of a ground line, which share
  // one record type.
  static void AddStretches(LinkedList *list, std::initializer_list<Stretch> stretches) {
    for (const Stretch &s : stretches) {
      auto *r = static_cast<PathCrossSectionGroundedSection *>(
          ALLOCATE_RECORD(STRUCTID_PathCrossSectionGroundedSection, int32_t(sizeof(PathCrossSectionGroundedSection))));
      r->StartStation = s.from;
      r->EndStation = s.to;
      AddToLList(r, list);
    }
  }
  // In a profile x is the station along the ground line and y the elevation.
  static void AddProfile(sPLine *line, std::initializer_list<sPoint> points) {
    for (const sPoint &p : points) line->Add(p.x, p.y, 0.0, 0.0, int16_t(p.z), nullptr);  // z: segment number
  }
  // Copies the recorded primitives of one kind in drawing order, so index 0 is the first one
  // drawn. The copies stay usable after the recorder is cleared.
  static std::vector<RecordedPrimitive> Of(int32_t kind) {
    std::vector<RecordedPrimitive> out;
    for (const RecordedPrimitive &p : RecordedPrimitives())
      if (p.kind == kind) out.push_back(p);
    return out;
  }
  // The centre of a centred text.
  static sPoint TextCentre(const RecordedPrimitive &t) {
    // position and corner are taken as opposite corners of the text, so their midpoint is the
    // centre at any rotation.
    return sPoint{(t.position.x + t.corner.x) / 2.0, (t.position.y + t.corner.y) / 2.0, 0.0};
  }
  // The point at distance d from p in direction a. A negative d goes backwards, which the tests
  // use for marks lying before a line's start.
  static sPoint At(const sPoint &p, double d, double a) { return sPoint{p.x + d * std::cos(a), p.y + d * std::sin(a), 0.0}; }
  // Compares x and y alone; a test that cares about z checks it separately.
  static void ExpectPoint(const sPoint &got, const sPoint &want, double tol = kTol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
  }

  // Built with the fixture object, before SetUp runs, and shared by the paths that MakeData makes
  // within one test.
  TestVehicle vehicle = MakeTractorSemitrailer();
  PathHeader **slot = nullptr;  // the fixture's entry of the current path
  PathHeader *path = nullptr;
  EntityAttribDetails attribute{};
};

// ---- Contour bands -----------------------------------------------------------------------------------

TEST_F(ClearanceReport, BandsTakeTheLaterContoursColourInsideAnEarlierStretch) {
  // Where stretches overlap, the contour with the higher index wins and the earlier one is cut. In
  // "overhanging", contour 0 covers 0 to 10 and contour 1 covers 8 to 14, giving bands 0 to 8 and
  // 8 to 14. In "unused and empty move up", contour 0 has a stretch but is not used and contour 1
  // is used but has none, so contour 2 alone paints.
  struct Band {
    double from, to;
    int32_t contour;
  };
  struct Case {
    const char *name;
    bool used[3];
    int32_t depth[3];
    std::vector<Stretch> stretches[3];  // per contour; a contour of Depth 0 takes the grounded stretches
    std::vector<Stretch> grounded;
    // Bands in the order they must be drawn, which is by station and not by contour: "inside"
    // returns to contour 0 after contour 1.
    std::vector<Band> want;
  };
  const Case cases[] = {
      {"inside", {true, true, false}, {5, 9, 0}, {{{0, 10}}, {{4, 6}}, {}}, {}, {{0, 4, 0}, {4, 6, 1}, {6, 10, 0}}},
      {"overhanging", {true, true, false}, {5, 9, 0}, {{{0, 10}}, {{8, 14}}, {}}, {}, {{0, 8, 0}, {8, 14, 1}}},
      {"unused and empty move up", {false, true, true}, {5, 9, 3}, {{{0, 50}}, {}, {{3, 4}}}, {}, {{3, 4, 2}}},
      {"depth 0 paints the grounded", {true, false, false}, {0, 0, 0}, {{{0, 50}}, {}, {}}, {{1, 2}, {5, 7}},
       {{1, 2, 0}, {5, 7, 0}}},
      {"no stretch, no band", {true, true, false}, {5, 9, 0}, {{}, {}, {}}, {}, {}},
  };
  // Three different colours, so the colour of a recorded band tells which contour painted it.
  const int32_t colours[3] = {0x0000AA, 0x00BB00, 0xCC0000};
  for (const Placement &pl : kPlacements) {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      PathClearanceData *d = MakeData(pl);
      for (int32_t i = 0; i < 3; ++i) d->Contours[i] = ClearanceContour{uint8_t(c.used[i]), c.depth[i], uint32_t(colours[i])};
      // The line starts off the placement point and is turned against the heading, so a band
      // placed by path position or heading instead of StartPt and Angle would miss the expected
      // points.
      const sPoint start{pl.at.x + 3.0, pl.at.y - 7.0, 0.0};
      const double angle = pl.heading + 1.0;
      PathClearanceGroundLine *g = AddLine(d, start, angle, 60.0);
      for (int32_t i = 0; i < 3; ++i)
        for (const Stretch &s : c.stretches[i]) AddStretches(&g->ContourSections[i], {s});
      for (const Stretch &s : c.grounded) AddStretches(&g->GroundedSections, {s});
      // The recorder accumulates, so the primitives of earlier cases must go before the count is
      // compared.
      RecordedPrimitives().clear();
      EXPECT_EQ(DrawClearanceContourBands(context.get()), 1);
      const auto &drawn = RecordedPrimitives();
      ASSERT_EQ(drawn.size(), c.want.size());
      for (size_t k = 0; k < drawn.size(); ++k) {
        EXPECT_EQ(drawn[k].kind, DOFUNC_Polyline);
        EXPECT_EQ(drawn[k].closed, 0);
        EXPECT_EQ(drawn[k].colour, colours[c.want[k].contour]) << k;
        ASSERT_EQ(drawn[k].points.size(), 2u);
        ExpectPoint(drawn[k].points[0], At(start, c.want[k].from, angle));
        ExpectPoint(drawn[k].points[1], At(start, c.want[k].to, angle));
        EXPECT_EQ(drawn[k].points[0].z, 0.0);
      }
    }
  }
}

// The same data is drawn with Incomplete set and then cleared, so the flag alone accounts for the
// difference. The return value is 1 throughout, also for missing data, null attributes and a null
// context.
TEST_F(ClearanceReport, MissingOrOutdatedDataDrawsNothingAndTheColourComesBack) {
  MakeData();
  PathClearanceData *d = path->ClearanceData;
  // Depth 0 makes this contour paint the grounded stretches, so the stretch from 1 to 2 gives the
  // report something to draw.
  d->Contours[0] = ClearanceContour{1, 0, 0x0000AA};
  PathClearanceGroundLine *g = AddLine(d, sPoint{0, 0, 0}, 0.0, 10.0);
  AddStretches(&g->GroundedSections, {{1, 2}});
  d->Incomplete = 1;  // the path changed since the check
  EXPECT_EQ(DrawPathClearanceReport(context.get()), 1);
  EXPECT_TRUE(RecordedPrimitives().empty());
  d->Incomplete = 0;
  EXPECT_EQ(DrawPathClearanceReport(context.get()), 1);
  EXPECT_FALSE(RecordedPrimitives().empty());
  EXPECT_EQ(attribute.Colour, 0x123456);
  RecordedPrimitives().clear();
  DropPathClearanceData(path);
  EXPECT_EQ(DrawPathClearanceReport(context.get()), 1);
  EXPECT_TRUE(RecordedPrimitives().empty());
  context->Attributes = nullptr;
  EXPECT_EQ(DrawPathClearanceReport(context.get()), 1);
  EXPECT_EQ(DrawPathClearanceReport(nullptr), 1);
}

// ---- Choosing the sections ---------------------------------------------------------------------------

TEST_F(ClearanceReport, SectionsAreTheLeastClearanceOfEachGroundedRunOrTheDeepestAndWidest) {
  struct Case {
    const char *name;
    std::vector<int32_t> grounded;   // lines with grounded stretches
    std::vector<double> least;       // MinDistMaxDepth per line
    std::vector<double> span;        // vehicle span per line (0: no vehicle profile)
    std::vector<int32_t> want;       // lines drawn, labels A, B, ...
  };
  const std::vector<double> flat(10, 1.0);
  const Case cases[] = {
      {"two grounded runs", {2, 3, 6, 7, 8}, {9, 9, -0.3, -0.5, 9, 9, -0.2, -0.2, -0.1, 9}, {}, {3, 6}},
      {"least is widest", {}, {5, 4, 3, 2, 1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 8, 1, 1, 1, 1, 1}, {4}},
      {"least and widest apart", {}, {5, 4, 3, 2, 1, 2, 3, 4, 5, 6}, {1, 9, 1, 1, 8, 1, 1, 9, 1, 1}, {1, 4}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PathClearanceData *d = MakeData(kPlacements[1]);
    std::vector<PathClearanceGroundLine *> lines;
    for (int32_t i = 0; i < 10; ++i) {
      // Starts 100 apart with a common angle keep the start marks 100 apart, so a label can match
      // just one line.
      PathClearanceGroundLine *g = AddLine(d, sPoint{100.0 * i, 5000.0, 0.0}, 0.3, 40.0);
      g->MinDistMaxDepth = c.least[size_t(i)];
      if (std::find(c.grounded.begin(), c.grounded.end(), i) != c.grounded.end()) AddStretches(&g->GroundedSections, {{1, 2}});
      const double span = c.span.empty() ? 0.0 : c.span[size_t(i)];
      // A span of 8 gives a profile from station 2 to 10. A span of 0 leaves the profile empty,
      // which stands for a line without a vehicle.
      if (span > 0.0) AddProfile(&g->VehicleBottomProfile, {{2.0, 1.0, 0}, {2.0 + span, 1.0, 0}});
      lines.push_back(g);
    }
    RecordedPrimitives().clear();
    sPoint origin{0.0, 0.0, 0.0};
    char16_t label[2] = u"A";
    EXPECT_EQ(DrawClearanceSectionProfiles(context.get(), &origin, label), 1);
    // Each section's label is centred on the mark before its line's start.
    std::vector<int32_t> got;
    for (const RecordedPrimitive &t : Of(DOFUNC_Text)) {
      // Headings and titles are longer than one character. One-character texts away from a start
      // mark are passed over by the distance test below.
      if (t.text.size() != 1) continue;
      for (int32_t i = 0; i < 10; ++i) {
        // The mark's centre lies two metres before the start, and a metre is 1e6 drawing units at
        // factor 1.
        const sPoint mark = At(lines[size_t(i)]->StartPt, -2e6, 0.3), centre = TextCentre(t);
        if (std::hypot(mark.x - centre.x, mark.y - centre.y) > 1e-6) continue;
        got.push_back(i);
        EXPECT_EQ(t.text[0], char16_t(u'A' + got.size() - 1));
      }
    }
    EXPECT_EQ(got, c.want);
    // The label moves on once per section drawn, so two sections starting from A leave C.
    EXPECT_EQ(label[0], char16_t(u'A' + c.want.size()));
  }
}

// ---- One section -------------------------------------------------------------------------------------

TEST_F(ClearanceReport, SectionLineMarksAndArrowsInPlan) {
  for (const Placement &pl : kPlacements) {
    for (bool broken : {false, true}) {
      PathClearanceData *d = MakeData(pl, 0.001);
      const double M = 1000.0;  // one metre at factor 0.001
      const double a = pl.heading - 1.2;
      PathClearanceGroundLine *g = AddLine(d, sPoint{pl.at.x - 9e3, pl.at.y + 4e3, 0.0}, a, 8000.0);
      g->StartVehicleFaceStation = 2000.0;
      // Equal face stations give one unbroken section line. Different ones leave a gap half a
      // metre wider than the vehicle at either side: here the pieces run from -1000 to 1500 and
      // from 5500 to 9000.
      g->EndVehicleFaceStation = broken ? 5000.0 : 2000.0;
      RecordedPrimitives().clear();
      sPoint origin{0.0, 0.0, 0.0};
      char16_t label[2] = u"C";
      DrawClearanceSectionProfile(context.get(), g, &origin, label);
      const auto lines = Of(DOFUNC_Polyline);
      ASSERT_GE(lines.size(), broken ? 4u : 3u);
      // Index of the first polyline after the section line's one or two pieces, which is the arrow
      // of the start mark.
      size_t k = 0;
      if (broken) {
        ExpectPoint(lines[0].points[0], At(g->StartPt, -M, a));
        ExpectPoint(lines[0].points[1], At(g->StartPt, 2000.0 - 0.5 * M, a));
        ExpectPoint(lines[1].points[0], At(g->StartPt, 5000.0 + 0.5 * M, a));
        ExpectPoint(lines[1].points[1], At(g->EndPt, M, a));
        k = 2;
      } else {
        ASSERT_EQ(lines[0].points.size(), 2u);
        ExpectPoint(lines[0].points[0], At(g->StartPt, -M, a));
        ExpectPoint(lines[0].points[1], At(g->EndPt, M, a));
        k = 1;
      }
      EXPECT_EQ(lines[0].colour, kYellow);
      // The start mark: circle of radius M, the five-point arrow pointing to the left, the label.
      const sPoint C = At(g->StartPt, -2.0 * M, a);
      const auto circles = Of(DOFUNC_Circle);
      ASSERT_FALSE(circles.empty());
      ExpectPoint(circles[0].centre, C);
      EXPECT_NEAR(circles[0].radius, M, kTol);
      ASSERT_EQ(lines[k].points.size(), 5u);
      // 1.414 is about the square root of 2, so the slanted sides from the tip to the base pass
      // about M from C and just touch the circle.
      const sPoint arrow[5] = {At(C, M, a), At(C, 1.414 * M, a), At(C, 1.414 * M, a + kPi / 2), At(C, -1.414 * M, a),
                               At(C, -M, a)};
      for (int32_t i = 0; i < 5; ++i) ExpectPoint(lines[k].points[size_t(i)], arrow[i]);
      const auto texts = Of(DOFUNC_Text);
      ASSERT_FALSE(texts.empty());
      EXPECT_EQ(texts[0].text, u"C");
      ExpectPoint(TextCentre(texts[0]), C);
      EXPECT_NEAR(texts[0].height, M, kTol);
      EXPECT_NEAR(texts[0].width, 0.7 * M, kTol);
      EXPECT_EQ(label[0], u'D');
      DropPathClearanceData(path);
    }
  }
}

// The surface vertex at -9900.0 counts as having no value and is left out, while -9899.9 is kept
// and becomes the lowest elevation. The surface stays one polyline across the omitted vertex.
TEST_F(ClearanceReport, ProfileViewLeavesOutNoValueVerticesAndSplitsBySegment) {
  PathClearanceData *d = MakeData();
  PathClearanceGroundLine *g = AddLine(d, sPoint{0, 0, 0}, 0.0, 30.0);
  AddProfile(&g->SurfaceProfile, {{0, 2, 0}, {10, -9900.0, 0}, {20, -9899.9, 0}, {30, 4, 0}});
  AddProfile(&g->VehicleBottomProfile, {{5, 3, 0}, {8, 3, 0}, {12, 3.5, 1}, {15, 3.5, 1}});
  RecordedPrimitives().clear();
  sPoint origin{100.0, 200.0, 0.0};
  // Drawing moves origin on, so the starting position is copied first. With label B there is no
  // title row to allow for.
  const sPoint start = origin, view{origin.x, origin.y + 0.75e6, 0.0};  // above the heading row
  char16_t label[2] = u"B";
  DrawClearanceSectionProfile(context.get(), g, &origin, label);
  // The lowest drawn elevation is -9899.9: every drawn y is view.y + (y - that).
  const double lo = -9899.9;
  std::vector<RecordedPrimitive> surface, bottom;
  for (const RecordedPrimitive &p : Of(DOFUNC_Polyline)) {
    if (p.colour == kGreen) surface.push_back(p);
    if (p.colour == kRed) bottom.push_back(p);
  }
  ASSERT_EQ(surface.size(), 1u);
  ASSERT_EQ(surface[0].points.size(), 3u);
  ExpectPoint(surface[0].points[0], sPoint{view.x + 0, view.y + 2 - lo, 0});
  ExpectPoint(surface[0].points[1], sPoint{view.x + 20, view.y + 0.0, 0});
  ExpectPoint(surface[0].points[2], sPoint{view.x + 30, view.y + 4 - lo, 0});
  ASSERT_EQ(bottom.size(), 2u);  // segments 0 and 1 drawn apart
  ExpectPoint(bottom[1].points[0], sPoint{view.x + 12, view.y + 3.5 - lo, 0});
  // The heading "Section B - B" sits at the first surface vertex; no title without "A".
  bool heading = false;
  for (const RecordedPrimitive &t : Of(DOFUNC_Text)) {
    EXPECT_EQ(t.text.find(u"Path"), std::u16string::npos);
    if (t.text == u"Section B - B") {
      heading = true;
      ExpectPoint(t.position, sPoint{start.x, start.y + 2 - lo, 0});
    }
  }
  EXPECT_TRUE(heading);
  EXPECT_EQ(label[0], u'C');
}

// Origin starts at 0, so origin.y after the call is the whole step: 750 + 750 + 3000 = 4500 with a
// title, 3750 without. A height of 5e7 is cut to 10000, giving 10750. Labels go from Z to a and
// stay at z.
TEST_F(ClearanceReport, TitleOnlyWithAAndTheOriginStepIsCut) {
  struct Case {
    char16_t label, next;
    double top;  // highest elevation (lowest is 0)
    double wantStep;
  };
  const double f = 0.001, M = 1000.0;
  const Case cases[] = {
      {u'A', u'B', 3000.0, 0.75 * M + 0.75 * M + 3000.0},  // title and heading rows, then the profile
      {u'Z', u'a', 3000.0, 0.75 * M + 3000.0},
      {u'z', u'z', 3000.0, 0.75 * M + 3000.0},
      {u'B', u'C', 5e7, 0.75 * M + 1e7 * f},                // cut to 10,000,000 f
  };
  for (const Case &c : cases) {
    PathClearanceData *d = MakeData(kPlacements[0], f);
    PathClearanceGroundLine *g = AddLine(d, sPoint{0, 0, 0}, 0.0, 30.0);
    AddProfile(&g->SurfaceProfile, {{0, 0, 0}, {30, c.top, 0}});
    // The expected steps count rows and profile height alone, with no share for the vehicle's
    // width.
    path->SpineVehicle->OverallWidth = 0.0;
    RecordedPrimitives().clear();
    sPoint origin{0.0, 0.0, 0.0};
    char16_t label[2] = {c.label, 0};
    DrawClearanceSectionProfile(context.get(), g, &origin, label);
    EXPECT_EQ(label[0], c.next);
    EXPECT_NEAR(origin.y, c.wantStep, 1e-6) << char(c.label);
    int32_t titles = 0;
    // rfind from position 0 can match at the start alone, so this is a test for the prefix.
    for (const RecordedPrimitive &t : Of(DOFUNC_Text))
      if (t.text.rfind(u"Path ", 0) == 0) {
        ++titles;
        EXPECT_EQ(t.position.y, 0.0);
        EXPECT_NEAR(t.height, 0.5 * M, kTol);
      }
    EXPECT_EQ(titles, c.label == u'A' ? 1 : 0);
  }
}

// The value is divided by the drawing factor and then by the unit's Factor: 500 / 0.001 / 1e6 =
// 0.5, shown as "0.5m". Without a unit the result is still in metres, 1250 giving "1.25", but has
// no suffix.
TEST_F(ClearanceReport, CalloutShowsTheValueInTheDrawingsUnit) {
  ScalingUnitDetails metre{};
  metre.UnitID = 12;
  metre.Factor = 1e6;
  struct Case {
    ScalingUnitDetails *unit;
    double least;  // drawing units at factor 0.001
    const char16_t *want;
  };
  const Case cases[] = {{&metre, 500.0, u"0.5m"}, {&metre, 2000.0, u"2m"}, {nullptr, 1250.0, u"1.25"}};
  for (const Case &c : cases) {
    PathClearanceData *d = MakeData(kPlacements[2], 0.001);
    gGlobals->TemplateDrawingSettings.ReportingUnits = c.unit;
    path->Header.Owner = nullptr;
    PathClearanceGroundLine *g = AddLine(d, sPoint{10, 10, 0}, 0.5, 8000.0);
    g->MinDistMaxDepth = c.least;
    g->StartVehicleFaceStation = 1000.0;
    g->EndVehicleFaceStation = 3000.0;
    // x is a station along the ground line, not a drawing coordinate; P below is the point at that
    // station.
    g->MinVehiclePoint = sPoint{2000.0, 0.0, 0.0};
    RecordedPrimitives().clear();
    EXPECT_EQ(DrawClearanceValueCallout(context.get(), g, kMagenta), 1);
    const auto texts = Of(DOFUNC_Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, c.want);
    EXPECT_EQ(texts[0].colour, kMagenta);
    // No neighbours: the callout goes back beyond the start face; marker at the least clearance point.
    const double M = 1000.0;
    const sPoint P = At(g->StartPt, 2000.0, 0.5);
    const double back = 0.5 + kPi;
    // From the start face at station 1000 the leader goes six metres back, to station -5000, and
    // then one metre to the right of the line's direction.
    const sPoint Q = At(At(At(g->StartPt, 1000.0, 0.5), 6 * M, back), M, back + kPi / 2);
    const auto circles = Of(DOFUNC_Circle);
    ASSERT_EQ(circles.size(), 2u);
    ExpectPoint(circles[0].centre, P);
    EXPECT_NEAR(circles[0].radius, M / 10, kTol);
    // The circle is sized by the number of characters: "0.5m" has four, so w is 1200 and the
    // radius 800. Its centre lies one radius beyond Q on the ray from P, so the circle passes
    // through Q.
    const double w = double(std::u16string(c.want).size()) * M * 0.3;
    const sPoint centre = At(Q, 2 * w / 3, std::atan2(Q.y - P.y, Q.x - P.x));
    ExpectPoint(circles[1].centre, centre);
    EXPECT_NEAR(circles[1].radius, 2 * w / 3, kTol);
    ExpectPoint(TextCentre(texts[0]), centre);
    // gGlobals outlives metre, so it must not go on pointing at it after the test.
    gGlobals->TemplateDrawingSettings.ReportingUnits = nullptr;
  }
}

}  // namespace
