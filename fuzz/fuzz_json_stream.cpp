/*
** Fuzz target of the JSON back-end readers of the stream layer: any bytes as the JSON document of a
** read stream, read as a record header (CheckDataVersion and ReadHostInterfaceDataFromStream), as
** polylines, lists of polylines, long lists, points, colours and the section walk, the way the file
** container and the record readers would.
**
** The first byte picks the data version rules (a few versions around the thresholds of the readers);
** the rest is the document.
*/
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_FileReadCommon.h"
#include "db/DB_FileReadJson.h"
#include "db/DB_HostInterface.h"
#include "dwg/DWG_DWGENTS.h"
#include "inc/GlobalVariables.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const int32_t kVersions[] = {180147, -180147, 160001, 100599, 92300, 90000, 80299, 302, 0};

// A zeroed shared block and the units list, made once for the whole run (the list released at exit).
void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  static std::unique_ptr<GlobalVariables> block = std::make_unique<GlobalVariables>();
  std::memset(static_cast<void *>(block.get()), 0, sizeof(GlobalVariables));
  gGlobals = block.get();
  CreateUnitsList();
  std::atexit([] { ReleaseUnitsList(); });
}

// A read stream over the document, as SelectReadStreamFormat leaves it for a file with a byte-order mark.
bool Open(ReadStreamDetails *stream, const std::string &text, int32_t version) {
  std::string error;
  stream->JsonRoot = kpn::Dom::FromJson(text.c_str(), &error);
  if (!error.empty()) return false;
  stream->Status = 1;
  stream->DataVersion = version;
  const uint8_t header[120] = {0xEF, 0xBB, 0xBF};
  return SelectReadStreamFormat(stream, header, "title", nullptr) == 1;
}

void DropLines(LinkedList *lines) {
  for (void *record = lines->Head; record;) {
    void *next = RecordHeader(record)->Next;
    DropsPLineVertexList(&static_cast<sPLineRecord *>(record)->PLine);
    RELEASE_RECORD(record);
    record = next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  SetUpOnce();
  const int32_t version = kVersions[data[0] % (sizeof kVersions / sizeof kVersions[0])];
  const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);

  {
    ReadStreamDetails stream;
    if (!Open(&stream, text, version)) return 0;
    HostInterfaceData host{};
    if (CheckDataVersion(&stream, &host) == 1) ReadHostInterfaceDataFromStream(&stream, u"H", &host, 203);
    DropHostInterfaceData(&host);
  }
  {
    ReadStreamDetails stream;
    Open(&stream, text, version);
    sPLine polyline;
    ReadsPLineFromStream(&stream, u"P", &polyline);
    polyline.Drop();
    LinkedList lines{};
    ReadLinesFromStream(&stream, u"L", &lines, STRUCTID_sPLine);
    DropLines(&lines);
    int32_t list[12];
    ReadLongListFromStream(&stream, u"SavedVersions", list, 12);
    sPoint point{};
    ReadPointFromStream(&stream, u"Location", &point);
    uint32_t rgb = 0;
    ReadColourFromStream(&stream, u"RGB", &rgb);
  }
  {
    // Every section, every element entered, a polyline read inside each.
    ReadStreamDetails stream;
    Open(&stream, text, version);
    const int32_t ids[] = {1500, 1506, 1100, 1420, 203, 114};
    StreamSectionIterator sections(&stream, ids, 6);
    char16_t name[64];
    int32_t structId = 0;
    for (int32_t index; (index = sections.Next(&stream, name, 64, &structId)) >= 0;) {
      if (BeginReadStreamElement(&stream, name, index) == 1) {
        stream.Status = 1;
        sPLine polyline;
        ReadsPLineFromStream(&stream, u"P", &polyline);
        polyline.Drop();
      }
      EndReadStreamElement(&stream, name, index);
    }
  }
  return 0;
}
