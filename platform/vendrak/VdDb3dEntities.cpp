/*
** The host's 3D faces and polygon meshes (see VdDb3dEntities.h).
*/
#include "platform/vendrak/VdDb3dEntities.h"

#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdGi.h"

#include <charconv>
#include <cmath>
#include <string>

// Builds, moves, draws and stores three kinds of entity: four-cornered faces, vertex meshes and
// solids limited to a frustum. Drawing turns each into plain lines or circles from its current
// points. The writing and reading methods are pairs: both let the base class go first and then
// pass the same fields in the same order, so a change to one side needs the same change to the
// other. Setters check their arguments, then write access, before they alter anything. The DXF
// readers of the mesh and the solid collect into locals and store them only when the whole record
// has proved good.
VD_DEFINE_MEMBERS(VdDbFace, VdDbEntity, u"3DFACE")
VD_DEFINE_MEMBERS(VdDbPolygonMesh, VdDbEntity, u"POLYLINE")
VD_DEFINE_MEMBERS(VdDb3dSolid, VdDbEntity, u"3DSOLID")

namespace {

// Bits of DXF group 70: the first three belong to the mesh record, the last to each of its vertex
// records.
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

// The index is tested before write access, so a bad index reports Vd_eInvalidInput even on a face
// that is not open for write.
VdStatus VdDbFace::setVertexAt(int32_t i, const VdGePoint3d &point) {
  if (i < 0 || i > 3) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  corners_[i] = point;
  return Vd_eOk;
}

VdStatus VdDbFace::makeEdgeInvisibleAt(int32_t i) {
  if (i < 0 || i > 3) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  // Only adds a bit, so hiding the same edge twice is harmless; edge 2 sets bit value 4. Other
  // edges keep their state.
  invisible_ = int16_t(invisible_ | (1 << i));
  return Vd_eOk;
}

VdStatus VdDbFace::subTransformBy(const VdGeMatrix3d &m) {
  for (VdGePoint3d &p : corners_) p = m.apply(p);
  return Vd_eOk;
}

// Draws each visible edge as its own two-point line, since one closed outline could not leave out
// a hidden edge in the middle.
bool VdDbFace::subWorldDraw(VdGiWorldDraw *wd) {
  for (int32_t i = 0; i < 4; ++i) {
    if (!isEdgeVisibleAt(i)) continue;
    // The remainder closes the outline: edge 3 runs from corner 3 back to corner 0.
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
  // Keeps the four edge bits and drops anything higher from the file: a stored 23 becomes 7, which
  // hides edges 0, 1 and 2.
  invisible_ = int16_t(invisible & 15);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbFace::dxfOutFields(VdDxfFiler *f) const {
  if (VdStatus s = VdDbEntity::dxfOutFields(f); s != Vd_eOk) return s;
  f->writeString(100, u"AcDbFace");
  // The corners take groups 10, 11, 12 and 13, one group for each, so the reader can ask for them
  // by the same index.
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
  // The sizes are tested first, so the casts to size_t never see a negative number. A mesh of 3
  // rows by 4 needs exactly 12 vertices.
  if (m < 2 || n < 2 || vertices.size() != size_t(m) * size_t(n)) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  type_ = type;
  m_ = m;
  n_ = n;
  closedM_ = closedInM;
  closedN_ = closedInN;
  vertices_ = vertices;
  // Replacing the vertices drops their old handles. Outside a database they stay 0, which marks
  // them as still to be given by subAddedToDatabase.
  vertexHandles_.assign(vertices_.size(), 0);
  if (database())
    for (uint64_t &h : vertexHandles_) h = database()->takeHandle();
  return Vd_eOk;
}

VdStatus VdDbPolygonMesh::subTransformBy(const VdGeMatrix3d &m) {
  for (VdGePoint3d &p : vertices_) p = m.apply(p);
  return Vd_eOk;
}

// Fills in only handles that are still 0, so those that came with a file survive when the mesh
// joins a database.
void VdDbPolygonMesh::subAddedToDatabase() {
  for (uint64_t &h : vertexHandles_)
    if (!h) h = database()->takeHandle();
  if (!seqendHandle_) seqendHandle_ = database()->takeHandle();
}

bool VdDbPolygonMesh::subWorldDraw(VdGiWorldDraw *wd) {
  std::vector<VdGePoint3d> line;
  for (int32_t i = 0; i < m_; ++i) {  // each row
    // Rows lie one after another: with n = 4, row 1 covers vertices 4 to 7. The product fits 32
    // bits, as both sizes are 16-bit.
    line.assign(vertices_.begin() + i * n_, vertices_.begin() + (i + 1) * n_);
    // N counts along a row, so closing in N repeats the row's first vertex at its end; closing in
    // M does the same for the columns below.
    if (closedN_) line.push_back(line.front());
    wd->geometry().polyline(int32_t(line.size()), line.data());
  }
  for (int32_t j = 0; j < n_; ++j) {  // each column
    line.clear();
    // Steps through the vertices n apart: in a 3 by 4 mesh, column 2 is made of vertices 2, 6 and
    // 10.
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
  // The filer hands over unsigned 16-bit values, so they are cast back to signed: 65535 becomes -1
  // and is refused below. Each sign is tested by itself because two negative sizes would give a
  // positive product. The check against the values left comes before the vertices are read, so a
  // damaged size cannot ask for up to a billion of them; 3 by 4 needs 24 values.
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

// Writes the mesh record, then one record per vertex in row order, then a SEQEND record. The
// vertex and end records carry their own handles and name this mesh's object id.
VdStatus VdDbPolygonMesh::dxfOutFields(VdDxfFiler *f) const {
  if (VdStatus s = VdDbEntity::dxfOutFields(f); s != Vd_eOk) return s;
  f->writeString(100, u"AcDbPolygonMesh");
  // Group 66 set to 1 announces that vertex records follow; the point after it is only a
  // placeholder, as the real positions are in those records.
  f->writeInt16(66, 1);
  f->writePoint3d(10, VdGePoint3d());
  // A mesh closed only in N gives 16 + 32 = 48, one closed both ways 49.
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
  // Zero sizes pass, as a mesh that was never given vertices writes them; set is stricter and
  // wants at least 2 each way.
  if (f->filerStatus() != VdDxf_Ok || m < 0 || n < 0 || type != 0) return Vd_eDwgFilerError;
  const int64_t count = int64_t(m) * n;
  if (count > kMostMeshVertices) return Vd_eDwgFilerError;
  std::vector<VdGePoint3d> vertices;
  std::vector<uint64_t> handles;
  uint64_t seqend = 0;
  const VdStatus read = VdDxfReadPolylineVertices(f, u"AcDbPolygonMeshVertex", [&] {
    // Declines a vertex beyond m x n; too few are caught by the count test after the read. Row and
    // column indexing relies on the exact number.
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

// ---- 3D solid ---------------------------------------------------------------------------------------

namespace {

// Begins the first modeller line and is demanded again on reading, so changing it makes drawings
// already written unreadable here.
constexpr const char16_t *kFrustumTag = u"ostr-frustum";

// The modeller data's character form (its own inverse).
std::u16string ModellerText(const std::u16string &text) {
  std::u16string out = text;
  for (char16_t &c : out)
    if (c != u' ' && c < 159) c = char16_t(159 - c);
  return out;
}

// Joins the values with single blanks. to_chars gives the shortest text that reads back as the
// same double, whatever the locale, and that never exceeds 24 characters, so the buffer is ample.
std::u16string Numbers(const double *values, int32_t count) {
  std::u16string out;
  for (int32_t i = 0; i < count; ++i) {
    char buffer[40];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, values[i]);
    if (i) out.push_back(u' ');
    for (const char *c = buffer; c < r.ptr; ++c) out.push_back(char16_t(*c));
  }
  return out;
}

// The numbers of a line, after a leading tag when given; false unless there are exactly count of them.
bool ReadNumbers(const std::u16string &line, const char16_t *tag, double *values, int32_t count) {
  std::string text;
  for (char16_t c : line) {
    // Narrowing a wider character to char could turn it into a valid digit, so the line is refused
    // instead.
    if (c > 127) return false;
    text.push_back(char(c));
  }
  size_t at = 0;
  if (tag) {
    const std::u16string t(tag);
    if (line.compare(0, t.size(), t) != 0) return false;
    at = t.size();
  }
  int32_t n = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size()) break;
    // Another number after the last expected one fails the line here, before it could be written
    // past the end of values.
    if (n == count) return false;
    const auto r = std::from_chars(text.data() + at, text.data() + text.size(), values[n]);
    // from_chars also accepts "inf" and "nan", hence the extra test. On failure, values may
    // already be partly filled.
    if (r.ec != std::errc() || !std::isfinite(values[n])) return false;
    at = size_t(r.ptr - text.data());
    ++n;
  }
  return n == count;
}

// A top radius of 0 is allowed and makes a cone. NaN fails the comparisons, and the finite sum
// rules out infinities.
bool ValidFrustum(double h, double r, double t) { return h > 0.0 && r > 0.0 && t >= 0.0 && std::isfinite(h + r + t); }

}  // namespace

VdStatus VdDb3dSolid::createFrustum(double height, double xRadius, double yRadius, double topXRadius) {
  if (!ValidFrustum(height, xRadius, topXRadius) || yRadius != xRadius) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  height_ = height;
  radius_ = xRadius;
  topRadius_ = topXRadius;
  transform_ = VdGeMatrix3d();
  return Vd_eOk;
}

bool VdDb3dSolid::subWorldDraw(VdGiWorldDraw *wd) {
  // The solid is centred on its origin: a height of 4 puts the base at z = -2 and the top at z =
  // 2.
  for (const double end : {-1.0, 1.0}) {
    const double r = end < 0.0 ? radius_ : topRadius_, z = end * height_ / 2.0;
    // The tip of a cone has no circle, and a solid never given a size draws nothing.
    if (!(r > 0.0)) continue;
    // Passes three points of the rim, each already transformed, so the circle follows the solid's
    // placement.
    wd->geometry().circle(transform_.apply(VdGePoint3d(r, 0, z)), transform_.apply(VdGePoint3d(0, r, z)),
                          transform_.apply(VdGePoint3d(-r, 0, z)));
  }
  return true;
}

VdStatus VdDb3dSolid::subTransformBy(const VdGeMatrix3d &m) {
  // The new matrix goes on the left, so it acts after the placement the solid already has.
  transform_ = m * transform_;
  return Vd_eOk;
}

VdStatus VdDb3dSolid::dwgOutFields(VdDwgFiler *f) const {
  if (VdStatus s = VdDbEntity::dwgOutFields(f); s != Vd_eOk) return s;
  f->writeDouble(u"Height", height_);
  f->writeDouble(u"BaseRadius", radius_);
  f->writeDouble(u"TopRadius", topRadius_);
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 4; ++c) f->writeDouble(u"Transform", transform_.entry[r][c]);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDb3dSolid::dwgInFields(VdDwgFiler *f) {
  if (VdStatus s = VdDbEntity::dwgInFields(f); s != Vd_eOk) return s;
  f->readDouble(u"Height", &height_);
  f->readDouble(u"BaseRadius", &radius_);
  f->readDouble(u"TopRadius", &topRadius_);
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 4; ++c) f->readDouble(u"Transform", &transform_.entry[r][c]);
  // Sizes are judged only when every read succeeded; otherwise the filer's own error is returned.
  if (f->filerStatus() == 0 && !ValidFrustum(height_, radius_, topRadius_)) return Vd_eDwgFilerError;
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDb3dSolid::dxfOutFields(VdDxfFiler *f) const {
  if (VdStatus s = VdDbEntity::dxfOutFields(f); s != Vd_eOk) return s;
  f->writeString(100, u"AcDbModelerGeometry");
  f->writeInt16(70, 1);
  const double frustum[3] = {height_, radius_, topRadius_};
  double matrix[12];
  // Flattens the upper three rows, row by row: i = 7 is row 1, column 3. dxfInFields undoes it
  // with the same arithmetic.
  for (int32_t i = 0; i < 12; ++i) matrix[i] = transform_.entry[i / 4][i % 4];
  f->writeString(1, ModellerText(std::u16string(kFrustumTag) + u" " + Numbers(frustum, 3)));
  f->writeString(1, ModellerText(Numbers(matrix, 12)));
  f->writeString(100, u"AcDb3dSolid");
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDb3dSolid::dxfInFields(VdDxfFiler *f) {
  if (VdStatus s = VdDbEntity::dxfInFields(f); s != Vd_eOk) return s;
  if (!f->atSubclassData(u"AcDbModelerGeometry")) return Vd_eWrongSubclass;
  int16_t version = 0;
  f->readInt16(70, &version);
  std::u16string first, second;
  f->readString(1, &first);
  f->readString(1, &second);
  double frustum[3] = {}, matrix[12] = {};
  if (!ReadNumbers(ModellerText(first), kFrustumTag, frustum, 3) || !ReadNumbers(ModellerText(second), nullptr, matrix, 12) ||
      !ValidFrustum(frustum[0], frustum[1], frustum[2]))
    return Vd_eDwgFilerError;
  height_ = frustum[0];
  radius_ = frustum[1];
  topRadius_ = frustum[2];
  // Starts from a fresh matrix because the file holds only the upper twelve entries; the last row
  // comes from the default.
  transform_ = VdGeMatrix3d();
  for (int32_t i = 0; i < 12; ++i) transform_.entry[i / 4][i % 4] = matrix[i];
  // Everything the solid needs has been stored by now, so the result of this marker is not
  // consulted.
  f->atSubclassData(u"AcDb3dSolid");
  return Vd_eOk;
}
