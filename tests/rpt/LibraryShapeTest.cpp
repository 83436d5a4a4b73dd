// Library shapes outlined for a unit: rectangles and their ends, wing mirrors, jet blast contours,
// aircraft bodies, the simple shape types, and the stretch lines of the side elevation.
#include "OutlineFixture.h"

#include "db/DB_OBJMAP.h"
#include "db/DB_SHAPES.h"
#include "db/DB_VERTICES.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"

#include <functional>

namespace {

using LibraryShapeTest = OutlineTest;
constexpr double kTol = 1e-9;

// The car with its body shape changed by set, built in metres, outlined in plan (or elevation).
struct Outlined {
  TestVehicle t = MakeCar();
  BuiltVehicle b;
  sPoint O{};  // the shape's offset from the unit datum, metres

  explicit Outlined(const std::function<void(Shape &, ObjectMapEntry &)> &set) {
    set(*t.RowOf<Shape>(t.shapes[0]), *t.Entry(t.shapes[0]));
    EXPECT_EQ(BuildSpineVehicle(0, t.library, t.vehicle, kMetresPerLibraryUnit, 0, &b.v, nullptr, 1), 1);
    CalcOffsetFromSpineDatum(t.library, b[0].UnitOMID, t.Entry(t.shapes[0]), &O, kMetresPerLibraryUnit,
                             &b[0].OffsetAdjustment);
  }
  int32_t Build(ShapeOutlines *o, int32_t elevation = 0, int32_t mode = 0) {
    ObjectMapEntry *groups[] = {t.Entry(t.shapes[0])->Parent, nullptr};
    return BuildShapeOutlines(t.library, b.v, 0, elevation, mode, groups, o);
  }
};

TEST_F(LibraryShapeTest, RectanglesTheirEndsAndTheirFarEnd) {
  struct Place {
    int32_t fromFarEnd, dx;  // dx: micrometres, up to two kilometres from the datum either way
  };
  for (const Place &at : {Place{0, 0}, Place{1, 0}, Place{0, 2000000000}, Place{1, -2000000000}}) {
    const int32_t fromFarEnd = at.fromFarEnd;
    Outlined s([&](Shape &r, ObjectMapEntry &e) {
      r.General.TypeID = -41;
      r.Dim1 = 10000000;
      r.Dim2 = 4000000;
      e.DistanceX = at.dx;
      e.DistanceY = 1500000;
      if (fromFarEnd) e.MyFeatureID = -62;
    });
    ShapeOutlines *f = NewShapeOutlines();
    ASSERT_EQ(s.Build(f), 1);
    auto p = PolyLines(f);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]->FillFlag, 1);
    EXPECT_EQ(p[0]->Head.AxleIndex, -1);
    const double Ox = s.O.x - (fromFarEnd ? 10.0 : 0.0), Oy = s.O.y;
    EXPECT_NEAR(Oy, 1.5, kTol);
    ExpectPoints(Points(p[0]), {{Ox, Oy + 2}, {Ox, Oy}, {Ox, Oy - 2}, {Ox + 10, Oy - 2}, {Ox + 10, Oy},
                                {Ox + 10, Oy + 2}, {Ox, Oy + 2}}, 1e-9 * (1 + std::fabs(Ox)));
    EXPECT_NEAR(ShoelaceArea(Points(p[0])), 40.0, 1e-6);
    ReleaseShapeOutline(&f);
  }
  // Front end radius 3 above the half-width 2 with a corner radius of 3: one arc of radius 3 whose ends
  // meet the side lines.
  Outlined s([](Shape &r, ObjectMapEntry &) {
    r.General.TypeID = -41;
    r.Dim1 = 10000000;
    r.Dim2 = 4000000;
    r.Dim3 = 3000000;
    r.Dim4 = 3000000;
  });
  ASSERT_EQ(s.Build(o), 1);
  auto q = Points(PolyLines(o)[0]);
  const double ex = s.O.x + 3.0 - std::sqrt(5.0);
  EXPECT_NEAR(q[0].x, ex, kTol);
  EXPECT_NEAR(q[0].y, s.O.y + 2.0, kTol);
  for (size_t i = 1; i <= 11; ++i) EXPECT_NEAR(std::hypot(q[i].x - s.O.x - 3.0, q[i].y - s.O.y), 3.0, kTol) << i;
  EXPECT_NEAR(q[11].x, ex, kTol);
  EXPECT_NEAR(q[11].y, s.O.y - 2.0, kTol);
}

TEST_F(LibraryShapeTest, WingMirrorsAndTheirMirroredCopies) {
  auto mirror = [](Shape &r, ObjectMapEntry &e) {
    r.General.TypeID = -61;
    r.Dim1 = 200000;
    r.Dim2 = 300000;
    r.Flags = 1;
    e.DistanceX = 1000000;
    e.DistanceY = 900000;
  };
  Outlined s(mirror);
  ASSERT_EQ(s.Build(o), 1);
  auto p = PolyLines(o);
  ASSERT_EQ(p.size(), 2u);
  const double Ox = s.O.x, Oy = s.O.y;
  ExpectPoints(Points(p[0]), {{Ox, Oy - 0.15}, {Ox, Oy + 0.15}, {Ox + 0.2, Oy + 0.15}, {Ox + 0.2, Oy - 0.15}, {Ox, Oy - 0.15}});
  // The copy is the same rectangle about the negated Oy: every corner's y negated.
  auto first = Points(p[0]), second = Points(p[1]);
  for (size_t i = 0; i < 5; ++i) {
    bool found = false;
    for (const XYPoint &q : second) found = found || (std::fabs(q.x - first[i].x) < kTol && std::fabs(q.y + first[i].y) < kTol);
    EXPECT_TRUE(found) << i;
  }
  EXPECT_NEAR(ShoelaceArea(second), ShoelaceArea(first), kTol) << "moved, not turned over";
  // In mode each mirror is one point at its outer edge.
  Outlined m(mirror);
  ShapeOutlines *f = NewShapeOutlines();
  ASSERT_EQ(m.Build(f, 0, 1), 1);
  auto markers = PolyLines(f);
  ASSERT_EQ(markers.size(), 2u);
  ExpectPoints(Points(markers[0]), {{Ox, Oy + 0.15}});
  ExpectPoints(Points(markers[1]), {{Ox, -Oy - 0.15}});
  ReleaseShapeOutline(&f);
}

// A jet blast contour with only its length and nozzle width, turned to every 30 degrees (due west
// among them): one closed filled ring from the nozzle edges to the tip, its area the same at every
// angle.
TEST_F(LibraryShapeTest, JetBlastContourAtEveryOrientation) {
  double area0 = 0.0;
  for (int32_t step = 0; step < 12; ++step) {
    const int32_t degrees = -180 + 30 * step;
    Outlined s([&](Shape &r, ObjectMapEntry &) {
      r.General.TypeID = -60;
      r.Dim3 = r.Dim4 = r.Dim5 = r.Dim6 = r.Dim7 = r.Dim8 = 0;
      r.Flags = 0;
      r.Dim1 = 40000000;
      r.Dim2 = 2000000;
      r.Dim9 = degrees * 1000 + (degrees < 0 ? -700 : 700);  // whole degrees: the fraction is dropped
    });
    ShapeOutlines *f = NewShapeOutlines();
    ASSERT_EQ(s.Build(f), 1);
    auto p = PolyLines(f);
    ASSERT_EQ(p.size(), 1u) << degrees;
    EXPECT_EQ(p[0]->FillFlag, 1);
    auto ring = Points(p[0]);
    ASSERT_GE(ring.size(), 5u);
    EXPECT_NEAR(ring.front().x, ring.back().x, kTol);
    EXPECT_NEAR(ring.front().y, ring.back().y, kTol);
    const double t = degrees * GEN_PI / 180.0, c = std::cos(t), sn = std::sin(t);
    EXPECT_NEAR(ring.front().x, s.O.x - sn * 1.0, 1e-9) << "the nozzle's upper edge";
    EXPECT_NEAR(ring.front().y, s.O.y + c * 1.0, 1e-9);
    bool tip = false, lower = false;
    for (const XYPoint &q : ring) {
      ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
      tip = tip || (std::fabs(q.x - (s.O.x + 40 * c)) < 1e-9 && std::fabs(q.y - (s.O.y + 40 * sn)) < 1e-9);
      lower = lower || (std::fabs(q.x - (s.O.x + sn)) < 1e-9 && std::fabs(q.y - (s.O.y - c)) < 1e-9);
    }
    EXPECT_TRUE(tip) << degrees;
    EXPECT_TRUE(lower) << degrees;
    const double area = std::fabs(ShoelaceArea(ring));
    if (step == 0) area0 = area;
    EXPECT_NEAR(area, area0, 1e-6 * area0) << degrees;
    EXPECT_GT(area, 40.0 * 2.0 / 2.0) << "wider than the triangle of nozzle and tip";
    ReleaseShapeOutline(&f);
  }
}

// Flags bit 0 adds the contour mirrored across the centre line, with its label, unless the contour
// lies on the centre line already.
TEST_F(LibraryShapeTest, JetBlastMirroredCopy) {
  struct Case {
    int32_t dy, degrees, records;
  };
  for (const Case c : {Case{0, 0, 2}, Case{1500000, 0, 4}, Case{0, 90, 4}}) {
    Outlined s([&](Shape &r, ObjectMapEntry &e) {
      r.General.TypeID = -60;
      r.Dim1 = 30000000;
      r.Dim2 = 1500000;
      r.Dim3 = r.Dim4 = r.Dim5 = r.Dim6 = r.Dim7 = r.Dim8 = 0;
      r.Dim9 = c.degrees * 1000;
      r.Flags = 1;
      r.TextHeight = 500000;
      CopyTosChar(SCHAR_TAG, &r.Text, u"JET");
      e.DistanceY = c.dy;
    });
    ShapeOutlines *f = NewShapeOutlines();
    ASSERT_EQ(s.Build(f), 1);
    EXPECT_EQ(RecordCount(f), c.records) << c.dy << " " << c.degrees;
    auto labels = RecordsOf<ShapeLabel>(f, STRUCTID_ShapeLabel);
    ASSERT_FALSE(labels.empty());
    const double t = c.degrees * GEN_PI / 180.0, along = 30.0 - 3 * 0.5;
    EXPECT_NEAR(FromPolar(labels[0]->Corner1).x, s.O.x + along * std::cos(t), 1e-9) << "ends at the tip";
    EXPECT_NEAR(labels[0]->Angle, t, 1e-12);
    if (c.records == 4) {
      auto p = PolyLines(f);
      auto a = Points(p[0]), b = Points(p[1]);
      ASSERT_EQ(a.size(), b.size());
      for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(b[i].x, a[i].x, 1e-9);
        EXPECT_NEAR(b[i].y, -a[i].y, 1e-9);
      }
      EXPECT_NEAR(labels[1]->Angle, -t, 1e-12);
    }
    ReleaseShapeOutline(&f);
  }
}

TEST_F(LibraryShapeTest, AircraftBodiesWithAndWithoutANose) {
  TestVehicle t = MakeAircraftTug();
  BuiltVehicle b;
  ASSERT_EQ(Build(t, 0, &b.v), 1);
  ObjectMapEntry *groups[] = {t.Entry(t.shapes[1])->Parent, nullptr};
  ASSERT_EQ(BuildShapeOutlines(t.library, b.v, 1, 0, 0, groups, o), 1);
  auto p = PolyLines(o);
  ASSERT_EQ(p.size(), 5u) << "fuselage, two wings, two tail planes";
  EXPECT_EQ(p[0]->VertexCount, 18) << "17 points and the closing one";
  for (ShapePolyLine *r : p) EXPECT_EQ(r->FillFlag, 1);
  EXPECT_EQ(BuildShapeOutlines(t.library, b.v, 0, 0, 0, groups, o), 1) << "the group belongs to the other unit";
  EXPECT_EQ(RecordCount(o), 5);

  // A nose that cannot be formed (no length at all): the fuselage is left out, never made up.
  Shape *a = t.RowOf<Shape>(t.shapes[1]);
  a->Dim1 = 0;
  a->Dim15 = 0;
  ShapeOutlines *f = NewShapeOutlines();
  ASSERT_EQ(BuildShapeOutlines(t.library, b.v, 1, 0, 0, groups, f), 1);
  p = PolyLines(f);
  EXPECT_EQ(p.size(), 4u);
  for (ShapePolyLine *r : p)
    for (const XYPoint &q : Points(r)) EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
  ReleaseShapeOutline(&f);
}

TEST_F(LibraryShapeTest, ShapeTypes) {
  struct Case {
    int32_t type;
    int32_t d1, d2, d3, d4;
    const char16_t *text;
    int16_t kind;      // the records made; 0 none
    int32_t count;
    int32_t fill;      // FillFlag of the polylines
  };
  const Case cases[] = {
      {-43, 1500000, 0, 0, 0, nullptr, STRUCTID_ShapeCircle, 1, 0},
      {-44, 0, 90000, 2000000, 0, nullptr, STRUCTID_ShapeArc, 1, 0},
      {-44, 45000, 45000, 2000000, 0, nullptr, 0, 0, 0},         // equal angles
      {-45, 1000000, 0, 60000, 5000000, nullptr, STRUCTID_ShapePolyLine, 1, 1},
      {-45, 1000000, 0, 0, 5000000, nullptr, 0, 0, 0},           // width without an opening
      {-46, 12000000, 2600000, 3000000, 0, nullptr, STRUCTID_ShapePolyLine, 1, 1},
      {-59, 6000000, 2500000, 2000000, 0, nullptr, STRUCTID_ShapePolyLine, 2, 1},  // cab and chassis
      {-51, 0, 0, 0, 0, nullptr, 0, 0, 0},                       // stretch lines only in elevation
      {-54, 0, 30000, 0, 0, u"Bus", STRUCTID_ShapeLabel, 1, 0},
      {-54, 0, 0, 0, 0, nullptr, 0, 0, 0},                       // a text shape without text
      {-99, 1000000, 0, 0, 0, nullptr, 0, 0, 0},
  };
  for (const Case &c : cases) {
    Outlined s([&](Shape &r, ObjectMapEntry &) {
      r.General.TypeID = c.type;
      r.Dim1 = c.d1, r.Dim2 = c.d2, r.Dim3 = c.d3, r.Dim4 = c.d4;
      if (c.text) CopyTosChar(SCHAR_TAG, &r.Text, c.text);
    });
    ShapeOutlines *f = NewShapeOutlines();
    ASSERT_EQ(s.Build(f), 1);
    EXPECT_EQ(RecordCount(f), c.count) << c.type;
    for (auto *h = static_cast<StructHeader *>(f->Records.Head); h; h = static_cast<StructHeader *>(h->Next)) {
      EXPECT_EQ(h->StructID, c.kind) << c.type;
      EXPECT_EQ(OutlineRecordHead(h)->UnitIndex, 0);
      EXPECT_EQ(OutlineRecordHead(h)->AxleIndex, -1);
    }
    for (ShapePolyLine *p : PolyLines(f)) EXPECT_EQ(p->FillFlag, c.fill) << c.type;
    if (c.kind == STRUCTID_ShapeArc) {
      const ShapeArc *arc = RecordsOf<ShapeArc>(f, STRUCTID_ShapeArc)[0];
      EXPECT_NEAR(arc->Radius, 2.0, kTol);
      EXPECT_NEAR(FromPolar(arc->StartPoint).x, s.O.x + 2.0, kTol);
      EXPECT_NEAR(FromPolar(arc->EndPoint).y, s.O.y + 2.0, kTol);
    }
    if (c.kind == STRUCTID_ShapeCircle) {
      EXPECT_NEAR(RecordsOf<ShapeCircle>(f, STRUCTID_ShapeCircle)[0]->Radius, 1.5, kTol);
    }
    if (c.kind == STRUCTID_ShapeLabel) {
      const ShapeLabel *l = RecordsOf<ShapeLabel>(f, STRUCTID_ShapeLabel)[0];
      EXPECT_EQ(std::u16string(l->Text), u"Bus");
      EXPECT_NEAR(l->Angle, 30.0 * GEN_PI / 180.0, kTol);
      EXPECT_NEAR(FromPolar(l->Corner1).x, s.O.x, kTol) << "not centred";
      EXPECT_NEAR(l->Height, 1.0, kTol) << "the default text height";
    }
    if (c.type == -46 || c.type == -59) {
      auto ring = Points(PolyLines(f)[0]);
      EXPECT_NEAR(ring.front().x, ring.back().x, kTol);
      EXPECT_NEAR(ring.front().y, ring.back().y, kTol);
    }
    ReleaseShapeOutline(&f);
  }
}

// A line shape takes the smaller of its VertexCount and the points its blocks hold, each placed from the
// shape's offset; without a point it makes nothing.
TEST_F(LibraryShapeTest, LineShapesTakeThePointsTheyHave) {
  struct Case {
    int32_t count, points;
  };
  for (const Case c : {Case{3, 3}, Case{2, 2}, Case{9, 3}, Case{0, 0}}) {
    Outlined s([](Shape &r, ObjectMapEntry &) { r.General.TypeID = -42; });
    Shape *line = s.t.RowOf<Shape>(s.t.shapes[0]);
    auto *block = static_cast<Vertex *>(ALLOCATE_RECORD(STRUCTID_Vertex, VertexBlockSize(3)));
    block->ShapeID = line->General.ID;
    block->Number = 1;
    block->LastIndex = 2;
    const VertexPoint points[3] = {{0, 0, 0}, {1000000, 500000, 0}, {2000000, -250000, 7}};
    for (int32_t i = 0; i < 3; ++i) VertexBlockPoints(block)[i] = points[i];
    LinkedList blocks{};
    AddToLList(block, &blocks);
    ASSERT_EQ(GetUpdatedVertices(s.t.library, line->General.ID, &blocks, line->General.ID), 1);
    ReleaseListMemory(blocks.Head, nullptr, __FILE__, __LINE__);
    line->VertexCount = c.count;
    ShapeOutlines *f = NewShapeOutlines();
    ASSERT_EQ(s.Build(f), 1);
    auto p = PolyLines(f);
    ASSERT_EQ(p.size(), c.points ? 1u : 0u) << c.count;
    if (c.points) {
      EXPECT_EQ(p[0]->FillFlag, 0);
      auto q = Points(p[0]);
      ASSERT_EQ(int32_t(q.size()), c.points);
      for (int32_t i = 0; i < c.points; ++i) {
        EXPECT_NEAR(q[size_t(i)].x, s.O.x + points[i].X * 1e-6, kTol);
        EXPECT_NEAR(q[size_t(i)].y, s.O.y + points[i].Y * 1e-6, kTol);
      }
    }
    ReleaseShapeOutline(&f);
  }
}

// The arc refit through scaled points: a unit semicircle stretched to twice its width is the arc of
// radius 2.5 about (0, -1.5) through (2, 0), (0, 1) and (-2, 0); squashed flat it cannot be formed.
TEST_F(LibraryShapeTest, ArcRefitThroughScaledPoints) {
  const sPoint origin{-1.0e3, 250.0, 0.0};
  ScaledArc arc{};
  ASSERT_EQ(ScaleArc(&origin, 0.0, GEN_PI, 1.0, 2.0, 1.0, &arc), 1);
  EXPECT_NEAR(arc.Radius, 2.5, kTol);
  EXPECT_NEAR(arc.Centre.x, origin.x, kTol);
  EXPECT_NEAR(arc.Centre.y, origin.y - 1.5, kTol);
  EXPECT_NEAR(arc.StartAngle, std::atan2(1.5, 2.0), kTol);
  EXPECT_NEAR(arc.EndAngle, std::atan2(1.5, -2.0), kTol);
  EXPECT_EQ(ScaleArc(&origin, 0.0, GEN_PI, 1.0, 2.0, 0.0, &arc), 0);
  EXPECT_EQ(ScaleArc(&origin, 0.3, 0.3, 1.0, 1.0, 1.0, &arc), 0) << "no sweep, no arc";
}

// Plan outlines are drawn at library length whatever the stretch lists hold; in elevation the points
// beyond each stretch line move by its amount, and two front lines share theirs.
TEST_F(LibraryShapeTest, StretchLinesTakeEffectInElevationOnly) {
  auto rectangle = [](Shape &r, ObjectMapEntry &) {
    r.General.TypeID = -41;
    r.Dim1 = 10000000;
    r.Dim2 = 4000000;
  };
  Outlined s(rectangle);
  const double Ox = s.O.x, Oy = s.O.y;
  auto stretch = [&](ShapeOutlines *f) {
    f->StretchX[0] = ShapeStretchEntry{uint32_t(STRETCH_Front), Ox + 1.0, 0.0, 0.0, 2.0};
    f->StretchX[1] = ShapeStretchEntry{uint32_t(STRETCH_Front), Ox + 5.0, 0.0, 0.0, 2.0};
    f->StretchX[2] = ShapeStretchEntry{uint32_t(STRETCH_Rear), Ox + 8.0, 0.0, 1.0, 4.0};
    f->StretchY[0] = ShapeStretchEntry{uint32_t(STRETCH_Upper), Oy + 1.0, 0.0, 0.5, 1.0};
    SetStretchAmounts(f);
  };
  stretch(o);
  EXPECT_EQ(o->StretchX[0].Amount, 1.0) << "half of To - From for each of the two front lines";
  EXPECT_EQ(o->StretchX[2].Amount, 3.0);
  EXPECT_EQ(o->StretchY[0].Amount, 0.5);
  ASSERT_EQ(s.Build(o, 0), 1);
  EXPECT_EQ(o->StretchX[0].Type, 0u) << "the plan view empties the lists";
  ExpectPoints(Points(PolyLines(o)[0]), {{Ox, Oy + 2}, {Ox, Oy}, {Ox, Oy - 2}, {Ox + 10, Oy - 2}, {Ox + 10, Oy},
                                         {Ox + 10, Oy + 2}, {Ox, Oy + 2}});

  ShapeOutlines *f = NewShapeOutlines();
  stretch(f);
  ASSERT_EQ(s.Build(f, 1), 1);
  // The front end lies before both front lines (moved back twice); the rear end beyond the rear line.
  ExpectPoints(Points(PolyLines(f)[0]), {{Ox - 2, Oy + 2.5}, {Ox - 2, Oy}, {Ox - 2, Oy - 2}, {Ox + 13, Oy - 2},
                                         {Ox + 13, Oy}, {Ox + 13, Oy + 2.5}, {Ox - 2, Oy + 2.5}});
  ReleaseShapeOutline(&f);

  // Stretch-line shapes themselves are drawn in elevation at their stretched place.
  Outlined line([](Shape &r, ObjectMapEntry &) { r.General.TypeID = -53; });
  f = NewShapeOutlines();
  ASSERT_EQ(line.Build(f, 1), 1);
  auto lines = RecordsOf<ShapeStretchLine>(f, STRUCTID_ShapeStretchLine);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->StretchType, -53);
  EXPECT_NEAR(FromPolar(lines[0]->End1).x, line.O.x, 1e-6);
  EXPECT_NEAR(FromPolar(lines[0]->End2).y, 50.0, 1e-6);
  ReleaseShapeOutline(&f);
}

TEST_F(LibraryShapeTest, AFailedOffsetLookupStillDrawsAndIsReported) {
  Outlined s([](Shape &r, ObjectMapEntry &e) {
    r.General.TypeID = -43;
    r.Dim1 = 1000000;
    e.FromOMID = 987654;  // no such node
  });
  EXPECT_EQ(s.Build(o), -1);
  EXPECT_EQ(RecordCount(o), 1);
  EXPECT_EQ(BuildShapeOutlines(nullptr, s.b.v, 0, 0, 0, nullptr, o), -1);
  EXPECT_EQ(BuildShapeOutlines(s.t.library, s.b.v, 0, 0, 0, nullptr, o), 1);
}

}  // namespace
