// Locale queries: answers from the territory of the process's locale settings, failures where a
// Windows query fails, and the answers tests set.
#include "platform/win/WinLocale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks GetLocaleInfoW against the locale variables of the process environment. The fixture saves
// and unsets four of them before a test and puts them back afterwards, and it drops set answers at
// both ends, so neither the machine's settings nor an earlier test shows through. Query turns a
// return of zero into "<failed>", so the tests can compare plain text.
class LocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *v : {"LC_ALL", "LC_MEASUREMENT", "LC_CTYPE", "LANG"}) {
      const char *old = std::getenv(v);
      // An unset variable is kept as nullopt, apart from one set to empty text, so that TearDown
      // can unset it again.
      saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
      unsetenv(v);
    }
    PlatformResetLocaleInfo();
  }
  void TearDown() override {
    for (const auto &[name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    PlatformResetLocaleInfo();
  }
  static std::u16string Query(LCTYPE type) {
    char16_t buffer[8] = u"?";
    return GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 8) > 0 ? buffer : u"<failed>";
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(LocaleTest, AnswersFollowTheTerritoryOfTheLocaleSettings) {
  const struct {
    const char *variable, *value;
    const char16_t *country, *measure;
  } cases[] = {
      {"LANG", "en_GB.UTF-8", u"44", u"0"},
      {"LANG", "en_US.UTF-8", u"1", u"1"},
      {"LC_ALL", "de_DE@euro", u"49", u"0"},
      {"LANG", "C.UTF-8", u"<failed>", u"<failed>"},
      {"LANG", "xx_QQ", u"<failed>", u"<failed>"},
  };
  for (const auto &c : cases) {
    setenv(c.variable, c.value, 1);
    EXPECT_EQ(Query(LOCALE_ICOUNTRY), c.country) << c.value;
    EXPECT_EQ(Query(LOCALE_IMEASURE), c.measure) << c.value;
    unsetenv(c.variable);
  }
  setenv("LANG", "en_GB.UTF-8", 1);
  setenv("LC_MEASUREMENT", "en_US.UTF-8", 1);
  EXPECT_EQ(Query(LOCALE_IMEASURE), u"1") << "the measurement category has its own setting";
  EXPECT_EQ(Query(LOCALE_ICOUNTRY), u"44");
}

TEST_F(LocaleTest, BufferSizesAndSetAnswers) {
  PlatformSetLocaleInfo(LOCALE_ICOUNTRY, u"852");
  // The text 852 takes four units with its terminator, so room for three fails and the size query
  // answers 4.
  char16_t small[3];
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, small, 3), 0) << "too small for text and end";
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0), 4);
  EXPECT_EQ(Query(LOCALE_ICOUNTRY), u"852");
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x1001, small, 3), 0) << "a type it does not know";
  PlatformSetLocaleInfo(LOCALE_IMEASURE, nullptr);
  EXPECT_EQ(Query(LOCALE_IMEASURE), u"<failed>");
  // The reset drops both the set 852 and the null that forced a failure; the environment then
  // decides again, and en_US gives 1.
  PlatformResetLocaleInfo();
  setenv("LANG", "en_US.UTF-8", 1);
  EXPECT_EQ(Query(LOCALE_ICOUNTRY), u"1");
}

}  // namespace
