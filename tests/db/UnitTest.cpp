// Units: defaults, matching, clone and write-back with attributes, tree comparison, reference datums
// and re-anchoring, the default driver position, the repairs after reading, shape replacement and the
// wing mirror's default place; and the spine vehicle records the unit operations read.
#include "VehicleTreeFixture.h"
#include "db/DB_OBJATTRIB.h"

namespace {

// Extends the shared tree fixture with helpers for attribute lists and for unit rows that stand
// outside every library list. The static helpers keep no state, so a test can mix library rows and
// probes freely, as long as it frees each probe itself.
class UnitTest : public VehicleTreeTest {
 protected:
  // Builds the record by hand instead of through the unit operations, so a test controls exactly
  // which attributes a unit has and in which order; new ones go to the tail. Owner has to be the
  // unit whose list takes the record, because DropObjectAttrib is handed only the attribute and no
  // list.
  static ObjectAttrib *AddAttrib(Unit *unit, int32_t type, const char16_t *name) {
    auto *a = static_cast<ObjectAttrib *>(ALLOCATE_RECORD(STRUCTID_ObjectAttrib, int32_t(sizeof(ObjectAttrib))));
    a->Data.ObjectAttribTypeID = type;
    CopyTosChar(SCHAR_TAG, &a->Data.Name, name);
    a->Header.Owner = unit;
    AddToLList(a, &unit->ObjectAttribs);
    return a;
  }
  // Reads the names in list order, so comparing the result with a vector checks the order and the
  // number of attributes as well as their texts.
  static std::vector<std::u16string> AttribNames(const Unit *unit) {
    std::vector<std::u16string> names;
    for (auto *a = static_cast<ObjectAttrib *>(unit->ObjectAttribs.Head); a; a = NextRecord(a))
      names.push_back(Text(a->Data.Name));
    return names;
  }
  // An unlinked copy of a unit row, as an editor holds it (freed with FreeProbe).
  static Unit *Probe(const Unit *from) {
    auto *u = static_cast<Unit *>(ALLOCATE_RECORD(STRUCTID_Unit, int32_t(sizeof(Unit))));
    CopyListStruct(u, from);
    // Text pointers carried over by the struct copy would still be those of the source row.
    // Clearing the eight that start at Name, before the header texts are cloned, gives the probe
    // strings of its own, so FreeProbe cannot release the row's. This relies on the eight pointers
    // lying next to each other from Name onwards.
    std::memset(&u->General.Name, 0, 8 * sizeof(sChar *));
    CloneComponentHeaderText(&u->General, &from->General);
    // Cleared before the copy for the same reason: the old value is the source row's string, and a
    // text setter working on it could alter or free that string.
    u->BlockName = nullptr;
    CopysChars(SCHAR_TAG, &u->BlockName, from->BlockName);
    // The copied list head would still point at the source row's attributes. Starting from an
    // empty list and adding new records keeps the two lists apart and makes the probe the owner of
    // its own attributes.
    InitalizeLList(&u->ObjectAttribs);
    for (auto *a = static_cast<const ObjectAttrib *>(from->ObjectAttribs.Head); a; a = NextRecord(a))
      AddAttrib(u, a->Data.ObjectAttribTypeID, sCharPtr(a->Data.Name));
    return u;
  }
  // DropUnitData releases what the unit holds, then the record itself goes. The order matters,
  // since the texts and attributes can be reached only through the record. It is meant for probes
  // alone: a row still linked into a library would leave its list pointing at freed memory.
  static void FreeProbe(Unit *u) {
    DropUnitData(u);
    RELEASE_RECORD(u);
  }
};

TEST_F(UnitTest, DefaultUnitOfATractorAndOfATrailer) {
  LibraryFileDetails *lib = NewLibrary();
  struct Case {
    int32_t tractor, type, datum, frontAxle;
  };
  // A tractor starts with datum -1, the front axle group, and a trailer with -2, the front
  // coupling, and only the tractor has a front axle. Everything checked below these four columns
  // is the same for both kinds.
  for (const Case &c : {Case{1, -1, -1, 1}, Case{0, -2, -2, 0}}) {
    // Read again in each round because both units go into the same library, so the second ID
    // follows the first instead of starting afresh.
    int32_t counter = lib->CurrentIDCounter;
    Unit *u = GetDefaultUnit(lib, c.tractor);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->General.ID, counter + 1);
    EXPECT_EQ(u->General.TypeID, c.type);
    EXPECT_EQ(u->DatumID, c.datum);
    EXPECT_EQ(u->FrontAxle, c.frontAxle);
    EXPECT_EQ(u->RearAxle, 1);
    EXPECT_EQ(u->Flags, 1);
    EXPECT_EQ(u->LockToLockTimeFwd, 4000);
    EXPECT_EQ(u->LockToLockTimeRev, 4000);
    EXPECT_EQ(u->SecondarySteeringLtoLTime, 8000);
    EXPECT_EQ(Text(u->General.Name), u"(Unnamed)");
    EXPECT_EQ(u->General.CategoryID, -1);
    EXPECT_EQ(u->General.ClassificationID, -1);
    EXPECT_EQ(u->General.Status, -1);
    EXPECT_EQ(u->AutoCalcSteering, 1);
    EXPECT_EQ(u->AutoCalcType, -1);
    EXPECT_EQ(u->KerbTurnBasis, -2);
    EXPECT_EQ(u->WallTurnBasis, -5);
    EXPECT_EQ(u->AutoCalcEFA, 1);
    EXPECT_EQ(u->AutoCalcERA, 1);
    EXPECT_EQ(u->MinManualLinkage, -1);
    EXPECT_EQ(u->MaxManualLinkage, 1);
    EXPECT_EQ(u->DefaultTemplateTransitionType, 3);
    EXPECT_EQ(u->General.UseCounter, 1);
    EXPECT_EQ(u->General.Library, lib);
    EXPECT_EQ(u->General.DateStamp, 20171204);
    EXPECT_EQ(lib->Units.Tail, u);
  }
  EXPECT_EQ(GetDefaultUnit(nullptr, 1), nullptr);
}

TEST_F(UnitTest, MatchingComparesFieldsBlockNameAndAttributesOneWay) {
  LibraryFileDetails *lib = NewLibrary();
  Unit *row = GetDefaultUnit(lib, 1);
  CopyTosChar(SCHAR_TAG, &row->BlockName, u"Truck");
  AddAttrib(row, 10101, u"door");
  AddAttrib(row, 10302, u"fuel");

  // The probe is in no library list, so a hit can only be the row, never the probe finding itself.
  Unit *probe = Probe(row);
  EXPECT_EQ(FindMatchingUnitID(lib, probe), row->General.ID);
  CopyTosChar(SCHAR_TAG, &probe->BlockName, u"TRUCK");
  EXPECT_EQ(FindMatchingUnitID(lib, probe), row->General.ID) << "texts compare without case";
  // Leaves the probe with "door" alone while the row still has "door" and "fuel". The probe's
  // attributes are then a subset of the row's, which is enough for a match.
  DropObjectAttrib(static_cast<ObjectAttrib *>(probe->ObjectAttribs.Tail));
  EXPECT_EQ(FindMatchingUnitID(lib, probe), row->General.ID) << "the row may hold more attributes";
  // The probe now has "door" and "custom". The first is found in the row and the second is not, so
  // one missing attribute is enough to refuse the match.
  AddAttrib(probe, 10350, u"custom");
  EXPECT_EQ(FindMatchingUnitID(lib, probe), 0) << "every attribute of the unit must be in the row";
  FreeProbe(probe);

  struct Change {
    const char *what;
    void (*apply)(Unit *);
  };
  // Each entry moves one field away from the value in the row, for instance Status from its
  // default -1 to 0, or Flags from 1 to 3. The Flags case is stricter than UnitsMatch, which
  // accepts 1 against 3 because it looks at bit 0 only.
  const Change changes[] = {
      {"Flags", [](Unit *u) { u->Flags = 3; }},
      {"DefaultTemplateTransitionValue", [](Unit *u) { u->DefaultTemplateTransitionValue = 1; }},
      {"GroundClearance", [](Unit *u) { u->GroundClearance = 1; }},
      {"BlockName", [](Unit *u) { DropsChar(&u->BlockName); }},
      {"CG", [](Unit *u) { u->CG.Weight = 1; }},
      {"Status", [](Unit *u) { u->General.Status = 0; }},
      {"Notes", [](Unit *u) { CopyTosChar(SCHAR_TAG, &u->General.Notes, u"x"); }},
      {"category", [](Unit *u) { u->General.CategoryID = -46; }},
  };
  // A fresh probe for every change keeps the differences from adding up, so a result of 0 can be
  // put down to the one field named in the message.
  for (const Change &c : changes) {
    Unit *p = Probe(row);
    c.apply(p);
    EXPECT_EQ(FindMatchingUnitID(lib, p), 0) << c.what;
    FreeProbe(p);
  }
}

TEST_F(UnitTest, CloneGivesOwnTextsAndAttributesAndWriteBackReplacesThem) {
  LibraryFileDetails *a = NewLibrary();
  LibraryFileDetails *b = NewLibrary();
  Unit *row = GetDefaultUnit(a, 1);
  CopyTosChar(SCHAR_TAG, &row->BlockName, u"Bus");
  AddAttrib(row, 10101, u"door");

  Unit *copy = nullptr;
  // The last two arguments are the match flag and the rename flag. With matching off and renaming
  // on, a new row named "Copy of ..." is made in b.
  ASSERT_EQ(CloneUnit(row, b, &copy, 0, 1), 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Text(copy->General.Name), u"Copy of (Unnamed)");
  EXPECT_NE(copy->BlockName, row->BlockName);
  EXPECT_EQ(Text(copy->BlockName), u"Bus");
  ASSERT_EQ(AttribNames(copy), std::vector<std::u16string>{u"door"});
  // The attribute must be a new record that names the copy as its owner. A shared record would be
  // released twice, once with each unit.
  auto *attrib = static_cast<ObjectAttrib *>(copy->ObjectAttribs.Head);
  EXPECT_NE(attrib, row->ObjectAttribs.Head);
  EXPECT_EQ(attrib->Header.Owner, copy);
  EXPECT_EQ(copy->General.PreviousID, row->General.ID);
  EXPECT_EQ(copy->General.Library, b);

  Unit *same = nullptr;
  ASSERT_EQ(CloneUnit(row, a, &same, 1, 0), 1);
  EXPECT_EQ(same, row) << "with the match flag an equal row is handed out";

  // Edits are made on an unlinked copy, and the row changes only when GetUpdatedUnit writes them
  // back. The probe swaps "door" for two other attributes, so the write-back has to remove an old
  // one as well as add new ones.
  Unit *edited = Probe(row);
  CopyTosChar(SCHAR_TAG, &edited->BlockName, u"Coach");
  DropObjectAttrib(static_cast<ObjectAttrib *>(edited->ObjectAttribs.Head));
  AddAttrib(edited, 10302, u"fuel");
  AddAttrib(edited, 10308, u"lavatory");
  edited->OverallHeight = 4000000;
  int32_t id = 0;
  Unit *written = GetUpdatedUnit(a, edited, &id);
  EXPECT_EQ(written, row) << "a row used once is rewritten in place";
  EXPECT_EQ(id, row->General.ID);
  EXPECT_EQ(Text(row->BlockName), u"Coach");
  EXPECT_EQ(row->OverallHeight, 4000000);
  EXPECT_EQ(AttribNames(row), (std::vector<std::u16string>{u"fuel", u"lavatory"}));
  // After the write-back the attributes must name the row as owner, not the edited record, which
  // is freed right after this loop.
  for (auto *at = static_cast<ObjectAttrib *>(row->ObjectAttribs.Head); at; at = NextRecord(at))
    EXPECT_EQ(at->Header.Owner, row);
  FreeProbe(edited);
}

TEST_F(UnitTest, UnitsMatchAcrossLibrariesComparesFlagsBitZeroAndChildren) {
  LibraryFileDetails *a = NewLibrary();
  LibraryFileDetails *b = NewLibrary();
  TractorTree x = AddTractor(a);
  TractorTree y = AddTractor(b);
  EXPECT_TRUE(UnitsMatch(a, x.unit, b, y.unit));
  // 3 is binary 11, so bit 0 is still set as in the default 1 and the units match. The value 0
  // clears that bit and they do not.
  UnitRow(y.unit)->Flags = 3;
  EXPECT_TRUE(UnitsMatch(a, x.unit, b, y.unit)) << "only bit 0 of Flags counts";
  UnitRow(y.unit)->Flags = 0;
  EXPECT_FALSE(UnitsMatch(a, x.unit, b, y.unit));
  UnitRow(y.unit)->Flags = 1;
  UnitRow(y.unit)->MaxManualLinkage = 2;
  EXPECT_FALSE(UnitsMatch(a, x.unit, b, y.unit));
  UnitRow(y.unit)->MaxManualLinkage = 1;

  // Distances are whole micrometres, 1 000 000 to the metre, so this shift is the smallest
  // possible one and shows that positions are compared exactly. It is undone straight away, so
  // that the next check starts again from equal trees.
  y.rearCoupling->DistanceX += 1;
  EXPECT_FALSE(UnitsMatch(a, x.unit, b, y.unit)) << "a coupling placed elsewhere";
  y.rearCoupling->DistanceX -= 1;
  AddShape(b, y.body, -41);
  EXPECT_FALSE(UnitsMatch(a, x.unit, b, y.unit)) << "a shape group with a shape more";
  // Giving a the same extra shape makes the trees equal again. Without this step the axle-group
  // check below would fail because of the shape and prove nothing about axle groups.
  AddShape(a, x.body, -41);
  EXPECT_TRUE(UnitsMatch(a, x.unit, b, y.unit));
  AddAxleGroup(a, x.unit, -2, x.front->General.ID, 5000000);
  EXPECT_FALSE(UnitsMatch(a, x.unit, b, y.unit)) << "the axle-group walks must end together";
}

TEST_F(UnitTest, ReferenceDatumIsTheLastChildOfItsPosition) {
  LibraryFileDetails *lib = NewLibrary();
  ObjectMapEntry *vehicle = AddVehicle(lib);
  ObjectMapEntry *unit = AddUnit(lib, vehicle);
  ObjectMapEntry *rear1 = AddAxleGroup(lib, unit, -2);
  ObjectMapEntry *front = AddAxleGroup(lib, unit, -1);
  ObjectMapEntry *rear3 = AddAxleGroup(lib, unit, -2);
  ObjectMapEntry *coupling = AddCoupling(lib, unit, -3);
  // The front group takes order 2 between the two rear ones, so the orders are 1, 2 and 3. The
  // rear datum must then come from order 3 and not from the first rear group found.
  ASSERT_EQ(rear1->ObjectOrder, 1);
  ASSERT_EQ(rear3->ObjectOrder, 3);
  // Datum ids and child positions are numbered differently. The rear axle groups were added with
  // position -2 but are asked for as datum -4, and the coupling added as -3 is datum -5. A
  // position number passed as a datum id therefore gives the wrong child or none.
  EXPECT_EQ(GetReferenceDatumOMID(lib, unit, -4), rear3->General.ID);
  EXPECT_EQ(GetReferenceDatumOMID(lib, unit, -1), front->General.ID);
  EXPECT_EQ(GetReferenceDatumOMID(lib, unit, -5), coupling->General.ID);
  EXPECT_EQ(GetReferenceDatumOMID(lib, unit, -2), 0) << "no front coupling";
  EXPECT_EQ(GetReferenceDatumOMID(lib, unit, -3), 0) << "not a datum id";
  EXPECT_EQ(GetReferenceDatumOMID(lib, nullptr, -1), 0);
}

TEST_F(UnitTest, ChangingTheDatumKeepsEveryChildInPlace) {
  LibraryFileDetails *lib = NewLibrary();
  TractorTree t = AddTractor(lib);
  std::vector<ObjectMapEntry *> children = {t.front, t.rear, t.frontCoupling, t.rearCoupling, t.body};
  std::vector<double> before;
  // Positions are taken before the change because FromOMID and DistanceX are both rewritten. Only
  // the resolved position can show whether a child moved against the others.
  for (ObjectMapEntry *c : children) before.push_back(PositionOf(lib, c));
  ASSERT_EQ(ChangeReferenceDatumID(lib, t.unit, -4), 1);
  EXPECT_EQ(UnitRow(t.unit)->DatumID, -4);
  EXPECT_EQ(t.rear->FromOMID, t.rear->General.ID) << "the new datum is its own anchor";
  EXPECT_EQ(t.rear->DistanceX, 0);
  for (size_t i = 0; i < children.size(); ++i) {
    EXPECT_EQ(children[i]->FromOMID, t.rear->General.ID) << i;
    // The rear group stood at 3 000 000 from the old datum and is now the origin, so every
    // position drops by that amount. The front group goes from 0 to -3 000 000 and the rear
    // coupling from 4 000 000 to 1 000 000.
    EXPECT_EQ(PositionOf(lib, children[i]), before[i] - 3000000.0) << i;
  }
  EXPECT_EQ(t.front->DistanceX, -3000000);
  EXPECT_EQ(t.rearCoupling->DistanceX, 1000000);

  // A child whose anchor is missing cannot be placed: -41, and it keeps its anchor.
  ObjectMapEntry *lost = AddShapeGroup(lib, t.unit, -5, 987654, 100);
  EXPECT_EQ(ChangeReferenceDatumID(lib, t.unit, -2), -41);
  EXPECT_EQ(lost->FromOMID, 987654);
  // One child that cannot be placed does not stop the rest: the others are re-anchored and DatumID
  // is written although the call returns -41. The front coupling lay at -1 000 000 from the front
  // group, so the rear group is now 3 000 000 + 1 000 000 = 4 000 000 from it.
  EXPECT_EQ(t.rear->FromOMID, t.frontCoupling->General.ID);
  EXPECT_EQ(t.rear->DistanceX, 4000000);
  EXPECT_EQ(UnitRow(t.unit)->DatumID, -2);

  // No child for the datum: nothing moves.
  ObjectMapEntry *other = AddUnit(lib, t.vehicle);
  ObjectMapEntry *only = AddAxleGroup(lib, other, -1);
  // The status is the same -41 as above, but here DatumID keeps its old value. A caller that needs
  // to know whether the datum changed must read the row, not the status.
  EXPECT_EQ(ChangeReferenceDatumID(lib, other, -5), -41);
  EXPECT_EQ(UnitRow(other)->DatumID, -1);
  EXPECT_EQ(only->FromOMID, only->General.ID);
}

TEST_F(UnitTest, DefaultDriverPositionFillsOnlyTheMissingComponents) {
  LibraryFileDetails *lib = NewLibrary();
  TractorTree t = AddTractor(lib);
  const double f = 2.0;
  SpineVehicle *v = HandSpineVehicle(lib, {t.unit}, f);
  SpineUnit &first = SpineVehicleUnits(v)[0];
  first.OffsetAdjustment = sPoint{100000.0, 0.0, 0.0};
  // The overhang is held at the spine vehicle's scale and is divided by f: 400 000 / 2 = 200 000.
  // With the offset of 1 100 000 this gives x = 1 500 000 - 1 100 000 - 200 000 = 200 000.
  first.FrontOverhang = 400000.0;
  // The datum (front axle group) lies 1 m behind the spine datum (front coupling), shifted by 0.1 m:
  // o = f x 1 100 000; x = 1 500 000 - o / f - v / f.
  const double x = 1500000.0 - 1100000.0 - 200000.0;

  // An expected 7.0 means the component is left as the caller passed it, because the unit has a
  // non-zero distance of its own on that axis. The category only changes the height z, and -1 and
  // the added category 1005 share 1 200 000.
  struct Case {
    int32_t category, dx, dy, dz;
    sPoint expected;
  };
  const Case cases[] = {
      {-46, 0, 0, 0, {x, 600000.0, 12500000.0}},
      {-46, 0, 0, 2000000, {x, 600000.0, 7.0}},
      {-57, 5, 0, 0, {7.0, 600000.0, 1100000.0}},
      {-60, 0, 9, 0, {x, 7.0, 5600000.0}},
      {-4, 0, 0, 0, {x, 600000.0, 1700000.0}},
      {-1, 0, 0, 0, {x, 600000.0, 1200000.0}},
      {1005, 0, 0, 0, {x, 600000.0, 1200000.0}},  // a category added to the library
  };
  Unit *u = UnitRow(t.unit);
  for (const Case &c : cases) {
    u->General.CategoryID = c.category;
    u->DistanceX = c.dx;
    u->DistanceY = c.dy;
    u->DistanceZ = c.dz;
    // The start value 7 occurs in no computed result, so an untouched component can be told from
    // one that was filled in.
    sPoint p{7.0, 7.0, 7.0};
    EXPECT_EQ(CalculateDefaultDriverPosition(t.unit, v, &p), 1);
    EXPECT_DOUBLE_EQ(p.x, c.expected.x) << c.category;
    EXPECT_DOUBLE_EQ(p.y, c.expected.y) << c.category;
    EXPECT_DOUBLE_EQ(p.z, c.expected.z) << c.category;
  }
  EXPECT_EQ(CalculateDefaultDriverPosition(nullptr, v, nullptr), -1);
  DropSpineVehicle(&v);
}

TEST_F(UnitTest, WingMirrorDefaultPlaceWithAndWithoutAPilotUnit) {
  LibraryFileDetails *lib = NewLibrary();
  TractorTree t = AddTractor(lib);
  ObjectMapEntry *mirrorEntry = AddShape(lib, t.body, -61);
  Shape *mirror = RowOf<Shape>(mirrorEntry);
  SpineVehicle *v = HandSpineVehicle(lib, {t.unit}, 1.0);
  SpineVehicleUnits(v)[0].OverallWidth = 2500000.0;
  v->PilotOffsetX = 1000000.0;
  v->PilotOffsetY = 500000.0;
  Unit *pilot = UnitRow(t.unit);

  struct Case {
    const char *what;
    bool pilotNamed;
    int32_t pilotDX, entryDY;
    double x, y;
  };
  // W' 2.5 m (less twice the 0.3 m mirror with an offset of its own), X0 1 m, Y0 0.5 m.
  const Case cases[] = {
      {"no pilot unit", false, 0, 0, 1000000.0 - 750000.0, 150000.0 + 1250000.0},
      {"no pilot unit, own y", false, 0, 200000, 1000000.0 - 450000.0, 200000.0},
      // The pilot unit's default driver x is 1.5 m less the 1 m from its spine datum.
      {"pilot unit on its default position", true, 0, 0, 500000.0 - 750000.0, 1400000.0},
      // X0 less the pilot unit's datum offset from its spine datum (1 m).
      {"pilot unit with its own position", true, 2000000, 0, 0.0 - 750000.0, 1400000.0},
  };
  // The amount taken off x is W' / 2 - Y0: 1 250 000 - 500 000 = 750 000. With an own y, W' is 2
  // 500 000 - 600 000 = 1 900 000 and the amount 950 000 - 500 000 = 450 000. The default y is
  // half the mirror plus half the width, 150 000 + 1 250 000 = 1 400 000.
  for (const Case &c : cases) {
    // SteeredSpineUnit is an index into the spine units, so 0 names the only unit here and -1
    // names none.
    v->SteeredSpineUnit = c.pilotNamed ? 0 : -1;
    pilot->DistanceX = c.pilotDX;
    mirrorEntry->DistanceY = c.entryDY;
    Shape out{};
    out.Header = mirror->Header;
    // The start value 9 shows that z is really written as 0, and not just left alone.
    sPoint p{9.0, 9.0, 9.0};
    ASSERT_EQ(CalculateDefaultValues(mirror, mirrorEntry, v, &out, &p), 1) << c.what;
    EXPECT_EQ(out.Dim2, 300000) << c.what;
    EXPECT_DOUBLE_EQ(p.x, c.x) << c.what;
    EXPECT_DOUBLE_EQ(p.y, c.y) << c.what;
    EXPECT_DOUBLE_EQ(p.z, 0.0) << c.what;
  }
  // The last case of the loop is still in force here: the pilot unit is named and has its own
  // DistanceX, and the mirror entry's DistanceY is 0.
  mirrorEntry->DistanceX = 250000;
  sPoint p{};
  Shape out{};
  CalculateDefaultValues(mirror, mirrorEntry, v, &out, &p);
  EXPECT_DOUBLE_EQ(p.x, -500000.0 + 250000.0) << "an own x is the place in the unit";
  DropSpineVehicle(&v);
}

TEST_F(UnitTest, ReplaceShapesPutsADefaultGroupWhereTheOldOnesWere) {
  LibraryFileDetails *lib = NewLibrary();
  TractorTree t = AddTractor(lib);
  ObjectMapEntry *group = nullptr, *shape = nullptr;
  ASSERT_EQ(ReplaceShapes(t.vehicle, t.unit, &group, &shape, -9), 1);
  ASSERT_NE(group, nullptr);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(group->FromOMID, t.front->General.ID) << "anchored on the reference datum";
  EXPECT_EQ(group->ParentOMID, t.unit->General.ID);
  EXPECT_EQ(group->Direction, -2);
  EXPECT_EQ(group->MyFeatureID, -102);
  EXPECT_EQ(group->FromFeatureID, -102);
  EXPECT_EQ(RowOf<ShapeGroup>(group)->General.TypeID, -9);
  Shape *arc = RowOf<Shape>(shape);
  EXPECT_EQ(arc->General.TypeID, -45);
  EXPECT_EQ(arc->Dim2, 180000);
  EXPECT_EQ(arc->Dim3, 90000);
  EXPECT_EQ(arc->Dim4, 10000000);
  EXPECT_EQ(shape->ParentOMID, group->General.ID);
  EXPECT_EQ(shape->FromOMID, group->General.ID);
  EXPECT_EQ(shape->MyFeatureID, -61);
  EXPECT_EQ(shape->FromFeatureID, -102);

  // Replacing again takes the old group's anchor and deletes it with its shape.
  group->FromOMID = t.rear->General.ID;
  // The next call writes the new entries into group and shape, so the old ones must be kept here
  // to be checked afterwards.
  ObjectMapEntry *old = group, *oldShape = shape;
  ASSERT_EQ(ReplaceShapes(t.vehicle, t.unit, &group, &shape, -9), 1);
  // Deleting marks the entries and does not free them at once, which is why the old pointers can
  // still be read.
  EXPECT_TRUE(old->General.Deleted);
  EXPECT_TRUE(oldShape->General.Deleted);
  EXPECT_EQ(group->FromOMID, t.rear->General.ID);
  int32_t visionGroups = 0;
  for (ObjectMapEntry *g : Kids(lib, t.unit, STRUCTID_ShapeGroup))
    if (RowOf<ShapeGroup>(g)->General.TypeID == -9) ++visionGroups;
  EXPECT_EQ(visionGroups, 1);
  // A unit is passed where the vehicle belongs. The call refuses and clears the output pointer, so
  // the caller is not left with the group of the earlier call.
  EXPECT_EQ(ReplaceShapes(t.unit, t.unit, &group, &shape, -9), -1) << "no vehicle row";
  EXPECT_EQ(group, nullptr);
}

TEST_F(UnitTest, ValidateDatumsPutsTheDatumCouplingBackInUse) {
  LibraryFileDetails *lib = NewLibrary();
  TractorTree a = AddTractor(lib);
  TractorTree b = AddTractor(lib);
  UnitRow(a.unit)->DatumID = -2;
  UnitRow(b.unit)->DatumID = -5;
  // All four couplings start at 65534, which differs from 65535 only in the lowest bit. Unit a has
  // its datum on the front coupling and b on the rear one, so each unit shows one coupling
  // restored and the other left alone.
  for (ObjectMapEntry *c : {a.frontCoupling, a.rearCoupling, b.frontCoupling, b.rearCoupling}) c->ObjectStatus = 65534;
  ValidateObjectMap(lib);
  EXPECT_EQ(ValidateDatums(lib), 1);
  EXPECT_EQ(a.frontCoupling->ObjectStatus, 65535);
  EXPECT_EQ(a.rearCoupling->ObjectStatus, 65534);
  EXPECT_EQ(b.frontCoupling->ObjectStatus, 65534);
  EXPECT_EQ(b.rearCoupling->ObjectStatus, 65535);
}

TEST_F(UnitTest, WheelTypesFollowTheVehicleType) {
  LibraryFileDetails *lib = NewLibrary();
  struct Case {
    int32_t vehicleType, wheels;
  };
  const Case cases[] = {{-5, -5}, {-4, -4}, {-7, -4}, {-8, -4}, {-3, -2}, {-18, -2}};
  std::vector<TractorTree> trees;
  // All vehicles share one library and are handled by a single call. The trees are stored in the
  // order of the cases, so the index i joins each tree to its expected wheels.
  for (const Case &c : cases) trees.push_back(AddTractor(lib, c.vehicleType));
  ValidateObjectMap(lib);
  EXPECT_EQ(SetAxleGroupWheelTypes(lib), 1);
  for (size_t i = 0; i < trees.size(); ++i) {
    EXPECT_EQ(RowOf<AxleGroup>(trees[i].front)->General.CategoryID, cases[i].wheels) << cases[i].vehicleType;
    EXPECT_EQ(RowOf<AxleGroup>(trees[i].rear)->General.CategoryID, cases[i].wheels) << cases[i].vehicleType;
  }
}

TEST_F(UnitTest, PilotLocationsRestOnThePrimarySteering) {
  LibraryFileDetails *lib = NewLibrary();
  EXPECT_EQ(ValidatePilotLocations(lib), 1) << "no tractor unit, no build";
  TractorTree t = AddTractor(lib);
  ObjectMapEntry *trailer = AddUnit(lib, t.vehicle, false);
  UnitRow(t.unit)->DistanceX = 1234;
  UnitRow(trailer)->DistanceX = 99;
  // The axles have no tyres: the strict unit build fails (-55), and its spine unit still names the
  // front group as the primary steering, from which the old position is measured.
  EXPECT_EQ(ValidatePilotLocations(lib), -55) << "the status of the spine-unit build";
  // The new position is written even though the call reports a failure. The old 1234 becomes -1234
  // because it is now measured from the front group, with Direction -2.
  EXPECT_EQ(UnitRow(t.unit)->DistanceX, -1234);
  EXPECT_EQ(UnitRow(t.unit)->Direction, -2);
  EXPECT_EQ(UnitRow(t.unit)->FromFeatureID, -102);
  EXPECT_EQ(UnitRow(trailer)->Direction, 0) << "trailers are not looked at";
}

TEST_F(UnitTest, SpineVehicleLookupsAndRelease) {
  LibraryFileDetails *lib = NewLibrary();
  TractorTree t = AddTractor(lib);
  // The null entry yields a spine unit with no object map entry behind it, and the lookup must
  // answer that with null.
  SpineVehicle *v = HandSpineVehicle(lib, {t.unit, nullptr}, 1.0);
  EXPECT_EQ(GetSpineUnitsOMEntry(lib, &SpineVehicleUnits(v)[0]), t.unit);
  EXPECT_EQ(GetSpineUnitsOMEntry(lib, &SpineVehicleUnits(v)[1]), nullptr);
  v->VehicleOMID = t.vehicle->General.ID;
  EXPECT_EQ(GetSpineVehiclesOMEntry(lib, v), t.vehicle);
  // Owned buffers in used and unused axle slots of both units; all are freed (the leak check sees it).
  for (int32_t i = 0; i < 2; ++i) {
    SpineUnit &u = SpineVehicleUnits(v)[i];
    u.FrontAxles[0].Buffer1 = ALLOCATE_RECORD(STRUCTID_PointBuffer, 16);
    u.RearAxles[20].Buffer2 = ALLOCATE_RECORD(STRUCTID_PointBuffer, 16);
    u.Data3D = ALLOCATE_RECORD(STRUCTID_PointBuffer, 16);
    CopyTosChar(SCHAR_TAG, &u.Animation3dBlockName, u"Block");
  }
  // Takes the address of the pointer so that it can set it to null after freeing. Both a null
  // pointer and a null address give -1.
  EXPECT_EQ(DropSpineVehicle(&v), 1);
  EXPECT_EQ(v, nullptr);
  SpineVehicle *none = nullptr;
  EXPECT_EQ(DropSpineVehicle(&none), -1);
  EXPECT_EQ(DropSpineVehicle(nullptr), -1);
}

}  // namespace
