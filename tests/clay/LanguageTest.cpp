// Language ids: culture codes, tags and descriptions, with the auto-detected language.
#include "clay/CLAY_LANGUAGE.h"
#include "clay/CLAY_TEXT.h"
#include "platform/win/WinString.h"
#include "tests/clay/BlockFixture.h"
#include "tests/clay/FoldersFixture.h"

#include <string>

namespace {

class LanguageTest : public BlockTest {
 protected:
  // The module folder is where language resource modules are looked up. Pointing it at an empty
  // test folder, and resetting the language texts, keeps modules and texts from elsewhere out of
  // the results.
  void SetUp() override {
    BlockTest::SetUp();
    ResetLanguageTexts();
    WStrCpy(block()->ModuleFolder, 512, Utf8ToUtf16(folder_.path() + "/").c_str());
  }
  // The size is in bytes: 400 covers the 200 two-byte characters of the buffer. The "stale" text
  // shows that an unknown id clears the buffer.
  std::u16string Description(int32_t id, int32_t bytes = 400) {
    char16_t buffer[200] = u"stale";
    EXPECT_EQ(GetLanguageDescription(id, buffer, bytes), 1);
    return buffer;
  }
  TestFolder folder_;
};

// The calls succeed even for unknown ids and then clear the buffer, hence the "x" put there first.
// Id 16 has a tag but no culture code.
TEST_F(LanguageTest, CodesAndTags) {
  struct Case {
    int32_t id;
    const char16_t *code, *tag;
  } cases[] = {
      {0, u"", u""},       {1, u"en-GB", u"ENG"}, {2, u"fr-FR", u"FRA"}, {5, u"en-US", u"ENU"},
      {15, u"ru-RU", u"RUS"}, {16, u"", u"ARA"}, {50, u"", u""},        {17, u"", u""}, {-2, u"", u""},
  };
  for (const Case &c : cases) {
    char16_t code[8] = u"x", help[8] = u"x", toolbars[8] = u"x";
    EXPECT_EQ(GetLanguageCode(c.id, code, 8), 1);
    EXPECT_EQ(GetLanguageCodeForHelp(c.id, help, 8), 1);
    EXPECT_EQ(GetLanguageCodeForToolbars(c.id, toolbars, 8), 1);
    EXPECT_EQ(std::u16string(code), c.code) << c.id;
    EXPECT_EQ(std::u16string(help), c.tag) << c.id;
    EXPECT_EQ(std::u16string(toolbars), c.tag) << c.id;
  }
}

TEST_F(LanguageTest, Descriptions) {
  EXPECT_EQ(Description(2), u"French");
  EXPECT_EQ(Description(10), u"Portuguese - Brazil");
  EXPECT_EQ(Description(50), u"Test Language");
  EXPECT_EQ(Description(17), u"") << "an id not in the table";
  // 10 bytes are five characters, so four letters and the terminator fit.
  EXPECT_EQ(Description(5, 10), u"Engl") << "the size is in bytes";
}

TEST_F(LanguageTest, AutoDetectNamesTheHostLanguageWhenItsResourceModuleExists) {
  // No module exists yet, so the host language is passed over for American English.
  block()->HostLanguageID = 2;
  EXPECT_EQ(Description(0), u"(Auto Detect) Currently English (American)");
  WriteFileBytes(folder_ / "FR-fr/kpnresources.DLL", {0});
  EXPECT_EQ(Description(0), u"(Auto Detect) Currently French") << "names are matched without regard to case";
  block()->HostLanguageID = 16;
  EXPECT_EQ(Description(0), u"(Auto Detect) Currently English (American)") << "Arabic has no culture folder";
}

}  // namespace
