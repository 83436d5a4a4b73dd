// Small vehicle trees built through the library's own operations: vehicles, units and the axle groups,
// couplings, shape groups, shapes, axles and linkages below them, each placed from a node by DistanceX.
#pragma once
#include "DBFixture.h"
#include "db/DB_AXLEGRPS.h"
#include "db/DB_AXLES.h"
#include "db/DB_COUPLING.h"
#include "db/DB_LINKAGES.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_SHAPEGRP.h"
#include "db/DB_SHAPES.h"
#include "db/DB_UNITS.h"
#include "db/DB_VEHICLES.h"
#include "drv/DRV_SPINEVH.h"

class VehicleTreeTest : public DBTest {
 protected:
  // A child node of row below parent, placed dx from the node from (0: the node itself, a datum).
  static ObjectMapEntry *Hang(LibraryFileDetails *lib, void *parent, void *row, int32_t from = 0, int32_t dx = 0) {
    ObjectMapEntry *node = AddObjectToObjectMap(lib, parent, OBJECT_MAP_LAST_CHILD, row);
    EXPECT_NE(node, nullptr);
    if (!node) return nullptr;
    node->FromOMID = from ? from : node->General.ID;
    node->DistanceX = dx;
    return node;
  }
  static ObjectMapEntry *AddVehicle(LibraryFileDetails *lib, int32_t type = -3, void *parent = nullptr) {
    Vehicle *v = GetDefaultVehicle(lib);
    v->General.TypeID = type;
    return Hang(lib, parent ? parent : lib, v);
  }
  static ObjectMapEntry *AddUnit(LibraryFileDetails *lib, ObjectMapEntry *vehicle, bool tractor = true) {
    return Hang(lib, vehicle, GetDefaultUnit(lib, tractor ? 1 : 0));
  }
  static ObjectMapEntry *AddAxleGroup(LibraryFileDetails *lib, ObjectMapEntry *unit, int32_t position,
                                      int32_t from = 0, int32_t dx = 0, int32_t type = 0) {
    AxleGroup *g = GetDefaultAxleGroup(lib, 1, position, -3);
    if (type) g->General.TypeID = type;
    return Hang(lib, unit, g, from, dx);
  }
  static ObjectMapEntry *AddCoupling(LibraryFileDetails *lib, ObjectMapEntry *unit, int32_t position, int32_t from = 0,
                                     int32_t dx = 0) {
    return Hang(lib, unit, GetDefaultCoupling(lib, 0, position), from, dx);
  }
  static ObjectMapEntry *AddShapeGroup(LibraryFileDetails *lib, ObjectMapEntry *unit, int32_t type, int32_t from = 0,
                                       int32_t dx = 0) {
    return Hang(lib, unit, GetDefaultShapeGroup(lib, type), from, dx);
  }
  static ObjectMapEntry *AddShape(LibraryFileDetails *lib, ObjectMapEntry *group, int32_t type) {
    Shape *s = GetDefaultShape(lib, -3, -2, -1);
    s->General.TypeID = type;
    return Hang(lib, group, s, group->General.ID);
  }
  static ObjectMapEntry *AddAxle(LibraryFileDetails *lib, ObjectMapEntry *group, int32_t dx = 0) {
    return Hang(lib, group, GetDefaultAxle(lib, -23), group->General.ID, dx);
  }
  static ObjectMapEntry *AddLinkage(LibraryFileDetails *lib, ObjectMapEntry *group, int32_t basis) {
    Linkage *l = GetDefaultLinkage(lib, -1);
    l->Basis = basis;
    return Hang(lib, group, l, group->General.ID);
  }

  // A rigid vehicle of one tractor unit on its front axle group: rear group 3 m behind it, front
  // coupling 1 m ahead, rear coupling 4 m behind, and a body group 0.5 m ahead.
  struct TractorTree {
    ObjectMapEntry *vehicle, *unit, *front, *rear, *frontCoupling, *rearCoupling, *body;
  };
  static TractorTree AddTractor(LibraryFileDetails *lib, int32_t vehicleType = -3) {
    TractorTree t{};
    t.vehicle = AddVehicle(lib, vehicleType);
    t.unit = AddUnit(lib, t.vehicle, true);
    t.front = AddAxleGroup(lib, t.unit, -1);
    int32_t datum = t.front->General.ID;
    t.rear = AddAxleGroup(lib, t.unit, -2, datum, 3000000);
    t.frontCoupling = AddCoupling(lib, t.unit, -2, datum, -1000000);
    t.rearCoupling = AddCoupling(lib, t.unit, -3, datum, 4000000);
    t.body = AddShapeGroup(lib, t.unit, -2, datum, -500000);
    AddAxle(lib, t.front);
    AddAxle(lib, t.rear);
    return t;
  }

  static Unit *UnitRow(ObjectMapEntry *e) { return static_cast<Unit *>(e->Object); }
  template <typename Row>
  static Row *RowOf(ObjectMapEntry *e) {
    return static_cast<Row *>(e->Object);
  }
  static double PositionOf(LibraryFileDetails *lib, ObjectMapEntry *e) {
    sPoint p{};
    EXPECT_EQ(CalcOffsetFromDatum(lib, e, &p, 1.0), 1);
    return p.x;
  }
  // The live children of parent (a node, or the library for the top level) mapping structID, in object order.
  static std::vector<ObjectMapEntry *> Kids(LibraryFileDetails *lib, void *parent, int32_t structID = 0) {
    return OrderedChildren(lib, parent, structID);
  }

  // A spine vehicle made by hand, as the builder would leave it: units of the given entries, factor f.
  static SpineVehicle *HandSpineVehicle(LibraryFileDetails *lib, std::vector<ObjectMapEntry *> units, double f) {
    int32_t n = int32_t(units.size());
    auto *v = static_cast<SpineVehicle *>(ALLOCATE_RECORD(STRUCTID_SpineVehicle, SpineVehicleSize(n)));
    v->Library = lib;
    v->DBUToDUFactor = f;
    v->NumberOfSpines = n;
    v->SteeredSpineUnit = -1;
    for (int32_t i = 0; i < n; ++i) {
      SpineUnit &u = SpineVehicleUnits(v)[i];
      u.UnitNo = i + 1;
      u.UnitOMID = units[i] ? units[i]->General.ID : 0;
    }
    return v;
  }
};
