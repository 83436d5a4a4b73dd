/*
** kpn::Dom, the value type of the engine's JSON library: one JSON value of any kind. Objects and arrays
** own their members, so a whole document is one root value.
**
** Layout (part of the module's binary interface, exported from ostr220_VDX): a 16-byte payload whose
** last byte is the kind, then a parent link that no Dom operation reads or keeps: it is set and read
** only through setParent/parent, and copies and moves never carry it. A text shorter than 16 bytes
** lives in the payload itself; at 15 bytes its terminating zero is the kind byte (DomShortString = 0).
**
** Texts are byte strings (UTF-8 by convention); every text operation stops at the first zero byte.
** Numbers are formatted and scanned with a "." decimal point whatever the process locale.
**
** Member and element lists are kpn::DomList, the library's own list type: a document read whole keeps
** all of its lists and longer texts in one arena (json/JSON_Arena.h) that its root releases whole. A
** value taken out of such a document by a move leaves the arena as an owned copy, so it outlives the
** document; everything that stays in place is read and changed where it lies, without a copy.
*/
#pragma once
#include "inc/Export.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <new>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

namespace kpn {

class Dom;
class DocArena;

// Where a list's buffer comes from: the heap for a null arena, else the document arena (whose blocks
// are never given back one by one). NoteListChanged records that an arena's lists may now hold storage
// of their own, which its release then looks for.
OSTR_EXPORT void *AllocateListBuffer(DocArena *arena, size_t bytes);
OSTR_EXPORT void ReleaseListBuffer(DocArena *arena, void *buffer);
OSTR_EXPORT void NoteListChanged(DocArena *arena);

// A container's members or elements, in order: a growable array of T (kpn::Dom, or a pair of key and
// kpn::Dom) whose buffer lies on the heap or in a document arena. Adding may move every element;
// elements move by handing over their payload, so a value never notices that it moved.
template <typename T>
class DomList {
 public:
  using value_type = T;
  using size_type = size_t;
  using iterator = T *;
  using const_iterator = const T *;
  using reference = T &;
  using const_reference = const T &;

  DomList() = default;
  explicit DomList(DocArena *arena) : arena_(arena) {}
  // A copy is always on the heap.
  DomList(const DomList &other) {
    reserve(other.size());
    for (const T &item : other) emplace_back(item);
  }
  DomList &operator=(const DomList &other) {
    if (this != &other) {
      DomList copy(other);
      if (arena_) NoteListChanged(arena_);
      clear();
      reserve(copy.size());
      for (T &item : copy) relocateOne(data_ + size_++, &item);
      copy.size_ = 0;
    }
    return *this;
  }
  // Destroys the elements; a heap buffer is released, an arena buffer goes with its arena.
  ~DomList() {
    clear();
    ReleaseListBuffer(arena_, data_);
  }

  T *begin() { return data_; }
  T *end() { return data_ + size_; }
  const T *begin() const { return data_; }
  const T *end() const { return data_ + size_; }
  T *data() { return data_; }
  const T *data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return capacity_; }
  T &operator[](size_t i) { return data_[i]; }
  const T &operator[](size_t i) const { return data_[i]; }
  T &front() { return data_[0]; }
  const T &front() const { return data_[0]; }
  T &back() { return data_[size_ - 1]; }
  const T &back() const { return data_[size_ - 1]; }
  DocArena *arena() const { return arena_; }

  void reserve(size_t count) {
    if (count <= capacity_) return;
    if (count > UINT32_MAX) throw std::length_error("kpn::DomList");
    T *buffer = static_cast<T *>(AllocateListBuffer(arena_, count * sizeof(T)));
    for (uint32_t i = 0; i < size_; ++i) relocateOne(buffer + i, data_ + i);
    ReleaseListBuffer(arena_, data_);
    data_ = buffer;
    capacity_ = static_cast<uint32_t>(count);
  }
  template <typename... Args>
  T &emplace_back(Args &&...args) {
    if (arena_) NoteListChanged(arena_);
    if (size_ == capacity_) {
      // Made in the new buffer before the old elements move: args may refer to one of them.
      const size_t grown = capacity_ < 4 ? 4 : 2 * size_t(capacity_);
      if (grown > UINT32_MAX) throw std::length_error("kpn::DomList");
      T *buffer = static_cast<T *>(AllocateListBuffer(arena_, grown * sizeof(T)));
      try {
        new (buffer + size_) T(std::forward<Args>(args)...);
      } catch (...) {
        ReleaseListBuffer(arena_, buffer);
        throw;
      }
      for (uint32_t i = 0; i < size_; ++i) relocateOne(buffer + i, data_ + i);
      ReleaseListBuffer(arena_, data_);
      data_ = buffer;
      capacity_ = static_cast<uint32_t>(grown);
    } else {
      new (data_ + size_) T(std::forward<Args>(args)...);
    }
    return data_[size_++];
  }
  void push_back(const T &item) { emplace_back(item); }
  void push_back(T &&item) { emplace_back(std::move(item)); }
  void pop_back() { data_[--size_].~T(); }
  // Lengthens with default values or shortens from the end.
  void resize(size_t count) {
    while (size_ > count) pop_back();
    if (count > size_) {
      reserve(count);
      if (arena_) NoteListChanged(arena_);
      while (size_ < count) new (data_ + size_++) T();
    }
  }
  // Removes one element; the later ones move up one place.
  T *erase(T *at) {
    at->~T();
    for (T *p = at; p + 1 < end(); ++p) relocateOne(p, p + 1);
    --size_;
    return at;
  }
  void clear() {
    while (size_ > 0) pop_back();
  }
  // For the library's reader: takes count elements already made in buffer, which lies where this
  // list's buffers come from; the list has no buffer yet.
  void adoptBuffer(T *buffer, size_t count) {
    data_ = buffer;
    size_ = capacity_ = static_cast<uint32_t>(count);
  }

 private:
  // Moves the element at from (then gone) into the raw slot at to.
  static void relocateOne(Dom *to, Dom *from);
  static void relocateOne(std::pair<std::string, Dom> *to, std::pair<std::string, Dom> *from);

  T *data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
  DocArena *arena_ = nullptr;  // null: the buffer is on the heap
};

class OSTR_EXPORT Dom {
 public:
  enum DomType {
    DomShortString = 0,  // internal only: type() reports it as DomString
    DomNull = 1,
    DomBool = 2,
    DomInt = 3,
    DomDouble = 4,
    DomString = 5,
    DomObject = 6,
    DomArray = 7,
  };
  // Members in insertion order; a repeated key is allowed, lookups find the first.
  using ObjectList = DomList<std::pair<std::string, Dom>>;
  using ArrayList = DomList<Dom>;

  Dom() : parent_(nullptr) {
    std::memset(payload_, 0, sizeof payload_);
    setKind(DomNull);
  }
  Dom(bool value);
  Dom(int value);
  Dom(unsigned int value);
  // Both 64-bit spellings, so that int64_t (long here), long long and size_t all pick one exactly.
  Dom(long value);
  Dom(unsigned long value);
  Dom(long long value);
  Dom(unsigned long long value);
  Dom(float value);
  Dom(double value);
  // Shorter than 16 bytes: held in the value; longer: a heap copy; null: a string with a null text.
  Dom(const char *text);
  Dom(const std::string &text);
  Dom(const Dom &other);
  // Takes the other's payload; the other becomes null. A value inside a document arena is taken as an
  // owned copy, so that it outlives the document.
  Dom(Dom &&other) noexcept : parent_(nullptr) {
    if (other.inArena()) {
      std::memset(payload_, 0, sizeof payload_);
      setKind(DomNull);
      takeOutOfArena(other);
      return;
    }
    takeRaw(other);
  }
  ~Dom() {
    if (internalType() >= DomString) clear();  // only texts and containers own storage
  }

  Dom &operator=(const Dom &other);
  // Exchanges the payloads: the source holds the old value until it is cleared or destroyed. Values
  // inside a document arena are exchanged as owned copies (see the move constructor).
  Dom &operator=(Dom &&other) noexcept {
    if (inArena() || other.inArena()) {
      exchangeWithArena(other);
      return *this;
    }
    unsigned char old[sizeof payload_];
    std::memcpy(old, payload_, sizeof payload_);
    std::memcpy(payload_, other.payload_, sizeof payload_);
    std::memcpy(other.payload_, old, sizeof payload_);
    return *this;
  }

  DomType type() const;
  bool isNull() const;
  bool isBool() const;
  bool isInt() const;
  bool isDouble() const;
  bool isNumber() const;
  bool isString() const;
  bool isObject() const;
  bool isArray() const;

  // Readings of the value; the default is returned where the kind has none (see JSON_Dom.cpp).
  bool asBool(bool def = false) const;
  int64_t asInt(int64_t def = 0) const;
  double asDouble(double def = 0.0) const;
  float asFloat(float def = 0.0f) const;
  std::string asString(const std::string &def = std::string()) const;

  // Make the value an empty object or array unless it already is one; return the value.
  Dom &toObject();
  Dom &toArray();
  ObjectList &objects();
  const ObjectList &objects() const;
  ArrayList &array();
  const ArrayList &array() const;

  // Non-const: makes the value an object and returns the first member with the key, appending a
  // null member when there is none. Const: that member, or Null() when missing or not an object.
  Dom &operator[](const char *key);
  Dom &operator[](const std::string &key);
  const Dom &operator[](const char *key) const;
  const Dom &operator[](const std::string &key) const;
  // Non-const: makes the value an array, lengthened with nulls to index + 1 when needed.
  // Const: the element, or Null() when out of range or not an array.
  Dom &operator[](size_t index);
  const Dom &operator[](size_t index) const;

  bool has(const char *key) const;
  bool has(const std::string &key) const;
  // Members of an object, elements of an array, 0 for every other kind.
  size_t size() const;
  Dom &append();
  void append(Dom value);
  // Makes the value an object (of any other kind: an empty one), then removes the first member with
  // the key; true when one was removed.
  bool remove(const char *key);
  bool remove(const std::string &key);
  // Removes an array element; out of range, or a value that is no array, changes nothing.
  void remove(size_t index);

  Dom *parent();
  void setParent(Dom *parent);

  bool operator==(const Dom &other) const;
  bool operator!=(const Dom &other) const;

  // Shared read-only values, made on first use and kept until the module ends.
  static const Dom &Null();
  static const Dom &True();
  static const Dom &False();
  static const Dom &Object();
  static const Dom &Array();

  // Parse a document; null after a syntax error, with the message in *error when error is given.
  static Dom FromJson(std::istream &in, std::string *error = nullptr);
  static Dom FromJson(const char *text, std::string *error = nullptr);
  // Reads the file (UTF-16 path) into this value; false when it cannot be read or parsed.
  bool FromJsonFile(const char16_t *path);
  // The document text with the given indent and line end, doubles at 17 decimals.
  std::string ToJson(const std::string &indent, const std::string &newline) const;
  bool ToJson(std::ostream &out, const std::string &indent, const std::string &newline,
              int precision) const;
  // Writes the file (UTF-16 path) with a UTF-8 byte-order mark; false when it cannot be written.
  bool ToJsonFile(const char16_t *path, const std::string &indent, const std::string &newline,
                  int precision) const;

 private:
  // The library's reader and writer reach the payload directly (json/JSON_DomAccess.h).
  friend struct DomAccess;
  template <typename>
  friend class DomList;

  // Payload byte 8 of a heap string, an object or an array says where its storage lives: its own
  // (0), a document arena that this value, the document's root, owns (1), or the arena of the
  // document it lies in (2).
  enum : unsigned char { kStorageOwn = 0, kStorageArenaRoot = 1, kStorageInArena = 2 };
  bool inArena() const { return payload_[15] >= DomString && payload_[8] == kStorageInArena; }
  // This null value takes other's payload as it stands; other becomes null.
  void takeRaw(Dom &other) {
    std::memcpy(payload_, other.payload_, sizeof payload_);
    std::memset(other.payload_, 0, sizeof other.payload_);
    other.setKind(DomNull);
  }
  void takeOutOfArena(Dom &other);
  void exchangeWithArena(Dom &other);

  // The stored kind: DomShortString is kept apart from DomString.
  DomType internalType() const { return static_cast<DomType>(payload_[15]); }
  void clear();
  void setKind(DomType kind) { payload_[15] = static_cast<unsigned char>(kind); }
  void copyFrom(const Dom &other);

  // The payload's first bytes as a pointer, 64-bit integer or double.
  template <typename T>
  T load() const {
    T value;
    std::memcpy(&value, payload_, sizeof(T));
    return value;
  }
  template <typename T>
  void store(T value) {
    std::memcpy(payload_, &value, sizeof(T));
  }
  // The zero-terminated text of a string value (null for a heap string made from a null pointer).
  const char *textPtr() const {
    return internalType() == DomShortString ? reinterpret_cast<const char *>(payload_) : load<const char *>();
  }

  alignas(8) unsigned char payload_[16];
  Dom *parent_;
};

static_assert(sizeof(Dom) == 24, "kpn::Dom is a 16-byte payload and a parent link");

template <typename T>
void DomList<T>::relocateOne(Dom *to, Dom *from) {
  new (to) Dom();
  to->takeRaw(*from);
  from->~Dom();
}

template <typename T>
void DomList<T>::relocateOne(std::pair<std::string, Dom> *to, std::pair<std::string, Dom> *from) {
  new (to) std::pair<std::string, Dom>(std::piecewise_construct, std::forward_as_tuple(std::move(from->first)),
                                       std::forward_as_tuple());
  to->second.takeRaw(from->second);
  from->~pair();
}

// Reads a document from the stream into value (no error text); writes value with indent "\t",
// line end "\r\n" and 17 decimals. Both return the stream.
OSTR_EXPORT std::istream &operator>>(std::istream &in, Dom &value);
OSTR_EXPORT std::ostream &operator<<(std::ostream &out, const Dom &value);

}  // namespace kpn
