// A host module that says on the command line when it gets its messages, and whether a drawing was
// still open at its unload message.
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdRxVdxApp.h"

class ProbeApp : public VdRxVdxApp {
 public:
  int32_t On_kInitAppMsg(void *) override {
    vdutPrintf(u"probe module: initialisation message\n");
    return kVdRetOk;
  }
  int32_t On_kUnloadAppMsg(void *) override {
    vdutPrintf(u"probe module: unload message, drawing open: %ls\n", vdDocDatabase() ? u"yes" : u"no");
    return kVdRetOk;
  }
};

VD_IMPLEMENT_VDX_ENTRYPOINT(ProbeApp)
