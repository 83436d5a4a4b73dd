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
** of containers. The staging stacks are kpn::DomList too, so that growing them moves values without
** copying those that already lie in the arena.
*/
#include "json/JSON_Parser.h"

#include "json/JSON_Arena.h"

#include "json/JSON_DomAccess.h"
#include "json/JSON_Escape.h"
#include "json/JSON_KeyIndex.h"
#include "json/JSON_Number.h"
#include "json/JSON_TextScan.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kpn {

namespace {

using Member = KeyIndex::Member;

inline bool IsSpace(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The byte after a number: white space or the end of a member or element.
inline bool EndsNumber(unsigned char c) { return IsSpace(c) || c == ',' || c == ']' || c == '}'; }

class Scanner {
 public:
  Scanner(const char *text, size_t length)
      : p_(reinterpret_cast<const unsigned char *>(text)), end_(p_ + length) {}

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
    if (open_.back().object) return &members_.back().second;
    elements_.emplace_back();
    return &elements_.back();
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
    if (!String(&key)) return false;
    SkipSpace();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    // A small object's keys are checked as they come; a larger one's all at once when it closes.
    // The hashes are taken while the keys are at hand.
    Open &object = open_.back();
    const size_t count = members_.size() - object.base;
    const Member *members = members_.data() + object.base;
    if (count < kKeyIndexFrom) {
      for (size_t i = 0; i < count; ++i)
        if (SameKey(members[i].first, key)) return false;
    } else {
      if (count == kKeyIndexFrom) {
        object.hashBase = keyHashes_.size();
        for (size_t i = 0; i < count; ++i) keyHashes_.push_back(KeyIndex::Hash(members[i].first));
      }
      keyHashes_.push_back(KeyIndex::Hash(key));
    }
    members_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key.data(), key.size()),
                          std::forward_as_tuple());
    return true;
  }

  DocArena &Arena() {
    if (!arena_) arena_ = std::make_unique<DocArena>();
    return *arena_;
  }

  static void Place(Dom *to, Dom &from, DocArena &) {
    new (to) Dom();
    DomAccess::Take(*to, from);
  }
  static void Place(Member *to, Member &from, DocArena &arena) {
    new (to) Member(std::piecewise_construct, std::forward_as_tuple(std::move(from.first)), std::forward_as_tuple());
    arena.NoteKey(to->first);
    DomAccess::Take(to->second, from.second);
  }

  // The entries of a staging stack from base on, moved into an arena list of exactly their number
  // (null for none) and taken off the stack.
  template <typename Staged>
  DomList<Staged> *TakeStaged(DomList<Staged> &staging, size_t base) {
    const size_t count = staging.size() - base;
    if (count == 0) return nullptr;
    DocArena &arena = Arena();
    auto *list = new (arena.Allocate(sizeof(DomList<Staged>), alignof(DomList<Staged>))) DomList<Staged>(&arena);
    Staged *buffer = static_cast<Staged *>(arena.Allocate(count * sizeof(Staged), alignof(Staged)));
    for (size_t i = 0; i < count; ++i) Place(buffer + i, staging[base + i], arena);
    list->adoptBuffer(buffer, count);
    staging.resize(base);
    return list;
  }

  // Closes the container on top: its list of exactly its members or elements, moved off the staging
  // stack, in its place (the member or element made when it opened, or the target, which then owns
  // the arena).
  bool Close(Dom *rootSlot) {
    Open &top = open_.back();
    if (top.object && members_.size() - top.base > kKeyIndexFrom) {
      const bool repeated = KeyIndex::HasRepeatedKey(members_.data() + top.base, keyHashes_.data() + top.hashBase,
                                                     members_.size() - top.base, keyTable_);
      keyHashes_.resize(top.hashBase);
      if (repeated) return false;
    }
    const DomAccess::ListOwner owner = open_.size() == 1 ? DomAccess::kArenaRoot : DomAccess::kListInArena;
    const bool object = top.object;
    Dom::ObjectList *members = object ? TakeStaged(members_, top.base) : nullptr;
    Dom::ArrayList *elements = object ? nullptr : TakeStaged(elements_, top.base);
    open_.pop_back();
    // Set in place (a null value), not built aside and moved: that copy would read back bytes still
    // being stored.
    Dom *place = open_.empty() ? rootSlot
                               : open_.back().object ? &members_.back().second : &elements_.back();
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
      for (; q < end_ && jsonscan::IsDigit(*q); ++q) digits = digits * 10 + (*q - '0');
      significant = q - start;
    }
    if (q < end_ && *q == '.') {
      const unsigned char *fraction = ++q;
      if (q == end_ || !jsonscan::IsDigit(*q)) return false;
      isFloat = true;
      if (digits == 0)
        while (q < end_ && *q == '0') ++q;  // not significant
      const unsigned char *start = q;
      for (; q < end_ && jsonscan::IsDigit(*q); ++q) digits = digits * 10 + (*q - '0');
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

  // A string at p_ (its opening quote), decoded; the view is valid until the next string. Cut at an
  // escaped zero byte, as every text of the library is.
  bool String(std::string_view *out) {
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
    // With escapes: decoded into the scratch text.
    scratch_.assign(reinterpret_cast<const char *>(start), i);
    const unsigned char *q = start + i;
    for (;;) {
      if (q >= end_) return false;
      unsigned char c = *q;
      if (c == '"') break;
      if (c < 0x20) return false;
      if (c != '\\') {
        const unsigned char *runEnd = q + jsonscan::PlainStringRun(q, 0, static_cast<size_t>(end_ - q));
        while (runEnd < end_ && *runEnd >= 0x20 && *runEnd != '"' && *runEnd != '\\') ++runEnd;
        scratch_.append(reinterpret_cast<const char *>(q), static_cast<size_t>(runEnd - q));
        q = runEnd;
        continue;
      }
      if (end_ - q < 2) return false;
      char escape = static_cast<char>(q[1]);
      if (escape != 'u') {
        char resolved = jsonesc::ResolveSimpleEscape(escape);
        if (!resolved) return false;
        scratch_.push_back(resolved);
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
      char utf8[4];
      scratch_.append(utf8, jsonesc::EncodeUtf8(cp, utf8));
    }
    p_ = q + 1;
    *out = std::string_view(scratch_.data(), ::strnlen(scratch_.data(), scratch_.size()));
    return true;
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

  const unsigned char *p_;
  const unsigned char *end_;
  // Before the staging stacks: values left on them after a failed read lie in the arena.
  std::unique_ptr<DocArena> arena_;
  std::vector<Open> open_;
  DomList<Member> members_;
  DomList<Dom> elements_;
  std::string scratch_;
  std::vector<uint32_t> keyHashes_;  // of the keys of the open objects with more than kKeyIndexFrom
  std::vector<uint64_t> keyTable_;  // KeyIndex::HasRepeatedKey's
};

}  // namespace

bool ScanJsonText(Dom &target, const char *text, size_t length) {
  Scanner scanner(text, length);
  return scanner.Run(target);
}

}  // namespace kpn
