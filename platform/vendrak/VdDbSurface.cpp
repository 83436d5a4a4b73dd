/*
** The stand-in's surface entity: a triangle mesh and projection onto it (see VdDbSurface.h).
*/
#include "platform/vendrak/VdDbSurface.h"

#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdFiles.h"
#include "platform/vendrak/VdGi.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <memory>

// Holds a triangle mesh as a list of points and a list of index triples, and answers where points
// and lines fall on it when seen from above. Text and filer input are both read into local lists
// first and moved into vertices_ and faces_ only when complete, so a refused mesh leaves the
// earlier one in place. Both readers check the face indices, which is why the height, projection
// and drawing code uses them unchecked. Projection works in plan: the triangle is found or clipped
// by x and y alone, and PlaneZ then supplies the height.
VD_DEFINE_MEMBERS(VdDbSurface, VdDbEntity, u"SURFACE")

namespace {

// Serves both as the smallest doubled plan area a triangle may have and, scaled by that area, as
// the limit below which a line counts as parallel to an edge.
constexpr double kEps = 1e-12;

// Splits a line at blanks.
std::vector<std::string> Words(const std::string &line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    // Empty words are not stored, so a caller may read the first character of a word without a
    // test; a line of blanks gives an empty list.
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

bool Real(const std::string &word, double *v) { return vdParseReal(Utf8ToUtf16(word), v); }

// Turns a number counted from 1 into an index counted from 0. With 4 vertices known, "4" gives 3,
// while "0", "5", "-1" and "+1" are refused.
bool Index(const std::string &word, size_t count, int32_t *index) {
  // Nine digits at most keep the sum below far inside 64 bits, however long the word in the text
  // is.
  if (word.empty() || word.size() > 9) return false;
  int64_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || size_t(v) > count) return false;
  *index = int32_t(v - 1);
  return true;
}

struct Triangle {
  VdGePoint3d a, b, c;
  double area2;  // twice the signed plan area
};

// The height of the triangle's plane at (x, y), by barycentric weights.
double PlaneZ(const Triangle &t, double x, double y) {
  // Each weight is the doubled area of the part triangle opposite its corner over the whole, so
  // area2 must not be zero; callers skip such triangles first. For a (0,0,0), b (10,0,10), c
  // (0,10,0), area2 is 100; at (2,3) wa is 0.5, wb 0.2 and the rest 0.3, giving height 2. Using
  // the signed area makes either winding work.
  const double wa = ((t.b.x - x) * (t.c.y - y) - (t.c.x - x) * (t.b.y - y)) / t.area2;
  const double wb = ((t.c.x - x) * (t.a.y - y) - (t.a.x - x) * (t.c.y - y)) / t.area2;
  return wa * t.a.z + wb * t.b.z + (1.0 - wa - wb) * t.c.z;
}

// Clips the plan segment p(t) = s + t (e - s), t in [0, 1], to the triangle: false when it misses.
bool Clip(const Triangle &t, const VdGePoint3d &s, const VdGePoint3d &e, double *t0, double *t1) {
  const VdGePoint3d *v[3] = {&t.a, &t.b, &t.c};
  // Corners may run clockwise or counterclockwise; the sign turns both into the case where inside
  // is positive.
  const double sign = t.area2 > 0 ? 1.0 : -1.0;
  double lo = 0.0, hi = 1.0;
  const double scale = std::max(std::fabs(t.area2), 1e-300);
  // Each edge narrows [lo, hi]. For the plan triangle (0,0), (10,0), (0,10) and a segment from
  // (-5,2) to (15,2), the first edge is parallel and passes, the second lowers hi to 0.65 and the
  // third raises lo to 0.25, which is x from 0 to 8.
  for (int i = 0; i < 3; ++i) {
    const VdGePoint3d &p = *v[i], &q = *v[(i + 1) % 3];
    // Inside: the cross product of the edge with (point - p) has the triangle's sign.
    const double at0 = sign * ((q.x - p.x) * (s.y - p.y) - (q.y - p.y) * (s.x - p.x));
    const double slope = sign * ((q.x - p.x) * (e.y - s.y) - (q.y - p.y) * (e.x - s.x));
    // A parallel segment has no usable root, and dividing by its slope would give a huge or
    // undefined one. It is wholly on one side, so its start decides; a segment lying along the
    // edge is kept.
    if (std::fabs(slope) <= kEps * scale) {
      if (at0 < -kEps * scale) return false;
      continue;
    }
    const double root = -at0 / slope;
    if (slope > 0) lo = std::max(lo, root);
    else hi = std::min(hi, root);
  }
  // A segment that merely touches a corner has no length inside and counts as a miss.
  if (hi - lo <= 1e-12) return false;
  *t0 = lo;
  *t1 = hi;
  return true;
}

}  // namespace

VdStatus VdDbSurface::setMeshFromText(const std::string &text, std::u16string *error) {
  std::u16string scratch;
  // Lets the code below write a message whether or not the caller asked for one.
  std::u16string &message = error ? *error : scratch;
  std::vector<VdGePoint3d> vertices;
  std::vector<std::array<int32_t, 3>> faces;
  size_t start = 0, number = 0;
  // The test admits start equal to the size, so an empty text makes one pass over an empty line
  // and succeeds with an empty mesh.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++number;
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    const std::vector<std::string> w = Words(line);
    if (w.empty() || w[0][0] == '#') continue;
    // Both kinds of line have exactly four words, so a remark after the numbers refuses the line;
    // "#" works only as the first character of the first word.
    bool ok = w.size() == 4;
    if (ok && w[0] == "v") {
      VdGePoint3d p;
      ok = vertices.size() < kMaxCount && Real(w[1], &p.x) && Real(w[2], &p.y) && Real(w[3], &p.z);
      if (ok) vertices.push_back(p);
    } else if (ok && w[0] == "f") {
      std::array<int32_t, 3> f{};
      // Indices are checked against the vertices read so far, so a face must come after the
      // vertices it names.
      ok = faces.size() < kMaxCount && Index(w[1], vertices.size(), &f[0]) && Index(w[2], vertices.size(), &f[1]) &&
           Index(w[3], vertices.size(), &f[2]);
      if (ok) faces.push_back(f);
    } else {
      ok = false;
    }
    if (!ok) {
      message = WFormatString(u"line %zu is not a vertex or a face of known vertices", number);
      return Vd_eInvalidInput;
    }
  }
  // Asked only after the whole text has parsed, and before either member changes.
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  vertices_ = std::move(vertices);
  faces_ = std::move(faces);
  return Vd_eOk;
}

VdStatus VdDbSurface::readMeshFile(const char16_t *path, std::u16string *error) {
  std::string text;
  if (!VdReadWholeFile(path, &text)) return Vd_eFileAccess;
  if (text.size() > (size_t(64) << 20)) {
    if (error) *error = u"the mesh file is larger than 64 MiB";
    return Vd_eInvalidInput;
  }
  return setMeshFromText(text, error);
}

bool VdDbSurface::heightAt(double x, double y, double *z) const {
  for (const auto &f : faces_) {
    // The corners are copied and area2 starts at zero, to be set on the next line before anything
    // divides by it.
    Triangle t{vertices_[size_t(f[0])], vertices_[size_t(f[1])], vertices_[size_t(f[2])], 0.0};
    t.area2 = (t.b.x - t.a.x) * (t.c.y - t.a.y) - (t.c.x - t.a.x) * (t.b.y - t.a.y);
    // A triangle that is vertical or has no area in plan has no single height at a point.
    if (std::fabs(t.area2) <= kEps) continue;
    const double sign = t.area2 > 0 ? 1.0 : -1.0;
    // Slightly below zero and scaled with the triangle, so a point on an edge shared by two
    // triangles is not lost to rounding in both.
    const double tolerance = -1e-12 * std::fabs(t.area2);
    const double e0 = sign * ((t.b.x - t.a.x) * (y - t.a.y) - (t.b.y - t.a.y) * (x - t.a.x));
    const double e1 = sign * ((t.c.x - t.b.x) * (y - t.b.y) - (t.c.y - t.b.y) * (x - t.b.x));
    const double e2 = sign * ((t.a.x - t.c.x) * (y - t.c.y) - (t.a.y - t.c.y) * (x - t.c.x));
    // The first face in list order that covers the point wins, even where another lies above it.
    // When none does, z is left as it was.
    if (e0 >= tolerance && e1 >= tolerance && e2 >= tolerance) {
      *z = PlaneZ(t, x, y);
      return true;
    }
  }
  return false;
}

VdStatus VdDbSurface::projectOnToSurface(const VdDbEntity *entity, const VdGeVector3d &direction,
                                         std::vector<VdDbEntity *> *projected) const {
  if (!entity || !projected) return Vd_eInvalidInput;
  // The length of the direction plays no part, as only a nonzero z is asked for.
  if (direction.x != 0.0 || direction.y != 0.0 || direction.z == 0.0) return Vd_eNotApplicable;
  if (const VdDbPoint *point = VdDbPoint::cast(entity)) {
    double z = 0.0;
    const VdGePoint3d p = point->position();
    // New entities are added behind whatever the caller's list already holds.
    if (heightAt(p.x, p.y, &z)) projected->push_back(new VdDbPoint(VdGePoint3d(p.x, p.y, z)));
    return Vd_eOk;
  }
  const VdDbLine *line = VdDbLine::cast(entity);
  if (!line) return Vd_eNotApplicable;
  const VdGePoint3d s = line->startPoint(), e = line->endPoint();
  struct Span {
    double t0, t1;
    Triangle triangle;
  };
  std::vector<Span> spans;
  for (const auto &f : faces_) {
    Triangle t{vertices_[size_t(f[0])], vertices_[size_t(f[1])], vertices_[size_t(f[2])], 0.0};
    t.area2 = (t.b.x - t.a.x) * (t.c.y - t.a.y) - (t.c.x - t.a.x) * (t.b.y - t.a.y);
    if (std::fabs(t.area2) <= kEps) continue;
    double t0, t1;
    if (Clip(t, s, e, &t0, &t1)) spans.push_back(Span{t0, t1, t});
  }
  // Faces come in no useful order, and the joining loop below needs the spans by where they start
  // along the line.
  std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.t0 < b.t0; });
  auto at = [&](double t, const Triangle &tri) {
    const double x = s.x + t * (e.x - s.x), y = s.y + t * (e.y - s.y);
    return VdGePoint3d(x, y, PlaneZ(tri, x, y));
  };
  std::unique_ptr<VdDb3dPolyline> piece;
  // The parameter up to which the current piece has been drawn. Spans 0.2 to 0.5, 0.5 to 0.8 and
  // 0.9 to 1 give a piece with vertices at 0.2, 0.5 and 0.8 and a second with 0.9 and 1.
  double reached = -1.0;
  for (const Span &span : spans) {
    if (!piece || span.t0 > reached + 1e-9) {  // a gap: the next piece
      if (piece) projected->push_back(piece.release());
      piece = std::make_unique<VdDb3dPolyline>();
      piece->appendVertex(at(span.t0, span.triangle));
      reached = span.t0;
    }
    // A span that reaches no further adds no vertex. This happens when the line runs along an edge
    // shared by two triangles, since both then give the same span.
    if (span.t1 > reached + 1e-12) {
      piece->appendVertex(at(span.t1, span.triangle));
      reached = span.t1;
    }
  }
  if (piece) projected->push_back(piece.release());
  return Vd_eOk;
}

bool VdDbSurface::subWorldDraw(VdGiWorldDraw *wd) {
  for (const auto &f : faces_) {
    const VdGePoint3d points[3] = {vertices_[size_t(f[0])], vertices_[size_t(f[1])], vertices_[size_t(f[2])]};
    // A true answer from polygon ends the drawing of this mesh early.
    if (wd->geometry().polygon(3, points)) break;
  }
  return true;
}

VdStatus VdDbSurface::subTransformBy(const VdGeMatrix3d &m) {
  // Faces refer to vertices by index, so moving the points is enough.
  for (VdGePoint3d &p : vertices_) p = m.apply(p);
  return Vd_eOk;
}

VdStatus VdDbSurface::dwgOutFields(VdDwgFiler *f) const {
  if (VdStatus s = VdDbEntity::dwgOutFields(f); s != Vd_eOk) return s;
  // Counts go ahead of their items because dwgInFields sizes its lists from them; the two methods
  // must keep the same order of fields.
  f->writeInt32(u"VertexCount", int32_t(vertices_.size()));
  for (const VdGePoint3d &p : vertices_) f->writePoint3d(u"Vertex", p);
  f->writeInt32(u"FaceCount", int32_t(faces_.size()));
  for (const auto &face : faces_)
    for (int32_t i : face) f->writeInt32(u"Corner", i);
  return f->filerStatus() == 0 ? Vd_eOk : Vd_eDwgFilerError;
}

VdStatus VdDbSurface::dwgInFields(VdDwgFiler *f) {
  if (VdStatus s = VdDbEntity::dwgInFields(f); s != Vd_eOk) return s;
  // The number of values still unread, used to bound both counts before memory is taken for them.
  const size_t left = f->values().size() - f->position();
  int32_t count = 0;
  f->readInt32(u"VertexCount", &count);
  if (count < 0 || size_t(count) > std::min(left, kMaxCount)) return Vd_eDwgFilerError;
  std::vector<VdGePoint3d> vertices{static_cast<size_t>(count), VdGePoint3d()};
  for (VdGePoint3d &p : vertices) f->readPoint3d(u"Vertex", &p);
  int32_t faceCount = 0;
  f->readInt32(u"FaceCount", &faceCount);
  if (faceCount < 0 || size_t(faceCount) * 3 > std::min(left, kMaxCount * 3)) return Vd_eDwgFilerError;
  std::vector<std::array<int32_t, 3>> faces(static_cast<size_t>(faceCount));
  for (auto &face : faces)
    for (int32_t &i : face) {
      f->readInt32(u"Corner", &i);
      // Refusing bad corners here is what lets the other methods index vertices_ without a check.
      if (i < 0 || i >= count) return Vd_eDwgFilerError;
    }
  // Tested before the members change, so a record that runs short does not leave half a mesh.
  if (f->filerStatus() != 0) return Vd_eDwgFilerError;
  vertices_ = std::move(vertices);
  faces_ = std::move(faces);
  return Vd_eOk;
}
