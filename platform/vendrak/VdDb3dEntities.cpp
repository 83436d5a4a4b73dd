/*
** The host's 3D faces and polygon meshes (see VdDb3dEntities.h).
*/
#include "platform/vendrak/VdDb3dEntities.h"

#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdGi.h"

VD_DEFINE_MEMBERS(VdDbFace, VdDbEntity, u"3DFACE")
VD_DEFINE_MEMBERS(VdDbPolygonMesh, VdDbEntity, u"POLYLINE")

namespace {

constexpr int16_t kMeshFlag = 16, kClosedInM = 1, kClosedInN = 32, kMeshVertexFlag = 64;
// The most vertices a mesh may hold (the host's 16-bit sizes).
constexpr int64_t kMostMeshVertices = int64_t(32767) * 32767;

}  // namespace

// ---- 3D face --------------------------------------------------------------------------------------

VdStatus VdDbFace::getVertexAt(int32_t i, VdGePoint3d &point) const {
  if (i < 0 || i > 3) return Vd_eInvalidInput;
  point = corners_[i];
  return Vd_eOk;
}

VdStatus VdDbFace::setVertexAt(int32_t i, const VdGePoint3d &point) {
  if (i < 0 || i > 3) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  corners_[i] = point;
  return Vd_eOk;
}

VdStatus VdDbFace::makeEdgeInvisibleAt(int32_t i) {
  if (i < 0 || i > 3) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  invisible_ = int16_t(invisible_ | (1 << i));
  return Vd_eOk;
}

VdStatus VdDbFace::subTransformBy(const VdGeMatrix3d &m) {
  for (VdGePoint3d &p : corners_) p = m.apply(p);
  return Vd_eOk;
}

bool VdDbFace::subWorldDraw(VdGiWorldDraw *wd) {
  for (int32_t i = 0; i < 4; ++i) {
    if (!isEdgeVisibleAt(i)) continue;
    const VdGePoint3d edge[2] = {corners_[i], corners_[(i + 1) % 4]};
    wd->geometry().polyline(2, edge);
  }
  return true;
}

VdStatus VdDbFace::dwgOutFields(VdDwgFiler *f) const {
  if (VdStatus s = VdDbEntity::dwgOutFields(f); s != Vd_eOk) return s;
  for (const VdGePoint3d &p : corners_) f->writePoint3d(u"Corner", p);
  f->writeInt16(u"InvisibleEdges", uint16_t(invisible_));
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbFace::dwgInFields(VdDwgFiler *f) {
  if (VdStatus s = VdDbEntity::dwgInFields(f); s != Vd_eOk) return s;
  for (VdGePoint3d &p : corners_) f->readPoint3d(u"Corner", &p);
  uint16_t invisible = 0;
  f->readInt16(u"InvisibleEdges", &invisible);
  invisible_ = int16_t(invisible & 15);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbFace::dxfOutFields(VdDxfFiler *f) const {
  if (VdStatus s = VdDbEntity::dxfOutFields(f); s != Vd_eOk) return s;
  f->writeString(100, u"AcDbFace");
  for (int32_t i = 0; i < 4; ++i) f->writePoint3d(10 + i, corners_[i]);
  f->writeInt16(70, invisible_);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbFace::dxfInFields(VdDxfFiler *f) {
  if (VdStatus s = VdDbEntity::dxfInFields(f); s != Vd_eOk) return s;
  if (!f->atSubclassData(u"AcDbFace")) return Vd_eWrongSubclass;
  for (int32_t i = 0; i < 4; ++i) f->readPoint3d(10 + i, &corners_[i]);
  int16_t invisible = 0;
  f->readInt16(70, &invisible);
  invisible_ = int16_t(invisible & 15);
  return VdFilerResult(f->filerStatus());
}

// ---- polygon mesh ---------------------------------------------------------------------------------

VdStatus VdDbPolygonMesh::set(VdPolyMeshType type, int16_t m, int16_t n, const std::vector<VdGePoint3d> &vertices,
                              bool closedInM, bool closedInN) {
  if (m < 2 || n < 2 || vertices.size() != size_t(m) * size_t(n)) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  type_ = type;
  m_ = m;
  n_ = n;
  closedM_ = closedInM;
  closedN_ = closedInN;
  vertices_ = vertices;
  vertexHandles_.assign(vertices_.size(), 0);
  if (database())
    for (uint64_t &h : vertexHandles_) h = database()->takeHandle();
  return Vd_eOk;
}

VdStatus VdDbPolygonMesh::subTransformBy(const VdGeMatrix3d &m) {
  for (VdGePoint3d &p : vertices_) p = m.apply(p);
  return Vd_eOk;
}

void VdDbPolygonMesh::subAddedToDatabase() {
  for (uint64_t &h : vertexHandles_)
    if (!h) h = database()->takeHandle();
  if (!seqendHandle_) seqendHandle_ = database()->takeHandle();
}

bool VdDbPolygonMesh::subWorldDraw(VdGiWorldDraw *wd) {
  std::vector<VdGePoint3d> line;
  for (int32_t i = 0; i < m_; ++i) {  // each row
    line.assign(vertices_.begin() + i * n_, vertices_.begin() + (i + 1) * n_);
    if (closedN_) line.push_back(line.front());
    wd->geometry().polyline(int32_t(line.size()), line.data());
  }
  for (int32_t j = 0; j < n_; ++j) {  // each column
    line.clear();
    for (int32_t i = 0; i < m_; ++i) line.push_back(vertices_[size_t(i) * n_ + j]);
    if (closedM_) line.push_back(line.front());
    wd->geometry().polyline(int32_t(line.size()), line.data());
  }
  return true;
}

VdStatus VdDbPolygonMesh::dwgOutFields(VdDwgFiler *f) const {
  if (VdStatus s = VdDbEntity::dwgOutFields(f); s != Vd_eOk) return s;
  f->writeInt16(u"MeshType", uint16_t(type_));
  f->writeInt16(u"M", uint16_t(m_));
  f->writeInt16(u"N", uint16_t(n_));
  f->writeBool(u"ClosedInM", closedM_);
  f->writeBool(u"ClosedInN", closedN_);
  f->writeInt64(u"SeqendHandle", int64_t(seqendHandle_));
  WriteHandledVertices(f, vertices_, vertexHandles_);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbPolygonMesh::dwgInFields(VdDwgFiler *f) {
  if (VdStatus s = VdDbEntity::dwgInFields(f); s != Vd_eOk) return s;
  uint16_t type = 0, m = 0, n = 0;
  int64_t seqend = 0;
  f->readInt16(u"MeshType", &type);
  f->readInt16(u"M", &m);
  f->readInt16(u"N", &n);
  f->readBool(u"ClosedInM", &closedM_);
  f->readBool(u"ClosedInN", &closedN_);
  f->readInt64(u"SeqendHandle", &seqend);
  const int64_t count = int64_t(int16_t(m)) * int64_t(int16_t(n));
  // Bounded by the values left: two per vertex.
  if (f->filerStatus() != VdFiler_Ok || int16_t(m) < 0 || int16_t(n) < 0 || type != 0 ||
      uint64_t(count) * 2 > f->values().size() - f->position())
    return Vd_eDwgFilerError;
  type_ = VdPolyMeshType::kSimpleMesh;
  m_ = int16_t(m);
  n_ = int16_t(n);
  ReadHandledVertices(f, size_t(count), &vertices_, &vertexHandles_);
  seqendHandle_ = uint64_t(seqend);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbPolygonMesh::dxfOutFields(VdDxfFiler *f) const {
  if (VdStatus s = VdDbEntity::dxfOutFields(f); s != Vd_eOk) return s;
  f->writeString(100, u"AcDbPolygonMesh");
  f->writeInt16(66, 1);
  f->writePoint3d(10, VdGePoint3d());
  f->writeInt16(70, int16_t(kMeshFlag | (closedM_ ? kClosedInM : 0) | (closedN_ ? kClosedInN : 0)));
  f->writeInt16(71, m_);
  f->writeInt16(72, n_);
  f->writeInt16(75, int16_t(type_));
  const std::u16string layerName = layer();
  for (size_t i = 0; i < vertices_.size(); ++i) {
    VdDxfWritePolylineVertexHead(f, vertexHandles_[i], objectId(), layerName, u"AcDbPolygonMeshVertex");
    f->writePoint3d(10, vertices_[i]);
    f->writeInt16(70, kMeshVertexFlag);
  }
  f->writeMarkerHead(u"SEQEND", seqendHandle_, objectId(), layerName);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbPolygonMesh::dxfInFields(VdDxfFiler *f) {
  if (VdStatus s = VdDbEntity::dxfInFields(f); s != Vd_eOk) return s;
  if (!f->atSubclassData(u"AcDbPolygonMesh")) return Vd_eWrongSubclass;
  int16_t follow = 0, flags = 0, m = 0, n = 0, type = 0;
  VdGePoint3d origin;
  f->readInt16(66, &follow);
  f->readPoint3d(10, &origin);
  f->readInt16(70, &flags);
  f->readInt16(71, &m);
  f->readInt16(72, &n);
  f->readInt16(75, &type);
  if (f->filerStatus() != VdDxf_Ok || m < 0 || n < 0 || type != 0) return Vd_eDwgFilerError;
  const int64_t count = int64_t(m) * n;
  if (count > kMostMeshVertices) return Vd_eDwgFilerError;
  std::vector<VdGePoint3d> vertices;
  std::vector<uint64_t> handles;
  uint64_t seqend = 0;
  const VdStatus read = VdDxfReadPolylineVertices(f, u"AcDbPolygonMeshVertex", [&] {
    if (int64_t(vertices.size()) >= count) return false;
    VdGePoint3d p;
    int16_t vertexFlags = 0;
    f->readPoint3d(10, &p);
    f->readInt16(70, &vertexFlags);
    vertices.push_back(p);
    return true;
  }, &handles, &seqend);
  if (read != Vd_eOk) return read;
  if (int64_t(vertices.size()) != count) return Vd_eDwgFilerError;
  type_ = VdPolyMeshType::kSimpleMesh;
  m_ = m;
  n_ = n;
  closedM_ = flags & kClosedInM;
  closedN_ = flags & kClosedInN;
  vertices_ = std::move(vertices);
  vertexHandles_ = std::move(handles);
  seqendHandle_ = seqend;
  return Vd_eOk;
}
