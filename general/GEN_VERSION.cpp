/*
** Version texts, build dates, version comparison and the debug trace (silent unless a sink is set).
*/
#include "general/GEN_VERSION.h"

#include "inc/GlobalVariables.h"
#include "platform/win/WinString.h"

#include <string>

namespace {

// Version calls keep no state: they split or format text through the helpers here and return an
// integer or fill the caller's buffer. The trace calls share state held in two places: the switch
// and the sink below belong to this module, while the indent depth and suppression count live in
// the block behind gGlobals. debugPrintf goes by the sink alone, so a sink must be set before a
// line can arrive anywhere.
bool gDebugMessaging = false;
DebugTraceSink gTraceSink = nullptr;

// The decimal integer at the start of s (leading blanks skipped), held within 32 bits as the C
// library's reading is, so the build date arithmetic below cannot overflow.
int64_t ParseDecimal(const std::u16string &s) {
  size_t i = 0;
  while (i < s.size() && WCharIsSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  int64_t v = 0;
  for (; i < s.size() && WCharIsDigit(s[i]); ++i) {
    v = v * 10 + (s[i] - u'0');
    // Held one past the maximum so that negation can still reach INT32_MIN. Further digits land
    // here again, so v never nears the 64-bit limit.
    if (v > INT32_MAX) v = int64_t(INT32_MAX) + 1;
  }
  v = negative ? -v : v;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v;
}

// Major and minor stay text until compared, so "7.02" and "7.2" come out equal.
struct VersionParts {
  std::u16string major, minor, suffix;
};

VersionParts SplitVersion(const char16_t *text) {
  VersionParts v;
  std::u16string t = text ? text : u"";
  if (t.size() > 255) t.resize(255);
  size_t dot = t.find(u'.');
  v.major = t.substr(0, dot);
  if (v.major.size() > 11) v.major.resize(11);
  // Without a dot the minor stays empty and reads as 0: "7" equals "7.0".
  if (dot == std::u16string::npos) return v;
  std::u16string rest = t.substr(dot + 1);
  std::u16string minor = rest.substr(0, 19);
  std::u16string third;
  size_t dot2 = minor.find(u'.');
  if (dot2 != std::u16string::npos) {
    size_t end = rest.find(u'.', dot2 + 1);
    third = rest.substr(dot2 + 1, end == std::u16string::npos ? std::u16string::npos : end - dot2 - 1);
    minor.resize(dot2);
  }
  // A trailing lower-case letter wins over a third part: "7.2a.5" gives minor "2" and suffix "a",
  // and the "5" is dropped.
  if (!minor.empty() && minor.back() >= u'a' && minor.back() <= u'z') {
    v.suffix = minor.substr(minor.size() - 1);
    minor.pop_back();
  } else {
    v.suffix = third;
  }
  if (v.suffix.size() > 11) v.suffix.resize(11);
  v.minor = minor;
  return v;
}

int Sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

// For example 7, 2, 0 with stamp 1234 gives "7.02.00(001234) Dev"; a debug build numbered 0 shows
// " Debug" alone.
void BuildVersionNumber(int32_t major, int32_t minor, int32_t build, int32_t beta, int32_t debug, int32_t stamp,
                        char16_t *text, size_t textChars) {
  if (!text || textChars == 0) return;
  std::u16string out = WFormatString(u"%i.%02i.%02i", major, minor, build);
  if (beta) out += u"Beta";
  if (stamp) out += WFormatString(u"(%06.6i)", stamp);
  if (debug) out += u" Debug";
  else if (build == 0) out += u" Dev";
  WStrCpy(text, textChars, out.c_str());
}

int32_t GetBuildDate(const char16_t *dateText) {
  static const char16_t *const kMonths[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                              u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  std::u16string t = dateText ? dateText : u"";
  int32_t month = 0;
  for (int i = 0; i < 12; ++i)
    if (t.compare(0, 3, kMonths[i]) == 0) month = i + 1;
  // The columns are fixed: "Dec  4 2017" has its day from index 4, blank-padded, and its year from
  // 7, giving 20171204. The size checks keep substr from throwing on short text.
  int64_t day = t.size() > 4 ? ParseDecimal(t.substr(4)) : 0;
  int64_t year = t.size() > 7 ? ParseDecimal(t.substr(7)) : 0;
  return int32_t((year * 100 + month) * 100 + day);
}

int32_t CompareVersions(const char16_t *text1, const char16_t *text2, int32_t *suffixFlag) {
  if (suffixFlag) *suffixFlag = 0;
  VersionParts a = SplitVersion(text1), b = SplitVersion(text2);
  // The numbers are subtracted in 64 bits, so opposite extremes cannot overflow. "7.10" against
  // "7.9" returns 1 with the flag still 0.
  if (int c = Sign(ParseDecimal(a.major) - ParseDecimal(b.major))) return c;
  if (int c = Sign(ParseDecimal(a.minor) - ParseDecimal(b.minor))) return c;
  int32_t result;
  if (a.suffix.empty() && b.suffix.empty()) result = 0;
  else if (a.suffix.empty()) result = -1;
  else if (b.suffix.empty()) result = 1;
  else result = Sign(WStrICmp(a.suffix.c_str(), b.suffix.c_str()));  // by code point, case folded
  if (result != 0 && suffixFlag) *suffixFlag = 1;
  return result;
}

int32_t GetSVNDeatils(char16_t *text) {
  if (text) text[0] = 0;
  return 1;
}

void EnableDebugMessaging() { gDebugMessaging = true; }
bool DebugMessagingEnabled() { return gDebugMessaging; }

void SetDebugTraceSink(DebugTraceSink sink) { gTraceSink = sink; }

void debugPrintf(const char16_t *format, ...) {
  if (!gTraceSink || !format) return;
  char16_t line[512];
  va_list args;
  va_start(args, format);
  WFormatV(line, sizeof line / sizeof line[0], format, args);
  va_end(args);
  // The line lives on this stack frame, so a sink that keeps it must copy it.
  gTraceSink(line);
}

// Non-zero goes one level deeper, zero one back; surplus steps back stop at 0.
void debugPrintfIndent(int32_t indent) {
  if (!gGlobals) return;
  int32_t &depth = gGlobals->DebugTraceIndent;
  if (indent) ++depth;
  else if (--depth < 0) depth = 0;
}

// Suppression is a count, so nested pairs work: each call needs its own debugPrintfOn.
void debugPrintfOff() {
  if (gGlobals) ++gGlobals->DebugTraceSuppression;
}

void debugPrintfOn() {
  if (gGlobals && gGlobals->DebugTraceSuppression > 0) --gGlobals->DebugTraceSuppression;
}

char16_t *FormatFileVersion(int32_t version, char16_t *buffer, size_t bufferChars) {
  if (!buffer || bufferChars == 0) return buffer;
  // Widened first, because INT32_MIN has no positive 32-bit counterpart.
  int64_t v = version;
  if (v < 0) v = -v;
  const int32_t major = int32_t(v / 10000);
  const int32_t minor = int32_t((v % 10000) / 100);
  const int32_t build = int32_t(v % 100);
  // From 18 on the build is not shown, so 180100 and 180105 give the same text.
  if (major < 18) {
    WFormat(buffer, bufferChars, u"%li.%2.2li [%2li]", major, minor, build);
  } else if (minor == 0) {
    WFormat(buffer, bufferChars, u"Pelorin 20%2.2li", major);
  } else {
    WFormat(buffer, bufferChars, u"Pelorin 20%2.2li.%li", major, minor);
  }
  return buffer;
}
