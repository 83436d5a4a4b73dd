// The unit-scaled and compound fields in JSON: angles in whole degrees, lengths, speeds, percentages and
// factors in the units of the document's unit system, colours, identifiers, lists, polylines, and the
// record header, each written, stored as text, read back and (for the larger ones) written again.
#include "tests/clay/BlockFixture.h"
#include "tests/db/JsonFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_UNITS.h"
#include "dwg/DWG_DWGENTS.h"
#include "platform/win/WinString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Runs field values through a JSON write stream, takes the document as text, parses it into a read
// stream and compares what comes back, by value and, for polylines and the record header, by
// writing it again and comparing the texts. The write side is also checked in the document tree,
// so an error that writer and reader share cannot cancel itself out. Lengths depend on the units
// list that SetUp creates, and the reader must be given the unit system the writer used. Fields
// are read in the order they were written, because a repeated name hands out its occurrences one
// after another.
class JsonFieldsTest : public BlockTest {
 protected:
  // The base set-up comes first because block() is used right after it. Without the units list a
  // length write returns -1, as QuantityFailures shows.
  void SetUp() override {
    BlockTest::SetUp();
    WStrCpy(block()->HostTitle, 250, u"Vendrak 2018");
    ASSERT_EQ(CreateUnitsList(), 1);
  }
  // Undoes SetUp in reverse order, so a test that releases the units list itself has to create it
  // again before it ends.
  void TearDown() override {
    ReleaseUnitsList();
    BlockTest::TearDown();
  }
};

using Writer = int32_t (*)(WriteStreamDetails *, const char16_t *, int32_t);
using Reader = int32_t (*)(ReadStreamDetails *, const char16_t *, int32_t *);

}  // namespace

// Angles are held in thousandths of a degree, lengths in micrometres and speeds in micrometres per
// second. So 45500 is 45.5 degrees, is written as 46 and reads back as 46000: an angle loses its
// fraction, while the other quantities here return unchanged. The value 400000 is taken as
// millionths, 0.4 degrees, and therefore rounds to 0.
TEST_F(JsonFieldsTest, QuantitiesInDisplayUnits) {
  struct Case {
    Writer write;
    Reader read;
    uint32_t system;
    int32_t value;
    double shown;  // the number in the document
    int32_t readBack;
  } cases[] = {
      {WriteAngleToStream, ReadAngleFromStream, 1, 45500, 46, 46000},  // whole degrees, half away from zero
      {WriteAngleToStream, ReadAngleFromStream, 3, -45500, -46, -46000},
      {WriteAngleToStream, ReadAngleFromStream, 1, 90000, 90, 90000},
      {WriteAngleToStream, ReadAngleFromStream, 1, 400000, 0, 0},  // beyond 360 degrees: legacy millionths
      {WriteLengthToStream, ReadLengthFromStream, 1, 1500000, 1.5, 1500000},
      {WriteLengthToStream, ReadLengthFromStream, 2, 1500000, 1.5, 1500000},
      {WriteLengthToStream, ReadLengthFromStream, 3, 1500000, 1500000.0 / 304800.0, 1500000},
      {WriteSpeedToStream, ReadSpeedFromStream, 1, 13888889, 13888889 / (1e9 / 3600.0), 13888889},
      {WriteSpeedToStream, ReadSpeedFromStream, 2, 13888889, 13888889 / 447040.0, 13888889},
      {WriteSpeedToStream, ReadSpeedFromStream, 3, 13888889, 13888889 / 447040.0, 13888889},
      {WritePercentToStream, ReadPercentFromStream, 1, 10, 0.01, 10},
      {WritePercentToStream, ReadPercentFromStream, 1, -123456, -123.456, -123456},
      {WriteFactorToStream, ReadFactorFromStream, 3, 10, 0.01, 10},
      {WriteFactorToStream, ReadFactorFromStream, 3, 1000, 1.0, 1000},
  };
  for (const Case &c : cases) {
    JsonWriter w(c.system);
    EXPECT_EQ(c.write(&w.ws, u"Q", c.value), 1);
    const kpn::Dom &shown = w.ws.JsonRoot["Q"];
    // The comparison is exact, which is why the table gives the expected numbers as divisions:
    // 1500000.0 / 304800.0 has to yield the very double that the writer stored.
    EXPECT_EQ(shown.asDouble(), c.shown) << c.value << " in system " << c.system;
    EXPECT_EQ(shown.isInt(), c.write == WriteAngleToStream) << "angles are whole numbers, the rest doubles";
    JsonReader r(w.Text(), kCurrentDataVersion, c.system);
    // 12345 is no expected result in the table, so a reader that leaves its target alone is
    // caught.
    int32_t back = 12345;
    EXPECT_EQ(c.read(&r.rs, u"Q", &back), 1);
    EXPECT_EQ(back, c.readBack) << c.value << " in system " << c.system;
  }
  // The table derives its numbers by formula; these two checks hold the scale against plain
  // decimals. 1.5 m is 4.92126 feet, and 13.888889 m/s, about 50 km/h, is 31.06856 mph.
  JsonWriter feet(STREAMUNITS_ImperialMph);
  WriteLengthToStream(&feet.ws, u"L", 1500000);
  EXPECT_NEAR(feet.ws.JsonRoot["L"].asDouble(), 4.92126, 1e-5);
  JsonWriter mph(STREAMUNITS_MetricMph);
  WriteSpeedToStream(&mph.ws, u"S", 13888889);
  EXPECT_NEAR(mph.ws.JsonRoot["S"].asDouble(), 31.06856, 1e-5);
}

TEST_F(JsonFieldsTest, LengthsRoundTripExactlyOverTheWholeRange) {
  // Besides the limits of 32 bits, the values sit around the scale factors and at 16777217, which
  // is 2^24 + 1, the first whole number a float cannot hold. A detour through float anywhere would
  // change it.
  const std::vector<int32_t> lengths = {INT_MIN, INT_MIN + 1, -1234567891, -16777217, -304800, -1, 0, 1, 2,
                                        304799, 304800, 999999, 1000001, 16777217, 123456789, INT_MAX - 1,
                                        INT_MAX};
  for (uint32_t system : {STREAMUNITS_MetricKmh, STREAMUNITS_ImperialMph}) {
    JsonWriter w(system);
    // Writing under one name again and again gathers the values in one array, so a single document
    // carries the whole set for both quantities.
    for (int32_t v : lengths) WriteLengthToStream(&w.ws, u"L", v);
    for (int32_t v : lengths) WriteSpeedToStream(&w.ws, u"S", v);
    JsonReader r(w.Text(), kCurrentDataVersion, system);
    for (int32_t v : lengths) {
      int32_t back = 0;
      EXPECT_EQ(ReadLengthFromStream(&r.rs, u"L", &back), 1);
      EXPECT_EQ(back, v) << "system " << system;
    }
    for (int32_t v : lengths) {
      int32_t back = 0;
      EXPECT_EQ(ReadSpeedFromStream(&r.rs, u"S", &back), 1);
      EXPECT_EQ(back, v) << "system " << system;
    }
  }
}

// Covers missing members, numbers out of range and null targets. The range is judged after
// rounding: -2147.4836484 m is -2147483648.4 micrometres and rounds to INT_MIN, which fits, while
// -2147.483649 m is one micrometre too far and fails.
TEST_F(JsonFieldsTest, QuantityFailures) {
  struct Case {
    const char *document;
    Reader read;
    int32_t status;
    int32_t stored;
  } cases[] = {
      {"{}", ReadLengthFromStream, -1, 0},  // a missing member stores 0
      {"{}", ReadSpeedFromStream, -1, 0},
      {"{}", ReadPercentFromStream, -1, 0},
      {"{}", ReadFactorFromStream, -1, 0},
      {"{}", ReadAngleFromStream, -1, 77},  // an angle is a plain long: left as it was
      {R"({"Q": 3000})", ReadLengthFromStream, -1, 0},  // 3 km: beyond 32 bits of micrometres
      {R"({"Q": -2147.483649})", ReadLengthFromStream, -1, 0},
      {R"({"Q": -2147.4836484})", ReadLengthFromStream, 1, INT_MIN},
      {R"({"Q": 400})", ReadAngleFromStream, 1, 400},  // beyond 360 degrees: a legacy value
      {R"({"Q": [1, 2]})", ReadFactorFromStream, 1, 1000},  // a repeated value: its first occurrence
  };
  for (const Case &c : cases) {
    JsonReader r(c.document);
    // Starting from 77 separates a reader that stores 0 on failure from one that leaves its target
    // untouched.
    int32_t value = 77;
    EXPECT_EQ(c.read(&r.rs, u"Q", &value), c.status) << c.document;
    EXPECT_EQ(value, c.stored) << c.document;
  }
  // The two readers differ on a null target: the speed read reports failure, the length read
  // succeeds without storing.
  JsonReader r(R"({"Q": 1})");
  EXPECT_EQ(ReadSpeedFromStream(&r.rs, u"Q", nullptr), -1) << "a null target";
  JsonReader dropped(R"({"Q": 1})");
  EXPECT_EQ(ReadLengthFromStream(&dropped.rs, u"Q", nullptr), 1) << "a length may be read and dropped";

  ReleaseUnitsList();
  JsonWriter w;
  EXPECT_EQ(WriteLengthToStream(&w.ws, u"L", 1), -1) << "no unit to write it in";
  // TearDown releases the list once more, so the state that SetUp left is restored here.
  ASSERT_EQ(CreateUnitsList(), 1);
}

TEST_F(JsonFieldsTest, ColoursIdentifiersAndLists) {
  JsonWriter w;
  // Suppression is switched off so that the bare ID of 0 checked below comes from the JSON form
  // itself, not from this setting.
  w.ws.SuppressIdentifiers = 0;
  // The lowest byte is written first: 0x00123456 becomes [86, 52, 18], that is 0x56, 0x34, 0x12.
  WriteColourToStream(&w.ws, u"RGB", 0x00123456);
  WriteColourToStream(&w.ws, u"Two", 0x000000FF);
  WriteColourToStream(&w.ws, u"Two", 0x00FF0000);
  CADObjectIdentifier id{};
  id.Valid = 1;
  id.ObjectType = 1000;
  id.Payload[0] = 9;
  WriteCADObjectIdentifierToStream(&w.ws, u"Surface", &id);
  const int32_t saved[] = {1801, 1802, 1702, 0};
  // The value 1802 passed beside the list is put in front and its later occurrence is left out, so
  // 1801, 1802, 1702 is stored as 1802, 1801, 1702 and the closing 0.
  WriteLongListToStream(&w.ws, u"SavedVersions", saved, 1802, 10);
  EXPECT_EQ(w.ws.Status, 1);
  EXPECT_EQ(w.ws.FillPosition, w.ws.BufferStart) << "nothing reaches the binary buffer";
  EXPECT_EQ(w.ws.JsonRoot, kpn::Dom::FromJson(R"({"RGB": [86, 52, 18], "Two": [[255, 0, 0], [0, 0, 255]],
      "Surface": {"ID": 0}, "SavedVersions": [1802, 1801, 1702, 0]})"));

  JsonReader r(w.Text());
  uint32_t rgb = 0, first = 0, second = 0;
  CADObjectIdentifier back{};
  // Set to 1 beforehand, so that the 0 checked later proves the read cleared it.
  back.Valid = 1;
  int32_t list[11] = {};
  ReadColourFromStream(&r.rs, u"RGB", &rgb);
  ReadColourFromStream(&r.rs, u"Two", &first);
  ReadColourFromStream(&r.rs, u"Two", &second);
  ReadCADObjectIdentifierFromStream(&r.rs, u"Surface", &back);
  ReadLongListFromStream(&r.rs, u"SavedVersions", list, 11);
  // The results of the five reads are dropped above; the stream's Status is checked in their
  // place.
  EXPECT_EQ(r.rs.Status, 1);
  EXPECT_EQ(rgb, 0x00123456u);
  EXPECT_EQ(first, 0x000000FFu);
  EXPECT_EQ(second, 0x00FF0000u);
  EXPECT_EQ(back.Valid, 0);
  EXPECT_EQ(std::vector<int32_t>(list, list + 4), (std::vector<int32_t>{1802, 1801, 1702, 0}));

  // An identifier with a payload count from elsewhere still reads back invalid, and nothing more is read.
  JsonReader foreign(R"({"C": {"ID": 72, "ObjectType": 1000}})");
  EXPECT_EQ(ReadCADObjectIdentifierFromStream(&foreign.rs, u"C", &back), 1);
  EXPECT_EQ(back.Valid, 0);

  // A list without its terminating 0 fails instead of reading on past its end.
  JsonReader open(R"({"L": [5, 6]})");
  EXPECT_EQ(ReadLongListFromStream(&open.rs, u"L", list, 11), -1);
}

TEST_F(JsonFieldsTest, PolylinesWriteReadAndWriteAgainIdentically) {
  sPLine written;
  written.Add(0.0, 0.0, 0.0, 0.0, 0, 0, nullptr);
  // A bulge is the tangent of a quarter of the arc's angle, so this one is a 90 degree arc. Its
  // digits matter, because the value is compared exactly after passing through text.
  written.Add(10.5, -2.25, 1.0, 0.41421356237309503, 3, 0, nullptr);
  written.Add(20.0, 5.0, 0.0, -1.0, 0, 0, nullptr);
  written.Closed = 1;
  sPLine flat;
  flat.Add(1.0, 2.0, 5.0, 0.0, 0, 0, nullptr);
  flat.Add(3.0, 4.0, 5.0, 0.0, 0, 0, nullptr);

  JsonWriter w1;
  WritesPLineToStream(&w1.ws, u"P", &written, true);
  // The second polyline has the same z at both vertices and adds nothing under "z", which stays
  // one plain array below. Its 5.0 must still come back on reading.
  WritesPLineToStream(&w1.ws, u"P", &flat, false);
  const std::string text = w1.Text();
  EXPECT_EQ(w1.ws.JsonRoot["Details"], kpn::Dom::FromJson("[2817, 1024]")) << "closed, bulges, z per vertex, tag 1";
  EXPECT_EQ(w1.ws.JsonRoot["z"], kpn::Dom::FromJson("[0, 1, 0]"));

  JsonReader r(text);
  sPLine read1, read2;
  EXPECT_EQ(ReadsPLineFromStream(&r.rs, u"P", &read1), 1);
  EXPECT_EQ(ReadsPLineFromStream(&r.rs, u"P", &read2), 1);
  // The counts are asserted first because the loop below stops at the shorter list and would
  // otherwise pass over missing vertices.
  ASSERT_EQ(read1.Vertexes(), 3);
  ASSERT_EQ(read2.Vertexes(), 2);
  EXPECT_EQ(read1.Closed, 1);
  const sPLineVertex *a = written.GetFirstVertex();
  for (const sPLineVertex *b = read1.GetFirstVertex(); a && b; a = a->NextVertex(), b = b->NextVertex()) {
    EXPECT_EQ(b->Point.x, a->Point.x);
    EXPECT_EQ(b->Point.y, a->Point.y);
    EXPECT_EQ(b->Point.z, a->Point.z);
    EXPECT_EQ(b->Bulge, a->Bulge);
    EXPECT_EQ(b->Tag1, a->Tag1);
  }
  EXPECT_EQ(read2.GetFirstVertex()->Point.z, 5.0);

  // Both polylines are written with the same flags and in the same order as before, since either
  // would change the text.
  JsonWriter w2;
  WritesPLineToStream(&w2.ws, u"P", &read1, true);
  WritesPLineToStream(&w2.ws, u"P", &read2, false);
  EXPECT_EQ(w2.Text(), text);
  for (sPLine *p : {&written, &flat, &read1, &read2}) p->Drop();
}

// The list is written from DwgEntityPLine records but read into sPLineRecord records, so the two
// lists need different casts although both hold a PLine.
TEST_F(JsonFieldsTest, ListsOfPolylines) {
  LinkedList written{};
  for (int i = 0; i < 2; ++i) {
    auto *e = static_cast<DwgEntityPLine *>(ALLOCATE_RECORD(STRUCTID_DwgEntityPLine, sizeof(DwgEntityPLine)));
    e->PLine.Add(double(i), 0.0, 0.0, 0.0, 0, 0, nullptr);
    // The first polyline is flat and straight. The second ends at (1, 1, 2) with bulge 0.5, which
    // are the values looked for after reading.
    e->PLine.Add(double(i), 1.0, 2.0 * i, 0.5 * i, 0, 0, nullptr);
    AddToLList(e, &written);
  }
  JsonWriter w;
  EXPECT_EQ(WriteLinesToStream(&w.ws, u"L", &written), 1);
  JsonReader r(w.Text());
  LinkedList read{};
  EXPECT_EQ(ReadLinesFromStream(&r.rs, u"L", &read, STRUCTID_sPLine), 1);
  EXPECT_EQ(CountLListElements(&read), 2);
  auto *second = static_cast<sPLineRecord *>(RecordHeader(read.Head)->Next);
  EXPECT_EQ(second->PLine.GetFirstVertex()->NextVertex()->Point.z, 2.0);
  EXPECT_EQ(second->PLine.GetFirstVertex()->Bulge, 0.0);
  EXPECT_EQ(second->PLine.GetFirstVertex()->NextVertex()->Bulge, 0.5);
  for (LinkedList *list : {&written, &read}) {
    void *record = list->Head;
    while (record) {
      // The link lives in the record's header, so it is fetched before the record is released. The
      // vertices go first for the same reason: they are reached through the record.
      void *next = RecordHeader(record)->Next;
      DropsPLineVertexList(list == &read ? &static_cast<sPLineRecord *>(record)->PLine
                                         : &static_cast<DwgEntityPLine *>(record)->PLine);
      RELEASE_RECORD(record);
      record = next;
    }
  }
}

namespace {

// T and id must describe the same record type, since the id tags the memory and sizeof(T) sets its
// size. The list holds the new record from here on.
template <typename T>
T *NewItem(int16_t id, LinkedList *list) {
  auto *item = static_cast<T *>(ALLOCATE_RECORD(id, sizeof(T)));
  AddToLList(item, list);
  return item;
}

// Fills a header with values that are easy to damage: a non-ASCII letter, a line break inside a
// text, negative numbers, a counter above 32767 and a fraction without a finite decimal form.
void FillHeader(HostInterfaceData *h) {
  h->VersionData.SavedVersions[0] = 1801;
  h->ID = 17;
  CopyTosChar(SCHAR_TAG, &h->Title, u"Path \u00E9 1");
  CopyTosChar(SCHAR_TAG, &h->Description, u"line one\r\nline two");
  h->DrivingConvention = 1;
  h->UpdateCounter = 40000;
  h->LevelNumber = -3;
  FindScalingUnitFromID(21, &h->DrawingUnits);
  h->DBUnitToDwgDistanceFactor = 0.001;
  h->UnitToDUFactor = 1.0 / 3.0;
  h->SurfaceFlags = 0x55;
  h->SurfaceCADObjectID.Valid = 1;
  for (int i = 0; i < 2; ++i) {
    auto *symbol = NewItem<WarningSymbol>(STRUCTID_WarningSymbol, &h->WarningSymbols);
    // The members vary with i so that swapped or merged records show. For i = 1 the type is 31,
    // TestID is -6, Location.x is 2.5, GripColour is 0xFF00 and ActualValue is 5.0.
    symbol->Type = int16_t(30 + i);
    symbol->TestID = int16_t(-5 - i);
    symbol->Location = {1.5 + i, 2.5, 3.5};
    symbol->GripLocation = {7, 8, 9.0 * i};
    symbol->GripColour = 0xFF << (8 * i);
    CopyTosChar(SCHAR_TAG, &symbol->ShortText, i ? u"too large" : u"too small");
    symbol->ActualValue = 2.5 * (i + 1);
  }
  auto *link = NewItem<ControlEntity>(STRUCTID_ControlEntity, &h->ControlEntities);
  link->ID = 1;
  link->ObjectType = 203;
  link->ObjectID = 2;
  link->Flags = CONTROL_Controls | CONTROL_ElevationDatum;
  CopyTosChar(SCHAR_TAG, &link->Options, u"opt");
  link->ElevationDatumPoint = {10, 20, 30};
  link->CADObjectID.Valid = 1;
  CopyTosChar(SCHAR_TAG, &link->ObjectGUID, u"{GUID}");
}

}  // namespace

TEST_F(JsonFieldsTest, RecordHeaderWriteReadAndWriteAgainIdentically) {
  HostInterfaceData written{}, read{};
  FillHeader(&written);
  JsonWriter w1;
  EXPECT_EQ(WriteHostInterfaceDataToStream(&w1.ws, u"H", &written), 1);
  const std::string text = w1.Text();
  // Two warning symbols give the two 123 entries; 203 is the ObjectType that FillHeader set. They
  // share one array because they are written under the same name at the same level.
  EXPECT_EQ(w1.ws.JsonRoot["ObjectType"], kpn::Dom::FromJson("[123, 123, 124, 203, 0]"))
      << "the tags and the control entity's own ObjectType, in write order";

  // The reader starts at version 0, so the version checked below can only come from the document.
  // CheckDataVersion has to run before the header is read.
  JsonReader r(text, 0);
  EXPECT_EQ(CheckDataVersion(&r.rs, &read), 1);
  EXPECT_EQ(ReadHostInterfaceDataFromStream(&r.rs, u"H", &read, 203), 1);
  EXPECT_EQ(r.rs.DataVersion, kCurrentDataVersion);
  EXPECT_EQ(read.ID, 17);
  EXPECT_EQ(std::u16string(sCharPtr(read.Title)), u"Path \u00E9 1");
  EXPECT_EQ(read.UpdateCounter, 40000);
  EXPECT_EQ(read.DrawingUnits, written.DrawingUnits);
  EXPECT_EQ(read.SurfaceCADObjectID.Valid, 0) << "identifiers have no JSON form";
  ASSERT_EQ(CountLListElements(&read.WarningSymbols), 2);
  auto *second = static_cast<WarningSymbol *>(RecordHeader(read.WarningSymbols.Head)->Next);
  EXPECT_EQ(second->Type, 31);
  EXPECT_EQ(second->TestID, -6);
  EXPECT_EQ(second->Location.x, 2.5);
  EXPECT_EQ(second->GripColour, 0xFF00);
  EXPECT_EQ(std::u16string(sCharPtr(second->ShortText)), u"too large");
  EXPECT_EQ(second->ActualValue, 5.0);
  ASSERT_EQ(CountLListElements(&read.ControlEntities), 1);
  auto *link = static_cast<ControlEntity *>(read.ControlEntities.Head);
  EXPECT_EQ(link->ObjectType, 203);
  EXPECT_EQ(link->ElevationDatumPoint.z, 30.0);
  EXPECT_EQ(std::u16string(sCharPtr(link->ObjectGUID)), u"{GUID}");

  // Written again from what was read, the document is the same text (the identifiers were already
  // written as absent).
  JsonWriter w2;
  EXPECT_EQ(WriteHostInterfaceDataToStream(&w2.ws, u"H", &read), 1);
  // Comparing the whole text also covers the members that are not checked one by one above, such
  // as the description and the scale factors.
  EXPECT_EQ(w2.Text(), text);
  DropHostInterfaceData(&written);
  DropHostInterfaceData(&read);
}

// Documents that used to make the readers loop without end or allocate without bound: a single value
// where a list is due, a number as the whole document, a number entered as an element standing for a
// vertex count. Each read ends at once with -1 and keeps nothing.
TEST_F(JsonFieldsTest, HostileDocumentsFailAtOnce) {
  {
    // The document is valid up to SavedVersions, so the version check passes and the failure
    // arises inside the header read.
    JsonReader r(R"({"DataVersion":180147,"SystemBetaVersion":0,"VersionData":{"HostDetails":"h","SavedVersions":5}})", 0);
    HostInterfaceData h{};
    ASSERT_EQ(CheckDataVersion(&r.rs, &h), 1);
    EXPECT_EQ(ReadHostInterfaceDataFromStream(&r.rs, u"H", &h, 203), -1) << "a list without its end";
    DropHostInterfaceData(&h);
  }
  {
    JsonReader r(R"({"L": 7})");
    // Filled with ones, so the 0 expected in the second place must have been written by the
    // failing read.
    int32_t list[4] = {1, 1, 1, 1};
    EXPECT_EQ(ReadLongListFromStream(&r.rs, u"L", list, 4), -1);
    EXPECT_EQ(list[0], 7);
    EXPECT_EQ(list[1], 0) << "the list always ends in 0";
  }
  // The same number is the whole document, an array element and a single member. The last can also
  // be entered as element 0.
  for (const char *text : {"30000000", R"({"E": [30000000]})", R"({"E": 30000000})"}) {
    JsonReader r(text);
    const bool element = text[0] == '{';
    if (element) {
      ASSERT_EQ(BeginReadStreamElement(&r.rs, u"E", 0), 1);
    }
    sPLine polyline;
    EXPECT_EQ(ReadsPLineFromStream(&r.rs, u"P", &polyline), -1) << text;
    EXPECT_EQ(polyline.Vertexes(), 0) << text;
    polyline.Drop();
    LinkedList lines{};
    // A fresh reader is used because the failed polyline read has already changed the state of the
    // first one.
    JsonReader again(text);
    if (element) BeginReadStreamElement(&again.rs, u"E", 0);
    EXPECT_EQ(ReadLinesFromStream(&again.rs, u"L", &lines, STRUCTID_sPLine), -1) << text;
    EXPECT_EQ(CountLListElements(&lines), 0) << text;
  }
  // A number entered as an element is still the value of the numeric field read there.
  JsonReader r(R"({"E": [12]})");
  BeginReadStreamElement(&r.rs, u"E", 0);
  int32_t value = 0;
  EXPECT_EQ(ReadLongFromStream(&r.rs, u"Anything", &value), 1);
  EXPECT_EQ(value, 12);
}
