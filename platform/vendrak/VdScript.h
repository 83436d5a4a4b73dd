/*
** Command scripts of the host stand-in: one command per line, the lines after it answering its prompts;
** lines starting with ";" are comments. A script is outside input: it is read with bounds (at most
** 16 MiB, lines of at most 4096 characters, invalid UTF-8 refused) and nothing in it ever becomes a
** format string.
**
** Running: each command line is looked up in the command stack (an empty line is skipped); the lines
** after it wait in the prompt answers (vdPromptAnswers) and the command takes what it asks for. An
** unknown command prints "Unknown command "NAME"." (a byte-order mark in NAME shown as <U+FEFF> and
** named) and ends the run with 2; a command that fails has
** printed its message and ends the run with 2, and so does a command that met an answer the host could
** not take (said where it was refused: see vdRefuseAnswer), even when the command went on without it.
** A command whose prompt found the script at its end has failed too, whatever it made of that, and
** this is said naming the prompt; so is a failed command whose dialog (a message box excepted) found no
** line left ("@Name"), and a command whose choice dialog found no answer (vdScriptNoteUnansweredChoice):
** the line that stood in its answer's place is named, and the run ends with 2. A command answered "*CANCEL*" is said cancelled (it stops the run when the
** command failed by it, else the run goes on with the next line); vdScriptQuit (QUIT) ends it with 0,
** as does the end of the script.
*/
#pragma once
#include "platform/vendrak/VdDbTypes.h"

#include <string>
#include <vector>

constexpr size_t kVdScriptMaxBytes = size_t(16) << 20;
constexpr size_t kVdScriptMaxLine = 4096;

// Splits script bytes into lines (LF, CR LF or a lone CR end a line), comments dropped. Vd_eOk, or
// Vd_eInvalidInput with error set (too large, a line too long, invalid UTF-8, a NUL character).
VdStatus vdScriptRead(const std::string &bytes, std::vector<std::u16string> *lines, std::u16string *error);
// Runs the lines; the exit code (0 or 2).
int32_t vdScriptRun(const std::vector<std::u16string> &lines);
// Asks the running script to stop after the current command (exit code 0).
void vdScriptQuit();

// The dialogs of the user-interface stand-in answer from the same script: when the next waiting line is
// "@<name>" or "@<name> <values>" (the name without case), it is used up and its values (trimmed, cut
// to chars - 1 units) copied out: 1. Any other line, or none, stays where it is: 0. A C name, so that
// the stand-in module finds it in the running program.
extern "C" int32_t vdScriptTakeDialogLine(const char16_t *name, char16_t *values, int32_t chars);
// A dialog that has no default of its own (a choice the user must make: the vehicle, a standard) found
// no answer line and chose nothing: the command it belongs to is left undone by the script, whatever it
// made of that. The line waiting where the answer was expected is kept to be named.
extern "C" void vdScriptNoteUnansweredChoice(const char16_t *name);
