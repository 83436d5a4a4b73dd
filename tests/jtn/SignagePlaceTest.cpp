// Sign placement on roundabouts built and recalculated through the module, against plane maths of the
// test's own: posts on the arm alignment from each datum (give-way point, crossing, centre), sideways
// offsets from kerb and offside lines measured on the tessellated lines, lane posts, posts around the
// roundabout, the beyond-blend-point warning, mirrored layouts for left-hand traffic; and the plan layout
// of the plates.
#include "tests/jtn/SignageFixture.h"

#include "db/DB_WarningSymbols.h"
#include "dwg/DWG_pline.h"
#include "jtn/JTN_ArmGeometry.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_Warnings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using namespace island_reference;

namespace {

constexpr double kPi = std::numbers::pi;

// The foot of p on the segment a-b and its distance from a.
sPoint Foot(const sPoint &p, const sPoint &a, const sPoint &b, double *along) {
  const double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
  if (l == 0.0) {
    *along = 0.0;
    return a;
  }
  double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / l;
  t = std::clamp(t, 0.0, l);
  *along = t;
  return sPoint{a.x + dx / l * t, a.y + dy / l * t, 0.0};
}

// Distance along the polyline (its points) of the nearest point to p.
double Along(const std::vector<sPoint> &line, const sPoint &p) {
  double best = 1e300, result = 0.0, walked = 0.0;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    double t = 0.0;
    const sPoint f = Foot(p, line[i], line[i + 1], &t);
    if (Dist(f, p) <= best) {
      best = Dist(f, p);
      result = walked + t;
    }
    walked += Dist(line[i], line[i + 1]);
  }
  return result;
}

// The point at distance d along the polyline, with the direction there.
sPoint PointAlong(const std::vector<sPoint> &line, double d, double *direction) {
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const double l = Dist(line[i], line[i + 1]);
    *direction = std::atan2(line[i + 1].y - line[i].y, line[i + 1].x - line[i].x);
    if (d <= l || i + 2 == line.size()) return SignMove(line[i], d, *direction);
    d -= l;
  }
  return line.front();
}

}  // namespace

class SignagePlaceTest : public SignageTest {};

TEST_F(SignagePlaceTest, PostsOnTheArmAlignmentStandWhereThePlaneMathsPutThem) {
  struct Case {
    int32_t position, longitudinal;
    bool crossing;
    int which;  // the datum: 0 give-way point, 1 crossing, 2 junction centre, 3 the arm's intersect point
    double back = 9.0;  // metres back from the datum
  };
  // Among them a post 4 m from the alignment's end, where its offset ends as well.
  const Case cases[] = {{1, 20, false, 0}, {1, 21, true, 1}, {1, 22, false, 0}, {1, 22, true, 1},
                        {1, 23, false, 2}, {5, 20, false, 3}, {5, 20, false, 3, 4.0}, {5, 21, true, 1},
                        {5, 22, true, 1}};
  for (const SignLayout &layout : kSignLayouts) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << "position " << c.position << " method " << c.longitudinal << " back " << c.back << " crossing "
                                      << c.crossing << " factor " << layout.factor << " mirror " << layout.transform.Mirror);
      DropSignageLocationStandardList(&standard_->Signage.Locations, nullptr, -1);
      LocationSpec spec;
      spec.position = c.position;
      spec.lateral = 14;
      spec.longitudinal = c.longitudinal;
      spec.lateralOffset = 1.5;
      spec.longitudinalOffset = c.back;
      AddLocationStandard(spec, 7);
      Junction *j = Build(layout, [&](JunctionArm *a) {
        if (c.crossing) SetSignTestCrossings(a, U(6.0), U(4.0));
      });
      ASSERT_NE(j, nullptr);
      const double s = layout.transform.Mirror ? -1.0 : 1.0;
      ASSERT_EQ(Locations(j).size(), 3u);
      for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a)) {
        MelbrinSignageLocation *l = LocationOf(j, a->ArmIndex, 7);
        ASSERT_NE(l, nullptr);
        EXPECT_FALSE(l->Flags & SIGNAGE_PlaceFailed);
        const std::vector<sPoint> line = Tessellate(a->AdjustedAlignment, 256);
        const bool entry = c.position == 1;
        sPoint datum;
        switch (c.which) {
          case 0: datum = a->CalculatedEntry.YieldLine.GetLastVertex()->Point; break;
          case 1:
            datum = entry ? a->EntryCrossing.OuterLine.GetFirstVertex()->Point : a->ExitCrossing.InnerLine.GetFirstVertex()->Point;
            break;
          case 2: datum = j->Location; break;
          default: datum = a->IntersectPoint; break;
        }
        double dir = 0.0;
        const sPoint baseline = PointAlong(line, Along(line, datum) - U(c.back), &dir);
        const double q = entry ? s : -s;
        const sPoint expected = SignMove(baseline, U(1.5) * q, dir - kPi / 2.0);
        EXPECT_NEAR(Dist(l->OriginPoint, datum), 0.0, U(1e-6));
        EXPECT_NEAR(Dist(l->BaselinePoint, baseline), 0.0, U(1e-4));
        EXPECT_NEAR(Dist(l->Location, expected), 0.0, U(1e-4));
        EXPECT_NEAR(SignAngleDiff(l->Alignment, entry ? dir : dir + kPi), 0.0, 1e-9);
        EXPECT_NEAR(SignAngleDiff(l->TrafficDirection, l->Alignment), 0.0, 1e-12);
        // Height method 33: the ground at the post itself.
        EXPECT_EQ(l->DatumPoint.x, l->Location.x);
        EXPECT_EQ(l->DatumPoint.y, l->Location.y);
      }
      DropJunction(&j);
    }
  }
}

// Posts at a few metres from either end of the arm alignment, straight or deflected (stepped in chords),
// on both sides of it and on both sides of the arm: each stands square off the alignment at its offset.
TEST_F(SignagePlaceTest, PostsNearTheEndsOfTheAlignmentStandAtTheirOffset) {
  struct Case {
    int32_t position;
    double offset, deflection;  // metres
  };
  const Case cases[] = {{1, 1.5, 0.0}, {1, -1.5, 3.0}, {5, 1.5, 3.0}, {5, -1.5, 0.0}, {1, 1.5, 3.0}, {5, -1.5, 3.0}};
  for (const SignLayout &layout : kSignLayouts) {
    for (const Case &c : cases) {
      DropSignageLocationStandardList(&standard_->Signage.Locations, nullptr, -1);
      LocationSpec spec;
      spec.position = c.position;
      spec.lateral = 14;
      spec.longitudinal = 23;
      spec.lateralOffset = c.offset;
      spec.longitudinalOffset = 9.0;
      AddLocationStandard(spec, 7);
      Junction *j = Build(layout, [&](JunctionArm *a) {
        if (c.deflection == 0.0) return;
        a->Flags2 |= kArm2DeflectedAlignment;
        a->Deflection = U(c.deflection);
      });
      ASSERT_NE(j, nullptr);
      const double s = layout.transform.Mirror ? -1.0 : 1.0;
      for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a)) {
        MelbrinSignageLocation *l = LocationOf(j, a->ArmIndex, 7);
        ASSERT_NE(l, nullptr);
        const std::vector<sPoint> line = Tessellate(a->AdjustedAlignment, 256);
        const double centre = Along(line, j->Location);
        for (const double from : {0.5, 2.0, 4.0, 8.0, -8.0, -4.0, -2.0, -0.5}) {
          SCOPED_TRACE(testing::Message() << "position " << c.position << " offset " << c.offset << " deflection "
                                          << c.deflection << " at " << from << " factor " << layout.factor
                                          << " mirror " << layout.transform.Mirror);
          l->SignageConfig.LongitudalOffset = centre - (from > 0.0 ? U(from) : centre + U(from));
          ASSERT_EQ(PlaceSignageLocation(l), 1);
          // Square off the line at the baseline point, on the side the offset's sign and the arm side say.
          const sPoint &b = l->BaselinePoint;
          EXPECT_NEAR(DistToPoints(line, b), 0.0, U(1e-4));
          EXPECT_NEAR(Dist(l->Location, b), U(std::fabs(c.offset)), U(1e-4));
          EXPECT_NEAR(DistToPoints(line, l->Location), U(std::fabs(c.offset)), U(1e-4));
          double dir = 0.0;
          PointAlong(line, Along(line, b), &dir);
          const double q = c.position == 1 ? s : -s;
          EXPECT_NEAR(Dist(l->Location, SignMove(b, U(c.offset) * q, dir - kPi / 2.0)), 0.0, U(2e-3));
        }
      }
      DropJunction(&j);
    }
  }
}

TEST_F(SignagePlaceTest, SidewaysOffsetsAreMeasuredFromTheirLinesOnTheRightSide) {
  struct Case {
    int32_t lateral;
    double lateralOffset;
    int32_t lanes;
    const char *line;    // "outer" or "inner"
    double distance;     // from that line, in lane widths plus metres
    bool outside;        // away from the carriageway (else over it)
  };
  const Case cases[] = {
      {10, 1.0, 1, "outer", 1.0, true},      {11, 1.0, 1, "outer", 1.5, true},  // the junction's kerb offset 0.5 m
      {12, 0.4, 1, "inner", 0.4, true},      {13, 0.4, 1, "inner", 0.4, true},
      {62, 0.0, 1, "inner", 0.5 * 3.5, false}, {63, 0.0, 2, "inner", 1.5 * 3.5, false},
      {63, 0.5, 2, "inner", 1.5 * 3.5 + 0.5, false}};
  for (const SignLayout &layout : {kSignLayouts[1], kSignLayouts[2]}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << "lateral " << c.lateral << " lanes " << c.lanes << " mirror "
                                      << layout.transform.Mirror);
      DropSignageLocationStandardList(&standard_->Signage.Locations, nullptr, -1);
      LocationSpec spec;
      spec.lateral = c.lateral;
      spec.lateralOffset = c.lateralOffset;
      spec.longitudinalOffset = 30.0;
      AddLocationStandard(spec, 3);
      Junction *j = Build(layout, [&](JunctionArm *a) { a->EntryLanes = a->RoadApproachLanes = c.lanes; });
      ASSERT_NE(j, nullptr);
      for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a)) {
        MelbrinSignageLocation *l = LocationOf(j, a->ArmIndex, 3);
        ASSERT_NE(l, nullptr);
        const sPLine &line = std::string(c.line) == "outer" ? a->CalculatedEntry.OuterDefinitionLine
                                                             : a->CalculatedEntry.ExtendedInnerLine;
        EXPECT_NEAR(DistToPoints(Tessellate(line, 64), l->Location), U(c.distance), U(2e-3));
        // Outside: further from the arm's alignment than the line; over the carriageway: between the kerb
        // lines.
        const double fromAlignment = DistToPoints(Tessellate(a->AdjustedAlignment), l->Location);
        const double lineFromAlignment = DistToPoints(Tessellate(a->AdjustedAlignment), l->BaselinePoint);
        const double toOuter = DistToPoints(Tessellate(a->CalculatedEntry.OuterDefinitionLine, 64), l->Location);
        const double toInner = DistToPoints(Tessellate(a->CalculatedEntry.ExtendedInnerLine, 64), l->Location);
        if (c.outside && std::string(c.line) == "outer") {
          EXPECT_GT(fromAlignment, lineFromAlignment);
        } else if (c.outside) {
          EXPECT_LT(fromAlignment, lineFromAlignment);
        } else {
          EXPECT_NEAR(toOuter + toInner,
                      DistToPoints(Tessellate(a->CalculatedEntry.OuterDefinitionLine, 64), l->BaselinePoint), U(2e-3))
              << "between the lines";
        }
      }
      DropJunction(&j);
    }
  }
  // A lane the arm does not have: no post (made in the pass, so thrown away).
  DropSignageLocationStandardList(&standard_->Signage.Locations, nullptr, -1);
  LocationSpec spec;
  spec.lateral = 63;
  AddLocationStandard(spec, 3);
  Junction *j = Build(kSignLayouts[0], [](JunctionArm *a) { a->EntryLanes = 1; });
  ASSERT_NE(j, nullptr);
  EXPECT_TRUE(Locations(j).empty());
  DropJunction(&j);
}

TEST_F(SignagePlaceTest, PostsAroundTheRoundaboutStandOnTheirCircle) {
  struct Case {
    int32_t lateral;
    double lateralOffset, longitudinalOffset;
    double radius;  // of the post, metres
  };
  // Centre island 30 m, apron 2 m, inside offset 0.5 m, two lanes of 5 m: R = 15 + 2 + 0.5 + 10 = 27.5 m.
  const Case cases[] = {{10, 2.0, 0.0, 29.5}, {11, 2.0, 3.0, 30.0}, {12, 1.0, -3.0, 16.5}, {13, 1.0, 0.0, 14.0}};
  for (const SignLayout &layout : kSignLayouts) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << "lateral " << c.lateral << " mirror " << layout.transform.Mirror);
      DropSignageLocationStandardList(&standard_->Signage.Locations, nullptr, -1);
      LocationSpec spec;
      spec.position = 2;
      spec.lateral = c.lateral;
      spec.lateralOffset = c.lateralOffset;
      spec.longitudinalOffset = c.longitudinalOffset;
      spec.height = 30;
      AddLocationStandard(spec, 4);
      Junction *j = Build(layout);
      ASSERT_NE(j, nullptr);
      const double s = layout.transform.Mirror ? -1.0 : 1.0;
      for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a)) {
        MelbrinSignageLocation *l = LocationOf(j, a->ArmIndex, 4);
        ASSERT_NE(l, nullptr);
        const double angle = a->RotationAngle + U(c.longitudinalOffset) / U(c.radius) * s;
        EXPECT_NEAR(Dist(l->Location, SignMove(j->Location, U(c.radius), angle)), 0.0, U(1e-6));
        EXPECT_NEAR(Dist(l->OriginPoint, SignMove(j->Location, U(c.radius), a->RotationAngle)), 0.0, U(1e-6));
        EXPECT_NEAR(Dist(l->DatumPoint, l->BaselinePoint), 0.0, U(1e-9)) << "height method 30";
        const double toward = c.lateral <= 11 ? a->RotationAngle : a->RotationAngle + kPi;
        EXPECT_NEAR(SignAngleDiff(l->Alignment, toward), 0.0, 1e-9);
      }
      DropJunction(&j);
    }
  }
}

// Height method 31 round the circulatory carriageway: the ground point on the crown line nearest the post,
// found here by sampling the line densely; with the surface lines off the datum stays at the post.
TEST_F(SignagePlaceTest, PostsRoundTheCarriagewayTakeTheirGroundFromTheNearestPointOfTheCrownLine) {
  LocationSpec spec;
  spec.position = 2;
  spec.lateral = 11;
  spec.lateralOffset = 2.0;
  spec.longitudinalOffset = 4.0;
  spec.height = 31;
  AddLocationStandard(spec, 4);
  // The nearest of n samples per metre along each piece of the line.
  auto nearestSample = [&](const std::vector<sPoint> &line, const sPoint &p, bool closed) {
    double best = 1e300;
    sPoint at{};
    const size_t pieces = closed ? line.size() : line.size() - 1;
    for (size_t i = 0; i < pieces; ++i) {
      const sPoint &a = line[i], &b = line[(i + 1) % line.size()];
      const int n = std::max(1, int(Dist(a, b) / U(0.01)));
      for (int k = 0; k <= n; ++k) {
        const double t = double(k) / n;
        const sPoint q{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
        if (Dist(q, p) < best) best = Dist(q, p), at = q;
      }
    }
    return at;
  };
  for (const SignLayout &layout : kSignLayouts) {
    SCOPED_TRACE(testing::Message() << "factor " << layout.factor << " mirror " << layout.transform.Mirror);
    Junction *j = Build(layout);
    ASSERT_NE(j, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(j);
    const double inner = r->CentreIslandDiameter / 2.0 + r->ApronWidth, R = r->InscribedCircleRadius();
    for (uint32_t flags : {0u, 0x1u, 0x5u, 0x101u, 0x9u}) {
      SCOPED_TRACE(testing::Message() << "crown flags " << flags);
      r->CrownLines.Flags = flags;
      r->CrownLines.Primary.Fraction = 0.4;
      r->CrownLines.Secondary.Fraction = 0.8;
      // The island-to-island line as the drawing shows it, each arm pair in turn.
      std::vector<sPoint> crown;
      if (flags & 0x8) {
        sPLine line;
        for (uint32_t k = 0; k < kJunctionArmSlots && r->ArmTable[k].Arm; ++k)
          AddIslandToIslandJoin(r, r->ArmTable[k].Arm, 300.0 * MelbrinCadEntity::_1mm(r), 0.0, &line, true);
        for (sPLineVertex *v = line.GetFirstVertex(); v; v = v->NextVertex()) crown.push_back(v->Point);
        line.Drop();
        ASSERT_GE(crown.size(), 6u);
      }
      for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a)) {
        MelbrinSignageLocation *l = LocationOf(j, a->ArmIndex, 4);
        ASSERT_NE(l, nullptr);
        ASSERT_EQ(PlaceSignageLocation(l), 1);
        const sPoint &p = l->Location;
        if (!(flags & 0x1)) {
          EXPECT_EQ(Dist(l->DatumPoint, p), 0.0) << "surface lines off";
        } else if (!(flags & 0x8)) {
          // The primary crown circle, whatever the secondary does.
          const double rc = (R - inner) * 0.4 + inner;
          std::vector<sPoint> circle;
          for (int k = 0; k < 3600; ++k)
            circle.push_back(SignMove(j->Location, rc, 2.0 * kPi * k / 3600.0));
          EXPECT_NEAR(Dist(l->DatumPoint, nearestSample(circle, p, true)), 0.0, U(0.03));
          EXPECT_NEAR(Dist(l->DatumPoint, j->Location), rc, U(1e-6));
        } else {
          const sPoint expected = nearestSample(crown, p, true);
          EXPECT_NEAR(Dist(l->DatumPoint, expected), 0.0, U(0.02));
          EXPECT_LE(Dist(l->DatumPoint, p), Dist(expected, p) + U(1e-6));
        }
      }
    }
    DropJunction(&j);
  }
}

TEST_F(SignagePlaceTest, AnOffsetBeyondTheLineLeavesThePostAtItsStartWithAWarningOnTheEntryOnly) {
  LocationSpec spec;
  spec.lateral = 10;
  AddLocationStandard(spec, 5);
  spec.position = 5;
  AddLocationStandard(spec, 6);
  Junction *j = Build(kSignLayouts[1]);
  ASSERT_NE(j, nullptr);
  JunctionArm *arm = j->ArmTable[0].Arm;
  MelbrinSignageLocation *entry = LocationOf(j, arm->ArmIndex, 5), *exit = LocationOf(j, arm->ArmIndex, 6);
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(exit, nullptr);
  DropWarningSymbolList(&j->HostData.WarningSymbols);
  for (MelbrinSignageLocation *l : {entry, exit}) {
    l->SignageConfig.LongitudalOffset = sPLineLength(&arm->CalculatedEntry.OuterDefinitionLine, nullptr) * 2.0;
    EXPECT_EQ(PlaceSignageLocation(l), -1);
    EXPECT_TRUE(l->Flags & SIGNAGE_PlaceFailed);
  }
  const sPoint start = arm->CalculatedEntry.OuterDefinitionLine.GetFirstVertex()->Point;
  EXPECT_EQ(entry->Location.x, start.x);
  EXPECT_EQ(entry->Location.y, start.y);
  ASSERT_EQ(CountLListElements(&j->HostData.WarningSymbols), 1) << "the exit fails silently";
  auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head);
  EXPECT_EQ(w->TestID, 158);
  EXPECT_EQ(w->Location.x, start.x);
  UpdateWarningSymbolsDescriptions(nullptr, &j->HostData.WarningSymbols, nullptr,
                                   GetJunctionWarningSymbolTestIDMap(nullptr));
  std::u16string described = sCharPtr(w->Description);
  std::replace(described.begin(), described.end(), u'\n', u' ');
  EXPECT_EQ(described, std::u16string(sCharPtr(arm->Name)) + u" - " + std::u16string(sCharPtr(entry->Name)) +
                           u": The post is located beyond the blend point");
  EXPECT_EQ(std::u16string(sCharPtr(w->ShortText)), u"Sign Location Beyond Blend Point");
  // Placed again with a fitting offset: shown again.
  entry->SignageConfig.LongitudalOffset = U(2.0);
  EXPECT_EQ(PlaceSignageLocation(entry), 1);
  EXPECT_FALSE(entry->Flags & SIGNAGE_PlaceFailed);
  DropJunction(&j);
}

// Offsets read from a drawing or typed in may be non-finite: the placement fails (the post hidden) rather
// than report a post standing nowhere, on the arm's sides and round the roundabout alike.
TEST_F(SignagePlaceTest, NonFiniteOffsetsFailThePlacement) {
  LocationSpec spec;
  AddLocationStandard(spec, 1);
  spec.position = 5;
  AddLocationStandard(spec, 2);
  spec.position = 2;
  spec.longitudinalOffset = 0.0;
  AddLocationStandard(spec, 3);
  Junction *j = Build(kSignLayouts[1]);
  ASSERT_NE(j, nullptr);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (uint32_t standardID : {1u, 2u, 3u}) {
    MelbrinSignageLocation *post = LocationOf(j, j->ArmTable[0].Arm->ArmIndex, standardID);
    ASSERT_NE(post, nullptr);
    const SignageConfig good = post->SignageConfig;
    for (double bad : {nan, inf, -inf})
      for (double SignageConfig::*offset : {&SignageConfig::LateralOffset, &SignageConfig::LongitudalOffset}) {
        SCOPED_TRACE(testing::Message() << "standard " << standardID << " offset " << bad);
        post->SignageConfig = good;
        post->SignageConfig.*offset = bad;
        EXPECT_EQ(PlaceSignageLocation(post), -1);
        EXPECT_TRUE(post->Flags & SIGNAGE_PlaceFailed);
      }
    post->SignageConfig = good;
    EXPECT_EQ(PlaceSignageLocation(post), 1);
    EXPECT_TRUE(std::isfinite(post->Location.x) && std::isfinite(post->Location.y));
  }
  DropJunction(&j);
}

TEST_F(SignagePlaceTest, AMirroredLayoutGivesMirroredPosts) {
  LocationSpec spec;
  spec.lateral = 10;
  AddLocationStandard(spec, 1);
  spec.position = 5;
  spec.lateral = 12;
  spec.longitudinal = 20;
  AddLocationStandard(spec, 2);
  spec.position = 3;
  spec.lateral = 11;
  spec.longitudinalOffset = 2.0;
  AddLocationStandard(spec, 3);
  Junction *plain = Build(kSignLayouts[0]);
  Junction *mirrored = Build(SignLayout{1.0, {0.0, {0.0, 0.0, 0.0}, true}});
  ASSERT_TRUE(plain && mirrored);
  ASSERT_EQ(Locations(plain).size(), 9u);
  ASSERT_EQ(Locations(mirrored).size(), 9u);
  // The kerb curves of the two layouts agree to a few millimetres; a side factor left unflipped would put a
  // post metres away.
  for (MelbrinSignageLocation *l : Locations(plain)) {
    MelbrinSignageLocation *m = LocationOf(mirrored, l->SubEntityID, l->StandardID);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->Location.x, l->Location.x, U(0.005)) << l->StandardID;
    EXPECT_NEAR(m->Location.y, -l->Location.y, U(0.005)) << l->StandardID;
    EXPECT_NEAR(SignAngleDiff(m->Alignment, -l->Alignment), 0.0, 1e-3);
  }
  DropJunction(&plain);
  DropJunction(&mirrored);
}

// ---- The plan layout on a hand-made post ----

class SignageLayoutTest : public SignageTest {
 protected:
  void SetUp() override {
    SignageTest::SetUp();
    CreateJunction(0, Key(1), &junction_, JUNCTION_Roundabout, nullptr);
    ASSERT_NE(junction_, nullptr);
    NewSignageLocation(&location_, STRUCTID_JunctionSignageLocation, nullptr, nullptr, -1);
    location_->Flags = SIGNAGE_Shown | SIGNAGE_PlanLayout;
    location_->LinkedJunction = junction_;
    junction_->HostData.DBUnitToDwgDistanceFactor = 1.0;
    location_->Location = sPoint{5e8, -3e8, 7.0};
    location_->Alignment = 0.7;
    AddToLList(location_, &junction_->Signage.Locations);
  }
  void TearDown() override {
    DropJunction(&junction_);
    SignageTest::TearDown();
  }
  MelbrinSignage *AddPlate(double mountHeight, double height, double rotationDegrees, double width = 0.6e6) {
    MelbrinSignage *s = nullptr;
    NewSignage(&s, STRUCTID_Signage, nullptr, nullptr, -1);
    s->Flags = SIGNAGE_Shown;
    s->MountHeight = mountHeight;
    s->Height = height;
    s->Width = width;
    s->Rotation = rotationDegrees * kPi / 180.0;
    s->LinkedLocation = location_;
    AddToLList(s, &location_->Signs);
    return s;
  }
  // Distance of the plate's plan rectangle ends from the post along the direction it was laid out in.
  std::pair<double, double> Span(const MelbrinSignage *s) const {
    const double v = location_->Alignment + kPi + location_->Rotation + s->PlanAngle;
    double lo = 1e300, hi = -1e300;
    for (int i = 1; i < 5; ++i) {
      const double d = (s->Extents[i].x - location_->Location.x) * std::cos(v) +
                       (s->Extents[i].y - location_->Location.y) * std::sin(v);
      lo = std::min(lo, d);
      hi = std::max(hi, d);
    }
    return {lo, hi};
  }
  Junction *junction_ = nullptr;
  MelbrinSignageLocation *location_ = nullptr;
};

TEST_F(SignageLayoutTest, PlatesOfAFaceLieFlatHighestNearestThePost) {
  MelbrinSignage *low = AddPlate(1.2e6, 0.6e6, 0.0), *high = AddPlate(2.0e6, 0.6e6, 0.0);
  LayOutSignagePlates(location_);
  EXPECT_TRUE(location_->LayoutFlags & kSignageLaidOut);
  auto [highLo, highHi] = Span(high);
  auto [lowLo, lowHi] = Span(low);
  EXPECT_NEAR(highLo, 0.3e6, 1.0);
  EXPECT_NEAR(highHi, 0.9e6, 1.0);
  EXPECT_NEAR(lowLo, 1.1e6, 1.0);
  EXPECT_NEAR(lowHi, 1.7e6, 1.0);
  // The post's rectangle holds every plate corner.
  for (const MelbrinSignage *s : {low, high})
    for (int i = 1; i < 5; ++i) {
      EXPECT_GE(s->Extents[i].x, location_->Extents[3].x - 1e-6);
      EXPECT_LE(s->Extents[i].x, location_->Extents[1].x + 1e-6);
      EXPECT_GE(s->Extents[i].y, location_->Extents[3].y - 1e-6);
      EXPECT_LE(s->Extents[i].y, location_->Extents[1].y + 1e-6);
    }
  // The stand-off is the location's own when set, scaled by the drawing-unit factor.
  location_->PlateStandOff = 100.0;
  junction_->HostData.DBUnitToDwgDistanceFactor = 2.0;
  LayOutSignagePlates(location_);
  EXPECT_NEAR(Span(high).first, 0.2e6, 1.0);
}

TEST_F(SignageLayoutTest, FacesComeFromTheFaceAngleClampedToOneAndThreeHundredSixty) {
  struct Case {
    double faceAngle;
    int32_t faces;
  };
  for (const Case &c : {Case{0.0, 4}, Case{-5.0, 4}, Case{90.0, 4}, Case{120.0, 3}, Case{400.0, 1}, Case{360.0, 1},
                        Case{0.0001, 360}, Case{1.0, 360}, Case{7.0, 51}})
    EXPECT_EQ(SignageFaceCount(c.faceAngle), c.faces) << c.faceAngle;

  // Face angle 120: a plate turned 100 degrees is on face 1, whose plan angle is -120 degrees (mirrored
  // for left-hand traffic).
  location_->FaceAngle = 120.0;
  MelbrinSignage *turned = AddPlate(2.0e6, 0.6e6, 100.0), *front = AddPlate(2.0e6, 0.6e6, 50.0);
  LayOutSignagePlates(location_);
  EXPECT_NEAR(SignAngleDiff(turned->PlanAngle, -120.0 * kPi / 180.0), 0.0, 1e-12);
  EXPECT_NEAR(front->PlanAngle, 0.0, 1e-12);
  junction_->HostData.DrivingConvention = kDriveLeftHand;
  LayOutSignagePlates(location_);
  EXPECT_NEAR(SignAngleDiff(turned->PlanAngle, 120.0 * kPi / 180.0), 0.0, 1e-12);

  // Face angle 400: one face, every plate on it; no division by zero.
  location_->FaceAngle = 400.0;
  LayOutSignagePlates(location_);
  EXPECT_EQ(turned->PlanAngle, 0.0);
  EXPECT_EQ(front->PlanAngle, 0.0);

  // A hidden or failed location is not laid out.
  location_->LayoutFlags = 0;
  location_->Flags |= SIGNAGE_PlaceFailed;
  LayOutSignagePlates(location_);
  EXPECT_FALSE(location_->LayoutFlags & kSignageLaidOut);
}
