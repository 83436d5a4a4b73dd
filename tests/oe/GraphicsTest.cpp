// The host callbacks on the stand-in's recorded draws: what each primitive kind draws, plain and laid
// on a plane surface; traits, fill offsets, construction geometry, stop answers and point thinning;
// explode into host entities; and the object-snap search.
#include "HOST/VRX/OE_Callbacks.h"
#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_SETTINGS.h"
#include "inc/HostPalette.h"
#include "platform/vendrak/VdDbEntities.h"
#include "tests/oe/GraphicsFixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>

namespace {

// Drives the host callbacks directly: a test takes a context from Display, Explode or NewContext,
// fills in a Kind with its fields, calls Callback and looks at what came out. Drawn primitives
// arrive in recording_.primitives, exploded host entities in exploded_, and snap results in the
// OsnapSearchDetails given to NewContext. These collections outlive a single call, so loops clear
// them before the next case and the tests that delete exploded entities clear the list straight
// after. A callback answers 1 to go on and 0 once the host has asked to stop, and it resets Kind
// to 0, so a context must be given its Kind again before another call.
constexpr double kPi = 3.14159265358979323846;

void ExpectPoint(const VdGePoint3d &p, double x, double y, double z, const std::string &what) {
  EXPECT_NEAR(p.x, x, 1e-9) << what;
  EXPECT_NEAR(p.y, y, 1e-9) << what;
  EXPECT_NEAR(p.z, z, 1e-9) << what;
}

// Derives the three arc points from the angles, so both descriptions of the arc agree. The middle
// uses the plain mean of the angles, which lies on the arc only when end is not below start: 0 and
// pi/2 give pi/4, but 3.0 and -2.78 give 0.11, on the far side of the circle.
void SetArc(DoFuncData &c, sPoint centre, double radius, double start, double end) {
  c.Kind = DOFUNC_Arc;
  c.ArcCentre = centre;
  c.ArcRadius = radius;
  c.ArcStartAngle = start;
  c.ArcEndAngle = end;
  const double mid = (start + end) / 2;
  c.ArcStartPoint = {centre.x + radius * std::cos(start), centre.y + radius * std::sin(start), centre.z};
  c.ArcMidPoint = {centre.x + radius * std::cos(mid), centre.y + radius * std::sin(mid), centre.z};
  c.ArcEndPoint = {centre.x + radius * std::cos(end), centre.y + radius * std::sin(end), centre.z};
}

// A quarter circle about (5, 5) with radius 2, running from (7, 5) to (5, 7), closed by two
// corners. The straight part therefore goes (7, 5), (7, 3), (3, 3), (5, 7). The arc's middle is at
// 45 degrees, where 2 cos 45 is the square root of 2.
void SetSegment(DoFuncData &c) {
  c.Kind = DOFUNC_ArcSegment;
  c.SegmentCentre = {5, 5, 0};
  c.SegmentRadius = 2;
  c.SegmentStartAngle = 0;
  c.SegmentEndAngle = kPi / 2;
  c.SegmentStartPoint = {7, 5, 0};
  c.SegmentMidPoint = {5 + std::sqrt(2.0), 5 + std::sqrt(2.0), 0};
  c.SegmentEndPoint = {5, 7, 0};
  c.SegmentCorner1 = {7, 3, 0};
  c.SegmentCorner2 = {3, 3, 0};
}

}  // namespace

// Runs one table of primitives through the display callback. An empty kinds list means the
// callback must accept the primitive yet draw nothing, and such rows have no check function.
TEST_F(GraphicsTest, EachKindDrawsItsHostGeometryPlainAndOnTheGround) {
  using Kind = VdGiPrimitiveKind;
  struct Case {
    const char *name;
    bool onPlane;
    std::function<void(DoFuncData &)> set;
    std::vector<Kind> kinds;
    std::function<void(const std::vector<VdGiPrimitive> &)> check;
  };
  const Case cases[] = {
      {"plain arc", false, [](DoFuncData &c) { SetArc(c, {5, 5, 1}, 2, 0, kPi / 2); }, {Kind::kArc},
       [](const std::vector<VdGiPrimitive> &p) {
         // A plain arc reaches the host as start, middle and end points, not as centre and angles,
         // and keeps the centre's height of 1.
         ExpectPoint(p[0].points[0], 7, 5, 1, "start");
         ExpectPoint(p[0].points[1], 5 + std::sqrt(2.0), 5 + std::sqrt(2.0), 1, "middle");
         ExpectPoint(p[0].points[2], 5, 7, 1, "end");
       }},
      {"arc on the plane", true, [](DoFuncData &c) { SetArc(c, {5, 5, 0}, 2, 0, kPi / 2); }, {Kind::kPolyline},
       [](const std::vector<VdGiPrimitive> &p) {
         ASSERT_EQ(p[0].points.size(), 17u);  // a quarter turn: 16 steps of 1/64 turn
         for (size_t k = 0; k < 17; ++k) {
           // A step of 1/64 turn is 2 pi / 64 = pi / 32, so sample 16 lands on pi / 2, the arc's
           // end. The height follows from x alone because the plane slopes only along x.
           const double a = k * kPi / 32, x = 5 + 2 * std::cos(a);
           ExpectPoint(p[0].points[k], x, 5 + 2 * std::sin(a), PlaneZ(x), "sample " + std::to_string(k));
         }
       }},
      {"short arc on the plane", true, [](DoFuncData &c) { SetArc(c, {5, 5, 0}, 2, 1.0, 1.05); }, {Kind::kPolyline},
       [](const std::vector<VdGiPrimitive> &p) {
         // The sweep of 0.05 is less than one step of pi / 32, about 0.098, so the count of whole
         // steps is zero and has to be raised to one.
         ASSERT_EQ(p[0].points.size(), 2u);  // its two ends, no division by zero
         const double x0 = 5 + 2 * std::cos(1.0), x1 = 5 + 2 * std::cos(1.05);
         ExpectPoint(p[0].points[0], x0, 5 + 2 * std::sin(1.0), PlaneZ(x0), "start");
         ExpectPoint(p[0].points[1], x1, 5 + 2 * std::sin(1.05), PlaneZ(x1), "end");
       }},
      {"arc segment", false, SetSegment, {Kind::kArc, Kind::kPolyline},
       [](const std::vector<VdGiPrimitive> &p) {
         // The curved part comes first and the straight part second, each as its own primitive;
         // the stop test further down relies on the same order.
         ExpectPoint(p[0].points[2], 5, 7, 0, "arc end");
         ASSERT_EQ(p[1].points.size(), 4u);
         ExpectPoint(p[1].points[0], 7, 5, 0, "side start");
         ExpectPoint(p[1].points[1], 7, 3, 0, "corner 1");
         ExpectPoint(p[1].points[2], 3, 3, 0, "corner 2");
         ExpectPoint(p[1].points[3], 5, 7, 0, "side end");
       }},
      {"quadrilateral", false, [](DoFuncData &c) { SetSegment(c), c.Kind = DOFUNC_Quadrilateral; }, {}, nullptr},
      {"stretch line", false, [](DoFuncData &c) { c.Kind = DOFUNC_StretchLine, c.StretchEnd = {4, 4, 0}; }, {}, nullptr},
      {"plain circle", false,
       [](DoFuncData &c) { c.Kind = DOFUNC_Circle, c.CircleCentre = {5, 5, 3}, c.CircleRadius = 2; }, {Kind::kCircle},
       [](const std::vector<VdGiPrimitive> &p) {
         // A plain circle is passed as three points on its rim, at the angles 0, pi / 2 and pi.
         ExpectPoint(p[0].points[0], 7, 5, 3, "east");
         ExpectPoint(p[0].points[1], 5, 7, 3, "north");
         ExpectPoint(p[0].points[2], 3, 5, 3, "west");
       }},
      {"circle on the plane", true,
       [](DoFuncData &c) { c.Kind = DOFUNC_Circle, c.CircleCentre = {5, 5, 0}, c.CircleRadius = 2; }, {Kind::kPolygon},
       [](const std::vector<VdGiPrimitive> &p) {
         // The ring has 64 distinct samples. The first is not repeated at the end, because a
         // polygon closes itself.
         ASSERT_EQ(p[0].points.size(), 64u);
         for (size_t k = 0; k < 64; k += 16) {
           // Sampling starts at the angle pi, so steps of 16 samples check west, south, east and
           // north in turn: k = 16 gives 3 pi / 2, the point (5, 3).
           const double a = kPi + k * kPi / 32, x = 5 + 2 * std::cos(a);
           ExpectPoint(p[0].points[k], x, 5 + 2 * std::sin(a), PlaneZ(x), "sample " + std::to_string(k));
         }
       }},
      {"text", false,
       [](DoFuncData &c) {
         c.Kind = DOFUNC_Text, c.Text = u"ABCD", c.TextPosition = {1, 2, 0}, c.TextHeight = 2, c.TextWidth = 12;
         c.TextRotation = kPi / 2;
       },
       {Kind::kText},
       [](const std::vector<VdGiPrimitive> &p) {
         EXPECT_EQ(p[0].text, u"ABCD");
         EXPECT_DOUBLE_EQ(p[0].height, 2.0);
         EXPECT_DOUBLE_EQ(p[0].widthFactor, 1.5);  // 12 / 4 characters / height 2
         // The cosine of the double nearest pi / 2 is about 6e-17 rather than 0, so x needs a
         // tolerance while the sine is exactly 1.
         EXPECT_NEAR(p[0].direction.x, 0.0, 1e-15);
         EXPECT_DOUBLE_EQ(p[0].direction.y, 1.0);
       }},
      {"empty text", false, [](DoFuncData &c) { c.Kind = DOFUNC_Text, c.Text = u"", c.TextHeight = 2; }, {}, nullptr},
      {"text of height 0", false, [](DoFuncData &c) { c.Kind = DOFUNC_Text, c.Text = u"A", c.TextHeight = 0; }, {},
       nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.onPlane) LayOnPlane();
    recording_.primitives.clear();
    DoFuncData &context = Display();
    c.set(context);
    EXPECT_EQ(context.Callback(&context), 1);
    // Kind goes back to 0 even for the rows that draw nothing.
    EXPECT_EQ(context.Kind, 0);
    // Must hold before the kinds and points are indexed below; a failure here leaves the whole
    // test, while a failed ASSERT inside a check function leaves only that function.
    ASSERT_EQ(recording_.primitives.size(), c.kinds.size());
    for (size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(recording_.primitives[i].kind, c.kinds[i]) << i;
    if (c.check) c.check(recording_.primitives);
    // Takes the record off the plane again; otherwise the next plain row would be laid on it and
    // come out as sampled points.
    record_->HostData.SurfaceFlags = 0;
  }
}

TEST_F(GraphicsTest, ArcOnTheGroundIsSampledOnItsCircleFromStartToEndAtAnyPlaceAndSweep) {
  // A tilted plane around (1e6, 1e6): z = 0.5 (x - 1e6) + 2. The reference is the circle itself and the
  // anticlockwise sweep measured with atan2, never the callbacks' angle helpers.
  const double X0 = 1e6, Y0 = 1e6, half = 1e4;
  auto planeZ = [&](double x) { return 0.5 * (x - X0) + 2.0; };
  // std::to_string writes six decimals, which loses nothing here: the corners are whole numbers,
  // with z = -4998 on the west edge and 5002 on the east.
  std::string mesh;
  for (const auto &[x, y] : {std::pair{X0 - half, Y0 - half}, std::pair{X0 + half, Y0 - half},
                             std::pair{X0 + half, Y0 + half}, std::pair{X0 - half, Y0 + half}})
    mesh += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(planeZ(x)) + "\n";
  // Two triangles share the diagonal from corner 1 to corner 3. All four corners lie in one plane,
  // so the expected height does not depend on which triangle a sample falls in.
  mesh += "f 1 2 3\nf 1 3 4\n";
  SetCADObjectIdfromObjectId(&record_->HostData.SurfaceCADObjectID, AddSurface(mesh.c_str()));
  // The surface id alone is not enough; this bit switches the laying on, and clearing the flags at
  // the end switches it off.
  record_->HostData.SurfaceFlags |= 1;

  // Holds the sweep instead of an end angle, so the expected length of the arc stays unambiguous
  // when the end wraps round.
  struct Arc {
    double cx, cy, radius, start, sweep;
  };
  std::vector<Arc> arcs = {
      {X0, Y0, 100, kPi, kPi},           // a semicircle starting due west
      {X0, Y0, 100, 0, kPi},             // and starting due east
      {X0 + 10, Y0, 5, 3.0, 0.5},        // across the +-pi seam: start above end
      {X0, Y0 - 10, 2000, -kPi / 2, 0.001},
  };
  // The fixed seed makes a failure repeatable with the same standard library.
  std::mt19937 random(5);
  // Sweeps stop just short of nothing and of a full turn, where start and end would coincide. The
  // scale is a power of ten, so radii run from 0.1 to about 1995 with small ones as likely as
  // large ones.
  std::uniform_real_distribution<double> place(-5000, 5000), angle(-kPi, kPi), sweep(1e-4, 2 * kPi - 1e-4),
      scale(-1.0, 3.3);
  for (int k = 0; k < 80; ++k)
    arcs.push_back(
        {X0 + place(random), Y0 + place(random), std::pow(10.0, scale(random)), angle(random), sweep(random)});

  for (const Arc &a : arcs) {
    // Folding can put the end below the start: 3.0 + 0.5 = 3.5 becomes about -2.78. The callback
    // has to recover the anticlockwise sweep of 0.5 from that pair.
    const double end = std::remainder(a.start + a.sweep, 2 * kPi);  // in [-pi, pi]
    SCOPED_TRACE(::testing::Message() << "centre " << a.cx << "," << a.cy << " r " << a.radius << " from "
                                      << a.start << " over " << a.sweep);
    recording_.primitives.clear();
    DoFuncData &context = Display();
    SetArc(context, {a.cx, a.cy, 0}, a.radius, a.start, end);
    EXPECT_EQ(context.Callback(&context), 1);
    ASSERT_EQ(recording_.primitives.size(), 1u);
    ASSERT_EQ(recording_.primitives[0].kind, VdGiPrimitiveKind::kPolyline);
    const std::vector<VdGePoint3d> &points = recording_.primitives[0].points;
    ASSERT_GE(points.size(), 2u);

    const double tolerance = 1e-8;  // a few units in the last place of 1e6
    const double steps = double(points.size() - 1);
    // The sweep in 64ths of a turn. A sweep of 0.5 gives 5.09, so five steps; 0.001 gives 0.01,
    // which is raised to one step.
    const double turns64 = a.sweep * 64 / (2 * kPi);
    const double expectedSteps = std::max(1.0, std::floor(turns64));
    const double slack = std::fabs(turns64 - std::round(turns64)) < 1e-9 ? 1 : 0;  // a step more or less on a
                                                                                 // whole number of steps
    EXPECT_NEAR(steps, expectedSteps, slack) << "one step per 1/64 of a turn, at least one";
    double swept = 0.0, previous = 0.0;
    for (size_t i = 0; i < points.size(); ++i) {
      const VdGePoint3d &p = points[i];
      EXPECT_NEAR(std::hypot(p.x - a.cx, p.y - a.cy), a.radius, tolerance) << "on the circle, sample " << i;
      // Looser than the check in plan, as the height comes from interpolating in the mesh as well
      // as from the sample's x.
      EXPECT_NEAR(p.z, planeZ(p.x), 1e-6) << "on the ground, sample " << i;
      const double at = std::atan2(p.y - a.cy, p.x - a.cx);
      if (i == 0) {
        EXPECT_NEAR(std::remainder(at - a.start, 2 * kPi), 0.0, 1e-7) << "starts at the start angle";
      } else {
        // The difference of two atan2 values lies within 2 pi either way, so adding 4 pi keeps
        // fmod's argument positive and the step in [0, 2 pi). From 3.1 to -3.1 gives 0.083. A
        // small clockwise step would show up as nearly a full turn and fail.
        const double step = std::fmod(at - previous + 4 * kPi, 2 * kPi);
        EXPECT_NEAR(step, a.sweep / steps, 1e-7) << "even anticlockwise steps, sample " << i;
        swept += step;
      }
      previous = at;
    }
    // Adding up the steps catches an arc that ends at the right angle but went the wrong way
    // round, which comparing end points alone would miss.
    EXPECT_NEAR(swept, a.sweep, 1e-7) << "ends at the end angle";
  }
  record_->HostData.SurfaceFlags = 0;
}

// Without the closed flag, a polygon needs more than three points and a last one exactly equal to
// the first, which is then dropped. With the flag, three points are enough and none is dropped,
// but two remain a polyline.
TEST_F(GraphicsTest, ClosedPolylineWithItsFirstVertexRepeatedIsAPolygonWithoutTheRepeat) {
  struct Case {
    std::vector<sPoint> points;
    int32_t closed;
    VdGiPrimitiveKind kind;
    size_t drawn;
  } cases[] = {
      {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}}, 0, VdGiPrimitiveKind::kPolygon, 4},
      {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 1e-9}}, 0, VdGiPrimitiveKind::kPolyline, 5},  // not exact
      {{{0, 0, 0}, {4, 0, 0}, {0, 0, 0}}, 0, VdGiPrimitiveKind::kPolyline, 3},  // three points only
      {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, 1, VdGiPrimitiveKind::kPolygon, 3},
      {{{0, 0, 0}, {4, 0, 0}}, 1, VdGiPrimitiveKind::kPolyline, 2},
  };
  for (const Case &c : cases) {
    recording_.primitives.clear();
    DoFuncData &context = Display();
    context.ZOffset = 0.5;
    SetPolyline(context, c.points, c.closed);
    EXPECT_EQ(context.Callback(&context), 1);
    ASSERT_EQ(recording_.primitives.size(), 1u);
    EXPECT_EQ(recording_.primitives[0].kind, c.kind) << c.points.size();
    ASSERT_EQ(recording_.primitives[0].points.size(), c.drawn);
    // The input vertex has z = 0, so the height seen is the offset alone. Index 1 exists in every
    // row, the shortest having two points.
    EXPECT_DOUBLE_EQ(recording_.primitives[0].points[1].z, 0.5);  // ZOffset added
  }
}

// The flag bits outrank the stored colour, and by-block (1) outranks by-layer (2) when both are
// set. Both the display and the explode callback are checked against the same expected colour.
TEST_F(GraphicsTest, ColourIndexOnlyForAnExactPaletteColourAndFlagsForBlockAndLayer) {
  struct Case {
    int32_t colour;
    uint16_t flags;
    VdCmColor expected;
  } cases[] = {
      {int32_t(HostPaletteColour(1)), 0, VdCmColor::fromIndex(1)},
      {int32_t(HostPaletteColour(150)), 0, VdCmColor::fromIndex(150)},
      {int32_t(HostPaletteColour(1)) + 1, 0, VdCmColor::fromTrueColor(HostPaletteColour(1) + 1)},
      {0x030201, 0, VdCmColor::fromTrueColor(0x030201)},
      {0x030201, 1, VdCmColor::fromIndex(kVdColorByBlock)},
      {0x030201, 2, VdCmColor::fromIndex(kVdColorByLayer)},
      {0x030201, 3, VdCmColor::fromIndex(kVdColorByBlock)},
  };
  for (const Case &c : cases) {
    attributes_.Colour = c.colour;
    attributes_.AttribFlags = c.flags;
    recording_.primitives.clear();
    DoFuncData &context = Display();
    SetPolyline(context, {{0, 0, 0}, {1, 1, 0}});
    context.Callback(&context);
    ASSERT_EQ(recording_.primitives.size(), 1u);
    EXPECT_TRUE(recording_.primitives[0].traits.color == c.expected) << std::hex << c.colour << " " << c.flags;

    DoFuncData &explode = Explode();
    SetPolyline(explode, {{0, 0, 0}, {1, 1, 0}});
    explode.Callback(&explode);
    ASSERT_EQ(exploded_.size(), 1u);
    EXPECT_TRUE(exploded_[0]->color() == c.expected) << std::hex << c.colour << " exploded";
    // The test owns the exploded entities. Deleting and clearing here also keeps the size check of
    // 1 valid for the next colour.
    delete exploded_[0];
    exploded_.clear();
  }
}

TEST_F(GraphicsTest, TraitsOfLineWeightMarkerAndFill) {
  // Only weight 35 gets an entry in the drawing's list. Weight 35 with no flags is therefore
  // found, and 18 falls back to the default weight.
  auto *entry = static_cast<LineWeightDetails *>(
      ALLOCATE_RECORD(STRUCTID_LineWeightDetails, static_cast<int32_t>(sizeof(LineWeightDetails))));
  entry->Weight = 35;
  entry->HostLineWeight = 35;
  AddToLList(entry, &settings_->LineWeights);
  // The flags 0x40 and 0x80 decide the weight without regard to the list: both rows carry 35,
  // which would otherwise be found.
  struct Case {
    uint16_t flags;
    int32_t weight;
    int16_t expected;
  } cases[] = {{0x40, 35, kVdLnWtByBlock}, {0x80, 35, kVdLnWtByLayer}, {0, 35, 35}, {0, 18, kVdLnWtByLwDefault}};
  for (const Case &c : cases) {
    // Starts from blank attributes so that a LineWeightEntry kept by an earlier row cannot answer
    // for this one.
    attributes_ = EntityAttribDetails{};
    attributes_.AttribFlags = c.flags;
    attributes_.LineWeight = c.weight;
    attributes_.LineTypeScale = 2500;
    for (bool world : {false, true}) {
      recording_.primitives.clear();
      DoFuncData &context = Display(world);
      context.DrawingSettings = settings_;
      SetPolyline(context, {{0, 0, 0}, {1, 1, 0}});
      context.Filled = 1;
      context.Callback(&context);
      ASSERT_EQ(recording_.primitives.size(), 1u);
      const VdGiTraits &t = recording_.primitives[0].traits;
      EXPECT_EQ(t.lineWeight, c.expected) << c.flags << " " << c.weight;
      EXPECT_EQ(t.selectionMarker, world ? 1 : 0);
      EXPECT_EQ(t.fillType, kVdGiFillAlways);
      EXPECT_DOUBLE_EQ(t.linetypeScale, 2.5);  // the entity's 1 x 2500 / 1000
    }
  }
  EXPECT_EQ(attributes_.LineWeightEntry, nullptr);  // no weight 18, no weight 0 entry: nothing cached

  // Circles, arcs and texts are never filled.
  DoFuncData &context = Display();
  // The same flag that gave the polylines kVdGiFillAlways has to be ignored for a circle.
  context.Filled = 1;
  context.Kind = DOFUNC_Circle;
  context.CircleRadius = 1;
  recording_.primitives.clear();
  context.Callback(&context);
  ASSERT_EQ(recording_.primitives.size(), 1u);
  EXPECT_EQ(recording_.primitives[0].traits.fillType, kVdGiFillNever);
}

// The lowering is (level + 1) times 2 mm, so level 2 gives 6 mm, or 0.006 in metres. UseFillLevel
// selects FillLevel; without it only a closed polyline is lowered, by PolylineFillLevel.
TEST_F(GraphicsTest, FillOfTheCurrentStyleLowersTheHeightForTheRestOfTheWalk) {
  record_->HostData.DBUnitToDwgDistanceFactor = 1e-6;  // drawing units of metres
  uint8_t fillStyle = 2;
  struct Case {
    int32_t useFillLevel, fillLevel, polylineFillLevel, closed;
    double lowered;
  } cases[] = {
      {1, 0, 7, 0, 0.002},  // level 0: 2 mm
      {1, 2, 7, 0, 0.006},
      {0, 9, 1, 1, 0.004},  // a closed polyline takes its own level
      {0, 9, 1, 0, 0.0},    // an open one none
  };
  for (const Case &c : cases) {
    DoFuncData &context = Display();
    context.DrawObject = record_;
    // The context keeps a pointer to this local, which is how setting it to 0 further down
    // switches the lowering off.
    context.FillStyleFlags = &fillStyle;
    context.UseFillLevel = c.useFillLevel;
    context.FillLevel = c.fillLevel;
    context.PolylineFillLevel = c.polylineFillLevel;
    // The second call reuses the context without resetting ZOffset, so the lowering adds up: level
    // 0 gives -0.002 and then -0.004.
    for (int32_t call = 1; call <= 2; ++call) {
      SetPolyline(context, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, c.closed);
      context.Callback(&context);
      EXPECT_NEAR(context.ZOffset, -c.lowered * call, 1e-15) << c.fillLevel << " call " << call;
    }
  }
  fillStyle = 0;
  DoFuncData &context = Display();
  context.FillStyleFlags = &fillStyle;
  context.UseFillLevel = 1;
  SetPolyline(context, {{0, 0, 0}, {1, 0, 0}});
  context.Callback(&context);
  EXPECT_EQ(context.ZOffset, 0.0);
}

// Display hides construction geometry only when plotting with the setting off. Explode has no plot
// case here and follows the setting alone.
TEST_F(GraphicsTest, ConstructionGeometryIsPlottedAndExplodedOnlyWhenAsked) {
  for (int32_t plotConstruction : {0, 1}) {
    settings_->PlotConstructionLines = plotConstruction;
    for (int32_t plot : {0, 1}) {
      recording_.primitives.clear();
      DoFuncData &context = Display();
      context.DrawingSettings = settings_;
      context.PlotOutput = plot;
      context.ConstructionGeometry = 1;
      SetPolyline(context, {{0, 0, 0}, {1, 0, 0}});
      // Hidden geometry is not a stop: the answer is still 1 and Kind is still cleared, so the
      // walk goes on to the next primitive.
      EXPECT_EQ(context.Callback(&context), 1);
      EXPECT_EQ(context.Kind, 0);
      EXPECT_EQ(recording_.primitives.size(), plot && !plotConstruction ? 0u : 1u) << plotConstruction << plot;
    }
    DoFuncData &explode = Explode();
    explode.DrawingSettings = settings_;
    explode.ConstructionGeometry = 1;
    SetPolyline(explode, {{0, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(explode.Callback(&explode), 1);
    EXPECT_EQ(exploded_.size(), plotConstruction ? 1u : 0u);
    for (VdDbEntity *e : exploded_) delete e;
    exploded_.clear();
  }
}

// A stop is remembered in the context's Aborted field, so later calls answer 0 without reaching
// the host but still clear Kind.
TEST_F(GraphicsTest, AStopAnswerStopsThisAndEveryLaterCall) {
  recording_.stopAnswers = {false, true};
  DoFuncData &context = Display();
  SetSegment(context);  // arc answered "go on", its straight part "stop"
  EXPECT_EQ(context.Callback(&context), 0);
  // The primitive that was answered with "stop" has itself been recorded, hence two and not one.
  EXPECT_EQ(recording_.primitives.size(), 2u);
  SetPolyline(context, {{0, 0, 0}, {1, 0, 0}});
  EXPECT_EQ(context.Callback(&context), 0);
  EXPECT_EQ(context.Kind, 0);
  EXPECT_EQ(recording_.primitives.size(), 2u);
  EXPECT_EQ(context.Aborted, 1u);

  recording_.primitives.clear();
  recording_.stopAnswers = {true};
  DoFuncData &segment = Display();
  SetSegment(segment);  // the arc answers "stop": its straight part is not drawn
  EXPECT_EQ(segment.Callback(&segment), 0);
  EXPECT_EQ(recording_.primitives.size(), 1u);
}

// Distances are taken from the last vertex kept, not from the previous vertex. With vertices 1
// apart and a pixel of 1, vertex 5 is exactly 5 away and dropped, and 6 is kept; then 12 and 18
// follow, and 19 is added as the last. An empty xs stands for no thinning.
TEST_F(GraphicsTest, DraggedLongPolylineKeepsVerticesMoreThanFivePixelsApartAndTheLast) {
  std::vector<sPoint> points;
  for (int32_t i = 0; i < 20; ++i) points.push_back({double(i), 0, 0});
  struct Case {
    bool dragging;
    double pixel;
    bool current;
    size_t count;
    std::vector<double> xs;
  } cases[] = {
      {true, 1.0, true, 20, {0, 6, 12, 18, 19}},
      {true, 0.0, true, 20, {}},   // no pixel size: all
      {false, 1.0, true, 20, {}},  // not dragged: all
      {true, 1.0, false, 20, {}},  // no drawn object: all
      {true, 1.0, true, 16, {}},   // 16 vertices: all
  };
  for (const Case &c : cases) {
    recording_.primitives.clear();
    recording_.dragging = c.dragging;
    DoFuncData &context = Display();
    context.PixelSize = c.pixel;
    context.CurrentObject = c.current ? record_ : nullptr;
    SetPolyline(context, std::vector<sPoint>(points.begin(), points.begin() + c.count));
    context.Callback(&context);
    ASSERT_EQ(recording_.primitives.size(), 1u);
    std::vector<double> xs;
    for (const VdGePoint3d &p : recording_.primitives[0].points) xs.push_back(p.x);
    if (c.xs.empty())
      EXPECT_EQ(xs.size(), c.count);
    else
      EXPECT_EQ(xs, c.xs);
  }
}

TEST_F(GraphicsTest, GroundElevationIsSkippedInAPlanViewWhileDragging) {
  LayOnPlane();
  // The unary plus turns the captureless lambda into a plain function pointer, the form the slot
  // is filled with.
  const auto planView = +[](double *, int32_t *, int32_t *plan, double *, double *) -> int32_t {
    *plan = 1;
    return 1;
  };
  Fill(SLOT_GetHostCadViewDetails, planView);
  for (bool dragging : {false, true}) {
    recording_.primitives.clear();
    recording_.dragging = dragging;
    DoFuncData &context = Display();
    SetPolyline(context, {{2, 2, 0}, {4, 2, 0}});
    context.Callback(&context);
    ASSERT_EQ(recording_.primitives.size(), 1u);
    // Both conditions are needed: the slot reports a plan view in both rounds, yet the height is
    // dropped to 0 only while dragging.
    EXPECT_DOUBLE_EQ(recording_.primitives[0].points[0].z, dragging ? 0.0 : PlaneZ(2)) << dragging;
    EXPECT_EQ(context.SkipGroundElevation, dragging ? 1 : 0);
  }
}

TEST_F(GraphicsTest, ExplodeMakesHostEntitiesInOrder) {
  uint8_t fillStyle = 2;
  DoFuncData &polygon = Explode();
  polygon.FillStyleFlags = &fillStyle;
  polygon.ZOffset = 3;  // no fill level: the offset stays
  attributes_.Colour = 0x030201;
  // The vertices lie at z = 9 but the exploded outline and hatch take their elevation from
  // ZOffset, 3, so the vertex heights are not used.
  SetPolyline(polygon, {{0, 0, 9}, {4, 0, 9}, {4, 4, 9}, {0, 4, 9}, {0, 0, 9}});
  EXPECT_EQ(polygon.Callback(&polygon), 1);
  ASSERT_EQ(exploded_.size(), 2u);
  auto *outline = VdDbPolyline::cast(exploded_[0]);
  ASSERT_NE(outline, nullptr);
  EXPECT_TRUE(outline->isClosed());
  // Drawing drops a repeated first vertex; exploding keeps it and marks the outline closed as
  // well.
  ASSERT_EQ(outline->vertices().size(), 5u);  // the repeated vertex kept
  EXPECT_EQ(outline->vertices()[4].startWidth, -1.0);
  EXPECT_EQ(outline->elevation(), 3.0);
  auto *hatch = VdDbHatch::cast(exploded_[1]);
  ASSERT_NE(hatch, nullptr);
  EXPECT_TRUE(hatch->isSolidFill());
  EXPECT_EQ(hatch->patternAngle(), 45.0);
  EXPECT_EQ(hatch->patternScale(), 1.0);
  EXPECT_EQ(hatch->elevation(), 3.0);
  EXPECT_TRUE(hatch->associative());
  ASSERT_EQ(hatch->loops().size(), 1u);
  ASSERT_EQ(hatch->loops()[0].vertices.size(), 6u);  // and the first point once more
  EXPECT_EQ(hatch->loops()[0].vertices[5].x, 0.0);
  EXPECT_TRUE(hatch->color() == VdCmColor::fromTrueColor(0x030201));
  for (VdDbEntity *e : exploded_) delete e;
  exploded_.clear();

  DoFuncData &segment = Explode();
  SetSegment(segment);
  segment.Callback(&segment);
  // Exploding gives the straight part before the arc, the reverse of the order in which the
  // display callback draws them.
  ASSERT_EQ(exploded_.size(), 2u);
  ASSERT_NE(VdDbPolyline::cast(exploded_[0]), nullptr);
  EXPECT_EQ(VdDbPolyline::cast(exploded_[0])->vertices().size(), 4u);
  EXPECT_FALSE(VdDbPolyline::cast(exploded_[0])->isClosed());
  auto *arc = VdDbArc::cast(exploded_[1]);
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ(arc->radius(), 2.0);
  EXPECT_EQ(arc->endAngle(), kPi / 2);
  for (VdDbEntity *e : exploded_) delete e;
  exploded_.clear();

  DoFuncData &text = Explode();
  text.Kind = DOFUNC_Text, text.Text = u"ABCD", text.TextHeight = 2, text.TextWidth = 4, text.TextRotation = 0.25;
  text.Callback(&text);
  ASSERT_EQ(exploded_.size(), 1u);
  auto *t = VdDbText::cast(exploded_[0]);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->textString(), u"ABCD");
  // Width 4 over 4 characters and height 2 gives 0.5.
  EXPECT_DOUBLE_EQ(t->widthFactor(), 0.5);
  EXPECT_EQ(t->rotation(), 0.25);
  for (VdDbEntity *e : exploded_) delete e;
  exploded_.clear();

  // Kinds with nothing to explode still answer 1, so they do not end the walk.
  for (int32_t kind : {int32_t(DOFUNC_StretchLine), int32_t(DOFUNC_None)}) {
    DoFuncData &nothing = Explode();
    nothing.Kind = kind;
    EXPECT_EQ(nothing.Callback(&nothing), 1);
    EXPECT_TRUE(exploded_.empty());
  }
}

TEST_F(GraphicsTest, ExplodeOnTheGroundMakesThreeDimensionalPolylines) {
  LayOnPlane();
  DoFuncData &circle = Explode();
  circle.Kind = DOFUNC_Circle, circle.CircleCentre = {5, 5, 0}, circle.CircleRadius = 2;
  circle.Callback(&circle);
  ASSERT_EQ(exploded_.size(), 1u);
  auto *ring = VdDb3dPolyline::cast(exploded_[0]);
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(ring->isClosed());
  ASSERT_EQ(ring->vertices().size(), 64u);
  ExpectPoint(ring->vertices()[0], 3, 5, PlaneZ(3), "from the angle pi");

  DoFuncData &arc = Explode();
  SetArc(arc, {5, 5, 0}, 2, 0, 0.01);
  arc.Callback(&arc);
  // The ring from the first call is still in the list, so the arc's entity is appended at index 1.
  // Its sweep of 0.01 is below one sampling step, which leaves just the two ends.
  ASSERT_EQ(exploded_.size(), 2u);
  auto *sampled = VdDb3dPolyline::cast(exploded_[1]);
  ASSERT_NE(sampled, nullptr);
  EXPECT_FALSE(sampled->isClosed());
  EXPECT_EQ(sampled->vertices().size(), 2u);
}

TEST_F(GraphicsTest, LongTextIsCutWithoutSplittingASurrogatePair) {
  // With the pair added the text is one unit over the limit. Cutting at the limit would keep half
  // of the pair, so the cut has to move back to limit - 1, whether or not another character
  // follows.
  std::u16string text(kDoFuncTextMaxChars - 1, u'a');
  text += u"\U0001F600";  // its pair would straddle the last character
  for (size_t extra : {0u, 1u}) {
    recording_.primitives.clear();
    // Must outlive the callback, because the context holds only a pointer to its characters.
    std::u16string drawn = text + std::u16string(extra, u'b');
    DoFuncData &context = Display();
    context.Kind = DOFUNC_Text, context.Text = drawn.c_str(), context.TextHeight = 1, context.TextWidth = 1;
    context.Callback(&context);
    ASSERT_EQ(recording_.primitives.size(), 1u);
    EXPECT_EQ(recording_.primitives[0].text, std::u16string(kDoFuncTextMaxChars - 1, u'a'));
  }
}

TEST_F(GraphicsTest, SnapFindsTheNearestArcCircleOrSegment) {
  OsnapSearchDetails search{};
  search.Entity = entity_;
  search.PickPoint = {500, 2, 0};
  search.BestDistance = 1e38;
  // A long base line A-B just below the pick and a vertex C above it whose own segments lie farther.
  std::vector<sPoint> zigzag = {{0, 0, 0}, {1000, 0, 0}, {500, 8, 0}, {500, 50, 0}};
  struct Case {
    size_t extra;
    int32_t byNearest;
    sPoint from, to;
  } cases[] = {
      {0, 0, {0, 0, 0}, {1000, 0, 0}},      // every segment: the base line
      {0, 1, {1000, 0, 0}, {500, 8, 0}},    // by the nearest vertex C: its segment from B
      {97, 0, {1000, 0, 0}, {500, 8, 0}},   // 101 vertices: likewise
      {96, 0, {0, 0, 0}, {1000, 0, 0}},     // 100 vertices: every segment
  };
  for (const Case &c : cases) {
    std::vector<sPoint> points = zigzag;
    // The extra vertices climb straight up from (500, 51), away from the pick, so they change the
    // count without offering a nearer segment or vertex.
    for (size_t i = 1; i <= c.extra; ++i) points.push_back({500, 50.0 + i, 0});
    // A find has to beat the best distance so far, so the result of the previous row would
    // otherwise block this one.
    search.BestDistance = 1e38;
    search.FoundKind = OSNAP_None;
    DoFuncData &context = NewContext(HostDoOsnap, &search);
    context.OsnapMode = 1;
    context.SnapByNearestVertex = c.byNearest;
    SetPolyline(context, points);
    EXPECT_EQ(context.Callback(&context), 1);
    EXPECT_EQ(context.Kind, 0);
    ASSERT_EQ(search.FoundKind, OSNAP_Line) << points.size();
    // Two coordinates are enough to tell the segments apart: the start's x is 0 for A and 1000 for
    // B, the end's y is 0 for B and 8 for C.
    EXPECT_EQ(search.Point1.x, c.from.x) << points.size();
    EXPECT_EQ(search.Point3.y, c.to.y) << points.size();
  }

  // A single vertex is a point at its box distance; an arc measures against its radius.
  search.BestDistance = 1e38;
  DoFuncData &single = NewContext(HostDoOsnap, &search);
  SetPolyline(single, {{503, 6, 0}});
  single.Callback(&single);
  EXPECT_EQ(search.FoundKind, OSNAP_Point);
  // Distances are squared: 3 across and 4 up from the pick give 9 + 16 = 25.
  EXPECT_DOUBLE_EQ(search.BestDistance, 25.0);
  // BestDistance is deliberately not reset from here on. The arc's 2.25 has to beat the point's
  // 25, and the circle's 0 has to beat the arc.
  DoFuncData &arc = NewContext(HostDoOsnap, &search);
  SetArc(arc, {500, 0, 0}, 2.5, 0, kPi);
  arc.Callback(&arc);
  EXPECT_EQ(search.FoundKind, OSNAP_Arc);
  EXPECT_DOUBLE_EQ(search.BestDistance, 2.25);  // |2^2 - 2.5^2|
  DoFuncData &circle = NewContext(HostDoOsnap, &search);
  circle.Kind = DOFUNC_Circle, circle.CircleCentre = {500, 0, 0}, circle.CircleRadius = 2;
  circle.Callback(&circle);
  EXPECT_EQ(search.FoundKind, OSNAP_Circle);
  // The pick is 2 from the centre and the radius is 2, so it lies exactly on the circle.
  EXPECT_EQ(search.BestDistance, 0.0);
}

TEST_F(GraphicsTest, SnapIgnoresPrimitivesOnALayerThatIsOff) {
  VdDbLayerTableRecord *layer = nullptr;
  ASSERT_EQ(vdbOpenObject(layer, entity_->layerId(), VdOpenMode::kForWrite), Vd_eOk);
  layer->setIsOff(true);
  // Closed before the callback runs, so the layer is no longer held open for writing when its
  // state is looked up.
  layer->close();
  OsnapSearchDetails search{};
  search.Entity = entity_;
  // With so large a starting distance a circle of radius 1 would be found, so finding nothing is
  // down to the layer.
  search.BestDistance = 1e38;
  DoFuncData &context = NewContext(HostDoOsnap, &search);
  context.Kind = DOFUNC_Circle, context.CircleRadius = 1;
  EXPECT_EQ(context.Callback(&context), 1);
  EXPECT_EQ(context.Kind, 0);
  EXPECT_EQ(search.FoundKind, OSNAP_None);
}
