// The interactive parking-row commands on the delivered engine and user-interface modules loaded in this
// process: rows of the built-in parking standard made, offset, edited, joined, cut, moved, turned, copied,
// deleted and exploded through the engine's parking command entry, with every pick, drag and dialog
// answered by script lines through the host stand-in's drag driver. Results are checked against
// geometry computed here: distances to the kerb, independent offsets and rotations.
#include "HOST/COMMON/HOST_Services.h"
#include "HOST/COMMON/HostEngineExports.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_HostServices.h"
#include "HOST/VRX/VRX_ParkingInteractive.h"
#include "clay/CLAY_SETTINGS.h"
#include "inc/GlobalVariables.h"
#include "inc/ParkingRecords.h"
#include "inc/StructIDs.h"
#include "platform/ui/UI_Control.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"
#include "tests/vrx/VrxFixture.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

typedef int32_t (*HandshakeFn)(int32_t, int32_t, int32_t, GlobalVariables **);
typedef int32_t (*InitFn)(int32_t, int32_t, int32_t, GlobalVariables *);

std::vector<int32_t> gMessages;  // DisplayCADMsg ids
int32_t TestCADMsg(int32_t id, const char16_t *, const char16_t *) {
  gMessages.push_back(id);
  return 1;
}
int32_t TestGetString(int32_t id, char16_t *buffer, int32_t bytes, const char16_t *, const char16_t *,
                      const char16_t *, const char16_t *) {
  WStrCpy(buffer, size_t(bytes / 2), WFormatString(u"Text%d", id).c_str());
  return 1;
}

template <typename Fn>
Fn Slot(uint32_t offset) {
  return reinterpret_cast<Fn>(GVSlot(gGlobals, offset));
}

struct P {
  double x, y;
};
double Dist(P a, P b) { return std::hypot(a.x - b.x, a.y - b.y); }
// The distance from p to the segment a-b.
double SegmentDistance(P p, P a, P b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
  return Dist(p, {a.x + t * dx, a.y + t * dy});
}
// The mitred offset of an open straight polyline by d (positive to the left), computed by intersecting the
// offset lines of neighbouring segments; the ends square to their segments.
std::vector<P> IndependentOffset(const std::vector<P> &line, double d) {
  std::vector<P> out;
  auto normal = [](P a, P b) {
    const double l = Dist(a, b);
    return P{-(b.y - a.y) / l, (b.x - a.x) / l};
  };
  for (size_t i = 0; i < line.size(); ++i) {
    if (i == 0 || i + 1 == line.size()) {
      const P n = i == 0 ? normal(line[0], line[1]) : normal(line[i - 1], line[i]);
      out.push_back({line[i].x + d * n.x, line[i].y + d * n.y});
      continue;
    }
    const P n1 = normal(line[i - 1], line[i]), n2 = normal(line[i], line[i + 1]);
    // Offset line 1 through a1 with direction u1, line 2 through a2 with direction u2; their crossing.
    const P a1{line[i - 1].x + d * n1.x, line[i - 1].y + d * n1.y}, a2{line[i].x + d * n2.x, line[i].y + d * n2.y};
    const P u1{line[i].x - line[i - 1].x, line[i].y - line[i - 1].y}, u2{line[i + 1].x - line[i].x, line[i + 1].y - line[i].y};
    const double den = u1.x * u2.y - u1.y * u2.x;
    const double t = ((a2.x - a1.x) * u2.y - (a2.y - a1.y) * u2.x) / den;
    out.push_back({a1.x + t * u1.x, a1.y + t * u1.y});
  }
  return out;
}
std::u16string At(P p) { return WFormatString(u"%.9f,%.9f", p.x, p.y); }

class ParkingInteractiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformSetModuleSearchFolder(OSTR_BIN_DIR);
    vdSetCommandLineEcho(false);
    vdClearCommandLineRecord();
    vdClearPromptRecord();
    vdPromptAnswers().clear();
    vdResetHostVariables();
    gMessages.clear();
    VdRxModule *engine = vdrxLoadModule(u"ostr220_VDX.vdx");
    ASSERT_NE(engine, nullptr);
    auto handshake = reinterpret_cast<HandshakeFn>(GetProcAddress(engine->handle, "DLLSettingsPointer"));
    ASSERT_NE(handshake, nullptr);
    ASSERT_EQ(handshake(kSystemSize, kInterfaceVersion, kBlockCheckValue, &gGlobals), 1);
    ui_ = LoadLibraryW((Utf8ToUtf16(OSTR_BIN_DIR) + u"/UI.dll").c_str());
    ASSERT_NE(ui_, nullptr);
    auto init = reinterpret_cast<InitFn>(GetProcAddress(ui_, "InitialisePNModule"));
    ASSERT_NE(init, nullptr);
    ASSERT_EQ(init(kSystemSize, kInterfaceVersion, kBlockCheckValue, gGlobals), 1);
    GVSlot(gGlobals, 16) = reinterpret_cast<void *>(&TestGetString);
    GVSlot(gGlobals, 24) = reinterpret_cast<void *>(&TestCADMsg);
    RegisterHostExportedFunctions();
    ASSERT_EQ(vdDocNew(), Vd_eOk);
    settings_ = CurrentDrawingSettingsPtr();
    ASSERT_NE(settings_, nullptr);
    ASSERT_NE(settings_->ParkingStandardPool, nullptr);
    using NewStandardFn = ParkingLayoutStandard *(*)(ParkingLayoutStandardFile *, void *, DrawingSettings *,
                                                     const ParkingLayoutStandard *);
    standard_ = Slot<NewStandardFn>(10192)(settings_->ParkingStandardPool, nullptr, settings_, nullptr);
    ASSERT_NE(standard_, nullptr);
  }
  void TearDown() override {
    vdPromptAnswers().clear();
    vdDocClose();
    RestoreHostExportedFunctions();
    gGlobals = nullptr;
    vdrxUnloadModules();
    if (ui_) FreeLibrary(ui_);
    PlatformSetModuleSearchFolder("");
    vdSetCommandLineEcho(true);
  }

  static void Answer(const std::vector<std::u16string> &lines) {
    vdPromptAnswers().clear();
    for (const std::u16string &line : lines) vdPromptAnswers().push_back(line);
  }
  // The engine's parking command entry (as the central handler calls it) with the script lines.
  int32_t Command(int32_t command, ParkingRowDetails *row, const std::vector<std::u16string> &lines) {
    Answer(lines);
    const int32_t result = StartParkingRowCommand(settings_, row, command, standard_);
    EXPECT_TRUE(vdPromptAnswers().empty()) << "every script line used, " << vdPromptAnswers().size() << " left";
    return result;
  }

  struct RowEntity {
    VdDbObjectId id;
    ParkingRowDetails *row;
  };
  // The live parking rows of model space, in drawing order.
  static std::vector<RowEntity> Rows() {
    std::vector<RowEntity> rows;
    VdDbBlockTableRecord *space = nullptr;
    if (vdbOpenObject(space, vdDocDatabase()->modelSpaceId(), VdOpenMode::kForRead) != Vd_eOk) return rows;
    for (const VdDbObjectId &id : space->entities()) {
      VdDbEntity *entity = nullptr;
      if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) continue;
      MelbrinCadEntity *record = nullptr;
      if (!entity->isErased() && EngineRecordOfEntity(entity, &record) == 1 && record &&
          record->Header.StructID == STRUCTID_ParkingRowDetails)
        rows.push_back({id, reinterpret_cast<ParkingRowDetails *>(record)});
      entity->close();
    }
    space->close();
    return rows;
  }
  static size_t LiveEntityCount() {
    size_t n = 0;
    VdDbBlockTableRecord *space = nullptr;
    if (vdbOpenObject(space, vdDocDatabase()->modelSpaceId(), VdOpenMode::kForRead) != Vd_eOk) return 0;
    for (const VdDbObjectId &id : space->entities()) {
      VdDbEntity *entity = nullptr;
      if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) continue;
      n += entity->isErased() ? 0 : 1;
      entity->close();
    }
    space->close();
    return n;
  }
  static std::u16string Handle(const VdDbObjectId &id) {
    VdDbObject *object = nullptr;
    if (vdbOpenObject(object, id, VdOpenMode::kForRead) != Vd_eOk) return u"#0";
    const std::u16string text = WFormatString(u"#%llX", static_cast<unsigned long long>(object->handle()));
    object->close();
    return text;
  }
  static std::vector<P> Vertices(const ParkingRowDetails *row) {
    std::vector<P> out;
    for (auto *v = static_cast<const ParkingVertexDetails *>(row->Vertices.Head); v;
         v = static_cast<const ParkingVertexDetails *>(v->Header.Next))
      out.push_back({v->Point.x, v->Point.y});
    return out;
  }
  static std::vector<const ParkingBayDetails *> Bays(const ParkingRowDetails *row, int32_t side) {
    std::vector<const ParkingBayDetails *> out;
    for (auto *b = static_cast<const ParkingBayDetails *>(row->Bays.Head); b;
         b = static_cast<const ParkingBayDetails *>(b->Header.Next))
      if (side < 0 || b->SideDetailsID == side) out.push_back(b);
    return out;
  }
  // A straight row through points made with picks (and the bay sides picked at sides).
  ParkingRowDetails *MakeRow(const std::vector<P> &points, P sides) {
    std::vector<std::u16string> lines;
    for (P p : points) lines.push_back(At(p));
    lines.push_back(u"");
    lines.push_back(At(sides));
    const size_t before = Rows().size();
    EXPECT_EQ(Command(7003, nullptr, lines), 1);
    const std::vector<RowEntity> rows = Rows();
    EXPECT_EQ(rows.size(), before + 1);
    return rows.size() > before ? rows.back().row : nullptr;
  }
  VdDbObjectId AddPolyline(const std::vector<P> &points) {
    std::vector<VdPolylineVertex> vertices;
    for (P p : points) vertices.push_back({p.x, p.y, 0.0, 0.0, 0.0});
    auto *polyline = new VdDbPolyline();
    polyline->setVertices(vertices);
    polyline->setDatabaseDefaults(vdDocDatabase());
    VdDbObjectId id;
    VdDbBlockTableRecord *space = nullptr;
    EXPECT_EQ(vdbOpenObject(space, vdDocDatabase()->modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
    EXPECT_EQ(space->appendVdDbEntity(id, polyline), Vd_eOk);
    space->close();
    polyline->close();
    return id;
  }
  std::vector<std::u16string> UICalls() const {
    const int32_t count = reinterpret_cast<UIControlCallCountFn>(GetProcAddress(ui_, UI_CONTROL_CALL_COUNT))();
    auto recorded = reinterpret_cast<UIControlCallFn>(GetProcAddress(ui_, UI_CONTROL_CALL));
    std::vector<std::u16string> calls;
    char16_t call[256];
    for (int32_t i = 0; i < count; ++i)
      if (recorded(i, call, 256) == 1) calls.emplace_back(call);
    return calls;
  }
  size_t CountUICalls(const std::u16string &prefix) const { return VrxCountCalls(UICalls(), prefix); }
  static size_t Count(const std::vector<int32_t> &ids, int32_t id) { return size_t(std::count(ids.begin(), ids.end(), id)); }
  static size_t CountText(const std::u16string &text) {
    const std::u16string &record = vdCommandLineRecord();
    size_t n = 0;
    for (size_t at = record.find(text); at != std::u16string::npos; at = record.find(text, at + 1)) ++n;
    return n;
  }

  HMODULE ui_ = nullptr;
  DrawingSettings *settings_ = nullptr;
  ParkingLayoutStandard *standard_ = nullptr;
};

// ---- no row, bad input, cancel ------------------------------------------------------------------------------

TEST_F(ParkingInteractiveTest, CommandsThatNeedARowSayThereIsNoneAndGiveZero) {
  for (int32_t command : {4010, 4020, 4030, 4040, 4050, 4080, 7005, 7006, 7007, 7008, 7009, 7010, 7011, 7012}) {
    gMessages.clear();
    EXPECT_EQ(Command(command, nullptr, {}), 0) << command;
    EXPECT_EQ(gMessages, std::vector<int32_t>({169})) << command;
  }
  EXPECT_EQ(LiveEntityCount(), 0u);
}

TEST_F(ParkingInteractiveTest, CancelledOrUnfinishedRowsLeaveTheDrawingUnchanged) {
  // Cancelled at the first point, after the first point, and Enter before a second point.
  for (const std::vector<std::u16string> &lines :
       {std::vector<std::u16string>{u"*CANCEL*"}, {u"0,0", u"*CANCEL*"}, {u"0,0", u""}}) {
    Command(7003, nullptr, lines);
    EXPECT_EQ(LiveEntityCount(), 0u) << Utf16ToUtf8(lines.back());
    EXPECT_TRUE(Rows().empty());
  }
  // A pick of something that is no row is refused with its message; then the pick is cancelled.
  ParkingRowDetails *row = MakeRow({{0, 0}, {40, 0}}, {20, 0});
  ASSERT_NE(row, nullptr);
  const VdDbObjectId line = AddPolyline({{0, 50}, {10, 50}});
  const std::vector<P> before = Vertices(row);
  EXPECT_EQ(Command(4050, nullptr, {Handle(line), u"*CANCEL*"}), 0);
  EXPECT_EQ(Command(4050, row, {u"0,0", u"*CANCEL*"}), 0) << "a cancelled move";
  const std::vector<P> after = Vertices(Rows().at(0).row);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(Dist(after[i], before[i]), 0.0);
}

TEST_F(ParkingInteractiveTest, BayEditingOnARowWithoutBaysSaysSoAndGivesZero) {
  ParkingRowDetails *row = MakeRow({{0, 0}, {40, 0}}, {20, 0});
  ASSERT_NE(row, nullptr);
  // Both sides switched off: the layout gives no bays.
  row->Sides[0].Enabled = row->Sides[1].Enabled = 0;
  Slot<int32_t (*)(ParkingRowDetails *)>(10400)(row);
  ASSERT_EQ(row->Bays.Head, nullptr);
  gMessages.clear();
  EXPECT_EQ(Command(7008, row, {}), 0);
  EXPECT_EQ(gMessages, std::vector<int32_t>({142}));
  EXPECT_EQ(Rows().size(), 1u) << "the row stays";
}

// ---- creating a row point by point ----------------------------------------------------------------------------

TEST_F(ParkingInteractiveTest, PickedPointsBecomeTheKerbAndTheBaysLieAlongIt) {
  vdClearCommandLineRecord();
  // Far from the origin, due west, and a pick within 300 mm of the last vertex that moves it.
  const P a{250000.0, -180000.0}, b{249960.0, -180000.0}, nearB{249960.2, -180000.1}, c{249930.0, -179970.0};
  Answer({At(a), At(b), At(nearB), At(c), u"", At({249980.0, -180000.0})});
  ASSERT_EQ(StartParkingRowCommand(settings_, nullptr, 7003, standard_), 1);
  std::vector<RowEntity> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  ParkingRowDetails *row = rows[0].row;
  const std::vector<P> kerb = Vertices(row);
  ASSERT_EQ(kerb.size(), 3u) << "the near pick moved the last vertex";
  EXPECT_LT(Dist(kerb[0], a), 1e-9);
  EXPECT_LT(Dist(kerb[1], nearB), 1e-9);
  EXPECT_LT(Dist(kerb[2], c), 1e-9);
  // The cursor on the row line: bays on both sides.
  EXPECT_EQ(row->Sides[0].Enabled, 1);
  EXPECT_EQ(row->Sides[1].Enabled, 1);
  ASSERT_FALSE(Bays(row, 0).empty());
  ASSERT_FALSE(Bays(row, 1).empty());
  // Every bay's kerb-side corners lie on the kerb's segment or parallel to it at one distance per side.
  for (int32_t side : {0, 1}) {
    double distance = -1.0;
    for (const ParkingBayDetails *bay : Bays(row, side)) {
      for (const ParkingBayEnd &end : bay->Ends) {
        const P corner{end.Point.x, end.Point.y};
        const double d = std::min(SegmentDistance(corner, kerb[0], kerb[1]), SegmentDistance(corner, kerb[1], kerb[2]));
        if (distance < 0.0) distance = d;
        EXPECT_NEAR(d, distance, 1e-6) << "side " << side;
      }
    }
  }
  // The entity: current layer, BYLAYER, colour by layer, the hyperlink.
  VdDbEntity *entity = nullptr;
  ASSERT_EQ(vdbOpenObject(entity, rows[0].id, VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(entity->layerId(), vdDocDatabase()->clayer());
  EXPECT_EQ(entity->colorIndex(), kVdColorByLayer);
  EXPECT_EQ(entity->hyperlinks(), std::vector<std::u16string>({u"ParkingRow"}));
  entity->close();
}

TEST_F(ParkingInteractiveTest, TheBaySidesFollowTheCursorsSide) {
  struct Case {
    P cursor;
    int32_t left, right;
  };
  // The row runs east along y = 0: north is its left (side 0).
  for (const Case &c : {Case{{20, 0.5}, 1, 1}, Case{{20, 30}, 1, 0}, Case{{20, -30}, 0, 1}, Case{{-30, 20}, 1, 0}}) {
    ParkingRowDetails *row = MakeRow({{0, 0}, {40, 0}}, c.cursor);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Sides[0].Enabled, c.left) << c.cursor.x << "," << c.cursor.y;
    EXPECT_EQ(row->Sides[1].Enabled, c.right) << c.cursor.x << "," << c.cursor.y;
    EXPECT_EQ(Bays(row, 0).empty(), !c.left);
    EXPECT_EQ(Bays(row, 1).empty(), !c.right);
  }
}

// ---- parallel rows ------------------------------------------------------------------------------------------

TEST_F(ParkingInteractiveTest, AParallelRowFromAStraightLineIsItsMitredOffsetAtEveryOrientation) {
  const std::vector<P> base = {{0, 0}, {100, 0}, {100, 100}};
  // The worked case first, then turned and moved far away, on both sides.
  struct Case {
    double turn, dx, dy, offset;
  };
  std::vector<Case> cases = {{0, 0, 0, 10}, {0, 0, 0, -10}};
  std::mt19937 random(135);
  std::uniform_real_distribution<double> angle(-kPi, kPi), far(-5e5, 5e5);
  for (int i = 0; i < 4; ++i) cases.push_back({angle(random), far(random), far(random), i % 2 ? 7.5 : -12.5});
  cases.push_back({kPi, -1e5, 0, 10});  // due west
  for (const Case &c : cases) {
    auto place = [&](P p) {
      return P{c.dx + p.x * std::cos(c.turn) - p.y * std::sin(c.turn), c.dy + p.x * std::sin(c.turn) + p.y * std::cos(c.turn)};
    };
    std::vector<P> line;
    for (P p : base) line.push_back(place(p));
    const VdDbObjectId picked = AddPolyline(line);
    const size_t rowsBefore = Rows().size();
    // The cursor beside the first segment at the offset's distance (left of the line for a positive one).
    const P cursor = place({50, c.offset});
    EXPECT_EQ(Command(7004, nullptr, {Handle(picked), At(cursor), u""}), 1);
    ASSERT_EQ(Rows().size(), rowsBefore + 1);
    const std::vector<P> got = Vertices(Rows().back().row);
    const std::vector<P> want = IndependentOffset(line, c.offset);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_LT(Dist(got[i], want[i]), 1e-6 * (1.0 + std::hypot(c.dx, c.dy)) + 1e-9) << "vertex " << i << " turn " << c.turn;
    if (c.turn == 0 && c.dx == 0 && c.offset == 10) {
      EXPECT_LT(Dist(got[0], {0, 10}), 1e-9);
      EXPECT_LT(Dist(got[1], {90, 10}), 1e-9);
      EXPECT_LT(Dist(got[2], {90, 100}), 1e-9);
    }
  }
}

TEST_F(ParkingInteractiveTest, AParallelRowFromALineWithAnArcIsTheOffsetOfThatLine) {
  // 40 m east, a quarter turn left of radius 15 m, 40 m north; offset 5 m to the right (outside the turn).
  std::vector<VdPolylineVertex> vertices = {{0, 0, 0, 0, 0}, {40, 0, std::tan(kPi / 8), 0, 0}, {55, 15, 0, 0, 0}, {55, 55, 0, 0, 0}};
  auto *polyline = new VdDbPolyline();
  polyline->setVertices(vertices);
  polyline->setDatabaseDefaults(vdDocDatabase());
  VdDbObjectId id;
  VdDbBlockTableRecord *space = nullptr;
  ASSERT_EQ(vdbOpenObject(space, vdDocDatabase()->modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
  ASSERT_EQ(space->appendVdDbEntity(id, polyline), Vd_eOk);
  space->close();
  polyline->close();
  EXPECT_EQ(Command(7004, nullptr, {Handle(id), u"20,-5", u""}), 1);
  ASSERT_EQ(Rows().size(), 1u);
  const ParkingRowDetails *row = Rows()[0].row;
  // Every vertex lies 5 m outside the line: on y = -5, on the circle of radius 20 about (40, 15), or on
  // x = 60.
  const std::vector<P> got = Vertices(row);
  ASSERT_GE(got.size(), 3u);
  for (P p : got) {
    const double d = std::min({std::fabs(p.y + 5.0) + (p.x > 40.0 + 1e-6 ? 1.0 : 0.0),
                               std::fabs(Dist(p, {40, 15}) - 20.0) + ((p.x < 40.0 - 1e-6 || p.y > 15.0 + 1e-6) ? 1.0 : 0.0),
                               std::fabs(p.x - 60.0) + (p.y < 15.0 - 1e-6 ? 1.0 : 0.0)});
    EXPECT_LT(d, 1e-6) << p.x << "," << p.y;
  }
  EXPECT_LT(Dist(got.front(), {0, -5}), 1e-6);
  EXPECT_LT(Dist(got.back(), {60, 55}), 1e-6);
  bool arc = false;
  for (auto *v = static_cast<const ParkingVertexDetails *>(row->Vertices.Head); v;
       v = static_cast<const ParkingVertexDetails *>(v->Header.Next))
    arc = arc || v->Bulge != 0.0;
  EXPECT_TRUE(arc) << "the turn stays an arc";
}

TEST_F(ParkingInteractiveTest, ALineTooShortForARowSaysSoOnceAndMakesNoRow) {
  vdClearCommandLineRecord();
  const VdDbObjectId line = AddPolyline({{0, 0}, {3, 0}});
  // The offset fails on the drag sample and again on the pick: said once.
  EXPECT_EQ(Command(7004, nullptr, {Handle(line), u"1,1"}), 0);
  EXPECT_EQ(CountText(u"Text499"), 1u);
  EXPECT_TRUE(Rows().empty());
}

TEST_F(ParkingInteractiveTest, AParallelRowKeepsClearOfItsSourceOnEitherSide) {
  ParkingRowDetails *source = MakeRow({{0, 0}, {60, 0}}, {30, 0});
  ASSERT_NE(source, nullptr);
  // The facing depths and the larger aisle, from the parking module's side values.
  auto sideValues = Slot<int32_t (*)(const ParkingRowDetails *, int32_t, double *, double *, double *)>(10416);
  for (double wanted : {1.0, -1.0, 80.0}) {
    const size_t before = Rows().size();
    EXPECT_EQ(Command(7004, source, {At({30, wanted}), u""}), 1);
    ASSERT_EQ(Rows().size(), before + 1);
    ParkingRowDetails *made = Rows().back().row;
    const bool left = wanted > 0;
    double rowPath = 0, rowDepth = 0, rowAisle = 0, srcPath = 0, srcDepth = 0, srcAisle = 0;
    sideValues(made, left ? 1 : 0, &rowPath, &rowDepth, &rowAisle);
    sideValues(source, left ? 0 : 1, &srcPath, &srcDepth, &srcAisle);
    const double least = rowPath + rowDepth + srcPath + srcDepth + std::max(rowAisle, srcAisle);
    ASSERT_GT(least, 2.0);
    const double expected = std::max(std::fabs(wanted), least);
    for (P p : Vertices(made)) EXPECT_NEAR(p.y, left ? expected : -expected, 1e-6) << wanted;
    // The new row faces its source: its sides take the source's opposite sides.
    EXPECT_EQ(made->Sides[0].StartCurbAngle, 180000 - source->Sides[1].StartCurbAngle);
    EXPECT_EQ(made->Sides[1].EndCurbAngle, 180000 - source->Sides[0].EndCurbAngle);
    EXPECT_EQ(made->Sides[0].DirectionOfTravel, source->Sides[1].DirectionOfTravel);
  }
}

// ---- edits --------------------------------------------------------------------------------------------------

TEST_F(ParkingInteractiveTest, ExtendAndAddVertexGrowTheRowAndItsBays) {
  ParkingRowDetails *row = MakeRow({{0, 0}, {40, 0}}, {20, 0});
  ASSERT_NE(row, nullptr);
  const size_t bays40 = Bays(row, 0).size();
  // Extend the east end to x = 80: the bays of one side grow with the kerb by about its length / bay width.
  EXPECT_EQ(Command(7010, row, {u"39,1", u"80,3"}), 1);
  std::vector<P> kerb = Vertices(row);
  ASSERT_EQ(kerb.size(), 2u);
  EXPECT_LT(Dist(kerb[1], {80, 0}), 1e-9);
  const ParkingBayDetails *first = Bays(row, 0).front();
  const double width = Dist({first->Ends[0].Point.x, first->Ends[0].Point.y}, {first->Ends[1].Point.x, first->Ends[1].Point.y});
  ASSERT_GT(width, 1.0);
  const double added = double(Bays(row, 0).size()) - double(bays40);
  EXPECT_NEAR(added, 40.0 / width, 1.0) << "bay width " << width;
  // A vertex added near the start goes before the first vertex; near the end after the last.
  EXPECT_EQ(Command(7011, row, {u"1,0", u"-20,10"}), 1);
  EXPECT_EQ(Command(7011, row, {u"79,0", u"100,10"}), 1);
  kerb = Vertices(row);
  ASSERT_EQ(kerb.size(), 4u);
  EXPECT_LT(Dist(kerb.front(), {-20, 10}), 1e-9);
  EXPECT_LT(Dist(kerb.back(), {100, 10}), 1e-9);
}

TEST_F(ParkingInteractiveTest, TwoRowsJoinIntoOne) {
  ParkingRowDetails *first = MakeRow({{0, 0}, {40, 0}}, {20, 0});
  ParkingRowDetails *second = MakeRow({{50, 0}, {90, 0}}, {70, 0});
  ASSERT_TRUE(first && second);
  const VdDbObjectId secondId = Rows().at(1).id;
  EXPECT_EQ(Command(7012, first, {Handle(secondId)}), 1);
  const std::vector<RowEntity> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  const std::vector<P> kerb = Vertices(rows[0].row);
  ASSERT_GE(kerb.size(), 3u);
  EXPECT_LT(Dist(kerb.front(), {0, 0}), 1e-9);
  EXPECT_LT(Dist(kerb.back(), {90, 0}), 1e-9);
}

TEST_F(ParkingInteractiveTest, AnAccessRoadCutsTheRowsAndItsLineIsDrawnAndRemoved) {
  ParkingRowDetails *row = MakeRow({{0, 0}, {80, 0}}, {40, 0});
  ASSERT_NE(row, nullptr);
  reinterpret_cast<UIControlQueueAccessRoadAnswerFn>(GetProcAddress(ui_, UI_CONTROL_QUEUE_ACCESS_ROAD_ANSWER))(1, 1, 6e6);  // 6 m, in micrometres
  vdRedrawView();
  EXPECT_EQ(Command(7005, nullptr, {u"40,-30", u"40,30"}), 1);
  EXPECT_EQ(vdTempVectors().size(), 2u) << "the road line drawn, then drawn again";
  const std::vector<RowEntity> rows = Rows();
  ASSERT_EQ(rows.size(), 2u) << "the road cuts the row in two";
  for (const RowEntity &r : rows)
    for (P p : Vertices(r.row)) EXPECT_GE(std::fabs(p.x - 40.0), 3.0 - 1e-6);
}

TEST_F(ParkingInteractiveTest, BaysAreEditedThroughTheirGripsAndDialog) {
  ParkingRowDetails *row = MakeRow({{0, 0}, {40, 0}}, {20, -20});
  ASSERT_NE(row, nullptr);
  const std::vector<const ParkingBayDetails *> bays = Bays(row, 1);
  ASSERT_GE(bays.size(), 2u);
  auto middle = [](const ParkingBayDetails *b) {
    return P{(b->Ends[0].Point.x + b->Ends[1].Point.x) / 2.0, (b->Ends[0].Point.y + b->Ends[1].Point.y) / 2.0 - 2.0};
  };
  // Select a bay, confirm its dialog asking to copy, pick another bay, then Enter twice (back to the
  // selection, which shows the dialog again, and out).
  const size_t start = UICalls().size();
  EXPECT_EQ(Command(7008, row, {At(middle(bays[0])), u"@ShowParkingBayPropertiesDialog 1 1", At(middle(bays[1])), u"", u""}),
            1);
  const std::vector<std::u16string> all = UICalls();
  const std::vector<std::u16string> calls(all.begin() + std::ptrdiff_t(start), all.end());
  EXPECT_EQ(VrxCountCalls(calls, u"ShowParkingBayPropertiesDialog(0, 0)"), 2u);
  EXPECT_EQ(VrxCountCalls(calls, u"ShowParkingBayPropertiesDialog(1, 1)"), 1u) << "the first bay's grip";
  EXPECT_GE(VrxCountCalls(calls, u"UpdateParkingBayPropertiesDialog(0, 2)"), 1u) << "copied to the second";
  EXPECT_EQ(VrxCountCalls(calls, u"KillParkingBayPropertiesDialog()"), 1u);
  EXPECT_EQ(row->HostData.Grips.Grips.Head, nullptr) << "the grips go with the command";
  // Islands: a vertex grip, its dialog without copying.
  EXPECT_EQ(Command(7009, row, {u"0.5,0.5", u"@ShowParkingIslandPropertiesDialog 1", u""}), 1);
  EXPECT_EQ(CountUICalls(u"ShowParkingIslandPropertiesDialog(1, 1)"), 1u);
}

// ---- move, rotate, copy, grips, delete, explode -----------------------------------------------------------

TEST_F(ParkingInteractiveTest, MoveRotateAndCopyTransformEveryVertex) {
  ParkingRowDetails *row = MakeRow({{10, 20}, {50, 20}, {70, 45}}, {30, 20});
  ASSERT_NE(row, nullptr);
  std::vector<P> before = Vertices(row);
  EXPECT_EQ(Command(4050, row, {u"10,20", u"1010.5,-480"}), 1);
  std::vector<P> after = Vertices(Rows().at(0).row);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_LT(Dist(after[i], {before[i].x + 1000.5, before[i].y - 500}), 1e-9);

  // Turned about a base point to the cursor's direction, checked against a rotation computed here.
  before = after;
  const P centre{1000, -500};
  const double turn = 2.2;
  EXPECT_EQ(Command(4080, Rows().at(0).row, {At(centre), At({centre.x + 10 * std::cos(turn), centre.y + 10 * std::sin(turn)})}), 1);
  after = Vertices(Rows().at(0).row);
  for (size_t i = 0; i < after.size(); ++i) {
    const double dx = before[i].x - centre.x, dy = before[i].y - centre.y;
    const P want{centre.x + dx * std::cos(turn) - dy * std::sin(turn), centre.y + dx * std::sin(turn) + dy * std::cos(turn)};
    EXPECT_LT(Dist(after[i], want), 1e-6) << i;
  }

  // A copy placed by its first vertex; a cancelled copy leaves one row.
  before = after;
  EXPECT_EQ(Command(4010, Rows().at(0).row, {u"*CANCEL*"}), 0);
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Command(4010, Rows().at(0).row, {u"-300,-300"}), 1);
  const std::vector<RowEntity> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  const std::vector<P> original = Vertices(rows[0].row), copy = Vertices(rows[1].row);
  ASSERT_EQ(copy.size(), before.size());
  for (size_t i = 0; i < copy.size(); ++i) {
    EXPECT_LT(Dist(original[i], before[i]), 1e-9);
    EXPECT_LT(Dist(copy[i], {before[i].x - 300 - before[0].x, before[i].y - 300 - before[0].y}), 1e-6);
  }
  EXPECT_FALSE(Bays(rows[1].row, -1).empty());
}

TEST_F(ParkingInteractiveTest, GripEditMovesAVertexGrip) {
  ParkingRowDetails *row = MakeRow({{0, 0}, {40, 0}}, {20, 0});
  ASSERT_NE(row, nullptr);
  // Select the grip at the end vertex, move it, then end the selection.
  EXPECT_EQ(Command(4040, row, {u"40,0", u"40,15", u""}), 1);
  const std::vector<P> kerb = Vertices(Rows().at(0).row);
  ASSERT_EQ(kerb.size(), 2u);
  EXPECT_LT(Dist(kerb[0], {0, 0}), 1e-9);
  EXPECT_LT(Dist(kerb[1], {40, 15}), 1e-6);
}

TEST_F(ParkingInteractiveTest, DeleteAndExplodeLeaveTheExpectedEntities) {
  ASSERT_NE(MakeRow({{0, 0}, {40, 0}}, {20, 0}), nullptr);
  ASSERT_NE(MakeRow({{0, 50}, {40, 50}}, {20, 50}), nullptr);
  EXPECT_EQ(Command(4020, nullptr, {Handle(Rows().at(0).id)}), 1);
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(LiveEntityCount(), 1u);
  EXPECT_EQ(Command(4030, Rows().at(0).row, {}), 1);
  EXPECT_TRUE(Rows().empty());
  EXPECT_GT(LiveEntityCount(), 10u) << "the row's lines, bays and markings";
}

}  // namespace
