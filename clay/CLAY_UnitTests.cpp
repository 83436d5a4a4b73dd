/*
** The self-test harness lines, the file checksum and the write-read pattern every module's runner
** shares. Lines go straight to the standard output: a run is headless and its output is compared line
** by line, so nothing here may depend on the process locale.
*/
#include "clay/CLAY_UnitTests.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_FileReadCommon.h"
#include "db/DB_RECORDS.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinString.h"

#include <cstdarg>
#include <cstdio>
#include <string>

// Prints numbered test lines as UTF-8 and keeps score in counters that belong to the caller and
// are reached by pointer. A write-read test goes from StartTest through naming, deleting, writing
// and reading its file to EndTest, and its lines all pass through UnitTestPrintf, which flushes at
// once so that a later crash loses none of them. The checksum and the two predicates at the end
// touch no counters.
void UnitTestPrintf(const char16_t *format, ...) {
  va_list args;
  va_start(args, format);
  va_list count;
  va_copy(count, args);
  // This pass only measures. It walks a copy because an argument list that has been read cannot be
  // read again, and the second pass needs it whole.
  int length = WFormatV(nullptr, 0, format, count);
  va_end(count);
  std::u16string text(length > 0 ? size_t(length) : 0, u'\0');
  if (length > 0) WFormatV(text.data(), text.size() + 1, format, args);
  va_end(args);
  std::string utf8 = Utf16ToUtf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

int32_t StartUnitTest(int32_t *testNumber, const char16_t *name, const char16_t * /*option*/) {
  ++*testNumber;
  UnitTestPrintf(u"starting test %li: %ls\n", *testNumber, name ? name : u"");
  return 1;
}

int32_t SubUnitTest(int32_t *result, int32_t *testNumber, int32_t *failed, int32_t *subTest, const char16_t *name,
                    int32_t ok) {
  ++*subTest;
  UnitTestPrintf(ok ? u"sub test %li.%li: %ls finished test: PASSED\n" : u"sub test %li.%li: %ls finished test: FAILED\n",
                 *testNumber, *subTest, name ? name : u"");
  // A failed sub test counts here, and the test around it counts again if it also ends as failed.
  // Nothing sets result back to 1.
  if (!ok) {
    ++*failed;
    *result = -1;
  }
  return *result;
}

int32_t EndUnitTest(int32_t *result, int32_t *passed, int32_t *failed, int32_t ok) {
  if (ok) {
    UnitTestPrintf(u"finished test: PASSED\n");
    ++*passed;
  } else {
    UnitTestPrintf(u"finished test: FAILED\n");
    ++*failed;
    *result = -1;
  }
  return *result;
}

// The order of the bytes does not matter: 1, 2 and 2, 1 both give 3.
uint32_t GenerateFileChecksum(const char16_t *path) {
  FILE *file = path ? _wfopen(path, u"rb") : nullptr;
  if (!file) return 0xFFFFFFFFu;
  uint32_t sum = 0;
  unsigned char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    for (size_t i = 0; i < got; ++i) sum += buffer[i];
  std::fclose(file);
  return sum;
}

bool RunWriteReadUnitTest(const UnitTestRun &run, const WriteReadUnitTestTexts &texts,
                          const std::function<bool(const char16_t *file)> &write,
                          const std::function<bool(const char16_t *file)> &read) {
  if (StartTest(run, texts.Name) != 1) return false;
  char16_t file[1024];
  // Joined as every path of the system is: "/" between, none after a separator already there.
  const char16_t *folder = run.TestFolder ? run.TestFolder : u"";
  const size_t length = WStrLen(folder);
  // An empty folder gets no separator, so the file name stays relative instead of pointing at the
  // root.
  const bool ends = length == 0 || folder[length - 1] == u'/' || folder[length - 1] == u'\\';
  WFormat(file, 1024, texts.NameFormat, folder, ends ? u"" : u"/", int32_t(kCurrentDataVersion));
  UnitTestPrintf(texts.Created, file);
  bool ok = false;
  DeleteFileW(file);
  // The file itself is asked for, since DeleteFileW also fails when there was nothing to delete. A
  // file left over could let the read pass on old data.
  if (GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES)
    UnitTestPrintf(texts.DeleteFailed, file);
  else if (!write(file))
    UnitTestPrintf(texts.WriteFailed, file);
  else if (!read(file))
    UnitTestPrintf(texts.ReadFailed, file);
  else
    ok = true;
  EndTest(run, ok);
  return ok;
}

// Deleted users and KRVN are passed over, so a list with nobody else in it counts as locked.
bool UsersListIsLocked(const LinkedList &users) {
  constexpr const char16_t *kMakerAccount = u"KRVN";
  constexpr int32_t kReadOnly = 1;
  for (auto *user = static_cast<const User *>(users.Head); user; user = NextRecord(user)) {
    if (user->General.Deleted) continue;
    if (WStrICmp(sCharPtr(user->General.Name), kMakerAccount) == 0) continue;
    if (user->AccessLevel != kReadOnly) return false;
  }
  return true;
}

// "UNSET" counts anywhere in the text and in any case, as in "{Unset}".
bool IsUnsetGUID(const sChar *guid) {
  if (sCharLen(guid) == 0) return true;
  std::u16string upper = sCharPtr(guid);
  for (char16_t &c : upper) c = WCharToUpper(c);
  return upper.find(u"UNSET") != std::u16string::npos;
}
