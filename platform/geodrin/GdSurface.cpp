/*
** TIN surfaces: triangles read by the host surface's mesh reader, elevations (flat on each triangle),
** samples along a plan line, vertices with their edges, out-of-date and stale-reference states, rebuilds.
*/
#include "platform/geodrin/GdFields.h"

#include "platform/vendrak/VdDbSurface.h"
#include "platform/vendrak/VdGi.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <map>

// Keeps a surface as a vertex list plus triangles of vertex indices, and answers elevation
// questions from those two lists. heightAt does the point lookup both for findElevationAtXY, which
// throws when it fails, and for sampleElevations, which leaves the point out. Edges derives the
// edge list for sampling, drawing and edgesOf; only edgesOf keeps its result, so code that
// replaces vertices or triangles must clear edgesKnown_.
GD_DEFINE_MEMBERS(GdSurface)
GD_DEFINE_FILING(GdSurface, VdDbEntity)

namespace {

// Plan cross product: positive when b lies anticlockwise of a, zero when they are parallel; for
// two sides of a triangle, twice its signed area.
double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Every edge once (lower vertex first) with the number of triangles that share it.
std::map<std::pair<int32_t, int32_t>, int32_t> Edges(const std::vector<std::array<int32_t, 3>> &faces) {
  std::map<std::pair<int32_t, int32_t>, int32_t> edges;
  for (const auto &f : faces)
    for (int k = 0; k < 3; ++k) {
      const int32_t a = f[size_t(k)], b = f[size_t((k + 1) % 3)];
      // Ordering the pair gives both directions one key: triangles (0,1,2) and (2,1,3) both count
      // on (1,2), which gets 2, while their other four edges get 1.
      ++edges[{std::min(a, b), std::max(a, b)}];
    }
  return edges;
}

}  // namespace

void GdSurface::setName(const std::u16string &name) {
  GdWrite(this, u"Surface.SetName", name);
  name_ = name;
}

void GdSurface::setMeshFromText(const std::string &text) {
  GdWrite(this, u"Surface.SetMesh");
  VdDbSurface reader;
  std::u16string error;
  // The text is read into a separate object, so a failure throws here with the old mesh still in
  // place.
  if (reader.setMeshFromText(text, &error) != Vd_eOk) GdThrow(u"The surface does not read: " + error);
  vertices_ = reader.vertices();
  faces_ = reader.faces();
  edgesKnown_ = false;
}

int32_t GdSurface::vertexCount() const {
  GdEnter(u"Surface.VertexCount", this);
  return int32_t(vertices_.size());
}

VdGePoint3d GdSurface::vertexAt(int32_t index) const {
  GdEnter(u"Surface.Vertex", this, GdNumber(index));
  if (index < 0 || size_t(index) >= vertices_.size()) GdThrow(u"No such vertex.");
  return vertices_[size_t(index)];
}

std::vector<GdTinEdge> GdSurface::edgesOf(int32_t vertex) const {
  GdEnter(u"Surface.VertexEdges", this, GdNumber(vertex));
  if (vertex < 0 || size_t(vertex) >= vertices_.size()) GdThrow(u"No such vertex.");
  if (!edgesKnown_) {
    // A vertex in no triangle keeps an empty list; the map's key order puts each vertex's
    // neighbours in ascending index.
    edgesByVertex_.assign(vertices_.size(), {});
    for (const auto &[key, count] : Edges(faces_)) {
      edgesByVertex_[size_t(key.first)].push_back(GdTinEdge{key.first, key.second, count});
      edgesByVertex_[size_t(key.second)].push_back(GdTinEdge{key.second, key.first, count});
    }
    edgesKnown_ = true;
  }
  return edgesByVertex_[size_t(vertex)];
}

bool GdSurface::heightAt(double x, double y, double *z) const {
  for (const auto &f : faces_) {
    const VdGePoint3d &a = vertices_[size_t(f[0])], &b = vertices_[size_t(f[1])], &c = vertices_[size_t(f[2])];
    // The sign cancels in the weights, so either winding works. For (0,0), (4,0), (0,4) and the
    // point (1,1), area is 16 and the weights are 0.5, 0.25 and 0.25.
    const double area = Cross(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y);
    if (area == 0) continue;
    // Barycentric weights, with a tolerance relative to the triangle so that points on an edge count.
    const double wa = Cross(b.x - x, b.y - y, c.x - x, c.y - y) / area;
    const double wb = Cross(c.x - x, c.y - y, a.x - x, a.y - y) / area;
    const double wc = 1.0 - wa - wb;
    const double slack = -1e-9;
    if (wa >= slack && wb >= slack && wc >= slack) {
      *z = wa * a.z + wb * b.z + wc * c.z;
      // The first matching triangle in list order decides, also for a point on an edge that two
      // triangles share.
      return true;
    }
  }
  return false;
}

double GdSurface::findElevationAtXY(double x, double y) const {
  GdEnter(u"Surface.FindElevationAtXY", this, GdNumber(x) + u"," + GdNumber(y));
  double z = 0;
  if (!std::isfinite(x) || !std::isfinite(y) || !heightAt(x, y, &z)) GdThrow(u"The point is outside the surface.");
  GdResult(GdNumber(z));
  return z;
}

std::vector<VdGePoint3d> GdSurface::sampleElevations(const VdGePoint3d &a, const VdGePoint3d &b) const {
  GdEnter(u"Surface.SampleElevations", this,
          GdNumber(a.x) + u"," + GdNumber(a.y) + u" " + GdNumber(b.x) + u"," + GdNumber(b.y));
  const double dx = b.x - a.x, dy = b.y - a.y;
  std::vector<double> ts{0.0, 1.0};
  const double squared = dx * dx + dy * dy;
  if (squared > 0)
    for (const auto &[key, count] : Edges(faces_)) {
      const VdGePoint3d &p = vertices_[size_t(key.first)], &q = vertices_[size_t(key.second)];
      const double ex = q.x - p.x, ey = q.y - p.y;
      // Solves a + t*d = p + u*e, with t along the line and u along the edge. For a line (0,0) to
      // (10,0) and an edge (4,-1) to (4,3), the denominator is 40, t is 0.4 and u is 0.25.
      const double denominator = Cross(dx, dy, ex, ey);
      // The "<=" also catches an edge of no plan length, where both sides are 0, before the
      // divisions below.
      if (std::fabs(denominator) <= 1e-12 * std::sqrt(squared * (ex * ex + ey * ey))) {
        // Parallel: a collinear edge gives its ends.
        if (std::fabs(Cross(p.x - a.x, p.y - a.y, dx, dy)) <= 1e-9 * squared)
          for (const VdGePoint3d *v : {&p, &q}) ts.push_back(((v->x - a.x) * dx + (v->y - a.y) * dy) / squared);
        continue;
      }
      const double t = Cross(p.x - a.x, p.y - a.y, ex, ey) / denominator;
      const double u = Cross(p.x - a.x, p.y - a.y, dx, dy) / denominator;
      if (u >= -1e-12 && u <= 1 + 1e-12) ts.push_back(t);
    }
  std::sort(ts.begin(), ts.end());
  std::vector<VdGePoint3d> out;
  double last = -1.0;
  for (double t : ts) {
    // Edges meeting at a vertex yield the same t several times; sorting brings these together and
    // only the first accepted one is kept.
    if (t < 0 || t > 1 || (!out.empty() && t - last <= 1e-12)) continue;
    const double x = a.x + dx * t, y = a.y + dy * t;
    double z = 0;
    // Gaps are not marked in the result: two neighbouring samples may lie on either side of a
    // hole.
    if (!heightAt(x, y, &z)) continue;
    out.push_back({x, y, z});
    last = t;
  }
  GdResult(GdNumber(double(out.size())) + u" samples");
  return out;
}

void GdSurface::setOutOfDate(bool outOfDate) {
  GdWrite(this, u"Surface.SetOutOfDate", outOfDate ? u"on" : u"off");
  outOfDate_ = outOfDate;
}

void GdSurface::setReferenceStale(bool stale) {
  GdWrite(this, u"Surface.SetReferenceStale", stale ? u"on" : u"off");
  referenceStale_ = stale;
}

void GdSurface::rebuild() {
  GdWrite(this, u"Surface.Rebuild");
  // Only the two states and the counter change; vertices and triangles stay as they are.
  outOfDate_ = referenceStale_ = false;
  ++rebuilds_;
}

bool GdSurface::subWorldDraw(VdGiWorldDraw *worldDraw) {
  for (const auto &[key, count] : Edges(faces_)) {
    const VdGePoint3d points[2] = {vertices_[size_t(key.first)], vertices_[size_t(key.second)]};
    if (worldDraw->geometry().polyline(2, points)) break;
  }
  return true;
}

void GdSurface::subList(std::u16string *out) const {
  VdDbEntity::subList(out);
  *out += WFormatString(u"Surface \"%ls\": %zu vertices, %zu triangles\n", name_.c_str(), vertices_.size(), faces_.size());
}

void GdSurface::fields(GdFields &f) {
  if (f.reading()) edgesKnown_ = false;
  f.text(u"Name", 1, name_);
  f.points(u"Vertices", vertices_);
  f.list(u"Triangles", faces_, [&](std::array<int32_t, 3> &t) {
    for (int32_t &v : t) f.integer(u"Vertex", 90, v);
  });
  if (f.reading())
    for (const auto &t : faces_)
      for (int32_t v : t)
        if (v < 0 || size_t(v) >= vertices_.size()) {
          // heightAt and Edges' callers index vertices_ without a check, so one bad index drops
          // all the triangles and ends the reading before the flags.
          f.fail();
          faces_.clear();
          return;
        }
  f.flag(u"OutOfDate", 290, outOfDate_);
  f.flag(u"ReferenceStale", 290, referenceStale_);
  f.integer(u"Rebuilds", 90, rebuilds_);
}
