/*
** The JSON writer (kpn::DomWriterJson) and the string escaping (kpn::JsonUtils).
**
** Text goes straight to the stream through a small block buffer (no string of the whole document is
** built); numbers are formatted with std::to_chars, so neither the process locale nor the stream's
** imbued locale changes them.
**
** Doubles are written so that they read back exactly: the fixed form at the requested precision when
** it reads back as the same double (0.1 at 17 decimals stays 0.10000000000000001), otherwise the
** shortest form that does (1/304800 becomes 3.280839895013123e-06). NaN and the infinities have no
** JSON form and are written as null, since this library's parser rejects any other spelling.
*/
#include "json/JSON_Writer.h"

#include "json/JSON_Dom.h"
#include "json/JSON_Escape.h"
#include "json/JSON_DomAccess.h"
#include "json/JSON_Number.h"
#include "platform/win/WinString.h"

#include <atomic>
#include <cstdint>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <unistd.h>

namespace kpn {

namespace {

// Collects output in blocks and hands each block to the stream with one write.
class StreamSink {
 public:
  explicit StreamSink(std::ostream &out) : out_(out) {}
  ~StreamSink() { Flush(); }
  StreamSink(const StreamSink &) = delete;
  StreamSink &operator=(const StreamSink &) = delete;

  void Put(char c) {
    if (used_ == sizeof block_) Flush();
    block_[used_++] = c;
  }
  void Write(const char *bytes, size_t count) {
    if (count > sizeof block_ - used_) {
      Flush();
      if (count > sizeof block_) {
        out_.write(bytes, static_cast<std::streamsize>(count));
        return;
      }
    }
    std::memcpy(block_ + used_, bytes, count);
    used_ += count;
  }
  void Write(const std::string &text) { Write(text.data(), text.size()); }
  // Room for count bytes (at most kRoom) written directly, then the end of what was written there.
  char *Room(size_t count) {
    if (count > sizeof block_ - used_) Flush();
    return block_ + used_;
  }
  void Used(char *end) { used_ = static_cast<size_t>(end - block_); }
  void Flush() {
    if (used_) out_.write(block_, static_cast<std::streamsize>(used_));
    used_ = 0;
  }

 private:
  std::ostream &out_;
  char block_[16384];
  size_t used_ = 0;
};

class StringSink {
 public:
  explicit StringSink(std::string &out) : out_(out) {}
  void Put(char c) { out_.push_back(c); }
  void Write(const char *bytes, size_t count) { out_.append(bytes, count); }
  char *Room(size_t count) {
    start_ = out_.size();
    out_.resize(start_ + count);
    return &out_[start_];
  }
  void Used(char *end) { out_.resize(start_ + static_cast<size_t>(end - &out_[start_])); }

 private:
  std::string &out_;
  size_t start_ = 0;
};

// The most a sink's Room is asked for.
const size_t kRoom = 4096;

// Per byte: 0 written as it is, otherwise the letter of its two-byte escape, or 'u' for \u00XX.
struct EscapeTable {
  char code[256];
  EscapeTable() {
    std::memset(code, 0, sizeof code);
    for (int c = 0; c < 32; ++c) code[c] = 'u';
    code[8] = 'b';
    code[9] = 't';
    code[10] = 'n';
    code[12] = 'f';
    code[13] = 'r';
    code[static_cast<unsigned char>('"')] = '"';
    code[static_cast<unsigned char>('\\')] = '\\';
    code[127] = 'u';
  }
};
const EscapeTable kEscapes;

// Writes the escape of byte c that needs one (its escape table code given) at out; the end of it.
inline char *WriteEscape(char *out, unsigned char c, char code) {
  if (code == 'u') {
    static const char kHex[] = "0123456789ABCDEF";
    const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
    std::memcpy(out, escape, 6);
    return out + 6;
  }
  out[0] = '\\';
  out[1] = code;
  return out + 2;
}

#if defined(__SSE2__)
// A bit for every byte of block that stops a plain run: '"', '\\', 127 and bytes below 32 (the zero
// byte that ends a text among them).
inline unsigned StopMask(__m128i block) {
  const __m128i stop = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))),
      _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(0x1F)), block),
                   _mm_cmpeq_epi8(block, _mm_set1_epi8(0x7F))));
  return static_cast<unsigned>(_mm_movemask_epi8(stop));
}

// Stores block whole at out; the number of its bytes before the first that stops a plain run (16:
// none), after which the output goes on.
inline unsigned CopyPlainRun(__m128i block, char *out) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), block);
  const unsigned mask = StopMask(block);
  return mask ? static_cast<unsigned>(__builtin_ctz(mask)) : 16;
}
#endif

// Writes length bytes of text (no zero byte among them) with its escapes, in pieces whose escaped
// form fits a sink's room. Runs that need no escape go over sixteen bytes at a time where SSE2 is
// there: each block is stored whole and the output end then set after its last plain byte.
template <typename Sink>
void EscapeInto(Sink &sink, const char *text, size_t length) {
  const size_t kPiece = (kRoom - 16) / 6;  // an escape takes at most six bytes
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
  for (size_t begin = 0; begin < length; begin += kPiece) {
    const size_t n = std::min(kPiece, length - begin);
    const unsigned char *in = bytes + begin;
    char *out = sink.Room(6 * n + 16);
    size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
      if (i + 16 <= n) {
        const unsigned plain = CopyPlainRun(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i)), out);
        out += plain;
        i += plain;
        if (plain == 16) continue;
      }
#endif
      const unsigned char c = in[i++];
      const char code = kEscapes.code[c];
      if (!code)
        *out++ = static_cast<char>(c);
      else
        out = WriteEscape(out, c, code);
    }
    sink.Used(out);
  }
}

// The same up to the zero byte that ends text (null: nothing), for the short texts of callers.
template <typename Sink>
void EscapeInto(Sink &sink, const char *text) {
  if (text) EscapeInto(sink, text, std::strlen(text));
}

#if defined(__SSE2__)
// Sixteen bytes from p, which may run past the end of the text p lies in: the caller loads only where
// the sixteen bytes lie within one page (so no load can fault, as the C library's own string scans
// read) and uses no byte past the text's end. The address sanitizer would count such a load as an
// overflow, so it does not check this one.
__attribute__((no_sanitize_address)) inline __m128i LoadWithinPage(const unsigned char *p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
#endif

// A document's text or key up to its zero byte, with its escapes, into a stream: texts keep no length,
// and finding the end in the same pass as the escapes saves a second pass over every text. Sixteen
// bytes at a time where they lie within one page, byte by byte for the few bytes before a page's end.
void EscapeTextInto(StreamSink &sink, const char *text) {
  if (!text) return;
  const unsigned char *in = reinterpret_cast<const unsigned char *>(text);
  for (;;) {
    char *out = sink.Room(kRoom);
    char *const last = out + kRoom - 16;  // a block of sixteen or one escape of six fits from here
    while (out <= last) {
#if defined(__SSE2__)
      if ((reinterpret_cast<uintptr_t>(in) & 4095) <= 4096 - 16) {
        const unsigned plain = CopyPlainRun(LoadWithinPage(in), out);
        out += plain;
        in += plain;
        if (plain == 16) continue;
      }
#endif
      const unsigned char c = *in++;
      const char code = kEscapes.code[c];
      if (!code) {
        *out++ = static_cast<char>(c);
      } else if (c == 0) {
        sink.Used(out);
        return;
      } else {
        out = WriteEscape(out, c, code);
      }
    }
    sink.Used(out);
  }
}

template <typename Sink>
void UnescapeInto(Sink &sink, const char *text) {
  if (!text) return;
  for (const char *p = text; *p; ++p) {
    if (*p != '\\') {
      sink.Put(*p);
      continue;
    }
    char next = p[1];
    if (next == '\0') break;  // a backslash that ends the text is dropped
    char resolved = jsonesc::ResolveSimpleEscape(next);
    if (!resolved) {  // \u and unknown escapes stay as they are
      sink.Put('\\');
      sink.Put(next);
      ++p;
      continue;
    }
    sink.Put(resolved);
    ++p;
  }
}

// Writes a finite double (a zero as positive zero): the fixed form at precision when it reads back
// as the same double, else the shortest form that does.
//
// The common case (a fractional value at a precision up to 19) is formatted in integer arithmetic,
// which also tells whether the text reads back. Otherwise the decision is taken from the shortest
// form S: when S needs more decimals than the precision, no text with that many decimals reads back
// (S would not be shortest), so S is written; otherwise the fixed form is the nearest such text to
// the value and no farther from it than S, so it reads back too; only at a power of two, where the
// interval of values that read back is lopsided, is that checked by reading the fixed form back.
void WriteDouble(StreamSink &sink, double value, int precision) {
  int effective = precision < 0 ? 6 : precision;  // as printf takes a negative precision
  char small[jsonnum::FixedCapacity(40)];
  bool readsBack = false;
  // The common form straight into the output (at most 19 decimals and 117 bits of digits, a sign and
  // a point), kept there only when it reads back.
  char *out = sink.Room(64);
  size_t length = jsonnum::FormatFixedFast(value, effective, out, &readsBack);
  if (length != 0 && readsBack) {
    sink.Used(out + length);
    return;
  }
  char shortest[32];
  size_t shortLength = static_cast<size_t>(std::to_chars(shortest, shortest + sizeof shortest, value).ptr - shortest);
  if (length != 0) {
    sink.Write(shortest, shortLength);
    return;
  }
  // Decimals S needs: digits after its point, less its exponent.
  int64_t decimals = 0;
  const char *p = shortest;
  const char *end = shortest + shortLength;
  while (p < end && *p != '.' && *p != 'e') ++p;
  if (p < end && *p == '.')
    for (++p; p < end && *p != 'e'; ++p) ++decimals;
  if (p < end && *p == 'e') {
    // The exponent within the text: the buffer holds no terminating zero to stop a C scan.
    int exponent = 0;
    const char *first = p + 1;
    if (first < end && *first == '+') ++first;
    std::from_chars(first, end, exponent);
    decimals -= exponent;
  }
  if (decimals > effective) {
    sink.Write(shortest, shortLength);
    return;
  }
  std::vector<char> large;
  char *buf = small;
  if (effective > 40) {
    large.resize(jsonnum::FixedCapacity(effective));
    buf = large.data();
  }
  length = jsonnum::FormatFixed(value, effective, buf);
  int exponent = 0;
  double mantissa = std::frexp(value, &exponent);
  if (mantissa == 0.5 || mantissa == -0.5) {
    double back = 0.0;
    if (jsonnum::ToDouble(buf, buf + length, &back) != buf + length || back != value) {
      sink.Write(shortest, shortLength);
      return;
    }
  }
  sink.Write(buf, length);
}

struct LayoutTexts {
  const std::string *indent;
  const std::string *newline;
};

inline void WriteIndent(StreamSink &sink, const std::string &indent, int times) {
  if (indent.empty()) return;
  for (int i = 0; i < times; ++i) sink.Write(indent);
}

inline void WriteText(StreamSink &sink, const std::string &text) {
  if (!text.empty()) sink.Write(text);
}

inline bool IsContainer(const Dom &value) {
  Dom::DomType kind = DomAccess::Kind(value);
  return kind == Dom::DomObject || kind == Dom::DomArray;
}

// The layout of an array of plain values.
const std::string kNoIndent, kSpace(" ");

// A value that is no container.
void WriteScalar(StreamSink &sink, const Dom &value, int precision) {
  switch (DomAccess::Kind(value)) {
    case Dom::DomBool:
      if (DomAccess::Bool(value))
        sink.Write("true", 4);
      else
        sink.Write("false", 5);
      return;
    case Dom::DomInt: {
      char *out = sink.Room(24);
      sink.Used(out + jsonnum::FormatInt64(DomAccess::Int(value), out));
      return;
    }
    case Dom::DomDouble: {
      double d = DomAccess::Double(value);
      if (!std::isfinite(d)) {
        sink.Write("null", 4);
        return;
      }
      if (d == 0.0) d = 0.0;  // either zero is written as positive zero
      WriteDouble(sink, d, precision);
      return;
    }
    case Dom::DomShortString:
    case Dom::DomString:
      sink.Put('"');
      EscapeTextInto(sink, DomAccess::Text(value));
      sink.Put('"');
      return;
    default:  // null
      sink.Write("null", 4);
      return;
  }
}

// Writes the value at depth 0: objects one member per line, arrays of plain values on one line,
// arrays that hold a container one element per line. Depth-first with a stack of its own rather than
// by recursion, so that a deep document neither runs out of the thread's stack nor pays a mispredicted
// return per level.
void WriteDomValue(StreamSink &sink, const Dom &root, const LayoutTexts &rootTexts, int precision) {
  using Member = Dom::ObjectList::value_type;
  struct Open {
    const Member *member, *memberEnd;  // an object's next member and its end
    const Dom *element, *elementEnd;   // or an array's
    LayoutTexts texts;                 // the layout inside it
    int depth;                         // its own
  };
  std::vector<Open> open;
  const Dom *value = &root;
  LayoutTexts texts = rootTexts;  // the layout the value is written with when it is a container
  int depth = 0;
  for (;;) {
    // The value; a container with members is opened and its first member or element is next.
    const Dom::DomType kind = DomAccess::Kind(*value);
    if (kind == Dom::DomObject) {
      const Dom::ObjectList *members = DomAccess::Members(*value);
      sink.Put('{');
      if (members && !members->empty()) {
        const Member *first = members->data();
        open.push_back(Open{first, first + members->size(), nullptr, nullptr, texts, depth});
        WriteText(sink, *texts.newline);
        WriteIndent(sink, *texts.indent, depth + 1);
        sink.Put('"');
        EscapeTextInto(sink, first->first.c_str());
        sink.Write("\": ", 3);
        value = &first->second;
        ++depth;
        continue;
      }
      sink.Put('}');
    } else if (kind == Dom::DomArray) {
      const Dom::ArrayList *elements = DomAccess::Elements(*value);
      sink.Put('[');
      if (elements && !elements->empty()) {
        const Dom *first = elements->data(), *end = first + elements->size();
        bool nested = false;
        for (const Dom *e = first; e != end && !nested; ++e) nested = IsContainer(*e);
        const LayoutTexts inner = nested ? texts : LayoutTexts{&kNoIndent, &kSpace};
        open.push_back(Open{nullptr, nullptr, first, end, inner, depth});
        WriteText(sink, *inner.newline);
        WriteIndent(sink, *inner.indent, depth + 1);
        value = first;
        texts = inner;
        ++depth;
        continue;
      }
      sink.Put(']');
    } else {
      WriteScalar(sink, *value, precision);
    }
    // After a value: the next member or element of the innermost open container, closing those
    // that are complete.
    for (;;) {
      if (open.empty()) return;
      Open &top = open.back();
      const LayoutTexts &inner = top.texts;
      if (top.member) {
        if (++top.member != top.memberEnd) {
          sink.Put(',');
          WriteText(sink, *inner.newline);
          WriteIndent(sink, *inner.indent, top.depth + 1);
          sink.Put('"');
          EscapeTextInto(sink, top.member->first.c_str());
          sink.Write("\": ", 3);
          value = &top.member->second;
          break;
        }
      } else if (++top.element != top.elementEnd) {
        sink.Put(',');
        WriteText(sink, *inner.newline);
        WriteIndent(sink, *inner.indent, top.depth + 1);
        value = top.element;
        break;
      }
      WriteText(sink, *inner.newline);
      WriteIndent(sink, *inner.indent, top.depth);
      sink.Put(top.member ? '}' : ']');
      open.pop_back();
    }
    texts = open.back().texts;
    depth = open.back().depth + 1;
  }
}

}  // namespace

bool DomWriterJson::ToStream(std::ostream &out, const Dom &value, const Settings &settings, int precision) {
  std::streamsize previous = out.precision(precision);
  out.setf(std::ios::fixed, std::ios::floatfield);
  if (out.good()) {
    StreamSink sink(out);
    WriteDomValue(sink, value, LayoutTexts{&settings.indent, &settings.newline}, precision);
    sink.Flush();
  }
  out.precision(previous);
  return out.good();
}

namespace {

// Creates a new, empty file of a name no other writer uses, beside target (so that the rename over
// target stays within one file system), with the mode a plain create would give; its name, or the
// empty text when none could be made.
std::string CreateUniqueTemporary(const std::string &target) {
  static std::atomic<uint64_t> counter{0};
  const uint64_t seed = (uint64_t(getpid()) << 32) ^
                        uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%016llx.kpntmp",
                  static_cast<unsigned long long>(seed + 0x9E3779B97F4A7C15ull * ++counter));
    std::string name = target + suffix;
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) break;
  }
  return std::string();
}

}  // namespace

// Written to a temporary file of its own beside the target and renamed over it: a failed write
// leaves the old file whole, and two writers of one path never share a temporary file.
bool DomWriterJson::ToFilename(const std::u16string &path, const Dom &value, const Settings &settings,
                               int precision) {
  if (path.empty()) return false;
  std::string target = Utf16ToUtf8(path);
  std::string temporary = CreateUniqueTemporary(target);
  if (temporary.empty()) return false;
  bool written;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::out | std::ios::trunc);
    written = out.is_open();
    if (written) {
      out.write("\xEF\xBB\xBF", 3);
      written = ToStream(out, value, settings, precision);
      out.close();
      written = written && !out.fail();
    }
  }
  if (!written || std::rename(temporary.c_str(), target.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

void JsonUtils::WriteEscapedString(std::ostream &out, const char *text) {
  StreamSink sink(out);
  EscapeTextInto(sink, text);
}

void JsonUtils::WriteUnescapedString(std::ostream &out, const char *text) {
  StreamSink sink(out);
  UnescapeInto(sink, text);
}

std::string JsonUtils::EscapedString(const char *text) {
  std::string result;
  StringSink sink(result);
  EscapeInto(sink, text);
  return result;
}

std::string JsonUtils::UnescapedString(const char *text) {
  std::string result;
  StringSink sink(result);
  UnescapeInto(sink, text);
  return result;
}

}  // namespace kpn
