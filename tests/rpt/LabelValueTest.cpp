// Label values: number formatting in the drawing's length units, and the report module's slot.
#include "OutlineFixture.h"

#include "clay/CLAY_MODULES.h"
#include "clay/CLAY_UNITS.h"

#include <string>

namespace {

using LabelValueTest = DrvTest;

TEST_F(LabelValueTest, ValuesInTheDrawingsUnits) {
  ScalingUnitDetails metre{}, millimetre{}, unknown{};
  metre.UnitID = 12;
  metre.Factor = 1000000.0;
  millimetre.UnitID = 10;
  millimetre.Factor = 1000.0;
  unknown.UnitID = 9999;
  unknown.Factor = 1000000.0;
  DrawingSettings &settings = block_->TemplateDrawingSettings;
  PathHeader path{};
  path.Header.Owner = &settings;
  struct Case {
    ScalingUnitDetails *library, *reporting;
    int32_t selector;
    double value, divisor;
    int32_t removeZeros, appendUnit;
    const char16_t *expected;
  };
  const Case cases[] = {
      {&metre, nullptr, 0, 1250000, 1, 0, 0, u"1.250"},
      {&metre, nullptr, 0, 1250000, 1, 1, 0, u"1.25"},
      {&millimetre, nullptr, 0, 1250000, 1, 0, 0, u"1250"},
      {&metre, nullptr, 0, 2000000, 1, 1, 0, u"2"},
      {&metre, nullptr, 0, 2000000, 1, 1, 1, u"2m"},
      {&metre, nullptr, 0, 2000000, 1, 0, 1, u"2.000m"},
      {&metre, nullptr, 0, -1250000, 1, 0, 0, u"-1.250"},
      {&unknown, nullptr, 0, 1250000, 1, 0, 1, u"1.250"},         // no abbreviation for an unknown unit
      {&millimetre, nullptr, 0, 2.9, 1, 0, 0, u"0"},              // 2.9 internal units count as 2
      {&metre, nullptr, 0, 1.25, 1e-6, 1, 0, u"1.25"},           // drawing units through the distance factor
      {&metre, nullptr, 0, 1250000, 0, 0, 0, u"1.250"},          // a divisor of 0 counts as 1
      {&metre, nullptr, 0, 1e30, 1, 0, 0, u"2147.484"},          // clamped to the 32-bit range
      {&metre, nullptr, 0, -1e30, 1, 0, 0, u"-2147.484"},
      {&metre, &millimetre, 1, 1250000, 1, 0, 1, u"1250mm"},     // the reporting units
      {nullptr, nullptr, 0, 1250000, 1, 0, 1, u""},             // no unit: nothing to show
  };
  for (const Case &c : cases) {
    settings.LibraryUnits = c.library;
    settings.ReportingUnits = c.reporting;
    char16_t buffer[64];
    EXPECT_EQ(GetFormatedValue(&path, c.selector, c.value, c.divisor, c.removeZeros, c.appendUnit, buffer, 64), buffer);
    EXPECT_EQ(std::u16string(buffer), std::u16string(c.expected)) << c.value << " / " << c.divisor;
  }
  // A small buffer keeps its size: three characters and the terminator.
  settings.LibraryUnits = &metre;
  char16_t small[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
  GetFormatedValue(&path, 0, 1250000, 1, 0, 1, small, 4);
  EXPECT_EQ(std::u16string(small), u"1.2");
  EXPECT_EQ(small[4], u'x');
  EXPECT_EQ(GetFormatedValue(&path, 0, 1, 1, 0, 0, small, 0), nullptr);
  // Without a path the block's template settings are used.
  char16_t buffer[16];
  EXPECT_EQ(std::u16string(GetFormatedValue(nullptr, 0, 500000, 1, 1, 1, buffer, 16)), u"0.5m");
  settings.LibraryUnits = nullptr;
}

TEST_F(LabelValueTest, TheReportModuleStoresTheFormatter) {
  EXPECT_EQ(GVSlot(block_.get(), SLOT_GetFormatedValue), nullptr);
  ASSERT_EQ(InitialiseRPTModule(64, 1802, -70792, block_.get()), 1);
  EXPECT_EQ(GVSlot(block_.get(), SLOT_GetFormatedValue), reinterpret_cast<void *>(&GetFormatedValue));
  EXPECT_EQ(offsetof(GlobalVariables, RPTSlots) + 8 * sizeof(void *), size_t(SLOT_GetFormatedValue));
}

}  // namespace
