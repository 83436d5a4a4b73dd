// Test vehicles hung node by node into a vehicle library through the engine's library slots, as the
// test-vehicle factory hangs its own (sizes in micrometres, placed from the unit's datum node). A fixture
// derives from it beside its test base and opens library_ itself.
#pragma once
#include "clay/CLAY_SCHAR.h"
#include "db/DB_RECORDS.h"
#include "inc/GlobalVariables.h"

#include <cstdint>

class SlotVehicleBuilder {
 protected:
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

  LibraryFileDetails *library_ = nullptr;
  int32_t vehicleType_ = 0;
  ObjectMapEntry *vehicleNode_ = nullptr, *unitNode_ = nullptr, *datumNode_ = nullptr;

 private:
  template <typename Fn>
  static Fn LibrarySlot(uint32_t offset) {
    return reinterpret_cast<Fn>(GVSlot(gGlobals, offset));
  }
};
