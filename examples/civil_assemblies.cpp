/*
** The assembly block files a civil-edition installation ships beside the system: the corridor of a
** roundabout loads its roundel, lane and cut-and-fill assemblies from them when the drawing lacks them. The
** twelve stand-in files ("Pelorin Roundel", "Pelorin Lane", "Pelorin Cut Fill", each for both driving sides
** and both unit systems, in the stored form) are written under "<library>/assemblies/Geodrin2018".
**
** Usage: civil_assemblies <product library folder>
** Exit code 0 when all twelve were written; 1 when any could not be, said as "<library>: cannot be written:
** <reason>" (no folder name, or a folder that cannot be made or written into, is said before anything is
** written).
*/
#include "platform/geodrin/GdModel.h"
#include "platform/host/FileCheck.h"
#include "tests/fixtures/civil/AssemblyFixtures.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <product library folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / "assemblies" / "Geodrin2018";
  if (!MakeOutputFolder(argv[1], std::filesystem::path("assemblies") / "Geodrin2018")) return 1;
  gdRegisterClasses();
  int written = 0;
  std::string reason;
  try {
    written = assemblyfixtures::WriteAssemblyBlockFiles(argv[1]);
  } catch (const std::filesystem::filesystem_error &error) {
    // The folders could not be made after all (changed since the check): the system's reason is said below.
    reason = error.code().message();
  }
  gdUnregisterClasses();
  std::printf("%d assembly block files written\n", written);
  if (written == 12) return 0;
  if (reason.empty()) reason = std::to_string(12 - written) + " of the 12 files could not be made in " + folder.string();
  std::fprintf(stderr, "%s: cannot be written: %s\n", argv[1], reason.c_str());
  return 1;
}
