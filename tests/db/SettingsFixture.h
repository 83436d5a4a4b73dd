// Drawing settings records for the settings-record and data-file tests: each of its own key, copied
// from the built-in defaults with the default styles, released by TearDown; and their binary form.
#pragma once
#include "tests/db/DBFixture.h"
#include "tests/db/PathRecordFixture.h"

#include "clay/CLAY_styles.h"
#include "db/DB_FileReadSettings.h"

#include <memory>
#include <vector>

class SettingsRecordFixture : public PathRecordTest {
 protected:
  void TearDown() override {
    for (DrawingSettings *&s : settings_) ReleaseDrawingSettings(&s);
    PathRecordTest::TearDown();
  }
  DrawingSettings *Settings() {
    keys_.push_back(std::make_unique<int>(0));
    DrawingSettings *s = AllocateDrawingSettings(keys_.back().get(), 0);
    EXPECT_NE(s, nullptr);
    AddMissingDefaultReportStyles(s);
    settings_.push_back(s);
    return s;
  }
  static Bytes Write(DrawingSettings *s, int32_t omit = 0) {
    BinaryWriter w;
    EXPECT_EQ(WriteDrawingSettingsToStream(&w.ws, u"DwgSettings", s, omit), 1);
    return w.Finish();
  }
  static int32_t Read(const Bytes &bytes, DrawingSettings *s, int32_t settingsFile = 0) {
    BinaryReader r(bytes, 0);
    return ReadDrawingSettingsFromStream(&r.rs, u"DwgSettings", s, settingsFile);
  }
  std::vector<std::unique_ptr<int>> keys_;
  std::vector<DrawingSettings *> settings_;
};
