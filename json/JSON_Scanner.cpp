/*
** The direct scanner of whole JSON texts held in memory, internal to the library: it reads a text
** straight into a null kpn::Dom, without the push parser's per-byte state, parse buffer and events.
**
** It shares the push parser's grammar by taking only a strict part of it and leaving everything else
** to the parser: it reads a text whose outermost value is an object or an array of standard values
** (strings without raw control bytes, numbers of the form -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?,
** the three keywords), separated by spaces, tabs, line feeds and carriage returns, nested at most
** kJsonFrontEndDepth deep, with no key repeated within an object. On anything else (a comment, a
** lenient number, a repeated key, a syntax error, a lone scalar) it gives up, the target is null again,
** and the caller parses the text with the push parser, whose events, errors and positions then hold.
** What it does read, it reads as the parser and the document reader would: numbers are converted in
** place by the same functions, texts are cut at an escaped zero byte, and a container without members
** has no list.
**
** Values are collected on two staging stacks (members, elements) and each container gets a list of
** exactly its size when it closes, as the document reader does. The lists and the texts too long for
** a value's payload go into one arena (json/JSON_Arena.h) that the root owns once the text has been
** read: reading a text and dropping its document take a handful of allocations, whatever the number
** of containers. The staging stacks hold values as bytes (a value is its payload wherever it lies, so
** growing a stack or closing a container copies bytes, and a value in the arena is never taken out as
** a copy); a staged member holds its key as a view of the text (or of an arena copy where the key had
** escapes), and its key string is made once, in the container's final list.
*/
#include "json/JSON_Parser.h"

#include "json/JSON_Arena.h"

#include "json/JSON_DomAccess.h"
#include "json/JSON_Escape.h"
#include "json/JSON_KeyIndex.h"
#include "json/JSON_Number.h"
#include "json/JSON_TextScan.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kpn {

namespace {

using Member = KeyIndex::Member;

// Keys up to this length that lie in the text are made from this many bytes of it and then cut: one
// copy of a fixed size instead of a library call. A key string that keeps its bytes outside itself
// (any longer key, here) still marks the arena.
const size_t kShortKey = 15;

// Room the scratch buffer keeps ahead of its output: a block of 16 bytes stored whole.
const size_t kScratchSlack = 32;

// Most bytes that are tested lie above the space: one comparison for those.
inline bool IsSpace(unsigned char c) { return c <= ' ' && (c == ' ' || c == '\n' || c == '\r' || c == '\t'); }

// The byte after a number: white space or the end of a member or element.
inline bool EndsNumber(unsigned char c) { return IsSpace(c) || c == ',' || c == ']' || c == '}'; }

// A stack of values kept as bytes: a kpn::Dom is its payload wherever it lies (no value points into
// itself or is pointed at by another while staged), so the stack grows and hands values over by
// copying bytes. A container that closes takes its values' bytes and they are dropped unseen; values
// left on the stack when a read gives up are destroyed with it, which releases what they own outside
// the arena (long keys in closed containers).
template <typename T>
class Staging {
 public:
  Staging() = default;
  Staging(const Staging &) = delete;
  Staging &operator=(const Staging &) = delete;
  ~Staging() {
    DestroyAll();
    std::free(static_cast<void *>(data_));
  }

  size_t size() const { return size_; }
  T *data() { return data_; }
  T &back() { return data_[size_ - 1]; }
  T &operator[](size_t i) { return data_[i]; }
  // A new entry made by T's default constructor.
  T &push() {
    if (size_ == capacity_) Grow();
    return *new (data_ + size_++) T();
  }
  // Forgets the entries from count on, whose bytes have been handed over.
  void DropFrom(size_t count) { size_ = count; }
  void DestroyAll() {
    for (size_t i = 0; i < size_; ++i) data_[i].~T();
    size_ = 0;
  }

 private:
  void Grow() {
    const size_t grown = capacity_ < 64 ? 64 : 2 * capacity_;
    void *bytes = std::realloc(static_cast<void *>(data_), grown * sizeof(T));
    if (!bytes) throw std::bad_alloc();
    data_ = static_cast<T *>(bytes);
    capacity_ = grown;
  }

  T *data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// A member while its object is open: its key's bytes (in the text, or copied into the arena) and its
// value.
struct StagedMember {
  const char *key = nullptr;
  size_t keyLength = 0;
  Dom value;
  std::string_view Key() const { return std::string_view(key, keyLength); }
};

class Scanner {
 public:
  Scanner(const char *text, size_t length)
      : text_(text), p_(reinterpret_cast<const unsigned char *>(text)), end_(p_ + length) {}

  // Reads the whole text into target (null); false when the text is left to the push parser.
  bool Run(Dom &target) {
    if (!ScanAll(target)) {
      target = Dom();
      return false;
    }
    return true;
  }

 private:
  struct Open {
    bool object;
    size_t base;  // where its members or elements start on their staging stack
    size_t hashBase = 0;  // where its keys' hashes start, once it has more than kKeyIndexFrom
  };

  void SkipSpace() {
    while (p_ < end_ && IsSpace(*p_)) ++p_;
  }

  // Where the next value goes, as a null value: a new element of the array on top, the member whose
  // key was just read, or the target.
  Dom *Slot(Dom &target) {
    if (open_.empty()) return &target;
    if (open_.back().object) return &members_.back().value;
    return &elements_.push();
  }

  bool ScanAll(Dom &target) {
    SkipSpace();
    if (p_ == end_ || (*p_ != '{' && *p_ != '[')) return false;  // no text, or a lone scalar
    Dom *rootSlot = &target;
    bool expectValue = true;  // else: after a value, or right after an opening bracket
    bool justOpened = false;
    for (;;) {
      SkipSpace();
      if (p_ == end_) return false;
      unsigned char c = *p_;
      if (justOpened) {
        justOpened = false;
        if (open_.back().object) {
          if (c == '}') {
            ++p_;
            if (!Close(rootSlot)) return false;
            if (open_.empty()) break;
            continue;
          }
          if (!Key()) return false;
          expectValue = true;
          continue;
        }
        if (c == ']') {
          ++p_;
          if (!Close(rootSlot)) return false;
          if (open_.empty()) break;
          continue;
        }
        expectValue = true;
      }
      if (expectValue) {
        if (c == '{' || c == '[') {
          if (open_.size() >= static_cast<size_t>(kJsonFrontEndDepth)) return false;
          ++p_;
          Slot(target);  // the container's place: filled when it closes
          bool object = c == '{';
          open_.push_back(Open{object, object ? members_.size() : elements_.size()});
          justOpened = true;
          expectValue = false;
          continue;
        }
        if (!Scalar(Slot(target))) return false;
        expectValue = false;
        continue;
      }
      // After a value.
      ++p_;
      if (c == ',') {
        if (open_.back().object) {
          SkipSpace();
          if (!Key()) return false;
        }
        expectValue = true;
        continue;
      }
      if (c != (open_.back().object ? '}' : ']')) return false;
      if (!Close(rootSlot)) return false;
      if (open_.empty()) break;
    }
    SkipSpace();
    return p_ == end_;  // only white space after the outermost value
  }

  // A key, its colon, and a new member with a null value; false for a repeated key.
  bool Key() {
    if (p_ == end_ || *p_ != '"') return false;
    std::string_view key;
    bool escaped = false;
    if (!String(&key, &escaped)) return false;
    SkipSpace();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    // The decoded text of an escaped key lasts only until the next string.
    if (escaped) key = std::string_view(Arena().CopyText(key.data(), key.size()), key.size());
    // A small object's keys are checked as they come; a larger one's all at once when it closes.
    // The hashes are taken while the keys are at hand.
    Open &object = open_.back();
    const size_t count = members_.size() - object.base;
    const StagedMember *members = members_.data() + object.base;
    if (count < kKeyIndexFrom) {
      for (size_t i = 0; i < count; ++i)
        if (SameKey(members[i].Key(), key)) return false;
    } else {
      if (count == kKeyIndexFrom) {
        object.hashBase = keyHashes_.size();
        for (size_t i = 0; i < count; ++i) keyHashes_.push_back(KeyIndex::Hash(members[i].Key()));
      }
      keyHashes_.push_back(KeyIndex::Hash(key));
    }
    StagedMember &member = members_.push();
    member.key = key.data();
    member.keyLength = key.size();
    return true;
  }

  DocArena &Arena() {
    if (!arena_) arena_ = std::make_unique<DocArena>();
    return *arena_;
  }

  // The staged elements from base on, handed to an arena list of exactly their number (null for none).
  Dom::ArrayList *TakeElements(size_t base) {
    const size_t count = elements_.size() - base;
    if (count == 0) return nullptr;
    DocArena &arena = Arena();
    auto *list = new (arena.Allocate(sizeof(Dom::ArrayList), alignof(Dom::ArrayList))) Dom::ArrayList(&arena);
    void *buffer = arena.Allocate(count * sizeof(Dom), alignof(Dom));
    std::memcpy(buffer, static_cast<const void *>(elements_.data() + base), count * sizeof(Dom));
    list->adoptBuffer(static_cast<Dom *>(buffer), count);
    elements_.DropFrom(base);
    return list;
  }

  // Whether the bytes from at on lie in the text (rather than in the arena).
  bool InText(const char *at, size_t bytes) const {
    const char *end = reinterpret_cast<const char *>(end_);
    return !std::less<const char *>()(at, text_) && std::less<const char *>()(at, end) &&
           static_cast<size_t>(end - at) >= bytes;
  }

  // The staged members from base on, each key made a string in its final place and each value handed
  // over, in an arena list of exactly their number (null for none).
  Dom::ObjectList *TakeMembers(size_t base) {
    const size_t count = members_.size() - base;
    if (count == 0) return nullptr;
    DocArena &arena = Arena();
    auto *list = new (arena.Allocate(sizeof(Dom::ObjectList), alignof(Dom::ObjectList))) Dom::ObjectList(&arena);
    Member *buffer = static_cast<Member *>(arena.Allocate(count * sizeof(Member), alignof(Member)));
    const StagedMember *staged = members_.data() + base;
    for (size_t i = 0; i < count; ++i) {
      const char *key = staged[i].key;
      const size_t length = staged[i].keyLength;
      Member *to;
      if (length <= kShortKey && InText(key, kShortKey)) {
        // A short key in the text: its string made from a fixed number of bytes of the text, copied
        // without a library call, then cut to the key.
        to = new (buffer + i) Member(std::piecewise_construct, std::forward_as_tuple(key, kShortKey), std::forward_as_tuple());
        to->first.resize(length);
      } else {
        to = new (buffer + i) Member(std::piecewise_construct, std::forward_as_tuple(key, length), std::forward_as_tuple());
      }
      arena.NoteKey(to->first);
      std::memcpy(static_cast<void *>(&to->second), static_cast<const void *>(&staged[i].value), sizeof(Dom));
    }
    list->adoptBuffer(buffer, count);
    members_.DropFrom(base);
    return list;
  }

  // Closes the container on top: its list of exactly its members or elements, moved off the staging
  // stack, in its place (the member or element made when it opened, or the target, which then owns
  // the arena).
  bool Close(Dom *rootSlot) {
    Open &top = open_.back();
    if (top.object && members_.size() - top.base > kKeyIndexFrom) {
      const StagedMember *members = members_.data() + top.base;
      const bool repeated = KeyIndex::HasRepeatedKey([members](size_t i) { return members[i].Key(); },
                                                     keyHashes_.data() + top.hashBase, members_.size() - top.base,
                                                     keyTable_);
      keyHashes_.resize(top.hashBase);
      if (repeated) return false;
    }
    const DomAccess::ListOwner owner = open_.size() == 1 ? DomAccess::kArenaRoot : DomAccess::kListInArena;
    const bool object = top.object;
    Dom::ObjectList *members = object ? TakeMembers(top.base) : nullptr;
    Dom::ArrayList *elements = object ? nullptr : TakeElements(top.base);
    open_.pop_back();
    // Set in place (a null value), not built aside and moved: that copy would read back bytes still
    // being stored.
    Dom *place = open_.empty() ? rootSlot
                               : open_.back().object ? &members_.back().value : &elements_.back();
    if (object)
      DomAccess::SetObject(*place, members, owner);
    else
      DomAccess::SetArray(*place, elements, owner);
    if (open_.empty() && rootSlot->size() > 0) arena_.release();  // the root owns it now
    return true;
  }

  // A string, number or keyword into slot (null).
  bool Scalar(Dom *slot) {
    unsigned char c = *p_;
    if (c == '"') {
      std::string_view text;
      if (!String(&text)) return false;
      DomAccess::SetText(*slot, text.data(), text.size(), Arena());
      return true;
    }
    if (c == '-' || jsonscan::IsDigit(c)) return Number(slot);
    auto keyword = [&](const char *word, size_t length) {
      if (static_cast<size_t>(end_ - p_) < length || std::memcmp(p_, word, length) != 0) return false;
      p_ += length;
      return true;
    };
    if (c == 't' && keyword("true", 4)) {
      DomAccess::SetBool(*slot, true);
      return true;
    }
    if (c == 'f' && keyword("false", 5)) {
      DomAccess::SetBool(*slot, false);
      return true;
    }
    return c == 'n' && keyword("null", 4);  // the slot is null already
  }

  // A number of the standard form, converted in place; an integer beyond 64 bits becomes a double,
  // as the parser reports it. The common forms (up to 19 significant digits, a decimal exponent
  // within 19 of zero) are checked and converted in one pass; every other goes the general way.
  bool Number(Dom *slot) {
    const unsigned char *q = p_;
    const bool negative = *q == '-';
    if (negative) ++q;
    if (q == end_ || !jsonscan::IsDigit(*q)) return false;
    uint64_t digits = 0;  // wraps beyond 19 significant digits, which then go the general way
    ptrdiff_t significant = 0, exponent10 = 0;
    bool isFloat = false;
    if (*q == '0') {
      ++q;
    } else {
      const unsigned char *start = q;
      q = jsonscan::AccumulateDigits(q, end_, &digits);
      significant = q - start;
    }
    if (q < end_ && *q == '.') {
      const unsigned char *fraction = ++q;
      if (q == end_ || !jsonscan::IsDigit(*q)) return false;
      isFloat = true;
      if (digits == 0)
        while (q < end_ && *q == '0') ++q;  // not significant
      const unsigned char *start = q;
      q = jsonscan::AccumulateDigits(q, end_, &digits);
      significant += q - start;
      exponent10 = fraction - q;
    }
    if (q < end_ && (*q == 'e' || *q == 'E')) {
      ++q;
      bool expNegative = false;
      if (q < end_ && (*q == '+' || *q == '-')) expNegative = *q++ == '-';
      if (q == end_ || !jsonscan::IsDigit(*q)) return false;
      ptrdiff_t e = 0;
      for (; q < end_ && jsonscan::IsDigit(*q); ++q)
        if (e < 100000) e = e * 10 + (*q - '0');
      exponent10 += expNegative ? -e : e;
      isFloat = true;
    }
    if (q == end_ || !EndsNumber(*q)) return false;
    if (significant <= 19) {
      if (!isFloat) {
        if (digits <= static_cast<uint64_t>(INT64_MAX)) {
          DomAccess::SetInt(*slot, negative ? -static_cast<int64_t>(digits) : static_cast<int64_t>(digits));
          p_ = q;
          return true;
        }
      } else if (exponent10 >= -30 && exponent10 <= 30) {
        double value = 0.0;
        if (jsonnum::DecimalToDouble(digits, static_cast<int>(exponent10), negative, &value)) {
          DomAccess::SetDouble(*slot, value);
          p_ = q;
          return true;
        }
      }
    }
    return NumberInGeneral(slot);
  }

  bool NumberInGeneral(Dom *slot) {
    const unsigned char *first = p_;
    size_t i = 0;
    jsonscan::NumberForm form;
    if (!jsonscan::ScanStandardNumber(first, 0, static_cast<size_t>(end_ - p_), &i, &form) || !EndsNumber(first[i]))
      return false;
    const bool isFloat = form == jsonscan::NUMBER_Fraction || form == jsonscan::NUMBER_Exponent;
    const char *text = reinterpret_cast<const char *>(first);
    p_ = first + i;
    if (!isFloat) {
      int64_t value = 0;
      bool overflow = false;
      jsonnum::ToInt64(text, text + i, &value, &overflow);
      if (!overflow) {
        DomAccess::SetInt(*slot, value);
        return true;
      }
    }
    double value = 0.0;
    jsonnum::ToDouble(text, text + i, &value);
    DomAccess::SetDouble(*slot, value);
    return true;
  }

  // A string at p_ (its opening quote), decoded; the view is valid until the next string, and
  // *escaped (when given) tells whether it lies in the scratch buffer rather than in the text. Cut at
  // an escaped zero byte, as every text of the library is.
  bool String(std::string_view *out, bool *escaped = nullptr) {
    const unsigned char *start = p_ + 1;
    const size_t count = static_cast<size_t>(end_ - start);
    size_t i = jsonscan::PlainStringRun(start, 0, count);
    while (i < count && start[i] >= 0x20 && start[i] != '"' && start[i] != '\\') ++i;
    if (i >= count || start[i] < 0x20) return false;
    if (start[i] == '"') {
      *out = std::string_view(reinterpret_cast<const char *>(start), i);
      p_ = start + i + 1;
      return true;
    }
    // With escapes: decoded into the scratch buffer, which keeps room for a block of 16 bytes and an
    // escape's 4 ahead of the output.
    if (escaped) *escaped = true;
    char *o = ScratchRoom(scratch_.get(), i + kScratchSlack);
    std::memcpy(o, start, i);
    o += i;
    // Where the text ends: the first escaped zero byte, kept as an offset since the buffer moves as it
    // grows.
    size_t zero = SIZE_MAX;
    const unsigned char *q = start + i;
    for (;;) {
      o = ScratchRoom(o, kScratchSlack);
      if (q >= end_) return false;
      const unsigned char c = *q;
      if (c == '"') break;
      if (c == '\\') {
        if (end_ - q < 2) return false;
        const char escape = static_cast<char>(q[1]);
        if (escape != 'u') {
          const char resolved = jsonesc::ResolveSimpleEscape(escape);
          if (!resolved) return false;
          *o++ = resolved;
          q += 2;
          continue;
        }
        uint32_t unit = 0;
        if (!Hex4(q + 2, &unit)) return false;
        q += 6;
        uint32_t cp = unit;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a low surrogate without its high half
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          uint32_t low = 0;
          if (end_ - q < 6 || q[0] != '\\' || q[1] != 'u' || !Hex4(q + 2, &low) || low < 0xDC00 || low > 0xDFFF)
            return false;
          q += 6;
          cp = 0x10000 + ((unit & 0x3FFu) << 10) + (low & 0x3FFu);
        }
        if (cp == 0 && zero == SIZE_MAX) zero = static_cast<size_t>(o - scratch_.get());
        o += jsonesc::EncodeUtf8(cp, o);
        continue;
      }
      if (c < 0x20) return false;
#if defined(__SSE2__)
      // A plain run: each block of 16 is stored whole and the output moves on by its plain bytes.
      unsigned stops = 0;
      while (end_ - q >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), block);
        stops = jsonscan::PlainStringStops(block);
        if (stops != 0) break;
        q += 16;
        o = ScratchRoom(o + 16, kScratchSlack);
      }
      if (stops != 0) {
        const unsigned plain = static_cast<unsigned>(__builtin_ctz(stops));
        q += plain;
        o += plain;
        continue;
      }
#endif
      const unsigned char *runEnd = q;
      while (runEnd < end_ && *runEnd >= 0x20 && *runEnd != '"' && *runEnd != '\\') ++runEnd;
      const size_t run = static_cast<size_t>(runEnd - q);
      o = ScratchRoom(o, run + kScratchSlack);
      std::memcpy(o, q, run);
      o += run;
      q = runEnd;
    }
    p_ = q + 1;
    *out = std::string_view(scratch_.get(), std::min(zero, static_cast<size_t>(o - scratch_.get())));
    return true;
  }

  // The scratch buffer with room for at least room bytes from out (a position in it, or its start) on;
  // returns out's position in the buffer, which may have moved.
  char *ScratchRoom(char *out, size_t room) {
    const size_t used = scratch_ ? static_cast<size_t>(out - scratch_.get()) : 0;
    if (scratchCapacity_ - used >= room) return out;
    const size_t grown = std::max(2 * scratchCapacity_, used + room + 256);
    std::unique_ptr<char[]> bigger(new char[grown]);
    if (used) std::memcpy(bigger.get(), scratch_.get(), used);
    scratch_ = std::move(bigger);
    scratchCapacity_ = grown;
    return scratch_.get() + used;
  }

  bool Hex4(const unsigned char *q, uint32_t *unit) const {
    if (end_ - q < 4) return false;
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k) {
      int digit = jsonesc::HexDigit(static_cast<char>(q[k]));
      if (digit < 0) return false;
      value = value * 16 + static_cast<uint32_t>(digit);
    }
    *unit = value;
    return true;
  }

  const char *text_;
  const unsigned char *p_;
  const unsigned char *end_;
  // Before the staging stacks: values left on them after a failed read lie in the arena.
  std::unique_ptr<DocArena> arena_;
  std::vector<Open> open_;
  Staging<StagedMember> members_;
  Staging<Dom> elements_;
  std::unique_ptr<char[]> scratch_;  // decoded texts with escapes
  size_t scratchCapacity_ = 0;
  std::vector<uint32_t> keyHashes_;  // of the keys of the open objects with more than kKeyIndexFrom
  std::vector<uint64_t> keyTable_;  // KeyIndex::HasRepeatedKey's
};

}  // namespace

bool ScanJsonText(Dom &target, const char *text, size_t length) {
  Scanner scanner(text, length);
  return scanner.Run(target);
}

}  // namespace kpn
