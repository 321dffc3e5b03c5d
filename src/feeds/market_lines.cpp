/*
 * Reads Jingcai pool maps tolerantly and turns them into numbers and text. odds_float and first_of
 * accept either the FeedMatch key names or the official short ones. had_triple and
 * derive_wdl_from_crs build win/draw/loss triples, and format_jc_market_lines writes up to four
 * summary lines, using cheapest to pick each pool's lowest prices. On missing or malformed values,
 * each reader returns nullopt or an empty string, or skips the entry.
 */
#include "feeds/market_lines.h"

#include <algorithm>
#include <string_view>

#include "base/json_file.h"
#include "base/numbers.h"
#include "base/text.h"
#include "feeds/market_lines_detail.h"

namespace corvane {

namespace {

const std::string INDENT = "     ";

bool is_nonempty_map(const ojson* v) { return v && v->is_object() && !v->empty(); }

const ojson* find_key(const ojson& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// Decides whether a total-goals label gets 球 appended: pure counts such as "3" do, labels like
// "7+" stay unchanged.
bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

ojson to_json(const WdlTriple& t) {
  ojson j = ojson::object();
  j["win"] = t.win;
  j["draw"] = t.draw;
  j["lose"] = t.lose;
  return j;
}

ojson first_of(const ojson& obj, const char* k1, const char* k2) {
  const ojson* a = find_key(obj, k1);
  if (a && !json_is_empty_value(*a)) return *a;
  const ojson* b = find_key(obj, k2);
  return b ? *b : ojson();
}

std::string odds_text(const ojson& value) {
  if (value.is_string()) return value.get<std::string>();
  // Integers go through dump so they show no decimal point, and floats use the shortest text.
  // Arrays, objects and booleans fall back to compact dump_json.
  if (value.is_number_integer()) return value.dump();
  if (value.is_number_float()) return format_shortest(value.get<double>());
  if (value.is_null()) return "";
  return dump_json(value, -1);
}

std::optional<double> odds_float(const ojson& value) {
  if (value.is_null()) return std::nullopt;
  // Booleans read as 1 or 0, and any string other than "" or "-" is handed to parse_number.
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  const auto& s = value.get_ref<const std::string&>();
  if (s.empty() || s == "-") return std::nullopt;
  return parse_number(s);
}

std::optional<WdlTriple> had_triple(const ojson& pool) {
  if (!pool.is_object()) return std::nullopt;
  auto w = odds_float(first_of(pool, "win", "h"));
  auto d = odds_float(first_of(pool, "draw", "d"));
  auto l = odds_float(first_of(pool, "lose", "a"));
  for (const auto& v : {w, d, l})
    if (!v || *v == 0.0 || !(*v > 1.0)) return std::nullopt;
  return WdlTriple{*w, *d, *l};
}

std::optional<WdlTriple> derive_wdl_from_crs(const ojson& crs) {
  if (!crs.is_object() || crs.empty()) return std::nullopt;
  double win = 0.0, draw = 0.0, lose = 0.0;
  int counted = 0;
  // Each usable price adds its implied probability 1/p to its score's outcome, and each equivalent
  // odds value is 1/sum. Example: 1:0 and 2:0 at 5 give win 0.4, 0:0 and 1:1 at 10 give draw 0.2,
  // and 0:1 and 0:2 at 5 give lose 0.4. That is six counted scores, so the triple is 2.5/5/2.5.
  for (const auto& [raw_key, value] : crs.items()) {
    auto p = odds_float(value);
    if (!p || *p == 0.0 || !(*p > 1.0)) continue;
    // Hyphens and full-width colons become ':', so "2-1" and "2：1" parse like "2:1". Keys that are
    // neither an 'other' label nor two integers around a colon are skipped.
    std::string key = replace_all(replace_all(raw_key, "-", ":"), "：", ":");
    if (key == "胜其他" || key == "主其他" || key == "win_other") {
      win += 1.0 / *p;
      ++counted;
      continue;
    }
    if (key == "负其他" || key == "客其他" || key == "lose_other") {
      lose += 1.0 / *p;
      ++counted;
      continue;
    }
    auto colon = key.find(':');
    if (colon == std::string::npos) continue;
    auto home = parse_int(std::string_view(key).substr(0, colon));
    auto away = parse_int(std::string_view(key).substr(colon + 1));
    if (!home || !away) continue;
    if (*home > *away)
      win += 1.0 / *p;
    else if (*home == *away)
      draw += 1.0 / *p;
    else
      lose += 1.0 / *p;
    ++counted;
  }
  if (counted < 6 || win == 0.0 || draw == 0.0 || lose == 0.0) return std::nullopt;
  return WdlTriple{round_to(1.0 / win, 3), round_to(1.0 / draw, 3), round_to(1.0 / lose, 3)};
}

std::string cheapest(const std::vector<std::pair<std::string, std::optional<double>>>& items, size_t n) {
  std::vector<std::pair<std::string, double>> kept;
  for (const auto& [label, odds] : items)
    if (odds && *odds != 0.0 && *odds > 1.0) kept.emplace_back(label, *odds);
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  std::string out;
  for (size_t i = 0; i < kept.size() && i < n; ++i) {
    if (i) out += "  ";
    out += kept[i].first + "@" + format_shortest(kept[i].second);
  }
  return out;
}

std::vector<std::string> format_jc_market_lines(const ojson& m) {
  std::vector<std::string> lines;

  const ojson* hhad = find_key(m, "hhad");
  if (is_nonempty_map(hhad)) {
    ojson win = first_of(*hhad, "win", "h");
    auto w = odds_float(win);
    // The handicap line appears only when the win odds read as non-zero; a missing or empty goal
    // line shows "?".
    if (w && *w != 0.0) {
      ojson line = first_of(*hhad, "goal_line", "goalLine");
      std::string line_text = json_is_empty_value(line) ? "?" : odds_text(line);
      std::string text = INDENT + "让球HHAD " + line_text + ": " + odds_text(win) + "/" +
                         odds_text(first_of(*hhad, "draw", "d")) + "/" + odds_text(first_of(*hhad, "lose", "a"));
      const ojson* had = find_key(m, "had");
      // The note is appended when the plain had pool is absent or holds no valid triple.
      if (!had || !had_triple(*had)) text += "  ※让球过大，竞彩未开不让球胜平负";
      lines.push_back(text);
    }
  }

  const ojson* crs = find_key(m, "crs");
  if (is_nonempty_map(crs)) {
    std::vector<std::pair<std::string, std::optional<double>>> pairs;
    for (const auto& [key, value] : crs->items()) {
      auto p = odds_float(value);
      if (p && *p != 0.0) pairs.emplace_back(key, p);
    }
    std::string tip = cheapest(pairs, 3);
    if (!tip.empty()) {
      std::string text = INDENT + "比分倾向: " + tip;
      if (json_str(m, "_odds_source") == "jczq_crs") text += "（已反推胜平负）";
      lines.push_back(text);
    }
  }

  const ojson* ttg = find_key(m, "ttg");
  if (is_nonempty_map(ttg)) {
    std::vector<std::pair<std::string, std::optional<double>>> pairs;
    double over = 0.0, under = 0.0;
    for (const auto& [key, value] : ttg->items()) {
      auto p = odds_float(value);
      if (!p || !(*p > 1.0)) continue;
      pairs.emplace_back(all_digits(key) ? key + "球" : key, p);
      // Labels are read as goal counts after removing "+" and "m", so "7+" counts as 7. A count of
      // up to 2 adds 1/p to under, and 3 or more adds it to over.
      auto goals = parse_int(replace_all(replace_all(key, "+", ""), "m", ""));
      if (!goals) continue;
      (*goals <= 2 ? under : over) += 1.0 / *p;
    }
    std::string tip = cheapest(pairs, 4);
    std::string extra;
    // The over share is over/(over+under). For example, "2"@2 and "3"@2 alone give 0.5/(0.5+0.5),
    // shown as 50%. The line is written only when the cheapest list is non-empty.
    if (over + under > 0.0) extra = "  大2.5隐含≈" + format_percent(over / (over + under), 0);
    if (!tip.empty()) lines.push_back(INDENT + "总进球: " + tip + extra);
  }

  const ojson* hafu = find_key(m, "hafu");
  if (is_nonempty_map(hafu)) {
    std::vector<std::pair<std::string, std::optional<double>>> pairs;
    for (const auto& [label, value] : hafu->items()) {
      auto p = odds_float(value);
      if (p && *p != 0.0) pairs.emplace_back(label, p);
    }
    std::string tip = cheapest(pairs, 3);
    if (!tip.empty()) lines.push_back(INDENT + "半全场倾向: " + tip);
  }
  return lines;
}

}  // namespace corvane
