// The independent DXF reader of the tests: python3 with ezdxf, and the checker script beside this file.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// Runs the checker with python on file against expected: its exit status as pclose gives it (0 when
// every expectation holds), what it printed into *output.
inline int RunDxfChecker(const std::string &python, const std::filesystem::path &file,
                         const std::filesystem::path &expected, std::string *output) {
  const std::string command =
      python + " '" + DxfChecker().string() + "' '" + file.string() + "' '" + expected.string() + "' 2>&1";
  FILE *pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) *output += buffer;
  return ::pclose(pipe);
}
