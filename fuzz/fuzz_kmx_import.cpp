/*
** Fuzz target of the model-exchange imports of the console-host module, end to end: the engine and the
** delivered module loaded by the host stand-in playing the civil edition's console core, over a civil
** drawing with four road alignments and a ground surface (examples/kmx/crossroads.civil) and a junction
** standard open under the design program's identity, as the model-exchange tests have them.
**
** The first byte picks the import:
**   even  the rest is a roundabout in the caller's INI form (a scratch file), read by the caller
**         stand-in's reader and handed to the module's export `kpnInterOp_handleRoundabout`;
**   odd   the rest is taken apart (FuzzedDataProvider) into one to three parking-row records with their
**         vertices and special-bay ranges, imported one after another (so that a later one may update
**         or delete the row an earlier one made) through `HandleKMXparkingRowImport` on the engine's
**         block, against a parking standard of the drawing.
** Each input gets a fresh drawing, so nothing one input made is met by the next.
*/
#include "fuzz/FuzzScratchFile.h"

#include "HOST/KMX/KMX_Import.h"
#include "clay/CLAY_SETTINGS.h"
#include "inc/GlobalVariables.h"
#include "inc/KPN_InterOp.h"
#include "inc/LIB_JTN.h"
#include "inc/ParkingRecords.h"
#include "inc/StructIDs.h"
#include "platform/geodrin/GdModel.h"
#include "prk/PRK_STANDARDS.h"
#include "platform/host/KmxFixture.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

typedef int32_t (*HandshakeFn)(int32_t, int32_t, int32_t, GlobalVariables **);
constexpr const char16_t *kStandardGuid = u"{5C0F1E2A-7B3D-4E8F-9A61-2D4C8B7E0F13}";

GlobalVariables *gBlock = nullptr;
KpnInterOpHandleRoundaboutFn gHandle = nullptr;

[[noreturn]] void Fail(const char *what) {
  std::fprintf(stderr, "fuzz_kmx_import: %s\n", what);
  std::abort();
}

// The installation's junction standards file played: an open file holding a default roundabout standard.
void MakeJunctionStandard() {
  auto newFile = reinterpret_cast<decltype(&NewJunctionStandardFile)>(GVSlot(gBlock, 11240));
  auto newGroup = reinterpret_cast<decltype(&NewJunctionStandardGroup)>(GVSlot(gBlock, 11248));
  auto newStandard = reinterpret_cast<decltype(&NewJunctionStandard)>(GVSlot(gBlock, 11256));
  auto copyText = reinterpret_cast<int32_t (*)(const char *, int32_t, sChar **, const char16_t *)>(GVSlot(gBlock, 6312));
  LibraryStandardFile *file = newFile(nullptr, u"Fuzz Standards");
  LibraryStandardGroup *group = newGroup(file, nullptr, u"Roundabouts");
  JunctionStandard *standard = newStandard(file, STRUCTID_JunctionStandard_Roundabout, &group->Head, nullptr, nullptr);
  if (!group || !standard || copyText(__FILE__, __LINE__, &standard->Head.GUID, kStandardGuid) != 1)
    Fail("no junction standard");
}

// A new drawing with the civil model; its settings record.
DrawingSettings *FreshDrawing() {
  if (vdDocDatabase()) vdDocClose();
  if (vdDocNew() != Vd_eOk) Fail("no drawing");
  std::u16string error;
  const std::u16string civil = Utf8ToUtf16(std::string(OSTR_SOURCE_DIR) + "/examples/kmx/crossroads.civil");
  if (gdLoadDataFile(vdDocDatabase(), civil.c_str(), &error) != Vd_eOk) Fail("the civil drawing did not load");
  auto *settings = reinterpret_cast<DrawingSettings *(*)()>(GVSlot(gBlock, 3560))();
  if (!settings) Fail("no drawing settings");
  return settings;
}

std::u16string Text(FuzzedDataProvider &in, const std::vector<std::u16string> &usual) {
  if (in.ConsumeBool()) return usual[in.ConsumeIntegralInRange<size_t>(0, usual.size() - 1)];
  const std::string bytes = in.ConsumeRandomLengthString(24);
  return std::u16string(bytes.begin(), bytes.end());
}

// A coordinate: mostly a drawing's size, sometimes any double the bytes make.
double Number(FuzzedDataProvider &in, double scale) {
  return in.ConsumeBool() ? in.ConsumeFloatingPointInRange(-scale, scale) : in.ConsumeFloatingPoint<double>();
}

void ImportParkingRows(FuzzedDataProvider &in, DrawingSettings *settings) {
  gGlobals = gBlock;  // the import linked here works on the engine's block
  auto newStandard = reinterpret_cast<decltype(&NewParkingLayoutStandard)>(GVSlot(gBlock, 10192));
  ParkingLayoutStandard *standard = newStandard(settings->ParkingStandardPool, nullptr, settings, nullptr);
  if (!standard || !standard->GUID) Fail("no parking standard");
  const std::u16string guid = reinterpret_cast<const char16_t *>(standard->GUID + 1);
  const int32_t knownType = standard->DefaultBayType ? standard->DefaultBayType->ID : 0;
  const int32_t imports = in.ConsumeIntegralInRange(1, 3);
  for (int32_t i = 0; i < imports && in.remaining_bytes() > 0; ++i) {
    KMXParkingRowDetails details;
    details.Identity = Text(in, {u"KMX-ROW-1", u"KMX-ROW-2"});
    details.Name = Text(in, {u"Row A"});
    details.StandardIdentity = Text(in, {guid});
    details.BayType = in.ConsumeBool() ? knownType : in.ConsumeIntegral<int32_t>();
    std::vector<KMXParkingRowVertexDetails> vertices(in.ConsumeIntegralInRange<size_t>(0, 8));
    for (KMXParkingRowVertexDetails &v : vertices) {
      v.X = Number(in, 500.0);
      v.Y = Number(in, 500.0);
      v.Bulge = in.ConsumeBool() ? 0.0 : Number(in, 2.0);
    }
    std::vector<KMXParkingRowBayOverrides> ranges(in.ConsumeIntegralInRange<size_t>(0, 4));
    for (KMXParkingRowBayOverrides &r : ranges) {
      r.VertexNumber = in.ConsumeIntegralInRange(-2, 10);
      r.BayNumber = in.ConsumeIntegralInRange(-2, 50);
      r.BayCount = in.ConsumeBool() ? in.ConsumeIntegralInRange(-2, 50) : in.ConsumeIntegral<int32_t>();
      r.Side = in.ConsumeIntegralInRange(-2, 2);
      r.BayType = in.ConsumeBool() ? knownType : in.ConsumeIntegral<int32_t>();
      r.Width = in.ConsumeBool() ? in.ConsumeFloatingPointInRange(0.0, 6.0) : in.ConsumeFloatingPoint<double>();
    }
    // The counts are the caller's own: sometimes more or fewer than the records handed over.
    int32_t vertexCount = int32_t(vertices.size()), rangeCount = int32_t(ranges.size());
    if (in.ConsumeBool()) vertexCount = in.ConsumeIntegralInRange(-2, vertexCount);
    if (in.ConsumeBool()) rangeCount = in.ConsumeIntegralInRange(-2, rangeCount);
    HandleKMXparkingRowImport(settings, &details, vertices.empty() ? nullptr : vertices.data(), vertexCount,
                              ranges.empty() ? nullptr : ranges.data(), rangeCount);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  PlatformSetModuleSearchFolder(OSTR_BIN_DIR);
  vdSetHostExecutableName(u"/opt/Vendrak/vdcoreconsole.exe");
  vdSetCivilEdition(true);
  vdSetCommandLineEcho(false);
  gdRegisterClasses();
  VdRxModule *engine = vdrxLoadModule(u"ostr220_VDX.vdx");
  if (!engine) Fail("the engine did not load");
  auto handshake = reinterpret_cast<HandshakeFn>(GetProcAddress(engine->handle, "DLLSettingsPointer"));
  if (!handshake || handshake(64, 1802, -70792, &gBlock) != 1) Fail("the engine refused the handshake");
  VdRxModule *module = vdrxLoadModule(u"ostc220_VCX.vcx");
  if (!module) Fail("the console-host module did not load");
  gHandle = reinterpret_cast<KpnInterOpHandleRoundaboutFn>(GetProcAddress(module->handle, "kpnInterOp_handleRoundabout"));
  if (!gHandle) Fail("the module has no roundabout import");
  MakeJunctionStandard();
  // The modules go as a host closing down unloads them, before the process's own end.
  std::atexit([] {
    if (vdDocDatabase()) vdDocClose();
    vdrxUnloadModules();
    gdUnregisterClasses();
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  DrawingSettings *settings = FreshDrawing();
  vdClearCommandLineRecord();
  if (data[0] % 2 == 0) {
    FuzzScratchFile file(data + 1, size - 1, ".kmx");
    if (file.Path().empty()) return 0;
    KPNRoundaboutData read;
    std::u16string error;
    if (ReadKmxRoundaboutFixture(Utf8ToUtf16(file.Path()), &read, &error)) gHandle(vdDocDatabase(), &read);
  } else {
    FuzzedDataProvider in(data + 1, size - 1);
    ImportParkingRows(in, settings);
  }
  return 0;
}
