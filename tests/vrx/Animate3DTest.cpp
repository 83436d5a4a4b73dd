// 3D vehicle bodies and animated 3D paths of the full-host module: the body profile and its lookup, the
// mesh and face forms checked as closed outward surfaces, wheel blocks, side texts, the 3D entities of
// the host stand-in in both drawing forms, frames, placing and rolling of references, layers.
//
// Paths are small hand-made records (a spine vehicle of box units, points at chosen locations); the
// engine's wheel and slope services are stand-ins of the test that give the wheel points of a plain
// axle geometry, so every placement is checked against the test's own composition of unit location,
// slope, tilt and heading.
#include "HOST/COMMON/HOST_BlockTransforms.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_3DBody.h"
#include "HOST/VRX/VRX_Animate3D.h"
#include "HOST/VRX/VRX_AnimateStubs.h"
#include "VrxFixture.h"
#include "clay/CLAY_REPORTS.h"
#include "inc/UserInterfaceServices.h"
#include "platform/win/WinModule.h"
#include "clay/CLAY_LIST.h"
#include "dwg/DWG_pline.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdDb3dEntities.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdHostSession.h"

#include <algorithm>
#include <array>
#include <deque>
#include <cmath>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Vec {
  double x, y, z;
};
Vec Sub(const Vec &a, const Vec &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const Vec &a, const Vec &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec V(const VdGePoint3d &p) { return {p.x, p.y, p.z}; }

// Area vector of a planar or nearly planar polygon (Newell's rule): its direction is the polygon's
// normal by the right-hand rule over the corners in order; summed over a closed surface it is zero.
Vec AreaVector(const std::vector<Vec> &corners) {
  Vec n{0, 0, 0};
  for (size_t i = 0; i < corners.size(); ++i) {
    const Vec &a = corners[i], &b = corners[(i + 1) % corners.size()];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  return {n.x / 2, n.y / 2, n.z / 2};
}

// A polygon of a surface: its corners.
using Facet = std::vector<Vec>;

// Hands the points to the context's callback as a polyline primitive, as the drawing walkers do.
void DrawPolylineInto(DoFuncData *context, const std::vector<sPoint> &points, bool closed) {
  sPLine line{};
  InitalizeLList(&line.Vertices);
  std::vector<std::unique_ptr<sPLineVertex>> vertices;
  for (const sPoint &p : points) {
    vertices.push_back(std::make_unique<sPLineVertex>());
    std::memset(static_cast<void *>(vertices.back().get()), 0, sizeof(sPLineVertex));
    vertices.back()->Point = p;
    AddToLList(vertices.back().get(), &line.Vertices);
  }
  context->Kind = DOFUNC_Polyline;
  context->Polyline = &line;
  context->Closed = closed;
  EXPECT_EQ(context->Callback(context), 1);
}

class Animate3DTest : public VrxBlockTest {
 protected:
  void SetUp() override {
    VrxBlockTest::SetUp();
    GVSlot(block(), 40) = reinterpret_cast<void *>(&VrxTestAllocate);
    GVSlot(block(), 48) = reinterpret_cast<void *>(&VrxTestRelease);
    GVSlot(block(), 56) = reinterpret_cast<void *>(&VrxTestReleaseList);
    database_ = std::make_unique<VdDbDatabase>();
    vdbSetWorkingDatabase(database_.get());
    vdResetHostSession();
    SetAnimationLayer(VdDbObjectId());
    profile_ = std::make_unique<Path3DAnimateFuncData>();
    std::memset(static_cast<void *>(profile_.get()), 0, sizeof(Path3DAnimateFuncData));
  }
  void TearDown() override {
    SetAnimationLayer(VdDbObjectId());
    vdbSetWorkingDatabase(nullptr);
    database_.reset();
    VrxBlockTest::TearDown();
  }

  // A new block of the database, open for write, as a target.
  Cad3dObjectData NewTarget(const char16_t *name = u"BODY") {
    VdDbBlockTable *table = nullptr;
    EXPECT_EQ(vdbOpenObject(table, database_->blockTableId(), VdOpenMode::kForWrite), Vd_eOk);
    auto *record = new VdDbBlockTableRecord();
    record->setName(name);
    VdDbObjectId id;
    EXPECT_EQ(table->add(id, record), Vd_eOk);
    table->close();
    blocks_.push_back(id);
    return Cad3dObjectData{database_.get(), record};
  }
  // The entities of a block, open for read one by one through f.
  template <typename F>
  void ForEachEntity(const VdDbObjectId &blockId, F f) {
    VdDbBlockTableRecord *record = nullptr;
    ASSERT_EQ(vdbOpenObject(record, blockId, VdOpenMode::kForRead), Vd_eOk);
    const std::vector<VdDbObjectId> ids = record->entities();
    record->close();
    for (const VdDbObjectId &id : ids) {
      VdDbEntity *entity = nullptr;
      ASSERT_EQ(vdbOpenObject(entity, id, VdOpenMode::kForRead), Vd_eOk);
      f(entity);
      entity->close();
    }
  }
  // Draws a polyline (closed or not) of points through callback with the profile.
  void DrawPolyline(int32_t (*callback)(DoFuncData *), const std::vector<sPoint> &points, bool closed) {
    DoFuncData context{};
    context.Callback = callback;
    context.CallbackData = profile_.get();
    DrawPolylineInto(&context, points, closed);
    EXPECT_EQ(context.Kind, DOFUNC_None);
  }
  // The box unit: plan 12 m x 2.5 m from x0, side from 0.5 m to 3.5 m, on count slices.
  void BuildBoxProfile(double x0, int32_t count, Cad3dObjectData *target) {
    ASSERT_EQ(InitialisePath3DProfile(profile_.get(), x0, 12e6, count), 1);
    profile_->Target = target;
    profile_->BodyColour = 0x123456;
    DrawPolyline(HostUnit3DBuildWidthArrayFunc, {{x0, -1.25e6, 0}, {x0 + 12e6, -1.25e6, 0}, {x0 + 12e6, 1.25e6, 0}, {x0, 1.25e6, 0}}, true);
    DrawPolyline(HostUnit3DBuildWidthHeightFunc, {{x0, 0.5e6, 0}, {x0 + 12e6, 0.5e6, 0}, {x0 + 12e6, 3.5e6, 0}, {x0, 3.5e6, 0}}, true);
  }
  // Every face and mesh facet of a block, corners in their right-hand order (a mesh's facet runs along
  // M first: (m, n), (m + 1, n), (m + 1, n + 1), (m, n + 1)).
  std::vector<Facet> Facets(const VdDbObjectId &blockId, int32_t *meshes = nullptr, int32_t *faces = nullptr) {
    std::vector<Facet> out;
    if (meshes) *meshes = 0;
    if (faces) *faces = 0;
    ForEachEntity(blockId, [&](VdDbEntity *e) {
      if (auto *face = VdDbFace::cast(e)) {
        Facet f;
        for (int32_t i = 0; i < 4; ++i) {
          VdGePoint3d p;
          face->getVertexAt(i, p);
          f.push_back(V(p));
        }
        out.push_back(f);
        if (faces) ++*faces;
      }
      if (auto *mesh = VdDbPolygonMesh::cast(e)) {
        const int32_t m = mesh->mSize(), n = mesh->nSize();
        auto at = [&](int32_t i, int32_t j) { return V(mesh->vertices()[size_t(i % m) * n + size_t(j % n)]); };
        for (int32_t i = 0; i + 1 < m + (mesh->isMClosed() ? 1 : 0); ++i)
          for (int32_t j = 0; j + 1 < n + (mesh->isNClosed() ? 1 : 0); ++j)
            out.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
        if (meshes) ++*meshes;
      }
    });
    return out;
  }
  // A closed surface (area vectors summing to zero) whose every facet faces away from the centre.
  void ExpectClosedOutward(const std::vector<Facet> &facets, const Vec &centre, double size) {
    Vec sum{0, 0, 0};
    for (const Facet &f : facets) {
      const Vec a = AreaVector(f);
      sum = {sum.x + a.x, sum.y + a.y, sum.z + a.z};
      Vec mid{0, 0, 0};
      for (const Vec &c : f) mid = {mid.x + c.x / f.size(), mid.y + c.y / f.size(), mid.z + c.z / f.size()};
      EXPECT_GT(Dot(a, Sub(mid, centre)), 0.0) << "a facet faces into the body at " << mid.x << ", " << mid.y << ", " << mid.z;
    }
    EXPECT_NEAR(sum.x, 0.0, 1e-9 * size * size);
    EXPECT_NEAR(sum.y, 0.0, 1e-9 * size * size);
    EXPECT_NEAR(sum.z, 0.0, 1e-9 * size * size);
  }

  std::unique_ptr<VdDbDatabase> database_;
  std::unique_ptr<Path3DAnimateFuncData> profile_;
  std::vector<VdDbObjectId> blocks_;
};

// ---- profile -----------------------------------------------------------------------------------------

TEST_F(Animate3DTest, CirclesGive32LinesAndArcsOnePlusAThirtySecondOfTheirTurn) {
  struct Case {
    int32_t kind;
    double start, end;
    int32_t lines;
  };
  for (const Case &c : {Case{DOFUNC_Circle, 0, 0, 32}, Case{DOFUNC_Arc, 0.3, 0.3 + kPi, 17},
                        Case{DOFUNC_Arc, -kPi / 2, 0.0, 9}, Case{DOFUNC_Arc, 2.0, 1.0, 1 + int32_t(32 * (2 * kPi - 1) / (2 * kPi))}}) {
    ASSERT_EQ(InitialisePath3DProfile(profile_.get(), -5e6, 10e6, 64), 1);
    DoFuncData context{};
    context.Kind = c.kind;
    context.CircleCentre = context.ArcCentre = sPoint{0, 0, 0};
    context.CircleRadius = context.ArcRadius = 2e6;
    context.ArcStartAngle = c.start;
    context.ArcEndAngle = c.end;
    context.CallbackData = profile_.get();
    HostUnit3DBuildWidthArrayFunc(&context);
    EXPECT_EQ(profile_->LineCounter, c.lines) << c.kind << " " << c.start;
    if (c.kind != DOFUNC_Circle) continue;
    // A circle's widths: each slice's half width lies between the circle's within half a slice of it,
    // less the chords' sagitta.
    const double r = 2e6, t = profile_->HalfSliceWidth, sagitta = r * (1 - std::cos(kPi / 32));
    for (int32_t i = 0; i < profile_->SliceCount; ++i) {
      const Path3DSlice &s = profile_->Slices[i];
      if (std::fabs(s.X) + t >= r) continue;
      const double nearest = std::max(std::fabs(s.X) - t, 0.0), farthest = std::fabs(s.X) + t;
      const double hi = std::sqrt(r * r - nearest * nearest), lo = std::sqrt(r * r - farthest * farthest) - sagitta;
      EXPECT_TRUE(s.MaxWidth >= lo && s.MaxWidth <= hi) << i << ": " << s.MaxWidth;
      EXPECT_TRUE(-s.MinWidth >= lo && -s.MinWidth <= hi) << i << ": " << s.MinWidth;
    }
  }
}

TEST_F(Animate3DTest, AVerticalLineOffersBothEndsToItsSliceAndLineNumbersStartAtOne) {
  ASSERT_EQ(InitialisePath3DProfile(profile_.get(), 0.0, 31e6, 32), 1);  // slices 1 m apart
  HostAddLineToWidthValues(profile_.get(), {5.2e6, -0.4e6, 0}, {5.2e6, 0.9e6, 0});
  const Path3DSlice &s = profile_->Slices[5];
  EXPECT_EQ(s.MinWidth, -0.4e6);
  EXPECT_EQ(s.MaxWidth, 0.9e6);
  EXPECT_EQ(s.MinWidthLine, 1);
  EXPECT_EQ(s.MaxWidthLine, 1);
  EXPECT_EQ(profile_->Slices[4].MinWidthLine, 0) << "0 means not set";
  EXPECT_EQ(profile_->Slices[6].MaxWidthLine, 0);
  // A sloping line gives each slice its value at the slice's X.
  HostAddLineToHeightValues(profile_.get(), {10e6, 1e6, 0}, {20e6, 2e6, 0});
  for (int32_t i = 10; i <= 20; ++i) EXPECT_DOUBLE_EQ(profile_->Slices[i].MaxHeight, 1e6 + (i - 10) * 0.1e6) << i;
  EXPECT_EQ(profile_->Slices[9].MaxHeightLine, 0);
  EXPECT_EQ(InitialisePath3DProfile(profile_.get(), 0.0, 1e6, 1), 0) << "one slice has no width";
  EXPECT_EQ(profile_->SliceCount, 0);
}

TEST_F(Animate3DTest, TheSliceLookupEqualsALinearSearch) {
  std::mt19937_64 random(136);
  for (int32_t count : {2, 3, 5, 32, 33, 100, 1000, 4096, 8192}) {
    for (double origin : {0.0, -7.5e9, 3.2e10}) {
      const double length = 18.75e6;
      ASSERT_EQ(InitialisePath3DProfile(profile_.get(), origin, length, count), 1);
      const double t = length / (count - 1) / 2;
      std::uniform_real_distribution<double> x(origin - 2e6, origin + length + 2e6);
      for (int32_t k = 0; k < 1000; ++k) {
        const double X = x(random);
        int32_t expected = X < origin ? 0 : count - 1;
        for (int32_t i = 0; i < count; ++i) {
          const double s = origin + i * (length / (count - 1));
          if (s >= X - t && s < X + t) {
            expected = i;
            break;
          }
        }
        ASSERT_EQ(HostFindWidthValueIndex(profile_.get(), X), expected) << count << " at " << X;
      }
    }
  }
}

// ---- body ------------------------------------------------------------------------------------------

TEST_F(Animate3DTest, ABoxUnitGivesAFewRowsMeshClosedByItsTwoCaps) {
  Cad3dObjectData target = NewTarget();
  BuildBoxProfile(0.0, 64, &target);
  DoFuncData context{};
  context.CallbackData = profile_.get();
  ASSERT_EQ(CalculateOuterFaceMesh(&context), 1);
  target.Block->close();
  int32_t meshes = 0, faces = 0;
  const std::vector<Facet> facets = Facets(blocks_.back(), &meshes, &faces);
  EXPECT_EQ(meshes, 1);
  EXPECT_EQ(faces, 2);
  ForEachEntity(blocks_.back(), [&](VdDbEntity *e) {
    EXPECT_EQ(e->color(), VdCmColor::fromTrueColor(0x123456));
    auto *mesh = VdDbPolygonMesh::cast(e);
    if (!mesh) return;
    EXPECT_EQ(mesh->nSize(), 4);
    EXPECT_TRUE(mesh->isNClosed());
    EXPECT_FALSE(mesh->isMClosed());
    EXPECT_LE(mesh->mSize(), 4);
    EXPECT_GE(mesh->mSize(), 2);
    EXPECT_EQ(mesh->vertices().front().x, 0.0);
    EXPECT_EQ(mesh->vertices().back().x, 12e6);
    for (const VdGePoint3d &p : mesh->vertices()) {
      EXPECT_EQ(std::fabs(p.y), 1.25e6);
      EXPECT_TRUE(p.z == 0.5e6 || p.z == 3.5e6) << p.z;
    }
  });
  ExpectClosedOutward(facets, {6e6, 0, 2e6}, 12e6);
}

TEST_F(Animate3DTest, TheFaceFormAndAnUnevenBodyAreClosedAndFaceOutward) {
  // A body whose plan narrows at the front and whose roof steps down at the rear: many runs.
  for (bool faceForm : {false, true}) {
    Cad3dObjectData target = NewTarget(faceForm ? u"FACES" : u"MESH");
    ASSERT_EQ(InitialisePath3DProfile(profile_.get(), -3e6, 10e6, 128), 1);
    profile_->Target = &target;
    DrawPolyline(HostUnit3DBuildWidthArrayFunc,
                 {{-3e6, -0.8e6, 0}, {-1e6, -1.2e6, 0}, {7e6, -1.2e6, 0}, {7e6, 1.2e6, 0}, {-1e6, 1.2e6, 0}, {-3e6, 0.8e6, 0}},
                 true);
    DrawPolyline(HostUnit3DBuildWidthHeightFunc,
                 {{-3e6, 0.3e6, 0}, {7e6, 0.3e6, 0}, {7e6, 2.0e6, 0}, {4e6, 2.0e6, 0}, {4e6, 2.9e6, 0}, {-3e6, 2.9e6, 0}}, true);
    DoFuncData context{};
    context.CallbackData = profile_.get();
    ASSERT_EQ(faceForm ? CalculateOuterFace(&context) : CalculateOuterFaceMesh(&context), 1);
    target.Block->close();
    int32_t meshes = 0, faces = 0;
    const std::vector<Facet> facets = Facets(blocks_.back(), &meshes, &faces);
    EXPECT_EQ(meshes, faceForm ? 0 : 1);
    ExpectClosedOutward(facets, {2e6, 0, 1.5e6}, 10e6);
  }
}

TEST_F(Animate3DTest, AGapInTheSideOutlineDropsItsSlices) {
  Cad3dObjectData target = NewTarget();
  ASSERT_EQ(InitialisePath3DProfile(profile_.get(), 0.0, 10e6, 11), 1);
  profile_->Target = &target;
  DrawPolyline(HostUnit3DBuildWidthArrayFunc, {{0, -1e6, 0}, {10e6, -1e6, 0}, {10e6, 1e6, 0}, {0, 1e6, 0}}, true);
  // The side outline reaches only from 2 m to 6 m.
  DrawPolyline(HostUnit3DBuildWidthHeightFunc, {{2e6, 1e6, 0}, {6e6, 1e6, 0}, {6e6, 3e6, 0}, {2e6, 3e6, 0}}, true);
  DoFuncData context{};
  context.CallbackData = profile_.get();
  ASSERT_EQ(CalculateOuterFaceMesh(&context), 1);
  EXPECT_EQ(profile_->SliceCount, 5);
  EXPECT_EQ(profile_->Slices[0].X, 2e6);
  EXPECT_EQ(profile_->Slices[4].X, 6e6);
  target.Block->close();
}

TEST_F(Animate3DTest, DetailsSitTheOffsetOffTheBodyAndFollowItsOutline) {
  Cad3dObjectData target = NewTarget();
  BuildBoxProfile(0.0, 13, &target);  // slices 1 m apart
  profile_->DetailColour = 0x0000FF;
  // A plan detail across the body on the top, and a side detail along it.
  DrawPolyline(Unit3DTopDetailFunc, {{2e6, -1e6, 0}, {10e6, 1e6, 0}}, false);
  DrawPolyline(Unit3DSideDetailFunc, {{1e6, 1e6, 0}, {11e6, 3e6, 0}}, false);
  target.Block->close();
  std::vector<std::vector<VdGePoint3d>> lines;
  ForEachEntity(blocks_.back(), [&](VdDbEntity *e) {
    auto *polyline = VdDb3dPolyline::cast(e);
    ASSERT_NE(polyline, nullptr);
    lines.push_back(polyline->vertices());
  });
  ASSERT_EQ(lines.size(), 3u);  // the top, then the side detail on each side
  // A path without a scale: offset 1000.
  for (const VdGePoint3d &p : lines[0]) EXPECT_EQ(p.z, 3.5e6 + 1000) << p.x;
  EXPECT_EQ(lines[0].front().x, 2e6);
  EXPECT_EQ(lines[0].back().y, 1e6);
  for (const VdGePoint3d &p : lines[1]) EXPECT_EQ(p.y, -1.25e6 - 1000);
  for (const VdGePoint3d &p : lines[2]) EXPECT_EQ(p.y, 1.25e6 + 1000);
  EXPECT_EQ(lines[2].back().z, 3e6);
}

// ---- wheels ----------------------------------------------------------------------------------------

TEST_F(Animate3DTest, WheelBlocksHoldTheirFacesAndCircles) {
  const double r = 0.5e6, w = 0.3e6;
  for (bool rail : {false, true}) {
    Cad3dObjectData target = NewTarget(rail ? u"RAIL" : u"TYRE");
    ASSERT_EQ(rail ? Add3dRailWheelBlock(&target, 0x00FF00, 0x008000, r, w) : Add3dTyredWheelBlock(&target, 0x00FF00, 0x008000, r, w), 1);
    target.Block->close();
    int32_t faces = 0;
    std::vector<std::array<double, 4>> circles;  // centre x, y, z, radius
    ForEachEntity(blocks_.back(), [&](VdDbEntity *e) {
      if (VdDbFace::cast(e)) {
        ++faces;
        for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(VdDbFace::cast(e)->isEdgeVisibleAt(i));
      }
      if (auto *c = VdDbCircle::cast(e)) {
        EXPECT_EQ(c->normal(), VdGeVector3d(0, 1, 0));
        circles.push_back({c->center().x, c->center().y, c->center().z, c->radius()});
      }
    });
    EXPECT_EQ(faces, 75);
    if (rail) {
      EXPECT_EQ(circles, (std::vector<std::array<double, 4>>{{0, 0.28 * w, 0, 1.06 * r}, {0, -0.72 * w, 0, r}, {0, 0.28 * w, 0, r / 8}}));
    } else {
      EXPECT_EQ(circles, (std::vector<std::array<double, 4>>{
                             {0, w / 2, 0, r}, {0, -w / 2, 0, r}, {0, w / 2, 0, r / 8}, {r / 3, w / 2, 0, r / 10}}));
    }
  }
  char16_t name[40];
  for (auto [type, expected] : std::vector<std::pair<int32_t, std::u16string>>{
           {-1, u"OSTDetailedRailWheel"}, {-3, u"OSTDetailedTruckWheel"}, {-4, u"OSTDetailedCarWheel"},
           {-5, u"OSTDetailedAircraftWheel"}, {-6, u"OSTDetailedGoKartWheel"}, {-2, u"OSTDetailedWheel"}, {0, u"OSTDetailedWheel"}}) {
    EXPECT_EQ(GetDefault3DWheelBlockName(type, name), 1);
    EXPECT_EQ(std::u16string(name), expected);
  }
  EXPECT_TRUE(Animation3DBlocksLoad(0, 0));
  EXPECT_FALSE(Animation3DBlocksLoad(1, 0));
  EXPECT_TRUE(Animation3DBlocksLoad(1, 1));
  EXPECT_FALSE(Animation3DBlocksLoad(2, 1));
}

TEST_F(Animate3DTest, The3DEntitiesReadBackFromBothDrawingForms) {
  Cad3dObjectData target = NewTarget();
  BuildBoxProfile(1e9, 32, &target);
  DoFuncData context{};
  context.CallbackData = profile_.get();
  ASSERT_EQ(CalculateOuterFaceMesh(&context), 1);
  AddVertical3dCircle(&target, 0x00FF00, 5e8, 2e6, -3e6, 4e5);
  Add3DText(&target, 0x0000FF, u"SIDE", {1e6, 2e6, 3e6}, {0, -1, 0}, 5e5, 0.7, 0.0);
  target.Block->close();
  const std::vector<Facet> before = Facets(blocks_.back());
  // A reference of the block tilted, sloped and turned far from the origin: DXF carries the orientation
  // as the normal and the turn about it.
  auto *reference = new VdDbBlockReference(VdGePoint3d(), blocks_.back());
  reference->setDatabaseDefaults(database_.get());
  ApplyBlockTransformXRotationYRotationZRotationAndTranslationXYZ(reference, 0.2, -0.1, 2.5,
                                                                   VdGePoint3d(-7e9, 3e9, 4e6));
  const VdGeMatrix3d placed = reference->blockTransform();
  VdDbBlockTableRecord *space = nullptr;
  ASSERT_EQ(vdbOpenObject(space, database_->modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
  VdDbObjectId referenceId;
  ASSERT_EQ(space->appendVdDbEntity(referenceId, reference), Vd_eOk);
  reference->close();
  space->close();
  const VdGePoint3d probe = placed.apply(VdGePoint3d(1e6, 2e6, 3e6));
  std::vector<uint8_t> bytes;
  std::string dxf;
  ASSERT_EQ(database_->writeDwgBytes(&bytes), Vd_eOk);
  ASSERT_EQ(database_->writeDxfText(&dxf), Vd_eOk);
  // The independent reader: the audit finds nothing, the block holds the caps, the mesh of its rows,
  // the circle upright where it was made and the text facing -y.
  const std::filesystem::path file = folder_ / "body.dxf", script = folder_ / "read.py", log = folder_ / "read.log";
  std::ofstream(file, std::ios::binary) << dxf;
  std::ofstream(script) << "import sys, ezdxf\n"
                           "doc = ezdxf.readfile(sys.argv[1])\n"
                           "audit = doc.audit()\n"
                           "assert not audit.has_errors, [str(e.message) for e in audit.errors]\n"
                           "block = doc.blocks.get('BODY')\n"
                           "faces = block.query('3DFACE')\n"
                           "meshes = [p for p in block.query('POLYLINE') if p.is_polygon_mesh]\n"
                           "assert len(faces) == 2 and len(meshes) == 1, (len(faces), len(meshes))\n"
                           "m = meshes[0]\n"
                           "assert m.dxf.n_count == 4 and m.is_n_closed and not m.is_m_closed\n"
                           "assert len(list(m.points())) == 4 * m.dxf.m_count\n"
                           "c = block.query('CIRCLE')[0]\n"
                           "centre = c.ocs().to_wcs(c.dxf.center)\n"
                           "assert tuple(c.dxf.extrusion) == (0, 1, 0), c.dxf.extrusion\n"
                           "assert centre.isclose((5e8, 2e6, -3e6), abs_tol=1e-6), centre\n"
                           "t = block.query('TEXT')[0]\n"
                           "assert tuple(t.dxf.extrusion) == (0, -1, 0)\n"
                           "i = doc.modelspace().query('INSERT')[0]\n"
                           "p = i.matrix44().transform((1e6, 2e6, 3e6))\n"
                           "assert p.isclose((" + std::to_string(probe.x) + ", " + std::to_string(probe.y) + ", " +
                               std::to_string(probe.z) + "), abs_tol=1e-3), p\n";
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + file.string() + "' > '" + log.string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << std::ifstream(log).rdbuf();
  for (bool fromDxf : {false, true}) {
    VdDbDatabase back(false);
    ASSERT_EQ(fromDxf ? back.readDxfText(dxf) : back.readDwgBytes(bytes.data(), bytes.size()), Vd_eOk);
    VdDbBlockTable *table = nullptr;
    ASSERT_EQ(vdbOpenObject(table, back.blockTableId(), VdOpenMode::kForRead), Vd_eOk);
    VdDbObjectId id;
    ASSERT_EQ(table->getAt(u"BODY", id), Vd_eOk);
    table->close();
    const std::vector<Facet> after = Facets(id);
    VdDbBlockTableRecord *model = nullptr;
    ASSERT_EQ(vdbOpenObject(model, back.modelSpaceId(), VdOpenMode::kForRead), Vd_eOk);
    const std::vector<VdDbObjectId> inModel = model->entities();
    model->close();
    ASSERT_EQ(inModel.size(), 1u);
    VdDbBlockReference *readBack = nullptr;
    ASSERT_EQ(vdbOpenObject(readBack, inModel[0], VdOpenMode::kForRead), Vd_eOk);
    const VdGePoint3d again = readBack->blockTransform().apply(VdGePoint3d(1e6, 2e6, 3e6));
    readBack->close();
    EXPECT_NEAR(again.x, probe.x, 1e-3) << fromDxf;
    EXPECT_NEAR(again.y, probe.y, 1e-3) << fromDxf;
    EXPECT_NEAR(again.z, probe.z, 1e-3) << fromDxf;
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
      for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(after[i][k].x, before[i][k].x, 1e-6);
        EXPECT_NEAR(after[i][k].y, before[i][k].y, 1e-6);
        EXPECT_NEAR(after[i][k].z, before[i][k].z, 1e-6);
      }
    ForEachEntity(id, [&](VdDbEntity *e) {
      if (auto *c = VdDbCircle::cast(e)) {
        EXPECT_NEAR(c->center().x, 5e8, 1e-6);
        EXPECT_NEAR(c->center().y, 2e6, 1e-6);
        EXPECT_NEAR(c->center().z, -3e6, 1e-6);
        EXPECT_EQ(c->normal(), VdGeVector3d(0, 1, 0));
      }
      if (auto *t = VdDbText::cast(e)) {
        EXPECT_EQ(t->normal(), VdGeVector3d(0, -1, 0));
        EXPECT_NEAR(t->measuredWidth(), 4 * 5e5 * 0.7, 1e-6);
      }
    });
  }
}

// ---- paths, frames and references -------------------------------------------------------------------

// A path of units box bodies (12 m x 2.5 m by default, datum at the front, x rearwards), each with one
// front axle of two wheels (track 2 m, tyre 1 m x 0.3 m) 2 m behind its datum; points made by Point.
class AnimatedPathTest : public Animate3DTest {
 protected:
  void SetUp() override {
    Animate3DTest::SetUp();
    gWheelCalls = 0;
    GVSlot(block(), 7664) = reinterpret_cast<void *>(&FakeWheelInfo);
    GVSlot(block(), 7848) = reinterpret_cast<void *>(&FakeSlopes);
    settings_ = std::make_unique<DrawingSettings>();
    std::memset(static_cast<void *>(settings_.get()), 0, sizeof(DrawingSettings));
    settings_->Animation3DBlocks = 2;
    settings_->DwgDatabase = database_.get();
  }
  void TearDown() override {
    if (animated_) {
      _impDrop3dAnimatedPath(animated_.get(), 1);
      VrxTestReleaseList(animated_->ChangedLayers.Head, nullptr, nullptr, 0);
    }
    VrxTestReleaseList(settings_->AnimationChangedLayers.Head, nullptr, nullptr, 0);
    for (PathPoint *p : points_) std::free(p);
    std::free(section_);
    std::free(vehicle_);
    Animate3DTest::TearDown();
  }
  void DropPath() {
    std::free(section_);
    std::free(vehicle_);
    section_ = nullptr;
    vehicle_ = nullptr;
    animated_.reset();
  }
  void MakePath(int32_t units, int32_t unitType = -3, double length = 12e6) {
    vehicle_ = static_cast<SpineVehicle *>(std::calloc(1, size_t(SpineVehicleSize(units))));
    vehicle_->NumberOfSpines = units;
    vehicle_->DBUToDUFactor = 1.0;
    vehicle_->SteeredSpineUnit = 0;
    for (int32_t u = 0; u < units; ++u) {
      SpineUnit &unit = SpineVehicleUnits(vehicle_)[u];
      unit.UnitType = unitType;
      unit.BodyMinX = 0.0;
      unit.BodyMaxX = length;
      unit.BodyMinY = -1.25e6;
      unit.BodyMaxY = 1.25e6;
      unit.TotalAxlesFront = 1;
      SpineAxle &axle = unit.FrontAxles[1];  // axle tables count from 1
      axle.Offset = sPoint{2e6, 0, 0};
      axle.Type = -1;
      axle.Track = 2e6;
      axle.TotalWheels = 2;
      axle.TyreDiameter = 1e6;
      axle.TyreWidth = 0.3e6;
    }
    path_ = std::make_unique<PathHeader>();
    std::memset(static_cast<void *>(path_.get()), 0, sizeof(PathHeader));
    path_->SpineVehicle = vehicle_;
    path_->HostData.Settings = settings_.get();
    section_ = static_cast<PathSection *>(std::calloc(1, sizeof(PathSection)));
    AddToLList(section_, &path_->Sections);
    animated_ = std::make_unique<AnimationPath>();
    std::memset(static_cast<void *>(animated_.get()), 0, sizeof(AnimationPath));
    animated_->Path = path_.get();
  }
  // A point with unit u at origin + u * 13 m back along heading h (the unit's Angle points rearwards).
  PathPoint *Point(sPoint origin, double heading, double slope = 0, double tilt = 0, double elevation = 0) {
    const int32_t units = vehicle_->NumberOfSpines;
    auto *p = static_cast<PathPoint *>(std::calloc(1, size_t(PathPointSize(units))));
    points_.push_back(p);
    for (int32_t u = 0; u <= units; ++u) {
      UnitLocation &l = PathPointUnits(p)[u];
      l.Point = sPoint{origin.x - 13e6 * u * std::cos(heading), origin.y - 13e6 * u * std::sin(heading), 0};
      l.Angle = heading + kPi;
      l.Slope = slope;
      l.Tilt = tilt;
      l.Elevation = elevation;
    }
    return p;
  }
  // The engine's wheel service as the test sees it: the pivot at the axle offset, the wheel centre half
  // the track to the side (wheel 1 left, 2 right), in the unit's frame and in the drawing.
  static int32_t FakeWheelInfo(PathPoint *point, SpineVehicle *vehicle, const SpineAxle *axle, int32_t unitIndex,
                               int32_t, int32_t, int32_t wheel, double *angle, sPoint *points, PathHeader *, int32_t) {
    ++gWheelCalls;
    const UnitLocation &l = PathPointUnits(point)[unitIndex];
    const double side = wheel == 1 ? -axle->Track / 2 : axle->Track / 2;
    points[0] = axle->Offset;
    points[1] = sPoint{0, side, 0};
    const double c = std::cos(l.Angle), s = std::sin(l.Angle);
    auto drawing = [&](double x, double y) { return sPoint{l.Point.x + c * x - s * y, l.Point.y + s * x + c * y, 0}; };
    points[2] = drawing(axle->Offset.x, 0);
    points[3] = drawing(axle->Offset.x, side);
    *angle = 0.0;
    (void)vehicle;
    return 1;
  }
  static int32_t FakeSlopes(PathHeader *, bool, PathPoint *) { return 1; }
  static inline int32_t gWheelCalls = 0;

  std::vector<InsertedAnimationObjectData *> Objects() {
    std::vector<InsertedAnimationObjectData *> out;
    for (auto *o = static_cast<InsertedAnimationObjectData *>(animated_->InsertedObjects.Head); o; o = NextRecord(o))
      out.push_back(o);
    return out;
  }
  VdGeMatrix3d TransformOf(const VdDbObjectId &id) {
    VdDbBlockReference *r = nullptr;
    EXPECT_EQ(vdbOpenObject(r, id, VdOpenMode::kForRead), Vd_eOk);
    const VdGeMatrix3d m = r ? r->blockTransform() : VdGeMatrix3d();
    if (r) r->close();
    return m;
  }
  void Frame(PathPoint *point, int32_t recording = 0, int32_t hide = 0) {
    animated_->CurrentPoint = point;
    ASSERT_EQ(_impStartAnimationFrame(), 1);
    ASSERT_EQ(_impDrawOrMove3dAnimatedPath(animated_.get(), recording, hide), 1);
    ASSERT_EQ(_impFinishAnimationFrame(nullptr, 0), 1);
  }

  std::unique_ptr<DrawingSettings> settings_;
  SpineVehicle *vehicle_ = nullptr;
  std::unique_ptr<PathHeader> path_;
  PathSection *section_ = nullptr;
  std::unique_ptr<AnimationPath> animated_;
  std::vector<PathPoint *> points_;
};

// The test's own placement of a point of a block: scale, then turn about x by tilt, about y by slope,
// about z by heading, then move (the body's order); a wheel turns about x by tilt, then y by roll,
// then z, as Rz * Rx * Ry.
Vec Place(const Vec &q, double rx, double ry, double rz, const Vec &at, bool wheel) {
  auto aboutX = [](Vec v, double a) { return Vec{v.x, std::cos(a) * v.y - std::sin(a) * v.z, std::sin(a) * v.y + std::cos(a) * v.z}; };
  auto aboutY = [](Vec v, double a) { return Vec{std::cos(a) * v.x + std::sin(a) * v.z, v.y, -std::sin(a) * v.x + std::cos(a) * v.z}; };
  auto aboutZ = [](Vec v, double a) { return Vec{std::cos(a) * v.x - std::sin(a) * v.y, std::sin(a) * v.x + std::cos(a) * v.y, v.z}; };
  const Vec turned = wheel ? aboutZ(aboutX(aboutY(q, ry), rx), rz) : aboutZ(aboutY(aboutX(q, rx), ry), rz);
  return {turned.x + at.x, turned.y + at.y, turned.z + at.z};
}

TEST_F(AnimatedPathTest, FramesAreOneTransactionEachWithFlushingHeldBackInside) {
  VdTransactionManager *manager = vdTransactionManager();
  ASSERT_NE(manager, nullptr);
  const int32_t flushes = manager->flushCount();
  ASSERT_EQ(_impStartAnimationFrame(), 1);
  EXPECT_EQ(manager->numActiveTransactions(), 1);
  EXPECT_FALSE(manager->graphicsFlushEnabled());
  manager->flushGraphics();
  EXPECT_EQ(manager->flushCount(), flushes) << "held back inside the frame";
  ASSERT_EQ(_impFinishAnimationFrame(nullptr, 1), 1);
  EXPECT_EQ(manager->numActiveTransactions(), 0);
  EXPECT_TRUE(manager->graphicsFlushEnabled());
  EXPECT_EQ(manager->flushCount(), flushes + 1);
}

TEST_F(AnimatedPathTest, TheFirstFrameMakesOneReferencePerUnitAndWheelLaterFramesMoveThem) {
  MakePath(2);
  Frame(Point({5e8, -3e8, 0}, 0.3));
  std::vector<InsertedAnimationObjectData *> objects = Objects();
  ASSERT_EQ(objects.size(), 6u);  // per unit: two wheels, then the body
  std::vector<VdDbObjectId> ids;
  for (auto *o : objects) ids.push_back(o->BlockReference);
  VdDbBlockTableRecord *space = nullptr;
  ASSERT_EQ(vdbOpenObject(space, database_->modelSpaceId(), VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(space->entities().size(), 6u);
  space->close();
  Frame(Point({5.01e8, -3e8, 0}, 0.31));
  objects = Objects();
  ASSERT_EQ(objects.size(), 6u);
  for (size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(objects[i]->BlockReference, ids[i]) << "moved, not made again";
  // The wheel block scales its extents to the tyre: built at the tyre's size, so 1.
  VdDbBlockReference *wheel = nullptr;
  ASSERT_EQ(vdbOpenObject(wheel, ids[0], VdOpenMode::kForRead), Vd_eOk);
  EXPECT_NEAR(wheel->scaleFactors().x, 1.0, 1e-12);
  EXPECT_NEAR(wheel->scaleFactors().y, 1.0, 1e-12);
  wheel->close();
  // A change of the blocks setting rebuilds every reference.
  settings_->Animation3DBlocks = 1;
  Frame(Point({5.02e8, -3e8, 0}, 0.32));
  objects = Objects();
  ASSERT_EQ(objects.size(), 6u);
  for (size_t i = 0; i < objects.size(); ++i) EXPECT_NE(objects[i]->BlockReference, ids[i]);
  // A driver's-eye frame leaves the steered unit out, unless bit 128 asks for it this frame.
  Frame(Point({5.03e8, -3e8, 0}, 0.33), 0, 1);
  EXPECT_EQ(Objects().size(), 3u);
  animated_->AnimationFlags |= 128;
  Frame(Point({5.04e8, -3e8, 0}, 0.34), 0, 1);
  EXPECT_EQ(Objects().size(), 6u);
  EXPECT_EQ(animated_->AnimationFlags & 128, 0);
  // Without a current point the references go.
  Frame(nullptr);
  EXPECT_TRUE(Objects().empty());
}

TEST_F(AnimatedPathTest, BodiesAndWheelsArePlacedAsTheUnitsSlopeTiltAndHeadingCompose) {
  MakePath(1);
  std::mt19937_64 random(4);
  std::uniform_real_distribution<double> angle(-kPi, kPi), small(-0.2, 0.2), far(-4e10, 4e10);
  for (int32_t k = 0; k < 40; ++k) {
    const double heading = k < 4 ? k * kPi / 2 : angle(random);  // due east, north, west and south first
    const double slope = small(random), tilt = small(random), elevation = far(random) / 1e3;
    const sPoint origin{far(random), far(random), 0};
    Frame(Point(origin, heading, slope, tilt, elevation));
    for (InsertedAnimationObjectData *o : Objects()) {
      const VdGeMatrix3d m = TransformOf(o->BlockReference);
      const double a = heading + kPi + (o->Flipped ? kPi : 0);
      Vec at{origin.x, origin.y, elevation};
      double rx = tilt, ry = slope;
      if (o->Axle) {
        // The wheel centre: 2 m back and half the track aside, half the tyre up; no ground under it.
        const double side = o->WheelNumber == 1 ? -1e6 : 1e6, c = std::cos(heading + kPi), s = std::sin(heading + kPi);
        at = {origin.x + c * 2e6 - s * side, origin.y + s * 2e6 + c * side, 0.5e6};
        rx = o->Flipped ? -tilt : tilt;
        ry = o->RollAngle;
      }
      for (const Vec &q : {Vec{1e6, 0, 0}, Vec{0, 1e6, 0}, Vec{0, 0, 1e6}, Vec{3e6, -1e6, 2e6}}) {
        const Vec expected = Place(q, rx, ry, a, at, o->Axle != nullptr);
        const VdGePoint3d got = m.apply(VdGePoint3d(q.x, q.y, q.z));
        EXPECT_NEAR(got.x, expected.x, 1e-3) << k;
        EXPECT_NEAR(got.y, expected.y, 1e-3) << k;
        EXPECT_NEAR(got.z, expected.z, 1e-3) << k;
      }
    }
    _impDrop3dAnimatedPath(animated_.get(), 0);
  }
}

TEST_F(AnimatedPathTest, AWheelRollsTwoPiPerCircumferenceAndTheOtherWayReversing) {
  MakePath(1);
  const double circumference = kPi * 1e6;
  for (int32_t direction : {0, 1}) {
    section_->Direction = direction;
    Frame(Point({7e9, 7e9, 0}, 1.1));
    Frame(Point({7e9 + circumference * std::cos(1.1), 7e9 + circumference * std::sin(1.1), 0}, 1.1));
    for (InsertedAnimationObjectData *o : Objects()) {
      if (!o->Axle) continue;
      const double sign = (o->Flipped ? 1 : -1) * (direction == 1 ? -1 : 1);
      EXPECT_NEAR(o->RollAngle, sign * 2 * kPi, 1e-9) << o->WheelNumber;
    }
    _impDrop3dAnimatedPath(animated_.get(), 0);
  }
  const std::vector<double> micrometres = {BlockUnitMicrometres(2), BlockUnitMicrometres(0), BlockUnitMicrometres(6),
                                           BlockUnitMicrometres(20)};
  EXPECT_EQ(micrometres, (std::vector<double>{304800.0, 1000.0, 1000000.0, 1000.0}));
}

TEST_F(AnimatedPathTest, SideTextsGoOnLongBusesAndTramsOnly) {
  struct Case {
    int32_t kind;
    double length;
    std::u16string text;
    size_t texts;
  };
  for (const Case &c : {Case{-9, 12e6, u"CITY", 2}, Case{-18, 12e6, u"CITY", 2}, Case{-9, 7e6, u"CITY", 0},
                        Case{-3, 12e6, u"CITY", 0}, Case{-9, 12e6, std::u16string(40, u'W'), 2}}) {
    MakePath(1, c.kind, c.length);
    Cad3dObjectData target = NewTarget(WFormatString(u"T%d", int32_t(blocks_.size())).c_str());
    ASSERT_EQ(AddTextToBodySide(c.text.c_str(), path_.get(), 0, &target, 0xFFFFFF), 1);
    target.Block->close();
    std::vector<VdDbText *> texts;
    std::vector<VdGeVector3d> normals;
    std::vector<double> heights, widths;
    ForEachEntity(blocks_.back(), [&](VdDbEntity *e) {
      if (auto *t = VdDbText::cast(e)) {
        normals.push_back(t->normal());
        heights.push_back(t->height());
        widths.push_back(t->measuredWidth());
      }
    });
    ASSERT_EQ(normals.size(), c.texts) << c.kind << " " << c.length;
    if (!c.texts) {
      DropPath();
      continue;
    }
    EXPECT_EQ(normals[0], VdGeVector3d(0, 1, 0));
    EXPECT_EQ(normals[1], VdGeVector3d(0, -1, 0));
    const double h = 600000.0, wide = double(c.text.size()) * h * 0.7;
    EXPECT_DOUBLE_EQ(heights[0], wide > c.length ? c.length / (wide + 1.0) * h : h);
    EXPECT_LE(widths[0], c.length);
    DropPath();
  }
}

TEST_F(AnimatedPathTest, LayersAreSwitchedOffForTheAnimationAndPutBack) {
  MakePath(1);
  // The animation layer's name loses the characters a layer name cannot hold.
  EXPECT_EQ(AnimationLayerNameOf(u"`,:;=?*<>/\\|'\""), u"0");
  EXPECT_EQ(AnimationLayerNameOf(u"Anim:3D?"), u"Anim3D");
  // The path's entity on its layer, and a layer already off.
  VdDbLayerTable *table = nullptr;
  ASSERT_EQ(vdbOpenObject(table, database_->layerTableId(), VdOpenMode::kForWrite), Vd_eOk);
  VdDbObjectId pathLayer, offLayer, animLayer;
  for (auto [name, off, id] : {std::tuple{u"PATH", false, &pathLayer}, std::tuple{u"GONE", true, &offLayer},
                               std::tuple{u"ANIM", false, &animLayer}}) {
    auto *layer = new VdDbLayerTableRecord();
    layer->setName(name);
    ASSERT_EQ(table->add(*id, layer), Vd_eOk);
    layer->setIsOff(off);
    if (std::u16string(name) == u"ANIM") layer->setIsLocked(true), layer->setIsFrozen(true);
    layer->close();
  }
  table->close();
  auto entityOn = [&](const VdDbObjectId &layer) {
    auto *line = new VdDbLine(VdGePoint3d(), VdGePoint3d(1, 1, 0));
    line->setDatabaseDefaults(database_.get());
    line->setLayer(layer);
    VdDbBlockTableRecord *space = nullptr;
    EXPECT_EQ(vdbOpenObject(space, database_->modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
    VdDbObjectId id;
    space->appendVdDbEntity(id, line);
    line->close();
    space->close();
    return id;
  };
  auto isOff = [&](const VdDbObjectId &id) {
    VdDbLayerTableRecord *layer = nullptr;
    EXPECT_EQ(vdbOpenObject(layer, id, VdOpenMode::kForRead), Vd_eOk);
    const bool off = layer->isOff();
    layer->close();
    return off;
  };
  // The animation layer exists, frozen and locked: forced usable, recorded, and put back.
  WStrCpy(settings_->AnimationLayerName, kDrawingSettingsLayerNameChars, u"AN\"IM");
  ASSERT_EQ(_impCreateRestoreAnimationLayer(settings_.get(), 1), 1);
  EXPECT_EQ(AnimationLayer(), animLayer);
  ASSERT_NE(settings_->AnimationChangedLayers.Head, nullptr);
  for (const VdDbObjectId &layer : {pathLayer, offLayer}) {
    SetCADObjectIdfromObjectId(&path_->HostData.HostEntityID, entityOn(layer));
    animated_->ChangedLayers = LinkedList{};
    ASSERT_EQ(_impHideAnimatedPathLayers(animated_.get()), 1);
    EXPECT_TRUE(isOff(layer));
    EXPECT_EQ(animated_->ChangedLayers.Head != nullptr, layer == pathLayer) << "a layer already off is not recorded";
    ASSERT_EQ(_impRestoreAnimatedPathLayers(animated_.get()), 1);
    EXPECT_EQ(isOff(layer), layer == offLayer);
  }
  // The animation layer itself is never switched off for a path.
  SetCADObjectIdfromObjectId(&path_->HostData.HostEntityID, entityOn(animLayer));
  ASSERT_EQ(_impHideAnimatedPathLayers(animated_.get()), 1);
  EXPECT_FALSE(isOff(animLayer));
  ASSERT_EQ(_impCreateRestoreAnimationLayer(settings_.get(), 0), 1);
  EXPECT_TRUE(AnimationLayer().isNull());
  VdDbLayerTableRecord *anim = nullptr;
  ASSERT_EQ(vdbOpenObject(anim, animLayer, VdOpenMode::kForRead), Vd_eOk);
  EXPECT_TRUE(anim->isLocked());
  EXPECT_TRUE(anim->isFrozen());
  anim->close();
  // A missing animation layer is made: "0" exists already, a new name is added.
  WStrCpy(settings_->AnimationLayerName, kDrawingSettingsLayerNameChars, u"<NEW>");
  ASSERT_EQ(_impCreateRestoreAnimationLayer(settings_.get(), 1), 1);
  EXPECT_EQ(vdbRecordName(AnimationLayer()), u"NEW");
  ASSERT_EQ(_impCreateRestoreAnimationLayer(settings_.get(), 0), 1);
}

}  // namespace

// ---- the body of a unit from its shapes -------------------------------------------------------------

// The engine's services as far as the body needs them: the unit's shape groups (a plan "Body" group
// unless asked otherwise, a side "Elevation" group, a "Detailed Body" group), each group's outline drawn
// as a box: plan 12 m x 2.5 m, side 0.5 m to 3.5 m, details a line across the top and along the side.
struct BodyServices {
  static inline std::vector<int32_t> groupTypes;
  static inline std::vector<std::unique_ptr<ShapeGroup>> groups;
  static inline std::vector<std::unique_ptr<ObjectMapEntry>> entries;
  static inline std::vector<int32_t> kindsDrawn;
  static inline ObjectMapEntry unitEntry{};

  static ObjectMapEntry *UnitEntry(LibraryFileDetails *, SpineUnit *) { return &unitEntry; }
  static ObjectMapEntry *NextChild(LibraryFileDetails *, void *, int32_t, int32_t, ObjectMapEntry *previous) {
    if (entries.size() != groupTypes.size()) {
      entries.clear();
      groups.clear();
      for (int32_t type : groupTypes) {
        groups.push_back(std::make_unique<ShapeGroup>());
        std::memset(static_cast<void *>(groups.back().get()), 0, sizeof(ShapeGroup));
        groups.back()->General.TypeID = type;
        entries.push_back(std::make_unique<ObjectMapEntry>());
        std::memset(static_cast<void *>(entries.back().get()), 0, sizeof(ObjectMapEntry));
        entries.back()->Object = groups.back().get();
      }
    }
    size_t next = 0;
    if (previous)
      for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].get() == previous) next = i + 1;
    return next < entries.size() ? entries[next].get() : nullptr;
  }
  // The outline record stands for the kind and the first group's type it was asked for.
  static int32_t Outline(PathHeader *, SubReport_Header *, ShapeOutlineExtents *, int32_t, int32_t, int32_t, int32_t kind,
                         int32_t, ObjectMapEntry *const *g, const char16_t *, ShapeOutlines **out) {
    // Without groups the side elevation is the unit category's built-in one: drawn here as the side box.
    const int32_t type = g[0] ? static_cast<ShapeGroup *>(g[0]->Object)->General.TypeID : -4;
    *out = reinterpret_cast<ShapeOutlines *>(new int32_t[2]{kind, type});
    return 1;
  }
  static int32_t Release(ShapeOutlines **outlines) {
    delete[] reinterpret_cast<int32_t *>(*outlines);
    *outlines = nullptr;
    return 1;
  }
  static int32_t Draw(DoFuncData *context, ShapeOutlines *outlines, PathPoint *, int32_t, double *) {
    const int32_t kind = reinterpret_cast<int32_t *>(outlines)[0], type = reinterpret_cast<int32_t *>(outlines)[1];
    kindsDrawn.push_back(kind * 100 + type);
    std::vector<sPoint> shape;
    bool closed = true;
    if (type == -2) shape = {{0, -1.25e6, 0}, {12e6, -1.25e6, 0}, {12e6, 1.25e6, 0}, {0, 1.25e6, 0}};
    if (type == -4) shape = {{0, 0.5e6, 0}, {12e6, 0.5e6, 0}, {12e6, 3.5e6, 0}, {0, 3.5e6, 0}};
    if (type == -13) shape = {{1e6, -1e6, 0}, {11e6, 1e6, 0}}, closed = false;
    context->UnitNumber = 1;
    DrawPolylineInto(context, shape, closed);
    return 1;
  }
  // The engine's memory, counting the records alive.
  static inline int32_t alive = 0;
  static void *AllocateRecord(int16_t id, int32_t size, const char *file, int32_t line) {
    ++alive;
    return VrxTestAllocate(id, size, file, line);
  }
  static int32_t ReleaseRecord(void *record, const char *file, int32_t line) {
    --alive;
    return VrxTestRelease(record, file, line);
  }
};

TEST_F(AnimatedPathTest, AUnitsBodyIsBuiltFromItsPlanAndSideShapes) {
  GVSlot(block(), 7512) = reinterpret_cast<void *>(&BodyServices::UnitEntry);
  GVSlot(block(), 8464) = reinterpret_cast<void *>(&BodyServices::NextChild);
  GVSlot(block(), 7128) = reinterpret_cast<void *>(&BodyServices::Outline);
  GVSlot(block(), 7120) = reinterpret_cast<void *>(&BodyServices::Draw);
  GVSlot(block(), 6144) = reinterpret_cast<void *>(&BodyServices::Release);
  GVSlot(block(), 40) = reinterpret_cast<void *>(&BodyServices::AllocateRecord);
  GVSlot(block(), 48) = reinterpret_cast<void *>(&BodyServices::ReleaseRecord);
  struct Case {
    std::vector<int32_t> groups;
    int32_t result;
    std::vector<int32_t> drawn;  // kind x 100 + group type
  };
  for (const Case &c : {Case{{-2, -4, -13}, 1, {-802, -3904, -813, -3904}}, Case{{-13, -4}, 1, {-813, -3904, -3904}},
                        Case{{-4}, -13, {}}, Case{{-2}, 1, {-802, -3904}}}) {
    MakePath(1);
    LibraryFileDetails *library = reinterpret_cast<LibraryFileDetails *>(&BodyServices::unitEntry);
    path_->VehicleData = library;
    BodyServices::groupTypes = c.groups;
    BodyServices::entries.clear();
    BodyServices::kindsDrawn.clear();
    Cad3dObjectData target = NewTarget(WFormatString(u"B%d", int32_t(blocks_.size())).c_str());
    double length = -1;
    EXPECT_EQ(Caluclate3DBody(&target, path_.get(), 0x00C0FF, 0x006080, 1, &length), c.result);
    target.Block->close();
    EXPECT_EQ(BodyServices::kindsDrawn, c.drawn);
    if (c.result == 1) {
      EXPECT_EQ(length, 12e6);
      int32_t meshes = 0, faces = 0;
      const std::vector<Facet> facets = Facets(blocks_.back(), &meshes, &faces);
      EXPECT_EQ(meshes, 1);
      if (c.groups.front() == -2) ExpectClosedOutward(facets, {6e6, 0, 2e6}, 12e6);
      int32_t details = 0;
      ForEachEntity(blocks_.back(), [&](VdDbEntity *e) { details += VdDb3dPolyline::cast(e) ? 1 : 0; });
      const bool side = std::find(c.groups.begin(), c.groups.end(), -4) != c.groups.end();
      const bool top = c.groups.front() == -2 && std::find(c.groups.begin(), c.groups.end(), -13) != c.groups.end();
      EXPECT_EQ(details, (top ? 1 : 0) + (side ? 2 : 0)) << "the top detail only when the width came from Body";
    }
    DropPath();
  }
  // Rebuilding a body a thousand times leaves no engine memory behind: the points the shapes are drawn at
  // are given back.
  MakePath(1);
  path_->VehicleData = reinterpret_cast<LibraryFileDetails *>(&BodyServices::unitEntry);
  BodyServices::groupTypes = {-2, -4, -13};
  BodyServices::entries.clear();
  Cad3dObjectData target = NewTarget(u"REBUILT");
  const int32_t before = BodyServices::alive;
  for (int32_t i = 0; i < 1000; ++i) {
    double length = 0.0;
    ASSERT_EQ(Caluclate3DBody(&target, path_.get(), 0x00C0FF, 0x006080, 1, &length), 1);
  }
  EXPECT_EQ(BodyServices::alive, before);
  target.Block->close();
  DropPath();
  BodyServices::entries.clear();
  BodyServices::groups.clear();
}

// ---- the animation player of the user-interface stand-in -----------------------------------------------------

namespace {

// Which point of the path each frame's draw was given (index in the path's points, -1 none).
std::vector<int32_t> gShownPoints;
std::vector<PathPoint *> gPlayerPoints;
int32_t RecordingDrawOrMove(AnimationPath *animated, int32_t recording, int32_t hide) {
  const auto at = std::find(gPlayerPoints.begin(), gPlayerPoints.end(), animated->CurrentPoint);
  gShownPoints.push_back(at == gPlayerPoints.end() ? -1 : int32_t(at - gPlayerPoints.begin()));
  return _impDrawOrMove3dAnimatedPath(animated, recording, hide);
}
int32_t FreeRecord(void *record, const char *, int32_t) {
  std::free(record);
  return 1;
}

TEST_F(AnimatedPathTest, TheStandInsPlayerShowsItsFramesAtEvenlySpreadPointsAndKeepsOrPutsBack) {
  HMODULE ui = LoadLibraryW((Utf8ToUtf16(OSTR_BIN_DIR) + u"/UI.dll").c_str());
  ASSERT_NE(ui, nullptr) << PlatformLastLoadError();
  typedef int32_t (*InitFn)(int32_t, int32_t, int32_t, GlobalVariables *);
  auto init = reinterpret_cast<InitFn>(GetProcAddress(ui, "InitialisePNModule"));
  ASSERT_NE(init, nullptr);
  ASSERT_EQ(init(kSystemSize, kInterfaceVersion, kBlockCheckValue, block()), 1);
  GVSlot(block(), 48) = reinterpret_cast<void *>(&FreeRecord);
  GVSlot(block(), 3976) = reinterpret_cast<void *>(&_impDrop3dAnimatedPath);
  GVSlot(block(), 3984) = reinterpret_cast<void *>(&RecordingDrawOrMove);
  GVSlot(block(), 4032) = reinterpret_cast<void *>(&_impHideAnimatedPathLayers);
  GVSlot(block(), 4040) = reinterpret_cast<void *>(&_impRestoreAnimatedPathLayers);
  GVSlot(block(), 4072) = reinterpret_cast<void *>(&_impStartAnimationFrame);
  GVSlot(block(), 4080) = reinterpret_cast<void *>(&_impFinishAnimationFrame);
  GVSlot(block(), 4128) = reinterpret_cast<void *>(&_impCreateRestoreAnimationLayer);
  typedef int32_t (*PlayFn)(PathHeader *const *, int32_t);
  auto play = reinterpret_cast<PlayFn>(GVSlot(block(), UISLOT_ShowAnimationDialog));
  ASSERT_NE(play, nullptr);
  WStrCpy(settings_->AnimationLayerName, kDrawingSettingsLayerNameChars, u"Animation");

  // Two units on five points; the chassis sub-report's colour becomes the wheels' colour.
  MakePath(2);
  gPlayerPoints.clear();
  for (int32_t i = 0; i < 5; ++i) {
    gPlayerPoints.push_back(Point({3e9 + 4e6 * i, -2e9, 0}, 0.0));
    AddToLList(gPlayerPoints.back(), &path_->Points);
  }
  auto *report = static_cast<MainReport *>(std::calloc(1, sizeof(MainReport)));
  auto *chassis = static_cast<SubReport_Header *>(std::calloc(1, sizeof(SubReport_Header)));
  chassis->Header.StructID = STRUCTID_SubReport_Chassis;
  chassis->DiscreteOutlineAttributes.Attribute[0].Colour = 0x123456;
  AddToLList(chassis, &report->SubReports);
  AddToLList(report, &path_->MainReports);

  auto modelSpaceReferences = [&] {
    VdDbBlockTableRecord *space = nullptr;
    EXPECT_EQ(vdbOpenObject(space, database_->modelSpaceId(), VdOpenMode::kForRead), Vd_eOk);
    std::vector<VdDbObjectId> references;
    for (const VdDbObjectId &id : space->entities()) {
      VdDbBlockReference *r = nullptr;
      if (vdbOpenObject(r, id, VdOpenMode::kForRead) != Vd_eOk) continue;
      references.push_back(id);
      r->close();
    }
    space->close();
    return references;
  };
  struct Case {
    const char16_t *line;  // null: no script line
    int32_t frames, keep;
  };
  std::deque<std::u16string> &lines = vdPromptAnswers();
  PathHeader *paths[] = {nullptr, path_.get()};
  for (const Case &c : {Case{nullptr, 12, 0}, Case{u"@ShowAnimationDialog frames=4 keep=1", 4, 1},
                        Case{u"@ShowAnimationDialog keep=1 frames=1", 1, 1},
                        Case{u"@ShowAnimationDialog frames=0 keep=2", 12, 0}, Case{u"@ShowAnimationDialog frames=7", 7, 0}}) {
    lines.clear();
    if (c.line) lines.push_back(c.line);
    gShownPoints.clear();
    ASSERT_EQ(play(paths, 2), 1) << (c.line ? Utf16ToUtf8(c.line) : "");
    EXPECT_TRUE(lines.empty());
    // Frame f shows point round(f (count - 1) / (frames - 1)); one frame shows the last.
    std::vector<int32_t> expected;
    for (int32_t f = 0; f < c.frames; ++f)
      expected.push_back(c.frames == 1 ? 4 : int32_t(std::lround(f * 4.0 / (c.frames - 1))));
    EXPECT_EQ(gShownPoints, expected) << c.frames;
    const std::vector<VdDbObjectId> kept = modelSpaceReferences();
    EXPECT_EQ(kept.size(), c.keep ? 6u : 0u) << "per unit two wheels and the body, kept or dropped";
    EXPECT_EQ(AnimationLayer().isNull(), c.keep == 0) << "the animation layer is kept with the vehicle";
    if (!c.keep) continue;
    // The kept vehicle stands at the last point: the first unit's body at its location, on the
    // animation layer; its wheels take the chassis colour.
    int32_t faces = 0;
    for (const VdDbObjectId &id : kept) {
      VdDbBlockReference *r = nullptr;
      ASSERT_EQ(vdbOpenObject(r, id, VdOpenMode::kForWrite), Vd_eOk);
      EXPECT_EQ(r->layerId(), AnimationLayer());
      if (id == kept[2]) {  // the first unit's body, after its two wheels
        const sPoint &at = PathPointUnits(gPlayerPoints.back())[0].Point;
        EXPECT_NEAR(r->position().x, at.x, 1e-3);
        EXPECT_NEAR(r->position().y, at.y, 1e-3);
        EXPECT_NEAR(r->position().z, 0.0, 1e-3);
      }
      const VdDbObjectId blockId = r->blockTableRecord();
      r->erase();
      r->close();
      ForEachEntity(blockId, [&](VdDbEntity *e) {
        if (VdDbFace::cast(e) && e->color().isTrueColor && e->color().rgb == 0x123456u) ++faces;
      });
    }
    EXPECT_EQ(faces, 4 * 75) << "four wheels of 75 faces in the chassis colour";
    _impCreateRestoreAnimationLayer(settings_.get(), 0);
  }
  // No paths: nothing to play.
  gShownPoints.clear();
  EXPECT_EQ(play(paths, 1), 1);
  EXPECT_TRUE(gShownPoints.empty());
  path_->MainReports = LinkedList{};
  VrxTestReleaseList(report->SubReports.Head, nullptr, nullptr, 0);
  std::free(report);
  path_->Points = LinkedList{};
  FreeLibrary(ui);
}

}  // namespace
