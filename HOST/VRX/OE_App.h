/*
** The object enabler's application object: CVDXApp on the host framework's VdRxVdxApp answers the
** initialisation message (refusal of foreign host programs, sibling module versions, the host's
** object-enabler registry key, class registration, engine start) and the unload message (classes
** unregistered, engine shut down). The module's exported vdrxEntryPoint routes to its one instance.
**
** Also the file-version helpers of the sibling check and _hdllInstance, the module's own instance.
*/
#pragma once
#include "HOST/COMMON/HostModuleVersion.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/win/WinTypes.h"

// This module's instance, stored when the module is attached to the process.
extern HMODULE _hdllInstance;

class CVDXApp : public VdRxVdxApp {
 public:
  // 0 when the module may stay, 3 when the host must unload it (nothing registered then).
  int32_t On_kInitAppMsg(void *appId) override;
  int32_t On_kUnloadAppMsg(void *appId) override;
  int32_t RegisterServerComponents() override;
};

// True when a file of that name (found without case) lies in this module's folder, carries a version
// record, and its major and minor version differ from this module's own; prints the two lines of the
// refusal on the host command line then. False in every other case.
bool IsDllModuleVersionInvalid(const char16_t *fileName);
// The two 32-bit halves of this module's file version (localGetDLLVersion of HostModuleVersion.h for
// another file). False when it has none.
bool localGetMyDLLVersion(DWORD *mostSignificant, DWORD *leastSignificant);
// The text unchanged; copied into destination (large enough) when one is given.
const char16_t *CharToVendrakChar(const char16_t *text, char16_t *destination);
