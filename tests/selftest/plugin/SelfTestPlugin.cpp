/*
** SelfTest.vrx: a small host module that runs the engine's built-in self tests from the host's command
** line. It binds to the engine's shared block as the product's host modules do (the host loads the
** engine module, the module's handshake export hands the block out) and adds one command, SELFTEST, in
** its own command group. SELFTEST asks for a sub-folder of the test folder (an empty answer: none) and
** the run's option text, calls the self-test entry through its block slot and prints the run's result
** (-11 when the entry's slot is empty, as the engine's own stubs answer). The command succeeds whenever
** the run took place: whether the tests passed is the result's business.
**
** Loaded in a script with "APPLOAD" and the answer "SelfTest.vrx" (the stand-in hosts load modules of
** their module folder only).
*/
#include "clay/CLAY_UnitTests.h"
#include "inc/GlobalVariables.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/win/WinModule.h"

#include <string>

namespace {

constexpr const char16_t *kEngineModule = u"ostr220_VDX.vdx";
constexpr const char16_t *kCommandGroup = u"OSTR_SELFTEST";
constexpr uint32_t kRunKPNEngineUnitTestsSlot = 6944;
constexpr int32_t kSlotEmpty = -11;

GlobalVariables *gBlock = nullptr;

VdStatus CommandSelfTest() {
  std::u16string subFolder, option;
  if (vdGetString(u"Sub-folder of the test folder <none>: ", &subFolder) != kVdRtNorm ||
      vdGetString(u"Option <none>: ", &option) != kVdRtNorm) {
    vdutPrintf(u"*Cancel*\n");
    return Vd_eInvalidInput;
  }
  subFolder = vdTrimmed(subFolder);
  option = vdTrimmed(option);
  // The block is gone once the engine has shut down; the slot is read at each run, never kept.
  auto run = gBlock ? reinterpret_cast<RunKPNEngineUnitTestsFn>(GVSlot(gBlock, kRunKPNEngineUnitTestsSlot)) : nullptr;
  if (!gBlock) {
    vdutPrintf(u"The engine's block is not bound; the self tests cannot run.\n");
    return Vd_eNotApplicable;
  }
  vdutPrintf(u"Self tests: sub-folder \"%ls\", option \"%ls\".\n", subFolder.c_str(), option.c_str());
  const int32_t result = run ? run(subFolder.empty() ? nullptr : subFolder.c_str(), option.c_str()) : kSlotEmpty;
  vdutPrintf(u"Self tests result: %i\n", result);
  return Vd_eOk;
}

class SelfTestApp : public VdRxVrxApp {
 public:
  int32_t On_kInitAppMsg(void *appId) override {
    if (const int32_t reply = VdRxVrxApp::On_kInitAppMsg(appId); reply != kVdRetOk) return reply;
    if (!vdrxLoadApp(kEngineModule)) {
      vdutPrintf(u"SelfTest: the engine module %ls cannot be loaded.\n", kEngineModule);
      return kVdRetError;
    }
    const VdRxModule *engine = vdrxFindModule(kEngineModule);
    typedef int32_t (*HandshakeFn)(int32_t, int32_t, int32_t, GlobalVariables **);
    auto handshake =
        engine ? reinterpret_cast<HandshakeFn>(GetProcAddress(engine->handle, "DLLSettingsPointer")) : nullptr;
    GlobalVariables *block = nullptr;
    if (!handshake || handshake(kSystemSize, kInterfaceVersion, kBlockCheckValue, &block) != 1 || !block) {
      vdutPrintf(u"SelfTest: the engine refused the block handshake.\n");
      return kVdRetError;
    }
    gBlock = block;
    vdedRegCmds()->addCommand(kCommandGroup, u"SELFTEST", u"SELFTEST", kVdCmdModal, CommandSelfTest);
    return kVdRetOk;
  }

  int32_t On_kUnloadAppMsg(void *appId) override {
    vdedRegCmds()->removeGroup(kCommandGroup);
    gBlock = nullptr;
    return VdRxVrxApp::On_kUnloadAppMsg(appId);
  }
};

}  // namespace

VD_IMPLEMENT_VDX_ENTRYPOINT(SelfTestApp)
