/*
** The host's 3D entity kinds the animation makes: 3D faces (four corners, each edge visible or not) and
** simple polygon meshes (M rows of N vertices, each direction open or closed).
**
** Surprising on purpose:
** - A mesh shares the DXF name POLYLINE with the 2D and 3D polylines; its subclass marker
**   AcDbPolygonMesh tells it apart when a file is read.
** - Both draw as their plan view: a face its outline (visible edges only), a mesh every row and column
**   line.
*/
#pragma once
#include "platform/vendrak/VdDbObject.h"
#include "platform/vendrak/VdDwgFiler.h"
#include "platform/vendrak/VdDxfFiler.h"

#include <vector>

class VdDbFace : public VdDbEntity {
  VD_DECLARE_MEMBERS(VdDbFace);

 public:
  VdDbFace() = default;
  // Corners in order; every edge visible.
  VdDbFace(const VdGePoint3d &a, const VdGePoint3d &b, const VdGePoint3d &c, const VdGePoint3d &d)
      : corners_{a, b, c, d} {}
  bool subWorldDraw(VdGiWorldDraw *worldDraw) override;
  // Corner i (0..3); Vd_eInvalidIndex outside.
  VdStatus getVertexAt(int32_t i, VdGePoint3d &point) const;
  VdStatus setVertexAt(int32_t i, const VdGePoint3d &point);
  bool isEdgeVisibleAt(int32_t i) const { return i >= 0 && i < 4 && !(invisible_ & (1 << i)); }
  VdStatus makeEdgeInvisibleAt(int32_t i);
  VdStatus subTransformBy(const VdGeMatrix3d &m) override;
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 private:
  VdGePoint3d corners_[4];
  int16_t invisible_ = 0;  // bit i: edge from corner i to corner i + 1 hidden
};

// The host's simple mesh type (the only one the stand-in keeps).
enum class VdPolyMeshType : int16_t { kSimpleMesh = 0 };

class VdDbPolygonMesh : public VdDbEntity {
  VD_DECLARE_MEMBERS(VdDbPolygonMesh);

 public:
  VdDbPolygonMesh() = default;
  // vertices holds m rows of n vertices (row after row). Vd_eInvalidInput unless there are m x n of them
  // and m, n >= 2.
  VdStatus set(VdPolyMeshType type, int16_t m, int16_t n, const std::vector<VdGePoint3d> &vertices, bool closedInM,
               bool closedInN);
  bool subWorldDraw(VdGiWorldDraw *worldDraw) override;
  VdPolyMeshType polyMeshType() const { return type_; }
  int16_t mSize() const { return m_; }
  int16_t nSize() const { return n_; }
  bool isMClosed() const { return closedM_; }
  bool isNClosed() const { return closedN_; }
  const std::vector<VdGePoint3d> &vertices() const { return vertices_; }
  VdStatus subTransformBy(const VdGeMatrix3d &m) override;
  void subAddedToDatabase() override;
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 private:
  VdPolyMeshType type_ = VdPolyMeshType::kSimpleMesh;
  int16_t m_ = 0, n_ = 0;
  bool closedM_ = false, closedN_ = false;
  std::vector<VdGePoint3d> vertices_;
  std::vector<uint64_t> vertexHandles_;
  uint64_t seqendHandle_ = 0;
};
