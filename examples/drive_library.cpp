/*
** A small vehicle library for the drive script examples/drive.scr: the engine starts as the object enabler
** starts it, a tractor with semitrailer is made from the library defaults by the test-vehicle factory's
** builder, named "Tractor with semitrailer", and its library is written as a library file, which the
** user-interface stand-in opens when the script chooses the vehicle ("@SelectVehicle <file> <name>").
**
** Usage: drive_library <library file>
*/
#include "HOST/VRX/OE_Main.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_DBFILE.h"
#include "db/DB_RECORDS.h"
#include "platform/host/FileCheck.h"
#include "platform/win/WinString.h"
#include "tests/fixtures/test_vehicles/TestVehicles.h"

#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <library file>\n", argv[0]);
    return 2;
  }
  if (!CheckOutputFile(argv[1])) return 1;
  if (!StartEngine()) {
    std::fprintf(stderr, "the engine did not start\n");
    return 1;
  }
  int32_t written = -1;
  {
    TestVehicle vehicle = MakeTractorSemitrailer();
    if (Vehicle *row = vehicle.RowOf<Vehicle>(vehicle.vehicle))
      CopyTosChar(SCHAR_TAG, &row->General.Name, u"Tractor with semitrailer");
    written = CreateLibraryDatabaseFile(nullptr, vehicle.library, Utf8ToUtf16(argv[1]).c_str());
  }
  std::printf("Vehicle library %s with \"Tractor with semitrailer\": %s\n", argv[1], written == 1 ? "written" : "failed");
  ShutDownHost();
  return written == 1 ? 0 : 1;
}
