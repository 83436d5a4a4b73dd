/*
** Why a file named on a command line cannot be used, said before any work is done: an output file whose
** folder does not exist, whose folder is a file, that is a folder itself or that the system refuses to
** let be written; an output folder that cannot be made or written into; an input file that is a folder or
** cannot be opened; an input folder that is not there. The host programs and the example programs check their files here so that each says
** the reason the same way. Whether a folder takes a new file is tried, not read off its permissions: root
** passes every permission check, yet a folder of a read-only or pseudo file system (/proc) takes no file,
** and that would be found only when the work is done and its result written.
*/
#pragma once
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

// Empty when the folder (which is there) takes a new file (with asFolder, a new folder), else the
// system's reason: one is made under a name of its own and removed again at once.
inline std::string FolderTakesNothingProblem(const std::filesystem::path &folder, bool asFolder = false) {
  std::string probe = (folder / ".ostr-write-probe-XXXXXX").string();
  if (asFolder) {
    if (!::mkdtemp(probe.data())) return std::strerror(errno);
    ::rmdir(probe.c_str());
    return {};
  }
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

// Empty when path can be written (made or replaced), else the reason ("the folder d does not exist",
// "d is a file, not a folder", "it is a folder", "it is not a plain file", or the system's reason, such as
// "File name too long"). Nothing is changed; a probe file is made in the folder, and one under the name
// itself when no file has it yet, each removed again.
inline std::string OutputFileProblem(const std::string &path) {
  namespace fs = std::filesystem;
  if (path.empty()) return "no file name was given";
  std::error_code error;
  const fs::path file(path);
  const fs::file_status status = fs::status(file, error);
  if (fs::is_directory(status)) return "it is a folder";
  // A device, pipe or socket at the path would be replaced by the file written beside it and renamed over it.
  if (fs::exists(status) && !fs::is_regular_file(status)) return "it is not a plain file";
  fs::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  const fs::file_status folderStatus = fs::status(folder, error);
  if (!fs::exists(folderStatus)) {
    // The nearest existing part of the folder tells a file in the way from a folder that is missing.
    for (fs::path part = folder; !part.empty() && part != part.parent_path(); part = part.parent_path()) {
      const fs::file_status partStatus = fs::status(part, error);
      if (!fs::exists(partStatus)) continue;
      if (!fs::is_directory(partStatus)) return part.string() + " is a file, not a folder";
      break;
    }
    return "the folder " + folder.string() + " does not exist";
  }
  if (!fs::is_directory(folderStatus)) return folder.string() + " is a file, not a folder";
  const bool exists = fs::exists(status);
  if (::access(exists ? path.c_str() : folder.c_str(), W_OK) != 0) return std::strerror(errno);
  // The file is written beside its place and renamed over it: the folder must take a new file.
  if (std::string problem = FolderTakesNothingProblem(folder); !problem.empty()) return problem;
  // The name itself may be one the system refuses (too long, not of its character set) though the folder
  // takes other names: a file not there yet is made under it and removed again. One that is there is left
  // untouched (never opened, so never truncated); its name was taken once.
  if (!exists) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno != EEXIST) return std::strerror(errno);
    } else {
      ::close(fd);
      ::unlink(path.c_str());
    }
  }
  return {};
}

// Empty when files can be written into the folder at path, made with its missing parents where it is not
// there, else the reason ("p is a file, not a folder" for the nearest part of the path that is there, or the
// system's reason that part may not be written into). Nothing is changed; a probe folder is made in the
// nearest part that is there and removed again.
inline std::string OutputFolderProblem(const std::string &path) {
  namespace fs = std::filesystem;
  if (path.empty()) return "no folder name was given";
  std::error_code error;
  for (fs::path part = fs::path(path).lexically_normal();; part = part.parent_path()) {
    if (part.empty()) part = ".";
    const fs::file_status status = fs::status(part, error);
    if (fs::exists(status)) {
      if (!fs::is_directory(status)) return part.string() + " is a file, not a folder";
      if (::access(part.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
      return FolderTakesNothingProblem(part, true);
    }
    if (part == part.parent_path() || part == ".") return "the folder " + part.string() + " does not exist";
  }
}

// Empty when path can be opened for reading, else the reason ("it is a folder", or the system's reason).
inline std::string InputFileProblem(const std::string &path) {
  if (path.empty()) return "no file name was given";
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return "it is a folder";
  if (::access(path.c_str(), R_OK) != 0) return std::strerror(errno);
  return {};
}

// Empty when path is a folder whose files can be listed and read, else the reason ("it is a file, not a
// folder", or the system's reason).
inline std::string InputFolderProblem(const std::string &path) {
  if (path.empty()) return "no folder name was given";
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) return "it is a file, not a folder";
  if (::access(path.c_str(), R_OK | X_OK) != 0) return std::strerror(errno);
  return {};
}

// Makes the output folder given on a command line, or inside (a folder under it) where given, with its
// missing parents, before any work; false, said as "given: cannot be written: reason" on the error
// stream, when no name was given or the folder cannot be made or written into.
inline bool MakeOutputFolder(const std::string &given, const std::filesystem::path &inside = {}) {
  const std::filesystem::path folder = given.empty() ? std::filesystem::path() : std::filesystem::path(given) / inside;
  std::string problem = given.empty() ? "no folder name was given" : OutputFolderProblem(folder.string());
  std::error_code error;
  if (problem.empty() && !std::filesystem::is_directory(folder, error)) {
    std::filesystem::create_directories(folder, error);
    if (error) problem = error.message();
  }
  if (problem.empty()) return true;
  std::fprintf(stderr, "%s: cannot be written: %s\n", given.c_str(), problem.c_str());
  return false;
}

// Says "path: cannot be written: reason" on the error stream and answers false when path cannot be written.
inline bool CheckOutputFile(const std::string &path) {
  const std::string problem = OutputFileProblem(path);
  if (problem.empty()) return true;
  std::fprintf(stderr, "%s: cannot be written: %s\n", path.c_str(), problem.c_str());
  return false;
}

// Says "path: cannot be read: reason" on the error stream and answers false when path cannot be read.
inline bool CheckInputFile(const std::string &path) {
  const std::string problem = InputFileProblem(path);
  if (problem.empty()) return true;
  std::fprintf(stderr, "%s: cannot be read: %s\n", path.c_str(), problem.c_str());
  return false;
}
