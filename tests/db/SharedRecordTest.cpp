// The shared sub-records of the stream layer: the drawing attribute and the report flags block, the three
// row identity forms with the legacy fields of old
// data, the user row and its scrambled password, the load record, thrust-setting names, the controlling-
// object reference and the object attribute. Field sequences are checked through a recording back-end
// that logs each field's type and name as the reader asks for it.
#include "tests/clay/BlockFixture.h"
#include "tests/db/JsonFixture.h"
#include "tests/db/StreamFixture.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_OBJATTRIB.h"
#include "db/DB_RECORDS.h"
#include "drv/DRV_PATH.h"
#include "platform/win/WinString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace {

// Narrows each unit to a char, which is enough for the plain ASCII field names of the stream
// layer. A null name gives an empty string.
std::string Ascii(const char16_t *name) {
  std::string s;
  for (const char16_t *p = name; p && *p; ++p) s += char(*p);
  return s;
}

// A back-end that records "<type> <name>" for every field and serves longs and texts from queues
// (0 and "" when they run dry). Types: L long, S short, D double, F float, T text, C char.
struct Recorder {
  std::vector<std::string> fields;
  // One queue feeds Long, Short and Double alike, so a test has to list its numbers in the order
  // the reader asks for them, whatever their types.
  std::deque<int32_t> longs;
  std::deque<std::u16string> texts;
  std::vector<std::u16string> writtenTexts;

  // The stream's context pointer leads back to the recorder. RecordingReader and RecordingWriter
  // set it; on any other stream the cast would be wrong.
  static Recorder *Of(ReadStreamDetails *s) { return static_cast<Recorder *>(s->HostFilerContext); }
  static Recorder *Of(WriteStreamDetails *s) { return static_cast<Recorder *>(s->HostFilerContext); }
  int32_t NextLong() {
    if (longs.empty()) return 0;
    int32_t v = longs.front();
    longs.pop_front();
    return v;
  }

  static int32_t Long(ReadStreamDetails *s, const char16_t *n, int32_t *t) {
    Of(s)->fields.push_back("L " + Ascii(n));
    *t = Of(s)->NextLong();
    return 1;
  }
  // Keeps only the low 16 bits of the queued number.
  static int32_t Short(ReadStreamDetails *s, const char16_t *n, uint16_t *t) {
    Of(s)->fields.push_back("S " + Ascii(n));
    *t = uint16_t(Of(s)->NextLong());
    return 1;
  }
  static int32_t Double(ReadStreamDetails *s, const char16_t *n, double *t) {
    Of(s)->fields.push_back("D " + Ascii(n));
    *t = Of(s)->NextLong();
    return 1;
  }
  // An empty queue serves an empty text instead of failing, so a reader can be run through all its
  // fields with few texts given. The copy is bounded by the capacity the reader passes in.
  static int32_t Text(ReadStreamDetails *s, const char16_t *n, char16_t *buffer, int32_t capacity) {
    Recorder *r = Of(s);
    r->fields.push_back("T " + Ascii(n));
    std::u16string text;
    if (!r->texts.empty()) {
      text = r->texts.front();
      r->texts.pop_front();
    }
    WStrCpy(buffer, size_t(capacity), text.c_str());
    return 1;
  }
  // The write callbacks log type and name and drop the value. Only WText keeps what was written.
  static int32_t WLong(WriteStreamDetails *s, const char16_t *n, int32_t) {
    Of(s)->fields.push_back("L " + Ascii(n));
    return 1;
  }
  static int32_t WShort(WriteStreamDetails *s, const char16_t *n, uint16_t) {
    Of(s)->fields.push_back("S " + Ascii(n));
    return 1;
  }
  static int32_t WDouble(WriteStreamDetails *s, const char16_t *n, double) {
    Of(s)->fields.push_back("D " + Ascii(n));
    return 1;
  }
  static int32_t WText(WriteStreamDetails *s, const char16_t *n, const char16_t *text) {
    Of(s)->fields.push_back("T " + Ascii(n));
    // Builds a string from the pointer, so a writer must pass an empty text, never null.
    Of(s)->writtenTexts.push_back(text);
    return 1;
  }
};

// Ties a read stream of a chosen data version to a log of its own. The stream stores the address
// of the log member, so an instance must not be copied or moved: the copy would go on recording
// into the first one.
struct RecordingReader {
  explicit RecordingReader(int32_t version) {
    rs.Status = 1;
    rs.DataVersion = version;
    rs.HostFilerContext = &log;
    rs.ReadLong = Recorder::Long;
    rs.ReadShort = Recorder::Short;
    rs.ReadDouble = Recorder::Double;
    rs.ReadString = Recorder::Text;
  }
  Recorder log;
  ReadStreamDetails rs;
};

struct RecordingWriter {
  RecordingWriter() {
    // Status 1 is the good state that the tests also check for after reading.
    ws.Status = 1;
    ws.HostFilerContext = &log;
    ws.WriteLong = Recorder::WLong;
    ws.WriteShort = Recorder::WShort;
    ws.WriteDouble = Recorder::WDouble;
    ws.WriteString = Recorder::WText;
  }
  Recorder log;
  WriteStreamDetails ws;
};

using Fields = std::vector<std::string>;

// Puts field lists together, so that a version's expected sequence can be built from the blocks it
// shares with others.
Fields Join(std::initializer_list<Fields> parts) {
  Fields all;
  for (const Fields &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const Fields kStamp = {"L UserID", "L DateStamp", "L TimeStamp"};
const Fields kTaxonomy = {"L CategoryID", "L ClassificationID", "L TypeID", "L Status"};
// Rows older than version 302 carry five more longs after the ID. Four are asked for under the
// name of the block itself, which is G in the test that uses this list; a block with another name
// needs its own list.
const Fields kLegacy = {"L G", "L G", "L G", "L PreviousID", "L G"};

// Frees the eight texts a row head can own. A text field added to the head has to be added here
// too, or the tests would leak it.
void DropRowTexts(ComponentHeader *row) {
  for (sChar **text : {&row->Name, &row->Description, &row->Source, &row->Notes, &row->PictureFilename,
                       &row->PlanPictureFilename, &row->ElevationPictureFilename, &row->WebSite}) {
    DropsChar(text);
  }
}

// Gives a string by value, so the checks compare characters and not pointers.
std::u16string Text(const sChar *s) { return sCharPtr(s); }

}  // namespace

// Each case sits at a step in the format: the legacy longs end before 304, three texts are there
// by 80299, picture and web site by 85101, and the plan and elevation pictures come with 85102.
// The order matters as much as the names, since binary data has no names to go by.
TEST(SharedRecords, GeneralBlockByDataVersion) {
  const Fields texts = {"T Source", "T Description", "T Notes"};
  struct Case {
    int32_t version;
    Fields fields;
  } cases[] = {
      {301, Join({{"L ID"}, kLegacy, kStamp, {"T Name"}, kTaxonomy})},
      {304, Join({{"L ID"}, kStamp, {"T Name"}, kTaxonomy})},
      {80299, Join({{"L ID"}, kStamp, {"T Name"}, texts, kTaxonomy})},
      {85101, Join({{"L ID"}, kStamp, {"T Name"}, texts, kTaxonomy, {"T PictureFilename", "T WebSite"}})},
      {85102, Join({{"L ID"}, kStamp, {"T Name"}, texts, kTaxonomy,
                    {"T PictureFilename", "T PlanPictureFilename", "T ElevationPictureFilename", "T WebSite"}})},
  };
  for (const Case &c : cases) {
    RecordingReader r(c.version);
    // In version 301 the values after the ID fill the legacy longs, so 44 becomes PreviousID and
    // 0x12345 is cut to 0x2345. In later versions the same 1, 2 and 3 go to the stamp fields
    // instead.
    r.log.longs = {5, 1, 2, 3, 44, 0x12345};
    ComponentHeader row{};
    EXPECT_EQ(ReadGeneralDetailsFromStream(&r.rs, u"G", &row), 1);
    EXPECT_EQ(r.log.fields, c.fields) << c.version;
    EXPECT_EQ(row.ID, 5);
    if (c.version < 302) {
      EXPECT_EQ(row.PreviousID, 44);
      EXPECT_EQ(row.UseCounter, 0x2345) << "the low 16 bits of the fourth legacy long";
    }
    DropRowTexts(&row);
  }
}

TEST(SharedRecords, GeneralBlockLineBreaksAndRoundTrip) {
  // The last version with the old rule and the first without it.
  for (int32_t version : {180137, 180138}) {
    RecordingReader r(version);
    // Served in reading order: Name, Source, Description, Notes.
    r.log.texts = {u"Name", u"Src", u"one   two", u"three    four   "};
    ComponentHeader row{};
    ReadGeneralDetailsFromStream(&r.rs, u"General", &row);
    // In older data a run of three or more spaces stands for a line break. Three and four spaces
    // both give a single CR LF, also at the end of the text, as the Notes show.
    const bool old = version < 180138;
    EXPECT_EQ(Text(row.Description), old ? u"one\r\ntwo" : u"one   two");
    EXPECT_EQ(Text(row.Notes), old ? u"three\r\nfour\r\n" : u"three    four   ");
    EXPECT_EQ(Text(row.Source), u"Src");
    DropRowTexts(&row);
  }

  ComponentHeader row{};
  row.ID = 1001;
  row.UserID = 2;
  row.DateStamp = 20180102;
  row.TimeStamp = 7500001;
  row.CategoryID = -3;
  row.Status = 4;
  CopyTosChar(SCHAR_TAG, &row.Name, u"Bus \u00E9");
  CopyTosChar(SCHAR_TAG, &row.Notes, u"n");
  CopyTosChar(SCHAR_TAG, &row.ElevationPictureFilename, u"e.png");
  JsonWriter w;
  // Writes the same row as a full block and as an identity block, so one document checks both
  // forms.
  WriteGeneralDetailsToStream(&w.ws, u"General", &row);
  WriteRowIdentityToStream(&w.ws, u"Identity", &row);
  EXPECT_EQ(w.ws.JsonRoot["General"]["ElevationPictureFilename"].asString(), "e.png");
  JsonReader r(w.Text());
  ComponentHeader back{}, identity{};
  EXPECT_EQ(ReadGeneralDetailsFromStream(&r.rs, u"General", &back), 1);
  // Passes no targets for name and description, which current data does not hold in this block
  // anyway.
  EXPECT_EQ(ReadRowIdentityFromStream(&r.rs, u"Identity", &identity, nullptr, nullptr, 0), 1);
  EXPECT_EQ(back.ID, 1001);
  EXPECT_EQ(back.TimeStamp, 7500001);
  EXPECT_EQ(back.CategoryID, -3);
  EXPECT_EQ(Text(back.Name), u"Bus \u00E9");
  EXPECT_EQ(Text(back.ElevationPictureFilename), u"e.png");
  EXPECT_EQ(identity.Status, 4);
  EXPECT_EQ(identity.DateStamp, 20180102);
  DropRowTexts(&row);
  DropRowTexts(&back);
}

// Covers the two shorter forms of the row head. The identity form has taxonomy and, in older
// versions, texts; the stamp form ends after the time stamp.
TEST(SharedRecords, ShortIdentityAndStampBlocks) {
  struct Case {
    int32_t version;
    bool targets;
    Fields fields;
  } cases[] = {
      {301, true, Join({{"L ID"}, {"L I", "L I", "L I", "L PreviousID", "L I"}, kStamp, {"T Name"}, kTaxonomy})},
      {304, false, Join({{"L ID"}, kStamp, {"T I"}, kTaxonomy})},
      {305, true, Join({{"L ID"}, kStamp, {"T Name", "T I", "T Description", "T I"}, kTaxonomy})},
      {503, false, Join({{"L ID"}, kStamp, {"T I", "T I", "T I", "T I"}, kTaxonomy})},
      {504, true, Join({{"L ID"}, kStamp, kTaxonomy})},
  };
  for (const Case &c : cases) {
    RecordingReader r(c.version);
    // The second and fourth text have no target in any version, so neither may turn up in name or
    // description.
    r.log.texts = {u"name", u"dropped", u"a long description", u"dropped"};
    ComponentHeader row{};
    sChar *name = nullptr;
    // Room for seven units and the terminator, which cuts the description after the second space.
    char16_t description[8] = u"x";
    EXPECT_EQ(ReadRowIdentityFromStream(&r.rs, u"I", &row, c.targets ? &name : nullptr,
                                        c.targets ? description : nullptr, 8),
              1);
    EXPECT_EQ(r.log.fields, c.fields) << c.version;
    if (c.targets && c.version < 504) {
      EXPECT_EQ(Text(name), u"name");
    }
    if (c.targets && c.version == 305) {
      EXPECT_EQ(std::u16string(description), u"a long ") << "cut to the buffer";
    }
    DropsChar(&name);
  }
  // The stamp form changes at the same version as the full one: 301 still has the five legacy
  // longs and 302 does not.
  for (int32_t version : {301, 302}) {
    RecordingReader r(version);
    ComponentHeader row{};
    EXPECT_EQ(ReadRowStampFromStream(&r.rs, u"S", &row), 1);
    EXPECT_EQ(r.log.fields, version < 302 ? Join({{"L ID"}, {"L S", "L S", "L S", "L PreviousID", "L S"}, kStamp})
                                          : Join({{"L ID"}, kStamp}));
  }
  ComponentHeader row{};
  row.ID = 7;
  row.TimeStamp = 9;
  BinaryWriter w;
  WriteRowStampToStream(&w.ws, u"S", &row);
  const Bytes bytes = w.Finish();
  // Four longs of four bytes: ID, user, date and time. A larger size would mean that taxonomy or
  // texts had slipped into the stamp form.
  EXPECT_EQ(bytes.size(), 16u);
  BinaryReader r(bytes, kCurrentDataVersion);
  ComponentHeader back{};
  EXPECT_EQ(ReadRowStampFromStream(&r.rs, u"S", &back), 1);
  EXPECT_EQ(back.ID, 7);
  EXPECT_EQ(back.TimeStamp, 9);
}

// Running the same function twice must give the text back, which is why the stream code needs no
// separate call to undo it.
TEST(SharedRecords, ScramblingIsItsOwnInverseInTheLowBits) {
  // The samples include an empty text, a surrogate pair and a text of 19 units, longer than the 16
  // steps after which the key repeats.
  for (const char16_t *password : {u"secret", u"Pass&word!", u"", u"\u00E9t\u00E9\U0001F600", u"0123456789abcdefXYZ"}) {
    sChar *text = nullptr;
    CopyTosChar(SCHAR_TAG, &text, password);
    EXPECT_EQ(ScramblesCharText(text), 1);
    const std::u16string scrambled = Text(text);
    const std::u16string plain = password;
    ASSERT_EQ(scrambled.size(), plain.size());
    if (!plain.empty()) {
      EXPECT_NE(scrambled, plain);
    }
    // Only the low four bits of a unit may change; the upper twelve stay as they are.
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(scrambled[i] & ~0xF, plain[i] & ~0xF) << i;
    ScramblesCharText(text);
    EXPECT_EQ(Text(text), plain);
    DropsChar(&text);
  }
  // The stored format's key: 11, then steps of 7 modulo 16.
  sChar *zeros = nullptr;
  // Five equal units make the key visible: 11, 2, 9, 0 and 7 combined by exclusive or with 0x30
  // give 0x3B, 0x32, 0x39, 0x30 and 0x37. The fourth unit stays unchanged because its key is 0.
  CopyTosChar(SCHAR_TAG, &zeros, u"\x30\x30\x30\x30\x30");
  ScramblesCharText(zeros);
  EXPECT_EQ(Text(zeros), u"\x3B\x32\x39\x30\x37");
  DropsChar(&zeros);
  // A user without a password is accepted and reported as success.
  EXPECT_EQ(ScramblesCharText(nullptr), 1);
}

// A scrambled password passes every stored form: the binary text form (which cannot keep a unit above
// 0xFF whose low byte is 0x26) and JSON (U+FFB0 reads back as "%%d" in both). U+042D at the first place
// used to scramble to U+0426, and U+FFBB to U+FFB0.
TEST(SharedRecords, ScrambledPasswordsPassEveryStoredForm) {
  // The samples aim at the units named above. For example 0x042D with the first key, 11, would
  // give 0x0426, whose low byte is 0x26. One sample holds such units from the start, to show what
  // each form does with them.
  const char16_t *passwords[] = {u"\u042D\u043E\u0442", u"\uFFBB", u"a\u042D\u0422\u0429b", u"\u0426\u0426x",
                                 u"\u1234\u0626\u1226\uFFB4\uFFBC"};
  for (const char16_t *password : passwords) {
    User user{};
    CopyTosChar(SCHAR_TAG, &user.Password, password);
    BinaryWriter w;
    WriteUserToStream(&w.ws, u"User", &user);
    BinaryReader r(w.Finish(), kCurrentDataVersion);
    User back{};
    // Binary data has no names, so the reads must follow the writer's order exactly, beginning
    // with the ObjectType tag.
    int32_t tag = 0;
    ReadLongFromStream(&r.rs, u"ObjectType", &tag);
    ReadGeneralDetailsFromStream(&r.rs, u"General", &back.General);
    ReadsCharFromStream(&r.rs, u"Password", &back.Password);
    ReadLongFromStream(&r.rs, u"AccessLevel", &back.AccessLevel);
    ASSERT_EQ(r.rs.Status, 1);
    ScramblesCharText(back.Password);
    // A unit lost by the binary text rule itself (U+0426 and its kind) is lost in any text; the
    // others come back.
    std::u16string expected = password;
    std::u16string got = Text(back.Password);
    // Even a unit that the binary form cannot keep must leave something in its place, or the
    // comparison by index below would run out of step.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
      if (expected[i] <= 0xFF || (expected[i] & 0xFF) != 0x26) {
        EXPECT_EQ(got[i], expected[i]) << i;
      }

    JsonWriter json;
    WriteUserToStream(&json.ws, u"User", &user);
    JsonReader j(json.Text());
    // No ObjectType is read here, because the JSON form does not write one.
    User fromJson{};
    ReadGeneralDetailsFromStream(&j.rs, u"General", &fromJson.General);
    ReadsCharFromStream(&j.rs, u"Password", &fromJson.Password);
    ScramblesCharText(fromJson.Password);
    // JSON has no such exception: the whole password must come back, including units whose low
    // byte is 0x26.
    EXPECT_EQ(Text(fromJson.Password), expected);
    for (User *u : {&user, &back, &fromJson}) {
      DropRowTexts(&u->General);
      DropsChar(&u->Password);
    }
  }
  // No unit that passes the stored forms scrambles to one that does not, at any key.
  for (uint32_t unit = 1; unit <= 0xFFFF; ++unit) {
    // Names the units that do not survive storage: the terminator, 0xFFB0, and anything above 0xFF
    // whose low byte is 0x26. The plain ampersand, 0x26 itself, is not one of them.
    auto lost = [](uint32_t u) { return u == 0 || u == 0xFFB0 || (u > 0xFF && (u & 0xFF) == 0x26); };
    if (lost(unit)) continue;
    char16_t run[17];
    // Sixteen copies of a unit meet all sixteen keys in one call.
    for (int i = 0; i < 16; ++i) run[i] = char16_t(unit);
    run[16] = 0;
    sChar *text = nullptr;
    CopyTosChar(SCHAR_TAG, &text, run);
    ScramblesCharText(text);
    const std::u16string scrambled = Text(text);
    for (char16_t c : scrambled) ASSERT_FALSE(lost(c)) << std::hex << unit;
    DropsChar(&text);
  }
}

TEST(SharedRecords, UserRows) {
  User user{};
  user.General.ID = 1002;
  CopyTosChar(SCHAR_TAG, &user.General.Name, u"ann");
  CopyTosChar(SCHAR_TAG, &user.Password, u"secret");
  user.AccessLevel = 3;

  // Checks the order of the user row from both ends: the tag comes first, and the password stands
  // just before the access level at the end.
  RecordingWriter w;
  EXPECT_EQ(WriteUserToStream(&w.ws, u"User", &user), 1);
  EXPECT_EQ(w.log.fields.front(), "L ObjectType");
  EXPECT_EQ(w.log.fields.back(), "L AccessLevel");
  EXPECT_EQ(w.log.fields[w.log.fields.size() - 2], "T Password");
  sChar *expected = nullptr;
  CopyTosChar(SCHAR_TAG, &expected, u"secret");
  ScramblesCharText(expected);
  EXPECT_EQ(w.log.writtenTexts.back(), Text(expected)) << "stored scrambled";
  // The writer has to scramble a copy. Changing the record itself would leave the running program
  // with a scrambled password after each save.
  EXPECT_EQ(Text(user.Password), u"secret") << "the record keeps its clear text";

  JsonWriter json;
  WriteUserToStream(&json.ws, u"User", &user);
  EXPECT_FALSE(json.ws.JsonRoot.has("ObjectType"));
  EXPECT_EQ(json.ws.JsonRoot["General"]["Name"].asString(), "ann");
  JsonReader r(json.Text());
  User back{};
  ReadGeneralDetailsFromStream(&r.rs, u"General", &back.General);
  ReadsCharFromStream(&r.rs, u"Password", &back.Password);
  ReadLongFromStream(&r.rs, u"AccessLevel", &back.AccessLevel);
  EXPECT_EQ(r.rs.Status, 1);
  ScramblesCharText(back.Password);
  EXPECT_EQ(Text(back.Password), u"secret");
  EXPECT_EQ(back.AccessLevel, 3);

  // A deleted user is skipped but still reported as success, so a caller cannot tell from the
  // return value whether a row was written.
  user.General.Deleted = 1;
  RecordingWriter hidden;
  EXPECT_EQ(WriteUserToStream(&hidden.ws, u"User", &user), 1);
  EXPECT_TRUE(hidden.log.fields.empty()) << "a hidden user writes nothing, not even ObjectType";

  for (User *u : {&user, &back}) {
    DropRowTexts(&u->General);
    DropsChar(&u->Password);
  }
  DropsChar(&expected);
}

TEST(SharedRecords, LoadRecord) {
  // All six values differ, so two fields swapped in both the writer and the record comparison
  // would still show in the list of names.
  CG load{-5, 10, 20, 30, 45000, -41};
  RecordingWriter names;
  WriteLoadToStream(&names.ws, u"CG", &load);
  EXPECT_EQ(names.log.fields, (Fields{"L Weight", "L DistanceX", "L DistanceY", "L DistanceZ", "L Direction",
                                      "L FromFeatureID"}));
  BinaryWriter w;
  WriteLoadToStream(&w.ws, u"CG", &load);
  BinaryReader r(w.Finish(), kCurrentDataVersion);
  CG back{};
  EXPECT_EQ(ReadLoadFromStream(&r.rs, u"CG", &back), 1);
  EXPECT_TRUE(SameCG(back, load));
  // Nothing may be left over: an unread value would be taken for the start of the next record.
  EXPECT_EQ(r.Remaining(), 0u);
}

TEST(SharedRecords, ThrustSettingNames) {
  // The source is searched without regard to case and may hold other words around the key. Low and
  // High Breakaway have to win over plain Breakaway, which both contain. An unknown or null source
  // empties the name.
  struct Case {
    const char16_t *source;
    const char16_t *name;
  } cases[] = {
      {u"take off power", u"Takeoff"},
      {u"TAKEOFF", u"Takeoff"},
      {u"low breakaway x", u"Low Breakaway"},
      {u"High Breakaway thrust", u"High Breakaway"},
      {u"Breakaway", u"Breakaway"},
      {u"ground IDLE", u"Idle"},
      {u"cruise", u""},
      {nullptr, u""},
  };
  for (const Case &c : cases) {
    sChar *source = nullptr;
    if (c.source) CopyTosChar(SCHAR_TAG, &source, c.source);
    sChar *target = nullptr;
    // The old text makes sure that an empty result was really written and not just left as it was.
    CopyTosChar(SCHAR_TAG, &target, u"old");
    EXPECT_EQ(NormaliseThrustSettingName(&target, source), 1);
    EXPECT_EQ(Text(target), c.name) << (c.source ? Ascii(c.source) : "null");
    DropsChar(&source);
    DropsChar(&target);
  }
}

TEST(SharedRecords, ControllingObjectData) {
  ControllingObjectData none{};
  BinaryWriter w;
  WriteControllingObjectDataToStream(&w.ws, u"C", &none);
  // An ID of 0 means no controlling object, and nothing follows it. The reader has to stop after
  // the ID in the same way.
  EXPECT_EQ(w.Finish(), (Bytes{0, 0})) << "ID 0 is one short";

  ControllingObjectData data{};
  data.ID = 3;
  data.SubID = 4;
  // Sets the top bit, which would come back negative if the flags were read as a signed short.
  data.Flags = 0x8001;
  data.Command = 2;
  data.Section = 5;
  data.SubSection = 6;
  data.Value = 12.5;
  data.Point = {1, 2, 3};
  CopyTosChar(SCHAR_TAG, &data.Options, u"opts");

  // The three coordinates share one field name, so only their order tells x, y and z apart.
  const Fields head = {"S ID", "S Flags", "S Command", "S Section", "S SubSection", "D Value",
                       "D Point", "D Point", "D Point"};
  // Before 90000 nothing is stored and the reader must not touch the stream. 90001 adds SubID and
  // Options at the end, which leaves the older part of the layout unchanged.
  struct Case {
    int32_t version;
    Fields fields;
  } cases[] = {
      {89500, {}},
      {90000, head},
      {90001, Join({head, {"S SubID", "T Options"}})},
  };
  for (const Case &c : cases) {
    RecordingReader r(c.version);
    // The ID must not be 0 here, or the reader would end after the first field.
    r.log.longs = {3};
    ControllingObjectData back{};
    EXPECT_EQ(ReadControllingObjectDataFromStream(&r.rs, u"C", &back), 1);
    EXPECT_EQ(r.log.fields, c.fields) << c.version;
    DropControllingObjectData(&back);
  }

  JsonWriter json;
  WriteControllingObjectDataToStream(&json.ws, u"C", &data);
  // Both blocks have the same name, and the JSON reader must hand them out in the order they were
  // written.
  WriteControllingObjectDataToStream(&json.ws, u"C", &none);
  JsonReader r(json.Text());
  ControllingObjectData back{}, second{};
  // A value left from earlier use shows that reading an empty reference really sets the ID to 0.
  second.ID = 9;
  EXPECT_EQ(ReadControllingObjectDataFromStream(&r.rs, u"C", &back), 1);
  EXPECT_EQ(ReadControllingObjectDataFromStream(&r.rs, u"C", &second), 1);
  EXPECT_EQ(back.ID, 3);
  EXPECT_EQ(back.SubID, 4);
  EXPECT_EQ(back.Flags, 0x8001);
  EXPECT_EQ(back.SubSection, 6);
  EXPECT_EQ(back.Value, 12.5);
  EXPECT_EQ(back.Point.z, 3.0);
  EXPECT_EQ(Text(back.Options), u"opts");
  EXPECT_EQ(second.ID, 0);

  ControllingObjectData copy{};
  // The target already owns a text, which the copy has to replace and not add to or share.
  CopyTosChar(SCHAR_TAG, &copy.Options, u"to be replaced");
  EXPECT_EQ(CopyControllingObjectData(&copy, &data), 1);
  EXPECT_NE(copy.Options, data.Options) << "a copy of its own";
  EXPECT_EQ(Text(copy.Options), u"opts");
  EXPECT_EQ(copy.Section, 5);
  for (ControllingObjectData *d : {&data, &back, &copy}) {
    EXPECT_EQ(DropControllingObjectData(d), 1);
    EXPECT_EQ(d->Options, nullptr);
    EXPECT_EQ(d->ID, 0);
  }
}

// Covers the attribute's field order by version, the limits on the number of heights and the round
// trip through JSON, where several fields share a name.
TEST(SharedRecords, ObjectAttributes) {
  ObjectAttribData data{};
  data.Flags = 0x10;
  data.ObjectAttribTypeID = -2;
  data.ObjectAttribSymbolID = 7;
  CopyTosChar(SCHAR_TAG, &data.Name, u"Door");
  CopyTosChar(SCHAR_TAG, &data.Value, u"left");
  data.X = 1000;
  data.Y = -2000;
  data.Z = 300;
  data.Angle = 90000;
  data.NumHeights = 3;
  CopyTosChar(SCHAR_TAG, &data.Heights[0].Name, u"sill");
  data.Heights[0].Value = 500;
  // The middle height has no name on purpose. It must still take its place in the stored list, or
  // the third name would move to the second height.
  data.Heights[1].Value = 1500;
  CopyTosChar(SCHAR_TAG, &data.Heights[2].Name, u"top");
  data.Heights[2].Value = 2100;
  CopyTosChar(SCHAR_TAG, &data.Text, u"D1");
  data.TextX = 11;
  data.TextY = 12;
  data.TextZ = 13;
  data.TextFlags = 5;

  const Fields front = {"L ObjectAttribTypeID", "L ObjectAttribSymbolID", "T Name", "T SubName", "T Value",
                        "L x", "L y", "L z", "L Angle"};
  const Fields heights = {"L NumHeights", "T Name", "L Value", "T Name", "L Value", "T Name", "L Value"};
  const Fields back = {"T Text", "L x", "L y", "L z", "L TextAngle", "L TextHeight", "L TextWidth", "L TextFlags"};
  RecordingWriter names;
  WriteObjectAttribToStream(&names.ws, u"A", &data);
  EXPECT_EQ(names.log.fields, Join({{"L Flags"}, front, heights, back}));

  // The empty queue gives a height count of 0, so only the count is logged. The heights arrive
  // with 88000 and the leading Flags with 88001.
  struct Case {
    int32_t version;
    Fields fields;
  } cases[] = {
      {87999, Join({front, back})},
      {88000, Join({front, {"L NumHeights"}, back})},
      {88001, Join({{"L Flags"}, front, {"L NumHeights"}, back})},
  };
  for (const Case &c : cases) {
    RecordingReader r(c.version);
    ObjectAttribData read{};
    EXPECT_EQ(ReadObjectAttribFromStream(&r.rs, u"A", &read), 1);
    EXPECT_EQ(r.log.fields, c.fields) << c.version;
    DropObjectAttribData(&read);
  }
  // The count is the eighth long, after Flags, the two IDs, x, y, z and Angle. It must lie within
  // 0 to 8; anything else fails the read with -1 and leaves NumHeights at 0, so no later code
  // loops over heights that are not there.
  for (int32_t count : {-1, 9}) {
    RecordingReader r(kCurrentDataVersion);
    r.log.longs = {0, 0, 0, 0, 0, 0, 0, count};
    ObjectAttribData read{};
    EXPECT_EQ(ReadObjectAttribFromStream(&r.rs, u"A", &read), -1) << count;
    EXPECT_EQ(read.NumHeights, 0);
    DropObjectAttribData(&read);
  }

  // In JSON the repeated names (the heights' Name and Value, the label's x, y, z) read back whole.
  JsonWriter w;
  WriteObjectAttribToStream(&w.ws, u"A", &data);
  // Equal names are gathered into one array in writing order: first the attribute's own name, then
  // those of the heights, with an empty text for the unnamed one.
  EXPECT_EQ(w.ws.JsonRoot["Name"], kpn::Dom::FromJson(R"(["Door", "sill", "", "top"])"));
  JsonReader r(w.Text());
  ObjectAttribData read{};
  EXPECT_EQ(ReadObjectAttribFromStream(&r.rs, u"A", &read), 1);
  EXPECT_EQ(read.Flags, 0x10);
  EXPECT_EQ(Text(read.Name), u"Door");
  EXPECT_EQ(Text(read.Value), u"left");
  EXPECT_EQ(read.Y, -2000);
  EXPECT_EQ(read.NumHeights, 3);
  EXPECT_EQ(Text(read.Heights[2].Name), u"top");
  EXPECT_EQ(read.Heights[1].Value, 1500);
  EXPECT_EQ(Text(read.Text), u"D1");
  EXPECT_EQ(read.TextZ, 13);
  EXPECT_EQ(read.TextFlags, 5);

  // The reader refuses a count above 8, so the writer has to limit it or it would store a record
  // that cannot be read back.
  data.NumHeights = 12;
  RecordingWriter clamped;
  WriteObjectAttribToStream(&clamped.ws, u"A", &data);
  // The attribute's own Value is a text and is logged with T, so this counts the heights alone.
  EXPECT_EQ(std::count(clamped.log.fields.begin(), clamped.log.fields.end(), "L Value"), 8);
  DropObjectAttribData(&data);
  DropObjectAttribData(&read);
}

namespace {

// A drawing's line types for the attribute readers, freed with the test.
struct LineTypes {
  // The list owns the line types, and attributes only point into it. The object therefore has to
  // outlive the attributes read through it, and those free just their layer name.
  ~LineTypes() {
    ReleaseListMemory(list.Head, nullptr, __FILE__, __LINE__);
    list.Head = list.Tail = nullptr;
  }
  // The entry on the stack is only a search pattern. The pointer returned belongs to the list,
  // which gets a new entry if none matches.
  LineTypeDetails *Add(int32_t number, const char16_t *name) {
    LineTypeDetails entry{};
    entry.StandardNumber = number;
    WStrCpy(entry.Name, kLineTypeNameChars, name);
    return FindMatchingLineTypeInList(&list, &entry);
  }
  LinkedList list{};
};

}  // namespace

TEST(SharedRecords, DrawingAttributeByDataVersion) {
  const Fields current = {"S AttribFlags", "L RGB", "L LineTypeStdId", "T LineTypeName", "L LineTypeNumber",
                          "L LineTypeScale", "L LineWeightID", "T LayerName", "L LayerNumber"};
  // The style and typed forms change at different versions. Typed data reads the same at 301 and
  // 674 and gains a leading Type at 675, while style data changes at several steps up to 150050. L
  // A and T A are values stored without a name of their own.
  struct Case {
    int32_t version;
    bool typed;
    Fields fields;
  } cases[] = {
      {301, false, {"L A", "L RGB", "L LineTypeStdId", "L A", "T LineTypeName", "L A", "L LineTypeScale", "L A",
                    "L A", "L A", "T A", "T A", "T A", "T LayerName"}},
      {302, false, {"L A", "L RGB", "L LineTypeStdId", "L A", "T LineTypeName", "L A", "L LineTypeScale", "L A",
                    "L LineWeightID", "L A", "T A", "T A", "T A", "T LayerName"}},
      {88000, false, {"L RGB", "L LineTypeStdId", "L A", "T LineTypeName", "L A", "L LineTypeNumber",
                      "L LineTypeScale", "L A", "L LineWeightID", "L A", "T LayerName", "L LayerNumber"}},
      {150049, false, {"S AttribFlags", "L RGB", "L LineTypeStdId", "L A", "T LineTypeName", "L LineTypeNumber",
                       "L LineTypeScale", "L LineWeightID", "T LayerName", "L LayerNumber"}},
      {150050, false, current},
      {301, true, {"L RGB", "L LineTypeStdId", "L A", "T Name", "L A", "L LineTypeNumber", "L LineTypeScale",
                   "L A", "L LineWeightID", "L A", "T LayerName", "L LayerNumber"}},
      {674, true, {"L RGB", "L LineTypeStdId", "L A", "T Name", "L A", "L LineTypeNumber", "L LineTypeScale",
                   "L A", "L LineWeightID", "L A", "T LayerName", "L LayerNumber"}},
      {675, true, {"L Type", "L RGB", "L LineTypeStdId", "L A", "T Name", "L A", "L LineTypeNumber",
                   "L LineTypeScale", "L A", "L LineWeightID", "L A", "T LayerName", "L LayerNumber"}},
  };
  for (const Case &c : cases) {
    LineTypes lineTypes;
    RecordingReader r(c.version);
    r.log.texts = {u"DASHED", u"Layer 1"};
    // Style data before 303 has three more texts between the line type and the layer. The fillers
    // keep the layer name at the right place in the queue.
    if (!c.typed && c.version < 303) r.log.texts = {u"DASHED", u"x", u"y", u"z", u"Layer 1"};
    EntityAttribDetails attrib{};
    // Values other than zero show which fields the reader resets when the old data has nothing for
    // them.
    attrib.LineTypeObject = 9;
    attrib.LayerNumber = 9;
    attrib.LineWeight = 9;
    const int32_t status = c.typed ? ReadTypedAttribFromStream(&r.rs, u"A", &attrib, &lineTypes.list)
                                   : ReadStyleAttribFromStream(&r.rs, u"A", &attrib, &lineTypes.list);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(r.log.fields, c.fields) << c.version << (c.typed ? " typed" : "");
    ASSERT_NE(attrib.LineType, nullptr);
    EXPECT_EQ(std::u16string(attrib.LineType->Name), u"DASHED");
    EXPECT_EQ(attrib.LineType, lineTypes.list.Head) << "an entry of the drawing's list";
    EXPECT_EQ(Text(attrib.LayerName), u"Layer 1");
    if (!c.typed && c.version < 303) {
      EXPECT_EQ(attrib.LineTypeObject, 0) << c.version;
      EXPECT_EQ(attrib.LayerNumber, 0) << c.version;
    }
    // In 301 the weight is not stored, so it must be reset. From 302 on it is read from the data.
    if (!c.typed && c.version < 302) {
      EXPECT_EQ(attrib.LineWeight, 0);
    }
    DropsChar(&attrib.LayerName);
  }
}

// In version 88000 three separate longs stood for what are now bits in AttribFlags. Any value
// other than zero sets the bit, negative ones included, as the -1 in the second case shows.
TEST(SharedRecords, LegacyAttributeLongsBecomeFlags) {
  struct Case {
    std::deque<int32_t> longs;  // RGB, StdId, legacy, flag 0x10, number, scale, flag 0x4, weight, flag 0x40, layer
    uint16_t flags;
  } cases[] = {
      {{0x123456, 2, 0, 1, 3, 1000, 5, 25, 7, 4}, 0x54},
      {{0x123456, 2, 0, 0, 3, 1000, 0, 25, -1, 4}, 0x40},
      {{0x123456, 2, 0, 0, 3, 1000, 0, 25, 0, 4}, 0},
  };
  for (const Case &c : cases) {
    LineTypes lineTypes;
    RecordingReader r(88000);
    r.log.longs = c.longs;
    r.log.texts = {u"", u""};
    EntityAttribDetails attrib{};
    // All bits are set beforehand, so a reader that only added bits would fail every case.
    attrib.AttribFlags = 0xFFFF;
    EXPECT_EQ(ReadStyleAttribFromStream(&r.rs, u"A", &attrib, &lineTypes.list), 1);
    EXPECT_EQ(attrib.AttribFlags, c.flags);
    EXPECT_EQ(attrib.Colour, 0x123456);
    EXPECT_EQ(attrib.LineType->StandardNumber, 2);
    EXPECT_EQ(attrib.LineTypeObject, 3);
    EXPECT_EQ(attrib.LineTypeScale, 1000);
    EXPECT_EQ(attrib.LineWeight, 25);
    EXPECT_EQ(attrib.LayerNumber, 4);
    DropsChar(&attrib.LayerName);
  }
}

TEST(SharedRecords, ReportFlagsRoundTrip) {
  LineTypes lineTypes;
  LineTypeDetails *dashed = lineTypes.Add(2, u"DASHED");
  // This entry has the number 0 and can be told apart only by its name, while the other one has a
  // number of its own.
  LineTypeDetails *named = lineTypes.Add(0, u"Fence");
  // The entry's ID, 30, is what must be stored. The entry's Weight, 35, and the attribute's own
  // LineWeight, 13, differ from it, so a writer that picks the wrong one is found out.
  LineWeightDetails weight{};
  weight.Weight = 35;
  weight.LineWeightID = 30;

  ReportAttribDetails flags{};
  // Uses the highest and the lowest bit, to show that the flags pass through a signed long without
  // loss.
  flags.ReportFlags = 0x80000001u;
  flags.Attribute[0].AttribFlags = 0x41;
  flags.Attribute[0].Colour = 0x0000FF;
  flags.Attribute[0].LineType = dashed;
  flags.Attribute[0].LineTypeScale = 2000;
  flags.Attribute[0].LineWeight = 13;
  flags.Attribute[0].LineWeightEntry = &weight;  // its id is what is stored
  CopyTosChar(SCHAR_TAG, &flags.Attribute[0].LayerName, u"Outline");
  flags.Attribute[1].Colour = 0x00FF00;
  flags.Attribute[1].LineType = named;
  flags.Attribute[1].LineTypeObject = 2;
  flags.Attribute[1].LineWeight = 50;
  flags.Attribute[1].LayerNumber = 3;
  EntityAttribDetails typed{};
  typed.AttribTypeID = 302;
  typed.LineType = nullptr;  // written as number 0 and an empty name
  typed.LineWeight = 18;

  // Shared by both back-ends, which must give the same records. It reads the two blocks in the
  // order they are written below.
  auto check = [&](ReadStreamDetails *rs, const char *backEnd) {
    ReportAttribDetails back{};
    EntityAttribDetails typedBack{};
    // A pointer set beforehand shows that number 0 with an empty name clears the line type instead
    // of leaving the old one.
    typedBack.LineType = dashed;
    EXPECT_EQ(ReadReportFlagsFromStream(rs, u"Flags", &back, &lineTypes.list), 1) << backEnd;
    EXPECT_EQ(ReadTypedAttribFromStream(rs, u"Typed", &typedBack, &lineTypes.list), 1) << backEnd;
    EXPECT_EQ(back.ReportFlags, 0x80000001u);
    // Never set on the record that was written, so it is the reader that asks for a rebuild.
    EXPECT_EQ(back.Rebuild, 1);
    EXPECT_EQ(back.Attribute[0].AttribFlags, 0x41);
    EXPECT_EQ(back.Attribute[0].Colour, 0x0000FF);
    EXPECT_EQ(back.Attribute[0].LineType, dashed);
    EXPECT_EQ(back.Attribute[0].LineTypeScale, 2000);
    EXPECT_EQ(back.Attribute[0].LineWeight, 30);
    // Only the ID is stored, so the pointer to the entry has to be looked up again by whoever
    // needs it.
    EXPECT_EQ(back.Attribute[0].LineWeightEntry, nullptr);
    EXPECT_EQ(Text(back.Attribute[0].LayerName), u"Outline");
    EXPECT_EQ(back.Attribute[1].Colour, 0x00FF00);
    EXPECT_EQ(back.Attribute[1].LineType, named);
    EXPECT_EQ(back.Attribute[1].LineTypeObject, 2);
    EXPECT_EQ(back.Attribute[1].LineWeight, 50);
    EXPECT_EQ(back.Attribute[1].LayerNumber, 3);
    EXPECT_EQ(typedBack.AttribTypeID, 302);
    EXPECT_EQ(typedBack.LineType, nullptr);
    EXPECT_EQ(typedBack.LineWeight, 18);
    // Reading adds no entries here, because both line types are already in the list and the empty
    // one needs none.
    EXPECT_EQ(CountLListElements(&lineTypes.list), 2) << backEnd << ": the drawing's entries are reused";
    for (EntityAttribDetails *a : {&back.Attribute[0], &back.Attribute[1], &typedBack}) DropsChar(&a->LayerName);
  };

  BinaryWriter b;
  WriteReportFlagsToStream(&b.ws, u"Flags", &flags);
  WriteTypedAttribToStream(&b.ws, u"Typed", &typed);
  BinaryReader br(b.Finish(), kCurrentDataVersion);
  check(&br.rs, "binary");
  EXPECT_EQ(br.Remaining(), 0u);

  JsonWriter j;
  WriteReportFlagsToStream(&j.ws, u"Flags", &flags);
  WriteTypedAttribToStream(&j.ws, u"Typed", &typed);
  const kpn::Dom &doc = j.ws.JsonRoot;
  EXPECT_EQ(doc["Flags"]["Attributes"].size(), 2u);
  EXPECT_EQ(doc["Flags"]["Attributes"][size_t(1)]["Attribute"]["LineTypeName"].asString(), "Fence");
  // The colour keeps red in its lowest byte, so 0x0000FF is written as 255, 0, 0.
  EXPECT_EQ(doc["Flags"]["Attributes"][size_t(0)]["Attribute"]["RGB"], kpn::Dom::FromJson("[255, 0, 0]"));
  EXPECT_EQ(doc["Typed"]["Type"].asInt(), 302);
  EXPECT_TRUE(doc["Typed"].has("Name"));
  JsonReader jr(j.Text());
  check(&jr.rs, "JSON");
  DropsChar(&flags.Attribute[0].LayerName);
}
