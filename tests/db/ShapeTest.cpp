// Shapes and shape groups: defaults by vehicle, group and unit type, default dimensions of parametric
// bodies, matching (text sizes ignored, lines never), write-back and clone of their texts.
#include "DBFixture.h"
#include "db/DB_SHAPEGRP.h"
#include "db/DB_SHAPES.h"

namespace {

class ShapeTest : public DBTest {
 protected:
  Shape *NewProbe(const Shape *from) {
    Shape *probe = static_cast<Shape *>(ALLOCATE_RECORD(STRUCTID_Shape, int32_t(sizeof(Shape))));
    CopyListStruct(probe, from);
    probe->Text = nullptr;
    CopysChars(SCHAR_TAG, &probe->Text, from->Text);
    return probe;
  }
  static void FreeProbe(Shape *probe) {
    DropsChar(&probe->Text);
    RELEASE_RECORD(probe);
  }
};

TEST_F(ShapeTest, DefaultShapeTypeByVehicleGroupAndUnit) {
  struct Case {
    int32_t vehicle, group, unit, type;
  };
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
    for (int32_t Shape::*d : kShapeDims) dims.push_back(s->*d);
    std::vector<int32_t> expected(16, 0);
    if (c.group == -9) expected = {0, 180000, 90000, 10000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(dims, expected);
  }
}

TEST_F(ShapeTest, DefaultDimensionsOfParametricShapes) {
  struct Case {
    const char *what;
    int32_t type;
    std::vector<int32_t> given;     // Dim1, Dim2, ...
    int32_t textHeight;
    std::vector<int32_t> expected;  // all sixteen
    int32_t expectedTextHeight;
  };
  const int32_t L = 40000000, W = 4000000;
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
  EXPECT_EQ(CalculateDefaultValues(nullptr, nullptr, nullptr, &out, nullptr), -1);
}

TEST_F(ShapeTest, MatchingIgnoresTextSizesAndNeverMatchesLines) {
  LibraryFileDetails *lib = NewLibrary();
  Shape *text = GetDefaultShape(lib, -3, -5, -1);
  text->General.TypeID = -54;
  CopyTosChar(SCHAR_TAG, &text->Text, u"Fire exit");
  text->TextHeight = 300000;
  text->Dim1 = 5;
  Shape *probe = NewProbe(text);
  probe->TextHeight = 500000;
  probe->TextWidth = 9;
  EXPECT_EQ(FindMatchingShapeID(lib, probe), text->General.ID);
  CopyTosChar(SCHAR_TAG, &probe->Text, u"FIRE EXIT");
  EXPECT_EQ(FindMatchingShapeID(lib, probe), text->General.ID) << "texts compare ignoring case";
  CopyTosChar(SCHAR_TAG, &probe->Text, u"Exit");
  EXPECT_EQ(FindMatchingShapeID(lib, probe), 0);
  FreeProbe(probe);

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

  Shape *line = GetDefaultShape(lib, -3, -5, -1);
  line->General.TypeID = -42;
  probe = NewProbe(line);
  EXPECT_EQ(FindMatchingShapeID(lib, probe), 0) << "a line never matches, not even itself";
  int32_t id = 0;
  line->General.UseCounter = 2;
  Shape *written = GetUpdatedShape(lib, probe, nullptr, &id);
  EXPECT_NE(written, line) << "a shared line is written into a row of its own";
  EXPECT_EQ(written->General.TypeID, -42);
  FreeProbe(probe);
}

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
  EXPECT_EQ(FindMatchingShapeID(other, row), copy->General.ID);
  FreeProbe(edited);
}

TEST_F(ShapeTest, DefaultShapeGroupNames) {
  struct Case {
    int32_t group, type;
    const char16_t *name;
  };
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
    EXPECT_EQ(FindShapeGroupStruct(lib, g->General.ID), g);
  }
}

TEST_F(ShapeTest, ShapeGroupMatchingCloneAndWriteBack) {
  LibraryFileDetails *lib = NewLibrary();
  ShapeGroup *row = GetDefaultShapeGroup(lib, -9);
  CopyTosChar(SCHAR_TAG, &row->Group, u"Cab");
  row->ZOrder = 4;
  ShapeGroup *edited = static_cast<ShapeGroup *>(ALLOCATE_RECORD(STRUCTID_ShapeGroup, int32_t(sizeof(ShapeGroup))));
  CopyListStruct(edited, row);
  edited->Name = nullptr;
  edited->Group = nullptr;
  CopyTosChar(SCHAR_TAG, &edited->Name, u"FIELD OF VISION");
  CopyTosChar(SCHAR_TAG, &edited->Group, u"cab");
  EXPECT_EQ(FindMatchingShapeGroupID(lib, edited), row->General.ID) << "names compare ignoring case";
  edited->ZOrder = 5;
  EXPECT_EQ(FindMatchingShapeGroupID(lib, edited), 0);
  edited->ZOrder = 4;
  CopyTosChar(SCHAR_TAG, &edited->Group, u"Trailer");
  EXPECT_EQ(FindMatchingShapeGroupID(lib, edited), 0);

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

  row->General.UseCounter = 2;
  ShapeGroup *fresh = GetUpdatedShapeGroup(lib, edited, &id);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, row);
  EXPECT_EQ(fresh->Name, nullptr) << "a new row made by the write-back has no name";
  EXPECT_EQ(fresh->ZOrder, 0);

  LibraryFileDetails *other = NewLibrary();
  ShapeGroup *copy = nullptr;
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
