/*
** The host's graphics interface as the stand-in plays it: world and viewport draw objects that record
** every geometry call (VdGiPrimitive: kind, points or text, the sub-entity traits in force, the entity
** being drawn) into a VdGiRecording, and the regeneration of a space or of one entity.
**
** Surprising on purpose:
** - Every geometry call answers "stop" (true) or "go on" (false) from a queue the caller fills
**   (stopAnswers); once the queue is empty every call answers false. The answer is recorded too.
** - Points are recorded in world coordinates: a block reference's entities are drawn through its
**   transform, which the recording applies to every point (and to text direction and height).
** - The viewport's pixels in the unit square come from the host variables: SCREENSIZE's height in pixels
**   over VIEWSIZE, in both directions (square pixels).
** - Regeneration draws an entity by its world draw and, when that answers false, by its viewport draw.
**   Nested block references deeper than 16 levels (a block that holds itself) are not drawn.
*/
#pragma once
#include "platform/vendrak/VdDbObject.h"

#include <deque>
#include <string>
#include <vector>

enum VdGiRegenType : int32_t {
  kVdGiStandardDisplay = 2,
  kVdGiHideOrShadeCommand = 3,
  kVdGiShadedDisplay = 4,
  kVdGiForExplode = 5,
  kVdGiSaveWorldDrawForProxy = 6,
};

enum VdGiFillType : int32_t { kVdGiFillAlways = 1, kVdGiFillNever = 2 };

// The traits in force for what is drawn next.
struct VdGiTraits {
  VdCmColor color;  // an index (256 by layer, 0 by block) or a true colour
  VdDbObjectId layer;
  VdDbObjectId linetype;
  double linetypeScale = 1.0;
  int16_t lineWeight = kVdLnWtByLayer;
  VdGiFillType fillType = kVdGiFillNever;
  int64_t selectionMarker = 0;
};

class VdGiSubEntityTraits {
 public:
  void setColor(int16_t index) { traits_.color = VdCmColor::fromIndex(index); }
  void setTrueColor(const VdCmColor &color) { traits_.color = color; }
  void setLayer(const VdDbObjectId &layer) { traits_.layer = layer; }
  void setLineType(const VdDbObjectId &linetype) { traits_.linetype = linetype; }
  void setLineTypeScale(double scale) { traits_.linetypeScale = scale; }
  void setLineWeight(int16_t weight) { traits_.lineWeight = weight; }
  void setFillType(VdGiFillType fill) { traits_.fillType = fill; }
  void setSelectionMarker(int64_t marker) { traits_.selectionMarker = marker; }
  int16_t color() const { return traits_.color.isTrueColor ? int16_t(kVdColorByLayer) : traits_.color.index; }
  VdCmColor trueColor() const { return traits_.color; }
  VdDbObjectId layerId() const { return traits_.layer; }
  VdDbObjectId lineTypeId() const { return traits_.linetype; }
  double lineTypeScale() const { return traits_.linetypeScale; }
  int16_t lineWeight() const { return traits_.lineWeight; }
  VdGiFillType fillType() const { return traits_.fillType; }
  int64_t selectionMarker() const { return traits_.selectionMarker; }
  const VdGiTraits &all() const { return traits_; }
  void setAll(const VdGiTraits &traits) { traits_ = traits; }

 private:
  VdGiTraits traits_;
};

enum class VdGiPrimitiveKind : int32_t { kPolyline, kPolygon, kCircle, kArc, kText };

// One recorded geometry call. Polyline and polygon: their points; circle and arc: the three points
// they pass through (an arc from the first through the second to the third); text: the fields below.
struct VdGiPrimitive {
  VdGiPrimitiveKind kind = VdGiPrimitiveKind::kPolyline;
  std::vector<VdGePoint3d> points;
  VdGePoint3d position;
  VdGeVector3d normal{0, 0, 1}, direction{1, 0, 0};
  double height = 0.0, widthFactor = 1.0, oblique = 0.0;
  std::u16string text;
  VdGiTraits traits;
  VdDbObjectId entity;        // the entity being drawn (null for an entity not in a database)
  std::u16string entityClass;  // its class name
  bool viewport = false;      // recorded through a viewport draw
  bool answeredStop = false;  // what the call answered
};

// Where the draw objects record; also the context values the entities ask for.
struct VdGiRecording {
  VdGiRegenType regenType = kVdGiStandardDisplay;
  bool dragging = false;
  bool plotGeneration = false;
  bool postScriptOut = false;
  std::deque<bool> stopAnswers;  // filled by tests: the answers of the next geometry calls
  std::vector<VdGiPrimitive> primitives;
};

class VdGiWorldDraw;
class VdGiViewportDraw;
void vdgiDrawEntity(const VdDbEntity *entity, VdGiRecording *recording, VdGiViewportDraw *drawer);

class VdGiContext {
 public:
  bool isPlotGeneration() const;
  bool isPostScriptOut() const;
  VdDbDatabase *database() const;

 private:
  friend class VdGiWorldDraw;
  explicit VdGiContext(VdGiWorldDraw *owner) : owner_(owner) {}
  VdGiWorldDraw *owner_;
};

class VdGiWorldGeometry {
 public:
  // Each answers true when the caller is to stop drawing.
  bool polyline(int32_t count, const VdGePoint3d *points);
  bool polygon(int32_t count, const VdGePoint3d *points);
  bool circle(const VdGePoint3d &p1, const VdGePoint3d &p2, const VdGePoint3d &p3);
  bool circularArc(const VdGePoint3d &start, const VdGePoint3d &point, const VdGePoint3d &end);
  bool text(const VdGePoint3d &position, const VdGeVector3d &normal, const VdGeVector3d &direction, double height,
            double width, double oblique, const char16_t *string);
  // The transform applied to every point from here on (block references); pushModelTransform composes.
  void pushModelTransform(const VdGeMatrix3d &transform);
  void popModelTransform();

 private:
  friend class VdGiWorldDraw;
  explicit VdGiWorldGeometry(VdGiWorldDraw *owner) : owner_(owner) {}
  bool record(VdGiPrimitive primitive);
  VdGiWorldDraw *owner_;
  std::vector<VdGeMatrix3d> transforms_;
};

class VdGiWorldDraw {
 public:
  VdGiWorldDraw(VdGiRecording *recording, VdDbDatabase *database);
  virtual ~VdGiWorldDraw() = default;
  VdGiWorldDraw(const VdGiWorldDraw &) = delete;
  VdGiWorldDraw &operator=(const VdGiWorldDraw &) = delete;

  VdGiRegenType regenType() const { return recording_->regenType; }
  bool isDragging() const { return recording_->dragging; }
  // True once a geometry call answered stop.
  bool regenAbort() const { return aborted_; }
  VdGiSubEntityTraits &subEntityTraits() { return traits_; }
  VdGiWorldGeometry &geometry() { return geometry_; }
  VdGiContext *context() { return &context_; }
  VdGiRecording *recording() const { return recording_; }

  // The entity whose calls are recorded from now on (set by the regeneration).
  void setCurrentEntity(const VdDbEntity *entity);

 private:
  bool inViewportDraw_ = false;
  friend class VdGiWorldGeometry;
  friend class VdGiContext;
  friend void vdgiDrawEntity(const VdDbEntity *, VdGiRecording *, VdGiViewportDraw *);
  VdGiRecording *recording_;
  VdDbDatabase *database_;
  VdGiSubEntityTraits traits_;
  VdGiWorldGeometry geometry_{this};
  VdGiContext context_{this};
  VdDbObjectId entity_;
  std::u16string entityClass_;
  bool aborted_ = false;
};

struct VdGePoint2d {
  double x = 0.0, y = 0.0;
};

class VdGiViewport {
 public:
  // Pixels per drawing unit at point, in x and y: SCREENSIZE height over VIEWSIZE (0 when unset).
  void getNumPixelsInUnitSquare(const VdGePoint3d &point, VdGePoint2d &pixels) const;
  VdGeVector3d viewDir() const;
};

class VdGiViewportDraw : public VdGiWorldDraw {
 public:
  VdGiViewportDraw(VdGiRecording *recording, VdDbDatabase *database);
  VdGiViewport &viewport() { return viewport_; }

 private:
  VdGiViewport viewport_;
};

// Draws one entity into recording: traits from the entity, world draw, viewport draw when that answers
// false. drawer, when given, is the draw object to use (its transforms apply; its traits and current
// entity are restored afterwards).
void vdgiDrawEntity(const VdDbEntity *entity, VdGiRecording *recording, VdGiViewportDraw *drawer = nullptr);
// Draws every entity of a block (a space) in draw order. Vd_eOk, or the status of opening the block.
VdStatus vdgiRegenerate(const VdDbObjectId &blockId, VdGiRecording *recording);
// The immediate draws of entities (VdDbEntity::draw), in order.
VdGiRecording &vdgiImmediateDraws();
