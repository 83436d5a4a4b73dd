// The engine module loaded by the host stand-in in this process with a new drawing, and a roundabout
// built through the engine's own junction slots on four straight arms: the pieces the full host's
// roundabout tests share. A fixture's SetUp prepares its folders, then calls LoadEngine; its TearDown
// drops what it made, then calls UnloadEngine.
#pragma once
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_HostServices.h"
#include "clay/CLAY_SETTINGS.h"
#include "inc/GlobalVariables.h"
#include "inc/LIB_JTN.h"
#include "platform/geodrin/GdModel.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/win/WinModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>

namespace roundaboutfixture {

using HandshakeFn = int32_t (*)(int32_t, int32_t, int32_t, GlobalVariables **);

// The engine's junction entries, by their slots.
using CreateJunctionFn = int32_t (*)(uint8_t, void *, Junction **, int32_t, JunctionStandard *);
using CreateArmFn = int32_t (*)(Junction *, JunctionArm **, const CADObjectIdentifier *, const char16_t *);
using AddArmFn = int32_t (*)(Junction *, JunctionArm *, uint8_t, const sPoint *, const sPLine *, int32_t);
using DeleteArmFn = int32_t (*)(JunctionArm **);
using RecalculateFn = int32_t (*)(Junction *, int32_t);
using DropJunctionFn = int32_t (*)(Junction **);
using MaintainFn = int32_t (*)(void *, int32_t);
constexpr uint32_t kSlotDropJunction = 11000, kSlotRecalculate = 11016, kSlotCreateJunction = 11024,
                   kSlotAddArm = 11040, kSlotCreateArm = 11056, kSlotDeleteArm = 11064, kSlotMaintain = 4416;

// Counts the writes of every object it watches.
class Writes : public VdDbObjectReactor {
 public:
  void modified(const VdDbObject *) override { ++count; }
  int32_t count = 0;
};

class EngineRoundaboutTest : public ::testing::Test {
 protected:
  // Loads the engine from the build's bin folder (its handshake hands over the shared block), opens a new
  // drawing, sets the host's edition and registers the host's exported functions.
  void LoadEngine(bool civilEdition) {
    VdRxModule *engine = vdrxLoadModule(u"ostr220_VDX.vdx");
    ASSERT_NE(engine, nullptr);
    auto handshake = reinterpret_cast<HandshakeFn>(GetProcAddress(engine->handle, "DLLSettingsPointer"));
    ASSERT_NE(handshake, nullptr);
    ASSERT_EQ(handshake(64, 1802, -70792, &block_), 1);
    ASSERT_EQ(vdDocNew(), Vd_eOk);
    gGlobals = block_;
    vdSetCivilEdition(civilEdition);
    RegisterHostExportedFunctions();
  }
  void DropJunction() {
    if (junction_) Slot<DropJunctionFn>(kSlotDropJunction)(&junction_);
  }
  // Gives the host's functions back, closes the drawing and unloads the engine.
  void UnloadEngine() {
    if (block_) {
      RestoreHostExportedFunctions();
      block_->HostCapabilityBits = 0;
    }
    if (vdDocDatabase()) vdDocClose();
    vdResetHostVariables();
    gGlobals = nullptr;
    vdrxUnloadModules();
    gdUnregisterClasses();
  }

  template <typename Fn>
  Fn Slot(uint32_t offset) {
    return reinterpret_cast<Fn>(GVSlot(block_, offset));
  }
  static double Metres(double m) { return m * 1000.0; }  // a millimetre drawing: 1 mm per drawing unit

  // The junction's host object: a line on layer 0 of model space.
  void MakeOwner() {
    VdDbDatabase *db = vdDocDatabase();
    auto *line = new VdDbLine(VdGePoint3d(0, 0, 0), VdGePoint3d(1, 0, 0));
    line->setDatabaseDefaults(db);
    VdDbBlockTableRecord *space = nullptr;
    ASSERT_EQ(vdbOpenObject(space, db->modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
    ASSERT_EQ(space->appendVdDbEntity(ownerId_, line), Vd_eOk);
    line->close();
    space->close();
    SetCADObjectIdfromObjectId(&junction_->HostData.HostEntityID, ownerId_);
  }

  // A roundabout of the current drawing (a millimetre drawing, right-hand traffic) centred on the origin:
  // 30 m island, the apron given, two 5 m circulatory lanes, its host object made; no arms yet.
  void MakeRoundaboutJunction(double apronMetres) {
    DrawingSettings *settings = Slot<DrawingSettings *(*)()>(SLOT_CurrentDrawingSettingsPtr)();
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(Slot<CreateJunctionFn>(kSlotCreateJunction)(0, settings->DwgDatabase, &junction_, JUNCTION_Roundabout,
                                                          nullptr),
              1);
    ASSERT_NE(junction_, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(junction_);
    r->HostData.DBUnitToDwgDistanceFactor = 0.001;
    r->HostData.DrivingConvention = 1;
    r->Location = sPoint{0.0, 0.0, 0.0};
    r->CentreIslandDiameter = Metres(30.0);
    r->ApronWidth = Metres(apronMetres);
    r->InsideLaneOffset = Metres(0.5);
    r->CirculatoryLanes = 2;
    r->CirculatoryLaneWidths[0] = r->CirculatoryLaneWidths[1] = Metres(5.0);
    r->CurbOffset = Metres(0.5);
    ASSERT_NO_FATAL_FAILURE(MakeOwner());
  }

  // An arm on a straight alignment from 200 m out at the bearing to 10 m short of the centre, its blend
  // point picked 120 m out, one lane each way; made (when given) is the arm.
  void AddArm(double bearing, JunctionArm **made = nullptr) {
    auto along = [bearing](double m) { return sPoint{Metres(m) * std::cos(bearing), Metres(m) * std::sin(bearing), 0.0}; };
    sPLineVertex far{}, near{};
    far.Point = along(200.0);
    near.Point = along(10.0);
    far.Next = &near;
    near.Prev = &far;
    sPLine alignment{};
    alignment.Vertices.Head = &far;
    alignment.Vertices.Tail = &near;
    const sPoint blend = along(120.0);
    JunctionArm *arm = nullptr;
    ASSERT_EQ(Slot<CreateArmFn>(kSlotCreateArm)(junction_, &arm, nullptr, nullptr), 1);
    if (Slot<AddArmFn>(kSlotAddArm)(junction_, arm, 0, &blend, &alignment, 0) != 1) {
      Slot<DeleteArmFn>(kSlotDeleteArm)(&arm);
      FAIL() << "the arm at " << bearing << " was refused";
    }
    arm->EntryLaneWidth = arm->ExitLaneWidth = Metres(3.5);
    arm->RoadApproachLaneWidth = arm->RoadExitLaneWidth = Metres(3.5);
    arm->RoadCentreGapWidth = Metres(1.0);
    arm->EntryIslandRadius = Metres(30.0);
    arm->ExitIslandRadius = Metres(40.0);
    arm->EntryLineRadius = Metres(20.0);
    arm->ExitLineRadius = Metres(30.0);
    arm->EntryExitRadius = Metres(15.0);
    arm->EntryLanes = arm->ExitLanes = 1;
    if (made) *made = arm;
  }

  GlobalVariables *block_ = nullptr;
  Junction *junction_ = nullptr;
  VdDbObjectId ownerId_;
  std::filesystem::path folder_;
};

}  // namespace roundaboutfixture
