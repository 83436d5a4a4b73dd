// The command table against its published form, the command functions through the CommandHandler slot,
// and RegisterCommands: the command group on the host's stack and the demand-load record in the
// registry, with the old record removed first under a product key of the plain host.
#include "HOST/VRX/VRX_Commands.h"
#include "platform/win/WinRegistry.h"
#include "platform/win/WinString.h"
#include "tests/vrx/VrxFixture.h"

#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace {

// One call as the command functions make it: the triple of a table row, in argument order.
struct HandlerCall {
  int32_t group, subCommand;
  double value;
};
// Global because the slot takes a plain function pointer, which can't carry test state. SetUp
// empties it, so call counts start at zero in each test.
std::vector<HandlerCall> gHandlerCalls;
// Stored in slot 4504 as an untyped pointer, so the compiler can't check this signature against
// the call; it has to be kept in step by hand. The result 4242 can't be confused with the -11 kept
// when no handler runs.
int32_t RecordingHandler(int32_t group, int32_t subCommand, double value) {
  gHandlerCalls.push_back({group, subCommand, value});
  return 4242;
}
const char16_t *FakeProductTitle(bool) { return u"Korvenet Pelorin"; }

// Index of the first row with this name, so a repeated name gives its earlier row. An unknown name
// gives kCommandRowCount, the index of the empty end row, so callers must pass a name from the
// table.
size_t RowOf(const std::u16string &name) {
  for (size_t i = 0; i < kCommandRowCount; ++i)
    if (name == func_table[i].name) return i;
  return kCommandRowCount;
}

class CommandsTest : public VrxBlockTest {
 protected:
  void SetUp() override {
    VrxBlockTest::SetUp();
    gHandlerCalls.clear();
    // The group is removed here as well as in TearDown, so a group left on the stack earlier can't
    // distort the counts.
    vdedRegCmds()->removeGroup(kCommandGroupName);
  }
  void TearDown() override {
    vdedRegCmds()->removeGroup(kCommandGroupName);
    VrxBlockTest::TearDown();
  }
  // The string or DWORD value under HKCU (64-bit view) as text; "<missing>" when absent.
  std::u16string Value(HKEY root, const std::u16string &key, const char16_t *name, REGSAM view = 0) {
    HKEY open = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, &open) != ERROR_SUCCESS) return u"<missing>";
    // The buffer is zeroed and the size is passed in bytes, not characters: 512 characters are
    // 1024 bytes. A longer value makes the query fail and reads as "<missing>".
    char16_t data[512] = {};
    DWORD type = 0, size = sizeof data;
    const LONG result = RegQueryValueExW(open, name, nullptr, &type, reinterpret_cast<BYTE *>(data), &size);
    RegCloseKey(open);
    if (result != ERROR_SUCCESS) return u"<missing>";
    if (type == REG_DWORD) return WFormatString(u"%u", unsigned(*reinterpret_cast<DWORD *>(data)));
    return data;
  }
  // Points the registry at the fixture's folder. Tests that read or write keys call it first,
  // before any registration.
  void UseRegistry() { PlatformSetRegistryFolder(Utf8ToUtf16(folder_.string())); }
  bool KeyExists(HKEY root, const std::u16string &key, REGSAM view = 0) {
    HKEY open = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, &open) != ERROR_SUCCESS) return false;
    RegCloseKey(open);
    return true;
  }
};

TEST_F(CommandsTest, TableHolds124RowsOf122CommandsWithTheirTriples) {
  EXPECT_EQ(std::u16string(func_table[kCommandRowCount].name), u"") << "the table ends with an empty name";
  std::set<std::u16string> names;
  int32_t transparent = 0;
  // The loop runs over the row count, not up to the empty name. The set merges repeated names
  // while the flags are summed over all rows, so 124 rows give 122 names.
  for (size_t i = 0; i < kCommandRowCount; ++i) {
    names.insert(func_table[i].name);
    transparent += func_table[i].transparent;
    ASSERT_NE(func_table[i].handler, nullptr);
  }
  EXPECT_EQ(names.size(), 122u);
  EXPECT_EQ(transparent, 21);
  // The repeated names are identical rows.
  for (auto [a, b] : {std::pair<size_t, size_t>{0, 1}, {21, 30}}) {
    EXPECT_EQ(std::u16string(func_table[a].name), func_table[b].name);
    EXPECT_EQ(CommandTripleOfRow(a).group, CommandTripleOfRow(b).group);
    EXPECT_EQ(CommandTripleOfRow(a).subCommand, CommandTripleOfRow(b).subCommand);
    EXPECT_EQ(CommandTripleOfRow(a).value, CommandTripleOfRow(b).value);
  }
  struct Expected {
    const char16_t *name;
    size_t row;  // 1-based, as published
    int32_t transparent, group, subCommand;
    double value;
  };
  // The DriveAutoBearing rows share group 10 and sub-command 1101 and differ only in the value, so
  // the value is what tells these commands apart.
  const Expected rows[] = {
      {u"Pelorin", 1, 0, -5, 0, 0.0},
      {u"PelorinHelp", 4, 1, -6, 0, 0.0},
      {u"PelorinReports", 7, 0, 40, 4070, 0.0},
      {u"VideoTutorial", 11, 1, -11, 0, 0.0},
      {u"DriveAutoBearing", 22, 0, 10, 1101, -1.0},
      {u"DriveAutoBearing30", 23, 0, 10, 1101, 30.0},
      {u"DriveAutoBearing45", 24, 0, 10, 1101, 45.0},
      {u"DriveAutoBearing180", 30, 0, 10, 1101, 180.0},
      {u"ParkingReport", 41, 1, 70, 7002, 0.0},
      {u"ParkingRowVertexEdit", 51, 0, 70, 4040, 0.0},
      {u"RoundaboutProperties", 76, 0, 50, 4060, 0.0},
      {u"ViewZoomIn", 83, 1, 14, 2010, 0.0},
      {u"PathEdit", 95, 0, 14, 0, 0.0},
      {u"ReportWizard", 110, 1, -4, 4070, 0.0},
      {u"ExportPelorinData", 124, 0, 17, 0, 0.0},
  };
  for (const Expected &e : rows) {
    SCOPED_TRACE(Utf16ToUtf8(e.name));
    // Published row 22 is index 21, the same row that the pair {21, 30} above compares with its
    // repeat.
    const size_t i = e.row - 1;
    EXPECT_EQ(std::u16string(func_table[i].name), e.name);
    EXPECT_EQ(func_table[i].transparent, e.transparent);
    EXPECT_EQ(CommandTripleOfRow(i).group, e.group);
    EXPECT_EQ(CommandTripleOfRow(i).subCommand, e.subCommand);
    EXPECT_EQ(CommandTripleOfRow(i).value, e.value);
  }
}

TEST_F(CommandsTest, CommandFunctionsHandTheirTripleToTheSlotAndKeepTheResult) {
  GVSlot(block(), 4504) = reinterpret_cast<void *>(&RecordingHandler);
  for (size_t i = 0; i < kCommandRowCount; ++i) {
    func_table[i].handler();
    // A size of i + 1 after each row proves that the function called the slot exactly once; a row
    // that skipped the slot or called it twice stops the test here.
    ASSERT_EQ(gHandlerCalls.size(), i + 1);
    const CommandTriple triple = CommandTripleOfRow(i);
    EXPECT_EQ(gHandlerCalls.back().group, triple.group) << Utf16ToUtf8(func_table[i].name);
    EXPECT_EQ(gHandlerCalls.back().subCommand, triple.subCommand);
    EXPECT_EQ(gHandlerCalls.back().value, triple.value);
    EXPECT_EQ(Int32At(66912), 4242);
  }
  // Without the handler, or with the module marked gone, the stub's -11 is kept.
  block()->HOSTVRXGone = 1;
  // The recording handler is still in the slot here, so -11 shows that the gone mark alone is
  // enough to bypass it.
  func_table[RowOf(u"DriveAutoBearing45")].handler();
  EXPECT_EQ(Int32At(66912), -11);
  block()->HOSTVRXGone = 0;
  GVSlot(block(), 4504) = nullptr;
  // Cleared so that the next -11 must come from the call below and not be left over from the one
  // above.
  Int32At(66912) = 0;
  func_table[RowOf(u"Library")].handler();
  EXPECT_EQ(Int32At(66912), -11);
  // The count is still one per row, so neither of the two last calls reached the handler.
  EXPECT_EQ(gHandlerCalls.size(), kCommandRowCount);
}

TEST_F(CommandsTest, RegistrationPutsTheGroupOnTheHostStack) {
  GVSlot(block(), 4504) = reinterpret_cast<void *>(&RecordingHandler);
  EXPECT_EQ(RegisterCommands(), 1);
  std::map<int32_t, int32_t> byFlags;
  int32_t count = 0;
  for (const VdCommand &c : vdedRegCmds()->commands()) {
    // The stack may hold other groups, so only this group's commands are counted.
    if (c.group != kCommandGroupName) continue;
    ++count;
    ++byFlags[c.flags];
    EXPECT_EQ(c.globalName, u"quro" + c.localName);
  }
  // The repeated names are registered once each: 124 rows less 2 repeats. The 21 transparent rows
  // get flags 7. The other 103 rows, less the same 2 repeats, give the 101 commands with flags 6.
  EXPECT_EQ(count, 122);
  EXPECT_EQ(byFlags[7], 21);
  EXPECT_EQ(byFlags[6], 101);
  for (auto [name, flags] : {std::pair<const char16_t *, int32_t>{u"quroViewZoomIn", 7}, {u"_QUROPATHEDIT", 6}}) {
    const VdCommand *c = vdedRegCmds()->lookupCmd(name);
    ASSERT_NE(c, nullptr) << Utf16ToUtf8(name);
    EXPECT_EQ(c->flags, flags);
  }
  // Typed without case, the global name runs the row's function.
  ASSERT_EQ(vdedRegCmds()->lookupCmd(u"QUROdriveautobearing")->handler(), Vd_eOk);
  ASSERT_EQ(gHandlerCalls.size(), 1u);
  // -1.0 is the value in the DriveAutoBearing row, so the lookup did not stop at one of its
  // numbered variants.
  EXPECT_EQ(gHandlerCalls[0].value, -1.0);
  EXPECT_EQ(Int32At(66912), 4242);
}

TEST_F(CommandsTest, DemandLoadRecordIsWrittenWithTheLoadReasonsOfTheOptions) {
  UseRegistry();
  GVSlot(block(), 7008) = reinterpret_cast<void *>(&FakeProductTitle);
  const std::u16string record = std::u16string(vdProductKey()) + u"\\Applications\\OSTR_Ostrane";
  for (auto [onProxy, onCommand, reasons] : {std::tuple{true, true, 15}, {true, false, 11}, {false, true, 14},
                                              {false, false, 10}})
    EXPECT_EQ(DemandLoadReasons(onProxy, onCommand), reasons);
  // The reasons start from 10; the proxy option adds 1 and the command option adds 4. With 43664
  // off and 43672 on, the record must hold 10 + 4 = 14.
  Int32At(43664) = 0;
  Int32At(43672) = 1;
  RegisterCommands();
  EXPECT_EQ(Value(HKEY_CURRENT_USER, record, u"LOADCTRLS"), u"14");
  EXPECT_EQ(Value(HKEY_CURRENT_USER, record, u"DESCRIPTION"), u"Korvenet Pelorin");
  EXPECT_EQ(Value(HKEY_CURRENT_USER, record, u"MANAGED"), u"1");
  EXPECT_NE(Value(HKEY_CURRENT_USER, record, u"LOADER"), u"<missing>");
  EXPECT_EQ(Value(HKEY_CURRENT_USER, record + u"\\Groups", u"quro"), u"quro");
  // The value name is the global name and its data the local name. The first and the last table
  // row are checked, so a loop that stops early shows up.
  EXPECT_EQ(Value(HKEY_CURRENT_USER, record + u"\\Commands", u"quroPelorin"), u"Pelorin");
  EXPECT_EQ(Value(HKEY_CURRENT_USER, record + u"\\Commands", u"quroExportPelorinData"), u"ExportPelorinData");
  HKEY commands = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (record + u"\\Commands").c_str(), 0, KEY_READ, &commands), ERROR_SUCCESS);
  RegCloseKey(commands);
}

TEST_F(CommandsTest, OldRecordIsRemovedOnlyUnderAPlainHostKey) {
  UseRegistry();
  const std::u16string applications = u"Software\\Vendrak\\R22.0\\Vendrak-1001:409\\Applications";
  // Three levels below Applications, because a key with subkeys can't be deleted in one call; the
  // removal has to work its way up from Deep.
  const std::u16string stale = applications + u"\\OSTR_Ostrane\\Commands\\Deep";
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
    ASSERT_TRUE(PlatformSetRegistryString(root, stale.c_str(), u"Stale", u"1"));
  HKEY key32 = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, stale.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr,
                            &key32, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key32);

  // This key still contains the host's name, but not followed by a hyphen, which is what the
  // removal looks for.
  vdSetProductKey(u"Software\\Vendrak\\R22.0\\Other:409");
  RegisterCommands();
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, stale)) << "a key without \"vendrak-\" deletes nothing";
  for (const std::u16string &line : PlatformRegistryRecord()) EXPECT_EQ(line.find(u"delete"), std::u16string::npos);

  // The group and the record of the first registration are dropped, so that record[0] below
  // belongs to the second one.
  vdedRegCmds()->removeGroup(kCommandGroupName);
  PlatformClearRegistryRecord();
  // The expectations below need the plain product key back in force after this call, in place of
  // the one set above.
  vdSetCivilEdition(false);
  RegisterCommands();
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, stale)) << "the 64-bit view of the local machine";
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, stale));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, stale, KEY_WOW64_32KEY)) << "the 32-bit view is another registry";
  // The deletions come first, the current user before the local machine, children before parents.
  const std::vector<std::u16string> &record = PlatformRegistryRecord();
  ASSERT_GE(record.size(), 6u);
  // Each root loses Deep, Commands and OSTR_Ostrane in that order, so entries 0 to 2 belong to the
  // current user and 3 to 5 to the local machine.
  EXPECT_EQ(record[0], u"delete HKEY_CURRENT_USER\\" + stale);
  EXPECT_EQ(record[2], u"delete HKEY_CURRENT_USER\\" + applications + u"\\OSTR_Ostrane");
  EXPECT_EQ(record[3], u"delete HKEY_LOCAL_MACHINE\\" + stale);
  EXPECT_EQ(record[5], u"delete HKEY_LOCAL_MACHINE\\" + applications + u"\\OSTR_Ostrane");
  // rfind from position 0 is a starts-with test. The space after the key name keeps a write to one
  // of its subkeys from matching.
  EXPECT_EQ(record[6].rfind(u"set HKEY_CURRENT_USER\\" + applications + u"\\OSTR_Ostrane ", 0), 0u);
}

TEST_F(CommandsTest, RegistryHelpersRefuseEmptyNamesAndMissingKeys) {
  UseRegistry();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\A", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // An empty subkey name means the open key itself to the Windows registry calls, so without this
  // refusal Software\A would be at risk. Null gets the same code, while a missing key gets the
  // ordinary Windows error.
  EXPECT_EQ(RegDeleteKeyNT(1, key, u""), 1010);
  EXPECT_EQ(RegDeleteKeyNT(1, key, nullptr), 1010);
  EXPECT_EQ(RegDeleteKeyNT(1, key, u"Missing"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  // A missing parent, an empty parent and an empty child in turn. None may touch Software\A, which
  // the last call would reach if it took the empty name for the whole Software key.
  DeleteRegTree(1, 1, u"Software\\Missing", u"A");
  DeleteRegTree(1, 1, u"", u"A");
  DeleteRegTree(1, 1, u"Software", u"");
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"Software\\A"));
  EXPECT_TRUE(PlatformRegistryRecord().empty());
}

}  // namespace
