/*
** write_seeds: writes the seed inputs of the fuzz targets whose readers take whole files, with the
** engine's and the host stand-in's own writers, into CORPUS/<target>/ (fuzz/corpus in the source tree):
** every kind of stored file in its container form (and its JSON form where it has one) for
** fuzz_data_files, the language resource file and a class-list library for fuzz_text_files, a
** line-type file and a registry store for fuzz_host_files, the JSON settings group for
** fuzz_settings_json, and the host stand-in's default drawing as DXF for fuzz_vendrak_dxf. Each seed of
** a target with a first selector byte starts with it. Prints each file written. The full junction
** standards file's seeds come from the database tests (OSTR_FUZZ_CORPUS, JunctionStandardFileTest).
**
** Usage: fuzz_write_seeds CORPUS
*/
#include "fuzz/FuzzEngineBlock.h"

#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_TEXT.h"
#include "db/DB_DBFILE.h"
#include "db/DB_FILER.h"
#include "db/DB_FileReadJunctionStandardFile.h"
#include "dwg/DWG_DWGENTS.h"
#include "inc/LIB_JTN.h"
#include "inc/StructIDs.h"
#include "pbb/PBB_MEMORY.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/win/WinString.h"
#include "prk/PRK_STANDARDS.h"
#include "tests/fixtures/test_vehicles/TestVehicles.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path gCorpus;
fs::path gScratch;
bool gOk = true;

void Put(const std::string &target, const std::string &name, int selector, const std::string &bytes) {
  const fs::path folder = gCorpus / target;
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  if (selector >= 0) out.put(char(selector));
  out << bytes;
  std::printf("%s\n", (folder / name).string().c_str());
}

std::string Slurp(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file that write makes at a scratch path, read back as a seed of fuzz_data_files.
void FileSeed(const std::string &name, int selector, const std::function<int32_t(const char16_t *)> &write) {
  const fs::path path = gScratch / name;
  if (write(Utf8ToUtf16(path.string()).c_str()) != 1) {
    std::fprintf(stderr, "write_seeds: %s was not written\n", name.c_str());
    gOk = false;
    return;
  }
  const std::string bytes = Slurp(path);
  Put("fuzz_data_files", name, selector, bytes);
  fs::remove(path);
}

void DataFileSeeds() {
  TestVehicle vehicle = MakeTractorSemitrailer();
  FileSeed("vehicle_library", 2, [&](const char16_t *path) {
    return CreateLibraryDatabaseFile(nullptr, vehicle.library, path);
  });
  // The same file through the container layer alone and as each kind's block list.
  const std::string library = Slurp(gCorpus / "fuzz_data_files" / "vehicle_library").substr(1);
  Put("fuzz_data_files", "container_vehicle_library", 0, library);
  Put("fuzz_data_files", "container_blocks_vehicle_library", 1 + 8 * CONTAINER_VEHICLE_LIBRARY, library);

  ParkingLayoutStandardFile *parking = NewParkingLayoutStandardFile(nullptr, u"Seed Parking Standards");
  if (parking) NewParkingLayoutStandard(parking, nullptr, nullptr, nullptr);
  for (uint32_t units : {0u, 1u, 2u})
    FileSeed(units ? "parking_standard_json_" + std::to_string(units) : "parking_standard", 3,
             [&](const char16_t *path) { return WriteOutParkingStandard(parking, path, units); });
  DropParkingLayoutStandardFile(&parking);

  BoardingBridgeLibraryFile *bridges = NewBoardingBridgeLibraryFile(nullptr, u"Seed Gates");
  if (bridges) NewBoardingBridgeDefinition(bridges, nullptr, nullptr, nullptr);
  FileSeed("bridge_library", 4, [&](const char16_t *path) { return WriteOutBoardingBridgeLibrary(bridges, path); });
  DropBoardingBridgeLibraryFile(&bridges);

  LibraryStandardFile *junctions = NewJunctionStandardFile(nullptr, u"Seed Junction Standards");
  LibraryStandardGroup *group = junctions ? NewJunctionStandardGroup(junctions, nullptr, u"Roundabouts") : nullptr;
  if (group) NewJunctionStandard(junctions, STRUCTID_JunctionStandard_Roundabout, &group->Head, nullptr, nullptr);
  for (uint32_t units : {0u, 1u})
    FileSeed(units ? "junction_standard_json" : "junction_standard", 5,
             [&](const char16_t *path) { return WriteOutJunctionStandard(junctions, path, units); });
  DropJunctionStandardFile(&junctions);

  DwgEntityDrawing *drawing = NewDwgDrawing(1);
  DrawingSettings *settings = drawing ? AllocateDrawingSettings(drawing, 0) : nullptr;
  for (uint32_t units : {0u, 1u, 3u})
    FileSeed(units ? "export_data_json_" + std::to_string(units) : "export_data", 6,
             [&](const char16_t *path) { return WriteOutExportedData(settings, path, 1, 0, units); });
  // The settings group of the JSON export files on its own, for fuzz_settings_json: the document without
  // its byte-order mark, the selector its unit system (and again read as a settings file).
  for (uint32_t units : {1u, 3u}) {
    std::string json = Slurp(gCorpus / "fuzz_data_files" / ("export_data_json_" + std::to_string(units)));
    if (json.size() > 1) json.erase(0, 1);
    if (json.rfind("\xEF\xBB\xBF", 0) == 0) json.erase(0, 3);
    Put("fuzz_settings_json", "settings_json_" + std::to_string(units), int(units), json);
    Put("fuzz_settings_json", "settings_file_json_" + std::to_string(units), int(units | 4u), json);
  }
  FileSeed("drawing_model", 7, [&](const char16_t *path) { return WriteOutDwgEntityDrawing(drawing, path); });
  if (settings) ReleaseDrawingSettings(&settings);
  DropDwgDrawing(&drawing);
}

// The language resource file: the header, then sections of (tag, count, entries of id, length with the
// terminating zero, text).
void TextFileSeeds() {
  std::string file;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) file.push_back(char((v >> (8 * i)) & 0xFF));
  };
  auto chars = [&](const std::u16string &text, bool zero) {
    for (char16_t c : text) {
      file.push_back(char(c & 0xFF));
      file.push_back(char(c >> 8));
    }
    if (zero) file.append(2, '\0');
  };
  u32(kResourceTextFileMagic);
  u32(kResourceTextFileVersion);
  file.append(32, '\0');
  const struct {
    const char16_t *tag;
    std::vector<std::pair<uint32_t, std::u16string>> entries;
  } sections[] = {{u"ENG", {{10568, u"%1 loading"}, {10570, u"%1 loaded."}}},
                  {u"FRA", {{10570, u"%1 charg\u00e9."}}},
                  {u"DEU", {{10570, u"%1 geladen."}, {10571, std::u16string(300, u'L')}}}};
  for (const auto &section : sections) {
    u32(uint32_t(std::char_traits<char16_t>::length(section.tag)));
    chars(section.tag, false);
    u32(uint32_t(section.entries.size()));
    for (const auto &[id, text] : section.entries) {
      u32(id);
      u32(uint32_t(text.size() + 1));
      chars(text, true);
    }
  }
  for (int language = 0; language < 4; ++language)
    Put("fuzz_text_files", "resources_language_" + std::to_string(language + 1), 2 * language, file);
  Put("fuzz_text_files", "class_list", 1, "CLASS Rigid trucks\nLORRY10 Ten tonne lorry\nCLASS Buses\nBUS12 Bus\n");
}

void HostFileSeeds() {
  Put("fuzz_host_files", "linetypes", 0,
      "*DASHED,Dashed __ __ __\nA,.5,-.25\n*CENTER,Center ____ _ ____\nA,1.25,-.25,.25,-.25\n"
      ";; a comment\n*DOT,Dot . . .\nA,0,-.25\n");
  Put("fuzz_host_files", "registry", 1,
      "[Software]\n[Software\\Korvenet]\nInstallPath=/opt/korvenet\nLanguage=dword:00000002\n"
      "[Software\\Korvenet\\Pelorin]\nVersion=22.0\n");
  // The stand-in's default drawing as it writes it.
  VdDbDatabase db(true);
  std::string dxf;
  if (db.writeDxfText(&dxf) == Vd_eOk) {
    Put("fuzz_vendrak_dxf", "default_drawing.dxf", -1, dxf);
  } else {
    std::fprintf(stderr, "write_seeds: the stand-in's drawing was not written as DXF\n");
    gOk = false;
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS\n", argv[0]);
    return 2;
  }
  gCorpus = argv[1];
  std::string folder = (fs::temp_directory_path() / "ostr_seeds_XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  gScratch = folder;
  SetUpEngineBlock();
  DataFileSeeds();
  TextFileSeeds();
  HostFileSeeds();
  fs::remove_all(gScratch);
  return gOk ? 0 : 1;
}
