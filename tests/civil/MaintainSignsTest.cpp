// The sign objects of the maintaining pass: containers on the ground, sign inserts placed in them (3D and
// plan), 3D blocks made from 2D signs with their back plates, posts as solid cylinders, and a drawing
// saved and read back in both forms that the next pass leaves alone.
#include "tests/civil/MaintainFixture.h"

#include "HOST/COMMON/HOST_Utilities.h"

#include <cstdio>
#include <fstream>
#include <numbers>

namespace {

// Feeds hand-built sign controls to the maintaining pass and reads the resulting drawing back to
// check placement, size, turn and identity. Tests fill controls_, run Pass(), then follow a
// control to its drawing object through its record. Containers go into controls_ ahead of the
// signs and posts that belong to them, and what lies inside a container is checked in the
// container's own coordinates. Expected positions are worked out here by separate arithmetic.
// Reactors on the objects feed writes_, so a second pass over unchanged input can be shown to
// write nothing.
constexpr double kPi = std::numbers::pi;

// p under the reference's transform (an independent product of scale, turn and move).
VdGePoint3d Through(const VdDbBlockReference *reference, const VdGePoint3d &p) {
  return reference->blockTransform().apply(p);
}

}  // namespace

class SignsTest : public MaintainTest {
 protected:
  // A new drawing with the junction's records gone, for a case that needs blocks made afresh.
  void Fresh() {
    for (auto *r = static_cast<ControlEntity *>(junction_->HostData.ControlEntities.Head); r;) {
      // The link is read before the record is freed, because it lies in the memory that std::free
      // gives back.
      auto *next = NextRecord(r);
      RemoveFromList(r);
      std::free(r);
      r = next;
    }
    DropControls();
    // ASSERT_EQ returns from the enclosing function, so it needs a void one; that is why this
    // helper returns nothing.
    ASSERT_EQ(vdDocNew(), Vd_eOk);
    // The settings point at the drawing, so they are turned to the new one before MakeOwner()
    // runs.
    settings_->DwgDatabase = vdDocDatabase();
    MakeOwner();
  }
  // Gives an empty list when the block cannot be opened, so a caller's size check fails instead of
  // a null record being read. The list is a copy and outlives the open record.
  std::vector<VdDbObjectId> BlockEntities(const VdDbObjectId &block) {
    auto record = Open<VdDbBlockTableRecord>(block);
    return *record ? (*record)->entities() : std::vector<VdDbObjectId>();
  }
  // The status of the search is dropped; the caller has to test the id with isNull() before using
  // it.
  VdDbObjectId BlockNamed(const char16_t *name) {
    VdDbObjectId id;
    vdbFindRecord(vdDocDatabase()->blockTableId(), name, &id);
    return id;
  }
};

TEST_F(SignsTest, ContainersStandOnTheGroundAndAreMovedBackBeyondTheTolerance) {
  ground_ = [](const sPoint &p) { return 0.01 * p.x + 1234.5; };
  const double x = 431000.0, y = -2875000.0;
  controls_.push_back(Container(1, kSignView3D, x, y, 0.7));
  // Same first argument and same position as the container above, so the view is what must keep
  // the two records apart.
  controls_.push_back(Container(1, 20, x, y, 0.7));
  ASSERT_EQ(Pass(), 1);
  // The ground slopes 1 in 100: 4310 + 1234.5 = 5544.5. The formula is written as in ground_ so
  // that both round alike.
  const double z = 0.01 * x + 1234.5;
  for (const CADAlignmentControl &c : controls_) {
    SCOPED_TRACE(c.SubPartCount);
    ControlEntity *record = RecordOf(c);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Flags, 63);
    EXPECT_EQ(record->ReactorAttached, 1);
    EXPECT_EQ(record->ElevationDatumPoint.x, x);
    EXPECT_EQ(record->ElevationDatumPoint.y, y);
    auto container = Open<VdDbBlockReference>(IdOf(c));
    ASSERT_TRUE(*container);
    EXPECT_EQ((*container)->position(), VdGePoint3d(x, y, z));
    EXPECT_DOUBLE_EQ((*container)->rotation(), 0.7);
    // The characters after *U in an anonymous block's name are given out by the drawing, so just
    // the prefix is compared.
    EXPECT_EQ(vdbRecordName((*container)->blockTableRecord()).substr(0, 2), u"*U");
    EXPECT_TRUE((*container)->hasPersistentReactor(ownerId_));
    EXPECT_EQ((*container)->layer(), c.SubPartCount == kSignView3D ? u"Arrows" : u"Plan signs");
  }
  // Moved by the user: 2 mm is moved back, 0.5 mm is left.
  const VdDbObjectId id = IdOf(controls_[0]);
  for (const double by : {2.0, 0.5}) {
    {
      // The inner scope lets go of the container before Pass() runs, so the test is not still
      // holding it for write.
      auto container = Open<VdDbBlockReference>(id, VdOpenMode::kForWrite);
      (*container)->setPosition(VdGePoint3d(x + by, y, z));
    }
    ASSERT_EQ(Pass(), 1);
    auto container = Open<VdDbBlockReference>(id);
    // The 2 mm move must be undone to exactly 431000, while the 0.5 mm move must stay at 431000.5.
    // Both moves are set from x, so the second does not build on the first.
    EXPECT_EQ((*container)->position().x, by > 1.0 ? x : x + by) << by;
  }
  // Off the surface a container keeps its own height.
  ground_ = nullptr;
  Fresh();
  controls_.push_back(Container(2, kSignView3D, 10.0, 20.0, 0.0));
  ASSERT_EQ(Pass(), 1);
  auto container = Open<VdDbBlockReference>(IdOf(controls_[0]));
  EXPECT_EQ((*container)->position(), VdGePoint3d(10.0, 20.0, 0.0));
}

TEST_F(SignsTest, ATwoDimensionalSignGetsAStoodUpFaceBeforeABackPlateOfItsShape) {
  struct Case {
    int32_t shape;
    const char16_t *plate;  // null: none
  };
  const Case cases[] = {{1, u"SignBackCircle-2d"}, {3, u"SignBackTriangle-2d"}, {5, nullptr}, {4, u"SignBackRectangle-2d"}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.shape);
    // Each shape produces a block of the same name, Roundabout-3D. Without a new drawing, the
    // block of the previous shape would still be there to be found.
    Fresh();
    const CADAlignmentControl container = Container(1, kSignView3D, 0.0, 0.0, 0.0);
    controls_.push_back(container);
    controls_.push_back(Plate(container, u"Roundabout", k.shape, {0.0, 0.0, 0.0}, 0.0, 0.0, 0.0, 2000.0));
    ASSERT_EQ(Pass(), 1);
    const VdDbObjectId made = BlockNamed(u"Roundabout-3D");
    ASSERT_FALSE(made.isNull());
    const std::vector<VdDbObjectId> parts = BlockEntities(made);
    ASSERT_EQ(parts.size(), k.plate ? 2u : 1u);
    // The gap is 0.3 % of the diameter, so a diameter of 100 would give 0.3. The face stands at y
    // = -gap and the plate at y = +gap, which leaves two gaps between them.
    const double d = blockfixtures::kRoundaboutDiameter, gap = 3.0 * d / 1000.0;
    // The plate comes first in the block and the face last. back() therefore finds the face with
    // or without a plate; with one part it is the same entity as front().
    auto face = Open<VdDbBlockReference>(parts.back());
    EXPECT_EQ(vdbRecordName((*face)->blockTableRecord()), u"Roundabout-2D");
    VdGePoint3d lo, hi;
    ASSERT_EQ((*face)->getGeomExtents(&lo, &hi), Vd_eOk);
    EXPECT_NEAR(hi.z - lo.z, d, 1e-6) << "upright";
    // A flat drawing stood upright swaps its y for z, so it has the full diameter in z and no
    // depth in y.
    EXPECT_NEAR(hi.y - lo.y, 0.0, 1e-6);
    EXPECT_NEAR(lo.y, -gap, 1e-9) << "in front of the plate";
    // The flat circle's centre (50, 320) stands at x 50, z 320.
    const VdGePoint3d centre = Through((*face).object, VdGePoint3d(50.0, 320.0, 0.0));
    EXPECT_NEAR(centre.x, 50.0, 1e-9);
    EXPECT_NEAR(centre.z, 320.0, 1e-9);
    // For shape 5 the front part is the face itself, so the plate checks must not run.
    if (!k.plate) continue;
    auto plate = Open<VdDbBlockReference>(parts.front());
    EXPECT_EQ(vdbRecordName((*plate)->blockTableRecord()), k.plate);
    EXPECT_TRUE((*plate)->color().isTrueColor);
    EXPECT_EQ((*plate)->color().rgb, 0x00336699u);
    VdGePoint3d plo, phi;
    ASSERT_EQ((*plate)->getGeomExtents(&plo, &phi), Vd_eOk);
    EXPECT_NEAR(plo.y, gap, 1e-9) << "behind the face";
    // The face is centred on (50, 320), not on the block's origin, so the plate has to be moved to
    // the face's centre as well as scaled.
    EXPECT_NEAR((plo.x + phi.x) / 2.0, (lo.x + hi.x) / 2.0, 1e-6);
    EXPECT_NEAR((plo.z + phi.z) / 2.0, (lo.z + hi.z) / 2.0, 1e-6);
    EXPECT_NEAR(phi.x - plo.x, d, 1e-6) << "sized to the face";
    EXPECT_NEAR(phi.z - plo.z, d, 1e-6);
    if (k.shape == 3) {
      // The triangle's apex (flat +y) points down once turned by pi.
      const VdGePoint3d apex = Through((*plate).object, VdGePoint3d(0.0, 577.35, 0.0));
      // Without the turn the apex would lie at phi.z. Comparing it with the lowest z is what shows
      // that the triangle was turned.
      EXPECT_NEAR(apex.z, plo.z, 1e-6);
    }
  }
}

TEST_F(SignsTest, ThreeDimensionalSignsStandOnTheirBaseCentredOnTheirPositionAtAnyTurn) {
  const CADAlignmentControl container = Container(3, kSignView3D, -88000.0, 99000.0, 1.1);
  controls_.push_back(container);
  const double turns[] = {0.0, kPi / 4.0, 2.0 * kPi / 3.0, 3.5, -kPi / 2.0};
  // Odd signs use GiveWay and even ones Roundabout, so both a block centred on x 0 and one centred
  // on x 50 are met at different turns. The base elevations run from 2100 to 2104, so a mixed-up
  // sign shows.
  for (int32_t i = 0; i < 5; ++i) {
    CADAlignmentControl plate = Plate(container, i % 2 ? u"GiveWay" : u"Roundabout", 2, {300.0 * i, -150.0, 0.0},
                                      turns[i], 0.0, i == 0 ? 0.0 : 1560.0, 2100.0 + i);
    // The plates share one container, so each gets its own id to be told apart from the others.
    plate.UniqueID = 4200 + i;
    controls_.push_back(plate);
  }
  ASSERT_EQ(Pass(), 1);
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // Index 0 holds the container, so sign i is control i + 1.
    const CADAlignmentControl &c = controls_[size_t(i) + 1];
    auto sign = Open<VdDbBlockReference>(IdOf(c));
    ASSERT_TRUE(*sign);
    if (i == 0) EXPECT_DOUBLE_EQ((*sign)->scaleFactors().x, 1.0) << "1 mm per block unit without a height";
    VdGePoint3d lo, hi;
    ASSERT_EQ((*sign)->getGeomExtents(&lo, &hi), Vd_eOk);
    // Sign 0 has height 0, which asks for no size, so there is no height to compare it with.
    if (i > 0) EXPECT_NEAR(hi.z - lo.z, 1560.0, 1e-6);
    EXPECT_NEAR(lo.z, c.SignBaseElevation, 1e-6);
    // Centred across its face on the sign position: the middle of the face (block x of the extents'
    // centre) lies on the position.
    const double half = i % 2 ? 0.0 : 50.0;  // GiveWay is centred on 0, the circle sign on x 50
    // An error in block units is multiplied by the scale, so the tolerance below grows with it.
    const double s = (*sign)->scaleFactors().x;
    const VdGePoint3d middle = Through((*sign).object, VdGePoint3d(half, 0.0, 0.0));
    EXPECT_NEAR(middle.x, c.SignPosition.x, 1e-6 * (1.0 + s));
    EXPECT_NEAR(middle.y, c.SignPosition.y, 1e-6 * (1.0 + s));
    // The turn must come back as it was given: -pi/2 stays -pi/2 and does not become 3 pi/2.
    EXPECT_NEAR((*sign)->rotation(), turns[i], 1e-12);
  }
  // Unchanged signs are not written again; one the engine moved 2 mm is, one moved 0.5 mm is not.
  std::vector<VdDbObjectId> ids;
  for (size_t i = 1; i < controls_.size(); ++i) ids.push_back(IdOf(controls_[i]));
  for (const VdDbObjectId &id : ids) {
    VdDbObject *o = nullptr;
    ASSERT_EQ(vdbOpenObject(o, id, VdOpenMode::kForWrite), Vd_eOk);
    o->addReactor(&writes_);
    o->close();
  }
  // Attaching a reactor opens the sign for write, so the counts are cleared afterwards; what is
  // counted from here on comes from the pass.
  writes_.writes.clear();
  ASSERT_EQ(Pass(), 1);
  EXPECT_EQ(writes_.Total(), 0);
  // ids leaves out the container, so controls_[2] is ids[1]. The 0.5 mm change to controls_[3]
  // must not add to the count.
  controls_[2].SignPosition.y += 2.0;
  controls_[3].SignPosition.x += 0.5;
  ASSERT_EQ(Pass(), 1);
  EXPECT_EQ(writes_.Total(), 1);
  EXPECT_EQ(writes_.writes[ids[1].handle], 1);
}

TEST_F(SignsTest, PlanSignsAreSizedAndTurnedWithTheirCentreOnTheSignPosition) {
  // The container is turned and lies far from the origin. The signs are checked in its block's
  // coordinates, so neither its place nor its turn may show in their positions.
  const CADAlignmentControl container = Container(4, 20, 7654321.0, -1234567.0, -0.4);
  controls_.push_back(container);
  const double turns[] = {0.0, kPi / 4.0, 2.0 * kPi / 3.0, kPi, 5.5};
  for (int32_t i = 0; i < 5; ++i) {
    // The widths run from 1500 to 1900 while the height stays 1300, so the x and y scales differ
    // and a swap of the two would be noticed.
    CADAlignmentControl plate = Plate(container, u"GiveWay", 2, {-2500.0 + 1000.0 * i, 400.0, 0.0}, turns[i],
                                      1500.0 + 100.0 * i, 1300.0, 0.0);
    plate.UniqueID = 4300 + i;
    controls_.push_back(plate);
  }
  ASSERT_EQ(Pass(), 1);
  // r is the distance from centre to corner of an equilateral triangle. A side of 1000 gives r =
  // 577.35.
  const double side = blockfixtures::kGiveWaySide, r = side / std::sqrt(3.0);
  // The corners lie at -90, 30 and 150 degrees about (0, r/2), which puts them at y -r/2, r and r.
  // The triangle is therefore one side wide and 1.5 r high, and its middle is at y = r/4, not at
  // the insertion point.
  const double flat[3][2] = {{0.0, -r + r / 2.0}, {r * std::cos(-kPi / 2.0 + 2.0 * kPi / 3.0), r / 2.0 + r * std::sin(-kPi / 2.0 + 2.0 * kPi / 3.0)},
                             {r * std::cos(-kPi / 2.0 + 4.0 * kPi / 3.0), r / 2.0 + r * std::sin(-kPi / 2.0 + 4.0 * kPi / 3.0)}};
  // The bounds start inside out, so the first corner sets both of them.
  double fx[2] = {INFINITY, -INFINITY}, fy[2] = {INFINITY, -INFINITY};
  for (const auto &p : flat) fx[0] = std::min(fx[0], p[0]), fx[1] = std::max(fx[1], p[0]), fy[0] = std::min(fy[0], p[1]), fy[1] = std::max(fy[1], p[1]);
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const CADAlignmentControl &c = controls_[size_t(i) + 1];
    auto sign = Open<VdDbBlockReference>(IdOf(c));
    ASSERT_TRUE(*sign);
    EXPECT_EQ(vdbRecordName((*sign)->blockTableRecord()), u"GiveWay-2D");
    const double sx = c.Width / (fx[1] - fx[0]), sy = c.Height / (fy[1] - fy[0]);
    EXPECT_NEAR((*sign)->scaleFactors().x, sx, 1e-12);
    EXPECT_NEAR((*sign)->scaleFactors().y, sy, 1e-12);
    // Independently: the flat extents' centre, scaled and turned about the insertion point, is the
    // sign position; the extents are those of the three corners so placed.
    const VdGePoint3d at = (*sign)->position();
    // cx is 0 and cy is a sixth of the height, 1300 / 6 = 216.67. With turn 0 the insertion point
    // must lie at y 400 - 216.67 = 183.33; with a turn of pi it lies at 616.67.
    const double cx = (fx[0] + fx[1]) / 2.0 * sx, cy = (fy[0] + fy[1]) / 2.0 * sy, t = turns[i];
    EXPECT_NEAR(at.x + cx * std::cos(t) - cy * std::sin(t), c.SignPosition.x, 1e-6);
    EXPECT_NEAR(at.y + cx * std::sin(t) + cy * std::cos(t), c.SignPosition.y, 1e-6);
    double ex[2] = {INFINITY, -INFINITY}, ey[2] = {INFINITY, -INFINITY};
    for (const auto &p : flat) {
      // Scaling comes before turning. With unequal scales the other order would skew the triangle.
      const double px = p[0] * sx, py = p[1] * sy;
      const double qx = at.x + px * std::cos(t) - py * std::sin(t), qy = at.y + px * std::sin(t) + py * std::cos(t);
      ex[0] = std::min(ex[0], qx), ex[1] = std::max(ex[1], qx), ey[0] = std::min(ey[0], qy), ey[1] = std::max(ey[1], qy);
    }
    VdGePoint3d lo, hi;
    ASSERT_EQ((*sign)->getGeomExtents(&lo, &hi), Vd_eOk);
    EXPECT_NEAR(lo.x, ex[0], 1e-6);
    EXPECT_NEAR(hi.x, ex[1], 1e-6);
    EXPECT_NEAR(lo.y, ey[0], 1e-6);
    EXPECT_NEAR(hi.y, ey[1], 1e-6);
    EXPECT_EQ(at.z, 0.0);
  }
  // Turned signs are not taken for resized ones: the next pass writes nothing.
  for (size_t i = 1; i < controls_.size(); ++i) {
    VdDbObject *o = nullptr;
    ASSERT_EQ(vdbOpenObject(o, IdOf(controls_[i]), VdOpenMode::kForWrite), Vd_eOk);
    o->addReactor(&writes_);
    o->close();
  }
  writes_.writes.clear();
  ASSERT_EQ(Pass(), 1);
  // At a turn of pi/4 the extents no longer equal Width and Height, so a pass that judged the size
  // by the turned extents would write these signs again.
  EXPECT_EQ(writes_.Total(), 0);
}

TEST_F(SignsTest, PostsAreCylindersInTheThreeDimensionalContainerRemadeWhenTheirRadiusChanges) {
  const CADAlignmentControl container = Container(5, kSignView3D, 1000.0, 2000.0, 0.3);
  controls_.push_back(container);
  controls_.push_back(Post(container, 0, {120.0, -40.0, 15.0}, 2800.0, 38.0));
  CADAlignmentControl none = Post(container, 1, {0.0, 0.0, 0.0}, 0.0, 38.0);
  controls_.push_back(none);
  ASSERT_EQ(Pass(), 1);
  EXPECT_EQ(RecordOf(none), nullptr) << "height 0 makes no post";
  const VdDbObjectId id = IdOf(controls_[1]);
  {
    auto post = Open<VdDb3dSolid>(id);
    ASSERT_TRUE(*post);
    EXPECT_EQ((*post)->transform().entry[0][3], 120.0);
    EXPECT_EQ((*post)->transform().entry[1][3], -40.0);
    // The solid's origin is at its middle, so it sits half the height above the base: 15 + 2800 /
    // 2 = 1415.
    EXPECT_EQ((*post)->transform().entry[2][3], 15.0 + 1400.0);
    EXPECT_EQ((*post)->color().rgb, 0x00808080u);
    VdGePoint3d lo, hi;
    ASSERT_EQ((*post)->getGeomExtents(&lo, &hi), Vd_eOk);
    EXPECT_NEAR(lo.z, 15.0, 1e-9);
    EXPECT_NEAR(hi.z, 2815.0, 1e-9);
    // Twice the radius of 38.
    EXPECT_NEAR(hi.x - lo.x, 76.0, 1e-9);
    // In the container's block.
    VdDbObjectId block;
    ASSERT_EQ(GetMaintainedSignContainerBlock(&container, junction_, kSignView3D, &block), 1);
    // Comparing the whole list also shows that the post of height 0 left nothing behind in the
    // block.
    EXPECT_EQ(BlockEntities(block), std::vector<VdDbObjectId>{id});
  }
  ASSERT_EQ(Pass(), 1);
  EXPECT_EQ(IdOf(controls_[1]), id) << "unchanged, kept";
  // A changed radius replaces the solid instead of editing it, so the control must lead to a new
  // id afterwards.
  controls_[1].PostRadius = 50.0;
  ASSERT_EQ(Pass(), 1);
  const VdDbObjectId remade = IdOf(controls_[1]);
  EXPECT_NE(remade, id);
  VdDbObject *old = nullptr;
  // The old id stays valid as a key, but opening it reports the erasure. Nothing was opened, so
  // there is nothing to close.
  EXPECT_EQ(vdbOpenObject(old, id, VdOpenMode::kForRead), Vd_eWasErased);
  auto post = Open<VdDb3dSolid>(remade);
  EXPECT_EQ((*post)->baseRadius(), 50.0);
  // Without its container nothing is made.
  VdDbObjectId block;
  CADAlignmentControl elsewhere = container;
  // Just the part code differs from the real container, so the lookup has to take it into account.
  elsewhere.PartCode = 4099;
  EXPECT_EQ(GetMaintainedSignContainerBlock(&elsewhere, junction_, kSignView3D, &block), -1);
  EXPECT_TRUE(block.isNull());
}

TEST_F(SignsTest, AfterASaveAndReopenInEitherFormTheNextPassChangesNothing) {
  ground_ = [](const sPoint &) { return 25000.0; };
  const CADAlignmentControl mounted = Container(6, kSignView3D, 350000.0, 120000.0, 2.2);
  const CADAlignmentControl laidOut = Container(6, 20, 350000.0, 120000.0, 2.2);
  // Both containers come first, followed by what they hold: the post and the roundabout in the
  // upright one, the GiveWay in the plan one. The arrow and the polyline belong to neither.
  controls_ = {mounted, laidOut, Post(mounted, 0, {0, 0, 0}, 3000.0, 40.0),
               Plate(mounted, u"Roundabout", 1, {0, -45, 0}, 0.2, 0.0, 750.0, 2000.0),
               Plate(laidOut, u"GiveWay", 2, {1500, 300, 0}, 0.6, 1200.0, 1000.0, 0.0),
               Arrow(u"TurnArrowAhead", 349000.0, 119000.0, 2.0, 1500.0, 5000.0)};
  CADAlignmentControl line = Control(CADCONTROL_Polyline, 2001);
  line.Polyline = Line({{349000.0, 118000.0, 0}, {352000.0, 118500.0, 0}, {353000.0, 121000.0, 0}}, {0.0, -0.3, 0.0});
  std::u16string solution = u"[W=0.15]";
  std::copy(solution.begin(), solution.end(), line.SolutionText);
  controls_.push_back(line);
  ASSERT_EQ(Pass(), 1);
  const std::vector<ControlEntity *> records = Records();
  ASSERT_EQ(records.size(), controls_.size());
  // An object id is a drawing's serial plus a handle. The serial belongs to the open drawing, so
  // the handles are what can be looked up again after a reopen.
  std::vector<uint64_t> handles;
  for (ControlEntity *r : records) {
    VdDbObjectId id;
    ASSERT_EQ(GetCADObjectId(&r->CADObjectID, &id), 1);
    handles.push_back(id.handle);
  }
  const std::u16string dwg = Utf8ToUtf16((folder_ / "signs.vdwg").string()),
                       dxf = Utf8ToUtf16((folder_ / "signs.dxf").string());
  ASSERT_EQ(vdDocDatabase()->saveAs(dwg.c_str()), Vd_eOk);
  // Both files are written before either is opened, so they hold the same state.
  ASSERT_EQ(vdDocDatabase()->dxfOut(dxf.c_str()), Vd_eOk);

  // The independent reader: the file audits clean and holds the containers, the post and the signs.
  const std::filesystem::path script = folder_ / "check.py";
  {
    std::ofstream out(script);
    // The script expects two anonymous inserts for the two containers, one solid for the post,
    // searched for in the blocks since it lies inside one, and one polyline. A failed assert ends
    // Python with a nonzero status.
    out << "import sys, ezdxf\n"
           "doc = ezdxf.readfile(sys.argv[1])\n"
           "auditor = doc.audit()\n"
           "assert not auditor.has_errors, [str(e.message) for e in auditor.errors]\n"
           "msp = doc.modelspace()\n"
           "inserts = msp.query('INSERT')\n"
           "anonymous = [i for i in inserts if i.dxf.name.startswith('*U')]\n"
           "assert len(anonymous) == 2, len(anonymous)\n"
           "solids = [e for b in doc.blocks for e in b if e.dxftype() == '3DSOLID']\n"
           "assert len(solids) == 1, len(solids)\n"
           "assert 'Roundabout-3D' in doc.blocks and 'GiveWay-2D' in doc.blocks\n"
           "assert len(msp.query('LWPOLYLINE')) == 1\n"
           "print('ok')\n";
  }
  const std::string command = "/usr/bin/python3 " + script.string() + " " + (folder_ / "signs.dxf").string();
  // A nonzero status is reported without ending the test, so the reopening below still runs.
  EXPECT_EQ(std::system(command.c_str()), 0);

  for (const std::u16string &file : {dwg, dxf}) {
    SCOPED_TRACE(Utf16ToUtf8(file));
    ASSERT_EQ(vdDocOpen(file.c_str()), Vd_eOk);
    // Opening a file changes the current drawing, so the settings must follow it before the pass
    // runs.
    settings_->DwgDatabase = vdDocDatabase();
    const uint64_t serial = vdDocDatabase()->serial();
    // The engine's own filing keeps each record's object by its handle; here the records are moved over.
    size_t i = 0;
    // Relies on Records() giving the same order as when the handles were collected.
    for (ControlEntity *r : Records()) SetCADObjectIdfromObjectId(&r->CADObjectID, VdDbObjectId{serial, handles[i++]});
    // ownerId_ still carries the first drawing's serial, so just its handle is used here.
    SetCADObjectIdfromObjectId(&junction_->HostData.HostEntityID, VdDbObjectId{serial, ownerId_.handle});
    {
      auto space = Open<VdDbBlockTableRecord>(vdDocDatabase()->modelSpaceId());
      for (const VdDbObjectId &id : (*space)->entities()) {
        VdDbObject *o = nullptr;
        ASSERT_EQ(vdbOpenObject(o, id, VdOpenMode::kForWrite), Vd_eOk);
        o->addReactor(&writes_);
        o->close();
      }
    }
    // The signs and the post lie inside container blocks, so walking model space misses them and
    // they are reached through their records. Objects met in both loops do no harm, as the
    // expected count is zero.
    for (ControlEntity *r : Records()) {
      VdDbObjectId id;
      ASSERT_EQ(GetCADObjectId(&r->CADObjectID, &id), 1);
      VdDbObject *o = nullptr;
      ASSERT_EQ(vdbOpenObject(o, id, VdOpenMode::kForWrite), Vd_eOk);
      o->addReactor(&writes_);
      o->close();
    }
    writes_.writes.clear();
    // A newly made object has no reactor and would not be counted as a write, so the number of
    // entities is compared too.
    const size_t before = ModelSpaceCount();
    ASSERT_EQ(Pass(), 1);
    EXPECT_EQ(writes_.Total(), 0);
    EXPECT_EQ(ModelSpaceCount(), before);
    EXPECT_EQ(Records().size(), controls_.size());
    i = 0;
    for (ControlEntity *r : Records()) {
      VdDbObjectId id;
      GetCADObjectId(&r->CADObjectID, &id);
      // The same handle shows that the object was kept and not replaced by an equal one.
      EXPECT_EQ(id.handle, handles[i++]);
    }
  }
}
