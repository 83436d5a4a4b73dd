/*
** Event log (see CLAY_EVENTLOG.h). The file is UTF-8 with LF line ends: the C library's wide output
** would write the code page, not UTF-16, so the log is written as UTF-8 bytes directly.
** Main thread only; no lock guards the file.
*/
#include "clay/CLAY_EVENTLOG.h"

#include "clay/CLAY_FOLDERS.h"
#include "general/GEN_FILES.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinClock.h"
#include "platform/win/WinString.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

const char kEventLogSource[] = "..\\clay\\CLAY_EventLog";

bool LogIsOn() { return gGlobals && gGlobals->EventLogEnabled != 0; }

std::string NativePath(const char16_t *path) {
  std::string p = Utf16ToUtf8(path);
  for (char &c : p)
    if (c == '\\') c = '/';
  return p;
}

std::u16string TimeText() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  return WFormatString(u"%02d:%02d:%02d.%03d", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
}

std::u16string Int32Text(int32_t value) { return WFormatString(u"%li", value); }

// One field as CSV readers take it: a field holding a comma, a quote or a line break is enclosed in
// quotes, with each quote doubled; any other field stands as it is.
std::u16string CsvField(std::u16string_view text) {
  if (text.find_first_of(u",\"\r\n") == std::u16string_view::npos) return std::u16string(text);
  std::u16string field = u"\"";
  for (char16_t c : text) {
    if (c == u'"') field += u'"';
    field += c;
  }
  field += u'"';
  return field;
}

int32_t WriteLine(const char *sourceFile, int32_t line, const char16_t *debug, const char16_t *data1,
                  const char16_t *data2, const char16_t *data3, const char16_t *data4) {
  if (!LogIsOn()) return -1;
  const char16_t *data[4] = {data1, data2, data3, data4};
  int fields = 0;  // data fields written: up to the last one given
  for (int i = 3; i >= 0; --i)
    if (data[i]) {
      fields = i + 1;
      break;
    }
  std::u16string text = TimeText();
  text += u",";
  text += CsvField(Utf8ToUtf16(sourceFile ? sourceFile : ""));
  text += u",";
  text += Int32Text(line);
  text += u",";
  text += CsvField(debug ? debug : u"");
  for (int i = 0; i < fields; ++i) {
    text += u",";
    if (data[i]) text += CsvField(data[i]);
  }
  return WriteEventLogLine(text.c_str());
}

}  // namespace

int32_t EventLog(const char *sourceFile, int32_t line, const char16_t *data1, const char16_t *data2,
                 const char16_t *data3, const char16_t *data4) {
  return WriteLine(sourceFile, line, u"", data1, data2, data3, data4);
}

int32_t DebugEventLog(const char *, int32_t, const char16_t *, const char16_t *, const char16_t *, const char16_t *) {
  return 1;
}

int32_t LogDLLFuncNotDefined(const char *sourceFile, int32_t line, const char *functionName) {
  const std::u16string name = Utf8ToUtf16(functionName ? functionName : "");
  return EventLog(sourceFile, line, name.c_str(), nullptr);
}

void SetEventLogFiles() {
  GlobalVariables *gv = gGlobals;
  if (!gv) return;
  // Beside the bootstrap KPN.INI: the "Settings" folder of the user data folder.
  char16_t bootFile[512];
  cFilePath path(DefaultProgramINIFile(bootFile, 512));
  path.SetString(cFilePath::kName, u"log");
  path.SetString(cFilePath::kExtension, u".csv");
  path.Build(gv->EventLogFile, 512);
  path.SetString(cFilePath::kName, u"lastlog");
  path.Build(gv->PreviousEventLogFile, 512);
}

int32_t StartEventLog() {
  if (!LogIsOn()) return -1;
  GlobalVariables *gv = gGlobals;
  const std::string log = NativePath(gv->EventLogFile), last = NativePath(gv->PreviousEventLogFile);
  if (!log.empty() && !last.empty()) {
    std::remove(last.c_str());
    std::rename(log.c_str(), last.c_str());
  }
  if (WriteEventLogLine(kEventLogHeader) != 1) return -1;
  const std::u16string hostKind = Int32Text(gv->HostKind);
  const std::u16string hostMajor = Int32Text(gv->HostMajorVersion), hostMinor = Int32Text(gv->HostMinorVersion);
  const std::u16string major = Int32Text(gv->MajorVersion), minor = Int32Text(gv->MinorVersion),
                       build = Int32Text(gv->BuildNumber), date = Int32Text(gv->BuildDate);
  EventLog(kEventLogSource, __LINE__, u"Host", gv->ProductTitle, hostKind.c_str());
  EventLog(kEventLogSource, __LINE__, u"Host Name", gv->HostTitle);
  EventLog(kEventLogSource, __LINE__, u"Host Version", gv->HostVersionText);
  EventLog(kEventLogSource, __LINE__, u"Host Version", hostMajor.c_str(), hostMinor.c_str());
  EventLog(kEventLogSource, __LINE__, u"Build Version", major.c_str(), minor.c_str(), build.c_str());
  EventLog(kEventLogSource, __LINE__, u"Build Date", date.c_str());
  return 1;
}

int32_t WriteEventLogLine(const char16_t *text) {
  if (!gGlobals || !gGlobals->EventLogFile[0]) return -1;
  FILE *f = std::fopen(NativePath(gGlobals->EventLogFile).c_str(), "ab");
  if (!f) return -1;
  std::string bytes = Utf16ToUtf8(text ? text : u"");
  bytes.push_back('\n');
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return (std::fclose(f) == 0 && ok) ? 1 : -1;
}

const char16_t *FormatEventLogTime(const char16_t *text) {
  static char16_t buffer[1024];
  WFormat(buffer, 1024, u"%ls - %ls", TimeText().c_str(), text ? text : u"");
  return buffer;
}
