/*
** Fuzz target of the host stand-in's outside text inputs: the input is read as a command script and run
** against commands that ask every kind of prompt (FUZZ_MESH undefined), or read as a surface mesh and a
** line projected onto it (FUZZ_MESH defined). Reading must give a status, never a crash or a leak.
*/
#include "platform/vendrak/VdDbSurface.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdScript.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
#ifdef FUZZ_MESH
  VdDbSurface surface;
  if (surface.setMeshFromText(text) == Vd_eOk) {
    VdDbLine line(VdGePoint3d(-100, -3, 0), VdGePoint3d(100, 7, 0));
    std::vector<VdDbEntity *> out;
    surface.projectOnToSurface(&line, VdGeVector3d(0, 0, 1), &out);
    for (VdDbEntity *e : out) delete e;
  }
#else
  static bool registered = false;
  if (!registered) {
    registered = true;
    vdSetCommandLineEcho(false);
    VdEdCommandStack *stack = vdedRegCmds();
    stack->addCommand(u"FUZZ", u"S", u"", 0, [] {
      std::u16string s;
      return vdGetString(u"s", &s) == kVdRtNorm ? Vd_eOk : Vd_eInvalidInput;
    });
    stack->addCommand(u"FUZZ", u"K", u"", 0, [] {
      std::u16string s;
      return vdGetKeyword(u"k", u"Yes No", &s) == kVdRtNorm ? Vd_eOk : Vd_eInvalidInput;
    });
    stack->addCommand(u"FUZZ", u"R", u"", 0, [] {
      double r;
      return vdGetReal(u"r", &r) == kVdRtNorm ? Vd_eOk : Vd_eInvalidInput;
    });
    stack->addCommand(u"FUZZ", u"P", u"", 0, [] {
      VdGePoint3d p;
      return vdGetPoint(u"p", &p) == kVdRtNorm ? Vd_eOk : Vd_eInvalidInput;
    });
    stack->addCommand(u"FUZZ", u"Q", u"", 0, [] {
      vdScriptQuit();
      return Vd_eOk;
    });
  }
  std::vector<std::u16string> lines;
  if (vdScriptRead(text, &lines, nullptr) == Vd_eOk) vdScriptRun(lines);
  vdClearCommandLineRecord();
  vdClearPromptRecord();
#endif
  return 0;
}
