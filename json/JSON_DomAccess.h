/*
** Direct access to a kpn::Dom payload for the library's own reader and writer, internal to the
** library: they walk and build large trees and must not copy texts, switch on kinds once per reading,
** or go through a temporary value for every scalar.
**
** The setters expect a null value (nothing to release) and leave the parent link alone.
*/
#pragma once
#include "json/JSON_Dom.h"

#include <cstdint>
#include <cstring>

namespace kpn {

struct DomAccess {
  static Dom::DomType Kind(const Dom &value) { return value.internalType(); }
  static bool Bool(const Dom &value) { return value.payload_[0] != 0; }
  static int64_t Int(const Dom &value) { return value.load<int64_t>(); }
  static double Double(const Dom &value) { return value.load<double>(); }
  static const char *Text(const Dom &value) { return value.textPtr(); }

  static void SetBool(Dom &value, bool b) {
    value.payload_[0] = b ? 1 : 0;
    value.setKind(Dom::DomBool);
  }
  static void SetInt(Dom &value, int64_t i) {
    value.store<int64_t>(i);
    value.setKind(Dom::DomInt);
  }
  static void SetDouble(Dom &value, double d) {
    value.store<double>(d);
    value.setKind(Dom::DomDouble);
  }
  // Up to 15 bytes in the payload (the kind byte 0 ends a 15-byte text), longer texts as a new[]
  // copy; a null text gives a heap string with a null text.
  static void SetText(Dom &value, const char *text) {
    if (!text) {
      value.store<const char *>(nullptr);
      value.setKind(Dom::DomString);
      return;
    }
    size_t length = std::strlen(text);
    if (length < sizeof value.payload_) {
      std::memcpy(value.payload_, text, length);
      std::memset(value.payload_ + length, 0, sizeof value.payload_ - length);  // kind 0 included
    } else {
      char *copy = new char[length + 1];
      std::memcpy(copy, text, length + 1);
      value.store<char *>(copy);
      value.setKind(Dom::DomString);
    }
  }
  // Appends a null element to a value that is an array.
  static Dom &AppendNull(Dom &array) {
    Dom::ArrayList *list = array.load<Dom::ArrayList *>();
    if (!list) {
      list = new Dom::ArrayList();
      array.store<Dom::ArrayList *>(list);
    }
    // Small arrays start with room for four, saving the first doublings' allocations and moves.
    if (list->capacity() == 0) list->reserve(4);
    list->emplace_back();
    return list->back();
  }
};

}  // namespace kpn
