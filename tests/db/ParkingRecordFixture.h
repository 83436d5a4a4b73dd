// Stored parking records for the parking-record and parking-file tests: a drawing whose pool holds the
// built-in standard with a bay size and a changed wheel-stop value, a row laid out with vertices,
// islands, zones, special bays, bays (one without a vertex) and a polygon, standards files with groups
// and standards interleaved, and the tape helpers that turn a written record into older data.
#pragma once
#include "tests/db/SettingsFixture.h"

#include "clay/CLAY_STUBS.h"
#include "db/DB_FILER.h"
#include "db/DB_FileReadParking.h"
#include "dwg/DWG_DWGENTS.h"
#include "prk/PRK_MEMORY.h"
#include "prk/PRK_STANDARDS.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

// Turns a record written by this release into data of version v: the "VersionData" block and the unit
// references as their readers take them at v; the typed attributes below 150050 with the legacy long
// after the line-type number, below 88001 with legacy flag longs in place of "AttribFlags". The legacy
// longs are named by their callers, so they answer to any name.
inline void AgeTapeOf(FieldTape *tape, int32_t v) {
  std::vector<TapeField> &f = tape->fields;
  const std::vector<TapeField> versionData = Probe(v, [](ReadStreamDetails *r) {
    VersionDataBlock scratch{};
    ReadVersionDataFromStream(r, u"VersionData", &scratch);
  });
  auto insertAfter = [&f](size_t *i) {
    f.insert(f.begin() + std::ptrdiff_t(*i + 1), FieldTape::Long(kAnyName, 0));
    ++*i;
  };
  for (size_t i = 0; i < f.size(); ++i) {
    const std::u16string name = f[i].Name;
    if (name == u"HostDetails") {
      size_t end = i + 1;
      while (end < f.size() && f[end].Name == u"SavedVersions" && f[end++].Integer != 0) {
      }
      f.erase(f.begin() + std::ptrdiff_t(i), f.begin() + std::ptrdiff_t(end));
      f.insert(f.begin() + std::ptrdiff_t(i), versionData.begin(), versionData.end());
      i += versionData.size() - 1;
    } else if (name == u"EditingUnits") {
      const std::vector<TapeField> unit =
          Probe(v, [](ReadStreamDetails *r) { ReadUnitFromStream(r, u"EditingUnits", nullptr); });
      f.erase(f.begin() + std::ptrdiff_t(i));
      f.insert(f.begin() + std::ptrdiff_t(i), unit.begin(), unit.end());
      i += unit.size() - 1;
    } else if (name == u"AttribFlags" && v < 88001) {
      f.erase(f.begin() + std::ptrdiff_t(i--));
    } else if (name == u"LineTypeStdId") {
      if (v < 150050) insertAfter(&i);
      if (v < 88001) {
        ++i;  // the line type's name
        insertAfter(&i);
      }
    } else if ((name == u"LineTypeScale" || name == u"LineWeightID") && v < 88001) {
      insertAfter(&i);
    }
  }
}

// A standard written by this release as data of version v stored it: without the texts of 180133,
// the GUID of 150051 and the construction attributes of 80201 where v is older, and aged.
inline FieldTape OldStandardTape(const FieldTape &modern, int32_t v) {
  FieldTape tape = modern;
  auto erase = [&tape](size_t at) { tape.fields.erase(tape.fields.begin() + std::ptrdiff_t(at)); };
  if (v < 180133)
    for (const char16_t *f : {u"Description", u"WebSite", u"PictureFilename"}) erase(tape.Find(f));
  if (v < 150051) erase(tape.Find(u"GUID"));
  if (v < 80201) {
    const size_t from = tape.Find(u"ConstructionFlags") + 1;
    tape.fields.erase(tape.fields.begin() + std::ptrdiff_t(from),
                      tape.fields.begin() + std::ptrdiff_t(tape.Find(u"Type", 4, from)));
  }
  AgeTapeOf(&tape, v);
  return tape;
}

class ParkingRecordTest : public SettingsRecordFixture {
 protected:
  void SetUp() override {
    SettingsRecordFixture::SetUp();
    guids_ = 0;
    GVSlot(block_.get(), SLOT_GetsCharGUID) = reinterpret_cast<void *>(&Guid);
    drawing_ = Settings();
  }
  void TearDown() override {
    for (ParkingRowDetails *&r : rows_) DropParkingRow(&r);
    while (auto *f = static_cast<ParkingLayoutStandardFile *>(block_->ParkingStandardFiles.Head))
      DropParkingLayoutStandardFile(&f);
    SettingsRecordFixture::TearDown();
  }
  static int32_t Guid(sChar **guid) {
    return CopyTosChar(SCHAR_TAG, guid, (u"GUID-" + std::u16string(1, char16_t(u'A' + guids_++ % 26))).c_str());
  }

  // The built-in standard in file (the drawing's pool by default), named name, with a bay size and an
  // own wheel-stop value.
  ParkingLayoutStandard *Standard(ParkingLayoutStandardFile *file = nullptr, const char16_t *name = u"Lot A",
                                  DrawingSettings *settings = nullptr) {
    if (!file && !settings) settings = drawing_;
    ParkingLayoutStandardFile *in = file ? file : settings->ParkingStandardPool;
    ParkingLayoutStandard *s = NewParkingLayoutStandard(in, in, settings, nullptr);
    EXPECT_NE(s, nullptr);
    CopyTosChar(SCHAR_TAG, &s->Name, name);
    CopyTosChar(SCHAR_TAG, &s->Description, u"Spaces & aisles");
    s->WheelStopOffset = 650000;
    s->WheelStopFlags = 0x4;
    ParkingLayoutStandardBaySize *size = NewParkingLayoutStandardBaySize(s, nullptr);
    size->BayLength = 5200000;
    size->AisleWidthTwoWay = 6100000;
    size->ServiceType = s->DefaultServiceType;
    size->VehicleClass = s->DefaultVehicleClass;
    size->Angle = s->DefaultAngle;
    return s;
  }

  // A row of the drawing (dropped by TearDown); with a standard, its defaults.
  ParkingRowDetails *NewRow(ParkingLayoutStandard *standard, void *drawingKey = nullptr) {
    ParkingRowDetails *row = nullptr;
    EXPECT_EQ(CreateParkingRow(0, drawingKey ? drawingKey : drawing_->DwgDatabase, &row), 1);
    if (standard) SetParkingRowStandardDefaults(row, standard);
    rows_.push_back(row);
    return row;
  }

  // A row laid out with three vertices far from the origin (an island on the second), a special-bay
  // range, two bays (the second without a vertex) and a hatched polygon; side 0 in the drawing's zone.
  ParkingRowDetails *SampleRow(ParkingLayoutStandard *standard, void *drawingKey = nullptr) {
    ParkingRowDetails *row = NewRow(standard, drawingKey);
    row->HostData.ID = 7;
    CopyTosChar(SCHAR_TAG, &row->HostData.Title, u"Row & kerb");
    row->FootPathWidth = 1500000;
    row->EndCurbAnglesLocked = 1;
    row->StartCurbAnglesLocked = 0;
    row->AnglesLocked = 1;
    row->BayInterlockMode = 2;
    row->BayPathEdgeMode = 1;
    ParkingRowSideDetails &s0 = row->Sides[0];
    s0.Zone = static_cast<ParkingLayoutZone *>(row->HostData.Settings->ParkingLayoutZones.Head);
    s0.ZoneID = s0.Zone ? int32_t(s0.Zone->ID) : 0;
    s0.StartCurbAngle = 60000;
    s0.EndCurbAngle = 120000;
    s0.BaysAngledAgainstFlow = 1;
    s0.StartBayNumber = -3;
    s0.SideDepth = 5.25;
    s0.SinBayAngle = std::sin(1.0);
    s0.CosBayAngle = std::cos(1.0);
    s0.DirectionOfTravel = 2;
    row->Sides[1].Enabled = 0;
    row->Sides[1].DirectionOfTravel = 1;
    const double x = 351234.125, y = -120987.5;
    for (int32_t n = 1; n <= 3; ++n) {
      ParkingVertexDetails *v = CreateParkingVertexDetails(row);
      v->Number = n;
      v->Point = {x - 20.0 * n, y + 0.5 * n, 0.0};
      v->Bulge = n == 2 ? -0.375 : 0.0;
      v->Tangential = n == 3;
      v->IslandDataFlags = 0x41 | (n == 2 ? 0x2 : 0);
      v->IslandDataRadius = 1000000 * n;
      v->IslandDataAttribs.AttribTypeID = 19;
      v->IslandDataAttribs.Colour = 0x00336699;
    }
    ParkingSpecialBayDetails *range = CreateParkingSpecialBayDetails(row);
    range->VertexNumber = 2;
    range->BayNumber = 1;
    range->BayCount = 2;
    range->Side = -1;
    range->Width = 3600000;
    for (int32_t n = 0; n < 2; ++n) {
      ParkingBayDetails *b = CreateParkingBayDetails(row);
      b->Vertex = n == 0 ? static_cast<ParkingVertexDetails *>(row->Vertices.Head) : nullptr;
      b->Side = &row->Sides[n == 0 ? 1 : 0];
      b->BayType = standard ? standard->DefaultBayType : nullptr;
      b->Number = 4 + n;
      b->VertexBayNumber = n + 1;
      b->SafetyZoneDepth = 1.5;
      for (int32_t e = 0; e < 2; ++e) {
        b->Ends[e].Length = 4.8 + e;
        b->Ends[e].SafetyZoneShaired = e;
        b->Ends[e].SafetyZoneCurbWidth = 0.25;
        b->Ends[e].Angle = 1.25 - e;
        b->Ends[e].Point = {x - 3.0 * e, y - 7.0, 0.0};
      }
    }
    ParkingPolygonDetails *p = CreateParkingPolygonDetails(row);
    p->PolygonAttribs.AttribTypeID = 20;
    p->HatchBaseAngle = 0.25;
    p->HatchGap = 400000;
    p->HatchAngle = 45000;
    p->CrossHatchAngle = -45000;
    p->Flags = 0x6;
    for (int32_t n = 0; n < 4; ++n) CreateParkingPolygonVertex(p)->Point = {x + (n & 1), y + (n >> 1), 0.0};
    return row;
  }

  // A standards file of its own (in the open files): a group, a standard in it, a second group and a
  // standard at the top, in that list order, and a user with a password besides the default users.
  ParkingLayoutStandardFile *SampleFile() {
    ParkingLayoutStandardFile *file = NewParkingLayoutStandardFile(nullptr, u"Car parks");
    CopyTosChar(SCHAR_TAG, &file->Notes, u"Notes");
    CopyTosChar(SCHAR_TAG, &file->WebSite, u"https://example.org/lots");
    ParkingLayoutStandardGroup *g = NewParkingLayoutStandardGroup(file, nullptr, u"Retail");
    g->IsNotes = 1;
    CopyTosChar(SCHAR_TAG, &g->Description, u"Shops");
    Standard(file, u"Retail lot")->ParentID = g->ID;
    NewParkingLayoutStandardGroup(file, nullptr, u"Offices");
    Standard(file, u"Top lot");
    auto *user = static_cast<User *>(ALLOCATE_RECORD(STRUCTID_User, int32_t(sizeof(User))));
    user->General.ID = 9;
    CopyTosChar(SCHAR_TAG, &user->General.Name, u"Planner");
    CopyTosChar(SCHAR_TAG, &user->Password, u"s3cret");
    user->AccessLevel = 3;
    AddToLList(user, &file->Users);
    file->HighestUserID = 9;
    return file;
  }

  template <typename Write>
  static FieldTape Record(Write write) {
    FieldTape tape;
    WriteStreamDetails w;
    tape.InstallWriter(&w);
    write(&w);
    EXPECT_EQ(w.Status, 1);
    return tape;
  }
  static FieldTape RowTape(ParkingRowDetails *row) {
    return Record([row](WriteStreamDetails *w) { WriteParkingRowDetailsToStream(w, u"Row", row); });
  }
  static FieldTape StandardTape(ParkingLayoutStandard *s) {
    return Record([s](WriteStreamDetails *w) { WriteParkingLayoutStandardToStream(w, u"ParkingLayoutStandard", s); });
  }
  static FieldTape FileTape(ParkingLayoutStandardFile *f) {
    return Record([f](WriteStreamDetails *w) { WriteParkingStandardDetailsToStream(w, u"ParkingStandard", f); });
  }

  // Field by field: names, types and values (doubles within 1e-9 relative).
  static void ExpectSameFields(const FieldTape &a, const FieldTape &b, const std::string &what) {
    ASSERT_EQ(a.fields.size(), b.fields.size()) << what;
    for (size_t i = 0; i < a.fields.size(); ++i) {
      const TapeField &x = a.fields[i], &y = b.fields[i];
      const std::string where = what + ", field " + std::to_string(i) + " " + std::string(x.Name.begin(), x.Name.end());
      ASSERT_EQ(x.Name, y.Name) << where;
      ASSERT_EQ(x.Type, y.Type) << where;
      EXPECT_EQ(x.Integer, y.Integer) << where;
      EXPECT_EQ(x.Text, y.Text) << where;
      EXPECT_NEAR(x.Real, y.Real, 1e-9 * std::max(1.0, std::fabs(x.Real))) << where;
    }
  }

  static int32_t ReadRowTape(FieldTape &tape, ParkingRowDetails *row) {
    ReadStreamDetails r;
    tape.InstallReader(&r, 0);
    return ReadParkingRowDetailsFromStream(&r, u"Row", row);
  }
  static int32_t ReadStandardTape(FieldTape &tape, ParkingLayoutStandard *s, int32_t version,
                                  DrawingSettings *settings = nullptr) {
    ReadStreamDetails r;
    tape.InstallReader(&r, version);
    return ReadParkingLayoutStandardFromStream(&r, u"ParkingLayoutStandard", s, settings);
  }
  // The file body from its "DataVersion" (set to version) on, as the container hands it over.
  static int32_t ReadFileTape(FieldTape &tape, ParkingLayoutStandardFile *f, int32_t version) {
    tape.At(u"DataVersion").Integer = version;
    ReadStreamDetails r;
    tape.InstallReader(&r, 0);
    return ReadParkingStandardDetailsFromStream(&r, u"StandardDetails", 1, f);
  }

  static inline int32_t guids_ = 0;
  DrawingSettings *drawing_ = nullptr;
  std::vector<ParkingRowDetails *> rows_;
};

// The record tests that write files: a scratch folder of the test's own, the drawings they make, and
// the round trip of a record through a drawing-model file.
class RecordFilesTest : public ParkingRecordTest {
 protected:
  void SetUp() override {
    ParkingRecordTest::SetUp();
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::temp_directory_path() /
              (std::string(test->test_suite_name()) + "-" + std::to_string(::getpid()) + "-" + test->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    DropDrawings();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    ParkingRecordTest::TearDown();
  }
  std::u16string File(const char *name) const { return (folder_ / name).u16string(); }
  void DropDrawings() {
    for (DwgEntityDrawing *&d : drawings_) DropDwgDrawing(&d);
    drawings_.clear();
  }

  // A drawing kept until the test ends, with settings when withSettings.
  DwgEntityDrawing *NewDrawing(bool withSettings) {
    DwgEntityDrawing *d = NewDwgDrawing(withSettings ? 1 : 0);
    drawings_.push_back(d);
    if (withSettings) d->Settings = AllocateDrawingSettings(d, 0);
    return d;
  }
  // Writes d, whose world view wraps the test's record in wrapper, to a drawing-model file (the record
  // stays the test's) and reads the file into a fresh drawing: the record of the one entity read back,
  // checked for its kind and its wrapper, or nullptr after a failed check. *entity is that entity.
  template <class Record>
  Record *ThroughDrawingModel(DwgEntityDrawing *d, DwgExternalEntity *wrapper, int32_t structID,
                              DwgExternalEntity **entity) {
    *entity = nullptr;
    const std::u16string path = File("model.osd");
    const int32_t written = WriteOutDwgEntityDrawing(d, path.c_str());
    wrapper->MelbrinCadEntity = nullptr;
    EXPECT_EQ(written, 1) << Log();
    DwgEntityDrawing *back = NewDrawing(false);
    EXPECT_EQ(ReadInDwgEntityDrawing(back, nullptr, path.c_str()), 1) << Log();
    auto *view = static_cast<DwgEntityView *>(back->Views.Head);
    auto *read = view ? static_cast<DwgExternalEntity *>(view->Entities.Head) : nullptr;
    if (!read || read->Entity.Header.StructID != structID || !read->MelbrinCadEntity) {
      ADD_FAILURE() << "no entity of kind " << structID << " with its record read back";
      return nullptr;
    }
    auto *record = static_cast<Record *>(read->MelbrinCadEntity);
    EXPECT_EQ(record->HostData.WrappingEntity, read);
    *entity = read;
    return record;
  }

  std::filesystem::path folder_;
  std::vector<DwgEntityDrawing *> drawings_;
};
