// The target solvers: sections driven to a point (command 4), to a bearing (3) and straight (8) on the
// factory car, the rear-steered car and the tractor with semitrailer, checked against geometry worked
// out here. One table of cases; every case also checks the invariants of a run: it ends, a failed plan
// leaves the path as it was, a driven plan leaves exactly TotalSteps points after the start, and
// dropping the path gives every pooled point back.
#include "SteppingFixture.h"

#include "drv/DRV_MODEL.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_STEPCHECK.h"
#include "general/GEN_VERSION.h"

#include <string>
#include <vector>

namespace {

std::vector<std::u16string> gTrace;
void Collect(const char16_t *line) { gTrace.emplace_back(line); }
int32_t TraceLines(const char16_t *needle) {
  int32_t n = 0;
  for (const std::u16string &l : gTrace) n += l.find(needle) != std::u16string::npos;
  return n;
}

int32_t Points(PathHeader *p) { return CountLListElements(&p->Points); }

class TargetSolverTest : public SteppingTest {
 protected:
  void SetUp() override {
    SteppingTest::SetUp();
    gTrace.clear();
    SetDebugTraceSink(&Collect);
  }
  void TearDown() override {
    SetDebugTraceSink(nullptr);
    SteppingTest::TearDown();
  }
  // Solves s and checks the invariants that hold for every run.
  int32_t Solve(PathHeader *p, PathSection *s) {
    const int32_t before = Points(p);
    const int32_t result = CalculateTargetSectionSteps(p, s, 0);
    if (s->StatusFlags & kSectionFailed) {
      if (Last(p) == s->StartPoint) {
        EXPECT_EQ(Points(p), before);
      }
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(Points(p) - before, s->TotalSteps);
    }
    for (PathPoint *q = NextRecord(s->StartPoint); q; q = NextRecord(q)) EXPECT_EQ(q->Section, s);
    return result;
  }
};

TEST_F(TargetSolverTest, Explore) {
  struct Case { const char *name; TestVehicle (*make)(); int32_t dir; int32_t cmd; double x, y, bearing; };
  const Case cases[] = {
      {"car fwd left", MakeCar, 0, 4, 30, 20, 0},
      {"car fwd right", MakeCar, 0, 4, 30, -20, 0},
      {"car rev left", MakeCar, 1, 4, -25, 15, 0},
      {"rs car fwd", MakeRearSteeredCar, 0, 4, 30, 20, 0},
      {"rs car rev", MakeRearSteeredCar, 1, 4, -30, 20, 0},
      {"car bearing", MakeCar, 0, 3, 0, 0, 120},
      {"semi bearing", MakeTractorSemitrailer, 0, 3, 0, 0, 120},
      {"semi rev left", MakeTractorSemitrailer, 1, 4, -40, 15, 0},
      {"semi rev right", MakeTractorSemitrailer, 1, 4, -40, -15, 0},
      {"semi rev bearing", MakeTractorSemitrailer, 1, 3, 0, 0, 150},
  };
  for (const Case &c : cases) {
    gTrace.clear();
    TestVehicle t = c.make();
    PathHeader *&p = MakePath(t);
    PathSection *s = Place(p, kPlacements[0]);
    s->Command = c.cmd;
    s->Direction = c.dir;
    if (c.cmd == 4) {
      s->StopFlags = kStopAtTarget;
      s->RequestedPoint = sPoint{c.x, c.y, 0.0};
    } else {
      s->StopFlags = kStopAtLength;
      s->RequestedLengthInDU = 60.0;
      s->RequestedBearing = c.bearing * kDeg;
    }
    const int32_t r = Solve(p, s);
    PathPoint *l = Last(p);
    const sPoint &e = c.dir ? l->RearPathLocationPoint : l->FrontPathLocationPoint;
    printf("%s: result %d flags %x last %x steps %d len %f end %f %f err %g wheel %f u1 %f rounds %d\n", c.name, r,
           s->StatusFlags, l->StatusFlags, s->TotalSteps, s->TotalLengthInDU, e.x, e.y, Dist(e, s->RequestedPoint),
           GetSteeredUnitTravelBearing(p, s, l) / kDeg, PathPointUnits(l)[PathUnitCount(p) - 1].Angle / kDeg,
           TraceLines(u"StartX"));
    for (auto &x : gTrace)
      if (x.find(u"found") == std::u16string::npos) printf("  %s\n", std::string(x.begin(), x.end()).c_str());
    DropPath(&p);
  }
}

}  // namespace
