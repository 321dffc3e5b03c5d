/*
 * Tests the JSON file, date and text helpers. The JsonFile tests write through write_json_atomic
 * and dump_json and read back with must_read_text, must_read_json, read_json_file and
 * parse_json_text. They check the output layout and number forms, that a failed write leaves the
 * old file, and that reading skips a byte-order mark but refuses broken or too deeply nested text.
 * The LocalTime and Text tests cover day checking and day arithmetic, and string helpers that
 * count by code point.
 */
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "base/local_time.h"
#include "base/text.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;
namespace fs = std::filesystem;

TEST(JsonFile, WritesIndentedUnescapedInKeyOrderAndReplacesAtomically) {
  TempDir dir;
  // The sub folder does not exist yet, so the write must create the parent folders.
  fs::path p = dir.path() / "sub" / "a.json";
  ojson v;
  v["z"] = "中文";
  v["a"] = 1.0;
  v["m"] = ojson::array();
  write_json_atomic(p, v);
  // Keys come out in insertion order (z before a), Chinese text is written raw rather than
  // escaped, and 1.0 keeps its decimal point.
  EXPECT_EQ(must_read_text(p), "{\n  \"z\": \"中文\",\n  \"a\": 1.0,\n  \"m\": []\n}");
  write_json_atomic(p, ojson{{"b", 2}});
  EXPECT_EQ(must_read_json(p).dump(), "{\"b\":2}");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(p.parent_path()), fs::directory_iterator()), 1);
}

TEST(JsonFile, WriterMatchesTheJsonLibraryApartFromNumbers) {
  // Everything but doubles reads as the library prints it, at every indent:
  // escapes, broken UTF-8 mended, empty containers, integers of both signs.
  ojson v = ojson::object();
  // The trailing NUL is appended on its own because a string literal would end at it.
  v["text"] = std::string("引号\" 反斜\\ \b\f\n\r\t \x01\x1f\x7f 😀") + std::string(1, '\0');
  // Each string is invalid UTF-8 in a different way. With error_handler_t::replace, the library
  // puts a replacement character in place of each bad sequence, and dump_json must produce the
  // same bytes.
  v["broken"] =
      ojson::array({"a\xff"
                    "b",
                    "\xC0\x80", "\xED\xA0\x80", "\xE4\xB8", "\xF5\x80\x80\x80", "\xF4\x90\x80\x80"});
  // INT64_MIN and UINT64_MAX reach the ends of the signed and unsigned integer kinds that ojson
  // stores.
  v["ints"] = ojson::array({0, -7, INT64_MIN, UINT64_MAX});
  v["flags"] = ojson::array({true, false, nullptr});
  v["empty"] = ojson::object({{"o", ojson::object()}, {"a", ojson::array()}});
  v["nested"] = ojson::array({ojson::array({1, ojson::array()}), ojson::object({{"k", "v"}})});
  v["非ASCII键"] = "值";
  // Indent -1 gives the compact one-line form, and 0 breaks lines without indenting. Both must
  // match the library exactly.
  for (int indent : {2, -1, 0, 4})
    EXPECT_EQ(dump_json(v, indent), v.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace)) << indent;
  EXPECT_EQ(dump_json(ojson("x")), "\"x\"");
  EXPECT_EQ(dump_json(ojson(5)), "5");
}

TEST(JsonFile, DoublesInTheirShortestExactForm) {
  ojson v = ojson::object();
  // The literal carries more digits than needed. The expected output keeps the 15 significant
  // digits that still read back as the same double.
  v["p"] = 0.048759888767904797;
  // The list covers an integral double (3.0 keeps its .0), negative zero, the switch from plain to
  // exponent notation between 0.0001 and 1e-05, and the smallest subnormal.
  v["q"] = ojson::array({0.00048534326328621217, 3.0, -0.0, 1e-05, 0.0001, 1e16, 5e-324});
  // NaN and the infinities have no JSON form and are written as null, so these three do not
  // survive a round trip.
  v["bad"] = ojson::array({std::nan(""), HUGE_VAL, -HUGE_VAL});
  EXPECT_EQ(
      dump_json(v),
      "{\n  \"p\": 0.0487598887679048,\n  \"q\": [\n    0.0004853432632862122,\n    3.0,\n    -0.0,\n"
      "    1e-05,\n    0.0001,\n    1e+16,\n    5e-324\n  ],\n  \"bad\": [\n    null,\n    null,\n    null\n  ]\n}");
  EXPECT_EQ(dump_json(v["q"], -1), "[0.0004853432632862122,3.0,-0.0,1e-05,0.0001,1e+16,5e-324]");
  // What is written reads back as the same doubles.
  TempDir dir;
  write_json_atomic(dir.path() / "n.json", v);
  ojson back = must_read_json(dir.path() / "n.json");
  EXPECT_EQ(back["p"].get<double>(), 0.048759888767904797);
  EXPECT_EQ(back["q"], v["q"]);
  // Equality cannot tell -0.0 from 0.0, so the sign bit is checked directly.
  EXPECT_TRUE(std::signbit(back["q"][2].get<double>()));
}

TEST(JsonFile, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  fs::path p = dir.path() / "keep.json";
  write_json_atomic(p, ojson{{"ok", true}});
  fs::create_directory(dir.path() / "blocked.json");  // a folder cannot be replaced by a file
  // The failure must surface as std::runtime_error. The next line shows the earlier file was left
  // untouched.
  EXPECT_THROW(write_json_atomic(dir.path() / "blocked.json", ojson{{"x", 1}}), std::runtime_error);
  EXPECT_EQ(must_read_json(p).dump(), "{\"ok\":true}");
}

TEST(JsonFile, TolerantReading) {
  TempDir dir;
  // Truncated text: the object is opened but never finished.
  std::ofstream(dir.path() / "bad.json") << "{\"a\": ";
  // The byte-order mark in front must be skipped by the reader.
  std::ofstream(dir.path() / "bom.json") << "\xEF\xBB\xBF{\"a\": 1}";
  // read_json_file gives an empty result for both unparsable text and a missing file, without
  // throwing.
  EXPECT_FALSE(read_json_file(dir.path() / "bad.json"));
  EXPECT_FALSE(read_json_file(dir.path() / "missing.json"));
  EXPECT_EQ((must_read_json(dir.path() / "bom.json"))["a"], 1);
  ojson o = {{"s", "x"}, {"n", 2.5}, {"z", 0}, {"e", ""}};
  // json_str falls back when the key holds a number, and json_num gives nothing when the key holds
  // a string.
  EXPECT_EQ(json_str(o, "n", "fb"), "fb");
  EXPECT_EQ(json_num(o, "n"), 2.5);
  EXPECT_FALSE(json_num(o, "s"));
  // Zero and the empty string count as empty values; a non-empty string does not.
  EXPECT_TRUE(json_is_empty_value(o["z"]));
  EXPECT_TRUE(json_is_empty_value(o["e"]));
  EXPECT_FALSE(json_is_empty_value(o["s"]));
}

TEST(JsonFile, NestingBeyondTheLimitIsRefusedBeforeParsing) {
  // A run of openers with no closers is refused by the depth scan before the parser would recurse
  // into it.
  const std::string deep(100000, '[');
  EXPECT_FALSE(parse_json_text(deep));
  // One level past JSON_MAX_DEPTH is refused even when balanced, while exactly JSON_MAX_DEPTH
  // parses.
  EXPECT_FALSE(parse_json_text(std::string(JSON_MAX_DEPTH + 1, '[') + std::string(JSON_MAX_DEPTH + 1, ']')));
  EXPECT_TRUE(parse_json_text(std::string(JSON_MAX_DEPTH, '[') + std::string(JSON_MAX_DEPTH, ']')));
  // Brackets inside strings, escaped quotes included, do not count.
  EXPECT_TRUE(json_depth_within("[\"" + std::string(10, '[') + "\\\"[[\"]", 2));
  // Three levels exceed a limit of 2.
  EXPECT_FALSE(json_depth_within("[[[]]]", 2));
  // parse_json_text also skips a leading byte-order mark.
  EXPECT_EQ((*parse_json_text("\xEF\xBB\xBF[1]"))[0], 1);
}

TEST(LocalTime, DaysAreValidatedBeforeUse) {
  EXPECT_TRUE(is_valid_day("2026-12-16"));
  EXPECT_TRUE(is_valid_day("2024-02-29"));
  // Each string breaks a different rule: a leap day in a year without one, month 13, a one-digit
  // month, a path, trailing text, and a wrong separator.
  for (const char* bad : {"2023-02-29", "2026-13-01", "2026-1-01", "../../etc", "2026-12-16x", "2026/12/16"})
    EXPECT_FALSE(is_valid_day(bad)) << bad;
  EXPECT_EQ(day_compact("2026-12-16"), "20261216");
  // add_days carries over a year end and, going backwards, counts the leap day.
  EXPECT_EQ(add_days("2026-12-31", 1), "2027-01-01");
  EXPECT_EQ(add_days("2024-03-01", -1), "2024-02-29");
  // The clock varies, so only lengths are checked: ten characters for the day and nineteen for the
  // stamp.
  EXPECT_EQ(today_iso().size(), 10u);
  EXPECT_EQ(now_stamp().size(), 19u);
}

TEST(Text, UnicodeAwareHelpers) {
  // Counts code points, not bytes; these four characters take 12 bytes.
  EXPECT_EQ(codepoint_count("莱斯特城"), 4u);
  EXPECT_EQ(utf8_substr("莱斯特城", 1, 2), "斯特");
  // The ideographic space and the no-break space are stripped as well as ASCII whitespace.
  EXPECT_EQ(strip_unicode("\u3000 曼联\t\u00a0"), "曼联");
  EXPECT_EQ(to_lower_unicode("MAN UTD Ünal"), "man utd ünal");
  // Upper-casing ß yields SS, so the result can be longer than the input.
  EXPECT_EQ(to_upper_unicode("straße"), "STRASSE");
  // Empty pieces between adjacent separators are kept.
  EXPECT_EQ(split("a|b||c", "|"), (std::vector<std::string>{"a", "b", "", "c"}));
  // Only the full-width plus is replaced; the full-width digits stay.
  EXPECT_EQ(replace_all("１＋１", "＋", "+"), "１+１");
}
