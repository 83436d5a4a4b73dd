/*
** The host's own entity kinds that the product modules create or read (lines, points, circles, arcs,
** lightweight and 3D polylines, texts, hatches, block references) and the proxies that stand in for
** objects of classes that are not registered.
**
** Surprising on purpose:
** - Angles are radians in memory and degrees in DXF; a DXF angle is read back to the radian value that
**   writes the same degrees again, so that DXF saved, read and saved is the same text.
** - A 3D polyline files its vertices and end marker as DXF VERTEX and SEQEND entities after its own
**   groups; their handles are taken from the database when the polyline joins it.
** - A proxy keeps its class name, DXF name, application text and proxy flags and the data that follow
**   the host's own object or entity data, exactly as read, and writes them back unchanged (in the form
**   they were read from).
*/
#pragma once
#include "platform/vendrak/VdDbObject.h"
#include "platform/vendrak/VdDwgFiler.h"
#include "platform/vendrak/VdDxfFiler.h"

#include <functional>
#include <string>
#include <vector>

// A curve: parameters from its start to its end, a point at each of them.
class VdDbCurve : public VdDbEntity {
  VD_DECLARE_MEMBERS(VdDbCurve);

 public:
  // The base has no parameters: Vd_eNotApplicable.
  virtual VdStatus getStartParam(double &param) const;
  virtual VdStatus getEndParam(double &param) const;
  // Vd_eInvalidInput for a parameter outside [start, end].
  virtual VdStatus getPointAtParam(double param, VdGePoint3d &point) const;
};

// Parameters: the distance from the start point.
class VdDbLine : public VdDbCurve {
  VD_DECLARE_MEMBERS(VdDbLine);

 public:
  bool subWorldDraw(VdGiWorldDraw *worldDraw) override;
  VdDbLine() = default;
  VdDbLine(const VdGePoint3d &start, const VdGePoint3d &end) : start_(start), end_(end) {}
  VdStatus getStartParam(double &param) const override;
  VdStatus getEndParam(double &param) const override;
  VdStatus getPointAtParam(double param, VdGePoint3d &point) const override;
  VdGePoint3d startPoint() const { return start_; }
  VdGePoint3d endPoint() const { return end_; }
  VdStatus setStartPoint(const VdGePoint3d &p);
  VdStatus setEndPoint(const VdGePoint3d &p);
  VdStatus subTransformBy(const VdGeMatrix3d &m) override;
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 private:
  VdGePoint3d start_, end_;
};

class VdDbPoint : public VdDbEntity {
  VD_DECLARE_MEMBERS(VdDbPoint);

 public:
  bool subWorldDraw(VdGiWorldDraw *worldDraw) override;
  VdDbPoint() = default;
  explicit VdDbPoint(const VdGePoint3d &position) : position_(position) {}
  VdGePoint3d position() const { return position_; }
  VdStatus setPosition(const VdGePoint3d &p);
  VdStatus subTransformBy(const VdGeMatrix3d &m) override;
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 private:
  VdGePoint3d position_;
};

class VdDbCircle : public VdDbEntity {
  VD_DECLARE_MEMBERS(VdDbCircle);

 public:
  bool subWorldDraw(VdGiWorldDraw *worldDraw) override;
  VdDbCircle() = default;
  VdDbCircle(const VdGePoint3d &center, double radius) : center_(center), radius_(radius) {}
  VdGePoint3d center() const { return center_; }
  double radius() const { return radius_; }
  VdStatus setCenter(const VdGePoint3d &p);
  VdStatus setRadius(double r);
  // The normal of the circle's plane (made a unit vector; Vd_eInvalidInput for a zero vector). DXF
  // writes it (group 210) only when it is not (0, 0, 1).
  VdGeVector3d normal() const { return normal_; }
  VdStatus setNormal(const VdGeVector3d &n);
  VdStatus subTransformBy(const VdGeMatrix3d &m) override;
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 protected:
  VdGePoint3d center_;
  double radius_ = 0.0;
  VdGeVector3d normal_{0, 0, 1};
};

// Angles in radians, anticlockwise from +x.
class VdDbArc : public VdDbEntity {
  VD_DECLARE_MEMBERS(VdDbArc);

 public:
  bool subWorldDraw(VdGiWorldDraw *worldDraw) override;
  VdDbArc() = default;
  VdDbArc(const VdGePoint3d &center, double radius, double startAngle, double endAngle)
      : center_(center), radius_(radius), start_(startAngle), end_(endAngle) {}
  VdGePoint3d center() const { return center_; }
  double radius() const { return radius_; }
  double startAngle() const { return start_; }
  double endAngle() const { return end_; }
  VdStatus set(const VdGePoint3d &center, double radius, double startAngle, double endAngle);
  VdStatus subTransformBy(const VdGeMatrix3d &m) override;
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 private:
  VdGePoint3d center_;
  double radius_ = 0.0, start_ = 0.0, end_ = 0.0;
};

struct VdPolylineVertex {
  double x = 0.0, y = 0.0, bulge = 0.0, startWidth = 0.0, endWidth = 0.0;
  friend bool operator==(const VdPolylineVertex &a, const VdPolylineVertex &b) {
    return a.x == b.x && a.y == b.y && a.bulge == b.bulge && a.startWidth == b.startWidth && a.endWidth == b.endWidth;
  }
};

// The lightweight polyline: 2D vertices with bulges and widths at an elevation.
class VdDbPolyline : public VdDbEntity {
  VD_DECLARE_MEMBERS(VdDbPolyline);

 public:
  bool subWorldDraw(VdGiWorldDraw *worldDraw) override;
  // Lines and arcs, one per segment.
  VdStatus subExplode(std::vector<VdDbEntity *> *entities) const override;
  const std::vector<VdPolylineVertex> &vertices() const { return vertices_; }
  VdStatus addVertexAt(size_t index, const VdPolylineVertex &vertex);
  VdStatus setVertices(const std::vector<VdPolylineVertex> &vertices);
  bool isClosed() const { return closed_; }
  VdStatus setClosed(bool closed);
  double elevation() const { return elevation_; }
  VdStatus setElevation(double elevation);
  VdStatus subTransformBy(const VdGeMatrix3d &m) override;
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 private:
  std::vector<VdPolylineVertex> vertices_;
  bool closed_ = false;
  double elevation_ = 0.0;
};

// The vertices of a 3D polyline or a polygon mesh in the drawing file, each with the handle of the
// vertex entity it is written as in DXF. Reading takes count of them; the caller bounds count first.
void WriteHandledVertices(VdDwgFiler *f, const std::vector<VdGePoint3d> &vertices, const std::vector<uint64_t> &handles);
void ReadHandledVertices(VdDwgFiler *f, size_t count, std::vector<VdGePoint3d> *vertices, std::vector<uint64_t> *handles);

// Parameters: vertex i at i, straight between (a closed polyline ends at its first vertex again).
class VdDb3dPolyline : public VdDbCurve {
  VD_DECLARE_MEMBERS(VdDb3dPolyline);

 public:
  VdStatus getStartParam(double &param) const override;
  VdStatus getEndParam(double &param) const override;
  VdStatus getPointAtParam(double param, VdGePoint3d &point) const override;
  bool subWorldDraw(VdGiWorldDraw *worldDraw) override;
  const std::vector<VdGePoint3d> &vertices() const { return vertices_; }
  VdStatus appendVertex(const VdGePoint3d &point);
  bool isClosed() const { return closed_; }
  VdStatus setClosed(bool closed);
  VdStatus subTransformBy(const VdGeMatrix3d &m) override;
  void subAddedToDatabase() override;
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 private:
  std::vector<VdGePoint3d> vertices_;
  std::vector<uint64_t> vertexHandles_;  // DXF VERTEX handles, one per vertex
  uint64_t seqendHandle_ = 0;
  bool closed_ = false;
};

// Angles in radians.
class VdDbText : public VdDbEntity {
  VD_DECLARE_MEMBERS(VdDbText);

 public:
  bool subWorldDraw(VdGiWorldDraw *worldDraw) override;
  VdGePoint3d position() const { return position_; }
  VdStatus setPosition(const VdGePoint3d &p);
  const std::u16string &textString() const { return text_; }
  VdStatus setTextString(const char16_t *text);
  const std::u16string &textStyle() const { return style_; }
  VdStatus setTextStyle(const char16_t *style);
  double height() const { return height_; }
  VdStatus setHeight(double h);
  double rotation() const { return rotation_; }
  VdStatus setRotation(double r);
  double widthFactor() const { return widthFactor_; }
  VdStatus setWidthFactor(double f);
  double oblique() const { return oblique_; }
  VdStatus setOblique(double o);
  // The normal of the text's plane, as the circle's.
  VdGeVector3d normal() const { return normal_; }
  VdStatus setNormal(const VdGeVector3d &n);
  // The text's extents in its own plane: each character height x width factor wide, height tall, from
  // the position along the text's direction.
  double measuredWidth() const { return double(text_.size()) * height_ * widthFactor_; }
  VdStatus subTransformBy(const VdGeMatrix3d &m) override;
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 private:
  VdGePoint3d position_;
  std::u16string text_, style_ = u"Standard";
  double height_ = 1.0, rotation_ = 0.0, widthFactor_ = 1.0, oblique_ = 0.0;
  VdGeVector3d normal_{0, 0, 1};
};

// A hatch loop: a closed polyline boundary (x, y, bulge per vertex).
struct VdHatchLoop {
  std::vector<VdPolylineVertex> vertices;
};

class VdDbHatch : public VdDbEntity {
  VD_DECLARE_MEMBERS(VdDbHatch);

 public:
  bool subWorldDraw(VdGiWorldDraw *worldDraw) override;
  enum HatchStyle : int16_t { kNormal = 0, kOuter = 1, kIgnore = 2 };
  VdGeVector3d normal() const { return normal_; }
  VdStatus setNormal(const VdGeVector3d &n);
  double elevation() const { return elevation_; }
  VdStatus setElevation(double e);
  bool associative() const { return associative_; }
  VdStatus setAssociative(bool a);
  // A pattern of the given name ("SOLID" for a solid fill), scale and angle (radians).
  VdStatus setPattern(const char16_t *name, double scale, double angle);
  const std::u16string &patternName() const { return pattern_; }
  double patternScale() const { return scale_; }
  double patternAngle() const { return angle_; }
  bool isSolidFill() const { return pattern_ == u"SOLID"; }
  int16_t hatchStyle() const { return style_; }
  VdStatus setHatchStyle(int16_t style);
  const std::vector<VdHatchLoop> &loops() const { return loops_; }
  VdStatus appendLoop(const VdHatchLoop &loop);
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 private:
  VdGeVector3d normal_{0, 0, 1};
  double elevation_ = 0.0;
  bool associative_ = false;
  std::u16string pattern_ = u"SOLID";
  double scale_ = 1.0, angle_ = 0.0;
  int16_t style_ = kNormal;
  std::vector<VdHatchLoop> loops_;
};

class VdDbBlockReference : public VdDbEntity {
  VD_DECLARE_MEMBERS(VdDbBlockReference);

 public:
  bool subWorldDraw(VdGiWorldDraw *worldDraw) override;
  // The block's entities, copied and transformed by the reference.
  VdStatus subExplode(std::vector<VdDbEntity *> *entities) const override;
  VdGeMatrix3d blockTransform() const;
  VdDbBlockReference() = default;
  VdDbBlockReference(const VdGePoint3d &position, const VdDbObjectId &block) : position_(position), block_(block) {}
  VdDbObjectId blockTableRecord() const { return block_; }
  VdStatus setBlockTableRecord(const VdDbObjectId &block);
  VdGePoint3d position() const { return position_; }
  VdStatus setPosition(const VdGePoint3d &p);
  VdGeVector3d scaleFactors() const { return scale_; }
  VdStatus setScaleFactors(const VdGeVector3d &s);
  double rotation() const { return rotation_; }
  VdStatus setRotation(double r);
  // Makes m the block transform: the position from its fourth column, the scale factors from the
  // lengths of its first three columns (the third negated for a mirroring matrix) and the orientation
  // from their directions; a turn about z alone is kept as the rotation. Vd_eInvalidInput for a column
  // of length 0 or a last row other than (0, 0, 0, 1).
  VdStatus setBlockTransform(const VdGeMatrix3d &m);
  VdStatus subTransformBy(const VdGeMatrix3d &m) override;
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 private:
  VdGePoint3d position_;
  VdDbObjectId block_;
  VdGeVector3d scale_{1, 1, 1};
  double rotation_ = 0.0;
  // The orientation a full block transform gave beyond the turn about z (unit columns); identity
  // otherwise. DXF files it as the normal (210) and the turn about it.
  VdGeMatrix3d axes_;
};

// What a proxy keeps of the class it stands for.
struct VdProxyClassInfo {
  std::u16string className, dxfName, appName;
  int32_t proxyFlags = 0;
};

class VdDbProxyObject : public VdDbObject {
  VD_DECLARE_MEMBERS(VdDbProxyObject);

 public:
  const VdProxyClassInfo &originalClass() const { return info_; }
  void setOriginalClass(const VdProxyClassInfo &info) { info_ = info; }
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 private:
  VdProxyClassInfo info_;
  std::vector<VdFilerValue> dwgData_;
  std::vector<VdDxfGroup> dxfData_;
};

class VdDbProxyEntity : public VdDbEntity {
  VD_DECLARE_MEMBERS(VdDbProxyEntity);

 public:
  const VdProxyClassInfo &originalClass() const { return info_; }
  void setOriginalClass(const VdProxyClassInfo &info) { info_ = info; }
  void subList(std::u16string *out) const override;
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 private:
  VdProxyClassInfo info_;
  std::vector<VdFilerValue> dwgData_;
  std::vector<VdDxfGroup> dxfData_;
};

// The VERTEX runs of an old-style (2D or 3D) polyline in DXF. Writing: a vertex's marker head and its
// subclass markers AcDbVertex and vertexSubclass. Reading, after the polyline's own groups up to its
// SEQEND: each vertex's head and subclass markers, then readVertex (false: the run is bad); the vertex
// handles and the SEQEND handle come back. Vd_eOk, Vd_eWrongSubclass or Vd_eDwgFilerError.
void VdDxfWritePolylineVertexHead(VdDxfFiler *filer, uint64_t handle, const VdDbObjectId &owner,
                                  const std::u16string &layer, const char16_t *vertexSubclass);
VdStatus VdDxfReadPolylineVertices(VdDxfFiler *filer, const char16_t *vertexSubclass,
                                   const std::function<bool()> &readVertex, std::vector<uint64_t> *handles,
                                   uint64_t *seqend);

// Registers the host's own classes (done by every database, so that files can name them).
void VdDbRegisterHostClasses();

// The class information a drawing file gives for an object: a proxy's original class, else its class.
VdProxyClassInfo VdDbClassInfoOf(const VdDbObject *object);

// A point in the own coordinates of a plane of normal n (the arbitrary axis rule, as DXF keeps planar
// entities with a normal) and back; the identity for n = (0, 0, 1).
VdGePoint3d VdWorldToPlane(const VdGePoint3d &p, const VdGeVector3d &n);
VdGePoint3d VdPlaneToWorld(const VdGePoint3d &p, const VdGeVector3d &n);

// The radian value whose degrees, as DXF writes them, are exactly degrees (see above).
double VdDxfRadiansFromDegrees(double degrees);
double VdDxfDegreesFromRadians(double radians);
