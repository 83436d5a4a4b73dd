/*
** Private-profile files of the Windows layer: a parsed file is a list of lines; reads walk the lines,
** writes edit the list and write it back whole through a temporary file. See WinProfile.h.
*/
#include "platform/win/WinProfile.h"

#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kMaxProfileFileBytes = kPlatformProfileMaxBytes;

struct ProfileFile {
  bool exists = false;
  bool readable = true;  // false: present but not readable or too large; never rewritten
  bool utf16 = false;    // UTF-16LE with its mark
  std::string path;      // the file found on disk, or the requested path when there is none
  std::vector<std::u16string> lines;
};

std::recursive_mutex gLock;
int gPassDepth = 0;
std::map<std::string, std::shared_ptr<ProfileFile>> gPassFiles;
std::optional<std::u16string> gUserNameOverride;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view TrimBlanks(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (WCharToLower(a[i]) != WCharToLower(b[i])) return false;
  return true;
}

// The path in the form the file system takes: UTF-8 with "/" separators.
std::string NativePath(LPCWSTR file) {
  std::string p = Utf16ToUtf8(file);
  for (char &c : p)
    if (c == '\\') c = '/';
  return p;
}

// The existing file that the path names, matching its file name without regard to case; the path
// itself when there is none.
std::string ResolvePath(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return path;
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (slash != std::string::npos && folder.empty()) folder = "/";
  std::string found = PlatformFindFileNoCase(folder, name);
  return found.empty() ? path : found;
}

void SplitLines(const std::u16string &text, std::vector<std::u16string> &lines) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    lines.emplace_back(text, start, i - start);
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text, start);
}

std::shared_ptr<ProfileFile> ParseFile(const std::string &requested) {
  auto f = std::make_shared<ProfileFile>();
  f->path = ResolvePath(requested);
  FILE *fp = std::fopen(f->path.c_str(), "rb");
  if (!fp) {
    struct stat st;
    f->exists = stat(f->path.c_str(), &st) == 0;
    f->readable = !f->exists;
    return f;
  }
  f->exists = true;
  std::string bytes;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, fp)) > 0) {
    bytes.append(chunk, n);
    if (bytes.size() > kMaxProfileFileBytes) break;
  }
  bool failed = std::ferror(fp) != 0;
  std::fclose(fp);
  if (failed || bytes.size() > kMaxProfileFileBytes) {
    f->readable = false;
    return f;
  }
  std::u16string text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    f->utf16 = true;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  } else {
    text.reserve(bytes.size());
    for (char c : bytes) text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  }
  SplitLines(text, f->lines);
  return f;
}

// The parsed file, from the pass when one is open. Called under gLock.
std::shared_ptr<ProfileFile> LoadFile(const std::string &requested) {
  if (gPassDepth > 0) {
    auto it = gPassFiles.find(requested);
    if (it != gPassFiles.end()) return it->second;
  }
  auto f = ParseFile(requested);
  if (gPassDepth > 0) gPassFiles[requested] = f;
  return f;
}

// The section name of a "[name]" line, or nullopt for any other line.
std::optional<std::u16string_view> SectionOfLine(std::u16string_view line) {
  line = TrimBlanks(line);
  if (line.empty() || line.front() != u'[') return std::nullopt;
  line.remove_prefix(1);
  size_t close = line.find(u']');
  if (close != std::u16string_view::npos) line = line.substr(0, close);
  return TrimBlanks(line);
}

// The key of a "key=value" line; false for a line without "=".
bool KeyOfLine(std::u16string_view line, std::u16string_view &key, std::u16string_view &value) {
  size_t eq = line.find(u'=');
  if (eq == std::u16string_view::npos) return false;
  key = TrimBlanks(line.substr(0, eq));
  value = TrimBlanks(line.substr(eq + 1));
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return true;
}

// Line range of the first section of that name: [header, end). False when there is none.
bool FindSection(const ProfileFile &f, std::u16string_view section, size_t &header, size_t &end) {
  for (size_t i = 0; i < f.lines.size(); ++i) {
    auto name = SectionOfLine(f.lines[i]);
    if (!name || !EqualNoCase(*name, section)) continue;
    header = i;
    end = i + 1;
    while (end < f.lines.size() && !SectionOfLine(f.lines[end])) ++end;
    return true;
  }
  return false;
}

// The line of the key in the section's range, or npos.
size_t FindKey(const ProfileFile &f, size_t header, size_t end, std::u16string_view key) {
  for (size_t i = header + 1; i < end; ++i) {
    std::u16string_view k, v;
    if (KeyOfLine(f.lines[i], k, v) && EqualNoCase(k, key)) return i;
  }
  return std::u16string::npos;
}

std::optional<std::u16string> ReadValue(LPCWSTR section, LPCWSTR key, LPCWSTR file) {
  if (!section || !key || !file || !*file) return std::nullopt;
  std::lock_guard<std::recursive_mutex> guard(gLock);
  auto f = LoadFile(NativePath(file));
  size_t header, end;
  if (!f->exists || !FindSection(*f, section, header, end)) return std::nullopt;
  size_t line = FindKey(*f, header, end, key);
  if (line == std::u16string::npos) return std::nullopt;
  std::u16string_view k, v;
  KeyOfLine(f->lines[line], k, v);
  return std::u16string(v);
}

std::string Serialise(const ProfileFile &f) {
  std::string out;
  if (f.utf16) out.append("\xFF\xFE", 2);
  auto put = [&](char16_t c) {
    if (f.utf16) {
      out.push_back(static_cast<char>(c & 0xFF));
      out.push_back(static_cast<char>(c >> 8));
    } else {
      out.push_back(static_cast<char>(c > 0xFF ? u'?' : c));
    }
  };
  for (const std::u16string &line : f.lines) {
    for (char16_t c : line) put(c);
    put(u'\r');
    put(u'\n');
  }
  return out;
}

// Writes the whole file through a temporary file in its folder, renamed over the old one.
bool WriteFileWhole(const std::string &path, const std::string &bytes) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = (slash == std::string::npos ? std::string() : folder) + "." + name + ".XXXXXX";
  std::vector<char> pattern(temp.begin(), temp.end());
  pattern.push_back('\0');
  int fd = mkstemp(pattern.data());
  if (fd < 0) return false;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  else fchmod(fd, 0644);
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<size_t>(w);
  }
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(pattern.data(), path.c_str()) != 0) ok = false;
  if (!ok) std::remove(pattern.data());
  return ok;
}

// Applies edit to a copy of the file and writes it whole when edit says it changed something. TRUE,
// or FALSE when the file cannot be read or written (the old file is then left untouched).
template <typename Edit>
BOOL EditFile(LPCWSTR file, Edit edit) {
  std::lock_guard<std::recursive_mutex> guard(gLock);
  const std::string requested = NativePath(file);
  std::shared_ptr<ProfileFile> kept = LoadFile(requested);
  if (!kept->readable) return FALSE;
  ProfileFile f = *kept;  // edit a copy: a failed write leaves the kept file as it is on disk
  if (!edit(f)) return TRUE;
  if (!WriteFileWhole(f.path, Serialise(f))) return FALSE;
  f.exists = true;
  if (gPassDepth > 0) {
    // Other spellings of the same path may be kept too: let them be read afresh.
    gPassFiles.clear();
    gPassFiles[requested] = std::make_shared<ProfileFile>(std::move(f));
  }
  return TRUE;
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR file) {
  if (!buffer || size == 0) return 0;
  std::optional<std::u16string> value = ReadValue(section, key, file);
  const char16_t *src = value ? value->c_str() : (defaultValue ? defaultValue : u"");
  WStrCpy(buffer, size, src);
  return static_cast<DWORD>(WStrLen(buffer));
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR file) {
  std::optional<std::u16string> value = ReadValue(section, key, file);
  if (!value || value->empty()) return static_cast<UINT>(defaultValue);
  const char16_t *p = value->c_str();
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
  uint32_t n = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) n = n * 10u + static_cast<uint32_t>(*p - u'0');
  return negative ? 0u - n : n;
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  if (!section || !key || !file || !*file) return FALSE;
  return EditFile(file, [&](ProfileFile &f) {
    size_t header, end;
    if (FindSection(f, section, header, end)) {
      std::u16string line = std::u16string(key) + u"=" + (value ? value : u"");
      size_t at = FindKey(f, header, end, key);
      if (at != std::u16string::npos) {
        if (value) f.lines[at] = line;
        else f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(at));
      } else {
        if (!value) return false;
        size_t insert = end;
        while (insert > header + 1 && TrimBlanks(f.lines[insert - 1]).empty()) --insert;
        f.lines.insert(f.lines.begin() + static_cast<std::ptrdiff_t>(insert), line);
      }
    } else {
      if (!value) return false;
      f.lines.push_back(u"[" + std::u16string(section) + u"]");
      f.lines.push_back(std::u16string(key) + u"=" + value);
    }
    return true;
  });
}

BOOL PlatformProfileDeleteSection(LPCWSTR section, LPCWSTR file) {
  if (!section || !file || !*file) return FALSE;
  return EditFile(file, [&](ProfileFile &f) {
    size_t header, end;
    bool found = false;
    while (FindSection(f, section, header, end)) {
      f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(header), f.lines.begin() + static_cast<std::ptrdiff_t>(end));
      found = true;
    }
    return found;
  });
}

std::vector<std::u16string> PlatformProfileSectionNames(LPCWSTR file) {
  std::vector<std::u16string> names;
  if (!file || !*file) return names;
  std::lock_guard<std::recursive_mutex> guard(gLock);
  auto f = LoadFile(NativePath(file));
  if (!f->exists || !f->readable) return names;
  for (const std::u16string &line : f->lines)
    if (auto name = SectionOfLine(line)) names.emplace_back(*name);
  return names;
}

void PlatformBeginProfilePass() {
  std::lock_guard<std::recursive_mutex> guard(gLock);
  ++gPassDepth;
}

void PlatformEndProfilePass() {
  std::lock_guard<std::recursive_mutex> guard(gLock);
  if (gPassDepth > 0 && --gPassDepth == 0) gPassFiles.clear();
}

BOOL GetUserNameW(LPWSTR buffer, DWORD *size) {
  if (!size) return FALSE;
  std::u16string name;
  {
    std::lock_guard<std::recursive_mutex> guard(gLock);
    if (gUserNameOverride) {
      name = *gUserNameOverride;
    } else {
      struct passwd pw, *result = nullptr;
      char work[4096];
      if (getpwuid_r(geteuid(), &pw, work, sizeof work, &result) == 0 && result && result->pw_name)
        name = Utf8ToUtf16(result->pw_name);
      else if (const char *env = std::getenv("USER"))
        name = Utf8ToUtf16(env);
    }
  }
  if (name.empty()) return FALSE;
  DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < needed) {
    *size = needed;
    return FALSE;
  }
  WStrCpy(buffer, *size, name.c_str());
  *size = needed;
  return TRUE;
}

void PlatformSetUserName(std::optional<std::u16string> name) {
  std::lock_guard<std::recursive_mutex> guard(gLock);
  gUserNameOverride = std::move(name);
}
