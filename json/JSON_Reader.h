/*
** The receiving side of the JSON parser: kpn::IJsonDeserializer, the abstract receiver of its
** events, and kpn::DomReaderJson, which reads a document from a text, a stream or a file into a
** kpn::Dom. Both are exported from ostr220_VDX; the virtual operations keep their slot order.
*/
#pragma once
#include "inc/Export.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace kpn {

class Dom;

// Receives the events of one parse, well nested. Texts are zero-terminated and valid during the
// call only (a string holding an escaped U+0000 is cut there).
class OSTR_EXPORT IJsonDeserializer {
 public:
  IJsonDeserializer() = default;
  IJsonDeserializer(const IJsonDeserializer &) = default;
  IJsonDeserializer &operator=(const IJsonDeserializer &) = default;
  virtual ~IJsonDeserializer();
  virtual void beginObject() = 0;
  virtual void objectKey(const char *key) = 0;
  virtual void endObject() = 0;
  virtual void beginArray() = 0;
  virtual void endArray() = 0;
  virtual void nullValue() = 0;
  virtual void stringValue(const char *text) = 0;
  virtual void integerValue(int64_t value) = 0;
  virtual void doubleValue(double value) = 0;
  virtual void boolValue(bool value) = 0;
};

// Reads a JSON document into an existing value: an object read into an object merges into it, a
// repeated key addresses the first member with that key. On a syntax error the target becomes null,
// the result is false and *error (when given) holds the parser's message. Inputs refused before
// parsing leave the target as it was, without a message.
class OSTR_EXPORT DomReaderJson {
 public:
  // A receiver that builds into target, for callers that drive the parser themselves; the caller
  // deletes it.
  static IJsonDeserializer *CreateDeserializer(Dom &target);
  // Refused: a null or empty text.
  static bool FromString(Dom &target, const char *text, std::string *error);
  // Refused: a stream that is not good.
  static bool FromStream(Dom &target, std::istream &in, std::string *error);
  // Reads the whole file (UTF-16 path) and parses it as a text, so a zero byte ends it. Refused: an
  // empty path, a file that cannot be opened or sized, a buffer that cannot be allocated.
  static bool FromFilename(Dom &target, const std::u16string &path, std::string *error);
};

}  // namespace kpn
