/*
** The host's surface entity as the stand-in plays it: a triangle mesh, read from a small text form,
** onto which points and lines are projected along (0, 0, 1).
**
** The text form: "v X Y Z" a vertex, "f I J K" a triangle of vertices numbered from 1 in the order given,
** "#" a comment, blank lines ignored. At most 1,000,000 vertices and faces; coordinates finite; a face
** naming a missing vertex, a bad number or an unknown line refuses the whole text.
**
** Projection: a point over the mesh gives one VdDbPoint on it, a point beside it nothing; a line gives one
** VdDb3dPolyline per connected piece of the mesh it crosses, in order along the line from its start,
** each with a vertex wherever it crosses a triangle edge (the surface is flat on each triangle). Only
** the direction (0, 0, 1) (or its opposite) is supported. The caller owns the entities made.
*/
#pragma once
#include "platform/vendrak/VdDbEntities.h"

#include <array>
#include <string>
#include <vector>

class VdDbSurface : public VdDbEntity {
  VD_DECLARE_MEMBERS(VdDbSurface);

 public:
  static constexpr size_t kMaxCount = 1000000;

  // Vd_eOk, or Vd_eInvalidInput with error set (line number and what is wrong); the mesh then stays.
  VdStatus setMeshFromText(const std::string &text, std::u16string *error = nullptr);
  // The same from a file; Vd_eFileAccess when it does not read.
  VdStatus readMeshFile(const char16_t *path, std::u16string *error = nullptr);
  const std::vector<VdGePoint3d> &vertices() const { return vertices_; }
  const std::vector<std::array<int32_t, 3>> &faces() const { return faces_; }

  // See above. Vd_eOk (possibly nothing), Vd_eNotApplicable for another direction or another kind.
  VdStatus projectOnToSurface(const VdDbEntity *entity, const VdGeVector3d &direction,
                              std::vector<VdDbEntity *> *projected) const;
  // The height of the mesh at (x, y); false beside it.
  bool heightAt(double x, double y, double *z) const;

  bool subWorldDraw(VdGiWorldDraw *worldDraw) override;
  VdStatus subTransformBy(const VdGeMatrix3d &m) override;
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;

 private:
  std::vector<VdGePoint3d> vertices_;
  std::vector<std::array<int32_t, 3>> faces_;
};
