// DXF files of another program in releases 12, 2000, 2010 and 2018 (tests/fixtures/dxf/make_world.py
// writes them with python3-ezdxf): thickness, the extrusion -Z and extrusions plan but for rounding,
// nested mirrored 3D blocks, an array insert, a true colour, an invisible entity, the insert of an
// undefined block and a spline-fit polyline of only its frame. Each is read, its closing report must name
// exactly what the drawing model cannot hold, and it is written at every format and compared with the
// original in world coordinates, every block exploded, by the independent reader (compare_world.py).
// The reader's own details that those files cannot show (the order of groups, an array of made-up size)
// follow at the end.
#include "DxfTestSupport.h"
#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_TEXT.h"
#include "dwg/DWG_DXFIN.h"
#include "platform/win/WinString.h"

#include <cstdio>

namespace {

std::u16string CoreText(uint32_t id, const char16_t *a1 = nullptr, const char16_t *a2 = nullptr) {
  char16_t text[2048];
  GetPNCoreString(id, text, int32_t(sizeof text), a1, a2, nullptr, nullptr);
  return text;
}

std::u16string LastMessage() {
  const auto &lines = RecordedHostText::Lines();
  return lines.empty() ? u"" : lines.back();
}

struct WorldFile {
  const char *file;
  const char16_t *lost;      // the kinds of the closing report
  const char16_t *imported;  // entities kept
  const char16_t *ignored;   // entities lost
};

std::ostream &operator<<(std::ostream &out, const WorldFile &f) { return out << f.file; }

// What every file leaves out: two lines' thickness, the spline-fit polyline of only its frame (an entity
// lost) and the undefined block, whose insert is kept; from release 2000 on also the invisible line.
// Kept: the five entities of the two blocks, and in model space the two lines, the five entities in -Z
// and the five turned (four each in release 12, which has no ELLIPSE), the nearly plan arc, the elevated
// ellipse (not in release 12), two inserts, the twelve and the six of the arrays, the true-colour line
// and the circle on the layer of true colour (neither in release 12), the invisible line in release 12
// (which has no group 60) and the insert of the undefined block.
const WorldFile kWorldFiles[] = {
    {"world_r12.dxf", u"thickness (2), POLYLINE spline frame (1), INSERT of an undefined block (1)", u"38", u"1"},
    {"world_r2000.dxf", u"thickness (2), invisible (1), POLYLINE spline frame (1), INSERT of an undefined block (1)",
     u"42", u"2"},
    {"world_r2010.dxf", u"thickness (2), invisible (1), POLYLINE spline frame (1), INSERT of an undefined block (1)",
     u"42", u"2"},
    {"world_r2018.dxf", u"thickness (2), invisible (1), POLYLINE spline frame (1), INSERT of an undefined block (1)",
     u"42", u"2"},
};

class DxfWorldTest : public DxfTest, public ::testing::WithParamInterface<WorldFile> {
 protected:
  DwgEntityDrawing *Read(const std::string &path) {
    RecordedHostText::Lines().clear();
    DwgEntityDrawing *d = ReadDXF(Utf8ToUtf16(path).c_str());
    if (d) drawings_.push_back(d);
    return d;
  }
  // The independent reader compares the written file with the original in world coordinates: "" when
  // they agree.
  static std::string CompareWorld(const std::string &original, const std::string &written, int32_t format) {
    const std::string script = std::string(OSTR_FIXTURES_DIR) + "/dxf/compare_world.py";
    const std::string log = written + ".compare.log";
    const std::string command = "/usr/bin/python3 '" + script + "' '" + original + "' '" + written + "' " +
                                std::to_string(format) + " > '" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    return status == 0 ? std::string() : ReadBytes(log);
  }
};

TEST_P(DxfWorldTest, ReadWrittenAtEveryFormatAndComparedInTheWorld) {
  const WorldFile &f = GetParam();
  const std::string original = std::string(OSTR_FIXTURES_DIR) + "/dxf/" + f.file;
  DwgEntityDrawing *d = Read(original);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Utf16ToUtf8(LastMessage()),
            Utf16ToUtf8(CoreText(10451, f.lost) + CoreText(10454, f.imported, f.ignored)));
  for (int32_t format : {0, 1, 2, 4}) {
    const std::string written = PathOf("f" + std::to_string(format) + "_" + f.file);
    d->DXFFormat = format;
    ASSERT_EQ(WriteDXF(d, Utf8ToUtf16(written).c_str()), 1) << format;
    EXPECT_EQ(CompareWorld(original, written, format), "") << "at format " << format;
    // The insert of the undefined block stays, with the (empty) block it names.
    // Formats 0 and 1 write the names of BLOCK records in capitals.
    int inserts = 0, blocks = 0;
    const std::vector<DxfGroup> groups = ParseGroups(ReadBytes(written));
    for (const auto &record : Records(groups, "INSERT")) inserts += Value(record, 2) == "nowhere" ? 1 : 0;
    for (const auto &record : Records(groups, "BLOCK"))
      blocks += Value(record, 2) == (format < 2 ? "NOWHERE" : "nowhere") ? 1 : 0;
    EXPECT_EQ(inserts, 1) << format;
    EXPECT_EQ(blocks, 1) << format;
  }
}

INSTANTIATE_TEST_SUITE_P(OtherPrograms, DxfWorldTest, ::testing::ValuesIn(kWorldFiles),
                         [](const auto &info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

class DxfReaderDetailsTest : public DxfTest {
 protected:
  // The drawing of one ENTITIES section of these (code, value) lines.
  DwgEntityDrawing *ReadEntities(const std::vector<std::pair<int, std::string>> &groups) {
    std::string bytes = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
    for (const auto &[code, value] : groups) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%3i", code);
      bytes += std::string(digits) + "\r\n" + value + "\r\n";
    }
    bytes += "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
    const std::string path = PathOf("order.dxf");
    std::ofstream(path, std::ios::binary) << bytes;
    RecordedHostText::Lines().clear();
    DwgEntityDrawing *d = ReadDXF(Utf8ToUtf16(path).c_str());
    if (d) drawings_.push_back(d);
    return d;
  }
};

// A LINE's thickness (39) is no height, before or after the end point's z; a true colour (420) wins over
// the colour index on either side of it.
TEST_F(DxfReaderDetailsTest, ThicknessAndTrueColourInEitherOrder) {
  const struct {
    std::vector<std::pair<int, std::string>> groups;
    double endZ;
    bool thick;  // reported as thickness
    uint16_t colourMode;
    uint32_t rgb;  // 0x00BBGGRR when explicit
  } cases[] = {
      {{{0, "LINE"}, {10, "1"}, {20, "2"}, {30, "0.5"}, {11, "4"}, {21, "6"}, {31, "1.25"}, {39, "7.5"}}, 1.25, true,
       DWGMODE_ByLayer, 0},
      {{{0, "LINE"}, {39, "7.5"}, {10, "1"}, {20, "2"}, {30, "0.5"}, {11, "4"}, {21, "6"}, {31, "1.25"}}, 1.25, true,
       DWGMODE_ByLayer, 0},
      {{{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "3"}, {21, "0"}, {39, "-2"}}, 0.0, true, DWGMODE_ByLayer, 0},
      {{{0, "LINE"}, {62, "5"}, {420, "1193046"}, {11, "1"}}, 0.0, false, DWGMODE_Explicit, 0x563412},
      {{{0, "LINE"}, {420, "1193046"}, {62, "256"}, {11, "1"}}, 0.0, false, DWGMODE_Explicit, 0x563412},
  };
  for (const auto &c : cases) {
    DwgEntityDrawing *d = ReadEntities(c.groups);
    ASSERT_NE(d, nullptr);
    auto *line = static_cast<DwgEntityLine *>(WorldViewPtr(d)->Entities.Head);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->EndPt.z, c.endZ) << c.groups.size();
    EXPECT_EQ(line->Attribs.ColourMode, c.colourMode) << c.groups.size();
    if (c.colourMode == DWGMODE_Explicit) EXPECT_EQ(line->Attribs.RGB, c.rgb);
    EXPECT_EQ(Utf16ToUtf8(LastMessage()),
              c.thick ? Utf16ToUtf8(CoreText(10451, u"thickness (1)") + CoreText(10454, u"1", u"0")) : "");
  }
}

// An array insert of made-up size stops at the read's budget of copies, and says so; one whose spacing
// is 0 in a direction holds one copy there, as its copies would lie on one another.
TEST_F(DxfReaderDetailsTest, ArrayInsertsWithinTheirBudget) {
  DwgEntityDrawing *d = ReadEntities({{0, "INSERT"}, {2, "b"}, {70, "5"}, {71, "4"}, {44, "0"}, {45, "2"},
                                      {0, "INSERT"}, {2, "b"}, {70, "32767"}, {71, "32767"}, {44, "1"}, {45, "1"},
                                      {0, "LINE"}, {11, "1"}});
  ASSERT_NE(d, nullptr);
  int32_t inserts = 0;
  for (auto *e = static_cast<DwgEntity *>(WorldViewPtr(d)->Entities.Head); e; e = NextRecord(e))
    inserts += RecordHeader(e)->StructID == STRUCTID_DwgEntityBlockInsert ? 1 : 0;
  // Four rows of one column; then one insert with the copies left of the read's 100000 (three were made).
  EXPECT_EQ(inserts, 4 + 1 + 100000 - 3);
  const std::u16string message = LastMessage();
  // The block b is not defined: every insert of it is counted.
  EXPECT_EQ(Utf16ToUtf8(message),
            Utf16ToUtf8(CoreText(10451, u"array insert copies (1), INSERT of an undefined block (100002)") +
                        CoreText(10454, u"100003", u"0")));
}

}  // namespace
