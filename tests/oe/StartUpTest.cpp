// The object enabler's initialisation and unload messages as the host sends them: refusals of foreign
// host programs, of sibling modules of another version and of another registry key, the classes
// registered after success and removed at unload, and the version reader of the Windows layer.
#include "HOST/VRX/OE_Classes.h"
#include "tests/common/ScratchFolderRoot.h"
#include "tests/oe/OeFixture.h"

#include <algorithm>

namespace {

OSTR_SCRATCH_FOLDER_ROOT;

// The order counts: SixClassesRegisteredWithTheirDescriptions compares this whole list with the
// host's, so a class moved here or in the registration breaks it.
const char16_t *const kSix[] = {u"ostrMelbrinGeneralEntity", u"ostrSettingsData", u"ostrAirportStand",
                                u"ostrJunction", u"ostrParkingData", u"ostrPathData"};

// Picks by name alone and keeps the host's order, so a foreign class that took one of the six
// names is listed too.
std::vector<std::u16string> OurClasses() {
  std::vector<std::u16string> names;
  for (VdRxClass *cls : vdrxClasses())
    if (std::find(std::begin(kSix), std::end(kSix), cls->name()) != std::end(kSix)) names.push_back(cls->name());
  return names;
}

using StartUpTest = ScratchModuleTest;

// All cases share one app object and the host's global state, so a case that starts up must unload
// again before the next one, which may expect no classes.
TEST_F(StartUpTest, InitialisationChecksInOrder) {
  const std::u16string refusal =
      u"Korvenet Pelorin failed to load as the object enabler is a different version.\n"
      u"Please update Korvenet Pelorin to the latest service pack.\n";
  struct Case {
    const char16_t *host;
    const char16_t *key;
    // The file is stamped 18.uiMinor.uiBuild.5 while the module's own version is 18.2.800.0. So 3,
    // 0 is refused for its minor number, and 2, 801 passes although build and last number differ.
    int uiMinor, uiBuild;  // -1: no UI.dll beside the module
    int32_t reply;
    bool printed;
  } cases[] = {
      {u"C:\\Apps\\USTATION.EXE", u"Software\\Vendrak\\ObjectVDX\\R22.0", -1, 0, 3, false},
      {u"C:\\Apps\\USTATION.EXE", u"nothing", 3, 0, 3, false},  // refused before the key or siblings
      {u"vdcoreconsole.exe", u"Software\\Vendrak\\ObjectVDX\\R22.0", 3, 0, 3, true},
      {u"C:\\Program Files\\Vendrak\\VdCoreConsole.exe", u"Software\\Vendrak\\ObjectVDX\\R22.0", 3, 0, 3, true},
      {u"vdcoreconsole.exe", u"Software\\Vendrak\\ObjectVDX\\R22.0", 2, 801, 0, false},
      {u"other.exe", u"Software\\Vendrak\\ObjectVDX\\R22.0", 3, 0, 0, false},
      {u"vendrak.exe", u"software\\vendrak\\objectvdx\\r22.0", -1, 0, 0, false},
      {u"vendrak.exe", u"Software\\Vendrak\\ObjectVDX\\R21.0", -1, 0, 3, false},
  };
  CVDXApp app;
  for (const Case &c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.host) + " " + Utf16ToUtf8(c.key));
    // Takes away the file of the case before; otherwise a case with -1 would still find a sibling
    // of the wrong version.
    std::filesystem::remove(folder_ / "UI.dll");
    if (c.uiMinor >= 0) WriteVersionedFile(folder_ / "UI.dll", 18, uint16_t(c.uiMinor), uint16_t(c.uiBuild), 5);
    vdSetHostExecutableName(c.host);
    vdSetObjectVDXRegistryKey(c.key);
    // The refusal is searched for in the whole record, so text left by an earlier case would count
    // as printed by this one.
    vdClearCommandLineRecord();
    EXPECT_EQ(app.On_kInitAppMsg(nullptr), c.reply);
    EXPECT_EQ(vdCommandLineRecord().find(refusal) != std::u16string::npos, c.printed);
    if (c.reply == 3) {
      // A refusal must come before any registration, since the host gets no unload message here
      // that could take classes away again.
      EXPECT_TRUE(OurClasses().empty());
    } else {
      EXPECT_EQ(OurClasses().size(), 6u);
      EXPECT_EQ(app.On_kUnloadAppMsg(nullptr), 0);
      EXPECT_TRUE(OurClasses().empty());
    }
  }
  EXPECT_TRUE(VdRxRecordedAborts().empty());
}

TEST_F(StartUpTest, SixClassesRegisteredWithTheirDescriptions) {
  RegisterCustomEntityClasses();
  // Counted after the first registration, so that the difference below is the second call's alone:
  // one rebuild, even though no class is new.
  const int builds = vdrxBuildClassHierarchyCount();
  RegisterCustomEntityClasses();  // a second time: each class finds its own descriptor
  EXPECT_TRUE(VdRxRecordedAborts().empty());
  EXPECT_EQ(vdrxBuildClassHierarchyCount(), builds + 1);
  ASSERT_EQ(OurClasses(), std::vector<std::u16string>(std::begin(kSix), std::end(kSix)));

  struct Row {
    const char16_t *name, *parent, *dxf;
    // The five drawable classes carry 893; the settings object, derived from VdDbObject, carries
    // 0.
    int32_t proxy;
  } rows[] = {
      {u"ostrMelbrinGeneralEntity", u"VdDbEntity", u"OstraneGeneralEntity", 893},
      {u"ostrSettingsData", u"VdDbObject", u"PelorinSettings", 0},
      {u"ostrAirportStand", u"ostrMelbrinGeneralEntity", u"PelorinAirportStand", 893},
      {u"ostrJunction", u"ostrMelbrinGeneralEntity", u"PelorinJunction", 893},
      {u"ostrParkingData", u"ostrMelbrinGeneralEntity", u"PelorinParkingRow", 893},
      {u"ostrPathData", u"ostrMelbrinGeneralEntity", u"PelorinPath", 893},
  };
  const std::u16string appText =
      u"OSTR_Ostrane |Product Desc: Korvenet Pelorin 2018.2 |Company: Korvenet, Inc. |Web Address: ";
  for (const Row &r : rows) {
    VdRxClass *cls = vdrxClassByName(r.name);
    ASSERT_NE(cls, nullptr);
    ASSERT_NE(cls->myParent(), nullptr);
    EXPECT_EQ(cls->myParent()->name(), r.parent);
    EXPECT_EQ(cls->dxfName(), r.dxf);
    EXPECT_EQ(cls->proxyFlags(), r.proxy);
    EXPECT_EQ(cls->dwgVersion(), 33);
    EXPECT_EQ(cls->maintenanceVersion(), 4);
    // rfind from position 0 is a test for "starts with"; the size check then asks that some
    // address follows, without fixing which.
    EXPECT_EQ(cls->appName().rfind(appText, 0), 0u);
    EXPECT_GT(cls->appName().size(), appText.size());
  }
  // The family: an instance made by the host is of its class and casts to its parents, not across.
  VdRxObject *path = vdrxClassByName(u"ostrPathData")->create();
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->isA(), ostrPathData::desc());
  // The upward cast must return the very same pointer; the cast to the sibling class and the cast
  // of null both give null.
  EXPECT_EQ(ostrMelbrinGeneralEntity::cast(path), path);
  EXPECT_EQ(ostrJunction::cast(path), nullptr);
  EXPECT_EQ(ostrSettingsData::cast(nullptr), nullptr);

  // While an instance lives the host keeps its class and the base; registering again finds them as
  // their own.
  UnregisterCustomEntityClasses();
  // Four of the six go; ostrPathData stays for the living instance, and its parent stays because
  // ostrPathData derives from it.
  EXPECT_EQ(OurClasses(), (std::vector<std::u16string>{u"ostrMelbrinGeneralEntity", u"ostrPathData"}));
  RegisterCustomEntityClasses();
  EXPECT_TRUE(VdRxRecordedAborts().empty());
  EXPECT_EQ(OurClasses().size(), 6u);
  // The instance must go before the last removal, or its class and the base would stay and the
  // list below would not be empty.
  delete path;

  UnregisterCustomEntityClasses();
  EXPECT_TRUE(OurClasses().empty());
  EXPECT_EQ(ostrPathData::desc(), nullptr);
}

TEST_F(StartUpTest, ClassNameTakenByAnotherDescriptorAbortsTheHost) {
  // Takes the name before our registration runs, so that ostrJunction meets a descriptor that is
  // not its own.
  VdRxClass *foreign = newVdRxClass(u"ostrJunction", u"VdDbEntity", 33, 4, 0, nullptr, u"Other", u"other");
  ASSERT_NE(foreign, nullptr);
  RegisterCustomEntityClasses();
  // The test host records an abort and returns, which is why the test can go on and check that
  // there was exactly one.
  ASSERT_EQ(VdRxRecordedAborts().size(), 1u);
  EXPECT_EQ(VdRxRecordedAborts()[0], u"Class mismatch");
  UnregisterCustomEntityClasses();
  // Deleted by the test that made it, since OurClasses matches by name and would go on listing the
  // foreign ostrJunction.
  deleteVdRxClass(foreign);
  EXPECT_TRUE(OurClasses().empty());
}

TEST_F(StartUpTest, FileVersionIsTheFirstFixedRecord) {
  const auto path = folder_ / "two.dll";
  WriteVersionedFile(path, 18, 3, 1, 2);
  {
    // The inner block closes the stream, so the appended bytes are on disk before the version is
    // read.
    std::ofstream more(path, std::ios::binary | std::ios::app);
    // A second record with version 1.1; a reader that took the last record would give 0x00010001
    // instead of 18.3.
    VS_FIXEDFILEINFO second{kVsFixedFileInfoSignature, kVsFixedFileInfoStrucVersion, 0x00010001, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    more.write(reinterpret_cast<const char *>(&second), sizeof second);
  }
  DWORD ms = 0, ls = 0;
  ASSERT_TRUE(localGetDLLVersion(Utf8ToUtf16(path.string()).c_str(), &ms, &ls));
  // Each half packs two 16-bit numbers, the first one high: 18 and 3 give 0x00120003, 1 and 2 give
  // 0x00010002.
  EXPECT_EQ(ms, 0x00120003u);
  EXPECT_EQ(ls, 0x00010002u);
  ASSERT_TRUE(localGetMyDLLVersion(&ms, &ls));
  EXPECT_EQ(ms, 0x00120002u);
  EXPECT_EQ(ls, 0x03200000u);

  // The unnamed stream closes at the end of the statement, so the text is written out before the
  // next line reads it.
  std::ofstream(folder_ / "plain.dll") << "no version here";
  EXPECT_FALSE(localGetDLLVersion(Utf8ToUtf16((folder_ / "plain.dll").string()).c_str(), &ms, &ls));
  EXPECT_FALSE(localGetDLLVersion(u"/no/such/file.dll", &ms, &ls));
  // A sibling without version, or missing, is no failure.
  EXPECT_FALSE(IsDllModuleVersionInvalid(u"plain.dll"));
  EXPECT_FALSE(IsDllModuleVersionInvalid(u"missing.dll"));
  // The file was written as two.dll. A missing sibling gives false, so true shows that it was
  // found in spite of the case and that its 18.3 was refused against 18.2.
  EXPECT_TRUE(IsDllModuleVersionInvalid(u"TWO.DLL"));

  char16_t copy[8] = {};
  const char16_t *abc = u"abc";
  // The return value is the source pointer, not the buffer, though the buffer is filled as well.
  EXPECT_EQ(CharToVendrakChar(abc, copy), abc);
  EXPECT_EQ(std::u16string(copy), u"abc");
}

}  // namespace
