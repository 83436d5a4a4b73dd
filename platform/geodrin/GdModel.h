/*
** The civil edition's object model as the stand-in plays it: the civil document of a drawing, sites,
** styles, alignments, profiles, profile views, TIN surfaces, corridors, assemblies and feature lines.
** Every civil object is a database object of the host stand-in (opened, closed, undone and filed like any
** other); the civil classes are registered only when a host program plays the civil edition, so without
** it their objects read as proxies and are written back unchanged.
**
** The numberings the stand-in invents (stated once, here):
** - alignment type: 1 centre line, 2 offset, 3 kerb return, 4 other;
** - profile type: 0 from a surface, 1 by layout;
** - target type: 1 surface, 4 offset, 5 elevation;
** - style kind: 1 alignment style, 2 profile style, 3 alignment label-set style, 4 profile label-set style;
** - drawing units 2 metres, 30 feet; speed unit 185 or 190 km/h, 191 or 196 mph; driving direction 0 or 1.
**
** Surprising on purpose:
** - The collections of a civil document (alignments, sites, surfaces, corridors, assemblies, styles,
**   profiles of an alignment) are the live (not erased) objects of that class in its database, in
**   creation (handle) order: an assembly that an explode adds to a space belongs to the document at once.
** - Where the real model refuses, a call throws GdException: writing an object not open for write or
**   erased, an unknown id, an elevation off the triangles, a station outside an alignment, a taken
**   alignment name, a profile view asked outside its range, an arc that cannot be formed. Samples along a
**   line never throw: stretches off the surface are skipped.
** - Every call is recorded (operation, object handle, arguments, result); a test hook makes the n-th call,
**   or the next call of a named operation, throw.
** - The fingerprint is the CRC-32 of the geometry, stations and name in a fixed little-endian byte order,
**   so a saved and reopened object keeps it.
*/
#pragma once
#include "platform/vendrak/VdDbObject.h"

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

class VdDbDatabase;
class GdFields;

// ---- errors, call record and test hook ------------------------------------------------------------------

class GdException : public std::exception {
 public:
  GdException(std::u16string message, std::u16string source);
  const std::u16string &message() const { return message_; }
  const std::u16string &source() const { return source_; }
  // "<source>: <message>", as the model's full error text.
  std::u16string fullText() const { return source_ + u": " + message_; }
  const char *what() const noexcept override { return what_.c_str(); }

 private:
  std::u16string message_, source_;
  std::string what_;
};

struct GdCall {
  std::u16string operation;
  uint64_t object = 0;  // the handle of the object asked (0: none)
  std::u16string arguments;
  std::u16string result;
};
const std::vector<GdCall> &gdCallRecord();
void gdClearCallRecord();
// The n-th civil call from now (1 the next) throws; or the next call of that operation throws.
void gdFailNthCall(int32_t n);
void gdFailNextCall(const char16_t *operation);
void gdClearFailures();

// ---- classes ------------------------------------------------------------------------------------------

// Registers the civil classes (the host plays the civil edition) and the script command CIVILLOAD;
// unregistering refuses (false) while civil objects live.
void gdRegisterClasses();
bool gdUnregisterClasses();
bool gdClassesRegistered();
void gdRegisterCommands();

// The class operations of a civil class, looked up by name while the classes are registered.
#define GD_DECLARE_MEMBERS(CLASS)                       \
 public:                                                \
  static VdRxClass *desc();                             \
  VdRxClass *isA() const override;                      \
  static VdRxObject *pseudoConstructor();               \
  static CLASS *cast(const VdRxObject *object);

// The filing of a civil class: both filers over its one list of fields (fields, GdFields.h).
#define GD_DECLARE_FILING                                          \
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;          \
  VdStatus dwgInFields(VdDwgFiler *filer) override;                 \
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;          \
  VdStatus dxfInFields(VdDxfFiler *filer) override;                 \
  void fields(GdFields &f);

// ---- values ------------------------------------------------------------------------------------------

enum GdStyleKind : int32_t { kGdAlignmentStyle = 1, kGdProfileStyle = 2, kGdAlignmentLabelSet = 3, kGdProfileLabelSet = 4 };
enum GdTargetType : int32_t { kGdTargetSurface = 1, kGdTargetOffset = 4, kGdTargetElevation = 5 };

// The nine corridor-creation assembly-insertion defaults of a civil document.
struct GdAssemblyDefaults {
  double alongTangents = 5, alongCurves = 2, alongSpirals = 20, alongProfileCurves = 20;
  bool atHorizontalPoints = true, atSuperelevationPoints = false, atProfilePoints = false, atHighLowPoints = true,
       atOffsetTargetPoints = true;
};

struct GdFolder {
  std::u16string name;
  std::vector<VdDbObjectId> alignments;
};

// ---- civil document -----------------------------------------------------------------------------------

class GdDocument : public VdDbObject {
  GD_DECLARE_MEMBERS(GdDocument)

 public:
  static constexpr const char16_t *kDictionaryKey = u"Root";
  // The civil document of database (the named-objects entry "Root"); null id when it has none.
  static VdDbObjectId idOf(VdDbDatabase *database);
  // The same, made when missing (throws when it cannot be made).
  static VdDbObjectId ensure(VdDbDatabase *database);
  // The active document: the current drawing's (null id when none).
  static VdDbObjectId active();

  int32_t drawingUnits() const;
  void setDrawingUnits(int32_t units);
  int32_t speedUnit() const;
  void setSpeedUnit(int32_t unit);
  int32_t drivingDirection() const;
  void setDrivingDirection(int32_t direction);
  bool eventViewerDisplay() const;
  void setEventViewerDisplay(bool on);
  bool defaultLabelVisibility() const;
  void setDefaultLabelVisibility(bool visible);
  GdAssemblyDefaults assemblyDefaults() const;
  void setAssemblyDefaults(const GdAssemblyDefaults &defaults);

  // Collections (see the file comment).
  std::vector<VdDbObjectId> alignments() const;
  std::vector<VdDbObjectId> sitelessAlignments() const;
  std::vector<VdDbObjectId> sites() const;
  std::vector<VdDbObjectId> surfaces() const;
  std::vector<VdDbObjectId> corridors() const;
  std::vector<VdDbObjectId> assemblies() const;
  std::vector<VdDbObjectId> styles(GdStyleKind kind) const;
  VdDbObjectId styleNamed(GdStyleKind kind, const std::u16string &name) const;  // null when none

  // Making objects (the document need not be open for write; each new object is closed again).
  VdDbObjectId addSite(const std::u16string &name);
  VdDbObjectId addStyle(GdStyleKind kind, const std::u16string &name);
  // A siteless alignment when site is null; throws for a taken name (without case).
  VdDbObjectId addAlignment(const std::u16string &name, const VdDbObjectId &layer, const VdDbObjectId &style,
                            const VdDbObjectId &labelSet, const VdDbObjectId &site = VdDbObjectId::kNull);
  VdDbObjectId addProfileFromSurface(const std::u16string &name, const VdDbObjectId &alignment,
                                     const VdDbObjectId &surface, const VdDbObjectId &layer, const VdDbObjectId &style,
                                     const VdDbObjectId &labelSet);
  VdDbObjectId addProfileByLayout(const std::u16string &name, const VdDbObjectId &alignment, const VdDbObjectId &layer,
                                  const VdDbObjectId &style, const VdDbObjectId &labelSet);
  VdDbObjectId addProfileView(const std::u16string &name, const VdDbObjectId &alignment, const VdGePoint3d &origin,
                              double horizontalScale, double verticalScale, double startStation, double endStation,
                              double lowElevation, double highElevation);
  VdDbObjectId addSurface(const std::u16string &name);  // an empty TIN surface
  VdDbObjectId addCorridor(const std::u16string &name);
  VdDbObjectId addAssembly(const std::u16string &name, const VdGePoint3d &boxMin, const VdGePoint3d &boxMax);

  // The root folder of alignments and its named sub-folders (writes need the document open for write).
  const std::vector<GdFolder> &folders() const;
  void addAlignmentToFolder(const std::u16string &folder, const VdDbObjectId &alignment);
  std::u16string folderOf(const VdDbObjectId &alignment) const;  // empty: none

  GD_DECLARE_FILING

 private:
  VdDbObjectId addEntity(VdDbEntity *entity, const VdDbObjectId &layer);
  VdDbObjectId addObject(VdDbObject *object);
  int32_t units_ = 2, speed_ = 185, direction_ = 0;
  bool eventViewer_ = true, labels_ = true;
  GdAssemblyDefaults defaults_;
  std::vector<GdFolder> folders_;
};

// ---- sites and styles ------------------------------------------------------------------------------------

class GdSite : public VdDbObject {
  GD_DECLARE_MEMBERS(GdSite)

 public:
  const std::u16string &name() const { return name_; }
  void setName(const std::u16string &name);
  GD_DECLARE_FILING

 private:
  friend class GdDocument;
  std::u16string name_;
};

class GdStyle : public VdDbObject {
  GD_DECLARE_MEMBERS(GdStyle)

 public:
  enum Display : int32_t { kModel = 0, kPlan = 1 };
  GdStyleKind kind() const { return GdStyleKind(kind_); }
  void setKind(GdStyleKind kind);
  const std::u16string &name() const { return name_; }
  void setName(const std::u16string &name);
  // Display components 0-31 in the model or plan display (alignment styles); all visible when made.
  bool componentVisible(Display display, int32_t component) const;
  void setComponentVisible(Display display, int32_t component, bool visible);
  bool radiusSnap() const { return radiusSnap_; }
  void setRadiusSnap(bool on);
  GD_DECLARE_FILING

 private:
  friend class GdDocument;
  int32_t kind_ = kGdAlignmentStyle;
  std::u16string name_;
  std::array<int32_t, 2> visible_{-1, -1};  // bit n: component n visible
  bool radiusSnap_ = false;
};

// ---- alignments ----------------------------------------------------------------------------------------

// One element of an alignment: a fixed line, or a fixed curve (centre, signed radius: positive turns
// anticlockwise).
struct GdAlignmentElement {
  VdGePoint3d start, end;
  bool curve = false;
  VdGePoint3d centre;
  double radius = 0.0;
  double length() const;
};

class GdAlignment : public VdDbEntity {
  GD_DECLARE_MEMBERS(GdAlignment)

 public:
  const std::u16string &name() const { return name_; }
  void setName(const std::u16string &name);
  VdDbObjectId styleId() const { return style_; }
  void setStyleId(const VdDbObjectId &style);
  VdDbObjectId labelSetId() const { return labelSet_; }
  void setLabelSetId(const VdDbObjectId &labelSet);
  VdDbObjectId siteId() const { return site_; }
  int32_t alignmentType() const;
  void setAlignmentType(int32_t type);
  double startStation() const;
  void setStartStation(double station);

  // Entities.
  void clearEntities();
  void addFixedLine(const VdGePoint3d &start, const VdGePoint3d &end);
  // The arc tangent to direction at start through end; throws when end lies on the tangent line.
  void addFixedCurve(const VdGePoint3d &start, const VdGePoint3d &end, const VdGeVector3d &direction);
  const std::vector<GdAlignmentElement> &elements() const { return elements_; }

  double length() const;
  double endStation() const;
  // The plan point at a station (z 0); throws outside [start, end].
  VdGePoint3d pointAtStation(double station) const;
  // The closest point of the alignment to (x, y) without extension (its ends included): station and
  // plan offset (never negative). Throws for an alignment without entities.
  void stationOffset(double x, double y, double *station, double *offset) const;
  int32_t computeFingerPrint() const;
  // Profiles on this alignment in creation order; its profile views; its folder ("" none).
  std::vector<VdDbObjectId> profiles() const;
  std::vector<VdDbObjectId> profileViews() const;
  std::u16string folder() const;

  bool subWorldDraw(VdGiWorldDraw *worldDraw) override;
  void subList(std::u16string *out) const override;
  GD_DECLARE_FILING

 private:
  friend class GdDocument;
  std::u16string name_;
  VdDbObjectId style_, labelSet_, site_;
  int32_t type_ = 1;
  double startStation_ = 0.0;
  std::vector<GdAlignmentElement> elements_;
};

// ---- profiles and profile views -----------------------------------------------------------------------------

struct GdStationElevation {
  double station = 0.0, elevation = 0.0;
};

class GdProfile : public VdDbEntity {
  GD_DECLARE_MEMBERS(GdProfile)

 public:
  const std::u16string &name() const { return name_; }
  void setName(const std::u16string &name);
  VdDbObjectId styleId() const { return style_; }
  VdDbObjectId labelSetId() const { return labelSet_; }
  VdDbObjectId alignmentId() const { return alignment_; }
  int32_t profileType() const { return type_; }

  void clearEntities();
  void addFixedTangent(const GdStationElevation &from, const GdStationElevation &to);
  const std::vector<std::pair<GdStationElevation, GdStationElevation>> &tangents() const { return tangents_; }
  double startStation() const;
  double endStation() const;
  // Throw outside [start, end] (and for a profile without tangents).
  double elevationAt(double station) const;
  double gradeAt(double station) const;
  int32_t computeFingerPrint() const;

  void subList(std::u16string *out) const override;
  GD_DECLARE_FILING

 private:
  friend class GdDocument;
  size_t tangentAt(double station) const;
  std::u16string name_;
  VdDbObjectId style_, labelSet_, alignment_;
  int32_t type_ = 1;
  std::vector<std::pair<GdStationElevation, GdStationElevation>> tangents_;
};

class GdProfileView : public VdDbObject {
  GD_DECLARE_MEMBERS(GdProfileView)

 public:
  const std::u16string &name() const { return name_; }
  VdDbObjectId alignmentId() const { return alignment_; }
  // (station, elevation) to drawing (x, y); throws outside the view's station or elevation range.
  void findXY(double station, double elevation, double *x, double *y) const;
  GD_DECLARE_FILING

 private:
  friend class GdDocument;
  std::u16string name_;
  VdDbObjectId alignment_;
  VdGePoint3d origin_;
  double horizontal_ = 1, vertical_ = 1, startStation_ = 0, endStation_ = 0, low_ = 0, high_ = 0;
};

// ---- TIN surfaces ------------------------------------------------------------------------------------------

struct GdTinEdge {
  int32_t from = 0, to = 0;  // vertex indices
  int32_t triangles = 0;     // 1: a boundary edge
};

class GdSurface : public VdDbEntity {
  GD_DECLARE_MEMBERS(GdSurface)

 public:
  const std::u16string &name() const { return name_; }
  void setName(const std::u16string &name);
  // Triangles from the host surface's mesh text (VdDbSurface.h); throws with the reader's error.
  void setMeshFromText(const std::string &text);
  int32_t vertexCount() const;
  VdGePoint3d vertexAt(int32_t index) const;  // throws for a bad index
  // The edges of a vertex (each once, from this vertex).
  std::vector<GdTinEdge> edgesOf(int32_t vertex) const;
  // The elevation at (x, y); throws off the triangles.
  double findElevationAtXY(double x, double y) const;
  // Samples along the plan line from a to b: its ends where they lie on the surface and every crossing
  // of a triangle edge, in line order; stretches off the surface skipped. Never throws (see above).
  std::vector<VdGePoint3d> sampleElevations(const VdGePoint3d &a, const VdGePoint3d &b) const;
  bool isOutOfDate() const { return outOfDate_; }
  void setOutOfDate(bool outOfDate);
  bool isReferenceStale() const { return referenceStale_; }
  void setReferenceStale(bool stale);
  void rebuild();
  int32_t rebuildCount() const { return rebuilds_; }

  bool subWorldDraw(VdGiWorldDraw *worldDraw) override;
  void subList(std::u16string *out) const override;
  GD_DECLARE_FILING

 private:
  friend class GdDocument;
  // The triangle holding (x, y) and its elevation there; false when none does.
  bool heightAt(double x, double y, double *z) const;
  std::u16string name_;
  std::vector<VdGePoint3d> vertices_;
  std::vector<std::array<int32_t, 3>> faces_;
  // Each vertex's edges, made on first asking after the triangles changed.
  mutable std::vector<std::vector<GdTinEdge>> edgesByVertex_;
  mutable bool edgesKnown_ = false;
  bool outOfDate_ = false, referenceStale_ = false;
  int32_t rebuilds_ = 0;
};

// ---- assemblies ----------------------------------------------------------------------------------------------

struct GdTargetDeclaration {
  int32_t type = kGdTargetOffset;
  std::u16string displayName;
};

struct GdSubassembly {
  std::u16string name;
  std::u16string layer;
  bool graphicallyModified = false;
  std::vector<GdTargetDeclaration> targets;
};

class GdAssembly : public VdDbEntity {
  GD_DECLARE_MEMBERS(GdAssembly)

 public:
  const std::u16string &name() const { return name_; }
  void setName(const std::u16string &name);
  const std::vector<GdSubassembly> &subassemblies() const { return subassemblies_; }
  void addSubassembly(const GdSubassembly &subassembly);
  void setSubassemblyLayer(size_t index, const std::u16string &layer);
  void setSubassemblyGraphicallyModified(size_t index, bool modified);
  void addTargetDeclaration(size_t subassembly, const GdTargetDeclaration &target);
  // The drawn box (plan extents).
  void extents(VdGePoint3d *min, VdGePoint3d *max) const;

  bool subWorldDraw(VdGiWorldDraw *worldDraw) override;
  void subList(std::u16string *out) const override;
  VdStatus subTransformBy(const VdGeMatrix3d &transform) override;
  GD_DECLARE_FILING

 private:
  friend class GdDocument;
  std::u16string name_;
  VdGePoint3d min_, max_;
  std::vector<GdSubassembly> subassemblies_;
};

// ---- corridors ----------------------------------------------------------------------------------------------

// The applied-assembly settings of a region.
struct GdAppliedSettings {
  double alongTangents = 0, alongTargetCurves = 0, alongCurves = 0, alongSpirals = 0, alongProfileCurves = 0;
  double midOrdinateCurves = 0, midOrdinateTargetCurves = 0;
  bool adjacentToOffsetTargetStartEnd = false, atHorizontalGeometryPoints = false, atSuperelevationCriticalPoints = false,
       atProfileGeometryPoints = false, atProfileHighLowPoints = false, atOffsetTargetGeometryPoints = false;
  int32_t alongCurvesOption = 0, targetCurveOption = 0;  // 0, 1 or 2
};

struct GdTarget {
  int32_t type = kGdTargetOffset;
  std::u16string displayName;
  std::u16string subassemblyName;
  std::vector<VdDbObjectId> objects;
};

struct GdRegion {
  std::u16string name;
  VdDbObjectId assembly;
  double startStation = 0, endStation = 0;
  GdAppliedSettings settings;
  std::vector<GdTarget> targets;
};

struct GdFeatureLineCollection {
  std::u16string codeName;
  std::vector<std::vector<VdGePoint3d>> lines;
};

struct GdBaseline {
  int32_t id = 0;
  std::u16string name;
  VdDbObjectId alignment, profile;
  double startStation = 0, endStation = 0;
  std::vector<GdRegion> regions;
  std::vector<GdFeatureLineCollection> mainFeatureLines;
  // Per offset baseline, its collections.
  std::vector<std::vector<GdFeatureLineCollection>> offsetFeatureLines;
};

struct GdCorridorSurface {
  std::u16string name;
  std::vector<std::u16string> linkCodes;
  std::u16string boundaryName;  // the corridor-extents boundary
  bool buildEnabled = false;
  VdDbObjectId surface;
};

class GdCorridor : public VdDbEntity {
  GD_DECLARE_MEMBERS(GdCorridor)

 public:
  const std::u16string &name() const { return name_; }
  void setName(const std::u16string &name);
  int32_t regionLockMode() const { return lockMode_; }
  void setRegionLockMode(int32_t mode);
  bool isAutomaticRebuild() const { return autoRebuild_; }
  void setAutomaticRebuild(bool on);
  bool isOutOfDate() const { return outOfDate_; }
  void rebuild();
  int32_t rebuildCount() const { return rebuilds_; }

  const std::vector<GdBaseline> &baselines() const { return baselines_; }
  // A baseline on alignment (its stations from the alignment) and profile; its index.
  size_t addBaseline(const std::u16string &name, const VdDbObjectId &alignment, const VdDbObjectId &profile);
  // A baseline's station range (a part of its alignment); throws for a range that is not start <= end.
  void setBaselineStations(size_t baseline, double start, double end);
  void removeBaseline(size_t index);
  // A region over the whole baseline with its targets made from the assembly's declarations; its index.
  size_t addRegion(size_t baseline, const std::u16string &name, const VdDbObjectId &assembly);
  void setRegionStations(size_t baseline, size_t region, double start, double end);
  void setAppliedSettings(size_t baseline, size_t region, const GdAppliedSettings &settings);
  void setTargets(size_t baseline, size_t region, const std::vector<GdTarget> &targets);
  void setFeatureLines(size_t baseline, const std::vector<GdFeatureLineCollection> &main,
                       const std::vector<std::vector<GdFeatureLineCollection>> &offsets);
  const std::vector<std::u16string> &codes() const { return codes_; }
  void setCodes(const std::vector<std::u16string> &codes);
  const std::vector<GdCorridorSurface> &corridorSurfaces() const { return surfaces_; }
  // Adds a corridor surface and an empty TIN surface of that name; its index.
  size_t addCorridorSurface(const std::u16string &name, const std::vector<std::u16string> &linkCodes,
                            const std::u16string &boundaryName, bool buildEnabled);

  bool subWorldDraw(VdGiWorldDraw *worldDraw) override;
  void subList(std::u16string *out) const override;
  GD_DECLARE_FILING

 private:
  // After a change: out of date, or rebuilt at once with automatic rebuild on.
  void changed();
  GdBaseline &baselineAt(size_t index);
  GdRegion &regionAt(size_t baseline, size_t region);
  std::u16string name_;
  int32_t lockMode_ = 0;
  bool autoRebuild_ = false, outOfDate_ = false;
  int32_t rebuilds_ = 0, nextBaselineId_ = 1;
  std::vector<GdBaseline> baselines_;
  std::vector<std::u16string> codes_;
  std::vector<GdCorridorSurface> surfaces_;
};

// ---- feature lines -------------------------------------------------------------------------------------

class GdFeatureLine : public VdDbEntity {
  GD_DECLARE_MEMBERS(GdFeatureLine)

 public:
  const std::u16string &name() const { return name_; }
  void setName(const std::u16string &name);
  const std::vector<VdGePoint3d> &points() const { return points_; }
  void setPoints(const std::vector<VdGePoint3d> &points);
  bool subWorldDraw(VdGiWorldDraw *worldDraw) override;
  GD_DECLARE_FILING

 private:
  std::u16string name_;
  std::vector<VdGePoint3d> points_;
};

// A feature line the corridor made (read only for the user in the real model; the same data here).
class GdAutoFeatureLine : public GdFeatureLine {
  GD_DECLARE_MEMBERS(GdAutoFeatureLine)
};

// ---- data file -------------------------------------------------------------------------------------------

// Loads a civil data file (its form in GdLoader.cpp) into database, making its civil document when
// missing. Vd_eOk, or Vd_eInvalidInput with error set ("<file>:<line>: <message>"); objects made before
// the bad line stay. Mesh files are found beside the data file.
VdStatus gdLoadDataFile(VdDbDatabase *database, const char16_t *path, std::u16string *error);
// The same over text in memory (folder: where mesh files are looked for).
VdStatus gdLoadDataText(VdDbDatabase *database, const std::string &text, const std::u16string &fileName,
                        const std::u16string &folder, std::u16string *error);
