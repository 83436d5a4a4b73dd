// Ground surfaces: heights at points and along polylines and profiles along lines on a host surface
// (the plane z = 0.5 x + 2 and two squares with a gap), the cross sections of a list of ground lines, the
// surface kind identified once, and civil surfaces handed to the civil-edition services with their result
// unchanged.
#include "HOST/VRX/OE_Main.h"
#include "HOST/VRX/OE_Surfaces.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_STUBS.h"
#include "drv/DRV_3DMemory.h"
#include "inc/StructIDs.h"
#include "tests/oe/GraphicsFixture.h"

#include <cmath>

// A civil-edition surface as the host sees it: a class whose parent carries the DXF name.
class CivilSurfaceBase : public VdDbEntity {
  VD_DECLARE_MEMBERS(CivilSurfaceBase);
};
class CivilTinSurface : public CivilSurfaceBase {
  VD_DECLARE_MEMBERS(CivilTinSurface);
};

VD_DEFINE_MEMBERS(CivilSurfaceBase, VdDbEntity, u"QURO_Surface")
VD_DEFINE_MEMBERS(CivilTinSurface, CivilSurfaceBase, u"QURO_TinSurface")

namespace {

// Keeps the address of the identifier, so a test can tell that the record's own one was passed on
// and not a copy. The profile service takes no offset and records 0.
struct CivilCall {
  std::string service;
  CADObjectIdentifier *surface;
  double offset;
};
// The static list outlives each test, so TearDown has to empty it or the next count of calls would
// include old ones.
std::vector<CivilCall> &CivilCalls() {
  static std::vector<CivilCall> calls;
  return calls;
}

// Leaves the offset out of the height on purpose: with an offset of 2.5 the test still expects 42,
// so the caller must not add it. The result 7 is one the host surface tests never expect, which
// shows that it came from here.
int32_t CivilHeight(DrawingSettings *, MelbrinCadEntity *, CADObjectIdentifier *surface, int32_t, sPoint *,
                    double *height, double offset, bool) {
  CivilCalls().push_back({"point", surface, offset});
  *height = 42.0;
  return 7;
}
// A negative result other than -1 and -11 shows that the caller does not turn failures into its
// own codes.
int32_t CivilHeights(DrawingSettings *, MelbrinCadEntity *, CADObjectIdentifier *surface, sPLine *, double offset,
                     bool) {
  CivilCalls().push_back({"polyline", surface, offset});
  return -5;
}
int32_t CivilProfile(MelbrinCadEntity *, CADObjectIdentifier *surface, sPoint *, sPoint *, sPLine *) {
  CivilCalls().push_back({"profile", surface, 0});
  return 3;
}

// Copies the points in list order, so they stay usable after the polyline's vertices are dropped
// or added to.
std::vector<sPoint> Points(const sPLine &polyline) {
  std::vector<sPoint> points;
  for (const sPLineVertex *v = polyline.GetFirstVertex(); v; v = v->NextVertex()) points.push_back(v->Point);
  return points;
}

}  // namespace

class SurfacesTest : public GraphicsTest {
 protected:
  // The vertices are released before the base class tears down the rest of the fixture.
  void TearDown() override {
    DropsPLineVertexList(&line_);
    CivilCalls().clear();
    GraphicsTest::TearDown();
  }
  sPLine line_{};
};

TEST_F(SurfacesTest, HeightAtAPointOnAndOffTheSurface) {
  LayOnPlane();
  struct Case {
    sPoint point;
    double offset;
    int32_t result;
    double height;
  } cases[] = {
      {{4, 6, 99}, 0.0, 1, 4.0},
      {{4, 6, 0}, 1.5, 1, 5.5},
      {{10, 10, 0}, 0.0, 1, 7.0},   // on the corner
      {{-1, 5, 0}, 1.5, -1, 0.0},   // beside it: 0, the offset not added
      {{5, 10.5, 0}, 0.0, -1, 0.0},
  };
  for (const Case &c : cases) {
    // Starts at a value no case expects, so the 0 beside the surface proves that a miss writes the
    // height too.
    double height = -7;
    sPoint at = c.point;
    EXPECT_EQ(_impGetGroundElevationAtPoint(nullptr, record_, 0, 0, &at, &height, c.offset, false), c.result)
        << c.point.x << "," << c.point.y;
    // At x = 4 the plane gives 0.5 * 4 + 2 = 4, and 5.5 with the offset of 1.5. The 99 in the
    // first case shows that the point's own z plays no part.
    EXPECT_DOUBLE_EQ(height, c.height) << c.point.x << "," << c.point.y;
  }
  // The existing-ground surface is the other identifier; it names nothing here.
  double height = 0;
  sPoint at{4, 6, 0};
  // The third argument picks the surface: 0 is SurfaceCADObjectID, 1 is EGSurfaceCADObjectID,
  // which is still unset here.
  EXPECT_EQ(_impGetGroundElevationAtPoint(nullptr, record_, 1, 0, &at, &height, 0, false), -1);
  EXPECT_EQ(_impGetGroundElevationAtPoint(nullptr, nullptr, 0, 0, &at, &height, 0, false), -1);
  EXPECT_EQ(_impGetGroundElevationAtPoint(nullptr, record_, 0, 0, nullptr, &height, 0, false), -1);
}

TEST_F(SurfacesTest, TheKindIsIdentifiedOnceAndKept) {
  LayOnPlane();
  CADObjectIdentifier &surface = record_->HostData.SurfaceCADObjectID;
  EXPECT_EQ(surface.ObjectType, CADOBJECT_None);
  double height = 0;
  sPoint at{4, 6, 0};
  EXPECT_EQ(_impGetGroundElevationAtPoint(nullptr, record_, 0, 0, &at, &height, 0, false), 1);
  EXPECT_EQ(surface.ObjectType, CADOBJECT_HostSurface);
  // The cached kind is trusted: called a civil surface, it goes to the civil services, absent here.
  surface.ObjectType = CADOBJECT_CivilSurface;
  // -11 says that the service's slot is empty and -1 that no height was found; the two must stay
  // apart, as callers see them unchanged.
  EXPECT_EQ(_impGetGroundElevationAtPoint(nullptr, record_, 0, 0, &at, &height, 0, false), -11);
  EXPECT_EQ(_impGetGroundElevationsAtsPline(nullptr, record_, 0, &line_, 0, false), -11);
  EXPECT_EQ(_impGetElevationProfileFromSurface(record_, 0, &at, &at, &line_), -11);
  EXPECT_EQ(surface.ObjectType, CADOBJECT_CivilSurface);

  // An identifier of something else stays unknown and finds nothing.
  SetCADObjectIdfromObjectId(&surface, AddEntity());
  // Giving the identifier a new object must also drop the kind kept for the old one: were it still
  // civil, this call would return -11.
  EXPECT_EQ(_impGetGroundElevationAtPoint(nullptr, record_, 0, 0, &at, &height, 0, false), -1);
  EXPECT_EQ(surface.ObjectType, CADOBJECT_None);
}

TEST_F(SurfacesTest, CivilSurfacesGoToTheCivilServicesWithTheirResultUnchanged) {
  auto *civil = new CivilTinSurface();
  VdDbObjectId id;
  ASSERT_TRUE(InsertObjectIntoDrawing(civil, &id));
  // Closed but not deleted, because the insertion has made the object part of the drawing.
  civil->close();
  // The surface goes into the existing-ground identifier, so every call below has to pass 1 to
  // reach it.
  SetCADObjectIdfromObjectId(&record_->HostData.EGSurfaceCADObjectID, id);
  Fill(SLOT_GetGroundElevationAtPointGeodrin, CivilHeight);
  Fill(SLOT_GetGroundElevationsAtsPlineGeodrin, CivilHeights);
  Fill(SLOT_GetElevationProfileFromSurfaceGeodrin, CivilProfile);
  double height = 0;
  sPoint at{4, 6, 0};
  EXPECT_EQ(_impGetGroundElevationAtPoint(nullptr, record_, 1, 0, &at, &height, 2.5, false), 7);
  EXPECT_EQ(height, 42.0);
  EXPECT_EQ(record_->HostData.EGSurfaceCADObjectID.ObjectType, CADOBJECT_CivilSurface);
  EXPECT_EQ(_impGetGroundElevationsAtsPline(nullptr, record_, 1, &line_, 1.0, false), -5);
  EXPECT_EQ(_impGetElevationProfileFromSurface(record_, 1, &at, &at, &line_), 3);
  ASSERT_EQ(CivilCalls().size(), 3u);
  // All three services must get the record's own identifier, the one on which the kind is kept.
  for (const CivilCall &call : CivilCalls()) EXPECT_EQ(call.surface, &record_->HostData.EGSurfaceCADObjectID);
  EXPECT_EQ(CivilCalls()[0].offset, 2.5);
  // Through the engine's slot stubs as the engine calls them.
  RegisterHostExportedFunctions();
  // This makes a fourth recorded call, so it has to come after the check for three.
  EXPECT_EQ(GetGroundElevationAtPoint(nullptr, record_, 1, 0, &at, &height, 0, false), 7);
}

TEST_F(SurfacesTest, PolylinePartlyOffTheSurfaceGetsHeightsWhereItIsOver) {
  LayOnPlane();
  // The plane covers 0 to 10 both ways, so the second and fourth vertices miss it. The z of 9 is
  // no height of the plane at these points and shows which vertices were left alone.
  for (const sPoint &p : {sPoint{2, 5, 9}, sPoint{12, 5, 9}, sPoint{8, 1, 9}, sPoint{-3, -3, 9}})
    line_.Add(&p, 0.0, 0, 0, nullptr);
  EXPECT_EQ(_impGetGroundElevationsAtsPline(nullptr, record_, 0, &line_, 0.25, false), 1);
  const std::vector<sPoint> points = Points(line_);
  // PlaneZ(2) is 3, so 3.25 is expected here, and at x = 8 it is 6.25. One vertex over the surface
  // is enough for the result 1.
  EXPECT_DOUBLE_EQ(points[0].z, PlaneZ(2) + 0.25);
  EXPECT_DOUBLE_EQ(points[1].z, 9.0);  // off: kept
  EXPECT_DOUBLE_EQ(points[2].z, PlaneZ(8) + 0.25);
  EXPECT_DOUBLE_EQ(points[3].z, 9.0);

  DropsPLineVertexList(&line_);
  line_.Add(20, 20, 3, 0, 0, nullptr);
  // With no vertex over the surface the result is -1 and the polyline keeps its old height of 3.
  EXPECT_EQ(_impGetGroundElevationsAtsPline(nullptr, record_, 0, &line_, 0, false), -1);
  EXPECT_EQ(line_.GetFirstVertex()->Point.z, 3.0);
  EXPECT_EQ(_impGetGroundElevationsAtsPline(nullptr, record_, 0, nullptr, 0, false), -1);
}

TEST_F(SurfacesTest, ProfileHoldsAHundredEvenSamplesAndIsAppended) {
  LayOnPlane();
  sPoint start{-5, 5, 0}, end{15, 5, 0};  // crosses the whole plane from x = 0 to x = 10
  EXPECT_EQ(_impGetElevationProfileFromSurface(record_, 0, &start, &end, &line_), 1);
  std::vector<sPoint> points = Points(line_);
  ASSERT_EQ(points.size(), size_t(kSurfaceProfileSamples));
  for (size_t k = 0; k < points.size(); ++k) {
    // A hundred samples have 99 gaps between them, so the last one, k = 99, lands exactly on the
    // edge at x = 10 and the step is about 0.101.
    const double x = 10.0 * double(k) / 99.0;
    EXPECT_NEAR(points[k].x, x, 1e-9) << k;
    EXPECT_NEAR(points[k].y, 5.0, 1e-9) << k;
    EXPECT_NEAR(points[k].z, PlaneZ(x), 1e-9) << k;
  }
  EXPECT_EQ(_impGetElevationProfileFromSurface(record_, 0, &start, &end, &line_), 1);
  points = Points(line_);
  ASSERT_EQ(points.size(), 2u * kSurfaceProfileSamples);  // not emptied first
  // Index 100 is the first sample of the second run, starting again at the edge x = 0.
  EXPECT_NEAR(points[100].x, 0.0, 1e-9);

  // The line runs from x = -5 to x = -1 and so never comes over the plane.
  sPoint off{-5, -5, 0}, alsoOff{-1, 20, 0};
  EXPECT_EQ(_impGetElevationProfileFromSurface(record_, 0, &off, &alsoOff, &line_), -1);
  // A failed profile must leave the two hundred vertices as they were.
  EXPECT_EQ(Points(line_).size(), 2u * kSurfaceProfileSamples);
  EXPECT_EQ(_impGetElevationProfileFromSurface(record_, 0, &off, &alsoOff, nullptr), -1);
}

TEST_F(SurfacesTest, ProjectionInTwoPiecesGivesTheFirst) {
  SetCADObjectIdfromObjectId(&record_->HostData.SurfaceCADObjectID, AddSurface(kGapMesh));
  // First means first in the direction of the line: from x = -5 it is the square from 0 to 10,
  // from x = 35 the other one, sampled from 30 down to 20.
  for (bool reversed : {false, true}) {
    // Profiles are appended, so without this the second pass would hold two hundred points.
    DropsPLineVertexList(&line_);
    sPoint a{-5, 5, 0}, b{35, 5, 0};
    EXPECT_EQ(reversed ? _impGetElevationProfileFromSurface(record_, 0, &b, &a, &line_)
                       : _impGetElevationProfileFromSurface(record_, 0, &a, &b, &line_),
              1);
    const std::vector<sPoint> points = Points(line_);
    ASSERT_EQ(points.size(), size_t(kSurfaceProfileSamples));
    const double from = reversed ? 30.0 : 0.0, to = reversed ? 20.0 : 10.0;
    EXPECT_NEAR(points.front().x, from, 1e-9);
    EXPECT_NEAR(points.back().x, to, 1e-9);
    for (const sPoint &p : points) EXPECT_EQ(p.z, 1.0);
  }
}

TEST_F(SurfacesTest, GroundLinesGetTheirCrossSectionsReplaced) {
  LayOnPlane();
  // Two ground lines of a clearance check, the first with an old cross section.
  LinkedList lines{};
  // One line runs along x at y = 5, the other along y at x = 5, so a mix-up of the two axes or of
  // the two lines shows.
  const sPoint ends[2][2] = {{{-5, 5, 0}, {15, 5, 0}}, {{5, -5, 0}, {5, 15, 0}}};
  for (const auto &e : ends) {
    auto *l = static_cast<PathClearanceGroundLine *>(
        ALLOCATE_RECORD(STRUCTID_PathClearanceGroundLine, int32_t(sizeof(PathClearanceGroundLine))));
    l->StartPt = e[0], l->EndPt = e[1];
    AddToLList(l, &lines);
  }
  auto *first = static_cast<PathClearanceGroundLine *>(lines.Head);
  // This old vertex must vanish: had the profile been appended as in the single-line call, the
  // first section would hold 101 points.
  first->SurfaceCrossSection.Add(1, 2, 3, 0, 0, nullptr);
  EXPECT_EQ(_impGetElevationProfilesFromSurface(record_, 0, first), 1);
  int32_t index = 0;
  for (auto *l = first; l; l = NextRecord(l), ++index) {
    const std::vector<sPoint> points = Points(l->SurfaceCrossSection);
    ASSERT_EQ(points.size(), size_t(kSurfaceProfileSamples)) << index;
    for (size_t k = 0; k < points.size(); ++k) {
      const double t = 10.0 * double(k) / 99.0;
      // The second line stays at x = 5, so its height is 0.5 * 5 + 2 = 4.5 at every sample.
      const sPoint want = index == 0 ? sPoint{t, 5, PlaneZ(t)} : sPoint{5, t, PlaneZ(5)};
      EXPECT_NEAR(points[k].x, want.x, 1e-9) << index << " " << k;
      EXPECT_NEAR(points[k].y, want.y, 1e-9) << index << " " << k;
      EXPECT_NEAR(points[k].z, want.z, 1e-9) << index << " " << k;
    }
  }
  EXPECT_EQ(_impGetElevationProfilesFromSurface(record_, 0, nullptr), -1);
  EXPECT_EQ(_impGetElevationProfilesFromSurface(nullptr, 0, first), -1);

  // A civil surface without the civil services: -11 through the engine's stub as the check calls it.
  RegisterHostExportedFunctions();
  record_->HostData.SurfaceCADObjectID.ObjectType = CADOBJECT_CivilSurface;
  // Setting the kind by hand is enough to reach the civil branch, because a kind already kept is
  // not worked out again.
  EXPECT_EQ(GetElevationProfilesFromSurface(record_, 0, first), -11);
  for (auto *l = first; l;) {
    // The next record is read before the drop, since the link lies in the record that is being
    // released.
    auto *next = NextRecord(l);
    DropPathClearanceGroundLine(l);
    l = next;
  }
}
