/*
** Fuzz target of the readers of the drawing-model record, the drawing settings record and the junction
** record: any bytes as the binary body a drawing-model or export-data file hands them, read into a
** drawing, a settings record or a junction the way the file kinds do, each dropped afterwards.
**
** The first byte picks the record (bit 0: drawing model; else bit 1: a junction, a roundabout unless bit
** 2 asks for an intersection; else the settings); the rest is the body (its first long the data version).
*/
#include "fuzz/FuzzEngineBlock.h"
#include "clay/CLAY_DEFAULTS.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_FileReadDwg.h"
#include "db/DB_FileReadJunctions.h"
#include "db/DB_FileReadSettings.h"
#include "db/DB_MAIN.h"
#include "dwg/DWG_DWGENTS.h"
#include "inc/GlobalVariables.h"

#include <cstdint>
#include <cstring>

namespace {

// The shared block (FuzzEngineBlock.h), made before the first input.
void SetUpOnce() { SetUpEngineBlock(); }

struct Body {
  const uint8_t *data;
  size_t size;
  bool given;
};

// The whole body as one window, then the end of data.
int32_t Refill(ReadStreamDetails *stream) {
  auto *body = static_cast<Body *>(stream->HostFilerContext);
  if (body->given || body->size == 0) {
    stream->WindowStart = stream->ReadPosition = stream->WindowEnd = nullptr;
    return stream->Status = -1;
  }
  body->given = true;
  stream->WindowStart = const_cast<uint8_t *>(body->data);
  stream->WindowEnd = stream->WindowStart + body->size;
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  SetUpOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  Body body{data + 1, size - 1, false};
  ReadStreamDetails stream;
  stream.Status = 1;
  stream.Refill = Refill;
  stream.HostFilerContext = &body;
  if (data[0] & 1) {
    DwgEntityDrawing *drawing = NewDwgDrawing(1);
    ReadEntityDrawingFromStream(&stream, u"DwgDrawing", drawing);
    DropDwgDrawing(&drawing);
  } else if (data[0] & 2) {
    Junction *junction = nullptr;
    CreateJunction(1, nullptr, &junction, (data[0] & 4) ? JUNCTION_Intersection : JUNCTION_Roundabout, nullptr);
    if (junction) ReadJunctionDetailsFromStream(&stream, u"Junction", junction);
    DropJunction(&junction);
  } else {
    int key = 0;
    DrawingSettings *settings = AllocateDrawingSettings(&key, 0);
    ReadDrawingSettingsFromStream(&stream, u"DwgSettings", settings, 0);
    ReleaseDrawingSettings(&settings);
  }
  return 0;
}
