/*
** A drawing's junction standards pool: the engine starts as the object enabler starts it, a standards
** file "Demo Standards" gets a group "Roundabouts" holding a new default roundabout standard, and the
** standard is copied into the pool of a new drawing (which is never saved). The engine announces the
** copy on the host text channel; asking for the same standard again finds the copy already in the pool.
** Prints the pool's standards, their source and whether the copy's checksum equals the original's.
**
** Usage: junction_pool
*/
#include "HOST/VRX/OE_Main.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_LIST.h"
#include "inc/LIB_JTN.h"
#include "platform/win/WinString.h"

#include <cstdio>

int main() {
  if (!StartEngine()) {
    std::fprintf(stderr, "the engine did not start\n");
    return 1;
  }
  int result = 1;
  int key = 0;  // the drawing's identity
  DrawingSettings *settings = AllocateDrawingSettings(&key, 0);
  LibraryStandardFile *file = NewJunctionStandardFile(nullptr, u"Demo Standards");
  LibraryStandardGroup *group = NewJunctionStandardGroup(file, nullptr, u"Roundabouts");
  JunctionStandard *standard =
      group ? NewJunctionStandard(file, STRUCTID_JunctionStandard_Roundabout, &group->Head, settings, nullptr) : nullptr;
  if (settings && standard) {
    LibraryStandardFile *pool = JunctionStandardPoolOf(settings);
    JunctionStandard *copy = CopyJunctionStandardToPool(settings, pool, standard);
    JunctionStandard *again = CopyJunctionStandardToPool(settings, pool, standard);
    sChar *source = nullptr;
    GetRoundaboutStandardFullSource(standard, &source, u"|");
    std::printf("Standard: %s, source %s\n", Utf16ToUtf8(sCharPtr(standard->Head.Name)).c_str(),
                Utf16ToUtf8(sCharPtr(source)).c_str());
    std::printf("Pool standards: %d, copy found again: %s, checksum equal: %s\n",
                int(CountLListElements(&pool->Records)), again == copy ? "yes" : "no",
                JunctionStandardChecksum(copy) == JunctionStandardChecksum(standard) ? "yes" : "no");
    DropsChar(&source);
    result = copy && copy != standard && again == copy ? 0 : 1;
  }
  DropJunctionStandardFile(&file);
  ReleaseDrawingSettings(&settings);
  ShutDownHost();
  return result;
}
