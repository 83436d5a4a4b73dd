// The junction standards file: its body round-tripped in the binary and JSON forms (the JSON read back
// by Python's json) with its fixed words, the version rules of older bodies, the roundabout design
// block's sections and their rules for older data (hand-built tapes), the upgrade rules row by row,
// damaged data, the drawing's junction pool in the settings record and the files of the container.
#include "tests/db/JunctionStandardFileFixture.h"

#include "db/DB_FILER.h"
#include "db/DB_MAIN.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

// Spells the words as the binary form stores them, four bytes with the lowest first: 1540 becomes
// 04 06 00 00. The cast to unsigned keeps the bit pattern of negative values.
Bytes Words(std::initializer_list<int32_t> words) {
  Bytes b;
  for (int32_t w : words) {
    const Bytes le = LE(uint32_t(w), 4);
    b.insert(b.end(), le.begin(), le.end());
  }
  return b;
}

// Lists the record codes in file order: 1511 for a group, 1503 for a roundabout standard and 1507
// for an intersection standard. One comparison then covers both the number of records and their
// order.
std::vector<int32_t> Kinds(const LibraryStandardFile *file) {
  std::vector<int32_t> kinds;
  for (void *r = file->Records.Head; r; r = RecordHeader(r)->Next) kinds.push_back(RecordHeader(r)->StructID);
  return kinds;
}

}  // namespace

// ---- Body ---------------------------------------------------------------------------------------------------

TEST_F(JunctionStandardFileTest, AnEmptyFileIsItsRecordBetweenTheFixedWords) {
  LibraryStandardFile *file = EmptyFile();
  // Set by hand so that the check after the write proves that writing clears it.
  file->Modified = 1;
  const Bytes bytes = WriteBody(file);
  // The body opens with the data version 180147 and then the tag 1510 of the file record, both
  // with the lowest byte first.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{0xB3, 0xBF, 0x02, 0x00, 0xE6, 0x05, 0x00, 0x00}));
  // The last twenty bytes are the 0 tag that ends the records and the four check words. In a file
  // without users, groups or standards nothing but the file record stands between these and the
  // opening words.
  EXPECT_EQ(Bytes(bytes.end() - 20, bytes.end()),
            (Bytes{0, 0, 0, 0, 0x1D, 0x5C, 0, 0, 0x86, 0x7D, 0, 0, 0x53, 0xDA, 0, 0, 0xC9, 0xAC, 0, 0}));
  EXPECT_EQ(file->Modified, 0);
  EXPECT_EQ(file->IDCounterAtWrite, file->IDCounter);

  // This file starts with the default users and a raised Modified flag, so the read has something
  // to replace and something to clear.
  LibraryStandardFile *back = NewJunctionStandardFile(nullptr, nullptr);
  back->Modified = 1;
  ASSERT_EQ(ReadBody(bytes, back), 1) << Log();
  EXPECT_EQ(back->FileRecordRead, 1);
  EXPECT_EQ(Text16(back->Head.Name), u"Empty");
  EXPECT_EQ(back->Records.Head, nullptr);
  EXPECT_EQ(back->Users.Head, nullptr) << "the default users are replaced by the stored (none)";
  EXPECT_EQ(back->Modified, 0);
  EXPECT_EQ(back->IDCounterAtWrite, back->IDCounter);
  EXPECT_EQ(back->Head.Flags & STDFLAG_Restricted, uint32_t(STDFLAG_Restricted)) << "validated: no free user";
  // Equal bytes also cover what the checks above do not name, such as the flags and the GUID.
  EXPECT_EQ(WriteBody(back), bytes);
}

TEST_F(JunctionStandardFileTest, AFullFileRoundTripsInBinaryAndJson) {
  LibraryStandardFile *file = SampleFile();
  const Bytes bytes = WriteBody(file);
  // Kept beside the bytes because a difference on the tape can be traced to a field, while
  // differing bytes give only a position.
  const FieldTape original = BodyTape(file);

  LibraryStandardFile *binary = NewJunctionStandardFile(nullptr, nullptr);
  ASSERT_EQ(ReadBody(bytes, binary), 1) << Log();
  EXPECT_EQ(WriteBody(binary), bytes) << "write, read, write gives the same bytes";
  ExpectSameFields(original, BodyTape(binary), "binary");
  EXPECT_EQ(Kinds(binary), (std::vector<int32_t>{1511, 1503, 1507, 1511, 1503})) << "file order kept";
  auto *compact = NthRecord<JunctionStandard>(binary->Records, 1);
  auto *urban = NthRecord<LibraryStandardGroup>(binary->Records, 0);
  // The parent has to be the group inside the file just read. The stored form can hold no pointer,
  // so the link is found again by ID once the group exists, and groups come before their standards
  // in this file.
  EXPECT_EQ(compact->Head.Parent, &urban->Head) << "the tree rebuilt from the stored IDs";
  EXPECT_EQ(CountLListElements(&compact->DesignVehicles.Vehicles), 3);
  EXPECT_EQ(Text16(NthRecord<DesignStandard_DesignVehicle>(compact->DesignVehicles.Vehicles, 1)->Name),
            u"Truck B & trailer");
  EXPECT_EQ(CountLListElements(&compact->Linage.Markings), 2);
  EXPECT_EQ(CountLListElements(&compact->Signage.Locations), 1);
  EXPECT_EQ(CountLListElements(&compact->TableDataList), 2);
  EXPECT_EQ(CountLListElements(&compact->EquationDataList), 1);
  EXPECT_EQ(CountLListElements(&compact->VisibilityList), 1);
  auto *crossing = NthRecord<JunctionStandard>(binary->Records, 2);
  // 21 is the type of the intersection. It matters below, where JSON creates the record under the
  // roundabout's code and the type alone still tells the two apart.
  EXPECT_EQ(crossing->Type, 21);
  EXPECT_EQ(CountLListElements(&crossing->TableDataList), 2) << "the end tag after the head consumed";
  EXPECT_EQ(CountLListElements(&crossing->VisibilityList), 1);
  EXPECT_EQ(Text16(static_cast<User *>(binary->Users.Head)->Password), u"s3cret");
  EXPECT_EQ(binary->IDCounterAtWrite, binary->IDCounter);
  EXPECT_EQ(binary->Modified, 0);
  // A new record never takes an ID read.
  LibraryStandardGroup *added = NewJunctionStandardGroup(binary, nullptr, u"New");
  // The walk ends at the new group, which works because new records go to the end of the list.
  // Each record before it must have a smaller ID.
  for (void *r = binary->Records.Head; r != added; r = RecordHeader(r)->Next)
    EXPECT_GT(added->Head.ID, static_cast<LibraryStandard *>(r)->ID);

  for (uint32_t units : {uint32_t(STREAMUNITS_MetricKmh), uint32_t(STREAMUNITS_ImperialMph)}) {
    const std::string text = WriteJson(file, units);
    // JSON finds its parts by name, so the tags and check words that hold the binary form together
    // are not written there.
    EXPECT_EQ(text.find("ObjectType"), std::string::npos);
    EXPECT_EQ(text.find("check"), std::string::npos);
    LibraryStandardFile *json = NewJunctionStandardFile(nullptr, nullptr);
    ASSERT_EQ(ReadJson(text, json, units), 1) << units << Log();
    // JSON keeps groups and standards in separate arrays, so both groups come first and the file
    // order is lost. That is why the next write is compared with the JSON text and not with the
    // binary bytes.
    EXPECT_EQ(Kinds(json), (std::vector<int32_t>{1511, 1511, 1503, 1503, 1503})) << "grouped by kind";
    EXPECT_EQ(NthRecord<JunctionStandard>(json->Records, 3)->Type, 21) << "made as 1503, its Type kept";
    EXPECT_EQ(json->DataUnits, units);
    EXPECT_EQ(WriteJson(json, units), text) << units;
    // Python parses the text on its own, independent of the reader under test. The three figures
    // are the number of standards, the file's name and the number of entry parts in the second
    // slip lane.
    EXPECT_EQ(PythonJsonMembers(text, "osj",
                                "len(d['RoundaboutStandards']['StandardDetails']['Standards']), "
                                "d['RoundaboutStandards']['StandardDetails']['RoundaboutStandardFile']['Name'], "
                                "len(d['RoundaboutStandards']['StandardDetails']['Standards'][0]['JunctionStandard']"
                                "['RoundaboutStandard']['ArmSlipLaneDesignStandard'][1]"
                                "['ArmSlipLaneEntryDesignStandard'])"),
              "3 Highways 3\n")
        << units;
  }
}

TEST_F(JunctionStandardFileTest, UsersComeBackWithTheirPasswordsAndTheFormerMakerRenamed) {
  LibraryStandardFile *file = EmptyFile();
  // The first two cases show that the comparison ignores case. The third adds one character and
  // stays as it is, so the whole name has to match and not just its beginning.
  const struct {
    const char16_t *name, *expected;
  } cases[] = {{u"Melbrin", u"KRVN"}, {u"mELBRIN", u"KRVN"}, {u"Melbrin2", u"Melbrin2"}, {u"Designer", u"Designer"}};
  // The users get the IDs 30 to 33, hence the lower bound of 33 for the counter at the end.
  int32_t id = 30;
  for (const auto &c : cases) {
    auto *user = static_cast<User *>(ALLOCATE_RECORD(STRUCTID_User, int32_t(sizeof(User))));
    user->General.ID = id++;
    CopyTosChar(SCHAR_TAG, &user->General.Name, c.name);
    CopyTosChar(SCHAR_TAG, &user->Password, u"pa55&word");
    AddToLList(user, &file->Users);
  }
  const Bytes bytes = WriteBody(file);
  const std::string clear = "pa55&word";
  // Looks for the password as plain one-byte characters anywhere in the body; none may be found,
  // though the read below must still give it back in full.
  EXPECT_EQ(std::search(bytes.begin(), bytes.end(), clear.begin(), clear.end()), bytes.end()) << "stored scrambled";
  LibraryStandardFile *back = NewJunctionStandardFile(nullptr, nullptr);
  ASSERT_EQ(ReadBody(bytes, back), 1) << Log();
  int n = 0;
  for (auto *u = static_cast<User *>(back->Users.Head); u; u = NextRecord(u), ++n) {
    EXPECT_EQ(Text16(u->General.Name), cases[n].expected);
    EXPECT_EQ(Text16(u->Password), u"pa55&word");
  }
  // Without this count a list that came back too short would pass, since the loop would simply
  // compare fewer users.
  EXPECT_EQ(n, 4);
  EXPECT_GE(back->IDCounter, 33) << "the users' IDs raise the counter";
}

// IDs stored at the largest an ID can be: the file's counter stands there, and every ID handed out after
// it (on reading and on adding) is one that no record or user of the file holds, never a wrapped one.
TEST_F(JunctionStandardFileTest, StoredIDsAtTheLargestLeaveTheCounterThereAndNewIDsFree) {
  constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();
  struct Case {
    const char *what;
    int32_t userID;
    std::vector<int32_t> groupIDs;
  };
  const Case cases[] = {
      {"a user at the largest, then a group", kLargest, {5}},
      {"two groups at the largest", 7, {kLargest, kLargest}},
      {"a user and a group at the largest, a group at 1", kLargest, {kLargest, 1, 2}},
  };
  for (const Case &c : cases) {
    LibraryStandardFile *file = EmptyFile();
    auto *user = static_cast<User *>(ALLOCATE_RECORD(STRUCTID_User, int32_t(sizeof(User))));
    user->General.ID = c.userID;
    CopyTosChar(SCHAR_TAG, &user->General.Name, u"Designer");
    AddToLList(user, &file->Users);
    // The ID is overwritten after the group is made, which is how two groups of one file can be
    // stored with the same number. The reader has to cope with that, as the file can no longer
    // tell.
    for (int32_t id : c.groupIDs) NewJunctionStandardGroup(file, nullptr, u"Group")->Head.ID = id;
    const Bytes bytes = WriteBody(file);
    // The first case is a regression input of fuzz_junction_standards_file (binary: first byte 0),
    // written when OSTR_FUZZ_CORPUS names the corpus folder (fuzz/corpus).
    const char *corpus = std::getenv("OSTR_FUZZ_CORPUS");
    // The loop variable is a reference, so comparing addresses picks out the first case.
    if (&c == &cases[0] && corpus && corpus[0]) {
      std::ofstream out(std::filesystem::path(corpus) / "fuzz_junction_standards_file" / "regression_user_id_at_largest",
                        std::ios::binary | std::ios::trunc);
      out.put(0);
      out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
    LibraryStandardFile *back = NewJunctionStandardFile(nullptr, nullptr);
    ASSERT_EQ(ReadBody(bytes, back), 1) << c.what << Log();
    // Holds the IDs that are taken already, beginning with the file's own. The users are added
    // next and the records after they have been checked among themselves.
    std::set<int32_t> held{back->Head.ID};
    for (auto *u = static_cast<User *>(back->Users.Head); u; u = NextRecord(u)) held.insert(u->General.ID);
    std::set<int32_t> records;
    for (void *r = back->Records.Head; r; r = RecordHeader(r)->Next) {
      const int32_t id = static_cast<LibraryStandard *>(r)->ID;
      EXPECT_GT(id, 0) << c.what;
      // Two groups stored at the largest ID must come back with different ones, so at least one
      // gets a new number. Records are compared with each other here, not with the users.
      EXPECT_TRUE(records.insert(id).second) << c.what << ": ID " << id << " read twice";
    }
    EXPECT_EQ(records.size(), c.groupIDs.size()) << c.what;
    held.insert(records.begin(), records.end());
    // Two additions, because the second must also keep clear of the ID given to the first one.
    for (const char16_t *name : {u"Added", u"Added too"}) {
      const int32_t id = NewJunctionStandardGroup(back, nullptr, name)->Head.ID;
      EXPECT_GT(id, 0) << c.what;
      EXPECT_TRUE(held.insert(id).second) << c.what << ": new ID " << id << " already held";
    }
    // The counter cannot go higher without overflowing, so once it stands here a free ID has to
    // come from somewhere other than counting up.
    EXPECT_EQ(back->IDCounter, kLargest) << c.what;
    DropJunctionStandardFile(&back);
    DropJunctionStandardFile(&file);
  }
}

// ---- Older and damaged bodies ----------------------------------------------------------------------------------

// A file record, a group and an intersection standard with its lists, as data of older versions.
TEST_F(JunctionStandardFileTest, OlderBodiesReadByTheirVersionRules) {
  LibraryStandardFile *file = EmptyFile();
  // The description and the three GUIDs are the marks of this test: each is looked for after the
  // read and must be there or missing according to the version.
  CopyTosChar(SCHAR_TAG, &file->Head.Description, u"Described");
  CopyTosChar(SCHAR_TAG, &file->Head.GUID, u"FILE-GUID");
  LibraryStandardGroup *group = NewJunctionStandardGroup(file, nullptr, u"Group");
  CopyTosChar(SCHAR_TAG, &group->Head.GUID, u"GROUP-GUID");
  JunctionStandard *crossing = NewJunctionStandard(file, STRUCTID_JunctionStandard_Intersection, nullptr, nullptr, nullptr);
  CopyTosChar(SCHAR_TAG, &crossing->Head.GUID, u"STANDARD-GUID");
  AddLists(crossing);
  const FieldTape modern = BodyTape(file);

  // The tape of version v: the texts of 180133, the GUIDs of 150051 removed where v is older.
  auto tapeOf = [&](int32_t v) {
    // Each version starts from its own copy of the current tape, so the removals for one case do
    // not carry over to the next.
    FieldTape t = modern;
    if (v < 180133) {
      for (const char16_t *f : {u"Description", u"WebSite", u"PictureFilename"}) t.EraseAll(f);
      // Found after the removals above, because those shift the positions. The first "Flags" on
      // the tape is the file's and the second is the group's.
      const size_t groupFlags = t.Find(u"Flags", 1);  // the group's texts follow its Flags
      // For each name the first field after the group's Flags is removed, so the file's own Notes,
      // Source and GUID in front of it stay. Everything removed lies behind groupFlags, so that
      // position holds through the loop.
      for (const char16_t *f : {u"Notes", u"Source", u"GUID", u"IsNotes"})
        t.fields.erase(t.fields.begin() + std::ptrdiff_t(t.Find(f, 0, groupFlags)));
    }
    if (v < 150051) t.EraseAll(u"GUID");
    AgeTapeOf(&t, v);
    return t;
  };
  // The versions come in pairs around the two limits: 180133 is the first with the texts and
  // 150051 the first with the GUIDs of files and standards.
  struct Case {
    int32_t version;
    bool texts, guids;
  } cases[] = {{180133, true, true}, {180132, false, true}, {150051, false, true}, {150050, false, false}};
  for (const Case &c : cases) {
    FieldTape tape = tapeOf(c.version);
    LibraryStandardFile *back = NewJunctionStandardFile(nullptr, nullptr);
    ASSERT_EQ(ReadBodyTape(tape, back, c.version), 1) << c.version << " " << tape.mismatch << Log();
    EXPECT_EQ(tape.next, tape.fields.size()) << c.version;
    EXPECT_EQ(Text16(back->Head.Description), c.texts ? u"Described" : u"") << c.version;
    auto *g = NthRecord<LibraryStandardGroup>(back->Records, 0);
    auto *s = NthRecord<JunctionStandard>(back->Records, 1);
    EXPECT_EQ(Text16(back->Head.GUID) == u"FILE-GUID", c.guids) << c.version;
    // Group GUIDs follow the later limit, unlike those of the file and the standard. At 180132 the
    // file's GUID is therefore kept while the group's is not.
    EXPECT_EQ(Text16(g->Head.GUID) == u"GROUP-GUID", c.texts) << c.version << ": groups keep theirs from 180133";
    EXPECT_EQ(Text16(s->Head.GUID) == u"STANDARD-GUID", c.guids) << c.version;
    // Where the data holds no GUID, the record has a generated one, which begins with "GUID-". The
    // mark "FILE-GUID" does not, so the two cannot be mixed up.
    EXPECT_EQ(Text16(back->Head.GUID).substr(0, 5) == u"GUID-", !c.guids) << c.version << ": a new GUID";
    // The lists stand near the end of the standard. Finding them whole shows that the reader kept
    // in step after the fields that the version leaves out.
    EXPECT_EQ(CountLListElements(&s->TableDataList), 2) << c.version;
    EXPECT_EQ(CountLListElements(&s->VisibilityList), 1) << c.version;
  }
}

TEST_F(JunctionStandardFileTest, DamagedAndRefusedBodies) {
  LibraryStandardFile *file = SampleFile();
  const Bytes bytes = WriteBody(file);
  // Version 0 (ruling: corrupt, file untouched); newer (10242, -16); pre-release (10243, -1), emptied.
  const struct {
    int32_t version, status;
    const char16_t *message;
  } versions[] = {{0, -1, nullptr}, {180148, -16, u"This library was produced in a newer version"}, {299, -1, u"This library was produced in a beta release"}};
  for (const auto &c : versions) {
    // The notices pile up from one case to the next, so they are cleared before the exact count
    // below.
    DBHostText::Lines().clear();
    Bytes b = bytes;
    // The version is the first word of the body, so the other data stays as written and only the
    // version can cause the refusal.
    std::copy_n(LE(uint32_t(c.version), 4).begin(), 4, b.begin());
    LibraryStandardFile *f = NewJunctionStandardFile(nullptr, u"Kept");
    // Gives the file something to lose: a version of 0 must leave the name and this standard
    // alone, while the other two versions empty the file before they report.
    FullStandard(f, nullptr, u"Kept standard", 5);
    EXPECT_EQ(ReadBody(b, f), c.status) << c.version;
    EXPECT_NE(Log().find("Data is corrupt"), std::string::npos) << c.version;
    if (!c.message) {
      EXPECT_EQ(Text16(f->Head.Name), u"Kept");
      EXPECT_EQ(CountLListElements(&f->Records), 1);
      EXPECT_TRUE(DBHostText::Lines().empty());
      continue;
    }
    EXPECT_EQ(f->Head.Name, nullptr) << c.version;
    EXPECT_EQ(f->Records.Head, nullptr) << c.version;
    EXPECT_EQ(f->Users.Head, nullptr) << c.version;
    ASSERT_EQ(DBHostText::Lines().size(), 1u) << c.version;
    EXPECT_EQ(DBHostText::Lines()[0].find(c.message), 0u) << c.version;
    // A newer version tells the user which release to get. The low version 299 is reported as a
    // beta and carries no such advice.
    if (c.version > 180147) {
      EXPECT_NE(DBHostText::Lines()[0].find(u"update to Pelorin 2018.1 to use"), std::u16string::npos);
    }
  }
  // A wrong check word; an unknown object code after the first group (what was read stays).
  Bytes badTrailer = bytes;
  // Replaces the last check word with a number one higher. All records before it are sound, so
  // this read fails at its very end.
  std::copy_n(LE(44234, 4).begin(), 4, badTrailer.end() - 4);
  EXPECT_EQ(ReadBody(badTrailer, NewJunctionStandardFile(nullptr, nullptr)), -1);
  EXPECT_NE(Log().find("Data is truncated"), std::string::npos);
  FieldTape tape = BodyTape(file);
  // Tags are counted from 0, so number 4 is the fifth.
  tape.At(u"ObjectType", 4).Integer = 1512;  // 1510, two users, the group, then the first standard's tag
  LibraryStandardFile *partial = NewJunctionStandardFile(nullptr, nullptr);
  EXPECT_EQ(ReadBodyTape(tape, partial, kCurrentDataVersion), -1);
  // The failure does not roll back: the group read before the unknown code is still in the file.
  EXPECT_EQ(Kinds(partial), std::vector<int32_t>{1511});
  // A standard tagged 1507 whose Type says roundabout has no room for a design block.
  FieldTape typed = BodyTape(file);
  const size_t crossingType = typed.Find(u"Type", 1);
  typed.fields[crossingType].Integer = 20;
  EXPECT_EQ(ReadBodyTape(typed, NewJunctionStandardFile(nullptr, nullptr), kCurrentDataVersion), -1);
}

// Users, groups, a full roundabout standard and an intersection standard with their lists.
TEST_F(JunctionStandardFileTest, EveryPrefixOfABodyFailsWithoutLeaks) {
  LibraryStandardFile *file = SampleFile();
  // The tail is the large roundabout, the last record added. The loop below reads once for each
  // byte of the body, so its cost grows with the square of the length, and a second full block
  // would add time but no new kind of record.
  auto *large = static_cast<JunctionStandard *>(file->Records.Tail);
  DropJunctionStandard(&large);
  const Bytes bytes = WriteBody(file);
  // Runs from the empty body to the one that lacks a single byte. The full length is left out
  // because that read succeeds.
  for (size_t n = 0; n < bytes.size(); ++n) {
    LibraryStandardFile *f = NewJunctionStandardFile(nullptr, nullptr);
    // The window is 13 bytes in place of the default 1 << 20, a size that four-byte words do not
    // divide evenly.
    EXPECT_EQ(ReadBody(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(n)), f, 13), -1) << n;
    // Dropped on each pass, so a partly read file is released right where a cut has left it, and
    // thousands of files do not gather on the block.
    DropJunctionStandardFile(&f);
  }
}

// ---- Design block ---------------------------------------------------------------------------------------------

TEST_F(JunctionStandardFileTest, BlockSectionsOfOlderAndOddData) {
  LibraryStandardFile *file = EmptyFile();
  int32_t status = 0;
  using Fields = std::vector<TapeField>;
  auto tag = [](int32_t code) { return FieldTape::Long(u"ObjectType", code); };
  // Builds one arrow section in stored order. The flag adds the value that later versions put
  // between the second and the third, so one builder serves both sides of the limit.
  auto arrows = [&](bool afterCrossWalk) {
    Fields t{tag(1535), {'c', u"LaneTurnArrowStyle", 1, 0.0, {}}};
    PutValue(&t, 61000000);
    PutValue(&t, 26000000);
    if (afterCrossWalk) PutValue(&t, 6000000);
    PutValue(&t, 3600000);
    PutValue(&t, 1100000);
    // The name "*" leaves open what the reader calls these fields. Their values are checked
    // through FiveLaneArrowType instead.
    for (int i = 0; i < 14; ++i) t.push_back({'c', u"*", 6, 0.0, {}});
    return t;
  };
  // Turn arrows from 160003, "DistanceAfterCrossWalk" from 160018; 160002 reads no field of the section.
  JunctionStandard *s = ReadBlockTape(file, arrows(false), 160003, &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(s->Roundabout.LaneTurnArrows.OffsetFromIntersect.DefaultValue, 61000000);
  // The tape has no such field, so the 5000000 of a new standard must survive the read. The later
  // tape stores 6000000, which can come from nowhere but the tape.
  EXPECT_EQ(s->Roundabout.LaneTurnArrows.DistanceAfterCrossWalk.DefaultValue, 5000000) << "a new standard's";
  EXPECT_EQ(s->Roundabout.LaneTurnArrows.FiveLaneArrowType[4], 6);
  s = ReadBlockTape(file, arrows(true), 160018, &status);
  EXPECT_EQ(s->Roundabout.LaneTurnArrows.DistanceAfterCrossWalk.DefaultValue, 6000000);
  // The tag is followed at once by the end tag, so a reader that asked for a field here would run
  // out of step.
  s = ReadBlockTape(file, {tag(1535)}, 160002, &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(s->Roundabout.LaneTurnArrows.OffsetFromIntersect.DefaultValue, 50000000) << "a new standard's";

  // A slip lane of Index 1 with an entry part, its curve and an unknown nested code fills lane 1 only.
  Fields slip{tag(1536), FieldTape::Long(u"Index", 1)};
  for (int32_t v : {7000000, 3500000, 3400000}) PutValue(&slip, v);
  slip.push_back(FieldTape::Long(u"EntryNewLaneNumber", 2));
  slip.push_back(FieldTape::Long(u"ExitNewLaneNumber", 3));
  slip.push_back(tag(1537));
  slip.push_back(FieldTape::Long(u"Index", 2));
  // Values in steps of 100000 tell the position: the eighth and last, 800000, must arrive in
  // InnerTaperLengthRatio. The curve below does the same in steps of 200000, and its tenth value
  // is 2000000.
  for (int i = 0; i < 8; ++i) PutValue(&slip, 100000 * (i + 1));
  slip.push_back(FieldTape::Long(u"AdjustCurbOffsetWithFlare", 1));
  slip.push_back(tag(1539));
  for (int i = 0; i < 10; ++i) PutValue(&slip, 200000 * (i + 1));
  slip.push_back(FieldTape::Long(u"hasSlipLaneIsland", 1));
  // An unknown code without fields is passed over inside a slip lane, while the same code fails
  // the read at the top of the block, as the list of codes further down shows.
  slip.push_back(tag(1600));
  // Closes the slip lane. The end tag of the block itself is a second 0, which ReadBlockTape adds.
  slip.push_back(tag(0));
  s = ReadBlockTape(file, slip, kCurrentDataVersion, &status);
  EXPECT_EQ(status, 1);
  const RoundaboutSlipLaneDesign &second = s->Roundabout.SlipLane[1];
  EXPECT_EQ(second.RoadWidth.DefaultValue, 7000000);
  EXPECT_EQ(second.ExitNewLaneNumber, 3);
  EXPECT_EQ(second.Entry[2].InnerTaperLengthRatio.DefaultValue, 800000);
  EXPECT_EQ(second.Entry[2].AdjustCurbOffsetWithFlare, 1);
  EXPECT_EQ(second.Curve.MaxIslandWidth.DefaultValue, 2000000);
  EXPECT_EQ(second.Curve.hasSlipLaneIsland, 1);
  const RoundaboutSlipLaneDesign &first = s->Roundabout.SlipLane[0];
  EXPECT_EQ(first.RoadWidth.DefaultValue, 0);
  EXPECT_EQ(first.Curve.MaxIslandWidth.DefaultValue, 0);

  // The legacy traffic-control section is read and dropped; a repeated section of an index out of range
  // is read into nothing, and the sections after it still read; 1531 is the vehicle list.
  Fields odd{tag(1528), FieldTape::Long(u"Index", 2)};
  PutValue(&odd, 123);
  odd.push_back(tag(1523));
  // There are three such sections, with indexes 0 to 2. The four values after index 7 must still
  // be taken off the tape, or the next tag would be looked for among them.
  odd.push_back(FieldTape::Long(u"Index", 7));
  for (int i = 0; i < 4; ++i) PutValue(&odd, 999);
  odd.push_back(tag(1532));
  // The sections behind the odd ones carry values that are checked below, which proves that the
  // reader found its place again.
  PutValue(&odd, 4000000);
  PutValue(&odd, 2000000);
  odd.push_back(tag(1531));
  odd.push_back(FieldTape::Long(u"VehicleCount", 1));
  odd.push_back(FieldTape::Text(u"Name", u"Bus"));
  odd.push_back(FieldTape::Long(u"TypeID", 4));
  // Seven lengths counting up from 1000000, so the last one, 1000006, has to land in
  // DrawbarLength.
  for (int i = 0; i < 7; ++i) odd.push_back(FieldTape::Long(u"*", 1000000 + i));
  s = ReadBlockTape(file, odd, kCurrentDataVersion, &status);
  EXPECT_EQ(status, 1);
  for (const RoundaboutIslandCurbDesign &k : s->Roundabout.IslandCurb) EXPECT_EQ(k.Radius.DefaultValue, 0);
  EXPECT_EQ(s->Roundabout.SplitterIsland.Width.DefaultValue, 2000000);
  ASSERT_EQ(CountLListElements(&s->DesignVehicles.Vehicles), 1);
  auto *bus = static_cast<DesignStandard_DesignVehicle *>(s->DesignVehicles.Vehicles.Head);
  EXPECT_EQ(Text16(bus->Name), u"Bus");
  EXPECT_EQ(bus->DrawbarLength, 1000006);

  // Codes that are not sections of the block, and vehicle counts the data cannot hold.
  for (int32_t code : {1600, 1519, 1542, 1550, 1537, 1539, 1812}) {
    ReadBlockTape(file, {tag(code), FieldTape::Long(u"*", 0)}, kCurrentDataVersion, &status);
    EXPECT_EQ(status, -1) << code;
  }
  // A negative count must end the read and not be taken as an empty list.
  ReadBlockTape(file, {tag(1551), FieldTape::Long(u"VehicleCount", -1)}, kCurrentDataVersion, &status);
  EXPECT_EQ(status, -1);
}

// The block is tagged sections in the stored order; repeated ones begin with their "Index"; a slip lane's
// nested sections end with a 0 tag.
TEST_F(JunctionStandardFileTest, TheBlockIsTaggedSectionsInTheStoredOrder) {
  LibraryStandardFile *file = EmptyFile();
  JunctionStandard *s = FullStandard(file, nullptr, u"Tagged", 1);
  // Three different numbers, so that the words after the first tag show which crossing type is
  // stored first.
  s->EntryCrossingType = 4;
  s->ExitCrossingType = 5;
  s->IslandCrossingType = 6;
  BinaryWriter w;
  ASSERT_EQ(WriteRoundaboutDesignStandardToStream(&w.ws, u"RoundaboutStandard", s), 1);
  const Bytes bytes = w.Finish();
  const DesignStandardsValue &icd = s->Roundabout.Island.InscribedDiameter;
  // Forty bytes are ten words: the tag 1540 with the three types, then the tag 1520 and the five
  // words of its first value. 345 is the code each ranged value begins with.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 40),
            Words({1540, 4, 5, 6, 1520, 345, int32_t(icd.ValueBits), icd.MinValue, icd.MaxValue, icd.DefaultValue}));

  const FieldTape tape = Record([s](WriteStreamDetails *ws) { WriteRoundaboutDesignStandardToStream(ws, u"R", s); });
  std::vector<int32_t> tags, indexes;
  for (const TapeField &f : tape.fields) {
    if (f.Name == u"ObjectType") tags.push_back(int32_t(f.Integer));
    if (f.Name == u"Index") indexes.push_back(int32_t(f.Integer));
  }
  // The sections with no repeats come first, then 1523 three times and 1524 to 1527 five times
  // each. Each slip lane follows as its own tag, three entry parts, the curve, three exit parts
  // and the 0 that closes it.
  std::vector<int32_t> expected = {1540, 1520, 1521, 1522, 1532};
  for (int32_t code : {1523, 1524, 1525, 1526, 1527})
    expected.insert(expected.end(), code == 1523 ? 3 : 5, code);
  expected.push_back(1535);
  for (int lane = 0; lane < 2; ++lane)
    expected.insert(expected.end(), {1536, 1537, 1537, 1537, 1539, 1538, 1538, 1538, 0});
  expected.insert(expected.end(), {1541, 1529, 1530, 1551, 1534, 1533, 1711});
  // Must hold before the ranges below are formed, since they reach expected.size() tags into the
  // vector.
  ASSERT_GE(tags.size(), expected.size());
  EXPECT_EQ(std::vector<int32_t>(tags.begin(), tags.begin() + std::ptrdiff_t(expected.size())), expected);
  // The tags behind the block's sections depend on the lists of the standard, so they are searched
  // and not compared one by one.
  EXPECT_NE(std::find(tags.begin() + std::ptrdiff_t(expected.size()), tags.end(), 1811), tags.end());
  // Three indexes for 1523, then 0 to 4 four times over. A slip lane gives its own number and then
  // 0 to 2 for the entries and again for the exits; the curve occurs once and has no index.
  std::vector<int32_t> expectedIndexes = {0, 1, 2};
  for (int n = 0; n < 4; ++n) expectedIndexes.insert(expectedIndexes.end(), {0, 1, 2, 3, 4});
  for (int lane = 0; lane < 2; ++lane) expectedIndexes.insert(expectedIndexes.end(), {lane, 0, 1, 2, 0, 1, 2});
  EXPECT_EQ(indexes, expectedIndexes);
}

// The reader visits JSON sections in its own order: with the arm before the island in the document, a
// standard of 160008 still takes the island's kerb offset for its arm (rule 2.3).
TEST_F(JunctionStandardFileTest, JsonSectionsAreReadInTheReadersOrder) {
  LibraryStandardFile *file = EmptyFile();
  JunctionStandard *s = FullStandard(file, nullptr, u"Ordered", 7);
  const int32_t islandCurb = s->Roundabout.Island.CurbOffset.DefaultValue;
  // A guard on the sample data: with equal offsets the check at the end would pass whether or not
  // the rule had run.
  ASSERT_NE(islandCurb, s->Roundabout.Arm.EntryCurbOffset.DefaultValue);
  const std::string text = WriteJson(file, STREAMUNITS_MetricKmh);
  // One Python expression does the whole edit. The comprehension reverses the members of each
  // block and gives a list that is not empty, so "and" goes on to the version change; update
  // returns None, so "or" goes on to the dump, which becomes the result.
  const std::string reversed = PythonJsonMembers(
      text, "reversed",
      "[x['JunctionStandard'].update(RoundaboutStandard=dict(reversed(list(x['JunctionStandard']['RoundaboutStandard']"
      ".items())))) for x in d['RoundaboutStandards']['StandardDetails']['Standards']] and d['RoundaboutStandards']"
      ".update(DataVersion=160008) or json.dumps(d)");
  ASSERT_NE(reversed, "");
  // Confirms that the arm now really stands before the island in the text, as the test would
  // otherwise prove nothing.
  ASSERT_LT(reversed.find("\"ArmDesignStandard\""), reversed.find("\"IslandDesignStandard\""));
  LibraryStandardFile *back = NewJunctionStandardFile(nullptr, nullptr);
  ASSERT_EQ(ReadJson(reversed, back, STREAMUNITS_MetricKmh), 1) << Log();
  auto *read = NthRecord<JunctionStandard>(back->Records, 0);
  // The arm takes the island's offset when its own section ends. Reading in document order would
  // reach that point before the island's offset had been read.
  EXPECT_EQ(read->Roundabout.Arm.EntryCurbOffset.DefaultValue, islandCurb);
  EXPECT_EQ(read->Roundabout.Arm.ExitCurbTaperLengthRatio.DefaultValue, 10000);
}

// ---- Upgrade rules ------------------------------------------------------------------------------------------------

TEST_F(JunctionStandardFileTest, UpgradeRulesAreTheRowsOfTheirVersions) {
  int32_t count = 0;
  const RoundaboutUpgradeRule *rules = RoundaboutUpgradeRules(&count);
  struct Expected {
    std::string name;
    int64_t from, before;
    int32_t section;
  };
  // Pins the table itself, so a changed limit fails here by name. BeforeVersion is exclusive: rule
  // 1.1 still applies at 160013 and no longer at 160014. INT64_MAX marks a rule that has no upper
  // limit. Rule 3 takes two rows because it serves two sections.
  const std::vector<Expected> expected = {
      {"1.1", 0, 160014, 1520}, {"1.2", 0, INT64_MAX, 1520}, {"2.1", 0, 89501, 1521},     {"2.2", 0, 160024, 1521},
      {"2.3", 0, 160009, 1521}, {"2.4", 160009, 180135, 1521}, {"3", 0, 160007, 1526},   {"3", 0, 160007, 1527},
      {"4", 0, INT64_MAX, 1530}, {"5", 0, 160028, 0},          {"6", 0, 180136, 0},       {"7", 0, 180143, 0}};
  ASSERT_EQ(size_t(count), expected.size());
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_EQ(rules[i].Name, expected[size_t(i)].name) << i;
    EXPECT_EQ(rules[i].FromVersion, expected[size_t(i)].from) << i;
    EXPECT_EQ(rules[i].BeforeVersion, expected[size_t(i)].before) << i;
    EXPECT_EQ(rules[i].Section, expected[size_t(i)].section) << i;
  }
}

TEST_F(JunctionStandardFileTest, UpgradeRulesRowByRow) {
  LibraryStandardFile *file = EmptyFile();
  using Standard = RoundaboutDesignStandard;
  // A value with nothing but a default. The checks further down compare defaults and the bits that
  // a rule sets.
  auto dv = [](int32_t value) { return DesignStandardsValue{DSV_Default, 0, 0, value}; };
  // The island of the older-data example: 30 m inscribed, 10 m centre, 1 m apron, lanes of 4 m.
  auto island = [&](Standard &r, int32_t lanes) {
    r.Island.InscribedDiameter = dv(30000000);
    r.Island.CentreIslandDiameter = dv(10000000);
    r.Island.ApronWidth = dv(1000000);
    r.Island.CurbOffset = dv(250000);
    r.Island.CirculatoryLanes = dv(lanes);
    for (DesignStandardsValue &w : r.Island.CirculatoryLaneWidth) w = dv(4000000);
  };
  struct Case {
    const char *what;
    int32_t version, section, element;
    std::function<void(Standard &)> setup;
    std::function<void(const JunctionStandard &)> check;
  };
  const Case cases[] = {
      {"1.1 lanes fitted to the diameter", 160013, 1520, -1, [&](Standard &r) { island(r, 2); },
       [](const JunctionStandard &s) {
         // The apron diameter is 10000000 + 2 * 1000000 = 12000000. The room left on one side is
         // (30000000 - 12000000) / 2 = 9000000, or 4500000 for each of two lanes. The third width
         // is beyond the lane count and stays. Rule 1.2 runs next and adds the kerb offset, so the
         // diameter ends at 30500000.
         const auto &i = s.Roundabout.Island;
         EXPECT_EQ(i.CirculatoryLaneWidth[0].DefaultValue, 4500000);
         EXPECT_EQ(i.CirculatoryLaneWidth[1].DefaultValue, 4500000);
         EXPECT_EQ(i.CirculatoryLaneWidth[2].DefaultValue, 4000000);
         EXPECT_EQ(i.InscribedDiameter.DefaultValue, 12000000 + 2 * (250000 + 9000000));
       }},
      {"1.1 a difference of 1000 keeps the widths", 160013, 1520, -1,
       [&](Standard &r) {
         island(r, 2);
         // Two lanes of 4000000 outside the 12000000 apron need 28000000, so this diameter is off
         // by exactly 1000, which the rule still accepts.
         r.Island.InscribedDiameter.DefaultValue = 28001000;
       },
       [](const JunctionStandard &s) { EXPECT_EQ(s.Roundabout.Island.CirculatoryLaneWidth[0].DefaultValue, 4000000); }},
      {"1.1 not from 160014", 160014, 1520, -1, [&](Standard &r) { island(r, 2); },
       [](const JunctionStandard &s) { EXPECT_EQ(s.Roundabout.Island.CirculatoryLaneWidth[0].DefaultValue, 4000000); }},
      {"1.2 no lanes", kCurrentDataVersion, 1520, -1, [&](Standard &r) { island(r, 0); },
       [](const JunctionStandard &s) {
         // With no lanes the sum is 0 and the diameter is the apron with the kerb offset on both
         // sides: 12000000 + 2 * 250000 = 12500000.
         EXPECT_EQ(s.Roundabout.Island.CirculatoryWidth.DefaultValue, 0);
         EXPECT_EQ(s.Roundabout.Island.ApronDiameter.DefaultValue, 12000000);
         EXPECT_EQ(s.Roundabout.Island.ApronDiameter.ValueBits, uint32_t(DSV_Default));
         EXPECT_EQ(s.Roundabout.Island.InscribedDiameter.DefaultValue, 12500000);
       }},
      {"1.2 more than 16 lanes", kCurrentDataVersion, 1520, -1, [&](Standard &r) { island(r, 20); },
       [](const JunctionStandard &s) { EXPECT_EQ(s.Roundabout.Island.CirculatoryWidth.DefaultValue, 64000000); }},
      {"2.1 exit lanes as approach", 89500, 1521, -1, [&](Standard &r) { r.Arm.RoadApproachLaneWidth = {14, 1, 9, 3650000}; },
       [](const JunctionStandard &s) {
         // The maximum is checked beside the default, since the rule takes over the range of the
         // approach lanes as well.
         EXPECT_EQ(s.Roundabout.Arm.RoadExitLaneWidth.MaxValue, 9);
         EXPECT_EQ(s.Roundabout.Arm.RoadExitLaneWidth.DefaultValue, 3650000);
       }},
      {"2.2 deviation point", 160023, 1521, -1, [](Standard &r) { r.Arm.DeviationPointOffset = {14, 1, 2, 3}; },
       [](const JunctionStandard &s) {
         EXPECT_EQ(s.Roundabout.Arm.DeviationPointOffset.DefaultValue, 500000);
         // The value began with bits 14, so the rule replaces the bits along with the default.
         EXPECT_EQ(s.Roundabout.Arm.DeviationPointOffset.ValueBits, 2u);
       }},
      {"2.3 kerb tapers of 160008", 160008, 1521, -1, [&](Standard &r) { island(r, 2); },
       [](const JunctionStandard &s) {
         // Both sides of the arm take the kerb offset from the island, so rule 2.3 needs that
         // section to be read first. Rule 2.4 starts at 160009 and does not touch these ratios a
         // second time.
         const auto &a = s.Roundabout.Arm;
         EXPECT_EQ(a.EntryCurbOffset.DefaultValue, 250000);
         EXPECT_EQ(a.ExitCurbOffset.DefaultValue, 250000);
         EXPECT_EQ(a.EntryCurbTaperLengthRatio.DefaultValue, 10000);
         EXPECT_EQ(a.ExitCurbTaperLengthRatio.DefaultValue, 10000);
         EXPECT_EQ(a.ExitCurbTaperOffset.DefaultValue, 5000000);
       }},
      {"2.4 taper lengths become ratios", 180134, 1521, -1,
       [](Standard &r) {
         // A ratio is the taper length times 1000 over the offset. The entry maximum gives 6000000
         // * 1000 / 2000000 = 3000. An offset of 0 cannot be divided by: the default becomes 10000
         // and the minimum 0.
         r.Arm.EntryCurbOffset = {14, 0, 2000000, 0};
         r.Arm.EntryCurbTaperLengthRatio = {14, 7000000, 6000000, 9000000};
         r.Arm.ExitCurbOffset = {14, 1000000, 2000000, 1500000};
         // The exit side gives 9000 from the minimum and 3000 from the maximum, so the two change
         // places to keep the range in order. The default is 15000000 * 1000 / 1500000 = 10000,
         // and the bits stay at 6.
         r.Arm.ExitCurbTaperLengthRatio = {6, 9000000, 6000000, 15000000};
       },
       [](const JunctionStandard &s) {
         const auto &a = s.Roundabout.Arm;
         EXPECT_EQ(a.EntryCurbTaperLengthRatio.DefaultValue, 10000) << "no entry offset";
         EXPECT_EQ(a.EntryCurbTaperLengthRatio.MinValue, 0);
         EXPECT_EQ(a.EntryCurbTaperLengthRatio.MaxValue, 3000);
         EXPECT_EQ(a.ExitCurbTaperLengthRatio.DefaultValue, 10000);
         EXPECT_EQ(a.ExitCurbTaperLengthRatio.MinValue, 3000);
         EXPECT_EQ(a.ExitCurbTaperLengthRatio.MaxValue, 9000);
         EXPECT_EQ(a.ExitCurbTaperLengthRatio.ValueBits, 6u);
       }},
      {"2.4 not from 180135", 180135, 1521, -1, [](Standard &r) { r.Arm.EntryCurbTaperLengthRatio = {2, 0, 0, 7}; },
       [](const JunctionStandard &s) { EXPECT_EQ(s.Roundabout.Arm.EntryCurbTaperLengthRatio.DefaultValue, 7); }},
      {"3 stripe length of its element", 160006, 1527, 2,
       [](Standard &r) {
         // The length is the outer offset less the inner one, 9000000 - 2500000 = 6500000. Each
         // element gets the offsets, so the zeros checked below show that the rule keeps to the
         // element and section it is called for.
         for (RoundaboutStripesDesign &e : r.SpeedStriping) {
           e.OuterOffset = {2, 0, 0, 9000000};
           e.InnerOffset = {2, 0, 0, 2500000};
         }
       },
       [](const JunctionStandard &s) {
         EXPECT_EQ(s.Roundabout.SpeedStriping[2].Length.DefaultValue, 6500000);
         EXPECT_EQ(s.Roundabout.SpeedStriping[1].Length.DefaultValue, 0);
         EXPECT_EQ(s.Roundabout.RumbleStrip[2].Length.DefaultValue, 0);
       }},
      {"4 fastest line", kCurrentDataVersion, 1530, -1, [](Standard &r) { r.FastestLine.NinthValue = {14, 1, 2, 3}; },
       [](const JunctionStandard &s) {
         // The bits shrink from 14 to 2 while the default of 3 is left as it was.
         EXPECT_EQ(s.Roundabout.FastestLine.NinthValue.ValueBits, 2u);
         EXPECT_EQ(s.Roundabout.FastestLine.NinthValue.DefaultValue, 3);
       }},
      {"5 slip lanes of 160027", 160027, kUpgradeAfterBlock, -1,
       [&](Standard &r) {
         island(r, 3);
         // The second lane is made narrower, so that the inner and outer lane widths of the slip
         // lanes can be told apart.
         r.Island.CirculatoryLaneWidth[1] = dv(3000000);
         r.Island.InsideLaneOffset = dv(100000);
       },
       [](const JunctionStandard &s) {
         for (int32_t lane = 0; lane < 2; ++lane) {
           const RoundaboutSlipLaneDesign &l = s.Roundabout.SlipLane[lane];
           EXPECT_EQ(l.EntryNewLaneNumber, 1);
           EXPECT_EQ(l.InnerLaneWidth.DefaultValue, 4000000);
           EXPECT_EQ(l.OuterLaneWidth.DefaultValue, 3000000);
           // The first slip lane is as wide as the inner lane, the second as wide as both: 4000000
           // + 3000000.
           EXPECT_EQ(l.RoadWidth.DefaultValue, lane == 0 ? 4000000 : 7000000);
           // Half the sum of the centre diameter, kerb offset, inside offset, apron width and the
           // three lanes of 4000000, 3000000 and 4000000: 22350000 / 2 = 11175000.
           EXPECT_EQ(l.Curve.EntryRadius.DefaultValue, (10000000 + 250000 + 100000 + 1000000 + 11000000) / 2);
           EXPECT_EQ(l.Curve.ExitRadius.DefaultValue, l.Curve.EntryRadius.DefaultValue);
           EXPECT_EQ(l.Curve.OuterCurbOffset.DefaultValue, 250000);
           EXPECT_EQ(l.Curve.ExitIslandWidth.DefaultValue, 1000000);
           EXPECT_EQ(l.Curve.MaxIslandWidth.ValueBits, 2u);
           EXPECT_EQ(l.Curve.hasSlipLaneIsland, 1);
           EXPECT_EQ(l.Entry[1].RegionLength.DefaultValue, 80000000);
           EXPECT_EQ(l.Exit[2].RegionLength.DefaultValue, 70000000);
           EXPECT_EQ(l.Exit[0].GapLength.DefaultValue, 50000000);
           EXPECT_EQ(l.Entry[2].InnerTaperLengthRatio.DefaultValue, 10000);
         }
         // This bit lives in the standard and not in its block, which is why the checks receive
         // the whole standard.
         EXPECT_EQ(s.Options & 0x40000000u, 0x40000000u);
       }},
      {"6 slip-lane elevations of 180135", 180135, kUpgradeAfterBlock, -1,
       [&](Standard &r) {
         // Three different figures, one of them negative, show which crossfall goes to which part
         // and that the sign is kept.
         r.SurfaceLevels.CrownToEntrySideCrossfall = dv(2500);
         r.SurfaceLevels.CrownToExitSideCrossfall = dv(-3000);
         r.SurfaceLevels.CrownToICDCrossfall = dv(1500);
       },
       [](const JunctionStandard &s) {
         const auto &e = s.Roundabout.SlipLaneElevations;
         EXPECT_EQ(e.EntryCurveCrossfall.DefaultValue, 2500);
         EXPECT_EQ(e.ExitRegionCrossfall.DefaultValue, -3000);
         EXPECT_EQ(e.MiddleCurveCrossfall.DefaultValue, 1500);
         EXPECT_EQ(e.ExitCurveTranstionDistance.DefaultValue, 10000000);
         EXPECT_EQ(e.EntryElevationAdjustmentOffset.DefaultValue, -10000000);
         EXPECT_EQ(e.ExitElevationAdjustmentOffset.DefaultValue, -10000000);
         EXPECT_EQ(e.ExitElevationAdjustment.ValueBits, 2u);
       }},
      {"7 distance from the roundel of 180142", 180142, kUpgradeAfterBlock, -1,
       [](Standard &r) {
         r.Island.CurbOffset = DesignStandardsValue{2, 0, 0, 200000};
         r.SplitterIsland.Length = DesignStandardsValue{2, 0, 0, 12000000};
         RoundaboutSlipLaneDesign &l = r.SlipLane[1];
         l.RoadWidth.DefaultValue = 4000000;
         l.Curve.EntryIslandWidth.DefaultValue = 1000000;
         l.Curve.InnerCurbOffset.DefaultValue = 300000;
         // Field by field: the case compares the records byte for byte, and a braced temporary's
         // padding is copied differently by different compilers.
         l.Exit[0].RegionLength = {2, 0, 0, 70000000};
         l.Exit[0].OuterFlareLengthRatio = {2, 0, 0, 2500};
         l.Exit[0].GapLength = {2, 0, 0, 50000000};
         l.Exit[0].DistanceToBlendPoint = {2, 0, 0, 500000};
         l.Exit[0].DistanceFromRoundel = {14, 1, 2, 99};
       },
       [](const JunctionStandard &s) {
         const DesignStandardsValue &d = s.Roundabout.SlipLane[1].Exit[0].DistanceFromRoundel;
         EXPECT_EQ(d.ValueBits, 2u);
         // The flare ratio applies to the road width, the entry island width and both kerb
         // offsets: 4000000 + 1000000 + 300000 + 200000 = 5500000, times 2500 / 1000 = 13750000.
         // With the region, the gap, the blend point and the splitter island the distance is
         // 146250000.
         EXPECT_EQ(d.DefaultValue, 70000000 + 50000000 + 500000 + int32_t(2500LL * 5500000 / 1000) + 12000000);
       }},
      {"5 to 7 not from 180143", 180143, kUpgradeAfterBlock, -1, [](Standard &) {},
       [](const JunctionStandard &s) {
         // 180143 is the exclusive limit of rule 7, the last of the three, so the cleared block
         // must stay at zero.
         EXPECT_EQ(s.Roundabout.SlipLane[0].EntryNewLaneNumber, 0);
         EXPECT_EQ(s.Roundabout.SlipLaneElevations.ExitTranstionDistance.DefaultValue, 0);
         EXPECT_EQ(s.Roundabout.SlipLane[1].Entry[0].DistanceFromRoundel.ValueBits, 0u);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    JunctionStandard *s = NewJunctionStandard(file, STRUCTID_JunctionStandard_Roundabout, nullptr, nullptr, nullptr);
    // Clears the defaults of a new standard, so a value seen in a check comes from the setup or
    // from a rule.
    s->Roundabout = RoundaboutDesignStandard{};
    c.setup(s->Roundabout);
    ApplyRoundaboutUpgradeRules(s, c.version, c.section, c.element);
    c.check(*s);
    // The pre-release form of the same version takes the same rules.
    JunctionStandard *beta = NewJunctionStandard(file, STRUCTID_JunctionStandard_Roundabout, nullptr, nullptr, nullptr);
    beta->Roundabout = RoundaboutDesignStandard{};
    c.setup(beta->Roundabout);
    // A negative version marks the pre-release form. The rules must go by its absolute value, as a
    // plain comparison would put it below their lower limits.
    ApplyRoundaboutUpgradeRules(beta, -int64_t(c.version), c.section, c.element);
    EXPECT_EQ(std::memcmp(&beta->Roundabout, &s->Roundabout, sizeof(RoundaboutDesignStandard)), 0);
    EXPECT_EQ(beta->Options, s->Options);
  }
}

// The island of the older-data example read through the block reader: the rules of the section run
// after its sixteen widths.
TEST_F(JunctionStandardFileTest, AnOlderIslandIsFittedWhenRead) {
  LibraryStandardFile *file = EmptyFile();
  // The tape begins with a single tag field, and each value after it takes five. The arithmetic
  // that cuts a value out further down depends on this layout.
  std::vector<TapeField> t{FieldTape::Long(u"ObjectType", 1520)};
  for (int32_t v : {30000000, 10000000, 0, 1000000, 250000, 0, 0}) PutValue(&t, v);  // to CirculatoryWidth
  PutValue(&t, 2);
  // All sixteen widths are stored whatever the lane count, which is 2 here.
  for (int i = 0; i < 16; ++i) PutValue(&t, 4000000);
  int32_t status = 0;
  JunctionStandard *s = ReadBlockTape(file, t, 160013, &status);
  ASSERT_EQ(status, 1);
  // The same figures as in the case for rule 1.1: 18000000 / 2 / 2 = 4500000 for each lane in use,
  // and then a diameter of 30500000.
  EXPECT_EQ(s->Roundabout.Island.CirculatoryLaneWidth[1].DefaultValue, 4500000);
  EXPECT_EQ(s->Roundabout.Island.CirculatoryLaneWidth[2].DefaultValue, 4000000);
  EXPECT_EQ(s->Roundabout.Island.InscribedDiameter.DefaultValue, 30500000);
  // The tape has no slip lanes, so this length can only come from the rule that runs once the end
  // tag is read.
  EXPECT_EQ(s->Roundabout.SlipLane[0].Entry[0].RegionLength.DefaultValue, 80000000) << "rule 5 after the block";
  // Without "InsideLaneOffset" below 160004.
  t.erase(t.begin() + 1 + 5 * 5, t.begin() + 1 + 6 * 5);
  s = ReadBlockTape(file, t, 160003, &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(s->Roundabout.Island.CirculatoryLanes.DefaultValue, 2);
}

// ---- The drawing's junction pool --------------------------------------------------------------------------------

TEST_F(JunctionStandardFileTest, SettingsKeepTheirJunctionPoolInBinaryAndJson) {
  LibraryStandardFile *pool = JunctionStandardPoolOf(drawing_);
  ASSERT_NE(pool, nullptr);
  // The default users go first, so the count of one below can be met by the user added here and no
  // other.
  ReleaseUserList(static_cast<User *>(pool->Users.Head));
  pool->Users = LinkedList{};
  auto *user = static_cast<User *>(ALLOCATE_RECORD(STRUCTID_User, int32_t(sizeof(User))));
  user->General.ID = 12;
  CopyTosChar(SCHAR_TAG, &user->General.Name, u"Designer");
  user->AccessLevel = 3;
  AddToLList(user, &pool->Users);
  LibraryStandardGroup *group = NewJunctionStandardGroup(pool, nullptr, u"Pooled");
  FullStandard(pool, &group->Head, u"In use", 3);
  ValidateJunctionStandardFile(pool);  // the flags a read sets
  // The ASSERTs leave this lambda and not the test, so a failure here is reported and the lines
  // after the call still run.
  auto expectPool = [](DrawingSettings *s, const char *what) {
    LibraryStandardFile *p = s->JunctionStandardPool;
    ASSERT_NE(p, nullptr) << what;
    // The link back must lead to the settings just read, not to those the data was written from.
    EXPECT_EQ(p->Settings, s) << what;
    EXPECT_EQ(p->IsPool, 1) << what;
    EXPECT_EQ(Kinds(p), (std::vector<int32_t>{1511, 1503})) << what;
    EXPECT_EQ(Text16(NthRecord<JunctionStandard>(p->Records, 1)->Head.Name), u"In use") << what;
    ASSERT_EQ(CountLListElements(&p->Users), 1) << what << ": the pool's users, not the vehicle pool's";
    EXPECT_EQ(Text16(static_cast<User *>(p->Users.Head)->General.Name), u"Designer") << what;
    EXPECT_EQ(p->Modified, 0) << what;
  };
  const Bytes bytes = Write(drawing_);
  DrawingSettings *binary = Settings();
  ASSERT_EQ(Read(bytes, binary), 1) << Log();
  expectPool(binary, "binary");
  EXPECT_EQ(Write(binary), bytes);

  // One set of units serves the write, the read and the second write, so the texts can be compared
  // as they are.
  for (uint32_t units : {uint32_t(STREAMUNITS_MetricKmh), uint32_t(STREAMUNITS_ImperialMph)}) {
    JsonWriter jw(units);
    ASSERT_EQ(WriteDrawingSettingsToStream(&jw.ws, u"DwgSettings", drawing_, 0), 1);
    DrawingSettings *json = Settings();
    JsonReader jr(jw.Text(), 0, units);
    ASSERT_EQ(ReadDrawingSettingsFromStream(&jr.rs, u"DwgSettings", json, 0), 1) << Log();
    expectPool(json, "JSON");
    JsonWriter again(units);
    WriteDrawingSettingsToStream(&again.ws, u"DwgSettings", json, 0);
    EXPECT_EQ(again.Text(), jw.Text()) << units;
    // The figures are the name of the pool's file record and its number of standards. The pool
    // lies directly under the settings here, without the "StandardDetails" level of a standards
    // file.
    EXPECT_EQ(PythonJsonMembers(jw.Text(), "pool",
                                "d['DwgSettings']['JunctionStandardPool']['RoundaboutStandardFile']['Name'], "
                                "len(d['DwgSettings']['JunctionStandardPool']['Standards'])"),
              "Pool 1\n");
  }

  // A drawing without a pool stores none and reads back without one (and a read drops the old pool).
  DrawingSettings *plain = Settings();
  const Bytes none = Write(plain);
  ASSERT_EQ(Read(none, binary), 1) << Log();
  EXPECT_EQ(binary->JunctionStandardPool, nullptr);
  EXPECT_EQ(Write(binary), none);
}

// ---- Files -----------------------------------------------------------------------------------------------------

TEST_F(JunctionStandardFileTest, StandardsFilesWriteAndReadInEveryForm) {
  LibraryStandardFile *file = SampleFile();
  const Bytes body = WriteBody(file);
  // Both slots must be filled before anything is opened, since the last read in the loop goes
  // through the database slot.
  ASSERT_NE(GVSlot(block_.get(), SLOT_ReadInJunctionStandard), nullptr);
  ASSERT_NE(GVSlot(block_.get(), SLOT_WriteOutJunctionStandard), nullptr);
  // Units of 0 choose the binary form; the two others give JSON in those units.
  for (uint32_t units : {0u, uint32_t(STREAMUNITS_MetricKmh), uint32_t(STREAMUNITS_ImperialMph)}) {
    const std::u16string path = File(units ? "standards.json.osj" : "standards.osj");
    ASSERT_EQ(WriteOutJunctionStandard(file, path.c_str(), units), 1) << units << Log();
    // Clears the notices of the write, so the last line seen below belongs to the read.
    DBHostText::Lines().clear();
    LibraryStandardFile *back = nullptr;
    int32_t superseded = -1;
    ASSERT_EQ(ReadInJunctionStandard(path.c_str(), 1, &superseded, &back), 1) << units << Log();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Text16(back->FilePath), path);
    EXPECT_EQ(back->ReadFailed, 0);
    ASSERT_FALSE(DBHostText::Lines().empty());
    EXPECT_EQ(DBHostText::Lines().back(), u"Roundabout Standard library file 'Highways' opened");
    if (units == 0) {
      EXPECT_EQ(WriteBody(back), body);
    } else {
      EXPECT_EQ(WriteJson(back, units), WriteJson(file, units));
      std::ifstream in(std::filesystem::path(path), std::ios::binary);
      // The extra parentheses around the first iterator keep the compiler from taking this line
      // for a function declaration.
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // The first three bytes stand in front of the JSON text and are left out, since Python gets
      // the text alone.
      EXPECT_EQ(PythonJsonMembers(text.substr(3), "file", "d['RoundaboutStandards']['DataVersion']"), "180147\n");
    }
    // The module's reader, through the database slot.
    LibraryStandardFile *opened = nullptr;
    EXPECT_EQ(ReadInJunctionStandardFile(path.c_str(), &opened), 1);
    EXPECT_NE(opened, nullptr);
  }
  // A file of a newer release: the record made keeps its path and is marked as failed.
  const std::u16string path = File("newer.osj");
  // Written as JSON because the version can then be changed as text.
  ASSERT_EQ(WriteOutJunctionStandard(file, path.c_str(), STREAMUNITS_MetricKmh), 1);
  std::string text;
  {
    // The inner block closes the stream before the same path is opened again for writing.
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    text.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  const size_t at = text.find("180147");
  ASSERT_NE(at, std::string::npos);
  // The new number has as many digits as the old one, and the rest of the text is untouched, so
  // the version is the one reason for the refusal.
  text.replace(at, 6, "180148");
  std::ofstream(std::filesystem::path(path), std::ios::binary) << text;
  LibraryStandardFile *newer = nullptr;
  EXPECT_EQ(ReadInJunctionStandard(path.c_str(), 1, nullptr, &newer), -16);
  // The record is handed back although the read reports -16, so the caller has to drop it.
  ASSERT_NE(newer, nullptr);
  EXPECT_EQ(newer->ReadFailed, 1);
  EXPECT_EQ(Text16(newer->FilePath), path);
  DropJunctionStandardFile(&newer);
}

namespace {

// The seeds of the junction standards fuzz targets: the full sample file, its body in binary and JSON
// (as fuzz_junction_standards_file takes them, a first byte choosing the form and the units) and the
// whole file (as fuzz_data_files takes it, first byte 5), written into the corpus folder that
// OSTR_FUZZ_CORPUS names (fuzz/corpus).
TEST_F(JunctionStandardFileTest, WritesTheFuzzSeedsOfAFullFileWhenAsked) {
  // An ordinary run writes nothing: without the variable the test is skipped and not passed.
  const char *corpus = std::getenv("OSTR_FUZZ_CORPUS");
  if (!corpus || !corpus[0]) GTEST_SKIP() << "OSTR_FUZZ_CORPUS names no corpus folder";
  const std::filesystem::path root = corpus;
  // Creates the target's folder if needed and puts the selector byte in front of the data. An
  // existing seed of that name is replaced.
  auto put = [&](const char *target, const char *name, uint8_t selector, const std::string &bytes) {
    std::filesystem::create_directories(root / target);
    std::ofstream out(root / target / name, std::ios::binary | std::ios::trunc);
    out.put(char(selector));
    out << bytes;
    ASSERT_TRUE(out.good()) << name;
  };
  LibraryStandardFile *file = SampleFile();
  const Bytes body = WriteBody(file);
  // The first byte is 0 for the binary body, 1 for metric JSON and 9 for imperial JSON. It must
  // agree with the text behind it, as the units decide how the numbers are read.
  put("fuzz_junction_standards_file", "full_body_binary", 0, std::string(body.begin(), body.end()));
  put("fuzz_junction_standards_file", "full_body_json_metric", 1, WriteJson(file, STREAMUNITS_MetricKmh));
  put("fuzz_junction_standards_file", "full_body_json_imperial", 9, WriteJson(file, STREAMUNITS_ImperialMph));
  // These seeds come from real files, container included, so the file is written to disk first and
  // its bytes are copied from there.
  for (uint32_t units : {0u, uint32_t(STREAMUNITS_MetricKmh)}) {
    const std::u16string path = File(units ? "full.json.osj" : "full.osj");
    ASSERT_EQ(WriteOutJunctionStandard(file, path.c_str(), units), 1) << Log();
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    put("fuzz_data_files", units ? "junction_standard_full_json" : "junction_standard_full", 5,
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
}

}  // namespace
