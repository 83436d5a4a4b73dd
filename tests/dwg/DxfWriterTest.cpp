// The DXF writer: the golden files byte for byte, the independent reader on every written file, and
// the dialect rules each format depends on.
#include "DxfTestSupport.h"
#include "FakeExternalKind.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_UNITS.h"
#include "platform/win/WinFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <tuple>

namespace {

// The parameter is the DXFFormat the drawing is written at. This fixture adds nothing to DxfTest,
// so the host's own dialog slots stay in place here, unlike in DxfWriterTest.
class DxfGoldenTest : public DxfTest, public ::testing::WithParamInterface<int32_t> {};

// Two separate checks of one write: the bytes must equal the stored file, and the independent
// reader must find what the expectation list beside it says. A deliberate change of the writer's
// output therefore needs a new golden file and perhaps a new list.
TEST_P(DxfGoldenTest, MatchesTheGoldenFileAndReadsBack) {
  const int32_t format = GetParam();
  DwgEntityDrawing *d = BuildGoldenDrawing(Drawing(0));
  const std::string name = "golden_f" + std::to_string(format) + ".dxf";
  const std::string written = Write(d, format, name);
  // Write and ReadBytes both give "" on failure. Stopping here keeps a failed write from comparing
  // equal to a golden file that could not be read.
  ASSERT_FALSE(written.empty());
  const std::string golden = ReadBytes(std::string(OSTR_FIXTURES_DIR) + "/dxf/" + name);
  EXPECT_EQ(written, golden) << "format " << format;
  const std::string expected = std::string(OSTR_FIXTURES_DIR) + "/dxf/golden_f" + std::to_string(format) + ".txt";
  // The reader opens the file that Write left in the scratch folder, so Write and PathOf must be
  // given the same name.
  EXPECT_EQ(Check(PathOf(name), expected), "");
}

// Each value needs its own pair of fixtures, golden_f<value>.dxf and golden_f<value>.txt. Format 3
// has no golden run; the test of non-Latin names below writes it.
INSTANTIATE_TEST_SUITE_P(Formats, DxfGoldenTest, ::testing::Values(0, 1, 2, 4));

}  // namespace

namespace {

// Records the please-wait dialog through the host's slots.
struct WaitLog {
  // The host slots hold plain function pointers with no context argument, so the recorder has to
  // be reachable through a static function.
  static WaitLog &Get() {
    static WaitLog log;
    return log;
  }
  int shows = 0, kills = 0;
  std::vector<int32_t> positions;
  // The comma expression records the call and then returns 1, as do the two callbacks below.
  static int32_t Show(HWND, const char16_t *, const char16_t *, int32_t) { return ++Get().shows, 1; }
  static int32_t Update(int32_t position) { return Get().positions.push_back(position), 1; }
  static int32_t Kill() { return ++Get().kills, 1; }
};

// Adds to the scratch folder a recorder in place of the host's please-wait dialog, and makes sure
// that a simulated write failure ends with its test.
class DxfWriterTest : public DxfTest {
 protected:
  void SetUp() override {
    DxfTest::SetUp();
    // The log is one static object that outlives a test, so it is cleared here; otherwise the
    // counts of shows and kills would add up across tests.
    WaitLog::Get() = WaitLog{};
    // The slot is an untyped pointer, so the compiler checks no signature here: a change of the
    // host's dialog functions must be repeated by hand in WaitLog.
    GVSlot(block(), SLOT_HostShowPleaseWaitDialog) = reinterpret_cast<void *>(&WaitLog::Show);
    GVSlot(block(), SLOT_HostUpdatePleaseWaitDialog) = reinterpret_cast<void *>(&WaitLog::Update);
    GVSlot(block(), SLOT_HostKillPleaseWaitDialog) = reinterpret_cast<void *>(&WaitLog::Kill);
  }
  void TearDown() override {
    // Cleared before the base class tears down, so that a failure still set by a test cannot reach
    // the next one.
    PlatformFailWritesAfter(std::nullopt);
    DxfTest::TearDown();
  }
  DwgEntityDrawing *Golden() { return BuildGoldenDrawing(Drawing(0)); }
  static std::vector<std::string> Names(const std::vector<std::vector<DxfGroup>> &records, int code) {
    std::vector<std::string> names;
    for (const auto &r : records) names.push_back(Value(r, code));
    return names;
  }
};

// The forty extra lines lengthen the run of handles. The walk then demands 101, 102, 103 and so on
// with no gap, repeat or change of order, and derives the expected seed from the last handle
// found.
TEST_F(DxfWriterTest, HandlesRunFrom101AndTheSeedIsTwiceTheLastPlusOne) {
  DwgEntityDrawing *d = Golden();
  for (int i = 0; i < 40; ++i) {
    DwgEntityLine *l = NewDwgLine(Model(d));
    l->EndPt = sPoint{double(i), 1.0, 0.0};
  }
  const std::vector<DxfGroup> g = Groups(d, 1);
  int last = 0, first = 0;
  size_t firstAt = 0;
  // The search starts behind the header because $HANDSEED is itself a group 5 there and would be
  // taken for the first handle.
  size_t headerEnd = 0;
  while (g[headerEnd].value != "ENDSEC") ++headerEnd;
  for (size_t i = headerEnd; i < g.size(); ++i) {
    // Only group 5 values made of digits and spaces are counted as handles; stoi below reads them
    // as decimal and skips the leading spaces.
    if (g[i].code != 5 || g[i].value.find_first_not_of(" 0123456789") != std::string::npos) continue;
    const int h = std::stoi(g[i].value);
    if (!first) first = h, firstAt = i;
    // While last is still 0 no handle has been seen and 101 is expected; after that, each must be
    // its predecessor plus one.
    EXPECT_EQ(h, last ? last + 1 : 101) << "handles in writing order";
    last = h;
  }
  EXPECT_EQ(first, 101);
  EXPECT_EQ(g[firstAt - 1].value, "VPORT");
  char seed[16];
  // The seed is padded to six columns: a last handle of 180 would give 361, written as three
  // spaces and "361".
  std::snprintf(seed, sizeof seed, "%6i", 2 * last + 1);
  EXPECT_EQ(HeaderValue(g, "$HANDSEED"), seed);
}

// Format 0 has no handles, and its curves have to be rewritten: polylines and ellipses both come
// out as POLYLINE with VERTEX records and a closing SEQEND.
TEST_F(DxfWriterTest, FormatZeroIsPlain) {
  const std::vector<DxfGroup> g = Groups(Golden(), 0);
  EXPECT_EQ(std::count_if(g.begin(), g.end(), [](const DxfGroup &x) { return x.code == 5; }), 0);
  std::vector<std::string> markers;
  for (const DxfGroup &x : g)
    if (x.code == 100) markers.push_back(x.value);
  // Comparing the whole list proves that the marker occurs exactly once, not merely that it is
  // present.
  EXPECT_EQ(markers, std::vector<std::string>{"AcDbSymbolTable"});
  // The header ends with $HANDLING 0.
  size_t end = 0;
  while (!(g[end].code == 0 && g[end].value == "ENDSEC")) ++end;
  // Counted back from the ENDSEC group: the variable name stands two groups before it and its
  // value, padded to six columns, one before.
  EXPECT_EQ(g[end - 2].value, "$HANDLING");
  EXPECT_EQ(g[end - 1].value, "     0");
  EXPECT_EQ(CountGroups(g, 0, "LWPOLYLINE") + CountGroups(g, 0, "ELLIPSE") + CountGroups(g, 0, "CLASS"), 0);
  // Polylines: the bulged one keeps its straight vertices' 42 0; the full ellipse is closed with 128.
  const auto polylines = Records(g, "POLYLINE");
  // In the order of the model's entities: the bulged polyline, the full ellipse and the quarter
  // ellipse. The vertices below follow in the same order.
  ASSERT_EQ(polylines.size(), 3u);
  EXPECT_EQ(Value(polylines[1], 70), "1");
  const auto vertices = Records(g, "VERTEX");
  // Three corners, 128 points round the full ellipse, and 34 points for the quarter, which are 33
  // segments with both ends included.
  ASSERT_EQ(vertices.size(), 3u + 128u + 34u);
  EXPECT_EQ(Value(vertices[0], 42), "0.0");
  EXPECT_EQ(Value(vertices[1], 42), "1.0");
  EXPECT_EQ(CountGroups(g, 0, "SEQEND"), 3);
  // The open elliptical arc ends on its end parameter.
  EXPECT_EQ(Value(vertices.back(), 10), "39.0");
  // The end parameter is a quarter turn. Half of the major axis (0, 2), turned left, is (-1, 0),
  // so from the centre (40, 0) the last vertex is (39, 0).
  EXPECT_EQ(Value(vertices.back(), 20), "0.0");
}

// The cases show the rules by format. Format 0 drops spaces and dots, format 1 drops spaces and
// "&" but keeps dots, and format 2 keeps them all. At format 1 a name is cut to 31 characters, and
// one with nothing left becomes Blank001, Blank002 and so on.
TEST_F(DxfWriterTest, NamesAreMadeSafeInTheFileOnly) {
  struct Case {
    std::vector<std::u16string> layers;
    int32_t format;
    std::vector<std::string> expected;
  };
  // Names that differ only in case collide at format 1. The earlier ones get a number and the last
  // keeps its spelling: Road, road, ROAD become Road001, road002, ROAD.
  const Case cases[] = {
      {{u"0", u"Road", u"road", u"ROAD"}, 1, {"0", "Road001", "road002", "ROAD"}},
      {{u"0", u"Road", u"road"}, 1, {"0", "Road001", "road"}},
      {{u"0", u""}, 1, {"0", "Blank001"}},
      {{u"0", u"???", u"??"}, 1, {"0", "Blank001", "Blank002"}},
      {{u"0", u"My Layer.1"}, 0, {"0", "MyLayer1"}},
      {{u"0", u"My Layer.1"}, 1, {"0", "MyLayer.1"}},
      {{u"0", u"My Layer.1"}, 2, {"0", "My Layer.1"}},
      {{u"0", u"A&B"}, 2, {"0", "A&B"}},
      {{u"0", u"A&B"}, 1, {"0", "AB"}},
      {{u"0", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"}, 1, {"0", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"}},
  };
  for (const Case &c : cases) {
    DwgEntityDrawing *d = Drawing(0);
    WorldViewPtr(d);
    for (const std::u16string &name : c.layers) Layer(d, name.c_str());
    d->Current.Layer = static_cast<DwgLayer *>(d->Layers.Head);
    const auto g = Groups(d, c.format);
    EXPECT_EQ(Names(Records(g, "LAYER"), 2), c.expected) << "format " << c.format << " first " << c.expected[1];
    // The drawing keeps every name.
    size_t i = 0;
    // Walks the layers in step with the case's list, which works because the drawing keeps layers
    // in the order they were added. A writer that stored its made-up names in the records would
    // fail here.
    for (auto *l = static_cast<DwgLayer *>(d->Layers.Head); l; l = NextRecord(l), ++i)
      EXPECT_EQ(std::u16string(sCharPtr(l->LayerName)), c.layers[i]);
  }
}

// A block's name appears in BLOCK_RECORD, twice in BLOCK and in each INSERT, and all must lead to
// the same block after renaming. The blank layer and the blank blocks both begin at Blank001, so
// each table numbers its own names.
TEST_F(DxfWriterTest, BlockNamesAndTheirReferencesAgree) {
  DwgEntityDrawing *d = Drawing(0);
  WorldViewPtr(d);
  Layer(d, u"");
  d->Current.Layer = Layer(d, u"0");
  for (const char16_t *name : {u"", u"", u"*U12", u"A*B", u"*D5", u"kerb"}) {
    DwgEntityBlock *b = Block(d, name);
    DwgEntityBlockInsert *in = NewDwgBlockInsert(Model(d));
    // Only the pointer is set, not the insert's BlockName. The first two blocks are both nameless,
    // so the pointer alone tells which of Blank001 and Blank002 an insert means.
    in->Block = b;
  }
  const auto g1 = Groups(d, 1);
  EXPECT_EQ(Names(Records(g1, "LAYER"), 2), (std::vector<std::string>{"Blank001", "0"}));
  const auto blocks = Records(g1, "BLOCK");
  // A leading "*" is kept, as in *U12 and *D5, while one inside a name is dropped: A*B becomes AB.
  EXPECT_EQ(Names(blocks, 3), (std::vector<std::string>{"*MODEL_SPACE", "*PAPER_SPACE", "Blank001", "Blank002",
                                                        "*U12", "AB", "*D5", "kerb"}));
  // At format 1 group 2 of a BLOCK is in capitals, while its group 3, the BLOCK_RECORD and the
  // INSERT keep the case of the name.
  EXPECT_EQ(Names(blocks, 2), (std::vector<std::string>{"*MODEL_SPACE", "*PAPER_SPACE", "BLANK001", "BLANK002",
                                                        "*U12", "AB", "*D5", "KERB"}));
  // The flag is 1 for the names that begin with "*", the two space blocks included, and 0 for the
  // others.
  EXPECT_EQ(Names(blocks, 70), (std::vector<std::string>{"     1", "     1", "     0", "     0", "     1", "     0",
                                                         "     1", "     0"}));
  EXPECT_EQ(Names(Records(g1, "BLOCK_RECORD"), 2),
            (std::vector<std::string>{"*MODEL_SPACE", "*PAPER_SPACE", "Blank001", "Blank002", "*U12", "AB", "*D5",
                                      "kerb"}));
  EXPECT_EQ(Names(Records(g1, "INSERT"), 2),
            (std::vector<std::string>{"Blank001", "Blank002", "*U12", "AB", "*D5", "kerb"}));
  EXPECT_EQ(CheckWith(PathOf("out.dxf"), "count 6\nINSERT 6\n"), "");
}

// The omega is written as an escape at every format here; what changes at format 4 is the case of
// the hex digits, 03a9 below it and 03A9 from it on. A layer's definition, the entities on it and
// $CLAYER must spell it alike.
TEST_F(DxfWriterTest, NonLatinNamesAreEscapedBelowFormatFour) {
  for (int32_t format : {0, 1, 2, 3, 4}) {
    DwgEntityDrawing *d = Drawing(0);
    WorldViewPtr(d);
    DwgLayer *omega = Layer(d, u"\u03A9");
    Layer(d, u"A&B");
    d->Current.Layer = omega;
    // One point on each layer, so that the references in group 8 are checked along with the LAYER
    // table.
    for (DwgLayer *l = static_cast<DwgLayer *>(d->Layers.Head); l; l = NextRecord(l)) NewDwgPoint(Model(d))->Attribs.Layer = l;
    const auto g = Groups(d, format);
    const std::string omegaName = format < 4 ? "\\U+03a9" : "\\U+03A9";
    const std::string ampersand = format < 2 ? "AB" : "A&B";
    EXPECT_EQ(Names(Records(g, "LAYER"), 2), (std::vector<std::string>{omegaName, ampersand})) << format;
    EXPECT_EQ(Names(Records(g, "POINT"), 8), (std::vector<std::string>{omegaName, ampersand})) << format;
    EXPECT_EQ(HeaderValue(g, "$CLAYER"), omegaName) << format;
    if (format >= 1) {
      // The reader resolves the escape, so its expectation names the real letter and not the text
      // in the file.
      EXPECT_EQ(CheckWith(PathOf("out.dxf"), "count 2\nPOINT 2\nlayer \u03A9\nlayer " + ampersand + "\n"), "") << format;
    }
  }
}

TEST_F(DxfWriterTest, TextValuesAreWindows1252WithEscapesAndNeverCut) {
  DwgEntityDrawing *d = Golden();
  // One character for each path: the accented e and the euro sign have a byte in Windows-1252 (E9
  // and 80), the omega has none, and the emoji takes two UTF-16 units and so two escapes, D83D and
  // DE00.
  std::u16string value = u"caf\u00E9 \u20AC \u03A9 \U0001F600 ";
  value += std::u16string(300, u'x');
  DwgEntityText *t = NewDwgText(Model(d));
  CopyTosChar(SCHAR_TAG, &t->Text, value.c_str());
  t->Font = d->CurrentFont;
  const std::string bytes = Write(d, 2);
  const auto texts = Records(ParseGroups(bytes), "TEXT");
  ASSERT_EQ(texts.size(), 2u);
  const std::string expected = std::string("caf\xE9 \x80 \\U+03A9 \\U+D83D\\U+DE00 ") + std::string(300, 'x');
  EXPECT_EQ(Value(texts[1], 1), expected);
  // The golden drawing has nine entities in model space; the added text makes ten and is the
  // second TEXT.
  EXPECT_EQ(CheckWith(PathOf("out.dxf"), "count 10\nTEXT 2\n"), "");
}

// A real is rounded to the drawing's decimals (3 to 20), then written as the shortest text that reads
// back to that double, with a decimal point.
TEST_F(DxfWriterTest, DecimalsAreClampedAndRealsShortest) {
  struct Case {
    int32_t places;
    std::string scale;
  };
  // The float 0.1 widened to double is 0.10000000149011612. Places below 3 count as 3 and round it
  // to 0.1; 16 places cut its last digit; 25 counts as 20, which leaves the double as it is.
  const Case cases[] = {{-2, "0.1"}, {0, "0.1"}, {25, "0.10000000149011612"}, {16, "0.1000000014901161"}};
  for (const Case &c : cases) {
    DwgEntityDrawing *d = Golden();
    d->DXFOutDecimalPlaces = c.places;
    d->LineTypeScaleFactor = 0.1f;
    const auto g = Groups(d, 1);
    EXPECT_EQ(HeaderValue(g, "$LTSCALE"), c.scale) << c.places;
    if (c.places == 16) {
      EXPECT_EQ(HeaderValue(g, "$PDSIZE"), "0.0");
    }
  }
  // Survey coordinates at every scale and sign read back to the very double, in at most 17 digits.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  DwgEntityDrawing *d = Drawing(0);
  WorldViewPtr(d);
  d->Current.Layer = Layer(d, u"0");
  d->DXFOutDecimalPlaces = 16;
  std::vector<double> values = {2500123.4567889999598265, -0.0, 1e-3, 123456789.125, -5e5 - 0.1};
  // The factor runs through 10 to 100000000 in eight steps, which moves the decimal point across
  // the digits.
  for (int i = 0; i < 200; ++i) values.push_back(unit(rng) * std::pow(10.0, 1 + i % 8));
  for (double v : values) {
    DwgEntityPoint *p = NewDwgPoint(Model(d));
    // y takes the opposite sign, so each value is written both positive and negative.
    p->Center = sPoint{v, -v, 0.0};
  }
  const auto points = Records(Groups(d, 2), "POINT");
  ASSERT_EQ(points.size(), values.size());
  EXPECT_EQ(Value(points[0], 10), "2500123.456789");
  EXPECT_EQ(Value(points[1], 10), "0.0");
  EXPECT_EQ(Value(points[2], 10), "0.001");
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string x = Value(points[i], 10), y = Value(points[i], 20);
    // Adding 0.0 turns a negative zero into a plain one, as the file has "0.0" for it and keeps no
    // sign.
    EXPECT_EQ(std::strtod(x.c_str(), nullptr), values[i] + 0.0) << x;
    EXPECT_EQ(std::strtod(y.c_str(), nullptr), -values[i] + 0.0) << y;
    EXPECT_EQ(x.find_first_of("eE"), std::string::npos) << x;
    EXPECT_NE(x.find('.'), std::string::npos) << x;
    // Only the digits 1 to 9 are counted, so a zero at any place does not add to the limit of 17.
    const size_t digits = std::count_if(x.begin(), x.end(), [](char ch) { return ch >= '1' && ch <= '9'; });
    EXPECT_LE(digits, 17u) << x;
  }
}

// Heights: a polyline at one height keeps it as its elevation, one whose vertices differ in z is a 3D
// POLYLINE at every format; the independent reader finds the same z values.
TEST_F(DxfWriterTest, PolylinesKeepTheirHeights) {
  DwgEntityDrawing *d = Drawing(0);
  WorldViewPtr(d);
  d->Current.Layer = Layer(d, u"0");
  // Each tuple is x, y, z and bulge; the heights alone decide which record the writer picks.
  auto pline = [d](bool closed, std::vector<std::tuple<double, double, double, double>> vertices) {
    DwgEntityPLine *p = NewDwgPLine(Model(d));
    p->PLine.Closed = closed ? 1 : 0;
    for (auto [x, y, z, bulge] : vertices) {
      sPoint v{x, y, z};
      p->PLine.Add(&v, bulge, 0, 0, nullptr);
    }
  };
  pline(true, {{0, 0, 12.5, 0}, {10, 0, 12.5, 0.5}, {10, 5, 12.5, 0}});
  pline(false, {{4, 5, 6, 0}, {7, 8, 9, 0}, {1, 2, 3, 0}});
  pline(false, {{0, 0, 0, 0}, {1, 1, 0, 0}});
  const auto g2 = Groups(d, 2);
  const auto lw = Records(g2, "LWPOLYLINE");
  ASSERT_EQ(lw.size(), 2u);
  EXPECT_EQ(Value(lw[0], 38), "12.5");
  // An elevation of 0 is not written at all, so a missing group 38 means height 0.
  EXPECT_EQ(Value(lw[1], 38), "<none>");
  const auto three = Records(g2, "POLYLINE");
  ASSERT_EQ(three.size(), 1u);
  // 8 marks a 3D polyline, and each of its vertices carries the matching 32. The LWPOLYLINEs write
  // no VERTEX records, so the three found belong to this one.
  EXPECT_EQ(Value(three[0], 70), "8");
  EXPECT_EQ(Names(Records(g2, "VERTEX"), 70), (std::vector<std::string>(3, "    32")));
  EXPECT_EQ(Names(Records(g2, "VERTEX"), 30), (std::vector<std::string>{"6.0", "9.0", "3.0"}));
  EXPECT_EQ(CheckWith(PathOf("out.dxf"), "LWPOLYLINE 2\nPOLYLINE 1\nat POLYLINE vertex0 4 5 6\n"
                                         "value LWPOLYLINE elevation 12.5\n"), "");
  const auto g0 = Groups(d, 0);
  const auto polylines = Records(g0, "POLYLINE");
  ASSERT_EQ(polylines.size(), 3u);
  // At format 0 all three are POLYLINEs, told apart by the flag: 1 closed, 8 three-dimensional, 0
  // open and flat.
  EXPECT_EQ(Names(polylines, 70), (std::vector<std::string>{"1", "8", "0"}));
  // The flat polylines hold their height in the record itself; the 3D one has 0.0 there and its
  // heights in the vertices.
  EXPECT_EQ(Names(polylines, 30), (std::vector<std::string>{"12.5", "0.0", "0.0"}));
  EXPECT_EQ(CheckWith(PathOf("out.dxf"), "POLYLINE 3\nat POLYLINE vertex0 4 5 6\nat POLYLINE vertex0 0 0 12.5\n"), "");
}

// Every file names a "Standard" text style, gives every style a font file and a width factor, and says
// in $INSUNITS what one drawing unit is.
TEST_F(DxfWriterTest, StylesHaveFontsAndTheFileItsUnits) {
  DwgEntityDrawing *d = Drawing(1);
  DwgEntityText *noStyle = NewDwgText(Model(d));
  CopyTosChar(SCHAR_TAG, &noStyle->Text, u"x");
  // A text without a font still needs a style to name, and must come out with "Standard" in group
  // 7.
  noStyle->Font = nullptr;
  const auto g = Groups(d, 2);
  const auto styles = Records(g, "STYLE");
  EXPECT_EQ(Names(styles, 2), (std::vector<std::string>{"Standard", "Arial"}));
  EXPECT_EQ(Names(styles, 3), (std::vector<std::string>{"txt", "arial.ttf"}));
  EXPECT_EQ(Names(styles, 41), (std::vector<std::string>{"1.0", "1.0"}));
  EXPECT_EQ(Value(Records(g, "TEXT")[0], 7), "Standard");
  EXPECT_EQ(CheckWith(PathOf("out.dxf"), "TEXT 1\nheader $INSUNITS 6\n"), "");
  struct Case {
    uint32_t unitID;  // 0: none
    double perDrawingUnit;
    std::string code;
  };
  // In $INSUNITS 4 stands for millimetres and 6 for metres. The code follows the unit times the
  // scale: unit 10 gives 4, but at 1000 of them per drawing unit it gives 6. No unit, or one
  // without a code, gives 0.
  const Case cases[] = {{10, 1.0, "     4"}, {11, 1.0, "     5"}, {12, 1.0, "     6"}, {13, 1.0, "     7"},
                        {20, 1.0, "     1"}, {21, 1.0, "     2"}, {22, 1.0, "    10"}, {24, 1.0, "     3"},
                        {23, 1.0, "     0"}, {10, 1000.0, "     6"}, {0, 1.0, "     0"}};
  for (const Case &c : cases) {
    ScalingUnitDetails *unit = nullptr;
    if (c.unitID) {
      ASSERT_EQ(FindScalingUnitFromID(c.unitID, &unit), 1) << c.unitID;
    }
    d->DrawingUnits = unit;
    d->UnitsPerDrawingUnit = c.perDrawingUnit;
    EXPECT_EQ(HeaderValue(Groups(d, 1), "$INSUNITS"), c.code) << c.unitID << " x " << c.perDrawingUnit;
  }
  // Format 0 leaves the variable out, which HeaderValue reports as "".
  EXPECT_EQ(HeaderValue(Groups(d, 0), "$INSUNITS"), "");
}

TEST_F(DxfWriterTest, TablesFollowWhatIsUsed) {
  // No layer at all: no LAYER table; STYLE always, with the one style "Standard" without fonts.
  DwgEntityDrawing *bare = Drawing(0);
  WorldViewPtr(bare);
  auto g = Groups(bare, 1);
  EXPECT_EQ(CountGroups(g, 2, "LAYER"), 0);
  const auto tables = Records(g, "TABLE");
  // A TABLE record holds its table's name in group 2; its group 70, checked below, is the number
  // of entries.
  auto style = std::find_if(tables.begin(), tables.end(), [](const auto &r) { return Value(r, 2) == "STYLE"; });
  ASSERT_NE(style, tables.end());
  EXPECT_EQ(Value(*style, 70), "     1");
  EXPECT_EQ(Names(Records(g, "STYLE"), 2), std::vector<std::string>{"Standard"});

  // Four elements: four 49s, each followed by 74 0 at format 1 and above.
  DwgEntityDrawing *d = Golden();
  DwgLineType *four = NewDwgLineType(d);
  CopyTosChar(SCHAR_TAG, &four->LineTypeName, u"FOUR");
  four->NumElements = 4;
  for (int i = 0; i < 4; ++i) four->SubLength[i] = i % 2 ? -0.25f : 0.5f;
  four->PatternLength = 1.5f;
  for (int32_t format : {0, 1, 2}) {
    const auto types = Records(Groups(d, format), "LTYPE");
    // BYBLOCK, BYLAYER, CONTINUOUS and DASHED come before the new type, so it is at index 4.
    ASSERT_EQ(types.size(), 5u);
    std::vector<int> codes;
    for (const DxfGroup &x : types[4])
      if (x.code == 49 || x.code == 74) codes.push_back(x.code);
    const std::vector<int> expected =
        format ? std::vector<int>{49, 74, 49, 74, 49, 74, 49, 74} : std::vector<int>{49, 49, 49, 49};
    EXPECT_EQ(codes, expected);
  }
}

// With every model entity marked as imported nothing is left to draw, yet the file must stay
// complete: the fixed line types, layer 0, the current layer and the current font remain. DASHED,
// Road, DEFPOINTS and kerb go, as nothing written uses them.
TEST_F(DxfWriterTest, OnlyNonImportedDataKeepsTheFixedAndCurrentRecords) {
  DwgEntityDrawing *d = Golden();
  for (DwgEntity *e = GetFirstSubDwgEntity(Model(d)); e; e = NextRecord(e)) DwgEntityAttribsOf(e)->ImportedData = 1;
  DwgLayer *current = Layer(d, u"Current");
  d->Current.Layer = current;
  d->ExportOnlyNonImportedData = 1;
  const auto g = Groups(d, 2);
  EXPECT_EQ(Names(Records(g, "LTYPE"), 2), (std::vector<std::string>{"BYBLOCK", "BYLAYER", "CONTINUOUS"}));
  EXPECT_EQ(Names(Records(g, "LAYER"), 2), (std::vector<std::string>{"0", "Current"}));
  EXPECT_EQ(Names(Records(g, "STYLE"), 2), (std::vector<std::string>{"Standard"}));
  EXPECT_EQ(Names(Records(g, "BLOCK_RECORD"), 2), (std::vector<std::string>{"*MODEL_SPACE", "*PAPER_SPACE"}));
  EXPECT_EQ(CheckWith(PathOf("out.dxf"), "count 0\n"), "");
}

TEST_F(DxfWriterTest, ExternalKindsWriteTheirPrimitives) {
  FakeKind::Register();
  // The writer passes its context, its container and a callback; the replacement hands the first
  // two on in a DoFuncData, and FakeKind::Walk sends each primitive to the callback with it. The
  // lambda must capture nothing, since it is stored as a function pointer.
  FindExternalFuncFromID(FakeKind::kEntityType)->DrawWithCallback =
      [](void *context, void *container, DwgExternalEntity *e, DoFuncCallback callback) {
        auto c = std::make_unique<DoFuncData>();
        c->CallbackData = context;
        c->SecondCallbackData = container;
        return FakeKind::Walk(e, c.get(), callback);
      };
  DwgEntityDrawing *d = Golden();
  Layer(d, u"FAKE-LAYER");
  FakeKind::Make(Model(d), sPoint{100, 0, 0});
  // Counted after the fake entity was added, so that a difference after writing can only come from
  // the writer.
  const int32_t modelCount = CountLListElements(&WorldViewPtr(d)->Entities);
  const auto g = Groups(d, 1);
  EXPECT_EQ(CountLListElements(&WorldViewPtr(d)->Entities), modelCount) << "temporary entities are dropped";
  // Arc, arc segment (a closed polyline), circle, text and polyline, each with its own handle.
  const auto arcs = Records(g, "ARC");
  ASSERT_EQ(arcs.size(), 2u);
  EXPECT_EQ(Value(arcs[1], 8), "FAKE-LAYER");
  EXPECT_EQ(Value(arcs[1], 10), "100.0");
  // The golden polyline, the closed one made of the arc segment, and the fake kind's own polyline.
  EXPECT_EQ(Records(g, "LWPOLYLINE").size(), 3u);
  EXPECT_EQ(Records(g, "CIRCLE").size(), 2u);
  EXPECT_EQ(Records(g, "TEXT").size(), 2u);
  EXPECT_EQ(Value(Records(g, "TEXT")[1], 1), "HELLO");
  EXPECT_NE(Value(arcs[1], 5), Value(arcs[0], 5));
  // Nine golden entities and five primitives make 14; the external entity adds no record of its
  // own to the count.
  EXPECT_EQ(CheckWith(PathOf("out.dxf"), "count 14\nARC 2\nLWPOLYLINE 3\nCIRCLE 2\nat CIRCLE center 110 0 0\n"), "");
}

TEST_F(DxfWriterTest, AnEmptyWorldViewWithBlocksStillWrites) {
  DwgEntityDrawing *d = Golden();
  DwgEntityView *world = WorldViewPtr(d);
  while (DwgEntity *e = GetFirstSubDwgEntity(&world->Entity)) DropDwgEntity(e);
  const auto g = Groups(d, 2);
  // The one LINE is the edge inside the block kerb, which is written although no insert uses it
  // any more.
  EXPECT_EQ(Records(g, "LINE").size(), 1u);
  // Without model entities no progress is reported, but the dialog must still be opened once and
  // closed once.
  EXPECT_TRUE(WaitLog::Get().positions.empty());
  EXPECT_EQ(WaitLog::Get().shows, 1);
  EXPECT_EQ(WaitLog::Get().kills, 1);
  EXPECT_EQ(CheckWith(PathOf("out.dxf"), "count 0\n"), "");
}

TEST_F(DxfWriterTest, ProgressStaysWithinItsRange) {
  DwgEntityDrawing *d = Golden();
  ASSERT_FALSE(Write(d, 1).empty());
  const auto &positions = WaitLog::Get().positions;
  // max_element of an empty list gives end(), which must not be dereferenced, so the test stops
  // here if no progress came.
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(*std::max_element(positions.begin(), positions.end()), 100);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

// The target must hold either the old contents or the whole new file, never a part, and the
// drawing must be as usable after a failure as before.
TEST_F(DxfWriterTest, FailuresLeaveTheTargetAlone) {
  DwgEntityDrawing *d = Golden();
  // A folder that does not exist: -1, no dialog, nothing made.
  EXPECT_EQ(WriteDXF(d, Wide(PathOf("missing/out.dxf")).c_str()), -1);
  EXPECT_EQ(WaitLog::Get().shows, 0);
  // A failing write at several places: -1, the old target byte for byte, no temporary file left.
  const std::string target = PathOf("kept.dxf");
  std::ofstream(target, std::ios::binary) << "old contents";
  // From a failure at the very first write to one after part of the output has gone through.
  for (uint64_t after : {0ull, 100ull, 3000ull}) {
    PlatformFailWritesAfter(after);
    EXPECT_EQ(WriteDXF(d, Wide(target).c_str()), -1) << after;
    PlatformFailWritesAfter(std::nullopt);
    EXPECT_EQ(ReadBytes(target), "old contents");
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder_)) files.push_back(entry.path().filename());
    // Listing the whole folder also catches a leftover temporary file under a name the test does
    // not know.
    EXPECT_EQ(files, std::vector<std::string>{"kept.dxf"});
    // A failed write must also leave the UsedFlag of the drawing and of its first layer at 0.
    EXPECT_EQ(d->Entity.UsedFlag + static_cast<DwgLayer *>(d->Layers.Head)->Entity.UsedFlag, 0);
  }
  // The failure pattern ends: the file replaces the old one.
  EXPECT_EQ(WriteDXF(d, Wide(target).c_str()), 1);
  EXPECT_NE(ReadBytes(target), "old contents");
}

TEST_F(DxfWriterTest, EllipsesKeepTheirShape) {
  DwgEntityDrawing *d = Golden();
  for (DwgEntity *e = GetFirstSubDwgEntity(Model(d)); e;) {
    // The next record is fetched first, because the current one may be dropped and its link with
    // it.
    DwgEntity *next = NextRecord(e);
    if (RecordHeader(e)->StructID == STRUCTID_DwgEntityEllipse) DropDwgEntity(e);
    e = next;
  }
  // Ratio 2: the minor axis (length 2 x 4 along y) becomes the major one.
  DwgEntityEllipse *e = NewDwgEllipse(Model(d));
  e->Center = sPoint{10, 10, 0};
  e->MajorAxisEndPt = sPoint{14, 10, 0};
  e->MinorToMajorAxisRatio = 2.0;
  e->StartAngle = 0.0;
  e->EndAngle = GEN_PI;
  // Equal parameters: a full ellipse.
  DwgEntityEllipse *full = NewDwgEllipse(Model(d));
  full->Center = sPoint{0, 20, 0};
  full->MajorAxisEndPt = sPoint{3, 20, 0};
  full->MinorToMajorAxisRatio = 0.5;
  full->StartAngle = full->EndAngle = 1.0;
  const auto g = Groups(d, 2);
  const auto ellipses = Records(g, "ELLIPSE");
  ASSERT_EQ(ellipses.size(), 2u);
  EXPECT_EQ(Value(ellipses[0], 40), "0.5");
  EXPECT_EQ(Value(ellipses[0], 11), "0.0");
  EXPECT_EQ(Value(ellipses[0], 21), "8.0");
  // With the axes exchanged, the parameters move back a quarter turn: 0 to pi becomes -pi/2 to
  // pi/2. At -pi/2 the new axis (0, 8) with ratio 0.5 gives (4, 0) from the centre, the same start
  // point as before.
  EXPECT_EQ(Value(ellipses[0], 41), "-1.571");
  EXPECT_EQ(Value(ellipses[0], 42), "1.571");
  EXPECT_EQ(Value(ellipses[1], 41), "1.0");
  // The end is the start plus a full turn, 1 + 6.283, so that the reader does not see an arc of no
  // length.
  EXPECT_EQ(Value(ellipses[1], 42), "7.283");
  // The point at the start parameter is still (14, 10): the reader's own construction agrees.
  EXPECT_EQ(CheckWith(PathOf("out.dxf"), "ELLIPSE 2\nat ELLIPSE major_axis 0 8 0\nvalue ELLIPSE ratio 0.5\n"), "");
}

// Random ellipses far from the origin, every orientation, ratios either side of 1, full and open: the
// curve the file describes (read back from its groups) passes through the drawing's own points.
TEST_F(DxfWriterTest, EllipsesDescribeTheSameCurveAtEveryOrientation) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto on = [](sPoint c, sPoint m, double ratio, double t) {
    // The curve of the drawing: centre + cos t x major + sin t x ratio x (major turned a quarter left).
    return sPoint{c.x + std::cos(t) * m.x - std::sin(t) * ratio * m.y, c.y + std::cos(t) * m.y + std::sin(t) * ratio * m.x, 0};
  };
  for (int round = 0; round < 40; ++round) {
    DwgEntityDrawing *d = Drawing(0);
    WorldViewPtr(d);
    d->Current.Layer = Layer(d, u"0");
    d->DXFOutDecimalPlaces = 16;
    DwgEntityEllipse *e = NewDwgEllipse(Model(d));
    const double length = 0.5 + 100 * unit(rng), direction = 2 * GEN_PI * unit(rng);
    const sPoint c{1e6 * (unit(rng) - 0.5), -5e5 + 1e3 * unit(rng), 0};
    const sPoint m{length * std::cos(direction), length * std::sin(direction), 0};
    e->Center = c;
    e->MajorAxisEndPt = sPoint{c.x + m.x, c.y + m.y, 0};
    // Odd rounds have ratios from 0.2 to 1 and even rounds from 1 to 5, where the writer has to
    // exchange the axes. Every fifth round is a full ellipse, which falls on odd and even rounds
    // in turn.
    e->MinorToMajorAxisRatio = round % 2 ? 0.2 + 0.8 * unit(rng) : 1.0 + 4 * unit(rng);
    e->StartAngle = 2 * GEN_PI * unit(rng);
    e->EndAngle = round % 5 == 0 ? e->StartAngle : 2 * GEN_PI * unit(rng);
    const bool full = e->StartAngle == e->EndAngle;
    const double sweep = full ? 2 * GEN_PI : ClockWiseAngleBetween(e->StartAngle, e->EndAngle);
    // That is 0.001 drawing units, for coordinates of up to about half a million.
    const double tolerance = 1e-9 * 1e6;

    // Formats 1 and above: the ELLIPSE's own curve.
    const auto ellipse = Records(Groups(d, 2), "ELLIPSE");
    ASSERT_EQ(ellipse.size(), 1u);
    auto num = [&](int code) { return std::stod(Value(ellipse[0], code)); };
    const sPoint wc{num(10), num(20), 0}, wm{num(11), num(21), 0};
    const double wr = num(40), w0 = num(41), w1 = num(42);
    EXPECT_LE(wr, 1.0);
    // A full ellipse is compared by plain difference, because its two parameters mean the same
    // direction and the angle between them would not show the whole turn.
    EXPECT_NEAR(full ? w1 - w0 : ClockWiseAngleBetween(w0, w1), sweep, 1e-9);
    // The start, a point on the way and the end. Exchanging the axes only shifts the parameter by
    // a constant, so equal shares of the sweep must give equal points; the middle one catches a
    // curve run through backwards.
    for (double share : {0.0, 0.3, 1.0}) {
      const sPoint want = on(c, m, e->MinorToMajorAxisRatio, e->StartAngle + share * sweep);
      const sPoint got = on(wc, wm, wr, w0 + share * sweep);
      EXPECT_NEAR(got.x, want.x, tolerance) << round << " " << share;
      EXPECT_NEAR(got.y, want.y, tolerance) << round << " " << share;
    }

    // Format 0: every vertex of the approximation on the curve, an open arc from end to end.
    const auto g0 = Groups(d, 0);
    const auto vertices = Records(g0, "VERTEX");
    ASSERT_GE(vertices.size(), 2u);
    EXPECT_EQ(Value(Records(g0, "POLYLINE")[0], 70), full ? "1" : "0");
    for (size_t k = 0; k < vertices.size(); ++k) {
      // A full ellipse has 128 steps and does not repeat its first point, as the closed flag draws
      // the last segment. An open arc of n vertices has n - 1 equal steps and includes its end;
      // the check for two vertices above keeps the divisor from being 0.
      const double t = e->StartAngle + (full ? 2 * GEN_PI / 128 : sweep / double(vertices.size() - 1)) * double(k);
      const sPoint want = on(c, m, e->MinorToMajorAxisRatio, t);
      EXPECT_NEAR(std::stod(Value(vertices[k], 10)), want.x, tolerance) << round << " vertex " << k;
      EXPECT_NEAR(std::stod(Value(vertices[k], 20)), want.y, tolerance) << round << " vertex " << k;
    }
    if (full) {
      EXPECT_EQ(vertices.size(), 128u);
    }
  }
}

}  // namespace
