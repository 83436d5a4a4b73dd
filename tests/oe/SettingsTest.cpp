// The drawing-settings object: a drawing gets its one settings object on the first request, the
// settings take the drawing's angles and file name, a foreign entry (a proxy) is never touched, the
// settings are written back and filed in both forms, and closing the drawing lets them go.
#include "HOST/VRX/OE_Settings.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdDwgFiler.h"
#include "platform/vendrak/VdDxfFiler.h"
#include "tests/oe/EntityFixture.h"

#include <numbers>
#include <string>
#include <vector>

namespace {

// Drives the settings functions against the fixture's drawing and watches what they leave behind:
// the filed object, the record's reference count, its changed flag and the messages shown. A test
// usually starts with GetDrawingSettingsFromDatabase, which files the object if the drawing has
// none, then looks at the result through FindDrawingSettingsObjectId or by opening the object. The
// counts rest on the fixture holding one reference to settings_ and the filed object holding a
// second. Messages land in a static list that outlives each test, so SetUp empties it.
class SettingsTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    Messages().clear();
    // The slot takes a plain function pointer. The unary plus forces that conversion, which works
    // only for a lambda without captures, so the ids go to a static list and not to a member.
    Fill(SLOT_DisplayCADMsg, +[](int32_t id, const char16_t *, const char16_t *) -> int32_t {
      Messages().push_back(id);
      return 1;
    });
  }
  static std::vector<int32_t> &Messages() {
    static std::vector<int32_t> ids;
    return ids;
  }
  // Saving is not neutral: it clears SettingsChanged on settings held by the drawing's object, so
  // check that flag before calling this.
  std::vector<uint8_t> DrawingBytes(VdDbDatabase *db) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(db->writeDwgBytes(&bytes), Vd_eOk);
    return bytes;
  }
  // The settings object of the drawing, open for read (the caller closes it).
  ostrSettingsData *OpenHolder(VdDbDatabase *db) {
    VdDbObjectId id;
    ostrSettingsData *holder = nullptr;
    EXPECT_EQ(FindDrawingSettingsObjectId(db, &id), 1);
    EXPECT_EQ(vdbOpenObject(holder, id, VdOpenMode::kForRead), Vd_eOk);
    return holder;
  }
};

TEST_F(SettingsTest, ANewDrawingGetsItsSettingsObjectOnce) {
  VdDbObjectId none;
  // Looking must come before the first request, which would file the object. The search itself
  // creates nothing and answers -1 when there is none.
  EXPECT_EQ(FindDrawingSettingsObjectId(database_.get(), &none), -1);
  DrawingSettings *first = _impCurrentDrawingSettingsPtr();
  ASSERT_EQ(first, settings_) << "the drawing's record, now held by its object";
  EXPECT_EQ(Messages(), std::vector<int32_t>{101});
  VdDbObjectId dataId, entryId;
  VdDbDictionary *named = nullptr;
  // Walks the dictionaries by hand, from the named objects to MLB_PELORIN_DATA to DrawingSettings,
  // so the place of filing is proved without relying on the search function.
  ASSERT_EQ(vdbOpenObject(named, database_->namedObjectsDictionaryId(), VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(named->getAt(u"MLB_PELORIN_DATA", dataId), Vd_eOk);
  named->close();
  VdDbDictionary *data = nullptr;
  ASSERT_EQ(vdbOpenObject(data, dataId, VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(data->numEntries(), 1);
  EXPECT_EQ(data->getAt(u"DrawingSettings", entryId), Vd_eOk);
  data->close();
  ostrSettingsData *holder = nullptr;
  ASSERT_EQ(vdbOpenObject(holder, entryId, VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(holder->GetSettingsPtr(), first);
  holder->close();
  EXPECT_EQ(first->SettingsUnreadable, 0);

  const int32_t held = first->UsedCounter;
  VdDbObjectId again;
  // A null database stands for the working drawing, so this must find the same record and object
  // as before.
  EXPECT_EQ(GetDrawingSettingsFromDatabase(nullptr, &again), first);
  EXPECT_EQ(again, entryId);
  EXPECT_EQ(first->UsedCounter, held) << "a request takes no reference";
  EXPECT_EQ(Messages(), std::vector<int32_t>{101}) << "shown once";

  vdbSetWorkingDatabase(nullptr);
  EXPECT_EQ(_impCurrentDrawingSettingsPtr(), nullptr);
  vdbSetWorkingDatabase(database_.get());
}

TEST_F(SettingsTest, TheRecordTakesTheDrawingsAnglesAndFileName) {
  struct Case {
    double degrees;
    bool clockwise;
    int32_t thousandths;
  };
  // Whole degrees stay whole (plain truncation of the radian product gives 29999 and 59999); other
  // values are truncated.
  const Case cases[] = {{90, false, 90000}, {30, true, 30000},        {60, false, 60000},
                        {0, false, 0},      {-30, false, -30000},     {45.0005, false, 45000},
                        {359.9999, false, 359999}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.degrees);
    // The drawing keeps radians, so the request has to convert back. For example, 45.0005 degrees
    // goes in as about 0.785407 and is 45000.5 thousandths, which must come out as 45000.
    database_->setAngbase(c.degrees * std::numbers::pi / 180.0);
    database_->setAngdir(c.clockwise);
    // Every pass changes the drawing and asks again, so a request must refresh the angles even
    // when the settings object already exists.
    DrawingSettings *s = GetDrawingSettingsFromDatabase(database_.get(), nullptr);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->AngleBase, c.thousandths);
    // Exact equality is meant: the radians are carried over as they are. Deriving them from the
    // truncated thousandths would lose the last half thousandth of 45.0005.
    EXPECT_EQ(s->AngleBaseRadians, database_->angbase());
    EXPECT_EQ(s->AngleDirection, c.clockwise ? 1 : 0);
  }
  const std::u16string path = Utf8ToUtf16((folder_ / "Site.dwg").string());
  ASSERT_EQ(database_->saveAs(path.c_str()), Vd_eOk);
  DrawingSettings *s = GetDrawingSettingsFromDatabase(database_.get(), nullptr);
  EXPECT_EQ(std::u16string(sCharPtr(s->HostDrawingName)), u"Site.dwg");
  EXPECT_EQ(std::u16string(sCharPtr(s->HostDrawingPath)), path);
}

TEST_F(SettingsTest, AForeignEntryIsLeftAloneAndTheSettingsAreNotTiedToIt) {
  // A settings entry written by another release, a proxy here.
  VdDbDictionary *named = nullptr;
  ASSERT_EQ(vdbOpenObject(named, database_->namedObjectsDictionaryId(), VdOpenMode::kForWrite), Vd_eOk);
  auto *data = new VdDbDictionary();
  VdDbObjectId dataId, proxyId;
  ASSERT_EQ(named->setAt(u"MLB_PELORIN_DATA", data, dataId), Vd_eOk);
  named->close();
  auto *proxy = new VdDbProxyObject();
  proxy->setOriginalClass({u"ostrSettingsData2030", u"PelorinSettings2030", u"OSTR_Ostrane 2030", 0});
  ASSERT_EQ(data->setAt(u"DrawingSettings", proxy, proxyId), Vd_eOk);
  proxy->close();
  data->close();
  // Taken before the first request, so that anything a request adds or alters shows up in the
  // later comparisons.
  const std::vector<uint8_t> before = DrawingBytes(database_.get());

  // The second pass matters for the count: a reference taken on each failed attempt would show as
  // 2 or more.
  for (int request = 0; request < 2; ++request) {
    VdDbObjectId holder;
    DrawingSettings *s = GetDrawingSettingsFromDatabase(database_.get(), &holder);
    ASSERT_EQ(s, settings_);
    EXPECT_TRUE(holder.isNull());
    EXPECT_EQ(s->SettingsUnreadable, 1);
    EXPECT_EQ(s->UsedCounter, 1) << "no reference piles up";
  }
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(DrawingBytes(database_.get()), before) << "the drawing, the proxy included, is saved as it was";
  // The name is taken in the dictionary, yet the answer is still -1, because a proxy does not
  // count as the settings object.
  VdDbObjectId none;
  EXPECT_EQ(FindDrawingSettingsObjectId(database_.get(), &none), -1);
  // Nothing to write back to.
  settings_->SettingsChanged = 1;
  // A result of 1 does not mean that something was written. The flag staying set is what shows
  // that nothing was.
  EXPECT_EQ(_impWriteDrawingSettingsToDrawing(settings_), 1);
  EXPECT_EQ(settings_->SettingsChanged, 1);
  EXPECT_EQ(DrawingBytes(database_.get()), before);
}

TEST_F(SettingsTest, OnlyTheDrawingsOwnSettingsAreWrittenBack) {
  DrawingSettings *own = GetDrawingSettingsFromDatabase(database_.get(), nullptr);
  ASSERT_TRUE(own);
  // Settings of another drawing whose current drawing is this one.
  VdDbDatabase other;
  // This record belongs to the other database while database_ stays the working drawing, so the
  // write below has to notice the mismatch and leave the flag alone.
  DrawingSettings *foreign = AllocateDrawingSettings(&other, 1);
  ASSERT_TRUE(foreign && foreign != own);
  foreign->SettingsChanged = 1;
  own->SettingsChanged = 1;
  EXPECT_EQ(_impWriteDrawingSettingsToDrawing(foreign), 1);
  EXPECT_EQ(foreign->SettingsChanged, 1);
  EXPECT_EQ(_impWriteDrawingSettingsToDrawing(nullptr), 1);

  database_->startCommand();
  EXPECT_EQ(_impWriteDrawingSettingsToDrawing(own), 1);
  database_->endCommand();
  EXPECT_EQ(own->SettingsChanged, 0);
  ostrSettingsData *holder = OpenHolder(database_.get());
  // The one reader is this test's own open through OpenHolder.
  EXPECT_EQ(holder->readerCount(), 1) << "closed again after the write";
  // Forcing a write opens it for write, changed, so that the host saves it.
  EXPECT_EQ(holder->ForceWrite(), Vd_eOk);
  EXPECT_TRUE(holder->isWriteEnabled());
  EXPECT_TRUE(holder->isModified());
  holder->close();
  ReleaseDrawingSettings(&foreign);
}

TEST_F(SettingsTest, ABinarySaveClearsTheChangedFlagADxfSaveDoesNot) {
  DrawingSettings *s = GetDrawingSettingsFromDatabase(database_.get(), nullptr);
  s->SettingsChanged = 1;
  std::string dxf;
  // The DXF save has to come first, since the binary save clears the flag and would hide a wrong
  // reset here.
  ASSERT_EQ(database_->writeDxfText(&dxf), Vd_eOk);
  EXPECT_EQ(s->SettingsChanged, 1);
  DrawingBytes(database_.get());
  EXPECT_EQ(s->SettingsChanged, 0);
}

TEST_F(SettingsTest, TheSettingsRoundTripInBothFormsAndDamageIsRefused) {
  DrawingSettings *s = GetDrawingSettingsFromDatabase(database_.get(), nullptr);
  // The accented letter lies outside ASCII, so the title also checks the character conversion of
  // both forms.
  WStrCpy(s->ProjectTitle, kDrawingSettingsTextChars, u"Ring road \u00e9");
  s->PathLabelHeight = 2500;
  for (const bool dxf : {false, true}) {
    SCOPED_TRACE(dxf ? "DXF" : "DWG");
    VdDbDatabase copy(false);
    if (dxf) {
      std::string text;
      ASSERT_EQ(database_->writeDxfText(&text), Vd_eOk);
      ASSERT_EQ(copy.readDxfText(text), Vd_eOk);
    } else {
      const std::vector<uint8_t> bytes = DrawingBytes(database_.get());
      ASSERT_EQ(copy.readDwgBytes(bytes.data(), bytes.size()), Vd_eOk);
    }
    VdDbObjectId holder;
    DrawingSettings *read = GetDrawingSettingsFromDatabase(&copy, &holder);
    ASSERT_TRUE(read && read != s);
    EXPECT_FALSE(holder.isNull());
    EXPECT_EQ(std::u16string(read->ProjectTitle), u"Ring road \u00e9");
    EXPECT_EQ(read->PathLabelHeight, 2500);
  }
  EXPECT_TRUE(Messages().size() == 1) << "read drawings bring their own settings object";

  ostrSettingsData *holder = OpenHolder(database_.get());
  // The object's fields are filed straight into filers, without a whole drawing around them, so
  // that the data can be damaged precisely before it is read back.
  VdDxfFiler dxf(database_.get());
  ASSERT_EQ(holder->dxfOutFields(&dxf), Vd_eOk);
  VdDwgFiler dwg(database_.get());
  ASSERT_EQ(holder->dwgOutFields(&dwg), Vd_eOk);
  holder->close();
  std::vector<VdDxfGroup> groups = dxf.groups();
  // Group code 100 is the DXF subclass marker. Removing only this one leaves the values intact, so
  // the refusal must come from the missing marker.
  std::erase_if(groups, [](const VdDxfGroup &g) { return g.code == 100 && g.text == u"ostrOstraneSettings"; });
  dxf.setGroups(groups);
  ostrSettingsData unmarked;
  EXPECT_EQ(unmarked.dxfInFields(&dxf), Vd_eWrongSubclass);
  // Dropping the last three values makes the reader run out of data partway, which has to surface
  // as a filer error.
  dwg.truncate(dwg.values().size() - 3);
  ostrSettingsData cut;
  EXPECT_EQ(cut.dwgInFields(&dwg), Vd_eDwgFilerError);
}

TEST_F(SettingsTest, ClosingTheDrawingDetachesAndReleasesUnpinnedSettings) {
  DrawingSettings *s = GetDrawingSettingsFromDatabase(database_.get(), nullptr);
  ASSERT_EQ(s->UsedCounter, 2);  // the fixture's and the object's
  // The working drawing is cleared first so that it does not point at a destroyed database.
  vdbSetWorkingDatabase(nullptr);
  database_.reset();
  // The record can still be read here because the fixture's reference keeps it alive; only the
  // object's reference went with the drawing.
  EXPECT_EQ(s->Detached, 1);
  EXPECT_EQ(s->DwgDatabase, nullptr);
  EXPECT_EQ(s->UsedCounter, 1);

  // Pinned settings stay as they are.
  auto pinnedDrawing = std::make_unique<VdDbDatabase>(true);
  DrawingSettings *pinned = GetDrawingSettingsFromDatabase(pinnedDrawing.get(), nullptr);
  ASSERT_TRUE(pinned);
  pinned->Pinned = 1;
  // Kept only to compare addresses afterwards. Once the drawing is gone, this pointer must not be
  // followed.
  void *key = pinnedDrawing.get();
  pinnedDrawing.reset();
  EXPECT_EQ(pinned->Detached, 0);
  EXPECT_EQ(pinned->DwgDatabase, key);
  EXPECT_EQ(pinned->UsedCounter, 1);
  pinned->Pinned = 0;
  ReleaseDrawingSettings(&pinned);
}

TEST_F(SettingsTest, MovingAnEntityMakesSureOfTheWorkingDrawingsSettings) {
  VdDbObjectId id;
  TestEntity *entity = AddTestEntity(&id);
  ASSERT_EQ(Open(entity, id, VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(entity->CheckIfChangedDrawing(), 1);
  entity->close();
  VdDbObjectId holder;
  // Uses the search because it only looks. A settings request would file the object itself and
  // pass whatever CheckIfChangedDrawing had done.
  EXPECT_EQ(FindDrawingSettingsObjectId(database_.get(), &holder), 1);
}

}  // namespace
