// Label fields of shape texts: the steering percentage of the point's direction, the object number,
// texts without fields, repeated fields, values trimmed, and results cut to the caller's buffer.
#include "ReportPathFixture.h"

#include <string>

namespace {

using LabelFields = ReportPathTest;

std::u16string Substitute(DoFuncData *context, PathSection *section, PathPoint *point, const char16_t *text,
                          int32_t chars = kShapeLabelChars) {
  std::u16string out(size_t(chars), u'?');
  EXPECT_EQ(SubstituteLabelFields(context, section, point, text, out.data(), chars), 1);
  return std::u16string(out.c_str());
}

TEST_F(LabelFields, SteeringPercentageAndObjectNumber) {
  TestVehicle t = MakeCar();
  PathHeader *path = MakeRunPath(t, kPlacements[3], {{0, 2}, {1, 2}}, 1.0);
  auto *model = static_cast<PathModel *>(path->Models.Head);
  CalculateModelValues(path, model);
  path->HostData.ID = 7;
  // Forward and reverse locks differ, so the point's own direction is seen to be taken.
  const double lock = 0.6;
  model->CalculatedSteering[0]->MaxLockAngle = lock;
  model->CalculatedSteering[1]->MaxLockAngle = 2.0 * lock;
  PathSection *forward = SectionAt(path, 0), *reverse = SectionAt(path, 1);
  PathPoint *p = PointAt(path, 1), *r = PointAt(path, 3);
  struct Case {
    const char16_t *text;
    PathSection *section;
    PathPoint *point;
    double steering;  // of the point, times the forward lock
    const char16_t *expected;
  };
  const Case cases[] = {
      {u"no fields at all", forward, p, 1.0, u"no fields at all"},
      {u"# lone # marks", forward, p, 1.0, u"# lone # marks"},
      {u"##steeringpercentage", forward, p, 1.0, u"100%"},
      {u"##steeringpercentage", forward, p, 0.5, u"50%"},
      {u"##steeringpercentage", forward, p, 0.054, u"5%"},  // blanks of the width trimmed
      {u"##steeringpercentage", forward, p, -1.0, u"-100%"},
      {u"##steeringpercentage", reverse, r, 2.0, u"100%"},  // the reverse lock
      {u"##steeringpercentage", nullptr, r, 2.0, u"200%"},  // no section: the first, forward
      {u"##steeringpercentage", forward, nullptr, 1.0, u""},  // no point: empty
      {u"L ##steeringpercentage R ##steeringpercentage", forward, p, 0.5, u"L 50% R 50%"},
      {u"No. ##HostData.ObjectNumber", nullptr, nullptr, 0.0, u"No. 7"},
      {u"##HostData.ObjectNumber/##HostData.ObjectNumber ##steeringpercentage", forward, p, 1.0, u"7/7 100%"},
      {u"##steeringPercentage", forward, p, 1.0, u"##steeringPercentage"},  // names match exactly
  };
  for (const Case &c : cases) {
    if (c.point) c.point->PhysicalSteeringAngle = c.steering * lock;
    EXPECT_EQ(Substitute(context.get(), c.section, c.point, c.text), c.expected) << std::string(c.text, c.text + 20);
  }
  // A model without a lock shows 0 %.
  model->CalculatedSteering[0]->MaxLockAngle = 0.0;
  EXPECT_EQ(Substitute(context.get(), forward, p, u"##steeringpercentage"), u"0%");
  // Without a path the number is 0.
  context->CurrentObject = nullptr;
  EXPECT_EQ(Substitute(context.get(), nullptr, nullptr, u"##HostData.ObjectNumber"), u"0");
}

TEST_F(LabelFields, ResultsAreCutToTheBuffer) {
  TestVehicle t = MakeCar();
  PathHeader *path = MakeRunPath(t, kPlacements[0], {{0, 1}}, 1.0);
  path->HostData.ID = 123456;
  EXPECT_EQ(Substitute(context.get(), nullptr, nullptr, u"##HostData.ObjectNumber-abcdefgh", 8), u"123456-");
  EXPECT_EQ(Substitute(context.get(), nullptr, nullptr, u"abc", 1), u"");
  const std::u16string many(400, u'x');
  EXPECT_EQ(Substitute(context.get(), nullptr, nullptr, many.c_str()), many.substr(0, kShapeLabelChars - 1));
  // A field whose value makes the text longer than the buffer is cut, not overrun.
  std::u16string fields;
  for (int32_t i = 0; i < 60; ++i) fields += u"##HostData.ObjectNumber";
  const std::u16string out = Substitute(context.get(), nullptr, nullptr, fields.c_str(), 20);
  EXPECT_EQ(out, u"1234561234561234561");
}

TEST_F(LabelFields, ReplacementGoesOnAfterTheInsertedValue) {
  struct Case {
    const char16_t *field, *text, *value, *expected;
  };
  const Case cases[] = {
      {u"#a", u"x#ay#a", u"#a#a", u"x#a#ay#a#a"},  // the value holds the name: replaced once
      {u"#a", u"#a#a", u"  v ", u"vv"},             // blanks trimmed on both sides
      {u"#a", u"x#ay", u"", u"xy"},
      {u"#a", u"xy", u"v", u"xy"},
  };
  for (const Case &c : cases) {
    std::u16string text = c.text;
    EXPECT_EQ(ReplaceAllOccurrences(context.get(), c.field, text, c.value), 1);
    EXPECT_EQ(text, c.expected);
  }
}

}  // namespace
