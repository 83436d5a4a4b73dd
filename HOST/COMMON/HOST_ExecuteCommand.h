/*
** Host command execution and debug drawing, services of both host modules: a host command line run
** synchronously from inside a running command (slot 3904), and an engine polyline shown as plain host
** geometry on the layer "MelbrinDebug" (slot 4376).
**
** A command line is split at runs of blanks into at most 10 words (the rest dropped). A word that
** opens a double quote without closing it is joined, with single blanks, with the words after it up to
** the first that ends with a quote, so MOVE "a b" c passes three arguments; a word that opens and closes
** its quote ("a") stays alone, every quoted group is joined alike, and a group that never closes stays
** as it was split. The quotes stay part of the argument. Words are of any length.
*/
#pragma once
#include "platform/vendrak/VdDbTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class VdDbDatabase;
struct sPLine;
struct sPoint;

// The arguments of a host command line, as described above (none for a null or blank line).
std::vector<std::u16string> SplitHostCommandLine(const char16_t *commandLine);
// Runs the command line through the host's synchronous command call and returns the host's result
// (5100 when the command ran); -5001 for a null or blank line and when the host's call throws.
int32_t _impExecuteCommandInHost(const char16_t *commandLine);
// Adds to the current space of the working drawing a circle of radius 1 at the first vertex and a
// lightweight polyline through every vertex (bulges 0), both moved by offset when given (z 0), in the
// true colour of colour's red (lowest), green and blue bytes, line weight 15, layer "MelbrinDebug".
// Nothing for a missing or empty polyline or without a drawing. Returns 1.
int32_t _impDebugExplodesPLineIntoDrawing(const sPLine *polyline, int32_t colour, const sPoint *offset);
// Makes sure the drawing (null: the working one) has the layer (thawed, on, unlocked, colour 7). True
// when it has, with the layer's id in *id when asked.
bool CreateVendrakLayer(const char16_t *name, VdDbDatabase *database = nullptr, VdDbObjectId *id = nullptr);
