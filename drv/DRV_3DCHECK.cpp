/*
** The 3D clearance check (see DRV_3DCHECK.h): the run with its questions and report, the set-up of the
** clearance record, the analysis and the reading of profile polylines at a station.
**
** Stations of slices come from each line's FarPoint (a point FarDistance before StartPt on the line), so
** that no projection is needed; the surface profile's stations are plan distances from StartPt.
**
** The path's points are steps apart, and so are the lines: a body between two points, or a crest between
** two lines, would be missed. The analysis therefore looks for the least gap between them: around each
** least gap of the stepped grid, and at each body end where the gap under the body falls beyond the
** last line (the lines seldom lie at a body's end, where over a hump the least often is), it searches
** the vehicle placed between points and a line laid between lines, and where that finds less it adds the
** placement and the line (a ground line of its own, in path order), so that the records, the report and
** the run's message all hold the true least gap.
**
** Gaps are vertical: the underside's height over the ground straight below it, as a penetration is
** measured and a body's height over a plane is told whichever way the plane falls.
*/
#include "drv/DRV_3DCHECK.h"

#include "clay/CLAY_HOURGLASS.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UNITS.h"
#include "drv/DRV_3DBody.h"
#include "drv/DRV_3DElevation.h"
#include "drv/DRV_3DReach.h"
#include "drv/DRV_DWGCODE.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_ProfileAnalyser.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_VertClear.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_SEARCH.h"
#include "general/GEN_LINES.h"
#include "general/GEN_MATRIX.h"
#include "general/GEN_NUMBERS.h"
#include "general/GEN_POINTS.h"
#include "inc/GlobalVariables.h"
#include "inc/StructIDs.h"
#include "platform/win/WinLockHeld.h"
#include "platform/win/WinString.h"
#include "platform/win/WinTime.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <tuple>
#include <vector>

namespace {

constexpr const char *kSource = "drv/DRV_3DCHECK";
constexpr int32_t kProgressTextChars = 400;
constexpr double kPi = 3.14159265358979323846;

// DebugGroundClearanceFlags bits.
constexpr int32_t kDebugKeepSlices = 2;
constexpr int32_t kDebugTestAttitude = 4;
constexpr int32_t kDebugStatistics = 8;

// ---- Locks and module state ----------------------------------------------------------------------------

CRITICAL_SECTION &ModuleLock() {
  static OwnedLock lock;
  return lock.section;
}
CRITICAL_SECTION &ProgressLock() {
  static OwnedLock lock;
  return lock.section;
}


ClearanceStatistics gStats{};
bool gReachPruning = true;
int32_t gLastPercent = -1;
uint32_t gLastText = 0;

void EndStage(ClearanceStage stage) { gStats.StageTicks[stage] = TimerTicksSinceLastCall(&gStats.LastCounter); }

int32_t DebugFlags() { return gGlobals ? gGlobals->DebugGroundClearanceFlags : 0; }

double Factor(const PathHeader *path) {
  const double f = path->HostData.DBUnitToDwgDistanceFactor;
  return f == 0.0 ? 1.0 : f;
}

// The path's drawing; the block's template drawing for a path of none, as the reports read it.
DrawingSettings *SettingsOf(PathHeader *path) {
  if (path->HostData.Settings) return path->HostData.Settings;
  if (path->Header.Owner) return static_cast<DrawingSettings *>(path->Header.Owner);
  return gGlobals ? &gGlobals->TemplateDrawingSettings : nullptr;
}

template <typename Record>
Record *NewRecord(int16_t structID) {
  return static_cast<Record *>(AllocateMemory(structID, int32_t(sizeof(Record)), kSource, __LINE__));
}

double LineStation(const PathClearanceGroundLine *line, const sPoint &p) {
  return Distance2D(&line->FarPoint, &p) - line->FarDistance;
}

// ---- Contours ------------------------------------------------------------------------------------------

void SetContours(PathClearanceData *data, bool metric) {
  struct Row {
    int32_t metric, other;
    uint32_t rgb;
  };
  constexpr Row kRows[] = {{100000, 101600, 0x00FF00}, {50000, 50800, 0x00FFFF}, {0, 0, 0x007FFF},
                           {-50000, -50800, 0xFF00FF}, {-100000, -101600, 0x0000FF}};
  for (int32_t k = 0; k < kClearanceContours; ++k) data->Contours[k] = ClearanceContour{};
  for (int32_t k = 0; k < 5; ++k) data->Contours[k] = {1, metric ? kRows[k].metric : kRows[k].other, kRows[k].rgb};
}

// ---- Unit bodies ---------------------------------------------------------------------------------------

bool Near(double a, double b, double t) { return std::fabs(a - b) <= t; }
bool SameYZ(const sPoint &a, const sPoint &b, double t) { return Near(a.y, b.y, t) && Near(a.z, b.z, t); }

// A strip of constant section along the unit: corners 0 and 3, and 1 and 2, agree across it.
bool ConstantStrip(const PathClearanceUnitBodyFace *f, double t) {
  return SameYZ(f->FaceDefinition[0], f->FaceDefinition[3], t) && SameYZ(f->FaceDefinition[1], f->FaceDefinition[2], t);
}

PathClearanceUnitBodyFace *NextOfSide(PathClearanceUnitBodyFace *f, int16_t side) {
  for (f = NextRecord(f); f && f->Side != side; f = NextRecord(f)) {}
  return f;
}

}  // namespace

void MergeClearanceBodyFaces(PathClearanceUnitBody *body, double t, ClearanceStatistics *statistics) {
  if (!body) return;
  for (auto *f = static_cast<PathClearanceUnitBodyFace *>(body->Faces.Head); f; f = NextRecord(f)) {
    if (f->Side != BODYFACE_Top && f->Side != BODYFACE_Bottom) continue;
    for (PathClearanceUnitBodyFace *g = NextOfSide(f, f->Side); g; g = NextOfSide(f, f->Side)) {
      if (!ConstantStrip(f, t) || !ConstantStrip(g, t) || !SameYZ(g->FaceDefinition[3], f->FaceDefinition[0], t) ||
          !SameYZ(g->FaceDefinition[2], f->FaceDefinition[1], t))
        break;
      f->FaceDefinition[2] = g->FaceDefinition[2];
      f->FaceDefinition[3] = g->FaceDefinition[3];
      RemoveFromList(g);
      RELEASE_RECORD(g);
      if (statistics) ++statistics->DroppedFaces;
    }
  }
}

namespace {

void DropBodies(LinkedList *bodies) {
  for (auto *b = static_cast<PathClearanceUnitBody *>(bodies->Head); b;) {
    auto *next = NextRecord(b);
    DropPathClearanceUnitBody(b);
    b = next;
  }
  InitalizeLList(bodies);
}

// ---- Progress ------------------------------------------------------------------------------------------

void ForgetProgress() {
  Held held(ProgressLock());
  gLastPercent = -1;
  gLastText = 0;
}

bool CallProgress(ClearanceProgressCallback callback, void *context, uint32_t textID, int32_t percent) {
  Held held(ProgressLock());
  if (!callback || (percent == gLastPercent && textID == gLastText)) return true;
  gLastPercent = percent;
  gLastText = textID;
  char16_t text[kProgressTextChars + 1] = {};
  GetPNCoreString(textID, text, int32_t(sizeof text), nullptr, nullptr, nullptr, nullptr);
  return callback(std::clamp(percent, 0, 100), text, context);
}

// ---- Placement -----------------------------------------------------------------------------------------

// The matrix of a unit at a point: tilt about X, slope about Y, Angle about Z with a host's services;
// without them a fixed test attitude (debug bit 4) or the plan turn alone.
void PlaceUnitBodyAtPathPoint(sMatrix *m, const UnitLocation &at) {
  if (gGlobals && (gGlobals->HostCapabilityBits & 1))
    MatrixCompoundXYZRotations(m, at.Tilt, at.Slope, at.Angle);
  else if (DebugFlags() & kDebugTestAttitude)
    MatrixCompoundXYZRotations(m, 10.0 * kPi / 180.0, 5.0 * kPi / 180.0, at.Angle);
  else
    MatrixCompoundXYZRotations(m, 0.0, 0.0, at.Angle);
}

// The face's corners placed at the point; its plan centre and squared reach.
void PlaceBodyFaceAtPathPoint(const sMatrix *m, const UnitLocation &at, PathClearanceUnitBodyFace *face,
                              sPoint *centre, double *r2) {
  *centre = sPoint{};
  for (int32_t i = 0; i < 4; ++i) {
    sPoint p = face->FaceDefinition[i];
    MatrixTransformPt(m, &p);
    p.x += at.Point.x, p.y += at.Point.y, p.z += at.Elevation;
    face->PlacedCorners[i] = p;
    centre->x += p.x / 4.0, centre->y += p.y / 4.0;
  }
  *r2 = 0.0;
  for (const sPoint &p : face->PlacedCorners) *r2 = std::max(*r2, Distance2DSQRD(centre, &p));
}

struct Analysers {
  ProfileAnalyser *min = nullptr;
  ProfileAnalyser *max = nullptr;
  ~Analysers() {
    FreeProfileAnalyser(min);
    FreeProfileAnalyser(max);
  }
};

// The least signed gap over one ground line of the slices of one placement: the least vertical gap
// between the underside and the ground under it, negative where the underside reaches into the ground
// (the measure the line's analysis takes of the whole underside). Point is the placement's 1-based index
// (0: none yet); gap starts at the largest double.
struct LineLeast {
  double Gap = std::numeric_limits<double>::max();
  uint32_t Point = 0;
};

// A line's ground profile as arrays, for the gap of every slice laid on it.
struct GroundArrays {
  std::vector<double> S, Z;
};

GroundArrays GroundOf(const PathClearanceGroundLine *line) {
  GroundArrays g;
  for (const sPLineVertex *v = line->SurfaceProfile.GetFirstVertex(); v; v = v->Next) {
    g.S.push_back(v->Point.x);
    g.Z.push_back(v->Point.y);
  }
  return g;
}

// The least vertical gap of the underside (s1, z1)-(s2, z2), s1 <= s2, over the ground g, over the
// stations they share, and its station (*at, when given); the largest double when they share none.
// Vertical, as a body's height over the ground is told and as a penetration is measured: a distance
// in the line's plane would shrink by the cosine of the ground's fall across the line, so that the same
// body on the same plane would be given a smaller gap when driven across the fall than along it.
double SliceGap(const GroundArrays &g, double s1, double z1, double s2, double z2, double *at = nullptr) {
  const size_t n = g.S.size();
  double least = std::numeric_limits<double>::max();
  if (n == 0) return least;
  auto under = [&](double x) { return s2 > s1 ? z1 + (z2 - z1) * (x - s1) / (s2 - s1) : std::min(z1, z2); };
  auto ground = [&](double x) {
    const size_t k = size_t(std::upper_bound(g.S.begin(), g.S.end(), x) - g.S.begin());
    if (k == 0) return g.Z.front();
    if (k == n) return g.Z.back();
    const double a = g.S[k - 1], b = g.S[k];
    return b > a ? g.Z[k - 1] + (g.Z[k] - g.Z[k - 1]) * (x - a) / (b - a) : std::max(g.Z[k - 1], g.Z[k]);
  };
  auto take = [&](double x, double gap) {
    if (gap < least) {
      least = gap;
      if (at) *at = x;
    }
  };
  // Both are straight between the slice's ends and the ground's vertices: the least vertical gap over
  // their common stations lies at one of those (each vertex of a vertical step of the ground met).
  const double lo = std::max(s1, g.S.front()), hi = std::min(s2, g.S.back());
  if (!(lo <= hi)) return least;
  take(lo, under(lo) - ground(lo));
  take(hi, under(hi) - ground(hi));
  for (size_t k = size_t(std::lower_bound(g.S.begin(), g.S.end(), lo) - g.S.begin()); k < n && g.S[k] <= hi; ++k)
    take(g.S[k], under(g.S[k]) - g.Z[k]);
  return least;
}

// The least vertical gap of a line's whole underside over its ground (see SliceGap), through the pieces
// of the underside and not across the gaps between them (where no body is: the profile analyser ends a
// piece before a gap on a vertex tagged 0 and starts the next with its piece number); false when the
// two share no station.
bool ProfileVerticalGap(const PathClearanceGroundLine *line, double *gap, double *station) {
  const GroundArrays g = GroundOf(line);
  double least = std::numeric_limits<double>::max(), at = 0.0;
  for (const sPLineVertex *a = line->VehicleBottomProfile.GetFirstVertex(); a && a->Next; a = a->Next) {
    const sPLineVertex *b = a->Next;
    if (a->Tag1 == 0 && b->Tag1 != 0) continue;
    const bool forward = a->Point.x <= b->Point.x;
    const sPoint &p = forward ? a->Point : b->Point, &q = forward ? b->Point : a->Point;
    double x = 0.0;
    const double d = SliceGap(g, p.x, p.y, q.x, q.y, &x);
    if (d < least) least = d, at = x;
  }
  if (!(least < std::numeric_limits<double>::max())) return false;
  *gap = least;
  *station = at;
  return true;
}

// A face's slice p1-p2 of a line in (station, elevation) terms within the line's ends; false when it
// lies beyond them (bottom faces count a slice touching an end, top faces only a strict overlap).
bool SliceWithinLine(const PathClearanceGroundLine *line, bool bottom, sPoint p1, sPoint p2, sPoint *a, sPoint *b) {
  double s1 = LineStation(line, p1), s2 = LineStation(line, p2);
  if (s1 > s2) std::swap(s1, s2), std::swap(p1, p2);
  const bool overlaps = bottom ? (s2 >= 0.0 && s1 <= line->Length) : (s2 > 0.0 && s1 < line->Length);
  if (!overlaps) return false;
  *a = sPoint{std::max(s1, 0.0), p1.z, 0.0};
  *b = sPoint{std::min(s2, line->Length), p2.z, 0.0};
  return true;
}

// One face against the lines of indexes (ascending), each first tested for the face's own reach when
// pruned. A bottom face's slices also lower each line's least gap in least (when given; one entry per
// line, grounds alike), and add the line and its gap to bodyGaps (when given).
void SliceFace(PathClearanceUnitBodyFace *face, const sPoint &centre, double r2, std::vector<PathClearanceGroundLine *> &lines,
               const std::vector<size_t> &indexes, bool pruned, ProfileAnalyser *analyser, uint32_t pointIndex,
               int16_t unitNo, bool bottom, std::vector<LineLeast> *least, const std::vector<GroundArrays> *grounds,
               std::vector<std::pair<size_t, double>> *bodyGaps = nullptr) {
  const double r = std::sqrt(r2);
  for (const size_t i : indexes) {
    PathClearanceGroundLine *line = lines[i];
    if (pruned && !GroundLineWithinReach(line, centre, r2, r)) continue;
    if (bottom) ++gStats.BottomFaceTests;
    sPoint p1{}, p2{}, a{}, b{};
    if (!SliceBodyFaceWithGroundLine(&line->StartPt, &line->EndPt, face->PlacedCorners, &p1, &p2)) continue;
    if (bottom) ++gStats.BottomFaceHits;
    if (!SliceWithinLine(line, bottom, p1, p2, &a, &b)) continue;
    line->StartVehicleFaceStation = std::min(line->StartVehicleFaceStation, a.x);
    line->EndVehicleFaceStation = std::max(line->EndVehicleFaceStation, b.x);
    AddData(analyser, uint64_t(i), &a, &b, pointIndex, unitNo, face->FaceNo);
    if (bottom && least && grounds && i < least->size()) {
      const double gap = SliceGap((*grounds)[i], a.x, a.y, b.x, b.y);
      if (gap < (*least)[i].Gap) (*least)[i] = LineLeast{gap, pointIndex};
      if (bodyGaps) bodyGaps->emplace_back(i, gap);
    }
    if (DebugFlags() & kDebugKeepSlices) {
      auto *kept = NewRecord<PathClearanceVehicleProfile>(STRUCTID_PathClearanceVehicleProfile);
      if (!kept) continue;
      kept->UnitNo = uint32_t(unitNo);
      kept->FaceNo = uint32_t(face->FaceNo);
      kept->Side = uint32_t(face->Side);
      kept->PLine.Add(&a, 0.0, 0, 0, nullptr);
      kept->PLine.Add(&b, 0.0, 0, 0, nullptr);
      AddToLList(kept, &line->VehicleProfiles);
    }
  }
}

// ---- Grounding -----------------------------------------------------------------------------------------

bool UndersideStartsBelow(const sPLine &ground, const sPLine &bottom) {
  const sPoint &v = bottom.GetFirstVertex()->Point;
  double g = 0.0;
  return GetElevationAtStationFromProfileLine(&ground, v.x, &g, nullptr) == 1 && g > v.y;
}

std::vector<double> SortedStations(const sPLine &crossings) {
  std::vector<double> s;
  for (const sPLineVertex *v = crossings.GetFirstVertex(); v; v = v->Next) s.push_back(v->Point.x);
  std::sort(s.begin(), s.end());
  return s;
}

// The walk over sorted crossings from the underside's first station: the stretches where it is below.
int32_t AddBelowStretches(LinkedList *list, const std::vector<double> &crossings, const sPLine &bottom, bool below) {
  double prev = bottom.GetFirstVertex()->Point.x;
  const double end = bottom.GetLastVertex()->Point.x;
  for (size_t i = 0; i < crossings.size(); ++i) {
    const double c = crossings[i];
    if (below) {
      if (AddGroundedSection(list, prev, c) != 1) return -1;
    } else if (i + 1 == crossings.size()) {
      if (AddGroundedSection(list, c, end) != 1) return -1;
    }
    prev = c;
    below = !below;
  }
  return 1;
}

void MeasurePenetration(PathClearanceGroundLine *line) {
  double depth = 0.0, station = line->MinSurfacePoint.x, ground = line->MinSurfacePoint.y;
  CompareSurfaceAndVehicleProfiles(&line->SurfaceProfile, &line->VehicleBottomProfile, &depth, &station, &ground);
  line->MinSurfacePoint = sPoint{station, ground, 0.0};
  line->MinDistMaxDepth = -depth;
  line->MinVehiclePoint = sPoint{station, ground - depth, 0.0};
}

void ShiftStretches(LinkedList *list, double by) {
  for (auto *s = static_cast<PathCrossSectionGroundedSection *>(list->Head); s; s = NextRecord(s))
    s->StartStation -= by, s->EndStation -= by;
}

// ---- The run's report ----------------------------------------------------------------------------------

// The value (drawing units) in the drawing's reporting unit with two decimals, trailing zeros dropped;
// metres without an abbreviation when the drawing has no reporting unit.
std::u16string ReportingDistance(PathHeader *path, double value) {
  const DrawingSettings *settings = SettingsOf(path);
  const ScalingUnitDetails *unit = settings ? settings->ReportingUnits : nullptr;
  const bool hasUnit = unit && unit->Factor > 0.0;
  char16_t abbreviation[64] = {};
  if (hasUnit) GetUnitAbbreviation(unit, abbreviation, 64);
  char16_t text[128];
  FormatDoubleUnits(value / Factor(path) / (hasUnit ? unit->Factor : 1'000'000.0), abbreviation, 0, 2, 1, text, 128);
  return text;
}

void SwitchWarningConstructionLines(PathHeader *path) {
  PathGraphicDetails &g = path->Graphics;
  if (!(g.Flags & 1u)) {
    for (ReportAttribDetails *a : {&g.PathAttributes, &g.ErroredPathAttributes, &g.PathMaximumAttributes,
                                   &g.TowLineAttributes, &g.SectionMarkerAttributes, &g.ModelMarkerAttributes,
                                   &g.NoseAttributes})
      a->ReportFlags &= ~1u;
    g.Flags |= 1u;
  }
  g.WarningSymbolAttributes.ReportFlags |= 1u;
}

// Shows the run's message; whether it measured anything (a gap or a penetration on some line).
bool ReportResults(PathHeader *path) {
  PathClearanceData *data = path->ClearanceData;
  if (!gStats.Results) {
    if (data) data->Incomplete = 1;
    DisplayCoreString(10663, nullptr, nullptr);
    return false;
  }
  if (!data || !data->GroundLines.Head) {
    DisplayCoreString(10662, nullptr, nullptr);
    return false;
  }
  bool measured = false;
  double smallest = 0.0;
  for (auto *l = static_cast<PathClearanceGroundLine *>(data->GroundLines.Head); l; l = NextRecord(l)) {
    if (l->VehicleBottomProfile.Vertexes() < 2) continue;
    if (!measured || l->MinDistMaxDepth < smallest) smallest = l->MinDistMaxDepth;
    measured = true;
  }
  if (!measured) {
    DisplayCoreString(10662, nullptr, nullptr);
    return false;
  }
  if (smallest < 0.0) {
    DisplayCoreString(10659, ReportingDistance(path, -smallest).c_str(), nullptr);
  } else {
    DisplayCoreString(10660, ReportingDistance(path, smallest).c_str(), nullptr);
  }
  const PathGraphicDetails &g = path->Graphics;
  if ((g.Flags & 1u) && (g.WarningSymbolAttributes.ReportFlags & 1u)) return true;
  if (DisplayCoreStringMsgBox(nullptr, 10661, 0, MB_YESNO | MB_ICONQUESTION, nullptr, nullptr) == IDYES)
    SwitchWarningConstructionLines(path);
  return true;
}

void Statistic(const char16_t *label, const char16_t *unit, int64_t total, int64_t count) {
  DisplayClearanceStatistic(label, unit, int32_t(std::min<int64_t>(total, INT32_MAX)), count);
}

void PrintStatistics(PathHeader *path) {
  const ClearanceStatistics &s = gStats;
  DisplayCADText(u"Analysis Stats");
  const auto *last = static_cast<PathPoint *>(path->Points.Tail);
  Statistic(u"Path Points", u"", 0, s.PathPoints);
  Statistic(u"Path Length", u"DU", 0, last ? int64_t(last->DistanceFromStartofPathInDU) : 0);
  Statistic(u"AB Lines", u"", 0, s.ABLines);
  Statistic(u"Bodies", u"", 0, s.Bodies);
  Statistic(u"Top Faces", u"", 0, s.TopFaces);
  Statistic(u"Bottom Faces", u"", 0, s.BottomFaces);
  Statistic(u"Left Faces", u"", 0, s.LeftFaces);
  Statistic(u"Right Faces", u"", 0, s.RightFaces);
  Statistic(u"Dropped Faces", u"", 0, s.DroppedFaces);
  const int64_t worst = s.BottomFaces * s.ABLines * s.PathPoints;
  Statistic(u"Worst Case Bottom Face Tests", u"", 0, worst);
  Statistic(u"Actual Bottom Face Tests", u"", worst, s.BottomFaceTests);
  Statistic(u"Sucessful Bottom Face Hits", u"", s.BottomFaceTests, s.BottomFaceHits);
  if (s.BottomFaceHits > 0)
    Statistic(u"Time Per Sucessful Test", u"ticks", 0, uint32_t(s.StageTicks[CSTAGE_CalcFaceSlices]) / s.BottomFaceHits);
  DisplayCADText(u"Timings");
  static const char16_t *const kNames[CSTAGE_Count] = {
      u"Drop Old Data", u"Create", u"Create 3dBodies", u"Create ABLines", u"Extract Ground Elvations",
      u"Convert Profiles", u"Unit Twist Calcuation", u"Calc Face Slices", u"Create Top and Bottom Edges",
      u"Analyse Bottom Edges", u"Grounding Contours Analyse"};
  int64_t sum = 0;
  for (int32_t t : s.StageTicks) sum += uint32_t(t);
  for (int32_t i = 0; i < CSTAGE_Count; ++i) Statistic(kNames[i], u"ticks", sum, uint32_t(s.StageTicks[i]));
  Statistic(u"Total", u"ticks", 0, sum);
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  const double seconds = frequency.QuadPart > 0 ? double(sum) / double(frequency.QuadPart) : 0.0;
  DisplayCADText(WFormatString(u"%-30ls %0.3f secs", u"Total", seconds).c_str());
}

}  // namespace

// ---- Progress and statistics ----------------------------------------------------------------------------

int32_t ReportClearanceProgress(ClearanceProgressCallback callback, void *context, uint32_t textID) {
  int32_t percent = 0;
  {
    Held held(ModuleLock());
    ClearanceStatistics &s = gStats;
    percent = s.ProgressBase;
    if (s.ProgressTotal != 0) {
      s.ProgressCount += 1;
      const int64_t p = int64_t(s.ProgressBase) + int64_t(100 - s.ProgressBase) * s.ProgressCount / s.ProgressTotal;
      percent = p < s.ProgressBase ? s.ProgressBase : int32_t(std::min<int64_t>(p, 100));
    }
  }
  return CallProgress(callback, context, textID, percent) ? 1 : -1;
}

void SetClearanceReachPruning(bool on) {
  Held held(ModuleLock());
  gReachPruning = on;
}

ClearanceStatistics GetClearanceStatistics() {
  Held held(ModuleLock());
  return gStats;
}

// ---- Bodies and set-up ----------------------------------------------------------------------------------

int32_t CreateClearanceUnitBodies(PathHeader *path, ClearanceStatistics *statistics) {
  if (!path || !path->ClearanceData) return -1;
  PathClearanceData *data = path->ClearanceData;
  if (!data->UnitBodies.Head) {
    const int32_t built = CreateUnitBodies(path);
    if (built != 1) {
      // A half-built set would be reused by every later check of the path.
      DropBodies(&data->UnitBodies);
      return built;
    }
    const double t = 1000.0 * Factor(path);
    for (auto *b = static_cast<PathClearanceUnitBody *>(data->UnitBodies.Head); b; b = NextRecord(b))
      MergeClearanceBodyFaces(b, t, statistics);
  }
  if (!statistics) return 1;
  for (auto *b = static_cast<PathClearanceUnitBody *>(data->UnitBodies.Head); b; b = NextRecord(b)) {
    ++statistics->Bodies;
    for (auto *f = static_cast<PathClearanceUnitBodyFace *>(b->Faces.Head); f; f = NextRecord(f)) {
      switch (f->Side) {
        case BODYFACE_Bottom: ++statistics->BottomFaces; break;
        case BODYFACE_Top: ++statistics->TopFaces; break;
        case BODYFACE_Left: ++statistics->LeftFaces; break;
        case BODYFACE_Right: ++statistics->RightFaces; break;
        default: break;
      }
    }
  }
  return 1;
}

namespace {

// Lays line square to the first unit's location at, h each side of it (its PathLineStation h).
void LayGroundLine(PathClearanceGroundLine *line, const UnitLocation &at, double h) {
  line->PathLineStation = h;
  VectorEnd(&at.Point, h, at.Angle - kPi / 2.0, &line->StartPt);
  VectorEnd(&at.Point, h, at.Angle + kPi / 2.0, &line->EndPt);
  line->StartPt.z = line->EndPt.z = at.Point.z;
}

// The line's working values from its ends, and its ground as (station, elevation): a line the surface
// gave no ground is level between its ends. False when memory runs out.
bool ConvertGroundLine(PathClearanceGroundLine *line, double f) {
  line->Angle = std::atan2(line->EndPt.y - line->StartPt.y, line->EndPt.x - line->StartPt.x);
  CalcMidPt(line->StartPt, line->EndPt, &line->MidPt);
  line->Length = Distance2D(&line->StartPt, &line->EndPt);
  line->StartVehicleFaceStation = line->Length;
  line->EndVehicleFaceStation = 0.0;
  line->HalfLength = line->Length * 0.5;
  line->FarDistance = f * 1e8;
  VectorEnd(&line->StartPt, -line->FarDistance, line->Angle, &line->FarPoint);
  if (!line->SurfaceCrossSection.GetFirstVertex()) {
    line->SurfaceCrossSection.Add(&line->StartPt, 0.0, 0, 0, nullptr);
    line->SurfaceCrossSection.Add(&line->EndPt, 0.0, 0, 0, nullptr);
  }
  for (const sPLineVertex *v = line->SurfaceCrossSection.GetFirstVertex(); v; v = v->Next)
    if (!line->SurfaceProfile.Add(Distance2D(&line->StartPt, &v->Point), v->Point.z, 0.0, 0.0, 0, nullptr)) return false;
  return true;
}

// The ground of the lines from first on (a list, or one line on its own), from the surface services as
// a host gives them: every line at once, else line by line.
void FetchGroundLines(PathHeader *path, PathClearanceGroundLine *first) {
  auto *entity = reinterpret_cast<MelbrinCadEntity *>(path);
  if (GetElevationProfilesFromSurface(entity, 0, first) == kServiceAbsent) {
    for (auto *l = first; l; l = NextRecord(l))
      if (GetElevationProfileFromSurface(entity, 0, &l->StartPt, &l->EndPt, &l->SurfaceCrossSection) == kServiceAbsent) break;
  }
}

// The drawing's extents from the host; false when the host has none to give. An empty drawing's extents
// come back inside out (+1e20 / -1e20) with success, and would put the profiles a world away.
bool DrawingExtentsOf(PathHeader *path, sPoint *min, sPoint *max) {
  sPoint lower{}, upper{};
  if (GetDrawingExtents(SettingsOf(path), &lower, &upper) != 1) return false;
  if (!std::isfinite(lower.x) || !std::isfinite(lower.y) || !std::isfinite(upper.x) || !std::isfinite(upper.y) ||
      !(lower.x <= upper.x) || !(lower.y <= upper.y))
    return false;
  *min = lower;
  *max = upper;
  return true;
}
}  // namespace

int32_t PreparePathClearanceData(PathHeader *path) {
  if (!path) return -1;
  Held held(ModuleLock());
  if (path->VerticalClearance) return 1;
  DisplayCoreString(10664, nullptr, nullptr);
  const double f = Factor(path);
  LinkedList bodies{};
  bool hasOrigin = false;
  sPoint origin{};
  if (PathClearanceData *old = path->ClearanceData) {
    old->Incomplete = 1;
    MergeLLists(&bodies, &old->UnitBodies);
    origin = old->FirstProfileOriginPoint;
    hasOrigin = true;
  }
  TimerTicksSinceLastCall(&gStats.LastCounter);
  if (!hasOrigin) {
    sPoint min{}, max{};
    if (!DrawingExtentsOf(path, &min, &max)) CalculatePathExtents(path, 0, &min, &max);
    origin = sPoint{max.x + 1e6 * f, min.y, 0.0};
  }
  DropPathClearanceData(path);
  EndStage(CSTAGE_DropOldData);

  auto *data = NewRecord<PathClearanceData>(STRUCTID_PathClearanceData);
  if (!data) {
    DropBodies(&bodies);
    return -1;
  }
  data->Header.Owner = path;
  data->Incomplete = 1;
  InitalizeLList(&data->GroundLines);
  InitalizeLList(&data->UnitBodies);
  MergeLLists(&data->UnitBodies, &bodies);
  SetContours(data, ScalingUnitIsMetric(path->HostData.DrawingUnits) == 1);
  data->FirstProfileOriginPoint = origin;
  if (CopyCADObjectId(&data->SurfaceCADObjectID, &path->HostData.SurfaceCADObjectID) == kServiceAbsent)
    data->SurfaceCADObjectID = path->HostData.SurfaceCADObjectID;
  path->ClearanceData = data;
  EndStage(CSTAGE_Create);

  CreateClearanceUnitBodies(path, &gStats);
  EndStage(CSTAGE_Create3dBodies);
  if (!data->UnitBodies.Head) return 1;

  const double h = path->SpineVehicle ? path->SpineVehicle->OverallLength : 0.0;
  int32_t lines = 0;
  for (auto *point = static_cast<PathPoint *>(path->Points.Head); point; point = NextRecord(point)) {
    auto *line = NewRecord<PathClearanceGroundLine>(STRUCTID_PathClearanceGroundLine);
    if (!line) return -1;
    LayGroundLine(line, PathPointUnits(point)[0], h);
    AddToLList(line, &data->GroundLines);
    ++lines;
  }
  gStats.FirstGroundLine = static_cast<PathClearanceGroundLine *>(data->GroundLines.Head);
  EndStage(CSTAGE_CreateABLines);
  if (lines == 0) return -1;

  FetchGroundLines(path, gStats.FirstGroundLine);
  gStats.ProgressBase += 5;
  gStats.ProgressTotal = 6 * lines;
  EndStage(CSTAGE_ExtractGround);

  for (auto *l = gStats.FirstGroundLine; l; l = NextRecord(l)) {
    ++gStats.ABLines;
    if (!ConvertGroundLine(l, f)) return -1;
  }
  EndStage(CSTAGE_ConvertProfiles);

  for (auto *point = static_cast<PathPoint *>(path->Points.Head); point; point = NextRecord(point)) {
    ++gStats.PathPoints;
    CalculatePathPointsElevationSlopeAndTilts(path, false, point);
  }
  EndStage(CSTAGE_UnitTwist);
  return 1;
}

// ---- The least gap between steps -----------------------------------------------------------------------

namespace {

// The lines' parameters: the path's points' lines at 0 .. n - 1 and the lines laid beyond its ends,
// First (-the count before the first point) .. Last; the line of parameter v is lines[v - First].
struct LineSpan {
  double First = 0.0, Last = 0.0;
  size_t Index(double v) const { return size_t(v - First); }
};

// The step of u between the path's points: k and t with u = k + t, 0 <= t <= 1, k + 1 a point.
size_t StepOf(const std::vector<PathPoint *> &points, double u, double *t) {
  const size_t k = std::min(size_t(std::max(0.0, std::floor(u))), points.size() - 2);
  *t = std::clamp(u - double(k), 0.0, 1.0);
  return k;
}

// Unit j's location at u between the path's points: position and direction in proportion. Before the
// first point (u < 0) and beyond the last (u > n - 1) the end step's chord is carried on straight, with
// the end point's direction: where the lines beyond the path's ends lie, which the bodies at its end
// placements reach over.
UnitLocation LocationBetween(const std::vector<PathPoint *> &points, double u, int32_t j) {
  const size_t n = points.size();
  if (u < 0.0 || u > double(n - 1)) {
    const bool before = u < 0.0;
    const UnitLocation &e = PathPointUnits(points[before ? 0 : n - 1])[j];
    const UnitLocation &f = PathPointUnits(points[before ? 1 : n - 2])[j];
    const double t = before ? -u : u - double(n - 1);
    UnitLocation o = e;
    o.Point = sPoint{e.Point.x + (e.Point.x - f.Point.x) * t, e.Point.y + (e.Point.y - f.Point.y) * t,
                     e.Point.z + (e.Point.z - f.Point.z) * t};
    return o;
  }
  double t = 0.0;
  const size_t k = StepOf(points, u, &t);
  const UnitLocation &p = PathPointUnits(points[k])[j], &q = PathPointUnits(points[k + 1])[j];
  UnitLocation o = p;
  o.Point = sPoint{p.Point.x + (q.Point.x - p.Point.x) * t, p.Point.y + (q.Point.y - p.Point.y) * t,
                   p.Point.z + (q.Point.z - p.Point.z) * t};
  o.Angle = ReducedAngle(p.Angle + t * ReducedAngle(q.Angle - p.Angle));
  return o;
}

// Lays the units of out (a free-floating point of the path) at u between the path's points: positions,
// directions and steering in proportion (in plan: PlaceBetween stands them on the ground).
void LayBetween(PathHeader *path, const std::vector<PathPoint *> &points, double u, PathPoint *out) {
  const int32_t units = PathUnitCount(path);
  double t = 0.0;
  const size_t k = StepOf(points, u, &t);
  PathPoint *a = points[k], *b = points[k + 1];
  // Everything but the record's own links from the earlier point: its section, model and flags.
  std::memcpy(reinterpret_cast<char *>(out) + sizeof(StructHeader), reinterpret_cast<char *>(a) + sizeof(StructHeader),
              size_t(PathPointSize(units)) - sizeof(StructHeader));
  out->Header.Owner = path;
  auto mix = [t](double p, double q) { return p + (q - p) * t; };
  out->PhysicalSteeringAngle = mix(a->PhysicalSteeringAngle, b->PhysicalSteeringAngle);
  out->VirtualSteeringAngle = mix(a->VirtualSteeringAngle, b->VirtualSteeringAngle);
  out->VirtualSecondarySteeringAngle = mix(a->VirtualSecondarySteeringAngle, b->VirtualSecondarySteeringAngle);
  for (int32_t j = 0; j <= units; ++j) {
    const UnitLocation &p = PathPointUnits(a)[j], &q = PathPointUnits(b)[j];
    UnitLocation &o = PathPointUnits(out)[j];
    const UnitLocation between = LocationBetween(points, u, j);
    o.Point = between.Point;
    o.Angle = between.Angle;
    o.EFCutInPtOffset = mix(p.EFCutInPtOffset, q.EFCutInPtOffset);
    o.FrontBogieAngle = mix(p.FrontBogieAngle, q.FrontBogieAngle);
    o.RearBogieAngle = mix(p.RearBogieAngle, q.RearBogieAngle);
  }
}

// Lays the units of out at u between the path's points and stands them on the ground.
void PlaceBetween(PathHeader *path, const std::vector<PathPoint *> &points, double u, PathPoint *out) {
  LayBetween(path, points, u, out);
  CalculatePathPointsElevationSlopeAndTilts(path, false, out);
}

// Lays line (a record of its own, not in the path's list) at u between the path's points, as the set-up
// lays the points' own lines, with its ground. False when memory runs out.
bool LayGroundLineBetween(PathHeader *path, const std::vector<PathPoint *> &points, double u,
                          PathClearanceGroundLine *line, double f) {
  DropsPLineVertexList(&line->SurfaceCrossSection);
  DropsPLineVertexList(&line->SurfaceProfile);
  LayGroundLine(line, LocationBetween(points, u, 0), path->SpineVehicle->OverallLength);
  FetchGroundLines(path, line);
  return ConvertGroundLine(line, f);
}

// The last unit of point whose body comes within reach of line in plan; -1 when none does.
int32_t LastUnitInReach(PathClearanceData *data, int32_t unitCount, PathPoint *point, const PathClearanceGroundLine *line) {
  int32_t last = -1;
  for (auto *b = static_cast<PathClearanceUnitBody *>(data->UnitBodies.Head); b; b = NextRecord(b)) {
    if (b->UnitNo < 0 || b->UnitNo >= unitCount || b->UnitNo <= last) continue;
    const UnitLocation &at = PathPointUnits(point)[b->UnitNo];
    sPoint centre{};
    VectorEnd(&at.Point, b->MidPointOffset, at.Angle, &centre);
    if (GroundLineWithinReach(line, centre, b->InRangeDistSQRD, b->InRangeDist)) last = b->UnitNo;
  }
  return last;
}

// The least gap (see LineLeast) over line of the undersides of the units placed at point.
double PlacementGapOnLine(PathClearanceData *data, int32_t unitCount, sMatrix *m, PathPoint *point,
                          const PathClearanceGroundLine *line, const GroundArrays &ground) {
  double least = std::numeric_limits<double>::max();
  for (auto *b = static_cast<PathClearanceUnitBody *>(data->UnitBodies.Head); b; b = NextRecord(b)) {
    if (b->UnitNo < 0 || b->UnitNo >= unitCount) continue;
    const UnitLocation &at = PathPointUnits(point)[b->UnitNo];
    // Bodies and faces out of the line's reach give no slice (as in the analysis itself): most of a long
    // vehicle's are, and each value of the search places the whole vehicle.
    sPoint bodyCentre{};
    VectorEnd(&at.Point, b->MidPointOffset, at.Angle, &bodyCentre);
    if (!GroundLineWithinReach(line, bodyCentre, b->InRangeDistSQRD, b->InRangeDist)) continue;
    PlaceUnitBodyAtPathPoint(m, at);
    for (auto *face = static_cast<PathClearanceUnitBodyFace *>(b->Faces.Head); face; face = NextRecord(face)) {
      if (face->Side != BODYFACE_Bottom) continue;
      sPoint centre{}, p1{}, p2{}, a{}, c{};
      double r2 = 0.0;
      PlaceBodyFaceAtPathPoint(m, at, face, &centre, &r2);
      if (!GroundLineWithinReach(line, centre, r2, std::sqrt(r2))) continue;
      if (!SliceBodyFaceWithGroundLine(&line->StartPt, &line->EndPt, face->PlacedCorners, &p1, &p2)) continue;
      if (!SliceWithinLine(line, true, p1, p2, &a, &c)) continue;
      least = std::min(least, SliceGap(ground, a.x, a.y, c.x, c.y));
    }
  }
  return least;
}

// How closely the search between steps places the line, in steps: a tenth of a millimetre on steps of a
// metre, where a gap changes at most about as fast as the ground's grade.
constexpr double kPlaceTolerance = 1e-4;
// How closely it places the vehicle on a line, in steps. A line's best placement mostly lies at a kink
// (a body's end over the line, where the gap starts or stops changing with the travel), which only the
// place pins down: placed to a tenth of kPlaceTolerance, neighbouring lines' values differ by their
// ground rather than by where each search happened to stop, well within the micrometre the search over
// the lines compares them by.
constexpr double kPlacementTolerance = 1e-5;
// A search may stop sooner, once its bracket is no wider than kCoarseBracket steps, when the least gap is
// known to within a micrometre (the least a find must beat the grid by to count).
constexpr double kCoarseBracket = 0.05;
// The placement's best on one line lies about as far from it as on the lines searched before it: the
// next line's is searched within kNearest steps (more by four times the offset's last change, up to
// kNear) of that offset, and over the whole step when it lies at the edge of either.
constexpr double kNearest = 1e-3, kNear = 0.02;
// At most this many lines are laid beyond either end of the path (a path of tiny steps).
constexpr size_t kMostLinesBeyond = 256;

// A local least of the stepped grid's gap: its line (index into the grid), its gap and how far the gap
// changes to its neighbours (the more of the two).
struct GridLeast {
  size_t Line;
  double Gap, Change;
};

// The local leasts of the grid: each run of lines of one gap (within same) whose neighbours have more, or
// none; a run gives its middle line. In ascending order of gap.
std::vector<GridLeast> LocalLeasts(const std::vector<LineLeast> &least, double same) {
  std::vector<GridLeast> found;
  const size_t n = least.size();
  auto measured = [&](size_t i) { return least[i].Point != 0; };
  for (size_t i = 0; i < n;) {
    if (!measured(i)) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j + 1 < n && measured(j + 1) && std::fabs(least[j + 1].Gap - least[i].Gap) <= same) ++j;
    const double g = least[i].Gap;
    const bool before = i > 0 && measured(i - 1), after = j + 1 < n && measured(j + 1);
    if ((!before || least[i - 1].Gap > g) && (!after || least[j + 1].Gap > g))
      found.push_back(GridLeast{(i + j) / 2, g,
                                std::max(before ? least[i - 1].Gap - g : 0.0, after ? least[j + 1].Gap - g : 0.0)});
    i = j + 1;
  }
  std::sort(found.begin(), found.end(), [](const GridLeast &a, const GridLeast &b) { return a.Gap < b.Gap; });
  return found;
}

// Where a search between the steps starts: its line and placement (path-point parameters, the centre of
// its windows of a step either way), the gap expected there, how much a step can change it, and the
// grid's gap that a find must beat.
struct SearchStart {
  double Line, Placement, Gap, Change, Beat;
  int16_t UnitNo = -1;  // a body end's: its unit, which end, and the way into the body along the lines
  int16_t Rear = 0;
  double Inward = 0.0;
};

// The end of a body at one placement of the grid, where its underside may come closest to the ground:
// the lines lie steps apart and seldom at a body's end, and where the gap under the body falls towards
// its end (a hump under the tail) the least lies at the end itself, between two lines. Its gap starts as
// that of the line nearest the end within the body and is then measured on a line through the end.
struct BodyEnd {
  uint32_t Point;   // the placement, 1-based
  int16_t UnitNo;
  int16_t Rear;     // 0 the body's front end, 1 its rear end
  sPoint At;        // the end's plan point (the middle of the underside's end)
  size_t Line;      // the line nearest the end within the body
  double Nearest;   // the body's gap on that line
  double Gap, Change;
};

// The plan point of body b's front or rear end as its bottom faces are placed (the mean of their placed
// corners at the end); false without bottom faces.
bool BodyEndPoint(const PathClearanceUnitBody *b, bool rear, sPoint *at) {
  double front = std::numeric_limits<double>::max(), back = -front;
  for (auto *face = static_cast<PathClearanceUnitBodyFace *>(b->Faces.Head); face; face = NextRecord(face))
    if (face->Side == BODYFACE_Bottom)
      for (const sPoint &c : face->FaceDefinition) front = std::min(front, c.x), back = std::max(back, c.x);
  if (!(front <= back)) return false;
  const double x = rear ? back : front, same = 1e-9 * std::max(back - front, std::fabs(x));
  sPoint end{};
  int32_t corners = 0;
  for (auto *face = static_cast<PathClearanceUnitBodyFace *>(b->Faces.Head); face; face = NextRecord(face)) {
    if (face->Side != BODYFACE_Bottom) continue;
    for (int32_t c = 0; c < 4; ++c)
      if (std::fabs(face->FaceDefinition[c].x - x) <= same) end.x += face->PlacedCorners[c].x, end.y += face->PlacedCorners[c].y, ++corners;
  }
  if (corners == 0) return false;
  *at = sPoint{end.x / corners, end.y / corners, 0.0};
  return true;
}

// The ends of body b as placed (its bottom faces' PlacedCorners), each with the gap carried on from the
// body's own lines (gaps: line index and gap of each of its bottom slices at this placement), when the
// gap falls towards the end and no line lies at it already. out gains them.
void AddBodyEnds(const PathClearanceUnitBody *b, const UnitLocation &at, uint32_t point,
                 std::vector<std::pair<size_t, double>> &gaps, const std::vector<PathClearanceGroundLine *> &lines,
                 std::vector<BodyEnd> *out) {
  if (gaps.empty()) return;
  // The least gap of each line (a line may cross several bottom faces).
  std::sort(gaps.begin(), gaps.end());
  size_t kept = 0;
  for (size_t k = 0; k < gaps.size(); ++k) {
    if (kept > 0 && gaps[kept - 1].first == gaps[k].first) continue;
    gaps[kept++] = gaps[k];
  }
  gaps.resize(kept);
  const double ca = std::cos(at.Angle), sa = std::sin(at.Angle);
  for (int16_t isRear = 0; isRear < 2; ++isRear) {
    sPoint end{};
    if (!BodyEndPoint(b, isRear, &end)) continue;
    // Into the body along the unit: rearwards from its front end, forwards from its rear end.
    const double ax = isRear ? -ca : ca, ay = isRear ? -sa : sa;
    // Each line's distance from the end, along the unit into the body, where it crosses the unit's axis.
    double t1 = std::numeric_limits<double>::max(), t2 = t1, g1 = 0.0, g2 = 0.0;
    size_t nearest = 0;
    for (const auto &[i, gap] : gaps) {
      const PathClearanceGroundLine *l = lines[i];
      const double wx = l->EndPt.x - l->StartPt.x, wy = l->EndPt.y - l->StartPt.y;
      const double across = ax * wy - ay * wx;
      if (std::fabs(across) <= 1e-9 * std::hypot(wx, wy)) continue;
      const double t = ((l->StartPt.x - end.x) * wy - (l->StartPt.y - end.y) * wx) / across;
      if (t < 0.0) continue;
      if (t < t1) {
        t2 = t1, g2 = g1;
        t1 = t, g1 = gap, nearest = i;
      } else if (t < t2) {
        t2 = t, g2 = gap;
      }
    }
    // Every end within the lines' reach is measured on a line of its own (see SearchBetweenSteps): the
    // gap of the lines nearest it tells nothing of the ground between them and the end.
    if (!(t1 < std::numeric_limits<double>::max()) || t1 <= 1e-9 * std::max(1.0, t1)) continue;
    out->push_back(BodyEnd{point, b->UnitNo, isRear, end, nearest, g1, g1, t2 < std::numeric_limits<double>::max() ? g2 - g1 : 0.0});
  }
}

// The line parameter (as LayGroundLineBetween takes it) whose line passes through the plan point p, near
// line `near`: the first unit's location there lies square to p across the unit. False when no line
// within three steps of it does.
bool LineThrough(const std::vector<PathPoint *> &points, const LineSpan &span, const sPoint &p, double near, double *v) {
  auto along = [&](double u) {
    const UnitLocation o = LocationBetween(points, u, 0);
    return (p.x - o.Point.x) * std::cos(o.Angle) + (p.y - o.Point.y) * std::sin(o.Angle);
  };
  const double centre = std::round(near);
  const double from = std::max(span.First, centre - 3.0), to = std::min(span.Last, centre + 3.0);
  bool found = false;
  double best = 0.0;
  for (double j = from; j < to; j += 1.0) {
    double a = j, b = j + 1.0, fa = along(a), fb = along(b);
    if (fa == 0.0) b = a, fb = fa;
    if ((fa > 0.0) == (fb > 0.0) && fb != 0.0) continue;
    for (int32_t k = 0; k < 60 && b - a > 1e-12; ++k) {
      const double m = 0.5 * (a + b), fm = along(m);
      if ((fm > 0.0) == (fa > 0.0)) a = m, fa = fm;
      else b = m;
    }
    const double u = 0.5 * (a + b);
    if (!found || std::fabs(u - near) < std::fabs(best - near)) best = u;
    found = true;
  }
  if (found) *v = best;
  return found;
}

// The search starts at the body ends: per unit and end, the placements where the end's gap is a
// local least along the path (each measured on a line of its own through the end).
std::vector<SearchStart> EndStarts(std::vector<BodyEnd> &ends, const std::vector<PathPoint *> &points, const LineSpan &span,
                                   const std::vector<LineLeast> &least) {
  std::vector<SearchStart> starts;
  std::sort(ends.begin(), ends.end(), [](const BodyEnd &a, const BodyEnd &b) {
    return std::tie(a.UnitNo, a.Rear, a.Point) < std::tie(b.UnitNo, b.Rear, b.Point);
  });
  auto neighbour = [&](size_t k, size_t j) {
    return ends[j].UnitNo == ends[k].UnitNo && ends[j].Rear == ends[k].Rear &&
           (ends[j].Point + 1 == ends[k].Point || ends[k].Point + 1 == ends[j].Point);
  };
  for (size_t k = 0; k < ends.size(); ++k) {
    if (k > 0 && neighbour(k, k - 1) && !(ends[k].Gap < ends[k - 1].Gap)) continue;
    if (k + 1 < ends.size() && neighbour(k, k + 1) && ends[k + 1].Gap < ends[k].Gap) continue;
    double v = 0.0;
    const double endLine = double(ends[k].Line) + span.First;
    if (!LineThrough(points, span, ends[k].At, endLine, &v)) continue;
    // A find must beat the grid's lines within a step of the end's.
    double beat = std::numeric_limits<double>::max();
    for (size_t i = span.Index(std::max(span.First, std::floor(v - 1.0))); i < least.size() && double(i) + span.First <= v + 1.0; ++i)
      if (least[i].Point != 0) beat = std::min(beat, least[i].Gap);
    // Between placements an end's gap is bounded by nothing its neighbours tell: it has a kink where an
    // axle or the end itself leaves a hump, and may fall there well below both (steps longer than the
    // overhang). Each local least along the placements is searched within a step either way.
    const double change = std::numeric_limits<double>::max();
    starts.push_back(SearchStart{v, double(ends[k].Point - 1), ends[k].Gap, change, beat, ends[k].UnitNo, ends[k].Rear,
                                 endLine > v ? 1.0 : -1.0});
  }
  return starts;
}

// A placement and a line between the path's points where a search found less gap than the grid.
struct Between {
  double Placement, Line, Gap;
};

// Around each local least of the grid (line i, placement k) that matters, the least gap over the vehicle
// placed anywhere within a step of k and the line anywhere within a step of i: the line by Brent's
// search, and for each line the placement likewise. Around each body end where the gap falls beyond the
// lines (line i through the end at placement k, see EndStarts), the placement alone, each with its line
// laid through the end. The places that give less than the grid by more than a micrometre. A least
// matters within the deepest contour of the ground (where the contours and the grounding are told), or
// where it may hold the least gap of all (the run's message): when its gap, less twice its change to its
// neighbours (as much as a step between them can give back, in either direction of the search), is below
// the least found so far. Farther from the ground a search would only cost time.
std::vector<Between> SearchBetweenSteps(PathHeader *path, PathClearanceData *data, const std::vector<PathPoint *> &points,
                                        const LineSpan &span, const std::vector<LineLeast> &least,
                                        std::vector<BodyEnd> &ends, sMatrix *m, double f) {
  std::vector<Between> found;
  const size_t n = points.size();
  if (n < 2 || least.size() != span.Index(span.Last) + 1) return found;
  const double micrometre = f;
  PathPoint *pose = GetFreeFloatingPathPoint(path);
  auto *line = NewRecord<PathClearanceGroundLine>(STRUCTID_PathClearanceGroundLine);
  const int32_t unitCount = PathUnitCount(path);
  if (pose && line) {
    double within = 0.0;
    for (const ClearanceContour &c : data->Contours)
      if (c.Valid) within = std::max(within, c.Depth * f);
    const std::vector<GridLeast> leasts = LocalLeasts(least, micrometre);
    double lowest = leasts.empty() ? 0.0 : leasts.front().Gap;
    // The least gap on the line through body's end (a hair inside the body, inward the way into it along
    // the lines, so that the line cuts its faces rather than runs along an edge) with the vehicle placed
    // at u; near: the line last laid through the end, near which the next is looked for.
    constexpr double kInside = 1e-7;
    auto endGap = [&](const PathClearanceUnitBody *body, int16_t rear, double inward, double u, double *near) {
      constexpr double kNone = std::numeric_limits<double>::max();
      LayBetween(path, points, u, pose);
      CalculateUnitsElevationSlopeAndTilts(path, false, pose, body->UnitNo);
      const UnitLocation &at = PathPointUnits(pose)[body->UnitNo];
      PlaceUnitBodyAtPathPoint(m, at);
      for (auto *face = static_cast<PathClearanceUnitBodyFace *>(body->Faces.Head); face; face = NextRecord(face)) {
        if (face->Side != BODYFACE_Bottom) continue;
        sPoint centre{};
        double r2 = 0.0;
        PlaceBodyFaceAtPathPoint(m, at, face, &centre, &r2);
      }
      sPoint end{};
      double v = 0.0;
      if (!BodyEndPoint(body, rear, &end) || !LineThrough(points, span, end, *near, &v)) return kNone;
      v = std::clamp(v + inward * kInside, span.First, span.Last);
      if (!LayGroundLineBetween(path, points, v, line, f)) return kNone;
      const GroundArrays onLine = GroundOf(line);
      const int32_t last = LastUnitInReach(data, unitCount, pose, line);
      if (last < 0) return kNone;
      if (last > body->UnitNo) CalculateUnitsElevationSlopeAndTilts(path, false, pose, last);
      const double gap = PlacementGapOnLine(data, unitCount, m, pose, line, onLine);
      *near = v;
      return gap;
    };
    auto bodyOf = [&](int16_t unitNo) -> const PathClearanceUnitBody * {
      for (auto *b = static_cast<PathClearanceUnitBody *>(data->UnitBodies.Head); b; b = NextRecord(b))
        if (b->UnitNo == unitNo) return b;
      return nullptr;
    };
    // The gap carried on from two lines to a body's end is no measure of it where the ground curves
    // between them and the end (a hump under the tail, steps longer than the overhang): each end is
    // measured on a line laid through it at its own placement, which the search round it then starts from.
    for (BodyEnd &e : ends) {
      const PathClearanceUnitBody *body = bodyOf(e.UnitNo);
      if (!body) continue;
      double near = double(e.Line) + span.First;
      const double inward = 1.0;
      double v = near;
      if (!LineThrough(points, span, e.At, near, &v)) continue;
      const double gap = endGap(body, e.Rear, double(e.Line) + span.First > v ? inward : -inward, double(e.Point - 1), &near);
      if (gap < std::numeric_limits<double>::max()) e.Gap = gap;
    }
    std::vector<SearchStart> starts = EndStarts(ends, points, span, least);
    for (const GridLeast &g : leasts)
      starts.push_back(SearchStart{double(g.Line) + span.First, double(least[g.Line].Point - 1), g.Gap, g.Change,
                                   least[g.Line].Gap});
    std::stable_sort(starts.begin(), starts.end(), [](const SearchStart &a, const SearchStart &b) { return a.Gap < b.Gap; });
    for (const SearchStart &candidate : starts) {
      // A body end's line follows the end: only its placement is searched, and only a placement's step
      // can give back.
      const double giveBack = candidate.UnitNo >= 0 ? candidate.Change : 2.0 * candidate.Change;
      if (candidate.Gap > within && candidate.Gap - giveBack > lowest) continue;
      const double k = candidate.Placement, i = candidate.Line;
      const double ua = std::max(0.0, k - 1), ub = std::min(double(n - 1), k + 1);
      const double va = std::max(span.First, i - 1), vb = std::min(span.Last, i + 1);
      if (candidate.UnitNo >= 0) {
        // A body end: the least over the placements within a step of k, each with its line laid through
        // the end (a hair inside the body, so that the line cuts its faces rather than runs along an
        // edge): where the gap falls towards the end the least of each placement lies there.
        const PathClearanceUnitBody *body = bodyOf(candidate.UnitNo);
        if (!body) continue;
        double near = i;  // the last end's line, near which the next is looked for
        auto atEnd = [&](double u) { return endGap(body, candidate.Rear, candidate.Inward, u, &near); };
        // The best placement's line is kept as the search goes, as its place is.
        double u = k, v = i, gap = std::numeric_limits<double>::max();
        auto tracked = [&](double x) {
          const double g = atEnd(x);
          if (g < gap) gap = g, u = x, v = near;
          return g;
        };
        double searchedAt = 0.0;
        BrentLeast(ua, ub, tracked, kPlacementTolerance, kCoarseBracket, micrometre, &searchedAt);
        if (gap >= std::numeric_limits<double>::max()) continue;
        if (gap < candidate.Beat - micrometre) found.push_back(Between{u, v, gap});
        lowest = std::min(lowest, gap);
        continue;
      }
      GroundArrays ground;
      auto onLine = [&](double v) {
        if (!LayGroundLineBetween(path, points, v, line, f)) return false;
        ground = GroundOf(line);
        return true;
      };
      // Every value places the vehicle afresh (a search seldom asks for the same place twice), and stands
      // on the ground only the units up to the last that reaches the line: the later ones cannot lower
      // its gap, and standing each unit costs the most of a value.
      auto placed = [&](double u) {
        LayBetween(path, points, u, pose);
        const int32_t last = LastUnitInReach(data, unitCount, pose, line);
        if (last < 0) return std::numeric_limits<double>::max();
        CalculateUnitsElevationSlopeAndTilts(path, false, pose, last);
        return PlacementGapOnLine(data, unitCount, m, pose, line, ground);
      };
      // For each line tried, the placement's best on it: the two are tied (the least gap of a line lies
      // under the body's lowest point over the crest, which moves with the placement), so that searching
      // each in turn would creep along their valley. The best line's placement is kept as the search
      // goes, rather than searched again.
      constexpr double kNone = std::numeric_limits<double>::max();
      double bestU = 0.0, bestGap = kNone;
      bool offsetKnown = false;
      double offset = 0.0, drift = 0.0;  // the last best placement less its line, and its last change
      auto lineLeast = [&](double v) {
        if (!onLine(v)) return kNone;
        double u = 0.0, gap = kNone;
        bool searched = false;
        if (offsetKnown) {
          for (const double near : {std::clamp(4.0 * drift + kNearest, kNearest, kNear), kNear}) {
            const double na = std::max(ua, v + offset - near), nb = std::min(ub, v + offset + near);
            if (nb - na <= 4.0 * kPlacementTolerance) break;
            gap = BrentLeast(na, nb, placed, kPlacementTolerance, kCoarseBracket, micrometre, &u);
            const double edge = 3.0 * kPlacementTolerance;
            searched = gap < kNone && (u - na > edge || na <= ua) && (nb - u > edge || nb >= ub);
            if (searched || near >= kNear) break;
          }
        }
        if (!searched) gap = BrentLeast(ua, ub, placed, kPlacementTolerance, kCoarseBracket, micrometre, &u);
        if (gap < kNone) {
          drift = offsetKnown ? std::fabs(u - v - offset) : kNear;
          offsetKnown = true, offset = u - v;
        }
        if (gap <= bestGap) bestGap = gap, bestU = u;
        return gap;
      };
      double v = 0.0;
      const double gap = BrentLeast(va, vb, lineLeast, kPlaceTolerance, kCoarseBracket, micrometre, &v);
      if (gap >= kNone) continue;
      const double u = bestU;
      if (gap < candidate.Beat - micrometre) found.push_back(Between{u, v, gap});
      lowest = std::min(lowest, gap);
    }
  }
  if (line) DropPathClearanceGroundLine(line);
  if (pose) ReturnPathPoint(path, pose);
  return found;
}

// The placements the search added, given back to the path's pool with the analysis.
struct AddedPlacements {
  PathHeader *path = nullptr;
  std::vector<PathPoint *> points;
  std::vector<uint32_t> indexes;  // the 1-based index of the path point before each
  ~AddedPlacements() {
    for (PathPoint *p : points) ReturnPathPoint(path, p);
  }
};

bool Whole(double u) { return std::fabs(u - std::round(u)) <= 1e-9; }

}  // namespace

// ---- The analysis ---------------------------------------------------------------------------------------

int32_t CheckPathClearanceInternal(PathHeader *path, ClearanceProgressCallback callback, void *context) {
  if (!path) return 1;
  Held held(ModuleLock());
  ForgetProgress();
  PathClearanceData *data = path->ClearanceData;
  if (path->VerticalClearance || !data || !data->UnitBodies.Head || !data->GroundLines.Head || !gStats.FirstGroundLine)
    return 1;
  const double f = Factor(path);
  Analysers analysers;
  analysers.min = NewProfileAnalyser();
  analysers.max = NewProfileAnalyser();
  if (!analysers.min || !analysers.max) return -1;
  SetProfileAnalyserMode(analysers.min, PROFILE_Min);
  SetProfileAnalyserMode(analysers.max, PROFILE_Max);

  std::vector<PathPoint *> points;
  for (auto *point = static_cast<PathPoint *>(path->Points.Head); point; point = NextRecord(point)) points.push_back(point);
  // The points' lines cross the path at the first unit's locations only, and the bodies at the end
  // placements reach past the first and the last of them (a nose beyond the last location, a tail behind
  // the first): lines are laid on beyond both ends, the end step's length apart, as far as the vehicle is
  // long, so that the whole of every body at every placement lies over lines. Those no underside reaches
  // are dropped after the slicing.
  LineSpan span;
  size_t pointLines = 0;
  for (auto *l = static_cast<PathClearanceGroundLine *>(data->GroundLines.Head); l; l = NextRecord(l)) ++pointLines;
  const bool gridded = pointLines == points.size() && points.size() >= 2 && path->SpineVehicle;
  if (gridded) {
    const size_t n = points.size();
    const double reach = path->SpineVehicle->OverallLength;
    auto beyond = [&](size_t end, size_t next) {
      const sPoint &a = PathPointUnits(points[end])[0].Point, &b = PathPointUnits(points[next])[0].Point;
      const double d = Distance2D(&a, &b);
      if (!(d > 0.0) || !(reach > 0.0)) return size_t(0);
      return size_t(std::min(std::ceil(reach / d - 1e-9), double(kMostLinesBeyond)));
    };
    const size_t before = beyond(0, 1), after = beyond(n - 1, n - 2);
    for (size_t j = 1; j <= before + after; ++j) {
      auto *line = NewRecord<PathClearanceGroundLine>(STRUCTID_PathClearanceGroundLine);
      if (!line) return -1;
      const bool ahead = j > before;
      const double v = ahead ? double(n - 1 + (j - before)) : -double(j);
      // Laid on its own first: the surface service fills the lines from the one it is given onwards.
      const bool laid = LayGroundLineBetween(path, points, v, line, f);
      if (ahead) AddToLList(line, &data->GroundLines);
      else InsertIntoLListBeforeNode(line, static_cast<PathClearanceGroundLine *>(data->GroundLines.Head), &data->GroundLines);
      if (!laid) return -1;
    }
    span.First = -double(before);
    span.Last = double(n - 1 + after);
  }
  std::vector<PathClearanceGroundLine *> lines;
  for (auto *l = static_cast<PathClearanceGroundLine *>(data->GroundLines.Head); l; l = NextRecord(l)) lines.push_back(l);
  const size_t spanLines = lines.size();

  SpineUnit *units = SpineVehicleUnits(path->SpineVehicle);
  const int32_t unitCount = PathUnitCount(path);
  double largestReach = 0.0;
  for (auto *b = static_cast<PathClearanceUnitBody *>(data->UnitBodies.Head); b; b = NextRecord(b)) {
    if (b->UnitNo < 0 || b->UnitNo >= unitCount) continue;
    const SpineUnit &u = units[b->UnitNo];
    b->InRangeDistSQRD = (u.OverallLength / 2) * (u.OverallLength / 2) + (u.OverallWidth / 2) * (u.OverallWidth / 2);
    b->InRangeDist = std::sqrt(b->InRangeDistSQRD);
    b->MidPointOffset = u.OverallLength / 2 + (u.OverallMinX < 0.0 ? u.OverallMinX : 0.0);
    largestReach = std::max(largestReach, b->InRangeDist);
  }
  for (PathClearanceGroundLine *l : lines) l->InRange = 0;
  GroundLineReachIndex reach(lines, largestReach);

  auto matrix = std::make_unique<sMatrix>();
  // Every body placed at point, its faces sliced with the lines that indexes(centre, body) gives; with
  // ends, each body's ends where its gap may be least between two lines.
  std::vector<std::pair<size_t, double>> bodyGaps;
  auto slicePlacement = [&](PathPoint *point, uint32_t index, auto &&indexes, std::vector<LineLeast> *least,
                            const std::vector<GroundArrays> *grounds, std::vector<BodyEnd> *ends) {
    for (auto *b = static_cast<PathClearanceUnitBody *>(data->UnitBodies.Head); b; b = NextRecord(b)) {
      if (b->UnitNo < 0 || b->UnitNo >= unitCount) continue;
      const UnitLocation &at = PathPointUnits(point)[b->UnitNo];
      PlaceUnitBodyAtPathPoint(matrix.get(), at);
      sPoint centre{};
      VectorEnd(&at.Point, b->MidPointOffset, at.Angle, &centre);
      const std::vector<size_t> &marked = indexes(centre, b);
      if (marked.empty()) continue;
      bodyGaps.clear();
      for (auto *face = static_cast<PathClearanceUnitBodyFace *>(b->Faces.Head); face; face = NextRecord(face)) {
        const bool bottom = face->Side == BODYFACE_Bottom;
        if (!bottom && face->Side != BODYFACE_Top) continue;
        sPoint faceCentre{};
        double r2 = 0.0;
        PlaceBodyFaceAtPathPoint(matrix.get(), at, face, &faceCentre, &r2);
        SliceFace(face, faceCentre, r2, lines, marked, gReachPruning, bottom ? analysers.min : analysers.max, index,
                  b->UnitNo, bottom, least, grounds, ends ? &bodyGaps : nullptr);
      }
      if (ends) AddBodyEnds(b, at, index, bodyGaps, lines, ends);
    }
  };
  std::vector<size_t> every(lines.size());
  for (size_t i = 0; i < every.size(); ++i) every[i] = i;
  std::vector<GroundArrays> grounds;
  for (PathClearanceGroundLine *l : lines) grounds.push_back(GroundOf(l));
  std::vector<LineLeast> least(lines.size());
  std::vector<BodyEnd> ends;
  uint32_t k = 0;
  for (PathPoint *point : points) {
    ++k;
    if (ReportClearanceProgress(callback, context, 10142) != 1) return -1;
    slicePlacement(
        point, k,
        [&](const sPoint &centre, const PathClearanceUnitBody *b) -> const std::vector<size_t> & {
          return gReachPruning ? reach.Mark(centre, b->InRangeDistSQRD, b->InRangeDist) : every;
        },
        &least, &grounds, &ends);
  }

  // Between the steps: the placements and lines where the least gap lies, sliced as the others.
  AddedPlacements added;
  added.path = path;
  if (gridded) {
    std::vector<Between> between = SearchBetweenSteps(path, data, points, span, least, ends, matrix.get(), f);
    std::sort(between.begin(), between.end(), [](const Between &a, const Between &b) { return a.Line < b.Line; });
    std::vector<std::pair<double, PathClearanceGroundLine *>> newLines;
    std::vector<double> placements;
    for (const Between &w : between) {
      if (!Whole(w.Placement) && std::find(placements.begin(), placements.end(), w.Placement) == placements.end()) {
        PathPoint *q = GetFreeFloatingPathPoint(path);
        if (!q) return -1;
        added.points.push_back(q);
        added.indexes.push_back(uint32_t(std::floor(w.Placement)) + 1);
        placements.push_back(w.Placement);
        PlaceBetween(path, points, w.Placement, q);
      }
      if (!Whole(w.Line) && (newLines.empty() || newLines.back().first != w.Line)) {
        auto *line = NewRecord<PathClearanceGroundLine>(STRUCTID_PathClearanceGroundLine);
        if (!line) return -1;
        const bool laid = LayGroundLineBetween(path, points, w.Line, line, f);
        const size_t next = span.Index(std::floor(w.Line)) + 1;
        InsertIntoLListBeforeNode(line, next < spanLines ? lines[next] : nullptr, &data->GroundLines);
        if (!laid) return -1;
        newLines.emplace_back(w.Line, line);
        lines.push_back(line);
        ++gStats.ABLines;
      }
    }
    std::vector<size_t> fresh;
    for (size_t i = spanLines; i < lines.size(); ++i) fresh.push_back(i);
    every.resize(lines.size());
    for (size_t i = 0; i < every.size(); ++i) every[i] = i;
    std::vector<size_t> marked;
    // Lines within a body's reach among candidates (all of them without the reach pruning).
    auto within = [&](const std::vector<size_t> &candidates) {
      return [&marked, &candidates, &lines](const sPoint &centre, const PathClearanceUnitBody *b) -> const std::vector<size_t> & {
        marked.clear();
        for (const size_t i : candidates)
          if (!gReachPruning || GroundLineWithinReach(lines[i], centre, b->InRangeDistSQRD, b->InRangeDist)) marked.push_back(i);
        return marked;
      };
    };
    if (!fresh.empty()) {
      k = 0;
      for (PathPoint *point : points) slicePlacement(point, ++k, within(fresh), nullptr, nullptr, nullptr);
    }
    for (size_t j = 0; j < added.points.size(); ++j) slicePlacement(added.points[j], added.indexes[j], within(every), nullptr, nullptr, nullptr);
  }
  EndStage(CSTAGE_CalcFaceSlices);

  for (size_t i = 0; i < lines.size(); ++i) {
    if (ReportClearanceProgress(callback, context, 10143) != 1) return -1;
    GetProfileLine(analysers.min, uint64_t(i), &lines[i]->VehicleBottomProfile);
    GetProfileLine(analysers.max, uint64_t(i), &lines[i]->VehicleTopProfile);
  }
  // The lines beyond the path's ends that no underside reached measure nothing.
  if (gridded) {
    const size_t before = span.Index(0.0), after = span.Index(double(points.size() - 1));
    std::vector<PathClearanceGroundLine *> kept;
    for (size_t i = 0; i < lines.size(); ++i) {
      if ((i < before || (i > after && i < spanLines)) && lines[i]->VehicleBottomProfile.Vertexes() < 2) {
        RemoveFromList(lines[i]);
        DropPathClearanceGroundLine(lines[i]);
        continue;
      }
      if (i < before || (i > after && i < spanLines)) ++gStats.ABLines;
      kept.push_back(lines[i]);
    }
    lines.swap(kept);
  }
  EndStage(CSTAGE_CreateEdges);

  for (PathClearanceGroundLine *l : lines) {
    if (ReportClearanceProgress(callback, context, 10144) != 1) return -1;
    AnalyseGroundLineGrounding(l);
  }
  EndStage(CSTAGE_AnalyseBottomEdges);

  for (PathClearanceGroundLine *l : lines) {
    if (ReportClearanceProgress(callback, context, 10144) != 1) return -1;
    AnalyseGroundLineContours(l, data->Contours, f);
  }
  if (DebugFlags() & kDebugStatistics) {
    DisplayProfileAnalyserTimings(analysers.min, true);
    DisplayProfileAnalyserTimings(analysers.max, true);
  }
  EndStage(CSTAGE_GroundingContours);

  for (PathClearanceGroundLine *l : lines) TrimGroundLine(l, f);
  data->Incomplete = 0;
  gStats.Results = 1;
  if (callback) callback(100, u"Checking Path Clearance Complete", context);
  return 1;
}

// ---- The run --------------------------------------------------------------------------------------------

int32_t CheckPathClearance(PathHeader *path, int32_t useWaitDialog) {
  if (!path) return -1;
  Held held(ModuleLock());
  gStats = ClearanceStatistics{};
  if (!path->HostData.SurfaceCADObjectID.Valid && ConfigurePathSurface(SettingsOf(path), path, 0) != 1) return -1;
  if (path->SpineVehicle && !AcceptDefaultValues(path->SpineVehicle)) return -1;
  HourGlassCursorOn();
  int32_t result = -1;
  if (PreparePathClearanceData(path) == 1)
    result = useWaitDialog ? CheckPathClearanceUsingWaitDialog(path) : CheckPathClearanceInternal(path, nullptr, nullptr);
  // A run that measured nothing (no body face reached a ground line, or it stopped before the analysis)
  // has failed, whatever the analysis answered: its message says so, and so does the result.
  if (!ReportResults(path)) result = -1;
  if (gStats.Results && (DebugFlags() & kDebugStatistics)) PrintStatistics(path);
  HourGlassCursorOff();
  return result;
}

// ---- Geometry of the analysis ---------------------------------------------------------------------------

bool SliceBodyFaceWithGroundLine(const sPoint *start, const sPoint *end, const sPoint corners[4], sPoint *p1,
                                 sPoint *p2) {
  if (!start || !end || !corners || !p1 || !p2) return false;
  sPoint lineMin{}, lineMax{}, faceMin{}, faceMax{};
  MinMax4Points2D(start, end, start, end, &lineMin, &lineMax);
  MinMax4Points2D(&corners[0], &corners[1], &corners[2], &corners[3], &faceMin, &faceMax);
  if (lineMax.x < faceMin.x || faceMax.x < lineMin.x || lineMax.y < faceMin.y || faceMax.y < lineMin.y) return false;
  sPoint found[2];
  int32_t count = 0;
  // Two crossings that round to one point are a corner met through both of its edges.
  const double scale = std::max({std::fabs(faceMin.x), std::fabs(faceMin.y), std::fabs(faceMax.x), std::fabs(faceMax.y),
                                 faceMax.x - faceMin.x, faceMax.y - faceMin.y});
  const double same = 1e-12 * scale;
  for (int32_t e = 0; e < 4 && count < 2; ++e) {
    sPoint x{};
    if (Intersect2Lines2D(start, end, &corners[e], &corners[(e + 1) % 4], &x) != 2) continue;
    if (count == 1 && Distance2DSQRD(&x, &found[0]) <= same * same) continue;
    found[count++] = x;
  }
  if (count < 2) return false;
  sPoint u{corners[1].x - corners[0].x, corners[1].y - corners[0].y, corners[1].z - corners[0].z};
  sPoint v{corners[2].x - corners[0].x, corners[2].y - corners[0].y, corners[2].z - corners[0].z};
  sPoint n{};
  sPointCrossProduct(&n, &u, &v);
  sPointNormalize(&n);
  if (n.z == 0.0 || !std::isfinite(n.z)) return false;
  const double d = sPointDotProduct(&n, &corners[0]);
  for (sPoint &p : found) p.z = -(n.x * p.x + n.y * p.y - d) / n.z;
  *p1 = found[0];
  *p2 = found[1];
  return true;
}

int32_t AddGroundedSection(LinkedList *list, double a, double b) {
  if (!list) return -1;
  const double lo = std::min(a, b), hi = std::max(a, b);
  // The first section that does not end before lo: it lies beyond hi, or it meets lo..hi (also when it
  // lies wholly inside, which a walk to a section holding lo or hi would pass and leave overlapping).
  auto *s = static_cast<PathCrossSectionGroundedSection *>(list->Head);
  while (s && s->EndStation < lo) s = NextRecord(s);
  if (!s || s->StartStation > hi) {
    auto *n = NewRecord<PathCrossSectionGroundedSection>(STRUCTID_PathCrossSectionGroundedSection);
    if (!n) return -1;
    n->StartStation = lo;
    n->EndStation = hi;
    InsertIntoLListBeforeNode(n, s, list);
    return 1;
  }
  if (s->StartStation > lo) s->StartStation = lo;
  if (hi > s->EndStation) {
    double end = hi;
    for (auto *t = NextRecord(s); t && t->StartStation <= hi;) {
      auto *next = NextRecord(t);
      end = std::max(end, t->EndStation);
      RemoveFromList(t);
      RELEASE_RECORD(t);
      t = next;
    }
    s->EndStation = end;
  }
  return 1;
}

int32_t CompareSurfaceAndVehicleProfiles(const sPLine *surface, const sPLine *vehicle, double *depth, double *station,
                                         double *groundElevation) {
  if (!surface || !vehicle || !surface->GetFirstVertex() || !vehicle->GetFirstVertex() || !depth) return -1;
  auto take = [&](double s, double gap, double ground) {
    if (-gap > *depth) {
      *depth = -gap;
      if (station) *station = s;
      if (groundElevation) *groundElevation = ground;
    }
  };
  const double sFirst = surface->GetFirstVertex()->Point.x, sLast = surface->GetLastVertex()->Point.x;
  for (const sPLineVertex *v = vehicle->GetFirstVertex(); v; v = v->Next) {
    if (v->Point.x < sFirst) continue;
    if (v->Point.x > sLast) break;
    double g = 0.0;
    uint8_t outside = 1;
    if (GetElevationAtStationFromProfileLine(surface, v->Point.x, &g, &outside) == 1 && !outside)
      take(v->Point.x, v->Point.y - g, g);
  }
  const double vFirst = vehicle->GetFirstVertex()->Point.x, vLast = vehicle->GetLastVertex()->Point.x;
  for (const sPLineVertex *s = surface->GetFirstVertex(); s; s = s->Next) {
    if (s->Point.x < vFirst) continue;
    if (s->Point.x > vLast) break;
    double e = 0.0;
    uint8_t outside = 1;
    if (GetElevationAtStationFromProfileLine(vehicle, s->Point.x, &e, &outside) == 1 && !outside)
      take(s->Point.x, e - s->Point.y, s->Point.y);
  }
  return 1;
}

int32_t AnalyseGroundLineGrounding(PathClearanceGroundLine *line) {
  if (!line) return 0;
  const sPLine &bottom = line->VehicleBottomProfile;
  if (bottom.Vertexes() < 2) return 0;
  sPLine crossings;
  sPoint nearGround{}, nearVehicle{};
  double distance = 0.0;
  const int32_t found = PolylineToPolylineNearPoints(&line->SurfaceProfile, &bottom, nearGround, nearVehicle, distance, &crossings);
  if (found < 1) {
    crossings.Drop();
    return 0;
  }
  const bool below = UndersideStartsBelow(line->SurfaceProfile, bottom);
  if (crossings.GetFirstVertex()) {
    line->MinDistMaxDepth = 0.0;
    const sPoint &c = crossings.GetFirstVertex()->Point;
    line->MinSurfacePoint = line->MinVehiclePoint = sPoint{c.x, c.y, 0.0};
    AddBelowStretches(&line->GroundedSections, SortedStations(crossings), bottom, below);
    MeasurePenetration(line);
  } else if (below) {
    line->MinDistMaxDepth = 0.0;
    line->MinSurfacePoint = line->MinVehiclePoint = sPoint{bottom.GetFirstVertex()->Point.x, bottom.GetFirstVertex()->Point.y, 0.0};
    AddGroundedSection(&line->GroundedSections, bottom.GetFirstVertex()->Point.x, bottom.GetLastVertex()->Point.x);
    MeasurePenetration(line);
  } else {
    // Clear of the ground: the least vertical gap, the underside straight above the ground point. An
    // underside that shares no station with the ground keeps the nearest distance between the two.
    double gap = 0.0, station = 0.0, ground = 0.0;
    if (ProfileVerticalGap(line, &gap, &station) &&
        GetElevationAtStationFromProfileLine(&line->SurfaceProfile, station, &ground, nullptr) == 1) {
      line->MinDistMaxDepth = gap;
      line->MinSurfacePoint = sPoint{station, ground, 0.0};
      line->MinVehiclePoint = sPoint{station, ground + gap, 0.0};
    } else {
      line->MinDistMaxDepth = distance;
      line->MinSurfacePoint = nearGround;
      line->MinVehiclePoint = nearVehicle;
    }
  }
  crossings.Drop();
  return 1;
}

int32_t AnalyseGroundLineContours(PathClearanceGroundLine *line, const ClearanceContour contours[kClearanceContours],
                                  double factor) {
  if (!line || !contours) return -1;
  const sPLine &bottom = line->VehicleBottomProfile;
  if (bottom.Vertexes() < 2) return 1;
  const double f = factor == 0.0 ? 1.0 : factor;
  int32_t result = 1;
  for (int32_t k = 0; k < kClearanceContours; ++k) {
    const double d = contours[k].Depth * f;
    if (d == 0.0 || !contours[k].Valid || line->MinDistMaxDepth > d) continue;
    sPLine raised, crossings;
    if (CopyListStructsPline(&raised, &line->SurfaceProfile, kSource, __LINE__, false) != 1) {
      raised.Drop();
      return -1;
    }
    for (sPLineVertex *v = raised.GetFirstVertex(); v; v = v->NextVertex()) v->Point.y += d;
    const bool below = UndersideStartsBelow(raised, bottom);
    Intersect2sPLines(&crossings, &raised, &bottom, nullptr, nullptr, false, nullptr, nullptr, false, 0);
    bool stop = false;
    if (crossings.GetFirstVertex()) {
      if (AddBelowStretches(&line->ContourSections[k], SortedStations(crossings), bottom, below) != 1) result = -1;
    } else if (below) {
      if (AddGroundedSection(&line->ContourSections[k], bottom.GetFirstVertex()->Point.x, bottom.GetLastVertex()->Point.x) != 1)
        result = -1;
    } else {
      stop = true;
    }
    raised.Drop();
    crossings.Drop();
    if (stop || result != 1) break;
  }
  return result;
}

void ShiftProfileStations(sPLine *profile, double by) {
  if (!profile) return;
  for (sPLineVertex *v = profile->GetFirstVertex(); v; v = v->NextVertex()) v->Point.x -= by;
}

void TrimGroundLine(PathClearanceGroundLine *line, double factor) {
  if (!line || (line->Flags & 2u) || !(line->EndVehicleFaceStation > line->StartVehicleFaceStation)) return;
  const double m = 1e6 * (factor == 0.0 ? 1.0 : factor);
  const double hi = std::min(line->Length, std::max(line->EndVehicleFaceStation, line->PathLineStation) + m);
  const double lo = std::max(0.0, std::min(line->StartVehicleFaceStation, line->PathLineStation) - m);
  sPLine &ground = line->SurfaceProfile;
  if (hi < line->Length) {
    line->Length = hi;
    line->HalfLength = hi / 2;
    VectorEnd(&line->StartPt, hi, line->Angle, &line->EndPt);
    VectorEnd(&line->StartPt, line->HalfLength, line->Angle, &line->MidPt);
    sPLineVertex *v = ground.GetFirstVertex();
    while (v && !(v->Point.x > hi)) v = v->NextVertex();
    if (v) {
      sPLineVertex *prev = v->PreviousVertex();
      sPLineVertex *from = v;
      if (prev && prev->Point.x != hi) {
        double y = v->Point.y;
        YOnLineGivenX(&prev->Point, &v->Point, hi, &y);
        v->Point.x = hi;
        v->Point.y = y;
        from = v->NextVertex();
      } else if (!prev) {
        v->Point.x = hi;
        from = v->NextVertex();
      }
      while (from) {
        sPLineVertex *next = from->NextVertex();
        DropsPLineVertex(from);
        from = next;
      }
    }
  }
  if (lo > 0.0) {
    line->Length -= lo;
    line->HalfLength = line->Length / 2;
    VectorEnd(&line->StartPt, lo, line->Angle, &line->StartPt);
    VectorEnd(&line->StartPt, line->Length, line->Angle, &line->EndPt);
    VectorEnd(&line->StartPt, line->HalfLength, line->Angle, &line->MidPt);
    line->PathLineStation -= lo;
    line->StartVehicleFaceStation -= lo;
    line->EndVehicleFaceStation -= lo;
    line->MinVehiclePoint.x -= lo;
    line->MinSurfacePoint.x -= lo;
    for (LinkedList &c : line->ContourSections) ShiftStretches(&c, lo);
    ShiftStretches(&line->GroundedSections, lo);
    ShiftProfileStations(&line->VehicleTopProfile, lo);
    ShiftProfileStations(&line->VehicleBottomProfile, lo);
    for (auto *p = static_cast<PathClearanceVehicleProfile *>(line->VehicleProfiles.Head); p; p = NextRecord(p))
      ShiftProfileStations(&p->PLine, lo);
    ShiftProfileStations(&ground, lo);
    while (sPLineVertex *v = ground.GetFirstVertex()) {
      if (!(v->Point.x < 0.0)) break;
      sPLineVertex *next = v->NextVertex();
      if (next && next->Point.x > 0.0) {
        double y = v->Point.y;
        YOnLineGivenX(&v->Point, &next->Point, 0.0, &y);
        v->Point.x = 0.0;
        v->Point.y = y;
        break;
      }
      DropsPLineVertex(v);
    }
  }
}

// ---- Reading profiles ------------------------------------------------------------------------------------

namespace {

// The highest elevation among the run of consecutive vertices around v that share its station: a
// vertical step of the ground (a kerb, a wall) is met at its top whichever way it is reached.
double HighestAtStation(const sPLineVertex *v) {
  double e = v->Point.y;
  for (const sPLineVertex *w = v->Prev; w && w->Point.x == v->Point.x; w = w->Prev) e = w->Point.y > e ? w->Point.y : e;
  for (const sPLineVertex *w = v->Next; w && w->Point.x == v->Point.x; w = w->Next) e = w->Point.y > e ? w->Point.y : e;
  return e;
}

}  // namespace

int32_t GetElevationAtStationFromProfileLine(const sPLine *profile, double station, double *elevation, uint8_t *outside) {
  double e = 0.0;
  uint8_t out = 1;
  int32_t status = -1;
  const sPLineVertex *first = profile ? profile->GetFirstVertex() : nullptr;
  if (first) {
    const sPLineVertex *last = profile->GetLastVertex();
    status = 1;
    if (station <= first->Point.x) {
      e = first->Point.y;
      out = station == first->Point.x ? 0 : 1;
    } else if (station >= last->Point.x) {
      e = last->Point.y;
      out = station == last->Point.x ? 0 : 1;
    } else {
      out = 0;
      status = -1;
      for (const sPLineVertex *a = first; a->Next; a = a->Next) {
        const sPoint &p = a->Point, &q = a->Next->Point;
        if (!(p.x <= station && station <= q.x) && !(q.x <= station && station <= p.x)) continue;
        const sPLineVertex *at = station == p.x ? a : station == q.x ? a->Next : nullptr;
        if (at) e = HighestAtStation(at);
        else e = p.y + (q.y - p.y) * (station - p.x) / (q.x - p.x);
        status = 1;
        break;
      }
    }
  }
  if (elevation) *elevation = e;
  if (outside) *outside = out;
  return status;
}
