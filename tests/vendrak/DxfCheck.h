// The independent DXF reader of the tests: python3 with ezdxf, and the checker script beside this file.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// ezdxf, found as the system's python3 module; empty when it is not installed.
inline std::string PythonWithEzdxf() {
  for (const char *python : {"/usr/bin/python3", "python3"}) {
    const std::string probe = std::string(python) + " -c 'import ezdxf' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return "";
}

// The checker (check_dxf.py) of a DXF file against an expectation file. The folder comes from the build,
// not from __FILE__, which compiler caches and prefix maps may turn into a relative path.
inline std::filesystem::path DxfChecker() {
  return std::filesystem::path(OSTR_TESTS_SOURCE_DIR) / "vendrak" / "check_dxf.py";
}

// What the checker said of a DXF text against the expectation lines: its exit status (0: every
// expectation met) and its output. The two files are written into folder.
struct DxfCheckResult {
  int status = -1;
  std::string output;
};
inline DxfCheckResult CheckDxf(const std::string &python, const std::filesystem::path &folder, const std::string &dxf,
                               const std::string &expectations) {
  const std::filesystem::path file = folder / "checked.dxf", expected = folder / "expected.txt";
  std::ofstream(file, std::ios::binary) << dxf;
  std::ofstream(expected) << expectations;
  const std::string command =
      python + " '" + DxfChecker().string() + "' '" + file.string() + "' '" + expected.string() + "' 2>&1";
  DxfCheckResult result;
  FILE *pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
  result.status = ::pclose(pipe);
  return result;
}
