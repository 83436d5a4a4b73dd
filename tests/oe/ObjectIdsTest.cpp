// Identifiers of host objects, watched host objects, the host-identity services and the common host
// operations, on a drawing of the host stand-in and a zeroed block.
#include "HOST/VRX/OE_HostOps.h"
#include "HOST/VRX/OE_Identity.h"
#include "HOST/VRX/OE_ObjectIds.h"
#include "clay/CLAY_LIST.h"
#include "inc/GlobalVariables.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/win/WinRegistry.h"
#include "platform/win/WinUuid.h"
#include "tests/oe/OeFixture.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Fills only the two ends of the payload and leaves the bytes between at zero; the last byte lets
// a test notice a comparison or copy that stops short.
CADObjectIdentifier Id(uint16_t valid, uint16_t type, uint8_t first, uint8_t last) {
  CADObjectIdentifier id{};
  id.Valid = valid;
  id.ObjectType = type;
  id.Payload[0] = first;
  id.Payload[kCADObjectIdentifierPayloadBytes - 1] = last;
  return id;
}

// Equality rests on Valid and the payload. Two identifiers that are not valid are equal whatever
// else they hold, while a null pointer equals nothing, not even another null.
TEST(ObjectIds, CompareCopyAndClear) {
  struct Case {
    CADObjectIdentifier a, b;
    int32_t equal;
  } cases[] = {
      {Id(1, 1000, 7, 9), Id(1, 2000, 7, 9), 1},  // the type is not compared
      {Id(0, 0, 1, 2), Id(0, 5, 3, 4), 1},        // two empty ones, whatever they hold
      {Id(1, 0, 7, 9), Id(1, 0, 7, 8), 0},        // the last payload byte counts
      {Id(1, 0, 7, 9), Id(0, 0, 7, 9), 0},
  };
  // Both orders are tried, since the result must not depend on which side comes first.
  for (const Case &c : cases) {
    EXPECT_EQ(_impCompairCADObjectIds(&c.a, &c.b), c.equal);
    EXPECT_EQ(_impCompairCADObjectIds(&c.b, &c.a), c.equal);
  }
  const CADObjectIdentifier some = Id(1, 2000, 7, 9);
  EXPECT_EQ(_impCompairCADObjectIds(&some, nullptr), 0);
  EXPECT_EQ(_impCompairCADObjectIds(nullptr, nullptr), 0);
  EXPECT_EQ(_impCompairCADObjectIds(&some, &some), 1);

  CADObjectIdentifier target = Id(0, 0, 0, 0);
  EXPECT_EQ(_impCopyCADObjectId(&target, &some), 1);
  EXPECT_EQ(std::memcmp(&target, &some, sizeof target), 0);
  // Copying from null is a way to clear: it succeeds and leaves the whole structure zero. A null
  // target, by contrast, is refused.
  EXPECT_EQ(_impCopyCADObjectId(&target, nullptr), 1);
  const CADObjectIdentifier zero{};
  EXPECT_EQ(std::memcmp(&target, &zero, sizeof target), 0);
  EXPECT_EQ(_impCopyCADObjectId(nullptr, &some), -1);
  EXPECT_EQ(_impClearCADObjectId(nullptr), -1);
}

TEST_F(DrawingTest, IdentifierFromAnObjectResolvesUntilPurged) {
  const VdDbObjectId id = AddEntity();
  VdDbObject *object = nullptr;
  ASSERT_EQ(vdbOpenObject(object, id, VdOpenMode::kForRead), Vd_eOk);
  // Starts with a foreign type and nonzero bytes at both ends of the payload, so the checks below
  // prove that old content is fully overwritten.
  CADObjectIdentifier identifier = Id(1, 1000, 5, 5);
  EXPECT_EQ(SetCADObjectIdfromObject(&identifier, object), 1);
  object->close();
  EXPECT_EQ(identifier.Valid, 1);
  EXPECT_EQ(identifier.ObjectType, 0);
  // The payload begins with the 16 bytes of the object's host name, and the remainder must be
  // zero: comparison covers the last payload byte, so leftovers there would make equal objects
  // differ.
  VdsName name;
  ASSERT_EQ(vdbGetVdsName(name, id), Vd_eOk);
  EXPECT_EQ(std::memcmp(identifier.Payload, name, 16), 0);
  for (size_t i = 16; i < kCADObjectIdentifierPayloadBytes; ++i) EXPECT_EQ(identifier.Payload[i], 0) << i;
  EXPECT_EQ(SetCADObjectIdfromObject(nullptr, object), -1);

  VdDbObjectId back;
  EXPECT_EQ(GetCADObjectId(&identifier, &back), 1);
  EXPECT_EQ(back, id);
  ASSERT_EQ(vdbOpenObject(object, id, VdOpenMode::kForWrite), Vd_eOk);
  object->erase();
  object->close();
  EXPECT_EQ(GetCADObjectId(&identifier, &back), 1);  // erased objects still resolve
  // Only purging makes the object unreachable. The failed lookup also sets the output id to null,
  // which until then held the object.
  ASSERT_EQ(database_->purge(id), Vd_eOk);
  EXPECT_EQ(GetCADObjectId(&identifier, &back), -1);
  EXPECT_TRUE(back.isNull());

  CADObjectIdentifier empty{};
  EXPECT_EQ(GetCADObjectId(&empty, &back), -1);
  // A null object id counts as success but produces an empty identifier, so the return value alone
  // does not tell whether it points at anything.
  EXPECT_EQ(SetCADObjectIdfromObjectId(&identifier, VdDbObjectId::kNull), 1);
  EXPECT_EQ(identifier.Valid, 0);
}

// Each call adds its own link with its own number, flags and data, but the watched object carries
// the path's entity as reactor just once. ReactorAttached records which link brought that about.
TEST_F(DrawingTest, WatchingAnObjectTwiceAddsTwoLinksAndOneReactor) {
  const VdDbObjectId entityId = AddEntity(), watchedId = AddEntity();
  MelbrinCadEntity path{};
  // The structure id has to be set: it is what lets the record be accepted as a standard object.
  path.Header.StructID = STRUCTID_PathHeader;
  // This entity is the one entered as reactor on the watched object, so the path needs it before
  // watching starts.
  ASSERT_EQ(SetCADObjectIdfromObjectId(&path.HostData.HostEntityID, entityId), 1);
  CADObjectIdentifier watched{};
  ASSERT_EQ(SetCADObjectIdfromObjectId(&watched, watchedId), 1);

  EXPECT_EQ(_impAddCadObjectChangeReactor(&path, &watched, 900, 0, 42, u"opt", u"guid-1"), 1);
  EXPECT_EQ(_impAddCadObjectChangeReactor(&path, &watched, 900, 0x20, 7, nullptr, nullptr), 1);
  auto *first = static_cast<ControlEntity *>(path.HostData.ControlEntities.Head);
  ASSERT_NE(first, nullptr);
  ControlEntity *second = NextRecord(first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(NextRecord(second), nullptr);
  EXPECT_EQ(first->Header.StructID, STRUCTID_ControlEntity);
  EXPECT_EQ(first->ID, 1);
  EXPECT_EQ(second->ID, 2);
  // The value 14 is set on both links, and the caller's flags are added to it: 14 | 0x20 = 46 for
  // the second.
  EXPECT_EQ(first->Flags, 14);
  EXPECT_EQ(second->Flags, 14 | 0x20);
  EXPECT_EQ(first->ObjectType, 900);
  EXPECT_EQ(first->Data, 42);
  EXPECT_EQ(std::u16string(sCharPtr(first->Options)), u"opt");
  EXPECT_EQ(std::u16string(sCharPtr(first->ObjectGUID)), u"guid-1");
  EXPECT_EQ(_impCompairCADObjectIds(&first->CADObjectID, &watched), 1);
  EXPECT_EQ(first->ReactorAttached, 1);
  // The reactor was already in place when the second link was made, so this link did not attach
  // one.
  EXPECT_EQ(second->ReactorAttached, 0);
  VdDbObject *object = nullptr;
  ASSERT_EQ(vdbOpenObject(object, watchedId, VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(object->persistentReactors().size(), 1u);
  EXPECT_TRUE(object->hasPersistentReactor(entityId));
  object->close();

  // Nothing for an identifier that does not resolve, or a record that is no standard object.
  CADObjectIdentifier stale = watched;
  // Byte 8 lies within the 16 bytes that hold the host name, so changing it yields an identifier
  // that is valid in form but finds no object.
  stale.Payload[8] ^= 0x55;
  // Returns 1 although no link is made; the count of 2 further down is what shows that nothing was
  // added.
  EXPECT_EQ(_impAddCadObjectChangeReactor(&path, &stale, 900, 0, 0, nullptr, nullptr), 1);
  MelbrinCadEntity other{};
  other.Header.StructID = STRUCTID_ControlEntity;
  // Shares the path's good entity id, leaving the structure id as the only reason for being passed
  // over.
  other.HostData.HostEntityID = path.HostData.HostEntityID;
  EXPECT_EQ(_impAddCadObjectChangeReactor(&other, &watched, 900, 0, 0, nullptr, nullptr), 1);
  EXPECT_EQ(other.HostData.ControlEntities.Head, nullptr);
  EXPECT_EQ(CountListElements(path.HostData.ControlEntities.Head), 2);
  // The links were allocated for a record on the stack, so they are dropped by hand.
  DropControlEntityList(&path.HostData.ControlEntities);

  VdDbObjectId viaRecord;
  EXPECT_EQ(GetMelbrinCadEntityObjectId(&path, &viaRecord), 1);
  EXPECT_EQ(viaRecord, entityId);
  // Fails even though the stored entity id would resolve, so the kind of record is checked here as
  // well.
  EXPECT_EQ(GetMelbrinCadEntityObjectId(&other, &viaRecord), -1);
  EXPECT_TRUE(viaRecord.isNull());
}

// Link numbers are 16 bits wide, so 65535 has no successor: adding one would wrap to 0. The new
// links fill gaps instead. With 2 and 65535 held, the first gets 1, and the second skips 2 and
// gets 3.
TEST_F(DrawingTest, AWatchLinkAfterAStoredLastLinkNumberTakesTheLowestFree) {
  const VdDbObjectId entityId = AddEntity(), watchedId = AddEntity();
  MelbrinCadEntity path{};
  path.Header.StructID = STRUCTID_PathHeader;
  ASSERT_EQ(SetCADObjectIdfromObjectId(&path.HostData.HostEntityID, entityId), 1);
  CADObjectIdentifier watched{};
  ASSERT_EQ(SetCADObjectIdfromObjectId(&watched, watchedId), 1);
  // Links as a drawing stores them: numbers 2 and 65535 held.
  for (const uint16_t number : {uint16_t(2), uint16_t(0xFFFF)}) {
    auto *stored = static_cast<ControlEntity *>(ALLOCATE_RECORD(STRUCTID_ControlEntity, sizeof(ControlEntity)));
    ASSERT_NE(stored, nullptr);
    stored->ID = number;
    AddToList(stored, &path.HostData.ControlEntities.Head, &path.HostData.ControlEntities.Tail);
  }
  EXPECT_EQ(_impAddCadObjectChangeReactor(&path, &watched, 900, 0, 1, nullptr, nullptr), 1);
  EXPECT_EQ(_impAddCadObjectChangeReactor(&path, &watched, 900, 0, 2, nullptr, nullptr), 1);
  std::vector<uint16_t> numbers;
  for (auto *link = static_cast<ControlEntity *>(path.HostData.ControlEntities.Head); link; link = NextRecord(link))
    numbers.push_back(link->ID);
  // List order, not number order: new links go to the tail behind the stored ones.
  EXPECT_EQ(numbers, (std::vector<uint16_t>{2, 0xFFFF, 1, 3}));
  DropControlEntityList(&path.HostData.ControlEntities);
}

// The drawing set in the globals takes precedence over the working drawing of the fixture.
TEST_F(DrawingTest, CurrentDatabaseOverrideWinsOverTheWorkingOne) {
  EXPECT_EQ(_impGetCurrentCADDwgDatabasePtr(), database_.get());
  VdDbDatabase other(true);
  gGlobals->CurrentCADDrawing = &other;
  EXPECT_EQ(_impGetCurrentCADDwgDatabasePtr(), &other);
  // Asking by way of null settings yields the working drawing, although the override is still set
  // at this point.
  EXPECT_EQ(GetCurrentCADDwgDatabaseFromDrawingSettings(nullptr), database_.get());
}

TEST_F(DrawingTest, ClassTestWalksAtMostSixteenClasses) {
  // A chain c0 <- c1 <- ... <- c17 under VdDbEntity; the DXF name sits on c0.
  std::vector<VdRxClass *> chain;
  for (int i = 0; i < 18; ++i) {
    const std::u16string name = u"OeChain" + Utf8ToUtf16(std::to_string(i));
    const std::u16string parent = i == 0 ? u"VdDbEntity" : u"OeChain" + Utf8ToUtf16(std::to_string(i - 1));
    // Only c0 has a DXF name, so a match on it tells exactly how many classes were walked.
    chain.push_back(newVdRxClass(name.c_str(), parent.c_str(), 33, 4, 0, nullptr, i == 0 ? u"MATCHME" : u"", u""));
    ASSERT_NE(chain.back(), nullptr);
  }
  // Parents are given by name; the hierarchy has to be built before the chain can be walked.
  vdrxBuildClassHierarchy();
  // From c15 down to c0 is 16 classes, just within the limit. The lower-case argument also shows
  // that case does not matter.
  EXPECT_EQ(IsEntityVendrakNamedDXFEntity(chain[15], u"matchme", nullptr), 1);  // c0 is the 16th examined
  EXPECT_EQ(IsEntityVendrakNamedDXFEntity(chain[16], u"matchme", nullptr), -1);  // the 17th
  // The class name works as an alternative to the DXF name: c3 is the 14th class from c16, well
  // inside the limit.
  EXPECT_EQ(IsEntityVendrakNamedDXFEntity(chain[16], nullptr, u"oechain3"), 1);
  // Empty texts are treated as not given and match nothing.
  EXPECT_EQ(IsEntityVendrakNamedDXFEntity(chain[0], u"", u""), -1);
  EXPECT_EQ(IsEntityVendrakNamedDXFEntity(chain[0], u"NOSUCH", nullptr), -1);  // ends at the root
  EXPECT_EQ(IsEntityVendrakNamedDXFEntity(nullptr, u"MATCHME", nullptr), -1);
  // Deleted from the end of the chain, so each class goes before its parent.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) deleteVdRxClass(*it);

  const VdDbObjectId id = AddEntity();
  EXPECT_EQ(IsObjectIdVendrakNamedDXFEntity(id, nullptr, u"VdDbEntity"), 1);
  VdDbObject *object = nullptr;
  ASSERT_EQ(vdbOpenObject(object, id, VdOpenMode::kForWrite), Vd_eOk);
  object->erase();
  object->close();
  // An erased object is refused here, unlike in GetCADObjectId, which still resolves it.
  EXPECT_EQ(IsObjectIdVendrakNamedDXFEntity(id, nullptr, u"VdDbEntity"), -1);
}

TEST_F(DrawingTest, DrawOrderMovesOnlyWithTheOptionAndAnExistingTable) {
  const VdDbObjectId a = AddEntity(), b = AddEntity();
  VdDbBlockTableRecord *space = nullptr;
  // Returns the id of the draw-order table of the current space, null when there is none. The
  // space is closed again at once, because it is opened for write further down.
  auto tableOf = [&] {
    VdDbObjectId table;
    EXPECT_EQ(vdbOpenObject(space, database_->currentSpaceId(), VdOpenMode::kForRead), Vd_eOk);
    table = space->sortentsTableId();
    space->close();
    return table;
  };
  // Option off: nothing happens; on without a table: none is made.
  EXPECT_EQ(MoveToTopOfDrawOrder(a), 1);
  gGlobals->CurrentSettings.ForceEntitiesToTopOnUpdate = 1;
  EXPECT_EQ(MoveToTopOfDrawOrder(a), 1);
  EXPECT_TRUE(tableOf().isNull());

  ASSERT_EQ(vdbOpenObject(space, database_->currentSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
  VdDbObjectId tableId;
  // The second argument asks for the table to be created, which MoveToTopOfDrawOrder itself does
  // not do.
  ASSERT_EQ(space->getSortentsTable(tableId, true), Vd_eOk);
  space->close();
  auto order = [&] {
    VdDbSortentsTable *table = nullptr;
    EXPECT_EQ(vdbOpenObject(table, tableId, VdOpenMode::kForRead), Vd_eOk);
    std::vector<VdDbObjectId> ids = table->getFullDrawOrder();
    table->close();
    return ids;
  };
  EXPECT_EQ(order(), (std::vector<VdDbObjectId>{a, b}));
  // Now the table exists and only the option is off, so the unchanged order is due to the option
  // alone.
  gGlobals->CurrentSettings.ForceEntitiesToTopOnUpdate = 0;
  MoveToTopOfDrawOrder(a);
  EXPECT_EQ(order(), (std::vector<VdDbObjectId>{a, b}));
  gGlobals->CurrentSettings.ForceEntitiesToTopOnUpdate = 1;
  MoveToTopOfDrawOrder(a);
  // The list runs from bottom to top: moving a to the top puts it last.
  EXPECT_EQ(order(), (std::vector<VdDbObjectId>{b, a}));
}

TEST_F(DrawingTest, HostLanguageFromTheProductKey) {
  // Registry access goes to the fixture's folder from here on, so the test starts without a
  // product key.
  PlatformSetRegistryFolder(Utf8ToUtf16(folder_.string()));
  char16_t buffer[8];
  // The filler makes it visible whether a call touched the buffer.
  std::fill(std::begin(buffer), std::end(buffer), u'x');
  // One byte cannot hold even a terminator, so the call is refused and the buffer left alone. A
  // missing key also fails, but there the buffer is emptied.
  EXPECT_EQ(_impGetHostLanguage(buffer, 1), -1);
  EXPECT_EQ(buffer[0], u'x');
  EXPECT_EQ(_impGetHostLanguage(nullptr, 16), -1);
  EXPECT_EQ(_impGetHostLanguage(buffer, sizeof buffer), -1);  // no key yet
  EXPECT_EQ(buffer[0], 0);
  ASSERT_TRUE(PlatformSetRegistryString(HKEY_LOCAL_MACHINE, vdProductKey(), u"LangAbbrev", u"ENU"));
  EXPECT_EQ(_impGetHostLanguage(buffer, sizeof buffer), 1);
  EXPECT_EQ(std::u16string(buffer), u"ENU");
  // The size is in bytes: 6 bytes are three units, so "ENU" is cut to "EN". Shortening still
  // counts as success.
  EXPECT_EQ(_impGetHostLanguage(buffer, 6), 1);  // room for two characters and the terminator
  EXPECT_EQ(std::u16string(buffer), u"EN");
  // The folder setting is global and would otherwise stay in force for later tests.
  PlatformSetRegistryFolder(u"");
}

TEST(Identity, GuidTextAndRefusal) {
  // Starts as null and is replaced by each successful call; the caller drops the last text at the
  // end.
  sChar *text = nullptr;
  EXPECT_EQ(_impGetsCharGUID(&text), 1);
  const std::u16string first = sCharPtr(text);
  ASSERT_EQ(first.size(), 36u);
  for (size_t i = 0; i < first.size(); ++i) {
    // Hyphens separate groups of 8, 4, 4, 4 and 12 digits, which with the four hyphens makes 36
    // characters. Digits above 9 must be lower case.
    if (i == 8 || i == 13 || i == 18 || i == 23)
      EXPECT_EQ(first[i], u'-') << i;
    else
      EXPECT_TRUE((first[i] >= u'0' && first[i] <= u'9') || (first[i] >= u'a' && first[i] <= u'f')) << i;
  }
  EXPECT_EQ(first[14], u'4');  // version 4
  // The digit at position 19 carries the variant: its two top bits are 10, which leaves 8, 9, a or
  // b.
  EXPECT_NE(std::u16string(u"89ab").find(first[19]), std::u16string::npos);
  PlatformSetUuidCreateFails(true);
  // When no new identifier can be made the call still returns 1 and keeps the earlier text, so
  // success does not guarantee a fresh one.
  EXPECT_EQ(_impGetsCharGUID(&text), 1);
  PlatformSetUuidCreateFails(false);
  EXPECT_EQ(std::u16string(sCharPtr(text)), first);
  EXPECT_EQ(_impGetsCharGUID(&text), 1);
  EXPECT_NE(std::u16string(sCharPtr(text)), first);
  DropsChar(&text);
}

}  // namespace
