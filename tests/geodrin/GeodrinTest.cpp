// The civil edition's object model stand-in: alignment geometry against an independent computation at
// several placements, TIN elevations and samples, profiles, corridors, errors and the test hook,
// transactions, both drawing forms (with the independent DXF reader and proxies), assemblies from an
// exploded block, the data file (bad lines, truncations, byte flips) and a civil host program run.
#include "platform/geodrin/GdModel.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/win/WinString.h"
#include "tests/vendrak/DxfCheck.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kPi = std::numbers::pi;

// Registers the civil classes once, after main has started the test run and before the first test.
// A test that unregisters them has to register them again for the ones that follow.
class CivilClasses : public ::testing::Environment {
 public:
  void SetUp() override { gdRegisterClasses(); }
};
// The variable is there only so that the call runs during static initialisation; the test
// framework takes ownership of the environment.
const auto *const kCivilClasses = ::testing::AddGlobalTestEnvironment(new CivilClasses);

std::string FixturePath(const char *name) { return std::string(OSTR_FIXTURES_DIR) + "/civil/" + name; }

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty text, so
// the failure shows in the checks that use it.
std::string ReadText(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The open object of id for the length of a statement.
template <typename T>
struct Opened {
  // The check is not a fatal one because those return from the function, which a constructor does
  // not allow.
  Opened(const VdDbObjectId &id, VdOpenMode mode = VdOpenMode::kForRead) {
    EXPECT_EQ(vdbOpenObject(object, id, mode), Vd_eOk);
  }
  // Closes what is still held. A test that closes the object by hand must set the pointer to null,
  // or it would be closed a second time here.
  ~Opened() {
    if (object) object->close();
  }
  T *operator->() const { return object; }
  T *object = nullptr;
};

// A drawing with its civil document.
struct CivilDrawing {
  // The database has to stay the first member: members are built in order of declaration, and the
  // document is made inside it.
  VdDbDatabase db;
  VdDbObjectId document = GdDocument::ensure(&db);
  // The value is built directly in the caller, so there is one holder and one close. Used as a
  // temporary it keeps the document open until the end of the full statement.
  Opened<GdDocument> doc() { return Opened<GdDocument>(document); }
};

// The placements of a figure: rotation about the origin, then a move.
struct Placement {
  double angle;
  double dx, dy;
  // Turns first and moves afterwards; the other order would turn the move as well.
  VdGePoint3d at(double x, double y) const {
    const double c = std::cos(angle), s = std::sin(angle);
    return {c * x - s * y + dx, s * x + c * y + dy, 0};
  }
  // A direction has no place, so it is turned but not moved: under the half turn (1, 0) becomes
  // (-1, 0).
  VdGeVector3d turn(double x, double y) const {
    const double c = std::cos(angle), s = std::sin(angle);
    return {c * x - s * y, s * x + c * y, 0};
  }
};
// Unmoved, an odd angle with coordinates in the millions, a half turn, and a quarter turn
// clockwise. The figures are the same size at each, so the tolerances can stay the same too.
const Placement kPlacements[] = {{0, 0, 0}, {37 * kPi / 180, 1e6, -2e6}, {kPi, -3, 4}, {-kPi / 2, -5e5, 7e5}};

// Heights are left out of the distance.
double PlanDistance(const VdGePoint3d &a, const VdGePoint3d &b) { return std::hypot(a.x - b.x, a.y - b.y); }

// ---- alignments ------------------------------------------------------------------------------------------

TEST(AlignmentTest, LineAndCurveAtEveryPlacementAgainstAnIndependentComputation) {
  for (const Placement &p : kPlacements) {
    SCOPED_TRACE(p.angle);
    CivilDrawing d;
    const VdDbObjectId id = d.doc()->addAlignment(u"A", {}, {}, {});
    Opened<GdAlignment> a(id, VdOpenMode::kForWrite);
    a->addFixedLine(p.at(0, 0), p.at(10, 0));
    // The arc leaves (10, 0) along x and ends at (20, 10), which puts its centre at (10, 10) with
    // radius 10. A quarter turn is 5 pi long, 10 + 5 pi together with the line.
    a->addFixedCurve(p.at(10, 0), p.at(20, 10), p.turn(1, 0));
    const double tolerance = 1e-6;
    EXPECT_NEAR(a->length(), 10 + 5 * kPi, 1e-9);
    // Half of the arc is at -45 degrees from the centre, so the point is 10 + 10 cos 45 across and
    // 10 - 10 sin 45 up, the 5 times root 2 below.
    const VdGePoint3d mid = a->pointAtStation(10 + 2.5 * kPi);
    EXPECT_LT(PlanDistance(mid, p.at(10 + 5 * std::sqrt(2.0), 10 - 5 * std::sqrt(2.0))), tolerance);
    double station = 0, offset = 0;
    // Seen from the arc's centre this point lies beyond the last angle, so the nearest place is
    // the end (20, 10): 5 across and 10 up, a distance of root 125. The station stops at the end.
    const VdGePoint3d far = p.at(25, 20);
    a->stationOffset(far.x, far.y, &station, &offset);
    EXPECT_NEAR(station, 10 + 5 * kPi, 1e-9);
    EXPECT_NEAR(offset, std::sqrt(125.0), tolerance);

    // Random points against a dense sampling of the figure made here: the line, and the quarter circle
    // about (10, 10) of radius 10 from -90 to 0 degrees.
    std::vector<VdGePoint3d> samples;
    // The samples are 0.0005 apart on the line and about 0.0004 on the arc, so the nearest one is
    // off by far less than the 2e-3 allowed below.
    for (int i = 0; i <= 20000; ++i) samples.push_back(p.at(10.0 * i / 20000, 0));
    for (int i = 0; i <= 40000; ++i) {
      const double t = -kPi / 2 + (kPi / 2) * i / 40000;
      samples.push_back(p.at(10 + 10 * std::cos(t), 10 + 10 * std::sin(t)));
    }
    // A fixed seed gives the same sequence of raw random numbers in each run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-15, 35);
    for (int k = 0; k < 100; ++k) {
      // The coordinates run from -15 to 35, so points off both ends and on both sides of the
      // figure come up.
      const VdGePoint3d q = p.at(coordinate(random), coordinate(random));
      double reference = 1e300;
      for (const VdGePoint3d &s : samples) reference = std::min(reference, PlanDistance(q, s));
      a->stationOffset(q.x, q.y, &station, &offset);
      EXPECT_NEAR(offset, reference, 2e-3);
      // Ties the two results together: the point at the found station must lie just the found
      // offset away from q.
      EXPECT_NEAR(PlanDistance(a->pointAtStation(station), q), offset, tolerance);
    }
    // A station outside the alignment is refused here, whereas stationOffset holds to the nearest
    // end.
    EXPECT_THROW(a->pointAtStation(-0.5), GdException);
    EXPECT_THROW(a->pointAtStation(a->endStation() + 0.5), GdException);
  }
}

TEST(AlignmentTest, CurvesTurningEitherWayAndOnesThatCannotBeFormed) {
  struct Case {
    VdGePoint3d end;
    VdGeVector3d direction;
    double length;
    VdGePoint3d middle;
  };
  // The first arc has its centre at (0, -10) and radius 10, a quarter turn of 5 pi. The second has
  // its centre at (-10, 0) and the same radius, a half turn of 10 pi.
  const Case cases[] = {
      {{10, -10, 0}, {1, 0, 0}, 5 * kPi, {5 * std::sqrt(2.0), -10 + 5 * std::sqrt(2.0), 0}},  // clockwise
      {{-20, 0, 0}, {0, 1, 0}, 10 * kPi, {-10, 10, 0}},                                      // a semicircle
  };
  for (const Case &c : cases) {
    CivilDrawing d;
    Opened<GdAlignment> a(d.doc()->addAlignment(u"A", {}, {}, {}), VdOpenMode::kForWrite);
    // The start station shifts every station by 100 but leaves the length alone, so the middle is
    // at 100 + half the length.
    a->setStartStation(100);
    a->addFixedCurve({0, 0, 0}, c.end, c.direction);
    EXPECT_NEAR(a->length(), c.length, 1e-9);
    EXPECT_NEAR(a->endStation(), 100 + c.length, 1e-9);
    EXPECT_LT(PlanDistance(a->pointAtStation(100 + c.length / 2), c.middle), 1e-9);
    EXPECT_LT(PlanDistance(a->pointAtStation(100 + c.length), c.end), 1e-9);
  }
  CivilDrawing d;
  Opened<GdAlignment> a(d.doc()->addAlignment(u"A", {}, {}, {}), VdOpenMode::kForWrite);
  // An end straight ahead would need an arc of endless radius, so the call throws and does not
  // fall back to a line.
  EXPECT_THROW(a->addFixedCurve({0, 0, 0}, {10, 0, 0}, {1, 0, 0}), GdException) << "end straight ahead";
  EXPECT_THROW(a->addFixedCurve({0, 0, 0}, {0, 0, 0}, {1, 0, 0}), GdException) << "end at the start";
  EXPECT_THROW(a->addFixedCurve({0, 0, 0}, {5, 5, 0}, {0, 0, 0}), GdException) << "no direction";
  EXPECT_THROW(a->stationOffset(1, 1, nullptr, nullptr), GdException) << "no entities";
}

// ---- surfaces and profiles ---------------------------------------------------------------------------------

VdDbObjectId AddMeshSurface(CivilDrawing &d, const std::u16string &name, const std::string &mesh) {
  const VdDbObjectId id = d.doc()->addSurface(name);
  // The surface is open for write only during this statement, so callers can open it again by the
  // returned id.
  Opened<GdSurface>(id, VdOpenMode::kForWrite)->setMeshFromText(mesh);
  return id;
}

// The vertices with an edge of a single triangle.
int32_t BoundaryVertices(const GdSurface *s) {
  int32_t count = 0;
  for (int32_t v = 0; v < s->vertexCount(); ++v)
    for (const GdTinEdge &e : s->edgesOf(v))
      if (e.triangles == 1) {
        ++count;
        // A vertex on the outline has more than one such edge; leaving at the first counts it
        // once.
        break;
      }
  return count;
}

// An n x n grid of vertices over [0, 10]^2 on the plane z = 0.5 x + 2, two triangles per cell.
std::string GridMesh(int n, double x0 = 0) {
  std::string mesh;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // Dividing by n - 1 puts the last vertex exactly at 10, so n has to be 2 or more.
      const double x = x0 + 10.0 * i / (n - 1), y = 10.0 * j / (n - 1);
      mesh += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(0.5 * (x - x0) + 2) + "\n";
    }
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i) {
      // Faces name vertices from 1, row by row. For n = 3 the first cell has a = 1, b = 2, c = 5
      // and e = 4, split along the diagonal into 1 2 5 and 1 5 4.
      const int a = j * n + i + 1, b = a + 1, c = a + n + 1, e = a + n;
      mesh += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + "\nf " +
              std::to_string(a) + " " + std::to_string(c) + " " + std::to_string(e) + "\n";
    }
  return mesh;
}

TEST(SurfaceTest, PlaneElevationsSamplesAndBoundaryVertices) {
  CivilDrawing d;
  const VdDbObjectId plane = AddMeshSurface(d, u"EG", ReadText(FixturePath("plane.mesh")));
  Opened<GdSurface> s(plane);
  // On the plane z = 0.5 x + 2 the height at x = 4 is 4.
  EXPECT_DOUBLE_EQ(s->findElevationAtXY(4, 4), 4.0);
  EXPECT_THROW(s->findElevationAtXY(20, 20), GdException);
  // Both directions: the samples come in line order, the ends off the surface left out.
  for (bool reversed : {false, true}) {
    VdGePoint3d a{-5, 5, 0}, b{15, 5, 0};
    if (reversed) std::swap(a, b);
    const std::vector<VdGePoint3d> samples = s->sampleElevations(a, b);
    // Of the line from -5 to 15 the samples at x = 0, 5 and 10 remain, with heights 2, 4.5 and 7.
    ASSERT_EQ(samples.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      const double x = reversed ? 10.0 - 5.0 * double(i) : 5.0 * double(i);
      EXPECT_NEAR(samples[i].x, x, 1e-12);
      EXPECT_NEAR(samples[i].z, 0.5 * x + 2, 1e-12);
    }
  }
  EXPECT_EQ(BoundaryVertices(s.object), 4);
  Opened<GdSurface> grid(AddMeshSurface(d, u"Grid", GridMesh(3)));
  EXPECT_EQ(grid->vertexCount(), 9);
  // Of the nine vertices only the middle one has triangles all round.
  EXPECT_EQ(BoundaryVertices(grid.object), 8);
  // Vertices count from 0, so 9 is the first index past the end.
  EXPECT_THROW(grid->vertexAt(9), GdException);
}

TEST(SurfaceTest, SamplesSkipAStretchOffTheSurface) {
  CivilDrawing d;
  // The grid writes vertices 1 to 4, so the four added here are 5 to 8, as the faces name them.
  // The second patch spans x from 20 to 30 and leaves a gap of 10 between the two.
  Opened<GdSurface> s(AddMeshSurface(d, u"Two", GridMesh(2) + "v 20 0 2\nv 30 0 7\nv 20 10 2\nv 30 10 7\nf 5 6 8\nf 5 8 7\n"));
  const std::vector<VdGePoint3d> samples = s->sampleElevations({-5, 5, 0}, {35, 5, 0});
  // Along y = 5 each patch is met at its left side, its diagonal and its right side: 0, 5, 10 and
  // 20, 25, 30.
  const double xs[] = {0, 5, 10, 20, 25, 30};
  ASSERT_EQ(samples.size(), std::size(xs));
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_NEAR(samples[i].x, xs[i], 1e-12);
  EXPECT_THROW(s->findElevationAtXY(15, 5), GdException);
  // A line wholly in the gap gives an empty list, while asking for a single elevation there
  // throws.
  EXPECT_TRUE(s->sampleElevations({12, 5, 0}, {18, 5, 0}).empty());
}

TEST(ProfileTest, FromASurfaceByLayoutAndInAView) {
  CivilDrawing d;
  const VdDbObjectId plane = AddMeshSurface(d, u"EG", ReadText(FixturePath("plane.mesh")));
  const VdDbObjectId alignment = d.doc()->addAlignment(u"A", {}, {}, {});
  // The line runs along y = 5 from x = 0, so a station equals x and the ground rises from 2 to 7.
  // It has to be there before the ground profile is made, which follows it.
  Opened<GdAlignment>(alignment, VdOpenMode::kForWrite)->addFixedLine({0, 5, 0}, {10, 5, 0});
  const VdDbObjectId layout = d.doc()->addProfileByLayout(u"Design", alignment, {}, {}, {});
  const VdDbObjectId ground = d.doc()->addProfileFromSurface(u"Ground", alignment, plane, {}, {}, {});
  {
    Opened<GdProfile> p(ground);
    EXPECT_EQ(p->profileType(), 0);
    EXPECT_NEAR(p->elevationAt(0), 2, 1e-12);
    EXPECT_NEAR(p->elevationAt(10), 7, 1e-12);
    EXPECT_NEAR(p->gradeAt(3), 0.5, 1e-12);
    EXPECT_THROW(p->elevationAt(10.5), GdException);
  }
  {
    Opened<GdProfile> p(layout, VdOpenMode::kForWrite);
    // The first tangent rises 2 over 4, so at station 2 the height is 1 + 0.5 * 2 = 2. The second
    // falls 3 over 6, a grade of -0.5.
    p->addFixedTangent({0, 1}, {4, 3});
    p->addFixedTangent({4, 3}, {10, 0});
    // The profile reaches station 10 by now and a new tangent may not start before that.
    EXPECT_THROW(p->addFixedTangent({2, 0}, {3, 0}), GdException) << "behind the profile's end";
    EXPECT_NEAR(p->elevationAt(2), 2, 1e-12);
    EXPECT_NEAR(p->gradeAt(7), -0.5, 1e-12);
  }
  // Profiles are listed in the order they were made, whether from layout or surface.
  EXPECT_EQ(Opened<GdAlignment>(alignment)->profiles(), (std::vector<VdDbObjectId>{layout, ground}));
  const VdDbObjectId view = d.doc()->addProfileView(u"V", alignment, {100, 50, 0}, 1, 10, 0, 10, 0, 8);
  Opened<GdProfileView> v(view);
  double x = 0, y = 0;
  // The view stands at (100, 50), with scale 1 across and 10 up: station 4 gives 100 + 4 and
  // elevation 3 gives 50 + 3 * 10.
  v->findXY(4, 3, &x, &y);
  EXPECT_DOUBLE_EQ(x, 104);
  EXPECT_DOUBLE_EQ(y, 80);
  // Station 11 is beyond the view's range of 0 to 10, and elevation 9 beyond its 0 to 8.
  EXPECT_THROW(v->findXY(11, 3, &x, &y), GdException);
  EXPECT_THROW(v->findXY(4, 9, &x, &y), GdException);
  EXPECT_EQ(Opened<GdAlignment>(alignment)->profileViews(), std::vector<VdDbObjectId>{view});
}

// ---- corridors ------------------------------------------------------------------------------------------

TEST(CorridorTest, ChangesSetItOutOfDateRebuildsAndReadsBackSettingsAndTargets) {
  CivilDrawing d;
  ASSERT_EQ(gdLoadDataFile(&d.db, Utf8ToUtf16(FixturePath("roundabout.civil")).c_str(), nullptr), Vd_eOk);
  const VdDbObjectId alignment = d.doc()->alignments()[1], assembly = d.doc()->assemblies()[0];
  const VdDbObjectId profile = Opened<GdAlignment>(alignment)->profiles()[0];
  const VdDbObjectId corridor = d.doc()->addCorridor(u"C");
  Opened<GdCorridor> c(corridor, VdOpenMode::kForWrite);
  // A new corridor has nothing to build, so it is not out of date until a baseline and a region
  // are added.
  EXPECT_FALSE(c->isOutOfDate());
  const size_t b = c->addBaseline(u"Arm 2", alignment, profile);
  const size_t r = c->addRegion(b, u"Arm 2", assembly);
  EXPECT_TRUE(c->isOutOfDate());
  // Baseline and region take their stations from the alignment, which starts at 100 and is 10 + 5
  // pi long.
  EXPECT_DOUBLE_EQ(c->baselines()[b].startStation, 100);
  EXPECT_DOUBLE_EQ(c->baselines()[b].regions[r].endStation, 110 + 5 * kPi);
  c->rebuild();
  EXPECT_FALSE(c->isOutOfDate());
  EXPECT_EQ(c->rebuildCount(), 1);
  c->setAutomaticRebuild(true);
  // With automatic rebuild on, the change rebuilds at once: the corridor stays up to date and the
  // count goes from 1 to 2.
  c->setRegionStations(b, r, 102, 108);
  EXPECT_FALSE(c->isOutOfDate());
  EXPECT_EQ(c->rebuildCount(), 2);

  // The targets come from the assembly's declarations; settings and targets read back as written.
  const std::vector<GdTarget> &made = c->baselines()[b].regions[r].targets;
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[0].type, kGdTargetOffset);
  EXPECT_EQ(made[1].displayName, u"Elevation Target");
  EXPECT_EQ(made[2].subassemblyName, u"Verge");
  // A copy is edited because made refers to the corridor's own list; changes have to go through
  // setTargets for the corridor to rebuild.
  std::vector<GdTarget> targets = made;
  targets[0].objects = {alignment};
  GdAppliedSettings settings;
  settings.alongTangents = 5;
  settings.alongCurves = 2;
  settings.midOrdinateTargetCurves = 0.2;
  settings.atProfileHighLowPoints = true;
  settings.alongCurvesOption = 2;
  c->setAppliedSettings(b, r, settings);
  c->setTargets(b, r, targets);
  // The value 3 is outside what this option takes. The whole call is refused, so the settings
  // written just before remain and no rebuild is counted.
  settings.targetCurveOption = 3;
  EXPECT_THROW(c->setAppliedSettings(b, r, settings), GdException);
  std::vector<uint8_t> bytes;
  // Closed by hand before the drawing is written, with the pointer then set to null so that the
  // holder does not close it again.
  c->close();
  c.object = nullptr;
  ASSERT_EQ(d.db.writeDwgBytes(&bytes), Vd_eOk);
  VdDbDatabase read(false);
  ASSERT_EQ(read.readDwgBytes(bytes.data(), bytes.size()), Vd_eOk);
  VdDbObjectId readId;
  // An id belongs to one database, but the handle is kept in the file, so the object is looked up
  // by that in the one read back.
  ASSERT_EQ(read.getVdDbObjectId(readId, corridor.handle), Vd_eOk);
  Opened<GdCorridor> back(readId);
  const GdRegion &region = back->baselines()[b].regions[r];
  EXPECT_EQ(region.settings.alongCurvesOption, 2);
  EXPECT_DOUBLE_EQ(region.settings.midOrdinateTargetCurves, 0.2);
  EXPECT_TRUE(region.settings.atProfileHighLowPoints);
  EXPECT_FALSE(region.settings.atHorizontalGeometryPoints);
  ASSERT_EQ(region.targets.size(), 3u);
  EXPECT_EQ(region.targets[0].objects.size(), 1u);
  EXPECT_EQ(region.targets[0].objects[0].handle, alignment.handle);
  // One rebuild by hand and one each for the stations, the settings and the targets make four; the
  // refused settings add none.
  EXPECT_EQ(back->rebuildCount(), 4) << "the settings and the targets rebuilt it too";
  EXPECT_TRUE(back->isAutomaticRebuild());
}

TEST(CorridorTest, CorridorSurfacesMakeEmptyTinSurfacesAndBaselinesGo) {
  CivilDrawing d;
  ASSERT_EQ(gdLoadDataFile(&d.db, Utf8ToUtf16(FixturePath("roundabout.civil")).c_str(), nullptr), Vd_eOk);
  const VdDbObjectId corridor = d.doc()->corridors()[0];
  const size_t surfacesBefore = d.doc()->surfaces().size();
  // The out-of-date state of this surface comes from the data file.
  EXPECT_TRUE(Opened<GdSurface>(d.doc()->surfaces()[0])->isOutOfDate());
  Opened<GdCorridor> c(corridor, VdOpenMode::kForWrite);
  EXPECT_EQ(c->regionLockMode(), 2);
  EXPECT_FALSE(c->isAutomaticRebuild());
  ASSERT_EQ(c->corridorSurfaces().size(), 1u);
  c->addCorridorSurface(u"Datum", {u"Datum"}, u"Datum Edge", false);
  // Adding a corridor surface also adds a surface to the document. It has no vertices yet, as the
  // next check shows.
  EXPECT_EQ(d.doc()->surfaces().size(), surfacesBefore + 1);
  EXPECT_EQ(Opened<GdSurface>(c->corridorSurfaces()[1].surface)->vertexCount(), 0);
  ASSERT_EQ(c->baselines().size(), 1u);
  EXPECT_EQ(c->baselines()[0].mainFeatureLines[0].codeName, u"ETW");
  EXPECT_EQ(c->baselines()[0].offsetFeatureLines[0][0].lines[0].size(), 2u);
  EXPECT_EQ(c->codes(), (std::vector<std::u16string>{u"ETW", u"Top"}));
  c->removeBaseline(0);
  EXPECT_TRUE(c->baselines().empty());
  // The only baseline is gone, so index 0 is now out of range.
  EXPECT_THROW(c->removeBaseline(0), GdException);
}

TEST(DocumentTest, StylesSitesFoldersAndSettingsFileBack) {
  std::vector<uint8_t> dwg;
  VdDbObjectId style;
  {
    // The first database goes away at the end of this block, so what is checked later can come
    // only from the bytes. Of the style only its handle is used after that.
    CivilDrawing d;
    ASSERT_EQ(gdLoadDataFile(&d.db, Utf8ToUtf16(FixturePath("roundabout.civil")).c_str(), nullptr), Vd_eOk);
    style = d.doc()->styleNamed(kGdAlignmentStyle, u"STANDARD");
    ASSERT_FALSE(style.isNull()) << "found without case";
    EXPECT_FALSE(d.doc()->styleNamed(kGdAlignmentLabelSet, u"_No Labels").isNull());
    EXPECT_TRUE(d.doc()->styleNamed(kGdAlignmentStyle, u"_No Labels").isNull()) << "another kind";
    {
      Opened<GdStyle> s(style, VdOpenMode::kForWrite);
      // Components 3 to 5 and 20 are hidden in both views, a run and a single one further up, so
      // that a mix-up of neighbours would show when all 32 are read back.
      for (int32_t component : {3, 4, 5, 20}) {
        s->setComponentVisible(GdStyle::kModel, component, false);
        s->setComponentVisible(GdStyle::kPlan, component, false);
      }
      s->setRadiusSnap(true);
      // Components run from 0 to 31, so 32 is the first one refused.
      EXPECT_THROW(s->setComponentVisible(GdStyle::kPlan, 32, false), GdException);
    }
    EXPECT_EQ(d.doc()->sitelessAlignments().size(), 1u);
    {
      Opened<GdDocument> doc(d.document, VdOpenMode::kForWrite);
      GdAssemblyDefaults defaults;
      defaults.alongTangents = 15;
      defaults.atHighLowPoints = false;
      doc->setAssemblyDefaults(defaults);
      doc->setDefaultLabelVisibility(false);
      // Differs only in case from the folder the data file made, so the alignment must join that
      // one and no second folder may appear.
      doc->addAlignmentToFolder(u"roundabout 1", doc->alignments()[1]);
    }
    ASSERT_EQ(d.db.writeDwgBytes(&dwg), Vd_eOk);
  }
  VdDbDatabase read(false);
  ASSERT_EQ(read.readDwgBytes(dwg.data(), dwg.size()), Vd_eOk);
  // Looks the document up and does not ensure it, since making a new one here would hide that it
  // was lost on the way.
  Opened<GdDocument> doc(GdDocument::idOf(&read));
  EXPECT_DOUBLE_EQ(doc->assemblyDefaults().alongTangents, 15);
  EXPECT_FALSE(doc->assemblyDefaults().atHighLowPoints);
  EXPECT_FALSE(doc->defaultLabelVisibility());
  ASSERT_EQ(doc->folders().size(), 1u) << "one folder, found without case";
  EXPECT_EQ(doc->folders()[0].alignments.size(), 2u);
  EXPECT_EQ(Opened<GdAlignment>(doc->alignments()[1])->folder(), u"Roundabout 1");
  VdDbObjectId readStyle;
  ASSERT_EQ(read.getVdDbObjectId(readStyle, style.handle), Vd_eOk);
  Opened<GdStyle> s(readStyle);
  for (int32_t component = 0; component < 32; ++component) {
    // The same set as written above: 3, 4, 5 and 20. The other 28 must have stayed visible.
    const bool hidden = component >= 3 && (component <= 5 || component == 20);
    EXPECT_EQ(s->componentVisible(GdStyle::kModel, component), !hidden) << component;
    EXPECT_EQ(s->componentVisible(GdStyle::kPlan, component), !hidden) << component;
  }
  EXPECT_TRUE(s->radiusSnap());
}

// ---- errors, hook, transactions ---------------------------------------------------------------------------

TEST(ErrorTest, RefusalsAndTheTestHook) {
  CivilDrawing d;
  const VdDbObjectId id = d.doc()->addAlignment(u"Arm", {}, {}, {});
  EXPECT_THROW(d.doc()->addAlignment(u"ARM", {}, {}, {}), GdException) << "a taken name, without case";
  {
    Opened<GdAlignment> a(id);
    EXPECT_THROW(a->addFixedLine({0, 0, 0}, {1, 0, 0}), GdException) << "open for read";
  }
  VdDbObjectId unknown = id;
  // Moves the handle to one the small drawing does not hold, so the id names no object.
  unknown.handle += 1000;
  EXPECT_THROW(d.doc()->addProfileByLayout(u"P", unknown, {}, {}, {}), GdException);
  {
    Opened<GdAlignment> a(id, VdOpenMode::kForWrite);
    // The erased object is still open, so it can be called; writing to it has to be refused by the
    // object itself.
    a->erase();
    try {
      a->addFixedLine({0, 0, 0}, {1, 0, 0});
      ADD_FAILURE() << "an erased alignment was written";
    } catch (const GdException &e) {
      EXPECT_EQ(e.message(), u"The object was erased.");
    }
  }
  EXPECT_NO_THROW(d.doc()->addAlignment(u"Arm", {}, {}, {})) << "the name of an erased alignment is free";

  // Empties the record so that the next call is entry 0, which is checked at the end.
  gdClearCallRecord();
  gdFailNextCall(u"Document.AddSite");
  try {
    d.doc()->addSite(u"S");
    ADD_FAILURE() << "the hook did not throw";
  } catch (const GdException &e) {
    EXPECT_EQ(e.source(), u"Geodrin.TestHook");
    EXPECT_NE(e.message().find(u"Document.AddSite"), std::u16string::npos);
    EXPECT_EQ(e.fullText(), e.source() + u": " + e.message());
  }
  EXPECT_NO_THROW(d.doc()->addSite(u"S")) << "only the next call fails";
  // Counted from here on: T is the first call and passes, U is the second and fails, V passes
  // again.
  gdFailNthCall(2);
  EXPECT_NO_THROW(d.doc()->addSite(u"T"));
  EXPECT_THROW(d.doc()->addSite(u"U"), GdException);
  EXPECT_NO_THROW(d.doc()->addSite(u"V"));
  const std::vector<GdCall> &calls = gdCallRecord();
  // The five calls are S, S again, T, U and V. A call that threw is recorded as well, with
  // "exception" as its result.
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(calls[0].operation, u"Document.AddSite");
  EXPECT_EQ(calls[0].arguments, u"S");
  EXPECT_EQ(calls[0].result, u"exception");
  EXPECT_EQ(calls[0].object, d.document.handle);
  // The hook belongs to the whole process, so a failure still waiting would strike in another
  // test.
  gdClearFailures();
}

TEST(TransactionTest, AnAbortKeepsTheOldEntitiesAndFingerprint) {
  CivilDrawing d;
  vdbSetWorkingDatabase(&d.db);
  // The manager is shared by the whole process, so anything an earlier test left open is dropped
  // first.
  vdTransactionManager()->reset();
  const VdDbObjectId id = d.doc()->addAlignment(u"A", {}, {}, {});
  Opened<GdAlignment>(id, VdOpenMode::kForWrite)->addFixedLine({0, 0, 0}, {10, 0, 0});
  // Taken before the transaction, this value is what the abort has to bring back.
  const int32_t before = Opened<GdAlignment>(id)->computeFingerPrint();
  ASSERT_EQ(vdTransactionManager()->startTransaction(), Vd_eOk);
  {
    // The inner block closes the alignment before the transaction is aborted. The changed
    // fingerprint shows that the write did take effect.
    Opened<GdAlignment> a(id, VdOpenMode::kForWrite);
    a->clearEntities();
    a->addFixedCurve({0, 0, 0}, {10, 10, 0}, {1, 0, 0});
    EXPECT_NE(a->computeFingerPrint(), before);
  }
  d.doc()->addAlignment(u"B", {}, {}, {});
  ASSERT_EQ(vdTransactionManager()->abortTransaction(), Vd_eOk);
  Opened<GdAlignment> a(id);
  ASSERT_EQ(a->elements().size(), 1u);
  EXPECT_FALSE(a->elements()[0].curve);
  EXPECT_EQ(a->computeFingerPrint(), before);
  EXPECT_EQ(d.doc()->alignments(), std::vector<VdDbObjectId>{id}) << "made inside the transaction: erased";
  // The working database is a global pointer, so it is taken back before the drawing it points to
  // is destroyed.
  vdbSetWorkingDatabase(nullptr);
}

// ---- drawing files -------------------------------------------------------------------------------------

// What a drawing's civil objects say of themselves, in handle order.
std::vector<std::string> Describe(VdDbDatabase &db) {
  std::vector<std::string> out;
  // Gives the name behind an id, or "?" if it cannot be opened, so that a reference lost on the
  // way shows as a difference in the text.
  auto name = [](const VdDbObjectId &id) -> std::string {
    VdDbObject *o = nullptr;
    if (vdbOpenObject(o, id, VdOpenMode::kForRead) != Vd_eOk) return "?";
    std::u16string n;
    if (auto *a = GdAlignment::cast(o)) n = a->name();
    else if (auto *p = GdProfile::cast(o)) n = p->name();
    else if (auto *m = GdAssembly::cast(o)) n = m->name();
    else if (auto *s = GdSurface::cast(o)) n = s->name();
    o->close();
    return Utf16ToUtf8(n);
  };
  std::ostringstream s;
  // Seventeen digits tell any two doubles apart, so equal texts mean equal stations to the last
  // bit.
  s.precision(17);
  for (uint64_t handle : db.handles()) {
    VdDbObjectId id;
    db.getVdDbObjectId(id, handle);
    VdDbObject *o = nullptr;
    // Handles that do not open as objects are passed over.
    if (vdbOpenObject(o, id, VdOpenMode::kForRead) != Vd_eOk) continue;
    // One stream serves all objects: this empties the text and keeps the precision.
    s.str("");
    s << handle << " " << Utf16ToUtf8(o->isA()->name()) << " ";
    // The casts are tried in turn and the first that fits decides. Other objects get only handle,
    // class and a dash, so losing or adding one still changes the list.
    if (auto *a = GdAlignment::cast(o))
      s << Utf16ToUtf8(a->name()) << " " << a->startStation() << " " << a->endStation() << " " << a->computeFingerPrint()
        << " type " << a->alignmentType() << " folder " << Utf16ToUtf8(a->folder());
    else if (auto *p = GdProfile::cast(o))
      s << Utf16ToUtf8(p->name()) << " on " << name(p->alignmentId()) << " " << p->startStation() << " "
        << p->endStation() << " " << p->computeFingerPrint();
    else if (auto *c = GdCorridor::cast(o))
      for (const GdBaseline &b : c->baselines()) {
        // A corridor is described by the names of what it refers to, so a wrong link shows, not
        // just a missing one.
        s << Utf16ToUtf8(b.name) << " on " << name(b.alignment) << "/" << name(b.profile);
        for (const GdRegion &r : b.regions) s << " " << name(r.assembly) << " " << r.targets.size();
      }
    else if (auto *m = GdAssembly::cast(o))
      s << Utf16ToUtf8(m->name()) << " " << m->subassemblies().size();
    else if (auto *f = GdDocument::cast(o))
      s << f->drawingUnits() << " " << f->speedUnit() << " " << f->drivingDirection() << " " << f->folders().size();
    else if (auto *v = GdSurface::cast(o))
      s << Utf16ToUtf8(v->name()) << " " << v->vertexCount();
    else
      s << "-";
    o->close();
    out.push_back(s.str());
  }
  return out;
}

TEST(DrawingFileTest, BothFormsKeepTheCivilObjectsAndUnknownClassesStayAsTheyWere) {
  std::vector<uint8_t> dwg;
  std::string dxf;
  std::vector<std::string> described;
  {
    CivilDrawing d;
    std::u16string error;
    ASSERT_EQ(gdLoadDataFile(&d.db, Utf8ToUtf16(FixturePath("roundabout.civil")).c_str(), &error), Vd_eOk)
        << Utf16ToUtf8(error);
    // Described before either file is written, so both forms are measured against the same list.
    described = Describe(d.db);
    ASSERT_EQ(d.doc()->alignments().size(), 2u);
    ASSERT_EQ(d.doc()->drivingDirection(), 1);
    ASSERT_EQ(d.db.writeDwgBytes(&dwg), Vd_eOk);
    ASSERT_EQ(d.db.writeDxfText(&dxf), Vd_eOk);
  }
  for (bool fromDxf : {false, true}) {
    SCOPED_TRACE(fromDxf ? "DXF" : "DWG");
    VdDbDatabase read(false);
    ASSERT_EQ(fromDxf ? read.readDxfText(dxf) : read.readDwgBytes(dwg.data(), dwg.size()), Vd_eOk);
    EXPECT_EQ(Describe(read), described);
  }
  const std::string python = PythonWithEzdxf();
  if (python.empty()) {
    // A machine without the reader fails the test and does not pass over the check in silence.
    ADD_FAILURE() << "python3-ezdxf is needed for the independent reader";
  } else {
    // The process id in the name keeps runs at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("gdn_dxf_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The reader audits the file and then counts entities by their DXF names, which must match the
    // two alignments, one corridor and one assembly loaded above.
    const DxfCheckResult check = CheckDxf(python, folder, dxf, "audit\ncount QURO_ALIGNMENT 2\ncount QURO_CORRIDOR 1\ncount QURO_ASSEMBLY 1\n");
    fs::remove_all(folder);
    EXPECT_EQ(check.status, 0) << check.output;
  }

  // Without the civil edition the objects read as proxies and are written back byte for byte.
  ASSERT_TRUE(gdUnregisterClasses());
  // From here until the classes are registered again, both files are read without them.
  std::vector<uint8_t> again;
  std::string dxfAgain;
  {
    VdDbDatabase read(false);
    ASSERT_EQ(read.readDwgBytes(dwg.data(), dwg.size()), Vd_eOk);
    ASSERT_EQ(read.writeDwgBytes(&again), Vd_eOk);
    EXPECT_FALSE(GdDocument::idOf(&read).isNull()) << "the proxy document keeps its entry";
    VdDbDatabase readDxf(false);
    ASSERT_EQ(readDxf.readDxfText(dxf), Vd_eOk);
    ASSERT_EQ(readDxf.writeDxfText(&dxfAgain), Vd_eOk);
  }
  // The tests that run after this one need the classes back.
  gdRegisterClasses();
  // Whole files are compared, so the proxies have to keep data, handles and order alike.
  EXPECT_EQ(again, dwg);
  EXPECT_EQ(dxfAgain, dxf);
}

TEST(AssemblyTest, ExplodingAReferenceToABlockHoldingOneAddsAnAssembly) {
  CivilDrawing d;
  VdDbObjectId block;
  {
    Opened<VdDbBlockTable> table(d.db.blockTableId(), VdOpenMode::kForWrite);
    auto *record = new VdDbBlockTableRecord();
    ASSERT_EQ(record->setName(u"Pelorin Lane-LHD-Metric"), Vd_eOk);
    ASSERT_EQ(table->add(block, record), Vd_eOk);
    // Made through its class descriptor, which returns a general object; the cast gives back the
    // type.
    auto *assembly = GdAssembly::cast(GdAssembly::desc()->create());
    assembly->setDatabaseDefaults(&d.db);
    GdSubassembly lane;
    lane.name = u"Lane";
    lane.targets = {{kGdTargetOffset, u"Width"}};
    assembly->addSubassembly(lane);
    VdDbObjectId inBlock;
    ASSERT_EQ(record->appendVdDbEntity(inBlock, assembly), Vd_eOk);
    // Once appended, the assembly belongs to the database, so it is closed and not deleted. The
    // record is closed in the same way.
    assembly->close();
    record->close();
  }
  EXPECT_EQ(d.doc()->assemblies().size(), 1u) << "the block's own";
  // The reference is never added to the drawing, so the pointer here owns it.
  auto reference = std::make_unique<VdDbBlockReference>(VdGePoint3d{1000, 20, 0}, block);
  std::vector<VdDbEntity *> parts;
  // The parts are new entities outside any drawing; appending one to model space below hands it
  // over to the database.
  ASSERT_EQ(reference->explode(&parts), Vd_eOk);
  ASSERT_EQ(parts.size(), 1u);
  {
    Opened<VdDbBlockTableRecord> space(d.db.modelSpaceId(), VdOpenMode::kForWrite);
    VdDbObjectId id;
    ASSERT_EQ(space->appendVdDbEntity(id, parts[0]), Vd_eOk);
    parts[0]->close();
  }
  const std::vector<VdDbObjectId> assemblies = d.doc()->assemblies();
  ASSERT_EQ(assemblies.size(), 2u);
  // The new assembly comes second, after the one inside the block, which stays where it is.
  Opened<GdAssembly> added(assemblies[1]);
  VdGePoint3d lo, hi;
  added->extents(&lo, &hi);
  // The block's assembly has been moved by the reference's insertion point, so its box starts at x
  // = 1000.
  EXPECT_DOUBLE_EQ(lo.x, 1000);
  EXPECT_EQ(added->subassemblies()[0].targets[0].displayName, u"Width");
}

// ---- data file ----------------------------------------------------------------------------------------------

TEST(DataFileTest, BadLinesSayFileLineAndWhat) {
  const struct {
    const char *text;
    int line;
    const char16_t *message;
  } cases[] = {
      {"alignment A\nline 0 0 x 1\n", 2, u"\"x\" is not a number"},
      {"line 0 0 1 1\n", 1, u"no alignment before this line"},
      {"alignment A\nalignment a\n", 2, u"The alignment name is already used."},
      {"frobnicate\n", 1, u"unknown statement"},
      {"# c\n\nsite \"open\n", 3, u"a quoted name is not closed"},
      {"alignment A\nline 0 0 1e999 1\n", 2, u"\"1e999\" is not a number"},
      {"surface S missing.mesh\n", 1, u"the mesh file"},
      {"alignment A\ncurve 0 0 10 0 1 0\n", 2, u"No curve tangent to the direction reaches the end."},
      {"corridor C\nregion R A\n", 2, u"no baseline before this line"},
      {"settings 2 185\n", 1, u"wrong number of values"},
      {"state stale\n", 1, u"no surface before this line"},
      {"corridor C\ncorridorsettings 2 7\n", 2, u"automatic rebuild is 0 or 1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    CivilDrawing d;
    std::u16string error;
    EXPECT_EQ(gdLoadDataText(&d.db, c.text, u"f.civil", u"", &error), Vd_eInvalidInput);
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix of file and line.
    EXPECT_EQ(error.rfind(u"f.civil:" + Utf8ToUtf16(std::to_string(c.line)) + u": ", 0), 0u) << Utf16ToUtf8(error);
    EXPECT_NE(error.find(c.message), std::u16string::npos) << Utf16ToUtf8(error);
  }
  CivilDrawing d;
  std::u16string error;
  // A single line of 5000 characters is refused for its length before its first word is looked at.
  EXPECT_EQ(gdLoadDataText(&d.db, std::string(5000, 'a'), u"f", u"", &error), Vd_eInvalidInput);
  EXPECT_EQ(error, u"f:1: the line is too long");
}

// Loads text; a failure must name a line.
void LoadOrLineError(const std::string &text, const std::u16string &folder) {
  CivilDrawing d;
  std::u16string error;
  // Damaged text may still be valid data, so loading without an error is as good a result as a
  // proper message.
  if (gdLoadDataText(&d.db, text, u"f", folder, &error) == Vd_eOk) return;
  ASSERT_EQ(error.rfind(u"f:", 0), 0u);
  EXPECT_NE(error.find(u": ", 2), std::u16string::npos) << Utf16ToUtf8(error);
  // The prefix takes two characters, so the line number starts at index 2. Lines count from 1,
  // hence no leading zero; a message too short to have one fails through the x.
  const char16_t digit = error.size() > 2 ? error[2] : u'x';
  EXPECT_TRUE(digit >= u'1' && digit <= u'9') << Utf16ToUtf8(error);
}

TEST(DataFileTest, TruncationsAndByteFlipsGiveAStatus) {
  const std::string text = ReadText(FixturePath("roundabout.civil"));
  // An empty name gives the fixture folder itself with its closing slash, where the mesh file
  // named in the data is looked for.
  const std::u16string folder = Utf8ToUtf16(FixturePath(""));
  // Lengths 0, 3, 6 and so on also cut inside words, numbers and quoted names.
  for (size_t length = 0; length < text.size(); length += 3) LoadOrLineError(text.substr(0, length), folder);
  // The generator's output for a given seed is fixed by the C++ standard, so a failing text comes
  // up again in the next run.
  std::mt19937 random(2026);
  for (int i = 0; i < 1000; ++i) {
    std::string flipped = text;
    // Any byte value may be written, zero, line ends and invalid UTF-8 among them.
    flipped[random() % flipped.size()] = char(random() & 0xFF);
    LoadOrLineError(flipped, folder);
  }
}

// ---- a civil host program ----------------------------------------------------------------------------------

TEST(HostProgramTest, TheConsoleHostPlaysTheCivilEdition) {
  const fs::path folder = fs::temp_directory_path() / ("gdn_host_" + std::to_string(::getpid()));
  // Clears what an earlier run with the same process id may have left.
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path script = folder / "civil.scr", svg = folder / "civil.svg";
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the
  // script is complete before the host starts.
  std::ofstream(script) << "NEW\nCIVILLOAD\n" << FixturePath("roundabout.civil") << "\nLIST\nSVGOUT\n" << svg.string()
                        << "\nQUIT\n";
  // The quotes keep paths with blanks whole. Error output is joined to the normal output, so both
  // appear in the message if the run fails.
  const std::string command = "cd '" + folder.string() + "' && OSTR_FOLDER_ROOT='" + folder.string() + "' '" +
                              std::string(OSTR_BIN_DIR) + "/vdcoreconsole' --civil --modules '" + OSTR_BIN_DIR +
                              "' --script '" + script.string() + "' 2>&1";
  std::string output;
  FILE *pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // Reached only after the output has been read to its end, so the host cannot block on a full
  // pipe. The result is a wait status, which has to be taken apart to get the exit code.
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  for (const char *listed : {"Loaded civil data", "Alignment \"Arm 1 Centre\"", "Alignment \"Arm 2 Centre\"",
                             "Surface \"Existing Ground\"", "Corridor \"Roundabout 1\"", "Assembly \"Pelorin Lane\""})
    EXPECT_NE(output.find(listed), std::string::npos) << listed << "\n" << output;
  const std::string picture = ReadText(svg);
  // Counting "<poly" finds polylines and polygons alike, and each search starts one character
  // after the last hit.
  size_t shapes = 0;
  for (size_t at = picture.find("<poly"); at != std::string::npos; at = picture.find("<poly", at + 1)) ++shapes;
  // Two alignment elements, one line and one curve on the second, five surface edges, two feature lines
  // and the assembly's box at least.
  EXPECT_GE(shapes, 11u) << picture;
  fs::remove_all(folder);
}

}  // namespace
