// Parking row grips and commands: the grip list of a row, what each grip does when moved, extension,
// transforms, the vertex edits that keep special bays on their segments, the scale check and the
// parking commands. Geometry is checked against plain trigonometry written here, in rows placed at
// several orientations and a million units from the origin.
#include "ParkingFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_STUBS.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_MAIN.h"
#include "dwg/DWG_gengrip.h"
#include "general/GEN_MATRIX.h"
#include "prk/PRK_DWGCODE.h"
#include "prk/PRK_GRIPS.h"
#include "prk/PRK_MAIN.h"

#include <cmath>
#include <tuple>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

struct CommandFakes {
  std::vector<int32_t> hostCommands;
  int32_t hostResult = 1;
  // Together with the null explorerChoice this default plays a cancelled explorer. A test that
  // wants a standard chosen must set both fields.
  int32_t explorerResult = 0;
  ParkingLayoutStandard *explorerChoice = nullptr;
  int32_t prompts = 0, dialogs = 0, kills = 0, scaleAnswer = 0;
  std::vector<int32_t> scaleQuestions;
  double viewHeight = 100.0;
  static CommandFakes &Get() {
    static CommandFakes f;
    return f;
  }
  static int32_t Host(DrawingSettings *, ParkingRowDetails *, int32_t command, ParkingRowDetails *) {
    Get().hostCommands.push_back(command);
    return Get().hostResult;
  }
  static int32_t Explorer(DrawingSettings *, int32_t, int32_t *, ParkingLayoutStandard **standard) {
    *standard = Get().explorerChoice;
    return Get().explorerResult;
  }
  // The comma expression counts the call and then answers 1. Dialog and Kill work the same way, so
  // tests can tell a call that was made from one that was skipped.
  static int32_t Prompt(DrawingSettings *, ParkingLayoutStandard *) { return ++Get().prompts, 1; }
  static int32_t Dialog(void *, ParkingRowDetails *, int32_t) { return ++Get().dialogs, 1; }
  static int32_t Kill() { return ++Get().kills, 1; }
  // Only the height is written; the other outputs keep whatever the caller put in them.
  static int32_t View(double *height, int32_t *, int32_t *, double *, double *) {
    *height = Get().viewHeight;
    return 1;
  }
  // The text ID is recorded before answering, so a test can check both which question was asked
  // and that none was asked, when the list stays empty.
  static int32_t Confirm(void *, int32_t text) {
    Get().scaleQuestions.push_back(text);
    return Get().scaleAnswer;
  }
};

// Brings an angle into -pi to pi, so directions that differ by whole turns compare as equal. A
// difference of 6.28 becomes about -0.003 instead of looking like a large error.
double Wrap(double a) { return std::remainder(a, 2 * kPi); }

// The centre of the arc s -> e of bulge b, from the included angle (independent of the engine).
sPoint ArcCentre(const sPoint &s, const sPoint &e, double b) {
  // A bulge is the tangent of a quarter of the included angle, so b = 1 gives pi, a half circle.
  // The formula needs a non-zero bulge and two distinct points, since both the sine and the chord
  // length are divided by.
  const double theta = 4 * std::atan(b);
  const double c = std::hypot(e.x - s.x, e.y - s.y);
  // The radius takes the sign of the bulge. With the cosine below, that puts the centre left of
  // the chord for a small anticlockwise arc and right of it for a clockwise one; beyond a half
  // circle the cosine turns negative and swaps the side.
  const double r = c / (2 * std::sin(theta / 2));
  const double h = r * std::cos(theta / 2);  // signed: from the chord's middle to the centre, leftwards
  const double ux = (e.x - s.x) / c, uy = (e.y - s.y) / c;
  return {(s.x + e.x) / 2 - uy * h, (s.y + e.y) / 2 + ux * h, 0};
}
// The direction of travel on that arc at point p of its circle.
double ArcTangentAt(const sPoint &s, const sPoint &e, double b, const sPoint &p) {
  const sPoint c = ArcCentre(s, e, b);
  // Travel is a quarter turn from the radius, left for an anticlockwise arc and right for a
  // clockwise one. The sum may lie outside -pi to pi, so callers compare it through Wrap.
  return std::atan2(p.y - c.y, p.x - c.x) + (b > 0 ? kPi / 2 : -kPi / 2);
}

// Fixture for rows built from points in a local frame. Tests work through the grips as the program
// does: build the list, pick a grip by kind and occurrence, move it, then read the row back. Each
// test drops the rows it makes.
class GripsTest : public ParkingTest {
 protected:
  void SetUp() override {
    ParkingTest::SetUp();
    CommandFakes::Get() = CommandFakes();
    // Puts the parking row's handler record in the block's list, where the handler test later
    // finds it by ID. TearDown releases that list again, so each test starts with its own
    // registration.
    RegisterParkingRowEntityFunctions();
    standard_ = PoolStandard();
  }
  void TearDown() override {
    ReleaseListMemory(block()->ExternalEntityFunctions.Head, nullptr, __FILE__, __LINE__);
    // Clearing the header leaves no pointer to the nodes just released.
    block()->ExternalEntityFunctions = LinkedList{};
    ParkingTest::TearDown();
  }
  void Fill(uint32_t slot, void *f) { GVSlot(block(), slot) = f; }
  // Angles are held in thousandths of a degree, so 45000 is 45 degrees. The angle joins the
  // standard's valid angles and is offered to rows made from it.
  void AddAngle(int32_t thousandths) { NewParkingLayoutStandardValidAngle(standard_, nullptr)->Angle = thousandths; }
  // A row through the frame points (x, y), laid out (metre drawing).
  ParkingRowDetails *Row(const Frame &f, std::vector<std::pair<double, double>> points, int32_t mode = 0) {
    ParkingRowDetails *row = NewRow(standard_);
    // One million database units make one drawing unit here, so frame coordinates read as metres:
    // a row from 0 to 30 is 30 m long.
    row->HostData.DBUnitToDwgDistanceFactor = 1e-6;
    row->BayInterlockMode = mode;
    for (auto [x, y] : points) {
      ParkingVertexDetails *v = CreateParkingVertexDetails(row);
      v->Point = f.ToWorld(x, y);
      v->IslandDataFlags = 0;
    }
    // The layout runs once, after every vertex is in place. Tests also pass one point or none, and
    // those rows must answer 1 as well. EXPECT rather than ASSERT is needed because this method
    // returns a value.
    EXPECT_EQ(RecalcParkingRow(row), 1);
    return row;
  }
  // Collects pointers into the list, in list order. They are valid only until the list is
  // released, so anything needed later must be copied first.
  static std::vector<DwgEntityGrip *> Grips(DwgEntityGripList &list) {
    std::vector<DwgEntityGrip *> out;
    for (auto *g = static_cast<DwgEntityGrip *>(list.Grips.Head); g; g = static_cast<DwgEntityGrip *>(g->Header.Next))
      out.push_back(g);
    return out;
  }
  // Builds the grips and moves the nth grip of kind to point (a copy of the grip: the list is freed).
  void MoveGrip(ParkingRowDetails *row, int32_t kind, const sPoint &to, int32_t nth = 0) {
    DwgEntityGripList list{};
    ASSERT_EQ(DefineParkingRowGrips(row, &list), 1);
    DwgEntityGrip *found = nullptr;
    // The count drops only when the kind matches, because && stops before it otherwise. With nth =
    // 1 the first match takes it to 0 and the second is taken; after that it is negative and no
    // later grip replaces the find.
    for (DwgEntityGrip *g : Grips(list))
      if (int32_t(g->GripType) == kind && nth-- == 0) found = g;
    ASSERT_NE(found, nullptr) << kind;
    DwgEntityGrip grip = *found;
    // The copy still carries the links and tooltip pointer of a grip that is about to be released.
    // Clearing them keeps the move from following either one.
    grip.Header = StructHeader{};
    grip.Tooltip = nullptr;
    ReleaseDwgEntityGripList(&list);
    ASSERT_EQ(MoveParkingRowGrip(row, &grip, &to), 1);
  }
  static sPoint GripPoint(ParkingRowDetails *row, int32_t kind, int32_t nth = 0) {
    DwgEntityGripList list{};
    DefineParkingRowGrips(row, &list);
    // A kind that is not found leaves NaN, which fails any later near comparison instead of
    // passing as a point at the origin.
    sPoint p{NAN, NAN, 0};
    for (DwgEntityGrip *g : Grips(list))
      if (int32_t(g->GripType) == kind && nth-- == 0) p = g->Point;
    ReleaseDwgEntityGripList(&list);
    return p;
  }
  // The pointers lead to the row's own vertices, so writing through them edits the row. Fetch them
  // again after any call that may insert or delete vertices.
  static std::vector<ParkingVertexDetails *> Vertices(ParkingRowDetails *row) {
    std::vector<ParkingVertexDetails *> out;
    for (auto *v = static_cast<ParkingVertexDetails *>(row->Vertices.Head); v;
         v = static_cast<ParkingVertexDetails *>(v->Header.Next))
      out.push_back(v);
    return out;
  }
  ParkingSpecialBayDetails *Special(ParkingRowDetails *row, int32_t vertex) {
    ParkingSpecialBayDetails *r = CreateParkingSpecialBayDetails(row);
    // Vertex numbers count from 1: number 1 belongs to the segment that leaves the first vertex.
    r->VertexNumber = vertex;
    r->BayNumber = 1;
    return r;
  }
  static std::vector<int32_t> SpecialVertexNumbers(ParkingRowDetails *row) {
    std::vector<int32_t> out;
    for (auto *s = static_cast<ParkingSpecialBayDetails *>(row->SpecialBays.Head); s;
         s = static_cast<ParkingSpecialBayDetails *>(s->Header.Next))
      out.push_back(s->VertexNumber);
    return out;
  }
  static void ExpectAt(const Frame &f, const sPoint &p, double x, double y, double tol, const char *what) {
    // Comparing in the frame lets one set of expected numbers serve every orientation. Near a
    // million, neighbouring doubles are about 1e-10 apart, so a tolerance of 1e-7 leaves room for
    // the rounding of the rotation there and back.
    const sPoint l = f.ToLocal(p);
    EXPECT_NEAR(l.x, x, tol) << what;
    EXPECT_NEAR(l.y, y, tol) << what;
  }
  ParkingLayoutStandard *standard_ = nullptr;
};

const Frame kFrames[] = {{{0, 0, 0}, 0.0}, {{1e6, -1e6, 0}, 2.1}, {{-1e6, 1e6, 0}, kPi}, {{1e6, 1e6, 0}, -0.7}};

// Grip kinds just outside 1 to 10 give the text None, whereas a command ID past the last one gives
// a null pointer, which callers must handle.
TEST_F(GripsTest, NamesAndCommandIdsAreTheTables) {
  EXPECT_EQ(std::u16string(GetParkingGripName(1)), u"ChangeDirection");
  EXPECT_EQ(std::u16string(GetParkingGripName(9)), u"AdjustVertexBulge");
  EXPECT_EQ(std::u16string(GetParkingGripName(10)), u"MoveRow");
  EXPECT_EQ(std::u16string(GetParkingGripName(0)), u"None");
  EXPECT_EQ(std::u16string(GetParkingGripName(11)), u"None");
  EXPECT_EQ(std::u16string(GetParkingCommandName(7003)), u"CreateParkingRow");
  EXPECT_EQ(std::u16string(GetParkingCommandName(7012)), u"JoinParkingRow");
  EXPECT_EQ(GetParkingCommandName(7013), nullptr);
}

TEST_F(GripsTest, TheExampleRowHasTwentyOneGripsInThePartsOrderAndPlaces) {
  // A second valid angle is what brings in the two bay angle grips (kind 6). With the 90-degree
  // default alone, a row like this one has 19 grips instead of 21.
  AddAngle(45000);
  // The grip spacing is a third of the bay depth, 1.6 m. The move grip is therefore at 1.6, the
  // start pair at -8 and -3.2, and the end pair at 38 and 33.2.
  const double g = 4.8 / 3, L = 30.0;  // 90-degree bays 4.8 m deep, no footpath
  for (const Frame &f : kFrames) {
    SCOPED_TRACE(f.Angle);
    ParkingRowDetails *row = Row(f, {{0, 0}, {L, 0}});
    DwgEntityGripList list{};
    ASSERT_EQ(DefineParkingRowGrips(row, &list), 1);
    const std::vector<DwgEntityGrip *> grips = Grips(list);
    // The order is: move; add and extend at the start, then at the end; two directions; four
    // island pairs (side 0 start and end, side 1 start and end); two bay angles; then the
    // vertices. The last vertex gets only its adjust grip, because no segment leaves it to insert
    // into or bend.
    const std::vector<int32_t> kinds = {10, 2, 3, 2, 3, 1, 1, 4, 5, 4, 5, 4, 5, 4, 5, 6, 6, 7, 8, 9, 7};
    ASSERT_EQ(grips.size(), kinds.size());
    // Indexed by kind less one, so kind 10 reads 10361. The absolute value below accepts a text ID
    // of either sign.
    const int32_t texts[] = {10360, 10687, 10688, 10689, 10690, 10691, 10692, 10693, 10224, 10361};
    for (size_t i = 0; i < grips.size(); ++i) {
      EXPECT_EQ(int32_t(grips[i]->GripType), kinds[i]) << i;
      EXPECT_EQ(grips[i]->GripIndex, i);
      EXPECT_EQ(std::abs(grips[i]->TooltipTextID), texts[kinds[i] - 1]) << i;
    }
    const double tol = 1e-7;
    ExpectAt(f, grips[0]->Point, g, 0, tol, "move");
    ExpectAt(f, grips[1]->Point, -5 * g, 0, tol, "add at start");
    ExpectAt(f, grips[2]->Point, -2 * g, 0, tol, "extend at start");
    ExpectAt(f, grips[3]->Point, L + 5 * g, 0, tol, "add at end");
    ExpectAt(f, grips[4]->Point, L + 2 * g, 0, tol, "extend at end");
    // The start glyph points back along the row, half a turn from the row's direction, and the end
    // glyph points forward.
    EXPECT_NEAR(Wrap(grips[1]->GlyphAngle - f.Angle - kPi), 0, 1e-12);
    EXPECT_NEAR(Wrap(grips[3]->GlyphAngle - f.Angle), 0, 1e-12);
    // Change direction: in the aisles, side 0 left and side 1 right of the bays.
    EXPECT_GT(f.ToLocal(grips[5]->Point).y, 4.8);
    EXPECT_LT(f.ToLocal(grips[6]->Point).y, -4.8);
    // Island grips at 4/3 and 5/3 of the 4.8 m reach along the 90-degree end lines.
    ExpectAt(f, grips[7]->Point, 0, 6.4, tol, "island side 0 start");
    ExpectAt(f, grips[8]->Point, 0, 8.0, tol, "island this side");
    ExpectAt(f, grips[9]->Point, L, 6.4, tol, "island side 0 end");
    ExpectAt(f, grips[11]->Point, 0, -6.4, tol, "island side 1 start");
    ExpectAt(f, grips[14]->Point, L, -8.0, tol, "island side 1 end, this side");
    // Vertex grips; the bulge grip 1,000,000 database units (1 m) left of the segment's middle.
    ExpectAt(f, grips[17]->Point, 0, 0, tol, "adjust");
    ExpectAt(f, grips[18]->Point, L / 2, 0, tol, "insert");
    ExpectAt(f, grips[19]->Point, L / 2, 1.0, tol, "bulge");
    ExpectAt(f, grips[20]->Point, L, 0, tol, "adjust last");
    ReleaseDwgEntityGripList(&list);
    DropParkingRow(&row);
  }
}

TEST_F(GripsTest, LimitedHostsLoneVerticesAndEmptyRowsGetTheMoveGripOrNone) {
  const Frame f = kFrames[1];
  ParkingRowDetails *row = Row(f, {{0, 0}, {30, 0}});
  // Each pass sets just one of the two limits: the console host first, then run mode 1. Either
  // alone must cut the list to the move grip, which then sits on the first vertex rather than 1.6
  // m along the row.
  for (int32_t limit : {0, 1}) {
    block()->IsConsoleHost = limit == 0;
    block()->RunMode = limit == 1 ? 1 : 0;
    DwgEntityGripList list{};
    DefineParkingRowGrips(row, &list);
    ASSERT_EQ(Grips(list).size(), 1u);
    EXPECT_EQ(Grips(list)[0]->GripType, 10u);
    ExpectAt(f, Grips(list)[0]->Point, 0, 0, 1e-9, "first vertex");
    ReleaseDwgEntityGripList(&list);
  }
  // Both limits are lifted again, so the short lists below come from the lone vertex and the empty
  // row themselves.
  block()->IsConsoleHost = 0;
  block()->RunMode = 0;
  ParkingRowDetails *lone = Row(f, {{0, 0}});
  ParkingRowDetails *empty = Row(f, {});
  DwgEntityGripList list{};
  DefineParkingRowGrips(lone, &list);
  EXPECT_EQ(Grips(list).size(), 1u);
  ReleaseDwgEntityGripList(&list);
  DefineParkingRowGrips(empty, &list);
  EXPECT_EQ(Grips(list).size(), 0u);
  // Without a list the row's own list is emptied and used.
  ASSERT_EQ(DefineParkingRowGrips(row, nullptr), 1);
  ASSERT_EQ(DefineParkingRowGrips(row, nullptr), 1);
  // Two builds into the row's own list still give 19 grips, not 38, which shows that the second
  // build emptied the list first.
  EXPECT_EQ(CountLListElements(&row->HostData.Grips.Grips), 19);
  ReleaseDwgEntityGripList(&row->HostData.Grips);
  // DropParkingRow gets the address of the loop's copy, so row, lone and empty keep their old
  // values and must not be used afterwards.
  for (ParkingRowDetails *r : {row, lone, empty}) DropParkingRow(&r);
}

// The row has three vertices and so two segments: two insert grips are expected, and no bulge
// grips in interlock mode 2.
TEST_F(GripsTest, HerringboneRowsHaveNoBulgeGripsAndInsertStillActsOnItsVertex) {
  const Frame f = kFrames[2];
  ParkingRowDetails *row = Row(f, {{0, 0}, {30, 0}, {60, 5}}, 2);
  DwgEntityGripList list{};
  DefineParkingRowGrips(row, &list);
  int32_t bulges = 0, inserts = 0;
  for (DwgEntityGrip *g : Grips(list)) {
    bulges += g->GripType == 9;
    inserts += g->GripType == 8;
  }
  ReleaseDwgEntityGripList(&list);
  EXPECT_EQ(bulges, 0);
  EXPECT_EQ(inserts, 2);
  // Occurrence 1 is the second insert grip, on the segment from (30, 0) to (60, 5). The new vertex
  // must land at index 2, between that segment's ends, which would fail if the missing bulge grips
  // shifted the link from grip to vertex.
  MoveGrip(row, PRKGRIP_InsertVertex, f.ToWorld(45, 6), 1);
  const std::vector<ParkingVertexDetails *> v = Vertices(row);
  ASSERT_EQ(v.size(), 4u);
  ExpectAt(f, v[2]->Point, 45, 6, 1e-7, "inserted after the second vertex");
  DropParkingRow(&row);
}

TEST_F(GripsTest, ChangeDirectionDragsSetTheDirectionOfTravel) {
  for (const Frame &f : kFrames) {
    ParkingRowDetails *row = Row(f, {{0, 0}, {30, 0}});
    const sPoint from = GripPoint(row, PRKGRIP_ChangeDirection);
    // The drag's angle to the row picks the direction: 30 and -30 degrees give 1, straight across
    // gives 0, and 170 gives 2. The drags act on one row in turn, and each wants a different value
    // from the one before, so a drag that did nothing would be noticed.
    for (auto [degrees, want] : {std::pair{30.0, 1}, {90.0, 0}, {170.0, 2}, {-30.0, 1}}) {
      const double a = f.Angle + degrees * kPi / 180;
      MoveGrip(row, PRKGRIP_ChangeDirection, {from.x + 5 * std::cos(a), from.y + 5 * std::sin(a), 0});
      EXPECT_EQ(row->Sides[0].DirectionOfTravel, want) << degrees;
      EXPECT_EQ(row->Sides[1].DirectionOfTravel, 0);
    }
    DropParkingRow(&row);
  }
}

// The expected result is worked out from whether side 0's flow changed, not fixed in advance, so
// the test does not depend on the flow a new row starts with.
TEST_F(GripsTest, ChangedFlowInvertsTheOtherSidesAngleInCentredMode) {
  const Frame f = kFrames[1];
  ParkingRowDetails *row = Row(f, {{0, 0}, {30, 0}}, 3);
  ASSERT_EQ(GetParkingRowInterlockMode(row), 3);
  // The last two drags both point back along the row. After 170 degrees, 175 should leave the flow
  // as it is, which exercises the case where side 1's setting must stay.
  for (double degrees : {10.0, 170.0, 175.0}) {
    const int32_t flowBefore = BaySideFlowDirection(row, 0);
    const int32_t againstBefore = row->Sides[1].BaysAngledAgainstFlow;
    const sPoint from = GripPoint(row, PRKGRIP_ChangeDirection);
    const double a = f.Angle + degrees * kPi / 180;
    MoveGrip(row, PRKGRIP_ChangeDirection, {from.x + 5 * std::cos(a), from.y + 5 * std::sin(a), 0});
    const bool changed = BaySideFlowDirection(row, 0) != flowBefore;
    // The setting is 0 or 1, so one minus the old value flips it.
    EXPECT_EQ(row->Sides[1].BaysAngledAgainstFlow, changed ? 1 - againstBefore : againstBefore) << degrees;
  }
  DropParkingRow(&row);
}

TEST_F(GripsTest, BayAngleDragTakesTheNearestValidAngleAndLockedSidesFollow) {
  AddAngle(45000);
  AddAngle(60000);
  for (int32_t locked : {0, 1}) {
    const Frame f = kFrames[locked + 1];
    ParkingRowDetails *row = Row(f, {{0, 0}, {30, 0}});
    row->AnglesLocked = locked;
    const ParkingBayDetails *bay = FindParkingBay(row, 0, nullptr, 0, 0);
    ASSERT_NE(bay, nullptr);
    // A drag at 50 degrees is 5 from the valid 45 and 10 from 60, so 45 wins. Side 1 takes 45 as
    // well only when the angles are locked; otherwise it keeps 90.
    const double a = f.Angle + 50 * kPi / 180;
    // The point is copied out, so nothing reads the bay after the move.
    const sPoint start = bay->Ends[0].Point;
    MoveGrip(row, PRKGRIP_AdjustBayAngle, {start.x + 5 * std::cos(a), start.y + 5 * std::sin(a), 0});
    ASSERT_NE(row->Sides[0].Angle, nullptr);
    EXPECT_EQ(row->Sides[0].Angle->Angle, 45000);
    EXPECT_EQ(row->Sides[1].Angle->Angle, locked ? 45000 : 90000);
    DropParkingRow(&row);
  }
}

TEST_F(GripsTest, IslandGripsSetTheKerbAnglesAndTheLock) {
  for (const Frame &f : kFrames) {
    ParkingRowDetails *row = Row(f, {{0, 0}, {30, 0}});
    const sPoint at60 = f.ToWorld(10 * std::cos(kPi / 3), 10 * std::sin(kPi / 3));
    MoveGrip(row, PRKGRIP_AdjustIslandAngleBothSides, at60);
    EXPECT_NEAR(row->Sides[0].StartCurbAngle, 60000, 1);
    // One straight kerb line runs through both sides: 60 degrees on side 0 is 180 - 60 = 120 on
    // side 1. Angles are in thousandths of a degree, so the tolerance is a thousandth of a degree.
    EXPECT_NEAR(row->Sides[1].StartCurbAngle, 120000, 1);
    EXPECT_EQ(row->StartCurbAnglesLocked, 1);
    // Side 1's grip at the end: the angle is taken the other way round; this side only, unlocked.
    const sPoint at70 = f.ToWorld(30 + 10 * std::cos(-70 * kPi / 180), 10 * std::sin(-70 * kPi / 180));
    // The this-side grips come as side 0 start, side 0 end, side 1 start, side 1 end, so
    // occurrence 3 is the last of these. The drag at -70 degrees in the frame is stored as a
    // positive 70000, and side 0 keeps exactly 90000.
    MoveGrip(row, PRKGRIP_AdjustIslandAngleThisSide, at70, 3);
    EXPECT_NEAR(row->Sides[1].EndCurbAngle, 70000, 1);
    EXPECT_EQ(row->Sides[0].EndCurbAngle, 90000);
    EXPECT_EQ(row->EndCurbAnglesLocked, 0);
    DropParkingRow(&row);
  }
}

TEST_F(GripsTest, AdjustVertexDeletesAStraightNeighbourAndSnapsNearTangentJoins) {
  const Frame f = kFrames[1];
  ParkingRowDetails *row = Row(f, {{0, 0}, {15, 3}, {30, 0}});
  // With the end at (30, 6), the middle vertex (15, 3) is exactly halfway along the line from (0,
  // 0). It no longer bends the row and is removed, so the moved vertex becomes index 1.
  MoveGrip(row, PRKGRIP_AdjustVertex, f.ToWorld(30, 6), 2);
  std::vector<ParkingVertexDetails *> v = Vertices(row);
  ASSERT_EQ(v.size(), 2u) << "the middle vertex lies straight between its neighbours";
  ExpectAt(f, v[1]->Point, 30, 6, 1e-7, "moved vertex");
  DropParkingRow(&row);

  for (const Frame &g : kFrames) {
    ParkingRowDetails *r = Row(g, {{0, 0}, {20, 0}, {40, 10}});
    Vertices(r)[0]->Bulge = 0.1;
    // The chord lies along the frame's x axis, so the arc ends at half its included angle: a bulge
    // of 0.1 gives about 0.199 rad. The third vertex is then placed 20 m on, 0.005 rad off that
    // tangent.
    const double tangent = 4 * std::atan(0.1) / 2;  // the arc's end tangent in the frame
    const sPoint c = g.ToWorld(20 + 20 * std::cos(tangent + 0.005), 20 * std::sin(tangent + 0.005));
    Vertices(r)[2]->Point = c;
    // The bulge and the point were written straight into the vertices, so the row has to be laid
    // out again before its grips are built.
    RecalcParkingRow(r);
    // The vertex is moved to where it already is, so any change in the join comes from the snap
    // and not from the drag.
    MoveGrip(r, PRKGRIP_AdjustVertex, Vertices(r)[1]->Point, 1);
    v = Vertices(r);
    ASSERT_EQ(v.size(), 3u);
    const double arcEnd = ArcTangentAt(v[0]->Point, v[1]->Point, v[0]->Bulge, v[1]->Point);
    const double straight = std::atan2(v[2]->Point.y - v[1]->Point.y, v[2]->Point.x - v[1]->Point.x);
    EXPECT_NEAR(Wrap(arcEnd - straight), 0, 1e-9);
    DropParkingRow(&r);
  }
}

TEST_F(GripsTest, BulgeGripDropsTinyBulgesAndMakesNearTangentArcsTangential) {
  for (const Frame &f : kFrames) {
    ParkingRowDetails *row = Row(f, {{0, 0}, {20, 0}, {40, 10}});
    // The chord's middle is (30, 5), so this point is about 0.45 mm off the chord. Such a small
    // bulge must be stored as exactly zero, not merely a small number.
    MoveGrip(row, PRKGRIP_AdjustVertexBulge, f.ToWorld(30, 5.0005), 1);
    EXPECT_EQ(Vertices(row)[1]->Bulge, 0.0);
    // Through a point that makes the arc leave 0.03 rad off the incoming line.
    const double chord = std::atan2(10.0, 20.0), c = std::hypot(20.0, 10.0);
    // An arc leaves its start at the chord's angle less half the included angle. Solving for a
    // start direction of 0.03 rad gives a bulge of about 0.220, where a true tangent would need
    // 0.236, and puts the arc's middle about 2.46 m off the chord.
    const double b = std::tan((chord - 0.03) / 2);
    const double s = b * c / 2;  // the arc's middle lies right of the chord for an anticlockwise arc
    const sPoint mid = f.ToWorld(30 + s * std::sin(chord), 5 - s * std::cos(chord));
    MoveGrip(row, PRKGRIP_AdjustVertexBulge, mid, 1);
    const std::vector<ParkingVertexDetails *> v = Vertices(row);
    // ArcTangentAt divides by zero for a zero bulge, so the test stops here if the arc was
    // flattened.
    ASSERT_NE(v[1]->Bulge, 0.0);
    // The first segment runs along the frame's x axis, so tangential means that the arc leaves at
    // the frame's own angle.
    EXPECT_NEAR(Wrap(ArcTangentAt(v[1]->Point, v[2]->Point, v[1]->Bulge, v[1]->Point) - f.Angle), 0, 1e-9);
    DropParkingRow(&row);
  }
}

TEST_F(GripsTest, ExtendMovesStraightEndsToTheFootAndKeepsTheCircleOfBulgedEnds) {
  const Frame f0 = kFrames[0];
  ParkingRowDetails *lone = Row(f0, {{0, 0}});
  sPoint a{}, b{};
  // One vertex has no segment to extend along, and the call answers -1.
  EXPECT_EQ(ExtendParkingRow(lone, &a, &b), -1);
  DropParkingRow(&lone);
  for (const Frame &f : kFrames) {
    ParkingRowDetails *row = Row(f, {{0, 0}, {30, 0}, {50, 0}});
    // The first point names the end to move and the second where to move it. The target lies 3 m
    // off the line, so the end goes to its foot, (60, 0).
    sPoint from = f.ToWorld(50, 0), to = f.ToWorld(60, 3);
    ASSERT_EQ(ExtendParkingRow(row, &from, &to), 1);
    ExpectAt(f, Vertices(row).back()->Point, 60, 0, 1e-7, "extended end");
    from = f.ToWorld(0, 0);
    to = f.ToWorld(40, -2);  // nearest the second segment: the first vertex goes
    ASSERT_EQ(ExtendParkingRow(row, &from, &to), 1);
    ASSERT_EQ(Vertices(row).size(), 2u);
    ExpectAt(f, Vertices(row).front()->Point, 40, 0, 1e-7, "trimmed start");
    DropParkingRow(&row);

    ParkingRowDetails *arc = Row(f, {{0, 0}, {20, 0}});
    Vertices(arc)[0]->Bulge = -0.3;
    // Centre and radius are taken before the call, as the circle the extended arc must stay on.
    // For this chord they are about (10, -15.17) in the frame and 18.17 m.
    const sPoint c0 = ArcCentre(Vertices(arc)[0]->Point, Vertices(arc)[1]->Point, -0.3);
    const double r0 = std::hypot(Vertices(arc)[0]->Point.x - c0.x, Vertices(arc)[0]->Point.y - c0.y);
    from = Vertices(arc)[1]->Point;
    // The target lies inside the circle, about 16.6 m from its centre, so the new end cannot
    // simply be the target. It has to be brought out onto the circle, further round clockwise.
    to = f.ToWorld(25, -8);
    ASSERT_EQ(ExtendParkingRow(arc, &from, &to), 1);
    const std::vector<ParkingVertexDetails *> v = Vertices(arc);
    const sPoint c1 = ArcCentre(v[0]->Point, v[1]->Point, v[0]->Bulge);
    EXPECT_LT(std::hypot(c1.x - c0.x, c1.y - c0.y), 1e-9 * r0 * 1e3) << "centre";
    EXPECT_NEAR(std::hypot(v[1]->Point.x - c0.x, v[1]->Point.y - c0.y), r0, 1e-9 * r0 * 1e3);
    EXPECT_GT(std::fabs(v[0]->Bulge), 0.3) << "the arc grew";
    DropParkingRow(&arc);
  }
}

TEST_F(GripsTest, TransformTurnsVerticesBayLinesAndPolygonsWithoutRelayout) {
  const Frame f = kFrames[1];
  ParkingRowDetails *row = Row(f, {{0, 0}, {30, 0}});
  ParkingPolygonDetails *poly = CreateParkingPolygonDetails(row);
  CreateParkingPolygonVertex(poly)->Point = f.ToWorld(3, 4);
  const sPoint q{1e6 + 7, -1e6 - 3, 0};
  // A quarter turn about q written without trigonometry: an offset of (1, 0) becomes (0, 1). This
  // makes the expected points independent of the matrix code.
  auto turned = [&](const sPoint &p) { return sPoint{q.x - (p.y - q.y), q.y + (p.x - q.x), 0}; };
  std::vector<sPoint> vertices, bayPoints;
  std::vector<double> bayAngles;
  for (ParkingVertexDetails *v : Vertices(row)) vertices.push_back(v->Point);
  // The address is only compared later: the same first bay after the transform means that the list
  // was turned in place.
  const void *firstBay = row->Bays.Head;
  for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b; b = static_cast<ParkingBayDetails *>(b->Header.Next))
    for (const ParkingBayEnd &e : b->Ends) {
      bayPoints.push_back(e.Point);
      bayAngles.push_back(e.Angle);
    }
  // With no bays the later loop would check nothing and still pass.
  ASSERT_FALSE(bayPoints.empty());
  sMatrix m;
  MatrixInit(&m);
  MatrixXYRotateAboutRad(&m, kPi / 2, q.x, q.y, 0);
  ASSERT_EQ(TransformParkingRow(row, &m), 1);
  MatrixFinish(&m);
  EXPECT_EQ(row->Bays.Head, firstBay) << "nothing laid out again";
  size_t i = 0;
  for (ParkingVertexDetails *v : Vertices(row)) {
    const sPoint want = turned(vertices[i++]);
    EXPECT_NEAR(v->Point.x, want.x, 1e-7);
    EXPECT_NEAR(v->Point.y, want.y, 1e-7);
  }
  i = 0;
  for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b; b = static_cast<ParkingBayDetails *>(b->Header.Next))
    for (const ParkingBayEnd &e : b->Ends) {
      // The bays are walked in the same order as when they were recorded, so one running index
      // pairs each end with its old point and angle.
      const sPoint want = turned(bayPoints[i]);
      EXPECT_NEAR(e.Point.x, want.x, 1e-7);
      EXPECT_NEAR(e.Point.y, want.y, 1e-7);
      EXPECT_NEAR(Wrap(e.Angle - bayAngles[i] - kPi / 2), 0, 1e-9);
      ++i;
    }
  const sPoint p = static_cast<ParkingPolygonVertex *>(poly->Vertices.Head)->Point, want = turned(f.ToWorld(3, 4));
  EXPECT_NEAR(p.x, want.x, 1e-7);
  EXPECT_NEAR(p.y, want.y, 1e-7);
  DropParkingRow(&row);
}

TEST_F(GripsTest, MirroredCurvedRowsKeepTheirArcsThroughTheMovedPoints) {
  const Frame f = kFrames[1];
  ParkingRowDetails *row = Row(f, {{0, 0}, {30, 0}, {60, 10}});
  std::vector<ParkingVertexDetails *> v = Vertices(row);
  v[0]->Bulge = 0.35;
  v[1]->Bulge = -0.2;
  // The middle of each arc from its bulge: the sagitta, bulge x half the chord, on the chord's right
  // for an anticlockwise arc.
  auto middle = [](const sPoint &p, const sPoint &q, double b) {
    const double dx = q.x - p.x, dy = q.y - p.y, c = std::hypot(dx, dy), s = b * c / 2;
    return sPoint{(p.x + q.x) / 2 + s * dy / c, (p.y + q.y) / 2 - s * dx / c, 0};
  };
  // The transforms build on each other, since the row is not put back between passes. The first
  // two mirror one axis and must reverse the bulges; the last mirrors both, which is a half turn,
  // and must keep their signs.
  for (auto [sx, sy, turn] : {std::tuple{-1.0, 1.0, 0.0}, {1.0, -1.0, 0.8}, {-1.0, -1.0, 0.3}}) {
    SCOPED_TRACE(::testing::Message() << sx << " " << sy << " " << turn);
    v = Vertices(row);
    std::vector<sPoint> middles;
    for (size_t i = 0; i + 1 < v.size(); ++i) middles.push_back(middle(v[i]->Point, v[i + 1]->Point, v[i]->Bulge));
    sMatrix m;
    MatrixInit(&m);
    MatrixXYRotateAboutRad(&m, turn, 1e6, -2e6, 0);
    MatrixScale(&m, sx, sy, 1);
    // The old middles go through the same matrix as the row. If a mirrored bulge kept its sign,
    // its middle would land on the wrong side of the chord: for 0.35 over 30 m the offset is 5.25
    // m, so the error would be 10.5 m.
    for (sPoint &p : middles) MatrixTransformPt(&m, &p);
    ASSERT_EQ(TransformParkingRow(row, &m), 1);
    MatrixFinish(&m);
    v = Vertices(row);
    for (size_t i = 0; i + 1 < v.size(); ++i) {
      const sPoint got = middle(v[i]->Point, v[i + 1]->Point, v[i]->Bulge);
      EXPECT_NEAR(got.x, middles[i].x, 1e-6) << i;
      EXPECT_NEAR(got.y, middles[i].y, 1e-6) << i;
    }
  }
  DropParkingRow(&row);
}

TEST_F(GripsTest, VertexEditsKeepSpecialBaysOnTheirSegments) {
  ParkingRowDetails *row = Row(kFrames[0], {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}});
  for (int32_t n : {1, 2, 3, 4}) Special(row, n);
  std::vector<ParkingVertexDetails *> v = Vertices(row);
  const sPoint p{15, 1, 0};
  // The new vertex becomes number 3, so special bays on 1 and 2 stay, while those on 3 and 4 move
  // up to 4 and 5.
  ASSERT_NE(InsertParkingRowVertexAfter(row, v[1], &p), nullptr);
  EXPECT_EQ(SpecialVertexNumbers(row), (std::vector<int32_t>{1, 2, 4, 5}));
  v = Vertices(row);
  // Index 3 is vertex number 4. The special bay on that number goes with its vertex, and the one
  // on 5 drops to 4.
  ASSERT_EQ(DeleteParkingRowVertex(row, v[3]), 1);  // the vertex of the range now numbered 4
  EXPECT_EQ(SpecialVertexNumbers(row), (std::vector<int32_t>{1, 2, 4}));
  // A new first vertex pushes every number up by one, from 1, 2, 4 to 2, 3, 5.
  ASSERT_NE(InsertParkingRowVertexAtStart(row, &p), nullptr);
  EXPECT_EQ(SpecialVertexNumbers(row), (std::vector<int32_t>{2, 3, 5}));
  EXPECT_EQ(DeleteParkingRowVertex(row, nullptr), -1);
  DropParkingRow(&row);
}

TEST_F(GripsTest, MoveRowGripThroughTheHandlerRecordMovesByTheDragVector) {
  for (const Frame &f : kFrames) {
    ParkingRowDetails *row = Row(f, {{0, 0}, {30, 0}});
    const std::vector<sPoint> before = {Vertices(row)[0]->Point, Vertices(row)[1]->Point};
    DwgEntityGripList list{};
    DwgExternalEntityFunctions *kind = FindExternalFuncFromID(1100);
    ASSERT_NE(kind, nullptr);
    ASSERT_EQ(kind->DefineGrips(row, 1.0, &list), 1);
    DwgEntityGrip *move = Grips(list)[0];
    // The move grip sits 1.6 m along the row, not on a vertex. Both vertices must therefore shift
    // by the difference between the target and the grip, not jump to the target.
    sPoint to{move->Point.x + 12.5, move->Point.y - 4.25, 0};
    ASSERT_EQ(kind->MoveGrip(row, move, &to, nullptr), 1);
    // The grip passed to the handler is still the list's own, so the list is released only after
    // the move.
    ReleaseDwgEntityGripList(&list);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_NEAR(Vertices(row)[i]->Point.x, before[i].x + 12.5, 1e-7);
      EXPECT_NEAR(Vertices(row)[i]->Point.y, before[i].y - 4.25, 1e-7);
    }
    DropParkingRow(&row);
  }
}

TEST_F(GripsTest, ScaleCheckAsksSmallOrLargeAndAConfirmedScaleMakesTheRowOnceMore) {
  Fill(SLOT_GetHostCadViewDetails, reinterpret_cast<void *>(&CommandFakes::View));
  Fill(SLOT_ConfirmScale, reinterpret_cast<void *>(&CommandFakes::Confirm));
  StandInHost::Get().currentSettings = drawing_;
  StandInHost::Get().currentDatabase = drawing_->DwgDatabase;
  drawing_->AutoCheckScale = 1;
  drawing_->PromptScale = 0;
  // s = 5 x the larger of the default bay's 4.8 m and 2.4 m: 24 m at the row's factor.
  ParkingRowDetails *probe = nullptr;
  // The probe is made only to read the factor a new row gets in this drawing. It is dropped before
  // the loop so that it does not count in the entity list, and each pass clears any questions
  // recorded earlier.
  ASSERT_EQ(CreateParkingRowInDrawing(standard_, 0, &probe), 1);
  const double s = 5 * 4800000 * ParkingRowFactor(probe);
  DropParkingRow(&probe);
  for (auto [view, answer, question] :
       {std::tuple{s * 100.04, 0, 10247}, {s * 1.5 - s / 20, 1, 10248}, {s * 10, 0, 0}}) {
    CommandFakes::Get().viewHeight = view;
    CommandFakes::Get().scaleAnswer = answer;
    CommandFakes::Get().scaleQuestions.clear();
    ParkingRowDetails *row = nullptr;
    ASSERT_EQ(CreateParkingRowInDrawing(standard_, 1, &row), 1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Standard, standard_);
    EXPECT_EQ(CommandFakes::Get().scaleQuestions,
              question ? std::vector<int32_t>{question} : std::vector<int32_t>{});
    // Also holds for the confirmed pass, where the row is made a second time and the first must
    // have left the list.
    EXPECT_EQ(CountLListElements(&drawing_->EntityList), 1) << "a dropped first row leaves nothing behind";
    DropParkingRow(&row);
  }
}

TEST_F(GripsTest, CommandsGoToTheHostAndCreateWithTheChosenStandard) {
  StandInHost::Get().currentSettings = drawing_;
  StandInHost::Get().currentDatabase = drawing_->DwgDatabase;
  // Without the host service every command answers -11.
  EXPECT_EQ(StartParkingRowCommand(drawing_, nullptr, 7007, nullptr), kServiceAbsent);
  Fill(SLOT_StartInteractiveParkingRowCommandInHost, reinterpret_cast<void *>(&CommandFakes::Host));
  Fill(SLOT_ParkingLayoutExplorer, reinterpret_cast<void *>(&CommandFakes::Explorer));
  Fill(SLOT_PromptForUniqueParkingStandardName, reinterpret_cast<void *>(&CommandFakes::Prompt));
  Fill(SLOT_ShowParkingRowPropertiesDialog, reinterpret_cast<void *>(&CommandFakes::Dialog));
  Fill(SLOT_KillParkingRowPropertiesDialog, reinterpret_cast<void *>(&CommandFakes::Kill));
  CommandFakes::Get().hostResult = 3;
  for (int32_t command = 7005; command <= 7012; ++command)
    EXPECT_EQ(StartParkingRowCommand(drawing_, nullptr, command, nullptr), 3) << command;
  EXPECT_EQ(CommandFakes::Get().hostCommands.size(), 8u);

  // No default standard and the explorer cancelled: quietly nothing.
  CommandFakes::Get().hostCommands.clear();
  // No standard is passed and the explorer's defaults play a cancel. The result is still 1, so
  // cancelling is not reported as a failure, and neither a host call nor a row remains.
  EXPECT_EQ(StartParkingRowCommand(drawing_, nullptr, 7003, nullptr), 1);
  EXPECT_TRUE(CommandFakes::Get().hostCommands.empty());
  EXPECT_EQ(drawing_->EntityList.Head, nullptr);

  // A standard from outside the pool is copied in and named.
  ParkingLayoutStandardFile *file = NewParkingLayoutStandardFile(nullptr, nullptr);
  ASSERT_NE(file, nullptr);
  ParkingLayoutStandard *outside = NewParkingLayoutStandard(file, file, nullptr, nullptr);
  CommandFakes::Get().explorerChoice = outside;
  CommandFakes::Get().explorerResult = 1;
  CommandFakes::Get().hostResult = 1;
  EXPECT_EQ(StartParkingRowCommand(drawing_, nullptr, 7004, nullptr), 1);
  EXPECT_EQ(CommandFakes::Get().prompts, 1);
  EXPECT_EQ(CommandFakes::Get().dialogs, 1);
  ASSERT_NE(Pool()->CurrentStandard, nullptr);
  // The current standard must belong to the pool yet be a different object from the chosen one, so
  // the row does not refer to a standard in the other file.
  EXPECT_EQ(Pool()->CurrentStandard->File, Pool());
  EXPECT_NE(Pool()->CurrentStandard, outside);
  auto *made = AsParkingRow(drawing_->EntityList.Tail);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Standard, Pool()->CurrentStandard);
  // The row is dropped here so that the empty list checked at the end speaks only for the next
  // command.
  DropParkingRow(&made);

  // Without the host's interactive command the row is dropped and its dialog closed.
  Fill(SLOT_StartInteractiveParkingRowCommandInHost, nullptr);
  // Passing a standard skips the need for a choice, so the command gets as far as making the row
  // before it finds the host service absent. Everything done up to then has to be undone, while
  // the caller still gets the service's error.
  EXPECT_EQ(StartParkingRowCommand(drawing_, nullptr, 7003, standard_), kServiceAbsent);
  // The count runs from the start of the test, so 1 also shows that the earlier successful command
  // left its dialog open.
  EXPECT_EQ(CommandFakes::Get().kills, 1);
  EXPECT_EQ(drawing_->EntityList.Head, nullptr);
  DropParkingLayoutStandardFile(&file);
}

}  // namespace
