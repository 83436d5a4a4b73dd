// Undo and redo of drawing-model drawings, and the zoom history of views.
#include "FakeExternalKind.h"
#include "DrawingModelFixture.h"
#include "dwg/DWG_UNDO.h"

#include <vector>

namespace {

class UndoTest : public DrawingModelTest {
 protected:
  // Collects the record pointers in list order, so tests can compare identity and position as well
  // as count. The pointers are not owned and hold only until the next undo or redo.
  static std::vector<DwgEntity *> Records(const LinkedList &list) {
    std::vector<DwgEntity *> records;
    for (auto *r = static_cast<DwgEntity *>(list.Head); r; r = NextRecord(r)) records.push_back(r);
    return records;
  }
  // The end point's x serves as the line's mark, by which tests tell an old state from a new one.
  static DwgEntityLine *Line(DwgEntity *parent, double x) {
    DwgEntityLine *line = NewDwgLine(parent);
    line->EndPt = {x, 0, 0};
    return line;
  }
};

TEST_F(UndoTest, AModifiedRecordIsSavedOncePerCommand) {
  DwgEntityDrawing *d = Drawing();
  DwgEntityLine *line = Line(Model(d), 1);
  d->UndoCommandNumber = 5;
  d->UndoCommandID = 77;
  EXPECT_EQ(SaveEntityForUndo(&line->Entity, DWGUNDO_Modified), 1);
  // The second save in the same command succeeds without adding a record, so undo goes back to the
  // state before the command's first change.
  EXPECT_EQ(SaveEntityForUndo(&line->Entity, DWGUNDO_Modified), 1);
  ASSERT_EQ(Records(d->UndoList).size(), 1u);
  DwgEntity *saved = Records(d->UndoList)[0];
  // The tag holds the command number above two bits for the kind of change: 5 * 4 + 2 = 22. The
  // command's ID travels separately, in UsedFlag.
  EXPECT_EQ(saved->UndoTag, (5 << 2) | 2);
  EXPECT_EQ(saved->UsedFlag, 77);
  EXPECT_EQ(saved->UndoTarget, &line->Entity);
  EXPECT_EQ(RecordHeader(saved)->StructID, STRUCTID_DwgEntityLine);
  EXPECT_EQ(d->Changed, 1);
  EXPECT_EQ(GetLastUndoCommandID(d, 0), 77);
  // The second argument selects the redo list, which is empty here and gives 0.
  EXPECT_EQ(GetLastUndoCommandID(d, 1), 0);

  d->UndoCommandNumber = 6;
  SaveEntityForUndo(&line->Entity, DWGUNDO_Modified);
  EXPECT_EQ(Records(d->UndoList).size(), 2u);

  // The tag keeps 14 bits of the command number: 0x4005 and 5 are one command.
  d->UndoCommandNumber = 0x4006;
  // 0x4006 cut to 14 bits is 6, the number of the save before, so this one counts as a repeat and
  // adds nothing.
  SaveEntityForUndo(&line->Entity, DWGUNDO_Modified);
  EXPECT_EQ(Records(d->UndoList).size(), 2u);
  EXPECT_EQ(SaveEntityForUndo(nullptr, DWGUNDO_Added), -1);
  EXPECT_EQ(UndoLastCommand(nullptr), 0);
}

TEST_F(UndoTest, AnAddedLineLeavesOnUndoAndComesBackAtTheEndOnRedo) {
  DwgEntityDrawing *d = Drawing();
  DwgEntity *model = Model(d);
  DwgEntityLine *first = Line(model, 1);
  DwgEntityLine *added = Line(model, 2);
  Line(model, 3);
  d->UndoCommandID = 9;
  SaveEntityForUndo(&added->Entity, DWGUNDO_Added);
  // An addition has no earlier state to keep, so the undo list gets a plain marker that points at
  // the line instead of a copy of it.
  ASSERT_EQ(RecordHeader(d->UndoList.Tail)->StructID, STRUCTID_DwgObject);

  EXPECT_EQ(UndoLastCommand(d), 1);
  EXPECT_EQ(Records(WorldViewPtr(d)->Entities).size(), 2u);
  EXPECT_TRUE(Records(d->UndoList).empty());
  // Undo moves the line itself to the redo list, not a copy, so pointers to it stay valid. Its tag
  // now says deleted, and the command ID comes along.
  ASSERT_EQ(Records(d->RedoList), std::vector<DwgEntity *>{&added->Entity});
  EXPECT_EQ(added->Entity.UndoTag & 3, 3);
  EXPECT_EQ(GetLastUndoCommandID(d, 1), 9);

  EXPECT_EQ(RedoLastUndo(d), 1);
  std::vector<DwgEntity *> entities = Records(WorldViewPtr(d)->Entities);
  ASSERT_EQ(entities.size(), 3u);
  EXPECT_EQ(entities.front(), &first->Entity);
  // The line stood between the other two and returns behind them, so the order is now 1, 3, 2.
  EXPECT_EQ(entities.back(), &added->Entity);
  // A live entity carries no tag. Redo clears it and puts a fresh marker in the undo list, so the
  // command can be undone again.
  EXPECT_EQ(added->Entity.UndoTag, 0);
  ASSERT_EQ(Records(d->UndoList).size(), 1u);
  DwgEntity *marker = Records(d->UndoList)[0];
  EXPECT_EQ(RecordHeader(marker)->StructID, STRUCTID_DwgObject);
  EXPECT_EQ(marker->UndoTag & 3, 1);
  EXPECT_EQ(marker->UndoTarget, &added->Entity);
  EXPECT_EQ(RedoLastUndo(d), 0);
}

TEST_F(UndoTest, TableRecordsComeBackWhereOthersStillFindThem) {
  DwgEntityDrawing *d = Drawing();
  DwgLayer *walls = Layer(d, u"WALLS");
  Layer(d, u"DOORS");
  DwgEntityLine *line = Line(Model(d), 1);
  line->Attribs.Layer = walls;

  // Deleted, then undone: back at the end of the table, still referred to.
  SaveEntityForUndo(&walls->Entity, DWGUNDO_Deleted);
  EXPECT_EQ(FindDwgLayer(d, u"WALLS"), nullptr);
  EXPECT_EQ(UndoLastCommand(d), 1);
  EXPECT_EQ(d->Layers.Tail, &walls->Entity);
  EXPECT_EQ(line->Attribs.Layer, walls);

  // Modified, then undone: the same record takes the old values; redo holds the new ones.
  d->UndoCommandNumber = 2;
  const int32_t pen = d->NewLayerColourPen;
  SaveEntityForUndo(&walls->Entity, DWGUNDO_Modified);
  EXPECT_EQ(d->NewLayerColourPen, pen);  // copies for undo use no colour of the new-layer cycle
  walls->RGB = 0x123456;
  CopyTosChar(SCHAR_TAG, &walls->LayerName, u"OUTER WALLS");
  // The values are exchanged inside the existing record, not by linking in the copy, because
  // entities hold pointers to their layer. The address must stay the same through undo and redo.
  EXPECT_EQ(UndoLastCommand(d), 1);
  EXPECT_EQ(FindDwgLayer(d, u"WALLS"), walls);
  EXPECT_NE(walls->RGB, 0x123456u);
  ASSERT_EQ(Records(d->RedoList).size(), 1u);
  auto *newer = reinterpret_cast<DwgLayer *>(Records(d->RedoList)[0]);
  EXPECT_EQ(newer->RGB, 0x123456u);
  EXPECT_EQ(newer->Entity.UndoTarget, &walls->Entity);
  EXPECT_EQ(RedoLastUndo(d), 1);
  EXPECT_EQ(FindDwgLayer(d, u"OUTER WALLS"), walls);
}

TEST_F(UndoTest, AModifiedEntityComesBackAsANewRecordAndBothListsFollowIt) {
  DwgEntityDrawing *d = Drawing();
  DwgEntity *model = Model(d);
  DwgEntityLine *line = Line(model, 1);
  Line(model, 5);
  d->UndoCommandNumber = 1;
  // Command 1 saves the state with x = 1 and command 2 the state with x = 2, while the live line
  // ends at 3. The undos below go back through 2 to 1.
  SaveEntityForUndo(&line->Entity, DWGUNDO_Modified);
  line->EndPt.x = 2;
  d->UndoCommandNumber = 2;
  SaveEntityForUndo(&line->Entity, DWGUNDO_Modified);
  line->EndPt.x = 3;

  EXPECT_EQ(UndoLastCommand(d), 1);
  auto *restored = reinterpret_cast<DwgEntityLine *>(WorldViewPtr(d)->Entities.Tail);
  // Unlike a layer, an entity is replaced: the saved copy enters the view and the changed line
  // goes to the redo list. Each record still aimed at the old line has to be pointed at its
  // replacement.
  ASSERT_NE(restored, line);
  EXPECT_EQ(restored->EndPt.x, 2);
  ASSERT_EQ(Records(d->UndoList).size(), 1u);
  EXPECT_EQ(Records(d->UndoList)[0]->UndoTarget, &restored->Entity);  // retargeted from the old line
  ASSERT_EQ(Records(d->RedoList), std::vector<DwgEntity *>{&line->Entity});
  EXPECT_EQ(line->Entity.UndoTarget, &restored->Entity);

  EXPECT_EQ(UndoLastCommand(d), 1);
  auto *oldest = reinterpret_cast<DwgEntityLine *>(WorldViewPtr(d)->Entities.Tail);
  EXPECT_EQ(oldest->EndPt.x, 1);
  EXPECT_EQ(line->Entity.UndoTarget, &oldest->Entity);  // the redo list followed as well
  // One record went in for each one taken out, so the view still holds this line and the one at 5.
  EXPECT_EQ(Records(WorldViewPtr(d)->Entities).size(), 2u);
  EXPECT_EQ(RedoLastUndo(d), 1);
  EXPECT_EQ(RedoLastUndo(d), 1);
  EXPECT_EQ(reinterpret_cast<DwgEntityLine *>(WorldViewPtr(d)->Entities.Tail)->EndPt.x, 3);
}

TEST_F(UndoTest, AnEntityChangedThenDeletedInOneCommandReplaysBothWays) {
  DwgEntityDrawing *d = Drawing();
  DwgEntityLine *line = Line(Model(d), 1);
  // The command leaves two records, a copy with x = 1 and then the deleted line with x = 2. Undo
  // has to take the newest first: the line must be back in the view before its older state can
  // replace it.
  SaveEntityForUndo(&line->Entity, DWGUNDO_Modified);
  line->EndPt.x = 2;
  SaveEntityForUndo(&line->Entity, DWGUNDO_Deleted);
  EXPECT_TRUE(Records(WorldViewPtr(d)->Entities).empty());
  // The return value counts the records replayed. The second round shows that undo and redo
  // rebuild each other's list completely, in an order that can be replayed again.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(UndoLastCommand(d), 2);
    ASSERT_EQ(Records(WorldViewPtr(d)->Entities).size(), 1u);
    EXPECT_EQ(reinterpret_cast<DwgEntityLine *>(WorldViewPtr(d)->Entities.Head)->EndPt.x, 1);
    EXPECT_EQ(RedoLastUndo(d), 2);
    EXPECT_TRUE(Records(WorldViewPtr(d)->Entities).empty());
  }
}

TEST_F(UndoTest, ExternalEntitiesAreCopiedPlainlyAndTheirKindIsTold) {
  FakeKind::Register();
  DwgEntityDrawing *d = Drawing();
  DwgExternalEntity *path = FakeKind::Make(Model(d), {1, 2, 0});
  SaveEntityForUndo(&path->Entity, DWGUNDO_Modified);
  EXPECT_EQ(FakeKind::log().cloneFlags, std::vector<int32_t>{1234});
  FakeKind::RecordOf(&path->Entity)->Offset.x = 50;
  EXPECT_EQ(UndoLastCommand(d), 1);
  DwgEntity *restored = static_cast<DwgEntity *>(WorldViewPtr(d)->Entities.Tail);
  EXPECT_EQ(FakeKind::RecordOf(restored)->Offset.x, 1);
  ASSERT_EQ(FakeKind::log().notifications.size(), 1u);
  // The kind is told about the record now in the drawing, not the one taken out, together with the
  // kind of change that was undone.
  EXPECT_EQ(FakeKind::log().notifications[0],
            std::make_pair(static_cast<void *>(FakeKind::RecordOf(restored)), int32_t(DWGUNDO_Modified)));

  SaveEntityForUndo(restored, DWGUNDO_Deleted);
  EXPECT_EQ(UndoLastCommand(d), 1);
  EXPECT_EQ(FakeKind::log().notifications.back().second, int32_t(DWGUNDO_Deleted));
}

TEST_F(UndoTest, AKindWithoutCloneIsNotSavedAsModified) {
  FakeKind::Register(false);
  DwgEntityDrawing *d = Drawing();
  DwgExternalEntity *path = FakeKind::Make(Model(d), {1, 2, 0});
  // The save still reports 1 although nothing was stored, so the return value does not prove that
  // the change can be undone.
  EXPECT_EQ(SaveEntityForUndo(&path->Entity, DWGUNDO_Modified), 1);
  EXPECT_TRUE(Records(d->UndoList).empty());
  // With an empty list undo replays nothing and returns 0, and the entity stays where it is.
  EXPECT_EQ(UndoLastCommand(d), 0);
  EXPECT_EQ(WorldViewPtr(d)->Entities.Head, &path->Entity);
}

TEST_F(UndoTest, ZoomHistoryKeepsTheLast23Zooms) {
  DwgEntityDrawing *d = Drawing();
  DwgEntityView *view = WorldViewPtr(d);
  // The centre's x equals the loop number, so each history slot shows which save filled it.
  for (int i = 1; i <= 30; ++i) {
    view->ViewCenter = {double(i), 0, 0};
    view->ViewHeight = 10.0 * i;
    EXPECT_EQ(SaveCurrentZoomSettingsForUndo(view), 1);
  }
  EXPECT_EQ(view->ZoomHistoryCount, 23);
  EXPECT_EQ(view->ZoomHistoryPosition, 23);
  // 30 saves into 23 slots push out the oldest 7, so slot 0 holds save 8 and the last slot, 22,
  // holds save 30.
  EXPECT_EQ(view->ZoomHistory[0].ViewCenterX, 8);
  EXPECT_EQ(view->ZoomHistory[22].ViewCenterX, 30);
  EXPECT_EQ(view->ZoomHistory[22].ViewHeight, 300);
  EXPECT_EQ(Records(d->UndoList).size(), 1u);  // the view is saved once per command

  // A count read from a damaged file is held to the history's room.
  view->ZoomHistoryCount = 1000;
  EXPECT_EQ(SaveCurrentZoomSettingsForUndo(view), 1);
  EXPECT_EQ(view->ZoomHistoryCount, 23);
  EXPECT_EQ(SaveCurrentZoomSettingsForUndo(nullptr), -1);

  // Undo restores the view as it was before the command, in place.
  EXPECT_EQ(UndoLastCommand(d), 1);
  // The view keeps its address, as table records do and lines do not. The count returns to 0
  // because the one saved copy was made before the first zoom entered the history.
  EXPECT_EQ(WorldViewPtr(d), view);
  EXPECT_EQ(view->ZoomHistoryCount, 0);
}

}  // namespace
