// The roundabout example's standards files: its roundabout's standard saved as a junction standards file
// in the container form and as JSON beside the DXF, both read back, and the drawing settings with the
// junction pool written to an export-data file and read back into settings of their own.
#pragma once
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "db/DB_FILER.h"
#include "db/DB_FileReadJunctionStandardFile.h"
#include "dwg/DWG_DWGENTS.h"
#include "inc/LIB_JTN.h"
#include "platform/win/WinString.h"

#include <cstdio>
#include <string>

namespace standardsfiles {

inline std::string Name(const sChar *text) { return Utf16ToUtf8(sCharPtr(text)); }

// Reads path back and prints what it holds; true when it holds standard's copy.
inline bool ReadBack(const std::string &path, const char *form, const JunctionStandard *standard) {
  LibraryStandardFile *back = nullptr;
  const int32_t status = ReadInJunctionStandard(Utf8ToUtf16(path).c_str(), 1, nullptr, &back);
  const JunctionStandard *s = nullptr;
  for (void *r = back ? back->Records.Head : nullptr; r && !s; r = RecordHeader(r)->Next)
    if (RecordHeader(r)->StructID == STRUCTID_JunctionStandard_Roundabout) s = static_cast<const JunctionStandard *>(r);
  bool ok = status == 1 && s;
  if (ok) {
    int32_t plates = 0;
    for (auto *l = static_cast<const DesignStandard_SignageLocation *>(s->Signage.Locations.Head); l;
         l = static_cast<const DesignStandard_SignageLocation *>(l->Header.Next))
      plates += CountLListElements(&l->Signs);
    std::printf("  standards file %s (%s) read back: '%s', standard '%s': %d road-marking rows, %d sign locations "
                "with %d plates, %d design vehicles\n",
                path.substr(path.find_last_of('/') + 1).c_str(), form, Name(back->Head.Name).c_str(),
                Name(s->Head.Name).c_str(), int(CountLListElements(&s->Linage.Markings)),
                int(CountLListElements(&s->Signage.Locations)), int(plates),
                int(CountLListElements(&s->DesignVehicles.Vehicles)));
    ok = CountLListElements(&s->Linage.Markings) == CountLListElements(&standard->Linage.Markings) &&
         CountLListElements(&s->Signage.Locations) == CountLListElements(&standard->Signage.Locations);
  } else {
    std::printf("  standards file %s (%s) not read back: %d\n", path.c_str(), form, int(status));
  }
  DropJunctionStandardFile(&back);
  return ok;
}

// folder: where the files go. True when everything was written and read back.
inline bool SaveAndReadBack(DrawingSettings *settings, JunctionStandard *standard, const std::string &folder) {
  LibraryStandardFile *file = NewJunctionStandardFile(nullptr, u"Roundabout example standards");
  JunctionStandard *copy = file ? NewJunctionStandard(file, 0, nullptr, settings, standard) : nullptr;
  if (copy) CopyTosChar(SCHAR_TAG, &copy->Head.Name, u"Four-arm roundabout");
  const std::string container = folder + "/RoundaboutStandards.osj", json = folder + "/RoundaboutStandards-json.osj";
  bool ok = copy && WriteOutJunctionStandard(file, Utf8ToUtf16(container).c_str(), 0) == 1 &&
            WriteOutJunctionStandard(file, Utf8ToUtf16(json).c_str(), 1) == 1;  // metres and km/h
  ok = ok && ReadBack(container, "container", copy);
  ok = ok && ReadBack(json, "JSON", copy);
  DropJunctionStandardFile(&file);

  // The drawing settings with the junction pool, through an export-data file.
  const std::string exported = folder + "/RoundaboutSettings.osx";
  DwgEntityDrawing *other = ok ? NewDwgDrawing(1) : nullptr;
  DrawingSettings *read = other ? AllocateDrawingSettings(other, 0) : nullptr;
  ok = read && WriteOutExportedData(settings, Utf8ToUtf16(exported).c_str(), 1, 0, 0) == 1 &&
       ReadInExportedData(read, Utf8ToUtf16(exported).c_str(), nullptr, 1, 0, 1, 0, 0, 0, 0, 0) == 1 &&
       read->JunctionStandardPool;
  if (ok) {
    int32_t standards = 0;
    for (void *r = read->JunctionStandardPool->Records.Head; r; r = RecordHeader(r)->Next)
      standards += RecordHeader(r)->StructID == STRUCTID_JunctionStandard_Roundabout ? 1 : 0;
    std::printf("  drawing settings with the junction pool read back from %s: %d roundabout standard(s) in the pool\n",
                exported.substr(exported.find_last_of('/') + 1).c_str(), int(standards));
    ok = standards == 1;
  }
  if (read) ReleaseDrawingSettings(&read);
  DropDwgDrawing(&other);
  return ok;
}

}  // namespace standardsfiles
