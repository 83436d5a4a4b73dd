// Support of the DXF writer tests: a scratch folder for written files, the file read back as its
// (code, value) pairs, the independent reader check (python3-ezdxf through check_dxf.py), and the small
// drawing of the golden files.
#pragma once
#include "DrawingModelFixture.h"
#include "dwg/DWG_DXFOUT.h"
#include "general/GEN_POINTS.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

struct DxfGroup {
  int code;
  std::string value;
};

inline std::string ReadBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The pairs of a file whose every line ends CR LF (a line without one fails the test).
inline std::vector<DxfGroup> ParseGroups(const std::string &bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF at byte " << at;
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  std::vector<DxfGroup> groups;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) groups.push_back({std::stoi(lines[i]), lines[i + 1]});
  return groups;
}

// The value of the first group code after the header variable name ("" when absent).
inline std::string HeaderValue(const std::vector<DxfGroup> &g, const std::string &variable) {
  for (size_t i = 0; i + 1 < g.size(); ++i)
    if (g[i].code == 9 && g[i].value == variable) return g[i + 1].value;
  return "";
}

inline int CountGroups(const std::vector<DxfGroup> &g, int code, const std::string &value) {
  int n = 0;
  for (const DxfGroup &x : g) n += (x.code == code && x.value == value) ? 1 : 0;
  return n;
}

// The groups of the records named `record` (0 record ... up to the next group 0).
inline std::vector<std::vector<DxfGroup>> Records(const std::vector<DxfGroup> &g, const std::string &record) {
  std::vector<std::vector<DxfGroup>> out;
  for (size_t i = 0; i < g.size(); ++i) {
    if (g[i].code != 0 || g[i].value != record) continue;
    std::vector<DxfGroup> r;
    for (size_t j = i + 1; j < g.size() && g[j].code != 0; ++j) r.push_back(g[j]);
    out.push_back(r);
  }
  return out;
}

inline std::string Value(const std::vector<DxfGroup> &record, int code) {
  for (const DxfGroup &x : record)
    if (x.code == code) return x.value;
  return "<none>";
}

class DxfTest : public DrawingModelTest {
 protected:
  void SetUp() override {
    DrawingModelTest::SetUp();
    std::string pattern = (std::filesystem::temp_directory_path() / "dxf-test-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    folder_ = name.data();
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    DrawingModelTest::TearDown();
  }

  std::string PathOf(const std::string &name) const { return folder_ + "/" + name; }
  static std::u16string Wide(const std::string &s) { return std::u16string(s.begin(), s.end()); }

  // Writes the drawing at the format and returns the file's bytes ("" when WriteDXF failed).
  std::string Write(DwgEntityDrawing *d, int32_t format, const std::string &name = "out.dxf") {
    d->DXFFormat = format;
    const std::string path = PathOf(name);
    if (WriteDXF(d, Wide(path).c_str()) != 1) return "";
    return ReadBytes(path);
  }
  std::vector<DxfGroup> Groups(DwgEntityDrawing *d, int32_t format) { return ParseGroups(Write(d, format)); }

  // Runs the independent reader on a file against an expectation list; "" when it passes, else what
  // it printed.
  static std::string Check(const std::string &path, const std::string &expected) {
    const std::string script = std::string(OSTR_FIXTURES_DIR) + "/dxf/check_dxf.py";
    const std::string log = path + ".check.log";
    const std::string command = "/usr/bin/python3 '" + script + "' '" + path + "' '" + expected + "' > '" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    return status == 0 ? std::string() : ("status " + std::to_string(status) + ": " + ReadBytes(log));
  }
  // The check with an expectation list written here.
  std::string CheckWith(const std::string &path, const std::string &expectations) {
    const std::string list = path + ".expected.txt";
    std::ofstream(list) << expectations;
    return Check(path, list);
  }

  std::string folder_;
};

// The drawing of the golden files (its extents come from a line and a circle): two line types, layers 0, Road (off, green) and DEFPOINTS, the font
// Standard, the block kerb with one line, and in model space one entity of each kind: a red dashed line
// on Road, a circle, an arc, a point, a closed bulged polyline, a text, an insert of kerb, a full ellipse
// and an elliptical arc. Three decimals.
inline DwgEntityDrawing *BuildGoldenDrawing(DwgEntityDrawing *d) {
  DwgEntityView *world = WorldViewPtr(d);
  world->ViewCenter = sPoint{20.0, 0.0, 0.0};
  world->ViewHeight = 20.0;
  world->ViewWidth = 40.0;
  world->ViewTwist = 0.0;
  world->SnapBase = sPoint{};
  world->SnapSpacingX = world->SnapSpacingY = 1.0;
  world->GridSpacingX = world->GridSpacingY = 10.0;
  world->SnapEnabled = world->GridEnabled = world->OrthoEnabled = 0;
  world->LimitsMinX = world->LimitsMinY = 0.0;
  world->LimitsMaxX = 420.0;
  world->LimitsMaxY = 297.0;

  DwgLineType *continuous = NewDwgLineType(d);
  CopyTosChar(SCHAR_TAG, &continuous->LineTypeName, u"CONTINUOUS");
  CopyTosChar(SCHAR_TAG, &continuous->Description, u"Solid line");
  DwgLineType *dashed = NewDwgLineType(d);
  CopyTosChar(SCHAR_TAG, &dashed->LineTypeName, u"DASHED");
  CopyTosChar(SCHAR_TAG, &dashed->Description, u"Dashed __ __");
  dashed->NumElements = 2;
  dashed->SubLength[0] = 0.5f;
  dashed->SubLength[1] = -0.25f;
  dashed->PatternLength = 0.75f;

  auto layer = [d](const char16_t *name, uint32_t flags, uint32_t rgb, DwgLineType *type) {
    DwgLayer *l = NewDwgLayer(d);
    CopyTosChar(SCHAR_TAG, &l->LayerName, name);
    l->Flags = flags;
    l->StandardFlags = 0;
    l->RGB = rgb;
    l->LineWeight = 0;
    l->LineType = type;
    return l;
  };
  DwgLayer *zero = layer(u"0", DWGLAYER_On | DWGLAYER_Plotted, 0xFFFFFF, continuous);
  DwgLayer *road = layer(u"Road", DWGLAYER_Plotted, 0x00FF00, dashed);
  layer(u"DEFPOINTS", DWGLAYER_On | DWGLAYER_Plotted, 0xFFFFFF, continuous);

  DwgEntityFont *standard = NewDwgFont(d);
  CopyTosChar(SCHAR_TAG, &standard->FontName, u"Standard");
  CopyTosChar(SCHAR_TAG, &standard->VendrakFontFileName, u"txt");
  standard->WidthFactor = 1.0;

  d->Current = DwgEntityAttribs{};
  d->Current.Layer = zero;
  d->Current.LineType = continuous;
  d->Current.ColourMode = d->Current.LineTypeMode = d->Current.LineWeightMode = DWGMODE_ByLayer;
  d->Current.RGB = 0xFFFFFF;
  d->Current.LineTypeScale = 1.0f;
  d->CurrentFont = standard;
  d->LineTypeScaleFactor = 1.0f;
  d->PointSymbol = 0;
  d->PointSize = 0.0;
  d->DXFOutDecimalPlaces = 3;
  d->ExportOnlyNonImportedData = 0;

  DwgEntityBlock *kerb = NewDwgBlock(d);
  CopyTosChar(SCHAR_TAG, &kerb->BlockName, u"kerb");
  DwgEntityLine *edge = NewDwgLine(&kerb->Entity);
  edge->StartPt = sPoint{0, 0, 0};
  edge->EndPt = sPoint{1, 0, 0};

  DwgEntity *model = &world->Entity;
  DwgEntityLine *line = NewDwgLine(model);
  line->Attribs.Layer = road;
  line->Attribs.LineTypeMode = DWGMODE_Explicit;
  line->Attribs.LineType = dashed;
  line->Attribs.ColourMode = DWGMODE_Explicit;
  line->Attribs.RGB = 0x0000FF;
  line->StartPt = sPoint{0, -3, 0};
  line->EndPt = sPoint{10, 5, 0};
  DwgEntityCircle *circle = NewDwgCircle(model);
  circle->Center = sPoint{5, 5, 0};
  circle->Radius = 2.5;
  DwgEntityArc *arc = NewDwgArc(model);
  arc->Center = sPoint{0, 0, 0};
  arc->Radius = 3.0;
  arc->StartAngle = 0.0;
  arc->EndAngle = GEN_HALF_PI;
  DwgEntityPoint *point = NewDwgPoint(model);
  point->Center = sPoint{1, 2, 0};
  DwgEntityPLine *pline = NewDwgPLine(model);
  pline->PLine.Closed = 1;
  for (auto [x, y, bulge] : {std::tuple{0.0, 0.0, 0.0}, {4.0, 0.0, 1.0}, {4.0, 4.0, 0.0}}) {
    sPoint p{x, y, 0.0};
    pline->PLine.Add(&p, bulge, 0, 0, nullptr);
  }
  DwgEntityText *text = NewDwgText(model);
  CopyTosChar(SCHAR_TAG, &text->Text, u"Hello");
  text->Font = standard;
  text->InsertPoint = sPoint{2, 3, 0};
  text->Height = 0.5;
  text->WidthFactor = 1.0;
  DwgEntityBlockInsert *insert = NewDwgBlockInsert(model);
  insert->Block = kerb;
  CopyTosChar(SCHAR_TAG, &insert->BlockName, u"kerb");
  insert->InsertPoint = sPoint{20, 0, 0};
  insert->ScaleX = insert->ScaleY = insert->ScaleZ = 1.0;
  DwgEntityEllipse *full = NewDwgEllipse(model);
  full->Center = sPoint{30, 0, 0};
  full->MajorAxisEndPt = sPoint{34, 0, 0};
  full->MinorToMajorAxisRatio = 0.5;
  DwgEntityEllipse *part = NewDwgEllipse(model);
  part->Center = sPoint{40, 0, 0};
  part->MajorAxisEndPt = sPoint{40, 2, 0};
  part->MinorToMajorAxisRatio = 0.5;
  part->EndAngle = GEN_HALF_PI;
  return d;
}
