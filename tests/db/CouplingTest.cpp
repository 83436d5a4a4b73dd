// Couplings: defaults, the two coupling defaults of the path engine, matching and write-back.
#include "DBFixture.h"
#include "db/DB_COUPLING.h"
#include "db/DB_OBJMAP.h"

namespace {

class CouplingTest : public DBTest {};

TEST_F(CouplingTest, DefaultCouplingAtTheRear) {
  LibraryFileDetails *lib = NewLibrary();
  // The last argument ends up in Position. The record is returned already entered in the library,
  // with a use counter of 1, and can be found there by its ID.
  Coupling *c = GetDefaultCoupling(lib, 99, -3);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Position, -3);
  EXPECT_EQ(c->General.Status, -2);
  EXPECT_EQ(c->AngleLimited, 1);
  EXPECT_EQ(c->Horizontal, 90000);
  EXPECT_EQ(c->Vertical, 0);
  EXPECT_EQ(c->Twist, 0);
  EXPECT_EQ(c->Capability, -11);
  EXPECT_EQ(c->HeightAsPrecedingUnit, 1);
  EXPECT_EQ(c->MaxLoadWeight, 0);
  EXPECT_EQ(c->General.TypeID, -1);
  EXPECT_EQ(c->General.CategoryID, -1);
  EXPECT_EQ(c->General.ClassificationID, -1);
  EXPECT_EQ(c->General.UseCounter, 1);
  EXPECT_EQ(c->General.Library, lib);
  EXPECT_EQ(FindCouplingStruct(lib, c->General.ID), c);
  EXPECT_EQ(GetDefaultCoupling(nullptr, 0, -2), nullptr);
}

TEST_F(CouplingTest, DefaultHeightAndArticulationAngle) {
  struct Case {
    int32_t wheelType, flag;
    double expected;
  };
  // For wheel type -2 the flag decides: 0 gives 500000 and 1 gives 1000000. For -1 the flag makes
  // no difference, and both values give 500000. Type -5 with flag 7 gives 1000000.
  const Case cases[] = {{-2, 0, 500000}, {-2, 1, 1000000}, {-1, 1, 500000}, {-1, 0, 500000}, {-5, 7, 1000000}};
  for (const Case &c : cases)
    EXPECT_DOUBLE_EQ(DefaultCouplingHeight(c.wheelType, -21, c.flag, 1000000, 0), c.expected)
        << c.wheelType << " " << c.flag;
  EXPECT_EQ(DefaultCouplingArticAngle(), 10000);
}

TEST_F(CouplingTest, MatchingAndWriteBackCoverEveryOwnField) {
  LibraryFileDetails *lib = NewLibrary();
  Coupling *row = GetDefaultCoupling(lib, 0, -2);
  // The probe is in no library's list, so changing it cannot disturb the search, and the test must
  // release it itself at the end.
  Coupling *probe = static_cast<Coupling *>(ALLOCATE_RECORD(STRUCTID_Coupling, int32_t(sizeof(Coupling))));
  // Pointers to members let one loop change the fields one at a time. A field added to Coupling's
  // comparison should be added here too, or a match that ignores it would go unnoticed.
  int32_t Coupling::*const fields[] = {&Coupling::Vertical, &Coupling::Horizontal, &Coupling::Twist,
                                       &Coupling::Position, &Coupling::Capability, &Coupling::HeightAsPrecedingUnit,
                                       &Coupling::MaxLoadWeight};
  for (int32_t Coupling::*f : fields) {
    // The fresh copy undoes the change of the pass before, so just one field differs when a result
    // of 0, meaning no match, is expected.
    CopyListStruct(probe, row);
    EXPECT_EQ(FindMatchingCouplingID(lib, probe), row->General.ID);
    probe->*f += 1;
    EXPECT_EQ(FindMatchingCouplingID(lib, probe), 0);
  }
  CopyListStruct(probe, row);
  probe->AngleLimited = 0;
  EXPECT_EQ(FindMatchingCouplingID(lib, probe), 0);
  CopyListStruct(probe, row);
  probe->CG.Weight = 5;
  EXPECT_EQ(FindMatchingCouplingID(lib, probe), 0);
  probe->General.TypeID = -2;
  probe->General.Status = -1;
  probe->AngleLimited = 0;
  // The probe now differs from row in each of these fields, so a match by content would fail.
  // GetUpdatedCoupling must still come back with row itself and write the new values into it.
  for (int32_t Coupling::*f : fields) probe->*f += 3;

  int32_t id = 0;
  EXPECT_EQ(GetUpdatedCoupling(lib, probe, &id), row);
  EXPECT_EQ(row->General.TypeID, -2);
  EXPECT_EQ(row->General.Status, -1);
  EXPECT_EQ(row->AngleLimited, 0);
  EXPECT_EQ(row->CG.Weight, 5);
  for (int32_t Coupling::*f : fields) EXPECT_EQ(row->*f, probe->*f);
  Coupling *copy = nullptr;
  LibraryFileDetails *other = NewLibrary();
  EXPECT_EQ(CloneCoupling(row, other, &copy, 0), 1);
  ASSERT_NE(copy, nullptr);
  // The search compares content, so a record of one library finds its clone in another, and the ID
  // returned is the clone's.
  EXPECT_EQ(FindMatchingCouplingID(other, row), copy->General.ID);
  RELEASE_RECORD(probe);
}

TEST_F(CouplingTest, CouplingsMatchAcrossLibrariesWithTheirPlacements) {
  LibraryFileDetails *a = NewLibrary();
  LibraryFileDetails *b = NewLibrary();
  ObjectMapEntry *e = AddObjectToObjectMap(a, a, 0, GetDefaultCoupling(a, 0, -3));
  ObjectMapEntry *f = AddObjectToObjectMap(b, b, 0, GetDefaultCoupling(b, 0, -3));
  ASSERT_TRUE(e && f);
  EXPECT_TRUE(CouplingsMatch(a, e, b, f));
  f->FromFeatureID = -5;
  EXPECT_FALSE(CouplingsMatch(a, e, b, f));
  // Put back first, so that DistanceY is the only difference left.
  f->FromFeatureID = e->FromFeatureID;
  f->DistanceY = 9;
  EXPECT_TRUE(CouplingsMatch(a, e, b, f)) << "only DistanceX, Direction and the features are compared";
  // The entry points to the coupling itself, so with the compared placement values equal, a
  // changed coupling alone must break the match.
  static_cast<Coupling *>(f->Object)->Twist = 1;
  EXPECT_FALSE(CouplingsMatch(a, e, b, f));
}

}  // namespace
