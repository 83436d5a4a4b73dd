/*
** The small XML writer of the menu file: a document held as a flat, ordered list of elements and
** attributes (an element carries its nesting level, an attribute belongs to the element before it),
** written in one go, indented by tabs, into a text stream that the caller opened and still owns, so
** that the ribbon block lands in the middle of the menu file.
**
** The menu file is UTF-8 with a byte-order mark and CR LF after every line, as the host's wide text
** mode writes it on Windows: MenuTextStream does that on every platform (a "\n" given to it goes out as
** "\r\n").
**
** Surprising on purpose:
** - Values and attribute values are escaped ("<", ">", "&" and, in attribute values, the double quote),
**   except that an ampersand opening a character reference ("&#xD;", "&#10;") stays, so the line break
**   the menu labels carry survives. Labels reach the writer raw, and one "<" would make the whole menu
**   file unreadable to the host.
** - A value given to a self-closing element is not written; writing does not empty the document.
*/
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A UTF-8 text sink: into memory, or into a file the caller opened for binary writing (not closed here).
class MenuTextStream {
 public:
  MenuTextStream() = default;
  explicit MenuTextStream(FILE *file) : file_(file) {}
  MenuTextStream(const MenuTextStream &) = delete;
  MenuTextStream &operator=(const MenuTextStream &) = delete;
  ~MenuTextStream();
  // Writes text as UTF-8, each "\n" as "\r\n" (a lone surrogate becomes U+FFFD).
  void Write(std::u16string_view text);
  // Writes bytes as they are (the byte-order mark).
  void WriteBytes(std::string_view bytes);
  // What was written so far (in-memory streams only).
  const std::string &Bytes() const { return bytes_; }
  // True once a write to the file came up short.
  bool Failed() const { return failed_; }

 private:
  friend class CMelXml;
  FILE *file_ = nullptr;
  bool owned_ = false;
  bool failed_ = false;
  std::string bytes_;
};

// text escaped for an XML value (attribute: also the double quote); see above.
std::u16string XmlEscaped(std::u16string_view text, bool attribute);

class CMelXml {
 public:
  struct XmlItem {
    int32_t level;  // element nesting level, 0 the root; -1 an attribute
    std::u16string tag;
    std::u16string value;
    bool selfClosing;
  };
  // AddTag flags: a ModifiedRev child with the host version follows the element; the element is empty.
  enum : int32_t { kRevision = 1, kSelfClosing = 2 };

  virtual ~CMelXml() = default;
  // Appends an element; *position is where its attributes go (before its ModifiedRev child, which
  // carries MajorVersion and MinorVersion of the host from the shared block and UserVersion 1).
  void AddTag(size_t *position, int32_t level, const char16_t *tag, const char16_t *value, int32_t flags);
  // Inserts an attribute at *position and moves *position past it, so attributes keep their order.
  void AddAttrib(size_t *position, const char16_t *name, const char16_t *value);
  void AddAttrib(size_t *position, const char16_t *name, long value);
  // Writes the document (nothing for a null stream).
  void WriteToFile(MenuTextStream *stream) const;
  // Writes the item's level in tabs and its closing tag on a line.
  void CloseTag(const XmlItem &item, MenuTextStream *stream) const;
  // A stream onto a new file at path (UTF-8 with its byte-order mark), closed when the stream goes; null
  // when the file cannot be made.
  static std::unique_ptr<MenuTextStream> OpenOutputFile(const char16_t *path);
  const std::vector<XmlItem> &Items() const { return items_; }

 private:
  std::vector<XmlItem> items_;
};
