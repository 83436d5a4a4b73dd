// Keeps a test program's known folders (program data, user data, documents, temp) inside a scratch
// folder of its own for the whole run, so that an engine start-up in a test never writes into the real
// home folders. The scratch folder is removed when the program ends.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

class ScratchFolderRoot : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostr-root-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (mkdtemp(name.data())) root_ = name.data();
    setenv("OSTR_FOLDER_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  static const std::string &Root() { return root_; }

 private:
  static inline std::string root_;
};

// Registers the scratch root once per test program (include from exactly one source file).
#define OSTR_SCRATCH_FOLDER_ROOT \
  static ::testing::Environment *const gScratchFolderRoot = ::testing::AddGlobalTestEnvironment(new ScratchFolderRoot)
