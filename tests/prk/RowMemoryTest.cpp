// Parking rows in memory: new rows and vertices, deep copies and edit copies, freeing, the bay count.
#include "ParkingFixture.h"

namespace {

// The vertex is stored as given, so a test can pass null or a vertex of no list. Side must be 0 or
// 1, as it indexes the row's own Sides array; the bay then points into that row, which is why a
// clone has to repoint it.
ParkingBayDetails *AddBay(ParkingRowDetails *row, ParkingVertexDetails *vertex, int32_t side, int32_t number) {
  ParkingBayDetails *bay = CreateParkingBayDetails(row);
  bay->Vertex = vertex;
  bay->Side = &row->Sides[side];
  bay->Number = number;
  return bay;
}

// Numbered bays come first and the rest get number 0: AddBays(row, 3, 2) gives 1, 2, 3, 0, 0. Bays
// with number 0 are left out of the bay count.
void AddBays(ParkingRowDetails *row, int32_t numbered, int32_t unnumbered = 0) {
  for (int32_t i = 0; i < numbered + unnumbered; ++i) AddBay(row, nullptr, 0, i < numbered ? i + 1 : 0);
}

// Every part of the row, and every vertex of its polygons, is owned by it and listed in its own lists.
void ExpectOwnParts(const ParkingRowDetails *row) {
  // RecordHeader works on a record of any type, so one walk serves all four lists. A part copied
  // along with its source's header would fail here, as it would still name the source row or the
  // source's list.
  for (const LinkedList *list : {&row->Vertices, &row->Bays, &row->SpecialBays, &row->Polygons})
    for (void *p = list->Head; p; p = RecordHeader(p)->Next) {
      EXPECT_EQ(RecordHeader(p)->Owner, row);
      EXPECT_EQ(RecordHeader(p)->OwnerList, list);
    }
  // Polygon vertices name their polygon, not the row, as owner, so they need a walk one level
  // deeper.
  for (auto *p = static_cast<const ParkingPolygonDetails *>(row->Polygons.Head); p; p = NextRecord(p))
    for (auto *v = static_cast<const ParkingPolygonVertex *>(p->Vertices.Head); v; v = NextRecord(v))
      EXPECT_EQ(RecordHeader(v)->Owner, p);
}

}  // namespace

TEST_F(ParkingTest, ANewRowHasNoFootpathAndBothSidesAtRightAngles) {
  ParkingLayoutStandard *s = PoolStandard();
  // Taken after the standard is set up, so that the difference checked below comes from the row
  // alone.
  const int32_t before = drawing_->UsedCounter;
  ParkingRowDetails *row = NewRow(s);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(drawing_->UsedCounter, before + 1) << "the row holds a reference on its drawing";
  EXPECT_EQ(row->Header.Owner, drawing_);
  EXPECT_EQ(row->HostData.Settings, drawing_);
  EXPECT_EQ(row->HostData.ID, 1);
  EXPECT_EQ(row->Header.OwnerList, &drawing_->EntityList);
  EXPECT_EQ(row->Standard, s);
  EXPECT_EQ(row->ParkingStandardID, s->ID);
  // No footpath shows as a negative width, not as zero, so a plain non-zero test would take it for
  // one.
  EXPECT_EQ(row->FootPathWidth, -2000000);
  EXPECT_EQ(row->StartCurbAnglesLocked, 1);
  EXPECT_EQ(row->EndCurbAnglesLocked, 1);
  for (int32_t i = 0; i < 2; ++i) {
    const ParkingRowSideDetails &side = row->Sides[i];
    EXPECT_EQ(side.SideNumber, i);
    EXPECT_EQ(side.Enabled, 1);
    // Angles are in thousandths of a degree: 90000 is 90 degrees.
    EXPECT_EQ(side.StartCurbAngle, 90000);
    EXPECT_EQ(side.EndCurbAngle, 90000);
    EXPECT_EQ(side.BayType, s->DefaultBayType);
    EXPECT_EQ(side.BayTypeID, s->DefaultBayType->ID);
    EXPECT_EQ(side.AngleID, s->DefaultAngle->ID);
  }
  EXPECT_EQ(s->RowUseCount, 1);

  ParkingVertexDetails *v = CreateParkingVertexDetails(row);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->IslandDataFlags, 0x53u);
  // Island lengths are in millionths of a metre, so 2000000 is 2 m and 25000 is 25 mm.
  EXPECT_EQ(v->IslandDataCurbMinWidth, 2000000);
  EXPECT_EQ(v->IslandDataInternalMinWidth, 500000);
  EXPECT_EQ(v->IslandDataRadius, 600000);
  EXPECT_EQ(v->IslandDataInnerRadius, 25000);
  EXPECT_EQ(v->IslandDataCurbGap, 100000);
  EXPECT_EQ(v->IslandDataHatchGap, 500000);
  EXPECT_EQ(v->IslandDataHatchAngle, 45000);
  EXPECT_EQ(v->IslandDataCrossHatchAngle, -45000);
  EXPECT_EQ(v->IslandDataAttribs.AttribTypeID, 19);
  EXPECT_EQ(v->Tangential, 0);

  // Null owners and occupied addresses are refused without harm.
  EXPECT_EQ(CreateParkingVertexDetails(nullptr), nullptr);
  EXPECT_EQ(CreateParkingBayDetails(nullptr), nullptr);
  EXPECT_EQ(CreateParkingSpecialBayDetails(nullptr), nullptr);
  EXPECT_EQ(CreateParkingPolygonDetails(nullptr), nullptr);
  EXPECT_EQ(CreateParkingPolygonVertex(nullptr), nullptr);
  // The return value is 1 even when nothing is created, so a caller has to look at the row pointer
  // to learn whether it got a row.
  EXPECT_EQ(CreateParkingRow(0, drawing_->DwgDatabase, nullptr), 1);
  ParkingRowDetails *held = row;
  EXPECT_EQ(CreateParkingRow(0, drawing_->DwgDatabase, &held), 1);
  EXPECT_EQ(held, row);
  // The refused calls took no further reference on the drawing.
  EXPECT_EQ(drawing_->UsedCounter, before + 1);

  // The drop takes the pointer's address so that it can clear it. Other copies of the pointer are
  // not cleared: held still has the old address and must not be used from here on.
  DropParkingRow(&row);
  EXPECT_EQ(row, nullptr);
  EXPECT_EQ(drawing_->UsedCounter, before) << "the reference is given back";
  EXPECT_EQ(drawing_->EntityList.Head, nullptr);
  EXPECT_EQ(DropParkingRow(nullptr), 1);
}

TEST_F(ParkingTest, ACloneOfAnEmptyRowKeepsItsStandardAndSides) {
  ParkingLayoutStandard *s = PoolStandard();
  ParkingRowDetails *source = NewRow(s);
  source->Sides[1].Enabled = 0;
  // Neither this nor the disabled side is what a new row starts with, so finding them in the
  // target shows they came from the source.
  source->Sides[1].StartBayNumber = -7;
  ParkingRowDetails *target = nullptr;
  ASSERT_EQ(CreateParkingRow(0, drawing_->DwgDatabase, &target), 1);
  // The third argument asks for an edit copy, the fourth for a new number; only the second of
  // these is wanted here.
  ASSERT_EQ(CloneParkingRow(target, source, 0, 1), 1);
  EXPECT_EQ(target->Standard, s);
  EXPECT_EQ(target->Sides[1].Enabled, 0);
  EXPECT_EQ(target->Sides[1].StartBayNumber, -7);
  // Bay types belong to the standard, so both rows point at the same one and it is not copied.
  EXPECT_EQ(target->Sides[0].BayType, s->DefaultBayType);
  for (const LinkedList *list : {&target->Vertices, &target->Bays, &target->SpecialBays, &target->Polygons})
    EXPECT_EQ(list->Head, nullptr);
  EXPECT_EQ(target->Header.OwnerList, &drawing_->EntityList) << "still in its own drawing";
  EXPECT_NE(target->HostData.ID, source->HostData.ID) << "renumbered";
  EXPECT_EQ(ParkingHostFakes::Get().status.back(), u"Bays in row 0, bays in drawing 0");
  EXPECT_EQ(ParkingHostFakes::Get().reportUpdates.back(), drawing_);
  EXPECT_EQ(CloneParkingRow(nullptr, source, 0, 0), 1);
  EXPECT_EQ(CloneParkingRow(target, nullptr, 0, 0), 1);
}

// The three bays cover the cases for a bay's vertex: one in the source's list, one in no list, and
// none at all.
TEST_F(ParkingTest, ACloneRepointsBaysAtItsOwnVerticesAndSides) {
  ParkingLayoutStandard *s = PoolStandard();
  ParkingRowDetails *source = NewRow(s);
  ParkingVertexDetails *v[3];
  for (int i = 0; i < 3; ++i) {
    v[i] = CreateParkingVertexDetails(source);
    v[i]->Point = sPoint{1e6 + i, -2e6, 0};
    v[i]->Number = i + 1;
  }
  ParkingVertexDetails stranger{};  // a vertex of no list of the row
  ParkingBayDetails *onSecond = AddBay(source, v[1], 1, 1);
  AddBay(source, &stranger, 0, 2);
  AddBay(source, nullptr, 0, 0);
  // Only the pointer is changed here, not BayTypeID, yet the target's bay is expected to carry
  // this type's ID as well.
  onSecond->BayType = static_cast<ParkingLayoutStandardBayType *>(s->BayTypes.Tail);
  ParkingPolygonDetails *polygon = CreateParkingPolygonDetails(source);
  CopyTosChar(SCHAR_TAG, &polygon->PolygonAttribs.LayerName, u"ISLANDS");
  CopyTosChar(SCHAR_TAG, &v[0]->IslandDataAttribs.LayerName, u"KERB");
  for (int i = 0; i < 4; ++i) CreateParkingPolygonVertex(polygon)->Point = sPoint{double(i), 0, 0};
  ParkingSpecialBayDetails *range = CreateParkingSpecialBayDetails(source);
  range->BayCount = 4;

  // The target already holds parts of its own, which the clone must free, not leak or share.
  ParkingRowDetails *target = NewRow(s);
  CreateParkingVertexDetails(target);
  AddBay(target, nullptr, 0, 9);
  CreateParkingPolygonVertex(CreateParkingPolygonDetails(target));
  CreateParkingSpecialBayDetails(target);
  CopyTosChar(SCHAR_TAG, &target->HostData.Title, u"old title");
  CopyTosChar(SCHAR_TAG, &source->HostData.Title, u"Row A");

  ASSERT_EQ(CloneParkingRow(target, source, 0, 0), 1);
  // Counted after the clone, to show that the parts were copied and not moved out of the source.
  const int32_t sourceCounts[] = {CountLListElements(&source->Vertices), CountLListElements(&source->Bays),
                                  CountLListElements(&source->SpecialBays), CountLListElements(&source->Polygons)};
  EXPECT_EQ(sourceCounts[0], 3);
  EXPECT_EQ(sourceCounts[1], 3);
  EXPECT_EQ(sourceCounts[2], 1);
  EXPECT_EQ(sourceCounts[3], 1);
  ExpectOwnParts(source);
  ExpectOwnParts(target);
  EXPECT_EQ(CountLListElements(&target->Vertices), 3);
  EXPECT_EQ(CountLListElements(&target->Bays), 3);
  EXPECT_EQ(Str(target->HostData.Title), u"Row A");
  // Each row must have its own string. A shared one would be gone for the target once the source
  // is dropped at the end of this test.
  EXPECT_NE(target->HostData.Title, source->HostData.Title);

  auto *tv = static_cast<ParkingVertexDetails *>(target->Vertices.Head);
  ParkingVertexDetails *second = NextRecord(tv);
  ParkingVertexDetails *last = static_cast<ParkingVertexDetails *>(target->Vertices.Tail);
  EXPECT_EQ(tv->Point.x, 1e6);
  EXPECT_EQ(Str(tv->IslandDataAttribs.LayerName), u"KERB");
  EXPECT_NE(tv->IslandDataAttribs.LayerName, v[0]->IslandDataAttribs.LayerName);
  auto *b = static_cast<ParkingBayDetails *>(target->Bays.Head);
  // Vertices are matched by their place in the list: the source bay stood on the second vertex, so
  // the copy stands on the target's second.
  EXPECT_EQ(b->Vertex, second);
  EXPECT_EQ(b->Side, &target->Sides[1]);
  EXPECT_EQ(b->BayType, s->BayTypes.Tail);
  EXPECT_EQ(b->BayTypeID, static_cast<ParkingLayoutStandardBayType *>(s->BayTypes.Tail)->ID);
  b = NextRecord(b);
  EXPECT_EQ(b->Vertex, last) << "a vertex not in the source list: the target's last vertex";
  EXPECT_EQ(b->Side, &target->Sides[0]);
  auto *tp = static_cast<ParkingPolygonDetails *>(target->Polygons.Head);
  EXPECT_EQ(CountLListElements(&tp->Vertices), 4);
  EXPECT_EQ(static_cast<ParkingPolygonVertex *>(tp->Vertices.Tail)->Point.x, 3.0);
  EXPECT_EQ(Str(tp->PolygonAttribs.LayerName), u"ISLANDS");
  EXPECT_EQ(static_cast<ParkingSpecialBayDetails *>(target->SpecialBays.Head)->BayCount, 4);
  // Two numbered bays in each row make 4; the two bays numbered 0 do not count. Had the target
  // kept its old bay 9, this would read 3 and 5.
  EXPECT_EQ(ParkingHostFakes::Get().status.back(), u"Bays in row 2, bays in drawing 4");

  // Freeing the source leaves the copy whole.
  DropParkingRow(&source);
  EXPECT_EQ(Str(tp->PolygonAttribs.LayerName), u"ISLANDS");
  EXPECT_EQ(Str(target->HostData.Title), u"Row A");
}

// The link runs both ways: a copy names its source in CopySource, and the source names its latest
// copy in CurrentEditCopy. Dropping either row must clear the pointer held by the other, or it
// would point at freed memory.
TEST_F(ParkingTest, EditCopiesSupersedeEachOtherAndForgetTheirSourceWhenDropped) {
  ParkingLayoutStandard *s = PoolStandard();
  ParkingRowDetails *source = NewRow(s);
  ParkingRowDetails *first = nullptr, *second = nullptr;
  CreateParkingRow(0, drawing_->DwgDatabase, &first);
  CreateParkingRow(0, drawing_->DwgDatabase, &second);
  const size_t statusLines = ParkingHostFakes::Get().status.size();
  ASSERT_EQ(CloneParkingRow(first, source, 1, 0), 1);
  ASSERT_EQ(CloneParkingRow(second, source, 1, 0), 1);
  EXPECT_EQ(ParkingHostFakes::Get().status.size(), statusLines) << "an edit copy shows no bay count";
  EXPECT_EQ(first->Superseded, 1);
  EXPECT_EQ(second->Superseded, 0);
  EXPECT_EQ(source->CurrentEditCopy, second);
  EXPECT_EQ(first->CopySource, source);
  EXPECT_EQ(second->CopySource, source);
  EXPECT_EQ(second->HostData.ID, source->HostData.ID) << "not renumbered";
  EXPECT_EQ(second->HostData.EditedInDrag, 1);
  EXPECT_EQ(second->HostData.Preview, 1);
  // The source and both copies each count as a user. The copies were created without a standard
  // and gained it by cloning.
  EXPECT_EQ(s->RowUseCount, 3);

  // The first copy still names the source, so the drop has to compare before it clears
  // CurrentEditCopy; clearing it regardless would lose the second copy.
  DropParkingRow(&first);
  EXPECT_EQ(source->CurrentEditCopy, second) << "the dropped copy was not the one named";
  DropParkingRow(&second);
  EXPECT_EQ(source->CurrentEditCopy, nullptr);

  // A source dropped before its edit copy: the copy forgets it.
  ParkingRowDetails *copy = nullptr;
  CreateParkingRow(0, drawing_->DwgDatabase, &copy);
  CloneParkingRow(copy, source, 1, 0);
  DropParkingRow(&source);
  EXPECT_EQ(copy->CopySource, nullptr);
  // A plain clone of the copy is neither an edit copy nor a source.
  ParkingRowDetails *plain = nullptr;
  CreateParkingRow(0, drawing_->DwgDatabase, &plain);
  CloneParkingRow(plain, copy, 0, 0);
  EXPECT_EQ(plain->CopySource, nullptr);
  EXPECT_EQ(plain->CurrentEditCopy, nullptr);
}

// The rows hold different numbers of numbered bays, so a row counted by mistake shows in the
// total: 3 + 2 = 5 is right, 9 would mean the erased row got in, 11 the superseded one.
TEST_F(ParkingTest, TheBayCountLeavesOutErasedSupersededAndEditedRows) {
  ParkingLayoutStandard *s = PoolStandard();
  ParkingRowDetails *row = NewRow(s);
  AddBays(row, 3, 2);
  ParkingRowDetails *counted = NewRow(s);
  AddBays(counted, 2, 1);
  ParkingRowDetails *erased = NewRow(s);
  AddBays(erased, 4);
  // Erasure is known to the host, not marked in the row, which stays in the drawing's list with
  // its bays.
  StandInHost::Get().erased.push_back(erased);
  ParkingRowDetails *superseded = NewRow(s);
  AddBays(superseded, 6);
  superseded->Superseded = 1;
  ParkingRowDetails *edited = NewRow(s);
  AddBays(edited, 8);
  // Having an edit copy at all is what leaves this row out; the row named here is no real copy of
  // it.
  edited->CurrentEditCopy = superseded;
  ParkingRowDetails *temporary = nullptr;
  // The first argument makes the row temporary, and its 16 bays stay out of the count.
  CreateParkingRow(1, drawing_->DwgDatabase, &temporary);
  AddBays(temporary, 16);
  // A row of another drawing is not counted either.
  DrawingSettings *other = AllocateDrawingSettings(Key(2), 0);
  AddBays(NewRow(nullptr, other), 32);

  ASSERT_EQ(ShowParkingBayCount(row), 1);
  EXPECT_EQ(ParkingHostFakes::Get().status.back(), u"Bays in row 3, bays in drawing 5");
  // Null gives -1 here, unlike the create, clone and drop calls, which return 1 for it.
  EXPECT_EQ(ShowParkingBayCount(nullptr), -1);
  // The link was set by hand and the other row has no CopySource leading back, so dropping that
  // row would not clear it.
  edited->CurrentEditCopy = nullptr;
}
