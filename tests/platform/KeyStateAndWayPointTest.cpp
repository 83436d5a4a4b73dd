// The keyboard and usage-analytics stand-ins: keys are up until held, and each way-point is kept with
// copies of its attributes.
#include "platform/win/WinAnalytics.h"
#include "platform/win/WinKeyState.h"

#include <gtest/gtest.h>

#include <string>

// Sets state through the platform calls and reads it back. Key state lasts from call to call, so
// the first test releases every key before it starts and again at its end. The second test clears
// the way-point list at both ends, because RecordedWayPoints hands out the one list that
// RecordAnalyticsWayPoint adds to.
TEST(KeyState, KeysAreUpUntilHeldAndNegativeWhileDown) {
  PlatformReleaseAllKeys();
  for (int32_t key : {kVK_MENU, kVK_CONTROL, 0x41}) EXPECT_EQ(GetKeyState(key), 0) << key;
  PlatformSetKeyDown(kVK_MENU, true);
  EXPECT_LT(GetKeyState(kVK_MENU), 0);
  EXPECT_EQ(GetKeyState(kVK_CONTROL), 0);
  PlatformSetKeyDown(kVK_CONTROL, true);
  PlatformSetKeyDown(kVK_MENU, false);
  EXPECT_EQ(GetKeyState(kVK_MENU), 0);
  EXPECT_LT(GetKeyState(kVK_CONTROL), 0);
  PlatformReleaseAllKeys();
  EXPECT_EQ(GetKeyState(kVK_CONTROL), 0);
}

TEST(WayPointRecorder, KeepsCopiesOfTheAttributes) {
  RecordedWayPoints().clear();
  WaypointAttribute a[2]{};
  a[0].Name[0] = u'A';
  a[0].ValueType = WaypointText;
  a[0].Value.Text[0] = u'x';
  a[1].Name[0] = u'B';
  a[1].ValueType = WaypointBool;
  a[1].Value.Flag = true;
  EXPECT_EQ(RecordAnalyticsWayPoint(u"W", u"S", a, 2), 1);
  a[0].Value.Text[0] = u'y';  // the caller frees or reuses its list after the call
  // Null texts become empty strings, and a null list with a count of 3 is still recorded, with no
  // attributes: the count means nothing without a list.
  EXPECT_EQ(RecordAnalyticsWayPoint(nullptr, nullptr, nullptr, 3), 1);
  ASSERT_EQ(RecordedWayPoints().size(), 2u);
  EXPECT_EQ(RecordedWayPoints()[0].WayPoint, u"W");
  EXPECT_EQ(RecordedWayPoints()[0].State, u"S");
  ASSERT_EQ(RecordedWayPoints()[0].Attributes.size(), 2u);
  EXPECT_EQ(RecordedWayPoints()[0].Attributes[0].Value.Text[0], u'x');
  EXPECT_TRUE(RecordedWayPoints()[0].Attributes[1].Value.Flag);
  EXPECT_EQ(RecordedWayPoints()[1].WayPoint, u"");
  EXPECT_TRUE(RecordedWayPoints()[1].Attributes.empty());
  RecordedWayPoints().clear();
}
