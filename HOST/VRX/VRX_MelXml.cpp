/*
** The menu file's XML writer (see VRX_MelXml.h).
*/
#include "HOST/VRX/VRX_MelXml.h"

#include "inc/GlobalVariables.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinString.h"

namespace {

// Keeps an XML document as one flat list and turns it into text in a single forward pass. AddTag
// and AddAttrib edit items_; WriteToFile derives the nesting from the levels and hands the text to
// MenuTextStream, which encodes it and sends it to memory or to a file. The caller's position ties
// the calls together: AddTag sets it just behind the new element and each AddAttrib moves it on,
// so an element's attributes are added before the position is reused for the next.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsHexDigit(char16_t c) { return WCharIsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Whether text at i opens a character reference: "&#" digits ";" or "&#x" hex digits ";".
bool OpensCharacterReference(std::u16string_view text, size_t i) {
  // The caller has already matched the ampersand at i; text[i + 2] is read next, so "&#" at the
  // very end has to fail here.
  if (i + 2 >= text.size() || text[i + 1] != u'#') return false;
  size_t j = i + 2;
  const bool hex = text[j] == u'x' || text[j] == u'X';
  if (hex) ++j;
  const size_t first = j;
  while (j < text.size() && (hex ? IsHexDigit(text[j]) : WCharIsDigit(text[j]))) ++j;
  // "&#xD;" gives first = 3 and stops at the semicolon at 4, so it counts. "&#;" has no digit and
  // "&#12" no semicolon, so their ampersands get escaped.
  return j > first && j < text.size() && text[j] == u';';
}

}  // namespace

MenuTextStream::~MenuTextStream() {
  if (owned_ && file_) fclose(file_);
}

void MenuTextStream::WriteBytes(std::string_view bytes) {
  if (!file_) {
    bytes_.append(bytes);
    return;
  }
  // The failure sticks: after one short write nothing more goes to the file, so a caller can check
  // Failed() once at the end.
  if (failed_) return;
  if (PlatformWriteFile(file_, bytes.data(), bytes.size()) != bytes.size()) failed_ = true;
}

void MenuTextStream::Write(std::u16string_view text) {
  std::u16string lines;
  lines.reserve(text.size() + 8);
  for (char16_t c : text) {
    if (c == u'\n') lines += u'\r';
    lines += c;
  }
  WriteBytes(Utf16ToUtf8(lines));
}

// Expects raw text, once. Named references are not recognised, so a second run would turn "&lt;"
// into "&amp;lt;".
std::u16string XmlEscaped(std::u16string_view text, bool attribute) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'<') out += u"&lt;";
    else if (c == u'>') out += u"&gt;";
    else if (c == u'"' && attribute) out += u"&quot;";
    else if (c == u'&' && !OpensCharacterReference(text, i)) out += u"&amp;";
    else out += c;
  }
  return out;
}

void CMelXml::AddTag(size_t *position, int32_t level, const char16_t *tag, const char16_t *value, int32_t flags) {
  items_.push_back({level, tag ? tag : u"", value ? value : u"", (flags & kSelfClosing) != 0});
  // Taken before the ModifiedRev child is appended, so attributes inserted here land on the
  // element and push the child back.
  size_t where = items_.size();
  if (flags & kRevision) {
    const int32_t major = gGlobals ? gGlobals->HostMajorVersion : 0;
    const int32_t minor = gGlobals ? gGlobals->HostMinorVersion : 0;
    items_.push_back({level + 1, u"ModifiedRev", u"", true});
    items_.push_back({-1, u"MajorVersion", WFormatString(u"%d", major), false});
    items_.push_back({-1, u"MinorVersion", WFormatString(u"%d", minor), false});
    items_.push_back({-1, u"UserVersion", u"1", false});
  }
  if (position) *position = where;
}

void CMelXml::AddAttrib(size_t *position, const char16_t *name, const char16_t *value) {
  size_t where = position ? *position : items_.size();
  if (where > items_.size()) where = items_.size();
  items_.insert(items_.begin() + std::ptrdiff_t(where), XmlItem{-1, name ? name : u"", value ? value : u"", false});
  if (position) *position = where + 1;
}

void CMelXml::AddAttrib(size_t *position, const char16_t *name, long value) {
  AddAttrib(position, name, WFormatString(u"%lld", static_cast<long long>(value)).c_str());
}

void CMelXml::CloseTag(const XmlItem &item, MenuTextStream *stream) const {
  if (!stream) return;
  stream->Write(std::u16string(size_t(item.level > 0 ? item.level : 0), u'\t') + u"</" + item.tag + u">\n");
}

void CMelXml::WriteToFile(MenuTextStream *stream) const {
  if (!stream) return;
  std::vector<const XmlItem *> open;
  const XmlItem *previous = nullptr;
  // A start tag stays unfinished until the next element or the end, because its attributes follow
  // it as separate items.
  auto finishPrevious = [&] {
    if (!previous) return;
    if (previous->selfClosing) stream->Write(u" />\n");
    else if (!previous->value.empty())
      stream->Write(u">" + XmlEscaped(previous->value, false) + u"</" + previous->tag + u">\n");
    else stream->Write(u">\n");
  };
  for (const XmlItem &item : items_) {
    if (item.level < 0) {
      stream->Write(u" " + item.tag + u"=\"" + XmlEscaped(item.value, true) + u"\"");
      continue;
    }
    finishPrevious();
    // With levels 0, 1 and 2 open, a new level 1 element closes 2 and then 1 and becomes a child
    // of 0.
    while (!open.empty() && open.back()->level >= item.level) {
      CloseTag(*open.back(), stream);
      open.pop_back();
    }
    stream->Write(std::u16string(size_t(item.level), u'\t') + u"<" + item.tag);
    previous = &item;
    // An element with a value is closed on its own line by finishPrevious, so it must stay off the
    // stack or it would be closed twice.
    if (item.value.empty() && !item.selfClosing) open.push_back(&item);
  }
  finishPrevious();
  while (!open.empty()) {
    CloseTag(*open.back(), stream);
    open.pop_back();
  }
}

std::unique_ptr<MenuTextStream> CMelXml::OpenOutputFile(const char16_t *path) {
  if (!path || !*path) return nullptr;
  // Binary mode, since Write already produces CR LF and text mode on Windows would add a second
  // CR.
  FILE *file = _wfopen(path, u"wb");
  if (!file) return nullptr;
  auto stream = std::make_unique<MenuTextStream>(file);
  stream->owned_ = true;
  stream->WriteBytes(kByteOrderMark);
  return stream;
}
