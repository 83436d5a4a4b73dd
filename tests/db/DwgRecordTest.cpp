// The drawing-model record: its bytes where they are fixed (trailer, attribute flags, line-type element
// order), write-read round trips of every stored kind, the legacy rules of older data (written here from
// the stored layout by hand), and damaged data.
#include "tests/db/DBFixture.h"
#include "tests/db/StreamFixture.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_FileReadDwg.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_LINETYPE.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every drawing a test uses is made through Drawing, which lists it in drawings_, and TearDown
// drops the list before the base fixture goes. Write and Read are the two halves of each round
// trip. A drawing whose read failed stays in the list too, so a test that drops one itself must
// also take it off the list.
class DwgRecordTest : public DBTest {
 protected:
  void TearDown() override {
    for (DwgEntityDrawing *&d : drawings_) DropDwgDrawing(&d);
    DBTest::TearDown();
  }
  // The tests pass 1 where they need the ready-made world view or layers, and 0 for a drawing that
  // is to be filled by a read or by hand. The returned pointer stays good when the vector grows,
  // since the vector holds pointers and not drawings.
  DwgEntityDrawing *Drawing(int32_t defaults = 0) {
    drawings_.push_back(NewDwgDrawing(defaults));
    return drawings_.back();
  }
  // The status is checked here, so a test of a failing write passes -1 and ignores the bytes.
  // Writing also changes the drawing: its FileDate is set to the date written.
  Bytes Write(DwgEntityDrawing *d, int32_t expected = 1) {
    BinaryWriter w;
    EXPECT_EQ(WriteEntityDrawingToStream(&w.ws, u"DwgDrawing", d), expected);
    return w.Finish();
  }
  // Reads bytes (data version taken from them) into a new drawing; the status into *status.
  DwgEntityDrawing *Read(const Bytes &bytes, int32_t *status, size_t window = 1 << 20) {
    DwgEntityDrawing *d = Drawing();
    BinaryReader r(bytes, 0, window);
    *status = ReadEntityDrawingFromStream(&r.rs, u"DwgDrawing", d);
    // Returned whatever the status, so callers check *status before they look into the drawing.
    return d;
  }
  std::vector<DwgEntityDrawing *> drawings_;
};

// n counts from 0 in list order, which for the records made here is the order of creation.
template <typename T>
T *At(const LinkedList &list, int n) {
  return RowAt<T>(list, n);
}

// Makes a string object, so that EXPECT_EQ compares the characters and not two pointers.
std::u16string Name(const sChar *s) { return sCharPtr(s); }

// Elements go into SubLength in the order given; only the stored form reverses them. Their number
// must fit SubLength.
DwgLineType *LineType(DwgEntityDrawing *d, const char16_t *name, std::vector<float> elements) {
  DwgLineType *lt = NewDwgLineType(d);
  CopyTosChar(SCHAR_TAG, &lt->LineTypeName, name);
  lt->NumElements = uint32_t(elements.size());
  for (size_t i = 0; i < elements.size(); ++i) lt->SubLength[i] = elements[i];
  return lt;
}

// The layer only points at lt, so one line type can serve several layers and the drawing's current
// settings at once. The fixed colour is what the layout test looks for after the read.
DwgLayer *Layer(DwgEntityDrawing *d, const char16_t *name, DwgLineType *lt) {
  DwgLayer *l = NewDwgLayer(d);
  CopyTosChar(SCHAR_TAG, &l->LayerName, name);
  l->LineType = lt;
  l->RGB = 0x123456;
  return l;
}

DwgEntityBlock *Block(DwgEntityDrawing *d, const char16_t *name) {
  DwgEntityBlock *b = NewDwgBlock(d);
  CopyTosChar(SCHAR_TAG, &b->BlockName, name);
  return b;
}

// Twenty bytes: a zero where the next record tag would stand, then four fixed marks, each a
// little-endian long. 43510 is 0xA9F6, for example, and is stored as F6 A9 00 00.
const Bytes kTrailer = Concat({LE(0, 4), LE(43510, 4), LE(98565, 4), LE(12545, 4), LE(67590, 4)});

// n must not exceed the size of b, or the start iterator would lie before the first byte.
Bytes Tail(const Bytes &b, size_t n) { return Bytes(b.end() - std::ptrdiff_t(n), b.end()); }

// ---- Layout ---------------------------------------------------------------------------------------------

TEST_F(DwgRecordTest, DrawingWithoutBlocksAndViewsIsHeaderTablesZeroAndTrailer) {
  // Made without defaults, so the tables hold just what is added below and the count of one line
  // type after the read is exact.
  DwgEntityDrawing *d = Drawing();
  DwgLineType *dashed = LineType(d, u"DASHED", {1.0f, 2.0f, 3.0f});
  d->Current.LineType = dashed;
  d->Current.Layer = Layer(d, u"Roads", dashed);
  d->CurrentFont = NewDwgFont(d);
  CopyTosChar(SCHAR_TAG, &d->CurrentFont->FontName, u"Arial");
  d->DXFFormat = 2;
  d->PointSize = 0.5;
  const Bytes bytes = Write(d);
  EXPECT_EQ(Tail(bytes, kTrailer.size()), kTrailer);
  // The data version comes first: 180147 is 0x2BFB3, stored as B3 BF 02 00.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), LE(180147, 4));
  EXPECT_EQ(d->FileDate, GetTodaysDwgDate()) << "the writer stores the date it wrote";

  // Elements 1, 2, 3 are stored 3, 2, 1 right after "NumElements" 3.
  const Bytes elements = Concat({LE(3, 4), LE(0x40400000, 4), LE(0x40000000, 4), LE(0x3F800000, 4)});
  // The longs after the count are the IEEE single-precision patterns of 3.0, 2.0 and 1.0. The
  // bytes are searched for because the test fixes their order and not their offset in the record.
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), elements.begin(), elements.end()), bytes.end());

  int32_t status = 0;
  DwgEntityDrawing *back = Read(bytes, &status);
  ASSERT_EQ(status, 1);
  ASSERT_EQ(CountLListElements(&back->LineTypes), 1);
  DwgLineType *lt = At<DwgLineType>(back->LineTypes, 0);
  EXPECT_EQ(Name(lt->LineTypeName), u"DASHED");
  ASSERT_EQ(lt->NumElements, 3u);
  // The reader turns the stored order round again, so memory holds 1, 2, 3 as in the source.
  EXPECT_EQ(std::vector<float>(lt->SubLength, lt->SubLength + 3), (std::vector<float>{1.0f, 2.0f, 3.0f}));
  // Compared by address: the reference must lead to the line type in the new drawing's own table,
  // as must the layer's below.
  EXPECT_EQ(back->Current.LineType, lt);
  ASSERT_NE(back->Current.Layer, nullptr);
  EXPECT_EQ(Name(back->Current.Layer->LayerName), u"Roads");
  EXPECT_EQ(back->Current.Layer->LineType, lt);
  EXPECT_EQ(back->Current.Layer->RGB, 0x123456u);
  EXPECT_EQ(Name(back->CurrentFont->FontName), u"Arial");
  EXPECT_EQ(back->DXFFormat, 2);
  EXPECT_EQ(back->PointSize, 0.5);
  EXPECT_EQ(CountLListElements(&back->Blocks) + CountLListElements(&back->Views), 0);
  EXPECT_EQ(Write(back), bytes) << "write, read, write gives the same bytes";
}

TEST_F(DwgRecordTest, AttributeFlagsCarryModesImportedDataAndScale) {
  struct Case {
    uint16_t colour, lineType, weight, imported;
    float scale;
    uint8_t flags;
    size_t bytes;  // of the attributes
    float readScale;
  };
  // The sizes add up as a 2-byte ID, 1 byte of flags, 8 bytes for colour, line type and weight (4
  // + 2 + 2), 4 for the scale and 2 for the reactor ID. That gives 17 bytes for the first case, 13
  // without the scale, and 5 when bit 0 also drops the middle group.
  const Case cases[] = {
      {2, 1, 0, 4, 2.0f, 0xC6, 2 + 1 + 8 + 4 + 2, 2.0f},
      {0, 0, 0, 0, 1.000005f, 0x00, 2 + 1 + 8 + 2, 1.0f},  // within 0.00001 of 1: not stored
      {1, 2, 3, 0, 1.0f, 0x39, 2 + 1 + 2, 1.0f},           // bit 0 set: no colour, line type or weight
  };
  for (const Case &c : cases) {
    DwgEntityAttribs a{};
    a.ColourMode = c.colour;
    a.LineTypeMode = c.lineType;
    a.LineWeightMode = c.weight;
    a.ImportedData = c.imported;
    a.LineTypeScale = c.scale;
    a.RGB = 0xABCDEF;
    a.LineWeight = 25;
    a.ReactorID = 7;
    BinaryWriter w;
    ASSERT_EQ(WriteDwgEntityAttribsToStream(&w.ws, u"Attribs", &a), 1);
    const Bytes bytes = w.Finish();
    ASSERT_EQ(bytes.size(), c.bytes) << int(c.flags);
    // The flags follow the 2-byte ID, hence index 2.
    EXPECT_EQ(bytes[2], c.flags);

    // Attributes alone carry no data version, so the reader is told it here; a whole drawing
    // brings its own.
    BinaryReader r(bytes, 180147);
    DwgEntityAttribs back{};
    DwgLoadedIDTable ids;
    ASSERT_EQ(ReadDwgEntityAttribsFromStream(&r.rs, u"Attribs", &back, &ids), 1);
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_EQ(back.ColourMode, c.colour);
    EXPECT_EQ(back.LineTypeMode, c.lineType);
    EXPECT_EQ(back.LineWeightMode, c.weight);
    // Only the presence of imported data is stored: 4 goes in and 1 comes back.
    EXPECT_EQ(back.ImportedData, c.imported ? 1 : 0);
    // An unstored scale must come back as 1, although back starts with 0 here; the reader has to
    // set it.
    EXPECT_EQ(back.LineTypeScale, c.readScale);
    EXPECT_EQ(back.ReactorID, 7);
    // With bit 0 set there is no colour in the data, and the field keeps the 0 it was initialised
    // with.
    EXPECT_EQ(back.RGB, (c.flags & 1) ? 0u : 0xABCDEFu);
  }
}

// Covers references in both directions between blocks, views and entities. Single fields are
// checked after the read, and the closing byte comparison covers the stored fields that are not
// looked at one by one, such as PaperMode.
TEST_F(DwgRecordTest, BlocksViewsAndEntitiesRoundTrip) {
  DwgEntityDrawing *d = Drawing(1);
  DwgEntityBlock *outer = Block(d, u"Outer");
  DwgEntityBlock *inner = Block(d, u"Inner");  // written after the block whose insert names it
  DwgEntityBlockInsert *insert = NewDwgBlockInsert(&outer->Entity);
  insert->Block = inner;
  insert->ScaleX = 2.0;
  NewDwgHatch(&outer->Entity);  // not stored
  DwgEntityCircle *circle = NewDwgCircle(&inner->Entity);
  circle->Center = {1e6, -2e6, 3};
  circle->Radius = 4.5;
  DwgEntityView *world = WorldViewPtr(d);
  world->PlotSettings.PaperMode = 3;
  world->PlotSettings.PageBorder = 9;
  CopyTosChar(SCHAR_TAG, &world->PlotSettings.Notes, u"Notes & more \u03A9");
  DwgEntityView *sheet = NewDwgView(d);
  sheet->ShownBlock = outer;
  DwgEntityText *text = NewDwgText(&world->Entity);
  CopyTosChar(SCHAR_TAG, &text->Text, u"Kerb");
  text->Height = 2.5;
  DwgEntityPLine *pline = NewDwgPLine(&world->Entity);
  pline->PLine.Add(0, 0, 0, 0.5, 0, 0, nullptr);
  pline->PLine.Add(10, 0, 0, 0, 0, 0, nullptr);
  DwgEntityLine *line = NewDwgLine(&world->Entity);
  line->EndPt = {5, 5, 0};
  line->Attribs.LineTypeScale = 3.0f;
  NewDwgArc(&world->Entity)->EndAngle = 1.5;
  NewDwgEllipse(&world->Entity)->MinorToMajorAxisRatio = 0.5;
  NewDwgPoint(&world->Entity)->Center = {7, 8, 9};

  const Bytes bytes = Write(d);
  int32_t status = 0;
  DwgEntityDrawing *back = Read(bytes, &status);
  ASSERT_EQ(status, 1);
  DwgEntityBlock *outerBack = At<DwgEntityBlock>(back->Blocks, 0);
  DwgEntityBlock *innerBack = At<DwgEntityBlock>(back->Blocks, 1);
  ASSERT_EQ(CountLListElements(&outerBack->Entities), 1) << "the hatch is not stored";
  auto *insertBack = At<DwgEntityBlockInsert>(outerBack->Entities, 0);
  EXPECT_EQ(insertBack->Block, innerBack) << "an insert before its block resolves";
  EXPECT_EQ(insertBack->ScaleX, 2.0);
  auto *circleBack = At<DwgEntityCircle>(innerBack->Entities, 0);
  EXPECT_EQ(circleBack->Center.x, 1e6);
  EXPECT_EQ(circleBack->Radius, 4.5);
  DwgEntityView *worldBack = At<DwgEntityView>(back->Views, 0);
  EXPECT_EQ(worldBack->PlotSettings.PageBorder, 9);
  EXPECT_EQ(Name(worldBack->PlotSettings.Notes), u"Notes & more \u03A9");
  // Text, polyline, line, arc, ellipse and point, in the order they were made; the indexes below
  // rely on that order.
  EXPECT_EQ(CountLListElements(&worldBack->Entities), 6);
  EXPECT_EQ(At<DwgEntityView>(back->Views, 1)->ShownBlock, outerBack);
  auto *textBack = At<DwgEntityText>(worldBack->Entities, 0);
  EXPECT_EQ(Name(textBack->Text), u"Kerb");
  // The text was given no font of its own, so this and the layer check below show that defaults
  // also resolve to the new drawing's records.
  EXPECT_EQ(textBack->Font, back->CurrentFont);
  EXPECT_EQ(At<DwgEntityPLine>(worldBack->Entities, 1)->PLine.Vertexes(), 2);
  EXPECT_EQ(At<DwgEntityLine>(worldBack->Entities, 2)->Attribs.LineTypeScale, 3.0f);
  EXPECT_EQ(At<DwgEntityLine>(worldBack->Entities, 2)->Attribs.Layer, back->Current.Layer);
  EXPECT_EQ(Write(back), bytes);
}

TEST_F(DwgRecordTest, RunModeTwoWritesTheVersionNegated) {
  block()->RunMode = 2;
  const Bytes bytes = Write(Drawing(1));
  // In two's complement -180147 is 0xFFFD404D, stored as 4D 40 FD FF. The read below must accept
  // the negative number as the same version.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), LE(uint32_t(-180147), 4));
  int32_t status = 0;
  Read(bytes, &status);
  EXPECT_EQ(status, 1);
}

// Both directions must answer -1 for any stream but the binary buffer: first a write to a buffer
// marked as JSON, then a read through a caller's own ReadLong.
TEST_F(DwgRecordTest, OnlyTheBinaryBufferHoldsTheRecord) {
  WriteStreamDetails json;
  InitWriteStreamToBuffer(&json, 1024, 0, nullptr);
  json.IsJson = 1;
  EXPECT_EQ(WriteEntityDrawingToStream(&json, u"DwgDrawing", Drawing(1)), -1);
  FreeWriteStreamToBuffer(&json);
  ReadStreamDetails host;
  // The status is good and ReadLong reports success, so the refusal cannot come from a failed
  // read.
  host.Status = 1;
  host.ReadLong = [](ReadStreamDetails *, const char16_t *, int32_t *) { return 1; };
  EXPECT_EQ(ReadEntityDrawingFromStream(&host, u"DwgDrawing", Drawing()), -1);
}

// ---- Older data and damage --------------------------------------------------------------------------

// A record of an older version written field by field as that version laid it out: the header, then a
// view (tag 814) holding one line entity whose attributes have bit 0 of "Flags" set, then the trailer.
Bytes LegacyRecord(int32_t version, int32_t dxfFormat, Bytes trailer = kTrailer, int32_t entityTag = 833) {
  // The binary stream stores no field names, so labels such as "Mode" or "Double" may stand for
  // several fields. Only the order and width of the values matter, and one value too many or too
  // few shifts all that follows.
  BinaryWriter w;
  WriteStreamDetails *s = &w.ws;
  WriteLongToStream(s, u"DataVersion", version);
  WriteLongToStream(s, u"FileDate", 0x5A84);
  WriteShortToStream(s, u"ColourMode", 2);
  WriteLongToStream(s, u"RGB", 0xFFFFFF);
  for (int i = 0; i < 3; ++i) WriteShortToStream(s, u"Mode", 2);
  WriteFloatToStream(s, u"LineTypeScale", 1.0f);
  WriteFloatToStream(s, u"LineTypeScaleFactor", 1.0f);
  // From 150050 the units are a single long; before that they take five longs, two strings and a
  // double.
  if (version >= 150050) {
    WriteLongToStream(s, u"DrawingUnits", 0);
  } else {  // the whole legacy unit definition
    for (int i = 0; i < 5; ++i) WriteLongToStream(s, u"Unit", 0);
    WriteStringToStream(s, u"Name", u"");
    WriteStringToStream(s, u"Abbreviation", u"");
    WriteDoubleToStream(s, u"UnitToDatabaseUnitFactor", 1.0);
  }
  WriteDoubleToStream(s, u"UnitsPerDrawingUnit", 1.0);
  for (int i = 0; i < 3; ++i) WriteLongToStream(s, u"Imported", 0);
  // Data below 701 hold 20 extra longs: this one before "PointSize" and 19 after the text fields.
  // They are filled with 77, not 0, so that a reader which fails to pass over them goes visibly
  // wrong.
  if (version < 701) WriteLongToStream(s, u"Legacy", 77);
  // The format under test is the fourth of these seven longs.
  for (int32_t v : {0, 0, 16, dxfFormat, 0, 0, 0}) WriteLongToStream(s, u"Long", v);
  WriteDoubleToStream(s, u"PointSize", 0.75);
  WriteLongToStream(s, u"PointSymbol", 35);
  WriteDoubleToStream(s, u"LastTextHeight", 1.0);
  WriteDoubleToStream(s, u"LastTextAngle", 0.0);
  if (version < 701)
    for (int i = 0; i < 19; ++i) WriteLongToStream(s, u"Legacy", 77);
  WriteLongToStream(s, u"structID", 814);
  WriteStringToStream(s, u"ViewName", u"Sheet");
  sPoint zero{};
  WritePointToStream(s, u"ViewCenter", &zero);
  for (int i = 0; i < 2; ++i) WriteDoubleToStream(s, u"Double", 1.0);
  for (int i = 0; i < 4; ++i) WriteLongToStream(s, u"Long", 0);
  WritePointToStream(s, u"SnapBase", &zero);
  for (int i = 0; i < 2; ++i) WriteDoubleToStream(s, u"Double", 1.0);
  WriteLongToStream(s, u"GridEnabled", 0);
  WritePointToStream(s, u"GridBase", &zero);
  for (int i = 0; i < 6; ++i) WriteDoubleToStream(s, u"Double", 1.0);
  WriteShortToStream(s, u"0", 0);
  WriteLongToStream(s, u"PlotMode", 0);
  WriteLongToStream(s, u"PaperMode", 1);
  if (version >= 675) WriteLongToStream(s, u"PageBorder", 5);
  for (int i = 0; i < 2; ++i) WriteLongToStream(s, u"Long", 0);
  for (int i = 0; i < 4; ++i) WriteDoubleToStream(s, u"Double", 0.0);
  for (int i = 0; i < 2; ++i) WriteLongToStream(s, u"Long", 0);
  for (int i = 0; i < 9; ++i) WriteStringToStream(s, u"Text", u"");
  // Only the tag changes with entityTag; the bytes after it remain those of a line, which makes
  // them damaged data for the kinds that expect a record of their own.
  WriteLongToStream(s, u"structID", entityTag);
  WriteShortToStream(s, u"LoadedID", 0);
  WriteCharToStream(s, u"Flags", 0x01);
  if (version < 675) {  // the three fields followed a set bit 0
    WriteLongToStream(s, u"RGB", 0x0000FF);
    WriteShortToStream(s, u"LoadedID", 0);
    WriteShortToStream(s, u"LineWeight", 13);
  }
  if (version >= 92300) WriteShortToStream(s, u"ReactorID", 4);
  WritePointToStream(s, u"StartPt", &zero);
  WritePointToStream(s, u"EndPt", &zero);
  WriteLongToStream(s, u"0", 0);
  Bytes bytes = w.Finish();
  // Appended after Finish, so a test can swap the trailer without touching the rest of the record.
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  return bytes;
}

TEST_F(DwgRecordTest, OlderDataReadByTheirRules) {
  struct Case {
    int32_t version;
    int32_t dxfStored, dxfRead;
    int32_t paperMode, pageBorder;
    uint32_t lineRGB;
    uint16_t reactor;
  };
  // Versions are picked on both sides of each limit. Paper mode is always written as 1, so 0x21 is
  // 1 with 0x20 added. A lineRGB of 0xFFFFFFFF is not a colour but means that the drawing's
  // current colour is expected.
  const Case cases[] = {
      {600, 5, 1, 0x21, 0, 0x0000FF, 0},       // "DXFFormat" repaired at exactly 600; fields after bit 0
      {600, 2, 2, 0x21, 0, 0x0000FF, 0},
      {674, 5, 5, 0x21, 0, 0x0000FF, 0},       // no "PageBorder" below 675
      {700, 5, 5, 0x21, 5, 0xFFFFFFFF, 0},     // the legacy longs are read; no attribute fields
      {701, 5, 5, 0x21, 5, 0xFFFFFFFF, 0},
      {88000, 0, 0, 0x21, 5, 0xFFFFFFFF, 0},   // 0x20 added to the paper mode below 88001
      {88001, 0, 0, 0x01, 5, 0xFFFFFFFF, 0},
      {92300, 0, 0, 0x01, 5, 0xFFFFFFFF, 4},   // "ReactorID" from 92300
  };
  for (const Case &c : cases) {
    int32_t status = 0;
    DwgEntityDrawing *d = Read(LegacyRecord(c.version, c.dxfStored), &status);
    ASSERT_EQ(status, 1) << c.version;
    EXPECT_EQ(d->DXFFormat, c.dxfRead) << c.version;
    // Lies behind the first legacy long, so it is right only if that long was passed over; finding
    // the view below shows the same for the other 19.
    EXPECT_EQ(d->PointSize, 0.75) << c.version;
    DwgEntityView *view = At<DwgEntityView>(d->Views, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->PlotSettings.PaperMode, c.paperMode) << c.version;
    EXPECT_EQ(view->PlotSettings.PageBorder, c.pageBorder) << c.version;
    auto *line = At<DwgEntityLine>(view->Entities, 0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Attribs.RGB, c.lineRGB == 0xFFFFFFFF ? d->Current.RGB : c.lineRGB) << c.version;
    EXPECT_EQ(line->Attribs.ReactorID, c.reactor) << c.version;
  }
}

TEST_F(DwgRecordTest, RefusedDataLeaveClearResults) {
  // Same shape and leading zero as kTrailer but other marks, so the marks alone cause the refusal.
  const Bytes otherTrailer = Concat({LE(0, 4), LE(43210, 4), LE(98765, 4), LE(12345, 4), LE(67890, 4)});
  struct Case {
    const char *what;
    Bytes bytes;
    int32_t status;
  };
  const Case cases[] = {
      {"the settings record's trailer", LegacyRecord(180147, 0, otherTrailer), -1},
      {"a junction entity", LegacyRecord(180147, 0, kTrailer, 904), -1},
      {"an airport stand entity whose record is damaged", LegacyRecord(180147, 0, kTrailer, 902), -1},
      {"a parking row entity whose record is damaged", LegacyRecord(180147, 0, kTrailer, 901), -1},
      {"a tag of no kind", LegacyRecord(180147, 0, kTrailer, 835), -1},
  };
  for (const Case &c : cases) {
    int32_t status = 0;
    Read(c.bytes, &status);
    EXPECT_EQ(status, c.status) << c.what;
  }

  // Newer data: text 10240 and -16, the drawing left as it was.
  DwgEntityDrawing *d = Drawing(1);
  const int32_t layers = CountLListElements(&d->Layers);
  // One above the version the writer stores, which is enough to be refused before anything in the
  // drawing is touched.
  BinaryReader r(LegacyRecord(180148, 0), 0);
  EXPECT_EQ(ReadEntityDrawingFromStream(&r.rs, u"DwgDrawing", d), -16);
  EXPECT_EQ(CountLListElements(&d->Layers), layers);
  ASSERT_EQ(DBHostText::Lines().size(), 1u);
  EXPECT_EQ(DBHostText::Lines()[0].substr(0, 62), u"This drawing file contains data produced in a newer version of");
}

// The stored pen of the new-layer cycle is read into its range 0..15: a new layer then takes a pen of the
// cycle, and no stored value overflows the next step.
TEST_F(DwgRecordTest, StoredNewLayerPenIsReadIntoItsCycle) {
  // The read limits the value first and the new layer then steps it: 14 gives 15, while 15 wraps
  // to 1 and not to 0. INT32_MAX becomes 15 before the step, so adding one cannot overflow.
  const struct {
    int32_t stored, read, next;
  } cases[] = {{INT32_MAX, 15, 1}, {INT32_MIN, 0, 1}, {-1, 0, 1}, {16, 15, 1}, {14, 14, 15}, {0, 0, 1}};
  for (const auto &c : cases) {
    DwgEntityDrawing *source = Drawing(1);
    source->NewLayerColourPen = c.stored;
    int32_t status = 0;
    DwgEntityDrawing *d = Read(Write(source), &status);
    ASSERT_EQ(status, 1) << c.stored;
    EXPECT_EQ(d->NewLayerColourPen, c.read) << c.stored;
    DwgLayer *layer = NewDwgLayer(d);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(d->NewLayerColourPen, c.next) << c.stored;
    EXPECT_EQ(layer->RGB, uint32_t(GetRGBFromVendrakPen(uint8_t(c.next)))) << c.stored;
  }
}

// Cuts the record at each length from 0 to one byte short of the whole; each cut must give -1, and
// the partly filled drawing must still drop.
TEST_F(DwgRecordTest, EveryPrefixOfARecordFailsCleanly) {
  DwgEntityDrawing *d = Drawing(1);
  DwgEntityBlock *b = Block(d, u"B");
  NewDwgCircle(&b->Entity)->Radius = 1;
  NewDwgBlockInsert(&WorldViewPtr(d)->Entity)->Block = b;
  DwgEntityText *t = NewDwgText(&WorldViewPtr(d)->Entity);
  CopyTosChar(SCHAR_TAG, &t->Text, u"x");
  const Bytes bytes = Write(d);
  for (size_t n = 0; n < bytes.size(); ++n) {
    int32_t status = 0;
    DwgEntityDrawing *back = Read(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(n)), &status, 7);
    EXPECT_EQ(status, -1) << n;
    DropDwgDrawing(&back);
    // DropDwgDrawing cleared only the local pointer. The list still holds its own copy, the last
    // one added, and TearDown would drop that drawing a second time.
    drawings_.pop_back();
  }
}

TEST_F(DwgRecordTest, EngineEntityWithoutItsRecordFailsTheWrite) {
  DwgEntityDrawing *d = Drawing(1);
  // The wrapper is given no MelbrinCadEntity, so there is no junction record to store and the
  // whole write must fail.
  NewDwgExternalEntity(&WorldViewPtr(d)->Entity, STRUCTID_DwgEntityOstraneJunction);
  Write(d, -1);
}

}  // namespace
