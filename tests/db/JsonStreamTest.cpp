// The JSON back-end of the stream layer: choosing the back-end, section names and the section walk, the
// unit system, the primitive values with their narrowing, repeated names, groups and elements, texts.
#include "tests/db/JsonFixture.h"
#include "tests/db/StreamFixture.h"

#include "clay/CLAY_SCHAR.h"
#include "platform/win/WinString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the JSON stream layer call by call and checks the document tree, the values read back and
// the stream's position. Begin calls move the current node into a group or element and the
// matching end calls move it back, even after a begin that failed, so the two must stay paired.
// Within a node, each name keeps its own place among its repeated occurrences. A failed read shows
// in Status, which some tests reset before going on. Binary readers appear beside the JSON ones to
// show what the same calls do there. Texts are copied before the stream's own string is dropped.
std::u16string ReadText(ReadStreamDetails *rs, const char16_t *name) {
  sChar *text = nullptr;
  ReadsCharFromStream(rs, name, &text);
  std::u16string result = sCharPtr(text);
  DropsChar(&text);
  return result;
}

// Expected documents are compared as trees, so spacing in the literals does not matter.
kpn::Dom Parsed(const char *text) { return kpn::Dom::FromJson(text); }

}  // namespace

// Several ids may share one section name, as 1503, 1507 and 1251 do, so a name does not lead back
// to a single id. An unknown id returns 0 and leaves an empty name.
TEST(JsonSections, NamesByStructId) {
  struct Case {
    int32_t id;
    const char16_t *name;
    int32_t result;
  } cases[] = {
      {1503, u"Standards", 1}, {1507, u"Standards", 1},         {1251, u"Standards", 1},
      {1100, u"ParkingRowDetails", 1}, {114, u"Users", 1},      {1811, u"JunctionLinageStandard", 1},
      {1256, u"BaySizes", 1},  {999, u"", 0},                   {0, u"", 0},
  };
  for (const Case &c : cases) {
    char16_t name[kStreamSectionNameChars];
    // The buffer is filled with a visible character so that both closing zeros must have been
    // written by the call.
    std::fill(std::begin(name), std::end(name), u'#');
    EXPECT_EQ(GetStreamSectionName(c.id, name, kStreamSectionNameChars), c.result) << c.id;
    EXPECT_EQ(std::u16string(name), c.name) << c.id;
    EXPECT_EQ(name[WStrLen(name) + 1], 0) << "two zero units end the name";
  }
  // Five units hold four letters and one zero, so a name cut to fit has no room for the second
  // zero.
  char16_t small[5];
  GetStreamSectionName(1503, small, 5);
  EXPECT_EQ(std::u16string(small), u"Stan");
}

// The iterator follows the order of the ids, skips 1506, which has no section here, and treats the
// lone AirportStand object as element 0. The end is reported as index -1, id 0 and an empty name.
TEST(JsonSections, IteratorYieldsEveryElementOfThePresentSections) {
  JsonReader r(R"({"Roundabout": [{"ID": 1}, {"ID": 2}], "AirportStand": {"ID": 3}})");
  const int32_t ids[] = {1500, 1506, 1420};
  StreamSectionIterator it(&r.rs, ids, 3);
  struct Step {
    int32_t index;
    int32_t structId;
    const char16_t *name;
    int32_t id;
  } expected[] = {
      {0, 1500, u"Roundabout", 1}, {1, 1500, u"Roundabout", 2}, {0, 1420, u"AirportStand", 3}, {-1, 0, u"", 0}};
  for (const Step &step : expected) {
    // The name and id start with junk so that the final step proves both are reset.
    char16_t name[kStreamSectionNameChars] = u"junk";
    int32_t structId = -5;
    const int32_t index = it.Next(&r.rs, name, kStreamSectionNameChars, &structId);
    EXPECT_EQ(index, step.index);
    EXPECT_EQ(structId, step.structId);
    EXPECT_EQ(std::u16string(name), step.name);
    if (index < 0) break;
    // Next only tells where the element is. The caller enters it, reads and leaves it again, which
    // puts the current node back at the root before the following step.
    EXPECT_EQ(BeginReadStreamElement(&r.rs, name, index), 1);
    int32_t id = 0;
    EXPECT_EQ(ReadLongFromStream(&r.rs, u"ID", &id), 1);
    EXPECT_EQ(id, step.id);
    EXPECT_EQ(EndReadStreamElement(&r.rs, name, index), 1);
    EXPECT_EQ(r.rs.JsonNode, &r.rs.JsonRoot);
  }

  int32_t count = -1;
  char16_t name[kStreamSectionNameChars];
  EXPECT_EQ(GetStreamSectionCount(&r.rs, 1500, &count, name, kStreamSectionNameChars), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(std::u16string(name), u"Roundabout");
  // The count and the iterator disagree on purpose here: a lone object counts 0 yet is still
  // visited once. Only the result -1 means that the section is absent, and then the count keeps
  // its old value.
  EXPECT_EQ(GetStreamSectionCount(&r.rs, 1420, &count, name, kStreamSectionNameChars), 1);
  EXPECT_EQ(count, 0) << "a section that is no array counts 0";
  count = 7;
  EXPECT_EQ(GetStreamSectionCount(&r.rs, 1506, &count, name, kStreamSectionNameChars), -1);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(GetStreamSectionCount(&r.rs, 0, &count, nullptr, 0), 1);

  // A binary stream has no named sections, so the first step already reports the end. A null name
  // buffer of size 0 is accepted.
  BinaryReader binary(Bytes{1, 2, 3}, kCurrentDataVersion);
  StreamSectionIterator none(&binary.rs, ids, 3);
  int32_t structId = 9;
  EXPECT_EQ(none.Next(&binary.rs, nullptr, 0, &structId), -1);
  EXPECT_EQ(structId, 0);
}

// The title has to match as a whole: a longer text that begins with it is refused. A title of 120
// characters fills the header without a closing zero and still matches, while one of 121 cannot.
TEST(JsonSelect, ByteOrderMarkOrTitle) {
  const std::string longTitle(120, 'T');
  const std::string longerTitle(121, 'T');
  struct Case {
    std::string data;
    const char *title;
    const char *legacy;
    int32_t status;
    uint8_t json;
  } cases[] = {
      {"\xEF\xBB\xBF" "KPN Library", "KPN Library", nullptr, 1, 1},  // the mark wins even before a title
      {"KPN Library", "KPN Library", "Old", 1, 0},
      {"Old", "KPN Library", "Old", 1, 0},
      {"KPN Library 2", "KPN Library", "Old", -1, 0},
      {"", "", nullptr, -1, 0},  // an empty title matches nothing, not even empty data
      {"", nullptr, nullptr, -1, 0},
      {longTitle, longTitle.c_str(), nullptr, 1, 0},  // compared within the 120 bytes
      {longTitle, longerTitle.c_str(), nullptr, -1, 0},
  };
  for (const Case &c : cases) {
    // The header is zeroed first, so data shorter than 120 bytes ends in zeros.
    uint8_t header[120] = {};
    std::copy_n(c.data.begin(), std::min<size_t>(c.data.size(), 120), header);
    ReadStreamDetails rs;
    rs.Status = 1;
    EXPECT_EQ(SelectReadStreamFormat(&rs, header, c.title, c.legacy), c.status) << c.data;
    EXPECT_EQ(rs.IsJson, c.json) << c.data;
    // The read function pointers are set for JSON only, and the one for identifiers stays null in
    // both formats.
    EXPECT_EQ(rs.ReadLong != nullptr, c.json == 1);
    EXPECT_EQ(rs.ReadCADObjectIdentifier, nullptr);
  }
  // An earlier error is passed through unchanged, and even a byte-order mark does not select JSON
  // then.
  ReadStreamDetails failed;
  failed.Status = -16;
  const uint8_t bom[120] = {0xEF, 0xBB, 0xBF};
  EXPECT_EQ(SelectReadStreamFormat(&failed, bom, "t", nullptr), -16);
  EXPECT_EQ(failed.IsJson, 0);
}

TEST(JsonUnitSystem, DataUnitsTextSelectsTheSystem) {
  {
    JsonWriter w(STREAMUNITS_ImperialMph);
    // The name passed in is not used; the text is stored under DataUnits.
    EXPECT_EQ(WriteDataUnitsToStream(&w.ws, u"ignored"), 1);
    EXPECT_EQ(w.ws.JsonRoot["DataUnits"].asString(), "Imperial: Feet,Mph,Degree");
  }
  struct Case {
    std::string text;
    uint32_t start;
    uint32_t result;
  } cases[] = {
      {"IMPERIAL: FEET,MPH,DEGREE", 1, 3},
      {"Metric: Meters,Mph,Degree", 1, 2},
      {"Metric: Meters,Km/h,Degree", 3, 1},
      {"mph and metric", 0, 2},
      {"Furlongs per fortnight", 2, 2},
      {std::string(300, ' ') + "metric km/h", 3, 1},  // matched at any length
  };
  // The words are found whatever their case, order or position: "mph and metric" gives system 2. A
  // text that names no known unit still succeeds and keeps the caller's system, which also becomes
  // the stream's.
  for (const Case &c : cases) {
    JsonReader r("{}");
    r.rs.JsonRoot["DataUnits"] = kpn::Dom(c.text);
    uint32_t system = c.start;
    EXPECT_EQ(ReadDataUnitsFromStream(&r.rs, u"x", &system), 1) << c.text;
    EXPECT_EQ(system, c.result) << c.text;
    EXPECT_EQ(r.rs.JsonUnitSystem, c.result) << c.text;
  }
  // A missing text fails and leaves the caller's system as it was. On a binary stream the call
  // succeeds without needing a single byte.
  JsonReader missing("{}");
  uint32_t system = 2;
  EXPECT_EQ(ReadDataUnitsFromStream(&missing.rs, u"x", &system), -1);
  EXPECT_EQ(system, 2u);
  BinaryReader binary(Bytes{}, kCurrentDataVersion);
  EXPECT_EQ(ReadDataUnitsFromStream(&binary.rs, u"x", &system), 1);
  EXPECT_EQ(system, 2u);
}

// The document holds the signed reading of the same bits: 200 becomes 200 - 256 = -56, and 40000
// becomes 40000 - 65536 = -25536. Narrowing on the way back restores the unsigned values.
TEST(JsonValues, CharsAndShortsAreSignedAndNarrowedBack) {
  JsonWriter w;
  WriteCharToStream(&w.ws, u"C", 200);
  WriteShortToStream(&w.ws, u"S", 40000);
  WriteFloatToStream(&w.ws, u"F", 0.5f);
  const kpn::Dom &doc = w.ws.JsonRoot;
  EXPECT_TRUE(doc["C"].isInt());
  EXPECT_EQ(doc["C"].asInt(), -56);
  EXPECT_EQ(doc["S"].asInt(), -25536);
  EXPECT_TRUE(doc["F"].isDouble());

  JsonReader r(w.Text());
  uint8_t c = 0;
  uint16_t s = 0;
  float f = 0;
  EXPECT_EQ(ReadCharFromStream(&r.rs, u"C", &c), 1);
  EXPECT_EQ(ReadShortFromStream(&r.rs, u"S", &s), 1);
  EXPECT_EQ(ReadFloatFromStream(&r.rs, u"F", &f), 1);
  EXPECT_EQ(c, 200);
  EXPECT_EQ(s, 40000);
  EXPECT_EQ(f, 0.5f);

  // A number of either kind serves any numeric read, as a member or as an array element.
  JsonReader n(R"({"L": 2.9, "N": -2.9, "D": 3, "E": [4, 5.5]})");
  int32_t l = 0, m = 0;
  double d = 0, e0 = 0, e1 = 0;
  // Reading a fraction as a long drops it towards zero, so 2.9 gives 2 and -2.9 gives -2, unlike
  // the rounding of angles.
  ReadLongFromStream(&n.rs, u"L", &l);
  ReadLongFromStream(&n.rs, u"N", &m);
  ReadDoubleFromStream(&n.rs, u"D", &d);
  // Once an element is entered the number is the current node, and the field read takes it
  // directly.
  BeginReadStreamElement(&n.rs, u"E", 0);
  ReadDoubleFromStream(&n.rs, u"E", &e0);
  EndReadStreamElement(&n.rs, u"E", 0);
  BeginReadStreamElement(&n.rs, u"E", 1);
  ReadDoubleFromStream(&n.rs, u"E", &e1);
  EndReadStreamElement(&n.rs, u"E", 1);
  EXPECT_EQ(n.rs.Status, 1);
  EXPECT_EQ(l, 2);
  EXPECT_EQ(m, -2);
  EXPECT_EQ(d, 3.0);
  EXPECT_EQ(e0, 4.0);
  EXPECT_EQ(e1, 5.5);
}

TEST(JsonValues, ARepeatedNameKeepsEveryOccurrence) {
  {
    JsonWriter w;
    WriteLongToStream(&w.ws, u"A", 7);
    // The second write turns the single 7 into an array. Equal values are kept twice, because the
    // reader counts occurrences.
    WriteLongToStream(&w.ws, u"A", 7);
    EXPECT_EQ(w.ws.JsonRoot, Parsed(R"({"A": [7, 7]})"));
    JsonReader r(w.Text());
    int32_t v[3] = {0, 0, 99};
    EXPECT_EQ(ReadLongFromStream(&r.rs, u"A", &v[0]), 1);
    EXPECT_EQ(ReadLongFromStream(&r.rs, u"A", &v[1]), 1);
    EXPECT_EQ(v[0], 7);
    EXPECT_EQ(v[1], 7);
    EXPECT_EQ(ReadLongFromStream(&r.rs, u"A", &v[2]), -1) << "a read past the last occurrence";
    EXPECT_EQ(v[2], 99);
  }
  {
    JsonWriter w;
    // With false the array call announces plain values, so the two writes fill one array instead
    // of nesting another inside it.
    BeginWriteStreamArray(&w.ws, u"A", false);
    WriteLongToStream(&w.ws, u"A", 7);
    WriteLongToStream(&w.ws, u"A", 7);
    EXPECT_EQ(w.ws.JsonRoot, Parsed(R"({"A": [7, 7]})")) << "one array of values";
  }
  {
    // A single value is read once; so is a group.
    JsonReader r(R"({"A": 5, "G": {"x": 1}})");
    int32_t a = 0;
    EXPECT_EQ(ReadLongFromStream(&r.rs, u"A", &a), 1);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(ReadLongFromStream(&r.rs, u"A", &a), -1);
    // The read past the end left its error behind; the status is put back so that the group calls
    // are judged on their own.
    r.rs.Status = 1;
    EXPECT_EQ(BeginReadStreamGroup(&r.rs, u"G"), 1);
    EndReadStreamGroup(&r.rs, u"G");
    // A group already used up fails, whereas one that was never there is entered as null and
    // returns 1, as the next test shows. The end call is due in both cases.
    EXPECT_EQ(BeginReadStreamGroup(&r.rs, u"G"), -1);
    EndReadStreamGroup(&r.rs, u"G");
    EXPECT_EQ(r.rs.JsonNode, &r.rs.JsonRoot);
  }
  {
    // Groups, arrays of values and texts repeat in write order, mixed with other names.
    JsonWriter w;
    for (int32_t i = 1; i <= 3; ++i) {
      BeginWriteStreamGroup(&w.ws, u"G");
      WriteLongToStream(&w.ws, u"x", i);
      WriteStringToStream(&w.ws, u"t", i == 2 ? u"two" : u"");
      EndWriteStreamGroup(&w.ws, u"G");
      // A repeated list is kept as an array of its own, giving [[1, 11, 0], [2, 12, 0], ...], so
      // the end of one occurrence cannot run into the next.
      const int32_t list[] = {i, i + 10, 0};
      WriteLongListToStream(&w.ws, u"L", list, 0, 10);
      WriteStringToStream(&w.ws, u"T", i == 1 ? u"one" : u"more");
    }
    EXPECT_EQ(w.ws.JsonRoot,
              Parsed(R"({"G": [{"x": 1, "t": ""}, {"x": 2, "t": "two"}, {"x": 3, "t": ""}],
                        "L": [[1, 11, 0], [2, 12, 0], [3, 13, 0]], "T": ["one", "more", "more"]})"));
    JsonReader r(w.Text());
    for (int32_t i = 1; i <= 3; ++i) {
      int32_t x = 0;
      int32_t list[4] = {};
      EXPECT_EQ(BeginReadStreamGroup(&r.rs, u"G"), 1);
      // The places of "x" and "t" belong to the group just entered, so they start afresh in each
      // one, while "L" and "T" advance at the root.
      ReadLongFromStream(&r.rs, u"x", &x);
      EXPECT_EQ(ReadText(&r.rs, u"t"), i == 2 ? u"two" : u"");
      EndReadStreamGroup(&r.rs, u"G");
      ReadLongListFromStream(&r.rs, u"L", list, 4);
      EXPECT_EQ(ReadText(&r.rs, u"T"), i == 1 ? u"one" : u"more");
      EXPECT_EQ(r.rs.Status, 1);
      EXPECT_EQ(x, i);
      EXPECT_EQ(list[0], i);
      EXPECT_EQ(list[1], i + 10);
      EXPECT_EQ(list[2], 0);
    }
    EXPECT_EQ(BeginReadStreamGroup(&r.rs, u"G"), -1) << "no fourth group";
    int32_t x = 0;
    EXPECT_EQ(ReadLongFromStream(&r.rs, u"x", &x), -1) << "nothing is read from the parent instead";
    EXPECT_EQ(EndReadStreamGroup(&r.rs, u"G"), 1);
    EXPECT_EQ(r.rs.JsonNode, &r.rs.JsonRoot);
  }
}

TEST(JsonValues, ElementsAndUnbalancedCalls) {
  JsonReader r(R"({"L": [1, 2], "After": 5})");
  EXPECT_EQ(BeginReadStreamElement(&r.rs, u"L", 2), -1);
  EXPECT_EQ(r.rs.Status, 1) << "the element call leaves the status alone";
  EXPECT_EQ(EndReadStreamElement(&r.rs, u"L", 2), 1);
  EXPECT_EQ(r.rs.JsonNode, &r.rs.JsonRoot) << "the end call returns to the node the element was sought in";
  EXPECT_EQ(BeginReadStreamElement(&r.rs, u"Missing", 0), -1);
  EndReadStreamElement(&r.rs, u"Missing", 0);
  // Neither failed element call used up or moved anything, so the next member is still found.
  int32_t after = 0;
  EXPECT_EQ(ReadLongFromStream(&r.rs, u"After", &after), 1);
  EXPECT_EQ(after, 5);

  // A missing group is entered as null: its fields fail.
  EXPECT_EQ(BeginReadStreamGroup(&r.rs, u"Absent"), 1);
  int32_t v = 0;
  EXPECT_EQ(ReadLongFromStream(&r.rs, u"x", &v), -1);

  JsonReader up(R"({"A": 1})");
  // The surplus end call itself reports success; the damage shows only in the calls after it,
  // which find no current node and fail.
  EXPECT_EQ(EndReadStreamGroup(&up.rs, u"G"), 1);
  EXPECT_EQ(up.rs.JsonNode, nullptr) << "one end too many leaves no current node";
  EXPECT_EQ(EndReadStreamGroup(&up.rs, u"G"), -1);
  EXPECT_EQ(ReadLongFromStream(&up.rs, u"A", &v), -1);

  // The group and array calls do nothing on a binary stream.
  BinaryReader binary(Bytes{}, kCurrentDataVersion);
  EXPECT_EQ(BeginReadStreamGroup(&binary.rs, u"G"), 1);
  EXPECT_EQ(BeginReadStreamElement(&binary.rs, u"G", 5), 1);
  // No frame was pushed, so on a binary stream these begin calls leave nothing to undo.
  EXPECT_EQ(binary.rs.JsonFrames.size(), 0u);
}

TEST(JsonValues, NestedGroupsAndElementArrays) {
  JsonWriter w;
  BeginWriteStreamGroup(&w.ws, u"Outer");
  for (int32_t i = 0; i < 2; ++i) {
    // With true each pass adds one object to the same "Items" array and enters it, so the group
    // written next lands in an element of its own.
    BeginWriteStreamArray(&w.ws, u"Items", true);
    BeginWriteStreamGroup(&w.ws, u"Item");
    WriteLongToStream(&w.ws, u"n", i);
    EndWriteStreamGroup(&w.ws, u"Item");
    EndWriteStreamArray(&w.ws, u"Items", true);
  }
  EndWriteStreamGroup(&w.ws, u"Outer");
  // Written after the outer group has ended, so it shows that the current node is back at the
  // root.
  WriteLongToStream(&w.ws, u"Tail", 9);
  EXPECT_EQ(w.ws.Status, 1);
  EXPECT_EQ(w.ws.JsonRoot, Parsed(R"({"Outer": {"Items": [{"Item": {"n": 0}}, {"Item": {"n": 1}}]}, "Tail": 9})"));

  JsonReader r(w.Text());
  BeginReadStreamGroup(&r.rs, u"Outer");
  for (int32_t i = 0; i < 2; ++i) {
    int32_t n = -1;
    EXPECT_EQ(BeginReadStreamElement(&r.rs, u"Items", i), 1);
    BeginReadStreamGroup(&r.rs, u"Item");
    ReadLongFromStream(&r.rs, u"n", &n);
    EndReadStreamGroup(&r.rs, u"Item");
    EndReadStreamElement(&r.rs, u"Items", i);
    EXPECT_EQ(n, i);
  }
  EndReadStreamGroup(&r.rs, u"Outer");
  int32_t tail = 0;
  EXPECT_EQ(ReadLongFromStream(&r.rs, u"Tail", &tail), 1);
  EXPECT_EQ(tail, 9);
}

// Covers conversion between UTF-16 and UTF-8 in values, keys and short buffers. Broken input is
// replaced character by character and never fails the stream.
TEST(JsonTexts, Utf8OfAnyLength) {
  std::u16string longText;
  for (int i = 0; i < 5000; ++i) longText += char16_t(u'a' + i % 26);
  longText += u"\u00E9\u03A9\U0001F600";
  JsonWriter w;
  WriteStringToStream(&w.ws, u"Long", longText.c_str());
  // The literal is split because the hex escape would otherwise take the following b as another
  // digit.
  WriteStringToStream(&w.ws, u"Broken", u"a\xD800" u"b");  // a lone surrogate
  WriteStringToStream(&w.ws, u"Key\u00C4", u"x");
  WriteStringToStream(&w.ws, u"Degrees", u"45\xFFB0");
  WriteStringToStream(&w.ws, u"Short", u"abc\U0001F600");
  // The non-ASCII letter in the key became a question mark. The reader finds the member by its
  // original name all the same, so it must convert the name likewise.
  EXPECT_TRUE(w.ws.JsonRoot.has("Key?")) << "keys are ASCII";

  JsonReader r(w.Text());
  // The broken bytes are put straight into the tree, which tests the conversion on reading alone.
  r.rs.JsonRoot["Invalid"] = kpn::Dom("A\xFF" "B\xC3");
  EXPECT_EQ(ReadText(&r.rs, u"Long"), longText);
  EXPECT_EQ(ReadText(&r.rs, u"Broken"), u"a\uFFFDb");
  EXPECT_EQ(ReadText(&r.rs, u"Key\u00C4"), u"x");
  EXPECT_EQ(ReadText(&r.rs, u"Degrees"), u"45%%d");
  EXPECT_EQ(ReadText(&r.rs, u"Invalid"), u"A\uFFFDB\uFFFD");
  // The text needs five units and a closing zero. Four units would end inside the surrogate pair,
  // so only the three letters are kept.
  char16_t small[5];
  EXPECT_EQ(ReadStringFromStream(&r.rs, u"Short", small, 5), 1);
  EXPECT_EQ(std::u16string(small), u"abc") << "cut to the buffer, never inside a surrogate pair";
  EXPECT_EQ(r.rs.Status, 1);
  // This read comes last because it leaves the status at -1.
  EXPECT_EQ(ReadText(&r.rs, u"Nothing"), u"");
  EXPECT_EQ(r.rs.Status, -1);

  char narrow[6];
  // Two letters and one accented character take 4 bytes; the second accented one would need 6 and
  // leave no room for the zero. The result counts the bytes without that zero.
  EXPECT_EQ(WideToUtf8(u"ab\u00E9\u00E9", narrow, 6), 4u) << "cut between characters";
  EXPECT_EQ(std::string(narrow), "ab\xC3\xA9");
  char16_t wide[8];
  EXPECT_EQ(Utf8ToWide("x\xF0\x9F\x98\x80y", wide, 8), 4u);
  EXPECT_EQ(std::u16string(wide), u"x\U0001F600y");
}
