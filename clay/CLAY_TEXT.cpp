/*
** Texts and messages. The built-in table here holds only the texts that the module handshake and the
** allocator show; the complete table and the localized resource texts replace it.
*/
#include "clay/CLAY_TEXT.h"

#include "clay/CLAY_STUBS.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinString.h"

namespace {

struct BuiltInText {
  uint32_t id;
  const char16_t *text;
};

const BuiltInText kBuiltInTexts[] = {
    {10001, u"%%"},
    {10005, u"Load Aborted:-CLAY.DLL is out of date."},
    {10010, u"Load Aborted:- Global data block size mismatch in RPT"},
    {10011, u"Load Aborted:- RPT.DLL is out of date."},
    {10017, u"Load Aborted:- Global data block size mismatch in DRV"},
    {10018, u"Load Aborted:- DRV.DLL is out of date."},
    {10022, u"Load Aborted:- Global data block size mismatch in DB"},
    {10023, u"Load Aborted:- DB.DLL is out of date."},
    {10244, u"Load Aborted:-PRK.DLL is out of date."},
    {10245, u"Load Aborted:- Global data block size mismatch in PRK"},
    {10778, u"Load Aborted:- JTN.DLL is out of date."},
    {10779, u"Load Aborted:- Global data block size mismatch in JTN"},
    {10885, u"Load Aborted:-PBB.DLL is out of date."},
    {10886, u"Load Aborted:- Global data block size mismatch in PBB"},
    {11247, u"Pelorin is out of memory."},
};

bool gMessageBoxesEnabled = false;

}  // namespace

int32_t GetPNCoreString(uint32_t id, char16_t *buffer, int32_t bufferBytes, const char16_t *, const char16_t *,
                        const char16_t *, const char16_t *) {
  if (!buffer || bufferBytes < 2) return -1;
  buffer[0] = 0;
  for (const BuiltInText &t : kBuiltInTexts) {
    if (t.id == id) {
      WStrCpy(buffer, size_t(bufferBytes) / 2, t.text);
      return 1;
    }
  }
  return -1;
}

void DisplayCoreString(uint32_t id, const char16_t *a1, const char16_t *a2) {
  char16_t text[2048];
  GetPNCoreString(id, text, int32_t(sizeof text), a1, a2, nullptr, nullptr);
  DisplayCADText(text);
}

int32_t DisplayMsgBoxText(HWND owner, const char16_t *text, const char16_t *title, UINT flags, int32_t defaultResult) {
  if (gMessageBoxesEnabled)
    return MessageBoxW(owner, text, title ? title : GetProductTitle(false), flags);
  DisplayCADText(text);
  return defaultResult;
}

void EnableMessageBoxes() { gMessageBoxesEnabled = true; }

const char16_t *GetProductTitle(bool civilTitle) {
  GlobalVariables *gv = gGlobals;
  if (!gv) return u"Korvenet Pelorin";
  if (gv->IsGeodrin) return u"Geodrin";
  if (civilTitle && GVSlot(gv, SLOT_ListOfSurfacesGeodrin) == nullptr) return u"Korvenet Pelorin";
  if (civilTitle) return u"Geodrin";
  return u"Korvenet Pelorin";
}
