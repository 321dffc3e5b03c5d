/*
 * Turns lists of on-sale football matches into plain Chinese prompt texts, either one per play
 * type through format_for_ai or one covering every play type through format_all_for_ai, and writes
 * such a text to a dated file. Each FeedMatch is first converted with to_json, and small helpers
 * then read its pools (had, hhad, crs, ttg, hafu), treating a missing or empty pool as absent and
 * a missing field as "-". The per-play texts share one frame built by per_play_text: the
 * format_header lines, then for each match its basic lines, its play lines and a dash rule, and
 * finally a list of requirements. Correct-score pools are ranked by their odds, and an odds value
 * that cannot be read as a number throws FeedTextError out of the formatting calls.
 */
#include "feeds/feed_text.h"

#include <algorithm>
#include <ctime>
#include <set>
#include <utility>

#include "base/local_time.h"
#include "base/logging.h"
#include "base/numbers.h"
#include "base/paths.h"
#include "base/text.h"
#include "feeds/feed_text_detail.h"
#include "feeds/lottery_on_sale_client.h"
#include "feeds/market_lines.h"

namespace corvane {

namespace {

// The 50-wide rules frame the per-play texts and the 70-wide rules frame the combined text.
const std::string RULE_50_EQ(50, '=');
const std::string RULE_50_DASH(50, '-');
const std::string RULE_70_EQ(70, '=');
const std::string RULE_70_DASH(70, '-');

// format_all_for_ai emits play types in this order, whatever the order of its input. Entries whose
// key is not listed here are never shown.
const char* const PLAY_ORDER[] = {"had", "crs", "ttg", "hafu", "mix"};
// Row-major grid with the first result as the row: hafu_lines reads label row*3+col, so the order
// must stay grouped by the first result. The labels must equal the keys of the hafu pool.
const char* const HAFU_LABELS[] = {"胜-胜", "胜-平", "胜-负", "平-胜", "平-平", "平-负", "负-胜", "负-平", "负-负"};

// A pool that is present and non-empty.
const ojson* pool(const ojson& match, const char* key) {
  // A non-object match yields nullptr, so callers can use the `if (const ojson* p = pool(...))`
  // form without further checks.
  if (!match.is_object()) return nullptr;
  auto it = match.find(key);
  // A pool that is present but empty counts as absent, so it produces no line at all.
  if (it == match.end() || json_is_empty_value(*it)) return nullptr;
  return &*it;
}

// A pool field: "-" when the key is missing, the stored text otherwise.
std::string field(const ojson& p, const char* key) {
  if (!p.is_object()) return "-";
  auto it = p.find(key);
  // A present but empty value still goes through odds_text; only has_value treats it as missing.
  return it == p.end() ? "-" : odds_text(*it);
}

// True only when the key exists and its value is not empty; ttg_entries uses this to drop blank
// odds.
bool has_value(const ojson& p, const std::string& key) {
  if (!p.is_object()) return false;
  auto it = p.find(key);
  return it != p.end() && !json_is_empty_value(*it);
}

std::string wdl_tail(const ojson& p) {
  return "主胜" + field(p, "win") + " 平" + field(p, "draw") + " 主负" + field(p, "lose");
}

// One correct-score entry: sort_key orders it by odds (lowest first), and home and away are the
// parsed goals used to group it by outcome.
struct ScoreOdds {
  std::string score;
  std::string odds;
  double sort_key;
  int home;
  int away;
};

// The scores of a correct-score pool with their ranking values, in map order.
// Keys that are not "h:a" are left out; an empty value ranks as 999.
std::vector<ScoreOdds> score_list(const ojson& crs) {
  std::vector<ScoreOdds> out;
  if (!crs.is_object()) return out;
  for (const auto& [key, value] : crs.items()) {
    auto colon = key.find(':');
    if (colon == std::string::npos) continue;
    auto h = parse_int(std::string_view(key).substr(0, colon));
    auto a = parse_int(std::string_view(key).substr(colon + 1));
    // Both sides must parse and fit in int, so keys such as "1:" or "x:2" are skipped; "2:1" gives
    // home 2 and away 1.
    if (!h || !a || !std::in_range<int>(*h) || !std::in_range<int>(*a)) continue;
    // An empty odds value keeps 999, which sorts after any real odds in the ascending order used
    // by cheapest_scores.
    double rank = 999.0;
    if (!json_is_empty_value(value)) {
      std::optional<double> v = value.is_number()   ? std::optional<double>(value.get<double>())
                                : value.is_string() ? parse_number(value.get_ref<const std::string&>())
                                                    : std::nullopt;
      // A value that is neither a number nor numeric text aborts the whole text instead of being
      // left out.
      if (!v) throw FeedTextError("比分赔率无法排序: " + key + "@" + odds_text(value));
      rank = *v;
    }
    out.push_back({key, odds_text(value), rank, static_cast<int>(*h), static_cast<int>(*a)});
  }
  return out;
}

std::vector<ScoreOdds> cheapest_scores(std::vector<ScoreOdds> scores, size_t n) {
  // The stable sort keeps the pool's iteration order among equal odds.
  std::stable_sort(scores.begin(), scores.end(), [](const auto& x, const auto& y) { return x.sort_key < y.sort_key; });
  // An n at or above the size keeps every entry, which crs_lines relies on to sort a group without
  // cutting it.
  if (scores.size() > n) scores.resize(n);
  return scores;
}

std::string score_entries(const std::vector<ScoreOdds>& scores) {
  std::vector<std::string> parts;
  for (const auto& s : scores) parts.push_back(s.score + "@" + s.odds);
  return join(parts, " ");
}

// Only a real JSON boolean true counts; "1" or 1 reads as false.
bool is_true(const ojson& m, const char* key) {
  auto it = m.find(key);
  return it != m.end() && it->is_boolean() && it->get<bool>();
}

std::string single_line(const ojson& m) {
  std::vector<std::string> parts;
  if (is_true(m, "single_had")) parts.push_back("胜平负可单关");
  if (is_true(m, "single_hhad")) parts.push_back("让球可单关");
  // Returns an empty string when neither flag is set, and had_lines then adds no line.
  return parts.empty() ? "" : "单关：" + join(parts, "，");
}

std::vector<std::string> had_lines(const ojson& m) {
  std::vector<std::string> lines;
  if (auto s = single_line(m); !s.empty()) lines.push_back(s);
  if (const ojson* had = pool(m, "had")) lines.push_back("胜平负赔率：" + wdl_tail(*had));
  if (const ojson* hhad = pool(m, "hhad")) {
    // Without goal_line the parentheses stay empty, giving "(让球)".
    std::string line = hhad->contains("goal_line") ? odds_text((*hhad)["goal_line"]) : "";
    lines.push_back("让球胜平负(让球" + line + ")：" + wdl_tail(*hhad));
  }
  return lines;
}

void reference_had(const ojson& m, std::vector<std::string>& lines) {
  if (const ojson* had = pool(m, "had")) lines.push_back("参考胜平负：" + wdl_tail(*had));
}

// "{i}球@{value}" for i = 0..7; with `all` a missing key shows "-", else only non-empty values.
std::vector<std::string> ttg_entries(const ojson& ttg, bool all) {
  std::vector<std::string> parts;
  for (int i = 0; i <= 7; ++i) {
    std::string key = std::to_string(i);
    if (all)
      parts.push_back(key + "球@" + field(ttg, key.c_str()));
    else if (has_value(ttg, key))
      parts.push_back(key + "球@" + odds_text(ttg[key]));
  }
  return parts;
}

// Follows the pool's own order and drops empty values, unlike hafu_lines, which always prints all
// nine cells.
std::vector<std::string> hafu_entries(const ojson& hafu) {
  std::vector<std::string> parts;
  for (const auto& [label, value] : hafu.items())
    if (!json_is_empty_value(value)) parts.push_back(label + "@" + odds_text(value));
  return parts;
}

using Records = std::vector<ojson>;
using PlayLines = std::vector<std::string> (*)(const ojson&);

// Each match is converted once, and every later lookup reads these copies.
Records as_json(const FeedRecords& matches) {
  Records out;
  out.reserve(matches.size());
  for (const auto& m : matches) out.push_back(m.to_json());
  return out;
}

// The leading "" puts a blank line before each match. i is the 1-based display number, and the
// rank text is appended directly to the team name.
std::vector<std::string> match_basic(const ojson& m, size_t i) {
  std::string home = json_str(m, "home_team") + json_str(m, "home_rank");
  std::string away = json_str(m, "away_team") + json_str(m, "away_rank");
  return {"", "第" + std::to_string(i) + "场 [" + json_str(m, "match_num") + "] " + json_str(m, "league"),
          "比赛时间：" + json_str(m, "match_date") + " " + json_str(m, "match_time"), "对阵：" + home + " VS " + away};
}

// The header counts and dates come from the FeedMatch fields, while the body reads the JSON
// copies; play_lines picks the pools each match shows.
std::string per_play_text(const FeedRecords& matches, const std::string& play_type, PlayLines play_lines,
                          const std::vector<std::string>& requirements) {
  std::vector<std::string> lines = format_header(matches, play_type);
  const Records records = as_json(matches);
  for (size_t i = 0; i < records.size(); ++i) {
    for (auto& l : match_basic(records[i], i + 1)) lines.push_back(std::move(l));
    for (auto& l : play_lines(records[i])) lines.push_back(std::move(l));
    lines.push_back(RULE_50_DASH);
  }
  lines.push_back("");
  lines.push_back(RULE_50_EQ);
  lines.push_back("分析要求：");
  for (const auto& r : requirements) lines.push_back(r);
  return join(lines, "\n");
}

std::vector<std::string> crs_lines(const ojson& m) {
  std::vector<std::string> lines;
  reference_had(m, lines);
  if (const ojson* crs = pool(m, "crs")) {
    std::vector<ScoreOdds> groups[3];
    // Group 0 holds home wins, 1 draws and 2 away wins: "2:1" goes to 0, "1:1" to 1 and "0:2" to
    // 2.
    for (auto& s : score_list(*crs)) groups[s.home > s.away ? 0 : s.home == s.away ? 1 : 2].push_back(std::move(s));
    const char* titles[] = {"  主胜比分：", "  平局比分：", "  客胜比分："};
    for (int g = 0; g < 3; ++g)
      if (!groups[g].empty()) lines.push_back(titles[g] + score_entries(cheapest_scores(groups[g], groups[g].size())));
  }
  return lines;
}

std::vector<std::string> ttg_lines(const ojson& m) {
  std::vector<std::string> lines;
  reference_had(m, lines);
  if (const ojson* ttg = pool(m, "ttg")) {
    auto parts = ttg_entries(*ttg, false);
    // The line is omitted when none of the eight goal counts has a value.
    if (!parts.empty()) lines.push_back("总进球赔率：" + join(parts, " "));
  }
  return lines;
}

std::vector<std::string> hafu_lines(const ojson& m) {
  std::vector<std::string> lines;
  reference_had(m, lines);
  if (const ojson* hafu = pool(m, "hafu")) {
    const char* titles[] = {"  半场胜：", "  半场平：", "  半场负："};
    for (int row = 0; row < 3; ++row) {
      std::vector<std::string> parts;
      for (int col = 0; col < 3; ++col) {
        const char* label = HAFU_LABELS[row * 3 + col];
        // A missing label shows "-", while a present but empty value is printed through odds_text.
        parts.push_back(std::string(label) + "@" + field(*hafu, label));
      }
      lines.push_back(titles[row] + join(parts, " "));
    }
  }
  return lines;
}

// Builds on had_lines (single-match flags, had, hhad), then adds total goals, the eight cheapest
// scores across all outcomes, and the half/full-time odds.
std::vector<std::string> mix_lines(const ojson& m) {
  std::vector<std::string> lines = had_lines(m);
  if (const ojson* ttg = pool(m, "ttg")) {
    auto parts = ttg_entries(*ttg, false);
    if (!parts.empty()) lines.push_back("总进球赔率：" + join(parts, " "));
  }
  if (const ojson* crs = pool(m, "crs"))
    lines.push_back("热门比分赔率：" + score_entries(cheapest_scores(score_list(*crs), 8)));
  if (const ojson* hafu = pool(m, "hafu")) {
    auto parts = hafu_entries(*hafu);
    if (!parts.empty()) lines.push_back("半全场赔率：" + join(parts, " "));
  }
  return lines;
}

}  // namespace

// The std::set removes duplicate dates and sorts them before they are joined with "、". For
// example, two matches on one day and one on the next give two dates. When no match has a date,
// the text reads "未知".
std::vector<std::string> format_header(const FeedRecords& matches, const std::string& play_type) {
  const std::string& name = LotteryOnSaleClient::play_type(play_type).name;
  std::set<std::string> dates;
  for (const auto& m : matches)
    if (!m.match_date.empty()) dates.insert(m.match_date);
  std::string date_text = dates.empty() ? "未知" : join(std::vector<std::string>(dates.begin(), dates.end()), "、");
  return {"请分析以下竞彩足球【" + name + "】比赛数据，给出每场比赛的预测推荐：",
          "",
          "玩法类型：" + name,
          "数据时间：" + now_stamp(),
          "比赛日期：" + date_text,
          "场次数量：" + std::to_string(matches.size()) + "场",
          "",
          RULE_50_EQ};
}

// Exposes the basic match lines for a single FeedMatch by going through the same JSON conversion
// as the full texts.
std::vector<std::string> format_match_basic(const FeedMatch& m, size_t i) { return match_basic(m.to_json(), i); }

// Each format_* function pairs one play-lines function with its numbered requirement list inside
// the shared per_play_text frame.
std::string format_had(const FeedRecords& matches, const std::string& play_type) {
  return per_play_text(matches, play_type, had_lines,
                       {"1. 逐场分析胜平负赔率，结合让球盘口判断机构倾向（上盘/下盘偏好）",
                        "2. 分析赔率与让球盘口的一致性/矛盾性，找出盘口异常的比赛",
                        "3. 每场推荐胜平负结果（主胜/平/主负），标注置信度（高/中/低）",
                        "4. 指出可单关的场次中，哪些适合单关投注", "5. 推荐2-3个胜平负过关组合，标注预期回报倍数"});
}

std::string format_crs(const FeedRecords& matches, const std::string& play_type) {
  return per_play_text(matches, play_type, crs_lines,
                       {"1. 每场列出赔率最低的前5个比分，分析其合理性", "2. 结合联赛攻防特点，预测最可能的进球区间",
                        "3. 每场推荐2-3个最可能比分及理由", "4. 找出赔率性价比高的冷门比分（赔率适中但有一定可能性）",
                        "5. 推荐3-5场适合比分过关的场次组合"});
}

std::string format_ttg(const FeedRecords& matches, const std::string& play_type) {
  return per_play_text(matches, play_type, ttg_lines,
                       {"1. 分析各场比赛的进球数赔率分布，判断大球/小球倾向", "2. 每场预测最可能的进球数及理由",
                        "3. 区分攻击型对决（高进球预期）和防守型对决（低进球预期）",
                        "4. 推荐每场总进球投注选项（几球最有价值）", "5. 推荐2-3个总进球过关组合"});
}

std::string format_hafu(const FeedRecords& matches, const std::string& play_type) {
  return per_play_text(matches, play_type, hafu_lines,
                       {"1. 通过半全场赔率分析比赛节奏（哪队更可能先进球）",
                        "2. 分析逆转可能性（半场落后全场反超的概率有多大）", "3. 每场推荐最可能的半全场结果及理由",
                        "4. 找出半全场赔率与全场赔率矛盾的场次（可能存在价值投注）", "5. 推荐2-3个半全场过关组合"});
}

std::string format_mix(const FeedRecords& matches, const std::string& play_type) {
  return per_play_text(
      matches, play_type, mix_lines,
      {"1. 逐场分析胜平负走势，结合赔率和让球盘口判断倾向",
       "2. 每场给出推荐结果（主胜/平/主负），标注置信度（高/中/低）", "3. 分析热门比分的合理性，推荐最可能比分",
       "4. 基于半全场赔率判断比赛节奏（先进球方、是否有逆转可能）",
       "5. 综合所有场次，推荐2-3个混合过关投注组合（标注预期回报倍数）", "6. 指出高风险场次（冷门可能性大的比赛）"});
}

// An empty list returns a fixed notice before any play-type lookup. Keys are compared exactly, and
// anything not listed falls through to the mixed text.
std::string format_for_ai(const FeedRecords& matches, const std::string& play_type) {
  if (matches.empty()) return "当前无在售竞彩足球比赛数据。";
  if (play_type == "had") return format_had(matches, play_type);
  if (play_type == "crs") return format_crs(matches, play_type);
  if (play_type == "ttg") return format_ttg(matches, play_type);
  if (play_type == "hafu") return format_hafu(matches, play_type);
  return format_mix(matches, play_type);
}

std::string format_all_for_ai(const FeedRecordsByPlay& all_data) {
  std::vector<std::string> lines = {"【竞彩足球5种玩法综合分析数据】", "数据时间：" + now_stamp(), RULE_70_EQ};
  // For each key in table order, only the first matching entry of all_data is used, so later
  // duplicates are ignored.
  for (const std::string play : PLAY_ORDER) {
    auto it = std::find_if(all_data.begin(), all_data.end(), [&](const auto& e) { return e.first == play; });
    if (it == all_data.end()) continue;
    const Records matches = as_json(it->second);
    lines.push_back("");
    lines.push_back("【玩法：" + LotteryOnSaleClient::play_type(play).name + "】");
    lines.push_back("场次数量：" + std::to_string(matches.size()) + "场");
    lines.push_back(RULE_70_DASH);
    const bool mix = play == "mix";
    // At most ten matches are shown per play type. With 13 matches, ten are printed and the note
    // below reports the remaining 3.
    for (size_t i = 0; i < matches.size() && i < 10; ++i) {
      const ojson& m = matches[i];
      for (auto& l : match_basic(m, i + 1)) lines.push_back(std::move(l));
      // The plain win/draw/lose line appears for every play type whenever the match has a had
      // pool.
      if (const ojson* had = pool(m, "had")) lines.push_back("胜平负赔率：" + wdl_tail(*had));
      if (play == "had" || mix)
        if (const ojson* hhad = pool(m, "hhad"))
          lines.push_back("让球" + field(*hhad, "goal_line") + "：" + wdl_tail(*hhad));
      if (play == "crs" || mix)
        if (const ojson* crs = pool(m, "crs"))
          lines.push_back("热门比分：" + score_entries(cheapest_scores(score_list(*crs), 5)));
      if (play == "ttg" || mix)
        if (const ojson* ttg = pool(m, "ttg")) lines.push_back("总进球赔率：" + join(ttg_entries(*ttg, true), " "));
      if (play == "hafu" || mix)
        if (const ojson* hafu = pool(m, "hafu")) lines.push_back("半全场赔率：" + join(hafu_entries(*hafu), " "));
      lines.push_back(RULE_70_DASH);
    }
    if (matches.size() > 10) lines.push_back("（还有 " + std::to_string(matches.size() - 10) + " 场比赛未显示）");
  }
  lines.push_back("");
  lines.push_back(RULE_70_EQ);
  for (const char* l : {"【分析要求】", "1. 请对以上5种玩法进行全面分析", "2. 针对每种玩法给出具体操作建议",
                        "3. 推荐高价值的投注组合", "4. 指出需要注意的风险场次", "5. 给出最终的投注建议和预期回报"})
    lines.push_back(l);
  return join(lines, "\n");
}

std::string export_file_name(const std::string& play_type) {
  // The date comes from the current local time, so two calls on different days give different
  // names.
  return "竞彩数据_" + LotteryOnSaleClient::play_type(play_type).short_name + "_" +
         format_local(std::time(nullptr), "%Y%m%d") + ".txt";
}

std::optional<std::filesystem::path> save_to_file(const std::string& text, const std::string& play_type) {
  auto log = get_logger("football_data_scraper");
  try {
    auto path = root_dir() / export_file_name(play_type);
    // The three prefixed bytes are the UTF-8 byte-order mark.
    write_text_atomic(path, "\xEF\xBB\xBF" + text);
    log->info("数据已保存到文件: {}", path.string());
    return path;
  } catch (const std::exception& e) {
    log->error("文件保存失败: {}", e.what());
    return std::nullopt;
  }
}

}  // namespace corvane
