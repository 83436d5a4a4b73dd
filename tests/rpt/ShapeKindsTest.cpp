// Outlines of a path's vehicle kind by kind: set-up, the final vertex pass, symbols, labels, chassis
// and elevation axle symbols, each against values computed here from the vehicle's own figures.
#include "OutlineFixture.h"

#include "clay/CLAY_MODULES.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_LIST.h"
#include "db/DB_UNITS.h"
#include "drv/DRV_PATH.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace {

// Vertices are held as polar points and read back through FromPolar, so coordinates carry rounding
// from the trigonometry and are compared within this margin, not for equality.
constexpr double kTol = 1e-9;

// The tests share one record, o, across calls. The first Run creates it while o is null; a further
// Run adds its polylines, labels and circles to the same record, so a test that wants a fresh
// record must release first. The tests go on using o after a release and rely on it being null by
// then.
class KindsTest : public DrvTest {
 protected:
  // The outline goes before the base fixture is torn down. This also covers a test that an ASSERT
  // ended early, before its own release.
  void TearDown() override {
    ReleaseShapeOutline(&o);
    DrvTest::TearDown();
  }
  // The argument order here differs from GetShapeOutLine's: th and tth go in ahead of kind, and
  // groups ahead of text. The extents pointer is passed as null, so a test about extents calls
  // GetShapeOutLine itself. The result is 1 on success, even when the kind adds nothing.
  int32_t Run(TestPath &p, int32_t kind, int32_t mode = 0, const char16_t *text = nullptr,
              SubReport_Header *sub = nullptr, ObjectMapEntry *const *groups = nullptr, int32_t th = 0, int32_t tth = 0) {
    return GetShapeOutLine(&p.path, sub, nullptr, 0, th, tth, kind, mode, groups, text, &o);
  }
  ShapeOutlines *o = nullptr;
};

// S: half the widest track of the vehicle, from its axles.
double SymbolSize(SpineVehicle *v) {
  // Symbols scale with this size, so the expected corners are built from it. A widest track of 2.0
  // gives 1.0; a vehicle without axles gives 0.
  double t = 0;
  for (int32_t i = 0; i < v->NumberOfSpines; ++i) {
    const SpineUnit &u = SpineVehicleUnits(v)[i];
    // Axle arrays are read from index 1 up to and including the total; element 0 is not an axle
    // here.
    for (int32_t k = 1; k <= u.TotalAxlesFront; ++k) t = std::max(t, std::fabs(u.FrontAxles[k].Track));
    for (int32_t k = 1; k <= u.TotalAxlesRear; ++k) t = std::max(t, std::fabs(u.RearAxles[k].Track));
  }
  return t / 2;
}

// Lets a test pass a polyline directly. The leading :: picks the global function that takes
// points, not this overload.
void ExpectPoints(ShapePolyLine *p, const std::vector<XYPoint> &want, double tol = kTol) {
  ::ExpectPoints(Points(p), want, tol);
}

// The final pass checked against a count made here: every vertex's first exact repeat and the total
// of distinct vertices per polyline.
void ExpectCounted(ShapeOutlines *o) {
  // For a closed five-point outline on a unit, vertices 0 to 3 are new and vertex 4 repeats vertex
  // 0, so it adds 4 to the total while the largest count is 5. On a polyline whose UnitIndex is -1
  // all five would be added.
  int32_t total = 0, most = 0;
  for (ShapePolyLine *p : PolyLines(o)) {
    most = std::max(most, p->VertexCount);
    ShapePolyLineVertex *v = PolyLineVertices(p);
    for (int32_t k = 0; k < p->VertexCount; ++k) {
      // Stays -1 when no earlier vertex matches. The match is byte for byte on the polar values,
      // so two points that differ only by rounding, or by the sign of a zero, count as distinct.
      int32_t first = -1;
      for (int32_t j = 0; j < k && first < 0; ++j)
        if (std::memcmp(&v[j].Polar, &v[k].Polar, sizeof(sPolarPoint)) == 0) first = j;
      // SameAs and VertexUnit are checked only where the polyline has a UnitIndex other than -1;
      // the others are merely counted.
      if (p->Head.UnitIndex != -1) {
        EXPECT_EQ(v[k].SameAs, first) << k;
        EXPECT_EQ(v[k].VertexUnit, p->Head.UnitIndex);
      }
      // The condition groups as (first < 0 || UnitIndex == -1) ? 1 : 0, so a repeat is left out of
      // the total only on a polyline that belongs to a unit.
      total += first < 0 || p->Head.UnitIndex == -1 ? 1 : 0;
    }
  }
  EXPECT_EQ(o->TotalVertexCount, total);
  EXPECT_EQ(o->MaxVertexCount, most);
}

TEST_F(KindsTest, ArrowsOnEveryVehicleAndTheFinalPass) {
  using Factory = std::function<TestVehicle()>;
  for (const Factory &make : {Factory(MakeCar), Factory(MakeBus), Factory(MakeTractorSemitrailer), Factory(MakeTram),
                              Factory(MakeAircraftTug)}) {
    TestVehicle t = make();
    TestPath p(t);
    const SpineUnit &u = p.b[0];
    // Starting from 0 means X is the smallest front axle offset but never positive: offsets of
    // -1.2 and 0.3 give -1.2, and a unit with no front axles gives 0.
    double X = 0;
    for (int32_t k = 1; k <= u.TotalAxlesFront; ++k) X = std::min(X, u.FrontAxles[k].Offset.x);
    const double S = SymbolSize(p.b.v);
    // With S near 0 the expected corners would fall together and the comparisons below would prove
    // little.
    ASSERT_GT(S, 0.5);
    ASSERT_EQ(Run(p, -1), 1);
    // Kind -1 gives one arrow and kind -2 an arrow and a bar, added after it in the same record.
    // With S = 0.7 the first arrow has its tip at X, its notch at X + 0.2 and its barbs at X +
    // 0.5, pointing towards the front; the second points the other way, with its tip at X + 0.5
    // and the bar from X + 0.6 to X + 0.7.
    ASSERT_EQ(Run(p, -2), 1);
    auto lines = PolyLines(o);
    ASSERT_EQ(lines.size(), 3u);
    ExpectPoints(lines[0], {{X, 0}, {X + 5 * S / 7, S}, {X + 2 * S / 7, 0}, {X + 5 * S / 7, -S}, {X, 0}});
    ExpectPoints(lines[1], {{X + 5 * S / 7, 0}, {X, S}, {X + 3 * S / 7, 0}, {X, -S}, {X + 5 * S / 7, 0}});
    ExpectPoints(lines[2], {{X + 6 * S / 7, S}, {X + S, S}, {X + S, -S}, {X + 6 * S / 7, -S}, {X + 6 * S / 7, S}});
    EXPECT_EQ(lines[0]->Head.SymbolFlags, 2u);
    EXPECT_EQ(lines[1]->Head.SymbolFlags, 4u);
    EXPECT_EQ(lines[2]->Head.SymbolFlags, 4u);
    // Closed five-point outlines: the last vertex repeats the first.
    for (ShapePolyLine *l : lines) {
      EXPECT_EQ(l->VertexCount, 5);
      EXPECT_EQ(PolyLineVertices(l)[4].SameAs, 0);
    }
    // Three outlines of five vertices each, less one closing repeat in each: 3 * 4 = 12.
    EXPECT_EQ(o->TotalVertexCount, 12);
    EXPECT_EQ(o->MaxVertexCount, 5);
    EXPECT_EQ(o->PlainFlagsOr, 1u);
    EXPECT_EQ(o->Mirror, 0);
    ExpectCounted(o);
    ReleaseShapeOutline(&o);
  }
}

TEST_F(KindsTest, BodyThenWheelsMakeOneRecordCountedWhole) {
  TestVehicle t = MakeTractorSemitrailer();
  TestPath p(t);
  std::vector<ObjectMapEntry *> groups;
  for (int32_t s : t.shapes) groups.push_back(t.Entry(s)->Parent);
  // The list is passed without a count, so a null entry has to end it.
  groups.push_back(nullptr);
  ASSERT_EQ(Run(p, -8, 0, nullptr, nullptr, groups.data()), 1);
  const size_t bodies = PolyLines(o).size();
  ASSERT_GE(bodies, 2u);
  // Kept as a number because the next run updates the same record in place.
  const int32_t bodyTotal = o->TotalVertexCount;
  ShapeOutlines *same = o;
  ASSERT_EQ(Run(p, -9), 1);
  EXPECT_EQ(o, same) << "the record given is added to";
  auto lines = PolyLines(o);
  EXPECT_GT(lines.size(), bodies);
  EXPECT_GT(o->TotalVertexCount, bodyTotal);
  // Recounts the polylines of both runs together, so totals that covered only the latest run's
  // polylines would fail here.
  ExpectCounted(o);
  // Units are walked from the last: the semitrailer's body comes first.
  EXPECT_EQ(lines[0]->Head.UnitIndex, 1);
  // The first run's polylines keep their places when the wheels are added, so its last one is
  // still at bodies - 1, on the tractor.
  EXPECT_EQ(lines[bodies - 1]->Head.UnitIndex, 0);
  EXPECT_TRUE(o->StretchX[0].Type == 0 && o->StretchY[0].Type == 0 && o->LateralOffset == 0.0);
}

TEST_F(KindsTest, MirroredOnVerticalClearancePathsExceptForProfiles) {
  TestVehicle t = MakeCar();
  TestPath p(t);
  p.path.VerticalClearance = 1;
  const double S = SymbolSize(p.b.v);
  SubReport_Header outline{}, profile{};
  outline.Header.StructID = STRUCTID_SubReport_OutlineWithLoci;
  profile.Header.StructID = STRUCTID_SubReport_Profile;
  struct Case {
    SubReport_Header *sub;
    int32_t mirror;
  };
  // VerticalClearance stays 1 for all three cases and only the sub-report changes, which shows
  // that the path's setting alone does not mirror: without a sub-report the outline stays as it
  // is.
  for (const Case &c : {Case{&outline, 1}, Case{&profile, 0}, Case{nullptr, 0}}) {
    // The merge goes both ways. 40.0 lies far beyond the arrow and must come out as MaxX in the
    // record and here, while the arrow's own S and -S become the y limits.
    ShapeOutlineExtents ext{0.5, -0.25, 40.0, -0.5};
    ASSERT_EQ(GetShapeOutLine(&p.path, c.sub, &ext, 0, 0, 0, -1, 0, nullptr, nullptr, &o), 1);
    EXPECT_EQ(o->Mirror, c.mirror);
    // The arrow's lower corner (y -S) lands at +S when mirrored.
    const std::vector<XYPoint> pts = Points(PolyLines(o)[0]);
    EXPECT_NEAR(pts[3].y, c.mirror ? S : -S, kTol);
    // The arrow is symmetric about the axis, so these limits are the same mirrored or not; only
    // the corner checked above shows the flip.
    EXPECT_NEAR(o->MaxY, S, kTol);
    EXPECT_NEAR(o->MinY, -S, kTol);
    EXPECT_EQ(o->MaxX, 40.0) << "the sub-report's extents are merged in";
    EXPECT_EQ(ext.MaxY, o->MaxY);
    EXPECT_EQ(ext.MinX, o->MinX);
    EXPECT_EQ(ext.MaxX, 40.0);
    ReleaseShapeOutline(&o);
  }
}

TEST_F(KindsTest, RefusalsAndKindsThatAddNothing) {
  TestVehicle t = MakeCar();
  TestPath p(t);
  ShapeOutlines *given = NewShapeOutlines();
  // A refused call must neither replace nor fill the record it was given, and must not create one
  // where the pointer was null.
  ShapeOutlines *keep = given;
  PathHeader bare{};
  EXPECT_EQ(GetShapeOutLine(&bare, nullptr, nullptr, 0, 0, 0, -1, 0, nullptr, nullptr, &given), -1);
  // This path has a vehicle but a null VehicleData, so it tests a different refusal from the bare
  // path, which has neither.
  PathHeader noLibrary{};
  noLibrary.SpineVehicle = p.b.v;
  EXPECT_EQ(GetShapeOutLine(&noLibrary, nullptr, nullptr, 0, 0, 0, -1, 0, nullptr, nullptr, &given), -1);
  EXPECT_EQ(given, keep);
  EXPECT_EQ(RecordCount(given), 0);
  ShapeOutlines *none = nullptr;
  EXPECT_EQ(GetShapeOutLine(&bare, nullptr, nullptr, 0, 0, 0, -1, 0, nullptr, nullptr, &none), -1);
  EXPECT_EQ(none, nullptr);
  ReleaseShapeOutline(&given);
  // An arbitrary value that is easy to recognise: a new record takes its LibraryStamp from this
  // counter, even when the kind adds nothing to it.
  p.path.VehicleData->CurrentIDCounter = 4321;
  for (int32_t kind : {0, 5, -3, -15, -16, -21, -24, -29, -34, -38, -40, -33}) {
    ASSERT_EQ(Run(p, kind), 1) << kind;
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(RecordCount(o), 0) << kind;
    EXPECT_EQ(o->LibraryStamp, 4321);
    EXPECT_EQ(o->TotalVertexCount, 0);
    ReleaseShapeOutline(&o);
  }
}

TEST_F(KindsTest, NoseArrowsOfTheSteeredUnit) {
  TestVehicle t = MakeCar();
  TestPath p(t);
  const SpineUnit &u = p.b[0];
  const double L = u.EFNoseLength;
  // The signs of the expected corners below depend on a negative L.
  ASSERT_LT(L, 0.0) << "the nose lies towards the unit's front";
  for (const double d : {1.0, -1.0}) {
    ASSERT_EQ(Run(p, d > 0 ? -5 : -6), 1);
    auto lines = PolyLines(o);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->Head.AxleIndex, -2);
    EXPECT_EQ(lines[0]->Head.SymbolFlags, d > 0 ? 10u : 12u);
    const XYPoint base = FromPolar(lines[0]->Head.BasePoint);
    EXPECT_NEAR(base.x, u.EFSteeredAxleOffset, kTol);
    // Corners are relative to the base point at the steered axle. With L = -2 and d = 1 the tail
    // is at x = 2, the tip at x = -2 towards the front, the shaft reaches 0.5 to each side and the
    // head 1.0. With d = -1 the x values change sign and the arrow points to the rear.
    ExpectPoints(lines[0], {{-d * L, 0}, {-d * L, -L / 4}, {0, -L / 4}, {0, -L / 2}, {d * L, 0}, {0, L / 2}, {0, L / 4},
                            {-d * L, L / 4}, {-d * L, 0}});
    ReleaseShapeOutline(&o);
  }
  // The line form with the steering-percentage label.
  p.path.Graphics.NoseAttributes.ReportFlags = kNoseLineOnly | kNoseSteeringPercent;
  ASSERT_EQ(Run(p, -5), 1);
  auto lines = PolyLines(o);
  ASSERT_EQ(lines.size(), 1u);
  ExpectPoints(lines[0], {{0, 0}, {L, 0}});
  auto labels = RecordsOf<ShapeLabel>(o, STRUCTID_ShapeLabel);
  ASSERT_EQ(labels.size(), 1u);
  // The label carries the token itself; the percentage is not filled in at this stage.
  EXPECT_EQ(std::u16string(labels[0]->Text), u"##steeringpercentage");
  EXPECT_EQ(labels[0]->Head.UnitIndex, 0);
  EXPECT_EQ(labels[0]->Head.AxleIndex, -3);
  EXPECT_EQ(labels[0]->Head.SymbolFlags, 10u);
  EXPECT_NEAR(labels[0]->Height, std::fabs(L) / 4, kTol);
  EXPECT_NEAR(labels[0]->Width, std::fabs(L) / 2, kTol);
  ReleaseShapeOutline(&o);
  // No steered unit: nothing.
  p.b.v->SteeredSpineUnit = -1;
  ASSERT_EQ(Run(p, -5), 1);
  EXPECT_EQ(RecordCount(o), 0);
}

TEST_F(KindsTest, TextLabelsAndTheirCircle) {
  TestVehicle t = MakeCar();
  TestPath p(t);
  auto settings = std::make_unique<DrawingSettings>();
  // Starts from all zero bytes, so that only the two heights set below have a value.
  std::memset(static_cast<void *>(settings.get()), 0, sizeof(DrawingSettings));
  settings->PathLabelHeight = 500000;     // 0.5 m, so the label is 1.5 m high
  settings->VehicleLabelHeight = 400000;
  // The label heights are reached through the path's owner, so this must be set before the labels
  // are made.
  p.path.Header.Owner = settings.get();
  p.path.HostData.ID = 4711;
  struct Case {
    const char16_t *text;
    int32_t mode;
    const char16_t *shown;
    bool circle;
  };
  // One or two characters get a ring, three do not. With null text the path's ID is shown instead,
  // and its four digits get none either. In mode 1 the text is dropped but the ring stays.
  const Case cases[] = {{u"A", 0, u"A", true}, {u"AB", 0, u"AB", true}, {u"ABC", 0, u"ABC", false},
                        {nullptr, 0, u"4711", false}, {u"AB", 1, nullptr, true}};
  for (const Case &c : cases) {
    ASSERT_EQ(Run(p, -19, c.mode, c.text), 1);
    auto labels = RecordsOf<ShapeLabel>(o, STRUCTID_ShapeLabel);
    if (c.shown) {
      ASSERT_EQ(labels.size(), 1u);
      EXPECT_EQ(std::u16string(labels[0]->Text), c.shown);
      EXPECT_NEAR(labels[0]->Height, 1.5, kTol);
      EXPECT_NEAR(labels[0]->Width, 1.5 * std::u16string(c.shown).size(), kTol);
      EXPECT_EQ(labels[0]->Head.AxleIndex, -3);
    } else {
      EXPECT_TRUE(labels.empty()) << "no labels in mode";
    }
    auto circles = RecordsOf<ShapeCircle>(o, STRUCTID_ShapeCircle);
    // In mode 1 the ring comes as a polyline and not as a circle record, so it is counted there.
    // In mode 0 its radius of 1.8 is 1.2 times the label height of 1.5.
    const size_t rings = c.mode ? PolyLines(o).size() : circles.size();
    EXPECT_EQ(rings, c.circle ? 1u : 0u) << (c.text ? "text" : "number");
    if (c.circle && !c.mode) {
      EXPECT_NEAR(circles[0]->Radius, 1.8, kTol);
    }
    ReleaseShapeOutline(&o);
  }
  // The vehicle name on the longest body, at its middle; below the axis on a vertical-clearance path.
  TestVehicle ts = MakeTractorSemitrailer();
  TestPath q(ts);
  q.path.Header.Owner = settings.get();
  q.path.VerticalClearance = 1;
  const SpineUnit &trailer = q.b[1];
  ASSERT_GT(trailer.BodyLength, q.b[0].BodyLength);
  ASSERT_EQ(GetShapeOutLine(&q.path, nullptr, nullptr, 0, 0, 0, -18, 0, nullptr, u"Semi", &o), 1);
  auto labels = RecordsOf<ShapeLabel>(o, STRUCTID_ShapeLabel);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0]->Head.UnitIndex, 1);
  // VehicleLabelHeight of 400000 gives h = 0.4, and four characters give a width of 4 * 0.3 * 0.4
  // = 0.48, unless 95% of the body length is less. The corner then lies half that width before the
  // body's middle, at y = -0.267 - 0.18 = -0.447.
  const double h = 0.4, width = std::min(0.95 * trailer.BodyLength, 4 * 0.3 * h);
  EXPECT_NEAR(FromPolar(labels[0]->Corner1).x, (trailer.BodyMinX + trailer.BodyMaxX) / 2 - width / 2, 1e-9);
  EXPECT_NEAR(FromPolar(labels[0]->Corner1).y, -2 * h / 3 - 0.45 * h, 1e-9);
  ReleaseShapeOutline(&o);
  q.b.v->VehicleName[0] = 0;
  ASSERT_EQ(GetShapeOutLine(&q.path, nullptr, nullptr, 0, 0, 0, -18, 0, nullptr, nullptr, &o), 1);
  EXPECT_EQ(RecordCount(o), 0) << "no text and no vehicle name: no label";
}

TEST_F(KindsTest, EnclosingRectangleAndDragSquares) {
  TestVehicle t = MakeCar();
  TestPath p(t);
  // On a fresh record the extents hold only the datum.
  ASSERT_EQ(Run(p, -23, 0, nullptr, nullptr, nullptr, 200000, 300000), 1);
  auto lines = PolyLines(o);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->Head.ExcludeMask, 1u);
  // The margin matches the larger of the two figures passed, not their sum: 200000 and 300000 give
  // 0.3, and 100000 and 0 give 0.1 further down.
  ExpectPoints(lines[0], {{-0.3, -0.3}, {0.3, -0.3}, {0.3, 0.3}, {-0.3, 0.3}, {-0.3, -0.3}});
  ReleaseShapeOutline(&o);
  // Around the arrow, also on a mirrored record.
  p.path.VerticalClearance = 1;
  SubReport_Header sub{};
  sub.Header.StructID = STRUCTID_SubReport_Symbols;
  ASSERT_EQ(Run(p, -1, 0, nullptr, &sub), 1);
  // Read before the rectangle is asked for, because it goes into the same record and can widen
  // these extents.
  const double x0 = o->MinX, x1 = o->MaxX, y0 = o->MinY, y1 = o->MaxY;
  ASSERT_EQ(Run(p, -23, 0, nullptr, &sub, nullptr, 100000, 0), 1);
  ExpectPoints(PolyLines(o)[1], {{x0 - 0.1, y0 - 0.1}, {x1 + 0.1, y0 - 0.1}, {x1 + 0.1, y1 + 0.1}, {x0 - 0.1, y1 + 0.1},
                                 {x0 - 0.1, y0 - 0.1}});
  ReleaseShapeOutline(&o);
  const double h = SymbolSize(p.b.v) / 5;
  ASSERT_EQ(Run(p, -17), 1);
  ASSERT_EQ(Run(p, -27), 1);
  lines = PolyLines(o);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->VertexCount, 5);
  EXPECT_EQ(lines[1]->VertexCount, 8);
  for (ShapePolyLine *l : lines) {
    EXPECT_EQ(l->Head.UnitIndex, -2);
    EXPECT_EQ(l->Head.AxleIndex, -3);
    // The larger of |x| and |y| equals h exactly on the edge of a square of half side h, so this
    // holds wherever a polyline starts and whichever way it runs.
    for (const XYPoint &q : Points(l)) EXPECT_NEAR(std::max(std::fabs(q.x), std::fabs(q.y)), h, kTol);
  }
  // Five points could lie on that edge without going round it; an area of (2h) squared shows that
  // they form the whole square.
  EXPECT_NEAR(std::fabs(ShoelaceArea(Points(lines[0]))), 4 * h * h, 1e-12);
}

TEST_F(KindsTest, ElevationAxleSymbolsAndCouplingMarks) {
  TestVehicle t = MakeTractorSemitrailer();
  TestPath p(t);
  // Three circles per axle, four on axle groups other than fixed ones and common-pivot drawbars.
  int32_t wheelCircles = 0;
  for (int32_t i = 0; i < 2; ++i) {
    const SpineUnit &u = p.b[i];
    for (const auto &[n, type] : {std::pair{u.TotalAxlesFront, u.AxleTypeFront}, std::pair{u.TotalAxlesRear, u.AxleTypeRear}})
      wheelCircles += n * (type == -23 || type == -25 ? 3 : 4);
  }
  ASSERT_EQ(Run(p, -28), 1);
  auto circles = RecordsOf<ShapeCircle>(o, STRUCTID_ShapeCircle);
  auto lines = PolyLines(o);
  // The fifth wheel a circle with a dot, the kingpin a circle with a cross.
  EXPECT_EQ(circles.size(), size_t(wheelCircles + 2 + 1));
  EXPECT_EQ(lines.size(), 2u);
  // The tractor's front axle sits on the ground: its wheel circle's centre is at the tyre radius.
  const SpineAxle &front = p.b[0].FrontAxles[1];
  bool found = false;
  for (ShapeCircle *c : circles)
    if (c->Head.UnitIndex == 0 && std::fabs(c->Radius - front.TyreDiameter / 2) < kTol) {
      const XYPoint centre = FromPolar(c->Centre);
      if (std::fabs(centre.x - front.Offset.x) < kTol) found = std::fabs(centre.y - front.TyreDiameter / 2) < kTol;
    }
  EXPECT_TRUE(found);
  ReleaseShapeOutline(&o);
  ASSERT_EQ(Run(p, -28, 1), 1);
  EXPECT_TRUE(RecordsOf<ShapeCircle>(o, STRUCTID_ShapeCircle).empty());
  lines = PolyLines(o);
  EXPECT_EQ(lines.size(), size_t(wheelCircles)) << "wheel circles only, no coupling marks";
  for (ShapePolyLine *l : lines) {
    // A circle becomes 64 chords and a closing vertex. SameAs marks exact repeats only, so the
    // last vertex has to equal vertex 0 bit for bit.
    EXPECT_EQ(l->VertexCount, 65);
    EXPECT_EQ(PolyLineVertices(l)[64].SameAs, 0);
  }
  ExpectCounted(o);
}

TEST_F(KindsTest, ChassisTowLinesAndSteeringIndicator) {
  TestVehicle t = MakeTractorSemitrailer();
  TestPath p(t);
  ASSERT_EQ(Run(p, -7), 1);
  auto lines = PolyLines(o);
  // The first record is the semitrailer's spine line: from its kingpin to its last rear axle.
  const SpineUnit &trailer = p.b[1];
  ASSERT_GE(lines.size(), 2u);
  // The rear end is the last rear axle for axle type -23 and the rear coupling otherwise. It is
  // held at 0 or more, and the front end at 0 or less, so the line never stops short of x = 0 on
  // either side.
  const double R = std::max(trailer.AxleTypeRear == -23 ? trailer.RearAxles[trailer.TotalAxlesRear].Offset.x
                                                         : trailer.RearCouplingOffset,
                            0.0);
  EXPECT_EQ(lines[0]->Head.UnitIndex, 1);
  ExpectPoints(lines[0], {{std::min(trailer.FrontAxlePivotOffset, 0.0), 0}, {R, 0}});
  // The fifth wheel on the tractor: an octagon of S/10 about the coupling.
  const SpineUnit &tractor = p.b[0];
  const double s = SymbolSize(p.b.v) / 10;
  bool octagon = false;
  // A closed octagon has nine vertices, so that count and the base point pick it out among the
  // other chassis lines.
  for (ShapePolyLine *l : lines) {
    const XYPoint base = FromPolar(l->Head.BasePoint);
    if (l->Head.UnitIndex == 0 && l->VertexCount == 9 && std::fabs(base.x - tractor.RearCouplingOffset) < kTol)
      octagon = std::fabs(Points(l)[1].x - s) < kTol && std::fabs(Points(l)[1].y - 0.414 * s) < kTol;
  }
  EXPECT_TRUE(octagon);
  ExpectCounted(o);
  ReleaseShapeOutline(&o);

  ASSERT_EQ(Run(p, -14), 1);
  lines = PolyLines(o);
  ASSERT_EQ(lines.size(), 2u);
  double T = 0;
  for (const SpineUnit *u : {&tractor, &trailer})
    T = std::max({T, std::fabs(u->RearCouplingOffset), std::fabs(u->EFNoseLength)});
  EXPECT_EQ(lines[0]->Head.UnitIndex, 0);
  EXPECT_EQ(lines[1]->Head.UnitIndex, 1);
  // T is the largest coupling offset or nose length of both units. The first unit's line runs 2T
  // to the front and the last unit's 2T to the rear: T = 4 gives x = -8 and x = 8.
  EXPECT_NEAR(Points(lines[0])[1].x, -2 * T, kTol);
  EXPECT_NEAR(Points(lines[1])[1].x, 2 * T, kTol);
  ReleaseShapeOutline(&o);

  // The steering indicator needs a vehicle without guided axle groups (capability bit 0).
  p.b.v->SpineVehicleCapability |= 1;
  ASSERT_EQ(Run(p, -32), 1);
  lines = PolyLines(o);
  ASSERT_EQ(lines.size(), 6u) << "two per unit and two more on the steered unit";
  // K is the wider of the tracks on the tractor's last front and last rear axle. K = 2 gives a
  // cross bar from y = 0.5 to y = -0.5 and a line reaching 0.5 towards the front.
  const double K = std::max(tractor.FrontAxles[tractor.TotalAxlesFront].Track,
                            tractor.RearAxles[tractor.TotalAxlesRear].Track);
  ExpectPoints(lines[2], {{0, K / 4}, {0, -K / 4}});
  EXPECT_EQ(lines[2]->Head.AxleIndex, -4);
  ExpectPoints(lines[4], {{0, 0}, {-K / 4, 0}});
  EXPECT_EQ(lines[4]->Head.AxleIndex, -2);
  ReleaseShapeOutline(&o);
  // The same call with the bit cleared still succeeds but adds nothing.
  p.b.v->SpineVehicleCapability &= ~1;
  ASSERT_EQ(Run(p, -32), 1);
  EXPECT_EQ(RecordCount(o), 0);
}

TEST_F(KindsTest, MarkersOriginsCriticalPointsAndOverallLength) {
  TestVehicle t = MakeTractorSemitrailer();
  TestPath p(t);
  // 0.414 is tan 22.5 degrees rounded to three places, which makes an octagon of half width S very
  // nearly regular. The comparison is fine enough that the unrounded figure would not match.
  const double S = SymbolSize(p.b.v), h = S / 1.5, q = 0.414 * S;
  const SpineUnit &tractor = p.b[0];
  struct Case {
    int32_t kind;
    std::vector<std::vector<XYPoint>> lines;
  };
  const Case cases[] = {
      {-4, {{{q, S}, {S, q}, {S, -q}, {q, -S}, {-q, -S}, {-S, -q}, {-S, q}, {-q, S}, {q, S}}}},
      {-13, {{{-h, -h}, {h, h}}, {{-h, h}, {h, -h}}}},
      {-30, {{{tractor.OverallMinX, 0}, {tractor.OverallMinX + p.b.v->OverallLength, 0}}}},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(Run(p, c.kind), 1);
    auto lines = PolyLines(o);
    ASSERT_EQ(lines.size(), c.lines.size()) << c.kind;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i]->Head.UnitIndex, 0);
      ExpectPoints(lines[i], c.lines[i], 1e-9);
    }
    ReleaseShapeOutline(&o);
  }
  // Origin symbols at each unit's library datum, the pilot marker (one metre) on the steered unit.
  ASSERT_EQ(Run(p, -26), 1);
  auto lines = PolyLines(o);
  ASSERT_EQ(lines.size(), 3u);
  const double s = S / 3;
  for (int32_t k : {0, 1}) {
    const int32_t unit = 1 - k;  // units from the last
    SpineUnit &u = p.b[unit];
    sPoint datum{};
    // Only the x of the datum offset is used below; the symbol is expected on the unit's axis.
    ReferenceDatumOffsetFromSpineDatum(t.library, GetSpineUnitsOMEntry(t.library, &u), &datum, kMetresPerLibraryUnit,
                                       &u.OffsetAdjustment);
    const double x = datum.x;
    EXPECT_EQ(lines[size_t(k)]->Head.UnitIndex, unit);
    // An L of two pointed arms along x and y. With s = 1 each arm is 1 wide and reaches 3.5 from
    // the datum; the nine points do not return to the first.
    ExpectPoints(lines[size_t(k)], {{x - s / 2, s / 2}, {x + 3 * s, s / 2}, {x + 3.5 * s, 0}, {x + 3 * s, -s / 2},
                                    {x - s / 2, -s / 2}, {x - s / 2, 3 * s}, {x, 3.5 * s}, {x + s / 2, 3 * s},
                                    {x + s / 2, -s / 2}});
  }
  ShapePolyLine *pilot = lines[2];
  EXPECT_EQ(pilot->Head.UnitIndex, p.b.v->SteeredSpineUnit);
  EXPECT_EQ(pilot->VertexCount, 23);
  const XYPoint at = FromPolar(pilot->Head.BasePoint);
  EXPECT_NEAR(at.x, p.b.v->PilotOffsetX, kTol);
  EXPECT_NEAR(at.y, p.b.v->PilotOffsetY, kTol);
  EXPECT_NEAR(Points(pilot)[1].y, -0.18, kTol) << "one metre in size";
  ReleaseShapeOutline(&o);

  // Critical points of the body groups at the path's first point.
  std::vector<ObjectMapEntry *> groups;
  for (int32_t sh : t.shapes) groups.push_back(t.Entry(sh)->Parent);
  groups.push_back(nullptr);
  ASSERT_EQ(Run(p, -25, 0, nullptr, nullptr, groups.data()), 1);
  EXPECT_EQ(RecordCount(o), 0) << "a path without points has none";
  ReleaseShapeOutline(&o);
  // The point is linked for this one run and taken out again before the checks below, whose
  // ASSERTs can leave the test early.
  AddToLList(p.point, &p.path.Points);
  ASSERT_EQ(Run(p, -25, 0, nullptr, nullptr, groups.data()), 1);
  RemoveFromList(p.point);
  lines = PolyLines(o);
  ASSERT_EQ(lines.size(), 2u);
  for (ShapePolyLine *l : lines) {
    const std::vector<XYPoint> pts = Points(l);
    ASSERT_EQ(pts.size(), 4u);
    // The four points form two pairs, each mirrored across the unit's axis.
    EXPECT_NEAR(pts[0].x, pts[1].x, kTol);
    EXPECT_NEAR(pts[0].y, -pts[1].y, kTol);
    EXPECT_NEAR(pts[2].y, -pts[3].y, kTol);
    EXPECT_GT(std::hypot(pts[2].x, pts[2].y), 0.0);
  }
}

// Every per-unit kind on every test vehicle, in both modes: one record collecting them all, finite
// points only, and the final pass agreeing with a count made here.
TEST_F(KindsTest, EveryKindOnEveryVehicle) {
  using Factory = std::function<TestVehicle()>;
  for (const Factory &make :
       {Factory(MakeCar), Factory([] { return MakeRigidTruck(true); }), Factory(MakeBus), Factory(MakeTractorSemitrailer),
        Factory([] { return MakeDrawbarCombination(-25); }), Factory([] { return MakeDrawbarCombination(-32); }),
        Factory(MakeTram), Factory(MakeAircraftTug), Factory(MakeRoadTrain)}) {
    TestVehicle t = make();
    TestPath p(t);
    // Kind -32 adds nothing without this bit, so it is set for each vehicle.
    p.b.v->SpineVehicleCapability |= 1;
    std::vector<ObjectMapEntry *> groups;
    for (int32_t sh : t.shapes) groups.push_back(t.Entry(sh)->Parent);
    groups.push_back(nullptr);
    for (int32_t mode : {0, 1}) {
      // All these kinds go into one record per mode, so each run's final pass also has to cope
      // with the polylines left by the runs before it.
      for (int32_t kind : {-1, -2, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -17, -22, -26, -27, -28, -30, -31,
                           -32, -39})
        ASSERT_EQ(Run(p, kind, mode, nullptr, nullptr, groups.data()), 1) << kind;
      // Keeps the loops below from passing on an empty or nearly empty record.
      ASSERT_GT(RecordCount(o), 20);
      for (ShapePolyLine *l : PolyLines(o))
        for (const XYPoint &q : Points(l)) ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
      EXPECT_TRUE(std::isfinite(o->MaxX) && std::isfinite(o->MinY));
      ExpectCounted(o);
      EXPECT_EQ(o->ModeFlagsOr & 1u, 1u) << "single-point wheel markers carry mode 1";
      ReleaseShapeOutline(&o);
    }
  }
}

TEST_F(KindsTest, TheReportModuleStoresTheOutlineMaker) {
  // Initialisation fills the slot, so it has to succeed before the slot is read. Comparing
  // addresses shows that the slot holds this very function.
  ASSERT_EQ(InitialiseRPTModule(64, 1802, -70792, block_.get()), 1);
  EXPECT_EQ(GVSlot(block_.get(), SLOT_GetShapeOutLine), reinterpret_cast<void *>(&GetShapeOutLine));
}

}  // namespace
