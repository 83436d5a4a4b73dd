/*
** More of the host's own entity kinds that the product modules read from a user's drawing: splines,
** old-style 2D polylines (vertices with a vertex type) and multi-line texts.
**
** Surprising on purpose:
** - A spline is a clamped, non-rational B-spline (control points and knots). Its parameters are its
**   knots; lengths are measured along the curve (Gauss-Legendre on every knot span), so a point at a
**   distance is found by a search over the parameter. Periodic is a flag the stand-in keeps: such a
**   spline is evaluated as the clamped one. Closed means its start point is its end point.
** - A 2D polyline and a 3D polyline share the DXF name POLYLINE; the reader tells them apart by the
**   subclass marker (AcDb2dPolyline). Vertex types are the host's: 0 a plain vertex, 1 a spline frame
**   control point, 2 a spline-fit vertex, 3 a curve-fit vertex (DXF vertex flags 0, 16, 8, 1).
** - The actual height of a multi-line text is its line count times the line pitch (5/3 of the text
**   height) less the gap under the last line: height x (1 + (lines - 1) x 5/3). Lines end at "\P"
**   (the host's paragraph code) or a line feed; the stand-in wraps no words.
*/
#pragma once
#include "platform/vendrak/VdDbEntities.h"

#include <string>
#include <vector>

// Parameters: the knots, from the first to the last.
class VdDbSpline : public VdDbCurve {
  VD_DECLARE_MEMBERS(VdDbSpline);

 public:
  VdDbSpline() = default;
  // A clamped spline of degree (at least 1) over the control points (at least degree + 1), with
  // uniform inner knots 1, 2, ... An invalid set gives an empty spline (no parameters).
  VdDbSpline(int32_t degree, const std::vector<VdGePoint3d> &controlPoints);
  // Vd_eInvalidInput unless there are degree + 1 or more points and knots.size() == points + degree + 1,
  // non-decreasing, each end repeated degree + 1 times, every knot finite.
  VdStatus set(int32_t degree, const std::vector<VdGePoint3d> &controlPoints, const std::vector<double> &knots);
  int32_t degree() const { return degree_; }
  const std::vector<VdGePoint3d> &controlPoints() const { return points_; }
  const std::vector<double> &knots() const { return knots_; }
  bool isPeriodic() const { return periodic_; }
  VdStatus setPeriodic(bool periodic);
  bool isClosed() const;
  // All control points in one plane (within 1e-9 of their extent).
  bool isPlanar() const;
  VdStatus getStartParam(double &param) const override;
  VdStatus getEndParam(double &param) const override;
  VdStatus getPointAtParam(double param, VdGePoint3d &point) const override;
  // The length along the curve from the start to param.
  VdStatus getDistAtParam(double param, double &dist) const;
  // The parameter and the point at dist along the curve (Vd_eInvalidInput outside [0, length]).
  VdStatus getParamAtDist(double dist, double &param) const;
  VdStatus getPointAtDist(double dist, VdGePoint3d &point) const;
  bool subWorldDraw(VdGiWorldDraw *worldDraw) override;
  VdStatus subTransformBy(const VdGeMatrix3d &m) override;
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 private:
  bool valid() const;
  VdGePoint3d evaluate(double u) const;
  double speed(double u) const;
  double lengthWithin(double a, double b) const;
  void measure() const;
  int32_t degree_ = 3;
  std::vector<VdGePoint3d> points_;
  std::vector<double> knots_;
  bool periodic_ = false;
  // What measuring needs, made on first use and dropped whenever the shape changes.
  struct Cache {
    bool measured = false;
    std::vector<VdGePoint3d> differences;  // the derivative's control points
    std::vector<double> innerKnots;        // the derivative's knots
    std::vector<double> pieceStarts;       // every piece's start parameter, then the end parameter
    std::vector<double> lengthBefore;      // the length up to each of them
  };
  mutable Cache cache_;
};

enum class Vd2dVertexType : int16_t {
  k2dVertex = 0,
  k2dSplineCtlVertex = 1,
  k2dSplineFitVertex = 2,
  k2dCurveFitVertex = 3
};

struct Vd2dPolylineVertex {
  double x = 0.0, y = 0.0, bulge = 0.0;
  Vd2dVertexType type = Vd2dVertexType::k2dVertex;
  friend bool operator==(const Vd2dPolylineVertex &a, const Vd2dPolylineVertex &b) {
    return a.x == b.x && a.y == b.y && a.bulge == b.bulge && a.type == b.type;
  }
};

// The old-style 2D polyline: vertices with bulges and vertex types at an elevation.
class VdDb2dPolyline : public VdDbEntity {
  VD_DECLARE_MEMBERS(VdDb2dPolyline);

 public:
  const std::vector<Vd2dPolylineVertex> &vertices() const { return vertices_; }
  VdStatus appendVertex(const Vd2dPolylineVertex &vertex);
  bool isClosed() const { return closed_; }
  VdStatus setClosed(bool closed);
  double elevation() const { return elevation_; }
  VdStatus setElevation(double elevation);
  // The plain and fit vertices drawn straight (the bulge is the readers' to use).
  bool subWorldDraw(VdGiWorldDraw *worldDraw) override;
  VdStatus subTransformBy(const VdGeMatrix3d &m) override;
  void subAddedToDatabase() override;
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 private:
  std::vector<Vd2dPolylineVertex> vertices_;
  std::vector<uint64_t> vertexHandles_;  // DXF VERTEX handles, one per vertex
  uint64_t seqendHandle_ = 0;
  bool closed_ = false;
  double elevation_ = 0.0;
};

// Angles in radians.
class VdDbMText : public VdDbEntity {
  VD_DECLARE_MEMBERS(VdDbMText);

 public:
  VdGePoint3d location() const { return location_; }
  VdStatus setLocation(const VdGePoint3d &p);
  const std::u16string &contents() const { return contents_; }
  VdStatus setContents(const char16_t *text);
  double textHeight() const { return height_; }
  VdStatus setTextHeight(double h);
  double rotation() const { return rotation_; }
  VdStatus setRotation(double r);
  // See above.
  double actualHeight() const;
  bool subWorldDraw(VdGiWorldDraw *worldDraw) override;
  VdStatus subTransformBy(const VdGeMatrix3d &m) override;
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 private:
  VdGePoint3d location_;
  std::u16string contents_;
  double height_ = 1.0, rotation_ = 0.0;
};
