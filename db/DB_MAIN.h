/*
** The library database module (DB): its three standard entries, its initialisation with the module
** handshake, its start-up hook and its shutdown, and the byte offsets of the DB slot group
** (7936 to 9168 of GlobalVariables, 155 slots).
**
** The module keeps one piece of state of its own, the block pointer its initialisation received;
** everything it owns hangs off the block (the open-library list at 29848, the gone flag at 3344).
** Slots 7960 (StartUpDatabase), 8448 (SetAxleGroupWheelTypes) and 8584 (ReadWTP) are never filled;
** the services of later parts of the module join the slot table of InitialiseDBModule as they are built.
*/
#pragma once
#include "db/DB_RECORDS.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinTypes.h"

#include <cstdint>

// Byte offsets of the DB slot group, in slot order.
enum DBSlotOffset : uint32_t {
  SLOT_DBSystemSize = 7936,
  SLOT_DBSystemDebug = 7944,
  SLOT_GetDBDetails = 7952,
  SLOT_StartUpDatabase = 7960,
  SLOT_ShutDownDatabase = 7968,
  SLOT_CreateLibraryDatabaseInMemory = 7976,
  SLOT_CreateLibraryDatabaseFile = 7984,
  SLOT_OpenLibraryDatabase = 7992,
  SLOT_UpdateLibraryDatabase = 8000,
  SLOT_CloseLibraryDatabase = 8008,
  SLOT_GetUserListDetails = 8016,
  SLOT_ValidateObjectMap = 8024,
  SLOT_GetDefaultAxle = 8032,
  SLOT_FindMatchingAxleID = 8040,
  SLOT_GetDefaultAxleGroup = 8048,
  SLOT_FindMatchingAxleGroupID = 8056,
  SLOT_FindMatchingUnitID = 8064,
  SLOT_FindMatchingShapeGroupID = 8072,
  SLOT_GetDefaultShapeGroup = 8080,
  SLOT_FindMatchingShapeID = 8088,
  SLOT_GetDefaultShape = 8096,
  SLOT_CopyObjectTreeObject = 8104,
  SLOT_VehicleExists = 8112,
  SLOT_CalcOffsetFromDatum = 8120,
  SLOT_CalcOffsetFromSpineDatum = 8128,
  SLOT_GetMatchingCategoryID = 8136,
  SLOT_SetRowUpdateStamps = 8144,
  SLOT_FindCategoryStruct = 8152,
  SLOT_FindTypeStruct = 8160,
  SLOT_GetMatchingClassificationID = 8168,
  SLOT_DeleteObjectTreeObject = 8176,
  SLOT_FindClassificationStruct = 8184,
  SLOT_FindObjectMapStruct = 8192,
  SLOT_GetUpdatedAxleGroup = 8200,
  SLOT_GetUpdatedAxle = 8208,
  SLOT_GetDefaultLinkage = 8216,
  SLOT_GetUpdatedLinkage = 8224,
  SLOT_GetUpdatedObjectMapEntry = 8232,
  SLOT_GetUpdatedUnit = 8240,
  SLOT_GetUpdatedShapeGroup = 8248,
  SLOT_GetUpdatedShape = 8256,
  SLOT_ReplaceShapes = 8264,
  SLOT_RemoveShapeType = 8272,
  SLOT_FindFirstShape = 8280,
  SLOT_FindVertexStruct = 8288,
  SLOT_GetUpdatedVertices = 8296,
  SLOT_GetDefaultCoupling = 8304,
  SLOT_GetUpdatedCoupling = 8312,
  SLOT_GetDefaultUnit = 8320,
  SLOT_GetDefaultVehicle = 8328,
  SLOT_GetDefaultVehicleGroup = 8336,
  SLOT_AddObjectToObjectMap = 8344,
  SLOT_CloneVehicleGroup = 8352,
  SLOT_GetUnitBasedOnOldOstraneUnit = 8360,
  SLOT_CopyLibraryGeneralData = 8368,
  SLOT_GetReferenceDatumOMID = 8376,
  SLOT_ReferenceDatumOffsetFromSpineDatum = 8384,
  SLOT_ChangeReferenceDatumID = 8392,
  SLOT_ValidatePilotLocations = 8400,
  SLOT_ValidateLinkages = 8408,
  SLOT_ValidateDrawbars = 8416,
  SLOT_ValidateDatums = 8424,
  SLOT_CalculateDefaultDriverPosition = 8432,
  SLOT_CalculateDefaultValues = 8440,
  SLOT_SetAxleGroupWheelTypes = 8448,
  SLOT_GetParentLevelDetails = 8456,
  SLOT_GetNextOrderedChild = 8464,
  SLOT_GetNextSortedChild = 8472,
  SLOT_GetNextChild = 8480,
  SLOT_CreateShapeGroup = 8488,
  SLOT_VehicleUsesShapeGroupType = 8496,
  SLOT_CreateShape = 8504,
  SLOT_DefaultWheelDiameter = 8512,
  SLOT_DefaultWheelWidth = 8520,
  SLOT_DefaultWheelSpacing = 8528,
  SLOT_DefaultAxleSpacing = 8536,
  SLOT_DefaultSubaxleSpacing = 8544,
  SLOT_DefaultCouplingHeight = 8552,
  SLOT_DefaultCouplingArticAngle = 8560,
  SLOT_RemoveObjectMapCaches = 8568,
  SLOT_FindPreviousIDObjectMapStruct = 8576,
  SLOT_ReadWTP = 8584,
  SLOT_AddDefaultUserToUsersTable = 8592,
  SLOT_CloneShape = 8600,
  SLOT_CloneShapeGroup = 8608,
  SLOT_CloneComponentHeaderText = 8616,
  SLOT_CopyComponentHeaderText = 8624,
  SLOT_DropComponentHeaderText = 8632,
  SLOT_ReleaseUserList = 8640,
  SLOT_OptionalObjectMapRebuild = 8648,
  SLOT_ForceObjectMapRebuild = 8656,
  SLOT_DropObjectAttrib = 8664,
  SLOT_CopyObjectAttrib = 8672,
  SLOT_DropObjectAttribData = 8680,
  SLOT_CopyObjectAttribData = 8688,
  SLOT_GetTypeText = 8696,
  SLOT_ReadInVehicleLibrary = 8704,
  SLOT_WriteOutVehicleLibrary = 8712,
  SLOT_ReadInParkingStandard = 8720,
  SLOT_WriteOutParkingStandard = 8728,
  SLOT_ReadInBoardingBridgeLibrary = 8736,
  SLOT_WriteOutBoardingBridgeLibrary = 8744,
  SLOT_ReadInJunctionStandard = 8752,
  SLOT_WriteOutJunctionStandard = 8760,
  SLOT_LockCurrentCADDwgDatabasePtr = 8768,
  SLOT_FreeCurrentCADDwgDatabasePtr = 8776,
  SLOT_WriteOutExportedData = 8784,
  SLOT_ReadInExportedData = 8792,
  SLOT_ReadInDwgEntityDrawing = 8800,
  SLOT_WriteOutDwgEntityDrawing = 8808,
  SLOT_WriteJunctionDetailsToStream = 8816,
  SLOT_ReadJunctionDetailsFromStream = 8824,
  SLOT_WriteParkingRowDetailsToStream = 8832,
  SLOT_ReadParkingRowDetailsFromStream = 8840,
  SLOT_ReadPathDetailsFromStream = 8848,
  SLOT_WritePathDetailsToStream = 8856,
  SLOT_WriteAirportStandToStream = 8864,
  SLOT_ReadAirportStandFromStream = 8872,
  SLOT_ReadDrawingSettingsFromStream = 8880,
  SLOT_WriteDrawingSettingsToStream = 8888,
  SLOT_ReadLongFromStream = 8896,
  SLOT_WriteLongToStream = 8904,
  SLOT_InitWriteStreamToBuffer = 8912,
  SLOT_FreeWriteStreamToBuffer = 8920,
  SLOT_ReadMicroStationLinkedEntitiesFromStream = 8928,
  SLOT_ReadMicroStationCADObjectIDFromStream = 8936,
  SLOT_DropWarningSymbol = 8944,
  SLOT_DropWarningSymbolList = 8952,
  SLOT_AddWarningSymbolData = 8960,
  SLOT_AddWarningSymbol = 8968,
  SLOT_FindWarningSymbol = 8976,
  SLOT_UpdateWarningSymbolsDescriptions = 8984,
  SLOT_DrawWarningSymbols = 8992,
  SLOT_DrawWarningSymbolGrips = 9000,
  SLOT_FixupWarningSymbolPosition = 9008,
  SLOT_CloneWarningSymbolList = 9016,
  SLOT_VoidIsValidMelbrinCadEntity = 9024,
  SLOT_TransformControllingObjectData = 9032,
  SLOT_DropHostInterfaceData = 9040,
  SLOT_CloneHostInterfaceData = 9048,
  SLOT_SetUniqueObjectNumber = 9056,
  SLOT_SetHostDataDrawingScaleData = 9064,
  SLOT_TransformHostInterfaceData = 9072,
  SLOT_CloneHostDataGripList = 9080,
  SLOT_UpdateControlEntities = 9088,
  SLOT_IsMelbrinCadEntityActive = 9096,
  SLOT_DropMelbrinCadEntityData = 9104,
  SLOT_MelbrinCadEntityExistsInDrawing = 9112,
  SLOT_LinkMelbrinCadEntities = 9120,
  SLOT_GetControllingObjectIDFromCADObjectID = 9128,
  SLOT_GetMelbrinCadEntityformDwgEntity = 9136,
  SLOT_GetMelbrinCadEntityStructIDforDwgEntity = 9144,
  SLOT_GetDwgEntityStructIDforMelbrinCadEntityStructID = 9152,
  SLOT_GetDwgEntityStructIDforMelbrinCadEntity = 9160,
  SLOT_RunDBUnitTests = 9168,
};

// The DB module's block: null before a successful initialisation and after a refused one.
GlobalVariables *DBGlobals();

// 64, the system size the module handshake compares.
int32_t DBSystemSize();
// 0: this build carries no debug code.
int32_t DBSystemDebug();
// Every argument is an optional output (null skipped). Text outputs: name >= 3, revision >= 1,
// date >= 12, time >= 9 and path >= 512 characters. The path is the full file name of the module whose
// handle the header holds at 3320 (empty without one). Returns 1.
int32_t GetDBDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                     int32_t *systemSize, int32_t *debug, char16_t *revision, char16_t *buildDate,
                     char16_t *buildTime, char16_t *modulePath);
// Joins the block: keeps it (so a refusal can be shown through the host text channel), checks the
// triple (64, at most 1802, -70792; texts 10023 and 10022), reconciles the header version and stores
// the module's services. Returns 1, or -1 when refused; a refused block is forgotten again.
int32_t InitialiseDBModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block);
// Start-up hook run before a library of a superseded format is set up. Returns 1.
int32_t StartUpDatabase();
// Closes every open library in list order (stopping at a close that returns -1), sets the gone flag
// at 3344 and clears slot 7968. Returns 1 (at once without a block).
int32_t ShutDownDatabase();
