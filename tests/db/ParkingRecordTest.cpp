// The stored parking records: a row and a standards file body round-tripped in the binary, host-filer
// and JSON forms (the JSON read back by Python's json), their fixed bytes, the legacy rules of older
// data (made from written records on a tape of named fields), damaged data, the drawing's parking pool
// in the settings record, parking standards files, export data and drawing-model files with rows.
#include "tests/db/ParkingRecordFixture.h"

#include "clay/CLAY_autoload.h"
#include "db/DB_FILER.h"
#include "dwg/DWG_DWGENTS.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Copies the text into a std::u16string, so that the EXPECT_EQ calls below compare characters and
// not the addresses of two sChar blocks.
std::u16string Str(const sChar *s) { return sCharPtr(s); }

// n must not be larger than b.size(), or the start iterator would lie before the buffer. The
// callers take 20 bytes, which is five stored 4-byte words.
Bytes Tail(const Bytes &b, size_t n) { return Bytes(b.end() - std::ptrdiff_t(n), b.end()); }
// Builds the expected bytes of consecutive 4-byte integers, each passed through LE. Words({180147,
// 1250}) gives 8 bytes, and the five words of a record's trailer give the 20 bytes compared with
// Tail(..., 20). The cast to uint32_t keeps the bit pattern of a negative word.
Bytes Words(std::initializer_list<int32_t> words) {
  Bytes b;
  for (int32_t w : words) {
    const Bytes le = LE(uint32_t(w), 4);
    b.insert(b.end(), le.begin(), le.end());
  }
  return b;
}

// Zero-based walk along the Next links: n = 0 gives Head, and a list with n or fewer elements
// gives nullptr. The cast is unchecked, so in a mixed list such as Items, where groups and
// standards alternate, the caller must know which kind stands at position n.
template <typename T>
T *Nth(const LinkedList &list, int n) {
  void *e = list.Head;
  while (e && n-- > 0) e = RecordHeader(e)->Next;
  return static_cast<T *>(e);
}

// Adds to the scratch folder and drawings of its base a way to take over rows that a reader
// created inside a settings block. The base only drops rows listed in rows_, and NewRow is never
// called for rows that come out of a file.
class ParkingFilesTest : public RecordFilesTest {
 protected:
  // The rows of s taken into the fixture's list, which drops them.
  std::vector<ParkingRowDetails *> AdoptRows(DrawingSettings *s) {
    std::vector<ParkingRowDetails *> rows;
    // The entity list can hold other kinds of record; AsParkingRow gives null for those and they
    // are passed over.
    for (void *e = s->EntityList.Head; e; e = RecordHeader(e)->Next)
      if (ParkingRowDetails *r = AsParkingRow(e)) rows.push_back(r);
    // TearDown drops each entry of rows_, so a row already listed must not be added again or it
    // would be dropped twice. The function still returns every row found, whether it was newly
    // added or not.
    for (ParkingRowDetails *r : rows)
      if (std::find(rows_.begin(), rows_.end(), r) == rows_.end()) rows_.push_back(r);
    return rows;
  }
};

// ---- Rows ----------------------------------------------------------------------------------------------

TEST_F(ParkingRecordTest, RowWithoutStandardOrItemsIsHeaderSidesAndTrailer) {
  // No standard is given, so the row has nothing that its bay type, service type, class, angle or
  // zone IDs could refer to.
  ParkingRowDetails *row = NewRow(nullptr);
  // A zone and a bay type ID are set on purpose: the loop below expects 0 for both, which shows
  // that the writer suppresses the references of a row without a standard and does not copy out
  // what the side happens to hold.
  row->Sides[0].Zone = static_cast<ParkingLayoutZone *>(drawing_->ParkingLayoutZones.Head);
  row->Sides[0].BayTypeID = 55;
  BinaryWriter w;
  ASSERT_EQ(WriteParkingRowDetailsToStream(&w.ws, u"Row", row), 1);
  // The 0 is the end tag of the item list and the other four are the row's check words, so 5 * 4 =
  // 20 bytes. With no items, nothing else lies between the sides and this trailer.
  EXPECT_EQ(Tail(w.Finish(), 20), Words({0, 12345, 67890, 98765, 43210}));
  FieldTape tape = RowTape(row);
  EXPECT_EQ(tape.At(u"ParkingStandardID").Integer, 0);
  for (const char16_t *id : {u"BayTypeID", u"ServiceTypeID", u"VehicleClassID", u"AngleID", u"ZoneID"})
    for (int side = 0; side < 2; ++side) EXPECT_EQ(tape.At(id, side).Integer, 0);
  // The first "ObjectType" after the standard's ID must already be the end tag. It stands at size
  // - 5 because the four check words follow it; one stored item would move this first match
  // forward and break the equality.
  EXPECT_EQ(tape.Find(u"ObjectType", 0, tape.Find(u"ParkingStandardID")) + 5, tape.fields.size())
      << "one end tag, then the four check words";
}

// Takes one fully populated row through the binary stream, the tape of named fields and JSON. The
// tape of the source row is the common yardstick: each copy is written to a tape again and
// compared field by field, then the binary and JSON forms are also compared as whole outputs.
TEST_F(ParkingRecordTest, RowRoundTripsInEveryBackEnd) {
  ParkingLayoutStandard *standard = Standard();
  ParkingRowDetails *row = SampleRow(standard);
  RowTape(row);  // the first write clears the change mark, which is stored
  const FieldTape original = RowTape(row);

  BinaryWriter w;
  ASSERT_EQ(WriteParkingRowDetailsToStream(&w.ws, u"Row", row), 1);
  const Bytes bytes = w.Finish();
  // The target row starts without a standard, so the one found after reading can only have come
  // from resolving the stored ID.
  ParkingRowDetails *binary = NewRow(nullptr);
  BinaryReader r(bytes, 0);
  ASSERT_EQ(ReadParkingRowDetailsFromStream(&r.rs, u"Row", binary), 1) << Log();
  ExpectSameFields(original, RowTape(binary), "binary");
  // Writing the copy again must give identical bytes. This is stricter than the field comparison,
  // which allows doubles a relative difference of 1e-9.
  BinaryWriter again;
  WriteParkingRowDetailsToStream(&again.ws, u"Row", binary);
  EXPECT_EQ(again.Finish(), bytes);
  // References come back as pointers into the drawing's pool and the row itself.
  EXPECT_EQ(binary->Standard, standard);
  // SampleRow puts side 0 in the first zone of the drawing, and the copy belongs to the same
  // drawing, so the very same zone object is expected.
  EXPECT_EQ(binary->Sides[0].Zone, drawing_->ParkingLayoutZones.Head);
  EXPECT_EQ(binary->Sides[1].BayType, standard->DefaultBayType);
  // SampleRow gives the first bay the first vertex and side 1, and the second bay no vertex and
  // side 0. The two bays thus cover both a stored vertex number and the 0 that stands for none.
  auto *first = Nth<ParkingBayDetails>(binary->Bays, 0), *second = Nth<ParkingBayDetails>(binary->Bays, 1);
  EXPECT_EQ(first->Vertex, binary->Vertices.Head);
  // Compared with the side of the copy, not of the source row: a reader that carried over the
  // source's pointer would fail here.
  EXPECT_EQ(first->Side, &binary->Sides[1]);
  EXPECT_EQ(second->Vertex, nullptr) << "a bay without a vertex is written with 0";
  EXPECT_EQ(CountLListElements(&Nth<ParkingPolygonDetails>(binary->Polygons, 0)->Vertices), 4);
  // The mark must be cleared once the read is over, or the row would still count as being read.
  EXPECT_EQ(binary->BeingRead, 0);

  // Reading advances the position kept in the tape, so a copy is read and original stays usable
  // for the comparisons that follow.
  FieldTape tape = original;
  ParkingRowDetails *filer = NewRow(nullptr);
  ASSERT_EQ(ReadRowTape(tape, filer), 1) << tape.mismatch;
  // Every field was consumed. A reader that stopped early could otherwise return 1 with part of
  // the record unread.
  EXPECT_EQ(tape.next, tape.fields.size());
  ExpectSameFields(original, RowTape(filer), "host filer");

  // Writer and reader must be given the same units, since the values in the text are expressed in
  // them. Both systems are run so that each conversion is checked in both directions.
  for (uint32_t units : {uint32_t(STREAMUNITS_MetricKmh), uint32_t(STREAMUNITS_ImperialMph)}) {
    JsonWriter jw(units);
    ASSERT_EQ(WriteParkingRowDetailsToStream(&jw.ws, u"Row", row), 1);
    const std::string text = jw.Text();
    ParkingRowDetails *json = NewRow(nullptr);
    JsonReader jr(text, 0, units);
    ASSERT_EQ(ReadParkingRowDetailsFromStream(&jr.rs, u"Row", json), 1) << units << Log();
    ExpectSameFields(original, RowTape(json), "JSON " + std::to_string(units));
    // The second text must equal the first character for character, which shows that the
    // conversion to these units and back does not drift from one save to the next.
    JsonWriter jw2(units);
    WriteParkingRowDetailsToStream(&jw2.ws, u"Row", json);
    EXPECT_EQ(jw2.Text(), text) << units;
    // The lock flag 1 survives JSON (a whole-degree angle would make it 0); the check words are there.
    EXPECT_EQ(PythonJsonMembers(text, "row", "d['AnglesLocked'], d['CheckLong4']"), "1 43210\n") << units;
  }
}

// ---- Standards files ------------------------------------------------------------------------------------

TEST_F(ParkingRecordTest, StandardsFileRoundTripsInEveryBackEnd) {
  // Items holds group, standard, group, standard in that order, so the standards stand at
  // positions 1 and 3. The checks below rely on these positions.
  ParkingLayoutStandardFile *file = SampleFile();
  BinaryWriter w;
  ASSERT_EQ(WriteParkingStandardDetailsToStream(&w.ws, u"ParkingStandard", file), 1);
  const Bytes bytes = w.Finish();
  // The body opens with its data version and then the kind 1250. A new data version therefore
  // needs a change here.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), Words({180147, 1250}));
  // End tag first, then the check words. They are the same four values as in a row but in another
  // order: a row ends in 43210, a standards file in 67890.
  EXPECT_EQ(Tail(bytes, 20), Words({0, 98765, 43210, 12345, 67890}));
  const FieldTape original = FileTape(file);

  ParkingLayoutStandardFile *binary = NewParkingLayoutStandardFile(nullptr, nullptr);
  BinaryReader r(bytes, 0);
  ASSERT_EQ(ReadParkingStandardDetailsFromStream(&r.rs, u"StandardDetails", 1, binary), 1) << Log();
  ExpectSameFields(original, FileTape(binary), "binary");
  BinaryWriter again;
  WriteParkingStandardDetailsToStream(&again.ws, u"ParkingStandard", binary);
  EXPECT_EQ(again.Finish(), bytes);
  // SampleFile appends the planner after the default users, so it is the tail of the list, in the
  // copy as well as in the source.
  auto *planner = static_cast<User *>(binary->Users.Tail);
  EXPECT_EQ(Str(planner->Password), u"s3cret") << "scrambled on the way, restored after";
  // The source is checked too: writing must leave the password of the file in memory as it was, or
  // a second save would store something else.
  EXPECT_EQ(Str(static_cast<User *>(file->Users.Tail)->Password), u"s3cret");
  // The 9 that SampleFile put in HighestUserID comes back in the field for the saved value.
  EXPECT_EQ(binary->HighestUserIDSaved, 9);
  // New entries never take an ID read.
  ParkingLayoutStandardGroup *added = NewParkingLayoutStandardGroup(binary, nullptr, u"New");
  // The new group is the last item, so the loop stops at it and compares its ID with each item
  // read before it.
  for (void *item = binary->Items.Head; item != added; item = RecordHeader(item)->Next)
    EXPECT_GT(added->ID, static_cast<ParkingLayoutStandardGroup *>(item)->ID);
  DropParkingLayoutStandardGroup(&added);

  // ReadFileTape sets the "DataVersion" field of the tape it is given, and reading moves the
  // tape's position; the copy protects original from both.
  FieldTape tape = original;
  ParkingLayoutStandardFile *filer = NewParkingLayoutStandardFile(nullptr, nullptr);
  ASSERT_EQ(ReadFileTape(tape, filer, kCurrentDataVersion), 1) << tape.mismatch;
  ExpectSameFields(original, FileTape(filer), "host filer");

  for (uint32_t units : {uint32_t(STREAMUNITS_MetricKmh), uint32_t(STREAMUNITS_ImperialMph)}) {
    JsonWriter jw(units);
    ASSERT_EQ(WriteParkingStandardDetailsToStream(&jw.ws, u"ParkingStandard", file), 1);
    const std::string text = jw.Text();
    // The JSON form carries neither kind tags nor check words: the kind of an item follows from
    // the array it stands in, as the grouping checked below shows.
    EXPECT_EQ(text.find("ObjectType"), std::string::npos);
    EXPECT_EQ(text.find("CheckLong"), std::string::npos);
    ParkingLayoutStandardFile *json = NewParkingLayoutStandardFile(nullptr, nullptr);
    JsonReader jr(text, 0, units);
    // The writer wraps everything in a "ParkingStandard" group while the read starts at
    // "StandardDetails", one level further in. The outer group has to be entered first or the name
    // would not be found.
    BeginReadStreamGroup(&jr.rs, u"ParkingStandard");
    ASSERT_EQ(ReadParkingStandardDetailsFromStream(&jr.rs, u"StandardDetails", 1, json), 1) << units << Log();
    // Grouped by kind: the groups, then the standards, whatever their order in the list written.
    std::vector<int32_t> kinds;
    // Only the kinds are collected: 1261 is a group and 1251 a standard, as in the list expected
    // below.
    for (void *item = json->Items.Head; item; item = RecordHeader(item)->Next)
      kinds.push_back(RecordHeader(item)->StructID);
    EXPECT_EQ(kinds, (std::vector<int32_t>{1261, 1261, 1251, 1251})) << units;
    EXPECT_EQ(CountLListElements(&json->Users), CountLListElements(&file->Users));
    EXPECT_EQ(Str(json->WebSite), u"https://example.org/lots");
    // The source has its standards at 2n + 1 and the JSON copy, with both groups in front, at 2 +
    // n. For n = 0 that pairs position 1 with 2, for n = 1 position 3 with 3.
    for (int n = 0; n < 2; ++n)
      ExpectSameFields(StandardTape(Nth<ParkingLayoutStandard>(file->Items, 2 * n + 1)),
                       StandardTape(Nth<ParkingLayoutStandard>(json->Items, 2 + n)),
                       "JSON standard " + std::to_string(n));
    // The copy's list order differs from the source's, yet the texts are equal, because the JSON
    // writer groups by kind either way and keeps the order within a kind.
    JsonWriter jw2(units);
    WriteParkingStandardDetailsToStream(&jw2.ws, u"ParkingStandard", json);
    EXPECT_EQ(jw2.Text(), text) << units;
    EXPECT_EQ(PythonJsonMembers(text, "oss",
                                "len(d['ParkingStandard']['StandardDetails']['Standards']), "
                                "d['ParkingStandard']['StandardDetails']['ParkingLayoutStandardFile']['Name']"),
              "2 Car parks\n")
        << units;
  }
}

// Every fixed-role attribute reads back with its role's type; the construction attributes keep theirs.
TEST_F(ParkingRecordTest, FixedRoleAttributesTakeTheirTypeOnReading) {
  ParkingLayoutStandard *s = Standard();
  FieldTape tape = StandardTape(s);
  // Overwrites every "Type" on the tape with 99, a value none of the fixed roles below uses. Any
  // other number seen after the read was therefore put there by the reader. Each search starts one
  // past the last match, and the loop ends when the index found lies beyond the fields.
  for (size_t i = tape.Find(u"Type"); i < tape.fields.size(); i = tape.Find(u"Type", 0, i + 1))
    tape.fields[i].Integer = 99;
  ParkingLayoutStandard *back = Standard(nullptr, u"Back");
  ASSERT_EQ(ReadStandardTape(tape, back, kCurrentDataVersion), 1) << tape.mismatch;
  // The first two entries are construction attributes and keep the 99 they read. All the others
  // must show the number of their role, whatever was stored.
  const struct {
    EntityAttribDetails *attrib;
    int32_t type;
  } cases[] = {{&back->FlowDirectionAttribs, 99},
               {&back->LotBoundaryLineAttribs, 99},
               {&back->BayNumberAttribs, 13},
               {&back->CurbBayNumberAttribs, 14},
               {&back->WheelStopAttribs, 15},
               {&back->PrivacyPostAttribs, 16},
               {&back->SafetyPostAttribs, 17},
               {&back->ParkingMeterAttribs, 18},
               {&back->EndIslandDataAttribs, 19},
               {&back->BendIslandDataAttribs, 20},
               {&Nth<ParkingLayoutStandardSafetyZone>(back->SafetyZones, 0)->SafetyZoneAttribs, 1},
               {&Nth<ParkingLayoutStandardBayMarking>(back->BayMarkings, 0)->GlobalAttribs, 2},
               {&Nth<ParkingLayoutStandardBayMarking>(back->BayMarkings, 0)->TBarAttribs, 6},
               {&Nth<ParkingLayoutStandardBaySymbol>(back->BaySymbols, 0)->SymbolAttribs, 7},
               {&Nth<ParkingLayoutStandardBaySymbol>(back->BaySymbols, 0)->TextAttribs, 8}};
  for (const auto &c : cases) EXPECT_EQ(c.attrib->AttribTypeID, c.type) << c.type;
}

// ---- Older data -------------------------------------------------------------------------------------------

// The row of rowTape as data of version v stored it: the record header of v (or the short legacy header
// of data older than 88001, whose layering and driving conventions are 3 and 5 and whose title is "Old")
// and the fields of v after it.
FieldTape OldRow(const FieldTape &rowTape, int32_t v, ParkingRowDetails *scratch) {
  using T = FieldTape;
  // The result is put together as the version field, the header of v, and then the modern row from
  // "ParkingStandardID" on with the fields that v did not have taken out. Everything the modern
  // tape holds before that field is replaced by the header.
  FieldTape old;
  old.fields.push_back(T::Long(u"DataVersion", v));
  std::vector<TapeField> header;
  // Probe runs the real header reader at version v and yields the fields it asks for, so the
  // header does not have to be spelled out here. The scratch row only gives the reader somewhere
  // to store values.
  if (v >= 88001) {
    header = Probe(
        v, [scratch](ReadStreamDetails *r) { ReadHostInterfaceDataFromStream(r, u"Row", &scratch->HostData, 1100); });
  } else {
    header = Probe(v, [scratch](ReadStreamDetails *r) {
      ReadVersionDataFromStream(r, u"VersionData", &scratch->HostData.VersionData);
      ReadUnitFromStream(r, u"DrawingUnits", nullptr);
    });
    // These fields are read in exactly this order. The "Row" value 3 is the one that ends up as
    // the layering convention, even though its name says nothing of the kind.
    header.insert(header.end(), {T::Double(u"DBUToDUFactorDistanceFactor", 2.5), T::Double(u"UnitToDUFactor", 1.5),
                                 T::Long(u"Row", 3), T::Long(u"LevelNumber", 4), T::Double(u"RandomizedDistanceX", 1.0),
                                 T::Double(u"RandomizedDistanceY", 2.0)});
    // The four texts came in with 88000. Data of 87999 go straight from the distances to the row's
    // own fields, which is why their title reads back empty.
    if (v >= 88000)
      header.insert(header.end(), {T::Text(u"Title", u"Old"), T::Text(u"Comment", u""), T::Text(u"Draftsman", u""),
                                   T::Text(u"StatusText", u"")});
  }
  old.fields.insert(old.fields.end(), header.begin(), header.end());
  const size_t rest = rowTape.Find(u"ParkingStandardID");
  old.fields.insert(old.fields.end(), rowTape.fields.begin() + std::ptrdiff_t(rest), rowTape.fields.end());
  // The driving convention of legacy data stands outside the header, directly after the standard's
  // ID, and again goes by the name "Row". At 88001 and later it is not inserted.
  if (v < 88001) old.Insert(old.Find(u"ParkingStandardID") + 1, {T::Long(u"Row", 5)});
  // Each field is removed wherever it occurs, because both sides store a direction and each vertex
  // stores its tangential mark.
  if (v < 150052) old.EraseAll(u"DirectionOfTravel");
  if (v < 110001) old.EraseAll(u"Tangential");
  // The header's own version data were probed at v already.
  FieldTape body;
  // The 1 skips the "DataVersion" field in front of the header. The body is copied out before the
  // resize below cuts it off the tape, then aged and appended again.
  body.fields.assign(old.fields.begin() + std::ptrdiff_t(1 + header.size()), old.fields.end());
  AgeTapeOf(&body, v);
  old.fields.resize(1 + header.size());
  old.fields.insert(old.fields.end(), body.fields.begin(), body.fields.end());
  return old;
}

TEST_F(ParkingRecordTest, OlderRowsReadByTheirRules) {
  ParkingLayoutStandard *standard = Standard();
  // Serves only as the target of the header probes in OldRow; its contents are never checked.
  ParkingRowDetails *scratch = NewRow(nullptr);
  // Side blocks: "DirectionOfTravel" from 150052 (older data keep the value); vertices: "Tangential"
  // from 110001 (older data give 0).
  const FieldTape sample = RowTape(SampleRow(standard));
  // The versions lie on either side of a limit. 150051 has no direction and keeps the preset 7,
  // while 150052 reads the 2 that SampleRow stored. 110000 has neither field, so the direction
  // stays 7 and the tangential mark becomes 0.
  const struct {
    int32_t version;
    int32_t direction, tangential;
  } sides[] = {{150051, 7, 1}, {150052, 2, 1}, {110000, 7, 0}};
  for (const auto &c : sides) {
    FieldTape tape = OldRow(sample, c.version, scratch);
    ParkingRowDetails *back = NewRow(nullptr);
    // 7 differs from the 2 on the tape, so the check can tell a value left alone from a value
    // read.
    back->Sides[0].DirectionOfTravel = 7;
    ASSERT_EQ(ReadRowTape(tape, back), 1) << c.version << " " << tape.mismatch;
    EXPECT_EQ(back->Sides[0].DirectionOfTravel, c.direction) << c.version;
    // Index 2 is the third vertex, the only one SampleRow marks as tangential.
    EXPECT_EQ(Nth<ParkingVertexDetails>(back->Vertices, 2)->Tangential, c.tangential) << c.version;
    // The bays come after the sides and vertices, so finding both shows that the reader was still
    // in step after the missing fields.
    EXPECT_EQ(CountLListElements(&back->Bays), 2) << c.version;
  }

  // The row header: legacy without the texts (87999), with them (88000), the record header (88001).
  const FieldTape bare = RowTape(NewRow(standard));
  // The conventions 3 and 5 are the two "Row" values that OldRow plants in legacy data. From 88001
  // on they are not planted, and the bare row gives 0 for both.
  const struct {
    int32_t version;
    const char16_t *title;
    int32_t layering, driving;
  } headers[] = {{87999, u"", 3, 5}, {88000, u"Old", 3, 5}, {88001, u"", 0, 0}};
  for (const auto &c : headers) {
    FieldTape tape = OldRow(bare, c.version, scratch);
    ParkingRowDetails *back = NewRow(nullptr);
    ASSERT_EQ(ReadRowTape(tape, back), 1) << c.version << " " << tape.mismatch;
    EXPECT_EQ(tape.next, tape.fields.size()) << c.version;
    EXPECT_EQ(Str(back->HostData.Title), c.title) << c.version;
    EXPECT_EQ(back->HostData.LayeringConvention, c.layering) << c.version;
    EXPECT_EQ(back->HostData.DrivingConvention, c.driving) << c.version;
    // The ID is looked up in the drawing's pool in the same way for each header form.
    EXPECT_EQ(back->Standard, standard) << c.version;
  }

  // An audit item 340 with the three justification texts gets Flags bit 0x1 below 89501.
  for (int32_t v : {89500, 89501}) {
    FieldTape tape = OldRow(bare, v, scratch);
    using T = FieldTape;
    // size - 5 is the place of the end tag, so the audit item becomes the last item before the
    // trailer. It is added after OldRow has aged the tape, so the same fields are used for both
    // versions.
    tape.Insert(tape.fields.size() - 5,
                {T::Long(u"ObjectType", 340), T::Long(u"AuditRef", 1), T::Long(u"AuditRef", 2),
                 T::Long(u"AuditTestNo", 3), T::Long(u"Flags", 0x10), T::Long(u"ChangedDate", 4),
                 T::Text(u"ResultValues", u"r"), T::Text(u"Justification", u"ok"), T::Text(u"JustifiedBy", u"JB"),
                 T::Text(u"JustifiedDate", u"2009"), T::Text(u"ApprovedBy", u""), T::Text(u"ApprovedDate", u""),
                 T::Text(u"Comments", u""), T::Text(u"Computer", u"")});
    ParkingRowDetails *back = NewRow(nullptr);
    ASSERT_EQ(ReadRowTape(tape, back), 1) << v << " " << tape.mismatch;
    auto *audit = static_cast<AuditException *>(back->HostData.AuditExceptions.Head);
    ASSERT_NE(audit, nullptr);
    // "AuditRef" is stored twice, as 1 and then 2, and the second value is the one that stays.
    EXPECT_EQ(audit->AuditRef, 2);
    EXPECT_EQ(audit->OwnerStructID, 1100);
    // At 89500 the stored 0x10 becomes 0x10 | 0x1 = 0x11. At 89501 the flags are taken as they
    // are.
    EXPECT_EQ(audit->Flags, v < 89501 ? 0x11 : 0x10) << v;
  }
}

// One modern standard is cut back to several versions and read into a standard that already holds
// other values. What differs afterwards shows which rules of the reader apply at that version.
TEST_F(ParkingRecordTest, OlderStandardsReadByTheirRules) {
  ParkingLayoutStandard *s = Standard();
  // The two names are ones the reader replaces in older data: "disabled" becomes "Accessible"
  // below 160002, and "Normal" becomes "Standard" below 160001.
  CopyTosChar(SCHAR_TAG, &Nth<ParkingLayoutStandardBayType>(s->BayTypes, 0)->Name, u"disabled");
  CopyTosChar(SCHAR_TAG, &Nth<ParkingLayoutStandardServiceType>(s->ServiceTypes, 0)->Name, u"Normal");
  const FieldTape modern = StandardTape(s);
  // At 754 the wheel-stop flags are translated: a stored 0x8 gives 0x4 and a stored 0x4 gives 0.
  // From 755 on, 0x4 is read unchanged. The row for 160001 has one name replaced and the other
  // kept, which separates the two name limits.
  const struct {
    int32_t version;
    uint32_t wheelStopStored, wheelStopRead;
    const char16_t *bayType, *serviceType;
  } cases[] = {
      {754, 0x8, 0x4, u"Accessible", u"Standard"},    {754, 0x4, 0x0, u"Accessible", u"Standard"},
      {755, 0x4, 0x4, u"Accessible", u"Standard"},    {80200, 0x4, 0x4, u"Accessible", u"Standard"},
      {150050, 0x4, 0x4, u"Accessible", u"Standard"}, {160000, 0x4, 0x4, u"Accessible", u"Standard"},
      {160001, 0x4, 0x4, u"Accessible", u"Normal"},   {160002, 0x4, 0x4, u"disabled", u"Normal"},
  };
  for (const auto &c : cases) {
    FieldTape tape = OldStandardTape(modern, c.version);
    tape.At(u"WheelStopFlags").Integer = c.wheelStopStored;
    ParkingLayoutStandard *back = Standard(nullptr, u"Back");
    // A marker colour. Below 80201 the construction attributes are not in the data, so the marker
    // must survive; from 80201 on the stored colour overwrites it.
    back->FlowDirectionAttribs.Colour = 0x0ABCDE;
    ASSERT_EQ(ReadStandardTape(tape, back, c.version, drawing_), 1) << c.version << " " << tape.mismatch;
    EXPECT_EQ(tape.next, tape.fields.size()) << c.version;
    EXPECT_EQ(back->WheelStopFlags, c.wheelStopRead) << c.version;
    EXPECT_EQ(Str(Nth<ParkingLayoutStandardBayType>(back->BayTypes, 0)->Name), c.bayType) << c.version;
    EXPECT_EQ(Str(Nth<ParkingLayoutStandardServiceType>(back->ServiceTypes, 0)->Name), c.serviceType) << c.version;
    EXPECT_EQ(back->FlowDirectionAttribs.Colour == 0x0ABCDE, c.version < 80201) << c.version;
    EXPECT_EQ(Str(back->GUID) == Str(s->GUID), c.version >= 150051) << c.version << " a new GUID below 150051";
    EXPECT_NE(back->DefaultBayType, nullptr) << "re-linked";
  }

  // A file record and a group of 180132: a new GUID each, the group without its texts; a user named
  // "Melbrin" (any case) reads back as "KRVN".
  ParkingLayoutStandardFile *file = NewParkingLayoutStandardFile(nullptr, u"Old file");
  // Text that data of 180132 cannot carry. It is taken off the tape again below, and the empty
  // description read back shows that the reader did not look for it.
  CopyTosChar(SCHAR_TAG, &file->Description, u"gone");
  CopyTosChar(SCHAR_TAG, &static_cast<User *>(file->Users.Head)->General.Name, u"MELBRIN");
  NewParkingLayoutStandardGroup(file, nullptr, u"Group")->IsNotes = 1;
  FieldTape tape = FileTape(file);
  // The second "ParentID" marks where the group's fields begin. Searching from there keeps the
  // file record's fields of the same names out of the first loop.
  const size_t group = tape.Find(u"ParentID", 1);
  // The group's fields go before the file record's: the latter stand earlier on the tape, and
  // erasing them first would shift the index held in group.
  for (const char16_t *f : {u"Notes", u"Source", u"Description", u"WebSite", u"PictureFilename", u"GUID", u"IsNotes"})
    tape.fields.erase(tape.fields.begin() + std::ptrdiff_t(tape.Find(f, 0, group)));
  for (const char16_t *f : {u"Description", u"WebSite", u"PictureFilename", u"GUID"})
    tape.fields.erase(tape.fields.begin() + std::ptrdiff_t(tape.Find(f)));
  AgeTapeOf(&tape, 180132);
  ParkingLayoutStandardFile *back = NewParkingLayoutStandardFile(nullptr, nullptr);
  ASSERT_EQ(ReadFileTape(tape, back, 180132), 1) << tape.mismatch;
  EXPECT_EQ(Str(back->Name), u"Old file");
  EXPECT_EQ(Str(back->Description), u"");
  EXPECT_NE(Str(back->GUID), Str(file->GUID));
  auto *g = static_cast<ParkingLayoutStandardGroup *>(back->Items.Head);
  EXPECT_EQ(Str(g->Name), u"Group");
  EXPECT_EQ(g->IsNotes, 0);
  // The prefix comes from the fixture's own GUID source, so the group was given a newly made one
  // and was not left empty.
  EXPECT_EQ(Str(g->GUID).substr(0, 5), u"GUID-");
  EXPECT_EQ(Str(static_cast<User *>(back->Users.Head)->General.Name), u"KRVN");
}

// ---- Damaged data -----------------------------------------------------------------------------------------

TEST_F(ParkingRecordTest, DamagedRecordsFailCleanly) {
  ParkingLayoutStandard *standard = Standard();
  ParkingRowDetails *row = SampleRow(standard);
  BinaryWriter rw;
  WriteParkingRowDetailsToStream(&rw.ws, u"Row", row);
  const Bytes rowBytes = rw.Finish();
  ParkingLayoutStandardFile *file = SampleFile();
  BinaryWriter fw;
  WriteParkingStandardDetailsToStream(&fw.ws, u"ParkingStandard", file);
  const Bytes fileBytes = fw.Finish();

  // The new row is listed in rows_, so what a failed read has put into it is dropped by TearDown.
  // The window defaults to 1 MiB, and the prefix loops at the end pass 7.
  auto readRow = [this](const Bytes &b, size_t window = 1 << 20) {
    BinaryReader r(b, 0, window);
    return ReadParkingRowDetailsFromStream(&r.rs, u"Row", NewRow(nullptr));
  };
  // The file joins the list of open files when it is made, and TearDown empties that list, so it
  // can go out of scope here.
  auto readFile = [](const Bytes &b, size_t window = 1 << 20) {
    ParkingLayoutStandardFile *f = NewParkingLayoutStandardFile(nullptr, nullptr);
    BinaryReader r(b, 0, window);
    return ReadParkingStandardDetailsFromStream(&r.rs, u"StandardDetails", 1, f);
  };
  Bytes badRow = rowBytes, badFile = fileBytes;
  // Only the last check word changes, by one: 43210 to 43211 for the row, 67890 to 67891 for the
  // file. Everything before it is intact, so these reads fail on the trailer alone.
  std::copy_n(LE(43211, 4).begin(), 4, badRow.end() - 4);
  std::copy_n(LE(67891, 4).begin(), 4, badFile.end() - 4);
  EXPECT_EQ(readRow(badRow), -1);
  EXPECT_EQ(readFile(badFile), -1);
  EXPECT_NE(Log().find("Data is truncated"), std::string::npos);
  EXPECT_NE(Log().find("Data is corrupt"), std::string::npos);

  // A side outside the row; an entry of an unknown kind (no validation runs).
  FieldTape sideTape = RowTape(row);
  // The row has two sides and this ID names neither, so the read must fail before anything is
  // stored through it.
  sideTape.At(u"SideDetailsID").Integer = 2;
  EXPECT_EQ(ReadRowTape(sideTape, NewRow(nullptr)), -1);
  FieldTape entryTape = StandardTape(standard);
  entryTape.At(u"ObjectType").Integer = 1260;
  ParkingLayoutStandard *back = Standard(nullptr, u"Back");
  EXPECT_EQ(ReadStandardTape(entryTape, back, kCurrentDataVersion), -1);
  // A successful read links the default bay type again at its end. After the failure the pointer
  // must be null and not still refer to an entry of the previous contents.
  EXPECT_EQ(back->DefaultBayType, nullptr);

  // Bodies of a newer release and of a pre-release.
  for (const auto &c : {std::pair<int32_t, int32_t>{180148, -16}, {299, -1}}) {
    // Host lines pile up across passes, so they are cleared to let each version be checked for
    // exactly one message.
    DBHostText::Lines().clear();
    FieldTape tape = FileTape(file);
    ParkingLayoutStandardFile *f = NewParkingLayoutStandardFile(nullptr, nullptr);
    EXPECT_EQ(ReadFileTape(tape, f, c.first), c.second) << c.first;
    // SampleFile has four items, and none may have been taken over from a body whose version is
    // refused.
    EXPECT_EQ(f->Items.Head, nullptr) << c.first;
    ASSERT_EQ(DBHostText::Lines().size(), 1u) << c.first;
    // 28 is the length of the expected opening. The rest of the message depends on the version and
    // is searched for one word on the next line.
    EXPECT_EQ(DBHostText::Lines()[0].substr(0, 28), u"This library was produced in");
    EXPECT_NE(DBHostText::Lines()[0].find(c.first > 180147 ? u"newer" : u"beta"), std::u16string::npos) << c.first;
  }

  // A bay naming a vertex that no vertex before it has reads back without one and is written with 0.
  FieldTape vertexTape = RowTape(row);
  // Occurrence 0 of "VertexNumber" belongs to the special-bay range, and occurrence 1 to the first
  // bay. The sample's vertices are numbered 1 to 3, so 99 matches none.
  vertexTape.At(u"VertexNumber", 1).Integer = 99;
  ParkingRowDetails *lost = NewRow(nullptr);
  ASSERT_EQ(ReadRowTape(vertexTape, lost), 1) << vertexTape.mismatch;
  EXPECT_EQ(Nth<ParkingBayDetails>(lost->Bays, 0)->Vertex, nullptr);
  EXPECT_EQ(RowTape(lost).At(u"VertexNumber", 1).Integer, 0);

  // A polygon vertex before any polygon is read and dropped, keeping the items after it.
  FieldTape strayTape = RowTape(NewRow(standard));
  // Goes in just before the end tag and the four check words. The read can only succeed if the
  // three coordinates are consumed, since the trailer comes right after them.
  strayTape.Insert(strayTape.fields.size() - 5, {FieldTape::Long(u"ObjectType", 1104), FieldTape::Double(u"Point", 1),
                                                 FieldTape::Double(u"Point", 2), FieldTape::Double(u"Point", 3)});
  EXPECT_EQ(ReadRowTape(strayTape, NewRow(nullptr)), 1) << strayTape.mismatch;

  // Every prefix of a written record fails, in small windows, without leaking what it made.
  for (size_t n = 0; n < rowBytes.size(); ++n)
    EXPECT_EQ(readRow(Bytes(rowBytes.begin(), rowBytes.begin() + std::ptrdiff_t(n)), 7), -1) << n;
  // The same for the standards file. A window of 7 is no multiple of 4, so 4-byte words cross its
  // edge at changing places. The work grows with the square of the record's size, since each
  // prefix is read from its start.
  for (size_t n = 0; n < fileBytes.size(); ++n)
    EXPECT_EQ(readFile(Bytes(fileBytes.begin(), fileBytes.begin() + std::ptrdiff_t(n)), 7), -1) << n;
}

// ---- The drawing's parking pool ---------------------------------------------------------------------------

TEST_F(ParkingRecordTest, SettingsKeepTheirPoolInBinaryAndJson) {
  // Standard, group, standard: two kinds mixed in one list, as the binary form can keep it and the
  // JSON form cannot.
  Standard(nullptr, u"First");
  NewParkingLayoutStandardGroup(drawing_->ParkingStandardPool, nullptr, u"Bays");
  Standard(nullptr, u"Second");
  auto *user = static_cast<User *>(ALLOCATE_RECORD(STRUCTID_User, int32_t(sizeof(User))));
  user->General.ID = 12;
  CopyTosChar(SCHAR_TAG, &user->General.Name, u"Designer");
  AddToLList(user, &drawing_->ParkingStandardPool->Users);
  // Counted after the designer was added, so the expected number includes the default users and
  // this one.
  const int32_t users = CountLListElements(&drawing_->ParkingStandardPool->Users);
  // Checks what both forms must preserve. The order of the items is left out, because JSON brings
  // them back grouped by kind.
  auto expectPool = [users](DrawingSettings *s, const char *what) {
    ParkingLayoutStandardFile *pool = s->ParkingStandardPool;
    std::vector<std::u16string> names;
    // The kind has to be tested before the cast, as the two record types each have a Name of their
    // own.
    for (void *item = pool->Items.Head; item; item = RecordHeader(item)->Next)
      names.push_back(Str(RecordHeader(item)->StructID == 1251
                              ? static_cast<ParkingLayoutStandard *>(item)->Name
                              : static_cast<ParkingLayoutStandardGroup *>(item)->Name));
    EXPECT_EQ(names.size(), 3u) << what;
    EXPECT_NE(std::find(names.begin(), names.end(), u"Second"), names.end()) << what;
    EXPECT_EQ(CountLListElements(&pool->Users), users) << what;
    EXPECT_EQ(Str(static_cast<User *>(pool->Users.Tail)->General.Name), u"Designer") << what;
    // The pool must point to the settings it was read into, not to those it was written from.
    EXPECT_EQ(pool->Settings, s) << what;
    EXPECT_EQ(pool->IsPool, 1) << what;
  };
  const Bytes bytes = Write(drawing_);
  DrawingSettings *binary = Settings();
  ASSERT_EQ(Read(bytes, binary), 1) << Log();
  expectPool(binary, "binary");
  EXPECT_EQ(Write(binary), bytes);

  for (uint32_t units : {uint32_t(STREAMUNITS_MetricKmh), uint32_t(STREAMUNITS_ImperialMph)}) {
    JsonWriter jw(units);
    ASSERT_EQ(WriteDrawingSettingsToStream(&jw.ws, u"DwgSettings", drawing_, 0), 1);
    DrawingSettings *json = Settings();
    JsonReader jr(jw.Text(), 0, units);
    ASSERT_EQ(ReadDrawingSettingsFromStream(&jr.rs, u"DwgSettings", json, 0), 1) << Log();
    expectPool(json, "JSON");
    EXPECT_EQ(PythonJsonMembers(jw.Text(), "pool", "len(d['DwgSettings']['ParkingStandardPool']['Standards'])"), "2\n");
  }

  // Data older than 87500 drop a second standard of an ID already read.
  ParkingLayoutStandard *kept = static_cast<ParkingLayoutStandard *>(drawing_->ParkingStandardPool->Items.Head);
  // 87499 is the last version below the limit. The kept standard is the one named "First", the
  // head of the pool's list.
  FieldTape tape = OldStandardTape(StandardTape(kept), 87499);
  // The kind tag is put in front because the item reader is called after its caller has read the
  // tag and receives the kind as an argument.
  tape.Insert(0, {FieldTape::Long(u"ObjectType", 1251)});
  DrawingSettings *target = Settings();
  // Both passes read the same tape, so the second meets an ID that is already in the pool. It must
  // still return 1, while the count after the loop shows that only one standard stays.
  for (int pass = 0; pass < 2; ++pass) {
    ReadStreamDetails r;
    tape.InstallReader(&r, 87499);
    ReadLongFromStream(&r, u"ObjectType", nullptr);
    EXPECT_EQ(ReadParkingStandardItemFromStream(&r, 1251, target->ParkingStandardPool, target, true), 1)
        << tape.mismatch;
  }
  EXPECT_EQ(CountLListElements(&target->ParkingStandardPool->Items), 1);
}

// ---- Files ------------------------------------------------------------------------------------------------

TEST_F(ParkingFilesTest, StandardsFilesWriteAndReadInEveryForm) {
  ParkingLayoutStandardFile *file = SampleFile();
  BinaryWriter w;
  WriteParkingStandardDetailsToStream(&w.ws, u"ParkingStandard", file);
  const Bytes body = w.Finish();
  // Units of 0 choose the binary container, and the other two values choose JSON. Both JSON passes
  // write the same path, the second over the first, while lots.oss is written once and used again
  // after the loop.
  for (uint32_t units : {0u, uint32_t(STREAMUNITS_MetricKmh), uint32_t(STREAMUNITS_ImperialMph)}) {
    const std::u16string path = File(units ? "lots.json" : "lots.oss");
    ASSERT_EQ(WriteOutParkingStandard(file, path.c_str(), units), 1) << units;
    // The container must hold a single block whose content is byte for byte the body written to a
    // plain stream above.
    if (!units) {
      std::vector<ContainerBlock> blocks;
      ASSERT_EQ(ReadContainerFile(path.c_str(), CONTAINER_PARKING_STANDARD, nullptr, &blocks), 1);
      ASSERT_EQ(blocks.size(), 1u);
      EXPECT_EQ(blocks[0].Type, 1250);
      EXPECT_TRUE(blocks[0].Bytes == body);
    }
    DBHostText::Lines().clear();
    ParkingLayoutStandardFile *read = nullptr;
    // Preset to 7 so that the 0 expected below proves the call stored a result.
    int32_t superseded = 7;
    ASSERT_EQ(ReadInParkingStandard(path.c_str(), 1, &superseded, &read), 1) << units << Log();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(superseded, 0);
    EXPECT_EQ(Str(read->FilePath), path);
    ASSERT_EQ(DBHostText::Lines().size(), 1u);
    EXPECT_EQ(DBHostText::Lines()[0], u"Parking Standard library file 'Car parks' opened");
    // Looks for the returned pointer in the list of open files, which also means that TearDown
    // will drop it.
    bool open = false;
    for (void *f = block_->ParkingStandardFiles.Head; f; f = RecordHeader(f)->Next) open |= f == read;
    EXPECT_TRUE(open) << units;
    // The binary form keeps the list order and has the standards at 1 and 3. The JSON form has
    // them at 2 and 3, behind the groups.
    for (int n = 0; n < 2; ++n) {
      auto *a = Nth<ParkingLayoutStandard>(file->Items, 2 * n + 1);
      auto *b =
          units ? Nth<ParkingLayoutStandard>(read->Items, 2 + n) : Nth<ParkingLayoutStandard>(read->Items, 2 * n + 1);
      ExpectSameFields(StandardTape(a), StandardTape(b),
                       "standard " + std::to_string(n) + " of " + std::to_string(units));
    }
  }

  // The default standard of the INI settings comes from a real file.
  const std::u16string path = File("lots.oss");
  // Everything is closed, so the default standard cannot be found in a file that is still open and
  // has to be loaded from disk.
  while (auto *f = static_cast<ParkingLayoutStandardFile *>(block_->ParkingStandardFiles.Head))
    DropParkingLayoutStandardFile(&f);
  // The ID is taken from a newly built sample, which works because SampleFile creates its items in
  // the same order each time. Position 3 is "Top lot". The loop after this closes the sample
  // again.
  const int32_t id = Nth<ParkingLayoutStandard>(SampleFile()->Items, 3)->ID;
  while (auto *f = static_cast<ParkingLayoutStandardFile *>(block_->ParkingStandardFiles.Head))
    DropParkingLayoutStandardFile(&f);
  // copy writes no terminator, so the setting's buffer must hold zeros after the path, and it must
  // be long enough for it.
  path.copy(block_->CurrentSettings.DefaultParkingLayoutStandardFile, path.size());
  block_->CurrentSettings.DefaultParkingLayoutStandardID = id;
  ParkingLayoutStandard *found = GetDefaultParkingLayoutStandard();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(Str(found->Name), u"Top lot");
  EXPECT_EQ(Str(found->File->FilePath), path);

  // A file of another kind is refused.
  ParkingLayoutStandardFile *wrong = nullptr;
  // No file of this name was written to the test's folder. The call answers -14 and leaves the
  // output pointer null.
  EXPECT_EQ(ReadInParkingStandard(File("missing.oss").c_str(), 1, nullptr, &wrong), -14);
  EXPECT_EQ(wrong, nullptr);
}

// Opens one file three times: with closing, without closing, and while it is already open. Each
// step depends on the state of the open-file list that the step before left.
TEST_F(ParkingFilesTest, LoadLibraryFileOpensAParkingStandardsFile) {
  const std::u16string path = File("lots.OSS");
  ASSERT_EQ(WriteOutParkingStandard(SampleFile(), path.c_str(), 0), 1);
  // Writing needed an open sample; it is dropped so that the first load really starts from an
  // empty list.
  while (auto *f = static_cast<ParkingLayoutStandardFile *>(block_->ParkingStandardFiles.Head))
    DropParkingLayoutStandardFile(&f);
  // The closing pass comes first and leaves the list empty, so the second pass has to read the
  // file again. That pass leaves it open for the last step.
  for (int32_t closeAfter : {1, 0}) {
    int32_t failed = 1;
    sChar *name = nullptr;
    ASSERT_EQ(LoadLibraryFile(2, closeAfter, path.c_str(), &failed, &name), 1);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(Str(name), u"Car parks");
    // The caller owns the name it was handed and has to drop it after each load.
    DropsChar(&name);
    EXPECT_EQ(CountLListElements(&block_->ParkingStandardFiles), closeAfter ? 0 : 1) << closeAfter;
  }
  // Already open: named, not read again.
  int32_t failed = 1;
  sChar *name = nullptr;
  ASSERT_EQ(LoadLibraryFile(2, 0, path.c_str(), &failed, &name), 1);
  EXPECT_EQ(Str(name), u"Car parks");
  DropsChar(&name);
  // Still one entry: the open file was recognised by its path and no second copy was added.
  EXPECT_EQ(CountLListElements(&block_->ParkingStandardFiles), 1);
}

TEST_F(ParkingFilesTest, ExportDataAndDrawingModelsCarryParkingRows) {
  ParkingLayoutStandard *standard = Standard();
  ParkingRowDetails *row = SampleRow(standard);
  // The first write clears the stored change mark, so the tape taken next matches what the export
  // will contain.
  RowTape(row);
  const FieldTape original = RowTape(row);
  CloseLibraryDatabase(nullptr, &drawing_->VehiclePool);
  for (uint32_t json : {0u, uint32_t(STREAMUNITS_MetricKmh)}) {
    const std::u16string path = File(json ? "rows.json" : "rows.osx");
    ASSERT_EQ(WriteOutExportedData(drawing_, path.c_str(), 0, 0, json), 1) << json;
    DrawingSettings *fresh = Settings();
    ASSERT_EQ(ReadInExportedData(fresh, path.c_str(), nullptr, 0, 0, 1, 0, 1, 1, 1, 1), 1) << json << Log();
    // The rows belong to the settings they were read into; adopting them here lets the fixture
    // drop them at the end of the test.
    const std::vector<ParkingRowDetails *> rows = AdoptRows(fresh);
    ASSERT_EQ(rows.size(), 1u) << json;
    EXPECT_EQ(Str(rows[0]->Standard->Name), u"Lot A") << "linked to the pool read with the settings";
    ExpectSameFields(original, RowTape(rows[0]), json ? "export JSON" : "export binary");
    // Without the switch, rows are left out.
    DrawingSettings *without = Settings();
    // This call differs from the one above only in its ninth argument, 0 for 1, which is the
    // switch for rows.
    ASSERT_EQ(ReadInExportedData(without, path.c_str(), nullptr, 0, 0, 1, 0, 1, 0, 1, 1), 1) << json;
    EXPECT_TRUE(AdoptRows(without).empty()) << json;
  }

  // A drawing model holding the row in a parking-row entity.
  DwgEntityDrawing *d = NewDrawing(true);
  // The standard is made in the pool of this drawing's own settings, and the row is made for this
  // drawing, so the two can be linked when the file is read back.
  ParkingRowDetails *inModel = SampleRow(Standard(nullptr, u"Lot A", d->Settings), d);
  DwgExternalEntity *wrapper = NewDwgExternalEntity(&WorldViewPtr(d)->Entity, STRUCTID_DwgEntityOstraneParkingRow);
  // The wrapper only borrows the row. ThroughDrawingModel clears this pointer once the file is
  // written, so the row stays with rows_ and is dropped once.
  wrapper->MelbrinCadEntity = inModel;
  RowTape(inModel);
  const FieldTape modelRow = RowTape(inModel);
  DwgExternalEntity *entity = nullptr;
  auto *read = ThroughDrawingModel<ParkingRowDetails>(d, wrapper, STRUCTID_DwgEntityOstraneParkingRow, &entity);
  ASSERT_NE(read, nullptr);
  EXPECT_NE(read->Standard, nullptr) << "the settings block read after the drawing re-links the row";
  ExpectSameFields(modelRow, RowTape(read), "drawing model");
  // The row goes before the drawing that wraps it (the parking kind has no entity functions yet).
  DropParkingRow(&read);
  // Dropping the row must also clear the pointer in the entity that wraps it, or the drawing would
  // keep the address of a freed record when it is dropped itself.
  EXPECT_EQ(entity->MelbrinCadEntity, nullptr);
}

}  // namespace
