// Host command execution (the split of a command line into arguments and the synchronous host call)
// and the debug polyline drawn as plain host geometry.
#include "HOST/COMMON/HOST_ExecuteCommand.h"
#include "dwg/DWG_pline.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/win/WinString.h"
#include "tests/vrx/VrxFixture.h"

#include <stdexcept>
#include <vector>

namespace {

using Words = std::vector<std::u16string>;

// A quoted group becomes one word, quotes kept, if its closing quote is found: in X "a b c it is
// not, so the words stay apart. The limit of ten words comes before the joining: in the row ending
// in "9 10 11" the eleventh word, which carries the closing quote, is cut, so "9 and 10 stay two
// words.
TEST(SplitHostCommandLine, JoinsQuotedGroupsAndKeepsTenWords) {
  struct Case {
    const char16_t *line;
    Words words;
  };
  const Case cases[] = {
      {u"MOVE \"a b\" c", {u"MOVE", u"\"a b\"", u"c"}},
      {u"CMD \"a\" \"b c\"", {u"CMD", u"\"a\"", u"\"b c\""}},
      {u"X \"a b\" \"c d e\" f", {u"X", u"\"a b\"", u"\"c d e\"", u"f"}},
      {u"X \"a b c", {u"X", u"\"a", u"b", u"c"}},
      {u"  X   y\t z  ", {u"X", u"y", u"z"}},
      {u"X \" a\"", {u"X", u"\" a\""}},
      {u"1 2 3 4 5 6 7 8 9 10 11 12", {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10"}},
      {u"1 2 3 4 5 6 7 8 \"9 10 11\"", {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"\"9", u"10"}},
      {u"", {}},
      {u"   ", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(SplitHostCommandLine(c.line), c.words) << Utf16ToUtf8(c.line);
  EXPECT_TRUE(SplitHostCommandLine(nullptr).empty());
  const std::u16string longWord(5000, u'w');
  EXPECT_EQ(SplitHostCommandLine((u"X " + longWord).c_str()), Words({u"X", longWord})) << "no fixed word size";
}

class ExecuteCommandTest : public VrxBlockTest {
 protected:
  void SetUp() override {
    VrxBlockTest::SetUp();
    // The command reads until vdGetString returns something other than kVdRtNorm, so it ends once
    // its own arguments run out. The lambda writes to answers_ through this, so it must not
    // outlive the fixture.
    vdedRegCmds()->addCommand(u"TESTS", u"ECHOARGS", u"ECHOARGS", 0, [this] {
      std::u16string answer;
      while (vdGetString(u"Argument: ", &answer) == kVdRtNorm) answers_.push_back(answer);
      return Vd_eOk;
    });
    vdedRegCmds()->addCommand(u"TESTS", u"FAILS", u"FAILS", 0, [] { return Vd_eInvalidInput; });
    vdClearCommandSRecord();
  }
  // The registered commands point to this fixture, so their group is removed before the fixture
  // goes. A hook that throws, or an answer still waiting, would otherwise reach the commands of
  // the next test.
  void TearDown() override {
    vdedRegCmds()->removeGroup(u"TESTS");
    vdSetCommandSHook(nullptr);
    vdPromptAnswers().clear();
    VrxBlockTest::TearDown();
  }
  Words answers_;
};

TEST_F(ExecuteCommandTest, RunsTheCommandWithItsArgumentsAndKeepsTheScriptsAnswers) {
  // One answer waits before the call. The command's reading loop would swallow it as a third
  // argument if the call did not keep it apart, so the list still holding one entry afterwards is
  // the proof.
  vdPromptAnswers().assign({u"the script's next line"});
  EXPECT_EQ(_impExecuteCommandInHost(u"echoargs \"a b\" c"), 5100);
  EXPECT_EQ(answers_, Words({u"\"a b\"", u"c"}));
  ASSERT_EQ(vdCommandSRecord().size(), 1u);
  EXPECT_EQ(vdCommandSRecord()[0], Words({u"echoargs", u"\"a b\"", u"c"}));
  EXPECT_EQ(vdPromptAnswers().size(), 1u) << "the waiting answers are left for the script";
  EXPECT_EQ(_impExecuteCommandInHost(u"_ECHOARGS"), 5100) << "a global name with its leading \"_\"";
}

TEST_F(ExecuteCommandTest, BadInputAndHostFailuresGiveTheHostsError) {
  // Nothing to run, blanks, an unknown command and a command that returns an error share one
  // result, so a caller cannot tell them apart by the number.
  for (const char16_t *line : {u"", u"   ", u"NOSUCHCOMMAND x", u"FAILS"})
    EXPECT_EQ(_impExecuteCommandInHost(line), -5001) << Utf16ToUtf8(line);
  EXPECT_EQ(_impExecuteCommandInHost(nullptr), -5001);
  // The exception must be turned into the same error and not pass through the call. That answers_
  // stays empty shows that ECHOARGS did not run, although it was given an argument.
  vdSetCommandSHook([](const Words &) { throw std::runtime_error("the host raised"); });
  EXPECT_EQ(_impExecuteCommandInHost(u"ECHOARGS x"), -5001);
  EXPECT_TRUE(answers_.empty());
}

// A polyline of vertices (x, y, bulge), linked by hand as the engine links them.
struct TestPolyline {
  // The vector gets its full size before the loop because the links are addresses of its elements:
  // growing it later, or copying the struct, would leave Prev, Next and the list ends pointing at
  // the wrong storage. The height 5.0 is there to show that the drawn shapes drop it. With no
  // points, line keeps its initial state.
  explicit TestPolyline(std::initializer_list<std::array<double, 3>> points) : vertices(points.size()) {
    size_t i = 0;
    for (const auto &p : points) {
      sPLineVertex &v = vertices[i];
      v.Point = sPoint{p[0], p[1], 5.0};
      v.Bulge = p[2];
      v.Prev = i ? &vertices[i - 1] : nullptr;
      v.Next = i + 1 < vertices.size() ? &vertices[i + 1] : nullptr;
      ++i;
    }
    if (!vertices.empty()) line.Vertices = LinkedList{&vertices.front(), &vertices.back()};
  }
  std::vector<sPLineVertex> vertices;
  sPLine line;
};

class DebugDrawingTest : public VrxBlockTest {
 protected:
  void SetUp() override {
    VrxBlockTest::SetUp();
    vdDocNew();
  }
  void TearDown() override {
    vdDocClose();
    VrxBlockTest::TearDown();
  }
  // The entities are returned still open for read, so the caller has to close them. The model
  // space itself is closed here.
  std::vector<VdDbEntity *> OpenModelSpace() {
    std::vector<VdDbEntity *> entities;
    VdDbBlockTableRecord *space = nullptr;
    EXPECT_EQ(vdbOpenObject(space, vdDocDatabase()->modelSpaceId(), VdOpenMode::kForRead), Vd_eOk);
    for (const VdDbObjectId &id : space->entities()) {
      VdDbEntity *entity = nullptr;
      EXPECT_EQ(vdbOpenObject(entity, id, VdOpenMode::kForRead), Vd_eOk);
      entities.push_back(entity);
    }
    space->close();
    return entities;
  }
  std::u16string LayerName(const VdDbObjectId &id) {
    VdDbLayerTableRecord *layer = nullptr;
    if (vdbOpenObject(layer, id, VdOpenMode::kForRead) != Vd_eOk) return u"?";
    std::u16string name = layer->getName();
    layer->close();
    return name;
  }
};

TEST_F(DebugDrawingTest, PolylineIsShownMovedOnTheDebugLayerInItsTrueColour) {
  TestPolyline polyline({{1.0, 2.0, 0.0}, {11.0, 2.0, 0.5}, {11.0, 12.0, 0.0}});
  const sPoint offset{5.0, 5.0, 9.0};
  // The offset moves (1, 2) to (6, 7), where the circle marks the first vertex. Heights are
  // ignored: the vertices lie at 5 and the offset adds 9, yet both shapes are expected at 0.
  EXPECT_EQ(_impDebugExplodesPLineIntoDrawing(&polyline.line, 0x000080FF, &offset), 1);
  std::vector<VdDbEntity *> entities = OpenModelSpace();
  ASSERT_EQ(entities.size(), 2u);
  auto *circle = dynamic_cast<VdDbCircle *>(entities[0]);
  auto *outline = dynamic_cast<VdDbPolyline *>(entities[1]);
  ASSERT_NE(circle, nullptr);
  ASSERT_NE(outline, nullptr);
  EXPECT_EQ(circle->center(), VdGePoint3d(6.0, 7.0, 0.0));
  EXPECT_EQ(circle->radius(), 1.0);
  ASSERT_EQ(outline->vertices().size(), 3u);
  const double expected[3][2] = {{6.0, 7.0}, {16.0, 7.0}, {16.0, 17.0}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(outline->vertices()[i].x, expected[i][0]);
    EXPECT_EQ(outline->vertices()[i].y, expected[i][1]);
    EXPECT_EQ(outline->vertices()[i].bulge, 0.0) << "arcs are shown straight";
  }
  EXPECT_EQ(outline->elevation(), 0.0);
  for (VdDbEntity *entity : entities) {
    EXPECT_TRUE(entity->color().isTrueColor);
    EXPECT_EQ(entity->color().rgb, 0x0080FFu) << "red 255, green 128, blue 0";
    EXPECT_EQ(entity->lineWeight(), 15);
    EXPECT_EQ(LayerName(entity->layerId()), u"MelbrinDebug");
    entity->close();
  }
  VdDbObjectId layerId;
  ASSERT_EQ(vdbFindRecord(vdDocDatabase()->layerTableId(), u"MelbrinDebug", &layerId), Vd_eOk);
  VdDbLayerTableRecord *layer = nullptr;
  ASSERT_EQ(vdbOpenObject(layer, layerId, VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(layer->color().index, 7);
  EXPECT_FALSE(layer->isOff() || layer->isFrozen() || layer->isLocked());
  layer->close();

  // A second polyline without an offset keeps its places and finds the layer made.
  TestPolyline single({{-3.0, 4.0, 0.0}});
  // A polyline of one vertex still gives a circle and an outline, which brings the count from two
  // to four, with the new circle at index 2.
  EXPECT_EQ(_impDebugExplodesPLineIntoDrawing(&single.line, 0, nullptr), 1);
  entities = OpenModelSpace();
  ASSERT_EQ(entities.size(), 4u);
  EXPECT_EQ(dynamic_cast<VdDbCircle *>(entities[2])->center(), VdGePoint3d(-3.0, 4.0, 0.0));
  for (VdDbEntity *entity : entities) entity->close();
}

TEST_F(DebugDrawingTest, NothingForAMissingOrEmptyPolylineOrWithoutADrawing) {
  TestPolyline empty({});
  EXPECT_EQ(_impDebugExplodesPLineIntoDrawing(&empty.line, 0xFF, nullptr), 1);
  EXPECT_EQ(_impDebugExplodesPLineIntoDrawing(nullptr, 0xFF, nullptr), 1);
  EXPECT_TRUE(OpenModelSpace().empty());
  // Looking for the layer shows that the calls stopped before changing the drawing, since their
  // result of 1 is the same as for a drawn polyline.
  VdDbObjectId id;
  EXPECT_NE(vdbFindRecord(vdDocDatabase()->layerTableId(), u"MelbrinDebug", &id), Vd_eOk);
  // The drawing is closed here on purpose, and TearDown calls vdDocClose a second time.
  vdDocClose();
  TestPolyline one({{0.0, 0.0, 0.0}});
  EXPECT_EQ(_impDebugExplodesPLineIntoDrawing(&one.line, 0xFF, nullptr), 1);
  EXPECT_FALSE(CreateVendrakLayer(u"MelbrinDebug"));
}

}  // namespace
