// The repairs after reading an old library that depend on the data version of the read stream:
// drawbar pivots and linkages.
#include "VehicleTreeFixture.h"
#include "db/DB_FileReadCommon.h"

namespace {

class UnitRepairTest : public VehicleTreeTest {
 protected:
  static ReadStreamDetails Stream(int32_t version) {
    ReadStreamDetails stream;
    stream.Status = 1;
    stream.DataVersion = version;
    return stream;
  }
};

TEST_F(UnitRepairTest, DrawbarPivotsMoveTheRearOfOldUnits) {
  struct Case {
    int32_t version, pivot, moved;
  };
  const Case cases[] = {
      {650, 300000, 600000}, {-650, 300000, 600000}, {550, 300000, 300000}, {601, 300000, 600000},
      {700, 300000, 600000}, {701, 300000, 0},       {650, 0, 0},
  };
  for (const Case &c : cases) {
    LibraryFileDetails *lib = NewLibrary();
    TractorTree t = AddTractor(lib);
    ObjectMapEntry *trailer = AddUnit(lib, t.vehicle, false);
    ObjectMapEntry *drawbar = AddAxleGroup(lib, trailer, -1, 0, 0, -25);
    RowOf<AxleGroup>(drawbar)->PivotOffset = c.pivot;
    int32_t datum = drawbar->General.ID;
    ObjectMapEntry *body = AddShapeGroup(lib, trailer, -2, datum, 100);
    ObjectMapEntry *rear = AddAxleGroup(lib, trailer, -2, datum, 200);
    ObjectMapEntry *secondRear = AddAxleGroup(lib, trailer, -2, datum, 250);
    ObjectMapEntry *front = AddCoupling(lib, trailer, -2, datum, 300);
    ObjectMapEntry *back = AddCoupling(lib, trailer, -3, datum, 400);
    ObjectMapEntry *secondBody = AddShapeGroup(lib, trailer, -5, datum, 500);
    ValidateObjectMap(lib);
    ReadStreamDetails stream = Stream(c.version);
    EXPECT_EQ(ValidateDrawbars(&stream, lib), 1);
    EXPECT_EQ(rear->DistanceX, 200 + c.moved) << c.version;
    EXPECT_EQ(body->DistanceX, 100 + c.moved) << c.version;
    EXPECT_EQ(back->DistanceX, 400 + c.moved) << c.version;
    EXPECT_EQ(secondRear->DistanceX, 250) << "only the first rear group";
    EXPECT_EQ(secondBody->DistanceX, 500) << "only the first shape group";
    EXPECT_EQ(front->DistanceX, 300);
    EXPECT_EQ(t.rear->DistanceX, 3000000) << "a unit without a drawbar group stays";
    EXPECT_EQ(stream.Status, 1);
  }
}

TEST_F(UnitRepairTest, LinkagesOfOldData) {
  struct Case {
    int32_t version;
    bool defaultAdded;
    int32_t flags;  // of the linked group with a speed rule
    bool proportionRepair;
  };
  const Case cases[] = {
      {650, true, 5, true},
      {701, false, 5, true},
      {87499, false, 5, true},
      {87500, false, 0, false},
  };
  for (const Case &c : cases) {
    LibraryFileDetails *lib = NewLibrary();
    TractorTree t = AddTractor(lib);
    // The front group has a speed rule only and is linked to the rear one; its row is also used by a
    // second vehicle, which must keep it unchanged.
    AddLinkage(lib, t.front, -1);
    t.front->LinkedToOMID = t.rear->General.ID;
    AxleGroup *shared = RowOf<AxleGroup>(t.front);
    ObjectMapEntry *otherUnit = AddUnit(lib, AddVehicle(lib));
    ObjectMapEntry *otherUse = Hang(lib, otherUnit, shared);
    // The rear group has an angle rule measured as a length.
    ObjectMapEntry *lengthRule = AddLinkage(lib, t.rear, -2);
    RowOf<Linkage>(lengthRule)->ProportionBasis = -3;
    RowOf<Linkage>(lengthRule)->Proportion = 1500;
    ValidateObjectMap(lib);

    ReadStreamDetails stream = Stream(c.version);
    EXPECT_EQ(ValidateLinkages(lib, &stream), 1);
    EXPECT_EQ(lib->LinksForced, 0) << c.version;
    std::vector<int32_t> bases;
    for (ObjectMapEntry *l : Kids(lib, t.front, STRUCTID_Linkage)) bases.push_back(RowOf<Linkage>(l)->Basis);
    EXPECT_EQ(bases, c.defaultAdded ? (std::vector<int32_t>{-1, -2}) : (std::vector<int32_t>{-1})) << c.version;
    AxleGroup *own = static_cast<AxleGroup *>(FindAxleGroupStruct(lib, t.front->ObjectID));
    ASSERT_NE(own, nullptr);
    // The rules are those the group had when it was read: the speed rule asks for bits 1 and 4.
    EXPECT_EQ(own->SecondarySteeringFlags, c.flags) << c.version;
    if (c.flags) {
      EXPECT_NE(own, shared) << "a shared row is cloned before it is changed";
      EXPECT_EQ(t.front->Object, own);
      EXPECT_EQ(shared->SecondarySteeringFlags, 0);
      EXPECT_EQ(otherUse->Object, shared);
    }
    // The length is made relative to the effective steered axle of the rear-steered unit (at 0 here:
    // the axles have no size) and changes sign.
    EXPECT_EQ(stream.Status, 1) << c.version;
    EXPECT_EQ(RowOf<Linkage>(lengthRule)->Proportion, c.proportionRepair ? -1500 : 1500) << c.version;
  }
}

}  // namespace
