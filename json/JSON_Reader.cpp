/*
** The document reader: JsonToDomDeserializer (internal) builds a kpn::Dom from the parser's events,
** and kpn::DomReaderJson ties it to the parser front end for texts, streams and files.
**
** The deserializer keeps a stack of the values still open; it owns none of them, they belong to the
** target tree. Two rules keep a document read into an existing value sound:
** - the first event addresses the target itself, so a document replaces an array target (or merges
**   into an object target) instead of landing inside it as a new element;
** - a repeated key whose member is an array gets the value appended to that array, and the key is
**   then finished, so the members after it stay in their object.
** Objects with many members get a temporary hash index of their keys while they are open, so a
** document with thousands of members per object is read in linear time; the first member with a key
** is found, as the value's own key subscript finds it.
*/
#include "json/JSON_Reader.h"

#include "json/JSON_Dom.h"
#include "json/JSON_Parser.h"
#include "platform/win/WinString.h"

#include <cstdio>
#include <cstring>
#include <istream>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace kpn {

IJsonDeserializer::~IJsonDeserializer() {}

namespace {

// Members an open object holds before its keys are indexed.
const size_t kIndexedFrom = 24;

// Open-addressing index of the keys of one object: slot values are member positions + 1, 0 is free.
// It follows the member list as members are appended and always points at the first member with a key.
class KeyIndex {
 public:
  // Position of the first member with the key, or -1; brings the index up to date first.
  ptrdiff_t Find(const Dom::ObjectList &list, std::string_view key) {
    Cover(list);
    size_t mask = slots_.size() - 1;
    for (size_t i = Hash(key) & mask; slots_[i] != 0; i = (i + 1) & mask) {
      const std::string &candidate = list[slots_[i] - 1].first;
      if (candidate.size() == key.size() && std::memcmp(candidate.data(), key.data(), key.size()) == 0)
        return static_cast<ptrdiff_t>(slots_[i] - 1);
    }
    return -1;
  }

 private:
  static size_t Hash(std::string_view key) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }

  // Adds the members appended since the last call; the table stays at most half full.
  void Cover(const Dom::ObjectList &list) {
    if (covered_ == list.size()) return;
    if (slots_.size() < 2 * list.size() + 2) {
      size_t capacity = 64;
      while (capacity < 4 * list.size()) capacity *= 2;
      slots_.assign(capacity, 0);
      covered_ = 0;
    }
    size_t mask = slots_.size() - 1;
    for (; covered_ < list.size(); ++covered_) {
      std::string_view key = list[covered_].first;
      size_t i = Hash(key) & mask;
      bool earlier = false;
      for (; slots_[i] != 0; i = (i + 1) & mask) {
        const std::string &candidate = list[slots_[i] - 1].first;
        if (candidate.size() == key.size() && std::memcmp(candidate.data(), key.data(), key.size()) == 0) {
          earlier = true;
          break;
        }
      }
      if (!earlier) slots_[i] = covered_ + 1;
    }
  }

  std::vector<size_t> slots_;
  size_t covered_ = 0;
};

class JsonToDomDeserializer : public IJsonDeserializer {
 public:
  explicit JsonToDomDeserializer(Dom &target) { stack_.push_back(Open{&target, false, nullptr}); }

  void beginObject() override { beginContainer(true); }
  void beginArray() override { beginContainer(false); }

  void objectKey(const char *key) override {
    if (stack_.empty()) return;
    Open &top = stack_.back();
    first_ = false;
    Dom *object = top.value;
    std::unique_ptr<KeyIndex> *index = &top.index;
    if (object->isArray()) {
      object = &object->append();
      index = nullptr;
    }
    Dom::ObjectList &list = object->objects();
    std::string_view name = key ? std::string_view(key) : std::string_view();
    Dom *member = nullptr;
    if (index && (*index || list.size() >= kIndexedFrom)) {
      if (!*index) *index = std::make_unique<KeyIndex>();
      ptrdiff_t at = (*index)->Find(list, name);
      if (at >= 0) member = &list[static_cast<size_t>(at)].second;
    } else {
      for (auto &pair : list) {
        if (pair.first.size() == name.size() && std::memcmp(pair.first.data(), name.data(), name.size()) == 0) {
          member = &pair.second;
          break;
        }
      }
    }
    if (!member) {
      list.emplace_back(std::string(name), Dom());
      member = &list.back().second;
    }
    stack_.push_back(Open{member, true, nullptr});
  }

  void endObject() override { pop(); }
  void endArray() override { pop(); }

  void nullValue() override { scalar(Dom()); }
  void stringValue(const char *text) override { scalar(Dom(text)); }
  void integerValue(int64_t value) override { scalar(Dom(static_cast<long long>(value))); }
  void doubleValue(double value) override { scalar(Dom(value)); }
  void boolValue(bool value) override { scalar(Dom(value)); }

 private:
  struct Open {
    Dom *value;
    bool member;  // pushed by a key and not yet given its value
    std::unique_ptr<KeyIndex> index;
  };

  void pop() {
    if (!stack_.empty()) stack_.pop_back();
  }

  void beginContainer(bool object) {
    if (stack_.empty()) return;
    Open &top = stack_.back();
    Dom *value = top.value;
    if (!first_ && value->isArray()) {
      Dom *element = &value->append();
      if (top.member) stack_.pop_back();  // the repeated key is finished by this value
      stack_.push_back(Open{element, false, nullptr});
      value = element;
    } else {
      top.member = false;
    }
    first_ = false;
    if (object)
      value->toObject();
    else
      value->toArray();
  }

  void scalar(Dom &&value) {
    if (stack_.empty()) return;
    Open &top = stack_.back();
    if (!first_ && top.value->isArray()) {
      top.value->append(std::move(value));
      if (top.member) stack_.pop_back();  // the repeated key is finished by this value
      return;
    }
    first_ = false;
    *top.value = std::move(value);
    stack_.pop_back();
  }

  std::vector<Open> stack_;
  bool first_ = true;  // no event yet: the next one addresses the target itself
};

// Parses with a deserializer on target; a syntax error leaves target null.
template <typename Parse>
bool ParseInto(Dom &target, std::string *error, Parse parse) {
  JsonToDomDeserializer builder(target);
  if (parse(&builder, error)) return true;
  target = Dom();
  return false;
}

}  // namespace

IJsonDeserializer *DomReaderJson::CreateDeserializer(Dom &target) { return new JsonToDomDeserializer(target); }

bool DomReaderJson::FromString(Dom &target, const char *text, std::string *error) {
  if (!text || !*text) return false;
  return ParseInto(target, error, [text](IJsonDeserializer *builder, std::string *message) {
    return JsonParser::FromString(text, builder, message);
  });
}

bool DomReaderJson::FromStream(Dom &target, std::istream &in, std::string *error) {
  if (!in.good()) return false;
  return ParseInto(target, error, [&in](IJsonDeserializer *builder, std::string *message) {
    return JsonParser::FromStream(in, builder, message);
  });
}

bool DomReaderJson::FromFilename(Dom &target, const std::u16string &path, std::string *error) {
  if (path.empty()) return false;
  std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(Utf16ToUtf8(path).c_str(), "rb"), std::fclose);
  if (!file) return false;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  long size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return false;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
  if (!buffer) return false;
  size_t got = std::fread(buffer.get(), 1, static_cast<size_t>(size), file.get());
  buffer[got] = '\0';
  file.reset();
  return FromString(target, buffer.get(), error);
}

}  // namespace kpn
