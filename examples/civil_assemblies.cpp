/*
** The assembly block files a civil-edition installation ships beside the system: the corridor of a
** roundabout loads its roundel, lane and cut-and-fill assemblies from them when the drawing lacks them. The
** twelve stand-in files ("Pelorin Roundel", "Pelorin Lane", "Pelorin Cut Fill", each for both driving sides
** and both unit systems, in the stored form) are written under "<library>/assemblies/Geodrin2018".
**
** Usage: civil_assemblies <product library folder>
** Exit code 0 when all twelve were written; 1, with the folder named, when any could not be.
*/
#include "platform/geodrin/GdModel.h"
#include "tests/fixtures/civil/AssemblyFixtures.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <product library folder>\n", argv[0]);
    return 2;
  }
  gdRegisterClasses();
  int written = 0;
  try {
    written = assemblyfixtures::WriteAssemblyBlockFiles(argv[1]);
  } catch (const std::filesystem::filesystem_error &) {
    // The folders could not be made (a part of the path is a file, or may not be written): said below.
  }
  gdUnregisterClasses();
  std::printf("%d assembly block files written\n", written);
  if (written != 12) std::fprintf(stderr, "%s: cannot be written\n", argv[1]);
  return written == 12 ? 0 : 1;
}
