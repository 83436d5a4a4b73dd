/*
** Known folders over Linux folders (see WinFolders.h). One table of overrides per process: this
** library is shared.
*/
#include "platform/win/WinFolders.h"

#include "platform/win/WinString.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace {

// Resolves a known folder to a path in a fixed order: its single override, then the root set by
// call or taken from OSTR_FOLDER_ROOT, then a default from the user's environment. Both the direct
// query and the %NAME% expansion go through KnownFolderPath, so a redirected folder shows in
// either. That function takes the mutex itself, so it must not be called with the mutex held.
std::mutex gLock;
std::string gRoot;
bool gRootSet = false;
std::map<KnownFolder, std::string> gOverrides;

// An unset variable and one set to nothing both come back empty, so either makes the callers use
// their fallback.
std::string Env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

std::string Home() {
  std::string home = Env("HOME");
  return home.empty() ? "/tmp" : home;
}

// The last character is kept, so "/" stays the root folder instead of becoming an empty path.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string UnderRoot(const std::string &root, KnownFolder folder) {
  switch (folder) {
    case KnownFolder::CommonApplicationData: return root + "/ProgramData";
    case KnownFolder::UserApplicationData: return root + "/AppData/Roaming";
    case KnownFolder::Documents: return root + "/Documents";
    case KnownFolder::PublicDocuments: return root + "/Public/Documents";
    case KnownFolder::Temp: return root + "/Temp";
  }
  return root;
}

std::string DefaultPath(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::CommonApplicationData: {
      std::string data = Env("XDG_DATA_HOME");
      return data.empty() ? Home() + "/.local/share" : data;
    }
    case KnownFolder::UserApplicationData: {
      std::string config = Env("XDG_CONFIG_HOME");
      return config.empty() ? Home() + "/.config" : config;
    }
    case KnownFolder::Documents: return Home() + "/Documents";
    case KnownFolder::PublicDocuments: return Home() + "/Public";
    case KnownFolder::Temp: {
      std::string tmp = Env("TMPDIR");
      return tmp.empty() ? "/tmp" : tmp;
    }
  }
  return Home();
}

std::string KnownFolderPath(KnownFolder folder) {
  std::lock_guard<std::mutex> guard(gLock);
  auto found = gOverrides.find(folder);
  if (found != gOverrides.end()) return WithoutTrailingSlash(found->second);
  std::string root = gRootSet ? gRoot : Env("OSTR_FOLDER_ROOT");
  // The root is stripped before the join too: "/t/" becomes "/t", and Temp gives "/t/Temp" rather
  // than "/t//Temp".
  if (!root.empty()) return WithoutTrailingSlash(UnderRoot(WithoutTrailingSlash(root), folder));
  return WithoutTrailingSlash(DefaultPath(folder));
}

std::string ExpandName(const std::string &name) {
  std::string upper;
  for (char c : name) upper += char(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (upper == "APPDATA") return KnownFolderPath(KnownFolder::UserApplicationData);
  if (upper == "PROGRAMDATA") return KnownFolderPath(KnownFolder::CommonApplicationData);
  if (upper == "TEMP" || upper == "TMP") return KnownFolderPath(KnownFolder::Temp);
  if (upper == "PUBLIC") {
    // Under the root "/t" this is "/t/Public/Documents", cut to "/t/Public". A folder directly
    // below "/" is kept whole, as the cut would leave nothing.
    std::string documents = KnownFolderPath(KnownFolder::PublicDocuments);
    size_t slash = documents.rfind('/');
    return slash == std::string::npos || slash == 0 ? documents : documents.substr(0, slash);
  }
  // Unlike the names above, this lookup depends on case: the name goes to the environment as it
  // was spelled.
  const char *value = std::getenv(name.c_str());
  return value ? value : "%" + name + "%";
}

}  // namespace

int32_t GetKnownFolderPath(KnownFolder folder, char16_t *buffer, size_t bufferChars) {
  if (!buffer) return -1;
  WStrCpy(buffer, bufferChars, Utf8ToUtf16(KnownFolderPath(folder)).c_str());
  return 1;
}

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD destinationChars) {
  if (!source) return 0;
  std::string in = Utf16ToUtf8(source), out;
  for (size_t i = 0; i < in.size();) {
    size_t end = in[i] == '%' ? in.find('%', i + 1) : std::string::npos;
    // A percent sign without a partner, or directly followed by another, is copied as text. In
    // "%%TEMP%" the first sign is copied and the second opens the TEMP reference.
    if (end == std::string::npos || end == i + 1) {
      out += in[i++];
      continue;
    }
    out += ExpandName(in.substr(i + 1, end - i - 1));
    i = end + 1;
  }
  std::u16string wide = Utf8ToUtf16(out);
  if (destination && destinationChars) WStrCpy(destination, destinationChars, wide.c_str());
  // Counts UTF-16 units and the terminator, whatever the destination holds, so a result above
  // destinationChars tells the caller that the text did not fit.
  return DWORD(wide.size() + 1);
}

BOOL CreateDirectoryW(LPCWSTR path, void *) {
  if (!path || !path[0]) return FALSE;
  std::string native = Utf16ToUtf8(path);
  for (char &c : native)
    if (c == '\\') c = '/';
  return mkdir(WithoutTrailingSlash(native).c_str(), 0777) == 0 ? TRUE : FALSE;
}

void PlatformSetKnownFolder(KnownFolder folder, const std::string &path) {
  std::lock_guard<std::mutex> guard(gLock);
  if (path.empty())
    gOverrides.erase(folder);
  else
    gOverrides[folder] = path;
}

void PlatformSetKnownFolderRoot(const std::string &root) {
  std::lock_guard<std::mutex> guard(gLock);
  gRoot = root;
  // An empty root counts as not set, which lets OSTR_FOLDER_ROOT apply again.
  gRootSet = !root.empty();
  gOverrides.clear();
}
