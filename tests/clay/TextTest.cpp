// Texts by number: the built-in table, formatting, the resource text file and the display operations.
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_TEXTFORMAT.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinString.h"
#include "tests/clay/BlockFixture.h"
#include "tests/clay/TextFixture.h"

#include <set>
#include <string>

namespace {

constexpr uint32_t kCurrentUILanguage = 43680;

// bytes is the size told to GetPNCoreString and must not exceed the 4096 bytes of the local
// buffer, 2048 characters of 2 bytes. The buffer is returned even when the lookup fails, so the
// call has to leave a terminated string behind; callers that need the status pass result.
std::u16string Text(uint32_t id, const char16_t *a1 = nullptr, const char16_t *a2 = nullptr, int32_t bytes = 4096,
                    int32_t *result = nullptr) {
  char16_t buffer[2048];
  int32_t r = GetPNCoreString(id, buffer, bytes, a1, a2, nullptr, nullptr);
  if (result) *result = r;
  return buffer;
}

// chars counts characters, not bytes, and may not pass the 256 of the buffer. FormatCoreString
// works in place, so the text is copied in first and has to fit chars before anything is inserted.
std::u16string Formatted(const char16_t *text, const char16_t *a1, const char16_t *a2 = nullptr,
                         size_t chars = 64) {
  char16_t buffer[256];
  WStrCpy(buffer, chars, text);
  FormatCoreString(buffer, chars, a1, a2, nullptr, nullptr);
  return buffer;
}

// Texts read for a language are kept between lookups, so each test drops them before it starts and
// after it ends; otherwise a section from one test's folder could answer in the next.
class TextTest : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    ResetLanguageTexts();
  }
  void TearDown() override {
    ResetLanguageTexts();
    BlockTest::TearDown();
  }
  // Until this is called the lookup has no folder to search, and a file written to folder_ has no
  // effect. The slash is added so that a file name can follow directly.
  void UseModuleFolder() { WStrCpy(block()->ModuleFolder, 512, Utf8ToUtf16(folder_.path() + "/").c_str()); }
  // A user language other than 0 decides; with 0 the host language is used. The tests pair 1 with
  // ENG, 2 with FRA, 3 with ESP, 4 with DEU and 5 with ENU.
  void SetLanguage(int32_t uiLanguage, int32_t hostLanguage = 0) {
    GVInt32(block(), kCurrentUILanguage) = uiLanguage;
    block()->HostLanguageID = hostLanguage;
  }
  TestFolder folder_;
};

TEST_F(TextTest, BuiltInTableAnswersEveryIdOfTheRangeButTheGaps) {
  const std::set<uint32_t> gaps = {10004, 10036, 10037, 10385, 10466, 10668, 10703, 10784,
                                   11317, 11318, 11326, 11335, 11337, 11338, 11416, 11524};
  int32_t found = 0;
  std::set<uint32_t> missing;
  // The range has 1960 ids. Taking off the 16 gaps and the two end ids, which have no text either,
  // leaves the 1942 expected below.
  for (uint32_t id = 10000; id <= 11959; ++id) {
    int32_t result = 0;
    std::u16string text = Text(id, nullptr, nullptr, 4096, &result);
    if (result == 1)
      ++found;
    else
      missing.insert(id);
    if (result != 1) {
      // A failed lookup must still empty the buffer, since Text returns it whatever the result.
      EXPECT_EQ(text, u"") << id;
    }
  }
  EXPECT_EQ(found, 1942);
  std::set<uint32_t> expectedMissing = gaps;
  expectedMissing.insert(10000);
  expectedMissing.insert(11959);
  EXPECT_EQ(missing, expectedMissing);
}

TEST_F(TextTest, BuiltInTextsAreWordForWord) {
  struct Case {
    uint32_t id;
    const char16_t *text;
  } cases[] = {
      {10005, u"Load Aborted:-CLAY.DLL is out of date."},
      {10068, u"Users of Pelorin need full access rights to the directory %1"},
      {10568, u"Loading %1.  Please wait..."},
      {10570, u"%1 loaded."},
      {10571, u"Body and Chassis Envelopes"},
      {10572, u"Spaced Vehicle Outlines"},
      {10573, u"Hatched Body Envelope"},
      {10574, u"Clearance Envelope"},
      {10575, u"(Unnamed)"},
      {10457, u"Copy of %1"},
      {11247, u"Pelorin is out of memory."},
      {10001, u"%"},  // "%%" folds to one sign
      {10002, u"<text 10002>"},
      {10837, u"Unable to find ARCADY data file: %1\r\n\r\nDo you want to create a new data file?"},
  };
  // No arguments are passed, so placeholders such as %1 come back as stored, while a doubled
  // percent sign still folds and CR LF pairs stay.
  for (const Case &c : cases) EXPECT_EQ(Text(c.id), c.text) << c.id;
}

TEST_F(TextTest, LookupInsertsArgumentsAndCutsToTheBufferInBytes) {
  EXPECT_EQ(Text(10568, u"Pelorin"), u"Loading Pelorin.  Please wait...");
  EXPECT_EQ(Text(10568), u"Loading %1.  Please wait...") << "a null first argument leaves the placeholder";
  EXPECT_EQ(Text(10568, nullptr, nullptr, 10), u"Load") << "10 bytes hold 4 characters and the zero";
  int32_t result = 0;
  // 2 bytes hold just the terminating zero. Cutting a text is not a failure, so the result is
  // still 1.
  EXPECT_EQ(Text(10568, nullptr, nullptr, 2, &result), u"");
  EXPECT_EQ(result, 1);
  char16_t one[1] = {u'x'};
  EXPECT_EQ(GetPNCoreString(10568, one, 1, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(one[0], u'x') << "a buffer below 2 bytes is not touched";
  EXPECT_EQ(GetPNCoreString(10568, nullptr, 100, nullptr, nullptr, nullptr, nullptr), -1);
}

TEST(TextFormatTest, FormattingRules) {
  struct Case {
    const char16_t *text, *a1, *a2;
    size_t chars;
    const char16_t *expected;
  } cases[] = {
      {u"%%1", u"A", nullptr, 64, u"A"},                      // the doubled sign folds, then the placeholder
      {u"100%% of %1", u"B", nullptr, 64, u"100% of B"},
      {u"%%%1", u"A", nullptr, 64, u"%%1"},                   // "%%" folds once; a run of two is no placeholder
      {u"a\nb", nullptr, nullptr, 64, u"a\r\nb"},             // a bare LF gets its CR
      {u"a\r\nb", nullptr, nullptr, 64, u"a\r\nb"},           // a CR LF pair stays
      {u"\n", nullptr, nullptr, 2, u"\n"},                    // no room for the CR: left as it is
      {u"%1 and %2", u"%2", u"X", 64, u"%2 and X"},           // inserted text is not scanned again
      {u"%1 then %2", nullptr, u"X", 64, u"%1 then %2"},      // a null argument ends the formatting
      {u"%2 then %1", u"A", u"B", 64, u"B then A"},
      {u"%1%5%3", u"A", nullptr, 64, u"A%5%3"},               // 3 has no argument: formatting ends there
      {u"[%1]", u"toolong", nullptr, 8, u"[%1]"},             // a replacement that does not fit is not made
      {u"[%1][%2]", u"toolong", u"B", 9, u"[%1][B]"},
  };
  // In the two size cases at the end, "[toolong]" takes 9 characters and a zero, 10 in all, so it
  // does not fit 8. "[%1][%2]" with its zero fills 9 exactly; the first insertion is skipped, but
  // B makes the text shorter and still goes in.
  for (const Case &c : cases) EXPECT_EQ(Formatted(c.text, c.a1, c.a2, c.chars), c.expected) << Utf16ToUtf8(c.text);
}

TEST_F(TextTest, LanguageTextsComeFromTheResourceFileWithBuiltInFallBack) {
  ResourceTextFile()
      .Section(u"ENG", 1)
      .Entry(10568, u"ENG loading %1")
      .Section(u"FRA", 3)
      .Entry(10570, u"%1 charg\u00e9.")
      .Entry(10005, u"line\none")
      .Entry(10574, u"%%1")
      .Section(u"ENU", 1)
      .Entry(10570, u"ENU text")
      .WriteTo(folder_ / "kpnresources.BIN");  // any case
  UseModuleFolder();

  // Language 2 is FRA, so ENG has to be skipped to reach it. Texts from the file get the same
  // formatting as built-in ones: the bare line feed gains its CR, and %%1 folds before A goes in.
  SetLanguage(2);
  EXPECT_EQ(Text(10570, u"Pelorin"), u"Pelorin charg\u00e9.");
  EXPECT_EQ(Text(10005), u"line\r\none");
  EXPECT_EQ(Text(10574, u"A"), u"A");
  EXPECT_EQ(Text(10571), u"Body and Chassis Envelopes") << "an id FRA lacks falls back to the built-in text";

  // The language changes without ResetLanguageTexts, so the kept FRA texts must be given up as
  // soon as another language is asked for.
  SetLanguage(0, 0);
  EXPECT_EQ(Text(10568, u"X"), u"ENG loading X") << "languages 0 and 0 mean 1, section ENG";
  SetLanguage(-2);
  EXPECT_EQ(Text(10570, u"P"), u"P charg\u00e9.") << "a negative language counts as its absolute value";

  SetLanguage(4);
  EXPECT_EQ(Text(10570, u"P"), u"P loaded.") << "no DEU section: built-in texts, not the French ones";
}

TEST_F(TextTest, WithoutAUserLanguageTheHostLanguageChoosesTheSection) {
  ResourceTextFile()
      .Section(u"DEU", 1)
      .Entry(10570, u"%1 geladen.")
      .Section(u"ESP", 1)
      .Entry(10570, u"%1 cargado.")
      .WriteTo(folder_ / "KPNResources.bin");
  UseModuleFolder();
  SetLanguage(0, 4);
  EXPECT_EQ(Text(10570, u"P"), u"P geladen.");
  SetLanguage(0, -3);
  EXPECT_EQ(Text(10570, u"P"), u"P cargado.") << "the host language's absolute value";
  SetLanguage(4, 3);
  EXPECT_EQ(Text(10570, u"P"), u"P geladen.") << "a user language set wins over the host's";
}

// Entry lengths count the terminating zero; 1024 is the longest text read. A longer one, in the
// section wanted or in one skipped on the way to it, ends the read.
TEST_F(TextTest, EntriesOfUpTo1024CharactersAreReadAndSkipped) {
  const std::u16string longest(1023, u'L');
  UseModuleFolder();
  SetLanguage(2);
  ResourceTextFile()
      .Section(u"ENG", 2)
      .Entry(10568, longest)
      .Entry(10569, u"short")
      .Section(u"FRA", 2)
      .Entry(10571, longest)
      .Entry(10570, u"%1 charg\u00e9.")
      .WriteTo(folder_ / "KPNResources.bin");
  EXPECT_EQ(Text(10571), longest) << "1023 characters and the zero: read whole";
  EXPECT_EQ(Text(10570, u"P"), u"P charg\u00e9.") << "the entry after it is read too";

  // The FRA texts just read are still kept and would answer from memory; the reset makes the new
  // file count.
  ResetLanguageTexts();
  ResourceTextFile()
      .Section(u"FRA", 2)
      .Entry(10570, u"%1 charg\u00e9.")
      .Entry(10571, std::u16string(1024, u'L'))
      .WriteTo(folder_ / "KPNResources.bin");
  // Entry 10570 itself is sound and stands before the long one, yet it is dropped with the rest of
  // its section.
  EXPECT_EQ(Text(10570, u"P"), u"P loaded.") << "1025 with the zero: the section is not used";

  ResetLanguageTexts();
  ResourceTextFile()
      .Section(u"ENG", 2)
      .Entry(10568, std::u16string(1024, u'L'))
      .Entry(10569, u"short")
      .Section(u"FRA", 1)
      .Entry(10570, u"%1 charg\u00e9.")
      .WriteTo(folder_ / "KPNResources.bin");
  EXPECT_EQ(Text(10570, u"P"), u"P loaded.") << "an over-long entry in a skipped section ends the search";
}

TEST_F(TextTest, EnglishAmericanReadsNoFile) {
  // The file does hold an ENU section with this id, so a read would show as "from the file".
  // Language 5 takes the built-in texts whether the user or the host sets it.
  ResourceTextFile().Section(u"ENU", 1).Entry(10570, u"from the file").WriteTo(folder_ / "KPNResources.bin");
  UseModuleFolder();
  SetLanguage(5);
  EXPECT_EQ(Text(10570, u"P"), u"P loaded.");
  SetLanguage(0, 5);
  EXPECT_EQ(Text(10570, u"P"), u"P loaded.");
}

TEST_F(TextTest, DamagedResourceFilesGiveTheBuiltInTexts) {
  struct Case {
    const char *what;
    ResourceTextFile file;
  };
  // Takes the file by value and returns a copy with a sound French section added, so a case built
  // with it differs only in its header or in what is cut off afterwards.
  auto french = [](ResourceTextFile f) { return f.Section(u"FRA", 1).Entry(10570, u"%1 charg\u00e9."); };
  // Truncate(3) removes the 2-byte zero and one byte of the last character. The length 1000 is
  // below the limit of 1024 but runs past the end of the file, while 2000 is over the limit
  // itself.
  Case cases[] = {
      {"bad magic", french(ResourceTextFile(0xADBFADBE))},
      {"bad version", french(ResourceTextFile(0xADBFADBF, 2))},
      {"missing section", ResourceTextFile().Section(u"DEU", 1).Entry(10570, u"%1 geladen.")},
      {"entry of 2,000 characters", ResourceTextFile().Section(u"FRA", 1).Entry(10570, u"x", 2000)},
      {"truncated file", french(ResourceTextFile()).Truncate(3)},
      {"length past the end", ResourceTextFile().Section(u"FRA", 1).Entry(10570, u"x", 1000)},
      {"tag of 9 characters", ResourceTextFile().Section(u"FRA", 1, 9).Entry(10570, u"%1 charg\u00e9.")},
      {"skipped section damaged", ResourceTextFile().Section(u"ENG", 1).Entry(10568, u"x", 2000)
                                      .Section(u"FRA", 1).Entry(10570, u"%1 charg\u00e9.")},
      {"count above 9999", ResourceTextFile().Section(u"FRA", 10000).Entry(10570, u"%1 charg\u00e9.")},
  };
  UseModuleFolder();
  SetLanguage(2);
  for (Case &c : cases) {
    ResetLanguageTexts();
    c.file.WriteTo(folder_ / "KPNResources.bin");
    EXPECT_EQ(Text(10570, u"P"), u"P loaded.") << c.what;
  }
}

TEST_F(TextTest, DamageInsideTheSectionEmptiesItAndTheNextLookupTriesAgain) {
  UseModuleFolder();
  SetLanguage(2);
  ResourceTextFile()
      .Section(u"FRA", 2)
      .Entry(10570, u"%1 charg\u00e9.")
      .Entry(10571, u"x", 5000)
      .WriteTo(folder_ / "KPNResources.bin");
  EXPECT_EQ(Text(10570, u"P"), u"P loaded.") << "the entries read before the damage are not kept";
  // No ResetLanguageTexts stands between the two lookups: a failed read must not be remembered as
  // an empty section, or the sound file would go unseen until a reset.
  ResourceTextFile().Section(u"FRA", 1).Entry(10570, u"%1 charg\u00e9.").WriteTo(folder_ / "KPNResources.bin");
  EXPECT_EQ(Text(10570, u"P"), u"P charg\u00e9.");
}

TEST_F(TextTest, WithoutAModuleFolderOrABlockTheBuiltInTextsAnswer) {
  ResourceTextFile().Section(u"FRA", 1).Entry(10570, u"%1 charg\u00e9.").WriteTo(folder_ / "KPNResources.bin");
  SetLanguage(2);
  EXPECT_EQ(Text(10570, u"P"), u"P loaded.");
  // The folder now makes the file reachable for language 2, so the built-in answer after this can
  // only come from the missing block.
  UseModuleFolder();
  gGlobals = nullptr;
  EXPECT_EQ(Text(10570, u"P"), u"P loaded.") << "without a block the language is 5";
}

TEST_F(TextTest, ProductTitle) {
  EXPECT_EQ(std::u16string(GetProductTitle(false)), u"Korvenet Pelorin");
  EXPECT_EQ(std::u16string(GetProductTitle(true)), u"Korvenet Pelorin");
  // Filling this slot changes only the title asked for with true; the false form ignores it and
  // follows IsGeodrin. With the block gone neither can be read, and the first title returns.
  GVSlot(block(), SLOT_ListOfSurfacesGeodrin) = reinterpret_cast<void *>(&RecordedHostText::Display);
  EXPECT_EQ(std::u16string(GetProductTitle(false)), u"Korvenet Pelorin");
  EXPECT_EQ(std::u16string(GetProductTitle(true)), u"Geodrin");
  GVSlot(block(), SLOT_ListOfSurfacesGeodrin) = nullptr;
  block()->IsGeodrin = 1;
  EXPECT_EQ(std::u16string(GetProductTitle(false)), u"Geodrin");
  gGlobals = nullptr;
  EXPECT_EQ(std::u16string(GetProductTitle(true)), u"Korvenet Pelorin");
}

TEST_F(TextTest, MessagesGoToTheHostTextChannelUnlessABoxMayBeShown) {
  EnableMessageBoxes();
  PlatformClearMessageBoxes();
  // Without UIModule no box is shown: the text goes to the channel and this call returns 1.
  // DisplayMsgBoxText returns its last argument instead, the 7 below, so its callers choose their
  // own default answer.
  EXPECT_EQ(DisplayCoreStringMsgBox(nullptr, 10568, 0, 16, u"Pelorin", nullptr), 1) << "no user-interface module";
  ASSERT_EQ(RecordedHostText::Lines().size(), 1u);
  EXPECT_EQ(RecordedHostText::Lines()[0], u"Loading Pelorin.  Please wait...");
  EXPECT_EQ(DisplayMsgBoxText(nullptr, u"ready text", nullptr, 0, 7), 7);
  EXPECT_TRUE(PlatformMessageBoxes().empty());

  HWND hostWindow = reinterpret_cast<HWND>(0x1234);
  block()->HostMainWindow = hostWindow;
  block()->UIModule = reinterpret_cast<void *>(0x1);
  // The queued answer serves one box. The next one finds the queue empty and answers IDOK.
  PlatformQueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(DisplayCoreStringMsgBox(nullptr, 10570, 0, MB_YESNO, u"Pelorin", nullptr), IDNO);
  // The second number is the caption's text id; 0, as in the call before, takes the product title
  // instead.
  EXPECT_EQ(DisplayCoreStringMsgBox(nullptr, 10570, 10571, 16, u"X", nullptr), IDOK);
  block()->IsGeodrin = 1;
  // An owner passed in wins over HostMainWindow, which stood in for the null owner of the calls
  // before.
  EXPECT_EQ(DisplayMsgBoxText(reinterpret_cast<HWND>(0x99), u"civil", u"", 0, 5), IDOK);
  ASSERT_EQ(PlatformMessageBoxes().size(), 3u);
  EXPECT_EQ(PlatformMessageBoxes()[0].text, u"Pelorin loaded.");
  EXPECT_EQ(PlatformMessageBoxes()[0].caption, u"Korvenet Pelorin");
  EXPECT_EQ(PlatformMessageBoxes()[0].owner, hostWindow);
  EXPECT_EQ(PlatformMessageBoxes()[1].caption, u"Body and Chassis Envelopes");
  EXPECT_EQ(PlatformMessageBoxes()[2].caption, u"Geodrin");
  EXPECT_EQ(PlatformMessageBoxes()[2].owner, reinterpret_cast<HWND>(0x99));

  // Each of these sends the text to the host text channel instead.
  int32_t GlobalVariables::*blockers[] = {&GlobalVariables::HostStartedWithPL, &GlobalVariables::IsConsoleHost};
  // Pointers to members let one loop raise each flag alone. The flag goes back to 0 at the end of
  // each pass, or the second flag's check would prove nothing, the first already blocking the box.
  for (auto blocker : blockers) {
    block()->*blocker = 1;
    RecordedHostText::Lines().clear();
    EXPECT_EQ(DisplayMsgBoxText(nullptr, u"line", nullptr, 0, 3), 3);
    EXPECT_EQ(RecordedHostText::Lines(), std::vector<std::u16string>{u"line"});
    block()->*blocker = 0;
  }
  EXPECT_EQ(PlatformMessageBoxes().size(), 3u);
  // The engine's boxes outlive the host module: its unload flag is no reason to hide them.
  block()->HOSTVRXGone = 1;
  RecordedHostText::Lines().clear();
  EXPECT_EQ(DisplayMsgBoxText(nullptr, u"after the host module", nullptr, 0, 3), IDOK);
  EXPECT_TRUE(RecordedHostText::Lines().empty());
  ASSERT_EQ(PlatformMessageBoxes().size(), 4u);
  EXPECT_EQ(PlatformMessageBoxes()[3].text, u"after the host module");
  block()->HOSTVRXGone = 0;
  PlatformClearMessageBoxes();
}

TEST_F(TextTest, CoreStringToRecordAndTextChannel) {
  sChar *text = nullptr;
  // The file and line of the caller go with the request. The new record belongs to the caller, who
  // gives it back with DropsChar.
  EXPECT_EQ(CoreStringTosChar(__FILE__, __LINE__, &text, 10457, u"Plan", nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(std::u16string(sCharPtr(text)), u"Copy of Plan");
  DropsChar(&text);
  DisplayCoreString(10570, u"Pelorin", nullptr);
  ASSERT_EQ(RecordedHostText::Lines().size(), 1u);
  EXPECT_EQ(RecordedHostText::Lines()[0], u"Pelorin loaded.");
}

}  // namespace
