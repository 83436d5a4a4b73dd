// A host module that refuses to load: its initialisation message replies 3.
#include "platform/vendrak/VdRxVdxApp.h"

#include <cstdio>

class RefusingApp : public VdRxVdxApp {
 public:
  int32_t On_kInitAppMsg(void *) override {
    std::printf("refusing module: initialisation message\n");
    return kVdRetError;
  }
  int32_t On_kUnloadAppMsg(void *) override {
    std::printf("refusing module: unload message\n");
    return kVdRetOk;
  }
};

VD_IMPLEMENT_VDX_ENTRYPOINT(RefusingApp)
