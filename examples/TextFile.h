/*
** An example program's input file read whole as text. A file that cannot be opened, a folder, or one
** whose reading fails is "cannot be read" alike: the program says so instead of stopping on the stream's
** exception. A UTF-8 byte-order mark, which editors put before the first line, is no part of the text.
** UnreadableReason says why (a folder, or the system's reason) for the program's message.
*/
#pragma once
#include "platform/host/FileCheck.h"

#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <string>
#include <system_error>

// The text of file into *text, or false when it cannot be read.
inline bool ReadTextFile(const char *file, std::string *text) {
  text->clear();
  std::error_code error;
  // A folder opens as a stream on some systems and fails only when read.
  if (std::filesystem::is_directory(file, error)) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  try {
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure &) {
    text->clear();
    return false;
  }
  if (in.bad()) return text->clear(), false;
  if (text->compare(0, 3, "\xEF\xBB\xBF") == 0) text->erase(0, 3);
  return true;
}

// ": <reason>" for a file ReadTextFile could not read (a folder, the system's reason), or empty.
inline std::string UnreadableReason(const char *file) {
  const std::string problem = InputFileProblem(file);
  return problem.empty() ? std::string() : ": " + problem;
}
