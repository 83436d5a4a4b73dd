// Unit 3D bodies: station counts, the station search against a linear search, segments filling
// stations, the faces of a box unit corner by corner, and whole builds through stand-ins of the report
// module's outline maker and outline drawing (a rectangle in plan and in elevation per unit).
#include "SteppingFixture.h"

#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_SHAPEGRP.h"
#include "drv/DRV_3DBody.h"
#include "HOST/VRX/OE_DoFuncData.h"
#include "inc/StructIDs.h"
#include "rpt/RPT_MAIN.h"
#include "rpt/RPT_SHPOUTLN.h"

#include <memory>
#include <random>
#include <vector>

namespace {

using UnitBodyTest = SteppingTest;

TEST_F(UnitBodyTest, StationCountFollowsTheUnitLength) {
  struct Case {
    double length, factor;
    int32_t n;
  } cases[] = {
      {12.0, 1e-6, 512},          // a 12 m unit in a metric drawing: 12 m / 256 > 25 mm >= 12 m / 512
      {103.0, 1e-6, 8192},        // the cap
      {1000.0, 1e-6, 8192},
      {0.5, 1e-6, 32},            // at least 32
      {12.0e6, 0.0, 512},         // a factor of 0 counts as 1
      {0.79, 1e-6, 32},
      {0.81, 1e-6, 64},
  };
  for (const Case &c : cases) EXPECT_EQ(BodyStationCount(c.length, c.factor), c.n) << c.length;
}

TEST_F(UnitBodyTest, StationSearchEqualsALinearSearch) {
  std::mt19937_64 rng(80117);
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  auto profile = std::make_unique<UnitBodyProfile>();
  for (int32_t trial = 0; trial < 40; ++trial) {
    // A few profiles up to the cap, the rest smaller (the reference search is slow).
    const int32_t n = int32_t(2 + u01(rng) * (trial < 4 ? kBodyStationsMax - 2 : 600));
    const double minX = (u01(rng) - 0.5) * 2e6, length = std::pow(10.0, -2 + 5 * u01(rng));
    InitialiseUnitBodyProfile(profile.get(), 1, minX, length, n);
    for (int32_t i = 0; i < 250; ++i) {
      const double x = minX + length * (1.2 * u01(rng) - 0.1);  // outside the range too
      int32_t expected = -1;
      for (int32_t t = 0; t < n && expected < 0; ++t) {
        const double X = profile->Stations[0].X + t * profile->Step;
        if (X >= x - profile->HalfStep && X < x + profile->HalfStep) expected = t;
      }
      if (expected < 0) expected = x < minX + length / 2 ? 0 : n - 1;
      ASSERT_EQ(GetStationIndex(profile.get(), x), expected) << "n " << n << " x " << x;
    }
  }
}

TEST_F(UnitBodyTest, SegmentsFillTheStationsTheySpan) {
  auto profile = std::make_unique<UnitBodyProfile>();
  InitialiseUnitBodyProfile(profile.get(), 1, 0.0, 31.0, 32);  // stations at 0, 1, ..., 31
  // Within half a step of station 5: only station 5, with both ends.
  AddPlanSegmentToProfile(profile.get(), sPoint{5.2, 1.0, 0.0}, sPoint{4.9, -2.0, 0.0});
  for (int32_t t = 0; t < 32; ++t) {
    const BodyStation &s = profile->Stations[t];
    if (t == 5) {
      EXPECT_EQ(s.MinY, -2.0);
      EXPECT_EQ(s.MaxY, 1.0);
      EXPECT_EQ(s.StampMinY, 1u);
      EXPECT_EQ(s.StampMaxY, 1u);
    } else {
      EXPECT_EQ(s.StampMinY + s.StampMaxY, 0u) << t;
    }
  }
  // A sloping side segment from 10.4 to 13.6: stations 10 to 14, the line's height where it reaches, the
  // nearer end's height beyond it.
  AddSideSegmentToProfile(profile.get(), sPoint{13.6, 2.6, 0.0}, sPoint{10.4, 1.0, 0.0});
  const double expected[] = {1.0, 1.3, 1.8, 2.3, 2.6};
  for (int32_t t = 10; t <= 14; ++t) {
    EXPECT_DOUBLE_EQ(profile->Stations[t].MinZ, expected[t - 10]) << t;
    EXPECT_EQ(profile->Stations[t].StampMaxZ, 2u) << t;
  }
  EXPECT_EQ(profile->Stations[9].StampMinZ, 0u);
  EXPECT_EQ(profile->Stations[15].StampMinZ, 0u);
  // A lower segment takes over the minimum with its own stamp; the maximum stays.
  AddSideSegmentToProfile(profile.get(), sPoint{9.0, 0.5, 0.0}, sPoint{12.0, 0.5, 0.0});
  EXPECT_EQ(profile->Stations[11].MinZ, 0.5);
  EXPECT_EQ(profile->Stations[11].StampMinZ, 3u);
  EXPECT_DOUBLE_EQ(profile->Stations[11].MaxZ, 1.3);
  EXPECT_EQ(profile->Stations[11].StampMaxZ, 2u);
}

// Emits a closed rectangle (x0, y0)-(x1, y1) as a polyline primitive of unit index through callback.
void DrawRectangle(DoFuncData *context, int32_t unitIndex, double x0, double y0, double x1, double y1) {
  sPLine line;
  line.Add(x0, y0, 0, 0, 0, nullptr);
  line.Add(x1, y0, 0, 0, 0, nullptr);
  line.Add(x1, y1, 0, 0, 0, nullptr);
  line.Add(x0, y1, 0, 0, 0, nullptr);
  context->Kind = DOFUNC_Polyline;
  context->Polyline = &line;
  context->Closed = 1;
  context->UnitNumber = unitIndex + 1;
  context->Callback(context);
  context->UnitNumber = 0;
  line.Drop();
}

void ExpectCorners(const PathClearanceUnitBodyFace *f, const std::vector<sPoint> &corners, const char *what) {
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(f->FaceDefinition[i].x, corners[i].x) << what << " corner " << i;
    EXPECT_DOUBLE_EQ(f->FaceDefinition[i].y, corners[i].y) << what << " corner " << i;
    EXPECT_DOUBLE_EQ(f->FaceDefinition[i].z, corners[i].z) << what << " corner " << i;
    EXPECT_EQ(f->PlacedCorners[i].x, f->FaceDefinition[i].x);
  }
}

TEST_F(UnitBodyTest, ABoxUnitGivesFrontARunAClosingPieceAndRear) {
  TestVehicle car = MakeCar();
  PathHeader *p = MakePath(car);
  auto profile = std::make_unique<UnitBodyProfile>();
  const uint32_t id = uint32_t(Unit(p, 0).UnitOMID);
  InitialiseUnitBodyProfile(profile.get(), id, -1.0, 3.0, 32);
  DoFuncData context{};
  context.CallbackData = profile.get();
  context.CurrentObject = p;
  context.Callback = Unit3DBuildWidthArrayFunc;
  DrawRectangle(&context, 0, -1.0, -0.9, 2.0, 0.9);
  context.Callback = Unit3DBuildWidthHeightFunc;
  DrawRectangle(&context, 0, -1.0, 0.2, 2.0, 1.5);
  const BodyStation &first = profile->Stations[0];
  EXPECT_EQ(first.MinY, -0.9);
  EXPECT_EQ(first.MaxZ, 1.5);

  PathClearanceUnitBody body{};
  int32_t counter = 4;
  ASSERT_EQ(BuildBodyFacesFromProfile(p, &body, profile.get(), &counter), 1);
  std::vector<PathClearanceUnitBodyFace *> faces;
  for (auto *f = static_cast<PathClearanceUnitBodyFace *>(body.Faces.Head); f; f = NextRecord(f)) faces.push_back(f);
  ASSERT_EQ(faces.size(), 10u);
  const int16_t sides[] = {1, 4, 3, 6, 5, 4, 3, 6, 5, 2};
  for (size_t i = 0; i < faces.size(); ++i) {
    EXPECT_EQ(faces[i]->Side, sides[i]) << i;
    EXPECT_EQ(faces[i]->FaceNo, int16_t(5 + i)) << "one counter";
  }
  EXPECT_EQ(counter, 14);
  const double Xp = -1.0, Xq = -1.0 + 30 * 3.0 / 31, Xl = 2.0;  // the run: stations 0 to n - 2
  ExpectCorners(faces[0], {{Xp, -0.9, 0.2}, {Xp, -0.9, 1.5}, {Xp, 0.9, 1.5}, {Xp, 0.9, 0.2}}, "front");
  ExpectCorners(faces[1], {{Xp, -0.9, 0.2}, {Xp, -0.9, 1.5}, {Xq, -0.9, 1.5}, {Xq, -0.9, 0.2}}, "right");
  ExpectCorners(faces[2], {{Xp, 0.9, 0.2}, {Xp, 0.9, 1.5}, {Xq, 0.9, 1.5}, {Xq, 0.9, 0.2}}, "left");
  ExpectCorners(faces[3], {{Xp, -0.9, 0.2}, {Xp, 0.9, 0.2}, {Xq, 0.9, 0.2}, {Xq, -0.9, 0.2}}, "bottom");
  ExpectCorners(faces[4], {{Xp, -0.9, 1.5}, {Xp, 0.9, 1.5}, {Xq, 0.9, 1.5}, {Xq, -0.9, 1.5}}, "top");
  ExpectCorners(faces[8], {{Xq, -0.9, 1.5}, {Xq, 0.9, 1.5}, {Xl, 0.9, 1.5}, {Xl, -0.9, 1.5}}, "closing top");
  ExpectCorners(faces[9], {{Xl, -0.9, 0.2}, {Xl, -0.9, 1.5}, {Xl, 0.9, 1.5}, {Xl, 0.9, 0.2}}, "rear");
  ReleaseListMemory(body.Faces.Head, nullptr, __FILE__, __LINE__);

  // A primitive of another unit is ignored.
  InitialiseUnitBodyProfile(profile.get(), id + 1000, -1.0, 3.0, 32);
  context.Callback = Unit3DBuildWidthArrayFunc;
  DrawRectangle(&context, 0, -1.0, -0.9, 2.0, 0.9);
  EXPECT_EQ(profile->SegmentCounter, 0u);
}

// ---- Whole builds through stand-ins of the report module ------------------------------------------------

struct OutlineCall {
  int32_t kind;
  size_t groups;
};
std::vector<OutlineCall> gOutlineCalls;
PathHeader *gPath = nullptr;

int32_t FakeGetShapeOutLine(PathHeader *, SubReport_Header *, ShapeOutlineExtents *, int32_t, int32_t, int32_t,
                            int32_t kind, int32_t, ObjectMapEntry *const *groups, const char16_t *, ShapeOutlines **out) {
  size_t n = 0;
  while (groups && groups[n]) ++n;
  gOutlineCalls.push_back({kind, n});
  auto *o = static_cast<ShapeOutlines *>(AllocateMemory(STRUCTID_ShapeOutlines, int32_t(sizeof(ShapeOutlines)), __FILE__, __LINE__));
  o->LibraryStamp = kind;  // which drawing to make
  *out = o;
  return 1;
}
// Every unit: its body extent in plan, 2.5 m wide, and 0.4 to 3.5 m high in elevation.
int32_t FakeCalculateShapePolyLine(DoFuncData *context, ShapeOutlines *outlines, PathPoint *, int32_t, double *) {
  for (int32_t u = 0; u < PathUnitCount(gPath); ++u) {
    const SpineUnit &unit = SpineVehicleUnits(gPath->SpineVehicle)[u];
    if (outlines->LibraryStamp == OUTLINE_PlanBody) DrawRectangle(context, u, unit.BodyMinX, -1.25, unit.BodyMaxX, 1.25);
    else DrawRectangle(context, u, unit.BodyMinX, 0.4, unit.BodyMaxX, 3.5);
  }
  return 1;
}

class UnitBodyBuildTest : public UnitBodyTest {
 protected:
  void SetUp() override {
    UnitBodyTest::SetUp();
    gOutlineCalls.clear();
    GVSlot(block_.get(), SLOT_GetShapeOutLine) = reinterpret_cast<void *>(&FakeGetShapeOutLine);
    GVSlot(block_.get(), SLOT_CalculateShapePolyLine) = reinterpret_cast<void *>(&FakeCalculateShapePolyLine);
  }
  PathHeader *Semi(TestVehicle &t, bool elevations) {
    if (elevations)
      for (int32_t id : t.units)
        AddObjectToObjectMap(t.library, t.Entry(id), OBJECT_MAP_LAST_CHILD, GetDefaultShapeGroup(t.library, -4));
    PathHeader *p = MakePath(t);
    gPath = p;
    p->ClearanceData = static_cast<PathClearanceData *>(
        AllocateMemory(STRUCTID_PathClearanceData, int32_t(sizeof(PathClearanceData)), __FILE__, __LINE__));
    Unit(p, 0).BodyMinX = -1.4, Unit(p, 0).BodyMaxX = 4.6;
    Unit(p, 1).BodyMinX = -1.6, Unit(p, 1).BodyMaxX = 12.0;
    return p;
  }
  static std::vector<PathClearanceUnitBody *> Bodies(PathHeader *p) {
    std::vector<PathClearanceUnitBody *> out;
    for (auto *b = static_cast<PathClearanceUnitBody *>(p->ClearanceData->UnitBodies.Head); b; b = NextRecord(b))
      out.push_back(b);
    return out;
  }
};

TEST_F(UnitBodyBuildTest, BodiesFromTheLastUnitToTheFirst) {
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *p = Semi(t, true);
  ASSERT_EQ(CreateUnitBodies(p), 1);
  std::vector<PathClearanceUnitBody *> bodies = Bodies(p);
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0]->UnitNo, 1) << "the last unit first";
  EXPECT_EQ(bodies[1]->UnitNo, 0);
  auto *f = static_cast<PathClearanceUnitBodyFace *>(bodies[0]->Faces.Head);
  EXPECT_EQ(f->FaceNo, 1) << "the last unit's faces have the lowest numbers";
  EXPECT_EQ(Count(bodies[0]->Faces), 10);
  EXPECT_EQ(Count(bodies[1]->Faces), 10);
  EXPECT_EQ(static_cast<PathClearanceUnitBodyFace *>(bodies[1]->Faces.Head)->FaceNo, 11);
  EXPECT_DOUBLE_EQ(f->FaceDefinition[0].x, -1.6);
  EXPECT_DOUBLE_EQ(f->FaceDefinition[1].z, 3.5);
  // Each unit's plan and side outlines of the groups of every unit ("Body" of both, "Elevation" of both).
  ASSERT_EQ(gOutlineCalls.size(), 4u);
  EXPECT_EQ(gOutlineCalls[0].kind, OUTLINE_PlanBody);
  EXPECT_EQ(gOutlineCalls[0].groups, 2u);
  EXPECT_EQ(gOutlineCalls[1].kind, OUTLINE_Elevation);
  EXPECT_EQ(CreateUnitBodies(p), 1) << "built once";
  EXPECT_EQ(Bodies(p).size(), 2u);
}

TEST_F(UnitBodyBuildTest, MissingShapesLengthsOrServices) {
  {
    // "Detailed Body" groups stand in when there are no "Body" ones.
    TestVehicle t = MakeTractorSemitrailer();
    for (int32_t id : t.shapes) {
      ObjectMapEntry *group = t.Entry(t.Entry(id)->FromOMID);
      static_cast<ShapeGroup *>(group->Object)->General.TypeID = -13;
    }
    PathHeader *p = Semi(t, true);
    ASSERT_EQ(CreateUnitBodies(p), 1);
    ASSERT_EQ(gOutlineCalls.size(), 4u);
    EXPECT_EQ(gOutlineCalls[0].groups, 2u);
    EXPECT_EQ(Count(Bodies(p)[0]->Faces), 10);
  }
  gOutlineCalls.clear();
  {
    // Without elevation groups: bodies without faces, and no side outline asked for.
    TestVehicle t = MakeTractorSemitrailer();
    PathHeader *p = Semi(t, false);
    ASSERT_EQ(CreateUnitBodies(p), 1);
    ASSERT_EQ(Bodies(p).size(), 2u);
    for (PathClearanceUnitBody *b : Bodies(p)) EXPECT_EQ(Count(b->Faces), 0);
    for (const OutlineCall &c : gOutlineCalls) EXPECT_EQ(c.kind, OUTLINE_PlanBody);
  }
  {
    // A unit of length 0 gets no body; the next unit goes on.
    TestVehicle t = MakeTractorSemitrailer();
    PathHeader *p = Semi(t, true);
    Unit(p, 1).BodyMaxX = Unit(p, 1).BodyMinX;
    ASSERT_EQ(CreateUnitBodies(p), 1);
    ASSERT_EQ(Bodies(p).size(), 1u);
    EXPECT_EQ(Bodies(p)[0]->UnitNo, 0);
    EXPECT_EQ(static_cast<PathClearanceUnitBodyFace *>(Bodies(p)[0]->Faces.Head)->FaceNo, 1);
  }
  {
    // Without the report module's outline services: -11, nothing built.
    TestVehicle t = MakeTractorSemitrailer();
    PathHeader *p = Semi(t, true);
    GVSlot(block_.get(), SLOT_CalculateShapePolyLine) = nullptr;
    EXPECT_EQ(CreateUnitBodies(p), -11);
    EXPECT_TRUE(Bodies(p).empty());
  }
}

}  // namespace
