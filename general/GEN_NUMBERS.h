/*
** Number formatting and database values.
**
** A database value is a signed 32-bit integer standing for value / scale of its display unit (scale =
** database units per display unit, e.g. 1,000,000 for micrometres shown in metres); a database angle is
** a count of thousandths of a degree. Rounding is half away from zero (RoundDouble).
**
** Texts are written and read with "." as the decimal point whatever the process locale. Formatting
** routines given a null buffer write into the next of 16 shared ring buffers of 1,024 characters
** (overwritten 16 hand-outs later: copy a text that must live longer). FormatXY takes one more ring
** buffer for y, FormatXYZ two more.
*/
#pragma once
#include "general/GEN_POINTS.h"

struct DrawingSettings;

#include <cstddef>
#include <cstdint>

constexpr size_t kFormatStringCount = 16;
constexpr size_t kFormatStringChars = 1024;

// ---- Database values and angles ---------------------------------------------------------------------
// Results that do not fit 32 bits are held at the nearest 32-bit limit; NaN gives 0.

// value / scale cut toward zero; 0 when the scale is 0.
int32_t DBValue(double value, double scale);
// value * factor rounded half away from zero.
int32_t DoubleToDBLong(double value, double factor);
// The number at the start of text (its first 111 characters, "." decimal point), as DoubleToDBLong.
int32_t StringToDBLong(const char16_t *text, double factor);
// value * scale.
double StdValue(int32_t value, double scale);
// value / scale rounded to the decimals of the scale (base 1000: scale 1,000,000 gives 3).
double DBLongToDouble(int32_t value, double scale);
// value / scale rounded to the decimals of the scale with base 100.
double DBAngToDouble(int32_t value, double scale);
// Radians -> thousandths of a degree, cut toward zero.
int32_t DBAngle(double radians);
// Degrees -> thousandths of a degree, cut toward zero.
int32_t DBAngleDeg(double degrees);
// Thousandths of a degree -> radians.
double StdAngle(int32_t dbAngle);
// Thousandths of a degree -> degrees.
double StdAngleDeg(int32_t dbAngle);
// value rounded half away from zero at decimals places (negative: tens, hundreds, ...).
double RoundDouble(double value, int32_t decimals);
// Integer digits ceil(|log10(|value| / scale)|) (0 for value 0) and decimals ceil(|log10(scale / 1000)|);
// either out pointer may be null.
void DBLongPrecision(int32_t value, double scale, int32_t *integerDigits, int32_t *decimals);
// A length in millimetres in drawing units of the settings (null: the current drawing's, asked of the
// host): length x 1000 x DrawingUnitsPerMasterUnit / the internal-units factor of DrawingUnits, where a
// zero DrawingUnitsPerMasterUnit counts as 1 and a missing or zero factor as 1,000,000 (metres). Without
// any settings the length is taken in metres.
double MillimetresToDrawingUnits(double millimetres, const DrawingSettings *settings);

// ---- Texts ------------------------------------------------------------------------------------------
// buffer null: the next ring buffer (bufferChars ignored). Otherwise a caller buffer of bufferChars.
// The result is the buffer used (null when a given buffer has no room at all); texts are cut to fit.

// The value in fixed point like printf's "%<width>.<decimals>f": width 0 leaves the width out, negative
// decimals the precision (6). With removeZeros, RemoveZeros is applied ("2.500" -> "2.5", "3.000" -> "3").
char16_t *FormatDouble(double value, uint32_t width, int32_t decimals, int32_t removeZeros, char16_t *buffer,
                       size_t bufferChars);
// FormatDouble followed by the units text.
char16_t *FormatDoubleUnits(double value, const char16_t *units, uint32_t width, int32_t decimals,
                            int32_t removeZeros, char16_t *buffer, size_t bufferChars);
// The value in "%li" (32 bits).
char16_t *FormatLong(int32_t value, char16_t *buffer, size_t bufferChars);
// "x,y" by FormatDouble.
char16_t *FormatXY(double x, double y, uint32_t width, int32_t decimals, int32_t removeZeros, char16_t *buffer,
                   size_t bufferChars);
// "x,y,z" by FormatDouble.
char16_t *FormatXYZ(double x, double y, double z, uint32_t width, int32_t decimals, int32_t removeZeros,
                    char16_t *buffer, size_t bufferChars);
// FormatXY / FormatXYZ of a point; a null point empties the buffer (a static empty text without one).
char16_t *FormatSPointXY(const sPoint *point, uint32_t width, int32_t decimals, int32_t removeZeros,
                         char16_t *buffer, size_t bufferChars);
char16_t *FormatSPointXYZ(const sPoint *point, uint32_t width, int32_t decimals, int32_t removeZeros,
                          char16_t *buffer, size_t bufferChars);
// value / scale with the decimals of the scale (base 1000): (12345678, 1000000) gives "12.346". The
// buffer is required: null for a null buffer.
char16_t *DBLongToString(int32_t value, double scale, char16_t *buffer, size_t bufferChars);
// When the text holds ".", removes its trailing "0"s and then a trailing ".". Returns the text.
char16_t *RemoveZeros(char16_t *text);
// The next ring buffer (wrapping from the 16th to the 1st), emptied.
char16_t *NextFreeFormatString();
// A narrow source-file or function name widened byte by byte (for messages).
char16_t *FormatSourceCodeFileNameChar(const char *text, char16_t *buffer, size_t bufferChars);
char16_t *FormatSourceCodeFunctionNameChar(const char *text, char16_t *buffer, size_t bufferChars);

// ---- Elapsed time -----------------------------------------------------------------------------------

// Ten-thousandths of a second since start, a performance-counter reading.
int64_t ThousandthSec(int64_t start);
// That time in seconds with 4 decimals ("1.2345"), in the next ring buffer.
char16_t *FormatedThousandthSecText(int64_t start);
