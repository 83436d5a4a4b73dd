/*
** The assembly block files a civil-edition installation ships beside the system: the corridor of a
** roundabout loads its roundel, lane and cut-and-fill assemblies from them when the drawing lacks them. The
** twelve stand-in files ("Pelorin Roundel", "Pelorin Lane", "Pelorin Cut Fill", each for both driving sides
** and both unit systems, in the stored form) are written under "<library>/assemblies/Geodrin2018".
**
** Usage: civil_assemblies <product library folder>
*/
#include "platform/geodrin/GdModel.h"
#include "tests/fixtures/civil/AssemblyFixtures.h"

#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <product library folder>\n", argv[0]);
    return 2;
  }
  gdRegisterClasses();
  const int written = assemblyfixtures::WriteAssemblyBlockFiles(argv[1]);
  gdUnregisterClasses();
  std::printf("%d assembly block files written\n", written);
  return written == 12 ? 0 : 1;
}
