/*
** The writing side of the JSON library: kpn::DomWriterJson turns a kpn::Dom into JSON text on a
** stream or in a file, and kpn::JsonUtils holds the string escaping it uses and its reverse. Both are
** exported from ostr220_VDX.
**
** Layout: objects one member per line, arrays of plain values on one line ("[ 1, 2 ]"), arrays that
** hold a container one element per line. Numbers ignore the process locale and the stream's locale.
*/
#pragma once
#include "inc/Export.h"

#include <iosfwd>
#include <string>

namespace kpn {

class Dom;

class OSTR_EXPORT DomWriterJson {
 public:
  struct Settings {
    std::string indent;   // written once per nesting level at the start of a member or element line
    std::string newline;  // written wherever a line ends
  };
  // Writes value at depth 0. The stream's precision is set to precision for the writing and then
  // restored; its floating-point notation is left fixed. A double is written with precision decimals
  // when that text reads back as the same double, otherwise as the shortest text that does; NaN and
  // the infinities are written as null, either zero as positive zero. Nothing is written to a stream
  // that is not good; the result is whether it is still good.
  static bool ToStream(std::ostream &out, const Dom &value, const Settings &settings, int precision);
  // Writes the UTF-8 byte-order mark and then as ToStream into the file (UTF-16 path). The text goes
  // to a temporary file beside it that replaces the file only when complete, so a failed write keeps
  // the previous file. False when the file cannot be written.
  static bool ToFilename(const std::u16string &path, const Dom &value, const Settings &settings,
                         int precision);
};

class OSTR_EXPORT JsonUtils {
 public:
  // Writes the zero-terminated text with JSON escapes: \b \t \n \f \r \" \\, "\u007F" for 127 and
  // "\u00XX" for other bytes below 32; every other byte (the slash and bytes from 128 up included)
  // as it is. A null text writes nothing.
  static void WriteEscapedString(std::ostream &out, const char *text);
  // Writes the text with the simple escapes \" \/ \\ \b \f \n \r \t resolved; any other escape
  // (\u included) stays as it is, and a backslash that ends the text is dropped.
  static void WriteUnescapedString(std::ostream &out, const char *text);
  static std::string EscapedString(const char *text);
  static std::string UnescapedString(const char *text);
};

}  // namespace kpn
