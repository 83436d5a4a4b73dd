// Libraries for the file tests: a library holding a row of every stored kind (built with the library's
// own operations), body bytes written through a binary stream, bodies read back into pool libraries,
// and hand-assembled row bytes for the rules of older data.
#pragma once
#include "ContainerFixture.h"
#include "VehicleTreeFixture.h"
#include "db/DB_FileReadLibrary.h"
#include "db/DB_OBJATTRIB.h"
#include "db/DB_VERTICES.h"
#include "tests/db/StreamFixture.h"

#include <string>
#include <vector>

// Hand-made stored fields, in the binary form of the stream layer.
struct FieldBytes {
  Bytes bytes;
  FieldBytes &Long(int32_t v) {
    Bytes b = LE(uint32_t(v), 4);
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  FieldBytes &Longs(std::initializer_list<int32_t> values) {
    for (int32_t v : values) Long(v);
    return *this;
  }
  // An ASCII text of data from version 755 on: one byte per character and a zero.
  FieldBytes &Text(const std::string &text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return *this;
  }
};

class LibraryFileTest : public VehicleTreeTest {
 protected:
  void SetUp() override {
    VehicleTreeTest::SetUp();
    PlatformSetKnownFolder(KnownFolder::Temp, scratch_.path().string());
  }
  void TearDown() override {
    PlatformSetKnownFolder(KnownFolder::Temp, "");
    VehicleTreeTest::TearDown();
  }
  std::u16string File(const std::string &name) const { return scratch_.File(name); }

  static LibraryFileDetails *NewFileLibrary(const char16_t *name = u"Demo") {
    LibraryFileDetails *lib = nullptr;
    EXPECT_EQ(CreateLibraryDatabaseInMemory(nullptr, 0, name, &lib), 1);
    return lib;
  }
  static LibraryFileDetails *NewPool() {
    LibraryFileDetails *lib = nullptr;
    EXPECT_EQ(CreateLibraryDatabaseInMemory(nullptr, LIBRARY_KIND_POOL, nullptr, &lib), 1);
    return lib;
  }

  // A line shape below group with the given points in one vertex block.
  static Shape *AddLine(LibraryFileDetails *lib, ObjectMapEntry *group, const std::vector<VertexPoint> &points) {
    ObjectMapEntry *node = AddShape(lib, group, SHAPE_LINE);
    Shape *shape = static_cast<Shape *>(node->Object ? node->Object : FindShapeStruct(lib, node->ObjectID));
    auto *block = static_cast<Vertex *>(ALLOCATE_RECORD(STRUCTID_Vertex, VertexBlockSize(int32_t(points.size()))));
    block->Header.Owner = lib;
    block->ShapeID = shape->General.ID;
    block->Number = 1;
    block->LastIndex = int16_t(points.size() - 1);
    for (size_t i = 0; i < points.size(); ++i) VertexBlockPoints(block)[i] = points[i];
    AddToLList(block, &lib->Vertices);
    ForceObjectMapRebuild(lib);
    return shape;
  }

  // Unit nodes as a library read from a file has them: a node without a horizontal angle reads back
  // with 180 degrees, limited.
  static void SetUnitNodeAngles(LibraryFileDetails *lib) {
    for (auto *node = static_cast<ObjectMapEntry *>(lib->ObjectMap.Head); node; node = NextRecord(node))
      if (node->ObjectStructID == STRUCTID_Unit && node->Horizontal == 0) {
        node->Horizontal = 180000;
        node->AngleLimited = 1;
      }
  }

  // A library with a row of every kind: groups, a tractor and trailer with axle groups, axles,
  // couplings, a linkage, shapes of several types, an object attribute, a user with a password and an
  // added category.
  LibraryFileDetails *BuildFullLibrary() {
    LibraryFileDetails *lib = NewFileLibrary();
    VehicleGroup *folder = GetDefaultVehicleGroup(lib);
    CopyTosChar(SCHAR_TAG, &folder->General.Name, u"Trucks");
    ObjectMapEntry *folderNode = Hang(lib, lib, folder);
    TractorTree t = AddTractor(lib);
    ObjectMapEntry *trailer = AddUnit(lib, t.vehicle, false);
    ObjectMapEntry *trailerGroup = AddAxleGroup(lib, trailer, -2);
    AddAxle(lib, trailerGroup);
    AddLinkage(lib, trailerGroup, -2);
    ObjectMapEntry *rect = AddShape(lib, t.body, SHAPE_RECTANGLE);
    static_cast<Shape *>(rect->Object)->Dim1 = 2500000;
    ObjectMapEntry *text = AddShape(lib, t.body, SHAPE_TEXT);
    CopyTosChar(SCHAR_TAG, &static_cast<Shape *>(text->Object)->Text, u"Caf\u00e9 & \u0416");
    static_cast<Shape *>(text->Object)->TextHeight = 300000;
    ObjectMapEntry *jet = AddShape(lib, t.body, SHAPE_JET_BLAST_CONTOUR);
    static_cast<Shape *>(jet->Object)->Dim9 = 9;
    AddLine(lib, t.body, {{0, 0, 0}, {1000, 0, 5}, {1000, 2000, 0}});
    (void)folderNode;

    Unit *unit = static_cast<Unit *>(t.unit->Object);
    unit->WallTurnBasis = -3;
    auto *attribute = static_cast<ObjectAttrib *>(ALLOCATE_RECORD(STRUCTID_ObjectAttrib, int32_t(sizeof(ObjectAttrib))));
    attribute->Header.Owner = unit;
    attribute->Data.ObjectAttribTypeID = 3;
    CopyTosChar(SCHAR_TAG, &attribute->Data.Name, u"Door");
    attribute->Data.NumHeights = 1;
    CopyTosChar(SCHAR_TAG, &attribute->Data.Heights[0].Name, u"Sill");
    attribute->Data.Heights[0].Value = 450000;
    AddToLList(attribute, &unit->ObjectAttribs);

    auto *user = static_cast<User *>(ALLOCATE_RECORD(STRUCTID_User, int32_t(sizeof(User))));
    user->General.ID = 2;
    CopyTosChar(SCHAR_TAG, &user->General.Name, u"Editor");
    CopyTosChar(SCHAR_TAG, &user->Password, u"s3cret!");
    user->AccessLevel = 3;
    AddToLList(user, &lib->Users);

    auto *category = static_cast<ObjectCategory *>(
        ALLOCATE_RECORD(STRUCTID_ObjectCategory, int32_t(sizeof(ObjectCategory))));
    category->General.ID = ++lib->CurrentIDCounter;
    category->RelatedStructID = STRUCTID_Unit;
    WStrCpy(category->Text, kTaxonomyTextUnits, u"Low loaders");
    AddToLList(category, &lib->Categories);
    SetUnitNodeAngles(lib);
    return lib;
  }

  // The body of library as the container holds it.
  static Bytes BodyOf(LibraryFileDetails *lib) {
    BinaryWriter w;
    EXPECT_EQ(WriteLibraryDetailsToStream(&w.ws, u"Library", lib), 1);
    return w.Finish();
  }
  // A pool library read from body bytes; *status receives the reader's status.
  static LibraryFileDetails *ReadBody(const Bytes &body, int32_t *status) {
    LibraryFileDetails *lib = NewPool();
    BinaryReader r(body, 0);
    *status = ReadLibraryDetailsFromStream(&r.rs, u"Library", lib);
    return lib;
  }

  ScratchFolder scratch_;
};

// Where two byte strings first differ (their common length when one is a prefix of the other).
inline size_t FirstDifference(const Bytes &a, const Bytes &b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}
