/*
** The core layer's life cycle and the module handshake.
**
** Every module initialisation is given (system size, interface version, block check value, block),
** always (64, 1802, -70792, block) from a caller of this build; it refuses to run on a mismatch,
** raises the header's version fields to at least its own, and stores its entry points.
** Results: 1 accepted, -1 refused.
*/
#pragma once
#include "inc/GlobalVariables.h"

struct sChar;

// One entry of a module's slot table: the slot's byte offset and the function stored there.
struct SlotEntry {
  uint32_t offset;
  void *function;
};

// The address of a function as a slot holds it.
template <typename F>
void *FunctionAddress(F *f) {
  return reinterpret_cast<void *>(f);
}

// Stores every entry of a module's slot table into the block.
template <size_t N>
void StoreSlots(GlobalVariables *gv, const SlotEntry (&slots)[N]) {
  for (const SlotEntry &s : slots) GVSlot(gv, s.offset) = s.function;
}

// The texts a module reports when it refuses the handshake (built-in text ids).
struct ModuleHandshakeTexts {
  uint32_t outOfDateTextID;      // system size or interface version refused
  uint32_t sizeMismatchTextID;   // block check value refused
};

// Steps shared by every engine module initialisation: stores block as this module's pointer, checks
// the triple (reporting the module's texts on the host text channel), then reconciles the header.
// Returns 1 or -1. The core layer's own initialisation has its own messages and guard.
int32_t RunModuleHandshake(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block,
                           const ModuleHandshakeTexts &texts);
// Sets the mismatch flag when the header is not this build's and raises it to at least this build.
void ReconcileHeaderVersion(GlobalVariables *block);

int32_t CLAYSystemSize();
int32_t CLAYSystemDebug();
// Each argument is an optional output. Text outputs: name >= 5, revision >= 1, date >= 12, time >= 9
// and path >= 512 characters. Returns 1.
int32_t GetCLAYDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                       int32_t *systemSize, int32_t *debug, char16_t *revision, char16_t *buildDate,
                       char16_t *buildTime, char16_t *modulePath);
int32_t InitialiseCLAYModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block);
// What every engine module's details function reports: the shared version, build date and revision,
// and the module's own name (nameChars including its end), system size, debug word, build time and the
// path of the module the block belongs to (at most 512 characters). Each output is optional. Returns 1.
struct EngineModuleIdentity {
  const char16_t *name;
  int32_t nameChars;
  int32_t systemSize;
  int32_t debug;
  const char16_t *buildTime;
  const GlobalVariables *block;
};
int32_t WriteEngineModuleDetails(const EngineModuleIdentity &module, char16_t *name, int32_t *major, int32_t *minor,
                                 int32_t *build, int32_t *releaseLevel, int32_t *systemSize, int32_t *debug,
                                 char16_t *revision, char16_t *buildDate, char16_t *buildTime, char16_t *modulePath);

typedef void (*StartUpCallback)();
// Zeroes the block, lets the host layer store its services (hostServices, may be null), writes the host
// title and kind and the version header, lets the host layer write its header (headerConfiguration, may
// be null) and runs the nine module initialisations in order (CLAY, DB, DRV, DWG, JTN, PBB, PRK, RPT,
// VIZ), stopping at the first that does not return 1. 1 when all accepted, else -1; a failed start
// leaves the block as far as it was filled.
int32_t StartUp(int32_t hostKind, const char16_t *applicationName, StartUpCallback hostServices,
                StartUpCallback headerConfiguration);
// Frees what the engine holds in the block, runs the module shutdowns, sets the core layer's gone flag
// (3340), clears its slot (6024) and this module's block pointer. Returns 1; a second call does nothing.
int32_t ShutDown();

// The extension settings files (INI folder's at 22528, documents settings folder's at 23552) and the
// one in force (24576: the documents one when UseMyDocumentsFolder is set). Returns the one start-up
// reads: the documents one when it is in force and exists, else the INI folder's.
const char16_t *ChooseExtensionSettingsFile(GlobalVariables *gv);

// Brings the template drawing settings back to what the start-up leaves: the missing default report
// styles added, the files a read opened through it closed (vehicle pool, parking, junction and bridge
// pools), and the four default reports when it holds none. Returns 1, -1 without a block.
int32_t ResetTemplateDrawingSettings(GlobalVariables *gv);

// A module initialisation as the start-up runs it.
typedef int32_t (*ModuleInitialisation)(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck,
                                        GlobalVariables *block);
constexpr int32_t kEngineModuleCount = 9;
// Test hook: the nine module initialisations in start-up order (the core layer's own first); the core
// layer's second run of the other eight takes entries 1 to 8. Null restores the engine's own table.
void SetEngineModuleInitialisations(const ModuleInitialisation *table);

// STRUCTID_FeatureLineCode: one localised feature-line code of the civil edition (list at 70768),
// filled by the host module; the engine's shutdown frees the records and their texts.
struct FeatureLineCode {
  StructHeader Header;
  int32_t Number;
  sChar *LocalisedCode;
  sChar *OriginalCode;
  sChar *Description;
};

// The engine module's one static block.
GlobalVariables *EngineGlobalVariables();
