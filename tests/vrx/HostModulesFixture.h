// The full host's modules as the host loads them, for tests that drive its commands: the engine and the
// user-interface module from the build's bin folder, the host's records cleared, its text requests
// answered "Text<id>", and a new drawing with the engine's vehicle pool library open, into which the
// tests hang their vehicles node by node through the engine's library slots, as the test-vehicle factory
// hangs its own (sizes in micrometres, placed from the unit's datum node).
#pragma once
#include "clay/CLAY_SCHAR.h"
#include "db/DB_RECORDS.h"
#include "HOST/COMMON/HOST_Services.h"
#include "inc/GlobalVariables.h"
#include "platform/ui/UI_Control.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class HostModulesTest : public ::testing::Test {
 protected:
  // Loads the engine (its handshake hands over the shared block) and the user-interface module, with the
  // host's records cleared. A fixture's SetUp calls it first (ASSERT_NO_FATAL_FAILURE), then watches the
  // slots it needs, then calls OpenDrawingAndLibrary.
  void LoadHostModules() {
    PlatformSetModuleSearchFolder(OSTR_BIN_DIR);
    vdSetCommandLineEcho(false);
    vdClearCommandLineRecord();
    vdClearPromptRecord();
    vdPromptAnswers().clear();
    vdResetHostVariables();
    vdClearStatusTexts();
    VdRxModule *engine = vdrxLoadModule(u"ostr220_VDX.vdx");
    ASSERT_NE(engine, nullptr);
    typedef int32_t (*HandshakeFn)(int32_t, int32_t, int32_t, GlobalVariables **);
    auto handshake = reinterpret_cast<HandshakeFn>(GetProcAddress(engine->handle, "DLLSettingsPointer"));
    ASSERT_NE(handshake, nullptr);
    ASSERT_EQ(handshake(kSystemSize, kInterfaceVersion, kBlockCheckValue, &gGlobals), 1);
    ui_ = LoadLibraryW((Utf8ToUtf16(OSTR_BIN_DIR) + u"/UI.dll").c_str());
    ASSERT_NE(ui_, nullptr);
    typedef int32_t (*InitFn)(int32_t, int32_t, int32_t, GlobalVariables *);
    auto init = reinterpret_cast<InitFn>(GetProcAddress(ui_, "InitialisePNModule"));
    ASSERT_NE(init, nullptr);
    ASSERT_EQ(init(kSystemSize, kInterfaceVersion, kBlockCheckValue, gGlobals), 1);
    reinterpret_cast<UIControlResetFn>(GetProcAddress(ui_, UI_CONTROL_RESET))();
    GVSlot(gGlobals, 16) = reinterpret_cast<void *>(&TextForTests);
  }
  void OpenDrawingAndLibrary() {
    ASSERT_EQ(vdDocNew(), Vd_eOk);
    ASSERT_EQ(LibrarySlot<int32_t (*)(HWND, int32_t, const char16_t *, LibraryFileDetails **)>(7976)(
                  nullptr, LIBRARY_KIND_POOL, nullptr, &library_),
              1);
  }
  void TearDown() override {
    _impEndUndoBlock();
    if (library_) LibrarySlot<int32_t (*)(HWND, LibraryFileDetails **)>(8008)(nullptr, &library_);
    vdDocClose();
    vdPromptAnswers().clear();
    gGlobals = nullptr;
    vdrxUnloadModules();  // the engine's shutdown still reaches the user-interface module
    if (ui_) FreeLibrary(ui_);
    PlatformSetModuleSearchFolder("");
    vdSetCommandLineEcho(true);
  }

  static void Answer(std::initializer_list<std::u16string> lines) {
    for (const std::u16string &line : lines) vdPromptAnswers().push_back(line);
  }
  // The user-interface module's calls so far, as it records them.
  std::vector<std::u16string> UICalls() const {
    const int32_t count = reinterpret_cast<UIControlCallCountFn>(GetProcAddress(ui_, UI_CONTROL_CALL_COUNT))();
    auto recorded = reinterpret_cast<UIControlCallFn>(GetProcAddress(ui_, UI_CONTROL_CALL));
    std::vector<std::u16string> calls;
    char16_t call[256];
    for (int32_t i = 0; i < count; ++i)
      if (recorded(i, call, 256) == 1) calls.emplace_back(call);
    return calls;
  }

  static constexpr int32_t kLibraryMicrometre = 1000;  // library units per millimetre

  ObjectMapEntry *NewVehicle(int32_t vehicleType, const char16_t *name) {
    vehicleType_ = vehicleType;
    auto *vehicle = LibrarySlot<Vehicle *(*)(LibraryFileDetails *)>(8328)(library_);
    vehicle->General.TypeID = vehicleType;
    CopyTosChar(__FILE__, __LINE__, &vehicle->General.Name, name);
    return vehicleNode_ = Hang(library_, vehicle, 0, 0);
  }
  // A unit of unitType whose datum is datum (-1 its front axle group, -2 its front coupling), 5.3 m
  // kerb radius.
  void AddUnit(int32_t unitType, int32_t datum) {
    auto *unit = LibrarySlot<Unit *(*)(LibraryFileDetails *, int32_t)>(8320)(library_, unitType == -1 ? 1 : 0);
    unit->General.TypeID = unitType;
    unit->DatumID = datum;
    unit->KerbTurnRadius = 5300 * kLibraryMicrometre;
    unitNode_ = Hang(vehicleNode_, unit, 0, 0);
    unitNode_->Horizontal = 90000;
    datumNode_ = nullptr;
  }
  // An axle group (position -1 front, -2 rear) dx behind the datum, with one axle of two wheels.
  void AddGroup(int32_t position, int32_t type, int32_t dx, int32_t steering) {
    auto *group = LibrarySlot<AxleGroup *(*)(LibraryFileDetails *, int32_t, int32_t, int32_t)>(8048)(
        library_, 1, position, vehicleType_);
    group->General.TypeID = type;
    group->AngleLimited = steering ? 1 : 0;
    group->MaxSteeringAngle = steering;
    group->EvenlySpaced = 0;
    ObjectMapEntry *groupNode = Part(group, dx);
    auto *axle = LibrarySlot<Axle *(*)(LibraryFileDetails *, int32_t)>(8032)(library_, type);
    axle->Track = 1550 * kLibraryMicrometre;
    axle->TyreDiameter = 650 * kLibraryMicrometre;
    axle->TyreWidth = 205 * kLibraryMicrometre;
    axle->TotalWheels = 2;
    Hang(groupNode, axle, groupNode->General.ID, 0);
  }
  // A coupling (position -2 front, -3 rear) of type dx behind the datum, 1.2 m high.
  void AddCoupling(int32_t position, int32_t type, int32_t dx) {
    auto *coupling = LibrarySlot<Coupling *(*)(LibraryFileDetails *, int32_t, int32_t)>(8304)(library_, 0, position);
    coupling->General.TypeID = type;
    coupling->General.Status = -1;
    Part(coupling, dx)->DistanceZ = 1200 * kLibraryMicrometre;
  }
  ObjectMapEntry *Part(void *row, int32_t dx) {
    ObjectMapEntry *node = Hang(unitNode_, row, datumNode_ ? datumNode_->General.ID : 0, datumNode_ ? dx : 0);
    if (!datumNode_) datumNode_ = node;
    return node;
  }
  ObjectMapEntry *Hang(void *parent, void *row, int32_t from, int32_t dx) {
    auto add = LibrarySlot<ObjectMapEntry *(*)(LibraryFileDetails *, void *, int32_t, void *)>(8344);
    ObjectMapEntry *node = add(library_, parent, 0, row);
    node->FromOMID = from ? from : node->General.ID;
    node->DistanceX = dx;
    return node;
  }
  // A car: front Ackerman group steering 35 degrees, fixed rear group 2.70 m behind.
  ObjectMapEntry *MakeCar() {
    ObjectMapEntry *car = NewVehicle(-4, u"Test car");
    AddUnit(-1, -1);
    AddGroup(-1, -21, 0, 35000);
    AddGroup(-2, -23, 2700 * kLibraryMicrometre, 0);
    return car;
  }

  HMODULE ui_ = nullptr;
  LibraryFileDetails *library_ = nullptr;
  int32_t vehicleType_ = 0;
  ObjectMapEntry *vehicleNode_ = nullptr, *unitNode_ = nullptr, *datumNode_ = nullptr;

 private:
  template <typename Fn>
  static Fn LibrarySlot(uint32_t offset) {
    return reinterpret_cast<Fn>(GVSlot(gGlobals, offset));
  }
  static int32_t TextForTests(int32_t id, char16_t *buffer, int32_t bytes, const char16_t *, const char16_t *,
                              const char16_t *, const char16_t *) {
    WStrCpy(buffer, size_t(bytes / 2), WFormatString(u"Text%d", id).c_str());
    return 1;
  }
};
