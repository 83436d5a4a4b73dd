/*
** The file-backed registry (see WinRegistry.h). An open key is a small heap record naming its root file
** and its section. A key exists when its section has at least one line in the root file; the
** private-profile reader gives no section list, so the marker value "@" that the setter writes with
** every key (and every key above it) is what makes an empty key visible. A key with sub-keys but no
** marker of its own (a hand-written file) still exists, as the sub-keys' paths name it.
*/
#include "platform/win/WinRegistry.h"

#include "platform/win/WinProfile.h"
#include "platform/win/WinString.h"

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace {

struct OpenKey {
  std::u16string file;
  std::u16string section;
  std::u16string view;  // the root's name with its view, for the record
};

std::mutex gMutex;
std::u16string gFolder;
std::vector<std::u16string> gRecord;
std::set<const void *> gOpenKeys;  // the handles handed out and not closed: anything else is refused

// An open key handed out here, or null.
const struct OpenKey *LiveKey(HKEY key) {
  std::lock_guard<std::mutex> lock(gMutex);
  return gOpenKeys.count(key) ? reinterpret_cast<const struct OpenKey *>(key) : nullptr;
}

const char16_t *RootName(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE) return u"HKEY_LOCAL_MACHINE";
  if (root == HKEY_CURRENT_USER) return u"HKEY_CURRENT_USER";
  return nullptr;
}

// The root's name in the view the access asks for.
std::u16string ViewName(HKEY root, REGSAM access) {
  const char16_t *name = RootName(root);
  if (!name) return {};
  return std::u16string(name) + ((access & KEY_WOW64_32KEY) ? u"-32" : u"");
}

std::u16string ViewFile(const std::u16string &view) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (view.empty() || gFolder.empty()) return {};
  std::u16string file = gFolder;
  if (file.back() != u'/' && file.back() != u'\\') file += u'/';
  return file + view + u".ini";
}

std::u16string RootFile(HKEY root) { return ViewFile(ViewName(root, 0)); }

void Record(const std::u16string &line) {
  std::lock_guard<std::mutex> lock(gMutex);
  gRecord.push_back(line);
}

// A key path as a section: surrounding separators dropped.
std::u16string Section(LPCWSTR subKey) {
  std::u16string s = subKey ? subKey : u"";
  while (!s.empty() && (s.front() == u'\\' || s.front() == u'/')) s.erase(s.begin());
  while (!s.empty() && (s.back() == u'\\' || s.back() == u'/')) s.pop_back();
  return s;
}

constexpr const char16_t *kKeyMarker = u"@";
// The default (unnamed) value of a key is kept under the name the registry editor shows for it.
constexpr const char16_t *kDefaultValueName = u"(Default)";
const char16_t *StoredValueName(const char16_t *name) { return name && *name ? name : kDefaultValueName; }
constexpr const char16_t *kMissing = u"\x1F<missing>\x1F";

bool ReadValue(const std::u16string &file, const std::u16string &section, const char16_t *name,
               std::u16string *value) {
  char16_t buffer[4096];
  GetPrivateProfileStringW(section.c_str(), name, kMissing, buffer, sizeof buffer / sizeof buffer[0], file.c_str());
  if (std::u16string(buffer) == kMissing) return false;
  if (value) *value = buffer;
  return true;
}

// Makes the key and every key above it exist on their own (as on Windows, a key outlives its sub-keys).
bool MarkKeyPath(const std::u16string &file, const std::u16string &section) {
  for (size_t at = section.find(u'\\'); at != std::u16string::npos; at = section.find(u'\\', at + 1)) {
    const std::u16string parent = section.substr(0, at);
    if (!ReadValue(file, parent, kKeyMarker, nullptr) &&
        !WritePrivateProfileStringW(parent.c_str(), kKeyMarker, u"", file.c_str()))
      return false;
  }
  return ReadValue(file, section, kKeyMarker, nullptr) ||
         WritePrivateProfileStringW(section.c_str(), kKeyMarker, u"", file.c_str());
}

}  // namespace

void PlatformSetRegistryFolder(const std::u16string &folder) {
  std::lock_guard<std::mutex> lock(gMutex);
  gFolder = folder;
}

BOOL PlatformSetRegistryString(HKEY root, LPCWSTR subKey, LPCWSTR valueName, LPCWSTR value) {
  const std::u16string file = RootFile(root);
  const std::u16string section = Section(subKey);
  if (file.empty() || section.empty()) return FALSE;
  if (!MarkKeyPath(file, section)) return FALSE;
  return WritePrivateProfileStringW(section.c_str(), StoredValueName(valueName), value, file.c_str());
}

namespace {

// The handles Windows reserves for its predefined roots; only two of them are offered here.
bool IsPredefinedHandle(HKEY key) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(key);
  return value >= 0x80000000u && value <= 0x80000006u;
}

bool StartsWithNoCase(const std::u16string &text, const std::u16string &prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (WCharToLower(text[i]) != WCharToLower(prefix[i])) return false;
  return true;
}

// Where root\subKey lies: the file of its view, its section and the view's name. False for an unknown
// root or an empty path.
bool Locate(HKEY root, LPCWSTR subKey, REGSAM access, OpenKey *where) {
  if (!root || (IsPredefinedHandle(root) && !RootName(root))) return false;
  const std::u16string sub = Section(subKey);
  if (RootName(root)) {
    where->view = ViewName(root, access);
    where->file = ViewFile(where->view);
    where->section = sub;
  } else {
    const OpenKey *open = LiveKey(root);
    if (!open) return false;
    *where = *open;
    if (!sub.empty()) where->section = where->section.empty() ? sub : where->section + u"\\" + sub;
  }
  return !where->file.empty() && !where->section.empty();
}

// The direct sub-key names of a section, in the order they were made, each once.
std::vector<std::u16string> SubKeys(const OpenKey &key) {
  std::vector<std::u16string> names;
  const std::u16string prefix = key.section + u"\\";
  for (const std::u16string &section : PlatformProfileSectionNames(key.file.c_str())) {
    if (!StartsWithNoCase(section, prefix) || section.size() == prefix.size()) continue;
    std::u16string child = section.substr(prefix.size());
    child = child.substr(0, child.find(u'\\'));
    bool seen = false;
    for (const std::u16string &n : names) seen = seen || WStrICmp(n.c_str(), child.c_str()) == 0;
    if (!seen && !child.empty()) names.push_back(child);
  }
  return names;
}

bool KeyExists(const OpenKey &key) {
  return ReadValue(key.file, key.section, kKeyMarker, nullptr) || !SubKeys(key).empty();
}

LONG OpenLocated(const OpenKey &where, HKEY *result) {
  *result = reinterpret_cast<HKEY>(new OpenKey(where));
  std::lock_guard<std::mutex> lock(gMutex);
  gOpenKeys.insert(*result);
  return ERROR_SUCCESS;
}

// A handle that is neither one of the two roots nor a live open key.
bool IsBadHandle(HKEY key) { return !key || (!RootName(key) && !LiveKey(key)); }

}  // namespace

LONG RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD, REGSAM access, HKEY *result) {
  if (!result) return ERROR_INVALID_HANDLE;
  *result = nullptr;
  if (IsBadHandle(root)) return ERROR_INVALID_HANDLE;
  OpenKey where;
  if (!Locate(root, subKey, access, &where) || !KeyExists(where)) return ERROR_FILE_NOT_FOUND;
  return OpenLocated(where, result);
}

LONG RegCreateKeyExW(HKEY root, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, void *, HKEY *result,
                     DWORD *disposition) {
  if (!result) return ERROR_INVALID_HANDLE;
  *result = nullptr;
  if (IsBadHandle(root)) return ERROR_INVALID_HANDLE;
  OpenKey where;
  if (!Locate(root, subKey, access, &where)) return ERROR_INVALID_PARAMETER;
  const bool existed = KeyExists(where);
  if (!MarkKeyPath(where.file, where.section)) return ERROR_ACCESS_DENIED;
  if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  return OpenLocated(where, result);
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE *data, DWORD size) {
  if (!key || IsPredefinedHandle(key) || !LiveKey(key)) return ERROR_INVALID_HANDLE;
  const OpenKey *open = reinterpret_cast<const OpenKey *>(key);
  if ((valueName && WStrCmp(valueName, kKeyMarker) == 0) || !data) return ERROR_INVALID_PARAMETER;
  valueName = StoredValueName(valueName);
  std::u16string text;
  if (type == REG_DWORD) {
    if (size < sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
    DWORD value = 0;
    std::memcpy(&value, data, sizeof value);
    text = WFormatString(u"dword:%08x", unsigned(value));
  } else if (type == REG_SZ) {
    text.assign(reinterpret_cast<const char16_t *>(data), size / sizeof(char16_t));
    text = text.substr(0, text.find(u'\0'));
  } else {
    return ERROR_INVALID_PARAMETER;
  }
  if (!WritePrivateProfileStringW(open->section.c_str(), valueName, text.c_str(), open->file.c_str()))
    return ERROR_ACCESS_DENIED;
  Record(u"set " + open->view + u"\\" + open->section + u" " + valueName + u"=" + text);
  return ERROR_SUCCESS;
}

LONG RegDeleteKeyExW(HKEY root, LPCWSTR subKey, REGSAM access, DWORD) {
  if (IsBadHandle(root)) return ERROR_INVALID_HANDLE;
  if (!subKey || !*subKey) return ERROR_BADKEY;
  OpenKey where;
  if (!Locate(root, subKey, access, &where) || !KeyExists(where)) return ERROR_FILE_NOT_FOUND;
  if (!SubKeys(where).empty()) return ERROR_ACCESS_DENIED;
  if (!PlatformProfileDeleteSection(where.section.c_str(), where.file.c_str())) return ERROR_ACCESS_DENIED;
  Record(u"delete " + where.view + u"\\" + where.section);
  return ERROR_SUCCESS;
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD *nameChars, DWORD *, LPWSTR, DWORD *, void *) {
  if (!key || IsPredefinedHandle(key) || !LiveKey(key)) return ERROR_INVALID_HANDLE;
  if (!name || !nameChars) return ERROR_INVALID_PARAMETER;
  const std::vector<std::u16string> names = SubKeys(*reinterpret_cast<const OpenKey *>(key));
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  const std::u16string &found = names[index];
  if (found.size() + 1 > *nameChars) return ERROR_MORE_DATA;
  WStrCpy(name, *nameChars, found.c_str());
  *nameChars = DWORD(found.size());
  return ERROR_SUCCESS;
}

const std::vector<std::u16string> &PlatformRegistryRecord() { return gRecord; }
void PlatformClearRegistryRecord() {
  std::lock_guard<std::mutex> lock(gMutex);
  gRecord.clear();
}

LONG RegCloseKey(HKEY key) {
  if (!key || IsPredefinedHandle(key) || !LiveKey(key)) return ERROR_INVALID_HANDLE;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gOpenKeys.erase(key);
  }
  delete reinterpret_cast<OpenKey *>(key);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD *, DWORD *type, BYTE *data, DWORD *size) {
  if (!key || IsPredefinedHandle(key) || !LiveKey(key)) return ERROR_INVALID_HANDLE;
  const OpenKey *open = reinterpret_cast<const OpenKey *>(key);
  std::u16string value;
  if (!ReadValue(open->file, open->section, StoredValueName(valueName), &value)) return ERROR_FILE_NOT_FOUND;
  if (value.size() == 14 && value.compare(0, 6, u"dword:") == 0) {
    DWORD number = 0;
    for (size_t i = 6; i < value.size(); ++i) {
      const char16_t c = WCharToLower(value[i]);
      number = number * 16 + DWORD(c >= u'a' ? c - u'a' + 10 : c - u'0');
    }
    if (type) *type = REG_DWORD;
    if (!data) {
      if (size) *size = sizeof number;
      return ERROR_SUCCESS;
    }
    if (!size || *size < sizeof number) {
      if (size) *size = sizeof number;
      return ERROR_MORE_DATA;
    }
    std::memcpy(data, &number, sizeof number);
    *size = sizeof number;
    return ERROR_SUCCESS;
  }
  const DWORD needed = DWORD((value.size() + 1) * sizeof(char16_t));
  if (type) *type = REG_SZ;
  if (!data) {
    if (size) *size = needed;
    return ERROR_SUCCESS;
  }
  if (!size || *size < needed) {
    if (size) *size = needed;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, value.c_str(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}
