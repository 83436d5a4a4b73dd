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

#include <gtest/gtest.h>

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
