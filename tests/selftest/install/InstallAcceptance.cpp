// The acceptance files of the test installation: one drawing-model file (".mlc"), one DXF file and one
// export-data file (".osx"), written by the engine's own writers. The two drawings hold a line, a circle
// and a closed polyline in model space, well away from the origin, so their extents are never all zero.
#include "clay/CLAY_SETTINGS.h"
#include "db/DB_FILER.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_DXFOUT.h"
#include "dwg/DWG_pline.h"
#include "platform/win/WinString.h"
#include "tests/selftest/install/SelfTestInstall.h"

#include <cstdio>

namespace {

DwgEntityDrawing *NewSampleDrawing() {
  DwgEntityDrawing *drawing = NewDwgDrawing(1);
  DwgEntityView *world = drawing ? WorldViewPtr(drawing) : nullptr;
  if (!world) {
    DropDwgDrawing(&drawing);
    return nullptr;
  }
  DwgEntity *model = &world->Entity;
  DwgEntityLine *line = NewDwgLine(model);
  DwgEntityCircle *circle = NewDwgCircle(model);
  DwgEntityPLine *outline = NewDwgPLine(model);
  if (!line || !circle || !outline) {
    DropDwgDrawing(&drawing);
    return nullptr;
  }
  line->StartPt = sPoint{1000.0, 2000.0, 0.0};
  line->EndPt = sPoint{1010.0, 2005.0, 0.0};
  circle->Center = sPoint{1005.0, 2010.0, 0.0};
  circle->Radius = 2.5;
  outline->PLine.Closed = 1;
  for (sPoint p : {sPoint{1000, 2020, 0}, sPoint{1004, 2020, 0}, sPoint{1004, 2023, 0}}) {
    sPLineVertex *v = NewsPLineVertex(&outline->PLine, __FILE__, __LINE__);
    if (!v) {
      DropDwgDrawing(&drawing);
      return nullptr;
    }
    v->Point = p;
  }
  return drawing;
}

bool Written(int32_t status, const std::u16string &path, std::vector<std::u16string> &files) {
  if (status != 1) {
    std::fprintf(stderr, "selftest installation: %s cannot be written (%d)\n", Utf16ToUtf8(path).c_str(), int(status));
    return false;
  }
  files.push_back(path);
  return true;
}

}  // namespace

bool InstallAcceptanceFiles(const std::u16string &folder, std::vector<std::u16string> &files) {
  DwgEntityDrawing *drawing = NewSampleDrawing();
  if (!drawing) return false;
  const std::u16string mlc = folder + u"/Sample.mlc", dxf = folder + u"/Sample.dxf", osx = folder + u"/Sample.osx";
  bool ok = Written(WriteOutDwgEntityDrawing(drawing, mlc.c_str()), mlc, files);
  drawing->DXFFormat = 2;
  ok = ok && Written(WriteDXF(drawing, dxf.c_str()), dxf, files);
  DropDwgDrawing(&drawing);
  // The export data of a drawing's settings, as a drawing of the product saves them.
  DwgEntityDrawing *owner = ok ? NewDwgDrawing(1) : nullptr;
  DrawingSettings *settings = owner ? AllocateDrawingSettings(owner, 0) : nullptr;
  ok = ok && settings && Written(WriteOutExportedData(settings, osx.c_str(), 1, 0, 0), osx, files);
  if (settings) ReleaseDrawingSettings(&settings);
  DropDwgDrawing(&owner);
  return ok;
}
