// The drawing settings record: the bytes of the built-in defaults, write-read-write identity in the
// binary, host-filer and JSON forms (animations, commands, paths, delays and sub-reports included), the
// version check, the items' own rules and damaged data.
#include "tests/db/SettingsFixture.h"

#include "prk/PRK_STANDARDS.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using SettingsRecordTest = SettingsRecordFixture;

// Animations with every kind of item, two views and a script command.
void FillAnimations(DrawingSettings *s) {
  // The new record is appended, so list order is creation order and RowAt(list, 1) later finds the
  // second one made. The owner is the record that holds the list: the settings for animations and
  // views, an animation for its commands and paths, a path for its delays and sub-reports.
  auto add = [](int16_t id, size_t size, LinkedList *list, void *owner) {
    void *r = AllocateMemory(id, int32_t(size), __FILE__, __LINE__);
    RecordHeader(r)->Owner = owner;
    AddToLList(r, list);
    return r;
  };
  auto *command = static_cast<ScriptCommandDetails *>(
      add(STRUCTID_ScriptCommandDetails, sizeof(ScriptCommandDetails), &s->ScriptCommands, s));
  // copy writes the characters without a terminator, so the text ends only where the array already
  // holds a zero behind them. The same holds for the other fixed-size texts filled this way.
  std::u16string(u"ZOOM E").copy(command->Command, 6);
  for (int32_t i = 1; i <= 2; ++i) {
    auto *v = static_cast<AnimationView *>(add(STRUCTID_AnimationView, sizeof(AnimationView), &s->AnimationViews, s));
    v->ID = i;
    CopyTosChar(SCHAR_TAG, &v->Name, i == 1 ? u"Driver" : u"Bird & eye");
    v->Camera = {1000.5, -2000.25, 30.0};
    v->LensLength = 50.0;
    v->ViewTwist = 0.25;
  }
  for (int32_t i = 0; i < 2; ++i) {
    auto *a = static_cast<Animation *>(add(STRUCTID_Animation, sizeof(Animation), &s->Animations, s));
    // The count 6 fits the longer title; for First, copy stops at the string's own 5 characters.
    std::u16string(i ? u"Second" : u"First").copy(a->Title, 6);
    a->AnimateIn3D = i;
    a->CurrentIDCounter = 7 + i;
    // The second animation is made current, not the first, so a reader that simply took the head
    // of the list would be noticed.
    if (i == 1) s->CurrentAnimation = a;
    auto *c = static_cast<AnimationCommand *>(add(STRUCTID_AnimationCommand, sizeof(AnimationCommand), &a->AnimationCommands, a));
    c->PositionX = 10;
    // Too large for 16 bits, so a width stored in a short field would not survive the round trip.
    c->Width = 2000000;
    c->Time = 1.5;
    c->ObjectID = 3;
    std::u16string(u"PAUSE").copy(c->Command, 5);
    auto *p = static_cast<AnimationPath *>(add(STRUCTID_AnimationPath, sizeof(AnimationPath), &a->AnimationPaths, a));
    p->ID = 1;
    p->PathID = 42;
    p->HiddenDistanceAtStartOfPath = 2.5;
    p->AnimationFlags = 32;
    std::u16string(u"Fire").copy(p->VehicleSideText, 4);
    // Delays and sub-reports hang on the path, one level below the animation, so a reader has to
    // attach them to the path it read last.
    auto *d = static_cast<AnimationDelay *>(add(STRUCTID_AnimationDelay, sizeof(AnimationDelay), &p->AnimationDelays, p));
    d->Distance = 12.0;
    d->DelayTime = 3.0;
    auto *r = static_cast<AnimationSubReport *>(
        add(STRUCTID_AnimationSubReport, sizeof(AnimationSubReport), &p->AnimationSubReports, p));
    r->SubReportType = 508;
    r->Enabled = 1;
    r->Colour = 0x00FF00;
    // Two different ids in neighbouring entries show that the order within the array is kept; the
    // JSON test looks at the second one.
    r->OutlineOMID[0] = 11;
    r->OutlineOMID[1] = 12;
  }
}

// The last 20 bytes of a written record: a zero tag that ends the items, then four check words of
// 4 bytes each. WithItems cuts off exactly this length, and the damaged-end cases skip the first 4
// bytes when they supply the zero tag themselves.
const Bytes kTrailer = Concat({LE(0, 4), LE(43210, 4), LE(98765, 4), LE(12345, 4), LE(67890, 4)});

// ---- Forms -------------------------------------------------------------------------------------------------

TEST_F(SettingsRecordTest, BuiltInDefaultsInBinaryAndWriteReadWriteIdentity) {
  DrawingSettings *s = Settings();
  const Bytes bytes = Write(s);
  // 4 bytes of version and 20 of trailer must be there before the slices below are taken, hence an
  // assertion that stops the test.
  ASSERT_GT(bytes.size(), 24u);
  // The record opens with its data version, low byte first: 0x0002BFB3 is 180147. The version
  // tests below depend on this number, 180148 being the first version that is refused as newer.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0xB3, 0xBF, 0x02, 0x00}));
  EXPECT_EQ(Bytes(bytes.end() - 20, bytes.end()), kTrailer);

  // This record already has default styles of its own, as every record from Settings() has. Equal
  // bytes after the read therefore also show that the stored styles do not end up beside them as
  // duplicates.
  DrawingSettings *back = Settings();
  ASSERT_EQ(Read(bytes, back), 1) << Log();
  EXPECT_EQ(Write(back), bytes);

  FillAnimations(s);
  const Bytes full = Write(s);
  // The read goes into the record that was already read into once, so loading over earlier content
  // is covered too.
  ASSERT_EQ(Read(full, back), 1) << Log();
  EXPECT_EQ(Write(back), full);
  EXPECT_EQ(CountLListElements(&back->Animations), 2);
  // The pointer has to lead to the animation in the list of the record just read, not to the one
  // in the source record, so it is compared with that list's own second row.
  EXPECT_EQ(back->CurrentAnimation, RowAt<Animation>(back->Animations, 1));
}

TEST_F(SettingsRecordTest, HostFilerRoundTripsFieldByField) {
  DrawingSettings *s = Settings();
  FillAnimations(s);
  std::u16string(u"Ring road").copy(s->ProjectTitle, 9);
  // A value set apart from the defaults, so that the tape holds more than what a fresh record
  // would show anyway.
  s->AutoCheckScale = 3;
  FieldTape tape;
  WriteStreamDetails w;
  tape.InstallWriter(&w);
  ASSERT_EQ(WriteDrawingSettingsToStream(&w, u"DwgSettings", s, 0), 1);

  DrawingSettings *back = Settings();
  ReadStreamDetails r;
  tape.InstallReader(&r, 0);
  // The tape notes the first disagreement between what the reader asks for and what was stored;
  // printing it tells which field broke the order.
  ASSERT_EQ(ReadDrawingSettingsFromStream(&r, u"DwgSettings", back, 0), 1) << tape.mismatch;
  // A reader that stopped early could still return 1, so the position on the tape is checked
  // against its length.
  EXPECT_EQ(tape.next, tape.fields.size()) << "every field is read";
  FieldTape again;
  // The same stream details are pointed at a second tape, so from here on the writer fills that
  // one and the first stays as it was for the comparison.
  again.InstallWriter(&w);
  ASSERT_EQ(WriteDrawingSettingsToStream(&w, u"DwgSettings", back, 0), 1);
  // The loop indexes both tapes with one counter, so unequal lengths have to end the test here.
  ASSERT_EQ(again.fields.size(), tape.fields.size());
  for (size_t i = 0; i < tape.fields.size(); ++i) {
    const TapeField &a = tape.fields[i], &b = again.fields[i];
    EXPECT_TRUE(a.Type == b.Type && a.Name == b.Name && a.Integer == b.Integer && a.Real == b.Real && a.Text == b.Text)
        << "field " << i << " " << std::string(a.Name.begin(), a.Name.end());
  }
  EXPECT_EQ(std::u16string(back->ProjectTitle), u"Ring road");
}

TEST_F(SettingsRecordTest, JsonWriteReadWriteIdentityWithAnimations) {
  DrawingSettings *s = Settings();
  FillAnimations(s);
  AddToLList(AllocateMemory(STRUCTID_ParkingLayoutZone, int32_t(sizeof(ParkingLayoutZone)), __FILE__, __LINE__),
             &s->ParkingLayoutZones);
  // The zone was appended just above, so the tail is the new one and the default zone stays in
  // front of it.
  auto *zone = static_cast<ParkingLayoutZone *>(s->ParkingLayoutZones.Tail);
  zone->ID = 5;
  CopyTosChar(SCHAR_TAG, &zone->Name, u"Staff");
  JsonWriter w;
  ASSERT_EQ(WriteDrawingSettingsToStream(&w.ws, u"DrawingSettings", s, 0), 1);
  const std::string text = w.Text();

  DrawingSettings *back = Settings();
  JsonReader r(text);
  ASSERT_EQ(ReadDrawingSettingsFromStream(&r.rs, u"DrawingSettings", back, 0), 1) << Log();
  JsonWriter again;
  ASSERT_EQ(WriteDrawingSettingsToStream(&again.ws, u"DrawingSettings", back, 0), 1);
  // Comparing the whole text covers every stored member at once; the checks after it make sure
  // that the nested items really are in the record and were not left out of both texts alike.
  EXPECT_EQ(again.Text(), text);
  auto *a = RowAt<Animation>(back->Animations, 1);
  ASSERT_NE(a, nullptr);
  auto *p = RowAt<AnimationPath>(a->AnimationPaths, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(CountLListElements(&a->AnimationCommands), 1);
  EXPECT_EQ(RowAt<AnimationDelay>(p->AnimationDelays, 0)->DelayTime, 3.0);
  EXPECT_EQ(RowAt<AnimationSubReport>(p->AnimationSubReports, 0)->OutlineOMID[1], 12);
  // The target started with a default zone of its own. A count of 2 and not 3 shows that the
  // stored zones take its place instead of being added to it.
  EXPECT_EQ(CountLListElements(&back->ParkingLayoutZones), 2) << "the drawing's default zone and Staff";
  EXPECT_EQ(CountLListElements(&back->AnimationViews), 2);
}

// ---- Version check -----------------------------------------------------------------------------------------

TEST_F(SettingsRecordTest, VersionCheckOfTheRecord) {
  // Only the start of each message is compared, so the wording after it can change without
  // touching this test.
  const std::u16string newerDrawing = u"This drawing file contains data produced in a newer version";
  const std::u16string newerFile = u"Your Pelorin settings file contains data produced in a newer";
  const std::u16string beta = u"This drawing file contains data produced in a beta release";
  struct Case {
    int32_t version, settingsFile, status;
    std::u16string message;
  };
  // The input is nothing but the 4 version bytes, so the verdict has to come from the version
  // alone. 180148 is one above the current 180147, and its negative is refused the same way. 10
  // and 299 are reported as beta data with status -1, while 0 fails with -1 and no message. The
  // settingsFile flag changes only the wording.
  const Case cases[] = {
      {180148, 0, -16, newerDrawing}, {180148, 1, -16, newerFile}, {-180148, 0, -16, newerDrawing},
      {10, 0, -1, beta},              {299, 0, -1, beta},          {0, 0, -1, u""},
  };
  for (const Case &c : cases) {
    DBHostText::Lines().clear();
    // Each case needs new settings: a refused newer version leaves a mark in the record, and the
    // next refusal would then be silent.
    DrawingSettings *s = Settings();
    EXPECT_EQ(Read(LE(uint32_t(c.version), 4), s, c.settingsFile), c.status) << c.version;
    if (c.message.empty()) {
      EXPECT_TRUE(DBHostText::Lines().empty()) << c.version;
    } else {
      ASSERT_EQ(DBHostText::Lines().size(), 1u) << c.version;
      EXPECT_EQ(DBHostText::Lines()[0].substr(0, c.message.size()), c.message) << c.version;
    }
  }
  // A second newer read of the same settings is refused silently; the highest version is kept.
  DBHostText::Lines().clear();
  DrawingSettings *s = Settings();
  EXPECT_EQ(Read(LE(190000, 4), s), -16);
  // 180150 is also newer than the current version but lower than the 190000 already noted, so it
  // must neither lower the mark nor produce a second message.
  EXPECT_EQ(Read(LE(180150, 4), s), -16);
  EXPECT_EQ(Read(Write(Settings()), s), -16) << "acceptable data too, until the mark is cleared";
  EXPECT_EQ(DBHostText::Lines().size(), 1u);
  EXPECT_EQ(s->HighestDataVersion, 190000);
}

// ---- Items ----------------------------------------------------------------------------------------------------

TEST_F(SettingsRecordTest, ItemsKeepTheirRules) {
  DrawingSettings *s = Settings();
  FillAnimations(s);
  // 501 outline ids fill the sub-report: all are written and read, with no 0 among them.
  auto *path = RowAt<AnimationPath>(RowAt<Animation>(s->Animations, 0)->AnimationPaths, 0);
  auto *sub = RowAt<AnimationSubReport>(path->AnimationSubReports, 0);
  // The ids run from 1000 to 1500, so the last used entry, index 500, must come back as 1500.
  for (int32_t i = 0; i < kAnimationOutlineIDs; ++i) sub->OutlineOMID[i] = 1000 + i;
  // A second view with the first one's id reads back as the first alone.
  RowAt<AnimationView>(s->AnimationViews, 1)->ID = 1;
  const Bytes bytes = Write(s);
  DrawingSettings *back = Settings();
  ASSERT_EQ(Read(bytes, back), 1) << Log();
  auto *subBack = RowAt<AnimationSubReport>(
      RowAt<AnimationPath>(RowAt<Animation>(back->Animations, 0)->AnimationPaths, 0)->AnimationSubReports, 0);
  EXPECT_EQ(subBack->OutlineOMID[500], 1500);
  // The entry behind the last id is still part of the array and stays 0, which shows that the
  // reader stops after 501 ids.
  EXPECT_EQ(subBack->OutlineOMID[501], 0);
  ASSERT_EQ(CountLListElements(&back->AnimationViews), 1);
  EXPECT_EQ(std::u16string(sCharPtr(RowAt<AnimationView>(back->AnimationViews, 0)->Name)), u"Driver");

  // Omitting the animations writes none, and reading that back leaves none.
  ASSERT_EQ(Read(Write(s, 1), back), 1);
  // The target held two animations and a view from the read before, so empty lists mean that
  // reading clears them. The current animation has to be cleared along with them, as it would
  // otherwise point to a released record.
  EXPECT_EQ(back->Animations.Head, nullptr);
  EXPECT_EQ(back->AnimationViews.Head, nullptr);
  EXPECT_EQ(back->CurrentAnimation, nullptr);
}

// The base (-1), default (-2) and named views of an animation come back value for value, far from the
// origin and with negative ids; the run-time members are not stored.
TEST_F(SettingsRecordTest, TheBaseDefaultAndNamedViewsReadBackValueForValue) {
  DrawingSettings *s = Settings();
  const int32_t ids[] = {-1, -2, 3};
  for (int32_t i = 0; i < 3; ++i) {
    auto *v = static_cast<AnimationView *>(AllocateMemory(STRUCTID_AnimationView, int32_t(sizeof(AnimationView)), __FILE__, __LINE__));
    RecordHeader(v)->Owner = s;
    AddToLList(v, &s->AnimationViews);
    v->ID = ids[i];
    if (ids[i] > 0) CopyTosChar(SCHAR_TAG, &v->Name, u"From the kerb");
    // Multiplication binds before the bitwise or, so the three views get the flags 5, 13 and 21.
    v->Flags = 1 | 4 | 8 * i;
    v->ImageStyle = 6 - i;
    // Coordinates in the millions with a difference of 1 between views; at 5e8 a single-precision
    // value has steps of 32, so a detour through float would show up in the exact comparisons
    // below.
    v->Camera = {-4.25e6 + i, 3.5e9 / 7, 120.125};
    v->Target = {-4.25e6 - i, 5e8, -0.1};
    v->ViewDir = {0.1 * i, -0.866, 0.5};
    v->FrontClipDistance = 12.5 + i;
    v->BackClipDistance = -7.75;
    v->LensLength = 18.0 + 10 * i;
    v->ViewHeight = 333.0 / 3;
    v->ViewWidth = 1.5 * 333.0 / 3;
    v->ViewTwist = -2.2 + i;
    // Set to non-zero values on purpose: only then do the zeros expected at the end show that
    // these two members are left out of the stored form.
    v->UpVector = {0, 0, 1};
    v->FurtherValue = 9;
  }
  DrawingSettings *back = Settings();
  ASSERT_EQ(Read(Write(s), back), 1) << Log();
  ASSERT_EQ(CountLListElements(&back->AnimationViews), 3);
  for (int32_t i = 0; i < 3; ++i) {
    // Views are matched by row, so the comparison also requires that the list order is kept.
    const auto *a = RowAt<AnimationView>(s->AnimationViews, i), *b = RowAt<AnimationView>(back->AnimationViews, i);
    EXPECT_EQ(b->ID, a->ID);
    EXPECT_EQ(std::u16string(sCharPtr(b->Name)), std::u16string(sCharPtr(a->Name)));
    EXPECT_EQ(b->Flags, a->Flags);
    EXPECT_EQ(b->ImageStyle, a->ImageStyle);
    // Pointers to members let one loop compare every point, and the next one every plain value; a
    // newly stored member has to be added to the matching list to be covered.
    for (auto point : {&AnimationView::Camera, &AnimationView::Target, &AnimationView::ViewDir}) {
      EXPECT_EQ((b->*point).x, (a->*point).x) << i;
      EXPECT_EQ((b->*point).y, (a->*point).y) << i;
      EXPECT_EQ((b->*point).z, (a->*point).z) << i;
    }
    for (auto value : {&AnimationView::FrontClipDistance, &AnimationView::BackClipDistance, &AnimationView::LensLength,
                       &AnimationView::ViewHeight, &AnimationView::ViewWidth, &AnimationView::ViewTwist})
      EXPECT_EQ(b->*value, a->*value) << i;
    EXPECT_EQ(b->UpVector.z, 0.0) << "not stored";
    EXPECT_EQ(b->FurtherValue, 0.0) << "not stored";
  }
}

// Bytes of a record with items added after its own: the record cut before its end tag and trailer,
// then items and trailer.
Bytes WithItems(const Bytes &record, const Bytes &items, const Bytes &trailer) {
  // The record must end in the 20 bytes of kTrailer. Its zero tag goes too, so a caller who wants
  // the items to end properly passes LE(0, 4) as the last item.
  return Concat({Bytes(record.begin(), record.end() - 20), items, trailer});
}

TEST_F(SettingsRecordTest, ItemsWithoutTheirOwnerAndDamagedEndsAreCorrupt) {
  DrawingSettings *s = Settings();
  DropReportStylesList(&s->ReportingStyles);  // no style item: an attribute has no style to join
  const Bytes record = Write(s);
  struct Case {
    const char *what;
    Bytes items, trailer;
    int32_t status;
    bool truncated;
  };
  // The first four rows fail at the item's tag, so nothing has to follow it. The rows with foreign
  // trailers have the right length but the wrong words, and only those are logged as truncated; a
  // trailer that is simply absent is logged as corrupt alone. The last row puts the original
  // record together again and shows that the cutting itself does no harm.
  const Case cases[] = {
      {"a command before any animation", LE(421, 4), {}, -1, false},
      {"a delay before any path", LE(423, 4), {}, -1, false},
      {"an attribute before any style", LE(751, 4), {}, -1, false},
      {"a junction standard", LE(1503, 4), {}, -1, false},
      {"no trailer", LE(0, 4), {}, -1, false},
      {"the library's trailer", LE(0, 4), Concat({LE(98765, 4), LE(43210, 4), LE(12345, 4), LE(67890, 4)}), -1, true},
      {"the drawing model's trailer", LE(0, 4), Concat({LE(43510, 4), LE(98565, 4), LE(12545, 4), LE(67590, 4)}), -1,
       true},
      {"its own trailer", LE(0, 4), Bytes(kTrailer.begin() + 4, kTrailer.end()), 1, false},
  };
  for (const Case &c : cases) {
    // The log is removed before each case, so that the searches below see only the messages of
    // this read.
    std::filesystem::remove(log_);
    DrawingSettings *back = Settings();
    EXPECT_EQ(Read(WithItems(record, c.items, c.trailer), back), c.status) << c.what;
    const std::string log = Log();
    EXPECT_EQ(log.find("Data is truncated") != std::string::npos, c.truncated) << c.what;
    EXPECT_EQ(log.find("Data is corrupt") != std::string::npos, c.status != 1) << c.what;
  }
}

TEST_F(SettingsRecordTest, RoundaboutSurfaceFlagsOfOlderData) {
  // At 180000 a record with neither 0x100000 nor 0x400000 gets 0x400000 on reading: 0 becomes
  // 0x400000, while 0x100000 stays as it is. At 180147 a stored 0 remains 0. The bit 0x4000 does
  // not come back at either version, so 0x504000 gives 0x500000.
  const struct {
    int32_t version, stored, read;
  } cases[] = {
      {180000, 0x100000, 0x100000}, {180000, 0, 0x400000},       {180000, 0x404000, 0x400000},
      {180147, 0, 0},               {180147, 0x504000, 0x500000},
  };
  for (const auto &c : cases) {
    DrawingSettings *s = Settings();
    CloseLibraryDatabase(nullptr, &s->VehiclePool);
    // The parking pool's records have version rules of their own: this record is written without it.
    DropParkingLayoutStandardFile(&s->ParkingStandardPool);
    s->SurfaceConstructionFlags = c.stored;
    Bytes bytes = Write(s);
    const Bytes v = LE(uint32_t(c.version), 4);
    // The writer stamps the current version, so the first 4 bytes are overwritten afterwards. This
    // works only while the rest of the record has the same layout at both versions.
    std::copy(v.begin(), v.end(), bytes.begin());
    DrawingSettings *back = Settings();
    ASSERT_EQ(Read(bytes, back), 1) << c.version << " " << c.stored << Log();
    EXPECT_EQ(back->SurfaceConstructionFlags, c.read) << c.version << " " << c.stored;
  }
}

// ---- Older data ----------------------------------------------------------------------------------------------
// The older layouts are built field by field on a tape of named fields (every name and type is checked
// as the reader asks for it). The shared compound fields and sub-records the record embeds (version data,
// units, identifiers, the default graphics, report and model, the pool header) keep their own legacy
// rules, tested with them: their stored form at a version is taken from what their readers consume.

struct OldRecord {
  FieldTape tape;
  // Fields are appended in the order of the calls, and that order is the stored layout. One
  // overload takes fields written out by hand, the other the list that Probe returns.
  void Add(std::initializer_list<TapeField> f) { tape.fields.insert(tape.fields.end(), f.begin(), f.end()); }
  void Add(const std::vector<TapeField> &f) { tape.fields.insert(tape.fields.end(), f.begin(), f.end()); }
};

// The record as data of version v stored it, with its items ended and the given trailer words.
OldRecord OldSettings(int32_t v, DrawingSettings *scratch, std::initializer_list<int32_t> trailer) {
  using T = FieldTape;
  OldRecord o;
  // The unit's own reader is run at version v, and the fields it asks for become part of the tape;
  // the unit it produces is not used.
  auto unit = [&](const char16_t *name) {
    o.Add(Probe(v, [&](ReadStreamDetails *r) {
      ScalingUnitDetails *u = nullptr;
      ReadUnitFromStream(r, name, &u);
    }));
  };
  o.Add({T::Long(u"DataVersion", v)});
  // The embedded records are read into scratch, whose contents change on the way, so callers pass
  // settings other than the ones under test.
  o.Add(Probe(v, [&](ReadStreamDetails *r) { ReadVersionDataFromStream(r, u"VersionData", &scratch->VersionData); }));
  o.Add(Probe(v, [&](ReadStreamDetails *r) {
    ReadGraphicDetailsFromStream(r, u"DefaultPathGraphicSettings", &scratch->DefaultPathGraphicSettings, scratch);
  }));
  // Version 305 is where the main report replaces the single report. Before it, the old definition
  // is read into a temporary record that is released again, since only its field list is wanted.
  if (v >= 305) {
    o.Add(Probe(v, [&](ReadStreamDetails *r) {
      ReadMainReportDetailsFromStream(r, u"DefaultMainReportSettings", &scratch->DefaultMainReportSettings, scratch,
                                      nullptr);
    }));
  } else {
    o.Add(Probe(v, [&](ReadStreamDetails *r) {
      auto *old = static_cast<ReportDetails *>(
          AllocateMemory(STRUCTID_ReportDetails, int32_t(sizeof(ReportDetails)), __FILE__, __LINE__));
      ReadReportDetailsFromStream(r, u"Report", old, scratch);
      ReleaseOldReport(old);
    }));
  }
  o.Add(Probe(v, [&](ReadStreamDetails *r) {
    ReadModelDetailsFromStream(r, u"DefaultModelSettings", nullptr, &scratch->DefaultModelSettings, nullptr);
  }));
  // One additional long that only data before 87500 has; the reader must step over it to stay in
  // line with the fields that follow.
  if (v < 87500) o.Add({T::Long(u"DwgSettings", 0)});
  o.Add({T::Text(u"ProjectTitle", u"Old depot"), T::Text(u"ProjectNotes", u"")});
  if (v >= 92200) o.Add({T::Long(u"UseHostDrawingSettings", 0)});
  unit(u"DrawingUnits");
  o.Add({T::Double(u"UnitsPerDrawingUnit", 1.0)});
  if (v >= 303) o.Add({T::Double(u"DrawingUnitsPerMasterUnit", 1.0)});
  for (const char16_t *name : {u"LibraryUnits", u"LibraryAngularUnits", u"LibrarySpeedUnits", u"LibraryTimeUnits",
                               u"ReportingUnits", u"ReportingAngularUnits", u"ReportingSpeedUnits",
                               u"ReportingTimeUnits"})
    unit(name);
  // Data before 305 has no label heights, so the reader has to find them elsewhere; the defaults
  // test below checks where they come from.
  if (v >= 305) o.Add({T::Long(u"VehicleLabelHeight", 2500), T::Long(u"PathLabelHeight", 3500)});
  // The value 77 goes nowhere. It is there so that a reader which skips this field falls out of
  // step at once.
  if (v < 393) o.Add({T::Long(u"Dummy", 77)});
  if (v >= 87500) o.Add({T::Long(u"PlotConstructionLines", 0)});
  if (v >= 88000) o.Add({T::Long(u"SurfaceFlags", 0), T::Text(u"SurfaceName", u"")});
  if (v >= 92300) {
    o.Add(Probe(v, [&](ReadStreamDetails *r) {
      CADObjectIdentifier id{};
      ReadCADObjectIdentifierWithDefaultTypeFromStream(r, u"SurfaceCADObjectID", &id);
    }));
    o.Add({T::Text(u"EGSurfaceName", u"")});
    o.Add(Probe(v, [&](ReadStreamDetails *r) {
      CADObjectIdentifier id{};
      ReadCADObjectIdentifierWithDefaultTypeFromStream(r, u"EGSurfaceCADObjectID", &id);
    }));
  }
  o.Add({T::Long(u"AutoCheckScale", 4), T::Long(u"PromptScale", 0)});
  if (v >= 675) o.Add({T::Long(u"DrivingConvention", 0)});
  o.Add({T::Long(u"SkipScaleChecks", 0), T::Long(u"LayeringConvention", 0), T::Long(u"LayeringPromptMode", 0)});
  if (v >= 420) o.Add({T::Long(u"LevelNumber", 3)});
  if (v >= 88000) o.Add({T::Text(u"AnimationLayerName", u"ANIM"), T::Text(u"MelbrinPathBaseLayerName", u"P#")});
  if (v >= 303) o.Add({T::Long(u"ScriptCommandChanged", 0), T::Text(u"ScriptFileName", u"")});
  // This limit and the next are exclusive, unlike the others: the first version with these fields
  // is 751, and the acceleration settings begin at 756.
  if (v > 750)
    for (const char16_t *name : {u"AnimationSetViewAngle", u"AnimationSetViewOnlyWhenNotDefined", u"AnimationViewAngle",
                                 u"AnimationRevertOnClose", u"AnimationPerspectiveMode", u"AnimationImageStyle"})
      o.Add({T::Long(name, 0)});
  if (v > 755) {
    for (const char16_t *name :
         {u"AnimationHideAllLayersDuringAnimation", u"AnimationEnableAccelerationAndDeceleration",
          u"AnimationAccelerateAtStartOfPath", u"AnimationDecelerateAtEndOfPath",
          u"AnimationAccelerateAndDecelerateAtPauses", u"AnimationRateOfAcceleration", u"AnimationRateOfDeceleration"})
      o.Add({T::Long(name, 0)});
    if (v >= 85102) o.Add({T::Long(u"Animation3DBlocks", 0)});
  }
  if (v < 392)
    o.Add(Probe(v, [&](ReadStreamDetails *r) { ReadLibraryHeaderFromStream(r, u"VehiclePool", scratch->VehiclePool); }));
  // The zero object type ends the items, as the first word of kTrailer does in the binary form.
  // None of the older records built here has an item before it.
  o.Add({T::Long(u"ObjectType", 0)});
  const char16_t *names[] = {u"CheckLong1", u"CheckLong2", u"CheckLong3", u"CheckLong4"};
  size_t i = 0;
  // There are four names, so a trailer may have at most four words; with fewer or none the tape
  // simply ends sooner.
  for (int32_t word : trailer) o.Add({T::Long(names[i++], word)});
  return o;
}

// The tape is taken by reference because reading moves its position and may fill in its mismatch,
// both of which the callers look at afterwards.
int32_t ReadTape(FieldTape &tape, int32_t version, DrawingSettings *s) {
  ReadStreamDetails r;
  tape.InstallReader(&r, version);
  return ReadDrawingSettingsFromStream(&r, u"DwgSettings", s, 0);
}

TEST_F(SettingsRecordTest, OlderRecordsTakeTheDefaultsOfTheirVersion) {
  // Values that no tape contains, so label heights of 1234 and 5678 can only come from the
  // template, while 2500 and 3500 can only come from the stored record.
  block_->TemplateDrawingSettings.VehicleLabelHeight = 1234;
  block_->TemplateDrawingSettings.PathLabelHeight = 5678;
  // Each version lies one below a change of layout: 304 before the main report and label heights
  // of 305, 87499 before the fields of 87500. 304 is also below 420 and so has neither a level
  // number nor check words.
  for (int32_t v : {304, 87499}) {
    OldRecord o = v < 420 ? OldSettings(v, Settings(), {}) : OldSettings(v, Settings(), {43210, 98765, 12345, 67890});
    if (v < 305) {
      // The old report definition becomes the default main report; the layer names of its attribute
      // sets are copied over and the old record's own released with it.
      o.tape.At(u"ReportNumber").Integer = 9;
      o.tape.At(u"Title").Text = u"Old report";
      // Only texts are changed, not the number or order of fields, so the layout that Probe
      // recorded stays valid.
      for (size_t i = o.tape.Find(u"ReportNumber"); i < o.tape.Find(u"ProjectTitle"); ++i)
        if (o.tape.fields[i].Name == u"LayerName") o.tape.fields[i].Text = u"Report layer";
    }
    DrawingSettings *s = Settings();
    // These start out different from the expected results, so the checks below cannot pass on
    // values that the reader left alone.
    s->PlotConstructionLines = 0;
    s->LevelNumber = 5;
    s->UseHostDrawingSettings = 0;
    ASSERT_EQ(ReadTape(o.tape, v, s), 1) << v << " " << o.tape.mismatch << Log();
    EXPECT_EQ(o.tape.next, o.tape.fields.size()) << v << ": every stored field is read, the Dummy and extra long too";
    EXPECT_EQ(std::u16string(s->ProjectTitle), u"Old depot") << v;
    EXPECT_EQ(s->AutoCheckScale, 4) << v;
    if (v < 305) {
      EXPECT_EQ(s->DefaultMainReportSettings.ReportNumber, 9);
      EXPECT_EQ(std::u16string(sCharPtr(s->DefaultMainReportSettings.Title)), u"Old report");
      EXPECT_EQ(s->VehicleLabelHeight, 1234);
      EXPECT_EQ(s->PathLabelHeight, 5678);
    } else {
      EXPECT_EQ(s->VehicleLabelHeight, 2500);
      EXPECT_EQ(s->PathLabelHeight, 3500);
    }
    EXPECT_EQ(s->PlotConstructionLines, 1) << v;
    // The tape has no layer names before 88000, so both come from the reader's defaults for older
    // data.
    EXPECT_EQ(std::u16string(s->AnimationLayerName), u"0") << v;
    EXPECT_EQ(std::u16string(s->MelbrinPathBaseLayerName), u"OST#") << v;
    // At 87499 the stored 3 is taken; at 304 nothing is stored, and the 5 set above must be
    // replaced by 0.
    EXPECT_EQ(s->LevelNumber, v >= 420 ? 3 : 0) << v;
    EXPECT_EQ(s->UseHostDrawingSettings, 1) << v;
  }
}

// The tape's fields in the binary form, each through the stream layer's writer of its type.
Bytes BinaryOf(const FieldTape &tape) {
  BinaryWriter w;
  for (const TapeField &f : tape.fields) {
    const char16_t *name = f.Name.c_str();
    // The tape keeps numbers in one wide integer or real member, so each is narrowed here to the
    // width of its stored type.
    switch (f.Type) {
      case 'l': WriteLongToStream(&w.ws, name, int32_t(f.Integer)); break;
      case 's': WriteShortToStream(&w.ws, name, uint16_t(f.Integer)); break;
      case 'd': WriteDoubleToStream(&w.ws, name, f.Real); break;
      case 'f': WriteFloatToStream(&w.ws, name, float(f.Real)); break;
      case 't': WriteStringToStream(&w.ws, name, f.Text.c_str()); break;
      case 'c': WriteCharToStream(&w.ws, name, uint8_t(f.Integer)); break;
      // Any other type is written as an empty identifier, without the tape's value. A new kind of
      // tape field therefore needs a case of its own above.
      default: {
        CADObjectIdentifier id{};
        WriteCADObjectIdentifierToStream(&w.ws, name, &id);
      }
    }
  }
  return w.Finish();
}

// The old report with layer names in the binary form that drawing-model and export-data files hold:
// read into the default main report without a leak. With OSTR_FUZZ_CORPUS naming the corpus folder
// (fuzz/corpus) the body is also written as a seed of fuzz_data_records.
TEST_F(SettingsRecordTest, AnOldReportWithLayerNamesInTheBinaryForm) {
  OldRecord o = OldSettings(304, Settings(), {});
  o.tape.At(u"Title").Text = u"Old report";
  for (size_t i = o.tape.Find(u"ReportNumber"); i < o.tape.Find(u"ProjectTitle"); ++i)
    if (o.tape.fields[i].Name == u"LayerName") o.tape.fields[i].Text = u"Report layer";
  const Bytes bytes = BinaryOf(o.tape);
  DrawingSettings *s = Settings();
  ASSERT_EQ(Read(bytes, s), 1) << Log();
  EXPECT_EQ(std::u16string(sCharPtr(s->DefaultMainReportSettings.Title)), u"Old report");
  EXPECT_EQ(std::u16string(s->ProjectTitle), u"Old depot");
  // An unset or empty variable skips the export, so a normal run writes no files.
  if (const char *corpus = std::getenv("OSTR_FUZZ_CORPUS"); corpus && corpus[0]) {
    std::filesystem::create_directories(std::filesystem::path(corpus) / "fuzz_data_records");
    std::ofstream out(std::filesystem::path(corpus) / "fuzz_data_records" / "settings_old_report_layers", std::ios::binary);
    // One zero byte goes in front, so the record's body starts at offset 1 of the seed.
    out.put(0);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  }
}

TEST_F(SettingsRecordTest, TrailerOfOlderRecords) {
  struct Case {
    int32_t version;
    std::initializer_list<int32_t> trailer;
    int32_t status;
    bool truncated;
  };
  // Check words are required from 420 on: the same record without them passes at 419 and fails at
  // 420. In the third row only the last word is off by one, which shows that the comparison goes
  // right to the end of the trailer.
  const Case cases[] = {
      {420, {}, -1, false},
      {420, {43510, 98565, 12545, 67590}, -1, true},
      {420, {43210, 98765, 12345, 67891}, -1, true},
      {420, {43210, 98765, 12345, 67890}, 1, false},
      {419, {}, 1, false},
  };
  for (const Case &c : cases) {
    std::filesystem::remove(log_);
    OldRecord o = OldSettings(c.version, Settings(), c.trailer);
    DrawingSettings *s = Settings();
    // A failed read is expected in some rows, so the status is compared without stopping and the
    // remaining rows still run.
    EXPECT_EQ(ReadTape(o.tape, c.version, s), c.status) << c.version << " " << c.trailer.size() << o.tape.mismatch;
    const std::string log = Log();
    EXPECT_EQ(log.find("Data is truncated") != std::string::npos, c.truncated) << c.version;
    EXPECT_EQ(log.find("Data is corrupt") != std::string::npos, c.status != 1) << c.version;
    if (c.status == 1) {
      EXPECT_EQ(s->LevelNumber, c.version >= 420 ? 3 : 0);
    }
  }
}

TEST_F(SettingsRecordTest, EveryPrefixOfARecordFailsCleanly) {
  DrawingSettings *s = Settings();
  // With animations filled in, the cuts also fall inside nested items and not just in the fixed
  // fields.
  FillAnimations(s);
  const Bytes bytes = Write(s);
  DrawingSettings *back = Settings();
  // The step grows with the length: each prefix up to 64 bytes is tried, then every second one,
  // and around 640 bytes every eleventh. This keeps the number of reads small for a long record.
  // The full length is left out, as it would succeed.
  for (size_t n = 0; n < bytes.size(); n += 1 + n / 64) {
    // One target serves all the reads, so a failed read must leave it in a state that the next can
    // load over. Even the empty input and a cut version number give -1, not the -16 of newer data.
    EXPECT_EQ(Read(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(n)), back), -1) << n;
  }
}

}  // namespace
