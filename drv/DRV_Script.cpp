/*
** Path scripts (see DRV_Script.h). The decoder reads the upper-cased, trimmed line with a small
** tokenizer: a number token (sign, digits and full stops) is consumed whole and read locale-free; a
** token with a second full stop ("1.2.3") is no number and a syntax error, a bare sign or "." is a
** missing value. Every line is read to its end: a token that the line does not use (the exponent of
** "1E308", a third value, a clause after both conditions) is an error, never dropped unseen. The
** display text of a value is the token as written. Lengths become database units rounded half away
** from zero. A unit number with a fraction ("1.5", not "1.0"), a unit number above what its 32-bit
** field holds (2,147,483,647) and a position coordinate beyond 1e8 m of the origin (in the drawing's
** units, the farthest the drive's geometry holds to its tolerance) are syntax errors, as a malformed
** number is, never a unit cut to or a value held at the limit; a length beyond its field is an error
** saying so, and a length or unit number below the field is still the error of a value not above 0. A
** turn or stop increase of a full circle is an error: it reduces to nothing. A run that stops on a line
** in error shows the line's error text before the abort.
**
** A run keeps its place, length unit and skip flags in the drawing settings between calls. Whether a
** run extends an existing path is decided once, by its first call: a run whose first line made the path
** (and stopped for its position) must not skip its own positioning lines when it resumes.
*/
#include "drv/DRV_Script.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_StandardObject.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEP.h"
#include "drv/DRV_STEPCHECK.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_TURNRAD.h"
#include "dwg/DWG_MAIN.h"
#include "general/GEN_NUMBERS.h"
#include "general/GEN_POINTS.h"
#include "platform/win/WinString.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr double kInt32Limit = 2147483647.0;
constexpr const char16_t *kUnknown = u"[Unknown]";

// Text id of the syntax error of an unknown command or clause, and of the missing-value error.
constexpr uint32_t kUnknownCommand = 10597;
constexpr uint32_t kMissingValue = 10445;
// Errors of lines whose values read well but cannot mean what they say: texts of the text table like
// every other, so that a user-interface language can word them.
constexpr uint32_t kLengthTooLong = 11988;
constexpr uint32_t kFullTurn = 11989;
constexpr uint32_t kLongerThanASection = 11990;

std::u16string CoreText(uint32_t id, const char16_t *a1 = nullptr, const char16_t *a2 = nullptr,
                        const char16_t *a3 = nullptr) {
  char16_t buffer[2 * kScriptTextChars];
  GetPNCoreString(id, buffer, int32_t(sizeof buffer), a1, a2, a3, nullptr);
  return buffer;
}

// text cut to what a script text field holds, never between the halves of a surrogate pair.
std::u16string CutToField(const std::u16string &text) {
  return text.substr(0, WStrCutLength(text.c_str(), text.size(), kScriptTextChars - 1));
}

void CopyToField(char16_t *field, const std::u16string &text) {
  const std::u16string cut = CutToField(text);
  std::memcpy(field, cut.c_str(), (cut.size() + 1) * sizeof(char16_t));
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool StartsNumber(char16_t c) { return IsDigit(c) || c == u'+' || c == u'-' || c == u'.'; }

// value rounded half away from zero into *field; false, the field untouched, when the field cannot hold
// it (beyond +-kInt32Limit, or no finite number).
bool RoundIntoField(double value, int32_t *field) {
  const double r = std::round(value);
  if (!(std::fabs(r) <= kInt32Limit)) return false;
  *field = int32_t(r);
  return true;
}

struct Number {
  bool present = false;    // the token holds at least one digit
  bool malformed = false;  // the token is not one number (a second full stop)
  double value = 0.0;
  std::u16string text;     // the token as written
};

// The value of a number token: its longest leading decimal number, locale-free.
Number ValueOf(const std::u16string &token) {
  Number n;
  n.text = token;
  std::string ascii;
  size_t i = 0;
  if (i < token.size() && (token[i] == u'+' || token[i] == u'-')) {
    if (token[i] == u'-') ascii += '-';
    ++i;
  }
  bool digits = false, nonZero = false, point = false;
  for (; i < token.size(); ++i) {
    if (IsDigit(token[i])) {
      digits = true;
      nonZero = nonZero || (!point && token[i] != u'0');
      ascii += char(token[i]);
    } else if (token[i] == u'.' && !point) {
      point = true;
      ascii += '.';
    } else {
      n.malformed = true;
      break;
    }
  }
  if (!digits) return n;
  n.present = true;
  const char *begin = ascii.c_str() + (ascii[0] == '-' ? 1 : 0);
  double magnitude = 0.0;
  const auto r = std::from_chars(begin, ascii.c_str() + ascii.size(), magnitude, std::chars_format::fixed);
  if (r.ec == std::errc::result_out_of_range) magnitude = nonZero ? HUGE_VAL : 0.0;
  n.value = ascii[0] == '-' ? -magnitude : magnitude;
  return n;
}

// The line after its command letter, read token by token; every token may be preceded by blanks.
class LineReader {
 public:
  explicit LineReader(std::u16string text) : s_(std::move(text)) {}
  bool AtEnd() {
    Skip();
    return i_ >= s_.size();
  }
  char16_t Peek() { return AtEnd() ? 0 : s_[i_]; }
  // The character after the next one, blanks skipped between them; 0 at the end.
  char16_t PeekSecond() {
    if (AtEnd()) return 0;
    size_t j = i_ + 1;
    while (j < s_.size() && IsBlank(s_[j])) ++j;
    return j < s_.size() ? s_[j] : 0;
  }
  bool Take(char16_t c) {
    if (Peek() != c || c == 0) return false;
    ++i_;
    return true;
  }
  char16_t TakeAny() { return AtEnd() ? 0 : s_[i_++]; }
  Number ReadNumber() {
    if (!StartsNumber(Peek())) return Number{};
    const size_t start = i_;
    if (s_[i_] == u'+' || s_[i_] == u'-') ++i_;
    while (i_ < s_.size() && (IsDigit(s_[i_]) || s_[i_] == u'.')) ++i_;
    return ValueOf(s_.substr(start, i_ - start));
  }
  // An angle follows: a number, or L or R before one.
  bool AngleNext() {
    const char16_t c = Peek();
    return StartsNumber(c) || ((c == u'L' || c == u'R') && StartsNumber(PeekSecond()));
  }
  std::u16string Rest() {
    AtEnd();
    return s_.substr(i_);
  }

 private:
  void Skip() {
    while (i_ < s_.size() && IsBlank(s_[i_])) ++i_;
  }
  std::u16string s_;
  size_t i_ = 0;
};

struct Angle {
  uint32_t error = 0;  // 0, 10444 out of range or 10445 missing
  double radians = 0.0;
  double degrees = 0.0;  // as read, before the reduction to [-pi, pi]
  std::u16string text;  // display text, "0deg" when missing
};

// [L|R] degrees: R negates; the display carries the sign R gives.
Angle ReadAngle(LineReader &r) {
  Angle a;
  bool right = false;
  if (!r.Take(u'L')) right = r.Take(u'R');
  const Number n = r.ReadNumber();
  if (n.malformed) {
    a.error = kUnknownCommand;
    a.text = n.text + u"deg";
    return a;
  }
  if (!n.present) {
    a.error = kMissingValue;
    a.text = u"0deg";
    return a;
  }
  std::u16string shown = n.text;
  if (right) {
    if (shown[0] == u'-') shown.erase(0, 1);
    else if (shown[0] == u'+') shown[0] = u'-';
    else shown.insert(0, 1, u'-');
  }
  a.text = shown + u"deg";
  const double degrees = right ? -n.value : n.value;
  if (!(degrees >= -360.0 && degrees <= 360.0)) {
    a.error = 10444;
    return a;
  }
  a.degrees = degrees;
  a.radians = modAngle(degrees * GEN_PI / 180.0);
  return a;
}

// An increase of a full circle reduces to an increase of nothing, and its drive would end on its first
// step: such a line is refused for what it asks. A bearing of 360 degrees is a bearing like any other.
bool FullTurnIncrease(const Angle &a, bool bearing) { return !a.error && !bearing && std::fabs(a.degrees) >= 360.0; }

// The length unit lines are read in.
struct LengthUnit {
  double factor = 1.0e6;  // database units per unit
  std::u16string abbreviation = u"m";
};

LengthUnit ScriptLengthUnitOf(const DrawingSettings *settings) {
  LengthUnit unit;
  const ScalingUnitDetails *u = settings ? settings->ScriptLengthUnit : nullptr;
  if (!u) u = FindUnitFromAbreviation(UNITTYPE_Length, u"M");
  if (!u || !(u->Factor > 0.0)) return unit;
  char16_t abbreviation[64];
  GetUnitAbbreviation(u, abbreviation, 64);
  unit.factor = u->Factor;
  unit.abbreviation = abbreviation;
  return unit;
}

// The farthest a start position may lie from the origin along either axis, metres. The drive measures
// a target's miss to 4 micrometres (a default model's 0.1 mm over its trial share of 25): a coordinate
// of 1e8 m is rounded by under 1e-8 m, some 500 times finer, where one of 1e12 m is rounded by 1e-4 m
// and a straight drive there wanders off its line, and one of 1e16 m cannot take a step at all. The
// Earth's circumference is 4e7 m, so no site drawn in real coordinates lies beyond.
constexpr double kFarthestPositionMetres = 1e8;
constexpr double kDatabaseUnitsPerMetre = 1e6;

// kFarthestPositionMetres in the drawing units of a path of the settings' drawing.
double FarthestPositionOf(DrawingSettings *settings) {
  return kFarthestPositionMetres * kDatabaseUnitsPerMetre * DrawingDistanceFactor(settings, 0.0);
}

struct Length {
  uint32_t error = 0;  // 0, 10445 missing, 10597 malformed or too large, or the caller's not-positive error
  int32_t databaseUnits = 0;
  std::u16string text;
};

Length ReadLength(LineReader &r, const LengthUnit &unit, uint32_t notPositive) {
  Length l;
  const Number n = r.ReadNumber();
  if (n.malformed) {
    l.error = kUnknownCommand;
    l.text = n.text + unit.abbreviation;
    return l;
  }
  if (!n.present) {
    l.error = kMissingValue;
    l.text = kUnknown;
    return l;
  }
  l.text = n.text + unit.abbreviation;
  // A length beyond what the field holds is a well-formed number asking for too much: said as such,
  // not as an unknown command.
  if (!RoundIntoField(n.value * unit.factor, &l.databaseUnits)) l.error = n.value > 0.0 ? kLengthTooLong : notPositive;
  else if (l.databaseUnits <= 0) l.error = notPositive;
  return l;
}

struct UnitNumber {
  uint32_t error = 0;  // 0, 10445 missing, 10597 malformed or too large, or 10578 not above 0
  int32_t value = 0;
  std::u16string text;
};

UnitNumber ReadUnitNumber(LineReader &r) {
  UnitNumber u;
  const Number n = r.ReadNumber();
  if (n.malformed) {
    u.error = kUnknownCommand;
    u.text = n.text;
    return u;
  }
  if (!n.present) {
    u.error = kMissingValue;
    u.text = kUnknown;
    return u;
  }
  u.text = n.text;
  // A unit is counted, not measured: "1.5" names no unit, and cutting it to unit 1 would act on a unit
  // the line does not name. Judged on the token's digits, so that a fraction too small for the double
  // ("2.000000000000000000001") is not taken for a whole number either.
  const size_t point = n.text.find(u'.');
  if (point != std::u16string::npos && n.text.find_first_not_of(u'0', point + 1) != std::u16string::npos) {
    u.error = kUnknownCommand;
    return u;
  }
  if (!RoundIntoField(n.value, &u.value)) u.error = n.value > 0.0 ? kUnknownCommand : 10578;
  else if (u.value <= 0) u.error = 10578;
  return u;
}

// One line's decoding: its values, description and first error.
struct Decoding {
  ScriptCommandValues &v;
  std::u16string description;
  uint32_t error = 0;
  LengthUnit unit;
  double farthest = 0.0;  // the largest start coordinate, drawing units

  // A syntax error replaces what was read.
  void Syntax(uint32_t id) {
    description = CoreText(id);
    error = id;
  }
  void Prompt(int32_t code, uint32_t textID) {
    v.CommandCode = code;
    v.PromptFlag = 1;
    description = CoreText(textID);
  }
};

// A radius clause (C, I, O): the turn type and the texts of a body, chassis and missing radius.
struct RadiusClause {
  char16_t letter;
  int32_t turnType;
  uint32_t body, chassis, missing;
};
constexpr RadiusClause kRadiusClauses[] = {
    {u'C', 4, 10605, 10605, 10605},
    {u'I', 3, 10606, 10607, 10608},
    {u'O', 2, 10609, 10610, 10611},
};

// An angle stop clause with an optional bearing (W, T): stop type and bearing/increase texts.
struct BearingStopClause {
  char16_t letter;
  int32_t stopType;
  uint32_t bearing, increase;
};
constexpr BearingStopClause kBearingStopClauses[] = {
    {u'W', 2, 10622, 10623},
    {u'T', 3, 10617, 10618},
};

void DecodeRadius(Decoding &d, LineReader &r, const RadiusClause &c) {
  const bool body = c.letter != u'C' && r.Take(u'B');
  const Length l = ReadLength(r, d.unit, 10446);
  const uint32_t text = l.error == kMissingValue ? c.missing : (body ? c.body : c.chassis);
  d.description += CoreText(text, l.text.c_str());
  d.v.TurnType = c.turnType;
  d.v.RadiusOnBody = body ? 1 : 0;
  d.v.Radius = l.databaseUnits;
  d.error = l.error;
}

// The stop angle of a clause into the values; the angle's display, or "[Unknown]" when missing.
std::u16string StopAngle(Decoding &d, LineReader &r, int32_t stopType, bool bearing) {
  const Angle a = ReadAngle(r);
  d.v.StopType = stopType;
  d.v.StopAngle = a.radians;
  d.v.StopBearingFlag = bearing ? 1 : 0;
  d.error = a.error;
  if (stopType != 5 && FullTurnIncrease(a, bearing)) d.error = kFullTurn;
  return a.error == kMissingValue ? kUnknown : a.text;
}

void DecodeUnitStop(Decoding &d, LineReader &r) {
  const UnitNumber u = ReadUnitNumber(r);
  if (u.error) {
    d.description += CoreText(10621, kUnknown);
    d.error = u.error;
    return;
  }
  d.v.StopUnit1 = u.value;
  const bool bearing = r.Take(u'B');
  const std::u16string angle = StopAngle(d, r, 4, bearing);
  d.description += CoreText(bearing ? 10619 : 10620, u.text.c_str(), angle.c_str());
}

void DecodeArticulationStop(Decoding &d, LineReader &r) {
  const UnitNumber first = ReadUnitNumber(r);
  if (first.error) {
    d.description += CoreText(10615, kUnknown);
    d.error = first.error;
    return;
  }
  const bool pair = r.Take(u':');
  UnitNumber second;
  if (pair) {
    second = ReadUnitNumber(r);
    if (second.error) {
      d.description += CoreText(10613, first.text.c_str(), second.text.c_str(), kUnknown);
      d.error = second.error;
      return;
    }
  } else {
    second.value = first.value - 1;
  }
  d.v.StopUnit1 = first.value;
  d.v.StopUnit2 = second.value;
  const std::u16string angle = StopAngle(d, r, 5, false);
  d.description += pair ? CoreText(10613, first.text.c_str(), second.text.c_str(), angle.c_str())
                        : CoreText(10614, first.text.c_str(), angle.c_str());
}

void DecodeDistance(Decoding &d, LineReader &r) {
  const Length l = ReadLength(r, d.unit, 10447);
  d.description += CoreText(10603, l.text.c_str());
  d.v.StopType = 1;
  d.v.Distance = l.databaseUnits;
  d.error = l.error;
}

// One clause of a drive line; returns false when the line ends in error.
bool DecodeClause(Decoding &d, LineReader &r, bool &hasTurn, bool &hasStop) {
  if (StartsNumber(r.Peek())) {
    if (hasStop) {
      d.Syntax(10616);
      return false;
    }
    DecodeDistance(d, r);
    hasStop = true;
    return d.error == 0;
  }
  const char16_t c = r.TakeAny();
  const bool turn = c == u'C' || c == u'I' || c == u'O' || c == u'S';
  const bool stop = c == u'D' || c == u'W' || c == u'T' || c == u'U' || c == u'A';
  if (!turn && !stop) {
    d.Syntax(kUnknownCommand);
    return false;
  }
  if (turn && hasTurn) {
    d.Syntax(10604);
    return false;
  }
  if (stop && hasStop) {
    d.Syntax(10616);
    return false;
  }
  (turn ? hasTurn : hasStop) = true;
  for (const RadiusClause &rc : kRadiusClauses)
    if (rc.letter == c) DecodeRadius(d, r, rc);
  for (const BearingStopClause &bc : kBearingStopClauses) {
    if (bc.letter != c) continue;
    const bool bearing = r.Take(u'B');
    const std::u16string angle = StopAngle(d, r, bc.stopType, bearing);
    d.description += CoreText(bearing ? bc.bearing : bc.increase, angle.c_str());
  }
  if (c == u'S') {
    const Angle a = ReadAngle(r);
    d.v.TurnType = 5;
    d.v.TurnValue = a.radians;
    d.error = a.error;
    d.description += a.error == kMissingValue ? CoreText(10612, kUnknown) : u" using a steering angle of " + a.text;
  } else if (c == u'D') {
    DecodeDistance(d, r);
  } else if (c == u'U') {
    DecodeUnitStop(d, r);
  } else if (c == u'A') {
    DecodeArticulationStop(d, r);
  }
  return d.error == 0;
}

// The steering token of a drive line: letter, steering mode, text, and whether it is a turn condition.
struct SteeringToken {
  char16_t letter;
  int32_t mode;
  uint32_t text;
  bool turn;
};
constexpr SteeringToken kSteeringTokens[] = {
    {u'C', 4, 10601, true},
    {u'H', 1, 10600, true},
    {u'L', 2, 10598, false},
    {u'R', 3, 10599, false},
};

void DecodeDrive(Decoding &d, LineReader &r, int32_t direction) {
  d.v.CommandCode = SCRIPT_Drive;
  d.v.Direction = direction;
  d.description = CoreText(direction ? 10643 : 10582);
  if (r.AtEnd()) return d.Syntax(kUnknownCommand);
  SteeringToken steering{0, 4, 10601, true};  // any other token: current settings, not consumed
  for (const SteeringToken &t : kSteeringTokens)
    if (r.Peek() == t.letter) steering = t;
  if (steering.letter) r.TakeAny();
  d.v.SteeringMode = steering.mode;
  d.description += CoreText(steering.text);
  bool hasTurn = steering.turn, hasStop = false;
  if (!hasTurn && (r.Peek() == u'B' || r.AngleNext())) {
    hasTurn = true;
    const bool bearing = r.Take(u'B');
    const Angle a = ReadAngle(r);
    const std::u16string shown = a.error == kMissingValue ? kUnknown : a.text;
    d.v.TurnType = 1;
    d.v.TurnValue = a.radians;
    d.v.TurnBearingFlag = bearing ? 1 : 0;
    d.description += bearing ? CoreText(10602, shown.c_str()) : u" " + shown;
    if ((d.error = a.error) != 0) return;
    if (FullTurnIncrease(a, bearing)) {
      d.error = kFullTurn;
      return;
    }
  }
  // The whole line is read: a clause after both conditions is a second condition, and anything else
  // the line does not use is a syntax error, never dropped unseen.
  while (!r.AtEnd())
    if (!DecodeClause(d, r, hasTurn, hasStop)) return;
  if (d.v.TurnType == 1 && !hasStop) {
    d.v.StopType = 2;
    d.v.StopAngle = d.v.TurnValue;
    d.v.StopBearingFlag = d.v.TurnBearingFlag;
  }
  if (!hasTurn) {
    d.v.TurnType = 5;
    d.v.TurnValue = GEN_PI;
  }
}

void DecodeArticulation(Decoding &d, LineReader &r) {
  d.v.CommandCode = SCRIPT_Articulation;
  if (r.Take(u'?')) {
    d.v.ArticulationUnit = -1;
    return d.Prompt(SCRIPT_Articulation, 10577);
  }
  const UnitNumber u = ReadUnitNumber(r);
  if (u.error) {
    d.description = CoreText(10580, u.text.c_str(), u"0");
    d.error = u.error;
    return;
  }
  d.v.ArticulationUnit = u.value;
  if (r.Take(u'?')) {
    d.Prompt(SCRIPT_Articulation, 10579);
    d.description = CoreText(10579, u.text.c_str());
    return;
  }
  const Angle a = ReadAngle(r);
  if (a.error != kMissingValue) {
    d.v.Angle = a.radians;
    d.error = a.error;
  }
  d.description = CoreText(10580, u.text.c_str(), a.error == kMissingValue ? u"0" : a.text.c_str());
}

// H and S: a prompt, or an angle; a missing angle is an error only for H.
void DecodeStartAngle(Decoding &d, LineReader &r, int32_t code, uint32_t prompt, uint32_t text, bool required) {
  d.v.CommandCode = code;
  if (r.Take(u'?')) return d.Prompt(code, prompt);
  const Angle a = ReadAngle(r);
  d.v.Angle = a.radians;
  d.description = CoreText(text, a.error == kMissingValue ? kUnknown : a.text.c_str());
  if (a.error != kMissingValue || required) d.error = a.error;
}

void DecodePosition(Decoding &d, LineReader &r) {
  d.v.CommandCode = SCRIPT_Position;
  if (r.Take(u'?')) return d.Prompt(SCRIPT_Position, 10590);
  const Number x = r.ReadNumber();
  if (!x.present) {
    d.description = CoreText(10592);
    d.error = x.malformed ? kUnknownCommand : kMissingValue;
    return;
  }
  r.Take(u',');
  const Number y = r.ReadNumber();
  const auto held = [&d](const Number &n) { return !n.present || std::fabs(n.value) <= d.farthest; };
  if (x.malformed || y.malformed || !held(x) || !held(y)) d.error = kUnknownCommand;
  d.v.PositionX = x.value;
  d.v.PositionY = y.present ? y.value : 0.0;
  d.description = CoreText(10591, x.text.c_str(), y.present ? y.text.c_str() : u"0");
}

// L, U, V and E: the rest of the line is the text argument.
void DecodeText(Decoding &d, LineReader &r, char16_t letter) {
  const bool prompt = (letter == u'L' || letter == u'V') && r.Peek() == u'?';
  const std::u16string text = CutToField(r.Rest());
  CopyToField(d.v.TextArgument, text);
  switch (letter) {
    case u'L':
      d.v.CommandCode = SCRIPT_LoadDefaults;
      if (prompt) return d.Prompt(SCRIPT_LoadDefaults, 10587);
      d.description = CoreText(10588, text.c_str());
      return;
    case u'V':
      d.v.CommandCode = SCRIPT_NewVehicle;
      if (prompt) return d.Prompt(SCRIPT_NewVehicle, 10595);
      d.description = CoreText(10596, text.c_str());
      return;
    case u'E':
      d.v.CommandCode = SCRIPT_Echo;
      d.description = CoreText(10581, text.c_str());
      return;
    default: {
      d.v.CommandCode = SCRIPT_Units;
      const ScalingUnitDetails *unit = FindUnitFromAbreviation(UNITTYPE_Length, text.c_str());
      char16_t name[kScriptTextChars] = u"[Unknown]";
      if (unit) {
        char16_t description[256], abbreviation[64];
        GetUnitDescription(unit, description, 256);
        GetUnitAbbreviation(unit, abbreviation, 64);
        WFormat(name, kScriptTextChars, u"%s (%s)", description, abbreviation);
      }
      d.description = CoreText(10586, name);
      return;
    }
  }
}

}  // namespace

int32_t DecodeScriptCommand(DrawingSettings *settings, const char16_t *line, char16_t *description,
                            ScriptCommandValues *values) {
  if (!settings) settings = CurrentDrawingSettingsPtr();
  ScriptCommandValues scratch;
  ScriptCommandValues &v = values ? *values : scratch;
  std::memset(&v, 0, sizeof v);

  std::u16string text = line ? std::u16string(line) : std::u16string();
  for (char16_t &c : text) c = WCharToUpper(c);
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  text = text.substr(begin, end - begin);

  Decoding d{v, {}, 0, ScriptLengthUnitOf(settings), FarthestPositionOf(settings)};
  const char16_t letter = text.empty() ? 0 : text[0];
  LineReader r(text.empty() ? std::u16string() : text.substr(1));
  switch (letter) {
    case 0:
    case u';':
      v.CommandCode = SCRIPT_Comment;
      if (letter) d.description = CoreText(10449);
      CopyToField(v.Message, CoreText(10448));
      break;
    case u'A': DecodeArticulation(d, r); break;
    case u'F': DecodeDrive(d, r, 0); break;
    case u'R': DecodeDrive(d, r, 1); break;
    case u'H': DecodeStartAngle(d, r, SCRIPT_Heading, 10583, 10584, true); break;
    case u'S': DecodeStartAngle(d, r, SCRIPT_Steering, 10593, 10594, false); break;
    case u'P': DecodePosition(d, r); break;
    case u'N':
      v.CommandCode = SCRIPT_NewPath;
      d.description = CoreText(10589);
      break;
    case u'E':
    case u'L':
    case u'U':
    case u'V': DecodeText(d, r, letter); break;
    default: d.Syntax(kUnknownCommand); break;
  }
  // A value line (A, H, S, P, N) that goes on past its values is not what it seems: a syntax error.
  const bool fixedForm = letter == u'A' || letter == u'H' || letter == u'S' || letter == u'P' || letter == u'N';
  if (fixedForm && !d.error && !r.AtEnd()) d.Syntax(kUnknownCommand);
  if (d.error) CopyToField(v.Message, CoreText(d.error));
  if (description) CopyToField(description, d.description);
  return d.error ? -1 : 1;
}

int32_t StartScriptCommand(DrawingSettings *settings) {
  if (!settings) settings = CurrentDrawingSettingsPtr();
  if (!settings || !settings->ScriptCommands.Head) {
    DisplayCoreString(10630, nullptr, nullptr);
    return -1;
  }
  ScalingUnitDetails *metres = FindUnitFromAbreviation(UNITTYPE_Length, u"M");
  if (!metres) {
    DisplayCoreString(10631, nullptr, nullptr);
    return -1;
  }
  settings->ScriptLengthUnit = metres;
  MarkSubCommandForUndo(SCRIPT_Boundary);
  settings->ScriptNextCommand = static_cast<ScriptCommandDetails *>(settings->ScriptCommands.Head);
  settings->ScriptSkipPositioning = settings->ScriptSkipVehicle = settings->ScriptRunStarted = 0;
  return 1;
}

namespace {

constexpr int32_t kPromptState = 14;
constexpr int32_t kCommandSteering = 2;
constexpr int32_t kCommandBearing = 3;
constexpr int32_t kCommandStraight = 8;

// The target of an angle turn or stop measured from reference: a bearing as given, else an increase
// towards the side the vehicle turns (left, or not right with the wheels not turned right).
double TurnTarget(const ScriptCommandValues &v, double reference, double angle, int32_t bearing,
                  double physicalSteering) {
  if (bearing) return modAngle(angle);
  const bool left = v.SteeringMode == 2 || (v.SteeringMode != 3 && physicalSteering >= 0.0);
  return modAngle(left ? reference + angle : reference - angle);
}

int32_t Refuse(uint32_t id, const char16_t *a1 = nullptr, const char16_t *a2 = nullptr) {
  DisplayCoreString(id, a1, a2);
  return -1;
}

// The drive of an F or R line as one section from the path's last point: the result of its
// calculation, or -1 when the line cannot be driven by this vehicle.
int32_t ExecuteScriptDrive(PathHeader *path, const ScriptCommandValues &v) {
  SpineVehicle *vehicle = path->SpineVehicle;
  PathPoint *last = PathLastPoint(path);
  if (!vehicle || !last || vehicle->SteeredSpineUnit < 0 || vehicle->SteeredSpineUnit >= vehicle->NumberOfSpines)
    return -1;
  const int32_t units = vehicle->NumberOfSpines, steered = vehicle->SteeredSpineUnit;
  const double f = path->HostData.DBUnitToDwgDistanceFactor != 0.0 ? path->HostData.DBUnitToDwgDistanceFactor : 1.0;
  if (v.SteeringMode == 1 || v.TurnType == 1) {
    if (v.Direction == 1) return Refuse(10624);
    if (SpineVehicleUnits(vehicle)[steered].RearSteered) return Refuse(10625);
  }
  if (v.StopType == 5 && units == 1) return Refuse(10626);
  if (v.StopType == 4 || v.StopType == 5) {
    const auto outside = [units](int32_t unit) { return unit < 0 || unit >= units; };
    if (outside(v.StopUnit1) || (v.StopType == 5 && outside(v.StopUnit2))) {
      char16_t highest[32];
      FormatLong(units - 1, highest, 32);
      return Refuse(10627, u"0", highest);
    }
    if (v.StopType == 5 && v.StopUnit1 == v.StopUnit2) return Refuse(10628);
  }
  const bool radiusTurn = v.TurnType >= 2 && v.TurnType <= 4;
  double radiusSteering = 0.0;
  if (radiusTurn && CalcSteeringAngle(path, static_cast<PathModel *>(path->Models.Tail), v.Direction, v.SteeringMode,
                                      v.TurnType, v.RadiusOnBody, v.Radius * f, &radiusSteering, 1) != 1)
    return Refuse(10629);

  // A section drives at most its model's longest length: a longer distance is refused for that before
  // anything is made, rather than driven to the limit and failed there as a manoeuvre.
  PathSection *section = PathLastSection(path);
  const PathModel *model = section ? section->Model : static_cast<PathModel *>(path->Models.Tail);
  if (v.StopType == 1 && model && v.Distance * f > model->MaxPathSectionSteps * model->StorageIntervalInDU * (1.0 + 1e-9)) {
    return Refuse(kLongerThanASection);
  }
  if (!section || !((section->StatusFlags & kSectionNew) || section->Command == 0))
    section = CreatePathSection(path, nullptr, nullptr);
  if (!section || !section->Model) return -1;
  section->DriveMode = 0;
  section->Direction = v.Direction;

  const UnitLocation *at = PathPointUnits(last);
  const double steering = last->PhysicalSteeringAngle;
  const double wheelBearing = at[steered].Angle + GEN_PI + steering;
  if (v.StopType == 1) {
    section->StopFlags = kStopAtLength;
    section->RequestedLengthInDU = v.Distance * f;
    section->RequestedUnitA = section->RequestedUnitB = 0;
  } else {
    section->RequestedLengthInDU = section->Model->MaxPathSectionSteps * section->Model->StorageIntervalInDU;
  }
  if (v.StopType >= 2 && v.StopType <= 4) {
    const double reference = v.StopType == 2 ? wheelBearing : at[v.StopType == 3 ? 0 : v.StopUnit1].Angle + GEN_PI;
    const double target = TurnTarget(v, reference, v.StopAngle, v.StopBearingFlag, steering);
    section->RequestedUnitAngle = target;
    section->RequestedUnitA = v.StopType == 4 ? v.StopUnit1 : 0;
    section->RequestedUnitB = 0;
    section->StopFlags = v.StopType == 2 ? kStopAtHeading : kStopAtUnitHeading;
    if (v.StopType == 2) section->RequestedBearing = target;
  } else if (v.StopType == 5) {
    section->RequestedUnitAngle = std::fabs(modAngle(v.StopAngle));
    section->RequestedUnitA = v.StopUnit1;
    section->RequestedUnitB = v.StopUnit2;
    section->StopFlags = kStopAtArticulation;
  }

  const bool right = v.SteeringMode == 3;
  if (v.SteeringMode == 4) {
    section->Command = kCommandSteering;
    section->RequestedSteeringAngle = steering;
  } else if (v.SteeringMode == 1) {
    section->Command = kCommandStraight;
    section->RequestedSteeringAngle = 0.0;
  } else if ((v.SteeringMode == 2 || right) && v.TurnType == 1) {
    section->Command = kCommandBearing;
    section->RequestedBearing = TurnTarget(v, wheelBearing, v.TurnValue, v.TurnBearingFlag, steering);
    section->RequestedDriveFlags = right ? kDriveRight : 1;
  } else if ((v.SteeringMode == 2 || right) && radiusTurn) {
    section->Command = kCommandSteering;
    section->RequestedRadius = v.Radius * f;
    section->RequestedSteeringAngle = radiusSteering;
  } else if ((v.SteeringMode == 2 || right) && v.TurnType == 5) {
    section->Command = kCommandSteering;
    section->RequestedSteeringAngle = RestrictRequestedSteeringAngle(path, section->Model, nullptr, 0, v.Direction, 0, 0,
                                                                     right ? -v.TurnValue : v.TurnValue);
  } else {
    return -1;
  }
  const int32_t result = CalculateSectionSteps(path, section, 0);
  WritePathToDrawing(path, 1);
  return result;
}

// A script line's text: at most the record's field, whether or not it is terminated.
std::u16string LineText(const ScriptCommandDetails *line) {
  size_t n = 0;
  while (n < size_t(kAnimationTextChars) && line->Command[n]) ++n;
  return std::u16string(line->Command, n);
}

bool NeedsPath(int32_t code) {
  return code != SCRIPT_LoadDefaults && code != SCRIPT_Comment && code != SCRIPT_NewVehicle && code != SCRIPT_Echo &&
         code != SCRIPT_Units;
}

// One call of a run: the settings, the caller's path pointer, the vehicle for a new path and the
// outputs of a stop.
struct ScriptRun {
  DrawingSettings &s;
  PathHeader *&path;
  ObjectMapEntry *vehicle;
  int32_t *state;
  int32_t *code;

  // The end of a call: the path (when there is one) written to its drawing entity.
  int32_t End(int32_t result) {
    if (path) WritePathToDrawing(path, 1);
    return result;
  }
  int32_t Fail(uint32_t id, const char16_t *a1 = nullptr, const char16_t *a2 = nullptr) {
    DisplayCoreString(id, a1, a2);
    s.ScriptNextCommand = nullptr;
    return End(-1);
  }
  // A stop for the user's value; the run resumes with resume.
  int32_t Stop(int32_t commandCode, ScriptCommandDetails *resume) {
    if (state) *state = kPromptState;
    if (code) *code = commandCode;
    s.ScriptNextCommand = resume;
    return End(3);
  }
  // A new path with the run's vehicle, else the user's choice: 0, or the text id of the failure.
  uint32_t NewPath() {
    ObjectMapEntry *chosen = vehicle;
    if (!chosen) {
      char16_t name[kScriptTextChars] = u"";
      if (SelectVehicle(nullptr, 0, name, &chosen) != 1 || !chosen) return 10634;
    }
    PathHeader *made = nullptr;
    if (CreatePathInDrawing(&made, chosen, 0, 0, 0) != 1 || !made) return 10633;
    path = made;
    return 0;
  }
  // P, H, S or A on the path: the result of the change.
  int32_t Position(const ScriptCommandValues &v) {
    switch (v.CommandCode) {
      case SCRIPT_Position: {
        sPoint to{v.PositionX, v.PositionY, 0.0};
        return MoveMelbrinCadEntityViaPoints(path, nullptr, &to);
      }
      case SCRIPT_Heading: return PathCommand(path, 62, 0, v.Angle + GEN_PI, 0.0, 0.0, 0.0, nullptr);
      case SCRIPT_Steering: return PathCommand(path, 61, 0, v.Angle, 0.0, 0.0, 0.0, nullptr);
      default: {
        const double ahead = PathPointUnits(PathFirstPoint(path))[v.ArticulationUnit - 1].Angle;
        return PathCommand(path, 62, v.ArticulationUnit, v.Angle + ahead, 0.0, 0.0, 0.0, nullptr);
      }
    }
  }

  int32_t Go() {
    if (path) {
      MarkSubCommandForUndo(SCRIPT_Boundary);
      SavePathUndoData(path);
    }
    ScriptCommandDetails *line = s.ScriptNextCommand;
    if (!line) return -1;
    if (!s.ScriptRunStarted) {
      s.ScriptRunStarted = 1;
      const bool extending = path && line == s.ScriptCommands.Head;
      s.ScriptSkipPositioning = s.ScriptSkipVehicle = extending ? 1 : 0;
    }
    for (; line; line = NextRecord(line)) {
      const std::u16string text = LineText(line);
      ScriptCommandValues v;
      char16_t description[kScriptTextChars];
      if (DecodeScriptCommand(&s, text.c_str(), description, &v) != 1) {
        int32_t number = 1;
        for (auto *l = static_cast<ScriptCommandDetails *>(s.ScriptCommands.Head); l && l != line; l = NextRecord(l))
          ++number;
        char16_t shown[32];
        FormatLong(number, shown, 32);
        // The reason first, so that the abort names what is wrong with the line, not only where.
        if (v.Message[0]) DisplayCADText(v.Message);
        return Fail(10632, shown, text.c_str());
      }
      if (description[0]) DisplayCADText(description);
      const int32_t c = v.CommandCode;
      if (!path && NeedsPath(c)) {
        if (const uint32_t failure = NewPath()) return Fail(failure);
        return Stop(SCRIPT_Position, line);
      }
      switch (c) {
        case SCRIPT_Echo: DisplayCADText(v.TextArgument); break;
        case SCRIPT_Units: {
          ScalingUnitDetails *unit = FindUnitFromAbreviation(UNITTYPE_Length, v.TextArgument);
          if (!unit) return Fail(10635, v.TextArgument);
          s.ScriptLengthUnit = unit;
          break;
        }
        case SCRIPT_Position:
        case SCRIPT_Heading:
        case SCRIPT_Steering:
        case SCRIPT_Articulation:
          if (s.ScriptSkipPositioning) {
            DisplayCoreString(10636, nullptr, nullptr);
            break;
          }
          if (v.PromptFlag) return Stop(c, NextRecord(line));
          if (c == SCRIPT_Articulation && v.ArticulationUnit >= PathUnitCount(path)) {
            DisplayCoreString(10637, nullptr, nullptr);
            break;
          }
          if (Position(v) != 1) return Fail(10641, text.c_str());
          break;
        case SCRIPT_Drive:
          s.ScriptSkipVehicle = 0;
          if (ExecuteScriptDrive(path, v) != 1) {
            path = nullptr;
            return Fail(10640, text.c_str());
          }
          break;
        case SCRIPT_NewPath: {
          ClosePathAfterEdit(path);
          void *copy = nullptr;
          if (CopyMelbrinCadEntity(&copy, path, 1) != 1 || !copy) {
            path = nullptr;
            return Fail(10639);
          }
          path = static_cast<PathHeader *>(copy);
          DeleteToEndOfPath(path, PathFirstPoint(path), 0);
          OpenPathForEdit(path);
          s.ScriptSkipPositioning = s.ScriptSkipVehicle = 0;
          break;
        }
        case SCRIPT_NewVehicle:
          if (s.ScriptSkipVehicle) {
            DisplayCoreString(10638, nullptr, nullptr);
            s.ScriptSkipVehicle = 0;
            break;
          }
          s.ScriptSkipPositioning = 0;
          // The current path is finished; the next path is made now for V ?, else by the next line that
          // needs one (with the vehicle the front end passes for the name).
          if (path) ClosePathAfterEdit(path);
          path = nullptr;
          if (v.PromptFlag) {
            if (const uint32_t failure = NewPath()) return Fail(failure);
          }
          break;
        default: break;  // L and comments
      }
    }
    s.ScriptNextCommand = nullptr;
    DisplayCoreString(10642, nullptr, nullptr);
    return End(1);
  }
};

}  // namespace

int32_t NextScriptCommand(DrawingSettings *settings, PathHeader **path, ObjectMapEntry *vehicle, int32_t *state,
                          int32_t *code) {
  if (!settings) settings = CurrentDrawingSettingsPtr();
  if (!settings || !path) return -1;
  ScriptRun run{*settings, *path, vehicle, state, code};
  return run.Go();
}
