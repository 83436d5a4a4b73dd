/*
** kpn::Dom: construction, kinds, readings, structure access and equality of the JSON value; the
** JSON conveniences hand over to the reader (JSON_Reader.cpp) and the writer (JSON_Writer.cpp).
**
** The payload is reached through memcpy at offset 0 (a pointer, a 64-bit integer, a double or a
** bool) and the kind is byte 15. Heap texts are new[]-allocated copies. Member and element lists are
** kpn::DomList, whose headers come from a per-thread pool of slots (see JSON_DomAccess.h); a null list
** pointer is a container without members. A document read whole keeps its lists and long texts in an
** arena instead (json/JSON_Arena.h; payload byte 8 says which): they are read and changed in place, a
** list grows within the arena, and only a move out of the arena copies (the moved part alone).
**
** Sound forms kept here: copy assignment copies before it releases (the source may be a member of
** the target); readings that would overflow saturate (asInt) or give an infinity (asFloat).
*/
#include "json/JSON_Dom.h"

#include "json/JSON_Arena.h"
#include "json/JSON_DomAccess.h"
#include "json/JSON_KeyIndex.h"
#include "json/JSON_Number.h"
#include "json/JSON_Reader.h"
#include "json/JSON_Writer.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string_view>

namespace kpn {

namespace {

const size_t kShortCapacity = 15;  // bytes of text a short string holds; its terminator is the kind

char *DuplicateText(const char *text, size_t length) {
  char *copy = new char[length + 1];
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

}  // namespace

// ---- list headers -------------------------------------------------------------------------------------

namespace {

union ListHeaderSlot {
  ListHeaderSlot *next;  // while free
  alignas(Dom::ArrayList) unsigned char bytes[sizeof(Dom::ArrayList)];
};

const size_t kSlotsPerChunk = 1024;

// Free slots handed back by threads that ended, and every chunk ever made (so that they stay
// reachable for the life of the process: a slot may be released by another thread than its maker).
// Never destroyed, so that values released while the process ends still find them.
struct SharedSlots {
  std::mutex mutex;
  ListHeaderSlot *free = nullptr;
  std::vector<ListHeaderSlot *> chunks;
};
SharedSlots &Shared() {
  static SharedSlots *shared = new SharedSlots();
  return *shared;
}

// This thread's free list. Plain values, so that they stay usable while the thread's other
// thread-local objects are destroyed (values held by those may be released then).
thread_local ListHeaderSlot *tFreeSlots = nullptr;
thread_local int64_t tSlotsInUse = 0;
thread_local bool tHandedBack = false;

// Hands this thread's free list to the shared one when the thread ends; made on the thread's first
// take of slots.
struct ThreadSlotsKeeper {
  ~ThreadSlotsKeeper() {
    tHandedBack = true;
    if (!tFreeSlots) return;
    ListHeaderSlot *last = tFreeSlots;
    while (last->next) last = last->next;
    SharedSlots &shared = Shared();
    std::lock_guard<std::mutex> lock(shared.mutex);
    last->next = shared.free;
    shared.free = tFreeSlots;
    tFreeSlots = nullptr;
  }
};
thread_local ThreadSlotsKeeper tKeeper;

// Fills this thread's free list: up to a chunk's worth of slots that ended threads handed back, else a
// new chunk.
void TakeSlots() {
  if (!tHandedBack) (void)&tKeeper;  // odr-use: constructs the keeper on this thread
  SharedSlots &shared = Shared();
  std::lock_guard<std::mutex> lock(shared.mutex);
  if (shared.free) {
    ListHeaderSlot *first = shared.free, *last = first;
    for (size_t n = 1; n < kSlotsPerChunk && last->next; ++n) last = last->next;
    shared.free = last->next;
    last->next = tFreeSlots;
    tFreeSlots = first;
    return;
  }
  ListHeaderSlot *chunk = new ListHeaderSlot[kSlotsPerChunk];
  shared.chunks.push_back(chunk);
  for (size_t i = 0; i < kSlotsPerChunk; ++i) {
    chunk[i].next = tFreeSlots;
    tFreeSlots = &chunk[i];
  }
}

}  // namespace

void *AllocateListHeader() {
  if (!tFreeSlots) TakeSlots();
  ListHeaderSlot *slot = tFreeSlots;
  tFreeSlots = slot->next;
  ++tSlotsInUse;
  return slot->bytes;
}

// After the thread has handed its list back (a value released by a thread-local object being
// destroyed), a slot goes straight to the shared list.
void ReleaseListHeader(void *header) {
  ListHeaderSlot *slot = static_cast<ListHeaderSlot *>(header);
  --tSlotsInUse;
  if (tHandedBack) {
    SharedSlots &shared = Shared();
    std::lock_guard<std::mutex> lock(shared.mutex);
    slot->next = shared.free;
    shared.free = slot;
    return;
  }
  slot->next = tFreeSlots;
  tFreeSlots = slot;
}

int64_t ListHeadersInUse() { return tSlotsInUse; }

size_t ListHeaderChunks() {
  SharedSlots &shared = Shared();
  std::lock_guard<std::mutex> lock(shared.mutex);
  return shared.chunks.size();
}

// ---- construction and assignment -------------------------------------------------------------------

Dom::Dom(bool value) : Dom() {
  payload_[0] = value ? 1 : 0;
  setKind(DomBool);
}

Dom::Dom(int value) : Dom(static_cast<long long>(value)) {}
Dom::Dom(unsigned int value) : Dom(static_cast<long long>(value)) {}
Dom::Dom(long value) : Dom(static_cast<long long>(value)) {}
// The 64 bits as they stand: values from 2^63 up read back negative.
Dom::Dom(unsigned long value) : Dom(static_cast<long long>(value)) {}
Dom::Dom(unsigned long long value) : Dom(static_cast<long long>(value)) {}

Dom::Dom(long long value) : Dom() {
  store<int64_t>(value);
  setKind(DomInt);
}

Dom::Dom(float value) : Dom(static_cast<double>(value)) {}

Dom::Dom(double value) : Dom() {
  store<double>(value);
  setKind(DomDouble);
}

Dom::Dom(const char *text) : Dom() { DomAccess::SetText(*this, text); }

Dom::Dom(const std::string &text) : Dom() {
  if (text.size() <= kShortCapacity) {
    std::memcpy(payload_, text.c_str(), std::strlen(text.c_str()));
    setKind(DomShortString);
  } else {
    const char *c = text.c_str();
    store<char *>(DuplicateText(c, std::strlen(c)));
    setKind(DomString);
  }
}

Dom::Dom(const Dom &other) : Dom() { copyFrom(other); }

namespace {

// A list of a container in an arena: its values are destroyed (which releases what they own, nothing
// that lies in the arena); the root of a document drops the arena after that, and skips destroying
// when nothing inside can own storage.
template <typename List>
void ReleaseList(List *list, unsigned char storage) {
  if (!list) return;
  if (storage == 0) {
    DeleteList(list);
    return;
  }
  DocArena *arena = list->arena();
  if (storage == 2 || arena->Changed()) list->~List();
  if (storage == 1) delete arena;
}

// The arena of a list that is about to be handed out for changes.
template <typename List>
List *Changeable(List *list) {
  if (list && list->arena()) list->arena()->MarkChanged();
  return list;
}

}  // namespace

// Releases the storage of the value and makes it null.
void Dom::clear() {
  switch (internalType()) {
    case DomString:
      if (payload_[8] == kStorageOwn) delete[] load<char *>();
      break;
    case DomObject:
      ReleaseList(load<ObjectList *>(), payload_[8]);
      break;
    case DomArray:
      ReleaseList(load<ArrayList *>(), payload_[8]);
      break;
    default:
      break;
  }
  std::memset(payload_, 0, sizeof payload_);
  setKind(DomNull);
}

// Copies kind and payload of other into this null value; texts and lists are duplicated deeply, into
// owned storage wherever other's lies.
void Dom::copyFrom(const Dom &other) {
  switch (other.internalType()) {
    case DomString: {
      const char *text = other.load<const char *>();
      store<char *>(text ? DuplicateText(text, std::strlen(text)) : nullptr);
      setKind(DomString);
      break;
    }
    case DomObject: {
      const ObjectList *list = other.load<const ObjectList *>();
      store<ObjectList *>(list ? NewList<ObjectList>(*list) : nullptr);
      setKind(DomObject);
      break;
    }
    case DomArray: {
      const ArrayList *list = other.load<const ArrayList *>();
      store<ArrayList *>(list ? NewList<ArrayList>(*list) : nullptr);
      setKind(DomArray);
      break;
    }
    default:
      std::memcpy(payload_, other.payload_, sizeof payload_);
      break;
  }
}

// This null value becomes an owned copy of other, which lies in an arena and becomes null.
void Dom::takeOutOfArena(Dom &other) {
  copyFrom(other);
  other.clear();
}

// A move assignment where either value lies in an arena: this takes other's value and other this
// value's old one, each as an owned copy where it lay in an arena.
void Dom::exchangeWithArena(Dom &other) {
  Dom incoming;
  if (other.inArena())
    incoming.takeOutOfArena(other);
  else
    incoming.takeRaw(other);
  if (inArena())
    other.takeOutOfArena(*this);
  else
    other.takeRaw(*this);
  takeRaw(incoming);
}

Dom &Dom::operator=(const Dom &other) {
  if (this == &other) return *this;
  // The copy is made before the old value is released: other may be a member of this value
  // (d = d["a"]), which releasing first would destroy before it is read.
  Dom copy(other);
  unsigned char old[sizeof payload_];
  std::memcpy(old, payload_, sizeof payload_);
  std::memcpy(payload_, copy.payload_, sizeof payload_);
  std::memcpy(copy.payload_, old, sizeof payload_);
  return *this;
}


// ---- kinds -----------------------------------------------------------------------------------------

Dom::DomType Dom::type() const {
  DomType kind = internalType();
  return kind == DomShortString ? DomString : kind;
}

bool Dom::isNull() const { return internalType() == DomNull; }
bool Dom::isBool() const { return internalType() == DomBool; }
bool Dom::isInt() const { return internalType() == DomInt; }
bool Dom::isDouble() const { return internalType() == DomDouble; }
bool Dom::isNumber() const { return internalType() == DomInt || internalType() == DomDouble; }
bool Dom::isString() const { return internalType() == DomShortString || internalType() == DomString; }
bool Dom::isObject() const { return internalType() == DomObject; }
bool Dom::isArray() const { return internalType() == DomArray; }

// ---- readings ----------------------------------------------------------------------------------------

// bool: the value; integer: not 0; double: false for 0 and NaN; short string: false only for
// "false"; heap string: true when non-empty; null, object, array: def.
bool Dom::asBool(bool def) const {
  switch (internalType()) {
    case DomBool:
      return payload_[0] != 0;
    case DomInt:
      return load<int64_t>() != 0;
    case DomDouble: {
      double d = load<double>();
      return !(d == 0.0 || std::isnan(d));
    }
    case DomShortString:
      return std::strcmp(textPtr(), "false") != 0;
    case DomString: {
      const char *text = textPtr();
      return text && *text;
    }
    default:
      return def;
  }
}

// A double is truncated toward zero; beyond the 64-bit range it saturates, NaN gives def. A text is
// scanned as a decimal integer ("12.7" gives 12); def when it does not start with one.
int64_t Dom::asInt(int64_t def) const {
  switch (internalType()) {
    case DomBool:
      return payload_[0] != 0 ? 1 : 0;
    case DomInt:
      return load<int64_t>();
    case DomDouble: {
      // Sound form of the truncation: a conversion beyond 64 bits is undefined, so it saturates.
      double d = load<double>();
      if (std::isnan(d)) return def;
      if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
      if (d < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
      return static_cast<int64_t>(d);
    }
    case DomShortString:
    case DomString:
      return jsonnum::ScanInt64(textPtr(), def);
    default:
      return def;
  }
}

// A text is scanned as a decimal number with a "." point, whatever the locale; def when it does
// not start with one.
double Dom::asDouble(double def) const {
  switch (internalType()) {
    case DomBool:
      return payload_[0] != 0 ? 1.0 : 0.0;
    case DomInt:
      return static_cast<double>(load<int64_t>());
    case DomDouble:
      return load<double>();
    case DomShortString:
    case DomString:
      return jsonnum::ScanDouble(textPtr(), def);
    default:
      return def;
  }
}

// asDouble narrowed to float; beyond the float range the result is an infinity of its sign.
float Dom::asFloat(float def) const {
  double d = asDouble(static_cast<double>(def));
  // Half a unit above FLT_MAX is where rounding to float gives an infinity; the conversion beyond
  // the float range is undefined, so it is spelled out.
  const double limit = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
  if (d >= limit) return std::numeric_limits<float>::infinity();
  if (d <= -limit) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

// bool: "true"/"false"; integer: decimal; double: fixed with 17 decimals; string: the text (a null
// text gives ""); an object with a member keyed "" gives that member's asString; otherwise def.
std::string Dom::asString(const std::string &def) const {
  switch (internalType()) {
    case DomBool:
      return payload_[0] != 0 ? "true" : "false";
    case DomInt: {
      char buf[24];
      return std::string(buf, jsonnum::FormatInt64(load<int64_t>(), buf));
    }
    case DomDouble:
      return jsonnum::Fixed17(load<double>());
    case DomShortString:
    case DomString: {
      const char *text = textPtr();
      return text ? std::string(text) : std::string();
    }
    case DomObject: {
      const ObjectList *list = load<const ObjectList *>();
      if (list)
        for (const auto &member : *list)
          if (member.first.empty()) return member.second.asString(def);
      return def;
    }
    default:
      return def;
  }
}

// ---- structure -----------------------------------------------------------------------------------------

Dom &Dom::toObject() {
  if (internalType() != DomObject) {
    clear();
    store<ObjectList *>(nullptr);
    setKind(DomObject);
  }
  return *this;
}

Dom &Dom::toArray() {
  if (internalType() != DomArray) {
    clear();
    store<ArrayList *>(nullptr);
    setKind(DomArray);
  }
  return *this;
}

Dom::ObjectList &Dom::objects() {
  toObject();
  ObjectList *list = Changeable(load<ObjectList *>());
  if (!list) {
    list = NewList<ObjectList>();
    store<ObjectList *>(list);
  }
  return *list;
}

const Dom::ObjectList &Dom::objects() const {
  static const ObjectList empty;
  if (internalType() == DomObject) {
    const ObjectList *list = load<const ObjectList *>();
    if (list) return *list;
  }
  return empty;
}

Dom::ArrayList &Dom::array() {
  toArray();
  ArrayList *list = Changeable(load<ArrayList *>());
  if (!list) {
    list = NewList<ArrayList>();
    store<ArrayList *>(list);
  }
  return *list;
}

const Dom::ArrayList &Dom::array() const {
  static const ArrayList empty;
  if (internalType() == DomArray) {
    const ArrayList *list = load<const ArrayList *>();
    if (list) return *list;
  }
  return empty;
}

namespace {

// A null key pointer is taken as the empty key.
inline std::string_view KeyView(const char *key) { return key ? std::string_view(key) : std::string_view(); }

Dom &MemberOrAppend(Dom::ObjectList &list, std::string_view key) {
  for (auto &member : list)
    if (SameKey(member.first, key)) return member.second;
  list.emplace_back(std::string(key), Dom());
  return list.back().second;
}

const Dom *FindMember(const Dom::ObjectList &list, std::string_view key) {
  for (const auto &member : list)
    if (SameKey(member.first, key)) return &member.second;
  return nullptr;
}

}  // namespace

Dom &Dom::operator[](const char *key) { return MemberOrAppend(objects(), KeyView(key)); }
Dom &Dom::operator[](const std::string &key) { return MemberOrAppend(objects(), key); }

const Dom &Dom::operator[](const char *key) const {
  const Dom *found = FindMember(objects(), KeyView(key));
  return found ? *found : Null();
}

const Dom &Dom::operator[](const std::string &key) const {
  const Dom *found = FindMember(objects(), key);
  return found ? *found : Null();
}

Dom &Dom::operator[](size_t index) {
  ArrayList &list = array();
  if (index >= list.size()) list.resize(index + 1);
  return list[index];
}

const Dom &Dom::operator[](size_t index) const {
  const ArrayList &list = array();
  return index < list.size() ? list[index] : Null();
}

bool Dom::has(const char *key) const { return FindMember(objects(), KeyView(key)) != nullptr; }
bool Dom::has(const std::string &key) const { return FindMember(objects(), key) != nullptr; }

size_t Dom::size() const {
  switch (internalType()) {
    case DomObject: {
      const ObjectList *list = load<const ObjectList *>();
      return list ? list->size() : 0;
    }
    case DomArray: {
      const ArrayList *list = load<const ArrayList *>();
      return list ? list->size() : 0;
    }
    default:
      return 0;
  }
}

Dom &Dom::append() {
  ArrayList &list = array();
  list.emplace_back();
  return list.back();
}

void Dom::append(Dom value) {
  ArrayList &list = array();
  list.emplace_back(std::move(value));
}

namespace {

bool RemoveMember(Dom::ObjectList &list, std::string_view key) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (SameKey(it->first, key)) {
      list.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace

bool Dom::remove(const char *key) {
  toObject();
  ObjectList *list = Changeable(load<ObjectList *>());
  return list && RemoveMember(*list, KeyView(key));
}

bool Dom::remove(const std::string &key) {
  toObject();
  ObjectList *list = Changeable(load<ObjectList *>());
  return list && RemoveMember(*list, key);
}

// An object is left unchanged: its members are no elements to remove by position.
void Dom::remove(size_t index) {
  if (internalType() != DomArray) return;
  ArrayList *list = Changeable(load<ArrayList *>());
  if (list && index < list->size()) list->erase(list->begin() + static_cast<std::ptrdiff_t>(index));
}

Dom *Dom::parent() { return parent_; }
void Dom::setParent(Dom *parent) { parent_ = parent; }

// ---- equality ----------------------------------------------------------------------------------------

namespace {

// Numeric comparison, first value first: its reading with NaN as default must be a number, and
// equal the other's reading with 0.0 as default.
bool NumericEqual(const Dom &first, const Dom &second) {
  double a = first.asDouble(std::numeric_limits<double>::quiet_NaN());
  if (std::isnan(a)) return false;
  return a == second.asDouble(0.0);
}

}  // namespace

bool Dom::operator==(const Dom &other) const {
  DomType left = internalType();
  DomType right = other.internalType();
  if (this == &other) return !(left == DomDouble && std::isnan(load<double>()));
  switch (left) {
    case DomShortString:
      switch (right) {
        case DomShortString:
          return std::strcmp(textPtr(), other.textPtr()) == 0;
        case DomBool:
          return std::strcmp(textPtr(), other.asString(std::string()).c_str()) == 0;
        case DomInt:
        case DomDouble:
          return NumericEqual(*this, other);
        default:
          return false;
      }
    case DomNull:
      return right == DomNull;
    case DomBool:
      switch (right) {
        case DomShortString:
          return std::strcmp(asString(std::string()).c_str(), other.textPtr()) == 0;
        case DomBool:
          return payload_[0] == other.payload_[0];
        case DomInt:
          return asInt(0) == other.load<int64_t>();
        case DomDouble:
          return asDouble(0.0) == other.load<double>();
        default:
          return false;
      }
    case DomInt: {
      int64_t value = load<int64_t>();
      switch (right) {
        case DomShortString:
        case DomString:
          return NumericEqual(other, *this);
        case DomBool:
          return other.asInt(0) == value;
        case DomInt:
          return other.load<int64_t>() == value;
        case DomDouble:
          return static_cast<double>(value) == other.load<double>();
        default:
          return false;
      }
    }
    case DomDouble: {
      double value = load<double>();
      switch (right) {
        case DomShortString:
        case DomString:
          return NumericEqual(other, *this);
        case DomBool:
        case DomInt:
        case DomDouble:
          return value == other.asDouble(0.0);
        default:
          return false;
      }
    }
    case DomString:
      switch (right) {
        case DomInt:
        case DomDouble:
          return NumericEqual(*this, other);
        case DomString: {
          const char *a = textPtr();
          const char *b = other.textPtr();
          return std::strcmp(a ? a : "", b ? b : "") == 0;
        }
        default:
          return false;
      }
    case DomObject: {
      if (right != DomObject) return false;
      const ObjectList &a = objects();
      const ObjectList &b = other.objects();
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (std::strcmp(a[i].first.c_str(), b[i].first.c_str()) != 0 || a[i].second != b[i].second)
          return false;
      return true;
    }
    case DomArray: {
      if (right != DomArray) return false;
      const ArrayList &a = array();
      const ArrayList &b = other.array();
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
      return true;
    }
  }
  return false;
}

bool Dom::operator!=(const Dom &other) const { return !(*this == other); }

// ---- shared values -------------------------------------------------------------------------------------

const Dom &Dom::Null() {
  static const Dom value;
  return value;
}

const Dom &Dom::True() {
  static const Dom value(true);
  return value;
}

const Dom &Dom::False() {
  static const Dom value(false);
  return value;
}

const Dom &Dom::Object() {
  static const Dom value = Dom().toObject();
  return value;
}

const Dom &Dom::Array() {
  static const Dom value = Dom().toArray();
  return value;
}

// ---- JSON conveniences ---------------------------------------------------------------------------------

Dom Dom::FromJson(std::istream &in, std::string *error) {
  Dom value;
  DomReaderJson::FromStream(value, in, error);
  return value;
}

Dom Dom::FromJson(const char *text, std::string *error) {
  Dom value;
  DomReaderJson::FromString(value, text, error);
  return value;
}

bool Dom::FromJsonFile(const char16_t *path) {
  return DomReaderJson::FromFilename(*this, path ? std::u16string(path) : std::u16string(), nullptr);
}

std::string Dom::ToJson(const std::string &indent, const std::string &newline) const {
  std::ostringstream out;
  ToJson(out, indent, newline, 17);
  return out.str();
}

bool Dom::ToJson(std::ostream &out, const std::string &indent, const std::string &newline,
                 int precision) const {
  DomWriterJson::Settings settings{indent, newline};
  return DomWriterJson::ToStream(out, *this, settings, precision);
}

bool Dom::ToJsonFile(const char16_t *path, const std::string &indent, const std::string &newline,
                     int precision) const {
  DomWriterJson::Settings settings{indent, newline};
  return DomWriterJson::ToFilename(path ? std::u16string(path) : std::u16string(), *this, settings,
                                   precision);
}

std::istream &operator>>(std::istream &in, Dom &value) {
  DomReaderJson::FromStream(value, in, nullptr);
  return in;
}

std::ostream &operator<<(std::ostream &out, const Dom &value) {
  value.ToJson(out, "\t", "\r\n", 17);
  return out;
}

}  // namespace kpn
