// Copies of paths (with their vehicles copied or shared) and of their clearance results, the path
// kind's warning tables and the clearance check's small services.
#include "SteppingFixture.h"

#include "clay/CLAY_STUBS.h"
#include "drv/DRV_3DMemory.h"
#include "drv/DRV_PATHCMD.h"
#include "platform/win/WinTime.h"

#include <string>
#include <vector>

namespace {

using PathCloneTest = SteppingTest;

// Every stored value of two points, compared field by field.
void ExpectSamePoint(PathHeader *p, PathPoint *a, PathPoint *b) {
  EXPECT_EQ(a->StepLengthInDU, b->StepLengthInDU);
  EXPECT_EQ(a->DistanceFromStartofPathInDU, b->DistanceFromStartofPathInDU);
  EXPECT_EQ(a->StatusFlags, b->StatusFlags);
  EXPECT_EQ(a->PhysicalSteeringAngle, b->PhysicalSteeringAngle);
  EXPECT_EQ(a->VirtualSteeringAngle, b->VirtualSteeringAngle);
  // The distance must be exactly zero, with no tolerance: a copy holds the same doubles, so a
  // point that was worked out again and differs by rounding fails.
  EXPECT_EQ(Dist(a->FrontPathLocationPoint, b->FrontPathLocationPoint), 0.0);
  EXPECT_EQ(Dist(a->RearPathLocationPoint, b->RearPathLocationPoint), 0.0);
  // A point holds one more location than the path has units, so the loop runs up to and including
  // PathUnitCount.
  for (int32_t i = 0; i <= PathUnitCount(p); ++i) {
    EXPECT_EQ(Dist(PathPointUnits(a)[i].Point, PathPointUnits(b)[i].Point), 0.0) << i;
    EXPECT_EQ(PathPointUnits(a)[i].Angle, PathPointUnits(b)[i].Angle) << i;
    EXPECT_EQ(PathPointUnits(a)[i].EFCutInPtOffset, PathPointUnits(b)[i].EFCutInPtOffset) << i;
  }
}

// Runs twice, with the vehicle copied (share 0) and shared (share 1). Each pass drives a forward
// and a reverse section, clones the path, compares both, then drops the source and steps the copy
// again to show that it needs nothing of the source.
TEST_F(PathCloneTest, ACopyHasEveryPointAndSectionAndAVehicleOfItsOwnOrShared) {
  TestVehicle semi = MakeTractorSemitrailer();
  for (int32_t share : {0, 1}) {
    // Bound by reference, so that DropPath(&source) below works on the fixture's stored pointer
    // and not on a local copy of it.
    PathHeader *&source = MakePath(semi, 0);
    PathSection *a = Place(source, kPlacements[3], 0.2);
    a->Command = 2;
    a->RequestedLengthInDU = 3.0;
    a->RequestedSteeringAngle = 0.2;
    PathSection *b = CreatePathSection(source, nullptr, nullptr);
    b->Command = 2;
    b->Direction = 1;
    b->RequestedLengthInDU = 1.0;
    CopyTosChar(__FILE__, __LINE__, &b->Title, u"back");
    ASSERT_EQ(RecalculatePath(source, nullptr, 0, 0, 0, 0), 1);

    PathHeader *&copy = MakePath(semi, 0);  // a drawing path: it cannot borrow a library
    ASSERT_EQ(ClonePathData(copy, source, 1, share, 0), 1);
    // The counts are asserted first because the loop below ends with the shorter list and would
    // pass over missing points.
    ASSERT_EQ(Count(copy->Points), Count(source->Points));
    ASSERT_EQ(Count(copy->Sections), 2);
    for (PathPoint *x = First(copy), *y = First(source); x && y; x = NextRecord(x), y = NextRecord(y))
      ExpectSamePoint(copy, x, y);
    auto *cb = static_cast<PathSection *>(copy->Sections.Tail);
    EXPECT_EQ(cb->Direction, 1);
    EXPECT_EQ(cb->RequestedLengthInDU, 1.0);
    EXPECT_EQ(std::u16string(sCharPtr(cb->Title)), u"back");
    // Equal text in a string of its own: a shared pointer would tie the copy to memory that goes
    // with its source.
    EXPECT_NE(cb->Title, b->Title);
    // The second section starts at the last point of the first, so that point belongs to the first
    // section. The link has to lead to the copy's own record, not to the source's.
    EXPECT_EQ(cb->StartPoint->Section, static_cast<PathSection *>(copy->Sections.Head));
    EXPECT_EQ(copy->SpineVehicle == source->SpineVehicle, share == 1);
    // Only a path that shares its vehicle is linked to the source through RingNext.
    EXPECT_EQ(copy->RingNext == source, share == 1);
    if (!share) {
      EXPECT_NE(copy->VehicleData, source->VehicleData);
      EXPECT_EQ(copy->SpineVehicle->NumberOfSpines, source->SpineVehicle->NumberOfSpines);
      EXPECT_EQ(copy->SpineVehicle->Library, copy->VehicleData);
      for (int32_t i = 0; i < PathUnitCount(copy); ++i) {
        const SpineUnit &u = SpineVehicleUnits(copy->SpineVehicle)[i];
        ASSERT_NE(u.UnitEntry, nullptr) << i;
        // The entry pointer of each unit must be the one its UnitOMID finds in the copied library;
        // a pointer carried over unchanged would still lead into the source's.
        EXPECT_EQ(FindObjectMapStruct(copy->VehicleData, u.UnitOMID), u.UnitEntry) << i;
      }
    }
    // Either survives the other: the copy is stepped again after its source is gone, to the same points.
    const int32_t points = Count(source->Points);
    // With share 1 the copy still uses the vehicle, so this drop must leave it alive for the
    // recalculation that follows.
    DropPath(&source);
    EXPECT_EQ(RecalculatePath(copy, nullptr, 0, 0, 0, 0), 1);
    EXPECT_EQ(Count(copy->Points), points);
    EXPECT_EQ(points, 18);
    DropPath(&copy);
  }
}

// The third argument of ClonePathData is 0 here. The source gets a second section and a further
// model first, so that the counts below show them being left out.
TEST_F(PathCloneTest, WithoutSectionsOnlyTheStartAndTheFirstModelAreCopied) {
  TestVehicle car = MakeCar();
  PathHeader *source = MakePath(car);
  Place(source, kPlacements[1], -0.1);
  PathSection *extra = CreatePathSection(source, nullptr, nullptr);
  extra->Command = 2;
  extra->RequestedLengthInDU = 1.0;
  CreatePathModel(source, nullptr);
  PathHeader *copy = MakePath(car);
  ASSERT_EQ(ClonePathData(copy, source, 0, 1, 0), 1);
  EXPECT_EQ(Count(copy->Points), 1);
  EXPECT_EQ(Count(copy->Sections), 0);
  EXPECT_EQ(Count(copy->Models), 1);
  ExpectSamePoint(copy, First(copy), First(source));
  EXPECT_EQ(copy->RingNext, source);
}

// A clearance record with one body of two faces and two ground lines, each with profiles, grounded
// stretches, contour stretches and working slices.
PathClearanceData *SampleClearance() {
  auto *d = static_cast<PathClearanceData *>(ALLOCATE_RECORD(STRUCTID_PathClearanceData, sizeof(PathClearanceData)));
  d->SurfaceCADObjectID.Valid = 1;
  d->SurfaceCADObjectID.ObjectType = 3;
  d->SurfaceCADObjectID.Payload[5] = 9;
  // Values sit in inner slots (here 2, further down 3 and 4), so that a copy taking only the first
  // element of an array is noticed.
  d->Contours[2] = ClearanceContour{1, -50000, 0xFF00FF};
  auto *body = static_cast<PathClearanceUnitBody *>(ALLOCATE_RECORD(STRUCTID_PathClearanceUnitBody, sizeof(PathClearanceUnitBody)));
  body->UnitNo = 1;
  AddToLList(body, &d->UnitBodies);
  for (int16_t f = 1; f <= 2; ++f) {
    auto *face = static_cast<PathClearanceUnitBodyFace *>(
        ALLOCATE_RECORD(STRUCTID_PathClearanceUnitBodyFace, sizeof(PathClearanceUnitBodyFace)));
    face->FaceNo = f;
    // x carries the face number: the second face has 2.0, which the clone test looks for at the
    // tail of the list.
    face->FaceDefinition[3] = sPoint{1.0 * f, 2.0, 3.0};
    AddToLList(face, &body->Faces);
  }
  for (int32_t g = 0; g < 2; ++g) {
    auto *line = static_cast<PathClearanceGroundLine *>(
        ALLOCATE_RECORD(STRUCTID_PathClearanceGroundLine, sizeof(PathClearanceGroundLine)));
    line->MinDistMaxDepth = -0.25 * (g + 1);
    for (int32_t v = 0; v < 4; ++v) {
      // The g term sets the two ground lines apart: vertex 2 has 1.0 on the first and 2.0 on the
      // second, so profiles swapped between lines would not compare equal.
      line->SurfaceProfile.Add(v, 0.5 * v + g, 0.0, v == 1 ? 0.3 : 0.0, int16_t(v), 0, nullptr);
      line->VehicleBottomProfile.Add(v, 1.5 * v, 0.0, 0.0, 0, 0, nullptr);
    }
    // Each list gets a record of its own, since a record's links can hold it in one list only.
    for (LinkedList *list : {&line->GroundedSections, &line->ContourSections[4]}) {
      auto *s = static_cast<PathCrossSectionGroundedSection *>(
          ALLOCATE_RECORD(STRUCTID_PathCrossSectionGroundedSection, sizeof(PathCrossSectionGroundedSection)));
      s->StartStation = 1.0 + g;
      s->EndStation = 2.0 + g;
      AddToLList(s, list);
    }
    // A working slice, put here so that the clone has something to leave out.
    auto *slice = static_cast<PathClearanceVehicleProfile *>(
        ALLOCATE_RECORD(STRUCTID_PathClearanceVehicleProfile, sizeof(PathClearanceVehicleProfile)));
    slice->PLine.Add(0.0, 0.0, 0.0, 0.0, 0, 0, nullptr);
    AddToLList(slice, &line->VehicleProfiles);
    AddToLList(line, &d->GroundLines);
  }
  return d;
}

// Flattens a polyline to five numbers per vertex, so one comparison covers count, order and
// values: four vertices give 20 numbers, an empty line none.
std::vector<double> Vertices(const sPLine &l) {
  std::vector<double> v;
  for (auto *x = static_cast<sPLineVertex *>(l.Vertices.Head); x; x = x->Next) {
    v.insert(v.end(), {x->Point.x, x->Point.y, x->Point.z, x->Bulge, double(x->Tag1)});
  }
  return v;
}

// Clones a path with clearance results and checks that the records are equal but separate, then
// follows the source's own results through a changed surface, an edit and their removal.
TEST_F(PathCloneTest, ClearanceResultsAreCopiedWithoutTheirWorkingRecords) {
  TestVehicle car = MakeCar();
  PathHeader *source = MakePath(car);
  source->ClearanceData = SampleClearance();
  // The path must name the same surface as its results, or the validity check further down could
  // not answer 1.
  source->HostData.SurfaceCADObjectID = source->ClearanceData->SurfaceCADObjectID;
  PathHeader *copy = MakePath(car);
  ASSERT_EQ(ClonePathData(copy, source, 1, 1, 0), 1);
  PathClearanceData *d = copy->ClearanceData;
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d, source->ClearanceData);
  EXPECT_EQ(d->Contours[2].Depth, -50000);
  ASSERT_EQ(Count(d->UnitBodies), 1);
  auto *body = static_cast<PathClearanceUnitBody *>(d->UnitBodies.Head);
  ASSERT_EQ(Count(body->Faces), 2);
  EXPECT_EQ(static_cast<PathClearanceUnitBodyFace *>(body->Faces.Tail)->FaceDefinition[3].x, 2.0);
  ASSERT_EQ(Count(d->GroundLines), 2);
  for (auto *g = static_cast<PathClearanceGroundLine *>(d->GroundLines.Head),
            *h = static_cast<PathClearanceGroundLine *>(source->ClearanceData->GroundLines.Head);
       g && h; g = NextRecord(g), h = NextRecord(h)) {
    EXPECT_EQ(Vertices(g->SurfaceProfile), Vertices(h->SurfaceProfile));
    EXPECT_EQ(Vertices(g->VehicleBottomProfile), Vertices(h->VehicleBottomProfile));
    // Equal vertices at a different address: the profile was copied, not shared.
    EXPECT_NE(g->SurfaceProfile.Vertices.Head, h->SurfaceProfile.Vertices.Head);
    EXPECT_EQ(Count(g->VehicleProfiles), 0);
    ASSERT_EQ(Count(g->GroundedSections), 1);
    ASSERT_EQ(Count(g->ContourSections[4]), 1);
    EXPECT_EQ(static_cast<PathCrossSectionGroundedSection *>(g->ContourSections[4].Head)->EndStation,
              static_cast<PathCrossSectionGroundedSection *>(h->ContourSections[4].Head)->EndStation);
  }
  // Valid while complete and on the path's surface; every edit outdates it.
  EXPECT_EQ(PathClearanceDataIsValid(source, nullptr), 1);
  source->HostData.SurfaceCADObjectID.Payload[5] = 8;
  EXPECT_EQ(PathClearanceDataIsValid(source, nullptr), -1);
  // Puts the surface back, so that the next -1 can come only from the edit and recalculation.
  source->HostData.SurfaceCADObjectID.Payload[5] = 9;
  Place(source, kPlacements[0]);
  RecalculatePath(source, nullptr, 0, 0, 0, 0);
  EXPECT_EQ(PathClearanceDataIsValid(source, nullptr), -1);
  // Cleared by hand, so that the 1 read afterwards must have been set by PathDropSection.
  source->ClearanceData->Incomplete = 0;
  PathDropSection(source, nullptr, 0);
  EXPECT_EQ(source->ClearanceData->Incomplete, 1);
  EXPECT_EQ(DropPathClearanceData(source), 1);
  EXPECT_EQ(source->ClearanceData, nullptr);
}

TEST_F(PathCloneTest, WarningTablesStatisticsAndTicks) {
  int32_t rows = 0;
  const WarningSymbolTypeMap *types = GetPathWarningSymbolTypeMap(&rows);
  ASSERT_EQ(rows, 15);
  // The last row counts as one of the 15. Its 65535 becomes -1 in an int16_t, as does the last
  // TestID of the two-row table below.
  const int16_t expected[] = {0, 1, 2, 3, 10, 11, 20, 21, 30, 31, 32, 33, 40, 50, int16_t(65535)};
  for (int32_t i = 0; i < 15; ++i) EXPECT_EQ(types[i].Type, expected[i]) << i;
  EXPECT_EQ(types[4].TitleTextID, 11339);
  EXPECT_EQ(types[8].DescriptionTextID, 11145);
  EXPECT_EQ(types[11].TitleTextID, 11146);
  const WarningSymbolTestIDMap *tests = GetPathWarningSymbolTestIDMap(&rows);
  ASSERT_EQ(rows, 2);
  EXPECT_EQ(tests[0].TestID, 23);
  EXPECT_EQ(tests[0].NameTextID, 11743);
  EXPECT_EQ(tests[0].DescriptionTextID, 11744);
  EXPECT_EQ(tests[1].TestID, int16_t(65535));

  // The recorded lines are shared between tests; clearing them makes indices 0 to 2 belong to the
  // three calls below.
  RecordedHostText::Lines().clear();
  // The third argument is the total and the fourth the part: 50 of 200 is 25 percent.
  DisplayClearanceStatistic(u"Grounded", u"m", 200, 50);
  // With a total of 0 there is nothing to divide by, and the line carries no percentage.
  DisplayClearanceStatistic(u"Faces", u"faces", 0, 7);
  // 100 * 90000000 is 9000000000, beyond the 2147483647 a signed 32-bit product can hold.
  DisplayClearanceStatistic(u"Big", u"steps", 100000000, 90000000);  // 32 bits would overflow
  ASSERT_EQ(RecordedHostText::Lines().size(), 3u);
  EXPECT_EQ(RecordedHostText::Lines()[0], u"Grounded                       50 m (25 percent)");
  EXPECT_EQ(RecordedHostText::Lines()[1], u"Faces                          7 faces");
  EXPECT_EQ(RecordedHostText::Lines()[2], u"Big                            90000000 steps (90 percent)");

  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  // The full difference is 2^32 + 1000 ticks plus the time since now was read; its low 32 bits
  // leave 1000 plus that time.
  int64_t stored = now.QuadPart - (int64_t(1) << 32) - 1000;  // the high word differs: only the low counts
  const int32_t ticks = TimerTicksSinceLastCall(&stored);
  EXPECT_GE(ticks, 1000);
  // The upper bound leaves a billion ticks for the time between the two counter readings, so a
  // slow run still passes.
  EXPECT_LT(ticks, 1000 + 1000000000);
  // The call also stores the current counter, ready to be the start of the next interval.
  EXPECT_GE(stored, now.QuadPart);
}

}  // namespace
