/*
** Event log: diagnostic lines in a CSV file of the user's settings folder ("log.csv" at block offset
** 26752; the previous run's log kept as "lastlog.csv" at 27776), written only while the event-log
** flag (26748) is set.
**
** Line: time (UTC, "HH:MM:SS.mmm"), source file, line number, debug text, then up to four data
** texts; fields are separated by commas, the line ends with LF. A field holding a comma, a quote or
** a line break is quoted as CSV readers expect (enclosed in quotes, each quote doubled), so product
** titles and data texts never shift the columns or start a false line. Trailing data fields
** that were not given are left out (Data 4 given: 8 fields; else Data 3: 7; Data 2: 6; Data 1: 5;
** none: 4). The file is UTF-8; each line opens, appends to and closes it, so lines written before a
** crash stay in the file.
*/
#pragma once
#include <cstdint>

// One line with an empty debug field; trailing data texts may be null. Returns 1, or -1 when the log
// is off, its file is not set or the file cannot be opened.
int32_t EventLog(const char *sourceFile, int32_t line, const char16_t *data1, const char16_t *data2,
                 const char16_t *data3 = nullptr, const char16_t *data4 = nullptr);
// Writes nothing. Returns 1.
int32_t DebugEventLog(const char *sourceFile, int32_t line, const char16_t *data1, const char16_t *data2,
                      const char16_t *data3, const char16_t *data4);
// A line whose Data 1 is the function name (narrow UTF-8 text). Results as EventLog.
int32_t LogDLLFuncNotDefined(const char *sourceFile, int32_t line, const char *functionName);

// Sets the two log files in the "Settings" folder of the user data folder (block offset 16372).
void SetEventLogFiles();
// Keeps the old log as "lastlog.csv" (an older "lastlog.csv" is deleted), starts "log.csv" with the
// header line and six lines describing the run (host, host name, host versions, build version and
// date). 1, or -1 when the log is off.
int32_t StartEventLog();
// Appends text and a line feed to the log file. 1, or -1 when the file is not set or cannot be opened.
int32_t WriteEventLogLine(const char16_t *text);
// "HH:MM:SS.mmm - text" of the current UTC time, in a buffer of 1,024 characters shared by every
// caller (valid until the next call).
const char16_t *FormatEventLogTime(const char16_t *text);

// The header line of every log.
constexpr const char16_t *kEventLogHeader = u"Time, File,Line,Debug,Data 1,Data 2,Data 3,Data 4";
