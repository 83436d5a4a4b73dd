// The grip-edit driver of the host stand-in: the order of what it asks of the entity and its grips,
// and that the entity itself changes only on the final move (never on an abort).
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbGripData.h"
#include "platform/vendrak/VdEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// One log serves the original, its copy and the grip callbacks. The callbacks capture nothing, so
// they can reach it only as a global.
static std::vector<std::string> gLog;

// Two grips at its two points; every call is logged with whether it came to the copy or the original.
class VdGripTestEntity : public VdDbEntity {
  VD_DECLARE_MEMBERS(VdGripTestEntity);

 public:
  VdGePoint3d points[2] = {{0, 0, 0}, {10, 0, 0}};
  bool isCopy = false;
  // Mutable because the grip query that stores these two values is const.
  mutable double unitSize = 0.0;
  mutable int32_t gripSize = 0;

  VdRxObject *clone() const override {
    gLog.push_back("clone");
    auto *copy = new VdGripTestEntity();
    copy->points[0] = points[0];
    copy->points[1] = points[1];
    // The mark is set on the copy alone, and it is what tells the two apart in the log, since both
    // run the same code.
    copy->isCopy = true;
    return copy;
  }
  VdStatus subGetGripPoints(std::vector<VdDbGripData *> *grips, double viewUnitSize, int32_t size,
                            const VdGeVector3d &, int32_t) const override {
    gLog.push_back("get grips");
    unitSize = viewUnitSize;
    gripSize = size;
    for (int i = 0; i < 2; ++i) {
      auto *g = new VdDbGripData();
      g->setGripPoint(points[i]);
      // The index travels in the pointer itself and does not point at anything. Index 0 becomes a
      // null pointer, which the tool tip reads as the first grip, and the move turns it back into
      // an array index.
      g->setAppData(reinterpret_cast<void *>(intptr_t(i)));
      g->setToolTipFunc([](VdDbGripData *grip) { return grip->appData() ? u"second" : u"first"; });
      g->setGripOpStatFunc([](VdDbGripData *, const VdDbObjectId &, int32_t status) {
        gLog.push_back("grip status " + std::to_string(status));
      });
      grips->push_back(g);
    }
    return Vd_eOk;
  }
  VdStatus subGetGripPoints(std::vector<VdGePoint3d> *out) const override {
    gLog.push_back("get grip points");
    out->assign(points, points + 2);
    return Vd_eOk;
  }
  VdStatus subMoveGripPointsAt(const std::vector<VdDbGripData *> &grips, const VdGeVector3d &offset,
                               int32_t) override {
    gLog.push_back(isCopy ? "move copy" : "move entity");
    // The new place is counted from the grip's own point, not from the current one, so moves do
    // not add up. With the grip at 10, offsets of 1 and then 2 on the same copy give 11 and 12,
    // not 13.
    for (VdDbGripData *g : grips) points[intptr_t(g->appData())] = g->gripPoint() + offset;
    return Vd_eOk;
  }
  VdStatus subMoveGripPointsAt(const std::vector<int32_t> &indices, const VdGeVector3d &offset) override {
    gLog.push_back(isCopy ? "move copy by index" : "move entity by index");
    // This form has no grip to count from and adds to the current point, so repeated moves would
    // add up.
    for (int32_t i : indices) points[i] = points[i] + offset;
    return Vd_eOk;
  }
  bool subWorldDraw(VdGiWorldDraw *wd) override {
    gLog.push_back(wd->isDragging() ? "draw dragging" : "draw");
    wd->geometry().polyline(2, points);
    return true;
  }
  void subGripStatus(int32_t status) override { gLog.push_back("entity grip status " + std::to_string(status)); }
  VdStatus subGetOsnapPoints(int32_t mode, const VdGePoint3d &, std::vector<VdGePoint3d> *out) const override {
    // Other modes succeed and leave the list as it was, so the caller must pass an empty one to
    // see that there are no points.
    if (mode == 1) out->assign(points, points + 2);  // end points
    return Vd_eOk;
  }
};
VD_DEFINE_MEMBERS(VdGripTestEntity, VdDbEntity, u"VDGRIPTESTENTITY")

namespace {

class GripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vdResetHostVariables();
    gLog.clear();
    VdDbBlockTableRecord *space = nullptr;
    ASSERT_EQ(vdbOpenObject(space, db.modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
    auto *entity = new VdGripTestEntity();
    ASSERT_EQ(space->appendVdDbEntity(id, entity), Vd_eOk);
    entity->close();
    space->close();
    // Cleared a second time so that whatever the setup itself caused is not in a test's expected
    // order.
    gLog.clear();
  }
  VdGePoint3d SecondPoint() {
    VdGripTestEntity *e = nullptr;
    // A fatal gtest assertion cannot be used in a function that returns a value, hence the
    // non-fatal check here.
    EXPECT_EQ(vdbOpenObject(e, id, VdOpenMode::kForRead), Vd_eOk);
    const VdGePoint3d p = e->points[1];
    e->close();
    return p;
  }
  VdDbDatabase db;
  VdDbObjectId id;
};

TEST_F(GripTest, DragsACopyAndMovesTheEntityOnlyAtTheEnd) {
  VdGripEdit edit;
  // Grips count from zero, so this is the point at (10, 0, 0).
  edit.grip = 1;
  edit.samples = {{1, 0, 0}, {2, 0, 0}};
  edit.offset = VdGeVector3d(3, 4, 0);
  VdGripEditRecord record;
  ASSERT_EQ(vdGripEdit(id, edit, &record), Vd_eOk);
  // One copy serves the whole drag: each of the two samples moves it and draws it. The grip hears
  // 0 at the start and 1 after the final move, and the entity's own status comes last. The other
  // grip is not told anything.
  const std::vector<std::string> expected = {
      "get grips",   "grip status 0", "clone",         "move copy",         "draw dragging",
      "move copy",   "draw dragging", "move entity",   "grip status 1",     "entity grip status 0"};
  EXPECT_EQ(gLog, expected);
  EXPECT_EQ(record.toolTips, std::vector<std::u16string>{u"second"});
  // The drag draws show the copy where each sample put it; the entity moved once, by the final offset.
  ASSERT_EQ(record.drawn.primitives.size(), 2u);
  EXPECT_EQ(record.drawn.primitives[0].points[1], VdGePoint3d(11, 0, 0));
  EXPECT_EQ(record.drawn.primitives[1].points[1], VdGePoint3d(12, 0, 0));
  // The end is 10 + 3 = 13 from the final offset; the samples 1 and 2 leave no trace in the
  // entity.
  EXPECT_EQ(SecondPoint(), VdGePoint3d(13, 4, 0));
  VdGripTestEntity *e = nullptr;
  ASSERT_EQ(vdbOpenObject(e, id, VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(e->unitSize, 100.0 / 800.0) << "VIEWSIZE over the screen height";
  EXPECT_EQ(e->gripSize, 5);
  e->close();
}

TEST_F(GripTest, AbortLeavesTheEntityAndIndexFormMovesByIndex) {
  VdGripEdit edit;
  edit.grip = 1;
  edit.samples = {{1, 0, 0}};
  edit.offset = VdGeVector3d(3, 4, 0);
  edit.abort = true;
  ASSERT_EQ(vdGripEdit(id, edit, nullptr), Vd_eOk);
  // The entity gets its closing status on an abort too, while the grip hears 2 in place of 1.
  EXPECT_EQ(gLog.back(), "entity grip status 0");
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "move entity"), 0);
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "grip status 2"), 1);
  EXPECT_EQ(SecondPoint(), VdGePoint3d(10, 0, 0));

  gLog.clear();
  edit.abort = false;
  edit.indexForm = true;
  // Without samples a copy is still made, but it is neither moved nor drawn. No grip objects exist
  // in this form, so no grip status appears in the log.
  edit.samples.clear();
  ASSERT_EQ(vdGripEdit(id, edit, nullptr), Vd_eOk);
  EXPECT_EQ(gLog, (std::vector<std::string>{"get grip points", "clone", "move entity by index", "entity grip status 0"}));
  // The entity starts from 10 again because the aborted edit before left it alone.
  EXPECT_EQ(SecondPoint(), VdGePoint3d(13, 4, 0));

  edit.grip = 2;
  EXPECT_EQ(vdGripEdit(id, edit, nullptr), Vd_eInvalidInput) << "no third grip";
}

TEST_F(GripTest, OsnapQueryAsksTheEntity) {
  std::vector<VdGePoint3d> points;
  ASSERT_EQ(vdOsnapPoints(id, 1, VdGePoint3d(1, 1, 0), &points), Vd_eOk);
  EXPECT_EQ(points, (std::vector<VdGePoint3d>{{0, 0, 0}, {10, 0, 0}}));
  // The list still holds the two end points of the query before, and the entity would not empty
  // it.
  points.clear();
  ASSERT_EQ(vdOsnapPoints(id, 3, VdGePoint3d(1, 1, 0), &points), Vd_eOk);
  EXPECT_TRUE(points.empty());
  EXPECT_EQ(vdOsnapPoints(VdDbObjectId::kNull, 1, VdGePoint3d(), &points), Vd_eNullObjectId);
}

}  // namespace
