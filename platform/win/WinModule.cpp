/*
** Module loading over dlopen (see WinModule.h).
*/
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace {
// LoadLibraryW splits a Windows path into folder and file name, finds the spelling on disk through
// PlatformFindFileNoCase and hands it to dlopen, whose handle serves as the HMODULE of the other
// calls. gLock guards the search folder and the last error, which a later successful load does not
// clear; a second mutex guards the file names set by hand.
std::mutex gLock;
std::string gSearchFolder;
std::string gLastError;

std::string ProgramFolder() {
  char path[4096];
  // readlink adds no terminator, so one byte is kept free for it.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = 0;
  std::string p(path);
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}
}  // namespace

void PlatformSetModuleSearchFolder(const std::string &folder) {
  std::lock_guard<std::mutex> guard(gLock);
  gSearchFolder = folder;
}

std::string PlatformModuleSearchFolder() {
  std::lock_guard<std::mutex> guard(gLock);
  return gSearchFolder.empty() ? ProgramFolder() : gSearchFolder;
}

std::string PlatformFindFileNoCase(const std::string &folder, const std::string &name) {
  DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return {};
  std::string found;
  while (dirent *e = readdir(dir)) {
    // Without an exact match the scan runs to the end, and the last case-folded match listed is
    // the one returned.
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = (folder.empty() ? std::string(".") : folder) + "/" + e->d_name;
      if (name == e->d_name) break;  // an exact match wins over a case-folded one
    }
  }
  closedir(dir);
  return found;
}

std::string PlatformLastLoadError() {
  std::lock_guard<std::mutex> guard(gLock);
  return gLastError;
}

HMODULE LoadLibraryW(LPCWSTR path) {
  if (!path || !*path) return nullptr;
  std::string p = Utf16ToUtf8(path);
  for (char &c : p)
    if (c == '\\') c = '/';
  size_t slash = p.rfind('/');
  // PlatformModuleSearchFolder takes gLock, so this function must not hold it here. "mods\a.dll"
  // gives folder "mods" and name "a.dll".
  std::string folder = slash == std::string::npos ? PlatformModuleSearchFolder() : p.substr(0, slash);
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  std::string file = PlatformFindFileNoCase(folder, name);
  if (file.empty()) {
    std::lock_guard<std::mutex> guard(gLock);
    gLastError = "module not found: " + folder + "/" + name;
    return nullptr;
  }
  // RTLD_NOW makes an unresolved symbol fail the load here, not at a later call; RTLD_LOCAL keeps
  // the module's symbols out of the lookup for modules loaded later.
  void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::lock_guard<std::mutex> guard(gLock);
    const char *err = dlerror();
    gLastError = err ? err : "dlopen failed";
  }
  return static_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, const char *name) {
  if (!module || !name) return nullptr;
  return reinterpret_cast<FARPROC>(dlsym(module, name));
}

// dlclose returns 0 on success, the reverse of a BOOL.
BOOL FreeLibrary(HMODULE module) { return module && dlclose(module) == 0 ? TRUE : FALSE; }

namespace {
std::mutex gFileNameMutex;
std::map<HMODULE, std::u16string> gFileNames;
}  // namespace

void PlatformSetModuleFileName(HMODULE module, const std::u16string &path) {
  std::lock_guard<std::mutex> lock(gFileNameMutex);
  if (path.empty()) gFileNames.erase(module);
  else gFileNames[module] = path;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  {
    std::lock_guard<std::mutex> lock(gFileNameMutex);
    // Looked up before the null test below, so a path set for the null module replaces the running
    // program's.
    auto it = gFileNames.find(module);
    if (it != gFileNames.end()) {
      WStrCpy(buffer, size, it->second.c_str());
      return DWORD(WStrLen(buffer));
    }
  }
  std::string path;
  if (!module) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) path.assign(exe, size_t(n));
  } else {
    link_map *map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) path = map->l_name;
  }
  std::u16string w = Utf8ToUtf16(path);
  WStrCpy(buffer, size, w.c_str());
  // Measured after the copy, so the count is that of the text as cut to the buffer.
  return DWORD(WStrLen(buffer));
}

HMODULE GetModuleHandleFromAddress(const void *address) {
  Dl_info info;
  if (!address || dladdr(address, &info) == 0 || !info.dli_fname) return nullptr;
  // RTLD_NOLOAD gives a handle just for a module already in memory, but still adds a reference to
  // it.
  void *handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);  // the module stays loaded by its owner; keep the count unchanged
  return static_cast<HMODULE>(handle);
}
