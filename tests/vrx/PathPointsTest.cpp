// Points on a path, path trimming and the path pick drag tool, on paths built point by point: the
// nearest-point search against a brute-force reference over random paths (every heading, far from the
// origin, semicircles), the graph lines, failed manoeuvre targets, and the pick services driven through
// the host stand-in's drag loop with test services in the path engine's slots.
#include "HOST/COMMON/HostEngineExports.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_PathPoints.h"
#include "HOST/VRX/VRX_PathPositionJig.h"
#include "clay/CLAY_REPORTS.h"
#include "drv/DRV_PATH.h"
#include "inc/ObjectEnablerExports.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdJig.h"
#include "platform/win/WinString.h"
#include "rpt/RPT_GRAPH.h"
#include "tests/vrx/VrxFixture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Memory comes zeroed and no constructor runs, so links, flags and pointers a test does not set
// read as null or 0. The size argument serves records longer than sizeof(T). Each block must go
// back through std::free.
template <typename T>
T *Calloc(size_t size = sizeof(T)) {
  return static_cast<T *>(std::calloc(1, size));
}
// The item must not be on another list, since both of its links are overwritten. Prev has to take
// the old Tail before Tail moves on to the item.
void Append(LinkedList *list, StructHeader *item) {
  item->Prev = list->Tail;
  item->Next = nullptr;
  if (list->Tail) static_cast<StructHeader *>(list->Tail)->Next = item;
  else list->Head = item;
  list->Tail = item;
}
// Frees each item by its header address, so the header must sit at the very start of the
// allocation. Next is read before the free because the item is gone afterwards, and the list is
// emptied at the end so that it holds no stale pointers.
void FreeList(LinkedList *list) {
  for (void *item = list->Head; item;) {
    void *next = static_cast<StructHeader *>(item)->Next;
    std::free(item);
    item = next;
  }
  *list = LinkedList{};
}

// ---- paths built by hand ---------------------------------------------------------------------------------

PathHeader *NewPath() {
  auto *path = Calloc<PathHeader>();
  path->Header.StructID = STRUCTID_PathHeader;
  return path;
}
PathSection *AddSection(PathHeader *path, int32_t direction) {
  auto *section = Calloc<PathSection>();
  section->Header.StructID = STRUCTID_PathSection;
  section->Direction = direction;
  Append(&path->Sections, &section->Header);
  return section;
}
// A point with its front location at front and its rear location at rear (one unit: location 0 = front).
PathPoint *AddPoint(PathHeader *path, PathSection *section, sPoint front, sPoint rear, double distance = 0.0) {
  // The size comes from PathPointSize(1) and not from sizeof, so that the entry for unit 0 written
  // below lies inside the block.
  auto *point = Calloc<PathPoint>(size_t(PathPointSize(1)));
  point->Header.StructID = STRUCTID_PathPoint;
  point->Section = section;
  point->FrontPathLocationPoint = front;
  point->RearPathLocationPoint = rear;
  point->DistanceFromStartofPathInDU = distance;
  // Unit 0's location 0 repeats the front location; a test that moves the front of a point later
  // has to move both.
  PathPointUnits(point)[0].Point = front;
  Append(&path->Points, &point->Header);
  // A section starts at the last point before its own points: with p0 in no section and p1 the
  // first of s, s starts at p0. Only the first such point sets it. A section that gets no points
  // keeps a null StartPoint, which is how the tests build one that was never computed.
  if (section && !section->StartPoint && point->Header.Prev)
    section->StartPoint = static_cast<PathPoint *>(point->Header.Prev);
  return point;
}
// The sub-reports go first, while the main report holding their list still exists; freeing them
// leaves r itself intact for the step to Next.
void FreeReports(PathHeader *path) {
  for (auto *r = static_cast<MainReport *>(path->MainReports.Head); r; r = static_cast<MainReport *>(r->Header.Next))
    FreeList(&r->SubReports);
  FreeList(&path->MainReports);
}
// Takes null. CurrentSubReport is not freed here: whoever allocated it must do so, as the
// destructor of TestPathEntity does for a drag copy.
void FreePath(PathHeader *path) {
  if (!path) return;
  FreeList(&path->Points);
  FreeList(&path->Sections);
  FreeReports(path);
  std::free(path->SpineVehicle);
  std::free(path);
}
// A snapshot in list order, so an index into it is the point's position along the path. Points
// appended later are not in it.
std::vector<PathPoint *> PointsOf(PathHeader *path) {
  std::vector<PathPoint *> points;
  for (auto *p = static_cast<PathPoint *>(path->Points.Head); p; p = static_cast<PathPoint *>(p->Header.Next))
    points.push_back(p);
  return points;
}

// ---- the reference: every computed point measured, the first of the smallest squared distances -------------

struct Candidate {
  size_t index;
  // Squared while BruteForceNearest is searching, the plain distance once it returns.
  double distance;
};
// The strict comparison keeps the earlier of two equally near points. A path without points gives
// index 0 at an infinite distance.
Candidate BruteForceNearest(PathHeader *path, const sPoint &cursor) {
  const auto *first = static_cast<PathSection *>(path->Sections.Head);
  const std::vector<PathPoint *> points = PointsOf(path);
  Candidate best{0, INFINITY};
  for (size_t i = 0; i < points.size(); ++i) {
    const PathPoint *p = points[i];
    // A nonzero direction means the point is measured at its rear location. A point of no section
    // is measured by the direction of the path's first section, or at its front if there are no
    // sections.
    const int32_t entry = p->Section ? p->Section->Direction : (first ? first->Direction : 0);
    const sPoint &at = entry ? p->RearPathLocationPoint : p->FrontPathLocationPoint;
    const double d = (at.x - cursor.x) * (at.x - cursor.x) + (at.y - cursor.y) * (at.y - cursor.y);
    if (d < best.distance) best = Candidate{i, d};
  }
  best.distance = std::sqrt(best.distance);
  return best;
}

// A random driven path: a straight, then an arc (up to a full semicircle and more, either hand), then a
// straight, from a start far from the origin, at a random or a compass heading (due west among them),
// stepped by one unit, in up to three sections of either direction.
PathHeader *RandomPath(std::mt19937 &rng, int trial) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double headings[] = {0.0, kPi / 2, kPi, 3 * kPi / 2, -kPi / 4};
  // Odd trials walk through the five compass headings, even ones draw a random heading. Trial 5,
  // for example, takes entry 5 / 2 % 5 = 2, which is due west, where an angle changes sign between
  // pi and -pi.
  const double heading0 = trial % 2 ? headings[(trial / 2) % 5] : unit(rng) * 2 * kPi;
  const double far = 1.0e6 * (unit(rng) * 2 - 1);
  sPoint at{far + 500.0 * unit(rng), -far + 500.0 * unit(rng), 10.0 * unit(rng)};
  const double radius = 5.0 + 40.0 * unit(rng);
  // Every third trial turns through exactly a semicircle, the others through as much as 270
  // degrees; the sign chooses the hand.
  const double sweep = (unit(rng) < 0.5 ? 1 : -1) * (trial % 3 == 0 ? kPi : unit(rng) * 1.5 * kPi);
  // The arc has at least 10 steps, so total is never 0 and can be divided by when the sections are
  // shared out below.
  const int straight1 = int(20 * unit(rng)), arcSteps = 10 + int(30 * unit(rng)), straight2 = int(20 * unit(rng));
  const int total = straight1 + arcSteps + straight2;
  // Every seventh trial has no sections at all, so that points without a section are measured too;
  // the rest have one to three.
  const int sectionCount = trial % 7 == 0 ? 0 : 1 + int(3 * unit(rng)) % 3;

  PathHeader *path = NewPath();
  std::vector<PathSection *> sections;
  for (int s = 0; s < sectionCount; ++s) sections.push_back(AddSection(path, unit(rng) < 0.5 ? 0 : 1));
  double heading = heading0, distance = 0.0;
  const double length = 6.0;
  for (int i = 0; i <= total; ++i) {
    if (i > 0) {
      const bool onArc = i > straight1 && i <= straight1 + arcSteps;
      // On the arc a step is as long as its share of the arc. Half the turn is made before the
      // move and half after it, so the step runs along the mean heading: a semicircle in 10 steps
      // turns 9 degrees, moves, and turns 9 more.
      const double step = onArc ? std::fabs(sweep) * radius / arcSteps : 1.0;
      if (onArc) heading += sweep / arcSteps / 2;
      at = sPoint{at.x + step * std::cos(heading), at.y + step * std::sin(heading), at.z};
      if (onArc) heading += sweep / arcSteps / 2;
      distance += step;
    }
    // The rear lies 6 units straight behind the front on the current heading, so in a bend the two
    // locations trace different curves.
    const sPoint rear{at.x - length * std::cos(heading), at.y - length * std::sin(heading), at.z};
    PathSection *section = nullptr;
    // Shares points 1 to total out in consecutive runs: with total 30 and 3 sections, points 1 to
    // 10 go to section 0, 11 to 20 to section 1 and 21 to 30 to section 2. The i - 1 keeps the
    // last index below sectionCount. Point 0 stays without a section.
    if (i > 0 && sectionCount > 0) section = sections[size_t((i - 1) * sectionCount / total)];
    AddPoint(path, section, at, rear, distance);
  }
  return path;
}

// ---- test services ------------------------------------------------------------------------------------------

struct Heard {
  // Service calls as text in the order they came, arguments included, so tests can check both what
  // was called and what came last.
  std::vector<std::u16string> calls;
  std::vector<PathPoint *> starts;                 // points handed to SetPathStartSettingsFromPathPoint
  std::vector<std::vector<int32_t>> variablesSeen;  // ORTHOMODE, SNAPMODE, OSMODE at each of them
  // Input rather than a record: a test fills in the corners and the zero, and TestCorners and
  // TestZero hand them out for whichever report they are asked about.
  sPoint graphCorners[4]{};
  sPoint graphZero{};
  sPoint copyReportBase{};  // the drag copy's active report position when the copy went
};
// Global because the services are plain function pointers with no context argument. SetUp replaces
// it, so nothing carries over between tests.
Heard gHeard;
// The class that marks an entity as a path entity. It is set only between SetUp and TearDown, and
// the entity services compare against it by address.
VdRxClass *gProgramClass = nullptr;

// A variable that cannot be read gives -99, which no test expects, so the failure shows up as a
// mismatch.
int32_t Variable(const char16_t *name) {
  VdHostVariable value;
  return vdGetHostVariable(name, &value) == Vd_eOk ? value.integer : -99;
}

// Each text is made from its id, so 398 becomes "Text398" and a test can type an option by its
// number. The buffer size arrives in bytes and is halved to count 16-bit characters.
int32_t TestGetString(int32_t id, char16_t *buffer, int32_t bytes, const char16_t *, const char16_t *,
                      const char16_t *, const char16_t *) {
  WStrCpy(buffer, size_t(bytes / 2), WFormatString(u"Text%d", id).c_str());
  return 1;
}
int32_t TestCorners(PathHeader *, SubReport_Header *, sPoint *corners) {
  for (int i = 0; i < 4; ++i) corners[i] = gHeard.graphCorners[i];
  return 1;
}
int32_t TestZero(PathHeader *, SubReport_SteeringGraph *, sPoint *out) {
  *out = gHeard.graphZero;
  return 1;
}
// Appends to whichever path it is given, which lets a test tell from the section lists whether the
// drag copy or the picked path was changed. The start is set outright, so a later AddPoint will
// not replace it.
PathSection *TestCreateSection(PathHeader *path, PathSection *, PathPoint *split) {
  PathSection *section = AddSection(path, 0);
  section->StartPoint = split;
  return section;
}
// Reads the variables at the moment of the call, in the middle of the drag; once the pick has
// returned they are back at their old values.
int32_t TestSetStart(PathHeader *, PathPoint *point) {
  gHeard.starts.push_back(point);
  gHeard.variablesSeen.push_back({Variable(u"ORTHOMODE"), Variable(u"SNAPMODE"), Variable(u"OSMODE")});
  return 1;
}
// A point that is not on the path gives size_t(-1), which the delete services below log as -1.
size_t IndexOf(PathHeader *path, PathPoint *point) {
  const std::vector<PathPoint *> points = PointsOf(path);
  for (size_t i = 0; i < points.size(); ++i)
    if (points[i] == point) return i;
  return size_t(-1);
}
// Logs the index of the point and the save flag but removes nothing, so the same path can be
// trimmed again later in a test.
int32_t TestDeleteFromStart(PathHeader *path, PathPoint *point, uint8_t save) {
  gHeard.calls.push_back(WFormatString(u"DeleteFromStart %d %d", int32_t(IndexOf(path, point)), int32_t(save)));
  return 1;
}
int32_t TestDeleteToEnd(PathHeader *path, PathPoint *point, uint8_t save) {
  gHeard.calls.push_back(WFormatString(u"DeleteToEnd %d %d", int32_t(IndexOf(path, point)), int32_t(save)));
  return 1;
}
int32_t TestWritePath(PathHeader *, int32_t write) {
  gHeard.calls.push_back(WFormatString(u"Write %d", write));
  return 1;
}
int32_t TestRedrawPath(PathHeader *) {
  gHeard.calls.push_back(u"Redraw");
  return 1;
}

// A path entity: its record is a path; the drag copy (ClonePathEntity) owns a copy of the start only.
class TestPathEntity : public VdDbEntity {
 public:
  // An entity placed in the drawing only borrows its record, and the fixture frees that. A drag
  // copy frees its own, and first notes the report's base position, because tests look at it only
  // after the copy is gone. The report is freed separately since FreePath leaves it alone.
  ~TestPathEntity() override {
    if (!owns) return;
    if (SubReport_Header *report = record->CurrentSubReport) {
      gHeard.copyReportBase = report->Header.StructID == STRUCTID_SubReport_Profile
                                  ? reinterpret_cast<SubReport_Profile *>(report)->BasePoint
                                  : reinterpret_cast<SubReport_SteeringGraph *>(report)->BasePoint;
      std::free(report);
    }
    FreePath(record);
  }
  PathHeader *record = nullptr;
  bool owns = false;
  VdRxClass *isA() const override { return gProgramClass; }
};

// Returns the record only for an object of the program class, and the cast to TestPathEntity rests
// on that check. Null or an object of another class gives null.
MelbrinCadEntity *TestEngineRecord(const VdDbObject *object) {
  return object && object->isA() == gProgramClass
             ? reinterpret_cast<MelbrinCadEntity *>(static_cast<const TestPathEntity *>(object)->record)
             : nullptr;
}
// The call is logged before the source is checked, so a refused clone leaves a trace as well.
VdDbObject *TestClonePath(const VdDbObject *object, int32_t realCopy, int32_t copyMode, int32_t) {
  gHeard.calls.push_back(WFormatString(u"Clone %d %d", realCopy, copyMode));
  const PathHeader *source = object && object->isA() == gProgramClass
                                 ? static_cast<const TestPathEntity *>(object)->record
                                 : nullptr;
  if (!source) return nullptr;
  auto *copy = new TestPathEntity();
  copy->owns = true;
  copy->record = NewPath();
  // Only the first point is taken over, without a section, so the copy shares no list items with
  // the source path.
  if (const auto *first = static_cast<const PathPoint *>(source->Points.Head))
    AddPoint(copy->record, nullptr, first->FrontPathLocationPoint, first->RearPathLocationPoint);
  if (const SubReport_Header *report = source->CurrentSubReport) {
    // The header alone does not tell how long the report is, so the StructID picks the full size.
    // With only the header copied, BasePoint would be lost. The copy is separate memory, so moving
    // its report leaves the source's where it was.
    const size_t size = report->Header.StructID == STRUCTID_SubReport_Profile ? sizeof(SubReport_Profile)
                                                                              : sizeof(SubReport_SteeringGraph);
    copy->record->CurrentSubReport = static_cast<SubReport_Header *>(std::malloc(size));
    std::memcpy(static_cast<void *>(copy->record->CurrentSubReport), report, size);
  }
  return copy;
}
void *TestExportLookup(const char *name) {
  if (std::strcmp(name, kExportEntityEngineRecord) == 0) return reinterpret_cast<void *>(&TestEngineRecord);
  if (std::strcmp(name, kExportPathEntityClone) == 0) return reinterpret_cast<void *>(&TestClonePath);
  return nullptr;
}

class PathPointsTest : public VrxBlockTest {
 protected:
  void SetUp() override {
    VrxBlockTest::SetUp();
    vdDocNew();
    vdResetHostVariables();
    gHeard = Heard{};
    // Pairs of a slot offset and the service that takes its place. Each service must match the
    // signature its slot is called with, since the casts to void * switch off any check by the
    // compiler.
    const std::pair<uint32_t, void *> slots[] = {
        {16, reinterpret_cast<void *>(&TestGetString)},
        {7136, reinterpret_cast<void *>(&TestCorners)},
        {7144, reinterpret_cast<void *>(&TestZero)},
        {7264, reinterpret_cast<void *>(&TestCreateSection)},
        {7328, reinterpret_cast<void *>(&TestSetStart)},
        {7440, reinterpret_cast<void *>(&TestDeleteFromStart)},
        {7320, reinterpret_cast<void *>(&TestDeleteToEnd)},
        {3704, reinterpret_cast<void *>(&TestWritePath)},
        {3520, reinterpret_cast<void *>(&TestRedrawPath)},
    };
    for (const auto &[offset, service] : slots) GVSlot(block(), offset) = service;
    // The class is in place before the lookup is installed, because the two functions the lookup
    // hands out compare entities against it.
    gProgramClass = programClass_.Acquire();
    SetEngineExportLookup(&TestExportLookup);
  }
  // The document is closed before the class is released and the paths are freed: its path entities
  // report that class and point at those records.
  void TearDown() override {
    SetEngineExportLookup(nullptr);
    vdPromptAnswers().clear();
    vdDocClose();
    vdResetHostVariables();
    programClass_.Release();
    gProgramClass = nullptr;
    for (PathHeader *path : paths_) FreePath(path);
    VrxBlockTest::TearDown();
  }
  // Passes the path to the fixture, which frees it in TearDown. A test must not call FreePath on
  // it as well.
  PathHeader *Keep(PathHeader *path) {
    paths_.push_back(path);
    return path;
  }
  // The path in model space as a path entity; its handle for picks.
  std::u16string InDrawing(PathHeader *path) {
    // The entity borrows the path, since owns stays false, and is closed rather than deleted after
    // it has been appended.
    auto *entity = new TestPathEntity();
    entity->record = path;
    entity->setDatabaseDefaults(vdDocDatabase());
    VdDbObjectId id;
    VdDbBlockTableRecord *space = nullptr;
    EXPECT_EQ(vdbOpenObject(space, vdDocDatabase()->modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
    EXPECT_EQ(space->appendVdDbEntity(id, entity), Vd_eOk);
    space->close();
    entity->close();
    // Links the path back to its entity. The loose path in the failure test lacks this link and
    // cannot be drawn.
    SetCADObjectIdfromObjectId(&path->HostData.HostEntityID, id);
    return WFormatString(u"#%llX", static_cast<unsigned long long>(id.handle));
  }
  // Adds to the end of the queue without clearing it. A line starting with ~ is a cursor position
  // during the drag, and a plain point ends the drag with a pick.
  static void Answer(std::initializer_list<std::u16string> lines) {
    for (const std::u16string &line : lines) vdPromptAnswers().push_back(line);
  }
  // Five points along x at 0, 10, .. 40 (rear locations 3 behind), in one forward section.
  PathHeader *StraightPath() {
    PathHeader *path = Keep(NewPath());
    PathSection *section = AddSection(path, 0);
    for (int i = 0; i < 5; ++i)
      AddPoint(path, i ? section : nullptr, sPoint{10.0 * i, 0, 0}, sPoint{10.0 * i - 3, 0, 0}, 10.0 * i);
    return path;
  }

  std::vector<PathHeader *> paths_;
  VrxProgramClass programClass_;
};

// ---- ClosestPointOnPath ---------------------------------------------------------------------------------

TEST_F(PathPointsTest, NearestComputedPointAgreesWithBruteForceOnRandomPaths) {
  // The fixed seed repeats the same run of draws each time, so a reported trial number can be
  // looked into again.
  std::mt19937 rng(131);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 150; ++trial) {
    PathHeader *path = RandomPath(rng, trial);
    const std::vector<PathPoint *> points = PointsOf(path);
    // Cursors are spread up to 60 units either way around the middle point. The paths lie as far
    // as a million units from the origin, so cursors near the origin would tell little.
    const sPoint centre = points[points.size() / 2]->FrontPathLocationPoint;
    for (int c = 0; c < 40; ++c) {
      const sPoint cursor{centre.x + 120 * (unit(rng) - 0.5), centre.y + 120 * (unit(rng) - 0.5), 0.0};
      sPoint location{};
      PathSection *section = nullptr;
      PathPoint *point = nullptr;
      ASSERT_EQ(ClosestPointOnPath(path, 5, 0, &cursor, &location, &section, &point), 1);
      const Candidate expected = BruteForceNearest(path, cursor);
      ASSERT_NE(point, nullptr);
      const size_t got = IndexOf(path, point);
      if (got != expected.index) {
        // Only a distance equal to the last bit may pick another point.
        const Candidate chosen = {got, std::hypot(location.x - cursor.x, location.y - cursor.y)};
        // The chosen point is measured from the location handed back, and the tolerance grows with
        // the distance. The section and location checks are skipped here because they would
        // concern a different point.
        EXPECT_NEAR(chosen.distance, expected.distance, 1e-9 * (1 + expected.distance)) << "trial " << trial;
        continue;
      }
      EXPECT_EQ(section, point->Section);
      // A point of no section must come back with its front location, even where the reference
      // measured it by a reversing first section.
      const int32_t entry = point->Section ? point->Section->Direction : 0;
      const sPoint &reference = entry ? point->RearPathLocationPoint : point->FrontPathLocationPoint;
      // Compared exactly, as the location should be the stored one and not a computed value.
      EXPECT_EQ(location.x, reference.x);
      EXPECT_EQ(location.y, reference.y);
      EXPECT_EQ(location.z, reference.z);
    }
    FreePath(path);
  }
}

TEST_F(PathPointsTest, ModesPickFirstLastAndSectionStarts) {
  // p0 (no section), p1 p2 in a forward section, p3 p4 in a reverse one; a third section never computed,
  // a fourth with a start again (it must not be reached).
  PathHeader *path = Keep(NewPath());
  // AddPoint makes p0 the start of forward and p2 the start of reverse, although p2 itself belongs
  // to forward. That is why mode 4 is expected to pair p2 with reverse.
  PathSection *forward = AddSection(path, 0), *reverse = AddSection(path, 1);
  std::vector<PathPoint *> p;
  for (int i = 0; i < 5; ++i)
    p.push_back(AddPoint(path, i == 0 ? nullptr : (i < 3 ? forward : reverse), sPoint{10.0 * i, 0, 1},
                         sPoint{10.0 * i, 50, 2}));
  AddSection(path, 0);
  PathSection *orphan = AddSection(path, 0);
  // Its start p4 would be measured at (40, 0), only 1 from the cursor (40, 1) of the second mode 4
  // case. That case expects p0, so it fails if the search runs on past the section without a
  // start.
  orphan->StartPoint = p[4];

  struct Case {
    // 1 asks for the first point, 2 for the last, 4 for the nearest section start and 5 for the
    // nearest computed point.
    int32_t mode;
    sPoint cursor;
    PathPoint *point;
    PathSection *section;
    sPoint location;
  };
  const Case cases[] = {
      {1, {99, 99, 0}, p[0], nullptr, p[0]->FrontPathLocationPoint},
      {2, {-99, -99, 0}, p[4], reverse, p[4]->RearPathLocationPoint},
      // The reverse section's start (p2) is measured from its rear location.
      {4, {20, 49, 0}, p[2], reverse, p[2]->RearPathLocationPoint},
      {4, {40, 1, 0}, p[0], forward, p[0]->FrontPathLocationPoint},
      {5, {31, 48, 0}, p[3], reverse, p[3]->RearPathLocationPoint},
  };
  for (const Case &c : cases) {
    sPoint location{};
    PathSection *section = nullptr;
    PathPoint *point = nullptr;
    EXPECT_EQ(ClosestPointOnPath(path, c.mode, 0, &c.cursor, &location, &section, &point), 1);
    EXPECT_EQ(point, c.point) << "mode " << c.mode;
    EXPECT_EQ(section, c.section) << "mode " << c.mode;
    EXPECT_EQ(location.y, c.location.y) << "mode " << c.mode;
    EXPECT_EQ(location.z, c.location.z) << "mode " << c.mode;
  }

  // Any other mode clears every output and sets nothing.
  sPoint location{7, 7, 7};
  // The outputs start with real values so that clearing them can be seen.
  PathSection *section = forward;
  PathPoint *point = p[1];
  const sPoint cursor{0, 0, 0};
  EXPECT_EQ(ClosestPointOnPath(path, 3, 1, &cursor, &location, &section, &point), 1);
  EXPECT_EQ(point, nullptr);
  EXPECT_EQ(section, nullptr);
  EXPECT_EQ(location.x, 0.0);
  EXPECT_EQ(location.z, 0.0);
}

TEST_F(PathPointsTest, SectionStartsWithoutAnyComputedSectionGiveTheFirstPoint) {
  PathHeader *path = Keep(NewPath());
  PathPoint *first = AddPoint(path, nullptr, sPoint{5, 5, 0}, sPoint{9, 9, 0});
  AddSection(path, 1);  // never computed
  sPoint location{};
  // A non-null value that is never dereferenced; it shows that the function itself writes the
  // null.
  PathSection *section = reinterpret_cast<PathSection *>(1);
  PathPoint *point = nullptr;
  // The cursor sits right on the rear location, and the only section reverses, yet the front
  // location is expected.
  const sPoint cursor{9, 9, 0};
  ClosestPointOnPath(path, 4, 0, &cursor, &location, &section, &point);
  EXPECT_EQ(point, first);
  EXPECT_EQ(section, nullptr);
  EXPECT_EQ(location.x, 5.0) << "entry 0 for a point of no section";
}

TEST_F(PathPointsTest, TiesKeepTheFirstPoint) {
  PathHeader *path = Keep(NewPath());
  PathSection *section = AddSection(path, 0);
  AddPoint(path, nullptr, sPoint{-20, 0, 0}, sPoint{-20, 0, 0});
  // This point and the next are both at squared distance 100 from the cursor, the first point at
  // 400.
  PathPoint *a = AddPoint(path, section, sPoint{0, 10, 0}, sPoint{0, 10, 0});
  AddPoint(path, section, sPoint{0, -10, 0}, sPoint{0, -10, 0});
  const sPoint cursor{0, 0, 0};
  PathPoint *point = nullptr;
  // The location and section outputs may be null when the caller wants only the point.
  ClosestPointOnPath(path, 5, 0, &cursor, nullptr, nullptr, &point);
  EXPECT_EQ(point, a);
}

TEST_F(PathPointsTest, GraphLineNearerThanThePathWins) {
  // Points along x at distances 0, 10, 20, 30; a graph turned a quarter turn with its zero at (1000, 500)
  // and distance scale 2: the line of distance d is the horizontal y = 500 + 2d, x from 1000 leftwards.
  PathHeader *path = Keep(NewPath());
  path->SpineVehicle = Calloc<SpineVehicle>();
  path->SpineVehicle->OverallLength = 12.0;
  PathSection *section = AddSection(path, 0);
  std::vector<PathPoint *> p;
  for (int i = 0; i < 4; ++i)
    p.push_back(AddPoint(path, i ? section : nullptr, sPoint{993.0 + i * 100, 541, 0}, sPoint{0, 0, 0}, 10.0 * i));
  auto *report = Calloc<MainReport>();
  report->Flags = 1;
  Append(&path->MainReports, &report->Header);
  auto *graph = Calloc<SubReport_SteeringGraph>();
  graph->Head.Header.StructID = STRUCTID_SubReport_SteeringGraph;
  graph->Head.Flags = 1;
  graph->ScaleX = 2.0;
  graph->Rotation = kPi / 2;
  Append(&report->SubReports, &graph->Head.Header);
  gHeard.graphZero = sPoint{1000, 500, 0};
  // Contains the cursor of the first three cases. In the last one, y = 441 is below the box: the
  // line of distance 0 at y = 500 is 59 away and point 0 about 100, so only the box test keeps the
  // graph from winning.
  const sPoint box[4] = {{900, 450, 0}, {1100, 450, 0}, {1100, 600, 0}, {900, 600, 0}};
  for (int i = 0; i < 4; ++i) gHeard.graphCorners[i] = box[i];

  struct Case {
    const char *name;
    sPoint cursor;
    uint32_t reportFlags, graphFlags;
    size_t expected;
  };
  const Case cases[] = {
      // 3 from point 0 on the path, 1 from the graph line of point 2 (y = 540), far beyond its ends: the
      // line is unbounded.
      {"graph line", {990, 541, 0}, 1, 1, 2},
      {"report off", {990, 541, 0}, 0, 1, 0},
      {"graph off", {990, 541, 0}, 1, 0, 0},
      {"outside the box", {990, 441, 0}, 1, 1, 0},
  };
  for (const Case &c : cases) {
    report->Flags = c.reportFlags;
    graph->Head.Flags = c.graphFlags;
    PathPoint *point = nullptr;
    sPoint location{};
    ClosestPointOnPath(path, 5, 0, &c.cursor, &location, nullptr, &point);
    EXPECT_EQ(point, p[c.expected]) << c.name;
    // Even when a graph line decides, the location is that of the point on the path, not a place
    // on the graph.
    EXPECT_EQ(location.x, p[c.expected]->FrontPathLocationPoint.x) << c.name;
  }
}

TEST_F(PathPointsTest, FailedManoeuvreOffersItsTargetsOnlyWhenStrictlyNearer) {
  // Computed: p0 .. p3 along x (0 .. 30) in s1; s2 computed from p3 but not reached, aiming at (30, 40);
  // s3 never computed, aiming at (70, 40), and marked failed.
  PathHeader *path = Keep(NewPath());
  PathSection *s1 = AddSection(path, 0);
  std::vector<PathPoint *> p;
  for (int i = 0; i < 4; ++i) p.push_back(AddPoint(path, i ? s1 : nullptr, sPoint{10.0 * i, 0, 3}, sPoint{}));
  PathSection *s2 = AddSection(path, 0);
  // Set by hand, because s2 has no points of its own from which AddPoint could derive it.
  s2->StartPoint = p[3];
  s2->RequestedPoint = sPoint{30, 40, 5};
  PathSection *s3 = AddSection(path, 0);
  s3->RequestedPoint = sPoint{70, 40, 6};

  struct Case {
    const char *name;
    sPoint cursor;
    int32_t include;
    // Goes into the status of s3; 64 marks the failure and 0 leaves every section without one.
    uint32_t failedBits;
    PathSection *section;
    PathPoint *point;
    sPoint location;
  };
  // The targets form lines from p3 to (30, 40) and on to (70, 40), and the cursor is dropped onto
  // the nearest. From (50, 41) the foot is (50, 40), 1 away, with z = 5 taken from the start of
  // that line and not blended. From (80, 40.5) the foot would pass the end, so the target (70, 40)
  // itself is expected.
  const Case cases[] = {
      {"last target", {71, 42, 0}, 1, 64, s3, nullptr, {70, 40, 6}},
      {"between targets", {50, 41, 0}, 1, 64, s3, nullptr, {50, 40, 5}},
      {"from the last point to the failed target", {31, 20, 0}, 1, 64, s2, nullptr, {30, 20, 3}},
      {"past the end of the last line", {80, 40.5, 0}, 1, 64, s3, nullptr, {70, 40, 6}},
      {"computed point nearer", {10, 1, 0}, 1, 64, s1, p[1], {10, 0, 3}},
      {"targets not asked for", {71, 42, 0}, 0, 64, s1, p[3], {30, 0, 3}},
      {"nothing failed", {71, 42, 0}, 1, 0, s1, p[3], {30, 0, 3}},
  };
  for (const Case &c : cases) {
    s3->StatusFlags = c.failedBits;
    sPoint location{};
    PathSection *section = nullptr;
    // Starts as a real point, so the null expected for a target shows that the output was written.
    PathPoint *point = p[0];
    ClosestPointOnPath(path, 5, c.include, &c.cursor, &location, &section, &point);
    EXPECT_EQ(section, c.section) << c.name;
    EXPECT_EQ(point, c.point) << c.name;
    EXPECT_DOUBLE_EQ(location.x, c.location.x) << c.name;
    EXPECT_DOUBLE_EQ(location.y, c.location.y) << c.name;
    EXPECT_EQ(location.z, c.location.z) << c.name;
  }
  // An error bit of the last point counts as a failure too.
  s3->StatusFlags = 0;
  p[3]->StatusFlags = 4;
  PathPoint *point = p[0];
  const sPoint cursor{71, 42, 0};
  ClosestPointOnPath(path, 5, 1, &cursor, nullptr, nullptr, &point);
  EXPECT_EQ(point, nullptr);
}

// ---- trimming and the pick jig ---------------------------------------------------------------------------------

TEST_F(PathPointsTest, TrimmingDeletesAroundThePickedPointWritesAndRedraws) {
  PathHeader *path = StraightPath();
  InDrawing(path);
  // The drag passes p3 at (30, 0) but the pick at (21, -2) is nearest p2, so the delete must name
  // index 2 and not the last point shown during the drag.
  Answer({u"~31,4", u"21,-2"});
  EXPECT_EQ(TrimPathToStart(path), 1);
  EXPECT_EQ(gHeard.calls.back(), u"Redraw");
  EXPECT_TRUE(VrxHasCall(gHeard.calls, u"DeleteFromStart 2 1"));
  EXPECT_TRUE(VrxHasCall(gHeard.calls, u"Write 1"));

  gHeard.calls.clear();
  // Cancelling after a position has been shown must return 0 with nothing deleted or written.
  Answer({u"~9,0", u"*CANCEL*"});
  EXPECT_EQ(TrimPathToEnd(path), 0);
  EXPECT_EQ(VrxCountCalls(gHeard.calls, u"Delete"), 0u);
  EXPECT_EQ(VrxCountCalls(gHeard.calls, u"Write"), 0u);

  Answer({u"~9,0", u"11,1"});
  EXPECT_EQ(TrimPathToEnd(path), 1);
  EXPECT_TRUE(VrxHasCall(gHeard.calls, u"DeleteToEnd 1 1"));
}

TEST_F(PathPointsTest, PickJigOptionsFollowTheChosenPosition) {
  // Keywords: Text398 (start of section) Text352 (start) Text353 (end) Text354 (point) ... Text374.
  PathHeader *path = StraightPath();
  InDrawing(path);
  struct Case {
    const char *name;
    std::initializer_list<std::u16string> answers;
    int32_t result;
    size_t expected;  // index of the picked point
  };
  // The result is 1 for a pick or an accepted position, 0 for empty input and -1 for accepting
  // before there was a position. In the accepted case, Text374 keeps the last cursor position,
  // (18, 1), which is nearest point 2.
  const Case cases[] = {
      {"end of path whatever the cursor", {u"Text353", u"~1,1", u"~-50,3", u"2,2"}, 1, 4},
      {"start of path", {u"Text352", u"~39,0", u"40,0"}, 1, 0},
      {"nearest point", {u"~8,30", u"29,-6"}, 1, 3},
      {"accepted", {u"~18,1", u"Text374"}, 1, 2},
      {"accepted with nothing picked", {u"Text374"}, -1, 0},
      {"empty input", {u"~18,1", u""}, 0, 0},
  };
  for (const Case &c : cases) {
    // Replaces the whole queue, so answers left over from a failed case cannot disturb the next
    // one.
    vdPromptAnswers().assign(c.answers.begin(), c.answers.end());
    // A non-null filler that is never dereferenced; cases that pick nothing must overwrite it with
    // null.
    PathPoint *point = reinterpret_cast<PathPoint *>(8);
    EXPECT_EQ(_impSelectPathPoint(path, nullptr, u"Pick", 0, &point), c.result) << c.name;
    EXPECT_EQ(point, c.result == 1 ? PointsOf(path)[c.expected] : nullptr) << c.name;
    EXPECT_TRUE(vdPromptAnswers().empty()) << c.name;
  }
  const std::u16string prompt = vdPromptRecord().back();
  EXPECT_EQ(prompt, u"Pick[Text398/Text352/Text353/Text354/Text355/Text356/Text357/<Text374>]:") << "the caller's prompt";
  EXPECT_EQ(path->DragMarkerShown, 0) << "the pick path's marker is cleared";
}

TEST_F(PathPointsTest, SectionStartsOfAReversingSectionAreMeasuredFromTheRear) {
  // s1 forward from p0; s2 reversing from p2, whose rear location lies at (20, 30).
  PathHeader *path = Keep(NewPath());
  PathSection *s1 = AddSection(path, 0), *s2 = AddSection(path, 1);
  std::vector<PathPoint *> p;
  for (int i = 0; i < 5; ++i)
    p.push_back(AddPoint(path, i == 0 ? nullptr : (i < 3 ? s1 : s2), sPoint{10.0 * i, 0, 0}, sPoint{10.0 * i, 30, 0}));
  InDrawing(path);
  // Text398 limits the pick to section starts. At (20, 29) the rear of p2 is 1 away and the start
  // p0 about 35; at (1, 2) in the second pick p0 is the nearer.
  Answer({u"Text398", u"~19,29", u"20,29"});
  PathPoint *point = nullptr;
  EXPECT_EQ(_impSelectPathPoint(path, path, u"Pick", 0, &point), 1);
  EXPECT_EQ(point, p[2]);
  Answer({u"Text398", u"~1,1", u"1,2"});
  EXPECT_EQ(_impSelectPathPoint(path, path, u"Pick", 0, &point), 1);
  EXPECT_EQ(point, p[0]);
}

TEST_F(PathPointsTest, PickSwitchesSnapsOffAndLeavesThePickPathAlone) {
  PathHeader *path = StraightPath();
  InDrawing(path);
  // All three variables start out nonzero, so both the switch to 0 during the drag and the return
  // to the old values can be seen.
  vdDocDatabase()->setOrthomode(true);
  vdSetHostVariable(u"SNAPMODE", VdHostVariable{VdHostVariableType::kInteger, 0.0, 1, {}, {}});
  vdSetHostVariable(u"OSMODE", VdHostVariable{VdHostVariableType::kInteger, 0.0, 4133, {}, {}});
  const std::vector<PathPoint *> before = PointsOf(path);
  const sPoint firstBefore = before[0]->FrontPathLocationPoint;
  Answer({u"~19,1", u"~29,1", u"30,2"});
  PathPoint *point = nullptr;
  EXPECT_EQ(_impSelectPathPoint(path, nullptr, u"Pick", 0, &point), 1);
  // Without any recorded start the loop below would check nothing and still pass.
  ASSERT_FALSE(gHeard.variablesSeen.empty());
  for (const std::vector<int32_t> &seen : gHeard.variablesSeen) EXPECT_EQ(seen, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(Variable(u"ORTHOMODE"), 1);
  EXPECT_EQ(Variable(u"SNAPMODE"), 1);
  EXPECT_EQ(Variable(u"OSMODE"), 4133);
  // The copy was started at each sampled point; the pick path kept its points.
  EXPECT_EQ(gHeard.starts, (std::vector<PathPoint *>{before[2], before[3]}));
  EXPECT_EQ(PointsOf(path), before);
  EXPECT_EQ(path->Sections.Head, path->Sections.Tail) << "the new section went to the copy";
  EXPECT_EQ(path->Points.Head, before[0]);
  EXPECT_EQ(before[0]->FrontPathLocationPoint.x, firstBefore.x);
  EXPECT_TRUE(VrxHasCall(gHeard.calls, u"Clone 0 0"));
}

TEST_F(PathPointsTest, ProfilePlacedRelativeToThePathStoresTheOffset) {
  PathHeader *path = StraightPath();
  PointsOf(path)[0]->FrontPathLocationPoint = sPoint{100, 200, 0};
  // Moved along with the front location, to keep the agreement that AddPoint sets up.
  PathPointUnits(PointsOf(path)[0])[0].Point = sPoint{100, 200, 0};
  auto *profile = Calloc<SubReport_Profile>();
  profile->Head.Header.StructID = STRUCTID_SubReport_Profile;
  profile->DisplayFlags = 8;
  path->CurrentSubReport = &profile->Head;
  InDrawing(path);
  // With 8 the report holds its offset from the path's first point: 135 - 100 = 35 and 250 - 200 =
  // 50. With 0 it holds the picked position itself. The position handed to the caller is the
  // picked one in both cases.
  for (int32_t flags : {8, 0}) {
    profile->DisplayFlags = flags;
    Answer({u"~130,260", u"135,250"});
    sPoint position{};
    EXPECT_EQ(_impSelectProfilePoint(path, nullptr, u"Place", 0, &position), 1);
    EXPECT_EQ(position.x, 135.0);
    EXPECT_EQ(position.y, 250.0);
    EXPECT_EQ(gHeard.copyReportBase.x, flags ? 35.0 : 135.0);
    EXPECT_EQ(gHeard.copyReportBase.y, flags ? 50.0 : 250.0);
    EXPECT_EQ(profile->BasePoint.x, 0.0) << "the path's own report stays where it was";
  }
  EXPECT_EQ(vdPromptRecord().back(), u"Text397[Text355/Text356/Text357/<Text374>]:");
  // Unlinked before it is freed, since the path lives on until TearDown and would otherwise keep a
  // dangling pointer.
  path->CurrentSubReport = nullptr;
  std::free(profile);
}

TEST_F(PathPointsTest, PickFailuresAndUnexpectedInput) {
  PathHeader *path = StraightPath();
  const std::u16string handle = InDrawing(path);
  // No pick path given: the user chooses one.
  Answer({handle, u"~39,1", u"39,1"});
  PathPoint *point = nullptr;
  EXPECT_EQ(_impSelectPathPoint(nullptr, nullptr, u"Choose", 0, &point), 1);
  EXPECT_EQ(point, PointsOf(path)[4]);
  // Cancelling the choice fails and leaves the variables alone.
  vdSetHostVariable(u"OSMODE", VdHostVariable{VdHostVariableType::kInteger, 0.0, 7, {}, {}});
  Answer({u"*CANCEL*"});
  EXPECT_EQ(_impSelectPathPoint(nullptr, nullptr, u"Choose", 0, &point), -1);
  EXPECT_EQ(Variable(u"OSMODE"), 7);
  // Input the drag cannot read.
  vdClearCommandLineRecord();
  Answer({u"~9,1", u"whatever"});
  EXPECT_EQ(_impSelectPathPoint(path, nullptr, u"Pick", 0, &point), -1);
  EXPECT_EQ(point, nullptr);
  EXPECT_EQ(vdCommandLineRecord(), u"\"whatever\" is not a point, an angle or an option of this prompt.\n");
  EXPECT_EQ(Variable(u"OSMODE"), 7);
  // Accepting before any position was taken hands back nothing and fails.
  Answer({u"Text374"});
  EXPECT_EQ(_impSelectPathPoint(path, nullptr, u"Pick", 0, &point), -1);
  // A shown path without an entity cannot be drawn.
  PathHeader *loose = StraightPath();
  EXPECT_EQ(_impSelectPathPoint(path, loose, u"Pick", 0, &point), -1);
}

}  // namespace
