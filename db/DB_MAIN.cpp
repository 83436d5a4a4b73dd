/*
** The library database module: entries, handshake, slot table and shutdown (see DB_MAIN.h).
**
** The module's block pointer is its own, apart from the deliverable's gGlobals: it is kept before the
** handshake checks so that a refusal can be shown, and forgotten again after a refusal, so that a
** refused block is never used by a later call.
*/
#include "db/DB_MAIN.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_AXLEGRPS.h"
#include "db/DB_AXLES.h"
#include "db/DB_COUPLING.h"
#include "db/DB_DBFILE.h"
#include "db/DB_FILER.h"
#include "db/DB_FileReadBridges.h"
#include "db/DB_FileReadCommon.h"
#include "db/DB_FileReadJunctionStandardFile.h"
#include "db/DB_FileReadJunctions.h"
#include "db/DB_FileReadSettings.h"
#include "db/DB_FileReadParking.h"
#include "db/DB_FileReadPaths.h"
#include "db/DB_LINKAGES.h"
#include "db/DB_OBJATTRIB.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_OLDUNITS.h"
#include "db/DB_ROWS.h"
#include "db/DB_SHAPEGRP.h"
#include "db/DB_SHAPES.h"
#include "db/DB_StandardObject.h"
#include "db/DB_UnitTests.h"
#include "db/DB_UNITS.h"
#include "db/DB_VEHICLES.h"
#include "db/DB_VERTICES.h"
#include "db/DB_WarningSymbols.h"
#include "general/GEN_VERSION.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

namespace {

// Connects the library database module to the engine's global block and takes it down again.
// Initialisation runs the handshake on the block it is given and, once that passes, stores the
// addresses of the module's services in the block's slots, through which callers holding the block
// reach them. Shutdown closes the libraries still on the block's list, marks the module as gone
// and withdraws its own slot. Both ends share this pointer, which is null until initialisation
// begins and again after a refusal, and which decides whether shutdown has anything to do.
GlobalVariables *gDBBlock = nullptr;

// The module's identity; the build time is the module's own, not the core layer's.
constexpr const char16_t *kDBModuleName = u"DB";
// A literal rather than __TIME__, so rebuilding the module does not change the time it reports.
constexpr const char16_t *kDBBuildTimeText = u"07:50:54";

// Filled by position and handed to RunModuleHandshake as a pair; exchanging the two numbers would
// exchange their roles there.
const ModuleHandshakeTexts kDBHandshakeTexts{10023, 10022};

// The services of the DB slot group built so far, in slot order. 7960, 8448 and 8584 are never filled.
void StoreDBSlots(GlobalVariables *gv) {
  // Functions of many different signatures share this one array, so the compiler no longer checks
  // a caller's idea of a signature against the real one. Changing the parameters of a function
  // listed here means changing each caller that goes through its slot as well. An entry must also
  // pair a slot with its own function, since a mismatched pair would still compile.
  const SlotEntry slots[] = {
      {SLOT_DBSystemSize, FunctionAddress(DBSystemSize)},
      {SLOT_DBSystemDebug, FunctionAddress(DBSystemDebug)},
      {SLOT_GetDBDetails, FunctionAddress(GetDBDetails)},
      {SLOT_ShutDownDatabase, FunctionAddress(ShutDownDatabase)},
      {SLOT_CreateLibraryDatabaseInMemory, FunctionAddress(CreateLibraryDatabaseInMemory)},
      {SLOT_CreateLibraryDatabaseFile, FunctionAddress(CreateLibraryDatabaseFile)},
      {SLOT_OpenLibraryDatabase, FunctionAddress(OpenLibraryDatabase)},
      {SLOT_UpdateLibraryDatabase, FunctionAddress(UpdateLibraryDatabase)},
      {SLOT_CloseLibraryDatabase, FunctionAddress(CloseLibraryDatabase)},
      {SLOT_GetUserListDetails, FunctionAddress(GetUserListDetails)},
      {SLOT_ValidateObjectMap, FunctionAddress(ValidateObjectMap)},
      {SLOT_GetDefaultAxle, FunctionAddress(GetDefaultAxle)},
      {SLOT_FindMatchingAxleID, FunctionAddress(FindMatchingAxleID)},
      {SLOT_ReadPathDetailsFromStream, FunctionAddress(ReadPathDetailsFromStream)},
      {SLOT_WritePathDetailsToStream, FunctionAddress(WritePathDetailsToStream)},
      {SLOT_GetDefaultAxleGroup, FunctionAddress(GetDefaultAxleGroup)},
      {SLOT_FindMatchingAxleGroupID, FunctionAddress(FindMatchingAxleGroupID)},
      {SLOT_FindMatchingUnitID, FunctionAddress(FindMatchingUnitID)},
      {SLOT_FindMatchingShapeGroupID, FunctionAddress(FindMatchingShapeGroupID)},
      {SLOT_GetDefaultShapeGroup, FunctionAddress(GetDefaultShapeGroup)},
      {SLOT_FindMatchingShapeID, FunctionAddress(FindMatchingShapeID)},
      {SLOT_GetDefaultShape, FunctionAddress(GetDefaultShape)},
      {SLOT_CopyObjectTreeObject, FunctionAddress(CopyObjectTreeObject)},
      {SLOT_VehicleExists, FunctionAddress(VehicleExists)},
      {SLOT_CalcOffsetFromDatum, FunctionAddress(CalcOffsetFromDatum)},
      {SLOT_CalcOffsetFromSpineDatum, FunctionAddress(CalcOffsetFromSpineDatum)},
      {SLOT_GetMatchingCategoryID, FunctionAddress(GetMatchingCategoryID)},
      {SLOT_SetRowUpdateStamps, FunctionAddress(SetRowUpdateStamps)},
      {SLOT_FindCategoryStruct, FunctionAddress(FindCategoryStruct)},
      {SLOT_FindTypeStruct, FunctionAddress(FindTypeStruct)},
      {SLOT_GetMatchingClassificationID, FunctionAddress(GetMatchingClassificationID)},
      {SLOT_DeleteObjectTreeObject, FunctionAddress(DeleteObjectTreeObject)},
      {SLOT_FindClassificationStruct, FunctionAddress(FindClassificationStruct)},
      {SLOT_FindObjectMapStruct, FunctionAddress(FindObjectMapStruct)},
      {SLOT_GetUpdatedAxleGroup, FunctionAddress(GetUpdatedAxleGroup)},
      {SLOT_GetUpdatedAxle, FunctionAddress(GetUpdatedAxle)},
      {SLOT_GetDefaultLinkage, FunctionAddress(GetDefaultLinkage)},
      {SLOT_GetUpdatedLinkage, FunctionAddress(GetUpdatedLinkage)},
      {SLOT_GetUpdatedObjectMapEntry, FunctionAddress(GetUpdatedObjectMapEntry)},
      {SLOT_GetUpdatedUnit, FunctionAddress(GetUpdatedUnit)},
      {SLOT_GetUpdatedShapeGroup, FunctionAddress(GetUpdatedShapeGroup)},
      {SLOT_GetUpdatedShape, FunctionAddress(GetUpdatedShape)},
      {SLOT_ReplaceShapes, FunctionAddress(ReplaceShapes)},
      {SLOT_RemoveShapeType, FunctionAddress(RemoveShapeType)},
      {SLOT_FindFirstShape, FunctionAddress(FindFirstShape)},
      {SLOT_FindVertexStruct, FunctionAddress(FindVertexStruct)},
      {SLOT_GetUpdatedVertices, FunctionAddress(GetUpdatedVertices)},
      {SLOT_GetDefaultCoupling, FunctionAddress(GetDefaultCoupling)},
      {SLOT_GetUpdatedCoupling, FunctionAddress(GetUpdatedCoupling)},
      {SLOT_GetDefaultUnit, FunctionAddress(GetDefaultUnit)},
      {SLOT_GetDefaultVehicle, FunctionAddress(GetDefaultVehicle)},
      {SLOT_GetDefaultVehicleGroup, FunctionAddress(GetDefaultVehicleGroup)},
      {SLOT_AddObjectToObjectMap, FunctionAddress(AddObjectToObjectMap)},
      {SLOT_CloneVehicleGroup, FunctionAddress(CloneVehicleGroup)},
      {SLOT_GetUnitBasedOnOldOstraneUnit, FunctionAddress(GetUnitBasedOnOldOstraneUnit)},
      {SLOT_CopyLibraryGeneralData, FunctionAddress(CopyLibraryGeneralData)},
      {SLOT_GetReferenceDatumOMID, FunctionAddress(GetReferenceDatumOMID)},
      {SLOT_ReferenceDatumOffsetFromSpineDatum, FunctionAddress(ReferenceDatumOffsetFromSpineDatum)},
      {SLOT_ChangeReferenceDatumID, FunctionAddress(ChangeReferenceDatumID)},
      {SLOT_ValidatePilotLocations, FunctionAddress(ValidatePilotLocations)},
      {SLOT_ValidateLinkages, FunctionAddress(ValidateLinkages)},
      {SLOT_ValidateDrawbars, FunctionAddress(ValidateDrawbars)},
      {SLOT_ValidateDatums, FunctionAddress(ValidateDatums)},
      {SLOT_CalculateDefaultDriverPosition, FunctionAddress(CalculateDefaultDriverPosition)},
      {SLOT_CalculateDefaultValues, FunctionAddress(CalculateDefaultValues)},
      {SLOT_GetParentLevelDetails, FunctionAddress(GetParentLevelDetails)},
      {SLOT_GetNextOrderedChild, FunctionAddress(GetNextOrderedChild)},
      {SLOT_GetNextSortedChild, FunctionAddress(GetNextSortedChild)},
      {SLOT_GetNextChild, FunctionAddress(GetNextChild)},
      {SLOT_CreateShapeGroup, FunctionAddress(CreateShapeGroup)},
      {SLOT_VehicleUsesShapeGroupType, FunctionAddress(VehicleUsesShapeGroupType)},
      {SLOT_CreateShape, FunctionAddress(CreateShape)},
      {SLOT_DefaultWheelDiameter, FunctionAddress(DefaultWheelDiameter)},
      {SLOT_DefaultWheelWidth, FunctionAddress(DefaultWheelWidth)},
      {SLOT_DefaultWheelSpacing, FunctionAddress(DefaultWheelSpacing)},
      {SLOT_DefaultAxleSpacing, FunctionAddress(DefaultAxleSpacing)},
      {SLOT_DefaultSubaxleSpacing, FunctionAddress(DefaultSubaxleSpacing)},
      {SLOT_DefaultCouplingHeight, FunctionAddress(DefaultCouplingHeight)},
      {SLOT_DefaultCouplingArticAngle, FunctionAddress(DefaultCouplingArticAngle)},
      {SLOT_RemoveObjectMapCaches, FunctionAddress(RemoveObjectMapCaches)},
      {SLOT_FindPreviousIDObjectMapStruct, FunctionAddress(FindPreviousIDObjectMapStruct)},
      {SLOT_AddDefaultUserToUsersTable, FunctionAddress(AddDefaultUserToUsersTable)},
      {SLOT_CloneShape, FunctionAddress(CloneShape)},
      {SLOT_CloneShapeGroup, FunctionAddress(CloneShapeGroup)},
      {SLOT_CloneComponentHeaderText, FunctionAddress(CloneComponentHeaderText)},
      {SLOT_CopyComponentHeaderText, FunctionAddress(CopyComponentHeaderText)},
      {SLOT_DropComponentHeaderText, FunctionAddress(DropComponentHeaderText)},
      {SLOT_ReleaseUserList, FunctionAddress(ReleaseUserList)},
      {SLOT_OptionalObjectMapRebuild, FunctionAddress(OptionalObjectMapRebuild)},
      {SLOT_ForceObjectMapRebuild, FunctionAddress(ForceObjectMapRebuild)},
      {SLOT_DropObjectAttrib, FunctionAddress(DropObjectAttrib)},
      {SLOT_CopyObjectAttrib, FunctionAddress(CopyObjectAttrib)},
      {SLOT_DropObjectAttribData, FunctionAddress(DropObjectAttribData)},
      {SLOT_CopyObjectAttribData, FunctionAddress(CopyObjectAttribData)},
      {SLOT_GetTypeText, FunctionAddress(GetTypeText)},
      {SLOT_ReadInVehicleLibrary, FunctionAddress(ReadInVehicleLibrary)},
      {SLOT_WriteOutVehicleLibrary, FunctionAddress(WriteOutVehicleLibrary)},
      {SLOT_ReadInParkingStandard, FunctionAddress(ReadInParkingStandard)},
      {SLOT_WriteOutParkingStandard, FunctionAddress(WriteOutParkingStandard)},
      {SLOT_ReadInBoardingBridgeLibrary, FunctionAddress(ReadInBoardingBridgeLibrary)},
      {SLOT_WriteOutBoardingBridgeLibrary, FunctionAddress(WriteOutBoardingBridgeLibrary)},
      {SLOT_ReadInJunctionStandard, FunctionAddress(ReadInJunctionStandard)},
      {SLOT_WriteOutJunctionStandard, FunctionAddress(WriteOutJunctionStandard)},
      {SLOT_WriteJunctionDetailsToStream, FunctionAddress(WriteJunctionDetailsToStream)},
      {SLOT_ReadJunctionDetailsFromStream, FunctionAddress(ReadJunctionDetailsFromStream)},
      {SLOT_WriteParkingRowDetailsToStream, FunctionAddress(WriteParkingRowDetailsToStream)},
      {SLOT_ReadParkingRowDetailsFromStream, FunctionAddress(ReadParkingRowDetailsFromStream)},
      {SLOT_WriteAirportStandToStream, FunctionAddress(WriteAirportStandToStream)},
      {SLOT_ReadAirportStandFromStream, FunctionAddress(ReadAirportStandFromStream)},
      {SLOT_LockCurrentCADDwgDatabasePtr, FunctionAddress(LockCurrentCADDwgDatabasePtr)},
      {SLOT_FreeCurrentCADDwgDatabasePtr, FunctionAddress(FreeCurrentCADDwgDatabasePtr)},
      {SLOT_WriteOutExportedData, FunctionAddress(WriteOutExportedData)},
      {SLOT_ReadInExportedData, FunctionAddress(ReadInExportedData)},
      {SLOT_ReadInDwgEntityDrawing, FunctionAddress(ReadInDwgEntityDrawing)},
      {SLOT_WriteOutDwgEntityDrawing, FunctionAddress(WriteOutDwgEntityDrawing)},
      {SLOT_ReadDrawingSettingsFromStream, FunctionAddress(ReadDrawingSettingsFromStream)},
      {SLOT_WriteDrawingSettingsToStream, FunctionAddress(WriteDrawingSettingsToStream)},
      {SLOT_ReadLongFromStream, FunctionAddress(ReadLongFromStream)},
      {SLOT_WriteLongToStream, FunctionAddress(WriteLongToStream)},
      {SLOT_InitWriteStreamToBuffer, FunctionAddress(InitWriteStreamToBuffer)},
      {SLOT_FreeWriteStreamToBuffer, FunctionAddress(FreeWriteStreamToBuffer)},
      {SLOT_ReadMicroStationLinkedEntitiesFromStream, FunctionAddress(ReadMicroStationLinkedEntitiesFromStream)},
      {SLOT_ReadMicroStationCADObjectIDFromStream, FunctionAddress(ReadMicroStationCADObjectIDFromStream)},
      {SLOT_DropWarningSymbol, FunctionAddress(DropWarningSymbol)},
      {SLOT_DropWarningSymbolList, FunctionAddress(DropWarningSymbolList)},
      {SLOT_AddWarningSymbolData, FunctionAddress(AddWarningSymbolData)},
      {SLOT_AddWarningSymbol, FunctionAddress(AddWarningSymbol)},
      {SLOT_FindWarningSymbol, FunctionAddress(FindWarningSymbol)},
      {SLOT_UpdateWarningSymbolsDescriptions, FunctionAddress(UpdateWarningSymbolsDescriptions)},
      {SLOT_DrawWarningSymbols, FunctionAddress(DrawWarningSymbols)},
      {SLOT_DrawWarningSymbolGrips, FunctionAddress(DrawWarningSymbolGrips)},
      {SLOT_FixupWarningSymbolPosition, FunctionAddress(FixupWarningSymbolPosition)},
      {SLOT_CloneWarningSymbolList, FunctionAddress(CloneWarningSymbolList)},
      {SLOT_VoidIsValidMelbrinCadEntity, FunctionAddress(VoidIsValidMelbrinCadEntity)},
      {SLOT_TransformControllingObjectData, FunctionAddress(TransformControllingObjectData)},
      {SLOT_DropHostInterfaceData, FunctionAddress(DropHostInterfaceData)},
      {SLOT_CloneHostInterfaceData, FunctionAddress(CloneHostInterfaceData)},
      {SLOT_SetUniqueObjectNumber, FunctionAddress(SetUniqueObjectNumber)},
      {SLOT_SetHostDataDrawingScaleData, FunctionAddress(SetHostDataDrawingScaleData)},
      {SLOT_TransformHostInterfaceData, FunctionAddress(TransformHostInterfaceData)},
      {SLOT_CloneHostDataGripList, FunctionAddress(CloneHostDataGripList)},
      {SLOT_UpdateControlEntities, FunctionAddress(UpdateControlEntities)},
      {SLOT_IsMelbrinCadEntityActive, FunctionAddress(IsMelbrinCadEntityActive)},
      {SLOT_DropMelbrinCadEntityData, FunctionAddress(DropMelbrinCadEntityData)},
      {SLOT_MelbrinCadEntityExistsInDrawing, FunctionAddress(MelbrinCadEntityExistsInDrawing)},
      {SLOT_LinkMelbrinCadEntities, FunctionAddress(LinkMelbrinCadEntities)},
      {SLOT_GetControllingObjectIDFromCADObjectID, FunctionAddress(GetControllingObjectIDFromCADObjectID)},
      {SLOT_GetMelbrinCadEntityformDwgEntity, FunctionAddress(GetMelbrinCadEntityformDwgEntity)},
      {SLOT_GetMelbrinCadEntityStructIDforDwgEntity, FunctionAddress(GetMelbrinCadEntityStructIDforDwgEntity)},
      {SLOT_GetDwgEntityStructIDforMelbrinCadEntityStructID,
       FunctionAddress(GetDwgEntityStructIDforMelbrinCadEntityStructID)},
      {SLOT_GetDwgEntityStructIDforMelbrinCadEntity, FunctionAddress(GetDwgEntityStructIDforMelbrinCadEntity)},
      {SLOT_RunDBUnitTests, FunctionAddress(RunDBUnitTests)},
  };
  // No count is passed and the table has no end marker, so the length has to come from the array's
  // type; slots must therefore stay an array and not become a pointer. It is a local of this
  // function, so the addresses have to be in the block by the time this call returns.
  StoreSlots(gv, slots);
}

}  // namespace

// Gives the other sources of the module the block without letting them replace the pointer. While
// the handshake is running it already returns the block under test, and after a refusal it returns
// null. ShutDownDatabase does not clear it, so a non-null result does not show that the module is
// still running; DBGone in the block does.
GlobalVariables *DBGlobals() { return gDBBlock; }

// A compile-time constant, so it answers the same before initialisation, and it does not reflect
// the systemSize a caller passed to InitialiseDBModule.
int32_t DBSystemSize() { return kSystemSize; }
int32_t DBSystemDebug() { return 0; }

// Gathers the module's identity and leaves filling the results to the shared
// WriteEngineModuleDetails. No buffer lengths are passed, so the caller's text buffers must be
// large enough for whatever that function writes. It can be called before initialisation, in which
// case the identity carries a null block.
int32_t GetDBDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                     int32_t *systemSize, int32_t *debug, char16_t *revision, char16_t *buildDate,
                     char16_t *buildTime, char16_t *modulePath) {
  // Built anew on each call so that it takes gDBBlock as it stands now; an identity built once at
  // load time would keep the null from before the handshake. The members are filled by position.
  const EngineModuleIdentity module{kDBModuleName, 3, DBSystemSize(), DBSystemDebug(), kDBBuildTimeText, gDBBlock};
  return WriteEngineModuleDetails(module, name, major, minor, build, releaseLevel, systemSize, debug, revision,
                                  buildDate, buildTime, modulePath);
}

// Has to succeed before the services are used, since it is what sets the block pointer for good,
// fills the slots and makes the path read lock. It returns 1 on success and -1 on a refusal, and a
// refusal leaves no slots stored and no lock made by this call. A refused call also forgets a
// block kept by an earlier successful one, because the pointer is overwritten first and then
// cleared.
int32_t InitialiseDBModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block) {
  gDBBlock = block;
  // Anything but 1 counts as a refusal: a handshake result of 0, 2 or -1 leads to the same -1 for
  // the caller.
  if (RunModuleHandshake(systemSize, interfaceVersion, blockCheck, block, kDBHandshakeTexts) != 1) {
    gDBBlock = nullptr;
    return -1;
  }
  // Writes into the block, so it has to wait until the handshake has accepted the sizes and
  // version the caller gave; with a block of another layout the addresses would land in the wrong
  // places.
  StoreDBSlots(block);
  // The counterpart of DeletePathReadLock in ShutDownDatabase. Made only on the accepted path, it
  // agrees with the early return there: a module without a block has no lock to delete.
  InitialisePathReadLock();
  return 1;
}

// Does nothing and reports success, as the real setup is done in InitialiseDBModule. It has no
// entry in the slot table, unlike ShutDownDatabase.
int32_t StartUpDatabase() { return 1; }

// Works in a fixed order: libraries first, then the flag and the slot, and the lock last. The
// result is 1 on every path, so a caller can't learn from it that a library refused to close.
int32_t ShutDownDatabase() {
  GlobalVariables *gv = gDBBlock;
  // Without a block there was no accepted handshake, or a later one was refused; there is then no
  // list to walk and no block to mark, which counts as success.
  if (!gv) return 1;
  // The head is read afresh on each pass instead of following a next pointer, because closing a
  // library takes the record away. The loop therefore relies on a close that does not return -1
  // having removed the head from the list; otherwise the same library would come round again
  // without end.
  while (gv->LibraryFiles.Head) {
    // A local copy of the head, since CloseLibraryDatabase takes the address of the pointer and
    // may change it; the list's own Head is not exposed to it this way.
    LibraryFileDetails *library = static_cast<LibraryFileDetails *>(gv->LibraryFiles.Head);
    // A failed close leaves its library at the head, so trying again would loop for ever. With
    // three libraries of which the second fails, the first is closed, the second and third stay on
    // the list, and the rest of the shutdown still runs.
    if (CloseLibraryDatabase(nullptr, &library) == -1) break;
  }
  // Set after the loop, so code that looks at the flag while libraries are being closed still
  // finds the module present.
  gv->DBGone = 1;
  // Only this slot is emptied, so that shutdown can't be called through the block a second time.
  // The other slots keep their addresses, and a caller has to go by DBGone and not by a slot being
  // filled.
  GVSlot(gv, SLOT_ShutDownDatabase) = nullptr;
  // Comes after the loop so that the lock still exists while the libraries are being closed.
  DeletePathReadLock();
  return 1;
}
