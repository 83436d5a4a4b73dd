// Fastest paths of whole roundabouts calculated through the pipeline (which movements are built, every
// path inside its corridor, the speed of its smallest radius, the warnings of a start or end beyond the
// blend point, the mirrored layout), the offsets clamped to the room available, and the radii of one
// movement by its turn. Layouts are turned, moved far from the origin, pointed due west, mirrored with
// left-hand traffic and drawn at two drawing-unit factors; the corridor test is written here, not taken
// from the module.
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"

#include "db/DB_WarningSymbols.h"
#include "dwg/DWG_DWGENTS.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_CurveFitter.h"
#include "jtn/JTN_FastestPath.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

// The side of p against the nearest segment of the line (its own brute-force search): +1 left of the
// line's direction, -1 right, 0 on it.
int SideOfNearestSegment(const sPLine &line, const sPoint &p, double *distance) {
  double best = -1.0;
  int side = 0;
  for (const sPLineVertex *v = line.GetFirstVertex(); v && v->Next; v = v->Next) {
    const sPoint &a = v->Point, &b = v->Next->Point;
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    if (l2 == 0.0) continue;
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0);
    const double fx = a.x + t * dx - p.x, fy = a.y + t * dy - p.y, d = std::hypot(fx, fy);
    if (best < 0.0 || d < best) {
      best = d;
      const double cross = dx * (p.y - a.y) - dy * (p.x - a.x);
      side = cross > 0.0 ? 1 : cross < 0.0 ? -1 : 0;
    }
  }
  if (distance) *distance = best;
  return side;
}

}  // namespace

class FastestPathTest : public StandardsTest {
 protected:
  Junction *Build(const std::vector<double> &bearings, const LayoutTransform &t, double factor,
                  const std::vector<uint32_t> &flags = {}) {
    RoundaboutPlan plan;
    plan.bearings = bearings;
    plan.factor = factor;
    Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, plan, t, flags);
    EXPECT_NE(j, nullptr);
    if (!j) return nullptr;
    PrepareRoundaboutCalculation(j);
    for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a)) {
      const double d = R(j)->InscribedCircleRadius() + plan.blendDistance * 1e6 * factor;
      const sPoint blend{j->Location.x + d * std::cos(a->RotationAngle), j->Location.y + d * std::sin(a->RotationAngle), 0.0};
      AdjustJunctionArmBlendPoint(j, a, &blend);
    }
    const double m = 1e6 * factor;
    j->VehiclePathSettings = JunctionVehiclePathSettings{20.0 * m, 20.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 20.0 * m, 0};
    j->FastestLineFixedData.Tension = 0.35;
    return j;
  }
  static JunctionRoundabout *R(Junction *j) { return static_cast<JunctionRoundabout *>(j); }
  static std::vector<const JunctionFastestLine *> Lines(Junction *j) {
    std::vector<const JunctionFastestLine *> out;
    for (const JunctionFastestLine &line : j->FastestLine)
      if (line.Path.GetFirstVertex()) out.push_back(&line);
    return out;
  }
  static int32_t ArmIndexOfSlot(Junction *j, int32_t slot) { return j->ArmTable[slot].Arm->ArmIndex; }
  // The movements (entry and exit arm indices) given a fastest line or refused, with a warning naming
  // both arms, for a path that would leave its corridor; each at most once.
  static std::multiset<std::pair<int32_t, int32_t>> Movements(Junction *j) {
    std::multiset<std::pair<int32_t, int32_t>> out;
    for (const JunctionFastestLine *line : Lines(j)) out.insert({ArmIndexOfSlot(j, line->EntryArm), ArmIndexOfSlot(j, line->ExitArm)});
    for (auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); w; w = NextRecord(w))
      if (w->TestID == kWarningFastestLineOutside) out.insert({w->CustomID1, w->CustomID2});
    for (const auto &movement : out) EXPECT_EQ(out.count(movement), 1u) << movement.first << " -> " << movement.second;
    return out;
  }
};

TEST_F(FastestPathTest, EveryMovementOfARoundaboutIsFittedInsideItsCorridor) {
  const std::vector<double> bearings{0.3, 1.9, 3.3, 4.8};
  struct Case {
    const char *name;
    LayoutTransform t;
    double factor;
  } cases[] = {{"plain", {}, 1.0},
               {"far, turned", {0.7, {4e11, -2.5e11, 0.0}, false}, 1.0},
               {"due west", {GEN_PI - 0.3, {-3e9, 1e9, 0.0}, false}, 1.0},
               {"mirrored, left-hand traffic", {1.1, {2e9, 2e9, 0.0}, true}, 1.0},
               {"millimetre drawing", {0.2, {1e6, 0.0, 0.0}, false}, 1e-3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Junction *j = Build(bearings, c.t, c.factor);
    ASSERT_NE(j, nullptr);
    ASSERT_EQ(RecalculateJunction(j, 0), 1);
    const auto lines = Lines(j);
    EXPECT_EQ(lines.size(), 12u) << "four arms: every ordered pair of different arms";
    std::set<std::pair<int32_t, int32_t>> pairs;
    const double u = c.factor, metre = 1e6 * u;
    const double s = j->HostData.DrivingConvention == kDriveLeftHand ? -1.0 : 1.0;
    for (const JunctionFastestLine *line : lines) {
      EXPECT_NE(line->EntryArm, line->ExitArm);
      EXPECT_TRUE(pairs.insert({line->EntryArm, line->ExitArm}).second) << "each movement once";
      EXPECT_GT(line->MinRadius, 5.0 * metre);
      EXPECT_LT(line->MinRadius, 200.0 * metre);
      EXPECT_DOUBLE_EQ(line->MaxSpeed, CalcSpeedFromRadius(line->MinRadius / u / 1e6, 0.0) * 1e-6);
      // The path's smallest circle passes through its point: centre and point lie the radius apart.
      EXPECT_NEAR(Distance2D(&line->MinRadiusPoint, &line->MinRadiusCentre), line->MinRadius, 1e-6 * line->MinRadius);
      JunctionArm *entry = j->ArmTable[line->EntryArm].Arm, *exit = j->ArmTable[line->ExitArm].Arm;
      const double step = 5.0 * GetArmCurbWidth(j, entry);
      DwgEntityPLine *inner = BuildFastestPathInnerLine(j, entry, exit, step);
      DwgEntityPLine *outer = BuildFastestPathOuterLine(j, entry, exit, step);
      ASSERT_NE(inner, nullptr);
      ASSERT_NE(outer, nullptr);
      // Away from the lead-in and lead-out (which follow the inner line's extensions beyond its ends),
      // every vertex lies left of the outer line and right of the inner one (mirrored for left-hand
      // traffic). The curve passes its anchors only 0.5 units beyond the boundary vertices, so between
      // them it may cut a boundary by a few centimetres; it never reaches the island itself.
      const double lead = 6.0 * metre;
      int tested = 0;
      for (const sPLineVertex *v = line->Path.GetFirstVertex(); v; v = v->Next) {
        if (Distance2D(&v->Point, &line->Path.GetFirstVertex()->Point) < lead ||
            Distance2D(&v->Point, &line->Path.GetLastVertex()->Point) < lead)
          continue;
        double dOuter = 0.0, dInner = 0.0;
        const int sideOuter = SideOfNearestSegment(outer->PLine, v->Point, &dOuter);
        const int sideInner = SideOfNearestSegment(inner->PLine, v->Point, &dInner);
        if (dOuter > 0.1 * metre) {
          EXPECT_EQ(sideOuter, int(s)) << "vertex outside the outer line";
        }
        EXPECT_GT(Distance2D(&v->Point, &j->Location), R(j)->CentreIslandDiameter / 2.0) << "on the island";
        if (dInner > 0.1 * metre) {
          EXPECT_EQ(sideInner, -int(s)) << "vertex across the inner line by " << dInner / metre << " m at " << v->Point.x / metre << "," << v->Point.y / metre << " movement " << line->EntryArm << "->" << line->ExitArm;
        }
        ++tested;
      }
      EXPECT_GT(tested, 100);
      DropDwgEntity(&outer->Entity);
      DropDwgEntity(&inner->Entity);
    }
  }
}

TEST_F(FastestPathTest, TheMirroredLayoutGivesTheMirroredPaths) {
  const std::vector<double> bearings{0.3, 1.9, 3.3};
  Junction *right = Build(bearings, {0.0, {0.0, 0.0, 0.0}, false}, 1.0);
  Junction *left = Build(bearings, {0.0, {0.0, 0.0, 0.0}, true}, 1.0);
  ASSERT_NE(right, nullptr);
  ASSERT_NE(left, nullptr);
  ASSERT_EQ(RecalculateJunction(right, 0), 1);
  ASSERT_EQ(RecalculateJunction(left, 0), 1);
  std::map<std::pair<int32_t, int32_t>, const JunctionFastestLine *> byArms;
  for (const JunctionFastestLine *line : Lines(left))
    byArms[{ArmIndexOfSlot(left, line->EntryArm), ArmIndexOfSlot(left, line->ExitArm)}] = line;
  const auto lines = Lines(right);
  ASSERT_EQ(lines.size(), 6u);
  for (const JunctionFastestLine *line : lines) {
    const auto found = byArms.find({ArmIndexOfSlot(right, line->EntryArm), ArmIndexOfSlot(right, line->ExitArm)});
    ASSERT_NE(found, byArms.end());
    const JunctionFastestLine *mirror = found->second;
    // The island arcs are stepped from each tangent point in the travel direction and the anchors fall on
    // the vertices so made, so the two layouts' paths are not point for point mirrors: each mirrored
    // vertex lies within 0.3 m of the other path, and the smallest radii agree within 2 %.
    EXPECT_NEAR(mirror->MinRadius, line->MinRadius, 0.02 * line->MinRadius);
    sPLine mirrored;
    for (const sPLineVertex *a = line->Path.GetFirstVertex(); a; a = a->Next) {
      const sPoint p{a->Point.x, -a->Point.y, 0.0};
      mirrored.Add(&p, 0.0, 0, 0, nullptr);
    }
    double worst = 0.0;
    for (const sPLineVertex *b = mirror->Path.GetFirstVertex(); b; b = b->Next) {
      double d = 0.0;
      SideOfNearestSegment(mirrored, b->Point, &d);
      worst = std::max(worst, d);
    }
    EXPECT_LT(worst, 0.3e6);
    mirrored.Drop();
  }
}

TEST_F(FastestPathTest, ArmsWithoutEntryOrExitServeOnlyTheOtherWay) {
  // Arm 2 has no entry (bit 10), arm 3 no exit (bit 13).
  Junction *j = Build({0.3, 1.9, 3.3, 4.8}, {}, 1.0, {0, 0x400, 0x2000, 0});
  ASSERT_NE(j, nullptr);
  ASSERT_EQ(RecalculateJunction(j, 0), 1);
  int fromTwo = 0, toTwo = 0, fromThree = 0, toThree = 0;
  const auto movements = Movements(j);
  for (const auto &[entry, exit] : movements)
    fromTwo += entry == 2, toTwo += exit == 2, fromThree += entry == 3, toThree += exit == 3;
  EXPECT_EQ(fromTwo, 0);
  EXPECT_EQ(toTwo, 3) << "arms 1, 3 and 4 still leave by arm 2";
  EXPECT_EQ(fromThree, 3) << "arm 3 still enters";
  EXPECT_EQ(toThree, 0);
  EXPECT_EQ(movements.size(), 7u) << "entries 1, 3, 4 times exits 1, 2, 4, without the U-turns 1 and 4";
}

TEST_F(FastestPathTest, AStartOrEndBeyondTheBlendPointWarnsOncePerArm) {
  for (const bool start : {true, false}) {
    Junction *j = Build({0.3, 1.9, 3.3}, {0.4, {7e9, -7e9, 0.0}, false}, 1.0);
    ASSERT_NE(j, nullptr);
    (start ? j->VehiclePathSettings.StartDistanceFromIntersect : j->VehiclePathSettings.EndDistanceFromIntersect) = 500e6;
    ASSERT_EQ(RecalculateJunction(j, 0), 1);
    EXPECT_TRUE(Lines(j).empty());
    int warnings = 0;
    std::set<int32_t> arms;
    for (auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); w; w = NextRecord(w)) {
      if (w->TestID != (start ? 88 : 89)) continue;
      ++warnings;
      arms.insert(w->CustomID1);
      JunctionArm *arm = FindJunctionArmByIndex(j, w->CustomID1, true);
      ASSERT_NE(arm, nullptr);
      EXPECT_EQ(w->Location.x, arm->BlendPoint.x);
      EXPECT_EQ(w->Location.y, arm->BlendPoint.y);
    }
    EXPECT_EQ(warnings, 3) << "once per arm, not once per movement";
    EXPECT_EQ(arms.size(), 3u);
  }
}

TEST_F(FastestPathTest, OffsetsAreCutToTheRoomAvailable) {
  Junction *j = Build({0.3, 1.9, 3.3}, {}, 1.0);
  ASSERT_NE(j, nullptr);
  ASSERT_EQ(RecalculateJunction(j, 0), 1);
  JunctionArm *arm = j->ArmTable[0].Arm;
  const double m = 1e6;
  // Lane 3.5 m; the island vertex and nearest outer vertex are at least that far apart on this layout.
  const double lane = std::min(3.5 * m, Distance2D(&arm->EntryIntersect.IslandVertex->Point, &arm->EntryIntersect.NearestOuterVertex->Point));
  struct Case {
    double start, entry, wantStart, wantEntry;
  } cases[] = {{1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m},
               {3.0 * m, 1.0 * m, 0.85 * lane - 1.0 * m, 1.0 * m},  // the larger one gives way
               {1.0 * m, 3.0 * m, 1.0 * m, 0.85 * lane - 1.0 * m},
               {2.0 * m, 2.0 * m, 0.85 * lane - 2.0 * m, 2.0 * m},  // equal: the start offset
               {9.0 * m, 9.0 * m, 0.0, 0.85 * lane},                  // both cut to 85 %, then the start to 0
               {-1.0 * m, 1.0 * m, 0.0, 1.0 * m}};                    // negative: 0
  for (const Case &c : cases) {
    j->VehiclePathSettings.StartOffset = c.start;
    j->VehiclePathSettings.EntryOffset = c.entry;
    FastestPathOffsets o{};
    GetFastestPathOffsets(j, arm, nullptr, &o);
    EXPECT_NEAR(o.StartOffset, c.wantStart, 1e-6) << c.start << " " << c.entry;
    EXPECT_NEAR(o.EntryOffset, c.wantEntry, 1e-6) << c.start << " " << c.entry;
  }
  // The island offset: at most 0.85 of the circulatory room, less when the entry offset leaves none.
  const double room = R(j)->InscribedCircleRadius() + j->CurbOffset - R(j)->CentreIslandDiameter / 2.0;
  struct Island {
    double asked, entry, want;
  } islands[] = {{100.0 * m, 1.0 * m, 0.85 * room},            // capped at 85 % of the room
                 {100.0 * m, 2.0 * m, 0.85 * room - 2.0 * m},  // the entry offset leaves less
                 {0.5 * room, 1.0 * m, 0.5 * room},
                 {100.0 * m, room, 0.0}};                       // no room left at all
  for (const Island &c : islands) {
    j->VehiclePathSettings.EntryOffset = j->VehiclePathSettings.ExitOffset = c.entry;
    j->VehiclePathSettings.IslandOffset = c.asked;
    FastestPathOffsets o{};
    GetFastestPathOffsets(j, nullptr, nullptr, &o);
    EXPECT_NEAR(o.IslandOffset, c.want, 1e-6) << c.asked << " " << c.entry;
  }
}

// ---- Radii of one movement --------------------------------------------------------------------------------

class MovementRadiiTest : public JunctionTest {};

TEST_F(MovementRadiiTest, TheTurnDecidesWhichRadiiAreMeasured) {
  struct Case {
    double turnDegrees;
    std::vector<int> slots;
  } cases[] = {{100.0, {1, 3, 5}}, {45.0, {}}, {30.0, {}}, {180.0, {1, 2, 3}}, {250.0, {1, 3, 4}}, {135.0, {1, 3, 5}}};
  const sPoint origins[] = {{0.0, 0.0, 0.0}, {-8e10, 3e9, 0.0}, {5e8, 5e8, 0.0}};
  for (const sPoint &origin : origins) {
    for (const Case &c : cases) {
      RoundaboutPlan plan;
      plan.centre = origin;
      plan.bearings = {0.0, 1.0};
      JunctionRoundabout *r = NewRoundabout(plan);
      JunctionArm *entry = r->ArmTable[0].Arm, *exit = r->ArmTable[1].Arm;
      entry->RotationAngle = 0.2;
      exit->RotationAngle = 0.2 + c.turnDegrees * GEN_PI / 180.0;
      double turn = 0.0;
      CalcArmTurnAngle(r, entry, exit, &turn);
      ASSERT_NEAR(turn * 180.0 / GEN_PI, c.turnDegrees, 1e-9);
      // The path: a circle of radius 30 m about a point, anticlockwise from 0 to 300 degrees; the entry
      // reference line is radial at 60 degrees, the exit one radial at 200.
      const double radius = 30e6, L = 10e6;
      const sPoint centre{origin.x + 7e6, origin.y - 3e6, 0.0};
      auto at = [&](double degrees, double d) {
        const double a = degrees * GEN_PI / 180.0;
        return sPoint{centre.x + d * std::cos(a), centre.y + d * std::sin(a), 0.0};
      };
      entry->EntryIntersect.IslandIntersect = at(60.0, 27e6);
      entry->EntryIntersect.IslandCentre = at(60.0, 33e6);
      exit->ExitIntersect.IslandIntersect = at(200.0, 33e6);
      exit->ExitIntersect.IslandCentre = at(200.0, 27e6);
      JunctionFastestLine &line = r->FastestLine[0];
      line.EntryArm = 0;
      line.ExitArm = 1;
      for (int k = 0; k <= 3000; ++k) {
        const sPoint p = at(0.1 * k, radius);
        line.Path.Add(&p, 0.0, 0, 0, nullptr);
      }
      JunctionPathRadius slots[kJunctionPathRadii] = {};
      for (JunctionPathRadius &slot : slots) slot.Active = 1;
      slots[3].Radius = 99.0;  // a stale value of a slot that is not found is cleared
      const bool any = CalcMovementPathRadii(r, &line, L, slots);
      EXPECT_EQ(any, !c.slots.empty()) << c.turnDegrees;
      for (int k = 1; k <= 5; ++k) {
        const bool want = std::find(c.slots.begin(), c.slots.end(), k) != c.slots.end();
        EXPECT_EQ(slots[k].Active != 0, want) << c.turnDegrees << " slot " << k;
        if (!want) {
          EXPECT_EQ(slots[k].Radius, 0.0);
          continue;
        }
        // Three points of one circle give its radius; the marker lies L from the centre towards the point.
        // (The path is a polygon of 0.1-degree chords: within a few millionths.)
        EXPECT_NEAR(slots[k].Radius, radius, 1e-4 * radius);
        EXPECT_NEAR(Distance2D(&slots[k].Centre, &centre), 0.0, 1e-4 * radius);
        EXPECT_NEAR(Distance2D(&slots[k].DisplayCentre, &slots[k].Centre), L, 1e-6 * L);
        const double bearing = std::atan2(slots[k].Point.y - slots[k].Centre.y, slots[k].Point.x - slots[k].Centre.x);
        const double marker = std::atan2(slots[k].DisplayCentre.y - slots[k].Centre.y, slots[k].DisplayCentre.x - slots[k].Centre.x);
        EXPECT_NEAR(std::remainder(bearing - marker, 2.0 * GEN_PI), 0.0, 1e-9);
        EXPECT_NEAR(slots[k].Speed, ConvertRadiusToDisplaySpeed(r, slots[k].Radius), 1e-9);
        // The stretch of each radius: entry before 60 degrees, exit after 200, between for 2 and 4.
        const double where = std::fmod(std::atan2(slots[k].Point.y - centre.y, slots[k].Point.x - centre.x) * 180.0 / GEN_PI + 360.0, 360.0);
        if (k == 1) {
          EXPECT_LT(where, 61.0);
        }
        if (k == 3) {
          EXPECT_GT(where, 199.0);
        }
        if (k == 2 || k == 4) {
          EXPECT_GT(where, 59.0);
          EXPECT_LT(where, 201.0);
        }
      }
      line.Path.Drop();
      DropRoundabout(r);
    }
  }
}

TEST(ExtendSegment, BothEndsGrowByOneAndAHalfLengths) {
  const sPoint cases[][2] = {{{0, 0, 0}, {2, 0, 0}}, {{-1e9, 5e8, 1.0}, {-1e9 - 3.0, 5e8 + 4.0, 3.0}}};
  for (const auto &segment : cases) {
    sPoint out[2];
    ExtendSegmentBothEnds(segment, out);
    const double dx = segment[1].x - segment[0].x, dy = segment[1].y - segment[0].y;
    EXPECT_NEAR(out[0].x, segment[0].x - 1.5 * dx, 1e-6);
    EXPECT_NEAR(out[0].y, segment[0].y - 1.5 * dy, 1e-6);
    EXPECT_NEAR(out[1].x, segment[1].x + 1.5 * dx, 1e-6);
    EXPECT_NEAR(out[1].y, segment[1].y + 1.5 * dy, 1e-6);
  }
}

// Seven arms make 42 movements, more than the junction's 32 fastest lines: the lines stop at 32 and the
// junction says so, once, at its centre; six arms (30 movements, each given a line or refused with its
// own warning) need no such word.
TEST_F(FastestPathTest, MovementsBeyondThe32FastestLinesAreReported) {
  for (const int arms : {7, 6}) {
    std::vector<double> bearings;
    for (int k = 0; k < arms; ++k) bearings.push_back(0.2 + k * GEN_TWO_PI / arms);
    Junction *j = Build(bearings, {0.7, {3e9, 2e9, 0.0}, false}, 1.0);
    ASSERT_NE(j, nullptr);
    ASSERT_EQ(RecalculateJunction(j, 0), 1);
    int warnings = 0;
    for (auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); w; w = NextRecord(w)) {
      if (w->TestID != 364) continue;
      ++warnings;
      EXPECT_EQ(w->Location.x, j->Location.x);
      EXPECT_EQ(w->Location.y, j->Location.y);
    }
    SCOPED_TRACE(arms);
    if (arms == 7) {
      EXPECT_EQ(Lines(j).size(), 32u);
      EXPECT_EQ(warnings, 1);
    } else {
      EXPECT_EQ(Movements(j).size(), 30u);
      EXPECT_EQ(warnings, 0);
    }
  }
}

// A pass during a drag fits again only the movements whose constraint lines the move changed and keeps
// the others' fits: its fastest lines (arms, paths, radii, speeds and refused movements) are those of a
// full recalculation of the same layout to the last bit, with one arm's kerb radii moved between passes,
// moved back, and with the fastest-path offsets changed.
TEST_F(FastestPathTest, ADragPassGivesTheFastestLinesOfAFullRecalculation) {
  Junction *j = Build({0.3, 1.9, 3.3, 4.8}, {0.4, {3e9, -2e9, 0.0}, false}, 1e-3);
  ASSERT_NE(j, nullptr);
  const double m = 1e3;
  auto snapshot = [j] {
    std::vector<double> r;
    for (const JunctionFastestLine &line : j->FastestLine) {
      if (!line.Path.GetFirstVertex()) continue;
      r.insert(r.end(), {double(line.EntryArm), double(line.ExitArm), line.MinRadius, line.MaxSpeed, line.MinRadiusPoint.x,
                         line.MinRadiusPoint.y, line.MinRadiusCentre.x, line.MinRadiusCentre.y});
      for (const sPLineVertex *v = line.Path.GetFirstVertex(); v; v = v->Next) r.insert(r.end(), {v->Point.x, v->Point.y, v->Bulge});
    }
    for (auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); w; w = NextRecord(w))
      if (w->TestID == kWarningFastestLineOutside) r.insert(r.end(), {-1.0, double(w->CustomID1), double(w->CustomID2)});
    return r;
  };
  auto pass = [&](bool drag) {
    j->HostData.EditedInDrag = drag ? 1 : 0;
    j->CalculationState = 0;
    for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a)) a->CalculationFlags = 0;
    EXPECT_EQ(RecalculateJunction(j, 0), 1);
    j->HostData.EditedInDrag = 0;
    return snapshot();
  };
  JunctionArm *moved = static_cast<JunctionArm *>(j->JunctionArms.Head);
  const double entryRadius = moved->EntryLineRadius, exitRadius = moved->ExitLineRadius;
  const std::vector<double> before = pass(false);
  EXPECT_FALSE(before.empty());
  struct Step {
    const char *name;
    std::function<void()> change;
  } steps[] = {
      {"unchanged", [] {}},
      {"one arm's kerb radii moved", [&] { moved->EntryLineRadius = 26.0 * m, moved->ExitLineRadius = 34.0 * m; }},
      {"moved back", [&] { moved->EntryLineRadius = entryRadius, moved->ExitLineRadius = exitRadius; }},
      {"offsets changed", [&] { j->VehiclePathSettings.EntryOffset = j->VehiclePathSettings.ExitOffset = 1.6 * m; }},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    const std::vector<double> dragged = pass(true), full = pass(false);
    ASSERT_EQ(dragged.size(), full.size());
    EXPECT_EQ(std::memcmp(dragged.data(), full.data(), full.size() * sizeof(double)), 0);
  }
  DropJunction(&j);
}

// The fits a pass keeps belong to its junction: a copy made for a drag starts with a copy of its
// original's, and its drag pass, after the original is gone, gives the fastest lines of its own full
// recalculation to the last bit.
TEST_F(FastestPathTest, ADragCopyKeepsItsOwnFitsAfterTheOriginalIsGone) {
  Junction *j = Build({0.3, 1.9, 3.3, 4.8}, {0.4, {3e9, -2e9, 0.0}, false}, 1e-3);
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(RecalculateJunction(j, 0), 1);
  ASSERT_NE(j->FitMemo, nullptr);
  Junction *copy = nullptr;
  ASSERT_EQ(CreateJunction(0, Key(1), &copy, j->Type, nullptr), 1);
  ASSERT_EQ(CloneJunction(copy, j, nullptr, nullptr, 0), 1);
  EXPECT_NE(copy->FitMemo, nullptr);
  EXPECT_NE(copy->FitMemo, j->FitMemo);
  DropJunction(&j);
  auto pass = [copy](bool drag) {
    copy->HostData.EditedInDrag = drag ? 1 : 0;
    copy->CalculationState = 0;
    for (auto *a = static_cast<JunctionArm *>(copy->JunctionArms.Head); a; a = NextRecord(a)) a->CalculationFlags = 0;
    EXPECT_EQ(RecalculateJunction(copy, 0), 1);
    copy->HostData.EditedInDrag = 0;
    std::vector<double> r;
    for (const JunctionFastestLine *line : Lines(copy)) {
      r.insert(r.end(), {double(line->EntryArm), double(line->ExitArm), line->MinRadius, line->MaxSpeed});
      for (const sPLineVertex *v = line->Path.GetFirstVertex(); v; v = v->Next) r.insert(r.end(), {v->Point.x, v->Point.y});
    }
    return r;
  };
  const std::vector<double> dragged = pass(true), full = pass(false);
  EXPECT_FALSE(full.empty());
  ASSERT_EQ(dragged.size(), full.size());
  EXPECT_EQ(std::memcmp(dragged.data(), full.data(), full.size() * sizeof(double)), 0);
  DropJunction(&copy);
}

// Four radial arms round a 38 m inscribed circle, drawn in metres as laid out (the arms along the axes),
// turned by -48.2 degrees and moved, and in millimetres, micrometres and feet: every movement's smallest
// radius and its entry arm's path radii are the same within a millionth. With the arms along the axes
// the fitter's chords and boundary pieces run along an axis, where a crossing found by a box test with a
// fixed margin is missed in a metre drawing (whose coordinates are large); the through movements then
// gave 16.36 m one way and 16.63 m the other, and 16.76 m in millimetres.
TEST_F(FastestPathTest, RadiiOfFourAxisArmsAreTheSameTurnedAndInEveryUnit) {
  struct Variant {
    const char *name;
    double factor;
    LayoutTransform t;
  } variants[] = {{"metres, along the axes", 1.0, {}},
                  {"metres, turned and moved", 1.0, {-48.2 * GEN_PI / 180.0, {3.7e8, -1.2e8, 0.0}, false}},
                  {"millimetres", 1e-3, {}},
                  {"micrometres", 1e-6, {}},
                  {"feet", 1.0 / 304800.0, {}}};
  std::map<std::pair<int32_t, int32_t>, double> reference;
  std::map<std::pair<int32_t, int32_t>, double> referencePath;
  for (const Variant &v : variants) {
    SCOPED_TRACE(v.name);
    RoundaboutPlan plan;
    plan.bearings = {0.0, GEN_PI / 2.0, GEN_PI, 1.5 * GEN_PI};
    plan.islandDiameter = 23.0;
    plan.factor = v.factor;
    Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, plan, v.t);
    ASSERT_NE(j, nullptr);
    PrepareRoundaboutCalculation(j);
    SetMarkingTestKerbsAndBlendPoints(j, plan);
    const double m = 1e6 * v.factor;
    ASSERT_NEAR(R(j)->InscribedCircleRadius(), 19.0 * m, 1e-9 * m);
    j->VehiclePathSettings = JunctionVehiclePathSettings{20.0 * m, 20.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 20.0 * m, 0};
    j->FastestLineFixedData.Tension = 0.35;
    ASSERT_EQ(RecalculateJunction(j, 0), 1);
    std::map<std::pair<int32_t, int32_t>, double> radii, path;
    for (const JunctionFastestLine *line : Lines(j))
      radii[{ArmIndexOfSlot(j, line->EntryArm), ArmIndexOfSlot(j, line->ExitArm)}] = line->MinRadius / m;
    for (const JunctionArmSlot &slot : j->ArmTable)
      if (slot.Arm)
        for (int32_t k = 1; k <= 5; ++k) path[{int32_t(slot.Arm->ArmIndex), k}] = slot.Arm->HUDValues.PathRadius[k].Radius / m;
    EXPECT_EQ(radii.size(), 12u);
    if (reference.empty()) {
      reference = radii;
      referencePath = path;
    } else {
      ASSERT_EQ(radii.size(), reference.size());
      for (const auto &[movement, radius] : reference)
        EXPECT_NEAR(radii[movement], radius, 1e-6 * radius) << movement.first << " -> " << movement.second;
      for (const auto &[slot, radius] : referencePath)
        EXPECT_NEAR(path[slot], radius, 1e-6 * radius) << "arm " << slot.first << " radius " << slot.second;
    }
    DropJunction(&j);
  }
  // The through movements of the symmetric layout alike.
  const double through13 = reference[std::make_pair(1, 3)], through24 = reference[std::make_pair(2, 4)];
  EXPECT_NEAR(through13, through24, 1e-6 * through13);
}

namespace {

// Whether the segments p-q and r-s cross (their ends strictly on either side of the other's line).
bool SegmentsCross(const sPoint &p, const sPoint &q, const sPoint &r, const sPoint &s) {
  auto cross = [](const sPoint &o, const sPoint &a, const sPoint &b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
  const double d1 = cross(p, q, r), d2 = cross(p, q, s), d3 = cross(r, s, p), d4 = cross(r, s, q);
  return d1 * d2 < 0.0 && d3 * d4 < 0.0;
}

// Whether two segments of the polyline that are not neighbours cross: a line that loops over itself.
bool CrossesItself(const sPLine &line) {
  std::vector<sPoint> p;
  for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) p.push_back(v->Point);
  for (size_t i = 0; i + 1 < p.size(); ++i)
    for (size_t k = i + 2; k + 1 < p.size(); ++k)
      if (SegmentsCross(p[i], p[i + 1], p[k], p[k + 1])) return true;
  return false;
}

}  // namespace

// A regular five-arm roundabout with a 30 m inscribed circle (one 5 m lane, a 2 m apron, 3.5 m arm lanes,
// entry kerbs of 20 m and exit kerbs of 30 m) and every offset 1.5 m: the ring at the offset inside the
// inscribed circle runs exactly the offset from the ends of the splitter islands, which end on that
// circle. The outer constraint line grazes the offset's circle about each passed end and must not loop
// round it: a loop left a bay the curve was drawn into, and the five through movements were refused
// with a corridor of room. Every movement is stored, in metres and in a turned millimetre drawing far
// from the origin, each path on the corridor side of both constraint lines (within the 0.1 m the curve
// may cut between its anchors) and clear of the passed islands' ends by the offset.
TEST_F(FastestPathTest, EveryMovementOfARegularFiveArmRoundaboutWithRoomIsStored) {
  const ScaledLayout layouts[] = {{1.0, {}}, {1e-3, {2.1, {4e8, -7e8, 0.0}, false}}};
  for (const ScaledLayout &layout : layouts) {
    SCOPED_TRACE(testing::Message() << "factor " << layout.factor);
    RoundaboutPlan plan;
    for (int k = 0; k < 5; ++k) plan.bearings.push_back(k * 2.0 * GEN_PI / 5.0);
    plan.factor = layout.factor;
    plan.islandDiameter = 15.0;
    plan.apron = 2.0;
    plan.laneWidths = {5.0};
    plan.laneWidth = 3.5;
    Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, plan, layout.transform);
    ASSERT_NE(j, nullptr);
    PrepareRoundaboutCalculation(j);
    SetMarkingTestKerbsAndBlendPoints(j, plan);
    const double m = 1e6 * layout.factor, offset = 1.5 * m;
    ASSERT_NEAR(R(j)->InscribedCircleRadius(), 15.0 * m, 1e-9 * m);
    j->VehiclePathSettings = JunctionVehiclePathSettings{30.0 * m, 30.0 * m, offset, offset, offset, offset, offset, 20.0 * m, 2};
    j->FastestLineFixedData.Tension = 0.35;
    ASSERT_EQ(RecalculateJunction(j, 0), 1);
    EXPECT_EQ(Movements(j).size(), 20u);
    const auto lines = Lines(j);
    EXPECT_EQ(lines.size(), 20u) << "no movement refused";
    for (const JunctionFastestLine *line : lines) {
      JunctionArm *entry = j->ArmTable[line->EntryArm].Arm, *exit = j->ArmTable[line->ExitArm].Arm;
      SCOPED_TRACE(testing::Message() << entry->ArmIndex << " -> " << exit->ArmIndex);
      const double step = 5.0 * GetArmCurbWidth(j, entry);
      DwgEntityPLine *inner = BuildFastestPathInnerLine(j, entry, exit, step);
      DwgEntityPLine *outer = BuildFastestPathOuterLine(j, entry, exit, step);
      ASSERT_TRUE(inner && outer);
      EXPECT_FALSE(CrossesItself(outer->PLine)) << "the outer constraint line loops";
      // The ends of the splitter islands of the arms passed.
      std::vector<sPoint> ends;
      for (int32_t k = (line->EntryArm + 1) % 5; k != line->ExitArm; k = (k + 1) % 5)
        for (const JunctionArmCalculatedSide *side : {&j->ArmTable[k].Arm->CalculatedExit, &j->ArmTable[k].Arm->CalculatedEntry})
          ends.push_back(side->InnerDefinitionLine.GetLastVertex()->Point);
      const sPoint &first = line->Path.GetFirstVertex()->Point, &last = line->Path.GetLastVertex()->Point;
      int tested = 0;
      for (const sPLineVertex *v = line->Path.GetFirstVertex(); v; v = v->Next) {
        for (const sPoint &e : ends) EXPECT_GT(Distance2D(&v->Point, &e), offset - 0.12 * m) << "onto a passed island's end";
        if (Distance2D(&v->Point, &first) < 6.0 * m || Distance2D(&v->Point, &last) < 6.0 * m) continue;
        double dOuter = 0.0, dInner = 0.0;
        const int sideOuter = SideOfNearestSegment(outer->PLine, v->Point, &dOuter);
        const int sideInner = SideOfNearestSegment(inner->PLine, v->Point, &dInner);
        if (sideOuter != 1) EXPECT_LT(dOuter, 0.1 * m) << "across the outer line";
        if (sideInner != -1) EXPECT_LT(dInner, 0.1 * m) << "across the inner line";
        ++tested;
      }
      EXPECT_GT(tested, 50);
      DropDwgEntity(&inner->Entity);
      DropDwgEntity(&outer->Entity);
    }
    DropJunction(&j);
  }
}

// A twelve-arm roundabout on a 100 m central island (one 5 m lane, 3.5 m arm lanes, every offset 1.5 m,
// the paths starting and ending 50 m out): the movements from an entry to the exit of the arm before it
// go about 330 degrees round the island, with 0.5 m of room at their narrowest and the inner constraint
// line on the island's circle at the offset. The fitter holds the curve off that circle every few
// degrees, more anchors than its arrays first had room for, and refused each such movement. They are
// stored, in metres and in a turned, mirrored millimetre drawing far from the origin, each path on the
// corridor side of both constraint lines (within the 0.1 m the curve may cut between its anchors), off
// the island by the offset, and round the island the whole way from its entry to its exit.
TEST_F(FastestPathTest, MovementsMostOfTheWayRoundALargeIslandAreStored) {
  const ScaledLayout layouts[] = {{1.0, {}}, {1e-3, {-2.6, {-6e8, 3e8, 0.0}, true}}};
  for (const ScaledLayout &layout : layouts) {
    SCOPED_TRACE(testing::Message() << "factor " << layout.factor);
    RoundaboutPlan plan;
    for (int k = 0; k < 12; ++k) plan.bearings.push_back(k * 2.0 * GEN_PI / 12.0);
    plan.factor = layout.factor;
    plan.islandDiameter = 100.0;
    plan.laneWidths = {5.0};
    plan.blendDistance = 140.0;
    plan.alignmentLength = 60.0;
    // Only arms 1 to 3 enter and only arms 12, 1 and 2 are left by on a fastest path (flags that leave
    // the geometry as it is): the three movements and four others are fitted, not 32.
    std::vector<uint32_t> flags(12, 0);
    for (int k = 0; k < 12; ++k) flags[k] = (k >= 3 ? 0x1000u : 0u) | (k >= 2 && k <= 10 ? 0x2000u : 0u);
    Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, plan, layout.transform, flags);
    ASSERT_NE(j, nullptr);
    PrepareRoundaboutCalculation(j);
    SetMarkingTestKerbsAndBlendPoints(j, plan);
    const double m = 1e6 * layout.factor, offset = 1.5 * m;
    ASSERT_NEAR(R(j)->InscribedCircleRadius(), 57.5 * m, 1e-9 * m);
    j->VehiclePathSettings = JunctionVehiclePathSettings{50.0 * m, 50.0 * m, offset, offset, offset, offset, offset, 20.0 * m, 0};
    j->FastestLineFixedData.Tension = 0.35;
    ASSERT_EQ(RecalculateJunction(j, 0), 1);
    EXPECT_EQ(Movements(j).size(), 7u);
    const double s = layout.transform.Mirror ? -1.0 : 1.0;
    std::map<std::pair<int32_t, int32_t>, const JunctionFastestLine *> stored;
    for (const JunctionFastestLine *line : Lines(j)) stored[{int32_t(line->EntryArm), int32_t(line->ExitArm)}] = line;
    for (const auto &[in, out] : {std::pair{0, 11}, std::pair{1, 0}, std::pair{2, 1}}) {
      SCOPED_TRACE(testing::Message() << "slot " << in << " -> " << out);
      if (!stored.count({in, out})) {
        ADD_FAILURE() << "refused";
        continue;
      }
      const JunctionFastestLine *line = stored[{in, out}];
      JunctionArm *entry = j->ArmTable[in].Arm, *exit = j->ArmTable[out].Arm;
      const double step = 5.0 * GetArmCurbWidth(j, entry);
      DwgEntityPLine *inner = BuildFastestPathInnerLine(j, entry, exit, step);
      DwgEntityPLine *outer = BuildFastestPathOuterLine(j, entry, exit, step);
      ASSERT_TRUE(inner && outer);
      const sPoint &first = line->Path.GetFirstVertex()->Point, &last = line->Path.GetLastVertex()->Point;
      double swept = 0.0;
      int tested = 0;
      for (const sPLineVertex *v = line->Path.GetFirstVertex(); v; v = v->Next) {
        const double fromCentre = Distance2D(&v->Point, &j->Location);
        EXPECT_GT(fromCentre, 50.0 * m + offset - 0.1 * m) << "onto the island's offset";
        if (v->Next) {
          // The turn about the centre from this vertex to the next, positive in the circulating direction.
          const double ax = v->Point.x - j->Location.x, ay = v->Point.y - j->Location.y;
          const double bx = v->Next->Point.x - j->Location.x, by = v->Next->Point.y - j->Location.y;
          swept += s * std::atan2(ax * by - ay * bx, ax * bx + ay * by);
        }
        if (Distance2D(&v->Point, &first) < 6.0 * m || Distance2D(&v->Point, &last) < 6.0 * m) continue;
        double dOuter = 0.0, dInner = 0.0;
        const int sideOuter = SideOfNearestSegment(outer->PLine, v->Point, &dOuter);
        const int sideInner = SideOfNearestSegment(inner->PLine, v->Point, &dInner);
        if (sideOuter != int(s)) EXPECT_LT(dOuter, 0.1 * m) << "across the outer line";
        if (sideInner != -int(s)) EXPECT_LT(dInner, 0.1 * m) << "across the inner line";
        ++tested;
      }
      EXPECT_GT(tested, 100);
      // From the entry, 50 m out on its arm, round to the exit 30 degrees short of a full turn.
      EXPECT_GT(swept, 300.0 * GEN_PI / 180.0);
      EXPECT_LT(swept, 330.0 * GEN_PI / 180.0);
      DropDwgEntity(&inner->Entity);
      DropDwgEntity(&outer->Entity);
    }
    DropJunction(&j);
  }
}
