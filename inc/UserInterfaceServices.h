/*
** The user-interface module's services that the full-host module and its drag tools call and that the
** slot list of the shared block does not place: one row per service, with the byte offset of its slot
** in the user-interface range of GlobalVariables (9176 to 10072). The offsets are free slots of that
** range: none is a slot that the block's slot list names (kNamedUIServiceOffsets), and no two rows
** share one. The user-interface module stores its services at these offsets, the callers read them
** there; the rows are a binary contract and do not move.
**
**   X(offset, service name)
**
** The central command handler's dialogs stand first, in the order the handler names them, then the
** dialogs of the interactive commands, the parking dialogs, the drive and jig option dialogs and the
** script services.
*/
#pragma once
#include <cstddef>
#include <cstdint>

// clang-format off
#define UI_HOST_SERVICE_TABLE(X) \
  X(9208, ShowHelp) \
  X(9216, ShowAboutDialog) \
  X(9224, StartAuditCommand) \
  X(9232, ShowGettingStartedDialog) \
  X(9240, TemplateWizard) \
  X(9248, ReportWizard) \
  X(9256, SettingsWizard) \
  X(9264, ConfigureFerovane) \
  X(9272, LibraryMaintance) \
  X(9280, ShowAnimationDialog) \
  X(9296, HandleImportCommand) \
  X(9304, HandleExportCommand) \
  X(9312, DrawingProperties) \
  X(9328, ShowPBBReportDialog) \
  X(9336, BoardingBridgeWizard) \
  X(9352, ShowParkingBayCountReportDialog) \
  X(9360, AskToPurgeDrawing) \
  X(9368, ConfigurePath) \
  X(9376, ShowAddJunctionArmDialog) \
  X(9384, UpdateParkingRowPropertiesDialog) \
  X(9400, ShowParkingBayPropertiesDialog) \
  X(9432, UpdateParkingBayPropertiesDialog) \
  X(9440, ShowParkingIslandPropertiesDialog) \
  X(9448, UpdateParkingIslandPropertiesDialog) \
  X(9464, ShowDriveControllerDialog) \
  X(9472, GetCommandDriveOption) \
  X(9504, GetFollowSettings) \
  X(9512, GetGuidedSettings) \
  X(9520, ShowValuePromptDialog) \
  X(9552, GetValuePromptValue) \
  X(9560, GetCommandEditOption) \
  X(9568, GetCommandPathPositionOption) \
  X(9584, ShowOutlinePromptDialog) \
  X(9592, UpdatePathBasedOnOutlineValue) \
  X(9624, HandlePathExportCommand) \
  X(9632, LoadScript) \
  X(9640, MaintainScript) \
  X(9688, ResetValuePromptOneOffButtons)
// clang-format on

struct UIServiceRow {
  uint32_t offset;
  const char *name;
};

#define UI_HOST_SERVICE_ROW(offset, name) UIServiceRow{offset, #name},
inline constexpr UIServiceRow kUIHostServiceRows[] = {UI_HOST_SERVICE_TABLE(UI_HOST_SERVICE_ROW)};
#undef UI_HOST_SERVICE_ROW
inline constexpr size_t kUIHostServiceCount = sizeof kUIHostServiceRows / sizeof kUIHostServiceRows[0];

// The slot offsets by name: UISLOT_ShowHelp and so on.
#define UI_HOST_SERVICE_ENUM(offset, name) UISLOT_##name = offset,
enum UIHostServiceOffset : uint32_t { UI_HOST_SERVICE_TABLE(UI_HOST_SERVICE_ENUM) };
#undef UI_HOST_SERVICE_ENUM

// The user-interface range of the block, and the slots of that range that the block's slot list
// already names (the module's head 9176 to 9200 and every named service); a row may take none of them.
inline constexpr uint32_t kFirstUIServiceOffset = 9176;
inline constexpr uint32_t kLastUIServiceOffset = 10072;
inline constexpr uint32_t kNamedUIServiceOffsets[] = {
    9176, 9184, 9192, 9200, 9288, 9320, 9344, 9392, 9408, 9416, 9424, 9456, 9480, 9488,
    9496, 9528, 9536, 9544, 9576, 9600, 9608, 9616, 9648, 9656, 9664, 9680, 9704, 9712,
    9720, 9744, 9760, 9784, 9816, 9824, 9848, 9856, 9872, 9896, 9904, 9912, 9928, 9952,
    9960, 9968, 9976, 9984, 9992, 10000, 10008, 10016, 10024, 10032, 10040, 10064, 10072};

namespace ui_service_table_checks {
constexpr bool EveryRowIsAFreeSlotOfTheRange() {
  for (const UIServiceRow &row : kUIHostServiceRows) {
    if (row.offset < kFirstUIServiceOffset || row.offset > kLastUIServiceOffset || row.offset % 8 != 0) return false;
    for (uint32_t named : kNamedUIServiceOffsets)
      if (row.offset == named) return false;
  }
  return true;
}
constexpr bool NoTwoRowsShareAnOffset() {
  for (size_t i = 0; i < kUIHostServiceCount; ++i)
    for (size_t j = i + 1; j < kUIHostServiceCount; ++j)
      if (kUIHostServiceRows[i].offset == kUIHostServiceRows[j].offset) return false;
  return true;
}
}  // namespace ui_service_table_checks

static_assert(kUIHostServiceCount == 38, "38 services of the user-interface module placed here");
static_assert(ui_service_table_checks::EveryRowIsAFreeSlotOfTheRange(),
              "every row is an 8-byte slot of the user-interface range that the slot list leaves free");
static_assert(ui_service_table_checks::NoTwoRowsShareAnOffset(), "no two rows share a slot");
