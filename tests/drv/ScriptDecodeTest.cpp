// The path-script decoder: a table of good and bad lines with their results, codes, values and texts,
// and lines of arbitrary bytes and lengths that must decode without overrunning.
#include "DrvFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "drv/DRV_Script.h"
#include "platform/win/WinString.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Drives DecodeScriptCommand one script line at a time and checks its result, command code,
// message, description and decoded values. The fixture builds the units list before each test and
// releases it afterwards, because lengths and unit names are looked up there. Most lines are
// decoded without drawing settings; the start position limit and the run's length unit need a
// DrawingSettings. Random lines then check that result and message agree, and the last test covers
// StartScriptCommand, which must reset a run's state before its lines are decoded.
constexpr double kPi = 3.141592653589793;

// One table row. The texts are held as bare pointers, so a string built at run time must outlive
// the table. An empty string for message or description is a real expectation, unlike null, and an
// empty values function skips the value checks.
struct DecodeCase {
  const char16_t *line;
  int32_t result;
  int32_t code;
  const char16_t *message;      // null: not checked
  const char16_t *description;  // null: not checked
  std::function<void(const ScriptCommandValues &)> values;
};

// Keeps the decoder's two outputs as members, so a test calls Decode and then reads v_ and
// description_ for that line.
class ScriptDecodeTest : public DrvTest {
 protected:
  void SetUp() override {
    DrvTest::SetUp();
    ASSERT_EQ(CreateUnitsList(), 1);
  }
  // Undoes SetUp in reverse order: the units go before the base fixture is torn down.
  void TearDown() override {
    ReleaseUnitsList();
    DrvTest::TearDown();
  }
  // Decodes with null settings, so bare lengths are read in metres: "F 10" gives 10000000. The '#'
  // marks the description as unwritten, which lets a row expecting an empty description fail if
  // the decoder leaves the buffer alone.
  int32_t Decode(const char16_t *line) {
    description_[0] = u'#';
    return DecodeScriptCommand(nullptr, line, description_, &v_);
  }
  // Not cleared between calls, so a check for 0 after an earlier line also shows that no old value
  // is left behind.
  ScriptCommandValues v_{};
  char16_t description_[kScriptTextChars];
};

const char16_t *kMissing = u"***** Command in ERROR (Missing Value) *****";
const char16_t *kIgnored = u"This line is ignored";
const char16_t *kSyntax = u"SYNTAX ERROR: Unknown command";
const char16_t *kTooLong = u"***** Command in ERROR (Longer than a script length can hold) *****";
const char16_t *kFullTurn = u"***** Command in ERROR (A turn must be less than a full circle) *****";

TEST_F(ScriptDecodeTest, LinesGiveTheirCodesValuesAndTexts) {
  // 1 followed by 309 zeros is above the largest double, about 1.8e308, so converting it
  // overflows.
  const std::u16string beyondDouble = u"1" + std::u16string(309, u'0');  // 1e309
  // Named variables rather than temporaries, because the table keeps their c_str() pointers until
  // the loop below has finished.
  const std::u16string farX = u"P " + beyondDouble + u", 5", farY = u"P 5, " + beyondDouble;
  // Commands may be written in lower case. A refused line still has its command's code, except
  // when the command letter itself is unknown, as with "Z", which gives 0.
  const DecodeCase cases[] = {
      {u"F", -1, 1352, u"SYNTAX ERROR: Unknown command", nullptr, {}},
      {u"F C S 20", -1, 1352, nullptr, u"SYNTAX ERROR: Command already has a turn condition", {}},
      {u"f l i 12 t 90 d 5", -1, 1352, u"SYNTAX ERROR: Command already has a stop condition", nullptr, {}},
      {u"f l i 12 t 90", 1, 1352, u"",
       u"Drive forward turn left using an inside chassis radius of 12m until the lead vehicle spine angle angle "
       u"has increased by 90deg",
       [](const ScriptCommandValues &v) {
         EXPECT_EQ(v.SteeringMode, 2);
         EXPECT_EQ(v.TurnType, 3);
         // Lengths are stored as whole millionths of a metre: 12 m is 12 * 1000000. This is why
         // 2147.483647 m is the longest an int32_t can hold.
         EXPECT_EQ(v.Radius, 12000000);
         EXPECT_EQ(v.RadiusOnBody, 0);
         // StopType tells the conditions apart: 1 is a distance, 2 a heading given with the turn
         // or the wheel bearing, 3 a spine angle after T, 4 a unit's angle, 5 an articulation
         // angle, and 0 no stop.
         EXPECT_EQ(v.StopType, 3);
         EXPECT_DOUBLE_EQ(v.StopAngle, kPi / 2);
         // 0 means the angle is an increase from the present heading, 1 that it is a bearing in
         // the UCS.
         EXPECT_EQ(v.StopBearingFlag, 0);
         EXPECT_EQ(v.Distance, 0);
       }},
      {u"F L U 0 45", -1, 1352, u"***** Command in ERROR (Unit number must be > 0) *****", nullptr, {}},
      {u"H R 90", 1, 2044, u"", u"Set the start heading to -90deg in UCS",
       [](const ScriptCommandValues &v) { EXPECT_DOUBLE_EQ(v.Angle, -kPi / 2); }},
      {u"H R -90", 1, 2044, u"", u"Set the start heading to 90deg in UCS",
       [](const ScriptCommandValues &v) { EXPECT_DOUBLE_EQ(v.Angle, kPi / 2); }},
      {u"H 400", -1, 2044, u"***** Command in ERROR (Angles must be between +PI and -PI) *****", nullptr, {}},
      {u"H -360", 1, 2044, u"", nullptr, [](const ScriptCommandValues &v) { EXPECT_NEAR(v.Angle, 0.0, 1e-15); }},
      {u"H", -1, 2044, kMissing, u"Set the start heading to [Unknown] in UCS", {}},
      {u"H 270", 1, 2044, u"", u"Set the start heading to 270deg in UCS",
       [](const ScriptCommandValues &v) { EXPECT_DOUBLE_EQ(v.Angle, -kPi / 2); }},
      {u"A 2 15", 1, 2041, u"", u"Set the articulation angle for unit 2 to 15deg",
       [](const ScriptCommandValues &v) {
         EXPECT_EQ(v.ArticulationUnit, 2);
         EXPECT_DOUBLE_EQ(v.Angle, 15 * kPi / 180);
       }},
      {u"A 2", 1, 2041, u"", u"Set the articulation angle for unit 2 to 0", {}},
      {u"A", -1, 2041, kMissing, u"Set the articulation angle for unit [Unknown] to 0", {}},
      {u"A 3 ?", 1, 2041, u"", u"Prompt for the articulation angle for unit 3",
       [](const ScriptCommandValues &v) { EXPECT_EQ(v.PromptFlag, 1); }},
      {u"R A 3:1 30", 1, 1352, u"", nullptr,
       [](const ScriptCommandValues &v) {
         EXPECT_EQ(v.Direction, 1);
         // Mode 4 keeps the current steering settings, the result when a line has a stop but no
         // steering word.
         EXPECT_EQ(v.SteeringMode, 4);
         EXPECT_EQ(v.StopType, 5);
         // "3:1" names both units of the joint, and they are kept in the order written.
         EXPECT_EQ(v.StopUnit1, 3);
         EXPECT_EQ(v.StopUnit2, 1);
         EXPECT_DOUBLE_EQ(v.StopAngle, kPi / 6);
       }},
      {u"R A 2 30", 1, 1352, u"", u"Reverse using current steering settings stop when unit 2 reaches an angle of 30deg",
       [](const ScriptCommandValues &v) { EXPECT_EQ(v.StopUnit2, 1); }},
      {u"F 10", 1, 1352, u"", u"Drive forward using current steering settings for a distance of 10m",
       [](const ScriptCommandValues &v) {
         EXPECT_EQ(v.SteeringMode, 4);
         EXPECT_EQ(v.StopType, 1);
         // 10 m in millionths of a metre.
         EXPECT_EQ(v.Distance, 10000000);
       }},
      // A number that is not one, and a token the line does not use, are syntax errors.
      {u"F 1.2.3", -1, 1352, kSyntax, nullptr, {}},
      {u"F 2.0.5", -1, 1352, kSyntax, nullptr, {}},
      {u"F 1e308", -1, 1352, kSyntax, nullptr, {}},
      {u"F D 1E308", -1, 1352, kSyntax, nullptr, {}},
      {u"F 1.5E3", -1, 1352, kSyntax, nullptr, {}},
      {u"F 20 XYZ", -1, 1352, kSyntax, nullptr, {}},
      {u"F 20 30", -1, 1352, u"SYNTAX ERROR: Command already has a stop condition", nullptr, {}},
      {u"H 90 5", -1, 2044, kSyntax, nullptr, {}},
      {u"S 10 X", -1, 2043, kSyntax, nullptr, {}},
      {u"P 1 2 3", -1, 2040, kSyntax, nullptr, {}},
      {u"P 1.1.1 2", -1, 2040, kSyntax, nullptr, {}},
      {u"A 2 15 1", -1, 2041, kSyntax, nullptr, {}},
      {u"A 2.2.2 15", -1, 2041, kSyntax, nullptr, {}},
      {u"N X", -1, 1353, kSyntax, nullptr, {}},
      {u"H ? 5", -1, 2044, kSyntax, nullptr, {}},
      {u"F 0.0000005", 1, 1352, u"", nullptr, [](const ScriptCommandValues &v) { EXPECT_EQ(v.Distance, 1); }},
      // A length its field cannot hold is an error of its own, a unit number or position a syntax error,
      // never a value held at the limit (2147.483647 m is the longest length); one below the field is
      // still not above 0.
      {u"F 2147.483647", 1, 1352, u"", nullptr, [](const ScriptCommandValues &v) { EXPECT_EQ(v.Distance, 2147483647); }},
      {u"F 99999999999999999999", -1, 1352, kTooLong, nullptr, {}},
      {u"F D 2147.483648", -1, 1352, kTooLong, u"Drive forward using current steering settings for a distance of 2147.483648m", {}},
      {u"F L I 2147.483648", -1, 1352, kTooLong, nullptr, {}},
      {u"F R O B 5000", -1, 1352, kTooLong, nullptr, {}},
      {u"F 2148", -1, 1352, kTooLong, u"Drive forward using current steering settings for a distance of 2148m", {}},
      // An increase of a full turn would stop on the first step; a bearing of 360 degrees is east.
      {u"F L C 12 T 360", -1, 1352, kFullTurn, nullptr, {}},
      {u"R L C 12 T R 360", -1, 1352, kFullTurn, nullptr, {}},
      {u"F L 360", -1, 1352, kFullTurn, nullptr, {}},
      {u"F L U 1 -360", -1, 1352, kFullTurn, nullptr, {}},
      {u"F L C 12 T 359", 1, 1352, u"", nullptr, {}},
      {u"F L T B 360", 1, 1352, u"", nullptr, [](const ScriptCommandValues &v) { EXPECT_NEAR(v.StopAngle, 0.0, 1e-15); }},
      {u"F -99999999999999999999", -1, 1352, u"***** Command in ERROR (Distance must be > 0) *****", nullptr, {}},
      {u"F L U 2147483647 45", 1, 1352, u"", nullptr, [](const ScriptCommandValues &v) { EXPECT_EQ(v.StopUnit1, 2147483647); }},
      {u"F L U 2147483648 45", -1, 1352, kSyntax, nullptr, {}},
      {u"F L A 3:99999999999 30", -1, 1352, kSyntax, nullptr, {}},
      {u"A 99999999999 15", -1, 2041, kSyntax, nullptr, {}},
      {u"A -99999999999 15", -1, 2041, u"***** Command in ERROR (Unit number must be > 0) *****", nullptr, {}},
      // A unit number is whole: a fraction is a syntax error, as a malformed number is, never the unit it
      // would be cut to; a whole number written with a point is that unit.
      {u"F L U 1.5 45", -1, 1352, kSyntax, u"Drive forward turn left stop when unknown unit reaches angle [Unknown]", {}},
      {u"A 2.9 15", -1, 2041, kSyntax, u"Set the articulation angle for unit 2.9 to 0", {}},
      {u"A 0.5 15", -1, 2041, kSyntax, nullptr, {}},
      {u"A -1.5 15", -1, 2041, kSyntax, nullptr, {}},
      {u"F L A 3:1.25 30", -1, 1352, kSyntax, nullptr, {}},
      {u"R A 2.000000000000000000001 30", -1, 1352, kSyntax, nullptr, {}},
      {u"F L A 3.:1.00 30", 1, 1352, u"", u"Drive forward turn left stop when the angle between units 3. and 1.00 reaches 30deg",
       [](const ScriptCommandValues &v) {
         // "3." and "1.00" are whole numbers, so they are taken as units 3 and 1, while the
         // description repeats them as they were typed.
         EXPECT_EQ(v.StopUnit1, 3);
         EXPECT_EQ(v.StopUnit2, 1);
       }},
      {farX.c_str(), -1, 2040, kSyntax, nullptr, {}},
      {farY.c_str(), -1, 2040, kSyntax, nullptr, {}},
      {u"F -", -1, 1352, kMissing, u"Drive forward using current steering settings for a distance of [Unknown]", {}},
      {u"F D 0", -1, 1352, u"***** Command in ERROR (Distance must be > 0) *****", nullptr, {}},
      {u"F R O 0", -1, 1352, u"***** Command in ERROR (Radius must be > 0) *****", nullptr, {}},
      {u"F R O B 15", 1, 1352, u"", u"Drive forward turn right using an outside body radius of 15m",
       [](const ScriptCommandValues &v) {
         EXPECT_EQ(v.TurnType, 2);
         // The B after O puts the radius on the body instead of the chassis, and the description
         // changes its wording to match.
         EXPECT_EQ(v.RadiusOnBody, 1);
         EXPECT_EQ(v.Radius, 15000000);
       }},
      {u"F L I", -1, 1352, kMissing, u"Drive forward turn left using an inside radius of [Unknown]", {}},
      {u"F L 90", 1, 1352, u"", u"Drive forward turn left 90deg",
       [](const ScriptCommandValues &v) {
         EXPECT_EQ(v.TurnType, 1);
         // The single number in "F L 90" sets the stop as well as the turn, which is why a further
         // D or T on such a line would be a second stop.
         EXPECT_EQ(v.StopType, 2);
         EXPECT_DOUBLE_EQ(v.StopAngle, kPi / 2);
         EXPECT_EQ(v.StopBearingFlag, 0);
       }},
      {u"F L B 90", 1, 1352, u"", u"Drive forward turn left onto a UCS bearing of 90deg",
       [](const ScriptCommandValues &v) {
         // B marks both the turn and the stop as a bearing, so 90 is a direction in the UCS and
         // not an increase.
         EXPECT_EQ(v.TurnBearingFlag, 1);
         EXPECT_EQ(v.StopBearingFlag, 1);
       }},
      {u"F L", 1, 1352, u"", u"Drive forward turn left",
       [](const ScriptCommandValues &v) {
         EXPECT_EQ(v.TurnType, 5);
         // With neither angle nor radius the turn value is pi and there is no stop condition, so
         // the line alone does not say where the drive ends.
         EXPECT_DOUBLE_EQ(v.TurnValue, kPi);
         EXPECT_EQ(v.StopType, 0);
       }},
      {u"F H W B R 45", 1, 1352, u"", u"Drive forward with hands off until the wheel bearing reaches a UCS bearing of -45deg",
       [](const ScriptCommandValues &v) {
         EXPECT_EQ(v.SteeringMode, 1);
         EXPECT_EQ(v.StopType, 2);
         // R before the angle reverses its sign: 45 degrees becomes -pi/4.
         EXPECT_DOUBLE_EQ(v.StopAngle, -kPi / 4);
       }},
      {u"F C U 2 B 30", 1, 1352, u"", u"Drive forward using current steering settings stop when unit 2 reaches a UCS bearing of 30deg",
       [](const ScriptCommandValues &v) {
         EXPECT_EQ(v.StopType, 4);
         EXPECT_EQ(v.StopUnit1, 2);
       }},
      {u"F R S 20 D 5", 1, 1352, u"", u"Drive forward turn right using a steering angle of 20deg for a distance of 5m", {}},
      {u"F R S 20 D 5 T 9", -1, 1352, u"SYNTAX ERROR: Command already has a stop condition", nullptr, {}},
      {u"F L D 5 T 9", -1, 1352, u"SYNTAX ERROR: Command already has a stop condition", nullptr, {}},
      {u"F L X", -1, 1352, u"SYNTAX ERROR: Unknown command", nullptr, {}},
      {u"E hello %2", 1, 1356, u"", u"Echo prompt : HELLO %2",
       [](const ScriptCommandValues &v) { EXPECT_EQ(std::u16string(v.TextArgument), u"HELLO %2"); }},
      {u"; note", 1, 1351, kIgnored, u"Comment line", {}},
      {u"", 1, 1351, kIgnored, u"", {}},
      {u" \t\n", 1, 1351, kIgnored, u"", {}},
      {u"A ?", 1, 2041, u"", u"Prompt for the articulation angles",
       [](const ScriptCommandValues &v) {
         EXPECT_EQ(v.PromptFlag, 1);
         // -1 stands for no particular unit: the prompt asks for all the articulation angles,
         // where "A 3 ?" asks for one.
         EXPECT_EQ(v.ArticulationUnit, -1);
       }},
      {u"P 10,20", 1, 2040, u"", u"Set the start position to 10, 20 in UCS",
       [](const ScriptCommandValues &v) {
         // Positions stay doubles in drawing units and are not scaled to millionths as lengths
         // are.
         EXPECT_EQ(v.PositionX, 10.0);
         EXPECT_EQ(v.PositionY, 20.0);
         EXPECT_EQ(v.PositionZ, 0.0);
       }},
      {u"P 7", 1, 2040, u"", u"Set the start position to 7, 0 in UCS", {}},
      {u"P", -1, 2040, kMissing, u"Set the start position to [Unknown]", {}},
      {u"S", 1, 2043, u"", u"Set the steering angle to [Unknown]", {}},
      {u"U mm", 1, 1357, u"", nullptr, {}},
      {u"U parsec", 1, 1357, u"", u"Set the units to [Unknown]", {}},
      {u"V ?", 1, 1354, u"", u"Start a new path and prompt for a vehicle", {}},
      {u"V bus 12", 1, 1354, u"", u"Start a new path using vehicle [BUS 12]", {}},
      {u"N", 1, 1353, u"", u"Start a new path based upon the current path", {}},
      {u"Z", -1, 0, u"SYNTAX ERROR: Unknown command", u"SYNTAX ERROR: Unknown command", {}},
  };
  for (const DecodeCase &c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.line));
    // Must come first, since it fills the v_ and description_ that the checks below read.
    EXPECT_EQ(Decode(c.line), c.result);
    EXPECT_EQ(v_.CommandCode, c.code);
    if (c.message) {
      EXPECT_EQ(std::u16string(v_.Message), c.message);
    }
    if (c.description) {
      EXPECT_EQ(std::u16string(description_), c.description);
    }
    // An empty std::function converts to false, so rows written with {} skip the call.
    if (c.values) c.values(v_);
  }
}

// A start position is held to 1e8 m of the origin on either axis, in the drawing's units at its scale:
// the farthest point is taken, on either axis and either side, and one a billionth beyond it, or far
// beyond, is a syntax error as a malformed number is.
TEST_F(ScriptDecodeTest, AStartPositionBeyondWhatTheDriveHoldsIsASyntaxError) {
  // Each row pairs a unit and scale with the expected conversion. At 50 units to the drawing unit,
  // for example, the limit of 1e8 m lies at 1e8 / 50 = 2000000 drawing units.
  const struct {
    const char16_t *unit;
    double scale;        // the drawing's UnitsPerDrawingUnit
    double perMetre;     // drawing units to the metre, worked out by hand
  } drawings[] = {{u"M", 1.0, 1.0}, {u"MM", 1.0, 1000.0}, {u"KM", 1.0, 0.001}, {u"FT", 1.0, 1.0 / 0.3048},
                  {u"M", 50.0, 1.0 / 50.0}};
  for (const auto &w : drawings) {
    DrawingSettings settings{};
    // The settings point at a record of the units list, so the list must stay alive while they are
    // used.
    settings.DrawingUnits = FindUnitFromAbreviation(UNITTYPE_Length, w.unit);
    ASSERT_NE(settings.DrawingUnits, nullptr);
    settings.UnitsPerDrawingUnit = w.scale;
    const double farthest = 1e8 * w.perMetre;
    const auto text = [](double value) {
      char buffer[64];
      // Fixed notation, because the decoder refuses exponents. Six decimals still separate the two
      // sides in the coarsest unit: in kilometres the limit is 100000, and a billionth more prints
      // as 100000.000100.
      std::snprintf(buffer, sizeof buffer, "%.6f", value);
      // The digits, point and sign are ASCII, so widening each char gives the same character in
      // UTF-16.
      return std::u16string(buffer, buffer + std::strlen(buffer));
    };
    // The near value sits a hair inside the limit so that rounding in the unit conversion cannot
    // push it over. In metres it prints as 99999999.999900, and the one beyond as
    // 100000000.100000.
    const std::u16string at = text(farthest * (1.0 - 1e-12)), beyond = text(farthest * (1.0 + 1e-9));
    // 1e250 still fits a double, so this tests the range check and not the overflow that 1e309
    // causes.
    const std::u16string far = u"1" + std::u16string(250, u'0');
    const struct {
      std::u16string line;
      int32_t result;
    } cases[] = {
        {u"P " + at + u", -" + at, 1},     {u"P -" + at + u"," + at, 1}, {u"P " + beyond + u", 5", -1},
        {u"P 5, -" + beyond, -1},         {u"P -" + beyond, -1},        {u"P " + far + u", 5", -1},
        {u"P 5 -" + far, -1},
    };
    for (const auto &c : cases) {
      SCOPED_TRACE(Utf16ToUtf8(c.line) + " in " + Utf16ToUtf8(w.unit) + " at " + std::to_string(w.scale));
      // A fresh value for each line, so the code and message cannot come from the line before.
      ScriptCommandValues v{};
      // The description is optional: null is passed here and the result, code and message are
      // still checked.
      EXPECT_EQ(DecodeScriptCommand(&settings, c.line.c_str(), nullptr, &v), c.result);
      EXPECT_EQ(v.CommandCode, 2040);
      EXPECT_EQ(std::u16string(v.Message), c.result == 1 ? u"" : kSyntax);
    }
  }
}

TEST_F(ScriptDecodeTest, UnitLineShowsTheUnitsNameThroughTheFormatter) {
  ASSERT_EQ(Decode(u"U mm"), 1);
  const std::u16string d = description_;
  // rfind with position 0 can match only at the start, which makes this a prefix test. The unit's
  // full name between the prefix and " (mm)" is left open.
  EXPECT_EQ(d.rfind(u"Set the units to ", 0), 0u);
  EXPECT_NE(d.find(u" (mm)"), std::u16string::npos) << Utf16ToUtf8(d);
  // The argument is kept in upper case although the description shows the unit's own abbreviation.
  EXPECT_EQ(std::u16string(v_.TextArgument), u"MM");
}

// Long texts are cut to the field, never inside a surrogate pair; any text decodes within its bounds.
TEST_F(ScriptDecodeTest, LongAndArbitraryLinesStayWithinTheirFields) {
  std::u16string echo = u"E " + std::u16string(1022, u'X') + u"\U0001F600tail";
  ASSERT_EQ(Decode(echo.c_str()), 1);
  EXPECT_EQ(std::u16string(v_.TextArgument).size(), 1022u);  // the pair at 1022..1023 does not fit whole
  // The prefix "Echo prompt : " adds 14 characters to the 1022 of the text, 1036 in all, so the
  // description has to be cut as well.
  EXPECT_LE(std::u16string(description_).size(), 1023u);

  // The fixed seed gives the same lines on each run, so a failure can be repeated.
  std::mt19937 random(75);
  // Command letters, digits and separators make many lines that get some way into the decoder. The
  // two surrogate halves are drawn separately, so unpaired and reversed halves turn up too.
  const char16_t alphabet[] = u"FRAHPSLUVENC;IOWTDBU:?,.+-0123456789 \t\n\xD83D\xDE00";
  for (int32_t i = 0; i < 3000; ++i) {
    // Lengths run from 0 to 39, so the empty line is included.
    std::u16string line(random() % 40, u' ');
    // The -1 leaves out the literal's closing null, which would otherwise end a line early.
    for (char16_t &c : line) c = alphabet[random() % (sizeof alphabet / sizeof(char16_t) - 1)];
    const int32_t r = Decode(line.c_str());
    ASSERT_TRUE(r == 1 || r == -1);
    // A refusal must carry a message and a success must not. Code 1351 is excepted because blank
    // and comment lines succeed with "This line is ignored".
    EXPECT_EQ(r == -1, v_.Message[0] != 0 && v_.CommandCode != 1351) << Utf16ToUtf8(line);
  }
}

}  // namespace

namespace {

// A global, because the slot takes a plain function pointer and the recorder therefore has no
// object to write to.
std::vector<int32_t> gUndoMarks;
int32_t RecordUndoMark(int32_t code) {
  gUndoMarks.push_back(code);
  return 1;
}

// The start of a run: refused without lines or without the unit "m"; else metres, the first line
// next, the skip flags cleared and one undo boundary 1355 (recorded).
TEST_F(ScriptDecodeTest, StartOfARun) {
  auto settings = std::make_unique<DrawingSettings>();
  // Clears the whole record whatever its constructor set, so the script list starts empty and the
  // first start below has nothing to run.
  std::memset(static_cast<void *>(settings.get()), 0, sizeof(DrawingSettings));
  DrawingSettings *s = settings.get();
  // The host service is reached through the global block's slot, so the recorder must be in place
  // before a start succeeds.
  GVSlot(block_.get(), SLOT_MarkSubCommandForUndo) = reinterpret_cast<void *>(&RecordUndoMark);
  gUndoMarks.clear();
  RecordedHostText::Lines().clear();
  EXPECT_EQ(StartScriptCommand(s), -1);
  EXPECT_EQ(RecordedHostText::Lines(), std::vector<std::u16string>{u"Script aborting: No script loaded"});

  // Two lines, so that Head and Tail differ and a next line left at the tail can be told from one
  // reset to the first.
  for (int32_t i = 0; i < 2; ++i)
    AddToLList(ALLOCATE_RECORD(STRUCTID_ScriptCommandDetails, int32_t(sizeof(ScriptCommandDetails))), &s->ScriptCommands);
  // Leaves the state of an earlier run behind: all flags set and the next line at the end. The
  // start has to undo each of these.
  s->ScriptSkipPositioning = s->ScriptSkipVehicle = s->ScriptRunStarted = 1;
  s->ScriptNextCommand = static_cast<ScriptCommandDetails *>(s->ScriptCommands.Tail);
  ASSERT_EQ(StartScriptCommand(s), 1);
  EXPECT_EQ(s->ScriptNextCommand, s->ScriptCommands.Head);
  EXPECT_EQ(s->ScriptLengthUnit, FindUnitFromAbreviation(UNITTYPE_Length, u"m"));
  EXPECT_EQ(s->ScriptSkipPositioning + s->ScriptSkipVehicle + s->ScriptRunStarted, 0);
  // The list was emptied before the refused start, so exactly one entry also shows that the
  // refusal recorded no boundary.
  EXPECT_EQ(gUndoMarks, std::vector<int32_t>{1355});

  // Lengths are read in the run's unit: 10 mm.
  s->ScriptLengthUnit = FindUnitFromAbreviation(UNITTYPE_Length, u"mm");
  ASSERT_EQ(DecodeScriptCommand(s, u"F 10", description_, &v_), 1);
  // 10 mm is 0.01 m, or 10000 millionths of a metre, against 10000000 for the same line read in
  // metres.
  EXPECT_EQ(v_.Distance, 10000);
  EXPECT_EQ(std::u16string(description_), u"Drive forward using current steering settings for a distance of 10mm");

  // Without the list the lookup of "m" fails although the lines are still loaded, which leads to
  // the second refusal. TearDown releases the list again, so releasing it twice must do no harm.
  ReleaseUnitsList();
  RecordedHostText::Lines().clear();
  EXPECT_EQ(StartScriptCommand(s), -1);
  EXPECT_EQ(RecordedHostText::Lines(), std::vector<std::u16string>{u"Script aborting: Cannot find default units [m]"});
  // The line records were allocated separately, and freeing the settings object does not release
  // them.
  DropScriptCommands(s);
}

}  // namespace
