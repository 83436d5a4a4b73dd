// The maintaining pass (slots 4416, 4424 and the progress meter 4616-4640): counting, polylines, the
// sweep and its messages, the one-shot bytes, layers and lane turn arrows.
#include "tests/civil/MaintainFixture.h"

#include "HOST/COMMON/HOST_Utilities.h"
#include "platform/vendrak/VdDbCurveEntities.h"

#include <numbers>

namespace {

// Runs the maintenance pass over scripted controls and checks what it leaves behind: records,
// drawing objects, layers, message boxes and progress calls. Most tests fill controls_, call
// Pass() and compare Records(), IdOf() and the reopened objects; others call the sub-entity, layer
// or progress services directly. Passes within one test build on each other, because the records
// the junction keeps decide what the next pass makes, rewrites or erases. To count writes, the
// reactor is attached and its counts cleared before the pass being measured.
constexpr double kPi = std::numbers::pi;

}  // namespace

TEST_F(MaintainTest, TheCountingPassAddsStepsByKindAndSkipsPolylinesThatCannotBeMade) {
  struct Case {
    const char *what;
    int32_t kind;
    int32_t vertices;  // 0: no polyline
    double spacing;    // metres between vertices
    int32_t steps;
  };
  // The steps follow the vertices: one for each in kind 10, so 5, and ten for each in kind 20, so
  // 50. The last case is 2 x 1300 m = 2600 m long, and like the single vertex it adds nothing.
  const Case cases[] = {
      {"kind 10, five vertices", CADCONTROL_Polyline, 5, 10.0, 5},
      {"kind 20, five vertices", CADCONTROL_Alignment, 5, 10.0, 50},
      {"no polyline", CADCONTROL_LaneTurnArrow, 0, 0.0, 2},
      {"a single vertex", CADCONTROL_Polyline, 1, 0.0, 0},
      {"2.6 km long", CADCONTROL_Polyline, 3, 1300.0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    DropControls();
    CADAlignmentControl control = Control(c.kind, 2001);
    if (c.vertices) {
      std::vector<sPoint> points;
      for (int32_t i = 0; i < c.vertices; ++i) points.push_back({i * c.spacing * 1000.0, 0.0, 0.0});
      control.Polyline = Line(points);
    }
    VendrakMaintainedEntityData pass{};
    pass.Counting = 1;
    // Starting from 7 tells adding from overwriting: five vertices must give 12, not 5.
    pass.TotalSteps = 7;
    EXPECT_EQ(_impMaintainControlledSubEntity(junction_, 1, &pass, &control), 1);
    EXPECT_EQ(pass.TotalSteps, 7 + c.steps);
    EXPECT_EQ(pass.StepsDone, 0);
    EXPECT_TRUE(Records().empty()) << "counting makes nothing";
    // Only the single vertex and the 2.6 km line get here; both are tried again with Counting at
    // 0, where a usable polyline would be made.
    if (c.kind == CADCONTROL_Polyline && c.steps == 0) {
      pass = VendrakMaintainedEntityData{};
      EXPECT_EQ(_impMaintainControlledSubEntity(junction_, 1, &pass, &control), 1);
      EXPECT_TRUE(Records().empty()) << "nor is it made";
      EXPECT_EQ(ModelSpaceCount(), 0u);
    }
  }
}

TEST_F(MaintainTest, PolylinesAreMadeOnceAndRewrittenOnlyBeyondTheTolerances) {
  const double x0 = 512345.0, y0 = 6543210.0;  // far from the origin, millimetres
  // Rebuilds the three controls under the same ids 2001 to 2003, so that a later pass meets the
  // records of an earlier one. The shift moves the first vertex in x and the second in y, the
  // bulge shift alters only the second vertex, and the third line is closed in every call.
  auto make = [&](double shift, double bulgeShift, bool closeSecond) {
    DropControls();
    for (int32_t i = 0; i < 3; ++i) {
      CADAlignmentControl c = Control(CADCONTROL_Polyline, 2001 + i);
      const bool closed = i == 2 || (i == 1 && closeSecond);
      c.Polyline = Line({{x0 + shift, y0 + 1000.0 * i, 0}, {x0 + 20000.0, y0 + 1000.0 * i + shift, 0},
                         {x0 + 20000.0, y0 + 1000.0 * i + 5000.0, 0}},
                        {0.0, 0.25 + bulgeShift, 0.0}, closed);
      std::u16string solution = u"[W=0.1][G=0.6]";
      // The copy brings no terminator; the zero fill in Control() supplies it.
      std::copy(solution.begin(), solution.end(), c.SolutionText);
      controls_.push_back(c);
    }
  };
  make(0.0, 0.0, false);
  ASSERT_EQ(Pass(), 1);
  EXPECT_EQ(walkCounting_, (std::vector<int32_t>{1, 0})) << "the walk runs counting, then for real";
  ASSERT_EQ(Records().size(), 3u);
  std::vector<VdDbObjectId> ids;
  for (const CADAlignmentControl &c : controls_) {
    const VdDbObjectId id = IdOf(c);
    ASSERT_FALSE(id.isNull());
    ids.push_back(id);
    EXPECT_EQ(LayerName(id), u"Surface lines");
    EXPECT_EQ(RecordOf(c)->Flags, 13);
    auto line = Open<VdDbPolyline>(id);
    ASSERT_TRUE(*line);
    EXPECT_EQ((*line)->vertices().size(), 3u);
    EXPECT_DOUBLE_EQ((*line)->vertices()[1].bulge, 0.25);
    // Two checks in one: an open line must have marking data and a closed one must have none.
    EXPECT_EQ((*line)->xData(kLineMarkingAppName).empty(), (*line)->isClosed()) << "open lines carry the marking";
  }
  for (const VdDbObjectId &id : ids) Watch(id);
  for (const VdDbObjectId &id : ids) {
    VdDbObject *o = nullptr;
    ASSERT_EQ(vdbOpenObject(o, id, VdOpenMode::kForWrite), Vd_eOk);
    o->addReactor(&writes_);
    o->close();
  }
  writes_.writes.clear();
  make(0.9, 0.0015, false);
  ASSERT_EQ(Pass(), 1);
  EXPECT_EQ(writes_.Total(), 0) << "0.9 mm and 0.0015 rad are within the tolerances";
  EXPECT_EQ(Records().size(), 3u);

  // Since the pass before wrote nothing, the drawing still holds the shapes of the first call.
  // Going back to zero shifts leaves the closed state of the second line as the only difference.
  make(0.0, 0.0, true);
  ASSERT_EQ(Pass(), 1);
  EXPECT_EQ(writes_.Total(), 1) << "the closed state alone rewrites one";
  EXPECT_EQ(writes_.writes[ids[1].handle], 1);
  {
    auto line = Open<VdDbPolyline>(ids[1]);
    EXPECT_TRUE((*line)->isClosed());
  }

  // The user erases the first; the pass makes it again. The third is no longer walked: erased, freed.
  {
    auto line = Open<VdDbEntity>(ids[0], VdOpenMode::kForWrite);
    ASSERT_EQ((*line)->erase(), Vd_eOk);
  }
  // Only the control goes; its polyline stays in lines_ until DropControls(). The walk then no
  // longer meets the record of the third line, which makes it stale for the sweep.
  controls_.pop_back();
  ASSERT_EQ(Pass(), 1);
  EXPECT_EQ(Records().size(), 2u);
  const VdDbObjectId again = IdOf(controls_[0]);
  EXPECT_FALSE(again.isNull());
  EXPECT_NE(again, ids[0]);
  VdDbObject *gone = nullptr;
  EXPECT_EQ(vdbOpenObject(gone, ids[2], VdOpenMode::kForRead), Vd_eWasErased);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(MaintainTest, AnEraseThatFailsKeepsItsRecordAndWarnsOnceUnlessTheHostIsQuiet) {
  CADAlignmentControl c = Control(CADCONTROL_Polyline, 2001);
  c.Polyline = Line({{0, 0, 0}, {5000, 0, 0}});
  controls_.push_back(c);
  ASSERT_EQ(Pass(), 1);
  const VdDbObjectId id = IdOf(c);
  ASSERT_FALSE(id.isNull());
  {
    auto layers = Open<VdDbLayerTable>(vdDocDatabase()->layerTableId());
    VdDbObjectId layerId;
    ASSERT_EQ((*layers)->getAt(u"Surface lines", layerId), Vd_eOk);
    // Objects on a locked layer refuse to be erased, which is how the test brings about the
    // failure. The scope closes the layer before the pass runs.
    auto layer = Open<VdDbLayerTableRecord>(layerId, VdOpenMode::kForWrite);
    (*layer)->setIsLocked(true);
  }
  controls_.clear();
  for (int32_t pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(Pass(), 1);
    EXPECT_EQ(Records().size(), 1u) << "the record stays for the next try";
  }
  ASSERT_EQ(boxes_.size(), 1u) << "one warning over two passes";
  EXPECT_EQ(boxes_[0].first, kTextEraseFailed);

  // Under the plot switch or the console flag no box shows, and what can go still goes.
  for (const uint32_t offset : {53232u, 53236u}) {
    SCOPED_TRACE(offset);
    boxes_.clear();
    // Without this reset the warning already shown would keep the box away by itself, and the flag
    // would not be tested.
    junction_->HostData.EraseWarningShown = 0;
    GVInt32(block(), offset) = 1;
    ASSERT_EQ(Pass(), 1);
    EXPECT_TRUE(boxes_.empty());
    GVInt32(block(), offset) = 0;
  }
  {
    auto layers = Open<VdDbLayerTable>(vdDocDatabase()->layerTableId());
    VdDbObjectId layerId;
    (*layers)->getAt(u"Surface lines", layerId);
    auto layer = Open<VdDbLayerTableRecord>(layerId, VdOpenMode::kForWrite);
    (*layer)->setIsLocked(false);
  }
  GVInt32(block(), 53236) = 1;
  ASSERT_EQ(Pass(), 1);
  EXPECT_TRUE(Records().empty()) << "stale objects are erased all the same";
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(MaintainTest, AMessageLeftInThePassIsShownAndFreedAndTheQuietByteSilencesOnePass) {
  auto leave = [&](VendrakMaintainedEntityData *pass) {
    // The walk runs twice per pass; leaving the text only in the real one gives one message to
    // show and one block to free.
    if (pass->Counting) return;
    const std::u16string text = u"The sign folder was not found";
    // The text follows a StructHeader in the same block. Its 29 characters and terminator take 2 x
    // 30 = 60 bytes; only 58 are copied, as calloc has already zeroed the last two.
    auto *s = static_cast<sChar *>(std::calloc(1, sizeof(StructHeader) + 2 * (text.size() + 1)));
    std::memcpy(reinterpret_cast<char *>(s) + sizeof(StructHeader), text.c_str(), 2 * text.size());
    pass->MessageKind = 1;
    pass->MessageText = s;  // freed by the pass (the sanitizer sees a leak otherwise)
  };
  duringWalk_ = leave;
  junction_->HostData.QuietControlMaintenance = 1;
  ASSERT_EQ(Pass(), 1);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(junction_->HostData.QuietControlMaintenance, 0) << "one pass only";
  ASSERT_EQ(Pass(), 1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].first, kTextPassMessage);
  EXPECT_EQ(boxes_[0].second, u"The sign folder was not found");
}

TEST_F(MaintainTest, TheOneShotBytesAndTheRefusals) {
  // A nested pass for the same junction while one runs is refused.
  std::vector<int32_t> nested;
  // Pass() is called from inside the walk, once in the counting walk and once in the real one,
  // hence two answers. The refusal must come before the walk, or the callback would call itself
  // without end.
  duringWalk_ = [&](VendrakMaintainedEntityData *) { nested.push_back(Pass()); };
  ASSERT_EQ(Pass(), 1);
  EXPECT_EQ(nested, (std::vector<int32_t>{-1, -1}));
  EXPECT_EQ(junction_->HostData.MaintainBusy, 0);
  duringWalk_ = nullptr;

  walkCounting_.clear();
  junction_->HostData.SkipControlMaintenance = 1;
  // A skipped pass still answers 1 and clears this byte as well as its own.
  junction_->HostData.UpdatePending = 1;
  EXPECT_EQ(Pass(), 1);
  EXPECT_TRUE(walkCounting_.empty()) << "skipped";
  EXPECT_EQ(junction_->HostData.SkipControlMaintenance, 0);
  EXPECT_EQ(junction_->HostData.UpdatePending, 0);

  junction_->HostData.SkipControlMaintenance = 1;
  junction_->HostData.ForceControlMaintenance = 1;
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(walkCounting_.size(), 2u) << "forced beats skipped";
  EXPECT_EQ(junction_->HostData.SkipControlMaintenance + junction_->HostData.ForceControlMaintenance, 0);

  walkCounting_.clear();
  // Skips the walk but still answers 1, unlike the refusals below. The test puts the word back
  // itself instead of relying on the pass to do so.
  junction_->HostData.StatusWord = HOSTSTATUS_NoControlMaintenance;
  EXPECT_EQ(Pass(), 1);
  EXPECT_TRUE(walkCounting_.empty());
  junction_->HostData.StatusWord = 0;

  EXPECT_EQ(_impMaintainControlledEntities(junction_, 0), -1) << "control value other than 1";
  EXPECT_EQ(_impMaintainControlledEntities(nullptr, 1), -1);
  // Its StructID reads 0, not 1500, so ValidEntity answers null and the pass refuses it.
  int32_t notAnEntity[8] = {};
  EXPECT_EQ(_impMaintainControlledEntities(notAnEntity, 1), -1);
  CADObjectIdentifier kept = junction_->HostData.HostEntityID;
  junction_->HostData.HostEntityID = CADObjectIdentifier{};
  EXPECT_EQ(Pass(), -1);
  junction_->HostData.HostEntityID = kept;
  EXPECT_TRUE(walkCounting_.empty());
  CADAlignmentControl c = Control(CADCONTROL_Polyline, 2001);
  EXPECT_EQ(_impMaintainControlledSubEntity(junction_, 1, nullptr, nullptr), 1);
  EXPECT_EQ(_impMaintainControlledSubEntity(nullptr, 1, nullptr, &c), 1);
}

TEST_F(MaintainTest, TheProgressMeterFollowsTheStepsAndTheConsoleHostHasNone) {
  VendrakProgressBarControlData progress{};
  EXPECT_EQ(_impInitalizeHostProgressBarFromResourceId(&progress, kTextMaintainProgress), 1);
  // The expected positions follow from this total: 8 x 50 / 40 = 10, doubled to 20. Later 1008 of
  // 40 steps stops at 50, doubled to 100.
  progress.TotalSteps = 40;
  EXPECT_EQ(_impUpdateHostProgressBar(&progress, 8), 1);
  EXPECT_EQ(_impUpdateHostProgressBar(&progress, 0), 1);
  // An undercounting pass never puts the meter past 100.
  EXPECT_EQ(_impUpdateHostProgressBar(&progress, 1000), 1);
  EXPECT_EQ(_impCloseHostProgressBar(&progress), 1);
  const std::vector<VdProgressMeterCall> &r = vdProgressMeterRecord();
  // Four calls, not five: the update by 0 steps leaves the position as it was and sends nothing to
  // the meter.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].kind, VdProgressMeterCall::kShow);
  EXPECT_EQ(r[0].text, u"Text1082");
  EXPECT_EQ(r[0].high, 100);
  EXPECT_EQ(r[1].position, 20) << "8 of 40 steps";
  EXPECT_EQ(r[2].position, 100);
  EXPECT_EQ(r[3].kind, VdProgressMeterCall::kRestore);
  EXPECT_EQ(progress.StepsDone, 0);
  // The first argument is the steps done, the second the total. 2000000000 x 50 = 100000000000
  // does not fit in 32 bits; the quotient by 3 is then limited to 50. A total of 0 gives -1
  // instead of a division.
  EXPECT_EQ(ProgressPosition(int32_t(2000000000), 3), 50) << "worked in 64 bits";
  EXPECT_EQ(ProgressPosition(5, 0), -1);
  for (auto *service : {&_impUpdateHostProgressBar}) EXPECT_EQ(service(nullptr, 3), 1);
  EXPECT_EQ(_impInitalizeHostProgressBar(nullptr, u"x"), 1);
  EXPECT_EQ(_impCloseHostProgressBar(nullptr), 1);

  // The same pass in the full host and in the console host (no progress services) makes the same objects.
  std::vector<size_t> made;
  for (const bool fullHost : {true, false}) {
    SCOPED_TRACE(fullHost ? "full host" : "console host");
    vdClearProgressMeterRecord();
    InstallProgressServices(fullHost);
    DropControls();
    // The console run uses id 2011 in place of 2001, so its line is made new and the first run's
    // line is swept, while the arrow keeps its key.
    CADAlignmentControl line = Control(CADCONTROL_Polyline, 2001 + (fullHost ? 0 : 10));
    line.Polyline = Line({{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}, {0, 1000, 0}});
    controls_.push_back(line);
    controls_.push_back(Arrow(u"TurnArrowAhead", 0, 0, 0.0, 1500.0, 5000.0));
    ASSERT_EQ(Pass(), 1);
    made.push_back(Records().size());
    if (fullHost) {
      const std::vector<VdProgressMeterCall> &calls = vdProgressMeterRecord();
      ASSERT_GE(calls.size(), 3u);
      EXPECT_EQ(calls.front().kind, VdProgressMeterCall::kShow);
      EXPECT_EQ(calls.back().kind, VdProgressMeterCall::kRestore);
      // Whole-number division gives 250 / 6 = 41, doubled to 82; the arrow counts 2 steps but
      // reports only 1 in this run.
      EXPECT_EQ(calls[calls.size() - 2].position, 82) << "4 + 2 steps counted, 4 + 1 done: (5 x 50 / 6) x 2";
    } else {
      EXPECT_TRUE(vdProgressMeterRecord().empty());
      VendrakProgressBarControlData p{};
      EXPECT_EQ(UpdateHostProgressBar(&p, 1), -11);
    }
  }
  EXPECT_EQ(made[0], made[1]);
}

TEST_F(MaintainTest, NewLayersTakeTheStyleNameWithoutForbiddenCharactersAndItsColourAndVisibility) {
  struct Case {
    std::u16string style, layer;
    uint32_t flags;
    int32_t colour;
  };
  const Case cases[] = {{u"Sign:s/1", u"Signs1", STYLELAYER_Drawn, 3},
                        {u"???", u"0", STYLELAYER_Drawn, -1},
                        {u"`,;=*<>\\|'\"Hidden", u"Hidden", 0, -1}};
  const CADAlignmentControl c = Control(CADCONTROL_Polyline, 2001);
  for (const Case &k : cases) {
    styles_[300] = {k.style, k.flags, k.colour};
    VdDbObjectId layer;
    char16_t name[260] = {};
    // The owner layer is passed as null, so the answer can only come from the style.
    ASSERT_EQ(GetNewControlledEntityLayer(&c, vdDocDatabase(), junction_, VdDbObjectId(), 300, &layer, name), 1);
    EXPECT_EQ(std::u16string(name), k.layer);
    auto record = Open<VdDbLayerTableRecord>(layer);
    ASSERT_TRUE(*record);
    EXPECT_EQ((*record)->getName(), k.layer);
    if (k.layer == u"Signs1") {
      EXPECT_TRUE((*record)->color().isTrueColor);
      EXPECT_EQ((*record)->color().rgb, 0x0000FF00u);
    }
    EXPECT_EQ((*record)->isOff(), k.flags == 0);
    EXPECT_EQ((*record)->isFrozen(), k.flags == 0);
  }
  // Without the style's layer the owner's is used, its name copied.
  VdDbObjectId ownerLayer, layer;
  {
    auto owner = Open<VdDbEntity>(ownerId_);
    ownerLayer = (*owner)->layerId();
  }
  char16_t name[260] = {};
  // Rule 999 has no entry in styles_, so StyleLayers answers -1 and the owner's layer steps in.
  EXPECT_EQ(GetNewControlledEntityLayer(&c, vdDocDatabase(), junction_, ownerLayer, 999, &layer, name), 1);
  EXPECT_EQ(layer, ownerLayer);
  EXPECT_EQ(std::u16string(name), u"JUNCTION");
  EXPECT_EQ(GetNewControlledEntityLayer(&c, vdDocDatabase(), junction_, VdDbObjectId(), 999, &layer, name), -1);
  EXPECT_EQ(GetNewControlledEntityLayer(nullptr, vdDocDatabase(), junction_, ownerLayer, 110, &layer, name), -1);
}

// The extents of an arrow insert worked out independently: the fixture block's outline corners through
// scale, rotation and position.
void ExpectArrowPlaced(const VdDbBlockReference *reference, double x, double y, double angle, double width,
                       double length) {
  const double sx = width / blockfixtures::kArrowWidth, sy = length / blockfixtures::kArrowLength;
  EXPECT_NEAR(reference->scaleFactors().x, sx, 1e-12);
  EXPECT_NEAR(reference->scaleFactors().y, sy, 1e-12);
  EXPECT_NEAR(reference->rotation(), angle, 1e-12);
  EXPECT_EQ(reference->position(), VdGePoint3d(x, y, 0.0));
  double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  // The outline starts at (100, -500) rather than at the block's origin, so wrong scaling or
  // rotation shifts the box as well as resizing it.
  const double w = blockfixtures::kArrowWidth, l = blockfixtures::kArrowLength, x0 = 100.0, y0 = -500.0;
  const double outline[][2] = {{x0 + w * 0.35, y0}, {x0 + w * 0.65, y0}, {x0 + w * 0.65, y0 + l * 0.7},
                               {x0 + w, y0 + l * 0.7}, {x0 + w * 0.5, y0 + l}, {x0, y0 + l * 0.7},
                               {x0 + w * 0.35, y0 + l * 0.7}};
  for (const auto &p : outline) {
    // Scale first, then rotate, then move: with unequal scales another order gives other corners.
    // At 90 degrees a scaled corner (px, py) lands on (x - py, y + px).
    const double px = p[0] * sx, py = p[1] * sy;
    const double qx = x + px * std::cos(angle) - py * std::sin(angle), qy = y + px * std::sin(angle) + py * std::cos(angle);
    lo[0] = std::min(lo[0], qx), lo[1] = std::min(lo[1], qy), hi[0] = std::max(hi[0], qx), hi[1] = std::max(hi[1], qy);
  }
  VdGePoint3d a, b;
  ASSERT_EQ(reference->getGeomExtents(&a, &b), Vd_eOk);
  // Grows with the coordinates: at (-733210.5, 4120987.25) it is about 4.85 drawing units.
  const double tolerance = 1e-6 * (std::fabs(x) + std::fabs(y) + 1.0);
  EXPECT_NEAR(a.x, lo[0], tolerance);
  EXPECT_NEAR(a.y, lo[1], tolerance);
  EXPECT_NEAR(b.x, hi[0], tolerance);
  EXPECT_NEAR(b.y, hi[1], tolerance);
}

TEST_F(MaintainTest, TurnArrowsAreInsertedScaledAndKeptUntilTheyChange) {
  const double x = -733210.5, y = 4120987.25;  // far from the origin, south-west quadrant
  std::vector<double> angles = {0.0, kPi / 4.0, 2.0 * kPi / 3.0, 200.0 * kPi / 180.0, 315.0 * kPi / 180.0};
  // The index becomes the lane, and with it part of the record's key, since the arrows share one
  // UniqueID.
  for (size_t i = 0; i < angles.size(); ++i)
    controls_.push_back(Arrow(u"TurnArrowAhead", x + 10000.0 * i, y, angles[i], 1800.0, 5400.0, int32_t(i)));
  ASSERT_EQ(Pass(), 1);
  std::vector<VdDbObjectId> ids;
  for (size_t i = 0; i < angles.size(); ++i) {
    SCOPED_TRACE(i);
    const VdDbObjectId id = IdOf(controls_[i]);
    ASSERT_FALSE(id.isNull());
    ids.push_back(id);
    ControlEntity *record = RecordOf(controls_[i]);
    EXPECT_EQ(record->Flags, 31);
    EXPECT_EQ(record->ReactorAttached, 1);
    auto reference = Open<VdDbBlockReference>(id);
    ASSERT_TRUE(*reference);
    EXPECT_TRUE((*reference)->hasPersistentReactor(ownerId_));
    EXPECT_EQ((*reference)->layer(), u"Arrows");
    ExpectArrowPlaced((*reference).object, x + 10000.0 * i, y, angles[i], 1800.0, 5400.0);
  }
  for (const VdDbObjectId &id : ids) {
    VdDbObject *o = nullptr;
    ASSERT_EQ(vdbOpenObject(o, id, VdOpenMode::kForWrite), Vd_eOk);
    o->addReactor(&writes_);
    o->close();
  }
  writes_.writes.clear();
  ASSERT_EQ(Pass(), 1);
  EXPECT_EQ(writes_.Total(), 0) << "unchanged arrows are not rewritten at any rotation";

  // Only the arrow at index 2 changes, from 1800 to 1802, so one write is expected and its insert
  // keeps its id.
  controls_[2].LaneTurnArrowControl.Width += 2.0;
  ASSERT_EQ(Pass(), 1);
  EXPECT_EQ(writes_.Total(), 1) << "2 mm wider is rewritten";
  {
    auto reference = Open<VdDbBlockReference>(ids[2]);
    ExpectArrowPlaced((*reference).object, x + 20000.0, y, angles[2], 1802.0, 5400.0);
  }

  // A new block name replaces the insert.
  controls_[0].Name = u"TurnArrowLeft";
  ASSERT_EQ(Pass(), 1);
  const VdDbObjectId replaced = IdOf(controls_[0]);
  EXPECT_NE(replaced, ids[0]);
  VdDbObject *old = nullptr;
  EXPECT_EQ(vdbOpenObject(old, ids[0], VdOpenMode::kForRead), Vd_eWasErased);
  char16_t name[64] = {};
  {
    auto reference = Open<VdDbBlockReference>(replaced);
    GetBlockReferenceName((*reference).object, name, 64);
  }
  EXPECT_EQ(std::u16string(name), u"TurnArrowLeft");
  EXPECT_EQ(Records().size(), angles.size());

  // A name that would lead out of the block folders makes nothing; the pass goes on.
  controls_.push_back(Arrow(u"../TurnArrowAhead", x, y - 50000.0, 0.0, 1800.0, 5400.0, 9));
  ASSERT_EQ(Pass(), 1);
  // Lane 9 is used by no other arrow, so a null here means that no record was made for this
  // control.
  EXPECT_EQ(RecordOf(controls_.back()), nullptr);
  EXPECT_EQ(Records().size(), angles.size());
  // Another part code is not a turn arrow.
  CADAlignmentControl other = controls_[1];
  other.PartCode = 4001;
  VdDbObjectId none;
  {
    auto owner = Open<VdDbObject>(ownerId_);
    EXPECT_EQ(MaintainControlledLaneTurnArrow(&other, nullptr, 1.0, junction_, nullptr, vdDocDatabase(),
                                              (*owner).object, &none),
              -1);
  }
  EXPECT_TRUE(none.isNull());
  for (const int32_t answer : answers_) EXPECT_EQ(answer, 1) << "the sub-entity service always answers 1";
}
