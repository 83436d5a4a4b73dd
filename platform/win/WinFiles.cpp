/*
** Files of the Windows layer over POSIX (see WinFiles.h). Find handles own the sorted list of matches
** made when the scan starts, so a folder changed during a scan is reported as it was.
*/
#include "platform/win/WinFiles.h"

#include "platform/win/WinFolders.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <memory>
#include <cstring>
#include <mutex>
#include <vector>

#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Carries out file, folder, temporary-name and search requests through POSIX calls, turning UTF-16
// paths into UTF-8 with forward slashes and results into the values a Windows caller expects. A
// search is read in full by FindFirstFileW into a FindState, which FindNextFileW steps through and
// FindClose frees. Copying and replacing end in a rename, so the target name holds either the old
// or the new content. Two test hooks, a write budget and a computer name, are process-wide, each
// with its own lock.
std::mutex gNameLock;
std::mutex gWriteHookLock;
std::optional<uint64_t> gWritesLeft;  // the bytes PlatformWriteFile still writes before it fails
std::optional<std::u16string> gComputerNameOverride;

// FILETIME of 1970-01-01 in 100 ns units since 1601.
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;

// A null path becomes an empty one, on which the POSIX calls then fail.
std::string NativePath(const char16_t *path) {
  std::string native = Utf16ToUtf8(path ? path : u"");
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

// Counts in 100 ns ticks: 1 second and 500 ns after 1970 is 10000005 ticks, to which the distance
// from 1601 to 1970 is added.
FILETIME ToFileTime(int64_t seconds, int64_t nanoseconds) {
  const int64_t ticks = seconds * 10000000LL + nanoseconds / 100;
  // A moment before 1601 becomes 0; without this the negative sum would wrap to a huge unsigned
  // value.
  const uint64_t value = ticks < -int64_t(kUnixEpochAsFileTime) ? 0 : uint64_t(ticks + int64_t(kUnixEpochAsFileTime));
  return FILETIME{DWORD(value), DWORD(value >> 32)};
}

// Fills data for the entry at path with the given name. False when it cannot be examined.
bool FillFindData(const std::string &path, const std::string &name, WIN32_FIND_DATAW *data) {
  struct statx sx {};
  // With no flags statx follows links, so a link is described by its target and a dangling one
  // fails.
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  *data = WIN32_FIND_DATAW{};
  const bool folder = S_ISDIR(sx.stx_mode);
  data->dwFileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  if (!folder && access(path.c_str(), W_OK) != 0) data->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  // Not every file system records a creation time; where the mask lacks it, the field stays zero.
  if (sx.stx_mask & STATX_BTIME) data->ftCreationTime = ToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
  data->ftLastAccessTime = ToFileTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
  data->ftLastWriteTime = ToFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  const uint64_t size = folder ? 0 : uint64_t(sx.stx_size);
  // The size is split into two 32-bit halves: 5 GiB (5368709120) gives high 1 and low 1073741824.
  data->nFileSizeHigh = DWORD(size >> 32);
  data->nFileSizeLow = DWORD(size);
  const std::u16string wide = Utf8ToUtf16(name);
  WStrCpy(data->cFileName, MAX_PATH, wide.c_str());
  return true;
}

// The state behind a find handle: next is the index of the entry FindNextFileW gives out next.
struct FindState {
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
};

bool HasWildcard(const std::u16string &text) { return text.find_first_of(u"*?") != std::u16string::npos; }

}  // namespace

FILE *_wfopen(const char16_t *path, const char16_t *mode) {
  if (!path || !mode || !path[0]) {
    errno = EINVAL;
    return nullptr;
  }
  const std::string native = NativePath(path);
  const std::string narrowMode = Utf16ToUtf8(mode);
  return std::fopen(native.c_str(), narrowMode.c_str());
}

// The order matters: fflush hands the stream's own buffer to the system, and fsync can make only
// what the system already has durable.
int32_t PlatformCommitFile(FILE *file) {
  if (!file || std::fflush(file) != 0) return -1;
  return fsync(fileno(file)) == 0 ? 0 : -1;
}

// Returns the bytes taken, as fwrite does. With a budget set, a write is cut to what remains of
// it: with 10 left, a write of 8 passes and leaves 2, then a write of 5 writes 2, sets ENOSPC and
// returns 2. The lock is held over the budgeted write so that threads cannot spend the same bytes.
size_t PlatformWriteFile(FILE *file, const void *data, size_t bytes) {
  if (!file || (!data && bytes)) return 0;
  {
    std::lock_guard<std::mutex> lock(gWriteHookLock);
    if (gWritesLeft) {
      const size_t allowed = bytes < *gWritesLeft ? bytes : size_t(*gWritesLeft);
      *gWritesLeft -= allowed;
      const size_t written = std::fwrite(data, 1, allowed, file);
      if (allowed < bytes) errno = ENOSPC;
      return written;
    }
  }
  return std::fwrite(data, 1, bytes, file);
}

// No value lifts the limit; 0 makes the next write of one or more bytes fail at once.
void PlatformFailWritesAfter(std::optional<uint64_t> bytes) {
  std::lock_guard<std::mutex> lock(gWriteHookLock);
  gWritesLeft = bytes;
}

DWORD GetTempPathW(DWORD bufferChars, LPWSTR buffer) {
  if (!buffer || bufferChars == 0) return 0;
  char16_t folder[MAX_PATH * 2];
  GetKnownFolderPath(KnownFolder::Temp, folder, MAX_PATH * 2);
  std::u16string path = folder;
  // Callers append a file name straight to the result, so it must end in a slash.
  if (path.empty() || path.back() != u'/') path += u'/';
  WStrCpy(buffer, bufferChars, path.c_str());
  return DWORD(WStrLen(buffer));
}

namespace {

// Builds folder, up to three characters of prefix, the number in hexadecimal and the extension:
// "/tmp", "draw", 0x1A2B and ".TMP" give "/tmp/dra1A2B.TMP". Returns the number used, or 0 on
// failure.
UINT MakeTempFileName(LPCWSTR folder, LPCWSTR prefix, UINT unique, const std::u16string &extension, LPWSTR buffer) {
  if (!folder || !buffer) return 0;
  std::u16string base = folder;
  std::replace(base.begin(), base.end(), u'\\', u'/');
  if (!base.empty() && base.back() != u'/') base += u'/';
  std::u16string start = prefix ? std::u16string(prefix).substr(0, 3) : std::u16string();
  auto nameOf = [&](UINT number) {
    return base + start + WFormatString(u"%X", unsigned(number & 0xFFFF)) + extension;
  };
  // A number given by the caller only forms the name: no file is made and none is looked for.
  if (unique != 0) {
    WStrCpy(buffer, MAX_PATH, nameOf(unique).c_str());
    return unique & 0xFFFF;
  }
  // Start from a number that differs between processes and calls, then try every number once.
  static std::atomic<uint32_t> counter{0};
  const uint32_t seed = uint32_t(getpid()) * 2654435761u +
                        uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()) + counter++;
  for (uint32_t step = 0; step < 0xFFFF; ++step) {
    // The remainder plus 1 lies in 1 to 65535, which keeps 0 free to mean failure.
    const UINT number = UINT(((seed + step) % 0xFFFF) + 1);
    const std::u16string candidate = nameOf(number);
    // O_EXCL makes the test and the creation one step, so two processes cannot both get the same
    // name. The empty file stays behind to hold the name for the caller.
    const int fd = open(NativePath(candidate.c_str()).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      close(fd);
      WStrCpy(buffer, MAX_PATH, candidate.c_str());
      return number;
    }
    // Only a name already taken is worth another try; a missing folder or a refused permission
    // would fail for the other numbers too.
    if (errno != EEXIST) return 0;
  }
  return 0;
}

}  // namespace

UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR buffer) {
  return MakeTempFileName(folder, prefix, unique, u".TMP", buffer);
}

// Passing 0 as the number means a file is created on success; a null extension gives a name
// without one.
UINT PlatformTempFileNameWithExtension(LPCWSTR folder, LPCWSTR prefix, LPCWSTR extension, LPWSTR buffer) {
  return MakeTempFileName(folder, prefix, 0, extension ? extension : u"", buffer);
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (!from || !to || !from[0] || !to[0]) return FALSE;
  const std::string source = NativePath(from), target = NativePath(to);
  // rename replaces an existing target without asking, so the refusal has to be made here. Other
  // flags have no effect.
  if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
    struct stat st {};
    if (stat(target.c_str(), &st) == 0) return FALSE;
  }
  // rename works within one file system only; a move to another one returns FALSE.
  return std::rename(source.c_str(), target.c_str()) == 0 ? TRUE : FALSE;
}

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  if (!from || !to || !from[0] || !to[0]) return FALSE;
  const std::string target = NativePath(to);
  struct stat st {};
  // Checked before anything is opened or created, so a refused copy leaves nothing behind.
  if (failIfExists && stat(target.c_str(), &st) == 0) return FALSE;
  FILE *in = _wfopen(from, u"rb");
  if (!in) return FALSE;
  struct stat sourceStat {};
  fstat(fileno(in), &sourceStat);
  // Into a temporary file beside the target, then over it: a failed copy leaves the old copy whole.
  std::string folder = target.substr(0, target.find_last_of('/') + 1);
  // The temporary file must share the target's folder, since the closing rename cannot cross file
  // systems. For "a/b.txt" the template is "a/.copy.XXXXXX"; a target without a slash gives an
  // empty folder, meaning the current one.
  std::string temporary = folder + ".copy.XXXXXX";
  // mkstemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer;
  // name then holds the real path.
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back(0);
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    std::fclose(in);
    return FALSE;
  }
  bool ok = true;
  char chunk[65536];
  for (;;) {
    const size_t n = std::fread(chunk, 1, sizeof chunk, in);
    if (n == 0) break;
    // A short write counts as failure, so a full disk cannot pass off a cut copy as whole.
    if (write(fd, chunk, n) != ssize_t(n)) {
      ok = false;
      break;
    }
  }
  // fread returns 0 both at the end and on an error; only ferror tells them apart.
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  if (ok && fsync(fd) != 0) ok = false;
  if (ok) {
    // mkstemp creates the file for its owner alone, so the source's permission bits are put on
    // here.
    fchmod(fd, sourceStat.st_mode & 0777);
    // The copy keeps the source's access and write times, set after the last write because writing
    // would renew them.
    const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    futimens(fd, times);
  }
  close(fd);
  if (ok && std::rename(name.data(), target.c_str()) != 0) ok = false;
  // After any failure the temporary file is removed; the target has not been touched by then.
  if (!ok) unlink(name.data());
  return ok ? TRUE : FALSE;
}

BOOL DeleteFileW(LPCWSTR path) {
  if (!path || !path[0]) return FALSE;
  return unlink(NativePath(path).c_str()) == 0 ? TRUE : FALSE;
}

namespace {

constexpr int kLinkHops = 40;  // as the kernel's own limit on links followed in one lookup

// The file a native path names, links followed; the path as it is when it names no link.
std::string FollowLinks(std::string path) {
  // The hop limit ends a circle of links; the path reached by then is returned. Only the last part
  // of the path is examined, so links among its folders stay as written.
  for (int hop = 0; hop < kLinkHops; ++hop) {
    struct stat st {};
    // A name that does not exist is returned too, so a dangling link yields the path it points to.
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    // Some file systems report a link's size as 0, hence the PATH_MAX fallback.
    std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = readlink(path.c_str(), target.data(), target.size() - 1);
    if (n < 0) return path;
    std::string next(target.data(), size_t(n));
    if (next.empty()) return path;
    // A relative target counts from the link's own folder: "a/b" pointing to "c" becomes "a/c".
    if (next[0] != '/') {
      const size_t slash = path.find_last_of('/');
      next = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + next;
    }
    path = next;
  }
  return path;
}

// The mode bits are tested as well because access lets the superuser write to a file that has no
// write bit at all.
bool IsReadOnly(const std::string &path, const struct stat &st) {
  return (st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0;
}

}  // namespace

// Puts replacement in the place of an existing, writable, regular file, after giving it that
// file's owner where allowed and its mode. A request for a backup is refused, and the flags are
// ignored.
BOOL ReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD, void *, void *) {
  if (!replaced || !replacement || !replaced[0] || !replacement[0] || backup) return FALSE;
  // Links are followed for the target because rename would otherwise replace the link itself and
  // leave the file behind it unchanged.
  const std::string target = FollowLinks(NativePath(replaced)), source = NativePath(replacement);
  struct stat st {};
  if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || IsReadOnly(target, st)) return FALSE;
  // The owner first: a change of owner may clear the set-id bits, which the mode then puts back.
  if (chown(source.c_str(), st.st_uid, st.st_gid) != 0 && chown(source.c_str(), uid_t(-1), st.st_gid) != 0) {
    // Neither owner nor group can be given away: the file becomes the caller's, as any new file would.
  }
  if (chmod(source.c_str(), st.st_mode & 07777) != 0) return FALSE;
  return std::rename(source.c_str(), target.c_str()) == 0 ? TRUE : FALSE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  if (!path || !path[0]) return INVALID_FILE_ATTRIBUTES;
  const std::string native = NativePath(path);
  struct stat st {};
  if (stat(native.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return IsReadOnly(native, st) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

int SHCreateDirectoryExW(HWND, LPCWSTR path, void *) {
  if (!path || !path[0]) return 3;  // as ERROR_PATH_NOT_FOUND
  std::error_code error;
  const std::filesystem::path folder(NativePath(path));
  // Asked first because create_directories returns false for a folder that already exists, which
  // would then be reported as access denied.
  if (std::filesystem::is_directory(folder, error)) return 183;  // as ERROR_ALREADY_EXISTS
  return std::filesystem::create_directories(folder, error) && !error ? 0 : 5;  // else as ERROR_ACCESS_DENIED
}

std::u16string PlatformFinalPath(const char16_t *path) {
  if (!path || !path[0]) return std::u16string();
  const std::string native = NativePath(path);
  const std::string final = FollowLinks(native);
  // When no link was followed the caller's own spelling comes back, backslashes included.
  return final == native ? std::u16string(path) : Utf8ToUtf16(final);
}

// Cuts the file at the stream's current position. The flush comes first so that buffered bytes do
// not reach the file after the cut.
int32_t PlatformTruncateFile(FILE *file) {
  if (!file || std::fflush(file) != 0) return -1;
  const off_t at = ftello(file);
  return at >= 0 && ftruncate(fileno(file), at) == 0 ? 0 : -1;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME *system, FILETIME *file) {
  if (!system || !file || system->wYear < 1601 || system->wMonth < 1 || system->wMonth > 12 || system->wDay < 1 ||
      system->wDay > 31 || system->wHour > 23 || system->wMinute > 59 || system->wSecond > 59 ||
      system->wMilliseconds > 999)
    return FALSE;
  // Days since 1970-01-01 of the civil date (the proleptic Gregorian calendar).
  const int64_t y = int64_t(system->wYear) - (system->wMonth <= 2 ? 1 : 0);
  // Years are counted from March, so the leap day falls at the end, and grouped in eras of 400
  // years or 146097 days. For 1970-01-01, y is 1969, era 4, yoe 369 and doy 306; the sum is
  // 719468, and subtracting that constant gives day 0.
  const int64_t era = y / 400, yoe = y - era * 400;
  const int64_t m = system->wMonth, doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + system->wDay - 1;
  const int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
  const int64_t seconds = days * 86400 + system->wHour * 3600 + system->wMinute * 60 + system->wSecond;
  *file = ToFileTime(seconds, int64_t(system->wMilliseconds) * 1000000);
  return TRUE;
}

// Compares without regard to case, and the whole name must match. After a mismatch the last "*"
// takes one more character and matching resumes behind it: "*.dwg" on "a.dwg.dwg" first stops at
// the inner ".dwg", then moves on until the final one fits.
bool PlatformWildcardMatch(const char16_t *pattern, const char16_t *name) {
  if (!pattern || !name) return false;
  // Greedy matching with one backtrack point per "*": linear in practice, never recursive.
  const char16_t *p = pattern, *n = name, *starP = nullptr, *starN = nullptr;
  while (*n) {
    if (*p == u'*') {
      starP = ++p;
      starN = n;
    } else if (*p && (*p == u'?' || WCharToUpper(*p) == WCharToUpper(*n))) {
      ++p;
      ++n;
    } else if (starP) {
      p = starP;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (*p == u'*') ++p;
  return *p == 0;
}

// Wildcards count in the last part of the path only; without one there, the search finds that
// single entry or nothing. No match gives INVALID_HANDLE_VALUE, so a valid handle has at least one
// entry.
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW *data) {
  if (!pattern || !pattern[0] || !data) return INVALID_HANDLE_VALUE;
  std::u16string whole = pattern;
  std::replace(whole.begin(), whole.end(), u'\\', u'/');
  const size_t slash = whole.find_last_of(u'/');
  const std::u16string folder = slash == std::u16string::npos ? u"." : whole.substr(0, slash + 1);
  const std::u16string last = slash == std::u16string::npos ? whole : whole.substr(slash + 1);
  auto state = std::make_unique<FindState>();
  if (!HasWildcard(last)) {
    WIN32_FIND_DATAW entry;
    // A pattern ending in a slash has no last part and finds nothing.
    if (!last.empty() && FillFindData(NativePath(whole.c_str()), Utf16ToUtf8(last), &entry))
      state->entries.push_back(entry);
  } else {
    const std::string nativeFolder = NativePath(folder.c_str());
    DIR *dir = opendir(nativeFolder.c_str());
    if (dir) {
      std::vector<std::string> names;
      while (dirent *item = readdir(dir)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        if (PlatformWildcardMatch(last.c_str(), Utf8ToUtf16(name).c_str())) names.push_back(name);
      }
      closedir(dir);
      // readdir gives no fixed order; sorting makes results repeatable.
      std::sort(names.begin(), names.end());
      std::string prefix = nativeFolder;
      if (!prefix.empty() && prefix.back() != '/') prefix += '/';
      for (const std::string &name : names) {
        WIN32_FIND_DATAW entry;
        // An entry that cannot be examined, such as one deleted since the folder was read, is left
        // out.
        if (FillFindData(prefix + name, name, &entry)) state->entries.push_back(entry);
      }
    }
  }
  if (state->entries.empty()) return INVALID_HANDLE_VALUE;
  *data = state->entries[0];
  // The first entry has just been given out, so FindNextFileW goes on from the second.
  state->next = 1;
  // Ownership passes to the caller, who must give the handle to FindClose exactly once.
  return state.release();
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW *data) {
  if (!find || find == INVALID_HANDLE_VALUE || !data) return FALSE;
  auto *state = static_cast<FindState *>(find);
  if (state->next >= state->entries.size()) return FALSE;
  *data = state->entries[state->next++];
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  if (!find || find == INVALID_HANDLE_VALUE) return FALSE;
  delete static_cast<FindState *>(find);
  return TRUE;
}

BOOL PlatformSetFileLastWriteTime(LPCWSTR path, const FILETIME *time) {
  if (!path || !time) return FALSE;
  const uint64_t value = (uint64_t(time->dwHighDateTime) << 32) | time->dwLowDateTime;
  const int64_t ticks = int64_t(value) - int64_t(kUnixEpochAsFileTime);
  struct timespec times[2];
  times[0].tv_sec = 0;
  // UTIME_OMIT leaves the access time as it is.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = ticks / 10000000LL;
  times[1].tv_nsec = (ticks % 10000000LL) * 100;
  // Division rounds toward zero, so times before 1970 can leave negative nanoseconds, which
  // utimensat rejects. One tick before 1970 gives 0 s and -100 ns, corrected to -1 s and 999999900
  // ns.
  if (times[1].tv_nsec < 0) {
    times[1].tv_nsec += 1000000000L;
    times[1].tv_sec -= 1;
  }
  return utimensat(AT_FDCWD, NativePath(path).c_str(), times, 0) == 0 ? TRUE : FALSE;
}

BOOL GetComputerNameW(LPWSTR buffer, DWORD *size) {
  if (!size) return FALSE;
  std::u16string name;
  {
    std::lock_guard<std::mutex> guard(gNameLock);
    if (gComputerNameOverride) {
      name = *gComputerNameOverride;
    } else {
      char host[256] = {};
      // One byte less than the array is offered, so the zero at its end survives a host name that
      // fills the rest.
      if (gethostname(host, sizeof host - 1) == 0) name = Utf8ToUtf16(host);
    }
  }
  if (name.empty()) return FALSE;
  // On failure size receives the room needed with the terminator, on success the length without
  // it. For "PC1" a size of 3 fails and becomes 4; called again with 4, it succeeds and becomes 3.
  if (!buffer || *size < name.size() + 1) {
    *size = DWORD(name.size() + 1);
    return FALSE;
  }
  WStrCpy(buffer, *size, name.c_str());
  *size = DWORD(name.size());
  return TRUE;
}

// No value brings back the real host name; an empty text makes GetComputerNameW fail.
void PlatformSetComputerName(std::optional<std::u16string> name) {
  std::lock_guard<std::mutex> guard(gNameLock);
  gComputerNameOverride = std::move(name);
}
