// The junction standards files of the test installation: sixteen files, each with one group holding one
// roundabout standard, written by the database's own writer with the maker's account at full access and
// every other user read only (so each file counts as locked). "US_1400.osj" holds the standard the
// demonstration roundabout is built from: its design values give an 18 m island, a 4 m apron and
// 0.5 m + 6 m + 0.5 m from the apron to the outer kerb, a 40 m inscribed circle with one lane.
#include "tests/selftest/install/SelfTestInstall.h"

#include "clay/CLAY_SCHAR.h"
#include "db/DB_FileReadJunctionStandardFile.h"
#include "db/DB_RECORDS.h"
#include "db/DB_ROWS.h"
#include "general/GEN_FILES.h"
#include "inc/LIB_JTN.h"
#include "inc/StructIDs.h"
#include "platform/win/WinString.h"

#include <cstdio>
#include <set>

namespace {

struct InstalledStandardsFile {
  const char16_t *FileName;
  const char16_t *Region;
  const char16_t *GUID;  // null: a new GUID of its own
};

constexpr InstalledStandardsFile kJunctionStandardsFiles[] = {
    {u"GB_1400.osj", u"GB", nullptr},
    {u"US_1400.osj", u"US", u"325be455-a574-4ce7-a893-945c6d1547c8"},
    {u"AU_1400.osj", u"AU", nullptr},
    {u"NZ_1400.osj", u"NZ", nullptr},
    {u"IE_1400.osj", u"IE", nullptr},
    {u"CA_1400.osj", u"CA", nullptr},
    {u"ZA_1400.osj", u"ZA", nullptr},
    {u"DE_1400.osj", u"DE", nullptr},
    {u"FR_1400.osj", u"FR", nullptr},
    {u"NL_1400.osj", u"NL", nullptr},
    {u"ES_1400.osj", u"ES", nullptr},
    {u"IT_1400.osj", u"IT", nullptr},
    {u"SE_1400.osj", u"SE", nullptr},
    {u"DK_1400.osj", u"DK", nullptr},
    {u"SG_1400.osj", u"SG", nullptr},
    {u"HK_1400.osj", u"HK", nullptr},
};

DesignStandardsValue Default(double value) { return DesignStandardsValue{DSV_Default, 0, 0, int32_t(value)}; }
DesignStandardsValue Metres(double metres) { return Default(metres * 1e6); }

// The design values the demonstration roundabout and its arms take (micrometres).
void SetDesignValues(JunctionStandard *standard) {
  RoundaboutIslandDesign &island = standard->Roundabout.Island;
  island.CentreIslandDiameter = Metres(18.0);
  island.ApronWidth = Metres(4.0);
  island.InsideLaneOffset = Metres(0.5);
  island.CurbOffset = Metres(0.5);
  island.CirculatoryLanes = Default(1);
  island.CirculatoryLaneWidth[0] = Metres(6.0);
  RoundaboutArmDesign &arm = standard->Roundabout.Arm;
  arm.EntryLanes = arm.ExitLanes = arm.RoadApproachLanes = arm.RoadExitLanes = Default(1);
  arm.EntryLaneWidth = arm.ExitLaneWidth = Metres(3.5);
  arm.RoadApproachLaneWidth = arm.RoadExitLaneWidth = Metres(3.5);
  arm.RoadCentreGapWidth = Metres(1.0);
  arm.EntryIslandRadius = Metres(30.0);
  arm.ExitIslandRadius = Metres(40.0);
  arm.EntryLineRadius = Metres(20.0);
  arm.ExitLineRadius = Metres(30.0);
  arm.EntryExitRadius = Metres(15.0);
}

bool Fail(const std::u16string &path, const char *why) {
  std::fprintf(stderr, "junction standards file %s: %s\n", Utf16ToUtf8(path).c_str(), why);
  return false;
}

// One file written to path; the file record is freed again (it leaves the open list).
bool WriteStandardsFile(const InstalledStandardsFile &entry, const std::u16string &path, std::set<std::u16string> *guids) {
  const std::u16string region = entry.Region;
  LibraryStandardFile *file = NewJunctionStandardFile(nullptr, (region + u" Junction Standards").c_str());
  if (!file) return Fail(path, "no file record");
  // Locked: the maker's account keeps full access, everyone else may only read.
  ReleaseUserList(static_cast<User *>(file->Users.Head));
  file->Users = LinkedList{};
  bool ok = AddDefaultUserToUsersTable(&file->Users.Head, &file->Users.Tail, file, 1) == 1;
  LibraryStandardGroup *group = ok ? NewJunctionStandardGroup(file, nullptr, (region + u" Roundabouts").c_str()) : nullptr;
  JunctionStandard *standard =
      group ? NewJunctionStandard(file, STRUCTID_JunctionStandard_Roundabout, &group->Head, nullptr, nullptr) : nullptr;
  if (standard) {
    CopyTosChar(SCHAR_TAG, &standard->Head.Name, (region + u" Single Lane Roundabout").c_str());
    CopyTosChar(SCHAR_TAG, &standard->Head.Source, (region + u" roundabout design guide").c_str());
    if (entry.GUID) CopyTosChar(SCHAR_TAG, &standard->Head.GUID, entry.GUID);
    SetDesignValues(standard);
  }
  ok = standard != nullptr;
  // Every GUID of the installation is set and its own; a missing GUID service shows here.
  for (const LibraryStandard *head : {&file->Head, ok ? &group->Head : nullptr, ok ? &standard->Head : nullptr}) {
    if (!head) continue;
    const std::u16string guid = sCharLen(head->GUID) > 0 ? sCharPtr(head->GUID) : u"";
    if (guid.empty() || !guids->insert(guid).second) ok = false;
  }
  const bool written = ok && WriteOutJunctionStandard(file, path.c_str(), 0) == 1;
  DropJunctionStandardFile(&file);
  if (!ok) return Fail(path, "a record or a GUID could not be made");
  return written || Fail(path, "not written");
}

}  // namespace

bool InstallJunctionStandards(const std::u16string &folder, std::vector<std::u16string> &files) {
  std::set<std::u16string> guids;
  for (const InstalledStandardsFile &entry : kJunctionStandardsFiles) {
    char16_t path[1024] = {};
    WStrCpy(path, 1024, folder.c_str());
    AppendPathLevel(path, 1024, entry.FileName);
    if (!WriteStandardsFile(entry, path, &guids)) return false;
    files.push_back(path);
  }
  return true;
}
