// The nested hourglass cursor. The switch is one-way for the process, so the disabled behaviour is
// shown first, in the same test.
#include "clay/CLAY_HOURGLASS.h"
#include "platform/win/WinCursor.h"

#include <gtest/gtest.h>

namespace {

TEST(HourglassTest, NestsAndRestoresTheKeptCursor) {
  PlatformResetCursor();
  HCURSOR arrow = GetCursor();
  HCURSOR wait = LoadCursorW(nullptr, kIDC_WAIT);
  ASSERT_NE(arrow, wait);

  // Before EnableHourGlassCursor: On only counts, Off changes nothing. (Levels that earlier tests of
  // the same program opened, such as engine start-ups, are counted too.)
  const uint32_t open = HourGlassNestingCount();
  EXPECT_EQ(HourGlassCursorOn(), 1);
  EXPECT_EQ(HourGlassNestingCount(), open + 1);
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_EQ(HourGlassCursorOff(), 1);
  EXPECT_EQ(HourGlassNestingCount(), open + 1) << "Off does nothing while the hourglass is disabled";

  EnableHourGlassCursor();
  while (HourGlassNestingCount() != 0) HourGlassCursorOff();
  EXPECT_EQ(GetCursor(), arrow) << "a level begun while disabled kept no cursor to put back";

  HourGlassCursorOn();
  HourGlassCursorOn();
  EXPECT_EQ(GetCursor(), wait);
  HourGlassCursorOff();
  EXPECT_EQ(GetCursor(), wait) << "On, On, Off keeps the wait cursor";
  HourGlassCursorOff();
  EXPECT_EQ(GetCursor(), arrow) << "the second Off restores the kept cursor";
  HourGlassCursorOff();
  EXPECT_EQ(HourGlassNestingCount(), 0u);
  EXPECT_EQ(GetCursor(), arrow) << "a third Off does nothing";
}

}  // namespace
