/*
** Throughput of the library file container against raw zlib, and the time to open a large library.
**
** The library: 10,000 vehicles, each a tractor and a trailer with front and rear axle groups (one
** axle each), couplings between them, a linkage, a body shape group with a rectangle and a 20-point
** line, every row its own (nothing shared). It is built directly, row by row and node by node, because
** AddObjectToObjectMap scans the node table on every call.
**
** Measured on the library's body bytes: the container's WriteDataFile (compress, checksums, write to a
** temporary file, flush, rename) and ReadDataFile (read, inflate, checksums), against zlib compress and
** uncompress of the same bytes in the same 30,720-byte pieces in memory (restored into one area of the
** body's size, as a reader of the whole body needs them). Each figure is the best of
** five runs, in MB/s of body bytes; the ratios are container over zlib.
**
** Then the open of the library's file through the DB slot of OpenLibraryDatabase (7992), as a host
** module makes it: cold, in a fresh process as it starts by default, which joins a new block and opens
** the file once (the best of five such processes, each with its peak resident memory and its page
** faults: the first touch of fresh memory is most of a cold open's time), and warm, in this process
** after the library was built and written (the best of five opens). The file itself is in the page
** cache in all cases; "cold" is the process, not the disk.
**
** Usage: bench_library_file [folder] (default: the system's temporary folder). The child mode,
** bench_library_file --open-library <file>, prints the seconds of the open, its status, the vehicles
** read, the peak resident memory, the page faults and the megabytes of the rows.
*/
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_DBFILE.h"
#include "db/DB_FILER.h"
#include "db/DB_FileReadLibrary.h"
#include "db/DB_MAIN.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_VERTICES.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinString.h"

#include <zlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kVehicles = 10000;
constexpr int kLinePoints = 20;
constexpr int kRuns = 5;

using Clock = std::chrono::steady_clock;

double BestSeconds(const std::function<void()> &prepare, const std::function<void()> &timed) {
  double best = 1e30;
  for (int i = 0; i < kRuns; ++i) {
    prepare();
    const auto start = Clock::now();
    timed();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// Builds rows and nodes of one library without the per-call searches of the editing functions.
class LibraryBuilder {
 public:
  explicit LibraryBuilder(LibraryFileDetails *lib) : lib_(lib) {}

  template <typename T>
  T *Row(int16_t structID, LinkedList LibraryFileDetails::*table, int32_t typeID) {
    auto *row = static_cast<T *>(ALLOCATE_RECORD(structID, int32_t(sizeof(T))));
    row->Header.Owner = lib_;
    row->General.Library = lib_;
    row->General.ID = ++lib_->CurrentIDCounter;
    row->General.UserID = 1;
    row->General.DateStamp = 20171204;
    row->General.TypeID = typeID;
    row->General.CategoryID = -1;
    row->General.ClassificationID = -1;
    AddToLList(row, &(lib_->*table));
    return row;
  }

  ObjectMapEntry *Node(ObjectMapEntry *parent, void *row, int16_t structID, int16_t order) {
    auto *node = static_cast<ObjectMapEntry *>(ALLOCATE_RECORD(STRUCTID_ObjectMapEntry, int32_t(sizeof(ObjectMapEntry))));
    node->Header.Owner = lib_;
    node->General.Library = lib_;
    node->General.ID = ++lib_->CurrentIDCounter;
    node->General.UseCounter = 1;
    node->ParentOMID = parent ? parent->General.ID : 0;
    node->ObjectID = RowHead(row)->ID;
    node->ObjectStructID = structID;
    node->ObjectOrder = order;
    node->ObjectStatus = kObjectStatusNormal;
    node->FromOMID = node->General.ID;
    node->Direction = -2;
    node->MyFeatureID = node->FromFeatureID = -102;
    node->Horizontal = structID == STRUCTID_Unit ? 180000 : 0;
    AddToLList(node, &lib_->ObjectMap);
    return node;
  }

  void Unit(ObjectMapEntry *vehicle, int16_t order, bool tractor, int32_t seed) {
    auto *unit = Row<::Unit>(STRUCTID_Unit, &LibraryFileDetails::Units, tractor ? -1 : -2);
    unit->WallTurnBasis = -5;
    unit->LockToLockTimeFwd = 4000 + seed % 1000;
    unit->KerbTurnRadius = 12000000 + seed;
    ObjectMapEntry *unitNode = Node(vehicle, unit, STRUCTID_Unit, order);
    for (int16_t position : {-1, -2}) {
      auto *group = Row<AxleGroup>(STRUCTID_AxleGroup, &LibraryFileDetails::AxleGroups, -21);
      group->Position = position;
      group->TotalAxles = 1;
      group->MaxSteeringAngle = position == -1 ? 45000 : 0;
      ObjectMapEntry *groupNode = Node(unitNode, group, STRUCTID_AxleGroup, int16_t(-position));
      auto *axle = Row<Axle>(STRUCTID_Axle, &LibraryFileDetails::Axles, 0);
      axle->Track = 2000000 + seed % 97;
      axle->TotalSubaxles = 2;
      axle->SubaxleSpacing[0] = 350000;
      axle->TotalWheels = 4;
      axle->TyreDiameter = 1000000;
      axle->TotalBogieAxles = 1;
      Node(groupNode, axle, STRUCTID_Axle, 1);
      if (position == -1) {
        auto *linkage = Row<Linkage>(STRUCTID_Linkage, &LibraryFileDetails::Linkages, -1);
        linkage->Proportion = 1000;
        Node(groupNode, linkage, STRUCTID_Linkage, 2);
      }
    }
    auto *coupling = Row<Coupling>(STRUCTID_Coupling, &LibraryFileDetails::Couplings, -2);
    coupling->Position = tractor ? -3 : -2;
    coupling->HeightAsPrecedingUnit = 1;
    Node(unitNode, coupling, STRUCTID_Coupling, 3);
    auto *body = Row<ShapeGroup>(STRUCTID_ShapeGroup, &LibraryFileDetails::ShapeGroups, -2);
    CopyTosChar(SCHAR_TAG, &body->Name, u"Body");
    ObjectMapEntry *bodyNode = Node(unitNode, body, STRUCTID_ShapeGroup, 4);
    auto *rectangle = Row<Shape>(STRUCTID_Shape, &LibraryFileDetails::Shapes, -41);
    rectangle->Dim1 = 8000000 + seed;
    rectangle->Dim2 = 2500000;
    Node(bodyNode, rectangle, STRUCTID_Shape, 1);
    auto *line = Row<Shape>(STRUCTID_Shape, &LibraryFileDetails::Shapes, -42);
    Node(bodyNode, line, STRUCTID_Shape, 2);
    auto *block = static_cast<Vertex *>(ALLOCATE_RECORD(STRUCTID_Vertex, VertexBlockSize(kLinePoints)));
    block->Header.Owner = lib_;
    block->ShapeID = line->General.ID;
    block->Number = 1;
    block->LastIndex = kLinePoints - 1;
    for (int i = 0; i < kLinePoints; ++i) VertexBlockPoints(block)[i] = {i * 400000 + seed % 13, (i % 2) * 2500000, 0};
    AddToLList(block, &lib_->Vertices);
  }

  void Vehicle(int32_t index) {
    auto *vehicle = Row<::Vehicle>(STRUCTID_Vehicle, &LibraryFileDetails::Vehicles, -3);
    const std::u16string name = WFormatString(u"Articulated vehicle %d", index);
    CopyTosChar(SCHAR_TAG, &vehicle->General.Name, name.c_str());
    CopyTosChar(SCHAR_TAG, &vehicle->IDCode, WFormatString(u"AV%05d", index).c_str());
    vehicle->Flags = 8;
    ObjectMapEntry *node = Node(nullptr, vehicle, STRUCTID_Vehicle, int16_t(index % 30000 + 1));
    Unit(node, 1, true, index);
    Unit(node, 2, false, index * 7);
  }

 private:
  LibraryFileDetails *lib_;
};

std::vector<uint8_t> BodyOf(LibraryFileDetails *lib) {
  WriteStreamDetails stream;
  InitWriteStreamToBuffer(&stream, kStreamBufferSize, 1, FlushWriteStreamBuffer);
  WriteLongToStream(&stream, u"MarkerID", STRUCTID_LibraryFileDetails);
  BeginStreamBlock(&stream);
  WriteLibraryDetailsToStream(&stream, u"Library", lib);
  EndStreamBlock(&stream);
  FreeWriteStreamToBuffer(&stream);
  std::vector<uint8_t> body;
  for (StreamBuffer *node = stream.FirstBuffer; node; node = NextRecord(node))
    body.insert(body.end(), node->Data, node->Data + node->Length);
  FreeWriteStreamBuffers(&stream);
  return body;
}

typedef int32_t (*OpenLibraryDatabaseSlot)(HWND, int32_t, int32_t, int32_t, const char16_t *, LibraryFileDetails **);

// A block joined by the DB module, as the engine's start-up leaves it for the library functions.
std::unique_ptr<GlobalVariables> JoinedBlock() {
  auto block = std::make_unique<GlobalVariables>();
  std::memset(static_cast<void *>(block.get()), 0, sizeof(GlobalVariables));
  gGlobals = block.get();
  if (InitialiseDBModule(64, 1802, -70792, block.get()) != 1) return nullptr;
  return block;
}

// The peak resident memory of this process image in MB (VmHWM: the memory of the program that ran
// before exec, which the kernel's rusage of the child would include, is not counted).
double PeakResidentMB() {
  FILE *status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  double kilobytes = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmHWM: %lf kB", &kilobytes) == 1) break;
  std::fclose(status);
  return kilobytes / 1024.0;
}

// The page faults of this process so far (the first touch of each new page of memory; the time they
// take depends on the machine's load, their number does not).
long PageFaults() {
  rusage usage{};
  return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_minflt + usage.ru_majflt : 0;
}

// The bytes of the row records of a library's tables (their allocated sizes, heads included): what the
// record layouts alone ask of memory, whatever the reader does.
double RowMegabytes(const LibraryFileDetails *lib) {
  if (!lib) return 0;
  int64_t bytes = 0;
  for (const LinkedList *table :
       {&lib->Axles, &lib->AxleGroups, &lib->Categories, &lib->Classifications, &lib->Couplings, &lib->Features,
        &lib->SpareRows, &lib->Linkages, &lib->ObjectMap, &lib->Shapes, &lib->ShapeGroups, &lib->Types, &lib->Units,
        &lib->Users, &lib->Vehicles, &lib->VehicleGroups, &lib->Vertices})
    for (const void *row = table->Head; row; row = RecordHeader(row)->Next) bytes += RecordHeader(row)->AllocatedSize;
  return double(bytes) / 1e6;
}

// The child process: opens the file once through the slot and prints "<seconds> <status> <vehicles>
// <peak MB> <page faults> <row MB>".
int OpenInThisProcess(const char *file) {
  const auto start = Clock::now();
  std::unique_ptr<GlobalVariables> block = JoinedBlock();
  if (!block) return 1;
  auto open = reinterpret_cast<OpenLibraryDatabaseSlot>(GVSlot(block.get(), SLOT_OpenLibraryDatabase));
  LibraryFileDetails *lib = nullptr;
  const int32_t status = open(nullptr, 1, 0, 3, Utf8ToUtf16(file).c_str(), &lib);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double peak = PeakResidentMB();
  const long faults = PageFaults();
  std::printf("%.6f %d %d %.1f %ld %.1f\n", seconds, status, lib ? CountLListElements(&lib->Vehicles) : 0, peak, faults,
              RowMegabytes(lib));
  std::fflush(stdout);
  // The process ends here: what the library holds goes with it, as it would at the host's exit.
  _exit(0);
}

struct ColdOpen {
  double Seconds = 0;
  double PeakMB = 0;
  long PageFaults = 0;
  double RowMB = 0;
  int32_t Status = 0;
  int32_t Vehicles = 0;
};

// Runs this program as a fresh process that opens file; its time and peak resident memory.
ColdOpen OpenInFreshProcess(const std::string &self, const std::string &file) {
  ColdOpen result;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    execl(self.c_str(), self.c_str(), "--open-library", file.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  close(pipeEnds[1]);
  char text[128] = {};
  size_t got = 0;
  ssize_t n = 0;
  while (got + 1 < sizeof text && (n = read(pipeEnds[0], text + got, sizeof text - 1 - got)) > 0) got += size_t(n);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (std::sscanf(text, "%lf %d %d %lf %ld %lf", &result.Seconds, &result.Status, &result.Vehicles, &result.PeakMB,
                  &result.PageFaults, &result.RowMB) != 6)
    result.Status = -99;
  return result;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "--open-library") == 0) return OpenInThisProcess(argv[2]);
  const std::filesystem::path folder = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  const std::u16string path = Utf8ToUtf16((folder / "bench_library.osl").string());

  std::unique_ptr<GlobalVariables> block = JoinedBlock();
  if (!block) return 1;

  LibraryFileDetails *lib = nullptr;
  CreateLibraryDatabaseInMemory(nullptr, 0, u"Bench", &lib);
  const auto buildStart = Clock::now();
  LibraryBuilder builder(lib);
  for (int i = 0; i < kVehicles; ++i) builder.Vehicle(i);
  ForceObjectMapRebuild(lib);
  std::printf("library: %d vehicles built in %.3f s\n", kVehicles,
              std::chrono::duration<double>(Clock::now() - buildStart).count());

  // The body as WriteDataFile receives it; it appends the closing eight bytes itself.
  const std::vector<uint8_t> body = BodyOf(lib);
  std::vector<uint8_t> whole = body;
  whole.insert(whole.end(), 8, 0);
  const double megabytes = double(whole.size()) / 1e6;
  std::printf("body: %zu bytes in %zu pieces\n", whole.size(), (whole.size() + kStreamBufferSize - 1) / kStreamBufferSize);

  WriteStreamDetails ws;
  const char *title = GetContainerTitles(CONTAINER_VEHICLE_LIBRARY).Current;
  const double containerWrite = BestSeconds(
      [&] {
        InitWriteStreamToBuffer(&ws, kStreamBufferSize, 1, FlushWriteStreamBuffer);
        WriteBytesToStreamBuffer(&ws, body.data(), uint32_t(body.size()));
      },
      [&] {
        if (WriteDataFile(&ws, path.c_str(), title, 0) != 1) std::fprintf(stderr, "WriteDataFile failed\n");
      });
  ReadStreamDetails rs;
  uint8_t header[kContainerHeaderBytes];
  const double containerRead = BestSeconds([&] { FreeReadStreamBuffers(&rs); },
                                           [&] {
                                             if (ReadDataFile(&rs, header, path.c_str(), nullptr, nullptr, title, nullptr) != 1)
                                               std::fprintf(stderr, "ReadDataFile failed\n");
                                           });
  FreeReadStreamBuffers(&rs);

  std::vector<std::vector<uint8_t>> packed;
  const double zlibCompress = BestSeconds([&] { packed.clear(); },
                                          [&] {
                                            for (size_t at = 0; at < whole.size(); at += kStreamBufferSize) {
                                              const uLong n = uLong(std::min<size_t>(kStreamBufferSize, whole.size() - at));
                                              std::vector<uint8_t> out(compressBound(n));
                                              uLongf length = out.size();
                                              compress(out.data(), &length, whole.data() + at, n);
                                              out.resize(length);
                                              packed.push_back(std::move(out));
                                            }
                                          });
  // Restored into one body-sized area, piece after piece, as a reader needs the whole body.
  std::vector<uint8_t> restored(whole.size());
  const double zlibUncompress = BestSeconds([] {},
                                            [&] {
                                              size_t at = 0;
                                              for (const std::vector<uint8_t> &piece : packed) {
                                                uLongf length = uLongf(std::min<size_t>(kStreamBufferSize, restored.size() - at));
                                                uncompress(restored.data() + at, &length, piece.data(), uLong(piece.size()));
                                                at += length;
                                              }
                                            });
  if (restored != whole) std::fprintf(stderr, "zlib round trip differs\n");

  std::printf("container WriteDataFile: %8.1f MB/s\n", megabytes / containerWrite);
  std::printf("zlib compress:           %8.1f MB/s\n", megabytes / zlibCompress);
  std::printf("container ReadDataFile:  %8.1f MB/s\n", megabytes / containerRead);
  std::printf("zlib uncompress:         %8.1f MB/s\n", megabytes / zlibUncompress);
  std::printf("ratio write (container / zlib): %.3f\n", zlibCompress / containerWrite);
  std::printf("ratio read  (container / zlib): %.3f\n", zlibUncompress / containerRead);

  CreateLibraryDatabaseFile(nullptr, lib, path.c_str());
  CloseLibraryDatabase(nullptr, &lib);

  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  ColdOpen cold;
  cold.Seconds = 1e30;
  for (int i = 0; i < kRuns; ++i) {
    const ColdOpen run = OpenInFreshProcess(self, Utf16ToUtf8(path));
    if (run.Status != 1) std::fprintf(stderr, "cold open failed: %d\n", run.Status);
    if (run.Seconds < cold.Seconds) cold = run;
  }
  std::printf("cold open (fresh process, slot 7992): %.3f s, peak %.0f MB, %ld page faults (%d vehicles, rows %.1f MB)\n",
              cold.Seconds, cold.PeakMB, cold.PageFaults, cold.Vehicles, cold.RowMB);

  auto open = reinterpret_cast<OpenLibraryDatabaseSlot>(GVSlot(block.get(), SLOT_OpenLibraryDatabase));
  int32_t opened = 0;
  const double warm = BestSeconds([&] { CloseLibraryDatabase(nullptr, &lib); },
                                  [&] { opened = open(nullptr, 1, 0, 3, path.c_str(), &lib); });
  std::printf("warm open (this process, slot 7992):  %.3f s (status %d, %d vehicles)\n", warm, opened,
              lib ? CountLListElements(&lib->Vehicles) : 0);
  CloseLibraryDatabase(nullptr, &lib);
  ShutDownDatabase();
  std::filesystem::remove(Utf16ToUtf8(path));
  gGlobals = nullptr;
  return 0;
}
