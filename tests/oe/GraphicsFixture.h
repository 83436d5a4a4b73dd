// The fixture of the host-callback, surface and dimension tests: the test entity of EntityFixture.h in
// a drawing, drawing contexts that hand primitives to the host callbacks on the stand-in's recorded
// draws (or collect an explode's entities), and the plane surface z = 0.5 x + 2 over [0, 10] x [0, 10]
// as the entity's design surface.
#pragma once
#include "HOST/VRX/OE_Surfaces.h"
#include "clay/CLAY_REPORTS.h"
#include "platform/vendrak/VdDbSurface.h"
#include "platform/vendrak/VdGi.h"
#include "tests/oe/EntityFixture.h"

#include <memory>
#include <string>
#include <vector>

inline const char kPlaneMesh[] = "v 0 0 2\nv 10 0 7\nv 10 10 7\nv 0 10 2\nf 1 2 3\nf 1 3 4\n";
// Two squares of the plane z = 1 with a gap between x = 10 and x = 20.
inline const char kGapMesh[] =
    "v 0 0 1\nv 10 0 1\nv 10 10 1\nv 0 10 1\nf 1 2 3\nf 1 3 4\n"
    "v 20 0 1\nv 30 0 1\nv 30 10 1\nv 20 10 1\nf 5 6 7\nf 5 7 8\n";
inline double PlaneZ(double x) { return 0.5 * x + 2.0; }

class GraphicsTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    entity_ = AddTestEntity(&id_);
    record_ = entity_->GetEngineRecord();
    Fill(SLOT_GetGroundElevationAtPoint, _impGetGroundElevationAtPoint);
  }
  void TearDown() override {
    for (VdDbEntity *e : exploded_) delete e;
    exploded_.clear();
    DropsPLineVertexList(&polyline_);
    EntityTest::TearDown();
  }

  // A context drawing into recording_ through a viewport draw (a world draw when world is set).
  DoFuncData &Display(bool world = false) {
    draw_ = world ? std::make_unique<VdGiWorldDraw>(&recording_, database_.get())
                  : std::make_unique<VdGiViewportDraw>(&recording_, database_.get());
    drawData_ = {draw_.get(), entity_};
    return NewContext(world ? HostDoWorldDraw : HostDoViewportDraw, &drawData_);
  }
  // A context whose explode collects into exploded_.
  DoFuncData &Explode() {
    explodeData_ = {&exploded_, entity_, 0};
    DoFuncData &c = NewContext(HostDoExplode, &explodeData_);
    c.ExplodeMode = 1;
    return c;
  }
  DoFuncData &NewContext(DoFuncCallback callback, void *data) {
    context_ = DoFuncData{};
    context_.Callback = callback;
    context_.CallbackData = data;
    context_.EngineRecord = record_;
    context_.Attributes = &attributes_;
    return context_;
  }

  // The surface of mesh as a new host surface in model space, closed.
  VdDbObjectId AddSurface(const char *mesh) {
    auto *surface = new VdDbSurface();
    EXPECT_EQ(surface->setMeshFromText(mesh), Vd_eOk);
    VdDbObjectId id;
    EXPECT_TRUE(InsertObjectIntoDrawing(surface, &id));
    surface->close();
    return id;
  }
  // The entity laid on the plane: its design surface and surface bit 0.
  void LayOnPlane() {
    SetCADObjectIdfromObjectId(&record_->HostData.SurfaceCADObjectID, AddSurface(kPlaneMesh));
    record_->HostData.SurfaceFlags |= 1;
  }
  // The context's polyline from points.
  void SetPolyline(DoFuncData &c, const std::vector<sPoint> &points, int32_t closed = 0) {
    DropsPLineVertexList(&polyline_);
    for (const sPoint &p : points) polyline_.Add(&p, 0.0, 0, 0, nullptr);
    c.Kind = DOFUNC_Polyline;
    c.Polyline = &polyline_;
    c.Closed = closed;
  }

  VdDbObjectId id_;
  TestEntity *entity_ = nullptr;
  MelbrinCadEntity *record_ = nullptr;
  VdGiRecording recording_;
  std::unique_ptr<VdGiWorldDraw> draw_;
  DrawCallbackData drawData_{};
  ExplodeCallbackData explodeData_{};
  std::vector<VdDbEntity *> exploded_;
  EntityAttribDetails attributes_{};
  DoFuncData context_{};
  sPLine polyline_{};
};
