// kpn::Dom: storage of texts, readings, structure access, copies and moves, equality.
#include "json/JSON_Dom.h"
#include "json/JSON_DomAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>

namespace {

using kpn::Dom;
using kpn::DomAccess;

// The tests build values from C++ types or from JSON text, then check how they are stored, read,
// changed, copied and compared. The helper here turns a literal into a value and reports a parse
// error as a test failure, so the tests can use its result directly. Most checks go through the
// public interface; the storage tests also look at the internal kind, which tells a short text
// from a heap text where type() reports one string kind. Non-const access may change a value's
// kind or add members, while const access leaves it alone and answers with a shared null. The last
// test counts the list header chunks that threads leave behind.
Dom Parsed(const char *text) {
  std::string error;
  Dom d = Dom::FromJson(text, &error);
  EXPECT_EQ(error, "") << text;
  return d;
}

// Fifteen bytes is the largest text kept inside the value: 123456789012345 stays there and one
// more digit moves it to the heap. Callers see DomString either way, and a copy must read the same
// from both forms.
TEST(DomTest, TextsUpTo15BytesLiveInTheValue) {
  struct Case {
    std::string text;
    Dom::DomType stored;
  } cases[] = {
      {"", Dom::DomShortString},
      {"123456789012345", Dom::DomShortString},
      {"1234567890123456", Dom::DomString},
      {std::string(300, 'x'), Dom::DomString},
  };
  for (const Case &c : cases) {
    for (const Dom &d : {Dom(c.text.c_str()), Dom(c.text)}) {
      EXPECT_EQ(DomAccess::Kind(d), c.stored) << c.text;
      EXPECT_EQ(d.type(), Dom::DomString);
      EXPECT_TRUE(d.isString());
      EXPECT_EQ(d.asString(), c.text);
      Dom copy = d;
      EXPECT_EQ(copy.asString(), c.text);
    }
  }
  // A std::string is cut at its first zero byte.
  EXPECT_EQ(Dom(std::string("ab\0cd", 5)).asString(), "ab");
  // The zero byte cuts the text to two characters although 18 bytes were passed in, more than fit
  // in the value.
  EXPECT_EQ(Dom(std::string("ab\0cdefghijklmnopq", 18)).asString(), "ab");
}

// A null pointer makes a string, not a null value, and is stored under the long-text kind. It
// reads as an empty text instead of the default, but asBool gives false even with default true,
// unlike a text built from an empty literal, which the table of readings shows as true. Copying
// and comparing must cope with the missing text.
TEST(DomTest, NullTextIsAnEmptyString) {
  Dom d(static_cast<const char *>(nullptr));
  EXPECT_TRUE(d.isString());
  EXPECT_EQ(DomAccess::Kind(d), Dom::DomString);
  EXPECT_EQ(d.asString("default"), "");
  EXPECT_FALSE(d.asBool(true));
  EXPECT_EQ(d.asInt(7), 7);
  Dom copy(d);
  EXPECT_TRUE(copy == d);
  EXPECT_FALSE(d == Dom(std::string(20, 'x')));
}

TEST(DomTest, ConstructorsPickTheirKinds) {
  int64_t i64 = -5;
  size_t size = 5;
  EXPECT_TRUE(Dom(i64).isInt());
  EXPECT_TRUE(Dom(5LL).isInt());
  EXPECT_TRUE(Dom(size).isInt());
  EXPECT_TRUE(Dom(5u).isInt());
  EXPECT_TRUE(Dom(5ULL).isInt());
  EXPECT_EQ(Dom(-7).asInt(), -7);
  // This is above the largest signed 32-bit number, so it would turn negative if it passed through
  // int.
  EXPECT_EQ(Dom(4000000000u).asInt(), 4000000000);
  EXPECT_EQ(Dom(std::numeric_limits<uint64_t>::max()).asInt(), -1);  // the 64 bits as they stand
  EXPECT_TRUE(Dom(1.5f).isDouble());
  EXPECT_EQ(Dom(1.5f).asDouble(), 1.5);
  EXPECT_TRUE(Dom(true).isBool());
  EXPECT_TRUE(Dom().isNull());
  EXPECT_TRUE(Dom("x").isString());
  // Pins the size of a value, short text included; an added field would show up here.
  EXPECT_EQ(sizeof(Dom), 24u);
}

// Each value is read four ways with defaults unlike the usual results, so a default is easy to
// spot. Doubles are cut toward zero, so -2.9 reads as -2, and 1e20 is held at the largest integer.
// Texts are read from their leading number: 12.7 gives 12 or 12.7, and -1e3 gives -1 as an
// integer, where reading stops at the e, but -1000 as a double.
TEST(DomTest, ReadingsOfEveryKind) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // An object or array has no text of its own, so asString gives the default, except that an
  // object with a member under the empty key answers with that member's text, here 7.
  Dom object = Parsed("{\"\": 7, \"a\": 1}");
  struct Case {
    const char *what;
    Dom value;
    bool asBool;  // with default true
    int64_t asInt;  // with default 99
    double asDouble;  // with default -1
    std::string asString;  // with default "def"
  } cases[] = {
      {"null", Dom(), true, 99, -1, "def"},
      {"true", Dom(true), true, 1, 1, "true"},
      {"false", Dom(false), false, 0, 0, "false"},
      {"int 0", Dom(0), false, 0, 0, "0"},
      {"int -3", Dom(-3), true, -3, -3, "-3"},
      {"double 0.5", Dom(0.5), true, 0, 0.5, "0.50000000000000000"},
      {"double -2.9", Dom(-2.9), true, -2, -2.9, "-2.89999999999999991"},
      {"double 0", Dom(0.0), false, 0, 0, "0.00000000000000000"},
      {"double 1e20", Dom(1e20), true, INT64_MAX, 1e20, "100000000000000000000.00000000000000000"},
      {"text false", Dom("false"), false, 99, -1, "false"},
      {"text empty", Dom(""), true, 99, -1, ""},
      {"text 0", Dom("0"), true, 0, 0, "0"},
      {"text 12.7", Dom("12.7"), true, 12, 12.7, "12.7"},
      {"text abc", Dom("abc"), true, 99, -1, "abc"},
      {"text spaced", Dom(" \t42xyz"), true, 42, 42, " \t42xyz"},
      {"text signed", Dom("+5"), true, 5, 5, "+5"},
      {"text -1e3", Dom("-1e3"), true, -1, -1000, "-1e3"},
      {"heap text", Dom("   123.25 and more text"), true, 123, 123.25, "   123.25 and more text"},
      {"heap false", Dom("false, but long enough"), true, 99, -1, "false, but long enough"},
      {"object with empty key", object, true, 99, -1, "7"},
      {"object", Parsed("{\"a\": 1}"), true, 99, -1, "def"},
      {"array", Parsed("[1]"), true, 99, -1, "def"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.value.asBool(true), c.asBool);
    EXPECT_EQ(c.value.asInt(99), c.asInt);
    EXPECT_EQ(c.value.asDouble(-1), c.asDouble);
    EXPECT_EQ(c.value.asString("def"), c.asString);
  }
  // NaN reads as false even when the default is true.
  EXPECT_FALSE(Dom(nan).asBool(true));
  EXPECT_FALSE(Dom().asBool());
}

// Converting an out-of-range double to an integer is undefined in C++, so the range has to be
// tested before the cast. Values too large or too small stop at the nearest limit, and NaN, which
// has no nearest limit, gives the default.
TEST(DomTest, ConversionsNeverOverflow) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Dom(1e300).asInt(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(Dom(-1e300).asInt(), std::numeric_limits<int64_t>::min());
  // This is 2 to the power 63, the first double past the integer range, since the largest integer
  // itself has no exact double. The negative value below is exactly the smallest integer and needs
  // no limiting.
  EXPECT_EQ(Dom(9223372036854775808.0).asInt(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(Dom(-9223372036854775808.0).asInt(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(Dom(std::numeric_limits<double>::quiet_NaN()).asInt(42), 42);
  EXPECT_EQ(Dom("99999999999999999999").asInt(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(Dom("-99999999999999999999").asInt(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(Dom("1e999").asDouble(), inf);
  EXPECT_EQ(Dom(1e300).asFloat(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(Dom(-1e300).asFloat(), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(Dom(1.5).asFloat(), 1.5f);
  // The largest float must come through as itself; values beyond it become infinity, as above.
  EXPECT_EQ(Dom(3.4028234663852886e38).asFloat(), std::numeric_limits<float>::max());
  EXPECT_EQ(Dom("abc").asFloat(2.5f), 2.5f);
  EXPECT_EQ(Dom(inf).asString(), "inf");
}

TEST(DomTest, KeySubscriptsAndRemoval) {
  Dom array = Parsed("[1, 2]");
  // A key subscript on a non-const value makes it an object first, so both array elements are
  // lost, and then adds a null member under the missing key.
  Dom &a = array["a"];
  EXPECT_TRUE(a.isNull());
  EXPECT_TRUE(array.isObject());
  EXPECT_EQ(array.size(), 1u);
  EXPECT_TRUE(array.has("a"));

  Dom other = Parsed("[1]");
  // Removing by key converts as well: the reply is false because nothing was found, yet the array
  // has become an empty object.
  EXPECT_FALSE(other.remove("a"));
  EXPECT_TRUE(other.isObject());
  EXPECT_EQ(other.size(), 0u);

  Dom object = Parsed("{\"a\": 1, \"b\": 2, \"a\": 3}");
  EXPECT_EQ(object.size(), 2u) << "a repeated key read into one member";
  // Adding to the member list directly skips the search for an existing key, which is how a key
  // can appear twice.
  object.objects().emplace_back("a", Dom(9));  // a second member with the same key
  EXPECT_EQ(object["a"].asInt(), 3) << "the first match";
  const Dom &constObject = object;
  EXPECT_EQ(constObject[std::string("a")].asInt(), 3);
  // The address is compared, not just the value: a const lookup that finds nothing returns the one
  // shared null.
  EXPECT_EQ(&constObject["missing"], &Dom::Null());
  EXPECT_EQ(constObject.size(), 3u) << "const lookups add nothing";
  // Removal takes out the first match alone, so the second member with key a, holding 9, is found
  // afterwards.
  EXPECT_TRUE(object.remove(std::string("a")));
  EXPECT_EQ(object.objects()[0].first, "b");
  EXPECT_EQ(object["a"].asInt(), 9);
  EXPECT_FALSE(object.remove("zz"));

  Dom keys;
  keys["x"] = 1;
  keys[std::string("y")] = "two";
  keys["x"] = 3;
  // Members keep the order in which they were added. The second write to x replaces its value in
  // place and does not move it behind y.
  EXPECT_EQ(keys.ToJson("", ""), "{\"x\": 3,\"y\": \"two\"}");
  EXPECT_FALSE(Dom(5).has("x"));
  EXPECT_EQ(&static_cast<const Dom &>(Dom(5))["x"], &Dom::Null());
}

TEST(DomTest, IndexSubscriptsAppendAndRemoval) {
  Dom array = Dom::Array();
  const Dom &constArray = array;
  size_t five = 5;
  EXPECT_EQ(&constArray[five], &Dom::Null());
  EXPECT_EQ(array.size(), 0u);
  // Writing past the end fills the gap: index 5 on an empty array makes six elements, with nulls
  // at 0 to 4. The const read above left the size at 0.
  array[five] = "last";
  EXPECT_EQ(array.size(), 6u);
  for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(array[i].isNull());
  EXPECT_EQ(array[five].asString(), "last");

  Dom list;
  list.append(Dom(1));
  // Without an argument append adds a null and returns a reference to it, which the assignment
  // then fills. The first append has already turned the null value into an array.
  list.append() = 2;
  list.append(Dom("three"));
  size_t one = 1, nine = 9;
  list.remove(one);
  EXPECT_EQ(list.ToJson("", ""), "[ 1, \"three\" ]");
  // A position past the end is ignored; two elements remain.
  list.remove(nine);
  EXPECT_EQ(list.size(), 2u);

  Dom object = Parsed("{\"a\": 1}");
  size_t zero = 0;
  object.remove(zero);  // an object has no elements to remove by position
  EXPECT_EQ(object, Parsed("{\"a\": 1}"));

  Dom scalar(5);
  EXPECT_EQ(scalar.size(), 0u);
  // A scalar becomes an array by losing its value: the 5 is gone and the appended 1 is the sole
  // element.
  scalar.append(Dom(1));
  EXPECT_EQ(scalar.ToJson("", ""), "[ 1 ]");
}

TEST(DomTest, KindChangesAndSharedValues) {
  Dom object = Parsed("{\"a\": 1}");
  EXPECT_EQ(&object.toObject(), &object);
  EXPECT_EQ(object.size(), 1u) << "an object stays as it is";
  // Changing to the other container kind empties the value; the member a is not carried over as an
  // element.
  object.toArray();
  EXPECT_TRUE(object.isArray());
  EXPECT_EQ(object.size(), 0u);
  // On a non-const value objects() converts, so even this look at the list turns the array into an
  // object. The const calls on number below give empty lists instead.
  EXPECT_TRUE(object.objects().empty());
  EXPECT_TRUE(object.isObject());

  const Dom number(3);
  EXPECT_TRUE(number.objects().empty());
  EXPECT_TRUE(number.array().empty());

  EXPECT_TRUE(Dom::Null().isNull());
  EXPECT_TRUE(Dom::True().asBool());
  EXPECT_FALSE(Dom::False().asBool(true));
  EXPECT_TRUE(Dom::Object().isObject());
  EXPECT_EQ(Dom::Object().size(), 0u);
  EXPECT_TRUE(Dom::Array().isArray());
  // The shared values are single objects, so repeated calls must return the same address. Lookups
  // elsewhere in these tests are recognised by that address.
  EXPECT_EQ(&Dom::Null(), &Dom::Null());
  EXPECT_EQ(&Dom::Array(), &Dom::Array());
}

TEST(DomTest, CopiesAreDeepAndNeverCarryTheParent) {
  Dom owner;
  Dom original = Parsed("{\"a\": [1, {\"b\": \"a text longer than fifteen\"}]}");
  original.setParent(&owner);
  EXPECT_EQ(original.parent(), &owner);

  Dom copy(original);
  EXPECT_EQ(copy.parent(), nullptr);
  EXPECT_EQ(copy, original);
  // Writes three levels down in the copy; the original's text must stay, so no level may be shared
  // between the two.
  copy["a"][size_t{1}]["b"] = "changed";
  EXPECT_EQ(original["a"][size_t{1}]["b"].asString(), "a text longer than fifteen");

  Dom assigned;
  assigned.setParent(&owner);
  assigned = original;
  EXPECT_EQ(assigned.parent(), &owner) << "assignment keeps the target's own link";
  EXPECT_EQ(assigned, original);

  Dom moved(std::move(copy));
  EXPECT_EQ(moved.parent(), nullptr);
  // Move construction leaves a null behind, while the move assignment below leaves the target's
  // old value in the source.
  EXPECT_TRUE(copy.isNull());

  // Move assignment exchanges the values.
  Dom a(1), b("bee");
  a = std::move(b);
  EXPECT_EQ(a.asString(), "bee");
  EXPECT_EQ(b.asInt(), 1);

  // Self-assignment, and a member assigned over its own container.
  Dom self = Parsed("{\"x\": 1}");
  Dom &alias = self;
  self = alias;
  EXPECT_EQ(self, Parsed("{\"x\": 1}"));
  Dom nested = Parsed("{\"a\": {\"b\": [1, 2]}}");
  // The source lies inside the target. Its content has to be taken over before the target's old
  // members are destroyed, or the assignment would read freed memory.
  nested = nested["a"];
  EXPECT_EQ(nested, Parsed("{\"b\": [1, 2]}"));
}

// Scalars of different kinds are equal when they read as the same value, and the mixed pairs are
// mostly tried from both sides because each side's kind picks the comparison. Null equals just
// null. Containers are compared item by item with the same loose rule, so 2 matches the text 2
// inside an object, but member order counts and an empty array is not an empty object.
TEST(DomTest, EqualityAcrossKinds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Dom left, right;
    bool equal;
  } cases[] = {
      {Dom(1), Dom(1.0), true},
      {Dom(1.0), Dom(1), true},
      {Dom("1"), Dom(1), true},
      {Dom(1), Dom("1"), true},
      {Dom("1.5"), Dom(1.5), true},
      {Dom(true), Dom("true"), true},
      {Dom("true"), Dom(true), true},
      {Dom(true), Dom(1), true},
      {Dom(1), Dom(true), true},
      {Dom(false), Dom(0.0), true},
      {Dom(true), Dom(false), false},
      {Dom("abc"), Dom(0), false},  // a text that is no number equals no number
      {Dom(0), Dom("abc"), false},
      {Dom("a"), Dom("a"), true},
      {Dom("a"), Dom("b"), false},
      {Dom(std::string(20, 'a')), Dom(std::string(20, 'a')), true},
      {Dom(std::string(20, 'a')), Dom(20), false},
      {Dom("12345678901234567"), Dom(12345678901234567LL), true},
      {Dom(), Dom(), true},
      {Dom(), Dom(0), false},
      {Dom(0), Dom(), false},
      {Dom(nan), Dom(nan), false},
      {Dom(nan), Dom("nan"), false},
      {Parsed("{\"a\":1,\"b\":2}"), Parsed("{\"b\":2,\"a\":1}"), false},
      {Parsed("{\"a\":1,\"b\":2}"), Parsed("{\"a\":1.0,\"b\":\"2\"}"), true},
      {Parsed("{}"), Dom::Object(), true},
      {Parsed("[1,[2]]"), Parsed("[1,[2.0]]"), true},
      {Parsed("[1,2]"), Parsed("[1]"), false},
      {Parsed("[]"), Parsed("{}"), false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.left == c.right, c.equal) << c.left.ToJson("", "") << " vs " << c.right.ToJson("", "");
    // Inequality must be the exact opposite, also for NaN, where == is false and != is therefore
    // true.
    EXPECT_EQ(c.left != c.right, !c.equal);
  }
  Dom self(nan);
  const Dom &same = self;
  // Comparing a value with itself may not be answered from the address alone, since that would
  // make NaN equal to itself. The ordinary number below still equals itself.
  EXPECT_FALSE(self == same) << "NaN equals nothing, itself included";
  Dom one(1);
  EXPECT_TRUE(one == static_cast<const Dom &>(one));
}

}  // namespace

// A thread that builds containers and ends hands its free list headers back: short-lived threads take
// the same slots again instead of a new chunk each.
TEST(DomTest, EndedThreadsHandTheirListHeadersBack) {
  auto build = [] {
    kpn::Dom d;
    // Each round appends an element and turns it into an array of its own, so a thread builds 2001
    // containers, each of which needs a list header.
    for (int i = 0; i < 2000; ++i) d.append().toArray().append(kpn::Dom(i));
  };
  // The first thread brings the pool to its working size, so the count taken next is a fair
  // starting point. Each thread is joined before another starts, so their needs do not add up.
  std::thread(build).join();
  const size_t before = kpn::ListHeaderChunks();
  for (int t = 0; t < 300; ++t) std::thread(build).join();
  // Without reuse, 300 threads would add at least one chunk each. The margin of 4 leaves room for
  // small variations.
  EXPECT_LE(kpn::ListHeaderChunks(), before + 4);
}
