// Swept envelopes are the same in every drawing unit and place: a factory vehicle (rigid, semitrailer,
// drawbar) driven through a designer manoeuvre in metres, millimetres, feet and micrometres, turned and
// moved up to 10,000 km from the origin, gets fast and classic envelopes whose area, outline length and
// extents, read in metres in the frame of the path's start, agree with the metre drive at the origin
// heading east within a millionth (of the area, of the length, of the envelope's size). The figures are
// the test's own: the shoelace area and the edge lengths of the closed ring, and its bounding box.
#include "tests/rpt/EnvelopePathFixture.h"
#include "tests/check/UnitScaleDrive.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace unit_scale;

// Designer values: whole and half metres, zero steering, right-angle headings (the places), reverses.
const Manoeuvre kStraight{"straight 20 m", {{0, 20.0, 0.0}}};
const Manoeuvre kLeftThenRight{"half metres, left then right", {{0, 12.5, 0.4}, {0, 7.5, -0.4}}};
const Manoeuvre kFullLock{"full lock right, 15 m", {{0, 15.0, -0.6}}};
const Manoeuvre kTurnThenReverse{"forwards then reverse", {{0, 10.0, 0.3}, {1, 6.5, 0.0}}};
const Manoeuvre kStraightBack{"forwards then straight back", {{0, 10.0, 0.0}, {1, 5.0, 0.0}}};

// What a user reads of an envelope, in metres, in the frame of the path's start.
struct Figures {
  double area = 0.0, length = 0.0;
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  double Size() const { return std::hypot(x1 - x0, y1 - y0); }
};

// The ring's figures, its points brought into the start's frame first (far out, products of the plain
// coordinates would swamp the differences).
Figures Read(const std::vector<sPoint> &ring, const sPoint &start, double metre, double turn) {
  const double c = std::cos(turn), s = std::sin(turn);
  std::vector<sPoint> local;
  for (const sPoint &p : ring) {
    const double dx = (p.x - start.x) / metre, dy = (p.y - start.y) / metre;
    local.push_back(sPoint{c * dx + s * dy, -s * dx + c * dy, 0.0});
  }
  Figures f;
  for (size_t i = 0; i < local.size(); ++i) {
    const sPoint &a = local[i], &b = local[(i + 1) % local.size()];
    f.area += ((a.x - local[0].x) * (b.y - local[0].y) - (b.x - local[0].x) * (a.y - local[0].y)) / 2.0;
    f.length += std::hypot(b.x - a.x, b.y - a.y);
    f.x0 = std::min(f.x0, a.x), f.y0 = std::min(f.y0, a.y), f.x1 = std::max(f.x1, a.x), f.y1 = std::max(f.y1, a.y);
  }
  f.area = std::fabs(f.area);
  return f;
}

struct EnvelopeCase {
  const char *vehicle;
  const Manoeuvre *manoeuvre;
};

class UnitScaleEnvelope : public EnvelopePath, public testing::WithParamInterface<EnvelopeCase> {
 protected:
  void TearDown() override {
    Forget();
    EnvelopePath::TearDown();
  }
  void Forget() {
    ReleaseShapeOutline(&outlines);
    context->SubReport = context->EnvelopeSubReport = nullptr;
    if (own) DropPath(&own);
  }
  // The figures of every run's envelope (fast and classic, in full detail and thinned) of t driven
  // through m from the place in the unit; empty when the engine cannot drive or draw it.
  std::vector<Figures> Envelopes(const TestVehicle &t, const DrawingUnit &unit, const Spot &place, const Manoeuvre &m) {
    Forget();
    std::vector<Figures> out;
    if (CreatePath(1, 0, 1.0, 0, nullptr, &own) != 1 || !own) return out;
    // The drawing unit is set before the vehicle, whose sizes the path takes in it.
    own->HostData.DBUnitToDwgDistanceFactor = unit.perMetre * 1e-6;
    if (SetPathVehicle(own, t.library, t.vehicle) != 1) return out;
    const double metre = unit.perMetre;
    const sPoint start{place.x * metre, place.y * metre, 0.0};
    PathSection *first = Place(own, Placement{start, place.turn}, m.legs[0].steering);
    if (!unit_scale::DriveLegs(own, first, m, metre)) return out;
    report = AddEnvelopeReport(own);
    std::vector<ObjectMapEntry *> groups;
    for (int32_t shape : t.shapes) groups.push_back(t.Entry(shape)->Parent);
    groups.push_back(nullptr);
    if (GetShapeOutLine(own, context->SubReport, nullptr, 0, 0, 0, OUTLINE_PlanBody, 1, groups.data(), nullptr,
                        &outlines) != 1 || !outlines)
      return out;
    for (const auto &run : Runs(own))
      for (int32_t code : {0, 3})
        for (int32_t full : {1, 0}) {
          context->FullDetail = full;
          const std::vector<sPoint> ring = EnvelopeOf(own, run, 0, code);
          if (ring.size() < 3) return {};
          out.push_back(Read(ring, start, metre, place.turn));
        }
    return out;
  }

  PathHeader *own = nullptr;
};

TEST_P(UnitScaleEnvelope, EveryUnitAndPlaceSweepsTheSameEnvelope) {
  const std::string vehicle = GetParam().vehicle;
  const Manoeuvre &m = *GetParam().manoeuvre;
  const TestVehicle t = vehicle == "rigid truck" ? MakeRigidTruck()
                        : vehicle == "semitrailer" ? MakeTractorSemitrailer()
                                                   : MakeDrawbarCombination();
  SCOPED_TRACE(vehicle + ", " + m.name);
  const std::vector<Figures> reference = Envelopes(t, kUnits[0], kPlaces[0], m);
  ASSERT_FALSE(reference.empty());
  for (const DrawingUnit &unit : kUnits)
    for (const Spot &place : kPlaces) {
      SCOPED_TRACE(std::string(unit.name) + " at " + std::to_string(place.x) + ", " + std::to_string(place.y) +
                   " heading " + std::to_string(place.turn));
      const std::vector<Figures> got = Envelopes(t, unit, place, m);
      ASSERT_EQ(got.size(), reference.size());
      for (size_t k = 0; k < got.size(); ++k) {
        // Runs in order, each classic then fast, full detail then thinned.
        SCOPED_TRACE(std::string("run ") + std::to_string(k / 4) + ((k / 2) % 2 ? ", fast" : ", classic") +
                     (k % 2 ? ", thinned" : ", full detail"));
        const Figures &r = reference[k], &g = got[k];
        const double size = r.Size();
        EXPECT_NEAR(g.area, r.area, 1e-6 * r.area);
        EXPECT_NEAR(g.length, r.length, 1e-6 * r.length);
        EXPECT_NEAR(g.x0, r.x0, 1e-6 * size);
        EXPECT_NEAR(g.y0, r.y0, 1e-6 * size);
        EXPECT_NEAR(g.x1, r.x1, 1e-6 * size);
        EXPECT_NEAR(g.y1, r.y1, 1e-6 * size);
      }
    }
}

// One suite a case, each its own test entry.
INSTANTIATE_TEST_SUITE_P(RigidStraight, UnitScaleEnvelope, testing::Values(EnvelopeCase{"rigid truck", &kStraight}));
INSTANTIATE_TEST_SUITE_P(RigidLeftThenRight, UnitScaleEnvelope,
                         testing::Values(EnvelopeCase{"rigid truck", &kLeftThenRight}));
INSTANTIATE_TEST_SUITE_P(RigidFullLock, UnitScaleEnvelope, testing::Values(EnvelopeCase{"rigid truck", &kFullLock}));
INSTANTIATE_TEST_SUITE_P(DrawbarStraight, UnitScaleEnvelope, testing::Values(EnvelopeCase{"drawbar", &kStraight}));
INSTANTIATE_TEST_SUITE_P(DrawbarFullLock, UnitScaleEnvelope, testing::Values(EnvelopeCase{"drawbar", &kFullLock}));
INSTANTIATE_TEST_SUITE_P(DrawbarStraightBack, UnitScaleEnvelope,
                         testing::Values(EnvelopeCase{"drawbar", &kStraightBack}));

// The semitrailer: the corners and midpoints of its units' front and rear edges share a coordinate (ties
// of the body points' selection); driven straight, a track vertex lies abeam of the trailer's corner at
// the last step. The rigid truck's reverse after a turn lays track vertices on the line of a corner's
// move; the drawbar turns left then right.
INSTANTIATE_TEST_SUITE_P(SemitrailerLeftThenRight, UnitScaleEnvelope,
                         testing::Values(EnvelopeCase{"semitrailer", &kLeftThenRight}));
INSTANTIATE_TEST_SUITE_P(SemitrailerFullLock, UnitScaleEnvelope, testing::Values(EnvelopeCase{"semitrailer", &kFullLock}));
INSTANTIATE_TEST_SUITE_P(SemitrailerTurnThenReverse, UnitScaleEnvelope,
                         testing::Values(EnvelopeCase{"semitrailer", &kTurnThenReverse}));
INSTANTIATE_TEST_SUITE_P(SemitrailerStraight, UnitScaleEnvelope, testing::Values(EnvelopeCase{"semitrailer", &kStraight}));
INSTANTIATE_TEST_SUITE_P(RigidTurnThenReverse, UnitScaleEnvelope,
                         testing::Values(EnvelopeCase{"rigid truck", &kTurnThenReverse}));
INSTANTIATE_TEST_SUITE_P(DrawbarLeftThenRight, UnitScaleEnvelope,
                         testing::Values(EnvelopeCase{"drawbar", &kLeftThenRight}));

// The envelope's hatch and the hatches of its two offsets cover the insides of their rings: a road train
// reversed half a metre without steering, in every unit, facing west at the origin and turned far out,
// both builders in full detail and thinned, hatched along x (the body's sides along the lines at the
// origin). Every scan line across a ring is there and its segments add up to the ring's width along it,
// worked out here from the ring (a line along an edge of the ring holds the width just above or below).
class UnitScaleHatch : public EnvelopePath {
 protected:
  void TearDown() override {
    ReleaseShapeOutline(&outlines);
    context->SubReport = context->EnvelopeSubReport = nullptr;
    if (own) DropPath(&own);
    EnvelopePath::TearDown();
  }
  PathHeader *own = nullptr;
};

TEST_F(UnitScaleHatch, EveryScanLineCoversTheRingsInside) {
  struct Case {
    const char *vehicle;
    Manoeuvre manoeuvre;
  };
  const Case cases[] = {{"road train", {"R0.5@0", {{1, 0.5, 0.0}}}}};
  const Spot places[] = {{0.0, 0.0, kPi}, {-7.07e6, 7.07e6, -2.3}};
  const double spacing = 0.125;  // metres
  for (const Case &c : cases)
    for (const DrawingUnit &unit : kUnits)
      for (const Spot &place : places)
        {
          const int32_t angle = 0;  // along x
          SCOPED_TRACE(std::string(c.vehicle) + ", " + c.manoeuvre.name + " in " + unit.name + ", heading " +
                       std::to_string(place.turn) + ", hatch at " + std::to_string(angle));
          ReleaseShapeOutline(&outlines);
          context->SubReport = context->EnvelopeSubReport = nullptr;
          if (own) DropPath(&own);
          const TestVehicle t = std::string(c.vehicle) == "road train" ? MakeRoadTrain() : MakeTractorSemitrailer();
          ASSERT_EQ(CreatePath(1, 0, 1.0, 0, nullptr, &own), 1);
          own->HostData.DBUnitToDwgDistanceFactor = unit.perMetre * 1e-6;
          ASSERT_EQ(SetPathVehicle(own, t.library, t.vehicle), 1);
          const double metre = unit.perMetre;
          const sPoint start{place.x * metre, place.y * metre, 0.0};
          PathSection *first = Place(own, Placement{start, place.turn}, c.manoeuvre.legs[0].steering);
          ASSERT_TRUE(unit_scale::DriveLegs(own, first, c.manoeuvre, metre));
          report = AddEnvelopeReport(own);
          // The envelope and its two offsets (0.3 and 0.6 m out), each hatched.
          report->EnvelopeOffset1 = 300000;
          report->EnvelopeOffset2 = 600000;
          report->EnvelopeOffset1Attributes.ReportFlags = report->EnvelopeOffset2Attributes.ReportFlags = 1;
          report->EnvelopeFlags |= 8;
          report->EnvelopeOffset1Flags = report->EnvelopeOffset2Flags = 8;
          report->EnvelopeHatchAngle = report->EnvelopeOffset1HatchAngle = report->EnvelopeOffset2HatchAngle = angle;
          report->EnvelopeHatchSpacing = report->EnvelopeOffset1HatchSpacing = report->EnvelopeOffset2HatchSpacing =
              int32_t(spacing * 1e6);
          std::vector<ObjectMapEntry *> groups;
          for (int32_t shape : t.shapes) groups.push_back(t.Entry(shape)->Parent);
          groups.push_back(nullptr);
          ASSERT_EQ(GetShapeOutLine(own, context->SubReport, nullptr, 0, 0, 0, OUTLINE_PlanBody, 1, groups.data(),
                                    nullptr, &outlines), 1);
          // The hatch frame: turned by the hatch's angle in the world, its lines along x, in metres from the start.
          const double a = angle * kPi / 180000.0, ca = std::cos(a), sa = std::sin(a);
          auto frame = [&](const sPoint &p) {
            const double dx = (p.x - start.x) / metre, dy = (p.y - start.y) / metre;
            return std::pair<double, double>{ca * dx + sa * dy, -sa * dx + ca * dy};
          };
          for (const auto &run : Runs(own))
            for (int32_t code : {0, 3})
              for (int32_t full : {1, 0}) {
              SCOPED_TRACE(std::string(code ? "fast" : "classic") + (full ? ", full detail" : ", thinned"));
              context->FullDetail = full;
              ASSERT_GE(EnvelopeOf(own, run, 0, code).size(), 3u);
              for (uint32_t kind : {0u, 1u, 2u}) {
              SCOPED_TRACE(kind);
              const CachedEnvelopeLine *line = Line(report, kind, 0), *hatch = Line(report, kind, 1);
              ASSERT_NE(line, nullptr);
              ASSERT_NE(hatch, nullptr);
              const std::vector<sPoint> ring = LinePoints(line->Line);
              ASSERT_GE(ring.size(), 3u);
              std::vector<std::pair<double, double>> r;
              double y0 = 1e300, y1 = -1e300;
              for (const sPoint &p : ring) {
                r.push_back(frame(p));
                y0 = std::min(y0, r.back().second), y1 = std::max(y1, r.back().second);
              }
              auto width = [&](double y) {
                std::vector<double> xs;
                for (size_t i = 0; i < r.size(); ++i) {
                  const auto [xa, ya] = r[i];
                  const auto [xb, yb] = r[(i + 1) % r.size()];
                  if ((ya <= y) != (yb <= y)) xs.push_back(xa + (xb - xa) * (y - ya) / (yb - ya));
                }
                std::sort(xs.begin(), xs.end());
                double w = 0.0;
                for (size_t i = 0; i + 1 < xs.size(); i += 2) w += xs[i + 1] - xs[i];
                return w;
              };
              // The segments filed by their line: lines lie whole spacings apart.
              const std::vector<sPoint> h = LinePoints(hatch->Line);
              ASSERT_GE(h.size(), 2u);
              const double base = frame(h[0]).second;
              std::vector<double> got;
              int32_t low = 0;
              for (size_t i = 0; i + 1 < h.size(); i += 2) {
                const auto [ax, ay] = frame(h[i]);
                const auto [bx, by] = frame(h[i + 1]);
                const double k = std::round((ay - base) / spacing);
                EXPECT_NEAR(ay, base + k * spacing, 1e-6);
                EXPECT_NEAR(by, ay, 1e-6);
                if (got.empty()) low = int32_t(std::floor((y0 - base) / spacing)) - 1, got.assign(size_t(int32_t(std::ceil((y1 - base) / spacing)) - low + 2), 0.0);
                const int32_t at = int32_t(k) - low;
                ASSERT_GE(at, 0);
                ASSERT_LT(at, int32_t(got.size()));
                got[size_t(at)] += std::fabs(bx - ax);
              }
              for (size_t i = 0; i < got.size(); ++i) {
                const double y = base + double(int32_t(i) + low) * spacing;
                const double below = width(y - 1e-7), above = width(y + 1e-7);
                EXPECT_GE(got[i], std::min(below, above) - 1e-5) << "line at " << y;
                EXPECT_LE(got[i], std::max(below, above) + 1e-5) << "line at " << y;
              }
              }
            }
        }
}

}  // namespace

