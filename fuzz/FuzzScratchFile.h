/*
** The scratch file of a fuzz target whose reader takes a path: one per input, made in $TMPDIR (or /tmp)
** under a name of its own, or under a given name in a folder of its own, and deleted again (with that
** folder and whatever the reader put there) when the input has been read, so that a long run (fork
** mode included) leaves nothing behind.
*/
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

class FuzzScratchFile {
 public:
  // The bytes in a new file whose name ends in extension; Path() is empty when none could be made.
  FuzzScratchFile(const uint8_t *data, size_t size, const char *extension = "") {
    std::string name = Temporary() + "/ostr_fuzz_XXXXXX" + extension;
    const int fd = mkstemps(name.data(), int(std::char_traits<char>::length(extension)));
    if (fd < 0) return;
    Write(fd, data, size);
    path_ = name;
  }
  // The bytes in a file of the given name in a new folder (Folder()).
  FuzzScratchFile(const uint8_t *data, size_t size, const std::string &name, bool) {
    std::string folder = Temporary() + "/ostr_fuzz_XXXXXX";
    if (!mkdtemp(folder.data())) return;
    folder_ = folder;
    const std::string path = folder + "/" + name;
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
    path_ = path;
  }
  FuzzScratchFile(const FuzzScratchFile &) = delete;
  FuzzScratchFile &operator=(const FuzzScratchFile &) = delete;
  ~FuzzScratchFile() {
    if (!path_.empty()) std::remove(path_.c_str());
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  const std::string &Path() const { return path_; }
  const std::string &Folder() const { return folder_; }

 private:
  static std::string Temporary() {
    const char *folder = std::getenv("TMPDIR");
    return folder && folder[0] ? folder : "/tmp";
  }
  static void Write(int fd, const uint8_t *data, size_t size) {
    size_t written = 0;
    while (written < size) {
      const ssize_t n = ::write(fd, data + written, size - written);
      if (n <= 0) break;
      written += size_t(n);
    }
    ::close(fd);
  }

  std::string path_;
  std::string folder_;
};
