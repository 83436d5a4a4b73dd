/*
** Event log: diagnostic lines in a CSV file of the user's settings folder, when switched on.
*/
#pragma once
#include <cstdint>

// One line with the source file and line and up to four data texts (trailing ones may be null).
// Returns 1, or -1 when the log is off or its file cannot be opened.
int32_t EventLog(const char *sourceFile, int32_t line, const char16_t *data1, const char16_t *data2,
                 const char16_t *data3 = nullptr, const char16_t *data4 = nullptr);
