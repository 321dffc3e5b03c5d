/*
 * Tests how ctzc records are paired with Jingcai records and take over their odds. Times are read
 * by parse_dt, with date-only values marked as such. Team names are compared after normalising.
 * time_ok decides whether two kickoffs fall inside the window. match_one_ctzc chooses one
 * candidate or none, and apply_jc_odds copies the pools, derived odds and shift notes onto the
 * ctzc record. enrich_ctzc_matches_with_jc_odds runs this over a whole list and fetches the
 * Jingcai list at most once. By default that list comes from a cache filled from the API host.
 */
#include <gtest/gtest.h>

#include "feeds/ctzc_matching_detail.h"
#include "feeds/jczq_mix_matches_detail.h"
#include "support/fake_lottery_server.h"
#include "support/temp_dir.h"

using namespace corvane;

namespace {

// Fixed own odds of 2.5, 3.1 and 2.8, so the tests can see whether they survive or are
// overwritten.
ojson ctzc(const std::string& home, const std::string& away, const std::string& start) {
  return ojson{{"homeTeam", home}, {"awayTeam", away}, {"startTime", start},
               {"winOdds", 2.5},   {"drawOdds", 3.1},  {"loseOdds", 2.8}};
}

ojson jc(const std::string& num, const std::string& home, const std::string& away, const std::string& dt,
         const char* pools = R"({"had": {"win": "2.10", "draw": "3.20", "lose": "3.30"}})") {
  // The date is the first 10 characters, and the time is characters 11 to 15 only when the text
  // has at least 16 characters. For example, "2026-05-02 20:00:00" gives "2026-05-02" and "20:00".
  // The pool JSON is then merged in as top-level keys.
  ojson m = {{"match_num", num},
             {"league", "英超"},
             {"match_date", dt.substr(0, 10)},
             {"match_time", dt.size() >= 16 ? dt.substr(11, 5) : ""},
             {"match_datetime", dt},
             {"home_team", home},
             {"away_team", away}};
  const ojson p = ojson::parse(pools);
  for (const auto& [k, v] : p.items()) m[k] = v;
  return m;
}

// Gives "none" for no match and "?" for a match without a number.
std::string num_of(const std::optional<ojson>& m) { return m ? m->value("match_num", std::string("?")) : "none"; }

}  // namespace

TEST(CtzcMatching, ReadingTimes) {
  struct Case {
    const char* text;
    const char* want;
    bool date_only;
  };
  // A midnight time and a "T"-separated time both count as date only, and fractional seconds are
  // dropped. 2024-02-29 is a valid leap day, while 2025-02-29 is refused below.
  const Case cases[] = {
      {"2026-05-02 19:30:00", "2026-05-02 19:30", false}, {" 2026-05-02 19:30 ", "2026-05-02 19:30", false},
      {"2026-05-02", "2026-05-02 00:00", true},           {"2026-05-02 00:00:00", "2026-05-02 00:00", true},
      {"2026-05-02T19:30:00", "2026-05-02 00:00", true},  {"2026-05-02 19:30:00.123", "2026-05-02 19:30", false},
      {"2024-02-29 10:00", "2024-02-29 10:00", false},
  };
  for (const auto& c : cases) {
    auto dt = parse_dt(c.text);
    ASSERT_TRUE(dt) << c.text;
    EXPECT_EQ(dt->format("%Y-%m-%d %H:%M"), c.want) << c.text;
    EXPECT_EQ(dt->date_only(), c.date_only) << c.text;
  }
  for (const char* bad : {"", "  ", "明天", "2026-13-01", "2025-02-29", "02-05-2026", "2026/05/02 10:00"})
    EXPECT_FALSE(parse_dt(bad)) << bad;
  // Jingcai time falls back on date + time, then the date alone.
  EXPECT_EQ(jc_kickoff(ojson{{"match_datetime", "x"}, {"match_date", "2026-05-02"}, {"match_time", "21:00"}})
                ->format("%Y-%m-%d %H:%M"),
            "2026-05-02 21:00");
  // With only a date present, the kickoff is marked date only.
  EXPECT_TRUE(jc_kickoff(ojson{{"match_date", "2026-05-02"}})->date_only());
  // A blank datetime with no date or time to fall back on gives no kickoff.
  EXPECT_FALSE(jc_kickoff(ojson{{"match_datetime", " "}}));
}

TEST(CtzcMatching, SameTeam) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Empty names never match, and surrounding spaces are ignored. Aliases meet at one canonical
  // name. Dots, hyphens, underscores, spaces and "fc" are dropped. One name may contain the other,
  // but never when one side is a single character.
  const Case cases[] = {
      {"", "曼城", false},
      {"曼城", "", false},
      {" 曼城 ", "曼城", true},
      {"伍尔弗", "狼队", true},  // one canonical name
      {"Aberdeen F.C.", "Aberdeen", true},
      {"St. Mirren", "St-Mirren", true},
      {"Ross_County fc", "RossCounty", true},
      {"柏林联合", "柏林联", true},
      {"Q", "QZ Rovers", false},  // one character never contains
      {"曼城", "曼联", false},
  };
  for (const auto& c : cases) EXPECT_EQ(names_same(c.a, c.b), c.same) << c.a << " / " << c.b;
  // Drops the "F." and "C." parts, spaces, hyphens, the underscore, the middle dot and the
  // trailing "fc", while keeping "ö".
  EXPECT_EQ(compact_name(" F. C. Köln-Ehrenfeld_II·fc "), "KölnEhrenfeldII");
}

TEST(CtzcMatching, TimeWindowAndShiftNotes) {
  struct Case {
    const char* ctzc_time;
    const char* jc_time;
    bool inside;
    const char* note;
  };
  // A date-only ctzc time is anchored at 12:00 of that day with a 48-hour window, so 2026-05-04
  // 12:00 is inside and one second later is outside. A date-only time gets a note only when the
  // day differs. With full times, a 1.5-hour shift gets no note, while 2 hours later or 2.5 hours
  // earlier does.
  const Case cases[] = {
      {"2026-05-02 00:00:00", "2026-05-03 19:00:00", true,
       "官方已改开赛时间：传统足彩日期 2026-05-02 → 竞彩 2026-05-03 19:00"},
      {"2026-05-02", "2026-05-02 21:00:00", true, nullptr},  // date only, same day: no note
      {"2026-05-02", "2026-05-04 12:00:00", true, "官方已改开赛时间：传统足彩日期 2026-05-02 → 竞彩 2026-05-04 12:00"},
      {"2026-05-02", "2026-05-04 12:00:01", false,  // 48 h from the 12:00 anchor, plus one second
       "官方已改开赛时间：传统足彩日期 2026-05-02 → 竞彩 2026-05-04 12:00"},
      {"2026-05-02 20:00:00", "2026-05-02 21:30:00", true, nullptr},
      {"2026-05-02 20:00", "2026-05-02 22:00:00", true, "官方已推迟开赛：2026-05-02 20:00 → 2026-05-02 22:00"},
      {"2026-05-02 20:00:00", "2026-05-02 17:30:00", true, "官方已提前开赛：2026-05-02 20:00 → 2026-05-02 17:30"},
      {"2026-05-02 20:00:00", "2026-05-04 20:00:00", true, "官方已推迟开赛：2026-05-02 20:00 → 2026-05-04 20:00"},
      {"", "2026-05-04 20:00:00", true, nullptr},
  };
  for (const auto& c : cases) {
    ojson t = ctzc("A", "B", c.ctzc_time);
    ojson j = jc("001", "A", "B", c.jc_time);
    EXPECT_EQ(time_ok(ctzc_kickoff(t), jc_kickoff(j)).first, c.inside) << c.ctzc_time << " " << c.jc_time;
    auto note = detect_kickoff_shift(t, j);
    EXPECT_EQ(note.value_or("-"), c.note ? c.note : "-") << c.ctzc_time << " " << c.jc_time;
  }
  // With no ctzc time the pair is inside the window, and its second value is 1e9.
  EXPECT_EQ(time_ok(std::nullopt, parse_dt("2026-05-02")), std::make_pair(true, 1000000000.0));
  // The third argument true gives the note for a unique name match. The current Jingcai kickoff is
  // appended when it can be read, and left out otherwise.
  EXPECT_EQ(detect_kickoff_shift(ctzc("A", "B", "2026-05-02 20:00"), jc("1", "A", "B", "2026-05-02 20:30:00"), true),
            "队名唯一对齐且时间超48小时，按延迟改期处理 竞彩现开赛 2026-05-02 20:30");
  EXPECT_EQ(detect_kickoff_shift(ctzc("A", "B", ""), ojson{{"home_team", "A"}}, true),
            "队名唯一对齐且时间超48小时，按延迟改期处理");
}

TEST(CtzcMatching, ChoosingTheJingcaiMatch) {
  const std::string t0 = "2026-05-02 18:00:00";
  struct Case {
    const char* what;
    std::vector<ojson> list;
    std::string ctzc_time;
    std::string want;
  };
  // Per the labels: kickoffs 2 and 2.5 hours away are too close to choose between, while 2 and 4
  // hours or 13 and 13.5 hours pick the nearer. Equal distances keep list order. Home is compared
  // only with home. With no ctzc time the first name match wins. A kickoff 72 hours later gives
  // none when there are two candidates or no usable odds.
  const std::vector<Case> cases = {
      {"2 h and 2.5 h: ambiguous",
       {jc("a", "狼队", "曼城", "2026-05-02 20:30:00"), jc("b", "狼队", "曼城", "2026-05-02 20:00:00")},
       t0,
       "none"},
      {"2 h and 4 h: the nearer",
       {jc("far", "狼队", "曼城", "2026-05-02 22:00:00"), jc("near", "狼队", "曼城", "2026-05-02 16:00:00")},
       t0,
       "near"},
      {"13 h and 13.5 h: the nearer",
       {jc("b", "狼队", "曼城", "2026-05-03 07:30:00"), jc("a", "狼队", "曼城", "2026-05-03 07:00:00")},
       t0,
       "a"},
      {"equal distances keep list order",
       {jc("x", "狼队", "曼城", "2026-05-03 18:00:00"), jc("y", "狼队", "曼城", "2026-05-01 18:00:00")},
       t0,
       "x"},
      {"home compared with home only", {jc("swap", "曼城", "狼队", "2026-05-02 18:00:00")}, t0, "none"},
      {"spelling through the normaliser", {jc("n", "伍尔弗汉普顿", "曼城", "2026-05-02 18:00:00")}, t0, "n"},
      {"no time: first name candidate",
       {jc("p", "狼队", "曼城", "2026-05-02 18:00:00"), jc("q", "狼队", "曼城", "2026-05-02 18:30:00")},
       "",
       "p"},
      {"72 h later, twice: none",
       {jc("r", "狼队", "曼城", "2026-05-05 18:00:00"), jc("s", "狼队", "曼城", "2026-05-05 19:00:00")},
       t0,
       "none"},
      {"72 h later without odds: none",
       {jc("u", "狼队", "曼城", "2026-05-05 18:00:00", R"({"had": {}, "hhad": {"win": "0"}})")},
       t0,
       "none"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(num_of(match_one_ctzc(ctzc("狼队", "曼城", c.ctzc_time), c.list)), c.want) << c.what;

  // Found only by names, 72 h later, with odds: a marked copy; the listed record stays as it was.
  std::vector<ojson> list = {jc("d", "狼队", "曼城", "2026-05-05 18:00:00", R"({"ttg": {"0": "9.0"}})"),
                             jc("o", "切尔西", "曼城", "2026-05-02 18:00:00")};
  auto picked = match_one_ctzc(ctzc("狼队", "曼城", t0), list);
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->value("_matched_as_delay", false), true);
  // The mark is set on the returned copy only, and the listed record is left unchanged.
  EXPECT_FALSE(list[0].contains("_matched_as_delay"));
  ojson t = ctzc("狼队", "曼城", t0);
  // Applying the marked copy sets the delay flag and a postponed note built from both kickoffs.
  apply_jc_odds(t, *picked);
  EXPECT_EQ(t["_jc_delayed"], true);
  EXPECT_EQ(t["_jc_delay_note"], "官方已推迟开赛：2026-05-02 18:00 → 2026-05-05 18:00");
}

TEST(CtzcMatching, CopyingTheOdds) {
  // "had" has an empty draw, so no valid triple. "hhad" keys h/d/a become win/draw/lose and
  // goalLine becomes goal_line. The empty "ttg" is dropped.
  const char* pools = R"({
    "had": {"win": "1.50", "draw": "", "lose": "5.00"},
    "hhad": {"h": "0", "d": "3.40", "a": "2.30", "goalLine": "-1"},
    "crs": {"1:0": "6.50", "2:0": "9.00", "2:1": "8.00", "0:0": "9.50", "1:1": "6.00", "0:1": "8.50"},
    "ttg": {}, "hafu": {"胜-胜": "2.05"}})";
  // The padded datetime must come out trimmed in _jc_kickoff. With match_num removed, the number
  // is taken from matchNumStr.
  ojson j = jc("", "狼队", "曼城", " 2026-05-02 20:00:00 ", pools);
  j.erase("match_num");
  j["matchNumStr"] = "周六001";

  ojson t = ctzc("狼队", "曼城", "2026-05-02 20:00:00");
  t["keep"] = "x";
  apply_jc_odds(t, j);
  EXPECT_FALSE(t.contains("had"));  // no valid triple
  EXPECT_EQ(t["hhad"], ojson::parse(R"({"win": "0", "draw": "3.40", "lose": "2.30", "goal_line": "-1"})"));
  EXPECT_EQ(t["goal_line"], "-1");
  EXPECT_EQ(t["crs"], j["crs"]);
  EXPECT_FALSE(t.contains("ttg"));
  EXPECT_EQ(t["hafu"], j["hafu"]);
  // Without a valid "had" triple, the odds come from the score pool as the reciprocal of the
  // summed reciprocals, rounded to three places. Win: 1/6.5+1/9+1/8 = 0.38996, giving 2.564. Draw:
  // 1/9.5+1/6 = 0.27193, giving 3.677. Lose: the only entry, 0:1, gives 8.5.
  EXPECT_EQ(t["winOdds"], 2.564);
  EXPECT_EQ(t["drawOdds"], 3.677);
  EXPECT_EQ(t["loseOdds"], 8.5);
  EXPECT_EQ(t["_odds_source"], "jczq_crs");
  // Only the pools that were actually copied are listed, upper-cased, in HHAD, CRS, HAFU order.
  EXPECT_EQ(t["_jc_pools"], ojson::parse(R"(["HHAD", "CRS", "HAFU"])"));
  EXPECT_EQ(t["_jc_match_num"], "周六001");
  EXPECT_EQ(t["_jc_kickoff"], "2026-05-02 20:00:00");
  EXPECT_EQ(t["_jc_delayed"], false);
  EXPECT_EQ(t["_jc_delay_note"], "");
  EXPECT_EQ(t["keep"], "x");

  // A valid triple wins over the scores; without overwrite the own odds stay.
  ojson full = jc("7", "狼队", "曼城", "2026-05-02 20:00:00",
                  R"({"had": {"win": "2.10", "draw": "3.20", "lose": "3.30"}, "hhad": {"win": "", "h": "1.9"},
                      "crs": {"1:0": "6.50"}})");
  ojson own = ctzc("狼队", "曼城", "2026-05-02 20:00:00");
  // With overwrite false the own odds stay, although the pools and _jc_pools are still copied.
  apply_jc_odds(own, full, false);
  EXPECT_EQ(own["had"], ojson::parse(R"({"win": 2.1, "draw": 3.2, "lose": 3.3})"));
  // An empty "win" falls back to "h", and the missing keys become null. A null goal line adds no
  // top-level goal_line.
  EXPECT_EQ(own["hhad"], ojson::parse(R"({"win": "1.9", "draw": null, "lose": null, "goal_line": null})"));
  EXPECT_FALSE(own.contains("goal_line"));
  EXPECT_EQ(own["winOdds"], 2.5);
  EXPECT_EQ(own["loseOdds"], 2.8);
  EXPECT_FALSE(own.contains("_odds_source"));
  EXPECT_EQ(own["_jc_pools"], ojson::parse(R"(["HAD", "HHAD", "CRS"])"));
  // With overwrite true, the valid "had" triple replaces the own odds and the source becomes
  // "jczq".
  apply_jc_odds(own, full, true);
  EXPECT_EQ(own["winOdds"], 2.1);
  EXPECT_EQ(own["_odds_source"], "jczq");
}

TEST(CtzcMatching, WholeList) {
  // The counter shows the fetch is lazy: no call for an empty list, and one call for a whole list.
  int fetches = 0;
  std::vector<ojson> jc_list = {jc("001", "狼队", "曼城", "2026-05-02 20:00:00"),
                                jc("002", "切尔西", "阿森纳", "2026-05-03 19:00:00")};
  auto fetch = [&] {
    ++fetches;
    return jc_list;
  };
  std::vector<ojson> none;
  auto c = enrich_ctzc_matches_with_jc_odds(none, true, fetch);
  EXPECT_EQ(fetches, 0);
  EXPECT_EQ(to_json(c), ojson::parse(R"({"matched": 0, "jc_total": 0, "delayed": 0})"));

  std::vector<ojson> list = {ctzc("狼队", "曼城", "2026-05-02 20:00"), ctzc("切尔西", "阿森纳", "2026-05-02"),
                             ctzc("热刺", "富勒姆", "2026-05-02")};
  c = enrich_ctzc_matches_with_jc_odds(list, true, fetch);
  EXPECT_EQ(fetches, 1);
  // The third fixture finds no Jingcai pair and is left without _jc_pools.
  EXPECT_EQ(to_json(c), ojson::parse(R"({"matched": 2, "jc_total": 2, "delayed": 1})"));
  EXPECT_EQ(list[1]["_jc_match_num"], "002");
  EXPECT_FALSE(list[2].contains("_jc_pools"));

  std::vector<ojson> untouched = {ctzc("狼队", "曼城", "2026-05-02 20:00")};
  // An empty Jingcai list leaves each record exactly as it was.
  c = enrich_ctzc_matches_with_jc_odds(untouched, true, [] { return std::vector<ojson>{}; });
  EXPECT_EQ(to_json(c), ojson::parse(R"({"matched": 0, "jc_total": 0, "delayed": 0})"));
  EXPECT_EQ(untouched[0], ctzc("狼队", "曼城", "2026-05-02 20:00"));
}

TEST(CtzcMatching, DefaultListIsTheCachedMixedPool) {
  FakeLotteryServer server;
  ScopedEnv host("CORVANE_API_HOST", server.base_url());
  // The cache is reset before and after, so neither this test nor later tests see a leftover list.
  jc_cache() = JcCache{};
  std::vector<ojson> list = {ctzc("汉堡", "沙尔克04", "2026-03-07 01:30"), ctzc("热刺", "富勒姆", "2026-03-07")};
  // With no fetch given, the list comes from the fake server named by CORVANE_API_HOST.
  auto c = enrich_ctzc_matches_with_jc_odds(list);
  EXPECT_EQ(to_json(c), ojson::parse(R"({"matched": 1, "jc_total": 5, "delayed": 0})"));
  EXPECT_EQ(list[0]["_jc_match_num"], "周五002");
  // A second list within 180 s reuses the fetched one.
  const size_t requests = server.request_count(FakeLotteryServer::ONSALE_PATH);
  ASSERT_GT(requests, 0u);
  std::vector<ojson> again = {ctzc("汉堡", "沙尔克04", "2026-03-07")};
  EXPECT_EQ(enrich_ctzc_matches_with_jc_odds(again).matched, 1);
  // An unchanged request count shows that the second call used the cached list.
  EXPECT_EQ(server.request_count(FakeLotteryServer::ONSALE_PATH), requests);
  jc_cache() = JcCache{};
}
