// The base custom entity on a drawing of the host stand-in, driven through a test kind: required
// objects, drawing, transformation, snaps and grips.
#include "tests/oe/EntityFixture.h"

#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdGi.h"

#include <cmath>

namespace {

// The entity's own layer takes no place in the list and is known as -1. Others count from 1: a
// gets 1, the null id takes 2, b gets 3, and adding a again returns 1 without lengthening the
// list.
TEST_F(EntityTest, RequiredObjectsArePositionsFromOne) {
  VdDbObjectId id;
  TestEntity *entity = AddTestEntity(&id);
  ASSERT_EQ(Open(entity, id, VdOpenMode::kForWrite), Vd_eOk);
  const VdDbObjectId own = entity->layerId(), a = AddEntity(), b = AddEntity();
  EXPECT_EQ(entity->AddRequiredObjectId(own), -1);
  EXPECT_EQ(entity->AddRequiredObjectId(a), 1);
  EXPECT_EQ(entity->AddRequiredObjectId(VdDbObjectId::kNull), 2);
  EXPECT_EQ(entity->AddRequiredObjectId(b), 3);
  EXPECT_EQ(entity->AddRequiredObjectId(a), 1);
  EXPECT_EQ(entity->GetCountOfRequiredObjects(), 3);
  EXPECT_EQ(entity->ContainsRequiredObject(b), 1);
  EXPECT_EQ(entity->ContainsRequiredObject(own), 0);

  struct Case {
    int32_t position, result;
    VdDbObjectId expected;
  } cases[] = {{1, 1, a}, {2, 1, own}, {3, 1, b}, {-1, 1, own}, {4, -1, {}}, {-2, -1, {}}};
  for (const Case &c : cases) {
    // Starts from a real id, so that the null expected for a bad position must have been written
    // by the call.
    VdDbObjectId got = a;
    EXPECT_EQ(entity->GetRequiredObject(c.position, &got), c.result) << c.position;
    EXPECT_EQ(got, c.expected) << c.position;
  }
  // Position 0 differs from the other bad positions: it fails as well, but leaves the caller's id
  // as it was.
  VdDbObjectId untouched = b;
  EXPECT_EQ(entity->GetRequiredObject(0, &untouched), -1);
  EXPECT_EQ(untouched, b);
  EXPECT_EQ(entity->RemoveAllRequiredObjects(), 1);
  EXPECT_EQ(entity->GetCountOfRequiredObjects(), 0);
  entity->close();
}

// An entity may lose its record and must still answer the host. The calls succeed with nothing
// done: a transform gives Vd_eOk, an explode makes no objects, and the list shows the host's own
// data such as the layer.
TEST_F(EntityTest, WithoutARecordNothingIsDrawnListedGrippedOrMade) {
  VdDbObjectId id;
  TestEntity *entity = AddTestEntity(&id);
  // Freeing the record does not detach it. The pointer has to be cleared as well, or the calls
  // below would use freed memory.
  TestKind::DropRecord(entity->GetEngineRecord());
  entity->SetEngineRecord(nullptr);
  // Gives the kind a grip to offer, so that an empty result comes from the missing record and not
  // from a kind without grips.
  TestKind::GripPoints() = {{1, 1, 0}};

  VdGiRecording recording;
  VdGiWorldDraw world(&recording, database_.get());
  // True tells the host that drawing is complete, so it has no reason to ask for a viewport draw.
  EXPECT_TRUE(entity->subWorldDraw(&world));
  VdGiViewportDraw viewport(&recording, database_.get());
  entity->subViewportDraw(&viewport);
  EXPECT_TRUE(entity->draws.empty());
  EXPECT_NE(entity->list().find(u"Layer: 0"), std::u16string::npos);
  std::vector<VdDbGripData *> grips;
  EXPECT_EQ(entity->subGetGripPoints(&grips, 1.0, 5, {0, 0, 1}, 0), Vd_eOk);
  EXPECT_TRUE(grips.empty());
  ASSERT_EQ(Open(entity, id, VdOpenMode::kForWrite), Vd_eOk);
  EXPECT_EQ(entity->transformBy(VdGeMatrix3d::translation({1, 0, 0})), Vd_eOk);
  std::vector<VdDbEntity *> made;
  EXPECT_EQ(entity->explode(&made), Vd_eOk);
  EXPECT_TRUE(made.empty());
  entity->close();
  EXPECT_TRUE(TestKind::Calls().empty());  // not even the kind's list
}

// The exports take a pointer to some host object and check its class before use. A foreign object
// or null gives nullptr or -1. A null record is therefore ambiguous: an entity of the right class
// without a record gives the same answer, as the last check shows.
TEST_F(EntityTest, ExportsForTheHostModulesAnswerOnlyForTheirOwnClasses) {
  VdDbObjectId id;
  TestEntity *entity = AddTestEntity(&id);
  VdDbLine line({0, 0, 0}, {1, 0, 0});
  ostrSettingsData holder;
  EXPECT_EQ(ostrEntityEngineRecord(entity), entity->GetEngineRecord());
  EXPECT_EQ(ostrEntityEngineRecord(&line), nullptr);
  EXPECT_EQ(ostrEntityEngineRecord(&holder), nullptr);
  EXPECT_EQ(ostrEntityEngineRecord(nullptr), nullptr);
  EXPECT_EQ(ostrEntitySetHardObjectPointers(entity), 1);
  EXPECT_EQ(ostrEntitySetHardObjectPointers(&line), -1);
  // Required objects by position from 1: nothing past the end, at 0, without an out id or on another object.
  VdDbObjectId required;
  const int32_t count = entity->GetCountOfRequiredObjects();
  for (int32_t position = 1; position <= count; ++position)
    EXPECT_EQ(ostrEntityRequiredObject(entity, position, &required), 1) << position;
  // The export is stricter than the method behind it: GetRequiredObject accepts -1 for the
  // entity's own layer, while the export refuses it.
  for (const int32_t position : {count + 1, 0, -1})
    EXPECT_EQ(ostrEntityRequiredObject(entity, position, &required), -1) << position;
  EXPECT_EQ(ostrEntityRequiredObject(entity, 1, nullptr), -1);
  EXPECT_EQ(ostrEntityRequiredObject(&line, 1, &required), -1);
  // Starts out non-null, so that the null found after the call proves that the export wrote it.
  DrawingSettings *settings = settings_;
  // The result 1 says that the object has the right class, not that it has settings. Callers have
  // to test the returned pointer as well.
  EXPECT_EQ(ostrSettingsObjectSettings(&holder, &settings), 1);
  EXPECT_EQ(settings, nullptr) << "a settings object without its settings";
  EXPECT_EQ(ostrSettingsObjectSettings(entity, &settings), -1);
  EXPECT_EQ(ostrSettingsObjectSettings(&holder, nullptr), -1);
  TestKind::DropRecord(entity->GetEngineRecord());
  entity->SetEngineRecord(nullptr);
  EXPECT_EQ(ostrEntityEngineRecord(entity), nullptr);
}

// The world draw does the work only for an explode or proxy graphics and then returns true.
// Otherwise it returns false without drawing, and the viewport draw takes over, so the entity is
// drawn exactly once either way. Plot output is on for these two uses and for plotting, where the
// viewport draw does the work.
TEST_F(EntityTest, WorldDrawOnlyForExplodeAndProxyGraphics) {
  VdDbObjectId id;
  TestEntity *entity = AddTestEntity(&id);
  struct Case {
    VdGiRegenType regen;
    bool plot, drawn;
    int32_t plotOutput;
  } cases[] = {{kVdGiStandardDisplay, false, false, 0},
               {kVdGiShadedDisplay, false, false, 0},
               {kVdGiForExplode, false, true, 1},
               {kVdGiSaveWorldDrawForProxy, false, true, 1},
               {kVdGiStandardDisplay, true, false, 1}};
  for (const Case &c : cases) {
    entity->draws.clear();
    VdGiRecording recording;
    recording.regenType = c.regen;
    recording.plotGeneration = c.plot;
    VdGiWorldDraw world(&recording, database_.get());
    // The draw sets colour 3 on the traits. Starting from 7 makes it visible whether the caller's
    // colour is put back afterwards.
    world.subEntityTraits().setColor(7);
    EXPECT_EQ(entity->subWorldDraw(&world), c.drawn) << c.regen;
    // Does what the host does with a false result: it asks for the viewport draw, through the same
    // recording.
    if (!c.drawn) {
      EXPECT_TRUE(entity->draws.empty());
      VdGiViewportDraw viewport(&recording, database_.get());
      entity->subViewportDraw(&viewport);
    }
    ASSERT_EQ(entity->draws.size(), 1u) << c.regen;
    const SeenDraw &seen = entity->draws[0];
    EXPECT_EQ(seen.mode, 0);
    EXPECT_EQ(seen.plotOutput, c.plotOutput) << c.regen;
    EXPECT_EQ(seen.callback, c.drawn ? HostDoWorldDraw : HostDoViewportDraw);
    EXPECT_EQ(world.subEntityTraits().color(), 7);  // the draw's colour 3 did not stay
  }
}

// During a drag the record carries flags that the drawing code reads, and they must be gone once
// the call returns. They are therefore checked twice: as the draw saw them, both 1, and on the
// record afterwards, both 0.
TEST_F(EntityTest, DraggingDrawSetsTheFlagsAndPixelSizeAndRestoresThem) {
  VdDbObjectId id;
  TestEntity *entity = AddTestEntity(&id);
  // The expected pixel size of 0.1 rests on this screen size, so the two numbers have to be
  // changed together.
  ASSERT_EQ(vdSetHostVariable(u"SCREENSIZE", VdHostVariable{VdHostVariableType::kPoint2d, 0, 0, {1400, 1000, 0}, {}}),
            Vd_eOk);
  VdGiRecording recording;
  recording.dragging = true;
  VdGiViewportDraw viewport(&recording, database_.get());
  viewport.subEntityTraits().setColor(5);
  entity->subViewportDraw(&viewport);
  ASSERT_EQ(entity->draws.size(), 1u);
  const SeenDraw &seen = entity->draws[0];
  EXPECT_EQ(seen.mode, 1);
  EXPECT_DOUBLE_EQ(seen.pixelSize, 0.1);
  EXPECT_EQ(seen.dragging, 1);
  EXPECT_EQ(seen.jigCopy, 1);
  EXPECT_EQ(entity->GetEngineRecord()->HostData.Preview, 0);
  EXPECT_EQ(entity->GetEngineRecord()->HostData.EditedInDrag, 0);
  EXPECT_EQ(viewport.subEntityTraits().color(), 5);

  // The pixel size is worked out for dragging only; an ordinary draw through the same viewport
  // gets 0.
  recording.dragging = false;
  entity->draws.clear();
  entity->subViewportDraw(&viewport);
  EXPECT_EQ(entity->draws.at(0).pixelSize, 0.0);
}

// A refused transform must leave no trace: the kind is not called and the change stamp stays 0. An
// accepted one calls the kind once, with the transforming flag raised only for that call, and
// stamps the record with the current command counter, 77.
TEST_F(EntityTest, ScalingIsRefusedAndARotationReachesTheKind) {
  VdDbObjectId id;
  TestEntity *entity = AddTestEntity(&id);
  gGlobals->CommandCounter = 77;
  ASSERT_EQ(Open(entity, id, VdOpenMode::kForWrite), Vd_eOk);
  // The factor is the same along all axes, yet the status is the one for non-uniform scaling: the
  // entity refuses a change of size altogether.
  EXPECT_EQ(entity->transformBy(VdGeMatrix3d::scaling(2.0, {5, 5, 0})), Vd_eCannotScaleNonUniformly);
  EXPECT_TRUE(TestKind::Calls().empty());
  EXPECT_EQ(entity->GetEngineRecord()->HostData.ChangeStamp, 0);

  // The centre lies away from the origin so that the matrix gets a translation. For x it is 1000 -
  // 1000 * 0.5 + (-50) * 0.866, about 456.7. Were rows and columns swapped on the way to the kind,
  // the value at that place would be 0.
  const VdGeMatrix3d turn = VdGeMatrix3d::rotation(M_PI / 3, {0, 0, 1}, {1000, -50, 0});
  EXPECT_EQ(entity->transformBy(turn), Vd_eOk);
  entity->close();
  ASSERT_EQ(TestKind::Calls().size(), 1u);
  const TestKind::Call &call = TestKind::Calls()[0];
  EXPECT_EQ(call.what, "transform");
  EXPECT_EQ(call.transforming, 1);
  EXPECT_DOUBLE_EQ(call.matrix03, turn.entry[0][3]);  // row by row: the translation of x
  EXPECT_EQ(entity->GetEngineRecord()->HostData.Transforming, 0);
  EXPECT_EQ(entity->GetEngineRecord()->HostData.ChangeStamp, 77);
}

// The entity writes the host's data itself and then hands over to the kind, which must be asked
// exactly once per listing.
TEST_F(EntityTest, ListShowsTheHostDataThenTheKinds) {
  VdDbObjectId id;
  TestEntity *entity = AddTestEntity(&id);
  EXPECT_NE(entity->list().find(u"Layer: 0"), std::u16string::npos);
  ASSERT_EQ(TestKind::Calls().size(), 1u);
  EXPECT_EQ(TestKind::Calls()[0].what, "list");
}

// The search is a draw in mode 3 whose starting best distance limits what can be found. A reach of
// 10 starts it at 10 * 10 * 10 = 1000. Zero or a negative reach means no limit and starts it at
// 1e38.
TEST_F(EntityTest, SnapSearchStartsAtTheCubeOfTheMinimumDistance) {
  VdDbObjectId id;
  TestEntity *entity = AddTestEntity(&id);
  const VdGePoint3d pick(4, 3, 0);
  std::vector<VdGePoint3d> points;
  for (double reach : {10.0, 0.0, -1.0}) {
    entity->minSnap = reach;
    entity->draws.clear();
    EXPECT_EQ(entity->subGetOsnapPoints(1, pick, &points), Vd_eOk);
    ASSERT_EQ(entity->draws.size(), 1u);
    EXPECT_EQ(entity->draws[0].mode, 3);
    EXPECT_EQ(entity->draws[0].osnapMode, 1);
    EXPECT_EQ(entity->draws[0].callback, HostDoOsnap);
    EXPECT_DOUBLE_EQ(entity->draws[0].bestDistance, reach > 0 ? 1000.0 : 1e38) << reach;
  }
  EXPECT_TRUE(points.empty());  // nothing found

  entity->draws.clear();
  // These modes return without a search, and so does a draw level of 0 in a mode that normally
  // searches. Both report Vd_eOk with no points, so the host does not take them for errors. The
  // draws are checked once for both cases.
  for (int32_t mode : {3, 4, 5, 11})
    EXPECT_EQ(entity->subGetOsnapPoints(mode, pick, &points), Vd_eOk);
  gGlobals->GlobalDrawLevel = 0;
  EXPECT_EQ(entity->subGetOsnapPoints(1, pick, &points), Vd_eOk);
  EXPECT_TRUE(entity->draws.empty());
  EXPECT_TRUE(points.empty());
}

// The search leaves a kind, three points and a circle; the snap mode decides what is made of them.
// The hook fills in the same geometry each time and only the kind varies, so a wrong result points
// to the step that turns the find into points.
TEST_F(EntityTest, SnapPointsFollowWhatTheSearchFound) {
  VdDbObjectId id;
  TestEntity *entity = AddTestEntity(&id);
  int32_t found = OSNAP_None;
  // Captures the kind by reference, so the loop can change it between calls without installing a
  // new hook.
  entity->onDraw = [&found](DoFuncData *context, int32_t) {
    auto *search = static_cast<OsnapSearchDetails *>(context->CallbackData);
    search->FoundKind = found;
    search->Point1 = {1000, 2000, 5};
    search->Point2 = {1003, 2001, 5};
    search->Point3 = {1010, 2000, 5};
    search->Centre = {1000, 2000, 0};
    search->Radius = 10;
  };
  using P = VdGePoint3d;
  struct Case {
    int32_t kind, mode;
    VdGePoint3d pick;
    // A line's midpoint is computed from its ends, (1000 + 1010) / 2 = 1005, while an arc takes
    // its stored middle point. For circles and arcs the nearest point lies on the ray from the
    // centre to the pick: a pick at x = 970 gives 2000's row and x = 1000 - 10 = 990. A pick on
    // the centre has no direction and returns the centre.
    std::vector<VdGePoint3d> points;
  } cases[] = {
      {OSNAP_Point, 10, P(0, 0, 0), {P(1000, 2000, 5)}},
      {OSNAP_Line, 1, P(0, 0, 0), {P(1000, 2000, 5), P(1010, 2000, 5)}},
      {OSNAP_Line, 2, P(0, 0, 0), {P(1005, 2000, 5)}},
      {OSNAP_Line, 8, P(1004, 1990, 0), {P(1004, 2000, 5)}},
      {OSNAP_Line, 10, P(1020, 1990, 0), {}},  // the foot lies beyond the end
      {OSNAP_Arc, 1, P(0, 0, 0), {P(1000, 2000, 5), P(1010, 2000, 5)}},
      {OSNAP_Arc, 2, P(0, 0, 0), {P(1003, 2001, 5)}},
      {OSNAP_Arc, 10, P(1000, 1970, 0), {P(1000, 1990, 0)}},  // due south of the centre
      {OSNAP_Circle, 2, P(0, 0, 0), {P(1000, 2000, 0)}},
      {OSNAP_Circle, 8, P(970, 2000, 0), {P(990, 2000, 0)}},  // due west
      {OSNAP_Circle, 10, P(1000, 2000, 0), {P(1000, 2000, 0)}},
      {OSNAP_Circle, 1, P(0, 0, 0), {}},
  };
  for (const Case &c : cases) {
    found = c.kind;
    std::vector<VdGePoint3d> points;
    EXPECT_EQ(entity->subGetOsnapPoints(c.mode, c.pick, &points), Vd_eOk);
    // Stops at a wrong count, because the loop below indexes both lists by the same number.
    ASSERT_EQ(points.size(), c.points.size()) << c.kind << " mode " << c.mode;
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_NEAR(points[i].x, c.points[i].x, 1e-9) << c.kind << " mode " << c.mode;
      EXPECT_NEAR(points[i].y, c.points[i].y, 1e-9) << c.kind << " mode " << c.mode;
      EXPECT_NEAR(points[i].z, c.points[i].z, 1e-9) << c.kind << " mode " << c.mode;
    }
  }
  std::vector<VdGePoint3d> insertion;
  // The insertion point comes from the kind rather than the search, whose points all lie near
  // (1000, 2000).
  EXPECT_EQ(entity->subGetOsnapPoints(7, {0, 0, 0}, &insertion), Vd_eOk);
  ASSERT_EQ(insertion.size(), 1u);
  EXPECT_EQ(insertion[0], VdGePoint3d(7, 8, 9));
}

// Stands in for the ground service. The offset is added to a ground height of 5. Left of x = 0 it
// reports failure and leaves the height alone, and the caller must then keep its own z.
int32_t GroundAtFive(DrawingSettings *, MelbrinCadEntity *, int32_t, int32_t, sPoint *point, double *height,
                     double offset, bool) {
  if (point->x < 0) return -1;  // off the surface: nothing written
  *height = 5.0 + offset;
  return 1;
}

// Grips are checked first without a ground service, where z stays as the kind gave it, and then
// with one. The grip's z serves as the height above ground: (1, 2, 3) becomes 5 + 3 = 8, while
// (-4, 5, 6) lies off the surface and keeps 6.
TEST_F(EntityTest, GripsCarryTheirRecordOptionsCallbacksAndGroundHeight) {
  VdDbObjectId id;
  TestEntity *entity = AddTestEntity(&id);
  TestKind::GripPoints() = {{1, 2, 3}, {-4, 5, 6}};
  std::vector<VdDbGripData *> grips;
  EXPECT_EQ(entity->subGetGripPoints(&grips, 0.5, 8, {0, 0, 1}, 0), Vd_eOk);
  ASSERT_EQ(grips.size(), 2u);
  EXPECT_DOUBLE_EQ(TestKind::Calls().at(0).value, 4.0);  // grip size times the view unit size
  EXPECT_EQ(grips[0]->gripPoint(), VdGePoint3d(1, 2, 3));  // no ground service
  for (VdDbGripData *g : grips) {
    // Looks at two option bits together: 0x4 must be set and 0x80 must be clear.
    EXPECT_EQ(g->bits() & 0x84u, 0x4u);
    EXPECT_NE(g->toolTipFunc(), nullptr);
    EXPECT_NE(g->gripOpStatFunc(), nullptr);
    EXPECT_EQ(g->worldDraw(), nullptr);  // the host's own square
    EXPECT_EQ(static_cast<DwgEntityGrip *>(g->appData())->SourceObject, entity->GetEngineRecord());
    // The caller owns the grip data handed out and has to delete it. The engine's grip behind
    // appData belongs to the record.
    delete g;
  }
  grips.clear();

  Fill(SLOT_GetGroundElevationAtPoint, GroundAtFive);
  // A one-time flag: the next request for grips resets it.
  entity->GetEngineRecord()->HostData.GripsOnly = 1;
  EXPECT_EQ(entity->subGetGripPoints(&grips, 0.5, 8, {0, 0, 1}, 0), Vd_eOk);
  EXPECT_EQ(entity->GetEngineRecord()->HostData.GripsOnly, 0);
  ASSERT_EQ(grips.size(), 2u);  // defined anew, not added to the old ones
  EXPECT_EQ(grips[0]->gripPoint(), VdGePoint3d(1, 2, 8));
  EXPECT_EQ(grips[1]->gripPoint(), VdGePoint3d(-4, 5, 6));
  for (VdDbGripData *g : grips) delete g;

  std::vector<VdGePoint3d> points;
  EXPECT_EQ(entity->subGetGripPoints(&points), Vd_eOk);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[1], VdGePoint3d(-4, 5, 6));
}

// The callbacks get only the host's grip data and reach the engine's grip through its appData. The
// test changes that grip in place, so a tip with a text ID is built on the next call, without
// fetching the grips again.
TEST_F(EntityTest, GripCallbacksTellTipsStatusesAndDrawGlyphs) {
  VdDbObjectId id;
  TestEntity *entity = AddTestEntity(&id);
  TestKind::GripPoints() = {{1, 2, 0}};
  std::vector<VdDbGripData *> grips;
  entity->subGetGripPoints(&grips, 1.0, 5, {0, 0, 1}, 0);
  ASSERT_EQ(grips.size(), 1u);
  VdDbGripData *data = grips[0];
  auto *grip = static_cast<DwgEntityGrip *>(data->appData());
  EXPECT_EQ(std::u16string(data->toolTipFunc()(data)), u"grip");
  grip->TooltipTextID = 10568;
  const std::u16string tip = data->toolTipFunc()(data);
  EXPECT_NE(tip.find(u"grip"), std::u16string::npos);
  EXPECT_NE(tip, u"grip");

  // Fetching the grips has already left a call in the log; it is cleared so that only the
  // recalculations are counted.
  TestKind::Calls().clear();
  // A reference, so that the checks below read the flag as it is at that moment and not a copy
  // from before.
  const uint8_t &editing = entity->GetEngineRecord()->HostData.GripEditing;
  data->gripOpStatFunc()(data, id, kGripStart);
  EXPECT_EQ(editing, 1);
  data->gripOpStatFunc()(data, id, kGripEnd);
  EXPECT_EQ(editing, 0);
  data->gripOpStatFunc()(data, id, kGripStart);
  data->gripOpStatFunc()(data, id, kGripAbort);
  EXPECT_EQ(editing, 0);
  // A status the entity does not know must not reach the kind. That leaves two calls: the normal
  // end passes 0 and the abort passes 1.
  data->gripOpStatFunc()(data, id, 7);
  ASSERT_EQ(TestKind::Calls().size(), 2u);
  EXPECT_EQ(TestKind::Calls()[0].what, "recalculate");
  EXPECT_EQ(TestKind::Calls()[0].value, 0);
  EXPECT_EQ(TestKind::Calls()[1].value, 1);

  for (VdDbGripData *g : grips) delete g;
  grips.clear();

  // A grip with an arrow and a guide line is drawn by the entity, lifted by the grip point's z.
  TestKind::GripGlyph() = 3;
  entity->subGetGripPoints(&grips, 1.0, 5, {0, 0, 1}, 0);
  ASSERT_EQ(grips.size(), 1u);
  ASSERT_NE(grips[0]->worldDraw(), nullptr);
  // Raises the host's grip to z = 4 after it was made at 0. Both ends of the guide line must come
  // out at 4, which shows that the lift is taken from the grip point at drawing time.
  grips[0]->setGripPoint({1, 2, 4});
  VdGiRecording recording;
  VdGiWorldDraw world(&recording, database_.get());
  VdGePoint3d image;
  EXPECT_TRUE(grips[0]->worldDraw()(grips[0], &world, id, 0, &image, 0.5));
  ASSERT_GE(recording.primitives.size(), 2u);
  // The guide line is drawn last and the arrow, a polygon, first, so the test can pick them from
  // the two ends of the recording.
  const VdGiPrimitive &guide = recording.primitives.back();
  ASSERT_EQ(guide.points.size(), 2u);
  EXPECT_EQ(guide.points[0], VdGePoint3d(1, 2, 4));
  EXPECT_EQ(guide.points[1], VdGePoint3d(10, 2, 4));
  EXPECT_EQ(recording.primitives.front().kind, VdGiPrimitiveKind::kPolygon);
  for (const VdGiPrimitive &p : recording.primitives) EXPECT_EQ(p.traits.fillType, kVdGiFillAlways);
  EXPECT_TRUE(grips[0]->worldDraw()(nullptr, &world, id, 0, &image, 0.5));  // nothing to draw, still drawn
  for (VdDbGripData *g : grips) delete g;
}

// A request may name the same grip twice, yet the kind must move it once. Naming 1, 1, 0 with a
// shift of 10 moves grip 1 to 3 + 10 = 13 and then grip 0 to 1 + 10 = 11, in the order of first
// mention. With MapIncompatibility set, only the last grip named is moved.
TEST_F(EntityTest, GripMovesReachTheKindOncePerGrip) {
  VdDbObjectId id;
  TestEntity *entity = AddTestEntity(&id);
  TestKind::GripPoints() = {{1, 2, 0}, {3, 4, 0}};
  gGlobals->CommandCounter = 12;
  std::vector<VdDbGripData *> grips;
  entity->subGetGripPoints(&grips, 1.0, 5, {0, 0, 1}, 0);
  ASSERT_EQ(grips.size(), 2u);
  struct Case {
    bool indexForm;
    int32_t mapIncompatible;
    std::vector<int32_t> named;   // grips named in the request
    std::vector<double> movedX;   // new x of the grips moved, in order
  } cases[] = {
      {true, 0, {1, 1, 0}, {13, 11}},
      {false, 0, {0, 0}, {11}},
      {false, 1, {0, 1}, {13}},
      {false, 1, {1}, {13}},
  };
  for (const Case &c : cases) {
    // The log starts empty for each case. The test kind only records the moves, so the grips keep
    // their old places and all cases start from x = 1 and 3.
    TestKind::Calls().clear();
    ASSERT_EQ(Open(entity, id, VdOpenMode::kForWrite), Vd_eOk);
    gGlobals->MapIncompatibility = c.mapIncompatible;
    if (c.indexForm) {
      entity->subMoveGripPointsAt(c.named, {10, 0, 0});
    } else {
      std::vector<VdDbGripData *> request;
      for (int32_t n : c.named) request.push_back(grips[size_t(n)]);
      entity->subMoveGripPointsAt(request, {10, 0, 0}, 0);
    }
    entity->close();
    ASSERT_EQ(TestKind::Calls().size(), c.movedX.size());
    for (size_t i = 0; i < c.movedX.size(); ++i) {
      EXPECT_DOUBLE_EQ(TestKind::Calls()[i].point.x, c.movedX[i]);
      EXPECT_EQ(TestKind::Calls()[i].transforming, 1);
      EXPECT_EQ(TestKind::Calls()[i].jigCopy, 0);  // the record's own grip
    }
  }
  EXPECT_EQ(entity->GetEngineRecord()->HostData.ChangeStamp, 12);
  EXPECT_EQ(entity->GetEngineRecord()->HostData.Transforming, 0);

  // A grip of another record of the kind (a drag-tool copy) moves with both drag flags set.
  MelbrinCadEntity *other = TestKind::NewRecord(settings_);
  // Points the grip at a different record than the entity's. The move recognises a copy by this,
  // and sets the drag flags for the kind's call alone; the entity's own record shows none
  // afterwards.
  static_cast<DwgEntityGrip *>(grips[0]->appData())->SourceObject = other;
  TestKind::Calls().clear();
  ASSERT_EQ(Open(entity, id, VdOpenMode::kForWrite), Vd_eOk);
  entity->subMoveGripPointsAt(std::vector<VdDbGripData *>{grips[0]}, {1, 0, 0}, 0);
  entity->close();
  ASSERT_EQ(TestKind::Calls().size(), 1u);
  EXPECT_EQ(TestKind::Calls()[0].jigCopy, 1);
  EXPECT_EQ(TestKind::Calls()[0].dragging, 1);
  EXPECT_EQ(entity->GetEngineRecord()->HostData.EditedInDrag, 0);
  TestKind::DropRecord(other);

  TestKind::Calls().clear();
  // Lets the test kind note how many grips this record still has at the moment it is told that
  // editing stopped.
  TestKind::Watched() = entity->GetEngineRecord();
  // Done leaves the two grips in place, while the deletion status frees them before calling the
  // kind, so it sees 0. The unknown status 5 adds no third call.
  entity->subGripStatus(kGripsDone);
  entity->subGripStatus(kGripsToBeDeleted);
  entity->subGripStatus(5);
  ASSERT_EQ(TestKind::Calls().size(), 2u);
  EXPECT_EQ(TestKind::Calls()[0].what, "stopped");
  EXPECT_EQ(TestKind::Calls()[0].gripsLeft, 2);
  EXPECT_EQ(TestKind::Calls()[1].gripsLeft, 0);  // freed before the kind hears of it
  EXPECT_EQ(CountLListElements(&entity->GetEngineRecord()->HostData.Grips.Grips), 0);
  // The status call freed the record's grips only. The host-side objects are separate and still
  // belong to the test.
  for (VdDbGripData *g : grips) delete g;
}

}  // namespace
