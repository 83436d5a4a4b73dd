// The stored pieces of a junction design standard: ranged values of every kind (exact bytes, display
// units in JSON), design vehicles, tables and equations with their lists, the road-marking, signage and
// visibility blocks with their rules for older data; each family written, read into fresh records and
// written again in binary and JSON (read by Python's json too), and read from every prefix of its bytes.
#include "tests/clay/BlockFixture.h"
#include "tests/db/JsonFixture.h"
#include "tests/db/StreamFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_FileReadJunctionStandards.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Copies the characters into a std::u16string, so that a test comparing it with a literal compares
// text and not pointers.
std::u16string Str(const sChar *s) { return sCharPtr(s); }

// Walks the list from Head and counts from zero, so Nth(list, 1) is the second record. A list that
// is too short gives null, because r is tested before n is decremented. The cast is unchecked: the
// caller must name the type that the list really holds.
template <typename R>
R *Nth(const LinkedList &list, int n) {
  auto *r = static_cast<R *>(list.Head);
  while (r && n-- > 0) r = NextRecord(r);
  return r;
}

// The arguments follow the stored order: bits, minimum, maximum, default. Lengths are whole
// millionths of a metre, so 3500000 is the 3.5 m that the display unit test expects. Nothing here
// checks that the default lies within the range.
DesignStandardsValue DV(uint32_t bits, int32_t min, int32_t max, int32_t value) {
  return DesignStandardsValue{bits, min, max, value};
}
// Minimum and maximum take part in the comparison even when their DSV bits are clear, so a reader
// that dropped an unflagged limit would fail the tests.
bool operator==(const DesignStandardsValue &a, const DesignStandardsValue &b) {
  return a.ValueBits == b.ValueBits && a.MinValue == b.MinValue && a.MaxValue == b.MaxValue &&
         a.DefaultValue == b.DefaultValue;
}

// The pieces of one standard, written and read the way the standard's record does.
using WriteFn = std::function<int32_t(WriteStreamDetails *, JunctionStandard *)>;
using ReadFn = std::function<int32_t(ReadStreamDetails *, JunctionStandard *)>;

// A section the roundabout block tags in binary and enters in JSON before its content is read.
int32_t ReadSection(ReadStreamDetails *rs, const char16_t *name, int32_t tag,
                    const std::function<int32_t(ReadStreamDetails *)> &read) {
  // The list writers put the section's tag into binary data themselves, while the list readers
  // start after it, so the tag has to be consumed here first. JSON has no such step and finds its
  // section by name.
  if (!rs->IsJson) {
    int32_t stored = 0;
    ReadLongFromStream(rs, u"ObjectType", &stored);
    // The tag is compared only after a successful read, so an earlier failure keeps its own
    // status. A wrong tag turns the status to -1, and that status is what the function returns,
    // since the result of read itself is dropped.
    if (rs->Status == 1 && stored != tag) rs->Status = -1;
  }
  BeginReadStreamGroup(rs, name);
  read(rs);
  EndReadStreamGroup(rs, name);
  return rs->Status;
}

class JunctionStandardStreamTest : public BlockTest {
 protected:
  // The base SetUp has to come first because block_ is used below. The units list must exist
  // before a table is read, as columns are expected to come back with a pointer to their unit.
  void SetUp() override {
    BlockTest::SetUp();
    ASSERT_EQ(CreateUnitsList(), 1);
    // Process id and test name together keep test processes that run side by side from writing
    // into each other's log.
    log_ = std::filesystem::temp_directory_path() /
           ("jtnstandards-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".csv");
    const std::u16string file = log_.u16string();
    // The path is copied one UTF-16 unit at a time and its zero is added by hand, so path and
    // terminator together must fit in EventLogFile.
    std::copy(file.begin(), file.end(), block_->EventLogFile);
    block_->EventLogFile[file.size()] = 0;
    block_->EventLogEnabled = 1;
  }
  void TearDown() override {
    // The loop takes copies of the pointers while Free sets entries of the same vector to null.
    // That is sound because the vector keeps its size, and entries freed earlier are null and
    // skipped. Standards go before the units list, to which their table columns may still point.
    for (JunctionStandard *s : standards_) Free(s);
    ReleaseUnitsList();
    // The error_code form of remove does not throw, so a test that logged nothing and has no file
    // still tears down normally.
    std::error_code ignored;
    std::filesystem::remove(log_, ignored);
    BlockTest::TearDown();
  }
  // Reads the file afresh at each call and gives an empty string when there is none, so it can be
  // added to a failure message or searched for an expected entry.
  std::string Log() const {
    std::ifstream in(log_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // A bare roundabout standard (no file), freed by TearDown unless freed before.
  JunctionStandard *Standard() {
    // The record is registered in standards_ at once, so a test that stops at a failed ASSERT
    // still has it released. Whatever a test adds to the standard's lists is released along with
    // it.
    auto *s = static_cast<JunctionStandard *>(
        ALLOCATE_RECORD(STRUCTID_JunctionStandard_Roundabout, int32_t(sizeof(JunctionStandard))));
    EXPECT_NE(s, nullptr);
    standards_.push_back(s);
    return s;
  }
  // The contents are released before the record that points to them. The entry in standards_ is
  // then cleared so that TearDown does not release the standard a second time. The caller's
  // pointer is cleared last, because the search compares against it.
  void Free(JunctionStandard *&s) {
    if (!s) return;
    ReleaseJunctionStandardData(s);
    RELEASE_RECORD(s);
    for (JunctionStandard *&t : standards_)
      if (t == s) t = nullptr;
    s = nullptr;
  }

  // Expects the write to succeed and hands back the finished bytes. A failure is reported but does
  // not stop the test, so the comparisons that follow still run.
  static Bytes Binary(const WriteFn &write, JunctionStandard *s) {
    BinaryWriter w;
    EXPECT_EQ(write(&w.ws, s), 1);
    return w.Finish();
  }
  // The unit system decides the numbers in the text: a stored 3500000 appears as 3.5 in metric and
  // as about 11.48 feet in imperial. The text has to be read back with the same units.
  static std::string Json(const WriteFn &write, JunctionStandard *s, uint32_t units) {
    JsonWriter w(units);
    EXPECT_EQ(write(&w.ws, s), 1);
    return w.Text();
  }

  // Written, read into a fresh standard and written again: the same bytes, and the same text in JSON in
  // both unit systems, which Python's json reads. Returns the standard read from the binary form.
  JunctionStandard *ExpectRoundTrips(const WriteFn &write, const ReadFn &read, JunctionStandard *source,
                                     const std::string &family) {
    // The source must already be in the form a read leaves behind, or the bytes could not match:
    // listed speed tables sorted, an interpolation option set, maximum heights not below their
    // minimum. The Fill functions keep to this.
    const Bytes bytes = Binary(write, source);
    JunctionStandard *binary = Standard();
    BinaryReader r(bytes, kCurrentDataVersion);
    EXPECT_EQ(read(&r.rs, binary), 1) << family << Log();
    // Bytes left over would mean that the reader took fewer fields than the writer stored, which
    // the values alone might not show.
    EXPECT_EQ(r.Remaining(), 0u) << family;
    EXPECT_EQ(Binary(write, binary), bytes) << family;
    for (uint32_t units : {uint32_t(STREAMUNITS_MetricKmh), uint32_t(STREAMUNITS_ImperialMph)}) {
      const std::string text = Json(write, source, units);
      JunctionStandard *json = Standard();
      JsonReader jr(text, kCurrentDataVersion, units);
      EXPECT_EQ(read(&jr.rs, json), 1) << family << " " << units << Log();
      EXPECT_EQ(Json(write, json, units), text) << family << " " << units;
      // Equal text is not enough, since a value rounded on reading could print the same again.
      // Writing the standard read from JSON in binary compares the stored integers themselves, for
      // example a speed of 13888889 that has passed through miles per hour.
      EXPECT_EQ(Binary(write, json), bytes) << family << " " << units << " (JSON kept every value)";
      EXPECT_NE(PythonJsonMembers(text, family + std::to_string(units)), "") << text;
      // The JSON copy is freed within its pass. The binary copy is returned instead and stays
      // registered, so the caller may inspect it but need not release it.
      Free(json);
    }
    return binary;
  }

  // Every prefix of the written bytes fails to read, leaving nothing behind but what the standard owns.
  void ExpectPrefixesFail(const WriteFn &write, const ReadFn &read, JunctionStandard *source,
                          const std::string &family) {
    const Bytes bytes = Binary(write, source);
    // The lengths run from 0 to one byte short of the whole, because the full data is meant to
    // succeed. A 20-byte ranged value alone would be cut at 20 places, inside its fields as well
    // as between them.
    for (size_t n = 0; n < bytes.size(); ++n) {
      JunctionStandard *s = Standard();
      BinaryReader r(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(n)), kCurrentDataVersion);
      EXPECT_EQ(read(&r.rs, s), -1) << family << " prefix " << n;
      // Frees the half-filled standard right away. Records that a failed read had already linked
      // into its lists go with it, so a reader has to leave those lists in a state that can be
      // released.
      Free(s);
    }
  }

  std::filesystem::path log_;
  std::vector<JunctionStandard *> standards_;
};

// ---- Families --------------------------------------------------------------------------------------------

struct Family {
  // Labels the failure messages and also selects the extra checks in the round-trip test, which
  // compares it with literal names. Renaming a family without changing that test would silently
  // skip its checks.
  std::string Name;
  // Puts sample data into a bare standard, which owns it from then on.
  std::function<void(JunctionStandard *)> Fill;
  // Write and Read must go through the same fields in the same order, since the binary form
  // carries no names to find them by.
  WriteFn Write;
  ReadFn Read;
};

// The DSV bits differ from value to value while minimum, maximum and default are filled in
// throughout. Grade, for instance, flags only its minimum but must also bring back 8000 and 2000.
void FillValues(JunctionStandard *s) {
  RoundaboutDesignStandard &r = s->Roundabout;
  r.Island.InscribedDiameter = DV(DSV_Default | DSV_Min | DSV_Max, 20000000, 60000000, 32500000);
  r.Crossing[0].Angle = DV(DSV_Default, -45000, 90000, 30000);
  r.SurfaceLevels.Grade = DV(DSV_Min, -2500, 8000, 2000);
  r.Arm.EntrySpeedLimit = DV(DSV_Max, 8333333, 22222222, 13888889);
  r.Island.CirculatoryLanes = DV(DSV_Default | DSV_Max, 1, 4, 2);
  // The two vehicles differ in TypeID (3 and 4), name, front overhang and drawbar length (0 and
  // 1500000), so swapped or repeated records show up. The ampersand in the second name and the
  // negative kingpin offset test text and sign.
  for (int i = 0; i < 2; ++i) {
    auto *v = static_cast<DesignStandard_DesignVehicle *>(
        ALLOCATE_RECORD(STRUCTID_DesignStandard_DesignVehicle, int32_t(sizeof(DesignStandard_DesignVehicle))));
    v->TypeID = 3 + i;
    CopyTosChar(SCHAR_TAG, &v->Name, i ? u"Bus & coach" : u"Car");
    v->OverallWidth = 2550000;
    v->FrontOverhang = 1200000 + i;
    v->RearOverhang = 900000;
    v->TractorWheelbase = 5800000;
    v->TrailerWheelbase = 7700000;
    v->KingpinOffset = -300000;
    v->DrawbarLength = 1500000 * i;
    AddToLList(v, &s->DesignVehicles.Vehicles);
  }
}

int32_t WriteValues(WriteStreamDetails *w, JunctionStandard *s) {
  RoundaboutDesignStandard &r = s->Roundabout;
  WriteLengthDesignValueToStream(w, u"InscribedDiameter", &r.Island.InscribedDiameter);
  WriteAngleDesignValueToStream(w, u"Angle", &r.Crossing[0].Angle);
  WritePercentDesignValueToStream(w, u"Grade", &r.SurfaceLevels.Grade);
  WriteSpeedDesignValueToStream(w, u"EntrySpeedLimit", &r.Arm.EntrySpeedLimit);
  WriteLongDesignValueToStream(w, u"CirculatoryLanes", &r.Island.CirculatoryLanes);
  // The count goes ahead of the vehicles because the reader has nothing else to tell it where the
  // list ends.
  WriteLongToStream(w, u"VehicleCount", CountLListElements(&s->DesignVehicles.Vehicles));
  for (auto *v = static_cast<DesignStandard_DesignVehicle *>(s->DesignVehicles.Vehicles.Head); v; v = NextRecord(v)) {
    // The array is opened and closed around each vehicle, not once around the loop. The reader
    // mirrors this by entering and leaving the element with the same index.
    BeginWriteStreamArray(w, u"DesignVehicles", true);
    WriteDesignVehicleToStream(w, u"DesignVehicle", v);
    EndWriteStreamArray(w, u"DesignVehicles", true);
  }
  // The results of the single writes are not looked at; the status kept in the stream stands for
  // the whole sequence.
  return w->Status;
}

int32_t ReadValues(ReadStreamDetails *rs, JunctionStandard *s) {
  RoundaboutDesignStandard &r = s->Roundabout;
  ReadLengthDesignValueFromStream(rs, u"InscribedDiameter", &r.Island.InscribedDiameter);
  ReadAngleDesignValueFromStream(rs, u"Angle", &r.Crossing[0].Angle);
  ReadPercentDesignValueFromStream(rs, u"Grade", &r.SurfaceLevels.Grade);
  ReadSpeedDesignValueFromStream(rs, u"EntrySpeedLimit", &r.Arm.EntrySpeedLimit);
  ReadLongDesignValueFromStream(rs, u"CirculatoryLanes", &r.Island.CirculatoryLanes);
  int32_t count = 0;
  ReadLongFromStream(rs, u"VehicleCount", &count);
  // Testing the status as well as the count ends the loop at the first vehicle that cannot be
  // read, so a cut stream does not go on allocating records.
  for (int32_t i = 0; i < count && rs->Status == 1; ++i) {
    auto *v = static_cast<DesignStandard_DesignVehicle *>(
        ALLOCATE_RECORD(STRUCTID_DesignStandard_DesignVehicle, int32_t(sizeof(DesignStandard_DesignVehicle))));
    // The vehicle joins the list before its fields are read. If the read then fails, the standard
    // already owns the record and releases it, which the prefix test depends on.
    AddToLList(v, &s->DesignVehicles.Vehicles);
    BeginReadStreamElement(rs, u"DesignVehicles", i);
    ReadDesignVehicleFromStream(rs, u"DesignVehicle", v);
    EndReadStreamElement(rs, u"DesignVehicles", i);
  }
  return rs->Status;
}

// A table of type 12 with two columns and rows out of order in column 0; a parameter table (type 11)
// of three named rows; cells in metres far from zero.
TableData *SampleTable(uint32_t type, uint32_t id, std::initializer_list<double> keys) {
  // Builds a table with the rows in the order of keys, without sorting them. The caller owns the
  // result and must either add it to a list, hang it on an equation or call ReleaseTableData.
  TableData *t = NewTableData(type, 2, uint32_t(keys.size()));
  // Both kinds carry an interpolation option, because a read adds the linear one to a table that
  // has none, and a round trip would then come back with different options.
  t->TableOptions = type == TABLETYPE_EquationParameters ? TABLEOPT_RowUnits | TABLEOPT_Linear : TABLEOPT_Logarithmic;
  t->TableID = id;
  t->TableBasedOnID = int32_t(id) - 7;
  CopyTosChar(SCHAR_TAG, &t->TableName, type == TABLETYPE_EquationParameters ? u"Parameters" : u"Speed & distance");
  for (uint32_t c = 0; c < 2; ++c) {
    CopyTosChar(SCHAR_TAG, &t->ColumnDetails[c].Title, c ? u"Distance" : u"Speed");
    t->ColumnDetails[c].Align = c + 1;
    t->ColumnDetails[c].Width = 25000000 + int32_t(c) * 1000000;
    t->ColumnDetails[c].DataType = 2;
    t->ColumnDetails[c].UnitID = c ? 12 : 0;
  }
  uint32_t r = 0;
  for (double k : keys) {
    // Cells lie row by row, so row r of this two-column table starts at r * 2. The second cell is
    // derived from the key: key 30 gives 1000.25 * 30 + 0.125 = 30007.625, which shows later
    // whether a row was moved as a whole.
    TableDataCells(t)[r * 2] = k;
    TableDataCells(t)[r * 2 + 1] = 1000.25 * k + 0.125;
    // Names go only into parameter tables, one per row: "Parameter a", "Parameter b" and so on.
    // The other kinds have no names in their stored form.
    if (type == TABLETYPE_EquationParameters)
      CopyTosChar(SCHAR_TAG, &t->ParamName[r], (u"Parameter " + std::u16string(1, char16_t(u'a' + r))).c_str());
    ++r;
  }
  return t;
}

// The listed speed table's rows in order unless asked otherwise (a read sorts them).
void FillTables(JunctionStandard *s, bool unsorted = false) {
  AddToLList(unsorted ? SampleTable(TABLETYPE_SpeedToDistance, 1700000001, {90.0, 30.0, 60.0})
                      : SampleTable(TABLETYPE_SpeedToDistance, 1700000001, {30.0, 60.0, 90.0}),
             &s->TableDataList);
  // These rows are out of order on purpose. The round trip expects the same bytes back, so a read
  // must not sort a parameter table the way it sorts the listed speed table.
  AddToLList(SampleTable(TABLETYPE_EquationParameters, 1700000002, {1.5, 0.5, 2.5}), &s->TableDataList);
  EquationData *with = NewEquationData(4);
  with->EquationID = 1700000100;
  with->ControlID = 7;
  with->BasedOnID = 1700000050;
  CopyTosChar(SCHAR_TAG, &with->EquationName, u"Stopping sight distance");
  // This table hangs on the equation and is not entered in TableDataList. Its keys 50, 20 are
  // unsorted because an equation's own table is to come back as stored. TableID is set from the
  // table so that the two agree.
  with->ParameterTable = SampleTable(TABLETYPE_SpeedToDistance, 1700000003, {50.0, 20.0});
  with->TableID = with->ParameterTable->TableID;
  AddToLList(with, &s->EquationDataList);
  // An equation without a table keeps TableID 0, and its JSON then holds no TableData member.
  EquationData *without = NewEquationData(5);
  without->EquationID = 1700000101;
  CopyTosChar(SCHAR_TAG, &without->EquationName, u"No table");
  AddToLList(without, &s->EquationDataList);
}

int32_t WriteTables(WriteStreamDetails *w, JunctionStandard *s) {
  WriteTableDataListToStream(w, u"TableDataList", &s->TableDataList);
  return WriteEquationDataListToStream(w, u"EquationDataList", &s->EquationDataList);
}
// The result of the second call stands for both lists. The prefix test also cuts the data inside
// the first list and still expects -1, so a failed status has to survive the second call.
int32_t ReadTables(ReadStreamDetails *rs, JunctionStandard *s) {
  ReadTableDataListFromStream(rs, u"TableDataList", s, &s->TableDataList);
  return ReadEquationDataListFromStream(rs, u"EquationDataList", s, &s->EquationDataList);
}

// Makes a row with a value in each field, so that a skipped or swapped field shows. The caller
// adds it to a standard's Markings, which then owns it. Filter has a default that one test
// replaces with empty text to get fields of a known size.
DesignStandard_Linage *LinageRow(uint32_t type, uint32_t id, const char16_t *name, const char16_t *info,
                                 const char16_t *filter = u"*.mrk") {
  DesignStandard_Linage *row = nullptr;
  EXPECT_EQ(NewLinageStandard(&row, nullptr, SCHAR_TAG), 1);
  row->Type = type;
  row->SubType = 2;
  row->ID = id;
  row->SolutionID = 77;
  row->SolutionMode = 3;
  // 0xFFFE has the top bit of a 16-bit field set. Read through a signed type it would come back as
  // -2, and the round-trip test would notice.
  row->SolutionCtrl = 0xFFFE;
  CopyTosChar(SCHAR_TAG, &row->Name, name);
  CopyTosChar(SCHAR_TAG, &row->InfoName, info);
  CopyTosChar(SCHAR_TAG, &row->Filter, filter);
  row->Flags = 0x6;
  row->Options = 0x10;
  row->Percent = DV(DSV_Default, 0, 100000, 50000);
  // The default 250000 lies above the maximum 0, whose bit is not set. Reading and writing carry
  // the numbers unchanged and do not fit them into the range.
  row->LongitudinalOffset = DV(DSV_Default | DSV_Min, -1500000, 0, 250000);
  row->LateralOffset = DV(DSV_Default, 0, 0, 150000);
  row->AngularOffset = DV(DSV_Max, 0, 90000, 45000);
  row->TangentialOffset = DV(0, 0, 0, -30000);
  row->LateralOffsetMethod = 2;
  row->LongitudalOffsetMethod = 1;
  return row;
}

void FillLinage(JunctionStandard *s) {
  s->Linage.Flags = 0x5;
  // Types 100 and 107 are the ones for which older data gains slip-lane rows, of types 230 and
  // 235. The IDs 7 and 9 make 9 the highest sub-record ID expected after a read.
  AddToLList(LinageRow(100, 7, u"Entry nearside", u"Give way"), &s->Linage.Markings);
  AddToLList(LinageRow(107, 9, u"Exit offside", u""), &s->Linage.Markings);
}
int32_t WriteLinage(WriteStreamDetails *w, JunctionStandard *s) {
  return WriteLinageStandardListToStream(w, u"JunctionLinageStandard", &s->Linage);
}
// The standard may be null: it is passed on as it is, and the list reader then consumes the
// section without keeping it. The last test uses this.
int32_t ReadLinage(ReadStreamDetails *rs, JunctionStandard *s) {
  return ReadSection(rs, u"JunctionLinageStandard", STRUCTID_DesignStandard_JunctionLinage,
                     [s](ReadStreamDetails *r) { return ReadLinageStandardListFromStream(r, s); });
}

// Width and Height are plain distances held as doubles, while the mounting fields are ranged
// integers. Only the former follow the stream's distance factor, so both sorts are filled. The
// fractions 0.75 and 0.625 are exact in binary and can be compared for equality.
DesignStandard_Signage *SignStandard(uint32_t id, uint32_t flags) {
  DesignStandard_Signage *g = nullptr;
  EXPECT_EQ(NewSignageStandard(&g, STRUCTID_DesignStandard_Signage, nullptr, SCHAR_TAG), 1);
  g->ID = id;
  CopyTosChar(SCHAR_TAG, &g->Name, u"Give way ahead");
  CopyTosChar(SCHAR_TAG, &g->BlockName, u"TSRGD-501.dwg");
  g->Type = SIGNTYPE_Fixed;
  g->Flags = flags;
  g->ParentID = 21;
  g->MountMethod = 1;
  g->SizeMethod = 2;
  g->Shape = 3;
  g->Width = 0.75;
  g->Height = 0.625;
  g->MountHeight = DV(DSV_Default, 0, 0, 2100000);
  g->MountOffset = DV(DSV_Default | DSV_Min, 100000, 0, 300000);
  g->Rotation = DV(DSV_Default, 0, 0, -90000);
  return g;
}

DesignStandard_SignageLocation *LocationStandard(uint32_t id, std::initializer_list<uint32_t> signFlags) {
  DesignStandard_SignageLocation *l = nullptr;
  EXPECT_EQ(NewSignageLocationStandard(&l, STRUCTID_DesignStandard_SignageLocation, nullptr, SCHAR_TAG), 1);
  l->ID = id;
  CopyTosChar(SCHAR_TAG, &l->Name, u"Approach & exit");
  l->ParentID = 2;
  l->Flags = kSignageStandardPlanLayout | kSignageStandardBit4;
  l->LinkedID = 5;
  // The members are set by position: the sixth, -25.25, is LongitudalOffset and the last, 0.0625,
  // is PostRadius. A change in the order of SignageConfig would silently move these values.
  l->SignageConfig = SignageConfig{1, 2, 3, 4, 1.5, -25.25, 60.0, 2, 0.875, 2.25, 0.0625};
  l->LateralOffset = DV(DSV_Default, 0, 0, 1500000);
  l->LongitudalOffset = DV(DSV_Default | DSV_Max, 0, 50000000, 25000000);
  l->ViewpointOffset = DV(0, 0, 0, 60000000);
  l->Height = DV(DSV_Default, 0, 0, 2500000);
  l->Rotation = DV(DSV_Default, 0, 0, 15000);
  l->NumberOfPosts = DV(DSV_Default | DSV_Min | DSV_Max, 1, 3, 2);
  l->PostSeparation = DV(DSV_Default, 0, 0, 900000);
  l->PostRadius = DV(DSV_Default, 0, 0, 45000);
  // Sign IDs derive from the location's ID and are incremented before use: location 21 numbers its
  // signs 211 and 212, location 5 starts at 51. An empty flag list makes a location without signs.
  uint32_t signID = id * 10;
  for (uint32_t flags : signFlags) AddToLList(SignStandard(++signID, flags), &l->Signs);
  return l;
}

void FillSignage(JunctionStandard *s) {
  s->Signage.Flags = 0x3;
  AddToLList(LocationStandard(21, {kSignageStandardMandatory, 0}), &s->Signage.Locations);
  // The second location covers an empty sign list between other data. Its ID 22 is below the sign
  // ID 212, so the highest sub-record ID has to come from the nested signs.
  AddToLList(LocationStandard(22, {}), &s->Signage.Locations);
}
int32_t WriteSignage(WriteStreamDetails *w, JunctionStandard *s) {
  return WriteSignageStandardListToStream(w, u"JunctionSignageStandard", &s->Signage);
}
int32_t ReadSignage(ReadStreamDetails *rs, JunctionStandard *s) {
  return ReadSection(rs, u"JunctionSignageStandard", STRUCTID_DesignStandard_JunctionSignage,
                     [s](ReadStreamDetails *r) { return ReadSignageStandardListFromStream(r, s); });
}

// The struct ID picks one of two kinds that are both handled through DesignStandard_Visibility.
// The constructor hands back an untyped pointer, hence the cast.
DesignStandard_Visibility *VisibilityStandard(int16_t structID, int32_t id) {
  void *record = nullptr;
  EXPECT_EQ(NewVisibilityStandard(&record, structID, nullptr, SCHAR_TAG), 1);
  auto *v = static_cast<DesignStandard_Visibility *>(record);
  v->ID = id;
  CopyTosChar(SCHAR_TAG, &v->Name, u"Visibility to the right");
  CopyTosChar(SCHAR_TAG, &v->Notes, u"Measured 2.4 m back");
  v->Type = 2;
  v->Flags = 0x1;
  v->DistanceMethod = 3;
  v->EquationID = 1700000100;
  v->FixedDistance = 70000000;
  v->TableID = 1700000001;
  v->SpeedMethod = 1;
  v->FixedSpeed = 13888889;
  // Set by position, with the fixed height followed by its minimum and maximum. Here 1050000 is
  // not above 2000000, so a read leaves both as they are; a maximum below the minimum would be
  // raised and spoil the round trip.
  v->Subject = DesignStandard_VisibilityLocation{1, 2, 3, 1, -2400000, 15000000, 1, 1050000, 1050000, 2000000, 3};
  v->Object = DesignStandard_VisibilityLocation{2, 1, 0, 2, 0, 70000000, 2, 600000, 260000, 2000000, 1};
  v->LinkedID = 4;
  v->ParentID = 5;
  v->FieldOfVisionNearSide.Method = 1;
  v->FieldOfVisionOffSide.Method = 2;
  return v;
}

void FillVisibility(JunctionStandard *s) {
  // Holds one record of each kind, so the reader has to choose by the stored struct ID and not
  // assume one kind for the whole list.
  AddToLList(VisibilityStandard(STRUCTID_DesignStandard_JunctionVisibility, 41), &s->VisibilityList);
  AddToLList(VisibilityStandard(STRUCTID_DesignStandard_Visibility, 44), &s->VisibilityList);
}
int32_t WriteVisibility(WriteStreamDetails *w, JunctionStandard *s) {
  return WriteVisibilityStandardListToStream(w, u"VisibilityList", &s->VisibilityList);
}
int32_t ReadVisibility(ReadStreamDetails *rs, JunctionStandard *s) {
  return ReadVisibilityStandardListFromStream(rs, u"VisibilityList", s, &s->VisibilityList);
}

// FillTables is wrapped in a lambda because a std::function cannot use its default argument. The
// other functions fit the members directly.
std::vector<Family> Families() {
  return {{"values", FillValues, WriteValues, ReadValues},
          {"tables", [](JunctionStandard *s) { FillTables(s); }, WriteTables, ReadTables},
          {"linage", FillLinage, WriteLinage, ReadLinage},
          {"signage", FillSignage, WriteSignage, ReadSignage},
          {"visibility", FillVisibility, WriteVisibility, ReadVisibility}};
}

// ---- Every family --------------------------------------------------------------------------------------------

TEST_F(JunctionStandardStreamTest, EveryFamilyRoundTripsInBinaryAndJson) {
  for (const Family &f : Families()) {
    JunctionStandard *source = Standard();
    f.Fill(source);
    JunctionStandard *back = ExpectRoundTrips(f.Write, f.Read, source, f.Name);
    ASSERT_NE(back, nullptr);
    // Equal bytes would not reveal a field that writer and reader both leave out. The checks below
    // therefore look at single values in the standard that was read.
    if (f.Name == "values") {
      EXPECT_TRUE(back->Roundabout.Arm.EntrySpeedLimit == source->Roundabout.Arm.EntrySpeedLimit);
      auto *bus = Nth<DesignStandard_DesignVehicle>(back->DesignVehicles.Vehicles, 1);
      ASSERT_NE(bus, nullptr);
      EXPECT_EQ(Str(bus->Name), u"Bus & coach");
      EXPECT_EQ(bus->TypeID, 4);
      EXPECT_EQ(bus->KingpinOffset, -300000);
    } else if (f.Name == "linage") {
      EXPECT_EQ(CountLListElements(&back->Linage.Markings), 2) << "no slip-lane rows for current data";
      EXPECT_EQ(back->Linage.Header.StructID, STRUCTID_DesignStandard_JunctionLinage);
      EXPECT_EQ(back->HighestSubRecordID, 9u);
      EXPECT_EQ(Nth<DesignStandard_Linage>(back->Linage.Markings, 0)->SolutionCtrl, 0xFFFE);
    } else if (f.Name == "signage") {
      EXPECT_EQ(back->Signage.Header.StructID, STRUCTID_DesignStandard_JunctionSignage);
      auto *location = Nth<DesignStandard_SignageLocation>(back->Signage.Locations, 0);
      ASSERT_NE(location, nullptr);
      EXPECT_EQ(location->SignageConfig.LongitudalOffset, -25.25);
      EXPECT_EQ(CountLListElements(&location->Signs), 2);
      EXPECT_EQ(CountLListElements(&Nth<DesignStandard_SignageLocation>(back->Signage.Locations, 1)->Signs), 0);
      EXPECT_EQ(back->HighestSubRecordID, 212u) << "the signs' IDs are the highest";
    } else if (f.Name == "visibility") {
      EXPECT_EQ(back->HighestSubRecordID, 44u);
    } else if (f.Name == "tables") {
      EXPECT_EQ(CountLListElements(&back->TableDataList), 2);
      EXPECT_EQ(CountLListElements(&back->EquationDataList), 2);
    }
  }
}

TEST_F(JunctionStandardStreamTest, EveryPrefixOfEveryFamilyFailsWithoutLeaks) {
  for (const Family &f : Families()) {
    // The source is built anew for each family and written whole once; the cut copies are then
    // taken from those bytes.
    JunctionStandard *source = Standard();
    f.Fill(source);
    ExpectPrefixesFail(f.Write, f.Read, source, f.Name);
  }
}

// ---- Ranged values and design vehicles ---------------------------------------------------------------------------

TEST_F(JunctionStandardStreamTest, RangedValueBytesAndDisplayUnits) {
  const DesignStandardsValue width = DV(DSV_Default, 0, 0, 3500000);
  BinaryWriter w;
  ASSERT_EQ(WriteLengthDesignValueToStream(&w.ws, u"Width", &width), 1);
  const Bytes bytes = w.Finish();
  // Five little-endian groups of four bytes: struct ID 0x159 = 345, ValueBits 2, minimum 0,
  // maximum 0, and the default 0x003567E0 = 3500000.
  EXPECT_EQ(bytes, (Bytes{0x59, 0x01, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x67, 0x35, 0x00}));
  DesignStandardsValue back{};
  BinaryReader r(bytes, kCurrentDataVersion);
  ASSERT_EQ(ReadLengthDesignValueFromStream(&r.rs, u"Width", &back), 1);
  EXPECT_TRUE(back == width);

  for (uint32_t units : {uint32_t(STREAMUNITS_MetricKmh), uint32_t(STREAMUNITS_ImperialMph)}) {
    JsonWriter jw(units);
    ASSERT_EQ(WriteLengthDesignValueToStream(&jw.ws, u"Width", &width), 1);
    const std::string text = jw.Text();
    // Imperial text holds feet, so it is multiplied by 0.3048 to give metres. The small tolerance
    // is needed since 3.5 m has no exact value in feet; the integer read back must still be exact.
    const std::string metres = units == STREAMUNITS_ImperialMph ? "d['Width']['DefaultValue'] * 0.3048"
                                                                : "d['Width']['DefaultValue']";
    EXPECT_EQ(PythonJsonMembers(text, "width", "abs(" + metres + " - 3.5) < 1e-12, d['Width']['StructID'], "
                                                "d['Width']['ValueBits'], d['Width']['MinValue'], d['Width']['MaxValue']"),
              "True 345 2 0.0 0.0\n")
        << text;
    // In metric the shortest form of the number has to be plain 3.5, with no rounding digits
    // trailing behind it.
    if (units == STREAMUNITS_MetricKmh)
      EXPECT_EQ(PythonJsonMembers(text, "width", "repr(d['Width']['DefaultValue'])"), "3.5\n");
    DesignStandardsValue j{};
    JsonReader jr(text, kCurrentDataVersion, units);
    ASSERT_EQ(ReadLengthDesignValueFromStream(&jr.rs, u"Width", &j), 1);
    EXPECT_TRUE(j == width) << units;
  }
}

TEST_F(JunctionStandardStreamTest, EveryKindKeepsAllThreeValuesWhateverValueBitsSays) {
  using W = int32_t (*)(WriteStreamDetails *, const char16_t *, const DesignStandardsValue *);
  using R = int32_t (*)(ReadStreamDetails *, const char16_t *, DesignStandardsValue *);
  // Only the default is flagged in these cases, yet all three values must return. The length range
  // is inverted (1250000 to -7000000), so no ordering may be imposed, and 2147483647 checks that
  // the largest 32-bit integer survives JSON.
  const struct {
    const char *kind;
    W write;
    R read;
    DesignStandardsValue value;
  } cases[] = {
      {"length", WriteLengthDesignValueToStream, ReadLengthDesignValueFromStream, DV(DSV_Default, 1250000, -7000000, 3500000)},
      {"angle", WriteAngleDesignValueToStream, ReadAngleDesignValueFromStream, DV(DSV_Default, -45000, 90000, 30000)},
      {"percent", WritePercentDesignValueToStream, ReadPercentDesignValueFromStream, DV(DSV_Default, -2500, 8125, 2000)},
      {"speed", WriteSpeedDesignValueToStream, ReadSpeedDesignValueFromStream, DV(DSV_Default, 8333333, 22222222, 13888889)},
      {"long", WriteLongDesignValueToStream, ReadLongDesignValueFromStream, DV(DSV_Default, -1, 2147483647, 2)},
  };
  for (const auto &c : cases) {
    BinaryWriter w;
    ASSERT_EQ(c.write(&w.ws, u"Value", &c.value), 1);
    const Bytes bytes = w.Finish();
    // The kind affects only the units shown in JSON; the binary form has the same five 4-byte
    // fields throughout.
    ASSERT_EQ(bytes.size(), 20u) << c.kind;
    DesignStandardsValue back{};
    BinaryReader r(bytes, kCurrentDataVersion);
    ASSERT_EQ(c.read(&r.rs, u"Value", &back), 1);
    EXPECT_TRUE(back == c.value) << c.kind;
    for (uint32_t units : {uint32_t(STREAMUNITS_MetricKmh), uint32_t(STREAMUNITS_ImperialMph)}) {
      JsonWriter jw(units);
      ASSERT_EQ(c.write(&jw.ws, u"Value", &c.value), 1);
      DesignStandardsValue j{};
      JsonReader jr(jw.Text(), kCurrentDataVersion, units);
      ASSERT_EQ(c.read(&jr.rs, u"Value", &j), 1);
      EXPECT_TRUE(j == c.value) << c.kind << " " << units << " " << jw.Text();
    }
  }
}

TEST_F(JunctionStandardStreamTest, ReadersWithoutATargetStillKeepTheStreamInStep) {
  const DesignStandardsValue v = DV(DSV_Default, 1, 2, 3);
  DesignStandard_DesignVehicle vehicle{};
  CopyTosChar(SCHAR_TAG, &vehicle.Name, u"Car");
  vehicle.TypeID = 5;
  BinaryWriter w;
  WriteSpeedDesignValueToStream(&w.ws, u"Speed", &v);
  WriteDesignVehicleToStream(&w.ws, u"DesignVehicle", &vehicle);
  // A known number after the skipped records shows whether the readers consumed exactly their
  // share: one byte too many or too few and 0x5EED would not come back.
  WriteLongToStream(&w.ws, u"After", 0x5EED);
  // The vehicle lives on the stack, but its name is a separate allocation and has to be dropped by
  // hand. The writer already holds the text by then.
  DropsChar(&vehicle.Name);
  BinaryReader r(w.Finish(), kCurrentDataVersion);
  EXPECT_EQ(ReadSpeedDesignValueFromStream(&r.rs, u"Speed", nullptr), 1);
  EXPECT_EQ(ReadDesignVehicleFromStream(&r.rs, u"DesignVehicle", nullptr), 1);
  int32_t after = 0;
  EXPECT_EQ(ReadLongFromStream(&r.rs, u"After", &after), 1);
  EXPECT_EQ(after, 0x5EED);
}

TEST_F(JunctionStandardStreamTest, DesignVehicleTypeIDIsStoredFrom92500) {
  DesignStandard_DesignVehicle vehicle{};
  CopyTosChar(SCHAR_TAG, &vehicle.Name, u"Bus");
  vehicle.TypeID = 6;
  vehicle.OverallWidth = 2550000;
  vehicle.DrawbarLength = 1234567;
  BinaryWriter w;
  ASSERT_EQ(WriteDesignVehicleToStream(&w.ws, u"DesignVehicle", &vehicle), 1);
  DropsChar(&vehicle.Name);
  const Bytes modern = w.Finish();
  ASSERT_EQ(modern.size(), 4u + 4u + 7u * 4u) << "\"Bus\" and its zero, TypeID, seven lengths";
  Bytes old = modern;
  // Older data is made by cutting TypeID out: the name takes bytes 0 to 3 with its zero, TypeID
  // takes bytes 4 to 7. That leaves 32 of the 36 bytes.
  old.erase(old.begin() + 4, old.begin() + 8);
  const struct {
    int32_t version;
    const Bytes *bytes;
    int32_t typeID;
  } cases[] = {{92500, &modern, 6}, {-92500, &modern, 6}, {92499, &old, 0}, {-92499, &old, 0}};
  for (const auto &c : cases) {
    DesignStandard_DesignVehicle back{};
    BinaryReader r(*c.bytes, c.version);
    ASSERT_EQ(ReadDesignVehicleFromStream(&r.rs, u"DesignVehicle", &back), 1) << c.version;
    EXPECT_EQ(r.Remaining(), 0u) << c.version;
    EXPECT_EQ(back.TypeID, c.typeID) << c.version;
    EXPECT_EQ(Str(back.Name), u"Bus");
    EXPECT_EQ(back.OverallWidth, 2550000);
    EXPECT_EQ(back.DrawbarLength, 1234567);
    DropsChar(&back.Name);
  }
}

// ---- Tables and equations --------------------------------------------------------------------------------------

TEST_F(JunctionStandardStreamTest, TableOptionsGainLinearInterpolationOnlyWhenTheyHaveNone) {
  const struct {
    uint32_t stored, read;
  } cases[] = {{0, 16}, {32, 32}, {64, 64}, {1, 17}, {16 | 2, 18}, {32 | 64, 96}};
  for (const auto &c : cases) {
    TableData *t = SampleTable(TABLETYPE_SpeedToDistance, 1, {1.0});
    t->TableOptions = c.stored;
    BinaryWriter w;
    ASSERT_EQ(WriteTableDataToStream(&w.ws, u"TableData", t), 1);
    ReleaseTableData(t);
    TableData *back = nullptr;
    BinaryReader r(w.Finish(), kCurrentDataVersion);
    ASSERT_EQ(ReadTableDataFromStream(&r.rs, u"TableData", &back), 1);
    EXPECT_EQ(back->TableOptions, c.read) << c.stored;
    ReleaseTableData(back);
  }
}

TEST_F(JunctionStandardStreamTest, ParameterNamesOnlyForParameterTablesAndOldUnitsByTheirTextID) {
  for (uint32_t type : {uint32_t(TABLETYPE_EquationParameters), uint32_t(TABLETYPE_SpeedToDistance)}) {
    TableData *t = SampleTable(type, 5, {1.0, 2.0, 3.0});
    JsonWriter jw;
    ASSERT_EQ(WriteTableDataToStream(&jw.ws, u"TableData", t), 1);
    ReleaseTableData(t);
    // The Python expression copes with a missing ParamNames member: it prints a length of 0 and an
    // empty name. For a parameter table it prints 3 and the name of the third row.
    EXPECT_EQ(PythonJsonMembers(jw.Text(), "params", "len(d['TableData'].get('ParamNames', [])), "
                                                     "d['TableData']['ParamNames'][2]['ParamName'] if "
                                                     "'ParamNames' in d['TableData'] else ''"),
              type == TABLETYPE_EquationParameters ? "3 Parameter c\n" : "0 \n");
  }
  // Below 150050 a column's unit is the old text id of its name: 515 names metres (12), 999 nothing.
  TableData *t = SampleTable(TABLETYPE_SpeedToDistance, 5, {1.0});
  // The same bytes are read under three versions. Below 150050 they are looked up as text ids,
  // giving 12 for 515 and 0 for 999; from 150050 on the numbers are taken as stored.
  t->ColumnDetails[0].UnitID = 515;
  t->ColumnDetails[1].UnitID = 999;
  BinaryWriter w;
  ASSERT_EQ(WriteTableDataToStream(&w.ws, u"TableData", t), 1);
  ReleaseTableData(t);
  const Bytes bytes = w.Finish();
  const struct {
    int32_t version;
    uint32_t first, second;
  } cases[] = {{150049, 12, 0}, {-150049, 12, 0}, {150050, 515, 999}};
  for (const auto &c : cases) {
    TableData *back = nullptr;
    BinaryReader r(bytes, c.version);
    ASSERT_EQ(ReadTableDataFromStream(&r.rs, u"TableData", &back), 1);
    EXPECT_EQ(back->ColumnDetails[0].UnitID, c.first) << c.version;
    EXPECT_EQ(back->ColumnDetails[1].UnitID, c.second) << c.version;
    // A unit pointer is expected only where the lookup gave 12. Taken directly as a unit id, 515
    // finds no entry, so the pointer stays null.
    EXPECT_EQ(back->ColumnDetails[0].Unit != nullptr, c.first == 12) << c.version;
    ReleaseTableData(back);
  }
}

TEST_F(JunctionStandardStreamTest, ListedTablesComeBackSortedAnEquationsOwnTableAsStored) {
  JunctionStandard *source = Standard();
  // The listed table goes in as 90, 30, 60 and must come out as 30, 60, 90, while the equation's
  // own 50, 20 must not move.
  FillTables(source, true);
  const Bytes bytes = Binary(WriteTables, source);
  JunctionStandard *back = Standard();
  BinaryReader r(bytes, kCurrentDataVersion);
  ASSERT_EQ(ReadTables(&r.rs, back), 1) << Log();
  // Collects the first cell of each row. The row start is row * TableColumns, so it does not
  // depend on the width of the table.
  const auto column0 = [](const TableData *t) {
    std::vector<double> keys;
    for (uint32_t row = 0; row < t->TableRows; ++row) keys.push_back(TableDataCells(t)[row * t->TableColumns]);
    return keys;
  };
  const auto *listed = Nth<TableData>(back->TableDataList, 0);
  EXPECT_EQ(column0(listed), (std::vector<double>{30.0, 60.0, 90.0}));
  // Cell 1 is the distance in the first row. After sorting it must be 30007.625, the partner of
  // key 30, and not the distance that was stored first.
  EXPECT_EQ(TableDataCells(listed)[1], 1000.25 * 30.0 + 0.125) << "rows move whole";
  const auto *with = Nth<EquationData>(back->EquationDataList, 0);
  ASSERT_NE(with->ParameterTable, nullptr);
  EXPECT_EQ(column0(with->ParameterTable), (std::vector<double>{50.0, 20.0}));
  EXPECT_EQ(with->TableID, 1700000003u);
  EXPECT_EQ(with->EquationID, 1700000100u) << "the stored id replaces the new one";
  EXPECT_EQ(Nth<EquationData>(back->EquationDataList, 1)->ParameterTable, nullptr);

  const std::string text = Json(WriteTables, source, STREAMUNITS_MetricKmh);
  EXPECT_EQ(PythonJsonMembers(text, "equations",
                              "[(e['EquationData']['TableID'], 'TableData' in e['EquationData']) for e in "
                              "d['EquationDataList']['EquationsData']]"),
            "[(1700000003, True), (0, False)]\n");
}

TEST_F(JunctionStandardStreamTest, TablesBeyondWhatATableHoldsAreCorrupt) {
  TableData *t = NewTableData(TABLETYPE_SpeedToDistance, 10, 1);
  // Only the count is changed; the memory is still that of ten columns. It is set back before the
  // release so that the table is freed with the size it was made with.
  t->TableColumns = 11;
  BinaryWriter refused;
  EXPECT_EQ(WriteTableDataToStream(&refused.ws, u"TableData", t), -1);
  // The size check has to come before the first byte is written, or the stream would hold the
  // start of a table that no reader could finish.
  EXPECT_TRUE(refused.Finish().empty()) << "nothing of the table written";
  t->TableColumns = 10;
  ReleaseTableData(t);

  // Written tables of two columns and one row, their counts changed: structID, type, columns, rows sit
  // at bytes 0, 4, 8, 12.
  const struct {
    const char *what;
    uint32_t type;
    size_t at;
    int32_t value;
  } cases[] = {
      {"11 columns", TABLETYPE_SpeedToDistance, 8, 11},
      {"negative columns", TABLETYPE_SpeedToDistance, 8, -1},
      {"negative rows", TABLETYPE_SpeedToDistance, 12, -2},
      {"a parameter table of 11 rows", TABLETYPE_EquationParameters, 12, 11},
      {"entries other than columns x rows", TABLETYPE_SpeedToDistance, 12, 2},
      {"another struct id", TABLETYPE_SpeedToDistance, 0, 128},
  };
  for (const auto &c : cases) {
    TableData *source = SampleTable(c.type, 9, {1.0});
    BinaryWriter w;
    ASSERT_EQ(WriteTableDataToStream(&w.ws, u"TableData", source), 1);
    ReleaseTableData(source);
    Bytes bytes = w.Finish();
    const Bytes value = LE(uint32_t(c.value), 4);
    std::copy(value.begin(), value.end(), bytes.begin() + std::ptrdiff_t(c.at));
    // The log is removed before each read, so the message found afterwards belongs to this case
    // and not to an earlier one.
    std::filesystem::remove(log_);
    TableData *back = nullptr;
    BinaryReader r(bytes, kCurrentDataVersion);
    EXPECT_EQ(ReadTableDataFromStream(&r.rs, u"TableData", &back), -1) << c.what;
    // The target stays null on failure, so the caller has nothing to release.
    EXPECT_EQ(back, nullptr) << c.what;
    EXPECT_NE(Log().find("Data is corrupt"), std::string::npos) << c.what;
  }
}

// ---- Road markings -----------------------------------------------------------------------------------------------

TEST_F(JunctionStandardStreamTest, OlderRoadMarkingBlocksGainTheSlipLaneRows) {
  JunctionStandard *source = Standard();
  FillLinage(source);
  const Bytes bytes = Binary(WriteLinage, source);
  const struct {
    int32_t version;
    int rows;
  } cases[] = {{180139, 4}, {-180139, 4}, {180140, 2}, {-180140, 2}, {180147, 2}};
  for (const auto &c : cases) {
    JunctionStandard *back = Standard();
    BinaryReader r(bytes, c.version);
    ASSERT_EQ(ReadLinage(&r.rs, back), 1) << c.version << Log();
    ASSERT_EQ(CountLListElements(&back->Linage.Markings), c.rows) << c.version;
    // The added rows take over the IDs of the rows they are made from, so the highest ID remains
    // 9.
    EXPECT_EQ(back->HighestSubRecordID, 9u);
    if (c.rows != 4) continue;
    const struct {
      uint32_t type, id;
      const char16_t *name;
    } expected[] = {{100, 7, u"Entry nearside"},
                    {107, 9, u"Exit offside"},
                    {230, 7, u"Slip Lane Entry Marking (Nearside)"},
                    {235, 9, u"Slip Lane Exit Curb Marking (Offside)"}};
    // The stored rows come first and the added ones follow in the same order. An added row has its
    // own type and name but shares the ID: row 7 of type 100 yields type 230, row 9 of type 107
    // yields type 235.
    for (int i = 0; i < 4; ++i) {
      const auto *row = Nth<DesignStandard_Linage>(back->Linage.Markings, i);
      EXPECT_EQ(row->Type, expected[i].type) << i;
      EXPECT_EQ(row->ID, expected[i].id) << i;
      EXPECT_EQ(Str(row->Name), expected[i].name) << i;
    }
    const auto *made = Nth<DesignStandard_Linage>(back->Linage.Markings, 2);
    EXPECT_EQ(Str(made->InfoName), u"Give way") << "solution fields copied from 103001 on";
    EXPECT_EQ(made->SolutionID, 77u);
    EXPECT_TRUE(made->AngularOffset == DV(DSV_Max, 0, 90000, 45000));
    EXPECT_EQ(made->Flags, 0x6u);
  }
}

TEST_F(JunctionStandardStreamTest, RoadMarkingRowsBefore103001HaveNoSolutionFields) {
  JunctionStandard *source = Standard();
  source->Linage.Flags = 1;
  // A one-letter name and empty info and filter texts keep the sizes known: "R" takes two bytes
  // with its zero, and each empty text takes one. The offsets below depend on this.
  AddToLList(LinageRow(100, 3, u"R", u"", u""), &source->Linage.Markings);
  Bytes bytes = Binary(WriteLinage, source);
  // Tag 1811, Flags, Count, row tag, Type, SubType, ID, "R\0": the solution fields start at byte 30 and
  // take 2 + 2 + 4 + 1 + 1 bytes.
  bytes.erase(bytes.begin() + 30, bytes.begin() + 40);
  JunctionStandard *back = Standard();
  // Version 103000 is below both limits, so the row has no solution fields and also gains a
  // slip-lane copy.
  BinaryReader r(bytes, 103000);
  ASSERT_EQ(ReadLinage(&r.rs, back), 1) << Log();
  EXPECT_EQ(r.Remaining(), 0u);
  ASSERT_EQ(CountLListElements(&back->Linage.Markings), 2) << "the row and its slip-lane copy";
  for (int i = 0; i < 2; ++i) {
    const auto *row = Nth<DesignStandard_Linage>(back->Linage.Markings, i);
    EXPECT_EQ(row->SolutionID, 0u);
    EXPECT_EQ(row->SolutionMode, 0);
    EXPECT_EQ(row->InfoName, nullptr);
    // Flags and Percent are stored after the missing fields. Correct values here show that the
    // reader skipped the solution fields and did not take later bytes for them.
    EXPECT_EQ(row->Flags, 0x6u);
    EXPECT_TRUE(row->Percent == DV(DSV_Default, 0, 100000, 50000));
  }
}

// ---- Signage -----------------------------------------------------------------------------------------------------

TEST_F(JunctionStandardStreamTest, SignsMarkedForRemovalAreReadButNotKept) {
  JunctionStandard *source = Standard();
  source->Signage.Flags = 1;
  // The signs are numbered 51, 52 and 53, and the middle one is marked for removal. Reading 53
  // correctly is possible only if the fields of 52 were consumed in full.
  AddToLList(LocationStandard(5, {0, kSignageStandardTidyUp, kSignageStandardMandatory}), &source->Signage.Locations);
  const Bytes bytes = Binary(WriteSignage, source);
  JunctionStandard *back = Standard();
  BinaryReader r(bytes, kCurrentDataVersion);
  ASSERT_EQ(ReadSignage(&r.rs, back), 1) << Log();
  EXPECT_EQ(r.Remaining(), 0u) << "the dropped sign's fields are consumed";
  const auto *location = Nth<DesignStandard_SignageLocation>(back->Signage.Locations, 0);
  ASSERT_EQ(CountLListElements(&location->Signs), 2);
  EXPECT_EQ(Nth<DesignStandard_Signage>(location->Signs, 0)->ID, 51u);
  EXPECT_EQ(Nth<DesignStandard_Signage>(location->Signs, 1)->ID, 53u);
  EXPECT_EQ(back->HighestSubRecordID, 53u);
}

TEST_F(JunctionStandardStreamTest, SignSizesAreDistancesTheirRangedValuesAreNot) {
  JunctionStandard *source = Standard();
  AddToLList(LocationStandard(5, {0}), &source->Signage.Locations);
  BinaryWriter w;
  // The factor is set on the writer alone, so the stored numbers themselves are scaled: 0.75
  // becomes 750 and 0.0625 becomes 62.5. The ranged values are integers in fixed units and must
  // stay unchanged.
  w.ws.DistanceFactor = 1000.0;
  ASSERT_EQ(WriteSignage(&w.ws, source), 1);
  JunctionStandard *back = Standard();
  BinaryReader r(w.Finish(), kCurrentDataVersion);
  ASSERT_EQ(ReadSignage(&r.rs, back), 1);
  const auto *location = Nth<DesignStandard_SignageLocation>(back->Signage.Locations, 0);
  const auto *sign = Nth<DesignStandard_Signage>(location->Signs, 0);
  EXPECT_EQ(sign->Width, 750.0);
  EXPECT_EQ(sign->Height, 625.0);
  EXPECT_TRUE(sign->MountHeight == DV(DSV_Default, 0, 0, 2100000));
  EXPECT_TRUE(location->PostRadius == DV(DSV_Default, 0, 0, 45000));
  EXPECT_EQ(location->SignageConfig.PostRadius, 62.5) << "the position method's distances are scaled too";
}

// ---- Visibility --------------------------------------------------------------------------------------------------

TEST_F(JunctionStandardStreamTest, VisibilityStandardsKeepTheirKindAndRaiseLowMaximumHeights) {
  JunctionStandard *source = Standard();
  FillVisibility(source);
  auto *first = Nth<DesignStandard_Visibility>(source->VisibilityList, 0);
  // The minimum now exceeds the maximum. On reading, the maximum is raised to 1500000 while the
  // minimum is kept; the heights of the second record are in order and stay as they are.
  first->Subject.FixedHeightMin = 1500000;
  first->Subject.FixedHeightMax = 1000000;
  // Here 0 stands for the binary form; the other two entries are JSON unit systems.
  for (uint32_t units : {0u, uint32_t(STREAMUNITS_MetricKmh), uint32_t(STREAMUNITS_ImperialMph)}) {
    JunctionStandard *back = Standard();
    if (units == 0) {
      BinaryReader r(Binary(WriteVisibility, source), kCurrentDataVersion);
      ASSERT_EQ(ReadVisibility(&r.rs, back), 1) << Log();
    } else {
      JsonReader jr(Json(WriteVisibility, source, units), kCurrentDataVersion, units);
      ASSERT_EQ(ReadVisibility(&jr.rs, back), 1) << Log();
    }
    ASSERT_EQ(CountLListElements(&back->VisibilityList), 2);
    const auto *a = Nth<DesignStandard_Visibility>(back->VisibilityList, 0);
    const auto *b = Nth<DesignStandard_Visibility>(back->VisibilityList, 1);
    EXPECT_EQ(a->Header.StructID, STRUCTID_DesignStandard_JunctionVisibility);
    EXPECT_EQ(b->Header.StructID, STRUCTID_DesignStandard_Visibility);
    EXPECT_EQ(a->Subject.FixedHeightMin, 1500000);
    EXPECT_EQ(a->Subject.FixedHeightMax, 1500000);
    EXPECT_EQ(b->Object.FixedHeightMin, 260000);
    EXPECT_EQ(b->Object.FixedHeightMax, 2000000);
    EXPECT_EQ(a->FixedSpeed, 13888889) << units;
    EXPECT_EQ(Str(b->Notes), u"Measured 2.4 m back");
  }
}

TEST_F(JunctionStandardStreamTest, VisibilityListsEmptyOrEndedByAnUnknownKind) {
  JunctionStandard *empty = Standard();
  for (uint32_t units : {0u, uint32_t(STREAMUNITS_MetricKmh)}) {
    JunctionStandard *back = Standard();
    if (units == 0) {
      const Bytes bytes = Binary(WriteVisibility, empty);
      // An empty list is a 4-byte count of zero and nothing more.
      EXPECT_EQ(bytes, LE(0, 4));
      BinaryReader r(bytes, kCurrentDataVersion);
      ASSERT_EQ(ReadVisibility(&r.rs, back), 1);
    } else {
      JsonReader jr(Json(WriteVisibility, empty, units), kCurrentDataVersion, units);
      ASSERT_EQ(ReadVisibility(&jr.rs, back), 1);
    }
    EXPECT_EQ(back->VisibilityList.Head, nullptr);
  }

  // The second record's struct id made unknown: the first stays, the list ends with -1.
  JunctionStandard *one = Standard();
  AddToLList(VisibilityStandard(STRUCTID_DesignStandard_JunctionVisibility, 41), &one->VisibilityList);
  // The size of a list with one record is the offset of the second record in a longer list, since
  // both start with the same count field and the same first record. The check of 1650 below
  // confirms the position.
  const size_t second = Binary(WriteVisibility, one).size();
  JunctionStandard *two = Standard();
  FillVisibility(two);
  Bytes bytes = Binary(WriteVisibility, two);
  ASSERT_EQ(Bytes(bytes.begin() + std::ptrdiff_t(second), bytes.begin() + std::ptrdiff_t(second) + 4), LE(1650, 4));
  // Each pass overwrites the same four bytes, so the cases do not add up. The last one has a bit
  // set above the low 16; what is left is 1651, the junction kind, and both records are read.
  for (int32_t unknown : {1652, 1600, 0x10000 | 1651}) {
    const Bytes id = LE(uint32_t(unknown), 4);
    std::copy(id.begin(), id.end(), bytes.begin() + std::ptrdiff_t(second));
    JunctionStandard *back = Standard();
    BinaryReader r(bytes, kCurrentDataVersion);
    const int32_t expected = unknown == (0x10000 | 1651) ? 1 : -1;  // the low 16 bits name the kind
    EXPECT_EQ(ReadVisibility(&r.rs, back), expected) << unknown;
    EXPECT_EQ(CountLListElements(&back->VisibilityList), expected == 1 ? 2 : 1) << unknown;
    // An unknown kind ends the list before its ID is taken into account, so the highest ID is 41
    // from the first record and not 44.
    EXPECT_EQ(back->HighestSubRecordID, expected == 1 ? 44u : 41u) << unknown;
  }
}

// A standard released with its lists frees the visibility standards it read.
TEST_F(JunctionStandardStreamTest, AStandardReadWithoutTargetsOrFreedLeavesNothingBehind) {
  JunctionStandard *source = Standard();
  FillVisibility(source);
  FillTables(source);
  FillLinage(source);
  FillSignage(source);
  BinaryWriter w;
  // The sections are written in the order in which they are read back below; binary data would
  // otherwise be taken for the wrong list.
  WriteVisibility(&w.ws, source);
  WriteTables(&w.ws, source);
  WriteLinage(&w.ws, source);
  WriteSignage(&w.ws, source);
  WriteLongToStream(&w.ws, u"After", 0x5EED);
  // Version 180139 is one for which a read makes extra slip-lane rows, so that step too has to
  // cope with having no standard to add them to.
  BinaryReader r(w.Finish(), 180139);
  EXPECT_EQ(ReadVisibilityStandardListFromStream(&r.rs, u"VisibilityList", nullptr, nullptr), 1);
  EXPECT_EQ(ReadTableDataListFromStream(&r.rs, u"TableDataList", nullptr, nullptr), 1);
  EXPECT_EQ(ReadEquationDataListFromStream(&r.rs, u"EquationDataList", nullptr, nullptr), 1);
  EXPECT_EQ(ReadLinage(&r.rs, nullptr), 1);
  EXPECT_EQ(ReadSignage(&r.rs, nullptr), 1);
  int32_t after = 0;
  EXPECT_EQ(ReadLongFromStream(&r.rs, u"After", &after), 1);
  EXPECT_EQ(after, 0x5EED);
}

}  // namespace
