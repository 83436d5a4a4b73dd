/*
** vdcoreconsole: the stand-in console-only host. Loads the engine module from its module folder as the
** host does (initialisation message: the engine starts and writes its start-up lines to the command
** line, which is this program's standard output), reports what the shared block handshake gave, loads
** the console host module, runs the command script, closes the drawing, sends the unload messages (the
** engine shuts down) and unloads the modules, the last loaded first. With --library FILE it also writes
** a small vehicle library named "Demo" to FILE through the engine's DB slots and opens it again (the
** engine announces it on the command line); with --dxf FILE it makes a small engine drawing through the
** drawing-model slots, writes it to FILE as DXF (format 2) and reads it back, printing its entity
** count; a FILE that cannot be written (its folder missing or a file, a folder itself) is said before
** anything is loaded, and the run ends with 1. A module that cannot be loaded (not found in the module folder, or refusing) is reported and the
** run goes on without it, but has failed. The test hook TESTSETTINGS asks the engine for the current
** drawing's settings. Exit code: 0; 2 for a failing or unknown script command; 1 for a failed library or
** DXF demo, or a module that was not loaded.
** Usage: vdcoreconsole [--modules FOLDER] [--script FILE] [--host-name NAME] [--library FILE] [--dxf FILE]
*/
#include "dwg/DWG_DWGENTS.h"
#include "inc/Export.h"
#include "inc/GlobalVariables.h"
#include "inc/KPN_InterOp.h"
#include "inc/LIB_JTN.h"
#include "inc/StructIDs.h"
#include "platform/host/FileCheck.h"
#include "platform/host/HostProgram.h"
#include "platform/host/KmxFixture.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct LibraryFileDetails;
typedef int32_t (*HandshakeFn)(int32_t, int32_t, int32_t, GlobalVariables **);

int Fail(const char *what) {
  std::fprintf(stderr, "vdcoreconsole: %s\n", what);
  return 1;
}

// The library demo through the DB slots: make "Demo", write it to path, close it, open it again.
int32_t LibraryDemo(GlobalVariables *block, const std::string &path) {
  typedef int32_t (*CreateInMemoryFn)(void *, int32_t, const char16_t *, LibraryFileDetails **);
  typedef int32_t (*CreateFileFn)(void *, LibraryFileDetails *, const char16_t *);
  typedef int32_t (*OpenFn)(void *, int32_t, int32_t, int32_t, const char16_t *, LibraryFileDetails **);
  typedef int32_t (*CloseFn)(void *, LibraryFileDetails **);
  auto create = reinterpret_cast<CreateInMemoryFn>(GVSlot(block, 7976));
  auto createFile = reinterpret_cast<CreateFileFn>(GVSlot(block, 7984));
  auto open = reinterpret_cast<OpenFn>(GVSlot(block, 7992));
  auto close = reinterpret_cast<CloseFn>(GVSlot(block, 8008));
  if (!create || !createFile || !open || !close) return -11;
  const std::u16string file = Utf8ToUtf16(path);
  LibraryFileDetails *library = nullptr;
  int32_t status = create(nullptr, 0, u"Demo", &library);
  if (status == 1) status = createFile(nullptr, library, file.c_str());
  std::printf("library %s written: %d\n", path.c_str(), status);
  close(nullptr, &library);
  if (status != 1) return status;
  status = open(nullptr, 0, 0, 3, file.c_str(), &library);
  std::printf("library %s reopened: %d\n", path.c_str(), status);
  close(nullptr, &library);
  return status;
}

// The size of the engine's block as its handshake tells it: the engine accepts exactly the negated
// size of its own block as the check value. The host's size and its two neighbours are asked (their
// refusal boxes are not echoed); -1 when the answers fit no single size.
int32_t EngineBlockBytes(HandshakeFn handshake) {
  PlatformSetMessageBoxEcho(false);
  int32_t accepted = -1, acceptedCount = 0;
  for (int32_t bytes : {kGlobalVariablesSize - 1, kGlobalVariablesSize, kGlobalVariablesSize + 1}) {
    GlobalVariables *ignored = nullptr;
    if (handshake(kSystemSize, kInterfaceVersion, -bytes, &ignored) == 1) {
      accepted = bytes;
      ++acceptedCount;
    }
  }
  PlatformClearMessageBoxes();
  PlatformSetMessageBoxEcho(true);
  return acceptedCount == 1 ? accepted : -1;
}

// The DXF demo through the drawing-model slots: a drawing with a line, a circle and a closed polyline
// in model space, written to path at format 2 and read back; 1 when all three entities come back.
int32_t DxfDemo(GlobalVariables *block, const std::string &path) {
  typedef DwgEntityDrawing *(*NewDrawingFn)(int32_t);
  typedef DwgEntityView *(*WorldViewFn)(DwgEntityDrawing *);
  typedef DwgEntityLine *(*NewLineFn)(DwgEntity *);
  typedef DwgEntityCircle *(*NewCircleFn)(DwgEntity *);
  typedef DwgEntityPLine *(*NewPLineFn)(DwgEntity *);
  typedef sPLineVertex *(*NewVertexFn)(sPLine *, const char *, int32_t);
  typedef int32_t (*WriteFn)(DwgEntityDrawing *, const char16_t *);
  typedef int32_t (*DropFn)(DwgEntityDrawing **);
  auto newDrawing = reinterpret_cast<NewDrawingFn>(GVSlot(block, 4824));
  auto worldView = reinterpret_cast<WorldViewFn>(GVSlot(block, 4896));
  auto newLine = reinterpret_cast<NewLineFn>(GVSlot(block, 4976));
  auto newCircle = reinterpret_cast<NewCircleFn>(GVSlot(block, 4952));
  auto newPLine = reinterpret_cast<NewPLineFn>(GVSlot(block, 4984));
  auto newVertex = reinterpret_cast<NewVertexFn>(GVSlot(block, 4992));
  auto writeDXF = reinterpret_cast<WriteFn>(GVSlot(block, 5088));
  auto dropDrawing = reinterpret_cast<DropFn>(GVSlot(block, 4816));
  if (!newDrawing || !worldView || !newLine || !newCircle || !newPLine || !newVertex || !writeDXF || !dropDrawing) return -11;
  DwgEntityDrawing *drawing = newDrawing(1);
  if (!drawing) return -1;
  DwgEntity *model = &worldView(drawing)->Entity;
  DwgEntityLine *line = newLine(model);
  line->EndPt = sPoint{10.0, 5.0, 0.0};
  newCircle(model)->Radius = 2.5;
  DwgEntityPLine *outline = newPLine(model);
  outline->PLine.Closed = 1;
  for (sPoint p : {sPoint{0, 0, 0}, sPoint{4, 0, 0}, sPoint{4, 3, 0}})
    if (sPLineVertex *v = newVertex(&outline->PLine, __FILE__, __LINE__)) v->Point = p;
  drawing->DXFFormat = 2;
  const std::u16string file = Utf8ToUtf16(path);
  const int32_t status = writeDXF(drawing, file.c_str());
  std::printf("drawing %s written as DXF (format 2): %d\n", path.c_str(), status);
  dropDrawing(&drawing);
  if (status != 1) return status;
  // The file read back through the reader's slot: the entities of its model space are counted.
  typedef DwgEntityDrawing *(*ReadFn)(const char16_t *);
  auto readDXF = reinterpret_cast<ReadFn>(GVSlot(block, 5096));
  if (!readDXF) return -11;
  DwgEntityDrawing *read = readDXF(file.c_str());
  if (!read) return -1;
  int32_t entities = 0;
  for (void *e = worldView(read)->Entities.Head; e; e = RecordHeader(e)->Next) ++entities;
  std::printf("drawing %s read back from DXF: %d entities\n", path.c_str(), entities);
  dropDrawing(&read);
  return entities == 3 ? 1 : -1;
}


// The engine's block between its unload message and its unloading: the engine has shut down.
GlobalVariables *gEngineBlock = nullptr;

// KMXIMPORT: plays the outside design program. The next line names a roundabout in INI form
// (KmxFixture.h); its records go to the two model-exchange exports of the loaded console module with the
// current drawing's database, and both results are printed.
VdStatus CommandKmxImport() {
  std::u16string path;
  if (vdGetString(u"KMX roundabout file: ", &path) != kVdRtNorm) return Vd_eInvalidInput;
  path = vdTrimmed(path);
  KPNRoundaboutData data;
  std::u16string error;
  if (!ReadKmxRoundaboutFixture(path, &data, &error)) {
    vdutPrintf(u"Cannot read the roundabout \"%ls\": %ls.\n", path.c_str(), error.c_str());
    return Vd_eInvalidInput;
  }
  const VdRxModule *module = vdrxFindModule(u"ostc220_VCX.vcx");
  auto version = module ? reinterpret_cast<KpnInterOpVersionFn>(GetProcAddress(module->handle, "kpnInterOp_version"))
                        : nullptr;
  auto handle = module ? reinterpret_cast<KpnInterOpHandleRoundaboutFn>(
                             GetProcAddress(module->handle, "kpnInterOp_handleRoundabout"))
                       : nullptr;
  if (!version || !handle) {
    vdutPrintf(u"The console module with the model-exchange interface is not loaded.\n");
    return Vd_eNotApplicable;
  }
  int32_t kpnVersion = 0, kpnBuild = 0, kpnInterface = 0;
  const bool agreed = version(1, kpnVersion, kpnBuild, kpnInterface);
  vdutPrintf(u"kpnInterOp_version: %ls (version %i, build %i, interface %i)\n", agreed ? u"true" : u"false",
             kpnVersion, kpnBuild, kpnInterface);
  if (!agreed) return Vd_eNotApplicable;
  const bool imported = handle(vdDocDatabase(), &data);
  vdutPrintf(u"kpnInterOp_handleRoundabout: %ls, %i arm records\n", imported ? u"true" : u"false",
             int32_t(data.arms.size()));
  return imported ? Vd_eOk : Vd_eNotApplicable;
}

// JUNCTIONSTANDARD: plays the junction standards files an installation ships. The next line is a GUID; an
// open standards file "Console Standards" gets a group "Roundabouts" with the engine's default roundabout
// standard, which takes that GUID (so a design program's standard identity finds it) and, as a shipped
// standard for compact roundabouts does, gives the circulatory lanes their width (5 m) and the kerb radii
// that fit a small inscribed circle (entry 20 m and 30 m at the island, exit 30 m and 40 m, 15 m between an
// exit and the next entry; the default standard's 60 m would not turn the entries into it).
VdStatus CommandJunctionStandard() {
  std::u16string guid;
  if (vdGetString(u"Standard GUID: ", &guid) != kVdRtNorm) return Vd_eInvalidInput;
  guid = vdTrimmed(guid);
  typedef void *(*NewFileFn)(void *, const char16_t *);
  typedef void *(*NewGroupFn)(void *, void *, const char16_t *);
  typedef void *(*NewStandardFn)(void *, int32_t, void *, void *, const void *);
  typedef int32_t (*CopyTextFn)(const char *, int32_t, sChar **, const char16_t *);
  auto newFile = gEngineBlock ? reinterpret_cast<NewFileFn>(GVSlot(gEngineBlock, 11240)) : nullptr;
  auto newGroup = gEngineBlock ? reinterpret_cast<NewGroupFn>(GVSlot(gEngineBlock, 11248)) : nullptr;
  auto newStandard = gEngineBlock ? reinterpret_cast<NewStandardFn>(GVSlot(gEngineBlock, 11256)) : nullptr;
  auto copyText = gEngineBlock ? reinterpret_cast<CopyTextFn>(GVSlot(gEngineBlock, 6312)) : nullptr;
  void *file = newFile && newGroup && newStandard && copyText ? newFile(nullptr, u"Console Standards") : nullptr;
  void *group = file ? newGroup(file, nullptr, u"Roundabouts") : nullptr;
  auto *standard = group ? static_cast<JunctionStandard *>(
                               newStandard(file, STRUCTID_JunctionStandard_Roundabout, group, nullptr, nullptr))
                         : nullptr;
  if (!standard || copyText(__FILE__, __LINE__, &standard->Head.GUID, guid.c_str()) != 1) {
    vdutPrintf(u"No junction standard could be made.\n");
    return Vd_eNotApplicable;
  }
  standard->Roundabout.Island.CirculatoryLaneWidth[0] = DesignStandardsValue{DSV_Default, 0, 0, 5000000};
  RoundaboutArmDesign &arm = standard->Roundabout.Arm;
  arm.EntryLineRadius = DesignStandardsValue{DSV_Default, 0, 0, 20000000};
  arm.ExitLineRadius = DesignStandardsValue{DSV_Default, 0, 0, 30000000};
  arm.EntryIslandRadius = DesignStandardsValue{DSV_Default, 0, 0, 30000000};
  arm.ExitIslandRadius = DesignStandardsValue{DSV_Default, 0, 0, 40000000};
  arm.EntryExitRadius = DesignStandardsValue{DSV_Default, 0, 0, 15000000};
  vdutPrintf(u"Junction standard %ls ready.\n", guid.c_str());
  return Vd_eOk;
}

// Test hook TESTSETTINGS: asks the engine for the current drawing's settings through its slot, as every
// engine command does first (a new drawing gets its settings object then); says whether it got them.
void RegisterTestCommands() {
  vdedRegCmds()->addCommand(u"VDCORETEST", u"TESTSETTINGS", u"TESTSETTINGS", kVdCmdModal, [] {
    typedef void *(*CurrentSettingsFn)();
    auto current = gEngineBlock ? reinterpret_cast<CurrentSettingsFn>(GVSlot(gEngineBlock, SLOT_CurrentDrawingSettingsPtr))
                                : nullptr;
    const bool got = current && current();
    vdutPrintf(got ? u"Drawing settings ready.\n" : u"No drawing settings.\n");
    return got ? Vd_eOk : Vd_eNotApplicable;
  });
  vdedRegCmds()->addCommand(u"VDCORETEST", u"KMXIMPORT", u"KMXIMPORT", kVdCmdModal, CommandKmxImport);
  vdedRegCmds()->addCommand(u"VDCORETEST", u"JUNCTIONSTANDARD", u"JUNCTIONSTANDARD", kVdCmdModal,
                            CommandJunctionStandard);
}

void AfterUnloadMessage(const VdRxModule &module) {
  if (module.name == u"ostr220_VDX.vdx" && gEngineBlock)
    std::printf("engine shut down: CLAY gone flag %d\n", gEngineBlock->CLAYGone);
}

// What the shared block handshake gave; null when the engine hands out none.
GlobalVariables *BlockReport(HMODULE engine) {
  auto handshake = reinterpret_cast<HandshakeFn>(GetProcAddress(engine, "DLLSettingsPointer"));
  if (!handshake) {
    Fail("the engine module exports no DLLSettingsPointer");
    return nullptr;
  }
  GlobalVariables *block = nullptr;
  int32_t result = handshake(kSystemSize, kInterfaceVersion, kBlockCheckValue, &block);
  std::printf("DLLSettingsPointer(%d, %d, %d): %d\n", kSystemSize, kInterfaceVersion, kBlockCheckValue, result);
  if (result != 1 || !block) {
    Fail("handshake refused");
    return nullptr;
  }
  const int32_t engineBlockBytes = EngineBlockBytes(handshake);
  std::printf("block: engine %d bytes, host %d bytes: %s\n", engineBlockBytes, kGlobalVariablesSize,
              engineBlockBytes == kGlobalVariablesSize ? "ok" : "MISMATCH");
  std::printf("version: %d.%d.%d release %d, build date %d, text \"%s\", mismatch flag %d\n", block->MajorVersion,
              block->MinorVersion, block->BuildNumber, block->ReleaseLevel, block->BuildDate,
              Utf16ToUtf8(block->VersionText).c_str(), block->VersionMismatch);
  std::printf("product: %s; module: %s; run mode %d\n", Utf16ToUtf8(block->ProductTitle).c_str(),
              Utf16ToUtf8(block->ModuleFileName).c_str(), block->RunMode);

  // What a host module sees: the engine's services through the block's slots.
  typedef int32_t (*DetailsFn)(char16_t *, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *,
                               char16_t *, char16_t *, char16_t *, char16_t *);
  typedef int32_t (*CoreStringFn)(uint32_t, char16_t *, int32_t, const char16_t *, const char16_t *,
                                  const char16_t *, const char16_t *);
  const struct { const char *group; uint32_t slot; } details[] = {{"CLAY", SLOT_GetCLAYDetails}, {"DB", 7952}};
  for (const auto &d : details) {
    auto fn = reinterpret_cast<DetailsFn>(GVSlot(block, d.slot));
    if (!fn) {
      std::printf("%s details: slot %u empty\n", d.group, d.slot);
      continue;
    }
    char16_t name[16], date[16], time[16], path[512];
    int32_t major = 0, minor = 0, build = 0;
    fn(name, &major, &minor, &build, nullptr, nullptr, nullptr, nullptr, date, time, path);
    std::printf("%s details (slot %u): %s %d.%d.%d built %s %s\n", d.group, d.slot, Utf16ToUtf8(name).c_str(),
                major, minor, build, Utf16ToUtf8(date).c_str(), Utf16ToUtf8(time).c_str());
  }
  if (auto text = reinterpret_cast<CoreStringFn>(GVSlot(block, SLOT_GetPNCoreString))) {
    char16_t line[256];
    text(10568, line, int32_t(sizeof line), u"Pelorin", nullptr, nullptr, nullptr);
    std::printf("text 10568: %s\n", Utf16ToUtf8(line).c_str());
  }
  return block;
}

}  // namespace

int main(int argc, char **argv) {
  HostProgramOptions options;
  if (!ParseHostOptions(argc, argv, "vdcoreconsole", u"vdcoreconsole.exe", true, &options)) return 2;
  // A file the demos cannot write is said before anything is loaded.
  if ((!options.library.empty() && !CheckOutputFile(options.library)) ||
      (!options.dxf.empty() && !CheckOutputFile(options.dxf)))
    return 1;
  PlatformSetMessageBoxEcho(true);
  RegisterBuiltInCommands();
  RegisterTestCommands();

  bool allLoaded = true;
  if (VdRxModule *engine = vdrxLoadModule(u"ostr220_VDX.vdx")) {
    std::printf("ostr220_VDX.vdx: initialisation reply %d\n", kHostAppOk);
    gEngineBlock = BlockReport(engine->handle);
  } else {
    allLoaded = false;
  }
  if (vdrxLoadModule(u"ostc220_VCX.vcx")) std::printf("ostc220_VCX.vcx: initialisation reply %d\n", kHostAppOk);
  else allLoaded = false;

  int exitCode = 0;
  if (!options.library.empty() && (!gEngineBlock || LibraryDemo(gEngineBlock, options.library) != 1))
    exitCode = Fail("the library demo failed");
  if (exitCode == 0 && !options.dxf.empty() && (!gEngineBlock || DxfDemo(gEngineBlock, options.dxf) != 1))
    exitCode = Fail("the DXF demo failed");
  if (exitCode == 0 && !options.script.empty()) exitCode = RunScriptFile(options.script);
  if (exitCode == 0 && !allLoaded) exitCode = 1;

  // Drawings close while the modules whose records they hold are still loaded.
  CloseDrawings();
  const bool engineLoaded = gEngineBlock != nullptr;
  vdrxUnloadModules(AfterUnloadMessage);
  gEngineBlock = nullptr;
  if (engineLoaded) std::printf("ostr220_VDX.vdx: unloaded\n");
  return exitCode;
}
