// Junction standards files for the standards-file tests: roundabout standards with every value of the
// design block set (derived values consistent, so that a read writes back the same), the lists a
// standard carries, files with users, groups and standards interleaved, and hand-built tapes of older
// design blocks (a ranged value is the five fields "StructID", "ValueBits", "MinValue", "MaxValue",
// "DefaultValue").
#pragma once
#include "tests/db/ParkingRecordFixture.h"

#include "clay/CLAY_EquationData.h"
#include "clay/CLAY_TableData.h"
#include "db/DB_FileReadJunctionStandardFile.h"
#include "db/DB_FileReadJunctionStandards.h"
#include "viz/VIZ_Memory.h"

#include <string>
#include <vector>

// Copies the characters into a u16string, so that the expectations compare text and not pointers.
inline std::u16string Text16(const sChar *s) { return sCharPtr(s); }

// Walks n Next links from the head, n counting from 0. A list with too few records gives null:
// with two records and n = 2 the walk steps past the second one and stops. The cast is unchecked,
// so the caller must know the kind of record at that place.
template <typename T>
T *NthRecord(const LinkedList &list, int n) {
  void *e = list.Head;
  while (e && n-- > 0) e = RecordHeader(e)->Next;
  return static_cast<T *>(e);
}

// Offset counts bytes from the start of the whole JunctionStandard, not from its Roundabout
// member, so the standard's own address is the base.
inline uint8_t *RowMember(JunctionStandard *s, const RoundaboutDesignField &f) {
  return reinterpret_cast<uint8_t *>(s) + f.Offset;
}
// Fits only rows whose member is a DesignStandardsValue. Rows of kind DFK_Int32, DFK_Byte,
// DFK_Bool8 and DFK_Short are narrower and go through RowMember, since writing a whole value there
// would run over the members behind them.
inline DesignStandardsValue &RowValue(JunctionStandard *s, const RoundaboutDesignField &f) {
  return *reinterpret_cast<DesignStandardsValue *>(RowMember(s, f));
}

class JunctionStandardFileTest : public RecordFilesTest {
 protected:
  // Head is read afresh on each pass, so the loop ends because a drop takes the file off the
  // block's list. This comes before the base TearDown because block_ belongs to the base fixture.
  // It also lets the tests leave the files they make undropped.
  void TearDown() override {
    while (auto *f = static_cast<LibraryStandardFile *>(block_->JunctionStandardFiles.Head)) DropJunctionStandardFile(&f);
    RecordFilesTest::TearDown();
  }

  // Every row of the design block set from seed: ranged values with all three values present, plain
  // values by their kind; 3 circulatory lanes and the derived island values consistent with them.
  static void FillDesignBlock(JunctionStandard *s, int32_t seed) {
    int32_t count = 0;
    const RoundaboutDesignField *f = RoundaboutDesignFields(&count);
    for (int32_t i = 0; i < count; ++i) {
      // The row number is part of the value, so neighbouring rows differ and a value read into the
      // wrong member shows up. Two standards with distant seeds differ as well.
      const int32_t k = seed + i;
      uint8_t *m = RowMember(s, f[i]);
      switch (f[i].Kind) {
        // For k = 1 this gives -1000 to 3000 with the default 2000. The remainder keeps the
        // figures bounded for large seeds, at most 301000.
        case DFK_Angle: RowValue(s, f[i]) = {14, -(k % 300) * 1000, (k % 300 + 2) * 1000, (k % 300 + 1) * 1000}; break;
        case DFK_Length:
        case DFK_Percent:
        case DFK_Speed:
        // Odd k sets bits 14 and even k sets 10, so a value without the 4 bit is stored too. For k
        // = 3 the row is 1500 to 12000 with default 4000. The default lies inside the range from k
        // = 1 on, so seeds start at 1.
        case DFK_Long: RowValue(s, f[i]) = {uint32_t(2 | (k % 2 ? 4 : 0) | 8), 500 * k, 4000 * k, 1000 * (k + 1)}; break;
        case DFK_Int32: *reinterpret_cast<int32_t *>(m) = k; break;
        case DFK_Byte: *m = uint8_t(k % 7); break;
        case DFK_Bool8: *m = uint8_t(k % 2); break;
        case DFK_Short: *reinterpret_cast<uint16_t *>(m) = uint16_t(k); break;
        case DFK_DefaultOnly: RowValue(s, f[i]) = {DSV_Default, 0, 0, k * 11}; break;
      }
    }
    // The loop has just given these members unrelated numbers. Upgrade rule 1.2 runs for data of
    // the current version too and derives them again on a read, so without this step the second
    // write would differ from the first.
    RoundaboutIslandDesign &island = s->Roundabout.Island;
    island.CirculatoryLanes.DefaultValue = 3;
    const int64_t widths = int64_t(island.CirculatoryLaneWidth[0].DefaultValue) + island.CirculatoryLaneWidth[1].DefaultValue +
                           island.CirculatoryLaneWidth[2].DefaultValue;
    island.ApronDiameter.DefaultValue = island.CentreIslandDiameter.DefaultValue + 2 * island.ApronWidth.DefaultValue;
    island.CirculatoryWidth.DefaultValue = int32_t(widths);
    // Needs the apron diameter set above. With an apron diameter of 12000000, no inside offset, a
    // kerb offset of 250000 and lanes adding up to 9000000, the result is 12000000 + 2 * 9250000 =
    // 30500000.
    island.InscribedDiameter.DefaultValue = island.ApronDiameter.DefaultValue + 2 * island.InsideLaneOffset.DefaultValue +
                                            2 * (island.CurbOffset.DefaultValue + int32_t(widths));
  }

  static void AddVehicles(JunctionStandard *s, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      auto *v = static_cast<DesignStandard_DesignVehicle *>(
          ALLOCATE_RECORD(STRUCTID_DesignStandard_DesignVehicle, int32_t(sizeof(DesignStandard_DesignVehicle))));
      // Type numbers, widths, overhangs and drawbar lengths depend on i, so vehicles that change
      // places in a round trip are noticed. The letter in the name does the same: i = 1 gives
      // "Truck B & trailer", which the round-trip test looks for.
      v->TypeID = 10 + i;
      CopyTosChar(SCHAR_TAG, &v->Name, (u"Truck " + std::u16string(1, char16_t(u'A' + i)) + u" & trailer").c_str());
      v->OverallWidth = 2550000 + i;
      v->FrontOverhang = 1200000;
      v->RearOverhang = 2100000 - i;
      v->TractorWheelbase = 3800000;
      v->TrailerWheelbase = 7700000;
      v->KingpinOffset = 500000;
      v->DrawbarLength = 1500000 * i;
      AddToLList(v, &s->DesignVehicles.Vehicles);
    }
    // The count is stored ahead of the vehicles and tells the reader how many follow, so it has to
    // be taken after the last one is linked.
    s->DesignVehicles.VehicleCount = CountLListElements(&s->DesignVehicles.Vehicles);
  }

  // Makes a table of two columns and three rows that belongs to no list yet; the caller links it
  // or hangs it on an equation.
  static TableData *SampleTable(uint32_t type, uint32_t id, const char16_t *name) {
    TableData *t = NewTableData(type, 2, 3);
    t->TableID = id;
    t->TableOptions = TABLEOPT_Linear;
    CopyTosChar(SCHAR_TAG, &t->TableName, name);
    for (uint32_t r = 0; r < 3; ++r)
      for (uint32_t c = 0; c < 2; ++c) TableDataCells(t)[r * 2 + c] = 10.0 * r + c + 0.25;
    return t;
  }

  // The road-marking rows, a sign location with two signs, a visibility standard, two tables and an
  // equation with its parameter table.
  static void AddLists(JunctionStandard *s) {
    s->Linage.Flags = 0x5;
    // Types 100 and 107 give the rows the IDs 140 and 147. Nothing in this method touches the
    // roundabout block, so it serves intersection standards as well.
    for (uint32_t type : {100u, 107u}) {
      DesignStandard_Linage *row = nullptr;
      NewLinageStandard(&row, nullptr, __FILE__, __LINE__);
      row->Type = type;
      row->ID = 40 + type;
      CopyTosChar(SCHAR_TAG, &row->Name, u"Edge line");
      row->LateralOffset = {DSV_Default, 0, 0, 150000};
      AddToLList(row, &s->Linage.Markings);
    }
    s->Signage.Flags = 0x3;
    DesignStandard_SignageLocation *location = nullptr;
    NewSignageLocationStandard(&location, STRUCTID_DesignStandard_SignageLocation, nullptr, __FILE__, __LINE__);
    location->ID = 300;
    CopyTosChar(SCHAR_TAG, &location->Name, u"Approach");
    location->Height = {DSV_Default, 0, 0, 2100000};
    // The signs hang on their location and not on the standard, so a count of the standard's
    // locations stays at 1 whatever the number of signs.
    for (int32_t n = 0; n < 2; ++n) {
      DesignStandard_Signage *sign = nullptr;
      NewSignageStandard(&sign, STRUCTID_DesignStandard_Signage, nullptr, __FILE__, __LINE__);
      sign->ID = 301 + uint32_t(n);
      CopyTosChar(SCHAR_TAG, &sign->Name, n ? u"Give way" : u"Roundabout ahead");
      CopyTosChar(SCHAR_TAG, &sign->BlockName, u"SIGN");
      sign->Width = 0.75;
      sign->Height = 0.75 + n;
      AddToLList(sign, &location->Signs);
    }
    AddToLList(location, &s->Signage.Locations);
    void *visibility = nullptr;
    NewVisibilityStandard(&visibility, STRUCTID_DesignStandard_JunctionVisibility, nullptr, __FILE__, __LINE__);
    auto *v = static_cast<DesignStandard_Visibility *>(visibility);
    v->ID = 500;
    CopyTosChar(SCHAR_TAG, &v->Name, u"Stopping sight");
    v->FixedDistance = 45000000;
    AddToLList(v, &s->VisibilityList);
    AddToLList(SampleTable(TABLETYPE_SpeedToDistance, 7001, u"Speed"), &s->TableDataList);
    AddToLList(SampleTable(TABLETYPE_InscribedDiameterToDistance, 7002, u"ICD"), &s->TableDataList);
    EquationData *e = NewEquationData(1);
    CopyTosChar(SCHAR_TAG, &e->EquationName, u"Sight distance");
    e->ControlID = 2;
    // The parameter table is reached through the equation alone and is not put into TableDataList,
    // which therefore counts two tables. TableID repeats the table's own ID, so the two numbers
    // must be changed together.
    e->ParameterTable = SampleTable(TABLETYPE_EquationParameters, 7003, u"Parameters");
    e->TableID = 7003;
    AddToLList(e, &s->EquationDataList);
  }

  // A roundabout standard of file under parent with every section filled, three vehicles and the lists.
  static JunctionStandard *FullStandard(LibraryStandardFile *file, LibraryStandard *parent, const char16_t *name,
                                        int32_t seed) {
    JunctionStandard *s = NewJunctionStandard(file, STRUCTID_JunctionStandard_Roundabout, parent, nullptr, nullptr);
    // An EXPECT and not an ASSERT, because the ASSERT macros return without a value and so cannot
    // stand in a function that returns one.
    EXPECT_NE(s, nullptr);
    CopyTosChar(SCHAR_TAG, &s->Head.Name, name);
    CopyTosChar(SCHAR_TAG, &s->Head.Description, u"Two-lane design");
    CopyTosChar(SCHAR_TAG, &s->RegionCode, u"GB");
    s->SubType = 3;
    s->Options = 0x11;
    // Valid for a roundabout record only, which is why the kind is fixed at the top of this
    // method.
    FillDesignBlock(s, seed);
    AddVehicles(s, 3);
    AddLists(s);
    return s;
  }

  // A file named "Highways" with two users besides none of the defaults, two groups and three standards
  // (a roundabout in the first group, an intersection at the top, a roundabout in the second group).
  LibraryStandardFile *SampleFile() {
    LibraryStandardFile *file = NewJunctionStandardFile(nullptr, u"Highways");
    CopyTosChar(SCHAR_TAG, &file->Head.Notes, u"Notes");
    CopyTosChar(SCHAR_TAG, &file->Head.WebSite, u"https://example.org/junctions");
    // The release is handed the first user and not the list, so the list's own head and tail must
    // be reset next, or the additions below would link to freed records.
    ReleaseUserList(static_cast<User *>(file->Users.Head));
    file->Users = LinkedList{};
    for (int32_t n = 0; n < 2; ++n) {
      auto *user = static_cast<User *>(ALLOCATE_RECORD(STRUCTID_User, int32_t(sizeof(User))));
      user->General.ID = 20 + n;
      CopyTosChar(SCHAR_TAG, &user->General.Name, n ? u"Checker" : u"Designer");
      CopyTosChar(SCHAR_TAG, &user->Password, n ? u"" : u"s3cret");
      user->AccessLevel = 3 - n;
      AddToLList(user, &file->Users);
    }
    // The order of the calls from here on is the order of the records: group, roundabout,
    // intersection, group, roundabout. The tests rely on it when they pick records by number.
    LibraryStandardGroup *urban = NewJunctionStandardGroup(file, nullptr, u"Urban");
    urban->IsNotes = 1;
    CopyTosChar(SCHAR_TAG, &urban->Head.Description, u"Town centres");
    FullStandard(file, &urban->Head, u"Compact", 1);
    JunctionStandard *crossing = NewJunctionStandard(file, STRUCTID_JunctionStandard_Intersection, nullptr, nullptr, nullptr);
    CopyTosChar(SCHAR_TAG, &crossing->Head.Name, u"Crossroads");
    // The intersection gets the lists but no design block, since its record has no room for one
    // and FillDesignBlock would write past its end.
    AddLists(crossing);
    LibraryStandardGroup *rural = NewJunctionStandardGroup(file, nullptr, u"Rural");
    // Seed 1000 keeps this block's numbers apart from those of the first standard, which starts at
    // 1.
    FullStandard(file, &rural->Head, u"Large", 1000);
    ValidateJunctionStandardFile(file);  // the flags a read sets
    return file;
  }

  // Writing changes the file as well: it clears Modified and copies the ID counter to
  // IDCounterAtWrite. A test that looks at either must do so with this in mind.
  static Bytes WriteBody(LibraryStandardFile *file) {
    BinaryWriter w;
    EXPECT_EQ(WriteJunctionStandardDetailsToStream(&w.ws, u"RoundaboutStandards", file), 1);
    return w.Finish();
  }
  static int32_t ReadBody(const Bytes &bytes, LibraryStandardFile *file, size_t window = 1 << 20) {
    BinaryReader r(bytes, 0, window);
    return ReadJunctionStandardDetailsFromStream(&r.rs, u"StandardDetails", file);
  }
  static std::string WriteJson(LibraryStandardFile *file, uint32_t units) {
    JsonWriter jw(units);
    EXPECT_EQ(WriteJunctionStandardDetailsToStream(&jw.ws, u"RoundaboutStandards", file), 1);
    return jw.Text();
  }
  // In JSON the body sits inside the "RoundaboutStandards" object, so that group is entered before
  // the reader is called. The units must be those the text was written in, or the lengths come
  // back scaled.
  static int32_t ReadJson(const std::string &text, LibraryStandardFile *file, uint32_t units) {
    JsonReader jr(text, 0, units);
    BeginReadStreamGroup(&jr.rs, u"RoundaboutStandards");
    return ReadJunctionStandardDetailsFromStream(&jr.rs, u"StandardDetails", file);
  }
  // Records the same body as named fields, which a test can compare one by one or edit by name
  // before reading them back.
  static FieldTape BodyTape(LibraryStandardFile *f) {
    return Record([f](WriteStreamDetails *w) { WriteJunctionStandardDetailsToStream(w, u"RoundaboutStandards", f); });
  }
  // The body from its "DataVersion" (set to version) on.
  // The reader's names of the check words are "check0" to "check3".
  static int32_t ReadBodyTape(FieldTape &tape, LibraryStandardFile *f, int32_t version) {
    // The tape is changed in place, so the caller sees both the edits and how far the reader came,
    // through next and mismatch.
    tape.At(u"DataVersion").Integer = version;
    // The writer's "check[2]" becomes "check2". The length test of 8 characters lets a single
    // digit through and leaves other names alone.
    for (TapeField &field : tape.fields)
      if (field.Name.size() == 8 && field.Name.substr(0, 6) == u"check[") field.Name = u"check" + field.Name.substr(6, 1);
    ReadStreamDetails r;
    // Version 0 is a placeholder here, as the body brings its own "DataVersion". A block on its
    // own has none, so ReadBlockTape passes the version instead.
    tape.InstallReader(&r, 0);
    return ReadJunctionStandardDetailsFromStream(&r, u"StandardDetails", f);
  }
  // A new file emptied of its default users.
  static LibraryStandardFile *EmptyFile() {
    LibraryStandardFile *f = NewJunctionStandardFile(nullptr, u"Empty");
    ReleaseUserList(static_cast<User *>(f->Users.Head));
    f->Users = LinkedList{};
    // With no user left, validation marks the file as restricted. Doing it here makes the flags
    // equal to those a read leaves, so a write after a read can match.
    ValidateJunctionStandardFile(f);
    return f;
  }

  // ---- Hand-built design blocks ----

  static void PutValue(std::vector<TapeField> *t, int32_t value, uint32_t bits = DSV_Default) {
    // The reader takes these five in this order, so the order is part of the format. Tests that
    // cut a value out of a tape count on five fields for each.
    t->push_back(FieldTape::Long(u"StructID", 345));
    t->push_back(FieldTape::Long(u"ValueBits", int32_t(bits)));
    t->push_back(FieldTape::Long(u"MinValue", 0));
    t->push_back(FieldTape::Long(u"MaxValue", 0));
    t->push_back(FieldTape::Long(u"DefaultValue", value));
  }
  // Reads a block tape (sections, then the end tag 0) of data version version into a new roundabout
  // standard of file.
  static JunctionStandard *ReadBlockTape(LibraryStandardFile *file, std::vector<TapeField> fields, int32_t version,
                                         int32_t *status) {
    // The fields come in by value, so the caller's vector keeps its contents without this end tag
    // and can be edited and used again.
    fields.push_back(FieldTape::Long(u"ObjectType", 0));
    FieldTape tape;
    tape.fields = std::move(fields);
    // A fresh standard for each tape, so that a member the tape leaves out shows a new standard's
    // default and not a value of an earlier read.
    JunctionStandard *s = NewJunctionStandard(file, STRUCTID_JunctionStandard_Roundabout, nullptr, nullptr, nullptr);
    ReadStreamDetails r;
    tape.InstallReader(&r, version);
    *status = ReadRoundaboutDesignStandardFromStream(&r, u"RoundaboutStandard", s);
    EXPECT_EQ(tape.mismatch, "");
    // A failed read stops part of the way through, so the position on the tape is checked after a
    // success only.
    if (*status == 1) {
      EXPECT_EQ(tape.next, tape.fields.size()) << "the whole block read";
    }
    return s;
  }
};
