// SVG pictures of recorded primitives: y up, the viewBox from the extents, colours by layer, index
// (the host palette) and true colour, fills, stroke widths, escaped texts, and the same bytes every time.
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/vendrak/VdSvg.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace {

VdGiPrimitive Primitive(VdGiPrimitiveKind kind, std::vector<VdGePoint3d> points, VdCmColor color) {
  VdGiPrimitive p;
  p.kind = kind;
  p.points = std::move(points);
  p.traits.color = color;
  return p;
}

TEST(SvgTest, DrawsPrimitivesInOrderWithTheirColoursAndYUp) {
  VdDbDatabase db;
  VdDbLayerTableRecord *layer = nullptr;
  ASSERT_EQ(vdbOpenObject(layer, db.clayer(), VdOpenMode::kForWrite), Vd_eOk);
  layer->setColor(VdCmColor::fromIndex(1));
  layer->setLineWeight(50);
  layer->close();

  VdGiRecording r;
  VdGiPrimitive line = Primitive(VdGiPrimitiveKind::kPolyline, {{0, 0, 0}, {10, 20, 0}}, VdCmColor::fromIndex(256));
  line.traits.layer = db.clayer();
  r.primitives.push_back(line);
  VdGiPrimitive area = Primitive(VdGiPrimitiveKind::kPolygon, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                 VdCmColor::fromTrueColor(0x563412));
  area.traits.fillType = kVdGiFillAlways;
  area.traits.lineWeight = 100;
  r.primitives.push_back(area);
  // A quarter arc anticlockwise from (2, 0) to (0, 2) about the origin: clockwise on the page.
  r.primitives.push_back(Primitive(VdGiPrimitiveKind::kArc, {{2, 0, 0}, {std::sqrt(2.0), std::sqrt(2.0), 0}, {0, 2, 0}},
                                   VdCmColor::fromIndex(30)));
  VdGiPrimitive text = Primitive(VdGiPrimitiveKind::kText, {}, VdCmColor::fromIndex(7));
  text.position = VdGePoint3d(1, 1, 0);
  text.height = 2;
  text.text = u"<a href='x'>&\u0001";
  r.primitives.push_back(text);

  std::setlocale(LC_ALL, "de_DE.UTF-8");  // where installed: numbers must not follow it
  const std::string svg = vdSvgFromRecording(r, &db);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(svg, vdSvgFromRecording(r, &db));
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      // x from 0 to the text's estimated end 1 + 14 x 2, y from 0 to 20, a margin of 5 % of 29
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-1.450 -21.450 31.900 22.900\">\n"
      "<polyline points=\"0.000,0.000 10.000,-20.000\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"1.890\" "
      "vector-effect=\"non-scaling-stroke\"/>\n"
      "<polygon points=\"0.000,0.000 1.000,0.000 0.000,-1.000\" fill=\"#123456\" stroke=\"#123456\" "
      "stroke-width=\"3.780\" vector-effect=\"non-scaling-stroke\"/>\n"
      // no layer: the default line weight 0.25 mm
      "<path d=\"M 2.000,0.000 A 2.000 2.000 0 0 0 0.000,-2.000\" fill=\"none\" stroke=\"#ff7f00\" "
      "stroke-width=\"0.945\" vector-effect=\"non-scaling-stroke\"/>\n"
      "<text x=\"1.000\" y=\"-1.000\" font-size=\"2.000\" transform=\"rotate(0.000 1.000 -1.000)\" fill=\"#ffffff\" "
      "stroke=\"none\">&lt;a href=&apos;x&apos;&gt;&amp;</text>\n"
      "</svg>\n";
  EXPECT_EQ(svg, expected);
}

// Each handler answers its own message number: the router reaches the sixteen handlers in slot order.
class NumberedApp : public VdRxVdxApp {
 public:
  int32_t On_kInitAppMsg(void *) override { return 0; }
  int32_t On_kUnloadAppMsg(void *) override { return 1; }
  int32_t On_kLoadDwgMsg(void *) override { return 2; }
  int32_t On_kUnloadDwgMsg(void *) override { return 3; }
  int32_t On_kInvkSubrMsg(void *) override { return 4; }
  int32_t On_kCfgMsg(void *) override { return 5; }
  int32_t On_kEndMsg(void *) override { return 6; }
  int32_t On_kQuitMsg(void *) override { return 7; }
  int32_t On_kSaveMsg(void *) override { return 8; }
  int32_t On_kDependencyMsg(void *) override { return 9; }
  int32_t On_kNoDependencyMsg(void *) override { return 10; }
  int32_t On_kOleUnloadAppMsg(void *) override { return 11; }
  int32_t On_kPreQuitMsg(void *) override { return 12; }
  int32_t On_kInitDialogMsg(void *) override { return 13; }
  int32_t On_kEndDialogMsg(void *) override { return 14; }
  int32_t On_kSuspendMsg(void *) override { return 15; }
};

TEST(VdxAppTest, RoutesEachMessageToItsHandlerAndDefaultsReplyZero) {
  NumberedApp numbered;
  for (int32_t message = 0; message < 16; ++message) EXPECT_EQ(numbered.route(message, nullptr), message);
  EXPECT_EQ(numbered.route(16, nullptr), 0);
  EXPECT_EQ(numbered.route(-1, nullptr), 0);
  VdRxVdxApp plain;
  for (int32_t message = 0; message < 16; ++message) EXPECT_EQ(plain.route(message, nullptr), 0);
  EXPECT_EQ(plain.RegisterServerComponents(), 0);
}

}  // namespace
