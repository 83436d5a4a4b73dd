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
*/
#pragma once
#include "inc/Export.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace kpn {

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
  using ObjectList = std::vector<std::pair<std::string, Dom>>;
  using ArrayList = std::vector<Dom>;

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
  // Takes the other's payload; the other becomes null.
  Dom(Dom &&other) noexcept : parent_(nullptr) {
    std::memcpy(payload_, other.payload_, sizeof payload_);
    std::memset(other.payload_, 0, sizeof other.payload_);
    other.setKind(DomNull);
  }
  ~Dom() {
    if (internalType() >= DomString) clear();  // only texts and containers own storage
  }

  Dom &operator=(const Dom &other);
  // Exchanges the payloads: the source holds the old value until it is cleared or destroyed.
  Dom &operator=(Dom &&other) noexcept {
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

// Reads a document from the stream into value (no error text); writes value with indent "\t",
// line end "\r\n" and 17 decimals. Both return the stream.
OSTR_EXPORT std::istream &operator>>(std::istream &in, Dom &value);
OSTR_EXPORT std::ostream &operator<<(std::ostream &out, const Dom &value);

}  // namespace kpn
