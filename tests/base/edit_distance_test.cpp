#include "base/edit_distance.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(EditDistance, CountsCodePointEdits) {
  struct Case {
    const char* a;
    const char* b;
    size_t d;
  };
  for (const Case& c :
       {Case{"", "", 0}, Case{"abc", "", 3}, Case{"", "曼联", 2}, Case{"kitten", "sitting", 3}, Case{"flaw", "lawn", 2},
        Case{"美囯", "美国", 1}, Case{"马尔默", "马尔墨", 1}, Case{"曼联", "曼城联", 1}, Case{"abcdef", "abcdef", 0},
        Case{"ab", "ba", 1}, Case{"--cil", "--cli", 1}, Case{"abc", "ca", 3}}) {
    EXPECT_EQ(edit_distance_utf8(c.a, c.b), c.d) << c.a << " / " << c.b;
    EXPECT_EQ(edit_distance_utf8(c.b, c.a), c.d) << c.b << " / " << c.a;
  }
}

TEST(EditDistance, NearestNamesWithinAQuarterNearestFirstDistinct) {
  const std::vector<NameCandidate> teams = {
      {"Malmo FF", "马尔默"}, {"马尔默", "马尔默"},   {"哈马比", "哈马比"},          {"美国", "美国"},
      {"英国", "英国"},       {"Hammarby", "哈马比"}, {"Manchester United", "曼联"}, {"Manchester City", "曼城"}};
  // One wrong character of two; 英国 is two edits away.
  EXPECT_EQ(nearest_names("美囯", teams), (std::vector<std::string>{"美国"}));
  EXPECT_EQ(nearest_names("法国", teams), (std::vector<std::string>{"美国", "英国"}));
  // Case and surrounding blanks do not count; one club is offered once.
  EXPECT_EQ(nearest_names("  MALMO F ", teams), (std::vector<std::string>{"马尔默"}));
  EXPECT_EQ(nearest_names("hamarby", teams), (std::vector<std::string>{"哈马比"}));
  // Nearest first: one edit to City, four to United.
  EXPECT_EQ(nearest_names("manchester citty", teams), (std::vector<std::string>{"曼城", "曼联"}));
  EXPECT_EQ(nearest_names("manchester unitd", teams, 1), (std::vector<std::string>{"曼联"}));
  // Nothing near, an empty query, a limit of 0.
  EXPECT_TRUE(nearest_names("巴塞罗那", teams).empty());
  EXPECT_TRUE(nearest_names("", teams).empty());
  EXPECT_TRUE(nearest_names("美囯", teams, 0).empty());
  // At most `limit`, the nearest kept.
  const std::vector<NameCandidate> many = {{"abcx", "far"}, {"abcd", "d"}, {"abce", "e"}, {"abcf", "f"}, {"abcg", "g"}};
  EXPECT_EQ(nearest_names("abcd", many, 3), (std::vector<std::string>{"d", "far", "e"}));
}
