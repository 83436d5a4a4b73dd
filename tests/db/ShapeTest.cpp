// Shapes and shape groups: defaults by vehicle, group and unit type, default dimensions of parametric
// bodies, matching (text sizes ignored, lines never), write-back and clone of their texts.
#include "DBFixture.h"
#include "db/DB_SHAPEGRP.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_SHAPES.h"
#include "db/DB_VERTICES.h"

namespace {

// Adds probes to the database fixture: Shape records that stay out of the library's tables, so a
// test can change them and hand them to the matching or write-back calls without touching the
// stored row.
class ShapeTest : public DBTest {
 protected:
  // Copies from into a record of its own. Text is set to null before CopysChars because the struct
  // copy brings over the row's text pointer, and the probe must neither write to nor free a string
  // that the row owns.
  Shape *NewProbe(const Shape *from) {
    Shape *probe = static_cast<Shape *>(ALLOCATE_RECORD(STRUCTID_Shape, int32_t(sizeof(Shape))));
    CopyListStruct(probe, from);
    probe->Text = nullptr;
    CopysChars(SCHAR_TAG, &probe->Text, from->Text);
    return probe;
  }
  // The text has to go first, since the pointer to it lives in the record being released. Rows
  // made by GetDefaultShape must not be passed here, as the library's tables hold them.
  static void FreeProbe(Shape *probe) {
    DropsChar(&probe->Text);
    RELEASE_RECORD(probe);
  }
};

// Runs every combination against one library and checks the whole new row: its type, the -1
// taxonomy values, a use count of 1, no text and all sixteen dimensions.
TEST_F(ShapeTest, DefaultShapeTypeByVehicleGroupAndUnit) {
  struct Case {
    int32_t vehicle, group, unit, type;
  };
  // Vehicle and unit type decide only within group -2: vehicle -2 gives -59 for unit -1 but -41
  // for unit -2. The other groups listed decide by themselves, so vehicle -5 gives -55 in group -2
  // but -60 in groups -6 and -7.
  const Case cases[] = {
      {-2, -2, -1, -59},  // an articulated vehicle's tractor
      {-2, -2, -2, -41},  // its trailer
      {-5, -2, -1, -55},  // aircraft body
      {-18, -2, -6, -46},  // tram
      {-3, -2, -1, -41},
      {-5, -6, -1, -60},  // jet exhaust contours
      {-5, -7, -1, -60},
      {-3, -5, -1, -41},  // any other group
      {-3, -9, -1, -45},  // field of vision
  };
  LibraryFileDetails *lib = NewLibrary();
  for (const Case &c : cases) {
    Shape *s = GetDefaultShape(lib, c.vehicle, c.group, c.unit);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->General.TypeID, c.type) << c.vehicle << " " << c.group << " " << c.unit;
    EXPECT_EQ(s->General.CategoryID, -1);
    EXPECT_EQ(s->General.ClassificationID, -1);
    EXPECT_EQ(s->General.Status, -1);
    EXPECT_EQ(s->General.UseCounter, 1);
    EXPECT_EQ(s->Text, nullptr);
    std::vector<int32_t> dims;
    // kShapeDims holds pointers to members, so the dimensions can be gathered in order and
    // compared as one vector. A failure then prints all sixteen values.
    for (int32_t Shape::*d : kShapeDims) dims.push_back(s->*d);
    std::vector<int32_t> expected(16, 0);
    // Of the groups listed only -9 starts with dimensions: Dim2 180000, Dim3 90000 and Dim4
    // 10000000. The rest start at zero.
    if (c.group == -9) expected = {0, 180000, 90000, 10000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(dims, expected);
  }
}

// Feeds partly filled shapes to CalculateDefaultValues and compares the complete result, so a
// dimension that should be cleared counts as much as one that is derived.
TEST_F(ShapeTest, DefaultDimensionsOfParametricShapes) {
  struct Case {
    const char *what;
    int32_t type;
    // May be shorter than sixteen. The dimensions left out stay zero, which the calculation takes
    // as not set.
    std::vector<int32_t> given;     // Dim1, Dim2, ...
    int32_t textHeight;
    std::vector<int32_t> expected;  // all sixteen
    int32_t expectedTextHeight;
  };
  const int32_t L = 40000000, W = 4000000;
  // The aircraft rows fix the ratios. With Dim1 = 40000000, Dim3 is 0.62 of it, 24800000; with
  // Dim1 = -333 the product -206.46 becomes -206. Dim8 and Dim14 follow Dim2 instead: 0.32 and 0.1
  // of 4000000 give 1280000 and 400000, and both fall to 0 when Dim2 is 3. Tractor bodies keep
  // only Dim1 to Dim6 and jet blast contours Dim1 to Dim9; what was given beyond that is cleared.
  const Case cases[] = {
      {"aircraft body", -55, {L, W}, 0,
       {L, W, 24800000, 0, 2000000, 14400000, 6800000, 1280000, 38400000, 0, 1600000, 35600000, 2800000, 400000,
        6000000, 11000000},
       0},
      {"aircraft body keeps what is set", -55, {L, W, 20000000, 7, 0, 0, 0, 0, 0, 9}, 0,
       {L, W, 20000000, 7, 2000000, 14400000, 6800000, 1280000, 38400000, 9, 1600000, 35600000, 2800000, 400000,
        6000000, 11000000},
       0},
      {"truncated toward zero", -55, {-333, 3}, 0,
       {-333, 3, -206, 0, -16, -119, -56, 0, -319, 0, -13, -296, -23, 0, -49, -91}, 0},
      {"tractor body", -59, {10000000, 2500000, 0, 0, 5, 6, 7}, 0,
       {10000000, 2500000, 5000000, 750000, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"jet blast contour", -60, {20000000, 1, 0, 0, 5, 6, 7, 8, 9, 10}, 0,
       {20000000, 1, 2000000, 10000000, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 0, 0}, 1000000},
      {"jet blast keeps its text height", -60, {}, 250000, std::vector<int32_t>(16, 0), 250000},
      {"text", -54, {3, 4}, 0, std::vector<int32_t>(16, 0), 1000000},
      {"wing mirror", -61, {}, 0, {150000, 300000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"wing mirror keeps its size", -61, {100000, 0, 3}, 0,
       {100000, 300000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"tram body stays cleared", -46, {L, W, 5}, 0, std::vector<int32_t>(16, 0), 0},
      {"rectangle stays cleared", -41, {L, W}, 9, std::vector<int32_t>(16, 0), 0},
  };
  for (const Case &c : cases) {
    Shape shape{};
    shape.General.TypeID = c.type;
    shape.TextHeight = c.textHeight;
    for (size_t i = 0; i < c.given.size(); ++i) shape.*kShapeDims[i] = c.given[i];
    Shape out{};
    out.Header.StructID = STRUCTID_Shape;
    // Leftover values in the output show that it is overwritten in full: neither 77 nor 5 may
    // survive, while the StructID set above must.
    out.Dim16 = 77;
    out.TextWidth = 5;
    sPoint point{1, 2, 3};
    EXPECT_EQ(CalculateDefaultValues(&shape, nullptr, nullptr, &out, &point), 1);
    std::vector<int32_t> dims;
    for (int32_t Shape::*d : kShapeDims) dims.push_back(out.*d);
    EXPECT_EQ(dims, c.expected) << c.what;
    EXPECT_EQ(out.TextHeight, c.expectedTextHeight) << c.what;
    EXPECT_EQ(out.TextWidth, 0) << c.what;
    EXPECT_EQ(out.Header.StructID, STRUCTID_Shape) << "the header is kept";
  }
  Shape out{};
  // A null source shape is refused with -1 even though the output is valid.
  EXPECT_EQ(CalculateDefaultValues(nullptr, nullptr, nullptr, &out, nullptr), -1);
}

// Starts from a text shape and changes one property of the probe at a time, so each miss has a
// single cause. A result of 0 means no match.
TEST_F(ShapeTest, MatchingIgnoresTextSizesAndNeverMatchesLines) {
  LibraryFileDetails *lib = NewLibrary();
  Shape *text = GetDefaultShape(lib, -3, -5, -1);
  text->General.TypeID = -54;
  CopyTosChar(SCHAR_TAG, &text->Text, u"Fire exit");
  text->TextHeight = 300000;
  text->Dim1 = 5;
  Shape *probe = NewProbe(text);
  // Both text sizes now differ from the row's, 500000 against 300000 and 9 against 0, and the row
  // must still be found.
  probe->TextHeight = 500000;
  probe->TextWidth = 9;
  EXPECT_EQ(FindMatchingShapeID(lib, probe), text->General.ID);
  CopyTosChar(SCHAR_TAG, &probe->Text, u"FIRE EXIT");
  EXPECT_EQ(FindMatchingShapeID(lib, probe), text->General.ID) << "texts compare ignoring case";
  CopyTosChar(SCHAR_TAG, &probe->Text, u"Exit");
  EXPECT_EQ(FindMatchingShapeID(lib, probe), 0);
  FreeProbe(probe);

  // The row has Dim1 = 5 and zeros elsewhere, so 1234 differs at every position. A dimension left
  // out of the comparison would make exactly one pass fail.
  for (int32_t Shape::*d : kShapeDims) {
    probe = NewProbe(text);
    probe->*d = 1234;
    EXPECT_EQ(FindMatchingShapeID(lib, probe), 0);
    FreeProbe(probe);
  }
  probe = NewProbe(text);
  probe->AttributesID = 3;
  EXPECT_EQ(FindMatchingShapeID(lib, probe), 0);
  FreeProbe(probe);

  // A line's points are kept in vertex blocks outside the row, as the build helper further down
  // shows, so equal rows do not mean equal lines.
  Shape *line = GetDefaultShape(lib, -3, -5, -1);
  line->General.TypeID = -42;
  probe = NewProbe(line);
  EXPECT_EQ(FindMatchingShapeID(lib, probe), 0) << "a line never matches, not even itself";
  int32_t id = 0;
  // A count of 2 stands for a second user of the row. Writing the edit in place would change the
  // line for that user too.
  line->General.UseCounter = 2;
  Shape *written = GetUpdatedShape(lib, probe, nullptr, &id);
  EXPECT_NE(written, line) << "a shared line is written into a row of its own";
  EXPECT_EQ(written->General.TypeID, -42);
  FreeProbe(probe);
}

// With a use count of 1 the edit goes into the existing row. Everything changed on the probe must
// arrive there except TextHeight and TextWidth, the two values that matching ignores as well.
TEST_F(ShapeTest, WriteBackKeepsTheRowsTextSize) {
  LibraryFileDetails *lib = NewLibrary();
  Shape *row = GetDefaultShape(lib, -3, -5, -1);
  row->General.TypeID = -54;
  row->TextHeight = 300000;
  row->TextWidth = 200000;
  Shape *edited = NewProbe(row);
  CopyTosChar(SCHAR_TAG, &edited->Text, u"Door");
  edited->TextHeight = 900000;
  edited->TextWidth = 800000;
  // Gives each dimension its own value, Dim1 = 1 up to Dim16 = 16, so the check of Dim16 would
  // notice a neighbour's value in its place.
  for (size_t i = 0; i < 16; ++i) edited->*kShapeDims[i] = int32_t(i + 1);
  edited->AttributesID = 11;
  edited->Flags = 12;
  edited->CG.DistanceX = 13;
  int32_t id = 0;
  EXPECT_EQ(GetUpdatedShape(lib, edited, nullptr, &id), row);
  EXPECT_EQ(Text(row->Text), u"Door");
  EXPECT_EQ(row->TextHeight, 300000);
  EXPECT_EQ(row->TextWidth, 200000);
  EXPECT_EQ(row->Dim16, 16);
  EXPECT_EQ(row->AttributesID, 11);
  EXPECT_EQ(row->Flags, 12);
  EXPECT_EQ(row->CG.DistanceX, 13);
  Shape *copy = nullptr;
  LibraryFileDetails *other = NewLibrary();
  EXPECT_EQ(CloneShape(row, other, &copy, 0), 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->Text, row->Text) << "the copy owns its text";
  EXPECT_EQ(Text(copy->Text), u"Door");
  // The row belongs to the first library, so its match in the second one is found by content.
  EXPECT_EQ(FindMatchingShapeID(other, row), copy->General.ID);
  FreeProbe(edited);
}

TEST_F(ShapeTest, DefaultShapeGroupNames) {
  struct Case {
    int32_t group, type;
    const char16_t *name;
  };
  // The group asked for becomes the type, except that 0 falls back to -2 and its name. Types -21
  // and -24 share one name, so a name does not identify a type.
  const Case cases[] = {
      {-2, -2, u"Body"},
      {0, -2, u"Body"},
      {-13, -13, u"Detailed Body"},
      {-11, -11, u"Pantograph"},
      {-3, -3, u"Chassis"},
      {-4, -4, u"Elevation"},
      {-5, -5, u"Load"},
      {-6, -6, u"Jet exhaust temperature contour"},
      {-7, -7, u"Jet exhaust velocity contour"},
      {-8, -8, u"Noise contour"},
      {-9, -9, u"Field of vision"},
      {-12, -12, u"Servicing points"},
      {-21, -21, u"User defined"},
      {-24, -24, u"User defined"},
  };
  LibraryFileDetails *lib = NewLibrary();
  for (const Case &c : cases) {
    ShapeGroup *g = GetDefaultShapeGroup(lib, c.group);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->General.TypeID, c.type);
    EXPECT_EQ(Text(g->Name), c.name) << c.group;
    EXPECT_EQ(g->Group, nullptr);
    EXPECT_EQ(g->General.CategoryID, -1);
    EXPECT_EQ(g->General.ClassificationID, -1);
    EXPECT_EQ(g->General.Status, -1);
    EXPECT_EQ(g->General.UseCounter, 1);
    // The new group must already be in the library's table, reachable by the ID it was given.
    EXPECT_EQ(FindShapeGroupStruct(lib, g->General.ID), g);
  }
}

// Follows one group through matching, write-back and cloning, which treat Name, Group and ZOrder
// differently: matching compares them, write-back leaves them alone, and cloning copies them.
TEST_F(ShapeTest, ShapeGroupMatchingCloneAndWriteBack) {
  LibraryFileDetails *lib = NewLibrary();
  ShapeGroup *row = GetDefaultShapeGroup(lib, -9);
  CopyTosChar(SCHAR_TAG, &row->Group, u"Cab");
  row->ZOrder = 4;
  ShapeGroup *edited = static_cast<ShapeGroup *>(ALLOCATE_RECORD(STRUCTID_ShapeGroup, int32_t(sizeof(ShapeGroup))));
  CopyListStruct(edited, row);
  // The struct copy shares both texts with the row. Without clearing the pointers, the two
  // CopyTosChar calls below would work on the row's own strings.
  edited->Name = nullptr;
  edited->Group = nullptr;
  CopyTosChar(SCHAR_TAG, &edited->Name, u"FIELD OF VISION");
  CopyTosChar(SCHAR_TAG, &edited->Group, u"cab");
  EXPECT_EQ(FindMatchingShapeGroupID(lib, edited), row->General.ID) << "names compare ignoring case";
  edited->ZOrder = 5;
  EXPECT_EQ(FindMatchingShapeGroupID(lib, edited), 0);
  // Puts ZOrder back to the row's value, so the next miss can only come from the Group text.
  edited->ZOrder = 4;
  CopyTosChar(SCHAR_TAG, &edited->Group, u"Trailer");
  EXPECT_EQ(FindMatchingShapeGroupID(lib, edited), 0);

  // Group still reads Trailer and ZOrder is now 9, so the edited record differs from the row in
  // fields that must be kept as well as in fields that must be written.
  edited->ZOrder = 9;
  edited->CG.Weight = 70;
  edited->General.Status = 2;
  int32_t id = 0;
  EXPECT_EQ(GetUpdatedShapeGroup(lib, edited, &id), row);
  EXPECT_EQ(Text(row->Name), u"Field of vision") << "Name, Group and ZOrder are not written back";
  EXPECT_EQ(Text(row->Group), u"Cab");
  EXPECT_EQ(row->ZOrder, 4);
  EXPECT_EQ(row->CG.Weight, 70);
  EXPECT_EQ(row->General.Status, 2);

  // With a second user the write-back has to make a new row. It skips the same three fields there,
  // which leaves them empty instead of taking them from the old row.
  row->General.UseCounter = 2;
  ShapeGroup *fresh = GetUpdatedShapeGroup(lib, edited, &id);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, row);
  EXPECT_EQ(fresh->Name, nullptr) << "a new row made by the write-back has no name";
  EXPECT_EQ(fresh->ZOrder, 0);

  LibraryFileDetails *other = NewLibrary();
  ShapeGroup *copy = nullptr;
  // Unlike the write-back row above, a clone carries Group and ZOrder over and holds its own
  // copies of the texts.
  EXPECT_EQ(CloneShapeGroup(row, other, &copy, 1), 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->Name, row->Name);
  EXPECT_NE(copy->Group, row->Group);
  EXPECT_EQ(Text(copy->Group), u"Cab");
  EXPECT_EQ(copy->ZOrder, 4);
  DropShapeGroupData(edited);
  RELEASE_RECORD(edited);
}

}  // namespace

namespace {

// Vehicles, units, shape groups and shapes mapped into a library.
class ShapeTreeTest : public DBTest {
 protected:
  // A head-only row (vehicles and units) of library, mapped below parent.
  static ObjectMapEntry *MapPlainRow(LibraryFileDetails *lib, void *parent, int16_t structID, LinkedList *table) {
    // Only the common head is allocated, whatever structID says. Code that reads a Unit or Vehicle
    // field behind the head would run past the end of the record.
    auto *row = static_cast<GeneralObject *>(ALLOCATE_RECORD(structID, int32_t(sizeof(GeneralObject))));
    row->Header.Owner = lib;
    row->General.Library = lib;
    // The counter is raised first, so it always equals the last ID given out.
    // VehicleUsesShapeGroupTypeOfAnyOfItsUnits compares the map's stamp with it.
    row->General.ID = ++lib->CurrentIDCounter;
    AddToLList(row, table);
    // parent is the library itself for a top-level row and a map entry for a nested one, hence the
    // untyped parameter.
    return AddObjectToObjectMap(lib, parent, 0, row);
  }
  static ObjectMapEntry *MapGroup(LibraryFileDetails *lib, ObjectMapEntry *unit, int32_t groupType) {
    return AddObjectToObjectMap(lib, unit, 0, GetDefaultShapeGroup(lib, groupType));
  }
  static ObjectMapEntry *MapShape(LibraryFileDetails *lib, ObjectMapEntry *group, int32_t shapeType) {
    // The arguments only serve to get a plain row with zero dimensions; its type is replaced
    // before it is mapped.
    Shape *shape = GetDefaultShape(lib, -3, -5, -1);
    shape->General.TypeID = shapeType;
    return AddObjectToObjectMap(lib, group, 0, shape);
  }
  static int32_t TypeOf(const ObjectMapEntry *entry) { return entry ? RowHead(entry->Object)->TypeID : 0; }
  // Needs both marks, on the map entry and on the row. A row that another entry still uses loses
  // only the entry, so this returns false for it.
  static bool Gone(const ObjectMapEntry *entry) {
    return entry->General.Deleted == 1 && RowHead(entry->Object)->Deleted == 1;
  }
};

TEST_F(ShapeTreeTest, FindFirstShapeWalksGroupsAndShapesInObjectOrder) {
  LibraryFileDetails *lib = NewLibrary();
  ObjectMapEntry *unit = MapPlainRow(lib, lib, STRUCTID_Unit, &lib->Units);
  ObjectMapEntry *body = MapGroup(lib, unit, -2);
  ObjectMapEntry *rectangle = MapShape(lib, body, -41);
  ObjectMapEntry *vision = MapGroup(lib, unit, -9);
  ObjectMapEntry *arc = MapShape(lib, vision, -45);
  // A second group of type -2 makes the search go on when the first one lacks the wanted shape.
  ObjectMapEntry *secondBody = MapGroup(lib, unit, -2);
  ObjectMapEntry *tractor = MapShape(lib, secondBody, -59);
  struct Case {
    int32_t group, shape;
    ObjectMapEntry *expected;
  };
  // Zero means any type. The pair -2 and -59 passes over the first body and finds the tractor in
  // the second, while -2 and -45 finds nothing because the arc sits in group -9.
  const Case cases[] = {
      {0, 0, rectangle}, {-9, 0, arc}, {0, -45, arc}, {-2, -59, tractor}, {-2, -45, nullptr}, {-5, 0, nullptr},
  };
  // The first pass runs before the map is validated and the second one after it, and both ways of
  // walking must give the same entries.
  for (int32_t pass = 0; pass < 2; ++pass) {
    for (const Case &c : cases)
      EXPECT_EQ(FindFirstShape(lib, unit, c.group, c.shape), c.expected) << c.group << " " << c.shape << " " << pass;
    ASSERT_EQ(ValidateObjectMap(lib), 1);  // the second pass walks the links
  }
  EXPECT_EQ(TypeOf(FindFirstShape(lib, unit, -2, 0)), -41);
}

TEST_F(ShapeTreeTest, RemoveShapeTypeTakesOutShapesAndGroupsLeftEmpty) {
  LibraryFileDetails *lib = NewLibrary();
  ObjectMapEntry *unit = MapPlainRow(lib, lib, STRUCTID_Unit, &lib->Units);
  ObjectMapEntry *body = MapGroup(lib, unit, -2);
  ObjectMapEntry *rectangle = MapShape(lib, body, -41);
  ObjectMapEntry *line = MapShape(lib, body, -42);
  ObjectMapEntry *load = MapGroup(lib, unit, -5);
  ObjectMapEntry *loadRectangle = MapShape(lib, load, -41);
  ObjectMapEntry *empty = MapGroup(lib, unit, -12);
  // Another unit shares the load's rectangle row.
  ObjectMapEntry *other = MapPlainRow(lib, lib, STRUCTID_Unit, &lib->Units);
  ObjectMapEntry *otherLoad = MapGroup(lib, other, -5);
  // Maps the same row a second time instead of a copy, which raises its use count to 2.
  ObjectMapEntry *shared = AddObjectToObjectMap(lib, otherLoad, 0, loadRectangle->Object);
  ASSERT_EQ(ValidateObjectMap(lib), 1);
  ASSERT_EQ(RowHead(loadRectangle->Object)->UseCounter, 2);

  // Three outcomes are expected. The body loses its rectangle and stays for its line, the load
  // goes with its only shape, and the group that was empty from the start goes too. The load's
  // rectangle row falls from two users to one and survives.
  EXPECT_EQ(RemoveShapeType(unit, unit, -41), 1);
  EXPECT_TRUE(Gone(rectangle));
  EXPECT_FALSE(line->General.Deleted);
  EXPECT_FALSE(body->General.Deleted) << "the group keeps its line";
  EXPECT_TRUE(load->General.Deleted) << "a group left without shapes goes";
  EXPECT_TRUE(Gone(load));
  EXPECT_EQ(loadRectangle->General.Deleted, 1);
  EXPECT_EQ(RowHead(loadRectangle->Object)->Deleted, 0) << "a row another unit uses stays";
  EXPECT_EQ(RowHead(loadRectangle->Object)->UseCounter, 1);
  EXPECT_TRUE(Gone(empty)) << "a group without shapes goes as well";
  EXPECT_FALSE(shared->General.Deleted);
  EXPECT_FALSE(otherLoad->General.Deleted);
  // The rectangle was the first shape before. The search now has to pass over deleted entries to
  // reach the line.
  EXPECT_EQ(FindFirstShape(lib, unit, 0, 0), line);
}

TEST_F(ShapeTreeTest, VehicleUsesShapeGroupTypeOfAnyOfItsUnits) {
  LibraryFileDetails *lib = NewLibrary();
  ObjectMapEntry *vehicle = MapPlainRow(lib, lib, STRUCTID_Vehicle, &lib->Vehicles);
  ObjectMapEntry *tractor = MapPlainRow(lib, vehicle, STRUCTID_Unit, &lib->Units);
  ObjectMapEntry *trailer = MapPlainRow(lib, vehicle, STRUCTID_Unit, &lib->Units);
  MapGroup(lib, tractor, -2);
  MapGroup(lib, trailer, -9);
  ObjectMapEntry *lone = MapPlainRow(lib, lib, STRUCTID_Vehicle, &lib->Vehicles);
  struct Case {
    int32_t vehicle, group, expected;
  };
  // The second unit counts as much as the first. A vehicle without units, the ID of a unit and an
  // unknown ID all give 0, not an error.
  const Case cases[] = {
      {vehicle->General.ID, -9, 1}, {vehicle->General.ID, -2, 1}, {vehicle->General.ID, -5, 0},
      {lone->General.ID, -2, 0},    {tractor->General.ID, -2, 0},  {99999, -2, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(VehicleUsesShapeGroupType(lib, c.vehicle, c.group), c.expected) << c.vehicle << " " << c.group;
  // The test never validates the map itself, so equal numbers mean that the lookups brought it up
  // to date.
  EXPECT_EQ(lib->ObjectMapStamp, lib->CurrentIDCounter) << "a stale map is rebuilt first";
  EXPECT_EQ(VehicleUsesShapeGroupType(nullptr, vehicle->General.ID, -2), 0);
}

TEST_F(ShapeTreeTest, ShapeGroupsMatchWithTheirShapesAndPoints) {
  struct Side {
    LibraryFileDetails *lib;
    ObjectMapEntry *group, *text, *line;
  };
  // Builds one library with a text and a two-point line in a single group. The parameters are the
  // only differences between sides: the text height, and the X of the line's last point.
  auto build = [this](int32_t textHeight, int32_t lastX) {
    Side s{NewLibrary(), nullptr, nullptr, nullptr};
    ObjectMapEntry *unit = MapPlainRow(s.lib, s.lib, STRUCTID_Unit, &s.lib->Units);
    s.group = MapGroup(s.lib, unit, -2);
    s.text = MapShape(s.lib, s.group, -54);
    Shape *text = static_cast<Shape *>(s.text->Object);
    CopyTosChar(SCHAR_TAG, &text->Text, u"Cab");
    text->TextHeight = textHeight;
    s.line = MapShape(s.lib, s.group, -42);
    auto *block = static_cast<Vertex *>(ALLOCATE_RECORD(STRUCTID_Vertex, VertexBlockSize(2)));
    block->Header.Owner = s.lib;
    // Ties the block to the line by row ID. LastIndex is the index of the last point, so 1 stands
    // for two points, and Number 1 marks the first block.
    block->ShapeID = RowHead(s.line->Object)->ID;
    block->Number = 1;
    block->LastIndex = 1;
    VertexBlockPoints(block)[1] = VertexPoint{lastX, 0, 0};
    AddToLList(block, &s.lib->Vertices);
    return s;
  };
  // Side b differs from a only in the text height, which must not matter, and side c only by 1 in
  // the last point, which must.
  Side a = build(300000, 5000000);
  Side b = build(450000, 5000000);
  Side c = build(300000, 5000001);
  EXPECT_TRUE(ShapesMatch(a.lib, a.text, b.lib, b.text)) << "text sizes are not compared";
  EXPECT_TRUE(ShapeGroupsMatch(a.lib, a.group, b.lib, b.group));
  EXPECT_FALSE(ShapesMatch(a.lib, a.line, c.lib, c.line)) << "a line's points are compared";
  EXPECT_FALSE(ShapeGroupsMatch(a.lib, a.group, c.lib, c.group));
  ASSERT_EQ(ValidateObjectMap(a.lib), 1);
  ASSERT_EQ(ValidateObjectMap(b.lib), 1);
  EXPECT_TRUE(ShapeGroupsMatch(a.lib, a.group, b.lib, b.group)) << "with cached chains";
  // Added after the map was validated, so the comparison must notice the new shape although the
  // chains were cached without it.
  MapShape(b.lib, b.group, -41);
  EXPECT_FALSE(ShapeGroupsMatch(a.lib, a.group, b.lib, b.group)) << "one shape more";
}

}  // namespace
