/*
** Number formatting and database values.
**
** Owns the ring of 16 format buffers (FormatStringBuffers) and its lock, which guards only the hand-out
** (advancing the 16-bit index and emptying the buffer), not the texts written afterwards. Every number
** text goes through the Windows layer's formatter, so "." is the decimal point in any process locale.
*/
#include "general/GEN_NUMBERS.h"

#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_UNITS.h"
#include "platform/win/WinString.h"
#include "platform/win/WinTime.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <mutex>

namespace {

char16_t FormatStringBuffers[kFormatStringCount][kFormatStringChars];
uint16_t gFormatStringIndex = 0;
std::mutex PNCriticalSectionFormatStringBuffers;

// The empty text handed out for a null point when no buffer was given.
char16_t gEmptyFormatText[1];

// Enough precision to write every digit of any double's exact fixed-point form (at most 1,074
// fractional digits), so a larger one changes nothing but the count of trailing zeros.
constexpr int32_t kMaxFormatDecimals = 1100;

// A double cut toward zero to 32 bits. Out-of-range values are held at the 32-bit limits and NaN
// gives 0: a plain conversion of such a value has no defined result.
int32_t CutToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

// Decimals of a scale: L = log10(scale / base); its whole part (cut), plus 1 when L has a fraction.
// A scale that gives no finite L (0, negative, NaN) has 0 decimals.
int32_t DecimalsOfScale(double scale, double base) {
  double l = std::log10(scale / base);
  if (!std::isfinite(l)) return 0;
  double whole = std::trunc(l);
  return int32_t(whole) + (l != whole ? 1 : 0);
}

// Where a formatting routine writes: the given buffer, or the next ring buffer.
struct Target {
  char16_t *text;
  size_t chars;
};
Target TargetOf(char16_t *buffer, size_t bufferChars) {
  if (buffer) return {bufferChars ? buffer : nullptr, bufferChars};
  return {NextFreeFormatString(), kFormatStringChars};
}

char16_t *WidenBytes(const char *text, char16_t *buffer, size_t bufferChars) {
  Target t = TargetOf(buffer, bufferChars);
  if (!t.text) return nullptr;
  size_t i = 0;
  for (; text && text[i] && i + 1 < t.chars; ++i) t.text[i] = char16_t(static_cast<unsigned char>(text[i]));
  t.text[i] = 0;
  return t.text;
}

}  // namespace

// ---- Database values and angles ---------------------------------------------------------------------

int32_t DBValue(double value, double scale) { return scale == 0 ? 0 : CutToInt32(value / scale); }

int32_t DoubleToDBLong(double value, double factor) {
  double v = value * factor;
  return CutToInt32(v > 0 ? v + 0.5 : v - 0.5);
}

int32_t StringToDBLong(const char16_t *text, double factor) {
  char narrow[112];
  size_t n = 0;
  for (; text && text[n] && n < sizeof narrow - 1; ++n) narrow[n] = static_cast<char>(text[n] & 0xFF);
  narrow[n] = 0;
  // atof's reading, with "." as the decimal point whatever the process locale.
  const char *p = narrow;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  double value = 0;
  if (*p != '+' && *p != '-') {
    auto res = std::from_chars(p, narrow + n, value, std::chars_format::general);
    if (res.ec != std::errc()) value = 0;
  }
  return DoubleToDBLong(negative ? -value : value, factor);
}

double StdValue(int32_t value, double scale) { return value * scale; }

double DBLongToDouble(int32_t value, double scale) {
  return RoundDouble(value / scale, DecimalsOfScale(scale, 1000));
}

double DBAngToDouble(int32_t value, double scale) { return RoundDouble(value / scale, DecimalsOfScale(scale, 100)); }

int32_t DBAngle(double radians) { return CutToInt32(radians * 180.0 / M_PI * 1000.0); }

int32_t DBAngleDeg(double degrees) { return CutToInt32(degrees * 1000.0); }

double StdAngle(int32_t dbAngle) { return dbAngle * 0.001 * M_PI / 180.0; }

double StdAngleDeg(int32_t dbAngle) { return dbAngle * 0.001; }

double RoundDouble(double value, int32_t decimals) {
  double p = std::pow(10.0, double(decimals));
  if (p == 0) return 0;  // rounding to beyond 10^323 leaves nothing of a finite value
  double v = value * p;
  if (!std::isfinite(v)) return value;  // NaN, infinity, or finer than a double resolves
  return v >= 0 ? std::floor(v + 0.5) / p : std::ceil(v - 0.5) / p;
}

void DBLongPrecision(int32_t value, double scale, int32_t *integerDigits, int32_t *decimals) {
  if (integerDigits) {
    double l = value == 0 ? 0 : std::ceil(std::fabs(std::log10(std::fabs(double(value)) / scale)));
    *integerDigits = std::isfinite(l) ? int32_t(l) : 0;
  }
  if (decimals) {
    double l = std::ceil(std::fabs(std::log10(scale / 1000.0)));
    *decimals = std::isfinite(l) ? int32_t(l) : 0;
  }
}

double MillimetresToDrawingUnits(double millimetres, const DrawingSettings *settings) {
  constexpr double kMetre = 1000000.0;  // internal units per metre
  if (!settings) settings = CurrentDrawingSettingsPtr();
  if (!settings) return millimetres * 1000.0 / kMetre;
  double perMasterUnit = settings->DrawingUnitsPerMasterUnit != 0.0 ? settings->DrawingUnitsPerMasterUnit : 1.0;
  double factor = settings->DrawingUnits ? settings->DrawingUnits->Factor : 0.0;
  if (factor == 0.0) factor = kMetre;
  return millimetres * 1000.0 * perMasterUnit / factor;
}

// ---- Texts ------------------------------------------------------------------------------------------

char16_t *NextFreeFormatString() {
  std::lock_guard<std::mutex> lock(PNCriticalSectionFormatStringBuffers);
  gFormatStringIndex = uint16_t((gFormatStringIndex + 1) % kFormatStringCount);
  char16_t *buffer = FormatStringBuffers[gFormatStringIndex];
  buffer[0] = 0;
  return buffer;
}

char16_t *RemoveZeros(char16_t *text) {
  if (!text) return text;
  size_t len = WStrLen(text);
  bool hasPoint = false;
  for (size_t i = 0; i < len && !hasPoint; ++i) hasPoint = text[i] == u'.';
  if (!hasPoint) return text;
  while (len && text[len - 1] == u'0') text[--len] = 0;
  if (len && text[len - 1] == u'.') text[--len] = 0;
  return text;
}

char16_t *FormatDouble(double value, uint32_t width, int32_t decimals, int32_t removeZeros, char16_t *buffer,
                       size_t bufferChars) {
  Target t = TargetOf(buffer, bufferChars);
  if (!t.text) return nullptr;
  // The text is written straight into the result, so nothing is cut but what the result cannot hold;
  // a width beyond that only adds blanks that would be cut anyway.
  size_t widthChars = width < t.chars ? width : t.chars;
  int w = widthChars < size_t(INT_MAX) ? int(widthChars) : INT_MAX;
  int precision = decimals < 0 ? -1 : (decimals > kMaxFormatDecimals ? kMaxFormatDecimals : decimals);
  WFormat(t.text, t.chars, u"%*.*f", w, precision, value);
  if (removeZeros) RemoveZeros(t.text);
  return t.text;
}

char16_t *FormatDoubleUnits(double value, const char16_t *units, uint32_t width, int32_t decimals,
                            int32_t removeZeros, char16_t *buffer, size_t bufferChars) {
  Target t = TargetOf(buffer, bufferChars);
  if (!t.text) return nullptr;
  FormatDouble(value, width, decimals, removeZeros, t.text, t.chars);
  if (units) WStrCat(t.text, t.chars, units);
  return t.text;
}

char16_t *FormatLong(int32_t value, char16_t *buffer, size_t bufferChars) {
  Target t = TargetOf(buffer, bufferChars);
  if (!t.text) return nullptr;
  WFormat(t.text, t.chars, u"%li", value);
  return t.text;
}

char16_t *FormatXY(double x, double y, uint32_t width, int32_t decimals, int32_t removeZeros, char16_t *buffer,
                   size_t bufferChars) {
  Target t = TargetOf(buffer, bufferChars);
  if (!t.text) return nullptr;
  const char16_t *yText = FormatDouble(y, width, decimals, removeZeros, nullptr, 0);
  FormatDouble(x, width, decimals, removeZeros, t.text, t.chars);
  WStrCat(t.text, t.chars, u",");
  WStrCat(t.text, t.chars, yText);
  return t.text;
}

char16_t *FormatXYZ(double x, double y, double z, uint32_t width, int32_t decimals, int32_t removeZeros,
                    char16_t *buffer, size_t bufferChars) {
  Target t = TargetOf(buffer, bufferChars);
  if (!t.text) return nullptr;
  const char16_t *yText = FormatDouble(y, width, decimals, removeZeros, nullptr, 0);
  const char16_t *zText = FormatDouble(z, width, decimals, removeZeros, nullptr, 0);
  FormatDouble(x, width, decimals, removeZeros, t.text, t.chars);
  WStrCat(t.text, t.chars, u",");
  WStrCat(t.text, t.chars, yText);
  WStrCat(t.text, t.chars, u",");
  WStrCat(t.text, t.chars, zText);
  return t.text;
}

char16_t *FormatSPointXY(const sPoint *point, uint32_t width, int32_t decimals, int32_t removeZeros,
                         char16_t *buffer, size_t bufferChars) {
  if (point) return FormatXY(point->x, point->y, width, decimals, removeZeros, buffer, bufferChars);
  if (!buffer) {
    gEmptyFormatText[0] = 0;
    return gEmptyFormatText;
  }
  if (!bufferChars) return nullptr;
  buffer[0] = 0;
  return buffer;
}

char16_t *FormatSPointXYZ(const sPoint *point, uint32_t width, int32_t decimals, int32_t removeZeros,
                          char16_t *buffer, size_t bufferChars) {
  if (point) return FormatXYZ(point->x, point->y, point->z, width, decimals, removeZeros, buffer, bufferChars);
  return FormatSPointXY(nullptr, width, decimals, removeZeros, buffer, bufferChars);
}

char16_t *DBLongToString(int32_t value, double scale, char16_t *buffer, size_t bufferChars) {
  if (!buffer || !bufferChars) return nullptr;
  double l1 = value == 0 ? 0 : std::log10(std::fabs(double(value)) / scale);
  if (!std::isfinite(l1)) l1 = 0;
  double whole = std::trunc(std::fabs(l1));
  double w = whole + (std::fabs(l1) != whole ? 1 : 0);
  if (w > double(bufferChars)) w = double(bufferChars);
  int32_t d = DecimalsOfScale(scale, 1000);
  // A scale below the base has negative decimals: the value is rounded to tens, hundreds, ... and
  // written without decimals (a negative precision would make no valid format).
  WFormat(buffer, bufferChars, u"%*.*f", int(w), d < 0 ? 0 : int(d), RoundDouble(value / scale, d));
  return buffer;
}

char16_t *FormatSourceCodeFileNameChar(const char *text, char16_t *buffer, size_t bufferChars) {
  return WidenBytes(text, buffer, bufferChars);
}

char16_t *FormatSourceCodeFunctionNameChar(const char *text, char16_t *buffer, size_t bufferChars) {
  return WidenBytes(text, buffer, bufferChars);
}

// ---- Elapsed time -----------------------------------------------------------------------------------

int64_t ThousandthSec(int64_t start) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  int64_t diff = int64_t(uint64_t(now.QuadPart) - uint64_t(start));
  int64_t f = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
  // diff * 10,000 / f, split so that the product cannot overflow for long intervals.
  return (diff / f) * 10000 + (diff % f) * 10000 / f;
}

char16_t *FormatedThousandthSecText(int64_t start) {
  int64_t ticks = ThousandthSec(start);
  int32_t cut = ticks > INT32_MAX ? INT32_MAX : ticks < INT32_MIN ? INT32_MIN : int32_t(ticks);
  return FormatDouble(cut / 10000.0, 0, 4, 0, nullptr, 0);
}
