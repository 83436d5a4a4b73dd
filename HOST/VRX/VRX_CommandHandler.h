/*
** The central command handler of the full-host module (slot 4504) and what it needs around it: the names
** of the command groups and sub-commands (two tables kept as data in their source's order), the check
** that the drawing's data may be used, the pre-command check of the host environment (slot 3736) and the
** post-command tidy-up.
**
** Results: -10 "nothing ran" (the handler's starting value), 1 success, -1 failure or refusal, else the
** result of the operation that ran; 3 skips the tidy-up. Host results (5100, 5000, -5001, -5002, -5005,
** 5005) pass through unchanged.
**
** Surprising on purpose:
** - The purged byte (3388) is set by a complete purge and never cleared: every later command that passes
**   the environment check is refused with message box 41745 until the host program ends.
** - Run mode 1 (the object enabler alone) runs only the animation dialog (13, 2008); everything else
**   opens the about dialog, without tidy-up or the analytics end.
** - A command that needs one selected path runs with none (the service it calls asks or starts a new
**   path); several selected paths show text 341 and nothing runs. The report wizard needs exactly one.
** - The video tutorial's address comes from KPN.INI [Settings] VideoTutorialAddress; only an http or
**   https address reaches the shell, anything else is refused with an event-log line.
*/
#pragma once
#include <cstdint>

// The longest group or sub-command name (34 characters) and its terminator.
constexpr int32_t kCommandNameChars = 35;
constexpr int32_t kCommandGroupCount = 24;
constexpr int32_t kSubCommandCount = 176;
constexpr int32_t kNothingRan = -10;

// The name of the group (sub-command) into text, cut to capacity - 1 units; an id without a name leaves
// text empty. Nothing without a buffer or capacity.
void CommandText(int32_t group, char16_t *text, int32_t capacity);
void SubCommandText(int32_t subCommand, char16_t *text, int32_t capacity);

// 1 when the current drawing's data may be used (also without drawing settings), else -1 after its
// message box (113 newer data with the version text, 587, 114). Clears the older-data notice flag of
// every live path, showing message box 1074 once.
int32_t DrawingDataOK();
// Slot 3736: refuses (41745, -1) after a complete purge; sets the paper-space byte; sets DEMANDLOAD 3,
// INDEXCTL 3, PROXYGRAPHICS 1 and PROXYSHOW 1 (in that order, those that differ) and prints text 5749
// with what it changed; stores the host's model-space background colour at 3304; hands a civil-edition
// drawing's details to the drawing settings (slot 4752, when filled). 1.
int32_t _impPreCommandHostEnviromentCheck();
// Rebuilds the menus when they are marked dirty (not while plotting or in the console core). 1.
int32_t PostCommandHostTidyUp();
// The menu check after a command, PostCommandCheckAndUpdateCADMenu, is in VRX_MenuLoad.h.

// Slot 4504.
int32_t _impCommandHandler(int32_t group, int32_t subCommand, double value);
