// One or two drawings on a zeroed block (each with its parking pool and default zone), and recording
// fakes in the host and user-interface slots the parking module calls: GUIDs ("GUID-1", "GUID-2", ...),
// the status line, the bay-count report dialog, edit / save of rows and the reader of standards files.
// Open standards files and every drawing are freed after each test.
#pragma once
#include "tests/clay/DrawingSettingsFixture.h"

#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "db/DB_MAIN.h"
#include "prk/PRK_LAYOUT.h"
#include "prk/PRK_MEMORY.h"
#include "prk/PRK_STANDARDS.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// The rigid frame of a row: local x along the first segment, local y to its left (side 0).
struct Frame {
  sPoint Origin;
  double Angle;
  sPoint ToWorld(double x, double y) const {
    return {Origin.x + x * std::cos(Angle) - y * std::sin(Angle), Origin.y + x * std::sin(Angle) + y * std::cos(Angle), 0};
  }
  sPoint ToLocal(const sPoint &p) const {
    const double dx = p.x - Origin.x, dy = p.y - Origin.y;
    return {dx * std::cos(Angle) + dy * std::sin(Angle), -dx * std::sin(Angle) + dy * std::cos(Angle), 0};
  }
  // A world direction as seen in the frame, in (-pi, pi].
  double LocalAngle(double a) const { return std::remainder(a - Angle, 2 * 3.141592653589793); }
};

struct ParkingHostFakes {
  int32_t guids = 0;
  std::vector<std::u16string> status;
  std::vector<DrawingSettings *> reportUpdates;
  std::vector<void *> saved;
  std::vector<void *> opened;
  // The reader of standards files: what it answers, whether it reports the superseded format, and the
  // file it hands back on success (made by the test).
  int32_t readResult = -1;
  int32_t readSuperseded = 0;
  ParkingLayoutStandardFile *readFile = nullptr;
  std::vector<std::u16string> readPaths;

  static ParkingHostFakes &Get() {
    static ParkingHostFakes fakes;
    return fakes;
  }
  static int32_t Guid(sChar **guid) {
    return CopyTosChar(SCHAR_TAG, guid, WFormatString(u"GUID-%d", ++Get().guids).c_str());
  }
  static int32_t Status(int32_t, const char16_t *text) {
    Get().status.push_back(text ? text : u"");
    return 1;
  }
  static int32_t ReportUpdate(DrawingSettings *settings) {
    Get().reportUpdates.push_back(settings);
    return 1;
  }
  static int32_t Save(ParkingRowDetails *row) {
    Get().saved.push_back(row);
    return 1;
  }
  static int32_t Open(void *row) {
    Get().opened.push_back(row);
    return 1;
  }
  static int32_t Read(const char16_t *path, int32_t, int32_t *superseded, ParkingLayoutStandardFile **file) {
    Get().readPaths.push_back(path);
    *superseded = Get().readSuperseded;
    if (Get().readResult == 1) {
      *file = Get().readFile;
      AddToLList(*file, &gGlobals->ParkingStandardFiles);
    }
    return Get().readResult;
  }
};

class ParkingTest : public DrawingSettingsBlockTest {
 protected:
  void SetUp() override {
    DrawingSettingsBlockTest::SetUp();
    ParkingHostFakes::Get() = ParkingHostFakes();
    GVSlot(block(), SLOT_GetsCharGUID) = reinterpret_cast<void *>(&ParkingHostFakes::Guid);
    GVSlot(block(), SLOT_DisplayCADStatus) = reinterpret_cast<void *>(&ParkingHostFakes::Status);
    GVSlot(block(), SLOT_UpdateParkingBayCountReportDialog) = reinterpret_cast<void *>(&ParkingHostFakes::ReportUpdate);
    GVSlot(block(), SLOT_SaveParkingRowToDrawing) = reinterpret_cast<void *>(&ParkingHostFakes::Save);
    GVSlot(block(), SLOT_OpenMelbrinCadEntityForEdit) = reinterpret_cast<void *>(&ParkingHostFakes::Open);
    drawing_ = AllocateDrawingSettings(Key(1), 0);
    ASSERT_NE(drawing_, nullptr);
    ASSERT_NE(drawing_->ParkingStandardPool, nullptr);
  }
  void TearDown() override {
    while (auto *f = static_cast<ParkingLayoutStandardFile *>(block()->ParkingStandardFiles.Head))
      DropParkingLayoutStandardFile(&f);
    DrawingSettingsBlockTest::TearDown();
    EXPECT_EQ(block()->CurrentParkingStandardFile, nullptr) << "no current file outlives the files";
  }

  ParkingLayoutStandardFile *Pool() { return drawing_->ParkingStandardPool; }
  // The built-in default standard in the drawing's pool.
  ParkingLayoutStandard *PoolStandard() { return NewParkingLayoutStandard(Pool(), nullptr, drawing_, nullptr); }
  // A row of the drawing laid out to standard (its defaults given).
  ParkingRowDetails *NewRow(ParkingLayoutStandard *standard, DrawingSettings *settings = nullptr) {
    ParkingRowDetails *row = nullptr;
    EXPECT_EQ(CreateParkingRow(0, settings ? settings->DwgDatabase : drawing_->DwgDatabase, &row), 1);
    SetParkingRowStandardDefaults(row, standard);
    return row;
  }
  static std::u16string Str(const sChar *s) { return sCharPtr(s); }

  DrawingSettings *drawing_ = nullptr;
};

// Whether an open polyline of a bay may be one of its corner marks as the built-in standard draws them
// (local maps a drawn point to metres): a three-point piece, no leg longer than the T-bar's 0.5 m stem,
// or, where a neighbouring bay's mark drew the rest of it, a line no longer than the stem. Marks lie on
// the lines they mark (a bar on the base line, a stem on the side line), so checks of lines drawn once
// leave them aside; a short piece of a line looks the same and is left aside with them.
template <typename Points, typename Local>
bool IsParkingEndMark(const Points &points, Local local) {
  const size_t n = points.size();
  if (n < 2 || n > 3) return false;
  for (size_t i = 0; i + 1 < n; ++i) {
    const auto a = local(points[i]), b = local(points[i + 1]);
    if (!(std::hypot(b.x - a.x, b.y - a.y) < 0.5 + 1e-6)) return false;
  }
  return true;
}
