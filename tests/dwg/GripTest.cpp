// Grips of engine objects: grip size of the view, glyph shapes against their table, picking, dimension
// slots, tooltips, drawing an object's grips through the drawing context, releasing and the stop notice.
#include "GripTestKind.h"

#include "general/GEN_COLOUR.h"
#include "tests/common/RecordedPrimitives.h"

#include <cmath>
#include <functional>

namespace {

constexpr double kPi = 3.141592653589793;
// Multiplying by this turns degrees into radians, for example 180 * kDeg = kPi.
constexpr double kDeg = kPi / 180.0;

sPoint P(double x, double y, double z = 0.0) { return {x, y, z}; }

// The size is expected to come from view height and pixel count: 5 * 100 / 800 = 0.625. With the
// pixel count zero or absent it is a hundredth of the view size, 1000 / 100 = 10, and without a
// service or a view it is the fixed 2.5.
TEST_F(GripTest, GripSizeFollowsTheHostView) {
  struct Case {
    bool service;
    double viewSize;   // < 0: VIEWSIZE absent
    double pixels;     // < 0: SCREENSIZE absent
    double expected;
  };
  const Case cases[] = {
      {false, 100, 800, 2.5},   // no view service at all
      {true, -1, -1, 2.5},      // the service without a view
      {true, 100, 800, 0.625},
      {true, 1000, 0, 10.0},
      {true, 1000, -1, 10.0},
  };
  for (const Case &c : cases) {
    // An absent variable is expressed by not setting it, so what the previous case set has to be
    // cleared first.
    VdClearViewVariables();
    // A null slot stands for a host without the service. The first case still sets 100 and 800, so
    // its 2.5 shows that the values are reached only through this slot.
    GVSlot(block(), SLOT_GetHostCadViewDetails) = c.service ? reinterpret_cast<void *>(&VdGetHostCadViewDetails) : nullptr;
    if (c.viewSize >= 0) VdSetViewSize(c.viewSize);
    if (c.pixels >= 0) VdSetScreenSize(1200, c.pixels);
    // Both start at values that no case expects, so a call that left an output unwritten would
    // fail the checks below.
    double size = -1;
    uint64_t word = 99;
    EXPECT_EQ(CalcCurrentViewGripSize(nullptr, nullptr, &size, &word), 1);
    EXPECT_DOUBLE_EQ(size, c.expected) << c.viewSize << " " << c.pixels;
    EXPECT_EQ(word, 0u);
  }
  // Both outputs are optional, and the call still reports 1.
  EXPECT_EQ(CalcCurrentViewGripSize(nullptr, nullptr, nullptr, nullptr), 1);
}

// ---- Glyphs ------------------------------------------------------------------------------------------

struct ExpectedSlot {
  // An open slot is a bare run of lines; a closed one also joins its last point to its first.
  bool closed;
  std::vector<sPoint> points;
};

// The shapes written out from their definitions, with cos and sin of their own.
std::vector<ExpectedSlot> ExpectedGlyph(int32_t kind, const sPoint &c, double s, double t) {
  // Takes a point in the glyph's own axes, scales it by s, turns it counterclockwise by t and
  // moves it to the centre. With s = 2, t = 0 and the centre at the origin, frame(2, 0) gives (4,
  // 0). The height of the centre is kept.
  auto frame = [&](double x, double y) {
    return sPoint{c.x + s * (x * std::cos(t) - y * std::sin(t)), c.y + s * (x * std::sin(t) + y * std::cos(t)), c.z};
  };
  // Same mapping for a point given as distance and direction, with the direction counted from the
  // turn angle t.
  auto polar = [&](double d, double degrees) {
    return sPoint{c.x + s * d * std::cos(t + degrees * kDeg), c.y + s * d * std::sin(t + degrees * kDeg), c.z};
  };
  // Leaves t out, so shapes built with it stay put whatever angle is passed in.
  auto absolute = [&](double d, double degrees) {
    return sPoint{c.x + s * d * std::cos(degrees * kDeg), c.y + s * d * std::sin(degrees * kDeg), c.z};
  };
  // These are distances from the centre in units of s: a = sqrt(1.25), b = sqrt(2) / 3, cc = 1.5 *
  // sqrt(2) and d = 1.5 * a. So polar(cc, 45) is the point frame(1.5, 1.5).
  const double a = 1.118033988749895, b = 0.4714045207910317, cc = 2.1213203435596424, d = 1.6770509831248424;
  const ExpectedSlot square{true, {frame(1, 1), frame(-1, 1), frame(-1, -1), frame(1, -1)}};
  const ExpectedSlot diamond{true, {frame(0, 1), frame(-2, 0), frame(0, -1), frame(2, 0)}};
  switch (kind) {
    // Both rings share one open slot of 22 points. Each ring takes eleven, because k = 10 lands on
    // 360 degrees and repeats the ring's start, which an open polyline needs to look closed.
    case -7: {
      ExpectedSlot rings{false, {}};
      for (double r : {0.75, 1.25})
        for (int k = 0; k <= 10; ++k) rings.points.push_back(absolute(r, 36.0 * k));
      return {rings};
    }
    // Since b is shorter than a, the vertices at 45, 135, -135 and -45 degrees are pulled inwards
    // and leave notches between the four sides.
    case -6:
      return {{true,
               {polar(a, 30), polar(b, 45), polar(a, 60), polar(a, 120), polar(b, 135), polar(a, 150), polar(a, -150),
                polar(b, -135), polar(a, -120), polar(a, -60), polar(b, -45), polar(a, -30)}}};
    // An octagon that turns with t and runs counterclockwise from it. Kind -1 has the same radius
    // but runs clockwise from 315 degrees and does not turn; the order matters because vertices
    // are compared by index.
    case -5: {
      ExpectedSlot o{true, {}};
      for (int k = 0; k < 8; ++k) o.points.push_back(polar(1.25, 45.0 * k));
      return {o};
    }
    case -4:
      return {{true, {frame(1.5, 0.5), frame(-1.5, 0.5), frame(-1.5, -0.5), frame(1.5, -0.5)}}};
    case -3:
      return {{true,
               {frame(0.5, 0.5), frame(0.5, 1.5), frame(-0.5, 1.5), frame(-0.5, 0.5), frame(-1.5, 0.5), frame(-1.5, -0.5),
                frame(-0.5, -0.5), frame(-0.5, -1.5), frame(0.5, -1.5), frame(0.5, -0.5), frame(1.5, -0.5),
                frame(1.5, 0.5)}}};
    case -1: {
      ExpectedSlot o{true, {}};
      for (int deg = 315; deg >= 0; deg -= 45) o.points.push_back(absolute(1.25, deg));
      return {o};
    }
    // The tip at (2, 0) points along the turn angle.
    case 1:
      return {{true, {frame(-1, 1), frame(-1, -1), frame(2, 0)}}};
    // An arrow along the turn angle: the shaft corners lie at about (1.45, 0.84) and their mirror
    // images, the wings of the head at (1.5, 1.5) and (1.5, -1.5), the tip at (3, 0).
    case 2:
      return {{true, {polar(cc, 45), polar(d, 30), polar(d, 150), polar(d, -150), polar(d, -30), polar(cc, -45), polar(3, 0)}}};
    // The arrow of kind 2 with a second head mirrored to the other end, its tip at 180 degrees.
    case 3:
      return {{true,
               {polar(cc, 45), polar(d, 30), polar(d, 150), polar(cc, 135), polar(3, 180), polar(cc, -135), polar(d, -150),
                polar(d, -30), polar(cc, -45), polar(3, 0)}}};
    // The plain square with its leading side drawn out to a tip at (2, 0).
    case 4:
      return {{true, {frame(1, 1), frame(-1, 1), frame(-1, -1), frame(1, -1), frame(2, 0)}}};
    case 5:
      return {diamond};
    // The only shape here with three slots: the closed diamond and an open bar across each of its
    // far ends. Other tests pick kind 6 for that reason.
    case 6:
      return {diamond, {false, {frame(-2, 1), frame(-2, -1)}}, {false, {frame(2, 1), frame(2, -1)}}};
    // The slot order counts: the two-vertex polyline comes first, the diamond second. Its vertices
    // lie at distance 2 from the centre, 45 degrees to either side of the turn angle. Only
    // positions are compared.
    case 7:
      return {{true, {frame(std::sqrt(2.0), std::sqrt(2.0)), frame(std::sqrt(2.0), -std::sqrt(2.0))}}, diamond};
    // Of the kinds tried below, -9, -8, -2, 0 and 8 end here, so numbers beyond both ends of the
    // table also have to give the square.
    default:
      return {square};
  }
}

// Checks all slots of the glyph, not just the expected ones. A failed ASSERT leaves only this
// function, so the caller goes on with its next case.
void ExpectGlyph(const DwgEntityGripGlyph &glyph, const std::vector<ExpectedSlot> &expected, double tolerance,
                 const std::string &label) {
  for (int32_t i = 0; i < kDwgGripGlyphSlots; ++i) {
    const sPLine &slot = glyph.Slots[i].PLine;
    // A slot the shape does not use must hold no vertex at all, or it would be drawn as a
    // leftover.
    if (size_t(i) >= expected.size()) {
      EXPECT_EQ(slot.GetFirstVertex(), nullptr) << label << " slot " << i;
      continue;
    }
    EXPECT_EQ(slot.Closed != 0, expected[i].closed) << label << " slot " << i;
    const std::vector<sPoint> points = Points(slot);
    // This has to stop the comparison on a mismatch, because the loop below indexes the expected
    // points by the position in the actual ones.
    ASSERT_EQ(points.size(), expected[i].points.size()) << label << " slot " << i;
    for (size_t k = 0; k < points.size(); ++k)
      EXPECT_TRUE(Near(points[k], expected[i].points[k], tolerance)) << label << " slot " << i << " vertex " << k;
  }
}

TEST_F(GripTest, GlyphShapesFollowTheirTableAtEveryAngleAndPlace) {
  struct Case {
    int32_t kind;
    sPoint centre;
    double size;
    double gripAngle;     // used by kinds above 0
    double builderAngle;  // used by kinds 0 and below, except -7 and -1
    double tolerance;
  };
  std::vector<Case> cases;
  for (int32_t kind : {-9, -8, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8}) {
    // The two angles differ widely, so a kind that took the wrong one would miss its expected
    // vertices.
    cases.push_back({kind, P(3, -2, 0.5), 1.5, 0.7, -2.2, 1e-12});
    cases.push_back({kind, P(0, 0), 2.0, 0.0, 0.0, 1e-12});
    // Near scales the tolerance by the larger coordinate, so 1e-15 allows about 7.3e-9 here.
    // Neighbouring doubles at 7.3e6 are about 9.3e-10 apart, which leaves room for a few roundings
    // only.
    cases.push_back({kind, P(-4.8e6, 7.3e6, 12), 0.25, kPi, 3.0, 1e-15});  // due west, far away
  }
  for (const Case &c : cases) {
    // The grips of all cases pile up in list_ and are released together in TearDown.
    DwgEntityGrip *grip = NewDwgEntityGrip(&list_, nullptr, 0, 0, &c.centre, 0, nullptr);
    SetDwgEntityGripGlyph(grip, c.kind, c.gripAngle);
    // Must start out zeroed, because building a glyph first drops what the structure already
    // holds.
    DwgEntityGripGlyph glyph{};
    EXPECT_EQ(GetDwgEntityGripGlyph(grip, c.size, c.builderAngle, &glyph), 1);
    // Mirrors the rule under test: kinds above 0 turn with the grip, the others with the angle
    // handed to the builder. The shapes made with absolute() ignore both.
    const double theta = c.kind > 0 ? c.gripAngle : c.builderAngle;
    ExpectGlyph(glyph, ExpectedGlyph(c.kind, c.centre, c.size, theta), c.tolerance,
                "kind " + std::to_string(c.kind) + " at x " + std::to_string(c.centre.x));
    // The vertices belong to the glyph and not to the grip, so each case has to give them back.
    DropDwgEntityGripGlyph(&glyph);
  }
}

TEST_F(GripTest, GlyphOfSizeZeroOrWithoutGripIsEmptyAndARebuildReplacesIt) {
  const sPoint at = P(1, 1);
  DwgEntityGrip *grip = NewDwgEntityGrip(&list_, nullptr, 0, 0, &at, 0, nullptr);
  // Kind 6 fills slots 0 to 2, so the check of slot 2 proves that there is content to be dropped.
  SetDwgEntityGripGlyph(grip, 6, 0.0);
  DwgEntityGripGlyph glyph{};
  GetDwgEntityGripGlyph(grip, 1.0, 0.0, &glyph);
  ASSERT_NE(glyph.Slots[2].PLine.GetFirstVertex(), nullptr);
  GetDwgEntityGripGlyph(grip, 0.0, 0.0, &glyph);  // the earlier content is dropped, nothing new made
  for (const DwgEntityPLine &slot : glyph.Slots) EXPECT_EQ(slot.PLine.GetFirstVertex(), nullptr);
  // Fills the glyph again, so that the call without a grip has something to clear. That call
  // leaves it empty, and nothing remains to be dropped at the end.
  GetDwgEntityGripGlyph(grip, 1.0, 0.0, &glyph);
  GetDwgEntityGripGlyph(nullptr, 1.0, 0.0, &glyph);
  for (const DwgEntityPLine &slot : glyph.Slots) EXPECT_EQ(slot.PLine.GetFirstVertex(), nullptr);
  EXPECT_EQ(GetDwgEntityGripGlyph(grip, 1.0, 0.0, nullptr), 1);
  EXPECT_EQ(DropDwgEntityGripGlyph(nullptr), 1);
}

// ---- Picking -----------------------------------------------------------------------------------------

TEST_F(GripTest, PickingChoosesTheNearestAndMarksItsPlace) {
  EXPECT_EQ(SelectDwgEntityGrip(&list_, nullptr, 0.0), nullptr);
  const sPoint pick = P(100, 100);
  EXPECT_EQ(SelectDwgEntityGrip(&list_, &pick, 0.0), nullptr);  // empty list

  // The place b lies 0.001 above a: close enough to compete for a pick, yet far enough to count as
  // a place of its own.
  const sPoint far = P(-5000, 3000), a = P(10, 10), b = P(10, 10.001), edge = P(12, 10.5), near = P(10.4, 10);
  DwgEntityGrip *gFar = NewDwgEntityGrip(&list_, nullptr, 0, 0, &far, 0, nullptr);
  DwgEntityGrip *gA = NewDwgEntityGrip(&list_, nullptr, 0, 1, &a, 0, nullptr);
  DwgEntityGrip *gB = NewDwgEntityGrip(&list_, nullptr, 0, 2, &a, 0, nullptr);  // same place as gA
  DwgEntityGrip *gClose = NewDwgEntityGrip(&list_, nullptr, 0, 3, &b, 0, nullptr);
  DwgEntityGrip *gEdge = NewDwgEntityGrip(&list_, nullptr, 0, 4, &edge, 0, nullptr);
  DwgEntityGrip *gNear = NewDwgEntityGrip(&list_, nullptr, 0, 5, &near, 0, nullptr);
  const std::vector<DwgEntityGrip *> all{gFar, gA, gB, gClose, gEdge, gNear};

  // The expected grip is the one returned; selected lists the grips marked as lying at the same
  // place as it.
  struct Case {
    sPoint pick;
    double tolerance;
    DwgEntityGrip *expected;
    std::vector<DwgEntityGrip *> selected;
  };
  // The tolerance works twice, as a square and as a distance. From (12.7, 11.2) the edge grip is
  // 0.7 away on each axis, inside 0.8, but the distance is 0.99. From (12, 12.5) it is exactly 2.0
  // away, and the limit itself no longer counts.
  const Case cases[] = {
      {P(10, 10), 1.0, gA, {gA, gB}},                 // two at one place: the first, both marked
      {P(1e5, 10), 0.0, gEdge, {gEdge}},              // tolerance 0: the nearest however far
      {P(-4000, 2000), 0.0, gFar, {gFar}},
      {P(10, 10.0008), 0.5, gClose, {gClose}},        // 1e-6 squared apart is another place
      {P(12, 10.5), 0.1, gEdge, {gEdge}},
      {P(12, 12.5), 2.0, nullptr, {}},                // the edge grip lies on the square's edge
      {P(10, 10), std::nan(""), nullptr, {}},         // a NaN tolerance leaves nothing inside
      {P(12.7, 11.2), 0.8, nullptr, {}},              // inside the square, but beyond the tolerance
  };
  for (const Case &c : cases) {
    // Neither 0 nor 1, so the call has to write the mark of each grip, also when it finds nothing
    // and clears them all.
    for (DwgEntityGrip *g : all) g->Selected = 7;
    EXPECT_EQ(SelectDwgEntityGrip(&list_, &c.pick, c.tolerance), c.expected) << c.pick.x << " " << c.tolerance;
    for (DwgEntityGrip *g : all) {
      const bool marked = std::find(c.selected.begin(), c.selected.end(), g) != c.selected.end();
      EXPECT_EQ(g->Selected, marked ? 1 : 0) << c.pick.x << " grip " << g->GripIndex;
    }
  }
}

// One object's grips in every drawing unit, turned and moved up to 10,000 km: the grip at the end of one
// 12 m side and the one at the start of the next (the same corner reached through different sums) are
// at one place, and a grip the designer put 0.2 mm from the corner is at another. Picking the corner
// marks the same two grips whatever the unit and the place.
TEST_F(GripTest, GripsAtOnePlaceAreTheSameInEveryUnitAndPlace) {
  struct Unit {
    const char *name;
    double perMetre;
  };
  // No fixed distance in drawing units could serve all of these. In metres the aside grip is only
  // 0.0002 from the corner, while at 1e7 m in micrometres neighbouring doubles are already about
  // 0.002 apart.
  const Unit units[] = {{"m", 1.0}, {"mm", 1e3}, {"ft", 1.0 / 0.3048}, {"um", 1e6}};
  struct Place {
    double turn;  // degrees
    double x, y;  // metres
  };
  const Place places[] = {{0.0, 0.0, 0.0}, {90.0, 250.0, -40.0}, {-33.7, 1e7, 0.0}, {151.3, -7.1e6, 7.1e6}};
  for (const Unit &u : units)
    for (const Place &pl : places) {
      SCOPED_TRACE(std::string(u.name) + " turned " + std::to_string(pl.turn) + " at " + std::to_string(pl.x));
      const double c = std::cos(pl.turn * kDeg), s = std::sin(pl.turn * kDeg);
      // Turns and moves in metres and converts to the drawing unit last, so each unit describes
      // the same physical place.
      auto at = [&](double x, double y) {
        return P((pl.x + c * x - s * y) * u.perMetre, (pl.y + s * x + c * y) * u.perMetre);
      };
      // The corner reached along the first side, in twelve steps of one metre, and as the second side's
      // own start.
      sPoint walked = at(0.0, 0.0);
      // The step is a difference of two possibly huge coordinates and carries their rounding.
      // Twelve additions build on it, so the walked corner may differ from the direct one in its
      // last digits.
      const sPoint step{(at(1.0, 0.0).x - walked.x), (at(1.0, 0.0).y - walked.y), 0.0};
      for (int k = 0; k < 12; ++k) walked.x += step.x, walked.y += step.y;
      const sPoint start = at(0.0, 0.0), corner = at(12.0, 0.0), aside = at(12.0, 0.0002), end = at(12.0, 9.5);
      // Each round starts with an empty list; otherwise grips of the previous unit or place would
      // compete. The grip pointers are therefore valid only within their round.
      ReleaseDwgEntityGripList(&list_);
      DwgEntityGrip *gStart = NewDwgEntityGrip(&list_, nullptr, 0, 0, &start, 0, nullptr);
      DwgEntityGrip *gWalked = NewDwgEntityGrip(&list_, nullptr, 0, 1, &walked, 0, nullptr);
      DwgEntityGrip *gCorner = NewDwgEntityGrip(&list_, nullptr, 0, 2, &corner, 0, nullptr);
      DwgEntityGrip *gAside = NewDwgEntityGrip(&list_, nullptr, 0, 3, &aside, 0, nullptr);
      DwgEntityGrip *gEnd = NewDwgEntityGrip(&list_, nullptr, 0, 4, &end, 0, nullptr);
      // The first of equals wins: the walked grip when the sums happened to agree to the last bit.
      const bool same = walked.x == corner.x && walked.y == corner.y;
      // The pick is the corner itself, so gCorner is at distance zero. The walked grip can only
      // win by being at zero as well, since it was added earlier.
      EXPECT_EQ(SelectDwgEntityGrip(&list_, &corner, 0.0), same ? gWalked : gCorner);
      EXPECT_EQ(gStart->Selected, 0);
      // Marked even when its sums differ from the corner by rounding, while the aside grip 0.2 mm
      // away must stay unmarked.
      EXPECT_EQ(gWalked->Selected, 1);
      EXPECT_EQ(gCorner->Selected, 1);
      EXPECT_EQ(gAside->Selected, 0);
      EXPECT_EQ(gEnd->Selected, 0);
    }
}

// ---- Dimensions and setters --------------------------------------------------------------------------

TEST_F(GripTest, DimensionsFillTheFirstFreeSlotAndIgnoreTheRest) {
  const sPoint at = P(1, 2, 3), from = P(-1, -1), towards = P(-4, 3);
  DwgEntityGrip *grip = NewDwgEntityGrip(&list_, nullptr, 0, 0, &at, 0, nullptr);
  AddDwgEntityGripDimAngle(grip, 7, &at, 0.5, -0.1, 0.2, 1.0, 3);
  // The refused calls are mixed in with the good ones to show that they use up no slot: the angle
  // lands in slot 0, the radius in 1, the offset in 2 and the line offset in 3.
  AddDwgEntityGripDimAngle(grip, 0, &at, 0.5, -0.1, 0.2, 1.0, 3);  // id 0
  AddDwgEntityGripDimCircleRadius(grip, 8, nullptr);                // no point
  AddDwgEntityGripDimCircleRadius(grip, 8, &from);
  AddDwgEntityGripDimOffset(grip, 9, &towards, 2.5);
  AddDwgEntityGripDimLineOffset(grip, 10, &from, &towards, -1.25);
  AddDwgEntityGripDimLineOffset(grip, 10, &from, nullptr, -1.25);
  AddDwgEntityGripDimOffset(nullptr, 9, &towards, 2.5);

  const DwgEntityGripDimension *d = grip->Dimensions;
  EXPECT_EQ(d[0].DimensionID, 7u);
  EXPECT_EQ(d[0].Kind, 1u);
  EXPECT_TRUE(Near(d[0].Point, at, 0));
  EXPECT_EQ(d[0].Angle, 0.5);
  EXPECT_EQ(d[0].Lower, -0.1);
  EXPECT_EQ(d[0].Upper, 0.2);
  EXPECT_EQ(d[0].Value, 1.0);
  EXPECT_EQ(d[0].Flags, 3u);
  EXPECT_EQ(d[1].Kind, 3u);
  EXPECT_TRUE(Near(d[1].Point, from, 0));
  EXPECT_EQ(d[2].Kind, 4u);
  EXPECT_EQ(d[2].Value, 2.5);
  EXPECT_EQ(d[3].Kind, 5u);
  EXPECT_TRUE(Near(d[3].Point, from, 0));
  // The angle is the direction from the first point to the second: (-4, 3) - (-1, -1) = (-3, 4),
  // about 2.214 radians.
  EXPECT_DOUBLE_EQ(d[3].Angle, std::atan2(4.0, -3.0));
  EXPECT_EQ(d[3].Value, -1.25);
  EXPECT_EQ(d[4].Kind, 0u);

  // Four of the ten slots are taken, so the ids 20 to 25 fill slots 4 to 9 and id 26 already finds
  // no room.
  for (uint32_t i = 0; i < 7; ++i) AddDwgEntityGripDimOffset(grip, 20 + i, &at, double(i));
  EXPECT_EQ(d[9].DimensionID, 25u);
  AddDwgEntityGripDimOffset(grip, 99, &at, 99.0);  // an eleventh
  // Looks through all slots, because a full grip must neither take the new dimension nor overwrite
  // an older one.
  for (const DwgEntityGripDimension &slot : grip->Dimensions) EXPECT_NE(slot.DimensionID, 99u);

  SetDwgEntityGripAnchor(grip, 2, &towards);
  // Without a point the whole call is ignored, so the kind also stays at 2.
  SetDwgEntityGripAnchor(grip, 3, nullptr);
  EXPECT_EQ(grip->AnchorKind, 2);
  EXPECT_TRUE(Near(grip->AnchorPoint, towards, 0));
  EXPECT_EQ(SetDwgEntityGripGlyph(nullptr, 1, 0), 1);
  EXPECT_EQ(SetDwgEntityGripAnchor(nullptr, 1, &at), 1);
}

// ---- Grip records and tooltips -----------------------------------------------------------------------

TEST_F(GripTest, NewGripsKeepTheirFieldsAndBuildTheTooltipOnce) {
  // The kind has to be registered before an entity of its type is made, and its tooltip takes the
  // type name from this registration.
  GripKind::Register();
  DwgEntityDrawing *d = Drawing();
  DwgExternalEntity *path = GripKind::Make(Model(d));
  DwgEntityLine *line = NewDwgLine(Model(d));
  const sPoint at = P(4, 5, 6);

  struct Case {
    DwgEntity *owner;
    int32_t textID;
    const char16_t *text;
    std::u16string expectedText;
    int32_t expectedID;
  };
  // A positive text id with an owner builds the tooltip from the type name and the text of that
  // id, drops the given text and stores the id negated. The negative sign marks it as built, so
  // 10696 becomes -10696, and a grip made with -10696 keeps the text it is given.
  const Case cases[] = {
      {&line->Entity, 0, u"Move", u"Move", 0},
      {&path->Entity, 10696, nullptr, u"Pelorin Path\nAdjust Target Point\n", -10696},
      {&line->Entity, 10696, u"x", u"Line\nAdjust Target Point\n", -10696},
      {nullptr, 10696, u"kept", u"kept", 10696},   // no owner: the text stays
      {&path->Entity, -10696, u"built", u"built", -10696},
      {&path->Entity, 0, nullptr, u"", 0},
  };
  for (const Case &c : cases) {
    // Set back for each case, so the 1 checked below comes from this very call.
    list_.Changed = 0;
    DwgEntityGrip *grip = NewDwgEntityGrip(&list_, c.owner, 3, 4, &at, c.textID, c.text);
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(list_.Changed, 1);
    // New grips go to the end of the list, which is what makes the earliest one win when picking
    // finds several at one place.
    EXPECT_EQ(list_.Grips.Tail, grip);
    EXPECT_EQ(RecordHeader(grip)->StructID, 807);
    EXPECT_EQ(grip->Owner, c.owner);
    EXPECT_EQ(grip->SourceObject, nullptr);
    EXPECT_EQ(grip->GripType, 3u);
    EXPECT_EQ(grip->GripIndex, 4u);
    EXPECT_TRUE(Near(grip->Point, at, 0));
    EXPECT_EQ(grip->Reserved, -1);
    EXPECT_EQ(std::u16string(sCharPtr(grip->Tooltip)), c.expectedText);
    EXPECT_EQ(grip->TooltipTextID, c.expectedID);
  }
  // A grip text that looks like a format is only ever an argument.
  DwgEntityGrip *grip = NewDwgEntityGrip(&list_, &path->Entity, 0, 0, &at, 10696, u"%1%2%s");
  EXPECT_EQ(std::u16string(sCharPtr(grip->Tooltip)), u"Pelorin Path\nAdjust Target Point\n");
  // A grip needs both a list to live in and a point; without either one none is made.
  EXPECT_EQ(NewDwgEntityGrip(nullptr, nullptr, 0, 0, &at, 0, nullptr), nullptr);
  EXPECT_EQ(NewDwgEntityGrip(&list_, nullptr, 0, 0, nullptr, 0, nullptr), nullptr);
}

TEST_F(GripTest, ReleasingAnObjectsListClearsItsCurrentGrip) {
  // This record has no wrapping entity to drop it, so the test itself drops the head and then
  // frees the memory, in the same order as GripKind::Drop.
  GripRecord *r = GripKind::NewRecord();
  const sPoint at = P(1, 1);
  // The current grip is only a pointer to a grip that the list owns, so releasing the list has to
  // clear it or it would point to freed memory.
  r->Head.HostData.ActiveGrip = NewDwgEntityGrip(&r->Head.HostData.Grips, nullptr, 0, 0, &at, 0, u"tip");
  NewDwgEntityGrip(&r->Head.HostData.Grips, nullptr, 0, 1, &at, 0, u"tip");
  // Adding the grips has set this to 1 already; it is cleared to see the release set it again.
  r->Head.HostData.Grips.Changed = 0;
  EXPECT_EQ(ReleaseMelbrinCadEntityGripList(&r->Head.HostData), 1);
  EXPECT_EQ(r->Head.HostData.ActiveGrip, nullptr);
  EXPECT_EQ(r->Head.HostData.Grips.Grips.Head, nullptr);
  EXPECT_EQ(r->Head.HostData.Grips.Changed, 1);
  // Dropping the head releases a list that is still filled (the leak checker watches this).
  r->Head.HostData.ActiveGrip = NewDwgEntityGrip(&r->Head.HostData.Grips, nullptr, 0, 0, &at, 0, u"tip");
  DropHostInterfaceData(&r->Head.HostData);
  EXPECT_EQ(r->Head.HostData.ActiveGrip, nullptr);
  ReleaseMemory(r, __FILE__, __LINE__);
  EXPECT_EQ(ReleaseMelbrinCadEntityGripList(nullptr), 1);
}

// ---- Drawing -----------------------------------------------------------------------------------------

using Drawn = RecordedPrimitive;

// The recording is shared by all tests that draw, so each has to clear it before its walk.
std::vector<Drawn> &DrawnItems() { return RecordedPrimitives(); }

// Records every primitive; leaves the fill flag as it found it (the host's fill pass).
int32_t Record(DoFuncData *c) { return RecordPrimitive(c); }

TEST_F(GripTest, DrawingAnObjectsGripsColoursFillsAnchorsAndLabelsTheCurrentOne) {
  GripKind::Register();
  DwgEntityDrawing *d = Drawing();
  DwgExternalEntity *path = GripKind::Make(Model(d));
  GripRecord *r = GripKind::RecordOf(path);
  DwgEntityGripList *grips = &r->Head.HostData.Grips;
  VdSetViewSize(100);
  // 5 * 100 / 800 = 0.625, taken from the height in pixels; the width of 1000 does not enter into
  // it.
  VdSetScreenSize(1000, 800);  // s = 0.625
  const double s = 0.625;
  const sPoint p0 = P(1000, -20), p1 = P(5, 5), p2 = P(-3, 2), anchor = P(50, 60);
  NewDwgEntityGrip(grips, nullptr, 0, 0, &p0, 0, nullptr);                                        // green square
  // The grip index of 3 in place of 0 is what turns this grip blue. Being the current grip decides
  // the red of the next one.
  DwgEntityGrip *indexed = NewDwgEntityGrip(grips, nullptr, 0, 3, &p1, 0, nullptr);               // blue
  DwgEntityGrip *current = NewDwgEntityGrip(grips, nullptr, 2, 0, &p2, -10696, u"+extra");  // red
  SetDwgEntityGripGlyph(indexed, 6, 0.0);
  SetDwgEntityGripAnchor(indexed, 1, &anchor);
  r->Head.HostData.ActiveGrip = current;

  // The walk sets attributes of its own for the colours, and the caller's pointer has to be back
  // in place afterwards.
  EntityAttribDetails outer{};
  auto c = std::make_unique<DoFuncData>();
  c->Callback = &Record;
  c->Attributes = &outer;
  DrawnItems().clear();
  EXPECT_EQ(DrawMelbrinCadEntityGrips(c.get(), &r->Head), 1);
  EXPECT_EQ(c->Attributes, &outer);
  // The flag is up only during the walk: the recorded primitives carry 1, and here it is down
  // again with the outline cache emptied.
  EXPECT_EQ(c->DrawingGrips, 0);
  EXPECT_EQ(c->OutlineCache[0].GetFirstVertex(), nullptr);

  const int32_t green = GetRGBColour(3), blue = GetRGBColour(5), red = GetRGBColour(1), white = GetRGBColour(7);
  const auto &items = DrawnItems();
  std::vector<std::pair<int32_t, int32_t>> kinds;  // (kind, colour) in order
  for (const Drawn &i : items) {
    kinds.emplace_back(i.kind, i.colour);
    EXPECT_EQ(i.gripFlag, 1);
  }
  // An outline has the fill colour with its 24 colour bits inverted. Open slots and the anchor
  // line are drawn once, in the plain colour, since they have no fill to stand out from.
  const std::vector<std::pair<int32_t, int32_t>> expectedKinds{
      {7, green}, {7, green ^ 0xFFFFFF},                                    // the square, filled then outlined
      {7, blue}, {7, blue}, {7, blue}, {7, blue ^ 0xFFFFFF}, {7, blue},     // kind 6: slots 2, 1, 0; the anchor
      {7, red}, {7, red ^ 0xFFFFFF},                                        // the current grip's square
      {5, white}, {5, white}};                                              // its tooltip, two lines
  // Has to stop on a mismatch, because the checks below rely on these positions: 0 and 1 the
  // square, 2 to 5 the glyph of kind 6, 6 the anchor line, 9 and 10 the text.
  ASSERT_EQ(kinds, expectedKinds);

  // The fill pass and the outline pass hand the same closed polyline; open slots are not filled.
  EXPECT_EQ(items[0].closed, 1);
  EXPECT_EQ(items[0].filled, 1);
  EXPECT_EQ(items[1].filled, 0);
  EXPECT_EQ(items[0].points.size(), 4u);
  // The first vertex of the square is its (1, 1) corner, here (1000.625, -19.375).
  EXPECT_TRUE(Near(items[0].points[0], P(p0.x + s, p0.y + s), 1e-15));
  EXPECT_EQ(items[2].closed, 0);
  EXPECT_EQ(items[2].filled, 0);
  EXPECT_TRUE(Near(items[2].points[0], P(p1.x + 2 * s, p1.y + s), 1e-12));  // slot 2 first
  EXPECT_EQ(items[4].points.size(), 4u);
  // The anchor line runs from the grip's own point to the anchor and has just these two vertices.
  ASSERT_EQ(items[6].points.size(), 2u);
  EXPECT_TRUE(Near(items[6].points[0], p1, 0));
  EXPECT_TRUE(Near(items[6].points[1], anchor, 0));

  // Text id -10696 shows its built-in text, then the grip text that begins with "+" as a further line.
  const double h = 2 * s;
  EXPECT_EQ(items[9].text, u"Adjust Target Point");
  EXPECT_EQ(items[10].text, u"+extra");
  for (int k = 0; k < 2; ++k) {
    const Drawn &t = items[size_t(9 + k)];
    // With h = 1.25 the first line starts at (-1.125, 0.125), to the right of the grip, and the
    // second lies 1.1 * h = 1.375 lower, at y = -1.25.
    const sPoint corner = P(p2.x + 3 * s, p2.y - 1.5 * h - 1.1 * h * k);
    EXPECT_TRUE(Near(t.position, corner, 1e-15)) << k;
    EXPECT_DOUBLE_EQ(t.height, h);
    // The width is reckoned at 0.6 of the height per character and not measured from a font:
    // "+extra" has six, so 6 * 0.6 * 1.25 = 4.5.
    EXPECT_DOUBLE_EQ(t.width, double(t.text.size()) * 0.6 * h);
    EXPECT_TRUE(Near(t.corner, P(corner.x + t.width, corner.y + h), 1e-15)) << k;
  }
}

TEST_F(GripTest, TooltipsShowTheirTextAndStopAtAnEmptyLine) {
  GripRecord *r = GripKind::NewRecord();
  DwgEntityGripList *grips = &r->Head.HostData.Grips;
  const sPoint at = P(0, 0);
  struct Case {
    int32_t textID;
    const char16_t *text;
    std::vector<std::u16string> lines;
  };
  // For a negative id the built-in text comes first, and the grip's own text follows only if it
  // begins with "+". INT32_MIN is the edge of that rule, as its positive counterpart does not fit
  // into 32 bits.
  const Case cases[] = {
      {0, u"Move", {u"Move"}},
      {0, u"one\ntwo\n\nthree", {u"one", u"two"}},
      {0, nullptr, {}},
      {0, u"\nhidden", {}},
      {-10696, u"+Ctrl: keep", {u"Adjust Target Point", u"+Ctrl: keep"}},
      {-10696, u"plain", {u"Adjust Target Point"}},
      {INT32_MIN, u"x", {}},  // no text of that id: nothing shown
  };
  for (const Case &c : cases) {
    // Empties the list and clears the current grip, so only the grip of this case is drawn.
    ReleaseMelbrinCadEntityGripList(&r->Head.HostData);
    r->Head.HostData.ActiveGrip = NewDwgEntityGrip(grips, nullptr, 0, 0, &at, c.textID, c.text);
    auto context = std::make_unique<DoFuncData>();
    context->Callback = &Record;
    DrawnItems().clear();
    DrawMelbrinCadEntityGrips(context.get(), &r->Head);
    std::vector<std::u16string> shown;
    // The grip's square is recorded too, so only the text primitives are gathered.
    for (const Drawn &d : DrawnItems())
      if (d.kind == DOFUNC_Text) shown.push_back(d.text);
    EXPECT_EQ(shown, c.lines) << c.textID;
  }
  DropHostInterfaceData(&r->Head.HostData);
  ReleaseMemory(r, __FILE__, __LINE__);
}

// Asks for the stop through the context alone, as the return value stays 1. It counts the shared
// recording, which therefore must be empty when the walk begins.
int32_t StopAtSecond(DoFuncData *c) {
  Record(c);
  if (DrawnItems().size() == 2) c->Aborted = 1;
  return 1;
}

TEST_F(GripTest, DrawingStopsWhenTheCallbackStopsTheWalk) {
  GripRecord *r = GripKind::NewRecord();
  const sPoint at = P(0, 0);
  for (uint32_t i = 0; i < 3; ++i) NewDwgEntityGrip(&r->Head.HostData.Grips, nullptr, 0, i, &at, 0, nullptr);
  auto context = std::make_unique<DoFuncData>();
  context->Callback = &StopAtSecond;
  DrawnItems().clear();
  // Fill and outline of the first square are the two primitives allowed, so the remaining two
  // grips must not be drawn. The 0 tells the caller that the walk was cut short.
  EXPECT_EQ(DrawMelbrinCadEntityGrips(context.get(), &r->Head), 0);
  EXPECT_EQ(DrawnItems().size(), 2u);
  // A walk that is stopped has to tidy up the context just like one that runs to its end.
  EXPECT_EQ(context->DrawingGrips, 0);
  EXPECT_EQ(context->OutlineCache[0].GetFirstVertex(), nullptr);
  EXPECT_EQ(DrawMelbrinCadEntityGrips(nullptr, &r->Head), 1);
  DropHostInterfaceData(&r->Head.HostData);
  ReleaseMemory(r, __FILE__, __LINE__);
}

TEST_F(GripTest, GripEditStoppedReachesEveryKindInOrder) {
  GripKind::Register();
  // The second kind has no handlers for defining or moving grips, so the notice must not depend on
  // those being there.
  GripKind::Register(901, 204);
  EXPECT_EQ(DwgEntityGripEditStopped(), 1);
  // The indexing below needs both entries. SetUp has cleared the notes, so these two come from
  // this notice alone.
  ASSERT_EQ(GripKind::Calls().size(), 2u);
  EXPECT_EQ(GripKind::Calls()[0].what, "stopped 900");
  EXPECT_EQ(GripKind::Calls()[1].what, "stopped 901");
}

TEST_F(GripTest, TheModuleStoresItsGripServices) {
  // The slots hold untyped pointers, so the compiler cannot notice a function stored in the wrong
  // one. A caller would then run it with the wrong arguments, hence the comparison of each slot
  // with its function.
  const std::pair<uint32_t, void *> slots[] = {
      {SLOT_SelectDwgEntityGrip, reinterpret_cast<void *>(&SelectDwgEntityGrip)},
      {SLOT_DwgEntityDefineGrips, reinterpret_cast<void *>(&DwgEntityDefineGrips)},
      {SLOT_DwgEntityMoveGrip, reinterpret_cast<void *>(&DwgEntityMoveGrip)},
      {SLOT_NewDwgEntityGrip, reinterpret_cast<void *>(&NewDwgEntityGrip)},
      {SLOT_DwgEntityGripEditStopped, reinterpret_cast<void *>(&DwgEntityGripEditStopped)},
      {SLOT_SetDwgEntityGripGlyph, reinterpret_cast<void *>(&SetDwgEntityGripGlyph)},
      {SLOT_GetDwgEntityGripGlyph, reinterpret_cast<void *>(&GetDwgEntityGripGlyph)},
      {SLOT_DropDwgEntityGripGlyph, reinterpret_cast<void *>(&DropDwgEntityGripGlyph)},
      {SLOT_SetDwgEntityGripAnchor, reinterpret_cast<void *>(&SetDwgEntityGripAnchor)},
      {SLOT_AddDwgEntityGripDimAngle, reinterpret_cast<void *>(&AddDwgEntityGripDimAngle)},
      {SLOT_AddDwgEntityGripDimCircleRadius, reinterpret_cast<void *>(&AddDwgEntityGripDimCircleRadius)},
      {SLOT_AddDwgEntityGripDimOffset, reinterpret_cast<void *>(&AddDwgEntityGripDimOffset)},
      {SLOT_AddDwgEntityGripDimLineOffset, reinterpret_cast<void *>(&AddDwgEntityGripDimLineOffset)},
      {SLOT_CalcCurrentViewGripSize, reinterpret_cast<void *>(&CalcCurrentViewGripSize)},
      {SLOT_DrawMelbrinCadEntityGrips, reinterpret_cast<void *>(&DrawMelbrinCadEntityGrips)},
      {SLOT_DwgEntityGripEditFinished, reinterpret_cast<void *>(&DwgEntityGripEditFinished)},
  };
  for (const auto &[offset, function] : slots) EXPECT_EQ(GVSlot(block(), offset), function) << offset;
}

}  // namespace
