// Grips of drawing-model entities: what each kind offers, how a second definition replaces them, which
// grips are shown, and what dragging each grip does; arc grips checked against the circle through three
// points computed here at several orientations and far from the origin.
#include "GripTestKind.h"

#include <cmath>
#include <tuple>

namespace {

constexpr double kPi = 3.141592653589793;

sPoint P(double x, double y, double z = 0.0) { return {x, y, z}; }

using GripRow = std::tuple<uint32_t, uint32_t, double, double>;  // type, index, x, y

// Flattens the grips in list order, so comparing rows checks the order of the grips as well as
// their places. Height, owner, glyph and the shown flag are left out and have to be checked on the
// grips themselves.
std::vector<GripRow> Rows(const DwgEntityGripList &list) {
  std::vector<GripRow> rows;
  for (auto *g = static_cast<DwgEntityGrip *>(list.Grips.Head); g; g = NextRecord(g))
    rows.emplace_back(g->GripType, g->GripIndex, g->Point.x, g->Point.y);
  return rows;
}

// Compares count, order, type, index and plan position. The label tells the cases of a loop apart
// in a failure message.
void ExpectRows(const DwgEntityGripList &list, const std::vector<GripRow> &expected, double tolerance,
                const char *label) {
  const std::vector<GripRow> rows = Rows(list);
  // A fatal failure here leaves only this helper, before the loop can read past the end of the
  // shorter vector. The calling test carries on with its next statement.
  ASSERT_EQ(rows.size(), expected.size()) << label;
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(std::get<0>(rows[i]), std::get<0>(expected[i])) << label << " grip " << i;
    EXPECT_EQ(std::get<1>(rows[i]), std::get<1>(expected[i])) << label << " grip " << i;
    // Both points are rebuilt with z 0, so a grip at the wrong height still passes. Heights need a
    // check of their own.
    EXPECT_TRUE(Near(P(std::get<2>(rows[i]), std::get<3>(rows[i])), P(std::get<2>(expected[i]), std::get<3>(expected[i])),
                     tolerance))
        << label << " grip " << i;
  }
}

// Returns the first match in list order. When the list holds the grips of several entities, the
// same type and index can occur once per entity, and the one whose run stands first wins. The
// pointer goes into the list, so it must be fetched again after the grips are released or defined
// anew.
DwgEntityGrip *GripAt(DwgEntityGripList &list, uint32_t type, uint32_t index) {
  for (auto *g = static_cast<DwgEntityGrip *>(list.Grips.Head); g; g = NextRecord(g))
    if (g->GripType == type && g->GripIndex == index) return g;
  return nullptr;
}

// ---- Grips by kind -----------------------------------------------------------------------------------

TEST_F(GripTest, EachKindOffersItsGrips) {
  DwgEntityDrawing *d = Drawing();
  DwgEntity *model = Model(d);

  auto *circle = NewDwgCircle(model);
  circle->Center = P(2, 3, 9);
  circle->Radius = 4;
  auto *line = NewDwgLine(model);
  line->StartPt = P(-1, -2, 4);
  line->EndPt = P(5, 8, 4);
  auto *point = NewDwgPoint(model);
  point->Center = P(7, 7);
  auto *insert = NewDwgBlockInsert(model);
  insert->InsertPoint = P(-3, 4);
  auto *ellipse = NewDwgEllipse(model);
  ellipse->Center = P(1, 1);
  ellipse->MajorAxisEndPt = P(4, 5);
  // The major half axis is (3, 4), of length 5, so the minor one is 2.5 long at right angles to
  // it: (-4, 3) / 5 * 2.5 = (-2, 1.5). That puts the minor grips at (-1, 2.5) and (3, -0.5), and
  // the far major grip at (-2, -3).
  ellipse->MinorToMajorAxisRatio = 0.5;
  auto *flat = NewDwgEllipse(model);
  // A major axis of length zero has no direction to set a minor axis against. Only the centre and
  // the major end are expected, both at the same place.
  flat->Center = flat->MajorAxisEndPt = P(1, 1);
  auto *text = NewDwgText(model);
  text->InsertPoint = P(10, 20);
  text->Angle = 0.3;
  text->Height = 2;
  text->WidthFactor = 1.5;
  CopyTosChar(SCHAR_TAG, &text->Text, u"ABCDE");
  DwgLayer *layer = Layer(d, u"GRIPS");

  // The expected text width is characters * height * width factor * 0.9, here 5 * 2 * 1.5 * 0.9 =
  // 13.5. The text test further down uses the same rule.
  const double c = std::cos(0.3), s = std::sin(0.3), w = 5 * 2 * 1.5 * 0.9;
  // The text's upward direction is its base line turned by a quarter, (-s, c). The top left corner
  // is therefore the insertion point plus 2 * (-s, c), and the top right one lies w further along
  // (c, s).
  const sPoint top = P(10 - 2 * s, 20 + 2 * c), topRight = P(top.x + w * c, top.y + w * s);
  struct Case {
    const char *label;
    DwgEntity *entity;
    std::vector<GripRow> grips;
  };
  // Index 0 is the grip that moves the whole entity; the others belong to single points. The layer
  // has nothing to grip: it must give an empty list and still return 1.
  const Case cases[] = {
      {"circle", &circle->Entity, {{0, 0, 2, 3}, {0, 1, 6, 3}, {0, 2, -2, 3}, {0, 3, 2, 7}, {0, 4, 2, -1}}},
      {"line", &line->Entity, {{0, 0, 2, 3}, {0, 1, -1, -2}, {0, 2, 5, 8}}},
      {"point", &point->Entity, {{0, 0, 7, 7}}},
      {"insert", &insert->Entity, {{0, 0, -3, 4}}},
      {"ellipse", &ellipse->Entity, {{0, 0, 1, 1}, {0, 1, 4, 5}, {0, 2, -2, -3}, {0, 3, -1, 2.5}, {0, 4, 3, -0.5}}},
      {"ellipse on its centre", &flat->Entity, {{0, 0, 1, 1}, {0, 1, 1, 1}}},
      {"text",
       &text->Entity,
       {{0, 0, 10, 20},
        {0, 1, top.x, top.y},
        {0, 2, (top.x + topRight.x) / 2, (top.y + topRight.y) / 2},
        {0, 3, topRight.x, topRight.y},
        {0, 4, topRight.x + 2 * s, topRight.y - 2 * c}}},
      {"layer", &layer->Entity, {}},
  };
  for (const Case &k : cases) {
    ReleaseDwgEntityGripList(&list_);
    EXPECT_EQ(DwgEntityDefineGrips(&list_, 1, 0, 1.0, k.entity), 1);
    ExpectRows(list_, k.grips, 1e-12, k.label);
    for (auto *g = static_cast<DwgEntityGrip *>(list_.Grips.Head); g; g = NextRecord(g)) {
      EXPECT_EQ(g->Owner, k.entity) << k.label;
      EXPECT_EQ(g->TooltipTextID, 0) << k.label;
      EXPECT_EQ(g->Tooltip, nullptr) << k.label;
      EXPECT_EQ(g->GlyphKind, 0) << k.label;
    }
  }
  // Points written in plan get z 0; points of the entity keep theirs.
  ReleaseDwgEntityGripList(&list_);
  DwgEntityDefineGrips(&list_, 1, 0, 1.0, &circle->Entity);
  EXPECT_EQ(GripAt(list_, 0, 0)->Point.z, 9.0);
  EXPECT_EQ(GripAt(list_, 0, 1)->Point.z, 0.0);
}

TEST_F(GripTest, PolylineGripsWalkEverySegmentTheClosingOneIncluded) {
  DwgEntityPLine *pl = NewDwgPLine(Model(Drawing()));
  // The grip size passed in. The bulge handle is expected 6 sizes off the middle of its segment,
  // here 3 units, to the left of the direction of travel.
  const double s = 0.5;
  DwgEntityDefineGrips(&list_, 1, 0, s, &pl->Entity);
  EXPECT_EQ(list_.Grips.Head, nullptr);  // no vertex, no grip
  pl->PLine.Add(4, -2, 0, 0, 0, nullptr);
  DwgEntityDefineGrips(&list_, 1, 0, s, &pl->Entity);
  ExpectRows(list_, {{0, 0, 4, -2}}, 0, "single vertex");

  pl->PLine.Add(14, -2, 0, 0, 0, nullptr);
  pl->PLine.Add(14, 3, 0, 0, 0, nullptr);
  for (uint8_t closed : {0, 1}) {
    pl->PLine.Closed = closed;
    DwgEntityDefineGrips(&list_, 1, 0, s, &pl->Entity);
    // Type 0 with index n is vertex n, counted from 1, type 1 the middle of segment n and type 2
    // its bulge handle. Each segment gives middle, handle and then its start vertex, so the last
    // vertex comes at the very end. The move grip stands 2.5 along the first segment, clear of the
    // grip of vertex 1.
    std::vector<GripRow> expected{{0, 0, 6.5, -2},
                                  {1, 1, 9, -2},
                                  {2, 1, 9, -2 + 6 * s},
                                  {0, 1, 4, -2},
                                  {1, 2, 14, 0.5},
                                  {2, 2, 14 - 6 * s, 0.5},
                                  {0, 2, 14, -2}};
    if (closed) {
      // The closing segment from (14, 3) back to (4, -2): its middle and the handle to its left.
      const double len = std::hypot(10.0, 5.0);
      // The left normal of (dx, dy) is (-dy, dx), which turns (-10, -5) into (5, -10), here
      // divided by the length.
      const double lx = 5.0 / len, ly = -10.0 / len;  // the left normal of (-10, -5)
      expected.push_back({1, 3, 9, 0.5});
      expected.push_back({2, 3, 9 + 6 * s * lx, 0.5 + 6 * s * ly});
    }
    // The closing segment starts at the last vertex, so its middle and handle come before this
    // row, as with the other segments.
    expected.push_back({0, 3, 14, 3});
    ExpectRows(list_, expected, 1e-12, closed ? "closed" : "open");
    // Segment 2 runs due north from (14, -2) to (14, 3). Its left is due west, which is why the
    // glyph of the bulge handle is turned by pi.
    const DwgEntityGrip *middle = GripAt(list_, 1, 2), *bulge = GripAt(list_, 2, 2);
    EXPECT_EQ(middle->GlyphKind, -3);
    EXPECT_EQ(middle->GlyphAngle, 0.0);
    EXPECT_EQ(bulge->GlyphKind, 1);
    EXPECT_NEAR(bulge->GlyphAngle, kPi, 1e-12);
    EXPECT_EQ(GripAt(list_, 0, 2)->GlyphKind, 0);
  }
}

// ---- Definition --------------------------------------------------------------------------------------

TEST_F(GripTest, DefiningAgainReplacesTheGripsAndTheToggleOnlyRemovesThem) {
  DwgEntityDrawing *d = Drawing();
  auto *first = NewDwgLine(Model(d));
  first->StartPt = P(0, 0);
  first->EndPt = P(10, 0);
  auto *second = NewDwgLine(Model(d));
  second->StartPt = P(10, 5e-9);  // at the first line's end by the length rule of the grips' 20 m extent
  second->EndPt = P(20, 5);

  // With 0 as the second argument the list is kept and the new grips are added to it, so two lines
  // of three grips each make six. With 1 the list is emptied first.
  DwgEntityDefineGrips(&list_, 0, 0, 1.0, &first->Entity);
  DwgEntityDefineGrips(&list_, 0, 0, 1.0, &second->Entity);
  ASSERT_EQ(CountLListElements(&list_.Grips), 6);
  std::vector<int32_t> shown;
  for (auto *g = static_cast<DwgEntityGrip *>(list_.Grips.Head); g; g = NextRecord(g)) shown.push_back(g->Shown);
  // The fifth entry is the start of the second line. It falls on the end grip of the first line,
  // the third entry, and the later of the two is the one hidden.
  EXPECT_EQ(shown, (std::vector<int32_t>{1, 1, 1, 1, 0, 1}));

  // Defining the first again takes its run out and appends the new grips.
  list_.Changed = 0;
  first->EndPt = P(12, 0);
  DwgEntityDefineGrips(&list_, 0, 0, 1.0, &first->Entity);
  // The flag was set to 0 just before, so the 1 can only come from this call.
  EXPECT_EQ(list_.Changed, 1);
  ASSERT_EQ(CountLListElements(&list_.Grips), 6);
  // The run of the second line now stands first, since that of the first was taken out and added
  // again at the end. The middle of the second line is at y (5e-9 + 5) / 2 = 2.5000000025.
  ExpectRows(list_, {{0, 0, 15, 2.5000000025}, {0, 1, 10, 5e-9}, {0, 2, 20, 5}, {0, 0, 6, 0}, {0, 1, 0, 0}, {0, 2, 12, 0}},
             1e-12, "replaced");
  // The lookup finds the second line because its run now leads the list. With the first line
  // ending at x 12, nothing else stands at (10, 5e-9), so the flag must have been worked out again
  // for grips that were not redefined.
  EXPECT_EQ(GripAt(list_, 0, 1)->Shown, 1);  // the second line's start is alone again

  DwgEntityDefineGrips(&list_, 0, 1, 1.0, &second->Entity);  // toggle: removed, none made
  ExpectRows(list_, {{0, 0, 6, 0}, {0, 1, 0, 0}, {0, 2, 12, 0}}, 1e-12, "toggled");
  DwgEntityDefineGrips(&list_, 1, 0, 1.0, nullptr);  // release only
  EXPECT_EQ(list_.Grips.Head, nullptr);

  // Undo records never get grips.
  first->Entity.UndoTag = (3 << 2) | 2;
  DwgEntityDefineGrips(&list_, 1, 0, 1.0, &first->Entity);
  EXPECT_EQ(list_.Grips.Head, nullptr);
  // A missing list is accepted and answered with 1, like a normal call.
  EXPECT_EQ(DwgEntityDefineGrips(nullptr, 1, 0, 1.0, &second->Entity), 1);
}

TEST_F(GripTest, AnExternalKindMakesItsOwnGripsAtFourTimesTheSize) {
  GripKind::Register();
  DwgEntityDrawing *d = Drawing();
  DwgExternalEntity *path = GripKind::Make(Model(d));
  GripRecord *r = GripKind::RecordOf(path);
  // Set to 1 so that the 0 recorded in the call below shows the kind being asked with the flag
  // down.
  r->Head.HostData.GripsOnly = 1;
  DwgEntityGripList *own = &r->Head.HostData.Grips;

  DwgEntityDefineGrips(own, 1, 0, 2.5, &path->Entity);
  ASSERT_EQ(GripKind::Calls().size(), 1u);
  const GripKind::Call &call = GripKind::Calls()[0];
  EXPECT_EQ(call.what, "define");
  EXPECT_EQ(call.record, r);
  EXPECT_EQ(call.size, 10.0);
  EXPECT_EQ(call.gripsOnly, 0);
  // The second grip of the test kind stands at x equal to the size it was handed: 4 * 2.5 = 10
  // here, and 4 * 1 = 4 after the next definition.
  ExpectRows(*own, {{0, 0, 0, 0}, {7, 1, 10, 0}}, 0, "path");

  // The host's current grip goes with the grips it points into, whichever way they go.
  r->Head.HostData.ActiveGrip = GripAt(*own, 7, 1);
  DwgEntityDefineGrips(own, 0, 0, 1.0, &path->Entity);
  EXPECT_EQ(r->Head.HostData.ActiveGrip, nullptr);
  ExpectRows(*own, {{0, 0, 0, 0}, {7, 1, 4, 0}}, 0, "path again");
  r->Head.HostData.ActiveGrip = GripAt(*own, 0, 0);
  DwgEntityDefineGrips(own, 1, 1, 1.0, &path->Entity);
  EXPECT_EQ(r->Head.HostData.ActiveGrip, nullptr);
  EXPECT_EQ(own->Grips.Head, nullptr);
}

// ---- Moves -------------------------------------------------------------------------------------------

TEST_F(GripTest, TheMoveGripMovesTheWholeEntityAndPointGripsReshapeIt) {
  DwgEntityDrawing *d = Drawing();
  auto *line = NewDwgLine(Model(d));
  line->StartPt = P(0, 0, 1);
  line->EndPt = P(10, 0, 1);
  auto *circle = NewDwgCircle(Model(d));
  circle->Center = P(2, 3);
  circle->Radius = 4;
  auto *ellipse = NewDwgEllipse(Model(d));
  ellipse->Center = P(1, 1);
  ellipse->MajorAxisEndPt = P(4, 5);
  ellipse->MinorToMajorAxisRatio = 0.5;
  // Builds a grip that is in no list, so a move can be tried without defining grips first.
  auto grip = [](uint32_t type, uint32_t index, sPoint at) {
    DwgEntityGrip g{};
    g.GripType = type;
    g.GripIndex = index;
    g.Point = at;
    return g;
  };
  // Starts at a value the call is not expected to give, so the 0 below shows that it was written.
  // The later calls pass null here, which is allowed.
  uint16_t result = 9;

  // The entity moves by the target minus the grip's own point: (6, 2, 3) - (5, 0, 1) = (1, 2, 2).
  // Height moves too, taking the start from (0, 0, 1) to (1, 2, 3).
  DwgEntityGrip move = grip(0, 0, P(5, 0, 1));
  sPoint to = P(6, 2, 3);
  EXPECT_EQ(DwgEntityMoveGrip(&line->Entity, &move, &to, &result), 1);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(Near(line->StartPt, P(1, 2, 3), 0));
  EXPECT_TRUE(Near(line->EndPt, P(11, 2, 3), 0));
  DwgEntityGrip start = grip(0, 1, line->StartPt), end = grip(0, 2, line->EndPt);
  to = P(-5, -5, -5);
  DwgEntityMoveGrip(&line->Entity, &start, &to, nullptr);
  EXPECT_TRUE(Near(line->StartPt, to, 0));
  to = P(7, 7, 7);
  DwgEntityMoveGrip(&line->Entity, &end, &to, nullptr);
  EXPECT_TRUE(Near(line->EndPt, to, 0));

  DwgEntityGrip quadrant = grip(0, 3, P(2, 7));
  // The target is (3, 4) away from the centre, so the radius becomes 5. A quadrant grip need not
  // be dragged along its own axis.
  to = P(5, 7);
  DwgEntityMoveGrip(&circle->Entity, &quadrant, &to, nullptr);
  EXPECT_DOUBLE_EQ(circle->Radius, 5.0);
  EXPECT_TRUE(Near(circle->Center, P(2, 3), 0));

  DwgEntityGrip minor = grip(0, 3, P(-1, 2.5));
  // The target is (0.6, 0.8) from the centre, a distance of 1 against a major half axis of 5,
  // which gives 0.2. The offset runs along the major axis, so the plain distance counts; its part
  // across the axis would be zero.
  to = P(1.6, 1.8);
  DwgEntityMoveGrip(&ellipse->Entity, &minor, &to, nullptr);
  EXPECT_DOUBLE_EQ(ellipse->MinorToMajorAxisRatio, 0.2);
  DwgEntityGrip majorEnd = grip(0, 2, P(-2, -3));
  // Dropping the far major grip on the centre shrinks the axis to nothing, which sets up the
  // division by zero length that the next move must avoid.
  to = P(1, 1);
  DwgEntityMoveGrip(&ellipse->Entity, &majorEnd, &to, nullptr);
  EXPECT_TRUE(Near(ellipse->MajorAxisEndPt, P(1, 1), 0));
  to = P(3, 3);
  DwgEntityMoveGrip(&ellipse->Entity, &minor, &to, nullptr);
  EXPECT_EQ(ellipse->MinorToMajorAxisRatio, 1.0);  // no major axis to measure against

  EXPECT_EQ(DwgEntityMoveGrip(nullptr, &move, &to, &result), -1);
  EXPECT_EQ(DwgEntityMoveGrip(&line->Entity, nullptr, &to, &result), -1);
  EXPECT_EQ(DwgEntityMoveGrip(&line->Entity, &move, nullptr, &result), -1);
}

// The circle through three points, written out.
bool Circumcentre(const sPoint &a, const sPoint &b, const sPoint &c, sPoint *centre) {
  // Working relative to a keeps the products small when the points lie millions of units from the
  // origin. For (0, 0), (2, 0) and (0, 2), det is 8, both squares are 4 and the centre comes out
  // at (1, 1).
  const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
  const double det = 2.0 * (bx * cy - by * cx);
  // det is four times the signed area of the triangle and vanishes when the points are in line or
  // two coincide. The limit grows with the squared side lengths, so it works alike at any size.
  // The centre is not written on failure.
  if (std::fabs(det) < 1e-12 * (bx * bx + by * by + cx * cx + cy * cy)) return false;
  const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  *centre = P(a.x + (cy * b2 - by * c2) / det, a.y + (bx * c2 - cx * b2) / det);
  return true;
}

// The anticlockwise turn from a to b in [0, 2 pi).
double Turn(double a, double b) {
  // fmod keeps the sign of its first argument, so a negative difference needs a full turn added:
  // from 3 to 1 gives -2, then about 4.283.
  double t = std::fmod(b - a, 2 * kPi);
  return t < 0 ? t + 2 * kPi : t;
}

TEST_F(GripTest, ArcGripsFollowTheCircleThroughTheirThreePoints) {
  DwgEntityDrawing *d = Drawing();
  int32_t checked = 0;
  for (const sPoint &centre : {P(0, 0), P(3.2e5, -7.1e5), P(-9.9e6, 4.4e6)})
    for (double start : {0.0, 1.3, kPi, -2.5})
      for (double sweep : {0.8, 2.5, kPi, 4.0, 5.9})
        for (uint32_t index : {1u, 2u, 3u}) {
          const double radius = 37.5;
          auto *arc = NewDwgArc(Model(d));
          arc->Center = centre;
          arc->Radius = radius;
          // Brings the angles into -pi to pi, as for start 1.3 and sweep 5.9, where 7.2 becomes
          // about 0.917. The end can thus be smaller than the start.
          arc->StartAngle = std::remainder(start, 2 * kPi);
          arc->EndAngle = std::remainder(start + sweep, 2 * kPi);
          auto at = [&](double angle) {
            return P(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
          };
          // The order matches grip indexes 1 to 3, so the dragged point can later be replaced at
          // index - 1.
          sPoint points[3] = {at(start), at(start + sweep / 2), at(start + sweep)};
          const sPoint chordMiddle = P((points[0].x + points[2].x) / 2, (points[0].y + points[2].y) / 2);

          ReleaseDwgEntityGripList(&list_);
          DwgEntityDefineGrips(&list_, 1, 0, 1.0, &arc->Entity);
          const double tolerance = 1e-12;
          const std::string label = "at " + std::to_string(centre.x) + " from " + std::to_string(start) + " by " +
                                    std::to_string(sweep) + " grip " + std::to_string(index);
          // The move grip sits on the chord for arcs below a half turn and on the centre from
          // there on. At exactly pi both places coincide, so rounding in the sweep cannot change
          // the expected point.
          ExpectRows(list_,
                     {{0, 0, sweep >= kPi ? centre.x : chordMiddle.x, sweep >= kPi ? centre.y : chordMiddle.y},
                      {0, 1, points[0].x, points[0].y},
                      {0, 2, points[1].x, points[1].y},
                      {0, 3, points[2].x, points[2].y}},
                     tolerance, label.c_str());

          // Drag the grip off the circle, across the chord for the middle grip.
          DwgEntityGrip *grip = GripAt(list_, 0, index);
          ASSERT_NE(grip, nullptr);
          const double away = index == 2 ? -1.6 * radius : 0.3 * radius;
          sPoint to = P(grip->Point.x + away * std::cos(start + 0.4), grip->Point.y + away * std::sin(start + 0.4));
          // The middle grip goes through the chord and half the arc's height beyond it. For a half
          // circle about the origin starting at 0, the middle (0, 37.5) is dragged to (0, -18.75).
          if (index == 2) to = P(chordMiddle.x + (chordMiddle.x - points[1].x) * 0.5, chordMiddle.y + (chordMiddle.y - points[1].y) * 0.5);
          points[index - 1] = to;
          DwgEntityMoveGrip(&arc->Entity, grip, &to, nullptr);

          sPoint expectedCentre;
          ASSERT_TRUE(Circumcentre(points[0], points[1], points[2], &expectedCentre)) << label;
          // Rounding grows with the size of the coordinates, so the limits do too. At the farthest
          // centre the scale is 1.43e7, giving about 1.4e-5 in position and, divided by the
          // radius, about 4e-7 in angle.
          const double scale = std::fmax(1.0, std::fabs(centre.x) + std::fabs(centre.y));
          EXPECT_NEAR(arc->Center.x, expectedCentre.x, 1e-12 * scale) << label;
          EXPECT_NEAR(arc->Center.y, expectedCentre.y, 1e-12 * scale) << label;
          EXPECT_NEAR(arc->Radius, std::hypot(points[0].x - expectedCentre.x, points[0].y - expectedCentre.y),
                      1e-12 * scale)
              << label;
          // The arc runs anticlockwise from start to end through the middle point: from S when the middle
          // lies on the anticlockwise way from S to E, else from E.
          auto angleTo = [&](const sPoint &p) { return std::atan2(p.y - expectedCentre.y, p.x - expectedCentre.x); };
          const double s = angleTo(points[0]), m = angleTo(points[1]), e = angleTo(points[2]);
          const bool forward = Turn(s, m) <= Turn(s, e);
          const double angleTolerance = 1e-12 * scale / radius;
          // The remainder compares angles up to whole turns, so -pi and pi count as equal.
          EXPECT_NEAR(std::remainder(arc->StartAngle - (forward ? s : e), 2 * kPi), 0.0, angleTolerance) << label;
          EXPECT_NEAR(std::remainder(arc->EndAngle - (forward ? e : s), 2 * kPi), 0.0, angleTolerance) << label;
          if (index == 2) {
            EXPECT_FALSE(forward) << label;  // dragged across the chord: the arc turns round
          }
          DropDwgEntity(&arc->Entity);
          ++checked;
        }
  // Proves that the loops ran through all 180 combinations, and that no early exit made the test
  // pass with less.
  EXPECT_EQ(checked, 3 * 4 * 5 * 3);
}

TEST_F(GripTest, AnArcDraggedOntoItsChordIsLeftAsItWas) {
  DwgEntityDrawing *d = Drawing();
  auto *arc = NewDwgArc(Model(d));
  arc->Center = P(100, 200);
  arc->Radius = 10;
  arc->StartAngle = 0;
  arc->EndAngle = kPi / 2;
  DwgEntityDefineGrips(&list_, 1, 0, 1.0, &arc->Entity);
  // A copy of the fields to compare with. The checks below ask for exact equality, since the arc
  // has to stay untouched and not be recomputed to nearly the same values.
  const DwgEntityArc before = *arc;
  // The arc runs from (110, 200) to (100, 210). Each target puts the three points in line or makes
  // two of them coincide, so no circle passes through them.
  const sPoint targets[] = {P(105, 205), P(110, 200), P(100, 210)};  // on the chord; onto the start; onto the end
  for (const sPoint &t : targets) {
    sPoint to = t;
    DwgEntityMoveGrip(&arc->Entity, GripAt(list_, 0, 2), &to, nullptr);
    EXPECT_EQ(arc->Center.x, before.Center.x);
    EXPECT_EQ(arc->Center.y, before.Center.y);
    EXPECT_EQ(arc->Radius, before.Radius);
    EXPECT_EQ(arc->StartAngle, before.StartAngle);
    EXPECT_EQ(arc->EndAngle, before.EndAngle);
    EXPECT_TRUE(std::isfinite(arc->Radius));
  }
}

TEST_F(GripTest, TextGripsTurnStretchAndResizeTheText) {
  DwgEntityDrawing *d = Drawing();
  auto *text = NewDwgText(Model(d));
  const double angle = 0.3, c = std::cos(angle), s = std::sin(angle);
  // Turns a place in the text's own frame, x along the base line and y upwards, into drawing
  // coordinates, so the cases below can be read as if the text were level.
  auto local = [&](const sPoint &origin, double x, double y) {
    return P(origin.x + x * c - y * s, origin.y + x * s + y * c);
  };
  // Every case starts from height 2 and width 5 * 2 * 1 * 0.9 = 9, so none depends on the one
  // before.
  auto reset = [&] {
    text->InsertPoint = P(10, 20);
    text->Angle = angle;
    text->Height = 2;
    text->WidthFactor = 1;
    CopyTosChar(SCHAR_TAG, &text->Text, u"ABCDE");
  };
  auto drag = [&](uint32_t index, sPoint to) {
    DwgEntityGrip g{};
    g.GripIndex = index;
    g.Point = text->InsertPoint;
    DwgEntityMoveGrip(&text->Entity, &g, &to, nullptr);
  };
  auto width = [&] { return 5 * text->Height * text->WidthFactor * 0.9; };

  reset();  // top middle dragged up: taller, as wide as before
  // Only the 3.0 across the base line counts; the 1.0 along it is ignored. To stay 9 wide at
  // height 3, the width factor has to fall to 9 / 13.5 = 2/3.
  drag(2, local(P(10, 20), 1.0, 3.0));
  EXPECT_DOUBLE_EQ(text->Height, 3.0);
  EXPECT_NEAR(width(), 9.0, 1e-12);
  EXPECT_TRUE(Near(text->InsertPoint, P(10, 20), 0));

  reset();  // top right dragged below the base line: positive height, insertion point moved down
  // The corner sets width and height together. The text now fills the strip from -1.5 up to the
  // old base line, so its insertion point drops by 1.5.
  drag(3, local(P(10, 20), 6.0, -1.5));
  EXPECT_DOUBLE_EQ(text->Height, 1.5);
  EXPECT_NEAR(width(), 6.0, 1e-12);
  EXPECT_TRUE(Near(text->InsertPoint, local(P(10, 20), 0.0, -1.5), 1e-12));

  reset();  // bottom right dragged left of the insertion point: the text starts there
  // The height stays, so the 0.7 is ignored. The text spans -4.5 to 0 along the base line, which
  // takes a width factor of 0.5.
  drag(4, local(P(10, 20), -4.5, 0.7));
  EXPECT_DOUBLE_EQ(text->Height, 2.0);
  EXPECT_NEAR(width(), 4.5, 1e-12);
  EXPECT_TRUE(Near(text->InsertPoint, local(P(10, 20), -4.5, 0.0), 1e-12));

  reset();  // the top grip turns the text
  // The grip stands above the insertion point, a quarter turn ahead of the base line. Pulled due
  // west, at angle pi, it gives a text angle of pi / 2. The distance of 5 has no effect on the
  // height.
  drag(1, P(10 - 5, 20));
  EXPECT_NEAR(text->Angle, kPi / 2, 1e-12);
  EXPECT_DOUBLE_EQ(text->Height, 2.0);

  reset();  // an empty text keeps its width factor
  // With no characters the width is 0 whatever the factor, so no factor could reach the dragged
  // point and dividing by the width would fail.
  CopyTosChar(SCHAR_TAG, &text->Text, u"");
  drag(4, local(P(10, 20), 8.0, 0.0));
  EXPECT_EQ(text->WidthFactor, 1.0);
}

TEST_F(GripTest, PolylineGripsInsertBendAndMoveVerticesAndTheExtentsFollow) {
  DwgEntityPLine *pl = NewDwgPLine(Model(Drawing()));
  pl->PLine.Add(0, 0, 0, 0, 0, nullptr);
  pl->PLine.Add(10, 0, 0, 0, 0, nullptr);
  pl->PLine.Add(10, 5, 0, 0, 0, nullptr);
  pl->PLine.Closed = 1;
  CalcDwgPLineExtents(pl);
  DwgEntityDefineGrips(&list_, 1, 0, 1.0, &pl->Entity);

  sPoint to = P(5, -3);
  DwgEntityMoveGrip(&pl->Entity, GripAt(list_, 1, 1), &to, nullptr);  // insert after vertex 1
  std::vector<sPoint> points = Points(pl->PLine);
  ASSERT_EQ(points.size(), 4u);
  EXPECT_TRUE(Near(points[1], to, 0));
  // The test does not work out the extents again after the drag, so the move itself has to.
  EXPECT_EQ(pl->MinY, -3.0);

  // Bend the closing segment from (10, 5) back to (0, 0) through a point 6 to its right.
  const double length = std::hypot(10.0, 5.0), h = 6.0;
  // The segment runs along (-10, -5), so its right normal is (-5, 10) divided by the length. The
  // target lies 6 along it from the middle (5, 2.5).
  to = P(5 - h * 5 / length, 2.5 + h * 10 / length);
  DwgEntityGrip bend{};
  bend.GripType = DWGGRIP_SegmentBulge;
  // The insertion made the closing segment number 4. The list was defined when there were three
  // segments and has no such grip, so one is built by hand.
  bend.GripIndex = 4;
  DwgEntityMoveGrip(&pl->Entity, &bend, &to, nullptr);
  // The bulge is the arc's height over half the chord, 6 / 5.59 or about 1.073, positive for an
  // arc to the right of travel. It is kept on the vertex where the segment starts, here the last
  // one.
  EXPECT_NEAR(pl->PLine.GetLastVertex()->Bulge, 2 * h / length, 1e-12);
  // The top of the arc is at y of about 7.87, above the highest vertex at 5. Extents taken from
  // the vertices alone would fail here.
  EXPECT_GE(pl->MaxY, to.y - 1e-9);

  to = P(30, 1);
  // This grip was defined before the insertion, when vertex 2 was (10, 0). The move goes by the
  // index and not by the stored point, so the inserted vertex is the one that moves.
  DwgEntityMoveGrip(&pl->Entity, GripAt(list_, 0, 2), &to, nullptr);  // vertex 2 (the inserted one is 2 now)
  EXPECT_TRUE(Near(Points(pl->PLine)[1], to, 0));
  EXPECT_EQ(pl->MaxX, 30.0);

  DwgEntityGrip beyond{};
  beyond.GripIndex = 9;
  const std::vector<sPoint> before = Points(pl->PLine);
  DwgEntityMoveGrip(&pl->Entity, &beyond, &to, nullptr);  // no vertex 9: nothing changes
  const std::vector<sPoint> after = Points(pl->PLine);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(Near(after[i], before[i], 0));
}

TEST_F(GripTest, AnExternalKindMovesItsOwnGripsAndHearsTheEndOfTheEdit) {
  GripKind::Register();
  GripKind::Register(901, 204);
  DwgEntityDrawing *d = Drawing();
  DwgExternalEntity *path = GripKind::Make(Model(d));
  GripRecord *r = GripKind::RecordOf(path);
  GripRecord *sibling = GripKind::NewRecord();
  GripRecord *other = GripKind::NewRecord(204);

  struct Case {
    void *source;
    uint8_t previewed;
  };
  // The source of the drag is in turn nothing, the record itself, a record of another kind and a
  // different record of the same kind. Only the last may raise the two preview flags.
  const Case cases[] = {{nullptr, 0}, {r, 0}, {other, 0}, {sibling, 1}};
  for (const Case &c : cases) {
    GripKind::Calls().clear();
    // The move sets these flags on the record, so they are cleared to keep one case from showing
    // through in the next.
    r->Head.HostData.EditedInDrag = r->Head.HostData.Preview = 0;
    DwgEntityGrip grip{};  // (0, 0): the path's kind moves the path itself
    grip.SourceObject = c.source;
    sPoint to = P(3, 4, 5);
    uint16_t result = 9;
    EXPECT_EQ(DwgEntityMoveGrip(&path->Entity, &grip, &to, &result), 1);
    ASSERT_EQ(GripKind::Calls().size(), 1u);
    const GripKind::Call &call = GripKind::Calls()[0];
    EXPECT_EQ(call.what, "move");
    EXPECT_EQ(call.record, r);
    EXPECT_EQ(call.grip, &grip);
    EXPECT_TRUE(Near(call.point, to, 0));
    EXPECT_EQ(call.editedInDrag, c.previewed);
    EXPECT_EQ(call.preview, c.previewed);
    EXPECT_EQ(result, 5);
  }

  GripKind::Calls().clear();
  EXPECT_EQ(DwgEntityGripEditFinished(&path->Entity, 3), 1);
  auto *line = NewDwgLine(Model(d));
  EXPECT_EQ(DwgEntityGripEditFinished(&line->Entity, 1), 1);
  EXPECT_EQ(DwgEntityGripEditFinished(nullptr, 1), 1);
  // Three calls were made but only one is recorded: a built-in line and a null entity are answered
  // with 1 without reaching the external kind.
  ASSERT_EQ(GripKind::Calls().size(), 1u);
  EXPECT_EQ(GripKind::Calls()[0].what, "finished");
  EXPECT_EQ(GripKind::Calls()[0].record, r);
  // The test kind records the number handed to the finishing call in its size field.
  EXPECT_EQ(GripKind::Calls()[0].size, 3.0);

  // The host data of the sibling has to be dropped while its record still exists, so this comes
  // before the memory is released.
  DropHostInterfaceData(&sibling->Head.HostData);
  ReleaseMemory(sibling, __FILE__, __LINE__);
  ReleaseMemory(other, __FILE__, __LINE__);
}

}  // namespace
