/*
** The JSON back-end of the stream layer: it switches a read or write stream from the byte buffer to a
** kpn::Dom document, in which every field becomes a member of the current object keyed by the field's
** name. Groups are nested objects, arrays with the element flag are arrays of objects, arrays without
** it collect the values written under one name (points, colours, lists of longs). It also names the
** top-level sections of a file by struct id, walks them on reading, stores the unit system of the data
** ("DataUnits") and converts texts between UTF-16 and UTF-8.
**
** Repeated names: a member written once keeps its plain form; a name written again in the same object
** holds all its occurrences in one array in write order (scalars [v1, v2], groups [{...}, {...}],
** points, colours and lists [[...], [...]]). Each read of that name in that object takes the next
** occurrence (a group, point, colour or list is one), and a read past the last gives -1. So polylines,
** the tagged items of the record header and every other field that repeats a name read back whole.
**
** Values: a char is written signed (-128..127) and a short as signed 16 bits, both narrowed back on
** reading; a float is widened to a double. Keys are the field names in ASCII (a character above
** U+007F becomes "?"), at most 63 characters. Texts are UTF-8 of any length; invalid UTF-8 or UTF-16
** becomes U+FFFD. A CAD object identifier is always {"ID": 0}: JSON has no form for its payload.
**
** Unit-scaled fields in JSON (the internal units are thousandths of a degree, micrometres, micrometres
** per second, thousandths of a percent, thousandths): angles in whole degrees, lengths in metres
** (unit systems 1, 2) or feet (3), speeds in km/h (1) or mph (2, 3), percentages in percent, factors
** as value / 1000; all but angles are divided, written and read in double precision.
*/
#pragma once
#include "db/DB_FileReadCommon.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Unit systems of a JSON document: 0 none (the stream stays binary).
enum StreamUnitSystem : uint32_t {
  STREAMUNITS_None = 0,
  STREAMUNITS_MetricKmh = 1,    // "Metric: Meters,Km/h,Degree"
  STREAMUNITS_MetricMph = 2,    // "Metric: Meters,Mph,Degree"
  STREAMUNITS_ImperialMph = 3,  // "Imperial: Feet,Mph,Degree"
};

// Room for a section name, the two terminating zeros included.
constexpr int32_t kStreamSectionNameChars = 64;

// ---- Switching a stream ----------------------------------------------------------------------------------

// Chooses the back-end of a read stream from the first bytes of its data (the file's 120-byte header):
// the UTF-8 byte-order mark EF BB BF selects JSON (callbacks for long, short, double, float, string and
// char; the root becomes the current node; the container's buffer chain is cleared); otherwise the
// data, as a zero-terminated text within the 120 bytes, must equal title or legacyTitle and the stream
// stays binary. A null or empty title matches nothing. Returns the status: 1, or -1 (also for null data).
int32_t SelectReadStreamFormat(ReadStreamDetails *stream, const uint8_t *data, const char *title,
                               const char *legacyTitle);
// Switches a write stream (after InitWriteStreamToBuffer, whose buffer then receives nothing) to JSON in
// the given unit system; 0 changes nothing. Returns 1.
int32_t InitWriteStreamToJson(WriteStreamDetails *stream, uint32_t unitSystem);

// ---- Sections ------------------------------------------------------------------------------------------

// The section name of a struct id ("Standards" for 1251, 1503 and 1507; the empty name for an id
// without one) into name (capacity units; cut to fit), followed by two zero units when they fit.
// 1 when the id has a name, 0 otherwise (-1 without a buffer).
int32_t GetStreamSectionName(int32_t structId, char16_t *name, int32_t capacity);
// The number of elements of the section of structId in the current node: an array gives its size, any
// other member 0; the section name goes into name (capacity units) when given. Struct id 0: 1 with
// nothing done. -1 (count untouched) without a current node or without the member; else 1.
int32_t GetStreamSectionCount(ReadStreamDetails *stream, int32_t structId, int32_t *count, char16_t *name,
                              int32_t capacity);

// Walks the sections present in the current node of a JSON read stream, in the order of the struct ids
// given: each section that is an array yields each of its elements, any other member one element. On a
// binary stream it yields nothing. The caller enters each element with BeginReadStreamElement (name,
// index) and leaves it with EndReadStreamElement.
class StreamSectionIterator {
 public:
  StreamSectionIterator(ReadStreamDetails *stream, const int32_t *structIds, int32_t count);
  // The index of the next element, with its section name (into name, capacity units, when given) and
  // struct id; when none is left: -1, struct id 0 and the empty name.
  int32_t Next(ReadStreamDetails *stream, char16_t *name, int32_t capacity, int32_t *structId);

 private:
  struct Section {
    int32_t StructID;
    int32_t Elements;
  };
  [[maybe_unused]] ReadStreamDetails *stream_;  // the stream walked (Next is given it again)
  std::vector<Section> sections_;
  size_t section_ = 0;
  int32_t element_ = 0;
  char16_t name_[kStreamSectionNameChars] = {};
};

// Every element of those sections, in that order, entered in turn and handed to read with its struct id
// while the status is 1. Returns the status.
int32_t ReadStreamSections(ReadStreamDetails *stream, const int32_t *structIds, int32_t count,
                           const std::function<void(int32_t structId)> &read);

// ---- Unit system ---------------------------------------------------------------------------------------

// JSON only: "DataUnits" = the text of the stream's unit system (empty for another value); the name is
// not used. Binary streams: nothing. Returns the status.
int32_t WriteDataUnitsToStream(WriteStreamDetails *stream, const char16_t *name);
// JSON only: reads "DataUnits" (any length, compared in ASCII lower case): both "metric" and "km/h"
// give 1, "metric" and "mph" 2, "imperial" 3; any other text leaves *unitSystem as it was. The stream's
// unit system becomes *unitSystem (when given). Binary streams: 1, nothing read. Returns the status
// (-1 when "DataUnits" is missing).
int32_t ReadDataUnitsFromStream(ReadStreamDetails *stream, const char16_t *name, uint32_t *unitSystem);

// ---- Text conversion -------------------------------------------------------------------------------------

// UTF-16 (a surrogate pair is one character) to UTF-8 into output (outputBytes, terminator included),
// cut on a character boundary to fit. Invalid UTF-16 becomes U+FFFD. Returns the bytes stored without
// the terminator (0 when nothing could be stored).
size_t WideToUtf8(const char16_t *text, char *output, size_t outputBytes);
// UTF-8 to UTF-16 into output (outputChars, terminator included), cut between characters to fit.
// Invalid UTF-8 becomes U+FFFD. Returns the units stored without the terminator.
size_t Utf8ToWide(const char *text, char16_t *output, size_t outputChars);

// ---- For the stream core ---------------------------------------------------------------------------------

// The quantities that the stream core hands to the JSON back-end.
enum StreamQuantity : int32_t {
  QUANTITY_Angle,    // thousandths of a degree; whole degrees in JSON
  QUANTITY_Length,   // micrometres; metres or feet
  QUANTITY_Speed,    // micrometres per second; km/h or mph
  QUANTITY_Percent,  // thousandths of a percent; percent
  QUANTITY_Factor,   // thousandths; value / 1000
};
// Writes value (internal units) in the JSON unit of the quantity. -1 when the units list has no unit
// for it. Returns the status.
int32_t WriteJsonQuantityToStream(WriteStreamDetails *stream, const char16_t *name, int32_t value,
                                  StreamQuantity quantity);
// Reads a JSON value back into internal units (target may be null: read and dropped). Lengths, speeds,
// percentages and factors are rounded half away from zero; a missing member (-1), a value outside 32
// bits (-1) or a missing unit (-1) stores 0. An angle beyond +-360 degrees is a legacy value and is read
// as thousandths; a missing angle leaves the target. Returns the status.
int32_t ReadJsonQuantityFromStream(ReadStreamDetails *stream, const char16_t *name, int32_t *target,
                                   StreamQuantity quantity);
// Whether a count read from the stream (of items, each taking at least one value) fits what the data
// can hold: in JSON, no more than the document's values (counted once per stream); the binary and
// host-filer back-ends end at the end of their data, one item at a time, and take any count. A negative
// count never fits.
bool StreamCountFits(ReadStreamDetails *stream, int64_t count);
// The read callback of a whole text: the text of any length into *text; 1, or -1 and "" when it is
// missing. The caller takes the result as the stream's status.
int32_t ReadJsonTextFromStream(ReadStreamDetails *stream, const char16_t *name, std::u16string *text);
