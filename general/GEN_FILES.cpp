/*
** Files and paths: the cFilePath record, file tests over stat, the UTF-8 line reader and the ARCADY
** exchange file name.
**
** Splitting follows the C library's path split, but takes "\" and "/" alike; a part too long for its
** field empties all four parts, as that split does. Built paths write "/" whatever the input used.
*/
#include "general/GEN_FILES.h"

#include "general/GEN_TEXT.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinString.h"

#include <string>
#include <sys/stat.h>

namespace {

// Splits and rebuilds paths, asks the file system about them, reads UTF-8 text as UTF-16 lines and
// replaces files by way of a temporary one. Path comparison and the exchange file name work on the
// parts that Split fills, while the file tests go through StatPath, which converts the path first.
// GetNextLine adds comment skipping to ReadLinePiece, which does the decoding. OpenFileAside and
// CloseFileAside are a pair: the caller writes in between and hands the same temporary name and
// target to the second.
bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Copies n characters of src into a field, terminated (n below the field's width).
void SetField(char16_t *field, const char16_t *src, size_t n) {
  for (size_t i = 0; i < n; ++i) field[i] = src[i];
  field[n] = 0;
}

bool PartsEqual(const char16_t *a, const char16_t *b, bool noCase) {
  for (;; ++a, ++b) {
    char16_t ca = *a, cb = *b;
    // Two separators match whichever way they lean, so "\Jobs/" equals "/Jobs\".
    if (IsSeparator(ca) && IsSeparator(cb)) continue;
    if (noCase) {
      ca = WCharToLower(ca);
      cb = WCharToLower(cb);
    }
    if (ca != cb) return false;
    // Both characters are equal here, so a zero means that both texts end together.
    if (!ca) return true;
  }
}

// The file-system form of an engine path: UTF-8, "\" read as "/".
std::string NativePath(const char16_t *path) {
  std::string native = Utf16ToUtf8(path ? path : u"");
  // Replacing single bytes is sound in UTF-8, where a byte of a multi-byte character is never
  // below 0x80.
  for (char &c : native)
    if (c == '\\') c = '/';
  return native;
}

bool StatPath(const char16_t *path, struct stat *st) {
  if (!path || !path[0]) return false;
  return stat(NativePath(path).c_str(), st) == 0;
}

}  // namespace

// ---- cFilePath --------------------------------------------------------------------------------------

cFilePath::cFilePath(const char16_t *path) { Split(path); }

// Works out all four lengths before copying anything. For 'D:\Jobs\J1.dwg' the drive takes 2
// characters, the last separator is at 7, so the folder takes 7 + 1 - 2 = 6, the name starts at 8
// and the dot at 10 leaves 2 for the name and 4 for the extension.
void cFilePath::Split(const char16_t *path) {
  drive[0] = folder[0] = name[0] = extension[0] = 0;
  if (!path) return;
  size_t len = WStrLen(path);
  size_t pos = 0;
  size_t driveLen = 0;
  if (len >= 2 && IsAsciiLetter(path[0]) && path[1] == u':') driveLen = pos = 2;
  size_t lastSeparator = SIZE_MAX;
  for (size_t i = pos; i < len; ++i)
    if (IsSeparator(path[i])) lastSeparator = i;
  size_t folderLen = lastSeparator == SIZE_MAX ? 0 : lastSeparator + 1 - pos;
  size_t fileStart = pos + folderLen;
  // Searched for only after the last separator, so a dot in a folder name starts no extension. The
  // last dot counts: 'a.b.c' has the name 'a.b'.
  size_t dot = SIZE_MAX;
  for (size_t i = fileStart; i < len; ++i)
    if (path[i] == u'.') dot = i;
  size_t nameLen = (dot == SIZE_MAX ? len : dot) - fileStart;
  size_t extLen = dot == SIZE_MAX ? 0 : len - dot;
  // A length equal to the field's width is refused too, as the terminator needs a place.
  if (driveLen >= kDriveChars || folderLen >= kPartChars || nameLen >= kPartChars || extLen >= kPartChars) return;
  SetField(drive, path, driveLen);
  SetField(folder, path + pos, folderLen);
  SetField(name, path + fileStart, nameLen);
  SetField(extension, path + fileStart + nameLen, extLen);
}

char16_t *cFilePath::Build(char16_t *buffer, size_t bufferChars) const {
  if (!buffer) return nullptr;
  if (bufferChars == 0) return buffer;
  std::u16string path;
  // Only the letter is taken from the field and the colon is added, so a drive set without its
  // colon builds the same path.
  if (drive[0]) {
    path += drive[0];
    path += u':';
  }
  if (folder[0]) {
    for (const char16_t *p = folder; *p; ++p) path += IsSeparator(*p) ? u'/' : *p;
    // A folder set through SetString may lack its trailing separator; without one the name would
    // run into it.
    if (!IsSeparator(path.back())) path += u'/';
  }
  path += name;
  if (extension[0]) {
    if (extension[0] != u'.') path += u'.';
    path += extension;
  }
  WStrCpy(buffer, bufferChars, path.c_str());
  return buffer;
}

char16_t *cFilePath::GetString(int32_t part) {
  switch (part) {
    case kDrive: return drive;
    case kFolder: return folder;
    case kName: return name;
    case kExtension: return extension;
    default: return nullptr;
  }
}

const char16_t *cFilePath::SetString(int32_t part, const char16_t *text) {
  char16_t *field = GetString(part);
  if (!text || !field) return nullptr;
  // The field keeps its terminator: at most its width - 1 characters are copied.
  WStrCpy(field, part == kDrive ? kDriveChars : kPartChars, text);
  return text;
}

// Splits both paths and compares just the parts named in bits. With kName + kNoCase (20),
// 'C:\a\J1.dwg' and 'D:/b/j1.dxf' are equal.
bool cFilePath::Compare(const char16_t *a, const char16_t *b, int32_t bits) {
  if (bits == 0) return true;
  cFilePath pa(a), pb(b);
  bool noCase = (bits & kNoCase) != 0;
  for (int32_t part : {kDrive, kFolder, kName, kExtension})
    if ((bits & part) && !PartsEqual(pa.GetString(part), pb.GetString(part), noCase)) return false;
  return true;
}

// ---- File tests -------------------------------------------------------------------------------------

int32_t FileExists(const char16_t *path) {
  struct stat st;
  return StatPath(path, &st) ? 1 : 0;
}

int32_t DirExists(const char16_t *path) {
  struct stat st;
  return StatPath(path, &st) && S_ISDIR(st.st_mode) ? 1 : 0;
}

int64_t FileModifiedTime(const char16_t *path) {
  struct stat st;
  return StatPath(path, &st) ? int64_t(st.st_mtime) : -1;
}

int64_t FileSize(const char16_t *path) {
  struct stat st;
  // The full 64-bit size: a 32-bit one would turn files above 2 GB negative.
  return StatPath(path, &st) ? int64_t(st.st_size) : -1;
}

// ---- Line reader ------------------------------------------------------------------------------------

namespace {

// One line piece as fgetws reads it from a UTF-8 file in text mode; false at the end of the file with
// nothing read. maxChars >= 1 characters are stored besides the terminator.
bool ReadLinePiece(FILE *file, char16_t *buffer, size_t maxChars) {
  size_t len = 0;
  bool any = false;
  while (len < maxChars) {
    int c = fgetc(file);
    if (c == EOF) break;
    uint32_t cp;
    int extra = 0;
    // The lead byte gives the top bits of the character and the number of bytes to follow; a byte
    // that cannot lead becomes U+FFFD by itself.
    if (c < 0x80) cp = uint32_t(c);
    else if ((c & 0xE0) == 0xC0) { cp = uint32_t(c & 0x1F); extra = 1; }
    else if ((c & 0xF0) == 0xE0) { cp = uint32_t(c & 0x0F); extra = 2; }
    else if ((c & 0xF8) == 0xF0) { cp = uint32_t(c & 0x07); extra = 3; }
    else { cp = 0xFFFD; extra = -1; }
    if (extra == 3 && len + 2 > maxChars) {  // a surrogate pair does not fit: it starts the next piece
      // Only the lead byte has been read so far, so a single ungetc restores the whole character.
      ungetc(c, file);
      break;
    }
    any = true;
    if (extra > 0) {
      bool ok = true;
      for (int k = 0; k < extra; ++k) {
        int b = fgetc(file);
        if (b == EOF || (b & 0xC0) != 0x80) {
          // The byte that broke the sequence may begin the next character, or be the line's LF, so
          // it is put back.
          if (b != EOF) ungetc(b, file);
          ok = false;
          break;
        }
        cp = (cp << 6) | uint32_t(b & 0x3F);
      }
      // Smallest value for each count of following bytes. A longer form than needed is rejected:
      // C0 80 decodes to 0, below 0x80, and becomes U+FFFD.
      static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
      if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    }
    // A CR not followed by LF stays in the text as an ordinary character.
    if (cp == u'\r') {
      int next = fgetc(file);
      if (next == '\n') cp = u'\n';
      else if (next != EOF) ungetc(next, file);
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper part 0x3D gives 0xD83D and whose low ten bits 0x200
      // give 0xDE00.
      cp -= 0x10000;
      buffer[len++] = char16_t(0xD800 + (cp >> 10));
      buffer[len++] = char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      buffer[len++] = char16_t(cp);
    }
    if (cp == u'\n') break;
  }
  buffer[len] = 0;
  return any;
}

}  // namespace

int32_t GetNextLine(FILE *file, char16_t *buffer, size_t bufferChars, int32_t skipComments) {
  if (!file || !buffer || bufferChars < 2) return -1;
  // The terminator is counted in the 250, so a larger buffer still gets pieces of at most 249
  // characters.
  size_t maxChars = (bufferChars < 250 ? bufferChars : 250) - 1;
  for (;;) {
    if (!ReadLinePiece(file, buffer, maxChars)) {
      buffer[0] = 0;
      return -1;
    }
    if (!skipComments || !IsCommentLine(buffer)) return 1;
  }
}

// ---- ARCADY exchange file ---------------------------------------------------------------------------

int32_t BuildFullArcadyFileName(const char16_t *path, const char16_t *secondPath, const char16_t *extension,
                                char16_t *destination, int32_t destSize, const char16_t *prefix) {
  if (!path || !path[0] || !secondPath || !secondPath[0] || !destination) return -1;
  const char16_t *ext = extension && extension[0] ? extension : u".ARC8";
  cFilePath second(secondPath);
  // The second path only decides whether the folder of the first is written; its own text does not
  // enter the result.
  bool absolute = second.drive[0] || IsSeparator(second.folder[0]);
  cFilePath first(path);
  std::u16string fileName = prefix ? prefix : u"";
  fileName += first.name;
  // The second path and 4 more characters count here though they are not written.
  // 'D:\Jobs\J1.dwg', 'Models' and '.ARC8' without prefix need 5 + 6 + 4 + 2 + 8 = 25, so destSize
  // must be at least 26 for a name of 15.
  int64_t need = int64_t(WStrLen(extension)) + int64_t(WStrLen(secondPath)) + 4 + int64_t(fileName.size());
  if (!absolute) need += int64_t(WStrLen(first.drive) + WStrLen(first.folder));
  if (need >= destSize) return -1;
  std::u16string result;
  if (!absolute) {
    // With these two parts emptied, Build yields just the drive and folder.
    first.name[0] = first.extension[0] = 0;
    char16_t folder[cFilePath::kDriveChars + cFilePath::kPartChars + 1];
    result = first.Build(folder, sizeof folder / sizeof folder[0]);
  }
  result += fileName;
  result += ext;
  // The composed name is checked again as written, so it can never overrun the destination.
  if (result.size() >= size_t(destSize)) return -1;
  WStrCpy(destination, size_t(destSize), result.c_str());
  return 1;
}

void AppendPathLevel(char16_t *path, size_t pathChars, const char16_t *level) {
  if (!path || pathChars == 0) return;
  size_t len = WStrLen(path);
  // An empty path gets no separator, which would turn a relative level into one at the root.
  if (len && path[len - 1] != u'/' && path[len - 1] != u'\\') WStrCat(path, pathChars, u"/");
  WStrCat(path, pathChars, level);
}

void FolderOfPath(const char16_t *path, char16_t *folder, size_t folderChars) {
  if (!folder || folderChars == 0) return;
  // cut is the index just after the last separator, 8 for 'D:\Jobs\J1.dwg', and stays 0 when there
  // is none.
  size_t n = WStrLen(path), cut = 0;
  for (size_t i = 0; i < n; ++i)
    if (path[i] == u'/' || path[i] == u'\\') cut = i + 1;
  size_t keep = cut < folderChars ? cut : folderChars - 1;
  for (size_t i = 0; i < keep; ++i) folder[i] = path[i];
  folder[keep] = 0;
}

FILE *OpenFileAside(const char16_t *target, const char16_t *prefix, char16_t *temporary) {
  if (!target || !*target || !temporary) return nullptr;
  const std::u16string path = target;
  const size_t slash = path.find_last_of(u"/\\");
  // The target's own folder keeps both files on one volume, which the later rename depends on; a
  // bare name uses the current folder.
  const std::u16string folder = slash == std::u16string::npos ? u"." : path.substr(0, slash + 1);
  // With 0 as its number, GetTempFileNameW also creates the file, hence the delete below when
  // opening fails.
  if (!GetTempFileNameW(folder.c_str(), prefix, 0, temporary)) return nullptr;
  FILE *file = _wfopen(temporary, u"wb");
  if (!file) DeleteFileW(temporary);
  return file;
}

int32_t CloseFileAside(FILE *file, const char16_t *temporary, const char16_t *target, bool ok) {
  if (!file) return -1;
  // The order matters: data is committed while the file is open, and the file is closed before it
  // is renamed or deleted. The close runs even after a failure, so the handle is released on every
  // path from here.
  if (PlatformCommitFile(file) != 0) ok = false;
  if (std::fclose(file) != 0) ok = false;
  if (ok && !MoveFileExW(temporary, target, MOVEFILE_REPLACE_EXISTING)) ok = false;
  if (!ok) DeleteFileW(temporary);
  return ok ? 1 : -1;
}
