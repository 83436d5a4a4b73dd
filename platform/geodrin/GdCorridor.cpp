/*
** Corridors (baselines, regions with their applied-assembly settings and targets, feature-line
** collections and codes from data, corridor surfaces, out-of-date state and rebuilds), assemblies with
** their subassemblies, and feature lines. The stand-in models no corridor build: a rebuild only counts
** and clears the out-of-date state.
*/
#include "platform/geodrin/GdFields.h"

#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdGi.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>

// Keeps corridors, assemblies and feature lines as plain data that callers put in and that is then
// drawn, listed and filed. Setters pass through GdWrite first, check any index or range next and
// store last, so a refused call changes nothing in the object. Corridor edits that would affect a
// build end in changed(), which either marks the corridor out of date or counts a rebuild.
// Assemblies declare targets for their subassemblies, and addRegion copies these into the new
// region. Each fields() method lists the filed state once, for writing and reading alike.
GD_DEFINE_MEMBERS(GdCorridor)
GD_DEFINE_MEMBERS(GdAssembly)
GD_DEFINE_MEMBERS(GdFeatureLine)
GD_DEFINE_MEMBERS(GdAutoFeatureLine)
GD_DEFINE_FILING(GdCorridor, VdDbEntity)
GD_DEFINE_FILING(GdAssembly, VdDbEntity)
GD_DEFINE_FILING(GdFeatureLine, VdDbEntity)

namespace {

// Returns true as soon as polyline() does, which the caller takes as the request to stop drawing.
// Lines of fewer than two points are passed over.
bool DrawLines(VdGiWorldDraw *worldDraw, const std::vector<GdFeatureLineCollection> &collections) {
  for (const GdFeatureLineCollection &c : collections)
    for (const std::vector<VdGePoint3d> &line : c.lines)
      if (line.size() >= 2 && worldDraw->geometry().polyline(int32_t(line.size()), line.data())) return true;
  return false;
}

// Shared by the main and the offset feature lines, so both are filed in the same layout: the code,
// then the lines, each as a list of points.
void FileCollections(GdFields &f, std::vector<GdFeatureLineCollection> &collections) {
  f.list(u"Collections", collections, [&](GdFeatureLineCollection &c) {
    f.text(u"Code", 1, c.codeName);
    f.list(u"Lines", c.lines, [&](std::vector<VdGePoint3d> &line) { f.points(u"Points", line); });
  });
}

}  // namespace

// ---- corridor ----------------------------------------------------------------------------------------------

void GdCorridor::changed() {
  // Called last by the edits that affect a build, when the new data is already in place. With
  // automatic rebuild on, each edit counts as one rebuild: three edits add 3 to rebuilds_ and
  // leave the corridor up to date. With it off, the same three just set the flag.
  if (autoRebuild_) {
    outOfDate_ = false;
    ++rebuilds_;
  } else {
    outOfDate_ = true;
  }
}

// The reference points into the vector, so it must not be kept across addBaseline or
// removeBaseline.
GdBaseline &GdCorridor::baselineAt(size_t index) {
  if (index >= baselines_.size()) GdThrow(u"No such baseline.");
  return baselines_[index];
}

// Checks the baseline first, so a bad pair of indexes is reported as the missing baseline. The
// region index counts within that baseline.
GdRegion &GdCorridor::regionAt(size_t baseline, size_t region) {
  GdBaseline &b = baselineAt(baseline);
  if (region >= b.regions.size()) GdThrow(u"No such region.");
  return b.regions[region];
}

void GdCorridor::setName(const std::u16string &name) {
  GdWrite(this, u"Corridor.SetName", name);
  name_ = name;
}

void GdCorridor::setRegionLockMode(int32_t mode) {
  GdWrite(this, u"Corridor.SetRegionLockMode", GdNumber(mode));
  lockMode_ = mode;
}

void GdCorridor::setAutomaticRebuild(bool on) {
  GdWrite(this, u"Corridor.SetAutomaticRebuild", on ? u"on" : u"off");
  // Switching does not go through changed(): a corridor that is out of date stays so until the
  // next edit or rebuild().
  autoRebuild_ = on;
}

// Works whether automatic rebuild is on or off, and counts even when the corridor was already up
// to date.
void GdCorridor::rebuild() {
  GdWrite(this, u"Corridor.Rebuild");
  outOfDate_ = false;
  ++rebuilds_;
}

size_t GdCorridor::addBaseline(const std::u16string &name, const VdDbObjectId &alignment, const VdDbObjectId &profile) {
  GdWrite(this, u"Corridor.AddBaseline", name);
  GdBaseline b;
  {
    // The new baseline covers the whole alignment until setBaselineStations narrows it. The
    // stations are copied, so they do not follow later changes of the alignment.
    GdOpen<GdAlignment> a(alignment, VdOpenMode::kForRead);
    b.startStation = a->startStation();
    b.endStation = a->endStation();
  }
  { GdOpen<GdProfile> p(profile, VdOpenMode::kForRead); }
  // Taken after both objects were opened, so an attempt that throws there uses up no number. Ids
  // are not reused: after removing the second of three baselines the third moves to index 1 but
  // keeps its id.
  b.id = nextBaselineId_++;
  b.name = name;
  b.alignment = alignment;
  b.profile = profile;
  baselines_.push_back(std::move(b));
  changed();
  return baselines_.size() - 1;
}

void GdCorridor::setBaselineStations(size_t baseline, double start, double end) {
  GdWrite(this, u"Corridor.SetBaselineStations", GdNumber(start) + u" " + GdNumber(end));
  GdBaseline &b = baselineAt(baseline);
  // Equal stations are accepted, as a baseline of no length. NaN and infinities are refused before
  // anything is stored.
  if (!std::isfinite(start) || !std::isfinite(end) || !(start <= end)) GdThrow(u"The baseline's stations are invalid.");
  b.startStation = start;
  b.endStation = end;
  changed();
}

void GdCorridor::removeBaseline(size_t index) {
  GdWrite(this, u"Corridor.RemoveBaseline", GdNumber(double(index)));
  // Called for its range check alone; erasing past the end would be undefined behaviour.
  baselineAt(index);
  baselines_.erase(baselines_.begin() + ptrdiff_t(index));
  changed();
}

size_t GdCorridor::addRegion(size_t baseline, const std::u16string &name, const VdDbObjectId &assembly) {
  GdWrite(this, u"Corridor.AddRegion", name);
  GdBaseline &b = baselineAt(baseline);
  GdRegion region;
  region.name = name;
  region.assembly = assembly;
  // A region starts out as long as its baseline is now; later changes of the baseline's stations
  // do not reach it.
  region.startStation = b.startStation;
  region.endStation = b.endStation;
  {
    GdOpen<GdAssembly> a(assembly, VdOpenMode::kForRead);
    // Makes one target for each declaration, in the order of the subassemblies and with no objects
    // chosen yet: two subassemblies with 2 and 1 declarations give three targets. It is a copy, so
    // declarations added to the assembly later do not show up in this region.
    for (const GdSubassembly &s : a->subassemblies())
      for (const GdTargetDeclaration &t : s.targets) region.targets.push_back(GdTarget{t.type, t.displayName, s.name, {}});
  }
  // The reference b is still good here, because nothing since baselineAt has changed baselines_.
  b.regions.push_back(std::move(region));
  changed();
  return b.regions.size() - 1;
}

void GdCorridor::setRegionStations(size_t baseline, size_t region, double start, double end) {
  GdWrite(this, u"Corridor.SetRegionStations", GdNumber(start) + u" " + GdNumber(end));
  GdRegion &r = regionAt(baseline, region);
  // The same rule as for a baseline. The range is not compared with the baseline's own, so a
  // region may reach beyond it.
  if (!std::isfinite(start) || !std::isfinite(end) || !(start <= end)) GdThrow(u"The region's stations are invalid.");
  r.startStation = start;
  r.endStation = end;
  changed();
}

void GdCorridor::setAppliedSettings(size_t baseline, size_t region, const GdAppliedSettings &settings) {
  GdWrite(this, u"Corridor.SetAppliedAssemblySettings");
  // Both options take the values 0 to 2. They are checked before the region is looked up, so a bad
  // option is reported even when the index is bad too.
  for (int32_t option : {settings.alongCurvesOption, settings.targetCurveOption})
    if (option < 0 || option > 2) GdThrow(u"An option of the applied-assembly settings is out of range.");
  regionAt(baseline, region).settings = settings;
  changed();
}

void GdCorridor::setTargets(size_t baseline, size_t region, const std::vector<GdTarget> &targets) {
  GdWrite(this, u"Corridor.SetTargets");
  // Replaces the whole list, including the entries addRegion made; a caller that wants to fill in
  // one target has to pass the others along.
  regionAt(baseline, region).targets = targets;
  changed();
}

void GdCorridor::setFeatureLines(size_t baseline, const std::vector<GdFeatureLineCollection> &main,
                                 const std::vector<std::vector<GdFeatureLineCollection>> &offsets) {
  GdWrite(this, u"Corridor.SetFeatureLines");
  GdBaseline &b = baselineAt(baseline);
  // Feature lines stand for what a build yields, not for what goes into it, so storing them does
  // not call changed() and leaves the out-of-date state alone.
  b.mainFeatureLines = main;
  b.offsetFeatureLines = offsets;
}

void GdCorridor::setCodes(const std::vector<std::u16string> &codes) {
  GdWrite(this, u"Corridor.SetCodes");
  // Like the feature lines, codes are set as data and do not make the corridor out of date.
  codes_ = codes;
}

size_t GdCorridor::addCorridorSurface(const std::u16string &name, const std::vector<std::u16string> &linkCodes,
                                      const std::u16string &boundaryName, bool buildEnabled) {
  GdWrite(this, u"Corridor.AddCorridorSurface", name);
  // Needed because the surface is made in the document of the corridor's own drawing.
  if (!database()) GdThrow(u"The corridor is not in a drawing.");
  GdCorridorSurface s{name, linkCodes, boundaryName, buildEnabled, {}};
  // Makes the document if the drawing has none. These are operations of their own in the call
  // record: after gdFailNthCall(2) this method's entry passes and Document.Ensure throws. The
  // surface is made before the corridor's entry is stored, so a failure here leaves surfaces_ as
  // it was.
  s.surface = GdOpen<GdDocument>(GdDocument::ensure(database()), VdOpenMode::kForRead)->addSurface(name);
  surfaces_.push_back(std::move(s));
  changed();
  return surfaces_.size() - 1;
}

bool GdCorridor::subWorldDraw(VdGiWorldDraw *worldDraw) {
  for (const GdBaseline &b : baselines_) {
    // A stop leaves the loop over the baselines, and the method still returns true, as it does
    // after drawing everything.
    if (DrawLines(worldDraw, b.mainFeatureLines)) break;
    for (const auto &offset : b.offsetFeatureLines)
      if (DrawLines(worldDraw, offset)) return true;
  }
  return true;
}

void GdCorridor::subList(std::u16string *out) const {
  VdDbEntity::subList(out);
  *out += WFormatString(u"Corridor \"%ls\": %zu baselines, %zu surfaces%ls\n", name_.c_str(), baselines_.size(),
                        surfaces_.size(), outOfDate_ ? u", out of date" : u"");
}

// The sequence is the file layout. Names and group codes repeat (both flags use 290, for
// instance), so a value is told from its neighbours by its place. Adding, removing or moving a
// line changes what is read from drawings already saved.
void GdCorridor::fields(GdFields &f) {
  f.text(u"Name", 1, name_);
  f.integer(u"LockMode", 90, lockMode_);
  f.flag(u"AutoRebuild", 290, autoRebuild_);
  f.flag(u"OutOfDate", 290, outOfDate_);
  f.integer(u"Rebuilds", 90, rebuilds_);
  // Filed along with the baselines, so that ids given out after loading go on from where they
  // stopped.
  f.integer(u"NextBaseline", 90, nextBaselineId_);
  f.list(u"Baselines", baselines_, [&](GdBaseline &b) {
    f.integer(u"Id", 90, b.id);
    f.text(u"Name", 1, b.name);
    f.id(u"Alignment", 340, b.alignment);
    f.id(u"Profile", 340, b.profile);
    f.real(u"Start", 40, b.startStation);
    f.real(u"End", 40, b.endStation);
    f.list(u"Regions", b.regions, [&](GdRegion &r) {
      f.text(u"Name", 1, r.name);
      f.id(u"Assembly", 340, r.assembly);
      f.real(u"Start", 40, r.startStation);
      f.real(u"End", 40, r.endStation);
      GdAppliedSettings &s = r.settings;
      // All seven go out under one name and one code, so the order in this list alone decides
      // which value lands in which member. The same holds for the switches below.
      for (double *v : {&s.alongTangents, &s.alongTargetCurves, &s.alongCurves, &s.alongSpirals, &s.alongProfileCurves,
                        &s.midOrdinateCurves, &s.midOrdinateTargetCurves})
        f.real(u"Setting", 40, *v);
      for (bool *v : {&s.adjacentToOffsetTargetStartEnd, &s.atHorizontalGeometryPoints,
                      &s.atSuperelevationCriticalPoints, &s.atProfileGeometryPoints, &s.atProfileHighLowPoints,
                      &s.atOffsetTargetGeometryPoints})
        f.flag(u"Switch", 290, *v);
      f.integer(u"AlongCurvesOption", 90, s.alongCurvesOption);
      f.integer(u"TargetCurveOption", 90, s.targetCurveOption);
      f.list(u"Targets", r.targets, [&](GdTarget &t) {
        f.integer(u"Type", 90, t.type);
        f.text(u"DisplayName", 1, t.displayName);
        f.text(u"Subassembly", 1, t.subassemblyName);
        f.ids(u"Objects", t.objects);
      });
    });
    FileCollections(f, b.mainFeatureLines);
    // One entry for each offset, each holding a list of collections; the nesting mirrors
    // offsetFeatureLines.
    f.list(u"Offsets", b.offsetFeatureLines,
           [&](std::vector<GdFeatureLineCollection> &offset) { FileCollections(f, offset); });
  });
  f.texts(u"Codes", codes_);
  f.list(u"Surfaces", surfaces_, [&](GdCorridorSurface &s) {
    f.text(u"Name", 1, s.name);
    f.texts(u"LinkCodes", s.linkCodes);
    f.text(u"Boundary", 1, s.boundaryName);
    f.flag(u"Build", 290, s.buildEnabled);
    f.id(u"Surface", 340, s.surface);
  });
}

// ---- assembly -------------------------------------------------------------------------------------------

void GdAssembly::setName(const std::u16string &name) {
  GdWrite(this, u"Assembly.SetName", name);
  name_ = name;
}

void GdAssembly::addSubassembly(const GdSubassembly &subassembly) {
  GdWrite(this, u"Assembly.AddSubassembly", subassembly.name);
  // Appended at the end, so the indexes of the subassemblies already there stay valid.
  subassemblies_.push_back(subassembly);
}

void GdAssembly::setSubassemblyLayer(size_t index, const std::u16string &layer) {
  GdWrite(this, u"Subassembly.SetLayer", layer);
  if (index >= subassemblies_.size()) GdThrow(u"No such subassembly.");
  subassemblies_[index].layer = layer;
}

void GdAssembly::setSubassemblyGraphicallyModified(size_t index, bool modified) {
  GdWrite(this, u"Subassembly.SetGraphicallyModified", modified ? u"on" : u"off");
  if (index >= subassemblies_.size()) GdThrow(u"No such subassembly.");
  subassemblies_[index].graphicallyModified = modified;
}

void GdAssembly::addTargetDeclaration(size_t subassembly, const GdTargetDeclaration &target) {
  GdWrite(this, u"Subassembly.AddTarget", target.displayName);
  if (subassembly >= subassemblies_.size()) GdThrow(u"No such subassembly.");
  // Reaches regions added from now on; those made earlier keep the targets they copied.
  subassemblies_[subassembly].targets.push_back(target);
}

// Recorded as a call although it changes nothing, so the test hook can make it fail. Either
// pointer may be null when the caller wants just one corner.
void GdAssembly::extents(VdGePoint3d *min, VdGePoint3d *max) const {
  GdEnter(u"Assembly.GeometricExtents", this);
  if (min) *min = min_;
  if (max) *max = max_;
}

bool GdAssembly::subWorldDraw(VdGiWorldDraw *worldDraw) {
  // The corners run round the box in order, so the polygon does not cross itself.
  const VdGePoint3d box[4] = {min_, {max_.x, min_.y, min_.z}, max_, {min_.x, max_.y, min_.z}};
  worldDraw->geometry().polygon(4, box);
  return true;
}

void GdAssembly::subList(std::u16string *out) const {
  VdDbEntity::subList(out);
  *out += WFormatString(u"Assembly \"%ls\": %zu subassemblies\n", name_.c_str(), subassemblies_.size());
}

VdStatus GdAssembly::subTransformBy(const VdGeMatrix3d &transform) {
  // The box stays axis-aligned: the extents of its transformed corners.
  const VdGePoint3d corners[4] = {transform.apply(min_), transform.apply(VdGePoint3d{max_.x, min_.y, min_.z}),
                                  transform.apply(max_), transform.apply(VdGePoint3d{min_.x, max_.y, max_.z})};
  // Starts from a real corner instead of zero, which would wrongly pull the origin into the box.
  // For a box from (0,0) to (2,1) turned 90 degrees counter-clockwise about the origin, the
  // corners become (0,0), (0,2), (-1,2) and (-1,0), so the new box runs from (-1,0) to (0,2).
  VdGePoint3d lo = corners[0], hi = corners[0];
  for (const VdGePoint3d &c : corners) {
    lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
    hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
  }
  min_ = lo;
  max_ = hi;
  return Vd_eOk;
}

// Reading follows the same sequence as writing, so a new member must be added at one place for
// both; its position becomes part of the file layout.
void GdAssembly::fields(GdFields &f) {
  f.text(u"Name", 1, name_);
  f.point(u"Min", 10, min_);
  f.point(u"Max", 10, max_);
  f.list(u"Subassemblies", subassemblies_, [&](GdSubassembly &s) {
    f.text(u"Name", 1, s.name);
    f.text(u"Layer", 1, s.layer);
    f.flag(u"Modified", 290, s.graphicallyModified);
    f.list(u"Targets", s.targets, [&](GdTargetDeclaration &t) {
      f.integer(u"Type", 90, t.type);
      f.text(u"DisplayName", 1, t.displayName);
    });
  });
}

// ---- feature lines -----------------------------------------------------------------------------------------

void GdFeatureLine::setName(const std::u16string &name) {
  GdWrite(this, u"FeatureLine.SetName", name);
  name_ = name;
}

void GdFeatureLine::setPoints(const std::vector<VdGePoint3d> &points) {
  GdWrite(this, u"FeatureLine.SetPoints");
  // Any number of points is accepted, none included; a line with fewer than two is kept and filed
  // but not drawn.
  points_ = points;
}

bool GdFeatureLine::subWorldDraw(VdGiWorldDraw *worldDraw) {
  if (points_.size() >= 2) worldDraw->geometry().polyline(int32_t(points_.size()), points_.data());
  return true;
}

// The points are filed as given, so a line too short to draw survives saving and loading.
void GdFeatureLine::fields(GdFields &f) {
  f.text(u"Name", 1, name_);
  f.points(u"Points", points_);
}
