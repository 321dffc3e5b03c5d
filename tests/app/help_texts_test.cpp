// The guide, risk statement and about text: their fixed structure, and the
// facts the guide must restate (thresholds, limits, file places).
#include "app/help_texts.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_info.h"
#include "app/cli_run.h"
#include "support/temp_dir.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

const std::string BAR = "————————————————";

// Splits on '\n' only and keeps empty pieces, so a text ending in a line feed gives a final empty
// string: "a\nb\n" gives {"a", "b", ""}, and "" gives {""}. The tests below count on that trailing
// piece.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::string::size_type start = 0;
  while (true) {
    auto nl = text.find('\n', start);
    out.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) return out;
    start = nl + 1;
  }
}

// Returns npos for an empty or all-space line. Callers skip empty lines first, so an all-space
// line reaches the 2-or-4 check as npos and fails it.
std::size_t indent_of(const std::string& line) { return line.find_first_not_of(' '); }

// Every sub-string must occur, each after the previous one.
void expect_in_order(const std::string& text, const std::vector<std::string>& parts) {
  // pos moves past each match, so a repeated part must occur again later: {"ab", "ab"} needs two
  // separate hits. The ASSERT leaves only this helper, but the calling test is still marked
  // failed.
  std::string::size_type pos = 0;
  for (const auto& p : parts) {
    auto at = text.find(p, pos);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: " << p;
    pos = at + p.size();
  }
}

}  // namespace

TEST(RiskFull, TitleThreeHeadingsAndIndentation) {
  const std::vector<std::string> lines = lines_of(risk_full());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "风险与责任声明");
  // The statement ends with a line feed, which help_text relies on when it joins the statement to
  // the guide.
  EXPECT_EQ(risk_full().back(), '\n');

  std::vector<std::string> headings;
  // Starts at 1 so the unindented title is not held to the indentation rule.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.empty()) continue;
    const std::size_t ind = indent_of(l);
    // Only two levels exist. A line of spaces only gives npos and fails here too.
    ASSERT_TRUE(ind == 2 || ind == 4) << "bad indentation: [" << l << "]";
    if (ind == 2) {
      // Headings are kept without their two-space indent so they can be compared as plain titles.
      headings.push_back(l.substr(2));
    } else {
      EXPECT_FALSE(headings.empty()) << "line before any heading: " << l;
    }
  }
  EXPECT_EQ(headings, (std::vector<std::string>{"一、核心风险声明", "二、理性投注指南", "三、责任声明"}));
  // Key phrases of the statement in reading order, spread over all three headings.
  expect_in_order(risk_full(), {"竞彩本质", "系统能力边界", "不能预测赛果", "不承诺任何中奖", "娱乐", "借钱",
                                "中国体育彩票官方渠道", "使用者自行承担", "不承担任何法律责任"});
}

TEST(HelpGuide, TenBannersInOrderSeparatedByTwoEmptyLines) {
  // Splits the guide at each run of two empty lines and checks that each section opens with bar,
  // title, bar and keeps the same two indentation levels.
  const std::string& g = help_guide();
  const std::vector<std::string> expected = {
      "新手 5 分钟上手",
      "这个工具是干什么的（以及不是什么）",
      "概念说明（建议先读这一节）",
      "界面认识（从上到下）",
      "筛选怎么用（对照数字）",
      "五种出号分别干什么",
      "两种常用读法（仅供学习，不是购彩建议）",
      "存档、对照、文件在哪",
      "常见问题",
      "版权与联系",
  };
  // An em dash is three bytes in UTF-8, so sixteen of them are 48 bytes. A source saved in another
  // encoding would fail here before the bar comparisons below.
  ASSERT_EQ(BAR.size(), 16u * 3u);  // sixteen em dashes of three bytes each

  // The guide is its sections joined by exactly two empty lines; no section holds two in a row.
  std::vector<std::string> sections;
  std::string::size_type start = 0;
  while (true) {
    // "\n\n\n" is the end of one line followed by two empty lines.
    auto sep = g.find("\n\n\n", start);
    sections.push_back(g.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
    if (sep == std::string::npos) break;
    start = sep + 3;
    // A fourth line feed right after the separator would mean three empty lines. At the very end
    // of the guide, g[start] is the string's terminating null, not '\n'.
    ASSERT_NE(g[start], '\n') << "more than two empty lines before section " << sections.size() + 1;
  }
  // Ten sections, matching the ten expected titles.
  ASSERT_EQ(sections.size(), expected.size());
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const std::vector<std::string> lines = lines_of(sections[i]);
    // The minimum is bar, title, bar and one line of content.
    ASSERT_GE(lines.size(), 4u) << expected[i];
    EXPECT_EQ(lines[0], BAR);
    EXPECT_EQ(lines[1], expected[i]);
    EXPECT_EQ(lines[2], BAR);
    // A last section ending in an empty line would also mean the guide ends with a line feed. So
    // the guide itself has no trailing line feed, and help_text adds it.
    EXPECT_FALSE(lines.back().empty()) << "section ends with an empty line: " << expected[i];
    for (std::size_t k = 3; k < lines.size(); ++k) {
      if (lines[k].empty()) continue;
      const std::size_t ind = indent_of(lines[k]);
      EXPECT_TRUE(ind == 2 || ind == 4) << "bad indentation in " << expected[i] << ": [" << lines[k] << "]";
    }
  }

  // The full help is the risk statement (already ending in '\n'), one empty line, the guide, and
  // one closing line feed.
  EXPECT_EQ(help_text(), risk_full() + "\n" + help_guide() + "\n");
  // rfind with position 0 is a prefix test: the help starts with the statement's title line.
  EXPECT_EQ(help_text().rfind("风险与责任声明\n", 0), 0u);
}

// The list follows the guide from its first section to its tenth. Each search starts after the
// previous hit, so a fact placed in an earlier section than listed is not found. The numbers
// (thresholds 0.35, 2, 4.0, 2.6, ±0.8, the limits of 8, 4 and 6 matches, and 81 as 3×3×3×3) sit
// among the section's own terms.
TEST(HelpGuide, StatesEveryFactInItsSectionOrder) {
  // One list in guide order: a fact found out of order sits in the wrong section.
  expect_in_order(help_guide(), {
                                    // 1 新手
                                    "分析 → 筛选 → 出号",
                                    "今日在售",
                                    "1 到几分钟",
                                    "状态行",
                                    "本场明细",
                                    "净胜",
                                    "箭头",
                                    "近乎",
                                    "深让",
                                    "应用筛选",
                                    "全选当前表",
                                    "胜平负串",
                                    "最多 8 场",
                                    "胜平",
                                    "负平",
                                    "比分串",
                                    "最多 4 场",
                                    "平局串",
                                    "总进球串",
                                    "0～7+",
                                    "最多 6 场",
                                    "深让对照",
                                    "查看",
                                    "复制出号",
                                    "风险声明",
                                    "复制本场",
                                    "导出全部文本",
                                    "txt",
                                    "官方渠道",
                                    "更新最近赛果",
                                    "对照赛果",
                                    "存档",
                                    "打开存档",
                                    // 2 what it is
                                    "期望进球 λ",
                                    "官方过关限制",
                                    "不承诺中奖",
                                    "平均值",
                                    "Miravolt 软件套件",
                                    "同一套 λ",
                                    // 3 concepts, sub-headings in order with their numbers
                                    "【λ（lambda，期望进球）】",
                                    "泊松分布",
                                    "λ主 1.6",
                                    "λ客 1.1",
                                    "0.5",
                                    "2.7",
                                    "60%",
                                    "【净胜】",
                                    "净胜 = λ主 − λ客",
                                    "+0.20",
                                    "+1.80",
                                    "【总量】",
                                    "总量 = λ主 + λ客",
                                    "≥4",
                                    "大球",
                                    "≤2.6",
                                    "小球",
                                    "不是官方玩法名称",
                                    "【让球（盘口 / goal line）】",
                                    "-1、-2、+1",
                                    "至少为 2",
                                    "大胜穿盘",
                                    "【泊松比分 / 合理·次合理·不宜】",
                                    "合理",
                                    "次合理",
                                    "不宜 / 不合理",
                                    "不是赔率",
                                    "【过关、串、注】",
                                    "4 串 1",
                                    "3×3×3×3 = 81 注",
                                    "胜平负 / 让球胜平负 2～8 场",
                                    "总进球 2～6 场",
                                    "比分、半全场 2～4 场",
                                    "票1、票2",
                                    "候补",
                                    "【一种逻辑一串】",
                                    // 4 the window
                                    "分析今日在售",
                                    "覆盖",
                                    "使用说明 / 作者与版权",
                                    "存档日期 + 打开存档",
                                    "最近 14 天",
                                    "全部、深让、近乎、大球、小球、主强、客强、盘深于形态",
                                    "默认 0.35",
                                    "0.1",
                                    "默认 2",
                                    "±1",
                                    "每场比分数可选 2 / 3 / 4",
                                    "2 或 3",
                                    "拖动",
                                    "合理 / 次合理 / 不宜",
                                    "周六021",
                                    "联赛、对阵、λ主、λ客、净胜、总量、来源、让球",
                                    "对照",
                                    "「图库 n 场」",
                                    // 5 filters with their numbers
                                    "全部：",
                                    "深让：|让球| ≥ 门槛（默认 2）",
                                    "近乎：|净胜| ≤ 带宽（默认 0.35）",
                                    "大球：总量 ≥ 4.0",
                                    "小球：总量 ≤ 2.6",
                                    "主强：净胜 ≥ +0.8",
                                    "客强：净胜 ≤ −0.8",
                                    "盘深于形态：",
                                    // 6 ticket kinds
                                    "胜平负串（最多 8 场）",
                                    "单选和双选",
                                    "比分串（最多 4 场）",
                                    "2 个平局比分",
                                    "平局串（平≤8 / 比分≤4）",
                                    "1 注",
                                    "1:1、0:0、2:2",
                                    "总进球串（最多 6 场）",
                                    "深让对照（让球≤8）",
                                    "不是稳胆",
                                    "胜平负串 / 比分串 / 平局串 / 总进球串 / 深让对照 / 赛果对照",
                                    // 7 two readings
                                    "读深让 ±2",
                                    "读近乎",
                                    "0.35",
                                    "0.45",
                                    // 8 files
                                    "exports/lambda_reports/lambda_YYYYMMDD.json",
                                    "同名的 txt",
                                    "data/jcw_history.db",
                                    "主/平/客",
                                    "前 3",
                                    "lambda_accuracy.json",
                                    // 9 questions
                                    "exports/lambda_reports/lambda_ui.json",
                                    // 10 credit
                                    AUTHOR,
                                    ORGANISATION,
                                    EMAIL,
                                    CHAT_GROUP,
                                    MESSENGER_ID,
                                    OWNERSHIP,
                                    "风险与责任声明见本说明开头",
                                });
}

TEST(HelpGuide, QuestionsAndAnswersAlternate) {
  const std::string& g = help_guide();
  // Both titles are searched with a line feed on each side, so only the heading lines match and
  // not the same words inside running text.
  const auto from = g.find("\n常见问题\n");
  const auto to = g.find("\n版权与联系\n");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  std::string expect = "Q";
  int pairs = 0;
  // The range runs from the FAQ title line to just before the credit title, so it also holds the
  // bars and empty lines around both headings. Those are skipped.
  for (const std::string& l : lines_of(g.substr(from, to - from))) {
    if (l.empty() || l == BAR || l == "常见问题") continue;
    // Compares one byte after the indentation, which is enough because Q and A are ASCII.
    ASSERT_EQ(l.substr(indent_of(l), 1), expect) << l;
    if (expect == "A") ++pairs;
    expect = expect == "Q" ? "A" : "Q";
  }
  // Ending with "Q" expected means the last line read was an answer.
  EXPECT_EQ(expect, "Q") << "a question without answer";
  // Six question-and-answer pairs, counted once per answer.
  EXPECT_EQ(pairs, 6);
}

TEST(AboutText, LineByLine) {
  // Exactly 13 pieces, and lines[12] is text, so the about text has no trailing line feed.
  const std::vector<std::string> lines = lines_of(about_text());
  ASSERT_EQ(lines.size(), 13u);
  // Two spaces separate the name from the version.
  EXPECT_EQ(lines[0], "Corvane  1.0");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "软件名称：Corvane");
  EXPECT_EQ(lines[3], "所属套件：Miravolt（竞彩足球分析）");
  EXPECT_EQ(lines[4], "版本：1.0（2026）");
  EXPECT_EQ(lines[5], "");
  // The credit block: the same two lines as the report file.
  EXPECT_EQ(lines[6], credit_line());
  EXPECT_EQ(lines[7], contact_line());
  const std::string block = lines[6] + "\n" + lines[7];
  // All six credit constants must appear somewhere in the two-line block.
  for (const char* v : {AUTHOR, ORGANISATION, EMAIL, CHAT_GROUP, MESSENGER_ID, OWNERSHIP})
    EXPECT_NE(block.find(v), std::string::npos) << v;
  EXPECT_EQ(lines[8], "");
  // The licence line must name the author and the MIT licence, without pinning its full wording.
  EXPECT_NE(lines[9].find(AUTHOR), std::string::npos);
  EXPECT_NE(lines[9].find("MIT 许可证"), std::string::npos) << lines[9];
  EXPECT_EQ(lines[10], "");
  EXPECT_EQ(lines[11], "风险与责任：详见「使用说明」。本系统只做公开数据统计展示，不能预测赛果，");
  EXPECT_EQ(lines[12], "无中奖承诺，输出非投注建议。投注损失由使用者自行承担。");
}

TEST(ReportFile, CarriesTheCreditLinesAndEndsWithTheNotice) {
  // The programs' root is pointed at the temporary folder, so the report and anything else written
  // beside it stay inside it.
  TempDir dir;
  ScopedEnv root("CORVANE_ROOT", dir.path().string());
  // The returned path is the one read back, so a save that chose another name is still checked.
  const fs::path out = save_reports({}, dir.path() / "r.txt");
  // Binary mode reads the line feeds exactly as written.
  std::ifstream in(out, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::vector<std::string> lines = lines_of(ss.str());
  // An empty match list gives a header line, the two credit lines, a count of zero and the short
  // risk notice.
  ASSERT_EQ(lines.size(), 6u);  // five lines, then the empty rest after the final line feed
  EXPECT_EQ(lines[0].rfind("Corvane  ", 0), 0u);
  EXPECT_EQ(lines[1], "作者：Corvane 项目组  单位：Corvane 开源项目  邮箱：未公开");
  EXPECT_EQ(lines[2], "交流群：未设立  联系：未公开  版权所有 © Corvane 项目组  许可证：MIT");
  EXPECT_EQ(lines[3], "共 0 场");
  // The report ends with the short notice, unlike the about text, which points to the guide.
  EXPECT_EQ(lines[4], RISK_BRIEF);
  EXPECT_EQ(lines[5], "");
}
