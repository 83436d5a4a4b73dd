// The DXF reader: line ends and format errors, the header variables and table records, the entity
// kinds with their mirrored extrusion, the closing report, markers inside values, the writer's files
// read back (goldens and fresh output of every format) and files written by another program (ezdxf).
#include "DxfTestSupport.h"
#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "dwg/DWG_DXFIN.h"
#include "platform/win/WinString.h"

#include <cmath>
#include <cstdio>

namespace {

using Pairs = std::vector<std::pair<int, std::string>>;

// The groups as a file: codes as "%3i" (or "%i" when unpadded), every line ended by eol.
std::string Join(const Pairs &groups, const std::string &eol = "\r\n", bool unpadded = false) {
  std::string out;
  for (const auto &[code, value] : groups) {
    // Sixteen characters hold any 32-bit int with its sign and the terminator. Padding gives "  0"
    // for 0 and " 10" for 10, while codes of three or more digits such as 370 or 1001 look the
    // same either way.
    char digits[16];
    std::snprintf(digits, sizeof digits, unpadded ? "%i" : "%3i", code);
    out += digits + eol + value + eol;
  }
  return out;
}

Pairs Section(const std::string &name, const Pairs &body) {
  // An empty body still gives a well-formed section, which ReadEntities relies on when a test
  // passes no tables.
  Pairs g{{0, "SECTION"}, {2, name}};
  g.insert(g.end(), body.begin(), body.end());
  g.push_back({0, "ENDSEC"});
  return g;
}

Pairs Table(const std::string &name, const Pairs &records) {
  // The count in group 70 is 1 however many records follow. Tests that put several records in one
  // table therefore also show that the reader does not stop at the declared count.
  Pairs g{{0, "TABLE"}, {2, name}, {70, "1"}};
  g.insert(g.end(), records.begin(), records.end());
  g.push_back({0, "ENDTAB"});
  return g;
}

// A whole file of the given sections, ended by EOF.
Pairs File(std::initializer_list<Pairs> sections) {
  Pairs g;
  for (const Pairs &s : sections) g.insert(g.end(), s.begin(), s.end());
  // The closing EOF is what makes the groups a complete file: the same sections without it are
  // refused in the format-error test.
  g.push_back({0, "EOF"});
  return g;
}

std::string Number(double v) {
  char text[64];
  // Adding 0.0 turns a negative zero into a positive one, so a mirrored coordinate of 0 prints as
  // "0.000" and not "-0.000". A tiny negative value that rounds to zero would still print with its
  // sign.
  std::snprintf(text, sizeof text, "%.3f", v + 0.0);
  return text;
}
std::string Degrees(double radians) { return Number(radians * 180.0 / GEN_PI); }
std::string Utf8(const sChar *s) { return s ? Utf16ToUtf8(sCharPtr(s)) : ""; }
std::string Point(const sPoint &p) { return "(" + Number(p.x) + "," + Number(p.y) + "," + Number(p.z) + ")"; }

std::string Attribs(const DwgEntityAttribs *a) {
  // The RGB value and the line type's name are printed in explicit mode only. In the other modes
  // these fields do not decide how the entity looks, so a difference in them must not make two
  // descriptions unequal. A missing layer or line type prints as "-".
  std::string s = " layer=" + (a->Layer ? Utf8(a->Layer->LayerName) : "-");
  s += " colour=" + std::to_string(a->ColourMode);
  if (a->ColourMode == DWGMODE_Explicit) s += ":" + std::to_string(a->RGB);
  s += " ltype=" + std::to_string(a->LineTypeMode);
  if (a->LineTypeMode == DWGMODE_Explicit) s += ":" + (a->LineType ? Utf8(a->LineType->LineTypeName) : "-");
  return s;
}

// One line per entity: kind, attributes and geometry to three decimals (angles in degrees).
std::string DescribeEntity(DwgEntity *e) {
  std::string s;
  switch (RecordHeader(e)->StructID) {
    case STRUCTID_DwgEntityLine: {
      auto *l = reinterpret_cast<DwgEntityLine *>(e);
      s = "LINE " + Point(l->StartPt) + Point(l->EndPt);
      break;
    }
    case STRUCTID_DwgEntityCircle: {
      auto *c = reinterpret_cast<DwgEntityCircle *>(e);
      s = "CIRCLE " + Point(c->Center) + " r=" + Number(c->Radius);
      break;
    }
    case STRUCTID_DwgEntityArc: {
      auto *a = reinterpret_cast<DwgEntityArc *>(e);
      s = "ARC " + Point(a->Center) + " r=" + Number(a->Radius) + " " + Degrees(a->StartAngle) + ".." +
          Degrees(a->EndAngle);
      break;
    }
    case STRUCTID_DwgEntityPoint:
      s = "POINT " + Point(reinterpret_cast<DwgEntityPoint *>(e)->Center);
      break;
    case STRUCTID_DwgEntityPLine: {
      auto *p = reinterpret_cast<DwgEntityPLine *>(e);
      // The flag is reduced to 0 or 1, so any non-zero value compares as closed.
      s = "PLINE closed=" + std::to_string(p->PLine.Closed ? 1 : 0);
      for (sPLineVertex *v = p->PLine.GetFirstVertex(); v; v = v->NextVertex())
        s += " " + Point(v->Point) + "b" + Number(v->Bulge);
      break;
    }
    case STRUCTID_DwgEntityText: {
      auto *t = reinterpret_cast<DwgEntityText *>(e);
      s = "TEXT '" + Utf8(t->Text) + "' " + Point(t->InsertPoint) + Point(t->JustificationPoint) + " h=" +
          Number(t->Height) + " a=" + Degrees(t->Angle) + " w=" + Number(t->WidthFactor) + " align=" +
          std::to_string(t->HorizontalAlignment) + "/" + std::to_string(t->VerticalAlignment) +
          " font=" + (t->Font ? Utf8(t->Font->FontName) : "-");
      break;
    }
    case STRUCTID_DwgEntityBlockInsert: {
      auto *in = reinterpret_cast<DwgEntityBlockInsert *>(e);
      s = "INSERT " + (in->Block ? Utf8(in->Block->BlockName) : "-") + " " + Point(in->InsertPoint) + " s=" +
          Number(in->ScaleX) + "," + Number(in->ScaleY) + "," + Number(in->ScaleZ) + " rot=" +
          Degrees(in->RotationAngleXY);
      break;
    }
    case STRUCTID_DwgEntityEllipse: {
      auto *el = reinterpret_cast<DwgEntityEllipse *>(e);
      // Equal parameters and a sweep of 2 pi both mean the whole ellipse.
      const double sweep = std::fabs(el->EndAngle - el->StartAngle);
      // Parameters 0 and 6.283185307179586 give a sweep of 2 pi and print as "whole"; 0.5 and 1.5
      // give a sweep of 1 and print as a range. Unlike the arc's angles, these parameters are
      // printed in radians.
      const bool whole = sweep == 0.0 || std::fabs(sweep - GEN_TWO_PI) < 1e-3;  // 2 pi as written
      s = "ELLIPSE " + Point(el->Center) + Point(el->MajorAxisEndPt) + " ratio=" + Number(el->MinorToMajorAxisRatio) +
          " " + (whole ? std::string("whole") : Number(el->StartAngle) + ".." + Number(el->EndAngle));
      break;
    }
    default:
      // A kind without a case of its own still yields a line, so an entity nobody expected shows
      // up in the comparison instead of vanishing from it.
      s = "OTHER " + std::to_string(RecordHeader(e)->StructID);
  }
  // The pointer is tested because a kind may have no attributes; its line then ends after the
  // geometry.
  if (const DwgEntityAttribs *a = DwgEntityAttribsOf(e)) s += Attribs(a);
  return s;
}

std::vector<std::string> DescribeList(const LinkedList &list) {
  std::vector<std::string> lines;
  // The lines keep the order of the list, so comparing two results also compares the order of the
  // entities.
  for (auto *e = static_cast<DwgEntity *>(list.Head); e; e = NextRecord(e)) lines.push_back(DescribeEntity(e));
  return lines;
}

bool IsSpaceName(const std::string &name) {
  std::string upper = name;
  // The cast to unsigned char is needed because toupper is undefined for negative values, and the
  // bytes of a UTF-8 name above 0x7F are negative where char is signed.
  for (char &ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return upper == "*MODEL_SPACE" || upper == "*PAPER_SPACE";
}

// The drawing's tables and entities as lines: what a round trip must keep. The line types BYBLOCK and
// BYLAYER and the space blocks are the file's framing, left out.
std::vector<std::string> Describe(DwgEntityDrawing *d) {
  std::vector<std::string> lines;
  for (auto *t = static_cast<DwgLineType *>(d->LineTypes.Head); t; t = NextRecord(t)) {
    const std::string name = Utf8(t->LineTypeName);
    if (name == "BYBLOCK" || name == "BYLAYER") continue;
    std::string s = "LTYPE " + name + " '" + Utf8(t->Description) + "' n=" + std::to_string(t->NumElements);
    // The lengths follow the name on the same line, so a changed dash pattern fails the comparison
    // even when the number of elements agrees.
    for (uint32_t i = 0; i < t->NumElements; ++i) s += " " + Number(t->SubLength[i]);
    lines.push_back(s);
  }
  // Masking with 7 keeps the three low flag bits. A difference in any other layer flag does not
  // show here and needs a check of its own, as in the table-record test.
  for (auto *l = static_cast<DwgLayer *>(d->Layers.Head); l; l = NextRecord(l))
    lines.push_back("LAYER " + Utf8(l->LayerName) + " on/frozen/locked=" + std::to_string(l->Flags & 7) +
                    " rgb=" + std::to_string(l->RGB) + " ltype=" + (l->LineType ? Utf8(l->LineType->LineTypeName) : "-"));
  for (auto *f = static_cast<DwgEntityFont *>(d->Fonts.Head); f; f = NextRecord(f))
    lines.push_back("STYLE " + Utf8(f->FontName) + " file=" + Utf8(f->VendrakFontFileName) + " w=" + Number(f->WidthFactor));
  for (auto *b = static_cast<DwgEntityBlock *>(d->Blocks.Head); b; b = NextRecord(b)) {
    if (IsSpaceName(Utf8(b->BlockName))) continue;
    lines.push_back("BLOCK " + Utf8(b->BlockName) + " " + Point(b->OriginPoint));
    // A block's entities are indented by two blanks. Filters that look for "ELLIPSE" or "PLINE" at
    // the start of a line therefore touch the world view's entities and leave the blocks alone.
    for (const std::string &e : DescribeList(b->Entities)) lines.push_back("  " + e);
  }
  for (const std::string &e : DescribeList(WorldViewPtr(d)->Entities)) lines.push_back(e);
  return lines;
}

template <typename T>
T *Nth(const LinkedList &list, int n) {
  // Counting starts at 0, and a list that is too short gives null. The cast to T is not checked
  // against the record's StructID, so the caller must know which kind stands at that place.
  auto *e = static_cast<T *>(list.Head);
  while (e && n-- > 0) e = NextRecord(e);
  return e;
}

class DxfReaderTest : public DxfTest {
 protected:
  // Reads the bytes as a file; the drawing, when there is one, is dropped after the test.
  DwgEntityDrawing *ReadData(const std::string &bytes, const std::string &name = "in.dxf") {
    const std::string path = PathOf(name);
    // The stream is a temporary and closes at the end of this statement, so the bytes are in the
    // file before ReadFile opens it. Binary mode keeps the line ends exactly as the test wrote
    // them.
    std::ofstream(path, std::ios::binary) << bytes;
    return ReadFile(path);
  }
  DwgEntityDrawing *ReadFile(const std::string &path) {
    // Earlier text is dropped first, so that Message() and the checks for no text at all speak of
    // this read alone.
    RecordedHostText::Lines().clear();
    DwgEntityDrawing *d = ReadDXF(Utf8ToUtf16(path).c_str());
    // The fixture now owns the drawing and drops it after the test. A test that drops one earlier
    // must first take it out of this list, as the prefix test does.
    if (d) drawings_.push_back(d);
    return d;
  }
  DwgEntityDrawing *Read(const Pairs &groups) { return ReadData(Join(groups)); }
  // The world view's entities of a file with these entity records.
  DwgEntityDrawing *ReadEntities(const Pairs &entities, const Pairs &tables = {}) {
    return Read(File({Section("TABLES", tables), Section("ENTITIES", entities)}));
  }
  static LinkedList &ModelList(DwgEntityDrawing *d) { return WorldViewPtr(d)->Entities; }
  static std::u16string Message() {
    const auto &lines = RecordedHostText::Lines();
    // Just the last recorded line is returned, and an empty string when there is none. The closing
    // report is compared as one such line, which is why the expected text is joined from several
    // parts.
    return lines.empty() ? u"" : lines.back();
  }
  // The independent reader compares a written file with the original: "" when they agree.
  static std::string Compare(const std::string &original, const std::string &written) {
    const std::string script = std::string(OSTR_FIXTURES_DIR) + "/dxf/compare_dxf.py";
    const std::string log = written + ".compare.log";
    // Output and errors of the script both go to the log beside the written file. On a non-zero
    // exit the log becomes the return value, so a failed EXPECT prints what the script found.
    const std::string command = "/usr/bin/python3 '" + script + "' '" + original + "' '" + written + "' > '" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    return status == 0 ? std::string() : ReadBytes(log);
  }
  static std::u16string CoreText(uint32_t id, const char16_t *a1 = nullptr, const char16_t *a2 = nullptr) {
    char16_t text[2048];
    // The size is passed in bytes, 4096 for these 2048 characters. Building expected messages from
    // the text ids and arguments keeps the tests independent of the wording of the texts.
    GetPNCoreString(id, text, int32_t(sizeof text), a1, a2, nullptr, nullptr);
    return text;
  }
};

const Pairs kLayerRoad = Table("LAYER", {{0, "LAYER"}, {2, "Road"}, {62, "3"}, {70, "0"}});
const Pairs kSomeEntities = {{0, "LINE"}, {8, "Road"},  {10, "1.5"}, {20, "2"}, {11, "3"}, {21, "-4.25"},
                              {0, "CIRCLE"}, {10, "5"}, {20, "6"},   {40, "2.5"}, {0, "TEXT"}, {1, " two  blanks "}};

TEST_F(DxfReaderTest, EveryLineEndReadsToTheSameDrawing) {
  // The file is built once and joined with different line ends, so the line end and the padding of
  // the codes are the only things that differ between the reads.
  const Pairs file = File({Section("TABLES", kLayerRoad), Section("ENTITIES", kSomeEntities)});
  DwgEntityDrawing *reference = ReadData(Join(file, "\r\n"));
  ASSERT_NE(reference, nullptr);
  const std::vector<std::string> expected = Describe(reference);
  // The line has no groups 30 and 31, so both z values come out as 0.
  EXPECT_NE(std::find(expected.begin(), expected.end(),
                      "LINE (1.500,2.000,0.000)(3.000,-4.250,0.000) layer=Road colour=2 ltype=2"),
            expected.end());
  // Values keep their blanks; the layer "Road" is the green of pen 3.
  EXPECT_EQ(Utf8(Nth<DwgEntityText>(ModelList(reference), 2)->Text), " two  blanks ");
  EXPECT_EQ(Nth<DwgLayer>(reference->Layers, 0)->RGB, uint32_t(GetRGBFromVendrakPen(3)));
  const struct {
    const char *eol;
    bool unpadded;
  } variants[] = {{"\n", false}, {"\r", false}, {"\n\r", false}, {"\r\n", true}, {"\n", true}};
  for (const auto &v : variants) {
    // "\n\r" is the hard variant: read as two separate line ends it would put an empty line after
    // every code and value and shift the pairs. The drawing must equal the one read with "\r\n" in
    // tables, entities and order.
    DwgEntityDrawing *d = ReadData(Join(file, v.eol, v.unpadded));
    ASSERT_NE(d, nullptr) << "line end " << int(v.eol[0]) << " unpadded " << v.unpadded;
    EXPECT_EQ(Describe(d), expected) << "line end " << int(v.eol[0]) << " unpadded " << v.unpadded;
  }
}

TEST_F(DxfReaderTest, FormatErrorsGiveTheMessageAndNoDrawing) {
  const std::string good = Join(File({Section("ENTITIES", kSomeEntities)}));
  // Apart from the empty, unfinished and cut files, each case spoils one code line in an otherwise
  // complete small file. The cut file loses its last five bytes, "EOF" and its line end, and so
  // ends on a code 0 without a value. The long case has 745 digits on a code line; a value of that
  // length is accepted and shortened in the test of long values.
  const struct {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"no EOF", Join(Section("ENTITIES", kSomeEntities))},
      {"minus one as a code", "  0\r\nSECTION\r\n -1\r\nENTITIES\r\n  0\r\nEOF\r\n"},
      {"letters in a code", "  0\r\nSECTION\r\n  2x\r\nENTITIES\r\n  0\r\nEOF\r\n"},
      {"a code line of blanks", "  0\r\nSECTION\r\n   \r\nENTITIES\r\n  0\r\nEOF\r\n"},
      {"an empty code line", "  0\r\nSECTION\r\n\r\nENTITIES\r\n  0\r\nEOF\r\n"},
      {"a code without its value", good.substr(0, good.size() - 5)},
      {"a code line too long", "  0\r\nSECTION\r\n" + std::string(745, '1') + "\r\nX\r\n  0\r\nEOF\r\n"},
  };
  for (const auto &c : cases) {
    const std::string path = PathOf("bad.dxf");
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(ReadFile(path), nullptr) << c.name;
    // The message names the file, and it is built with the same path that was read, so a text with
    // a wrong or missing path fails too.
    EXPECT_EQ(Message(), CoreText(10450, Utf8ToUtf16(path).c_str())) << c.name;
  }
  // A file that cannot be opened gives null without a message.
  RecordedHostText::Lines().clear();
  EXPECT_EQ(ReadDXF(Utf8ToUtf16(PathOf("missing.dxf")).c_str()), nullptr);
  EXPECT_TRUE(RecordedHostText::Lines().empty());
}

TEST_F(DxfReaderTest, HeaderVariables) {
  const Pairs ltypes = Table("LTYPE", {{0, "LTYPE"}, {2, "DASHED"}, {73, "0"}, {0, "LTYPE"}, {2, "CONTINUOUS"}});
  const Pairs layers = Table("LAYER", {{0, "LAYER"}, {2, "0"}, {62, "7"}, {0, "LAYER"}, {2, "\\U+00C4RZTE"}, {62, "1"}});
  const Pairs entities = {{0, "POINT"}};
  // The header stands before the tables, as in real files. A layer or line type it names is
  // therefore not yet read at that point, and the name has to be kept until the tables are there.
  auto read = [&](const Pairs &header) {
    return Read(File({Section("HEADER", header), Section("TABLES", ltypes), Section("TABLES", layers),
                      Section("ENTITIES", entities)}));
  };
  // $CELTYPE: by layer or block only sets the mode; a named type becomes current when the table holds it.
  DwgEntityDrawing *d = read({{9, "$CELTYPE"}, {6, "BYLAYER"}});
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Current.LineTypeMode, DWGMODE_ByLayer);
  // The blanks around the word and its small letters must not matter; otherwise this would be
  // looked up as a line type of that name.
  d = read({{9, "$CELTYPE"}, {6, " byblock "}});
  EXPECT_EQ(d->Current.LineTypeMode, DWGMODE_ByBlock);
  d = read({{9, "$CELTYPE"}, {6, "DASHED"}, {9, "$CLAYER"}, {8, "\\U+00e4rzte"}});
  EXPECT_EQ(d->Current.LineTypeMode, DWGMODE_Explicit);
  EXPECT_EQ(Utf8(d->Current.LineType->LineTypeName), "DASHED");
  // The header writes the name with a small a-umlaut and the table with a capital one. The match
  // ignores case beyond ASCII as well, and the layer keeps the table's spelling.
  EXPECT_EQ(Utf8(d->Current.Layer->LayerName), "\xC3\x84RZTE");
  // Limits below 0 are raised to 0; point size and style, ortho, line-type scale.
  d = read({{9, "$LIMMIN"}, {10, "10"}, {20, "-50"}, {9, "$LIMMAX"}, {10, "420"}, {20, "297"}, {9, "$PDMODE"},
            {70, "3"}, {9, "$PDSIZE"}, {40, "-1"}, {9, "$ORTHOMODE"}, {70, "     1"}, {9, "$LTSCALE"}, {40, "2.5"}});
  DwgEntityView *w = WorldViewPtr(d);
  EXPECT_EQ(w->LimitsMinX, 10.0);
  EXPECT_EQ(w->LimitsMinY, 0.0);
  EXPECT_EQ(w->LimitsMaxX, 420.0);
  EXPECT_EQ(w->LimitsMaxY, 297.0);
  EXPECT_EQ(d->PointSymbol, 3);
  // A negative point size of -1 ends as 0, like the limits.
  EXPECT_EQ(d->PointSize, 0.0);
  EXPECT_EQ(w->OrthoEnabled, 1u);
  EXPECT_EQ(d->LineTypeScaleFactor, 2.5f);
  // $CECOLOR by its absolute value; $CELWEIGHT.
  const struct {
    const char *colour;
    uint16_t mode;
    uint32_t rgb;
  } colours[] = {{"256", DWGMODE_ByLayer, 0xFFFFFF}, {"0", DWGMODE_ByBlock, 0xFFFFFF},
                 {"3", DWGMODE_Explicit, uint32_t(GetRGBFromVendrakPen(3))},
                 {"-3", DWGMODE_Explicit, uint32_t(GetRGBFromVendrakPen(3))}};
  // The two modes without a colour of their own leave RGB at 0xFFFFFF. 3 and -3 both end at pen 3,
  // so the sign is dropped before the pen is looked up.
  for (const auto &c : colours) {
    d = read({{9, "$CECOLOR"}, {62, c.colour}, {9, "$CELWEIGHT"}, {370, "25"}});
    EXPECT_EQ(d->Current.ColourMode, c.mode) << c.colour;
    EXPECT_EQ(d->Current.RGB, c.rgb) << c.colour;
    EXPECT_EQ(d->Current.LineWeightMode, DWGMODE_Explicit);
    EXPECT_EQ(d->Current.LineWeight, 25);
  }
}

TEST_F(DxfReaderTest, TableRecords) {
  Pairs twelve;
  // The twelve lengths are simply 1 to 12, so the value in an element tells which group it came
  // from: element 9 holding 10 means the first ten were kept in order and the last two left out.
  for (int i = 1; i <= 12; ++i) twelve.push_back({49, std::to_string(i)});
  Pairs ltype = {{0, "LTYPE"}, {2, "MANY"}, {3, "Many \\U+03A9"}, {73, "12"}, {40, "78"}};
  ltype.insert(ltype.end(), twelve.begin(), twelve.end());
  // Each layer tries one thing: a negative colour means off but keeps its pen; 70 of 5 is frozen
  // (1) plus locked (4); 290 of 0 takes away plotting; a missing colour leaves the layer without
  // the on flag; and the last is named like an entity kind. "many" must find the line type MANY
  // whatever its case.
  const Pairs layers = Table("LAYER", {{0, "LAYER"}, {2, "Off"},      {62, "-7"}, {70, "0"},
                                        {0, "LAYER"}, {2, "Locked"},   {62, "2"},  {70, "5"},  {6, "many"},
                                        {0, "LAYER"}, {2, "NoPlot"},   {62, "1"},  {290, "0"}, {370, "-3"},
                                        {0, "LAYER"}, {2, "NoColour"}, {0, "LAYER"}, {2, "VIEWPORT"}, {62, "4"}});
  // Group 71 of the second style is 6, which splits into 2 and 4, the values expected below for
  // Backwards and UpsideDown. Its face is the name in the extended data, not the one suggested by
  // the file in group 3.
  const Pairs styles = Table("STYLE", {{0, "STYLE"}, {2, "Shapes"}, {70, "1"}, {3, "ltypeshp.shx"},
                                        {0, "STYLE"}, {2, "Notes"},  {70, "0"}, {3, "arial.ttf"}, {41, "0.8"},
                                        {71, "6"},    {1001, "acad"}, {1000, "Arial Narrow"}, {1071, "16777216"},
                                        {0, "STYLE"}, {2, ""},       {3, "txt"}});
  // Both records have the same name. The first gives a width of 10 * 2 = 20 and the second 20 *
  // 1.5 = 30, so the numbers show which one was kept.
  const Pairs vports = Table("VPORT", {{0, "VPORT"}, {2, "*ACTIVE"}, {12, "1"},  {22, "2"},  {40, "10"}, {41, "2"},
                                        {0, "VPORT"}, {2, "*ACTIVE"}, {12, "30"}, {22, "40"}, {40, "20"}, {41, "1.5"},
                                        {14, "0"},    {24, "0.5"},    {51, "90"}, {76, "1"}});
  DwgEntityDrawing *d =
      Read(File({Section("TABLES", Table("LTYPE", ltype)), Section("TABLES", layers), Section("TABLES", styles),
                 Section("TABLES", vports), Section("ENTITIES", {{0, "POINT"}})}));
  ASSERT_NE(d, nullptr);
  // Twelve elements offered: ten kept.
  DwgLineType *many = Nth<DwgLineType>(d->LineTypes, 0);
  EXPECT_EQ(Utf8(many->Description), "Many \xCE\xA9");
  EXPECT_EQ(many->NumElements, 10u);
  EXPECT_EQ(many->SubLength[9], 10.0f);
  EXPECT_EQ(many->PatternLength, 78.0f);
  const struct {
    const char *name;
    uint32_t flags;
    uint32_t rgb;
    uint32_t standard;
  } layerCases[] = {
      {"Off", DWGLAYER_Plotted, uint32_t(GetRGBFromVendrakPen(7)), 0},
      {"Locked", DWGLAYER_Plotted | DWGLAYER_On | DWGLAYER_Frozen | DWGLAYER_Locked, uint32_t(GetRGBFromVendrakPen(2)), 5},
      {"NoPlot", DWGLAYER_On, uint32_t(GetRGBFromVendrakPen(1)), 0},
      {"NoColour", DWGLAYER_Plotted, 0, 0},
      {"VIEWPORT", DWGLAYER_Plotted | DWGLAYER_On, uint32_t(GetRGBFromVendrakPen(4)), 0},
  };
  for (const auto &c : layerCases) {
    DwgLayer *layer = FindDwgLayer(d, Utf8ToUtf16(c.name).c_str());
    ASSERT_NE(layer, nullptr) << c.name;
    EXPECT_EQ(layer->Flags, c.flags) << c.name;
    // An expected colour of 0 marks the layer that had no colour group; its RGB is left unchecked.
    if (c.rgb) {
      EXPECT_EQ(layer->RGB, c.rgb) << c.name;
    }
    EXPECT_EQ(layer->StandardFlags, c.standard) << c.name;
  }
  EXPECT_EQ(FindDwgLayer(d, u"Locked")->LineType, many);
  // The shape file leaves no font; a text style without a name gets the face Arial.
  EXPECT_EQ(FindDwgFont(d, u"Shapes"), nullptr);
  DwgEntityFont *notes = FindDwgFont(d, u"Notes");
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(Utf8(notes->Font), "Arial Narrow");
  EXPECT_EQ(notes->Italic, 1u);
  EXPECT_EQ(notes->WidthFactor, 0.8);
  EXPECT_EQ(notes->Backwards, 2u);
  EXPECT_EQ(notes->UpsideDown, 4u);
  DwgEntityFont *unnamed = FindDwgFont(d, u"");
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(Utf8(unnamed->Font), "Arial");
  // The last view port wins; its width is 41 times the height read before it; zero spacings are ignored.
  DwgEntityView *w = WorldViewPtr(d);
  EXPECT_EQ(w->ViewCenter.x, 30.0);
  EXPECT_EQ(w->ViewCenter.y, 40.0);
  EXPECT_EQ(w->ViewHeight, 20.0);
  EXPECT_EQ(w->ViewWidth, 30.0);
  EXPECT_EQ(w->SnapSpacingY, 0.5);
  // The file gave 0 for x, so the value must be the one a new drawing starts with. A spacing of
  // 0.5 was given for y and is taken.
  EXPECT_EQ(w->SnapSpacingX, WorldViewPtr(Drawing(0))->SnapSpacingX);
  EXPECT_DOUBLE_EQ(w->ViewTwist, GEN_HALF_PI);
  EXPECT_EQ(w->GridEnabled, 1u);
  // The first layer in the list is the first one in the file, so the reader has put no layer of
  // its own in front.
  EXPECT_EQ(Utf8(Nth<DwgLayer>(d->Layers, 0)->LayerName), "Off");
}

TEST_F(DxfReaderTest, EntityKindsAndTheirMirror) {
  // An extrusion whose z is -1 means the shape is drawn as seen from below: x changes sign in its
  // coordinates. The arc at (10, 0) from 0 to 90 degrees moves to (-10, 0); each angle a becomes
  // 180 - a and the ends swap, giving 90 to 180. A bulge changes sign as well, 0.5 to -0.5.
  const std::string down = "-1";
  // Odd input is mixed in on purpose: a y value of 99 before the first vertex belongs to none and
  // is ignored; a closed flag after the vertices still counts; an x scale of 0 becomes 1; "Kerb"
  // finds the block "kerb". Of the curve-fitted polyline the vertex flagged 16 is a control point
  // and is left out, while the one flagged 8 stays. Extended data after a point changes nothing.
  const Pairs entities = {
      {0, "ARC"},    {10, "10"},  {20, "0"},  {40, "5"},  {50, "0"},  {51, "90"}, {230, down},
      {0, "CIRCLE"}, {10, "3"},   {20, "4"},  {40, "1"},  {210, "0"}, {220, "0"}, {230, "1"},
      {0, "CIRCLE"}, {10, "3"},   {20, "4"},  {40, "1"},  {210, "0"}, {220, "0.5"}, {230, "0.866"},
      {0, "CIRCLE"}, {10, "3"},   {20, "4"},  {40, "1"},  {230, down},
      {0, "LINE"},   {10, "1"},   {20, "2"},  {30, "3"},  {12, "4"},  {22, "5"},  {32, "6"},
      {0, "INSERT"}, {2, "Kerb"}, {10, "7"},  {20, "8"},  {41, "0"},  {42, "2"},  {50, "30"},
      {0, "INSERT"}, {2, "kerb"}, {10, "7"},  {20, "8"},  {50, "30"}, {230, down},
      {0, "TEXT"},   {1, "Right"}, {10, "2"}, {20, "1"},  {11, "6"},  {21, "1"},  {72, "2"},  {230, down},
      {0, "TEXT"},   {1, "Fit"},  {10, "2"},  {20, "1"},  {11, "6"},  {21, "1"},  {72, "5"},  {230, down},
      {0, "LWPOLYLINE"}, {20, "99"}, {10, "1"}, {20, "2"}, {42, "0.5"}, {10, "3"}, {20, "4"}, {70, "1"},
      {0, "LWPOLYLINE"}, {10, "1"}, {20, "2"}, {42, "0.5"}, {10, "3"}, {20, "4"}, {230, down},
      {0, "POLYLINE"}, {66, "1"}, {70, "1"}, {0, "VERTEX"}, {10, "0"}, {20, "0"}, {0, "VERTEX"}, {10, "4"},
      {20, "0"},     {42, "1"},   {0, "VERTEX"}, {10, "4"}, {20, "4"}, {0, "SEQEND"},
      {0, "POLYLINE"}, {66, "1"}, {70, "64"}, {0, "VERTEX"}, {10, "0"}, {20, "0"}, {70, "192"}, {0, "VERTEX"},
      {10, "1"},     {20, "1"},   {70, "192"}, {0, "VERTEX"}, {71, "1"}, {72, "2"}, {70, "128"}, {0, "SEQEND"},
      {0, "POLYLINE"}, {66, "1"}, {70, "4"}, {0, "VERTEX"}, {10, "9"}, {20, "9"}, {70, "16"}, {0, "VERTEX"},
      {10, "1"},     {20, "1"},   {70, "8"},  {0, "SEQEND"},
      {0, "ELLIPSE"}, {10, "1"},  {20, "1"},  {11, "2"},  {21, "0"},  {40, "0.5"}, {41, "0.5"}, {42, "1.5"},
      {230, down},
      {0, "ELLIPSE"}, {10, "1"},  {20, "1"},  {11, "2"},  {21, "0"},  {40, "0.5"}, {41, "0"}, {42, "6.283185307179586"},
      {230, down},
      {0, "POINT"},  {10, "-1"},  {20, "-2"}, {1001, "APP"}, {1000, "data"}, {1001, "OTHER"}, {1040, "1"},
  };
  // The line has no start point, so it begins at (0, 0, 0). The MTEXT puts an unsupported kind
  // inside a block, to show that blocks count towards the report too.
  const Pairs blocks = Section("BLOCKS", {{0, "BLOCK"}, {2, "kerb"}, {10, "0"}, {20, "0"}, {0, "LINE"}, {11, "1"},
                                           {0, "MTEXT"}, {1, "x"}, {0, "ENDBLK"}});
  DwgEntityDrawing *d = Read(File({blocks, Section("ENTITIES", entities)}));
  ASSERT_NE(d, nullptr);
  // The mirrored ellipse keeps its centre, because an ellipse is stored in world coordinates; only
  // its parameters are negated and swapped, 0.5..1.5 to -1.5..-0.5. Its axis end is given relative
  // to the centre and kept absolute: (1, 1) plus (2, 0) is (3, 1). The fitted text between x = 2
  // and x = 6 becomes -6 to -2, with its ends swapped so that it still reads from left to right.
  const std::vector<std::string> expected = {
      "ARC (-10.000,0.000,0.000) r=5.000 90.000..180.000 layer=0 colour=2 ltype=2",
      "CIRCLE (3.000,4.000,0.000) r=1.000 layer=0 colour=2 ltype=2",
      "CIRCLE (-3.000,4.000,0.000) r=1.000 layer=0 colour=2 ltype=2",
      "LINE (1.000,2.000,3.000)(4.000,5.000,6.000) layer=0 colour=2 ltype=2",
      "INSERT kerb (7.000,8.000,0.000) s=1.000,2.000,1.000 rot=30.000 layer=0 colour=2 ltype=2",
      // Seen from below the block's z axis points down too.
      "INSERT kerb (-7.000,8.000,0.000) s=-1.000,1.000,-1.000 rot=-30.000 layer=0 colour=2 ltype=2",
      // Anchored right at (6, 1) seen from below: left at (-6, 1), reading on from there.
      "TEXT 'Right' (-6.000,1.000,0.000)(-6.000,1.000,0.000) h=1.000 a=0.000 w=1.000 align=0/0 font=Arial "
      "layer=0 colour=2 ltype=2",
      "TEXT 'Fit' (-6.000,1.000,0.000)(-2.000,1.000,0.000) h=1.000 a=0.000 w=1.000 align=5/0 font=Arial "
      "layer=0 colour=2 ltype=2",
      "PLINE closed=1 (1.000,2.000,0.000)b0.500 (3.000,4.000,0.000)b0.000 layer=0 colour=2 ltype=2",
      "PLINE closed=0 (-1.000,2.000,0.000)b-0.500 (-3.000,4.000,0.000)b0.000 layer=0 colour=2 ltype=2",
      "PLINE closed=1 (0.000,0.000,0.000)b0.000 (4.000,0.000,0.000)b1.000 (4.000,4.000,0.000)b0.000 layer=0 "
      "colour=2 ltype=2",
      "PLINE closed=0 (1.000,1.000,0.000)b0.000 layer=0 colour=2 ltype=2",
      "ELLIPSE (1.000,1.000,0.000)(3.000,1.000,0.000) ratio=0.500 -1.500..-0.500 layer=0 colour=2 ltype=2",
      "ELLIPSE (1.000,1.000,0.000)(3.000,1.000,0.000) ratio=0.500 whole layer=0 colour=2 ltype=2",
      "POINT (-1.000,-2.000,0.000) layer=0 colour=2 ltype=2",
  };
  EXPECT_EQ(DescribeList(ModelList(d)), expected);
  // The block keeps its line; its MTEXT is counted as lost.
  DwgEntityBlock *kerb = FindDwgBlock(d, u"kerb");
  ASSERT_NE(kerb, nullptr);
  EXPECT_EQ(DescribeList(kerb->Entities),
            std::vector<std::string>{"LINE (0.000,0.000,0.000)(1.000,0.000,0.000) layer=0 colour=2 ltype=2"});
  // Entities kept: 16, the block's line among them (the mesh and the dropped circle are not); lost: the
  // block's MTEXT, the mesh and the circle, never the SEQENDs.
  EXPECT_EQ(Message(), CoreText(10451, u"MTEXT (1), POLYLINE (1)") + CoreText(10452, u"1") + CoreText(10454, u"16", u"3"));
}

TEST_F(DxfReaderTest, EntityAttributes) {
  const Pairs tables = Table("LTYPE", {{0, "LTYPE"}, {2, "DASHED"}});
  const Pairs layers = Table("LAYER", {{0, "LAYER"}, {2, "Road"}, {0, "LAYER"}, {2, "\\U+03A9"}});
  // The names differ from the tables in case, down to the hex digits of the escape, and must still
  // find the records. The third point names a layer and a line type that exist nowhere.
  const Pairs entities = {{0, "POINT"}, {8, "road"}, {6, "dashed"}, {62, "-1"}, {370, "-2"}, {48, "0.5"},
                           {0, "POINT"}, {8, "\\U+03a9"}, {6, "BYBLOCK"}, {62, "0"}, {370, "-3"},
                           {0, "POINT"}, {8, "Nowhere"}, {6, "Nothing"}, {62, "256"}, {370, "35"}};
  DwgEntityDrawing *d = Read(File({Section("TABLES", tables), Section("TABLES", layers), Section("ENTITIES", entities)}));
  ASSERT_NE(d, nullptr);
  const DwgEntityAttribs &a = Nth<DwgEntityPoint>(ModelList(d), 0)->Attribs;
  EXPECT_EQ(Utf8(a.Layer->LayerName), "Road");
  EXPECT_EQ(a.LineTypeMode, DWGMODE_Explicit);
  EXPECT_EQ(Utf8(a.LineType->LineTypeName), "DASHED");
  EXPECT_EQ(a.ColourMode, DWGMODE_Explicit);
  // The entity's colour is -1 and ends at pen 1, so the sign is dropped here as it is for the
  // header's current colour.
  EXPECT_EQ(a.RGB, uint32_t(GetRGBFromVendrakPen(1)));
  EXPECT_EQ(a.LineWeightMode, DWGMODE_ByBlock);
  EXPECT_EQ(a.LineTypeScale, 0.5f);
  const DwgEntityAttribs &b = Nth<DwgEntityPoint>(ModelList(d), 1)->Attribs;
  EXPECT_EQ(Utf8(b.Layer->LayerName), "\xCE\xA9");
  EXPECT_EQ(b.LineTypeMode, DWGMODE_ByBlock);
  EXPECT_EQ(b.ColourMode, DWGMODE_ByBlock);
  EXPECT_EQ(b.LineWeightMode, DWGMODE_Explicit);
  // A weight of -3 is explicit with the value 0, whereas -2 on the first point sets the by-block
  // mode instead.
  EXPECT_EQ(b.LineWeight, 0);
  // A layer the table does not hold is made with colour 7 and CONTINUOUS; an unknown line type is filled
  // in at the end with the current one.
  const DwgEntityAttribs &c = Nth<DwgEntityPoint>(ModelList(d), 2)->Attribs;
  ASSERT_NE(c.Layer, nullptr);
  EXPECT_EQ(Utf8(c.Layer->LayerName), "Nowhere");
  EXPECT_EQ(c.Layer->RGB, uint32_t(GetRGBFromVendrakPen(7)));
  EXPECT_EQ(Utf8(c.Layer->LineType->LineTypeName), "CONTINUOUS");
  // This compares pointers: the entity shares the drawing's current line type record and does not
  // hold a copy of it.
  EXPECT_EQ(c.LineType, d->Current.LineType);
  EXPECT_EQ(c.ColourMode, DWGMODE_ByLayer);
  EXPECT_EQ(c.LineWeight, 35);
}

TEST_F(DxfReaderTest, ClosingReport) {
  const Pairs some = {{0, "MTEXT"}, {1, "a"}, {0, "HATCH"}, {0, "MTEXT"}, {0, "3DSOLID"}, {0, "SOLID"}};
  // Only unsupported kinds: 10667, and the drawing with its tables.
  DwgEntityDrawing *d = ReadEntities(some, kLayerRoad);
  ASSERT_NE(d, nullptr);
  // With nothing supported in the file the single text 10667 takes the place of the list of kinds.
  // The drawing is still returned, so its tables are not lost.
  EXPECT_EQ(Message(), CoreText(10667));
  EXPECT_NE(FindDwgLayer(d, u"Road"), nullptr);
  // With a supported one: every part in its order, exact; a whole kind is listed only once.
  const Pairs blocks = Section("BLOCKS", {{0, "BLOCK"}, {2, "site"}, {1, "C:\\plans\\site.dwg"}, {0, "ENDBLK"},
                                           {0, "BLOCK"}, {2, "area"}, {1, "area.dwg"}, {0, "ENDBLK"}});
  Pairs entities = some;
  // One line is kept. The two path data records are counted in a part of their own, and the circle
  // is tilted because its extrusion points along x.
  entities.insert(entities.end(), {{0, "LINE"}, {0, "PELORINPATHDATA"}, {0, "OstranePathData"},
                                   {0, "CIRCLE"}, {40, "1"}, {210, "1"}, {230, "0"}});
  d = Read(File({blocks, Section("ENTITIES", entities)}));
  ASSERT_NE(d, nullptr);
  // The total of 8 lost is 5 of the listed kinds, 1 tilted circle and 2 path data records. Kinds
  // are listed in the order they first appear, so the second MTEXT raises the first entry's count
  // and adds no entry.
  EXPECT_EQ(Message(), CoreText(10451, u"MTEXT (2), HATCH (1), 3DSOLID (1), SOLID (1)") + CoreText(10452, u"1") +
                           CoreText(10453, u"2") + CoreText(10665, u"C:\\plans\\site.dwg, area.dwg") +
                           CoreText(10454, u"1", u"8"));
  // Nothing unusual: no message at all.
  d = ReadEntities(kSomeEntities, kLayerRoad);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(RecordedHostText::Lines().empty());
}

TEST_F(DxfReaderTest, MarkersInsideValuesAndLongValues) {
  // 744 characters is the longest value kept whole. The text in the file has one more, a "y", and
  // the expected result is this string without it.
  const std::string long744(744, 'x');
  // Words such as ENDSEC, EOF and SEQEND end something only as the value of group 0. As a text, a
  // layer name or a table name they are plain data, and a reader that searched for the bare word
  // would stop too early.
  const Pairs entities = {{0, "TEXT"},  {1, "ENDSEC"}, {0, "TEXT"}, {1, "EOF"},  {0, "TEXT"}, {1, "VIEWPORT"},
                           {0, "TEXT"},  {8, "VIEWPORT"}, {1, "SEQEND"}, {0, "TEXT"}, {1, long744 + "y"},
                           {0, "POINT"}, {0, "VIEWPORT"}, {0, "LINE"}};
  const Pairs layers = Table("LAYER", {{0, "LAYER"}, {2, "VIEWPORT"}, {0, "LAYER"}, {2, "ENDTAB"}});
  for (const char *eol : {"\r\n", "\n", "\r", "\n\r"}) {
    DwgEntityDrawing *d = ReadData(Join(File({Section("TABLES", layers), Section("ENTITIES", entities)}), eol));
    // The line end is printed as a character number, since the raw character would garble the
    // failure text.
    ASSERT_NE(d, nullptr) << int(eol[0]);
    EXPECT_NE(FindDwgLayer(d, u"ENDTAB"), nullptr) << int(eol[0]);
    // The VIEWPORT entity is read over; the LINE after it is read.
    std::vector<std::string> texts;
    for (auto *e = static_cast<DwgEntity *>(ModelList(d).Head); e; e = NextRecord(e))
      texts.push_back(RecordHeader(e)->StructID == STRUCTID_DwgEntityText
                          ? Utf8(reinterpret_cast<DwgEntityText *>(e)->Text)
                          : "#" + std::to_string(RecordHeader(e)->StructID));
    // The two numbers are the struct ids of the point and the line. Nothing stands between them,
    // so the VIEWPORT entity left no record and did not swallow its neighbour.
    EXPECT_EQ(texts, (std::vector<std::string>{"ENDSEC", "EOF", "VIEWPORT", "SEQEND", long744, "#832", "#833"}))
        << int(eol[0]);
    EXPECT_EQ(Utf8(Nth<DwgEntityText>(ModelList(d), 3)->Attribs.Layer->LayerName), "VIEWPORT");
  }
}

TEST_F(DxfReaderTest, ValuesDecodeByTheirCodePage) {
  auto file = [](const std::string &codePage, const std::string &text, const char *version = nullptr) {
    Pairs header;
    // This assignment replaces the header, so it must come before the code page is added. Each
    // variable is left out entirely when its argument is null or empty, which is a different case
    // from an empty value.
    if (version) header = {{9, "$ACADVER"}, {1, version}};
    if (!codePage.empty()) header.insert(header.end(), {{9, "$DWGCODEPAGE"}, {3, codePage}});
    return Join(File({Section("HEADER", header), Section("ENTITIES", {{0, "TEXT"}, {1, text}})}));
  };
  // Some literals are split in two because a hex escape takes in every hex digit that follows:
  // without the split the "d" would become part of the escape before it. EF BF BD in the expected
  // texts is the replacement character U+FFFD. In the last case \M+1C4E3 becomes U+C4E3, \U+zz has
  // no hex digits and stays as it is, and \U+41 is accepted with two digits.
  const struct {
    const char *codePage;
    std::string bytes;
    const char *expected;  // UTF-8
    const char *version;   // $ACADVER, when given
  } cases[] = {
      {"ANSI_1252", "\xC4rzte \x80", "\xC3\x84rzte \xE2\x82\xAC", nullptr},  // Windows-1252 bytes
      {"", "\xC4rzte", "\xC3\x84rzte", nullptr},                               // no code page: as our format 0
      {"ANSI_1252", "\xC3\x84rzte", "\xC3\x84rzte", nullptr},                  // UTF-8 under that header
      {"ANSI_1251", "\xC4\xEE\xF0\xEE\xE3\xE0", "\xD0\x94\xD0\xBE\xD1\x80\xD0\xBE\xD0\xB3\xD0\xB0", "AC1015"},
      {"ansi_1250", "\xA3\xF3" "d\x9F", "\xC5\x81\xC3\xB3" "d\xC5\xBA", nullptr},  // Polish, any case
      {"ANSI_932", "\x93\xB9 \x93", "\xE9\x81\x93 \xEF\xBF\xBD", nullptr},   // a lead byte cut by the line end
      {"ANSI_1251", "\xD0\x94", "\xD0\x94", "AC1021"},  // release 2007 on: UTF-8 whatever is declared
      {"ANSI_9999", "\xC4rzte", "\xEF\xBF\xBDrzte", nullptr},  // a code page not known: as UTF-8
      {"ANSI_1252", "A\\U+00C4\\M+1C4E3\\U+zz\\U+41", "A\xC3\x84\xEC\x93\xA3\\U+zzA", nullptr},  // escapes
  };
  for (const auto &c : cases) {
    DwgEntityDrawing *d = ReadData(file(c.codePage, c.bytes, c.version));
    ASSERT_NE(d, nullptr) << c.expected;
    EXPECT_EQ(Utf8(Nth<DwgEntityText>(ModelList(d), 0)->Text), c.expected);
  }
}

// Every golden file, and the writer's fresh output of a drawing whose names need escaping or making
// safe, read back to the same tables and geometry.
TEST_F(DxfReaderTest, TheWritersFilesReadBack) {
  // The expected lines come from the drawing in memory and not from a file, so an error that the
  // writer and a stored description shared could not hide.
  const std::vector<std::string> golden = Describe(BuildGoldenDrawing(Drawing(0)));
  for (int format : {0, 1, 2, 4}) {
    DwgEntityDrawing *d = ReadFile(std::string(OSTR_FIXTURES_DIR) + "/dxf/golden_f" + std::to_string(format) + ".dxf");
    ASSERT_NE(d, nullptr) << format;
    std::vector<std::string> got = Describe(d), expected = golden;
    if (format == 0) {
      // Plain DXF has no ELLIPSE: the writer draws the two as polylines of 128 and 33 vertices.
      std::erase_if(expected, [](const std::string &s) { return s.starts_with("ELLIPSE"); });
      const size_t before = got.size();
      // A vertex prints as at least 26 characters, so even the polyline of 33 vertices is longer
      // than 850. The limit of 500 picks out these stand-alone long lines, and the count below
      // makes sure that exactly two were removed.
      std::erase_if(got, [](const std::string &s) { return s.starts_with("PLINE") && s.size() > 500; });
      EXPECT_EQ(before - got.size(), 2u);
    }
    // Formats 0 and 1 write block names in capitals.
    if (format < 2)
      for (std::string &line : expected)
        if (line.starts_with("BLOCK kerb") || line.starts_with("INSERT kerb")) line.replace(line.find("kerb"), 4, "KERB");
    // Files name no current text style: the completion makes the font Arial for it.
    std::erase(got, "STYLE Arial file= w=0.000");
    EXPECT_EQ(got, expected) << format;
    EXPECT_TRUE(RecordedHostText::Lines().empty()) << format;
  }

  DwgEntityDrawing *source = BuildGoldenDrawing(Drawing(0));
  DwgLayer *amp = Layer(source, u"A&B");
  DwgLayer *omega = Layer(source, u"\u03A9mega");
  amp->LineType = omega->LineType = Nth<DwgLineType>(source->LineTypes, 0);
  DwgEntityBlock *block = Block(source, u"\u03A9 block");
  // The block needs something in it, so that the count of 1 after reading shows its content came
  // back and not just its name.
  NewDwgCircle(&block->Entity)->Radius = 1.0;
  DwgEntityBlockInsert *insert = NewDwgBlockInsert(Model(source));
  insert->Block = block;
  insert->ScaleX = insert->ScaleY = insert->ScaleZ = 1.0;
  insert->Attribs.Layer = omega;
  NewDwgPoint(Model(source))->Attribs.Layer = amp;
  // The same drawing is written in every format, so making names safe for one format must not
  // change the names held in the drawing; otherwise the last check would fail for the later
  // formats.
  for (int format : {0, 1, 2, 4}) {
    const std::string written = Write(source, format, "names.dxf");
    ASSERT_FALSE(written.empty()) << format;
    DwgEntityDrawing *d = ReadFile(PathOf("names.dxf"));
    ASSERT_NE(d, nullptr) << format;
    // The golden drawing has nine entities in its world view, so the insert and the point added
    // above are at 9 and 10. Adding an entity to the golden drawing shifts both numbers.
    auto *readInsert = Nth<DwgEntityBlockInsert>(ModelList(d), 9);
    auto *readPoint = Nth<DwgEntityPoint>(ModelList(d), 10);
    // The point comes after the insert in the list, so finding it proves that the insert pointer
    // used on the next line is not null either.
    ASSERT_NE(readPoint, nullptr) << format;
    ASSERT_EQ(RecordHeader(readInsert)->StructID, STRUCTID_DwgEntityBlockInsert) << format;
    ASSERT_NE(readInsert->Block, nullptr) << format;
    // Just the first letter is compared, which takes two bytes in UTF-8. The rest of the block
    // name is not pinned down here.
    EXPECT_EQ(Utf8(readInsert->Block->BlockName).substr(0, 2), "\xCE\xA9") << format;
    EXPECT_EQ(CountLListElements(&readInsert->Block->Entities), 1) << format;
    EXPECT_EQ(Utf8(readInsert->Attribs.Layer->LayerName), "\xCE\xA9mega") << format;
    // Formats 0 and 1 drop "&" from names; the reference follows the record either way.
    EXPECT_EQ(Utf8(readPoint->Attribs.Layer->LayerName), format < 2 ? "AB" : "A&B") << format;
  }
}

// Files of another program: the entity counts and coordinates, and nothing reported.
TEST_F(DxfReaderTest, FilesOfAnotherProgram) {
  const std::vector<std::string> common = {
      "LINE (0.000,0.000,0.000)(10.000,5.000,0.000) layer=Road colour=2 ltype=2",
      "LINE (-3.000,2.000,1.000)(4.000,-6.000,1.000) layer=0 colour=2 ltype=2",
      "ARC (1.000,2.000,0.000) r=3.000 0.000..90.000 layer=0 colour=2 ltype=2",
      "CIRCLE (5.000,5.000,0.000) r=2.500 layer=0 colour=2 ltype=2",
  };
  // This polyline is expected from the newer file alone, because LWPOLYLINE does not exist in R12.
  // It stands between the common entities and the rest, so the lists are joined in that order.
  const std::string lw = "PLINE closed=1 (0.000,0.000,0.000)b0.000 (4.000,0.000,0.000)b1.000 "
                         "(4.000,4.000,0.000)b0.000 layer=0 colour=2 ltype=2";
  const std::string rest[] = {
      "PLINE closed=0 (0.000,0.000,0.000)b0.000 (3.000,0.000,0.000)b0.500 (3.000,3.000,0.000)b0.000 layer=0 "
      "colour=2 ltype=2",
      // Without a group 7 the text takes the drawing's current font, not the file's STANDARD.
      "TEXT 'Hello' (2.000,3.000,0.000)(0.000,0.000,0.000) h=0.500 a=0.000 w=1.000 align=0/0 font=Arial "
      "layer=0 colour=2 ltype=2",
      "INSERT kerb (20.000,0.000,0.000) s=2.000,1.000,1.000 rot=30.000 layer=0 colour=2 ltype=2",
  };
  for (const char *name : {"foreign_r12.dxf", "foreign_r2000.dxf"}) {
    DwgEntityDrawing *d = ReadFile(std::string(OSTR_FIXTURES_DIR) + "/dxf/" + name);
    ASSERT_NE(d, nullptr) << name;
    std::vector<std::string> expected = common;
    if (std::string(name) == "foreign_r2000.dxf") expected.push_back(lw);
    expected.insert(expected.end(), std::begin(rest), std::end(rest));
    EXPECT_EQ(DescribeList(ModelList(d)), expected) << name;
    DwgEntityBlock *kerb = FindDwgBlock(d, u"kerb");
    ASSERT_NE(kerb, nullptr) << name;
    // The insert scales and turns the block, but the block's own line keeps its unscaled
    // coordinates.
    EXPECT_EQ(DescribeList(kerb->Entities),
              std::vector<std::string>{"LINE (0.000,0.000,0.000)(1.000,0.000,0.000) layer=0 colour=2 ltype=2"});
    EXPECT_EQ(FindDwgLayer(d, u"Road")->RGB, uint32_t(GetRGBFromVendrakPen(3))) << name;
    EXPECT_TRUE(RecordedHostText::Lines().empty()) << name << ": " << Utf16ToUtf8(Message());
  }
}

// Every prefix of a golden file reads to a drawing or to null, without a crash or a leak.
TEST_F(DxfReaderTest, EveryPrefixOfAFileIsSafe) {
  const std::string bytes = ReadBytes(std::string(OSTR_FIXTURES_DIR) + "/dxf/golden_f2.dxf");
  ASSERT_FALSE(bytes.empty());
  int drawings = 0;
  // Within 200 bytes of either end each length is tried, and every seventh in between to save
  // time. The steps of 1 near the end make sure that the full length is reached and that no cut
  // inside the closing groups is skipped.
  for (size_t n = 0; n <= bytes.size(); n += (n < 200 || bytes.size() - n < 200) ? 1 : 7) {
    DwgEntityDrawing *d = ReadData(bytes.substr(0, n), "prefix.dxf");
    drawings += d ? 1 : 0;
    if (d) {
      // Each drawing is dropped at once so that they do not pile up. It is taken out of the
      // fixture's list first, or the fixture would drop it a second time.
      drawings_.pop_back();
      DropDwgDrawing(&d);
    }
  }
  // Only prefixes that reach the EOF group read whole.
  EXPECT_GE(drawings, 1);
  EXPECT_LE(drawings, 4);
}

// The please-wait dialog: shown with its title, told each whole percentage once, and a cancel returns
// what was read so far.
TEST_F(DxfReaderTest, ProgressAndCancel) {
  // The slots take bare function pointers, so the handlers are static and share their state
  // through static functions. A local class cannot have static data members, hence the
  // function-local variables.
  struct Wait {
    static std::vector<int32_t> &Positions() {
      static std::vector<int32_t> p;
      return p;
    }
    static int &Cancel() {
      static int cancel = 0;
      return cancel;
    }
    static int32_t Show(HWND, const char16_t *, const char16_t *, int32_t) { return 1; }
    static int32_t Update(int32_t position) { return Positions().push_back(position), 1; }
    static int32_t Kill() { return 1; }
    // The cancel is reported after three positions, so it falls in the middle of the file: some
    // points have been read by then and many are still to come.
    static int32_t Cancelling() { return Cancel() && Positions().size() >= 3 ? 1 : 0; }
  };
  // The handlers must be in their slots before the read starts, since the reader reaches the
  // dialog through them.
  GVSlot(block(), SLOT_HostShowPleaseWaitDialog) = reinterpret_cast<void *>(&Wait::Show);
  GVSlot(block(), SLOT_HostUpdatePleaseWaitDialog) = reinterpret_cast<void *>(&Wait::Update);
  GVSlot(block(), SLOT_HostKillPleaseWaitDialog) = reinterpret_cast<void *>(&Wait::Kill);
  GVSlot(block(), SLOT_HostIsPleaseWaitDialogCancelling) = reinterpret_cast<void *>(&Wait::Cancelling);
  Pairs many;
  for (int i = 0; i < 2000; ++i) many.insert(many.end(), {{0, "POINT"}, {10, std::to_string(i)}});
  const std::string file = Join(File({Section("ENTITIES", many)}));
  DwgEntityDrawing *d = ReadData(file);
  ASSERT_NE(d, nullptr);
  std::vector<int32_t> &p = Wait::Positions();
  EXPECT_EQ(CountLListElements(&ModelList(d)), 2000);
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.back(), 100);
  EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
  // adjacent_find looks for two equal neighbours. Together with the sorted check, finding none
  // means that the positions rise strictly and none is told twice.
  EXPECT_EQ(std::adjacent_find(p.begin(), p.end()), p.end());
  // The handler that cancels counts these positions. Left over from the first read, they would
  // make it cancel straight away instead of after three new ones.
  p.clear();
  Wait::Cancel() = 1;
  d = ReadData(file);
  // The switch is static and outlives the test, so it is reset before any check that could end the
  // test early.
  Wait::Cancel() = 0;
  ASSERT_NE(d, nullptr);
  const int32_t kept = CountLListElements(&ModelList(d));
  // More than 0 shows that a cancelled read keeps its work; fewer than 2000 shows that it did
  // stop.
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 2000);
}

// Files of other programs that used to lose or merge data (tests/fixtures/dxf/make_faults.py writes
// them with python3-ezdxf): what each reads to, what the closing report says was lost, and the round
// trip - read, written at formats 2 and 0, read by ezdxf - compared with the original by the independent
// reader entity by entity (layers, coordinates, heights, bulges, texts).
TEST_F(DxfReaderTest, FilesOfOtherProgramsLoseAndMergeNothing) {
  const std::string by = " colour=2 ltype=2";
  struct Case {
    const char *file;
    std::vector<std::string> model;
    std::vector<const char *> layers;  // UTF-8: layers the drawing must hold
    std::u16string report;
  };
  // A report can mention something without counting it as lost: the polyline width is listed, but
  // its total is 3 kept and 0 lost, because the polyline itself was read. In the last case the 5
  // lost are the four listed kinds and one more from the part with text 10452.
  const Case cases[] = {
      // Paper space first: the model space after it is read all the same; the sheet is reported.
      {"paper_first.dxf",
       {"LINE (1.000,2.000,0.000)(3.000,4.000,0.000) layer=0" + by, "CIRCLE (5.000,5.000,0.000) r=1.500 layer=0" + by},
       {"0"},
       CoreText(10451, u"paper space (3), VIEWPORT (1)") + CoreText(10454, u"3", u"4")},
      // Cyrillic names in their code page: two layers, each line on its own.
      {"cp1251.dxf",
       {"LINE (0.000,0.000,0.000)(10.000,0.000,0.000) layer=\xD0\x94\xD0\xBE\xD1\x80\xD0\xBE\xD0\xB3\xD0\xB0" + by,
        "LINE (0.000,5.000,0.000)(10.000,5.000,0.000) layer=\xD0\xA2\xD1\x80\xD0\xBE\xD1\x82\xD1\x83\xD0\xB0" + by,
        "TEXT '\xD0\xA3\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0 \xD0\x9B\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xBD\xD0\xB0' "
        "(1.000,1.000,0.000)(0.000,0.000,0.000) h=2.500 a=0.000 w=1.000 align=0/0 font=Arial "
        "layer=\xD0\xA2\xD1\x80\xD0\xBE\xD1\x82\xD1\x83\xD0\xB0" + by},
       {"\xD0\x94\xD0\xBE\xD1\x80\xD0\xBE\xD0\xB3\xD0\xB0", "\xD0\xA2\xD1\x80\xD0\xBE\xD1\x82\xD1\x83\xD0\xB0"},
       u""},
      // A double-byte code page.
      {"cp932.dxf",
       {"LINE (0.000,0.000,0.000)(7.000,1.000,0.000) layer=\xE9\x81\x93\xE8\xB7\xAF" + by,
        "TEXT '\xE4\xBA\xA4\xE5\xB7\xAE\xE7\x82\xB9 A' (2.000,2.000,0.000)(0.000,0.000,0.000) h=1.000 a=0.000 "
        "w=1.000 align=0/0 font=Arial layer=\xE9\x81\x93\xE8\xB7\xAF" + by},
       {"\xE9\x81\x93\xE8\xB7\xAF"},
       u""},
      // No LAYER table: the layers named are made.
      {"r12_layers.dxf",
       {"LINE (0.000,0.000,0.000)(17.000,23.000,0.000) layer=L1" + by, "CIRCLE (3.000,4.000,0.000) r=2.000 layer=0" + by},
       {"L1", "0"},
       u""},
      // Elevation and 3D vertices kept; the width, which the drawing model has no room for, reported.
      {"heights.dxf",
       {"PLINE closed=1 (0.000,0.000,12.500)b0.000 (10.000,0.000,12.500)b0.000 (10.000,5.000,12.500)b0.000 layer=0" + by,
        "PLINE closed=0 (4.000,5.000,6.000)b0.000 (7.000,8.000,9.000)b0.000 (1.000,2.000,3.000)b0.000 layer=0" + by,
        "PLINE closed=0 (0.000,0.000,-2.250)b0.000 (3.000,0.000,-2.250)b0.500 (3.000,3.000,-2.250)b0.000 layer=0" + by},
       {"0"},
       CoreText(10451, u"polyline width (1)") + CoreText(10454, u"3", u"0")},
      // What was lost, by kind: the block's ATTDEF and SOLID, the attribute, the MTEXT; no SEQEND.
      {"lost_kinds.dxf",
       {"PLINE closed=0 (0.000,0.000,0.000)b0.000 (0.000,1.000,0.000)b0.000 (1.000,1.000,0.000)b0.000 layer=0" + by,
        "PLINE closed=0 (1.000,0.000,0.000)b0.000 (1.000,1.000,0.000)b0.000 (2.000,1.000,0.000)b0.000 layer=0" + by,
        "PLINE closed=0 (2.000,0.000,0.000)b0.000 (2.000,1.000,0.000)b0.000 (3.000,1.000,0.000)b0.000 layer=0" + by,
        "INSERT tag (20.000,0.000,0.000) s=1.000,1.000,1.000 rot=0.000 layer=0" + by},
       {"0"},
       CoreText(10451, u"ATTDEF (1), SOLID (1), ATTRIB (1), MTEXT (1)") + CoreText(10452, u"1") +
           CoreText(10454, u"5", u"5")},
  };
  for (const Case &c : cases) {
    const std::string original = std::string(OSTR_FIXTURES_DIR) + "/dxf/" + c.file;
    DwgEntityDrawing *d = ReadFile(original);
    ASSERT_NE(d, nullptr) << c.file;
    EXPECT_EQ(DescribeList(ModelList(d)), c.model) << c.file;
    // Both sides are turned into UTF-8 so that a failure prints readable text.
    EXPECT_EQ(Utf16ToUtf8(Message()), Utf16ToUtf8(c.report)) << c.file;
    for (const char *name : c.layers) {
      DwgLayer *layer = FindDwgLayer(d, Utf8ToUtf16(name).c_str());
      ASSERT_NE(layer, nullptr) << c.file << " " << name;
      // Among these files only the one without a LAYER table names a layer L1, so its presence
      // selects the case whose layers were all made by the reader.
      if (FindDwgLayer(d, u"L1")) {
        // A layer made for an entity has the defaults: colour 7, on, plotted, CONTINUOUS.
        EXPECT_EQ(layer->RGB, uint32_t(GetRGBFromVendrakPen(7))) << name;
        EXPECT_EQ(layer->Flags, uint32_t(DWGLAYER_On | DWGLAYER_Plotted)) << name;
        EXPECT_EQ(Utf8(layer->LineType->LineTypeName), "CONTINUOUS") << name;
      }
    }
    for (int32_t format : {2, 0}) {
      // Format and file name are both part of the name, so neither the written files nor the
      // comparison logs beside them overwrite each other.
      const std::string written = PathOf("back_f" + std::to_string(format) + "_" + c.file);
      // The format is a field of the drawing that the writer reads, so it has to be set before
      // each write. The same drawing serves both formats, and the first write must leave it fit
      // for the second.
      d->DXFFormat = format;
      ASSERT_EQ(WriteDXF(d, Utf8ToUtf16(written).c_str()), 1) << c.file;
      // The original is compared with the written file by the script and not by this reader, so an
      // error that reader and writer both make is still found.
      EXPECT_EQ(Compare(original, written), "") << c.file << " at format " << format;
    }
  }
}

// These two functions are tested without a fixture, as they need no started engine.
TEST(DxfReaderPieces, GroupCodeTextAndDecoding) {
  const struct {
    const char16_t *text;
    int32_t code;
  } codes[] = {{u"  8", 1}, {u"", 1}, {u"-1", 0}, {u"1a", 0}, {u" 10 ", 1}, {u"+1", 0}};
  for (const auto &c : codes) EXPECT_EQ(IsDXFGroupCodeText(c.text), c.code) << Utf16ToUtf8(c.text);
  const struct {
    const char16_t *in;
    const char16_t *out;
  } texts[] = {{u"\\U+00C4RZTE", u"\u00C4RZTE"},
               {u"a\\U+03a9b", u"a\u03A9b"},
               {u"\\M+1C4E3!", u"\uC4E3!"},
               {u"\\u+0041", u"\\u+0041"},
               {u"\\U+0000x", u"\\U+0000x"},
               {u"\\U+", u"\\U+"},
               {u"tail\\U+4", u"tail\u0004"},
               {u"A & B \\P", u"A & B \\P"}};
  for (const auto &t : texts) {
    char16_t out[64];
    // The function fills the buffer given and returns a pointer to the decoded text, which is why
    // the call can be compared directly.
    EXPECT_EQ(std::u16string(DecodeDXFText(t.in, out)), t.out) << Utf16ToUtf8(t.in);
  }
}

}  // namespace
