// Drawing the checks of a junction through a recording drawing context: which checks and attributes
// draw, the symbol size from the view, sight lines, and the areas' hatch checked against the area's
// own geometry.
#include "HOST/VRX/OE_DoFuncData.h"
#include "tests/viz/VisibilityFixture.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Shared setup for the drawing cases. Each one styles the junction, sets flags on the single check
// and then compares what Draw records, so a change to the geometry built here alters the primitive
// counts expected further down.
class VisibilityDrawTest : public VisibilityTest {
 protected:
  // A roundabout with one shown check: circles at both locations, one open and one closed sight line,
  // a closed square area of side 20000 far from the origin.
  JunctionRoundabout *Junction1(MelbrinVisibility **check, double factor = 1.0) {
    RoundaboutPlan plan;
    plan.factor = factor;
    JunctionRoundabout *r = NewRoundabout(plan);
    // Neighbouring doubles near 2e6 lie about 2e-10 apart, so the hatch case can still hold end
    // points to 1e-6 here, while an algorithm that squares or multiplies absolute coordinates
    // would lose that precision.
    const double x = 1e6, y = -2e6;
    *check = AddCheck(r, 4, u"FFL", u"", {{{x, y, 0}, {x + 100, y + 50, 0}}, {{x, y, 0}, {x, y + 10, 0}, {x + 5, y, 0}}},
                      {{{x, y, 0}, {x + 20000, y, 0}, {x + 20000, y + 20000, 0}, {x, y + 20000, 0}}});
    (*check)->Subject.Symbol = (*check)->Object.Symbol = VISSYMBOL_Circle;
    (*check)->Subject.Point = {x + 1, y + 2, 0};
    (*check)->Object.Point = {x + 3, y + 4, 0};
    return r;
  }
  // Keeps the drawing order within the kind, so callers may index the result.
  static std::vector<RecordedPrimitive> OfKind(const std::vector<RecordedPrimitive> &all, int32_t kind) {
    std::vector<RecordedPrimitive> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out), [&](const RecordedPrimitive &p) { return p.kind == kind; });
    return out;
  }
};

// Bits 0x1 and 0x2 must both be set before a check shows: 0x1, 0x2 and 0x10 alone give nothing,
// while 0x3 and 0x13 show it. Extra bits do no harm, as 0xFFFFFFFF proves. Drawing and grips have
// to agree on this rule.
TEST_F(VisibilityDrawTest, OnlyActiveCalculatedChecksDrawOrGrip) {
  MelbrinVisibility *c = nullptr;
  JunctionRoundabout *r = Junction1(&c);
  StyleJunction(r, 0x1);
  const struct {
    uint32_t flags;
    bool shown;
  } cases[] = {{0x1, false}, {0x2, false}, {0x10, false}, {0x3, true}, {0x13, true}, {0xFFFFFFFF, true}};
  for (const auto &k : cases) {
    c->Flags = k.flags;
    EXPECT_EQ(!Draw(r).empty(), k.shown) << k.flags;
    DwgEntityGripList grips{};
    // The call answers 1 for a hidden check as well, so only the list head tells whether grips
    // were made.
    ASSERT_EQ(DrawVisibilityGrips(r, &grips), 1);
    EXPECT_EQ(grips.Grips.Head != nullptr, k.shown) << k.flags;
    ReleaseDwgEntityGripList(&grips);
  }
}

// Either drag field is enough to change which attribute bit counts: 0x1 when both are zero, 0x4
// when at least one is set. An attribute with only 0x1 therefore vanishes during a drag, and one
// with only 0x4 appears only then.
TEST_F(VisibilityDrawTest, DraggingSwitchesFromTheDrawnBitToTheDragBit) {
  MelbrinVisibility *c = nullptr;
  JunctionRoundabout *r = Junction1(&c);
  const struct {
    uint8_t jigCopy, dragging;
    uint16_t flags;
    bool drawn;
  } cases[] = {{0, 0, 0x1, true}, {0, 0, 0x4, false}, {1, 0, 0x1, false}, {1, 0, 0x4, true},
               {0, 1, 0x1, false}, {0, 1, 0x4, true}, {1, 1, 0x5, true},  {0, 0, 0x0, false}};
  for (const auto &k : cases) {
    StyleJunction(r, k.flags);
    r->HostData.EditedInDrag = k.jigCopy;
    r->HostData.Preview = k.dragging;
    const auto drawn = Draw(r);
    // Two circles, two sight lines and the area's outline, or nothing.
    EXPECT_EQ(drawn.size(), k.drawn ? 5u : 0u) << int(k.jigCopy) << int(k.dragging) << " " << k.flags;
  }
}

// Three sources set the radius, in this order: a non-zero UnitFactor gives 600 mm in drawing units
// (600 x 1e-3 = 0.6) whatever the height or view; otherwise a non-zero SymbolHeight is used as it
// stands; otherwise the view decides. A view 100 high over 500 pixels makes a pixel 0.2, so 15
// pixels are 3 and doubled 6.
TEST_F(VisibilityDrawTest, CircleSizeFollowsTheViewUntilValidated) {
  MelbrinVisibility *c = nullptr;
  JunctionRoundabout *r = Junction1(&c);
  std::vector<StyleAttrib *> attributes = StyleJunction(r, 0x1);
  // The vector starts at VISATTRIB_Subject, hence the subtraction to reach an attribute. With the
  // object off, exactly one circle is left to measure.
  attributes[VISATTRIB_Object - VISATTRIB_Subject]->Flags = 0;  // the subject alone
  const struct {
    double viewHeight;  // 0: no view
    int32_t pixels;
    double symbolHeight, unitFactor, radius;
  } cases[] = {
      {0, 0, 0.0, 0.0, 45.0},     // 15 pixels x 1.5, doubled
      {0, 0, 3.0, 0.0, 3.0},      // its own height
      {100, 500, 0.0, 0.0, 6.0},  // 15 pixels of 0.2
      {100, 0, 0.0, 0.0, 6.0},    // below one pixel: / 500
      {100, 1000, 0.0, 0.0, 3.0},
      {0, 0, 3.0, 1e-3, 0.6},     // validated in a metre drawing: 600 mm
      {100, 500, 0.0, 1.0, 600.0},
  };
  for (const auto &k : cases) {
    // The view set by one case would otherwise stay for the next, and the cases with height 0 rely
    // on there being none.
    GVSlot(gGlobals, SLOT_GetHostCadViewDetails) = nullptr;
    if (k.viewHeight > 0) SetView(k.viewHeight, k.pixels);
    c->Subject.SymbolHeight = k.symbolHeight;
    c->UnitFactor = k.unitFactor;
    const auto circles = OfKind(Draw(r), DOFUNC_Circle);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_NEAR(circles[0].radius, k.radius, 1e-12 * k.radius) << k.viewHeight << " " << k.symbolHeight;
    EXPECT_EQ(circles[0].centre.x, c->Subject.Point.x);
    EXPECT_EQ(circles[0].centre.y, c->Subject.Point.y);
    EXPECT_EQ(circles[0].colour, int32_t(attributes[0]->RGB));
  }
  // The validated size of a metre drawing is the junction's own millimetre.
  RoundaboutPlan metres;
  // This 1e-3 matches the UnitFactor of the validated case above, which turned 600 mm into a
  // radius of 0.6.
  metres.factor = 1e-6;
  EXPECT_DOUBLE_EQ(MelbrinCadEntity::_1mm(NewRoundabout(metres)), 1e-3);

  // An inactive location or another symbol draws nothing.
  c->Subject.Symbol = 7;
  EXPECT_TRUE(OfKind(Draw(r), DOFUNC_Circle).empty());
  // The symbol is put back first, so that the inactive location is the only reason left for the
  // missing circle.
  c->Subject.Symbol = VISSYMBOL_Circle;
  c->Subject.Active = 0;
  EXPECT_TRUE(OfKind(Draw(r), DOFUNC_Circle).empty());
}

TEST_F(VisibilityDrawTest, SightLinesKeepTheirOwnClosedFlag) {
  MelbrinVisibility *c = nullptr;
  JunctionRoundabout *r = Junction1(&c);
  // All attributes start off and only the sight lines are switched on, so the drawing holds
  // nothing else and can be indexed directly.
  std::vector<StyleAttrib *> attributes = StyleJunction(r, 0);
  attributes[VISATTRIB_SplayLines - VISATTRIB_Subject]->Flags = 0x1;
  // Must come before the empty line is added, because that line then becomes the tail and the flag
  // would land on it instead of on the three-point line.
  static_cast<DwgEntityPLine *>(c->SplayLineList.Tail)->PLine.Closed = 1;
  AddToLList(PolylineRecord({}, false), &c->SplayLineList);  // an empty line is skipped
  const auto drawn = Draw(r);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].kind, DOFUNC_Polyline);
  EXPECT_EQ(drawn[0].closed, 0);
  EXPECT_EQ(drawn[0].points.size(), 2u);
  EXPECT_EQ(drawn[1].closed, 1);
  EXPECT_EQ(drawn[1].points.size(), 3u);
  EXPECT_EQ(drawn[1].colour, int32_t(attributes[2]->RGB));
}

// Hatching needs bit 0x10 on the check and a closed outline. Attribute bit 0x100 turns the hatch
// by the object's direction, here from pi/4 to pi/4 + 0.3. The outline is drawn in every case.
TEST_F(VisibilityDrawTest, AreasAreHatchedFirstOnlyWhenAskedAndClosed) {
  MelbrinVisibility *c = nullptr;
  JunctionRoundabout *r = Junction1(&c, 2.0);
  std::vector<StyleAttrib *> attributes = StyleJunction(r, 0);
  StyleAttrib *area = attributes[VISATTRIB_Area - VISATTRIB_Subject];
  area->Flags = 0x1;
  // Angles are held in thousandths of a degree: 45000 is 45 degrees, the pi/4 expected below.
  area->HatchAngle = 45000;
  area->HatchSpacing = 500;  // x the junction's factor 2
  c->Object.Direction = 0.3;
  const sPoint corner = static_cast<DwgEntityPLine *>(c->VisibilityAreaList.Head)->PLine.GetFirstVertex()->Point;
  const double side = 20000.0, spacing = 1000.0;

  const struct {
    uint32_t checkFlags;
    uint16_t attributeFlags;
    bool closed, hatched;
    double angle;
  } cases[] = {
      {0x3, 0x1, true, false, 0.0},
      {0x13, 0x1, true, true, kPi / 4},
      {0x13, 0x101, true, true, kPi / 4 + 0.3},
      {0x13, 0x1, false, false, 0.0},
  };
  for (const auto &k : cases) {
    c->Flags = k.checkFlags;
    area->Flags = k.attributeFlags;
    static_cast<DwgEntityPLine *>(c->VisibilityAreaList.Head)->PLine.Closed = k.closed;
    const auto drawn = Draw(r);
    ASSERT_FALSE(drawn.empty());
    // The outline comes last, after its hatch, so everything before it must be hatch lines.
    const RecordedPrimitive &outline = drawn.back();
    EXPECT_EQ(outline.points.size(), 4u);
    EXPECT_EQ(outline.closed, k.closed ? 1 : 0);
    EXPECT_EQ(outline.colour, int32_t(area->RGB));
    const std::vector<RecordedPrimitive> hatch(drawn.begin(), drawn.end() - 1);
    if (!k.hatched) {
      EXPECT_TRUE(hatch.empty()) << k.checkFlags;
      continue;
    }
    // Each hatch line runs at the angle, from edge to edge of the square, the lines one spacing apart
    // and together covering the square.
    ASSERT_GT(hatch.size(), 20u);
    const double ux = std::cos(k.angle), uy = std::sin(k.angle);
    std::vector<double> offsets;
    double covered = 0.0;
    for (const RecordedPrimitive &h : hatch) {
      ASSERT_EQ(h.points.size(), 2u);
      EXPECT_EQ(h.closed, 0);
      EXPECT_NE(h.colour, int32_t(area->RGB));  // shaded
      const double dx = h.points[1].x - h.points[0].x, dy = h.points[1].y - h.points[0].y;
      const double length = std::hypot(dx, dy);
      // The cross product with the unit direction is the length times the sine of the angle
      // between them, so the tolerance grows with the length. The absolute value accepts lines
      // drawn in either sense.
      EXPECT_NEAR(std::fabs(dx * uy - dy * ux), 0.0, 1e-9 * length);  // parallel to the hatch direction
      for (const sPoint &p : h.points) {
        const double lx = p.x - corner.x, ly = p.y - corner.y;
        // Distance to the nearest of the four lines through the edges. Those lines run on beyond
        // the square, so the bounds check that follows is needed to keep the point on the edge
        // itself.
        const double toEdge = std::min({std::fabs(lx), std::fabs(ly), std::fabs(side - lx), std::fabs(side - ly)});
        EXPECT_NEAR(toEdge, 0.0, 1e-6);
        EXPECT_TRUE(lx > -1e-6 && ly > -1e-6 && lx < side + 1e-6 && ly < side + 1e-6);
      }
      // Signed distance of the line from the corner, measured across the hatch. One end point is
      // enough, since both ends were just shown to share it.
      offsets.push_back((h.points[0].y - corner.y) * ux - (h.points[0].x - corner.x) * uy);
      covered += length * spacing;
    }
    // Sorting makes neighbours adjacent, so the spacing check doesn't depend on the order in which
    // the lines were drawn.
    std::sort(offsets.begin(), offsets.end());
    for (size_t i = 1; i < offsets.size(); ++i) EXPECT_NEAR(offsets[i] - offsets[i - 1], spacing, 1e-6);
    // Each line stands for a strip one spacing wide, and the strips should add up to the area of
    // 4e8. Strips cut by the corners are only approximate, so the tolerance is 4 x 20000 x 1000 =
    // 8e7, a fifth of it.
    EXPECT_NEAR(covered, side * side, 4 * side * spacing);
  }
}

TEST_F(VisibilityDrawTest, RecordTakesTheAttributeOrTheDefaults) {
  JunctionRoundabout *r = NewRoundabout({});
  DoFuncData context{};
  EntityAttribDetails record{};
  // No attributes exist yet at this point, so this call has to fall back on the defaults.
  ASSERT_EQ(InitVisibilityDrawRecord(&context, r, VISATTRIB_Area, 0, &record), 1);
  EXPECT_EQ(record.Colour, 0xFF0000);  // colour code 5, blue
  EXPECT_EQ(record.AttribFlags, 21);
  EXPECT_EQ(context.Attributes, &record);

  StyleAttrib *area = StyleJunction(r, 0x1)[VISATTRIB_Area - VISATTRIB_Subject];
  area->AttribFlags = 0x42;
  area->LineTypeScale = 2500;
  area->LineWeight = 35;
  CopyTosChar(__FILE__, __LINE__, &area->LayerName, u"VIS-AREA");
  const struct {
    // Only a negative override replaces the attribute's colour, and its magnitude is the colour
    // used: -0xABCDEF gives 0xABCDEF. Zero and positive values leave the attribute's RGB in place.
    int32_t override, colour;
  } cases[] = {{0, int32_t(area->RGB)}, {0x123456, int32_t(area->RGB)}, {-0xABCDEF, 0xABCDEF}};
  for (const auto &k : cases) {
    ASSERT_EQ(InitVisibilityDrawRecord(&context, r, VISATTRIB_Area, k.override, &record), 1);
    EXPECT_EQ(record.Colour, k.colour) << k.override;
    EXPECT_EQ(record.AttribFlags, 0x42);
    EXPECT_EQ(record.LineTypeScale, 2500);
    EXPECT_EQ(record.LineWeight, 35);
    EXPECT_EQ(Text(record.LayerName), u"VIS-AREA");
    EXPECT_NE(record.LayerName, area->LayerName);
  }
  // The record holds its own copy of the layer name, as the differing pointers showed, so it is
  // released here separately from the attribute's.
  DropsChar(&record.LayerName);
}

TEST_F(VisibilityDrawTest, NullErasedAndForeignRecords) {
  MelbrinVisibility *c = nullptr;
  JunctionRoundabout *r = Junction1(&c);
  StyleJunction(r, 0x1);
  DoFuncData context{};
  context.Callback = &RecordPrimitive;
  EXPECT_EQ(DrawVisibility(nullptr, &context), -1);
  // A missing context counts as nothing to do and answers 1, whereas a null or erased junction is
  // refused with -1.
  EXPECT_EQ(DrawVisibility(r, nullptr), 1);
  VisibilityDoubles::Erased().insert(r);
  EXPECT_EQ(DrawVisibility(r, &context), -1);
  VisibilityDoubles::Erased().clear();
  EXPECT_EQ(DrawVisibility(NewRoundabout({}), &context), 1);
  EXPECT_TRUE(RecordedPrimitives().empty());

  // A 1600 check draws as a 1601 one; a record of another kind in the list is passed over.
  const size_t one = Draw(r).size();
  c->Header.StructID = STRUCTID_Visibility;
  EXPECT_EQ(Draw(r).size(), one);
  auto *foreign = ALLOCATE_RECORD(STRUCTID_JunctionVisibilityOption, int32_t(sizeof(JunctionVisibilityOption)));
  // Placed at the head so that the real check comes after it: a loop that stopped at the unknown
  // record would draw nothing.
  AddToListStart(foreign, &r->HostData.Visibility.Head, &r->HostData.Visibility.Tail);
  EXPECT_EQ(Draw(r).size(), one);
  // Unlinked before it is released, otherwise the junction's list would still point at freed
  // memory.
  RemoveFromList(foreign);
  RELEASE_RECORD(foreign);
}

}  // namespace
