/*
** EngineSettings: the layout of the two settings areas of GlobalVariables, StoredSettings (block
** offset 35128, the values as read from the INI files) and CurrentSettings (43656, the working copy
** that every module reads and changes). Both are 8,528 bytes with the same layout; after each load of
** a user INI file the whole stored area is copied over the current one.
**
** The static_asserts give each field's offset in the stored area as a block offset (add 8528 for the
** current copy). Text fields are zero-terminated UTF-16 of n characters holding at most n - 1; their
** sizes follow the byte layout of the block (a "1024" field of the INI tables is 512 characters).
** Reserved ranges belong to modules that lay them out later.
**
** LineTypes and LineWeights are the block's own line-type and line-weight lists; only the current
** copy's are used (52136 and 52152). The stored copy's stay empty, so they must be filled after the
** INI loads copy the stored area over the current one.
*/
#pragma once
#include "inc/StructHeader.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t kStoredSettingsOffset = 35128;
constexpr uint32_t kCurrentSettingsOffset = 43656;
constexpr uint32_t kSettingsAreaSize = 8528;

struct EngineSettings {
  uint8_t Reserved35128[4];
  int32_t ShowDialogs;
  int32_t CommandRegistration;  // read by the host module
  int32_t AutoSaveLibraryChanges;
  int32_t RegisterCommands;
  int32_t LoadMenuOnStartUp;
  int32_t UserUILanguageID;
  int32_t EnableAutoloadLibraries;
  int32_t AutoLoadDataTypeFlags[10];
  uint8_t Reserved35200[4];
  int32_t CommandDriveOptionsX;
  int32_t CommandDriveOptionsY;
  uint8_t Reserved35212[4];
  int32_t CommandEditOptionsX;
  int32_t CommandEditOptionsY;
  int32_t CommandPositionOptionsX;
  int32_t CommandPositionOptionsY;
  int32_t IntroductionDialogX;
  int32_t IntroductionDialogY;
  int32_t ForceEntitiesToTopOnUpdate;
  int32_t DefaultVehicleOMID;
  char16_t DefaultVehicleLibrary[512];
  char16_t DefaultVehicleName[250];
  int32_t DriveShowReportAOutlinesFlags;
  int32_t DriveShowReportBOutlinesFlags;
  uint8_t Reserved36780[8];
  int32_t ShowDiagram;
  int32_t CatsWhiskersShow;
  int32_t CatsWhiskersSectionStartShow;
  int32_t CatsWhiskersSectionStartPercent1;
  int32_t CatsWhiskersSectionStartPercent2;
  int32_t CatsWhiskersSectionEndShow;
  int32_t CatsWhiskersSectionEndPercent1;
  int32_t CatsWhiskersSectionEndPercent2;
  int32_t DriveSnap;
  int32_t AutoDriveMinFakeGripDistance;
  uint8_t Reserved36828[12];
  int32_t ClearanceDistance;
  int32_t FrontOverturnDistance;
  int32_t SideOverturnDistance;
  int32_t FastDraw;
  int32_t FollowMode;
  int32_t FollowPosition;
  int32_t FollowSegmentLength;
  int32_t FollowMinSegmentLength;
  int32_t FollowDirection;
  int32_t FollowOptimisePoints;
  int32_t FollowPreTurn;
  int32_t FollowEditablePath;
  int32_t GuidedDirection;
  int32_t ManualDriveShowTrail;
  int32_t ManualDriveAutoUndoDistance;
  int32_t ManualDriveSwapButtons;
  int32_t ManualDriveHoldToDrive;
  int32_t ManualDriveLinearSpeed;
  int32_t ManualDriveLinearSteering;
  int32_t ManualDriveControlBKColour;
  int32_t ManualDriveControlFGColour;
  int32_t ManualDriveControlTrailsColour;
  int32_t ManualDriveControlInitialPosition;
  int32_t ManualDriveControlX;
  int32_t ManualDriveControlY;
  int32_t ManualDriveControlHeight;
  int32_t ManualDriveControlWidth;
  int32_t ValuePromptX;
  int32_t ValuePromptY;
  int32_t OutlinePromptX;
  int32_t OutlinePromptY;
  uint8_t Reserved36964[16];
  int32_t ExplorerColumn[32];
  int32_t ExplorerColumnWidth[32];
  int32_t LibrarySortedColumn;
  int32_t LibrarySortAscendingOrder;
  int32_t LibraryExplorerX;
  int32_t LibraryExplorerY;
  int32_t LibraryExplorerWidth;
  int32_t LibraryExplorerHeight;
  uint8_t Reserved37260[500];
  int32_t VehicleDiagramX;
  int32_t VehicleDiagramY;
  int32_t VehicleDiagramWidth;
  int32_t VehicleDiagramHeight;
  int32_t PBBExplorerX;
  int32_t PBBExplorerY;
  int32_t PBBExplorerWidth;
  int32_t PBBExplorerHeight;
  uint8_t Reserved37792[36];
  int32_t AirportStandDiagramX;
  int32_t AirportStandDiagramY;
  int32_t AirportStandDiagramWidth;
  int32_t AirportStandDiagramHeight;
  uint8_t Reserved37844[16];
  int32_t JunctionDiagramX;
  int32_t JunctionDiagramY;
  int32_t JunctionDiagramWidth;
  int32_t JunctionDiagramHeight;
  int32_t JunctionDiagramOptions;
  int32_t ViewAutoPanDistance;
  int32_t ViewAutoRotateFollowingAutoPan;
  int32_t ViewAutoRotateBearing;
  int32_t ViewAutoPanFollowingAutoRotate;
  int32_t ActivePathSnapFlags;
  uint8_t Reserved37900[464];  // among them 38032, 38048, 38052: the unread steering keys of the user file
  int32_t AnimationDriveControlX;
  int32_t AnimationDriveControlY;
  int32_t CameraControlX;
  int32_t CameraControlY;
  int32_t SkipDisplayProxyVariableMessage;
  uint8_t Reserved38384[20];
  int32_t AlwaysSkipParkingRowSideSelection;
  int32_t ParkingBayPropertiesX;
  int32_t ParkingBayPropertiesY;
  int32_t ParkingIslandPropertiesX;
  int32_t ParkingIslandPropertiesY;
  int32_t ParkingRowPropertiesX;
  int32_t ParkingRowPropertiesY;
  char16_t DefaultParkingLayoutStandardFile[512];
  int32_t DefaultParkingLayoutStandardID;
  char16_t DefaultBoardingBridgeLibraryFile[512];
  int32_t DefaultBoardingBridgeDefintionID;
  uint8_t Reserved40488[44];
  char16_t DefaultJunctionStandardFile[512];
  int32_t DefaultJunctionStandardID;
  char16_t LinkServerAppPath[512];
  char16_t LinkApplicationName[50];
  char16_t RegistryKey[50];
  char16_t RegistryExtension[50];
  char16_t MinVersion[50];
  char16_t LinkServerAddress[250];
  int32_t LinkRetryInterval;
  int32_t MaxConnectAttempts;
  int32_t LinkWaitInterval;
  int32_t LinkFlags;
  char16_t LinkServerPublicKey[50];  // a pass phrase: never written to a log, a box or a trace
  uint8_t Reserved43600[8];
  LinkedList LineTypes;
  LinkedList LineWeights;
  int32_t MouseWheelFunctionsNeedCtrlKey;
  int32_t OneClickSelect;
  int32_t MSUseObjectHandles;
  uint8_t Reserved43652[4];
};

#define ENGINE_SETTINGS_AT(field, blockOffset) \
  static_assert(offsetof(EngineSettings, field) == (blockOffset) - kStoredSettingsOffset, #field)
static_assert(sizeof(EngineSettings) == kSettingsAreaSize, "a settings area is 8,528 bytes");
ENGINE_SETTINGS_AT(ShowDialogs, 35132);
ENGINE_SETTINGS_AT(CommandRegistration, 35136);
ENGINE_SETTINGS_AT(AutoSaveLibraryChanges, 35140);
ENGINE_SETTINGS_AT(RegisterCommands, 35144);
ENGINE_SETTINGS_AT(LoadMenuOnStartUp, 35148);
ENGINE_SETTINGS_AT(UserUILanguageID, 35152);
ENGINE_SETTINGS_AT(EnableAutoloadLibraries, 35156);
ENGINE_SETTINGS_AT(AutoLoadDataTypeFlags, 35160);
ENGINE_SETTINGS_AT(CommandDriveOptionsX, 35204);
ENGINE_SETTINGS_AT(CommandEditOptionsX, 35216);
ENGINE_SETTINGS_AT(CommandPositionOptionsX, 35224);
ENGINE_SETTINGS_AT(IntroductionDialogX, 35232);
ENGINE_SETTINGS_AT(ForceEntitiesToTopOnUpdate, 35240);
ENGINE_SETTINGS_AT(DefaultVehicleOMID, 35244);
ENGINE_SETTINGS_AT(DefaultVehicleLibrary, 35248);
ENGINE_SETTINGS_AT(DefaultVehicleName, 36272);
ENGINE_SETTINGS_AT(DriveShowReportAOutlinesFlags, 36772);
ENGINE_SETTINGS_AT(DriveShowReportBOutlinesFlags, 36776);
ENGINE_SETTINGS_AT(ShowDiagram, 36788);
ENGINE_SETTINGS_AT(CatsWhiskersShow, 36792);
ENGINE_SETTINGS_AT(CatsWhiskersSectionEndPercent2, 36816);
ENGINE_SETTINGS_AT(DriveSnap, 36820);
ENGINE_SETTINGS_AT(AutoDriveMinFakeGripDistance, 36824);
ENGINE_SETTINGS_AT(ClearanceDistance, 36840);
ENGINE_SETTINGS_AT(FastDraw, 36852);
ENGINE_SETTINGS_AT(FollowMode, 36856);
ENGINE_SETTINGS_AT(FollowPosition, 36860);
ENGINE_SETTINGS_AT(FollowDirection, 36872);
ENGINE_SETTINGS_AT(GuidedDirection, 36888);
ENGINE_SETTINGS_AT(ManualDriveShowTrail, 36892);
ENGINE_SETTINGS_AT(ManualDriveAutoUndoDistance, 36896);
ENGINE_SETTINGS_AT(ManualDriveSwapButtons, 36900);
ENGINE_SETTINGS_AT(ManualDriveControlBKColour, 36916);
ENGINE_SETTINGS_AT(ManualDriveControlTrailsColour, 36924);
ENGINE_SETTINGS_AT(ManualDriveControlInitialPosition, 36928);
ENGINE_SETTINGS_AT(ManualDriveControlWidth, 36944);
ENGINE_SETTINGS_AT(OutlinePromptY, 36960);
ENGINE_SETTINGS_AT(ExplorerColumn, 36980);
ENGINE_SETTINGS_AT(ExplorerColumnWidth, 37108);
ENGINE_SETTINGS_AT(LibrarySortedColumn, 37236);
ENGINE_SETTINGS_AT(LibraryExplorerX, 37244);
ENGINE_SETTINGS_AT(LibraryExplorerHeight, 37256);
ENGINE_SETTINGS_AT(VehicleDiagramX, 37760);
ENGINE_SETTINGS_AT(PBBExplorerX, 37776);
ENGINE_SETTINGS_AT(PBBExplorerHeight, 37788);
ENGINE_SETTINGS_AT(AirportStandDiagramX, 37828);
ENGINE_SETTINGS_AT(JunctionDiagramX, 37860);
ENGINE_SETTINGS_AT(JunctionDiagramOptions, 37876);
ENGINE_SETTINGS_AT(ViewAutoPanDistance, 37880);
ENGINE_SETTINGS_AT(ViewAutoPanFollowingAutoRotate, 37892);
ENGINE_SETTINGS_AT(ActivePathSnapFlags, 37896);
ENGINE_SETTINGS_AT(AnimationDriveControlX, 38364);
ENGINE_SETTINGS_AT(SkipDisplayProxyVariableMessage, 38380);
ENGINE_SETTINGS_AT(AlwaysSkipParkingRowSideSelection, 38404);
ENGINE_SETTINGS_AT(ParkingBayPropertiesX, 38408);
ENGINE_SETTINGS_AT(ParkingIslandPropertiesX, 38416);
ENGINE_SETTINGS_AT(ParkingRowPropertiesX, 38424);
ENGINE_SETTINGS_AT(DefaultParkingLayoutStandardFile, 38432);
ENGINE_SETTINGS_AT(DefaultParkingLayoutStandardID, 39456);
ENGINE_SETTINGS_AT(DefaultBoardingBridgeLibraryFile, 39460);
ENGINE_SETTINGS_AT(DefaultBoardingBridgeDefintionID, 40484);
ENGINE_SETTINGS_AT(DefaultJunctionStandardFile, 40532);
ENGINE_SETTINGS_AT(DefaultJunctionStandardID, 41556);
ENGINE_SETTINGS_AT(LinkServerAppPath, 41560);
ENGINE_SETTINGS_AT(LinkApplicationName, 42584);
ENGINE_SETTINGS_AT(RegistryKey, 42684);
ENGINE_SETTINGS_AT(RegistryExtension, 42784);
ENGINE_SETTINGS_AT(MinVersion, 42884);
ENGINE_SETTINGS_AT(LinkServerAddress, 42984);
ENGINE_SETTINGS_AT(LinkRetryInterval, 43484);
ENGINE_SETTINGS_AT(MaxConnectAttempts, 43488);
ENGINE_SETTINGS_AT(LinkWaitInterval, 43492);
ENGINE_SETTINGS_AT(LinkFlags, 43496);
ENGINE_SETTINGS_AT(LinkServerPublicKey, 43500);
ENGINE_SETTINGS_AT(LineTypes, 52136 - kSettingsAreaSize);
ENGINE_SETTINGS_AT(LineWeights, 52152 - kSettingsAreaSize);
ENGINE_SETTINGS_AT(MouseWheelFunctionsNeedCtrlKey, 43640);
ENGINE_SETTINGS_AT(OneClickSelect, 43644);
ENGINE_SETTINGS_AT(MSUseObjectHandles, 43648);
#undef ENGINE_SETTINGS_AT
