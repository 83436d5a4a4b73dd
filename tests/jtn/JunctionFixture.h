// The junction test fixture: a shared block with the object enabler's dimension services in its slots,
// and one factory that builds a roundabout with straight radial arms at given bearings (numbered 1..n
// in bearing order of the list, the ordered arm table filled and relinked), each arm's intersect point
// on the inscribed circle and its blend point on a circle outside it, the alignments running inwards
// from far out, and, when asked, the calculated entry and exit edge lines parallel to the alignment on
// the side each traffic keeps to. Lengths of a RoundaboutPlan are metres; the records hold database
// units of its drawing-unit factor.
#pragma once
#include "HOST/VRX/OE_Dimensions.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "inc/GlobalVariables.h"
#include "inc/LIB_JTN.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_FastestPath.h"
#include "jtn/JTN_VehiclePath.h"
#include "tests/jtn/PolylineTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

struct RoundaboutPlan {
  sPoint centre{0.0, 0.0, 0.0};       // database units
  double factor = 1.0;                // DBUnitToDwgDistanceFactor (0 counts as 1)
  uint16_t driveSide = kDriveRightHand;
  double islandDiameter = 20.0;       // metres from here on
  double apron = 2.0;
  double insideOffset = 0.5;
  std::vector<double> laneWidths{5.0};
  double curbOffset = 0.5;
  std::vector<double> bearings;       // radians, one arm each
  double blendDistance = 40.0;        // from the inscribed circle outwards
  double alignmentLength = 100.0;     // from the inscribed circle outwards
  double laneWidth = 3.5;             // every lane of every arm
  double centreGap = 1.0;
  bool calculatedLines = false;
};

// A whole layout moved as one: turned by Rotation about the origin, mirrored across the x axis first when
// Mirror (the traffic then keeps left: driving side 2), and moved by Move.
struct LayoutTransform {
  double Rotation = 0.0;
  sPoint Move{0.0, 0.0, 0.0};
  bool Mirror = false;

  sPoint Apply(const sPoint &p) const {
    const double y = Mirror ? -p.y : p.y;
    return sPoint{Move.x + p.x * std::cos(Rotation) - y * std::sin(Rotation),
                  Move.y + p.x * std::sin(Rotation) + y * std::cos(Rotation), p.z};
  }
  double Bearing(double b) const { return Rotation + (Mirror ? -b : b); }
};

// The layout of a RoundaboutPlan built through the module's own creation functions: CreateJunction in
// the drawing of drawingKey with the standard (may be null), the plan's cross-section, then per bearing
// CreateJunctionArm and AddJunctionArm with a straight alignment from blendDistance + alignmentLength
// out to 10 m inside the inscribed circle, each arm's options (armFlags, when given) and lanes set after.
// plan.centre is the centre before the transform. Arms are freed with the junction; null on refusal.
inline Junction *BuildRoundaboutThroughModule(void *drawingKey, JunctionStandard *standard, const RoundaboutPlan &plan,
                                              const LayoutTransform &transform = {},
                                              const std::vector<uint32_t> &armFlags = {}) {
  Junction *j = nullptr;
  if (CreateJunction(0, drawingKey, &j, JUNCTION_Roundabout, standard) != 1 || !j) return nullptr;
  auto *r = static_cast<JunctionRoundabout *>(j);
  const double f = plan.factor == 0.0 ? 1.0 : plan.factor;
  auto units = [f](double metres) { return metres * 1e6 * f; };
  j->HostData.DBUnitToDwgDistanceFactor = plan.factor;
  j->HostData.DrivingConvention = transform.Mirror ? kDriveLeftHand : plan.driveSide;
  j->Location = transform.Apply(plan.centre);
  r->CentreIslandDiameter = units(plan.islandDiameter);
  r->ApronWidth = units(plan.apron);
  r->InsideLaneOffset = units(plan.insideOffset);
  r->CirculatoryLanes = int32_t(plan.laneWidths.size());
  for (size_t i = 0; i < plan.laneWidths.size() && i < size_t(kJunctionCirculatoryLanes); ++i)
    r->CirculatoryLaneWidths[i] = units(plan.laneWidths[i]);
  r->CurbOffset = units(plan.curbOffset);
  const double inscribed = r->InscribedCircleRadius();
  for (size_t i = 0; i < plan.bearings.size(); ++i) {
    const double b = transform.Bearing(plan.bearings[i]);
    JunctionArm *arm = nullptr;
    if (CreateJunctionArm(j, &arm, nullptr, nullptr) != 1) return nullptr;
    const double far = inscribed + units(plan.blendDistance + plan.alignmentLength), near = inscribed - units(10.0);
    sPLine line;
    const sPoint a{j->Location.x + far * std::cos(b), j->Location.y + far * std::sin(b), 0.0};
    const sPoint c{j->Location.x + near * std::cos(b), j->Location.y + near * std::sin(b), 0.0};
    line.Add(&a, 0.0, 0, 0, nullptr);
    line.Add(&c, 0.0, 0, 0, nullptr);
    const int32_t added = AddJunctionArm(j, arm, 0, nullptr, &line, 0);
    line.Drop();
    if (added != 1) {
      DeleteJunctionArm(&arm);
      return nullptr;
    }
    arm->EntryLaneWidth = arm->ExitLaneWidth = units(plan.laneWidth);
    arm->RoadApproachLaneWidth = arm->RoadExitLaneWidth = units(plan.laneWidth);
    arm->RoadCentreGapWidth = units(plan.centreGap);
    arm->RotationAngle = b;
    if (i < armFlags.size()) arm->Flags |= armFlags[i];
  }
  return j;
}

// The kerb radii the marking tests use (entry and exit island 30 and 40 m, entry and exit line 20 and 30 m,
// entry-exit 15 m) on every arm of a roundabout built from plan, and each arm's blend point picked on its
// bearing plan.blendDistance beyond the inscribed circle, as the add-arm command picks it; perArm (may be
// empty) runs on each arm after that.
inline void SetMarkingTestKerbsAndBlendPoints(Junction *j, const RoundaboutPlan &plan,
                                              const std::function<void(JunctionArm *)> &perArm = nullptr) {
  const double f = plan.factor == 0.0 ? 1.0 : plan.factor;
  auto units = [f](double metres) { return metres * 1e6 * f; };
  for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = static_cast<JunctionArm *>(a->Header.Next)) {
    a->EntryIslandRadius = units(30.0);
    a->ExitIslandRadius = units(40.0);
    a->EntryLineRadius = units(20.0);
    a->ExitLineRadius = units(30.0);
    a->EntryExitRadius = units(15.0);
    const double d = static_cast<JunctionRoundabout *>(j)->InscribedCircleRadius() + units(plan.blendDistance);
    const sPoint blend{j->Location.x + d * std::cos(a->RotationAngle), j->Location.y + d * std::sin(a->RotationAngle),
                       0.0};
    AdjustJunctionArmBlendPoint(j, a, &blend);
    if (perArm) perArm(a);
  }
}

// A drawing-unit factor with a transform of the whole layout, and the four the marking and sign tests run
// at: as drawn, turned far from the origin, mirrored at a tiny factor, and turned half round in feet.
struct ScaledLayout {
  double factor;
  LayoutTransform transform;
};
inline const ScaledLayout kScaledLayouts[] = {
    {1.0, {0.0, {0.0, 0.0, 0.0}, false}},
    {1.0, {2.3, {1e9, -1e9, 0.0}, false}},
    {0.001, {-1.1, {-1e6, 1e6, 0.0}, true}},
    {0.3048, {GEN_PI, {3e8, 3e8, 0.0}, true}},
};

// The three-arm roundabout of the marking and sign tests (one arm due west before the transform, a 30 m
// island, two 5 m circulatory lanes) built through the module into *plan, given the marking-test kerbs and
// blend points, the standard when not null, and recalculated; perArm runs on each arm before that.
inline Junction *BuildThreeArmMarkingRoundabout(void *drawingKey, const ScaledLayout &layout, RoundaboutPlan *plan,
                                                JunctionStandard *standard,
                                                const std::function<void(JunctionArm *)> &perArm = nullptr,
                                                double centreGap = 1.0) {
  *plan = RoundaboutPlan{};
  plan->bearings = {0.3, GEN_PI, 4.6};
  plan->factor = layout.factor;
  plan->islandDiameter = 30.0;
  plan->laneWidths = {5.0, 5.0};
  plan->centreGap = centreGap;
  Junction *j = BuildRoundaboutThroughModule(drawingKey, nullptr, *plan, layout.transform);
  EXPECT_NE(j, nullptr);
  if (!j) return nullptr;
  PrepareRoundaboutCalculation(j);
  SetMarkingTestKerbsAndBlendPoints(j, *plan, perArm);
  if (standard) {
    EXPECT_EQ(SetJunctionStandard(j, standard), 1);
  }
  EXPECT_EQ(RecalculateJunction(j, 0), 1);
  for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a))
    EXPECT_FALSE(a->Flags & ARM_CalculationFailed) << a->ArmIndex;
  return j;
}

// A four-arm roundabout (arms at the bearings before the transform; by default due east, north, west and
// south) as the slip-lane tests build it through the module: a 30 m island, two 5 m circulatory lanes,
// straight arms 200 m long with their blend points 120 m out and the slip-lane tests' kerbs. Not
// recalculated.
inline Junction *BuildSlipLaneTestRoundabout(void *drawingKey, double factor, const LayoutTransform &t,
                                             const std::vector<double> &bearings) {
  RoundaboutPlan plan;
  plan.factor = factor;
  plan.islandDiameter = 30.0;
  plan.laneWidths = {5.0, 5.0};
  Junction *j = BuildRoundaboutThroughModule(drawingKey, nullptr, plan, t);
  if (!j) return nullptr;
  const double metre = 1e6 * factor;
  auto M = [metre](double metres) { return metres * metre; };
  for (double bearing : bearings) {
    const double b = t.Bearing(bearing);
    auto at = [&](double metres) {
      return sPoint{j->Location.x + M(metres) * std::cos(b), j->Location.y + M(metres) * std::sin(b), 0.0};
    };
    const sPoint far = at(200.0), near = at(10.0), blend = at(120.0);
    sPLine line;
    line.Add(&far, 0.0, 0, 0, nullptr);
    line.Add(&near, 0.0, 0, 0, nullptr);
    JunctionArm *arm = nullptr;
    EXPECT_EQ(CreateJunctionArm(j, &arm, nullptr, nullptr), 1);
    EXPECT_EQ(AddJunctionArm(j, arm, 0, &blend, &line, 0), 1);
    line.Drop();
    arm->EntryLaneWidth = arm->ExitLaneWidth = arm->RoadApproachLaneWidth = arm->RoadExitLaneWidth = M(3.5);
    arm->RoadCentreGapWidth = M(1.0);
    arm->EntryIslandRadius = M(30.0);
    arm->ExitIslandRadius = M(40.0);
    arm->EntryLineRadius = M(20.0);
    arm->ExitLineRadius = M(30.0);
    arm->EntryExitRadius = M(15.0);
    arm->EntryCurbOffset = arm->ExitCurbOffset = M(2.0);
    arm->EntryCurbTaperOffset = arm->ExitCurbTaperOffset = M(20.0);
    arm->EntryCurbTaperLengthRatio = arm->ExitCurbTaperLengthRatio = 10.0;
    arm->EntryCurbTaperOuterRadius = arm->ExitCurbTaperOuterRadius = M(20.0);
    arm->EntryCurbTaperInnerRadius = arm->ExitCurbTaperInnerRadius = M(20.0);
  }
  return j;
}

// A one-lane slip lane with an island from the arm's entry to the next arm's exit (metre: database units
// to the metre): 4 m wide, starting 80 m out, a 40 m middle arc (or a compound curve).
inline void SetTestSlipLane(JunctionArm *arm, double metre, bool arcOnly = true) {
  auto M = [metre](double metres) { return metres * metre; };
  JunctionArmSlipLane &s = arm->ArmSlipLane;
  arm->SetHasSlipLanes(true);
  arm->SetSlipLaneMiddleCurveIsArcOnly(arcOnly);
  s.General.SlipLaneType = 0;
  s.General.InnerLaneWidth = M(4.0);
  s.General.OuterLaneWidth = M(3.5);
  s.Entry.EntryNewLaneNumber = s.Exit.ExitNewLaneNumber = 1;
  s.Entry.EntryDistanceFromRoundel = s.Exit.ExitDistanceFromRoundel = M(80.0);
  s.Entry.EntryGapLength = s.Exit.ExitGapLength = M(5.0);
  s.Entry.EntryDecelerationRegionLength = s.Exit.ExitAccelerationRegionLength = M(10.0);
  s.Entry.EntryInnerTaperLengthRatio = s.Exit.ExitInnerTaperLengthRatio = 5.0;
  s.Entry.EntryOuterFlareLengthRatio = s.Exit.ExitOuterFlareLengthRatio = 2.0;
  s.Entry.EntryOuterFlareRadius = s.Exit.ExitOuterFlareRadius = M(20.0);
  s.Entry.EntryInnerFlareRadius = s.Exit.ExitInnerFlareRadius = M(20.0);
  s.Curve.InnerCurbOffset = s.Curve.OuterCurbOffset = M(0.5);
  s.Curve.EntryRadius = s.Curve.ExitRadius = M(30.0);
  s.Curve.MiddleRadius = M(40.0);
  s.Curve.hasSlipLaneIsland = 1;
  s.Curve.EntryIslandWidth = s.Curve.ExitIslandWidth = M(2.0);
  s.Curve.EntryIslandRadius = s.Curve.ExitIslandRadius = M(1.0);
  s.Curve.MaxIslandWidth = M(5.0);
}

// A movement's request as the linked drive asks for it (corners kept, no jump smoothing, 30 window
// slices), its path written to output.
inline JunctionPathData LinkedDriveRequest(Junction *j, int32_t entryArm, int32_t exitArm, sPLine *output) {
  JunctionPathData q{};
  q.Output = output;
  q.Junction = j;
  q.EntryArm = entryArm;
  q.ExitArm = exitArm;
  q.WindowSlices = 30;
  q.Flags = kVehiclePathCorners | kVehiclePathNoJumpSmoothing;
  return q;
}

// The polyline's points, each arc sampled at perArc points from its bulge.
inline std::vector<sPoint> SampledPolyline(const sPLine &line, int perArc) {
  auto d = [](const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); };
  std::vector<sPoint> out;
  for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) {
    out.push_back(v->Point);
    if (!v->Next || v->Bulge == 0.0) continue;
    const sPoint p = v->Point, q = v->Next->Point;
    const double b = v->Bulge, c = d(p, q), sweep = 4.0 * std::atan(b);
    const double toCentre = c / 2.0 * (1.0 - b * b) / (2.0 * b);
    const double ux = (q.x - p.x) / c, uy = (q.y - p.y) / c;
    const sPoint centre{(p.x + q.x) / 2.0 - uy * toCentre, (p.y + q.y) / 2.0 + ux * toCentre, 0.0};
    const double r = d(centre, p), a0 = std::atan2(p.y - centre.y, p.x - centre.x);
    for (int i = 1; i < perArc; ++i) {
      const double a = a0 + sweep * i / double(perArc);
      out.push_back(sPoint{centre.x + r * std::cos(a), centre.y + r * std::sin(a), 0.0});
    }
  }
  return out;
}

// The nearest point of a point list taken as straight segments, with the index of its segment.
inline sPoint NearestOnPoints(const std::vector<sPoint> &line, const sPoint &p, size_t *segment = nullptr) {
  auto d = [](const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); };
  sPoint best = line.front();
  double bestD = d(best, p);
  if (segment) *segment = 0;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const sPoint &a = line[i], &b = line[i + 1];
    const double l2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    double t = l2 > 0.0 ? ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const sPoint f{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0.0};
    if (d(f, p) < bestD) {
      bestD = d(f, p);
      best = f;
      if (segment) *segment = i;
    }
  }
  return best;
}
inline double DistanceToPoints(const std::vector<sPoint> &line, const sPoint &p) {
  const sPoint n = NearestOnPoints(line, p);
  return std::hypot(n.x - p.x, n.y - p.y);
}

// An enabled marking of the kind listed in the junction's markings, on the arm (null: junction level).
inline MelbrinLinage *AddEnabledMarking(Junction *j, uint32_t type, uint32_t subType, JunctionArm *arm) {
  MelbrinLinage *m = nullptr;
  EXPECT_EQ(NewLinage(&m, nullptr, __FILE__, __LINE__), 1);
  m->Type = type;
  m->SubType = subType;
  m->Flags = LINAGE_Enabled;
  m->SubEntityID = arm ? arm->ArmIndex : -1;
  m->LinkedJunction = j;
  m->LinkedArm = arm;
  AddToLList(m, &j->Linage.Markings);
  return m;
}

class JunctionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block_ = std::make_unique<GlobalVariables>();
    std::memset(static_cast<void *>(block_.get()), 0, sizeof(GlobalVariables));
    gGlobals = block_.get();
    GVSlot(gGlobals, SLOT_SetDimension) = reinterpret_cast<void *>(&_impSetDimension);
    GVSlot(gGlobals, SLOT_ClearDimension) = reinterpret_cast<void *>(&_impClearDimension);
    GVSlot(gGlobals, SLOT_SetDimensionArray) = reinterpret_cast<void *>(&_impSetDimensionArray);
    GVSlot(gGlobals, SLOT_ClearDimensionArray) = reinterpret_cast<void *>(&_impClearDimensionArray);
  }
  void TearDown() override {
    for (JunctionRoundabout *r : made_) DropTestJunction(r);
    made_.clear();
    gGlobals = nullptr;
  }

  // Database units of a length in metres at the roundabout's drawing-unit factor.
  static double Units(const RoundaboutPlan &plan, double metres) {
    return metres * 1e6 * (plan.factor == 0.0 ? 1.0 : plan.factor);
  }
  static sPoint Along(const sPoint &origin, double distance, double bearing) {
    return sPoint{origin.x + distance * std::cos(bearing), origin.y + distance * std::sin(bearing), 0.0};
  }

  JunctionRoundabout *NewRoundabout(const RoundaboutPlan &plan) {
    auto *r = static_cast<JunctionRoundabout *>(
        ALLOCATE_RECORD(STRUCTID_JunctionRoundabout, int32_t(sizeof(JunctionRoundabout))));
    made_.push_back(r);
    r->Type = JUNCTION_Roundabout;
    r->HostData.DBUnitToDwgDistanceFactor = plan.factor;
    r->HostData.DrivingConvention = plan.driveSide;
    r->Location = plan.centre;
    r->CentreIslandDiameter = Units(plan, plan.islandDiameter);
    r->ApronWidth = Units(plan, plan.apron);
    r->InsideLaneOffset = Units(plan, plan.insideOffset);
    r->CirculatoryLanes = int32_t(plan.laneWidths.size());
    for (size_t i = 0; i < plan.laneWidths.size() && i < size_t(kJunctionCirculatoryLanes); ++i)
      r->CirculatoryLaneWidths[i] = Units(plan, plan.laneWidths[i]);
    r->CurbOffset = Units(plan, plan.curbOffset);
    const double inscribed = r->InscribedCircleRadius();
    for (size_t i = 0; i < plan.bearings.size() && i < size_t(kJunctionArmSlots); ++i) {
      const double b = plan.bearings[i];
      auto *arm = static_cast<JunctionArm *>(ALLOCATE_RECORD(STRUCTID_JunctionArm, int32_t(sizeof(JunctionArm))));
      arm->Header.Owner = r;
      arm->ArmIndex = int32_t(i) + 1;
      arm->CurbWidth = 300.0;
      arm->EntryLanes = arm->ExitLanes = arm->RoadApproachLanes = arm->RoadExitLanes = 1;
      arm->EntryLaneWidth = arm->ExitLaneWidth = Units(plan, plan.laneWidth);
      arm->RoadApproachLaneWidth = arm->RoadExitLaneWidth = Units(plan, plan.laneWidth);
      arm->RoadCentreGapWidth = Units(plan, plan.centreGap);
      arm->IntersectPoint = Along(plan.centre, inscribed, b);
      arm->BlendPoint = Along(plan.centre, inscribed + Units(plan, plan.blendDistance), b);
      arm->BlendPointAngle = std::fmod(b + GEN_PI, GEN_TWO_PI);
      const sPoint far = Along(plan.centre, inscribed + Units(plan, plan.alignmentLength), b);
      arm->Alignment.Add(&far, 0.0, 0, 0, nullptr);
      arm->Alignment.Add(&arm->IntersectPoint, 0.0, 0, 0, nullptr);
      arm->AdjustedAlignment.Add(&arm->BlendPoint, 0.0, 0, 0, nullptr);
      arm->AdjustedAlignment.Add(&arm->IntersectPoint, 0.0, 0, 0, nullptr);
      if (plan.calculatedLines) AddEdgeLines(plan, arm, far);
      AddToLList(arm, &r->JunctionArms);
      r->ArmTable[i].Index = arm->ArmIndex;
      r->ArmTable[i].RotationAngle = b;
    }
    if (!plan.bearings.empty()) r->BaseArmIndex = 1;
    RelinkJunctionArmTable(r);
    return r;
  }

  // Frees what the factory and the tests put into a junction: every arm with its polylines, the drag
  // dimensions, the head.
  static void DropTestJunction(JunctionRoundabout *r) {
    while (auto *arm = static_cast<JunctionArm *>(r->JunctionArms.Head)) {
      for (sPLine *line : ArmLines(arm)) DropsPLineVertexList(line);
      RemoveFromList(arm);
      RELEASE_RECORD(arm);
    }
    DropVehicleConflictList(&r->VehicleConflictPathList);
    DropVehicleConflictList(&r->VehicleConflictTangentList);
    for (JunctionFastestLine &line : r->TraceLine) line.Path.Drop();
    for (JunctionFastestLine &line : r->FastestLine) line.Path.Drop();
    DropJunctionFitMemo(r);
    _impClearDimensionArray(r->Dimensions, kJunctionDimensions);
    ReleaseJunctionSurfaceConstruction(&r->SurfaceConstruction);
    DropHostInterfaceData(&r->HostData);
    RELEASE_RECORD(r);
  }

  // Frees one junction of the factory before the test ends.
  void DropRoundabout(JunctionRoundabout *r) {
    std::erase(made_, r);
    DropTestJunction(r);
  }
  // Hands a junction of the factory over to the test, which frees it (DropJunction).
  void ForgetRoundabout(JunctionRoundabout *r) { std::erase(made_, r); }

  static std::vector<sPLine *> ArmLines(JunctionArm *arm) {
    std::vector<sPLine *> lines{&arm->Alignment, &arm->AdjustedAlignment};
    for (JunctionArmCalculatedSide *side : {&arm->CalculatedEntry, &arm->CalculatedExit})
      for (sPLine *l : {&side->OuterDefinitionLine, &side->InnerDefinitionLine, &side->ShortInnerLine,
                        &side->YieldLine, &side->ExtendedInnerLine, &side->CentreLine, &side->OuterCurbLine})
        lines.push_back(l);
    for (JunctionArmCalculatedSide *side : {&arm->CalculatedEntry, &arm->CalculatedExit})
      for (JunctionArmLane &lane : side->Lane) lines.push_back(&lane.LaneMarkingLine);
    return lines;
  }

 private:
  // Entry lines on the side inbound traffic keeps to, exit lines on the other: the inner line half the
  // centre gap from the alignment, the outer one a lane further.
  static void AddEdgeLines(const RoundaboutPlan &plan, JunctionArm *arm, const sPoint &far) {
    const double inbound = std::atan2(arm->IntersectPoint.y - far.y, arm->IntersectPoint.x - far.x);
    const double keep = plan.driveSide == kDriveLeftHand ? GEN_HALF_PI : -GEN_HALF_PI;  // entry side
    const double gap = arm->RoadCentreGapWidth / 2.0, lane = arm->EntryLaneWidth;
    struct Line {
      sPLine *line;
      double offset;
      double side;
    } lines[] = {{&arm->CalculatedEntry.InnerDefinitionLine, gap, keep},
                 {&arm->CalculatedEntry.OuterDefinitionLine, gap + lane, keep},
                 {&arm->CalculatedExit.InnerDefinitionLine, gap, -keep},
                 {&arm->CalculatedExit.OuterDefinitionLine, gap + lane, -keep}};
    for (const Line &l : lines) {
      const sPoint a = Along(far, l.offset, inbound + l.side), b = Along(arm->IntersectPoint, l.offset, inbound + l.side);
      l.line->Add(&a, 0.0, 0, 0, nullptr);
      l.line->Add(&b, 0.0, 0, 0, nullptr);
    }
  }

  std::unique_ptr<GlobalVariables> block_;
  std::vector<JunctionRoundabout *> made_;
};
