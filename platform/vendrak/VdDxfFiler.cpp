/*
** The DXF filer of the host stand-in and the DXF text form of its groups.
*/
#include "platform/vendrak/VdDxfFiler.h"

#include "platform/vendrak/VdDbDatabase.h"
#include "platform/win/WinString.h"

#include <charconv>
#include <cmath>
#include <utility>

// Stores an object's data as an ordered run of code and value groups, reads the run back in the
// same order, and converts whole runs to DXF text and back. The group code alone decides which
// field of a group holds its value, so the comparison and both text conversions go through
// VdDxfKindOfCode. Typed writers append groups; typed readers go through take, which checks the
// code and advances one shared position. The first failure stays in the status until rewind or
// setGroups clears it.
VdDxfKind VdDxfKindOfCode(int code) {
  struct Range {
    int first, last;
    VdDxfKind kind;
  };
  // The value kinds of the group codes, in the order of the public DXF reference.
  static const Range kRanges[] = {
      {5, 5, VdDxfKind::Handle},         {105, 105, VdDxfKind::Handle},   {0, 9, VdDxfKind::Text},
      {10, 59, VdDxfKind::Real},         {60, 79, VdDxfKind::Int16},      {90, 99, VdDxfKind::Int32},
      {100, 102, VdDxfKind::Text},       {110, 149, VdDxfKind::Real},     {160, 169, VdDxfKind::Int64},
      {170, 179, VdDxfKind::Int16},      {210, 239, VdDxfKind::Real},     {270, 289, VdDxfKind::Int16},
      {290, 299, VdDxfKind::Bool},       {300, 319, VdDxfKind::Text},     {320, 369, VdDxfKind::Handle},
      {370, 389, VdDxfKind::Int16},      {390, 399, VdDxfKind::Handle},   {400, 409, VdDxfKind::Int16},
      {410, 419, VdDxfKind::Text},       {420, 429, VdDxfKind::Int32},    {430, 439, VdDxfKind::Text},
      {440, 459, VdDxfKind::Int32},      {460, 469, VdDxfKind::Real},     {470, 479, VdDxfKind::Text},
      {480, 481, VdDxfKind::Handle},     {999, 1009, VdDxfKind::Text},    {1010, 1059, VdDxfKind::Real},
      {1060, 1070, VdDxfKind::Int16},    {1071, 1071, VdDxfKind::Int32},
  };
  // The first matching range wins, so the single codes 5 and 105 must stand before wider ranges: 5
  // also lies in 0 to 9 and would otherwise read as text.
  for (const Range &r : kRanges)
    if (code >= r.first && code <= r.last) return r.kind;
  // Codes in the gaps of the table, such as 80, carry text.
  return VdDxfKind::Text;
}

VdDxfKind VdDxfGroup::kind() const { return VdDxfKindOfCode(code); }

// Only the field that the code's kind selects is compared; leftovers in the other fields do not
// make two groups differ.
bool operator==(const VdDxfGroup &a, const VdDxfGroup &b) {
  if (a.code != b.code) return false;
  switch (a.kind()) {
    case VdDxfKind::Text: return a.text == b.text;
    // NaN never equals itself, so two NaN values are matched explicitly.
    case VdDxfKind::Real: return a.real == b.real || (std::isnan(a.real) && std::isnan(b.real));
    default: return a.integer == b.integer;
  }
}

namespace {

VdDxfGroup Group(int code) {
  VdDxfGroup g;
  g.code = int16_t(code);
  return g;
}

}  // namespace

void VdDxfFiler::writeGroup(const VdDxfGroup &group) { groups_.push_back(group); }

// The order of these five groups is part of the format, since the typed readers expect each code
// at its place.
void VdDxfFiler::writeMarkerHead(const char16_t *type, uint64_t handle, const VdDbObjectId &owner,
                                 const std::u16string &layer) {
  writeString(0, type);
  writeHandle(5, handle);
  writeObjectId(330, owner);
  writeString(100, u"AcDbEntity");
  writeString(8, layer);
}

void VdDxfFiler::writeString(int code, const char16_t *text) {
  VdDxfGroup g = Group(code);
  // A null text leaves the field empty, so it is filed the same as an empty text.
  if (text) g.text = text;
  writeGroup(g);
}

void VdDxfFiler::writeInt16(int code, int16_t value) {
  VdDxfGroup g = Group(code);
  g.integer = value;
  writeGroup(g);
}

void VdDxfFiler::writeInt32(int code, int32_t value) {
  VdDxfGroup g = Group(code);
  g.integer = value;
  writeGroup(g);
}

void VdDxfFiler::writeInt64(int code, int64_t value) {
  VdDxfGroup g = Group(code);
  g.integer = value;
  writeGroup(g);
}

void VdDxfFiler::writeBool(int code, bool value) {
  VdDxfGroup g = Group(code);
  g.integer = value ? 1 : 0;
  writeGroup(g);
}

void VdDxfFiler::writeDouble(int code, double value) {
  VdDxfGroup g = Group(code);
  g.real = value;
  writeGroup(g);
}

// The coordinates become three separate groups: code 10 gives x under 10, y under 20 and z under
// 30. readPoint3d expects the same steps.
void VdDxfFiler::writePoint3d(int code, const VdGePoint3d &point) {
  writeDouble(code, point.x);
  writeDouble(code + 10, point.y);
  writeDouble(code + 20, point.z);
}

void VdDxfFiler::writeObjectId(int code, const VdDbObjectId &id) {
  // An id of another database, or of an object erased or purged (DXF keeps no erased objects), is
  // written as the null id.
  const bool known = !database_ || (id.serial == database_->serial() && database_->holdsLiveHandle(id.handle));
  // The serial is compared as well as the handle because the same handle number can exist in two
  // databases. A filer without a database cannot check and writes the handle as it is.
  writeHandle(code, known ? id.handle : 0);
}

void VdDxfFiler::writeHandle(int code, uint64_t handle) {
  VdDxfGroup g = Group(code);
  // The handle keeps its 64 bits in the signed field; readObjectId and the text writer cast it
  // back to unsigned.
  g.integer = int64_t(handle);
  writeGroup(g);
}

VdDxfStatus VdDxfFiler::fail(VdDxfStatus status) {
  // A later failure is returned to its caller but does not replace the stored one.
  if (status_ == VdDxf_Ok) status_ = status;
  return status;
}

void VdDxfFiler::setError(VdDxfStatus status) { fail(status); }

const VdDxfGroup *VdDxfFiler::take(int code, VdDxfStatus *why) {
  *why = next_ >= groups_.size() ? VdDxf_EndOfData : groups_[next_].code != code ? VdDxf_WrongCode : VdDxf_Ok;
  if (*why != VdDxf_Ok) {
    fail(*why);
    return nullptr;
  }
  // The position moves only on success, so after a wrong code the same group can be tried with
  // another reader. The pointer refers into groups_ and is used up before the run changes.
  return &groups_[next_++];
}

VdDxfStatus VdDxfFiler::readGroup(VdDxfGroup *group) {
  if (next_ >= groups_.size()) {
    if (group) *group = VdDxfGroup();
    return fail(VdDxf_EndOfData);
  }
  if (group) *group = groups_[next_];
  ++next_;
  return VdDxf_Ok;
}

VdDxfStatus VdDxfFiler::readString(int code, std::u16string *text) {
  return readValue(code, text, [](const VdDxfGroup &g) { return g.text; });
}

VdDxfStatus VdDxfFiler::readInt16(int code, int16_t *value) {
  return readValue(code, value, [](const VdDxfGroup &g) { return int16_t(g.integer); });
}

VdDxfStatus VdDxfFiler::readInt32(int code, int32_t *value) {
  return readValue(code, value, [](const VdDxfGroup &g) { return int32_t(g.integer); });
}

VdDxfStatus VdDxfFiler::readInt64(int code, int64_t *value) {
  return readValue(code, value, [](const VdDxfGroup &g) { return g.integer; });
}

VdDxfStatus VdDxfFiler::readBool(int code, bool *value) {
  return readValue(code, value, [](const VdDxfGroup &g) { return g.integer != 0; });
}

VdDxfStatus VdDxfFiler::readDouble(int code, double *value) {
  return readValue(code, value, [](const VdDxfGroup &g) { return g.real; });
}

VdDxfStatus VdDxfFiler::readPoint3d(int code, VdGePoint3d *point) {
  VdGePoint3d p;
  VdDxfStatus why = readDouble(code, &p.x);
  if (why == VdDxf_Ok) why = readDouble(code + 10, &p.y);
  if (why == VdDxf_Ok) why = readDouble(code + 20, &p.z);
  // The point is delivered whole or as the default point, never with only some coordinates read.
  if (point) *point = why == VdDxf_Ok ? p : VdGePoint3d();
  return why;
}

VdDxfStatus VdDxfFiler::readObjectId(int code, VdDbObjectId *id) {
  VdDxfStatus why;
  // Remembered because take has already moved on by the time the handle is checked.
  const size_t at = next_;
  const VdDxfGroup *g = take(code, &why);
  VdDbObjectId out;
  // Handle 0 skips the lookup and gives the null id with VdDxf_Ok.
  if (g && g->integer != 0) {
    const uint64_t handle = uint64_t(g->integer);
    if (database_ && database_->holdsHandle(handle)) {
      out = VdDbObjectId{database_->serial(), handle};
    } else {
      // Step back so that an unknown handle, like a wrong code, leaves the group unread.
      next_ = at;
      why = fail(VdDxf_UnknownHandle);
    }
  }
  if (id) *id = out;
  return why;
}

std::vector<VdDxfGroup> VdDxfFiler::readRemaining() {
  std::vector<VdDxfGroup> rest(groups_.begin() + ptrdiff_t(next_), groups_.end());
  next_ = groups_.size();
  return rest;
}

void VdDxfFiler::pushBackItem() {
  // At the start there is nothing to go back to, and the call does nothing.
  if (next_ > 0) --next_;
}

bool VdDxfFiler::atSubclassData(const char16_t *subclassName) {
  // This is a probe: a mismatch or the end of the run gives false without touching the filer's
  // status, unlike the typed readers.
  if (next_ >= groups_.size() || groups_[next_].code != 100 || !subclassName ||
      groups_[next_].text != subclassName)
    return false;
  ++next_;
  return true;
}

bool VdDxfFiler::nextCodeIs(int code) const { return next_ < groups_.size() && groups_[next_].code == code; }

void VdDxfFiler::rewind() {
  next_ = 0;
  status_ = VdDxf_Ok;
}

void VdDxfFiler::setGroups(std::vector<VdDxfGroup> groups) {
  groups_ = std::move(groups);
  // The old position and status mean nothing for the new run.
  rewind();
}

namespace {

std::string CaretText(const std::u16string &text) {
  const std::string utf8 = Utf16ToUtf8(text);
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    // The caret introduces an escape, so it must be escaped itself, or UncaretText could take it
    // for the start of a control character.
    if (c == '^') {
      out += "^ ";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += '^';
      // Adding 0x40 gives a printable letter: a line feed, 0x0A, becomes 0x4A, written "^J". A raw
      // line feed would end the value line early.
      out += char(c + 0x40);
    } else {
      out += c;
    }
  }
  return out;
}

std::u16string UncaretText(std::string_view line) {
  std::string raw;
  raw.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '^' && i + 1 < line.size()) {
      const char n = line[i + 1];
      if (n == ' ') {
        raw += '^';
        ++i;
        continue;
      }
      // Reverses CaretText: "J" is 0x4A and gives 0x0A. A caret before any other character, or at
      // the end of the line, stays as it is.
      if (n >= 0x40 && n <= 0x5F) {
        raw += char(n - 0x40);
        ++i;
        continue;
      }
    }
    raw += c;
  }
  return Utf8ToUtf16(raw);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

template <typename T>
bool Parse(std::string_view s, T *value, int base = 10) {
  s = Trim(s);
  // std::from_chars does not accept a leading plus sign, so it is removed first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), *value, base);
  // The whole text must be used up: "12x" stops at the x and fails.
  return error == std::errc() && end == s.data() + s.size() && !s.empty();
}

bool ParseReal(std::string_view s, double *value) {
  s = Trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), *value);
  return error == std::errc() && end == s.data() + s.size() && !s.empty();
}

}  // namespace

std::string VdDxfGroupsToText(const std::vector<VdDxfGroup> &groups) {
  std::string out;
  char buffer[64];
  for (const VdDxfGroup &g : groups) {
    auto [codeEnd, codeError] = std::to_chars(buffer, buffer + sizeof buffer, int(g.code));
    (void)codeError;
    const std::string code(buffer, codeEnd);
    // Codes are right-aligned in three columns, so 8 is written with two blanks before it; longer
    // codes are not cut.
    if (code.size() < 3) out.append(3 - code.size(), ' ');
    out += code;
    out += "\r\n";
    switch (g.kind()) {
      case VdDxfKind::Text: out += CaretText(g.text); break;
      case VdDxfKind::Real: {
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, g.real);
        (void)error;
        out.append(buffer, end);
        break;
      }
      case VdDxfKind::Handle: {
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, uint64_t(g.integer), 16);
        (void)error;
        // std::to_chars writes hexadecimal digits in lower case; handles are written in capitals.
        for (char *p = buffer; p < end; ++p)
          if (*p >= 'a' && *p <= 'f') *p = char(*p - 'a' + 'A');
        out.append(buffer, end);
        break;
      }
      default: {
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, g.integer);
        (void)error;
        out.append(buffer, end);
      }
    }
    out += "\r\n";
  }
  return out;
}

bool VdDxfTextToGroups(const std::string &text, std::vector<VdDxfGroup> *groups) {
  groups->clear();
  size_t at = 0;
  // Yields one line without its ending, accepting LF as well as CR LF, and false once the text is
  // used up.
  auto nextLine = [&](std::string_view *line) {
    if (at >= text.size()) return false;
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view l(text.data() + at, end - at);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    *line = l;
    // After a last line without a line feed this is one past the end, which the check with >=
    // covers.
    at = end + 1;
    return true;
  };
  std::string_view codeLine, valueLine;
  while (nextLine(&codeLine)) {
    if (Trim(codeLine).empty() && at >= text.size()) break;  // a trailing empty line
    int code = 0;
    // The value line is fetched only after the code is valid; a code without a value line fails
    // the whole text.
    if (!Parse(codeLine, &code) || code < -32768 || code > 32767 || !nextLine(&valueLine)) return false;
    VdDxfGroup g;
    g.code = int16_t(code);
    bool ok = true;
    switch (g.kind()) {
      case VdDxfKind::Text: g.text = UncaretText(valueLine); break;
      case VdDxfKind::Real: ok = ParseReal(valueLine, &g.real); break;
      case VdDxfKind::Handle: {
        uint64_t h = 0;
        ok = Parse(valueLine, &h, 16);
        g.integer = int64_t(h);
        break;
      }
      case VdDxfKind::Int16: ok = Parse(valueLine, &g.integer) && g.integer >= -32768 && g.integer <= 32767; break;
      case VdDxfKind::Int32:
        // Unsigned spellings are accepted too: 4294967295 passes here and becomes -1 in the next
        // step.
        ok = Parse(valueLine, &g.integer) && g.integer >= INT32_MIN && g.integer <= int64_t(UINT32_MAX);
        g.integer = int32_t(uint32_t(g.integer));
        break;
      case VdDxfKind::Int64: ok = Parse(valueLine, &g.integer); break;
      case VdDxfKind::Bool: ok = Parse(valueLine, &g.integer) && (g.integer == 0 || g.integer == 1); break;
    }
    if (!ok) return false;
    groups->push_back(std::move(g));
  }
  return true;
}
