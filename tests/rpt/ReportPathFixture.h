// Paths for the report drawing tests: a factory vehicle's path made of straight sections of equal
// steps (forwards or in reverse), every unit in line, with its distances and path location points; a
// drawing context that records every primitive (tests/common/RecordedPrimitives.h); and small outline
// lists built with the outline primitives.
#pragma once
#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SETTINGS.h"
#include "rpt/RPT_DRAW.h"
#include "rpt/RPT_MAIN.h"
#include "rpt/RPT_SHPOUTLN.h"
#include "tests/common/RecordedPrimitives.h"
#include "tests/drv/SteppingFixture.h"

#include <memory>
#include <vector>

// One section of a made path: its direction (0 forward, 1 reverse) and its steps.
struct RunSpec {
  int32_t direction;
  int32_t steps;
  int32_t newModel = 0;  // 1: the section opens a model of its own
};

class ReportPathTest : public SteppingTest {
 protected:
  void SetUp() override {
    SteppingTest::SetUp();
    RecordedPrimitives().clear();
    StopRecordingAfter() = -1;
    context = std::make_unique<DoFuncData>();
    context->Callback = RecordPrimitive;
    context->AttributeSet = &attributes;
    attributes.Attribute[0].Colour = 0x0000FF;
    attributes.Attribute[1].Colour = 0xFF0000;
  }
  void TearDown() override {
    ReleaseReportMemory(context.get());
    DropsPLineVertexList(&context->FirstLine);
    DropsPLineVertexList(&context->SecondLine);
    ReleaseShapeOutline(&outlines);
    RecordedPrimitives().clear();
    StopRecordingAfter() = -1;
    SteppingTest::TearDown();
  }

  // t's path with unit 0 at p.at travelling along p.heading, then one section per run of equal steps
  // of length step (drawing units): forward steps move every unit along the heading, reverse steps
  // back along it. Sections are stepped (status 0, command 1) and their RequestedPoint is where they
  // end. factor is the path's distance factor.
  PathHeader *&MakeRunPath(const TestVehicle &t, const Placement &p, const std::vector<RunSpec> &runs, double step,
                           double factor = 1.0) {
    PathHeader *&path = MakePath(t);
    path->HostData.DBUnitToDwgDistanceFactor = factor;
    PathPoint *first = First(path);
    UnitLocation *u = PathPointUnits(first);
    u[0].Point = p.at;
    for (int32_t i = 0; i <= PathUnitCount(path); ++i) u[i].Angle = Wrap(p.heading + kPi);
    CalculateSpinePointsFromAngles(path, first, 1);
    double distance = 0.0;
    for (const RunSpec &r : runs) {
      if (r.newModel) CreatePathModel(path, static_cast<PathModel *>(path->Models.Head));
      PathSection *s = CreatePathSection(path, nullptr, nullptr);
      s->Direction = r.direction;
      s->StatusFlags = 0;
      s->Command = 1;
      for (int32_t k = 0; k < r.steps; ++k) {
        PathPoint *n = Step(path, s, step);
        distance += step;
        n->DistanceFromStartofPathInDU = distance;
        UnitLocation *l = PathPointUnits(n);
        l[0].Point = Along(l[0].Point, r.direction ? -step : step, p.heading);
        CalculateSpinePointsFromAngles(path, n, 1);
      }
      s->RequestedPoint = PathPointUnits(Last(path))[0].Point;
    }
    context->CurrentObject = path;
    context->SectionRangeStart = path->Sections.Head;
    return path;
  }
  static PathSection *SectionAt(PathHeader *path, int32_t index) {
    auto *s = static_cast<PathSection *>(path->Sections.Head);
    while (s && index-- > 0) s = NextRecord(s);
    return s;
  }
  static PathPoint *PointAt(PathHeader *path, int32_t index) {
    PathPoint *p = First(path);
    while (p && index-- > 0) p = NextRecord(p);
    return p;
  }
  // A one-vertex polyline record at the datum of unit (the drawn point shows where the outline went).
  void AddDatumMarker(int32_t unit = 0) {
    if (!outlines) outlines = NewShapeOutlines();
    const OutlineXY at{0.0, 0.0};
    ASSERT_EQ(AddOutlinePoints(outlines, unit, 0, nullptr, -1, -1, &at, 1, true), 1);
    CountOutlineVertices(outlines);
  }
  // The first points of the recorded polylines.
  static std::vector<sPoint> DrawnPoints() {
    std::vector<sPoint> out;
    for (const RecordedPrimitive &p : RecordedPrimitives())
      if (p.kind == DOFUNC_Polyline && !p.points.empty()) out.push_back(p.points[0]);
    return out;
  }

  std::unique_ptr<DoFuncData> context;
  ReportAttribDetails attributes{};
  ShapeOutlines *outlines = nullptr;
};
