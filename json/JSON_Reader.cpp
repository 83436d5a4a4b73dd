/*
** The document reader: JsonToDomDeserializer (internal) builds a kpn::Dom from the parser's events,
** and kpn::DomReaderJson ties it to the parser front end for texts, streams and files.
**
** The document is built into the existing target. Two rules keep that sound:
** - the first event addresses the target itself, so a document replaces an array target (or merges
**   into an object target) instead of landing inside it as a new element;
** - a repeated key whose member is an array gets the value appended to that array, and the key is
**   then finished, so the members after it stay in their object.
** A repeated key addresses the first member with that key, as the value's own key subscript does: a
** scalar replaces it, an object merges into an object member, anything else replaces it.
**
** How it is built: a new container collects its members on the deserializer's staging stack and gets
** a list of exactly their number when it closes (one allocation per container, nothing moved twice);
** a container that already exists (the target, or a member met again) takes its members in place.
** The deserializer owns the staging stack only; every value it finishes belongs to the target tree.
** Objects with many members get a temporary index of their keys (json/JSON_KeyIndex.h).
*/
#include "json/JSON_Reader.h"

#include "json/JSON_Dom.h"
#include "json/JSON_DomAccess.h"
#include "json/JSON_KeyIndex.h"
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

using Member = KeyIndex::Member;

// Where a value lives: a value of the target tree, or an entry of the staging stack (kept by
// position, since the stack moves when it grows).
struct Place {
  Dom *value;     // null: the staging entry below
  size_t staged;  // position on the staging stack
};

class JsonToDomDeserializer : public IJsonDeserializer {
 public:
  explicit JsonToDomDeserializer(Dom &target) { open_.push_back(Open{kSlot, Place{&target, 0}, 0, nullptr}); }

  void beginObject() override { beginContainer(true); }
  void beginArray() override { beginContainer(false); }

  void objectKey(const char *key) override {
    if (open_.empty()) return;
    Open &top = open_.back();
    std::string_view name = key ? std::string_view(key) : std::string_view();
    if (top.kind == kStagedObject) {
      size_t count = staging_.size() - top.base;
      ptrdiff_t at = findKey(top, staging_.data() + top.base, count, name);
      if (at < 0) {
        at = static_cast<ptrdiff_t>(count);
        staging_.emplace_back(std::string(name), Dom());
      }
      open_.push_back(Open{kSlot, Place{nullptr, top.base + static_cast<size_t>(at)}, 0, nullptr});
    } else if (top.kind == kObject) {
      Dom::ObjectList &list = at(top.place).objects();
      ptrdiff_t found = findKey(top, list.data(), list.size(), name);
      Dom *member;
      if (found >= 0) {
        member = &list[static_cast<size_t>(found)].second;
      } else {
        list.emplace_back(std::string(name), Dom());
        member = &list.back().second;
      }
      open_.push_back(Open{kSlot, Place{member, 0}, 0, nullptr});
    } else {
      // A key outside an object: a caller driving the deserializer out of order. Its value is read
      // into a scratch value and dropped.
      scratch_ = Dom();
      open_.push_back(Open{kSlot, Place{&scratch_, 0}, 0, nullptr});
    }
  }

  void endObject() override { endContainer(); }
  void endArray() override { endContainer(); }

  void nullValue() override { scalarSlot(); }
  void stringValue(const char *text) override {
    if (Dom *slot = scalarSlot()) DomAccess::SetText(*slot, text);
  }
  void integerValue(int64_t value) override {
    if (Dom *slot = scalarSlot()) DomAccess::SetInt(*slot, value);
  }
  void doubleValue(double value) override {
    if (Dom *slot = scalarSlot()) DomAccess::SetDouble(*slot, value);
  }
  void boolValue(bool value) override {
    if (Dom *slot = scalarSlot()) DomAccess::SetBool(*slot, value);
  }

 private:
  enum Kind {
    kSlot,          // a value still to come: the target, or a member after its key
    kStagedObject,  // new containers collecting their members on the staging stack from base
    kStagedArray,
    kObject,  // existing containers taking their members in place
    kArray,
  };
  struct Open {
    Kind kind;
    Place place;  // the slot, the container, or where a staged container goes when it closes
    size_t base;
    std::unique_ptr<KeyIndex> index;
  };

  Dom &at(const Place &place) { return place.value ? *place.value : staging_[place.staged].second; }

  ptrdiff_t findKey(Open &object, const Member *members, size_t count, std::string_view key) {
    if (object.index || count >= kKeyIndexFrom) {
      if (!object.index) object.index = std::make_unique<KeyIndex>();
      return object.index->Find(members, count, key);
    }
    for (size_t i = 0; i < count; ++i)
      if (SameKey(members[i].first, key)) return static_cast<ptrdiff_t>(i);
    return -1;
  }

  // A new element of the container on top, as a null value: its place.
  Place newElement(Open &container) {
    if (container.kind == kStagedArray) {
      staging_.emplace_back();
      return Place{nullptr, staging_.size() - 1};
    }
    if (container.kind == kArray) return Place{&DomAccess::AppendNull(at(container.place)), 0};
    scratch_ = Dom();  // a value without a key inside an object: out of order, dropped
    return Place{&scratch_, 0};
  }

  void beginContainer(bool object) {
    if (open_.empty()) return;
    Open &top = open_.back();
    Kind staged = object ? kStagedObject : kStagedArray;
    if (top.kind != kSlot) {
      Place element = newElement(top);
      open_.push_back(Open{staged, element, staging_.size(), nullptr});
      return;
    }
    Dom &slot = at(top.place);
    bool first = first_;
    first_ = false;
    if (!first && slot.isArray()) {
      // A repeated key whose member is an array: the container becomes its new element.
      Place element{&DomAccess::AppendNull(slot), 0};
      open_.back() = Open{staged, element, staging_.size(), nullptr};
    } else if (object ? slot.isObject() : slot.isArray()) {
      top.kind = object ? kObject : kArray;  // an existing container keeps its content
    } else {
      top.kind = staged;
      top.base = staging_.size();
    }
  }

  void endContainer() {
    if (open_.empty()) return;
    Open &top = open_.back();
    if (top.kind == kStagedObject || top.kind == kStagedArray) {
      size_t count = staging_.size() - top.base;
      Dom built;
      if (top.kind == kStagedObject) {
        built.toObject();
        if (count) {
          Dom::ObjectList &list = built.objects();
          list.reserve(count);
          for (size_t i = top.base; i < staging_.size(); ++i)
            list.emplace_back(std::move(staging_[i].first), std::move(staging_[i].second));
        }
      } else {
        built.toArray();
        if (count) {
          Dom::ArrayList &list = built.array();
          list.reserve(count);
          for (size_t i = top.base; i < staging_.size(); ++i) list.emplace_back(std::move(staging_[i].second));
        }
      }
      staging_.resize(top.base);
      at(top.place) = std::move(built);
    }
    open_.pop_back();
  }

  // Where a scalar goes, as a null value, with the open values already moved on: a new element when
  // the top is an array (a repeated key whose member is an array is then finished), else the slot on
  // top (its old value released), which is then closed. Null for an event without an open value.
  Dom *scalarSlot() {
    if (open_.empty()) return nullptr;
    Open &top = open_.back();
    if (top.kind != kSlot) return &at(newElement(top));
    Dom *slot = &at(top.place);
    bool first = first_;
    first_ = false;
    open_.pop_back();
    if (!first && DomAccess::Kind(*slot) == Dom::DomArray) return &DomAccess::AppendNull(*slot);
    if (DomAccess::Kind(*slot) != Dom::DomNull) *slot = Dom();
    return slot;
  }

  std::vector<Open> open_;
  std::vector<Member> staging_;
  Dom scratch_;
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

// A text read into a null target goes through the direct scanner first; what it leaves, the push
// parser reads from the start, so events, errors and positions are always the parser's.
bool DomReaderJson::FromString(Dom &target, const char *text, std::string *error) {
  if (!text || !*text) return false;
  if (target.isNull()) {
    size_t length = std::strlen(text);
    size_t skip = length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    if (ScanJsonText(target, text + skip, length - skip)) return true;
  }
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
