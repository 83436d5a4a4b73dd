/*
** The host's 3D entity kinds the animation makes: 3D faces (four corners, each edge visible or not) and
** simple polygon meshes (M rows of N vertices, each direction open or closed); and the 3D solids the
** sign posts are, as far as a frustum (a cylinder or cone about z) needs.
**
** Surprising on purpose:
** - A mesh shares the DXF name POLYLINE with the 2D and 3D polylines; its subclass marker
**   AcDbPolygonMesh tells it apart when a file is read.
** - Both draw as their plan view: a face its outline (visible edges only), a mesh every row and column
**   line. A solid draws the circles of its two ends.
** - A solid keeps its frustum and a transform, as the host's modeller keeps its body. DXF has no other
**   place for that than the modeller data lines (groups 1 and 3, each character c other than a blank
**   stored as 159 - c, as the host stores them from the 2004 format on): the stand-in writes one line
**   "ostr-frustum h r t" and a line of the transform's twelve upper entries, in that form.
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

class VdDb3dSolid : public VdDbEntity {
  VD_DECLARE_MEMBERS(VdDb3dSolid);

 public:
  VdDb3dSolid() = default;
  // The host's frustum: about the z axis, its base (xRadius) at z = -height / 2 and its top (topXRadius)
  // at z = +height / 2. Needs the solid open for write; Vd_eInvalidInput for a height or base radius not
  // above 0, a top radius below 0, or an elliptic base (yRadius other than xRadius).
  VdStatus createFrustum(double height, double xRadius, double yRadius, double topXRadius);
  double height() const { return height_; }
  double baseRadius() const { return radius_; }
  double topRadius() const { return topRadius_; }
  const VdGeMatrix3d &transform() const { return transform_; }
  bool subWorldDraw(VdGiWorldDraw *worldDraw) override;
  VdStatus subTransformBy(const VdGeMatrix3d &m) override;
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 private:
  double height_ = 0.0, radius_ = 0.0, topRadius_ = 0.0;
  VdGeMatrix3d transform_;
};
