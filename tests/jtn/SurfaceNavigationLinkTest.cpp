// The roundel elevation model against a reference that integrates the piecewise falls outwards from the
// centre, the low point and arm grades from a stand-in ground, the levels of an arm's tagged elevation
// line, the visibility navigation over checks on two arms, and the engine side of the capacity
// link with the user-interface data link replaced by a recording double.
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"

#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_TEXT.h"
#include "general/GEN_FILES.h"
#include "jtn/JTN_ArcadyLink.h"
#include "jtn/JTN_Commands.h"
#include "jtn/JTN_Elevations.h"
#include "platform/win/WinClock.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinString.h"
#include "viz/VIZ_MAIN.h"
#include "viz/VIZ_Memory.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// The ground tests compare found directions with whole numbers of degrees times this factor,
// because the direction search samples the ground once per degree.
constexpr double kDegree = GEN_PI / 180.0;

// ---- The elevation model ----

// The surface of the brief's figure in a metre drawing (1 m = 1 drawing unit): island 30, apron 2, one
// 5 m lane, kerb offset 0.5, centre 100; falls 0.02 (apron), 0.01 (apron to crown), 0.03 (crown to
// kerb), one crown line half way across the carriageway.
struct SurfaceFigure {
  // interCrown has an effect only when crownFlags asks for two crown lines; with one line, or
  // none, no ring uses it.
  double centre = 100.0, apron = 0.02, apronToCrown = 0.01, interCrown = 0.0, crownToKerb = 0.03;
  // Bit 1 switches the crown lines on, bit 4 adds the second one and bit 8 cancels both, whatever
  // the other bits say.
  uint32_t crownFlags = 1;
  // Both are fractions of the 5 m lane measured from the apron's outer edge, so 0.5 puts the crown
  // at 17 + 2.5 = 19.5 m from the centre.
  double primary = 0.5, secondary = 0.0;
};

// The reference level: the centre level less the integral, from the island edge out to r, of the fall of
// each ring (apron, inner crown ring, outer crown ring, crown to kerb; nothing beyond the kerb).
double ReferenceLevel(const SurfaceFigure &s, double r) {
  // These radii repeat the plan built in Figure: half the 30 m island, the 2 m apron, the 5 m
  // lane, and 15 + 2 + 5 + 0.5 = 22.5 for the kerb. Changing the plan there means changing them
  // here as well.
  const double ri = 15.0, w = 2.0, ring = 5.0, kerb = 22.5;
  struct Ring {
    double from, to, fall;
  };
  std::vector<Ring> rings{{ri, ri + w, s.apron}};
  double edge = ri + w;
  // Without a usable crown line no ring is added here, and the whole width from the apron at 17 m
  // to the kerb takes crownToKerb.
  if ((s.crownFlags & 1) && !(s.crownFlags & 8)) {
    // With two lines the secondary one is the inner. Fractions 0.2 and 0.6 give 17 to 18 m at
    // apronToCrown, 18 to 20 m at interCrown, and leave 20 to 22.5 m for crownToKerb.
    if ((s.crownFlags & 12) == 4) {
      rings.push_back({edge, edge + ring * s.secondary, s.apronToCrown});
      rings.push_back({edge + ring * s.secondary, edge + ring * s.primary, s.interCrown});
      edge += ring * s.primary;
    } else {
      rings.push_back({edge, edge + ring * s.primary, s.apronToCrown});
      edge += ring * s.primary;
    }
  }
  // edge has moved out to the outermost crown line by now, so this last ring closes the gap to the
  // kerb and the rings cover 15 to 22.5 m without overlap.
  rings.push_back({edge, kerb, s.crownToKerb});
  double level = s.centre;
  // A ring counts only as far as r reaches into it. For r = 21 in the default figure the drops are
  // 2 x 0.02, 2.5 x 0.01 and 1.5 x 0.03, together 0.11, so the level is 99.89. Inside the island
  // no ring is reached and the centre level comes back.
  for (const Ring &g : rings)
    if (r > g.from) level -= (std::min(r, g.to) - g.from) * g.fall;
  return level;
}

// Builds the roundabout that ReferenceLevel describes and reads engine levels from it by polar
// position, so engine and reference can be compared at the same radius.
class RoundelElevationTest : public JunctionTest {
 protected:
  // The default centre lies far from the origin, so a level worked out from absolute coordinates
  // instead of offsets from the centre would come out wrong. A test that needs arms passes their
  // bearings.
  JunctionRoundabout *Figure(const SurfaceFigure &s, const sPoint &centre = {5.0e5, -2.0e5, 0.0},
                             std::vector<double> bearings = {}) {
    RoundaboutPlan plan;
    plan.factor = 1e-6;
    plan.centre = centre;
    plan.islandDiameter = 30.0;
    plan.apron = 2.0;
    plan.insideOffset = 0.0;
    plan.laneWidths = {5.0};
    plan.curbOffset = 0.5;
    plan.bearings = std::move(bearings);
    JunctionRoundabout *r = NewRoundabout(plan);
    JunctionSurfaceConstruction &c = r->SurfaceConstruction;
    // This assigns the flags instead of adding to them, so a new figure has no overall crossfall
    // and neither its centre level nor its direction is fixed. Tests add those bits afterwards.
    c.Flags = SURFACE_ElevationsUsed;
    c.ElevationAtCenter = s.centre;
    c.ApronCrossfall = s.apron;
    c.ApronToCrownCrossfall = s.apronToCrown;
    c.InterCrownCrossfall = s.interCrown;
    c.CrownToICDCrossfall = s.crownToKerb;
    r->CrownLines.Flags = s.crownFlags;
    r->CrownLines.Primary.Fraction = s.primary;
    r->CrownLines.Secondary.Fraction = s.secondary;
    return r;
  }
  // The angle is measured about the roundabout's own location, so callers give radius and
  // direction and never deal with drawing coordinates.
  static double LevelAt(JunctionRoundabout *r, double radius, double angle) {
    const sPoint p = Along(r->Location, radius, angle);
    return CalcElevationOnRoundelPoint(r, &p, 0);
  }
};

TEST_F(RoundelElevationTest, TheBriefsFigureAtItsRadii) {
  JunctionRoundabout *r = Figure(SurfaceFigure{});
  const struct {
    double radius, level;
  } cases[] = {{0.0, 100.0}, {10.0, 100.0}, {16.0, 99.98}, {21.0, 99.89}, {22.5, 99.845}, {30.0, 99.845}};
  // Without an overall crossfall the level depends on the radius alone, so each radius must give
  // the same level at all four angles. The last row, at 30 m, holds the kerb level of 99.845.
  for (const auto &c : cases)
    for (double angle : {0.0, 1.0, GEN_PI, -2.5}) EXPECT_NEAR(LevelAt(r, c.radius, angle), c.level, 1e-9) << c.radius;
  // Clearing the flags takes away SURFACE_ElevationsUsed. The result is then exactly 0.0 and not
  // the centre level, so a caller can't tell it from a real level of zero.
  r->SurfaceConstruction.Flags = 0;
  EXPECT_EQ(LevelAt(r, 21.0, 0.0), 0.0) << "elevations off";
  const sPoint p = r->Location;
  EXPECT_EQ(CalcElevationOnRoundelPoint(r, nullptr, 0), 0.0);
  // A valid junction of another type gets the same 0.0 answer as a null point. It is made directly
  // with CreateJunction, so the test drops it itself.
  Junction *crossroads = nullptr;
  ASSERT_EQ(CreateJunction(0, nullptr, &crossroads, JUNCTION_Intersection, nullptr), 1);
  EXPECT_EQ(CalcElevationOnRoundelPoint(crossroads, &p, 0), 0.0);
  DropJunction(&crossroads);
}

TEST_F(RoundelElevationTest, CrownLineVariantsAgainstTheReference) {
  // The flags combine the bits explained at SurfaceFigure: 5 is 1 + 4 for two lines, 9 is 1 + 8,
  // and 13 is 1 + 4 + 8, where bit 8 must win even though both fractions are set.
  const struct {
    const char *name;
    uint32_t flags;
    double primary, secondary, interCrown;
  } cases[] = {{"one crown line", 1, 0.5, 0.0, 0.0},
               {"two crown lines", 5, 0.6, 0.2, 0.02},
               {"fixed two thirds: no crown terms", 9, 0.5, 0.0, 0.0},
               {"crown lines not used", 0, 0.5, 0.0, 0.0},
               {"bit 8 with two lines", 13, 0.6, 0.2, 0.02}};
  for (const auto &c : cases) {
    SurfaceFigure s;
    s.crownFlags = c.flags;
    s.primary = c.primary;
    s.secondary = c.secondary;
    s.interCrown = c.interCrown;
    JunctionRoundabout *r = Figure(s);
    // A step of 0.25 is exact in binary, so the walk lands precisely on the ring edges at 15, 17,
    // 19.5 and 22.5 m, where a wrong comparison would show, and it goes on past the kerb to 26 m.
    for (double radius = 0.0; radius <= 26.0; radius += 0.25)
      EXPECT_NEAR(LevelAt(r, radius, 0.7), ReferenceLevel(s, radius), 1e-9) << c.name << " r " << radius;
  }
}

// The overall crossfall adds a tilted plane to the ring falls: the level drops by crossfall x
// radius x cosine of the angle between the point and the fall direction. At 20 m the rings alone
// give 99.92, and the plane moves that by at most 20 x 0.02 = 0.4 either way.
TEST_F(RoundelElevationTest, OverallCrossfallTurnsWithPointAndDirection) {
  for (const sPoint centre : {sPoint{0.0, 0.0, 0.0}, sPoint{-7.0e5, 3.0e5, 0.0}}) {
    JunctionRoundabout *r = Figure(SurfaceFigure{}, centre);
    JunctionSurfaceConstruction &c = r->SurfaceConstruction;
    c.Flags |= SURFACE_OverallCrossfall;
    c.Crossfall = 0.02;
    // The turns include a negative one and one beyond half a circle, so the result may not depend
    // on the direction being brought into a fixed range first.
    for (double turn : {0.0, 0.4, GEN_HALF_PI, GEN_PI, 4.0, -1.3}) {
      c.CrossfallDirection = turn;
      EXPECT_NEAR(LevelAt(r, 20.0, turn), 99.52, 1e-9) << "downhill, turn " << turn;
      EXPECT_NEAR(LevelAt(r, 20.0, turn + GEN_PI), 100.32, 1e-9) << "uphill, turn " << turn;
      EXPECT_NEAR(LevelAt(r, 20.0, turn + GEN_HALF_PI), 99.92, 1e-9) << "across, turn " << turn;
      EXPECT_NEAR(LevelAt(r, 10.0, turn), 99.8, 1e-9) << "inside the island only the overall fall";
    }
    // At the centre the plane has no lever, so the direction left over from the last turn must not
    // matter.
    EXPECT_NEAR(LevelAt(r, 0.0, 0.0), 100.0, 1e-12);
  }
}

// ---- The stand-in ground ----

struct Ground {
  // Writes the ground level at a point and returns true, or returns false where the surface has no
  // level. An empty function means there is no ground anywhere.
  std::function<bool(const sPoint &, double *)> level;
  int32_t samples = 0;
  // Each profile query adds one entry to both lists, so their size also tells how often the
  // profile was asked.
  std::vector<sPoint> profilePoints, profileTargets;
  double profileLevel = 0.0, profileGrade = 0.0;

  // The engine calls the ground through plain function pointers that carry no object, so the state
  // has to sit in one shared instance that both callbacks can reach.
  static Ground &Get() {
    static Ground g;
    return g;
  }
  // Answers 1 for a hit and -1 for a miss. The counter goes up before the outcome is known, so
  // missed samples are counted too.
  static int32_t Sample(DrawingSettings *, MelbrinCadEntity *, int32_t, int32_t, sPoint *point, double *height, double,
                        bool) {
    ++Get().samples;
    return Get().level && Get().level(*point, height) ? 1 : -1;
  }
  // Succeeds on each call and hands back the preset level and grade, whatever point is asked for.
  // The points are stored by value and can be checked after the calculation.
  static int32_t Profile(DrawingSettings *, CADObjectIdentifier *, CADObjectIdentifier *, sPoint *point, sPoint *target,
                         double *level, double *grade) {
    Get().profilePoints.push_back(*point);
    Get().profileTargets.push_back(*target);
    *level = Get().profileLevel;
    *grade = Get().profileGrade;
    return 1;
  }
};

class RoundelGroundTest : public RoundelElevationTest {
 protected:
  void SetUp() override {
    RoundelElevationTest::SetUp();
    // The shared instance outlives a single test, so it is replaced here; otherwise counts,
    // recorded points and the level function of an earlier test would carry over.
    Ground::Get() = Ground();
    // The slots hold untyped pointers and the cast switches off the compiler's check, so the
    // parameter lists of Sample and Profile must be kept by hand in step with the way the engine
    // calls these slots.
    GVSlot(gGlobals, SLOT_GetGroundElevationAtPoint) = reinterpret_cast<void *>(&Ground::Sample);
    GVSlot(gGlobals, SLOT_GetProfileElevationAtPoint) = reinterpret_cast<void *>(&Ground::Profile);
  }
};

TEST_F(RoundelGroundTest, LowPointOfTheGroundRoundTheKerb) {
  JunctionRoundabout *r = Figure(SurfaceFigure{});
  const sPoint c = r->Location;
  // A plane falling to +x, and a little to +y so that no two samples tie.
  Ground::Get().level = [c](const sPoint &p, double *h) {
    *h = 50.0 - 0.02 * (p.x - c.x) - 1e-6 * (p.y - c.y);
    return true;
  };
  // The sign of the crossfall matters to the search and not only its size: a positive value gives
  // the direction of the lowest sample, a negative one the opposite direction.
  r->SurfaceConstruction.Crossfall = 0.02;
  EXPECT_NEAR(FindRoundelLowPointDirection(r), 0.0, 1e-12);
  // 360 samples make one for each whole degree of the circle, which is why the expected directions
  // can be given as exact multiples of a degree.
  EXPECT_EQ(Ground::Get().samples, 360);
  r->SurfaceConstruction.Crossfall = -0.02;
  // Half a turn may come back as plus or minus pi, and both mean the same direction, hence the
  // absolute value.
  EXPECT_NEAR(std::fabs(FindRoundelLowPointDirection(r)), GEN_PI, 1e-12) << "a negative crossfall turns it";

  // The surface covers only what lies 1 m west of the centre and more: the lowest covered sample.
  Ground::Get().level = [c](const sPoint &p, double *h) {
    // On the 22.5 m kerb circle a point is covered once 22.5 x cos(angle) is -1 or less, which
    // holds from about 92.5 degrees. The first covered samples are then 93 and 267 degrees at
    // equal x, and the slight fall to +y makes 93 the lower one.
    if (p.x > c.x - 1.0) return false;
    *h = 50.0 - 0.02 * (p.x - c.x) - 1e-6 * (p.y - c.y);
    return true;
  };
  r->SurfaceConstruction.Crossfall = 0.02;
  EXPECT_NEAR(FindRoundelLowPointDirection(r), 93 * kDegree, 1e-12);

  // No sample at all: the direction stays.
  Ground::Get().level = nullptr;
  // An odd value that no whole-degree sample could produce, so getting it back proves that the
  // stored direction was returned untouched.
  r->SurfaceConstruction.CrossfallDirection = 1.25;
  EXPECT_EQ(FindRoundelLowPointDirection(r), 1.25);
  EXPECT_EQ(RoundelLowPointDirection(nullptr), 0.0);
}

TEST_F(RoundelGroundTest, ArmStartLevelAndGradeFromTheGroundOrItsProfile) {
  // One arm due west: its blend point 40 m outside the inscribed circle, BlendPointAngle pointing east.
  JunctionRoundabout *r = Figure(SurfaceFigure{}, {5.0e5, -2.0e5, 0.0}, {GEN_PI});
  // Tells the calculation that there is a ground surface to read. The test of the tagged vertices
  // leaves this unset, and its own start level survives the calculation.
  r->HostData.SurfaceCADObjectID.Valid = 1;
  // With centre and direction fixed, the ground level function below only has to make sense close
  // to the blend point.
  r->SurfaceConstruction.Flags |= SURFACE_CentreFixed | SURFACE_DirectionFixed;
  JunctionArm *arm = r->ArmTable[0].Arm;
  ASSERT_NE(arm, nullptr);
  const sPoint blend = arm->BlendPoint;
  // The engine reads the ground at the blend point and 1 m to either side. With 100.0 in the
  // middle, 100.5 ahead gives a grade of -0.5 and 99.8 behind gives -0.2, whose mean is -0.35. The
  // rows show that a difference of 0.5 is accepted and one of 11 is not; the limit between them
  // isn't pinned down.
  const struct {
    const char *name;
    double along, against;  // the level 1 m along BlendPointAngle and 1 m against it; NaN: no sample
    double grade;
  } cases[] = {{"the side 12 m off is rejected", 100.5, 88.0, -0.5},
               {"both sides: the mean", 100.5, 99.8, -0.35},
               {"only the back side", 130.0, 99.8, -0.2},
               {"neither side", 111.0, 88.0, 0.0},
               {"a failed side sample is rejected", 100.5, NAN, -0.5}};
  for (const auto &c : cases) {
    // The function holds references to the loop's case and to the arm, so it must not be called
    // once the loop has ended. It is replaced with nullptr before the next calculation.
    Ground::Get().level = [&](const sPoint &p, double *h) {
      // Signed distance from the blend point along BlendPointAngle: near 0 at the point itself, +1
      // ahead and -1 behind. The 0.5 threshold used next separates the three samples.
      const double d = (p.x - blend.x) * std::cos(arm->BlendPointAngle) + (p.y - blend.y) * std::sin(arm->BlendPointAngle);
      *h = std::fabs(d) < 0.5 ? 100.0 : d > 0.0 ? c.along : c.against;
      return !std::isnan(*h);
    };
    // Starts each case with blank elevations, so a grade left by the previous row can't pass for a
    // result of this one.
    arm->Elevations = JunctionArmElevations{};
    CalculateRoundelElevations(r);
    EXPECT_NEAR(arm->Elevations.GradeAtStart, c.grade, 1e-12) << c.name;
    EXPECT_EQ(arm->Elevations.ElevationAtStart, 100.0) << c.name;
  }
  // No ground at the blend point: the start values stay; a fixed arm is left alone.
  Ground::Get().level = nullptr;
  // These two values can't come from the ground double, so finding them again shows that a failed
  // sample overwrites neither level nor grade.
  arm->Elevations.ElevationAtStart = 7.0;
  arm->Elevations.GradeAtStart = 0.25;
  CalculateRoundelElevations(r);
  EXPECT_EQ(arm->Elevations.ElevationAtStart, 7.0);
  EXPECT_EQ(arm->Elevations.GradeAtStart, 0.25);

  // With both references the profile gives them, read 1 m ahead of the blend point.
  arm->AlignmentCADObjectID.Valid = arm->ProfileCADObjectID.Valid = 1;
  // The ground function is still empty here, so the new level and grade can only have come from
  // the profile.
  Ground::Get().profileLevel = 42.5;
  Ground::Get().profileGrade = 0.03;
  CalculateRoundelElevations(r);
  EXPECT_EQ(arm->Elevations.ElevationAtStart, 42.5);
  EXPECT_EQ(arm->Elevations.GradeAtStart, 0.03);
  // This counts since SetUp, so it also shows that none of the earlier calculations, made without
  // both references, asked the profile.
  ASSERT_EQ(Ground::Get().profilePoints.size(), 1u);
  EXPECT_NEAR(Ground::Get().profilePoints[0].x, blend.x + 1.0, 1e-9);
  EXPECT_NEAR(Ground::Get().profilePoints[0].y, blend.y, 1e-9);
  EXPECT_NEAR(Ground::Get().profileTargets[0].x, blend.x, 1e-9) << "grade signed towards the blend point";
  EXPECT_NEAR(Ground::Get().profileTargets[0].y, blend.y, 1e-9);
  // The profile level is changed as well, so an arm that was read again would show 1.0 instead of
  // 42.5.
  arm->Elevations.Flags = 1;
  Ground::Get().profileLevel = 1.0;
  CalculateRoundelElevations(r);
  EXPECT_EQ(arm->Elevations.ElevationAtStart, 42.5) << "start values fixed by the user";
}

TEST_F(RoundelGroundTest, CentreLevelAndDirectionFromTheGroundUnlessFixed) {
  JunctionRoundabout *r = Figure(SurfaceFigure{});
  const sPoint c = r->Location;
  r->HostData.SurfaceCADObjectID.Valid = 1;
  Ground::Get().level = [c](const sPoint &p, double *h) {
    *h = 80.0 + 0.05 * (p.y - c.y);  // falls to -y
    return true;
  };
  r->SurfaceConstruction.Crossfall = 0.02;
  CalculateRoundelElevations(r);
  // The plane's offset is zero at the centre itself, so the sampled level is exactly 80.0 and can
  // be compared without a tolerance.
  EXPECT_EQ(r->SurfaceConstruction.ElevationAtCenter, 80.0);
  // The direction is the sample's own angle, counted from 0 up to 360 degrees, so a fall to -y
  // gives 270 and not -90.
  EXPECT_NEAR(r->SurfaceConstruction.CrossfallDirection, 270 * kDegree, 1e-12);
  r->SurfaceConstruction.Flags |= SURFACE_CentreFixed | SURFACE_DirectionFixed;
  // Values the ground double would never give, so any recalculation despite the fixed flags would
  // show.
  r->SurfaceConstruction.ElevationAtCenter = 3.0;
  r->SurfaceConstruction.CrossfallDirection = 0.5;
  CalculateRoundelElevations(r);
  EXPECT_EQ(r->SurfaceConstruction.ElevationAtCenter, 3.0);
  EXPECT_EQ(r->SurfaceConstruction.CrossfallDirection, 0.5);
}

TEST_F(RoundelElevationTest, TaggedVerticesOfAnArmsElevationLine) {
  JunctionRoundabout *r = Figure(SurfaceFigure{}, {5.0e5, -2.0e5, 0.0}, {0.0});
  JunctionArm *arm = r->ArmTable[0].Arm;
  // This roundabout has no ground surface, so the level stays as set and becomes the outer end of
  // both the entry and the exit interpolation.
  arm->Elevations.ElevationAtStart = 101.0;
  JunctionArmSurfaceConstruction &c = r->SurfaceConstruction.Arms[0];
  const sPoint far = Along(r->Location, 40.0, 0.0), near = r->Location;
  c.ArmConstructionAlignment.Add(&far, 0.0, 0, 0, nullptr);
  c.ArmConstructionAlignment.Add(&near, 0.0, 0, 0, nullptr);
  // The entry side from 40 m out (tag 1) in to 21 m (tag 5), the roundel points, then the exit side
  // walked backwards from its start (tag 101, last) in to 20 m (tag 105).
  const struct {
    double radius;
    int16_t tag;
  } line[] = {{40.0, 1}, {30.0, 2}, {25.0, -1}, {21.0, 5}, {22.0, 6}, {16.0, -52}, {19.0, 7},
              {20.0, 105}, {24.0, 7}, {26.0, -153}, {28.0, 102}, {35.0, 101}};
  for (const auto &v : line) {
    const sPoint at = Along(r->Location, v.radius, 0.0);
    sPLineVertex *vertex = c.ArmConstructionAlignmentElevation.Add(&at, 0.0, v.tag, 0, nullptr);
    // A level far below the rest marks each vertex as untouched. A vertex the calculation passes
    // over still shows -5.0 afterwards.
    vertex->Point.z = -5.0;
  }
  CalculateRoundelElevations(r);
  std::vector<double> z;
  for (sPLineVertex *v = c.ArmConstructionAlignmentElevation.GetFirstVertex(); v; v = v->Next) z.push_back(v->Point.z);
  SurfaceFigure s;
  // Stations run from the far end: s = 40 - radius.
  auto interpolated = [&](double radius, double startRadius, double roundelRadius) {
    // The level runs in a straight line from 101.0 at the side's start to the roundel level at its
    // inner vertex. For the entry vertex at 30 m that is 101 + 10 x (99.89 - 101) / 19, about
    // 100.416; for the exit vertex at 26 m it is 101 + 9 x (99.92 - 101) / 15 = 100.352.
    const double z1 = 101.0, z5 = ReferenceLevel(s, roundelRadius);
    return z1 + (startRadius - radius) * (z5 - z1) / (startRadius - roundelRadius);
  };
  // A negative tag does not by itself mean skipped: -1 keeps its -5.0, while -52 takes the roundel
  // level and -153 is interpolated along the exit side. The exit side runs from 35 m to 20 m, so
  // its divisor differs from the entry side's.
  const std::vector<double> expected{101.0,
                                     interpolated(30.0, 40.0, 21.0),
                                     -5.0,  // a negative tag is passed over
                                     ReferenceLevel(s, 21.0),
                                     ReferenceLevel(s, 22.0),
                                     ReferenceLevel(s, 16.0),
                                     ReferenceLevel(s, 19.0),
                                     ReferenceLevel(s, 20.0),
                                     ReferenceLevel(s, 24.0),  // 7 takes the roundel level last
                                     interpolated(26.0, 35.0, 20.0),
                                     interpolated(28.0, 35.0, 20.0),
                                     101.0};
  ASSERT_EQ(z.size(), expected.size());
  for (size_t i = 0; i < z.size(); ++i) EXPECT_NEAR(z[i], expected[i], 1e-9) << "vertex " << i;
  c.ArmConstructionAlignment.Drop();
  c.ArmConstructionAlignmentElevation.Drop();
}

TEST_F(RoundelElevationTest, ControlledEntitiesNeedAnEntity) {
  JunctionRoundabout *r = Figure(SurfaceFigure{});
  // Only a null entity is refused. Handing over no further data as the last argument is accepted
  // in the two calls below.
  EXPECT_EQ(MaintainJunctionContolledEntities(nullptr, 0, nullptr), -1);
  EXPECT_EQ(MaintainJunctionContolledEntities(r, 1, nullptr), 1);
  int32_t notAJunction = 0;
  EXPECT_EQ(MaintainJunctionContolledEntities(&notAJunction, 1, nullptr), 1) << "the maintainers run for any entity";
}

// ---- The visibility navigation ----

struct VisibilityHeard {
  int32_t calculations = 0;
  // A copy of the junction's flags taken during the call, since a bit set just for the
  // recalculation may be gone by the time the test looks.
  uint32_t flagsSeen = 0;
  int32_t dialogRefreshes = 0;
  static VisibilityHeard &Get() {
    static VisibilityHeard h;
    return h;
  }
  static int32_t Calculate(Junction *j) {
    ++Get().calculations;
    Get().flagsSeen = j->Flags;
    return 1;
  }
  static int32_t Refresh(void *, void *) {
    ++Get().dialogRefreshes;
    return 1;
  }
};

class VisibilityNavigationTest : public JunctionTest {
 protected:
  void SetUp() override {
    JunctionTest::SetUp();
    VisibilityHeard::Get() = VisibilityHeard();
    // Both callbacks are replaced, so a navigation step can be checked for how often it
    // recalculates and refreshes the dialog without any real visibility work.
    GVSlot(gGlobals, SLOT_CalculateVisibility) = reinterpret_cast<void *>(&VisibilityHeard::Calculate);
    GVSlot(gGlobals, SLOT_UpdateEditJunction) = reinterpret_cast<void *>(&VisibilityHeard::Refresh);
    RoundaboutPlan plan;
    // Two opposite arms, which the checks address by arm index 1 and 2. Index 0 stands for a check
    // that belongs to no arm.
    plan.bearings = {0.0, GEN_PI};
    r_ = NewRoundabout(plan);
  }
  // Adds a check to the roundabout's list in call order and returns it, so a test can still change
  // its flags. The list keeps the record, and the tests don't free it.
  MelbrinVisibility *Check(const char16_t *name, int32_t arm, int32_t type, uint32_t flags = 0) {
    auto *v = static_cast<MelbrinVisibility *>(ALLOCATE_RECORD(STRUCTID_JunctionVisibility, int32_t(sizeof(MelbrinVisibility))));
    CopyTosChar(SCHAR_TAG, &v->Name, name);
    v->ArmIndex = arm;
    v->Type = type;
    v->Flags = flags;
    AddToLList(v, &r_->HostData.Visibility);
    return v;
  }
  // Joins the names of all active checks in list order. A step that failed to switch off the
  // previous check would give two names, such as "c,b", and fail the comparison.
  std::u16string Active() {
    std::u16string names;
    for (auto *v = static_cast<MelbrinVisibility *>(r_->HostData.Visibility.Head); v; v = NextRecord(v))
      if (v->Flags & VISFLAG_Active) names += (names.empty() ? u"" : u",") + std::u16string(sCharPtr(v->Name));
    return names;
  }
  JunctionRoundabout *r_ = nullptr;
};

TEST_F(VisibilityNavigationTest, SequencesOverFourChecksOnTwoArms) {
  // List order differs from the navigation order (arm, then name: "b" < "c", and "B" < "a").
  Check(u"c", 2, 7);
  Check(u"b", 1, 7);
  Check(u"a", 2, 9);
  Check(u"B", 2, 9);
  // The rows form one continuous walk: each step starts from the check the previous row left
  // active, so they can't be reordered or run on their own.
  const struct {
    int32_t command;
    const char16_t *active;
  } steps[] = {{JCMD_NextSightLine, u"b"},       // none active: the first
               {JCMD_NextSightLine, u"B"},       // arm 2 in name order: B, a, c
               {JCMD_NextSightLine, u"a"},
               {JCMD_NextSightLine, u"c"},
               {JCMD_NextSightLine, u"b"},       // from the last to the first
               {JCMD_PreviousSightLine, u"c"},   // back over the start
               {JCMD_NextRegion, u"b"},          // the same kind (type 7) at the next arm: c, b
               {JCMD_NextRegion, u"c"},
               {JCMD_PreviousRegion, u"b"}};
  for (const auto &s : steps) {
    EXPECT_EQ(ProcessVisibilityNavigation(nullptr, r_, s.command), 1) << s.command;
    EXPECT_EQ(Active(), s.active) << s.command;
  }
}

TEST_F(VisibilityNavigationTest, ARegionStepAloneOfItsKindAndChecksThatCannotBeShown) {
  MelbrinVisibility *alone = Check(u"alone", 1, 4);
  Check(u"other", 2, 5);
  // This check has the same type as the one called alone, so its arm index of 0 is the only thing
  // that keeps it out of the region step. It starts active to show that the step also switches off
  // checks it would never choose.
  MelbrinVisibility *junctionWide = Check(u"wide", 0, 4, VISFLAG_Active);
  alone->Flags |= VISFLAG_Active;
  EXPECT_EQ(ProcessVisibilityNavigation(nullptr, r_, JCMD_NextRegion), 1);
  EXPECT_EQ(Active(), u"alone") << "a check alone of its kind comes back to itself";
  EXPECT_FALSE(junctionWide->Flags & VISFLAG_Active) << "a region step leaves out checks of no arm";
  EXPECT_TRUE(r_->Flags2 & 0x4);

  // A failed sight test is never shown; with none left the step fails and all are off.
  for (auto *v = static_cast<MelbrinVisibility *>(r_->HostData.Visibility.Head); v; v = NextRecord(v)) v->FailureCode = 11111;
  // With checks present but none showable the step reports -1, whereas a roundabout with no checks
  // at all gives 1, as the last test of this group shows.
  EXPECT_EQ(ProcessVisibilityNavigation(nullptr, r_, JCMD_NextSightLine), -1);
  EXPECT_EQ(Active(), u"");
  EXPECT_EQ(ProcessVisibilityNavigation(nullptr, nullptr, JCMD_NextSightLine), -1);
}

TEST_F(VisibilityNavigationTest, TheTargetIsShownAndTheJunctionRecalculatedOnce) {
  Check(u"x", 2, 3);
  // Two bits are set so the test can tell clearing the pending mark, 0x8, from wiping the whole
  // field; 0x10 has to survive.
  r_->VisibilityOptionState = 0x8 | 0x10;
  const uint16_t before = r_->HostData.UpdateCounter;
  ASSERT_EQ(ProcessVisibilityNavigation(nullptr, r_, JCMD_NextSightLine), 1);
  EXPECT_EQ(r_->VisibilityOptionState, 0x10u) << "the pending mark is cleared";
  EXPECT_TRUE(r_->Flags2 & 0x2);
  EXPECT_TRUE(FindJunctionArmByIndex(r_, 2, false)->Flags2 & 0x4) << "the check's arm is expanded";
  EXPECT_EQ(r_->HostData.UpdateCounter, before + 1) << "one recalculation";
  EXPECT_EQ(VisibilityHeard::Get().calculations, 1);
  // Read from the copy made inside the callback, so it proves the flag was set while the
  // calculation ran.
  EXPECT_TRUE(VisibilityHeard::Get().flagsSeen & 0x4000000) << "it recalculates the visibility";
  EXPECT_TRUE(r_->HostData.LinkedFlags & LINKED_ChangeMark);
  EXPECT_EQ(VisibilityHeard::Get().dialogRefreshes, 1);

  // No check at all: nothing to do.
  JunctionRoundabout *empty = NewRoundabout(RoundaboutPlan{});
  EXPECT_EQ(ProcessVisibilityNavigation(nullptr, empty, JCMD_NextRegion), 1);
}

// ---- The capacity-program link ----

// The user-interface data link, recorded.
struct LinkDouble {
  // By default the link is neither enabled nor running, the version check passes and saving
  // succeeds, so a test sets only what differs from that.
  int32_t enabled = 0, running = 0, version = 1, fileKind = 1, saveResult = 1;
  // Left empty, the query for the active extension fails with -1.
  std::u16string extension;
  // Only calls that do something, and the extension query, are logged. The plain state queries
  // stay silent, so tests can compare the whole list without counting how often the engine looks
  // at the state.
  std::vector<std::string> calls;
  static LinkDouble &Get() {
    static LinkDouble d;
    return d;
  }
  static void Say(const std::string &s) { Get().calls.push_back(s); }
  static std::string U8(const char16_t *s) { return s ? Utf16ToUtf8(s) : "none"; }
  static int32_t Enabled() { return Get().enabled; }
  static int32_t Running() { return Get().running; }
  static int32_t Version() { return Get().version; }
  static int32_t Active(char16_t *extension, int32_t chars, char16_t *, int32_t) {
    Say("GetActiveArcadyVersionExtension");
    WStrCpy(extension, size_t(chars), Get().extension.c_str());
    return Get().extension.empty() ? -1 : 1;
  }
  static int32_t FileKind(DrawingSettings *, const char16_t *) { return Get().fileKind; }
  static int32_t Load() {
    Say("LoadArcadyLinkSettings");
    return 1;
  }
  // Writes the arguments into the log as text, with "none" for a null pointer, so one string
  // comparison covers the file, the settings, the roundabout and both flags.
  static int32_t Create(const char16_t *file, int32_t flag, DrawingSettings *settings, void *roundabout, int32_t second) {
    Say("CreateArcadyLink " + U8(file) + " " + std::to_string(flag) + " " + (settings ? "settings" : "none") + " " +
        (roundabout ? "roundabout" : "none") + " " + std::to_string(second));
    return 1;
  }
  // Creates no file on disk. Tests that look for the data file afterwards therefore see only what
  // the engine did with the old one.
  static int32_t Save(const char16_t *file, DrawingSettings *) {
    Say("SaveArcadyFile " + U8(file));
    return Get().saveResult;
  }
  static int32_t Close(const char16_t *file, DrawingSettings *) {
    Say("CloseArcadyFile " + U8(file));
    return 1;
  }
  static int32_t Drop() {
    Say("DropArcadyLink");
    return 1;
  }
  static int32_t Construct(void *, int32_t, int32_t) {
    Say("SendJunctionConstruct");
    return 1;
  }
  static int32_t Geometry(void *, int32_t, int32_t, int32_t resend) {
    Say("SendJunctionGeometry " + std::to_string(resend));
    return 1;
  }
};

class CapacityLinkTest : public StandardsTest {
 public:  // the case tables reach the helpers through the fixture
  void SetUp() override {
    StandardsTest::SetUp();
    LinkDouble::Get() = LinkDouble();
    // All entries but the last point at the recording double; the last one is the engine's own
    // FindVisibilityStandard. As the addresses are untyped, each function's signature must match
    // its slot by hand.
    const std::pair<uint32_t, void *> slots[] = {
        {SLOT_IsArcadyLinkEnabled, reinterpret_cast<void *>(&LinkDouble::Enabled)},
        {SLOT_IsArcadyLinkRunning, reinterpret_cast<void *>(&LinkDouble::Running)},
        {SLOT_VerifyVersionFromArcady, reinterpret_cast<void *>(&LinkDouble::Version)},
        {SLOT_GetActiveArcadyVersionExtension, reinterpret_cast<void *>(&LinkDouble::Active)},
        {SLOT_GetArcadyFileExtension, reinterpret_cast<void *>(&LinkDouble::FileKind)},
        {SLOT_LoadArcadyLinkSettings, reinterpret_cast<void *>(&LinkDouble::Load)},
        {SLOT_CreateArcadyLink, reinterpret_cast<void *>(&LinkDouble::Create)},
        {SLOT_SaveArcadyFile, reinterpret_cast<void *>(&LinkDouble::Save)},
        {SLOT_CloseArcadyFile, reinterpret_cast<void *>(&LinkDouble::Close)},
        {SLOT_DropArcadyLink, reinterpret_cast<void *>(&LinkDouble::Drop)},
        {SLOT_SendJunctionConstruct, reinterpret_cast<void *>(&LinkDouble::Construct)},
        {SLOT_SendJunctionGeometry, reinterpret_cast<void *>(&LinkDouble::Geometry)},
        {SLOT_FindVisibilityStandard, reinterpret_cast<void *>(&FindVisibilityStandard)},
    };
    for (const auto &[slot, fn] : slots) GVSlot(block(), slot) = fn;
    // The link state and the request time are kept outside LinkDouble, so renewing the double
    // doesn't reset them and they would pass from one test to the next.
    SetJunctionCapacityLinkState(0);
    SetArcadyResyncRequestTime(0);
    block()->UIModule = block();
    EnableMessageBoxes();
    PlatformClearMessageBoxes();
    // The process id in the folder name keeps test processes running side by side apart, and the
    // removal that follows clears what an aborted run with the same id left behind.
    folder_ = std::filesystem::temp_directory_path() / ("ostr_link_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    // Only the path is needed: no drawing file is ever created here, and the data file's name is
    // derived from this string.
    drawingPath_ = Utf8ToUtf16((folder_ / "J1.dwg").string());
  }
  void TearDown() override {
    // The junctions go first, while the block, the slots and the standards set up by the base
    // class are still in place.
    for (Junction *&j : made_) DropJunction(&j);
    made_.clear();
    block()->UIModule = nullptr;
    PlatformClearMessageBoxes();
    PlatformSetSystemTime(nullptr);
    SetJunctionCapacityLinkState(0);
    std::filesystem::remove_all(folder_);
    StandardsTest::TearDown();
  }
  // Makes a roundabout with arms numbered from 1 and, if linked, marks it as taking part in the
  // link. made_ holds it for TearDown, so a test must not drop it without also clearing the entry.
  JunctionRoundabout *Roundabout(int32_t arms, bool linked) {
    Junction *j = nullptr;
    EXPECT_EQ(CreateJunction(0, Key(1), &j, JUNCTION_Roundabout, nullptr), 1);
    made_.push_back(j);
    for (int32_t i = 0; i < arms; ++i) {
      JunctionArm *arm = nullptr;
      EXPECT_EQ(CreateJunctionArm(j, &arm, nullptr, nullptr), 1);
      arm->ArmIndex = i + 1;
      AddToLList(arm, &j->JunctionArms);
    }
    auto *r = static_cast<JunctionRoundabout *>(j);
    if (linked) r->ArcadyFlags |= kArcadyLinkEnabled;
    return r;
  }
  // The texts of the message boxes shown, in order, each as its id's text with the one insert.
  static std::u16string TextOf(uint32_t id, const char16_t *insert = nullptr) {
    char16_t text[2048];
    GetPNCoreString(id, text, int32_t(sizeof text), insert, nullptr, nullptr, nullptr);
    return text;
  }
  static std::vector<std::u16string> Boxes() {
    std::vector<std::u16string> texts;
    for (const RecordedMessageBox &b : PlatformMessageBoxes()) texts.push_back(b.text);
    return texts;
  }
  static std::vector<std::string> &Calls() { return LinkDouble::Get().calls; }
  void SetFilePath(const std::u16string &path) { CopyTosChar(SCHAR_TAG, &drawing_->ArcadySettings.FilePath, path.c_str()); }
  std::u16string InFolder(const char *name) const { return Utf8ToUtf16((folder_ / name).string()); }
  // Only the seconds vary between calls. In SYSTEMTIME the day of the week stands between month
  // and day, which explains the third value.
  static void SetClock(int second) {
    SYSTEMTIME t{2026, 12, 2, 15, 19, 30, WORD(second), 0};
    PlatformSetSystemTime(&t);
  }

  std::vector<Junction *> made_;
  std::filesystem::path folder_;
  std::u16string drawingPath_;
};

TEST_F(CapacityLinkTest, TheDataFileLiesBesideTheDrawing) {
  char16_t name[kArcadyFileNameChars];
  SetFilePath(u"Models");
  ASSERT_EQ(BuildDrawingArcadyFileName(drawing_, drawingPath_.c_str(), nullptr, name, kArcadyFileNameChars), 1);
  EXPECT_EQ(std::u16string(name), InFolder("J1.ARC8"));
  SetFilePath(u"/elsewhere/Models/other.ARC8");
  ASSERT_EQ(BuildDrawingArcadyFileName(drawing_, drawingPath_.c_str(), nullptr, name, kArcadyFileNameChars), 1);
  EXPECT_EQ(std::u16string(name), InFolder("J1.ARC8")) << "an absolute FilePath never moves the file away";
  // An extension stored with the drawing replaces the default one; the folder and the base name
  // still come from the drawing's path.
  CopyTosChar(SCHAR_TAG, &drawing_->ArcadySettings.Texts[0], u".ARC9");
  ASSERT_EQ(BuildDrawingArcadyFileName(drawing_, drawingPath_.c_str(), nullptr, name, kArcadyFileNameChars), 1);
  EXPECT_EQ(std::u16string(name), InFolder("J1.ARC9"));
  // A drawing without a folder gives a name that cannot be made absolute: refused, nothing saved.
  EXPECT_EQ(BuildDrawingArcadyFileName(drawing_, u"J1.dwg", nullptr, name, kArcadyFileNameChars), -1);
  EXPECT_EQ(SaveJunctionArcadyFile(drawing_, u"J1.dwg", 1), -1);
  // rfind with start position 0 is a test for a prefix. Other calls, such as the extension query,
  // are allowed before the refusal, but no save.
  for (const std::string &call : Calls()) EXPECT_NE(call.rfind("SaveArcadyFile", 0), 0u) << call;
}

TEST_F(CapacityLinkTest, SavingAsksBeforeOverwritingAndKeepsTheFileOnNo) {
  SetFilePath(u"Models");
  LinkDouble::Get().extension = u".ARC8";
  const std::u16string file = InFolder("J1.ARC8");
  { std::FILE *f = std::fopen(Utf16ToUtf8(file.c_str()).c_str(), "w"); std::fputs("old", f); std::fclose(f); }

  // Answers are queued before the call that asks, and are used up in the order they were queued.
  PlatformQueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(SaveJunctionArcadyFile(drawing_, drawingPath_.c_str(), 1), -1);
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{TextOf(10870, file.c_str())});
  EXPECT_EQ(RecordedHostText::Lines().back(), TextOf(10838, file.c_str()));
  EXPECT_TRUE(FileExists(file.c_str())) << "no keeps the file";
  // The drawing has no extension yet, so the engine asks for the active one and stores it. That
  // happens even though the user then declines, and it is why the second save below logs no such
  // query.
  EXPECT_EQ(Calls(), std::vector<std::string>{"GetActiveArcadyVersionExtension"});
  EXPECT_EQ(std::u16string(sCharPtr(drawing_->ArcadySettings.Texts[0])), u".ARC8") << "the extension is kept";

  PlatformClearMessageBoxes();
  Calls().clear();
  PlatformQueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(SaveJunctionArcadyFile(drawing_, drawingPath_.c_str(), 1), 1);
  EXPECT_EQ(Calls(), std::vector<std::string>{"SaveArcadyFile " + Utf16ToUtf8(file.c_str())});
  // The double writes nothing, so a missing file means the engine itself took the old one away
  // after a save reported as successful.
  EXPECT_FALSE(FileExists(file.c_str())) << "yes removes the old file once the new one is saved";

  // A failed save puts the old file back.
  { std::FILE *f = std::fopen(Utf16ToUtf8(file.c_str()).c_str(), "w"); std::fputs("old", f); std::fclose(f); }
  LinkDouble::Get().saveResult = -1;
  PlatformQueueMessageBoxAnswer(IDYES);
  // The call still returns 1 although the save failed; only a refusal by the user gave -1 above.
  // The file on disk is what shows the difference.
  EXPECT_EQ(SaveJunctionArcadyFile(drawing_, drawingPath_.c_str(), 1), 1);
  EXPECT_TRUE(FileExists(file.c_str()));

  // Saved under the drawing's own path (other letter case): no question; under another path the question.
  LinkDouble::Get().saveResult = 1;
  SetJunctionCapacityLinkState(DATALINK_On);
  // The stored path differs from the saved one only in letter case and must count as the same
  // drawing, so the box list stays empty.
  CopyTosChar(SCHAR_TAG, &drawing_->HostDrawingPath, InFolder("j1.DWG").c_str());
  PlatformClearMessageBoxes();
  EXPECT_EQ(JunctionLinkDrawingSavedUnderName(drawing_, drawingPath_.c_str()), 1);
  EXPECT_TRUE(Boxes().empty());
  CopyTosChar(SCHAR_TAG, &drawing_->HostDrawingPath, InFolder("Old.dwg").c_str());
  PlatformQueueMessageBoxAnswer(IDNO);
  // Declining gives 1 here, unlike SaveJunctionArcadyFile, which returned -1 for the same answer.
  // The boxes aren't cleared after this, so the next count is 2.
  EXPECT_EQ(JunctionLinkDrawingSavedUnderName(drawing_, drawingPath_.c_str()), 1);
  EXPECT_EQ(Boxes().size(), 1u);
  PlatformQueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(JunctionLinkDrawingSaved(drawing_, drawingPath_.c_str()), 1);
  EXPECT_EQ(Boxes().size(), 2u) << "a plain save always asks";
}

TEST_F(CapacityLinkTest, ResyncDecisions) {
  // With the clock held still, no time passes between setting the request time and running the
  // command, so the ages of 5 s and 11 s in the table are exact.
  SetClock(0);
  // Each row prepares a drawing and a link state, queues the answers, and names the one message
  // expected. boxes is a function because a text may contain the title of a roundabout that exists
  // only after setUp has run.
  const struct {
    const char *name;
    std::function<JunctionRoundabout *(CapacityLinkTest *)> setUp;  // the roundabout given, or null
    std::vector<int32_t> answers;
    int32_t selection;
    std::function<std::vector<std::u16string>(CapacityLinkTest *)> boxes;
    bool linkMade;
  } cases[] = {
      {"one arm", [](CapacityLinkTest *t) { return t->Roundabout(1, true); }, {}, 1,
       [](CapacityLinkTest *) { return std::vector<std::u16string>{TextOf(11340)}; }, false},
      {"two selected", [](CapacityLinkTest *t) { t->Roundabout(2, true); t->Roundabout(2, true); return nullptr; }, {}, 2,
       [](CapacityLinkTest *) { return std::vector<std::u16string>{TextOf(11115)}; }, false},
      {"no roundabouts", [](CapacityLinkTest *) { return nullptr; }, {}, 0,
       [](CapacityLinkTest *) { return std::vector<std::u16string>{TextOf(11266)}; }, false},
      {"none taking part of two", [](CapacityLinkTest *t) { t->Roundabout(2, false); t->Roundabout(3, false); return nullptr; }, {}, 0,
       [](CapacityLinkTest *) { return std::vector<std::u16string>{TextOf(11341)}; }, false},
      {"not taking part, declined",
       [](CapacityLinkTest *t) { return t->Roundabout(2, false); }, {IDNO}, 1,
       [](CapacityLinkTest *t) {
         return std::vector<std::u16string>{TextOf(11000, sCharPtr(t->made_[0]->HostData.Title))};
       }, false},
      {"version refused",
       [](CapacityLinkTest *t) { LinkDouble::Get().version = 0; return t->Roundabout(2, true); }, {}, 1,
       [](CapacityLinkTest *) { return std::vector<std::u16string>{TextOf(11100)}; }, false},
      {"after a failed connection, declined",
       [](CapacityLinkTest *t) { SetJunctionCapacityLinkState(DATALINK_On | DATALINK_ConnectionFailed); return t->Roundabout(2, true); },
       {IDNO}, 1, [](CapacityLinkTest *) { return std::vector<std::u16string>{TextOf(11262)}; }, false},
      {"link off, declined", [](CapacityLinkTest *t) { return t->Roundabout(2, true); }, {IDNO}, 1,
       [](CapacityLinkTest *) { return std::vector<std::u16string>{TextOf(11264)}; }, false},
      {"a request 5 s old", [](CapacityLinkTest *t) {
         SetJunctionCapacityLinkState(DATALINK_On | DATALINK_AwaitingReply);
         // A request 5 s old still counts as waiting and stops the command with a message.
         // Together with the next row, this places the waiting limit between 5 and 11 seconds.
         SetArcadyResyncRequestTime(ArcadyClockSeconds() - 5);
         return t->Roundabout(2, true);
       }, {}, 1, [](CapacityLinkTest *) { return std::vector<std::u16string>{TextOf(11265)}; }, false},
      {"a request 11 s old", [](CapacityLinkTest *t) {
         SetJunctionCapacityLinkState(DATALINK_On | DATALINK_AwaitingReply);
         // After 11 s the earlier request is taken as lapsed although the waiting bit is still
         // set, so a new link is made without any question.
         SetArcadyResyncRequestTime(ArcadyClockSeconds() - 11);
         return t->Roundabout(2, true);
       }, {}, 1, [](CapacityLinkTest *) { return std::vector<std::u16string>{}; }, true},
      {"several targets, declined", [](CapacityLinkTest *t) {
         SetJunctionCapacityLinkState(DATALINK_On);
         // Two roundabouts take part and none is selected, so the command has more than one target
         // and asks before going on.
         t->Roundabout(2, true);
         t->Roundabout(4, true);
         return nullptr;
       }, {IDNO}, 0, [](CapacityLinkTest *) { return std::vector<std::u16string>{TextOf(11255)}; }, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    LinkDouble::Get() = LinkDouble();
    // The reset comes before setUp because some rows set their own link state or version there;
    // the other way round would wipe it.
    SetJunctionCapacityLinkState(0);
    JunctionRoundabout *given = c.setUp(this);
    PlatformClearMessageBoxes();
    for (int32_t a : c.answers) PlatformQueueMessageBoxAnswer(a);
    // The command returns 1 in every row, declined and refused ones included, so the outcome has
    // to be read from the boxes and the logged calls.
    EXPECT_EQ(ArcadyResyncCommand(drawing_, given, c.selection), 1);
    EXPECT_EQ(Boxes(), c.boxes(this));
    bool made = false;
    for (const std::string &call : Calls()) made = made || call.rfind("CreateArcadyLink", 0) == 0;
    EXPECT_EQ(made, c.linkMade);
    // Dropping the roundabouts after each row keeps the next drawing clean; the row without
    // roundabouts, for one, depends on it.
    for (Junction *&j : made_) DropJunction(&j);
    made_.clear();
  }
}

TEST_F(CapacityLinkTest, OneTargetWithoutARunningLinkAsksForTheLink) {
  // A drawing whose only roundabout does not take part: asked to enable it first (text 11000, yes).
  JunctionRoundabout *r = Roundabout(2, false);
  SetJunctionCapacityLinkState(DATALINK_On);
  SetClock(20);
  // No answer is queued, and the recorded box then counts as answered yes, as the enabled bit
  // checked below shows. With nothing selected, the drawing's only roundabout becomes the target.
  EXPECT_EQ(ArcadyResyncCommand(drawing_, nullptr, 0), 1);
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{TextOf(11000, sCharPtr(r->HostData.Title))});
  EXPECT_TRUE(r->ArcadyFlags & kArcadyLinkEnabled);
  EXPECT_TRUE(JunctionCapacityLinkState() & DATALINK_AwaitingReply);
  EXPECT_EQ(drawing_->ArcadyLinkFlags, 0xA0u);
  EXPECT_TRUE(r->ArcadyFlags & 0x800000u);
  // The request time is taken from the held clock, so the repeated command below finds a request 0
  // s old and has to wait.
  EXPECT_EQ(ArcadyResyncRequestTime(), ArcadyClockSeconds());
  EXPECT_EQ(Calls(), std::vector<std::string>{"CreateArcadyLink none 1 settings roundabout 1"});

  // Asked again at once: still waiting, the command stops with 11265.
  PlatformClearMessageBoxes();
  Calls().clear();
  EXPECT_EQ(ArcadyResyncCommand(drawing_, r, 1), 1);
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{TextOf(11265)});
  EXPECT_TRUE(Calls().empty());

  // With the link running and changes sent: the roundabout is recalculated and sent at once.
  LinkDouble::Get().running = 1;
  drawing_->ArcadyUnsentChanges = 2;
  // The waiting bit is still set from the first command. Without moving the request time back, the
  // command would stop with text 11265 again instead of sending.
  SetArcadyResyncRequestTime(0);
  EXPECT_EQ(ArcadyResyncCommand(drawing_, r, 1), 1);
  // The order matters to the comparison: the construct call comes before the geometry. The 1 marks
  // a resend, where an undo notification sends 0.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"SendJunctionConstruct", "SendJunctionGeometry 1"}));
  EXPECT_TRUE(r->ArcadyLinkState & kArcadyResend);
  EXPECT_EQ(ArcadyResyncForJunction(drawing_, nullptr, 0), 1);
  Junction *crossroads = nullptr;
  ASSERT_EQ(CreateJunction(0, Key(1), &crossroads, JUNCTION_Intersection, nullptr), 1);
  made_.push_back(crossroads);
  // No junction at all is accepted with 1, but a junction that is not a roundabout is refused with
  // -1.
  EXPECT_EQ(ArcadyResyncForJunction(drawing_, crossroads, 1), -1);
}

TEST_F(CapacityLinkTest, DrawingReadChecksTheLink) {
  JunctionRoundabout *r = Roundabout(2, true);
  SetFilePath(u"Models");
  // The link is off: the user is asked to switch it on (yes), then the data file is offered (block bit 4).
  SetJunctionCapacityLinkState(DATALINK_OfferNewFile);
  // The two answers belong to two questions in turn: yes to switching the link on, then no to
  // making a new data file.
  PlatformQueueMessageBoxAnswer(IDYES);
  PlatformQueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(CheckDrawingArcadyLink(drawing_, drawingPath_.c_str()), 1);
  const std::u16string file = InFolder("J1.ARC8");
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>{TextOf(10871), TextOf(10837, file.c_str())}));
  // The comparison covers the whole state, so it also shows that DATALINK_On is not left set,
  // although the first question was answered yes.
  EXPECT_EQ(JunctionCapacityLinkState(), DATALINK_OfferNewFile | DATALINK_Declined) << "no new file: the link is not used";
  EXPECT_TRUE(Calls().empty());

  // Switched on, the file offered and accepted: the link is made with the data file.
  PlatformClearMessageBoxes();
  SetJunctionCapacityLinkState(DATALINK_On | DATALINK_OfferNewFile);
  EXPECT_EQ(CheckDrawingArcadyLink(drawing_, drawingPath_.c_str()), 1);
  // The link is made for the drawing as a whole: no roundabout is passed and the second flag is 0,
  // unlike the request made by a resync command.
  EXPECT_EQ(Calls(), std::vector<std::string>{"CreateArcadyLink " + Utf16ToUtf8(file.c_str()) + " 1 settings none 0"});

  // Declined when offered: block bit 0x100; no linked roundabout: nothing asked, nothing made.
  PlatformClearMessageBoxes();
  Calls().clear();
  SetJunctionCapacityLinkState(0);
  PlatformQueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(CheckDrawingArcadyLink(drawing_, drawingPath_.c_str()), 1);
  EXPECT_EQ(JunctionCapacityLinkState(), uint32_t(DATALINK_Declined));
  // With its flags cleared the roundabout no longer takes part, so the check has no reason to ask,
  // whatever the link state is.
  r->ArcadyFlags = 0;
  PlatformClearMessageBoxes();
  EXPECT_EQ(CheckDrawingArcadyLink(drawing_, drawingPath_.c_str()), 1);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(CheckDrawingArcadyLink(nullptr, drawingPath_.c_str()), -1);
}

TEST_F(CapacityLinkTest, HandlerLinkOperations) {
  JunctionRoundabout *r = Roundabout(2, true);
  auto *option = static_cast<JunctionVisibilityOption *>(
      ALLOCATE_RECORD(STRUCTID_JunctionVisibilityOption, int32_t(sizeof(JunctionVisibilityOption))));
  // Level 1 with index 2 addresses the second arm; the option's Active and Expanded marks end up
  // as the two bits 0x4 and 0x8 in that arm's Flags2.
  option->ItemLevel = 1;
  option->ItemIndex = 2;
  option->Active = option->Expanded = 1;
  AddToLList(option, &r->HostData.VisibilityOptions);
  const uint32_t state = r->ArcadyLinkState, flags = r->ArcadyFlags;
  // Of the three actions tried only 2 has an effect. Comparing the list head with the same pointer
  // shows that the option was neither freed nor replaced.
  for (int32_t action : {1, 3}) {
    EXPECT_EQ(JunctionLinkUndoNotification(r, action), 1);
    EXPECT_EQ(r->HostData.VisibilityOptions.Head, option) << "action " << action << " changes nothing";
    EXPECT_EQ(r->ArcadyLinkState, state);
    EXPECT_EQ(r->ArcadyFlags, flags);
  }
  EXPECT_EQ(JunctionLinkUndoNotification(r, 2), 1);
  EXPECT_EQ(r->HostData.VisibilityOptions.Head, nullptr) << "resolved and freed";
  EXPECT_EQ(FindJunctionArmByIndex(r, 2, false)->Flags2 & 0xC, 0xCu);
  EXPECT_TRUE(Calls().empty()) << "the link is off: nothing resent";
  SetJunctionCapacityLinkState(DATALINK_On);
  // The option is already gone, so this second call checks only the resending, which needs the
  // link to be on.
  EXPECT_EQ(JunctionLinkUndoNotification(r, 2), 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"SendJunctionConstruct", "SendJunctionGeometry 0"}));
  EXPECT_TRUE(r->ArcadyLinkState & kArcadyResend);
  EXPECT_TRUE(r->ArcadyFlags & kArcadySent);
  int32_t notAJunction = 0;
  EXPECT_EQ(JunctionLinkUndoNotification(&notAJunction, 2), -1);
  EXPECT_EQ(JunctionLinkQuery(), -1);

  Calls().clear();
  EXPECT_EQ(JunctionLinkBeginQuit(0), 1);
  drawing_->ArcadyUnsentChanges = 3;
  SetFilePath(u"Models");
  CopyTosChar(SCHAR_TAG, &drawing_->HostDrawingPath, drawingPath_.c_str());
  EXPECT_EQ(JunctionLinkDrawingClosing(drawing_, drawingPath_.c_str()), 1);
  // The log covers both the quit and the closing of the drawing, because nothing was cleared in
  // between. Closing also sets the count of unsent changes back to zero.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"DropArcadyLink", "LoadArcadyLinkSettings",
                                               "CloseArcadyFile " + Utf16ToUtf8(InFolder("J1.ARC8").c_str())}));
  EXPECT_EQ(drawing_->ArcadyUnsentChanges, 0);
  EXPECT_EQ(JunctionLinkDrawingLoaded(nullptr, nullptr), -1);
}

TEST_F(CapacityLinkTest, DrawingLoadedRelinksStandardsAndResolvesOptions) {
  JunctionStandard *standard = NewRoundaboutStandard(Pool(), nullptr, u"Pooled");
  ASSERT_NE(standard, nullptr);
  std::vector<JunctionRoundabout *> rs{Roundabout(2, false), Roundabout(2, false)};
  for (JunctionRoundabout *r : rs) {
    // Only the identifier is given and the pointer is cleared, so the loading step has to find the
    // standard again in the pool by its ID.
    r->StandardID = standard->Head.ID;
    r->Standard = nullptr;
    auto *option = static_cast<JunctionVisibilityOption *>(
        ALLOCATE_RECORD(STRUCTID_JunctionVisibilityOption, int32_t(sizeof(JunctionVisibilityOption))));
    // Level 0 addresses the junction itself, so the option ends up in the roundabout's own Flags2
    // and not in an arm's.
    option->ItemLevel = 0;
    option->Active = 1;
    AddToLList(option, &r->HostData.VisibilityOptions);
    r->VisibilityOptionState = 8;
  }
  block()->IsConsoleHost = 1;  // no link check under the console core
  EXPECT_EQ(JunctionLinkDrawingLoaded(drawing_, drawingPath_.c_str()), 1);
  for (JunctionRoundabout *r : rs) {
    EXPECT_EQ(r->Standard, standard);
    EXPECT_EQ(r->PostLoadFlags & 0x1A, 0x1Au);
    EXPECT_EQ(r->HostData.VisibilityOptions.Head, nullptr);
    // Loading adds 0x10 and leaves the pending mark 0x8 in place; the next navigation step is what
    // clears that mark.
    EXPECT_EQ(r->VisibilityOptionState, 0x18u) << "the pending mark stays for the navigation";
    EXPECT_TRUE(r->Flags2 & 0x2);
  }
  EXPECT_TRUE(Calls().empty());
  block()->IsConsoleHost = 0;
}

}  // namespace
