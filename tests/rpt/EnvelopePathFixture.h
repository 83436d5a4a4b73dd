// The fixture of the envelope tests on paths: an outline sub-report with its envelope drawn, rectangles
// and single points as outlines, the reference frame of the point selection, the selected points and
// their places, and a recorder of every primitive's depth beside the shared one.
#pragma once
#include "EnvelopeGeometry.h"
#include "ReportPathFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_STEPGEOM.h"
#include "inc/GlobalVariables.h"
#include "rpt/RPT_ENVELOPE.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// The depth fields of every primitive, beside the shared recorder.
struct Depth {
  int32_t use, level;
};
inline std::vector<Depth> &Depths() {
  static std::vector<Depth> d;
  return d;
}
inline int32_t RecordWithDepth(DoFuncData *c) {
  Depths().push_back({c->UseFillLevel, c->FillLevel});
  return RecordPrimitive(c);
}

class EnvelopePath : public ReportPathTest {
 protected:
  void SetUp() override {
    ReportPathTest::SetUp();
    savedCode = gGlobals->UseNoneTrigEnvCode;
    gGlobals->UseNoneTrigEnvCode = 0;
    Depths().clear();
  }
  void TearDown() override {
    gGlobals->UseNoneTrigEnvCode = savedCode;
    Depths().clear();
    ReportPathTest::TearDown();
  }
  // An outline sub-report (kind 506, or the chassis 508) of the path with its envelope drawn.
  SubReportEnvelopes *AddEnvelopeReport(PathHeader *path, int32_t kind = STRUCTID_SubReport_OutlineWithLoci) {
    auto *r = static_cast<MainReport *>(ALLOCATE_RECORD(STRUCTID_MainReport, int32_t(sizeof(MainReport))));
    r->Flags = 1;
    AddToLList(r, &path->MainReports);
    SubReport_Header *s = CreateSubReport(r, kind, -2);
    SubReportEnvelopes *e = SubReportEnvelopeDetails(s);
    e->EnvelopeAttributes.ReportFlags = 1;
    e->EnvelopeAttributes.Attribute[0].Colour = 0x00FF00;
    e->EnvelopeAttributes.Attribute[1].Colour = 0x00AA00;
    context->SubReport = context->EnvelopeSubReport = s;
    context->CurrentObject = path;
    return e;
  }
  // A closed rectangle on unit from x0 to x1 (towards the rear) and -w/2 to w/2.
  void AddRectangle(int32_t unit, double x0, double x1, double w) {
    if (!outlines) outlines = NewShapeOutlines();
    const OutlineXY r[] = {{x0, -w / 2}, {x1, -w / 2}, {x1, w / 2}, {x0, w / 2}, {x0, -w / 2}};
    ASSERT_EQ(AddOutlinePoints(outlines, unit, 0, nullptr, -1, -1, r, 5, true), 1);
  }
  void AddSinglePoint(int32_t unit, double x, double y) {
    if (!outlines) outlines = NewShapeOutlines();
    const OutlineXY p{x, y};
    ASSERT_EQ(AddOutlinePoints(outlines, unit, 0, nullptr, -1, -1, &p, 1, true), 1);
  }
  static CachedEnvelopeLine *Line(SubReportEnvelopes *e, uint32_t kind = 0, uint32_t hatch = 0) {
    for (auto *l = static_cast<CachedEnvelopeLine *>(e->CachedEnvelopeLines.Head); l; l = NextRecord(l))
      if (l->LineKind == kind && l->Hatch == hatch) return l;
    return nullptr;
  }
  static int32_t Lines(SubReportEnvelopes *e) { return CountLListElements(&e->CachedEnvelopeLines); }
  static PathModel *Model(PathHeader *p) { return static_cast<PathModel *>(p->Models.Head); }
  // t's run path in 0.25 m steps (also its step length) with a length x width rectangle on unit 0.
  PathHeader *RectanglePath(const TestVehicle &t, const Placement &p, const std::vector<RunSpec> &runs,
                            double factor = 1.0, double length = 4.0, double width = 1.8) {
    PathHeader *path = MakeRunPath(t, p, runs, 0.25, factor);
    Model(path)->StorageIntervalInDU = 0.25;
    AddRectangle(0, 0.0, length, width);
    CountOutlineVertices(outlines);
    return path;
  }
  // The reference frame the selection works in (the vehicle straight along +x at the origin).
  void LayOutReference(PathHeader *path) {
    PathPoint *w = path->WorkingPoint;
    w->Header.Owner = path;
    for (int32_t i = 0; i <= PathUnitCount(path); ++i) {
      PathPointUnits(w)[i].Point = sPoint{};
      PathPointUnits(w)[i].Angle = kPi;
    }
    CalculateSpinePointsFromAngles(path, w, 1);
  }
  // The selected (polyline, vertex) pairs of side s in order, and their positions at point.
  std::vector<std::pair<ShapePolyLine *, int32_t>> Selected(int32_t side) {
    std::vector<std::pair<ShapePolyLine *, int32_t>> out;
    for (ShapePolyLineVertex *v = outlines->Selection[side - 2].First; v; v = v->NextSelected[side - 2])
      out.push_back({v->Owner, v->VertexIndex});
    return out;
  }
  std::vector<std::pair<ShapePolyLine *, int32_t>> SelectNow(PathHeader *path, int32_t side, double tolerance) {
    LayOutReference(path);
    EnvelopePointLocation *freeChain = nullptr, *selected = nullptr;
    EnvelopePointLocation *block = AllocateEnvelopePoints(EnvelopeBlockSize(outlines, side), &freeChain);
    int32_t flag = -1;
    EXPECT_EQ(SelectEnvelopePoints(context.get(), outlines, side, tolerance * tolerance, &freeChain, &selected, &flag), 1);
    lastFlag = flag;
    std::vector<std::pair<ShapePolyLine *, int32_t>> out;
    for (EnvelopePointLocation *p = selected; p; p = p->Next) out.push_back({p->Polyline, p->VertexIndex});
    RELEASE_RECORD(block);
    return out;
  }
  sPoint At(PathPoint *point, const std::pair<ShapePolyLine *, int32_t> &v) {
    sPoint p{};
    EXPECT_EQ(CalculateOutlineVertexPoint(point, v.first, v.second, &p), 1);
    return p;
  }

  // The path of t driven through drives from kPlacements[4] (forward or reverse sections of a length at a
  // steering), with a rectangle 2.4 wide from 1 m ahead of the datum to lengths[u] behind it on each of
  // the first two units, an interior point, and its envelope report; driveStatus is the recalculation's.
  // The slot of the path: DropPath through it frees the slot.
  struct Drive {
    int32_t direction;
    double length, steering;
  };
  PathHeader *&DrivenPath(const TestVehicle &t, const std::vector<Drive> &drives, const double lengths[2]) {
    PathHeader *&path = MakePath(t);
    PathSection *first = Place(path, kPlacements[4], drives[0].steering);
    for (size_t i = 0; i < drives.size(); ++i) {
      PathSection *s = i == 0 ? first : CreatePathSection(path, nullptr, nullptr);
      s->Command = 2;
      s->Direction = drives[i].direction;
      s->RequestedLengthInDU = drives[i].length;
      s->RequestedSteeringAngle = drives[i].steering;
    }
    driveStatus = RecalculatePath(path, first, 0, 0, 0, 0);
    ReleaseShapeOutline(&outlines);
    for (int32_t u = 0; u < PathUnitCount(path) && u < 2; ++u) AddRectangle(u, -1.0, lengths[u], 2.4);
    AddSinglePoint(0, 1.0, 0.3);  // an interior point: never selected, never outside
    CountOutlineVertices(outlines);
    report = AddEnvelopeReport(path);
    return path;
  }
  // A factory vehicle with the rectangle lengths of its first two units (from 1 m ahead of the datum).
  struct VehicleCase {
    const char *name;
    TestVehicle (*make)();
    double lengths[2];
  };
  using DriveCase = std::pair<const char *, std::vector<Drive>>;
  // Calls body (path) for each vehicle driven through each drive case, then frees the path and its
  // outlines for the next.
  template <typename Body>
  void ForEachDrivenPath(const std::vector<VehicleCase> &vehicles, const std::vector<DriveCase> &drives, Body body) {
    for (const VehicleCase &v : vehicles)
      for (const auto &[name, sections] : drives) {
        SCOPED_TRACE(std::string(v.name) + ", " + name);
        TestVehicle t = v.make();
        PathHeader *&path = DrivenPath(t, sections, v.lengths);
        EXPECT_EQ(driveStatus, 1);
        if (driveStatus == 1) body(path);
        path->HostData.BeingDragged = 0;
        ReleaseShapeOutline(&outlines);
        context->SubReport = context->EnvelopeSubReport = nullptr;
        DropPath(&path);  // frees its slot for the next case
      }
  }
  // The runs of same-direction sections of path: (first section, first section after the run or null).
  static std::vector<std::pair<PathSection *, PathSection *>> Runs(PathHeader *path) {
    std::vector<std::pair<PathSection *, PathSection *>> out;
    for (auto *s = static_cast<PathSection *>(path->Sections.Head); s;) {
      PathSection *end = NextRecord(s);
      while (end && end->Direction == s->Direction) end = NextRecord(end);
      out.push_back({s, end});
      s = end;
    }
    return out;
  }
  // Draws the run's envelope with the side selection and mode code; the points of its base line (a
  // closed ring for both sides).
  std::vector<sPoint> EnvelopeOf(PathHeader *path, std::pair<PathSection *, PathSection *> run, int32_t sides,
                                 int32_t code) {
    gGlobals->UseNoneTrigEnvCode = code;
    context->SideSelection = sides;
    StampPath(path);
    EXPECT_EQ(DrawSubReportEnvelopes(context.get(), outlines, run.first, run.second), 1);
    for (auto *l = static_cast<CachedEnvelopeLine *>(report->CachedEnvelopeLines.Head); l; l = NextRecord(l))
      if (!l->Hatch && l->LineKind == 0 && l->Sides == uint32_t(sides) &&
          l->StartDistance == run.first->StartPoint->DistanceFromStartofPathInDU)
        return LinePoints(l->Line);
    ADD_FAILURE() << "no envelope";
    return {};
  }

  int32_t savedCode = 0;
  int32_t lastFlag = -1;
  SubReportEnvelopes *report = nullptr;
  int32_t driveStatus = 0;
};
