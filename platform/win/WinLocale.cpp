/*
** Locale queries (see WinLocale.h). The territory table holds the territories whose answers the
** engine tells apart (left-hand traffic, the U.S. measurement system) and a few common others.
*/
#include "platform/win/WinLocale.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

namespace {

// Answers the country code and measurement system queries from a fixed table, keyed by the
// territory found in the locale variables. An answer set by a test takes precedence over the
// environment until it is reset. The set answers are shared by the process and guarded by one
// mutex, while the table is constant and the environment is read afresh for each query that has no
// set answer.
struct Territory {
  const char *code;
  const char16_t *country;
};

const Territory kTerritories[] = {
    {"US", u"1"},   {"CA", u"1"},   {"GB", u"44"},  {"AU", u"61"},  {"HK", u"852"}, {"IN", u"91"},
    {"ID", u"62"},  {"IE", u"353"}, {"JP", u"81"},  {"KE", u"254"}, {"MO", u"853"}, {"MY", u"60"},
    {"MV", u"960"}, {"NZ", u"64"},  {"PK", u"92"},  {"SG", u"65"},  {"ZA", u"27"},  {"TH", u"66"},
    {"ZW", u"263"}, {"DE", u"49"},  {"FR", u"33"},  {"NL", u"31"},  {"BE", u"32"},  {"ES", u"34"},
    {"IT", u"39"},  {"AT", u"43"},  {"CH", u"41"},  {"SE", u"46"},  {"NO", u"47"},  {"DK", u"45"},
    {"FI", u"358"}, {"PL", u"48"},  {"PT", u"351"}, {"BR", u"55"},  {"MX", u"52"},  {"CN", u"86"},
    {"KR", u"82"},  {"TW", u"886"}, {"LR", u"231"}, {"MM", u"95"},
};

std::mutex gLock;
// Set answers per query type; an empty optional inside means "fails".
std::optional<std::optional<std::u16string>> gCountry, gMeasure;

// The territory of a locale name such as "en_GB.UTF-8@euro"; empty when it has none.
std::string TerritoryOf(const char *name) {
  if (!name) return {};
  const char *us = std::strchr(name, '_');
  if (!us) return {};
  std::string t;
  for (const char *p = us + 1; *p && *p != '.' && *p != '@'; ++p) t += *p;
  return t;
}

std::string EnvironmentTerritory(bool measurement) {
  for (const char *var : {"LC_ALL", measurement ? "LC_MEASUREMENT" : "LC_CTYPE", "LANG"}) {
    const char *v = std::getenv(var);
    // The first variable that is not empty decides, even if it names no territory: LC_ALL=C with
    // LANG=en_US.UTF-8 gives an empty territory, so the query fails instead of falling through to
    // LANG.
    if (v && *v) return TerritoryOf(v);
  }
  return {};
}

std::optional<std::u16string> EnvironmentAnswer(LCTYPE type) {
  const std::string t = EnvironmentTerritory(type == LOCALE_IMEASURE);
  for (const Territory &row : kTerritories) {
    if (t != row.code) continue;
    if (type == LOCALE_ICOUNTRY) return std::u16string(row.country);
    return std::u16string(t == "US" || t == "LR" || t == "MM" ? u"1" : u"0");
  }
  return std::nullopt;
}

}  // namespace

int32_t GetLocaleInfoW(LCID, LCTYPE type, LPWSTR buffer, int32_t bufferChars) {
  if (type != LOCALE_ICOUNTRY && type != LOCALE_IMEASURE) return 0;
  std::optional<std::u16string> answer;
  {
    std::lock_guard<std::mutex> hold(gLock);
    auto &set = type == LOCALE_ICOUNTRY ? gCountry : gMeasure;
    // The outer optional tells whether an answer was set, the inner one whether that answer is a
    // text or a failure.
    answer = set ? *set : EnvironmentAnswer(type);
  }
  if (!answer) return 0;
  const int32_t needed = int32_t(answer->size()) + 1;
  if (bufferChars == 0) return needed;
  // The text is never cut: "44" needs 3 characters, so a buffer of 2 gets nothing written and the
  // result is 0.
  if (!buffer || bufferChars < needed) return 0;
  std::memcpy(buffer, answer->c_str(), size_t(needed) * sizeof(char16_t));
  return needed;
}

void PlatformSetLocaleInfo(LCTYPE type, const char16_t *value) {
  if (type != LOCALE_ICOUNTRY && type != LOCALE_IMEASURE) return;
  std::lock_guard<std::mutex> hold(gLock);
  auto &set = type == LOCALE_ICOUNTRY ? gCountry : gMeasure;
  // Both branches have the inner optional's type, so a null value stores a set answer that fails.
  // Assigning std::nullopt would clear the outer optional and bring the environment's answer back.
  set = value ? std::optional<std::u16string>(value) : std::optional<std::u16string>();
}

void PlatformResetLocaleInfo() {
  std::lock_guard<std::mutex> hold(gLock);
  gCountry.reset();
  gMeasure.reset();
}
