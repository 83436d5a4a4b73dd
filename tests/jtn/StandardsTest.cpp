// Junction standards: files, groups and the pool; new and template standards; validation of a read
// file; look-ups; pool copies with the identity checksum; source texts; the INI default standard;
// linking standards to junctions.
#include "StandardsFixture.h"

#include "clay/CLAY_INIFILE.h"
#include "clay/CLAY_autoload.h"
#include "db/DB_ROWS.h"
#include "general/GEN_CRC32.h"
#include "jtn/JTN_ArmKerbs.h"
#include "platform/win/WinString.h"
#include "viz/VIZ_Memory.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

namespace {

// A users table: the maker's row and further rows (access level, password or none).
struct UserSpec {
  // Compared with the maker's name during validation, where "KRVN" and "krvn" both stand for the
  // maker in the cases below.
  const char16_t *name;
  int32_t level;
  // Null leaves the row's Password unset. That differs from having a password, because one row
  // with a password is enough to protect the file in the validation cases.
  const char16_t *password;
};

// Replaces the file's users, including the two that NewJunctionStandardFile puts there, with the
// given rows in the given order. The rows belong to the file's list afterwards, so the caller
// frees nothing.
void SetUsers(LibraryStandardFile *file, std::initializer_list<UserSpec> users) {
  ReleaseUserList(static_cast<User *>(file->Users.Head));
  // The list header still points at the rows just released, so it is zeroed before adding. Without
  // this, AddToLList would link the first new row onto freed memory.
  file->Users = LinkedList{};
  for (const UserSpec &u : users) {
    auto *row = static_cast<User *>(ALLOCATE_RECORD(STRUCTID_User, int32_t(sizeof(User))));
    CopyTosChar(SCHAR_TAG, &row->General.Name, u.name);
    if (u.password) CopyTosChar(SCHAR_TAG, &row->Password, u.password);
    row->AccessLevel = u.level;
    AddToLList(row, &file->Users);
  }
}

// Collects the IDs in list order, unsorted, so a comparison with a literal vector checks both the
// numbers and which record holds which number.
std::vector<int32_t> RecordIDs(const LibraryStandardFile *file) {
  std::vector<int32_t> ids;
  for (auto *r = static_cast<LibraryStandard *>(file->Records.Head); r; r = NextRecord(r)) ids.push_back(r->ID);
  return ids;
}

}  // namespace

// Follows ownership from creation to release: open files hang on the block's list, the pool hangs
// on the drawing, and groups hang in their file's tree. The ID checks depend on the order of the
// calls, because a file hands out its IDs from one counter.
TEST_F(StandardsTest, FilesGroupsAndThePoolAreMadeAsTheDrawingNeedsThem) {
  LibraryStandardFile *file = NewJunctionStandardFile(nullptr, nullptr);
  ASSERT_NE(file, nullptr);
  // The file is itself a record and takes ID 1 from its own counter. Top-level groups therefore
  // carry ParentID 1, and the first group gets ID 2.
  EXPECT_EQ(file->Head.ID, 1);
  EXPECT_EQ(file->Head.ParentID, 0);
  EXPECT_EQ(sCharLen(file->Head.GUID), 36);
  EXPECT_EQ(Str(file->Head.Name), u"(Unnamed)");
  EXPECT_EQ(block()->JunctionStandardFiles.Head, file);
  EXPECT_EQ(CurrentJunctionStandardFile(), file);
  EXPECT_EQ(CountLListElements(&file->Users), 2) << "the two default users";

  LibraryStandardFile *second = NewJunctionStandardFile(nullptr, u"Second");
  EXPECT_EQ(Str(second->Head.Name), u"Second");
  // The first file became current because there was none before it. Making another one must not
  // move the user's current file.
  EXPECT_EQ(CurrentJunctionStandardFile(), file) << "a current file stays current";
  EXPECT_NE(Str(second->Head.GUID), Str(file->Head.GUID));

  // No pool until one is needed; then "Pool", open mode 3, outside the open files, once per drawing.
  EXPECT_EQ(drawing_->JunctionStandardPool, nullptr);
  LibraryStandardFile *pool = Pool();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(Pool(), pool);
  EXPECT_EQ(Str(pool->Head.Name), u"Pool");
  EXPECT_EQ(pool->OpenMode, 3);
  EXPECT_EQ(pool->IsPool, 1);
  EXPECT_EQ(pool->Settings, drawing_);
  // The pool sits in no list, so code that walks the open files does not meet it. That is why the
  // count below is still 2 with three files alive.
  EXPECT_EQ(pool->Head.Header.OwnerList, nullptr);
  EXPECT_EQ(CountLListElements(&block()->JunctionStandardFiles), 2);

  // Groups: "(Unnamed)" without a name, ParentID their parent's ID, IDs from the file's counter.
  LibraryStandardGroup *a = NewJunctionStandardGroup(file, nullptr, u"A");
  LibraryStandardGroup *b = NewJunctionStandardGroup(file, &a->Head, u"");
  EXPECT_EQ(Str(b->Head.Name), u"(Unnamed)");
  EXPECT_EQ(a->Head.ParentID, 1);
  EXPECT_EQ(b->Head.ParentID, a->Head.ID);
  // The file has 1, group A took 2, so B gets 3. The IDs come from the file's counter and not from
  // a position among siblings, which would have given B the first number under A.
  EXPECT_EQ(b->Head.ID, 3);
  EXPECT_EQ(a->Head.FirstChild, &b->Head);
  EXPECT_EQ(file->Head.FirstChild, &a->Head);
  EXPECT_EQ(sCharLen(b->Head.GUID), 36);

  // The current file is forgotten with it; a drawing's pool is freed with the drawing (checked by the
  // sanitizer's leak check).
  DropJunctionStandardFile(&file);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(CurrentJunctionStandardFile(), nullptr);
  // Only "Second" remains open; the pool was not in this count before the drop and does not enter
  // it now.
  EXPECT_EQ(CountLListElements(&block()->JunctionStandardFiles), 1);
  // The first drop set the variable to null, so this call passes a valid address holding null. It
  // reports success, which lets shutdown code drop twice without a check.
  EXPECT_EQ(DropJunctionStandardFile(&file), 1) << "null is fine";
}

TEST_F(StandardsTest, ANewRoundaboutStandardHasOnlyTheTurnArrowDefaults) {
  LibraryStandardFile *file = NewJunctionStandardFile(nullptr, u"F");
  // With neither parent, name nor template given, the texts and numbers checked below come from
  // the defaults built into NewJunctionStandard.
  JunctionStandard *s = NewRoundaboutStandard(file);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Str(s->Head.Name), u"Default Standard");
  EXPECT_EQ(Str(s->Head.Source), u"Unknown");
  EXPECT_EQ(Str(s->Head.Notes), u"This standard contains the default values used for standards created by clicking New.");
  EXPECT_EQ(s->Type, JUNCTION_Roundabout);
  // A file without a current standard takes the first one made in it.
  EXPECT_EQ(file->CurrentStandard, s);
  EXPECT_EQ(s->EditingUnits, Template().LibraryUnits);

  const RoundaboutLaneTurnArrowsDesign &a = s->Roundabout.LaneTurnArrows;
  const struct {
    const DesignStandardsValue *value;
    int32_t expected;
  } defaults[] = {{&a.OffsetFromIntersect, 50000000}, {&a.DistanceBeforeCrossWalk, 25000000},
                  {&a.DistanceAfterCrossWalk, 5000000}, {&a.Length, 3500000}, {&a.Width, 1000000}};
  for (const auto &d : defaults) {
    // ValueBits says which of the stored numbers count: 2 for the default, 4 for the minimum, 8
    // for the maximum. Exactly 2 means that a default is present while minimum and maximum are
    // absent, whatever their fields hold.
    EXPECT_EQ(d.value->ValueBits, 2u);
    EXPECT_EQ(d.value->DefaultValue, d.expected);
  }
  // The arrays have one entry per lane of the approach, so they are compared whole, with lengths 2
  // to 5, and a failure prints the complete row.
  EXPECT_EQ(std::vector<int>(a.TwoLaneArrowType, a.TwoLaneArrowType + 2), (std::vector<int>{3, 4}));
  EXPECT_EQ(std::vector<int>(a.ThreeLaneArrowType, a.ThreeLaneArrowType + 3), (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(std::vector<int>(a.FourLaneArrowType, a.FourLaneArrowType + 4), (std::vector<int>{1, 0, 0, 2}));
  EXPECT_EQ(std::vector<int>(a.FiveLaneArrowType, a.FiveLaneArrowType + 5), (std::vector<int>{1, 0, 0, 2, 2}));

  // Every other value of the block is absent: no ranged value of another section has a bit.
  int32_t count = 0;
  const RoundaboutDesignField *fields = RoundaboutDesignFields(&count);
  int32_t ranged = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Kinds above DFK_Long are not stored as a DesignStandardsValue, so casting them below would
    // read other members as value bits. Section 1535 is passed over because its values are the
    // ones that do have defaults.
    if (fields[i].Kind > DFK_Long || fields[i].Section == 1535) continue;
    ++ranged;
    // Offset counts bytes from the start of the JunctionStandard record, not from the start of the
    // Roundabout block, so the address is formed from s itself.
    const auto *v = reinterpret_cast<const DesignStandardsValue *>(reinterpret_cast<const char *>(s) + fields[i].Offset);
    EXPECT_EQ(v->ValueBits, 0u) << std::string(fields[i].Key, fields[i].Key + WStrLen(fields[i].Key));
  }
  // Guards the loop above: if the filter or the table changed so that few rows were examined, the
  // zero checks would pass without proving much.
  EXPECT_GT(ranged, 300);

  // A struct ID that is not a kind of junction standard is refused with null, and so is a missing
  // file on the next line, since a standard needs a file to take its ID from and to be listed in.
  EXPECT_EQ(NewJunctionStandard(file, STRUCTID_JunctionGeometry, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(NewJunctionStandard(nullptr, STRUCTID_JunctionStandard_Roundabout, nullptr, nullptr, nullptr), nullptr);
  JunctionStandard *intersection =
      NewJunctionStandard(file, STRUCTID_JunctionStandard_Intersection, nullptr, nullptr, nullptr);
  ASSERT_NE(intersection, nullptr);
  // The intersection standard is the smaller record because it has no roundabout design block.
  // Code must check the kind before touching the Roundabout member, which would lie beyond this
  // allocation.
  EXPECT_EQ(intersection->Head.Header.AllocatedSize < s->Head.Header.AllocatedSize, true);
}

// The rows of the design block: every member named once, in the stored order of the sections, and the
// member each row names lies inside the record.
TEST_F(StandardsTest, TheDesignRowsFollowTheStoredSectionOrder) {
  int32_t count = 0;
  const RoundaboutDesignField *fields = RoundaboutDesignFields(&count);
  // The sections in stored order, as 20 entries. A section's position here is its rank, and the
  // numbers themselves are not ascending, so sorting this array would break the check.
  const int16_t order[] = {1540, 1520, 1521, 1522, 1532, 1523, 1524, 1525, 1526, 1527,
                           1535, 1536, 1537, 1539, 1538, 1541, 1529, 1530, 1534, 1533};
  auto rank = [&](int16_t section) {
    // Slip-lane parts rank with their slip lane.
    if (section == 1537 || section == 1538 || section == 1539) section = 1536;
    // An unlisted section makes std::find return the end, which gives rank 20. The ASSERT_LT below
    // turns that into a failure instead of letting an unknown section pass as the last one.
    return int32_t(std::find(std::begin(order), std::end(order), section) - std::begin(order));
  };
  std::set<uint32_t> offsets;
  for (int32_t i = 0; i < count; ++i) {
    ASSERT_LT(rank(fields[i].Section), 20) << i;
    if (i > 0) {
      // Equal ranks are allowed because a section has many rows; only a step back to an earlier
      // section is an error. The slip-lane parts may also alternate among themselves, since they
      // share one rank.
      EXPECT_LE(rank(fields[i - 1].Section), rank(fields[i].Section)) << i;
    }
    // The set refuses an offset it already holds, and second is then false. Two rows naming one
    // member would make a reader or writer that follows the table handle that member twice.
    EXPECT_TRUE(offsets.insert(fields[i].Offset).second) << "one row per member";
    EXPECT_LT(fields[i].Offset, sizeof(JunctionStandard));
  }
  // 3 crossing types, 24 island values, 45 arm values, ..., as the stored block lists them.
  EXPECT_EQ(count, 3 + 24 + 45 + 3 + 2 + 12 + 15 + 30 + 60 + 20 + 2 * (5 + 6 * 9 + 11) + 14 + 15 + 9 + 10 + 7);
  // The three crossing types fill rows 0 to 2, so row 3 is the first island value. This pins the
  // start of the second section as well as its length.
  EXPECT_EQ(std::u16string(fields[3].Key), u"InscribedDiameter");
}

// Covers what a template copy carries over, what it leaves behind and what it must duplicate. The
// source s is changed step by step and copied again, so the order of the sections matters.
TEST_F(StandardsTest, ATemplateCopyIsRenamedOnlyInItsOwnFile) {
  LibraryStandardFile *file = NewJunctionStandardFile(nullptr, u"F");
  LibraryStandardFile *other = NewJunctionStandardFile(nullptr, u"Other");
  JunctionStandard *s = NewRoundaboutStandard(file, nullptr, u"Urban");
  CopyTosChar(SCHAR_TAG, &s->RegionCode, u"UK");
  // The members are value bits, minimum, maximum, default. The bits 14 = 2 + 4 + 8 mark all three
  // numbers as present.
  s->Roundabout.Island.InscribedDiameter = {14, 20000000, 60000000, 30000000};
  AddVehicle(s, u"Bus", 2550000);

  // The struct ID is 0 here because the template supplies the kind of the standard.
  JunctionStandard *copy = NewJunctionStandard(file, 0, nullptr, drawing_, s);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Str(copy->Head.Name), u"Copy of Urban");
  // The copy keeps the GUID although its ID and name are new. A GUID therefore does not single out
  // one record among the open files once a standard has been copied.
  EXPECT_EQ(Str(copy->Head.GUID), Str(s->Head.GUID));
  EXPECT_EQ(copy->RegionCode, nullptr);
  EXPECT_EQ(copy->Roundabout.Island.InscribedDiameter.DefaultValue, 30000000);
  ASSERT_EQ(CountLListElements(&copy->DesignVehicles.Vehicles), 1);
  auto *v = static_cast<DesignStandard_DesignVehicle *>(copy->DesignVehicles.Vehicles.Head);
  // The vehicle record and its name text must be duplicated. If the copy shared either with its
  // source, dropping one standard would leave the other with freed memory.
  EXPECT_NE(v, s->DesignVehicles.Vehicles.Head) << "a copy of its own";
  EXPECT_EQ(Str(v->Name), u"Bus");
  EXPECT_NE(v->Name, static_cast<DesignStandard_DesignVehicle *>(s->DesignVehicles.Vehicles.Head)->Name);
  EXPECT_EQ(copy->Head.ID, s->Head.ID + 1);

  // Nothing in the other file competes for the name, so no "Copy of " is put in front.
  JunctionStandard *elsewhere = NewJunctionStandard(other, 0, nullptr, nullptr, s);
  EXPECT_EQ(Str(elsewhere->Head.Name), u"Urban");

  // The visibility standards go with the copy, each a copy of its own.
  void *sight = nullptr;
  ASSERT_EQ(NewVisibilityStandard(&sight, STRUCTID_DesignStandard_JunctionVisibility, nullptr, SCHAR_TAG), 1);
  auto *visibility = static_cast<DesignStandard_Visibility *>(sight);
  // A number no counter would have reached here, so finding it in the copy shows that the
  // visibility standard's ID is carried over and not issued anew.
  visibility->ID = 41;
  CopyTosChar(SCHAR_TAG, &visibility->Name, u"Stopping sight");
  AddToLList(visibility, &s->VisibilityList);
  JunctionStandard *withSight = NewJunctionStandard(file, 0, nullptr, nullptr, s);
  ASSERT_NE(withSight, nullptr);
  ASSERT_EQ(CountLListElements(&withSight->VisibilityList), 1);
  auto *sightCopy = static_cast<DesignStandard_Visibility *>(withSight->VisibilityList.Head);
  EXPECT_NE(sightCopy, visibility);
  EXPECT_EQ(sightCopy->ID, 41);
  EXPECT_EQ(Str(sightCopy->Name), u"Stopping sight");
  EXPECT_NE(sightCopy->Name, visibility->Name);
  // Frees the copy together with its visibility list. The source is used as a template again just
  // below, so a shared visibility record or name would show there as a use after free.
  DropJunctionStandard(&withSight);

  // A long name is cut to 500 characters in the copy's name.
  CopyTosChar(SCHAR_TAG, &s->Head.Name, std::u16string(600, u'x').c_str());
  JunctionStandard *longCopy = NewJunctionStandard(file, 0, nullptr, nullptr, s);
  // The limit applies to the finished name: the prefix "Copy of " has 8 characters and the source
  // name 600, and the result is 500 and not 508 or 608.
  EXPECT_EQ(sCharLen(longCopy->Head.Name), 500);

  // Dropping the current standard makes the file's first record current.
  JunctionStandard *current = file->CurrentStandard;
  // The first standard made is still current; the copies added later did not displace it.
  ASSERT_EQ(current, s);
  DropJunctionStandard(&current);
  // The file's pointer must not stay on the freed record. The list now begins with the first copy,
  // so that one takes over. From here on s dangles and is not used again.
  EXPECT_EQ(file->CurrentStandard, copy);
}

// Validation after reading: flags from the users table, repeated IDs renumbered, the tree rebuilt.
TEST_F(StandardsTest, ValidationSetsFlagsFromTheUsersTable) {
  // Worked through: two users of level 3 without passwords set nothing; the maker at level 3 with
  // a guest at level 1 sets 1, 4 and 8 on the file but only 1 and 4 on its records; a guest at
  // level 2 sets 4; a password on a further user adds 8 to both.
  const struct {
    const char *what;
    std::initializer_list<UserSpec> users;
    uint32_t fileFlags;    // of bits 1, 4, 8
    uint32_t recordFlags;  // of bits 1, 4, 8
  } cases[] = {
      {"default users", {{u"KRVN", 3, nullptr}, {u"", 3, nullptr}}, 0, 0},
      {"maker-owned", {{u"krvn", 3, nullptr}, {u"Guest", 1, nullptr}}, 1 | 4 | 8, 1 | 4},
      {"level 2, no passwords", {{u"KRVN", 1, nullptr}, {u"Guest", 2, nullptr}}, 4, 4},
      {"level 2 and a password", {{u"KRVN", 1, nullptr}, {u"Guest", 2, nullptr}, {u"Ed", 3, u"pw"}}, 4 | 8, 4 | 8},
  };
  for (const auto &c : cases) {
    LibraryStandardFile *file = NewJunctionStandardFile(nullptr, u"F");
    JunctionStandard *s = NewRoundaboutStandard(file);
    SetUsers(file, c.users);
    // Seeds flags that a stored file could bring along. Validation has to clear the renumbering
    // mark, as no ID is repeated here, and decide about the check marks from the users table.
    file->Head.Flags = STDFLAG_CheckMark | STDFLAG_Renumbered;
    s->Head.Flags = STDFLAG_CheckMark;
    ASSERT_EQ(ValidateJunctionStandardFile(file), 1);
    // Taken from the file's flags on purpose. In the maker-owned case the record lacks bit 8 and
    // yet loses its check mark, because the protection of its file decides.
    const bool isProtected = c.fileFlags & 8;
    EXPECT_EQ(file->Head.Flags & 13u, c.fileFlags) << c.what;
    EXPECT_EQ(s->Head.Flags & 13u, c.recordFlags) << c.what;
    EXPECT_EQ((s->Head.Flags & STDFLAG_CheckMark) != 0, !isProtected) << c.what;
    EXPECT_EQ(file->Head.Flags & STDFLAG_Renumbered, 0u) << c.what;
    // Dropped in each round so that the next case starts from a fresh file with default users and
    // no flags left over.
    DropJunctionStandardFile(&file);
  }
}

TEST_F(StandardsTest, ValidationRenumbersRepeatsAndRebuildsTheTreeWithoutLooping) {
  LibraryStandardFile *file = NewJunctionStandardFile(nullptr, u"F");
  // The creation order s1, s2, s3 is the list order, and validation hands out new numbers in that
  // order.
  JunctionStandard *s1 = NewRoundaboutStandard(file);
  JunctionStandard *s2 = NewRoundaboutStandard(file);
  JunctionStandard *s3 = NewRoundaboutStandard(file);
  // As a reader leaves them: IDs 0, 5, 5 and the counter at 5.
  s1->Head.ID = 0;
  s2->Head.ID = 5;
  s3->Head.ID = 5;
  file->IDCounter = 5;
  ASSERT_EQ(ValidateJunctionStandardFile(file), 1);
  // The 0 is no valid ID and becomes 6, the counter's next value. The first 5 keeps its number,
  // and the second 5 is the repeat and becomes 7. Renumbering the first holder instead would cut
  // off records whose ParentID names it.
  EXPECT_EQ(RecordIDs(file), (std::vector<int32_t>{6, 5, 7}));
  EXPECT_NE(file->Head.Flags & STDFLAG_Renumbered, 0u);
  // New IDs differ from what is stored on disk, so the file counts as changed and has to be saved
  // for them to last.
  EXPECT_EQ(file->Modified, 1);

  // A tree stored in any order: group 10 under the file, standard under 10, group 11 under 10; two
  // groups naming each other, and one naming a missing parent, stay outside the tree.
  LibraryStandardFile *tree = NewJunctionStandardFile(nullptr, u"T");
  // The creation calls link all six records directly under the file. Validation must discard those
  // links and build the tree from the ParentIDs written in below.
  JunctionStandard *leaf = NewRoundaboutStandard(tree);
  LibraryStandardGroup *g11 = NewJunctionStandardGroup(tree, nullptr, u"g11");
  LibraryStandardGroup *g10 = NewJunctionStandardGroup(tree, nullptr, u"g10");
  LibraryStandardGroup *c1 = NewJunctionStandardGroup(tree, nullptr, u"c1");
  LibraryStandardGroup *c2 = NewJunctionStandardGroup(tree, nullptr, u"c2");
  LibraryStandardGroup *lost = NewJunctionStandardGroup(tree, nullptr, u"lost");
  struct {
    LibraryStandard *r;
    int32_t id, parent;
  } stored[] = {{&leaf->Head, 12, 10}, {&g11->Head, 11, 10}, {&g10->Head, 10, 1},
                {&c1->Head, 20, 21}, {&c2->Head, 21, 20}, {&lost->Head, 30, 99}};
  // Only ID and ParentID are overwritten; the parent, child and sibling pointers keep their old
  // values, which makes them stale on purpose.
  for (auto &x : stored) {
    x.r->ID = x.id;
    x.r->ParentID = x.parent;
  }
  ASSERT_EQ(ValidateJunctionStandardFile(tree), 1);
  // Group 10 names parent 1, the file's own ID, and is the one record that hangs directly under
  // it. It comes third in the list, after both of its children, so the tree cannot be built by
  // assuming that parents come first.
  EXPECT_EQ(tree->Head.FirstChild, &g10->Head);
  EXPECT_EQ(g10->Head.FirstChild, &leaf->Head) << "children in list order";
  // The standard with ID 12 precedes the group with ID 11 because it was made first. Siblings
  // follow the list and are not sorted by ID.
  EXPECT_EQ(leaf->Head.NextSibling, &g11->Head);
  EXPECT_EQ(g11->Head.Parent, &g10->Head);
  // The pair 20 and 21 would form a ring if linked, and any walk up or down it would not end.
  // Leaving both without parent and child breaks the ring, and the record with the missing parent
  // 99 is treated the same way.
  for (LibraryStandard *outside : {&c1->Head, &c2->Head, &lost->Head}) {
    EXPECT_EQ(outside->Parent, nullptr);
    EXPECT_EQ(outside->FirstChild, nullptr);
  }
  // The counter is raised to the highest ID in the file, 30, even though its holder is outside the
  // tree. Otherwise a later record could be given a number already in use.
  EXPECT_EQ(tree->IDCounter, 30);
  // Source texts of records outside the tree are still formed (file name only), without looping.
  sChar *text = nullptr;
  // The new standard's parent is c1, which has no parent itself, so a walk upwards from the
  // standard ends there without reaching the file.
  JunctionStandard *orphan = NewRoundaboutStandard(tree, &c1->Head, u"O");
  EXPECT_EQ(GetRoundaboutStandardFullSource(orphan, &text, u"|"), 1);
  DropsChar(&text);
  EXPECT_EQ(FindRoundaboutStandard(tree, nullptr, u"O"), orphan) << "linked to a present parent";
}

// The look-up by GUID returns a record of the drawing's pool and not the open file's own. When the
// pool has none, a match in the open files is copied into it first, so a successful look-up can
// change the drawing.
TEST_F(StandardsTest, LookupByGuidPrefersThePoolAndMarksCopies) {
  LibraryStandardFile *file = NewJunctionStandardFile(nullptr, u"F");
  JunctionStandard *s = NewRoundaboutStandard(file, nullptr, u"S");
  CopyTosChar(SCHAR_TAG, &s->Head.GUID, u"ABC");
  s->Head.Flags = STDFLAG_MakerOwned | STDFLAG_Restricted;
  JunctionStandard *x = NewJunctionStandard(file, STRUCTID_JunctionStandard_Intersection, nullptr, nullptr, nullptr);
  CopyTosChar(SCHAR_TAG, &x->Head.GUID, u"XYZ");

  // Without a drawing there is no pool to return a record from, so the result is null although an
  // open file holds this GUID.
  EXPECT_EQ(FindJunctionStandardFromGUID(nullptr, u"ABC", 0), nullptr);
  EXPECT_EQ(FindJunctionStandardFromGUID(drawing_, u"abc", 0), nullptr) << "GUIDs compare exactly";
  EXPECT_EQ(FindJunctionStandardFromGUID(drawing_, u"XYZ", 0), nullptr) << "never an intersection standard";
  // This look-up returns the open file's record itself and copies nothing, so its result lives
  // only as long as that file.
  EXPECT_EQ(FindJunctionStandardInOpenFiles(u"ABC"), s);

  JunctionStandard *copy = FindJunctionStandardFromGUID(drawing_, u"ABC", 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Head.File, drawing_->JunctionStandardPool);
  // Maker ownership turns into the pool's own mark, and the copy is protected in the pool.
  // Restricted survives here; the direct CopyJunctionStandardToPool call in the next test ends
  // without it.
  EXPECT_EQ(copy->Head.Flags & 0x1Fu, uint32_t(STDFLAG_PoolFromMaker | STDFLAG_Restricted | STDFLAG_PoolProtected));
  EXPECT_EQ(Str(copy->Head.Name), u"S") << "copied from another file: its own name";
  EXPECT_EQ(FindJunctionStandardFromGUID(drawing_, u"ABC", 0), copy) << "the pool wins";
  // The two successful look-ups left a single record, so the second one was answered from the
  // pool.
  EXPECT_EQ(CountLListElements(&Pool()->Records), 1);

  // With the autoload flag an unknown GUID is looked for again after the autoload (none is listed).
  EXPECT_EQ(FindJunctionStandardFromGUID(drawing_, u"NONE", 1), nullptr);
}

TEST_F(StandardsTest, PoolCopiesNameTheirSourceAndAreMadeOnce) {
  LibraryStandardFile *file = NewJunctionStandardFile(nullptr, u"F");
  LibraryStandardGroup *a = NewJunctionStandardGroup(file, nullptr, u"A");
  LibraryStandardGroup *b = NewJunctionStandardGroup(file, &a->Head, u"B");
  JunctionStandard *s = NewRoundaboutStandard(file, &b->Head, u"S");
  s->Head.Flags = STDFLAG_MakerOwned | STDFLAG_Restricted | STDFLAG_Protected;
  sChar *text = nullptr;
  EXPECT_EQ(GetRoundaboutStandardFullSource(s, &text, u"|"), 1);
  // The path runs from the file down to the nearest group, joined by the caller's separator. The
  // standard's own name is not part of it.
  EXPECT_EQ(Str(text), u"F|A|B");
  EXPECT_EQ(GetRoundaboutStandardSourceDocument(s, &text), 1);
  // The source document is just the innermost group. The same text variable is passed again and
  // its content replaced, so one DropsChar at the end is enough.
  EXPECT_EQ(Str(text), u"B");

  JunctionStandard *copy = CopyJunctionStandardToPool(drawing_, Pool(), s);
  ASSERT_NE(copy, s);
  EXPECT_EQ(copy->Head.File, Pool());
  // The groups of the source file are not rebuilt in the pool; the copy hangs directly under the
  // pool, and its origin is kept in texts and SourceID.
  EXPECT_EQ(copy->Head.Parent, &Pool()->Head);
  ASSERT_FALSE(RecordedHostText::Lines().empty());
  EXPECT_EQ(RecordedHostText::Lines().back(), u"Junction Standard 'S' copied from 'F->A->B' to pool");
  // SourceID refers to the record in the source file. The copy's own ID comes from the pool's
  // counter, so the two numbers must not be mixed up.
  EXPECT_EQ(copy->Head.SourceID, s->Head.ID);
  EXPECT_EQ(copy->Head.Flags & 0x1Fu, uint32_t(STDFLAG_PoolFromMaker | STDFLAG_PoolProtected));
  EXPECT_EQ(copy->Head.DateStamp, uint32_t(GetDateStamp()));
  EXPECT_NE(copy->Head.TimeStamp, 0u);
  // The sums agree although flags, parent and stamps differ, so none of those may enter the
  // checksum. This equality is what lets the next call recognise that the standard is already in
  // the pool.
  EXPECT_EQ(JunctionStandardChecksum(copy), JunctionStandardChecksum(s));

  EXPECT_EQ(CopyJunctionStandardToPool(drawing_, Pool(), s), copy);
  EXPECT_EQ(RecordedHostText::Lines().back(), u"Junction Standard 'S' already in pool");
  // A record that is already in this pool is returned as it is, with a message of its own, so
  // selecting it again does not make a copy of a copy.
  EXPECT_EQ(CopyJunctionStandardToPool(drawing_, Pool(), copy), copy);
  EXPECT_EQ(RecordedHostText::Lines().back(), u"Junction Standard 'S' selected from pool");
  EXPECT_EQ(CountLListElements(&Pool()->Records), 1);

  // A name with format characters is shown as it is.
  CopyTosChar(SCHAR_TAG, &s->Head.Name, u"%s%ls%d");
  JunctionStandard *second = CopyJunctionStandardToPool(drawing_, Pool(), s);
  EXPECT_NE(second, copy) << "another name, another checksum";
  EXPECT_EQ(RecordedHostText::Lines().back(), u"Junction Standard '%s%ls%d' copied from 'F->A->B' to pool");
  // With no drawing nothing is copied, and the caller gets the source record back. A non-null
  // result is therefore no proof that the standard lies in a pool.
  EXPECT_EQ(CopyJunctionStandardToPool(nullptr, Pool(), s), s);
  DropsChar(&text);
}

// The checksum is a sum of CRC-32s computed here from the fields themselves.
TEST_F(StandardsTest, TheChecksumFollowsTheValuesNotTheMemory) {
  LibraryStandardFile *file = NewJunctionStandardFile(nullptr, u"F");
  JunctionStandard *s = NewRoundaboutStandard(file, nullptr, u"S");
  // Taken before any change, as the value that the altered standard is compared with further down.
  const uint32_t base = JunctionStandardChecksum(s);

  // Independent reference for the texts alone on an intersection standard (no design block).
  JunctionStandard *x = NewJunctionStandard(file, STRUCTID_JunctionStandard_Intersection, nullptr, nullptr, nullptr);
  // The sum starts at zero and adds one CRC per text, wrapping at 32 bits. Since addition is
  // commutative, the order of the texts in the list below has no effect.
  uint32_t expected = 0;
  for (const sChar *t : {x->Head.Name, x->Head.Notes, x->Head.Source, x->Head.Description, x->Head.WebSite,
                         x->Head.PictureFilename, x->Head.GUID}) {
    std::vector<uint8_t> bytes;
    for (const char16_t *c = sCharPtr(t); *c; ++c) {
      // Each UTF-16 unit goes in with its low byte first, so the reference does not depend on how
      // the machine stores the text.
      bytes.push_back(uint8_t(*c & 0xFF));
      bytes.push_back(uint8_t(*c >> 8));
    }
    // An empty text contributes nothing and is left out rather than passed on with length 0.
    if (!bytes.empty()) expected += CalcCRC32(bytes.data(), int32_t(bytes.size()));
  }
  EXPECT_EQ(JunctionStandardChecksum(x), expected);

  // One ranged value, one vehicle length: a different sum. Padding bytes: the same.
  s->Roundabout.Arm.EntryWidth.MaxValue = 1;
  const uint32_t oneValue = JunctionStandardChecksum(s);
  EXPECT_NE(oneValue, base);
  DesignStandard_DesignVehicle *v = AddVehicle(s, u"Bus", 2550000);
  // The comparison sum is taken after the vehicle is added, so that the next check sees the change
  // of one length and not the arrival of the vehicle.
  const uint32_t withVehicle = JunctionStandardChecksum(s);
  v->KingpinOffset = 1;
  EXPECT_NE(JunctionStandardChecksum(s), withVehicle);
  // Points one byte past the start of the arrow style. The span written below ends just before
  // OffsetFromIntersect, which is right only while the style is a single byte at offset 0 with
  // nothing but padding behind it.
  auto *padding = reinterpret_cast<uint8_t *>(&s->Roundabout.LaneTurnArrows.LaneTurnArrowStyle) + 1;
  const uint32_t before = JunctionStandardChecksum(s);
  std::memset(padding, 0xAB, offsetof(RoundaboutLaneTurnArrowsDesign, OffsetFromIntersect) - 1);
  // A checksum over the raw record would differ here, and equal standards could then fail to be
  // recognised as equal.
  EXPECT_EQ(JunctionStandardChecksum(s), before);
}

TEST_F(StandardsTest, SourceTextsNameTheFederalStandardsTheGroupOrTheFile) {
  LibraryStandardFile *file = NewJunctionStandardFile(nullptr, u"FHWA-2000");
  LibraryStandardGroup *g = NewJunctionStandardGroup(file, nullptr, u"G");
  JunctionStandard *us = NewRoundaboutStandard(file, &g->Head, u"U");
  // The GUID is what makes this the federal standard, not the file's name: the standard T lies in
  // the same file and gets the plain file name.
  CopyTosChar(SCHAR_TAG, &us->Head.GUID, u"fhwa-2000");
  JunctionStandard *top = NewRoundaboutStandard(file, nullptr, u"T");
  const struct {
    JunctionStandard *s;
    const char16_t *full;
    const char16_t *document;
  } cases[] = {{us, u"US Federal Highways Administration", u"US Federal Highways Administration"},
               {top, u"FHWA-2000", u"FHWA-2000"}};
  for (const auto &c : cases) {
    sChar *text = nullptr;
    EXPECT_EQ(GetRoundaboutStandardFullSource(c.s, &text, u" / "), 1);
    EXPECT_EQ(Str(text), c.full);
    EXPECT_EQ(GetRoundaboutStandardSourceDocument(c.s, &text), 1);
    EXPECT_EQ(Str(text), c.document);
    DropsChar(&text);
  }
  sChar *text = nullptr;
  // A null standard is an error, but the text is still set to empty, so a caller that shows it
  // without looking at the result shows nothing.
  EXPECT_EQ(GetRoundaboutStandardFullSource(nullptr, &text, u"|"), -1);
  EXPECT_EQ(Str(text), u"");
  // There is nowhere to put the text, so the call fails even though the standard is valid.
  EXPECT_EQ(GetRoundaboutStandardSourceDocument(top, nullptr), -1);
  DropsChar(&text);

  // The same name in two places is told apart by its full source.
  LibraryStandardGroup *h = NewJunctionStandardGroup(file, nullptr, u"H");
  JunctionStandard *inH = NewRoundaboutStandard(file, &h->Head, u"T");
  // With a null file the open files are searched. The source has to match the full source text
  // with "|" between the parts: "FHWA-2000|H" finds the T in group H, and "FHWA-2000" alone finds
  // the one directly under the file.
  EXPECT_EQ(FindRoundaboutStandard(nullptr, u"FHWA-2000|H", u"T"), inH);
  EXPECT_EQ(FindRoundaboutStandard(file, u"FHWA-2000", u"T"), top);
  EXPECT_EQ(FindRoundaboutStandard(file, u"", u"t"), nullptr) << "names compare exactly";
}

// Checks the two readers, the first-value variants and the table form against each other. They
// differ in what they leave in the output on failure, which is the part callers depend on.
TEST_F(StandardsTest, RangedValuesAreReadByKindAndScaled) {
  // The members are bits, minimum, maximum, default. The odd numbers are chosen so that halving
  // leaves a fraction: 2500001 * 0.5 = 1250000.5.
  const DesignStandardsValue all{14, -2500001, 9000000, 2500001};
  const DesignStandardsValue minOnly{4, 1200, 0, 0};
  // The three numbers are filled in but no bit is set, so a reader that skipped the bit test would
  // return one of them.
  const DesignStandardsValue none{0, 1, 2, 3};
  const double half = 0.5;
  // The readers take the context as a plain address that must not be null; its content does not
  // matter for these cases.
  const int context = 0;
  const struct {
    const DesignStandardsValue *value;
    uint32_t which;
    const double *scale;
    int32_t result;
    int32_t asLong;
    double asDouble;
  } cases[] = {
      {&all, 2, &half, 1, 1250000, 1250000.5},     // truncated toward zero
      {&all, 4, &half, 1, -1250000, -1250000.5},   // toward zero, not down
      {&all, 8, nullptr, 1, 9000000, 9000000.0},
      {&minOnly, 2, nullptr, -1, 0, -7.0},         // bit absent: the double is untouched
      {&all, 16, nullptr, -1, 0, -7.0},            // not a kind of value
  };
  for (const auto &c : cases) {
    // Both outputs start with telltale numbers. On failure the integer reader writes 0 over the
    // 99, while the double reader leaves the -7.0 alone.
    int32_t l = 99;
    double d = -7.0;
    EXPECT_EQ(GetDesignStandardsValueLong(&context, c.value, c.which, &l, c.scale), c.result);
    EXPECT_EQ(l, c.asLong);
    EXPECT_EQ(GetDesignStandardsValue(&context, c.value, c.which, &d, c.scale), c.result);
    EXPECT_DOUBLE_EQ(d, c.asDouble);
  }
  double d = -7.0;
  EXPECT_EQ(GetDesignStandardsValue(nullptr, &all, 2, &d, nullptr), -1) << "a context is required";

  // First value: default, else minimum, else maximum.
  const DesignStandardsValue maxOnly{8, 1, 77, 3};
  int32_t l = -1;
  EXPECT_EQ(GetFirstDesignStandardsValueLong(&context, &all, &l), 1);
  EXPECT_EQ(l, 2500001);
  EXPECT_EQ(GetFirstDesignStandardsValueLong(&context, &minOnly, &l), 1);
  EXPECT_EQ(l, 1200);
  EXPECT_EQ(GetFirstDesignStandardsValue(&context, &maxOnly, &d, &half), 1);
  EXPECT_DOUBLE_EQ(d, 38.5);
  EXPECT_EQ(GetFirstDesignStandardsValue(&context, &none, &d, nullptr), -1);
  // Unlike GetDesignStandardsValue, which left its output untouched on failure, this one sets the
  // double to zero.
  EXPECT_EQ(d, 0.0);

  // The table: null outputs and flagged rows are passed over; integers unscaled, doubles scaled.
  int32_t i1 = -1, i2 = -1, skipped = -5;
  double d1 = -1, d2 = -1;
  // A row holds the value, the output type (1 integer, 2 double), the wanted bit, the output
  // address, the scale and a flag that skips the row. The last row, with a null value, ends the
  // table and must stay last.
  const DesignStandardsValueRow rows[] = {{&all, 1, 2, &i1, 0.5, 0},      {&minOnly, 1, 2, &i2, 1.0, 0},
                                          {&all, 2, 8, &d1, 0.001, 0},    {&all, 2, 2, nullptr, 1.0, 0},
                                          {&all, 1, 2, &skipped, 1.0, 1}, {&minOnly, 2, 4, &d2, 2.0, 0},
                                          {nullptr, 0, 0, nullptr, 0.0, 0}};
  // The result is 1 although the second row asks for a default that minOnly lacks, so success does
  // not mean that every value was present.
  EXPECT_EQ(GetDesignStandardsValues(rows), 1);
  // The scale of 0.5 in the row is ignored for an integer output; scaled, it would have been
  // 1250000.
  EXPECT_EQ(i1, 2500001);
  EXPECT_EQ(i2, 0);
  EXPECT_DOUBLE_EQ(d1, 9000.0);
  EXPECT_EQ(skipped, -5);
  // The minimum 1200 times the row's scale of 2.0. The first double works the same way: 9000000 *
  // 0.001 = 9000.
  EXPECT_DOUBLE_EQ(d2, 2400.0);
}

TEST_F(StandardsTest, TheDefaultArmLengthIsSixtyMetresInDrawingUnits) {
  // Both records are zeroed on the stack, because the function needs just the distance factor and
  // the arm's flags.
  JunctionRoundabout junction{};
  JunctionArm arm{};
  const struct {
    double factor;
    uint32_t armFlags;
    bool withArm;
    double expected;
  } cases[] = {{0.0, 0, false, 60000000.0}, {0.0, ARM_PedestrianCrossing, true, 66000000.0},
               {1e-6, 0, true, 60.0},       {0.001, ARM_PedestrianCrossing, true, 66000.0}};
  for (const auto &c : cases) {
    // A factor of 0 means that none is set, and the length stays in stored units instead of
    // collapsing to zero. A pedestrian crossing raises 60000000 to 66000000, and the factor
    // applies after that: 66000000 * 0.001 = 66000.
    junction.HostData.DBUnitToDwgDistanceFactor = c.factor;
    arm.Flags = c.armFlags;
    EXPECT_DOUBLE_EQ(GetDefaultArmLength(&junction, c.withArm ? &arm : nullptr), c.expected);
  }
  EXPECT_DOUBLE_EQ(GetDefaultArmLength(nullptr, nullptr), 60000000.0);
}

TEST_F(StandardsTest, TheDefaultStandardComesFromTheIniKeys) {
  // A reference into the block, so the checks below see at once what the look-up clears in the
  // settings.
  EngineSettings &current = block()->CurrentSettings;
  // The process ID keeps test runs in parallel from sharing one INI file.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("jtn_ini_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::u16string ini = Utf8ToUtf16((dir / "user.ini").string());
  // Copies the characters without a terminator and relies on the zeroed block to end the string.
  std::copy(ini.begin(), ini.end(), block()->UserINIFile);
  block()->UserINIFileInForce = block()->UserINIFile;
  auto setFile = [&](const char16_t *path) {
    // The + 1 takes the terminator along. It is needed here because the buffer is filled
    // repeatedly, and a shorter path would otherwise keep the tail of a longer one.
    std::copy(path, path + std::char_traits<char16_t>::length(path) + 1, current.DefaultJunctionStandardFile);
  };

  EXPECT_EQ(GetDefaultJunctionStandard(0), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir / "user.ini")) << "no file configured: nothing written";

  // Without a reader nothing is known of the file: the keys stay.
  setFile(u"/Std/Roundabouts.osj");
  current.DefaultJunctionStandardID = 2;
  // No reader is in the slot, so the file cannot be judged. This differs from a reader that runs
  // and fails, which clears the keys at the end of this test.
  EXPECT_EQ(GetDefaultJunctionStandard(0), nullptr);
  EXPECT_EQ(std::u16string(current.DefaultJunctionStandardFile), u"/Std/Roundabouts.osj");
  EXPECT_EQ(current.DefaultJunctionStandardID, 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "user.ini"));

  // A file read in: current, and it holds the standard of that ID; found open the second time.
  LibraryStandardFile *read = NewJunctionStandardFile(nullptr, u"Read");
  RemoveFromList(read);  // the fake reader lists it when it hands it over
  CopyTosChar(SCHAR_TAG, &read->FilePath, u"/Std/Roundabouts.osj");
  JunctionStandard *wanted = NewRoundaboutStandard(read);
  // Another open file, so that the one to be read is not current beforehand. The check further
  // down then shows that the look-up itself made it current.
  LibraryStandardFile *other = NewJunctionStandardFile(nullptr, u"Other");
  ASSERT_NE(CurrentJunctionStandardFile(), read);
  GVSlot(block(), SLOT_ReadInJunctionStandard) = reinterpret_cast<void *>(&JunctionReaderFake::Read);
  JunctionReaderFake::Get().result = 1;
  JunctionReaderFake::Get().file = read;
  current.DefaultJunctionStandardID = wanted->Head.ID;
  EXPECT_EQ(GetDefaultJunctionStandard(0), wanted);
  EXPECT_EQ(CurrentJunctionStandardFile(), read);
  // The path differs only in case from the one stored in the file, and the comparison with open
  // files must still match it. The recorded paths stay at one entry.
  setFile(u"/std/ROUNDABOUTS.osj");
  EXPECT_EQ(GetDefaultJunctionStandard(STRUCTID_JunctionStandard_Roundabout), wanted);
  EXPECT_EQ(JunctionReaderFake::Get().paths.size(), 1u) << "found open, not read again";
  (void)other;

  // Of another kind: both keys cleared, in the block and in the user INI file.
  EXPECT_EQ(GetDefaultJunctionStandard(STRUCTID_JunctionStandard_Intersection), nullptr);
  EXPECT_EQ(current.DefaultJunctionStandardFile[0], u'\0');
  EXPECT_EQ(current.DefaultJunctionStandardID, 0);
  char16_t value[64] = u"x";
  // The buffer's start value and the fallbacks "unset" and -5 differ from the expected results, so
  // a key that was not written to the file would show.
  PNGetPrivateProfileString(u"Junction", u"DefaultJunctionStandardFile", u"unset", value, 64, ini.c_str());
  EXPECT_EQ(std::u16string(value), u"");
  EXPECT_EQ(PNGetPrivateProfileInt(u"Junction", u"DefaultJunctionStandardID", -5, ini.c_str()), 0);

  // An open file without that ID, and a file the reader cannot read: cleared too.
  for (int32_t readResult : {1, -1}) {
    setFile(readResult == 1 ? u"/Std/Roundabouts.osj" : u"/Std/Missing.osj");
    current.DefaultJunctionStandardID = 999;
    JunctionReaderFake::Get().result = readResult;
    EXPECT_EQ(GetDefaultJunctionStandard(0), nullptr);
    EXPECT_EQ(current.DefaultJunctionStandardFile[0], u'\0') << readResult;
  }
  std::filesystem::remove_all(dir);
}

namespace {

// A roundabout of the drawing with arms whose calculated entry and exit lines run along x, each
// intersect point on its lines' middle vertex.
JunctionRoundabout *NewDrawingRoundabout(DrawingSettings *settings, int32_t arms) {
  // Builds the record as it looks after a file has been read: indices, points and lines are there,
  // but the pointers to standard and vertices are still null.
  auto *r = static_cast<JunctionRoundabout *>(
      ALLOCATE_RECORD(STRUCTID_JunctionRoundabout, int32_t(sizeof(JunctionRoundabout))));
  r->Type = JUNCTION_Roundabout;
  r->Header.Owner = settings;
  r->HostData.Settings = settings;
  for (int32_t i = 0; i < arms; ++i) {
    auto *arm = static_cast<JunctionArm *>(ALLOCATE_RECORD(STRUCTID_JunctionArm, int32_t(sizeof(JunctionArm))));
    arm->Header.Owner = r;
    // The indices begin at 5, so an index can be told apart from a position in the list and from
    // the 0 that stands for no base arm.
    arm->ArmIndex = 5 + i;
    // The points lie straight up the y axis from the zeroed centre, which gives the first arm an
    // angle of half pi.
    arm->IntersectPoint = sPoint{0.0, 10.0 * (i + 1), 0.0};
    for (JunctionArmCalculatedSide *side : {&arm->CalculatedEntry, &arm->CalculatedExit})
      for (sPLine *line : {&side->ExtendedInnerLine, &side->OuterDefinitionLine, &side->InnerDefinitionLine})
        for (double x : {0.0, 10.0, 20.0}) {
          // The vertices lie at x = 0, 10 and 20, with y equal to the arm's position, so that the
          // lines of different arms do not coincide.
          const sPoint p{x, double(i), 0.0};
          line->Add(&p, 0.0, 0, 0, nullptr);
        }
    for (JunctionArmIntersect *side : {&arm->EntryIntersect, &arm->ExitIntersect}) {
      // At x = 10 the point falls on the middle vertex. The two below lie inside a segment: 19 is
      // nearer to the vertex at 20, and 1 is nearer to the one at 0.
      side->IslandIntersect = sPoint{10.0, double(i), 0.0};
      side->PointH1 = sPoint{19.0, double(i), 0.0};
      side->AdditionalLanePoint = sPoint{1.0, double(i), 0.0};
    }
    AddToLList(arm, &r->JunctionArms);
    r->ArmTable[i].Index = arm->ArmIndex;
  }
  // The table holds bare indices up to here. It can be relinked only once all arms are in the
  // list, because the arms are found there by index.
  RelinkJunctionArmTable(r);
  // The drawing's entity list is where validation of a standard finds the junctions that use it.
  AddToLList(r, &settings->EntityList);
  return r;
}

void DropDrawingRoundabout(JunctionRoundabout *r) {
  // Takes the head anew in each round, since the arm is unlinked and released at the end of the
  // loop and its next pointer is gone with it.
  while (auto *arm = static_cast<JunctionArm *>(r->JunctionArms.Head)) {
    for (JunctionArmCalculatedSide *side : {&arm->CalculatedEntry, &arm->CalculatedExit})
      for (sPLine *line : {&side->ExtendedInnerLine, &side->OuterDefinitionLine, &side->InnerDefinitionLine})
        DropsPLineVertexList(line);
    RemoveFromList(arm);
    RELEASE_RECORD(arm);
  }
  // The interface data hangs on the roundabout record, so it is dropped before the record is
  // released.
  DropHostInterfaceData(&r->HostData);
  RemoveFromList(r);
  RELEASE_RECORD(r);
}

}  // namespace

TEST_F(StandardsTest, JunctionsAreLinkedToTheirPoolStandard) {
  JunctionStandard *pooled = NewRoundaboutStandard(Pool(), nullptr, u"P");
  JunctionRoundabout *r1 = NewDrawingRoundabout(drawing_, 2);
  JunctionRoundabout *r2 = NewDrawingRoundabout(drawing_, 0);
  JunctionRoundabout *other = NewDrawingRoundabout(drawing_, 0);
  // Only the IDs are set, as after reading a drawing. The pointers have to come from validation.
  r1->StandardID = r2->StandardID = pooled->Head.ID;
  other->StandardID = pooled->Head.ID + 100;

  // After the standard is read: one use per junction naming it, each linked.
  EXPECT_EQ(ValidateJunctionStandard(pooled), 1);
  EXPECT_EQ(pooled->Head.UseCount, 2);
  EXPECT_EQ(r1->Standard, pooled);
  EXPECT_EQ(r2->Standard, pooled);
  EXPECT_EQ(other->Standard, nullptr);
  // Outside a drawing a standard without equations is refused.
  LibraryStandardFile *file = NewJunctionStandardFile(nullptr, u"F");
  // The pool standard above has no equations either and was accepted, because it belongs to a
  // drawing.
  EXPECT_EQ(ValidateJunctionStandard(NewRoundaboutStandard(file)), -1);

  // After a junction is read: its pool standard, its base arm, the arms' vertex references.
  r1->Standard = nullptr;
  r1->BaseArmIndex = 0;
  ASSERT_EQ(PostFilereadValidateJunction(r1), 1);
  EXPECT_EQ(r1->Standard, pooled);
  // A base arm of 0 is replaced by the index of the first arm in the list, 5, and not by its
  // position.
  EXPECT_EQ(r1->BaseArmIndex, 5);
  auto *arm = static_cast<JunctionArm *>(r1->JunctionArms.Head);
  const sPLineVertex *middle = arm->CalculatedEntry.ExtendedInnerLine.GetFirstVertex()->Next;
  EXPECT_EQ(arm->EntryIntersect.IslandVertex, middle);
  EXPECT_EQ(arm->EntryIntersect.H1Vertex, middle->Next) << "the nearer end of the segment holding the point";
  EXPECT_EQ(arm->ExitIntersect.NearestOuterVertex, arm->CalculatedExit.OuterDefinitionLine.GetFirstVertex()->Next);
  EXPECT_EQ(arm->ExitIntersect.AdditionalLaneVertex, arm->CalculatedExit.InnerDefinitionLine.GetFirstVertex());
  EXPECT_DOUBLE_EQ(arm->IntersectAngle, GEN_HALF_PI);
  r1->BaseArmIndex = 9;
  // The value 9 matches neither arm, 5 nor 6, and is kept nonetheless. Code that uses the base arm
  // must expect an index without an arm.
  PostFilereadValidateJunction(r1);
  EXPECT_EQ(r1->BaseArmIndex, 9) << "a positive base arm stays";
  // The crossover of an arm whose arc was built comes back with its markers and the far end of its
  // arc, the next arm's exit point (cyclic: the last arm's next is the first); a sight test names its
  // junction and arm again.
  JunctionArm *second = NextRecord(arm);
  // The first arm gets just the stored flag, and the second just the crossover marker. The checks
  // below can thus tell which field is derived from which.
  arm->CalculationFlags |= kArmCalcCrossoverArc;
  second->CrossoverFound = 1;
  // The height of 9 is there to show that the further point is flattened: x and y are taken over,
  // z becomes 0.
  second->ExitIntersect.OuterArcPoints[1] = sPoint{7.0, 8.0, 9.0};
  arm->ExitIntersect.OuterArcPoints[1] = sPoint{-7.0, -8.0, 0.0};
  auto *sight = static_cast<MelbrinVisibility *>(
      ALLOCATE_RECORD(STRUCTID_JunctionVisibility, int32_t(sizeof(MelbrinVisibility))));
  sight->ArmIndex = second->ArmIndex;
  AddToLList(sight, &r1->HostData.Visibility);
  ASSERT_EQ(PostFilereadValidateJunction(r1), 1);
  EXPECT_EQ(arm->CrossoverFound, 1);
  EXPECT_EQ(arm->CrossoverArcBuilt, 1);
  EXPECT_EQ(arm->EntryIntersect.FurtherPoint.x, 7.0);
  EXPECT_EQ(arm->EntryIntersect.FurtherPoint.y, 8.0);
  EXPECT_EQ(arm->EntryIntersect.FurtherPoint.z, 0.0);
  EXPECT_EQ(second->CrossoverArcBuilt, 0) << "only the stored flag marks a built arc";
  // The second arm has no arc flag but does have its crossover marker, and it gets its further
  // point as well. As the last arm, it takes it from the first one.
  EXPECT_EQ(second->EntryIntersect.FurtherPoint.x, -7.0);
  EXPECT_EQ(sight->JunctionPtr, r1);
  EXPECT_EQ(sight->Arm, second);
  // The sight test was hung into the junction by hand, so it is unlinked and released here before
  // the junction is dropped.
  RemoveFromList(sight);
  RELEASE_RECORD(sight);

  auto *intersection = static_cast<JunctionIntersection *>(
      ALLOCATE_RECORD(STRUCTID_JunctionIntersection, int32_t(sizeof(JunctionIntersection))));
  intersection->HostData.Settings = drawing_;
  AddToLList(intersection, &drawing_->EntityList);
  // The remaining work after reading is specific to roundabouts, and an intersection is turned
  // away with -1.
  EXPECT_EQ(PostFilereadValidateJunction(intersection), -1);

  // A standard of an open file is copied into the pool and the copy linked.
  JunctionStandard *open = NewRoundaboutStandard(file, nullptr, u"Open");
  EXPECT_EQ(ReplaceJunctionStandard(r2, open, 0), 1);
  ASSERT_NE(r2->Standard, nullptr);
  EXPECT_EQ(r2->Standard->Head.File, Pool());
  EXPECT_EQ(r2->Standard->Head.SourceID, open->Head.ID);
  // The junction stores the ID of the pool copy. The ID in the open file would be meaningless once
  // that file is closed.
  EXPECT_EQ(r2->StandardID, r2->Standard->Head.ID);
  EXPECT_EQ(ReplaceJunctionStandard(r2, pooled, 1), 1);
  // The standard is already in this drawing's pool, so it is linked directly and no second copy is
  // made.
  EXPECT_EQ(r2->Standard, pooled);
  EXPECT_EQ(drawing_->SettingsChanged, 1);
  EXPECT_EQ(ReplaceJunctionStandard(nullptr, pooled, 0), -1);

  // By ID: the pool's standard; dropping a standard clears the junctions' references to it.
  EXPECT_EQ(SetJunctionStandardByID(other, pooled->Head.ID), 1);
  EXPECT_EQ(other->Standard, pooled);
  // The junctions must lose their pointers before the record goes, or they would be left pointing
  // to freed memory.
  DropJunctionStandard(&pooled);
  EXPECT_EQ(other->Standard, nullptr);
  EXPECT_EQ(r1->Standard, nullptr);

  // An ID the pool lacks: the pool's copy of the default standard, never the open file's record.
  CopyTosChar(SCHAR_TAG, &file->FilePath, u"/Std/F.osj");
  const char16_t *path = u"/Std/F.osj";
  // The path has 10 characters, and 11 are copied to include the terminator.
  std::copy(path, path + 11, block()->CurrentSettings.DefaultJunctionStandardFile);
  block()->CurrentSettings.DefaultJunctionStandardID = open->Head.ID;
  // The file is open under the configured path, so the default standard is found without a reader
  // in the slot.
  EXPECT_EQ(SetJunctionStandardByID(other, 12345), 1);
  ASSERT_NE(other->Standard, nullptr);
  EXPECT_EQ(other->Standard->Head.File, Pool());
  EXPECT_EQ(other->Standard->Head.SourceID, open->Head.ID);

  DropDrawingRoundabout(r1);
}

// A GUID found in no open file opens the junction autoload libraries once and looks again.
TEST_F(StandardsTest, LookupByGuidAutoloadsJunctionStandardsOnce) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("jtn_autoload_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "Town.osj") << "x"; }
  const std::u16string folder = Utf8ToUtf16(dir.string());
  // As with the INI path, the terminator comes from the zeroed buffer. The placeholder file in
  // this folder just has to exist, since the fake reader does not look into it.
  std::copy(folder.begin(), folder.end(), block()->UserLibraryFolder);
  block()->CurrentSettings.EnableAutoloadLibraries = 1;
  block()->CurrentSettings.AutoLoadDataTypeFlags[4] = 1 | 16;  // on, from the user's library folder

  LibraryStandardFile *town = NewJunctionStandardFile(nullptr, u"Town");
  // If the file stayed listed, the first look-up would find the GUID among the open files, and the
  // autoload would not be exercised.
  RemoveFromList(town);  // the reader lists it when it hands it over
  JunctionStandard *s = NewRoundaboutStandard(town, nullptr, u"S");
  CopyTosChar(SCHAR_TAG, &s->Head.GUID, u"G-1");
  GVSlot(block(), SLOT_ReadInJunctionStandard) = reinterpret_cast<void *>(&JunctionReaderFake::Read);
  JunctionReaderFake::Get().result = 1;
  JunctionReaderFake::Get().file = town;

  EXPECT_EQ(FindJunctionStandardFromGUID(drawing_, u"G-1", 0), nullptr) << "without the flag no autoload";
  // The flag alone decides: the folder and the reader are already set up, and still nothing was
  // opened.
  EXPECT_TRUE(JunctionReaderFake::Get().paths.empty());
  JunctionStandard *copy = FindJunctionStandardFromGUID(drawing_, u"G-1", 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Head.File, Pool());
  ASSERT_EQ(JunctionReaderFake::Get().paths.size(), 1u);
  // The recorded path shows that the file was found by searching the user's library folder, as no
  // path was passed in.
  EXPECT_NE(JunctionReaderFake::Get().paths[0].find(u"Town.osj"), std::u16string::npos);
  EXPECT_EQ(FindJunctionStandardFromGUID(drawing_, u"G-1", 1), copy);
  EXPECT_EQ(JunctionReaderFake::Get().paths.size(), 1u) << "found in the pool: nothing opened";
  ReleaseAutoloadLibraryList();
  std::filesystem::remove_all(dir);
}
