/*
 * Tests the table-driven JSON mapping. Each record lists its members in a JsonField table.
 * write_json_fields walks the table to build an object in table order, and read_json_fields walks
 * it to fill a record. When a key is missing or holds the wrong kind, the member keeps its
 * default. Inner is a nested record built on its own table, and Rec gathers every member kind and
 * field option, including a hand-written field with its own write and read functions.
 */
#include "base/json_fields.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// to_json and from_json are built from the table, which lets Rec hold Inner as an optional, a
// plain list and an object list.
struct Inner {
  std::string name;
  int n = 0;

  ojson to_json() const;
  static Inner from_json(const ojson& j);
};

// The order of the table is the key order of written objects.
const JsonField<Inner> INNER_FIELDS[] = {
    json_field<&Inner::name>("name"),
    json_field<&Inner::n>("n"),
};
ojson Inner::to_json() const { return write_json_fields(*this, INNER_FIELDS); }
Inner Inner::from_json(const ojson& j) {
  Inner r;
  read_json_fields(j, r, INNER_FIELDS);
  return r;
}

// Every kind of member the records use, in an order that is not alphabetical.
struct Rec {
  std::string text;
  int whole = 0;
  long long big = 0;
  double x = 0.0;
  bool flag = false;
  std::optional<double> opt;
  std::optional<std::string> opt_text;
  std::optional<int> sometimes;
  // obj starts as an empty object, which is also what it reads as when the key is not an object.
  ojson obj = ojson::object();
  // raw holds any JSON value and is read back as is.
  ojson raw;
  std::optional<Inner> inner;
  std::vector<Inner> all;
  std::vector<Inner> objects_only;
  // hidden is read but never written, because its table entry is read-only.
  ojson hidden = ojson::object();
  std::string mode;
  std::string doubled;
};

// An entry made with json_field_if_present is left out when empty, while plain optional fields are
// written as null.
const JsonField<Rec> REC_FIELDS[] = {
    json_field<&Rec::text>("text"),
    json_field<&Rec::whole>("whole"),
    json_field<&Rec::big>("big"),
    json_field<&Rec::x>("x"),
    json_field<&Rec::flag>("flag"),
    json_field<&Rec::opt>("opt"),
    json_field<&Rec::opt_text>("opt_text"),
    json_field_if_present<&Rec::sometimes>("sometimes"),
    json_field<&Rec::obj, JsonObjectOrEmpty>("obj"),
    json_field<&Rec::raw>("raw"),
    json_field<&Rec::inner>("inner"),
    json_field<&Rec::all>("all"),
    json_field<&Rec::objects_only, JsonObjectList<Inner>>("objects_only"),
    json_field_read_only<&Rec::hidden, JsonObjectOrEmpty>("hidden"),
    json_field<&Rec::mode>("mode").only_when([](const Rec& r) { return !r.mode.empty(); }),
    // A field with a rule of its own: stored twice over, read back halved.
    {"doubled", [](const Rec& r, const char* key, ojson& out) { out[key] = r.doubled + r.doubled; },
     [](Rec& r, const ojson& v) {
       // Anything but a string reads as empty; a string keeps its first half, so abab reads back
       // as ab.
       r.doubled = v.is_string() ? v.get<std::string>().substr(0, v.get<std::string>().size() / 2) : "";
     }},
};

// Starts from a default Rec, so a member the input does not set keeps its default.
Rec read_rec(const ojson& j) {
  Rec r;
  read_json_fields(j, r, REC_FIELDS);
  return r;
}

TEST(JsonFields, WritesInTableOrderWithEachMembersNumberForm) {
  Rec r;
  r.text = "主队";
  r.whole = 2;
  // 9007199254740993 is 2^53+1, which a double cannot hold exactly, so the output shows big is
  // written as a 64-bit integer.
  r.big = 9007199254740993LL;
  r.x = 2.0;
  r.flag = true;
  r.obj = ojson::array();  // not an object: written as {}
  r.raw = ojson::array({1, "a"});
  r.all = {Inner{"a", 1}};
  r.hidden = ojson{{"k", 1}};
  r.doubled = "ab";
  // Unset optionals appear as null, and sometimes, mode and hidden are absent. x is written as 2.0
  // and doubled as abab.
  EXPECT_EQ(dump_json(write_json_fields(r, REC_FIELDS), -1),
            R"({"text":"主队","whole":2,"big":9007199254740993,"x":2.0,"flag":true,"opt":null,)"
            R"("opt_text":null,"obj":{},"raw":[1,"a"],"inner":null,"all":[{"name":"a","n":1}],)"
            R"("objects_only":[],"doubled":"abab"})");

  r.opt = 0.25;
  // An empty string is still a present value and is written, not dropped; the same holds for 0 in
  // sometimes.
  r.opt_text = "";
  r.sometimes = 0;
  r.inner = Inner{"b", 3};
  // A non-empty mode passes the only_when test, so mode is now written.
  r.mode = "dc";
  ojson j = write_json_fields(r, REC_FIELDS);
  EXPECT_EQ(j["opt"], 0.25);
  EXPECT_EQ(j["opt_text"], "");
  ASSERT_TRUE(j.contains("sometimes"));
  EXPECT_TRUE(j["sometimes"].is_number_integer());
  EXPECT_EQ(j["inner"], (ojson{{"name", "b"}, {"n", 3}}));
  // The hand-written doubled field is last in the table, so it is last in the object.
  EXPECT_EQ(j.back(), "abab");
  // Optional and conditional fields keep their place in the table's order.
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"text", "whole", "big", "x", "flag", "opt", "opt_text", "sometimes", "obj",
                                            "raw", "inner", "all", "objects_only", "mode", "doubled"}));
}

TEST(JsonFields, ReadsBackWhatItWrote) {
  Rec r;
  r.text = "a\"b";
  r.whole = -3;
  r.big = 1LL << 40;
  r.x = 0.1;
  r.flag = true;
  r.opt = 1.5;
  r.opt_text = "1/2";
  r.sometimes = 7;
  r.obj = ojson{{"win", "1.50"}};
  r.raw = "x";
  r.inner = Inner{"i", 1};
  r.all = {Inner{"a", 1}, Inner{"b", 2}};
  r.objects_only = {Inner{"c", 3}};
  r.mode = "dc";
  r.doubled = "xy";
  Rec back = read_rec(write_json_fields(r, REC_FIELDS));
  // Comparing the written forms covers every member at once, except hidden, which is never
  // written.
  EXPECT_EQ(write_json_fields(back, REC_FIELDS), write_json_fields(r, REC_FIELDS));
  EXPECT_EQ(back.doubled, "xy");
  EXPECT_EQ(back.hidden, ojson::object());  // read-only: nothing was written to read
}

TEST(JsonFields, ReadsWrongTypesAndMissingKeysAsEmpty) {
  // Each value is of a kind its member does not accept, so every member should stay at its
  // default. An empty object for inner also leaves it unset.
  const ojson wrong = {{"text", 5},
                       {"whole", "2"},
                       {"big", nullptr},
                       {"x", "1.5"},
                       {"flag", 1},
                       {"opt", "0.5"},
                       {"opt_text", 3},
                       {"sometimes", true},
                       {"obj", ojson::array()},
                       {"inner", ojson::object()},
                       {"all", ojson::object()},
                       {"objects_only", "x"},
                       {"hidden", "text"},
                       {"doubled", 4}};
  // An empty object, null and an array at the top level must also give a default record.
  for (const ojson& j : {wrong, ojson::object(), ojson(nullptr), ojson::array({1, 2})}) {
    SCOPED_TRACE(dump_json(j, -1));
    Rec r = read_rec(j);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(r.whole, 0);
    EXPECT_EQ(r.big, 0);
    EXPECT_EQ(r.x, 0.0);
    EXPECT_FALSE(r.flag);
    EXPECT_FALSE(r.opt);
    EXPECT_FALSE(r.opt_text);
    EXPECT_FALSE(r.sometimes);
    EXPECT_EQ(r.obj, ojson::object());
    EXPECT_FALSE(r.inner);
    EXPECT_TRUE(r.all.empty());
    EXPECT_TRUE(r.objects_only.empty());
    EXPECT_EQ(r.hidden, ojson::object());
    EXPECT_EQ(r.doubled, "");
  }
}

TEST(JsonFields, ReadingRulesOfNumbersListsAndRecords) {
  // Checks how numbers are rounded into integer members, that the optional double accepts an
  // integer, and what each kind of list does with elements of the wrong kind.
  Rec r = read_rec(ojson::parse(R"({"whole": 2.5, "big": -2.5, "sometimes": 6.6, "opt": 3,
      "raw": {"kept": [1]}, "inner": {"n": 4},
      "all": [{"name": "a"}, 7, null], "objects_only": [{"name": "a"}, 7, null, {"n": 2}]})"));
  EXPECT_EQ(r.whole, 3);  // to nearest, halves away from zero
  // -2.5 rounds to -3, away from zero.
  EXPECT_EQ(r.big, -3);
  // 6.6 rounds to 7 in the if-present int.
  EXPECT_EQ(r.sometimes, 7);
  EXPECT_EQ(r.opt, 3.0);
  EXPECT_EQ(r.raw, ojson::parse(R"({"kept": [1]})"));
  ASSERT_TRUE(r.inner);
  EXPECT_EQ(r.inner->n, 4);
  // A plain list reads every element; an object list skips those that are no object.
  ASSERT_EQ(r.all.size(), 3u);
  EXPECT_EQ(r.all[0].name, "a");
  // In the plain list, the 7 and the null become default Inners.
  EXPECT_EQ(r.all[1].name, "");
  ASSERT_EQ(r.objects_only.size(), 2u);
  // The object list keeps only the two objects, in order; the second is the one with n set to 2.
  EXPECT_EQ(r.objects_only[1].n, 2);
}

}  // namespace
}  // namespace corvane
