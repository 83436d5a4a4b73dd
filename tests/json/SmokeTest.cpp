/*
 * Parses a small object and checks that writing it gives the expected layout.
 */
#include "json/JSON_Dom.h"
#include <gtest/gtest.h>
TEST(Smoke, Parses) {
  std::string err;
  kpn::Dom d = kpn::Dom::FromJson("{\"a\":1,\"b\":[1,2],\"c\":{}}", &err);
  EXPECT_EQ(err, "");
  EXPECT_EQ(d.ToJson("\t", "\r\n"), "{\r\n\t\"a\": 1,\r\n\t\"b\": [ 1, 2 ],\r\n\t\"c\": {}\r\n}");
}
