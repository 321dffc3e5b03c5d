/*
 * Judges an archived day's rows against finished matches and keeps a running accuracy ledger.
 * compare_archive_rows finds the span of the rows' days, queries the results database over it and
 * passes the matches to judge_rows. judge_rows pairs each row with a result, scores direction,
 * near-draw, reasonable and top-3 hits and the total error, and builds both the summary and the
 * readable text. merge_accuracy then writes that summary under the day's key in the ledger file,
 * and add_to_ledger rebuilds the overall rates from every stored day.
 */
#include "review/result_comparison.h"

#include <cmath>
#include <ctime>
#include <map>
#include <optional>
#include <set>

#include "base/local_time.h"
#include "base/damaged_file.h"
#include "base/numbers.h"
#include "base/paths.h"
#include "base/text.h"
#include "history/history_query.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

struct Score {
  long long h = 0;
  long long a = 0;
};

// Full-width colons and hyphens also separate the two sides, so "2：1", "2-1" and "2:1" all give
// {2,1}. Text without a separator, or a side that does not parse as an integer, gives nullopt, and
// the row then stays unjudged.
std::optional<Score> read_score(const std::string& raw) {
  std::string s = strip_unicode(replace_all(replace_all(raw, "：", ":"), "-", ":"));
  auto colon = s.find(':');
  if (colon == std::string::npos) return std::nullopt;
  auto h = parse_int(strip_unicode(s.substr(0, colon)));
  auto a = parse_int(strip_unicode(s.substr(colon + 1)));
  if (!h || !a) return std::nullopt;
  return Score{*h, *a};
}

// Percent to one decimal, e.g. 7 of 9 gives 77.8. A zero count gives nullopt instead of dividing
// by zero, which is what leaves a summary rate empty.
std::optional<double> rate(int hits, int count) {
  if (count == 0) return std::nullopt;
  return round_to(100.0 * hits / count, 1);
}

std::string direction_of(long long h, long long a) { return h > a ? "主" : (h < a ? "客" : "平"); }

}  // namespace

fs::path accuracy_file() { return export_dir() / "lambda_accuracy.json"; }

// Days are the first ten characters of each dated row. The set keeps them ordered, so begin and
// rbegin are the earliest and latest day, and one query covers that whole span. With no dated rows
// no query is made, and every item is left without a result.
ComparisonResult compare_archive_rows(const std::vector<MatchRow>& rows) {
  std::set<std::string> days;
  for (const auto& r : rows)
    if (!r.date.empty()) days.insert(utf8_substr(r.date, 0, 10));
  std::vector<HistoryMatch> results;
  if (!days.empty()) results = query_matches(*days.begin(), *days.rbegin(), "", "", "", 2000);
  return judge_rows(rows, results);
}

ComparisonResult judge_rows(const std::vector<MatchRow>& rows, const std::vector<HistoryMatch>& results) {
  // Two indexes over the results, one by stripped match number and one by "home|away". A later
  // match with the same key overwrites an earlier one, so the last match in results wins.
  std::map<std::string, const HistoryMatch*> by_num;
  std::map<std::string, const HistoryMatch*> by_pair;
  for (const auto& m : results) {
    std::string num = strip_unicode(m.match_num);
    if (!num.empty()) by_num[num] = &m;
    std::string home = strip_unicode(m.home_team), away = strip_unicode(m.away_team);
    if (!home.empty() && !away.empty()) by_pair[home + "|" + away] = &m;
  }

  ComparisonResult out;
  int dir_hits = 0, near_hits = 0, rsn_hits = 0, top3_hits = 0;
  std::vector<double> total_errs;
  for (const auto& row : rows) {
    // Rows without a summary produce no item at all, so total_rows counts only rows that have a
    // summary.
    if (!row.summary) continue;
    const LambdaSummary& s = *row.summary;
    ComparisonItem item;
    item.match_num = row.match_num;
    item.home = row.home;
    item.away = row.away;
    // A missing gd or total counts as 0, both in the item and in the judging below.
    double gd = s.gd.value_or(0.0), total = s.total.value_or(0.0);
    item.gd = gd;
    item.total = total;
    item.note = "赛果库尚无比分";

    const HistoryMatch* found = nullptr;
    std::string num = strip_unicode(row.match_num);
    // The match number wins; the team pair is tried only when the row has no number or its number
    // is not among the results.
    if (!num.empty() && by_num.count(num)) {
      found = by_num[num];
    } else if (auto it = by_pair.find(row.home + "|" + row.away); it != by_pair.end()) {
      found = it->second;
    }
    // A found match whose score cannot be read counts as no result: the item is kept with its
    // default note, and matched is not counted.
    std::optional<Score> sc = found ? read_score(found->score) : std::nullopt;
    if (!sc) {
      out.items.push_back(std::move(item));
      continue;
    }
    const long long h = sc->h, a = sc->a;
    item.actual = std::to_string(h) + ":" + std::to_string(a);
    std::vector<std::string> notes;

    std::string predicted = direction_key(s.dir);
    // The stored direction wins. Only without one is it derived from gd with a ±0.15 band, e.g. gd
    // 0.1 reads as 平 and gd 0.2 as 主.
    if (predicted.empty()) predicted = gd > 0.15 ? "主" : (gd < -0.15 ? "客" : "平");
    std::string actual_dir = direction_of(h, a);
    if (predicted == actual_dir) {
      ++dir_hits;
      notes.push_back("方向对(" + predicted + ")");
    } else {
      notes.push_back("方向错 预测" + predicted + "实" + actual_dir);
    }

    // A near-draw case needs |gd| ≤ 0.22 and a draw probability of at least 0.27, e.g. gd -0.2
    // with draw 0.30 counts. near_n counts these cases, and only an actual draw is a hit.
    if (std::abs(gd) <= 0.22 && s.p_1x2.draw >= 0.27) {
      ++out.summary.near_n;
      if (h == a) {
        ++near_hits;
        notes.push_back("近乎→平 中");
      } else {
        notes.push_back("近乎→平 不中");
      }
    }

    bool in_reasonable = false;
    for (const auto& sp : s.reasonable)
      if (sp.score == item.actual) in_reasonable = true;
    if (in_reasonable) {
      ++rsn_hits;
      notes.push_back("落在合理比分");
    } else {
      notes.push_back("未进合理比分");
    }

    // Top-3 looks at the first three scores of the reasonable list, and falls back to top when
    // that list is empty.
    const auto& pool = s.reasonable.empty() ? s.top : s.reasonable;
    bool in_top3 = false;
    for (size_t i = 0; i < pool.size() && i < 3; ++i)
      if (pool[i].score == item.actual) in_top3 = true;
    if (in_top3) {
      ++top3_hits;
      notes.push_back("前3中");
    }

    // The error is between the actual goal total and the predicted total, e.g. a 2:1 result
    // against a total of 2.4 gives 0.6.
    total_errs.push_back(std::abs(static_cast<double>(h + a) - total));
    item.note = join(notes, "；");
    ++out.summary.matched;
    out.items.push_back(std::move(item));
  }

  ComparisonSummary& sum = out.summary;
  sum.total_rows = static_cast<int>(out.items.size());
  // Every matched row gets a direction verdict, so dir_n equals matched, and the reasonable and
  // top-3 rates share that denominator.
  sum.dir_n = sum.matched;
  sum.dir_hit = rate(dir_hits, sum.dir_n);
  sum.near_draw_hit = rate(near_hits, sum.near_n);
  sum.reasonable_hit = rate(rsn_hits, sum.matched);
  sum.top3_hit = rate(top3_hits, sum.matched);
  if (!total_errs.empty()) {
    double acc = 0.0;
    for (double e : total_errs) acc += e;
    sum.avg_total_err = round_to(acc / static_cast<double>(total_errs.size()), 2);
  }
  sum.compared_at = now_stamp();

  std::vector<std::string> lines;
  lines.push_back("赛果对照  " + sum.compared_at);
  lines.push_back("对上比分 " + std::to_string(sum.matched) + "/" + std::to_string(sum.total_rows) +
                  " 场（请先「更新最近赛果」写入历史库）");
  if (sum.dir_n > 0)
    lines.push_back("方向（主/平/客）命中 " + format_shortest(*sum.dir_hit) + "%  （" + std::to_string(dir_hits) + "/" +
                    std::to_string(sum.dir_n) + "）");
  else
    lines.push_back("方向：暂无比分");
  if (sum.near_n > 0)
    lines.push_back("近乎场出平 命中 " + format_shortest(*sum.near_draw_hit) + "%  （" + std::to_string(near_hits) +
                    "/" + std::to_string(sum.near_n) + "）");
  else
    lines.push_back("近乎场：无");
  // This is gated on dir_n, which equals matched, so the two rates dereferenced here are always
  // set.
  if (sum.dir_n > 0)
    lines.push_back("实际比分落在「合理」 " + format_shortest(*sum.reasonable_hit) + "%    落在前3 " +
                    format_shortest(*sum.top3_hit) + "%");
  else
    lines.push_back("");
  lines.push_back(sum.avg_total_err ? "总量误差平均 " + format_shortest(*sum.avg_total_err) + " 球" : "");
  lines.push_back("");
  // One line per item, unjudged ones included; they show — in place of the result.
  for (const auto& it : out.items)
    lines.push_back(it.match_num + " " + it.home + " vs " + it.away + "  预测净胜" +
                    format_shortest(it.gd.value_or(0)) + " 实" + (it.actual.empty() ? "—" : it.actual) + "  " +
                    it.note);
  out.text = join(lines, "\n");
  return out;
}

// A missing ledger starts as an empty object. A damaged one is kept aside before a fresh ledger
// replaces it, and the whole ledger is then written back atomically.
void merge_accuracy(const std::string& day, const ComparisonSummary& summary) {
  fs::path path = accuracy_file();
  fs::create_directories(path.parent_path());
  ojson ledger = ojson::object();
  SmallJsonFile stored = read_small_json_object(path);
  if (stored.ok()) {
    ledger = std::move(stored.value);
  } else if (stored.damaged()) {
    // Never drop a ledger we cannot read: keep it for a person to look at.
    keep_bad_file(path, "准确率台账", stored.problem, "重新开始记录", "lambda_archive");
  }
  add_to_ledger(ledger, day, summary);
  write_json_atomic(path, ledger);
}

// Repairs a non-object ledger or days entry, then replaces the day's entry, so comparing a day
// again counts it once. Hits are recovered as each stored percent times its count, e.g. 66.7% of 3
// gives about 2.0. Weighting by count makes overall a pooled rate rather than a mean of the daily
// rates.
void add_to_ledger(ojson& ledger, const std::string& day, const ComparisonSummary& summary) {
  if (!ledger.is_object()) ledger = ojson::object();
  if (!ledger.contains("days") || !ledger["days"].is_object()) ledger["days"] = ojson::object();
  ledger["days"][day] = summary.to_json();

  double dir_n = 0, dir_ok = 0, near_n = 0, near_ok = 0, rsn_n = 0, rsn_ok = 0;
  for (const auto& [key, entry] : ledger["days"].items()) {
    (void)key;
    // An entry missing one of these keys adds 0 to that count.
    auto dn = json_num(entry, "dir_n").value_or(0), nn = json_num(entry, "near_n").value_or(0),
         mn = json_num(entry, "matched").value_or(0);
    dir_n += dn;
    near_n += nn;
    rsn_n += mn;
    if (auto r = json_num(entry, "dir_hit"); r && dn != 0) dir_ok += *r * dn / 100.0;
    if (auto r = json_num(entry, "near_draw_hit"); r && nn != 0) near_ok += *r * nn / 100.0;
    if (auto r = json_num(entry, "reasonable_hit"); r && mn != 0) rsn_ok += *r * mn / 100.0;
  }
  auto overall_rate = [](double ok, double n) -> ojson {
    // A rate comes out as JSON null when no stored day judged anything of that kind.
    if (n == 0) return nullptr;
    return round_to(100.0 * ok / n, 1);
  };
  ojson overall = ojson::object();
  overall["dir_hit"] = overall_rate(dir_ok, dir_n);
  overall["near_draw_hit"] = overall_rate(near_ok, near_n);
  overall["reasonable_hit"] = overall_rate(rsn_ok, rsn_n);
  overall["days"] = ledger["days"].size();
  ledger["overall"] = std::move(overall);
}

}  // namespace corvane
