// The stand-in's surface: a mesh from its text form, points and lines projected onto it along z, and the
// curves the projection gives.
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbSurface.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// Builds the path from the source directory set at build time, so the tests find their meshes
// whatever directory they run in. The result is UTF-16 because readMeshFile takes char16_t;
// c_str() on the temporary stays valid until that call returns.
std::u16string Fixture(const char *name) {
  return (std::filesystem::path(OSTR_TESTS_SOURCE_DIR) / "vendrak" / name).u16string();
}

// Frees the entities a projection hands out, which belong to no database here. A destructor does
// it because a failed ASSERT returns early. The tests make a new one for each projection, so the
// size checks count the results of one call.
struct Owned {
  std::vector<VdDbEntity *> entities;
  ~Owned() {
    for (VdDbEntity *e : entities) delete e;
  }
};

class SurfaceTest : public ::testing::Test {
 protected:
  // Runs before each test on a new fixture object; if a mesh cannot be read, the failed ASSERT
  // keeps the test body from running.
  void SetUp() override {
    ASSERT_EQ(plane.readMeshFile(Fixture("plane.mesh").c_str()), Vd_eOk);
    ASSERT_EQ(gap.readMeshFile(Fixture("gap.mesh").c_str()), Vd_eOk);
  }
  VdDbSurface plane, gap;
  const VdGeVector3d up{0, 0, 1};
};

TEST_F(SurfaceTest, PointProjectsOntoTheMeshOrGivesNothing) {
  struct Case {
    double x, y;
    bool found;
    double z;
  } cases[] = {{4, 4, true, 4}, {20, 20, false, 0}, {0, 0, true, 2}, {10, 10, true, 7}, {-0.001, 5, false, 0}};
  for (const Case &c : cases) {
    // Starting at z 100, above the mesh, shows that the projection also runs against the direction
    // of up and that the result takes its z from the mesh.
    VdDbPoint point(VdGePoint3d(c.x, c.y, 100));
    Owned out;
    ASSERT_EQ(plane.projectOnToSurface(&point, up, &out.entities), Vd_eOk);
    ASSERT_EQ(out.entities.size(), c.found ? 1u : 0u) << c.x << "," << c.y;
    // A miss is no error: the call returns Vd_eOk and leaves the vector empty.
    if (!c.found) continue;
    auto *p = VdDbPoint::cast(out.entities[0]);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->position().z, c.z, 1e-12);
    EXPECT_EQ(p->position().x, c.x);
  }
  VdDbPoint point(VdGePoint3d(4, 4, 0));
  Owned out;
  // The same x and y hit the mesh along up, so the refusal comes from the direction alone.
  EXPECT_EQ(plane.projectOnToSurface(&point, VdGeVector3d(1, 0, 0), &out.entities), Vd_eNotApplicable);
}

TEST_F(SurfaceTest, LineGivesOneCurvePerPieceInOrderAlongTheLine) {
  // Across the plane: one curve from x 0 to x 10, whichever way the line runs.
  for (bool reversed : {false, true}) {
    // The line reaches 5 units past the mesh at both ends, so the curve has to be cut at x 0 and x
    // 10.
    VdDbLine line(reversed ? VdGePoint3d(15, 5, 0) : VdGePoint3d(-5, 5, 0),
                  reversed ? VdGePoint3d(-5, 5, 0) : VdGePoint3d(15, 5, 0));
    Owned out;
    ASSERT_EQ(plane.projectOnToSurface(&line, up, &out.entities), Vd_eOk);
    // The plane has two faces, so a result cut at each face instead of joined across them would
    // fail here.
    ASSERT_EQ(out.entities.size(), 1u);
    auto *curve = VdDbCurve::cast(out.entities[0]);
    ASSERT_NE(curve, nullptr);
    double start = 0, end = 0;
    VdGePoint3d first, last, middle;
    ASSERT_EQ(curve->getStartParam(start), Vd_eOk);
    ASSERT_EQ(curve->getEndParam(end), Vd_eOk);
    ASSERT_EQ(curve->getPointAtParam(start, first), Vd_eOk);
    ASSERT_EQ(curve->getPointAtParam(end, last), Vd_eOk);
    EXPECT_NEAR(first.x, reversed ? 10 : 0, 1e-9);
    EXPECT_NEAR(last.x, reversed ? 0 : 10, 1e-9);
    EXPECT_NEAR(first.z, 0.5 * first.x + 2, 1e-9);
    EXPECT_NEAR(last.z, 0.5 * last.x + 2, 1e-9);
    // Every point of the curve lies on the plane.
    for (int k = 0; k <= 8; ++k) {
      // Nine evenly spaced parameters, both ends included, catch a curve that is right at its ends
      // but leaves the plane between them.
      ASSERT_EQ(curve->getPointAtParam(start + (end - start) * k / 8, middle), Vd_eOk);
      EXPECT_NEAR(middle.z, 0.5 * middle.x + 2, 1e-9);
      EXPECT_NEAR(middle.y, 5, 1e-12);
    }
    // A parameter just outside the range is refused, not clamped to the nearer end.
    EXPECT_EQ(curve->getPointAtParam(end + 1e-9, middle), Vd_eInvalidInput);
    EXPECT_EQ(curve->getPointAtParam(start - 1e-9, middle), Vd_eInvalidInput);
  }

  // Over the mesh with a gap: two pieces, the one nearer the line's start first.
  for (bool reversed : {false, true}) {
    VdDbLine line(VdGePoint3d(reversed ? 20 : -1, 3, 0), VdGePoint3d(reversed ? -1 : 20, 3, 0));
    Owned out;
    ASSERT_EQ(gap.projectOnToSurface(&line, up, &out.entities), Vd_eOk);
    ASSERT_EQ(out.entities.size(), 2u);
    VdGePoint3d a, b;
    double end = 0;
    auto *near = VdDb3dPolyline::cast(out.entities[0]);
    auto *far = VdDb3dPolyline::cast(out.entities[1]);
    ASSERT_NE(near, nullptr);
    ASSERT_NE(far, nullptr);
    near->getPointAtParam(0, a);
    far->getPointAtParam(0, b);
    // The pieces cover x 0 to 4 and 6 to 10. Reversed, the first runs from 10 to 6 and the second
    // starts at 4, so both the order of the pieces and the direction within each follow the line.
    EXPECT_NEAR(a.x, reversed ? 10 : 0, 1e-9);
    EXPECT_NEAR(b.x, reversed ? 4 : 6, 1e-9);
    near->getEndParam(end);
    near->getPointAtParam(end, a);
    EXPECT_NEAR(a.x, reversed ? 6 : 4, 1e-9);
  }

  VdDbLine beside(VdGePoint3d(20, 20, 0), VdGePoint3d(30, 20, 0));
  Owned none;
  ASSERT_EQ(plane.projectOnToSurface(&beside, up, &none.entities), Vd_eOk);
  EXPECT_TRUE(none.entities.empty());
}

TEST_F(SurfaceTest, BadMeshTextIsRefusedWhole) {
  const char *bad[] = {
      "v 0 0\n",             // too few coordinates
      "v 0 0 x\n",           // not a number
      "v 0 0 nan\n",         // not finite
      "v 0 0 0\nf 1 1 2\n",  // a missing vertex
      "v 0 0 0\nf 0 1 1\n",  // vertices count from 1
      "q 1 2 3\n",           // unknown line
      "v 0 0 0\nf 1 1 99999999999\n",
  };
  for (const char *text : bad) {
    std::u16string error;
    EXPECT_EQ(plane.setMeshFromText(text, &error), Vd_eInvalidInput) << text;
    EXPECT_FALSE(error.empty());
    // The same mesh goes through all the bad texts, so the count of 2 holds only if a refused text
    // replaces nothing, even when its first lines could be read.
    EXPECT_EQ(plane.faces().size(), 2u) << "the mesh stays as it was";
  }
  EXPECT_EQ(plane.readMeshFile(u"/nonexistent/plane.mesh"), Vd_eFileAccess);
}

TEST_F(SurfaceTest, MeshGoesThroughTheDrawingFile) {
  // Declared outside the block so that the bytes outlive the database that wrote them; the reading
  // below cannot lean on objects still in memory.
  std::vector<uint8_t> bytes;
  {
    VdDbDatabase db;
    VdDbBlockTableRecord *space = nullptr;
    ASSERT_EQ(vdbOpenObject(space, db.modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
    auto *surface = new VdDbSurface();
    ASSERT_EQ(surface->readMeshFile(Fixture("gap.mesh").c_str()), Vd_eOk);
    VdDbObjectId id;
    ASSERT_EQ(space->appendVdDbEntity(id, surface), Vd_eOk);
    // Once appended, the surface is closed and not deleted, unlike the projected entities held by
    // Owned.
    surface->close();
    space->close();
    ASSERT_EQ(db.writeDwgBytes(&bytes), Vd_eOk);
  }
  VdDbDatabase read(false);
  ASSERT_EQ(read.readDwgBytes(bytes.data(), bytes.size()), Vd_eOk);
  VdDbBlockTableRecord *space = nullptr;
  ASSERT_EQ(vdbOpenObject(space, read.modelSpaceId(), VdOpenMode::kForRead), Vd_eOk);
  ASSERT_EQ(space->entities().size(), 1u);
  VdDbSurface *surface = nullptr;
  ASSERT_EQ(vdbOpenObject(surface, space->entities()[0], VdOpenMode::kForRead), Vd_eOk);
  // Compared with the mesh SetUp read from the same text, so a change in vertex order or face
  // numbering on the way through the file shows.
  EXPECT_EQ(surface->vertices(), gap.vertices());
  EXPECT_EQ(surface->faces(), gap.faces());
  surface->close();
  space->close();
}

}  // namespace
