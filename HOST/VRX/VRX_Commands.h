/*
** The full-host module's commands: the command table func_table (124 rows in a fixed order ending with
** an empty name; Pelorin and DriveAutoBearing stand twice with identical rows, so 122 distinct commands),
** one command function per row, and RegisterCommands, which writes the demand-load entries into the
** registry and adds every command to the host in the group OSTR_Ostrane. A command function hands its
** row's group, sub-command and value to the CommandHandler slot and keeps the result at 66912.
**
** The demand-load record lies under "<product key>\Applications\OSTR_Ostrane" of the current user:
** DESCRIPTION (the product title), LOADER (this module's path), LOADCTRLS (the load reasons, a DWORD),
** MANAGED (DWORD 1), the sub-key Commands (each global name with its local name, the table's name) and the sub-key Groups
** holding "quro".
*/
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

struct func_entry {
  const char16_t *name;  // local name; the global name is "quro" followed by it
  int32_t transparent;   // 1: may run inside another command
  void (*handler)();     // the command function the host calls
};

// What a row hands to the central command handler.
struct CommandTriple {
  int32_t group;
  int32_t subCommand;
  double value;  // the bearing in degrees for the bearing commands (-1 asks), else 0
};

inline constexpr const char16_t *kCommandGroupName = u"OSTR_Ostrane";
// The console-host module's demand-load application (it has no commands of its own).
inline constexpr const char16_t *kConsoleApplicationName = u"OSTR_Ostrane_VCX";
inline constexpr size_t kCommandRowCount = 124;
// The rows and the closing row with an empty name.
extern const std::array<func_entry, kCommandRowCount + 1> func_table;
// The triple of row (0-based), in the table's order.
CommandTriple CommandTripleOfRow(size_t row);

// The demand-load load reasons of the two options of the system settings (43664 load on proxy
// detection, 43672 load on command invocation): 15, 11, 14 or 10.
int32_t DemandLoadReasons(bool onProxyDetection, bool onCommandInvocation);
// Writes the demand-load record (first removing old entries when the product key holds "vendrak-")
// and adds every row to the host's command stack (a repeated name adds nothing). Returns 1. Built with
// OSTR_CONSOLE_HOST: only the record of kConsoleApplicationName (old entries removed under the current
// user alone), without a Commands sub-key, and no command added.
int32_t RegisterCommands();
// Deletes subKey with everything below it from keyPath; view 0 the 32-bit registry view, else 64-bit;
// root 0 the local machine, else the current user. Nothing when a name is empty or keyPath cannot be
// opened.
void DeleteRegTree(int32_t view, int32_t root, const char16_t *keyPath, const char16_t *subKey);
// Deletes subKey below the open key with all its sub-keys (children first); the first error stops it
// and is returned; 1010 (bad key) for an empty name.
int32_t RegDeleteKeyNT(int32_t view, void *openKey, const char16_t *subKey);
