#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "content/requests.h"

namespace {

TEST(ScenarioRequest, FieldsAsFormattedInputReadsThem) {
  struct {
    std::string text;
    int fields;
    std::uint64_t table, list;
    const char* new_code;
    const char* source;
  } cases[] = {
      {"1f00 2a80 NEW1 B40", 4, 0x1f00, 0x2a80, "NEW1", "B40"},
      {"  0x1F00\r\n0X2a80\r\nNEW1\tB40\r\n", 4, 0x1f00, 0x2a80, "NEW1", "B40"},
      {"ffffffffffffffff 1 A B", 4, 0xffffffffffffffffull, 1, "A", "B"},
      {"1 2 ABCDEFGHIJ", 4, 1, 2, "ABCDEFG", "HIJ"},       // the rest of a long new code
      {"1 2 NEW SOURCECODE9", 4, 1, 2, "NEW", "SOURCEC"},  // the rest of a long source is left
      {"1 2 NEW", 3, 1, 2, "NEW", ""},
      {"1 zz NEW B40", 1, 1, 0, "", ""},
      {"", 0, 0, 0, "", ""},
      {"0 0 A B", 4, 0, 0, "A", "B"},
  };
  for (auto& c : cases) {
    scenario_request r;
    EXPECT_EQ(parse_scenario_request(c.text.data(), c.text.size(), &r), c.fields) << c.text;
    EXPECT_EQ(r.table, c.table) << c.text;
    EXPECT_EQ(r.list, c.list) << c.text;
    EXPECT_STREQ(r.new_code, c.new_code) << c.text;
    EXPECT_STREQ(r.source_code, c.source) << c.text;
  }
}

TEST(PlaceRequest, TheTargetIsOptional) {
  struct {
    std::string text;
    int fields;
    std::uint64_t list;
    const char* code;
    std::int32_t target;
  } cases[] = {
      {"abc NEW1 3", 3, 0xabc, "NEW1", 3},
      {"abc NEW1", 2, 0xabc, "NEW1", -1},
      {"abc NEW1 x", 2, 0xabc, "NEW1", -1},
      {"abc NEW1 -5", 3, 0xabc, "NEW1", -5},
      {"abc NEW1 +4096\r\n", 3, 0xabc, "NEW1", 4096},
      {"abc NEW1 12abc", 3, 0xabc, "NEW1", 12},
      {"abc NEW1 99999999999", 3, 0xabc, "NEW1", 2147483647},  // held at the limit, not wrapped
      {"abc NEW1 -99999999999", 3, 0xabc, "NEW1", -2147483647 - 1},
      {"abc", 1, 0xabc, "", -1},
      {"NEW1 3", 0, 0, "", -1},
  };
  for (auto& c : cases) {
    place_request r;
    EXPECT_EQ(parse_place_request(c.text.data(), c.text.size(), &r), c.fields) << c.text;
    EXPECT_EQ(r.list, c.list) << c.text;
    EXPECT_STREQ(r.code, c.code) << c.text;
    EXPECT_EQ(r.target, c.target) << c.text;
  }
}

TEST(ScenarioRequest, ZeroBytesStayInTheCodeAndSpoilIt) {
  const std::string text("1 2 AB\0C B40", 12);
  scenario_request r;
  ASSERT_EQ(parse_scenario_request(text.data(), text.size(), &r), 4);
  EXPECT_EQ(r.new_code_length, 4u);
  EXPECT_FALSE(is_map_code(r.new_code, r.new_code_length));
}

TEST(MapCode, OnlyCapitalsAndDigits) {
  for (const char* good : {"B40", "NEW1", "Z", "0123456"}) EXPECT_TRUE(is_map_code(good, std::strlen(good))) << good;
  for (const char* bad : {"b40", "B-40", "B40!", "", "\xC3\x89"}) EXPECT_FALSE(is_map_code(bad, std::strlen(bad))) << bad;
}

TEST(RequestLine, TrimsOnlySpacesCarriageReturnsAndLineFeeds) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a.pak\r\n", "a.pak"}, {"a.pak  \n", "a.pak"}, {"a.pak\t\n", "a.pak\t"}, {"  a.pak", "  a.pak"},
      {" \r\n", ""},          {"", ""},
  };
  for (auto c : cases) {
    char line[64];
    std::strcpy(line, c.in);
    EXPECT_EQ(trim_request_line(line), std::strlen(c.out)) << c.in;
    EXPECT_STREQ(line, c.out) << c.in;
  }
}

}  // namespace
