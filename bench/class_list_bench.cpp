/*
** Reading an old class-list library (ReadOldClassListLibrary, the ".DEF" list of classes of the old
** product) of 25,000, 50,000 and 100,000 classes, each a top-level vehicle group with its node in the
** object map. The figure is the time per class: it stays the same from 25,000 to 100,000 classes when
** reading is linear in the list (a walk of the object map for every class made it grow with the count).
**
** Usage: bench_class_list [Google Benchmark options]. The lists are written to the system's temporary
** folder and removed at the end.
*/
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_DBFILE.h"
#include "db/DB_MAIN.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinString.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// The list of count classes, written once per count.
fs::path ClassList(int64_t count) {
  const fs::path path = fs::temp_directory_path() / ("OSTLIB_bench_" + std::to_string(::getpid()) + "_" +
                                                     std::to_string(count) + ".DEF");
  if (!fs::exists(path)) {
    std::ofstream list(path);
    for (int64_t i = 1; i <= count; ++i) list << "CLASS Class " << i << "\r\n";
  }
  return path;
}

void ReadClassList(benchmark::State &state) {
  const int64_t count = state.range(0);
  const std::u16string path = Utf8ToUtf16(ClassList(count).string());
  for (auto _ : state) {
    auto *lib = static_cast<LibraryFileDetails *>(
        ALLOCATE_RECORD(STRUCTID_LibraryFileDetails, int32_t(sizeof(LibraryFileDetails))));
    CopyTosChar(SCHAR_TAG, &lib->FilePath, path.c_str());
    lib->AccessLevel = 3;
    lib->CurrentIDCounter = 1000;
    if (ReadOldClassListLibrary(lib) != 1 || CountLListElements(&lib->VehicleGroups) != count)
      state.SkipWithError("the class list was not read whole");
    CloseLibraryDatabase(nullptr, &lib);
  }
  state.counters["per_class"] =
      benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(ReadClassList)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char **argv) {
  auto block = std::make_unique<GlobalVariables>();
  std::memset(static_cast<void *>(block.get()), 0, sizeof(GlobalVariables));
  gGlobals = block.get();
  InitialiseDBModule(64, 1802, -70792, block.get());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (int64_t count : {25000, 50000, 100000}) fs::remove(ClassList(count));
  return 0;
}
