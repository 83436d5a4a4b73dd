// Drawing settings: reference counting by key, external references and their parents, the copy from the
// template, the release of everything a record owns, and the copy and comparison of model settings.
#include "DrawingSettingsFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_TableData.h"
#include "db/DB_RECORDS.h"
#include "dwg/DWG_DWGENTS.h"
#include "general/GEN_NUMBERS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using DrawingSettingsTest = DrawingSettingsBlockTest;

// Pins the layout that offset-based access to the block depends on: 53264 + 13376 = 66640 for the
// end of the template, and 64688 - 53264 = 11424 for the default report within it. Adding,
// removing or resizing a member breaks one of these sums.
TEST(DrawingSettingsLayoutTest, TemplateFillsItsBlockRange) {
  EXPECT_EQ(sizeof(DrawingSettings), 13376u);
  EXPECT_EQ(offsetof(GlobalVariables, TemplateDrawingSettings), 53264u);
  EXPECT_EQ(offsetof(GlobalVariables, TemplateDrawingSettings) + offsetof(DrawingSettings, DefaultMainReportSettings),
            64688u);
  EXPECT_EQ(offsetof(GlobalVariables, TemplateDrawingSettings) + sizeof(DrawingSettings), 66640u);
}

// Follows the counter of one record through 1, 2, 1 and its release. Each allocation under the
// same key must be matched by one release.
TEST_F(DrawingSettingsTest, OneRecordPerKeyCountedByReference) {
  DrawingSettings *a = AllocateDrawingSettings(Key(1), 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Header.StructID, STRUCTID_DrawingSettings);
  EXPECT_EQ(a->UsedCounter, 1);
  DrawingSettings *b = AllocateDrawingSettings(Key(1), 0);
  EXPECT_EQ(b, a);
  EXPECT_EQ(a->UsedCounter, 2);
  EXPECT_EQ(FindDrawingSettings(Key(1)), a);
  EXPECT_EQ(a->UsedCounter, 2) << "a lookup takes no reference";
  EXPECT_EQ(a->DwgDatabase, Key(1));
  // A drawing opened in its own right has its own key as parent key, while the parent pointer
  // stays null. An external reference differs in both.
  EXPECT_EQ(a->ParentDwgDatabase, Key(1));
  EXPECT_EQ(a->ParentSettings, nullptr);
  ASSERT_NE(a->VehiclePool, nullptr) << "every drawing gets its in-memory library";
  EXPECT_EQ(a->VehiclePool->Header.StructID, STRUCTID_LibraryFileDetails);

  // The release clears only the pointer it is given. The record lives on, because the reference
  // taken through the first allocation is still held.
  EXPECT_EQ(ReleaseDrawingSettings(&b), 1);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(a->UsedCounter, 1);
  EXPECT_EQ(FindDrawingSettings(Key(1)), a);
  // This was the last reference, so the record is freed and only its key may be used from here on.
  EXPECT_EQ(ReleaseDrawingSettings(&a), 1);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(FindDrawingSettings(Key(1)), nullptr);
  EXPECT_EQ(ListCount(), 0);
}

TEST_F(DrawingSettingsTest, PinnedRecordSurvivesItsLastReference) {
  DrawingSettings *a = AllocateDrawingSettings(Key(1), 0);
  a->Pinned = 1;
  // The release nulls the pointer passed to it, so a second one is handed over and the first stays
  // usable for the checks.
  DrawingSettings *held = a;
  ReleaseDrawingSettings(&held);
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(a->UsedCounter, 0);
  EXPECT_EQ(FindDrawingSettings(Key(1)), a);
  held = a;
  ReleaseDrawingSettings(&held);
  // The counter is not held at zero: it drops to -1, and the pin alone keeps the record. The
  // fixture's teardown therefore clears the pin and sets the counter to 1 before its own release.
  EXPECT_EQ(a->UsedCounter, -1);
  EXPECT_EQ(FindDrawingSettings(Key(1)), a);
}

TEST_F(DrawingSettingsTest, NullKeyIsTheCurrentDrawingAndDetachedRecordsAreNotFound) {
  StandInHost::Get().currentDatabase = Key(7);
  // With a null key the host is asked for the current database, and its answer becomes the
  // record's key.
  DrawingSettings *a = AllocateDrawingSettings(nullptr, 0);
  EXPECT_EQ(a->DwgDatabase, Key(7));
  EXPECT_EQ(FindDrawingSettings(Key(7)), a);

  // A detached record is skipped by lookups but remains in the list, which is why two records are
  // counted at the end although both carry the same key.
  a->Detached = 1;
  EXPECT_EQ(FindDrawingSettings(Key(7)), nullptr);
  DrawingSettings *b = AllocateDrawingSettings(Key(7), 0);
  EXPECT_NE(b, a) << "a drawing opened again at the same address gets a fresh record";
  EXPECT_EQ(b->UsedCounter, 1);
  EXPECT_EQ(ListCount(), 2);
}

TEST_F(DrawingSettingsTest, ReleaseIgnoresNullAndRecordsBeingFreed) {
  // Both forms of nothing are accepted and report success: no pointer variable at all, and a
  // variable that holds null.
  EXPECT_EQ(ReleaseDrawingSettings(nullptr), 1);
  DrawingSettings *none = nullptr;
  EXPECT_EQ(ReleaseDrawingSettings(&none), 1);
  DrawingSettings *a = AllocateDrawingSettings(Key(1), 0);
  // Marks the record as already being freed. A release must then change neither the counter nor
  // the caller's pointer, though it still returns 1.
  a->Released = 1;
  DrawingSettings *held = a;
  EXPECT_EQ(ReleaseDrawingSettings(&held), 1);
  EXPECT_EQ(held, a) << "the caller's pointer is left alone";
  EXPECT_EQ(a->UsedCounter, 1);
  // The flag must be cleared again. The fixture's teardown releases the head of the list until the
  // list is empty, and with the flag set the release would do nothing and the loop would not end.
  a->Released = 0;
}

// Children that are loaded before their parent take the current drawing's settings for the time
// being. They remember the parent's key, and the later allocation under that key finds them by it
// and moves them over, references included.
TEST_F(DrawingSettingsTest, ChildBeforeParentBorrowsTheCurrentDrawingThenMovesToItsParent) {
  DrawingSettings *current = AllocateDrawingSettings(Key(9), 0);
  StandInHost::Get().currentSettings = current;
  StandInHost::Get().currentDatabase = Key(1);  // the parent drawing, which has no record yet

  // The second argument marks the record as an external reference. The parent key then comes from
  // the host's current database and not from the record's own key.
  DrawingSettings *childA = AllocateDrawingSettings(Key(2), 1);
  DrawingSettings *childB = AllocateDrawingSettings(Key(3), 1);
  EXPECT_EQ(childA->ParentDwgDatabase, Key(1));
  EXPECT_EQ(childA->ParentSettings, current);
  EXPECT_EQ(childB->ParentSettings, current);
  // One reference is the caller's own and two belong to the children.
  EXPECT_EQ(current->UsedCounter, 3) << "each child holds a reference on what it borrowed";
  EXPECT_EQ(StandInHost::Get().xrefCalls, (std::vector<DrawingSettings *>{childA, childB}));

  // This allocation must do three things: create the record, point both waiting children at it,
  // and take the count of the borrowed settings from 3 back to 1.
  DrawingSettings *parent = AllocateDrawingSettings(Key(1), 0);
  EXPECT_EQ(current->UsedCounter, 1) << "the borrowed references are given back";
  EXPECT_EQ(childA->ParentSettings, parent);
  EXPECT_EQ(childB->ParentSettings, parent);
  EXPECT_EQ(parent->UsedCounter, 3) << "one reference per child and the caller's";
  EXPECT_EQ(StandInHost::Get().xrefCalls.size(), 2u) << "a drawing in its own right is no external reference";

  // The children go first here, so each one can return its reference while the parent record still
  // exists: 3, then 2, then 1.
  ReleaseDrawingSettings(&childA);
  EXPECT_EQ(parent->UsedCounter, 2) << "freeing a child gives its parent's reference back";
  EXPECT_EQ(current->UsedCounter, 1) << "and never touches what it no longer holds";
  ReleaseDrawingSettings(&childB);
  EXPECT_EQ(parent->UsedCounter, 1);
  ReleaseDrawingSettings(&parent);
  ReleaseDrawingSettings(&current);
  EXPECT_EQ(ListCount(), 0);
}

TEST_F(DrawingSettingsTest, ChildOfAnExistingParentHoldsOneReferenceOnIt) {
  DrawingSettings *parent = AllocateDrawingSettings(Key(1), 0);
  StandInHost::Get().currentDatabase = Key(1);
  DrawingSettings *child = AllocateDrawingSettings(Key(2), 1);
  EXPECT_EQ(child->ParentSettings, parent);
  // The parent already has a record, so the child links to it at once, with no borrowing: one
  // reference from the caller and one from the child.
  EXPECT_EQ(parent->UsedCounter, 2);
  ReleaseDrawingSettings(&child);
  EXPECT_EQ(parent->UsedCounter, 1);
}

TEST_F(DrawingSettingsTest, ChildWithoutAnyCurrentDrawingWaitsUnlinked) {
  StandInHost::Get().currentDatabase = Key(1);
  DrawingSettings *child = AllocateDrawingSettings(Key(2), 1);
  // The parent has no record and the host names no current settings, so there is nothing to
  // borrow. The link stays null until the parent key is allocated below.
  EXPECT_EQ(child->ParentSettings, nullptr);
  DrawingSettings *parent = AllocateDrawingSettings(Key(1), 0);
  EXPECT_EQ(child->ParentSettings, parent);
  // Late linking takes a reference just as early linking does. Both records are left for the
  // teardown, which drops the parent links before it frees anything.
  EXPECT_EQ(parent->UsedCounter, 2);
}

TEST_F(DrawingSettingsTest, NewRecordCopiesTheTemplate) {
  // The template has to be filled before the allocation, because a new record takes its values at
  // that moment. The values are chosen to differ from zero, so a field that was not copied shows
  // up.
  DrawingSettings &t = Template();
  t.DrawingUnits = UnitsBlockTest::Unit(12);
  t.ReportingSpeedUnits = UnitsBlockTest::Unit(30);
  t.UnitsPerDrawingUnit = 1000000.0;
  t.DrawingUnitsPerMasterUnit = 3.0;
  t.PathLabelHeight = 2500;
  t.LayeringConvention = 2;
  t.Animation3DBlocks = 1;
  t.LinageSolution = 4;
  t.LastTableDataID = 77;
  WStrCpy(t.ProjectTitle, kDrawingSettingsTextChars, u"Ring road");
  WStrCpy(t.MelbrinPathBaseLayerName, kDrawingSettingsLayerNameChars, u"OST#");
  t.DefaultModelSettings.StorageInterval = 250000;
  AddZone(&t, 4, u"North");
  ASSERT_EQ(AddMissingDefaultReportStyles(&t), 1);

  DrawingSettings *s = AllocateDrawingSettings(Key(1), 0);
  EXPECT_EQ(s->DrawingUnits, UnitsBlockTest::Unit(12));
  EXPECT_EQ(s->ReportingSpeedUnits, UnitsBlockTest::Unit(30));
  EXPECT_EQ(s->UnitsPerDrawingUnit, 1000000.0);
  EXPECT_EQ(s->DrawingUnitsPerMasterUnit, 0.0) << "not copied";
  EXPECT_EQ(s->LastTableDataID, 0) << "not copied";
  EXPECT_EQ(s->PathLabelHeight, 2500);
  EXPECT_EQ(s->LayeringConvention, 2);
  EXPECT_EQ(s->Animation3DBlocks, 1);
  EXPECT_EQ(s->LinageSolution, 4);
  EXPECT_EQ(std::u16string(s->ProjectTitle), u"Ring road");
  EXPECT_EQ(std::u16string(s->MelbrinPathBaseLayerName), u"OST#");
  EXPECT_EQ(s->DefaultModelSettings.StorageInterval, 250000);
  // The three standard line types that the fixture created in the template arrive in the new
  // record's own list.
  EXPECT_EQ(CountLListElements(&s->LineTypes), 3);

  auto *zone = static_cast<ParkingLayoutZone *>(s->ParkingLayoutZones.Head);
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->ID, 4u);
  EXPECT_EQ(std::u16string(sCharPtr(zone->Name)), u"North");
  // The name must be a string of its own. With a shared pointer, freeing one zone would leave the
  // other with a dead name.
  EXPECT_NE(zone->Name, static_cast<ParkingLayoutZone *>(t.ParkingLayoutZones.Head)->Name);
  EXPECT_EQ(RecordHeader(zone)->Owner, s);

  EXPECT_EQ(CountLListElements(&s->ReportingStyles), 6);
  // Every copied attribute uses the record's own line types, never the template's.
  for (auto *style = static_cast<ReportingStyle *>(s->ReportingStyles.Head); style; style = NextRecord(style))
    for (auto *a = static_cast<StyleAttrib *>(style->Attributes.Head); a; a = NextRecord(a))
      if (a->LineType) {
        // A pointer into the template's list would compare well by value but would dangle as soon
        // as the template's line types were released.
        ASSERT_EQ(a->LineType->Header.OwnerList, &s->LineTypes) << a->ID;
      }
}

TEST_F(DrawingSettingsTest, CopyReplacesZonesAndStylesAndKeepsAttributesOnTheDestinationsEntries) {
  DrawingSettings *source = AllocateDrawingSettings(Key(1), 0);
  DrawingSettings *destination = AllocateDrawingSettings(Key(2), 0);
  // Both drawings get an entry of weight 1000, so the copied attributes have a counterpart to be
  // matched to in the destination.
  AddWeight(&source->LineWeights, 1000);
  AddWeight(&destination->LineWeights, 1000);
  AddZone(source, 1, u"A");
  AddZone(source, 2, u"B");
  AddZone(destination, 9, u"Old");
  ASSERT_EQ(AddMissingDefaultReportStyles(source), 1);
  ASSERT_EQ(AddMissingDefaultReportStyles(destination), 1);

  ASSERT_EQ(CopyDrawingSettings(destination, source), 1);
  // The source's own default zone, then A and B; the destination's "Old" is gone.
  ASSERT_EQ(CountLListElements(&destination->ParkingLayoutZones), 3);
  // Must be compared now, while the source still exists; it is released a few lines below.
  EXPECT_EQ(static_cast<ParkingLayoutZone *>(destination->ParkingLayoutZones.Head)->ID,
            static_cast<ParkingLayoutZone *>(source->ParkingLayoutZones.Head)->ID);
  // Zone B, with ID 2, was added last to the source and is last here too, so the copy keeps the
  // order.
  EXPECT_EQ(static_cast<ParkingLayoutZone *>(destination->ParkingLayoutZones.Tail)->ID, 2u);
  // Six and not twelve: the destination had its own six styles, and they were replaced rather than
  // added to.
  EXPECT_EQ(CountLListElements(&destination->ReportingStyles), 6);

  ReleaseDrawingSettings(&source);  // the copies must not depend on anything the source owned
  auto *style = static_cast<ReportingStyle *>(destination->ReportingStyles.Head);
  auto *a = static_cast<StyleAttrib *>(style->Attributes.Head);
  ASSERT_NE(a->LineType, nullptr);
  EXPECT_EQ(a->LineType->Header.OwnerList, &destination->LineTypes);
  ASSERT_NE(a->LineWeightEntry, nullptr);
  // The weight entry must come from the destination's list. The source's entry of the same weight
  // has been freed by now.
  EXPECT_EQ(a->LineWeightEntry->Header.OwnerList, &destination->LineWeights);
  EXPECT_EQ(CopyDrawingSettings(nullptr, destination), -1);
  EXPECT_EQ(CopyDrawingSettings(destination, nullptr), -1);
}

// Hangs at least one record on many of the lists and strings a drawing can own, including nested
// ones, and then releases the drawing once. The count at the end only shows that the drawing left
// the block's list; leaks are left to the sanitizer.
TEST_F(DrawingSettingsTest, ReleaseFreesEverythingTheRecordOwns) {
  DrawingSettings *s = AllocateDrawingSettings(Key(1), 0);
  AddWeight(&s->LineWeights, 25);
  AddZone(s, 1, u"Zone");
  ASSERT_EQ(AddMissingDefaultReportStyles(s), 1);
  CopyTosChar(SCHAR_TAG, &s->SurfaceName, u"Design");
  CopyTosChar(SCHAR_TAG, &s->ArcadySettings.FilePath, u"c:/arcady/ring.arc8");
  CopyTosChar(SCHAR_TAG, &s->ArcadySettings.Texts[3], u"text");
  auto *p = static_cast<DwgEntityPLine *>(ALLOCATE_RECORD(STRUCTID_DwgEntityPLine, int32_t(sizeof(DwgEntityPLine))));
  // The vertices are separate allocations owned by the polyline, so freeing only the polyline
  // record would leak three of them.
  for (int i = 0; i < 3; ++i) NewsPLineVertex(&p->PLine, __FILE__, __LINE__);
  AddToLList(p, &s->PolyLines);
  MelbrinCadEntity *path = AddEntity(s, STRUCTID_PathHeader, 1);
  CopyTosChar(SCHAR_TAG, &path->HostData.Title, u"Path 1");
  // A record of unknown kind must be freed as well; the release may not depend on recognising the
  // structure ID.
  AddEntity(s, STRUCTID_Unknown, 0);
  AddToLList(ALLOCATE_RECORD(STRUCTID_Unknown, 80), &s->FurtherRecords);
  AddToLList(ALLOCATE_RECORD(STRUCTID_ScriptCommandDetails, int32_t(sizeof(ScriptCommandDetails))), &s->ScriptCommands);
  // An animation owns its commands and paths, a path its delays, sub-reports and run-time lists, a view
  // its name.
  auto *animation = static_cast<Animation *>(ALLOCATE_RECORD(STRUCTID_Animation, int32_t(sizeof(Animation))));
  RecordHeader(animation)->Owner = s;
  AddToLList(animation, &s->Animations);
  // The same animation is now reachable both from the list and from this pointer, yet it may be
  // freed only once.
  s->CurrentAnimation = animation;
  AddToLList(ALLOCATE_RECORD(STRUCTID_AnimationCommand, int32_t(sizeof(AnimationCommand))), &animation->AnimationCommands);
  auto *animated = static_cast<AnimationPath *>(ALLOCATE_RECORD(STRUCTID_AnimationPath, int32_t(sizeof(AnimationPath))));
  AddToLList(animated, &animation->AnimationPaths);
  AddToLList(ALLOCATE_RECORD(STRUCTID_AnimationDelay, int32_t(sizeof(AnimationDelay))), &animated->AnimationDelays);
  AddToLList(ALLOCATE_RECORD(STRUCTID_AnimationSubReport, int32_t(sizeof(AnimationSubReport))), &animated->AnimationSubReports);
  AddToLList(ALLOCATE_RECORD(STRUCTID_Unknown, 80), &animated->InsertedObjects);
  AddToLList(ALLOCATE_RECORD(STRUCTID_Unknown, 80), &animated->ChangedLayers);
  auto *view = static_cast<AnimationView *>(ALLOCATE_RECORD(STRUCTID_AnimationView, int32_t(sizeof(AnimationView))));
  CopyTosChar(SCHAR_TAG, &view->Name, u"Driver");
  AddToLList(view, &s->AnimationViews);
  CopyTosChar(SCHAR_TAG, &s->DwgFilePath, u"/drawings/site.osx");
  ReleaseDrawingSettings(&s);  // AddressSanitizer reports anything left behind
  EXPECT_EQ(ListCount(), 0);
}

// ---- Model settings ------------------------------------------------------------------------------------

class ModelSettingsTest : public UnitsBlockTest {
 protected:
  // The owner is stored because CopyModelSettings treats the one-off overrides differently
  // depending on it. The record is also remembered in models_, since no list of the block holds
  // it.
  PathModel *Model(void *owner) {
    auto *m = static_cast<PathModel *>(ALLOCATE_RECORD(STRUCTID_PathModel, int32_t(sizeof(PathModel))));
    RecordHeader(m)->Owner = owner;
    models_.push_back(m);
    return m;
  }
  void TearDown() override {
    // Nothing else owns these records, so every one made by Model is released here, before the
    // base class takes down its part.
    for (PathModel *m : models_) RELEASE_RECORD(m);
    UnitsBlockTest::TearDown();
  }
  // Sets a spread of fields, in both entries of the paired arrays, to values other than zero. Each
  // field that a comparison case changes is among them, so calling this again undoes the change.
  static void Fill(PathModel *m) {
    m->LimitSteeringMode = 9;
    m->LimitSteeringAngle = 35000;
    m->MaxOverturnAngle = 4000;
    m->PathUnitOffsetZ[1] = -120;
    m->PathUnitOffsetTypePosition[0] = 10;
    m->SteeringAndPathUnitOffset[1].SpeedInUnits = 15.0;
    m->SteeringAndPathUnitOffset[1].SpeedUnits = Unit(30);
    m->SteeringAndPathUnitOffset[0].LtoLUnits = Unit(12);
    m->OneOffOverrideFlags = 0x21;
    m->ReverseOverrideFlags = 4;
    m->DynamicsRadiusOffset = 500;
  }
  std::vector<PathModel *> models_;
};

TEST_F(ModelSettingsTest, OneOffOverridesCarryOverOnlyBetweenOwners) {
  // Only the addresses matter: they serve as two distinct owners and are never read.
  int pathA, pathB;
  struct Case {
    void *sourceOwner;
    void *destinationOwner;
    uint32_t oneOff;
  } cases[] = {{&pathA, &pathA, 0}, {&pathA, &pathB, 0x21}, {nullptr, &pathA, 0x21}};
  for (const Case &c : cases) {
    PathModel *source = Model(c.sourceOwner);
    PathModel *destination = Model(c.destinationOwner);
    Fill(source);
    // Starts from a third value, so that both possible results, 0 and 0x21, prove that the copy
    // wrote the field.
    destination->OneOffOverrideFlags = 0x40;
    // These two values differ from the source's on purpose: the copy must leave them as they are.
    destination->MaxPathSectionSteps = 33;
    destination->StorageIntervalInDU = 0.5;
    ASSERT_EQ(CopyModelSettings(destination, source), 1);
    EXPECT_EQ(destination->OneOffOverrideFlags, c.oneOff);
    EXPECT_EQ(destination->LimitSteeringAngle, 35000);
    EXPECT_EQ(destination->PathUnitOffsetZ[1], -120);
    EXPECT_EQ(destination->SteeringAndPathUnitOffset[1].SpeedUnits, Unit(30));
    EXPECT_EQ(destination->DynamicsRadiusOffset, 500);
    EXPECT_EQ(destination->MaxPathSectionSteps, 33) << "derived fields stay";
    EXPECT_EQ(destination->StorageIntervalInDU, 0.5);
    // The copy covers the settings and not the record header, so the destination keeps its owner.
    EXPECT_EQ(RecordHeader(destination)->Owner, c.destinationOwner);
  }
  EXPECT_EQ(CopyModelSettings(nullptr, Model(nullptr)), -1);
}

TEST_F(ModelSettingsTest, ComparisonSeesEverySettingAndNoNaN) {
  int path;
  PathModel *a = Model(&path);
  PathModel *b = Model(&path);
  Fill(a);
  Fill(b);
  b->MaxPathSectionSteps = 99;  // derived, not compared
  EXPECT_EQ(CompareModelSettings(a, b), 1);

  // Each entry alters a single field, so a failure names the setting that the comparison
  // overlooks.
  struct Change {
    const char *what;
    void (*apply)(PathModel *);
  } changes[] = {
      {"one-off overrides", [](PathModel *m) { m->OneOffOverrideFlags = 0; }},
      {"steering angle", [](PathModel *m) { m->LimitSteeringAngle = 1; }},
      {"reverse offset z", [](PathModel *m) { m->PathUnitOffsetZ[1] = 0; }},
      {"speed unit", [](PathModel *m) { m->SteeringAndPathUnitOffset[1].SpeedUnits = Unit(32); }},
      {"speed", [](PathModel *m) { m->SteeringAndPathUnitOffset[1].SpeedInUnits = 15.5; }},
      {"radius offset", [](PathModel *m) { m->DynamicsRadiusOffset = 0; }},
  };
  for (const Change &c : changes) {
    // Restores the field that the previous case changed; otherwise later cases would differ for an
    // old reason and prove nothing.
    Fill(b);
    c.apply(b);
    EXPECT_EQ(CompareModelSettings(a, b), 0) << c.what;
  }

  Fill(b);
  // NaN is unequal to everything, itself included. The models therefore count as different, which
  // a byte-by-byte comparison of the same bit pattern would not report.
  a->SteeringAndPathUnitOffset[0].SpeedInUnits = std::numeric_limits<double>::quiet_NaN();
  b->SteeringAndPathUnitOffset[0].SpeedInUnits = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(CompareModelSettings(a, b), 0);
  // Also rules out a shortcut that returns 1 when both pointers are the same.
  EXPECT_EQ(CompareModelSettings(a, a), 0) << "not even a model with NaN equals itself";
  EXPECT_EQ(CompareModelSettings(a, nullptr), 0);
  // The record is still listed in models_ and is released again in TearDown, so this call must not
  // free the record itself.
  EXPECT_EQ(ReleaseModelSettings(a), 1);
}

// ---- Services that read the settings ---------------------------------------------------------------

TEST_F(DrawingSettingsTest, TableDataIDRecordsTheHighestId) {
  DrawingSettings *s = AllocateDrawingSettings(Key(1), 0);
  int32_t value = 500;
  // Operation 1 raises the stored ID to the value passed in if that is higher: 500 is stored, and
  // the 200 that follows changes nothing.
  EXPECT_EQ(TableDataID(s, 1, &value), 1);
  EXPECT_EQ(s->LastTableDataID, 500);
  value = 200;
  EXPECT_EQ(TableDataID(s, 1, &value), 1);
  EXPECT_EQ(s->LastTableDataID, 500) << "a lower value leaves it";
  value = 0;
  // Operation 2 goes the other way and writes the stored ID into the variable, here replacing 0
  // with 500.
  EXPECT_EQ(TableDataID(s, 2, &value), 1);
  EXPECT_EQ(value, 500);
  // Operation 3 works without a settings record, unlike operations 1 and 2, which are refused
  // below when the settings are null.
  EXPECT_EQ(TableDataID(nullptr, 3, &value), 1);
  EXPECT_GT(value, 1500000000);
  struct Refused {
    DrawingSettings *settings;
    int32_t operation;
  } refused[] = {{s, 4}, {s, 0}, {nullptr, 1}, {nullptr, 2}};
  for (const Refused &r : refused) EXPECT_EQ(TableDataID(r.settings, r.operation, &value), -1) << r.operation;
  EXPECT_EQ(TableDataID(s, 2, nullptr), -1);
}

TEST_F(DrawingSettingsTest, MillimetresInDrawingUnits) {
  DrawingSettings *metres = AllocateDrawingSettings(Key(1), 0);
  metres->DrawingUnits = Unit(12);
  metres->DrawingUnitsPerMasterUnit = 1.0;
  DrawingSettings *millimetres = AllocateDrawingSettings(Key(2), 0);
  // DrawingUnitsPerMasterUnit is not copied from the template and stays 0 here. The result is
  // still 250, so a zero ratio must count as no scaling and not as a factor.
  millimetres->DrawingUnits = Unit(10);
  DrawingSettings *feet = AllocateDrawingSettings(Key(3), 0);
  feet->DrawingUnits = Unit(21);
  feet->DrawingUnitsPerMasterUnit = 2.0;
  EXPECT_DOUBLE_EQ(MillimetresToDrawingUnits(250, metres), 0.25);
  EXPECT_DOUBLE_EQ(MillimetresToDrawingUnits(250, millimetres), 250.0);
  // 304.8 mm is exactly one foot, and with two drawing units to the master unit the result is 1 x
  // 2.0 = 2.0.
  EXPECT_DOUBLE_EQ(MillimetresToDrawingUnits(304.8, feet), 2.0);
  // The host names no current settings yet, so the fallback to metres applies: 250 / 1000 = 0.25.
  // The same call gives 250 once a current drawing in millimetres is set.
  EXPECT_DOUBLE_EQ(MillimetresToDrawingUnits(250, nullptr), 0.25) << "no settings at all: metres";
  StandInHost::Get().currentSettings = millimetres;
  EXPECT_DOUBLE_EQ(MillimetresToDrawingUnits(250, nullptr), 250.0) << "null: the current drawing's";
}

TEST_F(DrawingSettingsTest, NextIDIsOneAboveTheHighestNumberOfTheKind) {
  // Without a current drawing there are no objects to count, so numbering starts at 1.
  EXPECT_EQ(NextID(STRUCTID_PathHeader), 1) << "no current drawing";
  // Numbers and erased flags run in parallel. For 4, 9, 2 the answer is 10, but with the 9 erased
  // the highest left is 4 and the answer is 5.
  struct Case {
    std::vector<int32_t> numbers;
    std::vector<bool> erased;
    int32_t expected;
  } cases[] = {
      {{}, {}, 1},
      {{4, 9, 2}, {false, false, false}, 10},
      {{4, 9, 2}, {false, true, false}, 5},
      {{4, 9, 12}, {false, true, false}, 13},  // the walk goes on past an erased object
      {{9}, {true}, 1},
  };
  int key = 0;
  for (const Case &c : cases) {
    // A new key for each case gives a drawing without objects from the case before.
    DrawingSettings *s = AllocateDrawingSettings(Key(++key), 0);
    StandInHost::Get().currentSettings = s;
    // The list holds addresses of objects from the previous case, which must not count against the
    // new ones.
    StandInHost::Get().erased.clear();
    AddEntity(s, STRUCTID_JunctionRoundabout, 50);  // another kind counts for its own kind only
    for (size_t i = 0; i < c.numbers.size(); ++i) {
      MelbrinCadEntity *e = AddEntity(s, STRUCTID_PathHeader, c.numbers[i]);
      if (c.erased[i]) StandInHost::Get().erased.push_back(e);
    }
    EXPECT_EQ(NextID(STRUCTID_PathHeader), c.expected) << c.expected;
    EXPECT_EQ(NextID(STRUCTID_JunctionRoundabout), 51);
  }
  GVSlot(block(), SLOT_IsMelbrinCadEntityErased) = nullptr;
  // The drawing of the last case is still current. Its only path object has number 9 and is marked
  // erased, but with the slot empty nobody can say so, and the answer changes from 1 to 10.
  EXPECT_EQ(NextID(STRUCTID_PathHeader), 10) << "without the host service nothing counts as erased: 9 is seen";
}

TEST_F(DrawingSettingsTest, LineTypesAndWeightsOfASettingsRecord) {
  DrawingSettings *s = AllocateDrawingSettings(Key(1), 0);
  LineWeightDetails *w25 = AddWeight(&s->LineWeights, 25);
  LineWeightDetails *w0 = AddWeight(&s->LineWeights, 0);
  EXPECT_EQ(FindMatchingLineWeight(s, 25), w25);
  // There is no entry for 13, so the entry of weight 0 is returned, although 25 is in the list as
  // well.
  EXPECT_EQ(FindMatchingLineWeight(s, 13), w0);
  EXPECT_EQ(FindMatchingLineWeight(nullptr, 25), nullptr) << "the block's list is another list";
  EXPECT_EQ(ReleaseLineWeights(s), 1);
  // Head and tail must both be cleared, or the next addition would be linked to a freed record.
  EXPECT_EQ(s->LineWeights.Head, nullptr);
  EXPECT_EQ(s->LineWeights.Tail, nullptr);

  LineTypeDetails *dashed = FindStandardLineType(s, 3);
  ASSERT_NE(dashed, nullptr);
  EXPECT_EQ(dashed->Header.OwnerList, &s->LineTypes);
  // Number 9 does not exist among the standard types, so the search falls back to number 1.
  EXPECT_EQ(FindStandardLineType(s, 9)->StandardNumber, 1);
  // A local record that only carries the name to look for; the one that ends up in the list is a
  // different record.
  LineTypeDetails named{};
  WStrCpy(named.Name, kLineTypeNameChars, u"HIDDEN2");
  // No entry has this name, so one is added to the drawing's own list and returned.
  LineTypeDetails *added = FindMatchingLineType(s, &named);
  EXPECT_EQ(added->Header.OwnerList, &s->LineTypes);
  // Names match without regard to case, and the lookup returns the entry just added.
  EXPECT_EQ(FindNamedLineType(s, u"hidden2"), added);
  EXPECT_EQ(FindNamedLineType(nullptr, u"HIDDEN2"), nullptr);
  EXPECT_EQ(ReleaseLineTypes(s), 1);
  EXPECT_EQ(s->LineTypes.Head, nullptr);
  // With the list empty even the fallback to number 1 has nothing to return, so the result is
  // null.
  EXPECT_EQ(FindStandardLineType(s, 1), nullptr);
}

TEST_F(DrawingSettingsTest, DefaultLineTypesGoToTheTemplate) {
  // The fixture's SetUp has already created them, so this test makes no call of its own. They must
  // be numbered 1 to 3 in list order and have empty names.
  ASSERT_EQ(CountLListElements(&Template().LineTypes), 3);
  int32_t number = 1;
  for (auto *lt = static_cast<LineTypeDetails *>(Template().LineTypes.Head); lt; lt = NextRecord(lt)) {
    EXPECT_EQ(lt->StandardNumber, number++);
    EXPECT_EQ(lt->Name[0], 0);
  }
}

TEST_F(DrawingSettingsTest, ReleasingTheUnitsClearsTheTemplatesUnits) {
  DrawingSettings &t = Template();
  // The eleven unit pointers of the template. They refer to records of the units list without
  // owning them, so releasing the list has to clear them or they would dangle.
  ScalingUnitDetails **fields[] = {&t.DrawingUnits,        &t.LibraryUnits,         &t.LibraryAngularUnits,
                                   &t.LibrarySpeedUnits,   &t.LibraryTimeUnits,     &t.LibraryFifthUnits,
                                   &t.ReportingUnits,      &t.ReportingAngularUnits, &t.ReportingSpeedUnits,
                                   &t.ReportingTimeUnits,  &t.ReportingFifthUnits};
  // One arbitrary unit will do for all fields; it only makes sure that none is null before the
  // release.
  for (ScalingUnitDetails **f : fields) *f = Unit(12);
  ASSERT_EQ(ReleaseUnitsList(), 1);
  for (ScalingUnitDetails **f : fields) EXPECT_EQ(*f, nullptr);
  EXPECT_EQ(block()->Units.Head, nullptr);
}

TEST_F(DrawingSettingsTest, CoreLayerStoresTheSettingsAndStyleSlots) {
  ASSERT_EQ(InitialiseCLAYModule(64, 1802, -70792, block()), 1);
  // A slot is a byte offset into the block where the initialisation stores a function's address.
  // Other code calls through these offsets, so a function stored in the wrong place would be
  // called with the wrong arguments.
  struct Row {
    uint32_t slot;
    void *function;
  } rows[] = {
      {6048, FunctionAddress(ReleaseDrawingSettings)},
      {6056, FunctionAddress(CopyModelSettings)},
      {6064, FunctionAddress(CopyDrawingSettings)},
      {6088, FunctionAddress(FindDrawingSettings)},
      {6096, FunctionAddress(AllocateDrawingSettings)},
      {6112, FunctionAddress(FindMatchingLineWeight)},
      {6152, FunctionAddress(ReleaseModelSettings)},
      {6176, FunctionAddress(CompareModelSettings)},
      {6496, FunctionAddress(GetReportStyleAttribCoreResourceID)},
      {6504, FunctionAddress(DropReportStyle)},
      {6512, FunctionAddress(DropReportStylesList)},
      {6520, FunctionAddress(CopyReportStyle)},
      {6528, FunctionAddress(CopyReportStylesList)},
      {6536, FunctionAddress(AddMissingDefaultReportStyles)},
      {6560, FunctionAddress(GetReportStyleAttrib)},
      {6568, FunctionAddress(NextID)},
      {6576, FunctionAddress(GetMaxStyleID)},
      {6608, FunctionAddress(TableDataID)},
      {6776, FunctionAddress(GetReportStyleAttribCivilFlag)},
      {6784, FunctionAddress(GetReportStyleAttribCreateLayerFlag)},
      {6792, FunctionAddress(GetReportStyleAttribGroup)},
      {6800, FunctionAddress(GetReportStyleAttribGroupName)},
      {6872, FunctionAddress(GetStyleLayerProperties)},
      {6888, FunctionAddress(ValidateReportingStyle)},
  };
  for (const Row &r : rows) EXPECT_EQ(GVSlot(block(), r.slot), r.function) << r.slot;
  ShutDown();  // frees what the initialisation made
  // The global pointer is set to the fixture's block again after the shutdown, because the
  // teardown that follows still needs it.
  gGlobals = block();
}

// Uses no fixture, so no block is created. The first assertion also depends on earlier tests
// having left the global pointer null.
TEST(DrawingSettingsNoBlockTest, NothingWithoutABlock) {
  ASSERT_EQ(gGlobals, nullptr);
  EXPECT_EQ(AllocateDrawingSettings(nullptr, 0), nullptr);
  EXPECT_EQ(FindDrawingSettings(nullptr), nullptr);
  EXPECT_EQ(CreateDefaultLineTypes(), -1);
  // Even without a block the conversion works and assumes metres: 1000 mm gives 1.0.
  EXPECT_DOUBLE_EQ(MillimetresToDrawingUnits(1000, nullptr), 1.0);
}

}  // namespace
