// The 3D clearance check of library vehicles end to end: the units' bodies come from their own "Body"
// and "Elevation" shapes drawn by the real report module (a polyline side shape, or the library's
// default shape), the vehicle is driven straight over a level plane, a ramp and a crest at several
// headings far from the origin, and the smallest gap is checked against a reference written here: the
// underside parallel to the chord through the axles' ground contacts, at the shape's height above it.
#include "ReportPathFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_UNITS.h"
#include "drv/DRV_3DBody.h"
#include "drv/DRV_3DCHECK.h"
#include "drv/DRV_DWGCODE.h"
#include "drv/DRV_MAIN.h"
#include "inc/StructIDs.h"
#include "platform/win/WinMessageBox.h"
#include "rpt/RPT_clearance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// ---- The ground, in the path's own frame: s along the travel from the path's start, at any heading ------

enum class Ground { Plane, Ramp, Crest };
struct GroundSpec {
  Ground kind = Ground::Plane;
  sPoint origin{};
  double heading = 0.0;
  double z0 = 0.0;      // the height at the path's start
  double grade = 0.0;   // of the ramp, along the path
  double cross = 0.0;   // of the ramp, across the path (rising to the left of the travel)
  double at = 0.0, length = 0.0, height = 0.0;  // the crest: a cosine of height over length centred on s = at
};
GroundSpec gGround;

double AlongPath(double x, double y) {
  return (x - gGround.origin.x) * std::cos(gGround.heading) + (y - gGround.origin.y) * std::sin(gGround.heading);
}
double AcrossPath(double x, double y) {
  return -(x - gGround.origin.x) * std::sin(gGround.heading) + (y - gGround.origin.y) * std::cos(gGround.heading);
}
double GroundAt(double s, double across = 0.0) {
  switch (gGround.kind) {
    case Ground::Plane: return gGround.z0;
    case Ground::Ramp: return gGround.z0 + gGround.grade * s + gGround.cross * across;
    case Ground::Crest: {
      const double u = (s - gGround.at) / (gGround.length / 2);
      return gGround.z0 + (std::fabs(u) < 1.0 ? gGround.height * (1.0 + std::cos(kPi * u)) / 2 : 0.0);
    }
  }
  return 0.0;
}
double GroundZ(double x, double y) { return GroundAt(AlongPath(x, y), AcrossPath(x, y)); }

int32_t AtPoint(DrawingSettings *, MelbrinCadEntity *, int32_t, int32_t, sPoint *p, double *height, double offset, bool) {
  *height = GroundZ(p->x, p->y) + offset;
  return 1;
}
int32_t AtPline(DrawingSettings *, MelbrinCadEntity *, int32_t, sPLine *line, double offset, bool) {
  for (sPLineVertex *v = line->GetFirstVertex(); v; v = v->NextVertex()) v->Point.z = GroundZ(v->Point.x, v->Point.y) + offset;
  return 1;
}
int32_t Profile(MelbrinCadEntity *, int32_t, sPoint *start, sPoint *end, sPLine *profile) {
  for (int32_t k = 0; k < 60; ++k) {
    const double t = k / 59.0;
    const double x = start->x + t * (end->x - start->x), y = start->y + t * (end->y - start->y);
    profile->Add(x, y, GroundZ(x, y), 0.0, 0, nullptr);
  }
  return 1;
}
int32_t Profiles(MelbrinCadEntity *object, int32_t surface, PathClearanceGroundLine *first) {
  for (PathClearanceGroundLine *l = first; l; l = NextRecord(l)) {
    DropsPLineVertexList(&l->SurfaceCrossSection);
    Profile(object, surface, &l->StartPt, &l->EndPt, &l->SurfaceCrossSection);
  }
  return 1;
}

// A closed side outline from front x0 to rear x1 (metres from the unit's datum, rearwards), underside
// at bottom and top at top (metres above the unit's axle centre line, where a library's side shapes
// count their heights from).
std::vector<std::pair<double, double>> SideBox(double x0, double x1, double bottom, double top) {
  return {{x0, bottom}, {x1, bottom}, {x1, top}, {x0, top}, {x0, bottom}};
}

class LibraryClearanceTest : public ReportPathTest {
 protected:
  void SetUp() override {
    ReportPathTest::SetUp();
    ASSERT_EQ(InitialiseRPTModule(64, 1802, -70792, block_.get()), 1);
    GVSlot(block_.get(), SLOT_GetGroundElevationAtPoint) = reinterpret_cast<void *>(&AtPoint);
    GVSlot(block_.get(), SLOT_GetGroundElevationsAtsPline) = reinterpret_cast<void *>(&AtPline);
    GVSlot(block_.get(), SLOT_GetElevationProfileFromSurface) = reinterpret_cast<void *>(&Profile);
    GVSlot(block_.get(), SLOT_GetElevationProfilesFromSurface) = reinterpret_cast<void *>(&Profiles);
    block_->HostCapabilityBits = 1;
    EnableMessageBoxes();
    PlatformClearMessageBoxes();
    RecordedHostText::Lines().clear();
    metre_.UnitID = 12, metre_.Factor = 1e6;
    gGround = GroundSpec{};
  }
  void TearDown() override {
    block_->TemplateDrawingSettings.ReportingUnits = nullptr;
    ReportPathTest::TearDown();
  }

  // Gives every unit of t one "Elevation" group of the library's default shape (ReplaceShapes), turned
  // into the closed outline sides[u] when one is given.
  static void GiveElevations(TestVehicle &t, const std::vector<std::vector<std::pair<double, double>>> &sides) {
    for (size_t u = 0; u < t.units.size(); ++u) {
      ObjectMapEntry *group = nullptr, *shape = nullptr;
      ASSERT_EQ(ReplaceShapes(t.Entry(t.vehicle), t.Entry(t.units[u]), &group, &shape, -4), 1);
      if (u < sides.size() && !sides[u].empty()) ASSERT_EQ(MakeShapeALine(t, shape->General.ID, sides[u]), 1);
    }
  }

  // t's path in a metre drawing, from at along heading for points - 1 steps of step metres, with the
  // ground's frame at its start, its surface set and its default values accepted.
  PathHeader *&Drive(const TestVehicle &t, const sPoint &at, double heading, int32_t points, double step) {
    PathHeader *&p = MakePath(t);
    p->HostData.DBUnitToDwgDistanceFactor = 1e-6;
    PathSection *s = Place(p, Placement{at, heading});
    for (int32_t i = 1; i < points; ++i) {
      PathPoint *n = Step(p, s, step);
      for (int32_t u = 0; u <= PathUnitCount(p); ++u) Loc(n, u).Point = Along(Loc(n, u).Point, step, heading);
    }
    gGround.origin = at;
    gGround.heading = heading;
    p->HostData.SurfaceCADObjectID.Valid = 1;
    p->HostData.SurfaceFlags = 1;
    p->HostData.DrawingUnits = &metre_;
    // The path's drawing reports in metres (its own settings go with it; the block's are put back).
    (p->HostData.Settings ? p->HostData.Settings : &block_->TemplateDrawingSettings)->ReportingUnits = &metre_;
    for (int32_t u = 0; u < PathUnitCount(p); ++u)
      Unit(p, u).DefaultBodyAmountAboveCoupling = Unit(p, u).DefaultBodyAmountBelowCoupling = 0;
    p->Graphics.Flags |= 1u;
    p->Graphics.WarningSymbolAttributes.ReportFlags |= 1u;
    return p;
  }

  // The smallest MinDistMaxDepth over the lines that a bottom face reached (false: none did).
  static bool Smallest(PathHeader *p, double *least) {
    bool any = false;
    for (auto *l = static_cast<PathClearanceGroundLine *>(p->ClearanceData->GroundLines.Head); l; l = NextRecord(l)) {
      if (l->VehicleBottomProfile.Vertexes() < 2) continue;
      *least = any ? std::min(*least, l->MinDistMaxDepth) : l->MinDistMaxDepth;
      any = true;
    }
    return any;
  }
  static std::vector<PathClearanceUnitBody *> Bodies(PathHeader *p) {
    std::vector<PathClearanceUnitBody *> out;
    for (auto *b = static_cast<PathClearanceUnitBody *>(p->ClearanceData->UnitBodies.Head); b; b = NextRecord(b))
      out.push_back(b);
    return out;
  }
  // The lowest and highest corner z of body's faces of side.
  static std::pair<double, double> FaceHeights(const PathClearanceUnitBody *b, int16_t side) {
    double lo = 1e300, hi = -1e300;
    for (auto *f = static_cast<PathClearanceUnitBodyFace *>(b->Faces.Head); f; f = NextRecord(f))
      if (f->Side == side)
        for (const sPoint &c : f->FaceDefinition) lo = std::min(lo, c.z), hi = std::max(hi, c.z);
    return {lo, hi};
  }
  // A length as the run's message gives it: metres to two decimals, trailing zeros and point removed.
  static std::u16string Metres(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return std::u16string(s.begin(), s.end()) + u"m";
  }
  static bool Shown(const std::u16string &line) {
    const auto &lines = RecordedHostText::Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  ScalingUnitDetails metre_{};
  EntityAttribDetails attribute_{};
};

// ---- Bodies from the shapes -------------------------------------------------------------------------

TEST_F(LibraryClearanceTest, PolylineElevationsGiveEachUnitItsBoxOfFaces) {
  TestVehicle t = MakeTractorSemitrailer();
  GiveElevations(t, {SideBox(-1.0, 5.0, 0.45, 3.2), SideBox(-1.6, 12.0, 1.05, 4.0)});
  PathHeader *p = Drive(t, sPoint{0, 0, 0}, 0.0, 6, 0.5);
  ASSERT_EQ(CheckPathClearance(p, 0), 1);
  const std::vector<PathClearanceUnitBody *> bodies = Bodies(p);
  ASSERT_EQ(bodies.size(), 2u);
  // The last unit first; every body closed by front and rear, its underside and top where its side shape
  // puts them, its sides at its plan body's half width.
  const struct {
    double bottom, top, halfWidth;
  } expected[] = {{1.05, 4.0, 1.275}, {0.45, 3.2, 0.0}};
  for (size_t b = 0; b < 2; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(bodies[b]->UnitNo, int16_t(1 - b));
    const double axles = Unit(p, 1 - int32_t(b)).AxleCenterLine;
    EXPECT_GT(axles, 0.3);
    int32_t sides[7] = {};
    for (auto *f = static_cast<PathClearanceUnitBodyFace *>(bodies[b]->Faces.Head); f; f = NextRecord(f)) ++sides[f->Side];
    EXPECT_EQ(sides[1], 1);
    EXPECT_EQ(sides[2], 1);
    EXPECT_GE(sides[6], 1);
    EXPECT_EQ(sides[6], sides[5]);
    EXPECT_NEAR(FaceHeights(bodies[b], 6).first, expected[b].bottom + axles, 1e-9);
    EXPECT_NEAR(FaceHeights(bodies[b], 6).second, expected[b].bottom + axles, 1e-9);
    EXPECT_NEAR(FaceHeights(bodies[b], 5).second, expected[b].top + axles, 1e-9);
    if (expected[b].halfWidth > 0)
      for (auto *f = static_cast<PathClearanceUnitBodyFace *>(bodies[b]->Faces.Head); f; f = NextRecord(f))
        if (f->Side == 3) EXPECT_NEAR(f->FaceDefinition[0].y, expected[b].halfWidth, 1e-9);
  }
}

// ---- Plane, ramp and crest against the reference -------------------------------------------------------

// The reference gap of a single unit at the lines of path p (one per point, square to the path through the
// unit's location): for each placement, the underside lies bottom above the chord from the front axle's
// ground contact to the rear axles' mean contact, measured square to that chord; its height over each line
// of the placement's body span less the ground there. The smallest over every line and placement.
double ChordReference(PathHeader *p, double bottom, double bodyFront, double bodyRear) {
  const SpineUnit &u = SpineVehicleUnits(p->SpineVehicle)[0];
  std::vector<double> lines;
  for (auto *q = static_cast<PathPoint *>(p->Points.Head); q; q = NextRecord(q))
    lines.push_back(AlongPath(PathPointUnits(q)[0].Point.x, PathPointUnits(q)[0].Point.y));
  // Axle offsets from the unit's location, rearwards.
  const double front = u.FrontAxles[1].Offset.x;
  std::vector<double> rear;
  for (int32_t i = 1; i <= u.TotalAxlesRear; ++i) rear.push_back(u.RearAxles[i].Offset.x);
  double least = 1e300;
  for (double s : lines) {  // the placement: its location at s, the unit pointing back along -s
    const double sf = s - front;
    double zr = 0.0, cr = 0.0;
    for (double r : rear) zr += GroundAt(s - r) / rear.size(), cr += (s - r) / rear.size();
    const double zf = GroundAt(sf), slope = (zf - zr) / (sf - cr);
    const double lift = bottom * std::sqrt(1 + slope * slope);
    for (double l : lines) {
      if (l > s - bodyFront || l < s - bodyRear) continue;
      least = std::min(least, zf + slope * (l - sf) + lift - GroundAt(l));
    }
  }
  return least;
}

TEST_F(LibraryClearanceTest, CarOverPlaneRampAndCrestGivesTheChordsGap) {
  TestVehicle t = MakeCar();
  // The car's body: 0.9 m ahead of its front axle to 3.7 m behind it.
  GiveElevations(t, {SideBox(-0.9, 3.7, 0.0, 1.1)});
  const struct {
    sPoint at;
    double heading;
  } places[] = {{{0, 0, 0}, 0.0}, {{4.1e5, -2.7e5, 0}, kPi}, {{-6.3e5, 8.8e5, 0}, 2.21}};
  for (const auto &place : places) {
    for (Ground kind : {Ground::Plane, Ground::Ramp, Ground::Crest}) {
      SCOPED_TRACE(::testing::Message() << "heading " << place.heading << " ground " << int(kind));
      gGround.kind = kind;
      gGround.z0 = 37.5;
      gGround.grade = 0.08;
      gGround.at = 10.0, gGround.length = 6.0, gGround.height = 0.35;
      PathHeader *&p = Drive(t, place.at, place.heading, 81, 0.25);
      const double bottom = Unit(p, 0).AxleCenterLine;  // the underside at the axles' height
      RecordedHostText::Lines().clear();
      ASSERT_EQ(CheckPathClearance(p, 0), 1);
      double least = 0.0;
      ASSERT_TRUE(Smallest(p, &least));
      if (kind == Ground::Plane) EXPECT_NEAR(least, bottom, 1e-6) << "level ground: the shape's underside height";
      // Along a ramp the underside is bottom above it square to it: its vertical gap is bottom / cos(a).
      if (kind == Ground::Ramp) EXPECT_NEAR(least, bottom * std::sqrt(1 + 0.08 * 0.08), 1e-6);
      const double reference = ChordReference(p, bottom, -0.9, 3.7);
      EXPECT_NEAR(least, reference, 0.003);
      if (kind == Ground::Crest) EXPECT_LT(least, bottom - 0.05) << "the crest rises between the axles";
      EXPECT_TRUE(Shown(u"Minimum gap found between the body and the ground was " + Metres(least)));
      DropPath(&p);
    }
  }
}

TEST_F(LibraryClearanceTest, ArticulatedOverPlaneAndRampGivesTheLowerUnderside) {
  TestVehicle t = MakeTractorSemitrailer();
  GiveElevations(t, {SideBox(-1.0, 5.0, 0.52, 3.2), SideBox(-1.6, 12.0, 0.61, 4.0)});
  for (double grade : {0.0, 0.06, -0.05}) {
    SCOPED_TRACE(grade);
    gGround.kind = grade == 0.0 ? Ground::Plane : Ground::Ramp;
    gGround.z0 = -12.0;
    gGround.grade = grade;
    PathHeader *&p = Drive(t, sPoint{-2.2e5, 3.1e5, 0}, -kPi / 2 + grade, 41, 0.5);
    ASSERT_EQ(CheckPathClearance(p, 0), 1);
    double least = 0.0;
    ASSERT_TRUE(Smallest(p, &least));
    // The tractor's underside is the lower one, square to the ramp.
    ASSERT_LT(0.52 + Unit(p, 0).AxleCenterLine, 0.61 + Unit(p, 1).AxleCenterLine);
    EXPECT_NEAR(least, (0.52 + Unit(p, 0).AxleCenterLine) * std::sqrt(1 + grade * grade), 1e-6);
    DropPath(&p);
  }
}

TEST_F(LibraryClearanceTest, DefaultElevationShapesGiveTheUnitsHeightData) {
  for (bool articulated : {false, true}) {
    SCOPED_TRACE(articulated);
    TestVehicle t = articulated ? MakeTractorSemitrailer() : MakeCar();
    GiveElevations(t, {});
    // The units' overall heights and ground clearances as a user reviews them (micrometres).
    const int32_t heights[][2] = {{3900000, 380000}, {4000000, 1150000}};
    for (size_t u = 0; u < t.units.size(); ++u) {
      t.RowOf<::Unit>(t.units[u])->OverallHeight = heights[u][0];
      t.RowOf<::Unit>(t.units[u])->GroundClearance = heights[u][1];
    }
    PathHeader *&p = Drive(t, sPoint{5.5e5, 5.5e5, 0}, 0.4, 21, 0.5);
    gGround.z0 = 3.0;
    ASSERT_EQ(CheckPathClearance(p, 0), 1);
    // Each body spans the unit's body from its ground clearance to its overall height; on level ground the
    // gap is the lower ground clearance.
    const std::vector<PathClearanceUnitBody *> bodies = Bodies(p);
    ASSERT_EQ(bodies.size(), t.units.size());
    for (PathClearanceUnitBody *b : bodies) {
      SCOPED_TRACE(b->UnitNo);
      EXPECT_NEAR(FaceHeights(b, 6).first, heights[b->UnitNo][1] * 1e-6, 1e-9);
      EXPECT_NEAR(FaceHeights(b, 6).second, heights[b->UnitNo][1] * 1e-6, 1e-9);
      EXPECT_NEAR(FaceHeights(b, 5).second, heights[b->UnitNo][0] * 1e-6, 1e-9);
    }
    double least = 0.0;
    ASSERT_TRUE(Smallest(p, &least));
    EXPECT_NEAR(least, 0.38, 1e-6);
    DropPath(&p);
  }
}

// A check that measured nothing answers failure and says so: units without side shapes, or with the
// default side shape but no height data, get bodies without faces ("Analysis failed to produce results");
// without the report module no body is built at all ("Analysis aborted").
TEST_F(LibraryClearanceTest, ACheckThatMeasuresNothingFails) {
  for (bool defaults : {false, true}) {
    TestVehicle t = MakeTractorSemitrailer();
    if (defaults) GiveElevations(t, {});
    PathHeader *&p = Drive(t, sPoint{0, 0, 0}, 1.0, 11, 0.5);
    RecordedHostText::Lines().clear();
    EXPECT_EQ(CheckPathClearance(p, 0), -1);
    EXPECT_TRUE(Shown(u"Analysis failed to produce results"));
    EXPECT_EQ(Bodies(p).size(), 2u);
    for (PathClearanceUnitBody *b : Bodies(p)) EXPECT_EQ(CountLListElements(&b->Faces), 0);
    DropPath(&p);
  }
  RecordedHostText::Lines().clear();
  {
    TestVehicle t = MakeCar();
    GiveElevations(t, {SideBox(-0.9, 3.7, 0.3, 1.4)});
    PathHeader *&p = Drive(t, sPoint{0, 0, 0}, 1.0, 11, 0.5);
    GVSlot(block_.get(), SLOT_GetShapeOutLine) = nullptr;
    EXPECT_EQ(CheckPathClearance(p, 0), -1);
    EXPECT_TRUE(Shown(u"Analysis aborted"));
    EXPECT_FALSE(Shown(u"Analysis failed to produce results"));
    DropPath(&p);
  }
}

// The clearance report of a grounding run draws no band without extent.
TEST_F(LibraryClearanceTest, TheReportOfAGroundingRunHoldsNoPointLikeBands) {
  TestVehicle t = MakeTractorSemitrailer();
  // A semitrailer whose underside is 0.2 m above the ground: the crest grounds it between its axles.
  GiveElevations(t, {SideBox(-1.0, 5.0, 0.35, 3.2), SideBox(-1.6, 12.0, -0.25, 3.0)});
  gGround.kind = Ground::Crest;
  gGround.at = 20.0, gGround.length = 10.0, gGround.height = 0.6;
  PathHeader *&p = Drive(t, sPoint{1.2e5, -3.4e5, 0}, 2.0, 161, 0.25);
  ASSERT_EQ(CheckPathClearance(p, 0), 1);
  double least = 0.0;
  ASSERT_TRUE(Smallest(p, &least));
  EXPECT_LT(least, 0.0) << "the semitrailer grounds on the crest";
  context->CurrentObject = p;
  context->Attributes = &attribute_;
  RecordedPrimitives().clear();
  ASSERT_EQ(DrawClearanceContourBands(context.get()), 1);
  int32_t bands = 0;
  for (const RecordedPrimitive &r : RecordedPrimitives()) {
    if (r.kind != DOFUNC_Polyline) continue;
    ++bands;
    ASSERT_EQ(r.points.size(), 2u);
    EXPECT_GT(std::hypot(r.points[1].x - r.points[0].x, r.points[1].y - r.points[0].y), 1e-6) << "band " << bands;
  }
  EXPECT_GT(bands, 10);
}

// ---- Planes of any grade and fall, against the plane's own geometry ---------------------------------------

// Every unit stands on its wheels on the plane, so that an underside h above the plane of its wheel
// contacts is h above the ground, square to it: the vertical gap between the two parallel planes is
// h sqrt(1 + g^2), g the plane's whole grade, whichever way the vehicle is driven over it.
// Single and dual tyres, one and two units, up and down, at several headings far from the origin.
TEST_F(LibraryClearanceTest, OnAPlaneEveryUndersideIsItsHeightAboveTheGround) {
  struct Case {
    const char *name;
    TestVehicle (*make)();
    std::vector<double> heights;                    // above the plane of the wheel contacts, per unit
    std::vector<std::pair<double, double>> bodies;  // per unit, from its datum rearwards
  };
  const Case cases[] = {{"bus", &MakeBus, {0.5}, {{-2.7, 9.3}}},
                        {"car", &MakeCar, {0.5}, {{-0.9, 3.7}}},
                        {"tractor-semitrailer", &MakeTractorSemitrailer, {0.62, 0.55}, {{-1.0, 5.0}, {-1.6, 12.0}}}};
  const struct {
    double along, across;
  } planes[] = {{0.25, 0.0}, {-0.25, 0.0}, {0.15, 0.0}, {-0.15, 0.0}, {0.08, 0.0}, {-0.08, 0.0},
                {0.0, 0.2},  {0.0, -0.12}, {0.17, 0.17}, {-0.21, 0.09}, {0.06, -0.14}};
  const struct {
    sPoint at;
    double heading;
  } places[] = {{{0, 0, 0}, 0.0}, {{4.1e5, -2.7e5, 0}, kPi}, {{-6.3e5, 8.8e5, 0}, 2.21}, {{2.5e5, 6.4e5, 0}, -1.3}};
  for (const Case &c : cases) {
    TestVehicle t = c.make();
    std::vector<std::vector<std::pair<double, double>>> sides;
    {
      // Side shapes count their heights from the unit's axle centre line.
      PathHeader *&probe = Drive(t, sPoint{0, 0, 0}, 0.0, 2, 0.25);
      for (size_t u = 0; u < c.heights.size(); ++u) {
        const double r = Unit(probe, int32_t(u)).AxleCenterLine;
        sides.push_back(SideBox(c.bodies[u].first, c.bodies[u].second, c.heights[u] - r, 3.0));
      }
      DropPath(&probe);
    }
    GiveElevations(t, sides);
    for (const auto &place : places) {
      for (const auto &plane : planes) {
        SCOPED_TRACE(::testing::Message() << c.name << " heading " << place.heading << " grade " << plane.along << " across "
                                          << plane.across);
        gGround = GroundSpec{};
        gGround.kind = Ground::Ramp;
        gGround.z0 = -23.0;
        gGround.grade = plane.along, gGround.cross = plane.across;
        PathHeader *&p = Drive(t, place.at, place.heading, 31, 0.5);
        ASSERT_EQ(CheckPathClearance(p, 0), 1);
        double least = 0.0;
        ASSERT_TRUE(Smallest(p, &least));
        const double h = *std::min_element(c.heights.begin(), c.heights.end());
        const double g2 = plane.along * plane.along + plane.across * plane.across;
        EXPECT_NEAR(least, h * std::sqrt(1 + g2), 1e-6);
        DropPath(&p);
      }
    }
  }
}

// ---- Over a hump: the least gap between the steps -------------------------------------------------------

// The reference of a vehicle driven straight over the crest (the ground varies along the travel only),
// from its units' own figures: at every place s of the first unit's location, continuously along the
// path, each unit stands on its wheel contacts: under its axles pitched by its first reading of the ground
// (the ground at its location and an axle offset back, then at the plan distance that keeps that offset
// along the slope), its ground through the mean of its front contacts and the mean of its rear ones (a
// later unit: through its coupling, at the height of the unit before's ground there, and the mean of its
// rear contacts). Each underside lies its height above its unit's ground; the gap at a station t is its
// height over t less the ground there. The least over every place and every station of the path (where
// the path's own lines lie), by fine steps and golden sections.
double HumpReference(PathHeader *p, double s0, double s1, const std::vector<double> &heights) {
  const int32_t units = int32_t(heights.size());
  struct Pose {
    double s, slope, z;  // the unit's location (along the travel), its slope and its height
  };
  auto groundOf = [&](const std::vector<double> &offsets, double s, double first, double *z, double *x) {
    *z = *x = 0.0;
    for (double o : offsets) *z += GroundAt(s - o * std::cos(first)) / offsets.size(), *x += o * std::cos(first) / offsets.size();
  };
  auto poses = [&](double s) {
    std::vector<Pose> out;
    double carried = 0.0;
    for (int32_t u = 0; u < units; ++u) {
      const SpineUnit &unit = SpineVehicleUnits(p->SpineVehicle)[u];
      const double L = unit.EFAxleOffset, z = GroundAt(s), d = z - GroundAt(s - L);
      const double back = std::sqrt(L * L - d * d);
      const double first = std::atan2(z - GroundAt(s - back), back);
      std::vector<double> front, rear;
      for (int32_t i = 1; i <= unit.TotalAxlesFront; ++i) front.push_back(unit.FrontAxles[i].Offset.x);
      for (int32_t i = 1; i <= unit.TotalAxlesRear; ++i) rear.push_back(unit.RearAxles[i].Offset.x);
      double zr = 0.0, xr = 0.0;
      groundOf(rear, s, first, &zr, &xr);
      Pose pose{s, 0.0, carried};
      if (u == 0) {
        double zf = 0.0, xf = 0.0;
        groundOf(front, s, first, &zf, &xf);
        pose.slope = std::atan2(zf - zr, xr - xf);
        pose.z = zf + std::tan(pose.slope) * xf;
      } else {
        pose.slope = std::atan2(carried - zr, xr);
      }
      out.push_back(pose);
      carried = pose.z - std::tan(pose.slope) * unit.RearCouplingOffset;
      s -= unit.RearCouplingOffset;
    }
    return out;
  };
  // The least of f over [a, b] by golden sections (f having one least value there).
  auto golden = [](double a, double b, auto &&f) {
    for (int32_t i = 0; i < 40; ++i) {
      const double c = b - 0.618034 * (b - a), d = a + 0.618034 * (b - a);
      if (f(c) <= f(d)) b = d;
      else a = c;
    }
    return f((a + b) / 2);
  };
  auto leastOfPlace = [&](double s) {
    const std::vector<Pose> placed = poses(s);
    double least = 1e300;
    for (int32_t u = 0; u < units; ++u) {
      const Pose &q = placed[size_t(u)];
      const double h = heights[size_t(u)], c = std::cos(q.slope), sn = std::sin(q.slope);
      const double front = SpineVehicleUnits(p->SpineVehicle)[u].BodyMinX, rear = SpineVehicleUnits(p->SpineVehicle)[u].BodyMaxX;
      // The underside point x back along the unit over the station t.
      auto gap = [&](double t) {
        const double x = (q.s - t - h * sn) / c;
        if (x < front || x > rear || t < s0 || t > s1) return 1e300;
        return q.z - x * sn + h * c - GroundAt(t);
      };
      double best = 1e300, at = q.s;
      for (double t = q.s - rear - 0.5; t <= q.s - front + 0.5; t += 0.01)
        if (gap(t) < best) best = gap(t), at = t;
      least = std::min({least, best, golden(at - 0.01, at + 0.01, gap)});
    }
    return least;
  };
  double least = 1e300, at = s0;
  for (double s = s0; s <= s1; s += 0.02) {
    const double g = leastOfPlace(s);
    if (g < least) least = g, at = s;
  }
  return std::min(least, golden(std::max(s0, at - 0.02), std::min(s1, at + 0.02), leastOfPlace));
}

// Over a hump the least gap lies where the crest comes between two of the path's steps and between two of
// its lines: the check finds it there, to a tenth of a millimetre of the reference, and reports it, a
// grounding between the steps as a grounding. Car and bus with polyline side shapes, the
// tractor-semitrailer with the library's default shapes, steps of 0.25 and 0.5 m, crests of several
// lengths, at several headings far from the origin.
TEST_F(LibraryClearanceTest, OverAHumpTheLeastGapBetweenTheStepsIsFound) {
  struct Case {
    const char *name;
    TestVehicle (*make)();
    std::vector<double> heights;  // each underside above its unit's wheel contacts
    double length;                // of the crest, 0.5 m high
    double step, path;            // of the path, from 15 m before the crest
  };
  const Case cases[] = {{"car", &MakeCar, {0.30}, 8.0, 0.25, 30.0},
                        {"car grounding", &MakeCar, {0.14}, 8.0, 0.25, 30.0},
                        {"car", &MakeCar, {0.25}, 6.0, 0.5, 30.0},
                        {"bus", &MakeBus, {0.45}, 14.0, 0.25, 30.0},
                        {"bus grounding", &MakeBus, {0.36}, 14.0, 0.5, 30.0},
                        {"tractor-semitrailer grounding", &MakeTractorSemitrailer, {0.38, 0.507}, 4.0, 0.25, 35.0},
                        {"tractor-semitrailer", &MakeTractorSemitrailer, {0.38, 0.6}, 4.0, 0.5, 35.0}};
  const struct {
    sPoint at;
    double heading;
  } places[] = {{{3.3e5, -1.2e5, 0}, 0.7}, {{-5.1e5, 2.6e5, 0}, kPi}, {{0, 0, 0}, -2.4}};
  for (const Case &c : cases) {
    TestVehicle t = c.make();
    if (t.units.size() == 1) {
      // A side box, counted from the axle centre line as the library's side shapes are.
      PathHeader *&probe = Drive(t, sPoint{0, 0, 0}, 0.0, 2, 0.25);
      const SpineUnit unit = Unit(probe, 0);
      DropPath(&probe);
      GiveElevations(t, {SideBox(unit.BodyMinX, unit.BodyMaxX, c.heights[0] - unit.AxleCenterLine, 2.0)});
    } else {
      // The default shape: the units' ground clearances and heights as a user reviews them (micrometres).
      GiveElevations(t, {});
      for (size_t u = 0; u < t.units.size(); ++u) {
        t.RowOf<::Unit>(t.units[u])->OverallHeight = 4000000;
        t.RowOf<::Unit>(t.units[u])->GroundClearance = int32_t(std::lround(c.heights[u] * 1e6));
      }
    }
    for (const auto &place : places) {
      SCOPED_TRACE(::testing::Message() << c.name << " step " << c.step << " heading " << place.heading);
      gGround = GroundSpec{};
      gGround.kind = Ground::Crest;
      // The crest half way between two steps.
      gGround.z0 = 4.0, gGround.at = 15.0 + c.step / 2, gGround.length = c.length, gGround.height = 0.5;
      PathHeader *&p = Drive(t, place.at, place.heading, int32_t(c.path / c.step) + 1, c.step);
      RecordedHostText::Lines().clear();
      ASSERT_EQ(CheckPathClearance(p, 0), 1);
      double least = 0.0;
      ASSERT_TRUE(Smallest(p, &least));
      const double reference = HumpReference(p, 0.0, c.path, c.heights);
      EXPECT_NEAR(least, reference, 1e-4);
      // The lines the check added lie between the points' own, in the order of the travel.
      std::vector<double> crossings;
      for (auto *l = static_cast<PathClearanceGroundLine *>(p->ClearanceData->GroundLines.Head); l; l = NextRecord(l)) {
        const sPoint at = Along(l->StartPt, l->PathLineStation, l->Angle);
        crossings.push_back(AlongPath(at.x, at.y));
      }
      EXPECT_GT(crossings.size(), size_t(CountLListElements(&p->Points)));
      EXPECT_EQ(std::adjacent_find(crossings.begin(), crossings.end(), [](double a, double b) { return b <= a; }),
                crossings.end());
      if (reference < -2e-3) {
        EXPECT_TRUE(Shown(u"Deepest ground penetration found was " + Metres(-least)));
      } else if (reference > 2e-3) {
        EXPECT_TRUE(Shown(u"Minimum gap found between the body and the ground was " + Metres(least)));
      }
      DropPath(&p);
    }
  }
}

}  // namespace
