// The record header: the display text of a data version, the data-version check of entity records (with
// and without a drawing's memory) and of file bodies, the header's round trip in binary and through the
// host filer, truncated data, pre-release data, and the legacy header forms.
#include "tests/clay/BlockFixture.h"
#include "tests/db/StreamFixture.h"
#include "tests/db/StreamHostFiler.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_UNITS.h"
#include "platform/win/WinString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

// Copies the sChar text into a std::u16string, so that EXPECT_EQ compares characters instead of
// pointers.
std::u16string Text(const sChar *s) { return sCharPtr(s); }

// Collects the list up to and including its terminating 0, so an expected value such as {1802,
// 1801, 0} also proves where the list stops. Entries behind the 0 are not looked at.
std::vector<int32_t> SavedVersions(const VersionDataBlock &block) {
  std::vector<int32_t> list;
  for (int32_t v : block.SavedVersions) {
    list.push_back(v);
    if (v == 0) break;
  }
  return list;
}

// Builds a valid identifier whose payload differs from byte to byte, so a shifted or shortened
// payload shows up in a comparison. Byte i holds seed + 3 * i cut to 8 bits: with seed 4,
// Payload[71] is 4 + 213 = 217.
CADObjectIdentifier Identifier(uint16_t type, uint8_t seed) {
  CADObjectIdentifier id{};
  id.Valid = 1;
  id.ObjectType = type;
  for (size_t i = 0; i < kCADObjectIdentifierPayloadBytes; ++i) id.Payload[i] = uint8_t(seed + 3 * i);
  return id;
}

// Allocates a record and links it into the list, where DropHostInterfaceData later releases it
// with the header. The id and T must belong together, because the id names the record kind while
// sizeof(T) sets its size.
template <typename T>
T *NewItem(int16_t id, LinkedList *list) {
  auto *item = static_cast<T *>(ALLOCATE_RECORD(id, sizeof(T)));
  AddToLList(item, list);
  return item;
}

// A header with every kind of field and item.
void FillHost(HostInterfaceData *h) {
  // Only two entries are set; the 0 that ends the list comes from the value-initialised header.
  // The writer puts its own version in front, so this list is read back as 1802, 1801, 1702, 0.
  h->VersionData.SavedVersions[0] = 1801;
  h->VersionData.SavedVersions[1] = 1702;
  h->ID = 17;
  h->ReportingStyleID = 1003;
  CopyTosChar(SCHAR_TAG, &h->Title, u"Path 1");
  // The Greek letter does not fit in 8 bits, so a narrowing conversion of the text would be
  // noticed.
  CopyTosChar(SCHAR_TAG, &h->Comment, u"A & B \u03A9");
  CopyTosChar(SCHAR_TAG, &h->Draftsman, u"JS");
  // Three spaces in a row must survive in current data. In the old header of LegacyHeaders the
  // same run in the description becomes a line break.
  CopyTosChar(SCHAR_TAG, &h->Description, u"two   spaces");
  h->DrivingConvention = 1;
  h->UpdateCounter = 12;
  h->LayeringConvention = 2;
  h->UpdateCounterAtLastAudit = 11;
  h->LevelNumber = -3;
  FindScalingUnitFromID(21, &h->DrawingUnits);
  h->DBUnitToDwgDistanceFactor = 0.001;
  // One third has no exact binary form, so the later test for equality fails if any digit is lost
  // on the way.
  h->UnitToDUFactor = 1.0 / 3.0;
  // The three flags separate what a write clears from what it keeps: afterwards the change mark is
  // gone from the header, and the other two remain.
  h->LinkedFlags = LINKED_Visited | LINKED_ChangeMark | LINKED_Changed;
  h->SurfaceFlags = 0x55;
  h->SurfaceCADObjectID = Identifier(1000, 1);

  auto *audit = NewItem<AuditException>(STRUCTID_AuditException, &h->AuditExceptions);
  audit->AuditRef = 4;
  audit->CustomID1 = 1;
  audit->CustomID2 = 2;
  // All 16 bits set must come back as 0xFFFF here, while the MinMax of the warning symbol below
  // must come back as -1. The pair guards the signedness of the two fields.
  audit->MinMax = 0xFFFF;
  CopyTosChar(SCHAR_TAG, &audit->ResultValues3Sub2, u"r3s2");
  audit->AuditTestNo = 44;
  audit->Flags = 1;
  audit->ChangedDate = 20180101;
  CopyTosChar(SCHAR_TAG, &audit->Justification, u"ok");
  CopyTosChar(SCHAR_TAG, &audit->Computer, u"PC");

  auto *symbol = NewItem<WarningSymbol>(STRUCTID_WarningSymbol, &h->WarningSymbols);
  symbol->Type = 30;
  symbol->TestID = -5;
  symbol->Location = {1.5, 2.5, 3.5};
  symbol->Associate = {-1, -2, -3};
  symbol->AssociateValid = 1;
  symbol->DisplayLocation = {4, 5, 6};
  symbol->GripLocation = {7, 8, 9};
  symbol->GripGlyph = 3;
  symbol->GripColour = 0xFF;
  symbol->ValueType = 2;
  CopyTosChar(SCHAR_TAG, &symbol->ShortText, u"too small");
  CopyTosChar(SCHAR_TAG, &symbol->EntitySubName2, u"Lane 2");
  symbol->MinMax = -1;
  symbol->TextColour = 0x123456;
  symbol->ActualValue = 2.5;
  symbol->TestValue = 3.0;

  auto *link = NewItem<ControlEntity>(STRUCTID_ControlEntity, &h->ControlEntities);
  link->ID = 1;
  link->ObjectType = 203;
  link->ObjectID = 2;
  link->Flags = CONTROL_Controls | CONTROL_ElevationDatum;
  link->Data = 9;
  CopyTosChar(SCHAR_TAG, &link->Options, u"opt");
  link->ObjectIndex = 3;
  link->ObjectCRC = -4;
  link->CADObjectCRC = 5;
  link->ElevationDatumPoint = {10, 20, 30};
  link->CADObjectID = Identifier(7, 9);
  CopyTosChar(SCHAR_TAG, &link->ObjectGUID, u"{GUID}");
  // A second, sparsely filled item in the same list checks that items keep their order and that
  // the reader finds the start of the next item.
  auto *plain = NewItem<ControlEntity>(STRUCTID_ControlEntity, &h->ControlEntities);
  plain->ID = 2;
  plain->Flags = CONTROL_ControlledBy;
}

// Fixture with one header to write and one to read into. Both start out zeroed and are dropped
// after each test, so a test may leave either empty, fill it, or drop it itself beforehand.
class HeaderTest : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    // The header writer stores this title as HostDetails, which the round trip reads back.
    WStrCpy(block()->HostTitle, 250, u"Vendrak 2018");
    // The list must exist before FillHost looks up a unit and before a reader turns a stored unit
    // id into a pointer.
    ASSERT_EQ(CreateUnitsList(), 1);
  }
  void TearDown() override {
    // Headers go first: their DrawingUnits point at records of the units list, so the list is
    // released only after both are dropped, and the block fixture comes down last.
    DropHostInterfaceData(&written_);
    DropHostInterfaceData(&read_);
    ReleaseUnitsList();
    BlockTest::TearDown();
  }

  Bytes WriteBinary(HostInterfaceData *h) {
    BinaryWriter w;
    EXPECT_EQ(WriteHostInterfaceDataToStream(&w.ws, u"H", h), 1);
    // The writer sets the version on the stream itself. A release level other than 0 makes it
    // negative, which marks pre-release data.
    EXPECT_EQ(w.ws.DataVersion, block()->ReleaseLevel ? -180147 : 180147);
    return w.Finish();
  }

  // CheckDataVersion and the header, as an entity reader runs them; the status of the stream.
  int32_t ReadBinary(const Bytes &bytes, HostInterfaceData *h, size_t window = 1 << 20) {
    // The reader starts with version 0 because the data brings its own: CheckDataVersion reads it
    // from the first bytes, and the header fields are then read according to it.
    BinaryReader r(bytes, 0, window);
    if (CheckDataVersion(&r.rs, h) != 1) return r.rs.Status;
    // The 203 is the type of the owning record; it ends up as OwnerStructID in the items read. The
    // return value is not needed here, since the stream status carries the outcome.
    ReadHostInterfaceDataFromStream(&r.rs, u"H", h, 203);
    // Only a successful read must use up the data. After a failure the position says nothing, so
    // leftover bytes are not checked then.
    if (r.rs.Status == 1) {
      EXPECT_EQ(r.Remaining(), 0u);
    }
    return r.rs.Status;
  }

  HostInterfaceData written_{};
  HostInterfaceData read_{};
};

}  // namespace

// The sign is dropped and the number is split into major, two-digit minor and two-digit build.
// 180147 gives 18, 01 and 47, shown as year 2018 and ".1" without the build; a minor of 00 is left
// out. The older 80299 gives "8.02 [99]", and 92300 pads its build of 0 with a space. INT_MIN
// needs 64 bits for its absolute value 2147483648, hence 214748 and 36.
TEST(HeaderVersionText, FormatFileVersion) {
  struct Case {
    int32_t version;
    const char16_t *text;
  } cases[] = {
      {180147, u"Pelorin 2018.1"}, {-180147, u"Pelorin 2018.1"}, {180047, u"Pelorin 2018"},
      {92300, u"9.23 [ 0]"},       {80299, u"8.02 [99]"},        {190512, u"Pelorin 2019.5"},
      {INT_MIN, u"Pelorin 20214748.36"},
  };
  for (const Case &c : cases) {
    char16_t buffer[64];
    EXPECT_EQ(std::u16string(FormatFileVersion(c.version, buffer, 64)), c.text) << c.version;
  }
  char16_t small[8];
  // A buffer of 8 holds seven characters and the terminator; longer text is cut, not refused.
  EXPECT_EQ(std::u16string(FormatFileVersion(180147, small, 8)), u"Pelorin");
}

TEST_F(HeaderTest, NewerDataIsReportedOncePerDrawing) {
  // Stands in for the state a drawing keeps between records. Members hands out pointers to the
  // three fields, so what one check records is seen by the next.
  struct Drawing {
    int32_t newer = 0;
    int32_t highest = 0;
    uint8_t preRelease = 0;
    DataVersionCheckMembers Members() { return {&newer, &highest, &preRelease}; }
  };
  // Each call uses a new stream, so only the Drawing can carry anything from one check to the
  // next.
  auto check = [](Drawing &d, int32_t version) {
    ReadStreamDetails rs;
    rs.Status = 1;
    rs.DataVersion = version;
    return ApplyDataVersionCheck(&rs, d.Members());
  };
  const std::u16string newerText =
      u"This drawing file contains data produced in a newer version of Pelorin. You will need to update to "
      u"Pelorin 2018.1 to use this drawing.";

  Drawing newer;
  // 180148 is one above the version the writer stamps, the smallest value that counts as newer.
  EXPECT_EQ(check(newer, 180148), -16);
  EXPECT_EQ(RecordedHostText::Lines(), std::vector<std::u16string>{newerText});
  EXPECT_EQ(check(newer, 180147), -16) << "every later record of the drawing is refused";
  EXPECT_EQ(check(newer, 190000), -16);
  EXPECT_EQ(RecordedHostText::Lines().size(), 1u) << "silently";
  // The highest version keeps rising even while the refusals are silent.
  EXPECT_EQ(newer.highest, 190000);

  Drawing preRelease;
  // 299 is just below the lowest accepted version, 300. The first such record fails with -1, but
  // it also sets the newer flag, so the acceptable 300 that follows is refused with -16 and no
  // second message.
  EXPECT_EQ(check(preRelease, 299), -1);
  EXPECT_EQ(RecordedHostText::Lines().size(), 2u);
  EXPECT_EQ(RecordedHostText::Lines()[1].substr(0, 40), u"This drawing file contains data produced");
  EXPECT_EQ(preRelease.newer, 1);
  EXPECT_EQ(preRelease.preRelease, 1);
  EXPECT_EQ(check(preRelease, 300), -16);
  EXPECT_EQ(RecordedHostText::Lines().size(), 2u);

  Drawing sound;
  // Both limits are inclusive, and the sign plays no part in the comparison.
  for (int32_t version : {300, 180147, -180147, 80000}) EXPECT_EQ(check(sound, version), 1) << version;
  // Version 0 fails its own record without marking the drawing, unlike 299 above.
  EXPECT_EQ(check(sound, 0), -1);
  EXPECT_EQ(sound.newer, 0);
  EXPECT_EQ(check(sound, INT_MIN), -16) << "|-2,147,483,648| taken in 64 bits";
  // 2147483648 does not fit the 32-bit field, so the stored value stops at INT_MAX.
  EXPECT_EQ(sound.highest, INT_MAX);
  // Two lines were there before this drawing, so its whole run added just one.
  EXPECT_EQ(RecordedHostText::Lines().size(), 3u);
}

TEST_F(HeaderTest, CheckWithoutDrawingReportsEveryRecord) {
  // Without a drawing there is nowhere to remember that the message was shown, so the second
  // identical record reports it again.
  for (int i = 0; i < 2; ++i) {
    // The data holds nothing but the four version bytes. The result is still the -16 of newer data
    // and not the -1 of a failed read.
    BinaryReader r(LE(180148, 4), 0);
    HostInterfaceData h{};
    EXPECT_EQ(CheckDataVersion(&r.rs, &h), -16);
    EXPECT_EQ(r.rs.DataVersion, 180148);
  }
  EXPECT_EQ(RecordedHostText::Lines().size(), 2u);
  // Two bytes cannot fill the four-byte version, so the read itself fails. The header pointer may
  // be null on this path.
  BinaryReader r(LE(1, 2), 0);
  EXPECT_EQ(CheckDataVersion(&r.rs, nullptr), -1) << "a failed read";
}

// File bodies have the same limits as entity records, but the messages speak of a library. Both 0
// and 299 give -1; only 299 is explained to the user.
TEST_F(HeaderTest, FileBodyVersionRule) {
  struct Case {
    int32_t version;
    int32_t status;
    const char16_t *message;
  } cases[] = {
      {0, -1, nullptr},
      {180148, -16,
       u"This library was produced in a newer version of Pelorin. You will need to update to Pelorin 2018.1 to use "
       u"this library."},
      {299, -1, u"This library was produced in a beta release of Pelorin. "},
      {300, 1, nullptr},
      {-180147, 1, nullptr},
  };
  for (const Case &c : cases) {
    // The recorded lines outlive a case, so they are emptied to let each case be compared with its
    // own message alone.
    RecordedHostText::Lines().clear();
    ReadStreamDetails rs;
    rs.Status = 1;
    rs.DataVersion = c.version;
    EXPECT_EQ(CheckFileDataVersion(&rs), c.status) << c.version;
    if (c.message) {
      EXPECT_EQ(RecordedHostText::Lines(), std::vector<std::u16string>{c.message});
    } else {
      EXPECT_TRUE(RecordedHostText::Lines().empty());
    }
  }
}

TEST_F(HeaderTest, BinaryRoundTripIsByteIdentical) {
  FillHost(&written_);
  const Bytes bytes = WriteBinary(&written_);
  EXPECT_EQ(written_.LinkedFlags, LINKED_Visited | LINKED_Changed) << "the change mark reaches the data once";
  // The data opens with the version and the release level, four bytes each; the level is 0 for a
  // release.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), Concat({LE(180147, 4), LE(0, 4)}));

  ASSERT_EQ(ReadBinary(bytes, &read_, 5), 1);
  EXPECT_EQ(read_.ReadFromStream, 1);
  EXPECT_EQ(std::u16string(read_.VersionData.HostDetails), u"Vendrak 2018");
  EXPECT_EQ(SavedVersions(read_.VersionData), (std::vector<int32_t>{1802, 1801, 1702, 0}));
  EXPECT_EQ(read_.ID, 17);
  EXPECT_EQ(read_.ReportingStyleID, 1003);
  EXPECT_EQ(Text(read_.Comment), u"A & B \u03A9");
  EXPECT_EQ(Text(read_.Description), u"two   spaces");
  EXPECT_EQ(Text(read_.StatusText), u"");
  EXPECT_EQ(read_.UpdateCounter, 12);
  EXPECT_EQ(read_.UpdateCounterAtLastAudit, 11);
  EXPECT_EQ(read_.LevelNumber, -3);
  ASSERT_NE(read_.DrawingUnits, nullptr);
  // Comparing pointers is intended: only an id is stored, and reading it finds the same record in
  // the units list.
  EXPECT_EQ(read_.DrawingUnits, written_.DrawingUnits);
  EXPECT_EQ(read_.UnitToDUFactor, 1.0 / 3.0);
  EXPECT_EQ(read_.SurfaceCADObjectID.ObjectType, 1000);
  // The whole structure is compared, so the validity mark and type must match as well as the
  // payload.
  EXPECT_EQ(std::memcmp(&read_.SurfaceCADObjectID, &written_.SurfaceCADObjectID, sizeof(CADObjectIdentifier)), 0);
  EXPECT_EQ(read_.EGSurfaceCADObjectID.Valid, 0);
  ASSERT_EQ(CountLListElements(&read_.AuditExceptions), 1);
  auto *audit = static_cast<AuditException *>(read_.AuditExceptions.Head);
  EXPECT_EQ(audit->OwnerStructID, 203);
  EXPECT_EQ(audit->MinMax, 0xFFFF);
  EXPECT_EQ(Text(audit->ResultValues3Sub2), u"r3s2");
  EXPECT_EQ(Text(audit->Computer), u"PC");
  ASSERT_EQ(CountLListElements(&read_.WarningSymbols), 1);
  auto *symbol = static_cast<WarningSymbol *>(read_.WarningSymbols.Head);
  EXPECT_EQ(symbol->TestID, -5);
  EXPECT_EQ(symbol->MinMax, -1);
  EXPECT_EQ(symbol->GripLocation.z, 9.0);
  EXPECT_EQ(Text(symbol->EntitySubName2), u"Lane 2");
  EXPECT_EQ(symbol->TestValue, 3.0);
  ASSERT_EQ(CountLListElements(&read_.ControlEntities), 2);
  auto *link = static_cast<ControlEntity *>(read_.ControlEntities.Head);
  EXPECT_EQ(link->ElevationDatumPoint.y, 20.0);
  EXPECT_EQ(link->CADObjectID.ObjectType, 7);
  EXPECT_EQ(Text(link->ObjectGUID), u"{GUID}");
  EXPECT_EQ(NextRecord(link)->Flags, CONTROL_ControlledBy);

  // The header read already begins with 1802. Equal bytes therefore also show that the writer does
  // not put its version in front a second time.
  EXPECT_EQ(WriteBinary(&read_), bytes);
}

TEST_F(HeaderTest, HostFilerRoundTripFieldByField) {
  FillHost(&written_);
  VdDwgFiler filer;
  WriteStreamDetails ws;
  InstallHostFilerCallbacks(&ws, &filer);
  EXPECT_EQ(WriteHostInterfaceDataToStream(&ws, u"H", &written_), 1);
  // Taken before the rewind, because the request log is filled afresh by the reader and is then
  // compared with this count.
  const size_t written = filer.requests().size();

  filer.rewind();
  ReadStreamDetails rs;
  InstallHostFilerCallbacks(&rs, &filer, 0);
  ASSERT_EQ(CheckDataVersion(&rs, &read_), 1);
  ASSERT_EQ(ReadHostInterfaceDataFromStream(&rs, u"H", &read_, 203), 1);
  // Every stored value has been consumed, so the reader did not stop early.
  EXPECT_EQ(filer.position(), filer.values().size());
  // The reader asked for every field the writer wrote, by the same name and kind, in the same order.
  ASSERT_EQ(filer.requests().size(), written);
  for (size_t i = 0; i < written; ++i) {
    EXPECT_EQ(filer.requests()[i].name, filer.values()[i].name) << i;
    EXPECT_EQ(filer.requests()[i].kind, filer.values()[i].kind) << i;
  }
  // A second write from the header just read, into an empty filer, catches fields that were read
  // without error but ended up in the wrong member.
  VdDwgFiler again;
  InstallHostFilerCallbacks(&ws, &again);
  EXPECT_EQ(WriteHostInterfaceDataToStream(&ws, u"H", &read_), 1);
  ASSERT_EQ(again.values().size(), filer.values().size());
  for (size_t i = 0; i < again.values().size(); ++i) {
    const VdFilerValue &a = filer.values()[i], &b = again.values()[i];
    EXPECT_TRUE(a.name == b.name && a.integer == b.integer && a.real == b.real && a.text == b.text && a.ref == b.ref)
        << Utf16ToUtf8(a.name);
  }
}

TEST_F(HeaderTest, EveryTruncationFailsWithoutLeak) {
  FillHost(&written_);
  const Bytes bytes = WriteBinary(&written_);
  // Runs over every proper prefix, from no data at all to one byte short. None may pass as a
  // complete header, not even one that lacks only part of the closing tag.
  for (size_t n = 0; n < bytes.size(); ++n) {
    HostInterfaceData h{};
    EXPECT_EQ(ReadBinary(Bytes(bytes.begin(), bytes.begin() + n), &h, 7), -1) << n;
    // The header may be partly filled at this point; dropping it must cope with any mix of texts
    // and items read before the data ran out.
    DropHostInterfaceData(&h);
  }
  VdDwgFiler filer;
  WriteStreamDetails ws;
  InstallHostFilerCallbacks(&ws, &filer);
  WriteHostInterfaceDataToStream(&ws, u"H", &written_);
  const size_t count = filer.values().size();
  // Cuts after every third value, a sample of the possible lengths.
  for (size_t n = 0; n < count; n += 3) {
    // Each round cuts its own copy, so the full recording stays available for the next length.
    VdDwgFiler cut = filer;
    cut.rewind();
    cut.truncate(n);
    ReadStreamDetails rs;
    InstallHostFilerCallbacks(&rs, &cut, 0);
    HostInterfaceData h{};
    // The header is read only if the version check passed. When the cut hits the version itself,
    // the status is already -1.
    if (CheckDataVersion(&rs, &h) == 1) ReadHostInterfaceDataFromStream(&rs, u"H", &h, 203);
    EXPECT_EQ(rs.Status, -1) << n;
    DropHostInterfaceData(&h);
  }
}

// The three item lists share one sequence of tagged items closed by a single ObjectType of 0. With
// nothing in the lists, that terminator is the only tag and the last value written.
TEST_F(HeaderTest, EmptyHeaderEndsWithOneObjectType) {
  VdDwgFiler filer;
  WriteStreamDetails ws;
  InstallHostFilerCallbacks(&ws, &filer);
  EXPECT_EQ(WriteHostInterfaceDataToStream(&ws, u"H", &written_), 1);
  int objectTypes = 0;
  for (const VdFilerValue &v : filer.values()) objectTypes += v.name == u"ObjectType";
  EXPECT_EQ(objectTypes, 1);
  EXPECT_EQ(filer.values().back().name, u"ObjectType");
  EXPECT_EQ(filer.values().back().integer, 0);
  EXPECT_EQ(filer.values()[5].name, u"ID") << "DataVersion, SystemBetaVersion, HostDetails, 1802, 0, ID";
}

TEST_F(HeaderTest, PreReleaseHeaderReadsAsItsAbsoluteVersion) {
  FillHost(&written_);
  block()->ReleaseLevel = 3;
  const Bytes bytes = WriteBinary(&written_);
  // The release level travels twice: as the minus sign of the version and as the number 3 behind
  // it.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), Concat({LE(uint32_t(-180147), 4), LE(3, 4)}));
  block()->ReleaseLevel = 0;
  ASSERT_EQ(ReadBinary(bytes, &read_), 1);
  EXPECT_EQ(block()->ReleaseLevel, 0) << "reading leaves the running program's release level alone";
  // This text lies near the end of the data. Had the negative number been compared as it stands,
  // the version-dependent fields would have been taken for those of old data.
  EXPECT_EQ(Text(static_cast<ControlEntity *>(read_.ControlEntities.Head)->ObjectGUID), u"{GUID}");
  const Bytes again = WriteBinary(&read_);
  // The first eight bytes must differ, since the second write ran with release level 0; they are
  // left out of the comparison.
  EXPECT_EQ(Bytes(again.begin() + 8, again.end()), Bytes(bytes.begin() + 8, bytes.end()))
      << "the same header after the version and release level";
}

TEST_F(HeaderTest, OverLongHostDetailsIsCutAndTheListStillReads) {
  BinaryWriter w;
  // 300 characters are more than the field takes: 249 are kept. The reader must still step over
  // the other 51, or the list behind them would be read from the wrong place.
  const std::u16string host(300, u'h');
  WriteStringToStream(&w.ws, u"HostDetails", host.c_str());
  const int32_t list[] = {1801, 0};
  WriteLongListToStream(&w.ws, u"SavedVersions", list, 1802, 10);
  // No version is stored in this data, so the reader is given one directly.
  BinaryReader r(w.Finish(), 180147);
  VersionDataBlock block{};
  EXPECT_EQ(ReadVersionDataFromStream(&r.rs, u"VersionData", &block), 1);
  EXPECT_EQ(std::u16string(block.HostDetails), std::u16string(249, u'h'));
  EXPECT_EQ(SavedVersions(block), (std::vector<int32_t>{1802, 1801, 0}));
}

// Below 80300 no list is stored, and one is built from the file versions instead: -1, then the
// version times 100, so 80299 gives 8029900. An original version that differs, such as 70000, adds
// a second pair, -1 and 7000000. From 80300 on the stored list is used and the original version
// does not enter it.
TEST_F(HeaderTest, VersionDataOfOldFiles) {
  struct Case {
    int32_t version;
    int32_t original;
    bool savedList;
    std::vector<int32_t> saved;
  } cases[] = {
      {80299, 80299, false, {-1, 8029900, 0}},
      {80299, 70000, false, {-1, 8029900, -1, 7000000, 0}},
      {150000, 90000, true, {1802, 1801, 0}},  // from 80300 the list is stored; the serial numbers dropped
  };
  for (const Case &c : cases) {
    BinaryWriter w;
    WriteLongToStream(&w.ws, u"OriginalFileVersion", c.original);
    WriteStringToStream(&w.ws, u"SourceVersion", u"8.0");
    WriteStringToStream(&w.ws, u"OSVersion", u"NT");
    WriteStringToStream(&w.ws, u"HostDetails", u"Old host");
    if (c.savedList) {
      const int32_t list[] = {1801, 0};
      WriteLongListToStream(&w.ws, u"SavedVersions", list, 1802, 10);
      const int32_t serials[] = {77, 78, 0};
      WriteLongListToStream(&w.ws, u"SavedSerialNumbers", serials, 0, 10);
    }
    BinaryReader r(w.Finish(), c.version);
    VersionDataBlock block{};
    EXPECT_EQ(ReadVersionDataFromStream(&r.rs, u"VersionData", &block), 1);
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_EQ(std::u16string(block.HostDetails), u"Old host");
    EXPECT_EQ(SavedVersions(block), c.saved) << c.version;
  }
}

// Headers of old data, field by field as the writers of their time stored them.
TEST_F(HeaderTest, LegacyHeaders) {
  // Old data spelled a unit out in eight fields instead of storing its id. The name text id
  // decides which unit is found: 515 gives unit 12 and 519 gives unit 21, although name,
  // abbreviation and factor are the same in both calls.
  auto legacyUnit = [](WriteStreamDetails *ws, int32_t nameTextID) {
    WriteLongToStream(ws, u"TypeFlag", 1);
    WriteLongToStream(ws, u"DefaultFlags", 0);
    WriteLongToStream(ws, u"CoreResourceNameID", nameTextID);
    WriteLongToStream(ws, u"CoreResourceAbbreviationID", nameTextID + 1);
    WriteLongToStream(ws, u"Dummy", 0);
    WriteStringToStream(ws, u"Name", u"meters");
    WriteStringToStream(ws, u"Abbreviation", u"m");
    WriteDoubleToStream(ws, u"UnitToDatabaseUnitFactor", 1000000.0);
  };
  const CADObjectIdentifier surface = Identifier(0, 4);
  {
    // 100599: legacy version data, legacy unit definition, the three dropped scale fields, identifiers
    // without a stored type (a valid one becomes a civil surface).
    BinaryWriter w;
    WriteLongToStream(&w.ws, u"DataVersion", 100599);
    WriteLongToStream(&w.ws, u"SystemBetaVersion", 0);
    WriteLongToStream(&w.ws, u"OriginalFileVersion", 92300);
    WriteStringToStream(&w.ws, u"SourceVersion", u"");
    WriteStringToStream(&w.ws, u"OSVersion", u"");
    WriteStringToStream(&w.ws, u"HostDetails", u"H");
    const int32_t saved[] = {1000, 0};
    // The 0 passed with the list adds no entry in front, so the stored list stays 1000, 0.
    WriteLongListToStream(&w.ws, u"SavedVersions", saved, 0, 10);
    WriteLongListToStream(&w.ws, u"SavedSerialNumbers", saved, 0, 10);
    WriteLongToStream(&w.ws, u"ID", 5);
    WriteLongToStream(&w.ws, u"ReportingStyleID", 0);
    // The order is title, comment, draftsman, description, status text. The three spaces in the
    // fourth must be read as a line break.
    for (const char16_t *t : {u"T", u"C", u"D", u"x   y", u"S"}) WriteStringToStream(&w.ws, u"Text", t);
    // The values 1 to 4 make a mix-up visible; the last of them is the update counter at the last
    // audit.
    for (int i = 0; i < 4; ++i) WriteShortToStream(&w.ws, u"Short", uint16_t(i + 1));
    WriteLongToStream(&w.ws, u"LevelNumber", 2);
    legacyUnit(&w.ws, 515);
    WriteDoubleToStream(&w.ws, u"DBUnitToDwgDistanceFactor", 1.0);
    WriteDoubleToStream(&w.ws, u"UnitToDUFactor", 1.0);
    const sPoint p{1, 2, 3};
    WritePointToStream(&w.ws, u"RandomizedDistance", &p);
    WriteDoubleToStream(&w.ws, u"VerticalAngleFactor", 1.0);
    WriteDoubleToStream(&w.ws, u"HorozantalAngleFactor", 1.0);
    WriteShortToStream(&w.ws, u"LinkedFlags", 8);
    WriteLongToStream(&w.ws, u"SurfaceFlags", 1);
    // The length of the payload comes first, then the bytes. The 0 written after them stands for
    // the second surface, which then reads as not valid.
    WriteShortToStream(&w.ws, u"ID", 72);
    WriteBytesToStreamBuffer(&w.ws, surface.Payload, 72);
    WriteShortToStream(&w.ws, u"ID", 0);
    WriteLongToStream(&w.ws, u"ObjectType", 0);
    HostInterfaceData h{};
    ASSERT_EQ(ReadBinary(w.Finish(), &h), 1);
    EXPECT_EQ(SavedVersions(h.VersionData), (std::vector<int32_t>{1000, 0}));
    EXPECT_EQ(h.ID, 5);
    EXPECT_EQ(Text(h.Description), u"x\r\ny");
    EXPECT_EQ(h.UpdateCounterAtLastAudit, 4);
    ASSERT_NE(h.DrawingUnits, nullptr);
    EXPECT_EQ(h.DrawingUnits->UnitID, 12u) << "the unit of the old name text 515: metres";
    EXPECT_EQ(h.LinkedFlags, 8);
    EXPECT_EQ(h.SurfaceCADObjectID.ObjectType, 2000);
    EXPECT_EQ(h.SurfaceCADObjectID.Payload[71], surface.Payload[71]);
    EXPECT_EQ(h.EGSurfaceCADObjectID.Valid, 0);
    // The fixture drops only its own two headers, so this local one has to be dropped here.
    DropHostInterfaceData(&h);
  }
  {
    // 89500: conventions as longs, no counters, flags or surfaces; an old audit exception.
    BinaryWriter w;
    WriteLongToStream(&w.ws, u"DataVersion", 89500);
    WriteLongToStream(&w.ws, u"SystemBetaVersion", 0);
    WriteLongToStream(&w.ws, u"OriginalFileVersion", 89500);
    WriteStringToStream(&w.ws, u"SourceVersion", u"");
    WriteStringToStream(&w.ws, u"OSVersion", u"");
    WriteStringToStream(&w.ws, u"HostDetails", u"H");
    // With no list given, the version in front is the only entry, which reads back as 8000, 0.
    WriteLongListToStream(&w.ws, u"SavedVersions", nullptr, 8000, 10);
    WriteLongListToStream(&w.ws, u"SavedSerialNumbers", nullptr, 0, 10);
    WriteLongToStream(&w.ws, u"ID", 6);
    WriteLongToStream(&w.ws, u"ReportingStyleID", 0);
    for (int i = 0; i < 5; ++i) WriteStringToStream(&w.ws, u"Text", u"");
    // 0x10002 is 65538, one bit too wide for the 16-bit field; only its lower half, 2, may arrive.
    WriteLongToStream(&w.ws, u"DrivingConvention", 0x10002);
    WriteLongToStream(&w.ws, u"LayeringConvention", 3);
    WriteLongToStream(&w.ws, u"LevelNumber", 2);
    legacyUnit(&w.ws, 519);
    WriteDoubleToStream(&w.ws, u"DBUnitToDwgDistanceFactor", 1.0);
    WriteDoubleToStream(&w.ws, u"UnitToDUFactor", 1.0);
    const sPoint p{1, 2, 3};
    WritePointToStream(&w.ws, u"RandomizedDistance", &p);
    WriteDoubleToStream(&w.ws, u"VerticalAngleFactor", 1.0);
    WriteDoubleToStream(&w.ws, u"HorozantalAngleFactor", 1.0);
    WriteLongToStream(&w.ws, u"ObjectType", 340);
    WriteLongToStream(&w.ws, u"AuditRef", 1);
    WriteLongToStream(&w.ws, u"AuditRef", 2);
    WriteLongToStream(&w.ws, u"AuditTestNo", 3);
    // The reader adds bit 1 to the old flags, turning 0x10 into 0x11.
    WriteLongToStream(&w.ws, u"Flags", 0x10);
    WriteLongToStream(&w.ws, u"ChangedDate", 0);
    for (const char16_t *t : {u"r", u"why", u"me", u"today", u"", u"", u"", u""}) WriteStringToStream(&w.ws, u"T", t);
    WriteLongToStream(&w.ws, u"ObjectType", 999);  // an unknown tag has no fields
    WriteLongToStream(&w.ws, u"ObjectType", 124);
    // The id and the object type are shorts in this form, while the object id between the type and
    // the flags is a long.
    WriteShortToStream(&w.ws, u"ID", 1);
    WriteShortToStream(&w.ws, u"ObjectType", 203);
    WriteLongToStream(&w.ws, u"ObjectID", 8);
    WriteShortToStream(&w.ws, u"Flags", CONTROL_ElevationDatum);  // no point before 92300
    WriteLongToStream(&w.ws, u"ObjectType", 0);
    HostInterfaceData h{};
    // Filled with junk on purpose. Data this old has neither field, so the reader must reset them
    // to 0 and not leave what was there.
    h.LinkedFlags = 0xFF;
    h.UpdateCounter = 9;
    ASSERT_EQ(ReadBinary(w.Finish(), &h), 1);
    EXPECT_EQ(SavedVersions(h.VersionData), (std::vector<int32_t>{8000, 0}));
    EXPECT_EQ(h.DrivingConvention, 2) << "narrowed to 16 bits";
    EXPECT_EQ(h.LayeringConvention, 3);
    EXPECT_EQ(h.UpdateCounter, 0);
    EXPECT_EQ(h.LinkedFlags, 0);
    EXPECT_EQ(h.DrawingUnits->UnitID, 21u);
    auto *audit = static_cast<AuditException *>(h.AuditExceptions.Head);
    ASSERT_NE(audit, nullptr);
    EXPECT_EQ(audit->AuditRef, 2) << "the second AuditRef replaces the first";
    EXPECT_EQ(audit->Flags, 0x11) << "fully justified";
    // Finding this item also shows that the unknown tag 999 was passed over without losing the
    // place in the data.
    EXPECT_EQ(CountLListElements(&h.ControlEntities), 1);
    EXPECT_EQ(static_cast<ControlEntity *>(h.ControlEntities.Head)->ObjectID, 8);
    DropHostInterfaceData(&h);
  }
}

TEST_F(HeaderTest, UnitReferences) {
  ScalingUnitDetails *feet = nullptr;
  ASSERT_EQ(FindScalingUnitFromID(21, &feet), 1);
  BinaryWriter w;
  WriteUnitToStream(&w.ws, u"U", feet);
  WriteUnitToStream(&w.ws, u"U", nullptr);
  WriteLongToStream(&w.ws, u"U", 99);
  const Bytes bytes = w.Finish();
  // A unit is stored as its id alone, and a null reference as 0.
  EXPECT_EQ(bytes, Concat({LE(21, 4), LE(0, 4), LE(99, 4)}));
  BinaryReader r(bytes, 150050);
  // Each slot starts with the opposite of what it should receive, so a read that leaves its target
  // alone would be caught.
  ScalingUnitDetails *units[3] = {nullptr, feet, feet};
  for (ScalingUnitDetails *&unit : units) EXPECT_EQ(ReadUnitFromStream(&r.rs, u"U", &unit), 1);
  EXPECT_EQ(units[0], feet);
  EXPECT_EQ(units[1], nullptr);
  EXPECT_EQ(units[2], nullptr) << "an id the list does not hold";
  ScalingUnitDetails *kept = feet;
  // The three ids have been used up, so this fourth read runs past the end.
  EXPECT_EQ(ReadUnitFromStream(&r.rs, u"U", &kept), -1);
  EXPECT_EQ(kept, feet) << "a failed read leaves the reference";
}

// Audit exceptions are the host layer's to drop; without a host layer they are freed here.
TEST_F(HeaderTest, DropAsksTheHostLayerForTheAuditExceptions) {
  // Static, because a lambda with captures could not be turned into the plain function pointer the
  // slot needs. It is reset on entry so that a repeated run counts from 0.
  static int hostDrops = 0;
  hostDrops = 0;
  FillHost(&written_);
  // The unary plus converts the lambda to a function pointer, which the cast then stores as void
  // *.
  GVSlot(block(), SLOT_DropAuditExceptionList) = reinterpret_cast<void *>(+[](LinkedList *list) -> int32_t {
    ++hostDrops;
    // The callback has to free the list itself: the drop leaves the audit exceptions to it, and
    // the test expects the head to be null afterwards.
    return ReleaseAuditExceptionList(list);
  });
  EXPECT_EQ(DropHostInterfaceData(&written_), 1);
  EXPECT_EQ(hostDrops, 1);
  EXPECT_EQ(written_.AuditExceptions.Head, nullptr);
  EXPECT_EQ(written_.WarningSymbols.Head, nullptr);
  EXPECT_EQ(written_.ControlEntities.Head, nullptr);
  EXPECT_EQ(written_.Title, nullptr);

  // The slot is still filled, so the unchanged count below proves that this flag alone keeps the
  // callback from being called.
  block()->HOSTGone = 1;
  FillHost(&read_);
  EXPECT_EQ(DropHostInterfaceData(&read_), 1);
  EXPECT_EQ(hostDrops, 1);
  EXPECT_EQ(read_.AuditExceptions.Head, nullptr) << "freed without the host layer";
}

// The entry -1 is shown as "Unknown" and the 0 ends the text without a trailing comma. A buffer of
// 8 keeps seven characters, "1802,Un", and a null header gives an empty text.
TEST(HeaderVersionText, FormatSavedVersions) {
  HostInterfaceData h{};
  const int32_t saved[] = {1802, -1, 8029900, 0};
  std::copy(std::begin(saved), std::end(saved), h.VersionData.SavedVersions);
  char16_t buffer[64];
  EXPECT_EQ(std::u16string(FormatSavedVersions(&h, buffer, 64)), u"1802,Unknown,8029900");
  EXPECT_EQ(std::u16string(FormatSavedVersions(&h, buffer, 8)), u"1802,Un");
  EXPECT_EQ(std::u16string(FormatSavedVersions(nullptr, buffer, 64)), u"");
}
