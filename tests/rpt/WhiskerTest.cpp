// Steering whiskers of a previewed path, drawn through the report processing with the recording
// callback and told apart by their dimmed colours: the usable steering angles against their formulas
// on hand-set unit locations, which shares draw which pairs, section-start whiskers against a section
// stepped by the path engine at the same steering, what draws nothing, reverse whiskers by unit count,
// end whiskers as one-sided envelopes on their sides, and everything given back afterwards, also after
// a stop.
#include "ReportPathFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "drv/DRV_PATHCMD.h"
#include "general/GEN_COLOUR.h"
#include "inc/GlobalVariables.h"
#include "rpt/RPT_REPHNDLR.h"
#include "rpt/RPT_WISKERS.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

namespace {

constexpr int32_t kErrored = 0xC8A064, kPlain = 0x6478A0, kTow = 0x102030;
constexpr int32_t kEnvelope = 0x90C0F0, kOffset = 0x30F090;

// The context's whisker state at each recorded primitive.
struct WhiskerState {
  int32_t colour, sides, whisker, side, forward, reverse;
  uint32_t templateFlags, templateDiscrete;
};
std::vector<WhiskerState> &States() {
  static std::vector<WhiskerState> states;
  return states;
}
SubReport_Header *&Template() {
  static SubReport_Header *t = nullptr;
  return t;
}
int32_t RecordWhiskerState(DoFuncData *c) {
  const SubReport_Header *t = Template();
  States().push_back({c->Attributes ? c->Attributes->Colour : -1, c->SideSelection, c->WhiskerFlag, c->WhiskerSide,
                      c->HasForward, c->HasReverse, t ? t->Flags : 0u, t ? t->DiscreteOutlineFlags : 0u});
  return RecordPrimitive(c);
}

class Whiskers : public ReportPathTest {
 protected:
  void SetUp() override {
    ReportPathTest::SetUp();
    States().clear();
    Template() = nullptr;
    context->Callback = RecordWhiskerState;
    EngineSettings &s = gGlobals->CurrentSettings;
    s.CatsWhiskersShow = 1;
    s.CatsWhiskersSectionStartShow = 1;
    s.CatsWhiskersSectionStartPercent1 = -80000;
    s.CatsWhiskersSectionStartPercent2 = 100000;
    s.CatsWhiskersSectionEndShow = 0;
    s.CatsWhiskersSectionEndPercent1 = -80000;
    s.CatsWhiskersSectionEndPercent2 = 100000;
    s.ClearanceDistance = 0;
    // End whiskers are envelopes, drawn in the start-up mode (the fast algorithm).
    gGlobals->UseNoneTrigEnvCode = 3;
  }
  void TearDown() override {
    EmptyMainReport(&gGlobals->PreviewReport);
    for (SubReport_Header *&p : gGlobals->PreviewSubReports) p = nullptr;
    gGlobals->PreviewReportFlags[0] = 0;
    Template() = nullptr;
    ReportPathTest::TearDown();
  }
  // t's path of straight runs of one-metre steps, ready to be stepped on (the drawing's default step
  // values, steering taken at once), in preview, its errored, plain and tow-line colours set.
  PathHeader *Preview(const TestVehicle &t, const Placement &p, const std::vector<RunSpec> &runs) {
    PathHeader *path = MakeRunPath(t, p, runs, 1.0, kMetresPerLibraryUnit);
    DefaultStepValues(path);
    InstantSteering(path);
    for (auto *q = static_cast<PathPoint *>(path->Points.Head); q; q = NextRecord(q)) CalculateCutInOffsets(path, q);
    PathGraphicDetails &g = path->Graphics;
    for (int32_t i = 0; i < 2; ++i) {
      g.ErroredPathAttributes.Attribute[i].Colour = kErrored;
      g.PathAttributes.Attribute[i].Colour = kPlain;
      g.TowLineAttributes.Attribute[i].Colour = kTow;
    }
    path->HostData.Preview = 1;
    return path;
  }
  int32_t Draw(PathHeader *path) {
    RecordedPrimitives().clear();
    States().clear();
    context->EngineRecord = reinterpret_cast<MelbrinCadEntity *>(path);
    context->CurrentObject = path;
    return ProcessReports(context.get());
  }
  static std::vector<RecordedPrimitive> InColour(int32_t colour) {
    std::vector<RecordedPrimitive> out;
    for (const RecordedPrimitive &r : RecordedPrimitives())
      if (r.colour == colour) out.push_back(r);
    return out;
  }
  static int32_t Dim(int32_t colour, int32_t percentage) { return DimRGBColour(colour, percentage); }
  // End whiskers only (show: forward 1, reverse 2, both 3), through the body-outline template.
  SubReport_Header *EndWhiskersOnly(int32_t show) {
    EngineSettings &settings = gGlobals->CurrentSettings;
    settings.CatsWhiskersShow = show;
    settings.CatsWhiskersSectionStartShow = 0;
    settings.CatsWhiskersSectionEndShow = 1;
    return BodyTemplate();
  }
  // The shown body-outline preview template with its envelope (and first offset) in their colours.
  SubReport_Header *BodyTemplate() {
    MainReport *preview = &gGlobals->PreviewReport;
    InitialiseEmbeddedMainReport(preview);
    preview->Flags = 1;
    SubReport_Header *body = CreateSubReport(preview, STRUCTID_SubReport_OutlineWithLoci, -2);
    body->Flags = 1;
    SubReportEnvelopes *e = SubReportEnvelopeDetails(body);
    e->EnvelopeAttributes.ReportFlags = 1;
    e->EnvelopeOffset1Attributes.ReportFlags = 0;
    e->EnvelopeOffset1 = 123;
    for (int32_t i = 0; i < 2; ++i) {
      e->EnvelopeAttributes.Attribute[i].Colour = kEnvelope;
      e->EnvelopeOffset1Attributes.Attribute[i].Colour = kOffset;
    }
    gGlobals->PreviewSubReports[0] = body;
    gGlobals->PreviewReportFlags[0] = 0x1;
    Template() = body;
    return body;
  }
};

// A single unit steers its full lock; articulated vehicles the angle that keeps the last unit within
// its articulation limit, worked back unit by unit; a reverse whisker of two units asks for the
// trailer's articulation.
TEST_F(Whiskers, SteeringAnglesFromTheUnitLocations) {
  {
    TestVehicle t = MakeCar();
    PathHeader *path = Preview(t, kPlacements[0], {{0, 2}, {1, 2}});
    for (int32_t s = 0; s < 2; ++s) {
      PathSection *section = SectionAt(path, s);
      EXPECT_DOUBLE_EQ(CalcWhiskerSteeringAngle(path, section), SteeringLockLimit(path, section->Model, s));
      EXPECT_EQ(CalcTrailerWhiskerAngle(path, section), 0.0);  // not two units
    }
  }
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *path = Preview(t, kPlacements[1], {{0, 2}});
  PathSection *section = SectionAt(path, 0);
  UnitLocation *u = PathPointUnits(section->StartPoint);
  const double lock = SteeringLockLimit(path, section->Model, 0);
  const double limit = UnitsMaxArticulationAngle(path, section->Model, 1, 0);
  const double h0 = Unit(path, 0).RearCouplingOffset;
  ASSERT_GT(limit, 0.0);
  struct Case {
    double c0, c1;
  };
  const Case cases[] = {{3.0, 6.0}, {1.0, 9.0}, {4.0, 2.0}, {0.0, 6.0}, {3.0, 0.0}, {0.5, 0.4}};
  for (const Case &c : cases) {
    u[0].EFCutInPtOffset = c.c0;
    u[1].EFCutInPtOffset = c.c1;
    // The steering that turns the tractor on the circle on which the trailer's articulation is at its limit.
    double expected = 0.0;
    const double R = c.c1 != 0.0 ? c.c1 / std::sin(limit) : 0.0, d = h0 - c.c0;
    if (R != 0.0 && R * R > d * d) expected = std::min(0.99 * std::atan(c.c0 / std::sqrt(R * R - d * d)), lock);
    const double s = CalcWhiskerSteeringAngle(path, section);
    EXPECT_NEAR(s, expected, 1e-12) << c.c0 << " " << c.c1;
    double trailer = 0.0;
    if (s != 0.0) {
      const double R0 = c.c0 / std::tan(s), Rt = std::hypot(h0 - c.c0, R0);
      if (Rt > 0.0 && std::fabs(c.c1 / Rt) <= 1.0) trailer = std::min(0.75 * std::asin(c.c1 / Rt), limit);
    }
    EXPECT_NEAR(CalcTrailerWhiskerAngle(path, section), trailer, 1e-12) << c.c0 << " " << c.c1;
    EXPECT_FALSE(std::isnan(CalcTrailerWhiskerAngle(path, section)));
  }
}

// Which shares draw which section-start pairs: the larger in the errored colour at 75 %, the smaller in
// the plain colour at 75 %; 150 % counts as 100 %, shares below 0 as 0, equal shares once.
TEST_F(Whiskers, SharesOfTheSectionStartWhiskers) {
  // Below its full lock, so that a share above 100 % would show.
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *path = Preview(t, kPlacements[2], {{0, 6}});
  struct Case {
    int32_t p1, p2;
    size_t errored, plain;
  };
  const Case cases[] = {
      {0, 50000, 2, 0},      {-80000, 100000, 2, 0}, {150000, 0, 2, 0}, {50000, 50000, 2, 0},
      {100000, 50000, 2, 2}, {0, 0, 0, 0},           {-5, -80000, 0, 0},
  };
  std::vector<RecordedPrimitive> full;
  for (const Case &c : cases) {
    gGlobals->CurrentSettings.CatsWhiskersSectionStartPercent1 = c.p1;
    gGlobals->CurrentSettings.CatsWhiskersSectionStartPercent2 = c.p2;
    ASSERT_EQ(Draw(path), 1);
    const std::vector<RecordedPrimitive> errored = InColour(Dim(kErrored, 75)), plain = InColour(Dim(kPlain, 75));
    EXPECT_EQ(errored.size(), c.errored) << c.p1 << " " << c.p2;
    EXPECT_EQ(plain.size(), c.plain) << c.p1 << " " << c.p2;
    for (const WhiskerState &s : States())
      if (s.colour == Dim(kErrored, 75)) {
        EXPECT_EQ(s.whisker, 1);
      }
    // Full steering the same whichever share asks for it.
    if (c.p1 == -80000) full = errored;
    if (c.p1 == 150000) {
      ASSERT_EQ(errored.size(), full.size());
      for (size_t k = 0; k < full.size(); ++k) {
        ASSERT_EQ(errored[k].points.size(), full[k].points.size());
        for (size_t i = 0; i < full[k].points.size(); ++i) EXPECT_EQ(Dist(errored[k].points[i], full[k].points[i]), 0.0);
      }
    }
  }
  EXPECT_EQ(path->Whiskers.Copied, 1);
  EXPECT_EQ(path->Whiskers.SectionStartPercent2, -80000);
}

// A section-start whisker is the manoeuvre the path engine steps from the section's first point at the
// share of the usable steering: the pair mirror each other about the start heading and follow a
// section stepped here at the same steering.
TEST_F(Whiskers, SectionStartPairAgainstTheSteppedSection) {
  TestVehicle t = MakeCar();
  for (const Placement &p : {kPlacements[1], kPlacements[3]}) {
    PathHeader *path = Preview(t, p, {{0, 5}});
    gGlobals->CurrentSettings.CatsWhiskersSectionStartPercent1 = 0;
    gGlobals->CurrentSettings.CatsWhiskersSectionStartPercent2 = 50000;
    ASSERT_EQ(Draw(path), 1);
    const std::vector<RecordedPrimitive> pair = InColour(Dim(kErrored, 75));
    ASSERT_EQ(pair.size(), 2u);
    const sPoint start = First(path)->FrontPathLocationPoint;
    for (const RecordedPrimitive &line : pair) {
      ASSERT_GT(line.points.size(), 3u);
      EXPECT_NEAR(Dist(line.points.front(), start), 0.0, 1e-9);
    }
    // Mirror images about the start heading: equal travel along it, opposite sides of it.
    const sPoint a = pair[0].points.back(), b = pair[1].points.back();
    auto along = [&](const sPoint &q) { return (q.x - start.x) * std::cos(p.heading) + (q.y - start.y) * std::sin(p.heading); };
    auto across = [&](const sPoint &q) { return -(q.x - start.x) * std::sin(p.heading) + (q.y - start.y) * std::cos(p.heading); };
    EXPECT_NEAR(along(a), along(b), 1e-6);
    EXPECT_NEAR(across(a), -across(b), 1e-6);
    EXPECT_GT(std::fabs(across(a)), 0.1);
    // The same manoeuvre stepped here: half the full lock, four vehicle lengths, first side first.
    PathHeader *ref = Preview(t, p, {});
    PathSection *s = CreatePathSection(ref, nullptr, nullptr);
    const double a50 = 0.5 * CalcWhiskerSteeringAngle(ref, s);
    s->StopFlags = 65;
    s->RequestedLengthInDU = 4.0 * ref->SpineVehicle->OverallLength;
    s->RequestedUnitAngle = Loc(First(ref), 0).Angle;
    s->RequestedSteeringAngle = -a50;
    ASSERT_EQ(CalculateSectionSteps(ref, s, 0), 1);
    std::vector<sPoint> stepped;
    for (PathPoint *q = First(ref); q; q = NextRecord(q)) stepped.push_back(q->FrontPathLocationPoint);
    ASSERT_EQ(pair[0].points.size(), stepped.size());
    for (size_t k = 0; k < stepped.size(); ++k) EXPECT_NEAR(Dist(pair[0].points[k], stepped[k]), 0.0, 1e-9) << k;
    for (PathHeader *&q : paths_) DropPath(&q);
    count_ = 0;
  }
}

TEST_F(Whiskers, WhatDrawsNoWhiskers) {
  TestVehicle t = MakeCar();
  PathHeader *path = Preview(t, kPlacements[4], {{0, 6}});
  struct Case {
    const char *what;
    std::function<void()> apply, undo;
  };
  EngineSettings &settings = gGlobals->CurrentSettings;
  SpineVehicle *v = path->SpineVehicle;
  const Case cases[] = {
      {"whiskers switched off", [&] { settings.CatsWhiskersShow = 0; }, [&] { settings.CatsWhiskersShow = 1; }},
      {"section starts off", [&] { settings.CatsWhiskersSectionStartShow = 0; },
       [&] { settings.CatsWhiskersSectionStartShow = 1; }},
      {"vertical clearance", [&] { path->VerticalClearance = 1; }, [&] { path->VerticalClearance = 0; }},
      {"capability 4", [&] { v->SpineVehicleCapability |= 4; }, [&] { v->SpineVehicleCapability &= ~4; }},
      {"capability 8", [&] { v->SpineVehicleCapability |= 8; }, [&] { v->SpineVehicleCapability &= ~8; }},
      {"no steered unit", [&] { v->SteeredSpineUnit = -1; }, [&] { v->SteeredSpineUnit = 0; }},
      {"not in preview", [&] { path->HostData.Preview = 0; }, [&] { path->HostData.Preview = 1; }},
  };
  ASSERT_EQ(Draw(path), 1);
  ASSERT_EQ(InColour(Dim(kErrored, 75)).size(), 2u);
  for (const Case &c : cases) {
    c.apply();
    ASSERT_EQ(Draw(path), 1) << c.what;
    EXPECT_TRUE(InColour(Dim(kErrored, 75)).empty()) << c.what;
    c.undo();
  }
  // A path that is still only its start position has no section to start from.
  PathHeader *bare = Preview(t, kPlacements[4], {});
  ASSERT_EQ(Draw(bare), 1);
  EXPECT_TRUE(InColour(Dim(kErrored, 75)).empty());
}

// Reverse section-start whiskers: steered by the trailer's articulation for two units, none for three.
TEST_F(Whiskers, ReverseWhiskersByUnitCount) {
  struct Case {
    TestVehicle (*make)();
    size_t lines;
  };
  const Case cases[] = {
      {MakeCar, 2},
      {MakeTractorSemitrailer, 2},
      {[] { return MakeDrawbarCombination(); }, 0},
  };
  for (const Case &c : cases) {
    TestVehicle t = c.make();
    PathHeader *path = Preview(t, kPlacements[1], {{0, 4}, {1, 8}});
    const int32_t units = PathUnitCount(path);
    if (units == 2) {
      EXPECT_GT(CalcTrailerWhiskerAngle(path, SectionAt(path, 1)), 0.0);
    }
    ASSERT_EQ(Draw(path), 1);
    const std::vector<RecordedPrimitive> lines = InColour(Dim(kErrored, 75));
    ASSERT_EQ(lines.size(), c.lines) << units;
    // A reverse whisker traces the rear path location point, from the section's first point on.
    for (const RecordedPrimitive &line : lines) {
      ASSERT_GT(line.points.size(), 2u);
      EXPECT_NEAR(Dist(line.points.front(), PointAt(path, 4)->RearPathLocationPoint), 0.0, 1e-9);
    }
    if (lines.size() == 2) {
      EXPECT_GT(Dist(lines[0].points.back(), lines[1].points.back()), 0.1);
    }
    for (PathHeader *&q : paths_) DropPath(&q);
    count_ = 0;
  }
}

// End whiskers: one-sided envelopes of the body-outline template in its colours at 66 %, forward and
// in reverse, each on its own side; the template, the path and the context as they were afterwards.
TEST_F(Whiskers, EndWhiskersAreOneSidedEnvelopes) {
  TestVehicle t = MakeCar();
  PathHeader *path = Preview(t, kPlacements[3], {{0, 6}});
  SubReport_Header *body = EndWhiskersOnly(3);
  SubReportEnvelopes *e = SubReportEnvelopeDetails(body);
  EngineSettings &settings = gGlobals->CurrentSettings;
  settings.ClearanceDistance = 300000;
  const SubReport_Header bodyBefore = *body;
  const SubReportEnvelopes envelopesBefore = *e;
  const PathGraphicDetails graphicsBefore = path->Graphics;
  path->Busy = 5;
  ASSERT_EQ(Draw(path), 1);
  // (side selection, whisker side, forward, reverse) of each envelope line.
  std::set<std::tuple<int32_t, int32_t, int32_t, int32_t>> sides;
  size_t envelopes = 0, offsets = 0;
  for (const WhiskerState &s : States()) {
    if (s.colour != Dim(kEnvelope, 66) && s.colour != Dim(kOffset, 66)) continue;
    (s.colour == Dim(kEnvelope, 66) ? envelopes : offsets)++;
    EXPECT_EQ(s.whisker, 1);
    EXPECT_EQ(s.templateFlags & 1u, 0u);
    EXPECT_EQ(s.templateDiscrete & 32u, 32u);
    sides.insert({s.sides, s.side, s.forward, s.reverse});
  }
  EXPECT_EQ(envelopes, 4u);
  EXPECT_EQ(offsets, 4u);  // the clearance distance as the first offset
  const std::set<std::tuple<int32_t, int32_t, int32_t, int32_t>> expected = {
      {1, 1, 1, 0}, {2, 0, 1, 0}, {2, 1, 0, 1}, {1, 0, 0, 1}};
  EXPECT_EQ(sides, expected);
  for (const RecordedPrimitive &r : RecordedPrimitives())
    if (r.colour == Dim(kEnvelope, 66)) {
      EXPECT_EQ(r.closed, 0);
      EXPECT_GT(r.points.size(), 2u);
    }
  // Given back: the template's flags, colours and first offset, the path's busy byte and graphics.
  EXPECT_EQ(body->Flags, bodyBefore.Flags);
  EXPECT_EQ(body->DiscreteOutlineFlags, bodyBefore.DiscreteOutlineFlags);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(e->EnvelopeAttributes.Attribute[i].Colour, kEnvelope);
    EXPECT_EQ(e->EnvelopeOffset1Attributes.Attribute[i].Colour, kOffset);
    EXPECT_EQ(path->Graphics.TowLineAttributes.Attribute[i].Colour, graphicsBefore.TowLineAttributes.Attribute[i].Colour);
    EXPECT_EQ(path->Graphics.ErroredPathAttributes.Attribute[i].Colour, kErrored);
  }
  EXPECT_EQ(e->EnvelopeOffset1Attributes.ReportFlags, envelopesBefore.EnvelopeOffset1Attributes.ReportFlags);
  EXPECT_EQ(e->EnvelopeOffset1, envelopesBefore.EnvelopeOffset1);
  EXPECT_EQ(path->Busy, 5);
  EXPECT_EQ(context->CurrentObject, path);
  EXPECT_EQ(context->WhiskerFlag, 0);
  EXPECT_EQ(context->SideSelection, 0);

  // Forward only, and a vehicle too wide for its turning circle draws no end whiskers.
  settings.CatsWhiskersShow = 1;
  ASSERT_EQ(Draw(path), 1);
  EXPECT_EQ(InColour(Dim(kEnvelope, 66)).size(), 2u);
  const double radius = static_cast<PathModel *>(path->Models.Tail)->CalculatedSteering[0]->MinCenterLineRadius;
  const double width = path->SpineVehicle->OverallWidth;
  path->SpineVehicle->OverallWidth = 2.5 * radius * 1.001;
  ASSERT_EQ(Draw(path), 1);
  EXPECT_TRUE(InColour(Dim(kEnvelope, 66)).empty());
  path->SpineVehicle->OverallWidth = 2.5 * radius * 0.999;
  ASSERT_EQ(Draw(path), 1);
  EXPECT_EQ(InColour(Dim(kEnvelope, 66)).size(), 2u);
  path->SpineVehicle->OverallWidth = width;
}

// A stop in the middle of the whiskers ends the drawing with 0 and gives everything back.
TEST_F(Whiskers, StoppedDrawingCleansUp) {
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *path = Preview(t, kPlacements[2], {{0, 6}});
  SubReport_Header *body = EndWhiskersOnly(3);
  gGlobals->CurrentSettings.CatsWhiskersSectionStartShow = 1;  // and the section-start ones after them
  SubReportEnvelopes *e = SubReportEnvelopeDetails(body);
  ASSERT_EQ(Draw(path), 1);
  const size_t all = RecordedPrimitives().size();
  ASSERT_GT(InColour(Dim(kEnvelope, 66)).size(), 0u);
  ASSERT_GT(InColour(Dim(kErrored, 75)).size(), 0u);
  for (size_t stopAt = 1; stopAt <= all; stopAt += 2) {
    StopRecordingAfter() = int32_t(stopAt);
    context->Aborted = 0;
    const int32_t status = Draw(path);
    EXPECT_EQ(status, 0) << stopAt;
    EXPECT_EQ(body->Flags, 1u);
    EXPECT_EQ(e->EnvelopeAttributes.Attribute[0].Colour, kEnvelope);
    EXPECT_EQ(e->EnvelopeOffset1, 123);
    EXPECT_EQ(path->Busy, 0);
    EXPECT_EQ(context->CurrentObject, path);
    EXPECT_EQ(context->WhiskerFlag, 0);
  }
  StopRecordingAfter() = -1;
  context->Aborted = 0;
  // Called on a stopped context the whiskers draw nothing and answer 0.
  context->Aborted = 1;
  EXPECT_EQ(DrawSteeringWhiskers(context.get()), 0);
  context->Aborted = 0;
}

}  // namespace
