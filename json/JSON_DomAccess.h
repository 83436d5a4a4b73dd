/*
** Direct reads of a kpn::Dom payload for the library's own writer, internal to the library: the
** writer walks large trees and must not copy texts or switch on kinds once per reading.
*/
#pragma once
#include "json/JSON_Dom.h"

#include <cstdint>
#include <cstring>

namespace kpn {

struct DomAccess {
  // The stored kind: DomShortString is kept apart from DomString.
  static Dom::DomType Kind(const Dom &value) { return static_cast<Dom::DomType>(value.payload_[15]); }
  static bool Bool(const Dom &value) { return value.payload_[0] != 0; }
  static int64_t Int(const Dom &value) {
    int64_t v;
    std::memcpy(&v, value.payload_, sizeof v);
    return v;
  }
  static double Double(const Dom &value) {
    double v;
    std::memcpy(&v, value.payload_, sizeof v);
    return v;
  }
  // The zero-terminated text of a string value; null for a heap string made from a null pointer.
  static const char *Text(const Dom &value) {
    if (Kind(value) == Dom::DomShortString) return reinterpret_cast<const char *>(value.payload_);
    const char *text;
    std::memcpy(&text, value.payload_, sizeof text);
    return text;
  }
};

}  // namespace kpn
