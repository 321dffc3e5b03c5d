/*
 * Checks the texts that format_for_ai and format_all_for_ai build from FeedMatch records, and the
 * dated file that save_to_file writes. The helper match builds each record through
 * FeedMatch::from_json with fixed teams and kick-off, adding only the pools a case names.
 * without_stamp requires and blanks the one time stamp line, so whole texts can be compared
 * exactly. play_lines then cuts the odds lines of one match block out of a text. The cases cover
 * empty input, the whole mixed text, each play type with full and sparse pools, the combined text
 * with its block cap, odds that are not numbers, and saving under CORVANE_ROOT.
 */
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "base/local_time.h"
#include "base/text.h"
#include "feeds/feed_text.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Every base field is set first, so from_json always has each key it reads, including empty ranks
// and false single-betting flags.
FeedMatch match(const std::string& num, const std::string& date, const char* pools_json = "{}") {
  ojson m = ojson::object();
  m["match_num"] = num;
  m["league"] = "德乙";
  m["match_date"] = date;
  m["match_time"] = "19:30";
  m["match_datetime"] = date + " 19:30:00";
  m["home_team"] = "汉堡";
  m["away_team"] = "柏林联";
  m["home_rank"] = "";
  m["away_rank"] = "";
  m["single_had"] = false;
  m["single_hhad"] = false;
  const ojson pools = ojson::parse(pools_json);
  // Each top-level key of pools_json adds or replaces one field, such as "had", so a case lists
  // only the pools it needs; the default "{}" leaves the record with no pool at all.
  for (const auto& [k, v] : pools.items()) m[k] = v;
  return FeedMatch::from_json(m);
}

// The text with its one time stamp line checked and blanked.
std::string without_stamp(const std::string& text) {
  // The pattern accepts only a full date and a seconds-precision time. A text without it fails the
  // EXPECT but is still returned with nothing replaced, so the later comparison also shows the
  // text.
  static const std::regex stamp("数据时间：\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}");
  EXPECT_TRUE(std::regex_search(text, stamp)) << text;
  return std::regex_replace(text, stamp, "数据时间：T");
}

// Lines of the i-th (from 1) match block after its "对阵：" line, up to its rule.
std::vector<std::string> play_lines(const std::string& text, int i, const std::string& rule) {
  auto lines = split(text, "\n");
  // If no "第i场 " line exists, at ends at lines.size(); the += 3 below then starts past the end and
  // the result is empty instead of reading out of range.
  size_t at = 0;
  while (at < lines.size() && !starts_with(lines[at], "第" + std::to_string(i) + "场 ")) ++at;
  std::vector<std::string> out;
  // The += 3 steps over the header, time and teams lines. Collection stops at the first line equal
  // to rule, so a block without a following rule runs to the end of the text.
  for (at += 3; at < lines.size() && lines[at] != rule; ++at) out.push_back(lines[at]);
  return out;
}

// Some values are empty strings ("7", "3:0", "胜-平") so the cases can show how each play type
// treats an empty odd. Those cases differ from a key that is missing altogether.
const char* FULL_POOLS = R"({
  "had": {"win": "1.44", "draw": "4.10", "lose": "5.60"},
  "hhad": {"win": "2.55", "draw": "3.40", "lose": "2.30", "goal_line": "-1"},
  "ttg": {"0": "12.50", "1": "5.20", "2": "3.40", "3": "3.25", "4": "4.80", "5": "8.50", "6": "15.00", "7": ""},
  "crs": {"1:0": "6.50", "2:0": "7.00", "2:1": "7.00", "3:0": "", "0:0": "12.00", "1:1": "6.25", "2:2": "16.00",
          "0:1": "15.00", "1:2": "18.00", "0:2": "40.00"},
  "hafu": {"胜-胜": "2.05", "胜-平": "", "胜-负": "30.00", "平-胜": "4.20", "平-平": "6.50", "平-负": "13.00",
           "负-胜": "28.00", "负-平": "16.00", "负-负": "11.00"}})";

}  // namespace

TEST(FeedText, EmptyListGivesTheNotice) {
  // Each play type, including one that is not known, gives the same notice when the list is empty.
  for (const char* play : {"had", "crs", "ttg", "hafu", "mix", "other"})
    EXPECT_EQ(format_for_ai({}, play), "当前无在售竞彩足球比赛数据。");
}

TEST(FeedText, MixedTextWhole) {
  FeedMatch a = match("周三001", "2026-12-17", FULL_POOLS);
  a.home_rank = "[德乙2]";
  a.single_had = true;
  a.single_hhad = true;
  // b has an earlier date than a and its hhad has no goal_line, so its handicap header has nothing
  // inside the brackets.
  FeedMatch b = match("周二005", "2026-12-16", R"({"hhad": {"win": "1.90", "draw": "3.50", "lose": "3.20"}})");
  b.away_rank = "[德乙9]";
  b.single_hhad = true;
  // An unknown play type gets the mixed text.
  for (const char* play : {"mix", "bogus"}) {
    std::string want =
        "请分析以下竞彩足球【混合过关】比赛数据，给出每场比赛的预测推荐：\n\n玩法类型：混合过关\n数据时间：T\n"
        "比赛日期：2026-12-16、2026-12-17\n场次数量：2场\n\n" +
        std::string(50, '=') +
        "\n"
        "\n第1场 [周三001] 德乙\n比赛时间：2026-12-17 19:30\n对阵：汉堡[德乙2] VS 柏林联\n"
        "单关：胜平负可单关，让球可单关\n"
        "胜平负赔率：主胜1.44 平4.10 主负5.60\n"
        "让球胜平负(让球-1)：主胜2.55 平3.40 主负2.30\n"
        "总进球赔率：0球@12.50 1球@5.20 2球@3.40 3球@3.25 4球@4.80 5球@8.50 6球@15.00\n"
        "热门比分赔率：1:1@6.25 1:0@6.50 2:0@7.00 2:1@7.00 0:0@12.00 0:1@15.00 2:2@16.00 1:2@18.00\n"
        "半全场赔率：胜-胜@2.05 胜-负@30.00 平-胜@4.20 平-平@6.50 平-负@13.00 负-胜@28.00 负-平@16.00 负-负@11.00\n" +
        std::string(50, '-') +
        "\n"
        "\n第2场 [周二005] 德乙\n比赛时间：2026-12-16 19:30\n对阵：汉堡 VS 柏林联[德乙9]\n"
        "单关：让球可单关\n"
        "让球胜平负(让球)：主胜1.90 平3.50 主负3.20\n" +
        std::string(50, '-') +
        "\n"
        "\n" +
        std::string(50, '=') +
        "\n分析要求：\n"
        "1. 逐场分析胜平负走势，结合赔率和让球盘口判断倾向\n"
        "2. 每场给出推荐结果（主胜/平/主负），标注置信度（高/中/低）\n"
        "3. 分析热门比分的合理性，推荐最可能比分\n"
        "4. 基于半全场赔率判断比赛节奏（先进球方、是否有逆转可能）\n"
        "5. 综合所有场次，推荐2-3个混合过关投注组合（标注预期回报倍数）\n"
        "6. 指出高风险场次（冷门可能性大的比赛）";
    // The same expected text is used for "mix" and "bogus", so this fails if an unknown play type
    // gets any other layout.
    EXPECT_EQ(without_stamp(format_for_ai({a, b}, play)), want) << play;
  }
}

TEST(FeedText, PerPlayBlocks) {
  FeedMatch full = match("周三001", "2026-12-17", FULL_POOLS);
  // A pool record with a missing key shows "-", an empty value shows nothing.
  FeedMatch sparse = match("周三002", "", R"({"had": {"win": "2.10", "draw": ""},
      "ttg": {"0": "9.0", "3": "3.1"}, "hafu": {"胜-胜": "2.05", "平-平": ""}, "crs": {"0:0": "9.50"}})");
  // Blocks in the single-play text end with a 50-dash rule; play_lines stops there.
  const std::string R = std::string(50, '-');
  struct Case {
    const char* play;
    const char* title;
    const FeedMatch* m;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"had",
       "胜平负/让球胜平负",
       &full,
       {"胜平负赔率：主胜1.44 平4.10 主负5.60", "让球胜平负(让球-1)：主胜2.55 平3.40 主负2.30"}},
      {"had", "胜平负/让球胜平负", &sparse, {"胜平负赔率：主胜2.10 平 主负-"}},
      {"crs",
       "比分",
       &full,
       {"参考胜平负：主胜1.44 平4.10 主负5.60", "  主胜比分：1:0@6.50 2:0@7.00 2:1@7.00 3:0@",
        "  平局比分：1:1@6.25 0:0@12.00 2:2@16.00", "  客胜比分：0:1@15.00 1:2@18.00 0:2@40.00"}},
      {"crs", "比分", &sparse, {"参考胜平负：主胜2.10 平 主负-", "  平局比分：0:0@9.50"}},
      {"ttg",
       "总进球数",
       &full,
       {"参考胜平负：主胜1.44 平4.10 主负5.60",
        "总进球赔率：0球@12.50 1球@5.20 2球@3.40 3球@3.25 4球@4.80 5球@8.50 6球@15.00"}},
      {"ttg", "总进球数", &sparse, {"参考胜平负：主胜2.10 平 主负-", "总进球赔率：0球@9.0 3球@3.1"}},
      {"hafu",
       "半全场胜平负",
       &full,
       {"参考胜平负：主胜1.44 平4.10 主负5.60", "  半场胜：胜-胜@2.05 胜-平@ 胜-负@30.00",
        "  半场平：平-胜@4.20 平-平@6.50 平-负@13.00", "  半场负：负-胜@28.00 负-平@16.00 负-负@11.00"}},
      {"hafu",
       "半全场胜平负",
       &sparse,
       {"参考胜平负：主胜2.10 平 主负-", "  半场胜：胜-胜@2.05 胜-平@- 胜-负@-", "  半场平：平-胜@- 平-平@ 平-负@-",
        "  半场负：负-胜@- 负-平@- 负-负@-"}},
  };
  // Each case formats one record, so its block is the first, and the title checked after it comes
  // from the play type.
  for (const auto& c : cases) {
    std::string text = format_for_ai({*c.m}, c.play);
    EXPECT_EQ(play_lines(text, 1, R), c.want) << c.play << " " << c.m->match_num;
    EXPECT_TRUE(starts_with(text, std::string("请分析以下竞彩足球【") + c.title + "】")) << c.play;
    EXPECT_NE(text.find("\n比赛日期：" + std::string(c.m == &sparse ? "未知" : "2026-12-17") + "\n"),
              std::string::npos);
  }
}

// Builds 14 mixed records and one had record. The combined text uses 70-character rules and shows
// at most ten blocks per play type, followed by a count of the rest.
TEST(FeedText, AllPlayTypesText) {
  FeedRecords mix;
  for (int i = 1; i <= 14; ++i)
    mix.push_back(match("周三0" + std::to_string(10 + i), "2026-12-17",
                        R"({"ttg": {"0":"9.0","1":"4.5","2":"3.3","3":"3.4","4":"5.0","5":"9.5","6":"17.0"},
                            "hhad": {"win":"2.0","draw":"3.3","lose":"3.0","goal_line":"+1"},
                            "hafu": {"胜-胜": "", "平-平": ""},
                            "crs": {"1:0":"7.0","0:0":"8.0","2:0":"9.0","1:1":"6.0","0:1":"9.5","2:1":"8.5"}})"));
  // This record has no goal_line and no had pool, so its only line is the handicap one, with "-"
  // after "让球".
  FeedRecords had = {match("周三001", "2026-12-17", R"({"hhad": {"win":"2.0","draw":"3.3","lose":"3.0"}})")};
  // Completion order: mix before had; the text keeps the table order.
  std::string text = without_stamp(format_all_for_ai({{"mix", mix}, {"had", had}}));
  const std::string R = std::string(70, '-');

  // had comes first although the input lists mix first: the order follows the play table, not the
  // input.
  EXPECT_TRUE(starts_with(text, "【竞彩足球5种玩法综合分析数据】\n数据时间：T\n" + std::string(70, '=') +
                                    "\n\n【玩法：胜平负/让球胜平负】\n场次数量：1场\n"));
  EXPECT_EQ(play_lines(text, 1, R), std::vector<std::string>{"让球-：主胜2.0 平3.3 主负3.0"});

  auto mix_at = text.find("【玩法：混合过关】\n场次数量：14场\n");
  ASSERT_NE(mix_at, std::string::npos);
  std::string mix_text = text.substr(mix_at);
  std::vector<std::string> want = {"让球+1：主胜2.0 平3.3 主负3.0", "热门比分：1:1@6.0 1:0@7.0 0:0@8.0 2:1@8.5 2:0@9.0",
                                   "总进球赔率：0球@9.0 1球@4.5 2球@3.3 3球@3.4 4球@5.0 5球@9.5 6球@17.0 7球@-",
                                   "半全场赔率："};
  EXPECT_EQ(play_lines(mix_text, 1, R), want);
  size_t blocks = 0;
  // Counts "\n第" from the mixed section onward; 14 records give 10 blocks and the "还有 4 场" line
  // below.
  for (size_t at = mix_text.find("\n第"); at != std::string::npos; at = mix_text.find("\n第", at + 1)) ++blocks;
  EXPECT_EQ(blocks, 10u);
  EXPECT_TRUE(
      ends_with(text, R + "\n（还有 4 场比赛未显示）\n\n" + std::string(70, '=') +
                          "\n【分析要求】\n1. 请对以上5种玩法进行全面分析\n2. 针对每种玩法给出具体操作建议\n"
                          "3. 推荐高价值的投注组合\n4. 指出需要注意的风险场次\n5. 给出最终的投注建议和预期回报"));
}

// had, ttg and hafu odds are copied into the text unparsed, so "abc" or "--" never raise.
TEST(FeedText, OddsThatAreNotNumbers) {
  // Copied odds texts never fail: they are shown as they are.
  FeedMatch odd = match("周三001", "2026-12-17", R"({"had": {"win":"abc","draw":"3.1","lose":"--"},
      "ttg": {"0":"x"}, "hafu": {"胜-胜":"?"}, "hhad": {"win":"n/a","draw":"3","lose":"3"}})");
  for (const char* play : {"had", "ttg", "hafu", "mix"})
    EXPECT_NE(format_for_ai({odd}, play).find("主胜abc 平3.1 主负--"), std::string::npos) << play;
  EXPECT_NO_THROW(format_all_for_ai({{"had", {odd}}, {"mix", {odd}}}));

  // Correct scores are ranked by their odds: an unreadable one fails the text.
  FeedMatch bad_crs = match("周三002", "2026-12-17", R"({"crs": {"1:0":"7.0","2:0":"abc"}})");
  // crs and mix rank scores by their numeric odds, so "abc" raises FeedTextError in both. The
  // three play types that do not rank scores do not raise.
  for (const char* play : {"crs", "mix"}) EXPECT_THROW(format_for_ai({bad_crs}, play), FeedTextError) << play;
  EXPECT_THROW(format_all_for_ai({{"crs", {bad_crs}}}), FeedTextError);
  for (const char* play : {"had", "ttg", "hafu"}) EXPECT_NO_THROW(format_for_ai({bad_crs}, play)) << play;
}

TEST(FeedText, SaveWritesTheDatedFileWithBom) {
  TempDir dir;
  ScopedEnv root("CORVANE_ROOT", dir.path().string());
  // The file lands directly under CORVANE_ROOT and is named after the play title and today's
  // compact date. The content is prefixed with the three BOM bytes.
  auto path = save_to_file("第一行\n第二行", "crs");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, dir.path() / ("竞彩数据_比分_" + *day_compact(today_iso()) + ".txt"));
  EXPECT_EQ(must_read_text(*path), "\xEF\xBB\xBF第一行\n第二行");
  // A later save of the same day replaces the file; an unknown play type saves under the mixed name.
  ASSERT_TRUE(save_to_file("新", "crs"));
  EXPECT_EQ(must_read_text(*path), "\xEF\xBB\xBF新");
  // "nope" is not a known play type, so the name uses the mixed title.
  EXPECT_EQ(save_to_file("x", "nope")->filename().string(), "竞彩数据_混合过关_" + *day_compact(today_iso()) + ".txt");

  // ROOT that is a file: nothing can be written, the failure is a null path.
  fs::path blocker = dir.path() / "blocker";
  // CORVANE_ROOT now names a regular file, so nothing can be created under it. save_to_file
  // reports this as an empty result instead of throwing.
  write_text_atomic(blocker, "");
  ScopedEnv bad_root("CORVANE_ROOT", blocker.string());
  EXPECT_FALSE(save_to_file("x", "mix"));
}
